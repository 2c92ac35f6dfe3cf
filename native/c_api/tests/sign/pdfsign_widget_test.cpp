// The widget appearance of visible signatures: the four layers with their bytes, boxes
// and resources, the matrix of each page rotation, placement on pages with and without
// crop boxes, existing fields fitted or replaced, PDF/A blank layers, blocks that fail;
// judged by mutool show, pikepdf, pdftoppm renders and pdfsig.
#include "pdfsign_widget_testutil.h"

#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace widgettest;

namespace {

// What a fill block saw while it drew.
struct SSeen {
    // Stays 0 when the appearance is placed but not drawn; a single drawn signature brings it to
    // 1, so a block run twice would show up.
    int nCalls = 0;
    bool bOutput = false;
    bool bDate = false;
    // These raw pointers are only compared with null or with another address after signing. Don't
    // follow them there: nothing in this struct keeps the objects alive.
    SIG::CSignatureConfiguration* pConfiguration = nullptr;
    PDF::CColorSpace* pColorSpace = nullptr;
    PDFSIGN::CSigner const* pSigner = nullptr;
    int nPageObject = 0;
    // A copy of the layout taken during drawing. Its members must be set before they are
    // dereferenced, so read them only after a run in which the block drew.
    PDFSIGN::SBlockBox box;
};

// A block that fills its box red (or fails, reporting to the output document).
class CFillBlock : public PDFSIGN::CAppearanceBlock {
public:
    // The block keeps the bare pSeen pointer and writes through it on each draw, so the SSeen must
    // outlive every signing that uses the appearance.
    CFillBlock(PDFSIGN::CAppearance* pAppearance, SSeen* pSeen, bool bFail = false)
        : CAppearanceBlock(pAppearance), m_pSeen(pSeen), m_bFail(bFail)
    {
    }

    // Takes the smaller factor for both directions, which keeps the proportions: factors 0.5 and
    // 0.8 scale by 0.5 each way.
    void OnGetScale(double, double, double dScaleX, double dScaleY, RUV::CTransformMatrix& matrix) const override
    {
        matrix.Scale(std::min(dScaleX, dScaleY), std::min(dScaleX, dScaleY));
    }

    bool OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace, PDF::CPage page,
                          PDFSIGN::CSigner const* pSigner) override
    {
        PDFSIGN::CAppearance* const pAppearance = GetAppearance();
        // Everything is recorded before the failure branch, so a block that fails still leaves its
        // count and values behind.
        ++m_pSeen->nCalls;
        // Output document and signing time are noted as flags at this moment because the time is
        // gone from the appearance once signing ends; asking later would give null.
        m_pSeen->bOutput = pAppearance->GetOutputDocument() != nullptr;
        m_pSeen->bDate = pAppearance->GetSigningTime() != nullptr;
        m_pSeen->pConfiguration = pAppearance->GetConfiguration();
        m_pSeen->pColorSpace = pColorSpace;
        m_pSeen->pSigner = pSigner;
        m_pSeen->nPageObject = static_cast<PDF::CObjectPtr const&>(page)->GetObjNumber();
        m_pSeen->box = GetBox();
        if (m_bFail) {
            // The block reports its own error before returning false. FailuresStopTheSignature
            // looks up exactly this code and text in the run's handler, so change both places
            // together.
            RUV::IErrorContext::ReportError(pAppearance->GetOutputDocument()->GetErrorContextPlug().get(),
                                            new RUV::CError(0x80300105u, "error", {"The block cannot draw."}));
            return false;
        }
        PDFSIGN::SBlockBox const& box = GetBox();
        pGenerator->SetFillColorSpace(pColorSpace);
        pGenerator->SetFillColor(PDF::CColor::CreateRgbColor(1.0, 0.0, 0.0));
        // For a 200 x 50 appearance the box is inset by 2 points on each side, giving 200 - 2 - 2
        // = 196 by 50 - 2 - 2 = 46. The layer test searches the drawing for the resulting "2 2 196
        // 46 re".
        pGenerator->Rectangle(*box.marginLeft, *box.marginBottom, *box.width, *box.height);
        pGenerator->FillPath();
        return true;
    }

private:
    SSeen* m_pSeen;
    bool m_bFail;
};

// Builds an appearance that is drawn: it has the content flag set and one fill block. The width
// and height are those of the upright appearance, before any page rotation is applied.
RUV::CObjectPtr<PDFSIGN::CAppearance> Visible(double w, double h, SSeen* pSeen, bool bFail = false)
{
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pAppearance(new PDFSIGN::CAppearance());
    pAppearance->SetSize(RUV::CSize(w, h));
    // The appearances that are only placed in these tests leave this call out and have no block.
    pAppearance->SetContent(true);
    pAppearance->GetBlocks().push_back(RUV::CObjectPtr<PDFSIGN::CAppearanceBlock>(
        new CFillBlock(pAppearance.get(), pSeen, bFail)));
    return pAppearance;
}

// Returns the step that Sign runs on the signer. The key is captured by reference and the field
// name as a bare pointer, so both must live until Sign returns; the appearance is held by its
// counted pointer. An empty name is used for a new field, "Sig1" for the one already in the form
// fixtures.
TSetUp Signature(SKey const& key, RUV::CObjectPtr<PDFSIGN::CAppearance> const& pAppearance, char const* szField = "")
{
    return [&key, pAppearance, szField](PDFSIGN::CSigner& s) {
        s.AddSignature(key.pSession, key.pConfig, T(szField), pAppearance);
    };
}

// The order matters: n0, the blank layer, is painted first and n2, the drawing, over it. Each sits
// in its own q/Q pair, so no graphics state leaks from one to the other. The text is compared byte
// for byte, line ends included.
char const c_szFrame[] = "q 1 0 0 1 0 0 cm /n0 Do Q\nq 1 0 0 1 0 0 cm /n2 Do Q\n";
char const c_szTop[] = "q 1 0 0 1 0 0 cm /FRM Do Q\n";

} // namespace

TEST(PdfSignerWidget, LayersAndMatricesOnRotatedPages)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    // Default placement of 200 x 50: 12 points from the right and bottom of the displayed
    // page; crop box 50 60 500 700 or media box 0 0 612 792.
    struct {
        // The page name selects the fixture and also names the output, so each case writes its own
        // file.
        char const* szPage;
        // Worked for rot0: right edge 612 - 12 = 600, left edge 600 - 200 = 400, bottom 12. With
        // the crop box the right edge is 500 - 12 = 488 and the bottom 60 + 12 = 72. At 90 degrees
        // the displayed bottom is the page's right side, so the 50 points of height run along x,
        // from 550 to 600, and the width runs along y, from 580 to 780.
        char const* szRect;
        // The translation brings the turned box back to the origin. With "0 1 -1 0 50 0" a point
        // (x, y) goes to (50 - y, x), so the 200 x 50 box lands on 0..50 by 0..200, matching the
        // sides of the rectangle. For 45 degrees the rectangle is the bounding box of the turned
        // corners: 50 times sin 45 gives the -35.3553, and (200 + 50) times sin 45 the 176.777.
        char const* szMatrix;
    } const cases[] = {
        {"rot0", "400 12 600 62", "1 0 0 1 0 0"},
        {"rot0-crop", "288 72 488 122", "1 0 0 1 0 0"},
        {"rot90", "550 580 600 780", "0 1 -1 0 50 0"},
        {"rot90-crop", "438 488 488 688", "0 1 -1 0 50 0"},
        {"rot180", "12 730 212 780", "-1 0 0 -1 200 50"},
        {"rot180-crop", "62 638 262 688", "-1 0 0 -1 200 50"},
        {"rot270", "12 12 62 212", "0 -1 1 0 0 200"},
        {"rot270-crop", "62 72 112 272", "0 -1 1 0 0 200"},
        {"rotm90", "12 12 62 212", "0 -1 1 0 0 200"},
        {"rotm90-crop", "62 72 112 272", "0 -1 1 0 0 200"},
        // Turned by 45 degrees about the page origin; the top object is not turned.
        {"rot45", "-35.3553 0 141.421 176.777", "1 0 0 1 0 0"},
        {"rot45-crop", "-35.3553 0 141.421 176.777", "1 0 0 1 0 0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szPage);
        SSeen seen;
        std::string const output = Out(std::string("widget-") + c.szPage + ".pdf");
        SRun run;
        Sign(Fixture(std::string(c.szPage) + ".pdf"), output, run, Signature(key, Visible(200, 50, &seen)));
        // A fatal check: it ends the whole test, so later pages aren't tried once one can't be
        // saved. The trace names the page.
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(seen.nCalls, 1);

        // The rectangle and the matrix are read by two independent tools, so a file that only one
        // of them understands doesn't pass.
        EXPECT_EQ(Inspect(output, "nums(w.Rect)"), std::string(c.szRect) + "\n");
        EXPECT_EQ(ShowNumbers(output, "Rect"), c.szRect);
        EXPECT_EQ(ShowNumbers(output, "AP/N/Matrix"), c.szMatrix);
        // The box stays upright at 200 x 50 for every rotation, because the matrix alone does the
        // turning.
        EXPECT_EQ(ShowNumbers(output, "AP/N/BBox"), "0 0 200 50");
        // AP holds the top object only; the top turns the frame, which paints blank and drawing.
        EXPECT_EQ(Inspect(output, "sorted(w.AP.keys()), w.AP.is_indirect, w.AP.N.is_indirect"),
                  "(['/N'], False, True)\n");
        EXPECT_EQ(Inspect(output, "nums(w.AP.N.Matrix)"), std::string(c.szMatrix) + "\n");
        // The blank layer has a fixed 100 x 100 box that doesn't follow the appearance size, while
        // the other three layers do.
        EXPECT_EQ(Inspect(output, "nums(w.AP.N.BBox), nums(w.AP.N.Resources.XObject.FRM.BBox), "
                                  "nums(w.AP.N.Resources.XObject.FRM.Resources.XObject.n2.BBox), "
                                  "nums(w.AP.N.Resources.XObject.FRM.Resources.XObject.n0.BBox)"),
                  "('0 0 200 50', '0 0 200 50', '0 0 200 50', '0 0 100 100')\n");
        // The frame must have no matrix of its own, or the rotation held by the top object would
        // be applied along with a second one.
        EXPECT_EQ(Inspect(output, "[(str(o.Type), str(o.Subtype), int(o.FormType)) for o in "
                                  "(w.AP.N, w.AP.N.Resources.XObject.FRM, w.AP.N.Resources.XObject.FRM.Resources.XObject.n0)], "
                                  "'/Matrix' in w.AP.N.Resources.XObject.FRM, "
                                  "'/Resources' in w.AP.N.Resources.XObject.FRM.Resources.XObject.n0, "
                                  "str(w.AP.N.Resources.XObject.FRM.Resources.XObject.n2.Group.S)"),
                  "([('/XObject', '/Form', 1), ('/XObject', '/Form', 1), ('/XObject', '/Form', 1)], False, False, "
                  "'/Transparency')\n");
        // The streams byte for byte, as mutool reads them.
        EXPECT_EQ(Show(output, "AP/N", true), c_szTop);
        EXPECT_EQ(Show(output, "AP/N/Resources/XObject/FRM", true), c_szFrame);
        EXPECT_EQ(Show(output, "AP/N/Resources/XObject/FRM/Resources/XObject/n0", true), "% DSBlank\n");
        std::string const drawing = Show(output, "AP/N/Resources/XObject/FRM/Resources/XObject/n2", true);
        // The drawing is checked only by its start and its rectangle operator, not as a whole, so
        // the other operators the generator writes may change without breaking the test.
        EXPECT_EQ(drawing.rfind("q", 0), 0u) << drawing;
        EXPECT_NE(drawing.find("2 2 196 46 re"), std::string::npos) << drawing;
        std::string const top = Show(output, "AP/N");
        EXPECT_NE(top.find("/Matrix"), std::string::npos) << top;

        // The block was laid out in the 200 x 50 appearance and drew with the signer's values.
        EXPECT_TRUE(seen.bOutput);
        EXPECT_TRUE(seen.bDate);
        // Compares addresses: the block must be handed the very configuration object given to
        // AddSignature, not an equal one.
        EXPECT_EQ(seen.pConfiguration, key.pConfig.get());
        EXPECT_NE(seen.pColorSpace, nullptr);
        EXPECT_NE(seen.pSigner, nullptr);
        EXPECT_GT(seen.nPageObject, 0);
        EXPECT_EQ(*seen.box.width, 196);
        EXPECT_EQ(*seen.box.height, 46);
        EXPECT_EQ(*seen.box.marginLeft, 2);
        EXPECT_EQ(*seen.box.marginBottom, 2);

        ExpectInkInsideRect(output);
        ExpectValid(output, 1);
    }
}

TEST(PdfSignerWidget, ExistingFieldsKeepTheirRectangleOrGetOne)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    struct {
        char const* szInput;
        double w;
        double h;
        // The field's rectangle stays as it was even when the appearance is smaller: the 120 x 30
        // case keeps the 200 x 50 rectangle and only the box shrinks.
        char const* szRect;
        // Each side is limited separately, not in proportion: 300 x 80 becomes 200 x 50, where one
        // common factor of 0.625 would give 187.5 x 50. On the turned page the limits are 50 wide
        // and 200 high, so 300 x 300 becomes 50 x 200 and the matrix shifts by that height, 200.
        char const* szBox;
        char const* szMatrix;
    } const cases[] = {
        // A larger appearance shrinks into the 200 x 50 field; a smaller one keeps its size.
        {"form", 300, 80, "100 100 300 150", "0 0 200 50", "1 0 0 1 0 0"},
        {"form", 120, 30, "100 100 300 150", "0 0 120 30", "1 0 0 1 0 0"},
        // On a page turned by 90 the field's sides are exchanged.
        {"form-rot90", 300, 300, "100 100 300 150", "0 0 50 200", "0 1 -1 0 200 0"},
        // An empty rectangle is replaced by the placement.
        {"form-zero", 200, 50, "400 12 600 62", "0 0 200 50", "1 0 0 1 0 0"},
    };
    for (auto const& c : cases) {
        // The width is part of the trace because two cases share the input "form".
        SCOPED_TRACE(std::string(c.szInput) + " " + std::to_string(c.w));
        SSeen seen;
        // Both "form" cases use the same output name, so the checks on a file must stay inside the
        // loop, before the next case writes it.
        std::string const output = Out(std::string("widget-field-") + c.szInput + ".pdf");
        SRun run;
        Sign(Fixture(std::string(c.szInput) + ".pdf"), output, run, Signature(key, Visible(c.w, c.h, &seen), "Sig1"));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(Inspect(output, "str(w.T), nums(w.Rect), nums(w.AP.N.BBox), nums(w.AP.N.Matrix)"),
                  std::string("('Sig1', '") + c.szRect + "', '" + c.szBox + "', '" + c.szMatrix + "')\n");
        ExpectInkInsideRect(output);
        ExpectValid(output, 1);
    }
}

TEST(PdfSignerWidget, BlankLayerResourcesByPdfAPart)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    struct {
        char const* szInput;
        // The pair says whether the blank layer has a resource dictionary and how many entries it
        // holds. "(True, 0)" is present but empty, "(False, -1)" is absent.
        char const* szResources;
    } const cases[] = {{"pdfa2", "(True, 0)"}, {"pdfa1", "(False, -1)"}, {"rot0", "(False, -1)"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szInput);
        SSeen seen;
        std::string const output = Out(std::string("widget-blank-") + c.szInput + ".pdf");
        SRun run;
        Sign(Fixture(std::string(c.szInput) + ".pdf"), output, run, Signature(key, Visible(200, 50, &seen)));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        // The length is asked only when the key exists, as a missing key would raise an error in
        // the script instead of giving -1.
        EXPECT_EQ(Inspect(output, "(lambda b: ('/Resources' in b, len(b.Resources) if '/Resources' in b else -1))"
                                  "(w.AP.N.Resources.XObject.FRM.Resources.XObject.n0)"),
                  std::string(c.szResources) + "\n");
        ExpectValid(output, 1);
    }
}

TEST(PdfSignerWidget, InvisibleAndFieldOnlyAppearancesArePlacedButNotDrawn)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    // An appearance that comes from no description only places the new field.
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pPlaced(new PDFSIGN::CAppearance());
    // The size is still needed without any drawing, since the placement computes the rectangle
    // from it: 612 - 12 - 200 = 400.
    pPlaced->SetSize(RUV::CSize(200, 50));
    std::string const invisible = Out("widget-invisible.pdf");
    SRun run1;
    Sign(Fixture("rot0.pdf"), invisible, run1, Signature(key, pPlaced));
    ASSERT_TRUE(run1.bSaved) << run1.handler.Dump();
    EXPECT_EQ(Inspect(invisible, "nums(w.Rect), '/AP' in w"), "('400 12 600 62', False)\n");
    ExpectValid(invisible, 1);

    // An empty field never draws, even from a description.
    SSeen seen;
    std::string const field = Out("widget-empty-field.pdf");
    SRun run2;
    // Adds a field without signing it, so no signature is validated afterwards. The appearance
    // does have content and a block, which makes the zero call count below meaningful.
    Sign(Fixture("rot90.pdf"), field, run2,
         [&](PDFSIGN::CSigner& s) { s.AddSignatureField(T("Later"), Visible(200, 50, &seen)); });
    ASSERT_TRUE(run2.bSaved) << run2.handler.Dump();
    EXPECT_EQ(seen.nCalls, 0);
    EXPECT_EQ(Inspect(field, "nums(w.Rect), '/AP' in w"), "('550 580 600 780', False)\n");

    // In PDF/A-1 the invisible widget has the blank layer.
    std::string const a1 = Out("widget-invisible-a1.pdf");
    SRun run3;
    Sign(Fixture("pdfa1.pdf"), a1, run3, Signature(key, pPlaced));
    ASSERT_TRUE(run3.bSaved) << run3.handler.Dump();
    // Here the blank layer is the normal appearance itself, with no top object or frame around it,
    // and keeps its fixed 100 x 100 box.
    EXPECT_EQ(Inspect(a1, "nums(w.Rect), bytes(w.AP.N.read_bytes()), nums(w.AP.N.BBox), sorted(w.AP.keys())"),
              "('400 12 600 62', b'% DSBlank\\n', '0 0 100 100', ['/N'])\n");
}

TEST(PdfSignerWidget, FailuresStopTheSignature)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    SSeen seen;
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pOutside = Visible(200, 50, &seen);
    // With a width of 200 this spans x from -300 to -100, entirely left of a page that starts at
    // 0.
    pOutside->SetLeft(-300.0);
    pOutside->SetBottom(10.0);
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pZero = Visible(0, 50, &seen);
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pInvisibleOutside(new PDFSIGN::CAppearance());
    pInvisibleOutside->SetSize(RUV::CSize(100, 100));
    // Top is measured down from the upper edge: 792 - 900 = -108, so the field would lie below the
    // page. It has no content, which shows that placement is checked for appearances that aren't
    // drawn too.
    pInvisibleOutside->SetTop(900.0);
    pInvisibleOutside->SetLeft(10.0);
    struct {
        char const* szName;
        RUV::CObjectPtr<PDFSIGN::CAppearance> pAppearance;
        // The code separates refusals of placement or size from the error raised by the block
        // itself, which must arrive unchanged.
        TPDFErrorCode nCode;
        char const* szMessage;
    } const cases[] = {
        {"outside", pOutside, 0x80300103u, "Signature form field is positionend outside of the page's bounding box."},
        {"zero", pZero, 0x80300103u, "The appearance has an invalid size."},
        {"invisible outside", pInvisibleOutside, 0x80300103u,
         "Signature form field is positionend outside of the page's bounding box."},
        {"block", Visible(200, 50, &seen, true), 0x80300105u, "The block cannot draw."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        SRun run;
        Sign(Fixture("rot0.pdf"), Out("widget-refused.pdf"), run, Signature(key, c.pAppearance));
        EXPECT_FALSE(run.bSaved);
        // The record is looked up by code and then asserted, because the message is read through
        // the pointer on the next lines.
        vorlex_test::SRecord const* const pRecord = run.handler.Find(c.nCode);
        ASSERT_NE(pRecord, nullptr) << run.handler.Dump();
        // The whole message must match to the letter, so a change of wording in the library has to
        // be repeated in the table.
        EXPECT_EQ(pRecord->message, c.szMessage);
    }
}

TEST(PdfSignerWidget, OneAppearanceSignsSeveralDocuments)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    SSeen seen;
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pAppearance = Visible(200, 50, &seen);
    // Going back to rot0 after a turned, cropped page shows that nothing of that page's layout
    // sticks to the shared appearance.
    for (char const* szPage : {"rot0", "rot90-crop", "rot0"}) {
        SCOPED_TRACE(szPage);
        std::string const output = Out(std::string("widget-again-") + szPage + ".pdf");
        SRun run;
        Sign(Fixture(std::string(szPage) + ".pdf"), output, run, Signature(key, pAppearance));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        // If the margins were taken off the stored size on every use, the second run would give
        // 192 instead of 196.
        EXPECT_EQ(*seen.box.width, 196);
        EXPECT_EQ(*seen.box.height, 46);
        EXPECT_EQ(Inspect(output, "nums(w.AP.N.BBox)"), "0 0 200 50\n");
        ExpectValid(output, 1);
    }
    // The signing time lives only while the blocks draw.
    EXPECT_EQ(pAppearance->GetSigningTime(), nullptr);
}

TEST(PdfSignerWidget, VisibleSignatureInAnIncrementalUpdate)
{
    WIDGET_NEED_PEERS();
    SKey const key;
    SSeen seen;
    // The first signature is a full copy, the second an update appended to it; both show.
    std::string const first = Out("widget-first.pdf");
    SRun run1;
    Sign(Fixture("rot90.pdf"), first, run1, Signature(key, Visible(200, 50, &seen)));
    ASSERT_TRUE(run1.bSaved) << run1.handler.Dump();
    RUV::CObjectPtr<PDFSIGN::CAppearance> const pSecond = Visible(100, 40, &seen);
    pSecond->SetLeft(10.0);
    pSecond->SetTop(20.0);
    std::string const second = Out("widget-second.pdf");
    SRun run2;
    Sign(first, second, run2, Signature(key, pSecond));
    ASSERT_TRUE(run2.bSaved) << run2.handler.Dump();
    std::string const before = vorlex_test::ReadFile(first);
    std::string const after = vorlex_test::ReadFile(second);
    // The first file must be an exact prefix of the second. Rewriting any byte covered by the
    // first signature would make it invalid, and two valid signatures are expected below.
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    ExpectValid(second, 2);
    // left 10, top 20 on a page turned by 90: x 20..60, y 10..110.
    EXPECT_EQ(Inspect(second, "[nums(f.Rect) for f in pdf.Root.AcroForm.Fields], "
                              "[nums(f.AP.N.Matrix) for f in pdf.Root.AcroForm.Fields]"),
              "(['550 580 600 780', '20 10 60 110'], ['0 1 -1 0 50 0', '0 1 -1 0 40 0'])\n");
    // The shell prints qpdf's exit code as the only output. Warnings also give a non-zero code, so
    // "0" asks for a file without errors or warnings.
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(second) + " >/dev/null 2>&1; echo $?"), "0\n");
}
