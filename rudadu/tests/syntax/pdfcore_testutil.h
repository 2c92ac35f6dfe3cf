// Helpers of the object-layer tests: byte strings from literals, UTF-16 literals, stream
// data over bytes, running the peers (python3, qpdf, pdfinfo) and a fresh folder below
// PDFTMPDIR.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>

#include "vorlex_test_tools.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdfcoretest {

using vorlex_test::U;
using vorlex_test::U16;

inline U16 U(std::vector<unsigned> const& units)
{
    U16 text;
    for (unsigned u : units)
        text.push_back(static_cast<unsigned short>(u));
    return text;
}

inline std::string Bytes(PDF::CString const& s)
{
    return std::string(s.ToStringView());
}

inline PDF::CString Make(std::string const& bytes)
{
    PDF::CString s;
    s.Copy(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    return s;
}

inline U16 Text(unsigned short const* sz)
{
    return sz ? U16(sz) : U16();
}

inline std::string Hex(std::string const& bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Stream data over a copy of the bytes, as a stream object hands it out.
class CBytesData : public PDF::CObject {
public:
    explicit CBytesData(std::string const& bytes)
        : m_pStream(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())))
    {
    }

protected:
    int OnGetType() const override { return eStream; }
    bool OnIsStream() override { return true; }
    PDF::TByteStream* OnGetStream() override { return m_pStream; }

private:
    PDF::CByteStreamPtr m_pStream;
};

using vorlex_test::HaveTool;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;

// A new empty folder below PDFTMPDIR (the test main gives every program its own).
inline std::string TempDir()
{
    return vorlex_test::NewScratchFolder("pdfcore");
}

// The fixture script beside the tests.
inline std::string Fixtures(std::string const& arguments, int* pStatus = nullptr)
{
    std::string const script = vorlex_test::SourceRoot() + "/rudadu/tests/syntax/pdfcore_fixtures.py";
    return RunCommand("python3 " + vorlex_test::ShellQuote(script) + " " + arguments, pStatus);
}

} // namespace pdfcoretest
