// CMap entries, the code-range table and the ToUnicode, widths and vertical-metrics
// decoders.
#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruvstream.h>

#include <rudadu/tables/pdftables.h>

#include <gtest/gtest.h>

#include <vorlex_test_records.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace {

using DOC::CCmapDecoder;
using DOC::CCmapEntry;
using DOC::CCmapParser;
using DOC::CToUnicodeDecoder;
using TSlice = RUV::CSlice<unsigned char const>;
using CResult = CToUnicodeDecoder::CResult;

// Reads digits in pairs, so "8141" gives the bytes 81 and 41. An odd last digit is ignored, and
// std::stoi throws on a pair that does not start with a hex digit.
std::vector<unsigned char> Hex(std::string const& hex)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A view without ownership. The vector must live as long as the slice, which is why the tests give
// their byte vectors names instead of passing Hex(...) straight in.
TSlice S(std::vector<unsigned char> const& v)
{
    return TSlice(v.data(), v.size());
}

std::string ToHex(TSlice s)
{
    static char const d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : s) {
        out += d[b >> 4];
        out += d[b & 15];
    }
    return out;
}

// "kind low high value" with value the CID or the destination in hex.
std::string Describe(CCmapEntry const& e)
{
    // The kind is printed as a number: 1 for a code space range, 2 for a CID range, 3 for a notdef
    // range and 4 for a text range. A code space range has no value, so its text ends after the
    // two codes.
    std::string out = std::to_string(e.m_eType) + " " + ToHex(e.m_Low) + " " + ToHex(e.m_High);
    if (e.m_eType == CCmapEntry::eCidRange || e.m_eType == CCmapEntry::eNotdefRange)
        out += " " + std::to_string(e.m_iCid);
    if (e.m_eType == CCmapEntry::eBfRange)
        out += " " + ToHex(e.m_Destination);
    return out;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Stream(std::string const& text)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
}

// All that one parse leaves behind: the entries, the error that ended it, if there was one, and
// what was reported on the way. A code of 0 means that nothing was thrown.
struct SParse {
    std::vector<std::string> entries;
    TPDFErrorCode thrown = 0;
    std::string thrownType, thrownExpected;
    vorlex_test::CRecordingHandler reports;
};

// Entries read before an error stay in the result, so a test can check how far the parser came.
void Parse(std::string const& text, SParse& out)
{
    RUV::CObjectPtr<CCmapParser> pParser(new CCmapParser(Stream(text).get(), &out.reports));
    try {
        // An entry that tests false marks the end of the input.
        for (CCmapEntry e = pParser->GetNext(); e; e = pParser->GetNext())
            out.entries.push_back(Describe(e));
        // Asking again after the end must give the end again, not an error or a stale entry.
        EXPECT_FALSE(pParser->GetNext());
    } catch (RUV::CError* pError) {
        // Errors are thrown as pointers to heap objects, so the catcher has to delete them, and
        // the code and properties must be read before that.
        out.thrown = pError->GetCode();
        auto get = [&](char const* szName) {
            std::string s;
            // Each 16-bit unit is cut to a char, which is enough for the plain ASCII words
            // compared here.
            for (unsigned short const* p = pError->GetProperties().Get(szName)->GetString(); *p; ++p)
                s += static_cast<char>(*p);
            return s;
        };
        out.thrownType = get("type");
        out.thrownExpected = get("expected");
        delete pError;
    }
}

// The code of the RUV::CError* the call throws, 0 when it throws none.
template <class F>
TPDFErrorCode ThrownCode(F const& f)
{
    try {
        f();
    } catch (RUV::CError* pError) {
        TPDFErrorCode const code = pError->GetCode();
        delete pError;
        return code;
    }
    return 0;
}

// Drains an extractor. Extractors run once, so afterwards it has nothing more to give.
std::vector<std::string> Entries(DOC::IExtractor<CCmapEntry>& extractor)
{
    std::vector<std::string> out;
    for (CCmapEntry e = extractor.GetNext(); e; e = extractor.GetNext())
        out.push_back(Describe(e));
    return out;
}

// ---------------------------------------------------------------------------------------
// Parser

TEST(CmapParser, EntrySequences)
{
    // A single-code entry comes out as a range with equal ends, <1234> 7 as "2 1234 1234 7". A
    // literal string counts by its bytes, (AB) as 4142. A text range with an array is split into
    // one entry for each code, since its destinations need not follow one another.
    struct {
        char const* m_szText;
        std::vector<std::string> m_entries;
    } const cases[] = {
        {"1 begincodespacerange <00> <80> endcodespacerange", {"1 00 80"}},
        {"begincidrange <0000> <00FF> 100 endcidrange", {"2 0000 00FF 100"}},
        {"begincidchar <1234> 7 endcidchar", {"2 1234 1234 7"}},
        {"beginnotdefrange <00> <1F> 1 endnotdefrange", {"3 00 1F 1"}},
        {"beginbfrange <20> <7E> <0020> endbfrange", {"4 20 7E 0020"}},
        {"beginbfchar <41> (AB) endbfchar", {"4 41 41 4142"}},
        {"beginbfrange <0041> <0043> [<0061> <0062> <0063>] endbfrange",
         {"4 0041 0041 0061", "4 0042 0042 0062", "4 0043 0043 0063"}},
        // Values of the header keys are consumed, also when they look like keywords.
        {"/CMapName beginbfchar <41> <42> /Registry (Adobe)", {}},
        {"endcmap begincidchar <41> 1 endcidchar", {}},
        // Input that ends between two lines of a block.
        {"begincidrange <00> <01> 5", {"2 00 01 5"}},
        // Blocks are not counted, unknown keywords ignored.
        {"/Adobe-Japan1-UCS2 usecmap 5 begincidchar <01> 1 <02> 2 endcidchar def",
         {"2 01 01 1", "2 02 02 2"}},
    };
    for (auto const& c : cases) {
        SParse p;
        Parse(c.m_szText, p);
        EXPECT_EQ(p.thrown, 0u) << c.m_szText;
        EXPECT_EQ(p.entries, c.m_entries) << c.m_szText;
        // None of these inputs may cause a report either, not even the block that ends without its
        // closing keyword.
        EXPECT_TRUE(p.reports.m_records.empty()) << c.m_szText;
    }
}

TEST(CmapParser, ReportedRanges)
{
    // Faulty ranges are reported and the parser carries on. A range with ends of unequal length or
    // in the wrong order is left out whole; with an array of the wrong size, the codes that do
    // have a destination are kept. In the last case the array must still be read to its end, or
    // the range after it would be lost.
    struct {
        char const* m_szText;
        std::vector<std::string> m_entries;
        TPDFErrorCode m_code;
        char const* m_szProperty;
        char const* m_szValue;
    } const cases[] = {
        {"begincidrange <0041> <41> 1 <00> <01> 2 endcidrange", {"2 00 01 2"}, 0x80310011, "lo", "2"},
        {"begincidrange <0050> <0040> 1 endcidrange", {}, 0x80310012, nullptr, nullptr},
        {"beginbfrange <0041> <0043> [<0061> <0062> <0063> <0064>] endbfrange",
         {"4 0041 0041 0061", "4 0042 0042 0062", "4 0043 0043 0063"},
         0x80310013,
         "cmp",
         "many"},
        {"beginbfrange <0041> <0043> [<0061> <0062>] endbfrange",
         {"4 0041 0041 0061", "4 0042 0042 0062"},
         0x80310013,
         "cmp",
         "few"},
        {"beginbfrange <0050> <0040> [<0061> <0062>] <01> <01> <0041> endbfrange",
         {"4 01 01 0041"},
         0x80310012,
         nullptr,
         nullptr},
    };
    for (auto const& c : cases) {
        SParse p;
        Parse(c.m_szText, p);
        EXPECT_EQ(p.thrown, 0u) << c.m_szText;
        EXPECT_EQ(p.entries, c.m_entries) << c.m_szText;
        // One report for each faulty range, and a fatal check because the first record is read
        // next.
        ASSERT_EQ(p.reports.m_records.size(), 1u) << c.m_szText;
        EXPECT_EQ(p.reports.m_records[0].code, c.m_code) << c.m_szText;
        if (c.m_szProperty) {
            EXPECT_EQ(p.reports.m_records[0].Property(c.m_szProperty), c.m_szValue) << c.m_szText;
        }
    }
}

TEST(CmapParser, TokenErrorsAreThrown)
{
    // A token of the wrong type ends the parse with an error, unlike a bad range. In the first
    // case the complete range before the cut is still delivered, hence one entry; 100.0 is refused
    // because a CID must be written as an integer.
    struct {
        char const* m_szText;
        char const* m_szType;
        char const* m_szExpected;
        std::size_t m_nEntries;
    } const cases[] = {
        {"begincidrange <00> <01> 1 <02> <03>", "end of file", "integer", 1},
        {"begincidrange <00> <01> 100.0 endcidrange", "real", "integer", 0},
        {"beginbfchar <20> /space endbfchar", "name", "string", 0},
        {"begincodespacerange <00>", "end of file", "string", 0},
    };
    for (auto const& c : cases) {
        SParse p;
        Parse(c.m_szText, p);
        EXPECT_EQ(p.thrown, 0x80310010u) << c.m_szText;
        EXPECT_EQ(p.thrownType, c.m_szType) << c.m_szText;
        EXPECT_EQ(p.thrownExpected, c.m_szExpected) << c.m_szText;
        EXPECT_EQ(p.entries.size(), c.m_nEntries) << c.m_szText;
    }
}

TEST(CmapParser, ResetThrowsAndHelpers)
{
    // All three extractors are read once from front to back, and Reset answers with an error
    // instead of quietly starting over or doing nothing.
    RUV::CObjectPtr<CCmapParser> pParser(new CCmapParser(Stream("").get(), nullptr));
    EXPECT_NE(ThrownCode([&] { pParser->Reset(); }), 0u);
    RUV::CObjectPtr<DOC::CIdentityCmapExtractor> pIdentity(new DOC::CIdentityCmapExtractor());
    EXPECT_NE(ThrownCode([&] { pIdentity->Reset(); }), 0u);
    DOC::CStandardCmapExtractor standard("UniJIS-UCS2-H");
    EXPECT_NE(ThrownCode([&] { standard.Reset(); }), 0u);
    EXPECT_STREQ(DOC::getTokenName(PS::CScanner::eEOF), "end of file");
    EXPECT_STREQ(DOC::getTokenName(PS::CScanner::eBeginDict), "left angle bracket");
    // A value cast in from outside must still give a printable word, since the name ends up in
    // error messages.
    EXPECT_STREQ(DOC::getTokenName(PS::CScanner::TToken(99)), "other");
    auto lo = Hex("0000"), hi = Hex("00FF"), hi2 = Hex("FFFF");
    // A range is full only when every byte runs from 00 to FF. In 0000 to 00FF the first byte
    // stands still, so it is not; the empty range passes because it has no byte that could fail.
    EXPECT_FALSE(DOC::isFullRange(S(lo), S(hi)));
    EXPECT_TRUE(DOC::isFullRange(S(lo), S(hi2)));
    EXPECT_TRUE(DOC::isFullRange(TSlice(), TSlice()));
}

TEST(CmapExtractors, IdentityAndStandard)
{
    DOC::CIdentityCmapExtractor identity;
    auto rows = Entries(identity);
    // One entry for each first byte, with 256 codes in each, so entry n starts at CID n * 256: the
    // last one at 255 * 256 = 65280.
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_EQ(rows[0], "2 0000 00FF 0");
    EXPECT_EQ(rows[255], "2 FF00 FFFF 65280");
    EXPECT_FALSE(identity.GetNext());

    DOC::CStandardCmapExtractor vertical("90ms-RKSJ-V");
    DOC::CStandardCmapExtractor horizontal("90ms-RKSJ-H");
    auto v = Entries(vertical);
    auto h = Entries(horizontal);
    ASSERT_GT(h.size(), 100u);
    ASSERT_GT(v.size(), h.size());
    // The vertical CMap gives all entries of the horizontal one first and its own after them.
    // Whoever loads them in this order must let later entries replace earlier ones to get the
    // vertical forms.
    EXPECT_TRUE(std::equal(h.begin(), h.end(), v.begin()));

    // An unknown name is not an error; the extractor is simply at its end from the start.
    DOC::CStandardCmapExtractor unknown("No-Such-CMap");
    EXPECT_FALSE(unknown.GetNext());
}

// ---------------------------------------------------------------------------------------
// Code-range table

int DecodeInt(CCmapDecoder<int> const& table, std::string const& hex, int* pValue = nullptr)
{
    auto code = Hex(hex);
    // An unlikely start value, so that a lookup that writes nothing cannot pass for a hit. The
    // result is the length of the code in bytes, 0 for a code without a mapping and -1 for input
    // that stops inside a code.
    int v = -12345;
    auto r = table.Decode(v, S(code));
    if (pValue)
        *pValue = v;
    return static_cast<int>(r);
}

TEST(CmapDecoder, LookupsAndLayout)
{
    // A new table knows no code, yet it tells an unmapped byte, 0, from input that has run out,
    // -1.
    CCmapDecoder<int> t;
    EXPECT_EQ(DecodeInt(t, "41"), 0);
    int none = 0;
    EXPECT_EQ(t.Decode(none, TSlice()), -1);

    auto l = Hex("20"), h = Hex("7E");
    // The last two arguments say whether the value counts up along the range and whether it may
    // replace mappings that are already there. Code 0x41 is 0x21 past the start, so its value is
    // 0x20 + 0x21 = 0x41.
    t.AddRange(S(l), S(h), 0x20, true, true);
    int v = 0;
    EXPECT_EQ(DecodeInt(t, "41", &v), 1);
    EXPECT_EQ(v, 0x41);
    EXPECT_EQ(DecodeInt(t, "7F"), 0);

    auto l2 = Hex("8140"), h2 = Hex("817E");
    t.AddRange(S(l2), S(h2), 1000, true, true);
    // The first byte is looked up in the root page; 81 leads on to a second page for the last
    // byte. A lone 81 is therefore cut off, while 8241 fails at its first byte and 8180 lies past
    // the end of the range.
    EXPECT_EQ(t.GetPageCount(), 2u);
    EXPECT_EQ(DecodeInt(t, "8141", &v), 2);
    EXPECT_EQ(v, 1001);
    EXPECT_EQ(DecodeInt(t, "81"), -1);
    EXPECT_EQ(DecodeInt(t, "8241"), 0);
    EXPECT_EQ(DecodeInt(t, "8180"), 0);

    auto l3 = Hex("0000"), h3 = Hex("01FF");
    // The last byte covers all its values here, so the range needs no new page and the count stays
    // at 2. The value still counts through both bytes: 0105 gives 7 + 0x105 = 268.
    t.AddRange(S(l3), S(h3), 7, true, true);
    EXPECT_EQ(t.GetPageCount(), 2u);
    EXPECT_EQ(DecodeInt(t, "0105", &v), 2);
    EXPECT_EQ(v, 7 + 0x105);

    auto one = Hex("8141");
    // Taking one code out of the middle must leave its neighbours mapped.
    t.RemoveRange(S(one), S(one));
    EXPECT_EQ(DecodeInt(t, "8140"), 2);
    EXPECT_EQ(DecodeInt(t, "8142"), 2);
    EXPECT_EQ(DecodeInt(t, "8141"), 0);
    auto b81 = Hex("81");
    // A removal with a shorter code takes away every longer code that starts with it.
    t.RemoveRange(S(b81), S(b81));
    EXPECT_EQ(DecodeInt(t, "8140"), 0);
}

TEST(CmapDecoder, OverrideAndSplitting)
{
    CCmapDecoder<int> t;
    auto a = Hex("41"), b = Hex("42");
    t.AddRange(S(a), S(a), 5, false, true);
    // With the last argument false the older mapping of 41 stays, and just the free code 42 gets
    // the new value.
    t.AddRange(S(a), S(b), 9, false, false);
    int v = 0;
    EXPECT_EQ(DecodeInt(t, "41", &v), 1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(DecodeInt(t, "42", &v), 1);
    EXPECT_EQ(v, 9);

    CCmapDecoder<int> u;
    auto l = Hex("0000"), h = Hex("00FF"), il = Hex("0010"), ih = Hex("0020");
    u.AddRange(S(l), S(h), 100, true, true);
    // The inner range may not replace anything, yet it forces the full range into a page of its
    // own. The loop checks that the split keeps each value at 100 plus the last byte: at both ends
    // of the inner range, inside it and outside it.
    u.AddRange(S(il), S(ih), 7, true, false);
    EXPECT_EQ(u.GetPageCount(), 2u);
    for (int c : {0x00, 0x10, 0x15, 0x20, 0xFF}) {
        auto code = std::vector<unsigned char>{0, static_cast<unsigned char>(c)};
        EXPECT_EQ(u.Decode(v, S(code)), 2);
        EXPECT_EQ(v, 100 + c);
    }

    // A two-byte range below a one-byte code: the one-byte code loses its mapping.
    vorlex_test::CLogCapture log({"libdoc"}, RUV::Logging::error);
    // A byte is either a whole code or the start of a longer one, never both. The later two-byte
    // range wins, so 30 alone now counts as cut off, and 3005 gives 50 + 5.
    CCmapDecoder<int> w;
    auto x = Hex("30"), xl = Hex("3000"), xh = Hex("3010");
    w.AddRange(S(x), S(x), 1, false, true);
    w.AddRange(S(xl), S(xh), 50, true, true);
    EXPECT_TRUE(log.Contains("Code length conflict in CMap"));
    EXPECT_EQ(DecodeInt(w, "30"), -1);
    EXPECT_EQ(DecodeInt(w, "3005", &v), 2);
    EXPECT_EQ(v, 55);

    // Without increment every code of a one-byte range maps to the value.
    CCmapDecoder<double> d;
    auto z = Hex("00"), f = Hex("FF");
    d.AddRange(S(z), S(f), 250.0, false, true);
    double dv = 0;
    auto c = Hex("99");
    EXPECT_EQ(d.Decode(dv, S(c)), 1);
    EXPECT_EQ(dv, 250.0);
}

TEST(CmapDecoder, UnitWrapsAndLimits)
{
    CCmapDecoder<CResult> t;
    auto l = Hex("00"), h = Hex("01");
    // Values that are text units count in 16 bits: FFFF plus one is 0000, without spilling into
    // any other part of the result.
    t.AddRange(S(l), S(h), CResult::Unit(0xFFFF), true, true);
    CResult r;
    auto c = Hex("01");
    EXPECT_EQ(t.Decode(r, S(c)), 1);
    EXPECT_EQ(r.GetUnit(), 0x0000);

    // Codes longer than 4 bytes and ranges of unequal length are refused.
    CCmapDecoder<int> u;
    auto l5 = Hex("0000000000"), h5 = Hex("00000000FF"), h2 = Hex("00FF");
    // Both calls must leave the table as it was, which the lookup shows by finding no mapping for
    // the first byte.
    u.AddRange(S(l5), S(h5), 1, true, true);
    u.AddRange(S(l5), S(h2), 1, true, true);
    int v = 0;
    EXPECT_EQ(u.Decode(v, S(l5)), 0);

    // A table stops growing at its page limit: further ranges are logged and dropped.
    vorlex_test::CLogCapture log({"libdoc"}, RUV::Logging::error);
    CCmapDecoder<DOC::CVerticalGlyphMetric> m;
    std::size_t const nMax = CCmapDecoder<DOC::CVerticalGlyphMetric>::kMaxPages;
    // Bounds the memory that a hostile or broken CMap can claim for the largest kind of value used
    // here to less than 17 MiB of pages.
    EXPECT_LT(nMax * CCmapDecoder<DOC::CVerticalGlyphMetric>::kPageSize, (std::size_t(17) << 20));
    // The last byte stops at 7F, so no part of the range is full and each of the 65536 two-byte
    // prefixes would want a page of its own. That is what drives the table to its limit.
    auto ll = Hex("000000"), hh = Hex("FFFF7F");
    m.AddRange(S(ll), S(hh), DOC::CVerticalGlyphMetric{-1000, 500, 880}, true, true);
    EXPECT_EQ(m.GetPageCount(), nMax);
    EXPECT_TRUE(log.Contains("rest of the range dropped"));
    DOC::CVerticalGlyphMetric g;
    auto first = Hex("000010");
    // What was stored before the limit was reached stays usable. Counting up was asked for, yet
    // the metric of the seventeenth code is still the one given: such values have nothing to
    // count.
    EXPECT_EQ(m.Decode(g, S(first)), 3);
    EXPECT_EQ(g.m_dVx, 500);
}

// ---------------------------------------------------------------------------------------
// ToUnicode decoder

std::u16string Decode(CToUnicodeDecoder const& d, std::string const& hex)
{
    auto bytes = Hex(hex);
    // Decode moves the slice forward as it reads, and the check below makes sure that every byte
    // was consumed, also for codes without a mapping.
    TSlice s = S(bytes);
    RUV::CBasicString<unsigned short> text;
    d.Decode(text, s);
    EXPECT_TRUE(s.empty());
    // The units are 16 bits wide on both sides; the cast just changes the type so that the result
    // compares with u"" literals.
    return std::u16string(reinterpret_cast<char16_t const*>(text.data()), text.size());
}

void LoadToUnicode(CToUnicodeDecoder& d, std::string const& cmap, RUV::IErrorContext* pContext = nullptr)
{
    d.LoadToUnicode(Stream(cmap).get(), pContext);
}

TEST(ToUnicodeDecoder, CMapTexts)
{
    CToUnicodeDecoder d;
    // Counting up changes the last unit alone: 51 turns 0066 0066 into 0066 0067, "fg". Code 04 is
    // two past <02>, so its pair goes from U+1D400 to U+1D402. Code 99 lies in the code space but
    // has no mapping.
    LoadToUnicode(d, "1 begincodespacerange <00> <FF> endcodespacerange\n"
                     "beginbfchar <41> <0066006C> <01> <D835DC00> endbfchar\n"
                     "beginbfrange <50> <52> <00660066> <02> <04> <D835DC00> <10> <11> <D7FF> endbfrange\n");
    EXPECT_EQ(Decode(d, "41"), u"fl");
    EXPECT_EQ(Decode(d, "51"), u"fg");
    EXPECT_EQ(Decode(d, "01"), u"\U0001D400");
    EXPECT_EQ(Decode(d, "04"), u"\U0001D402");
    EXPECT_EQ(Decode(d, "99"), u"\uFFFD");
    // A range stepped into the surrogate block gives no lone surrogate.
    EXPECT_EQ(Decode(d, "1011"), u"\uD7FF\uFFFD");
    // Texts of more than one character are kept in a list, here "fl" and "ff". The three codes of
    // the range share one entry, and a surrogate pair, being a single character, takes none.
    EXPECT_EQ(d.GetStringCount(), 2);
}

TEST(ToUnicodeDecoder, CodeLengthsAndCutOffCodes)
{
    CToUnicodeDecoder d;
    LoadToUnicode(d, "begincodespacerange <0000> <FFFF> endcodespacerange\n"
                     "beginbfrange <0041> <005A> <0041> endbfrange\n");
    // The code space gives the length even for codes without a text, so 0020 is one replacement
    // character and not two. A code cut off at the end of the input gives one as well.
    EXPECT_EQ(Decode(d, "00410020"), u"A\uFFFD");
    EXPECT_EQ(Decode(d, "004200"), u"B\uFFFD");
    CToUnicodeDecoder empty;
    // With nothing loaded each byte counts as a code. Even on empty input DecodeChar adds one
    // unit, so a caller must test for the end itself.
    EXPECT_EQ(Decode(empty, "4142"), u"\uFFFD\uFFFD");
    RUV::CBasicString<unsigned short> text;
    TSlice none;
    empty.DecodeChar(text, none);
    EXPECT_EQ(text.size(), 1u);
}

TEST(ToUnicodeDecoder, SurrogatePairsCarry)
{
    // <D83DDFFE> stepped by three crosses the end of the low-surrogate block.
    CToUnicodeDecoder d;
    // D83D DFFE is U+1F7FE. Two steps on, the low surrogate would pass DFFF, so the high one must
    // go up and the result is D83E DC00, U+1F800. The second range starts at U+10FFFE and leaves
    // Unicode at its third code.
    LoadToUnicode(d, "beginbfrange <00> <03> <D83DDFFE> <10> <12> <DBFFDFFE> endbfrange");
    EXPECT_EQ(Decode(d, "00"), u"\U0001F7FE");
    EXPECT_EQ(Decode(d, "01"), u"\U0001F7FF");
    EXPECT_EQ(Decode(d, "02"), u"\U0001F800");
    EXPECT_EQ(Decode(d, "03"), u"\U0001F801");
    EXPECT_EQ(Decode(d, "11"), u"\U0010FFFF");
    EXPECT_EQ(Decode(d, "12"), u"\uFFFD");

    // Texts of several units: lone surrogates of the CMap become U+FFFD, and a final pair
    // steps with a carry.
    CToUnicodeDecoder e;
    // D83D DBFF is two high surrogates and no pair, hence two replacement characters. One step
    // turns the last unit into DC00, and the same text becomes the valid pair D83D DC00.
    // Surrogates must therefore be checked after the step, not when the CMap is loaded.
    LoadToUnicode(e, "beginbfrange <00> <01> <D83DDBFF> <10> <12> <0061D83DDFFF> endbfrange");
    EXPECT_EQ(Decode(e, "00"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Decode(e, "01"), u"\U0001F400");
    EXPECT_EQ(Decode(e, "10"), u"a\U0001F7FF");
    EXPECT_EQ(Decode(e, "12"), u"a\U0001F801");
}

TEST(ToUnicodeDecoder, StringListIsBounded)
{
    CToUnicodeDecoder d;
    std::string cmap = "beginbfchar\n";
    char line[64];
    // Two more strings than fit. All have the same text, yet each takes a place of its own, as
    // equal strings are not shared. The codes have three bytes so that there are enough of them.
    for (int i = 0; i < CToUnicodeDecoder::kMaxStrings + 2; ++i) {
        std::snprintf(line, sizeof(line), "<%06X> <00410042>\n", i);
        cmap += line;
    }
    cmap += "endbfchar\n";
    LoadToUnicode(d, cmap);
    // The first 0x10000 codes, up to 00FFFF, keep their text. The two after them end up unmapped
    // rather than pointing at a wrong entry.
    EXPECT_EQ(d.GetStringCount(), CToUnicodeDecoder::kMaxStrings);
    EXPECT_EQ(Decode(d, "000000"), u"AB");
    EXPECT_EQ(Decode(d, "00FFFF"), u"AB");
    EXPECT_EQ(Decode(d, "010000"), u"\uFFFD");
    EXPECT_EQ(Decode(d, "010001"), u"\uFFFD");
}

TEST(ToUnicodeDecoder, CidRangesThroughCollections)
{
    PDF::COrdering const* pJapan = CToUnicodeDecoder::GetOrdering(DOC::CCidSystemInfo{"Adobe", "Japan1", 6}, nullptr);
    ASSERT_NE(pJapan, nullptr);
    CToUnicodeDecoder d;
    DOC::CIdentityCmapExtractor identity;
    // The CMap gives CIDs and the collection turns these into text: code 0022 is CID 34 and 034B
    // is CID 3 * 256 + 75 = 843.
    d.LoadCmapEncoding(identity, pJapan);
    // Japan1 CID 34 is "A", 843 is HIRAGANA LETTER A, 0 has no text.
    EXPECT_EQ(Decode(d, "0022"), u"A");
    EXPECT_EQ(Decode(d, "034B"), u"\u3042");
    EXPECT_EQ(Decode(d, "0000"), u"\uFFFD");
    // A single byte cuts the two-byte code short; the decoder still answers with one replacement
    // character and consumes the byte.
    EXPECT_EQ(Decode(d, "00"), u"\uFFFD");

    // Without an ordering every code is U+FFFD, with its length known.
    CToUnicodeDecoder none;
    DOC::CIdentityCmapExtractor identity2;
    none.LoadCmapEncoding(identity2, nullptr);
    // Four bytes give two characters, which shows that the code lengths were taken over from the
    // CMap.
    EXPECT_EQ(Decode(none, "00220022"), u"\uFFFD\uFFFD");
}

TEST(ToUnicodeDecoder, CidRangesStopAtCidFFFF)
{
    PDF::COrdering const* pJapan = CToUnicodeDecoder::GetOrdering(DOC::CCidSystemInfo{"Adobe", "Japan1", 6}, nullptr);
    CToUnicodeDecoder d;
    auto lo = Hex("00000000"), hi = Hex("FFFFFFFF");
    // One range over all four-byte codes. It must neither run through four billion codes one by
    // one nor let the 16-bit CID start again from 0.
    d.AddCidRange(S(lo), S(hi), 0, pJapan);
    EXPECT_EQ(Decode(d, "00000022"), u"A");
    // CID 0x10022 would wrap to 0x22: past 0xFFFF codes have no text.
    EXPECT_EQ(Decode(d, "00010022"), u"\uFFFD");
    EXPECT_EQ(Decode(d, "FFFFFFFF"), u"\uFFFD");

    CToUnicodeDecoder e;
    auto l2 = Hex("0000"), h2 = Hex("FFFF");
    e.AddCidRange(S(l2), S(h2), 0xFFF0, pJapan);
    // 0xFFF0 + 0x20 is 0x10010. Cut to 16 bits it would be CID 0x10, which must not be looked up
    // in its place.
    EXPECT_EQ(Decode(e, "0020"), u"\uFFFD");
}

TEST(ToUnicodeDecoder, CidSystemInfoConflicts)
{
    vorlex_test::CRecordingHandler reports;
    // The Identity ordering names no character collection, so no text can be derived from its
    // CIDs. The result is null and the report names the system info that led to it.
    EXPECT_EQ(CToUnicodeDecoder::GetOrdering(DOC::CCidSystemInfo{"Adobe", "Identity", 0}, &reports), nullptr);
    ASSERT_TRUE(reports.Has(0x80310015));
    EXPECT_EQ(reports.Find(0x80310015)->Property("ordering"), "Identity");
    EXPECT_EQ(reports.Find(0x80310015)->Property("supplement"), "0");
}

// ---------------------------------------------------------------------------------------
// Font fakes

class CFakeToUnicode : public RUV::CObject, public DOC::IToUnicode {
public:
    // The map's program as plain text. Each call of OnGetCMap makes a new stream from it, so the
    // same fake can be loaded several times.
    std::string m_CMap;
    RUV::CObjectPtr<DOC::IToUnicode> m_pBase;
    // Makes the map its own base, the shortest cycle there can be. m_nCMapCalls then shows how
    // often a loader really went round.
    bool m_bSelfBase = false;
    int m_nCMapCalls = 0;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    RUV::CObjectPtr<DOC::IToUnicode> OnGetBase() override
    {
        return m_bSelfBase ? RUV::CObjectPtr<DOC::IToUnicode>(this) : m_pBase;
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override
    {
        ++m_nCMapCalls;
        return Stream(m_CMap);
    }
};

class CFakeStandardCmap : public RUV::CObject, public DOC::IStandardCmapEncoding {
public:
    std::string m_Name;
    DOC::CCidSystemInfo m_Info;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<char>& name) override { name = m_Name.c_str(); }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }
};

// An embedded CMap given as text. It can stand on any other encoding, or on itself for the cycle
// test, and its system info is set apart from the font's so that the two can disagree.
class CFakeCustomCmap : public RUV::CObject, public DOC::ICustomCmapEncoding {
public:
    std::string m_CMap;
    DOC::CCidSystemInfo m_Info;
    RUV::CObjectPtr<DOC::ICmapEncoding> m_pBase;
    bool m_bSelfBase = false;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<char>& name) override { name = "Custom"; }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetBase() override
    {
        return m_bSelfBase ? RUV::CObjectPtr<DOC::ICmapEncoding>(this) : m_pBase;
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override { return Stream(m_CMap); }
    DOC::TWritingMode OnGetWritingMode() override { return DOC::eWritingHorizontal; }
};

// The part that simple and CID fonts share. IFont is a virtual base so that the overrides here
// also serve the IFont behind the interface that a derived fake adds.
class CFakeFontBase : public RUV::CObject, public virtual DOC::IFont {
public:
    RUV::CObjectPtr<DOC::IToUnicode> m_pToUnicode;
    DOC::CGlyphMetrics<double> m_Widths;
    std::u16string m_Name;
    bool m_bEmbedded = false;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override
    {
        // The name is passed as a zero-terminated string of 16-bit units, the type is all that the
        // cast changes.
        name = reinterpret_cast<unsigned short const*>(m_Name.c_str());
    }
    void OnGetMetrics(DOC::CFontMetrics&) override {}
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>& widths) override { widths = m_Widths; }
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override { return m_pToUnicode; }
    bool OnIsEmbedded() const override { return m_bEmbedded; }
};

class CFakeCidFont : public CFakeFontBase, public DOC::ICidKeyedFont {
public:
    RUV::CObjectPtr<DOC::ICmapEncoding> m_pEncoding;
    DOC::CCidSystemInfo m_Info;
    // The default has an x of 0 for the position vector, like the adapter of the peer tests; the
    // decoder fills in half the width.
    DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> m_Vertical{DOC::CVerticalGlyphMetric{-1000, 0, 880}};

protected:
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetCmapEncoding() override { return m_pEncoding; }
    void OnGetVerticalGlyphMetrics(DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>& m) override { m = m_Vertical; }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }
    int64_t OnGetCidToGidMap(RUV::CSlice<unsigned short>) override { return -1; }
};

class CFakePredefined : public RUV::CObject, public DOC::IPredefinedSimpleEncoding {
public:
    TType m_eType = eWinAnsiEncoding;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    TType OnGetType() const override { return m_eType; }
};

class CFakeDifferences : public RUV::CObject, public DOC::IDifferenceEncoding {
public:
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> m_pBase;
    // Pairs of code and name. The names are not copied and the codes not checked, so tests should
    // use string literals and codes from 0 to 255.
    std::vector<std::pair<int, char const*>> m_Names;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> OnGetBase() override { return m_pBase; }
    void OnGetDifferences(char const** ppNames) override
    {
        for (auto const& n : m_Names)
            ppNames[n.first] = n.second;
    }
};

class CFakeSimpleFont : public CFakeFontBase, public DOC::ISimpleStreamFont {
public:
    RUV::CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
    // 0 for an ordinary font, 1 for a symbolic one.
    int m_iType = 0;

protected:
    int OnGetType() const override { return m_iType; }
    RUV::CObjectPtr<DOC::ISimpleEncoding> OnGetSimpleEncoding() override { return m_pEncoding; }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetFontFile() override { return {}; }
    TFormat OnGetFontFileFormat() const override { return eFormatNone; }
};

TEST(ToUnicodeDecoder, FontSources)
{
    // The ToUnicode map alone counts, after the maps it uses.
    RUV::CObjectPtr<CFakeToUnicode> pBase(new CFakeToUnicode);
    pBase->m_CMap = "beginbfchar <41> <0061> <42> <0062> endbfchar";
    RUV::CObjectPtr<CFakeToUnicode> pMap(new CFakeToUnicode);
    pMap->m_CMap = "beginbfchar <42> <0042> endbfchar";
    pMap->m_pBase = pBase.get();
    RUV::CObjectPtr<CFakeSimpleFont> pFont(new CFakeSimpleFont);
    pFont->m_pToUnicode = pMap.get();
    pFont->m_pEncoding = new CFakePredefined;
    CToUnicodeDecoder d;
    d.LoadFont(pFont.get(), 1, nullptr);
    // 41 comes from the base map, and 42 from the map itself, which replaces the base's "b". 43 is
    // in neither and stays without text, although the font's WinAnsiEncoding has a "C" there: once
    // a ToUnicode map exists, the encoding is not asked.
    EXPECT_EQ(Decode(d, "414243"), u"aB\uFFFD");

    // A simple non-embedded, non-symbolic font without encoding: StandardEncoding.
    RUV::CObjectPtr<CFakeSimpleFont> pPlain(new CFakeSimpleFont);
    CToUnicodeDecoder s;
    s.LoadFont(pPlain.get(), 1, nullptr);
    EXPECT_EQ(Decode(s, "41"), u"A");

    // A non-embedded symbolic font named Symbol.
    RUV::CObjectPtr<CFakeSimpleFont> pSymbol(new CFakeSimpleFont);
    // With a symbolic font StandardEncoding would be a wrong guess, so the font's name picks the
    // table: 61 is a small alpha in Symbol.
    pSymbol->m_iType = 1;
    pSymbol->m_Name = u"Symbol";
    CToUnicodeDecoder y;
    y.LoadFont(pSymbol.get(), 1, nullptr);
    EXPECT_EQ(Decode(y, "61"), u"\u03B1");
}

TEST(ToUnicodeDecoder, DifferencesHeuristic)
{
    // The same font is read under both settings. With 1, a known glyph name in the differences
    // gives the text; with 0, a code that the differences rename has no text, even 0x41, which
    // StandardEncoding maps. 0x42 is not renamed and reads as "B" both times, and an unknown name
    // never gives text.
    for (int heuristic : {0, 1}) {
        RUV::CObjectPtr<CFakeDifferences> pDiff(new CFakeDifferences);
        pDiff->m_Names = {{0x80, "A"}, {0x81, "no-such-glyph-name"}, {0x41, "B"}};
        RUV::CObjectPtr<CFakeSimpleFont> pFont(new CFakeSimpleFont);
        pFont->m_pEncoding = pDiff.get();
        CToUnicodeDecoder d;
        d.LoadFont(pFont.get(), heuristic, nullptr);
        // StandardEncoding maps neither 0x80 nor 0x81; the differences override it.
        EXPECT_EQ(Decode(d, "8081"), heuristic ? u"A\uFFFD" : u"\uFFFD\uFFFD") << heuristic;
        EXPECT_EQ(Decode(d, "4142"), heuristic ? u"BB" : u"\uFFFDB") << heuristic;
    }
}

// The Zapf Dingbats names are dingbats only in a font of the dingbats; elsewhere they,
// like every name that only numbers its glyph (a dvips bitmap font's a86), read as the
// code they stand at, a control code as nothing.
TEST(ToUnicodeDecoder, CodeNamedGlyphs)
{
    // In the font T3 the name a86 at code 0x56 reads as "V", the character of the code, whatever
    // number the name has. In the second font the same name is a dingbat, and the subset prefix
    // before the plus sign must not hide the font's name. Code 01 is a control character and ends
    // as U+FFFD.
    struct SCase {
        char16_t const* szFont;
        char const* szCodes;
        std::u16string expected;
    } const cases[] = {
        {u"T3", "564142A901", u"VAB\u00A9\uFFFD"},
        {u"ABCDEF+ZapfDingbats", "564142", u"\u2771\u2666\u2767"},
    };
    for (auto const& c : cases) {
        RUV::CObjectPtr<CFakeDifferences> pDiff(new CFakeDifferences);
        pDiff->m_Names = {{0x56, "a86"}, {0x41, "a111"}, {0x42, "a108"}, {0xA9, "a169"}, {0x01, "a1"}};
        RUV::CObjectPtr<CFakeSimpleFont> pFont(new CFakeSimpleFont);
        pFont->m_Name = c.szFont;
        pFont->m_pEncoding = pDiff.get();
        CToUnicodeDecoder d;
        d.LoadFont(pFont.get(), 0, nullptr);
        EXPECT_EQ(Decode(d, c.szCodes), c.expected);
    }
}

TEST(ToUnicodeDecoder, BaseCyclesEnd)
{
    vorlex_test::CLogCapture log({"libdoc"}, RUV::Logging::error);
    RUV::CObjectPtr<CFakeToUnicode> pSelf(new CFakeToUnicode);
    pSelf->m_CMap = "beginbfchar <41> <0061> endbfchar";
    pSelf->m_bSelfBase = true;
    CToUnicodeDecoder d;
    d.LoadToUnicode(pSelf.get(), nullptr);
    // The map is read once and keeps its own mappings; the second visit is noticed, logged and
    // ends the walk.
    EXPECT_EQ(pSelf->m_nCMapCalls, 1);
    EXPECT_EQ(Decode(d, "41"), u"a");
    EXPECT_TRUE(log.Contains("Cycle"));

    // A long chain stops at the bound.
    std::vector<RUV::CObjectPtr<CFakeToUnicode>> chain;
    // Each map is different from the others, so a check for repeated maps does not help here and
    // only the depth limit ends the walk. The calls are summed over the whole chain to show
    // exactly where it stopped.
    for (int i = 0; i < 1000; ++i) {
        chain.emplace_back(new CFakeToUnicode);
        chain.back()->m_CMap = "beginbfchar <41> <0061> endbfchar";
        if (i > 0)
            chain[i - 1]->m_pBase = chain[i].get();
    }
    CToUnicodeDecoder e;
    e.LoadToUnicode(chain[0].get(), nullptr);
    int nCalls = 0;
    for (auto const& p : chain)
        nCalls += p->m_nCMapCalls;
    EXPECT_EQ(nCalls, CToUnicodeDecoder::kMaxBaseDepth);

    // The same for CMap encodings, in both decoders.
    RUV::CObjectPtr<CFakeCustomCmap> pCmap(new CFakeCustomCmap);
    pCmap->m_CMap = "begincidchar <0022> 34 endcidchar";
    pCmap->m_Info = DOC::CCidSystemInfo{"Adobe", "Japan1", 6};
    pCmap->m_bSelfBase = true;
    CToUnicodeDecoder f;
    f.LoadCmapEncoding(pCmap.get(), pCmap->m_Info, nullptr);
    EXPECT_EQ(Decode(f, "0022"), u"A");
    DOC::CWidthsDecoder w;
    DOC::CGlyphMetrics<double> widths(1000.0);
    w.LoadCmapEncoding(pCmap.get(), widths, nullptr);
    auto code = Hex("0022");
    TSlice s = S(code);
    // CID 34 has no width of its own, so the default comes back, which shows that the loading
    // ended and the code is known.
    EXPECT_EQ(w.DecodeChar(s), 1000.0);
}

TEST(ToUnicodeDecoder, CidFontsAndSystemInfo)
{
    // The font's collection decides about the text, and an encoding with the Identity ordering
    // goes with any font. Two Identity orderings leave no collection to look in. Japan1 against
    // GB1 is a real conflict: it is reported and gives no text, since the same CID means different
    // characters in the two.
    struct {
        DOC::CCidSystemInfo m_Font;
        DOC::CCidSystemInfo m_Encoding;
        char const* m_szName; // standard CMap name, or null for an embedded one
        std::u16string m_Expected;
        TPDFErrorCode m_Report;
    } const cases[] = {
        {{"Adobe", "Japan1", 6}, {"Adobe", "Identity", 0}, "Identity-H", u"A", 0},
        {{"Adobe", "Identity", 0}, {"Adobe", "Identity", 0}, "Identity-H", u"\uFFFD", 0x80310015},
        {{"Adobe", "Japan1", 6}, {"Adobe", "GB1", 5}, nullptr, u"\uFFFD", 0x80310014},
        {{"Adobe", "Korea1", 2}, {"Adobe", "Identity", 0}, nullptr, u"A", 0},
    };
    for (auto const& c : cases) {
        RUV::CObjectPtr<CFakeCidFont> pFont(new CFakeCidFont);
        pFont->m_Info = c.m_Font;
        if (c.m_szName) {
            auto* p = new CFakeStandardCmap;
            p->m_Name = c.m_szName;
            p->m_Info = c.m_Encoding;
            pFont->m_pEncoding = p;
        } else {
            auto* p = new CFakeCustomCmap;
            // CID 34 is "A" in Japan1, 34 in Korea1 too.
            p->m_CMap = "begincidchar <0022> 34 endcidchar";
            p->m_Info = c.m_Encoding;
            pFont->m_pEncoding = p;
        }
        vorlex_test::CRecordingHandler reports;
        CToUnicodeDecoder d;
        d.LoadFont(pFont.get(), 1, &reports);
        EXPECT_EQ(Decode(d, "0022"), c.m_Expected) << c.m_Font.m_Ordering.data();
        if (c.m_Report) {
            // Fatal, since the properties are read through the pointer that Find returns for this
            // code.
            ASSERT_TRUE(reports.Has(c.m_Report)) << c.m_Font.m_Ordering.data();
            if (c.m_Report == 0x80310014) {
                EXPECT_EQ(reports.Find(c.m_Report)->Property("property"), "ordering");
                EXPECT_EQ(reports.Find(c.m_Report)->Property("font"), "Japan1");
                EXPECT_EQ(reports.Find(c.m_Report)->Property("encoding"), "GB1");
            }
        } else {
            EXPECT_TRUE(reports.m_records.empty()) << reports.Dump();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Widths and vertical metrics

double Width(DOC::CWidthsDecoder& d, std::string const& hex)
{
    auto code = Hex(hex);
    TSlice s = S(code);
    // DecodeChar consumes exactly one code, so the check below also fails when a test passes more
    // bytes than the code has.
    double w = d.DecodeChar(s);
    EXPECT_TRUE(s.empty()) << hex;
    return w;
}

TEST(WidthsDecoder, SimpleFontWidths)
{
    RUV::CObjectPtr<CFakeSimpleFont> pFont(new CFakeSimpleFont);
    pFont->m_Widths = DOC::CGlyphMetrics<double>(0.0);
    double const values[] = {250, 300};
    pFont->m_Widths.AddExplicitRange(32, 2, values);
    // The range has far more entries than there are one-byte codes; the decoder must take what
    // falls on 60 to FF and ignore the rest.
    pFont->m_Widths.AddConstantRange(0x60, 1000000, 700); // reaches past 0xFF
    DOC::CWidthsDecoder d;
    d.LoadFont(pFont.get(), nullptr);
    EXPECT_EQ(Width(d, "20"), 250);
    EXPECT_EQ(Width(d, "21"), 300);
    // 41 lies in neither range and gets the default of 0.
    EXPECT_EQ(Width(d, "41"), 0);
    EXPECT_EQ(Width(d, "FF"), 700);
    RUV::CBuffer<double> all;
    auto text = Hex("202141");
    TSlice s = S(text);
    d.Decode(all, s);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], 300);
}

TEST(WidthsDecoder, CidRanges)
{
    DOC::CGlyphMetrics<double> widths(500.0);
    widths.AddConstantRange(0, 100, 1000);
    double const explicitWidths[] = {111, 222, 333};
    // The widths are set by CID and the codes reach them through their range: 8140 is CID 633 with
    // 111, 8142 is 635 with 333, and 8143 is 636, one past the list, with the default 500. In the
    // first range, 0063 is CID 99, the last one with 1000.
    widths.AddExplicitRange(633, 3, explicitWidths);
    DOC::CWidthsDecoder d;
    auto l = Hex("0000"), h = Hex("00FF"), l2 = Hex("8140"), h2 = Hex("817E");
    d.AddCidRange(S(l), S(h), 0, widths);
    d.AddCidRange(S(l2), S(h2), 633, widths);
    EXPECT_EQ(Width(d, "0000"), 1000);
    EXPECT_EQ(Width(d, "0063"), 1000);
    EXPECT_EQ(Width(d, "0064"), 500);
    EXPECT_EQ(Width(d, "8140"), 111);
    EXPECT_EQ(Width(d, "8142"), 333);
    EXPECT_EQ(Width(d, "8143"), 500);

    // The first byte varies: <0100> starts at CID 256.
    DOC::CGlyphMetrics<double> w2(500.0);
    w2.AddConstantRange(256, 1, 42);
    DOC::CWidthsDecoder e;
    auto l3 = Hex("0000"), h3 = Hex("01FF");
    e.AddCidRange(S(l3), S(h3), 0, w2);
    EXPECT_EQ(Width(e, "0100"), 42);
    EXPECT_EQ(Width(e, "0000"), 500);

    // Notdef ranges answer codes no CID range has.
    auto n = Hex("9000"), nh = Hex("90FF");
    // All codes of a notdef range share one CID instead of counting up, so 9010 has the width of
    // CID 256 just as 9000 has.
    e.AddNotdefRange(S(n), S(nh), 256, w2);
    EXPECT_EQ(Width(e, "9010"), 42);

    // Cut-off and unknown codes throw.
    auto cut = Hex("01");
    TSlice s = S(cut);
    try {
        // Where the text decoder puts a replacement character, the width decoder throws, so a
        // caller must be ready for the error. The slice is left where it was, as its size of 1
        // shows afterwards.
        e.DecodeChar(s);
        ADD_FAILURE();
    } catch (RUV::CError* pError) {
        EXPECT_EQ(pError->GetCode(), 0x80310002u);
        delete pError;
    }
    EXPECT_EQ(s.size(), 1u);
    auto unknown = Hex("7777");
    s = S(unknown);
    EXPECT_EQ(ThrownCode([&] { e.DecodeChar(s); }), 0x80310002u);
}

TEST(WidthsDecoder, CidRangesStopAtCidFFFF)
{
    DOC::CGlyphMetrics<double> widths(1000.0);
    // CID 0 gets a width of 0, unlike the default of 1000, so the checks below can tell a fallback
    // to the notdef glyph from a fallback to the default.
    widths.AddConstantRange(0, 1, 0.0);
    widths.AddConstantRange(5, 1, 555.0);
    DOC::CWidthsDecoder d;
    auto lo = Hex("00000000"), hi = Hex("FFFFFFFF");
    d.AddCidRange(S(lo), S(hi), 0, widths);
    EXPECT_EQ(Width(d, "00000005"), 555);
    // CID 0x10005 would wrap to 5; past 0xFFFF codes take the notdef width.
    EXPECT_EQ(Width(d, "00010005"), 0);
    EXPECT_EQ(Width(d, "FFFFFFFF"), 0);
    // Codes over 4 bytes are refused.
    DOC::CWidthsDecoder e;
    auto l5 = Hex("0000000000"), h5 = Hex("00000000FF");
    e.AddCidRange(S(l5), S(h5), 0, widths);
    TSlice s = S(l5);
    EXPECT_EQ(ThrownCode([&] { e.DecodeChar(s); }), 0x80310002u);
}

TEST(WidthsDecoder, CustomCmapOverIdentity)
{
    RUV::CObjectPtr<CFakeStandardCmap> pIdentity(new CFakeStandardCmap);
    // The name is enough for the decoder to find the ranges of the base CMap; the system info
    // plays no part in the widths.
    pIdentity->m_Name = "Identity-H";
    RUV::CObjectPtr<CFakeCustomCmap> pCustom(new CFakeCustomCmap);
    pCustom->m_CMap = "begincidchar <0041> 7 endcidchar";
    pCustom->m_pBase = pIdentity.get();
    RUV::CObjectPtr<CFakeCidFont> pFont(new CFakeCidFont);
    pFont->m_pEncoding = pCustom.get();
    pFont->m_Widths = DOC::CGlyphMetrics<double>(1000.0);
    pFont->m_Widths.AddConstantRange(7, 1, 700);
    DOC::CWidthsDecoder d;
    d.LoadFont(pFont.get(), nullptr);
    // The embedded CMap moves 0041 to CID 7 and leaves the other codes to the base. 0042 is then
    // CID 66 with the default width, and 0007 reaches CID 7 through Identity, so two codes share
    // one width.
    EXPECT_EQ(Width(d, "0041"), 700);
    EXPECT_EQ(Width(d, "0042"), 1000);
    EXPECT_EQ(Width(d, "0007"), 700);
}

TEST(VerticalMetricsDecoder, Metrics)
{
    RUV::CObjectPtr<CFakeStandardCmap> pIdentity(new CFakeStandardCmap);
    pIdentity->m_Name = "Identity-V";
    RUV::CObjectPtr<CFakeCidFont> pFont(new CFakeCidFont);
    pFont->m_pEncoding = pIdentity.get();
    pFont->m_Widths = DOC::CGlyphMetrics<double>(1000.0);
    pFont->m_Widths.AddConstantRange(10, 1, 600);
    pFont->m_Vertical.AddConstantRange(20, 2, DOC::CVerticalGlyphMetric{-900, 300, 800});
    DOC::CVerticalMetricsDecoder d;
    d.LoadFont(pFont.get(), nullptr);
    // Where the font gives no vertical entry, the x of the position vector is half the glyph's
    // width: 500 for the default of 1000 and 300 for CID 10 with 600. CIDs 20 and 21 have entries
    // of their own, which are used unchanged.
    struct {
        char const* m_szCode;
        DOC::CVerticalGlyphMetric m_Expected;
    } const cases[] = {
        {"0005", {-1000, 500, 880}},
        {"000A", {-1000, 300, 880}},
        {"0014", {-900, 300, 800}},
        {"0015", {-900, 300, 800}},
        {"FFFF", {-1000, 500, 880}},
    };
    for (auto const& c : cases) {
        auto code = Hex(c.m_szCode);
        TSlice s = S(code);
        DOC::CVerticalGlyphMetric m;
        d.DecodeChar(s, m);
        EXPECT_EQ(m, c.m_Expected) << c.m_szCode;
    }
    RUV::CBuffer<DOC::CVerticalGlyphMetric> all;
    auto text = Hex("0005000A0014");
    TSlice s = S(text);
    d.Decode(all, s);
    EXPECT_EQ(all.size(), 3u);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The predefined CMaps against the CMap files of poppler-data

namespace cmapfiles {

// Key: the code's length in the top byte, then its bytes big-endian (codes up to 3
// bytes; longer ones are counted apart).
using TCodeMap = std::unordered_map<uint32_t, int>;
// One key for all codes of three or more bytes, which Expand lumps together. Its top byte FF is a
// length that no code has, so it cannot meet the key of a shorter code.
constexpr uint32_t kLonger = 0xFF000000u;

// Every code of the entry with its CID (CID ranges count up, last byte fastest).
void Expand(CCmapEntry const& e, TCodeMap& cids, TCodeMap& notdefs)
{
    // Expects a CID or a notdef range; any entry that is not a CID range lands in the notdef map,
    // so callers filter the other kinds out.
    TCodeMap& target = e.m_eType == CCmapEntry::eCidRange ? cids : notdefs;
    bool const bIncrement = e.m_eType == CCmapEntry::eCidRange;
    std::string code(reinterpret_cast<char const*>(e.m_Low.data()), e.m_Low.size());
    int cid = e.m_iCid;
    // Two-byte ranges have at most 0x10000 codes, so the bound never cuts them short. It stops
    // ranges of longer codes, which can hold billions.
    for (int n = 0; n < 0x20000; ++n) {
        uint32_t key = static_cast<uint32_t>(code.size()) << 24;
        // <8140> becomes 0x02008140. The length in the top byte keeps <41> and <0041> apart, which
        // would otherwise be the same number.
        for (unsigned char b : code)
            key = (key & 0xFF000000u) | ((key << 8) & 0x00FFFFFFu) | b;
        // A later entry replaces an earlier one with the same code, so the order in which entries
        // are expanded decides the result, as it does in the decoders.
        target[code.size() > 2 ? kLonger : key] = cid;
        if (bIncrement)
            ++cid;
        // The next code of the multi-dimensional range.
        std::size_t i = code.size();
        // Works like an odometer with limits of its own for each byte: in the range 8140 to 827E,
        // 817E is followed by 8240, not by 817F. When the first byte has run out too, the range is
        // done. The casts matter because char may be signed and bytes from 80 on would then
        // compare as negative.
        while (i > 0) {
            --i;
            if (static_cast<unsigned char>(code[i]) < e.m_High[i]) {
                code[i] = static_cast<char>(static_cast<unsigned char>(code[i]) + 1);
                break;
            }
            code[i] = static_cast<char>(e.m_Low[i]);
            if (i == 0)
                return;
        }
    }
}

std::string FindFile(std::string const& name)
{
    // The folders are tried in this order and the first hit counts. An empty result means that
    // none of them has the file.
    for (char const* szDir : {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Korea1", "Adobe-KR", "Adobe-Japan2"}) {
        std::string const path = std::string("/usr/share/poppler/cMap/") + szDir + "/" + name;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return path;
        }
    }
    return std::string();
}

std::string ReadFile(std::string const& path)
{
    // A file that cannot be opened gives an empty text, which LoadFile turns into a test failure.
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// The file's entries after those of the file it names with usecmap.
void LoadFile(std::string const& name, TCodeMap& cids, TCodeMap& notdefs, int nDepth = 0)
{
    // The parser skips usecmap, so the base file is loaded here, and before the file's own
    // entries, so that these can replace those of the base.
    std::string const text = ReadFile(FindFile(name));
    ASSERT_FALSE(text.empty()) << name;
    std::size_t const use = text.find(" usecmap");
    // The depth limit ends a chain of files that name each other in a circle.
    if (use != std::string::npos && nDepth < 4) {
        // In "/90ms-RKSJ-H usecmap" the name lies between the last slash before the keyword and
        // the blank in front of it.
        std::size_t const slash = text.rfind('/', use);
        LoadFile(text.substr(slash + 1, use - slash - 1), cids, notdefs, nDepth + 1);
    }
    RUV::CObjectPtr<CCmapParser> pParser(new CCmapParser(Stream(text).get(), nullptr));
    for (CCmapEntry e = pParser->GetNext(); e; e = pParser->GetNext()) {
        if (e.m_eType == CCmapEntry::eCidRange || e.m_eType == CCmapEntry::eNotdefRange)
            Expand(e, cids, notdefs);
    }
}

} // namespace cmapfiles

TEST(CmapExtractors, PredefinedCMapsMatchPopplerData)
{
    // One well-known file stands for the whole package. If it is there, a missing file of any
    // other CMap is a failure and not a reason to skip.
    if (cmapfiles::FindFile("90ms-RKSJ-H").empty())
        GTEST_SKIP() << "poppler-data is not installed (/usr/share/poppler/cMap)";
    int nCompared = 0;
    int nLonger = 0;
    for (int i = 0; i < PDF::g_nStandardCMaps; ++i) {
        std::string const name = PDF::g_StandardCMap[i].m_szName;
        // The two identity CMaps are left out; the built-in identity entries have a test of their
        // own above.
        if (name == "Identity-H" || name == "Identity-V")
            continue;
        cmapfiles::TCodeMap ourCids, ourNotdefs, fileCids, fileNotdefs;
        DOC::CStandardCmapExtractor extractor(name.c_str());
        for (CCmapEntry e = extractor.GetNext(); e; e = extractor.GetNext())
            cmapfiles::Expand(e, ourCids, ourNotdefs);
        cmapfiles::LoadFile(name, fileCids, fileNotdefs);
        // The built-in records hold codes of one and two bytes; the files of the UTF-16,
        // GBK2K and CNS-EUC CMaps also have codes of three and four bytes.
        bool bLonger = false;
        for (auto* pMap : {&fileCids, &fileNotdefs}) {
            for (auto it = pMap->begin(); it != pMap->end();) {
                bLonger = bLonger || it->first == cmapfiles::kLonger;
                // erase gives the iterator after the removed element; stepping on from the erased
                // one would be invalid. The shared key has to go from the file's maps before the
                // sizes are compared.
                it = it->first == cmapfiles::kLonger ? pMap->erase(it) : std::next(it);
            }
        }
        // Counts CMaps that have longer codes, not the codes themselves.
        nLonger += bLonger ? 1 : 0;
        EXPECT_EQ(ourCids.size(), fileCids.size()) << name;
        // Compared as a truth value, so that a mismatch prints the CMap's name and not two maps
        // with thousands of entries.
        EXPECT_TRUE(ourCids == fileCids) << name;
        EXPECT_TRUE(ourNotdefs == fileNotdefs) << name;
        ++nCompared;
    }
    // Fixed numbers, so that a CMap dropped from the built-in table, or one whose longer codes
    // vanish from the files, does not go unnoticed.
    EXPECT_EQ(nCompared, 73);
    EXPECT_EQ(nLonger, 10);
}
