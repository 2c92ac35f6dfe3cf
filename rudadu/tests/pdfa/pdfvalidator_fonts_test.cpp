// The validator's font checks: the CMap and ToUnicode readers and the range checks of
// embedded CMaps (also against the pairwise comparison they replace), the font dictionary
// hooks with their encodings, Differences, named and embedded CMaps and width arrays, the
// descriptor flags, font-file kinds and PDF/A-1 subsets, each called on fonts of small
// files made here.
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalidator_cmap.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;

namespace {

// The length goes to the stream explicitly, so zero bytes inside the data do not cut it short. The
// embedded font programs and whole PDF files passed through here need that.
CByteStreamPtr MemoryOf(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                 static_cast<unsigned long>(bytes.size())));
}

// Wraps the data as a PDF stream object. Length counts the data alone, not the line ends that set
// it off from the two keywords: Stream("", "\x80") announces 1 byte. The caller's dict must
// therefore not carry a Length of its own, though Length1 and the like belong there.
std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Puts the body between begincmap and endcmap of a program that is otherwise complete. With
// bDefine false the only difference is the missing defineresource line; the closing "end end"
// stays. So a test can tell a map that was merely read from one that was also defined.
std::string CMapProgram(std::string const& body, bool bDefine = true)
{
    std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
                    "/CMapName /Test def\n" +
                    body + "\nendcmap\n";
    if (bDefine)
        s += "CMapName currentdict /CMap defineresource pop\n";
    return s + "end end\n";
}

// The validator whose catalog hook runs the test's calls on the catalog's TestFonts.
class CFontTestValidator : public CValidator {
public:
    using CValidator::CValidator;
    using CValidator::m_nPartUpgradeHint;

    // Runs inside Validate, from OnCatalog, while the file is open. Checks made here come before
    // the steps Validate takes after the walk, so flags or used codes that a test sets in this
    // function are seen by the font pass.
    std::function<void(CFontTestValidator&, CObjectPtr const&)> m_run;
    // Kept for calls that need more than TestFonts. A file not built by CFontSetup has no such
    // entry, and its test reaches the fonts through the page tree from here.
    CObjectPtr m_pCatalog;
    // The whole walk instead of the test's calls.
    bool m_bWalk = false;

    // Replaces the walk at its root. Unless m_bWalk is set, the base method is not called, so what
    // m_run calls is the whole of the walk; an empty m_run leaves just the remembered catalog. Set
    // m_bWalk or m_run before Validate, since they are read during it.
    bool OnCatalog(CObjectPtr const& pCatalog) override
    {
        if (m_bWalk)
            return CValidator::OnCatalog(pCatalog);
        m_pCatalog = pCatalog;
        if (m_run)
            m_run(*this, pCatalog->GetEntry("TestFonts"));
        return true;
    }

    // Messages of the records, each as often as it was reported.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetObserver().GetCount(); ++i) {
            auto const* p = GetObserver().GetError(i);
            // A record holds a repeat count. A count of 3 yields the message three times, and a
            // count of 0 still yields it once, so that a recorded finding cannot vanish from the
            // list.
            for (int n = 0; n < std::max(1, p->m_nCount); ++n)
                out.push_back(vorlex_test::A(p->m_szMessage));
        }
        return out;
    }
    // Compares the complete text, so a message that differs in one index or number is not counted.
    // Repeats count too: an expected 1 also fails when the same finding was reported twice.
    int Count(std::string const& message) const
    {
        int n = 0;
        for (auto const& m : Messages())
            n += m == message;
        return n;
    }
    // Matches the full code. 0x80410607 and 0x00418607 are different codes here although they end
    // alike, and a test for the absence of one says nothing about the other.
    bool HasCode(TPDFErrorCode code) const
    {
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            if (GetObserver().GetError(i)->m_code == code)
                return true;
        return false;
    }
    std::string Dump() const
    {
        std::string s;
        for (auto const& m : Messages())
            s += m + "\n";
        return s;
    }
};

// A file whose catalog lists the objects 3 onwards as TestFonts.
struct CFontSetup {
    // Gives fonts[i] the object number i + 3, because the catalog is object 1 and the page tree
    // object 2. Three entries make the list "3 0 R 4 0 R 5 0 R ", so the font strings of the tests
    // must refer to each other by these numbers: a descriptor passed second is 4 0 R. Inserting an
    // entry in the middle means renumbering the references after it.
    CFontSetup(std::vector<std::string> const& fonts)
    {
        std::string list;
        for (std::size_t i = 0; i < fonts.size(); ++i)
            list += std::to_string(i + 3) + " 0 R ";
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /TestFonts [" + list + "] >>",
                                            "<< /Type /Pages /Kids [] /Count 0 >>"};
        objects.insert(objects.end(), fonts.begin(), fonts.end());
        // PDF/A requires a file identifier in the trailer. Two equal fixed strings fulfil it and
        // keep the generated bytes the same from run to run.
        m_bytes = pdfdoctest::MakePdf(objects, "1.7",
                                      "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
        m_pStream = MemoryOf(m_bytes);
    }
    // Validates with the calls; the font objects of TestFonts are made on the way.
    void Run(TPDFCompliance compliance, std::function<void(CFontTestValidator&, CObjectPtr const&)> run)
    {
        // The function must be in place before Validate, which reaches it through OnCatalog. It
        // also stays stored afterwards: a further Validate on the same validator runs it again, so
        // whatever it captures by reference has to live as long as the setup is used.
        m_validator.m_run = std::move(run);
        m_validator.Open(m_pStream.get(), CTextString(""), compliance);
        m_validator.Validate();
    }
    // Takes a zero-based index into TestFonts, not an object number: Font(3) is object 6. Create
    // is given the same document and dictionary as the validation used, which is how the tests
    // read back the flags set there. m_fonts must have been filled by the run first.
    CFont* Font(int i) { return CFont::Create(&m_document, m_fonts->GetAt(i)); }

    // The order of the members is the order of their construction. m_document takes the address of
    // m_handler and m_validator that of m_document, so each must follow what it points to.
    // Destruction runs backwards: the font list goes first, then the validator, the document, the
    // handler, the stream and its bytes.
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
    CFontTestValidator m_validator{&m_document};
    // Null until the function given to Run assigns it. A test with its own function has to do that
    // itself when it wants to call Font afterwards.
    CObjectPtr m_fonts;
};

// Runs OnFont on the first listed object (the others are what it refers to) and keeps
// the list.
void ValidateFonts(CFontSetup& setup, TPDFCompliance compliance)
{
    // Only index 0 is passed to OnFont. Descriptors, descendants, CMaps and font files listed
    // after it are reached through the references in the first font, as in a real file. A test
    // with several independent fonts must call Run with a function of its own.
    setup.Run(compliance, [&setup](CFontTestValidator& v, CObjectPtr const& pFonts) {
        setup.m_fonts = pFonts;
        v.OnFont(pFonts->GetAt(0));
    });
}

// The pairwise comparisons the range checks replaced: the reference for the sweep.
std::vector<TCMapRangeFinding> PairwiseRanges(CCMapRanges const& c1, CCMapRanges const& c2, CCMapRanges const& m1,
                                              CCMapRanges const& m2)
{
    // The order of the findings is part of the result, since the test compares whole vectors:
    // overlaps among the one-byte ranges, overlaps among the two-byte ranges, conflicts between
    // the two lists, then uncovered one-byte and uncovered two-byte mappings.
    std::vector<TCMapRangeFinding> out;
    for (CCMapRanges const* p : {&c1, &c2})
        for (uint64_t i = 0; i < p->size(); ++i)
            for (uint64_t j = i + 1; j < p->size(); ++j)
                if ((*p)[i].m_nLast >= (*p)[j].m_nFirst && (*p)[j].m_nLast >= (*p)[i].m_nFirst) {
                    // At most one finding for range i, however many later ranges it meets. Three
                    // ranges that all overlap each other give two findings, one for the first and
                    // one for the second; the last has no later partner and yields none.
                    out.push_back(TCMapRangeFinding::eOverlap);
                    break;
                }
    // A one-byte code and the first byte of a two-byte code must not be confusable, so the high
    // bytes of the two-byte range are compared with the one-byte range. <8140> to <9FFC> has first
    // bytes 0x81 to 0x9F: it conflicts with <00> to <81> but not with <00> to <80>. Each two-byte
    // range is reported once at most.
    for (uint64_t r = 0; r < c2.size(); ++r)
        for (uint64_t s = 0; s < c1.size(); ++s)
            if ((c2[r].m_nFirst >> 8) <= c1[s].m_nLast && (c2[r].m_nLast >> 8) >= c1[s].m_nFirst) {
                out.push_back(TCMapRangeFinding::eConflict);
                break;
            }
    // A mapping has to lie inside one single code space range. With ranges 00-0F and 10-1F a
    // mapping 08-18 is uncovered, though the two together hold each of its codes. An empty code
    // space leaves every mapping uncovered.
    auto contained = [&](CCMapRanges const& space, CCMapRanges const& maps) {
        for (uint64_t m = 0; m < maps.size(); ++m) {
            bool bIn = false;
            for (uint64_t r = 0; r < space.size() && !bIn; ++r)
                bIn = maps[m].m_nFirst >= space[r].m_nFirst && space[r].m_nLast >= maps[m].m_nLast;
            if (!bIn)
                out.push_back(TCMapRangeFinding::eUncovered);
        }
    };
    contained(c1, m1);
    contained(c2, m2);
    return out;
}

// Whether the program reaches its defineresource, and how many one-byte mappings it has.
bool Defines(std::string const& program, uint64_t* pMappings1 = nullptr)
{
    // The verdict comes from m_pCMap and not from the result of Parse. The mapping count is
    // written in either case, so it may describe a program that broke off halfway.
    CCMapParser parser(MemoryOf(program));
    parser.Parse();
    if (pMappings1)
        *pMappings1 = parser.m_mappings1.size();
    return RUV::IsObjectAddress(parser.m_pCMap.get());
}

} // namespace

// ---------------------------------------------------------------------------------------
// CMap readers and range checks

TEST(PdfValidatorCMap, ReadsRangesAndMappingsByLength)
{
    // One program with blocks of several code lengths. One-byte and two-byte entries go to
    // separate lists, while the four-byte code space and the notdef range must leave those lists
    // alone: the sizes of 1 expected below would otherwise be 2.
    CCMapParser parser(MemoryOf(CMapProgram("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
                                            "1 begincidchar <41> 7 endcidchar\n"
                                            "1 begincidrange <8140> <817E> 100 endcidrange\n"
                                            "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
                                            "1 beginnotdefrange <00> <1F> 1 endnotdefrange\n"
                                            "/90ms-RKSJ-H usecmap")));
    EXPECT_TRUE(parser.Parse());
    ASSERT_TRUE(RUV::IsObjectAddress(parser.m_pCMap.get()));
    EXPECT_TRUE(parser.m_pCMap->IsDictionary());
    ASSERT_EQ(parser.m_codeSpace1.size(), 1u);
    EXPECT_EQ(parser.m_codeSpace1[0].m_nFirst, 0);
    EXPECT_EQ(parser.m_codeSpace1[0].m_nLast, 0x80);
    ASSERT_EQ(parser.m_codeSpace2.size(), 1u);
    EXPECT_EQ(parser.m_codeSpace2[0].m_nFirst, 0x8140);
    // A code space range has no CID, so its value field repeats its first code. In a mapping the
    // same field holds the CID of the first code: 7 for <41> and 100 for <8140> below.
    EXPECT_EQ(parser.m_codeSpace2[0].m_nValue, 0x8140);
    ASSERT_EQ(parser.m_mappings1.size(), 1u);
    EXPECT_EQ(parser.m_mappings1[0].m_nValue, 7);
    ASSERT_EQ(parser.m_mappings2.size(), 1u);
    EXPECT_EQ(parser.m_mappings2[0].m_nLast, 0x817E);
    EXPECT_EQ(parser.m_mappings2[0].m_nValue, 100);
    EXPECT_EQ(parser.m_usedCMap, "90ms-RKSJ-H");
}

TEST(PdfValidatorCMap, MalformedBlocksEndTheProgramBeforeItsDefinition)
{
    // Each body is wrapped in a complete program with its defineresource line. If the definition
    // is not reached, the cause is therefore the body and not the frame around it.
    struct {
        char const* szBody;
    } const cases[] = {
        {"3 begincidrange <00> <0F> 1 <10> <1F> 20 endcidrange"}, // count 3, two entries
        {"1 begincodespacerange <00> <0000> endcodespacerange"},   // unequal lengths
        {"1 begincidchar <41> 70000 endcidchar"},                  // CID beyond 16 bits
        {"1 begincidchar <41> /x endcidchar"},                     // no integer
        {"1 beginbfchar <41> <0041> endbfchar"},                   // not an encoding CMap's block
        {"1 begincodespacerange <00> <FF>"},                       // end of the data in a block
    };
    for (auto const& c : cases)
        EXPECT_FALSE(Defines(CMapProgram(c.szBody))) << c.szBody;
    // The same with matching counts is read to its end.
    uint64_t nMappings = 0;
    // The counterpart of the first case: the same two entries, announced as 2 instead of 3. It
    // shows that the wrong count alone stopped that program.
    EXPECT_TRUE(Defines(CMapProgram("2 begincidrange <00> <0F> 1 <10> <1F> 20 endcidrange"), &nMappings));
    EXPECT_EQ(nMappings, 2u);
}

TEST(PdfValidatorCMap, ReadStringGivesLengthAndBigEndianCode)
{
    CCMapParser parser(MemoryOf("<8140> <41> <> <010203>"));
    PS::CScanner& scanner = parser.GetScanner();
    // Neither start value can be the result of a correct read of the first string, so a call that
    // returned true without writing both would be noticed.
    std::uint16_t nCode = 99;
    int nLength = -1;
    // ReadString works on the token the scanner is at; it does not advance by itself. Each read
    // below therefore needs its own GetToken first.
    scanner.GetToken();
    ASSERT_TRUE(parser.ReadString(nCode, nLength));
    EXPECT_EQ(nCode, 0x8140);
    EXPECT_EQ(nLength, 2);
    scanner.GetToken();
    ASSERT_TRUE(parser.ReadString(nCode, nLength));
    EXPECT_EQ(nCode, 0x41);
    scanner.GetToken();
    ASSERT_TRUE(parser.ReadString(nCode, nLength));
    // An empty string counts as read, with code 0 and length 0. A caller has to look at the length
    // to tell it from <00>.
    EXPECT_EQ(nCode, 0);
    EXPECT_EQ(nLength, 0);
    // A fresh value before the three-byte string: the call succeeds and reports length 3 but
    // leaves the code as it was, because three bytes do not fit the 16-bit code. The 5 surviving
    // below proves that no partial value is written.
    nCode = 5;
    scanner.GetToken();
    ASSERT_TRUE(parser.ReadString(nCode, nLength));
    EXPECT_EQ(nLength, 3);
    EXPECT_EQ(nCode, 5);
    // The data is used up, so there is no string at the scanner and the read fails instead of
    // repeating the previous result.
    scanner.GetToken();
    EXPECT_FALSE(parser.ReadString(nCode, nLength));
}

TEST(PdfValidatorCMap, ToUnicodeIsValidOnlyWithItsDefinition)
{
    // Uses both forms of mapping, single codes and a range whose targets are listed in an array,
    // so that the reader has to get through each of them before it reaches the definition.
    std::string const body = "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "2 beginbfchar <41> <0041> <42> <0042> endbfchar\n"
                             "1 beginbfrange <43> <45> [<0043> <0044> <0045>] endbfrange";
    CToUnicodeParser full(MemoryOf(CMapProgram(body)));
    full.Parse();
    EXPECT_TRUE(RUV::IsObjectAddress(full.m_pCMap.get()));
    // The same body without defineresource. The test looks at the missing object alone and makes
    // no demand on the result of Parse, since the mappings themselves are well formed.
    CToUnicodeParser missing(MemoryOf(CMapProgram(body, false)));
    missing.Parse();
    EXPECT_FALSE(RUV::IsObjectAddress(missing.m_pCMap.get()));
    // The block lacks its endbfchar, so the reader runs into the rest of the program while it
    // expects entries. Here Parse itself must fail, although the defineresource line is present
    // further on.
    CToUnicodeParser cut(MemoryOf(CMapProgram("1 beginbfchar <41> <0041>")));
    EXPECT_FALSE(cut.Parse());
    EXPECT_FALSE(RUV::IsObjectAddress(cut.m_pCMap.get()));
}

TEST(PdfValidatorCMap, RangeChecksOfTheEdgeCases)
{
    auto ranges = [](std::initializer_list<CCodeRange> list) {
        CCMapRanges r;
        for (auto const& x : list)
            r.push_back(x);
        return r;
    };
    CCMapRanges const none;
    using F = TCMapRangeFinding;
    // The two-byte range starts with first byte 0x81, right after the last one-byte code 0x80.
    // Neighbours are no conflict; the next check moves the end up by one to 0x81 and gets one.
    EXPECT_TRUE(CheckCMapRanges(ranges({{0, 0x80, 0}}), ranges({{0x8140, 0x9FFC, 0x8140}}), none, none).empty());
    EXPECT_EQ(CheckCMapRanges(ranges({{0, 0x81, 0}}), ranges({{0x8140, 0x9FFC, 0x8140}}), none, none),
              std::vector<F>{F::eConflict});
    // The ranges share the codes 0x8000 to 0x8FFF. The overlap belongs to the pair and is reported
    // once, not once for each of the two ranges.
    EXPECT_EQ(CheckCMapRanges(none, ranges({{0, 0x8FFF, 0}, {0x8000, 0xFFFF, 0x8000}}), none, none),
              std::vector<F>{F::eOverlap});
    // The mapping 0x10-0x30 begins below the code space 0x20-0x7F and is uncovered although it
    // ends inside; 0x41 is covered. The two-byte mapping has no two-byte code space at all, and
    // the one-byte ranges do not help it, which makes the second finding.
    EXPECT_EQ(CheckCMapRanges(ranges({{0x20, 0x7F, 0x20}}), none, ranges({{0x10, 0x30, 1}, {0x41, 0x41, 2}}),
                              ranges({{0x8140, 0x8140, 1}})),
              (std::vector<F>{F::eUncovered, F::eUncovered}));
}

// The sweep gives what comparing every pair gave, on random ranges of every shape.
TEST(PdfValidatorCMap, RangeSweepAgreesWithPairwiseComparison)
{
    // The fixed seed gives the same sequence in every run, so a round number printed by a failure
    // can be reproduced.
    std::mt19937 random(107);
    for (int round = 0; round < 300; ++round) {
        CCMapRanges c1, c2, m1, m2;
        auto fill = [&](CCMapRanges& r, int nMax, unsigned nSpan) {
            // The remainder makes 0 to nMax - 1 ranges, so empty lists occur as well: up to 5
            // one-byte and up to 11 two-byte entries in each list.
            int const n = static_cast<int>(random() % nMax);
            for (int i = 0; i < n; ++i) {
                auto const a = static_cast<std::uint16_t>(random() % nSpan);
                // Most ends lie at most 39 above the start and are cut at the top of the span:
                // with a span of 256, start 250 and 20 added give 255. One in eight is drawn
                // freely and may fall below its start, so the sweep must also agree with the
                // reference on inverted ranges.
                auto const b = static_cast<std::uint16_t>(random() % 8 == 0 ? random() % nSpan
                                                                              : std::min<unsigned>(a + random() % 40, nSpan - 1));
                r.push_back(CCodeRange{a, b, a});
            }
        };
        fill(c1, 6, 256);
        fill(c2, 12, 65536);
        fill(m1, 6, 256);
        fill(m2, 12, 65536);
        // An assertion rather than an expectation, so the first round that disagrees ends the test
        // instead of filling the log with up to 300 of them.
        ASSERT_EQ(CheckCMapRanges(c1, c2, m1, m2), PairwiseRanges(c1, c2, m1, m2)) << round;
    }
}

// 100,000 two-byte ranges, every one overlapping its successor: one finding each but the
// last, found without comparing the pairs.
TEST(PdfValidatorCMap, ManyRangesAreCheckedInOneSweep)
{
    CCMapRanges c2;
    for (int i = 0; i < 100000; ++i) {
        // The starts run through the 5,000 multiples of 13 below 65,000 and then begin again, so
        // each occurs 20 times in the list. The highest start is 64,987 and its end 65,487, which
        // still fits in 16 bits. The sweep thus gets unsorted input with many equal starts.
        auto const a = static_cast<std::uint16_t>((i * 13) % 65000);
        c2.push_back(CCodeRange{a, static_cast<std::uint16_t>(a + 500), a});
    }
    auto const findings = CheckCMapRanges(CCMapRanges(), c2, CCMapRanges(), CCMapRanges());
    // A bound rather than an exact number, as the point here is that a list of this size is
    // handled; the exact findings are compared with the reference on the small random lists above.
    EXPECT_GT(findings.size(), 99000u);
    for (auto f : findings)
        ASSERT_EQ(f, TCMapRangeFinding::eOverlap);
}

// ---------------------------------------------------------------------------------------
// Font dictionaries and encodings

TEST(PdfValidatorFonts, EachFontIsValidatedOnce)
{
    CFontSetup setup({"<< /Type /Font /Subtype /Foo /BaseFont /Helvetica >>"});
    setup.Run(ePDFA2b, [&setup](CFontTestValidator& v, CObjectPtr const& pFonts) {
        setup.m_fonts = pFonts;
        EXPECT_TRUE(v.OnFont(pFonts->GetAt(0)));
        // The repeated call still succeeds, also with the other value of the second argument, but
        // must add no second finding.
        EXPECT_TRUE(v.OnFont(pFonts->GetAt(0), false));
    });
    CFontTestValidator& v = setup.m_validator;
    std::string const unknown = "The value of the key Subtype is Foo but must be Type1 or MMType1 or TrueType or Type3 or Type0.";
    EXPECT_EQ(v.Count(unknown), 1) << v.Dump();
    CFont* const pFont = setup.Font(0);
    ASSERT_NE(pFont, nullptr);
    // Both bits of the mask have to be set, which is why the masked value is compared with the
    // mask itself and not with zero.
    EXPECT_EQ(pFont->m_nValidationFlags & 0x10000200u, 0x10000200u);
    // The mark is kept by object number as well as on the font. The font is the first listed
    // object and so has number 3.
    EXPECT_EQ(v.GetObjFlag(3) & CValidator::eObjFlagChecked, CValidator::eObjFlagChecked);

    // A new validation clears the marks: the font is checked again, once.
    setup.m_validator.Validate();
    // The records of the first run are still there, so one new finding makes 2. A total of 1 would
    // mean that the marks had survived into the second run, and 3 that the two OnFont calls in the
    // stored function had both reported.
    EXPECT_EQ(v.Count(unknown), 2) << v.Dump();
}

TEST(PdfValidatorFonts, TrueTypeDifferencesByPart)
{
    // The leading 32 numbers the names that follow it: space is 32, a12 is 33 and foo is 34. The
    // findings name these codes, so the expected texts below depend on the position of each name
    // in the array.
    std::string const font = "<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /FirstChar 32 /LastChar 34 "
                             "/Widths [250 500 500] /Encoding << /BaseEncoding /WinAnsiEncoding "
                             "/Differences [32 /space /a12 /foo] >> /FontDescriptor 4 0 R >>";
    // No number comes before the first name. Counting then starts at -1: foo is reported as
    // Differences[-1] and zork as Differences[0]. The test pins this numbering down for arrays
    // without a start code.
    std::string const noLead = "<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /FirstChar 32 /LastChar 33 "
                               "/Widths [250 500] /Encoding << /BaseEncoding /WinAnsiEncoding "
                               "/Differences [/foo /zork] >> >>";
    std::string const good = "<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /FirstChar 32 /LastChar 33 "
                             "/Widths [250 500] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [/A /B] >> >>";
    std::string const descriptor = "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 /FontBBox [0 0 1000 1000] "
                                   "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>";
    {
        // The descriptor sits at index 1 because the first font refers to it as 4 0 R. The fonts
        // are therefore at the indexes 0, 2 and 3, with object numbers 3, 5 and 6.
        CFontSetup setup({font, descriptor, noLead, good});
        setup.m_fonts = CObjectPtr();
        setup.Run(ePDFA2b, [&setup](CFontTestValidator& v, CObjectPtr const& pFonts) {
            setup.m_fonts = pFonts;
            v.OnFont(pFonts->GetAt(0));
            v.OnFont(pFonts->GetAt(2));
            v.OnFont(pFonts->GetAt(3));
        });
        CFontTestValidator& v = setup.m_validator;
        EXPECT_EQ(v.Count("The key Differences[33] has a value a12 which is prohibited."), 1) << v.Dump();
        EXPECT_EQ(v.Count("The key Differences[34] has a value foo which is prohibited."), 1) << v.Dump();
        EXPECT_EQ(v.Count("The key Differences[-1] has a value foo which is prohibited."), 1) << v.Dump();
        EXPECT_EQ(v.Count("The key Differences[0] has a value zork which is prohibited."), 1) << v.Dump();
        EXPECT_EQ(v.Count("The key Differences[1] has a value B which is prohibited."), 0);
        EXPECT_FALSE(v.HasCode(0x80410607u)) << v.Dump();
        // The flag goes with the findings: set on the font with refused names, clear on the one
        // whose names A and B are acceptable.
        EXPECT_EQ(setup.Font(0)->m_nValidationFlags & 2u, 2u);
        EXPECT_EQ(setup.Font(3)->m_nValidationFlags & 2u, 0u);
    }
    {
        // The same font under PDF/A-1b. There the Differences array as a whole is refused for this
        // non-symbolic TrueType font, so the finding concerns Encoding and not the single names.
        CFontSetup setup({font, descriptor});
        ValidateFonts(setup, ePDFA1b);
        CFontTestValidator& v = setup.m_validator;
        EXPECT_EQ(v.Count("The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding."), 1)
            << v.Dump();
        EXPECT_FALSE(v.HasCode(0x00418609u));
    }
}

TEST(PdfValidatorFonts, SymbolicTrueTypeMustNotHaveAnEncoding)
{
    // Flags 4 is the Symbolic bit of a font descriptor. The encoding named here would be
    // acceptable for a non-symbolic TrueType font; it is the combination with this flag that makes
    // the key itself forbidden.
    CFontSetup setup({"<< /Type /Font /Subtype /TrueType /BaseFont /Sym /FirstChar 32 /LastChar 32 /Widths [250] "
                      "/Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
                      "<< /Type /FontDescriptor /FontName /Sym /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                      "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
    setup.Run(ePDFA2b, [&setup](CFontTestValidator& v, CObjectPtr const& pFonts) {
        setup.m_fonts = pFonts;
        v.OnFont(pFonts->GetAt(0));
    });
    EXPECT_EQ(setup.m_validator.Count("The dictionary must not contain the key 'Encoding'."), 1)
        << setup.m_validator.Dump();
}

TEST(PdfValidatorFonts, NamedCMapsByPart)
{
    // The CMap name came into PDF later than version 1.4, on which PDF/A-1 is based. So the same
    // file is fine for part 2 and lacks an embedded CMap for part 1.
    std::string const font = "<< /Type /Font /Subtype /Type0 /BaseFont /KozMin /Encoding /UniJIS-UTF16-H "
                             "/DescendantFonts [4 0 R] >>";
    // W mixes both of its forms: code 1 with a list of widths, and the range 5 to 9 with a common
    // width. Neither may lead to a finding.
    std::string const descendant = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMin "
                                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
                                   "/W [1 [500 600] 5 9 700] >>";
    std::string const message = "The CMAP UniJIS-UTF16-H must be embedded.";
    {
        CFontSetup setup({font, descendant});
        ValidateFonts(setup, ePDFA2b);
        EXPECT_EQ(setup.m_validator.Count(message), 0) << setup.m_validator.Dump();
        // The hint stays 0 as long as nothing was refused that depends on the part. The PDF/A-1
        // run below, on an identical file, has to set it.
        EXPECT_EQ(setup.m_validator.m_nPartUpgradeHint, 0);
        EXPECT_FALSE(setup.m_validator.HasCode(0x80410603u)) << setup.m_validator.Dump();
    }
    {
        CFontSetup setup({font, descendant});
        ValidateFonts(setup, ePDFA1b);
        EXPECT_EQ(setup.m_validator.Count(message), 1) << setup.m_validator.Dump();
        EXPECT_EQ(setup.m_validator.m_nPartUpgradeHint, 3);
        EXPECT_EQ(setup.Font(0)->m_nValidationFlags & 2u, 2u);
    }
}

// An embedded CMap may cover a later supplement of the character collection than the
// CIDFont uses, never an earlier one.
TEST(PdfValidatorFonts, EmbeddedCMapSupplementAgainstTheCIDFont)
{
    // Builds a CMap stream whose supplement stands both in the stream dictionary and in the
    // program. Both come from the same string so that they agree; a difference between them would
    // be another kind of finding and would blur what this test is about.
    auto cmap = [](int nSupplement) {
        std::string const info = "/Registry (Adobe) /Ordering (Korea1) /Supplement " + std::to_string(nSupplement);
        std::string const program = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << " +
                                    info + " >> def /CMapName /Test-H def 1 begincodespacerange <00> <FF> "
                                    "endcodespacerange 1 begincidrange <20> <7E> 1 endcidrange endcmap "
                                    "CMapName currentdict /CMap defineresource pop end end";
        return "<< /Type /CMap /CMapName /Test-H /CIDSystemInfo << " + info + " >> /Length " +
               std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    };
    auto descendant = [](int nSupplement) {
        return "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Gothic /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Korea1) /Supplement " +
               std::to_string(nSupplement) + " >> >>";
    };
    std::string const font = "<< /Type /Font /Subtype /Type0 /BaseFont /Gothic /Encoding 5 0 R "
                             "/DescendantFonts [4 0 R] >>";
    // The one combination with a finding is a CMap for supplement 1 under a CIDFont of supplement
    // 2 in PDF/A-2b. The same pair passes PDF/A-1b, so the rule depends on the part and not just
    // on the numbers.
    struct SCase {
        int nFont;
        int nCMap;
        TPDFCompliance compliance;
        int nFindings;
    } const cases[] = {
        {1, 2, ePDFA2b, 0}, {2, 2, ePDFA2b, 0}, {2, 1, ePDFA2b, 1}, {2, 1, ePDFA1b, 0},
    };
    for (auto const& c : cases) {
        CFontSetup setup({font, descendant(c.nFont), cmap(c.nCMap)});
        ValidateFonts(setup, c.compliance);
        // The message gives the CMap's supplement as the value found and the CIDFont's as the one
        // wanted. For the failing case it reads "is 1 but must be 2".
        std::string const message = "The value of the key Supplement is " + std::to_string(c.nCMap) + " but must be " +
                                    std::to_string(c.nFont) + ".";
        EXPECT_EQ(setup.m_validator.Count(message.c_str()), c.nFindings)
            << "CIDFont " << c.nFont << ", CMap " << c.nCMap << "\n" << setup.m_validator.Dump();
        EXPECT_FALSE(setup.m_validator.HasCode(0x80410705u)) << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorFonts, WidthArraysAreWalkedToTheEnd)
{
    // The positions in the messages count from 1: in [1 /x] the name is W[2]. In the last case the
    // 3 starts a new entry that never gets its widths, so the finding names W[4], one place behind
    // the end of the array.
    struct {
        char const* szW;
        char const* szMessage;
    } const cases[] = {
        {"[1 /x]", "The value of the key W[2] must be of type integer or array."},
        {"[/x]", "The value of the key W[1] must be of type integer."},
        {"[1 [500] 3]", "The value of the key W[4] must be of type integer or array."},
    };
    for (auto const& c : cases) {
        CFontSetup setup({"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
                          std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDToGIDMap /Identity "
                                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W ") +
                              c.szW + " >>"});
        ValidateFonts(setup, ePDFA2b);
        EXPECT_EQ(setup.m_validator.Count(c.szMessage), 1) << c.szW << "\n" << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorFonts, IsPredefinedCMapByCompliance)
{
    CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    // Each variable starts with the opposite of what is expected. If the function were not called
    // during Validate, the checks below would fail instead of passing by accident.
    bool b2 = false, b1 = true, bNull = false, bPlain = false;
    setup.Run(ePDFA2b, [&](CFontTestValidator& v, CObjectPtr const&) {
        b2 = v.IsPredefinedCMap("UniJIS-UCS2-H");
        // A null name is asked for on purpose: the answer is true, so a font without a CMap name
        // is not reported as using an unknown one by this check.
        bNull = v.IsPredefinedCMap(nullptr);
    });
    EXPECT_TRUE(b2);
    EXPECT_TRUE(bNull);
    CFontSetup setup1({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    setup1.Run(ePDFA1b, [&](CFontTestValidator& v, CObjectPtr const&) { b1 = v.IsPredefinedCMap("UniJIS-UCS2-H"); });
    EXPECT_FALSE(b1);
    CFontSetup setup2({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    // Without PDF/A the answer still depends on the name: a well-known CMap is accepted and an
    // invented name is not. Both answers are folded into one flag.
    setup2.Run(ePDF17, [&](CFontTestValidator& v, CObjectPtr const&) {
        bPlain = v.IsPredefinedCMap("Identity-H") && !v.IsPredefinedCMap("No-Such-CMap");
    });
    EXPECT_TRUE(bPlain);
}

// ---------------------------------------------------------------------------------------
// Embedded CMaps

namespace {

// The argument is either a name such as /Identity-H or a reference to a CMap stream. The
// descendant is fixed at 4 0 R, so it must be the second object wherever this helper is used.
std::string CMapFont(std::string const& encoding)
{
    return "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding " + encoding + " /DescendantFonts [4 0 R] >>";
}

std::string const c_descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDToGIDMap /Identity "
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>";

// The extra entries go into the stream dictionary and not into the program. A CMap that builds on
// another has to say so in both places, with UseCMap in the dictionary and usecmap in the body,
// and the tests below set the two apart.
std::string CMapStream(std::string const& body, std::string const& extra = "")
{
    return Stream("/Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                  "/Supplement 0 >> " +
                      extra,
                  CMapProgram(body));
}

} // namespace

TEST(PdfValidatorFonts, EmbeddedCMapFindings)
{
    // Every faulty body breaks one rule and keeps the others, so a single message is expected. The
    // four-byte range belongs here because such ranges are not kept: the CMap then counts as one
    // without any code space. In the uncovered case the second mapping starts at <0100>, right
    // behind the last code <00FF>.
    struct {
        char const* szName;
        std::string body;
        std::string message;
        int nCount;
    } const cases[] = {
        {"sound", "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <00FF> 0 endcidrange",
         "", 0},
        {"conflicting",
         "2 begincodespacerange <00> <81> <8140> <9FFC> endcodespacerange",
         "Format error in CMap: Code space ranges must not be conflicting.", 1},
        {"overlapping", "2 begincodespacerange <0000> <8FFF> <8000> <FFFF> endcodespacerange",
         "Format error in CMap: Code space ranges must not overlap.", 1},
        {"uncovered",
         "1 begincodespacerange <0000> <00FF> endcodespacerange 2 begincidrange <0000> <00FF> 0 <0100> <01FF> 256 "
         "endcidrange",
         "Format error in CMap: Mappings in cidrange must be contained in the code space range.", 1},
        {"four-byte", "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange",
         "Format error in CMap: The CMap must define code space ranges.", 1},
        {"bad count", "3 begincidrange <00> <0F> 1 <10> <1F> 20 endcidrange",
         "Format error in CMap: CMap must be compliant to the Adobe CMap format.", 1},
    };
    for (auto const& c : cases) {
        CFontSetup setup({CMapFont("5 0 R"), c_descendant, CMapStream(c.body)});
        ValidateFonts(setup, ePDFA2b);
        CFontTestValidator& v = setup.m_validator;
        // The sound CMap has no message to look for, so it is checked by the absence of the CMap
        // format code. The font flag must follow the findings: clear here, set in each faulty
        // case.
        if (c.nCount == 0) {
            EXPECT_FALSE(v.HasCode(0x80410705u)) << c.szName << "\n" << v.Dump();
            EXPECT_EQ(setup.Font(0)->m_nValidationFlags & 2u, 0u) << c.szName;
        } else {
            EXPECT_EQ(v.Count(c.message), c.nCount) << c.szName << "\n" << v.Dump();
            EXPECT_EQ(setup.Font(0)->m_nValidationFlags & 2u, 2u) << c.szName;
        }
    }
}

TEST(PdfValidatorFonts, EmbeddedCMapUseCMap)
{
    std::string const body = "1 begincodespacerange <0000> <FFFF> endcodespacerange /90ms-RKSJ-H usecmap";
    {
        // The positive case: the program uses a predefined CMap and the dictionary names the same
        // one. Neither of the two codes that go with a wrong or a missing UseCMap may appear.
        CFontSetup setup({CMapFont("5 0 R"), c_descendant, CMapStream(body, "/UseCMap /90ms-RKSJ-H")});
        ValidateFonts(setup, ePDFA2b);
        EXPECT_FALSE(setup.m_validator.HasCode(0x80410607u)) << setup.m_validator.Dump();
        EXPECT_FALSE(setup.m_validator.HasCode(0x00418604u)) << setup.m_validator.Dump();
    }
    {
        // UseCMap points to a second CMap stream, which is sound in itself. Under PDF/A-2b it is
        // refused because an embedded CMap may build on a predefined one only.
        CFontSetup setup({CMapFont("5 0 R"), c_descendant, CMapStream(body, "/UseCMap 6 0 R"),
                          CMapStream("1 begincodespacerange <0000> <FFFF> endcodespacerange")});
        ValidateFonts(setup, ePDFA2b);
        EXPECT_EQ(setup.m_validator.Count("The value of the key UseCMap is embedded CMap but must be a predefined CMap."), 1)
            << setup.m_validator.Dump();
    }
    {
        // The program calls usecmap but the dictionary has no UseCMap. The key is optional in
        // general, so this finding has to come from comparing the dictionary with what the program
        // does.
        CFontSetup setup({CMapFont("5 0 R"), c_descendant, CMapStream(body)});
        ValidateFonts(setup, ePDFA2b);
        EXPECT_EQ(setup.m_validator.Count("The key UseCMap is required but missing."), 1) << setup.m_validator.Dump();
    }
}

// Outside PDF/A the used CMap streams are followed; a loop of two is reported once.
TEST(PdfValidatorFonts, UseCMapLoopReportedOnce)
{
    // Object 5 uses object 6 and object 6 uses object 5 again. The check must come to an end and
    // report the cycle at the font's Encoding, where the chain began, rather than once for each
    // CMap in it.
    std::string const body = "1 begincodespacerange <0000> <FFFF> endcodespacerange /Test usecmap";
    CFontSetup setup({CMapFont("5 0 R"), c_descendant, CMapStream(body, "/UseCMap 6 0 R"),
                      CMapStream(body, "/UseCMap 5 0 R")});
    ValidateFonts(setup, ePDF17);
    EXPECT_EQ(setup.m_validator.Count("The key Encoding has a value <cyclic reference> which is prohibited."), 1)
        << setup.m_validator.Dump();
}

// ---------------------------------------------------------------------------------------
// Font descriptors

TEST(PdfValidatorFonts, DescriptorFlagsAndFontFileKind)
{
    // Bit 4 is Symbolic and bit 32 Nonsymbolic, and exactly one of them must be set. 0 has neither
    // and 36 has both (32 + 4), so these two are reported, each under a code of its own.
    struct {
        int nFlags;
        TPDFErrorCode code;
    } const cases[] = {{0, 0x80410607u}, {4, 0}, {32, 0}, {36, 0x00418607u}};
    for (auto const& c : cases) {
        CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 32 /Widths [250] "
                          "/FontDescriptor 4 0 R >>",
                          "<< /Type /FontDescriptor /FontName /Foo /Flags " + std::to_string(c.nFlags) +
                              " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                              "/StemV 80 >>"});
        ValidateFonts(setup, ePDFA2b);
        std::string const message = "The value of the key Flags is " + std::to_string(c.nFlags) +
                                    " but must be either symbolic or non-symbolic.";
        // Both faults share one text apart from the number, which is why the code is checked
        // separately. In the table a code of 0 stands for a case without a finding.
        EXPECT_EQ(setup.m_validator.Count(message), c.code ? 1 : 0) << c.nFlags << "\n" << setup.m_validator.Dump();
        if (c.code) {
            EXPECT_TRUE(setup.m_validator.HasCode(c.code));
        }
    }

    // A FontFile2 under a Type 1 font: the kind finding, and the program is still read.
    CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 32 /Widths [250] "
                      "/FontDescriptor 4 0 R >>",
                      "<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                      "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>",
                      Stream("", "not a font")});
    ValidateFonts(setup, ePDFA2b);
    EXPECT_EQ(setup.m_validator.Count("The attribute FontFile2 of the font descriptor must match with the font type 1."), 1)
        << setup.m_validator.Dump();
    // The second finding for the same file: the data is no font, and this shows only if the
    // program is read in spite of the wrong key.
    EXPECT_TRUE(setup.m_validator.HasCode(0x80410701u)) << setup.m_validator.Dump();
}

TEST(PdfValidatorFonts, SubsetsUnderPdfA1NeedCharSet)
{
    // Builds the font as object 3, its descriptor as 4 and the font file as 5. The two names are
    // separate arguments because a subset tag may stand in one and be missing from the other.
    auto make = [](char const* szBase, char const* szName, char const* szExtra) {
        return std::vector<std::string>{
            std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + szBase +
                " /FirstChar 32 /LastChar 32 /Widths [250] /FontDescriptor 4 0 R >>",
            std::string("<< /Type /FontDescriptor /FontName /") + szName +
                " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                "/StemV 80 /FontFile 5 0 R " +
                szExtra + " >>",
            Stream("/Length1 3 /Length2 0 /Length3 0", "abc")};
    };
    std::string const missing = "The key CharSet is required but missing.";
    // The third case is the one to note: the tag is in the descriptor's FontName alone. The font
    // is then marked as a subset, yet a missing CharSet is not reported. Under PDF/A-2b the same
    // tagged names give neither the finding nor the mark.
    struct {
        char const* szBase;
        char const* szName;
        char const* szExtra;
        TPDFCompliance compliance;
        int nFindings;
        bool bFlag;
    } const cases[] = {
        {"ABCDEF+Foo", "ABCDEF+Foo", "", ePDFA1b, 1, true},
        {"ABCDEF+Foo", "ABCDEF+Foo", "/CharSet (/space)", ePDFA1b, 0, true},
        {"Foo", "ABCDEF+Foo", "", ePDFA1b, 0, true},
        {"Foo", "Foo", "", ePDFA1b, 0, false},
        {"ABCDEF+Foo", "ABCDEF+Foo", "", ePDFA2b, 0, false},
    };
    for (auto const& c : cases) {
        CFontSetup setup(make(c.szBase, c.szName, c.szExtra));
        ValidateFonts(setup, c.compliance);
        EXPECT_EQ(setup.m_validator.Count(missing), c.nFindings) << c.szBase << " " << c.szExtra << "\n"
                                                                   << setup.m_validator.Dump();
        // Compared as a yes or no, since the flag word holds other bits that differ between the
        // cases.
        EXPECT_EQ((setup.Font(0)->m_nValidationFlags & 0x40u) != 0, c.bFlag) << c.szBase;
    }
}

TEST(PdfValidatorFonts, FontCountAndPropertiesForTheConverter)
{
    // The second font is written out instead of using CMapFont, because its descendant is the
    // third object here and so has number 5.
    CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                      "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
                      c_descendant});
    int nCount = 0;
    CValidator::CFontPropsMap map;
    setup.Run(ePDFA2b, [&](CFontTestValidator& v, CObjectPtr const& pFonts) {
        setup.m_fonts = pFonts;
        v.OnFont(pFonts->GetAt(0));
        v.OnFont(pFonts->GetAt(1));
        // Two, not three: the CIDFont belongs to its Type0 font and is not counted on its own.
        nCount = v.GetFontCount();
        CFont* const pFont = CFont::Create(&setup.m_document, pFonts->GetAt(0));
        // The true lets the call make the record if the font has none yet. The repeated call below
        // must hand out the same record, or marks set through one pointer would be lost to the
        // other.
        CValidator::CFontProps* const pProps = v.GetFontPropsOf(pFont, true);
        ASSERT_NE(pProps, nullptr);
        pProps->Mark(65);
        EXPECT_EQ(v.GetFontPropsOf(pFont, true), pProps);
        // Taken while the validation is running and examined after it, so the map has to remain
        // usable once Validate has returned.
        v.GetFontProps(map);
    });
    EXPECT_EQ(nCount, 2);
    // The composite font was validated as well but never asked for a record, so the map holds the
    // one made for Helvetica.
    ASSERT_EQ(map.GetCount(), 1);
    CValidator::CFontProps* const pCopied = map.GetValue(map.GetBegin());
    ASSERT_NE(pCopied, nullptr);
    EXPECT_TRUE(pCopied->IsMarked(65));
    EXPECT_FALSE(pCopied->IsMarked(64));
    // A code far beyond the marked one is simply not marked. Callers may ask about any code
    // without knowing how large the record has grown.
    EXPECT_FALSE(pCopied->IsMarked(100000));
}

// ---------------------------------------------------------------------------------------
// The font pass after the walk

// A standard font without a program must be embedded only when content shows it visibly
// (the content validation sets the visible-use bit; here the test does).
TEST(PdfValidatorFontPass, MustBeEmbeddedOnlyForVisibleUse)
{
    for (bool bVisible : {false, true}) {
        CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
        setup.Run(ePDFA1b, [&setup, bVisible](CFontTestValidator& v, CObjectPtr const& pFonts) {
            setup.m_fonts = pFonts;
            v.OnFont(pFonts->GetAt(0));
            // The bit has to be set after OnFont and before the run ends, because the font pass
            // that looks at it belongs to Validate. Setting it after Run would come too late.
            if (bVisible)
                setup.Font(0)->m_nValidationFlags |= CValidator::eFontVisible;
        });
        EXPECT_EQ(setup.m_validator.Count("The font Helvetica must be embedded."), bVisible ? 1 : 0)
            << setup.m_validator.Dump();
        // The flag follows the finding: without visible use the font is neither reported nor
        // marked for embedding.
        EXPECT_EQ((setup.Font(0)->m_nValidationFlags & 0x8u) != 0, bVisible);
    }
}

TEST(PdfValidatorFontPass, ToUnicodeWithoutDefinitionByLevel)
{
    // The mapping is well formed and only defineresource is missing, so the finding cannot come
    // from a syntax error in the body.
    std::string const map = Stream("", CMapProgram("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                                   "1 beginbfchar <41> <0041> endbfchar",
                                                   false));
    std::string const message =
        "The value of the key ToUnicode is invalid but must be compliant to the ToUnicode CMap format.";
    struct {
        TPDFCompliance compliance;
        int nFindings;
    } const cases[] = {{ePDFA2b, 0}, {ePDFA2u, 1}};
    for (auto const& c : cases) {
        CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                          "/ToUnicode 4 0 R >>",
                          map});
        ValidateFonts(setup, c.compliance);
        EXPECT_EQ(setup.m_validator.Count(message), c.nFindings) << setup.m_validator.Dump();
        // Set at both levels. Level b does not ask for Unicode and reports nothing, but the font
        // still remembers that its map is unusable.
        EXPECT_EQ(setup.Font(0)->m_nValidationFlags & 0x400u, 0x400u);
    }
    // With its definition the map is valid.
    CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                      "/ToUnicode 4 0 R >>",
                      Stream("", CMapProgram("1 begincodespacerange <00> <FF> endcodespacerange"))});
    ValidateFonts(setup, ePDFA2u);
    EXPECT_EQ(setup.m_validator.Count(message), 0);
    EXPECT_EQ(setup.Font(0)->m_nValidationFlags & 0x400u, 0u);
}

// ---------------------------------------------------------------------------------------
// Embedded TrueType programs against ttx

namespace {

// The (platform, encoding) pairs of the cmap subtables ttx lists, in file order.
std::vector<std::pair<int, int>> TtxSubtables(std::string const& path)
{
    std::string const xml = vorlex_test::RunCommand("ttx -q -t cmap -o - " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::vector<std::pair<int, int>> out;
    // Searches on from n + 1, so each subtable start is met once. A file that ttx could not read
    // gives no text and therefore an empty list, which the caller treats as a failure.
    for (std::size_t n = xml.find("platformID=\""); n != std::string::npos; n = xml.find("platformID=\"", n + 1)) {
        if (xml.compare(n - 9, 9, "cmap_for ") == 0)
            continue;
        std::size_t const e = xml.find("platEncID=\"", n);
        if (e == std::string::npos)
            break;
        // The offsets skip the attribute names with their equals sign and opening quote, 12 and 11
        // characters. The conversion stops at the closing quote: platformID="3" platEncID="1"
        // becomes (3, 1).
        out.emplace_back(std::atoi(xml.c_str() + n + 12), std::atoi(xml.c_str() + e + 11));
    }
    return out;
}

} // namespace

// Subsets of Liberation Sans whose cmap subtables fontTools edited: what our check finds
// missing is what ttx shows missing, for non-symbolic fonts under PDF/A-2b (with
// Differences) and symbolic ones under PDF/A-2b and PDF/A-1b.
TEST(PdfValidatorFontFile, TrueTypeCmapSubtablesAgreeWithTtx)
{
    if (!vorlex_test::HaveTool("ttx"))
        GTEST_SKIP() << "ttx (fonttools) is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("ttcmap");
    int nStatus = 0;
    vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_fonts_fixtures.py") +
                                " " + vorlex_test::ShellQuote(dir) + " 2>/dev/null",
                            &nStatus);
    // The script needs packages that may not be installed, so a failed run skips the test instead
    // of failing it.
    if (nStatus != 0)
        GTEST_SKIP() << "python3-fonttools or fonts-liberation2 missing";
    for (char const* szName : {"cmap31.ttf", "cmap10.ttf", "cmap30.ttf", "cmap1030.ttf"}) {
        std::string const path = dir + "/" + szName;
        std::string const program = vorlex_test::ReadFile(path);
        ASSERT_FALSE(program.empty()) << szName;
        auto const subtables = TtxSubtables(path);
        ASSERT_FALSE(subtables.empty()) << szName;
        // The expectations come from what ttx lists and not from the file names. If the script
        // changes what a fixture contains, the test follows.
        auto has = [&](int p, int e) { return std::find(subtables.begin(), subtables.end(), std::make_pair(p, e)) != subtables.end(); };
        for (int nFlags : {32, 4}) {
            for (TPDFCompliance compliance : {ePDFA2b, ePDFA1b}) {
                // The non-symbolic font gets Differences, which is what brings in the demand for a
                // (3, 1) subtable under PDF/A-2b. The symbolic one gets no Encoding at all, as
                // that key would be a finding of its own.
                std::string const encoding =
                    nFlags == 32 ? "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >> " : "";
                CFontSetup setup({"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 "
                                  "/LastChar 65 /Widths [667] " +
                                      encoding + "/FontDescriptor 4 0 R >>",
                                  "<< /Type /FontDescriptor /FontName /LiberationSans /Flags " + std::to_string(nFlags) +
                                      " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                                      "/CapHeight 700 /StemV 80 /FontFile2 5 0 R >>",
                                  Stream("/Length1 " + std::to_string(program.size()), program)});
                ValidateFonts(setup, compliance);
                CFontTestValidator& v = setup.m_validator;
                auto count = [&](char const* szErr) {
                    return v.Count(std::string("The embedded TrueType font LiberationSans contains ") + szErr +
                                   " cmap entries.");
                };
                std::string const where = std::string(szName) + " flags " + std::to_string(nFlags) + " compliance " +
                                          std::to_string(compliance) + "\n" + v.Dump();
                // The program must have been readable in every combination. Otherwise the counts
                // of 0 below could mean that the cmap was never looked at.
                EXPECT_FALSE(v.HasCode(0x80410701u)) << where;
                if (nFlags == 32) {
                    bool const bPart2 = compliance == ePDFA2b;
                    EXPECT_EQ(count("no (3, 1)"), bPart2 && !has(3, 1) ? 1 : 0) << where;
                    // Reported in addition to the missing (3, 1), and only when there is no (1, 0)
                    // either. A font with just (1, 0) thus gets one finding and a font with just
                    // (3, 0) gets two.
                    EXPECT_EQ(count("no non-symbolic"), bPart2 && !has(3, 1) && !has(1, 0) ? 1 : 0) << where;
                } else if (compliance == ePDFA2b) {
                    // A symbolic font may get by with a single subtable of any kind. As soon as
                    // there are several, or none, one of them has to be (3, 0).
                    EXPECT_EQ(count("no (3, 0)"), subtables.size() != 1 && !has(3, 0) ? 1 : 0) << where;
                } else {
                    // PDF/A-1 is stricter for symbolic fonts: a second subtable is a finding even
                    // if (3, 0) is among them.
                    EXPECT_EQ(count("more than one"), subtables.size() > 1 ? 1 : 0) << where;
                }
            }
        }
    }
}

// A subset composite font over a Liberation Sans subset whose CIDSet is the single byte
// 0x80: CID 0 passes (the program has glyph 0), a CID the content shows but the set lacks
// is reported with v1 false and v2 true, and the font is marked for a new CIDSet.
TEST(PdfValidatorFontPass, CIDSetAgainstProgramAndContent)
{
    std::string const dir = vorlex_test::NewScratchFolder("cidset");
    int nStatus = 0;
    vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_fonts_fixtures.py") +
                                " " + vorlex_test::ShellQuote(dir) + " 2>/dev/null",
                            &nStatus);
    if (nStatus != 0)
        GTEST_SKIP() << "python3-fonttools or fonts-liberation2 missing";
    std::string const program = vorlex_test::ReadFile(dir + "/cmap31.ttf");
    // The font, its CIDFont, the descriptor, the program and the CIDSet are the objects 3 to 7.
    // The CIDSet has one bit for each CID, highest bit first, so 0x80 contains CID 0 and nothing
    // else.
    CFontSetup setup({"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H "
                      "/DescendantFonts [4 0 R] >>",
                      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans /CIDToGIDMap /Identity "
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 "
                      "/FontDescriptor 5 0 R >>",
                      "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 4 /FontBBox [0 0 1000 1000] "
                      "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R "
                      "/CIDSet 7 0 R >>",
                      Stream("/Length1 " + std::to_string(program.size()), program), Stream("", "\x80")});
    int nCount = 0;
    setup.Run(ePDFA2b, [&](CFontTestValidator& v, CObjectPtr const& pFonts) {
        setup.m_fonts = pFonts;
        v.OnFont(pFonts->GetAt(0));
        CFont* const pFont = setup.Font(0);
        // Marks CID 3 as shown, standing in for the content validation that does not run here. The
        // count is kept outside so that the assertion after the run can tell a font with too few
        // CIDs from one that passed.
        nCount = pFont->GetCIDCount();
        if (nCount > 3 && pFont->GetCIDSet())
            pFont->GetCIDSet()[3] = 1;
    });
    ASSERT_GT(nCount, 3) << setup.m_validator.Dump();
    CFontTestValidator& v = setup.m_validator;
    EXPECT_EQ(v.Count("The value of the CIDSet[3] of font ABCDEF+LiberationSans is false but must be true."), 1)
        << v.Dump();
    EXPECT_EQ(v.Count("The value of the CIDSet[0] of font ABCDEF+LiberationSans is true but must be false."), 0);
    // The mark is what remains on the font for a later rewrite of the set; the messages alone
    // would not carry it.
    EXPECT_EQ(setup.Font(0)->m_nValidationFlags & 0x20u, 0x20u);
}

// ---------------------------------------------------------------------------------------
// Ghostscript's PDF/A output

// Text in the standard fonts (ghostscript embeds its URW programs as CFF subsets): every
// font of the page validated, the font pass after the walk, and no font finding that counts.
TEST(PdfValidatorFontPass, GhostscriptPdfA2FontsPass)
{
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "ghostscript (gs) is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("gsfonts");
    std::string const ps = dir + "/text.ps";
    vorlex_test::WriteFile(ps, "%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                               "/Helvetica findfont 14 scalefont setfont 20 150 moveto (Hello, world) show\n"
                               "/Times-Bold findfont 12 scalefont setfont 20 120 moveto (The quick brown fox) show\n"
                               "/Courier findfont 10 scalefont setfont 20 90 moveto (jumps over 12 dogs.) show\n"
                               "showpage\n");
    for (int nPart : {1, 2}) {
        std::string const out = dir + "/gs_a" + std::to_string(nPart) + ".pdf";
        // One file for each part, with all output of the tool discarded. Success is judged by the
        // file: if none was written, the assertion on its bytes stops the test.
        vorlex_test::RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -dPDFA=" + std::to_string(nPart) +
                                " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB -sDEVICE=pdfwrite "
                                "-sOutputFile=" +
                                vorlex_test::ShellQuote(out) + " " + vorlex_test::ShellQuote(ps) + " >/dev/null 2>&1");
        std::string const bytes = vorlex_test::ReadFile(out);
        ASSERT_FALSE(bytes.empty()) << out;
        CByteStreamPtr const pStream = MemoryOf(bytes);
        CRecordingHandler handler;
        CDocument document(&handler);
        CFontTestValidator v(&document);
        int nFonts = 0;
        // The output is not made by CFontSetup and has no TestFonts, so the function ignores its
        // second argument and goes from the catalog to the resources of the first page.
        v.m_run = [&nFonts](CFontTestValidator& self, CObjectPtr const&) {
            CObjectPtr const pPage = self.m_pCatalog->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
            CObjectPtr const pFonts = pPage->GetEntry("Resources")->GetEntry("Font");
            for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i))
                ++nFonts;
            self.OnFontResources(pFonts);
        };
        ASSERT_TRUE(v.Open(pStream.get(), CTextString(""), nPart == 1 ? ePDFA1b : ePDFA2b));
        v.Validate();
        // Checked before the validator's own count, so a page written with fewer fonts shows up as
        // a change in the input and not as a fault of the count.
        EXPECT_EQ(nFonts, 3);
        EXPECT_EQ(v.GetFontCount(), 3);
        int nValidated = 0;
        // The document may hold more fonts than the page names, so only those that were both
        // validated and referenced are counted.
        for (CFont* pFont : CFont::GetDocumentFonts(&document))
            nValidated += (pFont->m_nValidationFlags & CValidator::eFontValidated) != 0 && pFont->m_bReferenced;
        EXPECT_EQ(nValidated, 3);
        for (int i = 0; i < v.GetObserver().GetCount(); ++i) {
            auto const* p = v.GetObserver().GetError(i);
            // A finding concerns fonts if its category says so or if its code belongs to the group
            // 0x8041. It fails the test only when the top bit of its code is set as well; records
            // without that bit are let through.
            bool const bFont = (p->m_nCategory & 0x100) != 0 || (p->m_code & 0xFFFF0000u) == 0x80410000u;
            EXPECT_FALSE(bFont && (p->m_code & 0x80000000u) != 0)
                << "PDF/A-" << nPart << ": " << vorlex_test::A(p->m_szMessage);
        }
    }
}

// Used codes against the ToUnicode map: an unmapped code at level u, the converter's
// shortcut at level b, and private-use values shown outside and only inside ActualText.
TEST(PdfValidatorFontPass, UnicodeOfUsedCodes)
{
    // Three situations in one map: 0x41 has an ordinary target, 0x42 (cid 66) has none, and 0x43
    // (cid 67) goes to U+E001 in the private use area.
    std::string const map = Stream("", CMapProgram("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                                   "2 beginbfchar <41> <0041> <43> <E001> endbfchar"));
    struct {
        char const* szName;
        TPDFCompliance compliance;
        bool bPrepare;
        bool bActualTextOnly;
        int nUnknown;
        int nPUA;
        bool bFlag;
    } const cases[] = {
        {"2u", ePDFA2u, false, false, 1, 0, true},      {"2b", ePDFA2b, false, false, 0, 0, false},
        {"2b prepare", ePDFA2b, true, false, 0, 0, true}, {"2a", ePDFA2a, false, false, 1, 1, true},
        {"2a inside ActualText", ePDFA2a, false, true, 0, 0, true},
    };
    for (auto const& c : cases) {
        CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                          "/ToUnicode 4 0 R >>",
                          map});
        // Has to be set before Run, as the validation reads it while it is working. It makes level
        // b examine the codes for the converter: the font gets its flag, but no finding is
        // reported.
        setup.m_validator.SetPrepareToConvert(c.bPrepare);
        int nCount = 0;
        setup.Run(c.compliance, [&](CFontTestValidator& v, CObjectPtr const& pFonts) {
            setup.m_fonts = pFonts;
            v.OnFont(pFonts->GetAt(0));
            CFont* const pFont = setup.Font(0);
            nCount = pFont->GetCIDCount();
            // Plays the part of the content validation by marking the three codes as used. The
            // size is checked first, since the array reaches only as far as the font's code count.
            if (unsigned char* pUsed = pFont->GetCIDSet(); pUsed && nCount > 0x43)
                pUsed[0x41] = pUsed[0x42] = pUsed[0x43] = 1;
            if (c.bActualTextOnly) {
                // Shown, but each code only inside an ActualText span: the record covers them, unmarked.
                CValidator::CFontProps* const pProps = v.GetFontPropsOf(pFont, true);
                // Marking the last code makes the record large enough for every code, and clearing
                // it again leaves none marked. The record then says for each used code that it was
                // not shown outside an ActualText span. Without the record the validator could not
                // know this, and the "2a" case, which has none, is reported.
                pProps->Mark(nCount - 1);
                pProps->m_used[nCount - 1] = 0;
            }
        });
        ASSERT_GT(nCount, 0x43) << c.szName;
        CFontTestValidator& v = setup.m_validator;
        EXPECT_EQ(v.Count("The Unicode for cid 66 is unknown."), c.nUnknown) << c.szName << "\n" << v.Dump();
        EXPECT_EQ(v.Count("The Unicode for cid 67 is mapped to the Unicode PUA with no ActualText entry."), c.nPUA)
            << c.szName << "\n" << v.Dump();
        EXPECT_EQ(v.Count("The Unicode for cid 65 is unknown."), 0) << c.szName;
        // The flag is set even where nothing is reported, as in the ActualText case: the map is
        // still incomplete, though the file conforms.
        EXPECT_EQ((setup.Font(0)->m_nValidationFlags & 0x800u) != 0, c.bFlag) << c.szName;
    }
}

// ---------------------------------------------------------------------------------------
// Damaged programs

namespace {

// The fixtures of pdfvalidator_fonts_fixtures.py in a fresh folder; empty when the
// script could not make them (no fontTools or fonts).
std::string FontFixtures(char const* szName)
{
    std::string const dir = vorlex_test::NewScratchFolder(szName);
    int nStatus = 0;
    vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_fonts_fixtures.py") +
                                " " + vorlex_test::ShellQuote(dir) + " >/dev/null 2>&1",
                            &nStatus);
    return nStatus == 0 ? dir : std::string();
}

// Length1 to Length3 of a PFA program: clear text up to the white space after eexec,
// the encrypted section up to the zeros of the trailer, the trailer.
std::string Type1Lengths(std::string const& program)
{
    std::size_t nClear = program.find("eexec");
    if (nClear == std::string::npos)
        return "";
    // The clear text ends behind eexec (5 characters) and the white space after it. With a single
    // line end that is 6 behind the start of the word.
    nClear += 5;
    while (nClear < program.size() && std::strchr("\r\n\t ", program[nClear]))
        ++nClear;
    // Goes back from cleartomark over the zeros and line ends, which belong to the trailer. The
    // last search is used because the word closes the program. What lies between the two marks is
    // the encrypted part, so the three lengths add up to the size of the program.
    std::size_t nEnd = program.rfind("cleartomark");
    while (nEnd > nClear && std::strchr("0\r\n ", program[nEnd - 1]))
        --nEnd;
    return "/Length1 " + std::to_string(nClear) + " /Length2 " + std::to_string(nEnd - nClear) + " /Length3 " +
           std::to_string(program.size() - nEnd);
}

} // namespace

// What the readers read around is damage: a TrueType file cut short or with loca past
// glyf (where fontTools agrees), a Type 1 program without closefile or with a glyph
// program it cannot run, a CFF font set or OpenType CFF table with an odd BlueValues
// count. Type 1 damage is reported under PDF/A; the others set 0x100 there and are
// reported in strict mode only.
TEST(PdfValidatorFontFile, DamageOfTheProgramsByKindAndMode)
{
    std::string const dir = FontFixtures("damage");
    if (dir.empty())
        GTEST_SKIP() << "python3-fonttools or the font packages are missing";
    // fontTools' own verdicts on the TrueType files.
    std::string const verdicts = vorlex_test::ReadFile(dir + "/damage.txt");
    // Looks for the file name followed by "sound". A file that the list does not mention counts as
    // damaged.
    auto soundForFontTools = [&](std::string const& file) {
        return verdicts.find(file + " sound") != std::string::npos;
    };
    // Each kind of program comes with a sound file beside the damaged ones. The sound one shows
    // that the frame built around it causes no finding by itself.
    struct {
        char const* szFile;
        char const* szSubtype;   // of the font
        char const* szKey;       // of the font file in the descriptor
        char const* szFileType;  // Subtype of the font file, or none
        bool bDamaged;
    } const cases[] = {
        {"cmap31.ttf", "TrueType", "FontFile2", nullptr, false},
        {"ttf_cut.ttf", "TrueType", "FontFile2", nullptr, true},
        {"ttf_loca.ttf", "TrueType", "FontFile2", nullptr, true},
        {"t1.pfa", "Type1", "FontFile", nullptr, false},
        {"t1_open.pfa", "Type1", "FontFile", nullptr, true},
        {"t1_glyph.pfa", "Type1", "FontFile", nullptr, true},
        {"cff.cff", "Type1", "FontFile3", "Type1C", false},
        {"cff_blues.cff", "Type1", "FontFile3", "Type1C", true},
        {"otf.otf", "Type1", "FontFile3", "OpenType", false},
        {"otf_blues.otf", "Type1", "FontFile3", "OpenType", true},
    };
    std::string const message = "The embedded font TestFont is corrupt and needs to be repaired.";
    for (auto const& c : cases) {
        std::string const program = vorlex_test::ReadFile(dir + "/" + c.szFile);
        if (program.empty()) {
            // A missing fixture is a failure here, because the script had reported success. The
            // loop still goes on to the remaining files.
            ADD_FAILURE() << c.szFile << " was not made";
            continue;
        }
        // fontTools gives its opinion on the TrueType files only; for the others the table is the
        // sole reference.
        if (std::string(c.szFile).find(".ttf") != std::string::npos) {
            EXPECT_EQ(soundForFontTools(c.szFile), !c.bDamaged) << c.szFile << ": fontTools disagrees";
        }
        bool const bType1 = std::string(c.szKey) == "FontFile";
        for (bool bStrict : {false, true}) {
            // Each key wants its own entries: FontFile3 a Subtype, FontFile the three Type 1
            // lengths, and FontFile2 the size as Length1. Wrong entries would bring findings that
            // have nothing to do with the damage.
            std::string fileDict = "/Length1 " + std::to_string(program.size());
            if (c.szFileType)
                fileDict = std::string("/Subtype /") + c.szFileType;
            else if (bType1)
                fileDict = Type1Lengths(program);
            CFontSetup setup({std::string("<< /Type /Font /Subtype /") + c.szSubtype +
                                  " /BaseFont /TestFont /FirstChar 65 /LastChar 65 /Widths [667] "
                                  "/Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
                              std::string("<< /Type /FontDescriptor /FontName /TestFont /Flags 32 /FontBBox [0 0 1000 "
                                          "1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /") +
                                  c.szKey + " 5 0 R >>",
                              Stream(fileDict, program)});
            setup.m_validator.m_bStrictMode = bStrict;
            ValidateFonts(setup, ePDFA2b);
            CFontTestValidator& v = setup.m_validator;
            std::string const where = std::string(c.szFile) + (bStrict ? " strict\n" : "\n") + v.Dump();
            // The programs are damaged but readable. The code for an unreadable program would mean
            // that the readers gave up instead of working around the damage.
            EXPECT_FALSE(v.HasCode(0x80410701u)) << where;
            // The flag is set in both modes; strict mode decides about the report and not about
            // the detection.
            EXPECT_EQ((setup.Font(0)->m_nValidationFlags & 0x100u) != 0, c.bDamaged) << where;
            // Type 1 damage is expected in both modes, the other kinds in strict mode alone. For
            // cff_blues.cff that is 0 and then 1, while t1_open.pfa gives 1 twice.
            int const nExpected = c.bDamaged && (bType1 || bStrict) ? 1 : 0;
            EXPECT_EQ(v.Count(message), nExpected) << where;
            EXPECT_EQ(v.HasCode(bType1 ? 0x0341852Au : 0x0342852Au), nExpected > 0) << where;
            // Found while the font file was checked.
            for (int i = 0; i < v.GetObserver().GetCount(); ++i)
                if (v.GetObserver().GetError(i)->m_code == (bType1 ? 0x0341852Au : 0x0342852Au)) {
                    // The context must name the font file. It shows that the damage was found at
                    // that point and not later, in the font pass.
                    EXPECT_EQ(vorlex_test::A(v.GetObserver().GetError(i)->m_szContextDesc),
                              "font file of font 'TestFont'")
                        << where;
                }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Whole documents that peers judge too

namespace {

// The documents of pdfvalidator_fontpeers_fixtures.py in a fresh folder; empty when the
// script could not make them.
std::string PeerFixtures(char const* szName)
{
    std::string const dir = vorlex_test::NewScratchFolder(szName);
    int nStatus = 0;
    vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_fontpeers_fixtures.py") +
                                " " + vorlex_test::ShellQuote(dir) + " >/dev/null 2>&1",
                            &nStatus);
    return nStatus == 0 ? dir : std::string();
}

// A file validated with the whole walk (content included) and the font pass after it.
struct CFileValidation {
    // The whole validation happens in the constructor, so a test has just to assert m_bOpened and
    // read the results. An unreadable or empty file is never opened, m_bOpened stays false and
    // nothing is validated.
    CFileValidation(std::string const& path, TPDFCompliance compliance)
        : m_bytes(vorlex_test::ReadFile(path)), m_pStream(MemoryOf(m_bytes))
    {
        m_validator.m_bWalk = true;
        m_bOpened = !m_bytes.empty() && m_validator.Open(m_pStream.get(), CTextString(""), compliance);
        if (m_bOpened)
            m_validator.Validate();
    }
    // The font made from the dictionary of that object number, or null.
    CFont* FontAt(int nObject)
    {
        // Compares the number of the font's own dictionary. For a composite font that is the Type0
        // font and not its descendant, the same object that pdffonts lists.
        for (CFont* pFont : CFont::GetDocumentFonts(&m_document))
            if (RUV::IsObjectAddress(pFont) && static_cast<CObjectPtr const&>(*pFont)->GetObjNumber() == nObject)
                return pFont;
        return nullptr;
    }

    // As in CFontSetup the order counts: the initialiser of the stream reads m_bytes, which must
    // be filled by then, and the document and validator point to the members before them.
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
    CFontTestValidator m_validator{&m_document};
    bool m_bOpened = false;
};

// The rows of pdffonts: name, type, emb, sub, uni by object number.
struct CPdffontsRow {
    std::string name, type;
    bool bEmbedded, bSubset, bUnicode;
};

std::map<int, CPdffontsRow> Pdffonts(std::string const& path)
{
    std::map<int, CPdffontsRow> rows;
    std::string const text = vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::vector<std::string> lines;
    // Splits the output into lines and also accepts a last line without a line end: e is then set
    // to the size of the text, which ends the loop.
    for (std::size_t n = 0, e; n < text.size(); n = e + 1) {
        e = text.find('\n', n);
        if (e == std::string::npos)
            e = text.size();
        lines.push_back(text.substr(n, e - n));
    }
    if (lines.size() < 2)
        return rows;
    // Column bounds from the rule under the header.
    std::vector<std::pair<std::size_t, std::size_t>> columns;
    // The second line of the output consists of dashes with a space between the columns. Font
    // names and types such as "CID TrueType" contain spaces, so the rows are cut at these
    // positions and not at their own spaces.
    std::string const& rule = lines[1];
    for (std::size_t n = 0; n < rule.size();) {
        std::size_t const e = std::min(rule.find(' ', n), rule.size());
        columns.emplace_back(n, e - n);
        n = e + 1;
    }
    // Seven columns are expected: name, type, encoding, emb, sub, uni and object ID. With fewer
    // the format is not the one known here, and the empty result makes the caller fail rather than
    // compare wrong fields.
    if (columns.size() < 7)
        return rows;
    auto field = [&](std::string const& line, int i) {
        std::string s = line.size() > columns[i].first ? line.substr(columns[i].first, columns[i].second) : "";
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].size() < columns[6].first)
            continue;
        // The last column holds object and generation number. The conversion skips the leading
        // blanks and stops behind the first number, so "12  0" gives 12.
        int const nObject = std::atoi(lines[i].c_str() + columns[6].first);
        rows[nObject] = {field(lines[i], 0), field(lines[i], 1), field(lines[i], 3) == "yes",
                         field(lines[i], 4) == "yes", field(lines[i], 5) == "yes"};
    }
    return rows;
}

} // namespace

// Type 3 fonts of a pikepdf document with the whole walk: widths through the font matrix
// (0.5 passes, 2 is reported, at scale 0.001 and 0.01), .notdef missing from PDF/A-2 on,
// a code without procedure and one without glyph name, each with its flag.
TEST(PdfValidatorFontPass, Type3GlyphsAndWidths)
{
    std::string const dir = PeerFixtures("type3");
    if (dir.empty())
        GTEST_SKIP() << "python3-pikepdf, python3-reportlab or the font packages are missing";
    // Cases with a count of 0 matter as much as the others. They show that character 97 passes its
    // width check in both fonts and that the missing .notdef is not held against a PDF/A-1 file.
    struct {
        TPDFCompliance compliance;
        char const* szMessage;
        int nCount;
    } const cases[] = {
        {ePDFA1b, "The width for character 98 in font 'T3Widths' does not match.", 1},
        {ePDFA1b, "The width for character 97 in font 'T3Widths' does not match.", 0},
        {ePDFA1b, "The width for character 98 in font 'T3Scale' does not match.", 1},
        {ePDFA1b, "The width for character 97 in font 'T3Scale' does not match.", 0},
        {ePDFA1b, "The glyph for character 97 in font 'T3Notdef' is missing.", 0},
        {ePDFA1b, "The glyph for character 99 in font 'T3Missing' is missing.", 1},
        {ePDFA1b, "The encoding for character code 1 in font 'T3Missing' is missing.", 1},
        {ePDFA2b, "The width for character 98 in font 'T3Widths' does not match.", 1},
        {ePDFA2b, "The glyph for character 97 in font 'T3Notdef' is missing.", 1},
        {ePDFA2b, "The glyph for character 99 in font 'T3Missing' is missing.", 1},
        {ePDFA2b, "The encoding for character code 1 in font 'T3Missing' is missing.", 1},
    };
    for (TPDFCompliance compliance : {ePDFA1b, ePDFA2b}) {
        CFileValidation run(dir + "/type3.pdf", compliance);
        ASSERT_TRUE(run.m_bOpened);
        CFontTestValidator& v = run.m_validator;
        for (auto const& c : cases)
            if (c.compliance == compliance) {
                EXPECT_EQ(v.Count(c.szMessage), c.nCount) << compliance << ": " << c.szMessage << "\n" << v.Dump();
            }
        // Flags: widths on T3Widths and T3Scale, missing glyphs on T3Missing (and on T3Notdef from PDF/A-2).
        std::map<std::string, unsigned> flags;
        for (CFont* pFont : CFont::GetDocumentFonts(&run.m_document))
            flags[vorlex_test::A(pFont->GetBaseFont())] = pFont->m_nValidationFlags;
        // Two bits are looked at together: 0x80 for the width must be set and 0x1 for a missing
        // glyph must be clear. A width fault must not mark the font as lacking glyphs.
        EXPECT_EQ(flags["T3Widths"] & 0x81u, 0x80u);
        EXPECT_EQ(flags["T3Scale"] & 0x81u, 0x80u);
        EXPECT_EQ(flags["T3Missing"] & 0x1u, 0x1u);
        EXPECT_EQ(flags["T3Notdef"] & 0x1u, compliance == ePDFA2b ? 0x1u : 0u);
        // Type 3 fonts need no program.
        EXPECT_FALSE(v.HasCode(0x00418704u)) << v.Dump();
    }
    // At level u the codes shown are examined for Unicode: T3Missing shows a code without
    // glyph name and needs a ToUnicode map it lacks; the names of T3Widths suffice.
    CFileValidation run(dir + "/type3.pdf", ePDFA2u);
    ASSERT_TRUE(run.m_bOpened);
    std::map<std::string, unsigned> flags;
    for (CFont* pFont : CFont::GetDocumentFonts(&run.m_document))
        flags[vorlex_test::A(pFont->GetBaseFont())] = pFont->m_nValidationFlags;
    EXPECT_EQ(flags["T3Missing"] & 0x4u, 0x4u);
    EXPECT_EQ(flags["T3Widths"] & 0x4u, 0u);
    EXPECT_GE(run.m_validator.Count("The key ToUnicode is required but missing."), 1) << run.m_validator.Dump();
}

// Every font of every fixture against pdffonts: our embedded flag (a program from the
// descriptor; Type 3 glyphs count as embedded) and subset flag (the BaseFont tag) equal
// its emb and sub columns; our Unicode verdict under PDF/A-2u is consistent with its uni
// column (a map it reads is a valid map to us; without a map no code is unmapped by one,
// and a font that needs one is reported).
TEST(PdfValidatorFontPass, FontsAgreeWithPdffonts)
{
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "poppler-utils (pdffonts) is not installed";
    std::string const dir = PeerFixtures("pdffonts");
    if (dir.empty())
        GTEST_SKIP() << "python3-pikepdf, python3-reportlab or the font packages are missing";
    int nCompared = 0;
    for (char const* szFile : {"reportlab.pdf", "partial.pdf", "widths.pdf", "type3.pdf", "gs.pdf", "gs1.pdf"}) {
        std::string const path = dir + "/" + szFile;
        if (vorlex_test::ReadFile(path).empty()) {
            // The two files made by ghostscript may be missing, because the tool is optional. Any
            // other missing file means that the script went wrong.
            EXPECT_EQ(std::string(szFile).compare(0, 2, "gs"), 0) << szFile << ": fixture missing";
            continue;
        }
        auto const rows = Pdffonts(path);
        EXPECT_FALSE(rows.empty()) << szFile;
        CFileValidation run(path, ePDFA2u);
        ASSERT_TRUE(run.m_bOpened) << szFile;
        for (auto const& [nObject, row] : rows) {
            CFont* const pFont = run.FontAt(nObject);
            ASSERT_NE(pFont, nullptr) << szFile << " object " << nObject;
            CObjectPtr const& pDict = static_cast<CObjectPtr const&>(*pFont);
            std::string const where = std::string(szFile) + " " + row.name;
            CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
            bool const bEmbedded =
                pFont->GetType() == CFont::eType3 || (pDescriptor && pDescriptor->GetFontProgram(pFont));
            char const* szBase = pDict->GetEntry("BaseFont")->GetName();
            // A subset tag is six characters and a plus sign, with at least one character of the
            // real name behind it. "AAAAAA+DejaVuSans" has one. A dictionary without BaseFont
            // gives null and counts as no subset.
            bool const bSubset = szBase && std::strlen(szBase) > 7 && szBase[6] == '+';
            EXPECT_EQ(bEmbedded, row.bEmbedded) << where;
            EXPECT_EQ(bSubset, row.bSubset) << where;
            unsigned const nFlags = pFont->m_nValidationFlags;
            bool const bToUnicode = RUV::IsObjectAddress(pDict->GetEntry("ToUnicode").get());
            EXPECT_EQ(bToUnicode, row.bUnicode) << where;
            // A map poppler reads is one we read; without one no code was found unmapped by it.
            if (row.bUnicode) {
                // One direction of the comparison: where pdffonts finds a Unicode map, ours must
                // not have been marked as invalid. It may still lack single codes, so 0x800 is not
                // tested here.
                EXPECT_EQ(nFlags & 0x400u, 0u) << where << ": map not read";
            } else {
                // Without a map neither bit may be set. Both describe faults of an existing map,
                // and the lack of one is covered by the check on 0x4.
                EXPECT_EQ(nFlags & 0xC00u, 0u) << where;
            }
            if (!row.bUnicode && (nFlags & 0x4u)) {
                EXPECT_GE(run.m_validator.Count("The key ToUnicode is required but missing."), 1) << where;
            }
            ++nCompared;
        }
    }
    // Protects against a run that compared next to nothing and would pass for that reason.
    EXPECT_GE(nCompared, 9);
}

// pdftotext against our reading of the ToUnicode maps: in the reportlab document every
// used code of the embedded subsets maps and pdftotext gives the drawn lines; with the
// code of "W" mapped to U+0000 we report that code alone, and pdftotext loses the W.
TEST(PdfValidatorFontPass, UnicodeAgreesWithPdftotext)
{
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
    std::string const dir = PeerFixtures("pdftotext");
    if (dir.empty())
        GTEST_SKIP() << "python3-pikepdf, python3-reportlab or the font packages are missing";
    std::string const lines = vorlex_test::ReadFile(dir + "/text.txt");
    int const nMissing = std::atoi(vorlex_test::ReadFile(dir + "/missing.txt").c_str());
    auto text = [&](char const* szFile) {
        return vorlex_test::RunCommand("pdftotext -layout " + vorlex_test::ShellQuote(dir + "/" + szFile) + " - 2>/dev/null");
    };
    auto unknown = [](CFontTestValidator const& v) {
        int n = 0;
        // Counts every message of this kind by its beginning, whatever the cid. Together with the
        // exact message below it proves that one code is reported and that it is the right one.
        for (auto const& m : v.Messages())
            n += m.find("The Unicode for cid ") == 0;
        return n;
    };
    {
        CFileValidation run(dir + "/reportlab.pdf", ePDFA2u);
        ASSERT_TRUE(run.m_bOpened);
        EXPECT_EQ(unknown(run.m_validator), 0) << run.m_validator.Dump();
        std::string const extracted = text("reportlab.pdf");
        // Each line that was drawn must occur somewhere in the extracted text. Position and
        // surrounding blanks do not matter, since -layout may add blanks of its own.
        for (std::size_t n = 0, e; (e = lines.find('\n', n)) != std::string::npos; n = e + 1)
            EXPECT_NE(extracted.find(lines.substr(n, e - n)), std::string::npos) << lines.substr(n, e - n) << "\n"
                                                                                 << extracted;
    }
    {
        CFileValidation run(dir + "/partial.pdf", ePDFA2u);
        ASSERT_TRUE(run.m_bOpened);
        EXPECT_EQ(unknown(run.m_validator), 1) << run.m_validator.Dump();
        EXPECT_EQ(run.m_validator.Count("The Unicode for cid " + std::to_string(nMissing) + " is unknown."), 1)
            << run.m_validator.Dump();
        std::string const extracted = text("partial.pdf");
        // "World" must be gone but "orld" present. The second check rules out that the text was
        // simply not extracted at all.
        EXPECT_EQ(extracted.find("World"), std::string::npos) << extracted;
        EXPECT_NE(extracted.find("orld"), std::string::npos) << extracted;
    }
}

// ---------------------------------------------------------------------------------------
// The referenced mark

// A font of the form's DR that a text field's appearance selects (the appearance has no
// resources of its own) is marked referenced by the walk; the one a check box's
// appearance selects is not, and neither font goes through OnResources here.
TEST(PdfValidatorFonts, VariableTextFieldFontsAreReferenced)
{
    std::string const tx = "/Tx BMC BT /FDR 10 Tf 2 2 Td (abc) Tj ET EMC";
    std::string const btn = "BT /FBtn 10 Tf 2 2 Td (4) Tj ET";
    // The objects are numbered from 1 in this order, and the references in the strings rely on it.
    // The empty dictionary is object 4 and just keeps the numbers of those after it. The text
    // field is 5 and shows form 9; the check box is 8 and shows form 10; the two fonts are 6 and
    // 7.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 8 0 R] /DA (/FDR 0 Tf 0 g) "
        "/DR << /Font << /FDR 6 0 R /FBtn 7 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 8 0 R] >>",
        "<< >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /F 4 /Rect [10 10 110 30] /P 3 0 R "
        "/DA (/FDR 0 Tf 0 g) /AP << /N 9 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (check) /F 4 /Rect [10 50 30 70] /P 3 0 R /AS /Off "
        "/AP << /N << /Yes 10 0 R /Off 10 0 R >> >> >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", tx),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", btn)};
    // CFileValidation reads from a path, so the generated document takes the way over a scratch
    // file.
    std::string const dir = vorlex_test::NewScratchFolder("referenced");
    vorlex_test::WriteFile(dir + "/form.pdf", pdfdoctest::MakePdf(
                                                  objects, "1.7",
                                                  "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]"));
    CFileValidation run(dir + "/form.pdf", ePDFA2b);
    ASSERT_TRUE(run.m_bOpened);
    CFont* const pText = run.FontAt(6);
    CFont* const pButton = run.FontAt(7);
    ASSERT_NE(pText, nullptr) << run.m_validator.Dump();
    ASSERT_NE(pButton, nullptr) << run.m_validator.Dump();
    // Both fonts are validated, as both stand in the form's resources. The mark checked below is
    // therefore independent of validation and comes from the use in a text field's appearance.
    EXPECT_TRUE(pText->m_nValidationFlags & CValidator::eFontValidated);
    EXPECT_TRUE(pButton->m_nValidationFlags & CValidator::eFontValidated);
    EXPECT_TRUE(pText->m_bReferenced);
    EXPECT_FALSE(pButton->m_bReferenced);
}

// ---------------------------------------------------------------------------------------
// Widths of embedded programs and Type 1 lengths

// The reportlab document's DejaVu subset with the Widths of one shown code 2 units above
// the program and of another 0.5 units above: only the first is reported, and the font
// is marked; the unedited document has no width finding.
TEST(PdfValidatorFontPass, ProgramWidthsWithinOneUnit)
{
    std::string const dir = PeerFixtures("widths");
    if (dir.empty())
        GTEST_SKIP() << "python3-pikepdf, python3-reportlab or the font packages are missing";
    std::string const codes = vorlex_test::ReadFile(dir + "/widths.txt");
    int const nOff = std::atoi(codes.c_str());
    // The file holds two codes with a space between them. The second conversion starts at that
    // space, which it skips as leading white space.
    int const nClose = std::atoi(codes.c_str() + codes.find(' '));
    auto message = [](int c) {
        return "The width for character " + std::to_string(c) + " in font 'AAAAAA+DejaVuSans' does not match.";
    };
    {
        CFileValidation run(dir + "/reportlab.pdf", ePDFA2b);
        ASSERT_TRUE(run.m_bOpened);
        EXPECT_FALSE(run.m_validator.HasCode(0x03418531u)) << run.m_validator.Dump();
    }
    CFileValidation run(dir + "/widths.pdf", ePDFA2b);
    ASSERT_TRUE(run.m_bOpened);
    CFontTestValidator& v = run.m_validator;
    EXPECT_EQ(v.Count(message(nOff)), 1) << v.Dump();
    EXPECT_EQ(v.Count(message(nClose)), 0) << v.Dump();
    int nMarked = 0;
    for (CFont* pFont : CFont::GetDocumentFonts(&run.m_document))
        nMarked += (pFont->m_nValidationFlags & 0x80u) != 0;
    // Exactly one font carries the width flag, so the width that is half a unit off has marked
    // nothing, and no other font of the document is drawn in.
    EXPECT_EQ(nMarked, 1);
}

// Strict mode: a Length1 one short of the clear text of the URW Type 1 program passes
// when the byte between is the line end after eexec, and is reported when a byte of the
// text lies between too (Length2 grown to match, so only Length1 is at stake).
TEST(PdfValidatorFontFile, Type1LengthsToleranceInStrictMode)
{
    std::string const dir = FontFixtures("t1lengths");
    if (dir.empty())
        GTEST_SKIP() << "python3-fonttools or the font packages are missing";
    std::string const program = vorlex_test::ReadFile(dir + "/t1.pfa");
    if (program.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::size_t nClear = program.find("eexec") + 5;
    while (program[nClear] == '\r' || program[nClear] == '\n' || program[nClear] == ' ')
        ++nClear;
    // The three cases below rely on a single white space character behind eexec. With two of them
    // a Length1 that is short by 2 would still end behind the word, and the last case would not
    // test what it should.
    ASSERT_EQ(nClear, program.find("eexec") + 6) << "one line end after eexec";
    std::size_t nEnd = program.rfind("cleartomark");
    while (std::strchr("0\r\n ", program[nEnd - 1]))
        --nEnd;
    long long const nEncrypted = static_cast<long long>(nEnd - nClear);
    // With 0 the length is exact. With 1 it ends right behind eexec and leaves out the line end,
    // which passes. With 2 it also cuts off the final c of eexec, and that is reported.
    for (int nShort : {0, 1, 2}) {
        long long const nLength1 = static_cast<long long>(nClear) - nShort;
        CFontSetup setup({"<< /Type /Font /Subtype /Type1 /BaseFont /TestFont /FirstChar 65 /LastChar 65 /Widths [667] "
                          "/Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
                          "<< /Type /FontDescriptor /FontName /TestFont /Flags 32 /FontBBox [0 0 1000 1000] "
                          "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 5 0 R >>",
                          Stream("/Length1 " + std::to_string(nLength1) + " /Length2 " +
                                     std::to_string(nEncrypted + nShort) + " /Length3 " +
                                     std::to_string(program.size() - nEnd),
                                 program)});
        // The lengths are compared in strict mode here, so the switch has to be set before the
        // run.
        setup.m_validator.m_bStrictMode = true;
        ValidateFonts(setup, ePDFA2b);
        CFontTestValidator& v = setup.m_validator;
        std::string const reported = "The value of the key Length1 is " + std::to_string(nLength1) + " but must be " +
                                     std::to_string(nClear) + ".";
        EXPECT_EQ(v.Count(reported), nShort == 2 ? 1 : 0) << nShort << "\n" << v.Dump();
        // A wrong length is not damage of the program: the reader finds the encrypted part all the
        // same, and the code for a corrupt font must not appear.
        EXPECT_FALSE(v.HasCode(0x0341852Au)) << v.Dump();
        int nLength2 = 0;
        for (auto const& m : v.Messages())
            nLength2 += m.find("The value of the key Length2") == 0;
        EXPECT_EQ(nLength2, 0) << v.Dump();
    }
}

// Ghostscript's PDF/A-1 output (a CFF subset whose CharSet lists H, e, l and o) with the
// CharSet changed: names beyond the program's glyphs are an observation (the converter
// rewrites the set, the file still conforms); a shown glyph the set lacks is a finding.
TEST(PdfValidatorFontPass, CharSetMayListMoreThanTheProgram)
{
    // Starts python with the import and compares what it prints. This finds a missing interpreter
    // and a missing module in one step.
    if (!vorlex_test::HaveTool("gs") ||
        vorlex_test::RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "needs ghostscript (gs) and /usr/bin/python3 with pikepdf";
    std::string const dir = vorlex_test::NewScratchFolder("charset");
    vorlex_test::WriteFile(dir + "/text.ps", "%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                                             "/Helvetica findfont 14 scalefont setfont 20 150 moveto (Hello) show\n"
                                             "showpage\n");
    vorlex_test::RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -dPDFA=1 -dPDFACompatibilityPolicy=1 "
                            "-sColorConversionStrategy=RGB -sDEVICE=pdfwrite -sOutputFile=" +
                            vorlex_test::ShellQuote(dir + "/gs.pdf") + " " + vorlex_test::ShellQuote(dir + "/text.ps") +
                            " >/dev/null 2>&1");
    ASSERT_FALSE(vorlex_test::ReadFile(dir + "/gs.pdf").empty());
    struct SCase {
        char const* szCharSet;
        int nExtra;   // names the set must not list (observations)
        int nMissing; // names the set must list (findings)
    } const cases[] = {
        {"", 0, 0},
        {"/H/e/l/o/y/z", 2, 0},
        {"/H/e/l", 0, 1},
    };
    for (auto const& c : cases) {
        // The length of the set makes the file name: 6 for /H/e/l and 12 for the set with y and z.
        // A new case needs a length of its own or it overwrites another file.
        std::string const out = dir + "/charset" + std::to_string(std::strlen(c.szCharSet)) + ".pdf";
        // Changes every dictionary that has a CharSet and saves under a new name. The output of
        // ghostscript stays as it was and serves as the source for each case.
        std::string const script =
            "import pikepdf,sys\n"
            "p=pikepdf.open(sys.argv[1])\n"
            "for o in p.objects:\n"
            "    if isinstance(o,pikepdf.Dictionary) and '/CharSet' in o and sys.argv[3]:\n"
            "        o.CharSet=pikepdf.String(sys.argv[3])\n"
            "p.save(sys.argv[2])\n";
        vorlex_test::WriteFile(dir + "/edit.py", script);
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(dir + "/edit.py") + " " +
                                vorlex_test::ShellQuote(dir + "/gs.pdf") + " " + vorlex_test::ShellQuote(out) + " '" +
                                c.szCharSet + "'");
        CFileValidation run(out, ePDFA1b);
        ASSERT_TRUE(run.m_bOpened) << out;
        CFontTestValidator& v = run.m_validator;
        // Extra names are of the observation group (they leave the verdict alone), missing
        // ones count.
        int nExtra = 0;
        int nMissing = 0;
        for (int i = 0; i < v.GetObserver().GetCount(); ++i) {
            auto const* p = v.GetObserver().GetError(i);
            // The two kinds are counted by code. For /H/e/l/o/y/z the surplus names y and z give 2
            // of the first; for /H/e/l the shown o gives 1 of the second. The third code must not
            // occur at all, so a surplus name cannot turn up in the other group.
            nExtra += p->m_code == 0x0342861Au;
            nMissing += p->m_code == 0x03418619u;
            EXPECT_NE(p->m_code, 0x0341861Au) << c.szCharSet;
        }
        EXPECT_EQ(nExtra, c.nExtra) << c.szCharSet << "\n" << v.Dump();
        EXPECT_EQ(nMissing, c.nMissing) << c.szCharSet << "\n" << v.Dump();
    }
}

// Ghostscript's PDF/A-2 and PDF/A-1 output validated with the whole walk, so that the
// font pass sees the codes the content shows (widths, glyphs, CharSet and Unicode of the
// CFF subsets): no font finding that counts.
TEST(PdfValidatorFontPass, GhostscriptPdfAOutputPassesTheWholeWalk)
{
    std::string const dir = PeerFixtures("gswalk");
    if (dir.empty())
        GTEST_SKIP() << "python3-pikepdf, python3-reportlab or the font packages are missing";
    if (vorlex_test::ReadFile(dir + "/gs.pdf").empty())
        GTEST_SKIP() << "ghostscript (gs) made no output";
    // Each file goes with the part it was written for. The pair turns both name literals into
    // plain pointers, so the two elements have the same type although the names differ in length.
    for (auto const& [szFile, compliance] : {std::pair{"gs.pdf", ePDFA2b}, std::pair{"gs1.pdf", ePDFA1b}}) {
        SCOPED_TRACE(szFile);
        CFileValidation run(dir + "/" + szFile, compliance);
        ASSERT_TRUE(run.m_bOpened);
        CFontTestValidator& v = run.m_validator;
        EXPECT_EQ(v.GetFontCount(), 2);
        // Adds up the codes marked as shown in all fonts. Without this check a walk that never
        // reached the page content would pass too, because unused codes lead to no findings.
        int nShown = 0;
        for (CFont* pFont : CFont::GetDocumentFonts(&run.m_document)) {
            unsigned char const* pShown = pFont->GetCIDSet();
            for (int c = 0; pShown && c < pFont->GetCIDCount(); ++c)
                nShown += pShown[c] != 0;
        }
        EXPECT_GT(nShown, 10);
        for (int i = 0; i < v.GetObserver().GetCount(); ++i) {
            auto const* p = v.GetObserver().GetError(i);
            // The same measure as in the test that calls the font hooks directly: a font finding
            // fails the test when the top bit of its code is set, and records without that bit are
            // allowed.
            bool const bFont = (p->m_nCategory & 0x100) != 0 || (p->m_code & 0xFFFF0000u) == 0x80410000u;
            EXPECT_FALSE(bFont && (p->m_code & 0x80000000u) != 0) << vorlex_test::A(p->m_szMessage);
        }
    }
}
