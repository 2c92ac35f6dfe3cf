// The CFF program: reading and writing the font set, descriptor metrics from the Top and
// Private DICTs, widths, glyph names, the CID maps and glyph outlines.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/otf.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_outline_walkers.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfm.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "fontprog/pdffontprogram_cff_subrs.h"
#include "pdffontprogram_type1_write.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace PDF {

namespace {

// Returns zero-filled memory that the owner releases with std::free. A count of 0 still allocates
// one element, because the callers cache the result and take a non-null pointer to mean that the
// table is built. Failure throws a CError pointer, so a handler must catch by pointer.
void* CallocOrThrow(size_t nCount, size_t nSize)
{
    void* p = std::calloc(nCount ? nCount : 1, nSize);
    if (!p)
        throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError());
    return p;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A name's Unicode value: the glyph list first, then "uniXXXX" (up to four digits).
uint16_t NameUnicode(char const* szName)
{
    if (!szName || !*szName)
        return 0;
    if (uint16_t const u = GetGlyphUnicode(szName))
        return u;
    // The fourth character must be a hex digit, so a plain word such as "unique" yields 0 and not
    // a number.
    if (std::strncmp(szName, "uni", 3) != 0 || HexValue(szName[3]) < 0)
        return 0;
    unsigned v = 0;
    // HexValue gives -1 for the terminating zero, so the loop never reads past the end of a short
    // name. "uni0041" and "uni41" both give 0x41, and "uni00410042" gives 0x41 as well, since only
    // the first four digits count. Four digits reach 0xFFFF at most, which fits the return type.
    for (int i = 3; i < 7 && HexValue(szName[i]) >= 0; ++i)
        v = v * 16 + unsigned(HexValue(szName[i]));
    return uint16_t(v);
}

} // namespace

CFontProgramType1C::CFontProgramType1C() : m_pCFF(new CFF::CCFF()) {}

CFontProgramType1C::~CFontProgramType1C()
{
    std::free(m_pGIDToCID);
    Clear();
    delete m_pCFF;
}

// A CFF header: two version bytes, a header size of 4 to 8 and an offset size of 1 to 4.
bool CFontProgramType1C::CanRead(RUV::IBasicStream<unsigned char>* pStream)
{
    // The stream is rewound first, so the test does not depend on its position, and it is left
    // after the four header bytes. The two version bytes are read but not compared with anything.
    if (!RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return false;
    unsigned char b[4];
    if (pStream->ReadAll(b, 4) != 4)
        return false;
    return b[2] >= 4 && b[2] <= 8 && b[3] >= 1 && b[3] <= 4;
}

// Gives the first font of the set, the only one this class works on, or null when the set is
// empty. The other methods call it each time and must allow for null.
CFF::CDictionary* CFontProgramType1C::Font() const noexcept
{
    if (!m_pCFF || m_pCFF->m_TopDicts.m_nCount < 1)
        return nullptr;
    return m_pCFF->GetDictionary(0);
}

bool CFontProgramType1C::OnIsCID() const
{
    CFF::CDictionary const* p = Font();
    // The registry is held as a string id. Id 0 is .notdef in CFF, so 0 can stand for a font that
    // has no registry entry and is therefore not CID-keyed.
    return p && p->m_nRegistry != 0;
}

bool CFontProgramType1C::OnRead(RUV::CBufferedInputStream* pInput, char const*, bool bFlag)
{
    Clear();
    // The map belongs to the font read before. It is freed and set to null here so that
    // OnGetGIDToCIDMap builds a new one for the new font.
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    // Both flags are reset before the read, so a failed read leaves no state of the previous font
    // behind.
    m_bGlyphCheckPending = false;
    m_bSubset = false;
    if (!m_pCFF->Read(pInput, bFlag, !m_bDeferGlyphCheck))
        return false;
    // A check is owed only if bFlag was set and the check was put off. OnWrite settles it.
    m_bGlyphCheckPending = bFlag && m_bDeferGlyphCheck;
    if (!Font()) {
        RUV_LOG_ERROR("CFF font set holds no font.");
        return false;
    }
    return true;
}

bool CFontProgramType1C::OnWrite(RUV::CBufferedOutputStream* pOutput)
{
    if (!Font())
        return false;
    // A read that deferred the glyph check makes it up before the whole font goes out.
    if (m_bGlyphCheckPending) {
        if (!m_pCFF->CheckGlyphs(nullptr, 0)) {
            RUV_LOG_ERROR("CFF font has a damaged glyph program.");
            return false;
        }
        // The flag is cleared only after the check succeeds: a second write does not repeat it,
        // while a damaged font is refused at every attempt.
        m_bGlyphCheckPending = false;
    }
    if (!m_bSubset)
        return m_pCFF->Write(pOutput);
    // The pruning must be a named local. It then lives until Write has returned, whereas a
    // temporary would be gone before the output starts.
    CSubrPruning pruning(*m_pCFF, *Font());
    return m_pCFF->Write(pOutput);
}

namespace {

// The metrics file beside a font file: its name with the last extension (from a dot that
// does not start the name) replaced by ".pfm".
bool WritePrinterMetrics(PFM::CPFM& metrics, char const* szFontFile)
{
    std::string path(szFontFile);
    size_t const nSlash = path.find_last_of('/');
    size_t const nDot = path.find_last_of('.');
    size_t const nBase = nSlash == std::string::npos ? 0 : nSlash + 1;
    // The dot must lie after the first character of the base name. "/out/font.pfb" becomes
    // "/out/font.pfm", "/a.b/font" keeps its folder and becomes "/a.b/font.pfm", and "/out/.font"
    // becomes "/out/.font.pfm".
    if (nDot != std::string::npos && nDot > nBase)
        path.erase(nDot);
    path += ".pfm";
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    if (!pFile->IsValid()) {
        RUV_LOG_ERROR("Cannot create the metrics file {}.", path);
        return false;
    }
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pMetrics(new RUV::CBufferedOutputStream(pFile.get(), true));
    // The flush is part of the result because a write error may show up only when the buffer is
    // emptied.
    return metrics.Write(pMetrics.get()) && pMetrics->Flush();
}

} // namespace

// A Type 1 file (with its metrics beside it on request) carrying the PDF font's encoding,
// a usable box and, when asked, glyph names that carry the text.
bool CFontProgramType1C::WriteType1(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bMetrics,
                                    bool bExtractable)
{
    CEncoding* pEncoding = pFont ? pFont->GetEncoding() : nullptr;
    // The encoding has to be set before ConvertToType1 runs, since the conversion starts from the
    // font set. CID fonts are left out because their glyphs are not chosen through a 256-entry
    // table of names. The caller has already made sure that Font() is not null.
    if (pFont && !pFont->IsCID() && pEncoding && pEncoding->GetEncoding())
        SetEncoding(pEncoding->GetEncoding());
    PFB::CPFB type1;
    PFM::CPFM metrics;
    if (!Font()->ConvertToType1(type1, metrics)) {
        RUV_LOG_ERROR("CFF font could not be converted to Type 1.");
        return false;
    }
    if (bExtractable && pEncoding)
        NameType1GlyphsForText(type1, pEncoding, nullptr);
    // A box is grown before the font and its metrics are written, so both can use it.
    RUV::CRect box;
    if (pFont && GrowEmptyType1BBox(type1, box)) {
        type1.m_dFontBBox[0] = box.left;
        type1.m_dFontBBox[1] = box.bottom;
        type1.m_dFontBBox[2] = box.right;
        type1.m_dFontBBox[3] = box.top;
        // The grown box also goes back into the CFF dictionary, so later calls for the box, ascent
        // or descent take it into account.
        OnSetFontBBox(CRect(box.left, box.bottom, box.right, box.top));
    }
    if (!type1.Write(pOutput, true))
        return false;
    char const* szStream = pOutput ? pOutput->GetFileName() : nullptr;
    // An output without a file name has no place for a metrics file beside it. That counts as
    // success, because the font itself has been written.
    if (!bMetrics || !szStream || !*szStream)
        return true;
    if (!pOutput->Flush())
        return false;
    return WritePrinterMetrics(metrics, szStream);
}

// A complete OpenType font around the font set; nothing is written when the conversion
// fails, so that no broken font reaches the file.
bool CFontProgramType1C::WriteOpenType(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bExtractable)
{
    OTF::COTF otf;
    if (!ConvertToOTF(*m_pCFF, otf, pFont, bExtractable)) {
        RUV_LOG_ERROR("CFF font could not be converted to OpenType.");
        return false;
    }
    return otf.Write(pOutput);
}

// The name's extension picks the format: ".pfb" a Type 1 file, ".otf" an OpenType font,
// ".ttf" a TrueType font rebuilt from the outlines; without one the flag asks for an OpenType font instead of the bare font set.
bool CFontProgramType1C::OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const* szFileName,
                                 bool bFlag, bool bExtractable)
{
    if (!Font())
        return false;
    // The tests are case-sensitive, look anywhere in the name and run in this order, so a name
    // holding both ".pfb" and ".otf" gives a Type 1 file. bFlag has two meanings: with ".pfb" it
    // asks for the metrics file, and with no known extension it asks for OpenType. For ".otf" and
    // ".ttf" it has no effect.
    if (szFileName && std::strstr(szFileName, ".pfb"))
        return WriteType1(pOutput, pFont, bFlag, bExtractable);
    if (szFileName && std::strstr(szFileName, ".otf"))
        return WriteOpenType(pOutput, pFont, bExtractable);
    if (szFileName && std::strstr(szFileName, ".ttf")) {
        TTF::CTTF ttf;
        return ConvertToTTF(ttf, pFont, bExtractable) && ttf.Write(pOutput);
    }
    if (bFlag)
        return WriteOpenType(pOutput, pFont, bExtractable);
    return OnWrite(pOutput);
}

// Turns the bytes of the first font name into 16-bit characters through the PDFDoc encoding. It
// stops at the first byte that does not give exactly one non-zero character, and after 127
// characters, which leaves room for the final zero. The result is never null, but it points to a
// member buffer that the next call overwrites.
unsigned short const* CFontProgramType1C::OnGetBaseFont()
{
    m_baseFont[0] = 0;
    if (!m_pCFF || m_pCFF->m_Names.m_nCount < 1)
        return m_baseFont;
    CFF::CData const& d = m_pCFF->m_Names[0];
    CEncoding const& enc = CEncoding::m_pdfdoc;
    int n = 0;
    for (uint64_t i = 0; d.m_pData && i < d.m_nLength && n < 127; ++i) {
        unsigned short u[4] = {};
        if (enc.GetUnicodes(d.m_pData[i], u, 4) != 1 || u[0] == 0)
            break;
        m_baseFont[n++] = u[0];
    }
    m_baseFont[n] = 0;
    return m_baseFont;
}

int CFontProgramType1C::OnGetFirstChar() const
{
    CFF::CDictionary const* p = Font();
    // Code 255 need not be tested, as it is the result either way. With no encoded code at all
    // this returns 255 and OnGetLastChar returns 0, so first is greater than last and the range is
    // empty.
    for (int c = 0; p && c < 255; ++c)
        if (p->m_encoding[c])
            return c;
    return 255;
}

int CFontProgramType1C::OnGetLastChar() const
{
    CFF::CDictionary const* p = Font();
    for (int c = 255; p && c > 0; --c)
        if (p->m_encoding[c])
            return c;
    return 0;
}

int CFontProgramType1C::OnGetGlyphCount() const
{
    CFF::CDictionary const* p = Font();
    return p ? p->GetGlyphCount() : 0;
}

bool CFontProgramType1C::GetFontMatrix(CTransformMatrix& matrix, int nGlyph) const
{
    CFF::CDictionary const* p = Font();
    if (!p)
        return false;
    // In CFF a missing FontMatrix means 0.001 units, so this default applies when the Top DICT has
    // none.
    CTransformMatrix top(0.001, 0, 0, 0.001, 0, 0);
    if (p->m_bFontMatrix)
        top = CTransformMatrix(p->m_dFontMatrix[0], p->m_dFontMatrix[1], p->m_dFontMatrix[2], p->m_dFontMatrix[3],
                               p->m_dFontMatrix[4], p->m_dFontMatrix[5]);
    matrix = top;
    if (p->m_nRegistry == 0 || p->m_nFontDicts < 1 || !p->m_pFontDicts)
        return true;
    // A CID font picks its font dictionary by glyph. Glyph -1, passed by OnGetFontMatrix, and any
    // glyph out of range use dictionary 0, as does a selector that points to no dictionary.
    int nFD = 0;
    if (p->m_pFDSelect && nGlyph >= 0 && nGlyph < p->GetGlyphCount())
        nFD = p->m_pFDSelect[nGlyph];
    if (nFD >= p->m_nFontDicts || !p->m_pFontDicts[nFD])
        nFD = 0;
    CFF::CDictionary const* fd = p->m_pFontDicts[nFD];
    if (!fd || !fd->m_bFontMatrix)
        return true;
    CTransformMatrix m(fd->m_dFontMatrix[0], fd->m_dFontMatrix[1], fd->m_dFontMatrix[2], fd->m_dFontMatrix[3],
                       fd->m_dFontMatrix[4], fd->m_dFontMatrix[5]);
    // The two matrices are combined only if the Top DICT states its own. With an explicit identity
    // on top and 0.001 in the font dictionary the product is 0.001. If the default 0.001 were
    // multiplied in as well, the scale would shrink to 0.000001.
    if (p->m_bFontMatrix)
        m.LeftMultiply(top);
    matrix = m;
    return true;
}

bool CFontProgramType1C::OnGetFontMatrix(CTransformMatrix& matrix)
{
    return GetFontMatrix(matrix, -1);
}

double const* CFontProgramType1C::OnGetWidths()
{
    if (m_pWidths)
        return m_pWidths;
    CFF::CDictionary* p = Font();
    if (!p)
        return nullptr;
    int const n = p->GetGlyphCount();
    m_pWidths = static_cast<double*>(CallocOrThrow(size_t(n), sizeof(double)));
    CFF::CType2WidthParser parser(p);
    for (int g = 0; g < n; ++g) {
        parser.Parse(g);
        CTransformMatrix m;
        // The matrix is fetched for each glyph because the font dictionaries of a CID font may
        // scale differently. The result is in thousandths of the text unit: a width of 1024 with a
        // scale of 1/2048 gives 1000 * 1024 / 2048 = 500.
        GetFontMatrix(m, g);
        m_pWidths[g] = 1000.0 * parser.m_dWidth * m.a;
    }
    return m_pWidths;
}

char const* const* CFontProgramType1C::OnGetCharset()
{
    if (m_pCharset)
        return m_pCharset;
    CFF::CDictionary* p = Font();
    // In a CID font the charset holds CIDs and not string ids, so there are no names to return.
    if (!p || OnIsCID())
        return nullptr;
    int const n = p->GetGlyphCount();
    m_pCharset = static_cast<char const**>(CallocOrThrow(size_t(n), sizeof(char const*)));
    for (int g = 0; g < n; ++g) {
        char const* s = p->m_pCharset ? m_pCFF->GetString(p->m_pCharset[g]) : nullptr;
        // The array is owned here, but the strings come from the font set and must not be freed
        // one by one. No entry is null, so callers can compare names directly.
        m_pCharset[g] = s ? s : ".notdef";
    }
    return m_pCharset;
}

bool CFontProgramType1C::OnSetCharset(char const* const* pNames)
{
    CFF::CDictionary* p = Font();
    if (!p || OnIsCID())
        return false;
    // A null list leaves the charset as it is and counts as success. Otherwise pNames must hold
    // one name for each glyph.
    if (!pNames)
        return true;
    // The cached name array is dropped so that the next OnGetCharset builds it from the new ids.
    std::free(m_pCharset);
    m_pCharset = nullptr;
    int const n = p->GetGlyphCount();
    if (!p->m_pCharset)
        return false;
    for (int g = 0; g < n; ++g)
        p->m_pCharset[g] = m_pCFF->PutString(pNames[g]);
    return true;
}

char const* const* CFontProgramType1C::OnGetEncoding()
{
    if (m_pEncoding)
        return m_pEncoding;
    CFF::CDictionary* p = Font();
    if (!p || OnIsCID())
        return nullptr;
    m_pEncoding = new char const*[256];
    for (int c = 0; c < 256; ++c) {
        char const* s = m_pCFF->GetString(p->m_encoding[c]);
        // A code whose id has no string gets an empty name, or .notdef for code 0, so callers
        // never meet a null among the 256 entries.
        m_pEncoding[c] = s ? s : (c == 0 ? ".notdef" : "");
    }
    return m_pEncoding;
}

bool CFontProgramType1C::OnSetEncoding(char const* const* pNames)
{
    CFF::CDictionary* p = Font();
    if (!p || OnIsCID())
        return false;
    for (int c = 0; c < 256; ++c)
        p->m_encoding[c] = pNames ? m_pCFF->PutString(pNames[c]) : 0;
    // The cached array is refilled in place and not replaced, so a pointer handed out earlier by
    // OnGetEncoding stays valid and shows the new names.
    if (m_pEncoding)
        for (int c = 0; c < 256; ++c) {
            char const* s = m_pCFF->GetString(p->m_encoding[c]);
            m_pEncoding[c] = s ? s : (c == 0 ? ".notdef" : "");
        }
    return true;
}

uint16_t const* CFontProgramType1C::OnGetGIDToUnicodeMap()
{
    if (m_pGIDToUnicode)
        return m_pGIDToUnicode;
    CFF::CDictionary* p = Font();
    if (!p)
        return nullptr;
    int const n = p->GetGlyphCount();
    m_pGIDToUnicode = static_cast<uint16_t*>(CallocOrThrow(size_t(n), sizeof(uint16_t)));
    // Without glyph names there is nothing to derive text from. The map is still returned, with 0
    // for each glyph, the same value NameUnicode gives for an unknown name.
    if (OnIsCID() || !p->m_pCharset)
        return m_pGIDToUnicode;
    for (int g = 0; g < n; ++g)
        m_pGIDToUnicode[g] = NameUnicode(m_pCFF->GetString(p->m_pCharset[g]));
    return m_pGIDToUnicode;
}

unsigned CFontProgramType1C::OnGetFlags() const
{
    CFF::CDictionary const* p = Font();
    if (!p)
        return 0;
    // These are the flag bits of a PDF font descriptor: 4 for symbolic and 32 for nonsymbolic, of
    // which exactly one is set. A fixed-pitch italic font that is not CID-keyed gives 32 + 1 + 64
    // = 97.
    unsigned n = p->m_nRegistry ? 4u : 32u;
    if (p->m_bFixedPitch)
        n |= 1;
    if (p->m_dItalicAngle != 0)
        n |= 64;
    if (p->m_bForceBold)
        n |= 0x40000;
    return n;
}

bool CFontProgramType1C::OnGetFontBBox(RUV::CRect& rect)
{
    CFF::CDictionary const* p = Font();
    if (!p)
        return false;
    rect.left = p->m_dFontBBox[0];
    rect.bottom = p->m_dFontBBox[1];
    rect.right = p->m_dFontBBox[2];
    rect.top = p->m_dFontBBox[3];
    return true;
}

double CFontProgramType1C::OnGetItalicAngle() const
{
    CFF::CDictionary const* p = Font();
    return p ? p->m_dItalicAngle : 0;
}

double CFontProgramType1C::OnGetAscent() const
{
    CFF::CDictionary const* p = Font();
    if (!p)
        return 0;
    double a = 0;
    // BlueValues holds pairs of bottom and top edges, at most seven pairs. The first pair is the
    // baseline zone, so the loop starts at index 2 and takes the bottom edge of each later zone.
    // For -15 0 500 515 700 715 it finds 700, and the box top wins if it is higher. The result is
    // never below 0.
    int const nBlues = std::min(p->m_nBlueValues, 14);
    if (nBlues >= 3)
        for (int i = 2; i < nBlues; i += 2)
            a = std::max(a, p->m_dBlueValues[i]);
    return std::max(p->m_dFontBBox[3], a);
}

double CFontProgramType1C::OnGetDescent() const
{
    CFF::CDictionary const* p = Font();
    if (!p)
        return 0;
    double d = 0;
    int const nOther = std::min(p->m_nOtherBlues, 10);
    // OtherBlues also holds pairs, and the lower edge of each is taken: -250 -238 gives -250. The
    // lower of this and the box bottom is returned, so the descent is never positive.
    for (int i = 0; i < nOther; i += 2)
        d = std::min(d, p->m_dOtherBlues[i]);
    return std::min(p->m_dFontBBox[1], d);
}

double CFontProgramType1C::OnGetStemV() const
{
    CFF::CDictionary const* p = Font();
    return p ? p->m_dStdVW : 0;
}

double CFontProgramType1C::OnGetStemH() const
{
    CFF::CDictionary const* p = Font();
    return p ? p->m_dStdHW : 0;
}

bool CFontProgramType1C::OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames)
{
    if (HoldsMapFor(nCount, bSymbolic, pNames))
        return true;
    CFF::CDictionary* p = Font();
    if (!p || nCount <= 0)
        return false;
    auto* pMap = static_cast<uint16_t*>(std::malloc(size_t(nCount) * sizeof(uint16_t)));
    if (!pMap)
        return false;
    // 0xFFFF marks a CID without a glyph. It must be filled in first, because the loops below
    // write only the entries they find.
    std::fill(pMap, pMap + nCount, uint16_t{0xFFFF});
    // The cap keeps each glyph index within the 16 bits of a map entry.
    int const n = std::min(p->GetGlyphCount(), 0x10000);
    bool const bCID = OnIsCID();
    if (!pNames) {
        for (int g = 0; g < n; ++g) {
            // The charset of a CID font gives the CID of each glyph, while in other fonts the CID
            // is the glyph index itself. CIDs from nCount on are skipped to stay inside the map.
            // If two glyphs share a CID, the later one wins.
            int const cid = bCID ? (p->m_pCharset ? p->m_pCharset[g] : 0) : g;
            if (cid < nCount)
                pMap[cid] = uint16_t(g);
        }
    } else {
        for (int i = 0; i < nCount; ++i) {
            if (!pNames[i])
                continue;
            // Here the first glyph with a matching name wins, unlike the branch above. A glyph
            // without a name counts as .notdef, so in a CID font only that name finds a glyph. The
            // search runs through the glyphs again for each name.
            for (int g = 0; g < n; ++g) {
                char const* s = (!bCID && p->m_pCharset) ? m_pCFF->GetString(p->m_pCharset[g]) : nullptr;
                if (std::strcmp(s ? s : ".notdef", pNames[i]) == 0) {
                    pMap[i] = uint16_t(g);
                    break;
                }
            }
        }
    }
    // The object keeps the map, and OnGetCIDToGIDMap hands out this same pointer, so callers must
    // not free it.
    m_pCIDToGIDMap = pMap;
    m_nCIDToGIDMap = nCount;
    return true;
}

uint16_t* CFontProgramType1C::OnGetCIDToGIDMap(int nCount, wchar_t const*)
{
    return OnGetCIDToGIDMap(nCount, false, nullptr) ? m_pCIDToGIDMap : nullptr;
}

uint16_t const* CFontProgramType1C::OnGetGIDToCIDMap()
{
    if (m_pGIDToCID)
        return m_pGIDToCID;
    CFF::CDictionary* p = Font();
    // Only CID fonts have such a map. A null result tells the caller that CID and glyph index are
    // the same or not defined by the font.
    if (!p || !OnIsCID())
        return nullptr;
    int const n = p->GetGlyphCount();
    m_pGIDToCID = static_cast<uint16_t*>(CallocOrThrow(size_t(n), sizeof(uint16_t)));
    if (p->m_pCharset)
        std::copy(p->m_pCharset, p->m_pCharset + n, m_pGIDToCID);
    return m_pGIDToCID;
}

int CFontProgramType1C::OnGetCIDCount(char const* const* pNames) const
{
    // With names given, the map is indexed by character code, hence 256 entries.
    if (pNames)
        return 256;
    CFF::CDictionary const* p = Font();
    if (!p)
        return 0;
    int const n = p->GetGlyphCount();
    if (!OnIsCID())
        return n;
    int nMax = 0;
    // The count is the highest CID plus one, not the number of glyphs. Glyphs with CIDs 0, 5 and
    // 120 give 121, the size at which OnGetCIDToGIDMap has room for each of them.
    for (int g = 0; p->m_pCharset && g < n; ++g)
        nMax = std::max(nMax, int(p->m_pCharset[g]));
    return nMax + 1;
}

bool CFontProgramType1C::OnHasGlyphOutline(int nGlyph)
{
    CFF::CDictionary* p = Font();
    if (!p || nGlyph < 0 || nGlyph >= p->GetGlyphCount())
        return false;
    CType2CharstringChecker checker(p);
    return !checker.IsEmpty(nGlyph);
}

CFontOutlineTypes::COutline* CFontProgramType1C::OnGetGlyphOutline(int nGlyph, bool bFlag)
{
    CFF::CDictionary* p = Font();
    if (!p || nGlyph < 0 || nGlyph >= p->GetGlyphCount())
        return nullptr;
    size_t const n = size_t(p->GetGlyphCount());
    // The list has one place per glyph, and null means not converted yet. Outlines stay in the
    // list, so repeated calls return the same object and callers share it.
    if (m_outlines.size() < n)
        m_outlines.resize(n, nullptr);
    if (m_outlines[size_t(nGlyph)])
        return m_outlines[size_t(nGlyph)];
    CType2CharstringToOutlineConverter converter(p, bFlag);
    COutline* pOutline = converter.Parse(nGlyph);
    m_outlines[size_t(nGlyph)] = pOutline;
    return pOutline;
}

bool CFontProgramType1C::OnSetFontWeight(int nWeight)
{
    CFF::CDictionary* p = Font();
    // Only 700 has an effect, stored as the string id of "Bold". Other weights leave the font
    // unchanged and still report success.
    if (p && nWeight == 700)
        p->m_nWeight = m_pCFF->PutString("Bold");
    return true;
}

bool CFontProgramType1C::OnSetFlags(unsigned nFlags)
{
    CFF::CDictionary* p = Font();
    if (!p)
        return true;
    // Bits can only switch a property on. A cleared bit does not remove fixed pitch or forced bold
    // from the font.
    if (nFlags & 1)
        p->m_bFixedPitch = true;
    if (nFlags & 0x40000)
        p->m_bForceBold = true;
    return true;
}

bool CFontProgramType1C::OnSetFontBBox(CRect const& rect)
{
    CFF::CDictionary* p = Font();
    if (!p)
        return true;
    // The box is only ever widened, so glyphs it already covers stay inside. A top of 700 set to
    // 650 remains 700, and set to 750 becomes 750.
    p->m_dFontBBox[0] = std::min(p->m_dFontBBox[0], rect.left);
    p->m_dFontBBox[1] = std::min(p->m_dFontBBox[1], rect.bottom);
    p->m_dFontBBox[2] = std::max(p->m_dFontBBox[2], rect.right);
    p->m_dFontBBox[3] = std::max(p->m_dFontBBox[3], rect.top);
    return true;
}

bool CFontProgramType1C::OnSetItalicAngle(double dAngle)
{
    if (CFF::CDictionary* p = Font())
        p->m_dItalicAngle = dAngle;
    return true;
}

bool CFontProgramType1C::OnSetAscent(double d)
{
    // The ascent has no field of its own and is kept as the box top, which OnGetAscent reads back.
    // A value below the present top changes nothing. OnSetDescent does the same with the box
    // bottom.
    if (CFF::CDictionary* p = Font())
        p->m_dFontBBox[3] = std::max(p->m_dFontBBox[3], d);
    return true;
}

bool CFontProgramType1C::OnSetDescent(double d)
{
    if (CFF::CDictionary* p = Font())
        p->m_dFontBBox[1] = std::min(p->m_dFontBBox[1], d);
    return true;
}

bool CFontProgramType1C::OnSetStemV(double d)
{
    if (CFF::CDictionary* p = Font())
        p->m_dStdVW = d;
    return true;
}

bool CFontProgramType1C::OnSetStemH(double d)
{
    if (CFF::CDictionary* p = Font())
        p->m_dStdHW = d;
    return true;
}

} // namespace PDF
