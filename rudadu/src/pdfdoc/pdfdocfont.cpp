// The font wrappers: names, font files and their formats, encodings, ToUnicode maps,
// character collections and CID-to-glyph tables; Type 3 fonts with their box, matrix,
// resources, glyph procedures and context dependency.
#include <rudadu/pdfdoc/pdfdocfont.h>

#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocextractors.h>

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/syntax/pdfstring.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PDFDOC {

// ---------------------------------------------------------------------------------------
// CFont

CFont::CFont(PDF::CFont* pFont, CDocument* pDocument) : m_pFont(pFont), m_pDocument(pDocument) {}

CFont::~CFont() = default;

bool CFont::OnIsValid() const
{
    return RUV::CObject::OnIsValid();
}

// Turns the font into its PDF object and checks the address, so callers only have to test the
// result for null. A missing font and an unusable object both give an empty pointer.
PDF::CObjectPtr CFont::GetDictionary() const
{
    if (!m_pFont)
        return PDF::CObjectPtr();
    PDF::CObjectPtr const& pDictionary = *m_pFont;
    return RUV::IsObjectAddress(pDictionary.get()) ? pDictionary : PDF::CObjectPtr();
}

// Makes the symbolic bit follow the font's own judgement and passes the other bits through. A set
// bit is cleared when the font is not symbolic, and also when there is no font to ask.
uint32_t CFont::RepairSymbolicFlag(uint32_t nFlags) const
{
    nFlags &= ~DOC::c_fontSymbolic;
    if (m_pFont && m_pFont->IsSymbolic())
        nFlags |= DOC::c_fontSymbolic;
    return nFlags;
}

void CFont::OnGetName(RUV::CBasicString<unsigned short>& name) const
{
    unsigned short const* const szName = m_pFont ? m_pFont->GetBaseFont() : nullptr;
    // A terminator of the right width: the name consists of 16-bit units, so a plain "" could not
    // stand in for it.
    static unsigned short const s_empty = 0;
    name = szName ? szName : &s_empty;
}

// Made from the font dictionary on each call; the wrapper keeps no map. The temporary lives until
// the end of the statement, so the returned pointer is built while the map is still held.
RUV::CObjectPtr<DOC::IToUnicode> CFont::OnGetToUnicode()
{
    return RUV::CObjectPtr<DOC::IToUnicode>(CToUnicode::FromFont(GetDictionary()).get());
}

// Asks only whether the descriptor names a font file for this font; the stream is not decoded. A
// true answer therefore does not promise that OnGetFontFile yields data.
bool CFont::OnIsEmbedded() const
{
    if (!m_pFont)
        return false;
    PDF::CFontDescriptor* const pDescriptor = m_pFont->GetFontDescriptor();
    return pDescriptor && pDescriptor->GetFontFile(m_pFont) != nullptr;
}

void CFont::OnFinalize()
{
    // A direct dictionary is written with the resources that hold it.
    PDF::CObjectPtr const pDictionary = GetDictionary();
    if (pDictionary && pDictionary->IsReference())
        pDictionary->Store(true);
}

// ---------------------------------------------------------------------------------------
// CStreamFont

CStreamFont::CStreamFont(PDF::CFont* pFont, CDocument* pDocument) : CFont(pFont, pDocument) {}

CStreamFont::~CStreamFont() = default;

bool CStreamFont::OnIsEmbedded() const
{
    return CFont::OnIsEmbedded();
}

// Both the pointer to the font file and the object it holds are tested, since a font can have the
// one without a usable other. Each failing step gives an empty pointer.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CStreamFont::OnGetFontFile()
{
    PDF::CFontFile* const pFile = m_pFont ? m_pFont->GetFontFile() : nullptr;
    if (!pFile || !RUV::IsObjectAddress(pFile->get()))
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    PDF::CByteStreamPtr pData = (*pFile)->GetDecodedStream();
    if (!pData || !pData->IsValid())
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return pData;
}

// The class of the loaded font program decides first. The type number of the font is used only if
// there is no program or its class does not settle the format.
DOC::IStreamFont::TFormat CStreamFont::OnGetFontFileFormat() const
{
    if (!m_pFont)
        return eFormatNone;
    PDF::CFontDescriptor* const pDescriptor = m_pFont->GetFontDescriptor();
    if (PDF::CFontProgram* const pProgram = pDescriptor ? pDescriptor->GetFontProgram(m_pFont) : nullptr) {
        if (dynamic_cast<PDF::CFontProgramType1*>(pProgram))
            return eFormatType1;
        if (dynamic_cast<PDF::CFontProgramTrueType*>(pProgram))
            return eFormatTrueType;
        if (dynamic_cast<PDF::CFontProgramType1C*>(pProgram))
            return eFormatCFF;
        // The class does not tell which outlines an OpenType program carries, so its type number
        // does: 2 for TrueType, 3 for CFF. Other numbers fall through to the font's type below.
        if (dynamic_cast<PDF::CFontProgramOpenType*>(pProgram)) {
            int const nType = pProgram->OnGetType();
            if (nType == 2)
                return eFormatOpenTypeTrueType;
            if (nType == 3)
                return eFormatOpenTypeCFF;
        }
    }
    int const nType = m_pFont->GetType();
    // The number is cast straight to the enumeration, so the TFormat values 1 to 3 must stay in
    // step with the font's type numbers. A type of 0 or 4 gives eFormatNone.
    return nType >= 1 && nType <= 3 ? static_cast<TFormat>(nType) : eFormatNone;
}

// ---------------------------------------------------------------------------------------
// CSimpleFont

CSimpleFont::CSimpleFont(PDF::CSimpleFont* pFont, CDocument* pDocument, DOC::ISimpleEncoding* pEncoding)
    : CStreamFont(pFont, pDocument), m_pEncoding(RUV::IsObjectAddress(pEncoding) ? pEncoding : nullptr)
{
}

CSimpleFont::~CSimpleFont() = default;

// A missing font is reported as 0, the same as a font that is not symbolic.
int CSimpleFont::OnGetType() const
{
    return m_pFont && m_pFont->IsSymbolic() ? 1 : 0;
}

// The encoding is fixed at construction; null means the font was wrapped without a usable one.
RUV::CObjectPtr<DOC::ISimpleEncoding> CSimpleFont::OnGetSimpleEncoding()
{
    return m_pEncoding;
}

// ---------------------------------------------------------------------------------------
// CCidKeyedFont

CCidKeyedFont::CCidKeyedFont(PDF::CType0Font* pFont, CDocument* pDocument, DOC::ICmapEncoding* pEncoding)
    : CStreamFont(pFont, pDocument), m_pEncoding(RUV::IsObjectAddress(pEncoding) ? pEncoding : nullptr)
{
}

CCidKeyedFont::~CCidKeyedFont() = default;

RUV::CObjectPtr<DOC::ICmapEncoding> CCidKeyedFont::OnGetCmapEncoding()
{
    return m_pEncoding;
}

// A Type 0 font keeps its CIDFont in the DescendantFonts array, and the first element is the one
// used. An entry that is no array, an empty array or an element that is no dictionary gives an
// empty pointer.
PDF::CObjectPtr CCidKeyedFont::GetDescendantDictionary() const
{
    PDF::CObjectPtr const pDictionary = GetDictionary();
    if (!pDictionary)
        return PDF::CObjectPtr();
    PDF::CObjectPtr const pDescendants = pDictionary->GetEntry("DescendantFonts");
    if (!pDescendants->IsArray() || pDescendants->GetSize() < 1)
        return PDF::CObjectPtr();
    PDF::CObjectPtr const pDescendant = pDescendants->GetAt(0);
    return pDescendant->IsDictionary() ? pDescendant : PDF::CObjectPtr();
}

// Reads the collection of the descendant font, not that of the CMap encoding, which has its own.
// With no descendant or no CIDSystemInfo the result is two empty strings and supplement 0.
void CCidKeyedFont::OnGetCidSystemInfo(DOC::CCidSystemInfo& info)
{
    PDF::CObjectPtr const pDescendant = GetDescendantDictionary();
    PDF::CObjectPtr const pInfo = pDescendant ? pDescendant->GetEntry("CIDSystemInfo") : PDF::CObjectPtr();
    auto text = [&](char const* szKey) -> RUV::CBasicString<char> {
        PDF::CObjectPtr const pValue = pInfo ? pInfo->GetEntry(szKey) : PDF::CObjectPtr();
        // An entry of the wrong type counts as missing.
        if (!pValue || !pValue->IsString())
            return RUV::CBasicString<char>("");
        // Kept in a named local so that the converter is still alive when the result is built from
        // szValue.
        PDF::CTextString const value(pValue->GetStringValue());
        char const* const szValue = value.GetLocal();
        return RUV::CBasicString<char>(szValue ? szValue : "");
    };
    info.m_Registry = text("Registry");
    info.m_Ordering = text("Ordering");
    info.m_iSupplement = pInfo ? pInfo->GetEntry("Supplement")->GetIntegerValue() : 0;
}

// Returns the number of CIDs, or -1 if there is no table, and copies as much of the table as fits.
// The result does not depend on the size of the slice, so a caller can pass an empty one to learn
// the size and call again with room for it.
int64_t CCidKeyedFont::OnGetCidToGidMap(RUV::CSlice<unsigned short> map)
{
    auto* const pType0 = dynamic_cast<PDF::CType0Font*>(m_pFont);
    PDF::CCIDFont* const pDescendant = pType0 ? pType0->GetDescendant() : nullptr;
    // Only CIDFontType2 fonts map CIDs to glyphs by such a table. The cast also fails for a null
    // descendant, which covers fonts that are not Type 0.
    if (!dynamic_cast<PDF::CCIDType2Font*>(pDescendant))
        return -1;
    uint16_t const* const pTable = m_pFont->GetToGIDMap();
    if (!pTable)
        return -1;
    // A negative count is raised to 0 here, because the cast to an unsigned type below would turn
    // it into a huge one.
    int64_t const nCount = std::max(m_pFont->GetCIDCount(), 0);
    if (!map.empty() && map.data()) {
        // The table holds as many entries as the descendant has CIDs; a shorter slice
        // takes what it has room for.
        uint64_t nCopy = std::min<uint64_t>(map.size(), static_cast<uint64_t>(nCount));
        // The smallest of three sizes wins. With a slice of 500, 400 CIDs in the font and 300 in
        // the descendant, 300 entries are copied, the rest of the slice is untouched and the
        // result is 400.
        nCopy = std::min<uint64_t>(nCopy, static_cast<uint64_t>(std::max(pDescendant->GetCIDCount(), 0)));
        std::copy(pTable, pTable + nCopy, map.data());
    }
    return nCount;
}

// ---------------------------------------------------------------------------------------
// CType3Font

CType3Font::CType3Font(PDF::CType3Font* pFont, CDocument* pDocument, DOC::ISimpleEncoding* pEncoding,
                       CGraphicsState const& state, bool bParentKnockout)
    : CFont(pFont, pDocument),
      m_pEncoding(RUV::IsObjectAddress(pEncoding) ? pEncoding : nullptr),
      m_InitialState(state),
      m_bParentKnockout(bParentKnockout),
      m_Dependency(CGraphicsState::eAll),
      m_bDependencyKnown(false)
{
    // Glyph procedures start with the text state at its initial values.
    m_InitialState.Initialize(static_cast<PDF::CDocument*>(pDocument), c_textParams);
    // The same mask as for the initial state: what each glyph starts with afresh cannot depend on
    // the context. What remains is the cautious answer given until the procedures are known.
    m_Dependency &= ~c_textParams;
}

CType3Font::~CType3Font() = default;

int CType3Font::OnGetType() const
{
    return m_pFont && m_pFont->IsSymbolic() ? 1 : 0;
}

RUV::CObjectPtr<DOC::ISimpleEncoding> CType3Font::OnGetSimpleEncoding()
{
    return m_pEncoding;
}

// Tells whether the box has an extent, not whether one exists. [0 0 750 750] gives true; [0 0 0 0]
// is still stored in rect but gives false. Without a FontBBox entry rect is left as it was.
bool CType3Font::GetBoundingBox(RUV::CRect& rect) const
{
    PDF::CObjectPtr const pDictionary = GetDictionary();
    if (!pDictionary)
        return false;
    PDF::CObjectPtr const pBox = pDictionary->GetEntry("FontBBox");
    if (!pBox || pBox->GetType() == PDF::CObject::eNull)
        return false;
    PDF::CRect box;
    box = pBox;
    rect = box;
    // Written so that a NaN coordinate counts as giving the box an extent.
    return !(rect.left == rect.right) && !(rect.bottom == rect.top);
}

// Without a dictionary the result is a default-constructed matrix.
RUV::CTransformMatrix CType3Font::GetMatrix() const
{
    PDF::CObjectPtr const pDictionary = GetDictionary();
    if (!pDictionary)
        return RUV::CTransformMatrix();
    PDF::CTransformMatrix matrix;
    matrix = pDictionary->GetEntry("FontMatrix");
    return matrix;
}

// Returns a reference to the member, so a holder of it sees resources that a later call finds or
// creates. Success is remembered, but a failed search is not: the next call looks in the
// dictionary again.
PDF::CResources& CType3Font::GetResources(bool bCreate)
{
    if (RUV::IsObjectAddress(m_Resources.get()))
        return m_Resources;
    PDF::CObjectPtr const pDictionary = GetDictionary();
    if (!pDictionary)
        return m_Resources;
    PDF::CObjectPtr const pOwn = pDictionary->GetEntry("Resources");
    if (pOwn->IsDictionary()) {
        // Set to the dictionary's own entry, so changes made through the resources reach the font.
        m_Resources = pOwn;
    } else if (bCreate) {
        // Replaces an entry that is missing or no dictionary. It is attached to the font before
        // use, so that what is added to it later belongs to the font.
        PDF::CObjectPtr const pNew(new PDF::CDictionaryObject);
        pDictionary->AddEntry("Resources", pNew);
        pDictionary->SetDirty(true);
        m_Resources = pNew;
    }
    return m_Resources;
}

// Adds the procedure to the CharProcs dictionary only, under its glyph name. The list behind the
// extractor is not touched, so procedures must be added before that list is first filled if the
// extractor is to give them.
void CType3Font::OnAddCharProc(DOC::ICharProc* pCharProc)
{
    auto* const pProc = dynamic_cast<CCharProc*>(pCharProc);
    if (!pProc) {
        PDFDOC_LOG_ERROR("The glyph procedure is not one of this document; it is not added.");
        return;
    }
    PDF::CObjectPtr const pDictionary = GetDictionary();
    PDF::CObjectPtr pCharProcs = pDictionary ? pDictionary->GetEntry("CharProcs") : PDF::CObjectPtr();
    // The new dictionary is entered in the font first and filled afterwards; both refer to the
    // same object.
    if (!pCharProcs || !pCharProcs->IsDictionary()) {
        pCharProcs = PDF::CObjectPtr(new PDF::CDictionaryObject);
        if (pDictionary) {
            pDictionary->AddEntry("CharProcs", pCharProcs);
            pDictionary->SetDirty(true);
        }
    }
    pCharProcs->AddEntry(pProc->GetGlyphName().c_str(), pProc->GetGlyphStream());
    pCharProcs->SetDirty(true);
}

// Builds the wrappers once, on first demand. The list itself serves as the marker, so a font
// without glyph procedures is looked at again on each call.
void CType3Font::FillCharProcs(RUV::IErrorContext* pContext)
{
    if (!m_CharProcs.empty())
        return;
    PDF::CObjectPtr const pDictionary = GetDictionary();
    if (!pDictionary)
        return;
    PDF::CObjectPtr const pCharProcs = pDictionary->GetEntry("CharProcs");
    if (!pCharProcs->IsDictionary())
        return;
    RUV::CRect box;
    // The return value is not needed: a box without extent is passed on to the procedures as it
    // is.
    GetBoundingBox(box);
    // Reading glyphs must not change the file, hence no creation of missing resources.
    PDF::CResources& resources = GetResources(false);
    int const nEnd = pCharProcs->GetEnd();
    // Positions are handles of the dictionary and need not be consecutive, so the walk moves on by
    // GetNext and not by counting.
    for (int i = pCharProcs->GetBegin(); i != nEnd;) {
        char const* const szName = pCharProcs->GetKey(i);
        PDF::CObjectPtr const pGlyph = pCharProcs->GetValue(i);
        // Wrappers are made by the document; without one each slot is null. The extractor passes
        // over such slots, and GetContextDependency counts them as unknown.
        RUV::CObjectPtr<CCharProc> pProc =
            m_pDocument ? static_cast<CResources*>(m_pDocument)->CreateCharProc(szName, pGlyph, resources, m_pDocument, m_InitialState,
                                                      m_bParentKnockout, box, pContext)
                        : RUV::CObjectPtr<CCharProc>();
        // A slot without a wrapper stays, so that the list keeps the dictionary's order.
        m_CharProcs.Add(pProc.get());
        int const nNext = pCharProcs->GetNext(i);
        // A position that does not move on would walk for ever.
        if (nNext == i)
            break;
        i = nNext;
    }
}

RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>> CType3Font::OnGetCharProcExtractor(
    RUV::IErrorContext* pContext)
{
    // Must come first, as the extractor is given the address of this list and would otherwise find
    // it empty.
    FillCharProcs(pContext);
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>>(new CCharProcExtractor(&m_CharProcs));
}

// Collects which graphics state parameters the glyphs take from their surroundings, as the union
// over all procedures. The result is remembered only once it is exact; until then each call works
// it out again, so it can become narrower as procedures become known.
TParams CType3Font::GetContextDependency() const
{
    if (m_bDependencyKnown)
        return m_Dependency;
    auto report = [&] {
        PDF::CObjectPtr const pDictionary = GetDictionary();
        PDFDOC_LOG_INFO("Context dependency of type 3 font ({:d} 0 obj) is requested but not yet determined. Using "
                        "conservative approximation.",
                        pDictionary ? pDictionary->GetObjNumber() : 0);
    };
    // The list is not filled from here. Before the first extraction even a font with glyphs gets
    // the cautious value set by the constructor.
    if (m_CharProcs.empty()) {
        report();
        return m_Dependency;
    }
    bool bAllKnown = true;
    TParams dependency = 0;
    for (int i = 0; i < m_CharProcs.size(); ++i) {
        CCharProc const* const pProc = m_CharProcs.GetAt(i);
        // A slot without a procedure may read anything but the text state, which glyphs
        // never inherit.
        if (!pProc) {
            // The slot stays unknown for good, so a font with such a slot never reaches the
            // remembered state.
            dependency |= CGraphicsState::eAll & ~c_textParams;
            bAllKnown = false;
            continue;
        }
        // The stored value (all parameters until known), without the procedure's report.
        dependency |= pProc->GetStoredContextDependency();
        // Once false it stays false, but the loop goes on, because the union needs the remaining
        // slots too.
        if (bAllKnown && !pProc->IsContextDependencyKnown())
            bAllKnown = false;
    }
    // If two known procedures depend on bits 0x1 and 0x4, 0x5 is stored and later calls return it
    // at once.
    if (bAllKnown) {
        m_bDependencyKnown = true;
        m_Dependency = dependency;
        return m_Dependency;
    }
    report();
    // The union and not m_Dependency: procedures still unknown have added their full stored value,
    // so the answer may be too wide but leaves out nothing a known procedure reads.
    return dependency;
}

} // namespace PDFDOC
