// Helpers of the XML tests: UTF-16 literals, parsing from and serialising to memory,
// a handler that records the errors it receives, a capture of log messages, and the
// python3 oracle beside the tests.
#pragma once

#include <libxml/xmldocument.h>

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

namespace xmltest {

using U16 = std::basic_string<unsigned short>;

// UTF-16 text of a u"" literal.
inline U16 U(char16_t const* sz)
{
    U16 text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned short>(*sz));
    return text;
}

// The literal as a pointer for calls (valid for the full expression).
#define XU(literal) (::xmltest::U(literal).c_str())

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
    return RUV::CObjectPtr<RUV::CMemoryStream>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

inline RUV::CObjectPtr<XML::CDocument> Parse(std::string const& xml, RUV::IErrorContext* pContext = nullptr,
                                             XML::CUriPool* pPool = nullptr, bool bKeepBlanks = true)
{
    auto pStream = MemoryStream(xml);
    return RUV::CObjectPtr<XML::CDocument>(new XML::CDocument(pStream, nullptr, bKeepBlanks, pPool, pContext));
}

inline std::string ReadAll(RUV::CMemoryStream* pStream)
{
    pStream->Reset();
    std::string out;
    unsigned char buffer[4096];
    for (uint64_t n; (n = pStream->Read(buffer, sizeof(buffer))) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

inline std::string Serialize(XML::CNode* pNode)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    pNode->Serialize(pOut);
    return ReadAll(pOut);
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

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        SRecord record;
        record.code = pError->GetCode();
        unsigned short szMessage[1024] = {};
        pError->FormatMessage(szMessage, 1024);
        record.message = A(szMessage);
        RUV::CErrorProperties const& properties = pError->GetProperties();
        for (int i = properties.GetBegin(); i != properties.GetEnd(); i = properties.GetNext(i))
            record.properties.emplace_back(properties.GetName(i), A(properties.GetProperty(i)->GetString()));
        m_records.push_back(record);
        bKeep = false;
    }
    void OnReport(TPDFErrorCode, va_list) override {}
};

// Collects what is logged at level info and above on "duzuru" and "libxml".
class CLogCapture {
public:
    CLogCapture()
    {
        RUV::Logging::CLogger::InitializeCallback(
            [this](RUV::Logging::LogMessage const& msg) { m_messages.emplace_back(msg.message); });
        RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::info);
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libxml", RUV::Logging::info);
    }
    ~CLogCapture() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    bool Contains(std::string const& text) const
    {
        for (auto const& m : m_messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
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

// The oracle script beside the tests (python3 with xml.etree).
inline std::string Oracle(std::string const& arguments, int* pStatus = nullptr)
{
    return RunCommand("python3 '" + vorlex_test::SourceDir() + "/xml_oracle.py' " + arguments + " 2>&1", pStatus);
}

} // namespace xmltest
