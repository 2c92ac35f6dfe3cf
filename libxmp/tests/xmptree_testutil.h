// Helpers of the XMP and RDF tests: memory streams and a capture of the libraries' log;
// UTF-16 literals, the error recorder, scratch files and the external peers come from the
// shared test support.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <string>

namespace xmptest {

using vorlex_test::A;
using vorlex_test::CRecordingHandler;
using vorlex_test::HaveTool;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;
using vorlex_test::ScratchPath;
using vorlex_test::SRecord;
using vorlex_test::U;
using vorlex_test::U16;
using vorlex_test::U8;
using vorlex_test::Utf8;
using vorlex_test::WriteFile;

// The literal as a pointer for calls (valid for the full expression).
#define XU(literal) (::xmptest::U(literal).c_str())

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

// Collects what is logged at level info and above on "duzuru", "libxml" and "libxmp".
class CLogCapture : public vorlex_test::CLogCapture {
public:
    CLogCapture() : vorlex_test::CLogCapture({"duzuru", "libxml", "libxmp"}) {}
};

} // namespace xmptest
