// The exported functions of validation results, signature contents, certificates and
// certificate chains: read-only views of what the engine built.
#include "vorlex_signaturevalidation_c_handles.h"

#include "document/vorlex_c_impl.h"
#include "vorlex_signaturevalidation_c_impl.h"

#include <libsig/asn1/sigasn1.h>
#include <libsig/cert/sigdistinguished.h>

#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// One text per handle type, passed to WithTypedHandle so that the caller can tell which kind of
// object was refused.
char const g_szInvalidResults[] = "The validation results object must be valid.";
char const g_szInvalidResult[] = "The validation result object must be valid.";
char const g_szInvalidContent[] = "The signature content object must be valid.";
char const g_szInvalidCms[] = "The cms signature content object must be valid.";
char const g_szInvalidTimeStamp[] = "The time-stamp content object must be valid.";
char const g_szInvalidCertificate[] = "The certificate object must be valid.";
char const g_szInvalidChain[] = "The certificate chain object must be valid.";

// Failure value of Certificate_GetRawData. It cannot be mistaken for a length, whereas the text
// getters of this part use 0 for failure.
constexpr size_t c_nRawDataFailure = SIZE_MAX;

// The validation time as local time with the local offset.
int WriteValidationTime(RUV::CLastErrorSetter& setter, SIGVAL::CmsSignatureContentBase const& content,
                        TVorlexSys_Date* pDate)
{
    // Shared by the CMS and the time-stamp getter, which both hand over their content as the
    // common base type. The handle has been accepted by then, so a null date is reported as a bad
    // argument.
    if (!pDate) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    // The conversion goes into a local date first. If it fails, the caller's structure keeps its
    // old content, because it is assigned only after success.
    RUV::CDate date;
    if (!date.SetLocalTime(&content.validationTime.time)) {
        SetApiError(setter, eVorlex_Error_Generic);
        return 0;
    }
    *pDate = CApiDate(date);
    // Only this path has filled *pDate; with 0 the caller must not read it.
    return 1;
}

// Does not use NewValidationHandle, because that returns null for an empty pointer, and here the
// caller is to get an object in that case as well.
TVorlexSignatureValidation_ConstraintResult* NewValidity(SIGVAL::TConstraintResultPtr const& pValidity)
{
    // An empty validity still gives a handle, one that reports itself not valid.
    auto* const pHandle = new TVorlexSignatureValidation_ConstraintResult(pValidity);
    // The one reference of the caller, as in NewValidationHandle.
    pHandle->AddRef();
    return pHandle;
}

// The certificate texts: one getter of a UTF-16 text of the library certificate.
template <class C, class G>
size_t GetCertificateText(TVorlexSignatureValidation_Certificate* pCertificate, C* pBuffer, size_t nBufferSize, G get)
{
    // The character type of the buffer decides the form of the output at compile time, and the
    // callable decides which text is read. This variant is for getters that return a string by
    // value; GetCertificateName is for those that return a pointer which may be null.
    return WithTypedHandle<TVorlexSignatureValidation_Certificate>(
        pCertificate, g_szInvalidCertificate, size_t(0),
        [&](RUV::CLastErrorSetter&, TVorlexSignatureValidation_Certificate& handle) -> size_t {
            // The handle wraps the engine's certificate, which in turn refers to the library
            // certificate that holds the actual data. That inner reference can be empty, in which
            // case the result is 0 and no error is set here.
            SIG::CCertificate* const pLibrary = handle.m_pCertificate->certificate.get();
            if (!RUV::IsObjectAddress(pLibrary))
                return 0;
            // The string must stay a named local: szText points into it and is used until the text
            // has been written.
            std::u16string const text = get(*pLibrary);
            auto const* const szText = reinterpret_cast<unsigned short const*>(text.c_str());
            // With if constexpr the branch that does not fit is dropped for each instantiation.
            // That matters for the cast of pBuffer in the other branch, which is meant for 16-bit
            // buffers only.
            if constexpr (std::is_same_v<C, char>) {
                return GetLocaleTextExact(szText, pBuffer, nBufferSize);
            } else {
                // The buffer type is 16 bits wide under another name, so the cast changes the
                // pointer type and not the data.
                return GetTextExact(szText, reinterpret_cast<unsigned short*>(pBuffer), nBufferSize);
            }
        });
}

// A name the certificate lacks gives 0, as an empty text would not.
template <class C, class G>
size_t GetCertificateName(TVorlexSignatureValidation_Certificate* pCertificate, C* pBuffer, size_t nBufferSize, G get)
{
    // Same path as GetCertificateText, but the text comes as a pointer owned by the library
    // certificate. No copy is made, and a null pointer can express that the name is missing.
    return WithTypedHandle<TVorlexSignatureValidation_Certificate>(
        pCertificate, g_szInvalidCertificate, size_t(0),
        [&](RUV::CLastErrorSetter&, TVorlexSignatureValidation_Certificate& handle) -> size_t {
            SIG::CCertificate* const pLibrary = handle.m_pCertificate->certificate.get();
            if (!RUV::IsObjectAddress(pLibrary))
                return 0;
            // Null and empty are kept apart here: null ends the call with 0, while an empty name
            // goes on to the text writer like any other.
            unsigned short const* const szName = get(*pLibrary);
            if (!szName)
                return 0;
            // A char buffer receives the name in the locale's encoding, a 16-bit buffer receives
            // it as it is stored.
            if constexpr (std::is_same_v<C, char>) {
                return GetLocaleTextExact(szName, pBuffer, nBufferSize);
            } else {
                return GetTextExact(szName, reinterpret_cast<unsigned short*>(pBuffer), nBufferSize);
            }
        });
}

// Writes the SHA-1 fingerprint as hex text. A SHA-1 digest has 20 bytes, so the text needs 40 hex
// digits. Unlike the name getters, which return 0 quietly when there is nothing to show, this one
// sets an error if no fingerprint can be had.
template <class C>
size_t GetFingerprint(TVorlexSignatureValidation_Certificate* pCertificate, C* pBuffer, size_t nBufferSize)
{
    return WithTypedHandle<TVorlexSignatureValidation_Certificate>(
        pCertificate, g_szInvalidCertificate, size_t(0),
        [&](RUV::CLastErrorSetter& setter, TVorlexSignatureValidation_Certificate& handle) -> size_t {
            SIG::CCertificate* const pLibrary = handle.m_pCertificate->certificate.get();
            // A missing library certificate becomes an empty fingerprint pointer, so that case and
            // a failed GetSha1FP end in the same check below.
            RUV::CObjectPtr<SIG::CDataValue> const pFingerprint =
                RUV::IsObjectAddress(pLibrary) ? pLibrary->GetSha1FP() : RUV::CObjectPtr<SIG::CDataValue>();
            // The pointer is tested before GetSize is called on it; an empty value is treated like
            // none at all.
            if (!RUV::IsObjectAddress(pFingerprint.get()) || pFingerprint->GetSize() == 0) {
                SetApiError(setter, eVorlex_Error_UnsupportedOperation);
                return 0;
            }
            // A null buffer is passed with capacity 0, whatever size the caller gave. This makes a
            // call with a null buffer a query for the length, and nothing is written.
            return static_cast<size_t>(RUV::CStringTraits<C>::ToHex(pBuffer, pBuffer ? nBufferSize : 0,
                                                                     pFingerprint->GetData(), pFingerprint->GetSize()));
        });
}

// Lets the A and W exports share one lambda; the character type follows from the buffer argument.
template <class C>
size_t GetSubject(TVorlexSignatureValidation_Certificate* pCertificate, C* pBuffer, size_t nBufferSize)
{
    // The distinguished name is built anew on each call and returned by value, which is why this
    // goes through GetCertificateText and not GetCertificateName.
    return GetCertificateText(pCertificate, pBuffer, nBufferSize, [](SIG::CCertificate& certificate) {
        return SIG::GetRfc4514DN(certificate.GetSubject(), u", ");
    });
}

// Serves both ends of the validity period: bEnd true reads the end date, false the start date. The
// result is 1 with *pDate filled, or 0 with an error set and *pDate untouched.
int GetCertificateDate(TVorlexSignatureValidation_Certificate* pCertificate, TVorlexSys_Date* pDate, bool bEnd)
{
    return WithTypedHandle<TVorlexSignatureValidation_Certificate>(
        pCertificate, g_szInvalidCertificate, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexSignatureValidation_Certificate& handle) {
            // Checked before the certificate is looked at, so a null date is reported as a bad
            // argument even if the certificate has no dates to give.
            if (!pDate) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return 0;
            }
            SIG::CCertificate* const pLibrary = handle.m_pCertificate->certificate.get();
            RUV::CDate date;
            // The library certificate is tested first, and the date getter runs only if it is
            // present. A missing certificate and an unreadable date give the same Generic error.
            if (!RUV::IsObjectAddress(pLibrary) || !(bEnd ? pLibrary->GetEndDate(date) : pLibrary->GetStartDate(date))) {
                SetApiError(setter, eVorlex_Error_Generic);
                return 0;
            }
            *pDate = CApiDate(date);
            return 1;
        });
}

} // namespace

extern "C" {

// --- Results ---------------------------------------------------------------------------

VORLEX_API int VorlexSignatureValidation_ValidationResults_GetCount(TVorlexSignatureValidation_ValidationResults* pResults)
{
    // The count is an int because ValidationResults_Get takes an int index. Valid indexes run from
    // 0 to one less than this value; 0 can mean an empty set or a refused handle, the latter with
    // the error set.
    return WithTypedHandle<TVorlexSignatureValidation_ValidationResults>(
        pResults, g_szInvalidResults, 0,
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_ValidationResults& results) {
            return static_cast<int>(results.m_results.size());
        });
}

VORLEX_API TVorlexSignatureValidation_ValidationResult* VorlexSignatureValidation_ValidationResults_Get(
    TVorlexSignatureValidation_ValidationResults* pResults, int iIndex)
{
    return WithTypedHandle<TVorlexSignatureValidation_ValidationResults>(
        pResults, g_szInvalidResults, static_cast<TVorlexSignatureValidation_ValidationResult*>(nullptr),
        [&](RUV::CLastErrorSetter& setter,
            TVorlexSignatureValidation_ValidationResults& results) -> TVorlexSignatureValidation_ValidationResult* {
            // The sign is tested before the cast to size_t. With three results, 0 to 2 pass, while
            // -1 and 3 are refused with IllegalArgument.
            if (iIndex < 0 || static_cast<size_t>(iIndex) >= results.m_results.size()) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            SIGVAL::TValidationResultPtr const& pResult = results.m_results[static_cast<size_t>(iIndex)];
            // The index of a result and the index of its field are different numbers: the result
            // at position 0 may carry fieldIndex 4 and then belongs to m_fields entry 4. An empty
            // result is given -1, which fails the range test that follows.
            int32_t const nField = pResult ? pResult->fieldIndex : -1;
            auto* const pField = nField >= 0 && nField < results.m_fields.size()
                                     ? dynamic_cast<TVorlexPdf_SignedSignatureField*>(results.m_fields.GetAt(nField))
                                     : nullptr;
            // Reached with null when the result is empty, when its field index is out of range, or
            // when the field at that index is not a signed signature field. The dynamic_cast
            // covers the last case. All of them are reported like a bad index.
            if (!pField) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            // The handle is built from the parent of the result set, the field and the engine
            // result. Since empty results were refused above, a handle made here has a result
            // behind it, which ValidationResult_GetSignatureContent depends on.
            auto* const pHandle = new TVorlexSignatureValidation_ValidationResult(results.GetParent(), pField, pResult);
            pHandle->AddRef();
            return pHandle;
        });
}

VORLEX_API TVorlexPdf_SignedSignatureField* VorlexSignatureValidation_ValidationResult_GetSignatureField(
    TVorlexSignatureValidation_ValidationResult* pResult)
{
    return WithTypedHandle<TVorlexSignatureValidation_ValidationResult>(
        pResult, g_szInvalidResult, static_cast<TVorlexPdf_SignedSignatureField*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_ValidationResult& result) {
            // Returns the existing field object and not a new handle around it, so repeated calls
            // give the same pointer.
            TVorlexPdf_SignedSignatureField* const pField = result.m_pField.get();
            if (pField)
                pField->AddRef();
            // The reference added above is for the caller, who releases it like that of a newly
            // made handle. Without it, the caller's release would take away a reference that the
            // result still counts on.
            return pField;
        });
}

VORLEX_API TVorlexSignatureValidation_SignatureContent* VorlexSignatureValidation_ValidationResult_GetSignatureContent(
    TVorlexSignatureValidation_ValidationResult* pResult)
{
    return WithTypedHandle<TVorlexSignatureValidation_ValidationResult>(
        pResult, g_szInvalidResult, static_cast<TVorlexSignatureValidation_SignatureContent*>(nullptr),
        [](RUV::CLastErrorSetter& setter,
           TVorlexSignatureValidation_ValidationResult& result) -> TVorlexSignatureValidation_SignatureContent* {
            // The content is stored under its base type, and the casts find out which kind it is.
            // The handle class has to match, because the CMS and time-stamp getters accept only
            // handles of their own type.
            std::shared_ptr<SIGVAL::CSignatureContent> const& pContent = result.m_pResult->signatureContent;
            // The cast pointer shares ownership with the stored one, so the new handle keeps the
            // content alive in the engine's own type.
            if (auto pCms = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(pContent))
                return NewValidationHandle<TVorlexSignatureValidation_CmsSignatureContent>(pCms);
            // Tried after CMS content; a pointer that fits neither of the two leaves the function
            // to the check for unsupported content.
            if (auto pTimeStamp = std::dynamic_pointer_cast<SIGVAL::CTimeStampContent>(pContent))
                return NewValidationHandle<TVorlexSignatureValidation_TimeStampContent>(pTimeStamp);
            // Here the cast serves only as a test, and the handle is built from the base pointer.
            // Unsupported content still gives a handle, so its type and validity can be queried.
            if (std::dynamic_pointer_cast<SIGVAL::CUnsupportedContent>(pContent))
                return NewValidationHandle<TVorlexSignatureValidation_UnsupportedSignatureContent>(pContent);
            // An empty content pointer also ends here: casting an empty shared_ptr gives an empty
            // one, so none of the branches above is taken.
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return nullptr;
        });
}

// --- Contents --------------------------------------------------------------------------

VORLEX_API TVorlexSignatureValidation_SignatureContentType VorlexSignatureValidation_SignatureContent_GetType(
    TVorlexSignatureValidation_SignatureContent* pContent)
{
    // Accepts a handle of any content kind, as the parameter is the common base class. A caller
    // uses the type to decide which of the specific getters apply.
    return WithTypedHandle<TVorlexSignatureValidation_SignatureContent>(
        pContent, g_szInvalidContent, 0,
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_SignatureContent& content) { return content.GetType(); });
}

VORLEX_API TVorlexSignatureValidation_ConstraintResult* VorlexSignatureValidation_SignatureContent_GetValidity(
    TVorlexSignatureValidation_SignatureContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_SignatureContent>(
        pContent, g_szInvalidContent, static_cast<TVorlexSignatureValidation_ConstraintResult*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_SignatureContent& content) {
            // Goes through NewValidity, so a content without a recorded validity still yields an
            // object and null is left for failures.
            return NewValidity(content.m_pContent->validity);
        });
}

VORLEX_API int VorlexSignatureValidation_CmsSignatureContent_GetValidationTime(
    TVorlexSignatureValidation_CmsSignatureContent* pContent, TVorlexSys_Date* pDate)
{
    return WithTypedHandle<TVorlexSignatureValidation_CmsSignatureContent>(
        pContent, g_szInvalidCms, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexSignatureValidation_CmsSignatureContent& content) {
            // GetCms gives the content in its CMS form; the null check of pDate and the conversion
            // to local time are done in WriteValidationTime.
            return WriteValidationTime(setter, content.GetCms(), pDate);
        });
}

VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource(
    TVorlexSignatureValidation_CmsSignatureContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_CmsSignatureContent>(
        pContent, g_szInvalidCms, 0,
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_CmsSignatureContent& content) {
            // Tells where the time written by GetValidationTime came from. Both values are parts
            // of the same validationTime member, so they belong together.
            return static_cast<int>(content.GetCms().validationTime.source);
        });
}

VORLEX_API int VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm(
    TVorlexSignatureValidation_CmsSignatureContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_CmsSignatureContent>(
        pContent, g_szInvalidCms, 0, [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_CmsSignatureContent& content) {
            // The engine value is handed out as a plain int without translation, so the numbers
            // seen by the caller are those of the engine.
            return static_cast<int>(content.GetCms().hashAlgorithm);
        });
}

VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate(
    TVorlexSignatureValidation_CmsSignatureContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_CmsSignatureContent>(
        pContent, g_szInvalidCms, static_cast<TVorlexSignatureValidation_Certificate*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_CmsSignatureContent& content) {
            // Null without an error means that the engine recorded no signing certificate for this
            // signature. Callers have to allow for it, as it is not a failure of the call.
            return NewValidationHandle<TVorlexSignatureValidation_Certificate>(content.GetCms().signingCertificate);
        });
}

VORLEX_API TVorlexSignatureValidation_CertificateChain*
VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(TVorlexSignatureValidation_CmsSignatureContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_CmsSignatureContent>(
        pContent, g_szInvalidCms, static_cast<TVorlexSignatureValidation_CertificateChain*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_CmsSignatureContent& content) {
            // The chain is a separate object with its own handle and reference. It stays usable
            // after the content handle has been released, because the new handle is built from the
            // engine's own pointer to the chain.
            return NewValidationHandle<TVorlexSignatureValidation_CertificateChain>(content.GetCms().certificateChain);
        });
}

VORLEX_API TVorlexSignatureValidation_TimeStampContent* VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(
    TVorlexSignatureValidation_CmsSignatureContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_CmsSignatureContent>(
        pContent, g_szInvalidCms, static_cast<TVorlexSignatureValidation_TimeStampContent*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_CmsSignatureContent& content) {
            // Null is the normal answer for a signature without an embedded time-stamp, and no
            // error is set for it. If there is one, it is wrapped in the same handle class as a
            // time-stamp that is a signature content by itself, so the same getters work for both.
            return NewValidationHandle<TVorlexSignatureValidation_TimeStampContent>(content.GetCms().timeStamp);
        });
}

VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetValidationTime(
    TVorlexSignatureValidation_TimeStampContent* pContent, TVorlexSys_Date* pDate)
{
    // This one getter names the content in general when the handle is refused.
    return WithTypedHandle<TVorlexSignatureValidation_TimeStampContent>(
        pContent, g_szInvalidContent, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexSignatureValidation_TimeStampContent& content) {
            // The time at which the time-stamp was validated, in local time. The time stated in
            // the time-stamp itself comes from TimeStampContent_GetDate.
            return WriteValidationTime(setter, content.GetTimeStamp(), pDate);
        });
}

VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidation_TimeStampContent_GetValidationTimeSource(
    TVorlexSignatureValidation_TimeStampContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_TimeStampContent>(
        pContent, g_szInvalidTimeStamp, 0,
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_TimeStampContent& content) {
            // Belongs to the validation time of the time-stamp, which is kept apart from that of
            // the signature containing it.
            return static_cast<int>(content.GetTimeStamp().validationTime.source);
        });
}

VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetHashAlgorithm(
    TVorlexSignatureValidation_TimeStampContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_TimeStampContent>(
        pContent, g_szInvalidTimeStamp, 0,
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_TimeStampContent& content) {
            // Read from the time-stamp's own content; the CMS signature around it has its own
            // value, and the two need not agree.
            return static_cast<int>(content.GetTimeStamp().hashAlgorithm);
        });
}

VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(
    TVorlexSignatureValidation_TimeStampContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_TimeStampContent>(
        pContent, g_szInvalidTimeStamp, static_cast<TVorlexSignatureValidation_Certificate*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_TimeStampContent& content) {
            // The certificate that signed the time-stamp, not the one of the surrounding
            // signature. As with CMS content, null without an error means none was recorded.
            return NewValidationHandle<TVorlexSignatureValidation_Certificate>(
                content.GetTimeStamp().signingCertificate);
        });
}

VORLEX_API TVorlexSignatureValidation_CertificateChain*
VorlexSignatureValidation_TimeStampContent_GetCertificateChain(TVorlexSignatureValidation_TimeStampContent* pContent)
{
    return WithTypedHandle<TVorlexSignatureValidation_TimeStampContent>(
        pContent, g_szInvalidTimeStamp, static_cast<TVorlexSignatureValidation_CertificateChain*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_TimeStampContent& content) {
            // The chain that belongs to the time-stamp's signing certificate, wrapped in the same
            // way as for CMS content; null without an error if there is none.
            return NewValidationHandle<TVorlexSignatureValidation_CertificateChain>(
                content.GetTimeStamp().certificateChain);
        });
}

VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetDate(TVorlexSignatureValidation_TimeStampContent* pContent,
                                                                  TVorlexSys_Date* pDate)
{
    return WithTypedHandle<TVorlexSignatureValidation_TimeStampContent>(
        pContent, g_szInvalidTimeStamp, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexSignatureValidation_TimeStampContent& content) {
            // Only the argument can fail here: the date is already stored as a date object, so no
            // conversion step has to be checked.
            if (!pDate) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return 0;
            }
            // As the token writes it: no conversion to local time.
            *pDate = CApiDate(content.GetTimeStamp().date);
            return 1;
        });
}

// --- Certificates ----------------------------------------------------------------------

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectNameA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                        char* pBuffer, size_t nBufferSize)
{
    // The A and W exports pass the same lambda. The type of pBuffer alone selects locale or UTF-16
    // output inside GetCertificateName.
    return GetCertificateName(pCertificate, pBuffer, nBufferSize,
                              [](SIG::CCertificate& c) { return c.GetSubjectName(); });
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectNameW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                        TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetCertificateName(pCertificate, pBuffer, nBufferSize,
                              [](SIG::CCertificate& c) { return c.GetSubjectName(); });
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                    char* pBuffer, size_t nBufferSize)
{
    // Gives the whole distinguished name, where GetSubjectName gives a single name. The text is
    // composed by GetSubject on every call.
    return GetSubject(pCertificate, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                    TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetSubject(pCertificate, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetIssuerNameA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                       char* pBuffer, size_t nBufferSize)
{
    // The issuer name follows the same rules as the subject name, including the 0 without an error
    // when the certificate lacks it.
    return GetCertificateName(pCertificate, pBuffer, nBufferSize,
                              [](SIG::CCertificate& c) { return c.GetIssuerName(); });
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetIssuerNameW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                       TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetCertificateName(pCertificate, pBuffer, nBufferSize,
                              [](SIG::CCertificate& c) { return c.GetIssuerName(); });
}

VORLEX_API int VorlexSignatureValidation_Certificate_GetNotAfter(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                 TVorlexSys_Date* pDate)
{
    // The flag true selects the end of the validity period.
    return GetCertificateDate(pCertificate, pDate, true);
}

VORLEX_API int VorlexSignatureValidation_Certificate_GetNotBefore(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                  TVorlexSys_Date* pDate)
{
    // The flag false selects the start of the validity period.
    return GetCertificateDate(pCertificate, pDate, false);
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetFingerprintA(
    TVorlexSignatureValidation_Certificate* pCertificate, char* pBuffer, size_t nBufferSize)
{
    return GetFingerprint(pCertificate, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetFingerprintW(
    TVorlexSignatureValidation_Certificate* pCertificate, TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    // The cast is made here and not inside GetFingerprint, because the buffer type also selects
    // the CStringTraits class, which is to be the one for unsigned short.
    return GetFingerprint(pCertificate, reinterpret_cast<unsigned short*>(pBuffer), nBufferSize);
}

VORLEX_API size_t VorlexSignatureValidation_Certificate_GetRawData(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                   unsigned char* pBuffer, size_t nBufferSize)
{
    // Failures answer all bits set, which no encoding can be long, except a buffer too
    // small, which answers 0.
    return WithTypedHandle<TVorlexSignatureValidation_Certificate>(
        pCertificate, g_szInvalidCertificate, c_nRawDataFailure,
        [&](RUV::CLastErrorSetter& setter, TVorlexSignatureValidation_Certificate& handle) -> size_t {
            // As in the fingerprint getter, a missing library certificate turns into an empty
            // value pointer, so there is one check for all cases without data.
            SIG::CCertificate* const pLibrary = handle.m_pCertificate->certificate.get();
            RUV::CObjectPtr<SIG::CDataValue> const pValue =
                RUV::IsObjectAddress(pLibrary) ? pLibrary->GetDataValue() : RUV::CObjectPtr<SIG::CDataValue>();
            // An empty value pointer counts as size 0. The next test relies on this: it stops at
            // the zero size and does not call GetData on an empty pointer.
            uint64_t const nSize = RUV::IsObjectAddress(pValue.get()) ? pValue->GetSize() : 0;
            if (nSize == 0 || !pValue->GetData()) {
                SetApiError(setter, eVorlex_Error_UnsupportedOperation);
                return c_nRawDataFailure;
            }
            // A null buffer asks for the size, and nBufferSize is ignored. For an encoding of 1200
            // bytes a null buffer gives 1200, a buffer of 1000 gives 0 with an error, and one of
            // 1200 or more is filled and gives 1200.
            if (!pBuffer)
                return static_cast<size_t>(nSize);
            // The encoding is copied whole or not at all, since a part of it would be no
            // certificate. The buffer stays untouched in this case.
            if (nBufferSize < nSize) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return 0;
            }
            // The bytes are binary and get no terminator, so the return value is the only sign of
            // where they end.
            std::memcpy(pBuffer, pValue->GetData(), static_cast<size_t>(nSize));
            return static_cast<size_t>(nSize);
        });
}

VORLEX_API int VorlexSignatureValidation_Certificate_GetSource(TVorlexSignatureValidation_Certificate* pCertificate)
{
    return WithTypedHandle<TVorlexSignatureValidation_Certificate>(
        pCertificate, g_szInvalidCertificate, 0,
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_Certificate& handle) {
            // Comes from the engine's certificate object and not from the library certificate, so
            // it is available even when the latter is missing.
            return static_cast<int>(handle.m_pCertificate->source);
        });
}

VORLEX_API TVorlexSignatureValidation_ConstraintResult* VorlexSignatureValidation_Certificate_GetValidity(
    TVorlexSignatureValidation_Certificate* pCertificate)
{
    return WithTypedHandle<TVorlexSignatureValidation_Certificate>(
        pCertificate, g_szInvalidCertificate, static_cast<TVorlexSignatureValidation_ConstraintResult*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_Certificate& handle) {
            // An object is returned even when the engine recorded no validity for this
            // certificate; null means that the handle was refused.
            return NewValidity(handle.m_pCertificate->validity);
        });
}

// --- Chains ----------------------------------------------------------------------------

VORLEX_API int VorlexSignatureValidation_CertificateChain_GetCount(TVorlexSignatureValidation_CertificateChain* pChain)
{
    return WithTypedHandle<TVorlexSignatureValidation_CertificateChain>(
        pChain, g_szInvalidChain, 0, [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_CertificateChain& chain) {
            // Counts the entries as stored, including any empty ones, which CertificateChain_Get
            // refuses.
            return static_cast<int>(chain.m_pChain->certificates.size());
        });
}

VORLEX_API int VorlexSignatureValidation_CertificateChain_IsComplete(TVorlexSignatureValidation_CertificateChain* pChain)
{
    return WithTypedHandle<TVorlexSignatureValidation_CertificateChain>(
        pChain, g_szInvalidChain, 0, [](RUV::CLastErrorSetter&, TVorlexSignatureValidation_CertificateChain& chain) {
            // The 0 for an incomplete chain equals the failure value for a refused handle; the two
            // differ in that only the refused handle sets g_szInvalidChain as the error.
            return chain.m_pChain->complete ? 1 : 0;
        });
}

VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_CertificateChain_Get(
    TVorlexSignatureValidation_CertificateChain* pChain, int iIndex)
{
    return WithTypedHandle<TVorlexSignatureValidation_CertificateChain>(
        pChain, g_szInvalidChain, static_cast<TVorlexSignatureValidation_Certificate*>(nullptr),
        [&](RUV::CLastErrorSetter& setter,
            TVorlexSignatureValidation_CertificateChain& chain) -> TVorlexSignatureValidation_Certificate* {
            auto const& certificates = chain.m_pChain->certificates;
            // The range tests come first, so the entry is looked up only with a valid index. In a
            // chain of two, 0 and 1 are accepted and 2 is refused.
            if (iIndex < 0 || static_cast<size_t>(iIndex) >= certificates.size() ||
                !certificates[static_cast<size_t>(iIndex)]) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            // The entry is known not to be empty at this point, so unlike the signing certificate
            // getters this call does not use null for a missing certificate: null always comes
            // with an error.
            return NewValidationHandle<TVorlexSignatureValidation_Certificate>(
                certificates[static_cast<size_t>(iIndex)]);
        });
}

} // extern "C"
