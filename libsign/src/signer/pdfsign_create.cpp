// The signature operation: the field (found or made), its widget and its appearance,
// the signature dictionary with its placeholders, the certification objects, the byte
// range, the hash over the signed bytes and the value patched in.
#include <libsign/signer/pdfsign_signer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfextensions.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfsigplaceholder.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvlibrary.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace PDFSIGN {

namespace {

// Carries out one signature operation on an output document: adding an empty field, placing a
// signature or a prepared placeholder, certifying, or signing a placeholder made earlier.
// CreateSignature leads; it gets the field from FindOrCreateField, reserves room for the value,
// builds the signature dictionary, has the document written and ends in HashAndSign. The order is
// fixed by the file format: the room must be known before writing, the byte range only after it,
// and the hash covers the written bytes including that range. m_nMode selects the steps, and the
// signature configuration is preferred to the time-stamp configuration.
constexpr TPDFErrorCode c_errIllegalArgument = 0x80300103u;
constexpr TPDFErrorCode c_errNotFound = 0x80300105u;
constexpr TPDFErrorCode c_errSignatureTooLong = 0x85410004u;
// Room of a generated name: "Signature" and up to twenty digits.
constexpr int c_nNameRoom = 21;

bool IsPresent(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

PDF::CObjectPtr Int(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

PDF::CObjectPtr Text(unsigned short const* sz)
{
    return PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString(sz)));
}

PDF::CObjectPtr Text(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString(sz)));
}

// Widens byte by byte without decoding. The cast to unsigned char keeps bytes from 0x80 up from
// being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9. Null gives an empty text.
TText Utf16(char const* sz)
{
    TText text;
    for (; sz && *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

TText Join(std::initializer_list<TText> parts)
{
    TText text;
    for (TText const& part : parts)
        text += part.data();
    return text;
}

bool HasText(unsigned short const* sz)
{
    return sz && *sz;
}

// A new indirect dictionary in the document's file.
PDF::CObjectPtr NewDictionary(PDF::CDocument* pDocument)
{
    PDF::CObjectPtr const p = pDocument->GetFile()->CreateObject(0, 0, 0);
    if (IsPresent(p))
        p->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject()));
    return p;
}

// Marks the object that holds a changed direct container changed.
void MarkChanged(PDF::CObjectPtr const& pContainer, PDF::CObjectPtr const& pHolder,
                 PDF::CObjectPtr const& pCatalog)
{
    // Only an indirect object is written again on its own, so the mark goes to the nearest one
    // around the change: the container itself, else its holder, else the catalog.
    if (pContainer->IsReference())
        pContainer->SetDirty(true);
    else if (IsPresent(pHolder) && pHolder->IsReference())
        pHolder->SetDirty(true);
    else
        pCatalog->SetDirty(true);
}

} // namespace

void CSigner::Fail(TPDFErrorCode nCode, TText const& message)
{
    RUV::IErrorContext::ReportError(GetErrorContext(), new RUV::CError(nCode, "error", message));
}

void CSigner::Fail(TPDFErrorCode nCode, char const* szMessage)
{
    Fail(nCode, Utf16(szMessage));
}

void CSigner::ReportLastError()
{
    // Take hands the pending error over, so it must be passed on or deleted here. Without one a
    // general code is reported, so the failure still reaches the context.
    RUV::IError* const pError = RUV::IError::s_lastError.Take();
    if (!pError) {
        RUV::IErrorContext::ReportError(GetErrorContext(), new RUV::CError(0x8030FFFFu));
        return;
    }
    if (auto* const pContextError = dynamic_cast<RUV::CContextError*>(pError)) {
        RUV::IErrorContext::ReportError(GetErrorContext(), pContextError);
        return;
    }
    // Message and code are copied out before the error is deleted, and a new error is built from
    // the copies.
    unsigned short szMessage[1024] = {};
    pError->FormatMessage(szMessage, 1024);
    TPDFErrorCode const nCode = pError->GetCode();
    delete pError;
    Fail(nCode, TText(szMessage));
}

// There are three ways through. Signing a prepared signature picks an existing field and fills
// pPrepared; a field name given outside eModeField must match an existing unsigned field;
// otherwise a new field is made. bNewField becomes true only in the third, and pPage is not filled
// in the first.
bool CSigner::FindOrCreateField(bool bNewDictionary, PDF::CObjectPtr& pField, PDF::CObjectPtr& pWidget,
                                PDF::CObjectPtr& pPage, bool& bNewField, PDF::CObjectPtr& pPrepared)
{
    PDF::CDocument* const pDocument = GetOutputDocument();
    PDF::PDFSIG::TSignatureFieldArray const& fields = GetSignatureFields();
    bNewField = false;

    if (m_nMode == eModeSignPrepared) {
        // The loop ends with the first prepared signature behind the last completed one; unsigned
        // fields are passed over. For a completed one followed by prepared A and B the result is
        // A; for prepared A followed by a completed one there is none.
        PDF::PDFSIG::CSignedSignatureField* pCandidate = nullptr;
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            auto* const pSigned = dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(fields[i]);
            if (!pSigned)
                continue;
            if (pSigned->IsPreparedSignature()) {
                if (!pCandidate)
                    pCandidate = pSigned;
            } else {
                // A later completed signature normally covers the bytes of an earlier placeholder,
                // so filling that one in would change signed bytes.
                pCandidate = nullptr;
            }
        }
        if (!pCandidate) {
            Fail(c_errNotFound, "Unable to find prepared signature.");
            return false;
        }
        if (!dynamic_cast<PDF::PDFSIG::CDocumentSignature*>(pCandidate)) {
            Fail(c_errIllegalArgument, "Unable to sign prepared signature because it is not a document signature.");
            return false;
        }
        pField = pCandidate->GetFieldDictionary();
        pWidget = pCandidate->GetWidget();
        pPrepared = pCandidate->GetSignatureDictionary();
        return true;
    }

    // In eModeField the name is that of a field to create. In the other modes it names a field
    // that must exist, and a missing one is not created.
    if (m_nMode != eModeField && !m_fieldName.empty()) {
        PDF::PDFSIG::CSignatureField* pFound = nullptr;
        for (int i = 0; i < static_cast<int>(fields.size()) && !pFound; ++i) {
            TText const name = fields[i]->GetFieldName();
            if (name.size() == m_fieldName.size() &&
                std::equal(name.data(), name.data() + name.size(), m_fieldName.data()))
                pFound = fields[i];
        }
        TText const quoted = Join({Utf16("'"), m_fieldName, Utf16("'")});
        if (!pFound) {
            Fail(c_errNotFound, Join({Utf16("Unable to find signature field "), quoted, Utf16(".")}));
            return false;
        }
        // A prepared placeholder is a CSignedSignatureField as well, as the loop above shows, so a
        // field holding one is refused here too.
        if (dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(pFound)) {
            Fail(c_errIllegalArgument, Join({Utf16("The signature field "), quoted, Utf16(" is already signed.")}));
            return false;
        }
        int const nPage = pFound->GetPageNo(pDocument);
        if (nPage > 0) {
            PDF::CPage page = pDocument->GetPage(nPage);
            pPage = static_cast<PDF::CObjectPtr const&>(page);
        }
        if (nPage == 0 || !IsPresent(pPage)) {
            std::string const cycle = pDocument->DescribePageTreeCycle();
            Fail(c_errNotFound, Join({Utf16("Unable to find page of signature field "), quoted,
                                      Utf16(cycle.empty() ? "." : (": " + cycle + ".").c_str())}));
            return false;
        }
        pField = pFound->GetFieldDictionary();
        pWidget = pFound->GetWidget();
        // Field and widget can be one merged dictionary; the field then serves as its own widget.
        if (!IsPresent(pWidget))
            pWidget = pField;
        return true;
    }
    (void)bNewDictionary;

    // A new field: the name given, or the first free Signature<n>.
    TText name = m_fieldName;
    if (!name.empty()) {
        // In PDF the '.' separates the levels of a full field name, so it cannot be part of a
        // single level.
        if (std::find(name.data(), name.data() + name.size(), static_cast<unsigned short>('.')) !=
            name.data() + name.size()) {
            Fail(c_errIllegalArgument, "The signature field name must not contain the '.' character.");
            return false;
        }
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            TText const other = fields[i]->GetFieldName();
            if (CompareFieldNames(name.data(), other.data())) {
                Fail(c_errIllegalArgument,
                     Join({Utf16("The signature field name '"), name, Utf16("' exists already.")}));
                return false;
            }
        }
    } else {
        // The names are collected once, as the search may go over them for several numbers. With
        // Signature1 and Signature3 taken, Signature2 is chosen.
        std::vector<TText> taken;
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
            taken.push_back(fields[i]->GetFieldName());
        for (unsigned long long n = 1;; ++n) {
            char sz[c_nNameRoom + 1];
            std::snprintf(sz, sizeof sz, "Signature%llu", n);
            TText const candidate = Utf16(sz);
            bool bTaken = false;
            for (TText const& other : taken)
                if (CompareFieldNames(candidate.data(), other.data()))
                    bTaken = true;
            if (!bTaken) {
                name = candidate;
                break;
            }
        }
    }

    // The last page is the default, and an appearance with a page number above 0 chooses its own.
    // Pages count from 1, so a number equal to the page count is still valid.
    int nPageNo = pDocument->GetPageCount();
    if (m_pAppearance && m_pAppearance->GetPageNo() > 0) {
        nPageNo = m_pAppearance->GetPageNo();
        if (nPageNo > pDocument->GetPageCount()) {
            Fail(c_errNotFound, ("Unable to find page " + std::to_string(nPageNo) + " for signature field.").c_str());
            return false;
        }
    }
    PDF::CPage page = pDocument->GetPage(nPageNo);
    pPage = static_cast<PDF::CObjectPtr const&>(page);
    if (!IsPresent(pPage)) {
        // A page the count promises but a cut cycle took away is named as such.
        std::string const cycle = pDocument->DescribePageTreeCycle();
        Fail(c_errNotFound, ("Unable to find page " + std::to_string(nPageNo) + " for signature field" +
                             (cycle.empty() ? std::string() : ": " + cycle) + ".")
                                .c_str());
        return false;
    }

    pField = NewDictionary(pDocument);
    if (!IsPresent(pField))
        return false;
    // Field and widget are made as one dictionary: FT and T belong to the field, Subtype, F and P
    // to the widget annotation. F 4 is the Print flag; CreateSignature replaces it by 132 when it
    // attaches a signature.
    pField->AddEntry("Type", Name("Annot"));
    pField->AddEntry("Subtype", Name("Widget"));
    pField->AddEntry("FT", Name("Sig"));
    pField->AddEntry("T", Text(name.data()));
    pField->AddEntry("F", Int(4));
    pField->AddEntry("P", pPage);
    pWidget = pField;
    bNewField = true;

    PDF::CObjectPtr const pCatalog = pDocument->GetCatalog();
    PDF::CObjectPtr pAcroForm = pCatalog->GetEntry("AcroForm");
    if (!IsPresent(pAcroForm) || !pAcroForm->IsDictionary()) {
        pAcroForm = NewDictionary(pDocument);
        pCatalog->AddEntry("AcroForm", pAcroForm);
    }
    PDF::CObjectPtr pFields = pAcroForm->GetEntry("Fields");
    if (!IsPresent(pFields) || !pFields->IsArray()) {
        pFields = new PDF::CArrayObject();
        pAcroForm->AddEntry("Fields", pFields);
    }
    // The field has to be listed twice: Fields makes it part of the form, and the page's Annots
    // makes its widget show on the page.
    pFields->Add(pField);
    MarkChanged(pFields, pAcroForm, pCatalog);

    PDF::CObjectPtr pAnnots = pPage->GetEntry("Annots");
    if (!IsPresent(pAnnots) || !pAnnots->IsArray()) {
        pAnnots = new PDF::CArrayObject();
        pPage->AddEntry("Annots", pAnnots);
    } else if (pAnnots->IsReference()) {
        // The page takes a copy of its array, so the shared array stays as it was.
        PDF::CObjectPtr const pCopy(new PDF::CArrayObject());
        for (int i = 0; i < pAnnots->GetSize(); ++i)
            pCopy->Add(pAnnots->GetAt(i));
        pAnnots = pCopy;
        pPage->AddEntry("Annots", pAnnots);
    }
    // pAnnots is now a direct array of this page, old, new or copied, so marking the page as
    // changed covers this addition.
    pAnnots->Add(pField);
    if (!IsPresent(pPage->GetEntry("Tabs")))
        pPage->AddEntry("Tabs", Name("S"));
    pPage->SetDirty(true);
    return true;
}

bool CSigner::CreateSignature(bool)
{
    // The range test relies on eModeSignature being the first and eModeSignPrepared the last mode
    // of the enumeration.
    if (m_nMode < eModeSignature || m_nMode > eModeSignPrepared) {
        Fail(c_errIllegalArgument, "Unknown signature operation.");
        return false;
    }
    // These flags sort the modes: eModeField writes no signature, eModeSignPrepared fills an
    // existing dictionary instead of making one, and eModeField and eModePrepared end without
    // computing a value.
    bool const bWritesDictionary = m_nMode != eModeField;
    bool const bNewDictionary = bWritesDictionary && m_nMode != eModeSignPrepared;
    bool const bComputeNow = m_nMode != eModeField && m_nMode != eModePrepared;
    PDF::CDocument* const pDocument = GetOutputDocument();
    PDF::CFile* const pFile = pDocument->GetFile();
    PDF::CObjectPtr const pCatalog = pDocument->GetCatalog();
    // Objects of a full copy that are written again here (page, form, field) go into new
    // object streams: a stream that holds an object twice is misread by some readers.
    for (PDF::TObjStmCategory nCategory = 0; nCategory < 9; ++nCategory)
        pFile->FlushObjectStream(nCategory);
    // A full copy has its catalog only now: the extension goes in here (the version was
    // raised before the file was begun).
    if (!m_bIncremental && m_nMode != eModeSignPrepared)
        ApplyVersionRule(m_minimalVersion, m_nEsicLevel);

    PDF::CObjectPtr pField;
    PDF::CObjectPtr pWidget;
    PDF::CObjectPtr pPage;
    PDF::CObjectPtr pPrepared;
    bool bNewField = false;
    if (!FindOrCreateField(bNewDictionary, pField, pWidget, pPage, bNewField, pPrepared))
        return false;

    // SigFlags: signatures exist (1) and the file is to be appended to only (2).
    {
        PDF::CObjectPtr pAcroForm = pCatalog->GetEntry("AcroForm");
        if (!IsPresent(pAcroForm) || !pAcroForm->IsDictionary()) {
            pAcroForm = NewDictionary(pDocument);
            pCatalog->AddEntry("AcroForm", pAcroForm);
        }
        PDF::CObjectPtr const pFlags = pAcroForm->GetEntry("SigFlags");
        // Bits are only added: an old 1 becomes 3 with a signature, and an old 3 stays 3 when just
        // a field is added. A missing or non-integer entry counts as 0.
        long long const nOld = IsPresent(pFlags) && pFlags->IsInteger() ? pFlags->Tell() : 0;
        long long const nNew = nOld | (bWritesDictionary ? 3 : 1);
        if (nNew != nOld) {
            pAcroForm->AddEntry("SigFlags", Int(nNew));
            if (!pAcroForm->IsReference())
                pCatalog->SetDirty(true);
        }
    }

    // One moment is taken for both the widget's appearance and the M entry, so the two agree.
    RUV::CDate signingDate;
    signingDate.SetLocalTime();

    // The widget's appearance, and a new field's rectangle.
    if (m_nMode != eModeSignPrepared && (bNewField || bNewDictionary) &&
        !CreateWidgetAppearance(pWidget, pPage, bNewField, signingDate))
        return false;

    // Prepare: the room to reserve.
    RUV::CObjectPtr<SIG::CPreparedSignature> pPreparedSignature;
    // The size of the value is needed before the dictionary is built, because the placeholder has
    // a fixed length in the written file and cannot grow. This step also guarantees a
    // configuration: with neither of the two nothing is prepared and the operation ends, so later
    // code may use m_pTimestampConfig untested when there is no m_pSignatureConfig.
    if (m_nMode != eModeField) {
        if (!m_pSession) {
            Fail(c_errIllegalArgument, "The cryptographic session is missing.");
            return false;
        }
        RUV::CObjectPtr<SIG::CDSS> const pStore(GetDss(bNewDictionary).get());
        if (m_pSignatureConfig)
            pPreparedSignature = m_pSession->PrepareSignature(m_pSignatureConfig, pStore);
        else if (m_pTimestampConfig)
            pPreparedSignature = m_pSession->PrepareTimestamp(m_pTimestampConfig, pStore);
        if (!pPreparedSignature) {
            ReportLastError();
            return false;
        }
    }

    PDF::CObjectPtr pContents;
    PDF::CObjectPtr pByteRange;
    PDF::CObjectPtr pSignature;
    if (bNewDictionary) {
        uint64_t const nSize = pPreparedSignature->GetSize();
        // The limit is 65535 bytes for PDF/A-1 and 32767 for the other parts. A size of 40000
        // keeps PDF/A-1 but makes a PDF/A-2 document lose its conformance; the operation then goes
        // on with a warning, and the PDF version is kept.
        PDF::CCompliance const& compliance = pDocument->GetCompliance();
        if (compliance.IsPDFA()) {
            uint64_t const nLimit = compliance.GetPDFAPart() == 1 ? 65535u : 32767u;
            if (nSize > nLimit) {
                pDocument->SetCompliance(PDF::CCompliance(compliance.GetVersion()));
                OnWarning(Utf16("PDF/A conformance removed due to size of signature.").data(), eWarningPdfARemoved,
                          nullptr);
            }
        }
        // The byte range is tied to the contents object, whose place in the file is not known yet;
        // UpdateByteRange supplies the numbers after writing.
        pContents = new PDF::CContentsObject(-1, static_cast<unsigned int>(nSize));
        pByteRange = new PDF::CByteRangeObject(pContents);
        pSignature = NewDictionary(pDocument);
        if (!IsPresent(pSignature))
            return false;
        // The guard lives to the end of this block, so it spans the entries added here and is gone
        // before the document is flushed.
        PDF::CLockingStoreGuard const lock(pSignature, false);
        pSignature->AddEntry("Filter", Name("Adobe.PPKLite"));
        pSignature->AddEntry("Contents", pContents);
        pSignature->AddEntry("ByteRange", pByteRange);
        if (m_pSignatureConfig) {
            char const* const szSubFilter = m_pSignatureConfig->GetSubFilter();
            pSignature->AddEntry("SubFilter", Name(szSubFilter ? szSubFilter : ""));
            pSignature->AddEntry("Type", Name("Sig"));
            if (HasText(m_pSignatureConfig->GetName()))
                pSignature->AddEntry("Name", Text(m_pSignatureConfig->GetName()));
            pSignature->AddEntry("M", static_cast<PDF::CObjectPtr>(PDF::CDate(signingDate)));
            if (HasText(m_pSignatureConfig->GetLocation()))
                pSignature->AddEntry("Location", Text(m_pSignatureConfig->GetLocation()));
            if (HasText(m_pSignatureConfig->GetReason()))
                pSignature->AddEntry("Reason", Text(m_pSignatureConfig->GetReason()));
            if (HasText(m_pSignatureConfig->GetContactInfo()))
                pSignature->AddEntry("ContactInfo", Text(m_pSignatureConfig->GetContactInfo()));
        } else {
            // The RFC 3161 token carries its own time, so no M entry and no signer texts are
            // written for a time-stamp.
            pSignature->AddEntry("SubFilter", Name("ETSI.RFC3161"));
            pSignature->AddEntry("Type", Name("DocTimeStamp"));
            pSignature->AddEntry("V", Int(0));
        }
        {
            PDF::CObjectPtr const pApp(new PDF::CDictionaryObject());
            RUV::CLibrary* const pLibrary = RUV::CLibrary::GetInstance();
            char const* const szProduct = pLibrary ? pLibrary->GetProductNameA() : nullptr;
            char const* const szVersion = pLibrary ? pLibrary->GetVersionA() : nullptr;
            pApp->AddEntry("Name", Name(szProduct ? szProduct : "libVorlexSdk"));
            pApp->AddEntry("REx", Text(szVersion ? szVersion : ""));
            PDF::CObjectPtr const pBuild(new PDF::CDictionaryObject());
            pBuild->AddEntry("App", pApp);
            pSignature->AddEntry("Prop_Build", pBuild);
        }
        if (m_nMode == eModeCertification) {
            // The name is asked of the field itself, since m_fieldName is empty when the name was
            // generated.
            TText const fieldName =
                RUV::CObjectPtr<PDF::PDFSIG::CSignatureField>(PDF::PDFSIG::CSignatureField::Create(pDocument, pField))
                    ->GetFieldName();
            PDF::CObjectPtr const pDocParams(new PDF::CDictionaryObject());
            pDocParams->AddEntry("Type", Name("TransformParams"));
            pDocParams->AddEntry("P", Int(m_nMdpPermissions));
            pDocParams->AddEntry("V", Name("1.2"));
            PDF::CObjectPtr const pDocRef = NewDictionary(pDocument);
            pDocRef->AddEntry("Type", Name("SigRef"));
            pDocRef->AddEntry("TransformMethod", Name("DocMDP"));
            pDocRef->AddEntry("TransformParams", pDocParams);
            pDocRef->AddEntry("Data", pCatalog);
            auto const fieldList = [&] {
                PDF::CObjectPtr const p(new PDF::CArrayObject());
                p->Add(Text(fieldName.data()));
                return p;
            };
            PDF::CObjectPtr const pFieldParams(new PDF::CDictionaryObject());
            pFieldParams->AddEntry("Type", Name("TransformParams"));
            pFieldParams->AddEntry("Action", Name("Include"));
            pFieldParams->AddEntry("Fields", fieldList());
            pFieldParams->AddEntry("V", Name("1.2"));
            PDF::CObjectPtr const pFieldRef = NewDictionary(pDocument);
            pFieldRef->AddEntry("Type", Name("SigRef"));
            pFieldRef->AddEntry("TransformMethod", Name("FieldMDP"));
            pFieldRef->AddEntry("TransformParams", pFieldParams);
            pFieldRef->AddEntry("Data", pCatalog);
            PDF::CObjectPtr const pReference(new PDF::CArrayObject());
            pReference->Add(pDocRef);
            pReference->Add(pFieldRef);
            pSignature->AddEntry("Reference", pReference);
            pSignature->AddEntry("V", Int(1));
            // The lock repeats the FieldMDP choice on the field: same action, same single field
            // name.
            PDF::CObjectPtr const pLock = NewDictionary(pDocument);
            pLock->AddEntry("Type", Name("SigFieldLock"));
            pLock->AddEntry("Action", Name("Include"));
            pLock->AddEntry("Fields", fieldList());
            pField->AddEntry("Lock", pLock);
            // The DocMDP entry in Perms is what marks a signature as the certifying one. An
            // existing Perms dictionary is extended, not replaced.
            PDF::CObjectPtr pPerms = pCatalog->GetEntry("Perms");
            if (!IsPresent(pPerms) || !pPerms->IsDictionary()) {
                pPerms = NewDictionary(pDocument);
                pCatalog->AddEntry("Perms", pPerms);
            }
            pPerms->AddEntry("DocMDP", pSignature);
            if (!pPerms->IsReference())
                pCatalog->SetDirty(true);
        }
        pField->AddEntry("V", pSignature);
        // 132 is 128 + 4, Locked and Print: a viewer should not let the widget be moved or
        // deleted, and prints it.
        pField->AddEntry("F", Int(132));
    }

    // -1 marks a number that is not known. When hashing, HashAndSign refuses it as the first
    // length or the second offset, and takes it as "up to the end of the file" for the second
    // length.
    long long aRange[4] = {-1, -1, -1, -1};
    if (m_nMode == eModeSignPrepared) {
        PDF::CObjectPtr const pRange = pPrepared->GetEntry("ByteRange");
        for (int i = 0; i < 4; ++i) {
            PDF::CObjectPtr const p = pRange->GetAt(i);
            if (IsPresent(p) && p->IsInteger())
                aRange[i] = p->Tell();
        }
    }

    if (m_nMode != eModeSignPrepared) {
        // The changes from here on must be complete before Flush. Signing a prepared placeholder
        // skips them, since that way ends with a value patched in place and without a Flush.
        UpdateDSS();
        for (PDF::CObjectPtr const& p : {pField, pWidget, pPage, pCatalog})
            if (IsPresent(p) && p->IsReference())
                p->SetDirty(true);
        pDocument->SetModified(true);
        if (bNewDictionary) {
            TText parameters;
            if (m_pSignatureConfig) {
                unsigned short const* const szName = m_pSignatureConfig->GetName();
                parameters = Join({Utf16("Created document signature of '"), TText(szName ? szName : Utf16("").data()),
                                   Utf16("'")});
            } else {
                parameters = Utf16("Created document time-stamp");
            }
            if (PDF::CMetadata* const pMetadata = pDocument->GetMetadata())
                pMetadata->AddHistoryPostEvent(Utf16("signed").data(), parameters.data());
        }
        // The extension entries must be in place before Flush writes the document. A prepared
        // placeholder gets none, as no value is computed for it now.
        if (bComputeNow && pDocument->GetCompliance().GetVersion().GetMajor() == 2) {
            PDF::CStandardExtensions extensions(pDocument);
            bool const bSha3 = m_pSignatureConfig ? m_pSignatureConfig->HasSHA3() : m_pTimestampConfig->HasSHA3();
            if (bSha3)
                extensions.AddIsoExtension(PDF::eIsoExtension32001);
            if (m_pSignatureConfig && m_pSignatureConfig->HasECDSA())
                extensions.AddIsoExtension(PDF::eIsoExtension32002);
        }
    }

    if (bNewDictionary) {
        // Offsets exist only once the document is written: Flush comes first, then the byte range
        // is patched with the real numbers, and then they are read back for hashing.
        if (!pDocument->Flush())
            return false;
        if (!pFile->UpdateByteRange(pByteRange)) {
            RUV_LOG_ERROR("Failed to update byte range.");
            return false;
        }
        for (int i = 0; i < 4; ++i)
            aRange[i] = pByteRange->GetAt(i)->Tell();
        // A prepared document is finished here, with placeholder and byte range in the file but no
        // value.
        if (m_nMode == eModePrepared)
            return true;
    } else if (m_nMode == eModeField) {
        // Field mode leaves its objects marked as changed and does not flush them here.
        return true;
    }
    return HashAndSign(pContents, aRange, pPreparedSignature);
}

// Hashes the two signed ranges, has the session make the value and writes it into the gap between
// them. aRange holds offset and length of the first range, then of the second. pContents is empty
// when the placeholder comes from an earlier file.
bool CSigner::HashAndSign(PDF::CObjectPtr const& pContents, long long const aRange[4],
                          RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared)
{
    PDF::CFile* const pFile = GetOutputDocument()->GetFile();
    char const* const szOID = m_pSignatureConfig ? m_pSignatureConfig->GetMessageDigestOID()
                                                 : m_pTimestampConfig->GetMessageDigestOID();
    RUV::CObjectPtr<SIG::CHash> pHash;
    // Without a digest OID no hash is made: the ranges are not read, and the session gets an empty
    // pHash.
    if (szOID) {
        pHash = m_pSession->CreateHash(szOID);
        if (!pHash) {
            ReportLastError();
            return false;
        }
        pFile->SyncInput();
        PDF::CByteStreamPtr const& pStream = pFile->GetInputStream();
        if (!pStream || !pStream->Reset()) {
            Fail(0x80300110u, "The written document cannot be read.");
            return false;
        }
        std::vector<unsigned char> buffer(std::max<uint64_t>(pStream->GetPreferredBufferSize(), 4096));
        // Adds nCount bytes from the current position to the hash; a negative count reads to the
        // end of the stream. Running out of data is a success only for a negative count, so a file
        // shorter than its byte range is an error.
        auto const feed = [&](long long nCount) {
            while (nCount != 0) {
                uint64_t const nWant =
                    nCount < 0 ? buffer.size() : std::min<uint64_t>(buffer.size(), static_cast<uint64_t>(nCount));
                uint64_t const nRead = pStream->Read(buffer.data(), nWant);
                if (nRead == 0)
                    return nCount < 0;
                if (!pHash->AddData(buffer.data(), static_cast<unsigned long>(nRead)))
                    return false;
                if (nCount > 0)
                    nCount -= static_cast<long long>(nRead);
            }
            return true;
        };
        // After Reset the stream stands at its start, where the first range begins. With {0, 1000,
        // 5002, 800} the bytes 0 to 999 and 5002 to 5801 are hashed. The 4002 bytes between them,
        // the placeholder with its brackets, are left out, so the value can be written later
        // without changing the hash.
        bool bRead = aRange[1] >= 0 && feed(aRange[1]);
        bRead = bRead && aRange[2] >= 0 && pStream->Seek(aRange[2]) && feed(aRange[3] < 0 ? -1 : aRange[3]);
        if (!bRead) {
            Fail(0x80300110u, "The signed bytes of the written document cannot be read.");
            return false;
        }
    }
    RUV::CObjectPtr<SIG::CSignature> const pValue =
        m_pSignatureConfig ? m_pSession->CreateSignature(m_pSignatureConfig, pPrepared, pHash)
                           : m_pSession->CreateTimestamp(m_pTimestampConfig, pPrepared, pHash);
    if (!pValue) {
        ReportLastError();
        return false;
    }
    // For an earlier file's placeholder the capacity follows from the gap, less two brackets, at
    // two hex digits a byte. With {0, 1000, 5002, 800} that is (5002 - 0 - 1000 - 2) / 2 = 2000
    // bytes.
    long long const nCapacity = pContents ? static_cast<PDF::CContentsObject*>(pContents.get())->GetCapacity()
                                          : (aRange[2] - aRange[0] - aRange[1] - 2) / 2;
    // Checked before a byte is patched, since a longer value would run over the bytes behind the
    // placeholder, which belong to the signed range.
    if (static_cast<long long>(pValue->GetSize()) > nCapacity || nCapacity < 0) {
        RUV::IErrorContext::ReportError(GetErrorContext(),
                                        new RUV::CError(c_errSignatureTooLong, "l1", static_cast<long long>(pValue->GetSize()),
                                                        "l2", nCapacity));
        return false;
    }
    if (pContents) {
        // The cast holds because CreateSignature made this object as a CContentsObject. The value
        // is set in memory first, and UpdateSignature then brings it into the file.
        static_cast<PDF::CContentsObject*>(pContents.get())
            ->GetValue()
            .Copy(pValue->GetData(), static_cast<int>(pValue->GetSize()));
        return pFile->UpdateSignature(pContents);
    }
    // A prepared placeholder written by an earlier file: its digits are replaced in place.
    static char const c_szDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(pValue->GetSize() * 2);
    for (uint64_t i = 0; i < pValue->GetSize(); ++i) {
        unsigned char const c = pValue->GetData()[i];
        hex.push_back(c_szDigits[c >> 4]);
        hex.push_back(c_szDigits[c & 15]);
    }
    pFile->SyncInput();
    PDF::CByteStreamPtr const& pStream = pFile->GetInputStream();
    // The gap starts at aRange[0] + aRange[1] with '<', so the first digit is one further on: 1001
    // for a first range of 1000 bytes from 0. A value below the capacity leaves the remaining
    // digits of the placeholder as they were.
    if (!pStream || !pStream->Seek(aRange[0] + aRange[1] + 1) ||
        !pStream->WriteAll(reinterpret_cast<unsigned char const*>(hex.data()), hex.size())) {
        Fail(0x80300110u, "Failed to update signature.");
        return false;
    }
    return true;
}

} // namespace PDFSIGN
