// Font preparation: every font of the input looked at once, after validation and
// before any page is copied, in passes over the validator's load order.
#include "pdfafont/pdfconvfonts_internal.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace PDF {

namespace convfonts {

// Null gives an empty string. A surrogate pair is joined to one code point first: D83D DE00
// becomes 0x1F600 and comes out as F0 9F 98 80. Looking at sz[1] stays within the text, since at
// worst it is the terminating zero.
std::string Narrow(unsigned short const* sz)
{
    std::string out;
    for (; sz && *sz; ++sz) {
        std::uint32_t c = *sz;
        if (c >= 0xD800 && c <= 0xDBFF && sz[1] >= 0xDC00 && sz[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (sz[1] - 0xDC00);
            ++sz;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool HasBaseFontName(CFont* pFont)
{
    return pFont && Has(*pFont) && (*pFont)->GetEntry("BaseFont")->IsName();
}

// Descriptor and font file are checked first, so a font that embeds nothing gives null without its
// program being asked for.
CFontProgram* GetEmbeddedProgram(CFont* pFont)
{
    if (!pFont || !pFont->GetFontDescriptor() || !pFont->GetFontFile())
        return nullptr;
    return pFont->GetFontProgram();
}

CFontProgram* GetOwnEmbeddedProgram(CFont* pFont)
{
    if (!pFont || !pFont->GetFontDescriptor() || !pFont->GetFontFile())
        return nullptr;
    return pFont->GetOwnFontProgram();
}

unsigned long GlyphNameText(CFont* pFont, int nCode, unsigned short* pUnits, unsigned long nCapacity)
{
    if (!pFont || pFont->IsCID() || nCode < 0 || nCode > 255 || nCapacity == 0)
        return 0;
    CEncoding* const pEncoding = pFont->GetEncoding();
    char const* const* const pNames = pEncoding ? pEncoding->GetEncoding() : nullptr;
    char const* const szName = pNames ? pNames[nCode] : nullptr;
    if (!szName || !*szName || std::strcmp(szName, ".notdef") == 0)
        return 0;
    // At most 64 units are produced, however large the caller's buffer is.
    int const nMax = static_cast<int>(std::min<unsigned long>(nCapacity, 64));
    // As text extraction reads the name: dingbats only in a font of the dingbats, the
    // shapes of LaTeX's picture fonts, the code of a name that only numbers its glyph.
    char szFont[256];
    szFont[0] = 0;
    pFont->GetFontNameUTF8(szFont, sizeof szFont);
    int const n = GetEncodedGlyphUnicodes(szFont, IsDingbatsFont(pFont), szName, static_cast<unsigned>(nCode),
                                          pUnits, nMax);
    // A negative result of the lookup is returned as 0, which callers read as "no text".
    return static_cast<unsigned long>(std::clamp(n, 0, nMax));
}

// Returns -1 for a font without a base font name; otherwise the name is brought into its search
// form before the synonyms are looked up.
int GetStandardFontOf(CFont* pFont)
{
    if (!HasBaseFontName(pFont))
        return -1;
    unsigned short szSearch[257];
    GetSearchFontName(szSearch, pFont->GetBaseFont());
    return FindStandardFontSynonym(szSearch);
}

// Like the other two throwing helpers, this throws a pointer to a new CError, so a handler has to
// catch the pointer type.
void ThrowMissingFont(unsigned short const* szPlainName)
{
    static unsigned short const szEmpty[] = {0};
    throw new RUV::CError(c_errMissingFont, "font", szPlainName ? szPlainName : szEmpty);
}

void ThrowMissingNamelessFont(CFont* pFont)
{
    // A dictionary written in place has no object number of its own; the text then says "without a
    // name" instead of, for example, "object 12".
    int const nObject = pFont ? static_cast<CObjectPtr const&>(*pFont)->GetObjNumber() : 0;
    std::string const text = nObject > 0 ? "object " + std::to_string(nObject) : std::string("without a name");
    throw new RUV::CError(c_errMissingFont, "font", {text.c_str()});
}

// The sentence is passed in three pieces with the font name between the quotes. A font without a
// name leaves the quotes empty.
void ThrowCorruptFont(CFont* pFont)
{
    static unsigned short const szBefore[] = {'t', 'h', 'e', ' ', 'f', 'o', 'n', 't', ' ', '\'', 0};
    static unsigned short const szAfter[] = {'\'', ' ', 'i', 's', ' ', 'c', 'o', 'r', 'r', 'u', 'p', 't', ' ',
                                             'a', 'n', 'd', ' ', 'c', 'a', 'n', 'n', 'o', 't', ' ', 'b', 'e',
                                             ' ', 'r', 'e', 'p', 'a', 'i', 'r', 'e', 'd', 0};
    static unsigned short const szEmpty[] = {0};
    unsigned short const* const szName = pFont ? pFont->GetBaseFont() : nullptr;
    throw new RUV::CError(c_errStopped, "reason", {szBefore, szName ? szName : szEmpty, szAfter});
}

} // namespace convfonts

using namespace convfonts;

namespace {

// The lead byte tells how many continuation bytes must follow: C3 A9 passes, C3 41 fails. Lead
// bytes C0, C1 and those above F4 are refused. Text that ends inside a character fails too,
// because the terminating zero is no continuation byte, and this also keeps the loop from running
// past the end. Null counts as valid.
bool IsValidUTF8(char const* sz)
{
    auto const* p = reinterpret_cast<unsigned char const*>(sz);
    while (p && *p) {
        int n = 0;
        if (*p < 0x80)
            n = 0;
        else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2)
            n = 1;
        else if ((*p & 0xF0) == 0xE0)
            n = 2;
        else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4)
            n = 3;
        else
            return false;
        ++p;
        for (int i = 0; i < n; ++i, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

} // namespace

// The passes build on each other. Full-embedding marks are set before MergeFontFlags spreads them,
// and the merge comes before DecideFonts, which acts on the merged flags and on the font refs the
// merge created. Moving a pass can make a later one work on incomplete flags.
void CConverter::PrepareFonts()
{
    if (!m_bSubsetFonts)
        PrepareFullEmbedding();
    RepairFontKeys();
    RepairTrueTypeCMaps();
    MergeFontFlags();
    PrepareInvisibleTextFonts();
    DecideFonts();
    ReconcileSharedRecords();
    PrepareGlyphMaps();
    SetDescriptorFlags();
    // Only conformance levels U and A demand Unicode values for text, so the other levels skip
    // this pass.
    if (m_compliance.GetConformanceLevel() == CCompliance::eLevelU ||
        m_compliance.GetConformanceLevel() == CCompliance::eLevelA)
        CompleteUnicodes();
}

// Makes fonts that share a descriptor agree on their problems, used CIDs and full-embedding marks,
// since they also share the embedded program. Then it checks that each font is usable and creates
// a font ref for those with problems.
void CConverter::MergeFontFlags()
{
    std::vector<CFont*> const fonts = GetInputFonts();
    // The fonts of each descriptor, in list order.
    std::map<CFontDescriptor*, std::vector<CFont*>> sharing;
    for (CFont* pFont : fonts)
        if (pFont && !pFont->IsDescendant())
            if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor())
                sharing[pDescriptor].push_back(pFont);
    int const nPart = m_compliance.GetPDFAPart();
    for (CFont* pFont : fonts) {
        if (!pFont || pFont->IsDescendant())
            continue;
        if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor()) {
            std::vector<CFont*> const& group = sharing[pDescriptor];
            std::uint32_t nMerged = 0;
            // Only the low 16 bits are shared; usage marks such as c_nVisible stay with their
            // font. Flags 0x1 and 0x40000008 become 0x9 and 0x40000009. A font without problems of
            // its own thus gets a font ref below if a sharer has one.
            for (CFont* pOther : group)
                nMerged |= pOther->m_nValidationFlags & c_nProblems;
            for (CFont* pOther : group)
                pOther->m_nValidationFlags |= nMerged;
            for (CFont* pOther : group) {
                if (pOther == pFont)
                    continue;
                if (pFont->IsCID() && pOther->IsCID()) {
                    auto* const pA = dynamic_cast<CType0Font*>(pFont);
                    auto* const pB = dynamic_cast<CType0Font*>(pOther);
                    // Two Type 0 fonts over the same descendant each keep a list of used CIDs.
                    // Both lists receive the union, up to the smaller count, so neither lacks a
                    // CID that the other one uses.
                    if (pA && pB && pA->GetDescendant() && pA->GetDescendant() == pB->GetDescendant()) {
                        unsigned char* const pUsedA = pA->GetCIDSet();
                        unsigned char* const pUsedB = pB->GetCIDSet();
                        int const n = std::min(pA->GetCIDCount(), pB->GetCIDCount());
                        for (int i = 0; pUsedA && pUsedB && i < n; ++i)
                            if (pUsedA[i] || pUsedB[i])
                                pUsedA[i] = pUsedB[i] = 1;
                    }
                }
                // The mark is only pulled towards pFont here; the other fonts of the group pull it
                // when their own turn comes.
                if (HasFullEmbeddingMark(pOther))
                    SetFullEmbeddingMark(pFont);
            }
        }
        // From PDF/A-2 on, font names have to be valid UTF-8, so a name that is not gets
        // rewritten.
        if (nPart >= 2 && HasBaseFontName(pFont) && !IsValidUTF8(pFont->_GetBaseFont()))
            pFont->UpdateBaseFont();
        // This ends the whole conversion and not just the work on this font. The passes after this
        // one can therefore count on both objects being there.
        if (!pFont->GetEncoding() || !pFont->GetToUnicode()) {
            RUV_LOG_ERROR("File contains corrupt fonts with missing encodings.");
            ThrowCorruptFont(pFont);
        }
        if (pFont->m_nValidationFlags & c_nProblems) {
            CreateFontRef(pFont);
            // Type 3 fonts are repaired here because DecideFonts passes over them: their glyphs
            // are content streams, with no font program to embed or replace.
            if (pFont->GetType() == CFont::eType3)
                RepairType3Font(pFont);
        }
    }
}

// Decides on each font that has problems after the merge; the others are left as they are. Such
// fonts already have the font ref that MergeFontFlags created.
void CConverter::DecideFonts()
{
    std::vector<CFont*> const fonts = GetInputFonts();
    for (CFont* pFont : fonts) {
        if (!pFont || pFont->IsDescendant() || pFont->GetType() == CFont::eType3)
            continue;
        if (!(pFont->m_nValidationFlags & c_nProblems))
            continue;
        DecideFont(pFont);
        // The flag is read after DecideFont has run, so a change made there to the encoding
        // problem takes effect.
        if (pFont->m_nValidationFlags & c_nEncoding)
            ReencodeFont(pFont);
    }
}

} // namespace PDF
