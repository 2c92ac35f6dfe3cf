// The document copier and its chain copiers: whole documents copied with SaveAs and judged
// by peers. Pages rendered by pdftoppm before and after, qpdf --check, pdfinfo -dests and
// -struct, PyMuPDF's table of contents, outline links, counts, bead rings, rotation,
// resources and metadata read with pikepdf (pdfcopy_dump.py); inputs made by
// pdfcopy_fixtures.py and encrypted by qpdf.
#include <rudadu/copy/pdfcopy.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::SRecord;
using vorlex_test::ShellQuote;

namespace {

constexpr TPDFErrorCode c_errNoPages = 0x80410408u;
constexpr TPDFErrorCode c_errArgument = 0x80300052u;

using TCopier = CDocumentCopierT<CObjectCopier>;

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("pdfinfo") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf, fitz; print(1)' 2>/dev/null") == "1\n";
}

#define REQUIRE_PEERS()                                                                                              \
    do {                                                                                                             \
        if (!HavePeers())                                                                                            \
            GTEST_SKIP() << "needs qpdf, pdftoppm, pdfinfo and /usr/bin/python3 with pikepdf and PyMuPDF";         \
    } while (0)

// A fixture by name, written on first use: each test runs in a process of its own and
// needs a few of them only. The encrypted ones are qpdf's encryptions of pages.pdf and
// beads.pdf.
std::string In(std::string const& name)
{
    static std::string const folder = vorlex_test::NewScratchFolder("copy-fixtures");
    std::string const path = folder + "/" + name;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    if (name == "rc4.pdf") {
        RunCommand("qpdf --allow-weak-crypto --encrypt user owner 128 --print=low --modify=none -- " +
                   ShellQuote(In("pages.pdf")) + " " + ShellQuote(path));
    } else if (name == "aes256.pdf") {
        RunCommand("qpdf --encrypt user owner 256 --extract=n -- " + ShellQuote(In("beads.pdf")) + " " +
                   ShellQuote(path));
    } else {
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcopy_fixtures.py") + " " +
                   ShellQuote(folder) + " " + ShellQuote(name));
    }
    return path;
}

std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("copy-" + name);
}

std::string Dump(std::string const& mode, std::string const& path, std::string const& password = "")
{
    return RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcopy_dump.py") + " " + mode +
                      " " + ShellQuote(path) + " " + ShellQuote(password) + " 2>&1");
}

struct SEncryption {
    char const* szUser = "";
    char const* szOwner = "";
    int nPermissions = -1;
};

// Copies the input file into the output file with SaveAs; the copier's result.
bool SaveAs(std::string const& input, std::string const& output, CRecordingHandler& handler,
            SEncryption const& encryption = SEncryption(), char const* szInputPassword = "",
            void (*pSetUp)(TCopier&) = nullptr)
{
    TCopier copier(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    if (!copier.Open(pInput.get(), CTextString(szInputPassword)))
        return false;
    if (pSetUp)
        pSetUp(copier);
    CByteStreamPtr const pOutput(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    bool const bSaved = copier.SaveAs(pOutput, CTextString(encryption.szUser), CTextString(encryption.szOwner),
                                      encryption.nPermissions, 0, CString(), CString());
    return copier.Close() && bSaved;
}

// Every page rendered at 72 dpi, one checksum per page.
std::string Render(std::string const& path, std::string const& password = "")
{
    std::string const folder = vorlex_test::NewScratchFolder("copy-render");
    std::string const pw = password.empty() ? "" : " -upw " + ShellQuote(password);
    RunCommand("pdftoppm -r 72" + pw + " " + ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>&1");
    return RunCommand("cd " + ShellQuote(folder) + " && md5sum p*.ppm | cut -d' ' -f1");
}

bool QpdfCheck(std::string const& path, std::string const& password = "")
{
    int nStatus = -1;
    std::string const out = RunCommand(
        "qpdf --check --password=" + ShellQuote(password) + " " + ShellQuote(path) + " 2>&1", &nStatus);
    EXPECT_EQ(nStatus, 0) << out;
    return nStatus == 0 && out.find("No syntax or stream encoding errors") != std::string::npos;
}

std::string PdfInfo(std::string const& option, std::string const& path)
{
    return RunCommand("pdfinfo " + option + " " + ShellQuote(path) + " 2>&1 | grep -v -e '^Producer:' -e '^CreationDate:'"
                      " -e '^ModDate:' -e '^File size:' -e '^PDF version:' -e '^Optimized:'");
}

// The checks every copy passes: the same rendering, a clean structure, equal
// destinations and table of contents.
void ExpectFaithful(std::string const& input, std::string const& output, std::string const& password = "")
{
    std::string const before = Render(input, password);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(Render(output, password), before) << output;
    EXPECT_TRUE(QpdfCheck(output, password)) << output;
    if (password.empty()) {
        EXPECT_EQ(PdfInfo("-dests", output), PdfInfo("-dests", input));
    }
    EXPECT_EQ(Dump("toc", output, password), Dump("toc", input, password));
}

} // namespace

// Pages with inherited boxes, rotation and shared indirect resources, a link to another
// page of the range and named destinations.
TEST(PdfCopy, PagesCopyFaithfully)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    std::string const output = Out("pages.pdf");
    ASSERT_TRUE(SaveAs(In("pages.pdf"), output, handler)) << handler.Dump();
    ExpectFaithful(In("pages.pdf"), output);
    EXPECT_NE(PdfInfo("-dests", output).find("dest5"), std::string::npos);

    std::string const pages = Dump("pages", output);
    // Each page has its own direct resource dictionary, with the one font inside.
    std::vector<std::string> lines;
    for (size_t i = 0, j; (j = pages.find('\n', i)) != std::string::npos; i = j + 1)
        lines.push_back(pages.substr(i, j - i));
    ASSERT_EQ(lines.size(), 5u) << pages;
    std::string const font = lines[0].substr(lines[0].find(" F1 "), lines[0].find(" links") - lines[0].find(" F1 "));
    for (size_t n = 0; n < lines.size(); ++n) {
        EXPECT_NE(lines[n].find("Resources direct"), std::string::npos) << lines[n];
        EXPECT_NE(lines[n].find(font), std::string::npos) << lines[n];
        EXPECT_NE(lines[n].find("CropBox [10.0, 10.0, 390.0, 490.0]"), std::string::npos) << lines[n];
        EXPECT_NE(lines[n].find(n == 1 ? "Rotate 90 " : "Rotate 270 "), std::string::npos) << lines[n];
    }
    // The link on page 3 leads to the copy of page 5.
    EXPECT_NE(lines[2].find("links 5"), std::string::npos) << lines[2];
}

// The copier's rotation is added to the inherited one and brought into 0..359; a sum of
// 360 writes no entry.
TEST(PdfCopy, RotationAddsAndNormalises)
{
    REQUIRE_PEERS();
    struct SCase {
        int nRotate;
        char const* szPage1; // inherited 270
        char const* szPage2; // own 90
    } const cases[] = {
        {0, "Rotate 270 ", "Rotate 90 "},
        {180, "Rotate 90 ", "Rotate 270 "},
        {90, "Rotate none ", "Rotate 180 "},
        {-90, "Rotate 180 ", "Rotate none "},
        {450, "Rotate none ", "Rotate 180 "},
        {-720, "Rotate 270 ", "Rotate 90 "},
    };
    for (SCase const& c : cases) {
        static int s_nRotate;
        s_nRotate = c.nRotate;
        CRecordingHandler handler;
        std::string const output = Out("rotate" + std::to_string(c.nRotate) + ".pdf");
        ASSERT_TRUE(SaveAs(In("pages.pdf"), output, handler, SEncryption(), "",
                           [](TCopier& copier) { copier.SetRotate(s_nRotate); }));
        // pikepdf reports the page's own entry; pages without one inherit nothing
        // from the output page tree, so "none" is 0.
        std::string const raw = RunCommand(
            "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
            "print('\\n'.join('Rotate %s ' % (pg.obj.get('/Rotate','none'),) for pg in p.pages))\" " +
            ShellQuote(output));
        std::vector<std::string> lines;
        for (size_t i = 0, j; (j = raw.find('\n', i)) != std::string::npos; i = j + 1)
            lines.push_back(raw.substr(i, j - i) + " ");
        ASSERT_EQ(lines.size(), 5u) << raw;
        EXPECT_EQ(lines[0].substr(0, std::string(c.szPage1).size()), c.szPage1) << c.nRotate;
        EXPECT_EQ(lines[1].substr(0, std::string(c.szPage2).size()), c.szPage2) << c.nRotate;
    }
}

// Range errors with their argument, an input without pages, and a last page beyond the
// document taken as the last page.
TEST(PdfCopy, PageRanges)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szFile;
        int nFirst;
        int nLast;
        bool bResult;
        TPDFErrorCode code;
        char const* szArgument;
        int nPages;
    } const cases[] = {
        {"pages.pdf", 3, 2, false, c_errArgument, "lastPage", 0},
        {"pages.pdf", 0, 2, false, c_errArgument, "firstPage", 0},
        {"pages.pdf", 6, 6, false, c_errArgument, "firstPage", 0},
        {"empty.pdf", 1, 1, false, c_errNoPages, nullptr, 0},
        {"pages.pdf", 2, 99, true, 0, nullptr, 4},
        {"pages.pdf", 4, 0, true, 0, nullptr, 2},
        {"pages.pdf", 2, 3, true, 0, nullptr, 2},
    };
    for (SCase const& c : cases) {
        CRecordingHandler handler;
        TCopier copier(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(In(c.szFile).c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(copier.Open(pInput.get(), CTextString()));
        std::string const output = Out("range.pdf");
        CByteStreamPtr const pOutput(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
        CDocument* const pTarget = copier.GetOutputDocument();
        ASSERT_TRUE(pTarget->Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, CString(), true));
        EXPECT_EQ(copier.CopyPages(c.nFirst, c.nLast), c.bResult) << c.nFirst << "-" << c.nLast;
        if (c.code) {
            SRecord const* pRecord = handler.Find(c.code);
            ASSERT_NE(pRecord, nullptr) << handler.Dump();
            if (c.szArgument) {
                EXPECT_EQ(pRecord->Property("argument"), c.szArgument);
            }
        } else {
            EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
        }
        EXPECT_EQ(pTarget->GetPageCount(), c.nPages) << c.nFirst << "-" << c.nLast;
        EXPECT_TRUE(copier.CopyCatalog());
        EXPECT_TRUE(pTarget->Close());
        EXPECT_TRUE(copier.Close());
        if (c.nPages) {
            EXPECT_TRUE(QpdfCheck(output));
        }
    }
}

// Outline links and counts rebuilt: open, closed and count-less items.
TEST(PdfCopy, OutlineCounts)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szFile;
        char const* szExpected;
    } const cases[] = {
        {"small-open.pdf", "1|Top 0|0\n1|Top 1|2\n2|Child 0|0\n2|Child 1|0\n1|Top 2|0\nroot count 5\nlinks ok\n"},
        {"small-closed.pdf", "1|Top 0|0\n1|Top 1|-2\n2|Child 0|0\n2|Child 1|0\n1|Top 2|0\nroot count 3\nlinks ok\n"},
        {"small-nocount.pdf", "1|Top 0|0\n1|Top 1|2\n2|Child 0|0\n2|Child 1|0\n1|Top 2|0\nroot count 5\nlinks ok\n"},
    };
    for (SCase const& c : cases) {
        CRecordingHandler handler;
        std::string const output = Out(c.szFile);
        ASSERT_TRUE(SaveAs(In(c.szFile), output, handler)) << handler.Dump();
        EXPECT_EQ(Dump("outline", output), c.szExpected) << c.szFile;
        EXPECT_TRUE(QpdfCheck(output));
    }
}

// Thousands of outline items, a chain of siblings longer than the deferral depth: the
// same table of contents, counts and links.
TEST(PdfCopy, LargeOutline)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    std::string const output = Out("outline.pdf");
    ASSERT_TRUE(SaveAs(In("outline.pdf"), output, handler)) << handler.Dump();
    ExpectFaithful(In("outline.pdf"), output);
    std::string const dump = Dump("outline", output);
    EXPECT_EQ(dump, Dump("outline", In("outline.pdf")));
    EXPECT_NE(dump.find("root count 6700\nlinks ok\n"), std::string::npos) << dump.substr(dump.size() - 100);
}

// A Next leading back to the first item: logged with that item's number, the chain cut
// after the third item.
TEST(PdfCopy, OutlineLoop)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    std::string const output = Out("loop.pdf");
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    ASSERT_TRUE(SaveAs(In("loop.pdf"), output, handler)) << handler.Dump();
    std::string const first = RunCommand("/usr/bin/python3 -c \"import pikepdf,sys; "
                                         "print(pikepdf.open(sys.argv[1]).Root.Outlines.First.objgen[0])\" " +
                                         ShellQuote(In("loop.pdf")));
    EXPECT_EQ(log.Count("Loop detected in tree for obj " + first.substr(0, first.size() - 1)), 1) << first;
    EXPECT_EQ(Dump("outline", output), "1|Loop 0|0\n1|Loop 1|0\n1|Loop 2|0\nroot count 3\nlinks ok\n");
    EXPECT_EQ(Dump("toc", output), "1|Loop 0|1\n1|Loop 1|2\n1|Loop 2|3\n");
    EXPECT_TRUE(QpdfCheck(output));
}

// An outline nested deeper than the copier's deferral depth is still copied as a tree.
TEST(PdfCopy, DeepOutline)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    std::string const output = Out("deep.pdf");
    ASSERT_TRUE(SaveAs(In("deep.pdf"), output, handler)) << handler.Dump();
    std::string const toc = Dump("toc", output);
    EXPECT_EQ(toc, Dump("toc", In("deep.pdf")));
    EXPECT_NE(toc.find("300|Level 300|1\n"), std::string::npos);
    std::string const dump = Dump("outline", output);
    EXPECT_NE(dump.find("links ok"), std::string::npos) << dump.substr(dump.size() - 200);
    EXPECT_TRUE(QpdfCheck(output));
}

// Bead rings rebuilt: the ring of three closed with its back links, pages mapped; the
// ring whose N chain loops over later beads (A, B, C, B) ends at B met again, logged, and
// is closed as A, B, C. The pages' B arrays hold the same beads as the threads.
TEST(PdfCopy, BeadRings)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    std::string const output = Out("beads.pdf");
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    ASSERT_TRUE(SaveAs(In("beads.pdf"), output, handler)) << handler.Dump();
    EXPECT_EQ(log.Count("Loop detected in bead ring for obj "), 1);
    EXPECT_EQ(Dump("threads", output),
              "thread 0 Ring 1:[20.0, 20.0, 200.0, 200.0] 2:[20.0, 21.0, 200.0, 200.0] 3:[20.0, 22.0, 200.0, 200.0] "
              "ring closed V ok\n"
              "thread 1 Inner loop 1:[30.0, 30.0, 300.0, 300.0] 2:[30.0, 30.0, 300.0, 301.0] "
              "3:[30.0, 30.0, 300.0, 302.0] ring closed V ok\n"
              "page 1 B (0, 0) (1, 0)\npage 2 B (0, 1) (1, 1)\npage 3 B (0, 2) (1, 2)\n");
    ExpectFaithful(In("beads.pdf"), output);
}

// A bead copied before is returned as it is, without a second walk of its ring.
TEST(PdfCopy, BeadsCopiedOnce)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    CDocument input(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(In("beads.pdf").c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(input.Open(pInput.get(), CTextString(), false));
    CDocument output(&handler);
    CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    ASSERT_TRUE(output.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, CString(), true));
    CObjectPtr const pThreads = input.GetCatalog()->GetEntry("Threads");
    CObjectPtr const pFirst = pThreads->GetAt(0)->GetEntry("F");
    {
        CListCopier copier(input.GetFile(), output.GetFile(), eObjStmCategoryNone);
        CObjectPtr const pCopy = copier.CopyBeads(pFirst);
        ASSERT_TRUE(RUV::IsObjectAddress(pCopy.get()));
        EXPECT_EQ(copier.CopyBeads(pFirst).get(), pCopy.get());
        // Beads on pages not copied have no P.
        EXPECT_LT(pCopy->GetIndex("P"), 0);
        EXPECT_EQ(pCopy->GetEntry("N")->GetEntry("N")->GetEntry("N").get(), pCopy.get());
        EXPECT_EQ(pCopy->GetEntry("V")->GetEntry("V")->GetEntry("V").get(), pCopy.get());
    }
    EXPECT_TRUE(output.Close());
    EXPECT_TRUE(input.Close());
}

// The structure tree: equal to pdfinfo -struct and -struct-text.
TEST(PdfCopy, StructureTree)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    std::string const output = Out("struct.pdf");
    ASSERT_TRUE(SaveAs(In("struct.pdf"), output, handler)) << handler.Dump();
    std::string const structure = PdfInfo("-struct-text", output);
    EXPECT_EQ(structure, PdfInfo("-struct-text", In("struct.pdf")));
    EXPECT_NE(structure.find("Paragraph 1 b"), std::string::npos) << structure;
    EXPECT_EQ(PdfInfo("-struct", output), PdfInfo("-struct", In("struct.pdf")));
    ExpectFaithful(In("struct.pdf"), output);
}

// Permissions -2: an unencrypted input gives an unencrypted output; a secured input's
// permissions, key length and methods are taken over with the passwords given.
TEST(PdfCopy, EncryptionFromInput)
{
    REQUIRE_PEERS();
    auto encryption = [](std::string const& path) {
        std::string out = RunCommand("qpdf --show-encryption --password=owner " + ShellQuote(path) + " 2>&1");
        // The key itself differs per file.
        size_t const key = out.find("User password =");
        return key == std::string::npos ? out : out.substr(0, key);
    };
    {
        CRecordingHandler handler;
        std::string const output = Out("plain-2.pdf");
        SEncryption plain;
        plain.nPermissions = -2;
        ASSERT_TRUE(SaveAs(In("pages.pdf"), output, handler, plain)) << handler.Dump();
        EXPECT_NE(RunCommand("qpdf --show-encryption " + ShellQuote(output)).find("File is not encrypted"),
                  std::string::npos);
        ExpectFaithful(In("pages.pdf"), output);
    }
    for (char const* szFile : {"rc4.pdf", "aes256.pdf"}) {
        CRecordingHandler handler;
        std::string const output = Out(std::string("copy-") + szFile);
        SEncryption secured;
        secured.szUser = "user";
        secured.szOwner = "owner";
        secured.nPermissions = -2;
        ASSERT_TRUE(SaveAs(In(szFile), output, handler, secured, "owner")) << szFile << handler.Dump();
        std::string const expected = encryption(In(szFile));
        EXPECT_NE(expected.find("R = "), std::string::npos) << expected;
        EXPECT_EQ(encryption(output), expected) << szFile;
        ExpectFaithful(In(szFile), output, "user");
    }
}

// Metadata: the identification schema's part and conformance are not carried, nor the
// producer and modification date; the title stays; Info entries set on the copier win.
TEST(PdfCopy, Metadata)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    std::string const output = Out("pdfa.pdf");
    ASSERT_TRUE(SaveAs(In("pdfa.pdf"), output, handler, SEncryption(), "", [](TCopier& copier) {
        std::u16string const key = u"Author";
        std::u16string const value = u"Copier";
        EXPECT_TRUE(copier.SetInfoEntry(reinterpret_cast<unsigned short const*>(key.c_str()),
                                        reinterpret_cast<unsigned short const*>(value.c_str())));
        EXPECT_FALSE(copier.SetInfoEntry(nullptr, reinterpret_cast<unsigned short const*>(value.c_str())));
    })) << handler.Dump();
    std::string const meta = Dump("meta", output);
    // The output claims the compliance it took over from the input, in its own words.
    EXPECT_NE(meta.find("XMP pdfaid:part 2"), std::string::npos) << meta;
    EXPECT_NE(meta.find("XMP pdfaid:conformance B"), std::string::npos) << meta;
    EXPECT_NE(meta.find("XMP dc:title Copied title"), std::string::npos) << meta;
    EXPECT_NE(meta.find("Info /Title Copied title"), std::string::npos) << meta;
    EXPECT_NE(meta.find("Info /Author Copier"), std::string::npos) << meta;
    EXPECT_EQ(meta.find("Old producer"), std::string::npos) << meta;
    EXPECT_EQ(meta.find("D:20210102030405Z"), std::string::npos) << meta;
    EXPECT_TRUE(QpdfCheck(output));

    // An output that is plain PDF keeps none of the input's identification.
    CRecordingHandler plainHandler;
    TCopier copier(&plainHandler);
    copier.GetOutputDocument()->SetCompliance(CCompliance(RUV::CMajorMinorVersion(1, 7)));
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(In("pdfa.pdf").c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(copier.Open(pInput.get(), CTextString()));
    std::string const plain = Out("pdfa-plain.pdf");
    CByteStreamPtr const pOutput(new RUV::CFileStream(plain.c_str(), RUV::CFileStream::eWrite));
    ASSERT_TRUE(copier.SaveAs(pOutput, CTextString(), CTextString(), -1, 0, CString(), CString()))
        << plainHandler.Dump();
    EXPECT_TRUE(copier.Close());
    std::string const plainMeta = Dump("meta", plain);
    EXPECT_NE(plainMeta.find("XMP pdfaid:part none"), std::string::npos) << plainMeta;
    EXPECT_NE(plainMeta.find("XMP pdfaid:conformance none"), std::string::npos) << plainMeta;
    EXPECT_NE(plainMeta.find("XMP dc:title Copied title"), std::string::npos) << plainMeta;
}
