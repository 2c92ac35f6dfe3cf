// Shared libraries loaded at run time.
#pragma once

#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvthread.h>

namespace RUV {

// One shared library, opened when the object is built and closed when it goes or is
// unloaded. The object exists whether or not the library could be opened: callers test
// IsValid() before looking symbols up. Symbols must not be used once the library is
// closed, so users keep the object alive while they call into it.
class CDynamicLibrary : public CThreadSafeObject {
public:
    // The name is passed to the loader unchanged, so a bare file name follows the
    // loader's search rules. Binding is lazy and the symbols stay local.
    explicit CDynamicLibrary(char const* szFileName);
    ~CDynamicLibrary() override;

    CDynamicLibrary(CDynamicLibrary const&) = delete;
    CDynamicLibrary& operator=(CDynamicLibrary const&) = delete;

    // The symbol's address, or null when it is not exported or no library is open.
    void* GetSymbolAddress(char const* szName) const;
    // Closes the library (once); the object is invalid afterwards and cannot reopen.
    void Unload();

    // Why opening failed ("Error loading \"name\": reason"); empty after a success.
    CBasicString<unsigned short> const& GetErrorText() const noexcept { return m_errorText; }
    unsigned short const* GetErrorMessage() const noexcept { return m_errorText.data(); }

protected:
    // True while a library is open.
    bool OnIsValid() const override;

private:
    CBasicString<unsigned short> m_errorText;
    void* m_hLibrary;
};

} // namespace RUV
