// Helpers of the schema, validation and repair tests: UTF-16 literals, a handler that
// records the errors it receives, a capture of the "libxmp" log and the text form of
// value types.
#pragma once

#include <libxmp/xmpschema.h>
#include <libxmp/xmptree.h>

#include <duzuru/ruverror.h>
#include <duzuru/ruvlogger.h>

#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace schematest {

using U16 = std::basic_string<unsigned short>;

inline U16 U(char16_t const* sz)
{
    U16 text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned short>(*sz));
    return text;
}

// UTF-16 of an ASCII (or Latin-1) text.
inline U16 U8(std::string const& s)
{
    U16 text;
    for (unsigned char c : s)
        text.push_back(c);
    return text;
}

// The literal as a pointer for calls (valid for the full expression).
#define SU(literal) (::schematest::U(literal).c_str())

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

inline std::string FullName(XMP::CAdHocType const* pType)
{
    if (!pType)
        return "(none)";
    XMP::TSchemaString name;
    pType->GetFullName(name);
    return A(name);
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
            n += r.code == code ? 1 : 0;
        return n;
    }
    SRecord const* First(TPDFErrorCode code) const
    {
        for (auto const& r : m_records)
            if (r.code == code)
                return &r;
        return nullptr;
    }
    std::string Dump() const
    {
        std::ostringstream s;
        for (auto const& r : m_records) {
            char code[16];
            std::snprintf(code, sizeof(code), "0x%08X", r.code);
            s << code << " " << r.message << "\n";
        }
        return s.str();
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

// Collects what is logged at level info and above on "libxmp".
class CLogCapture {
public:
    CLogCapture()
    {
        RUV::Logging::CLogger::InitializeCallback(
            [this](RUV::Logging::LogMessage const& msg) { m_messages.emplace_back(msg.message); });
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libxmp", RUV::Logging::info);
    }
    ~CLogCapture() { RUV::Logging::CLogger::GetInstance().Reset(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    int Count(std::string const& text) const
    {
        int n = 0;
        for (auto const& m : m_messages)
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> m_messages;
};

// Readable, stable names of the cases in test listings.
inline std::string CaseText(std::string const& text)
{
    std::string out;
    for (unsigned char c : text)
        out += std::isalnum(c) ? static_cast<char>(c) : '_';
    return out;
}

// A scratch file below PDFTMPDIR.
inline std::string ScratchPath(std::string const& name)
{
    char const* dir = std::getenv("PDFTMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

inline std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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

// Builds value trees tersely. Nodes belong to the builder's root; a node made here
// and never attached is freed when the builder is destroyed.
class CTreeBuilder {
public:
    using TField = std::pair<std::string, XMP::CNode*>;

    explicit CTreeBuilder(XML::CUriPool* pUris = nullptr, RUV::IErrorContext* pContext = nullptr)
        : m_pUris(pUris ? pUris : new XML::CUriPool()),
          m_pMeta(new XMP::CMeta(nullptr, m_pUris, pContext ? pContext : &m_handler))
    {
    }

    XMP::CMeta* Meta() const { return m_pMeta; }
    XML::CUriPool* Uris() const { return m_pUris; }
    CRecordingHandler& Handler() { return m_handler; }

    XML::CUri* Ns(std::string const& text) { return m_pUris->UriFromString(U8(text).c_str()); }
    // A namespace with its prefix bound on the root.
    XML::CUri* Ns(std::string const& text, std::string const& prefix)
    {
        XML::CUri* pNs = Ns(text);
        m_pMeta->SetPrefix(pNs, U8(prefix).c_str());
        return pNs;
    }

    XMP::CLiteral* L(std::string const& text, std::string const& lang = "")
    {
        return Keep(m_pMeta->CreateLiteral(U8(text).c_str(), lang.empty() ? nullptr : U8(lang).c_str()));
    }
    XMP::CSeq* Seq(std::initializer_list<XMP::CNode*> items) { return Fill(m_pMeta->CreateSeq(), items); }
    XMP::CBag* Bag(std::initializer_list<XMP::CNode*> items) { return Fill(m_pMeta->CreateBag(), items); }
    XMP::CAlt* Alt(std::initializer_list<XMP::CNode*> items) { return Fill(m_pMeta->CreateAlt(), items); }
    // A structure whose fields all lie in one namespace.
    XMP::CStructure* S(XML::CUri* pNs, std::initializer_list<TField> fields)
    {
        XMP::CStructure* pStructure = Keep(m_pMeta->CreateStructure());
        for (auto const& f : fields)
            pStructure->_SetProperty(pNs, U8(f.first).c_str(), f.second);
        return pStructure;
    }
    // Sets a top-level property.
    XMP::CNode* Set(XML::CUri* pNs, std::string const& name, XMP::CNode* pValue)
    {
        return m_pMeta->_SetProperty(pNs, U8(name).c_str(), pValue);
    }
    template <class T>
    T* Qualify(T* pNode, XML::CUri* pNs, std::string const& name, XMP::CNode* pValue)
    {
        pNode->SetQualifier(pNs, U8(name).c_str(), pValue);
        return pNode;
    }

private:
    template <class T>
    T* Keep(T* p)
    {
        m_kept.emplace_back(p);
        return p;
    }
    template <class T>
    T* Fill(T* pArray, std::initializer_list<XMP::CNode*> items)
    {
        Keep(pArray);
        for (XMP::CNode* p : items)
            pArray->Add(p);
        return pArray;
    }

    CRecordingHandler m_handler;
    RUV::CObjectPtr<XML::CUriPool> m_pUris;
    RUV::CObjectPtr<XMP::CMeta> m_pMeta;
    std::vector<RUV::CObjectPtr<XMP::CNode>> m_kept;
};

// The literal text of a node, "(none)" for a node that is no literal.
inline std::string Text(XMP::CNode const* pNode)
{
    auto const* pLiteral = dynamic_cast<XMP::CLiteral const*>(pNode);
    return pLiteral ? A(pLiteral->GetText()) : "(none)";
}

} // namespace schematest
