// TrueType glyphs as outlines: contours with implied on-curve midpoints, quadratic
// segments raised to cubic ones, composites as compounds; the drawing test and the
// fingerprints that let the merges compare glyphs of two fonts.
#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace PDF::TrueType {

namespace {

using T = CFontOutlineTypes;

// In the fingerprint, a component's own metrics count only when this flag is set on it.
constexpr uint16_t kUseMyMetrics = 0x0200;

// Decodes the glyph into the font's glyph buffer; false for an empty glyph (or one
// outside glyf).
bool LoadGlyph(TTF::CTTF& font, uint32_t nGlyph)
{
    TTF::CGlyf& glyf = font.m_glyf;
    uint32_t const nOffset = font.m_loca.GetOffset(&font, nGlyph);
    uint32_t const nNext = font.m_loca.GetOffset(&font, nGlyph + 1);
    // Two equal offsets in loca mark an empty glyph. Offsets that run backwards or start past the
    // end of glyf are treated the same way.
    if (nOffset >= nNext || nOffset >= glyf.m_nLength) {
        glyf.FreeGlyph();
        // Clears what the previous glyph left, so that a reader of the shared buffer sees no
        // contours.
        glyf.numberOfContours = 0;
        return false;
    }
    glyf.m_nPosition = nOffset;
    TTF::CTable& table = glyf;
    table.OnLoad(&font);
    return true;
}

// Feeds little-endian values.
void Feed16(RUV::CHashFunction& hash, uint16_t n)
{
    // The bytes are split by hand so that the hash does not depend on the byte order of the
    // machine.
    unsigned char const b[2] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8)};
    hash.ContinueHash(b, 2);
}
void Feed32(RUV::CHashFunction& hash, uint32_t n)
{
    unsigned char const b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    hash.ContinueHash(b, 4);
}

// Builds the contours of the decoded simple glyph, counting only when the path is null.
int32_t BuildContours(TTF::CGlyf const& g, T::CPath* pPath)
{
    // The count rises whether or not there is a path, and both passes take the same branches, so
    // the first pass gives exactly the capacity that the second one needs.
    int32_t nCount = 0;
    double cx = 0, cy = 0;  // the current on-curve point
    auto emit = [&](double x, double y, uint8_t nKind) {
        ++nCount;
        if (pPath)
            pPath->AddPoint(x, y, nKind);
        cx = x;
        cy = y;
    };
    // Raises a quadratic to a cubic: each control point lies two thirds of the way from an end
    // point to q. From (0,0) with q = (3,3) to (6,0) it emits (2,2), (4,2) and (6,0). The start is
    // copied first because emit moves cx and cy.
    auto quad = [&](double qx, double qy, double x, double y) {
        double const x0 = cx, y0 = cy;
        emit(x0 + 2.0 / 3.0 * (qx - x0), y0 + 2.0 / 3.0 * (qy - y0), T::ePointCubic);
        emit(x + 2.0 / 3.0 * (qx - x), y + 2.0 / 3.0 * (qy - y), T::ePointCubic);
        emit(x, y, T::ePointCubic);
    };
    int32_t nStart = 0;
    for (int c = 0; c < g.numberOfContours; ++c) {
        int32_t const nEnd = g.endPtsOfContours[c];
        int32_t const nFirst = nStart;
        // Moved on before the length test, so that a skipped contour does not shift the start of
        // the next one. The end index is inclusive.
        nStart = nEnd + 1;
        if (nEnd - nFirst + 1 < 3)
            continue;
        auto on = [&](int32_t i) { return (g.flags[i] & 1) != 0; };
        // Adds and halves in integers, so 3 and 6 give 4 and not 4.5.
        auto mid = [&](int32_t i, int32_t j, double& x, double& y) {
            x = (int32_t(g.x[i]) + g.x[j]) / 2;
            y = (int32_t(g.y[i]) + g.y[j]) / 2;
        };
        bool bPending = false;
        double qx = 0, qy = 0;
        double sx = 0, sy = 0;
        // The start point.
        if (on(nFirst)) {
            sx = g.x[nFirst];
            sy = g.y[nFirst];
        } else if (on(nEnd)) {
            sx = g.x[nEnd];
            sy = g.y[nEnd];
        } else {
            // Neither neighbour is on the curve, so the contour starts at the implied point
            // between the last and the first.
            mid(nEnd, nFirst, sx, sy);
        }
        emit(sx, sy, T::ePointMove);
        // An off-curve first point waits as the control point of the first curve. If the contour
        // started at its last point, the loop ends by drawing to that same point.
        if (!on(nFirst)) {
            bPending = true;
            qx = g.x[nFirst];
            qy = g.y[nFirst];
        }
        for (int32_t i = nFirst + 1; i <= nEnd; ++i) {
            double const x = g.x[i], y = g.y[i];
            if (on(i)) {
                if (bPending)
                    quad(qx, qy, x, y);
                else
                    emit(x, y, T::ePointLine);
                bPending = false;
            } else {
                // Two off-curve points in a row imply an on-curve point halfway between them,
                // which ends the waiting curve; the new point then waits in its turn.
                if (bPending) {
                    double mx, my;
                    mid(i - 1, i, mx, my);
                    quad(qx, qy, mx, my);
                }
                bPending = true;
                qx = x;
                qy = y;
            }
        }
        // The contour ended on an off-curve point, so its last curve runs back to the start.
        // Otherwise no closing segment is emitted and the close flag alone stands for it.
        if (bPending)
            quad(qx, qy, sx, sy);
        if (pPath && pPath->m_nPoints > 0)
            pPath->m_pKinds[pPath->m_nPoints - 1] |= T::ePointClose;
    }
    return nCount;
}

// How far the outline must move for its xMin to land on the left side bearing: a bearing of 50
// with xMin 30 gives 20. Glyphs without an entry in hMetrics count as having bearing 0.
double Shift(TTF::CTTF& font, uint32_t nGlyph, int16_t xMin)
{
    int16_t const lsb = int32_t(nGlyph) < font.m_hmtx.m_nMetrics && font.m_hmtx.hMetrics
                            ? font.m_hmtx.hMetrics[nGlyph].leftSideBearing
                            : int16_t{0};
    return double(lsb) - double(xMin);
}

RUV::CTransformMatrix ComponentMatrix(TTF::CComponent const& c)
{
    double a = 1, b = 0, cc = 0, d = 1;
    if (c.flags & (0x08 | 0x40 | 0x80)) {
        // The entries are fixed-point numbers with 14 fraction bits, so 8192 means 0.5.
        a = c.xx / 16384.0;
        b = c.xy / 16384.0;
        cc = c.yx / 16384.0;
        d = c.yy / 16384.0;
        double m = std::max(std::fabs(a), std::fabs(b));
        double n = std::max(std::fabs(cc), std::fabs(d));
        if (std::fabs(std::fabs(a) - std::fabs(cc)) < 33.0 / 65536.0)
            m *= 2;
        if (std::fabs(std::fabs(b) - std::fabs(d)) < 33.0 / 65536.0)
            n *= 2;
        if (m != 0) {
            a /= m;
            cc /= m;
        }
        if (n != 0) {
            b /= n;
            d /= n;
        }
    }
    return RUV::CTransformMatrix(a, b, cc, d, c.dx, c.dy);
}

// Hashes the contour count, then either the components one by one or the raw glyf bytes. An empty
// glyph, or one past the glyph count, goes in as no contours and length 0. The budget is shared by
// reference across the whole recursion.
void GlyphFingerprint(TTF::CTTF& font, RUV::CHashFunction& hash, uint32_t nGlyph, bool bWithMetrics,
                      std::vector<uint32_t>& chain, int64_t& nBudget)
{
    uint16_t const nGlyphs = font.m_maxp.numGlyphs;
    bool const bLoaded = nGlyph < nGlyphs && LoadGlyph(font, nGlyph);
    TTF::CGlyf& g = font.m_glyf;
    int16_t const nContours = bLoaded ? g.numberOfContours : int16_t{0};
    Feed16(hash, static_cast<uint16_t>(nContours));
    if (bLoaded && nContours == -1) {
        // Copied because the recursive call decodes another glyph into the same buffer and would
        // replace g.components.
        std::vector<TTF::CComponent> parts(g.components, g.components + g.m_nComponents);
        Feed32(hash, static_cast<uint32_t>(parts.size()));
        chain.push_back(nGlyph);
        for (TTF::CComponent const& c : parts) {
            // The component's glyph number is left out of the hash: two fonts may number the same
            // shape differently, and what counts is its content, hashed by the recursion.
            for (int16_t v : {c.xx, c.xy, c.yx, c.yy, c.dx, c.dy})
                Feed16(hash, static_cast<uint16_t>(v));
            // A component that is the glyph or a composite it lies in is not followed, nor
            // one past the nesting or work limit: the fingerprint always ends.
            bool const bSelf = std::find(chain.begin(), chain.end(), c.glyphIndex) != chain.end();
            unsigned char const nSelf = bSelf ? 1 : 0;
            hash.ContinueHash(&nSelf, 1);
            // The order of the tests matters: the budget goes down only for components that pass
            // the first two. A component that is not followed still leaves its placement and its
            // self mark in the hash.
            if (!bSelf && int32_t(chain.size()) <= kMaxComponentDepth && --nBudget > 0)
                GlyphFingerprint(font, hash, c.glyphIndex, (c.flags & kUseMyMetrics) != 0, chain, nBudget);
        }
        chain.pop_back();
    } else {
        uint32_t nLength = 0;
        uint32_t nOffset = 0;
        TTF::CGlyf const& glyf = font.m_glyf;
        if (nGlyph < nGlyphs) {
            nOffset = font.m_loca.GetOffset(&font, nGlyph);
            uint32_t const nNext = font.m_loca.GetOffset(&font, nGlyph + 1);
            // Cut at the end of the table, so a last offset that is too large does not read past
            // glyf.
            if (nNext > nOffset && nOffset < glyf.m_nLength)
                nLength = std::min(nNext, glyf.m_nLength) - nOffset;
        }
        // Trailing zeros are dropped so that padding does not tell equal glyphs apart: a glyph
        // stored in 30 bytes and again with two zero bytes added hashes the same.
        while (nLength > 0 && glyf.m_pData[nOffset + nLength - 1] == 0)
            --nLength;
        Feed32(hash, nLength);
        if (nLength)
            hash.ContinueHash(glyf.m_pData + nOffset, nLength);
    }
    if (bWithMetrics) {
        uint16_t nAdvance = 0;
        int16_t nLsb = 0;
        if (int32_t(nGlyph) < font.m_hmtx.m_nMetrics && font.m_hmtx.hMetrics) {
            nAdvance = font.m_hmtx.hMetrics[nGlyph].advanceWidth;
            nLsb = font.m_hmtx.hMetrics[nGlyph].leftSideBearing;
        }
        Feed16(hash, nAdvance);
        Feed16(hash, static_cast<uint16_t>(nLsb));
    }
}

} // namespace

// The cache owns what is returned, so callers must not delete it; ClearOutlines does that. A
// cached glyph is returned before the depth is looked at. Null results are not remembered, so an
// empty glyph is looked up again at each call. Any call may overwrite the font's glyph buffer.
COutline* GetOutline(TTF::CTTF& font, std::vector<COutline*>& cache, int32_t nGlyph, int32_t nDepth)
{
    int32_t const nGlyphs = font.m_maxp.numGlyphs;
    if (static_cast<int32_t>(cache.size()) < nGlyphs)
        cache.resize(size_t(nGlyphs), nullptr);
    if (nGlyph < 0 || nGlyph >= nGlyphs)
        return nullptr;
    if (cache[size_t(nGlyph)])
        return cache[size_t(nGlyph)];
    // The file's own limit holds, and a fixed one when the file's is larger.
    int32_t const nLimit = std::min<int32_t>(font.m_maxp.maxComponentDepth, kMaxComponentDepth);
    if (nDepth > nLimit) {
        RUV_LOG_ERROR("TTF: Recursion depth > maxComponentDepth");
        return nullptr;
    }
    if (!LoadGlyph(font, uint32_t(nGlyph)))
        return nullptr;
    TTF::CGlyf& g = font.m_glyf;
    double const dShift = Shift(font, uint32_t(nGlyph), g.xMin);
    if (g.numberOfContours > 0 && g.endPtsOfContours && g.flags) {
        auto* pPath = new T::CPath(dShift);
        cache[size_t(nGlyph)] = pPath;
        // The first call only counts and the second fills the path. With 0 hints no reference
        // array is made.
        pPath->Alloc(BuildContours(g, nullptr), 0);
        BuildContours(g, pPath);
        return pPath;
    }
    if (g.numberOfContours == -1) {
        // A copy, since loading the components below reuses the buffer that g refers to.
        std::vector<TTF::CComponent> parts(g.components, g.components + g.m_nComponents);
        auto* pCompound = new T::CCompound(dShift);
        // Entered before the components are loaded: one that refers back to this glyph then finds
        // it in the cache, and the recursion ends.
        cache[size_t(nGlyph)] = pCompound;
        pCompound->Alloc(static_cast<int32_t>(parts.size()));
        for (TTF::CComponent const& c : parts)
            pCompound->Add(c.glyphIndex, ComponentMatrix(c));
        // Called only to fill the cache. A component that gives null stays listed in the compound
        // by its number.
        for (TTF::CComponent const& c : parts)
            GetOutline(font, cache, c.glyphIndex, nDepth + 1);
        return pCompound;
    }
    return nullptr;
}

// The vector keeps its size and its entries become null, so it can be filled again. Compounds
// refer to their components by number, so the order of deletion does not matter.
void ClearOutlines(std::vector<COutline*>& cache)
{
    for (COutline*& p : cache) {
        delete p;
        p = nullptr;
    }
}

// A composite counts as drawn without a look at its components. A simple glyph needs a contour
// with two different points; one whose points all sit at (100,100) draws nothing. The call
// replaces the font's decoded glyph.
bool HasGlyphOutline(TTF::CTTF& font, int32_t nGlyph)
{
    if (nGlyph < 0 || nGlyph >= font.m_maxp.numGlyphs || !LoadGlyph(font, uint32_t(nGlyph)))
        return false;
    TTF::CGlyf const& g = font.m_glyf;
    if (g.numberOfContours == -1)
        return true;
    if (g.numberOfContours <= 0 || !g.endPtsOfContours || !g.x || !g.y)
        return false;
    int32_t nStart = 0;
    for (int c = 0; c < g.numberOfContours; ++c) {
        int32_t const nEnd = g.endPtsOfContours[c];
        for (int32_t i = nStart + 1; i <= nEnd; ++i)
            if (g.x[i] != g.x[nStart] || g.y[i] != g.y[nStart])
                return true;
        nStart = nEnd + 1;
    }
    return false;
}

void ComputeFingerprint(TTF::CTTF& font, RUV::CHashFunction& hash)
{
    for (TTF::CTable const* p : {&font.m_fpgm, &font.m_prep, &font.m_cvt}) {
        // The length goes in before the bytes and even when it is 0, so bytes moved from the end
        // of one table to the start of the next change the hash.
        Feed32(hash, p->m_nLength);
        if (p->m_nLength && p->m_pData)
            hash.ContinueHash(p->m_pData, p->m_nLength);
    }
    // Only the presence of loca and glyf is recorded here; glyph contents are hashed one at a time
    // by ComputeGlyphFingerprint.
    unsigned char const flags[2] = {static_cast<unsigned char>(font.m_loca.m_nLength && font.m_loca.m_pData ? 1 : 0),
                                    static_cast<unsigned char>(font.m_glyf.m_nLength && font.m_glyf.m_pData ? 1 : 0)};
    hash.ContinueHash(flags, 2);
    Feed16(hash, font.m_cmap.numTables);
    for (int i = 0; i < font.m_cmap.numTables && font.m_cmap.m_pTables; ++i) {
        TTF::CEncodingRecord const& r = font.m_cmap.m_pTables[i];
        Feed16(hash, r.platformID);
        Feed16(hash, r.encodingID);
        Feed16(hash, r.format);
    }
}

void ComputeGlyphFingerprint(TTF::CTTF& font, RUV::CHashFunction& hash, int32_t nGlyph, bool bWithMetrics)
{
    std::vector<uint32_t> chain;
    // Shared components are followed each time they occur; this many at most per glyph.
    int64_t nBudget = 1 << 16;
    // The chain starts empty, and each composite adds itself while its components are hashed.
    GlyphFingerprint(font, hash, static_cast<uint32_t>(nGlyph), bWithMetrics, chain, nBudget);
}

} // namespace PDF::TrueType
