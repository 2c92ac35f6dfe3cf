// The font and program records of a conversion, the CIDSet and CIDToGIDMap streams,
// the tailored key, the glyph comparison and the Unicode tests of the font preparation.
#include <rudadu/pdfafont/pdfconvfonts.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobjecthasher.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace PDF {

namespace {

// Keeps what the conversion changes about a font in a CFontRef beside the CFont: code moves, a
// replaced encoding, a Unicode map, width changes and used marks. CConverter finds these records
// by the address of the font or descriptor and creates a font's record on first request. A
// record's tables share the length m_nCount, so they grow together in Realloc, and a moved code
// takes its used mark and its text with it. The free functions judge whether a code's text says
// anything, compare glyphs and normalise font names, and the two streams at the end produce their
// bytes on demand from arrays they don't own.
template <class T>
T* GrowTable(T const* pOld, int nOld, int nNew, T fill)
{
    T* const p = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(nNew)));
    if (!p)
        RUV::ThrowMemoryAllocateError();
    int const nKeep = pOld ? std::max(0, std::min(nOld, nNew)) : 0;
    if (nKeep > 0)
        std::memcpy(p, pOld, sizeof(T) * static_cast<size_t>(nKeep));
    for (int i = nKeep; i < nNew; ++i)
        p[i] = fill;
    return p;
}

// The font's text of a code in the map, at most CToUnicode::kMaxUnits units.
unsigned long TextOf(IToUnicode const* pMap, int nCode, unsigned short* pBuffer)
{
    // The cast below would cut a larger code to 16 bits and fetch another code's text.
    if (!pMap || nCode < 0 || nCode > 0xFFFF)
        return 0;
    unsigned long const n = pMap->GetUnicodes(static_cast<unsigned short>(nCode), pBuffer, CToUnicode::kMaxUnits);
    // Callers compare and copy the buffer by this count, so it must not exceed the buffer's size.
    return std::min<unsigned long>(n, CToUnicode::kMaxUnits);
}

} // namespace

// ---------------------------------------------------------------------------
// Font records

CFontRef::~CFontRef()
{
    // m_pUsed and m_pGIDMap aren't freed: they are either borrowed or point to the same memory as
    // the m_pOwn tables.
    std::free(m_pOwnUsed);
    std::free(m_pOwnGIDMap);
    std::free(m_pWidthDelta);
    std::free(m_pReencoding);
    delete m_pEncoding;
    delete m_pToUnicode;
    delete m_pGuesser;
}

// Tables never shrink here; a smaller or equal n changes nothing. Pointers to a record's tables
// that were taken before a growing call must be fetched again.
void CFontRef::Realloc(CFont* pFont, int n)
{
    if (n <= m_nCount)
        return;
    int const nOld = m_nCount;
    if (m_pGIDMap) {
        // The old map may be borrowed, so the grown one is a copy that the record owns. New codes
        // get 0xFFFF, no glyph. The old copy is freed only after the entries are taken from it, as
        // it may be the source.
        std::uint16_t* const p = GrowTable<std::uint16_t>(m_pGIDMap, nOld, n, 0xFFFF);
        std::free(m_pOwnGIDMap);
        m_pOwnGIDMap = m_pGIDMap = p;
    }
    // Has to run before m_pUsed is fetched again below, since that pointer may lead into a table
    // that the font replaces in this call.
    if (pFont)
        pFont->OnUpdateCIDCount(nOld, n);
    if (m_pOwnUsed) {
        unsigned char* const p = GrowTable<unsigned char>(m_pOwnUsed, nOld, n, 0);
        std::free(m_pOwnUsed);
        m_pOwnUsed = m_pUsed = p;
    } else if (m_pUsed) {
        // The font grew its own table when it was told.
        m_pUsed = pFont ? pFont->GetCIDSet() : nullptr;
    }
    if (m_pWidthDelta) {
        std::int32_t* const p = GrowTable<std::int32_t>(m_pWidthDelta, nOld, n, 0);
        std::free(m_pWidthDelta);
        m_pWidthDelta = p;
    }
    if (m_pReencoding) {
        // New codes keep their own glyph until moved.
        std::int32_t* const p = GrowTable<std::int32_t>(m_pReencoding, nOld, n, 0);
        for (int i = nOld; i < n; ++i)
            p[i] = i;
        std::free(m_pReencoding);
        m_pReencoding = p;
    }
    m_nCount = n;
}

// Switching on starts from a table in which each code stays where it is, and keeps moves already
// made when called again. Switching off forgets them.
void CFontRef::SetReencoding(bool bOn)
{
    if (!bOn) {
        std::free(m_pReencoding);
        m_pReencoding = nullptr;
        m_bReencode = false;
        return;
    }
    if (!m_pReencoding) {
        // At least one entry, because malloc of 0 bytes may return null, which would look like
        // memory running out.
        int const n = std::max(m_nCount, 1);
        m_pReencoding = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * static_cast<size_t>(n)));
        if (!m_pReencoding)
            RUV::ThrowMemoryAllocateError();
        for (int i = 0; i < n; ++i)
            m_pReencoding[i] = i;
    }
    m_bReencode = true;
}

// Moves code i to code j, or drops it when j is negative. With 256 codes, moving 0 to 300 grows
// the tables to 301 entries, stores 300 at entry 0, clears the used mark of 0 and sets that of
// 300, and then gives 300 the text of 0.
void CFontRef::SetReencoding(CFont* pFont, int i, int j)
{
    if (i < 0 || i >= m_nCount)
        return;
    // Takes back an earlier move in the table only; used marks and texts stay as they are.
    if (j == i) {
        if (m_pReencoding)
            m_pReencoding[i] = i;
        return;
    }
    // A move to a code past the table grows it first, so that no entry is written
    // outside.
    if (j >= m_nCount)
        Realloc(pFont, j + 1);
    SetReencoding(true);
    m_pReencoding[i] = j;
    // The marks may be the font's own table, which CreateFontRef borrows, so the font sees this
    // change too.
    if (m_pUsed) {
        m_pUsed[i] = 0;
        if (j >= 0)
            m_pUsed[j] = 1;
    }
    if (j < 0)
        return;
    unsigned short text[CToUnicode::kMaxUnits];
    // The text is read from the map that is in force now, in the same order as GetToUnicode, and
    // before CreateToUnicode can put a new map in place.
    IToUnicode const* const pSource = m_pToUnicode ? static_cast<IToUnicode const*>(m_pToUnicode)
                                      : m_pEncoding ? static_cast<IToUnicode const*>(m_pEncoding)
                                      : pFont       ? pFont->GetToUnicode()
                                                    : nullptr;
    unsigned long const n = TextOf(pSource, i, text);
    if (n == 0)
        return;
    if (n == 1) {
        unsigned const u = text[0];
        unsigned const code = static_cast<unsigned>(i);
        // Text that says nothing isn't carried along: control characters, the byte order mark,
        // lone surrogates, and high values that merely repeat the code. For code 0x41 the second
        // line catches 0xF041 by its low 12 bits and 0xF141 by its low 8 bits.
        if (u < 0x20 || u == 0xFEFF || u > 0xFFF8 || (u >= 0xD800 && u <= 0xDFFF) ||
            (u >= 0xE000 && (u & 0xFFF) == code) || (((u >> 8) == 0xF1 || (u >> 8) == 0xF2) && (u & 0xFF) == code))
            return;
    }
    CToUnicode* const pMap = CreateToUnicode(pFont);
    if (!pMap)
        return;
    if (pMap->SetUnicode(j, text, n))
        pMap->Invert();
}

// Takes ownership of pEncoding, which must not be the encoding the record already holds, since
// that one is deleted first. If the new encoding would change what text a code stands for, a
// Unicode map that keeps the font's own text is built as well.
void CFontRef::SetEncoding(CEncoding* pEncoding, CFont* pFont)
{
    delete m_pEncoding;
    delete m_pToUnicode;
    m_pEncoding = pEncoding;
    m_pToUnicode = nullptr;
    if (!pFont)
        return;
    IToUnicode* const pOwn = pFont->GetToUnicode();
    // Without moved codes and without a map of the font's own there is no text to preserve.
    if (!m_bReencode && !dynamic_cast<CToUnicode*>(pOwn))
        return;
    CEncoding* const pInForce = m_pEncoding ? m_pEncoding : pFont->GetEncoding();
    if (!pInForce)
        return;
    auto pNew = std::make_unique<CToUnicode>(pInForce);
    bool bMapped = false;
    unsigned short own[CToUnicode::kMaxUnits];
    unsigned short other[CToUnicode::kMaxUnits];
    for (int i = 0; i < m_nCount && i <= 0xFFFF; ++i) {
        int c = i;
        // SetReencoding clears the used mark of a moved code, so the mark is asked only for codes
        // that stay in place. A dropped code has no text to keep.
        if (m_bReencode && m_pReencoding) {
            c = m_pReencoding[i];
            if (c < 0)
                continue;
            if (c == i && m_pUsed && !m_pUsed[i])
                continue;
        } else if (m_pUsed && !m_pUsed[i]) {
            continue;
        }
        if (c > 0xFFFF)
            continue;
        unsigned long const nOwn = TextOf(pOwn, i, own);
        unsigned long const nOther = TextOf(pInForce, c, other);
        // Own text is looked up at the old code and the encoding's text at the new one. Just the
        // differences are stored, since the map is built on top of the encoding.
        if (nOwn != nOther || std::memcmp(own, other, nOwn * sizeof(unsigned short)) != 0) {
            pNew->SetUnicode(c, own, nOwn);
            bMapped = true;
        }
    }
    // A ToUnicode entry in the font is keyed by the old codes, so after a move it is replaced even
    // when no text differs.
    bool const bHasEntry = Present(*pFont) && Present((*pFont)->GetEntry("ToUnicode"));
    if (bMapped || (bHasEntry && m_bReencode)) {
        pNew->Invert();
        m_pToUnicode = pNew.release();
        pFont->m_nValidationFlags |= 0x400;
    }
}

CEncoding* CFontRef::GetEncoding(CFont* pFont)
{
    return m_pEncoding ? m_pEncoding : pFont ? pFont->GetEncoding() : nullptr;
}

// A replaced encoding comes before the font's own map, because that map belongs to the encoding
// that was replaced.
IToUnicode* CFontRef::GetToUnicode(CFont* pFont)
{
    if (m_pToUnicode)
        return m_pToUnicode;
    if (m_pEncoding)
        return m_pEncoding;
    return pFont ? pFont->GetToUnicode() : nullptr;
}

IToUnicode* CFontRef::GuessToUnicode(CFont* pFont)
{
    // The flag is set before the attempt, so guessing happens at most once per record, even when
    // it yields nothing. GetToUnicode then answers instead.
    if (!m_bGuessed) {
        m_bGuessed = true;
        if (pFont)
            m_pGuesser = CToUnicodeGuesser::Create(pFont, true, true, false, false);
    }
    return m_pGuesser ? m_pGuesser : GetToUnicode(pFont);
}

// Returns a map that can be written to. It belongs to the record or to the font, so callers must
// not delete it.
CToUnicode* CFontRef::CreateToUnicode(CFont* pFont)
{
    if (m_pToUnicode)
        return m_pToUnicode;
    if (m_pEncoding) {
        if (pFont && Present(*pFont)) {
            CObjectPtr const pEntry = (*pFont)->GetEntry("ToUnicode");
            // The font's existing entry is the starting point, so its texts aren't lost; a bare
            // map over the encoding is made only if that gives none.
            if (Present(pEntry))
                m_pToUnicode = CToUnicode::Create(pEntry, m_pEncoding, false);
        }
        if (!m_pToUnicode)
            m_pToUnicode = new CToUnicode(m_pEncoding);
        return m_pToUnicode;
    }
    // The font's own map (owned by the font): moves write into it.
    return pFont ? pFont->CreateToUnicode() : nullptr;
}

CFontDescRef::~CFontDescRef()
{
    delete m_pInstalledProgram;
}

void CFontDescRef::SetInstalledProgram(CFontProgram* pProgram)
{
    // Setting the same program again must not delete it.
    if (pProgram == m_pInstalledProgram)
        return;
    delete m_pInstalledProgram;
    m_pInstalledProgram = pProgram;
    if (pProgram) {
        m_pProgram = pProgram;
        m_bRebuild = true;
    }
}

// ---------------------------------------------------------------------------
// The converter's record lists

CFontRef* CConverter::GetFontRef(CFont* pFont) const
{
    // The key is the pointer's own bytes, so two fonts with equal contents still have separate
    // records.
    return pFont ? static_cast<CFontRef*>(m_mapFontRefs.GetEntry(&pFont, sizeof pFont)) : nullptr;
}

CFontRef* CConverter::CreateFontRef(CFont* pFont)
{
    if (!pFont)
        return nullptr;
    if (CFontRef* const pRef = GetFontRef(pFont))
        return pRef;
    auto pNew = std::make_unique<CFontRef>();
    pNew->m_nCount = pFont->GetCIDCount();
    // The marks are borrowed from the font and m_pOwnUsed stays null, which is how Realloc knows
    // to ask the font for them again.
    pNew->m_pUsed = pFont->GetCIDSet();
    pNew->m_bSymbolic = pFont->IsSymbolic();
    CFontRef* const pRef = pNew.release();
    m_aFontRefs.Add(pRef);
    m_mapFontRefs.AddEntry(&pFont, sizeof pFont, pRef);
    return pRef;
}

CFontDescRef* CConverter::GetFontDescRef(CFontDescriptor const* pDescriptor) const
{
    return pDescriptor ? static_cast<CFontDescRef*>(m_mapDescriptorRefs.GetEntry(&pDescriptor, sizeof pDescriptor))
                       : nullptr;
}

void CConverter::SetFontDescRef(CFontDescriptor const* pDescriptor, CFontDescRef* pRef)
{
    if (pDescriptor)
        m_mapDescriptorRefs.AddEntry(&pDescriptor, sizeof pDescriptor, pRef);
}

bool CConverter::HasFullEmbeddingMark(CFont* pFont) const
{
    return pFont && m_setFullEmbedding.GetIndex(&pFont, sizeof pFont) >= 0;
}

void CConverter::SetFullEmbeddingMark(CFont* pFont)
{
    if (pFont)
        m_setFullEmbedding.AddEntry(&pFont, sizeof pFont, pFont);
}

std::vector<CFont*> CConverter::GetInputFonts() const
{
    CDocument* const pDocument = GetInputDocument();
    return pDocument ? CFont::GetDocumentFonts(pDocument) : std::vector<CFont*>();
}

CObjectPtr CConverter::CreateToUnicode(CFontRef* pRef, CToUnicode* pMap, bool bUsedOnly, unsigned short const* szName)
{
    // Before the copier is bound its file is not set; the output document's is the same.
    CFile* const pFile = m_pOutputFile ? m_pOutputFile : GetOutputDocument() ? GetOutputDocument()->GetFile() : nullptr;
    // The first WriteToUnicode has no target stream and serves as a test, so that no object is
    // created in the file for a map that can't be written.
    if (!pMap || !pMap->WriteToUnicode(nullptr, szName, nullptr, 0, false) || !pFile)
        return CObjectPtr();
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
    // The marks are read as bool, so they have to be exactly 0 or 1.
    bool const* const pUsed =
        bUsedOnly && pRef ? reinterpret_cast<bool const*>(pRef->m_pUsed) : nullptr;
    int const nCount = pRef ? pRef->m_nCount : 0;
    bool const bSkipSymbol = m_compliance.GetConformanceLevel() != CCompliance::eLevelU;
    if (!pMap->WriteToUnicode(pData.get(), szName, pUsed, nCount, bSkipSymbol))
        return CObjectPtr();
    // Writing left the position at the end; without the rewind Encode would find no data.
    pData->Seek(0);
    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pStream) || !pStream->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return CObjectPtr();
    return pStream;
}

// ---------------------------------------------------------------------------
// Tailored key, glyph comparison, Unicode tests

bool GetTailoredFontKey(char* szBuffer, int nSize, CFont* pFont, CFontDescriptor* pDescriptor)
{
    // The key is the descriptor's object number, a dash and a hash over name, Encoding entry and
    // widths, so fonts that share a descriptor but differ in one of these get different keys.
    // Object 12 gives "12-" and the hash; no descriptor gives "0-". On failure after the first
    // checks the buffer holds just the prefix.
    if (!szBuffer || nSize <= 0 || !pFont)
        return false;
    int nObj = 0;
    if (pDescriptor && Present(*pDescriptor))
        nObj = (*pDescriptor)->GetObjNumber();
    std::snprintf(szBuffer, static_cast<size_t>(nSize), "%d-", nObj);
    unsigned short const* const szName = pFont->GetBaseFont();
    double const* const pWidths = pFont->GetWidths();
    if (!szName || !pWidths)
        return false;
    size_t nName = 0;
    while (szName[nName])
        ++nName;
    CObjectHasher hasher;
    hasher.Add(szName, static_cast<unsigned long>(nName * sizeof(unsigned short)));
    if (Present(*pFont))
        hasher.Add((*pFont)->GetEntry("Encoding"));
    // Simple fonts have 256 widths; a CID font's table has one per CID.
    int const nCount = pFont->IsCID() ? pFont->GetCIDCount() : 256;
    if (nCount > 0)
        hasher.Add(pWidths, static_cast<unsigned long>(nCount * sizeof(double)));
    char const* const szHash = hasher.GetHash();
    size_t const nPrefix = std::strlen(szBuffer);
    if (nPrefix + 1 < static_cast<size_t>(nSize)) {
        // The hash is cut to the room that is left: with 16 bytes and the prefix "12-", 12
        // characters fit. strncpy adds no terminator when it fills its count, hence the zero
        // below.
        std::strncpy(szBuffer + nPrefix, szHash, static_cast<size_t>(nSize) - nPrefix - 1);
        szBuffer[nSize - 1] = 0;
    }
    return true;
}

namespace {

// Compares shapes rather than glyph numbers, exactly and without tolerance. Two missing outlines
// are equal, a missing one and a present one are not.
bool GlyphsEqual(CFontProgram* pA, int nA, CFontProgram* pB, int nB, int nDepth)
{
    // A composite that names itself, or a ring of composites, would recurse for ever.
    if (nDepth > c_nMaxGlyphCompareDepth)
        return false;
    using T = CFontOutlineTypes;
    T::COutline* const pOA = pA ? pA->OnGetGlyphOutline(nA, false) : nullptr;
    T::COutline* const pOB = pB ? pB->OnGetGlyphOutline(nB, false) : nullptr;
    if (!pOA && !pOB)
        return true;
    if (!pOA || !pOB || pOA->m_nType != pOB->m_nType)
        return false;
    if (pOA->m_nType == T::eOutlinePath) {
        auto const* const p = static_cast<T::CPath const*>(pOA);
        auto const* const q = static_cast<T::CPath const*>(pOB);
        if (p->m_nPoints != q->m_nPoints)
            return false;
        if (p->m_nPoints <= 0)
            return true;
        size_t const n = static_cast<size_t>(p->m_nPoints);
        return std::memcmp(p->m_pPoints, q->m_pPoints, n * sizeof(T::CPoint)) == 0 &&
               std::memcmp(p->m_pKinds, q->m_pKinds, n) == 0;
    }
    if (pOA->m_nType == T::eOutlineCompound) {
        auto const* const p = static_cast<T::CCompound const*>(pOA);
        auto const* const q = static_cast<T::CCompound const*>(pOB);
        if (p->m_nComponents != q->m_nComponents)
            return false;
        // The components are copied first: fetching a component's outline may change
        // what the program hands out.
        std::vector<T::CComponent> const a(p->m_pComponents, p->m_pComponents + p->m_nComponents);
        std::vector<T::CComponent> const b(q->m_pComponents, q->m_pComponents + q->m_nComponents);
        for (size_t i = 0; i < a.size(); ++i) {
            RUV::CTransformMatrix const& m = a[i].matrix;
            RUV::CTransformMatrix const& o = b[i].matrix;
            if (m.a != o.a || m.b != o.b || m.c != o.c || m.d != o.d || m.e != o.e || m.f != o.f)
                return false;
            // The component numbers may differ between the two programs; just the shapes they lead
            // to count.
            if (!GlyphsEqual(pA, a[i].glyph, pB, b[i].glyph, nDepth + 1))
                return false;
        }
        return true;
    }
    return false;
}

} // namespace

bool AreGlyphsEqual(CFontProgram* pA, int nA, CFontProgram* pB, int nB)
{
    return GlyphsEqual(pA, nA, pB, nB, 0);
}

// Stops at the first used code whose text tells more than the code itself does. A null pUsed means
// that each code is tested.
bool HasMeaningfulUnicodes(IToUnicode const* pMap, unsigned char const* pUsed, int nCount)
{
    if (!pMap || nCount <= 0)
        return false;
    unsigned short text[CToUnicode::kMaxUnits];
    for (int i = 0; i < nCount && i <= 0xFFFF; ++i) {
        if (pUsed && !pUsed[i])
            continue;
        unsigned long const n = TextOf(pMap, i, text);
        if (n > 1)
            return true;
        if (n == 1) {
            unsigned const u = text[0];
            if (u == 0 || u == 0xFFFF || (u >= 0xD800 && u <= 0xDFFF))
                continue;
            // At code 0x41, U+0041 counts although it equals the code, and 0xF041 doesn't, as it
            // repeats the code at 0xE000 or above. At code 5, U+0041 counts since the low 12 bits
            // differ. This test is looser than IsMeaningfulUnicodeFor: a control character such as
            // U+0009 passes here.
            bool const bSameLow = (u & 0xFFF) == (static_cast<unsigned>(i) & 0xFFF);
            if ((bSameLow && u < 0xE000) || (!bSameLow && u != 0xFEFF && u != 0xFFFE))
                return true;
        }
    }
    return false;
}

// For code 0x41 this accepts U+0041 and rejects 0xF041 and 0xF141, which hold no more than the
// code. SetReencoding applies the same kind of test before it moves a text.
bool IsMeaningfulUnicodeFor(unsigned short u, int nCode) noexcept
{
    if (u < 0x20 || u == 0xFEFF || u >= 0xFFF9 || (u >= 0xD800 && u <= 0xDFFF))
        return false;
    if (u >= 0xE000 && (u & 0xFFF) == (static_cast<unsigned>(nCode) & 0xFFF))
        return false;
    if (u >= 0xF100 && u <= 0xF2FF && (u & 0xFF) == (static_cast<unsigned>(nCode) & 0xFF))
        return false;
    return true;
}

bool IsMeaningfulCode(IToUnicode const* pMap, int nCode)
{
    unsigned short text[CToUnicode::kMaxUnits];
    unsigned long const n = TextOf(pMap, nCode, text);
    // Text of two or more units is accepted without a look at its units.
    return n > 1 || (n == 1 && IsMeaningfulUnicodeFor(text[0], nCode));
}

// Skips a subset tag, six characters and a plus sign: "ABCDEF+Name" gives "Name". The result
// points into the argument, so it lives only as long as that does. At least 8 units are needed, so
// "ABCDEF+" with nothing after it is returned whole.
unsigned short const* GetPlainFontName(unsigned short const* szBaseFont) noexcept
{
    if (!szBaseFont)
        return nullptr;
    int n = 0;
    while (n < 8 && szBaseFont[n])
        ++n;
    return n >= 8 && szBaseFont[6] == '+' ? szBaseFont + 7 : szBaseFont;
}

// The buffer needs room for 257 units, 256 of the name and the closing zero. "ABCDEF+My Font"
// becomes "MyFont"; a null name becomes an empty string.
void GetSearchFontName(unsigned short* szBuffer, unsigned short const* szBaseFont) noexcept
{
    int n = 0;
    if (unsigned short const* p = GetPlainFontName(szBaseFont)) {
        for (; *p && n < 256; ++p)
            if (*p != ' ')
                szBuffer[n++] = *p;
    }
    szBuffer[n] = 0;
}

// A binary search, so the synonym table must stay sorted by the numeric value of its units. Case
// matters, and names are expected without spaces, as GetSearchFontName leaves them.
int FindStandardFontSynonym(unsigned short const* szSearchName) noexcept
{
    if (!szSearchName)
        return -1;
    int nLow = 0;
    int nHigh = g_nStandardFontSynonyms - 1;
    while (nLow <= nHigh) {
        int const nMid = (nLow + nHigh) / 2;
        unsigned short const* a = g_StandardFontSynonym[nMid].m_szName;
        unsigned short const* b = szSearchName;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        // The closing zero takes part in the comparison, so a name sorts before its own
        // extensions: "Ab" comes before "Abc".
        int const d = int(*a) - int(*b);
        if (d == 0)
            return g_StandardFontSynonym[nMid].m_nFont;
        if (d < 0)
            nLow = nMid + 1;
        else
            nHigh = nMid - 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// CIDSet and CIDToGIDMap streams

CCIDSetStream::CCIDSetStream(int nCount, unsigned char const* pPresent)
    : RUV::CDecodeFilter(nullptr, nullptr), m_nCount(std::max(nCount, 0)), m_pPresent(pPresent)
{
    // Absent CIDs at the end are cut off, but one CID is kept. With 20 CIDs of which 9 is the last
    // one present, m_nCount becomes 10 and the length (10 + 7) / 8 = 2 bytes. The array is
    // borrowed and must outlive the stream.
    if (m_pPresent)
        while (m_nCount > 1 && !m_pPresent[m_nCount - 1])
            --m_nCount;
    m_nLength = (int64_t(m_nCount) + 7) / 8;
}

CCIDSetStream::CCIDSetStream(int nCount, bool const* pPresent)
    : CCIDSetStream(nCount, reinterpret_cast<unsigned char const*>(pPresent))
{
}

CCIDSetStream::~CCIDSetStream() = default;

bool CCIDSetStream::OnIsValid() const
{
    return m_pPresent != nullptr;
}

std::int64_t CCIDSetStream::OnGetLength() const
{
    return m_nLength;
}

bool CCIDSetStream::OnReset()
{
    m_nPosition = 0;
    m_bEnd = false;
    return true;
}

std::uint64_t CCIDSetStream::OnGetPreferredBufferSize() const
{
    return static_cast<std::uint64_t>(std::min<int64_t>(std::max<int64_t>(m_nLength, 1), 8192));
}

std::uint64_t CCIDSetStream::OnRead(unsigned char* pBuffer, std::uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || !m_pPresent)
        return 0;
    std::uint64_t nDone = 0;
    // The position is kept between calls, so a small buffer is filled in pieces until OnReset
    // starts again.
    while (nDone < nCount && m_nPosition < m_nLength) {
        int64_t const nFirst = m_nPosition * 8;
        unsigned char b = 0;
        for (int k = 0; k < 8 && nFirst + k < m_nCount; ++k)
            if (nFirst + k == 0 || m_pPresent[nFirst + k])
                b |= static_cast<unsigned char>(0x80 >> k);
        pBuffer[nDone++] = b;
        ++m_nPosition;
    }
    if (m_nPosition >= m_nLength)
        m_bEnd = true;
    return nDone;
}

CCIDToGIDStream::CCIDToGIDStream(int nCount, std::uint16_t const* pMap)
    : RUV::CDecodeFilter(nullptr, nullptr), m_nCount(std::max(nCount, 0)), m_pMap(pMap)
{
    // Each CID takes two bytes, so 300 CIDs make 600 bytes.
    m_nLength = 2 * int64_t(m_nCount);
}

CCIDToGIDStream::~CCIDToGIDStream() = default;

bool CCIDToGIDStream::OnIsValid() const
{
    return m_pMap != nullptr && m_nCount > 0;
}

std::int64_t CCIDToGIDStream::OnGetLength() const
{
    return m_nLength;
}

bool CCIDToGIDStream::OnReset()
{
    m_nPosition = 0;
    m_bEnd = false;
    return true;
}

std::uint64_t CCIDToGIDStream::OnGetPreferredBufferSize() const
{
    return static_cast<std::uint64_t>(std::min<int64_t>(std::max<int64_t>(m_nLength, 2), 8192));
}

std::uint64_t CCIDToGIDStream::OnRead(unsigned char* pBuffer, std::uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || !m_pMap)
        return 0;
    std::uint64_t nDone = 0;
    // Whole entries only: a position is always even.
    while (nDone + 2 <= nCount && m_nPosition < m_nLength) {
        // The position counts bytes and the map has two-byte entries, hence the halving. 0xFFFF
        // stands for no glyph in the map and is written as glyph 0.
        std::uint16_t g = m_pMap[m_nPosition / 2];
        if (g == 0xFFFF)
            g = 0;
        // High byte first whatever the machine's byte order: glyph 0x0123 is written as 01 23.
        pBuffer[nDone++] = static_cast<unsigned char>(g >> 8);
        pBuffer[nDone++] = static_cast<unsigned char>(g & 0xFF);
        m_nPosition += 2;
    }
    if (m_nPosition >= m_nLength)
        m_bEnd = true;
    return nDone;
}

} // namespace PDF
