// Ink annotations: the strokes read and written back, their geometry (bounding box,
// Resize, Transform), and the appearance operator by operator (thinning, the handles of
// the curve chain, round joins and caps once, colours by component count), its text
// cross-checked by qpdf's decoding; mupdf's pictures of PyMuPDF-made ink annotations
// against poppler's of ours, drawn anew in place of mupdf's appearances; and a forced
// rewrite of every entry into a new document, as qpdf --json reads it.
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

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The shell prints the import's output first and its exit status last, so a 0 in first place means
// that the import succeeded and printed nothing. A failed import puts its error text in front of a
// nonzero status, and the 0, if there is one at all, is found elsewhere or not at all.
bool HavePython(char const* szModule)
{
    return RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?").find('0') == 0;
}

std::string G(double d)
{
    // %g keeps six significant digits and drops trailing zeros, so 10.0 becomes "10" and 0.5 stays
    // "0.5". Expected lines and parsed operands both pass through here, which lets them be
    // compared as text.
    char sz[64];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Reals(std::vector<double> const& values)
{
    // The elements are real objects even for whole numbers. LoadAndStore puts Int and Name objects
    // among its strokes to cover the other kinds.
    std::vector<CObjectPtr> numbers;
    for (double const d : values)
        numbers.push_back(Real(d));
    return Array(numbers);
}

CColor Color(std::vector<double> const& components)
{
    // The number of components chooses the colour space when the appearance is drawn: one gives G,
    // three RG, four K. An empty vector gives a count of 0, which stands for no colour. The copy
    // does not check the length against m_aComponents; the longest list used here has five values.
    CColor c;
    c.m_nCount = static_cast<int>(components.size());
    for (size_t i = 0; i < components.size(); ++i)
        c.m_aComponents[i] = components[i];
    return c;
}

std::string Decoded(CObjectPtr const& pStream)
{
    // pStream must not be null. A stream that yields no decoded data comes back as an empty
    // string, the same as a form whose content is empty, so callers first check that the form
    // itself exists.
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[512];
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

// Our content parser's reading of content: one line per operator, its operands in the
// %g form, arrays in brackets, names with their slash.
class COperatorList : public CContentParserBase {
public:
    COperatorList(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream)
        : CContentParserBase(pDocument, pStream)
    {
    }
    std::vector<std::string> m_lines;

    int OnOperator(CScanner::TToken token) override
    {
        // Operands come as a flat list in which the two brackets of an array are entries of their
        // own. The dash "[3 2] 0 d" is therefore built from the five operands [, 3, 2, ] and 0.
        std::string line;
        for (int i = 0; i < m_nOperands; ++i) {
            CContentOperand const& o = m_aOperands[i];
            std::string text;
            switch (o.m_iKind) {
            case CScanner::eTokenInteger:
            case CScanner::eTokenReal:
                // Integers are printed from the integer value and reals through %g, so 10 and 10.0
                // both read "10". The expected lines thus do not fix which of the two forms the
                // generator writes.
                text = G(o.m_dValue);
                if (o.m_iKind == CScanner::eTokenInteger)
                    text = std::to_string(o.m_iValue);
                break;
            case CScanner::eTokenName:
                text = std::string("/") + static_cast<char const*>(o.m_Name);
                break;
            case CScanner::eTokenArrayBegin:
                text = "[";
                break;
            case CScanner::eTokenArrayEnd:
                text = "]";
                break;
            default:
                // An operand of another kind, such as a string, shows as a question mark, so it
                // appears in a failed comparison instead of vanishing from the line.
                text = "?";
                break;
            }
            // No space goes after an opening bracket or before a closing one. For the dash the
            // line grows as "[", "[3", "[3 2", "[3 2]", "[3 2] 0", which matches the text that the
            // cases pass to RgbPrefix.
            bool const bJoin = !line.empty() && line.back() != '[' && text != "]";
            line += (bJoin ? " " : "") + text;
        }
        char const* szOperator = CScanner::GetOperatorName(token);
        line += (line.empty() ? "" : " ") + std::string(szOperator ? szOperator : "?");
        m_lines.push_back(line);
        return m_nOperands;
    }
};

std::vector<std::string> Operators(CDocument* pDocument, std::string const& content)
{
    // The local pointer holds the stream until the parser is done with it. The parser is reset
    // before the first operator is asked for, and the lines gathered until a stop are returned
    // too, so content that breaks off shows up as missing lines.
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    COperatorList parser(pDocument, pStream.get());
    parser.Reset();
    // 21: the end of the content; 22: stopped.
    for (int token = 0; token != CScanner::eTokenEOF && token != CScanner::eTokenInvalid;)
        token = parser.GetNextOperator();
    return parser.m_lines;
}

std::string Joined(std::vector<std::string> const& lines)
{
    // A single string per appearance makes a failed comparison print both whole sequences side by
    // side. An empty list gives an empty string, which is what the cases that draw nothing expect.
    std::string out;
    for (auto const& s : lines)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

// A document in memory with one page; annotations made in it belong to it.
struct CScratch {
    // The handler is declared before the document because the document takes its address on
    // construction. Members are destroyed in reverse order, so the handler also outlives the
    // document.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    CScratch()
    {
        // A fatal ASSERT contains a return statement and cannot be used in a constructor, so a
        // failure is only recorded here.
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
    // An indirect ink dictionary of the entries, wrapped and loaded.
    RUV::CObjectPtr<CInkAnnotation> Load(std::vector<std::pair<char const*, CObjectPtr>> entries)
    {
        CObjectPtr const p = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        p->AddEntry("Type", Name("Annot"));
        p->AddEntry("Subtype", Name("Ink"));
        for (auto const& e : entries)
            p->AddEntry(e.first, e.second);
        // The entries are all in the dictionary before the annotation is created from it, so they
        // count as loaded and not as changes. If the result is not an ink annotation the cast
        // gives null, which is why the tests assert the returned pointer before using it.
        CAnnotation* const pAnnotation = CAnnotation::Create(p.get(), &document);
        return RUV::CObjectPtr<CInkAnnotation>(dynamic_cast<CInkAnnotation*>(pAnnotation));
    }
};

// The strokes as vectors of values.
std::vector<std::vector<double>> Strokes(CInkAnnotation const& ink)
{
    std::vector<std::vector<double>> out;
    for (int i = 0; i < ink.GetInkList().size(); ++i) {
        // A null element is read as an empty stroke, so the outer index still matches the position
        // in the ink list.
        RUV::CBasicArray<double> const* p = ink.GetInkList()[i];
        out.emplace_back(p ? std::vector<double>(p->begin(), p->end()) : std::vector<double>());
    }
    return out;
}

std::vector<double> Numbers(CRect const& r)
{
    // The order is that of a PDF rectangle array: left, bottom, right, top.
    return {r.left, r.bottom, r.right, r.top};
}

RUV::CBasicArray<double> Values(std::vector<double> const& values)
{
    RUV::CBasicArray<double> a;
    for (double const d : values)
        a.push_back(d);
    return a;
}

// The annotation lines of pdfannotation_ink_qpdf.py: page, entries, decoded appearance.
std::vector<std::vector<std::string>> QpdfListing(std::string const& path, bool bBorderDefaults = false)
{
    int status = 0;
    // Error output is merged into the listing so that a failing script explains itself in the
    // message. The status is checked without a fatal assertion because those need a function that
    // returns void.
    std::string const out = RunCommand("/usr/bin/python3 " +
                                           ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_ink_qpdf.py") + " " +
                                           ShellQuote(path) + (bBorderDefaults ? " --border-defaults" : "") + " 2>&1",
                                       &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The line is cut at its first and last bar, so the entries in the middle may hold bars
        // themselves while the page and the appearance may not. Lines with fewer than two bars are
        // skipped, and for that reason the callers compare the number of rows before they index
        // them.
        size_t const a = line.find('|');
        size_t const b = line.rfind('|');
        if (a == std::string::npos || a == b)
            continue;
        rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return rows;
}

// The JSON text of a decoded appearance as json.dumps writes it (ASCII content).
std::string JsonString(std::string const& s)
{
    // Only the newline, the quote and the backslash are escaped, which is enough for content whose
    // sole control character is the newline. The content "S" with its line end becomes a quoted S
    // followed by a backslash and an n.
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// A binary PPM: width, height and RGB bytes.
struct SImage {
    // A width and height of 0 mark an image that could not be read; ReadPpm returns such an image
    // on failure.
    int nWidth = 0;
    int nHeight = 0;
    std::string pixels;
    // Painted: any channel clearly below white.
    bool Painted(int x, int y) const
    {
        // Rows are stored top down with three bytes a pixel: in an image 600 wide the pixel (2, 1)
        // begins at byte (600 + 2) * 3 = 1806. The coordinates are not checked, so they must lie
        // inside the image. The cast below matters because a signed char would turn 255 into -1
        // and count white as painted.
        size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)) * 3;
        for (size_t k = 0; k < 3; ++k)
            if (static_cast<unsigned char>(pixels[i + k]) < 200)
                return true;
        return false;
    }
};

SImage ReadPpm(std::string const& path)
{
    SImage image;
    std::string const data = vorlex_test::ReadFile(path);
    int nMax = 0;
    int nRead = 0;
    // %n stores how many characters were read and is not part of the returned count, so 3 means
    // that the width, the height and the maximum were found. A maximum of 255 ensures one byte for
    // each channel, which the index in Painted relies on.
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return SImage();
    // Exactly one whitespace byte separates the header from the pixels. It is skipped by count and
    // not by a scan format, since the first pixel bytes may themselves look like whitespace.
    image.pixels = data.substr(static_cast<size_t>(nRead) + 1);
    // The size must fit exactly: a cut-off file is rejected here, so Painted can index by width
    // and height.
    if (image.pixels.size() != static_cast<size_t>(image.nWidth) * static_cast<size_t>(image.nHeight) * 3)
        return SImage();
    return image;
}

void MakeFixture(std::string const& dir)
{
    // The script fills the folder with the files that the callers open: ink.pdf with mupdf's
    // appearances and ink-noap.pdf without them. The function returns void because the fatal
    // assertion requires it.
    int status = 0;
    std::string const out = RunCommand("/usr/bin/python3 " +
                                           ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_ink_fixtures.py") +
                                           " " + ShellQuote(dir) + " 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << out;
}

// One appearance case: strokes, border, colour and the operators expected.
struct SCase {
    // The cases are initialised by position, so the order of the members matters. Coordinates are
    // in page space, while the expected operators are in form space, 90 less in both directions.
    // Empty dashes leave the border's pattern unset, and empty expected lines stand for a form
    // that paints nothing.
    char const* szName;
    std::vector<std::vector<double>> strokes;
    double dWidth;
    std::vector<double> color;
    std::vector<double> dashes;
    std::vector<std::string> expected;
};

// The state the appearance sets before its first path, for a width and an RGB colour, in
// the generator's order (a width of 1 is the initial one and goes unwritten).
std::vector<std::string> RgbPrefix(double dWidth, std::vector<double> const& rgb, std::string const& dash = "")
{
    // For red and a width of 2 this gives "2 w", "1 J", "1 j", "1 0 0 RG". A width of 0 is written
    // as "0 w", because only 1 is left out, and a dash goes between the joins and the colour.
    std::vector<std::string> out;
    if (dWidth != 1)
        out.push_back(G(dWidth) + " w");
    out.insert(out.end(), {"1 J", "1 j"});
    if (!dash.empty())
        out.push_back(dash);
    out.push_back(G(rgb[0]) + " " + G(rgb[1]) + " " + G(rgb[2]) + " RG");
    return out;
}

std::vector<std::string> Concat(std::vector<std::string> a, std::vector<std::string> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the annotation of a case over the rectangle [90 90 200 200] (form offset -90).
RUV::CObjectPtr<CInkAnnotation> MakeCase(PDF::CDocument* pDocument, SCase const& c)
{
    // The rectangle is fixed and not fitted to the strokes, so a point (100, 100) lies at (10, 10)
    // in each form. With a document the annotation is stored at once and belongs to it. With null
    // the caller must add it to a page before asking for an appearance.
    RUV::CObjectPtr<CInkAnnotation> const p(new CInkAnnotation());
    p->SetRect(CRect(90, 90, 200, 200));
    p->GetBorder()->SetWidth(c.dWidth);
    if (!c.dashes.empty())
        p->GetBorder()->SetDashPattern(c.dashes.data(), static_cast<unsigned long>(c.dashes.size()));
    p->SetColor(Color(c.color));
    for (auto const& s : c.strokes)
        p->AddVerticesToInkList(Values(s));
    if (pDocument) {
        EXPECT_TRUE(p->Store(pDocument)) << c.szName;
    }
    return p;
}

} // namespace

// Every case drawn: the operators our parser reads from the normal appearance.
TEST(PdfAnnotationInk, AppearanceOperatorsByCase)
{
    // The annotation classes are installed before an annotation is made or loaded, and the other
    // tests here keep the same order.
    InstallAnnotationClasses();
    std::vector<double> const red = {1, 0, 0};
    // The expected handles lie on a line through the inner point, parallel to the chord between
    // its neighbours. Each is half the chord away, times its own segment's share of the two
    // lengths. For 100, 110, 120 the chord is 20 and both shares are 0.5, so the handles stand 5
    // either side of 110, at 105 and 115. When the three points coincide the shares would be 0 /
    // 0, and the handles must fall on the point.
    std::vector<SCase> const cases = {
        {"two points: one segment", {{100, 100, 150, 120}}, 1, red, {},
         Concat(RgbPrefix(1, red), {"10 10 m", "60 30 l", "S"})},
        {"one point: nothing", {{100, 100}}, 1, red, {}, {}},
        {"odd values: the trailing one forms no point", {{100, 100, 150, 120, 170}}, 1, red, {},
         Concat(RgbPrefix(1, red), {"10 10 m", "60 30 l", "S"})},
        {"collinear, width 2: handles at 5 and 15", {{100, 100, 110, 100, 120, 100}}, 2, red, {},
         Concat(RgbPrefix(2, red), {"10 10 m", "15 10 20 10 v", "25 10 30 10 v", "S"})},
        {"width 2: points within the running length are dropped",
         {{100, 100, 100.2, 100, 100.4, 100, 110, 100}}, 2, red, {},
         Concat(RgbPrefix(2, red), {"10 10 m", "20 10 l", "S"})},
        {"width 0 keeps every point", {{100, 100, 100.2, 100, 100.4, 100}}, 0, red, {},
         Concat(RgbPrefix(0, red), {"10 10 m", "10.1 10 10.2 10 v", "10.3 10 10.4 10 v", "S"})},
        {"four points: a middle curve", {{100, 100, 110, 110, 120, 100, 130, 110}}, 1, red, {},
         Concat(RgbPrefix(1, red), {"10 10 m", "15 20 20 20 v", "25 20 25 10 30 10 c", "35 10 40 20 v", "S"})},
        {"unequal segments share the chord by their lengths", {{100, 100, 130, 100, 140, 100}}, 1, red, {},
         // d1 30, d2 10: t = 0.375, the chord 40: handles at 115 and 135.
         Concat(RgbPrefix(1, red), {"10 10 m", "25 10 40 10 v", "45 10 50 10 v", "S"})},
        {"three points in one place, width 0: handles on the point", {{100, 100, 100, 100, 100, 100}}, 0, red, {},
         Concat(RgbPrefix(0, red), {"10 10 m", "10 10 10 10 v", "10 10 10 10 v", "S"})},
        {"three points in one place, width 2: one segment", {{100, 100, 100, 100, 100, 100}}, 2, red, {},
         Concat(RgbPrefix(2, red), {"10 10 m", "10 10 l", "S"})},
        {"joins and caps set once for every stroke",
         {{100, 100, 110, 110}, {100}, {}, {120, 120, 130, 100}},
         1,
         red,
         {},
         Concat(RgbPrefix(1, red), {"10 10 m", "20 20 l", "S", "30 30 m", "40 10 l", "S"})},
        {"dashed", {{100, 100, 150, 100}}, 1, red, {3, 2},
         Concat(RgbPrefix(1, red, "[3 2] 0 d"), {"10 10 m", "60 10 l", "S"})},
        {"gray", {{100, 100, 150, 100}}, 1, {0.5}, {}, {"1 J", "1 j", "0.5 G", "10 10 m", "60 10 l", "S"}},
        {"CMYK", {{100, 100, 150, 100}}, 1, {0, 1, 0, 0.5}, {},
         {"1 J", "1 j", "0 1 0 0.5 K", "10 10 m", "60 10 l", "S"}},
        {"two components: nothing", {{100, 100, 150, 100}}, 1, {0.5, 0.5}, {}, {}},
        {"five components: nothing", {{100, 100, 150, 100}}, 1, {0, 0, 0, 0, 1}, {}, {}},
        {"no colour: nothing", {{100, 100, 150, 100}}, 1, {}, {}, {}},
    };
    // Two documents are used: the scratch one in memory for our own parser, and one written to a
    // file for qpdf. The second borrows the scratch handler, so the scratch must be declared first
    // in order to outlive it.
    CScratch scratch;
    std::string const dir = vorlex_test::NewScratchFolder("inkcases");
    std::string const path = dir + "/cases.pdf";
    PDF::CDocument document(&scratch.handler);
    ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                PDF::CString(), false));
    std::vector<std::string> contents;
    for (SCase const& c : cases) {
        RUV::CObjectPtr<CInkAnnotation> const p = MakeCase(&scratch.document, c);
        // The call succeeds and leaves a form even when nothing is painted, as for a single point
        // or a colour of two components. Only an empty ink list takes the appearance away, as
        // AppearanceKeysStatesAndOpacity checks.
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
        ASSERT_TRUE(pForm) << c.szName;
        EXPECT_EQ(Joined(Operators(&scratch.document, Decoded(pForm))), Joined(c.expected)) << c.szName;
        // The box has its origin at 0 and the size of the rectangle: 200 - 90 = 110 each way,
        // whatever the strokes cover.
        EXPECT_EQ(Numbers(CRect(pForm->GetEntry("BBox"))), (std::vector<double>{0, 0, 110, 110})) << c.szName;
        EXPECT_TRUE(pForm->GetEntry("Resources")->IsDictionary()) << c.szName;
        EXPECT_EQ(pForm->GetEntry("Filter")->GetName(), std::string("FlateDecode")) << c.szName;

        // The same case on a page of a file, for qpdf to decode.
        PDF::CPage page = document.CreatePage();
        page.SetMediaBox(CRect(0, 0, 300, 300));
        ASSERT_TRUE(document.AddPage(page));
        // The page is fetched again by its number after being added, so the annotation goes onto
        // the page as the document holds it.
        page = document.GetPage(document.GetPageCount());
        RUV::CObjectPtr<CInkAnnotation> const pFiled = MakeCase(nullptr, c);
        // This annotation was made without a document, so it must be on the page before it can
        // draw. Store comes after drawing, so that the dictionary written to the file carries the
        // appearance.
        ASSERT_TRUE(page.AddAnnot(pFiled.get())) << c.szName;
        ASSERT_TRUE(pFiled->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        ASSERT_TRUE(pFiled->Store(&document)) << c.szName;
        contents.push_back(Decoded(pFiled->GetAppearance(eAnnotAPNormal, nullptr)));
        page.Unload();
    }
    document.SetModified();
    ASSERT_TRUE(document.Close());
    // Our own parser has checked each case by now, so a missing qpdf skips only the second
    // reading.
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing: the operators were not cross-checked";
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &check), 0) << check;
    auto const rows = QpdfListing(path);
    ASSERT_EQ(rows.size(), cases.size());
    // One page was added for each case and its content was pushed in the same turn of the loop, so
    // row, content and case share an index.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][2], JsonString(contents[i])) << cases[i].szName;
}

// The appearance of the key and state asked for; an opacity wrapper; no strokes remove
// the key's appearance; a new annotation without a document gets none.
TEST(PdfAnnotationInk, AppearanceKeysStatesAndOpacity)
{
    InstallAnnotationClasses();
    CScratch scratch;
    SCase const c{"", {{100, 100, 150, 100}}, 1, {0, 0, 1}, {}, {}};
    RUV::CObjectPtr<CInkAnnotation> const p = MakeCase(&scratch.document, c);
    // The appearance is made under the down key for the state "On" only. The normal key must stay
    // empty for that state until it is drawn itself.
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPDown, "On", false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPDown, "On"));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, "On"));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr));

    p->SetOpacity(0.5);
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pWrapper = p->GetAppearance(eAnnotAPNormal, nullptr);
    // With an opacity the outer form only sets the graphics state and paints an inner form. The
    // strokes move into that inner form unchanged. CA is the alpha for stroking, the only kind of
    // painting an ink appearance does.
    EXPECT_EQ(Decoded(pWrapper), "/R0 gs\n/MWFOForm Do\n");
    EXPECT_EQ(pWrapper->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0")->GetEntry("CA")->GetRealValue(),
              0.5);
    CObjectPtr const pInner = pWrapper->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm");
    EXPECT_EQ(Joined(Operators(&scratch.document, Decoded(pInner))),
              Joined(Concat(RgbPrefix(1, {0, 0, 1}), {"10 10 m", "60 10 l", "S"})));

    p->ClearInkList();
    EXPECT_TRUE(p->GetInkList().empty());
    // Drawing without strokes is a success that removes the appearance, so the true result here
    // does not mean that a form exists.
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
    PDF::CObject* const pDictionary = p->Store(&scratch.document);
    ASSERT_TRUE(pDictionary);
    EXPECT_FALSE(pDictionary->GetEntry("AP"));
    EXPECT_FALSE(pDictionary->GetEntry("InkList"));

    // This annotation has strokes and a fitted box but was neither stored nor put on a page, so
    // the missing document is what makes the drawing fail.
    RUV::CObjectPtr<CInkAnnotation> const pLoose(new CInkAnnotation());
    pLoose->AddVerticesToInkList(Values({0, 0, 10, 10}));
    pLoose->AdjustBoundingBox();
    vorlex_test::CLogCapture log({"rudadu"});
    EXPECT_FALSE(pLoose->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(pLoose->GetAppearance(eAnnotAPNormal, nullptr));
}

// InkList read element by element and written back; C preset to black; no strokes, no
// InkList; an unmodified annotation stored as it was loaded.
TEST(PdfAnnotationInk, LoadAndStore)
{
    InstallAnnotationClasses();
    CScratch scratch;
    RUV::CObjectPtr<CInkAnnotation> const p =
        scratch.Load({{"Rect", Reals({0, 0, 50, 50})},
                      {"InkList", Array({Reals({10, 10, 20, 20}), Int(5), Array({Int(30), Name("x"), Int(30)})})}});
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsInk());
    EXPECT_TRUE(p->IsMarkup());
    EXPECT_EQ(p->GetType(), CAnnotation::eAnnotInk);
    EXPECT_FALSE(p->IsModified());
    EXPECT_FALSE(p->IsDateDue());
    // The element 5 is no array and becomes an empty stroke instead of being dropped, so later
    // strokes keep their index. The name inside the third array reads as 0, which keeps the x and
    // y values around it paired.
    EXPECT_EQ(Strokes(*p), (std::vector<std::vector<double>>{{10, 10, 20, 20}, {}, {30, 0, 30}}));
    EXPECT_EQ(p->GetColor(), Color({0, 0, 0}));

    // Unmodified: the dictionary as it is, whatever it holds now.
    PDF::CObject* const pObject = p->GetObject();
    // The entry is changed behind the annotation's back. Store must return the dictionary
    // untouched while the annotation is unmodified, so the 7 survives until SetModified makes
    // Store write the loaded strokes over it.
    pObject->AddEntry("InkList", Int(7));
    EXPECT_EQ(p->Store(&scratch.document), pObject);
    EXPECT_EQ(pObject->GetEntry("InkList")->GetIntegerValue(), 7);

    p->SetModified();
    ASSERT_EQ(p->Store(&scratch.document), pObject);
    EXPECT_FALSE(p->IsModified());
    CObjectPtr const pInkList = pObject->GetEntry("InkList");
    ASSERT_EQ(pInkList->GetSize(), 3);
    std::vector<std::vector<double>> written;
    for (int i = 0; i < 3; ++i) {
        written.emplace_back();
        for (int k = 0; k < pInkList->GetAt(i)->GetSize(); ++k) {
            // The two 30s were loaded as integers, yet they are written as reals like the other
            // values.
            EXPECT_TRUE(pInkList->GetAt(i)->GetAt(k)->IsReal());
            written.back().push_back(pInkList->GetAt(i)->GetAt(k)->GetRealValue());
        }
    }
    EXPECT_EQ(written, (std::vector<std::vector<double>>{{10, 10, 20, 20}, {}, {30, 0, 30}}));
    // Black is written as the colour it loaded as.
    EXPECT_EQ(CColor(pObject->GetEntry("C")), Color({0, 0, 0}));

    RUV::CObjectPtr<CInkAnnotation> const pNone = scratch.Load({{"Rect", Reals({0, 0, 5, 5})}, {"C", Reals({1})}});
    ASSERT_TRUE(pNone);
    EXPECT_TRUE(pNone->GetInkList().empty());
    EXPECT_EQ(pNone->GetColor(), Color({1}));
    // An empty array is placed in the dictionary directly. A modified annotation without strokes
    // must remove the entry, not leave the empty array behind.
    pNone->GetObject()->AddEntry("InkList", Array({}));
    pNone->SetModified();
    ASSERT_TRUE(pNone->Store(&scratch.document));
    EXPECT_FALSE(pNone->GetObject()->GetEntry("InkList"));

    // Adding or clearing strokes of a loaded annotation is a change that Store writes.
    pNone->AddVerticesToInkList(Values({1, 2, 3, 4}));
    EXPECT_TRUE(pNone->IsModified());
    ASSERT_TRUE(pNone->Store(&scratch.document));
    EXPECT_EQ(pNone->GetObject()->GetEntry("InkList")->GetSize(), 1);
    pNone->ClearInkList();
    EXPECT_TRUE(pNone->IsModified());
    ASSERT_TRUE(pNone->Store(&scratch.document));
    EXPECT_FALSE(pNone->GetObject()->GetEntry("InkList"));
    // Clearing a list that is already empty changes nothing, so the annotation must stay
    // unmodified.
    pNone->ClearInkList();
    EXPECT_FALSE(pNone->IsModified());

    // An InkList that is no array gives no strokes.
    RUV::CObjectPtr<CInkAnnotation> const pOdd = scratch.Load({{"InkList", Int(3)}});
    ASSERT_TRUE(pOdd);
    EXPECT_TRUE(pOdd->GetInkList().empty());

    // A new one: the border is a style dictionary, the strokes are copies.
    RUV::CObjectPtr<CInkAnnotation> const pNew(new CInkAnnotation());
    EXPECT_EQ(std::string(pNew->GetSubtype()), "Ink");
    RUV::CBasicArray<double> values = Values({1, 2, 3, 4});
    pNew->AddVerticesToInkList(std::move(values));
    // An empty stroke is kept as one: the list then has two entries and the stored InkList ends
    // with an array of size 0.
    pNew->AddVerticesToInkList(Values({}));
    EXPECT_EQ(Strokes(*pNew), (std::vector<std::vector<double>>{{1, 2, 3, 4}, {}}));
    pNew->GetBorder()->SetWidth(2);
    PDF::CObject* const pStored = pNew->Store(&scratch.document);
    ASSERT_TRUE(pStored);
    EXPECT_EQ(pStored->GetEntry("BS")->GetEntry("W")->GetRealValue(), 2);
    EXPECT_EQ(pStored->GetEntry("InkList")->GetSize(), 2);
    EXPECT_EQ(pStored->GetEntry("InkList")->GetAt(1)->GetSize(), 0);
}

// The box of the strokes grown by max(1, width), unmarked; Resize scales the strokes into
// the new rectangle and draws anew; Transform maps every value, an odd last one as the x
// of a point on the x axis.
TEST(PdfAnnotationInk, Geometry)
{
    InstallAnnotationClasses();
    CScratch scratch;
    RUV::CObjectPtr<CInkAnnotation> const p = scratch.Load(
        {{"Rect", Reals({0, 0, 100, 100})},
         {"BS", Dict({{"W", Real(0.5)}})},
         {"InkList", Array({Reals({0, 0, 10, 10}), Reals({20, 5})})}});
    ASSERT_TRUE(p);
    p->AdjustBoundingBox();
    // The strokes span 0 to 20 across and 0 to 10 up. The width 0.5 is below the least margin of
    // 1, so the box grows by 1 on each side.
    EXPECT_EQ(Numbers(p->GetRect()), (std::vector<double>{-1, -1, 21, 11}));
    EXPECT_FALSE(p->IsModified());
    p->GetBorder()->SetWidth(3);
    p->AdjustBoundingBox();
    // The new box is computed from the strokes again, not from the box before it: a margin of 3
    // gives -3 and 23, where growing the old box would give -4 and 24.
    EXPECT_EQ(Numbers(p->GetRect()), (std::vector<double>{-3, -3, 23, 13}));

    // No strokes: the zero box, grown.
    RUV::CObjectPtr<CInkAnnotation> const pEmpty(new CInkAnnotation());
    pEmpty->AdjustBoundingBox();
    EXPECT_EQ(Numbers(pEmpty->GetRect()), (std::vector<double>{-1, -1, 1, 1}));

    RUV::CObjectPtr<CInkAnnotation> const pResized = scratch.Load(
        {{"Rect", Reals({0, 0, 100, 100})},
         {"C", Reals({1, 0, 0})},
         {"InkList", Array({Reals({0, 0, 100, 50, 20, 100, 40})})}});
    ASSERT_TRUE(pResized);
    // Resizing to the rectangle it already has succeeds without marking a change.
    EXPECT_TRUE(pResized->Resize(CRect(0, 0, 100, 100)));
    EXPECT_FALSE(pResized->IsModified());
    // A target without width is refused, and so is the next one, whose height of 0.0000001 counts
    // as none. Neither attempt may mark the annotation as modified.
    EXPECT_FALSE(pResized->Resize(CRect(50, 50, 50, 250)));
    EXPECT_FALSE(pResized->Resize(CRect(50, 50, 100, 50.0000001)));
    EXPECT_FALSE(pResized->IsModified());
    EXPECT_TRUE(pResized->Resize(CRect(50, 50, 100, 250)));
    // Across, 100 units shrink to 50, so x becomes 50 + x / 2; upward, 100 grow to 200, so y
    // becomes 50 + 2y. The point (20, 100) goes to (60, 250), and the single 40 at the end is
    // scaled as an x to 70.
    EXPECT_EQ(Strokes(*pResized), (std::vector<std::vector<double>>{{50, 50, 100, 150, 60, 250, 70}}));
    EXPECT_EQ(Numbers(pResized->GetRect()), (std::vector<double>{50, 50, 100, 250}));
    EXPECT_TRUE(pResized->IsModified());
    EXPECT_TRUE(pResized->GetAppearance(eAnnotAPNormal, nullptr));

    // A zero-width rectangle keeps the strokes where they are.
    RUV::CObjectPtr<CInkAnnotation> const pFlat =
        scratch.Load({{"Rect", Reals({0, 0, 0, 100})}, {"InkList", Array({Reals({0, 0, 0, 100})})}});
    ASSERT_TRUE(pFlat);
    // The old width is 0, so no scale factor across can be formed. The call still succeeds and
    // takes over the new rectangle.
    EXPECT_TRUE(pFlat->Resize(CRect(10, 10, 30, 30)));
    EXPECT_EQ(Strokes(*pFlat), (std::vector<std::vector<double>>{{0, 0, 0, 100}}));
    EXPECT_EQ(Numbers(pFlat->GetRect()), (std::vector<double>{10, 10, 30, 30}));

    RUV::CObjectPtr<CInkAnnotation> const pMoved = scratch.Load(
        {{"Rect", Reals({0, 0, 100, 100})}, {"InkList", Array({Reals({0, 0, 10, 10, 5}), Array({})})}});
    ASSERT_TRUE(pMoved);
    // The identity matrix succeeds without marking a change.
    EXPECT_TRUE(pMoved->Transform(RUV::CTransformMatrix(1, 0, 0, 1, 0, 0)));
    EXPECT_FALSE(pMoved->IsModified());
    // The determinant is 1 * 4 - 2 * 2 = 0, so this matrix would flatten the strokes onto a line,
    // and it is refused.
    EXPECT_FALSE(pMoved->Transform(RUV::CTransformMatrix(1, 2, 2, 4, 0, 0)));
    EXPECT_FALSE(pMoved->IsModified());
    // Skewing is fine here: every point is mapped.
    EXPECT_TRUE(pMoved->Transform(RUV::CTransformMatrix(2, 0, 1, 3, 10, 20)));
    // The matrix maps x to 2x + y + 10 and y to 3y + 20. The point (10, 10) becomes (40, 50), and
    // the single 5, taken as (5, 0), becomes the x value 20. Only that x is kept, so the stroke
    // still has five values.
    EXPECT_EQ(Strokes(*pMoved), (std::vector<std::vector<double>>{{10, 20, 40, 50, 20}, {}}));
    // The empty stroke counts as the origin in the box.
    EXPECT_EQ(Numbers(pMoved->GetRect()), (std::vector<double>{-1, -1, 41, 51}));
    EXPECT_TRUE(pMoved->IsModified());
    EXPECT_FALSE(pMoved->IsDateDue());
}

// PyMuPDF's ink annotations, their appearances removed and drawn anew by ours: poppler's
// picture of ours covers mupdf's picture of its own (masks overlapping at least 0.7, as
// intersection over union), stays within Rect, and qpdf finds the file sound.
TEST(PdfAnnotationInk, AppearancesAgainstMupdf)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("qpdf") ||
        !HavePython("fitz") || !HavePython("pikepdf"))
        GTEST_SKIP() << "mutool, pdftoppm, qpdf, PyMuPDF or pikepdf missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("inkpeers");
    MakeFixture(dir);
    std::string const theirs = dir + "/ink.pdf";
    std::string const ours = dir + "/ours.pdf";
    // Ours is a copy of the fixture without appearances, because it is opened for writing and
    // changed in place. The file theirs keeps mupdf's own appearances for mutool to draw.
    vorlex_test::WriteFile(ours, vorlex_test::ReadFile(dir + "/ink-noap.pdf"));
    std::vector<CRect> rects;
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(ours);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        for (int n = 1; n <= document.GetPageCount(); ++n) {
            PDF::CPage page = document.GetPage(n);
            ASSERT_EQ(page.GetAnnotCount(), 1) << n;
            auto* const p = dynamic_cast<CInkAnnotation*>(page.GetAnnot(0));
            ASSERT_TRUE(p) << n;
            // The appearance must be absent at first; otherwise the later pictures could compare
            // mupdf's drawing with itself.
            EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr)) << n;
            ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << n;
            ASSERT_TRUE(p->Store(&document)) << n;
            // The rectangle is kept because the pictures are measured after the document has been
            // closed.
            rects.push_back(p->GetRect());
            page.Unload();
        }
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(ours), &check), 0) << check;
    for (int n = 1; n <= static_cast<int>(rects.size()); ++n) {
        std::string const a = dir + "/mutool-" + std::to_string(n) + ".ppm";
        std::string const b = dir + "/poppler-" + std::to_string(n);
        // Both tools render at 144 dpi so that pixels can be compared one to one. mutool gets the
        // full file name, while pdftoppm gets a name without extension and adds .ppm itself; with
        // -singlefile it puts no page number in the name.
        RunCommand("mutool draw -q -r 144 -o " + ShellQuote(a) + " " + ShellQuote(theirs) + " " + std::to_string(n) +
                   " 2>&1");
        RunCommand("pdftoppm -r 144 -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile " +
                   ShellQuote(ours) + " " + ShellQuote(b) + " 2>&1");
        SImage const mupdf = ReadPpm(a);
        SImage const poppler = ReadPpm(b + ".ppm");
        // A failed rendering reads as an image of width 0. The sizes must also agree, since the
        // loop below uses mupdf's bounds to index poppler's pixels.
        ASSERT_GT(mupdf.nWidth, 0) << n;
        ASSERT_EQ(mupdf.nWidth, poppler.nWidth) << n;
        ASSERT_EQ(mupdf.nHeight, poppler.nHeight) << n;
        long nBoth = 0, nEither = 0, nOutside = 0;
        // Two pixels make one point: 144 / 72.
        double const scale = 2;  // 144 dpi
        CRect const& r = rects[static_cast<size_t>(n - 1)];
        for (int y = 0; y < mupdf.nHeight; ++y)
            for (int x = 0; x < mupdf.nWidth; ++x) {
                bool const bTheirs = mupdf.Painted(x, y);
                bool const bOurs = poppler.Painted(x, y);
                nBoth += bTheirs && bOurs;
                nEither += bTheirs || bOurs;
                // Image rows run down and page space runs up, so row 0 covers y from 299.5 to 300.
                // A pixel counts as outside only if its whole square misses the rectangle, which
                // leaves room for antialiasing along the edge.
                if (bOurs) {
                    // The pixel's square in page space, the page being 300 high.
                    double const x0 = x / scale, x1 = (x + 1) / scale;
                    double const y0 = 300 - (y + 1) / scale, y1 = 300 - y / scale;
                    nOutside += x1 < r.left || x0 > r.right || y1 < r.bottom || y0 > r.top;
                }
            }
        // The lower limit rules out two blank pages, for which the ratio below would be 0 / 0, and
        // marks too small to compare.
        ASSERT_GT(nEither, 500) << n;
        EXPECT_GE(static_cast<double>(nBoth) / static_cast<double>(nEither), 0.7) << "page " << n;
        EXPECT_EQ(nOutside, 0) << "page " << n;
    }
}

// PyMuPDF's ink annotations loaded and rewritten in full (every entry removed and written
// again) into a new document: qpdf reads every entry as in the original.
TEST(PdfAnnotationInk, RoundTripKeepsEveryEntry)
{
    if (!vorlex_test::HaveTool("qpdf") || !HavePython("fitz") || !HavePython("pikepdf"))
        GTEST_SKIP() << "qpdf, PyMuPDF or pikepdf missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("inkround");
    MakeFixture(dir);
    std::string const in = dir + "/ink.pdf";
    std::string const out = dir + "/stored.pdf";
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument source(&handler);
        CByteStreamPtr const pInput = pdfdoctest::ReadStream(in);
        ASSERT_TRUE(source.Open(pInput.get(), CTextString(), false));
        PDF::CDocument target(&handler);
        ASSERT_TRUE(target.Create(pdfdoctest::NewFileStream(out), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                  PDF::CString(), false));
        CObjectCopier copier(source.GetFile(), target.GetFile(), eObjStmCategoryNone);
        ASSERT_TRUE(copier.Init(source.GetFile(), target.GetFile()));
        for (int n = 1; n <= source.GetPageCount(); ++n) {
            PDF::CPage page = source.GetPage(n);
            PDF::CPage copy = target.CreatePage(page);
            CObjectPtr const& pPage = page;
            // The entries are gathered from the source page first and added to the copy
            // afterwards. strcmp gives nonzero for different strings, so the condition keeps the
            // keys that are neither Type nor Parent. Parent points into the source's page tree,
            // while the copy gets its place in the target from AddPage.
            std::vector<std::pair<std::string, CObjectPtr>> entries;
            for (int i = pPage->GetBegin(); i != pPage->GetEnd(); i = pPage->GetNext(i))
                if (char const* szKey = pPage->GetKey(i);
                    szKey && std::strcmp(szKey, "Type") && std::strcmp(szKey, "Parent"))
                    entries.emplace_back(szKey, pPage->GetValue(i));
            for (auto const& entry : entries)
                copy->AddEntry(entry.first.c_str(), copier.Traverse(entry.second));
            CPage_new* const pObject = copy.GetPageObject();
            // The page object is loaded again after the entries were added by hand, so that it
            // reads the copied Annots and its annotation belongs to the target.
            ASSERT_TRUE(pObject && pObject->Load(copy.get(), &target));
            ASSERT_EQ(pObject->GetAnnotCount(), 1);
            auto* const p = dynamic_cast<CInkAnnotation*>(pObject->GetAnnot(0));
            ASSERT_TRUE(p);
            // A stroke list lost while loading would fail here, close to its cause, and not only
            // in the comparison of the files.
            EXPECT_FALSE(p->GetInkList().empty());
            // Without this Store would hand back the copied dictionary as it is, and the
            // comparison would test only the copier.
            p->SetModified();
            ASSERT_TRUE(p->Store(&target));
            ASSERT_TRUE(target.AddPage(copy));
            page.Unload();
        }
        target.SetModified();
        ASSERT_TRUE(target.Close());
        source.Close();
    }
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(out), &check), 0) << check;
    // The border writer leaves out a solid style and a width of 1, the defaults.
    auto const before = QpdfListing(in, true);
    auto const after = QpdfListing(out, true);
    // The fixed count guards against an empty listing on both sides, which would let the loop
    // below pass without comparing anything.
    ASSERT_EQ(before.size(), 8u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i][0], before[i][0]);
        // The entries are compared as a condition and printed by hand, so that a failure shows the
        // two long texts on lines of their own, ours above the original.
        EXPECT_TRUE(after[i][1] == before[i][1]) << "annotation " << i << "\n" << after[i][1] << "\n" << before[i][1];
        // mupdf's appearance travels with the entries.
        EXPECT_EQ(after[i][2], before[i][2]) << "annotation " << i;
    }
}
