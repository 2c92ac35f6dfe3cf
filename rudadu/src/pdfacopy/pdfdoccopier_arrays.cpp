// Array rules: the kind of the slot an array was found in decides how it is copied.
// Annotation and field arrays lose signed signature fields and hold indirect
// dictionaries only; optional-content arrays point at the groups already copied; page
// boxes are normalised and clamped; destinations get a page object and the parameters
// their kind takes; colour-space arrays expand abbreviations, share one Separation per
// colorant name and complete DeviceN colorants; number arrays hold numbers.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfdoccopier_internal.h"

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvhash.h>

#include <cstring>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errInvalidColorSpace = 0x83410617;
constexpr TPDFErrorCode c_msgOversizedPage = 0x06430303;
constexpr TPDFErrorCode c_msgUndersizedPage = 0x06430209;
// Page sizes PDF/A allows.
constexpr double c_dMaxPageSize = 14399.9;
constexpr double c_dMinPageSize = 3.0;

// The colour-space families as the element dispatch numbers them (m_iArrayFamily).
enum TFamily : int { eFamilyOther = 0, eFamilyICC, eFamilyIndexed, eFamilyPattern, eFamilySeparation, eFamilyDeviceN };

// A field with a signature: a widget of a signature field whose own V is a dictionary.
bool IsSignedSignatureField(CObjectPtr const& pElement)
{
    if (!pElement->IsDictionary() || !pElement->GetEntry("Subtype")->NameIs("Widget"))
        return false;
    // FT may come from a parent field, so it is looked up along the inheritance chain, while V is
    // read from the widget itself: a V held by a parent does not count. The lookup returns a raw
    // pointer, which is tested with IsObjectAddress before it is used.
    CObject* const pType = CWidgetAnnotation::GetInheritedAttr(pElement.get(), "FT", nullptr);
    return RUV::IsObjectAddress(pType) && pType->NameIs("Sig") && pElement->GetEntry("V")->IsDictionary();
}

// A destination type and the number of parameters that follow its name; OnArrayObject sizes the
// copied array as 2 plus this count.
struct SDestKind {
    char const* szName;
    int nParameters;
};
SDestKind const c_aDestKinds[] = {{"XYZ", 3},  {"Fit", 0},  {"FitH", 1},  {"FitV", 1},
                                  {"FitR", 4}, {"FitB", 0}, {"FitBH", 1}, {"FitBV", 1}};

} // namespace

// Copies an input array by the rule for the node in m_pCurrentNode; the first rule that matches
// returns the result. An empty pointer means that the array is to be left out, and a colour-space
// array may come back as a name or as an array of another family, so callers cannot count on the
// input's shape. Elements go back through OnTraverse, which brings nested arrays here again.
CObjectPtr CConverter::OnArrayObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return CObjectPtr();
    // The owner handed over by the indirect-object rules is not for the elements.
    m_pCurrentObject = CObjectPtr();
    TKind const node = m_pCurrentNode;
    int const nPart = m_compliance.GetPDFAPart();
    int const nSize = pObject->GetSize();

    // An element copied under a node; the array's node comes back afterwards.
    auto copy = [this](CObjectPtr const& pElement, TKind child) {
        RUV::CValueGuard<TKind> const guard(m_pCurrentNode, child);
        return OnTraverse(pElement);
    };

    // 1. Annotation and field arrays.
    if (node == g_aAnnot || node == g_aFormField) {
        CObjectPtr const pResult(new CArrayObject());
        // Signed signature fields stay out of field arrays in either case, but out of an
        // annotation array only while m_bStampSignedWidgets is off. With it on, the annotation
        // array keeps the widget and the form's Fields still loses it.
        bool const bDropSigned = !m_bStampSignedWidgets || node == g_aFormField;
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pElement = pObject->GetAt(i);
            if (bDropSigned && IsSignedSignatureField(pElement))
                continue;
            CObjectPtr pCopy = copy(pElement, node);
            if (!Present(pCopy) || !pCopy->IsDictionary())
                continue;
            // An object number of 0 or less marks a direct copy. It becomes the value of a new
            // output object, and the array receives that object instead; without an output object
            // to hold it, the element is dropped.
            if (pCopy->GetObjNumber() <= 0) {
                // Annotations and fields are indirect objects.
                CObjectPtr const pIndirect =
                    m_pOutputFile ? m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone) : CObjectPtr();
                if (!Present(pIndirect))
                    continue;
                pIndirect->SetValueObject(pCopy);
                if (m_bStore)
                    pIndirect->Store(true);
                pCopy = pIndirect;
            }
            pResult->Add(pCopy);
        }
        return pResult;
    }

    // 2. Optional-content arrays point at the groups' counterparts.
    if ((node == g_aOCGroup || node == g_aOcgOrder) && nPart >= 2) {
        CObjectPtr const pResult(new CArrayObject());
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pElement = pObject->GetAt(i);
            CObjectPtr pCopy;
            // The group is looked up by input file and object number and not copied here, so a
            // group without a counterpart in the output drops out of the array, and this rule
            // makes no second copy of a group. A direct dictionary has no number to look up and is
            // dropped as well.
            if (pElement->IsDictionary()) {
                if (m_pOutputFile && pElement->GetObjNumber() > 0)
                    pCopy = m_pOutputFile->GetOutputObject(pElement->GetFile(), pElement->GetObjNumber());
            } else if (node == g_aOcgOrder && ((i == 0 && pElement->IsString()) || pElement->IsArray())) {
                // In an Order array a string counts only as the first element, where it labels the
                // list, and inner arrays are copied by this same rule. If group 13 has no
                // counterpart, [(Maps) 12 0 R [13 0 R]] keeps the label, the counterpart of 12 and
                // an empty inner array.
                pCopy = copy(pElement, node);
            }
            if (Present(pCopy))
                pResult->Add(pCopy);
        }
        return pResult;
    }

    // 3. Page boundaries.
    if (node == g_aPageBoundary) {
        CRect box(pObject);
        box.Normalize();
        double const w = box.right - box.left;
        double const h = box.top - box.bottom;
        // A box of no width or height is left out altogether, while one of width 0.5 goes on and
        // is grown to 3.
        if (w == 0 || h == 0)
            return CObjectPtr();
        bool bOversized = false;
        bool bUndersized = false;
        // The left edge stays and the right one moves. A box from 0 to 20000 ends at 14399.9 and
        // is reported, since 20000 exceeds 14400; one from 0 to 14400 is shortened to the same
        // edge without a report. The height is treated alike, with the bottom edge kept.
        if (w > c_dMaxPageSize) {
            bOversized = bOversized || w > 14400.0;
            box.right = box.left + c_dMaxPageSize;
        } else if (w < c_dMinPageSize) {
            bUndersized = true;
            box.right = box.left + c_dMinPageSize;
        }
        if (h > c_dMaxPageSize) {
            bOversized = bOversized || h > 14400.0;
            box.top = box.bottom + c_dMaxPageSize;
        } else if (h < c_dMinPageSize) {
            bUndersized = true;
            box.top = box.bottom + c_dMinPageSize;
        }
        if (bOversized)
            OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eUnspecified, c_msgOversizedPage);
        // The page grows: a reader shows more than the input's page.
        if (bUndersized)
            OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eUnspecified, c_msgUndersizedPage);
        CObjectPtr const pResult(new CArrayObject());
        // Whole coordinates within the 32-bit range are written as integers, others as reals:
        // 612.0 becomes 612, while a clamped edge of 14399.9 stays a real.
        for (double d : {box.left, box.bottom, box.right, box.top}) {
            if (d == static_cast<double>(static_cast<long long>(d)) && d > -2147483648.0 && d < 2147483647.0)
                pResult->Add(CObjectPtr(new CIntegerObject(static_cast<long long>(d))));
            else
                pResult->Add(CObjectPtr(new CRealObject(d)));
        }
        return pResult;
    }

    // 4. Associated files.
    if (node == g_aAF) {
        CObjectPtr const pResult(new CArrayObject());
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pElement = pObject->GetAt(i);
            if (FileSpecRemoveEmbeddedFiles(m_mapEFRefs, pElement))
                continue;
            CObjectPtr const pCopy = copy(pElement, g_aFilespec);
            if (Present(pCopy))
                pResult->Add(pCopy);
        }
        // An array that lost all its files is returned as absent, so that the caller can leave out
        // the entry; OnCopyCatalog does so for the catalog's AF.
        return pResult->GetSize() > 0 ? pResult : CObjectPtr();
    }

    // 5. The other rules set the elements of an array of the input's length.
    CObjectPtr const pResult(new CArrayObject());
    pResult->SetSize(nSize);

    // 6. Destinations.
    if (node == g_aDestination || node == g_aRemoteDestination || node == g_aAction) {
        CObjectPtr const pPage = pObject->GetAt(0);
        if (node == g_aRemoteDestination) {
            if (!Present(pPage))
                return CObjectPtr();
            // A page of another document cannot be resolved here, so only its number is kept. A
            // target that is no number becomes page 0, and a negative number discards the
            // destination.
            long long const n = pPage->IsNumber() ? static_cast<long long>(pPage->GetIntegerValue()) : 0;
            if (n < 0)
                return CObjectPtr();
            pResult->SetAt(0, CObjectPtr(new CIntegerObject(n)));
        } else {
            CObjectPtr pTarget = pPage;
            // A page given by number is counted from 0 in the array and from 1 in GetPage. In a
            // document of 5 pages, 0 becomes 1, 9 becomes 10 and is cut to 5, and -3 becomes -2
            // and is raised to 1.
            if (pPage->IsInteger()) {
                CDocument* const pDocument = GetInputDocument();
                int const nCount = pDocument ? pDocument->GetPageCount() : 0;
                if (nCount <= 0)
                    return CObjectPtr();
                long long n = static_cast<long long>(pPage->GetIntegerValue()) + 1;
                n = n < 1 ? 1 : n > nCount ? nCount : n;
                CPage const page = pDocument->GetPage(static_cast<int>(n));
                pTarget = static_cast<CObjectPtr const&>(page);
                if (!Present(pTarget))
                    return CObjectPtr();
            }
            CObjectPtr const pCopy = Present(pTarget) ? copy(pTarget, g_aPage) : CObjectPtr();
            // The first element must refer to an indirect page object of the output. If the page
            // could not be copied as one, the whole destination is dropped, since the rest means
            // nothing without it.
            if (!Present(pCopy) || pCopy->GetObjNumber() <= 0)
                return CObjectPtr();
            pResult->SetAt(0, pCopy);
        }
        if (nSize < 2)
            pResult->SetSize(2);
        CObjectPtr const pKind = pObject->GetAt(1);
        int nParameters = -1;
        for (SDestKind const& kind : c_aDestKinds)
            if (pKind->NameIs(kind.szName))
                nParameters = kind.nParameters;
        if (nParameters < 0) {
            nParameters = 0;
            pResult->SetAt(1, CObjectPtr(new CNameObject("Fit")));
        } else {
            pResult->SetAt(1, copy(pKind, nullptr));
        }
        // Cuts surplus elements and adds missing ones: a FitH array ends up with 3 elements, an
        // XYZ array with 5. An unknown type was turned into Fit above and so keeps only 2.
        pResult->SetSize(2 + nParameters);
        for (int i = 2; i < 2 + nParameters; ++i) {
            CObjectPtr const pParameter = i < nSize ? pObject->GetAt(i) : CObjectPtr();
            int const nType = pParameter->GetType();
            // Null is accepted beside numbers because it is a legal parameter, telling the viewer
            // to keep its current value; a parameter of another type is replaced by an empty
            // element.
            if (nType == CObject::eNull || nType == CObject::eInteger || nType == CObject::eReal)
                pResult->SetAt(i, copy(pParameter, g_aNumber));
            else
                pResult->SetAt(i, CObjectPtr());
        }
        return pResult;
    }

    // 7. Colour-space arrays.
    if (node == g_aColorSpace) {
        CObjectPtr const pFamily = pObject->GetAt(0);
        char const* const szFamily = pFamily->GetName();
        if (!szFamily) {
            // Without a family name the colour-space rule has nothing to go by. The same array is
            // run through again with no node, so this branch is not reached a second time and the
            // elements are copied untyped.
            RUV::CValueGuard<TKind> const untyped(m_pCurrentNode, nullptr);
            return OnArrayObject(pObject);
        }
        CColorSpaceContextDescription const context(m_pContext, GetInputDocument(), pObject);
        // Guards the member with its own value: nothing changes now, but whatever family a branch
        // assigns below is undone on return. Nested colour spaces, such as the base of an Indexed
        // space, can therefore set their own family without disturbing this one.
        RUV::CValueGuard<int> const family(m_iArrayFamily, m_iArrayFamily);
        auto untypedRest = [&](int nFrom) {
            for (int i = nFrom; i < nSize; ++i)
                pResult->SetAt(i, copy(pObject->GetAt(i), nullptr));
        };

        if (IsOneOf(szFamily, {"Indexed", "I"})) {
            m_iArrayFamily = eFamilyIndexed;
            pResult->SetAt(0, CObjectPtr(new CNameObject("Indexed")));
            // PDF/A-1 allows no DeviceN of more than 8 colorants: an Indexed space over one
            // takes its alternate as the base, the lookup through the tint transform.
            CObjectPtr pAlternate, pLookup;
            // Tested before the general path because base and lookup table must be replaced
            // together: the highest index stays as it is, but the table entries now hold
            // components of the alternate space.
            if (nPart == 1 && nSize == 4 &&
                IndexedOverWideDeviceN(GetInputDocument(), pObject, 8, pAlternate, pLookup)) {
                pResult->SetAt(1, copy(pAlternate, g_aColorSpace));
                pResult->SetAt(2, copy(pObject->GetAt(2), nullptr));
                // A new binary table within the limits: set as it is.
                pResult->SetAt(3, pLookup);
                return pResult;
            }
            CObjectPtr pBase = pObject->GetAt(1);
            char const* const szBase = pBase->GetName();
            if (szBase && std::strlen(szBase) <= 4) {
                if (std::strcmp(szBase, "G") == 0)
                    pBase = CObjectPtr(new CNameObject("DeviceGray"));
                else if (std::strcmp(szBase, "RGB") == 0)
                    pBase = CObjectPtr(new CNameObject("DeviceRGB"));
                else if (std::strcmp(szBase, "CMYK") == 0)
                    pBase = CObjectPtr(new CNameObject("DeviceCMYK"));
            }
            if (nSize > 1)
                pResult->SetAt(1, copy(pBase, g_aColorSpace));
            untypedRest(2);
            return pResult;
        }

        if (std::strcmp(szFamily, "Separation") == 0) {
            m_iArrayFamily = eFamilySeparation;
            pResult->SetAt(0, copy(pFamily, nullptr));
            if (nPart < 2) {
                for (int i = 1; i < nSize; ++i)
                    pResult->SetAt(i, copy(pObject->GetAt(i), i == 2 ? g_aColorSpace : i == 3 ? g_aFunction : nullptr));
                return pResult;
            }
            // One Separation per colorant name in the output: the first one's alternate
            // and tint transform serve every later one.
            CObjectPtr pName = nSize > 1 ? copy(pObject->GetAt(1), nullptr) : CObjectPtr();
            // A colorant that is not a name gets one made from the colour space's hash: the first
            // 4 digest bytes in lower-case hexadecimal, so a digest starting with 1F 0A B3 C4
            // gives 1f0ab3c4. Equal hashes give equal names and so share one Separation. If no
            // hash can be had, the name stays empty.
            if (!pName->IsName()) {
                char szHash[129] = {};
                CObjectPtr const pSubject = Present(m_pCurrentObject) ? m_pCurrentObject : pObject;
                pName = CObjectPtr();
                if (CColorSpace::GetHash(pSubject, szHash, sizeof szHash)) {
                    unsigned char digest[16];
                    RUV::ComputeMD5(szHash, static_cast<unsigned long>(std::strlen(szHash)), digest);
                    static char const c_szHex[] = "0123456789abcdef";
                    char szName[9];
                    for (int i = 0; i < 4; ++i) {
                        szName[2 * i] = c_szHex[digest[i] >> 4];
                        szName[2 * i + 1] = c_szHex[digest[i] & 15];
                    }
                    szName[8] = 0;
                    pName = CObjectPtr(new CNameObject(szName));
                }
            }
            if (nSize < 2)
                pResult->SetSize(2);
            pResult->SetAt(1, pName);
            char const* const szName = pName->GetName();
            CObjectPtr const pFirst = szName && Present(m_pColorantMap) ? m_pColorantMap->GetEntry(szName)
                                                                       : CObjectPtr();
            // The later array keeps its own family and name and takes the elements from index 2 on
            // from the first one; its own alternate and tint transform are not even copied.
            if (pFirst->IsArray()) {
                int const nFirst = pFirst->GetSize();
                pResult->SetSize(nFirst);
                for (int i = 2; i < nFirst; ++i)
                    pResult->SetAt(i, pFirst->GetAt(i));
                return pResult;
            }
            for (int i = 2; i < nSize; ++i)
                pResult->SetAt(i, copy(pObject->GetAt(i), i == 2 ? g_aColorSpace : i == 3 ? g_aFunction : nullptr));
            // Registered once complete, since later arrays of this name read its elements from
            // index 2 on. An array without a usable name is neither looked up nor registered.
            if (szName && Present(m_pColorantMap))
                m_pColorantMap->AddEntry(szName, pResult);
            return pResult;
        }

        if (std::strcmp(szFamily, "DeviceN") == 0) {
            m_iArrayFamily = eFamilyDeviceN;
            if (nPart < 2) {
                for (int i = 0; i < nSize; ++i)
                    pResult->SetAt(i, copy(pObject->GetAt(i), i == 2   ? g_aColorSpace
                                                              : i == 4 ? g_aDeviceNAttrs
                                                                       : nullptr));
                return pResult;
            }
            if (nSize < 4)
                pResult->SetSize(4);
            pResult->SetAt(0, copy(pFamily, nullptr));
            CObjectPtr const pNames = copy(pObject->GetAt(1), nullptr);
            pResult->SetAt(1, pNames);
            CObjectPtr const pAlternate = copy(pObject->GetAt(2), g_aColorSpace);
            pResult->SetAt(2, pAlternate);
            CObjectPtr const pTint = copy(pObject->GetAt(3), g_aFunction);
            pResult->SetAt(3, pTint);
            CObjectPtr pAttributes = nSize > 4 ? copy(pObject->GetAt(4), g_aDeviceNAttrs) : CObjectPtr();
            if (!Present(pAttributes) || !pAttributes->IsDictionary())
                pAttributes = CObjectPtr(new CDictionaryObject());
            CObjectPtr pColorants = pAttributes->GetEntry("Colorants");
            if (!pColorants->IsDictionary())
                pColorants = CObjectPtr(new CDictionaryObject());
            CDocument* const pDocument = GetInputDocument();
            CObjectPtr const pInputColorants = pDocument ? pDocument->GetColorants() : CObjectPtr();
            int const nNames = pNames->IsArray() ? pNames->GetSize() : 0;
            for (int i = 0; i < nNames; ++i) {
                char const* const szName = pNames->GetAt(i)->GetName();
                // The four process names and None need no entry, and an entry already copied with
                // the attributes is kept. For the rest a description is looked up by name in what
                // GetColorants returns for the input document.
                if (!szName || IsOneOf(szName, {"Cyan", "Magenta", "Yellow", "Black", "None"}) ||
                    Present(pColorants->GetEntry(szName)))
                    continue;
                CObjectPtr const pSource = Present(pInputColorants) ? pInputColorants->GetEntry(szName)
                                                                    : CObjectPtr();
                CObjectPtr const pCopy = Present(pSource) ? copy(pSource, g_aColorSpace) : CObjectPtr();
                if (Present(pCopy)) {
                    pColorants->AddEntry(szName, pCopy);
                } else if (nNames == 1) {
                    // A single colorant that nothing describes is a Separation.
                    CObjectPtr const pSeparation(new CArrayObject());
                    pSeparation->Add(CObjectPtr(new CNameObject("Separation")));
                    pSeparation->Add(pNames->GetAt(0));
                    pSeparation->Add(pAlternate);
                    pSeparation->Add(pTint);
                    // Replaces the DeviceN result as a whole. The tint transform of a single
                    // colorant takes one input, which is what a Separation needs, so the alternate
                    // and the function copied above can be used unchanged.
                    return pSeparation;
                }
            }
            // An empty Colorants says nothing (process colorants only): it goes, and
            // the attributes with it when nothing else is left.
            if (pColorants->GetSize() > 0)
                pAttributes->AddEntry("Colorants", pColorants);
            else
                pAttributes->DeleteEntry("Colorants");
            // Attributes sit at index 4, so the length is 5 with them and 4 without; surplus input
            // elements beyond that do not survive.
            if (pAttributes->GetSize() > 0) {
                pResult->SetSize(5);
                pResult->SetAt(4, pAttributes);
            } else {
                pResult->SetSize(4);
            }
            return pResult;
        }

        if (std::strcmp(szFamily, "ICCBased") == 0) {
            m_iArrayFamily = eFamilyICC;
            pResult->SetAt(0, CObjectPtr(new CNameObject("ICCBased")));
            if (nSize > 1)
                pResult->SetAt(1, copy(pObject->GetAt(1), g_aICCProfile));
            untypedRest(2);
            return pResult;
        }
        if (std::strcmp(szFamily, "Pattern") == 0) {
            m_iArrayFamily = eFamilyPattern;
            pResult->SetAt(0, copy(pFamily, nullptr));
            if (nSize > 1)
                pResult->SetAt(1, copy(pObject->GetAt(1), g_aColorSpace));
            untypedRest(2);
            return pResult;
        }
        m_iArrayFamily = eFamilyOther;
        if (IsOneOf(szFamily, {"CalGray", "CalRGB", "CalCMYK", "Lab"})) {
            untypedRest(0);
            return pResult;
        }
        // Any other family stands for its name alone.
        if (!CColorSpace::Create(GetInputDocument(), szFamily)) {
            RUV::IErrorContext::ReportError(GetErrorContext(), new RUV::CError(c_errInvalidColorSpace));
            // Reported once: the name's own rule would report it again.
            return copy(pFamily, nullptr);
        }
        return copy(pFamily, g_aColorSpace);
    }

    // 8. Number arrays.
    if (node == g_aNumberArray || node == g_aNumberArrayArray) {
        TKind const child = node == g_aNumberArray ? g_aNumber : g_aNumberArray;
        for (int i = 0; i < nSize; ++i)
            pResult->SetAt(i, copy(pObject->GetAt(i), child));
        return pResult;
    }

    // 9. CID font widths.
    if (node == g_aCIDFontW || node == g_aCIDFontW2) {
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pElement = pObject->GetAt(i);
            // In a W array such as [120 [400 325 500]], 120 goes under the integer node and the
            // inner list under the number-array node, where each width is treated as a number.
            pResult->SetAt(i, copy(pElement, pElement->IsArray() ? g_aNumberArray : g_aInteger));
        }
        return pResult;
    }

    // 10. Every other array: its elements under its node.
    for (int i = 0; i < nSize; ++i)
        pResult->SetAt(i, copy(pObject->GetAt(i), node));
    return pResult;
}

} // namespace PDF
