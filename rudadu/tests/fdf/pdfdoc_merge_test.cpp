// The merged open of the document: a PDF with FDF or XFDF streams, and an FDF or XFDF
// file alone naming its PDF by a relative name (found beside the file, also past 400
// bytes of path) or by a URL served by python3 -m http.server on 127.0.0.1 (fetched only
// when the document allows it). Failures give the codes and log lines of the table.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_httpserver.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The three codes tell the failing step apart: an FDF or XFDF stream that cannot be read, a source
// that cannot be opened, and a merged copy that cannot be made. The tests look them up in the
// recording handler after Open has returned false.
constexpr TPDFErrorCode c_errFdfFile = 0x80410813u;
constexpr TPDFErrorCode c_errOpen = 0x80410101u;
constexpr TPDFErrorCode c_errCreate = 0x80410102u;

// The static local runs the fixture script at the first call and keeps the folder for the process,
// so every test reads the same source.pdf and must not change it.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("fdf-open");
        RunCommand("python3 " + ShellQuote(vorlex_test::SourceDir() + "/fdffile_merge_fixtures.py") + " " +
                   ShellQuote(folder));
        return folder;
    }();
    return dir;
}

// The length is passed along, so a zero byte in the text would not end the stream. Callers hand
// the raw pointer to Open and therefore keep the returned pointer in a local that outlives the
// call.
PDF::CByteStreamPtr Bytes(std::string const& bytes)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// The tests with relative names need this kind of stream rather than Bytes, because the folder to
// search comes from the path of the opened file, and a memory stream has no path.
PDF::CByteStreamPtr FileStream(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

// The href goes in without XML escaping, so it must hold no quote, ampersand or angle bracket.
// Page 0 here is the first page, the one AnnotsOnPage asks for as 1.
std::string Xfdf(std::string const& href)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
           "xml:space=\"preserve\"><f href=\"" +
           href +
           "\"/><annots><square page=\"0\" rect=\"20,120,80,180\" name=\"added\" color=\"#FF0000\"/>"
           "</annots></xfdf>\n";
}

// The argument is a PDF object as it stands in the file, so callers pass the parentheses of the
// string too, as in "(x.pdf)". The annotation has the same name as the square of Xfdf.
std::string Fdf(std::string const& fileSpec)
{
    return "%FDF-1.2\n1 0 obj\n<< /FDF << /F " + fileSpec +
           " /Annots [2 0 R] >> >>\nendobj\n2 0 obj\n<< /Type /Annot /Subtype /Circle /Rect [20 120 80 180] "
           "/NM (added) /Page 0 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// A folder with the source under a name no other test uses and a file naming it.
struct SFolder {
    std::string dir, sourceName, file;

    // The constructor does not tie the two names together: the caller has to build
    // bytesNamingSource with the same name it passes as source. The folder must exist already.
    SFolder(std::string const& folder, std::string const& fileName, std::string const& bytesNamingSource,
            std::string const& source)
        : dir(folder), sourceName(source), file(folder + "/" + fileName)
    {
        // The copy has the content of the shared fixture but a name of its own, so a successful
        // open shows that the file was found in this folder and not somewhere else.
        vorlex_test::WriteFile(dir + "/" + sourceName, vorlex_test::ReadFile(Fixtures() + "/source.pdf"));
        vorlex_test::WriteFile(file, bytesNamingSource);
    }
};

// A PDF that opens but whose page tree counts a page that is not there, so the copy
// cannot be made.
std::string Uncopiable()
{
    // Object 4 is a string where Kids and the Count of 2 promise a page. The cross-reference table
    // built below is correct, so the damage lies in the page tree alone.
    std::string const objects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>", "(no page)"};
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 4; ++i) {
        // The size before appending is the byte offset at which "N 0 obj" starts, which is what
        // the table needs. For object 1 it is 9, the length of the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    // The section covers objects 0 to 4; entry 0 is the head of the free list that each table has
    // to begin with.
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // An entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter n, a
        // space and the newline. Readers compute entry positions from that size, so the blank
        // before the newline has to stay.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    // The number after startxref is the offset saved before the table was appended.
    out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Pages count from 1. The page must have an Annots array, since its size is read directly.
int AnnotsOnPage(PDF::CDocument& document, int nPage)
{
    PDF::CPage const page = document.GetPage(nPage);
    PDF::CObjectPtr const& pPage = page;
    return pPage->GetEntry("Annots")->GetSize();
}

// python3 http.server over the folder for the scope, on the port it picked.
class CHttpServer {
public:
    explicit CHttpServer(std::string const& folder) : m_server(folder) {}

    bool IsUp() const { return m_server.IsUp(); }
    std::string Url(std::string const& name) const
    {
        // The name is appended without URL escaping, so it has to be a plain file name. The port
        // is the one the running server reports, which is why the test asserts IsUp first.
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + name;
    }

private:
    vorlex_test::CFolderHttpServer m_server;
};

} // namespace

TEST(PdfDocMerge, PdfWithFdfAndXfdfStreamsOpensTheMergedCopy)
{
    // The handler is declared before the document that holds its address, so it is destroyed after
    // it.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pSource = FileStream(Fixtures() + "/source.pdf");
    // Both streams name a file that is never looked for, because this form of Open is given the
    // source as a stream.
    PDF::CByteStreamPtr const pFdf = Bytes(Fdf("(ignored.pdf)"));
    PDF::CByteStreamPtr const pXfdf = Bytes(Xfdf("ignored.pdf"));
    RUV::CObjectArray<RUV::IBasicStream<unsigned char>*> fdf;
    // The array holds raw pointers, so pFdf and pXfdf must stay alive through the open. The order
    // of adding is the order of merging.
    fdf.Add(pFdf.get());
    fdf.Add(pXfdf.get());
    ASSERT_TRUE(document.Open(pSource.get(), fdf, PDF::CTextString(), false)) << handler.Dump();
    // Nobody has edited the document, yet it counts as modified, because the merged content
    // differs from the source.
    EXPECT_TRUE(document.IsModified());
    // Merging adds annotations and no pages. The six annotations on page 1 are four of the source
    // and one from each stream, which agrees with the five seen when one file is merged.
    EXPECT_EQ(document.GetPageCount(), 2);
    // The FDF circle, then the XFDF square (its name is the circle's: it replaces nothing,
    // appended imports are never replaced).
    EXPECT_EQ(AnnotsOnPage(document, 1), 6);
    EXPECT_TRUE(document.Close());
}

TEST(PdfDocMerge, FailuresOfTheFirstFormAreReported)
{
    // The source and the list in fdf are file contents, not paths; szName appears only in the
    // trace of a failing case.
    struct SCase {
        char const* szName;
        std::string source;
        std::vector<std::string> fdf;
        TPDFErrorCode code;
        char const* szLog;
    };
    std::string const pdf = vorlex_test::ReadFile(Fixtures() + "/source.pdf");
    // The first case has a good stream before the bad one, so a single bad stream fails the whole
    // open. The third source can be opened, so it fails one step later than the second and gives
    // the create code instead of the open code.
    SCase const cases[] = {
        {"second-not-fdf", pdf, {Fdf("(x.pdf)"), "%PDF-1.4 is no FDF"}, c_errFdfFile,
         "Unable to open FDF/XFDF file provided by the stream."},
        {"source-not-pdf", "no pdf at all", {Fdf("(x.pdf)")}, c_errOpen,
         "Unable to open source file provided by the stream."},
        {"source-not-copied", Uncopiable(), {Fdf("(x.pdf)")}, c_errCreate, "Unable to merge source and FDF/XFDF file."},
        {"xfdf-not-well-formed", pdf, {"<?xml version=\"1.0\"?><xfdf><annots></xfdf>"}, c_errFdfFile,
         "Unable to open FDF/XFDF file provided by the stream."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Log and handler are new for each case, so a message from an earlier case cannot satisfy
        // a later one.
        vorlex_test::CLogCapture log({"rudadu"});
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        // This vector owns the streams while the array next to it holds raw pointers. When the
        // vector grows it moves its smart pointers and not the streams, so the addresses already
        // added stay valid.
        std::vector<PDF::CByteStreamPtr> keep;
        RUV::CObjectArray<RUV::IBasicStream<unsigned char>*> fdf;
        for (std::string const& bytes : c.fdf) {
            keep.push_back(Bytes(bytes));
            fdf.Add(keep.back().get());
        }
        PDF::CByteStreamPtr const pSource = Bytes(c.source);
        EXPECT_FALSE(document.Open(pSource.get(), fdf, PDF::CTextString(), false));
        EXPECT_TRUE(handler.Has(c.code)) << handler.Dump();
        EXPECT_TRUE(log.Contains(c.szLog));
        // A failed merge leaves the modified flag clear, unlike a merged open.
        EXPECT_FALSE(document.IsModified());
    }
}

TEST(PdfDocMerge, XfdfAloneFindsRelativeSourceBesideItself)
{
    std::string const folder = vorlex_test::NewScratchFolder("fdf-beside");
    // The same name is passed twice, once as the href and once as the name for the copy of the
    // source.
    SFolder const files(folder, "notes.xfdf", Xfdf("merge-beside-source.pdf"), "merge-beside-source.pdf");
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pStream = FileStream(files.file);
    // This form of Open receives one stream and no source, so the PDF has to be found through the
    // href.
    ASSERT_TRUE(document.Open(pStream.get(), PDF::CTextString(), false)) << handler.Dump();
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(document.GetPageCount(), 2);
    // Four annotations of the source and the added square.
    EXPECT_EQ(AnnotsOnPage(document, 1), 5);
    // The document's file carries the name the XFDF file gave.
    ASSERT_NE(document.GetFile()->GetFileName(), nullptr);
    EXPECT_STREQ(document.GetFile()->GetFileName(), "merge-beside-source.pdf");
    EXPECT_TRUE(document.Close());
}

TEST(PdfDocMerge, FdfAloneWithNamesPastFourHundredBytes)
{
    // A path of nested folders well past 400 bytes, and a long source name.
    std::string folder = vorlex_test::NewScratchFolder("fdf-long");
    // Each level adds a slash and 100 letters, so the five levels give 505 bytes whatever the
    // scratch folder is called. The length comes from nesting because file systems commonly limit
    // a single name to 255 bytes.
    for (int i = 0; i < 5; ++i) {
        folder += "/" + std::string(100, static_cast<char>('a' + i));
        // mkdir does not create parents, so each level is made before the next one is appended.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    std::string const source = std::string(150, 's') + ".pdf";
    // The name holds only letters and a dot, so it can stand between the parentheses of a PDF
    // string without escapes.
    SFolder const files(folder, "notes.fdf", Fdf("(" + source + ")"), source);
    ASSERT_GT(files.file.size(), 400u);
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pStream = FileStream(files.file);
    ASSERT_TRUE(document.Open(pStream.get(), PDF::CTextString(), false)) << handler.Dump();
    EXPECT_EQ(AnnotsOnPage(document, 1), 5);
    EXPECT_STREQ(document.GetFile()->GetFileName(), source.c_str());
    EXPECT_TRUE(document.Close());
}

TEST(PdfDocMerge, NetworkSourceOnlyWhenTheDocumentAllowsIt)
{
    if (!vorlex_test::HaveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    std::string const folder = vorlex_test::NewScratchFolder("fdf-http");
    vorlex_test::WriteFile(folder + "/served.pdf", vorlex_test::ReadFile(Fixtures() + "/source.pdf"));
    // The server stays up for all three blocks below, so a refused open cannot be put down to a
    // server that has gone.
    CHttpServer const server(folder);
    ASSERT_TRUE(server.IsUp());
    // The first two blocks open these same bytes; only the flag on the document differs, so the
    // flag alone decides the outcome.
    std::string const xfdf = Xfdf(server.Url("served.pdf"));

    {
        // Off by default: nothing is fetched and the open fails as for a missing source.
        vorlex_test::CLogCapture log({"rudadu"});
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        EXPECT_FALSE(document.GetAllowRemoteMergeSource());
        PDF::CByteStreamPtr const pStream = Bytes(xfdf);
        EXPECT_FALSE(document.Open(pStream.get(), PDF::CTextString(), false));
        EXPECT_TRUE(handler.Has(c_errOpen)) << handler.Dump();
        EXPECT_TRUE(log.Contains("Unable to open source file \"" + server.Url("served.pdf") +
                                 "\" referenced from FDF/XFDF file."));
        // Two messages are expected: the general one for an unopened source and this one with the
        // reason.
        EXPECT_TRUE(log.Contains("is on the network, which the document does not allow."));
    }
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        // The flag has to be set before Open, which does the fetching.
        document.SetAllowRemoteMergeSource(true);
        PDF::CByteStreamPtr const pStream = Bytes(xfdf);
        ASSERT_TRUE(document.Open(pStream.get(), PDF::CTextString(), false)) << handler.Dump();
        EXPECT_TRUE(document.IsModified());
        EXPECT_EQ(AnnotsOnPage(document, 1), 5);
        EXPECT_TRUE(document.Close());
    }
    {
        // A URL that cannot be fetched: no second attempt beside the file.
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        document.SetAllowRemoteMergeSource(true);
        // The folder holds only served.pdf, so the server is reached but has nothing under this
        // name.
        PDF::CByteStreamPtr const pStream = Bytes(Xfdf(server.Url("missing.pdf")));
        EXPECT_FALSE(document.Open(pStream.get(), PDF::CTextString(), false));
        EXPECT_TRUE(handler.Has(c_errOpen)) << handler.Dump();
    }
}

TEST(PdfDocMerge, StreamThatIsNeitherPdfNorFdfIsRefused)
{
    // Three ways to fail: bytes of no known format, an XFDF with an empty href, and a well-formed
    // FDF whose source does not exist. The list lives as long as the loop, so the reference into
    // it stays valid.
    for (std::string const& bytes : {std::string("plain text"), Xfdf(""), Fdf("(absent-everywhere.pdf)")}) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pStream = Bytes(bytes);
        EXPECT_FALSE(document.Open(pStream.get(), PDF::CTextString(), false)) << bytes;
        EXPECT_FALSE(document.IsModified());
    }
}
