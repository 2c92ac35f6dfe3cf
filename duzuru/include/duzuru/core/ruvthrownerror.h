// Passing an error thrown out of a save on to the error context the save reports to.
#pragma once

#include <duzuru/core/ruverror.h>

namespace RUV {

// Reports a copy of the thrown error and deletes the thrown one unless it is the shared
// out-of-memory error; an error that cannot be copied is reported with the fallback code.
inline void ReportThrownContextError(IErrorContext* pContext, CContextError* pError, TPDFErrorCode nFallback)
{
    IError* pClone = nullptr;
    if (pError) {
        try {
            pClone = pError->Clone();
        } catch (...) {
        }
        if (pError != CError::GetMemoryAllocateError())
            delete pError;
    }
    if (auto* const pCopy = dynamic_cast<CContextError*>(pClone)) {
        IErrorContext::ReportError(pContext, pCopy);
    } else {
        delete pClone;
        IErrorContext::ReportError(pContext, new CError(nFallback));
    }
}

} // namespace RUV
