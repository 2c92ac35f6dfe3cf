// A name tree of 100,000 embedded files: written by the document (every file an embedded
// file stream holding its name, the tree balanced into nodes as the document stores it),
// then every key looked up again in the reopened file; against qpdf --list-attachments,
// which opens the same file and walks the same tree to list every attachment. Each run
// is a child process, whose processor time (user and system) and peak resident memory
// are the counters to compare: the machine is shared, wall time is not.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nEntries = 100000;

std::string Folder()
{
    static std::string const s_dir = [] {
        char templ[] = "/tmp/pdftrees-bench-XXXXXX";
        return std::string(mkdtemp(templ) ? templ : "/tmp");
    }();
    return s_dir;
}

std::string const& Path()
{
    static std::string const s_path = Folder() + "/attachments.pdf";
    return s_path;
}

void KeyOf(int i, char (&szKey)[16])
{
    std::snprintf(szKey, sizeof szKey, "f%06d", i);
}

PDF::CObjectPtr New(PDF::CObject* p)
{
    return PDF::CObjectPtr(p);
}

// Creates the file with its 100,000 attachments; the number of entries the tree held, or -1.
long long Write(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    std::remove(path.c_str());
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    if (!document.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                         false))
        return -1;
    PDF::CFile* pFile = document.GetFile();
    PDF::CObjectPtr const pPages = document.GetCatalog()->GetEntry("Pages");
    PDF::CObjectPtr const pPage = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pPage->AddEntry("Type", New(new PDF::CNameObject("Page")));
    pPage->AddEntry("Parent", pPages);
    PDF::CObjectPtr const pBox(new PDF::CArrayObject());
    for (int n : {0, 0, 612, 792})
        pBox->Add(New(new PDF::CIntegerObject(n)));
    pPage->AddEntry("MediaBox", pBox);
    pPages->GetEntry("Kids")->Add(pPage);
    pPages->AddEntry("Count", New(new PDF::CIntegerObject(1)));
    for (int i = 0; i < c_nEntries; ++i) {
        char szKey[16];
        KeyOf(i, szKey);
        PDF::CObjectPtr const pData = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pData->Encode(new RUV::CMemoryStream(szKey, 7), nullptr, PDF::CObjectPtr());
        pData->AddEntry("Type", New(new PDF::CNameObject("EmbeddedFile")));
        PDF::CObjectPtr const pSpec(new PDF::CDictionaryObject());
        pSpec->AddEntry("Type", New(new PDF::CNameObject("Filespec")));
        pSpec->AddEntry("F", New(new PDF::CStringObject(PDF::CString(szKey))));
        pSpec->AddEntry("UF", New(new PDF::CStringObject(PDF::CString(szKey))));
        PDF::CObjectPtr const pEF(new PDF::CDictionaryObject());
        pEF->AddEntry("F", pData);
        pSpec->AddEntry("EF", pEF);
        PDF::CTextString key(szKey);
        if (!document.GetEmbeddedFilesTree().AddEntry2(key, pSpec.get()))
            return -1;
        pData->Store(true);
    }
    long long const nCount = document.GetEmbeddedFilesTree().GetCount();
    return document.Close() ? nCount : -1;
}

// The file, written in a child (the parent's heap stays small for the children it forks).
bool EnsureFile()
{
    if (access(Path().c_str(), R_OK) == 0)
        return true;
    long long nWritten = 0;
    ChildPeak([] { return Write(Path()); }, &nWritten);
    return nWritten == c_nEntries;
}

// Opens the file and looks every key up in its tree; the number found, or -1.
long long LookUpAll(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    PDF::CNameTree const tree(document.GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles"));
    long long nFound = 0;
    for (int i = 0; i < c_nEntries; ++i) {
        char szKey[16];
        KeyOf(i, szKey);
        if (tree.Lookup(PDF::CString(szKey))->IsDictionary())
            ++nFound;
    }
    return nFound;
}

void Report(benchmark::State& state, long peak, struct rusage const& usage, long long nResult)
{
    if (nResult != c_nEntries && nResult != 0) {
        state.SkipWithError("not every entry was written or found");
        return;
    }
    state.counters["cpu_ms"] = UserMs(usage) + SystemMs(usage);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// Writing the tree and looking every key up again, each in its own child.
void NameTreeWriteAndLookUp(benchmark::State& state)
{
    Path(); // the folder is made here, not in each child
    long peak = 0;
    struct rusage write {}, lookup {};
    long long nWritten = 0, nFound = 0;
    for (auto _ : state) {
        long const nWritePeak = ChildPeak([] { return Write(Path()); }, &nWritten, &write);
        long const nLookupPeak = ChildPeak([] { return LookUpAll(Path()); }, &nFound, &lookup);
        peak = nWritePeak > nLookupPeak ? nWritePeak : nLookupPeak;
    }
    if (nWritten != c_nEntries || nFound != c_nEntries) {
        state.SkipWithError("not every entry was written or found");
        return;
    }
    state.counters["write_cpu_ms"] = UserMs(write) + SystemMs(write);
    state.counters["lookup_cpu_ms"] = UserMs(lookup) + SystemMs(lookup);
    state.counters["cpu_ms"] = UserMs(write) + SystemMs(write) + UserMs(lookup) + SystemMs(lookup);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// Opening the written file and looking every key up (the part qpdf does too).
void NameTreeLookUp(benchmark::State& state)
{
    if (!EnsureFile()) {
        state.SkipWithError("the file was not written");
        return;
    }
    long peak = 0;
    struct rusage usage {};
    long long nFound = 0;
    for (auto _ : state)
        peak = ChildPeak([] { return LookUpAll(Path()); }, &nFound, &usage);
    Report(state, peak, usage, nFound == c_nEntries ? nFound : -1);
}

void QpdfListAttachments(benchmark::State& state)
{
    if (Run("command -v qpdf").empty()) {
        state.SkipWithError("qpdf missing");
        return;
    }
    if (!EnsureFile()) {
        state.SkipWithError("the file was not written");
        return;
    }
    long peak = 0;
    struct rusage usage {};
    for (auto _ : state) {
        peak = ChildPeak(
            [] {
                int const nNull = open("/dev/null", O_WRONLY);
                dup2(nNull, 1);
                dup2(nNull, 2);
                execlp("qpdf", "qpdf", "--list-attachments", Path().c_str(), static_cast<char*>(nullptr));
                return -1LL;
            },
            nullptr, &usage);
    }
    Report(state, peak, usage, 0);
    if (Run("qpdf --list-attachments '" + Path() + "' | grep -c ' -> '") != std::to_string(c_nEntries) + "\n")
        state.SkipWithError("qpdf did not list every attachment");
}

BENCHMARK(NameTreeWriteAndLookUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(NameTreeLookUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfListAttachments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
