// 10,000 embedded files of 4 KiB: added to a new document and written, then listed and
// every one extracted into a folder; against qpdf --add-attachment in batches of 1,000
// (each batch a qpdf run over the previous file), qpdf --list-attachments and
// pdfdetach -saveall. Each run is a child process, whose processor time (user and
// system, its own children included) and peak resident memory are the counters to
// compare: the machine is shared, wall time is not.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

// Compares four jobs: adding 10,000 files to a new PDF through the library and with qpdf, then
// listing and extracting them with the library and with the peers. NameOf and DataOf give the same
// name and bytes for an index in every process, so what AddAll embeds equals what EnsureSources
// writes to disk. The measured work runs in children through ChildPeak, while tool and result
// checks stay in the parent, outside the timed loop. The benchmarks share one folder, where
// ours.pdf is the input of both extraction runs and is made on demand when absent.
constexpr int c_nFiles = 10000;
constexpr int c_nFileSize = 4096;
// Gives 10 qpdf runs for 10,000 files; a larger batch means fewer runs but a longer command line
// for each.
constexpr int c_nBatch = 1000;

// The static makes the folder once per process. Children inherit the name only if the parent
// called this before starting them; otherwise a child would make a folder the parent never learns
// of. When mkdtemp fails, /tmp itself is used.
std::string Folder()
{
    static std::string const s_dir = [] {
        char templ[] = "/tmp/pdfembedded-bench-XXXXXX";
        return std::string(mkdtemp(templ) ? templ : "/tmp");
    }();
    return s_dir;
}

// Index 42 gives f00042.bin. The plain characters let QpdfScript put the name into a shell command
// unquoted.
std::string NameOf(int i)
{
    char szName[32];
    std::snprintf(szName, sizeof szName, "f%05d.bin", i);
    return szName;
}

// The bytes depend on the index alone, which the cmp in OursListAndExtract relies on. Unsigned
// arithmetic wraps modulo 2^32, so the sequence is well defined.
std::string DataOf(int i)
{
    std::string data(c_nFileSize, '\0');
    unsigned nState = 2166136261u ^ static_cast<unsigned>(i);
    for (char& c : data) {
        nState = nState * 1103515245u + 12345u;
        // Takes the top 8 of the 32 state bits, because the low bits of such a generator repeat
        // after short periods.
        c = static_cast<char>(nState >> 24);
    }
    return data;
}

// Widens byte by byte, without decoding UTF-8. The step through unsigned char stops sign
// extension: where char is signed, byte 0xE9 would otherwise become 0xFFE9 and not 0x00E9.
RUV::CBasicString<unsigned short> Wide(std::string const& text)
{
    RUV::CBasicString<unsigned short> wide;
    for (char c : text)
        wide += static_cast<unsigned short>(static_cast<unsigned char>(c));
    return wide;
}

// Writes the document with every file; the number added, or -1.
long long AddAll(std::string const& path)
{
    // Declared before the document, so it is destroyed after the document that was given its
    // address.
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    // A new empty file, which the document writes and reads back.
    if (FILE* pEmpty = std::fopen(path.c_str(), "wb"))
        std::fclose(pEmpty);
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
    if (!document.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                         false))
        return -1;
    document.AddPage(document.CreatePage());
    long long nAdded = 0;
    for (int i = 0; i < c_nFiles; ++i) {
        std::string const data = DataOf(i);
        PDF::CByteStreamPtr const pData(new RUV::CMemoryStream(data.data(), c_nFileSize));
        // The temporary from Wide lives until the end of this full statement, so its data()
        // pointer is valid during Create but not after it.
        auto pFile = PDF::CEmbeddedFile::Create(pData, &handler, Wide(NameOf(i)).data(), -1, nullptr, nullptr,
                                                nullptr, nullptr);
        // A refused file does not stop the loop; it only leaves the count below c_nFiles, which
        // OursAddAndFlush checks.
        if (document.AddEmbeddedFile(pFile, 0))
            ++nAdded;
    }
    return document.Close() ? nAdded : -1;
}

std::string const& OurFile()
{
    static std::string const s_path = Folder() + "/ours.pdf";
    return s_path;
}

// Lists the files and saves each into a new folder; the number saved, or -1.
long long ExtractAll(std::string const& path, std::string const& folder)
{
    // Starting from an empty folder keeps files of an earlier run out of the result. This shell
    // runs inside the measured child, and the script of the peers does the same removal, so both
    // sides pay for it.
    Run("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    int const nCount = document.GetEmbeddedFilesCount();
    long long nSaved = 0;
    for (int i = 0; i < nCount; ++i) {
        RUV::CObjectPtr<PDF::CEmbeddedFile> pFile(new PDF::CEmbeddedFile());
        // Load has to succeed before SaveToFolder is tried; a failure of either leaves the file
        // uncounted and the loop goes on.
        if (pFile->Load(document.GetEmbeddedFileNo(i).get(), &document) && pFile->SaveToFolder(folder.c_str()))
            ++nSaved;
    }
    return nSaved;
}

// Declared ahead because OursListAndExtract needs the source files as its reference for the
// comparison.
bool EnsureSources();

void Count(benchmark::State& state, struct rusage const& usage, long peak)
{
    // User and system time are added, so work moved into the kernel, such as file writes, still
    // counts.
    state.counters["cpu_ms"] = UserMs(usage) + SystemMs(usage);
    // The peak arrives in KiB: 51200 is reported as 50 MiB.
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void OursAddAndFlush(benchmark::State& state)
{
    // Called for its side effect: the folder must exist in the parent before the first child
    // starts.
    Folder();
    long peak = 0;
    struct rusage usage {};
    long long nAdded = 0;
    for (auto _ : state)
        peak = ChildPeak([] { return AddAll(OurFile()); }, &nAdded, &usage);
    if (nAdded != c_nFiles) {
        state.SkipWithError("not every file was added");
        return;
    }
    Count(state, usage, peak);
}

void OursListAndExtract(benchmark::State& state)
{
    EnsureSources();
    // Lets this benchmark run alone under a filter. The result of AddAll is not examined here; an
    // incomplete file shows up in the count check after the loop.
    if (!Exists(OurFile())) {
        long long nAdded = 0;
        ChildPeak([] { return AddAll(OurFile()); }, &nAdded);
    }
    long peak = 0;
    struct rusage usage {};
    long long nSaved = 0;
    for (auto _ : state)
        peak = ChildPeak([] { return ExtractAll(OurFile(), Folder() + "/ours-out"); }, &nSaved, &usage);
    // The count covers all files, the byte comparison one sample, f04321.bin. cmp prints nothing
    // for equal files, so the echo supplies the expected output.
    if (nSaved != c_nFiles || Run("cmp '" + Folder() + "/ours-out/" + NameOf(4321) + "' '" + Folder() + "/src/" +
                                  NameOf(4321) + "' && echo same") != "same\n") {
        state.SkipWithError("not every file was extracted intact");
        return;
    }
    Count(state, usage, peak);
}

// The source files of the peers, written once.
bool EnsureSources()
{
    std::string const dir = Folder() + "/src";
    // Files are written in index order, so the last one, f09999.bin, stands for the full set. A
    // run that stopped halfway leaves it absent, and everything is written again.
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

// The qpdf runs that add every file, 1,000 at a time, as one shell script.
std::string QpdfScript()
{
    std::string const folder = Folder();
    std::string script = "cd '";
    script += folder;
    // Working inside src keeps the attachment names bare; the PDF files are then reached through
    // "..".
    script += "/src' && ";
    // The runs form a chain: start 0 reads --empty and writes qpdf-1000.pdf, start 1000 reads that
    // and writes qpdf-2000.pdf, and start 9000 writes qpdf.pdf, the name the check reads.
    for (int nStart = 0; nStart < c_nFiles; nStart += c_nBatch) {
        char szIn[64];
        char szOut[64];
        if (nStart == 0)
            std::snprintf(szIn, sizeof szIn, "--empty");
        else
            std::snprintf(szIn, sizeof szIn, "../qpdf-%d.pdf", nStart);
        // The comparison also covers a short last batch: with 2,500 files the run starting at 2000
        // would write qpdf.pdf, and the inner loop would stop after 500 names.
        if (nStart + c_nBatch >= c_nFiles)
            std::snprintf(szOut, sizeof szOut, "../qpdf.pdf");
        else
            std::snprintf(szOut, sizeof szOut, "../qpdf-%d.pdf", nStart + c_nBatch);
        script += "qpdf ";
        script += szIn;
        for (int i = nStart; i < nStart + c_nBatch && i < c_nFiles; ++i) {
            script += " --add-attachment ";
            script += NameOf(i);
            // Ends the options of this one attachment; qpdf needs it before the next
            // --add-attachment.
            script += " --";
        }
        script += ' ';
        script += szOut;
        script += " && ";
    }
    // Completes the trailing "&&" of the last run. The chain stops at the first qpdf run that
    // fails.
    script += "true";
    return script;
}

// "command -v" prints something only for a command the shell can find, so empty output means the
// tool is absent.
bool HaveTool(char const* szTool)
{
    return !Run(std::string("command -v ") + szTool).empty();
}

// Runs the script from a file: one argument may not hold 128 KiB of commands.
long long RunShell(std::string const& script)
{
    // With 31 bytes for each attachment the script passes 310,000 bytes. Call this only in a
    // child: on success execl replaces the whole process and never returns, so -1 means the file
    // or the shell could not be opened.
    std::string const path = Folder() + "/script.sh";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return -1;
    std::fwrite(script.data(), 1, script.size(), pFile);
    // The close must come before execl, which would discard text still in the stdio buffer.
    std::fclose(pFile);
    execl("/bin/sh", "sh", path.c_str(), static_cast<char*>(nullptr));
    return -1;
}

void QpdfAddAttachments(benchmark::State& state)
{
    if (!HaveTool("qpdf") || !EnsureSources()) {
        state.SkipWithError("qpdf or the source files missing");
        return;
    }
    std::string const script = QpdfScript();
    long peak = 0;
    struct rusage usage {};
    for (auto _ : state)
        peak = ChildPeak([&] { return RunShell(script + " > /dev/null 2>&1"); }, nullptr, &usage);
    // Counts the lines with " -> " in the list of the finished file and compares them as text,
    // newline included, as Run returns the raw output.
    if (Run("qpdf --list-attachments '" + Folder() + "/qpdf.pdf' | grep -c ' -> '") != std::to_string(c_nFiles) + "\n") {
        state.SkipWithError("qpdf did not add every file");
        return;
    }
    Count(state, usage, peak);
}

void PeersListAndExtract(benchmark::State& state)
{
    if (!HaveTool("qpdf") || !HaveTool("pdfdetach")) {
        state.SkipWithError("qpdf or pdfdetach missing");
        return;
    }
    if (!Exists(OurFile())) {
        long long nAdded = 0;
        ChildPeak([] { return AddAll(OurFile()); }, &nAdded);
    }
    std::string const out = Folder() + "/peer-out";
    std::string const script = "rm -rf '" + out + "' && mkdir -p '" + out + "' && qpdf --list-attachments '" +
                               OurFile() + "' > /dev/null && pdfdetach -saveall -o '" + out + "' '" + OurFile() +
                               "' > /dev/null 2>&1";
    long peak = 0;
    struct rusage usage {};
    for (auto _ : state)
        peak = ChildPeak([&] { return RunShell(script); }, nullptr, &usage);
    // The script empties the folder first, so the count holds only what pdfdetach saved in the
    // last run.
    if (Run("ls '" + out + "' | wc -l") != std::to_string(c_nFiles) + "\n") {
        state.SkipWithError("the peers did not extract every file");
        return;
    }
    Count(state, usage, peak);
}

} // namespace

// Benchmarks run in the order of registration, so this one normally leaves ours.pdf for the two
// extraction runs. One iteration is enough, as each already handles 10,000 files.
BENCHMARK(OursAddAndFlush)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfAddAttachments)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursListAndExtract)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeersListAndExtract)->Iterations(1)->Unit(benchmark::kMillisecond);
