// Portfolios and merged PDFs against qpdf. A portfolio of 1,000 generated embedded files
// (1 KiB to 256 KiB) with a nine-field schema, written to disk, against one qpdf run that
// adds the same files with --add-attachment; GetMergedPdf with no FDF file over a
// generated 2,000-page PDF, the copy written to disk, against qpdf --empty --pages.
// Each run is a child process, whose processor time (user and system) and peak resident
// memory are the counters to compare: the machine is shared, wall time is not.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

// Both portfolio benchmarks compare the attachment count of the finished PDF with this number, so
// it is the expected result as well as the amount of work.
constexpr int c_nFiles = 1000;
constexpr int c_nMergePages = 2000;

std::string Folder()
{
    // The static makes one BenchFolder call serve the whole process, so sources, scripts and
    // outputs of all four benchmarks land in the same folder.
    static std::string const s_dir = BenchFolder("PORTFOLIO_BENCH_DIR", "portfolio-bench");
    return s_dir;
}

std::string NameOf(int i)
{
    // Four padded digits give equally long names, item0000.bin to item0999.bin, whose alphabetical
    // order is also their numeric order.
    char szName[32];
    std::snprintf(szName, sizeof szName, "item%04d.bin", i);
    return szName;
}

// Sizes from 1 KiB up, every hundredth file 256 KiB: the largest file bounds the memory.
size_t SizeOf(int i)
{
    // File 0 has 1 KiB, file 36 has 37 KiB and file 37 starts again at 1 KiB. Files 99, 199 and so
    // on up to 999 have 256 KiB, ten in all.
    return i % 100 == 99 ? 256 * 1024 : 1024 + static_cast<size_t>(i % 37) * 1024;
}

std::string DataOf(int i)
{
    std::string data(SizeOf(i), '\0');
    // The index goes into the seed, so files differ from each other while a given file has the
    // same bytes on every run.
    unsigned nState = 2166136261u ^ static_cast<unsigned>(i);
    for (size_t k = 0; k < data.size(); ++k) {
        // Unsigned arithmetic wraps, which this generator relies on. The bytes below come from the
        // high bits, because the low bits of such a generator repeat after short periods.
        nState = nState * 1103515245u + 12345u;
        // Half random, half text-like, so that compression has something to do.
        data[k] = (k / 512) % 2 ? static_cast<char>(nState >> 24) : static_cast<char>('a' + (nState >> 27));
    }
    return data;
}

std::vector<unsigned short> Wide(std::string const& text)
{
    // Each char becomes one 16-bit unit, which is enough for the ASCII names used here. The zero
    // is added because callers pass data() on as a bare pointer with no length.
    std::vector<unsigned short> wide(text.begin(), text.end());
    wide.push_back(0);
    return wide;
}

bool HaveTool(char const* szTool)
{
    // The shell's "command -v" prints something for a tool it finds and nothing for one it does
    // not, so empty output means missing.
    return !Run(std::string("command -v ") + szTool).empty();
}

// The source files on disk, written once.
bool EnsureSources()
{
    std::string const dir = Folder() + "/src";
    // The loop below writes in ascending order, so the last name can exist only after all earlier
    // files were written and closed. Files already there are kept: after a change to SizeOf or
    // DataOf the folder has to be emptied by hand.
    if (Exists(dir + "/" + NameOf(c_nFiles - 1)))
        return true;
    Run("mkdir -p '" + dir + "'");
    for (int i = 0; i < c_nFiles; ++i) {
        FILE* pFile = std::fopen((dir + "/" + NameOf(i)).c_str(), "wb");
        if (!pFile)
            return false;
        std::string const data = DataOf(i);
        std::fwrite(data.data(), 1, data.size(), pFile);
        std::fclose(pFile);
    }
    return true;
}

// The portfolio of the files on disk with nine columns; the number of files added, or -1.
long long WritePortfolio(std::string const& path)
{
    CQuietHandler handler;
    PDF::CCreator creator(&handler);
    // Opening with "wb" creates the file or cuts it to zero length, so the read-write stream
    // starts on an existing, empty file with nothing left from the previous iteration.
    if (FILE* pEmpty = std::fopen(path.c_str(), "wb"))
        std::fclose(pEmpty);
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
    if (!creator.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                        false))
        return -1;
    if (!RUV::IsObjectAddress(creator.CreateCollection(0, PDF::CCreator::eCollectionViewDetails, nullptr).get()))
        return -1;
    struct SField {
        char const* szName;
        PDF::CCreator::TCollSchemaType type;
    };
    SField const fields[9] = {
        {"Name", PDF::CCreator::eCollSchemaFileName},
        {"Title", PDF::CCreator::eCollSchemaString},
        {"Date", PDF::CCreator::eCollSchemaDate},
        {"Count", PDF::CCreator::eCollSchemaNumber},
        {"Description", PDF::CCreator::eCollSchemaDescription},
        {"Modified", PDF::CCreator::eCollSchemaModDate},
        {"Created", PDF::CCreator::eCollSchemaCreationDate},
        {"Size", PDF::CCreator::eCollSchemaSize},
        {"Packed", PDF::CCreator::eCollSchemaCompressedSize},
    };
    // Only the first column, the file name, gets a sort order. The vector made by Wide lives until
    // the end of the statement, so its pointer stays valid during the call.
    for (int k = 0; k < 9; ++k)
        creator.AddSchemaField(Wide(fields[k].szName).data(), fields[k].type,
                               k == 0 ? PDF::CCreator::eCollSortAscending : PDF::CCreator::eCollSortNone, true);
    long long nAdded = 0;
    std::string const dir = Folder() + "/src/";
    // A file that cannot be added does not stop the loop. It is just not counted, and
    // OursPortfolio turns the lower count into an error.
    for (int i = 0; i < c_nFiles; ++i) {
        std::string const name = NameOf(i);
        auto const pFile = PDF::CEmbeddedFile::Create((dir + name).c_str(), &handler, Wide(name).data(), -1, nullptr,
                                                      nullptr, nullptr, nullptr);
        if (creator.AddEmbeddedFile(pFile, 0))
            ++nAdded;
    }
    // The count is returned only if closing succeeds, so a portfolio that could not be finished
    // never looks complete.
    return creator.Close() ? nAdded : -1;
}

void Count(benchmark::State& state, struct rusage const& usage, long peak)
{
    // User and system time are added, so work done in the kernel, such as file access, counts for
    // both sides. The peak is divided by 1024 to get MiB, so it has to arrive in KiB: 51200 gives
    // 50.
    state.counters["cpu_ms"] = UserMs(usage) + SystemMs(usage);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void OursPortfolio(benchmark::State& state)
{
    // The sources are made before the timing loop, so writing them is not part of any measured
    // run.
    if (!EnsureSources()) {
        state.SkipWithError("the source files could not be written");
        return;
    }
    std::string const path = Folder() + "/ours.pdf";
    long peak = 0;
    struct rusage usage {};
    long long nAdded = 0;
    // Each iteration overwrites peak, nAdded and usage, so the counters and the check below
    // describe the last run.
    for (auto _ : state)
        peak = ChildPeak([&] { return WritePortfolio(path); }, &nAdded, &usage);
    // The number reported by the child is confirmed by qpdf reading the file. It lists one " -> "
    // line per attachment and grep -c ends its count with a newline, so the expected text is
    // "1000" plus a newline. This check needs qpdf although the timed code does not.
    if (nAdded != c_nFiles || Run("qpdf --list-attachments '" + path + "' | grep -c ' -> '") !=
                                  std::to_string(c_nFiles) + "\n") {
        state.SkipWithError("not every file was added");
        return;
    }
    Count(state, usage, peak);
    // A constant, 0.25 MiB, shown beside the peak so that the two can be compared.
    state.counters["largest_file_MiB"] = 256.0 / 1024.0;
}

// Runs the script from a file: one argument may not hold all the file names.
long long RunShell(std::string const& script)
{
    std::string const path = Folder() + "/script.sh";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return -1;
    std::fwrite(script.data(), 1, script.size(), pFile);
    // Closing flushes the buffered text to disk, which has to happen before the shell reads the
    // file.
    std::fclose(pFile);
    // A successful execl replaces the process and does not return, so the -1 below means that the
    // shell could not be started. For the same reason this function may be called only in a child
    // process.
    execl("/bin/sh", "sh", path.c_str(), static_cast<char*>(nullptr));
    return -1;
}

void QpdfAddAttachments(benchmark::State& state)
{
    if (!HaveTool("qpdf") || !EnsureSources()) {
        state.SkipWithError("qpdf or the source files missing");
        return;
    }
    // After the cd the short names are enough, and ../qpdf.pdf is the file in Folder() that is
    // checked below. Each attachment's options are closed by their own "--".
    std::string script = "cd '" + Folder() + "/src' && qpdf --empty";
    for (int i = 0; i < c_nFiles; ++i)
        script += " --add-attachment " + NameOf(i) + " --";
    script += " ../qpdf.pdf > /dev/null 2>&1";
    long peak = 0;
    struct rusage usage {};
    // No result is requested from the child. Whether the run worked is decided by counting the
    // attachments afterwards.
    for (auto _ : state)
        peak = ChildPeak([&] { return RunShell(script); }, nullptr, &usage);
    if (Run("qpdf --list-attachments '" + Folder() + "/qpdf.pdf' | grep -c ' -> '") != std::to_string(c_nFiles) + "\n") {
        state.SkipWithError("qpdf did not add every file");
        return;
    }
    Count(state, usage, peak);
}

// The 2,000-page source, made once by the fixture script of the merge tests.
std::string const& MergeSource()
{
    // The script runs at most once per process, and not at all if an earlier run left the file.
    // The path is returned even if the script failed, so callers test Exists.
    static std::string const s_path = [] {
        std::string const path = Folder() + "/big.pdf";
        if (!Exists(path))
            Run("/usr/bin/python3 '" + SourceRoot() + "/rudadu/tests/creator/pdfcreator_merge_fixtures.py' '" +
                Folder() + "' " + std::to_string(c_nMergePages));
        return path;
    }();
    return s_path;
}

// The merged copy of the source with no FDF file, written to the path; its size, or -1.
long long Merge(std::string const& source, std::string const& path)
{
    CQuietHandler handler;
    PDF::CCreator creator(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(source.c_str(), RUV::CFileStream::eRead));
    PDF::CByteStreamPtr const pMerged =
        creator.GetMergedPdf(pInput.get(), RUV::CObjectArray<RUV::IBasicStream<unsigned char>*>(), PDF::CTextString());
    if (!RUV::IsObjectAddress(pMerged.get()))
        return -1;
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return -1;
    long long nSize = 0;
    // The copy goes through a 64 KiB buffer, so writing it adds little to the peak that is being
    // measured.
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        // A read may deliver less than the buffer holds; only the n bytes received are written,
        // and zero ends the loop.
        uint64_t const n = pMerged->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        std::fwrite(buffer.data(), 1, static_cast<size_t>(n), pFile);
        nSize += static_cast<long long>(n);
    }
    std::fclose(pFile);
    return nSize;
}

std::string Pages(std::string const& path)
{
    // Deleting everything but digits also removes the newline, so callers compare with a bare
    // "2000". If pdfinfo is missing the result is empty and counts as an incomplete copy.
    return Run("pdfinfo '" + path + "' 2>/dev/null | grep '^Pages:' | tr -dc 0-9");
}

void OursMergedPdf(benchmark::State& state)
{
    std::string const& source = MergeSource();
    if (!Exists(source)) {
        state.SkipWithError("the 2,000-page source could not be made (pikepdf missing?)");
        return;
    }
    std::string const path = Folder() + "/merged-ours.pdf";
    long peak = 0;
    struct rusage usage {};
    long long nSize = 0;
    for (auto _ : state)
        peak = ChildPeak([&] { return Merge(source, path); }, &nSize, &usage);
    // The size test catches the -1 of a failed merge, and the page count catches a file that was
    // written but lacks pages.
    if (nSize <= 0 || Pages(path) != std::to_string(c_nMergePages)) {
        state.SkipWithError("the copy is not complete");
        return;
    }
    Count(state, usage, peak);
    state.counters["bytes"] = static_cast<double>(nSize);
}

void QpdfPages(benchmark::State& state)
{
    std::string const& source = MergeSource();
    if (!HaveTool("qpdf") || !Exists(source)) {
        state.SkipWithError("qpdf or the source missing");
        return;
    }
    std::string const path = Folder() + "/merged-qpdf.pdf";
    long peak = 0;
    struct rusage usage {};
    // With no page range after the source, qpdf takes all its pages, which matches the
    // whole-document copy on our side.
    for (auto _ : state)
        peak = ChildPeak([&] { return Exec({"qpdf", "--empty", "--pages", source, "--", path}); }, nullptr, &usage);
    if (Pages(path) != std::to_string(c_nMergePages)) {
        state.SkipWithError("qpdf's copy is not complete");
        return;
    }
    Count(state, usage, peak);
}

} // namespace

// The fixed three iterations keep the library from choosing its own number of these long runs.
BENCHMARK(OursPortfolio)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfAddAttachments)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OursMergedPdf)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfPages)->Iterations(3)->Unit(benchmark::kMillisecond);
