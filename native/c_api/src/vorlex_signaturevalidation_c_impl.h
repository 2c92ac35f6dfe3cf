// Helpers shared by the exported functions of the signature-validation families.
#pragma once

#include "capi.h"
#include "capi_guard.h"
#include "vorlex_signaturevalidation_c_handles.h"

#include <utility>

// The handle as a T when it is a valid handle of that class, else null.
template <class T, class H>
T* TypedValidationHandle(H* pHandle)
{
    CApiObject* const pObject = HandleObject(pHandle);
    if (!IsValidHandle(pObject))
        return nullptr;
    return dynamic_cast<T*>(pObject);
}

// Runs an exported body so that nothing thrown crosses the C interface: library errors and
// allocation failures through GuardedCall, anything else as a generic failure.
template <class R, class F>
R GuardedValidationCall(RUV::CLastErrorSetter& setter, R failure, F&& body)
{
    try {
        return GuardedCall(setter, failure, std::forward<F>(body));
    } catch (...) {
        SetApiError(setter, eVorlex_Error_Generic);
    }
    return failure;
}

// Checks the handle as a T (code 2 with the text otherwise), then runs the body guarded.
template <class T, class H, class R, class F>
R WithHandle(H* pHandle, char const* szInvalid, R failure, F&& body)
{
    RUV::CLastErrorSetter setter;
    T* const pTyped = TypedValidationHandle<T>(pHandle);
    if (!pTyped) {
        SetApiError(setter, eVorlex_Error_IllegalState, szInvalid);
        return failure;
    }
    return GuardedValidationCall(setter, failure, [&] { return body(setter, *pTyped); });
}

// A new handle of class T over the engine object with one reference for the caller; null
// (success) when the engine object is empty.
template <class T, class P>
T* NewValidationHandle(P const& pEngineObject)
{
    if (!pEngineObject)
        return nullptr;
    T* const pHandle = new T(pEngineObject);
    pHandle->AddRef();
    return pHandle;
}
