// Object dispatch and scalar rules: the converter's single entry point for every copied
// object (slot rules by the current kind, then the hook of the object's type), the
// limits of reals, names and strings by target, the kind of a typed dictionary and the
// repair of names that are not UTF-8. The kind tables are generated
// (pdfdoccopier_kinds.cpp).
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errInvalidColorSpace = 0x83410617;
constexpr TPDFErrorCode c_msgCorrupt = 0x06430305;
constexpr TPDFErrorCode c_evStringShortened = 0x0643020C;
// Names of PDF/A-2 and -3 outputs hold at most this many bytes.
constexpr std::size_t c_nMaxNameBytes = 127;

// The dispatch depth for one OnTraverse call.
class CDepthGuard {
public:
    explicit CDepthGuard(int& nDepth) noexcept : m_nDepth(nDepth) { ++m_nDepth; }
    ~CDepthGuard() { --m_nDepth; }
    CDepthGuard(CDepthGuard const&) = delete;
    CDepthGuard& operator=(CDepthGuard const&) = delete;

private:
    int& m_nDepth;
};

// The byte length of the valid UTF-8 sequence at p (at most n bytes available), 0 when
// the bytes there are no valid sequence (overlong forms, surrogates and values beyond
// U+10FFFF included).
std::size_t Utf8SequenceLength(unsigned char const* p, std::size_t n) noexcept
{
    unsigned char const b = p[0];
    if (b < 0x80)
        return 1;
    std::size_t nLength = 0;
    unsigned nMin = 0;
    unsigned nValue = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        nLength = 2;
        nMin = 0x80;
        nValue = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        nLength = 3;
        nMin = 0x800;
        nValue = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        nLength = 4;
        nMin = 0x10000;
        nValue = b & 0x07u;
    } else {
        return 0;
    }
    if (nLength > n)
        return 0;
    for (std::size_t i = 1; i < nLength; ++i) {
        if ((p[i] & 0xC0u) != 0x80u)
            return 0;
        nValue = (nValue << 6) | (p[i] & 0x3Fu);
    }
    if (nValue < nMin || nValue > 0x10FFFF || (nValue >= 0xD800 && nValue <= 0xDFFF))
        return 0;
    return nLength;
}

// The length of the longest prefix of whole, valid UTF-8 characters that ends within the
// first nMax bytes; it stops at the first invalid sequence. bInvalidFirst tells whether
// an invalid sequence was met before the nMax mark.
std::size_t Utf8Cut(char const* sz, std::size_t nBytes, std::size_t nMax, bool& bInvalidFirst) noexcept
{
    auto const* const p = reinterpret_cast<unsigned char const*>(sz);
    std::size_t i = 0;
    bInvalidFirst = false;
    while (i < nBytes) {
        std::size_t const n = Utf8SequenceLength(p + i, nBytes - i);
        if (n == 0) {
            bInvalidFirst = i < nMax;
            break;
        }
        if (i + n > nMax)
            break;
        i += n;
    }
    return i;
}

// A new string of the text re-encoded from its UTF-16 form: PDFDocEncoding when every
// character has a code there, else UTF-16BE with byte-order mark. At most nLimit bytes
// (negative: no cut); a UTF-16BE cut keeps whole code units and surrogate pairs.
CObjectPtr ReencodeText(CString const& bytes, int nLimit)
{
    CTextString const source(bytes);
    CTextString encoded;
    encoded = source.GetUnicode();
    int nLength = encoded.GetLength();
    if (nLimit >= 0 && nLength > nLimit) {
        nLength = nLimit;
        if (encoded.IsUnicode()) {
            nLength &= ~1;
            // A high surrogate whose low half would be cut off goes too.
            if (nLength >= 4) {
                unsigned char const hi = encoded.GetData()[nLength - 2];
                if (hi >= 0xD8 && hi <= 0xDB)
                    nLength -= 2;
            }
        }
    }
    return CObjectPtr(new CStringObject(encoded.GetData(), nLength));
}

// The device family of a colour-space name: 0 gray, 1 RGB, 2 CMYK; -1 for other names.
int DeviceFamily(char const* szName) noexcept
{
    if (!szName)
        return -1;
    if (std::strcmp(szName, "DeviceGray") == 0 || std::strcmp(szName, "G") == 0)
        return 0;
    if (std::strcmp(szName, "DeviceRGB") == 0 || std::strcmp(szName, "RGB") == 0)
        return 1;
    if (std::strcmp(szName, "DeviceCMYK") == 0 || std::strcmp(szName, "CMYK") == 0)
        return 2;
    return -1;
}

char const* const c_aszDeviceNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};

struct STypeKind {
    char const* szName;
    TKind kind;
};

STypeKind const c_aTypeKinds[] = {
    {"Catalog", g_aCatalog},
    {"Page", g_aPage},
    {"Filespec", g_aFilespec},
    {"ExtGState", g_aExtGState},
    {"Pattern", g_aPattern},
    {"OCG", g_aOCGroup},
    {"Font", g_aFont},
    {"Encoding", g_aSimpleEncoding},
    {"CMap", g_aCMapEncoding},
    {"FontDescriptor", g_aFontDescriptor},
    {"Mask", g_aSMaskDict},
    {"Outlines", g_aOutline},
    {"Thread", g_aThread},
    {"Bead", g_aBead},
    {"Annot", g_aAnnot},
    {"Action", g_aAction},
    {"Sig", g_aSig},
    {"DocTimeStamp", g_aSig},
    {"SigRef", g_aSigRef},
    {"StructTreeRoot", g_aStructTreeRoot},
    {"StructElem", g_aStructElem},
    {"MCR", g_aMCR},
    {"OBJR", g_aOBJR},
    {"OutputIntent", g_aOutputIntent},
    {"OPI", g_aOPI},
};

STypeKind const c_aSubtypeKinds[] = {
    {"Image", g_aImageXObject},
    {"Form", g_aFormXObject},
    {"Type1", g_aFont},
    {"Type3", g_aFont},
    {"Type0", g_aFont},
    {"CIDFontType0", nullptr},
    {"CIDFontType2", nullptr},
    {"Text", g_aAnnot},
    {"Link", g_aAnnot},
    {"FreeText", g_aAnnot},
    {"Line", g_aAnnot},
    {"Square", g_aAnnot},
    {"Circle", g_aAnnot},
    {"Polygon", g_aAnnot},
    {"PolyLine", g_aAnnot},
    {"Highlight", g_aAnnot},
    {"Underline", g_aAnnot},
    {"Squiggly", g_aAnnot},
    {"StrikeOut", g_aAnnot},
    {"Caret", g_aAnnot},
    {"Stamp", g_aAnnot},
    {"Ink", g_aAnnot},
    {"Popup", g_aAnnot},
    {"FileAttachment", g_aAnnot},
    {"Sound", g_aAnnot},
    {"Movie", g_aAnnot},
    {"Screen", g_aAnnot},
    {"Widget", g_aAnnot},
    {"PrinterMark", g_aAnnot},
    {"TrapNet", g_aAnnot},
    {"Watermark", g_aAnnot},
    {"3D", g_aAnnot},
    {"Redact", g_aAnnot},
    {"Projection", g_aAnnot},
    {"RichMedia", g_aAnnot},
};

template <std::size_t N>
bool LookUpKind(STypeKind const (&table)[N], char const* szName, TKind& kind) noexcept
{
    if (!szName)
        return false;
    for (STypeKind const& row : table)
        if (std::strcmp(row.szName, szName) == 0) {
            kind = row.kind;
            return true;
        }
    return false;
}

// Colour-space families by the name in element 0 of the array, and the kind of each
// later element.
enum TFamily : int { eFamilyOther = 0, eFamilyICC, eFamilyIndexed, eFamilyPattern, eFamilySeparation, eFamilyDeviceN };

int FamilyOf(CObjectPtr const& pName)
{
    char const* const szName = pName->GetName();
    if (!szName)
        return eFamilyOther;
    struct SFamily {
        char const* szName;
        int iFamily;
    } static const c_aFamilies[] = {
        {"ICCBased", eFamilyICC},     {"Indexed", eFamilyIndexed},       {"I", eFamilyIndexed},
        {"Pattern", eFamilyPattern},  {"Separation", eFamilySeparation}, {"DeviceN", eFamilyDeviceN},
    };
    for (SFamily const& family : c_aFamilies)
        if (std::strcmp(szName, family.szName) == 0)
            return family.iFamily;
    return eFamilyOther;
}

TKind ColorSpaceElementKind(int iFamily, int nIndex) noexcept
{
    switch (iFamily) {
    case eFamilyICC:
        return nIndex == 1 ? g_aICCProfile : nullptr;
    case eFamilyIndexed:
    case eFamilyPattern:
        return nIndex == 1 ? g_aColorSpace : nullptr;
    case eFamilySeparation:
        return nIndex == 2 ? g_aColorSpace : nIndex == 3 ? g_aFunction : nullptr;
    case eFamilyDeviceN:
        return nIndex == 2 ? g_aColorSpace : nIndex == 4 ? g_aDeviceNAttrs : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

TKind FindChildKind(TKind kind, char const* szKey) noexcept
{
    if (!kind || !szKey)
        return nullptr;
    for (TKind row = kind; row->szKey; ++row)
        if (row->szKey[0] == '*' || std::strcmp(row->szKey, szKey) == 0)
            return row->pChild;
    return nullptr;
}

TKind GetTypedObject(CObjectPtr const& pObject)
{
    if (!Present(pObject))
        return nullptr;
    TKind kind = nullptr;
    if (LookUpKind(c_aTypeKinds, pObject->GetEntry("Type")->GetName(), kind))
        return kind;
    if (LookUpKind(c_aSubtypeKinds, pObject->GetEntry("Subtype")->GetName(), kind))
        return kind;
    return nullptr;
}

bool Name2UTF8(RUV::CBasicString<char>& out, char const* szName)
{
    if (!szName)
        return false;
    std::size_t const nBytes = std::strlen(szName);
    bool bInvalidFirst = false;
    if (nBytes > c_nMaxNameBytes) {
        std::size_t const nCut = Utf8Cut(szName, nBytes, c_nMaxNameBytes, bInvalidFirst);
        if (!bInvalidFirst) {
            out = RUV::CBasicString<char>(szName, nCut);
            return true;
        }
    }
    // Not valid UTF-8 (or short): the name's characters decoded from another encoding.
    // Every byte becomes at most three bytes of UTF-8.
    std::vector<char> buffer(4 * nBytes + 1, 0);
    if (!CName::Name2UTF8(buffer.data(), static_cast<unsigned long>(buffer.size()), szName))
        return false;
    std::size_t const nConverted = std::strlen(buffer.data());
    std::size_t const nCut = Utf8Cut(buffer.data(), nConverted, c_nMaxNameBytes, bInvalidFirst);
    out = RUV::CBasicString<char>(buffer.data(), nCut);
    return true;
}

// ---------------------------------------------------------------------------
// The dispatch

CObjectPtr CConverter::OnTraverse(CObjectPtr const& pObject)
{
    // Every level of the object graph the dispatch follows is one more nesting of this
    // call: a hostile chain of references would exhaust the stack, so the chain is cut.
    if (m_nTraverseDepth >= c_nMaxTraverseDepth) {
        if (!m_bDepthReported) {
            m_bDepthReported = true;
            RUV_LOG_ERROR("Objects nested deeper than {:d} levels are left out of the output.",
                          c_nMaxTraverseDepth);
            OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                              "Objects nested too deeply were left out.");
        }
        return CObjectPtr();
    }
    CDepthGuard const depth(m_nTraverseDepth);

    TKind const kind = m_pCurrentNode;
    if (kind == g_aAction) {
        // Only a dictionary (or an array of them) can be an action.
        if (!pObject->IsDictionary() && !pObject->IsArray())
            return CObjectPtr();
    } else if (kind == g_aAF && pObject->IsDictionary() && !pObject->IsStream() && !pObject->IsArray()) {
        // One file spec where an array of them belongs: the array rules take it as the
        // array of that one, so the output holds an array.
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(pObject);
        return OnTraverse(pArray);
    } else if (kind == g_aNumber || kind == g_aInteger) {
        // The value of a reference (of a short chain of them); the position of an
        // indirect object is no value.
        CObjectPtr pValue = pObject;
        for (int i = 0; i < 32 && pValue->IsReference(); ++i)
            pValue = pValue->GetValueObject();
        if (pValue->IsReference())
            pValue = CObjectPtr();
        if (!Present(pValue) || pValue->GetType() == CObject::eNull)
            return pValue;
        // Anything but a number is copied as any other object would be: the slot's rule
        // is for numbers, and an input container must not reach the output uncopied.
        if (pValue->IsNumber()) {
            if (kind == g_aInteger) {
                long long const nValue = pValue->Tell();
                if (nValue > 2147483647LL)
                    return CObjectPtr(new CIntegerObject(2147483647LL));
                if (nValue < -2147483648LL)
                    return CObjectPtr(new CIntegerObject(-2147483648LL));
                return pValue;
            }
            bool const bSmall = m_compliance.GetCompliance() <= 0x1402;
            double const dUpper = bSmall ? 32767.0 : 2147483647.0;
            double const dLower = bSmall ? -32767.0 : -2147483647.0;
            double const dValue = pValue->GetRealValue();
            if (dValue > dUpper)
                return CObjectPtr(new CIntegerObject(bSmall ? 32767LL : 2147483647LL));
            if (dValue < dLower)
                return CObjectPtr(new CIntegerObject(bSmall ? -32767LL : -2147483648LL));
            return pValue;
        }
    } else if (kind == g_aSMaskDict) {
        // A luminosity mask needs the colour space of its group to be computed.
        if (pObject->GetEntry("S")->NameIs("Luminosity")) {
            CObjectPtr const pGroup = pObject->GetEntry("G")->GetEntry("Group");
            if (!Present(pGroup->GetEntry("CS")))
                return CObjectPtr();
        }
    } else if (kind == g_aShading || kind == g_aPattern || kind == g_aShadingPattern) {
        // What no reader can paint is left out; the content rewriter drops its operators.
        // A mesh's data (the stream of the object, copied under the same kind) is judged
        // with its dictionary.
        if (pObject->GetType() != CObject::eStream && !IsPaintableShadingOrPattern(pObject, kind))
            return CObjectPtr();
    }
    return CObjectCopier::OnTraverse(pObject);
}

CObjectPtr CConverter::OnArrayElement(int nIndex, CObjectPtr const& pElement)
{
    TKind const kind = m_pCurrentNode;
    TKind child = kind;
    if (kind == g_aNumberArray)
        child = g_aNumber;
    else if (kind == g_aNumberArrayArray)
        child = g_aNumberArray;
    else if (kind == g_aCIDFontW || kind == g_aCIDFontW2)
        child = pElement->IsArray() ? g_aNumberArray : g_aInteger;
    else if (kind == g_aColorSpace) {
        if (nIndex == 0)
            m_iArrayFamily = FamilyOf(pElement);
        child = nIndex == 0 ? nullptr : ColorSpaceElementKind(m_iArrayFamily, nIndex);
    }
    // A nested array sets a family of its own; this array's stays for its later
    // elements.
    RUV::CValueGuard<int> const family(m_iArrayFamily, m_iArrayFamily);
    RUV::CValueGuard<TKind> const node(m_pCurrentNode, child);
    return OnTraverse(pElement);
}

// An integer beyond 32 bits is clipped wherever it stands; reading it sent the event.
CObjectPtr CConverter::OnIntegerObject(CObjectPtr const& pObject)
{
    long long const n = pObject->Tell();
    if (n > 2147483647LL)
        return CObjectPtr(new CIntegerObject(2147483647LL));
    if (n < -2147483648LL)
        return CObjectPtr(new CIntegerObject(-2147483648LL));
    return pObject;
}

CObjectPtr CConverter::OnRealObject(CObjectPtr const& pObject)
{
    double const x = pObject->GetRealValue();
    if (m_compliance.GetCompliance() <= 0x1402) {
        if (x > 32767.0)
            return CObjectPtr(new CIntegerObject(x > 2147483647.0 ? 2147483647LL : static_cast<long long>(x)));
        if (x < -32767.0)
            return CObjectPtr(new CIntegerObject(x < -2147483648.0 ? -2147483648LL : static_cast<long long>(x)));
        return pObject;
    }
    if (x > 3.403e38)
        return CObjectPtr(new CRealObject(3.4e38));
    if (x < -3.403e38)
        return CObjectPtr(new CRealObject(-3.4e38));
    return pObject;
}

CObjectPtr CConverter::OnNameObject(CObjectPtr const& pObject)
{
    if (m_pCurrentNode == g_aColorSpace) {
        char const* const szName = pObject->GetName();
        int const iFamily = DeviceFamily(szName);
        if (iFamily < 0) {
            if (!pObject->NameIs("Pattern"))
                RUV::IErrorContext::ReportError(GetErrorContext(), new RUV::CError(c_errInvalidColorSpace));
            return pObject;
        }
        bool bKeep = false;
        // A default colour space of the input content covers the device name.
        if (m_pCurrentResources) {
            char const* const szDefault = CResources::GetDefaultCS(c_aszDeviceNames[iFamily]);
            CObjectPtr const pDefault =
                szDefault ? m_pCurrentResources->m_Resources.GetResource("ColorSpace", szDefault) : CObjectPtr();
            if (Present(pDefault) && !pDefault->IsName()) {
                if (m_pCurrentResourceOwner && !m_bCopyingDefaultCS) {
                    CObjectPtr const& pResources = m_pCurrentResourceOwner->m_Resources;
                    CObjectPtr pSpaces = pResources->GetEntry("ColorSpace");
                    if (!Present(pSpaces) && Present(pResources)) {
                        pSpaces = CObjectPtr(new CDictionaryObject());
                        pResources->AddEntry("ColorSpace", pSpaces);
                    }
                    if (Present(pSpaces) && !Present(pSpaces->GetEntry(szDefault))) {
                        // The default may name the device space itself; it is not
                        // looked up again while it is copied.
                        RUV::CValueGuard<bool> const copying(m_bCopyingDefaultCS, true);
                        CObjectPtr const pCopy = OnTraverse(pDefault);
                        if (Present(pCopy))
                            pSpaces->AddEntry(szDefault, pCopy);
                    }
                }
                bKeep = true;
            }
        }
        // The output intent stands for gray and for its own family.
        if (!bKeep && m_pOutputIntentColorSpace && (iFamily == 0 || iFamily == m_iOutputIntentType))
            bKeep = true;
        if (!bKeep) {
            if (!m_aDeviceSubstitutes[iFamily])
                CreateSubstituteForDevCS(iFamily);
            CObject* const pSubstitute = RUV::ObjectCast<CObject*>(m_aDeviceSubstitutes[iFamily]);
            if (RUV::IsObjectAddress(pSubstitute))
                return CObjectPtr(pSubstitute);
        }
    }
    if (m_compliance.GetPDFAPart() >= 2) {
        RUV::CBasicString<char> repaired;
        if (Name2UTF8(repaired, pObject->GetName()))
            return CObjectPtr(new CNameObject(repaired.data()));
    }
    return pObject;
}

CObjectPtr CConverter::OnStringObject(CObjectPtr const& pObject)
{
    int const nLimit = m_compliance.GetPDFAPart() == 1 ? 65535 : 32767;
    CString const& value = pObject->GetStringValue();
    int const nLength = value.GetLength();
    if (nLength > nLimit) {
        if (m_pCurrentNode == g_aFormFieldValue)
            return CObjectPtr(new CStringObject(value.GetData(), nLimit));
        if (m_pCurrentNode == g_aAltOrActualText || m_pCurrentNode == g_aOutlineTitle)
            return ReencodeText(value, nLimit);
        // Any other string is cut as well, so that the output conforms: a text string
        // keeps whole characters, other bytes are cut at the limit.
        OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eUnspecified, c_evStringShortened);
        bool const bText =
            nLength >= 2 && ((value[0] == 0xFE && value[1] == 0xFF) || (value[0] == 0xFF && value[1] == 0xFE));
        if (bText)
            return ReencodeText(value, nLimit);
        return CObjectPtr(new CStringObject(value.GetData(), nLimit));
    }
    // A UTF-8 text string (with its byte-order mark) is no text string of PDF/A.
    if (nLength >= 3 && value[0] == 0xEF && value[1] == 0xBB && value[2] == 0xBF)
        return ReencodeText(value, -1);
    return pObject;
}

} // namespace PDF
