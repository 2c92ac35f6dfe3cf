// Balancing a page's saves and restores: the counts and the change flag for the
// operators the checker watches, the streams added around the content, damaged content
// left alone, and an appended marker that mutool traces under the identity transform.
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include "pdfcontent_testutil.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PDF::CObjectPtr;

// Small one-page files are built from a content string, passed through SanitizeContent, and
// checked for the returned flag, the shape of the page's contents and the text of the added
// streams. PagePdf and Stream build the input; Read and Repeat serve the comparison. The first two
// tests stay with the open document. The last one follows the whole sequence a caller needs, which
// is to balance, wrap if the flag asks for it, append and close, before an outside tool reads the
// saved file.
std::string Stream(std::string const& data)
{
    // The length counts the data alone; the line break before endstream is not part of it.
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The references rely on the order of the list: catalog 1, page tree 2, page 3, content 4, form 5,
// font 6. The second parameter replaces the whole entry, so an empty string gives a page without
// contents while object 4 stays in the file.
std::string PagePdf(std::string const& content, std::string const& contentsEntry = "/Contents 4 0 R")
{
    return pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + contentsEntry +
                                    " /Resources << /XObject << /Fm 5 0 R >> /Font << /F1 6 0 R >> >> >>",
                                Stream(content),
                                "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Length 12 >>\nstream\n"
                                "2 0 0 2 0 0 cm\nendstream",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::string Read(PDF::CByteStreamPtr const& p)
{
    std::string out;
    if (!p.IsValid())
        return out;
    // The stream may have been read before, so reading starts again from the beginning.
    p->Reset();
    unsigned char b[512];
    uint64_t n;
    // Appending exactly n bytes keeps zero bytes and a short last block intact.
    while ((n = p->Read(b, sizeof b)) > 0)
        out.append(reinterpret_cast<char*>(b), n);
    return out;
}

std::string Repeat(std::string const& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(SanitizeContent, CountsFlagAndStreams)
{
    // The flag tells whether state set outside any save survives to the end, and the two counts
    // are the saves needed in front and the restores needed behind. In "Q Q q" two restores lack a
    // save and one save stays open, giving 2 and 1. In "q 2 w Q 3 w" the first width is undone and
    // the second survives. Setting black again, as in "0 g 0 G", is no change.
    struct {
        std::string content;
        bool changed;
        int nFront;
        int nBack;
    } const cases[] = {
        {"q 1 0 0 1 5 5 cm Q", false, 0, 0},
        {"1 0 0 1 5 5 cm", true, 0, 0},
        {"q q Q", false, 0, 1},
        {"Q Q q", false, 2, 1},
        {"0 g 0 G", false, 0, 0},
        {"0.5 g", true, 0, 0},
        {"1 0 0 rg", true, 0, 0},
        {"/DeviceRGB cs", true, 0, 0},
        {"/DeviceGray CS /DeviceGray cs", false, 0, 0},
        {"3 Tr", true, 0, 0},
        {"BT /F1 12 Tf ET", true, 0, 0},
        {"BT 1 0 0 1 9 9 Tm 5 5 Td (x) Tj ET", false, 0, 0},
        {"14 TL", true, 0, 0},
        {"2 Tc", true, 0, 0},
        {"0 0 m 10 10 l S 0 0 5 5 re f", false, 0, 0},
        {"0 0 5 5 re W n", true, 0, 0},
        {"/Fm Do", false, 0, 0},
        {"q 2 w Q 3 w", true, 0, 0},
        {"/OC /X BDC 2 w EMC", true, 0, 0},
        {Repeat("q ", 5000), false, 0, 5000},
    };
    int i = 0;
    for (auto const& c : cases) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::OpenBytes(document, "sanitize" + std::to_string(i++) + ".pdf", PagePdf(c.content)));
        PDF::CPage page = document.GetPage(1);
        // Starting from the opposite of the expected value proves that the call writes the flag.
        bool bChanged = !c.changed;
        EXPECT_TRUE(document.SanitizeContent(page, bChanged)) << c.content;
        EXPECT_EQ(bChanged, c.changed) << c.content;
        CObjectPtr const pContents = page.GetContents();
        // With nothing to balance the page must stay untouched, even where the flag is true, as
        // for "0.5 g".
        if (c.nFront == 0 && c.nBack == 0) {
            EXPECT_TRUE(pContents->IsStream()) << c.content;
            EXPECT_FALSE(page->IsDirty()) << c.content;
            continue;
        }
        ASSERT_TRUE(pContents->IsArray()) << c.content;
        int const nParts = pContents->GetSize();
        // Each comparison adds 0 or 1, because all saves share one stream and all restores
        // another: "Q Q q" gives three parts, and 5000 open saves give only two.
        EXPECT_EQ(nParts, 1 + (c.nFront > 0) + (c.nBack > 0)) << c.content;
        if (c.nFront > 0) {
            EXPECT_EQ(Read(pContents->GetAt(0)->GetDecodedStream()), Repeat("q\n", c.nFront)) << c.content;
        }
        if (c.nBack > 0) {
            EXPECT_EQ(Read(pContents->GetAt(nParts - 1)->GetDecodedStream()), Repeat("Q\n", c.nBack)) << c.content;
        }
        // The original stream keeps its text and moves to index 1 only when saves were put before
        // it.
        EXPECT_EQ(Read(pContents->GetAt(c.nFront > 0 ? 1 : 0)->GetDecodedStream()), c.content) << c.content;
    }
}

TEST(SanitizeContent, ContentsShapesAndDamagedContent)
{
    // An array of parts gets the new streams inside it; no Contents reads as empty.
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::OpenBytes(document, "sanitize-array.pdf", PagePdf("Q q", "/Contents [4 0 R]")));
        PDF::CPage page = document.GetPage(1);
        bool bChanged = true;
        EXPECT_TRUE(document.SanitizeContent(page, bChanged));
        EXPECT_FALSE(bChanged);
        // The new streams join the existing array as its first and last elements instead of
        // wrapping it in another one.
        ASSERT_EQ(page.GetContents()->GetSize(), 3);
        EXPECT_TRUE(page->IsDirty());
        // Joining puts a space between the parts, so the last token of one cannot run into the
        // first of the next.
        EXPECT_EQ(Read(page.GetContent()), "q\n Q q Q\n");
    }
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::OpenBytes(document, "sanitize-none.pdf", PagePdf("", "")));
        PDF::CPage page = document.GetPage(1);
        bool bChanged = true;
        EXPECT_TRUE(document.SanitizeContent(page, bChanged));
        EXPECT_FALSE(bChanged);
        // Balancing empty content must not give the page a contents entry.
        EXPECT_FALSE(RUV::IsObjectAddress(page.GetContents().get()));
    }
    // A parse that stops early changes nothing, reports, and asks for protection.
    for (char const* sz : {"q q 1 0 0 1 5 5 cm foo Q", "q q \x01 Q", "q (unterminated"}) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::OpenBytes(document, "sanitize-damaged.pdf", PagePdf(sz)));
        PDF::CPage page = document.GetPage(1);
        // Starting from false shows that a failed parse sets the flag itself.
        bool bChanged = false;
        bool const b = document.SanitizeContent(page, bChanged);
        if (std::string(sz).find("unterminated") != std::string::npos) {
            // A string cut by the end is the end of the content: the save is balanced.
            EXPECT_TRUE(b) << sz;
            continue;
        }
        EXPECT_FALSE(b) << sz;
        EXPECT_TRUE(bChanged) << sz;
        // The contents are still the single stream, although the first two inputs have saves open
        // when the parse stops.
        EXPECT_TRUE(page.GetContents()->IsStream()) << sz;
        EXPECT_FALSE(handler.m_records.empty()) << sz;
    }
}

TEST(SanitizeContent, AppendedMarkerTracesUnderIdentity)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    // The first content leaves two saves open, the second restores too often and then changes the
    // state, and the third has a stroke of its own before the marker.
    for (std::string const content : {"q 2 0 0 2 50 50 cm 0 1 0 RG 5 w q", "Q 3 0 0 3 0 0 cm 4 w 0 0 1 RG",
                                      "q q Q 0 0 m 9 9 l S"}) {
        std::string const path = pdftreetest::Scratch("marker.pdf");
        vorlex_test::WriteFile(path, PagePdf(content));
        {
            // The block ends the document and its stream before mutool opens the same path.
            vorlex_test::CRecordingHandler handler;
            PDF::CDocument document(&handler);
            PDF::CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
            ASSERT_TRUE(document.Open(pStream.get(), PDF::CTextString(), true));
            PDF::CPage page = document.GetPage(1);
            bool bChanged = false;
            ASSERT_TRUE(document.SanitizeContent(page, bChanged));
            // The wrapping save comes after the balancing. Around unbalanced content, the restore
            // at the head of the marker could pair with a save of the content instead of this one.
            if (bChanged) {
                ASSERT_TRUE(page.AddHeader(pdfcontenttest::Bytes("q\n").get()));
            }
            std::string const marker = std::string(bChanged ? "Q\n" : "") + "1 0 0 RG 100 100 m 200 300 l S\n";
            ASSERT_TRUE(page.AddContent(pdfcontenttest::Bytes(marker).get()));
            ASSERT_TRUE(document.Close());
        }
        std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>&1");
        // The marker is appended, so its stroke is the last one; the third content also strokes a
        // path.
        size_t const at = trace.rfind("<stroke_path");
        ASSERT_NE(at, std::string::npos) << trace;
        // Cutting at the end of the tag keeps attributes of other elements out of the checks.
        std::string const last = trace.substr(at, trace.find('>', at) - at);
        // The trace measures y downwards from the top of the 792-point page, so this flip is what
        // an unchanged matrix looks like. A scale left over from the content would show here.
        EXPECT_NE(last.find("transform=\"1 0 0 -1 0 792\""), std::string::npos) << content << "\n" << trace;
        // The marker sets no width, so anything but the default of 1, such as the 5 or 4 set by
        // the contents, has leaked into it.
        EXPECT_NE(last.find("linewidth=\"1\""), std::string::npos) << content << "\n" << trace;
        EXPECT_NE(last.find("color=\"1 0 0\""), std::string::npos) << content << "\n" << trace;
        EXPECT_NE(trace.find("x=\"200\" y=\"300\"", at), std::string::npos) << trace;
    }
}

} // namespace
