// Error objects. (Minimal form: a code. Properties, templates and contexts follow.)
#pragma once

#include <cstdint>

typedef uint32_t TPDFErrorCode;

namespace RUV {

class CError {
public:
    explicit CError(TPDFErrorCode code) : m_code(code) {}
    virtual ~CError() = default;

    TPDFErrorCode GetCode() const { return m_code; }

    // The shared out-of-memory error (0x80308001); the same pointer on every call.
    static CError const* GetMemoryAllocateError();

private:
    TPDFErrorCode m_code;
};

} // namespace RUV
