/*
 * Manages the storage behind a font model: its default values, the glyph and Subrs arrays and the
 * strings they refer to. Programs are separate heap blocks owned through the arrays, while names
 * point into a string pool or at shared constants and are never freed one by one. Clear() releases
 * everything and then returns to the state set by Init(), so a model can be filled again.
 */
#include <rudadu/fontfile/pfb.h>

#include <rudadu/syntax/pdfstring.h>

#include <cstring>

namespace PFB {

char const CPFB::kEmpty[] = "";
char const CPFB::kNotdef[] = ".notdef";

CPFB::CPFB()
{
    Init();
}

CPFB::~CPFB()
{
    Clear();
}

// Overwrites pointers without freeing them, so it may run only on a new object or after everything
// has been released, as in Clear().
void CPFB::Init()
{
    m_bHex = false;
    m_szFontName = nullptr;
    for (auto& sz : m_szEncoding)
        sz = kEmpty;
    m_nPaintType = 0;
    m_nFontType = 1;
    // The usual scale of 1000 units to the em: a width of 500 becomes 0.5.
    double const matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    std::memcpy(m_dFontMatrix, matrix, sizeof matrix);
    for (auto& d : m_dFontBBox)
        d = 0;
    m_nUniqueID = 0;
    m_dStrokeWidth = 0;
    m_pGlyphNames = nullptr;
    m_pGlyphs = nullptr;
    m_pGlyphLengths = nullptr;
    m_nGlyphs = 0;
    m_nFID = 0;
    m_szVersion = m_szNotice = m_szCopyright = m_szFullName = m_szFamilyName = m_szWeight = nullptr;
    m_dItalicAngle = 0;
    m_bFixedPitch = false;
    m_dUnderlinePosition = -100;
    m_dUnderlineThickness = 50;
    m_pSubrs = nullptr;
    m_pSubrLengths = nullptr;
    m_nSubrs = 0;
    m_nBlueValues = m_nOtherBlues = m_nFamilyBlues = m_nFamilyOtherBlues = 0;
    m_dBlueScale = 0.039625;
    m_nBlueShift = 7;
    m_nBlueFuzz = 1;
    m_dStdHW = m_dStdVW = 0;
    m_nStemSnapH = m_nStemSnapV = 0;
    m_bForceBold = false;
    m_nLanguageGroup = 0;
    m_nLenIV = 4;
    m_dExpansionFactor = 0.06;
    m_szCIDFontName = m_szRegistry = m_szOrdering = nullptr;
    m_nSupplement = 0;
    m_nCIDFontVersion = m_nCIDFontRevision = m_nCIDFontType = 0;
    m_nCIDCount = 8720;
    m_nUIDBase = 0;
    m_nFontDicts = 0;
    m_pFontDicts = nullptr;
    m_pFDSelect = nullptr;
    m_nAxes = 0;
    m_nMasters = 0;
    m_pMasters = nullptr;
    m_pWeightVector = nullptr;
    m_pDesignPositions = nullptr;
    m_pDesignMap = nullptr;
    m_pAxisTypes = nullptr;
    m_dForceBoldThreshold = 0;
    for (auto& d : m_dDesignVector)
        d = 0;
    m_nLength1 = m_nLength2 = m_nLength3 = 0;
    m_bTruncated = m_bDamagedGlyphs = false;
}

// Only the programs are deleted singly; the names belong to the pool. m_nGlyphs must be the true
// length of the arrays.
void CPFB::ReleaseGlyphs() noexcept
{
    if (m_pGlyphs) {
        for (int32_t i = 0; i < m_nGlyphs; ++i)
            delete[] m_pGlyphs[i];
    }
    delete[] m_pGlyphs;
    delete[] m_pGlyphNames;
    delete[] m_pGlyphLengths;
    m_pGlyphs = nullptr;
    m_pGlyphNames = nullptr;
    m_pGlyphLengths = nullptr;
    m_nGlyphs = 0;
}

void CPFB::ReleaseSubrs() noexcept
{
    if (m_pSubrs) {
        for (int32_t i = 0; i < m_nSubrs; ++i)
            delete[] m_pSubrs[i];
    }
    delete[] m_pSubrs;
    delete[] m_pSubrLengths;
    m_pSubrs = nullptr;
    m_pSubrLengths = nullptr;
    m_nSubrs = 0;
}

// Emptying the pool leaves every pooled name dangling until Init() resets the pointers.
void CPFB::Clear()
{
    ReleaseGlyphs();
    ReleaseSubrs();
    m_strings.clear();
    m_strings.shrink_to_fit();
    delete[] m_pFontDicts; // each nested model clears itself
    delete[] m_pFDSelect;
    delete[] m_pMasters;
    delete[] m_pWeightVector;
    delete[] m_pDesignPositions;
    delete[] m_pDesignMap;
    delete[] m_pAxisTypes;
    Init();
}

// Drops the old glyphs even if n is zero or negative. The new entries start as null, so a partly
// filled table can be released.
void CPFB::AllocGlyphs(int32_t n)
{
    ReleaseGlyphs();
    if (n <= 0)
        return;
    m_pGlyphNames = new char const*[n]();
    m_pGlyphs = new unsigned char*[n]();
    m_pGlyphLengths = new int64_t[n]();
    m_nGlyphs = n;
}

void CPFB::AllocSubrs(int32_t n)
{
    ReleaseSubrs();
    if (n <= 0)
        return;
    m_pSubrs = new unsigned char*[n]();
    m_pSubrLengths = new int64_t[n]();
    m_nSubrs = n;
}

// The caller owns the block and must free it with delete[], as the Release methods do for stored
// programs. An empty program still gets one byte, and without a source the contents are
// uninitialised.
unsigned char* CPFB::NewProgram(unsigned char const* p, int64_t n)
{
    auto* pProgram = new unsigned char[n > 0 ? static_cast<std::size_t>(n) : 1];
    if (p && n > 0)
        std::memcpy(pProgram, p, static_cast<std::size_t>(n));
    return pProgram;
}

// Returns the first match, or -1. Comparing addresses first saves the string comparison for shared
// names such as kNotdef.
int32_t CPFB::FindGlyph(char const* szName) const noexcept
{
    if (!szName || !m_pGlyphNames)
        return -1;
    for (int32_t i = 0; i < m_nGlyphs; ++i) {
        char const* sz = m_pGlyphNames[i];
        if (sz && (sz == szName || std::strcmp(sz, szName) == 0))
            return i;
    }
    return -1;
}

// The result stays valid as m_strings grows, because the vector moves the owning pointers and not
// the characters.
char const* CPFB::Pool(char const* p, std::size_t n)
{
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), p, n);
    copy[n] = 0;
    m_strings.push_back(std::move(copy));
    return m_strings.back().get();
}

char const* CPFB::Dup(char const* sz)
{
    if (!sz)
        return nullptr;
    if (sz == kNotdef || std::strcmp(sz, kNotdef) == 0)
        return kNotdef;
    if (!*sz)
        return kEmpty;
    return Pool(sz, std::strlen(sz));
}

// Empty input gives null here, whereas the overload above returns kEmpty for it.
char const* CPFB::Dup(PDF::CString const& s)
{
    int const n = s.GetLength();
    if (n <= 0)
        return nullptr;
    auto const* p = reinterpret_cast<char const*>(s.GetData());
    if (n == 7 && std::memcmp(p, kNotdef, 7) == 0)
        return kNotdef;
    return Pool(p, static_cast<std::size_t>(n));
}

// A null argument leaves its names alone. The font, full and CID names share one pooled string,
// and the CID name follows only if a registry is set.
void CPFB::SetName(char const* szFamily, char const* szName)
{
    if (szName) {
        m_szFontName = Dup(szName);
        m_szFullName = m_szFontName;
        if (m_szRegistry)
            m_szCIDFontName = m_szFontName;
    }
    if (szFamily)
        m_szFamilyName = Dup(szFamily);
}

} // namespace PFB
