// Page copying of split and merge: ranges of several inputs merged and compared with
// qpdf --empty --pages and pdfunite (page counts, pdftoppm pixels, pdfinfo sizes and
// rotation, qpdf --check), the range rules and errors, inherited attributes, skipped
// keys, rotation (also a hostile one), the contents rules and the blending colour space.
#include "pdfsplmrg_testutil.h"

#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace splmrgtest;

namespace {

// The handler must record this code for a range that CopyPages rejects, and must not record it for
// a range that works; RangeRules checks both directions.
constexpr TPDFErrorCode c_errNoPage = 0x80410401u;
// Belongs to an input that opens but has no pages, where even a range that would otherwise mean
// "everything" has nothing to copy.
constexpr TPDFErrorCode c_errNoPages = 0x80410408u;

std::string Out(std::string const& name)
{
    // The folder is made on the first call and shared by later ones, so a test that passes the
    // same name again, as the loops below do, gets the same path.
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-pages");
    return dir + "/" + name;
}

// The page images of a file at 72 dpi, one PPM per page.
std::vector<std::string> Render(std::string const& pdf, std::string const& prefix)
{
    // The prefix must lead to a fresh folder, because images left from another run would be read
    // as pages. The exit status is not looked at: a failed run gives an empty or short vector,
    // which the callers catch by its size.
    RunCommand("pdftoppm -r 72 " + ShellQuote(pdf) + " " + ShellQuote(prefix) + " 2>/dev/null");
    std::vector<std::string> pages;
    for (int n = 1; n < 100; ++n) {
        std::string bytes;
        // pdftoppm pads the page number to the digits of the page count, so page 1 is "p-1.ppm" in
        // a file of 5 pages but "p-01.ppm" in one of 12. Each width is tried in turn.
        for (char const* szFormat : {"%s-%d.ppm", "%s-%02d.ppm", "%s-%03d.ppm"}) {
            char name[4096];
            std::snprintf(name, sizeof(name), szFormat, prefix.c_str(), n);
            bytes = vorlex_test::ReadFile(name);
            if (!bytes.empty())
                break;
        }
        // The first number without an image ends the list; a gap would therefore hide the pages
        // after it.
        if (bytes.empty())
            break;
        pages.push_back(bytes);
    }
    return pages;
}

// The page dictionary n of a written file, read back.
struct SReadBack {
    splmrgtest::TInputPtr pDocument;
    // Pages count from 1. The document pointer is used unchecked, so a test asserts pDocument
    // before it asks for a page.
    PDF::CObjectPtr Page(int n) { return pDocument->GetPageTree()->GetPage(n); }
};

SReadBack ReadBack(std::string const& path)
{
    // A file that can't be opened shows up as an unset pDocument, not as an error here.
    return SReadBack{OpenInput(path)};
}

} // namespace

TEST(SplMrgPages, MergedRangesMatchQpdfAndPdfunite)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    std::string const a = Fixture("a.pdf");
    std::string const b = Fixture("b.pdf");
    std::string const ours = Out("ours.pdf");
    // Three pages, one page and one page give five. The first file comes back after the second, so
    // its objects are needed again once another input has been copied.
    ASSERT_TRUE(Merge(ours, {{a, 1, 3}, {b, 2, 2}, {a, 5, 5}}));

    std::string const viaQpdf = Out("qpdf.pdf");
    int status = 0;
    RunCommand("qpdf --empty --pages " + ShellQuote(a) + " 1-3 " + ShellQuote(b) + " 2 " + ShellQuote(a) + " 5 -- " +
                   ShellQuote(viaQpdf) + " 2>&1",
               &status);
    // Without this file there is nothing to compare with. qpdf also returns a non-zero status for
    // mere warnings, so the fixtures have to be free of them.
    ASSERT_EQ(status, 0);
    // pdfunite takes whole files: the ranges are separated first.
    std::string const dir = vorlex_test::NewScratchFolder("splmrg-unite");
    // pdfseparate puts the original page number in place of %d: page 5 becomes "c-5.pdf", not
    // "c-1.pdf". The letters keep the two extracts of the first file apart.
    RunCommand("pdfseparate -f 1 -l 3 " + ShellQuote(a) + " " + ShellQuote(dir + "/a-%d.pdf") + " && pdfseparate -f 2 -l 2 " +
               ShellQuote(b) + " " + ShellQuote(dir + "/b-%d.pdf") + " && pdfseparate -f 5 -l 5 " + ShellQuote(a) + " " +
               ShellQuote(dir + "/c-%d.pdf"));
    std::string const viaUnite = Out("unite.pdf");
    RunCommand("pdfunite " + ShellQuote(dir + "/a-1.pdf") + " " + ShellQuote(dir + "/a-2.pdf") + " " +
               ShellQuote(dir + "/a-3.pdf") + " " + ShellQuote(dir + "/b-2.pdf") + " " + ShellQuote(dir + "/c-5.pdf") +
               " " + ShellQuote(viaUnite) + " 2>&1");

    EXPECT_EQ(PageCount(ours), 5);
    EXPECT_EQ(PageCount(viaQpdf), 5);
    EXPECT_EQ(PageCount(viaUnite), 5);
    std::string check;
    EXPECT_TRUE(QpdfClean(ours, &check)) << check;

    std::vector<std::string> const info = PageSizesAndRotations(ours);
    EXPECT_EQ(info, PageSizesAndRotations(viaQpdf));
    EXPECT_EQ(info, PageSizesAndRotations(viaUnite));
    // Two entries for each of the five pages. The count also keeps two empty lists from passing as
    // equal above.
    EXPECT_EQ(info.size(), 10u);

    std::vector<std::string> const ourPages = Render(ours, vorlex_test::NewScratchFolder("splmrg-r1") + "/p");
    std::vector<std::string> const qpdfPages = Render(viaQpdf, vorlex_test::NewScratchFolder("splmrg-r2") + "/p");
    std::vector<std::string> const unitePages = Render(viaUnite, vorlex_test::NewScratchFolder("splmrg-r3") + "/p");
    // The loop below indexes all three vectors with the size of the first, so a wrong size has to
    // stop the test here.
    ASSERT_EQ(ourPages.size(), 5u);
    ASSERT_EQ(qpdfPages.size(), 5u);
    ASSERT_EQ(unitePages.size(), 5u);
    for (size_t i = 0; i < ourPages.size(); ++i) {
        // The images are compared with == inside EXPECT_TRUE because EXPECT_EQ would print the
        // whole binary images on a mismatch.
        EXPECT_TRUE(ourPages[i] == qpdfPages[i]) << "page " << i + 1 << " differs from qpdf's";
        EXPECT_TRUE(ourPages[i] == unitePages[i]) << "page " << i + 1 << " differs from pdfunite's";
    }
}

TEST(SplMrgPages, RangeRules)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const b = Fixture("b.pdf"); // three pages
    // With three pages, 1 to 0 gives all 3, since a last page of 0 means the end, and 2 to 9 is
    // cut to 2 to 3, which is 2 pages. 3 to 2 fails although both pages exist, 0 is no first page,
    // and 4 lies behind the end.
    struct SCase {
        int nFirst, nLast;
        bool bResult;
        int nPages;
    } const cases[] = {{1, 0, true, 3}, {2, 9, true, 2}, {3, 2, false, 0}, {0, 1, false, 0}, {4, 4, false, 0}};
    for (SCase const& c : cases) {
        // A new handler for each case, so that a code recorded by an earlier case can't satisfy or
        // spoil the check of a later one.
        vorlex_test::CRecordingHandler handler;
        std::string const path = Out("range.pdf");
        TOutputPtr const pOutput = CreateOutput(path, &handler);
        TInputPtr const pInput = OpenInput(b, &handler);
        ASSERT_TRUE(pOutput && pInput);
        {
            // The copier is built on raw pointers to both documents, so its block ends before they
            // are closed.
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
            EXPECT_EQ(copier.CopyPages(c.nFirst, c.nLast), c.bResult) << c.nFirst << "-" << c.nLast;
        }
        EXPECT_EQ(pOutput->GetPageCount(), c.nPages) << c.nFirst << "-" << c.nLast;
        EXPECT_EQ(handler.Has(c_errNoPage), !c.bResult) << handler.Dump();
        pOutput->Close();
        pInput->Close();
    }
}

TEST(SplMrgPages, ClosedDocumentsAndEmptyInput)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(Out("closed.pdf"), &handler);
    // This input is created but never opened. Copying from it has to fail without a report, while
    // the output is open.
    TInputPtr const pClosed = NewInput(&handler);
    {
        PDF::CSplMrgCopier copier(pClosed.get(), pOutput.get(), 0);
        EXPECT_FALSE(copier.CopyPages(1, 1));
        EXPECT_FALSE(copier.OnSetupCopyPages(1, 1, true));
    }
    // Checked before the next input uses the same handler, which is expected to record an error
    // then.
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
    // An input without pages.
    std::string const empty = Out("nopages.pdf");
    // The file has no cross-reference table, so opening it also depends on the reader finding the
    // objects by itself.
    vorlex_test::WriteFile(empty, "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type "
                                  "/Pages /Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
    TInputPtr const pEmpty = OpenInput(empty, &handler);
    ASSERT_TRUE(pEmpty);
    {
        PDF::CSplMrgCopier copier(pEmpty.get(), pOutput.get(), 0);
        // The range 1 to 0 takes a whole document elsewhere; here it fails, and with the code for
        // missing pages rather than the one for a bad range.
        EXPECT_FALSE(copier.CopyPages(1, 0));
    }
    EXPECT_TRUE(handler.Has(c_errNoPages)) << handler.Dump();
    pOutput->Close();
}

TEST(SplMrgPages, InheritedAttributesSkippedKeysAndContents)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const path = Out("inherit.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("inherit.pdf"), 1, 4}}));
    SReadBack back = ReadBack(path);
    ASSERT_TRUE(back.pDocument);
    ASSERT_EQ(back.pDocument->GetPageCount(), 4);
    PDF::CObjectPtr const p1 = back.Page(1);
    // Inherited MediaBox, Resources and Rotate are the page's own now.
    EXPECT_TRUE(p1->GetEntry("MediaBox")->IsArray());
    EXPECT_TRUE(p1->GetEntry("Resources")->IsDictionary());
    EXPECT_EQ(p1->GetEntry("Rotate")->GetIntegerValue(), 270);
    EXPECT_TRUE(p1->GetEntry("CropBox")->IsArray());
    // "StructParents", for example, is a key into the input's own parent tree and would mean
    // nothing, or something else, in the output.
    for (char const* szKey : {"B", "DPart", "StructParents"})
        EXPECT_FALSE(RUV::IsObjectAddress(p1->GetEntry(szKey).get())) << szKey;
    // Page 3 had "Contents" []: none; page 4 an indirect array: a direct one.
    EXPECT_FALSE(RUV::IsObjectAddress(back.Page(3)->GetEntry("Contents").get()));
    PDF::CObjectPtr const pContents4 = back.Page(4)->GetEntry("Contents");
    ASSERT_TRUE(RUV::IsObjectAddress(pContents4.get()));
    EXPECT_TRUE(pContents4->IsArray());
    // IsArray describes the value; this check tells whether the array stands in the page itself or
    // is still a separate object.
    EXPECT_FALSE(pContents4->IsReference());
    back.pDocument->Close();
    if (HavePeers()) {
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}

TEST(SplMrgPages, RotationOffsetsAndTheHostileRotate)
{
    struct SCase {
        // The sum is made in 64 bits: 2147483647 twice is 4294967294, which no longer fits an int.
        // Its remainder by 360 is 254. Negative sums are lifted into 0 to 359: -2147483648 leaves
        // -128, which becomes 232. Values that are no multiple of 90 are kept as they come out.
        long long nRotate, nOffset;
        int nExpected;
    } const cases[] = {{270, 180, 90},          {270, 90, 0},           {0, 0, 0},    {-90, 0, 270}, {450, -720, 90},
                       {2147483647, 0, 127},    {2147483647, 2147483647, 254}, {-2147483647 - 1LL, 0, 232},
                       {-2147483647 - 1LL, -2147483647 - 1LL, 104}};
    for (SCase const& c : cases)
        EXPECT_EQ(PDF::NormalizedPageRotation(c.nRotate, c.nOffset), c.nExpected) << c.nRotate << "+" << c.nOffset;

    // The arithmetic above needs no files, so it is checked even where the rest is skipped.
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    // The first page of inherit.pdf inherits 270: with 180 added that is 450, so 90, and with 90
    // added it is 360, so 0, which is written as no "Rotate" at all.
    struct SFile {
        char const* szFile;
        int nOffset;
        int nPage;
        int nRotate; // -1: no "Rotate"
    } const files[] = {{"inherit.pdf", 180, 1, 90}, {"inherit.pdf", 90, 1, -1}, {"rotate_max.pdf", 0, 1, 127},
                       {"rotate_max.pdf", 2147483647, 1, 254}};
    for (SFile const& f : files) {
        std::string const path = Out("rotate.pdf");
        TOutputPtr const pOutput = CreateOutput(path);
        TInputPtr const pInput = OpenInput(Fixture(f.szFile));
        ASSERT_TRUE(pOutput && pInput);
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
            // The offset is added to the rotation each page has already, and is set before the
            // copy that uses it.
            copier.SetRotate(f.nOffset);
            EXPECT_TRUE(copier.CopyPages(f.nPage, f.nPage));
        }
        EXPECT_TRUE(pOutput->Close());
        pInput->Close();
        // One page was copied, so it is page 1 of the result whatever its number was in the input.
        SReadBack back = ReadBack(path);
        ASSERT_TRUE(back.pDocument);
        PDF::CObjectPtr const pRotate = back.Page(1)->GetEntry("Rotate");
        if (f.nRotate < 0)
            EXPECT_FALSE(RUV::IsObjectAddress(pRotate.get())) << f.szFile << " " << f.nOffset;
        else
            EXPECT_EQ(pRotate->GetIntegerValue(), f.nRotate) << f.szFile << " " << f.nOffset;
        back.pDocument->Close();
    }
}

TEST(SplMrgPages, SamePageTwiceAndWithoutContents)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const path = Out("twice.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    TInputPtr const pInput = OpenInput(Fixture("a.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        EXPECT_TRUE(copier.CopyPages(1, 1));
    }
    {
        // A second copier on the same two documents must still make a new page, although the
        // output file remembers which input objects it has copied.
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        EXPECT_TRUE(copier.CopyPages(1, 1));
    }
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), PDF::ePdfCopyWithoutContents);
        EXPECT_TRUE(copier.CopyPages(2, 2));
    }
    EXPECT_EQ(pOutput->GetPageCount(), 3);
    int const n1 = pOutput->GetPageTree()->GetPage(1)->GetObjNumber();
    int const n2 = pOutput->GetPageTree()->GetPage(2)->GetObjNumber();
    // One shared page object would stand twice in the page tree, and a change to one page would
    // then change both.
    EXPECT_NE(n1, n2);
    EXPECT_TRUE(pOutput->Close());
    pInput->Close();
    SReadBack back = ReadBack(path);
    ASSERT_TRUE(back.pDocument);
    EXPECT_TRUE(RUV::IsObjectAddress(back.Page(1)->GetEntry("Contents").get()));
    EXPECT_TRUE(RUV::IsObjectAddress(back.Page(2)->GetEntry("Contents").get()));
    // Only the third page was copied with the option, so the first two show that it doesn't reach
    // pages copied by other copiers.
    EXPECT_FALSE(RUV::IsObjectAddress(back.Page(3)->GetEntry("Contents").get()));
    back.pDocument->Close();
    if (HavePeers()) {
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}

TEST(SplMrgPages, BlendingColourSpaceForPdfA2)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const path = Out("blend.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("pdfa2_transparent.pdf"), 1, 1}}, 0x10));
    SReadBack back = ReadBack(path);
    ASSERT_TRUE(back.pDocument);
    PDF::CObjectPtr const pGroup = back.Page(1)->GetEntry("Group");
    ASSERT_TRUE(RUV::IsObjectAddress(pGroup.get()));
    EXPECT_TRUE(pGroup->GetEntry("S")->NameIs("Transparency"));
    // Without "CS" the page group would be blended in whatever space the output device has, so the
    // entry has to be there and be independent of the device.
    PDF::CObjectPtr const pCS = pGroup->GetEntry("CS");
    ASSERT_TRUE(RUV::IsObjectAddress(pCS.get()) && pCS->IsArray());
    EXPECT_TRUE(pCS->GetAt(0)->NameIs("ICCBased"));
    EXPECT_TRUE(pCS->GetAt(1)->IsStream());
    back.pDocument->Close();
    if (HavePeers()) {
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}
