// Helpers shared by the exported functions of the signature-validation families.
#pragma once

#include "frame/capi.h"
#include "frame/capi_export_helpers.h"
#include "vorlex_signaturevalidation_c_handles.h"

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
