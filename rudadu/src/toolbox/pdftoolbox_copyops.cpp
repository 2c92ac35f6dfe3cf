// The copy operations of the toolbox output document: each builds a copier for one call
// and destroys it when the call returns; the content-element copiers live as long as the
// output.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemarepair.h>

namespace PDF {
namespace TBX {

namespace {

// Entry points through which objects of an input document, and the odd free page, are carried into
// this output document. The page, annotation, outline, field and settings calls hand over to a
// short-lived copier and return what it gives; CopyPage and CopyGroup first find the input through
// the page. CopyColorSpace and CopyMetadata go a step further and build a new output-side object
// around the copied data. The two content-element calls share the copier that GetElementCopier
// keeps for each input, so its state carries over from one call to the next.
bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

} // namespace

bool COutputDocument::CopyPages(CInputDocument* pInput, int nFirst, int nLast, uint32_t nOptions,
                                RUV::CObjectArray<PDF::CObject*>& pages)
{
    CCopier copier(pInput, this, nOptions);
    return copier.CopyPages(nFirst, nLast, pages);
}

CPage* COutputDocument::CopyPage(CPage& page, uint32_t nOptions)
{
    // A page of no input document has nothing to copy from.
    auto* const pInput = dynamic_cast<CInputDocument*>(page.GetDocument());
    // The cast gives null both for a page without a document and for a document of another class,
    // so one test covers both.
    if (!pInput)
        return nullptr;
    CCopier copier(pInput, this, nOptions);
    return copier.CopyPage(page);
}

// The source is a whole page, the result a group of this document; the input is found as in
// CopyPage, with the same null result.
CGroup* COutputDocument::CopyGroup(CPage& page, uint32_t nOptions)
{
    auto* const pInput = dynamic_cast<CInputDocument*>(page.GetDocument());
    if (!pInput)
        return nullptr;
    CCopier copier(pInput, this, nOptions);
    return copier.CopyGroup(page);
}

bool COutputDocument::AppendPage(CPage& page)
{
    // The copier runs without an input here. Copier methods that start from GetInput(), such as
    // CopyEmbeddedFile, give an empty result in that state.
    CCopier copier(nullptr, this, 0);
    return copier.AppendPage(page);
}

RUV::CObjectPtr<PDF::CAnnotation> COutputDocument::CopyAnnotation(CInputDocument* pInput,
                                                                  RUV::CObjectPtr<PDF::CAnnotation> const& pAnnotation)
{
    CCopier copier(pInput, this, 0);
    return RUV::CObjectPtr<PDF::CAnnotation>(copier.CopyAnnotation(pAnnotation));
}

RUV::CObjectPtr<PDF::CFormField> COutputDocument::CopyFormField(CInputDocument* pInput,
                                                                RUV::CObjectPtr<PDF::CFormField> const& pField)
{
    CFormFieldCopier copier(pInput, this);
    // With a null parent the copier does not attach the field itself to a subform. Children of a
    // non-terminal field are still added under their copied parent, and a field copied before
    // comes back as the existing output field.
    return copier.CopyFormField(pField, nullptr);
}

RUV::CObjectPtr<PDF::COutlineItem> COutputDocument::CopyOutlineItem(CInputDocument* pInput,
                                                                    RUV::CObjectPtr<PDF::COutlineItem> const& pItem,
                                                                    uint32_t nOptions)
{
    CCopier copier(pInput, this, nOptions);
    return copier.CopyOutlineTree(pItem);
}

RUV::CObjectPtr<PDF::CEmbeddedFile> COutputDocument::CopyEmbeddedFile(CInputDocument* pInput,
                                                                      RUV::CObjectPtr<PDF::CEmbeddedFile> const& pFile)
{
    CCopier copier(pInput, this, 0);
    // Makes the copy only: unlike CopyEmbeddedFiles, this path has no AddEmbeddedFile call, so
    // listing the file is a separate step.
    return copier.CopyEmbeddedFile(pFile);
}

PDF::CObjectPtr COutputDocument::CopyViewerSettings(CInputDocument* pInput)
{
    CCopier copier(pInput, this, 0);
    return copier.CopyViewerSettings();
}

PDF::CColorSpace* COutputDocument::CopyColorSpace(CInputDocument* pInput, PDF::CColorSpace* pColorSpace)
{
    if (!RUV::IsObjectAddress(pColorSpace))
        return nullptr;
    CCopier copier(pInput, this, 0);
    // The copier works on the PDF object behind the colour space; the wrapper is then created anew
    // for this document from the copied object.
    PDF::CObjectPtr const pCopy = copier.CopyColorSpace(PDF::CObjectPtr(pColorSpace->GetObject()));
    if (!IsSet(pCopy))
        return nullptr;
    return PDF::CColorSpace::Create(this, pCopy);
}

RUV::CObjectPtr<PDF::CMetadata> COutputDocument::CopyMetadata(CInputDocument* pInput, PDF::CMetadata* pMetadata)
{
    // The result starts out empty and is returned on every path, so callers get an object even for
    // a null source. The casts pick the constructor overload, which bare nullptr arguments would
    // leave ambiguous.
    RUV::CObjectPtr<PDF::CMetadata> const pResult(
        new PDF::CMetadata(this, static_cast<PDF::CObject*>(nullptr), static_cast<XMP::CPacket*>(nullptr)));
    if (!RUV::IsObjectAddress(pMetadata))
        return pResult;
    PDF::CObjectPtr const pInfo = pMetadata->GetInfo(false);
    if (IsSet(pInfo)) {
        CCopier copier(pInput, this, 0);
        PDF::CObjectPtr const pCopy = copier.CopyInfo(pInfo);
        PDF::CObjectPtr const pTarget = pResult->GetInfo(true);
        // Only the value crosses over: the target keeps its own object and takes the value object
        // of the copy. If either is absent, the info is left out and the XMP part still runs.
        if (IsSet(pCopy) && IsSet(pTarget))
            pTarget->SetValueObject(pCopy->GetValueObject());
    }
    XMP::CPacket* const pPacket = pMetadata->GetXmp(false);
    if (RUV::IsObjectAddress(pPacket) && RUV::IsObjectAddress(pPacket->GetMetadata())) {
        PDF::CXMPEnvironment* const pEnvironment = GetXMPEnvironment();
        if (pEnvironment) {
            // The new packet and the copied tree use the same URI pool and context, those of this
            // document's environment, so that the tree fits the packet it is set into.
            RUV::CObjectPtr<XMP::CPacket> const pNew(
                new XMP::CPacket(pEnvironment->GetUriPool(), pEnvironment->GetContext()));
            XMP::CCopier copier;
            RUV::CObjectPtr<XMP::CMeta> const pTree =
                copier.Copy(*pPacket->GetMetadata(), pEnvironment->GetContext(), pEnvironment->GetUriPool());
            // Without a tree the new packet is dropped, and the result keeps whatever info was
            // copied.
            if (pTree) {
                pNew->SetMetadata(pTree.get());
                pResult->SetXmp(pNew.get());
            }
        }
    }
    // The writer fills them in for the output.
    pResult->SetProducer(nullptr, PDF::CMetadata::eSetDefault);
    // Both defaults are set after the copying; set earlier, the copied info value would replace
    // them.
    pResult->SetModDate(nullptr, PDF::CMetadata::eSetDefault);
    return pResult;
}

RUV::CObjectPtr<PDF::Edit::CElement> COutputDocument::CopyContentElement(CInputDocument* pInput,
                                                                        RUV::CObjectPtr<PDF::Edit::CElement>& pElement)
{
    // A null input has no copier, which gives an empty element.
    PDF::Edit::CCopier* const pCopier = GetElementCopier(pInput);
    if (!pCopier)
        return RUV::CObjectPtr<PDF::Edit::CElement>();
    return pCopier->CopyElement(pElement);
}

RUV::CObjectPtr<PDF::Edit::CGroupElement>
COutputDocument::CopyGroupElementWithoutContent(CInputDocument* pInput, RUV::CObjectPtr<PDF::Edit::CGroupElement> const& pElement)
{
    PDF::Edit::CCopier* const pCopier = GetElementCopier(pInput);
    if (!pCopier)
        return RUV::CObjectPtr<PDF::Edit::CGroupElement>();
    RUV::CObjectPtr<PDF::Edit::CGroupElement> const pCopy = pCopier->CopyGroupElementWithoutContent(pElement);
    // Content is added to the copied group later: its form stays loaded.
    DOC::CPaintGroupParams const* const pParams = pCopy ? pCopy->GetOperator().GetGroupParams() : nullptr;
    // Each link may be missing: no copy, an operator without group parameters, or a group that is
    // not a CForm. The copy is then returned without a lock. CreateGroup locks its new form for
    // the same reason.
    auto* const pForm = pParams ? dynamic_cast<PDFDOC::CForm*>(pParams->m_pGroup.get()) : nullptr;
    if (pForm && IsSet(pForm->GetFormObject()))
        pForm->GetFormObject()->Lock();
    return pCopy;
}

} // namespace TBX
} // namespace PDF
