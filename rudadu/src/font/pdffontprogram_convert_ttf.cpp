// Rebuilding any font program as a TrueType font: the program's outlines through its font
// matrix at 1000 units per em, cubics approximated by quadratics, contours turned the
// TrueType way, compounds as composite glyphs, and a cmap from the PDF font that uses
// the program. Only the program interface is used, so every format converts alike.
#include <rudadu/fontprog/pdffontprogram.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvlog.h>

#include "fontprog/pdffontprogram_truetype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace PDF {

namespace {

using T = CFontOutlineTypes;

// What one TrueType glyph may hold.
constexpr int kMaxContours = 1000;
constexpr int kMaxPoints = 8000;

// The nearest unit (halves up, negative values alike, so that the outline is not moved by
// a unit where it crosses zero), kept inside the 16-bit coordinate range instead of
// wrapping.
int16_t Round16(double v) noexcept
{
    double const r = std::floor(v + 0.5);
    if (std::isnan(r))
        return 0;
    return static_cast<int16_t>(std::clamp(r, -32767.0, 32767.0));
}

// A 2.14 fixed-point value, rounded as coordinates are and saturated.
int16_t F2Dot14(double v) noexcept
{
    double const r = std::floor(v * 16384 + 0.5);
    if (std::isnan(r))
        return 0;
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

int16_t Get16(uint8_t const* p) noexcept
{
    return static_cast<int16_t>(uint16_t(p[0]) << 8 | p[1]);
}

void Put16(uint8_t* p, int16_t v) noexcept
{
    p[0] = static_cast<uint8_t>(uint16_t(v) >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// The simple glyph being assembled. The buffers live for the whole conversion; every
// append is checked against the glyph limits before it is made.
struct CGlyphBuffer {
    std::vector<uint16_t> ends;
    std::vector<uint8_t> flags;
    std::vector<int16_t> x;
    std::vector<int16_t> y;
    size_t start = 0;     // first point of the open contour
    bool bOpen = false;   // a contour is open

    void Reset()
    {
        ends.clear();
        flags.clear();
        x.clear();
        y.clear();
        start = 0;
        bOpen = false;
    }
    int Contours() const noexcept { return static_cast<int>(ends.size()) + (bOpen ? 1 : 0); }

    // False when the glyph has no room for another point.
    bool Add(int16_t px, int16_t py, bool bOn)
    {
        size_t const n = x.size();
        // A point on the last one of its contour replaces it; a point on the curve there
        // keeps the outline exact whichever of the two came first.
        if (bOpen && n > start && x[n - 1] == px && y[n - 1] == py) {
            flags[n - 1] = static_cast<uint8_t>(flags[n - 1] | (bOn ? 1 : 0));
            return true;
        }
        if (n >= size_t(kMaxPoints))
            return false;
        x.push_back(px);
        y.push_back(py);
        flags.push_back(bOn ? 1 : 0);
        return true;
    }

    void Open()
    {
        Close();
        start = x.size();
        bOpen = true;
    }

    void Close()
    {
        if (!bOpen)
            return;
        bOpen = false;
        // The points that come back to the start close the contour anyway.
        while (x.size() > start + 1 && x.back() == x[start] && y.back() == y[start]) {
            flags[start] = static_cast<uint8_t>(flags[start] | flags.back());
            x.pop_back();
            y.pop_back();
            flags.pop_back();
        }
        if (x.size() <= start + 1) {
            x.resize(start);
            y.resize(start);
            flags.resize(start);
            return;
        }
        ends.push_back(static_cast<uint16_t>(x.size() - 1));
    }

    // Turns every contour the other way round.
    void Reverse()
    {
        size_t nFirst = 0;
        for (uint16_t nEnd : ends) {
            size_t const nLast = nEnd;
            std::reverse(x.begin() + long(nFirst), x.begin() + long(nLast) + 1);
            std::reverse(y.begin() + long(nFirst), y.begin() + long(nLast) + 1);
            std::reverse(flags.begin() + long(nFirst), flags.begin() + long(nLast) + 1);
            nFirst = nLast + 1;
        }
    }
};

// Decides, once for every compound, which components it keeps: a component that leads
// back into a compound being walked (a glyph using itself, two glyphs using each other),
// that lies outside the font or that would nest compounds deeper than the limit is left
// out, so that no consumer of the TrueType font walks for ever. So is a component that
// would make the compound stand for more points than kMaxExpansion: a few compounds each
// using the previous one several times fan out to 2^40 copies, which the reader refuses.
class CCompoundPlan {
public:
    // As the font reader bounds composite glyphs.
    static constexpr int64_t kMaxExpansion = int64_t(1) << 20;

    CCompoundPlan(CFontProgram& program, int nGlyphs)
        : m_program(program), m_nGlyphs(nGlyphs), m_state(size_t(nGlyphs), 0), m_depth(size_t(nGlyphs), 0),
          m_points(size_t(nGlyphs), 0), m_keep(size_t(nGlyphs))
    {
    }

    // The kept components of a compound glyph (visited on demand).
    std::vector<bool> const& Keep(int g)
    {
        Visit(g, 0);
        return m_keep[size_t(g)];
    }
    int Depth(int g)
    {
        Visit(g, 0);
        return m_depth[size_t(g)];
    }

private:
    void Visit(int g, int nLevel)
    {
        if (m_state[size_t(g)] != 0)
            return;
        m_state[size_t(g)] = 1;
        T::COutline* p = m_program.OnGetGlyphOutline(g, false);
        if (p && p->m_nType == T::eOutlinePath) {
            // At most three TrueType points for each point of the path (a cubic's pieces
            // and a contour's closing point included); contours are fewer than points.
            m_points[size_t(g)] = 3 * int64_t(std::max(static_cast<T::CPath const*>(p)->m_nPoints, 0)) + 1;
        } else if (p && p->m_nType == T::eOutlineCompound) {
            auto const* c = static_cast<T::CCompound const*>(p);
            std::vector<bool>& keep = m_keep[size_t(g)];
            keep.assign(size_t(std::max(c->m_nComponents, 0)), false);
            int nDepth = 1;
            bool bReported = false;
            for (int i = 0; i < c->m_nComponents; ++i) {
                int const k = c->m_pComponents[i].glyph;
                if (k < 0 || k >= m_nGlyphs || m_state[size_t(k)] == 1)
                    continue;
                if (m_state[size_t(k)] == 0) {
                    if (nLevel + 1 >= T::kMaxCompoundDepth)
                        continue;
                    Visit(k, nLevel + 1);
                }
                if (m_depth[size_t(k)] + 1 > T::kMaxCompoundDepth)
                    continue;
                if (m_points[size_t(g)] + m_points[size_t(k)] > kMaxExpansion) {
                    if (!bReported)
                        RUV_LOG_ERROR("Compound glyph {:d} expands to more than {:d} points: components left out.", g,
                                      kMaxExpansion);
                    bReported = true;
                    continue;
                }
                m_points[size_t(g)] += m_points[size_t(k)];
                keep[size_t(i)] = true;
                nDepth = std::max(nDepth, m_depth[size_t(k)] + 1);
            }
            m_depth[size_t(g)] = nDepth;
        }
        m_state[size_t(g)] = 2;
    }

    CFontProgram& m_program;
    int m_nGlyphs;
    std::vector<uint8_t> m_state; // 0 not seen, 1 being walked, 2 done
    std::vector<int> m_depth;     // compound nesting: 0 for a path, 1 for a compound of paths
    std::vector<int64_t> m_points; // an upper bound of the points the glyph expands to
    std::vector<std::vector<bool>> m_keep;
};

struct CCompoundRecord {
    int glyph;
    std::vector<TTF::CComponent> components;
};

struct CBox {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool bEmpty = true;
    void Add(int x0, int y0, int x1, int y1)
    {
        if (bEmpty) {
            xMin = x0;
            yMin = y0;
            xMax = x1;
            yMax = y1;
            bEmpty = false;
            return;
        }
        xMin = std::min(xMin, x0);
        yMin = std::min(yMin, y0);
        xMax = std::max(xMax, x1);
        yMax = std::max(yMax, y1);
    }
};

// The running values of hhea and head.
struct CMetrics {
    int advanceMax = 0;
    int minLsb = 1000;
    int minRsb = 1000;
    int xMaxExtent = 0;
    CBox head;

    void Glyph(int lsb, int rsb, int xMax, int x0, int y0, int x1, int y1)
    {
        minLsb = std::min(minLsb, lsb);
        minRsb = std::min(minRsb, rsb);
        xMaxExtent = std::max(xMaxExtent, xMax);
        head.Add(x0, y0, x1, y1);
    }
};

// The box, contours and points of a stored glyph, compounds summed over their components
// (each moved by its offsets); bounded by the compound plan's depth.
struct CGlyphSummary {
    CBox box;
    int64_t contours = 0;
    int64_t points = 0;
};

class CSecondPass {
public:
    CSecondPass(TTF::CTTF& ttf, std::vector<int> const& compoundIndex, std::vector<CCompoundRecord> const& compounds)
        : m_ttf(ttf), m_index(compoundIndex), m_compounds(compounds), m_done(compoundIndex.size(), false),
          m_summary(compoundIndex.size())
    {
    }

    CGlyphSummary const& Summary(int g, int nLevel)
    {
        CGlyphSummary& s = m_summary[size_t(g)];
        if (m_done[size_t(g)])
            return s;
        m_done[size_t(g)] = true;
        if (m_index[size_t(g)] >= 0) {
            if (nLevel > T::kMaxCompoundDepth)
                return s;
            for (TTF::CComponent const& c : m_compounds[size_t(m_index[size_t(g)])].components) {
                CGlyphSummary const& k = Summary(c.glyphIndex, nLevel + 1);
                s.contours += k.contours;
                s.points += k.points;
                if (!k.box.bEmpty)
                    s.box.Add(k.box.xMin + c.dx, k.box.yMin + c.dy, k.box.xMax + c.dx, k.box.yMax + c.dy);
            }
            return s;
        }
        uint32_t const nOffset = m_ttf.m_loca.GetOffset(&m_ttf, uint32_t(g));
        uint32_t const nLength = m_ttf.m_loca.GetLength(&m_ttf, uint32_t(g));
        if (nLength < 10 || uint64_t(nOffset) + nLength > m_ttf.m_glyf.m_nLength)
            return s;
        uint8_t const* p = m_ttf.m_glyf.m_pData + nOffset;
        int const n = Get16(p);
        if (n <= 0 || nLength < 10 + 2 * uint32_t(n))
            return s;
        s.contours = n;
        s.points = int(uint16_t(Get16(p + 10 + 2 * (n - 1)))) + 1;
        s.box.Add(Get16(p + 2), Get16(p + 4), Get16(p + 6), Get16(p + 8));
        return s;
    }

private:
    TTF::CTTF& m_ttf;
    std::vector<int> const& m_index;
    std::vector<CCompoundRecord> const& m_compounds;
    std::vector<bool> m_done;
    std::vector<CGlyphSummary> m_summary;
};

// One cubic as quadratic pieces, out[1..r] with their kinds as CubicToQuadratic gives
// them. Cubics that are quadratics up to rounding (those of TrueType outlines) take their
// quadratic: the general approximation meets them with nearly parallel tangents and can
// place a control point far off. A control point outside the cubic's own box is such a
// miss too; the cubic then becomes two halves of one quadratic each.
int CubicToQuadratics(T::CPoint const* p, T::CPoint* out, uint8_t* kinds)
{
    double const ax = -p[0].x + 3 * p[1].x - 3 * p[2].x + p[3].x;
    double const ay = -p[0].y + 3 * p[1].y - 3 * p[2].y + p[3].y;
    double nScale = 1;
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 0; i < 4; ++i) {
        nScale = std::max({nScale, std::fabs(p[i].x), std::fabs(p[i].y)});
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
    double const eps = 1e-9 * nScale;
    if (std::fabs(ax) <= eps && std::fabs(ay) <= eps) {
        out[1] = T::CPoint{(3 * (p[1].x + p[2].x) - p[0].x - p[3].x) / 4, (3 * (p[1].y + p[2].y) - p[0].y - p[3].y) / 4};
        out[2] = p[3];
        kinds[1] = kinds[2] = T::ePointQuadratic;
        return 2;
    }
    int const r = T::CPath::CubicToQuadratic(p, out, kinds);
    double const slack = 1e-6 * nScale + 0.5;
    bool bInside = true;
    for (int j = 1; j <= r; ++j)
        bInside = bInside && out[j].x >= x0 - slack && out[j].x <= x1 + slack && out[j].y >= y0 - slack &&
                  out[j].y <= y1 + slack;
    if (bInside)
        return r;
    // de Casteljau halves, each by its best single quadratic.
    auto mid = [](T::CPoint const& a, T::CPoint const& b) { return T::CPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    T::CPoint const p01 = mid(p[0], p[1]), p12 = mid(p[1], p[2]), p23 = mid(p[2], p[3]);
    T::CPoint const p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
    auto control = [](T::CPoint const& a, T::CPoint const& b, T::CPoint const& c, T::CPoint const& d) {
        return T::CPoint{(3 * (b.x + c.x) - a.x - d.x) / 4, (3 * (b.y + c.y) - a.y - d.y) / 4};
    };
    out[1] = control(p[0], p01, p012, m);
    out[2] = m;
    out[3] = control(m, p123, p23, p[3]);
    out[4] = p[3];
    for (int j = 1; j <= 4; ++j)
        kinds[j] = T::ePointQuadratic;
    return 4;
}

std::vector<uint16_t> Utf16(char const* sz)
{
    std::vector<uint16_t> out;
    for (; sz && *sz; ++sz)
        out.push_back(static_cast<unsigned char>(*sz));
    out.push_back(0);
    return out;
}

std::vector<uint16_t> Utf16(unsigned short const* sz)
{
    std::vector<uint16_t> out;
    for (; sz && *sz; ++sz)
        out.push_back(*sz);
    out.push_back(0);
    return out;
}

// Builds the cmap; answers whether the font counts as symbolic for the Windows update.
bool BuildCMap(TTF::CTTF& ttf, CFontProgram& program, CFont* pFont, bool bExtractable)
{
    CTTFcmapHelper helper(0);
    bool bFixed = false;
    bool bSymbolic = false;
    if (pFont) {
        bool const bCID = pFont->IsCID();
        bSymbolic = pFont->IsSymbolic();
        CEncoding* pEncoding = pFont->GetEncoding();
        IToUnicode* pSource = nullptr;
        if (pEncoding && pEncoding->HasUnicodes() && !bExtractable)
            pSource = pEncoding;
        else if (IToUnicode* pMap = pFont->GetToUnicode())
            pSource = pMap;
        if (!bSymbolic || bCID || (bExtractable && pSource && pSource->HasUnicodes())) {
            int const nCount = std::max(pFont->GetCIDCount(), 0);
            std::vector<wchar_t> unicodes(size_t(nCount) + 1, 0);
            if (bExtractable) {
                if (bCID)
                    MakeCmapEncodingExtractable(pEncoding, pFont, unicodes.data(), nCount);
                else
                    MakeEncodingExtractable(pEncoding, pFont, unicodes.data(), nCount);
            } else if (pSource) {
                pSource->GetCIDToUnicodeMap(unicodes.data(), nCount);
            }
            uint16_t const* pToGID = pFont->GetToGIDMap();
            for (int k = 0; k < nCount; ++k) {
                uint32_t const u = static_cast<uint32_t>(unicodes[size_t(k)]) & 0xFFFF;
                if (u < 1 || u > 0xFFFE)
                    continue;
                uint32_t g;
                if (pToGID) {
                    g = pToGID[k];
                    if (g == 0 || g == 0xFFFF)
                        continue;
                } else {
                    if (k == 0 || k == 0xFFFF)
                        continue;
                    g = static_cast<uint32_t>(k);
                }
                helper.Add(static_cast<uint16_t>(u), static_cast<uint16_t>(u), static_cast<uint16_t>(g));
            }
        }
        bFixed = helper.GetCount() == 0;
    } else if (uint16_t const* pUnicodes = program.OnGetGIDToUnicodeMap()) {
        // A program converted on its own maps the Unicode values it gives its glyphs.
        int const nGlyphs = std::min(program.OnGetGlyphCount(), 0x10000);
        for (int g = 1; g < nGlyphs; ++g)
            if (uint16_t const u = pUnicodes[g]; u >= 1 && u <= 0xFFFE)
                helper.Add(u, u, static_cast<uint16_t>(g), true);
    }
    ttf.m_cmap.SetTableCount(1);
    ttf.m_cmap.version = 0;
    TTF::CEncodingRecord& r = ttf.m_cmap.m_pTables[0];
    if (helper.GetCount() > 0 || !bFixed) {
        r.platformID = 3;
        r.language = 0;
        helper.StoreFormat4(&r);
        r.encodingID = static_cast<uint16_t>(AreRangesSymbolic(helper) ? 0 : 1);
        bSymbolic = r.encodingID == 0;
    } else {
        tt::FixedSymbolSubtable(r, pFont->GetToGIDMap(), std::max(pFont->GetCIDCount(), 0));
    }
    ttf.m_cmap.Alloc(0);
    return bSymbolic;
}

} // namespace

bool CFontProgram::ConvertToTTF(TTF::CTTF& ttf, CFont* pFont, bool bExtractable)
{
    int const nGlyphs = std::clamp(OnGetGlyphCount(), 0, 0xFFFF);

    // The tables the font is made of.
    ttf.AddTable(TTF::MakeTag('h', 'e', 'a', 'd'), &ttf.m_head);
    ttf.AddTable(TTF::MakeTag('h', 'h', 'e', 'a'), &ttf.m_hhea);
    ttf.AddTable(TTF::MakeTag('m', 'a', 'x', 'p'), &ttf.m_maxp);
    ttf.AddTable(TTF::MakeTag('O', 'S', '/', '2'), &ttf.m_os2);
    ttf.AddTable(TTF::MakeTag('h', 'm', 't', 'x'), &ttf.m_hmtx);
    ttf.AddTable(TTF::MakeTag('c', 'm', 'a', 'p'), &ttf.m_cmap);
    ttf.AddTable(TTF::MakeTag('l', 'o', 'c', 'a'), &ttf.m_loca);
    ttf.AddTable(TTF::MakeTag('g', 'l', 'y', 'f'), &ttf.m_glyf);
    ttf.AddTable(TTF::MakeTag('n', 'a', 'm', 'e'), &ttf.m_name);
    ttf.AddTable(TTF::MakeTag('p', 'o', 's', 't'), &ttf.m_post);

    // head; its box is the union of the glyph boxes.
    TTF::CHead& head = ttf.m_head;
    head.Alloc(0);
    head.version = 0x00010000;
    head.fontRevision = 0x00010000;
    head.checkSumAdjustment = 0;
    head.magicNumber = 0x5F0F3CF5;
    head.flags = 3;
    head.unitsPerEm = 1000;
    uint32_t const nNow = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) + 2082844800u);
    head.created[0] = head.modified[0] = 0;
    head.created[1] = head.modified[1] = nNow;
    head.xMin = head.yMin = head.xMax = head.yMax = 0;
    head.macStyle = 0;
    head.lowestRecPPEM = 9;
    head.fontDirectionHint = 2;
    head.indexToLocFormat = 1;
    head.glyphDataFormat = 0;

    // hhea; the extremes are running values, the ascent and descent come from the box.
    TTF::Chhea& hhea = ttf.m_hhea;
    hhea.Alloc(0);
    hhea.version = 0x00010000;
    hhea.ascender = hhea.descender = 0;
    hhea.lineGap = 100;
    hhea.caretSlopeRise = 1;
    hhea.caretSlopeRun = 0;
    hhea.caretOffset = 0;
    std::fill(std::begin(hhea.reserved), std::end(hhea.reserved), int16_t(0));
    hhea.metricDataFormat = 0;
    hhea.numberOfHMetrics = static_cast<uint16_t>(nGlyphs);

    // maxp; the maxima run from 0.
    TTF::Cmaxp& maxp = ttf.m_maxp;
    maxp.Alloc(0);
    maxp.version = 0x00010000;
    maxp.numGlyphs = static_cast<uint16_t>(nGlyphs);
    maxp.maxPoints = maxp.maxContours = maxp.maxCompositePoints = maxp.maxCompositeContours = 0;
    maxp.maxZones = maxp.maxTwilightPoints = maxp.maxStorage = maxp.maxFunctionDefs = maxp.maxInstructionDefs = 0;
    maxp.maxStackElements = maxp.maxSizeOfInstructions = maxp.maxComponentElements = maxp.maxComponentDepth = 0;

    // hmtx: the advances; side bearings follow from the glyphs.
    CMetrics metrics;
    TTF::Chmtx& hmtx = ttf.m_hmtx;
    hmtx.Alloc(0);
    hmtx.SetSize(nGlyphs);
    double const* pWidths = OnGetWidths();
    for (int g = 0; g < nGlyphs; ++g) {
        double const w = pWidths ? pWidths[g] : 0;
        double const r = std::trunc(w + 0.5);
        int const nAdvance = std::isnan(r) ? 0 : static_cast<int>(std::clamp(r, 0.0, 32767.0));
        hmtx.hMetrics[g] = TTF::CLongHorMetric{static_cast<uint16_t>(nAdvance), 0};
        metrics.advanceMax = std::max(metrics.advanceMax, nAdvance);
    }

    // loca: 32-bit offsets.
    TTF::CTTF_loca& loca = ttf.m_loca;
    loca.Alloc(4 * (uint32_t(nGlyphs) + 1));
    loca.m_nPosition = 0;
    loca.PutOffset(&ttf, 0);

    // First pass: every glyph built and stored.
    CTransformMatrix font(0.001, 0, 0, 0.001, 0, 0);
    OnGetFontMatrix(font);
    CTransformMatrix const M(1000 * font.a, 1000 * font.b, 1000 * font.c, 1000 * font.d, 1000 * font.e,
                             1000 * font.f);
    auto const map = [&M](CPoint const& p) {
        return CPoint{M.a * p.x + M.c * p.y + M.e, M.b * p.x + M.d * p.y + M.f};
    };
    TTF::CGlyf& glyf = ttf.m_glyf;
    glyf.FreeGlyph();
    glyf.Alloc(0);
    glyf.m_nPosition = 0;
    CGlyphBuffer buffer;
    CCompoundPlan plan(*this, nGlyphs);
    std::vector<CCompoundRecord> compounds;
    std::vector<int> compoundIndex(size_t(nGlyphs), -1);
    std::vector<TTF::CComponent> components;
    // The glyph table decodes and encodes one glyph through its own fields: they point at
    // the buffers for the store and are let go after it.
    struct CLend {
        TTF::CGlyf& g;
        ~CLend() { Release(); }
        void Release() noexcept
        {
            g.endPtsOfContours = nullptr;
            g.flags = nullptr;
            g.x = g.y = nullptr;
            g.components = nullptr;
            g.m_nComponents = 0;
            g.numberOfContours = 0;
        }
    } lend{glyf};

    for (int g = 0; g < nGlyphs; ++g) {
        COutline* pOutline = OnGetGlyphOutline(g, false);
        TTF::CLongHorMetric& metric = hmtx.hMetrics[g];
        glyf.numberOfContours = 0;
        glyf.instructionLength = 0;
        glyf.instructions = nullptr;
        if (pOutline && pOutline->m_nType == eOutlinePath) {
            auto const* p = static_cast<CPath const*>(pOutline);
            buffer.Reset();
            CPoint cur{0, 0};
            int const n = std::max(p->m_nPoints, 0);
            for (int i = 0; i < n; ++i) {
                int const nKind = p->m_pKinds[i] & 0x7F;
                CPoint const q = map(p->m_pPoints[i]);
                bool bRoom = true;
                if (nKind == ePointMove) {
                    if (buffer.Contours() >= kMaxContours) {
                        RUV_LOG_ERROR("Too many contours.");
                        continue;
                    }
                    buffer.Open();
                    bRoom = buffer.Add(Round16(q.x), Round16(q.y), true);
                    cur = q;
                } else if (!buffer.bOpen && (nKind == ePointLine || nKind == ePointCubic)) {
                    // A segment before any move starts its contour where the pen is.
                    buffer.Open();
                    bRoom = buffer.Add(Round16(cur.x), Round16(cur.y), true);
                }
                if (nKind == ePointLine) {
                    bRoom = buffer.Add(Round16(q.x), Round16(q.y), true);
                    cur = q;
                } else if (nKind == ePointCubic) {
                    if (i + 2 >= n)
                        break;
                    CPoint const c[4] = {cur, q, map(p->m_pPoints[i + 1]), map(p->m_pPoints[i + 2])};
                    CPoint dst[8];
                    uint8_t kinds[8] = {};
                    int const r = CubicToQuadratics(c, dst, kinds);
                    for (int j = 1; j <= r && bRoom; ++j) {
                        if (kinds[j] == ePointQuadratic && j + 1 <= r) {
                            bRoom = buffer.Add(Round16(dst[j].x), Round16(dst[j].y), false) &&
                                    buffer.Add(Round16(dst[j + 1].x), Round16(dst[j + 1].y), true);
                            ++j;
                        } else {
                            bRoom = buffer.Add(Round16(dst[j].x), Round16(dst[j].y), true);
                        }
                    }
                    cur = c[3];
                    i += 2;
                }
                if (!bRoom) {
                    RUV_LOG_ERROR("Too many points");
                    break;
                }
            }
            buffer.Close();
            buffer.Reverse();
            int const nPoints = static_cast<int>(buffer.x.size());
            if (nPoints > 0) {
                auto const [x0, x1] = std::minmax_element(buffer.x.begin(), buffer.x.end());
                auto const [y0, y1] = std::minmax_element(buffer.y.begin(), buffer.y.end());
                glyf.numberOfContours = static_cast<int16_t>(buffer.ends.size());
                glyf.xMin = *x0;
                glyf.xMax = *x1;
                glyf.yMin = *y0;
                glyf.yMax = *y1;
                glyf.endPtsOfContours = buffer.ends.data();
                glyf.flags = buffer.flags.data();
                glyf.x = buffer.x.data();
                glyf.y = buffer.y.data();
                metric.leftSideBearing = glyf.xMin;
                int nRsb = 0;
                if (metric.advanceWidth < glyf.xMax) {
                    metric.advanceWidth = static_cast<uint16_t>(std::max<int>(glyf.xMax, 0));
                    metrics.advanceMax = std::max<int>(metrics.advanceMax, metric.advanceWidth);
                } else {
                    nRsb = metric.advanceWidth - glyf.xMax;
                }
                metrics.Glyph(glyf.xMin, nRsb, glyf.xMax, glyf.xMin, glyf.yMin, glyf.xMax, glyf.yMax);
                maxp.maxContours = std::max<uint16_t>(maxp.maxContours, static_cast<uint16_t>(buffer.ends.size()));
                maxp.maxPoints = std::max<uint16_t>(maxp.maxPoints, static_cast<uint16_t>(nPoints));
            } else {
                metric.leftSideBearing = 1000;
            }
        } else if (pOutline && pOutline->m_nType == eOutlineCompound) {
            auto const* c = static_cast<CCompound const*>(pOutline);
            std::vector<bool> const& keep = plan.Keep(g);
            components.clear();
            for (int i = 0; i < c->m_nComponents; ++i) {
                if (!keep[size_t(i)])
                    continue;
                CComponent const& k = c->m_pComponents[i];
                RUV::CTransformMatrix const& m = k.matrix;
                TTF::CComponent r{};
                r.flags = 2;
                r.glyphIndex = static_cast<uint16_t>(k.glyph);
                r.xx = F2Dot14(m.a);
                r.xy = F2Dot14(m.b);
                r.yx = F2Dot14(m.c);
                r.yy = F2Dot14(m.d);
                r.dx = Round16(M.a * m.e + M.c * m.f + M.e);
                r.dy = Round16(M.b * m.e + M.d * m.f + M.f);
                components.push_back(r);
            }
            if (!components.empty()) {
                glyf.numberOfContours = -1;
                glyf.xMin = glyf.yMin = 0;
                glyf.xMax = glyf.yMax = 1000;
                glyf.components = components.data();
                glyf.m_nComponents = static_cast<int32_t>(components.size());
                maxp.maxComponentDepth =
                    std::max<uint16_t>(maxp.maxComponentDepth, static_cast<uint16_t>(plan.Depth(g)));
                maxp.maxComponentElements =
                    std::max<uint16_t>(maxp.maxComponentElements, static_cast<uint16_t>(components.size()));
                compoundIndex[size_t(g)] = static_cast<int>(compounds.size());
                compounds.push_back(CCompoundRecord{g, components});
            }
        }
        // Room for the glyph ahead of the store, grown by doubling: the table would
        // otherwise be reallocated (and copied) once per glyph.
        uint64_t const nNeed =
            uint64_t(glyf.m_nPosition) + 32 +
            (glyf.numberOfContours < 0 ? 16 * uint64_t(glyf.m_nComponents)
                                       : 2 * buffer.ends.size() + 5 * uint64_t(buffer.x.size()));
        if (glyf.numberOfContours != 0 && nNeed > glyf.m_nLength) {
            uint64_t const nRoom = std::max<uint64_t>(nNeed, 2 * uint64_t(glyf.m_nLength) + 4096);
            glyf.Alloc(static_cast<uint32_t>(std::min<uint64_t>(nRoom, 0xFFFFFFF0u)));
        }
        glyf.OnStore(&ttf);
        lend.Release();
        loca.PutOffset(&ttf, glyf.m_nPosition);
    }

    // The table ends where the last glyph does (the room behind it is zeros).
    if (glyf.m_nLength > glyf.m_nPosition)
        glyf.Alloc(glyf.m_nPosition);

    // Second pass: compound boxes from their components.
    {
        CSecondPass pass(ttf, compoundIndex, compounds);
        for (CCompoundRecord const& rec : compounds) {
            CGlyphSummary const& s = pass.Summary(rec.glyph, 0);
            maxp.maxCompositeContours =
                std::max<uint16_t>(maxp.maxCompositeContours, static_cast<uint16_t>(std::min<int64_t>(s.contours, 0xFFFF)));
            maxp.maxCompositePoints =
                std::max<uint16_t>(maxp.maxCompositePoints, static_cast<uint16_t>(std::min<int64_t>(s.points, 0xFFFF)));
            uint32_t const nOffset = loca.GetOffset(&ttf, uint32_t(rec.glyph));
            if (uint64_t(nOffset) + 10 > glyf.m_nLength)
                continue;
            CBox box = s.box;
            if (box.bEmpty)
                box = CBox{0, 0, 0, 0, false};
            int16_t const x0 = Round16(box.xMin), y0 = Round16(box.yMin);
            int16_t const x1 = Round16(box.xMax), y1 = Round16(box.yMax);
            uint8_t* p = glyf.m_pData + nOffset;
            Put16(p + 2, x0);
            Put16(p + 4, y0);
            Put16(p + 6, x1);
            Put16(p + 8, y1);
            TTF::CLongHorMetric& metric = hmtx.hMetrics[rec.glyph];
            metric.leftSideBearing = x0;
            if (!s.box.bEmpty)
                metrics.Glyph(x0, metric.advanceWidth - x1, x1, x0, y0, x1, y1);
        }
    }

    // A font without outlines still has glyph data.
    if (glyf.m_nLength == 0) {
        glyf.Alloc(4);
        metrics.head = CBox{0, 0, 1000, 1000, false};
    }
    head.xMin = Round16(metrics.head.xMin);
    head.yMin = Round16(metrics.head.yMin);
    head.xMax = Round16(metrics.head.xMax);
    head.yMax = Round16(metrics.head.yMax);
    hhea.advanceWidthMax = static_cast<uint16_t>(metrics.advanceMax);
    hhea.minLeftSideBearing = Round16(metrics.minLsb);
    hhea.minRightSideBearing = Round16(metrics.minRsb);
    hhea.xMaxExtent = Round16(metrics.xMaxExtent);

    hhea.ascender = std::max<int16_t>(0, head.yMax);
    hhea.descender = std::min<int16_t>(0, head.yMin);

    // name: the records of a temporary font.
    TTF::CName& name = ttf.m_name;
    name.FreeRecords();
    name.Alloc(0);
    tt::AddTemporaryNames(name, 0, OnGetBaseFont(), SIZE_MAX);

    bool const bSymbolic = BuildCMap(ttf, *this, pFont, bExtractable);

    // The Windows update completes the font; its answer is the conversion's.
    bool const bResult = ttf.UpdateForWindows(pFont && pFont->IsCID(), bSymbolic);

    // The descriptor's flags.
    if (CFontDescriptor* pDescriptor = pFont ? pFont->GetFontDescriptor() : nullptr) {
        if (int const nFlags = pDescriptor->GetFlags()) {
            if (nFlags & 64)
                head.macStyle = static_cast<uint16_t>(head.macStyle | 2);
            ttf.m_os2.sFamilyClass = static_cast<int16_t>((nFlags & 2) ? 0x0105 : 0x0805);
            ttf.m_os2.Alloc(0);
            if (nFlags & 1) {
                ttf.m_post.isFixedPitch = 1;
                ttf.m_post.Alloc(0);
            }
        }
    }
    return bResult;
}

namespace tt {

void AddTemporaryNames(TTF::CName& name, uint16_t nEncoding, uint16_t const* szBase, size_t nMaxUnique)
{
    std::vector<uint16_t> const base = Utf16(szBase);
    std::vector<uint16_t> unique = Utf16("PDF:");
    unique.pop_back();
    unique.insert(unique.end(), base.begin(), base.end() - 1);
    for (char const* s = ":001.000"; *s; ++s)
        unique.push_back(static_cast<unsigned char>(*s));
    if (unique.size() > nMaxUnique)
        unique.resize(nMaxUnique);
    unique.push_back(0);
    TTF::PlatformEncoding const nWindows = TTF::MakePlatformEncoding(3, nEncoding);
    name.AddName(nWindows, 0, Utf16("This is a font which is temporarily installed. Do not use!").data());
    name.AddName(nWindows, 1, base.data());
    name.AddName(nWindows, 2, Utf16("Regular").data());
    name.AddName(nWindows, 3, unique.data());
    name.AddName(nWindows, 4, base.data());
    name.AddName(nWindows, 5, Utf16("Version 1.0").data());
    name.AddName(nWindows, 6, base.data());
}

} // namespace tt

} // namespace PDF
