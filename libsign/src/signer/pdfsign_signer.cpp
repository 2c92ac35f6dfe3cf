// The signer as an object: set-up, the copier hooks that change a full copy, warnings,
// field names and versions.
#include <libsign/signer/pdfsign_signer.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/schema/pdfcontext_annotation.h>
#include <rudadu/schema/pdfcontext_document.h>
#include <rudadu/schema/pdfcontext_forms.h>
#include <rudadu/schema/pdfcontext_nodes.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace PDFSIGN {

namespace {

// An Add or Sign call only records the session, configuration, field name, appearance and a mode;
// the work starts when a full copy reaches the catalog and OnCopyCatalog finds a mode set. Until
// then the copier calls the other hooks for each element, and they let the base class copy it,
// hand it a direct object instead, or answer with an empty handle. The hooks share flags:
// OnArrayObject clears m_bDropNeedAppearances when an appearance fails, and OnDictionaryElement
// reads it at the form. Signature fields are loaded from the output on first request and kept
// until Close.
template <class T>
bool Is(CTX::IContext const* pContext)
{
    return pContext && dynamic_cast<T const*>(pContext) != nullptr;
}

// Asked before a handle is dereferenced. It looks at the address alone, not at the kind of object,
// so callers still ask IsArray or IsDictionary where they need one.
bool IsPresent(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

} // namespace

// Converts in two passes, the first to measure and the second to write. A null input and a failed
// conversion both give an empty string, so callers cannot tell them from an empty text.
std::string Narrow(unsigned short const* sz)
{
    std::string out;
    if (!sz)
        return out;
    // A character the locale cannot hold becomes its compatibility form or '?': a warning
    // is never lost for one character.
    std::size_t const nNeeded = ruv_w2a_subst(nullptr, 0, sz, nullptr);
    if (nNeeded == 0)
        return out;
    out.resize(nNeeded);
    std::size_t const nWritten = ruv_w2a_subst(out.data(), out.size(), sz, nullptr);
    // The count includes the terminating zero, which std::string keeps by itself: "abc" in a
    // single-byte locale needs and writes 4, and the string is cut to 3.
    out.resize(nWritten > 0 ? nWritten - 1 : 0);
    return out;
}

// True when szOther is szName itself or a field below it in the dotted hierarchy. With szName
// "Form", both "Form" and "Form.Sig1" match but "Form1" does not; the arguments are therefore not
// interchangeable.
bool CompareFieldNames(unsigned short const* szName, unsigned short const* szOther)
{
    if (!szName || !szOther)
        return false;
    std::size_t i = 0;
    // A shorter szOther ends the loop in time: its terminator differs from the non-zero character
    // of szName, so nothing behind it is read.
    for (; szName[i] != 0; ++i)
        if (szOther[i] != szName[i])
            return false;
    return szOther[i] == 0 || szOther[i] == '.';
}

// Raises, never lowers. Version and level are compared separately: 1.4 with level 0 against a
// minimum of 1.7 with level 3 becomes 1.7 with level 3, while 2.0 keeps its version and still gets
// at least level 3.
void SetMinVersion(RUV::CMajorMinorVersion& version, int& nLevel, RUV::CMajorMinorVersion const& minimal,
                   int nMinimalLevel)
{
    if (version < minimal)
        version = minimal;
    if (nLevel < nMinimalLevel)
        nLevel = nMinimalLevel;
}

CSigner::CSigner(RUV::IErrorContext* pErrorContext, std::vector<SWarningHandlerA> const& handlersA,
                 std::vector<SWarningHandlerW> const& handlersW)
    : PDF::CContextDocumentCopier(pErrorContext), m_handlersA(handlersA), m_handlersW(handlersW)
{
    m_pPlug = new RUV::CErrorContextPlug(pErrorContext);
    m_pOutputDocument = std::make_unique<PDF::TBX::COutputDocument>(m_pPlug.get(), false);
    // The same document under a second name; m_pOutputDocument remains the owner.
    m_pOutput = m_pOutputDocument.get();
    SetKeepDocumentID(true);
    m_pOutputDocument->SetObjStmMapping(true);
}

CSigner::~CSigner()
{
    // The output refers to the input's objects until it is written: it ends first.
    if (m_pOutputDocument && m_pOutputDocument->IsOpen())
        m_pOutputDocument->Close();
    m_fields.Clear();
    m_pDSS = nullptr;
}

// Also the first step of AddDocMdpSignature and AddPreparedSignature, which replace the mode
// afterwards. There is one set of members, so a later call overwrites an earlier one instead of
// queuing a second signature.
bool CSigner::AddSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                           RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig, TText const& fieldName,
                           RUV::CObjectPtr<CAppearance> const& pAppearance)
{
    m_pSession = pSession;
    m_pSignatureConfig = pConfig;
    m_fieldName = fieldName;
    m_pAppearance = pAppearance;
    m_nMode = eModeSignature;
    return true;
}

bool CSigner::AddDocMdpSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                                 RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                 TText const& fieldName, int32_t nPermissions,
                                 RUV::CObjectPtr<CAppearance> const& pAppearance)
{
    AddSignature(pSession, pConfig, fieldName, pAppearance);
    m_nMdpPermissions = nPermissions;
    // Must follow AddSignature, which sets eModeSignature; in the other order the certification
    // would end up as an ordinary signature.
    m_nMode = eModeCertification;
    return true;
}

bool CSigner::AddTimestamp(RUV::CObjectPtr<SIG::CSession> const& pSession,
                           RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig, TText const& fieldName,
                           RUV::CObjectPtr<CAppearance> const& pAppearance)
{
    m_pSession = pSession;
    // Kept in a member of its own; m_pSignatureConfig stays as it was, so the mode decides which
    // of the two counts.
    m_pTimestampConfig = pConfig;
    m_fieldName = fieldName;
    m_pAppearance = pAppearance;
    m_nMode = eModeTimestamp;
    return true;
}

// Takes neither session nor configuration, since the field is only placed and nothing is signed.
bool CSigner::AddSignatureField(TText const& fieldName, RUV::CObjectPtr<CAppearance> const& pAppearance)
{
    m_fieldName = fieldName;
    m_pAppearance = pAppearance;
    m_nMode = eModeField;
    return true;
}

bool CSigner::AddPreparedSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                                   RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                   TText const& fieldName, RUV::CObjectPtr<CAppearance> const& pAppearance)
{
    AddSignature(pSession, pConfig, fieldName, pAppearance);
    // Set after AddSignature for the same reason as in AddDocMdpSignature.
    m_nMode = eModePrepared;
    return true;
}

// Takes no field name or appearance and leaves those members untouched: both belong to the earlier
// preparing step.
bool CSigner::SignPreparedSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                                    RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig)
{
    m_pSession = pSession;
    m_pSignatureConfig = pConfig;
    m_nMode = eModeSignPrepared;
    return true;
}

// Has to be called before the copy reaches the document metadata, where OnCopyDocumentMetadata
// applies the settings. Null leaves the copied metadata as it is.
void CSigner::SetMetadataSettings(IOutputMetadata* pSettings)
{
    m_pMetadataSettings = pSettings;
}

bool CSigner::Close()
{
    m_pDSS = nullptr;
    // The fields were loaded from the output document, so they are dropped before it closes.
    // Resetting the flag makes the next GetSignatureFields load again instead of returning an
    // emptied array.
    if (m_bFieldsLoaded) {
        m_fields.Clear();
        m_bFieldsLoaded = false;
    }
    if (m_pOutputDocument && m_pOutputDocument->IsOpen())
        m_pOutputDocument->Close();
    return PDF::CContextDocumentCopier::Close();
}

// The flag, not the array's size, tells whether loading took place, so a document without
// signature fields is not searched on every call. The reference is to the member itself, which
// Close empties.
PDF::PDFSIG::TSignatureFieldArray const& CSigner::GetSignatureFields()
{
    if (!m_bFieldsLoaded) {
        m_fields = PDF::PDFSIG::CSignatureField::LoadSignatures(GetOutputDocument());
        m_bFieldsLoaded = true;
    }
    return m_fields;
}

void CSigner::OnWarning(unsigned short const* szMessage, int32_t nCategory, unsigned short const* szContext)
{
    // The narrow copies are made once for all narrow handlers, and not at all when there are none.
    // They end with this block, so a handler that wants to keep the text must copy it.
    if (!m_handlersA.empty()) {
        std::string const message = Narrow(szMessage);
        std::string const context = Narrow(szContext);
        // An empty or null context reaches a narrow handler as null, but a null message as "". The
        // wide handlers below get both pointers unchanged.
        for (SWarningHandlerA const& h : m_handlersA)
            if (h.pFunction)
                h.pFunction(h.pContext, message.c_str(), nCategory, context.empty() ? nullptr : context.c_str());
    }
    for (SWarningHandlerW const& h : m_handlersW)
        if (h.pFunction)
            h.pFunction(h.pContext, szMessage, nCategory, szContext);
}

// --- Copier hooks -----------------------------------------------------------------------------

bool CSigner::OnCopyCatalog()
{
    // The base class goes first so that the output has its catalog before the signature is built.
    // With a mode set, the result of CreateSignature becomes the result of the hook, so a failed
    // signature fails this step of the copy.
    bool const bCopied = PDF::CContextDocumentCopier::OnCopyCatalog();
    if (bCopied && m_nMode != eModeNone)
        return CreateSignature(false);
    return bCopied;
}

bool CSigner::OnCopyDocumentMetadata()
{
    bool const bCopied = PDF::CContextDocumentCopier::OnCopyDocumentMetadata();
    // Applied after the base class has copied the metadata, so the settings work on the copied
    // values and are not overwritten by them.
    if (bCopied && m_pMetadataSettings) {
        PDF::CMetadata* const pMetadata = GetOutputDocument()->GetMetadata();
        if (pMetadata)
            m_pMetadataSettings->Apply(RUV::CObjectPtr<PDF::CMetadata>(pMetadata));
    }
    return bCopied;
}

PDF::CObjectPtr CSigner::OnDictionaryElement(char const* szKey, PDF::CObjectPtr const& pValue)
{
    CTX::IContext const* const pContext = GetContext();
    if (szKey && IsPresent(pValue)) {
        if (Is<CTX::CPage>(pContext) && std::strcmp(szKey, "Annots") == 0 &&
            pValue->IsReference()) {
            // The page holds its annotation array directly, so that the signer can add to it.
            PDF::CObjectPtr const pArray = pValue->GetValueObject();
            if (IsPresent(pArray) && pArray->IsArray())
                return PDF::CContextDocumentCopier::OnDictionaryElement(szKey, pArray);
        }
        // The same for the entries of a resource dictionary: /Font 7 0 R becomes /Font << ... >>.
        // Streams are left out because PDF requires a stream to be an indirect object.
        if (Is<CTX::CResources>(pContext) && pValue->IsReference()) {
            PDF::CObjectPtr const pDirect = pValue->GetValueObject();
            if (IsPresent(pDirect) && !pDirect->IsStream())
                return PDF::CContextDocumentCopier::OnDictionaryElement(szKey, pDirect);
        }
        // Depends on the flag as it stands when the form is copied: an appearance that failed in
        // OnArrayObject before then has cleared it, and the entry stays.
        if (Is<CTX::CAcroForm>(pContext) && m_bDropNeedAppearances &&
            std::strcmp(szKey, "NeedAppearances") == 0)
            return PDF::CObjectPtr();
    }
    return PDF::CContextDocumentCopier::OnDictionaryElement(szKey, pValue);
}

// Under eRemovalAll, leaves out signature fields that carry no signature. Arrays of widgets and
// arrays of form fields are both filtered, so a field does not disappear from the form yet remain
// on its page, or the reverse.
PDF::CObjectPtr CSigner::OnArrayElement(int nIndex, PDF::CObjectPtr const& pElement)
{
    if (m_nRemoval == eRemovalAll && IsPresent(pElement)) {
        CTX::IContext const* const pContext = GetContext();
        CTX::CArray const* const pArray = CTX::AsArray(pContext);
        CTX::IContext const* const pElementContext = pArray ? pArray->Get(nIndex, pElement.get()) : nullptr;
        if (Is<CTX::CWidgetAnnot>(pElementContext) || Is<CTX::CFormField>(pElementContext)) {
            // FT and V may stand on a parent field instead of the widget, so both are looked up
            // with inheritance; reading the element alone would miss such a widget.
            PDF::CObject* const pType = PDF::CWidgetAnnotation::GetInheritedAttr(pElement.get(), "FT", nullptr);
            if (pType && pType->NameIs("Sig")) {
                PDF::CObject* const pValue = PDF::CWidgetAnnotation::GetInheritedAttr(pElement.get(), "V", nullptr);
                // A signed field has its signature dictionary as V and is copied normally. A
                // missing V, or one of another type, marks the field as unsigned.
                if (!pValue || !pValue->IsDictionary())
                    return PDF::CObjectPtr();
            }
        }
    }
    return PDF::CContextDocumentCopier::OnArrayElement(nIndex, pElement);
}

bool CSigner::GetSignatureDescription(PDF::CObjectPtr const& pWidget, PDF::CTextString& description)
{
    if (!IsPresent(pWidget))
        return false;
    PDF::CObjectPtr pField = pWidget;
    // Widget and field may be one dictionary or parent and child. Only one level up is tried; if
    // neither names Sig, the widget itself is passed on.
    if (!pField->GetEntry("FT")->NameIs("Sig")) {
        PDF::CObjectPtr const pParent = pWidget->GetEntry("Parent");
        if (pParent->GetEntry("FT")->NameIs("Sig"))
            pField = pParent;
    }
    RUV::CObjectPtr<PDF::PDFSIG::CSignatureField> const pSignatureField(
        PDF::PDFSIG::CSignatureField::Create(GetInputDocument(), pField));
    TText text;
    // An empty text counts as no description. On false the caller's description is left unchanged.
    if (!PDF::PDFSIG::CSignatureExtensions::GetSignatureDescription(pSignatureField, text, '"') || text.empty())
        return false;
    description = PDF::CTextString(text.data());
    return true;
}

PDF::CObjectPtr CSigner::OnArrayObject(PDF::CObjectPtr const& pObject)
{
    // An annotation array of a page (a page is being copied) while the form asks for
    // appearances: the copied annotations stay in memory until their appearances exist.
    if (!m_bRegenerateAppearances || !Is<CTX::CAnnotArray>(GetContext()) || GetCurrentPage() == 0)
        return PDF::CContextDocumentCopier::OnArrayObject(pObject);
    // The previous setting is put back on both ways out, also when the base class throws;
    // otherwise the rest of the copy would run with storing switched off.
    bool const bStore = GetStore();
    SetStore(false);
    PDF::CObjectPtr pCopy;
    try {
        pCopy = PDF::CContextDocumentCopier::OnArrayObject(pObject);
    } catch (...) {
        SetStore(bStore);
        throw;
    }
    SetStore(bStore);
    if (!IsPresent(pCopy) || !pCopy->IsArray())
        return pCopy;
    PDF::InstallAnnotationClasses();
    for (int i = 0; i < pCopy->GetSize(); ++i) {
        PDF::CObjectPtr const pElement = pCopy->GetAt(i);
        if (!IsPresent(pElement) || !pElement->IsDictionary())
            continue;
        RUV::CObjectPtr<PDF::CAnnotation> const pAnnotation(
            PDF::CAnnotation::Create(pElement.get(), GetOutputDocument()));
        if (pAnnotation && pAnnotation->IsVisible(false) && !pAnnotation->IsLink() && !pAnnotation->IsPopup()) {
            PDF::CRect const& rect = pAnnotation->GetRect();
            // A rectangle of [0 0 0 0], as an invisible signature has, leaves no area to draw in,
            // so no appearance is attempted.
            bool const bEmpty = rect.left == 0 && rect.bottom == 0 && rect.right == 0 && rect.top == 0;
            char const* const szState = pAnnotation->GetAppearanceState();
            bool const bHasAppearance = pAnnotation->GetAppearance(PDF::eAnnotAPNormal, szState) ||
                                        pAnnotation->GetAppearance(PDF::eAnnotAPRollover, szState) ||
                                        pAnnotation->GetAppearance(PDF::eAnnotAPDown, szState);
            auto* const pWidget = dynamic_cast<PDF::CWidgetAnnotation*>(pAnnotation.get());
            bool const bVariable = pWidget && pWidget->IsVariableText();
            // Variable text is drawn again even over an existing appearance, which may not show
            // the current value. Other annotations are drawn only when the normal, rollover and
            // down appearances are all missing: a stamp that has one keeps it.
            if (!bEmpty && (!bHasAppearance || bVariable)) {
                if (pAnnotation->CreateAppearance(PDF::eAnnotAPNormal, szState, true)) {
                    // The annotation writes what it made into its dictionary.
                    pAnnotation->Store(GetOutputDocument());
                } else {
                    RUV_LOG_ERROR("Error creating appearance for annotation {:d} on page {:d}.",
                                  pElement->GetObjNumber(), GetCurrentPage());
                    // One failure is enough to keep NeedAppearances for the whole form, so that a
                    // viewer still builds what could not be made here.
                    m_bDropNeedAppearances = false;
                }
            }
        }
        // Makes up for the storing that was switched off during the copy. It applies to indirect
        // annotations that needed no new appearance too; direct ones are part of the array and go
        // with it.
        if (pElement->IsReference())
            pElement->Store(true);
    }
    return pCopy;
}

} // namespace PDFSIGN
