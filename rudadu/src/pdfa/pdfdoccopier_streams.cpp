// The converter's rules for stream data: content streams rewritten through the content
// rewriter (pages, forms, tiling patterns), forbidden or faulty filters re-encoded, image
// dimensions recovered, transfer functions applied and matted colours undone.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfconvcontentcopier.h>

#include <duzuru/core/ruvstream.h>

namespace PDF {

namespace {

// Used for every object here that may be absent, before it is followed.
bool Present(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// The structure elements of a StructParents number, always as an array.
CObjectPtr StructElemsOf(CDocument* pDocument, CObjectPtr const& pStructParents)
{
    // A page without structure has no integer here, and the empty result is passed on to the
    // content copier as it is.
    if (!pDocument || !Present(pStructParents) || !pStructParents->IsInteger())
        return CObjectPtr();
    CObjectPtr pEntry = pDocument->GetStructParent(static_cast<int>(pStructParents->GetIntegerValue()));
    if (!Present(pEntry))
        return CObjectPtr();
    // A single element comes as a dictionary and is wrapped in an array of one, so the receiver
    // handles one shape. Anything that is neither dictionary nor array gives an empty pointer.
    if (pEntry->IsDictionary()) {
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(pEntry);
        return pArray;
    }
    return pEntry->IsArray() ? pEntry : CObjectPtr();
}

} // namespace

// Rewrites the page's content through a content copier and stores it as one new Flate stream.
// False means the page got no new Contents; Resources may have been replaced by then, so a caller
// cannot take the output page as unchanged.
bool CConverter::CopyPageContent(CObjectPtr const& pInputPage, CObjectPtr const& pOutputPage, CRect const& mediaBox,
                                 int nRotation)
{
    CDocument* const pInput = GetInputDocument();
    CDocument* const pOutput = GetOutputDocument();
    CFile* const pOutputFile = pOutput ? pOutput->GetFile() : nullptr;
    if (!pInput || !pOutputFile || !Present(pInputPage) || !Present(pOutputPage))
        return false;

    // PDF lets a page inherit Resources from its parent nodes, while Contents belongs to the page
    // alone; hence GetAttribute here and a plain GetEntry for Contents.
    CObjectPtr const pInputResources = CPage::GetAttribute(pInputPage, "Resources");
    // Starts empty and is the same object the generator context is built on below, so the output
    // page does not simply take over the input's resources.
    CObjectPtr const pResources(new CDictionaryObject());
    pOutputPage->AddEntry("Resources", pResources);

    CContentContextDescription const context(m_pContext);
    CByteStreamPtr pContent = CPage::GetContent(pInputPage->GetEntry("Contents"));
    // A page without readable content goes through the same steps with an empty stream.
    if (!pContent.IsValid())
        pContent = CByteStreamPtr(new RUV::CMemoryStream(0, 0));

    CObjectPtr const pStream = pOutputFile->CreateObject(0, 0, 0);
    if (!Present(pStream))
        return false;
    pStream->SetValueObject(CObjectPtr(new CDictionaryObject()));

    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, 1 << 16));
    {
        // The copier gets only a raw pointer to the content, so pContent must stay alive for the
        // whole block.
        std::unique_ptr<CConverterContentCopier> const pCopier = CreateContentCopier(pContent.get(), mediaBox, nRotation);
        CConverterContentCopier& copier = *pCopier;
        CParserContext source(pInput, pInputResources);
        CGeneratorContext target(pResources);
        copier.SetStructElems(StructElemsOf(pInput, pInputPage->GetEntry("StructParents")));
        // The guards are declared after the two contexts on purpose. Locals are destroyed in
        // reverse order, so the members stop pointing at source and target before those are gone.
        RUV::CValueGuard<CParserContext*> const resources(m_pCurrentResources, &source);
        RUV::CValueGuard<CGeneratorContext*> const owner(m_pCurrentResourceOwner, &target);
        copier.CopyContent(&source, &target, pData.get(), false);
    }
    // The buffer has just been written and is now to be read by Encode, so its position has to be
    // reset in between.
    pData->Reset();
    if (!pStream->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return false;
    // Attached only after encoding succeeded, so the page never refers to a stream without data.
    pOutputPage->AddEntry("Contents", pStream);
    return true;
}

// The caller owns the copier, but not through it the content stream, which is passed on as a raw
// pointer. The copier also receives this converter and both documents, which must outlive it.
std::unique_ptr<CConverterContentCopier> CConverter::CreateContentCopier(RUV::IBasicStream<unsigned char>* pContent,
                                                                        CRect const& rect, int nRotation)
{
    return std::make_unique<CConverterContentCopier>(GetInputDocument(), pContent, rect, nRotation,
                                                     GetOutputDocument(), this);
}

void CConverter::OnCopyDefaultCS(CObjectPtr const&, CObjectPtr const&, CObjectPtr const&) {}

void CConverter::CopyContentStream(CObjectPtr const&, CObjectPtr const&, TKind) {}

// True for every stream; neither object is touched.
bool CConverter::OnStreamRules(CObjectPtr const&, CObjectPtr const&)
{
    return true;
}

// Both sizes are set to 0 along with the false result, so a caller never sees the values it passed
// in.
bool GuessImageSizeFromFilter(std::uint64_t& nWidth, std::uint64_t& nHeight, CObjectPtr const&)
{
    nWidth = nHeight = 0;
    return false;
}

// Behaves like the overload above and leaves the stream reference as it was.
bool GuessImageSizeFromFilter(std::uint64_t& nWidth, std::uint64_t& nHeight, CByteStreamPtr&,
                              CByteStreamPtr const&, char const*, CObjectPtr const&)
{
    nWidth = nHeight = 0;
    return false;
}

} // namespace PDF
