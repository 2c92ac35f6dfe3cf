// The HTTP client handler functions.
#include "capi_export_helpers.h"
#include "capi_httpclient.h"

#include <duzuru/core/ruvcrtl.h>

#include <cstring>
#include <string>

namespace {

// Creates HTTP client handlers and changes the TLS settings of the context each one wraps. The
// setters share one path: check the handler, wrap the caller's stream descriptors where there are
// any, call the context, then mark success with setter = 0. All this runs inside GuardedCall, so
// library errors become the failure value. When the context refuses, its own error must be read
// from the thread at once, before another call can replace it. The narrow variants only widen the
// password and call the wide ones.
char const g_szInvalidHandler[] = "The HTTP client handler object must be valid.";

// Goes before any use of GetContext(), which is null once the handler has been closed. On failure
// the error is already set, so callers just return.
bool CheckHandler(RUV::CLastErrorSetter& setter, TVorlex_HttpClientHandler* pHandler)
{
    if (IsValidHandle(pHandler))
        return true;
    SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidHandler);
    return false;
}

} // namespace

TVorlex_HttpClientHandler::~TVorlex_HttpClientHandler()
{
    // A virtual call in a destructor resolves to this class, so this is the DoClose below even if
    // a derived class overrides it.
    DoClose();
}

bool TVorlex_HttpClientHandler::DoClose()
{
    // Gives up the handler's reference. Closing a second time only assigns null again, which is
    // why the destructor may run after an explicit close.
    m_pContext = nullptr;
    return true;
}

bool TVorlex_HttpClientHandler::OnIsValid() const
{
    // The address test has to come first: after DoClose the pointer is null, and IsValid must not
    // be called through it.
    return RUV::IsObjectAddress(m_pContext.get()) && m_pContext->IsValid();
}

extern "C" {

VORLEX_API TVorlex_HttpClientHandler* Vorlex_HttpClientHandler_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlex_HttpClientHandler*>(nullptr), [&]() -> TVorlex_HttpClientHandler* {
        // Held by a smart pointer, so the early return and an exception from the allocation below
        // both release the context. The handler takes a reference of its own.
        RUV::CObjectPtr<RUV::CSslContext> pContext(new RUV::CSslContext(RUV::eSslModeClient));
        if (!pContext->IsValid()) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return nullptr;
        }
        TVorlex_HttpClientHandler* pHandler = new TVorlex_HttpClientHandler(pContext.get());
        // The reference that the caller receives and gives back with Vorlex_Release.
        pHandler->AddRef();
        setter = 0;
        return pHandler;
    });
}

VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateW(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pArchive,
                                                              const TVorlex_Char16* szPassword)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        if (!CheckHandler(setter, pHandler))
            return 0;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream;
        if (!WrapStream(setter, pArchive, "archive", pStream))
            return 0;
        // The context is reached only after handler and stream have passed their checks, so a bad
        // argument changes no setting.
        if (!pHandler->GetContext()->SetOwnCertificatePKCS12(pStream, szPassword)) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return 0;
        }
        setter = 0;
        return 1;
    });
}

VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateA(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pArchive,
                                                              const char* szPassword)
{
    // The widened password lives until the call below has returned and is then wiped before it is
    // freed. A null password stays null.
    CWipedText password(A2WDup(szPassword));
    return Vorlex_HttpClientHandler_SetClientCertificateW(pHandler, pArchive, password.Get());
}

VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateAndKeyW(TVorlex_HttpClientHandler* pHandler,
                                                                    TVorlexSys_StreamDescriptor* pCertificate,
                                                                    TVorlexSys_StreamDescriptor* pKey,
                                                                    const TVorlex_Char16* szPassword)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        if (!CheckHandler(setter, pHandler))
            return 0;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pCertificateStream;
        if (!WrapStream(setter, pCertificate, "certificate", pCertificateStream))
            return 0;
        // Both streams are wrapped before the context is touched. An unusable key therefore cannot
        // leave a certificate set without its key.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pKeyStream;
        if (!WrapStream(setter, pKey, "key", pKeyStream))
            return 0;
        if (!pHandler->GetContext()->SetOwnCertificate(pCertificateStream, pKeyStream, szPassword)) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return 0;
        }
        setter = 0;
        return 1;
    });
}

VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateAndKeyA(TVorlex_HttpClientHandler* pHandler,
                                                                    TVorlexSys_StreamDescriptor* pCertificate,
                                                                    TVorlexSys_StreamDescriptor* pKey,
                                                                    const char* szPassword)
{
    CWipedText password(A2WDup(szPassword));
    return Vorlex_HttpClientHandler_SetClientCertificateAndKeyW(pHandler, pCertificate, pKey, password.Get());
}

VORLEX_API int Vorlex_HttpClientHandler_AddTrustedCertificate(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pCertificate)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        if (!CheckHandler(setter, pHandler))
            return 0;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream;
        if (!WrapStream(setter, pCertificate, "certificate", pStream))
            return 0;
        // The stream adapter is released when the body ends, whether or not the context accepted
        // the certificate.
        if (!pHandler->GetContext()->AddTrustedCertificate(pStream)) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return 0;
        }
        setter = 0;
        return 1;
    });
}

// A result of 0 means either that verification is off or that the call failed. The last error
// tells them apart: it is 0 in the first case and eVorlex_Error_IllegalState for an invalid
// handler.
VORLEX_API int Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(TVorlex_HttpClientHandler* pHandler)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        if (!CheckHandler(setter, pHandler))
            return 0;
        setter = 0;
        return pHandler->GetContext()->GetSslVerifyServerCertificate() ? 1 : 0;
    });
}

VORLEX_API int Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(TVorlex_HttpClientHandler* pHandler,
                                                                      int bVerify)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        if (!CheckHandler(setter, pHandler))
            return 0;
        // Any value other than 0 turns verification on. The change lands in the wrapped context,
        // so every handler on the same context sees it; for one from
        // Vorlex_Sdk_GetHttpClientHandler that is the default context.
        pHandler->GetContext()->SetSslVerifyServerCertificate(bVerify != 0);
        setter = 0;
        return 1;
    });
}

} // extern "C"
