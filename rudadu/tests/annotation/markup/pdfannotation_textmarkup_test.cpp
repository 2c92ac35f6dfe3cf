// Text markups: the quadrilaterals in their three forms, parsed from text, loaded and
// stored, resized and transformed, as case tables; the four appearances as tables of the
// exact content operators (read back by our content parser and by qpdf's decoded
// streams); and against mupdf: markups PyMuPDF made on real text, their appearances made
// anew by ours, drawn by poppler where mupdf draws its own, and stored into a new document
// with every entry kept.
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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Name;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

using TQuads = RUV::CBuffer<RUV::CQuadPoints, false, 0>;

// The numbers as they are held, without the filling from the rectangle.
struct CPeek : CHighlightAnnotation {
    using CAnnotation::m_aQuadPoints;
};

// This text is also the beginning of c_szNotMultiple, so a count of it in the log includes both
// messages. QuadPointsFromText therefore subtracts the count of the longer one.
char const c_szWrongFormat[] = "String for quad points has a wrong format.";
char const c_szNotMultiple[] =
    "String for quad points has a wrong format. The number of contained numbers must be a multiple of 8.";

// Copies into a std::vector so that results can be compared with braced lists in ExpectNear.
// Calling it on GetQuadPoints() sees numbers filled in from the rectangle when none are held;
// calling it on CPeek's member does not.
std::vector<double> Values(RUV::CBasicArray<double> const& a)
{
    return std::vector<double>(a.begin(), a.end());
}

// The way back from Values: it builds the array type that the plain-number form of SetQuadPoints
// takes. An empty vector gives an empty array.
RUV::CBasicArray<double> Numbers(std::vector<double> const& v)
{
    RUV::CBasicArray<double> a;
    for (double const d : v)
        a.push_back(d);
    return a;
}

// The order left, bottom, right, top is that of CRect's constructor, so a wanted rectangle is
// written with the same four numbers it was made from.
std::vector<double> RectOf(CAnnotation const& a)
{
    CRect const& r = a.GetRect();
    return {r.left, r.bottom, r.right, r.top};
}

// The points and box of a quadrilateral as 12 numbers: p1 to p4, then the box.
std::vector<double> QuadOf(RUV::CQuadPoints const& q)
{
    // The points follow another order than the flat numbers: p1 is the third pair, p2 the fourth,
    // p3 the second and p4 the first. So 10 40 30 40 10 20 30 20 gives p1 (10,20), p2 (30,20), p3
    // (30,40), p4 (10,40), and then the box 10 20 30 40.
    return {q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y, q.hull.left, q.hull.bottom, q.hull.right,
            q.hull.top};
}

// The tolerance is absolute, so values near 1e-9 and below count as zero. Unequal sizes end this
// comparison before an index can run past the shorter vector, but the ASSERT leaves only this
// helper; the calling test goes on.
void ExpectNear(std::vector<double> const& got, std::vector<double> const& want, char const* szWhat)
{
    ASSERT_EQ(got.size(), want.size()) << szWhat;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << szWhat << " #" << i;
}

// Widens plain ASCII to the 16-bit text SetQuadPoints reads. The cast through unsigned char keeps
// a byte above 127 from being sign-extended, and the final 0 is needed because the callee gets a
// pointer without a length.
std::vector<unsigned short> U16(char const* sz)
{
    std::vector<unsigned short> out;
    for (; *sz; ++sz)
        out.push_back(static_cast<unsigned char>(*sz));
    out.push_back(0);
    return out;
}

// A created document with one page, on which new annotations are placed.
struct CScratch {
    // Declared before the document, which is given its address: members are built in this order
    // and destroyed in the reverse one, so the handler outlives the document.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    CPage_new* pPage = nullptr;
    CScratch()
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. A failure here is reported and the test then carries on.
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
        PDF::CPage page = document.CreatePage();
        EXPECT_TRUE(document.AddPage(page));
        // A borrowed pointer. The local page handle ends with the constructor while the tests go
        // on using pPage, which is why the page is added to the document first.
        pPage = page.GetPageObject();
        EXPECT_NE(pPage, nullptr);
    }
};

// Maps an annotation type to a new object of its class; the case tables pass 9 to 12 for
// highlight, underline, squiggly and strike-out. Any other value, 0 in these tests, gives the bare
// base class: it carries the subtype "Highlight" yet reports eAnnotUnknown and makes no
// appearance.
RUV::CObjectPtr<CTextMarkupAnnotation> Make(int nType)
{
    switch (nType) {
    case CAnnotation::eAnnotHighlight:
        return RUV::CObjectPtr<CTextMarkupAnnotation>(new CHighlightAnnotation());
    case CAnnotation::eAnnotUnderline:
        return RUV::CObjectPtr<CTextMarkupAnnotation>(new CUnderlineAnnotation());
    case CAnnotation::eAnnotSquiggly:
        return RUV::CObjectPtr<CTextMarkupAnnotation>(new CSquigglyAnnotation());
    case CAnnotation::eAnnotStrikeOut:
        return RUV::CObjectPtr<CTextMarkupAnnotation>(new CStrikeOutAnnotation());
    default:
        return RUV::CObjectPtr<CTextMarkupAnnotation>(new CTextMarkupAnnotation("Highlight"));
    }
}

// Reads in blocks of 512 bytes until Read returns 0. An invalid stream gives an empty string,
// since the check before the && keeps Read from being called. Bytes are appended by length, so a
// zero byte in the content does not cut it short.
std::string Decoded(CObjectPtr const& pStream)
{
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[512];
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

// "%g" keeps six significant digits and drops trailing zeros: 20/12 gives "1.66667" and 1.0 gives
// "1". The expected operator strings and graphics state values are written in this form.
std::string G(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

// Every operator of a content stream with its operands, one line each, as our content
// parser reads them: numbers at 6 significant digits, names with their slash.
class COperators : public CContentParserBase {
public:
    COperators(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream) : CContentParserBase(pDocument, pStream)
    {
    }
    // Builds one line from the operands gathered so far, followed by the operator, as in "1 1 0
    // rg".
    int OnOperator(CScanner::TToken token) override
    {
        // Whole numbers of up to six digits look the same whether the parser saw an integer or a
        // real: both 20 and 20.0 become "20". A kind of operand not listed becomes "?", so it
        // shows up as a mismatch instead of vanishing from the line.
        std::string line;
        for (int i = 0; i < m_nOperands; ++i) {
            CContentOperand const& o = m_aOperands[i];
            std::string s;
            if (o.m_iKind == CScanner::eTokenInteger)
                s = std::to_string(o.m_iValue);
            else if (o.m_iKind == CScanner::eTokenReal)
                s = G(o.m_dValue);
            else if (o.m_iKind == CScanner::eTokenName)
                s = std::string("/") + static_cast<char const*>(o.m_Name);
            else if (o.m_iKind == CScanner::eTokenArrayBegin)
                s = "[";
            else if (o.m_iKind == CScanner::eTokenArrayEnd)
                s = "]";
            else
                s = "?";
            line += s + " ";
        }
        line += CScanner::GetOperatorName(token);
        m_lines.push_back(line);
        return m_nOperands;
    }
    std::vector<std::string> m_lines;
};

// Parses the whole text and returns what OnOperator collected. Empty content gives no lines, which
// is what the cases without a usable colour expect.
std::vector<std::string> Operators(CDocument& document, std::string const& content)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    COperators parser(&document, pStream.get());
    parser.Reset();
    // The body is empty because the work is done in OnOperator, which GetNextOperator calls on the
    // way; the loop only drives the parser to the end of the stream.
    while (parser.GetNextOperator() != CScanner::eTokenEOF) {
    }
    return parser.m_lines;
}

std::string Joined(std::vector<std::string> const& lines)
{
    std::string out;
    for (auto const& s : lines)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

// The output is whatever the import printed, followed by its exit code, so a '0' in first place
// means a silent and successful import. A traceback or any other printed text moves it from there
// and the module counts as absent, which makes the tests skip.
bool HavePython(char const* szModule)
{
    return RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?").find('0') == 0;
}

// Runs the fixture script of this folder into the folder.
std::string MakeFixtures(std::string const& dir, int& status)
{
    // Errors are merged into the returned text, so the callers can print it when status is not 0.
    // They must check status before reading mupdf.pdf from the folder.
    std::string const script = vorlex_test::SourceDir() + "/pdfannotation_textmarkup_fixtures.py";
    return RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(dir) + " 2>&1", &status);
}

} // namespace

// The three access forms and their order: rectangles, RUV::CQuadPoints lists and plain
// numbers, and the rectangle's corners for an annotation without quadrilaterals.
TEST(PdfAnnotationTextMarkup, QuadrilateralForms)
{
    {
        // A rectangle is stored as its corners top left, top right, bottom left, bottom right,
        // that is (10,40), (30,40), (10,20), (30,20). This is row by row, not a walk around the
        // outline.
        CHighlightAnnotation a;
        a.SetQuadPoints(CRect(10, 20, 30, 40));
        ExpectNear(Values(a.GetQuadPoints()), {10, 40, 30, 40, 10, 20, 30, 20}, "from a rectangle");
        TQuads quads;
        a.GetQuadPoints(quads);
        ASSERT_EQ(quads.size(), 1u);
        ExpectNear(QuadOf(quads[0]), {10, 20, 30, 20, 30, 40, 10, 40, 10, 20, 30, 40}, "as quad points");
        EXPECT_TRUE(a.IsModified());
    }
    {
        // CPeek, because the last step must see an empty array, and GetQuadPoints() would fill it
        // from the rectangle before it could be looked at.
        CPeek a;
        TQuads quads;
        quads.push_back(RUV::CQuadPoints(RUV::CRect(10, 20, 30, 40)));
        quads.push_back(RUV::CQuadPoints(RUV::CRect(50, 0, 60, 25)));
        a.SetQuadPoints(quads);
        ExpectNear(Values(a.GetQuadPoints()), {10, 40, 30, 40, 10, 20, 30, 20, 50, 25, 60, 25, 50, 0, 60, 0},
                   "from two quads");
        // Setting quad points also sets the rectangle to the box around them: left min(10,50),
        // bottom min(20,0), right max(30,60), top max(40,25). The text form, in contrast, leaves
        // the rectangle alone.
        ExpectNear(RectOf(a), {10, 0, 60, 40}, "their union");
        // Read back as they were given.
        TQuads back;
        a.GetQuadPoints(back);
        ASSERT_EQ(back.size(), 2u);
        ExpectNear(QuadOf(back[1]), QuadOf(quads[1]), "round trip");
        // An empty list empties the numbers and keeps the rectangle.
        a.SetQuadPoints(TQuads());
        EXPECT_TRUE(a.m_aQuadPoints.empty());
        ExpectNear(RectOf(a), {10, 0, 60, 40}, "kept");
    }
    {
        // Without quadrilaterals the rectangle's corners are taken and kept in the array.
        CStrikeOutAnnotation a;
        // No quadrilateral is set here, so the getter has only this rectangle to work from.
        a.SetRect(CRect(10, 20, 30, 40));
        TQuads quads;
        a.GetQuadPoints(quads);
        ASSERT_EQ(quads.size(), 1u);
        // The corners are filled in as a walk around the rectangle, (10,20), (30,20), (30,40),
        // (10,40), but read back with p1 from the third pair. So p1 is (30,40) here and not the
        // lower left corner; the box is the same either way.
        ExpectNear(QuadOf(quads[0]), {30, 40, 10, 40, 30, 20, 10, 20, 10, 20, 30, 40}, "from Rect");
        // Reading has a lasting effect: the call above left the eight numbers in the array, and
        // later readers find them as if they had been set.
        ExpectNear(Values(a.GetQuadPoints()), {10, 20, 30, 20, 30, 40, 10, 40}, "kept numbers");
    }
    {
        // A trailing group of fewer than eight numbers is no quadrilateral.
        CSquigglyAnnotation a;
        // Eleven numbers hold one group of eight and three over. The quad list leaves those three
        // out, while the flat array keeps them, so nothing given is lost.
        a.SetQuadPoints(Numbers({10, 40, 30, 40, 10, 20, 30, 20, 1, 2, 3}));
        TQuads quads;
        a.GetQuadPoints(quads);
        EXPECT_EQ(quads.size(), 1u);
        ExpectNear(Values(a.GetQuadPoints()), {10, 40, 30, 40, 10, 20, 30, 20, 1, 2, 3}, "kept as given");
    }
    // The classes and their types.
    EXPECT_EQ(Make(CAnnotation::eAnnotHighlight)->GetType(), CAnnotation::eAnnotHighlight);
    EXPECT_EQ(Make(CAnnotation::eAnnotUnderline)->GetType(), CAnnotation::eAnnotUnderline);
    EXPECT_EQ(Make(CAnnotation::eAnnotSquiggly)->GetType(), CAnnotation::eAnnotSquiggly);
    EXPECT_EQ(Make(CAnnotation::eAnnotStrikeOut)->GetType(), CAnnotation::eAnnotStrikeOut);
    // The base class reports no markup type of its own even though it was built with the subtype
    // "Highlight": the type comes from the class, not from that name.
    EXPECT_EQ(Make(0)->GetType(), CAnnotation::eAnnotUnknown);
    EXPECT_TRUE(Make(CAnnotation::eAnnotSquiggly)->IsTextMarkup());
    EXPECT_STREQ(Make(CAnnotation::eAnnotStrikeOut)->GetSubtype(), "StrikeOut");
}

// The numbers of XFDF "coords" text, with the two messages; the numbers are replaced all
// the same, an unreadable token holding the last number read.
TEST(PdfAnnotationTextMarkup, QuadPointsFromText)
{
    struct SCase {
        char const* szText;
        std::vector<double> numbers;
        // Messages about an unreadable token, without those about the count. Each case has at most
        // one such token, so the table does not tell whether a second one would be reported again.
        int nWrong;
        int nNotMultiple;
    };
    // An unreadable token repeats the number before it: in "1.5,-2,x,4" the x becomes -2, and in
    // "1,,3" the empty token becomes 1. With nothing before it, it is 0, as in "a,2". The empty
    // text is a single empty token, so it gives one 0 and both messages.
    SCase const cases[] = {
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {" 1 ,2,\t3, 4,5 ,6,7 , 8 ", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {"1,2,3", {1, 2, 3}, 0, 1},
        {"1.5,-2,x,4,5,6,7,8.25", {1.5, -2, -2, 4, 5, 6, 7, 8.25}, 1, 0},
        // As "%lf" reads: the leading number of a token counts.
        {"1,2,3,4,5,6,7,8e1", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {"a,2", {0, 2}, 1, 1},
        {"1,,3,4,5,6,7,8", {1, 1, 3, 4, 5, 6, 7, 8}, 1, 0},
        {"", {0}, 1, 1},
        {"10,40,30,40,10,20,30,20,50,25,60,25,50,0,60,0",
         {10, 40, 30, 40, 10, 20, 30, 20, 50, 25, 60, 25, 50, 0, 60, 0},
         0, 0},
    };
    for (SCase const& c : cases) {
        CHighlightAnnotation a;
        // The rectangle and the three old numbers are there to be looked at afterwards: the text
        // must replace the numbers completely and leave the rectangle as it was.
        a.SetRect(CRect(1, 1, 2, 2));
        a.SetQuadPoints(Numbers({9, 9, 9}));
        std::vector<unsigned short> const text = U16(c.szText);
        // Made after the setup and just before the call under test, so the counts below belong to
        // this one text.
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        a.SetQuadPoints(text.data());
        ExpectNear(Values(a.GetQuadPoints()), c.numbers, c.szText);
        EXPECT_EQ(log.Count(c_szNotMultiple), c.nNotMultiple) << c.szText;
        // For "a,2" the shorter message is found twice, once by itself and once inside the longer
        // one. Subtracting the one longer message leaves the 1 in the table.
        EXPECT_EQ(log.Count(c_szWrongFormat) - log.Count(c_szNotMultiple), c.nWrong) << c.szText;
        ExpectNear(RectOf(a), {1, 1, 2, 2}, c.szText);
        EXPECT_TRUE(a.IsModified());
    }
    // A null text reads as the empty one.
    CHighlightAnnotation a;
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    // The cast selects the text form among the overloads of SetQuadPoints.
    a.SetQuadPoints(static_cast<unsigned short const*>(nullptr));
    EXPECT_EQ(a.GetQuadPoints().size(), 1);
}

// Load presets yellow and reads the numbers as they are; Store writes them, [] for none,
// and an unchanged loaded markup is its dictionary as it was.
TEST(PdfAnnotationTextMarkup, LoadAndStore)
{
    // The dynamic_casts below need the page's annotations to be built as the markup classes, so
    // these are installed before the document is opened.
    InstallAnnotationClasses();
    std::string const path = vorlex_test::ScratchPath("textmarkup-load.pdf");
    vorlex_test::WriteFile(
        path, pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                   "/Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>",
                                   "<< /Type /Annot /Subtype /Highlight /Rect [10 20 30 40] "
                                   "/QuadPoints [10 40 30 40 10 20 30 20] >>",
                                   "<< /Type /Annot /Subtype /Underline /Rect [10 20 30 40] /C [0 0 1] "
                                   "/QuadPoints [1 2 3 (x) 5] >>",
                                   "<< /Type /Annot /Subtype /Squiggly /Rect [10 20 30 40] /C [] >>",
                                   "<< /Type /Annot /Subtype /StrikeOut /Rect [10 20 30 40] /C [0.5] >>"}));
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
    PDF::CPage page = document.GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), 4);
    struct SCase {
        int nType;
        std::vector<double> color;
        std::vector<double> numbers;
    };
    // A missing /C leaves the preset yellow, while an empty /C [] replaces it with no components
    // at all. The string (x) among the numbers reads as 0 and holds its place, so the 5 behind it
    // stays fifth. A list that is no multiple of 8 is loaded as it is.
    SCase const cases[] = {
        {CAnnotation::eAnnotHighlight, {1, 1, 0}, {10, 40, 30, 40, 10, 20, 30, 20}},
        {CAnnotation::eAnnotUnderline, {0, 0, 1}, {1, 2, 3, 0, 5}},
        {CAnnotation::eAnnotSquiggly, {}, {}},
        {CAnnotation::eAnnotStrikeOut, {0.5}, {}},
    };
    for (int i = 0; i < 4; ++i) {
        auto* const p = dynamic_cast<CTextMarkupAnnotation*>(page.GetAnnot(i));
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->GetType(), cases[i].nType);
        CColor const& c = p->GetColor();
        // Only the first m_nCount components are compared, so an empty colour is compared as an
        // empty list.
        ExpectNear(std::vector<double>(c.m_aComponents, c.m_aComponents + c.m_nCount), cases[i].color, "colour");
        // Read through the member, not GetQuadPoints(), which would fill an empty list.
        EXPECT_FALSE(p->IsModified()) << i;
        PDF::CObject* const pDictionary = p->GetObject();
        // As long as nothing has changed, Store hands back the dictionary the markup was loaded
        // from.
        EXPECT_EQ(p->Store(&document), pDictionary) << "unchanged";
        // Any change will do; this one marks the markup as modified so that the next Store really
        // writes its entries. The pointer is the same again, which shows that the existing
        // dictionary is updated in place.
        p->SetContents(PDF::CString("changed"));
        ASSERT_EQ(p->Store(&document), pDictionary);
        CObjectPtr const pPoints = CObjectPtr(pDictionary)->GetEntry("QuadPoints");
        ASSERT_TRUE(pPoints->IsArray()) << i;
        std::vector<double> stored;
        for (int k = 0; k < pPoints->GetSize(); ++k)
            stored.push_back(pPoints->GetAt(k)->GetRealValue());
        // The squiggly and the strike-out have a rectangle but no /QuadPoints, and both store [].
        // Store writes the numbers held and does not take the rectangle's corners for them.
        ExpectNear(stored, cases[i].numbers, "stored");
    }
    // A new markup without quadrilaterals writes [].
    CScratch scratch;
    RUV::CObjectPtr<CHighlightAnnotation> const pNew(new CHighlightAnnotation());
    ASSERT_TRUE(scratch.pPage->AddAnnot(pNew.get()));
    PDF::CObject* const pStored = pNew->Store(&scratch.document);
    ASSERT_NE(pStored, nullptr);
    EXPECT_TRUE(CObjectPtr(pStored)->GetEntry("QuadPoints")->IsArray());
    EXPECT_EQ(CObjectPtr(pStored)->GetEntry("QuadPoints")->GetSize(), 0);
}

// Resize carries the quadrilaterals from the old rectangle to the new one and makes the
// normal appearance anew; Transform maps them by turns and scales and refuses skews.
TEST(PdfAnnotationTextMarkup, ResizeAndTransform)
{
    // The markups to be resized are placed on this page because Resize makes an appearance, which
    // needs a document. The Transform cases further down work on markups outside any document.
    CScratch scratch;
    {
        RUV::CObjectPtr<CHighlightAnnotation> const a(new CHighlightAnnotation());
        ASSERT_TRUE(scratch.pPage->AddAnnot(a.get()));
        a->SetRect(CRect(0, 0, 10, 10));
        a->SetQuadPoints(Numbers({0, 10, 10, 10, 0, 0, 10, 0}));
        // x is stretched by 20/10 and y by 10/10, then both move by 100: (0,10) goes to (100,110)
        // and (10,0) to (120,100).
        EXPECT_TRUE(a->Resize(CRect(100, 100, 120, 110)));
        ExpectNear(Values(a->GetQuadPoints()), {100, 110, 120, 110, 100, 100, 120, 100}, "resized");
        ExpectNear(RectOf(*a), {100, 100, 120, 110}, "rect");
        CObjectPtr const pForm = a->GetAppearance(eAnnotAPNormal, nullptr);
        ASSERT_TRUE(pForm->IsStream());
        // The form has its own space starting at 0 0, so its box is the size of the new rectangle,
        // 20 by 10, and not its place on the page.
        ExpectNear({CRect(pForm->GetEntry("BBox")).right, CRect(pForm->GetEntry("BBox")).top}, {20, 10}, "form box");
        // A target without width, and below one with a height of only 1e-7, is refused before
        // anything is changed.
        EXPECT_FALSE(a->Resize(CRect(0, 0, 0, 10)));
        EXPECT_FALSE(a->Resize(CRect(0, 0, 10, 1e-7)));
        ExpectNear(RectOf(*a), {100, 100, 120, 110}, "unchanged");
        // Equal: true, nothing changes.
        EXPECT_TRUE(a->Resize(CRect(100, 100, 120, 110)));
        // A lone last number stays as it is.
        a->SetQuadPoints(Numbers({100, 110, 120, 110, 100, 100, 120, 100, 7}));
        // Old and new size are equal here, so every pair just moves by -100. The ninth number has
        // no partner to form a point with and keeps its 7.
        EXPECT_TRUE(a->Resize(CRect(0, 0, 20, 10)));
        ExpectNear(Values(a->GetQuadPoints()), {0, 10, 20, 10, 0, 0, 20, 0, 7}, "lone number");
    }
    // The base class has no appearance to make.
    {
        // Resize needs an appearance to succeed, so for the base class it returns false even with
        // a sound rectangle.
        RUV::CObjectPtr<CTextMarkupAnnotation> const a = Make(0);
        ASSERT_TRUE(scratch.pPage->AddAnnot(a.get()));
        a->SetRect(CRect(0, 0, 10, 10));
        EXPECT_FALSE(a->Resize(CRect(0, 0, 20, 20)));
    }

    // The sine and cosine of 30 degrees, used both in the matrix and in the wanted numbers, so the
    // comparison is not held back by rounded literals.
    double const c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    struct SCase {
        char const* szName;
        // The six numbers a b c d e f map a point to x' = a*x + c*y + e and y' = b*x + d*y + f.
        // The quarter turn 0 1 -1 0 therefore takes (10,10) to (-10,10).
        RUV::CTransformMatrix m;
        std::vector<double> rect;
        std::vector<double> numbers;
        bool bResult;
        std::vector<double> wantRect;
        std::vector<double> wantNumbers;
    };
    // After a turn the rectangle is the upright box around the turned points: at 30 degrees the 10
    // by 10 square needs about 13.66 each way. Without numbers a plain scale changes only the
    // rectangle, but a turn must first take its corners, since a box alone cannot express one:
    // (10,20) becomes (-20,10). The skew is refused with everything left as it was.
    SCase const cases[] = {
        {"quarter turn", {0, 1, -1, 0, 0, 0}, {0, 0, 10, 10}, {0, 10, 10, 10, 0, 0, 10, 0}, true, {-10, 0, 0, 10},
         {-10, 0, -10, 10, 0, 0, 0, 10}},
        {"30 degrees", {c30, s30, -s30, c30, 0, 0}, {0, 0, 10, 10}, {0, 10, 10, 10, 0, 0, 10, 0}, true,
         {-5, 0, c30 * 10, 5 + c30 * 10},
         {-5, c30 * 10, c30 * 10 - 5, 5 + c30 * 10, 0, 0, c30 * 10, 5}},
        {"scale without quads", {2, 0, 0, 2, 0, 0}, {10, 10, 20, 30}, {}, true, {20, 20, 40, 60}, {}},
        {"identity", {1, 0, 0, 1, 0, 0}, {10, 10, 20, 30}, {1, 2}, true, {10, 10, 20, 30}, {1, 2}},
        {"skew", {1, 0, 0.5, 1, 0, 0}, {10, 10, 20, 30}, {1, 2}, false, {10, 10, 20, 30}, {1, 2}},
        // A turn of the rectangle's corners when there are no numbers.
        {"turn of the corners", {0, 1, -1, 0, 0, 0}, {10, 20, 30, 40}, {}, true, {-40, 10, -20, 30},
         {-20, 10, -20, 30, -40, 30, -40, 10}},
        // Nothing to map: the rectangle is kept, not made the box of everything.
        {"turn of nothing", {0, 1, -1, 0, 5, 5}, {0, 0, 0, 0}, {}, true, {0, 0, 0, 0}, {}},
        // A lone last number stays.
        {"lone number", {1, 0, 0, 1, 5, 0}, {0, 0, 10, 10}, {0, 10, 10, 10, 0, 0, 10, 0, 3}, true, {5, 0, 15, 10},
         {5, 10, 15, 10, 5, 0, 15, 0, 3}},
    };
    for (SCase const& c : cases) {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        CPeek a;
        a.SetRect(CRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]));
        // With no numbers the setter is not called at all, so the markup is in its untouched
        // state.
        if (!c.numbers.empty())
            a.SetQuadPoints(Numbers(c.numbers));
        EXPECT_EQ(a.Transform(c.m), c.bResult) << c.szName;
        ExpectNear(RectOf(a), c.wantRect, c.szName);
        // Read from the member, since the getter would fill in corners and hide that a scale or a
        // turn of nothing leaves the array empty.
        ExpectNear(Values(a.m_aQuadPoints), c.wantNumbers, c.szName);
        // The refusal is also logged, once; every accepted matrix must leave the log without it.
        EXPECT_EQ(log.Count("Skewing annotations is not implemented."), c.bResult ? 0 : 1) << c.szName;
    }
    // The scale of a markup without quadrilaterals leaves them empty and dates nothing.
    CHighlightAnnotation a;
    a.SetRect(CRect(10, 10, 20, 30));
    ASSERT_TRUE(a.Transform(RUV::CTransformMatrix(2, 0, 0, 2, 0, 0)));
    // Checked on a markup without quadrilaterals, where the rectangle is the only thing the scale
    // has to change.
    EXPECT_FALSE(a.IsDateDue());
    EXPECT_TRUE(a.IsModified());
}

// The content of the four kinds for Rect 10 20 30 40 and the quadrilateral 10 40 30 40
// 10 20 30 20 (height 20, line width 20/12), operator by operator as our content parser
// reads it; opacity, colours of every component count, bottom edges running each way,
// and incomplete trailing groups. The file is then read by qpdf: its decoded streams
// are the bytes we parsed, and the graphics states and patterns hold what they should.
TEST(PdfAnnotationTextMarkup, AppearanceOperators)
{
    // The number of components picks the colour operator: 1 gives g or G, 3 gives rg or RG, 4
    // gives K. With 0, 2 or 5 nothing is drawn at all, and the components themselves are not
    // looked at.
    CColor none;
    none.m_nCount = 0;
    CColor gray;
    gray.m_nCount = 1;
    gray.m_aComponents[0] = 0.5;
    CColor two = gray;
    two.m_nCount = 2;
    two.m_aComponents[1] = 0.25;
    CColor cmyk;
    cmyk.m_nCount = 4;
    // Gives 0, 0.25, 0.5 and 0.75, which binary floating point holds exactly, so they print
    // without rounding.
    for (int i = 0; i < 4; ++i)
        cmyk.m_aComponents[i] = 0.25 * i;
    CColor five = cmyk;
    five.m_nCount = 5;
    five.m_aComponents[4] = 1;
    CColor const yellow = CColor::CreateRgbColor(1, 1, 0);
    // Lines are drawn along the bottom edge, which runs from the third pair to the fourth. Here
    // that is (10,20) to (30,20), from left to right.
    std::vector<double> const upright = {10, 40, 30, 40, 10, 20, 30, 20};
    // Text running down (bottom edge pointing down) and running up.
    std::vector<double> const down = {30, 40, 30, 20, 10, 40, 10, 20};
    std::vector<double> const up = {10, 20, 10, 40, 30, 20, 30, 40};
    // Twelve numbers: one whole quadrilateral and four left over. The expected content is the same
    // as without the tail.
    std::vector<double> withTail = upright;
    for (double const d : {1.0, 2.0, 3.0, 4.0})
        withTail.push_back(d);

    struct SCase {
        char const* szName;
        int nType;
        CColor color;
        double dOpacity;
        std::vector<double> numbers;
        // The operators joined by '|', with the numbers taken off resource names. Coordinates are
        // relative to the rectangle's lower left corner, so (10,40) appears as 0 20.
        char const* szOperators;
        // The ExtGState entries the content sets, "" for none.
        char const* szState;
    };
    // For height 20 the underline lies at 35/12 = 2.91667, the strike-out at 20*4/9 = 8.88889. The
    // squiggle's y scale 0.384615 turns the pattern's 13 unit step into 5, a quarter of the
    // height; its x scale is 1.75 times that, and 29.7143 * 0.673077 = 20 covers the width. Values
    // such as 1.78594e-16 are rounding left by sine and cosine, so even reordering the arithmetic
    // can change these strings.
    SCase const cases[] = {
        {"highlight", 9, yellow, 1, upright, "/GS gs|1 1 0 rg|0 20 m|20 20 l|20 0 l|0 0 l|h|f",
         "AIS=false BM=/Multiply"},
        {"underline", 10, yellow, 1, upright, "1.66667 w|1 1 0 RG|1.78594e-16 2.91667 m|20 2.91667 l|S", ""},
        {"squiggly", 11, yellow, 1, upright,
         "1.66667 w|/CS cs|1 1 0 /P scn|q|0.673077 0 0 0.384615 0 0 cm|0 0 29.7143 12 re|f|Q", ""},
        {"strike-out", 12, yellow, 1, upright, "1.66667 w|1 1 0 RG|0 8.88889 m|20 8.88889 l|S", ""},
        {"highlight of the box", 9, yellow, 1, {}, "/GS gs|1 1 0 rg|0 0 m|20 0 l|20 20 l|0 20 l|h|f",
         "AIS=false BM=/Multiply"},
        {"highlight of five numbers", 9, yellow, 1, {10, 40, 30, 40, 10},
         "/GS gs|1 1 0 rg|0 0 m|20 0 l|20 20 l|0 20 l|h|f", "AIS=false BM=/Multiply"},
        {"highlight with a tail", 9, yellow, 1, withTail, "/GS gs|1 1 0 rg|0 20 m|20 20 l|20 0 l|0 0 l|h|f",
         "AIS=false BM=/Multiply"},
        {"underline with a tail", 10, yellow, 1, withTail, "1.66667 w|1 1 0 RG|1.78594e-16 2.91667 m|20 2.91667 l|S",
         ""},
        {"half opacity", 12, yellow, 0.5, upright, "/GS gs|1.66667 w|1 1 0 RG|0 8.88889 m|20 8.88889 l|S",
         "AIS=false BM=/Normal CA=0.5 ca=0.5"},
        {"half opacity highlight", 9, yellow, 0.5, upright, "/GS gs|1 1 0 rg|0 20 m|20 20 l|20 0 l|0 0 l|h|f",
         "AIS=false BM=/Multiply CA=0.5 ca=0.5"},
        {"gray", 9, gray, 1, upright, "/GS gs|0.5 g|0 20 m|20 20 l|20 0 l|0 0 l|h|f", "AIS=false BM=/Multiply"},
        {"cmyk", 12, cmyk, 1, upright, "1.66667 w|0 0.25 0.5 0.75 K|0 8.88889 m|20 8.88889 l|S", ""},
        {"no colour highlight", 9, none, 1, upright, "", ""},
        {"no colour underline", 10, none, 1, upright, "", ""},
        {"no colour squiggly", 11, none, 1, upright, "", ""},
        {"no colour strike-out", 12, none, 1, upright, "", ""},
        {"two components", 10, two, 1, upright, "", ""},
        {"five components", 9, five, 1, upright, "", ""},
        {"underline running down", 10, yellow, 1, down, "1.66667 w|1 1 0 RG|2.91667 20 m|2.91667 0 l|S", ""},
        {"underline running up", 10, yellow, 1, up, "1.66667 w|1 1 0 RG|17.0833 3.57189e-16 m|17.0833 20 l|S", ""},
        {"squiggly running down", 11, yellow, 1, down,
         "1.66667 w|/CS cs|1 1 0 /P scn|q|4.12141e-17 -0.673077 0.384615 2.35509e-17 0 20 cm|0 0 29.7143 12 re|f|Q",
         ""},
    };
    std::string const dir = vorlex_test::NewScratchFolder("textmarkupops");
    std::string const path = dir + "/ops.pdf";
    // Keeps the bytes of each appearance for the comparison with qpdf's decoding, after the
    // document is gone.
    std::vector<std::string> contents;
    {
        // The block ends the document's life before qpdf opens the file it wrote.
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        PDF::CPage page = document.CreatePage();
        ASSERT_TRUE(document.AddPage(page));
        CPage_new* const pPage = page.GetPageObject();
        ASSERT_NE(pPage, nullptr);
        for (SCase const& c : cases) {
            RUV::CObjectPtr<CTextMarkupAnnotation> const a = Make(c.nType);
            ASSERT_TRUE(pPage->AddAnnot(a.get()));
            a->SetRect(CRect(10, 20, 30, 40));
            // Rows without numbers leave the markup without quadrilaterals, so the drawing falls
            // back to the rectangle. The row with five numbers comes to the same result, having no
            // complete group.
            if (!c.numbers.empty())
                a->SetQuadPoints(Numbers(c.numbers));
            a->SetColor(c.color);
            a->SetOpacity(c.dOpacity);
            ASSERT_TRUE(a->CreateAppearance(eAnnotAPNormal, nullptr, true)) << c.szName;
            CObjectPtr const pForm = a->GetAppearance(eAnnotAPNormal, nullptr);
            // A form exists even when the colour allows no drawing: CreateAppearance succeeds and
            // the stream is simply empty.
            ASSERT_TRUE(pForm->IsStream()) << c.szName;
            std::string const content = Decoded(pForm);
            contents.push_back(content);
            // Resource names are numbered across the document.
            std::string const ops =
                std::regex_replace(Joined(Operators(document, content)), std::regex("/(GS|CS|P)[0-9]+ "), "/$1 ");
            // Names such as /GS3 have been cut to /GS here, so a row does not depend on how many
            // resources the rows before it made. The content is printed as well, because a failure
            // may lie in the digits.
            EXPECT_EQ(ops, c.szOperators) << c.szName << "\n" << content;
            // The rectangle is 20 by 20, and the form's box starts at the origin whatever the
            // markup's place on the page.
            EXPECT_EQ(CRect(pForm->GetEntry("BBox")), CRect(0, 0, 20, 20)) << c.szName;
            EXPECT_TRUE(pForm->GetEntry("Filter")->NameIs("FlateDecode")) << c.szName;
            // The graphics state the content sets, and nothing else in it.
            CObjectPtr const pStates = pForm->GetEntry("Resources")->GetEntry("ExtGState");
            std::string state;
            // Without a graphics state the string stays empty. That is the case for the underline,
            // squiggly and strike-out at full opacity; a highlight sets one for its Multiply
            // blending, and any kind sets one for an opacity below 1.
            if (pStates->GetBegin() != pStates->GetEnd()) {
                CObjectPtr const pState = pStates->GetValue(pStates->GetBegin());
                std::vector<std::string> entries;
                for (int i = pState->GetBegin(); i != pState->GetEnd(); i = pState->GetNext(i)) {
                    std::string const key = pState->GetKey(i);
                    CObjectPtr const v = pState->GetValue(i);
                    if (key == "SMask" || key == "Type")
                        continue;
                    if (key == "ca" || key == "CA") {
                        // An opacity of 1 changes nothing and is left out, so the tables name ca
                        // and CA only for the half opacity rows.
                        if (v->GetRealValue() == 1)
                            continue;
                        entries.push_back(key + "=" + G(v->GetRealValue()));
                    } else if (v->IsName()) {
                        entries.push_back(key + "=/" + v->GetName());
                    } else if (v->IsBoolean()) {
                        entries.push_back(key + "=" + (v->GetBooleanValue() ? "true" : "false"));
                    }
                }
                // Sorting frees the expected text from the order in the dictionary. Capitals sort
                // first, hence AIS, BM, CA and then ca.
                std::sort(entries.begin(), entries.end());
                for (auto const& e : entries)
                    state += (state.empty() ? "" : " ") + e;
            }
            EXPECT_EQ(state, c.szState) << c.szName;
            // Only squiggly markups draw with a pattern, and with three components its base colour
            // space is DeviceRGB, as checked at the end of this block.
            if (c.nType == 11 && c.color.m_nCount == 3) {
                CObjectPtr const pPatterns = pForm->GetEntry("Resources")->GetEntry("Pattern");
                // The entry after the first is already the end, so there is exactly one.
                ASSERT_EQ(pPatterns->GetNext(pPatterns->GetBegin()), pPatterns->GetEnd()) << "one pattern";
                CObjectPtr const pPattern = pPatterns->GetValue(pPatterns->GetBegin());
                std::vector<std::string> keys;
                for (int i = pPattern->GetBegin(); i != pPattern->GetEnd(); i = pPattern->GetNext(i))
                    keys.emplace_back(pPattern->GetKey(i));
                // The encode filter adds its own entries behind the pattern's.
                std::vector<std::string> const want = {"BBox", "PaintType", "PatternType", "TilingType",
                                                       "Resources", "Type", "XStep", "YStep"};
                // Must be an ASSERT, as the next check takes the first eight keys and would run
                // past the end of a shorter list. The one more is Matrix, which has to come last,
                // behind whatever the filter added.
                ASSERT_GE(keys.size(), want.size() + 1);
                EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 8), want);
                EXPECT_EQ(keys.back(), "Matrix");
                // One tooth of the zigzag, rising from (0,1) to (5,11) and falling to (10,1). The
                // round caps and the line width of 1 reach half a unit further, which stays inside
                // the cell's height of 12.
                EXPECT_EQ(Decoded(pPattern), "q 1 i 1 J 1 j 1 w [] 0 d 0 1 m 5 11 l 10 1 l S Q\n");
                // An uncoloured pattern: the cell names no colour, and the one in front of /P in
                // "1 1 0 /P scn" paints it. This is why the colour space needs DeviceRGB beneath
                // the pattern.
                EXPECT_EQ(pPattern->GetEntry("PaintType")->GetIntegerValue(), 2);
                EXPECT_EQ(pPattern->GetEntry("TilingType")->GetIntegerValue(), 3);
                // Equal to the cell's width, so neighbouring teeth meet. The y step is one unit
                // more than the cell's height, and the filled rectangle is 12 high, so it shows a
                // single row.
                EXPECT_EQ(pPattern->GetEntry("XStep")->GetIntegerValue(), 10);
                EXPECT_EQ(pPattern->GetEntry("YStep")->GetIntegerValue(), 13);
                EXPECT_EQ(CRect(pPattern->GetEntry("BBox")), CRect(0, 0, 10, 12));
                // The pattern space is [/Pattern /DeviceRGB].
                CObjectPtr const pSpaces = pForm->GetEntry("Resources")->GetEntry("ColorSpace");
                CObjectPtr const pSpace = pSpaces->GetValue(pSpaces->GetBegin());
                EXPECT_TRUE(pSpace->GetAt(0)->NameIs("Pattern"));
                EXPECT_TRUE(pSpace->GetAt(1)->NameIs("DeviceRGB"));
            }
            // Must come after CreateAppearance, so that the dictionary written to the file holds
            // the new appearance for the qpdf part below.
            EXPECT_TRUE(a->Store(&document)) << c.szName;
        }
        // Two quadrilaterals make two patterns; a band without height none.
        RUV::CObjectPtr<CTextMarkupAnnotation> const a = Make(11);
        ASSERT_TRUE(pPage->AddAnnot(a.get()));
        a->SetRect(CRect(0, 0, 100, 100));
        // The first two groups are bands 10 high, from 40 to 50 and from 20 to 30. The third has
        // both its edges at y 5 and thus no height to scale a pattern to.
        a->SetQuadPoints(Numbers({0, 50, 50, 50, 0, 40, 50, 40, 0, 30, 50, 30, 0, 20, 50, 20, 0, 5, 9, 5, 0, 5, 9, 5}));
        a->SetColor(yellow);
        // The appearance goes into the slot of the given key and state only: the normal one is
        // still missing afterwards.
        ASSERT_TRUE(a->CreateAppearance(eAnnotAPDown, "On", false));
        CObjectPtr const pForm = a->GetAppearance(eAnnotAPDown, "On");
        CObjectPtr const pPatterns = pForm->GetEntry("Resources")->GetEntry("Pattern");
        int nPatterns = 0;
        for (int i = pPatterns->GetBegin(); i != pPatterns->GetEnd(); i = pPatterns->GetNext(i))
            ++nPatterns;
        EXPECT_EQ(nPatterns, 2);
        EXPECT_EQ(a->GetAppearance(eAnnotAPNormal, nullptr).get(), nullptr);
        // Nothing for a key without a slot, nor for the base class.
        EXPECT_FALSE(a->CreateAppearance(3, nullptr, true));
        RUV::CObjectPtr<CTextMarkupAnnotation> const pBase = Make(0);
        ASSERT_TRUE(pPage->AddAnnot(pBase.get()));
        pBase->SetRect(CRect(0, 0, 10, 10));
        EXPECT_FALSE(pBase->CreateAppearance(eAnnotAPNormal, nullptr, true));
        EXPECT_EQ(pBase->GetAppearance(eAnnotAPNormal, nullptr).get(), nullptr);
        // Without a document there is nothing to draw on.
        CHighlightAnnotation loose;
        EXPECT_FALSE(loose.CreateAppearance(eAnnotAPNormal, nullptr, true));
        document.SetModified();
        // The file is complete only after this, and everything below reads it from disk.
        ASSERT_TRUE(document.Close());
    }
    // Placed after the checks that need no tools, so these run on every machine. The json module
    // belongs to Python itself, so asking for it in fact asks whether python3 is there.
    if (!vorlex_test::HaveTool("qpdf") || !HavePython("json"))
        GTEST_SKIP() << "qpdf missing";
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    // qpdf's decoded normal appearances, one line each (hexadecimal), in the order of the
    // page's annotations.
    std::string const script =
        "import base64, json, subprocess, sys\n"
        "j = json.loads(subprocess.run(['qpdf', '--json', '--json-stream-data=inline', sys.argv[1]],"
        " capture_output=True, check=True).stdout)\n"
        "objs = j['qpdf'][1]\n"
        "page = objs['obj:' + j['pages'][0]['object']]['value']\n"
        "for ref in page['/Annots']:\n"
        "    ap = objs['obj:' + ref]['value'].get('/AP', {})\n"
        "    n = ap.get('/N')\n"
        "    if n is None:\n"
        "        print('-'); continue\n"
        "    print(base64.b64decode(objs['obj:' + n]['stream']['data']).hex())\n";
    vorlex_test::WriteFile(dir + "/decoded.py", script);
    int status = 0;
    std::string const out =
        RunCommand("/usr/bin/python3 " + ShellQuote(dir + "/decoded.py") + " " + ShellQuote(path) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    // Splits the output into lines. When the last line has no newline, find gives npos, substr
    // takes the rest and the loop ends; a closing newline adds no extra empty line.
    for (size_t at = 0; at < out.size();) {
        size_t const end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    // There may be more lines than contents, since the markups added after the table's are on the
    // page too. They come last and are not compared.
    ASSERT_GE(lines.size(), contents.size());
    for (size_t i = 0; i < contents.size(); ++i) {
        std::string hex;
        // The loop variable is unsigned, as a negative char would print as eight digits and not
        // fit the three bytes of sz. The letter q, for instance, gives "71".
        for (unsigned char const c : contents[i]) {
            char sz[3];
            std::snprintf(sz, sizeof sz, "%02x", c);
            hex += sz;
        }
        // An appearance without content prints an empty line and so equals the empty string, while
        // a missing appearance prints "-" and would fail.
        EXPECT_EQ(lines[i], hex) << cases[i].szName;
    }
}

namespace {

// A binary PPM: width, height and the RGB bytes; empty when unreadable.
struct SImage {
    // The zero size and empty pixels stand for a failed read; the caller finds this by the width.
    int nWidth = 0;
    int nHeight = 0;
    std::string pixels;
};

// Takes the plain header only, without comment lines, and with a maximum of 255, which means one
// byte for each colour value.
SImage ReadPpm(std::string const& path)
{
    SImage image;
    std::string const data = vorlex_test::ReadFile(path);
    int nMax = 0;
    int nRead = 0;
    // "%n" stores how many characters the header took and is not counted in the result, hence 3
    // and not 4.
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return SImage();
    // The one added skips the single white space that separates the header from the pixels.
    // Skipping more could swallow pixel bytes that happen to look like spaces.
    image.pixels = data.substr(static_cast<size_t>(nRead) + 1);
    // A picture cut short or too long is rejected, so later code may index three bytes for every
    // pixel without further checks.
    if (image.pixels.size() != static_cast<size_t>(image.nWidth) * static_cast<size_t>(image.nHeight) * 3)
        return SImage();
    return image;
}

// The pixels where the picture differs from the blank page.
std::vector<bool> Painted(SImage const& picture, SImage const& base)
{
    // Pictures of different size give an all-false mask, as if nothing had been painted.
    std::vector<bool> mask(static_cast<size_t>(picture.nWidth) * picture.nHeight, false);
    if (picture.pixels.size() != base.pixels.size())
        return mask;
    // One colour channel that differs by more than 24 is enough. Yellow on white changes only
    // blue, by 255, and counts; a faint edge pixel of 231 on 255 differs by 24 and does not.
    for (size_t i = 0; i < mask.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(static_cast<unsigned char>(picture.pixels[3 * i + k]) -
                         static_cast<unsigned char>(base.pixels[3 * i + k])) > 24)
                mask[i] = true;
    return mask;
}

// Draws one page at 144 dpi, two pixels to the point. pdftoppm adds ".ppm" to the name it is given
// while mutool wants the full name, so both end up in the same file. A failed command is noticed
// only through the empty picture that ReadPpm returns.
SImage Render(bool bPoppler, std::string const& path, int nPage, std::string const& out)
{
    std::string const page = std::to_string(nPage);
    if (bPoppler)
        RunCommand("pdftoppm -r 144 -f " + page + " -l " + page + " -singlefile " + ShellQuote(path) + " " +
                   ShellQuote(out) + " 2>&1");
    else
        RunCommand("mutool draw -q -r 144 -c rgb -o " + ShellQuote(out + ".ppm") + " " + ShellQuote(path) + " " + page +
                   " 2>&1");
    return ReadPpm(out + ".ppm");
}

} // namespace

// Markups PyMuPDF made on words of real text (upright, turned a quarter and over two
// lines), their normal appearances made anew by ours: poppler's picture of ours paints
// where mupdf's picture of its own does (highlights overlapping at least 0.9), inside the
// rectangle; the other kinds paint inside their quadrilaterals.
TEST(PdfAnnotationTextMarkup, AppearancesAgainstMupdf)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("qpdf") ||
        !HavePython("fitz"))
        GTEST_SKIP() << "mutool, pdftoppm, qpdf or PyMuPDF missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("textmarkupmupdf");
    int status = 0;
    std::string const made = MakeFixtures(dir, status);
    ASSERT_EQ(status, 0) << made;
    std::string const theirs = dir + "/mupdf.pdf";
    std::string const ours = dir + "/ours.pdf";
    // Ours begins as a byte copy of mupdf's file, so the two differ only in what is stored below.
    vorlex_test::WriteFile(ours, vorlex_test::ReadFile(theirs));
    // The fixture script must make exactly this many pages with one markup each; both are asserted
    // before use.
    int const nPages = 6;
    std::vector<CRect> rects;
    std::vector<int> types;
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(ours);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        ASSERT_EQ(document.GetPageCount(), nPages);
        for (int n = 1; n <= nPages; ++n) {
            PDF::CPage page = document.GetPage(n);
            ASSERT_EQ(page.GetAnnotCount(), 1) << n;
            auto* const p = dynamic_cast<CTextMarkupAnnotation*>(page.GetAnnot(0));
            ASSERT_NE(p, nullptr) << n;
            // Holding the former appearance keeps its memory from being reused, so a different
            // address below really means a new object.
            CObjectPtr const pOld = p->GetAppearance(eAnnotAPNormal, nullptr);
            ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, true)) << n;
            ASSERT_NE(p->GetAppearance(eAnnotAPNormal, nullptr).get(), pOld.get()) << n;
            ASSERT_TRUE(p->Store(&document)) << n;
            // Rectangle and type are copied out because the document is closed before the pictures
            // are drawn. Page n is found at index n - 1.
            rects.push_back(p->GetRect());
            types.push_back(p->GetType());
        }
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    std::string const check = RunCommand("qpdf --check " + ShellQuote(ours) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    // The masks are taken without the text: glyphs the two renderers shape a pixel apart
    // would otherwise punch different holes into the highlighted area.
    std::string const blank = RunCommand(
        "/usr/bin/python3 -c 'import pikepdf, sys\n"
        "for path in sys.argv[1:]:\n"
        "    pdf = pikepdf.open(path)\n"
        "    for page in pdf.pages:\n"
        "        page.obj.Contents = pdf.make_stream(b\"\")\n"
        "    pdf.save(path[:-4] + \"-blank.pdf\")\n' " +
            ShellQuote(theirs) + " " + ShellQuote(ours) + " 2>&1",
        &status);
    // Each input now has a copy without text named after it, mupdf-blank.pdf and ours-blank.pdf,
    // which are the files drawn below.
    ASSERT_EQ(status, 0) << blank;
    for (int n = 1; n <= nPages; ++n) {
        std::string const tag = dir + "/" + std::to_string(n);
        SImage const mupdf = Render(false, dir + "/mupdf-blank.pdf", n, tag + "-mupdf");
        SImage const poppler = Render(true, dir + "/ours-blank.pdf", n, tag + "-poppler");
        // With the text gone, the bare page is plain white, so a white picture of mupdf's size
        // serves both masks.
        SImage const white{mupdf.nWidth, mupdf.nHeight, std::string(mupdf.pixels.size(), '\xff')};
        // A failed drawing has width 0 and stops here; the next two lines then ensure that one
        // index addresses the same spot in both pictures.
        ASSERT_GT(mupdf.nWidth, 0) << n;
        ASSERT_EQ(mupdf.nWidth, poppler.nWidth) << n;
        ASSERT_EQ(mupdf.nHeight, poppler.nHeight) << n;
        std::vector<bool> const a = Painted(mupdf, white);
        std::vector<bool> const b = Painted(poppler, white);
        long nBoth = 0, nEither = 0, nOurs = 0, nOutside = 0, nTheirs = 0;
        double dOurY = 0, dTheirY = 0;
        // Pixels of 1/144 inch on a page 300 points high; a pixel row or column of
        // antialiasing may reach past an edge.
        CRect const& r = rects[static_cast<size_t>(n - 1)];
        for (int y = 0; y < poppler.nHeight; ++y)
            for (int x = 0; x < poppler.nWidth; ++x) {
                size_t const i = static_cast<size_t>(y) * poppler.nWidth + x;
                // The bools add up as 0 or 1. Both counts are kept for the overlap, which is
                // shared pixels divided by pixels painted in either picture.
                nBoth += a[i] && b[i];
                nEither += a[i] || b[i];
                if (a[i]) {
                    ++nTheirs;
                    dTheirY += y;
                }
                if (!b[i])
                    continue;
                ++nOurs;
                dOurY += y;
                // Turns pixels into page points: two pixels to the point, with y counted from the
                // top in the picture and from the bottom on the page. Pixel (100, 200) is the
                // point (50, 200).
                double const px = x / 2.0, py = 300 - y / 2.0;
                // The half point allowed on every side is the one pixel of antialiasing.
                if (px + 0.5 < r.left || px - 0.5 > r.right || py + 0.5 < r.bottom || py - 0.5 > r.top)
                    ++nOutside;
            }
        double const dOverlap = nEither ? static_cast<double>(nBoth) / static_cast<double>(nEither) : 0;
        // Where the paint sits across the text, in points.
        double const dShift = nOurs && nTheirs ? (dOurY / nOurs - dTheirY / nTheirs) / 2 : 1e9;
        std::printf("page %d (type %d): painted %ld, mupdf %ld, overlap %.3f, shift %.2f\n", n,
                    types[static_cast<size_t>(n - 1)], nOurs, nTheirs, dOverlap, dShift);
        // 200 pixels are 50 square points, enough to tell a drawn line from stray edge pixels.
        EXPECT_GT(nOurs, 200) << n;
        // Lines drawn on the same side and height of the text as mupdf's, within a fifth of
        // the box (upright pages).
        if (n <= 4) {
            EXPECT_LT(std::fabs(dShift), (r.top - r.bottom) / 5) << n;
        }
        EXPECT_EQ(nOutside, 0) << n;
        // Overlap is asked only of highlights, which fill an area. For a line a pixel or two
        // thick, a shift of one pixel would already ruin it.
        if (types[static_cast<size_t>(n - 1)] == CAnnotation::eAnnotHighlight) {
            EXPECT_GE(dOverlap, 0.9) << n;
        }
    }
}

// Every entry of PyMuPDF's markups survives a Load and a full Store in a new document, as
// qpdf reads both files; the new file passes qpdf --check.
TEST(PdfAnnotationTextMarkup, RoundTripKeepsEveryEntry)
{
    if (!vorlex_test::HaveTool("qpdf") || !HavePython("fitz"))
        GTEST_SKIP() << "qpdf or PyMuPDF missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("textmarkupround");
    int status = 0;
    std::string const made = MakeFixtures(dir, status);
    ASSERT_EQ(status, 0) << made;
    std::string const in = dir + "/mupdf.pdf";
    std::string const out = dir + "/stored.pdf";
    int nStored = 0;
    {
        vorlex_test::CRecordingHandler handler;
        // Both documents are open together, since the copier reads from one file while adding to
        // the other.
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
            // Parent is left out because following it would bring the source's page tree into the
            // new file. A null key is passed over before strcmp could see it.
            std::vector<std::pair<std::string, CObjectPtr>> entries;
            for (int i = pPage->GetBegin(); i != pPage->GetEnd(); i = pPage->GetNext(i))
                if (char const* szKey = pPage->GetKey(i);
                    szKey && std::strcmp(szKey, "Type") && std::strcmp(szKey, "Parent"))
                    entries.emplace_back(szKey, pPage->GetValue(i));
            for (auto const& entry : entries)
                copy->AddEntry(entry.first.c_str(), copier.Traverse(entry.second));
            CPage_new* const pObject = copy.GetPageObject();
            // Loaded only after the entries have been copied, because the annotations come from
            // the copy's own /Annots.
            ASSERT_TRUE(pObject && pObject->Load(copy.get(), &target));
            for (int i = 0; i < pObject->GetAnnotCount(); ++i) {
                auto* const p = dynamic_cast<CTextMarkupAnnotation*>(pObject->GetAnnot(i));
                ASSERT_NE(p, nullptr);
                // Every entry of its own written anew.
                p->SetModified();
                // Without the change mark set above, Store would return the copied dictionary
                // untouched and the comparison would prove nothing about writing.
                ASSERT_TRUE(p->Store(&target));
                ++nStored;
            }
            ASSERT_TRUE(target.AddPage(copy));
            page.Unload();
        }
        target.SetModified();
        ASSERT_TRUE(target.Close());
        source.Close();
    }
    // Guards against a fixture with fewer pages, for which the loop would pass without having
    // stored anything.
    EXPECT_EQ(nStored, 6);
    std::string const check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string const diff = RunCommand("/usr/bin/python3 " +
                                        ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_textmarkup_entries.py") +
                                        " " + ShellQuote(in) + " " + ShellQuote(out) + " 2>&1");
    // The exact text is required: any further line, be it a difference or a Python error merged
    // into the output, fails the test.
    EXPECT_EQ(diff, "compared 6\n");
}

// Numbers no text has: NaN, infinities, huge and tiny values, zero heights and many
// quadrilaterals go through every kind's appearance, Resize and Transform without harm,
// and the content stays readable by qpdf.
TEST(PdfAnnotationTextMarkup, HostileNumbers)
{
    double const nan = std::nan("");
    double const inf = HUGE_VAL;
    // Each list strikes another spot: the differences of ±1e308 overflow to infinity, 1e-320 lies
    // below the normal range of a double, equal points leave no edge to take a direction from, and
    // three numbers make no quadrilateral.
    std::vector<std::vector<double>> const lists = {
        {nan, nan, nan, nan, nan, nan, nan, nan},
        {inf, -inf, inf, inf, -inf, -inf, 0, 0},
        {1e308, 1e308, -1e308, 1e308, 1e308, -1e308, -1e308, -1e308},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {5, 5, 5, 5, 5, 5, 9, 9},
        {1e-320, 0, 0, 1e-320, 0, 0, 1e-320, 1e-320},
        {1, 2, 3},
    };
    std::string const path = vorlex_test::ScratchPath("textmarkup-hostile.pdf");
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        PDF::CPage page = document.CreatePage();
        ASSERT_TRUE(document.AddPage(page));
        CPage_new* const pPage = page.GetPageObject();
        for (auto const& numbers : lists)
            for (int nType : {9, 10, 11, 12}) {
                RUV::CObjectPtr<CTextMarkupAnnotation> const a = Make(nType);
                ASSERT_TRUE(pPage->AddAnnot(a.get()));
                // The rectangle is an ordinary one at first, so the first appearance meets only
                // the odd numbers; the later one meets whatever Resize and Transform have left.
                a->SetRect(CRect(0, 0, 100, 50));
                a->SetColor(CColor::CreateRgbColor(0, 0, 1));
                a->SetQuadPoints(Numbers(numbers));
                EXPECT_TRUE(a->CreateAppearance(eAnnotAPNormal, nullptr, true));
                // The results of this and of the two Transforms are not checked, since refusing is
                // as good as accepting. What counts is that the markup can still be drawn and
                // stored afterwards.
                a->Resize(CRect(0, 0, 1e300, 1e300));
                // Shaped like a quarter turn, but 1e200 times a coordinate of 1e300 overflows, and
                // the shift is NaN. The matrix after it has NaN for its scales, for which every
                // ordinary comparison is false.
                a->Transform(RUV::CTransformMatrix(0, 1e200, -1e200, 0, nan, 0));
                a->Transform(RUV::CTransformMatrix(nan, 0, 0, nan, 0, 0));
                EXPECT_TRUE(a->CreateAppearance(eAnnotAPNormal, nullptr, true));
                EXPECT_TRUE(a->Store(&document));
            }
        // Many quadrilaterals, each a squiggly band with its own pattern.
        RUV::CObjectPtr<CTextMarkupAnnotation> const a = Make(11);
        ASSERT_TRUE(pPage->AddAnnot(a.get()));
        a->SetColor(CColor::CreateRgbColor(0, 0, 1));
        RUV::CBasicArray<double> many;
        // Band i reaches from y = i to i + 1 and is 10 wide, so the bands are stacked without
        // overlap, 16000 numbers in all.
        for (int i = 0; i < 2000; ++i)
            for (double const d : {0.0, i + 1.0, 10.0, i + 1.0, 0.0, double(i), 10.0, double(i)})
                many.push_back(d);
        a->SetRect(CRect(0, 0, 10, 2001));
        a->SetQuadPoints(many);
        EXPECT_TRUE(a->CreateAppearance(eAnnotAPNormal, nullptr, true));
        CObjectPtr const pPatterns =
            a->GetAppearance(eAnnotAPNormal, nullptr)->GetEntry("Resources")->GetEntry("Pattern");
        int nPatterns = 0;
        for (int i = pPatterns->GetBegin(); i != pPatterns->GetEnd(); i = pPatterns->GetNext(i))
            ++nPatterns;
        // One pattern for each band: none is dropped or shared at this number.
        EXPECT_EQ(nPatterns, 2000);
        EXPECT_TRUE(a->Store(&document));
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    // qpdf also returns a nonzero status for mere warnings, so 0 asks for more than a file without
    // errors.
    EXPECT_EQ(status, 0) << check;
}
