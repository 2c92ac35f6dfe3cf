// Helpers of the creator tests: a creator writing a new document into memory (with its
// bookkeeping open to the tests), the written file on disk, and objects of that file as
// qpdf reads them (pdfcreator_json.py), with the written bytes of an object.
#pragma once

#include <rudadu/creator/pdfcreator.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pdfcreatortest {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The creator with its protected bookkeeping reachable.
template <class TBase = PDF::CCreator>
class CTestCreator : public TBase {
public:
    using TBase::TBase;
    void Register(PDF::CFont* pFont) { this->m_aFontsToFinalize.push_back(pFont); }
    void MapFont(char const* szKey, PDF::CFont* pFont)
    {
        this->m_mapFonts.AddEntry(szKey, static_cast<unsigned long>(std::strlen(szKey) + 1), pFont);
        this->m_mapFontDescriptors.AddEntry(szKey, static_cast<unsigned long>(std::strlen(szKey) + 1), pFont);
    }
    uint64_t RegisteredFonts() const { return this->m_aFontsToFinalize.size(); }
    int MappedFonts() const { return this->m_mapFonts.GetCount() + this->m_mapFontDescriptors.GetCount(); }
    PDF::CColorSpace* AptRGB() const { return this->m_pAptDeviceRGB; }
    PDF::CColorSpace* AptGray() const { return this->m_pAptDeviceGray; }
    PDF::CColorSpace* AptCMYK() const { return this->m_pAptDeviceCMYK; }
    int32_t& SchemaFieldOrder() { return this->m_iNextSchemaFieldOrder; }
};

// A new document on a memory stream with one page, of the compliance when one is given.
template <class TCreator = CTestCreator<>>
struct CNewDocument {
    vorlex_test::CRecordingHandler handler;
    TCreator creator{&handler};
    PDF::CByteStreamPtr pOutput{new RUV::CMemoryStream()};

    explicit CNewDocument(TPDFCompliance compliance = 0) { Start(compliance); }
    void Start(TPDFCompliance compliance)
    {
        pOutput = new RUV::CMemoryStream();
        EXPECT_TRUE(creator.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr,
                                   PDF::CString(), false));
        if (compliance)
            creator.SetCompliance(compliance);
        pdfdoctest::AddPage(creator);
    }
    // Closes the document and writes it to the scratch file; its path.
    std::string Write(std::string const& name)
    {
        EXPECT_TRUE(creator.Close());
        std::string const path = vorlex_test::ScratchPath("creator-" + name);
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
        return path;
    }
};

inline std::string Script()
{
    return ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_json.py");
}

inline bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::ReadFile("/usr/bin/python3").size() > 0;
}

// "qpdf --check" passes.
inline void ExpectClean(std::string const& path)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

// Object n as qpdf reads it, in the compact form of pdfcreator_json.py (numbers with
// six significant digits; a stream as {"dict": ...}).
inline std::string Json(std::string const& path, int n)
{
    std::string out = RunCommand("/usr/bin/python3 " + Script() + " " + ShellQuote(path) + " " + std::to_string(n));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The bytes written for object n, from "n 0 obj" to "endobj" (dictionaries keep the order
// in which the creator wrote their keys).
inline std::string Written(std::string const& path, int n)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    std::string const head = "\n" + std::to_string(n) + " 0 obj";
    size_t const at = bytes.find(head);
    if (at == std::string::npos)
        return std::string();
    size_t const end = bytes.find("endobj", at);
    return bytes.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Whether the keys appear in this order in the text.
inline bool InOrder(std::string const& text, std::vector<std::string> const& keys)
{
    size_t at = 0;
    for (std::string const& key : keys) {
        size_t const found = text.find("/" + key, at);
        if (found == std::string::npos)
            return false;
        at = found + key.size() + 1;
    }
    return true;
}

inline std::vector<unsigned short> U16(char const* sz)
{
    std::vector<unsigned short> text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned char>(*sz));
    text.push_back(0);
    return text;
}

} // namespace pdfcreatortest
