// Passing an error thrown out of a save on to the error context the save reports to.
#pragma once

#include <duzuru/core/ruverror.h>

// Reports a copy of the thrown error and deletes the thrown one unless it is the shared
// out-of-memory error; an error that cannot be copied is reported with the fallback code.
inline void ReportThrownContextError(RUV::IErrorContext* pContext, RUV::CContextError* pError, TPDFErrorCode nFallback)
{
    RUV::IError* pClone = nullptr;
    if (pError) {
        try {
            pClone = pError->Clone();
        } catch (...) {
        }
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    }
    if (auto* const pCopy = dynamic_cast<RUV::CContextError*>(pClone)) {
        RUV::IErrorContext::ReportError(pContext, pCopy);
    } else {
        delete pClone;
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(nFallback));
    }
}
