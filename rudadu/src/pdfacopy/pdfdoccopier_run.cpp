// The conversion run: opening the input through the validator, the conversion proper,
// the error observer that turns the copier's findings into events, the file-name guard
// and the input file's own events.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfacopy/pdffilesizelimiter.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstring>
#include <memory>
#include <optional>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errNoPages = 0x80410408u;
constexpr TPDFErrorCode c_errXfa = 0x80410117u;
constexpr TPDFErrorCode c_errCollection = 0x8041011Au;
constexpr TPDFErrorCode c_errStopped = 0x80410625u;
constexpr TPDFErrorCode c_msgCannotCreate = 0x06430004u;
constexpr TPDFErrorCode c_msgAbort = 0x06430007u;
constexpr TPDFErrorCode c_msgAbortCorrupt = 0x06430008u;

unsigned short const c_szConverted[] = {'c', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', 0};
unsigned short const c_szEmpty[] = {0};
unsigned short const c_szThe[] = {'t', 'h', 'e', ' ', 0};

using CEvents = CConversionEvents;

char const* ColorTypeName(int iType) noexcept
{
    switch (iType) {
    case 0:
        return "gray";
    case 1:
        return "RGB";
    case 2:
        return "CMYK";
    default:
        return "other";
    }
}

// Some annotation's missing appearance could not be generated: the validator says so
// directly where it keeps the finding, and through the object flag of the annotation.
bool AppearanceNotGenerated(CValidator const& validator, RUV::CBasicArray<int> const& flags)
{
    if (validator.GetDirectAnnotAppearance())
        return true;
    for (int const n : flags)
        if (n & CValidator::eObjFlagNoAppearance)
            return true;
    return false;
}

// Closes the output document when the run leaves it open, on every way out; during
// unwinding a size limit reached before makes further writes return nothing.
class COutputCloseGuard {
public:
    explicit COutputCloseGuard(CDocument* pDocument) noexcept : m_pDocument(pDocument) {}
    ~COutputCloseGuard()
    {
        try {
            if (m_pDocument && m_pDocument->IsOpen())
                m_pDocument->Close();
        } catch (RUV::IError* pError) {
            if (pError != RUV::CError::GetMemoryAllocateError())
                delete pError;
        } catch (...) {
        }
    }
    COutputCloseGuard(COutputCloseGuard const&) = delete;
    COutputCloseGuard& operator=(COutputCloseGuard const&) = delete;

private:
    CDocument* m_pDocument;
};

// Registers the converter with the input file's events for the guard's life, unless it
// was registered already.
class CListenerGuard {
public:
    CListenerGuard(CFile* pFile, CFileEventListener* pListener) : m_pFile(pFile), m_pListener(pListener)
    {
        m_bAdded = m_pFile && m_pFile->AddListener(m_pListener);
    }
    ~CListenerGuard()
    {
        if (m_bAdded)
            m_pFile->RemoveListener(m_pListener);
    }
    CListenerGuard(CListenerGuard const&) = delete;
    CListenerGuard& operator=(CListenerGuard const&) = delete;

private:
    CFile* m_pFile;
    CFileEventListener* m_pListener;
    bool m_bAdded = false;
};

} // namespace

// ---------------------------------------------------------------------------
// File-name guard

CFileNameGuard::CFileNameGuard(RUV::CBasicString<unsigned short>& name, TByteStream* pStream,
                               unsigned short const* szDefault, CFile* pFile)
    : m_name(name), m_saved(name), m_pFile(pFile)
{
    if (m_name.empty()) {
        char const* const szFileName = RUV::IsObjectAddress(pStream) ? pStream->GetFileName() : nullptr;
        if (szFileName && *szFileName)
            m_name = RUV::CStringAdapter<char, unsigned short>(szFileName);
        else
            m_name = szDefault;
    }
    if (m_pFile) {
        RUV::CStringAdapter<unsigned short, char> const text(m_name);
        m_pFile->SetFileName(text.data());
    }
}

CFileNameGuard::~CFileNameGuard()
{
    m_name = m_saved;
    if (m_pFile) {
        RUV::CStringAdapter<unsigned short, char> const text(m_saved);
        m_pFile->SetFileName(m_saved.empty() ? nullptr : text.data());
    }
}

CAFRefObjGuard::CAFRefObjGuard(CConverter* pConverter, CObjectPtr const& pOwner)
    : m_pConverter(pConverter), m_pSaved(pConverter->m_pAFRef)
{
    pConverter->m_pAFRef = pOwner;
}

CAFRefObjGuard::~CAFRefObjGuard()
{
    m_pConverter->m_pAFRef = m_pSaved;
}

// ---------------------------------------------------------------------------
// Error observer

RUV::CErrorHandler::TReportingLevel CErrorObserver::GetReportingLevel(RUV::CErrorHandler const* pHandler)
{
    if (!pHandler)
        return RUV::CErrorHandler::eReportErrors;
    switch (pHandler->GetReportingThreshold()) {
    case 0xF0000000u:
        return RUV::CErrorHandler::eReportNothing;
    case 0x80000000u:
        return RUV::CErrorHandler::eReportErrors;
    case 0x00008000u:
        return RUV::CErrorHandler::eReportWarnings;
    case 0:
        return RUV::CErrorHandler::eReportAll;
    default:
        // The base library's own line for a threshold no level stands for.
        if (RUV::Logging::ShouldLog("duzuru", RUV::Logging::error))
            RUV::Logging::LogV("duzuru", RUV::Logging::error, __FILE__, __LINE__, "GetReportingLevel", "ERROR.",
                               fmt::make_format_args());
        return RUV::CErrorHandler::eReportErrors;
    }
}

CErrorObserver::CErrorObserver(CConverter* pConverter)
    : m_pConverter(pConverter),
      m_pHandler(pConverter ? RUV::IErrorContext::GetErrorHandler(pConverter->GetErrorContext()) : nullptr)
{
    if (!m_pHandler)
        return;
    m_savedLevel = GetReportingLevel(m_pHandler);
    m_pNext = m_pHandler->GetObserver();
    m_pHandler->SetObserver(this);
    m_pHandler->SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
}

CErrorObserver::~CErrorObserver()
{
    if (!m_pHandler)
        return;
    m_pHandler->SetObserver(m_pNext);
    m_pHandler->SetReportingLevel(m_savedLevel);
}

void CErrorObserver::ErrorCallback(RUV::CContextError* pError)
{
    RUV::CAutoDisposePtr<RUV::CContextError> const owned(pError);
    if (!pError || !m_pConverter)
        return;
    TPDFErrorCode const code = pError->GetCode();
    bool const bError = (code & 0x80000000u) != 0;
    bool const bWarning = (code & 0x00008000u) != 0;
    if (!bError && !bWarning)
        return;
    switch (code) {
    case 0x00418312u:
    case 0x00418314u:
    case 0x00418316u:
    case 0x0041831Fu:
    case 0x00418320u:
        m_pConverter->OnConversionEvent(CEvents::eVisualDiff, CEvents::eNumberClipped, 0x06430204u);
        return;
    default:
        break;
    }
    if (code >= 0x00418300u && code < 0x00418321u)
        return;
    CEvents::TCode const metadataCode =
        dynamic_cast<CDocumentMetadataContextDescription const*>(m_pConverter->m_pContext) ? CEvents::eMetadataRemoved
                                                                                            : CEvents::eUnspecified;
    if (code == 0x0341853Fu) {
        m_pConverter->OnConversionEvent(CEvents::eMetadata, metadataCode, 0x06430D01u);
        return;
    }
    unsigned const nArea = (code >> 16) & 0x7FFFu;
    if (nArea == 0x0A09u) {
        m_pConverter->OnConversionEvent(CEvents::eMetadata, metadataCode, 0x06430D02u, "error",
                                        MessageOf(pError).data());
        return;
    }
    if (nArea == 0x0A11u)
        return;
    if (nArea == 0x0A08u) {
        m_pConverter->OnConversionEvent(CEvents::eMetadata, metadataCode, 0x06430D00u, "error",
                                        MessageOf(pError).data());
        return;
    }
    if (bError)
        m_pConverter->OnConversionEvent(CEvents::eCorrupt, CEvents::eUnspecified, 0x06430305u, "error",
                                        MessageOf(pError).data());
}

// ---------------------------------------------------------------------------
// The run

void CConverter::CFileEvent_RecoveredXRefTable(CFile*)
{
    OnConversionEvent(CEvents::eCorrupt, CEvents::eUnspecified, 0x06430301u);
}

CValidator* CConverter::DoOpen(TByteStream* pStream, CTextString const& password)
{
    CDocument* const pInput = GetInputDocument();
    pInput->SetOpenCollectionDocument(m_compliance.GetCompliance() < ePDF17);
    std::unique_ptr<CValidator> pValidator(OnCreateValidator(pInput));
    if (!pValidator)
        return nullptr;
    pValidator->SetPrepareToConvert(m_compliance.IsPDFA());
    pValidator->SetReportDetails(m_bReportValidation && m_bReportDetails);
    pValidator->SetReportSummary(m_bReportValidation && m_bReportSummary);
    pValidator->m_bStrictMode = m_bStrictMode;
    CInstalledFontFileCache::CScope const fonts(*m_pInstalledFontFiles);

    bool bOpened = false;
    {
        CListenerGuard const listener(pInput->GetFile(), this);
        CFileNameGuard const name(m_strInputName, pStream, m_szDefaultInputName, pInput->GetFile());

        // An input claiming a higher level of the target's part is validated against
        // its claim.
        CCompliance validate = m_compliance;
        if (RUV::IsObjectAddress(pStream)) {
            RUV::CAPIErrorHandler silent;
            CDocument probe(&silent);
            if (probe.Open(pStream, password, false)) {
                CCompliance const claimed(probe.GetClaimedCompliance());
                if (claimed.IsPDFA() && claimed.GetPDFAPart() == m_compliance.GetPDFAPart() &&
                    claimed.GetConformanceLevel() > m_compliance.GetConformanceLevel())
                    validate = claimed;
            }
            probe.Close();
            pStream->Reset();
        }
        bOpened = pValidator->Open(pStream, password, validate.GetCompliance());
    }
    if (!bOpened)
        return nullptr;
    return pValidator.release();
}

int CConverter::DoConvert(CValidator* pValidator, CByteStreamPtr const& pOutputStream)
{
    CDocument* const pInput = GetInputDocument();
    CDocument* const pOutput = GetOutputDocument();
    RUV::IErrorContext* const pContext = GetErrorContext();
    CInstalledFontFileCache::CScope const fonts(*m_pInstalledFontFiles);
    int nResult = eResultOk;
    try {
        if (!pValidator)
            throw new RUV::CError(c_errStopped, "reason", "the input is not open");
        if (pInput->GetPageCount() == 0)
            throw new RUV::CError(c_errNoPages);
        if (pInput->GetXFANeedsRendering())
            throw new RUV::CError(c_errXfa);
        int const nPart = m_compliance.GetPDFAPart();
        if (nPart == 1 && pInput->IsDummyCollectionCover())
            throw new RUV::CError(c_errCollection);

        // Signatures are dropped by the rules; each signed field is named once.
        if (pValidator->GetSigned()) {
            bool bNamed = false;
            PDFSIG::TSignatureFieldArray const fields = PDFSIG::CSignatureField::LoadSignatures(pInput);
            for (int i = 0; i < fields.size(); ++i) {
                RUV::CObjectPtr<PDFSIG::CSignatureField> const pField(fields[i]);
                if (!pField || !RUV::ObjectCast<PDFSIG::CSignedSignatureField*>(pField.get()))
                    continue;
                RUV::CValueGuard<std::int32_t> const page(m_iCurrentPage, 0);
                if (pField->IsVisible())
                    m_iCurrentPage = pField->GetPageNo(pInput);
                PDFSIG::TText description;
                PDFSIG::CSignatureExtensions::GetSignatureDescription(pField, description, '\'');
                if (description.empty())
                    continue;
                description.Prepend(c_szThe);
                OnConversionEvent(CEvents::eSignature, CEvents::eUnspecified, 0x06431200u, "signature",
                                  description.data());
                bNamed = true;
            }
            if (!bNamed)
                OnConversionEvent(CEvents::eSignature, CEvents::eUnspecified, 0x06431200u, "signature",
                                  "a signature");
        }

        RUV::CStringArray<char*> const& colorants = pValidator->GetInconsistentColorants();
        for (int i = 0; i < colorants.size(); ++i)
            OnConversionEvent(CEvents::eColorants, CEvents::eColorantsUnified, 0x06430501u, "name",
                              static_cast<char const*>(colorants[i]));

        if (nPart == 1 && pInput->IsCollection())
            OnConversionEvent(CEvents::eEmbeddedFileRemoved, CEvents::eCollectionConverted, 0x06431100u);

        int const nStructure = pValidator->GetTaggingFlags();
        m_bRemoveStructure = !IsStructureUsable(nStructure);
        if (m_bRemoveStructure && (nStructure & 4))
            OnConversionEvent(CEvents::eStructure, CEvents::eUnspecified, 0x06430E00u);

        pOutput->SetCompliance(m_compliance);

        CByteStreamPtr pStream = pOutputStream;
        if (m_nMaxOutputSize > 0)
            pStream = CByteStreamPtr(new CFileSizeLimiter(pOutputStream.get(), m_nMaxOutputSize));

        CFile* const pInputFile = pInput->GetFile();
        CString const id = pInputFile ? pInputFile->GetDocumentID() : CString();
        if (!pOutput->Create(pStream, CTextString(), CTextString(), -1, 128, nullptr, nullptr, id, true)) {
            // The name the output would have been shown with: the caller's, else the
            // stream's, else the default.
            CFileNameGuard const outputName(m_strOutputName, pOutputStream.get(), m_szDefaultOutputName, nullptr);
            RUV::IErrorContext::Report(pContext, c_msgCannotCreate, m_strOutputName.data());
            return eResultCannotCreate;
        }
        COutputCloseGuard const closeGuard(pOutput);
        CFileNameGuard const inputName(m_strInputName, pInputFile ? pInputFile->GetInputStream().get() : nullptr,
                                       m_szDefaultInputName, pInputFile);
        CFileNameGuard const outputName(m_strOutputName, pOutputStream.get(), m_szDefaultOutputName,
                                        pOutput->GetFile());

        CopyOutputIntent();
        if (m_pOutputIntentColorSpace) {
            OnConversionEvent(CEvents::eColorProfile, CEvents::eOutputIntentCopied, 0x06430400u, "cs",
                              ColorTypeName(m_iOutputIntentType));
        } else if (m_iOutputIntentProfile != -1 && m_aProfileFiles[m_iOutputIntentProfile]) {
            int const iType = m_iOutputIntentProfile;
            char const* const szFile = m_aProfileFiles[iType];
            CObjectPtr const pProfile = pOutput->SetOutputIntent(szFile);
            if (RUV::IsObjectAddress(pProfile.get())) {
                m_iOutputIntentType = iType;
                m_aProfileStreams.SetAt(iType, static_cast<RUV::IObject*>(pProfile.get()));
                m_pOutputIntentColorSpace = pOutput->CreateColorSpace(iType);
                OnConversionEvent(CEvents::eColorProfile, CEvents::eOutputIntentSet, 0x06430401u, "cs",
                                  ColorTypeName(iType), "file", BaseName(szFile));
            }
        }
        PrepareFonts();
        PrepareColorSpaces();
        PrepareEmbeddedFiles();
        if (nPart == 1)
            PrepareOCGs();

        CAFRefObjGuard const afRef(this, pOutput->GetCatalog());
        if (!Bind())
            throw new RUV::CError(c_errStopped, "reason", "the output cannot be written");
        CObjectPtr const& pInputCatalog = pInputFile->GetRootObject();
        CObjectPtr const& pOutputCatalog = pOutput->GetCatalog();
        if (RUV::IsObjectAddress(pInputCatalog.get()) && RUV::IsObjectAddress(pOutputCatalog.get()))
            pOutput->GetFile()->SetAssociation(pInputFile, pInputCatalog->GetObjNumber(),
                                               pOutputCatalog->GetObjNumber());

        {
            std::optional<CErrorObserver> observer(std::in_place, this);
            {
                RUV::CValueGuard<TKind> const kind(m_pCurrentNode, g_aInfoDict);
                CDocumentMetadataContextDescription const metadata(m_pContext);
                CopyDocumentMetadata();
            }
            if (!CopyPages(1, pInput->GetPageCount())) {
                RUV::CAPIErrorHandler* const pHandler = m_pHandler;
                unsigned short const* const szLast = pHandler ? pHandler->GetLastErrorMessage() : nullptr;
                RUV::IErrorContext::Report(pContext, c_msgAbort, szLast ? szLast : c_szEmpty);
                return eResultAborted;
            }
            m_iCurrentPage = 0;
            CopyCatalog();
        }

        if (AppearanceNotGenerated(*pValidator, m_aObjFlags))
            OnConversionEvent(CEvents::eVisualDiff, CEvents::eUnspecified, 0x06430206u);
        // An appearance made where the input had none shows what a reader may have drawn
        // otherwise.
        if (pValidator->GetAnnotAppearanceGenerated())
            OnConversionEvent(CEvents::eAnnotation, CEvents::eUnspecified, 0x0643020Bu);

        RUV::CBasicString<unsigned short> details;
        GetXmpMmHistoryDetails(details);
        if (CMetadata* const pMetadata = pOutput->GetMetadata())
            pMetadata->AddHistoryEvent(c_szConverted, details.data());

        if (!pOutput->Close()) {
            unsigned short const* const szLast = m_pHandler ? m_pHandler->GetLastErrorMessage() : nullptr;
            RUV::IErrorContext::Report(pContext, c_msgAbort, szLast ? szLast : c_szEmpty);
            nResult = eResultAborted;
        }
    } catch (RUV::CError const* pError) {
        nResult = eResultAborted;
        if (!pError) {
            RUV::IErrorContext::Report(pContext, c_msgAbortCorrupt);
            RUV::IErrorContext::ReportError(
                pContext, new RUV::CError(c_errStopped, "reason", "the file is corrupt and cannot be repaired"));
        } else {
            RUV::CBasicString<unsigned short> const message = MessageOf(const_cast<RUV::CError*>(pError));
            RUV::IErrorContext::Report(pContext, c_msgAbort, message.data());
            if (pError == RUV::CError::GetMemoryAllocateError())
                RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errStopped, "reason", message));
            else
                RUV::IErrorContext::ReportError(pContext, const_cast<RUV::CError*>(pError));
        }
    } catch (RUV::IError* pError) {
        nResult = eResultAborted;
        if (!pError) {
            RUV::IErrorContext::Report(pContext, c_msgAbortCorrupt);
            RUV::IErrorContext::ReportError(
                pContext, new RUV::CError(c_errStopped, "reason", "the file is corrupt and cannot be repaired"));
        } else {
            RUV::CBasicString<unsigned short> const message = MessageOf(pError);
            RUV::IErrorContext::Report(pContext, c_msgAbort, message.data());
            if (auto* const pContextError = dynamic_cast<RUV::CContextError*>(pError)) {
                RUV::IErrorContext::ReportError(pContext, pContextError);
            } else {
                RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errStopped, "reason", message));
                delete pError;
            }
        }
    } catch (...) {
        nResult = eResultAborted;
        RUV::IErrorContext::Report(pContext, c_msgAbortCorrupt);
        RUV::IErrorContext::ReportError(
            pContext, new RUV::CError(c_errStopped, "reason", "the file is corrupt and cannot be repaired"));
    }
    Close();
    return nResult;
}

bool CConverter::IsStructureUsable(int nStructure)
{
    if (nStructure == 4 || nStructure == 5)
        return true;
    if (nStructure != 0)
        return false;
    // Nothing defective and no content found: a document that says it is marked and has
    // a tree is tagged, its tree merely refers to no content (an empty parent tree).
    CFile* const pInput = GetInputFile();
    CObjectPtr const pCatalog = pInput ? pInput->GetRootObject() : CObjectPtr();
    CObjectPtr const pMarked = pCatalog->GetEntry("MarkInfo")->GetEntry("Marked");
    return pCatalog->GetEntry("StructTreeRoot")->IsDictionary() && pMarked->IsBoolean() && pMarked->GetBooleanValue();
}

} // namespace PDF
