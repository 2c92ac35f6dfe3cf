// Helpers of the line, polygon and polyline tests: a scratch document, the operators of
// an appearance as our content parser reads them, painted-pixel masks of rendered pages
// and their overlap, and the fixture scripts beside the tests.
#pragma once

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfscanner.h>

#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace annotdrawtest {

inline bool HavePython(char const* szModule)
{
    return vorlex_test::RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?")
               .find('0') == 0;
}

// Runs a fixture script of this folder with the folder as its argument.
inline void MakeFixture(char const* szScript, std::string const& dir)
{
    int status = 0;
    std::string const out =
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/" + szScript) +
                                    " " + vorlex_test::ShellQuote(dir) + " 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << out;
}

// A new document of one page in memory.
struct CScratch {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    CScratch()
    {
        EXPECT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(),
                                    PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
    }
};

inline std::string Decoded(PDF::CObjectPtr const& pStream)
{
    PDF::CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[512];
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

inline std::string Number(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.6g", d);
    return std::string(sz) == "-0" ? "0" : sz;
}

// Each operator with its operands, "a b op", joined by "|".
class COperatorList : public PDF::CContentParserBase {
public:
    COperatorList(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream)
        : PDF::CContentParserBase(pDocument, pStream)
    {
    }
    int OnOperator(PDF::CScanner::TToken token) override
    {
        std::string line;
        for (int i = 0; i < m_nOperands; ++i) {
            PDF::CContentOperand const& o = m_aOperands[i];
            if (o.m_iKind == PDF::CScanner::eTokenName)
                line += "/" + std::string(o.m_Name.ToStringView());
            else if (o.m_iKind == PDF::CScanner::eTokenArrayBegin)
                line += "[";
            else if (o.m_iKind == PDF::CScanner::eTokenArrayEnd)
                line += "]";
            else
                line += Number(o.m_dValue);
            line += " ";
        }
        char const* const szName = PDF::CScanner::GetOperatorName(token);
        line += szName ? szName : "?";
        m_text += (m_text.empty() ? "" : "|") + line;
        while (m_nOperands > 0)
            m_aOperands[--m_nOperands].Clear();
        return 0;
    }
    std::string m_text;
};

// The operators of the stream's decoded content.
inline std::string Operators(PDF::CDocument& document, PDF::CObjectPtr const& pStream)
{
    std::string const data = Decoded(pStream);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
    COperatorList list(&document, pData.get());
    list.Reset();
    while (true) {
        int const n = list.GetNextOperator();
        if (n == 21 || n == 22 || n < PDF::CScanner::eTokenFirstOperator)
            break;
    }
    return list.m_text;
}

// The decoded data of object n's stream as qpdf --json gives it.
inline std::string QpdfStreamData(std::string const& path, int n)
{
    return vorlex_test::RunCommand(
        "qpdf --json --json-stream-data=inline --decode-level=generalized " + vorlex_test::ShellQuote(path) +
        " | /usr/bin/python3 -c 'import json, sys, base64; j = json.load(sys.stdin); "
        "sys.stdout.write(base64.b64decode(j[\"qpdf\"][1][\"obj:" +
        std::to_string(n) + " 0 R\"][\"stream\"][\"data\"]).decode(\"latin-1\"))' 2>&1");
}

// A binary PPM: width, height and the RGB bytes; empty when unreadable.
struct SImage {
    int nWidth = 0;
    int nHeight = 0;
    std::string pixels;
    // Whether the pixel is painted: some channel darker than 200.
    bool Painted(int x, int y) const
    {
        size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)) * 3;
        for (size_t k = 0; k < 3; ++k)
            if (static_cast<unsigned char>(pixels[i + k]) < 200)
                return true;
        return false;
    }
};

inline SImage ReadPpm(std::string const& path)
{
    SImage image;
    std::string const data = vorlex_test::ReadFile(path);
    int nMax = 0;
    int nRead = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return SImage();
    image.pixels = data.substr(static_cast<size_t>(nRead) + 1);
    if (image.pixels.size() != static_cast<size_t>(image.nWidth) * static_cast<size_t>(image.nHeight) * 3)
        return SImage();
    return image;
}

// Page n of the file rendered at 144 dpi by poppler and by mupdf.
inline SImage Poppler(std::string const& path, int n, std::string const& stem)
{
    vorlex_test::RunCommand("pdftoppm -r 144 -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile " +
                            vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(stem) + " 2>&1");
    return ReadPpm(stem + ".ppm");
}

inline SImage Mutool(std::string const& path, int n, std::string const& out)
{
    vorlex_test::RunCommand("mutool draw -q -r 144 -o " + vorlex_test::ShellQuote(out) + " " +
                            vorlex_test::ShellQuote(path) + " " + std::to_string(n) + " 2>&1");
    return ReadPpm(out);
}

// Painted pixels in both over painted pixels in either.
inline double Overlap(SImage const& a, SImage const& b)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.nWidth == 0)
        return 0;
    long nBoth = 0;
    long nEither = 0;
    for (int y = 0; y < a.nHeight; ++y)
        for (int x = 0; x < a.nWidth; ++x) {
            bool const pa = a.Painted(x, y);
            bool const pb = b.Painted(x, y);
            nBoth += pa && pb;
            nEither += pa || pb;
        }
    return nEither ? static_cast<double>(nBoth) / static_cast<double>(nEither) : 0;
}

// Painted pixels of a page of height dPageHeight rendered at 144 dpi outside the
// rectangle (in page space) grown by one pixel.
inline long PaintedOutside(SImage const& image, PDF::CRect const& rect, double dPageHeight)
{
    double const k = 2;
    double const left = rect.left * k - 1;
    double const right = rect.right * k + 1;
    double const top = (dPageHeight - rect.top) * k - 1;
    double const bottom = (dPageHeight - rect.bottom) * k + 1;
    long n = 0;
    for (int y = 0; y < image.nHeight; ++y)
        for (int x = 0; x < image.nWidth; ++x)
            if (image.Painted(x, y) && (x + 1 < left || x > right || y + 1 < top || y > bottom))
                ++n;
    return n;
}

} // namespace annotdrawtest
