// The annotations after the page content: appearances mapped onto their rectangles, the
// runs of widget values and appearance states, which types get an appearance made when
// text alone is wanted, and the switches that leave annotations out.
#include "extract/pdftextextract_testutil.h"

#include <rudadu/document/pdfannotation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using extracttest::CExtractFixture;
using Strings = std::vector<std::string>;

std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Appearance(std::string const& data, std::string const& extra = "/BBox [0 0 100 20]")
{
    return Stream("/Type /XObject /Subtype /Form " + extra + " /Resources << /Font << /F1 4 0 R >> >>", data);
}

struct CPulled {
    std::string text;
    double x, y;
    int nFlags;
};

struct CPull {
    bool bAnnotations = true;
    bool bVisibleOnly = false;
    bool bPaths = false;
};

std::vector<CPulled> PullTexts(CExtractFixture& f, std::string const& content, CPull const& how = {})
{
    PDF::CByteStreamPtr const pStream(new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    PDF::CContentExtractor extractor(&f.document, pStream.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CExtractorContext context(&f.document, f.page.GetResources(), f.page);
    extractor.SetContext(&context);
    extractor.Reset(true);
    extractor.SetExtractAnnotations(how.bAnnotations);
    extractor.SetVisibleAnnotationsOnly(how.bVisibleOnly);
    extractor.SetJoinOptions(8);
    std::vector<CPulled> out;
    if (how.bPaths) {
        for (int k = extractor.GetNextObject(); k != 0 && out.size() < 1000; k = extractor.GetNextObject())
            if (k == 1) {
                PDF::CText* p = extractor.GetCurrent().m_pText;
                PDF::CVector const v = p->GetPosition()[0];
                out.push_back({vorlex_test::Utf8(p->m_pText), v.x, v.y, extractor.GetCurrent().m_iAnnotFlags});
            }
    } else {
        for (int i = 0; i < 1000; ++i) {
            PDF::CText* p = extractor.GetNextText(true);
            if (!p)
                break;
            PDF::CVector const v = p->GetPosition()[0];
            out.push_back({vorlex_test::Utf8(p->m_pText), v.x, v.y, extractor.GetCurrent().m_iAnnotFlags});
            delete p;
        }
    }
    EXPECT_EQ(extractor.GetDepth(), 0);
    return out;
}

Strings Texts(std::vector<CPulled> const& pulled)
{
    Strings out;
    for (CPulled const& p : pulled)
        out.push_back(p.text);
    return out;
}

std::string const c_szPageText = "BT /F1 10 Tf 1 0 0 1 50 700 Tm (Page) Tj ET";

TEST(ContentExtractorAnnotations, AppearanceOnItsRectangleAfterThePage)
{
    // The box is scaled onto the rectangle (100 x 20 onto 200 x 40) and the form's matrix
    // applies first; flags go with the items.
    CExtractFixture f("", {"<< /Type /Annot /Subtype /FreeText /Rect [100 500 300 540] /F 4 /DA (/F1 10 Tf) "
                           "/AP << /N 6 0 R >> >>",
                           Appearance("BT /F1 10 Tf 1 0 0 1 2 5 Tm (Note) Tj ET"),
                           "<< /Type /Annot /Subtype /Stamp /Rect [0 0 50 50] /AP << /N 8 0 R >> >>",
                           Appearance("BT /F1 10 Tf 1 0 0 1 10 10 Tm (Turned) Tj ET",
                                      "/BBox [0 0 50 50] /Matrix [0 1 -1 0 50 0]")},
                      "", "/Annots [5 0 R 7 0 R]");
    std::vector<CPulled> const got = PullTexts(f, c_szPageText);
    ASSERT_EQ(Texts(got), (Strings{"Page", "Note", "Turned"}));
    EXPECT_EQ(got[0].nFlags, -1);
    EXPECT_NEAR(got[1].x, 104, 1e-9);
    EXPECT_NEAR(got[1].y, 510, 1e-9);
    EXPECT_EQ(got[1].nFlags, 4);
    // (10, 10) turned by the matrix is (40, 10); the turned box is the rectangle itself.
    EXPECT_NEAR(got[2].x, 40, 1e-9);
    EXPECT_NEAR(got[2].y, 10, 1e-9);
    // With annotations off the pull ends with the page content.
    EXPECT_EQ(Texts(PullTexts(f, c_szPageText, {false})), (Strings{"Page"}));
}

TEST(ContentExtractorAnnotations, WidgetValueWithoutAppearance)
{
    // A widget whose field type has no generator: its value becomes the run at the
    // rectangle's corner. An empty value and a value that is no string give nothing.
    CExtractFixture f("", {"<< /Type /Annot /Subtype /Widget /Rect [72 600 200 620] /T (a) /V (Hello) >>",
                           "<< /Type /Annot /Subtype /Widget /Rect [72 560 200 580] /T (b) /V () >>",
                           "<< /Type /Annot /Subtype /Widget /Rect [72 520 200 540] /T (c) /V 12 >>",
                           "<< /T (parent) /V (Inherited) /Kids [9 0 R] >>",
                           "<< /Type /Annot /Subtype /Widget /Rect [10 20 30 40] /Parent 8 0 R >>"},
                      "", "/Annots [5 0 R 6 0 R 7 0 R 9 0 R]");
    std::vector<CPulled> const got = PullTexts(f, "");
    ASSERT_EQ(Texts(got), (Strings{"Hello", "Inherited"}));
    EXPECT_NEAR(got[0].x, 72, 1e-9);
    EXPECT_NEAR(got[0].y, 600, 1e-9);
    EXPECT_NEAR(got[1].x, 10, 1e-9);
    EXPECT_NEAR(got[1].y, 20, 1e-9);
}

TEST(ContentExtractorAnnotations, TextFieldWithoutAppearanceGetsOne)
{
    // The generator makes the field's appearance, which shows the value once.
    CExtractFixture f("", {"<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [72 600 272 620] /T (name) /V (Hello) "
                           "/DA (/Helv 10 Tf 0 g) >>"},
                      "/AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 4 0 R >> >> >>", "/Annots [5 0 R]");
    EXPECT_EQ(Texts(PullTexts(f, "")), (Strings{"Hello"}));
    PDF::CAnnotation* pAnnot = f.page.GetAnnot(0);
    ASSERT_NE(pAnnot, nullptr);
    EXPECT_TRUE(pAnnot->GetAppearance(PDF::eAnnotAPNormal, nullptr).IsValid());
}

TEST(ContentExtractorAnnotations, StateNameBesidesTheAppearance)
{
    CExtractFixture f("", {"<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [300 400 320 420] /T (box) /V /Yes "
                           "/AS /Yes /AP << /N << /Yes 6 0 R /Off 7 0 R >> >> >>",
                           Appearance("BT /F1 10 Tf 1 0 0 1 4 4 Tm (Tick) Tj ET", "/BBox [0 0 20 20]"),
                           Appearance("", "/BBox [0 0 20 20]")},
                      "", "/Annots [5 0 R]");
    std::vector<CPulled> const got = PullTexts(f, "");
    // The state's run is queued before the appearance content is read.
    ASSERT_EQ(Texts(got), (Strings{"Yes", "Tick"}));
    EXPECT_NEAR(got[0].x, 300, 1e-9);
    EXPECT_NEAR(got[0].y, 400, 1e-9);
    EXPECT_NEAR(got[1].x, 304, 1e-9);
}

TEST(ContentExtractorAnnotations, AppearancesMadeOnlyWhenTheirContentIsWanted)
{
    // Notes, squares and pop-ups without appearance draw paths only: a text pull makes
    // none; a pull of every kind makes the square's but never the pop-up's.
    CExtractFixture f("", {"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>",
                           "<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] /C [1 0 0] >>",
                           "<< /Type /Annot /Subtype /Popup /Rect [100 100 200 200] /Parent 5 0 R >>"},
                      "", "/Annots [5 0 R 6 0 R 7 0 R]");
    EXPECT_EQ(Texts(PullTexts(f, c_szPageText)), (Strings{"Page"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(f.page.GetAnnot(i)->GetAppearance(PDF::eAnnotAPNormal, nullptr).IsValid()) << i;
    EXPECT_EQ(Texts(PullTexts(f, c_szPageText, {true, false, true})), (Strings{"Page"}));
    EXPECT_TRUE(f.page.GetAnnot(1)->GetAppearance(PDF::eAnnotAPNormal, nullptr).IsValid());
    EXPECT_FALSE(f.page.GetAnnot(2)->GetAppearance(PDF::eAnnotAPNormal, nullptr).IsValid());
}

TEST(ContentExtractorAnnotations, HiddenAnnotationsOnRequestOnly)
{
    CExtractFixture f("", {"<< /Type /Annot /Subtype /Stamp /F 2 /Rect [0 0 100 20] /AP << /N 6 0 R >> >>",
                           Appearance("BT /F1 10 Tf (Hidden) Tj ET")},
                      "", "/Annots [5 0 R]");
    EXPECT_EQ(Texts(PullTexts(f, c_szPageText)), (Strings{"Page", "Hidden"}));
    EXPECT_EQ(Texts(PullTexts(f, c_szPageText, {true, true})), (Strings{"Page"}));
}

TEST(ContentExtractorAnnotations, AppearanceThatDrawsItself)
{
    // The appearance names itself as a form: reported once, its text kept once.
    CExtractFixture f("", {"<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 20] /AP << /N 6 0 R >> >>",
                           Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 4 0 R "
                                  ">> /XObject << /Me 6 0 R >> >>",
                                  "BT /F1 10 Tf (Self) Tj ET /Me Do q q")},
                      "", "/Annots [5 0 R 5 0 R null 3 0 R]");
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // The annotation is listed twice (each visit reads it), then a null and the page.
    EXPECT_EQ(Texts(PullTexts(f, "")), (Strings{"Self", "Self"}));
    EXPECT_EQ(f.handler.Count(0x8041080E), 2) << f.handler.Dump();
    EXPECT_EQ(log.Count("Unbalanced save/restore."), 2);
}

} // namespace
