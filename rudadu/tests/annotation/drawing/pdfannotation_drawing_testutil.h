// Helpers of the line, polygon and polyline tests: a scratch document, the operators of
// an appearance as our content parser reads them, painted-pixel masks of rendered pages
// and their overlap, and the fixture scripts beside the tests.
#pragma once

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfscanner.h>

#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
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

// Every annotation of the file copied to out gets its normal appearance made anew by us
// (the old one removed first); the rectangles by page, or empty on failure.
inline std::vector<PDF::CRect> RedrawInto(std::string const& in, std::string const& out)
{
    std::vector<PDF::CRect> rects;
    vorlex_test::WriteFile(out, vorlex_test::ReadFile(in));
    PDF::InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(out);
    if (!document.Open(pStream.get(), PDF::CTextString(), true))
        return {};
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CPage page = document.GetPage(n);
        if (page.GetAnnotCount() != 1)
            return {};
        PDF::CAnnotation* const p = page.GetAnnot(0);
        p->ClearAppearance(PDF::eAnnotAPNormal, nullptr);
        if (p->GetAppearance(PDF::eAnnotAPNormal, nullptr) || !p->CreateAppearance(PDF::eAnnotAPNormal, nullptr, false) ||
            !p->Store(&document))
            return {};
        rects.push_back(p->GetRect());
    }
    document.SetModified();
    if (!document.Close())
        return {};
    return rects;
}

// Ours against mupdf's on every page: the painted masks overlap at least the page's
// threshold, and our rectangle holds every pixel we paint.
inline void CompareWithMupdf(std::string const& dir, char const* szName, std::vector<double> const& thresholds)
{
    std::string const original = dir + "/" + szName + ".pdf";
    std::string const ours = dir + "/" + szName + "-ours.pdf";
    std::vector<PDF::CRect> const rects = RedrawInto(original, ours);
    ASSERT_EQ(rects.size(), thresholds.size()) << szName;
    for (size_t i = 0; i < rects.size(); ++i) {
        int const n = static_cast<int>(i) + 1;
        std::string const stem = dir + "/" + szName + "-" + std::to_string(n);
        SImage const theirs = Mutool(original, n, stem + "-mupdf.ppm");
        SImage const mine = Poppler(ours, n, stem + "-ours");
        ASSERT_GT(theirs.nWidth, 0) << stem;
        double const dOverlap = Overlap(theirs, mine);
        EXPECT_GE(dOverlap, thresholds[i]) << stem;
        std::printf("%s page %d: overlap %.3f\n", szName, n, dOverlap);
        EXPECT_EQ(PaintedOutside(mine, rects[i], mine.nHeight / 2.0), 0) << stem;
    }
    int status = 0;
    std::string const check = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(ours) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

// Every page of the source copied into a new document at out, its entries through an
// object copier; the annotations of the copy wrapped there, marked changed, and stored,
// so that each dictionary is written anew from our fields. The count stored, or -1.
inline int StoreIntoNewDocument(std::string const& in, std::string const& out)
{
    PDF::InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument source(&handler);
    PDF::CByteStreamPtr const pInput = pdfdoctest::ReadStream(in);
    if (!source.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    PDF::CDocument target(&handler);
    if (!target.Create(pdfdoctest::NewFileStream(out), PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr,
                       PDF::CString(), false))
        return -1;
    PDF::CObjectCopier copier(source.GetFile(), target.GetFile(), PDF::eObjStmCategoryNone);
    if (!copier.Init(source.GetFile(), target.GetFile()))
        return -1;
    int nStored = 0;
    for (int n = 1; n <= source.GetPageCount(); ++n) {
        PDF::CPage page = source.GetPage(n);
        PDF::CPage copy = target.CreatePage(page);
        PDF::CObjectPtr const& pPage = page;
        std::vector<std::pair<std::string, PDF::CObjectPtr>> entries;
        for (int i = pPage->GetBegin(); i != pPage->GetEnd(); i = pPage->GetNext(i))
            if (char const* szKey = pPage->GetKey(i); szKey && std::strcmp(szKey, "Type") && std::strcmp(szKey, "Parent"))
                entries.emplace_back(szKey, pPage->GetValue(i));
        for (auto const& entry : entries)
            copy->AddEntry(entry.first.c_str(), copier.Traverse(entry.second));
        PDF::CPage_new* const pObject = copy.GetPageObject();
        if (!pObject || !pObject->Load(copy.get(), &target))
            return -1;
        for (int i = 0; i < pObject->GetAnnotCount(); ++i) {
            PDF::CAnnotation* const p = pObject->GetAnnot(i);
            if (!p || p->GetDocument() != &target)
                return -1;
            p->MarkChanged();
            if (!p->Store(&target))
                return -1;
            ++nStored;
        }
        if (!target.AddPage(copy))
            return -1;
        page.Unload();
    }
    target.SetModified();
    bool const bClosed = target.Close();
    source.Close();
    return bClosed ? nStored : -1;
}

// The fixture's annotations Loaded and Stored into a new document: every entry of every
// annotation dictionary is there with its value (qpdf --json of both files), and qpdf
// finds the new file sound.
inline void RoundTrip(std::string const& dir, char const* szName, int nAnnotations)
{
    std::string const original = dir + "/" + szName + ".pdf";
    std::string const stored = dir + "/" + szName + "-stored.pdf";
    ASSERT_EQ(StoreIntoNewDocument(original, stored), nAnnotations) << szName;
    std::string const compared =
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_entries.py") + " " +
                                vorlex_test::ShellQuote(original) + " " + vorlex_test::ShellQuote(stored) + " 2>&1");
    EXPECT_EQ(compared, "annotations " + std::to_string(nAnnotations) + " same\n") << szName;
    int status = 0;
    std::string const check = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(stored) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

} // namespace annotdrawtest
