// Helpers of the function and shading wrapper tests: a PDF file written from object
// texts and opened, the pikepdf fixture and its peer listing made once per program, the
// bytes of a stream and numbers in a fixed form.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace pdfdoctest_resources {

inline std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("pdfdocresources");
    return dir + "/" + name;
}

// A PDF::CDocument over a file of the objects (numbered from 1; object 1 the catalog, 2 the
// page tree, 3 a page, the caller's from 4).
struct CObjectsFixture {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    bool bOpen = false;

    explicit CObjectsFixture(std::vector<std::string> const& extra, std::string const& name = "objects.pdf")
    {
        std::string const path = Scratch(name);
        vorlex_test::WriteFile(path, pdfdoctest::OnePagePdf("", extra));
        bOpen = document.Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), false);
    }

    PDF::CObjectPtr Object(int n) { return document.GetFile()->GetObject(n, 0); }
};

// The bytes of a stream from where it stands; empty for none.
inline std::string Bytes(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream))
        return out;
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

inline std::string Hex(std::string const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// A number as the peer script writes it: up to six decimals, no trailing zeros.
inline std::string Num(double d)
{
    if (std::fabs(d) < 5e-7)
        d = 0;
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.6f", d);
    std::string s = sz;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

inline std::string Nums(std::vector<double> const& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + Num(values[i]);
    return out;
}

// The pikepdf fixture of pdfdoc_shading_fixtures.py, made once; empty when it cannot be
// made (python or pikepdf missing: the message says why).
inline std::string const& Fixture(std::string* pWhy = nullptr)
{
    static std::string why;
    static std::string const path = [] {
        std::string const p = Scratch("shadings.pdf");
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_shading_fixtures.py") +
                " " + vorlex_test::ShellQuote(p) + " 2>&1",
            &status);
        if (status != 0) {
            why = out;
            return std::string();
        }
        return p;
    }();
    if (pWhy)
        *pWhy = why;
    return path;
}

// The peer listing of the fixture (pdfdoc_shading_peers.py over qpdf --json and mutool
// info -S), one line per function or shading; empty lines when the peers are missing.
inline std::vector<std::string> PeerLines(std::string const& path, std::string* pWhy)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_shading_peers.py") + " " +
            vorlex_test::ShellQuote(path) + " 2>&1",
        &status);
    std::vector<std::string> lines;
    if (status != 0) {
        *pWhy = out;
        return lines;
    }
    size_t nStart = 0;
    while (nStart < out.size()) {
        size_t const nEnd = out.find('\n', nStart);
        std::string const line = out.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        if (!line.empty())
            lines.push_back(line);
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return lines;
}

} // namespace pdfdoctest_resources
