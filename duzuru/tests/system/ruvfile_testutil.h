// Helpers of the file tests: a scratch folder, saved environment, the last error and an
// error context that keeps what it receives.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace filetest {

inline std::string Utf16ToAscii(unsigned short const* sz)
{
    std::string text;
    if (sz)
        for (; *sz; ++sz)
            text.push_back(*sz < 0x80 ? static_cast<char>(*sz) : '?');
    return text;
}

inline RUV::IError* LastError()
{
    return static_cast<RUV::IError*>(RUV::IError::s_lastError);
}

inline TPDFErrorCode LastCode()
{
    return LastError()->GetCode();
}

// The "File" property of an error, or nullopt when it has none.
inline std::optional<std::string> FileProperty(RUV::IError* pError)
{
    auto* pContextError = dynamic_cast<RUV::CContextError*>(pError);
    if (!pContextError)
        return std::nullopt;
    RUV::CErrorProperty* pProperty = pContextError->GetProperties().Get(RUV::CError::g_szFile);
    if (!pProperty)
        return std::nullopt;
    return Utf16ToAscii(pProperty->GetString());
}

inline std::optional<std::string> LastFile()
{
    return FileProperty(LastError());
}

inline std::string MessageOf(RUV::IError* pError)
{
    unsigned short buffer[512] = {};
    pError->FormatMessage(buffer, 512);
    return Utf16ToAscii(buffer);
}

// Sets the last error to something that is not success, so tests see it change.
inline void SpoilLastError()
{
    RUV::IError::s_lastError.Replace(new RUV::CError(0x80300001u));
}

// Keeps every error it receives.
class CKeepingContext : public RUV::IErrorContext {
public:
    ~CKeepingContext() override
    {
        for (auto* p : m_errors)
            delete p;
    }
    std::vector<RUV::CContextError*> m_errors;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override { m_errors.push_back(pError); }
    void OnReport(TPDFErrorCode, va_list) override {}
    void OnAddContextInfo(RUV::CContextError*) override {}
};

inline void WriteFile(std::string const& path, std::string const& content)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

inline std::string ReadFile(std::string const& path)
{
    std::string content;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        content.append(buffer, n);
    std::fclose(f);
    return content;
}

inline bool PathExists(std::string const& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline bool IsDir(std::string const& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Saves the variables the file code reads and puts them back afterwards.
class CEnvGuard {
public:
    CEnvGuard()
    {
        for (char const* name : {"HOME", "PDFTMPDIR", "TMP"}) {
            char const* value = std::getenv(name);
            m_saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    ~CEnvGuard()
    {
        for (auto const& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    CEnvGuard(CEnvGuard const&) = delete;
    CEnvGuard& operator=(CEnvGuard const&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Sets or (for nullopt) unsets a variable.
inline void SetEnv(char const* name, std::optional<std::string> const& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// A fresh folder below the program's temporary folder, removed with its content at the end.
class CScratch {
public:
    CScratch()
    {
        char const* base = std::getenv("PDFTMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/files-XXXXXX";
        if (!mkdtemp(templ.data()))
            ADD_FAILURE() << "mkdtemp failed";
        m_path = templ;
    }
    ~CScratch()
    {
        std::string const command = "chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "cleanup failed";
    }
    CScratch(CScratch const&) = delete;
    CScratch& operator=(CScratch const&) = delete;

    std::string const& Path() const { return m_path; }
    std::string operator/(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The system's text for an error number, as python3 reports it.
inline std::string PythonStrerror(int nErrno)
{
    std::string const command = "python3 -c 'import os,sys; sys.stdout.write(os.strerror(" + std::to_string(nErrno) + "))'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<no python3>";
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

} // namespace filetest
