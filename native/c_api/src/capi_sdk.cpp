// Library initialisation, version and producer texts.
#include "capi.h"

#include <duzuru/ruvlibrary.h>

namespace {

unsigned short const g_szVersion[] = {'1', '.', '1', '4', '.', '0', '.', '0', 0};
unsigned short const g_szProductName[] = {'V', 'o', 'r', 'l', 'e', 'x', ' ', 'S', 'D', 'K', 0};

class CInitializer : public RUV::CCAPIInitializer {
protected:
    void OnInitialize() override
    {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        pLibrary->SetVersion(g_szVersion);
        pLibrary->SetProductName(g_szProductName);
    }
    // Stopping the usage sender belongs here once telemetry exists.
    void OnUninitialize() override {}
};

CInitializer& Initializer()
{
    static CInitializer s_initializer;
    return s_initializer;
}

// Built when the library loads.
[[maybe_unused]] CInitializer& g_initializerAtLoad = Initializer();

} // namespace

extern "C" {

VORLEX_API void Vorlex_Initialize(void)
{
    try {
        Initializer().Initialize();
    } catch (RUV::CError*) {
    }
}

VORLEX_API void Vorlex_Uninitialize(void)
{
    try {
        Initializer().Uninitialize();
    } catch (RUV::CError*) {
    }
}

VORLEX_API size_t Vorlex_Sdk_GetVersionA(char* pBuffer, size_t nBufferSize)
{
    return GetTextExact(RUV::CLibrary::GetInstance()->GetVersionA(), pBuffer, nBufferSize);
}

VORLEX_API size_t Vorlex_Sdk_GetVersionW(TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetTextExact(RUV::CLibrary::GetInstance()->GetVersion(), pBuffer, nBufferSize);
}

VORLEX_API int Vorlex_Sdk_SetProducerSuffixW(const TVorlex_Char16* szSuffix)
{
    RUV::CLastErrorSetter setter;
    try {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        pLibrary->SetProducer(pLibrary->GetProductName(), szSuffix);
        return 1;
    } catch (RUV::CError*) {
        SetApiError(setter, eVorlex_Error_Generic);
        return 0;
    }
}

VORLEX_API int Vorlex_Sdk_SetProducerSuffixA(const char* szSuffix)
{
    CTextHolder suffix(A2WDup(szSuffix));
    return Vorlex_Sdk_SetProducerSuffixW(suffix.Get());
}

VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameW(TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetTextExact(RUV::CLibrary::GetInstance()->GetProducer(), pBuffer, nBufferSize);
}

VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameA(char* pBuffer, size_t nBufferSize)
{
    return GetTextCut(RUV::CLibrary::GetInstance()->GetProducer(), pBuffer, nBufferSize);
}

} // extern "C"
