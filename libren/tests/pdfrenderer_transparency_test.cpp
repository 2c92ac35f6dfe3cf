// The transparency checker: what in a resource dictionary counts as transparent, recursion
// into forms and coloured tiling patterns, the cache by object number, and the ends of
// recursion through forms and patterns that reach themselves again.
#include <libren/pdfrenderer_transparency.h>

#include "ren_colour_testutil.h"

#include <rudadu/syntax/pdfobject.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RENDOC;

namespace {

std::string Page(std::string const& resources)
{
    return "<< /Type /Page /MediaBox [0 0 10 10] /Resources << " + resources + " >> >>";
}

std::string Form(std::string const& resources)
{
    return rentest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << " + resources + " >>", "");
}

std::string Image(std::string const& entries)
{
    return rentest::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 " +
                               entries,
                           "\x80");
}

std::string Tiling(int nPaintType, std::string const& resources)
{
    return rentest::Stream("/PatternType 1 /PaintType " + std::to_string(nPaintType) +
                               " /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << " + resources + " >>",
                           "");
}

// Whether object 2 of a document of these objects (numbered from 2) is transparent.
bool Check(std::vector<std::string> const& objects)
{
    rentest::CObjects doc(objects);
    EXPECT_TRUE(doc.IsOpen());
    CTransparencyChecker checker;
    return checker.IsTransparent(doc.Object(2));
}

} // namespace

TEST(TransparencyChecker, GraphicsStates)
{
    struct CCase {
        char const* szState;
        bool bTransparent;
    } const cases[] = {
        {"<< /ca 1.0 /CA 1.0 /BM /Normal /SMask /None >>", false},
        {"<< /ca 0.5 >>", true},
        {"<< /CA 0.99 >>", true},
        {"<< /ca 1 >>", false},
        {"<< /BM /Multiply >>", true},
        {"<< /BM [/Multiply /Normal] >>", true},
        {"<< /BM [/Compatible] >>", false},
        {"<< /BM /Compatible >>", false},
        {"<< /BM [] >>", false},
        {"<< /SMask << /S /Luminosity /G 3 0 R >> >>", true},
        {"<< /SMask /None >>", false},
        {"<< /LW 3 /OP true >>", false},
    };
    for (CCase const& c : cases)
        EXPECT_EQ(Check({Page(std::string("/ExtGState << /A << /LW 1 >> /B ") + c.szState + " >>"), "<< >>"}),
                  c.bTransparent)
            << c.szState;
    // A state given by reference.
    EXPECT_TRUE(Check({Page("/ExtGState << /G 3 0 R >>"), "<< /ca 0.2 >>"}));
    // No resources, or nothing transparent in them.
    EXPECT_FALSE(Check({"<< /Type /Page >>"}));
    EXPECT_FALSE(Check({Page("/Font << >>")}));
}

TEST(TransparencyChecker, ImagesAndForms)
{
    struct CCase {
        char const* szName;
        std::string image;
        bool bTransparent;
    } const cases[] = {
        {"plain image", Image(""), false},
        {"colour-key mask", Image("/Mask [0 10]"), true},
        {"stencil mask", Image("/Mask 4 0 R"), true},
        {"soft mask", Image("/SMask 4 0 R"), true},
        {"SMaskInData 1", Image("/SMaskInData 1"), true},
        {"SMaskInData 0", Image("/SMaskInData 0"), false},
    };
    for (CCase const& c : cases) {
        EXPECT_EQ(Check({Page("/XObject << /Im 3 0 R >>"), c.image, Image("")}), c.bTransparent) << c.szName;
        // The same inside a form inside a form.
        EXPECT_EQ(Check({Page("/XObject << /F 3 0 R >>"), Form("/XObject << /G 4 0 R >>"),
                         Form("/XObject << /Im 5 0 R >>"), c.image, Image("")}),
                  c.bTransparent)
            << c.szName << " in forms";
    }
    // A form whose graphics state is transparent.
    EXPECT_TRUE(Check({Page("/XObject << /F 3 0 R >>"), Form("/ExtGState << /G << /BM /Screen >> >>")}));
}

// A form shared by two pages is examined once: the second page finds its result in the cache
// (shown by changing the form in between, which the second check does not see).
TEST(TransparencyChecker, CacheByObjectNumber)
{
    rentest::CObjects doc({Page("/XObject << /F 4 0 R /Im 5 0 R >>"), Page("/XObject << /F 4 0 R >>"),
                           Form("/ExtGState << /G << /LW 2 >> >>"), Image("")});
    ASSERT_TRUE(doc.IsOpen());
    CTransparencyChecker checker;
    EXPECT_FALSE(checker.IsTransparent(doc.Object(2)));
    EXPECT_EQ(checker.GetCachedCount(), 2);
    // The change is made in memory (the object marked changed, so it stays loaded).
    PDF::CObjectPtr const pForm = doc.Object(4);
    PDF::CObjectPtr const pStates = pForm->GetEntry("Resources")->GetEntry("ExtGState");
    ASSERT_TRUE(pStates->IsDictionary());
    pStates->GetEntry("G")->AddEntry("ca", PDF::CObjectPtr(new PDF::CRealObject(0.5)));
    ASSERT_EQ(doc.Object(4)->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("G")->GetEntry("ca")->GetRealValue(),
              0.5);
    EXPECT_FALSE(checker.IsTransparent(doc.Object(3)));
    EXPECT_EQ(checker.GetCachedCount(), 2);
    // A fresh checker sees the change.
    CTransparencyChecker fresh;
    EXPECT_TRUE(fresh.IsTransparent(doc.Object(3)));
}

// Forms and patterns that reach themselves again end: the locked inner reference is skipped.
TEST(TransparencyChecker, SelfReferencesEnd)
{
    // A form listing itself.
    EXPECT_FALSE(Check({Page("/XObject << /F 3 0 R >>"), Form("/XObject << /Me 3 0 R >>")}));
    // Two forms listing each other, the second also transparent.
    EXPECT_TRUE(Check({Page("/XObject << /F 3 0 R >>"), Form("/XObject << /G 4 0 R >>"),
                       Form("/XObject << /F 3 0 R >> /ExtGState << /S << /CA 0.5 >> >>")}));
    // A coloured tiling pattern whose resources reach the same pattern again.
    EXPECT_FALSE(Check({Page("/Pattern << /P 3 0 R >>"), Tiling(1, "/Pattern << /Again 3 0 R >>")}));
    // ... through a form, and the other way round.
    EXPECT_FALSE(Check({Page("/Pattern << /P 3 0 R >>"), Tiling(1, "/XObject << /F 4 0 R >>"),
                        Form("/Pattern << /P 3 0 R >>")}));
    EXPECT_FALSE(Check({Page("/XObject << /F 3 0 R >>"), Form("/Pattern << /P 4 0 R >>"),
                        Tiling(1, "/XObject << /F 3 0 R >>")}));
    // The pattern itself is the page-level object checked.
    rentest::CObjects doc({Tiling(1, "/Pattern << /Me 2 0 R >> /ExtGState << /G << /ca 0.1 >> >>")});
    ASSERT_TRUE(doc.IsOpen());
    CTransparencyChecker checker;
    EXPECT_TRUE(checker.IsTransparent(doc.Object(2)));
}

TEST(TransparencyChecker, ColouredPatternsOnly)
{
    std::string const transparent = "/ExtGState << /G << /ca 0.5 >> >>";
    EXPECT_TRUE(Check({Page("/Pattern << /P 3 0 R >>"), Tiling(1, transparent)}));
    EXPECT_FALSE(Check({Page("/Pattern << /P 3 0 R >>"), Tiling(2, transparent)}));
    EXPECT_FALSE(Check({Page("/Pattern << /Sh 3 0 R >>"),
                        "<< /PatternType 2 /Shading << /ShadingType 2 >> /ExtGState << /ca 0.5 >> >>"}));
    // A pattern's image with a soft mask.
    EXPECT_TRUE(Check({Page("/Pattern << /P 3 0 R >>"), Tiling(1, "/XObject << /Im 4 0 R >>"), Image("/SMask 5 0 R"),
                       Image("")}));
}

// Resources that nest very deeply or fan out along many paths are bounded: nesting beyond the
// depth limit is not examined, and patterns shared by many paths are examined once.
TEST(TransparencyChecker, DeepAndWideResourcesAreBounded)
{
    int const nForms = CTransparencyChecker::c_nMaxDepth + 20;
    std::vector<std::string> chain = {Page("/XObject << /F 3 0 R >>")};
    for (int i = 0; i < nForms; ++i)
        chain.push_back(Form("/XObject << /F " + std::to_string(4 + i) + " 0 R >>"));
    chain.push_back(Form("/ExtGState << /G << /ca 0.5 >> >>"));
    EXPECT_FALSE(Check(chain));
    // Near the top the same transparent form is found.
    EXPECT_TRUE(Check({Page("/XObject << /F 3 0 R >>"), Form("/XObject << /F 4 0 R >>"),
                       Form("/ExtGState << /G << /ca 0.5 >> >>")}));

    // 40 levels of patterns, each listing the next level twice: 2^40 paths, one pattern each.
    int const nLevels = 40;
    std::vector<std::string> fan = {Page("/Pattern << /A 3 0 R /B 3 0 R >>")};
    for (int i = 0; i < nLevels; ++i) {
        std::string const next = std::to_string(4 + i) + " 0 R";
        fan.push_back(Tiling(1, "/Pattern << /A " + next + " /B " + next + " >>"));
    }
    fan.push_back(Tiling(1, ""));
    EXPECT_FALSE(Check(fan));
}
