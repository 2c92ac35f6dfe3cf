// The document frame: construction, opening and creation, pages, identifiers, metadata
// access and finalisation.
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/pdfdoc/pdfdocextractors.h>
#include <rudadu/pdfdoc/pdfdocmetadata.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/document/pdfmetadata.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvclasscache.h>
#include <duzuru/core/ruvcrtl.h>

#include <typeinfo>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// The code the caller's context last saw; 0 without a context.
TPDFErrorCode LastErrorCode(RUV::IErrorContext* pContext)
{
    RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(pContext);
    return pHandler ? pHandler->GetLastCode() : 0;
}

// Opens the document over a plug of its own with the caller's context plugged in for the
// call; throws with the context's last code on failure.
template <class FOpen>
RUV::CObjectPtr<CDocument> OpenWith(RUV::IErrorContext* pContext, bool bOpenCollectionDocument, FOpen&& open)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    RUV::CObjectPtr<CDocument> pDocument(new CDocument(pPlug));
    {
        RUV::CErrorContextPlugGuard const guard(pPlug, pContext);
        pDocument->SetOpenCollectionDocument(bOpenCollectionDocument);
        if (open(*pDocument)) {
            pDocument->CResources::SetCompliance(pDocument->PDF::CDocument::GetCompliance().GetCompliance());
            return pDocument;
        }
    }
    TPDFErrorCode const code = LastErrorCode(pContext);
    pDocument = nullptr;
    throw RUV::CError(code);
}

} // namespace

CErrorContextPlugHolder::CErrorContextPlugHolder(RUV::CErrorContextPlug* pPlug)
    : m_pPlug(RUV::IsObjectAddress(pPlug) ? pPlug : new RUV::CErrorContextPlug(nullptr))
{
}

CErrorContextPlugHolder::~CErrorContextPlugHolder() = default;

CDocument::CDocument(RUV::CErrorContextPlug* pPlug) : CErrorContextPlugHolder(pPlug), PDF::CCreator(m_pPlug.get()) {}

CDocument::~CDocument() = default;

RUV::CObjectPtr<CDocument> CDocument::Open(TStream* pStream, PDF::CTextString const& password,
                                           RUV::IErrorContext* pContext, bool bOpenCollectionDocument)
{
    return OpenWith(pContext, bOpenCollectionDocument,
                    [&](CDocument& document) { return document.PDF::CDocument::Open(pStream, password, false); });
}

RUV::CObjectPtr<CDocument> CDocument::OpenPdfAndFdf(TStream* pPdf, TStream* pFdf, PDF::CTextString const& password,
                                                    RUV::IErrorContext* pContext, bool bOpenCollectionDocument)
{
    return OpenWith(pContext, bOpenCollectionDocument, [&](CDocument& document) {
        RUV::CObjectArray<TStream*> fdf;
        if (RUV::IsObjectAddress(pFdf))
            fdf.Add(pFdf);
        return document.PDF::CDocument::Open(pPdf, fdf, password, false);
    });
}

RUV::CObjectPtr<CDocument> CDocument::Create(RUV::CObjectPtr<TStream> const& pOutput, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    RUV::CObjectPtr<CDocument> pDocument(new CDocument(pPlug));
    RUV::CErrorContextPlugGuard const guard(pPlug, pContext);
    PDF::CTextString const noPassword;
    if (!pDocument->PDF::CDocument::Create(pOutput, noPassword, noPassword, -1, 128, nullptr, nullptr,
                                           PDF::CString::Null, false))
        return RUV::CObjectPtr<CDocument>();
    pDocument->CResources::SetCompliance(pDocument->PDF::CDocument::GetCompliance().GetCompliance());
    return pDocument;
}

RUV::CObjectPtr<CPage> CDocument::GetPage(int nPage)
{
    PDF::CPage const page = PDF::CDocument::GetPage(nPage);
    if (!RUV::IsObjectAddress(page.get()))
        return RUV::CObjectPtr<CPage>();
    return RUV::CObjectPtr<CPage>(new CPage(this, page));
}

RUV::CObjectPtr<RUV::CErrorContextPlug> CDocument::GetErrorContextPlug() const
{
    return m_pPlug;
}

bool CDocument::EnsureCharProcResources()
{
    if (RUV::IsObjectAddress(m_CharProcResources.get()))
        return true;
    PDF::CFile* pFile = GetFile();
    if (!pFile)
        return false;
    PDF::CObjectPtr const pObject = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pObject.get()) || !pObject->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject)))
        return false;
    m_CharProcResources = pObject;
    pObject->Lock();
    return true;
}

bool CDocument::OnIsValid() const
{
    return IsOpen();
}

RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> CDocument::OnGetPageExtractor(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>>(new CPageExtractor(this));
}

RUV::CObjectPtr<DOC::IPage> CDocument::OnAppendNewPage(RUV::CRect const& mediaBox)
{
    PDF::CPage const page = CreatePage();
    RUV::CObjectPtr<CPage> const pPage(new CPage(this, page, false));
    pPage->SetMediaBox(mediaBox);
    return RUV::CObjectPtr<DOC::IPage>(pPage.get());
}

RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> CDocument::OnGetMetadataExtractor(RUV::IErrorContext* pContext)
{
    return RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>>(new CMetadataExtractor(GetMetadata(), pContext));
}

RUV::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> CDocument::OnGetMetadataGenerator(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>>(new CMetadataGenerator(GetMetadata()));
}

void CDocument::OnFinalize()
{
    PDF::CObjectPtr const pResources = m_CharProcResources;
    if (!RUV::IsObjectAddress(pResources.get()))
        return;
    if (pResources->IsLocked())
        pResources->Unlock();
    pResources->Store(true);
}

namespace {

// Whether resources of a class are recognised when used again: never, by whether the
// image is inline, or always.
enum TRecognised : int { eNever, eUnlessInline, eAlways };

TRecognised TestRecognised(DOC::IResource const* pResource)
{
    // Resources that must not be recognised when used again: they live inside the
    // content, are made anew for each use, or are a part of another resource. Paths
    // come first: every path-painting operator of a copy asks for one.
    if (dynamic_cast<DOC::IPath const*>(pResource))
        return eNever;
    bool const bImage = dynamic_cast<DOC::IImageBase const*>(pResource) != nullptr;
    if (dynamic_cast<DOC::ISimpleEncoding const*>(pResource) || dynamic_cast<DOC::ICmapEncoding const*>(pResource))
        return eNever;
    if (dynamic_cast<DOC::IToUnicode const*>(pResource))
        return eNever;
    if (dynamic_cast<DOC::IImageCompression const*>(pResource) &&
        !dynamic_cast<DOC::IJbig2Compression const*>(pResource))
        return eNever;
    return bImage ? eUnlessInline : eAlways;
}

// The answer depends on the class alone (and the image's own flag): the last few classes
// asked for keep it, since the failing tests through the interfaces' virtual bases cost
// more than the rest of the question.
TRecognised RecognisedOf(DOC::IResource const* pResource)
{
    thread_local RUV::CClassAnswerCache<TRecognised> t_cache;
    return t_cache.Get(pResource, TestRecognised);
}

} // namespace

bool CDocument::OnGetResourceId(DOC::IResource const* pResource, RUV::CBasicString<unsigned short>& id)
{
    if (RUV::IsObjectAddress(pResource)) {
        switch (RecognisedOf(pResource)) {
        case eNever:
            return false;
        case eUnlessInline:
            if (pResource->IsInline())
                return false;
            break;
        case eAlways:
            break;
        }
    }
    id.EnsureCapacity(33);
    size_t const nLength = ruv_swprintf(id.data(), 33, W(u"%p"), static_cast<void const*>(pResource));
    id.AdjustLength(nLength < 33 ? nLength : 32);
    return true;
}

void CDocument::OnGetContainerId(RUV::CBasicString<unsigned short>& id) const
{
    id.Clear();
    for (uint64_t i = 0; i < m_ContainerId.size(); ++i)
        id += static_cast<unsigned short>(static_cast<unsigned char>(m_ContainerId[i]));
}

RUV::CObjectPtr<DOC::IPath> CDocument::OnCreatePath()
{
    return RUV::CObjectPtr<DOC::IPath>(new CPath());
}

} // namespace PDFDOC
