// The exported functions of validation profiles, their options and trust constraints, and
// custom trust lists filled from certificate files and PKCS#12 archives.
#include "vorlex_signaturevalidation_c_handles.h"

#include "vorlex_signaturevalidation_c_impl.h"

#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <string>

namespace {

// Texts for refused handles. WithTypedHandle takes three of them as its second argument, while
// ReadListStream and Profile_SetCustomTrustList pass g_szInvalidList to SetApiError themselves,
// together with the IllegalState code.
char const g_szInvalidProfile[] = "The profile object must be valid.";
char const g_szInvalidList[] = "The custom trust list object must be valid.";
char const g_szInvalidOptions[] = "The validation options object must be valid.";
char const g_szInvalidConstraints[] = "The trust constraints object must be valid.";
// Not an error text like the ones above: CustomTrustList_New passes it to the constructor of each
// new certificate list.
char const g_szListName[] = "custom trust list";

using TOptions = TVorlexSignatureValidationProfiles_ValidationOptions;
using TConstraints = TVorlexSignatureValidationProfiles_TrustConstraints;

// Shared body of the integer option getters. The pointer to member selects the field, so an
// exported getter only names it, as in &SIGVAL::CValidationOptions::timeSource. It must point to
// an int32_t field of CValidationOptions, or the call does not compile. A refused handle gives 0,
// the third argument of WithTypedHandle.
int GetOption(TOptions* pOptions, int32_t SIGVAL::CValidationOptions::* pMember)
{
    return WithTypedHandle<TOptions>(pOptions, g_szInvalidOptions, 0,
                                [&](RUV::CLastErrorSetter&, TOptions& options) { return (*options.m_pOptions).*pMember; });
}

// Counterpart of GetOption: 1 means the value was stored, 0 that the handle was refused. The write
// goes through m_pOptions into the engine object behind the handle, so options obtained from a
// profile are changed in that profile, with no separate step to write them back. The value is
// stored as it comes, without a range check at this level.
int SetOption(TOptions* pOptions, int32_t SIGVAL::CValidationOptions::* pMember, int iValue)
{
    return WithTypedHandle<TOptions>(pOptions, g_szInvalidOptions, 0, [&](RUV::CLastErrorSetter&, TOptions& options) {
        (*options.m_pOptions).*pMember = iValue;
        return 1;
    });
}

// Does for trust constraints what GetOption does for options. It serves the signing certificate
// constraints and the time-stamp constraints alike, since both are handed out as the same handle
// type; which one is read depends on the profile getter the handle came from.
int GetConstraint(TConstraints* pConstraints, int32_t SIGVAL::CTrustConstraints::* pMember)
{
    return WithTypedHandle<TConstraints>(pConstraints, g_szInvalidConstraints, 0,
                                    [&](RUV::CLastErrorSetter&, TConstraints& constraints) {
                                        return (*constraints.m_pConstraints).*pMember;
                                    });
}

// Stores into the engine object behind the handle. The signing certificate and time-stamp
// constraints of a profile are separate members, so a caller who wants the same policy for both
// has to set it through both handles.
int SetConstraint(TConstraints* pConstraints, int32_t SIGVAL::CTrustConstraints::* pMember, int iValue)
{
    return WithTypedHandle<TConstraints>(pConstraints, g_szInvalidConstraints, 0,
                                    [&](RUV::CLastErrorSetter&, TConstraints& constraints) {
                                        (*constraints.m_pConstraints).*pMember = iValue;
                                        // The literal 1 makes the lambda return int, which matches
                                        // the failure value 0 given to WithTypedHandle.
                                        return 1;
                                    });
}

// Checks the list and the stream argument, then reads the whole stream. False with the
// error set.
bool ReadListStream(RUV::CLastErrorSetter& setter, TVorlexSignatureValidation_CustomTrustList* pList,
                    TVorlexSys_StreamDescriptor const* pStreamDesc, char const* szName,
                    RUV::IBasicStream<unsigned char>::TBuffer& bytes)
{
    // The list is checked before the stream, so with both arguments bad the caller sees
    // IllegalState for the list and not IllegalArgument for the stream. The callers rely on this
    // check: once the function returns true they use pList->m_pList without testing it again.
    if (!TypedHandle<TVorlexSignatureValidation_CustomTrustList>(pList)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidList);
        return false;
    }
    // The name is put into each message about the stream. With szName "archive" and a null
    // descriptor the text becomes "Argument archive must not be null."
    std::string const argument = std::string("Argument ") + szName;
    // This test has to come before HasRead and HasSeek, which are given the descriptor itself.
    if (!RUV::IsObjectAddress(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, (argument + " must not be null.").c_str());
        return false;
    }
    // Missing callbacks are reported as a bad argument, before any reading starts. A stream that
    // has the callbacks but fails while being read is reported further down as an IO error.
    if (!CCAPIStreamAdapter::HasRead(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, (argument + " must be a readable stream.").c_str());
        return false;
    }
    // Seeking is required because the adapter is reset before the read, so the content is taken
    // from the start and not from wherever the caller left the stream.
    if (!CCAPIStreamAdapter::HasSeek(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, (argument + " must be a seekable stream.").c_str());
        return false;
    }
    // The object pointer owns the adapter, so it is released on the failing path as well as on the
    // good one.
    RUV::CObjectPtr<CCAPIStreamAdapter> const pStream(new CCAPIStreamAdapter(pStreamDesc));
    // The three steps run from left to right and stop at the first failure: an invalid adapter is
    // neither reset nor read, and a stream that cannot be reset is not read from the middle. All
    // three failures give the same IO error.
    if (!pStream->IsValid() || !pStream->Reset() || !pStream->ReadToEnd(bytes)) {
        SetApiError(setter, eVorlex_Error_IO);
        return false;
    }
    // An empty stream also ends here with true and an empty buffer. Whether that is acceptable is
    // left to the caller.
    return true;
}

// A line end or blank after the last PEM block is no further certificate.
bool OnlyWhiteSpace(RUV::CSlice<unsigned char const> const& bytes) noexcept
{
    // An empty slice skips the loop and counts as blank. For the bytes "\r\n" both pass and the
    // answer is true; for "\n-----BEGIN" the fifth line of thought is not needed, as the first '-'
    // already ends the loop with false.
    for (uint64_t i = 0; i < bytes.size(); ++i) {
        unsigned char const c = bytes[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// Common body of AddArchiveA and AddArchiveW, which differ only in the form of the password. It
// reads the stream, parses the whole archive and only then touches the list, so an archive that
// fails to parse leaves the list as it was.
int AddArchive(TVorlexSignatureValidation_CustomTrustList* pList, TVorlexSys_StreamDescriptor const* pStreamDesc,
               unsigned short const* szPassword)
{
    RUV::CLastErrorSetter setter;
    // The 0 is the failure value of the guarded call, the same value the lambda returns on its own
    // error paths.
    return GuardedAnyCall(setter, 0, [&] {
        RUV::IBasicStream<unsigned char>::TBuffer bytes;
        if (!ReadListStream(setter, pList, pStreamDesc, "archive", bytes))
            return 0;
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> pCertificate;
        RUV::CObjectArray<SIG::BuiltIn::CCertificate*> others;
        // The parser fills two outputs: one main certificate and an array of further ones. Both
        // are used only after it has reported success.
        if (!SIG::BuiltIn::CCertificate::ParsePkcs12(
                RUV::CSlice<unsigned char const>(bytes.data(), bytes.size()), szPassword, pCertificate, others)) {
            // The reason for the failure lies in the signature library, so the error is taken from
            // that layer, with Generic as the code passed along.
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return 0;
        }
        // ReadListStream has already checked pList, so the handle can be dereferenced here.
        SIG::CCertificateList& list = *pList->m_pList;
        // An archive may parse without yielding a main certificate. That is no error: the further
        // certificates are still added.
        if (RUV::IsObjectAddress(pCertificate.get()))
            list.AddCertificate(pCertificate.get());
        // The reader appends the further certificates in the reverse of their stored order.
        for (int i = others.size() - 1; i >= 0; --i) {
            // Counting down restores the stored order. If the archive holds A, B, C, the array is
            // C, B, A; the loop takes index 2, 1, 0 and adds A, B, C. An empty array starts at -1
            // and adds nothing, and empty entries are skipped.
            if (SIG::BuiltIn::CCertificate* const pOther = others.GetAt(i))
                list.AddCertificate(pOther);
        }
        // Reports that the archive was parsed, not that something was added: an archive without
        // certificates gives 1 too.
        return 1;
    });
}

} // namespace

extern "C" {

// --- Profiles ----------------------------------------------------------------------------

VORLEX_API TVorlexSignatureValidationProfiles_Default* VorlexSignatureValidationProfiles_Default_New(void)
{
    RUV::CLastErrorSetter setter;
    // The cast gives the failure value the handle type, so that it agrees with the pointer the
    // lambda returns; a bare nullptr has a type of its own.
    return GuardedAnyCall(setter, static_cast<TVorlexSignatureValidationProfiles_Default*>(nullptr), [&] {
        auto* const pProfile = new TVorlexSignatureValidationProfiles_Default();
        // This reference belongs to the caller, as with the handles made by NewValidationHandle. A
        // profile is constructed directly because there is no existing engine object to wrap.
        pProfile->AddRef();
        return pProfile;
    });
}

VORLEX_API TVorlexSignatureValidationProfiles_ProfileType VorlexSignatureValidationProfiles_Profile_GetType(
    TVorlexSignatureValidationProfiles_Profile* pProfile)
{
    // The failure value 0 stands where a profile type is expected, so a refused handle shows up as
    // type 0 with the error set.
    return WithTypedHandle<TVorlexSignatureValidationProfiles_Profile>(
        pProfile, g_szInvalidProfile, 0,
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidationProfiles_Profile& profile) { return profile.GetType(); });
}

VORLEX_API TVorlexSignatureValidationProfiles_ValidationOptions*
VorlexSignatureValidationProfiles_Profile_GetValidationOptions(TVorlexSignatureValidationProfiles_Profile* pProfile)
{
    return WithTypedHandle<TVorlexSignatureValidationProfiles_Profile>(
        pProfile, g_szInvalidProfile, static_cast<TOptions*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidationProfiles_Profile& profile) {
            // Each call makes a new handle over the same engine options. Two handles from the same
            // profile therefore see each other's changes, and each has its own reference to
            // release.
            return NewValidationHandle<TOptions>(profile.m_pProfile->validationOptions);
        });
}

VORLEX_API TVorlexSignatureValidationProfiles_TrustConstraints*
VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(TVorlexSignatureValidationProfiles_Profile* pProfile)
{
    return WithTypedHandle<TVorlexSignatureValidationProfiles_Profile>(
        pProfile, g_szInvalidProfile, static_cast<TConstraints*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidationProfiles_Profile& profile) {
            // Null without an error means that the profile has no such constraints, while null for
            // a refused handle comes with g_szInvalidProfile.
            return NewValidationHandle<TConstraints>(profile.m_pProfile->signingCertTrustConstraints);
        });
}

VORLEX_API TVorlexSignatureValidationProfiles_TrustConstraints*
VorlexSignatureValidationProfiles_Profile_GetTimeStampTrustConstraints(TVorlexSignatureValidationProfiles_Profile* pProfile)
{
    return WithTypedHandle<TVorlexSignatureValidationProfiles_Profile>(
        pProfile, g_szInvalidProfile, static_cast<TConstraints*>(nullptr),
        [](RUV::CLastErrorSetter&, TVorlexSignatureValidationProfiles_Profile& profile) {
            // Same handle type as for the signing certificate, but over the other member of the
            // profile. Changes made through it do not reach the signing certificate constraints.
            return NewValidationHandle<TConstraints>(profile.m_pProfile->timeStampTrustConstraints);
        });
}

VORLEX_API TVorlexSignatureValidation_CustomTrustList* VorlexSignatureValidationProfiles_Profile_GetCustomTrustList(
    TVorlexSignatureValidationProfiles_Profile* pProfile)
{
    return WithTypedHandle<TVorlexSignatureValidationProfiles_Profile>(
        pProfile, g_szInvalidProfile, static_cast<TVorlexSignatureValidation_CustomTrustList*>(nullptr),
        [](RUV::CLastErrorSetter&,
           TVorlexSignatureValidationProfiles_Profile& profile) -> TVorlexSignatureValidation_CustomTrustList* {
            // The list is taken out as a raw pointer and tested with IsObjectAddress instead of
            // going through NewValidationHandle, since the handle is constructed from that raw
            // pointer. A profile without a custom list gives null and sets no error.
            SIG::CCertificateList* const pList = profile.m_pProfile->customTrustList.get();
            if (!RUV::IsObjectAddress(pList))
                return nullptr;
            // A new handle over the list the profile uses, not a copy: certificates added through
            // it are added to the list of the profile.
            auto* const pHandle = new TVorlexSignatureValidation_CustomTrustList(pList);
            pHandle->AddRef();
            return pHandle;
        });
}

VORLEX_API int VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(
    TVorlexSignatureValidationProfiles_Profile* pProfile, TVorlexSignatureValidation_CustomTrustList* pList)
{
    return WithTypedHandle<TVorlexSignatureValidationProfiles_Profile>(
        pProfile, g_szInvalidProfile, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexSignatureValidationProfiles_Profile& profile) {
            // Null is a valid argument and removes the custom list from the profile. It has to be
            // handled before the type check, which would otherwise report it as an invalid list.
            if (!pList) {
                profile.m_pProfile->customTrustList = nullptr;
                return 1;
            }
            // A pointer that is not null must be a real list handle. If it is refused, the
            // function returns before the assignment and the profile keeps the list it had.
            auto* const pTyped = TypedHandle<TVorlexSignatureValidation_CustomTrustList>(pList);
            if (!pTyped) {
                SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidList);
                return 0;
            }
            // The list object is shared, not the handle.
            profile.m_pProfile->customTrustList = pTyped->m_pList;
            return 1;
        });
}

// --- Options and constraints -------------------------------------------------------------

VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidationProfiles_ValidationOptions_GetTimeSource(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions)
{
    // The returned int is the stored field, unchanged. The option getters that follow differ only
    // in the member they name.
    return GetOption(pOptions, &SIGVAL::CValidationOptions::timeSource);
}

VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetTimeSource(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_TimeSource iTimeSource)
{
    return SetOption(pOptions, &SIGVAL::CValidationOptions::timeSource, iTimeSource);
}

VORLEX_API TVorlexSignatureValidation_DataSource VorlexSignatureValidationProfiles_ValidationOptions_GetCertificateSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions)
{
    // Certificate sources and revocation information sources are two separate fields of the
    // options, although both use the DataSource type; setting one leaves the other alone.
    return GetOption(pOptions, &SIGVAL::CValidationOptions::certificateSources);
}

VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetCertificateSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_DataSource iSources)
{
    return SetOption(pOptions, &SIGVAL::CValidationOptions::certificateSources, iSources);
}

VORLEX_API TVorlexSignatureValidation_DataSource
VorlexSignatureValidationProfiles_ValidationOptions_GetRevocationInformationSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions)
{
    return GetOption(pOptions, &SIGVAL::CValidationOptions::revocationInformationSources);
}

VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetRevocationInformationSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_DataSource iSources)
{
    return SetOption(pOptions, &SIGVAL::CValidationOptions::revocationInformationSources, iSources);
}

VORLEX_API TVorlexSignatureValidation_DataSource VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints)
{
    return GetConstraint(pConstraints, &SIGVAL::CTrustConstraints::trustSources);
}

VORLEX_API int VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints, TVorlexSignatureValidation_DataSource iSources)
{
    // Trust sources belong to the constraints and not to the options, so they are set per kind of
    // certificate: once for signing certificates and once for time-stamps.
    return SetConstraint(pConstraints, &SIGVAL::CTrustConstraints::trustSources, iSources);
}

VORLEX_API TVorlexSignatureValidationProfiles_RevocationCheckPolicy
VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints)
{
    return GetConstraint(pConstraints, &SIGVAL::CTrustConstraints::revocationCheckPolicy);
}

VORLEX_API int VorlexSignatureValidationProfiles_TrustConstraints_SetRevocationCheckPolicy(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints,
    TVorlexSignatureValidationProfiles_RevocationCheckPolicy iPolicy)
{
    return SetConstraint(pConstraints, &SIGVAL::CTrustConstraints::revocationCheckPolicy, iPolicy);
}

// --- Custom trust lists ------------------------------------------------------------------

VORLEX_API TVorlexSignatureValidation_CustomTrustList* VorlexSignatureValidation_CustomTrustList_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<TVorlexSignatureValidation_CustomTrustList*>(nullptr), [&] {
        // The local pointer holds the new list while the handle is being built, so the list is
        // released if creating the handle fails.
        RUV::CObjectPtr<SIG::CCertificateList> const pList(new SIG::CCertificateList(g_szListName));
        auto* const pHandle = new TVorlexSignatureValidation_CustomTrustList(pList.get());
        pHandle->AddRef();
        return pHandle;
    });
}

VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddCertificates(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                         const TVorlexSys_StreamDescriptor* pStreamDesc)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, 0, [&] {
        // The stream is read completely into memory first, because the certificates are then cut
        // from one continuous buffer.
        RUV::IBasicStream<unsigned char>::TBuffer bytes;
        if (!ReadListStream(setter, pList, pStreamDesc, "certificate", bytes))
            return 0;
        RUV::CSlice<unsigned char const> rest(bytes.data(), bytes.size());
        // One stream may hold several certificates in a row. Create takes the slice and moves it
        // past what it has read, so with two PEM blocks and a final line end the loop runs twice
        // and stops at the blank rest. An empty or blank stream does not enter the loop and gives
        // 1 with nothing added.
        while (!rest.empty() && !OnlyWhiteSpace(rest)) {
            // Remembered to see after the call whether the slice became shorter.
            uint64_t const nBefore = rest.size();
            RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pCertificate = SIG::BuiltIn::CCertificate::Create(rest);
            if (!RUV::IsObjectAddress(pCertificate.get())) {
                // The ones read before stay in the list.
                SetLowerLayerError(setter, eVorlex_Error_Generic);
                // A failure at the third certificate returns 0 although the first two have been
                // added, so 0 does not mean that the list is unchanged.
                return 0;
            }
            // Adding inside the loop is what keeps the earlier certificates when a later one
            // fails.
            pList->m_pList->AddCertificate(pCertificate.get());
            // Guards against a loop without end: if Create gave a certificate but left the slice
            // at its old length, the next round would read the same bytes again. The certificate
            // just added stays and the call still succeeds.
            if (rest.size() >= nBefore)
                break;
        }
        return 1;
    });
}

VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddArchiveA(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const char* szPassword)
{
    // The holder keeps the converted password alive until AddArchive has returned, since
    // AddArchive receives only the bare pointer.
    CTextHolder const password(A2WDup(szPassword));
    return AddArchive(pList, pStreamDesc, password.Get());
}

VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddArchiveW(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const TVorlex_Char16* szPassword)
{
    // The password is passed on without conversion, as AddArchive already works with 16-bit
    // characters.
    return AddArchive(pList, pStreamDesc, szPassword);
}

} // extern "C"
