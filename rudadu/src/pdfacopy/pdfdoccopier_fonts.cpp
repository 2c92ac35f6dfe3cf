// Font dictionary, encoding, CIDSystemInfo and font descriptor rules.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

// Adjusts font dictionaries, encodings, CIDSystemInfo and font descriptors while they are copied
// for PDF/A output. The filter methods answer per entry whether it is kept, OnFontEntry swaps in
// replacement values, and the OnPost methods patch a result dictionary that already exists.
// NarrowEncoding settles which kind an encoding is copied as, and the entry rules then branch on
// that kind. Encoding filtering and descriptor repair both consult the flags held in CFontDescRef,
// where zero means that the preparation settled nothing, so that a font's encoding and its written
// flags follow the same decision.
constexpr int c_nSymbolic = 4;
// The two flags are meant to exclude each other: a descriptor with both set or neither set says
// nothing usable, and OnPostFontDescriptor then chooses one.
constexpr int c_nNonsymbolic = 32;

bool SubtypeOf(CObjectPtr const& pDict, char const* szSubtype)
{
    return Present(pDict) && pDict->GetEntry("Subtype")->NameIs(szSubtype);
}

// Whether a font counts as symbolic: its descriptor's flag, else the font's own answer.
bool IsSymbolicFont(CFont* pFont)
{
    // When a descriptor exists its flag alone decides, even if neither bit is set; the font is
    // asked only when there is no descriptor.
    if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor())
        return (pDescriptor->GetFlags() & c_nSymbolic) != 0;
    return pFont->IsSymbolic();
}

// A Registry or Ordering value as printable PDFDocEncoding.
CObjectPtr PrintableSystemString(CObjectPtr const& pValue)
{
    std::string text;
    // A missing or non-string value leaves the text empty, so the caller still gets a string
    // object, of length zero.
    if (Present(pValue) && pValue->IsString()) {
        CTextString const source(pValue->GetStringValue());
        CString const encoded = source.GetPDFDocEncodedString();
        unsigned char const* const pBytes = encoded.GetData();
        int const nLength = encoded.GetLength();
        // Copying ends at the first zero byte, and each byte outside 0x20 to 0x7E becomes a
        // question mark. The bytes 41 E9 42 come out as "A?B", so the length is kept up to that
        // end.
        for (int i = 0; pBytes && i < nLength && pBytes[i] != 0; ++i)
            text.push_back(pBytes[i] >= 0x20 && pBytes[i] <= 0x7E ? static_cast<char>(pBytes[i]) : '?');
    }
    return CObjectPtr(
        new CStringObject(reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size())));
}

// Two absent values never count as the same object, otherwise a font without a descriptor would
// match an absent owner.
bool SameObject(CObjectPtr const& pLeft, CObjectPtr const& pRight)
{
    if (!Present(pLeft) || !Present(pRight))
        return false;
    if (pLeft.get() == pRight.get())
        return true;
    // Separate reference objects may point at one target. The file is compared along with the
    // number, because object numbers are unique only within a file.
    return pLeft->IsReference() && pRight->IsReference() && pLeft->GetObjNumber() == pRight->GetObjNumber() &&
           pLeft->GetFile() == pRight->GetFile();
}

// The font layer's descriptor wrapper of the object being copied, or null.
CFontDescriptor* FindDescriptor(CDocument* pDocument, CObjectPtr const& pOwner)
{
    if (!pDocument || !Present(pOwner))
        return nullptr;
    // Descriptors the font layer already lists are tried first; the fonts are asked only when none
    // of them matches.
    for (CFontDescriptor* const pDescriptor : CFont::GetDocumentFontDescriptors(pDocument))
        if (pDescriptor && SameObject(*pDescriptor, pOwner))
            return pDescriptor;
    // Fonts read their descriptors on first use: ask the fonts that name this one.
    for (CFont* const pFont : CFont::GetDocumentFonts(pDocument)) {
        // Comparing the raw entry first means that only fonts naming this descriptor are asked to
        // produce theirs.
        if (!pFont || !SameObject((*pFont)->GetEntry("FontDescriptor"), pOwner))
            continue;
        if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor())
            if (SameObject(*pDescriptor, pOwner))
                return pDescriptor;
    }
    return nullptr;
}

// FontName from the first top-level font whose descriptor is the one copied; a
// composite font's BaseFont loses its "-<CMap name>" tail.
std::string FontNameFromFonts(CDocument* pDocument, CFontDescriptor* pDescriptor)
{
    if (!pDocument || !pDescriptor)
        return std::string();
    for (CFont* const pFont : CFont::GetDocumentFonts(pDocument)) {
        // Wrappers are compared by pointer, so the argument has to be the font layer's own object,
        // as FindDescriptor returns it. Descendants are passed over because the name is taken from
        // the top-level font.
        if (!pFont || pFont->IsDescendant() || pFont->GetFontDescriptor() != pDescriptor)
            continue;
        CObjectPtr const pDict = *pFont;
        char const* const szBase = Present(pDict) ? pDict->GetEntry("BaseFont")->GetName() : nullptr;
        // The first matching font decides: if it has no BaseFont name, later fonts are not tried
        // and the empty result makes the caller add no FontName.
        if (!szBase)
            return std::string();
        std::string name(szBase);
        char const* const szEncoding = pFont->IsCID() ? pDict->GetEntry("Encoding")->GetName() : nullptr;
        if (szEncoding && *szEncoding) {
            std::string::size_type const nAt = name.find(szEncoding);
            // The cut also takes the hyphen before the CMap name: in "Abc-Identity-H" the name
            // "Identity-H" is found at 4, and resizing to 3 leaves "Abc". A match at 0 is left
            // alone, since subtracting one would wrap around.
            if (nAt != std::string::npos && nAt > 0)
                name.resize(nAt - 1);
        }
        return name;
    }
    return std::string();
}

} // namespace

// Returns true to keep an entry and false to drop it. Type 3 fonts and simple encodings are
// answered in their own branches, so the Encoding and ToUnicode rules further down do not reach
// them.
bool CConverter::FilterFontEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    if (copy.kind == g_aType3Font) {
        // The font copy rebuilds glyph procedures and resources itself.
        if (std::strcmp(szKey, "Name") == 0)
            return Resolved(pValue)->IsName();
        return std::strcmp(szKey, "CharProcs") != 0 && std::strcmp(szKey, "Resources") != 0;
    }
    if (copy.kind == g_aSimpleEncoding) {
        // The PDF specification does not list StandardEncoding among the values BaseEncoding may
        // have, so the entry is left out instead of being copied.
        if (std::strcmp(szKey, "BaseEncoding") == 0)
            return !Resolved(pValue)->NameIs("StandardEncoding");
        return true;
    }
    if (copy.kind != g_aFont)
        return true;

    if (std::strcmp(szKey, "Encoding") == 0) {
        // A symbolic TrueType font draws through its own cmap: an encoding there is
        // not allowed. The flags the output's descriptor gets decide: where the
        // preparation settled them, its word (as the descriptor rule writes it), so a
        // font it finds nonsymbolic keeps the encoding a nonsymbolic font needs.
        if (!SubtypeOf(copy.pInput, "TrueType") || !copy.pFont)
            return true;
        CFontDescriptor* const pDescriptor = copy.pFont->GetFontDescriptor();
        CFontDescRef* const pDescRef = pDescriptor ? GetFontDescRef(pDescriptor) : nullptr;
        if (pDescRef && pDescRef->m_nFlags != 0)
            return (pDescRef->m_nFlags & c_nSymbolic) == 0;
        return !IsSymbolicFont(copy.pFont);
    }
    if (std::strcmp(szKey, "Name") == 0) {
        // Name is a name in every font that has one; another value kept on a TrueType
        // or Type 0 font left the output non-conforming.
        return Resolved(pValue)->IsName();
    }
    if (std::strcmp(szKey, "ToUnicode") == 0) {
        CObjectPtr const pTarget = Resolved(pValue);
        // Only a stream is kept as ToUnicode. A name is dropped, but one starting with "Identity",
        // such as "Identity-H", first leaves a state flag on the font, since the output no longer
        // shows that it was there.
        if (pTarget->IsStream() || pValue->IsStream())
            return true;
        char const* const szName = pTarget->GetName();
        if (szName && std::strncmp(szName, "Identity", 8) == 0 && copy.pFont)
            copy.pFont->SetStateFlags(0x400);
        return false;
    }
    return true;
}

// Drops optional entries that PDF/A part 2 and later can do without, and values of the wrong type
// or out of range. A StemV or ItalicAngle rejected here is absent from the result, which makes
// OnPostFontDescriptor supply a new one.
bool CConverter::FilterFontDescriptorEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const& pValue)
{
    if (m_compliance.GetPDFAPart() >= 2 && (std::strcmp(szKey, "CharSet") == 0 || std::strcmp(szKey, "CIDSet") == 0))
        return false;
    if (std::strcmp(szKey, "ItalicAngle") == 0) {
        CObjectPtr const pAngle = Resolved(pValue);
        int const n = pAngle->GetIntegerValue();
        return pAngle->IsNumber() && n >= -90 && n <= 90;
    }
    if (std::strcmp(szKey, "StemV") == 0) {
        CObjectPtr const pStem = Resolved(pValue);
        int const n = pStem->GetIntegerValue();
        return pStem->IsNumber() && n >= 0 && n <= 1000;
    }
    if (std::strcmp(szKey, "FontFamily") == 0)
        return Resolved(pValue)->IsString();
    return true;
}

CConverter::TEntryRule CConverter::OnFontEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                               CObjectPtr& pReplacement)
{
    if (copy.kind == g_aSimpleEncoding) {
        // Whatever the input holds as Type, the output gets the name Encoding.
        if (std::strcmp(szKey, "Type") == 0) {
            pReplacement = CObjectPtr(new CNameObject("Encoding"));
            return eEntryReplaced;
        }
        return eEntryDefault;
    }
    if (copy.kind == g_aCIDSystemInfo && (std::strcmp(szKey, "Registry") == 0 || std::strcmp(szKey, "Ordering") == 0)) {
        pReplacement = PrintableSystemString(Resolved(pValue));
        return eEntryReplaced;
    }
    return eEntryDefault;
}

// Decides from the input font but changes the output font. Each early return hands the result back
// untouched.
CObjectPtr CConverter::OnPostFont(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    // An embedded TrueType program of a CID font is read through the identity map when
    // the font gives none, or gives neither a map stream nor the identity (readers take
    // such a value for the identity too).
    if (!SubtypeOf(copy.pInput, "Type0") || !Present(pResult))
        return pResult;
    CObjectPtr const pInputDescendant = Resolved(Resolved(copy.pInput->GetEntry("DescendantFonts"))->GetAt(0));
    // A map stream is always indirect: a reference is taken for the font's own map.
    CObjectPtr const pRawMap = pInputDescendant->GetEntry("CIDToGIDMap");
    CObjectPtr const pInputMap = Resolved(pRawMap);
    if (!SubtypeOf(pInputDescendant, "CIDFontType2") || pRawMap->IsReference() || pInputMap->IsStream() ||
        pInputMap->NameIs("Identity"))
        return pResult;
    CObjectPtr const pInputDescriptor = Resolved(pInputDescendant->GetEntry("FontDescriptor"));
    // CIDToGIDMap belongs only to a CIDFontType2 font whose TrueType program is embedded, so
    // without FontFile2 nothing is added.
    if (!Present(pInputDescriptor->GetEntry("FontFile2")))
        return pResult;
    CObjectPtr const pArray = pResult->GetEntry("DescendantFonts");
    CObjectPtr const pOutputArray = Resolved(pArray);
    if (!pOutputArray->IsArray() || pOutputArray->GetSize() < 1)
        return pResult;
    CObjectPtr const pElement = pOutputArray->GetAt(0);
    CObjectPtr const pDescendant = Resolved(pElement);
    if (!pDescendant->IsDictionary())
        return pResult;
    pDescendant->AddEntry("CIDToGIDMap", CObjectPtr(new CNameObject("Identity")));
    // The descendant was changed in place, behind its array element, so the element and the array
    // are marked as well.
    pElement->SetDirty(true);
    pOutputArray->SetDirty(true);
    return pResult;
}

// Completes a copied descriptor in three steps: the Type entry, then missing metrics and unclear
// flags, and last the flags settled by the preparation. Entries that are present keep their
// values, apart from Type and Flags.
CObjectPtr CConverter::OnPostFontDescriptor(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (!Present(pResult) || !pResult->IsDictionary())
        return pResult;
    CObjectPtr const& pOut = pResult;
    if (!pOut->GetEntry("Type")->NameIs("FontDescriptor"))
        pOut->AddEntry("Type", CObjectPtr(new CNameObject("FontDescriptor")));

    CDocument* const pDocument = GetInputDocument();
    CFontDescriptor* const pDescriptor = FindDescriptor(pDocument, copy.pOwner);
    CFontDescRef* const pDescRef = GetFontDescRef(pDescriptor);

    int const nFlags = pOut->GetEntry("Flags")->GetIntegerValue();
    bool const bSymbolic = (nFlags & c_nSymbolic) != 0;
    bool const bNonsymbolic = (nFlags & c_nNonsymbolic) != 0;
    // True when both bits are set or both are clear, as with 36 or 0. With 4 or 32 exactly one is
    // set and the flags can stand.
    bool const bFlagsAgree = bSymbolic == bNonsymbolic;
    bool bRepair = bFlagsAgree;
    for (char const* szKey : {"FontName", "FontBBox", "StemV", "ItalicAngle", "Ascent", "Descent", "CapHeight"})
        if (!Present(pOut->GetEntry(szKey)))
            bRepair = true;

    // The font program is looked up only when something has to be filled in; a complete descriptor
    // with clear flags skips this.
    if (bRepair) {
        // The program already held by the preparation is preferred, and the descriptor is asked
        // only if there is none.
        CFontProgram* pProgram = pDescRef ? pDescRef->m_pProgram : nullptr;
        if (!pProgram && pDescriptor)
            pProgram = pDescriptor->GetFontProgram(nullptr);

        if (!Present(pOut->GetEntry("FontName"))) {
            std::string const name = FontNameFromFonts(pDocument, pDescriptor);
            if (!name.empty())
                pOut->AddEntry("FontName", CObjectPtr(new CNameObject(name.c_str())));
        }
        if (!Present(pOut->GetEntry("FontBBox")) && pProgram) {
            RUV::CRect box;
            if (pProgram->OnGetFontBBox(box)) {
                CObjectPtr const pBox(new CArrayObject());
                pBox->Add(Real(box.left));
                pBox->Add(Real(box.bottom));
                pBox->Add(Real(box.right));
                pBox->Add(Real(box.top));
                pOut->AddEntry("FontBBox", pBox);
            }
        }
        // The remaining metrics always get a value, from the program if there is one and otherwise
        // from a fixed default.
        if (!Present(pOut->GetEntry("StemV")))
            pOut->AddEntry("StemV", Real(pProgram ? pProgram->OnGetStemV() : 0.0));
        if (!Present(pOut->GetEntry("ItalicAngle")))
            pOut->AddEntry("ItalicAngle", Real(pProgram ? pProgram->OnGetItalicAngle() : 0.0));
        if (!Present(pOut->GetEntry("Ascent")))
            pOut->AddEntry("Ascent", Real(pProgram ? pProgram->OnGetAscent() : 905.0));
        if (!Present(pOut->GetEntry("Descent")))
            pOut->AddEntry("Descent", Real(pProgram ? pProgram->OnGetDescent() : -211.0));
        if (!Present(pOut->GetEntry("CapHeight")))
            pOut->AddEntry("CapHeight", Real(pProgram ? pProgram->OnGetCapHeight() : 0.0));
        if (bFlagsAgree) {
            bool const bSymbolicNow = !pProgram || (pProgram->OnGetFlags() & c_nSymbolic) != 0;
            // The mask clears bits 4 and 32 together and keeps the others, then exactly one is
            // set. Flags of 38 become 2, and then 34 for a nonsymbolic program or 6 for a symbolic
            // one. Without a program the font is taken as symbolic.
            unsigned const nNew = (static_cast<unsigned>(nFlags) & 0xFFFFFFDBu) |
                                  static_cast<unsigned>(bSymbolicNow ? c_nSymbolic : c_nNonsymbolic);
            pOut->AddEntry("Flags", CObjectPtr(new CIntegerObject(static_cast<int>(nNew))));
        }
    }

    // The preparation's word is the final one.
    if (pDescRef && pDescRef->m_nFlags != 0)
        pOut->AddEntry("Flags", CObjectPtr(new CIntegerObject(pDescRef->m_nFlags)));
    return pResult;
}

// Encoding entries differ by font type, so the Subtype of the dictionary holding the entry picks
// the kind. Simple fonts get the kind that FilterFontEntry and OnFontEntry test for; any Subtype
// not named here, Type0 included, keeps the kind passed in.
TKind CConverter::NarrowEncoding(SDictionaryCopy& copy, CObjectPtr const&, TKind child)
{
    CObjectPtr const pSubtype = copy.pInput->GetEntry("Subtype");
    for (char const* szSimple : {"Type1", "MMType1", "TrueType", "Type3"})
        if (pSubtype->NameIs(szSimple))
            return g_aSimpleEncoding;
    if (pSubtype->NameIs("CIDFontType0") || pSubtype->NameIs("CIDFontType2"))
        return g_aCMapEncoding;
    return child;
}

} // namespace PDF
