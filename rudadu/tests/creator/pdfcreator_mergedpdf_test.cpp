// The merged PDF: FDF and XFDF files refused in order, the source opened
// with its password before any temporary file, the copy written to a temporary file
// (pages, inherited attributes, annotations, outline, PDF/A parts) and the creator's own
// document left alone. Sources made by pikepdf, qpdf and Ghostscript; copies checked with
// qpdf, pdfinfo, pdftotext and pikepdf.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>

#include "pdfcreator_testutil.h"

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace PDF;
using pdfcreatortest::CNewDocument;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The handler's codes for the three ways a merge fails here: a listed stream that is neither FDF
// nor XFDF, a source that does not open, and a copy that cannot be made. The top bit is set in all
// three, which is what the plain copy test looks for as the sign of an error.
constexpr TPDFErrorCode c_errFdfFile = 0x80410813u;
constexpr TPDFErrorCode c_errOpen = 0x80410101u;
constexpr TPDFErrorCode c_errCreate = 0x80410102u;

// FDF needs no cross-reference table, so the objects simply follow each other. Page counts from 0,
// so the note belongs to the first page and suits a source of one page.
char const c_szFdf[] = "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [2 0 R] >> >>\nendobj\n"
                       "2 0 obj\n<< /Type /Annot /Subtype /Text /Rect [10 10 50 50] /Contents (fdf note) /Page 0 >>\n"
                       "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
char const c_szXfdf[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\"><annots>"
                        "<text page=\"0\" rect=\"10,10,50,50\"><contents>xfdf note</contents></text>"
                        "</annots></xfdf>\n";

// Adds the two poppler tools that Text and Pages run to those the shared helper asks for.
bool HavePeers()
{
    return pdfcreatortest::HavePeers() && vorlex_test::HaveTool("pdftotext") && vorlex_test::HaveTool("pdfinfo");
}

// The sources, made once per program.
std::string const& Fixtures()
{
    // The order counts: the script must have written plain3.pdf before qpdf can encrypt it. The
    // user password is "user", the owner password "owner". Results of the commands are not looked
    // at here, so a source that could not be made shows up in the test that opens it.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("merge-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_merge_fixtures.py") + " " +
                   ShellQuote(folder));
        RunCommand("qpdf --encrypt user owner 256 -- " + ShellQuote(folder + "/plain3.pdf") + " " +
                   ShellQuote(folder + "/encrypted.pdf"));
        std::string out;
        pdfdoctest::GhostscriptPDFA(folder + "/pdfa2b.pdf", 2, &out);
        return folder;
    }();
    return dir;
}

CByteStreamPtr FileStream(std::string const& path)
{
    return CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

CByteStreamPtr Bytes(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Reads from the present position until Read gives 0, without rewinding. A merged stream is left
// at its end, so SMerge::Write is meant to be called once for a merge.
std::string ReadAll(TByteStream* pStream)
{
    std::string bytes;
    unsigned char buffer[65536];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        bytes.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return bytes;
}

// The temporary files ("qxk...") in the folder.
int TempFiles(std::string const& folder)
{
    // A folder that cannot be opened counts as 0, the same as one without such files.
    int n = 0;
    if (DIR* pDir = opendir(folder.c_str())) {
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // a prefix: "qxk12" counts, "my-qxk12" does not.
        while (dirent* pEntry = readdir(pDir))
            n += std::string(pEntry->d_name).rfind("qxk", 0) == 0 ? 1 : 0;
        closedir(pDir);
    }
    return n;
}

// PDFTMPDIR for the scope.
class CTempDir {
public:
    // Sets the variable for the whole process, so the object must be made before the merge it is
    // to steer.
    explicit CTempDir(std::string const& path)
    {
        char const* szOld = std::getenv("PDFTMPDIR");
        // Remembered apart from the value, because a variable set to the empty string must come
        // back as such and not be removed.
        m_bHad = szOld != nullptr;
        m_old = szOld ? szOld : "";
        setenv("PDFTMPDIR", path.c_str(), 1);
    }
    ~CTempDir()
    {
        if (m_bHad)
            setenv("PDFTMPDIR", m_old.c_str(), 1);
        else
            unsetenv("PDFTMPDIR");
    }
    // A copy would restore the variable a second time, perhaps while another scope has set it.
    CTempDir(CTempDir const&) = delete;
    CTempDir& operator=(CTempDir const&) = delete;

private:
    bool m_bHad = false;
    std::string m_old;
};

// Runs one merge in its constructor and keeps what the tests look at afterwards. A failed merge
// leaves pMerged empty, so the tests check it before they call Write. As pMerged is declared after
// doc, it is destroyed first, while the creator still exists.
struct SMerge {
    CNewDocument<> doc;
    CByteStreamPtr pMerged;

    int nPagesBefore = 0;
    int nCatalogBefore = 0;

    SMerge(std::string const& source, std::vector<std::string> const& fdf, char const* szPassword = "")
    {
        // Both counts must be taken before the merge, or ExpectUnchanged would compare the result
        // with itself.
        nPagesBefore = doc.creator.GetPageCount();
        nCatalogBefore = doc.creator.GetCatalog()->GetSize();
        RUV::CObjectArray<TByteStream*> streams;
        // The array holds bare pointers; this vector owns the streams and keeps them alive through
        // the call.
        std::vector<CByteStreamPtr> keep;
        for (std::string const& bytes : fdf) {
            keep.push_back(Bytes(bytes));
            streams.Add(keep.back().get());
        }
        // The source is released when the constructor ends, whereas pMerged is read later by
        // Write, so the merged stream must not depend on the source.
        CByteStreamPtr const pSource = FileStream(source);
        pMerged = doc.creator.GetMergedPdf(pSource.get(), streams, CTextString(szPassword));
    }
    // The creator's own document is as it was.
    void ExpectUnchanged()
    {
        EXPECT_EQ(doc.creator.GetPageCount(), nPagesBefore);
        EXPECT_EQ(doc.creator.GetCatalog()->GetSize(), nCatalogBefore);
    }
    // The copy on disk.
    std::string Write(std::string const& name)
    {
        // The script in the plain copy test opens the copies by this same "merged-" name.
        std::string const path = vorlex_test::ScratchPath("merged-" + name);
        vorlex_test::WriteFile(path, ReadAll(pMerged.get()));
        return path;
    }
};

// Error messages are caught with the text, so a complaint about the copy alone makes the
// comparison with the source fail.
std::string Text(std::string const& path)
{
    return RunCommand("pdftotext " + ShellQuote(path) + " - 2>&1");
}

std::string Pages(std::string const& path)
{
    return pdfdoctest::Field(RunCommand("pdfinfo " + ShellQuote(path) + " 2>&1"), "Pages");
}

} // namespace

TEST(PdfCreatorMergedPdf, EmptyListGivesAPlainCopy)
{
    if (!HavePeers() || !vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "qpdf, poppler, Ghostscript or /usr/bin/python3 missing";
    {
        // A source without pages cannot be copied: the copier reports it, the merge fails.
        SMerge merge(Fixtures() + "/plain0.pdf", {});
        EXPECT_FALSE(RUV::IsObjectAddress(merge.pMerged.get()));
        // Compares the whole list, so the order counts as well: the copier's own code comes first,
        // then the failure of the merge, and nothing besides.
        EXPECT_EQ(merge.doc.handler.Codes(), (std::vector<TPDFErrorCode>{0x80410408u, c_errCreate}))
            << merge.doc.handler.Dump();
        merge.ExpectUnchanged();
    }
    for (char const* szName : {"plain1.pdf", "plain3.pdf", "pdfa2b.pdf"}) {
        SCOPED_TRACE(szName);
        std::string const source = Fixtures() + "/" + szName;
        SMerge merge(source, {});
        ASSERT_TRUE(RUV::IsObjectAddress(merge.pMerged.get())) << merge.doc.handler.Dump();
        // The creator's own document is as it was, and no error was reported (the
        // copier repairs the source's metadata, which may note what it changed).
        merge.ExpectUnchanged();
        // The top bit marks an error: 0x80410102 has it and would fail here, while a code below
        // 0x80000000 is a note and passes.
        for (auto const& record : merge.doc.handler.m_records)
            EXPECT_EQ(record.code & 0x80000000u, 0u) << merge.doc.handler.Dump();
        std::string const path = merge.Write(szName);
        pdfcreatortest::ExpectClean(path);
        // Measured against the source rather than fixed values, as Ghostscript makes one of the
        // files.
        EXPECT_EQ(Pages(path), Pages(source));
        EXPECT_EQ(Text(path), Text(source));
    }
    // Annotations keep their page, the outline its destinations, PDF/A its metadata.
    std::string const check =
        "import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "pages=[pg.obj.objgen for pg in p.pages]\n"
        "r=p.Root\n"
        "if '/Outlines' in r:\n"
        "  a=p.pages[-1].obj.Annots[0]\n"
        "  print('P', pages.index(a.P.objgen)+1, str(a.Contents))\n"
        "  i=r.Outlines.First\n"
        "  while i is not None:\n"
        "    print('D', pages.index(i.Dest[0].objgen)+1)\n"
        "    i=i.get('/Next')\n"
        "if '/Metadata' in r: print('M', b'pdfaid' in r.Metadata.read_bytes())\n"
        "print('F', str(p.pages[0].obj.get('/Resources', {}).get('/Font', {}).keys()) if len(p.pages) else '')\n";
    // The script looks up the targets of the annotation and the outline among the page objects of
    // the copy. A reference to some other object, such as a second copy of a page, is not in that
    // list and ends the script with an error instead of the expected lines.
    vorlex_test::WriteFile(vorlex_test::ScratchPath("merged-check.py"), check);
    // Works on the files the loop above has written, so it must come after it.
    for (char const* szName : {"plain3.pdf", "pdfa2b.pdf"}) {
        SCOPED_TRACE(szName);
        std::string const copy = vorlex_test::ScratchPath(std::string("merged-") + szName);
        std::string const out =
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::ScratchPath("merged-check.py")) + " " +
                       ShellQuote(copy) + " 2>&1");
        // The note is on page 3, the three outline entries lead to pages 1, 2 and 3, and the font
        // F1 is found on the first page. No M line is expected, as this copy has no metadata; for
        // the PDF/A copy the identification in the metadata is all that is looked for.
        if (std::string(szName) == "plain3.pdf")
            EXPECT_EQ(out, "P 3 note\nD 1\nD 2\nD 3\nF {'/F1'}\n");
        else
            EXPECT_NE(out.find("M True"), std::string::npos) << out;
    }
}

TEST(PdfCreatorMergedPdf, SourceReachingBackToItsCatalog)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    // The copy of the catalog met below the catalog itself.
    std::string const source = Fixtures() + "/backref.pdf";
    // The copier has to hand out the catalog it has already begun; following the reference afresh
    // would lead round in a circle or give a second catalog.
    SMerge merge(source, {});
    ASSERT_TRUE(RUV::IsObjectAddress(merge.pMerged.get())) << merge.doc.handler.Dump();
    std::string const path = merge.Write("backref.pdf");
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(Text(path), Text(source));
}

TEST(PdfCreatorMergedPdf, FdfAndXfdfFilesInOneCall)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    // Both kinds in one call (what the files list is checked by the FDF tests).
    std::string const source = Fixtures() + "/plain1.pdf";
    // The kind is found for each stream by itself, so an FDF file may stand next to an XFDF file
    // in one list.
    SMerge merge(source, {c_szFdf, c_szXfdf});
    ASSERT_TRUE(RUV::IsObjectAddress(merge.pMerged.get())) << merge.doc.handler.Dump();
    std::string const path = merge.Write("fdf.pdf");
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(Pages(path), "1");
}

TEST(PdfCreatorMergedPdf, SecondStreamNotFdfFailsTheCall)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    std::string const folder = vorlex_test::NewScratchFolder("merge-tmp");
    // Declared before the merge, so the variable is in place when the merge runs and is restored
    // after the merge is gone.
    CTempDir const tmp(folder);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // The first stream is good, so the single error reported must come from the second: one bad
    // file fails the call, and the good one is not merged alone.
    SMerge merge(Fixtures() + "/plain1.pdf", {c_szFdf, "neither FDF nor XFDF"});
    EXPECT_FALSE(RUV::IsObjectAddress(merge.pMerged.get()));
    EXPECT_EQ(merge.doc.handler.Count(c_errFdfFile), 1) << merge.doc.handler.Dump();
    // The source itself is sound, so the failure must not be reported as one of opening it.
    EXPECT_EQ(merge.doc.handler.Count(c_errOpen), 0);
    EXPECT_EQ(log.Count("Unable to open FDF/XFDF file provided by the stream."), 1);
    EXPECT_EQ(TempFiles(folder), 0);
    merge.ExpectUnchanged();
}

TEST(PdfCreatorMergedPdf, PasswordBeforeAnyTemporaryFile)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    std::string const encrypted = Fixtures() + "/encrypted.pdf";
    std::string const folder = vorlex_test::NewScratchFolder("merge-tmp");
    {
        CTempDir const tmp(folder);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        SMerge merge(encrypted, {}, "wrong");
        EXPECT_FALSE(RUV::IsObjectAddress(merge.pMerged.get()));
        EXPECT_EQ(merge.doc.handler.Count(c_errOpen), 1) << merge.doc.handler.Dump();
        EXPECT_EQ(log.Count("Unable to open source file provided by the stream."), 1);
        // Shows that nothing is left behind; that no file was even tried is shown by the next
        // block.
        EXPECT_EQ(TempFiles(folder), 0);
    }
    {
        // With no place for temporary files the wrong password still fails first.
        CTempDir const tmp(folder + "/missing");
        // Covers both merges of this block, so the count for the wrong password has to be checked
        // before the second merge starts.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        SMerge merge(encrypted, {}, "wrong");
        EXPECT_FALSE(RUV::IsObjectAddress(merge.pMerged.get()));
        EXPECT_EQ(merge.doc.handler.Count(c_errOpen), 1) << merge.doc.handler.Dump();
        // The folder "missing" is never made, so a temporary file cannot be created. Had the merge
        // tried that before the password, this code would have been reported.
        EXPECT_EQ(merge.doc.handler.Count(c_errCreate), 0);
        EXPECT_EQ(log.Count("Failed to create temporary file."), 0);
        // The right password gets as far as the temporary file.
        SMerge right(encrypted, {}, "user");
        EXPECT_FALSE(RUV::IsObjectAddress(right.pMerged.get()));
        // The same folder now does cause the failure, which proves that the password was accepted
        // and that the check above could have caught a wrong order.
        EXPECT_EQ(right.doc.handler.Count(c_errCreate), 1) << right.doc.handler.Dump();
        EXPECT_EQ(log.Count("Unable to merge source and FDF/XFDF file."), 1);
    }
    {
        CTempDir const tmp(folder);
        SMerge merge(encrypted, {}, "user");
        ASSERT_TRUE(RUV::IsObjectAddress(merge.pMerged.get())) << merge.doc.handler.Dump();
        // The copy lives in one temporary file, removed with the stream.
        EXPECT_EQ(TempFiles(folder), 1);
        // The bytes must be saved before the stream is dropped, as its file goes with it.
        std::string const path = merge.Write("decrypted.pdf");
        // Gives up the test's reference to the stream, upon which the temporary file must vanish.
        merge.pMerged = CByteStreamPtr();
        EXPECT_EQ(TempFiles(folder), 0);
        pdfcreatortest::ExpectClean(path);
        // encrypted.pdf was made from plain3.pdf, so the text of the copy must equal that of the
        // unencrypted file.
        EXPECT_EQ(Text(path), Text(Fixtures() + "/plain3.pdf"));
        // qpdf answers by its exit status: 0 for an encrypted file, 2 for one that is not. The
        // copy of an encrypted source is thus written without encryption.
        EXPECT_EQ(RunCommand("qpdf --is-encrypted " + ShellQuote(path) + "; echo $?"), "2\n");
    }
}

// Needs none of the outside tools, so it runs without asking for them.
TEST(PdfCreatorMergedPdf, SourceThatIsNoPdf)
{
    std::string const path = vorlex_test::ScratchPath("merged-nopdf.txt");
    vorlex_test::WriteFile(path, "this is no PDF\n");
    // The XFDF stream is good, so the failure can come from the source alone.
    SMerge merge(path, {c_szXfdf});
    EXPECT_FALSE(RUV::IsObjectAddress(merge.pMerged.get()));
    EXPECT_EQ(merge.doc.handler.Count(c_errOpen), 1) << merge.doc.handler.Dump();
    merge.ExpectUnchanged();
}

TEST(PdfCreatorMergedPdf, OpeningWithFdfStreamsTakesTheMergedCopy)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    // Declared before the creator, which holds its address, and so destroyed after it.
    vorlex_test::CRecordingHandler handler;
    CCreator creator(&handler);
    CByteStreamPtr const pSource = FileStream(Fixtures() + "/plain3.pdf");
    CByteStreamPtr const pFdf = Bytes(c_szFdf);
    // Bare pointers again; pSource and pFdf own the streams and stay alive until the creator is
    // closed.
    RUV::CObjectArray<TByteStream*> streams;
    streams.Add(pFdf.get());
    ASSERT_TRUE(creator.Open(pSource.get(), streams, CTextString(), false)) << handler.Dump();
    // The FDF file brings an annotation and no page, so the count is still that of plain3.pdf.
    EXPECT_EQ(creator.GetPageCount(), 3);
    EXPECT_TRUE(creator.Close());
}
