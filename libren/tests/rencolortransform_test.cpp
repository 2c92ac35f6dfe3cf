// Colour transformation: cache keys and sharing, the integer formulas of the device pairs
// (under a module that makes no transforms), extra bytes and alpha, tables of index
// spaces, tint transforms with and without their cache, integer colours, and managed
// conversions against Little CMS's transicc on the same profiles.
#include <libren/rencolortransform.h>

#include "ren_colour_testutil.h"

#include <libdoc/doccms.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace RENDOC;

namespace {

// The built-in engine refusing every transform: the path codes alone convert.
class CNoTransformCMS : public DOC::CDefaultCMS {
public:
    CNoTransformCMS() : DOC::CDefaultCMS(nullptr) {}

protected:
    // A null transform here leaves the colour transform without colour management, which
    // FormulasOfTheDevicePairs checks through HasColorManagement. With a working module the device
    // pairs would go through profiles, and the integer formulas could not be compared byte for
    // byte.
    DOC::CColorTransform* OnCreateTransform(DOC::CColorProfile*, DOC::CColorProfile*, TColorFormat, TColorFormat,
                                            TRenderingIntent, bool, bool) override
    {
        return nullptr;
    }
};

// Divides by 255 without a division, rounding down, for products of two bytes: 65025 (255 * 255)
// gives 65025 + 254 + 1 = 65280, and 65280 >> 8 = 255. 254 gives 0 and 255 gives 1. Expected
// values depend on this truncation, so rounding to nearest would put some of them off by one.
unsigned D(unsigned t)
{
    return (t + (t >> 8) + 1) >> 8;
}

// The formula table, one sample.
std::vector<unsigned char> Formula(int nPath, unsigned char const* i)
{
    // The high hex digit of a path code is the number of source components and the low digit that
    // of the destination. CMYK bytes are complemented on both sides: 255 is no ink, 0 is full ink.
    switch (nPath) {
    case 0x13:
        return {i[0], i[0], i[0]};
    case 0x14:
        // Gray goes into black ink alone. The three 255s mean no cyan, magenta or yellow, and the
        // gray byte is already the complement of the black ink, so 128 becomes 255, 255, 255, 128.
        return {255, 255, 255, i[0]};
    case 0x31:
        // The weights add up to 255, so white reaches exactly 255 * 255 and comes back as 255. For
        // 10, 200, 30 the sum is 760 + 30000 + 870 = 31630, which gives 124.
        return {static_cast<unsigned char>(D(76u * i[0] + 150u * i[1] + 29u * i[2]))};
    case 0x34: {
        // The largest channel becomes the complemented black, and the channels are then stretched
        // so that the largest reaches 255, which means no ink. For 10, 200, 30 the maximum is 200
        // and the result is 12, 255, 38, 200, each quotient truncated.
        unsigned const m = std::max({i[0], i[1], i[2]});
        // Black would divide by zero. It maps to four zeros, which is full ink in all four
        // channels, not black ink alone.
        if (m == 0)
            return {0, 0, 0, 0};
        return {static_cast<unsigned char>(255u * i[0] / m), static_cast<unsigned char>(255u * i[1] / m),
                static_cast<unsigned char>(255u * i[2] / m), static_cast<unsigned char>(m)};
    }
    case 0x41:
        // Luminance is truncated first and scaled by the complemented black afterwards. The two
        // divisions must stay separate: 10, 200, 30, 128 gives 124, then 124 * 128 = 15872, which
        // gives 62.
        return {static_cast<unsigned char>(D(D(76u * i[0] + 150u * i[1] + 29u * i[2]) * i[3]))};
    case 0x43:
        // Each channel is dimmed by the complemented black, so full black ink (0) makes the pixel
        // black whatever the other inks are.
        return {static_cast<unsigned char>(D(unsigned(i[0]) * i[3])), static_cast<unsigned char>(D(unsigned(i[1]) * i[3])),
                static_cast<unsigned char>(D(unsigned(i[2]) * i[3]))};
    }
    // An unlisted path yields an empty vector, which cannot equal a converted sample, so the
    // comparison fails instead of passing unnoticed.
    return {};
}

// Runs a whole buffer of packed samples through the transform, nIn bytes in and nOut bytes out for
// each. The sample count comes from an integer division, so trailing bytes that do not fill a
// sample are left out.
std::vector<unsigned char> Convert(CColorTransform const* p, std::vector<unsigned char> const& in, int nIn, int nOut)
{
    int const nCount = static_cast<int>(in.size()) / nIn;
    // The filler makes bytes the transform does not write show up as 0x5A rather than as a
    // plausible black.
    std::vector<unsigned char> out(static_cast<size_t>(nCount * nOut), 0x5A);
    // The destination comes before the source, in the buffers and in the strides. A stride of 0
    // means packed samples without extra bytes.
    p->Transform(out.data(), in.data(), 0, 0, nCount);
    return out;
}

// Splits the text at white space and keeps, in order, the tokens that are numbers from end to end.
// Words and mixed tokens such as 12abc drop out, so labels in a tool's output do not shift the
// values.
std::vector<double> Numbers(std::string const& text)
{
    std::vector<double> v;
    std::istringstream s(text);
    std::string token;
    while (s >> token) {
        char* end = nullptr;
        double const d = std::strtod(token.c_str(), &end);
        // strtod leaves end at the first character it could not use. Only a token consumed
        // completely has the terminating zero there.
        if (end && *end == 0)
            v.push_back(d);
    }
    return v;
}

std::string ReadableFile(char const* sz)
{
    return vorlex_test::ReadFile(sz);
}

} // namespace

// Uses two documents, so that device spaces of the same kind exist as different objects. That
// separates keys made from the kind of a space from keys made from its address.
TEST(RenColorTransform, KeysAndSharing)
{
    rentest::CObjects a({"[/Indexed /DeviceRGB 1 <FF000000FF00>]"});
    rentest::CObjects b({});
    ASSERT_TRUE(a.IsOpen() && b.IsOpen());
    PDF::CColorSpace* pGray = a.Device(0);
    PDF::CColorSpace* pRGB = a.Device(1);
    PDF::CColorSpace* pCMYK = a.Device(2);
    PDF::CColorSpace* pRGB2 = b.Device(1);
    PDF::CColorSpace* pGray2 = b.Device(0);
    // Space takes a PDF object number. The strings given to CObjects are numbered from 2 in their
    // order, which is also how references such as 4 0 R in the later tests find their streams.
    PDF::CColorSpace* pIndexed = a.Space(2);
    ASSERT_TRUE(pGray && pRGB && pCMYK && pRGB2 && pGray2 && pIndexed);
    ASSERT_NE(pRGB, pRGB2);

    CResources cache;
    // Pairs that need no conversion or cannot have one: the same object twice, a null on either
    // side, and distinct objects of one device kind. Create returns null for them and the key is
    // empty.
    struct {
        PDF::CColorSpace const* pSource;
        PDF::CColorSpace const* pDestination;
    } const none[] = {{pRGB, pRGB}, {nullptr, pRGB}, {pRGB, nullptr}, {pRGB, pRGB2}, {pGray, pGray2}, {pCMYK, pCMYK}};
    for (auto const& c : none) {
        EXPECT_EQ(CColorTransform::Create(cache, c.pSource, c.pDestination, eRenderingIntentPerceptual, true), nullptr);
        EXPECT_TRUE(CColorTransform::GetKey(c.pSource, c.pDestination, eRenderingIntentPerceptual, true).empty());
    }
    // Refused pairs must leave nothing behind, because the counts checked below start from an
    // empty cache.
    EXPECT_EQ(cache.GetCount(), 0u);

    // Unmanaged device pairs: one key by kinds, shared by every object of those kinds.
    EXPECT_EQ(CColorTransform::GetKey(pRGB, pGray, eRenderingIntentRelativeColorimetric, true), "CT-r01");
    EXPECT_EQ(CColorTransform::GetKey(pGray, pRGB, eRenderingIntentPerceptual, false), std::string("CT-T03"));
    // The two calls differ in document and in the optimise flag but agree in kinds and intent.
    // They must return the same object and leave one cache entry, so neither addresses nor the
    // flag may enter an unmanaged key.
    CColorTransform* p1 = CColorTransform::Create(cache, pRGB, pGray, eRenderingIntentRelativeColorimetric, true);
    CColorTransform* p2 = CColorTransform::Create(cache, pRGB2, pGray2, eRenderingIntentRelativeColorimetric, false);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1->GetPathCode(), 0x31);
    EXPECT_EQ(cache.GetCount(), 1u);

    // Managed ones carry the optimise digit and both addresses.
    char aAddresses[64];
    // The source address comes first and nothing separates the two. Because of the addresses, a
    // managed transform is shared only between calls with the same two space objects.
    std::snprintf(aAddresses, sizeof aAddresses, "%p%p", static_cast<void const*>(pRGB),
                  static_cast<void const*>(pCMYK));
    std::string expected = "CT-";
    // The character after the prefix is the path code plus 65. Here 0x34 is 52, and 52 + 65 = 117
    // is the letter u; in the same way 0x31 gave the r and 0x13 the T above.
    expected += static_cast<char>(0x34 + 65);
    expected += "120";
    EXPECT_EQ(CColorTransform::GetKey(pRGB, pCMYK, eRenderingIntentSaturation, false), expected + aAddresses);
    std::string key = CColorTransform::GetKey(pIndexed, pCMYK, eRenderingIntentAbsoluteColorimetric, true);
    // Three prefix characters, the path character and three digits make seven. Shorter keys must
    // stop the test here, before key[3] and substr read them.
    ASSERT_GE(key.size(), 7u);
    // 0xA4 + 65 is 229, which is negative where char is signed, hence the cast before comparing.
    EXPECT_EQ(static_cast<unsigned char>(key[3]), 0xA4 + 65);
    // The middle digit is the intent and the last one the optimise flag: absolute colorimetric
    // with the flag set gives 101, where saturation without it gave 120.
    EXPECT_EQ(key.substr(4, 3), "101");

    // A key holding something else is replaced by a transform.
    struct COther : IResource {};
    std::string const grayKey = CColorTransform::GetKey(pGray, pCMYK, eRenderingIntentPerceptual, true);
    cache.AddResource(grayKey, new COther);
    // Create finds a resource of another type under its own key. It must not hand that out as a
    // transform, and the entry has to be the new transform afterwards, so that later lookups
    // succeed.
    CColorTransform* p3 = CColorTransform::Create(cache, pGray, pCMYK, eRenderingIntentPerceptual, true);
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(cache.GetResource(grayKey), p3);
    EXPECT_EQ(p3->GetPathCode(), 0x14);
}

TEST(RenColorTransform, FormulasOfTheDevicePairs)
{
    rentest::CObjects doc({}, new CNoTransformCMS);
    ASSERT_TRUE(doc.IsOpen());
    PDF::CColorSpace* aSpaces[3] = {doc.Device(0), doc.Device(1), doc.Device(2)};
    int const aComponents[3] = {1, 3, 4};
    CResources cache;
    // A fixed seed gives the same samples in each run, so a failing sample index can be
    // reproduced.
    std::mt19937 random(94);
    for (int s = 0; s < 3; ++s)
        for (int d = 0; d < 3; ++d) {
            CColorTransform const* p =
                CColorTransform::Create(cache, aSpaces[s], aSpaces[d], eRenderingIntentRelativeColorimetric, true);
            // The code is the two component counts as hex digits: RGB to CMYK is 16 * 3 + 4 = 52,
            // or 0x34.
            int const nPath = 16 * aComponents[s] + aComponents[d];
            if (s == d) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr) << std::hex << nPath;
            EXPECT_EQ(p->GetPathCode(), nPath);
            // Guards the premise of the test: were a module transform in use, the comparison with
            // Formula would say nothing about the integer code.
            EXPECT_FALSE(p->HasColorManagement());
            std::vector<unsigned char> in(static_cast<size_t>(aComponents[s]) * 300);
            for (auto& b : in)
                b = static_cast<unsigned char>(random());
            // The extremes and a black sample of every kind.
            std::fill(in.begin(), in.begin() + aComponents[s], 0);
            // Sample 0 is all zeros and reaches the branch of 0x34 that avoids the division by
            // zero. Sample 1 is all 255 and gives the largest products, where a wrong division by
            // 255 would miss 255.
            std::fill(in.begin() + aComponents[s], in.begin() + 2 * aComponents[s], 255);
            std::vector<unsigned char> const out = Convert(p, in, aComponents[s], aComponents[d]);
            for (size_t i = 0; i < 300; ++i) {
                std::vector<unsigned char> const want = Formula(nPath, in.data() + i * aComponents[s]);
                ASSERT_EQ(std::vector<unsigned char>(out.begin() + static_cast<long>(i * aComponents[d]),
                                                     out.begin() + static_cast<long>((i + 1) * aComponents[d])),
                          want)
                    << std::hex << nPath << " sample " << std::dec << i;
            }
        }

    // The corner cases of the formulas.
    struct {
        // Indexes into aSpaces: 0 is gray, 1 is RGB, 2 is CMYK. The expected bytes are written out
        // by hand and do not come from Formula, so they hold even if that table is changed.
        int s, d;
        std::vector<unsigned char> in, out;
    } const cases[] = {
        {1, 2, {0, 0, 0}, {0, 0, 0, 0}},
        {1, 2, {255, 255, 255}, {255, 255, 255, 255}},
        {1, 0, {255, 255, 255}, {255}},
        {2, 1, {255, 255, 255, 0}, {0, 0, 0}},
        {2, 0, {255, 255, 255, 255}, {255}},
        {0, 2, {128}, {255, 255, 255, 128}},
    };
    for (auto const& c : cases) {
        CColorTransform const* p =
            CColorTransform::Create(cache, aSpaces[c.s], aSpaces[c.d], eRenderingIntentRelativeColorimetric, true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Convert(p, c.in, aComponents[c.s], aComponents[c.d]), c.out);
    }
}

TEST(RenColorTransform, ExtraBytesAndAlpha)
{
    rentest::CObjects doc({}, new CNoTransformCMS);
    CResources cache;
    CColorTransform const* p =
        CColorTransform::Create(cache, doc.Device(1), doc.Device(0), eRenderingIntentRelativeColorimetric, true);
    ASSERT_NE(p, nullptr);
    // The colour 10, 200, 30 is used in all the cases below and converts to 124.
    unsigned char const gray = static_cast<unsigned char>(D(76u * 10 + 150u * 200 + 29u * 30));
    struct {
        // A stride is the components plus the extra bytes in front of them. The source is RGB, so
        // a stride of 5 means two extra bytes; the destination is gray, so a stride of 3 means two
        // as well. Alpha is the first of these bytes and shape the second.
        unsigned long nSrcStride, nDstStride;
        std::vector<unsigned char> in, before, after;
    } const cases[] = {
        // Packed to packed.
        {0, 0, {10, 200, 30}, {7}, {gray}},
        // One extra byte (alpha) into two: the shape becomes 255.
        {4, 3, {90, 10, 200, 30}, {1, 2, 7}, {90, 255, gray}},
        // Two into two: both copied.
        {5, 3, {90, 40, 10, 200, 30}, {1, 2, 7}, {90, 40, gray}},
        // Alpha 0 keeps the colour, the extra bytes are still written.
        {5, 3, {0, 40, 10, 200, 30}, {1, 2, 7}, {0, 40, 7}},
        {4, 2, {0, 10, 200, 30}, {1, 7}, {0, 7}},
        // No extra bytes in the source: alpha and shape 255.
        {3, 3, {10, 200, 30}, {1, 2, 7}, {255, 255, gray}},
        // Three extra bytes read as none; a destination of three writes none.
        {6, 4, {0, 0, 0, 10, 200, 30}, {1, 2, 3, 7}, {1, 2, 3, gray}},
        // Strides shorter than the components convert nothing.
        {2, 1, {10, 200, 30}, {7}, {7}},
    };
    for (auto const& c : cases) {
        // Starting from the before bytes shows which ones the transform leaves alone, such as the
        // 7 that survives where alpha is 0.
        std::vector<unsigned char> out = c.before;
        // The destination stride goes first here, while the table lists the source stride first.
        p->Transform(out.data(), c.in.data(), c.nDstStride, c.nSrcStride, 1);
        EXPECT_EQ(out, c.after) << c.nSrcStride << " " << c.nDstStride;
    }

    // Integer colours: the count becomes the destination's.
    CColorI source;
    source.Set(doc.Device(1));
    source.m_aComponents[0] = 10;
    source.m_aComponents[1] = 200;
    source.m_aComponents[2] = 30;
    CColorI destination;
    // A leftover beyond the single gray component. The transform has to clear it, or colours that
    // look equal would differ in their unused components.
    destination.m_aComponents[5] = 9;
    p->Transform(destination, source);
    EXPECT_EQ(destination.m_nCount, 1u);
    EXPECT_EQ(destination.m_aComponents[0], gray);
    EXPECT_EQ(destination.m_aComponents[5], 0);
    // A colour without components still yields a full destination colour: the count stays 1 and
    // the 124 from the call before is replaced by 0.
    CColorI empty;
    p->Transform(destination, empty);
    EXPECT_EQ(destination.m_nCount, 1u);
    EXPECT_EQ(destination.m_aComponents[0], 0);
}

// Checks how a colour in floating point becomes bytes: scaled to 0..255, rounded, clamped, and
// complemented for spaces with four inks, whether DeviceCMYK or an ICCBased space whose profile
// data is unusable.
TEST(RenColorTransform, IntegerColours)
{
    std::string profile = ReadableFile("/usr/share/color/icc/sRGB.icc");
    rentest::CObjects doc({"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -50 50] >>]",
                           "[/ICCBased 4 0 R]", rentest::Stream("/N 4 /Alternate /DeviceCMYK", "not a profile"),
                           "[/ICCBased 6 0 R]", rentest::Stream("/N 3 /Alternate /DeviceRGB", profile)});
    ASSERT_TRUE(doc.IsOpen());
    struct {
        PDF::CColorSpace* pSpace;
        std::vector<double> in;
        // Worked values: CMYK 0.5 is 127.5, rounds to 128 and is complemented to 127. NaN counts
        // as 0, so as an ink it becomes 255. Lab components are scaled over their own ranges: L 50
        // of 100 gives 128, and b 50 in -50..50 gives 255.
        std::vector<unsigned char> out;
    } const cases[] = {
        {doc.Device(2), {0, 0, 0, 1}, {255, 255, 255, 0}},
        {doc.Device(2), {0.5, -3, 7, NAN}, {127, 255, 0, 255}},
        {doc.Device(0), {0.2}, {51}},
        {doc.Device(0), {1e300}, {255}},
        {doc.Device(1), {0.5, 0.25}, {128, 64, 0}},
        {doc.Space(2), {50, 0, 50}, {128, 128, 255}},
        {doc.Space(2), {0, -100, -1000}, {0, 0, 0}},
        {doc.Space(3), {0, 0.2, 1, 0}, {255, 204, 0, 255}},
        {doc.Space(5), {0, 0.2, 1}, {0, 51, 255}},
    };
    for (auto const& c : cases) {
        ASSERT_NE(c.pSpace, nullptr);
        PDF::CColor color;
        // The count follows the input, which may be shorter than the space needs. RGB given as
        // 0.5, 0.25 must still come out as three bytes, the missing one being 0.
        color.m_nCount = static_cast<int32_t>(c.in.size());
        for (size_t i = 0; i < c.in.size(); ++i)
            color.m_aComponents[i] = c.in[i];
        CColorI integer(c.pSpace, color);
        ASSERT_EQ(integer.m_nCount, c.out.size());
        EXPECT_EQ(std::vector<unsigned char>(integer.m_aComponents, integer.m_aComponents + integer.m_nCount), c.out)
            << c.pSpace->GetName();
    }
    CColorI none;
    none.Set(nullptr);
    EXPECT_EQ(none.m_nCount, 0u);
}

TEST(RenColorTransform, IndexSpacesAndTints)
{
    // Nine inputs and three outputs. The program using this dictionary pops the six topmost
    // values, so the first three colorants become red, green and blue unchanged.
    std::string nine = "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1]";
    rentest::CObjects doc(
        {"[/Indexed /DeviceCMYK 2 <00000000FF804020102030FF>]",
         "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.2 0.9 0.1 0.3] /N 1 >>]",
         "[/DeviceN [/A /B] /DeviceCMYK 5 0 R]",
         rentest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 2 copy add 2 div 0 }"),
         "[/DeviceN [/A /B /C /D /E /F /G /H /I] /DeviceRGB 7 0 R]",
         rentest::Stream(nine, "{ pop pop pop pop pop pop }"),
         "[/Separation /Gray /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.25] /N 1 >>]"},
        new CNoTransformCMS);
    ASSERT_TRUE(doc.IsOpen());
    PDF::CColorSpace* pIndexed = doc.Space(2);
    PDF::CColorSpace* pSeparation = doc.Space(3);
    PDF::CColorSpace* pDeviceN = doc.Space(4);
    PDF::CColorSpace* pNine = doc.Space(6);
    PDF::CColorSpace* pSeparationGray = doc.Space(8);
    ASSERT_TRUE(pIndexed && pSeparation && pDeviceN && pNine && pSeparationGray);
    CResources cache;
    PDF::CColorSpace* pCMYK = doc.Device(2);
    PDF::CColorSpace* pRGB = doc.Device(1);
    PDF::CColorSpace* pGray = doc.Device(0);

    // Tables of index spaces: the complemented base colour straight, or through the
    // base's transform.
    for (PDF::CColorSpace* pSource : {pIndexed, pSeparation})
        for (PDF::CColorSpace* pDestination : {pCMYK, pRGB, pGray}) {
            CColorTransform const* p =
                CColorTransform::Create(cache, pSource, pDestination, eRenderingIntentRelativeColorimetric, true);
            ASSERT_NE(p, nullptr);
            size_t const d = static_cast<size_t>(pDestination->GetComponentsPerPixel());
            // 0xA in the high digit marks a source read through a table of 256 entries; the low
            // digit is still the number of destination components.
            EXPECT_EQ(p->GetPathCode(), static_cast<int>(0xA0 + d));
            ASSERT_EQ(p->GetLookupTable().size(), 256 * d);
            // For CMYK the table holds the complemented base colour itself, so there is no second
            // step. For RGB and gray the expected value takes the same step from DeviceCMYK that
            // the table was filled with.
            CColorTransform const* pStep = pDestination == pCMYK ? nullptr
                                                                 : CColorTransform::Create(cache, pCMYK, pDestination,
                                                                                           eRenderingIntentRelativeColorimetric, false);
            std::vector<unsigned char> in(256);
            for (int i = 0; i < 256; ++i)
                in[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
            std::vector<unsigned char> const out = Convert(p, in, 1, static_cast<int>(d));
            for (int i = 0; i < 256; ++i) {
                unsigned char const index = static_cast<unsigned char>(i);
                unsigned char base[4];
                // The loop goes through all 256 byte values although the palette ends at index 2,
                // so the table must treat indexes past the end as ColorToAlternate does.
                ASSERT_TRUE(pSource->ColorToAlternate(&index, base, 1));
                for (auto& b : base)
                    b = static_cast<unsigned char>(255 - b);
                std::vector<unsigned char> want(base, base + 4);
                if (pStep)
                    want = Convert(pStep, want, 4, static_cast<int>(d));
                ASSERT_EQ(std::vector<unsigned char>(out.begin() + static_cast<long>(i * d),
                                                     out.begin() + static_cast<long>((i + 1) * d)),
                          want)
                    << pSource->GetName() << " into " << d << " index " << i;
            }
        }
    // The gray table reads one byte a sample whatever the strides say.
    CColorTransform const* pGrayTable =
        CColorTransform::Create(cache, pSeparationGray, pGray, eRenderingIntentRelativeColorimetric, true);
    ASSERT_NE(pGrayTable, nullptr);
    EXPECT_EQ(pGrayTable->GetPathCode(), 0xA1);
    unsigned char const row[4] = {0, 255, 0, 255};
    unsigned char outRow[4] = {};
    pGrayTable->Transform(outRow, row, 2, 2, 2);
    unsigned char const nFull = pGrayTable->GetLookupTable()[255];
    // Of each two-byte sample only the second byte goes through the table. The zeros expected in
    // bytes 0 and 2 are not table entries, since entry 0 is 255.
    EXPECT_EQ(std::vector<unsigned char>(outRow, outRow + 4), (std::vector<unsigned char>{0, nFull, 0, nFull}));
    EXPECT_EQ(pGrayTable->GetLookupTable()[0], 255);
    // Full tint is 0.25 in gray, and 0.25 * 255 = 63.75. The tolerance of 1 admits either way of
    // rounding.
    EXPECT_NEAR(nFull, 64, 1);

    // DeviceN of two: cached tints, complemented, then the alternate's transform.
    for (PDF::CColorSpace* pDestination : {pCMYK, pRGB}) {
        CColorTransform const* p =
            CColorTransform::Create(cache, pDeviceN, pDestination, eRenderingIntentRelativeColorimetric, true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetPathCode(), 0xFF);
        ASSERT_NE(p->GetTintFunction(), nullptr);
        // The alternate space is DeviceCMYK, so a second transform exists only when the
        // destination is of another kind.
        EXPECT_EQ(p->GetAlternateTransform() != nullptr, pDestination != pCMYK);
        size_t const d = static_cast<size_t>(pDestination->GetComponentsPerPixel());
        std::vector<unsigned char> in;
        // The first byte takes 7 values and the second 3. The pairs repeat after 21 samples, so
        // 200 samples hold exactly 21 different tints, which is the upper bound for the cache size
        // below.
        for (int i = 0; i < 200; ++i) {
            in.push_back(static_cast<unsigned char>((i * 37) % 7 * 40));
            in.push_back(static_cast<unsigned char>(i % 3 * 100));
        }
        std::vector<unsigned char> const out = Convert(p, in, 2, static_cast<int>(d));
        std::vector<unsigned char> alternate(4 * 200);
        ASSERT_TRUE(pDeviceN->ColorToAlternate(in.data(), alternate.data(), 200));
        for (auto& b : alternate)
            b = static_cast<unsigned char>(255 - b);
        std::vector<unsigned char> const want =
            pDestination == pCMYK ? alternate : Convert(p->GetAlternateTransform(), alternate, 4, 3);
        // The expected row comes from converting all the samples in one call, so cached tints must
        // give the same bytes as freshly computed ones.
        EXPECT_EQ(out, want);
        EXPECT_GT(p->GetTintFunction()->GetCacheSize(), 0u);
        EXPECT_LE(p->GetTintFunction()->GetCacheSize(), 21u);
    }

    // DeviceN of nine: one conversion of the row, nothing cached.
    CColorTransform const* pNineT =
        CColorTransform::Create(cache, pNine, pRGB, eRenderingIntentRelativeColorimetric, true);
    ASSERT_NE(pNineT, nullptr);
    // The alternate is DeviceRGB, the kind of the destination, so the tint results are the final
    // bytes. They are not complemented either, as that applies to CMYK only.
    EXPECT_EQ(pNineT->GetAlternateTransform(), nullptr);
    std::vector<unsigned char> in(9 * 50);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>(i * 11);
    std::vector<unsigned char> want(3 * 50);
    ASSERT_TRUE(pNine->ColorToAlternate(in.data(), want.data(), 50));
    EXPECT_EQ(Convert(pNineT, in, 9, 3), want);
    EXPECT_EQ(pNineT->GetTintFunction()->GetCacheSize(), 0u);
    // Alpha 0 is skipped by the tint path too.
    unsigned char sample[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char target[4] = {1, 2, 3, 4};
    // The strides are one alpha byte plus three components out, and one plus nine in. The alpha of
    // 0 is written to the target, whose colour bytes 2, 3, 4 stay.
    pNineT->Transform(target, sample, 4, 10, 1);
    EXPECT_EQ(std::vector<unsigned char>(target, target + 4), (std::vector<unsigned char>{0, 2, 3, 4}));
}

// Managed conversions against transicc with the same profiles, intent and black-point
// compensation.
TEST(RenColorTransform, ManagedAgainstTransicc)
{
    if (!vorlex_test::HaveTool("transicc"))
        GTEST_SKIP() << "transicc missing (liblcms2-utils)";
    std::string const srgb = ReadableFile("/usr/share/color/icc/sRGB.icc");
    if (srgb.empty())
        GTEST_SKIP() << "/usr/share/color/icc/sRGB.icc missing (icc-profiles-free)";
    std::string const folder = vorlex_test::NewScratchFolder("ren-icc");
    // The module's CMYK profile, also embedded as an ICCBased CMYK space.
    std::string const cmykPath = folder + "/cmyk.icc";
    {
        std::unique_ptr<DOC::ClcmsProfile> pCMYK(DOC::ClcmsProfile::CreateCMYKProfile());
        ASSERT_TRUE(pCMYK && pCMYK->SaveToFile(cmykPath.c_str()));
    }
    // Embedding the bytes just saved gives the document an ICCBased space with the same profile
    // data as the module's own CMYK profile.
    std::string const cmyk = vorlex_test::ReadFile(cmykPath);
    rentest::CObjects doc({"[/ICCBased 3 0 R]", rentest::Stream("/N 3", srgb),
                           "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 2.0 2.2] "
                           "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",
                           "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", "[/ICCBased 7 0 R]",
                           rentest::Stream("/N 4", cmyk)});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CColorSpace* pICC = doc.Space(2);
    PDF::CColorSpace* pCal = doc.Space(4);
    PDF::CColorSpace* pLab = doc.Space(5);
    PDF::CColorSpace* pICCCMYK = doc.Space(6);
    PDF::CColorSpace* pGray = doc.Device(0);
    PDF::CColorSpace* pRGB = doc.Device(1);
    PDF::CColorSpace* pCMYK = doc.Device(2);
    ASSERT_TRUE(pICC && pCal && pLab && pICCCMYK && pRGB && pCMYK && pGray);

    // Samples: a ramp per channel and scattered values.
    std::mt19937 random(7);
    // Gives 128 samples of n bytes. In the first 64 the channels take turns to carry the ramp i *
    // 4, while the others are shifted by 60 for each channel and wrap at 256; the remaining 64 are
    // random.
    auto samples = [&](int n) {
        std::vector<unsigned char> v;
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < n; ++c)
                v.push_back(static_cast<unsigned char>(c == i % n ? i * 4 : (i * 4 + 60 * c) % 256));
        for (int i = 0; i < 64 * n; ++i)
            v.push_back(static_cast<unsigned char>(random()));
        return v;
    };
    // Bytes as transicc reads and writes them for a profile of the space.
    auto toTransicc = [](DOC::CCMS::TColorSpace iSpace, unsigned char b, int c) -> double {
        switch (iSpace) {
        case DOC::CCMS::eCSCMYK:
            // Inks are percentages for transicc, with 100 as full ink, so the byte must be the
            // uncomplemented one.
            return b * 100.0 / 255.0;
        case DOC::CCMS::eCSLab:
            // L runs from 0 to 100, while a and b are the byte less 128, so byte 128 is neutral
            // and byte 0 is -128.
            return c == 0 ? b * 100.0 / 255.0 : b - 128.0;
        default:
            return b;
        }
    };
    // The way back for destination values. There is no Lab branch because none of the cases
    // converts into Lab; adding one would need it. An ink of 50 per cent becomes 127.5 and rounds
    // to 128.
    auto fromTransicc = [](DOC::CCMS::TColorSpace iSpace, double v) -> int {
        double const scaled = iSpace == DOC::CCMS::eCSCMYK ? v * 255.0 / 100.0 : v;
        return static_cast<int>(std::lround(std::clamp(scaled, 0.0, 255.0)));
    };
    struct {
        char const* szName;
        PDF::CColorSpace* pSource;
        PDF::CColorSpace* pDestination;
        TPDFRenderingIntent iIntent;
    } const cases[] = {
        {"ICC RGB to CMYK", pICC, pCMYK, eRenderingIntentRelativeColorimetric},
        {"ICC RGB to gray", pICC, pGray, eRenderingIntentPerceptual},
        {"CalRGB to RGB", pCal, pRGB, eRenderingIntentRelativeColorimetric},
        {"CalRGB to CMYK", pCal, pCMYK, eRenderingIntentSaturation},
        {"Lab to RGB", pLab, pRGB, eRenderingIntentRelativeColorimetric},
        {"Lab to CMYK", pLab, pCMYK, eRenderingIntentPerceptual},
        {"RGB to CMYK", pRGB, pCMYK, eRenderingIntentRelativeColorimetric},
        {"CMYK to RGB", pCMYK, pRGB, eRenderingIntentRelativeColorimetric},
        {"ICC CMYK to RGB", pICCCMYK, pRGB, eRenderingIntentRelativeColorimetric},
        {"ICC CMYK to gray", pICCCMYK, pGray, eRenderingIntentRelativeColorimetric},
        {"ICC CMYK to CMYK", pICCCMYK, pCMYK, eRenderingIntentAbsoluteColorimetric},
    };
    // Indexed by the intent's enumerator and giving the number for transicc's -t option, where 0
    // is perceptual, 1 relative, 2 saturation and 3 absolute colorimetric. The order must follow
    // the enumeration, or the two sides would be compared under different intents.
    int const aLcmsIntent[4] = {3, 1, 2, 0};
    CResources cache;
    int nFile = 0;
    for (auto const& c : cases) {
        for (bool bOptimize : {false, true}) {
            SCOPED_TRACE(std::string(c.szName) + (bOptimize ? " optimised" : ""));
            CColorTransform const* p = CColorTransform::Create(cache, c.pSource, c.pDestination, c.iIntent, bOptimize);
            ASSERT_NE(p, nullptr);
            // Without management the integer formulas would be compared with a profile conversion,
            // and the differences would mean nothing.
            ASSERT_TRUE(p->HasColorManagement());
            DOC::CColorProfile* pFrom = c.pSource->GetColorProfile();
            DOC::CColorProfile* pTo = c.pDestination->GetColorProfile();
            // This is the only increment of nFile in a pass; the names that follow reuse the
            // number, so the files of one pass belong together.
            std::string const from = folder + "/from" + std::to_string(++nFile) + ".icc";
            std::string const to = folder + "/to" + std::to_string(nFile) + ".icc";
            ASSERT_TRUE(pFrom->SaveToFile(from.c_str()));
            ASSERT_TRUE(pTo->SaveToFile(to.c_str()));
            int const s = c.pSource->GetComponentsPerPixel();
            int const d = c.pDestination->GetComponentsPerPixel();
            // Stays in transicc's sense, with 255 as full ink. Only the copy handed to the
            // transform is complemented, and its output is turned back before the comparison.
            std::vector<unsigned char> in = samples(s);
            int const nCount = static_cast<int>(in.size()) / s;
            // The renderer's CMYK is complemented.
            std::vector<unsigned char> ours(in);
            if (s == 4)
                for (auto& b : ours)
                    b = static_cast<unsigned char>(255 - b);
            std::vector<unsigned char> out(static_cast<size_t>(nCount * d));
            p->Transform(out.data(), ours.data(), 0, 0, nCount);
            if (d == 4)
                for (auto& b : out)
                    b = static_cast<unsigned char>(255 - b);

            std::string input;
            for (int i = 0; i < nCount; ++i) {
                for (int k = 0; k < s; ++k)
                    input += std::to_string(toTransicc(pFrom->GetColorSpace(), in[static_cast<size_t>(i * s + k)], k)) + " ";
                input += "\n";
            }
            std::string const inPath = folder + "/in" + std::to_string(nFile) + ".txt";
            vorlex_test::WriteFile(inPath, input);
            // -n asks for terse output and -b for black-point compensation. The exit status is not
            // read here: a failed run shows in the number of values checked below.
            std::string const text = vorlex_test::RunCommand(
                "transicc -n -b -t" + std::to_string(aLcmsIntent[c.iIntent]) + " -i" + vorlex_test::ShellQuote(from) +
                " -o" + vorlex_test::ShellQuote(to) + " < " + vorlex_test::ShellQuote(inPath) + " 2>/dev/null");
            std::vector<double> const values = Numbers(text);
            // One number per component of each sample is expected. The check also keeps the loop
            // below within out, which has the same length.
            ASSERT_EQ(values.size(), static_cast<size_t>(nCount * d)) << text.substr(0, 300);
            int nWorst = 0;
            for (size_t i = 0; i < values.size(); ++i) {
                int const want = fromTransicc(pTo->GetColorSpace(), values[i]);
                nWorst = std::max(nWorst, std::abs(want - out[i]));
            }
            // Little CMS's optimised 8-bit transforms interpolate a coarser grid.
            std::printf("%s%s: worst difference %d\n", c.szName, bOptimize ? " optimised" : "", nWorst);
            // Without optimisation a difference of one level is allowed for rounding. The wider
            // limit applies to the optimised transforms alone.
            EXPECT_LE(nWorst, bOptimize ? 32 : 1);
        }
    }
}
