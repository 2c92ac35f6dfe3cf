// Blenders and blend modes: every blend function against a floating-point reference of the
// formulas of ISO 32000-1 11.3.5 on random bytes (one, three and four components), the
// compositing of the four group blenders against the reference's group formulas, and the
// exact integer edge cases: 127 over white, knockout weights, masks and their outside value,
// alpha-is-shape, transfer blocks, backdrop handling and the nonzero overprint mode.
#include <libren/renblender.h>

#include "ren_colour_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace RENDOC;

namespace {

// ---- The floating-point reference, colour values 0 to 1 -------------------------------

double RefLum(double const* c)
{
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

// Sets *pClipped when the colour comes near the ends of the range, where ClipColor moves
// the components (and the integer formulas' truncations show most).
void RefClip(double* c, bool* pClipped)
{
    double const l = RefLum(c);
    double const n = std::min({c[0], c[1], c[2]});
    double const x = std::max({c[0], c[1], c[2]});
    if (pClipped && (n < 0.02 || x > 0.98))
        *pClipped = true;
    if (n < 0)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * (1 - l) / (x - l);
}

void RefSetLum(double* c, double l, bool* pClipped)
{
    double const d = l - RefLum(c);
    for (int i = 0; i < 3; ++i)
        c[i] += d;
    RefClip(c, pClipped);
}

double RefSat(double const* c)
{
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

void RefSetSat(double* c, double s)
{
    int iMax = 0;
    int iMin = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[iMax])
            iMax = i;
        if (c[i] < c[iMin])
            iMin = i;
    }
    if (iMax == iMin) {
        c[0] = c[1] = c[2] = 0;
        return;
    }
    int const iMid = 3 - iMax - iMin;
    c[iMid] = (c[iMid] - c[iMin]) * s / (c[iMax] - c[iMin]);
    c[iMax] = s;
    c[iMin] = 0;
}

double RefSeparable(int iMode, double cb, double cs)
{
    switch (iMode) {
    case 0:
        return cs;
    case 1:
        return cb * cs;
    case 2:
        return cb + cs - cb * cs;
    case 3: // Overlay = HardLight with the arguments exchanged
        return RefSeparable(8, cs, cb);
    case 4:
        return std::min(cb, cs);
    case 5:
        return std::max(cb, cs);
    case 6:
        if (cb == 0)
            return 0;
        return cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
    case 7:
        if (cb == 1)
            return 1;
        return cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
    case 8:
        return cs <= 0.5 ? cb * 2 * cs : RefSeparable(2, cb, 2 * cs - 1);
    case 9: {
        if (cs <= 0.5)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        double const d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    case 10:
        return std::fabs(cb - cs);
    case 11:
        return cb + cs - 2 * cb * cs;
    }
    return cs;
}

// B(Cb, Cs) of every component of a pixel of n components.
std::vector<double> RefBlend(int iMode, std::vector<double> const& cb, std::vector<double> const& cs,
                             bool* pClipped = nullptr)
{
    size_t const n = cb.size();
    std::vector<double> out(n);
    if (iMode < 12) {
        for (size_t i = 0; i < n; ++i)
            out[i] = RefSeparable(iMode, cb[i], cs[i]);
        return out;
    }
    double b[3];
    double s[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = cb[n == 1 ? 0 : size_t(i)];
        s[i] = cs[n == 1 ? 0 : size_t(i)];
    }
    double r[3];
    switch (iMode) {
    case 12:
        std::copy(s, s + 3, r);
        RefSetSat(r, RefSat(b));
        RefSetLum(r, RefLum(b), pClipped);
        break;
    case 13:
        std::copy(b, b + 3, r);
        RefSetSat(r, RefSat(s));
        RefSetLum(r, RefLum(b), pClipped);
        break;
    case 14:
        std::copy(s, s + 3, r);
        RefSetLum(r, RefLum(b), pClipped);
        break;
    default:
        std::copy(b, b + 3, r);
        RefSetLum(r, RefLum(s), pClipped);
        break;
    }
    for (size_t i = 0; i < std::min<size_t>(n, 3); ++i)
        out[i] = r[i];
    if (n == 4)
        out[3] = iMode == 15 ? cs[3] : cb[3];
    return out;
}

// ---- Surfaces -----------------------------------------------------------------------------

// A surface of n colour components (without colour space for one component, DeviceRGB
// or DeviceCMYK otherwise) over the rectangle, all bytes 0.
CSurface MakeSurface(CRectI const& r, PDF::CColorSpace const* pSpace)
{
    CSurface s;
    s.Allocate(r, pSpace, 2, 0);
    return s;
}

void SetPixel(CSurface& s, int x, int y, std::vector<int> const& bytes)
{
    unsigned char* p = s.GetRow(uint64_t(y - s.m_rect.y0)) + uint64_t(x - s.m_rect.x0) * s.m_nComponents;
    for (size_t i = 0; i < bytes.size() && i < s.m_nComponents; ++i)
        p[i] = static_cast<unsigned char>(bytes[i]);
}

std::vector<int> GetPixel(CSurface const& s, int x, int y)
{
    unsigned char const* p = s.GetRow(uint64_t(y - s.m_rect.y0)) + uint64_t(x - s.m_rect.x0) * s.m_nComponents;
    return std::vector<int>(p, p + s.m_nComponents);
}

void Fill(CSurface& s, std::vector<int> const& bytes)
{
    for (int y = s.m_rect.y0; y < s.m_rect.y1; ++y)
        for (int x = s.m_rect.x0; x < s.m_rect.x1; ++x)
            SetPixel(s, x, y, bytes);
}

class BlenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.IsOpen());
        m_pGray = m_doc.Device(0);
        m_pRGB = m_doc.Device(1);
        m_pCMYK = m_doc.Device(2);
        ASSERT_TRUE(m_pGray && m_pRGB && m_pCMYK);
    }

    PDF::CColorSpace const* SpaceOf(int nComponents) const
    {
        switch (nComponents) {
        case 1:
            return m_pGray;
        case 3:
            return m_pRGB;
        case 4:
            return m_pCMYK;
        }
        return nullptr;
    }

    // One pixel of source over one pixel of target through an isolated non-knockout blender.
    std::vector<int> Over(std::vector<int> const& target, std::vector<int> const& source, CBlenderParameters const& p,
                          PDF::CColorSpace const* pSpace)
    {
        CSurface t = MakeSurface(CRectI(0, 0, 1, 1), pSpace);
        CSurface s = MakeSurface(CRectI(0, 0, 1, 1), pSpace);
        SetPixel(t, 0, 0, target);
        SetPixel(s, 0, 0, source);
        auto pBlender = CTransparentBlender::Create(t, nullptr, true, false);
        pBlender->SetParameters(p);
        pBlender->Blend(s);
        return GetPixel(t, 0, 0);
    }

    rentest::CObjects m_doc{{}};
    PDF::CColorSpace* m_pGray = nullptr;
    PDF::CColorSpace* m_pRGB = nullptr;
    PDF::CColorSpace* m_pCMYK = nullptr;
};

char const* const kModeNames[16] = {"Normal",     "Multiply",   "Screen",    "Overlay",    "Darken",     "Lighten",
                                    "ColorDodge", "ColorBurn",  "HardLight", "SoftLight",  "Difference", "Exclusion",
                                    "Hue",        "Saturation", "Color",     "Luminosity"};

} // namespace

// Every blend function bit for bit against a Python replica of the integer formulas, on
// all byte pairs for one component and random pixels of three and four.
TEST_F(BlenderTest, BlendFunctionsMatchTheIntegerReferenceExactly)
{
    std::string const script = vorlex_test::SourceRoot() + "/libren/tests/renblend_ref.py";
    int nStatus = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import sys' 2>/dev/null", &nStatus);
    if (nStatus != 0)
        GTEST_SKIP() << "python3 missing";
    std::mt19937 rng(1108);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string in;
    std::string ours;
    for (int iMode = 0; iMode < 16; ++iMode) {
        for (int n : {1, 2, 3, 4}) {
            int const nSamples = n == 1 ? 65536 : 6000;
            for (int k = 0; k < nSamples; ++k) {
                unsigned char b[6] = {0, 0, 0, 0, 0, 0};
                unsigned char src[6] = {0, 0, 0, 0, 0, 0};
                unsigned char o[6] = {0, 0, 0, 0, 0, 0};
                for (int i = 0; i < n; ++i) {
                    b[2 + i] = static_cast<unsigned char>(n == 1 ? k >> 8 : byte(rng));
                    src[2 + i] = static_cast<unsigned char>(n == 1 ? k & 255 : byte(rng));
                }
                in += static_cast<char>(iMode);
                in += static_cast<char>(n);
                in.append(reinterpret_cast<char*>(b + 2), size_t(n));
                in.append(reinterpret_cast<char*>(src + 2), size_t(n));
                BlendPixel(static_cast<TPDFBlendMode>(iMode), 2 + n, o, b, src);
                ours.append(reinterpret_cast<char*>(o + 2), size_t(n));
            }
        }
    }
    std::string const folder = vorlex_test::NewScratchFolder("ren-blend");
    vorlex_test::WriteFile(folder + "/in.bin", in);
    vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(script) + " " +
                                vorlex_test::ShellQuote(folder + "/in.bin") + " " +
                                vorlex_test::ShellQuote(folder + "/out.bin"),
                            &nStatus);
    ASSERT_EQ(nStatus, 0);
    std::string const want = vorlex_test::ReadFile(folder + "/out.bin");
    ASSERT_EQ(want.size(), ours.size());
    size_t nDiffer = 0;
    for (size_t i = 0; i < want.size(); ++i)
        nDiffer += want[i] != ours[i];
    EXPECT_EQ(nDiffer, 0u);
}

// Every blend function against the floating-point formulas on random bytes (all pairs for
// one component). The separable modes stay within one level, SoftLight within two (its dark
// half truncates twice). The non-separable modes use luminosity weights in 255ths and
// truncate in SetSat and ClipColor: within three levels where no clipping happens, and
// within 13 everywhere, with a mean error below one level.
TEST_F(BlenderTest, BlendFunctionsMatchTheFloatReference)
{
    std::mt19937 rng(95108);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int iMode = 0; iMode < 16; ++iMode) {
        for (int n : {1, 3, 4}) {
            double dWorst = 0;
            double dWorstUnclipped = 0;
            double dSum = 0;
            int nValues = 0;
            int const nSamples = n == 1 ? 65536 : 40000;
            for (int k = 0; k < nSamples; ++k) {
                unsigned char b[6] = {0, 0, 0, 0, 0, 0};
                unsigned char s[6] = {0, 0, 0, 0, 0, 0};
                unsigned char o[6] = {0, 0, 0, 0, 0, 0};
                for (int i = 0; i < n; ++i) {
                    b[2 + i] = static_cast<unsigned char>(n == 1 ? k >> 8 : byte(rng));
                    s[2 + i] = static_cast<unsigned char>(n == 1 ? k & 255 : byte(rng));
                }
                BlendPixel(static_cast<TPDFBlendMode>(iMode), 2 + n, o, b, s);
                std::vector<double> cb(static_cast<size_t>(n));
                std::vector<double> cs(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    cb[size_t(i)] = b[2 + i] / 255.0;
                    cs[size_t(i)] = s[2 + i] / 255.0;
                }
                bool bClipped = false;
                std::vector<double> const ref = RefBlend(iMode, cb, cs, &bClipped);
                for (int i = 0; i < n; ++i) {
                    double const e = std::fabs(o[2 + i] - ref[size_t(i)] * 255.0);
                    dWorst = std::max(dWorst, e);
                    if (!bClipped)
                        dWorstUnclipped = std::max(dWorstUnclipped, e);
                    dSum += e;
                    ++nValues;
                }
                ASSERT_EQ(o[0], 0);
                ASSERT_EQ(o[1], 0);
            }
            bool const bNonSeparable = iMode >= 12 && n > 1;
            double const dLimit = bNonSeparable ? 13.0 : iMode == 9 ? 2.0 : 1.0;
            double const dMean = bNonSeparable ? 1.0 : iMode == 9 ? 0.7 : 0.6;
            EXPECT_LE(dWorst, dLimit + 1e-9) << kModeNames[iMode] << " with " << n << " components";
            EXPECT_LE(dWorstUnclipped, (bNonSeparable ? 3.0 : dLimit) + 1e-9) << kModeNames[iMode] << " " << n;
            EXPECT_LT(dSum / nValues, dMean) << kModeNames[iMode] << " " << n;
        }
    }
}

// The isolated compositing formula of ISO 32000-1 (11.3.6 with 11.3.5's B) on random
// pixels: alpha exactly the integer union; over an opaque backdrop the colour is within a
// level of the blend function's own error, and within six levels at small alphas, where
// the truncated union and weights weigh most.
TEST_F(BlenderTest, IsolatedCompositingMatchesTheFloatReference)
{
    std::mt19937 rng(108);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int iMode = 0; iMode < 16; ++iMode) {
        for (int n : {1, 3, 4}) {
            double dWorst = 0;
            double dWorstOpaque = 0;
            for (int k = 0; k < 4000; ++k) {
                std::vector<int> t(size_t(2 + n));
                std::vector<int> s(size_t(2 + n));
                for (auto& v : t)
                    v = byte(rng);
                for (auto& v : s)
                    v = byte(rng);
                s[0] = std::max(s[0], 1);
                if (k % 2)
                    t[0] = 255;
                CBlenderParameters p;
                p.m_iBlendMode = static_cast<TPDFBlendMode>(iMode);
                std::vector<int> const r = Over(t, s, p, SpaceOf(n));
                double const ab = t[0] / 255.0;
                double const as = s[0] / 255.0;
                double const ar = ab + as - ab * as;
                ASSERT_EQ(r[0], Union(t[0], s[0]));
                ASSERT_EQ(r[1], Union(t[1], s[1]));
                std::vector<double> cb(static_cast<size_t>(n));
                std::vector<double> cs(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    cb[size_t(i)] = t[size_t(2 + i)] / 255.0;
                    cs[size_t(i)] = s[size_t(2 + i)] / 255.0;
                }
                std::vector<double> const B = RefBlend(iMode, cb, cs);
                for (int i = 0; i < n; ++i) {
                    double const c =
                        (1 - as / ar) * cb[size_t(i)] + as / ar * ((1 - ab) * cs[size_t(i)] + ab * B[size_t(i)]);
                    double const e = std::fabs(r[size_t(2 + i)] - c * 255.0);
                    dWorst = std::max(dWorst, e);
                    if (t[0] == 255)
                        dWorstOpaque = std::max(dWorstOpaque, e);
                }
            }
            bool const bNonSeparable = iMode >= 12 && n > 1;
            double const dOpaque = bNonSeparable ? 14.0 : iMode == 9 ? 2.5 : 2.0;
            EXPECT_LE(dWorstOpaque, dOpaque) << kModeNames[iMode] << " with " << n << " components";
            EXPECT_LE(dWorst, bNonSeparable ? 14.0 : 6.0) << kModeNames[iMode] << " with " << n << " components";
        }
    }
}

TEST_F(BlenderTest, IntegerPrimitivesAndModeEdgeCases)
{
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(Multiply(255, v), v);
        EXPECT_EQ(Multiply(v, 255), v);
        EXPECT_EQ(Screen(0, v), v);
        EXPECT_EQ(Union(0, v), v);
        EXPECT_EQ(Union(255, v), 255);
    }
    EXPECT_EQ(Multiply(1, 1), 0);
    EXPECT_EQ(Multiply(128, 255), 128);

    struct CCase {
        int iMode;
        int cb;
        int cs;
        int expected;
    };
    CCase const cases[] = {
        {11, 255, 255, 0},  // Exclusion of white on white
        {6, 1, 255, 255},   // ColorDodge with Cs = 255 and Cb > 0
        {6, 0, 255, 0},     // ... and Cb = 0
        {7, 254, 0, 0},     // ColorBurn with Cs = 0 and Cb < 255
        {7, 255, 0, 255},   // ... and Cb = 255
        {9, 64, 255, 128},  // SoftLight with Cs = 255: D8 of the root branch
        {9, 0, 100, 0},     // SoftLight dark half on black
        {9, 255, 100, 255}, // ... on white
        {1, 255, 77, 77},   // Multiply by white
        {2, 0, 77, 77},     // Screen of black
        {10, 30, 200, 170}, // Difference
        {4, 30, 200, 30},   {5, 30, 200, 200},
    };
    for (CCase const& c : cases) {
        unsigned char b[3] = {0, 0, static_cast<unsigned char>(c.cb)};
        unsigned char s[3] = {0, 0, static_cast<unsigned char>(c.cs)};
        unsigned char o[3] = {7, 9, 0};
        BlendPixel(static_cast<TPDFBlendMode>(c.iMode), 3, o, b, s);
        EXPECT_EQ(o[2], c.expected) << kModeNames[c.iMode] << " " << c.cb << " " << c.cs;
        EXPECT_EQ(o[0], 7);
        EXPECT_EQ(o[1], 9);
    }
    EXPECT_EQ(SoftLight(64, 255), 128);
}

// The non-separable modes on one component blend the gray as R = G = B; on two components
// (and more than four) they blend Normal; nothing beyond the pixel is read or written.
TEST_F(BlenderTest, NonSeparableModesOnOneAndTwoComponents)
{
    for (int iMode = 12; iMode < 16; ++iMode) {
        for (int cb : {0, 40, 128, 255}) {
            for (int cs : {0, 90, 200, 255}) {
                // One component, with guard bytes behind the pixel.
                unsigned char b[4] = {0, 0, static_cast<unsigned char>(cb), 0xEE};
                unsigned char s[4] = {0, 0, static_cast<unsigned char>(cs), 0xDD};
                unsigned char o[4] = {0, 0, 0, 0xCC};
                BlendPixel(static_cast<TPDFBlendMode>(iMode), 3, o, b, s);
                // Gray: Hue, Saturation and Color keep the backdrop, Luminosity takes the source.
                EXPECT_EQ(o[2], iMode == 15 ? cs : cb) << kModeNames[iMode];
                EXPECT_EQ(o[3], 0xCC);
                // Two components: Normal.
                unsigned char b2[5] = {0, 0, static_cast<unsigned char>(cb), 17, 0xEE};
                unsigned char s2[5] = {0, 0, static_cast<unsigned char>(cs), 33, 0xDD};
                unsigned char o2[5] = {0, 0, 0, 0, 0xCC};
                BlendPixel(static_cast<TPDFBlendMode>(iMode), 4, o2, b2, s2);
                EXPECT_EQ(o2[2], cs);
                EXPECT_EQ(o2[3], 33);
                EXPECT_EQ(o2[4], 0xCC);
            }
        }
    }
    // Through a one-component group: gray Luminosity over gray, full alpha.
    CBlenderParameters p;
    p.m_iBlendMode = PDF::ePDFBlendLuminosity;
    EXPECT_EQ(Over({255, 255, 40}, {255, 255, 200}, p, m_pGray), (std::vector<int>{255, 255, 200}));
    p.m_iBlendMode = PDF::ePDFBlendColor;
    EXPECT_EQ(Over({255, 255, 40}, {255, 255, 200}, p, m_pGray), (std::vector<int>{255, 255, 40}));
    // A surface of two components (no colour space of that size here: the layout alone).
    CSurface t;
    t.Allocate(CRectI(0, 0, 1, 1), nullptr, 3, 0);
    CSurface s;
    s.Allocate(CRectI(0, 0, 1, 1), nullptr, 3, 0);
    ASSERT_EQ(t.m_nComponents, 4u);
    SetPixel(t, 0, 0, {255, 255, 10, 20});
    SetPixel(s, 0, 0, {255, 255, 200, 100});
    auto pBlender = CTransparentBlender::Create(t, nullptr, true, false);
    p.m_iBlendMode = PDF::ePDFBlendHue;
    pBlender->SetParameters(p);
    pBlender->Blend(s);
    EXPECT_EQ(GetPixel(t, 0, 0), (std::vector<int>{255, 255, 200, 100}));
}

TEST_F(BlenderTest, CreateChoosesTheClassByIsolatedAndKnockout)
{
    CSurface t = MakeSurface(CRectI(0, 0, 2, 2), m_pRGB);
    CSurface b = MakeSurface(CRectI(0, 0, 2, 2), m_pRGB);
    auto p1 = CTransparentBlender::Create(t, nullptr, false, false);
    auto p2 = CTransparentBlender::Create(t, &b, false, false);
    auto p3 = CTransparentBlender::Create(t, &b, true, true);
    auto p4 = CTransparentBlender::Create(t, &b, false, true);
    auto p5 = CTransparentBlender::Create(t, &b, true, false);
    auto p6 = CTransparentBlender::Create(t, nullptr, false, true);
    EXPECT_TRUE(dynamic_cast<CIsolatedNonKnockoutBlender*>(p1.get()));
    EXPECT_TRUE(dynamic_cast<CNonIsolatedNonKnockoutBlender*>(p2.get()));
    EXPECT_TRUE(dynamic_cast<CIsolatedKnockoutBlender*>(p3.get()));
    EXPECT_TRUE(dynamic_cast<CNonIsolatedKnockoutBlender*>(p4.get()));
    EXPECT_TRUE(dynamic_cast<CIsolatedNonKnockoutBlender*>(p5.get()));
    EXPECT_TRUE(dynamic_cast<CIsolatedKnockoutBlender*>(p6.get()));
    EXPECT_EQ(p1->GetBackdrop(), nullptr);
    EXPECT_EQ(p2->GetBackdrop(), &b);
    EXPECT_EQ(p3->GetBackdrop(), nullptr);
    EXPECT_EQ(p4->GetBackdrop(), &b);
    EXPECT_EQ(p5->GetBackdrop(), nullptr);

    CBlenderParameters const defaults;
    EXPECT_EQ(defaults.m_transfer.size(), 0u);
    EXPECT_EQ(defaults.m_pMask, nullptr);
    EXPECT_EQ(defaults.m_iBlendMode, PDF::ePDFBlendNormal);
    EXPECT_EQ(defaults.m_dAlpha, 1.0);
    EXPECT_EQ(defaults.m_iOverprintMode, 0);
    EXPECT_FALSE(defaults.m_bOverprint);
    EXPECT_TRUE(defaults.m_bAlphaIsShape);
}

TEST_F(BlenderTest, NormalCompositingEdgeCases)
{
    CBlenderParameters p;
    // Opaque source over anything: the source colour, alpha 255, shape union.
    EXPECT_EQ(Over({77, 30, 1, 2, 3}, {255, 100, 10, 20, 30}, p, m_pRGB), (std::vector<int>{255, Union(30, 100), 10, 20, 30}));
    // Black at alpha 128 over opaque white: 127.
    EXPECT_EQ(Over({255, 255, 255, 255, 255}, {128, 128, 0, 0, 0}, p, m_pRGB),
              (std::vector<int>{255, 255, 127, 127, 127}));
    // Source alpha 0 leaves the target as it is, shape included.
    EXPECT_EQ(Over({10, 20, 30, 40, 50}, {0, 255, 9, 9, 9}, p, m_pRGB), (std::vector<int>{10, 20, 30, 40, 50}));
    // Constant alpha 0.5 on an opaque black source over white: A = 128.
    p.m_dAlpha = 0.5;
    EXPECT_EQ(Over({255, 0, 255, 255, 255}, {255, 255, 0, 0, 0}, p, m_pRGB), (std::vector<int>{255, 128, 127, 127, 127}));
    // Constant alpha 0: with alpha-is-shape off the shape still unites, nothing else moves.
    p.m_dAlpha = 0.0;
    p.m_bAlphaIsShape = false;
    EXPECT_EQ(Over({200, 10, 5, 6, 7}, {255, 100, 250, 250, 250}, p, m_pRGB),
              (std::vector<int>{200, Union(10, 100), 5, 6, 7}));
    p.m_bAlphaIsShape = true;
    EXPECT_EQ(Over({200, 10, 5, 6, 7}, {255, 100, 250, 250, 250}, p, m_pRGB), (std::vector<int>{200, 10, 5, 6, 7}));
    // Alpha-is-shape scales the source shape by the constant alpha.
    p.m_dAlpha = 0.5;
    EXPECT_EQ(Over({0, 0, 0, 0, 0}, {255, 255, 9, 9, 9}, p, m_pRGB)[1], 128);
    p.m_bAlphaIsShape = false;
    EXPECT_EQ(Over({0, 0, 0, 0, 0}, {255, 255, 9, 9, 9}, p, m_pRGB)[1], 255);
}

// The mask's coverage inside its rectangle, its outside value beyond it.
TEST_F(BlenderTest, MaskRegionAndOutsideValue)
{
    CSurface t = MakeSurface(CRectI(0, 0, 4, 1), m_pGray);
    CSurface s = MakeSurface(CRectI(0, 0, 4, 1), m_pGray);
    Fill(t, {255, 255, 255});
    Fill(s, {255, 255, 0});
    CRegion mask;
    mask.Allocate(CRectI(0, 0, 2, 1), eRegionMask, 0);
    mask.GetMask()[0] = 255;
    mask.GetMask()[1] = 128;
    for (int outside : {0, 255, 64}) {
        CRegion withOutside;
        withOutside.Allocate(CRectI(0, 0, 2, 1), eRegionMask, static_cast<unsigned char>(outside));
        std::memcpy(withOutside.GetMask(), mask.GetMask(), 2);
        CSurface target = t;
        CBlenderParameters p;
        p.m_pMask = &withOutside;
        auto pBlender = CTransparentBlender::Create(target, nullptr, true, false);
        pBlender->SetParameters(p);
        pBlender->Blend(s);
        EXPECT_EQ(GetPixel(target, 0, 0), (std::vector<int>{255, 255, 0}));
        EXPECT_EQ(GetPixel(target, 1, 0), (std::vector<int>{255, 255, 127}));
        int const c = 255 - outside; // d(255 * (255 - m)) = 255 - m
        EXPECT_EQ(GetPixel(target, 2, 0), (std::vector<int>{255, 255, c})) << outside;
        EXPECT_EQ(GetPixel(target, 3, 0)[2], c);
    }
    // A rectangle mask: full inside, outside value beyond; shape scaled only with alpha-is-shape.
    CRegion rect;
    rect.Allocate(CRectI(0, 0, 1, 1), eRegionRectangle, 0);
    CSurface target = MakeSurface(CRectI(0, 0, 4, 1), m_pGray);
    CBlenderParameters p;
    p.m_pMask = &rect;
    p.m_bAlphaIsShape = false;
    auto pBlender = CTransparentBlender::Create(target, nullptr, true, false);
    pBlender->SetParameters(p);
    pBlender->Blend(s);
    EXPECT_EQ(GetPixel(target, 0, 0), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(GetPixel(target, 1, 0), (std::vector<int>{0, 255, 0}));
}

// Transfer blocks: 0 to 2 for RGB, 0 to 3 for CMYK, 3 for gray; none for two components.
TEST_F(BlenderTest, TransferBlocksByComponentCount)
{
    CBlenderParameters p;
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 256; ++i)
            p.m_transfer.push_back(static_cast<unsigned char>(block * 10 + (i == 100 ? 1 : 0)));
    ASSERT_EQ(p.m_transfer.size(), 1024u);
    EXPECT_EQ(Over({0, 0, 0, 0, 0}, {255, 255, 100, 100, 100}, p, m_pRGB), (std::vector<int>{255, 255, 1, 11, 21}));
    EXPECT_EQ(Over({0, 0, 0, 0, 0, 0}, {255, 255, 100, 5, 100, 100}, p, m_pCMYK),
              (std::vector<int>{255, 255, 1, 10, 21, 31}));
    EXPECT_EQ(Over({0, 0, 0}, {255, 255, 100}, p, m_pGray), (std::vector<int>{255, 255, 31}));
    CSurface t;
    t.Allocate(CRectI(0, 0, 1, 1), nullptr, 3, 0);
    CSurface s;
    s.Allocate(CRectI(0, 0, 1, 1), nullptr, 3, 0);
    SetPixel(s, 0, 0, {255, 255, 100, 100});
    auto pBlender = CTransparentBlender::Create(t, nullptr, true, false);
    pBlender->SetParameters(p);
    pBlender->Blend(s);
    EXPECT_EQ(GetPixel(t, 0, 0), (std::vector<int>{255, 255, 100, 100}));
    // A table of any other size counts as none.
    CBlenderParameters q;
    q.m_transfer.push_back(9);
    EXPECT_EQ(Over({0, 0, 0}, {255, 255, 100}, q, m_pGray), (std::vector<int>{255, 255, 100}));
}

TEST_F(BlenderTest, IsolatedKnockout)
{
    CSurface t = MakeSurface(CRectI(0, 0, 1, 1), m_pGray);
    auto pBlender = CTransparentBlender::Create(t, nullptr, true, true);
    CBlenderParameters p;
    p.m_iBlendMode = PDF::ePDFBlendMultiply; // no effect in a knockout group without backdrop
    pBlender->SetParameters(p);
    CSurface s = MakeSurface(CRectI(0, 0, 1, 1), m_pGray);
    SetPixel(s, 0, 0, {200, 255, 50});
    pBlender->Blend(s);
    EXPECT_EQ(GetPixel(t, 0, 0), (std::vector<int>{200, 255, 50}));
    // A second element of full shape replaces the first completely.
    SetPixel(s, 0, 0, {90, 255, 210});
    pBlender->Blend(s);
    EXPECT_EQ(GetPixel(t, 0, 0), (std::vector<int>{90, 255, 210}));
    // Shape 128 and alpha 128 over alpha 255: alpha 128 + 127, weights Kp = 127, Ks = 128.
    SetPixel(t, 0, 0, {255, 255, 0});
    SetPixel(s, 0, 0, {128, 128, 255});
    p.m_bAlphaIsShape = false;
    pBlender->SetParameters(p);
    pBlender->Blend(s);
    int const Kp = 255 * 127 / 255;
    int const Ks = 255 * 128 / 255;
    EXPECT_EQ(Kp, 127);
    EXPECT_EQ(Ks, 128);
    EXPECT_EQ(GetPixel(t, 0, 0), (std::vector<int>{255, 255, 128}));
    // Shape 0 adds the alpha, clamped to a byte.
    SetPixel(t, 0, 0, {200, 0, 0});
    SetPixel(s, 0, 0, {100, 0, 255});
    pBlender->Blend(s);
    EXPECT_EQ(GetPixel(t, 0, 0)[0], 255);
}

// AddBackdrop copies the backdrop's colour where it has alpha; RemoveBackdrop of an untouched
// group gives back alpha 0 with the backdrop's colour; a painted group composited onto its
// backdrop matches painting the element onto the backdrop directly.
TEST_F(BlenderTest, NonIsolatedBackdrop)
{
    CSurface backdrop = MakeSurface(CRectI(0, 0, 3, 1), m_pRGB);
    SetPixel(backdrop, 0, 0, {255, 255, 10, 20, 30});
    SetPixel(backdrop, 1, 0, {0, 0, 99, 99, 99});
    SetPixel(backdrop, 2, 0, {128, 255, 200, 100, 50});
    CSurface group = MakeSurface(CRectI(0, 0, 3, 1), m_pRGB);
    auto pBlender = CTransparentBlender::Create(group, &backdrop, false, false);
    pBlender->AddBackdrop();
    EXPECT_EQ(GetPixel(group, 0, 0), (std::vector<int>{0, 0, 10, 20, 30}));
    EXPECT_EQ(GetPixel(group, 1, 0), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(GetPixel(group, 2, 0), (std::vector<int>{0, 0, 200, 100, 50}));
    pBlender->RemoveBackdrop();
    EXPECT_EQ(GetPixel(group, 0, 0), (std::vector<int>{0, 0, 10, 20, 30}));

    // Random elements: (group over backdrop) ≈ (element over backdrop).
    std::mt19937 rng(30108);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int iMode : {0, 1, 2, 10, 12, 15}) {
        int nWorst = 0;
        int nWorstOpaque = 0;
        for (int k = 0; k < 2000; ++k) {
            std::vector<int> b0 = {byte(rng), byte(rng), byte(rng), byte(rng), byte(rng)};
            std::vector<int> src = {std::max(1, byte(rng)), 255, byte(rng), byte(rng), byte(rng)};
            b0[0] = k % 2 ? 255 : std::max(b0[0], 1);
            CSurface bd = MakeSurface(CRectI(0, 0, 1, 1), m_pRGB);
            SetPixel(bd, 0, 0, b0);
            CSurface g = MakeSurface(CRectI(0, 0, 1, 1), m_pRGB);
            CSurface s = MakeSurface(CRectI(0, 0, 1, 1), m_pRGB);
            SetPixel(s, 0, 0, src);
            auto pNI = CTransparentBlender::Create(g, &bd, false, false);
            CBlenderParameters p;
            p.m_iBlendMode = static_cast<TPDFBlendMode>(iMode);
            pNI->SetParameters(p);
            pNI->AddBackdrop();
            pNI->Blend(s);
            pNI->RemoveBackdrop();
            ASSERT_EQ(GetPixel(g, 0, 0)[0], src[0]);
            // The group onto the backdrop, Normal.
            std::vector<int> const viaGroup = Over(b0, GetPixel(g, 0, 0), CBlenderParameters(), m_pRGB);
            std::vector<int> const direct = Over(b0, src, p, m_pRGB);
            EXPECT_EQ(viaGroup[0], direct[0]);
            for (int i = 2; i < 5; ++i) {
                int const e = std::abs(viaGroup[size_t(i)] - direct[size_t(i)]);
                nWorst = std::max(nWorst, e);
                if (b0[0] == 255)
                    nWorstOpaque = std::max(nWorstOpaque, e);
            }
        }
        EXPECT_LE(nWorstOpaque, 2) << kModeNames[iMode];
        EXPECT_LE(nWorst, 6) << kModeNames[iMode];
    }
}

// A non-isolated knockout group: each element is composited with the group's backdrop and
// knocks out the earlier ones by its shape.
TEST_F(BlenderTest, NonIsolatedKnockout)
{
    CSurface bd = MakeSurface(CRectI(0, 0, 1, 1), m_pGray);
    SetPixel(bd, 0, 0, {255, 255, 200});
    CSurface g = MakeSurface(CRectI(0, 0, 1, 1), m_pGray);
    auto pBlender = CTransparentBlender::Create(g, &bd, false, true);
    CBlenderParameters p;
    p.m_iBlendMode = PDF::ePDFBlendMultiply;
    pBlender->SetParameters(p);
    pBlender->AddBackdrop();
    CSurface s = MakeSurface(CRectI(0, 0, 1, 1), m_pGray);
    SetPixel(s, 0, 0, {255, 255, 100});
    pBlender->Blend(s);
    // Multiply 200 × 100 against the backdrop.
    EXPECT_EQ(GetPixel(g, 0, 0), (std::vector<int>{255, 255, Multiply(200, 100)}));
    // A second one knocks the first out: again against the backdrop, not the first element.
    SetPixel(s, 0, 0, {255, 255, 50});
    pBlender->Blend(s);
    EXPECT_EQ(GetPixel(g, 0, 0), (std::vector<int>{255, 255, Multiply(200, 50)}));
    // Half alpha of full shape against the opaque backdrop: half the backdrop, half the blend.
    SetPixel(s, 0, 0, {128, 255, 0});
    p.m_iBlendMode = PDF::ePDFBlendNormal;
    pBlender->SetParameters(p);
    pBlender->Blend(s);
    std::vector<int> const r = GetPixel(g, 0, 0);
    EXPECT_EQ(r[0], 128);
    EXPECT_NEAR(r[2], 200 * 127 / 255, 1);
}

// CMYK with overprint mode 1: a source component without ink keeps the backdrop's.
TEST_F(BlenderTest, CmykOverprintModeOne)
{
    CBlenderParameters p;
    p.m_iOverprintMode = 1;
    p.m_bOverprint = true;
    // Cyan only (complemented: 0 = full ink, 255 = none) over a magenta backdrop.
    std::vector<int> const target = {255, 255, 255, 60, 255, 200};
    std::vector<int> const source = {255, 255, 0, 255, 255, 255};
    EXPECT_EQ(Over(target, source, p, m_pCMYK), (std::vector<int>{255, 255, 0, 60, 255, 200}));
    // Mode 0: the source paints its no-ink components too.
    p.m_iOverprintMode = 0;
    EXPECT_EQ(Over(target, source, p, m_pCMYK), (std::vector<int>{255, 255, 0, 255, 255, 255}));
    // Not a CMYK group: mode 1 has no effect.
    p.m_iOverprintMode = 1;
    EXPECT_EQ(Over({255, 255, 255, 60, 255}, {255, 255, 0, 255, 255}, p, m_pRGB),
              (std::vector<int>{255, 255, 0, 255, 255}));
    // Over a transparent backdrop no-ink stays no ink.
    EXPECT_EQ(Over({0, 0, 7, 7, 7, 7}, source, p, m_pCMYK), (std::vector<int>{255, 255, 0, 255, 255, 255}));
    // With Multiply the overprinted colour is what is blended.
    p.m_iBlendMode = PDF::ePDFBlendMultiply;
    EXPECT_EQ(Over(target, source, p, m_pCMYK), (std::vector<int>{255, 255, 0, Multiply(60, 60), 255, Multiply(200, 200)}));
}

// Only the intersection is visited; a source of another layout is no layer of the group.
TEST_F(BlenderTest, RectanglesAndLayouts)
{
    CSurface t = MakeSurface(CRectI(0, 0, 4, 4), m_pGray);
    CSurface s = MakeSurface(CRectI(2, 2, 6, 6), m_pGray);
    Fill(s, {255, 255, 9});
    auto pBlender = CTransparentBlender::Create(t, nullptr, true, false);
    pBlender->Blend(s);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(t, x, y)[0], x >= 2 && y >= 2 ? 255 : 0) << x << "," << y;
    CSurface rgb = MakeSurface(CRectI(0, 0, 4, 4), m_pRGB);
    Fill(rgb, {255, 255, 1, 2, 3});
    CSurface t2 = MakeSurface(CRectI(0, 0, 4, 4), m_pGray);
    auto p2 = CTransparentBlender::Create(t2, nullptr, true, false);
    p2->Blend(rgb);
    EXPECT_EQ(GetPixel(t2, 1, 1), (std::vector<int>{0, 0, 0}));
    p2->Blend(CSurface());
    CSurface disjoint = MakeSurface(CRectI(10, 10, 12, 12), m_pGray);
    Fill(disjoint, {255, 255, 9});
    p2->Blend(disjoint);
    EXPECT_EQ(GetPixel(t2, 3, 3), (std::vector<int>{0, 0, 0}));
}

namespace {

// A binary PPM (P6, 8 bits) as rows of RGB bytes from the top.
struct CImage {
    int nWidth = 0;
    int nHeight = 0;
    std::string rgb;
    std::vector<int> At(int x, int y) const
    {
        size_t const i = (size_t(y) * size_t(nWidth) + size_t(x)) * 3;
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};

CImage ReadPpm(std::string const& path)
{
    CImage image;
    std::string const bytes = vorlex_test::ReadFile(path);
    int nMax = 0;
    int nRead = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return CImage();
    size_t const n = size_t(image.nWidth) * size_t(image.nHeight) * 3;
    size_t const at = size_t(nRead) + 1;
    if (bytes.size() < at + n)
        return CImage();
    image.rgb = bytes.substr(at, n);
    return image;
}

} // namespace

// A page of cells, one per blend mode (rows) and backdrop, source and constant alpha (columns):
// an opaque backdrop square, then the source square in the mode. The centre of each cell
// as mutool and pdftoppm render it beside the isolated blender's pixel for the same bytes.
TEST_F(BlenderTest, BlendModesBesidePeers)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "mutool or pdftoppm missing";
    struct CPair {
        int cb[3];
        int cs[3];
    } const pairs[] = {
        {{255, 255, 255}, {0, 128, 255}}, {{200, 40, 90}, {30, 220, 160}}, {{64, 64, 64}, {250, 10, 120}},
        {{10, 180, 240}, {255, 255, 0}},  {{128, 128, 128}, {90, 200, 30}}, {{230, 120, 20}, {60, 60, 200}},
    };
    double const alphas[] = {1.0, 0.6};
    int const nColumns = int(std::size(pairs) * std::size(alphas));
    int const nRows = 16;
    std::string states;
    std::string content;
    for (int iMode = 0; iMode < nRows; ++iMode) {
        for (size_t a = 0; a < std::size(alphas); ++a)
            states += "/G" + std::to_string(iMode) + "_" + std::to_string(a) + " << /BM /" + kModeNames[iMode] +
                      " /ca " + std::to_string(alphas[a]) + " >> ";
        for (int c = 0; c < nColumns; ++c) {
            CPair const& p = pairs[size_t(c) % std::size(pairs)];
            size_t const a = size_t(c) / std::size(pairs);
            char cell[512];
            std::snprintf(cell, sizeof cell,
                          "%.6f %.6f %.6f rg %d %d 10 10 re f q /G%d_%zu gs %.6f %.6f %.6f rg %d %d 10 10 re f Q\n",
                          p.cb[0] / 255.0, p.cb[1] / 255.0, p.cb[2] / 255.0, 10 * c, 10 * iMode, iMode, a,
                          p.cs[0] / 255.0, p.cs[1] / 255.0, p.cs[2] / 255.0, 10 * c, 10 * iMode);
            content += cell;
        }
    }
    int const nWidth = 10 * nColumns;
    int const nHeight = 10 * nRows;
    std::string const pdf = rentest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(nWidth) + " " + std::to_string(nHeight) +
             "] /Resources << /ExtGState << " + states + ">> >> /Contents 4 0 R >>",
         rentest::Stream("", content)});
    std::string const folder = vorlex_test::NewScratchFolder("ren-blend-peers");
    vorlex_test::WriteFile(folder + "/modes.pdf", pdf);
    int nStatus = 0;
    vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(folder + "/mu.ppm") + " " +
                                vorlex_test::ShellQuote(folder + "/modes.pdf") + " 1 2>&1",
                            &nStatus);
    ASSERT_EQ(nStatus, 0);
    vorlex_test::RunCommand("pdftoppm -r 72 -singlefile " + vorlex_test::ShellQuote(folder + "/modes.pdf") + " " +
                                vorlex_test::ShellQuote(folder + "/pop") + " 2>&1",
                            &nStatus);
    ASSERT_EQ(nStatus, 0);
    CImage const mu = ReadPpm(folder + "/mu.ppm");
    CImage const pop = ReadPpm(folder + "/pop.ppm");
    ASSERT_EQ(mu.nWidth, nWidth);
    ASSERT_EQ(mu.nHeight, nHeight);
    ASSERT_EQ(pop.nWidth, nWidth);
    ASSERT_EQ(pop.nHeight, nHeight);

    // mutool agrees with ours within 4 levels everywhere (its ColorDodge rounds up); pdftoppm
    // agrees exactly on most modes, and where it differs from mutool (ColorBurn of a white
    // backdrop, Hue and Saturation) ours is with mutool.
    for (int iMode = 0; iMode < nRows; ++iMode) {
        for (int c = 0; c < nColumns; ++c) {
            CPair const& p = pairs[size_t(c) % std::size(pairs)];
            CBlenderParameters params;
            params.m_iBlendMode = static_cast<TPDFBlendMode>(iMode);
            params.m_dAlpha = alphas[size_t(c) / std::size(pairs)];
            std::vector<int> const ours = Over({255, 255, p.cb[0], p.cb[1], p.cb[2]},
                                               {255, 255, p.cs[0], p.cs[1], p.cs[2]}, params, m_pRGB);
            int const x = 10 * c + 5;
            int const y = nHeight - 10 * iMode - 5;
            std::vector<int> const m = mu.At(x, y);
            std::vector<int> const q = pop.At(x, y);
            for (int i = 0; i < 3; ++i) {
                int const o = ours[size_t(2 + i)];
                EXPECT_LE(std::abs(o - m[size_t(i)]), 4) << kModeNames[iMode] << " cell " << c << " component " << i;
                EXPECT_LE(std::abs(o - q[size_t(i)]), std::abs(m[size_t(i)] - q[size_t(i)]) + 2)
                    << kModeNames[iMode] << " cell " << c << " component " << i;
            }
        }
    }
}

// Transparency groups of each kind (isolated or not, knockout or not) holding two translucent
// squares, the second over half of the first, on an opaque backdrop: the group composited as
// the blenders do it (backdrop added and removed for non-isolated groups, the result over
// the page) beside mutool and pdftoppm, where the squares overlap and where one is alone.
TEST_F(BlenderTest, GroupKindsBesidePeers)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "mutool or pdftoppm missing";
    struct CCell {
        int back[3];
        int first[3];
        int second[3];
    } const colours[] = {
        {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}},
        {{40, 160, 90}, {250, 200, 10}, {20, 60, 230}},
        {{128, 128, 128}, {0, 0, 0}, {255, 255, 255}},
    };
    int const aModes[] = {PDF::ePDFBlendNormal, PDF::ePDFBlendMultiply, PDF::ePDFBlendScreen, PDF::ePDFBlendDifference};
    double const dAlpha = 0.6;
    int const nKinds = 4; // bit 0 isolated, bit 1 knockout
    int const nColumns = int(std::size(colours)) * int(std::size(aModes));
    int const nWidth = 20 * nColumns;
    int const nHeight = 10 * nKinds;

    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
    std::string states;
    for (int m : aModes)
        states += "/G" + std::to_string(m) + " << /BM /" + kModeNames[m] + " /ca " + std::to_string(dAlpha) + " >> ";
    std::string xobjects;
    std::string content;
    auto rgb = [](int const* c) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "%.6f %.6f %.6f rg", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
        return std::string(sz);
    };
    for (int k = 0; k < nKinds; ++k) {
        for (int c = 0; c < nColumns; ++c) {
            CCell const& cell = colours[size_t(c) % std::size(colours)];
            int const m = aModes[size_t(c) / std::size(colours)];
            int const x = 20 * c;
            int const y = 10 * k;
            std::string const form = "/G" + std::to_string(m) + " gs " + rgb(cell.first) + " " + std::to_string(x) +
                                     " " + std::to_string(y) + " 20 10 re f " + rgb(cell.second) + " " +
                                     std::to_string(x + 10) + " " + std::to_string(y) + " 10 10 re f";
            int const nObject = int(objects.size()) + 1;
            objects.push_back(rentest::Stream(
                "/Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(nWidth) + " " + std::to_string(nHeight) +
                    "] /Group << /S /Transparency /CS /DeviceRGB /I " + (k & 1 ? "true" : "false") + " /K " +
                    (k & 2 ? "true" : "false") + " >> /Resources << /ExtGState << " + states + ">> >>",
                form));
            std::string const name = "/X" + std::to_string(nObject);
            xobjects += name + " " + std::to_string(nObject) + " 0 R ";
            content += rgb(cell.back) + " " + std::to_string(x) + " " + std::to_string(y) + " 20 10 re f " + name +
                       " Do\n";
        }
    }
    int const nContents = int(objects.size()) + 1;
    objects.push_back(rentest::Stream("", content));
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(nWidth) + " " +
                 std::to_string(nHeight) + "] /Group << /S /Transparency /CS /DeviceRGB >> /Resources << /XObject << " +
                 xobjects + ">> >> /Contents " + std::to_string(nContents) + " 0 R >>";
    std::string const folder = vorlex_test::NewScratchFolder("ren-group-peers");
    vorlex_test::WriteFile(folder + "/groups.pdf", rentest::MakePdf(objects));
    int nStatus = 0;
    vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(folder + "/mu.ppm") + " " +
                                vorlex_test::ShellQuote(folder + "/groups.pdf") + " 1 2>&1",
                            &nStatus);
    ASSERT_EQ(nStatus, 0);
    vorlex_test::RunCommand("pdftoppm -r 72 -singlefile " + vorlex_test::ShellQuote(folder + "/groups.pdf") + " " +
                                vorlex_test::ShellQuote(folder + "/pop") + " 2>&1",
                            &nStatus);
    ASSERT_EQ(nStatus, 0);
    CImage const mu = ReadPpm(folder + "/mu.ppm");
    CImage const pop = ReadPpm(folder + "/pop.ppm");
    ASSERT_EQ(mu.nWidth, nWidth);
    ASSERT_EQ(pop.nHeight, nHeight);

    for (int k = 0; k < nKinds; ++k) {
        bool const bIsolated = k & 1;
        bool const bKnockout = k & 2;
        for (int c = 0; c < nColumns; ++c) {
            CCell const& cell = colours[size_t(c) % std::size(colours)];
            int const m = aModes[size_t(c) / std::size(colours)];
            for (int bBoth = 0; bBoth < 2; ++bBoth) {
                CSurface page = MakeSurface(CRectI(0, 0, 1, 1), m_pRGB);
                SetPixel(page, 0, 0, {255, 255, cell.back[0], cell.back[1], cell.back[2]});
                CSurface group = MakeSurface(CRectI(0, 0, 1, 1), m_pRGB);
                auto pBlender = CTransparentBlender::Create(group, &page, bIsolated, bKnockout);
                CBlenderParameters p;
                p.m_iBlendMode = static_cast<TPDFBlendMode>(m);
                p.m_dAlpha = dAlpha;
                p.m_bAlphaIsShape = false; // the graphics state's default
                pBlender->SetParameters(p);
                pBlender->AddBackdrop();
                CSurface s = MakeSurface(CRectI(0, 0, 1, 1), m_pRGB);
                SetPixel(s, 0, 0, {255, 255, cell.first[0], cell.first[1], cell.first[2]});
                pBlender->Blend(s);
                if (bBoth) {
                    SetPixel(s, 0, 0, {255, 255, cell.second[0], cell.second[1], cell.second[2]});
                    pBlender->Blend(s);
                }
                pBlender->RemoveBackdrop();
                std::vector<int> const ours =
                    Over({255, 255, cell.back[0], cell.back[1], cell.back[2]}, GetPixel(group, 0, 0),
                         CBlenderParameters(), m_pRGB);
                int const x = 20 * c + (bBoth ? 15 : 5);
                int const y = nHeight - 10 * k - 5;
                std::vector<int> const a = mu.At(x, y);
                std::vector<int> const b = pop.At(x, y);
                // mutool within 3 levels everywhere; pdftoppm too outside knockout groups, where
                // it is up to 154 levels from both (it does not knock out: a second square at
                // alpha 0.6 over the first shows the first through it).
                for (int i = 0; i < 3; ++i) {
                    int const o = ours[size_t(2 + i)];
                    std::string const where = std::string("kind ") + std::to_string(k) + " " + kModeNames[m] + " cell " +
                                              std::to_string(c) + (bBoth ? " overlap" : " first") + " component " +
                                              std::to_string(i) + ": ours " + std::to_string(o) + ", mutool " +
                                              std::to_string(a[size_t(i)]) + ", pdftoppm " + std::to_string(b[size_t(i)]);
                    EXPECT_LE(std::abs(o - a[size_t(i)]), 3) << where;
                    if (!bKnockout) {
                        EXPECT_LE(std::abs(o - b[size_t(i)]), 3) << where;
                    }
                }
            }
        }
    }
}

// Cyan at half ink over magenta and black on a CMYK page with overprint mode 1, mode 0 and no
// overprint, beside Ghostscript's CMYK output: mode 1 keeps the inks the source leaves at 0.
TEST_F(BlenderTest, CmykOverprintBesideGhostscript)
{
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "gs missing";
    std::string const content = "0 0.7 0 0.3 k 0 0 30 10 re f /OP1 gs 0.5 0 0 0 k 0 0 10 10 re f /OP0 gs 0.5 0 0 0 k "
                                "10 0 10 10 re f /NOP gs 0.5 0 0 0 k 20 0 10 10 re f";
    std::string const pdf = rentest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 10] /Resources << /ExtGState << /OP1 << /OP true /op true "
         "/OPM 1 >> /OP0 << /OP true /op true /OPM 0 >> /NOP << /OP false /op false >> >> >> /Contents 4 0 R >>",
         rentest::Stream("", content)});
    std::string const folder = vorlex_test::NewScratchFolder("ren-overprint");
    vorlex_test::WriteFile(folder + "/op.pdf", pdf);
    int nStatus = 0;
    vorlex_test::RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bitcmyk -dGrayValues=256 -r72 -sOutputFile=" +
                                vorlex_test::ShellQuote(folder + "/op.raw") + " " +
                                vorlex_test::ShellQuote(folder + "/op.pdf") + " 2>&1",
                            &nStatus);
    ASSERT_EQ(nStatus, 0);
    std::string const raw = vorlex_test::ReadFile(folder + "/op.raw");
    ASSERT_EQ(raw.size(), 30u * 10u * 4u);

    auto ink = [](double v) { return 255 - static_cast<int>(v * 255.0 + 0.5); }; // complemented byte
    std::vector<int> const page = {255, 255, ink(0), ink(0.7), ink(0), ink(0.3)};
    std::vector<int> const cyan = {255, 255, ink(0.5), ink(0), ink(0), ink(0)};
    int const aModes[3] = {1, 0, -1}; // overprint mode 1, mode 0, overprint off
    for (int cell = 0; cell < 3; ++cell) {
        CBlenderParameters p;
        p.m_bOverprint = aModes[cell] >= 0;
        p.m_iOverprintMode = aModes[cell] == 1 ? 1 : 0;
        std::vector<int> const ours = Over(page, cyan, p, m_pCMYK);
        size_t const at = (5 * 30 + size_t(10 * cell + 5)) * 4;
        for (int i = 0; i < 4; ++i) {
            int const nPeer = static_cast<unsigned char>(raw[at + size_t(i)]);
            EXPECT_LE(std::abs((255 - ours[size_t(2 + i)]) - nPeer), 1)
                << "cell " << cell << " ink " << i << ": ours " << 255 - ours[size_t(2 + i)] << ", gs " << nPeer;
        }
    }
    // Mode 1 kept magenta and black; the others painted them out.
    EXPECT_EQ(255 - Over(page, cyan, [] {
                  CBlenderParameters p;
                  p.m_iOverprintMode = 1;
                  return p;
              }(), m_pCMYK)[3], 179);
}

// Normal compositing of opaque source pixels of full shape gives the source pixel itself in
// every kind of group and component count (mask 255 and constant alpha 1 included); a mask or
// constant alpha below that, a transfer function or another mode does not.
TEST_F(BlenderTest, OpaqueFullShapePixelsLandAsTheSource)
{
    struct CKind {
        bool bIsolated;
        bool bKnockout;
    };
    CKind const kinds[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    CRectI const rect(0, 0, 8, 2);
    CRegion full;
    full.Allocate(rect, eRegionMask, 0);
    std::memset(full.GetMask(), 255, full.GetMaskSize());
    for (PDF::CColorSpace const* pSpace : {m_pGray, m_pRGB, m_pCMYK}) {
        for (CKind const& kind : kinds) {
            SCOPED_TRACE(std::to_string(pSpace->GetComponentsPerPixel()) + (kind.bIsolated ? " isolated" : "") +
                         (kind.bKnockout ? " knockout" : ""));
            for (int iCase = 0; iCase < 6; ++iCase) {
                CSurface t = MakeSurface(rect, pSpace);
                CSurface backdrop = MakeSurface(rect, pSpace);
                CSurface s = MakeSurface(rect, pSpace);
                for (size_t i = 0; i < t.m_data.size(); ++i) {
                    t.m_data[i] = static_cast<unsigned char>((i * 71 + 5) % 256);
                    backdrop.m_data[i] = static_cast<unsigned char>((i * 29 + 100) % 256);
                    s.m_data[i] = static_cast<unsigned char>((i * 113 + 17) % 256);
                }
                // Every other source pixel opaque with full shape.
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 8; x += 2) {
                        std::vector<int> p = GetPixel(s, x, y);
                        p[0] = p[1] = 255;
                        SetPixel(s, x, y, p);
                    }
                CBlenderParameters params;
                bool const bCopies = iCase < 2;
                if (iCase == 1)
                    params.m_pMask = &full;
                else if (iCase == 2)
                    params.m_dAlpha = 0.9;
                else if (iCase == 3)
                    params.m_iBlendMode = PDF::ePDFBlendMultiply;
                else if (iCase == 4)
                    params.m_transfer.append(std::vector<unsigned char>(1024, 7).data(), 1024);
                else if (iCase == 5)
                    params.m_iBlendMode = PDF::ePDFBlendDarken;
                auto pBlender = CTransparentBlender::Create(t, &backdrop, kind.bIsolated, kind.bKnockout);
                pBlender->SetParameters(params);
                pBlender->Blend(s);
                for (int x = 0; x < 8; x += 2) {
                    bool const bSame = GetPixel(t, x, 1) == GetPixel(s, x, 1);
                    // Darken and Multiply of a pixel can give the source colour by chance;
                    // the copying cases must.
                    if (bCopies) {
                        EXPECT_TRUE(bSame) << "case " << iCase << " x " << x;
                    } else if (iCase == 2 || iCase == 4) {
                        EXPECT_FALSE(bSame) << "case " << iCase << " x " << x;
                    }
                }
            }
        }
    }
}

// The page group of an opaque page: a surface of colours alone, every pixel opaque. Each
// layer composites as over an opaque backdrop, (1 - as) cb + as B(cb, cs), with constant
// alpha and mask; the solid path gives the bytes of the layer it stands for.
TEST_F(BlenderTest, OntoWhiteCompositesOverTheOpaquePage)
{
    std::mt19937 rng(146);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n : {1, 3}) {
        PDF::CColorSpace const* const pSpace = SpaceOf(n);
        CSurface probe;
        probe.AllocateWhite(CRectI(0, 0, 3, 2), pSpace);
        EXPECT_EQ(probe.m_nComponents, uint64_t(n));
        EXPECT_EQ(probe.m_data, std::vector<unsigned char>(size_t(6 * n), 255));
        EXPECT_TRUE(dynamic_cast<COntoWhiteBlender*>(CTransparentBlender::Create(probe, nullptr, true, false).get()));
        // A knocking-out group is never painted onto white.
        EXPECT_FALSE(dynamic_cast<COntoWhiteBlender*>(CTransparentBlender::Create(probe, nullptr, true, true).get()));
        for (int iMode = 0; iMode < 16; ++iMode) {
            double dWorst = 0;
            for (int k = 0; k < 2000; ++k) {
                CSurface t;
                t.AllocateWhite(CRectI(0, 0, 1, 1), pSpace);
                CSurface s = MakeSurface(CRectI(0, 0, 1, 1), pSpace);
                for (auto& v : t.m_data)
                    v = static_cast<unsigned char>(byte(rng));
                for (auto& v : s.m_data)
                    v = static_cast<unsigned char>(byte(rng));
                CBlenderParameters p;
                p.m_iBlendMode = static_cast<TPDFBlendMode>(iMode);
                if (k % 3 == 1)
                    p.m_dAlpha = 0.6;
                std::vector<int> const before(t.m_data.begin(), t.m_data.end());
                auto pBlender = CTransparentBlender::Create(t, nullptr, true, false);
                pBlender->SetParameters(p);
                pBlender->Blend(s);
                double const as = s.m_data[0] / 255.0 * (k % 3 == 1 ? 0.6 : 1.0);
                std::vector<double> cb(static_cast<size_t>(n));
                std::vector<double> cs(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    cb[size_t(i)] = before[size_t(i)] / 255.0;
                    cs[size_t(i)] = s.m_data[size_t(2 + i)] / 255.0;
                }
                std::vector<double> const B = RefBlend(iMode, cb, cs);
                for (int i = 0; i < n; ++i) {
                    double const c = (1 - as) * cb[size_t(i)] + as * B[size_t(i)];
                    dWorst = std::max(dWorst, std::fabs(t.m_data[size_t(i)] - c * 255.0));
                }
            }
            bool const bNonSeparable = iMode >= 12 && n > 1;
            EXPECT_LE(dWorst, bNonSeparable ? 14.0 : iMode == 9 ? 2.5 : 2.0) << kModeNames[iMode] << " with " << n;
        }

        // Solid coverage (empty, partial and full runs, a mask, constant alpha) as its layer.
        CRectI const rect(0, 0, 37, 3);
        CRegion coverage;
        coverage.Allocate(rect, eRegionMask, 0);
        for (uint64_t i = 0; i < coverage.GetMaskSize(); ++i)
            coverage.GetMask()[i] = static_cast<unsigned char>(i % 37 < 9 ? 0 : i % 37 < 26 ? 255 : (i * 53) % 256);
        CRegion mask;
        mask.Allocate(CRectI(4, 0, 30, 2), eRegionMask, 128);
        for (uint64_t i = 0; i < mask.GetMaskSize(); ++i)
            mask.GetMask()[i] = static_cast<unsigned char>((i * 31) % 256);
        unsigned char aColour[3] = {200, 30, 90};
        for (int iCase = 0; iCase < 3; ++iCase) {
            SCOPED_TRACE("case " + std::to_string(iCase) + " with " + std::to_string(n));
            CSurface solid;
            solid.AllocateWhite(rect, pSpace);
            for (size_t i = 0; i < solid.m_data.size(); ++i)
                solid.m_data[i] = static_cast<unsigned char>((i * 7) % 256);
            CSurface layered = solid;
            CSurface layer = MakeSurface(rect, pSpace);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 37; ++x) {
                    int const c = coverage.GetMask()[y * 37 + x];
                    std::vector<int> px = {c, c};
                    for (int i = 0; i < n; ++i)
                        px.push_back(aColour[i]);
                    SetPixel(layer, x, y, px);
                }
            CBlenderParameters p;
            if (iCase == 1)
                p.m_pMask = &mask;
            if (iCase == 2)
                p.m_dAlpha = 0.3;
            auto pSolid = CTransparentBlender::Create(solid, nullptr, true, false);
            pSolid->SetParameters(p);
            ASSERT_TRUE(pSolid->BlendSolid(coverage, aColour, uint64_t(n)));
            auto pLayered = CTransparentBlender::Create(layered, nullptr, true, false);
            pLayered->SetParameters(p);
            pLayered->Blend(layer);
            EXPECT_TRUE(solid.m_data == std::vector<unsigned char>(layered.m_data.begin(), layered.m_data.end()));
            // Full coverage of an opaque paint is the colour itself; no coverage leaves the pixel.
            if (iCase == 0) {
                EXPECT_EQ(solid.m_data[size_t(n) * 10], aColour[0]);
                EXPECT_EQ(solid.m_data[size_t(n) * 3], static_cast<unsigned char>((n * 3 * 7) % 256));
            }
        }
    }
}

// A layer of opaque runs, empty pixels, partial alpha and partial shape composites exactly
// as its pixels do one at a time (1 x 1 layers), in every kind of group, by the paths that
// copy opaque runs at once and by those that do not.
TEST_F(BlenderTest, LayerBlendsAsItsPixelsOneByOne)
{
    struct CKind {
        bool bIsolated;
        bool bKnockout;
    };
    CKind const kinds[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    CRectI const rect(3, 1, 43, 4);
    for (PDF::CColorSpace const* pSpace : {m_pGray, m_pRGB, m_pCMYK}) {
        for (CKind const& kind : kinds) {
            for (int iCase = 0; iCase < 3; ++iCase) {
                SCOPED_TRACE(std::to_string(pSpace->GetComponentsPerPixel()) + (kind.bIsolated ? " isolated" : "") +
                             (kind.bKnockout ? " knockout" : "") + " case " + std::to_string(iCase));
                CSurface backdrop = MakeSurface(rect, pSpace);
                CSurface s = MakeSurface(rect, pSpace);
                CSurface whole = MakeSurface(rect, pSpace);
                for (size_t i = 0; i < whole.m_data.size(); ++i) {
                    whole.m_data[i] = static_cast<unsigned char>((i * 71 + 5) % 256);
                    backdrop.m_data[i] = static_cast<unsigned char>((i * 29 + 100) % 256);
                    s.m_data[i] = static_cast<unsigned char>((i * 113 + 17) % 256);
                }
                CSurface single = whole;
                // Runs of 1 to 9 opaque pixels of full shape, then pixels of other kinds.
                for (int y = rect.y0; y < rect.y1; ++y)
                    for (int x = rect.x0, nRun = 1; x < rect.x1; nRun = nRun % 9 + 1) {
                        for (int k = 0; k < nRun && x < rect.x1; ++k, ++x) {
                            std::vector<int> p = GetPixel(s, x, y);
                            p[0] = p[1] = 255;
                            SetPixel(s, x, y, p);
                        }
                        if (x < rect.x1) {
                            std::vector<int> p = GetPixel(s, x, y);
                            int const aAlphaShape[4][2] = {{0, 0}, {255, 128}, {90, 255}, {0, 255}};
                            p[0] = aAlphaShape[nRun % 4][0];
                            p[1] = aAlphaShape[nRun % 4][1];
                            SetPixel(s, x, y, p);
                            ++x;
                        }
                    }
                CBlenderParameters params;
                if (iCase == 1)
                    params.m_dAlpha = 0.7;
                else if (iCase == 2)
                    params.m_iBlendMode = PDF::ePDFBlendScreen;
                auto pWhole = CTransparentBlender::Create(whole, &backdrop, kind.bIsolated, kind.bKnockout);
                pWhole->SetParameters(params);
                pWhole->Blend(s);
                auto pSingle = CTransparentBlender::Create(single, &backdrop, kind.bIsolated, kind.bKnockout);
                pSingle->SetParameters(params);
                for (int y = rect.y0; y < rect.y1; ++y)
                    for (int x = rect.x0; x < rect.x1; ++x) {
                        CSurface one = MakeSurface(CRectI(x, y, x + 1, y + 1), pSpace);
                        std::vector<int> const p = GetPixel(s, x, y);
                        SetPixel(one, x, y, p);
                        pSingle->Blend(one);
                    }
                for (int y = rect.y0; y < rect.y1; ++y)
                    for (int x = rect.x0; x < rect.x1; ++x)
                        ASSERT_EQ(GetPixel(single, x, y), GetPixel(whole, x, y)) << x << "," << y;
            }
        }
    }
}
