// Colour spaces of the document layer: decoding, the device conversions, the cached
// transforms of the base through both engines, quantisation and the calibration getters.
#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruverror.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using DOC::CCMS;
using DOC::CColor;
using DOC::CColorSpace;
using Bytes = std::vector<unsigned char>;

// Stores the values in list order and counts them as it goes, starting from the count of a default
// CColor. Color({1, 0, 0}) sets components 0 to 2 and ends with a count of 3. The list must fit
// into m_aComponents, as nothing here checks its length.
CColor Color(std::initializer_list<double> values)
{
    CColor color;
    for (double v : values)
        color.m_aComponents[color.m_nCount++] = v;
    return color;
}

// A Lab space over the module's Lab profile with the ranges given.
class CTestLabSpace : public CColorSpace {
public:
    // The profile comes from pProfileCMS, by default the space's own module.
    CTestLabSpace(CCMS* pCMS, std::initializer_list<double> ranges, CCMS* pProfileCMS = nullptr) : CColorSpace(pCMS)
    {
        // The white point the Lab profile is made for: D50 as X, Y and Z, with Y scaled to 1.
        double const d50[3] = {0.9642, 1.0, 0.8249};
        // The profile belongs to the engine that makes it. Passing a second module therefore gives
        // a space whose own module cannot convert from its profile, which the failure test below
        // relies on.
        m_pProfile = (pProfileCMS ? pProfileCMS : pCMS)->CreateLabProfile(d50);
        m_iFormat = CCMS::eFmtLab8;
        // Two values per component, minimum then maximum, in the order L*, a*, b*. Colours are
        // scaled into bytes through them: with -128 to 127 an a* of 0 becomes the byte 128.
        for (double v : ranges)
            m_aRange.push_back(v);
    }

protected:
    int OnGetComponentsPerPixel() const override { return 3; }
    TType OnGetType() const override { return eLab; }
    char const* OnGetName() const override { return "Lab"; }
    char const* OnGetColorantName(int) const override { return nullptr; }
    bool OnIsMonochrome() const override { return false; }
    bool OnIsColor() const override { return true; }
};

// Deduces the concrete class, so the callers can write auto and still convert the same object to
// more than one of its base classes.
template <class T>
RUV::CObjectPtr<T> Make(T* p)
{
    return RUV::CObjectPtr<T>(p);
}

TEST(ColorSpace, DeviceSpacesDescribeThemselves)
{
    // The module is declared before the spaces because they keep a plain pointer to it. Locals are
    // destroyed in reverse order, so the spaces go first and the module last.
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    auto pGray = Make(new DOC::CDeviceGrayColorSpace(pCms.get()));
    auto pRGB = Make(new DOC::CDeviceRGBColorSpace(pCms.get()));
    auto pCMYK = Make(new DOC::CDeviceCMYKColorSpace(pCms.get()));
    // This space gets no module, which is why the checks on GetCMS and GetColorProfile below treat
    // type 8 separately.
    auto pYCC = Make(new DOC::CColorSpaceYCC(nullptr));
    // One object seen through two interfaces. Both must give the same type number, so the row
    // holds it once.
    struct TCase {
        CColorSpace* p;
        DOC::IDeviceColorSpace* pDevice;
        int type;
        char const* name;
        int n;
        char const* colorants[4];
        bool mono;
    } const cases[] = {
        {pGray.get(), pGray.get(), 0, "DeviceGray", 1, {"Gray"}, true},
        {pRGB.get(), pRGB.get(), 1, "DeviceRGB", 3, {"Red", "Green", "Blue"}, false},
        {pCMYK.get(), pCMYK.get(), 2, "DeviceCMYK", 4, {"Cyan", "Magenta", "Yellow", "Black"}, false},
        {pYCC.get(), pYCC.get(), 8, "YCbCr", 3, {"Y", "Cb", "Cr"}, false},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p->GetType(), c.type);
        EXPECT_EQ(c.pDevice->GetDeviceType(), c.type);
        EXPECT_STREQ(c.p->GetName(), c.name);
        EXPECT_EQ(c.p->GetComponentsPerPixel(), c.n);
        for (int i = 0; i < c.n; ++i)
            EXPECT_STREQ(c.p->GetColorantName(i), c.colorants[i]);
        // The indices just past either end of the valid ones give a null name rather than a read
        // outside the name table.
        EXPECT_EQ(c.p->GetColorantName(c.n), nullptr);
        EXPECT_EQ(c.p->GetColorantName(-1), nullptr);
        EXPECT_EQ(c.p->IsMonochrome(), c.mono);
        EXPECT_EQ(c.p->IsColor(), !c.mono);
        EXPECT_FALSE(c.p->IsInline());
        EXPECT_EQ(c.p->GetBase(), nullptr);
        EXPECT_EQ(c.p->GetAlternate(), nullptr);
        EXPECT_TRUE(c.p->GetLookup().empty());
        // The range holds a minimum and a maximum for each component, so DeviceCMYK has 8 entries
        // and DeviceGray has 2.
        EXPECT_EQ(c.p->GetRange().size(), static_cast<uint64_t>(2 * c.n));
        EXPECT_EQ(c.p->GetCMS(), c.type == 8 ? nullptr : pCms.get());
        EXPECT_EQ(c.p->GetColorProfile() != nullptr, c.type != 8);
        c.p->Finalize();
        // No calibration data.
        CColor color;
        RUV::CSlice<double> matrix;
        // Each getter runs in its own try block, so that the throw of one does not keep the next
        // from being called. A getter that returns normally is recorded as a failure and the loop
        // goes on.
        for (int nGetter = 0; nGetter < 4; ++nGetter) {
            try {
                if (nGetter == 0)
                    c.p->GetWhitePoint(color);
                else if (nGetter == 1)
                    c.p->GetBlackPoint(color);
                else if (nGetter == 2)
                    c.p->GetGamma(color);
                else
                    c.p->GetMatrix(matrix);
                ADD_FAILURE() << "no throw from getter " << nGetter;
            } catch (RUV::CError* pError) {
                EXPECT_EQ(pError->GetCode(), 0x8030FFFFu);
                // Errors are thrown as pointers to heap objects, so whoever catches one owns it
                // and has to delete it.
                delete pError;
            }
        }
    }
}

TEST(ColorSpace, DecodeAndDeviceConversions)
{
    // With the "none" engine the expected values can be written down and compared exactly. The
    // tests over "lcms" need tolerances or a reference transform instead.
    std::unique_ptr<CCMS> pCms(CCMS::Create("none", nullptr, nullptr));
    auto pGray = Make(new DOC::CDeviceGrayColorSpace(pCms.get()));
    auto pRGB = Make(new DOC::CDeviceRGBColorSpace(pCms.get()));
    auto pCMYK = Make(new DOC::CDeviceCMYKColorSpace(pCms.get()));
    auto pYCC = Make(new DOC::CColorSpaceYCC(nullptr));

    unsigned char const byte128 = 128;
    CColor color;
    ASSERT_TRUE(pGray->Decode(&byte128, color));
    EXPECT_EQ(color.m_nCount, 1);
    EXPECT_EQ(color.m_aComponents[0], 128 / 255.0);
    // Y covers 0 to 1 while Cb and Cr cover -0.5 to 0.5. The byte 0 in the middle therefore
    // decodes to -0.5 and the byte 255 at the end to 0.5.
    unsigned char const ycc[3] = {255, 0, 255};
    ASSERT_TRUE(pYCC->Decode(ycc, color));
    EXPECT_EQ(color.m_aComponents[0], 1.0);
    EXPECT_EQ(color.m_aComponents[1], -0.5);
    EXPECT_EQ(color.m_aComponents[2], 0.5);

    double rgb[3], cmyk[4], gray;
    // Gray values outside 0 to 1 are clamped, and NaN counts as 0. Black is the complement of the
    // clamped gray: 0.25 gives k = 0.75, and -0.2 gives k = 1.
    struct TGray {
        double g;
        double rgb, k;
    } const grays[] = {{-0.2, 0, 1}, {1.5, 1, 0}, {0.25, 0.25, 0.75}, {NAN, 0, 1}};
    for (TGray const& c : grays) {
        ASSERT_TRUE(pGray->ColorToRGB(Color({c.g}), rgb));
        EXPECT_EQ(rgb[0], c.rgb);
        EXPECT_EQ(rgb[2], c.rgb);
        ASSERT_TRUE(pGray->ColorToCMYK(Color({c.g}), cmyk));
        EXPECT_EQ(cmyk[0], 0.0);
        EXPECT_EQ(cmyk[3], c.k);
        ASSERT_TRUE(pGray->ColorToGray(Color({c.g}), gray));
        EXPECT_EQ(gray, c.rgb);
    }
    ASSERT_TRUE(pRGB->ColorToRGB(Color({-1, 0.5, 2}), rgb));
    EXPECT_EQ(rgb[0], 0.0);
    EXPECT_EQ(rgb[1], 0.5);
    EXPECT_EQ(rgb[2], 1.0);
    ASSERT_TRUE(pCMYK->ColorToCMYK(Color({0.1, 1.2, -3, 0.5}), cmyk));
    EXPECT_EQ(cmyk[1], 1.0);
    EXPECT_EQ(cmyk[2], 0.0);
    // Through the module: RGB to CMYK and to gray, CMYK to RGB.
    ASSERT_TRUE(pRGB->ColorToCMYK(Color({1, 0, 0}), cmyk));
    EXPECT_EQ(cmyk[0], 0.0);
    EXPECT_EQ(cmyk[1], 1.0);
    EXPECT_EQ(cmyk[2], 1.0);
    ASSERT_TRUE(pRGB->ColorToGray(Color({1, 1, 1}), gray));
    EXPECT_EQ(gray, 1.0);
    // The expected values agree with byte arithmetic on the complements that drops the fraction:
    // 255 - 128 = 127 for cyan and for black, so red is 127 * 127 / 255 = 63.25, kept as 63, and
    // green is 255 * 127 / 255 = 127.
    ASSERT_TRUE(pCMYK->ColorToRGB(Color({128 / 255.0, 0, 0, 128 / 255.0}), rgb));
    EXPECT_EQ(rgb[0], 63 / 255.0);
    EXPECT_EQ(rgb[1], 127 / 255.0);

    // The length of the expected output also sets the size of the buffer. In the YCC rows the byte
    // 128 decodes to a chroma of about 0.002, not 0, and that small offset takes green from 128
    // down to 127 while red and blue stay at 128.
    struct TRow {
        CColorSpace* p;
        CCMS::TColorFormat iFormat;
        Bytes in, out;
    } const rows[] = {
        {pGray.get(), CCMS::eFmtBGRA8, {0x40}, {0x40, 0x40, 0x40, 0xFF}},
        {pGray.get(), CCMS::eFmtRGB8, {0x40}, {0x40, 0x40, 0x40}},
        {pRGB.get(), CCMS::eFmtBGRA8, {10, 20, 30}, {30, 20, 10, 255}},
        {pRGB.get(), CCMS::eFmtRGB8, {10, 20, 30}, {10, 20, 30}},
        {pYCC.get(), CCMS::eFmtRGB8, {128, 128, 128}, {128, 127, 128}},
        {pYCC.get(), CCMS::eFmtBGRA8, {128, 128, 128}, {128, 127, 128, 255}},
        {pCMYK.get(), CCMS::eFmtRGB8, {255, 0, 0, 0}, {0, 255, 255}},
    };
    for (TRow const& c : rows) {
        // Filled with a value that no row expects, so a byte the conversion leaves unwritten, such
        // as the alpha of BGRA, shows up in the comparison.
        Bytes out(c.out.size(), 0xEE);
        ASSERT_TRUE(c.p->ColorToRGB(c.in.data(), out.data(), 1, c.iFormat));
        EXPECT_EQ(out, c.out) << c.p->GetName();
    }
    // Source and target are the same buffer, so the gray byte has to be read before the four ink
    // bytes are written over it. Black becomes 0xFF - 0x40 = 0xBF.
    unsigned char row[4] = {0x40, 0, 0, 0};
    ASSERT_TRUE(pGray->ColorToCMYK(row, row, 1));
    EXPECT_EQ(row[3], 0xBF);
    // Formats other than RGB and BGRA write nothing in the device spaces.
    unsigned char untouched[4] = {1, 2, 3, 4};
    EXPECT_TRUE(pRGB->ColorToRGB(untouched, untouched + 1, 1, CCMS::eFmtCMYK8));
    EXPECT_EQ(untouched[1], 2);

    unsigned char out[3];
    unsigned char const white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    // Zero chroma lies at 127.5 and is cut to 127, not rounded to 128. White's luma ends at 254
    // for the same kind of reason, so a change to rounding would alter these bytes.
    ASSERT_TRUE(pYCC->RGBToColor(white, out, 1));
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{254, 127, 127}));
    ASSERT_TRUE(pYCC->RGBToColor(black, out, 1));
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0, 127, 127}));
    // A row of no pixels is a success, not an error.
    EXPECT_TRUE(pYCC->RGBToColor(black, out, 0));
}

TEST(ColorSpace, FailuresLeaveTheOutputsUntouched)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    auto pYCC = Make(new DOC::CColorSpaceYCC(pCms.get()));
    // No conversion yields 7, since results lie between 0 and 1. Any output that still holds 7
    // after a failed call was therefore not written, not even in part.
    double rgb[3] = {7, 7, 7}, cmyk[4] = {7, 7, 7, 7}, gray = 7;
    EXPECT_FALSE(pYCC->ColorToCMYK(Color({0.5, 0, 0}), cmyk));
    EXPECT_FALSE(pYCC->ColorToGray(Color({0.5, 0, 0}), gray));
    EXPECT_EQ(cmyk[0], 7.0);
    EXPECT_EQ(gray, 7.0);
    // A profile of the other engine cannot be converted by the space's module.
    std::unique_ptr<CCMS> pNone(CCMS::Create("none", nullptr, nullptr));
    auto pForeign = Make(new CTestLabSpace(pCms.get(), {0, 100, -128, 127, -128, 127}, pNone.get()));
    EXPECT_FALSE(pForeign->ColorToRGB(Color({100, 0, 0}), rgb));
    EXPECT_FALSE(pForeign->ColorToCMYK(Color({100, 0, 0}), cmyk));
    EXPECT_EQ(rgb[0], 7.0);
    EXPECT_EQ(rgb[2], 7.0);
    EXPECT_EQ(cmyk[3], 7.0);
    auto pLab = Make(new CTestLabSpace(pCms.get(), {0, 100, -128, 127, -128, 127}));
    // The same array now receives a successful conversion, which shows that the earlier 7s were
    // really left alone. L* 100 with neutral a* and b* is white, so all three components come out
    // close to 1.
    ASSERT_TRUE(pLab->ColorToRGB(Color({100, 0, 0}), rgb));
    EXPECT_NEAR(rgb[0], 1.0, 0.01);
    EXPECT_NEAR(rgb[2], 1.0, 0.01);
    // Row formats outside the eight of the cache.
    unsigned char row[8] = {};
    // The two values just outside 0 to 7, one at either end. Both must be refused before they are
    // used to pick a cached transform.
    EXPECT_FALSE(pLab->ColorToRGB(row, row, 1, static_cast<CCMS::TColorFormat>(8)));
    EXPECT_FALSE(pLab->ColorToRGB(row, row, 1, static_cast<CCMS::TColorFormat>(-1)));
}

TEST(ColorSpace, QuantisationIsSafeForDegenerateRangesAndNaN)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("none", nullptr, nullptr));
    // Lab with /Range [0 0 0 0]: the a and b ranges are a single value.
    auto pLab = Make(new CTestLabSpace(pCms.get(), {0, 100, 0, 0, 0, 0}));
    auto pFull = Make(new CTestLabSpace(pCms.get(), {0, 100, -128, 127, -128, 127}));
    // Both results pass through the same bytes when the quantisation does what is expected, so
    // they can be compared for exact equality.
    double degenerate[3], reference[3];
    ASSERT_TRUE(pLab->ColorToRGB(Color({50, 0, 0}), degenerate));
    // a and b become the byte 0: a* = b* = -128.
    ASSERT_TRUE(pFull->ColorToRGB(Color({50, -128, -128}), reference));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(degenerate[i], reference[i]);
    // NaN has no place in the range and must become the lowest byte, the one an L* of 0 gives.
    // Converting a NaN to an integer directly would be undefined behaviour in C++.
    ASSERT_TRUE(pFull->ColorToRGB(Color({NAN, -128, -128}), degenerate));
    ASSERT_TRUE(pFull->ColorToRGB(Color({0, -128, -128}), reference));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(degenerate[i], reference[i]);
    auto pRGB = Make(new DOC::CDeviceRGBColorSpace(pCms.get()));
    double cmyk[4];
    ASSERT_TRUE(pRGB->ColorToCMYK(Color({NAN, NAN, NAN}), cmyk));
    // Three NaN components count as 0, which is black, so the black ink is full.
    EXPECT_EQ(cmyk[3], 1.0);
}

TEST(ColorSpace, TransformsAreMadeOncePerFormat)
{
    std::unique_ptr<CCMS> pCms(CCMS::Create("lcms", nullptr, nullptr));
    auto pCMYK = Make(new DOC::CDeviceCMYKColorSpace(pCms.get()));
    // Four zero bytes per pixel mean no ink, so the whole row is white. The output buffer is large
    // enough for the widest byte format used, four bytes a pixel, and is shared by the conversions
    // to BGRA and gray.
    std::vector<unsigned char> row(4 * 1000, 0);
    std::vector<unsigned char> out(4 * 1000, 0);
    std::vector<unsigned short> xyz(3 * 1000, 0);
    // Later passes ask the same space for the same formats again, so they run on what the first
    // pass left in the cache and must give the same results.
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(pCMYK->ColorToRGB(row.data(), out.data(), 1000, CCMS::eFmtBGRA8));
        // Read before the next call, because ColorToGray writes over the same buffer.
        EXPECT_EQ(out[3], 255);
        EXPECT_GE(out[0], 250);
        ASSERT_TRUE(pCMYK->ColorToGray(row.data(), out.data(), 1000));
        ASSERT_TRUE(pCMYK->ColorToXYZ(row.data(), xyz.data(), 1000));
    }
    // XYZ is stored in 16 bits with 0x8000 standing for 1.0. Index 1 is the Y of the first pixel,
    // which is 1 for white; the tolerance of 64 is about 0.002.
    EXPECT_NEAR(xyz[1], 0x8000, 64);
    // Black-point compensation set later reaches only new colour spaces.
    pCms->SetBlackPointCompensation(false);
    // RGB8 was not asked for in the passes above, so this transform is made by a space that
    // already existed when the setting of the module changed.
    ASSERT_TRUE(pCMYK->ColorToRGB(row.data(), out.data(), 1000, CCMS::eFmtRGB8));
}

// An engine that counts the profiles it makes: the module's own device profiles by space,
// and the profiles the device spaces ask it for.
template <class TEngine>
class CCountingCMS : public TEngine {
public:
    // Passes the arguments on unchanged, so one template serves engines with different
    // constructors: two profile paths for one, a single table for the other.
    template <class... TArgs>
    explicit CCountingCMS(TArgs... args) : TEngine(args...)
    {
    }

    using TEngine::HeldDeviceProfile;
    // Indexed by CCMS::TColorSpace, so its length has to cover the largest value of that
    // enumeration that is passed in.
    int m_aModuleMade[5] = {};
    int m_nSpaceMade = 0;

protected:
    DOC::CColorProfile* OnCreateDeviceProfile(CCMS::TColorSpace iColorSpace) override
    {
        // Counted before the engine runs, so an attempt that fails is counted as well.
        ++m_aModuleMade[iColorSpace];
        return TEngine::OnCreateDeviceProfile(iColorSpace);
    }
    DOC::CColorProfile* OnCreateGrayProfile() override
    {
        // The three overrides for the device spaces share one counter, as the tests need the total
        // and not the kind.
        ++m_nSpaceMade;
        return TEngine::OnCreateGrayProfile();
    }
    DOC::CColorProfile* OnCreatesRGBProfile() override
    {
        ++m_nSpaceMade;
        return TEngine::OnCreatesRGBProfile();
    }
    DOC::CColorProfile* OnCreateCMYKProfile() override
    {
        ++m_nSpaceMade;
        return TEngine::OnCreateCMYKProfile();
    }
};

using CCountingLcms = CCountingCMS<DOC::Clcms>;
using CCountingDefault = CCountingCMS<DOC::CDefaultCMS>;

// Rows through a transform between fresh profiles of the module (taken over): the profiles
// the module and the device spaces made when they were made, before they made them at first
// use.
Bytes Reference(CCMS& cms, DOC::CColorProfile* pFrom, DOC::CColorProfile* pTo, CCMS::TColorFormat iFrom,
                CCMS::TColorFormat iTo, Bytes const& in)
{
    std::unique_ptr<DOC::CColorProfile> const pSource(pFrom);
    std::unique_ptr<DOC::CColorProfile> const pTarget(pTo);
    // Declared after the two profiles it is made from, so it is destroyed before them.
    std::unique_ptr<DOC::CColorTransform> const pTransform(cms.CreateTransform(
        pSource.get(), pTarget.get(), iFrom, iTo, CCMS::eIntentRelativeColorimetric, true, true));
    // The pixel count follows from the input: 12 bytes of RGB are 4 pixels, which need 16 bytes of
    // CMYK.
    int const nCount = static_cast<int>(in.size()) / CCMS::GetPixelSize(iFrom);
    Bytes out(static_cast<size_t>(nCount * CCMS::GetPixelSize(iTo)), 0xEE);
    // A missing transform is a test failure here rather than a null dereference. ASSERT cannot be
    // used in a function that returns a value, so the 0xEE bytes go back and the comparison in the
    // caller fails too.
    EXPECT_TRUE(pTransform && pTransform->TransformColor(in.data(), out.data(), nCount));
    return out;
}

template <class TCounting>
void CheckProfilesAtFirstUse(TCounting& cms)
{
    ASSERT_TRUE(cms.IsValid());
    auto pGray = Make(new DOC::CDeviceGrayColorSpace(&cms));
    auto pRGB = Make(new DOC::CDeviceRGBColorSpace(&cms));
    auto pCMYK = Make(new DOC::CDeviceCMYKColorSpace(&cms));
    // Made, asked about, their own conversions run: no profile yet.
    double rgb[3];
    ASSERT_TRUE(pGray->ColorToRGB(Color({0.5}), rgb));
    unsigned char bgra[4];
    unsigned char const red[3] = {255, 0, 0};
    ASSERT_TRUE(pRGB->ColorToRGB(red, bgra, 1, CCMS::eFmtBGRA8));
    EXPECT_EQ(pCMYK->GetCMS(), &cms);
    EXPECT_EQ(pCMYK->GetComponentsPerPixel(), 4);
    EXPECT_EQ(cms.m_nSpaceMade, 0);
    // The loop needs the enumeration to run without gaps from eCSGray to eCSXYZ. HeldDeviceProfile
    // looks at what is held without making it; GetRGBProfile and its relatives would create the
    // profile and spoil the check.
    for (int i = CCMS::eCSGray; i <= CCMS::eCSXYZ; ++i) {
        EXPECT_EQ(cms.m_aModuleMade[i], 0) << i;
        EXPECT_EQ(cms.HeldDeviceProfile(static_cast<CCMS::TColorSpace>(i)), nullptr) << i;
    }

    // The first conversion makes the space's profile and the module's profile of the
    // target, nothing else, and gives the colours of eagerly made profiles.
    Bytes const rgbIn = {255, 0, 0, 0, 128, 255, 10, 20, 30, 255, 255, 255};
    Bytes cmykOut(16, 0xEE);
    ASSERT_TRUE(pRGB->ColorToCMYK(rgbIn.data(), cmykOut.data(), 4));
    // The counters are read before the first call of Reference, which asks the module for fresh
    // profiles of its own.
    EXPECT_EQ(cms.m_nSpaceMade, 1);
    EXPECT_EQ(cms.m_aModuleMade[CCMS::eCSCMYK], 1);
    EXPECT_EQ(cms.m_aModuleMade[CCMS::eCSGray] + cms.m_aModuleMade[CCMS::eCSRGB] + cms.m_aModuleMade[CCMS::eCSXYZ],
              0);
    EXPECT_EQ(cmykOut, Reference(cms, cms.CreatesRGBProfile(), cms.CreateCMYKProfile(), CCMS::eFmtRGB8,
                                 CCMS::eFmtCMYK8, rgbIn));

    Bytes const cmykIn = {0, 0, 0, 0, 200, 30, 90, 10, 0, 0, 0, 255, 128, 0, 0, 128};
    Bytes bgraOut(16, 0xEE);
    ASSERT_TRUE(pCMYK->ColorToRGB(cmykIn.data(), bgraOut.data(), 4, CCMS::eFmtBGRA8));
    EXPECT_EQ(bgraOut, Reference(cms, cms.CreateCMYKProfile(), cms.CreatesRGBProfile(), CCMS::eFmtCMYK8,
                                 CCMS::eFmtBGRA8, cmykIn));
    Bytes const grayIn = {0, 77, 200, 255};
    std::vector<unsigned short> xyz(12, 0xEEEE);
    ASSERT_TRUE(pGray->ColorToXYZ(grayIn.data(), xyz.data(), 4));
    // Reference works in bytes, so the 12 shorts are viewed as the 24 bytes they occupy. Both
    // sides were written on the same machine, so the byte order agrees.
    Bytes const xyzOut(reinterpret_cast<unsigned char const*>(xyz.data()),
                       reinterpret_cast<unsigned char const*>(xyz.data() + xyz.size()));
    EXPECT_EQ(xyzOut, Reference(cms, cms.CreateGrayProfile(), cms.CreateXYZProfile(), CCMS::eFmtGray8,
                                CCMS::eFmtXYZ16, grayIn));
    // Each made once and kept; the module's gray profile was never needed.
    for (int i = CCMS::eCSGray; i <= CCMS::eCSXYZ; ++i)
        EXPECT_EQ(cms.m_aModuleMade[i], i == CCMS::eCSGray ? 0 : 1) << i;
    // ColorToXYZ has already caused this profile to be made, so both calls must hand out the kept
    // object and leave the counter at 1.
    DOC::CColorProfile* const pXYZ = cms.GetXYZProfile();
    ASSERT_NE(pXYZ, nullptr);
    EXPECT_EQ(cms.GetXYZProfile(), pXYZ);
    EXPECT_EQ(cms.m_aModuleMade[CCMS::eCSXYZ], 1);
    ASSERT_NE(pGray->GetColorProfile(), nullptr);
    EXPECT_EQ(pGray->GetColorProfile(), pGray->GetColorProfile());
    EXPECT_EQ(pGray->GetColorProfile()->GetColorSpace(), CCMS::eCSGray);
    EXPECT_EQ(pCMYK->GetColorProfile()->GetColorSpace(), CCMS::eCSCMYK);
}

TEST(ColorSpace, ProfilesAreMadeAtFirstUse)
{
    {
        SCOPED_TRACE("lcms");
        CCountingLcms cms(nullptr, nullptr);
        // The module is a local of this block and the spaces are locals of the helper, so they are
        // gone before the module is destroyed.
        CheckProfilesAtFirstUse(cms);
    }
    {
        SCOPED_TRACE("none");
        CCountingDefault cms(nullptr);
        CheckProfilesAtFirstUse(cms);
    }
    {
        SCOPED_TRACE("neugebauer");
        CCountingDefault cms(DOC::CDefaultCMS::s_aBuiltinNeugebauer);
        CheckProfilesAtFirstUse(cms);
    }
    // A space without module has no profile to make.
    auto pLoose = Make(new DOC::CDeviceRGBColorSpace(nullptr));
    EXPECT_EQ(pLoose->GetColorProfile(), nullptr);
    double cmyk[4] = {7, 7, 7, 7};
    EXPECT_FALSE(pLoose->ColorToCMYK(Color({1, 0, 0}), cmyk));
    EXPECT_EQ(cmyk[0], 7.0);
}

// Configured profile files are still read when the module is made: they decide whether it
// is valid. The built-in profiles wait for their first use.
TEST(ColorSpace, ConfiguredProfilesAreReadWhenTheModuleIsMade)
{
    std::string const garbage = vorlex_test::ScratchPath("not-a-profile.icc");
    vorlex_test::WriteFile(garbage, std::string(300, 'x'));
    // From icc-profiles-free.
    char const szAdobeRGB[] = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
    // Both paths need the package installed. A path that does not exist counts as not configured,
    // so without the files the rows that use them would see a valid module with built-in profiles
    // and fail.
    char const szGray[] = "/usr/share/color/icc/Gray.icc";
    // bRGBHeld tells whether the module already has an RGB profile straight after it is made,
    // which is the case just for a configured file that was accepted.
    struct TCase {
        char const* name;
        char const* rgb;
        char const* cmyk;
        bool bValid;
        bool bRGBHeld;
    } const cases[] = {
        {"none configured", nullptr, nullptr, true, false},
        {"empty paths", "", "", true, false},
        {"missing files: the built-in profiles", "/nonexistent/rgb.icc", "/nonexistent/cmyk.icc", true, false},
        {"an RGB file", szAdobeRGB, nullptr, true, true},
        {"a gray profile as RGB", szGray, nullptr, false, false},
        {"no profile as RGB", garbage.c_str(), nullptr, false, false},
        {"no profile as CMYK", nullptr, garbage.c_str(), false, false},
        {"an RGB profile as CMYK", nullptr, szAdobeRGB, false, false},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CCountingLcms cms(c.rgb, c.cmyk);
        EXPECT_EQ(cms.IsValid(), c.bValid);
        EXPECT_EQ(cms.HeldDeviceProfile(CCMS::eCSRGB) != nullptr, c.bRGBHeld);
        EXPECT_EQ(cms.HeldDeviceProfile(CCMS::eCSCMYK), nullptr);
        // The counter sees built-in profiles made through OnCreateDeviceProfile. A profile read
        // from a file does not pass through there, so 0 is expected even in the row with the RGB
        // file.
        for (int i = CCMS::eCSGray; i <= CCMS::eCSXYZ; ++i)
            EXPECT_EQ(cms.m_aModuleMade[i], 0) << i;
        if (!c.bValid)
            continue;
        // The configured profile is the module's; the built-in ones come at first use.
        DOC::CColorProfile* const pRGB = cms.GetRGBProfile();
        ASSERT_NE(pRGB, nullptr);
        EXPECT_EQ(cms.m_aModuleMade[CCMS::eCSRGB], c.bRGBHeld ? 0 : 1);
        std::unique_ptr<DOC::CColorProfile> const pBuiltIn(DOC::ClcmsProfile::CreatesRGBProfile());
        // A fresh built-in profile serves as the yardstick: the module's RGB profile equals it
        // unless a file took its place.
        EXPECT_EQ(pRGB->IsEqual(pBuiltIn.get()), !c.bRGBHeld);
        ASSERT_NE(cms.GetCMYKProfile(), nullptr);
        EXPECT_EQ(cms.m_aModuleMade[CCMS::eCSCMYK], 1);
    }
}

} // namespace
