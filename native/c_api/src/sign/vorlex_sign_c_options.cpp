// Signature and time-stamp configurations (the settings that belong to the document:
// field name, appearance, location, reason, contact information) and the output,
// certification and signature field options of the signer's actions.
#include "vorlex_sign_c_impl.h"

#include "document/vorlex_c_impl.h"

#include <libsig/session/sigsignature.h>

using namespace CAPISIGN;

namespace {

// Implements the C entry points that read and change signature configurations, time-stamp
// configurations and the option objects handed to the signer. Except for two of the constructors,
// every entry point goes through WithTypedHandle, giving it the handle, the message for an invalid
// handle, a failure value and a body that works on the typed object. Field names and appearances
// are kept on the handle object itself, while name, location, reason and contact information are
// read from or written to the engine configuration behind it. Narrow setters first convert their
// text with CAText and then share the path of the wide ones. Constructors and the getters that
// return an object add one reference for the caller.
char const g_szInvalidSignatureConfiguration[] = "The signature configuration object must be valid.";
// Used by all the time-stamp entry points except the appearance getter, which has its own wording
// below.
char const g_szInvalidTimestampConfiguration[] = "The time-stamp configuration object must be valid.";
// The appearance getter of time-stamp configurations words it so.
char const g_szInvalidTimestampConfigurationAppearance[] = "The timestamp configuration object must be valid.";
char const g_szInvalidOutputOptions[] = "The output options object must be valid.";
char const g_szInvalidPermissionOptions[] = "The permission options object must be valid.";
char const g_szInvalidFieldOptions[] = "The signature field options object must be valid.";
// Names the argument of the field options constructor. The box is itself an appearance handle, so
// this message is about that argument and not about an options object.
char const g_szInvalidBoundingBox[] = "The bounding box object must be valid.";

// An optional text: null and the empty text unset it.
void SetOptionalText(TCApiText& text, unsigned short const* szText)
{
    // Null has to be tested before the first character is read. "Sig1" is assigned to the text,
    // while null and "" both reach the else branch, where a default-constructed TCApiText replaces
    // whatever was stored before.
    if (szText && *szText)
        text = szText;
    else
        text = TCApiText();
}

// The caller names T, and H is deduced from the pointer. T must have an m_fieldName member, which
// lets this one template serve signature configurations, time-stamp configurations and signature
// field options; only the message differs between them.
template <class T, class H>
size_t GetFieldNameW(H* pHandle, char const* szInvalid, unsigned short* pBuffer, size_t nSize)
{
    // The failure value is written as size_t(0) so that it has the type of the result; a plain 0
    // would be an int.
    return WithTypedHandle<T>(pHandle, szInvalid, size_t(0), [&](RUV::CLastErrorSetter&, T& handle) {
        return GetOptionalTextW(handle.m_fieldName, pBuffer, nSize);
    });
}

// The narrow twin of GetFieldNameW. Both read the same m_fieldName, so a name set through either
// the narrow or the wide setter can be read back through either getter.
template <class T, class H>
size_t GetFieldNameA(H* pHandle, char const* szInvalid, char* pBuffer, size_t nSize)
{
    return WithTypedHandle<T>(pHandle, szInvalid, size_t(0), [&](RUV::CLastErrorSetter&, T& handle) {
        return GetOptionalTextA(handle.m_fieldName, pBuffer, nSize);
    });
}

// Takes wide text only, because the narrow entry points convert before they call it. A null or
// empty name reaches SetOptionalText and unsets the field name, which counts as success and
// returns 1; 0 is left for the failure value.
template <class T, class H>
int SetFieldName(H* pHandle, char const* szInvalid, unsigned short const* szText)
{
    return WithTypedHandle<T>(pHandle, szInvalid, 0, [&](RUV::CLastErrorSetter&, T& handle) {
        SetOptionalText(handle.m_fieldName, szText);
        return 1;
    });
}

// The held appearance with one more reference for the caller; null with success when none.
template <class T, class H>
TVorlexSign_Appearance* GetAppearance(H* pHandle, char const* szInvalid)
{
    // The cast gives the failure value the same pointer type as the result of the body; a bare
    // nullptr would have a type of its own. Failure and "no appearance held" both come back as
    // null, so the pointer alone does not tell the caller which of the two happened.
    return WithTypedHandle<T>(pHandle, szInvalid, static_cast<TVorlexSign_Appearance*>(nullptr),
                             [&](RUV::CLastErrorSetter&, T& handle) {
                                 TVorlexSign_Appearance* const pAppearance = handle.m_pAppearance.get();
                                 // The reference is added before the pointer leaves the body, so
                                 // the caller already has its own when the function returns and a
                                 // later SetAppearance on the same configuration does not take it
                                 // away. The caller has to release it. With nothing held there is
                                 // no object to count on, hence the test.
                                 if (pAppearance)
                                     pAppearance->AddRef();
                                 return pAppearance;
                             });
}

// Holds the handle as given (its validity is the action's concern); null removes it. A
// handle that is not an appearance is refused as an argument.
template <class T, class H>
int SetAppearance(H* pHandle, char const* szInvalid, TVorlexSign_Appearance* pAppearance)
{
    return WithTypedHandle<T>(pHandle, szInvalid, 0, [&](RUV::CLastErrorSetter& setter, T& handle) {
        // Null is a request to remove the appearance and not a bad argument, so it is handled
        // before the type check below, which would otherwise have to decide about it.
        if (!pAppearance) {
            handle.m_pAppearance = nullptr;
            return 1;
        }
        // The address check has to come first: dynamic_cast reads type information from the
        // object, so it may only run on an address that holds one. The conditional evaluates the
        // cast only when the check succeeds. A handle of another kind passes the address check but
        // makes the cast give null, so both cases end in the same refusal.
        auto* const pTyped = RUV::IsObjectAddress(pAppearance)
                                 ? dynamic_cast<TVorlexSign_Appearance*>(HandleObject(pAppearance))
                                 : nullptr;
        // The error is set by hand here because the configuration handle was accepted and only the
        // second argument is wrong; szInvalid describes the first one. The function returns before
        // the assignment, so the appearance held so far stays in place.
        if (!pTyped) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        handle.m_pAppearance = pTyped;
        return 1;
    });
}

// The texts of the engine configuration: an empty text gives 1 (the terminator).
using TTextGetter = unsigned short const* (SIG::CSignatureConfiguration::*)() const;
using TTextSetter = void (SIG::CSignatureConfiguration::*)(unsigned short const*);

// Serves the wide getters of location, reason and contact information, which differ only in the
// member function they pass as get. The signer's name does not come this way, because GetName
// treats an empty text differently.
size_t GetEngineTextW(TVorlexSign_SignatureConfiguration* pConfiguration, TTextGetter get, unsigned short* pBuffer,
                      size_t nSize)
{
    return WithTypedHandle<TVorlexSign_SignatureConfiguration>(
        pConfiguration, g_szInvalidSignatureConfiguration, size_t(0),
        [&](RUV::CLastErrorSetter&, TVorlexSign_SignatureConfiguration& handle) {
            // The parentheses around the ->* expression are required, since a function call binds
            // more tightly than ->*. The engine's pointer is used only within this call, and the
            // caller receives the text through its own buffer.
            return GetSignTextW((handle.GetEngineConfiguration()->*get)(), pBuffer, nSize);
        });
}

// Reads the same engine texts as GetEngineTextW through the same kind of member pointer;
// GetSignTextA fills a char buffer instead.
size_t GetEngineTextA(TVorlexSign_SignatureConfiguration* pConfiguration, TTextGetter get, char* pBuffer,
                      size_t nSize)
{
    return WithTypedHandle<TVorlexSign_SignatureConfiguration>(
        pConfiguration, g_szInvalidSignatureConfiguration, size_t(0),
        [&](RUV::CLastErrorSetter&, TVorlexSign_SignatureConfiguration& handle) {
            return GetSignTextA((handle.GetEngineConfiguration()->*get)(), pBuffer, nSize);
        });
}

// The write side of the engine texts. Unlike a field name, which SetOptionalText resets on the
// handle, the text goes straight to the engine's setter, null included.
int SetEngineText(TVorlexSign_SignatureConfiguration* pConfiguration, TTextSetter set, unsigned short const* szText)
{
    return WithTypedHandle<TVorlexSign_SignatureConfiguration>(
        pConfiguration, g_szInvalidSignatureConfiguration, 0,
        [&](RUV::CLastErrorSetter&, TVorlexSign_SignatureConfiguration& handle) {
            // Null sets the empty text.
            (handle.GetEngineConfiguration()->*set)(szText);
            // The engine setters return void, so there is no result to pass on: once the call
            // returns, the answer is 1.
            return 1;
        });
}

// The signer's name: 0 with success when the engine answers none (or an empty one).
template <class C, class F>
size_t GetName(TVorlexSign_SignatureConfiguration* pConfiguration, C* pBuffer, size_t nSize, F&& copy)
{
    // C is deduced from the buffer and the copy function comes from the caller, so one template
    // covers both character widths. For GetNameA, C is char and copy calls GetSignTextA.
    return WithTypedHandle<TVorlexSign_SignatureConfiguration>(
        pConfiguration, g_szInvalidSignatureConfiguration, size_t(0),
        [&](RUV::CLastErrorSetter&, TVorlexSign_SignatureConfiguration& handle) {
            // The engine is asked once and the pointer kept, so that the test and the copy below
            // look at the same text.
            unsigned short const* const szName = handle.GetEngineConfiguration()->GetName();
            // Null is tested before the first character is read. An empty name thus gives 0,
            // whereas an empty location, read through GetEngineTextW, gives 1. The 0 must be a
            // size_t, because a lambda without a declared result type needs the same type from
            // each of its returns, and the copy below returns a size.
            if (!szName || !*szName)
                return size_t(0);
            return copy(szName, pBuffer, nSize);
        });
}

// The options handles are only checked for their address: they are always valid.
template <class T, class H, class R, class F>
R WithOptions(H* pHandle, char const* szInvalid, R failure, F&& body)
{
    // R is deduced from the failure value, so the literal 0 passed by the option getters and
    // setters makes the result an int. It then converts to the public option type in the return
    // statement of the entry point, which works only while those types are integers.
    return WithTypedHandle<T>(pHandle, szInvalid, failure, std::forward<F>(body));
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Signature configurations

VORLEX_API size_t VorlexSign_SignatureConfiguration_GetFieldNameA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                  char* pBuffer, size_t nBufferSize)
{
    return GetFieldNameA<TVorlexSign_SignatureConfiguration>(pConfiguration, g_szInvalidSignatureConfiguration,
                                                             pBuffer, nBufferSize);
}

// TVorlex_Char16* is passed on as unsigned short* without a cast, so the two have to be the same
// type. Changing the typedef would break the wide entry points at compile time.
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetFieldNameW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                  TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetFieldNameW<TVorlexSign_SignatureConfiguration>(pConfiguration, g_szInvalidSignatureConfiguration,
                                                             pBuffer, nBufferSize);
}

// Clearing the name works here as in the wide version as long as the converted text is null or
// empty, since SetFieldName decides on that text and not on the char pointer.
VORLEX_API int VorlexSign_SignatureConfiguration_SetFieldNameA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               const char* szFieldName)
{
    // The converted text is a named local so that it lives until SetFieldName has returned, with
    // the pointer from Get() in use all that time.
    CAText const text(szFieldName);
    return SetFieldName<TVorlexSign_SignatureConfiguration>(pConfiguration, g_szInvalidSignatureConfiguration,
                                                            text.Get());
}

VORLEX_API int VorlexSign_SignatureConfiguration_SetFieldNameW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               const TVorlex_Char16* szFieldName)
{
    return SetFieldName<TVorlexSign_SignatureConfiguration>(pConfiguration, g_szInvalidSignatureConfiguration,
                                                            szFieldName);
}

// A non-null result carries a reference that belongs to the caller and has to be released, even if
// the configuration has meanwhile been given another appearance.
VORLEX_API TVorlexSign_Appearance* VorlexSign_SignatureConfiguration_GetAppearance(
    TVorlexSign_SignatureConfiguration* pConfiguration)
{
    return GetAppearance<TVorlexSign_SignatureConfiguration>(pConfiguration, g_szInvalidSignatureConfiguration);
}

// Returns 0 for a bad configuration as well as for a handle that is not an appearance; the error
// set tells them apart. Passing null removes the appearance and returns 1.
VORLEX_API int VorlexSign_SignatureConfiguration_SetAppearance(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               TVorlexSign_Appearance* pAppearance)
{
    return SetAppearance<TVorlexSign_SignatureConfiguration>(pConfiguration, g_szInvalidSignatureConfiguration,
                                                             pAppearance);
}

// The lambda picks the narrow copy, and its char parameter has to match the type deduced from
// pBuffer. A result of 0 can mean that the engine has no name, not only that the call failed.
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetNameA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                             char* pBuffer, size_t nBufferSize)
{
    return GetName(pConfiguration, pBuffer, nBufferSize,
                   [](unsigned short const* sz, char* p, size_t n) { return GetSignTextA(sz, p, n); });
}

VORLEX_API size_t VorlexSign_SignatureConfiguration_GetNameW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                             TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetName(pConfiguration, pBuffer, nBufferSize,
                   [](unsigned short const* sz, unsigned short* p, size_t n) { return GetSignTextW(sz, p, n); });
}

// Passes the engine getter as a member pointer, so its signature must match TTextGetter exactly: a
// const member function without parameters that returns unsigned short const*.
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetLocationA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 char* pBuffer, size_t nBufferSize)
{
    return GetEngineTextA(pConfiguration, &SIG::CSignatureConfiguration::GetLocation, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexSign_SignatureConfiguration_GetLocationW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetEngineTextW(pConfiguration, &SIG::CSignatureConfiguration::GetLocation, pBuffer, nBufferSize);
}

// The location is kept in the engine configuration and not on the handle, so a text set here is
// also what GetLocationW reads.
VORLEX_API int VorlexSign_SignatureConfiguration_SetLocationA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                              const char* szLocation)
{
    CAText const text(szLocation);
    return SetEngineText(pConfiguration, &SIG::CSignatureConfiguration::SetLocation, text.Get());
}

VORLEX_API int VorlexSign_SignatureConfiguration_SetLocationW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                              const TVorlex_Char16* szLocation)
{
    return SetEngineText(pConfiguration, &SIG::CSignatureConfiguration::SetLocation, szLocation);
}

VORLEX_API size_t VorlexSign_SignatureConfiguration_GetReasonA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               char* pBuffer, size_t nBufferSize)
{
    return GetEngineTextA(pConfiguration, &SIG::CSignatureConfiguration::GetReason, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexSign_SignatureConfiguration_GetReasonW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetEngineTextW(pConfiguration, &SIG::CSignatureConfiguration::GetReason, pBuffer, nBufferSize);
}

VORLEX_API int VorlexSign_SignatureConfiguration_SetReasonA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                            const char* szReason)
{
    CAText const text(szReason);
    return SetEngineText(pConfiguration, &SIG::CSignatureConfiguration::SetReason, text.Get());
}

VORLEX_API int VorlexSign_SignatureConfiguration_SetReasonW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                            const TVorlex_Char16* szReason)
{
    return SetEngineText(pConfiguration, &SIG::CSignatureConfiguration::SetReason, szReason);
}

// Follows the same route as location and reason: an empty contact text gives 1, not 0 as for an
// empty signer's name.
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetContactInfoA(
    TVorlexSign_SignatureConfiguration* pConfiguration, char* pBuffer, size_t nBufferSize)
{
    return GetEngineTextA(pConfiguration, &SIG::CSignatureConfiguration::GetContactInfo, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexSign_SignatureConfiguration_GetContactInfoW(
    TVorlexSign_SignatureConfiguration* pConfiguration, TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetEngineTextW(pConfiguration, &SIG::CSignatureConfiguration::GetContactInfo, pBuffer, nBufferSize);
}

VORLEX_API int VorlexSign_SignatureConfiguration_SetContactInfoA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 const char* szContactInfo)
{
    CAText const text(szContactInfo);
    return SetEngineText(pConfiguration, &SIG::CSignatureConfiguration::SetContactInfo, text.Get());
}

VORLEX_API int VorlexSign_SignatureConfiguration_SetContactInfoW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 const TVorlex_Char16* szContactInfo)
{
    // The pointer is passed on untouched, so null arrives at the engine's setter and stands for
    // the empty text there.
    return SetEngineText(pConfiguration, &SIG::CSignatureConfiguration::SetContactInfo, szContactInfo);
}

// The value comes from the configuration object and not from the engine configuration. A failed
// call returns 0.
VORLEX_API TVorlexCryptoProviders_ProviderType VorlexSign_SignatureConfiguration_GetType(
    TVorlexSign_SignatureConfiguration* pConfiguration)
{
    return WithTypedHandle<TVorlexSign_SignatureConfiguration>(
        pConfiguration, g_szInvalidSignatureConfiguration, 0,
        [&](RUV::CLastErrorSetter&, TVorlexSign_SignatureConfiguration& handle) { return handle.GetType(); });
}

// ---------------------------------------------------------------------------
// Time-stamp configurations

VORLEX_API size_t VorlexSign_TimestampConfiguration_GetFieldNameA(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                                  char* pBuffer, size_t nBufferSize)
{
    // Uses the same template as signature configurations; the explicit template argument selects
    // the type the handle must have, so a signature configuration passed here is not treated as a
    // time-stamp one.
    return GetFieldNameA<TVorlexSign_TimestampConfiguration>(pConfiguration, g_szInvalidTimestampConfiguration,
                                                             pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexSign_TimestampConfiguration_GetFieldNameW(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                                  TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetFieldNameW<TVorlexSign_TimestampConfiguration>(pConfiguration, g_szInvalidTimestampConfiguration,
                                                             pBuffer, nBufferSize);
}

VORLEX_API int VorlexSign_TimestampConfiguration_SetFieldNameA(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               const char* szFieldName)
{
    CAText const text(szFieldName);
    return SetFieldName<TVorlexSign_TimestampConfiguration>(pConfiguration, g_szInvalidTimestampConfiguration,
                                                            text.Get());
}

VORLEX_API int VorlexSign_TimestampConfiguration_SetFieldNameW(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               const TVorlex_Char16* szFieldName)
{
    return SetFieldName<TVorlexSign_TimestampConfiguration>(pConfiguration, g_szInvalidTimestampConfiguration,
                                                            szFieldName);
}

VORLEX_API TVorlexSign_Appearance* VorlexSign_TimestampConfiguration_GetAppearance(
    TVorlexSign_TimestampConfiguration* pConfiguration)
{
    // Takes the separately worded message, unlike the setter below. Merging the two constants
    // would change the text that callers see for an invalid handle.
    return GetAppearance<TVorlexSign_TimestampConfiguration>(pConfiguration,
                                                             g_szInvalidTimestampConfigurationAppearance);
}

// Applies the rules of the signature version: null removes, a handle of another kind is refused
// with the held appearance unchanged, and success is 1.
VORLEX_API int VorlexSign_TimestampConfiguration_SetAppearance(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               TVorlexSign_Appearance* pAppearance)
{
    return SetAppearance<TVorlexSign_TimestampConfiguration>(pConfiguration, g_szInvalidTimestampConfiguration,
                                                             pAppearance);
}

VORLEX_API TVorlexCryptoProviders_ProviderType VorlexSign_TimestampConfiguration_GetType(
    TVorlexSign_TimestampConfiguration* pConfiguration)
{
    return WithTypedHandle<TVorlexSign_TimestampConfiguration>(
        pConfiguration, g_szInvalidTimestampConfiguration, 0,
        [&](RUV::CLastErrorSetter&, TVorlexSign_TimestampConfiguration& handle) { return handle.GetType(); });
}

// ---------------------------------------------------------------------------
// Output options

VORLEX_API TVorlexSign_OutputOptions* VorlexSign_OutputOptions_New(void)
{
    // There is no handle to check yet, so WithTypedHandle cannot be used; the error setter is
    // created here and handed to GuardedAnyCall directly. The allocation runs inside that call,
    // with a null pointer as its failure value.
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<TVorlexSign_OutputOptions*>(nullptr), [&] {
        auto* const pOptions = new TVorlexSign_OutputOptions();
        // This reference belongs to the caller, who has to release it when done with the options.
        pOptions->AddRef();
        return pOptions;
    });
}

// Returns the stored number as it is. If the stored value is 0, the result equals the one for an
// invalid handle, and only the error state separates the two.
VORLEX_API TVorlexSign_SignatureRemoval VorlexSign_OutputOptions_GetRemoveSignatures(TVorlexSign_OutputOptions* pOptions)
{
    return WithOptions<TVorlexSign_OutputOptions>(
        pOptions, g_szInvalidOutputOptions, 0,
        [&](RUV::CLastErrorSetter&, TVorlexSign_OutputOptions& options) { return options.m_nRemoveSignatures; });
}

VORLEX_API int VorlexSign_OutputOptions_SetRemoveSignatures(TVorlexSign_OutputOptions* pOptions,
                                                            TVorlexSign_SignatureRemoval iRemoval)
{
    return WithOptions<TVorlexSign_OutputOptions>(pOptions, g_szInvalidOutputOptions, 0,
                                                  [&](RUV::CLastErrorSetter&, TVorlexSign_OutputOptions& options) {
                                                      // The value is stored as given, so the getter
                                                      // returns the same number. The 1 that follows
                                                      // reports success and has nothing to do with the
                                                      // chosen mode.
                                                      options.m_nRemoveSignatures = iRemoval;
                                                      return 1;
                                                  });
}

VORLEX_API TVorlexSign_AddValidationInformation VorlexSign_OutputOptions_GetAddValidationInformation(
    TVorlexSign_OutputOptions* pOptions)
{
    return WithOptions<TVorlexSign_OutputOptions>(pOptions, g_szInvalidOutputOptions, 0,
                                                  [&](RUV::CLastErrorSetter&, TVorlexSign_OutputOptions& options) {
                                                      return options.m_nAddValidationInformation;
                                                  });
}

// Independent of the removal setting: each setter writes its own member, so the two may be called
// in either order.
VORLEX_API int VorlexSign_OutputOptions_SetAddValidationInformation(TVorlexSign_OutputOptions* pOptions,
                                                                    TVorlexSign_AddValidationInformation iMode)
{
    return WithOptions<TVorlexSign_OutputOptions>(pOptions, g_szInvalidOutputOptions, 0,
                                                  [&](RUV::CLastErrorSetter&, TVorlexSign_OutputOptions& options) {
                                                      options.m_nAddValidationInformation = iMode;
                                                      return 1;
                                                  });
}

// ---------------------------------------------------------------------------
// MDP permission options

VORLEX_API TVorlexSign_MdpPermissionOptions* VorlexSign_MdpPermissionOptions_New(TVorlexPdf_MdpPermissions iPermissions)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<TVorlexSign_MdpPermissionOptions*>(nullptr), [&] {
        // The permissions go to the constructor, so the object has a value from the start and
        // SetPermissions is needed only to change it later.
        auto* const pOptions = new TVorlexSign_MdpPermissionOptions(iPermissions);
        pOptions->AddRef();
        return pOptions;
    });
}

// With 0 as the failure value, a result of 0 has to be read together with the error state.
VORLEX_API TVorlexPdf_MdpPermissions VorlexSign_MdpPermissionOptions_GetPermissions(
    TVorlexSign_MdpPermissionOptions* pOptions)
{
    return WithOptions<TVorlexSign_MdpPermissionOptions>(
        pOptions, g_szInvalidPermissionOptions, 0,
        [&](RUV::CLastErrorSetter&, TVorlexSign_MdpPermissionOptions& options) { return options.m_nPermissions; });
}

VORLEX_API int VorlexSign_MdpPermissionOptions_SetPermissions(TVorlexSign_MdpPermissionOptions* pOptions,
                                                              TVorlexPdf_MdpPermissions iPermissions)
{
    return WithOptions<TVorlexSign_MdpPermissionOptions>(
        pOptions, g_szInvalidPermissionOptions, 0,
        [&](RUV::CLastErrorSetter&, TVorlexSign_MdpPermissionOptions& options) {
            options.m_nPermissions = iPermissions;
            return 1;
        });
}

// ---------------------------------------------------------------------------
// Signature field options

VORLEX_API TVorlexSign_SignatureFieldOptions* VorlexSign_SignatureFieldOptions_New(TVorlexSign_Appearance* pBoundingBox)
{
    // Here the box, and not a new object, is the handle to check, so WithTypedHandle does the work
    // that the other two constructors leave to GuardedAnyCall. If the box is refused, no options
    // object is created and the result is null.
    return WithTypedHandle<TVorlexSign_Appearance>(
        pBoundingBox, g_szInvalidBoundingBox, static_cast<TVorlexSign_SignatureFieldOptions*>(nullptr),
        [&](RUV::CLastErrorSetter&, TVorlexSign_Appearance& box) {
            // The box is handed over at construction, and no function in this file replaces it
            // afterwards. The new object is a separate one with its own reference for the caller,
            // added on the next line.
            auto* const pOptions = new TVorlexSign_SignatureFieldOptions(&box);
            pOptions->AddRef();
            return pOptions;
        });
}

VORLEX_API TVorlexSign_Appearance* VorlexSign_SignatureFieldOptions_GetBoundingBox(
    TVorlexSign_SignatureFieldOptions* pOptions)
{
    return WithTypedHandle<TVorlexSign_SignatureFieldOptions>(
        pOptions, g_szInvalidFieldOptions, static_cast<TVorlexSign_Appearance*>(nullptr),
        [&](RUV::CLastErrorSetter&, TVorlexSign_SignatureFieldOptions& options) {
            TVorlexSign_Appearance* const pBox = options.m_pBoundingBox.get();
            // Works like GetAppearance, but is written out because the member is named
            // m_pBoundingBox and the template expects m_pAppearance. The added reference has to be
            // released by the caller.
            if (pBox)
                pBox->AddRef();
            return pBox;
        });
}

// The name is kept on the options object, separate from the field name of a signature or
// time-stamp configuration; setting one does not change the other.
VORLEX_API size_t VorlexSign_SignatureFieldOptions_GetFieldNameA(TVorlexSign_SignatureFieldOptions* pOptions,
                                                                 char* pBuffer, size_t nBufferSize)
{
    return GetFieldNameA<TVorlexSign_SignatureFieldOptions>(pOptions, g_szInvalidFieldOptions, pBuffer,
                                                            nBufferSize);
}

VORLEX_API size_t VorlexSign_SignatureFieldOptions_GetFieldNameW(TVorlexSign_SignatureFieldOptions* pOptions,
                                                                 TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetFieldNameW<TVorlexSign_SignatureFieldOptions>(pOptions, g_szInvalidFieldOptions, pBuffer,
                                                            nBufferSize);
}

VORLEX_API int VorlexSign_SignatureFieldOptions_SetFieldNameA(TVorlexSign_SignatureFieldOptions* pOptions,
                                                              const char* szFieldName)
{
    // Converted before the handle is looked at and kept alive until SetFieldName returns. An empty
    // text unsets the name.
    CAText const text(szFieldName);
    return SetFieldName<TVorlexSign_SignatureFieldOptions>(pOptions, g_szInvalidFieldOptions, text.Get());
}

VORLEX_API int VorlexSign_SignatureFieldOptions_SetFieldNameW(TVorlexSign_SignatureFieldOptions* pOptions,
                                                              const TVorlex_Char16* szFieldName)
{
    // Null and "" both unset the name and return 1, so a result of 0 means that the call failed
    // and not that the name is empty.
    return SetFieldName<TVorlexSign_SignatureFieldOptions>(pOptions, g_szInvalidFieldOptions, szFieldName);
}

} // extern "C"
