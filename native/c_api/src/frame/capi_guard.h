// Runs the body of an exported function so that an allocation failure (or any error the
// library throws) becomes an API error instead of leaving the function.
#pragma once

#include "capi.h"

#include <new>

template <class R, class F>
R GuardedCall(RUV::CLastErrorSetter& setter, R failure, F&& body)
{
    try {
        return body();
    } catch (RUV::CError* pError) {
        // A shared library the operation needs that cannot be opened (native/lazy_libraries.cpp)
        // is reported with its own text, which names the library and its package.
        if (pError->GetCode() == 0x80300105)
            setter.Set(new CAPIError(eVorlex_Error_NotFound, pError));
        else
            SetApiError(setter, eVorlex_Error_Generic);
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    } catch (std::bad_alloc const&) {
        SetApiError(setter, eVorlex_Error_Generic);
    }
    return failure;
}

// The failure a lower layer left as the thread's last error, as the scope's API error:
// the mapped code and the lower layer's own text.
inline void SetLowerLayerError(RUV::CLastErrorSetter& setter, TVorlex_ErrorCode defaultCode)
{
    RUV::IError* pError = RUV::IError::s_lastError;
    TPDFErrorCode const code = pError ? pError->GetCode() : 0;
    setter.Set(new CAPIError(MapGenericCode(code, defaultCode), pError));
}
