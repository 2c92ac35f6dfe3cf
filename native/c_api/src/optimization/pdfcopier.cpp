// The document copier that rewrites every content stream it copies.
#include "pdfcopier.h"

#include "frame/capi_context_error.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvrestore.h>

#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace {

bool IsPresent(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

template <class T>
bool Is(CTX::IContext const* pContext)
{
    return pContext && dynamic_cast<T const*>(pContext) != nullptr;
}

using RUV::CRestore;

// A dictionary behind a reference, or the value itself.
CObjectPtr Direct(CObjectPtr const& p)
{
    if (IsPresent(p) && p->IsReference())
        return p->GetValueObject();
    return p;
}

CRect BoxOf(CObjectPtr const& pArray)
{
    CObjectPtr const p = Direct(pArray);
    if (!IsPresent(p) || !p->IsArray() || p->GetSize() < 4)
        return CRect();
    return CRect(p->GetAt(0)->GetRealValue(), p->GetAt(1)->GetRealValue(), p->GetAt(2)->GetRealValue(),
                 p->GetAt(3)->GetRealValue());
}

} // namespace

CDocumentCopier::CDocumentCopier(RUV::IErrorContext* pErrorContext) : CContextDocumentCopier(pErrorContext) {}

bool CDocumentCopier::GetSignatureDescription(CObjectPtr const& pWidget, CTextString& description)
{
    if (!pWidget)
        return false;
    // The field is the widget itself when they are merged, else the widget's parent.
    CObjectPtr pField = pWidget;
    if (!pField->GetEntry("FT")->NameIs("Sig")) {
        CObjectPtr const pParent = pWidget->GetEntry("Parent");
        if (pParent->GetEntry("FT")->NameIs("Sig"))
            pField = pParent;
    }
    RUV::CObjectPtr<PDFSIG::CSignatureField> const pSignatureField(
        PDFSIG::CSignatureField::Create(GetInputDocument(), pField));
    PDFSIG::TText text;
    if (!PDFSIG::CSignatureExtensions::GetSignatureDescription(pSignatureField, text, '"') || text.empty())
        return false;
    description = CTextString(text.data());
    return true;
}

CDocumentCopier::~CDocumentCopier()
{
    m_pType3OutputResources = CObjectPtr();
    m_pType3Resources = CObjectPtr();
}

int CDocumentCopier::ReduceRotation(long long nExtra, long long nInherited) noexcept
{
    // Both come from callers and files: their sum may leave the 32-bit range.
    long long const nSum = nExtra + nInherited;
    long long nRotation = nSum % 360;
    if (nRotation < 0)
        nRotation += 360;
    return static_cast<int>(nRotation);
}

// --- Conformance and the factories ------------------------------------------------------

bool CDocumentCopier::OnSetConformance()
{
    GetOutputDocument()->SetCompliance(GetInputDocument()->GetClaimedCompliance());
    return true;
}

CContextContentCopier* CDocumentCopier::CreateContentCopier(CTX::IContext const*, CObjectPtr const&,
                                                            RUV::IBasicStream<unsigned char>* pContent,
                                                            CRect const& rcBox, int nRotation)
{
    return new CContextContentCopier(GetInputDocument(), pContent, rcBox, nRotation, GetOutputDocument(), this);
}

CParserContext* CDocumentCopier::CreateParserContext(CObjectPtr const& pResources)
{
    return new CParserContext(GetInputDocument(), pResources);
}

CGeneratorContext* CDocumentCopier::CreateGeneratorContext(CObjectPtr const& pResources)
{
    return new CGeneratorContext(pResources);
}

bool CDocumentCopier::RewriteContent(CTX::IContext const* pContext, CObjectPtr const& pObject,
                                     CByteStreamPtr const& pContent, CRect const& rcBox, int nRotation,
                                     CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources,
                                     CObjectPtr const& pOutputStream)
{
    // Content that cannot be read is written as an empty stream: the page or form stays,
    // it paints nothing.
    CByteStreamPtr pData = pContent;
    if (!pData.IsValid())
        pData = CByteStreamPtr(new RUV::CMemoryStream());
    std::unique_ptr<CContextContentCopier> const pCopier(
        CreateContentCopier(pContext, pObject, pData.get(), rcBox, nRotation));
    std::unique_ptr<CParserContext> const pSource(CreateParserContext(pInputResources));
    std::unique_ptr<CGeneratorContext> const pTarget(CreateGeneratorContext(pOutputResources));
    if (!pCopier || !pTarget)
        return false;
    pCopier->SetGSInherited();
    bool bCopied = false;
    {
        CByteStreamPtr const pWriter = pOutputStream->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pWriter.IsValid())
            return false;
        // Unknown operators are passed over with their operands, as readers do, instead
        // of ending the copy there and losing what follows.
        bCopied = pCopier->CopyContent(pSource.get(), pTarget.get(), pWriter.get(), true);
        // Releasing the encoder completes the compressed data.
    }
    if (!bCopied)
        RUV_LOG_WARN("The content of object {:d} could not be rewritten completely.", pObject->GetObjNumber());
    return bCopied;
}

// --- Pages --------------------------------------------------------------------------------

bool CDocumentCopier::OnCopyPage(int nPage)
{
    struct CPageScope {
        CDocumentCopier& copier;
        int nSaved;
        ~CPageScope() { copier.SetCurrentPage(nSaved); }
    } const pageScope{*this, GetCurrentPage()};
    SetCurrentPage(nPage);
    CContextScope const scope(*this, CTX::Instance<CTX::CPage>());

    if (!Bind())
        return false;
    CPage input = GetInputDocument()->GetPage(nPage);
    CObjectPtr const pInput = static_cast<CObjectPtr const&>(input);
    if (!IsPresent(pInput) || !pInput->IsDictionary())
        return false;
    CPage output = GetOutputDocument()->CreatePage(input);
    CObjectPtr const pOutput = static_cast<CObjectPtr const&>(output);
    if (!IsPresent(pOutput))
        return false;

    bool bCropBox = false;
    bool bMediaBox = false;
    for (char const* szKey : {"CropBox", "MediaBox"}) {
        CObjectPtr const pValue = input.GetAttribute(szKey);
        if (!IsPresent(pValue))
            continue;
        CObjectPtr const pCopy = OnDictionaryElement(szKey, pValue);
        if (!IsPresent(pCopy))
            continue;
        pOutput->AddEntry(szKey, pCopy);
        (std::strcmp(szKey, "CropBox") == 0 ? bCropBox : bMediaBox) = true;
    }

    long long nInherited = 0;
    CObjectPtr const pRotate = input.GetAttribute("Rotate");
    if (IsPresent(pRotate) && pRotate->IsNumber())
        nInherited = pRotate->GetIntegerValue();
    int const nRotation = ReduceRotation(m_nRotate, nInherited);
    if (nRotation != 0)
        pOutput->AddEntry("Rotate", CObjectPtr(new CIntegerObject(nRotation)));

    {
        CObject* const p = pInput.operator->();
        std::string key;
        int const nEnd = p->GetEnd();
        for (int i = p->GetBegin(); i != nEnd;) {
            char const* const szKey = p->GetKey(i);
            if (szKey) {
                key.assign(szKey);
                if (key != "Contents" && key != "CropBox" && key != "MediaBox" && key != "Parent" &&
                    key != "Resources" && key != "Rotate" && key != "Type") {
                    CObjectPtr const pCopy = OnDictionaryElement(key.c_str(), p->GetValue(i));
                    if (IsPresent(pCopy))
                        pOutput->AddEntry(key.c_str(), pCopy);
                }
            }
            int const nNext = p->GetNext(i);
            if (nNext <= i)
                break;
            i = nNext;
        }
    }

    CObjectPtr const pInputResources = Direct(input.GetAttribute("Resources"));
    CObjectPtr const pResources(new CDictionaryObject());
    CByteStreamPtr const pContent = input.GetContent();
    CRect box;
    if (bCropBox)
        input.GetCropBox(box);
    else if (bMediaBox)
        input.GetMediaBox(box);
    else
        box = CPage::GetDefaultMediaBox();

    CObjectPtr const pContents = GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!IsPresent(pContents))
        return false;
    RewriteContent(CTX::Instance<CTX::CPage>(), pInput, pContent, box, nRotation, pInputResources, pResources,
                   pContents);
    pOutput->AddEntry("Resources", pResources);
    pOutput->AddEntry("Contents", pContents);

    // The lock of PrepareCopyPages ends here: appending writes the page.
    bool const bAdded = GetOutputDocument()->AddPage(output);
    pInput->Unload();
    pOutput->Unload();
    return bAdded;
}

// --- Content streams outside pages --------------------------------------------------------

CObjectPtr CDocumentCopier::OnNewIndirectObject(CObjectPtr const& pInput, CObjectPtr const& pOutput)
{
    CTX::IContext const* const pTop = GetContext();
    if (pInput->IsStream() && (Is<CTX::CAppearanceStream>(pTop) || Is<CTX::CTilingPattern>(pTop))) {
        CLockingStoreGuard const guard(pOutput, false);
        CObjectPtr const pResources(new CDictionaryObject());
        pOutput->AddEntry("Resources", pResources);
        OnCopyContentStream(pTop, pInput, pOutput, Direct(pInput->GetEntry("Resources")), pResources);
        return pOutput;
    }
    if (pInput->IsStream() && Is<CTX::CCharProc>(pTop)) {
        CLockingStoreGuard const guard(pOutput, false);
        // A glyph procedure met outside its font's copy still gets a dictionary to fill;
        // nothing refers to it.
        CObjectPtr const pResources =
            IsPresent(m_pType3OutputResources) ? m_pType3OutputResources : CObjectPtr(new CDictionaryObject());
        OnCopyContentStream(pTop, pInput, pOutput, m_pType3Resources, pResources);
        return pOutput;
    }
    return CContextDocumentCopier::OnNewIndirectObject(pInput, pOutput);
}

CObjectPtr CDocumentCopier::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    if (Is<CTX::CType3Font>(GetContext()) && std::strcmp(szKey, "Resources") == 0)
        return CObjectPtr();
    return CContextDocumentCopier::OnDictionaryElement(szKey, pValue);
}

CObjectPtr CDocumentCopier::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (!Is<CTX::CType3Font>(GetContext()))
        return CContextDocumentCopier::OnDictionaryObject(pObject);
    // The font's glyph procedures are rewritten against its own resources while it is
    // copied, and all of them fill one new dictionary (also for a direct font).
    CRestore<CObjectPtr> const source(m_pType3Resources, Direct(pObject->GetEntry("Resources")));
    CRestore<CObjectPtr> const target(m_pType3OutputResources, CObjectPtr(new CDictionaryObject()));
    CObjectPtr const pCopy = CContextDocumentCopier::OnDictionaryObject(pObject);
    if (IsPresent(pCopy) && pCopy->IsDictionary())
        pCopy->AddEntry("Resources", m_pType3OutputResources);
    return pCopy;
}

bool CDocumentCopier::OnCopyContentStream(CTX::IContext const* pContext, CObjectPtr const& pInputStream,
                                          CObjectPtr const& pOutputStream, CObjectPtr const& pInputResources,
                                          CObjectPtr const& pOutputResources)
{
    if (!IsPresent(pInputStream) || !IsPresent(pOutputStream) || !pInputStream->IsStream())
        return false;
    CByteStreamPtr const pData = pInputStream->GetDecodedStream();
    CRect const box = BoxOf(pInputStream->GetEntry("BBox"));
    CObjectPtr const pResources = IsPresent(pOutputResources) ? pOutputResources : CObjectPtr(new CDictionaryObject());
    bool const bRewritten = RewriteContent(pContext, pInputStream, pData, box, 0, pInputResources, pResources,
                                           pOutputStream);
    {
        CContextScope const scope(*this, pContext);
        CObject* const p = pInputStream.operator->();
        std::string key;
        int const nEnd = p->GetEnd();
        for (int i = p->GetBegin(); i != nEnd;) {
            char const* const szKey = p->GetKey(i);
            if (szKey) {
                key.assign(szKey);
                if (key != "Resources" && key != "Filter" && key != "DecodeParms" && key != "Length") {
                    CObjectPtr const pCopy = OnDictionaryElement(key.c_str(), p->GetValue(i));
                    if (IsPresent(pCopy))
                        pOutputStream->AddEntry(key.c_str(), pCopy);
                }
            }
            int const nNext = p->GetNext(i);
            if (nNext <= i)
                break;
            i = nNext;
        }
    }
    return bRewritten;
}

// --- Saving ---------------------------------------------------------------------------------

bool CDocumentCopier::SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                             RUV::CObjectPtr<TVorlexPdf_Encryption> const& pEncryption, CTextString& userPassword)
{
    if (!pEncryption)
        return SaveAs(pStream, false, CTextString(), CTextString(), -1, userPassword);
    // The stored members as they are: the checks of the encryption's Apply are the
    // callers' to make.
    unsigned short const c_szEmpty[] = {0};
    TCApiText const& user = pEncryption->m_userPassword;
    TCApiText const& owner = pEncryption->m_ownerPassword;
    return SaveAs(pStream, true, CTextString(user.empty() ? c_szEmpty : user.data()),
                  CTextString(owner.empty() ? c_szEmpty : owner.data()), pEncryption->m_nPermissions, userPassword);
}

bool CDocumentCopier::SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream, bool bEncrypt,
                             CTextString const& encryptionUserPassword, CTextString const& ownerPassword,
                             int nPermissions, CTextString& userPassword)
{
    try {
        if (!OnSetConformance())
            return false;
        CString cryptFilter;
        CTextString owner;
        int nP = -1;
        if (bEncrypt) {
            userPassword = encryptionUserPassword;
            owner = ownerPassword;
            nP = nPermissions;
            // A new document is never encrypted with a broken cipher: AES-256, which
            // needs PDF 1.7; PDF/A output that is encrypted is PDF/A no more.
            CCompliance compliance = GetOutputDocument()->GetCompliance();
            if (compliance.IsPDFA())
                compliance = CCompliance(compliance.GetVersion());
            compliance.SetMinimalVersion(RUV::CMajorMinorVersion(1, 7));
            GetOutputDocument()->SetCompliance(compliance);
            cryptFilter = CString("AESV3");
        } else {
            userPassword = CTextString();
        }
        return CContextDocumentCopier::SaveAs(pStream, userPassword, owner, nP, 128, cryptFilter, cryptFilter);
    } catch (RUV::CContextError* pError) {
        ReportThrownContextError(GetErrorContext(), pError, c_nUnexpectedError);
    } catch (...) {
        RUV::IErrorContext::ReportError(GetErrorContext(), new RUV::CError(c_nUnexpectedError));
    }
    return false;
}

} // namespace PDF

namespace PDFOPT {

namespace {

unsigned short const c_szOptimized[] = {'o', 'p', 't', 'i', 'm', 'i', 'z', 'e', 'd', 0};

} // namespace

COptimizer::COptimizer(RUV::IErrorContext* pErrorContext) : PDF::COptimizer(pErrorContext) {}

COptimizer::~COptimizer() = default;

void COptimizer::SetMetadataSettings(TVorlexPdf_MetadataSettings* pSettings)
{
    m_pMetadataSettings = pSettings;
}

bool COptimizer::OnCopyDocumentMetadata()
{
    if (!m_pMetadataSettings)
        return PDF::COptimizer::OnCopyDocumentMetadata();
    if (m_bCopyMetadata) {
        // The default copy puts a new metadata object onto the output, so the history
        // entry goes onto that one: added before the copy, it would be dropped with the
        // object it was added to.
        if (!PDF::CDocumentCopierT<PDF::CObjectCopier>::OnCopyDocumentMetadata())
            return false;
        if (PDF::CMetadata* const pMetadata = GetOutputDocument()->GetMetadata())
            pMetadata->AddHistoryEvent(c_szOptimized, nullptr);
    }
    RUV::CObjectPtr<PDF::CMetadata> const pMetadata(GetOutputDocument()->GetMetadata());
    if (pMetadata)
        m_pMetadataSettings->Apply(pMetadata);
    return true;
}

} // namespace PDFOPT
