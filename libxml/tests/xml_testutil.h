// Helpers of the XML tests: parsing from and serialising to memory, a capture of the
// libraries' log, and the python3 oracle beside the tests; UTF-16 literals, the error
// recorder and scratch files come from the shared test support.
#pragma once

#include <libxml/xmldocument.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <string>

namespace xmltest {

using vorlex_test::A;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ScratchPath;
using vorlex_test::SRecord;
using vorlex_test::U;
using vorlex_test::U16;
using vorlex_test::WriteFile;

// The literal as a pointer for calls (valid for the full expression).
#define XU(literal) (::xmltest::U(literal).c_str())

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

// Collects what is logged at level info and above on "duzuru" and "libxml".
class CLogCapture : public vorlex_test::CLogCapture {
public:
    CLogCapture() : vorlex_test::CLogCapture({"duzuru", "libxml"}) {}
};

// The oracle script beside the tests (python3 with xml.etree).
inline std::string Oracle(std::string const& arguments, int* pStatus = nullptr)
{
    return RunCommand("python3 '" + vorlex_test::SourceDir() + "/xml_oracle.py' " + arguments + " 2>&1", pStatus);
}

} // namespace xmltest
