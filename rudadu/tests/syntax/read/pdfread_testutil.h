// Helpers of the reading tests, besides the shared tools and recording handler: opening
// files from paths and memory, the fixture script and the peers, and a dump of every
// object of a file in the form of qpdf's JSON (version 2), which the fixture script
// compares with what qpdf reads from the same file.
#pragma once

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdfreadtest {

using vorlex_test::CRecordingHandler;
using vorlex_test::HaveTool;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::WriteFile;

// A new empty folder below PDFTMPDIR.
inline std::string TempDir()
{
    return vorlex_test::NewScratchFolder("pdfread");
}

// Runs the fixture script beside the tests; its exit status goes to pStatus.
inline std::string Fixtures(std::string const& arguments, int* pStatus = nullptr)
{
    return RunCommand(
        "python3 " + ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/syntax/read/pdfread_fixtures.py") + " " + arguments + " 2>&1", pStatus);
}

// A suite whose tests share one folder, made once per program, with the base file of the
// fixture script in it.
class CBaseFileSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = TempDir();
        s_base = s_dir + "/base.pdf";
        Fixtures("base " + ShellQuote(s_base));
        s_bHaveQpdf = HaveTool("qpdf");
    }

    static inline std::string s_dir;
    static inline std::string s_base;
    static inline bool s_bHaveQpdf = false;
};

inline PDF::CByteStreamPtr FileStream(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

inline PDF::CByteStreamPtr MemoryStream(std::string const& bytes)
{
    if (bytes.empty())
        return PDF::CByteStreamPtr(new RUV::CMemoryStream());
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

inline std::string ReadAll(PDF::TByteStream* pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream))
        return out;
    unsigned char buffer[8192];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// --- The dump in qpdf's JSON form --------------------------------------------------------

inline void JsonText(std::string& out, std::string const& text)
{
    out.push_back('"');
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\u%04x", c);
            out += sz;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

inline std::string HexOf(std::string const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::string Base64(std::string const& bytes)
{
    static char const table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(table[(v >> 6) & 63]);
        out.push_back(table[v & 63]);
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// One value (direct, or a reference written as "n g R"); depth-bounded.
inline void DumpValue(std::string& out, PDF::CObjectPtr const& p, int nDepth = 0)
{
    using PDF::CObject;
    if (nDepth > 600) {
        out += "null";
        return;
    }
    if (!RUV::IsObjectAddress(p.get())) {
        out += "null";
        return;
    }
    if (p->GetType() == CObject::eIndirect) {
        out += "\"" + std::to_string(p->GetObjNumber()) + " " + std::to_string(p->GetGenNumber()) + " R\"";
        return;
    }
    switch (p->GetType()) {
    case CObject::eBoolean:
        out += p->GetBooleanValue() ? "true" : "false";
        break;
    case CObject::eInteger:
        out += std::to_string(p->Tell());
        break;
    case CObject::eReal: {
        char sz[64];
        std::snprintf(sz, sizeof sz, "%.17g", p->GetRealValue());
        out += sz;
        break;
    }
    case CObject::eString:
        out += "\"b:" + HexOf(std::string(p->GetStringValue().ToStringView())) + "\"";
        break;
    case CObject::eName:
        JsonText(out, std::string("/") + p->GetName());
        break;
    case CObject::eArray: {
        out += "[";
        for (int i = 0; i < p->GetSize(); ++i) {
            if (i)
                out += ",";
            DumpValue(out, p->GetAt(i), nDepth + 1);
        }
        out += "]";
        break;
    }
    case CObject::eDictionary: {
        out += "{";
        bool bFirst = true;
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
            if (!bFirst)
                out += ",";
            bFirst = false;
            JsonText(out, std::string("/") + p->GetKey(i));
            out += ":";
            DumpValue(out, p->GetValue(i), nDepth + 1);
        }
        out += "}";
        break;
    }
    default:
        out += "null";
        break;
    }
}

// Every object of the table as qpdf --json=2 lists them ("obj:n g R" with a value or a
// stream with its dictionary and decoded data), followed by "trailer".
inline std::string DumpFile(PDF::CFile& file, bool bStreamData = true)
{
    std::string out = "{\"qpdf\":[{},{";
    PDF::CXRefTable& table = file.GetXRefTable();
    bool bFirst = true;
    for (int n = table.GetNextEntryNumber(1); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1)) {
        PDF::CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type == PDF::CXRefTable::eFree)
            continue;
        int const nGen = entry.m_type == PDF::CXRefTable::eInUse ? entry.m_nGeneration : 0;
        PDF::CObjectPtr const pObject = file.GetObject(n, nGen);
        if (!RUV::IsObjectAddress(pObject.get()))
            continue;
        if (!bFirst)
            out += ",";
        bFirst = false;
        out += "\"obj:" + std::to_string(n) + " " + std::to_string(nGen) + " R\":";
        if (pObject->IsStream()) {
            out += "{\"stream\":{\"dict\":";
            DumpValue(out, pObject->GetValueObject());
            if (bStreamData) {
                PDF::CByteStreamPtr const pData = pObject->GetDecodedStream();
                if (pData.IsValid())
                    out += ",\"data\":\"" + Base64(ReadAll(pData.get())) + "\"";
            }
            out += "}}";
        } else {
            out += "{\"value\":";
            DumpValue(out, pObject->GetValueObject());
            out += "}";
        }
    }
    out += "}]}";
    return out;
}

// Compares the dump with what qpdf reads from the file; the fixture script prints the
// differences (empty when they agree). The password is given to qpdf when not empty.
inline std::string CompareWithQpdf(PDF::CFile& file, std::string const& path, std::string const& password = "",
                                   bool bStreamData = true)
{
    std::string const dumpPath = path + ".ours.json";
    WriteFile(dumpPath, DumpFile(file, bStreamData));
    int status = 0;
    std::string const out =
        Fixtures("compare " + ShellQuote(dumpPath) + " " + ShellQuote(path) + (password.empty() ? "" : " " + ShellQuote(password)),
                 &status);
    return status == 0 ? std::string() : (out.empty() ? std::string("compare failed") : out);
}

} // namespace pdfreadtest
