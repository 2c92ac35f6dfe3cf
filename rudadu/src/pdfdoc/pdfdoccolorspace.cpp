// Colour spaces of the format-neutral document: the PDF colour spaces are their own
// format-neutral resources, so nothing is wrapped. Reading completes a space of a file so
// that what it refers to (tint transforms, base, alternate and colorant spaces) is seen
// through the format-neutral interfaces too; creation writes a new space of each family
// into the document's file and returns it through its family's interface.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doccms.h>

#include "pdfdocinterp/pdfdoclog.h"
#include "pdfdoc/pdfdocowned.h"

#include <string>

namespace PDFDOC {

namespace {

using PDF::CObjectPtr;

// Completion follows bases and alternates no deeper than the colour-space factory builds
// them; the bound only guards against a graph the factory did not make.
constexpr int c_nMaxCompletionDepth = PDF::CCreator::c_nMaxColorSpaceNesting + 1;

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new PDF::CNameObject(szName));
}

// A tint space's tint transform (element 3 of its array) as a function wrapper of the
// caches; false, and the slot unchanged, when no wrapper can be made.
bool CompleteTintTransform(CResources& resources, PDF::CColorSpace* pSpace,
                           RUV::CObjectPtr<DOC::IFunction>& tintTransform, RUV::IErrorContext* pContext)
{
    CObjectPtr const& pObject = pSpace->GetObject();
    if (!RUV::IsObjectAddress(pObject.get()) || !pObject->IsArray() || pObject->GetSize() < 4)
        return false;
    CObjectPtr const pTint = pObject->GetAt(3);
    if (!RUV::IsObjectAddress(pTint.get()))
        return false;
    RUV::CObjectPtr<CFunction> const pWrapper = resources.CreateFunction(pTint, pContext);
    if (!RUV::IsObjectAddress(pWrapper.get()))
        return false;
    tintTransform = RUV::CObjectPtr<DOC::IFunction>(static_cast<DOC::IFunction*>(pWrapper.get()));
    return true;
}

RUV::CObjectPtr<PDF::CColorSpace> Complete(CResources& resources, PDF::CColorSpace* pSpace,
                                           RUV::IErrorContext* pContext, int nDepth);

// Each colorant of the map, in the map's order: a Separation space completed, the name
// mapped to the result when that is a Separation space, else to none.
void CompleteColorants(CResources& resources, PDF::CSpotColorantMap& colorants, RUV::IErrorContext* pContext,
                       int nDepth)
{
    for (int i = colorants.GetBegin(); i != colorants.GetEnd(); i = colorants.GetNext(i)) {
        PDF::CSeparationColorSpace* const pColorant = colorants.GetValue(i);
        PDF::CSeparationColorSpace* pResult = nullptr;
        if (pColorant) {
            RUV::CObjectPtr<PDF::CColorSpace> const pCompleted = Complete(resources, pColorant, pContext, nDepth + 1);
            pResult = dynamic_cast<PDF::CSeparationColorSpace*>(pCompleted.get());
        }
        if (pResult != pColorant) {
            // The key is the map's own text: copied before the entry is written.
            std::string const key(colorants.GetKey(i));
            colorants.AddEntry(key.c_str(), pResult);
        }
    }
}

RUV::CObjectPtr<PDF::CColorSpace> Complete(CResources& resources, PDF::CColorSpace* pSpace,
                                           RUV::IErrorContext* pContext, int nDepth)
{
    if (!RUV::IsObjectAddress(pSpace))
        return {};
    if (nDepth > c_nMaxCompletionDepth) {
        PDFDOC_LOG_ERROR("Colour spaces nested more than {} deep", c_nMaxCompletionDepth);
        return {};
    }
    RUV::CObjectPtr<PDF::CColorSpace> const pSelf(pSpace);

    // Only four families refer to other objects. Every colour operator of a content
    // completes its space, mostly a device one, so the family is asked before any cast.
    switch (pSpace->GetType()) {
    case DOC::CColorSpace::eICCBased:
    case DOC::CColorSpace::eIndexed:
    case DOC::CColorSpace::eSeparation:
    case DOC::CColorSpace::eDeviceN:
        break;
    default:
        return pSelf;
    }
    if (auto* pICC = dynamic_cast<PDF::CICCBasedColorSpace*>(pSpace)) {
        RUV::CObjectPtr<PDF::CColorSpace> const pAlternate =
            Complete(resources, static_cast<PDF::CColorSpace*>(pICC)->GetAlternate(), pContext, nDepth + 1);
        // A profile that does not load leaves the alternate to stand for the space.
        if (!RUV::IsObjectAddress(pICC->DOC::IICCBasedColorSpace::GetProfile().get()))
            return pAlternate;
        // SetAlternate refuses none, so an alternate that completes to none stays.
        if (pAlternate.get() != pICC->m_pAlternate)
            pICC->SetAlternate(pAlternate.get());
        return pSelf;
    }
    if (auto* pIndexed = dynamic_cast<PDF::CIndexedColorSpace*>(pSpace)) {
        RUV::CObjectPtr<PDF::CColorSpace> const pBase = Complete(resources, pIndexed->m_pBase, pContext, nDepth + 1);
        // A base that completes to none is kept: writing none into the array would
        // destroy the file's definition.
        if (RUV::IsObjectAddress(pBase.get()) && pBase.get() != pIndexed->m_pBase)
            pIndexed->SetBase(pBase.get());
        return pSelf;
    }
    if (auto* pSeparation = dynamic_cast<PDF::CSeparationColorSpace*>(pSpace)) {
        if (!CompleteTintTransform(resources, pSpace, pSeparation->m_pTintTransform, pContext))
            return {};
        return pSelf;
    }
    if (auto* pNChannel = dynamic_cast<PDF::CNChannelColorSpace*>(pSpace)) {
        if (!CompleteTintTransform(resources, pSpace, pNChannel->m_pTintTransform, pContext))
            return {};
        RUV::CObjectPtr<PDF::CColorSpace> const pAlternate =
            Complete(resources, pNChannel->m_pAlternate, pContext, nDepth + 1);
        if (RUV::IsObjectAddress(pAlternate.get()))
            pNChannel->m_pAlternate = pAlternate.get();
        CompleteColorants(resources, pNChannel->m_SpotColorants, pContext, nDepth);
        return pSelf;
    }
    if (auto* pDeviceN = dynamic_cast<PDF::CDeviceNColorSpace*>(pSpace)) {
        if (!CompleteTintTransform(resources, pSpace, pDeviceN->m_pTintTransform, pContext))
            return {};
        CompleteColorants(resources, pDeviceN->m_SpotColorants, pContext, nDepth);
        return pSelf;
    }
    // Device, CIE-based and Pattern spaces refer to nothing that needs completing.
    return pSelf;
}

bool IsDeviceType(int iType)
{
    return iType == DOC::CColorSpace::eDeviceGray || iType == DOC::CColorSpace::eDeviceRGB ||
           iType == DOC::CColorSpace::eDeviceCMYK;
}

} // namespace

PDF::CColorSpace* OwnColorSpace(PDF::CDocument& document, DOC::IColorSpace* pSpace)
{
    if (!RUV::IsObjectAddress(pSpace))
        return nullptr;
    auto* const pPdf = dynamic_cast<PDF::CColorSpace*>(pSpace);
    if (!pPdf)
        return nullptr;
    if (pPdf->GetDocument() == &document)
        return pPdf;
    // A device space of another document is only a name: this document's own of its
    // kind stands for it. Any other would be written as a reference into another file.
    int const iType = pPdf->GetType();
    return IsDeviceType(iType) ? document.CreateColorSpace(iType) : nullptr;
}

namespace {

// Direct objects nest no deeper than this in what the factories accept.
constexpr int c_nMaxDirectDepth = 32;

// Whether the object can be written into the file as it is: an indirect object of that
// file, or a direct one every reference inside which is one (a direct function of another
// file, such as an array of references, would be written as references to whatever
// objects bear those numbers here).
bool WritableInto(CObjectPtr const& pObject, PDF::CFile* pFile, int nDepth)
{
    if (!RUV::IsObjectAddress(pObject.get()))
        return true;
    if (pObject->IsReference())
        return pObject->GetFile() == pFile;
    if (nDepth > c_nMaxDirectDepth)
        return false;
    if (pObject->IsArray()) {
        for (int i = 0, n = pObject->GetSize(); i < n; ++i)
            if (!WritableInto(pObject->GetAt(i), pFile, nDepth + 1))
                return false;
    } else if (pObject->IsDictionary()) {
        for (int i = pObject->GetBegin(); i != pObject->GetEnd(); i = pObject->GetNext(i))
            if (!WritableInto(pObject->GetValue(i), pFile, nDepth + 1))
                return false;
    }
    return true;
}

} // namespace

CFunction* OwnFunction(PDF::CDocument& document, DOC::IFunction* pFunction)
{
    if (!RUV::IsObjectAddress(pFunction))
        return nullptr;
    auto* const pWrapper = dynamic_cast<CFunction*>(pFunction);
    if (!pWrapper)
        return nullptr;
    CObjectPtr const& pObject = pWrapper->GetObject();
    if (!RUV::IsObjectAddress(pObject.get()) || !WritableInto(pObject, document.GetFile(), 0))
        return nullptr;
    return pWrapper;
}

RUV::CObjectPtr<PDF::CColorSpace> CResources::CreateColorSpace(PDF::CColorSpace* pColorSpace,
                                                               RUV::IErrorContext* pContext)
{
    return Complete(*this, pColorSpace, pContext, 0);
}

// ---------------------------------------------------------------------------------------
// Creation

RUV::CObjectPtr<DOC::IDeviceColorSpace> CDocument::OnCreateDeviceColorSpace(DOC::IDeviceColorSpace::TDeviceType iType)
{
    if (!IsDeviceType(iType))
        return {};
    return RUV::CObjectPtr<DOC::IDeviceColorSpace>(
        dynamic_cast<DOC::IDeviceColorSpace*>(PDF::CDocument::CreateColorSpace(iType)));
}

RUV::CObjectPtr<DOC::IICCBasedColorSpace> CDocument::OnCreateICCBasedColorSpace(TStream* pProfile,
                                                                                DOC::IColorSpace* pAlternate)
{
    if (!RUV::IsObjectAddress(pProfile)) {
        PDFDOC_LOG_ERROR("No profile stream");
        return {};
    }
    // An alternate that is none of this document's colour spaces counts as none: the
    // profile decides.
    PDF::CColorSpace* pPdfAlternate = OwnColorSpace(*this, pAlternate);
    if (pPdfAlternate) {
        // An alternate of another component count would be written with an N that the
        // profile contradicts; the profile decides then too.
        pProfile->Reset();
        DOC::ClcmsProfile const profile(pProfile);
        if (profile.IsValid() && profile.GetComponents() != pPdfAlternate->GetComponentsPerPixel()) {
            PDFDOC_LOG_INFO("The alternate has {} components, the profile {}: the profile decides",
                            pPdfAlternate->GetComponentsPerPixel(), profile.GetComponents());
            pPdfAlternate = nullptr;
        }
    }
    PDF::CICCBasedColorSpace* const pSpace = PDF::CCreator::CreateICCColorSpace(pProfile, pPdfAlternate);
    // The creator names the alternate by its family, which only a device space can be
    // read back from: any other alternate is written as its own object.
    if (pSpace && pPdfAlternate && !IsDeviceType(pPdfAlternate->GetType()))
        pSpace->SetAlternate(pPdfAlternate);
    return RUV::CObjectPtr<DOC::IICCBasedColorSpace>(pSpace);
}

RUV::CObjectPtr<DOC::ICalGrayColorSpace> CDocument::OnCreateCalGrayColorSpace(DOC::CColor const& white,
                                                                              DOC::CColor const& black,
                                                                              DOC::CColor const& gamma)
{
    return RUV::CObjectPtr<DOC::ICalGrayColorSpace>(
        PDF::CCreator::CreateCalGrayColorSpace(white.m_aComponents, black.m_aComponents, gamma.m_aComponents[0]));
}

RUV::CObjectPtr<DOC::ICalRGBColorSpace> CDocument::OnCreateCalRGBColorSpace(RUV::CSlice<double> matrix,
                                                                            DOC::CColor const& white,
                                                                            DOC::CColor const& black,
                                                                            DOC::CColor const& gamma)
{
    // Nine values are read: a shorter matrix would be read past its end.
    if (!matrix.data() || matrix.size() < 9) {
        PDFDOC_LOG_ERROR("A CalRGB matrix of {} values; 9 are needed", matrix.size());
        return {};
    }
    return RUV::CObjectPtr<DOC::ICalRGBColorSpace>(
        PDF::CCreator::CreateCalibratedColorSpace(matrix.data(), white.m_aComponents, black.m_aComponents, gamma.m_aComponents));
}

RUV::CObjectPtr<DOC::ILabColorSpace> CDocument::OnCreateLabColorSpace(DOC::CColor const& white,
                                                                      DOC::CColor const& black,
                                                                      RUV::CSlice<double const> range)
{
    // The range holds L*, a* and b* (six values), of which a* and b* are written; no
    // range at all leaves the default.
    double const* pRange = nullptr;
    if (!range.empty()) {
        if (!range.data() || range.size() < 6) {
            PDFDOC_LOG_ERROR("A Lab range of {} values; 6 are needed", range.size());
            return {};
        }
        pRange = range.data() + 2;
    }
    return RUV::CObjectPtr<DOC::ILabColorSpace>(
        PDF::CCreator::CreateLabColorSpace(white.m_aComponents, black.m_aComponents, pRange));
}

RUV::CObjectPtr<DOC::IIndexedColorSpace> CDocument::OnCreateIndexedColorSpace(RUV::CSlice<unsigned char const> lookup,
                                                                              DOC::IColorSpace* pBase)
{
    PDF::CColorSpace* const pPdfBase = OwnColorSpace(*this, pBase);
    if (!pPdfBase) {
        PDFDOC_LOG_ERROR("The base is none of this document's colour spaces");
        return {};
    }
    int const nComponents = pPdfBase->GetComponentsPerPixel();
    if (nComponents < 1)
        return {};
    uint64_t const nEntries = lookup.size() / static_cast<uint64_t>(nComponents);
    if (nEntries < 1 || nEntries > 256) {
        PDFDOC_LOG_ERROR("A lookup table of {} entries; 1 to 256 are allowed", nEntries);
        return {};
    }
    return RUV::CObjectPtr<DOC::IIndexedColorSpace>(
        PDF::CCreator::CreateIndexedColorSpace(static_cast<int>(nEntries), lookup.data(), pPdfBase));
}

RUV::CObjectPtr<DOC::ISeparationColorSpace> CDocument::OnCreateSeparationColorSpace(char const* szName,
                                                                                    DOC::IColorSpace* pAlternate,
                                                                                    DOC::IFunction* pTintTransform)
{
    PDF::CColorSpace* const pPdfAlternate = OwnColorSpace(*this, pAlternate);
    CFunction* const pTint = OwnFunction(*this, pTintTransform);
    if (!szName || !pPdfAlternate || !pTint) {
        PDFDOC_LOG_ERROR("A Separation space needs a colorant name, an alternate and a tint transform of this "
                         "document");
        return {};
    }
    CObjectPtr const pObject = GetFile() ? GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone) : CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    pObject->Add(Name("Separation"));
    pObject->Add(Name(szName));
    pObject->Add(pPdfAlternate->GetObject());
    pObject->Add(pTint->GetObject());
    auto* const pSpace = dynamic_cast<PDF::CSeparationColorSpace*>(PDF::CColorSpace::Create(this, pObject));
    if (!pSpace)
        return {};
    // The space shows the wrapper it was made with as its tint transform.
    pSpace->m_pTintTransform = RUV::CObjectPtr<DOC::IFunction>(static_cast<DOC::IFunction*>(pTint));
    return RUV::CObjectPtr<DOC::ISeparationColorSpace>(pSpace);
}

RUV::CObjectPtr<DOC::INChannelColorSpace> CDocument::OnCreateNChannelColorSpace(TNames names,
                                                                                DOC::IColorSpace* pAlternate,
                                                                                DOC::IFunction* pTintTransform,
                                                                                DOC::IColorSpace* pProcess,
                                                                                TNames processNames)
{
    PDF::CColorSpace* const pPdfAlternate = OwnColorSpace(*this, pAlternate);
    CFunction* const pTint = OwnFunction(*this, pTintTransform);
    if (!pPdfAlternate || !pTint) {
        PDFDOC_LOG_ERROR("A DeviceN space needs an alternate and a tint transform of this document");
        return {};
    }
    PDF::CColorSpace* const pPdfProcess = OwnColorSpace(*this, pProcess);
    if (RUV::IsObjectAddress(pProcess) && !pPdfProcess) {
        PDFDOC_LOG_ERROR("The process colour space is none of this document's colour spaces");
        return {};
    }
    if (names.empty() || !names.data()) {
        PDFDOC_LOG_ERROR("A DeviceN space needs colorant names");
        return {};
    }
    CObjectPtr const pNames(new PDF::CArrayObject());
    for (char const* szName : names) {
        if (!szName) {
            PDFDOC_LOG_ERROR("A colorant without name");
            return {};
        }
        pNames->Add(Name(szName));
    }
    CObjectPtr pAttributes;
    if (pPdfProcess) {
        CObjectPtr const pComponents(new PDF::CArrayObject());
        for (size_t i = 0; i < processNames.size(); ++i) {
            char const* const szName = processNames.data()[i];
            if (!szName) {
                PDFDOC_LOG_ERROR("A process component without name");
                return {};
            }
            pComponents->Add(Name(szName));
        }
        CObjectPtr const pProcessDict(new PDF::CDictionaryObject());
        pProcessDict->AddEntry("ColorSpace", pPdfProcess->GetObject());
        pProcessDict->AddEntry("Components", pComponents);
        pAttributes = new PDF::CDictionaryObject();
        pAttributes->AddEntry("Subtype", Name("NChannel"));
        pAttributes->AddEntry("Process", pProcessDict);
    }
    CObjectPtr const pObject = GetFile() ? GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone) : CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    pObject->Add(Name("DeviceN"));
    pObject->Add(pNames);
    pObject->Add(pPdfAlternate->GetObject());
    pObject->Add(pTint->GetObject());
    if (pAttributes)
        pObject->Add(pAttributes);
    auto* const pSpace = dynamic_cast<PDF::CColorantsColorSpace*>(PDF::CColorSpace::Create(this, pObject));
    if (!pSpace)
        return {};
    pSpace->m_pTintTransform = RUV::CObjectPtr<DOC::IFunction>(static_cast<DOC::IFunction*>(pTint));
    return RUV::CObjectPtr<DOC::INChannelColorSpace>(pSpace);
}

} // namespace PDFDOC
