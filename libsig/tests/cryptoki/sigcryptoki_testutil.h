// The scripted Cryptoki module of the tests (fake_pkcs11.cpp): scripts, loading and its
// call log; and the thread's last error.
#pragma once

#include <libsig/cryptoki/sigcryptoki.h>

#include <duzuru/core/ruverror.h>

#include "vorlex_test_tools.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sigcryptoki_test {

inline TPDFErrorCode LastCode()
{
    RUV::IError* const p = RUV::IError::s_lastError.Get();
    return p ? p->GetCode() : 0;
}

inline std::string LastMessage()
{
    char const* const sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

// The path of the module FakeModule made last.
inline std::string& LastFakeModule()
{
    static std::string path = FAKE_PKCS11_PATH;
    return path;
}

// Writes the script and points the module at it; the path of a copy of the library of its
// own comes back. A path loads once per process and stays loaded, and the tests of a suite
// share their process: each load is of a new copy, a module as fresh as in a new process.
inline std::string FakeModule(std::string const& script)
{
    std::string const folder = vorlex_test::NewScratchFolder("fake-pkcs11");
    std::string const scriptPath = folder + "/script.txt";
    vorlex_test::WriteFile(scriptPath, script);
    setenv("FAKE_PKCS11_SCRIPT", scriptPath.c_str(), 1);
    std::string const copy = folder + "/fake-copy.so";
    vorlex_test::WriteFile(copy, vorlex_test::ReadFile(FAKE_PKCS11_PATH));
    LastFakeModule() = copy;
    return copy;
}

// The control functions of a loaded fake module.
struct SFake {
    void* h = nullptr;
    explicit SFake(std::string const& path = LastFakeModule()) { h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD); }
    ~SFake()
    {
        if (h)
            dlclose(h);
    }
    SFake(SFake const&) = delete;
    SFake& operator=(SFake const&) = delete;

    std::string Log() const
    {
        auto const pfn = h ? reinterpret_cast<char const* (*)()>(dlsym(h, "FakePkcs11_Log")) : nullptr;
        return pfn ? pfn() : std::string();
    }
    void ClearLog() const
    {
        if (auto const pfn = h ? reinterpret_cast<void (*)()>(dlsym(h, "FakePkcs11_ClearLog")) : nullptr)
            pfn();
    }
    long Overlaps() const
    {
        auto const pfn = h ? reinterpret_cast<long (*)()>(dlsym(h, "FakePkcs11_Overlaps")) : nullptr;
        return pfn ? pfn() : -1;
    }
    int MaxInFlight() const
    {
        auto const pfn = h ? reinterpret_cast<int (*)()>(dlsym(h, "FakePkcs11_MaxInFlight")) : nullptr;
        return pfn ? pfn() : -1;
    }
    // The log lines that start with the prefix.
    std::vector<std::string> Lines(std::string const& prefix) const
    {
        std::vector<std::string> lines;
        std::string const log = Log();
        size_t at = 0;
        while (at < log.size()) {
            size_t const end = log.find('\n', at);
            std::string const line = log.substr(at, end - at);
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
            at = end == std::string::npos ? log.size() : end + 1;
        }
        return lines;
    }
};

inline std::string Utf8Of(unsigned short const* sz) { return vorlex_test::Utf8(sz); }

inline std::basic_string<unsigned short> W(char16_t const* sz) { return vorlex_test::U(sz); }

} // namespace sigcryptoki_test
