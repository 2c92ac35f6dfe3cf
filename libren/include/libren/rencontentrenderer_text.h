// Fonts and glyphs of the renderer: a PDF font becomes a FreeType face opened on the font's
// own program or on an installed substitute, with a table from character codes (or CIDs)
// to glyph indices. Renderer fonts live in the document renderer's resource cache; each
// keeps the glyphs text painting made, as coverage (for fills), as an outline in user
// space (for strokes and clips) or, for a coloured Type 3 glyph, as its procedure.
#pragma once

#include <libren/renregion.h>
#include <libren/renresources.h>

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

namespace PDF {
class CFont;
class CFontProgram;
} // namespace PDF

namespace RENDOC {

class CFreeTypeLibrary;

class CGlyph : public IResource {
public:
    CGlyph() = default;
    ~CGlyph() override;

    // Device pixels relative to the glyph origin, rows upward; empty until first filled.
    CRegion m_coverage;
    // User-space units relative to the glyph origin; empty until first stroked or clipped.
    RUV::CPath m_outline;
    // The content of a coloured Type 3 glyph, or none.
    PDF::CByteStreamPtr m_pGlyphProcedure;
    // Its bitmap has no pixels (a space): it neither fills, strokes nor clips.
    bool m_bBlank = false;
    // Whether the nesting of its composites was found bounded.
    bool m_bNestingChecked = false;
    // A Type 3 glyph whose procedure was looked for already (found or not).
    bool m_bProcedureRead = false;
    // An uncoloured glyph too large to keep as coverage: its procedure is drawn each time,
    // its colours not honoured.
    bool m_bShape = false;
    // The coloured procedure is being rendered: a glyph that shows itself again draws
    // nothing instead of recursing without end.
    bool m_bRendering = false;
};

// What a FreeType glyph's cached coverage and outline depend on: the glyph, the pixel size
// and 16.16 transform, the load flags, render mode, turn and sub-pixel phase (see
// PlaceGlyph), x + phases × y. Looked up for every glyph drawn, so it is no text.
struct CGlyphKey {
    int32_t nGlyph = 0;
    uint32_t nPixelSize = 0;
    long xx = 0;
    long xy = 0;
    long yx = 0;
    long yy = 0;
    int32_t nLoadFlags = 0;
    int32_t nRenderMode = 0;
    int32_t nPhase = 0;
    bool bTurned = false;

    bool operator==(CGlyphKey const&) const noexcept = default;
};

struct CGlyphKeyHash {
    size_t operator()(CGlyphKey const& k) const noexcept;
};

class CFont : public IResource {
public:
    CFont();
    ~CFont() override;
    CFont(CFont const&) = delete;
    CFont& operator=(CFont const&) = delete;

    // The table entry of a code (0 at or above the count, and without a table).
    uint16_t GetTableEntry(uint32_t nCode) const noexcept
    {
        return m_pTable && nCode < static_cast<uint32_t>(m_nTableCount) ? m_pTable[nCode] : 0;
    }

    // Keeps the FreeType library alive for as long as the face needs it; destroyed last.
    std::shared_ptr<CFreeTypeLibrary> m_pLibrary;
    // Type 3 glyphs, by Type3GlyphKey.
    CResources m_glyphs;
    // FreeType glyphs.
    std::unordered_map<CGlyphKey, std::unique_ptr<CGlyph>, CGlyphKeyHash> m_faceGlyphs;
    // The whole font file when FreeType reads it from memory.
    std::vector<unsigned char> m_data;
    PDF::CFont* m_pFont = nullptr;
    PDF::CFontProgram* m_pProgram = nullptr;
    std::unique_ptr<PDF::CFontProgram> m_pOwnedProgram;
    FT_FaceRec_* m_pFace = nullptr;
    // Code or CID to glyph index; points into m_ownedTable when the table was built here.
    uint16_t const* m_pTable = nullptr;
    int32_t m_nTableCount = 0;
    std::vector<uint16_t> m_ownedTable;
    bool m_bFaceOwned = false;
    bool m_bType3 = false;
    bool m_bEmbedded = false;
    bool m_bSubstituted = false;
    bool m_bTableOwned = false;
    // The Type 3 font's Resources, or none.
    PDF::CObjectPtr m_pResources;
};

// A glyph laid out by text painting: the glyph index (the code for a Type 3 font) and its
// origin in text space.
struct CLaidGlyph {
    uint32_t nGlyph;
    double x;
    double y;
    bool bTurned;
};

// The keys, without any fixed limit on their length.
// "F" and the object number for an indirect font dictionary; for a direct one "D", its
// BaseFont ("Unknown" without one) and the content hash of the dictionary, so that only
// equal direct dictionaries share a renderer font.
std::string FontKey(PDF::CFont* pFont);
// The font file's name, "-", the searched font name.
std::string FaceMapKey(std::string const& sFile, std::string const& sName);
std::string Type3GlyphKey(int nCode, double a, double b, double c, double d);

// The FreeType size and transform of a glyph matrix: the pixel size is the largest linear
// entry rounded (halves away from zero), the transform the entries divided by that size,
// in 16.16 fixed point truncated toward zero (so the glyph keeps its exact size).
struct CGlyphSize {
    unsigned nPixelSize = 0;
    long xx = 0;
    long xy = 0;
    long yx = 0;
    long yy = 0;
};
CGlyphSize GetGlyphSize(double a, double b, double c, double d) noexcept;

// Glyphs are drawn at their device origin to 1/nPhases of a pixel along the baseline
// (device x, or device y when bAlongY) and on whole pixels across it, where both peers
// keep the baseline: the pixel the origin lies in (the origin rounded to the nearest
// phase, halves upward) and the phase within it, counted in steps of 1/c_nGlyphPhases
// pixel, 0 to c_nGlyphPhases - 1 (always 0 across the baseline). Each phase has its own
// cached coverage. nPhases is 1, 2 or c_nGlyphPhases (GlyphPhases).
constexpr int c_nGlyphPhases = 4;
struct CGlyphOrigin {
    int32_t x = 0;
    int32_t y = 0;
    int nPhaseX = 0;
    int nPhaseY = 0;
};
CGlyphOrigin PlaceGlyph(double x, double y, bool bAlongY, int nPhases = c_nGlyphPhases) noexcept;

// The phases a glyph of the given size in pixels (the square root of the glyph matrix's
// determinant) is placed to: a quarter of a pixel below 24 pixels, a half below 48, whole
// pixels above, as mutool places them. A quarter of a pixel is a tenth of the width of a
// stem of small text but only a hundredth of a large glyph, while every phase is one more
// bitmap to render and keep, and one more form of the glyph that a PNG's deflate cannot
// match against the others.
int GlyphPhases(double dPixelSize) noexcept;

// Glyphs above this pixel size are filled through the path pipeline from their outline,
// and nothing of them is cached: a bitmap per key at such sizes would take gigabytes.
constexpr unsigned c_nMaxBitmapGlyphSize = 2048;
// An uncoloured Type 3 glyph whose box is wider or taller than this in pixels is drawn as
// uncoloured content each time instead of being rendered once into cached coverage.
constexpr unsigned c_nMaxType3CoverageSize = 1024;
// Outlines are loaded at no more than this size and scaled up.
constexpr unsigned c_nMaxOutlineGlyphSize = 2048;
// Unhinted glyph bitmaps come from outlines loaded at this many times their pixel size
// (at most 16 x c_nMaxBitmapGlyphSize, within FreeType's sizes) and transformed down.
constexpr unsigned c_nGlyphOversampling = 16;

// Rounds to the nearest whole pixel, halves upward (10.5 gives 11), clamped to 32 bits.
int32_t RoundOrigin(double v) noexcept;

} // namespace RENDOC
