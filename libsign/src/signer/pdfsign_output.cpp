// The signed output: an incremental update appended to the unchanged bytes of a signed
// input, or a full copy; version and "ESIC" extension, encryption, validation information.
#include <libsign/signer/pdfsign_signer.h>


#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvthrownerror.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

namespace PDFSIGN {

namespace {

constexpr TPDFErrorCode c_errIllegalArgument = 0x80300103u;
constexpr TPDFErrorCode c_errUnrenderedXfa = 0x80410117u;
constexpr TPDFErrorCode c_errSubsections = 0x0341860Cu;
constexpr TPDFErrorCode c_errUnknown = 0x8030FFFFu;

bool IsPresent(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

TText Utf16(char const* sz)
{
    TText text;
    for (; sz && *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

bool SameText(PDF::CTextString const& a, PDF::CTextString const& b)
{
    unsigned short const* pa = a;
    unsigned short const* pb = b;
    if (!pa || !pb)
        return (!pa || !*pa) && (!pb || !*pb);
    for (; *pa && *pa == *pb; ++pa, ++pb) {
    }
    return *pa == *pb;
}

bool IsEmptyText(PDF::CTextString const& text)
{
    unsigned short const* p = text;
    return !p || !*p;
}

// Whether a field of the form holds a signature dictionary; the walk is bounded and each
// dictionary is visited once.
bool HasSignedField(PDF::CObjectPtr const& pFields)
{
    constexpr std::size_t c_nMaxNodes = 100000;
    std::vector<PDF::CObjectPtr> stack;
    std::unordered_set<int> seen;
    if (IsPresent(pFields) && pFields->IsArray())
        for (int i = 0; i < pFields->GetSize() && stack.size() < c_nMaxNodes; ++i)
            stack.push_back(pFields->GetAt(i));
    std::size_t nVisited = 0;
    while (!stack.empty() && nVisited < c_nMaxNodes) {
        PDF::CObjectPtr const pNode = stack.back();
        stack.pop_back();
        if (!IsPresent(pNode) || !pNode->IsDictionary())
            continue;
        // Each indirect node once, so loops in Kids end.
        if (pNode->IsReference() && !seen.insert(pNode->GetObjNumber()).second)
            continue;
        ++nVisited;
        PDF::CObjectPtr const pType = pNode->GetEntry("FT");
        PDF::CObjectPtr const pValue = pNode->GetEntry("V");
        if (pType->NameIs("Sig") && IsPresent(pValue) && pValue->IsDictionary())
            return true;
        // A signature value under a field whose type is inherited.
        if (!IsPresent(pType) && IsPresent(pValue) && pValue->IsDictionary() &&
            IsPresent(pValue->GetEntry("ByteRange")) && IsPresent(pValue->GetEntry("Contents")))
            return true;
        PDF::CObjectPtr const pKids = pNode->GetEntry("Kids");
        if (IsPresent(pKids) && pKids->IsArray())
            for (int i = 0; i < pKids->GetSize() && stack.size() < c_nMaxNodes; ++i)
                stack.push_back(pKids->GetAt(i));
    }
    return false;
}

} // namespace

bool CSigner::IsIncremental()
{
    if (m_nRemoval != eRemovalNone)
        return false;
    PDF::CObjectPtr const pAcroForm = GetInputDocument()->GetCatalog()->GetEntry("AcroForm");
    PDF::CObjectPtr const pFlags = pAcroForm->GetEntry("SigFlags");
    if (IsPresent(pFlags) && pFlags->IsInteger() && (pFlags->Tell() & 2) != 0)
        return true;
    // Signed fields without the append-only bit (a hand-edited or third-party file): a
    // full copy would break every signature without a word.
    return HasSignedField(pAcroForm->GetEntry("Fields"));
}

void CSigner::ApplyVersionRule(RUV::CMajorMinorVersion const& minimal, int nLevel)
{
    PDF::CDocument* const pDocument = GetOutputDocument();
    PDF::CCompliance const compliance = pDocument->GetCompliance();
    if (compliance.GetVersion().GetMajor() > 1)
        return;
    if (!compliance.IsPDFA())
        pDocument->SetMinimalVersion(static_cast<int>(minimal.GetMajor()), static_cast<int>(minimal.GetMinor()));
    if (nLevel != 0 && pDocument->GetCompliance().GetVersion() >= RUV::CMajorMinorVersion(1, 7))
        pDocument->SetMinimalExtensionLevel("ESIC", minimal, nLevel);
}

bool CSigner::SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                     IOutputEncryption* pEncryption, PDF::CTextString& password)
{
    try {
        return DoSaveAs(pStream, pEncryption, password);
    } catch (RUV::CContextError* pError) {
        RUV::ReportThrownContextError(GetErrorContext(), pError, c_errUnknown);
    } catch (...) {
        RUV::IErrorContext::ReportError(GetErrorContext(), new RUV::CError(c_errUnknown));
    }
    return false;
}

bool CSigner::DoSaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                       IOutputEncryption* pEncryption, PDF::CTextString& password)
{
    PDF::CDocument* const pInput = GetInputDocument();
    if (!pInput->IsOpen() || !pStream)
        return false;
    if (pInput->GetXFANeedsRendering()) {
        Fail(c_errUnrenderedXfa, "The file contains unrendered XFA fields.");
        return false;
    }
    m_bIncremental = IsIncremental();

    RUV::CMajorMinorVersion minimal(1, 1);
    int nLevel = 0;
    if (m_nMode != eModeSignPrepared) {
        char const* const szSubFilter = m_pSignatureConfig ? m_pSignatureConfig->GetSubFilter() : nullptr;
        if (m_pSignatureConfig && szSubFilter && std::strcmp(szSubFilter, "ETSI.CAdES.detached") == 0)
            SetMinVersion(minimal, nLevel, RUV::CMajorMinorVersion(1, 7), 2);
        else if (m_pSignatureConfig && m_nMode == eModeCertification && m_nMdpPermissions != 0)
            SetMinVersion(minimal, nLevel, RUV::CMajorMinorVersion(1, 6), 0);
        else if (m_pSignatureConfig)
            SetMinVersion(minimal, nLevel, RUV::CMajorMinorVersion(1, 4), 0);
        else if (m_pTimestampConfig)
            SetMinVersion(minimal, nLevel, RUV::CMajorMinorVersion(1, 7), 1);
        else if (m_nMode == eModeField && m_pAppearance)
            SetMinVersion(minimal, nLevel, RUV::CMajorMinorVersion(1, 4), 0);
    }
    m_minimalVersion = minimal;
    m_nEsicLevel = nLevel;
    if (m_bIncremental)
        return SaveIncremental(pStream, pEncryption, password, minimal, nLevel);
    return SaveFull(pStream, pEncryption, password, minimal, nLevel);
}

bool CSigner::CanCopyUnchanged(IOutputEncryption* pEncryption)
{
    PDF::CDocument* const pInput = GetInputDocument();
    PDF::CFile* const pFile = pInput->GetFile();
    if (pEncryption || m_nRemoval != eRemovalNone || m_nRotate != 0 || pInput->IsModified() ||
        !PDF::CFile::CanOpenCopy(*pFile))
        return false;
    // What the object copy would change in the catalog and the form: entries it leaves
    // out, and appearances it makes.
    PDF::CObjectPtr const pCatalog = pInput->GetCatalog();
    if (!IsPresent(pCatalog) || !pCatalog->IsDictionary() || IsPresent(pCatalog->GetEntry("Perms")) ||
        IsPresent(pCatalog->GetEntry("DSS")))
        return false;
    PDF::CObjectPtr const pAcroForm = pCatalog->GetEntry("AcroForm");
    return !IsPresent(pAcroForm) || !IsPresent(pAcroForm->GetEntry("NeedAppearances"));
}

bool CSigner::SaveUnchangedCopy(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                                PDF::CTextString& password, RUV::CMajorMinorVersion const& minimal, int nLevel)
{
    PDF::CFile* const pInputFile = GetInputDocument()->GetFile();
    long long const nEnd = pInputFile->GetLastXRefOffset();
    PDF::CByteStreamPtr const& pSource = pInputFile->GetInputStream();
    if (!pSource || !pSource->Reset() || !pStream->Reset() || !pStream->Copy(pSource.get(), nEnd, false) ||
        pStream->GetLength() != nEnd)
        return false;
    password = PDF::CTextString();
    m_bRegenerateAppearances = false;
    m_bDropNeedAppearances = false;
    PDF::CDocument* const pOutput = GetOutputDocument();
    if (!pOutput->OpenCopy(pStream.get(), *pInputFile, nEnd))
        return false;
    ApplyVersionRule(minimal, nLevel);
    // The header names the raised version, as in any written file (the catalog names it
    // too): the kept header has the digits in the same places.
    RUV::CMajorMinorVersion const version = pOutput->GetFile()->GetVersion();
    unsigned char header[8] = {};
    if (version.GetMajor() <= 9 && version.GetMinor() <= 9 && pSource->Reset() &&
        pSource->ReadAll(header, sizeof header) == sizeof header && std::memcmp(header, "%PDF-", 5) == 0 &&
        header[5] >= '0' && header[5] <= '9' && header[6] == '.' && header[7] >= '0' && header[7] <= '9' &&
        version > RUV::CMajorMinorVersion(header[5] - '0', header[7] - '0')) {
        unsigned char const digits[3] = {static_cast<unsigned char>('0' + version.GetMajor()), '.',
                                         static_cast<unsigned char>('0' + version.GetMinor())};
        if (!pStream->Seek(5) || !pStream->WriteAll(digits, sizeof digits) || !pStream->Seek(pStream->GetLength()))
            return false;
    }
    if (!CopyDocumentMetadata())
        return false;
    pOutput->SetModified(true);
    if (m_nMode != eModeNone && !CreateSignature(false))
        return false;
    return pOutput->Close();
}

bool CSigner::SaveFull(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                       IOutputEncryption* pEncryption, PDF::CTextString& password,
                       RUV::CMajorMinorVersion const& minimal, int nLevel)
{
    if (CanCopyUnchanged(pEncryption))
        return SaveUnchangedCopy(pStream, password, minimal, nLevel);
    PDF::CDocument* const pOutput = GetOutputDocument();
    pOutput->SetCompliance(GetInputDocument()->GetClaimedCompliance());
    // An input whose encryption only its owner may remove is written with it.
    bool const bKeep = !pEncryption && m_bKeepEncryption && GetInputDocument()->GetFile()->IsEncrypted();
    if ((pEncryption || bKeep) && pOutput->GetCompliance().IsPDFA()) {
        pOutput->SetCompliance(PDF::CCompliance(pOutput->GetCompliance().GetVersion()));
        OnWarning(Utf16("PDF/A conformance removed due to file encryption.").data(), eWarningPdfARemoved, nullptr);
    }
    ApplyVersionRule(minimal, nLevel);

    PDF::CTextString owner;
    int32_t nPermissions = -1;
    int32_t nKeyLength = 128;
    char const* szCryptFilter = nullptr;
    if (pEncryption) {
        if (!pEncryption->Apply(pOutput, true, password, owner, nPermissions, nKeyLength, szCryptFilter)) {
            unsigned short szMessage[1024] = {};
            if (RUV::IError* const pError = RUV::IError::s_lastError)
                pError->FormatMessage(szMessage, 1024);
            Fail(c_errIllegalArgument, TText(szMessage));
            return false;
        }
    } else if (!bKeep) {
        password = PDF::CTextString();
        // Allowed to the owner, but never silent: the caller may have counted on it.
        if (GetInputDocument()->GetFile()->IsEncrypted())
            OnWarning(Utf16("The output is not encrypted: the input's encryption was removed.").data(),
                      eWarningEncryptionRemoved, nullptr);
    }
    // The input's password opens the output too.
    SetKeepInputEncryption(bKeep);

    if (m_pSignatureConfig || m_pTimestampConfig) {
        PDF::CObjectPtr const pNeed = GetInputDocument()->GetCatalog()->GetEntry("AcroForm")->GetEntry("NeedAppearances");
        m_bRegenerateAppearances = IsPresent(pNeed) && pNeed->IsBoolean() && pNeed->GetBooleanValue();
        m_bDropNeedAppearances = true;
    } else {
        m_bRegenerateAppearances = false;
        m_bDropNeedAppearances = false;
    }
    // Signed fields of the input lose their values in the copy (the copier's own mode):
    // a copy cannot keep a signature valid.
    PDF::CString const filter(szCryptFilter ? szCryptFilter : "");
    return PDF::CContextDocumentCopier::SaveAs(PDF::CByteStreamPtr(pStream.get()), password, owner, nPermissions,
                                               nKeyLength, filter, filter);
}

bool CSigner::SaveIncremental(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                              IOutputEncryption* pEncryption, PDF::CTextString& password,
                              RUV::CMajorMinorVersion const& minimal, int nLevel)
{
    PDF::CDocument* const pInput = GetInputDocument();
    PDF::CFile* const pInputFile = pInput->GetFile();
    if (m_nMode != eModeSignPrepared) {
        bool const bEncrypted = pInputFile->IsEncrypted();
        if (bEncrypted && !pEncryption) {
            OnWarning(Utf16("Encryption cannot be removed from signed input document.").data(),
                      eWarningEncryptionIgnored, nullptr);
        } else if (bEncrypted) {
            auto* const pHandler = dynamic_cast<PDF::CStandardSecurityHandler*>(pInputFile->GetHandler());
            PDF::CTextString const user(pEncryption->GetUserPassword());
            PDF::CTextString const owner(pEncryption->GetOwnerPassword());
            bool bOwner = false;
            // An opened file reports only the permission bits that exist (0xF3C): the
            // request is compared on those.
            constexpr int c_nPermissionBits = 0xF3C;
            if (!pHandler ||
                (pHandler->GetPermissions() & c_nPermissionBits) != (pEncryption->GetPermissions() & c_nPermissionBits)) {
                OnWarning(Utf16("Encryption permissions of signed input document cannot be changed.").data(),
                          eWarningEncryptionIgnored, nullptr);
            } else if (!pHandler->Authenticate(user, &bOwner) || bOwner) {
                OnWarning(Utf16("User password of signed input document cannot be changed.").data(),
                          eWarningEncryptionIgnored, nullptr);
            } else if (!IsEmptyText(owner) && !SameText(owner, user) &&
                       (!pHandler->Authenticate(owner, &bOwner) || !bOwner)) {
                OnWarning(Utf16("Owner password of signed input document cannot be changed.").data(),
                          eWarningEncryptionIgnored, nullptr);
            }
        } else if (pEncryption) {
            OnWarning(Utf16("Signed input document cannot be encrypted.").data(), eWarningEncryptionIgnored, nullptr);
        }
    }
    if ((m_nMode == eModeSignature || m_nMode == eModeCertification || m_nMode == eModeTimestamp ||
         m_nMode == eModePrepared) &&
        pInputFile->HasFirstSectionSubsections()) {
        Fail(c_errSubsections, "The initial cross-reference table of a signed document contains multiple subsections.");
        return false;
    }

    PDF::CByteStreamPtr const& pSource = pInputFile->GetInputStream();
    if (!pSource || !pSource->Reset() || !pStream->Reset() ||
        !pStream->Copy(pSource.get(), std::numeric_limits<int64_t>::max(), false))
        return false;
    PDF::CDocument* const pOutput = GetOutputDocument();
    if (!pOutput->Open(pStream.get(), password, true))
        return false;
    ApplyVersionRule(minimal, nLevel);

    if (m_nMode != eModeSignPrepared) {
        if (m_nValidation != eValidationNone)
            AddValidationInformation(m_nValidation == eValidationAll);
        if ((m_pDSS && m_pDSS->HasNew()) || m_pUserMetadata || m_pSignatureConfig || m_pTimestampConfig) {
            if (!CopyDocumentMetadata())
                return false;
            pOutput->SetModified(true);
        }
    }
    if (m_nMode != eModeNone && !CreateSignature(false))
        return false;
    if (m_pDSS)
        UpdateDSS();
    return pOutput->Close();
}

} // namespace PDFSIGN
