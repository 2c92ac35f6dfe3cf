// The geometry of the annotation base: Resize, Transform by quarter turns and scales
// (NoRotate keeping the upper-left corner), the quad points and the boxes of point lists.
// Transforms by the turns of pages are judged by the bounds mupdf gives the same
// annotations on the turned pages.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// A loaded, unmodified annotation with the rectangle and flags, of a subtype whose
// geometry is the base's (a screen: squares remake their appearance when resized, links
// carry their quadrilaterals).
RUV::CObjectPtr<CAnnotation> Square(std::vector<double> const& rect, int nFlags = 4)
{
    std::vector<CObjectPtr> numbers;
    for (double const d : rect)
        numbers.push_back(CObjectPtr(new CRealObject(d)));
    CObjectPtr const pDictionary =
        Dict({{"Subtype", Name("Screen")}, {"Rect", Array(numbers)}, {"F", Int(nFlags)}});
    return RUV::CObjectPtr<CAnnotation>(CAnnotation::Create(pDictionary.get(), static_cast<CPage_new*>(nullptr)));
}

std::vector<double> Numbers(CRect const& r)
{
    return {r.left, r.bottom, r.right, r.top};
}

std::vector<double> Numbers(RUV::CRect const& r)
{
    return {r.left, r.bottom, r.right, r.top};
}

std::vector<double> Numbers(RUV::CBasicArray<double> const& a)
{
    return std::vector<double>(a.begin(), a.end());
}

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1; echo $?").find('0') == 0;
}

} // namespace

// The Part's cases and the other quarter turns, with and without NoRotate; refusals log
// and change nothing; a transform marks the annotation modified but not due for a date.
TEST(PdfAnnotationGeometry, TransformCases)
{
    struct SCase {
        char const* szName;
        std::vector<double> rect;
        int nFlags;
        RUV::CTransformMatrix matrix;
        bool bResult;
        std::vector<double> expected;
        char const* szMessage;
    };
    char const* const szSkew = "Skewing annotations is not implemented.";
    char const* const szTurn = "Rotating annotations by values which are not divisible by 90 is not implemented.";
    double const s = std::sqrt(0.5);
    SCase const aCases[] = {
        {"identity", {10, 10, 20, 30}, 4, {1, 0, 0, 1, 0, 0}, true, {10, 10, 20, 30}, nullptr},
        {"scale 2", {10, 10, 20, 30}, 4, {2, 0, 0, 2, 0, 0}, true, {20, 20, 40, 60}, nullptr},
        {"turn 90", {0, 0, 100, 50}, 4, {0, 1, -1, 0, 0, 0}, true, {-50, 0, 0, 100}, nullptr},
        {"turn 90 NoRotate", {0, 0, 100, 50}, 20, {0, 1, -1, 0, 0, 0}, true, {-50, -100, 0, 0}, nullptr},
        {"turn 180", {0, 0, 100, 50}, 4, {-1, 0, 0, -1, 0, 0}, true, {-100, -50, 0, 0}, nullptr},
        {"turn 180 NoRotate", {0, 0, 100, 50}, 20, {-1, 0, 0, -1, 0, 0}, true, {0, -100, 100, -50}, nullptr},
        {"turn 270", {0, 0, 100, 50}, 4, {0, -1, 1, 0, 0, 0}, true, {0, -100, 50, 0}, nullptr},
        {"turn 270 NoRotate", {0, 0, 100, 50}, 20, {0, -1, 1, 0, 0, 0}, true, {50, -100, 100, 0}, nullptr},
        {"turn 90 moved, NoRotate", {10, 20, 30, 60}, 20, {0, 1, -1, 0, 5, 7}, true, {-55, -3, -15, 17}, nullptr},
        {"turn 45", {0, 0, 100, 50}, 4, {s, s, -s, s, 0, 0}, false, {0, 0, 100, 50}, szTurn},
        {"shear", {0, 0, 100, 50}, 4, {1, 0, 0.5, 1, 0, 0}, false, {0, 0, 100, 50}, szSkew},
        {"mirror", {0, 0, 100, 50}, 4, {-1, 0, 0, 1, 0, 0}, false, {0, 0, 100, 50}, szSkew},
        {"NaN", {0, 0, 100, 50}, 4, {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 0}, false, {0, 0, 100, 50},
         szSkew},
        {"singular", {0, 0, 100, 50}, 4, {0, 0, 0, 0, 0, 0}, false, {0, 0, 100, 50}, szSkew},
    };
    for (SCase const& c : aCases) {
        // Made first: the factory notes the generic subtype at level info.
        RUV::CObjectPtr<CAnnotation> const p = Square(c.rect, c.nFlags);
        CLogCapture log({"rudadu"}, RUV::Logging::info);
        ASSERT_TRUE(p);
        ASSERT_FALSE(p->IsModified());
        EXPECT_EQ(p->Transform(c.matrix), c.bResult) << c.szName;
        std::vector<double> const got = Numbers(p->GetRect());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.szName << " " << i;
        bool const bChanged = c.bResult && got != c.rect;
        EXPECT_EQ(p->IsModified(), bChanged) << c.szName;
        EXPECT_FALSE(p->IsDateDue()) << c.szName;
        EXPECT_TRUE(p->IsAutoDate()) << c.szName;
        if (c.szMessage) {
            EXPECT_EQ(log.Count(c.szMessage), 1) << c.szName;
            EXPECT_EQ(log.Messages().size(), 1u) << c.szName;
        } else {
            EXPECT_TRUE(log.Messages().empty()) << c.szName;
        }
    }
}

// Resize replaces and normalises the rectangle and dates the change by the auto-date
// switch; an equal rectangle changes nothing. Both always succeed.
TEST(PdfAnnotationGeometry, Resize)
{
    RUV::CObjectPtr<CAnnotation> const p = Square({10, 10, 20, 30});
    EXPECT_TRUE(p->Resize(CRect(10, 10, 20, 30)));
    EXPECT_FALSE(p->IsModified());
    CRect reversed;
    reversed = RUV::CRect(40, 50, 5, 6);
    EXPECT_TRUE(p->Resize(reversed));
    EXPECT_EQ(Numbers(p->GetRect()), (std::vector<double>{5, 6, 40, 50}));
    EXPECT_TRUE(p->IsModified());
    EXPECT_TRUE(p->IsDateDue());
    // With the auto-date switch off the change is not due for a date.
    RUV::CObjectPtr<CAnnotation> const q = Square({0, 0, 1, 1});
    q->SetDate(CDate());
    EXPECT_TRUE(q->Resize(CRect(0, 0, 2, 2)));
    EXPECT_FALSE(q->IsDateDue());
    // Transform leaves the switch as it found it.
    EXPECT_TRUE(q->Transform(RUV::CTransformMatrix(3, 0, 0, 3, 0, 0)));
    EXPECT_FALSE(q->IsAutoDate());
    EXPECT_EQ(Numbers(q->GetRect()), (std::vector<double>{0, 0, 6, 6}));
}

// The turns of pages 0, 90, 180 and 270 applied to a plain and a NoRotate square: the
// plain rectangle lands where mupdf bounds the annotation on the turned page, the
// NoRotate one keeps mupdf's upper-left corner (and, on half turns, its whole box).
TEST(PdfAnnotationGeometry, TransformByPageTurnsAgainstMupdf)
{
    if (!vorlex_test::HaveTool("mutool") || !HavePikepdf())
        GTEST_SKIP() << "mutool or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("geometryfixtures");
    int status = 0;
    std::string const made = RunCommand("/usr/bin/python3 " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_geometry_fixtures.py") +
                                            " " + ShellQuote(dir) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    std::string const path = dir + "/turned.pdf";
    std::string const listing =
        RunCommand("mutool run " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_bounds.js") + " " +
                       ShellQuote(path) + " 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << listing;
    // Per page: rotation, turned width and height, then four numbers per annotation.
    std::vector<std::vector<double>> pages;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::vector<double> numbers;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            if (word != "|")
                numbers.push_back(std::stod(word));
        pages.push_back(numbers);
    }
    ASSERT_EQ(pages.size(), 4u) << listing;

    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
    for (int n = 1; n <= 4; ++n) {
        std::vector<double> const& peer = pages[static_cast<size_t>(n - 1)];
        ASSERT_EQ(peer.size(), 3u + 8u);
        int const nRotate = static_cast<int>(peer[0]);
        double const dTurnedHeight = peer[2];
        PDF::CPage page = document.GetPage(n);
        ASSERT_EQ(page.GetAnnotCount(), 2);
        CRect box;
        ASSERT_TRUE(page.GetMediaBox(box));
        RUV::CTransformMatrix const turn(nRotate, box);
        for (int i = 0; i < 2; ++i) {
            CAnnotation* const p = page.GetAnnot(i);
            ASSERT_NE(p, nullptr);
            bool const bNoRotate = (p->GetFlags() & CAnnotation::eFlagNoRotate) != 0;
            ASSERT_EQ(bNoRotate, i == 1);
            double const w = p->GetRect().right - p->GetRect().left;
            double const h = p->GetRect().top - p->GetRect().bottom;
            ASSERT_TRUE(p->Transform(turn));
            std::vector<double> const got = Numbers(p->GetRect());
            // mupdf's device space has y down.
            size_t const k = 3 + 4 * static_cast<size_t>(i);
            std::vector<double> const expected = {peer[k], dTurnedHeight - peer[k + 3], peer[k + 2],
                                                  dTurnedHeight - peer[k + 1]};
            std::string const where = "page " + std::to_string(n) + (bNoRotate ? " NoRotate" : " plain");
            if (!bNoRotate || nRotate % 180 == 0) {
                EXPECT_EQ(got, expected) << where;
            } else {
                EXPECT_EQ(got[0], expected[0]) << where;
                EXPECT_EQ(got[3], expected[3]) << where;
                // The turned rectangle: as wide as the square was high.
                EXPECT_EQ(got[2] - got[0], h) << where;
                EXPECT_EQ(got[3] - got[1], w) << where;
            }
            EXPECT_TRUE(p->IsModified() || nRotate == 0) << where;
            EXPECT_FALSE(p->IsDateDue()) << where;
        }
    }
    document.Close();
}

// Quad points: appended upper left, upper right, lower left, lower right; an empty list
// answers the rectangle's corners counter-clockwise without a mark; setting always marks.
TEST(PdfAnnotationGeometry, QuadPoints)
{
    RUV::CObjectPtr<CAnnotation> const p = Square({10, 20, 30, 40});
    EXPECT_EQ(Numbers(p->GetQuadPoints()), (std::vector<double>{10, 20, 30, 20, 30, 40, 10, 40}));
    EXPECT_FALSE(p->IsModified());
    // The answer is the annotation's own list.
    EXPECT_EQ(&p->GetQuadPoints(), &p->GetQuadPoints());

    RUV::CObjectPtr<CAnnotation> const q = Square({0, 0, 0, 0});
    EXPECT_TRUE(q->GetQuadPoints().empty());
    q->AddQuadPoints(CRect(0, 0, 0, 0));
    EXPECT_TRUE(q->GetQuadPoints().empty());
    EXPECT_TRUE(q->IsModified());
    EXPECT_TRUE(q->IsDateDue());
    q->AddQuadPoints(CRect(10, 20, 30, 40));
    EXPECT_EQ(Numbers(q->GetQuadPoints()), (std::vector<double>{10, 40, 30, 40, 10, 20, 30, 20}));
    // Numbers not normalised stay as given.
    CRect reversed;
    reversed = RUV::CRect(5, 6, 1, 2);
    q->AddQuadPoints(reversed);
    EXPECT_EQ(q->GetQuadPoints().size(), 16);
    EXPECT_EQ(Numbers(q->GetQuadPoints()).back(), 6);
    q->SetQuadPoints(CRect(1, 2, 3, 4));
    EXPECT_EQ(Numbers(q->GetQuadPoints()), (std::vector<double>{1, 4, 3, 4, 1, 2, 3, 2}));

    RUV::CObjectPtr<CAnnotation> const r = Square({10, 20, 30, 40});
    RUV::CBasicArray<double> points;
    for (double const d : {1.0, 2.0, 3.0})
        points.push_back(d);
    r->SetQuadPoints(points);
    EXPECT_EQ(Numbers(r->GetQuadPoints()), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(r->IsModified());
    // Its own list given back: unchanged, still marked.
    RUV::CObjectPtr<CAnnotation> const t = Square({0, 0, 1, 1});
    t->SetQuadPoints(t->GetQuadPoints());
    EXPECT_EQ(Numbers(t->GetQuadPoints()), (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_TRUE(t->IsModified());
    // The base writes no quad points.
    CObjectPtr const pDictionary(t->Store(nullptr));
    ASSERT_TRUE(RUV::IsObjectAddress(pDictionary.get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("QuadPoints").get()));
}

// Boxes of point lists and of lists of them, edges starting at 32768 and -32768.
TEST(PdfAnnotationGeometry, BoundingBoxes)
{
    auto const list = [](std::vector<double> const& numbers) {
        RUV::CBasicArray<double> a;
        for (double const d : numbers)
            a.push_back(d);
        return a;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct SCase {
        std::vector<double> points;
        std::vector<double> expected;
    };
    SCase const aCases[] = {
        {{1, 2, 3}, {1, 0, 3, 2}},
        {{}, {0, 0, 0, 0}},
        {{40000, 40000}, {32768, 32768, 40000, 40000}},
        {{-5, 7, 9, -3, 2, 2}, {-5, -3, 9, 7}},
        {{nan, 1, 2, nan}, {2, 1, 2, 1}},
    };
    for (SCase const& c : aCases) {
        RUV::CRect box;
        GetBBox(box, list(c.points));
        EXPECT_EQ(Numbers(box), c.expected);
    }
    RUV::CBasicArray<double> const a = list({10, 10, 20, 30}), b = list({-5, 15, 0, 18}), empty;
    RUV::CPtrArray<RUV::CBasicArray<double>*> lists;
    RUV::CRect box;
    GetBBox(box, lists);
    EXPECT_EQ(Numbers(box), (std::vector<double>{0, 0, 0, 0}));
    lists.Add(const_cast<RUV::CBasicArray<double>*>(&a));
    lists.Add(nullptr);
    lists.Add(const_cast<RUV::CBasicArray<double>*>(&b));
    GetBBox(box, lists);
    EXPECT_EQ(Numbers(box), (std::vector<double>{-5, 10, 20, 30}));
    // An empty list counts as the box at the origin.
    lists.Add(const_cast<RUV::CBasicArray<double>*>(&empty));
    GetBBox(box, lists);
    EXPECT_EQ(Numbers(box), (std::vector<double>{-5, 0, 20, 30}));
}
