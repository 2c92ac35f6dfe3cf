// The Identity ToUnicode map, whose text of a CID is the code that selects it: over the
// predefined Identity-H and Identity-V CMaps, chains of predefined records, and CMaps
// embedded as streams with one- and two-byte code ranges; codes outside the ranges and
// malformed ranges. The file of pdfencoding_tounicode_fixtures.py is checked against
// pdftotext and mutool.
#include <rudadu/font/pdffont.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfdoctest;

namespace {

std::unique_ptr<CEmbeddedCMapEncoding> ParseCMap(std::string const& text)
{
    auto p = std::make_unique<CEmbeddedCMapEncoding>(CObjectPtr());
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(text.data(), text.size()));
    EXPECT_TRUE(p->CMap(pStream.get(), nullptr));
    return p;
}

std::unique_ptr<CToUnicode> Identity(CEncoding* pEncoding, char const* szName = "Identity-H")
{
    return std::unique_ptr<CToUnicode>(CToUnicode::Create(Name(szName), pEncoding, false));
}

std::u16string Text(IToUnicode const& map, int nKey)
{
    unsigned short units[16];
    unsigned long const n = map.GetUnicodes(static_cast<unsigned short>(nKey), units, 16);
    return std::u16string(units, units + std::min<unsigned long>(n, 16));
}

std::vector<std::string> Words(std::string const& text)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\f' || c == '\t' || c == '\r') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

std::string Utf8(std::u16string const& s)
{
    std::vector<unsigned short> units(s.begin(), s.end());
    units.push_back(0);
    return vorlex_test::Utf8(units.data());
}

// The first scalar of UTF-8 text (up to three bytes), 0 for anything else.
char32_t Scalar(std::string const& s)
{
    auto const* p = reinterpret_cast<unsigned char const*>(s.data());
    if (s.size() == 1)
        return p[0];
    if (s.size() == 2 && (p[0] & 0xE0) == 0xC0)
        return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    if (s.size() == 3 && (p[0] & 0xF0) == 0xE0)
        return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return 0;
}

// Two records of a chain (the named one first): the named record gives CIDs 10..12 from
// codes 8140..8142 and the base gives CIDs 8..13 from codes 9000..9005, so CIDs 10..12
// are claimed twice. The base also has an empty placeholder range, a range whose CIDs
// would pass FFFF and one-byte codes 20..7E from CID 1.
CCodeRange const kNamed2[] = {{0x8140, 0x8142, 10}};
CCodeRange const kBase1[] = {{0x00, 0x00, 0}, {0x20, 0x7E, 1}};
CCodeRange const kBase2[] = {{0x0000, 0x0010, 0xFFF8}, {0x9000, 0x9005, 8}};
CStandardCMap const kNamed = {"Test-Named", "Identity", "Test-Base", nullptr, 0, kNamed2, 1,
                              nullptr,      0,          nullptr,     0,       false};
CStandardCMap const kBase = {"Test-Base", "Identity", nullptr, kBase1, 2, kBase2, 2, nullptr, 0, nullptr, 0, false};

} // namespace

// ---------------------------------------------------------------------------------------
// Cases by encoding

TEST(PdfToUnicodeIdentity, TextOfEachCIDIsItsCode)
{
    std::unique_ptr<CEncoding> const pIdentityH(CStandardCMapEncoding::Create("Identity-H"));
    std::unique_ptr<CEncoding> const pIdentityV(CStandardCMapEncoding::Create("Identity-V"));
    CStandardCMap const* chain[] = {&kNamed, &kBase};
    CStandardCMapEncoding chained(chain, 2);
    // One-byte codes 41..5A from CID 100 and 61..7A from CID 200; two-byte codes
    // 8140..817E from CID 633 and 9000..9001 from CID 1000. Code 30 lies in the code
    // space but has no CID.
    std::unique_ptr<CEmbeddedCMapEncoding> const pEmbedded =
        ParseCMap("2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange "
                  "4 begincidrange <41> <5A> 100 <61> <7A> 200 <8140> <817E> 633 <9000> <9001> 1000 endcidrange");
    struct SCase {
        char const* szWhat;
        CEncoding* pEncoding;
        int nKey;
        std::u16string text;
    };
    SCase const cases[] = {
        {"Identity-H, ASCII", pIdentityH.get(), 0x41, u"A"},
        {"Identity-H, CJK", pIdentityH.get(), 0x4E2D, u"\u4E2D"},
        {"Identity-H, last CID", pIdentityH.get(), 0xFFFF, u"\uFFFF"},
        {"Identity-H, CID 0", pIdentityH.get(), 0, std::u16string(1, u'\0')},
        {"Identity-V, hangul", pIdentityV.get(), 0xAC00, u"\uAC00"},
        {"chain, named record wins", &chained, 10, u"\u8140"},
        {"chain, named record wins to its end", &chained, 12, u"\u8142"},
        {"chain, base before the claim", &chained, 9, u"\u9001"},
        {"chain, base after the claim", &chained, 13, u"\u9005"},
        {"chain, base one-byte range", &chained, 1, u" "},
        {"chain, base one-byte range end", &chained, 0x5F, u"~"},
        {"chain, CIDs that would pass FFFF", &chained, 0xFFF8, u""},
        {"chain, placeholder range", &chained, 0, u""},
        {"embedded, one-byte first", pEmbedded.get(), 100, u"A"},
        {"embedded, one-byte last", pEmbedded.get(), 125, u"Z"},
        {"embedded, second one-byte range", pEmbedded.get(), 212, u"m"},
        {"embedded, two-byte first", pEmbedded.get(), 633, u"\u8140"},
        {"embedded, two-byte last", pEmbedded.get(), 695, u"\u817E"},
        {"embedded, second two-byte range", pEmbedded.get(), 1001, u"\u9001"},
        {"embedded, between ranges", pEmbedded.get(), 126, u""},
        {"embedded, CID 0 of unmapped codes", pEmbedded.get(), 0, u""},
        {"embedded, past the last range", pEmbedded.get(), 1002, u""},
    };
    for (SCase const& c : cases) {
        std::unique_ptr<CToUnicode> const pMap = Identity(c.pEncoding);
        ASSERT_TRUE(pMap) << c.szWhat;
        EXPECT_EQ(Text(*pMap, c.nKey), c.text) << c.szWhat;
    }
    // A code outside the ranges has no CID, so no key reaches its text.
    EXPECT_EQ(pEmbedded->GetCID1(0x30), -1);
}

TEST(PdfToUnicodeIdentity, PredefinedChainsGiveBackTheirCodes)
{
    // Every key of the map is a CID that a record of the chain gives to the unit read as
    // a code; where the named record gives the CID, the code is one of its own.
    for (char const* szName : {"90ms-RKSJ-V", "UniJIS-UCS2-V", "GBK-EUC-H", "KSCms-UHC-V", "ETen-B5-H"}) {
        std::unique_ptr<CStandardCMapEncoding> const pEncoding(CStandardCMapEncoding::Create(szName));
        ASSERT_TRUE(pEncoding) << szName;
        ASSERT_GE(pEncoding->GetChainLength(), 1) << szName;
        std::unique_ptr<CToUnicode> const pMap = Identity(pEncoding.get(), "Identity");
        CCodeRanges ranges;
        ASSERT_TRUE(pMap->GetRanges(ranges)) << szName;
        std::vector<bool> named(65536, false);
        CStandardCMap const* pNamed = pEncoding->GetChainEntry(0);
        for (auto [p, n] : {std::pair{pNamed->m_pRanges1, pNamed->m_nRanges1}, {pNamed->m_pRanges2, pNamed->m_nRanges2}})
            for (int32_t i = 0; p && i < n; ++i)
                for (int k = p[i].m_nValue; k <= p[i].m_nValue + (p[i].m_nLast - p[i].m_nFirst) && k < 65536; ++k)
                    named[static_cast<std::size_t>(k)] = true;
        auto const gives = [](CStandardCMap const* pRecord, unsigned nCode, int nCID) {
            for (auto [p, n] : {std::pair{pRecord->m_pRanges1, pRecord->m_nRanges1},
                                {pRecord->m_pRanges2, pRecord->m_nRanges2}})
                for (int32_t i = 0; p && i < n; ++i)
                    if (nCode >= p[i].m_nFirst && nCode <= p[i].m_nLast &&
                        p[i].m_nValue + static_cast<int>(nCode - p[i].m_nFirst) == nCID)
                        return true;
            return false;
        };
        int nChecked = 0;
        for (std::size_t i = 0; i < ranges.GetCount(); ++i) {
            CCodeRange const& r = ranges[i];
            for (int k = r.m_nFirst; k <= r.m_nLast; k += (k == r.m_nLast - 1 ? 1 : 7)) {
                unsigned const nCode = static_cast<uint16_t>(r.m_nValue + (k - r.m_nFirst));
                bool bGiven = false;
                for (int c = 0; c < pEncoding->GetChainLength() && !bGiven; ++c)
                    bGiven = gives(pEncoding->GetChainEntry(c), nCode, k);
                EXPECT_TRUE(bGiven) << szName << " CID " << k << " code " << nCode;
                if (named[static_cast<std::size_t>(k)]) {
                    EXPECT_TRUE(gives(pNamed, nCode, k)) << szName << " CID " << k << " code " << nCode;
                }
                ++nChecked;
            }
        }
        EXPECT_GT(nChecked, 500) << szName;
        // Sorted and without overlaps, so lookups can search.
        for (std::size_t i = 1; i < ranges.GetCount(); ++i)
            EXPECT_GT(ranges[i].m_nFirst, ranges[i - 1].m_nLast) << szName;
    }
}

TEST(PdfToUnicodeIdentity, MalformedEmbeddedRangesAreSkipped)
{
    // Built from range arrays, which keep what a stream parse would drop: a range whose
    // high code lies below its low code, two-byte and one-byte ranges whose CIDs would
    // pass FFFF, a single code 0000 and an empty one-byte placeholder; the rest maps.
    CCodeRange const one[] = {{0x00, 0x00, 5}, {0x30, 0x20, 40}, {0x41, 0x43, 0xFFFE}, {0x61, 0x62, 300}};
    CCodeRange const two[] = {{0x0000, 0x0000, 7}, {0x8150, 0x8140, 60}, {0x9000, 0x9010, 0xFFF8}, {0xA000, 0xA001, 500}};
    CEmbeddedCMapEncoding encoding(one, 4, two, 4, nullptr, 0, nullptr, 0, "Bad", false, "Identity");
    std::unique_ptr<CToUnicode> const pMap = Identity(&encoding);
    ASSERT_TRUE(pMap);
    CCodeRanges ranges;
    ASSERT_TRUE(pMap->GetRanges(ranges));
    ASSERT_EQ(ranges.GetCount(), 2u);
    EXPECT_EQ(ranges[0].m_nFirst, 300);
    EXPECT_EQ(ranges[0].m_nLast, 301);
    EXPECT_EQ(ranges[0].m_nValue, 0x61);
    EXPECT_EQ(ranges[1].m_nFirst, 500);
    EXPECT_EQ(ranges[1].m_nLast, 501);
    EXPECT_EQ(ranges[1].m_nValue, 0xA000);
    for (int nKey : {5, 7, 40, 60, 0xFFFE, 0xFFFF, 0xFFF8})
        EXPECT_EQ(Text(*pMap, nKey), u"") << nKey;
    EXPECT_TRUE(pMap->GetStringRanges().IsEmpty());

    // Two-byte ranges that claim the same CIDs: the later range in code order wins where
    // they meet.
    std::unique_ptr<CEmbeddedCMapEncoding> const pOverlap =
        ParseCMap("2 begincidrange <8140> <8145> 10 <8240> <8242> 12 endcidrange");
    std::unique_ptr<CToUnicode> const pOver = Identity(pOverlap.get());
    EXPECT_EQ(Text(*pOver, 11), u"\u8141");
    EXPECT_EQ(Text(*pOver, 12), u"\u8240");
    EXPECT_EQ(Text(*pOver, 14), u"\u8242");
    EXPECT_EQ(Text(*pOver, 15), u"\u8145");

    // An embedded CMap without ranges gives an empty map.
    std::unique_ptr<CEmbeddedCMapEncoding> const pEmpty = ParseCMap("/CMapName /Nothing def");
    std::unique_ptr<CToUnicode> const pNone = Identity(pEmpty.get());
    ASSERT_TRUE(pNone);
    EXPECT_FALSE(pNone->GetRanges(ranges));
}

TEST(PdfToUnicodeIdentity, NamesAndOtherEncodings)
{
    std::unique_ptr<CEncoding> const pIdentityH(CStandardCMapEncoding::Create("Identity-H"));
    for (char const* szName : {"Identity", "Identity-H", "Identity-V", "IdentityX"}) {
        std::unique_ptr<CToUnicode> const pMap = Identity(pIdentityH.get(), szName);
        ASSERT_TRUE(pMap) << szName;
        EXPECT_TRUE(pMap->HasUnicodes()) << szName;
        EXPECT_EQ(Text(*pMap, 0x3042), u"\u3042") << szName;
        EXPECT_EQ(pMap->EncodeEx(0x3042), 0x3042) << szName;
    }
    EXPECT_EQ(Identity(pIdentityH.get(), "Identit"), nullptr);
    EXPECT_EQ(Identity(pIdentityH.get(), "UniJIS-UCS2-H"), nullptr);
    EXPECT_EQ(Identity(nullptr), nullptr);

    // A simple encoding has no code ranges to give: the map stays empty and the encoding
    // answers.
    vorlex_test::CLogCapture log({"rudadu"});
    std::unique_ptr<CEncoding> const pWinAnsi(CEncoding::Create("WinAnsiEncoding", false));
    std::unique_ptr<CToUnicode> const pMap = Identity(pWinAnsi.get());
    ASSERT_TRUE(pMap);
    CCodeRanges ranges;
    EXPECT_FALSE(pMap->GetRanges(ranges));
    EXPECT_TRUE(log.Contains("Non standard Identity ToUnicode not implemented for encoding type."));
    EXPECT_EQ(Text(*pMap, 0x80), u"\u20AC");
}

// ---------------------------------------------------------------------------------------
// Peers

namespace {

struct SPage {
    int nPage;
    std::vector<std::string> codes;
};

class CIdentityFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (vorlex_test::Python().empty())
            GTEST_SKIP() << "no python3 for the fixture script";
        m_path = vorlex_test::ScratchPath("pdfencoding_tounicode_fixtures.pdf");
        int nStatus = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfencoding_tounicode_fixtures.py") +
                " " + vorlex_test::ShellQuote(m_path),
            &nStatus);
        ASSERT_EQ(nStatus, 0) << out;
        std::string line;
        for (char c : out) {
            if (c != '\n') {
                line += c;
                continue;
            }
            std::vector<std::string> const parts = Words(line);
            line.clear();
            if (parts.size() < 3 || parts[0] != "page")
                continue;
            SPage page{std::stoi(parts[1]), {}};
            for (std::size_t i = 2; i < parts.size(); ++i) {
                std::string bytes;
                for (std::size_t k = 0; k + 1 < parts[i].size(); k += 2)
                    bytes += static_cast<char>(std::stoi(parts[i].substr(k, 2), nullptr, 16));
                page.codes.push_back(bytes);
            }
            m_pages.push_back(page);
        }
        ASSERT_EQ(m_pages.size(), 4u);
        ASSERT_TRUE(m_document.Open(ReadStream(m_path), CTextString(), false));
    }
    void TearDown() override { m_document.Close(); }

    CType0Font* Font(int nPage)
    {
        CObjectPtr const pFont = m_document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
        return dynamic_cast<CType0Font*>(CFont::Create(&m_document, pFont));
    }
    static int CID(CType0Font* pFont, std::string const& code)
    {
        auto const* p = reinterpret_cast<unsigned char const*>(code.data());
        if (code.size() == 1)
            return pFont->GetEncoding()->GetCID1(p[0]);
        return pFont->GetEncoding()->GetCID2(static_cast<unsigned short>((p[0] << 8) | p[1]));
    }
    static unsigned short Code(std::string const& code)
    {
        auto const* p = reinterpret_cast<unsigned char const*>(code.data());
        return static_cast<unsigned short>(code.size() == 1 ? p[0] : (p[0] << 8) | p[1]);
    }
    std::string PageText(std::string const& peer, int nPage) const
    {
        std::string const n = std::to_string(nPage);
        std::string const file = vorlex_test::ShellQuote(m_path);
        return peer == "pdftotext"
                   ? vorlex_test::RunCommand("pdftotext -q -raw -f " + n + " -l " + n + " " + file + " -")
                   : vorlex_test::RunCommand("mutool draw -q -F txt -o - " + file + " " + n + " 2>/dev/null");
    }

    std::string m_path;
    std::vector<SPage> m_pages;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
};

} // namespace

// Over Identity-H and Identity-V the CID is the code, so every extractor agrees: poppler
// on both pages; mutool only where the ToUnicode name is Identity-H (it reads the plain
// name Identity byte by byte).
TEST_F(CIdentityFixture, PredefinedIdentityTextMatchesPdftotextAndMutool)
{
    int nCompared = 0;
    for (std::string const peer : {"pdftotext", "mutool"}) {
        if (!vorlex_test::HaveTool(peer))
            continue;
        for (int nPage : {1, 2}) {
            if (peer == "mutool" && nPage == 2)
                continue;
            SPage const& page = m_pages[static_cast<std::size_t>(nPage - 1)];
            CType0Font* pFont = Font(nPage);
            ASSERT_TRUE(pFont);
            std::vector<std::string> const theirs = Words(PageText(peer, nPage));
            ASSERT_EQ(theirs.size(), page.codes.size()) << peer << " page " << nPage;
            for (std::size_t i = 0; i < page.codes.size(); ++i) {
                std::u16string const ours = Text(*pFont->GetToUnicode(), CID(pFont, page.codes[i]));
                EXPECT_EQ(ours, std::u16string(1, static_cast<char16_t>(Code(page.codes[i])))) << nPage << " " << i;
                EXPECT_EQ(Utf8(ours), theirs[i]) << peer << " page " << nPage << " word " << i;
                ++nCompared;
            }
        }
    }
    if (nCompared == 0)
        GTEST_SKIP() << "neither pdftotext nor mutool is installed";
}

// Over an embedded CMap the text is the code, not the CID. Poppler shows the CIDs of the
// Identity collection as characters instead, which names the CID of each code: the key
// under which our map must hold that code. mutool gives the one-byte codes of page 3
// where a CID range starts at CID 100 but not at 200, so it is no judge here.
TEST_F(CIdentityFixture, EmbeddedCMapKeysAreTheCIDsPdftotextSees)
{
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    int nCompared = 0;
    for (int nPage : {3, 4}) {
        SPage const& page = m_pages[static_cast<std::size_t>(nPage - 1)];
        CType0Font* pFont = Font(nPage);
        ASSERT_TRUE(pFont);
        ASSERT_TRUE((*pFont)->GetEntry("Encoding")->IsStream());
        std::vector<std::string> const theirs = Words(PageText("pdftotext", nPage));
        ASSERT_EQ(theirs.size(), page.codes.size()) << nPage;
        for (std::size_t i = 0; i < page.codes.size(); ++i) {
            char32_t const nTheirCID = Scalar(theirs[i]);
            EXPECT_EQ(static_cast<int>(nTheirCID), CID(pFont, page.codes[i])) << nPage << " " << i;
            EXPECT_EQ(Text(*pFont->GetToUnicode(), static_cast<int>(nTheirCID)),
                      std::u16string(1, static_cast<char16_t>(Code(page.codes[i]))))
                << nPage << " " << i;
            ++nCompared;
        }
    }
    EXPECT_EQ(nCompared, 8);
}

// ---------------------------------------------------------------------------------------
// Work bounded by the map's data

namespace {

// A map of nLines ranges over every two-byte code, each mapping code c to U+0041 + c.
std::string RepeatedFullRanges(int nLines)
{
    std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    for (int n = 0; n < nLines; n += 100) {
        text += "100 beginbfrange\n";
        for (int i = 0; i < 100; ++i)
            text += "<0000> <FFFF> <0041>\n";
        text += "endbfrange\n";
    }
    return text + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

std::unique_ptr<CToUnicode> MapOf(std::string const& text, CEncoding* pEncoding)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(new RUV::CMemoryStream(text.data(), text.size()));
    return std::unique_ptr<CToUnicode>(CToUnicode::Create(pStream, pEncoding, false));
}

} // namespace

// Ranges said again and again cost what one range costs: under an Identity encoding the
// repeats collapse into the one range they repeat; under a simple encoding, whose codes are
// looked up one by one, the codes walked are bounded and the rest of the map is left out.
TEST(PdfToUnicodeBounds, RepeatedRangesCostWhatOneDoes)
{
    std::string const text = RepeatedFullRanges(2000);
    std::unique_ptr<CEncoding> const pIdentityH(CStandardCMapEncoding::Create("Identity-H"));
    std::unique_ptr<CToUnicode> const pIdentity = MapOf(text, pIdentityH.get());
    ASSERT_TRUE(pIdentity);
    EXPECT_EQ(Text(*pIdentity, 0), u"A");
    EXPECT_EQ(Text(*pIdentity, 1), u"B");
    CCodeRanges ranges;
    ASSERT_TRUE(pIdentity->GetRanges(ranges));
    EXPECT_LE(ranges.GetCount(), 2u);

    vorlex_test::CLogCapture log({"rudadu"});
    std::unique_ptr<CEncoding> const pWinAnsi(CEncoding::Create("WinAnsiEncoding", false));
    std::unique_ptr<CToUnicode> const pSimple = MapOf(text, pWinAnsi.get());
    ASSERT_TRUE(pSimple);
    EXPECT_EQ(Text(*pSimple, 0x41), u"\u0082");
    EXPECT_TRUE(log.Contains("The ToUnicode map's ranges hold more than 262144 codes; the rest are left out."));
    // A map of every code said four times stays whole.
    vorlex_test::CLogCapture quiet({"rudadu"});
    EXPECT_TRUE(MapOf(RepeatedFullRanges(4), pWinAnsi.get()));
    EXPECT_FALSE(quiet.Contains("The ToUnicode map's ranges hold more than"));
}
