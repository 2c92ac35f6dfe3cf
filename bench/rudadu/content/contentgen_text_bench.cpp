// The resource-managing content generator over 10,000 pages of text and vector content,
// about a million operators in all: UTF-16 text shown through a simple font and a Type 0
// font, frequent changes of colour, line width, text
// state and fonts that the generator writes only when they differ, saves, paths and
// circles. Each page goes to its own memory stream and resource dictionary, so memory
// stays flat in the number of pages. Reported: pages per second, operators per second,
// content bytes per page and, in a child process, the peak memory; against reportlab's
// canvas writing the same pages (contentgen_text_bench_peer.py, run by Debian's
// /usr/bin/python3) in the same run. A second pair measures 10 MB of text with
// GetWidthEx against showing it.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

PDF::CObjectPtr Int(int n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

// A document with the two fonts and the colour spaces the pages use.
struct CFixture {
    // The null is cast to the context's pointer type so that the constructor meant is unambiguous;
    // the document runs without an error handler.
    PDF::CDocument document{static_cast<RUV::IErrorContext*>(nullptr)};
    // These four are non-null once the constructor returns, since it aborts otherwise. Nothing
    // here releases them.
    PDF::CFont* pSimple = nullptr;
    PDF::CFont* pType0 = nullptr;
    PDF::CColorSpace* pRGB = nullptr;
    PDF::CColorSpace* pGray = nullptr;

    CFixture()
    {
        // The target is a memory stream, so the fixture leaves no file on disk. Without the
        // document no font can be made, so a failure ends the process instead of yielding figures
        // for nothing.
        if (!document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1,
                             0, nullptr, nullptr, PDF::CString(), false))
            std::abort();
        // Helvetica is one of the 14 standard fonts, so the dictionary can do without widths and a
        // descriptor. kLatin is plain ASCII, which WinAnsiEncoding covers.
        PDF::CObjectPtr const pHelvetica(new PDF::CDictionaryObject());
        pHelvetica->AddEntry("Type", Name("Font"));
        pHelvetica->AddEntry("Subtype", Name("Type1"));
        pHelvetica->AddEntry("BaseFont", Name("Helvetica"));
        pHelvetica->AddEntry("Encoding", Name("WinAnsiEncoding"));
        pSimple = PDF::CFont::Create(&document, pHelvetica);
        // CIDs 1 to 95 show U+4E00 onwards, CIDs 96 to 190 the ASCII printables.
        static std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                        "/CMapName /B-UCS def /CMapType 2 def\n"
                                        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                        "2 beginbfrange <0001> <005F> <4E00> <0060> <00BE> <0020> endbfrange\n"
                                        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
        // A PDF stream has to be an indirect object, so this one is created through the file,
        // while the dictionaries around it are direct. The CMap text is static and so outlives the
        // stream, however the stream holds it.
        PDF::CObjectPtr const pToUnicode = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pToUnicode->SetStreamObject(PDF::CObjectPtr(
            new PDF::CStreamObject(new RUV::CMemoryStream(cmap.data(), static_cast<unsigned long>(cmap.size())))));
        PDF::CObjectPtr const pDescendant(new PDF::CDictionaryObject());
        pDescendant->AddEntry("Type", Name("Font"));
        pDescendant->AddEntry("Subtype", Name("CIDFontType2"));
        pDescendant->AddEntry("BaseFont", Name("STSong-Light"));
        pDescendant->AddEntry("DW", Int(1000));
        // One W range: CIDs 96 to 190 are 500 wide and the rest take DW, 1000. The nine ideographs
        // of kCJK and its five ASCII characters, two of them spaces, thus add up to 9 * 1000 + 5 *
        // 500 = 11500 thousandths of the font size.
        PDF::CObjectPtr const pW(new PDF::CArrayObject());
        pW->Add(Int(96));
        pW->Add(Int(190));
        pW->Add(Int(500));
        pDescendant->AddEntry("W", pW);
        PDF::CObjectPtr const pDescendants(new PDF::CArrayObject());
        pDescendants->Add(pDescendant);
        PDF::CObjectPtr const pFont(new PDF::CDictionaryObject());
        pFont->AddEntry("Type", Name("Font"));
        pFont->AddEntry("Subtype", Name("Type0"));
        pFont->AddEntry("BaseFont", Name("STSong-Light"));
        // Identity-H makes each two-byte code a CID, so ToUnicode is this dictionary's only link
        // between the codes and UTF-16 text: U+4E00 is code 0001, and "A" (U+0041) is 0060 + 21 =
        // 0081, all in hexadecimal.
        pFont->AddEntry("Encoding", Name("Identity-H"));
        pFont->AddEntry("DescendantFonts", pDescendants);
        pFont->AddEntry("ToUnicode", pToUnicode);
        pType0 = PDF::CFont::Create(&document, pFont);
        pRGB = PDF::CColorSpace::Create(&document, "DeviceRGB");
        pGray = PDF::CColorSpace::Create(&document, "DeviceGray");
        if (!pSimple || !pType0 || !pRGB || !pGray)
            std::abort();
    }
};

// Built on the first call and never deleted, so the document, fonts and colour spaces stay valid
// until the process ends.
CFixture& Fixture()
{
    static CFixture* p = new CFixture();
    return *p;
}

std::u16string const kLatin = u"The quick brown fox jumps over the lazy dog (1234567890)";
// Characters must stay within the two ranges of the CMap above. The last ideograph, U+4E08, has
// code 0009; U+4E09 would be 000A, whose low byte is a line feed, the byte WritePages counts as an
// operator.
std::u16string const kCJK = u"\u4E00\u4E01\u4E02\u4E03 \u4E04\u4E05\u4E06\u4E07\u4E08 ABC";

// The component count has to match the colour space in force: three here for the RGB fill, one in
// Gray for the stroke.
PDF::CColor Color(double r, double g, double b)
{
    PDF::CColor c;
    c.m_nCount = 3;
    c.m_aComponents[0] = r;
    c.m_aComponents[1] = g;
    c.m_aComponents[2] = b;
    return c;
}

PDF::CColor Gray(double g)
{
    PDF::CColor c;
    c.m_nCount = 1;
    c.m_aComponents[0] = g;
    return c;
}

// The pointer is valid only while the string lives and is unchanged, which holds for the two
// constant samples. It comes from c_str(), so a zero follows the text.
unsigned short const* P(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

void WritePage(PDF::CContentGeneratorEx& g, CFixture& f, int nPage)
{
    // Runs through 97 values from 0 to 0.96, so neighbouring pages differ: page 96 gives 0.96,
    // page 97 gives 0 and page 100 gives 0.03.
    double const s = nPage % 97 * 0.01;
    // Set before the first Save, so both spaces survive every Restore below; the colours
    // themselves carry only components.
    g.SetFillColorSpace(f.pRGB);
    g.SetStrokeColorSpace(f.pGray);
    for (int i = 0; i < 6; ++i) {
        g.Save();
        g.SetFillColor(Color(0.2 + s, 0.4, 0.6 - s / 2));
        g.SetStrokeColor(Gray(0.5 + s / 3));
        g.LineWidth(0.5 + i * 0.25);
        g.Move(10 + i * 3.5, 20 + s);
        g.Line(200.25 + i, 20 + s);
        g.Curve(210.5, 30, 220, 40 + i, 230.125, 50);
        g.CloseSubpath();
        g.StrokeAndFillPath();
        g.Circle(400, 100 + i * 20, 8 + i);
        g.FillPath();
        // Drops the colours and line width set since Save, so the next round has to set them again
        // even though its colours are the same.
        g.Restore();
    }
    g.SetFont(f.pSimple);
    // The size is set once and the SetFont calls below pass none, so it has to carry over each
    // change of font.
    g.SetFontSize(10 + nPage % 3);
    g.CharacterSpacing(0.1);
    g.SetTextPosition(40, 760);
    for (int i = 0; i < 13; ++i) {
        g.MoveToNextLine(0, -12.5);
        g.SetFillColor(Color(s, 0.25, 0.75 - i * 0.01));
        g.ShowText(P(kLatin), nullptr, static_cast<int>(kLatin.size()), true);
        g.SetFont(f.pType0);
        g.ShowText(P(kCJK), nullptr, static_cast<int>(kCJK.size()), true);
        // Leaves the simple font current for the next round's Latin text and for the rotated line
        // after the loop.
        g.SetFont(f.pSimple);
    }
    g.TextMatrix(PDF::CTransformMatrix(0.866, 0.5, -0.5, 0.866, 300 + s, 400));
    // The length is -1 here, unlike in the other calls; the text has no zero inside it, only the
    // one that ends it.
    g.ShowText(P(kLatin), nullptr, -1, true);
}

// Writes the pages; returns the content bytes (with pnOperators: the operators of all pages).
long long WritePages(int nPages, long long* pnOperators = nullptr)
{
    CFixture& f = Fixture();
    long long nBytes = 0;
    for (int nPage = 0; nPage < nPages; ++nPage) {
        // Stream, resources and generator last for one page, which keeps memory from growing with
        // nPages.
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
        PDF::CContentGeneratorEx g(&f.document, pResources, pOut.get());
        // reportlab writes seven significant digits.
        g.m_iPrecision = 7;
        WritePage(g, f, nPage);
        // Has to come before the length is taken and the bytes are read, so that both see the
        // finished content.
        g.EndStream();
        nBytes += pOut->GetLength();
        // Adds to the caller's count without clearing it. Timed runs pass null and skip this
        // second pass over the bytes.
        if (pnOperators) {
            pOut->Seek(0);
            unsigned char b[4096];
            for (uint64_t nRead; (nRead = pOut->Read(b, sizeof b)) > 0;)
                for (uint64_t i = 0; i < nRead; ++i)
                    *pnOperators += b[i] == '\n' ? 1 : 0;
        }
    }
    return nBytes;
}

void Rates(benchmark::State& state, int nPages, double dBytes)
{
    // Pages are summed over the iterations, but dBytes belongs to one iteration: three iterations
    // of 1,000 pages count 3,000 pages for the rate, while the bytes are divided by 1,000.
    double const n = static_cast<double>(state.iterations()) * nPages;
    state.counters["pages/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["bytes/page"] = dBytes / nPages;
}

void GenerateTextPages(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    long long nOperators = 0;
    // Counted outside the timed loop, which also builds the fixture there. A hundred pages take in
    // all 97 values of s and the three font sizes; the mean is used because unchanged state is not
    // written and pages can differ.
    WritePages(100, &nOperators);
    double const dPerPage = static_cast<double>(nOperators) / 100;
    long long nBytes = 0;
    for (auto _ : state)
        nBytes = WritePages(nPages);
    Rates(state, nPages, static_cast<double>(nBytes));
    state.counters["operators/page"] = dPerPage;
    state.counters["operators/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * nPages * dPerPage, benchmark::Counter::kIsRate);
}

void GenerateTextPagesChild(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    // Builds the fixture in the parent, so the child finds it ready and its run is spent on pages.
    Fixture();
    InChild(state, [nPages] { return WritePages(nPages); }, "bytes");
    // Reads back the counter that InChild filled under the name "bytes", so it has to follow that
    // call.
    Rates(state, nPages, state.counters["bytes"]);
}

void ReportlabTextPages(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    double dBytes = 0;
    if (PythonPeer(state, "rudadu/content/contentgen_text_bench_peer.py", "reportlab", std::to_string(nPages), dBytes))
        Rates(state, nPages, dBytes);
}

// 10 MB of UTF-16 text in lines of the Latin and CJK samples.
constexpr long long kTextBytes = 10LL << 20;

void MeasureText(benchmark::State& state)
{
    CFixture& f = Fixture();
    // With no output stream this generator serves for measuring only.
    PDF::CContentGeneratorEx g(&f.document, PDF::CObjectPtr(new PDF::CDictionaryObject()), nullptr);
    g.SetFontSize(10);
    double dSum = 0;
    for (auto _ : state) {
        for (long long n = 0; n < kTextBytes;) {
            g.SetFont(f.pSimple);
            dSum += g.GetWidthEx(P(kLatin), static_cast<int>(kLatin.size()), true);
            g.SetFont(f.pType0);
            dSum += g.GetWidthEx(P(kCJK), static_cast<int>(kCJK.size()), true);
            // Two bytes per UTF-16 unit: 56 + 14 units make 140 bytes a round, so 74,899 rounds
            // pass the limit by 100 bytes, which the reported rate leaves out.
            n += static_cast<long long>(2 * (kLatin.size() + kCJK.size()));
        }
    }
    // Keeps the compiler from dropping the measurements, whose sum is not otherwise used.
    benchmark::DoNotOptimize(dSum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextBytes);
}

void ShowTextSameText(benchmark::State& state)
{
    CFixture& f = Fixture();
    for (auto _ : state) {
        // A new stream for each iteration, so output does not pile up; its set-up and growth are
        // part of the time. The font changes match those of MeasureText, so the two differ mainly
        // in showing against measuring.
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        PDF::CContentGeneratorEx g(&f.document, PDF::CObjectPtr(new PDF::CDictionaryObject()), pOut.get());
        g.SetFontSize(10);
        g.BeginText();
        for (long long n = 0; n < kTextBytes;) {
            g.SetFont(f.pSimple);
            g.ShowText(P(kLatin), nullptr, static_cast<int>(kLatin.size()), true);
            g.SetFont(f.pType0);
            g.ShowText(P(kCJK), nullptr, static_cast<int>(kCJK.size()), true);
            n += static_cast<long long>(2 * (kLatin.size() + kCJK.size()));
        }
        g.EndStream();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextBytes);
}

} // namespace

BENCHMARK(GenerateTextPages)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The work is done in a child, which this process's own processor time would miss, hence real
// time. Two page counts let the peak memory be compared.
BENCHMARK(GenerateTextPagesChild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReportlabTextPages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MeasureText)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ShowTextSameText)->Unit(benchmark::kMillisecond)->MinTime(1.0);
