// The Type 3 glyph-procedure type parser: d0 and d1 widths, the normalised box, the
// colouredness with and without the glyph-procedure option, later d0 or d1 overriding
// earlier ones, and the wrong operand counts that abort.
#include <rudadu/pdfdocinterp/pdfdoccharproctypeparser.h>
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include "pdfdocinterp/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pdfcontenttest::CDocFixture;
using pdfcontenttest::Fmt;
using pdfdoctest_interp::Codes;

// "false" or "coloured|shape width box".
std::string Type(CDocFixture& fx, std::string const& content, uint32_t option)
{
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes(content);
    PDFDOC::CCharProcTypeParser parser(&fx.document, pStream.get());
    bool bColoured = true;
    double dWidth = -1;
    RUV::CRect box(1, 2, 3, 4);
    if (!parser.ParseContent(bColoured, dWidth, box, option))
        return "false " + Fmt(dWidth) + " " + Fmt(box.left) + "," + Fmt(box.bottom) + "," + Fmt(box.right) + "," +
               Fmt(box.top);
    return std::string(bColoured ? "coloured" : "shape") + " " + Fmt(dWidth) + " " + Fmt(box.left) + "," +
           Fmt(box.bottom) + "," + Fmt(box.right) + "," + Fmt(box.top);
}

TEST(PdfdocCharProcType, DeclaredTypeWidthAndBox)
{
    struct {
        char const* szContent;
        uint32_t option;
        char const* szResult;
        char const* szCodes;
    } const cases[] = {
        {"0 0 d0 0 0 m 5 5 l S", 0, "coloured 0 1,2,3,4", ""},
        {"0 0 d0 0 0 m 5 5 l S", 4, "shape 0 1,2,3,4", ""},
        {"600 0 d0 1 0 0 rg 0 0 5 5 re f", 4, "coloured 600 1,2,3,4", ""},
        {"600 0 d0 /Sh sh", 4, "coloured 600 1,2,3,4", ""},
        {"600 0 d0 /X Do", 4, "coloured 600 1,2,3,4", ""},
        // A colour operator before d0 counts too.
        {"0.5 g 600 0 d0", 4, "coloured 600 1,2,3,4", ""},
        {"500 0 0 0 400 700 d1 0 0 m 5 5 l f", 0, "shape 500 0,0,400,700", ""},
        {"500 0 400 0 0 700 d1", 0, "shape 500 0,0,400,700", ""},
        {"500 0 400 700 0 0 d1", 4, "shape 500 0,0,400,700", ""},
        // Extra operands before the operator: the last ones count; the rest stay on the
        // stack and are reported at the end.
        {"9 9 500 0 0 0 400 700 d1", 0, "shape 500 0,0,400,700", "80410503"},
        // A later d0 or d1 overrides; a d0 keeps the box given.
        {"500 0 0 0 400 700 d1 300 0 d0", 0, "coloured 300 1,2,3,4", ""},
        {"300 0 d0 250 0 -10 -20 30 40 d1", 0, "shape 250 -10,-20,30,40", ""},
        {"0 0 m 5 5 l f", 0, "false -1 1,2,3,4", ""},
        {"", 0, "false -1 1,2,3,4", ""},
        {"500 0 0 0 400 d1", 0, "false -1 1,2,3,4", "80410503"},
        {"600 d0", 0, "false -1 1,2,3,4", "80410503"},
        {"[1 [2]] <</A 1>> 600 0 d0 [1 2] 0 d", 0, "coloured 600 1,2,3,4", ""},
    };
    for (auto const& c : cases) {
        CDocFixture fx;
        EXPECT_EQ(Type(fx, c.szContent, c.option), c.szResult) << c.szContent;
        EXPECT_EQ(Codes(fx.handler), c.szCodes) << c.szContent;
    }
}

// Operands that are not numbers read as 0, whatever the stack slot held before: a
// second parse of the same bytes answers as the first.
TEST(PdfdocCharProcType, NonNumericOperandsReadAsZero)
{
    CDocFixture fx;
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("/N 0 0 4 7 0 d1 0 0 m 41 70 l f");
    PDFDOC::CCharProcTypeParser parser(&fx.document, pStream.get());
    for (int i = 0; i < 2; ++i) {
        bool bColoured = true;
        double dWidth = -1;
        RUV::CRect box;
        EXPECT_TRUE(parser.ParseContent(bColoured, dWidth, box, 0));
        EXPECT_EQ(dWidth, 0) << i;
        EXPECT_EQ(box.right, 7) << i;
        EXPECT_EQ(box.top, 4) << i;
    }
}

TEST(PdfdocCharProcType, ParsesAgainFromTheStart)
{
    CDocFixture fx;
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("700 0 0 0 10 10 d1");
    PDFDOC::CCharProcTypeParser parser(&fx.document, pStream.get());
    for (int i = 0; i < 2; ++i) {
        bool bColoured = true;
        double dWidth = 0;
        RUV::CRect box;
        EXPECT_TRUE(parser.ParseContent(bColoured, dWidth, box, 0));
        EXPECT_FALSE(bColoured);
        EXPECT_EQ(dWidth, 700);
        EXPECT_EQ(box.right, 10);
    }
}

} // namespace
