// Image and PDF-page blocks of visible signatures: PNG, JPEG, an RGBA PNG with its soft
// mask, an A4 page, a portfolio, from files and from a python http.server on 127.0.0.1;
// the drawn sizes against the aspect fit, the PDF/A transparency group, every row of the
// failure table with its code; judged by pikepdf, pdfimages -list, pdftoppm renders and
// pdfsig.
#include "pdfsign_widget_testutil.h"

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace widgettest;

namespace {

enum TKind { eImage, ePdf };

// An appearance of the size with one block of the kind over the source; the block box
// is the whole frame unless a width is given.
RUV::CObjectPtr<PDFSIGN::CAppearance> Appearance(TKind eKind, std::string const& source, double w = 200, double h = 60)
{
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pAppearance(new PDFSIGN::CAppearance());
    pAppearance->SetSize(RUV::CSize(w, h));
    pAppearance->SetContent(true);
    PDFSIGN::TText const text = T(source.c_str());
    RUV::CObjectPtr<PDFSIGN::CAppearanceSourceBlock> pBlock;
    if (eKind == eImage)
        pBlock = new PDFSIGN::CAppearanceImage(pAppearance.get());
    else
        pBlock = new PDFSIGN::CAppearancePdf(pAppearance.get());
    pBlock->SetSource(text.data());
    pAppearance->GetBlocks().push_back(RUV::CObjectPtr<PDFSIGN::CAppearanceBlock>(pBlock.get()));
    return pAppearance;
}

TSetUp With(SKey const& key, RUV::CObjectPtr<PDFSIGN::CAppearance> const& pAppearance)
{
    return [&key, pAppearance](PDFSIGN::CSigner& s) { s.AddSignature(key.pSession, key.pConfig, T(""), pAppearance); };
}

// The cm operands of the drawing layer, rounded to three places.
std::string DrawingMatrices(std::string const& path)
{
    return Inspect(path, "' | '.join(' '.join('%g' % round(float(x), 3) for x in op.operands) for op in "
                         "pikepdf.parse_content_stream(w.AP.N.Resources.XObject.FRM.Resources.XObject.n2) "
                         "if str(op.operator) == 'cm')");
}

// pdfimages -list: type, width and height of each image.
std::string Images(std::string const& path)
{
    return RunCommand("pdfimages -list " + ShellQuote(path) + " 2>&1 | awk 'NR > 2 {printf \"%s %s %s;\", $3, $4, $5}'");
}

} // namespace

TEST(PdfSignerAppearanceImage, ImagesAndPagesAreFittedAndCentred)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    // The block box is 196 x 56 at (2, 2).
    struct {
        char const* szSource;
        TKind eKind;
        char const* szMatrix;
        char const* szImages;
    } const cases[] = {
        // 300 x 100 samples: 168 x 56, 14 points from the box's left edge.
        {"wide.png", eImage, "168 0 0 56 16 2", "image 300 100;"},
        // 100 x 300: 18.67 x 56, centred.
        {"tall.jpg", eImage, "18.667 0 0 56 90.667 2", "image 100 300;"},
        {"alpha.png", eImage, "112 0 0 56 44 2", "image 200 100;smask 200 100;"},
        // A4 scaled by 56 / 842 and centred.
        {"a4.pdf", ePdf, "0.067 0 0 0.067 80.214 2", ""},
        // The first page of two, 200 x 100.
        {"twopage.pdf", ePdf, "0.56 0 0 0.56 44 2", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szSource);
        std::string const output = Out(std::string("image-") + c.szSource + ".pdf");
        SRun run;
        Sign(Fixture("rot0.pdf"), output, run, With(key, Appearance(c.eKind, Fixture(c.szSource))));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(DrawingMatrices(output), std::string(c.szMatrix) + "\n");
        EXPECT_EQ(Images(output), c.szImages);
        ExpectInkInsideRect(output, 0.0);
        ExpectValid(output, 1);
    }
    // The page is painted as a form copied into the output, the image as an image XObject.
    std::string const output = Out("image-a4.pdf.pdf");
    EXPECT_EQ(Inspect(output, "[str(v.Subtype) for k, v in "
                              "w.AP.N.Resources.XObject.FRM.Resources.XObject.n2.Resources.XObject.items()]"),
              "['/Form']\n");
}

TEST(PdfSignerAppearanceImage, BlocksOnRotatedPagesStayInsideTheWidget)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    for (char const* szPage : {"rot0", "rot90", "rot180", "rot270", "rotm90", "rot45", "rot0-crop", "rot90-crop",
                               "rot180-crop", "rot270-crop", "rotm90-crop", "rot45-crop"}) {
        for (TKind eKind : {eImage, ePdf}) {
            SCOPED_TRACE(std::string(szPage) + (eKind == eImage ? " image" : " pdf"));
            std::string const output = Out(std::string("image-") + szPage + ".pdf");
            SRun run;
            RUV::CObjectPtr<PDFSIGN::CAppearance> const pAppearance =
                Appearance(eKind, Fixture(eKind == eImage ? "wide.png" : "twopage.pdf"));
            Sign(Fixture(std::string(szPage) + ".pdf"), output, run, With(key, pAppearance));
            ASSERT_TRUE(run.bSaved) << run.handler.Dump();
            ExpectInkInsideRect(output, 0.0);
            ExpectValid(output, 1);
        }
    }
}

// The drawing layer of a PDF/A output is a transparency group only when its content needs
// one (never in PDF/A-1); other outputs keep it one.
TEST(PdfSignerAppearanceImage, SoftMaskMakesThePageATransparencyGroupInPdfAWithoutOutputIntent)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    struct {
        char const* szInput;
        char const* szImage;
        char const* szGroup;
        char const* szDrawingGroup;
    } const cases[] = {
        {"pdfa2", "alpha.png", "('/Transparency', True)", "/Transparency"},
        {"pdfa2-intent", "alpha.png", "None", "/Transparency"},
        {"rot0", "alpha.png", "None", "/Transparency"},
        {"pdfa2", "wide.png", "None", "None"},
        {"pdfa1", "wide.png", "None", "None"},
        {"rot0", "wide.png", "None", "/Transparency"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szInput) + " " + c.szImage);
        std::string const output = Out(std::string("smask-") + c.szInput + ".pdf");
        SRun run;
        Sign(Fixture(std::string(c.szInput) + ".pdf"), output, run, With(key, Appearance(eImage, Fixture(c.szImage))));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(Inspect(output, "(str(pdf.pages[0].obj.Group.S), '/CS' in pdf.pages[0].obj.Group) "
                                  "if '/Group' in pdf.pages[0].obj else None"),
                  std::string(c.szGroup) + "\n");
        EXPECT_EQ(Inspect(output, "(lambda n2: str(n2.Group.S) if '/Group' in n2 else None)"
                                  "(w.AP.N.Resources.XObject.FRM.Resources.XObject.n2)"),
                  std::string(c.szDrawingGroup) + "\n");
        ExpectInkInsideRect(output, 0.0);
        ExpectValid(output, 1);
    }
}

TEST(PdfSignerAppearanceImage, SourcesByUrl)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    CHttpServer const server(Fixtures());
    ASSERT_TRUE(server.IsUp());
    struct {
        std::string source;
        TKind eKind;
        char const* szMatrix;
    } const cases[] = {
        {server.Url("wide.png"), eImage, "168 0 0 56 16 2"},
        {server.Url("alpha.png"), eImage, "112 0 0 56 44 2"},
        {server.Url("tall.jpg"), eImage, "18.667 0 0 56 90.667 2"},
        {server.Url("a4.pdf"), ePdf, "0.067 0 0 0.067 80.214 2"},
        // The portfolio's cover page of 300 x 300, drawn after its report.
        {server.Url("portfolio.pdf"), ePdf, "0.187 0 0 0.187 72 2"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        std::string const output = Out("url.pdf");
        SRun run;
        Sign(Fixture("rot0.pdf"), output, run, With(key, Appearance(c.eKind, c.source)));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(DrawingMatrices(output), std::string(c.szMatrix) + "\n");
        ExpectValid(output, 1);
    }
}

TEST(PdfSignerAppearanceImage, HttpsSourcesGoThroughTls)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    // A server whose certificate no trusted authority issued, and one that speaks plain
    // http: both https sources are refused after the TLS handshake, with the block's text.
    CHttpServer const untrusted(Fixtures(), true);
    CHttpServer const plain(Fixtures());
    ASSERT_TRUE(untrusted.IsUp());
    ASSERT_TRUE(plain.IsUp());
    std::string const viaPlain = "https" + plain.Url("a4.pdf").substr(4);
    struct {
        std::string url;
        TKind eKind;
        char const* szKind;
        char const* szReason;
    } const cases[] = {
        {untrusted.Url("wide.png"), eImage, "The image ", "SSL certificate problem"},
        {viaPlain, ePdf, "The pdf ", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        SRun run;
        Sign(Fixture("rot0.pdf"), Out("https.pdf"), run, With(key, Appearance(c.eKind, c.url)));
        EXPECT_FALSE(run.bSaved);
        vorlex_test::SRecord const* const pRecord = run.handler.Find(0x80300105u);
        ASSERT_NE(pRecord, nullptr) << run.handler.Dump();
        EXPECT_EQ(pRecord->message, c.szKind + c.url + " couldn't be opened.");
        EXPECT_NE(run.handler.Dump().find(c.szReason), std::string::npos) << run.handler.Dump();
    }
}

TEST(PdfSignerAppearanceImage, FailureTable)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    CHttpServer const server(Fixtures());
    ASSERT_TRUE(server.IsUp());
    CDeadPort const deadPort;
    ASSERT_NE(deadPort.Port(), 0);
    std::string const dead = "http://127.0.0.1:" + std::to_string(deadPort.Port()) + "/wide.png";
    std::string const missing = Fixture("missing.png");
    struct {
        char const* szName;
        TKind eKind;
        std::string source;
        bool bSaved;
        TPDFErrorCode nCode;
        std::string message;
    } const cases[] = {
        {"missing image", eImage, missing, false, 0x80300105u, "The image " + missing + " couldn't be opened."},
        {"missing pdf", ePdf, Fixture("missing.pdf"), false, 0x80300105u,
         "The pdf " + Fixture("missing.pdf") + " couldn't be opened."},
        {"dead url", eImage, dead, false, 0x80300105u, "The image " + dead + " couldn't be opened."},
        {"not found", ePdf, server.Url("missing.pdf"), false, 0x80300105u,
         "The pdf " + server.Url("missing.pdf") + " couldn't be opened."},
        {"no image", eImage, Fixture("notimage.png"), false, 0x85410007u,
         "Unable to open signature background image '" + Fixture("notimage.png") + "'."},
        {"no page box", ePdf, Fixture("zerobox.pdf"), false, 0x80300110u,
         "Unable to get bounding box of first page of " + Fixture("zerobox.pdf")},
        // A portfolio is reported and still drawn.
        {"portfolio", ePdf, Fixture("portfolio.pdf"), true, 0x8041011Au, "The file is a collection (PDF Portfolio)."},
        // So is a document without compliance.
        {"compliance", ePdf, Fixture("version30.pdf"), true, 0x83410546u, "Invalid compliance specified."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const output = Out("failed.pdf");
        SRun run;
        Sign(Fixture("rot0.pdf"), output, run, With(key, Appearance(c.eKind, c.source)));
        EXPECT_EQ(run.bSaved, c.bSaved) << run.handler.Dump();
        vorlex_test::SRecord const* const pRecord = run.handler.Find(c.nCode);
        ASSERT_NE(pRecord, nullptr) << run.handler.Dump();
        EXPECT_EQ(pRecord->message, c.message);
        if (c.bSaved) {
            ExpectInkInsideRect(output, 0.0);
            ExpectValid(output, 1);
        }
    }
    // No PDF, or a PDF without a first page: the block fails.
    for (char const* szSource : {"broken.pdf", "nopages.pdf"}) {
        SCOPED_TRACE(szSource);
        SRun run;
        Sign(Fixture("rot0.pdf"), Out("failed.pdf"), run, With(key, Appearance(ePdf, Fixture(szSource))));
        EXPECT_FALSE(run.bSaved) << run.handler.Dump();
    }
    // A name beginning with "http" is always downloaded, even when such a file exists.
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(Fixtures());
    vorlex_test::WriteFile(Fixture("httpwide.png"), vorlex_test::ReadFile(Fixture("wide.png")));
    SRun run;
    Sign(Fixture("rot0.pdf"), Out("failed.pdf"), run, With(key, Appearance(eImage, "httpwide.png")));
    std::filesystem::current_path(previous);
    EXPECT_FALSE(run.bSaved);
    vorlex_test::SRecord const* const pRecord = run.handler.Find(0x80300105u);
    ASSERT_NE(pRecord, nullptr) << run.handler.Dump();
    EXPECT_EQ(pRecord->message, "The image httpwide.png couldn't be opened.");
}
