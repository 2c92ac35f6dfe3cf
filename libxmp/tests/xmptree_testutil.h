// Helpers of the XMP and RDF tests: UTF-16 literals, memory streams, a handler that
// records the errors it receives, a log capture and the external peers.
#pragma once

#include <duzuru/ruverror.h>
#include <duzuru/ruvlogger.h>
#include <duzuru/ruvstream.h>

#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace xmptest {

using U16 = std::basic_string<unsigned short>;

inline U16 U(char16_t const* sz)
{
    U16 text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned short>(*sz));
    return text;
}

// UTF-16 from an ASCII text.
inline U16 U8(std::string const& s)
{
    U16 text;
    for (unsigned char c : s)
        text.push_back(c);
    return text;
}

// The literal as a pointer for calls (valid for the full expression).
#define XU(literal) (::xmptest::U(literal).c_str())

// ASCII view of a UTF-16 text (units above 0x7F become '?'); "(null)" for null.
inline std::string A(unsigned short const* sz)
{
    if (!sz)
        return "(null)";
    std::string text;
    for (; *sz; ++sz)
        text.push_back(*sz < 0x80 ? static_cast<char>(*sz) : '?');
    return text;
}

inline RUV::CObjectPtr<RUV::CMemoryStream> MemoryStream(std::string const& bytes)
{
    if (bytes.empty())
        return RUV::CObjectPtr<RUV::CMemoryStream>(new RUV::CMemoryStream());
    return RUV::CObjectPtr<RUV::CMemoryStream>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

inline std::string ReadAll(RUV::IBasicStream<unsigned char>* pStream)
{
    pStream->Reset();
    std::string out;
    unsigned char buffer[4096];
    for (uint64_t n; (n = pStream->Read(buffer, sizeof(buffer))) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

// One error as the handler received it: code, message and the text of each property.
struct SRecord {
    TPDFErrorCode code;
    std::string message;
    std::vector<std::pair<std::string, std::string>> properties;

    std::string Property(std::string const& name) const
    {
        for (auto const& p : properties)
            if (p.first == name)
                return p.second;
        return "<none>";
    }
    bool Has(std::string const& name) const { return Property(name) != "<none>"; }
};

class CRecordingHandler : public RUV::CErrorHandler {
public:
    CRecordingHandler() { SetReportingLevel(eReportAll); }

    std::vector<SRecord> m_records;

    int Count(TPDFErrorCode code) const
    {
        int n = 0;
        for (auto const& r : m_records)
            n += r.code == code;
        return n;
    }
    SRecord const* Find(TPDFErrorCode code) const
    {
        for (auto const& r : m_records)
            if (r.code == code)
                return &r;
        return nullptr;
    }
    std::vector<TPDFErrorCode> Codes() const
    {
        std::vector<TPDFErrorCode> codes;
        for (auto const& r : m_records)
            codes.push_back(r.code);
        return codes;
    }
    std::string Dump() const
    {
        std::ostringstream out;
        for (auto const& r : m_records) {
            char code[16];
            std::snprintf(code, sizeof(code), "0x%08X", r.code);
            out << code << " " << r.message;
            for (auto const& p : r.properties)
                out << " [" << p.first << "=" << p.second << "]";
            out << "\n";
        }
        return out.str();
    }

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        SRecord record;
        record.code = pError->GetCode();
        unsigned short szMessage[2048] = {};
        pError->FormatMessage(szMessage, 2048);
        record.message = A(szMessage);
        RUV::CErrorProperties const& properties = pError->GetProperties();
        for (int i = properties.GetBegin(); i != properties.GetEnd(); i = properties.GetNext(i))
            record.properties.emplace_back(properties.GetName(i), A(properties.GetProperty(i)->GetString()));
        m_records.push_back(record);
        bKeep = false;
    }
    void OnReport(TPDFErrorCode, va_list) override {}
};

// Collects what is logged at level info and above on "duzuru", "libxml" and "libxmp".
class CLogCapture {
public:
    CLogCapture()
    {
        RUV::Logging::CLogger::InitializeCallback(
            [this](RUV::Logging::LogMessage const& msg) { m_messages.emplace_back(msg.message); });
        RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::info);
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libxml", RUV::Logging::info);
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libxmp", RUV::Logging::info);
    }
    ~CLogCapture() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    int Count(std::string const& text) const
    {
        int n = 0;
        for (auto const& m : m_messages)
            n += m.find(text) != std::string::npos;
        return n;
    }
    bool Contains(std::string const& text) const { return Count(text) > 0; }
    std::vector<std::string> m_messages;
};

// A scratch file below PDFTMPDIR.
inline std::string ScratchPath(std::string const& name)
{
    char const* dir = std::getenv("PDFTMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

inline void WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Runs a command and returns its standard output; the exit status goes to *pStatus.
inline std::string RunCommand(std::string const& command, int* pStatus = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (pStatus)
            *pStatus = -1;
        return out;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        out.append(buffer, n);
    int const status = pclose(pipe);
    if (pStatus)
        *pStatus = status;
    return out;
}

inline bool HaveTool(std::string const& name)
{
    int status = 0;
    RunCommand("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// The oracle script beside the tests; rdflib comes with the system's interpreter.
inline std::string Oracle(std::string const& arguments, int* pStatus = nullptr)
{
    std::string const python = HaveTool("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return RunCommand(python + " '" + vorlex_test::SourceDir() + "/rdf_oracle.py' " + arguments + " 2>&1", pStatus);
}

} // namespace xmptest
