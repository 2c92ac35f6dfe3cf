// Helpers shared by the unit tests that watch what the library reports: an error handler
// that records every error it receives, an error context that keeps the codes reported
// to it, and a capture of what named loggers log.
#pragma once

#include "vorlex_test_tools.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vorlex_test {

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
            n += r.code == code ? 1 : 0;
        return n;
    }
    bool Has(TPDFErrorCode code) const { return Find(code) != nullptr; }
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
    // One line per record, for failure messages.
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

// The end of an error chain that keeps the code of every error reported to it (and
// deletes the errors).
class CCodeContext : public RUV::IErrorContext {
public:
    std::vector<TPDFErrorCode> m_codes;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        m_codes.push_back(pError->GetCode());
        delete pError;
    }
    void OnReport(TPDFErrorCode code, va_list) override { m_codes.push_back(code); }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

// Collects what the named loggers log at the level given and above, from any thread,
// until it is destroyed (then the logging registry is reset).
class CLogCapture {
public:
    explicit CLogCapture(std::initializer_list<char const*> loggers, RUV::Logging::Level level = RUV::Logging::info)
    {
        RUV::Logging::CLogger::InitializeCallback([this](RUV::Logging::LogMessage const& message) {
            std::lock_guard guard(m_mutex);
            m_messages.emplace_back(message.message);
        });
        for (char const* szLogger : loggers)
            RUV::Logging::CLogger::GetInstance().SetLogLevel(szLogger, level);
    }
    ~CLogCapture() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    std::vector<std::string> Messages() const
    {
        std::lock_guard guard(m_mutex);
        return m_messages;
    }
    // The number of messages that contain the text.
    int Count(std::string const& text) const
    {
        std::lock_guard guard(m_mutex);
        int n = 0;
        for (auto const& m : m_messages)
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Contains(std::string const& text) const { return Count(text) > 0; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

} // namespace vorlex_test
