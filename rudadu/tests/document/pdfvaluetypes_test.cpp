// Rectangles, matrices, dates and page sets read from and written to objects and text,
// and PDF dates in many forms against `TZ=UTC pdfinfo -isodates`.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;

// Reads rectangles, matrices, dates and page sets from objects or text and compares the result,
// and what is written back, with fixed expectations. The geometry tests feed arrays made by
// Numbers, and ExpectRect checks the edges of the rectangles. Date texts pass through Written,
// which parses and writes again, or through IsoForm, which renders a parsed date for comparison
// with an external tool. The fixture sets the time zone before its first test, because a date
// without a zone depends on it. The page set tests first check parsing alone, then membership
// against small documents written to a scratch folder.
CObjectPtr Numbers(std::vector<double> const& values)
{
    CObjectPtr const pArray(new PDF::CArrayObject());
    // Whole values become integer objects and the others reals, so {1.5, 2} gives a real followed
    // by an integer and the readers meet both kinds. The cast to int is defined only for values in
    // the range of int, so test values have to stay within it.
    for (double d : values)
        pArray->Add(d == static_cast<int>(d) ? CObjectPtr(new PDF::CIntegerObject(static_cast<int>(d)))
                                              : CObjectPtr(new PDF::CRealObject(d)));
    return pArray;
}

// The order is left, bottom, right, top. The comparison is exact, without tolerance, so use values
// that binary floating point holds exactly, such as 1.5 or 4.25.
void ExpectRect(PDF::CRect const& r, double x1, double y1, double x2, double y2)
{
    EXPECT_EQ(r.left, x1);
    EXPECT_EQ(r.bottom, y1);
    EXPECT_EQ(r.right, x2);
    EXPECT_EQ(r.top, y2);
}

// Dates are read with the local offset when the text has none: the tests run in UTC.
class ValueTypes : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC", 1);
        // setenv alone need not reach the C library's time functions; tzset makes them take up the
        // new zone before any test reads a date.
        tzset();
    }
};

TEST_F(ValueTypes, Rectangles)
{
    // Corners given in the wrong order are sorted: x 10 and 5 become left 5 and right 10, y 20 and
    // 8 become bottom 8 and top 20.
    ExpectRect(PDF::CRect(Numbers({10, 20, 5, 8})), 5, 8, 10, 20);
    // Missing numbers count as 0 and sorting follows: 1, 2, 0, 0 becomes 0, 0, 1, 2.
    ExpectRect(PDF::CRect(Numbers({1, 2})), 0, 0, 1, 2);
    ExpectRect(PDF::CRect(CObjectPtr()), 0, 0, 0, 0);
    // Elements after the fourth are ignored, unlike for matrices, where a seventh element spoils
    // the whole array.
    ExpectRect(PDF::CRect(Numbers({0, 0, 612, 792, 7})), 0, 0, 612, 792);
    CObjectPtr const pMixed = Numbers({1.5, 2});
    pMixed->Add(CObjectPtr(new PDF::CNameObject("x")));
    pMixed->Add(CObjectPtr(new PDF::CRealObject(4.25)));
    // The name in third place counts as 0, so the corners are (1.5, 2) and (0, 4.25). Sorting
    // swaps only the x values.
    ExpectRect(PDF::CRect(pMixed), 0, 2, 1.5, 4.25);
    ExpectRect(PDF::CRect(CObjectPtr(new PDF::CIntegerObject(3))), 0, 0, 0, 0);
    ExpectRect(PDF::CRect(3, 4, 1, 2), 1, 2, 3, 4);
    PDF::CRect r;
    // Assigning a RUV::CRect copies the edges as they are: left 10 stays above right 5, where the
    // constructors would have swapped them.
    r = RUV::CRect(10, 0, 5, 0);
    ExpectRect(r, 10, 0, 5, 0);
    ExpectRect(PDF::CRect::Null, 0, 0, 0, 0);
    CObjectPtr const pWritten = static_cast<CObjectPtr>(PDF::CRect(1, 2, 3.5, 4));
    ASSERT_EQ(pWritten->GetSize(), 4);
    // Index 2 is the right edge, 3.5. It must be written as a real, since an integer object would
    // lose the half.
    EXPECT_TRUE(pWritten->GetAt(2)->IsReal());
    EXPECT_EQ(pWritten->GetAt(2)->GetRealValue(), 3.5);
}

TEST_F(ValueTypes, Matrices)
{
    PDF::CTransformMatrix const identity;
    // An array that does not have exactly six elements is refused as a whole: neither the seven
    // nor the five numbers here leave their scale of 2 behind.
    EXPECT_TRUE(PDF::CTransformMatrix(Numbers({2, 0, 0, 2, 0, 0, 1})) == identity);
    EXPECT_TRUE(PDF::CTransformMatrix(Numbers({2, 0, 0, 2, 5})) == identity);
    EXPECT_TRUE(PDF::CTransformMatrix(CObjectPtr()) == identity);
    EXPECT_TRUE(PDF::CTransformMatrix(Numbers({2, 0, 0, 3, 4, 5})) == PDF::CTransformMatrix(2, 0, 0, 3, 4, 5));
    // Missing elements: 1 for a and d, 0 for the others.
    CObjectPtr const pHoles(new PDF::CArrayObject());
    // With a size of six the array passes the length check, so its empty slots are filled one by
    // one instead of the whole matrix falling back to identity.
    pHoles->SetSize(6);
    pHoles->SetAt(4, CObjectPtr(new PDF::CIntegerObject(7)));
    EXPECT_TRUE(PDF::CTransformMatrix(pHoles) == PDF::CTransformMatrix(1, 0, 0, 1, 7, 0));

    PDF::CRect const box(0, 0, 612, 792);
    // With x' = ax + cy + e and y' = bx + dy + f, this maps (x, y) to (792 - y, x). The corner
    // (612, 792) goes to (0, 612), so the turned box again starts at the origin, now 792 wide and
    // 612 high.
    EXPECT_TRUE(PDF::CTransformMatrix(-90, box) == PDF::CTransformMatrix(0, 1, -1, 0, 792, 0));
    EXPECT_TRUE(PDF::CTransformMatrix(270, box) == PDF::CTransformMatrix(0, 1, -1, 0, 792, 0));
    // Here (x, y) goes to (y, 612 - x); the shift of 612 brings the box back above the x axis.
    EXPECT_TRUE(PDF::CTransformMatrix(90, box) == PDF::CTransformMatrix(0, -1, 1, 0, 0, 612));
    // 540 is a full turn plus 180, so angles beyond 360 are reduced first.
    EXPECT_TRUE(PDF::CTransformMatrix(540, box) == PDF::CTransformMatrix(-1, 0, 0, -1, 612, 792));
    // Angles that are not a multiple of 90 give the identity, not a slanted matrix.
    EXPECT_TRUE(PDF::CTransformMatrix(45, box) == identity);
    EXPECT_TRUE(PDF::CTransformMatrix::Identity == identity);

    PDF::CPoint point(10, 20);
    // Transform changes the point in place: x = 2 * 10 + 1 = 21, y = 3 * 20 + 1 = 61.
    PDF::CTransformMatrix(2, 0, 0, 3, 1, 1).Transform(point);
    EXPECT_EQ(point.x, 21);
    EXPECT_EQ(point.y, 61);
    CObjectPtr const pWritten = static_cast<CObjectPtr>(PDF::CTransformMatrix(1, 2, 3, 4, 5, 6.5));
    ASSERT_EQ(pWritten->GetSize(), 6);
    EXPECT_EQ(pWritten->GetAt(5)->GetRealValue(), 6.5);
    EXPECT_EQ(PDF::CVector().x, 0);
    EXPECT_EQ(PDF::CVector(1, 2).y, 2);
}

// Parses the text and writes it again, so a table row shows both what was understood and how it is
// normalised. Refused text yields the word "invalid". The text passes through c_str(), so a zero
// byte would cut it here; the zero byte check builds its string by length instead.
std::string Written(std::string const& text)
{
    PDF::CDate const date{PDF::CString(text.c_str())};
    if (!date.IsValid())
        return "invalid";
    PDF::CString const written = date;
    return std::string(written.ToStringView());
}

TEST_F(ValueTypes, DatesReadAndWritten)
{
    struct SCase {
        char const* szText;
        char const* szWritten;
    };
    // Writing keeps the precision of the text: a date that ends at the hour is written up to the
    // hour. The prefix D: is added when absent, the apostrophe after the zone minutes is dropped
    // and fractions of a second are lost. Half a field, as in D:2023061, and a sign without digits
    // are refused. Letters directly after the seconds are refused too, but after a blank they are
    // ignored.
    SCase const cases[] = {
        {"D:2023", "D:2023"},
        {"D:20230615143000Z", "D:20230615143000Z"},
        {"D:20230615143000+05'30'", "D:20230615143000+05'30"},
        {"D:20230615143000-08'00", "D:20230615143000-08'00"},
        {"D:20230615143000+05", "D:20230615143000+05'"},
        {"D:2023061514", "D:2023061514"},
        {"  D:202306151430  ", "D:202306151430"},
        {"20230615", "D:20230615"},
        {"D:20230615T14:30:00+02:00", "D:20230615143000+02'00"},
        {"D:20230615143000.5Z", "D:20230615143000Z"},
        {"D:2023-05'00", "D:2023-05'00"},
        {"D:2023061", "invalid"},
        {"D:20230615143000xyz", "invalid"},
        {"D:20230615143000 xyz", "D:20230615143000"},
        {"D:20230615143000+", "invalid"},
        {"D:202", "invalid"},
        {"", "invalid"},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(Written(c.szText), c.szWritten) << c.szText;

    PDF::CDate const zoned{PDF::CString("D:20230615143000+05'30'")};
    // The offset is held in minutes: 5 * 60 + 30 = 330.
    EXPECT_EQ(zoned.offset, 330);
    EXPECT_EQ(zoned.fieldMask & RUV::CDate::eFieldsOffset, RUV::CDate::eFieldsOffset);
    PDF::CDate const local{PDF::CString("D:2023")};
    // Month and day default to 1 when the text ends at the year. That the text named no zone shows
    // in fieldMask, not in the value of offset.
    EXPECT_EQ(local.month, 1);
    EXPECT_EQ(local.day, 1);
    EXPECT_EQ(local.fieldMask & RUV::CDate::eFieldsOffset, 0);

    // Only the first 39 bytes count.
    std::string const longText = "D:20230615143000Z" + std::string(22, ' ') + "garbage";
    // The date takes 17 bytes and the blanks 22, together 39, so the word after them lies beyond
    // the limit.
    EXPECT_EQ(Written(longText), "D:20230615143000Z");
    std::string const cut = "D:20230615143000" + std::string(23, ' ') + "Z";
    // Here 16 bytes and 23 blanks fill the 39, the Z is byte 40 and the date comes out without a
    // zone.
    EXPECT_EQ(Written(cut), "D:20230615143000");
    // A zero byte ends the text.
    std::string withZero("D:2023\0" "0615", 11);
    PDF::CString bytes;
    // The length is passed explicitly, 6 + 1 + 4 = 11 bytes, so that the bytes after the zero
    // reach the parser. The literal is split in two because \0 directly followed by 06 would be
    // read as one octal escape.
    bytes.Copy(reinterpret_cast<unsigned char const*>(withZero.data()), withZero.size());
    EXPECT_EQ(std::string(static_cast<PDF::CString>(PDF::CDate(bytes)).ToStringView()), "D:2023");

    // Objects: strings only.
    EXPECT_TRUE(PDF::CDate(CObjectPtr(new PDF::CStringObject(PDF::CString("D:2023")))).IsValid());
    // The type of the object decides, not its text: the same characters in a name give no valid
    // date.
    EXPECT_FALSE(PDF::CDate(CObjectPtr(new PDF::CNameObject("D:2023"))).IsValid());
    EXPECT_FALSE(PDF::CDate(CObjectPtr()).IsValid());
    CObjectPtr const pWritten = static_cast<CObjectPtr>(zoned);
    EXPECT_TRUE(pWritten->IsString());
    EXPECT_EQ(pWritten->GetStringValue(), PDF::CString("D:20230615143000+05'30"));
}

// pdfinfo's ISO form of a date we read: the zone as Z, +HH or +HH:MM.
std::string IsoForm(PDF::CDate const& date)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    std::string out = text;
    // This also covers dates without a zone, because the tests run in UTC and the local offset is
    // then 0: D:2023 becomes 2023-01-01T00:00:00Z.
    if (date.offset == 0)
        return out + "Z";
    // The sign is split off before dividing, so that hours and minutes both stay positive: -705
    // gives 705 / 60 = 11 and 705 % 60 = 45, hence -11:45.
    int const a = std::abs(static_cast<int>(date.offset));
    std::snprintf(text, sizeof text, "%c%02d", date.offset > 0 ? '+' : '-', a / 60);
    out += text;
    // Whole hours carry no minutes: 840 gives +14, not +14:00.
    if (a % 60) {
        std::snprintf(text, sizeof text, ":%02d", a % 60);
        out += text;
    }
    return out;
}

TEST_F(ValueTypes, DatesAgreeWithPdfinfo)
{
    if (!vorlex_test::HaveTool("pdfinfo") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "pdfinfo or qpdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("dates");
    // Forms both read alike. pdfinfo is more lenient with forms we refuse (one digit where
    // two belong, letters after the seconds) and stricter with a zone before the seconds
    // (D:202306151430+01'00 reads as UTC there), which the other test covers.
    char const* const forms[] = {
        "D:20230615143000+05'30'", "D:20230615143000Z",      "D:20230615143000",     "D:2023061514",
        "D:20230615143000-08'00'", "20230615",               "D:20230615143000+05",  "D:2023",
        "D:19991231235959-11'45'", "D:20240229120000+14'00'", "D:20230615143000 ",
    };
    int i = 0;
    for (char const* szForm : forms) {
        std::string const path = dir + "/date-" + std::to_string(i++) + ".pdf";
        std::string const raw = path + ".raw";
        // The date goes into a literal string without escaping, which works as long as no form
        // contains a parenthesis or backslash. The trailer entry expects the added dictionary to
        // be object 4.
        vorlex_test::WriteFile(raw, pdfdoctest::OnePagePdf("", {"<< /CreationDate (" + std::string(szForm) + ") >>"},
                                                           "1.4", "/Info 4 0 R"));
        vorlex_test::RunCommand("qpdf " + vorlex_test::ShellQuote(raw) + " " + vorlex_test::ShellQuote(path));
        // pdfinfo gets the same zone as this process; otherwise forms without a zone would differ
        // by the local offset.
        std::string const info = vorlex_test::RunCommand("TZ=UTC pdfinfo -isodates " + vorlex_test::ShellQuote(path));
        PDF::CDate const date{PDF::CString(szForm)};
        ASSERT_TRUE(date.IsValid()) << szForm;
        EXPECT_EQ(pdfdoctest::Field(info, "CreationDate"), IsoForm(date)) << szForm;
    }
}

TEST_F(ValueTypes, PageSets)
{
    PDF::CPageSet set;
    // A single page becomes a range with equal ends. A word adds no range but sets a bit in the
    // word mask.
    EXPECT_TRUE(set.ParseSet("1,3-5,odd"));
    ASSERT_EQ(set.GetRangeCount(), 2);
    EXPECT_EQ(set.GetRange(0).nFirst, 1);
    EXPECT_EQ(set.GetRange(0).nLast, 1);
    EXPECT_EQ(set.GetRange(1).nFirst, 3);
    EXPECT_EQ(set.GetRange(1).nLast, 5);
    EXPECT_EQ(set.GetWords(), PDF::CPageSet::eOdd);

    struct SCase {
        char const* szText;
        bool bValid;
        int nRanges;
        int nWords;
    };
    // The counts show what remains after a failure: 2,5-3,7 keeps the range for 2, stops at 5-3
    // and does not reach 7. A lone 0 is accepted but adds no range, while 0-3 is refused. Words
    // are found inside an item, so fall counts as all, which is stored as even plus odd. Unknown
    // words are accepted without effect. 2147483647 is the largest 32-bit int; a larger number
    // fails.
    SCase const cases[] = {
        {"5-3", false, 0, 0},
        {"3-", false, 0, 0},
        {"1 2", false, 0, 0},
        {"0-3", false, 0, 0},
        {"-3", false, 0, 0},
        {"1-2-3", false, 0, 0},
        {"2,5-3,7", false, 1, 0},
        {"99999999999", false, 0, 0},
        {"2147483647", true, 1, 0},
        {" 7 - 9 ", true, 1, 0},
        {"0", true, 0, 0},
        {"fall", true, 0, PDF::CPageSet::eEven | PDF::CPageSet::eOdd},
        {"all,not_first", true, 0, PDF::CPageSet::eEven | PDF::CPageSet::eOdd | PDF::CPageSet::eNotFirst},
        {"first,last", true, 0, PDF::CPageSet::eFirst | PDF::CPageSet::eLast},
        {"not_last,even", true, 0, PDF::CPageSet::eNotLast | PDF::CPageSet::eEven},
        {"4x", true, 1, 0},
        {",,", true, 0, 0},
        {"nothing", true, 0, 0},
    };
    for (SCase const& c : cases) {
        PDF::CPageSet s;
        EXPECT_EQ(s.ParseSet(c.szText), c.bValid) << c.szText;
        EXPECT_EQ(s.GetRangeCount(), c.nRanges) << c.szText;
        EXPECT_EQ(s.GetWords(), c.nWords) << c.szText;
    }
    PDF::CPageSet nothing;
    // The cast selects the char overload; a bare nullptr would fit the 16-bit one equally well.
    EXPECT_FALSE(nothing.ParseSet(static_cast<char const*>(nullptr)));
    PDF::CPageSet wide;
    EXPECT_TRUE(wide.ParseSet(reinterpret_cast<unsigned short const*>(u"2-4,last")));
    EXPECT_EQ(wide.GetRangeCount(), 1);
    EXPECT_EQ(wide.GetWords(), PDF::CPageSet::eLast);
    PDF::CPageSet added;
    // AddRange does not refuse a first page above the last, as ParseSet does for 5-3.
    added.AddRange(9, 2);
    EXPECT_EQ(added.GetRange(0).nFirst, 9);
}

TEST_F(ValueTypes, PageSetMembership)
{
    // Declared before the documents that receive its address, so it is destroyed after them.
    vorlex_test::CRecordingHandler handler;
    // A document of three pages, and one of one page.
    std::string const dir = vorlex_test::NewScratchFolder("pageset");
    std::string const three = dir + "/three.pdf";
    vorlex_test::WriteFile(three, pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                                                       "<< /Type /Page /Parent 2 0 R >>",
                                                       "<< /Type /Page /Parent 2 0 R >>",
                                                       "<< /Type /Page /Parent 2 0 R >>"}));
    std::string const one = dir + "/one.pdf";
    vorlex_test::WriteFile(one, pdfdoctest::OnePagePdf());
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(three).get(), PDF::CTextString(), false));
    ASSERT_EQ(document.GetPageCount(), 3);
    // Gives one digit per page, starting at page 1: 011 means that pages 2 and 3 are in the set.
    // The document is passed along because last depends on its page count.
    auto const Members = [&document](char const* szText) {
        PDF::CPageSet set;
        set.ParseSet(szText);
        std::string out;
        for (int n = 1; n <= document.GetPageCount(); ++n)
            out += set.IsInSet(n, &document) ? '1' : '0';
        return out;
    };
    // An exclusion wins over an inclusion: all gives 111 and not_first then clears the first
    // digit.
    EXPECT_EQ(Members("all,not_first"), "011");
    EXPECT_EQ(Members("last"), "001");
    EXPECT_EQ(Members("all,not_last"), "110");
    EXPECT_EQ(Members("even"), "010");
    // Words and ranges are united: first brings page 1, the range page 3.
    EXPECT_EQ(Members("first,3"), "101");
    EXPECT_EQ(Members("2-3,not_first"), "011");
    EXPECT_EQ(Members(""), "000");

    PDF::CDocument single(&handler);
    ASSERT_TRUE(single.Open(pdfdoctest::ReadStream(one).get(), PDF::CTextString(), false));
    PDF::CPageSet lastOnly;
    lastOnly.ParseSet("last");
    // In a document of one page, page 1 is both first and last, so last includes it, until
    // not_first is added below.
    EXPECT_TRUE(lastOnly.IsInSet(1, &single));
    PDF::CPageSet lastNotFirst;
    lastNotFirst.ParseSet("last,not_first");
    EXPECT_FALSE(lastNotFirst.IsInSet(1, &single)) << "the page-1 rule comes first";
}

} // namespace
