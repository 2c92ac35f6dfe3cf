// Setting a document's metadata on a file whose XMP packet is 1 MB (a media-management
// history of some 5,000 events): open for an incremental update, set every standard
// entry, end and flush, against exiftool -Title=... -overwrite_original on a copy of the
// same file (written by the document itself). Each run works on a fresh copy in a child process, so that the peak
// resident memory of that run alone is reported beside its time; copying is not timed.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using namespace pdfbench;

// Times a metadata update of a PDF with a large XMP packet, once through the library and once with
// exiftool. Fixture builds the PDF a single time in a temporary folder, and FreshCopy overwrites
// work.pdf with it before each iteration, because both tools change the file in place. The copy is
// made in the parent while the timer is paused; the update then runs in a child through ChildPeak.
// The folder name is fixed by the first call, which FreshCopy makes in the parent, and falls back
// to /tmp when mkdtemp fails.
std::string Folder()
{
    static std::string const s_dir = [] {
        char templ[] = "/tmp/pdfmetadata-bench-XXXXXX";
        return std::string(mkdtemp(templ) ? templ : "/tmp");
    }();
    return s_dir;
}

// The units of a u"" literal are passed on without conversion, as char16_t and unsigned short have
// the same width on this platform. The literals have static storage, so the pointers stay valid
// after the call.
unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// A PDF 1.7 file with Info and a Metadata stream of about 1 MB, written by the document.
void MakeFixture(std::string const& path)
{
    std::string body;
    body.reserve(1 << 20);
    body += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Large history</rdf:li></rdf:Alt></dc:title>"
            "<xmpMM:InstanceID>uuid:0</xmpMM:InstanceID><xmpMM:History><rdf:Seq>";
    // Bounded by size, not by a number of events: it stops once the body reaches 3 * 2^18 =
    // 786,432 bytes. The running index makes every instance ID different.
    for (int i = 0; body.size() < (3u << 18); ++i) {
        body += "<rdf:li rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action><stEvt:instanceID>uuid:" +
                std::to_string(i) + "</stEvt:instanceID><stEvt:when>2024-03-01T10:20:30+01:00</stEvt:when>"
                                    "<stEvt:softwareAgent>Bench</stEvt:softwareAgent></rdf:li>";
    }
    body += "</rdf:Seq></xmpMM:History>";
    std::string const xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
        "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\">" +
        body + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

    CQuietHandler handler;
    PDF::CDocument document(&handler);
    document.SetCompliance(ePDF17);
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    if (!document.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                         false))
        return;
    PDF::CMetadata* pMetadata = document.GetMetadata();
    pMetadata->GetInfo(true);
    // The stream is made over the bytes of xmp, which is declared before the document and so
    // outlives it.
    RUV::CObjectPtr<RUV::CMemoryStream> const pXmp(new RUV::CMemoryStream(xmp.data(), static_cast<unsigned long>(xmp.size())));
    pMetadata->SetXmp(pXmp.get());
    pMetadata->SetProducer(W(u"Bench"), PDF::CMetadata::eSetDefault);
    document.Close();
}

// The static runs MakeFixture on the first call only. That call comes from FreshCopy, so the
// building falls into paused time.
std::string const& Fixture()
{
    static std::string const s_path = [] {
        std::string const path = Folder() + "/xmp-1mb.pdf";
        MakeFixture(path);
        return path;
    }();
    return s_path;
}

std::string FreshCopy()
{
    std::string const copy = Folder() + "/work.pdf";
    std::ifstream in(Fixture(), std::ios::binary);
    // Truncating drops what the previous iteration appended to work.pdf. The output stream is a
    // temporary, so it is flushed and closed at the end of this statement, before the path is
    // handed out.
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << in.rdbuf();
    return copy;
}

// Opens the file for an update, sets every entry, ends and flushes; the size of the file
// afterwards, or -1.
long long SetEverything(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
    // The last argument is true here, unlike in the benchmarks that only read, because the changes
    // go back into the same file.
    if (!document.Open(pStream.get(), PDF::CTextString(), true))
        return -1;
    PDF::CMetadata* pMetadata = document.GetMetadata();
    pMetadata->SetTitle(W(u"New title"), PDF::CMetadata::eSetDefault);
    pMetadata->SetAuthor(W(u"New author"), PDF::CMetadata::eSetDefault);
    pMetadata->SetSubject(W(u"New subject"), PDF::CMetadata::eSetDefault);
    pMetadata->SetCreator(W(u"New creator"), PDF::CMetadata::eSetDefault);
    pMetadata->SetProducer(W(u"New producer"), PDF::CMetadata::eSetDefault);
    pMetadata->SetKeywords(W(u"one, two, three"), PDF::CMetadata::eSetDefault);
    // One date serves for both creation and modification, and stays alive until the document has
    // been flushed and closed.
    PDF::CDate date(RUV::CDate(2024, 3, 1, 10, 20, 30, -1, 60));
    pMetadata->SetCreationDate(&date, PDF::CMetadata::eSetDefault);
    pMetadata->SetModDate(&date, PDF::CMetadata::eSetDefault);
    // SetTrapped takes an address, so the value false needs a variable of its own.
    bool const bTrapped = false;
    pMetadata->SetTrapped(&bTrapped, PDF::CMetadata::eSetDefault);
    // Comes after the setters and before Flush, which writes the update.
    document.SetModified();
    bool const bFlushed = document.Flush();
    document.Close();
    // The length is taken after Close through the stream pointer still held here, so it is the
    // final size. A failed Flush gives -1 in its place.
    return bFlushed ? static_cast<long long>(pStream->GetLength()) : -1;
}

void MetadataSetEndFlush(benchmark::State& state)
{
    long peak = 0;
    long long nSize = 0;
    // Peak and size are overwritten in each pass, so the counters show the last of the five
    // iterations.
    for (auto _ : state) {
        state.PauseTiming();
        std::string const path = FreshCopy();
        state.ResumeTiming();
        peak = ChildPeak([&path] { return SetEverything(path); }, &nSize);
    }
    if (nSize < 0)
        state.SkipWithError("the document was not written");
    // Bytes to MiB, whereas the peak below comes in KiB and needs only one division by 1024.
    state.counters["file_MiB"] = static_cast<double>(nSize) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void Exiftool(benchmark::State& state)
{
    if (Run("command -v exiftool").empty()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string const path = FreshCopy();
        state.ResumeTiming();
        peak = ChildPeak(
            [&path] {
                int const nNull = open("/dev/null", O_WRONLY);
                // Sends the output of the tool to /dev/null, so that it does not mix with the
                // benchmark report.
                dup2(nNull, 1);
                dup2(nNull, 2);
                // On success the child becomes exiftool and the return below is not reached. The
                // option -overwrite_original keeps exiftool from leaving a backup copy beside
                // work.pdf.
                execlp("exiftool", "exiftool", "-Title=New title", "-overwrite_original", path.c_str(),
                       static_cast<char*>(nullptr));
                return -1LL;
            },
            nullptr);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// Wall time is used because the work is done in a child, which the CPU time of the benchmark's own
// thread does not include.
BENCHMARK(MetadataSetEndFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Exiftool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
