// The file frame and the number limits under PDF/A: the header's version digits, the
// trailer's file identifier, cross-reference offsets, and numbers in objects and in content
// beyond what the level allows (PDF/A-1 holds reals to ±32767 and integers to 32 bits).
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfvalidator_walk_testutil.h"

#include <rudadu/document/pdfdoc.h>

#include <vorlex_test_records.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace PDF;

namespace {

// Which code an integer too large for 32 bits raises depends on where it stands: in content it is
// c_errInteger31 under PDF/A-1b but c_errNumber31 under PDF/A-2b, while in objects the tests
// expect c_errInteger31 under each PDF/A level they try.
constexpr TPDFErrorCode c_errHeaderFormat = 0x0041811Bu;
constexpr TPDFErrorCode c_errNoID = 0x00418111u;
constexpr TPDFErrorCode c_errXRefOffset = 0x00418309u;
constexpr TPDFErrorCode c_errInteger31 = 0x00418312u;
constexpr TPDFErrorCode c_errReal15 = 0x00418314u;
constexpr TPDFErrorCode c_errNumber15 = 0x0041831Fu;
constexpr TPDFErrorCode c_errNumber31 = 0x00418320u;

// Holds copies of the findings, so a result stays usable after the validator that made it is gone.
// The set folds repeated codes into one, while the dump keeps a line for each finding.
struct SResult {
    std::set<TPDFErrorCode> codes;
    std::string dump;
    bool Has(TPDFErrorCode code) const { return codes.count(code) != 0; }
};

SResult Validate(std::string const& bytes, TPDFCompliance compliance)
{
    // The validator takes the address of the document, and the document that of the handler, so
    // the declaration order matters: locals are destroyed in reverse, the validator first.
    CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CValidator validator(&document);
    SResult out;
    // ASSERT_TRUE needs a function returning void, so a failed Open is recorded here and the run
    // still goes on.
    EXPECT_TRUE(validator.Open(pStream.get(), CTextString(""), compliance));
    validator.Validate();
    // The findings are copied out before Close, while the observer still belongs to an open
    // validator.
    for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
        auto const* p = validator.GetObserver().GetError(i);
        out.codes.insert(p->m_code);
        out.dump += pdfawalk::Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage) + "\n";
    }
    validator.Close();
    document.Close();
    return out;
}

// A page whose content is the text given, with the extra page entries and objects (from 4).
std::string PageWith(std::string const& content, std::string const& pageExtra = "",
                     std::vector<std::string> extra = {}, std::string const& trailer = pdfawalk::c_id)
{
    // The place in this vector sets the object number: the content stream is object 4, so the
    // first extra object is 5, which is what "/GS1 5 0 R" and "/Info 5 0 R" in the tests below
    // rely on.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " +
                                            pageExtra + " >>",
                                        pdfawalk::Stream("", content)};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfdoctest::MakePdf(objects, "1.4", trailer);
}

} // namespace

TEST(PdfValidatorLimits, NumbersInContentPerLevel)
{
    // The values sit close to the bounds: -32767.9 is 0.9 past the limit and is reported, so the
    // fraction counts, while 32767 lies on it and passes. 2147483647 is the largest signed 32-bit
    // value, and 2157483648 lies 10,000,000 above 2^31.
    struct SCase {
        char const* szContent;
        TPDFCompliance compliance;
        std::vector<TPDFErrorCode> expected; // of the number codes
    } const cases[] = {
        {"BT 40000.5 Tz ET", ePDFA1b, {c_errNumber15}},
        {"BT 40000.5 Tz ET", ePDFA2b, {}},
        {"BT -32767.9 50 Td ET", ePDFA1b, {c_errNumber15}},
        {"BT 32767 50 Td ET", ePDFA1b, {}},
        // Integers may use 32 bits under every level.
        {"BT 40000 Tz ET", ePDFA1b, {}},
        {"BT 3000000000 Tz ET", ePDFA1b, {c_errInteger31}},
        {"BT 2157483648 Tz ET", ePDFA2b, {c_errNumber31}},
        {"BT 2147483647 Tz ET", ePDFA2b, {}},
        {"BT [(a) 40000.5 (b)] TJ ET", ePDFA1b, {}}, // no font: nothing is shown, nothing read
        // Not PDF/A: no number finding at all.
        {"BT 3000000000 Tz ET", ePDF14, {}},
    };
    for (auto const& c : cases) {
        SResult const r = Validate(PageWith(c.szContent), c.compliance);
        std::vector<TPDFErrorCode> got;
        // This list fixes the order of got. A case that expects several codes must name them in
        // the same order, because the vectors are compared element by element.
        for (TPDFErrorCode code : {c_errInteger31, c_errNumber15, c_errNumber31})
            if (r.Has(code))
                got.push_back(code);
        EXPECT_EQ(got, c.expected) << c.szContent << " as " << pdfawalk::Hex(c.compliance) << "\n" << r.dump;
    }
}

TEST(PdfValidatorLimits, GraphicsStateFontSizeIsANumberOfTheContent)
{
    // The size is passed as text because its spelling decides the outcome: "60000.0" is a real and
    // is reported under PDF/A-1b, while "60000" is an integer of the same value and passes. The
    // content stream itself holds no number; the size arrives through the Font array of /GS1.
    auto doc = [](char const* szSize) {
        return PageWith("BT /GS1 gs (A) Tj ET", "/Resources << /ExtGState << /GS1 5 0 R >> >>",
                        {std::string("<< /Type /ExtGState /Font [6 0 R ") + szSize + "] >>",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    };
    EXPECT_TRUE(Validate(doc("60000.1"), ePDFA1b).Has(c_errNumber15));
    EXPECT_TRUE(Validate(doc("60000.0"), ePDFA1b).Has(c_errNumber15));
    // The streamed part is evaluated only when the expectation fails, so the second validation
    // costs nothing in a passing run.
    EXPECT_FALSE(Validate(doc("60000"), ePDFA1b).Has(c_errNumber15)) << Validate(doc("60000"), ePDFA1b).dump;
    EXPECT_FALSE(Validate(doc("30000.1"), ePDFA1b).Has(c_errNumber15));
    EXPECT_FALSE(Validate(doc("60000.1"), ePDFA2b).Has(c_errNumber15));
}

TEST(PdfValidatorLimits, RealsInObjectsUnderPdfA1)
{
    struct SCase {
        char const* szEntry;
        TPDFCompliance compliance;
        bool bReported;
    } const cases[] = {
        {"/Extra 40000.5", ePDFA1b, true},       {"/Extra -40000.5", ePDFA1b, true},
        {"/Extra [1 2 32768.0]", ePDFA1b, true}, {"/Extra << /A 99999.9 >>", ePDFA1b, true},
        {"/Extra 32767.0", ePDFA1b, false},      {"/Extra 40000", ePDFA1b, false},
        {"/Extra 40000.5", ePDFA2b, false},      {"/Extra 40000.5", ePDF14, false},
    };
    for (auto const& c : cases) {
        // With empty content, the number under test comes from the page dictionary alone. Values
        // inside an array or a nested dictionary must be found too, such as 32768.0 as the third
        // array element.
        SResult const r = Validate(PageWith("", c.szEntry), c.compliance);
        EXPECT_EQ(r.Has(c_errReal15), c.bReported) << c.szEntry << " as " << pdfawalk::Hex(c.compliance) << "\n"
                                                    << r.dump;
    }
}

// An integer beyond 32 bits is a finding wherever it stands: in a private key, an array,
// a nested dictionary, the Info dictionary; not in a file that claims no PDF/A.
TEST(PdfValidatorLimits, IntegersInObjectsEveryLevel)
{
    // Both ends of the signed range are pinned: -2147483648 passes and -2147483649 is reported.
    // 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits, so its finding
    // depends on reading the number in a wider type.
    struct SCase {
        char const* szEntry;
        char const* szInfo;
        TPDFCompliance compliance;
        bool bReported;
    } const cases[] = {
        {"/Extra 3000000000", nullptr, ePDFA1b, true},
        {"/Extra -2147483649", nullptr, ePDFA2b, true},
        {"/Extra [1 2 99999999999]", nullptr, ePDFA2b, true},
        {"/Extra << /A -5000000000 >>", nullptr, ePDFA3b, true},
        {"", "<< /Producer (x) /Count 4294967296 >>", ePDFA1b, true},
        {"", "<< /Producer (x) /Count 4294967296 >>", ePDFA2b, true},
        {"/Extra 2147483647", nullptr, ePDFA1b, false},
        {"/Extra -2147483648", nullptr, ePDFA2b, false},
        {"/Extra 3000000000", nullptr, ePDF14, false},
    };
    for (auto const& c : cases) {
        std::string trailer = pdfawalk::c_id;
        std::vector<std::string> extra;
        // The Info dictionary becomes object 5, the first extra one. Its reference is appended to
        // the usual identifier, so the trailer keeps its /ID.
        if (c.szInfo) {
            extra.push_back(c.szInfo);
            trailer += " /Info 5 0 R";
        }
        SResult const r = Validate(PageWith("", c.szEntry, extra, trailer), c.compliance);
        EXPECT_EQ(r.Has(c_errInteger31), c.bReported)
            << c.szEntry << (c.szInfo ? c.szInfo : "") << " as " << pdfawalk::Hex(c.compliance) << "\n" << r.dump;
    }
}

TEST(PdfValidatorLimits, HeaderVersionMustBeDigits)
{
    std::string const good = PageWith("");
    // withHeader cuts off exactly these eight bytes. Its replacements are eight bytes long as
    // well, so the cross-reference offsets further down stay correct and the header is the only
    // change.
    ASSERT_EQ(good.substr(0, 8), "%PDF-1.4");
    auto withHeader = [&](std::string const& header) { return header + good.substr(8); };
    EXPECT_FALSE(Validate(good, ePDFA1b).Has(c_errHeaderFormat)) << Validate(good, ePDFA1b).dump;
    EXPECT_TRUE(Validate(withHeader("%PDF-a.4"), ePDFA1b).Has(c_errHeaderFormat));
    EXPECT_TRUE(Validate(withHeader("%PDF-1.x"), ePDFA1b).Has(c_errHeaderFormat));
    EXPECT_TRUE(Validate(withHeader("%PDF-a.4"), ePDFA2b).Has(c_errHeaderFormat));
    // PDF/A-1 asks for the form of the header, not for a version it knows.
    EXPECT_FALSE(Validate(withHeader("%PDF-2.0"), ePDFA1b).Has(c_errHeaderFormat));
    EXPECT_FALSE(Validate(withHeader("%PDF-a.4"), ePDF14).Has(c_errHeaderFormat));
}

TEST(PdfValidatorLimits, FileIdentifierMustHoldTwoStrings)
{
    // Two non-empty strings in an array are needed. An empty string in either place, a single
    // string, numbers, or a string without the array count as no identifier.
    struct SCase {
        char const* szTrailer;
        bool bReported;
    } const cases[] = {
        {"/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]", false},
        {"/ID [(abc) (def)]", false},
        {"", true},
        {"/ID [<> <>]", true},
        {"/ID [<0011> <>]", true},
        {"/ID [<> <0011>]", true},
        {"/ID [<0011>]", true},
        {"/ID [1 2]", true},
        {"/ID <0011>", true},
    };
    for (auto const& c : cases) {
        // The case's trailer text replaces the default identifier, so the empty text gives a file
        // with no /ID at all.
        SResult const r = Validate(PageWith("", "", {}, c.szTrailer), ePDFA2b);
        EXPECT_EQ(r.Has(c_errNoID), c.bReported) << c.szTrailer << "\n" << r.dump;
    }
}

TEST(PdfValidatorLimits, XRefOffsetOnTheWhiteSpaceBeforeTheObject)
{
    std::string const good = PageWith("");
    // The entry of object 3 (the page), moved by the given number of bytes.
    auto moved = [&](int nBy) {
        std::string bytes = good;
        // The leading line feed keeps the search from matching the tail of a longer number such as
        // "13 0 obj"; adding 1 steps over it to the digit 3.
        std::size_t const at = bytes.find("\n3 0 obj") + 1;
        char entry[32];
        // Rebuilds the entry as it stands in the table: with the object at byte 115 the text is
        // "0000000115 00000 n ". If it were not found, the replace below would throw on npos.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n ", at);
        std::size_t const e = bytes.find(entry);
        EXPECT_NE(e, std::string::npos);
        // Ten digits replace ten digits, so nothing else in the file moves. The sum is signed
        // because nBy may be negative.
        std::snprintf(entry, sizeof entry, "%010zu", static_cast<std::size_t>(static_cast<long long>(at) + nBy));
        bytes.replace(e, 10, entry);
        return bytes;
    };
    EXPECT_FALSE(Validate(good, ePDFA1b).Has(c_errXRefOffset));
    // On the end of line before "3 0 obj": the object starts right after it.
    SResult const before = Validate(moved(-1), ePDFA1b);
    EXPECT_FALSE(before.Has(c_errXRefOffset)) << before.dump;
    EXPECT_EQ(before.codes.count(0x80410303u), 0u) << before.dump;
    // Inside the object's first line: the offset is wrong.
    EXPECT_TRUE(Validate(moved(4), ePDFA1b).Has(c_errXRefOffset));
    // Moving by 4 lands on the "o" of "3 0 obj", and moving by -3 lands two bytes ahead of the
    // line feed, so neither offset has just white space between it and the object.
    EXPECT_TRUE(Validate(moved(-3), ePDFA1b).Has(c_errXRefOffset));
}
