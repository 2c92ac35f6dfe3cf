// CID-keyed text: predefined CMap encodings over the built-in records, CMaps embedded as
// streams (usecmap, UseCMap chains, notdef and overlapping ranges, CIDs past 0xFFFF),
// Type 0 fonts and their descendant CID fonts (W, W2, DW, DW2, CIDToGIDMap, CID counts).
// The fixture file of pdffont_cid_fixtures.py is checked against pdftotext and mutool.
#include <rudadu/font/pdffont.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfdoctest;

namespace {

// An array from the text of PDF numbers and nested brackets: "1 [500 600] 5 10 700".
CObjectPtr Numbers(std::string const& text)
{
    // The stack holds the arrays still open, the result at the bottom. Brackets must balance: an
    // extra "]" would pop the result itself, and an array never closed would not reach its parent.
    std::vector<CObjectPtr> stack{CObjectPtr(new CArrayObject())};
    std::size_t i = 0;
    while (i < text.size()) {
        char const c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == '[') {
            stack.push_back(CObjectPtr(new CArrayObject()));
            ++i;
        } else if (c == ']') {
            // A nested array joins its parent when it closes, not when it opens. In "1 [500 600]
            // 5" the root has received 1 by then, gets the array of two next and then 5, so the
            // order of the text is kept.
            CObjectPtr const p = stack.back();
            stack.pop_back();
            stack.back()->Add(p);
            ++i;
        } else {
            // A number ends at a bracket as well as at a space, so "[500" and "600]" need no
            // blanks around them.
            std::size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '[' && text[j] != ']')
                ++j;
            std::string const word = text.substr(i, j - i);
            // Only a dot makes a real number. "10" becomes an integer object and "1.5" a real one,
            // which lets the width cases give a CID as a real.
            if (word.find('.') != std::string::npos)
                stack.back()->Add(CObjectPtr(new CRealObject(std::stod(word))));
            else
                stack.back()->Add(Int(std::stoi(word)));
            i = j;
        }
    }
    return stack.front();
}

// The size travels with the pointer, so data with zero bytes stay whole: a GID map that starts
// with 00 05 would be empty if it were taken as a C string.
CObjectPtr Stream(std::string const& data)
{
    return CObjectPtr(new CStreamObject(new RUV::CMemoryStream(data.data(), data.size())));
}

// A new document on a memory stream.
struct CNewDocument {
    // The handler must stay declared before the document. Members are built in this order and
    // destroyed in reverse, so the document never holds the address of a handler that is not there
    // yet or is already gone.
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CNewDocument()
    {
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
    // An indirect stream of the document's file.
    CObjectPtr IndirectStream(std::string const& data)
    {
        // An object of the file can be referred to from several dictionaries, and from its own.
        // The UseCMap tests need that to tie streams into chains and cycles after creating them.
        CObjectPtr const p = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        p->SetStreamObject(Stream(data));
        return p;
    }
};

// The encoding starts empty, from a null object, and gets its ranges from the CMap call. That call
// is expected to succeed for malformed text too, so a test of bad input has to look at the
// lookups. The context, when given, receives the error codes of the parse.
std::unique_ptr<CEmbeddedCMapEncoding> Parse(std::string const& text, RUV::IErrorContext* pContext = nullptr)
{
    auto p = std::make_unique<CEmbeddedCMapEncoding>(CObjectPtr());
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(text.data(), text.size()));
    EXPECT_TRUE(p->CMap(pStream.get(), pContext));
    return p;
}

// GetUnicodes may return a count larger than the buffer, so the count is clamped before the string
// is built. The key is narrowed to 16 bits: a CID of -1 would silently look up FFFF, which is why
// callers check the CID first where it may be missing.
std::u16string Text(IToUnicode const& map, int nKey)
{
    unsigned short units[16];
    unsigned long const n = map.GetUnicodes(static_cast<unsigned short>(nKey), units, 16);
    return std::u16string(units, units + std::min<unsigned long>(n, 16));
}

// Error codes that the tests match literally: the first is counted for CIDs above 65535 or below
// zero, the second is looked up for a usecmap name that is not predefined.
constexpr uint32_t kCIDTooLarge = 0x8041031e;
constexpr uint32_t kValueNotAllowed = 0x80410607;

} // namespace

// ---------------------------------------------------------------------------------------
// Predefined CMaps

TEST(StandardCMap, VerticalCMapChainsToItsHorizontalBase)
{
    // The V encoding is a chain of two records, its own first and the H record second. A lookup
    // takes the first record that knows the code.
    CStandardCMapEncoding e("90ms-RKSJ-V");
    ASSERT_EQ(e.GetChainLength(), 2);
    EXPECT_STREQ(e.GetChainEntry(1)->m_szName, "90ms-RKSJ-H");
    EXPECT_STREQ(e.GetName(), "90ms-RKSJ-V");
    EXPECT_TRUE(e.IsVertical());
    // A length of 0 means that there is no single one: one-byte codes such as 41 stand beside
    // two-byte codes such as 8141.
    EXPECT_EQ(e.GetCodeLength(), 0);
    EXPECT_EQ(e.GetCID1(0x41), 264);
    EXPECT_STREQ(e.GetOrdering(), "Japan1");
    EXPECT_TRUE(e.HasUnicodes());
    // The V record's own two-byte ranges win over the H record's: the vertical form of
    // the ideographic comma.
    CStandardCMapEncoding h("90ms-RKSJ-H");
    EXPECT_NE(e.GetCID2(0x8141), h.GetCID2(0x8141));
    EXPECT_EQ(h.GetCID2(0x8141), 634);
    unsigned char code[2] = {};
    // The return value is the number of bytes in the code. A two-byte code is written as a native
    // 16-bit number, not high byte first, so it has to be read back with memcpy; a one-byte code
    // sits in the first byte.
    ASSERT_EQ(h.GetCharCode(634, code), 2);
    uint16_t v = 0;
    std::memcpy(&v, code, 2);
    EXPECT_EQ(v, 0x8141);
    ASSERT_EQ(h.GetCharCode(264, code), 1);
    EXPECT_EQ(code[0], 0x41);
}

TEST(StandardCMap, UnknownNamesFallBackOrFail)
{
    vorlex_test::CLogCapture log({"rudadu"});
    // The constructor and Create treat an unknown name differently. The constructor logs it and
    // becomes Identity-H, so the object is usable; Create returns null for an unknown or null
    // name, and its callers must check.
    CStandardCMapEncoding e("No-Such-CMap");
    EXPECT_TRUE(log.Contains("Unknown encoding No-Such-CMap."));
    EXPECT_STREQ(e.GetName(), "Identity-H");
    EXPECT_TRUE(e.IsIdentity());
    EXPECT_EQ(CStandardCMapEncoding::Create("No-Such-CMap"), nullptr);
    EXPECT_EQ(CStandardCMapEncoding::Create(nullptr), nullptr);
    std::unique_ptr<CStandardCMapEncoding> p(CStandardCMapEncoding::Create("UniJIS-UCS2-V"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetChainLength(), 2);
    // The factory of the encoding layer makes a CMap encoding by name.
    std::unique_ptr<CEncoding> f(CEncoding::Create("GBK-EUC-H", true));
    // The cast of a null pointer is null, so this one check covers both a factory that made
    // nothing and one that made another kind of encoding.
    ASSERT_TRUE(dynamic_cast<CStandardCMapEncoding*>(f.get()));
    EXPECT_STREQ(f->GetName(), "GBK-EUC-H");
}

TEST(StandardCMap, IdentityAndUnicodeCMaps)
{
    CStandardCMapEncoding id("Identity-H");
    EXPECT_TRUE(id.IsIdentity());
    EXPECT_EQ(id.GetCID2(0x1234), 0x1234);
    EXPECT_EQ(id.GetCID2(0xFFFF), 0xFFFF);
    unsigned char code[2] = {};
    ASSERT_EQ(id.GetCharCode(0x1234, code), 2);
    uint16_t v = 0;
    std::memcpy(&v, code, 2);
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(id.GetCIDCount(), 65536);
    // The Identity collection says nothing about characters, so there is no text for its CIDs:
    // HasUnicodes is false and GetUnicodes returns 0 units, even though each code has a CID.
    EXPECT_FALSE(id.HasUnicodes());
    unsigned short u[2];
    EXPECT_EQ(id.GetUnicodes(100, u, 2), 0u);
    EXPECT_TRUE(CStandardCMapEncoding("Identity-V").IsVertical());

    CStandardCMapEncoding uni("UniJIS-UCS2-H");
    EXPECT_EQ(uni.GetCID2(0x0005), 1); // notdef range 0x0000-0x001F
    EXPECT_EQ(uni.GetCodeLength(), 2);
    EXPECT_FALSE(uni.IsIdentity());
    // The character goes from code to CID and back to text. The CID must be above 0 for this to
    // mean anything, since 0 is the notdef CID and -1 says that nothing was found.
    int const nA = uni.GetCID2(0x3042); // HIRAGANA LETTER A
    ASSERT_GT(nA, 0);
    EXPECT_EQ(Text(uni, nA), u"\u3042");
    // The first collection range holding the value gives the CID.
    int const nFirst = uni.EncodeEx(0x3042);
    ASSERT_GT(nFirst, 0);
    EXPECT_EQ(Text(uni, nFirst), u"\u3042");
    // A supplementary character reaches Japan1 only through an exception.
    EXPECT_EQ(uni.EncodeEx(0xD842), -1);
}

TEST(StandardCMap, CollectionMapsAndSubsets)
{
    CStandardCMapEncoding e("UniGB-UCS2-H");
    int const nCount = e.GetCIDCount();
    EXPECT_GT(nCount, 20000);
    // The table is indexed by CID and has to be larger than the CID looked up below; 30000 leaves
    // room above the count of the collection.
    std::vector<wchar_t> map(30000);
    ASSERT_TRUE(e.GetCIDToUnicodeMap(map.data(), 30000));
    int const nCID = e.GetCID2(0x4E2D); // 中
    ASSERT_GT(nCID, 0);
    EXPECT_EQ(map[static_cast<size_t>(nCID)], 0x4E2D);
    // Subset n is bit n % 32 of word n / 32, so 59 is bit 27 of word 1. The words start at 1,
    // which has only bit 0 set, so bit 27 can come only from the call.
    unsigned int bits[4] = {1, 1, 1, 1};
    e.GetUnicodeSubsets(bits);
    EXPECT_NE(bits[1] & (1u << (59 - 32)), 0u); // CJK Unified Ideographs
    CStandardCMapEncoding id("Identity-H");
    // The table is filled with 7 first so that the zero read afterwards shows the call's own work:
    // without a collection it returns false but still clears the entries it was given.
    std::fill(map.begin(), map.end(), 7);
    EXPECT_FALSE(id.GetCIDToUnicodeMap(map.data(), 100));
    EXPECT_EQ(map[5], 0);
}

// ---------------------------------------------------------------------------------------
// Embedded CMaps

TEST(EmbeddedCMap, NamesRangesAndLookups)
{
    // The range is an identity because its first code equals its first CID and it spans every
    // one-byte code. With no two-byte range beside it, the code length is a definite 1.
    auto a = Parse("/CMapName /Test def 1 begincidrange <00> <FF> 0 endcidrange");
    EXPECT_STREQ(a->GetName(), "Test");
    EXPECT_EQ(a->GetCIDRanges(1).GetCount(), 1u);
    EXPECT_TRUE(a->IsIdentity());
    EXPECT_EQ(a->GetCodeLength(), 1);

    auto b = Parse("1 begincidrange <8140> <817E> 633 endcidrange");
    // The CID is the range's first CID plus the distance from its first code: 633 + (8141 - 8140)
    // = 634. The lead byte 81 alone finds nothing, because one-byte and two-byte codes are looked
    // up separately.
    EXPECT_EQ(b->GetCID2(0x8141), 634);
    EXPECT_EQ(b->GetCID1(0x81), -1);
    unsigned char code[2] = {};
    ASSERT_EQ(b->GetCharCode(634, code), 2);
    uint16_t v = 0;
    std::memcpy(&v, code, 2);
    EXPECT_EQ(v, 0x8141);
    // The count is the highest CID plus one. The range has 3F codes in hexadecimal, so its last
    // CID is 633 + 3E = 695 and the count 696.
    EXPECT_EQ(b->GetCIDCount(), 633 + 0x3F);

    // When a code is said twice, the later entry replaces the earlier one.
    auto c = Parse("2 begincidchar <41> 5 <41> 7 endcidchar");
    EXPECT_EQ(c->GetCID1(0x41), 7);

    auto d = Parse("/CMapName /X def /WMode 1 def /CIDSystemInfo 3 dict dup begin /Registry (Adobe) def "
                   "/Ordering (Korea1) def /Supplement 2 def end def /CMapVersion 10.003 def");
    EXPECT_TRUE(d->IsVertical());
    EXPECT_EQ(d->GetCodeLength(), 0);
    EXPECT_STREQ(d->GetRegistry(), "Adobe");
    EXPECT_STREQ(d->GetOrderingText(), "Korea1");
    EXPECT_EQ(d->GetSupplement(), 2);
    EXPECT_DOUBLE_EQ(d->GetVersion(), 10.003);
    // Reading an ordering from the CMap text does not tie the encoding to a character collection,
    // so with no ranges the count is 0. SetOrdering makes that tie, and from then on the count is
    // the collection's.
    EXPECT_EQ(d->GetCIDCount(), 0);
    d->SetOrdering("Korea1");
    EXPECT_GT(d->GetCIDCount(), 18000); // from the collection
}

TEST(EmbeddedCMap, OverlappingRangesLaterWins)
{
    // The later entries cut holes into the first range, and what is left of it keeps its offsets:
    // 000F gives 100 + 15 = 115, and 0020, beyond the hole, gives 100 + 32 = 132 rather than
    // starting again at 100. The single code 0015 splits the second range in the same way, so 0016
    // gives 900 + 6 = 906.
    auto e = Parse("2 begincidrange <0000> <00FF> 100 <0010> <001F> 900 endcidrange "
                   "1 begincidchar <0015> 5 endcidchar");
    EXPECT_EQ(e->GetCID2(0x000F), 115);
    EXPECT_EQ(e->GetCID2(0x0010), 900);
    EXPECT_EQ(e->GetCID2(0x0015), 5);
    EXPECT_EQ(e->GetCID2(0x0016), 906);
    EXPECT_EQ(e->GetCID2(0x0020), 132);
    EXPECT_EQ(e->GetCodeLength(), 2);
}

TEST(EmbeddedCMap, NotdefRangesAnswerWhatNoRangeMaps)
{
    // Adjacent notdef entries keep their own CIDs; overlapping ones both answer.
    auto e = Parse("1 begincidrange <41> <5A> 34 endcidrange "
                   "3 beginnotdefrange <00> <1F> 1 <20> <3F> 33 <10> <7F> 2 endnotdefrange");
    // A notdef range gives one CID to all its codes, with no offset: 05 gives 1, not 6. Code 25
    // lies in the second and in the third range and keeps the 33 of the second, so a later entry
    // does not displace an earlier one as it does among CID ranges. 7B is reached only by the
    // third range, and 80 by none.
    EXPECT_EQ(e->GetCID1(0x41), 34);
    EXPECT_EQ(e->GetCID1(0x05), 1);
    EXPECT_EQ(e->GetCID1(0x25), 33);
    EXPECT_EQ(e->GetCID1(0x7B), 2);
    EXPECT_EQ(e->GetCID1(0x80), -1);
    // With a base, the own notdef ranges are not consulted.
    auto b = Parse("/90ms-RKSJ-H usecmap 1 beginnotdefrange <00> <1F> 7 endnotdefrange");
    EXPECT_EQ(b->GetCID1(0x05), b->GetBase()->GetCID1(0x05));
}

TEST(EmbeddedCMap, CIDsPastFFFFBecomeNotdef)
{
    vorlex_test::CCodeContext context;
    auto e = Parse("1 begincidrange <0000> <00FF> 65500 endcidrange "
                   "1 begincidrange <0100> <0101> 70000 endcidrange "
                   "2 begincidchar <0200> 65536 <0201> -4 endcidchar "
                   "1 beginnotdefrange <0300> <0301> 99999 endnotdefrange",
                   &context);
    // The errors are counted by entry, not by code. The first range passes the limit at 0024,
    // since 65500 + 36 = 65536, and is reported once for all its codes beyond; the 70000 range,
    // the two single codes and the notdef range add one each, which makes five.
    EXPECT_EQ(std::count(context.m_codes.begin(), context.m_codes.end(), kCIDTooLarge), 5);
    EXPECT_EQ(e->GetCID2(0x0000), 65500);
    EXPECT_EQ(e->GetCID2(0x0023), 65535);
    // A CID out of range becomes 0 and not -1: the code still counts as mapped, so it is drawn as
    // notdef instead of being treated as unknown.
    EXPECT_EQ(e->GetCID2(0x0024), 0);
    EXPECT_EQ(e->GetCID2(0x00FF), 0);
    EXPECT_EQ(e->GetCID2(0x0100), 0);
    EXPECT_EQ(e->GetCID2(0x0200), 0);
    EXPECT_EQ(e->GetCID2(0x0201), 0);
    EXPECT_EQ(e->GetCID2(0x0300), 0);
    EXPECT_EQ(e->GetCIDCount(), 65536);
}

TEST(EmbeddedCMap, UsecmapNamesOnlyPredefinedCMaps)
{
    CNewDocument d;
    // The encoding is built from a stream of a document, not from bare text, so that the complaint
    // reaches the document's handler, where the test can look it up.
    CObjectPtr const pBad = d.IndirectStream("/Foo usecmap 1 begincidchar <41> 5 endcidchar");
    CEmbeddedCMapEncoding bad(pBad);
    EXPECT_EQ(bad.GetBase(), nullptr);
    // The name is kept although no base was found for it, so a caller that asks for the base must
    // allow for null even when the base name is set.
    EXPECT_STREQ(bad.GetBaseName(), "Foo");
    vorlex_test::SRecord const* pRecord = d.handler.Find(kValueNotAllowed);
    ASSERT_TRUE(pRecord) << d.handler.Dump();
    EXPECT_EQ(pRecord->Property("key"), "usecmap");
    EXPECT_EQ(pRecord->Property("v1"), "Foo");
    EXPECT_EQ(pRecord->Property("v2"), "a predefined CMap");

    auto good = Parse("/90ms-RKSJ-H usecmap 1 begincidchar <8140> 9999 endcidchar");
    ASSERT_TRUE(good->GetBase());
    EXPECT_STREQ(good->GetBase()->GetName(), "90ms-RKSJ-H");
    // The own entry hides the base for that code alone: 8140 gives 9999 where the base has 633,
    // while 8141 and the one-byte 41 fall through to the base.
    EXPECT_EQ(good->GetCID2(0x8140), 9999);
    EXPECT_EQ(good->GetCID2(0x8141), 634);
    EXPECT_EQ(good->GetCID1(0x41), 264);
    EXPECT_EQ(good->GetCodeLength(), 0); // the base has one- and two-byte codes
}

TEST(EmbeddedCMap, UseCMapEntriesChainAndCyclesEnd)
{
    CNewDocument d;
    // A chain: c -> b -> UniJIS-UCS2-H.
    CObjectPtr const pB = d.IndirectStream("1 begincidchar <0041> 7 endcidchar");
    // The UseCMap entry may be the name of a predefined CMap, as here, or another stream, as for
    // the next one. A lookup therefore goes through two embedded CMaps before it reaches the
    // predefined one.
    pB->AddEntry("UseCMap", Name("UniJIS-UCS2-H"));
    CObjectPtr const pC = d.IndirectStream("1 begincidchar <0042> 8 endcidchar");
    pC->AddEntry("UseCMap", pB);
    CEmbeddedCMapEncoding c(pC);
    EXPECT_EQ(c.GetCID2(0x0042), 8);
    EXPECT_EQ(c.GetCID2(0x0041), 7);
    EXPECT_EQ(c.GetCID2(0x3042), CStandardCMapEncoding("UniJIS-UCS2-H").GetCID2(0x3042));

    // A cycle: x -> y -> x.
    vorlex_test::CLogCapture log({"rudadu"});
    CObjectPtr const pX = d.IndirectStream("/CMapName /X def 1 begincidchar <0001> 1 endcidchar");
    CObjectPtr const pY = d.IndirectStream("/CMapName /Y def 1 begincidchar <0002> 2 endcidchar");
    pX->AddEntry("UseCMap", pY);
    pY->AddEntry("UseCMap", pX);
    // Loading x loads y as its base, and y names x again. The load stops there: y is left without
    // a base, so the chain is x, y and its end. Without that stop the constructors would call each
    // other without limit.
    CEmbeddedCMapEncoding x(pX);
    ASSERT_TRUE(x.GetBase());
    auto const* pYEncoding = dynamic_cast<CEmbeddedCMapEncoding const*>(x.GetBase());
    ASSERT_TRUE(pYEncoding);
    EXPECT_EQ(pYEncoding->GetBase(), nullptr);
    EXPECT_EQ(x.GetCID2(0x0002), 2);
    // Code 0003 is in neither stream. The lookup has to walk the whole chain to find that out, so
    // this also shows that the walk ends.
    EXPECT_EQ(x.GetCID2(0x0003), -1);
    EXPECT_TRUE(log.Contains("Cyclic UseCMap streams"));

    // A stream naming itself.
    CObjectPtr const pSelf = d.IndirectStream("1 begincidchar <0001> 1 endcidchar");
    pSelf->AddEntry("UseCMap", pSelf);
    EXPECT_EQ(CEmbeddedCMapEncoding(pSelf).GetBase(), nullptr);

    // A long chain is cut at the depth bound.
    std::vector<CObjectPtr> chain;
    // Forty links must stay above kMaxBaseDepth, or the test would no longer reach the cut. The
    // streams are joined front to back: each one gets its successor as UseCMap once that successor
    // exists.
    for (int i = 0; i < 40; ++i) {
        chain.push_back(d.IndirectStream("1 begincidchar <0001> " + std::to_string(i) + " endcidchar"));
        if (i > 0)
            chain[static_cast<size_t>(i - 1)]->AddEntry("UseCMap", chain.back());
    }
    CEmbeddedCMapEncoding deep(chain.front());
    int nDepth = 0;
    // The walk counts the outermost encoding as the first level, so the bound covers it too. The
    // cast must succeed for every link, which holds because this chain has only embedded CMaps.
    for (CEncoding const* p = &deep; p; p = dynamic_cast<CEmbeddedCMapEncoding const*>(p)->GetBase())
        ++nDepth;
    EXPECT_EQ(nDepth, CEmbeddedCMapEncoding::kMaxBaseDepth);
}

TEST(EmbeddedCMap, BuiltFromRangesAndCodeTexts)
{
    CCodeRange const two[] = {{0x0000, 0xFFFF, 0}};
    // The first array takes one-byte ranges and the second two-byte ranges. The one range here
    // maps all two-byte codes to themselves, so the encoding counts as an identity although its
    // ordering is Japan1.
    CEmbeddedCMapEncoding e(nullptr, 0, two, 1, nullptr, 0, nullptr, 0, "Conv", true, "Japan1");
    EXPECT_TRUE(e.IsIdentity());
    EXPECT_TRUE(e.IsVertical());
    EXPECT_STREQ(e.GetRegistry(), "Adobe");
    EXPECT_STREQ(e.GetOrdering(), "Japan1");
    EXPECT_EQ(e.GetCIDCount(), 65536);
    // The number of hex digits picks the table, so these are one-byte codes: 42 gives 500 + 1.
    // With a code that differs from its CID, the encoding stops being an identity.
    e.AddCIDRange("<41>", "<42>", 500);
    EXPECT_EQ(e.GetCID1(0x42), 501);
    EXPECT_FALSE(e.IsIdentity());
    // A null high code means a range of one code, so 10 answers and 11 does not.
    e.AddNotdefRange("<10>", nullptr, 3);
    EXPECT_EQ(e.GetCID1(0x10), 3);
    EXPECT_EQ(e.GetCID1(0x11), -1);

    unsigned short u[2] = {9, 9};
    // Both the limit and the result count bytes, not 16-bit units: four hex digits are 2 bytes and
    // fill one unit. Two digits give 1 byte, stored as the number 41.
    EXPECT_EQ(ConvertCode("<0041>", u, 2), 2);
    EXPECT_EQ(u[0], 0x0041);
    EXPECT_EQ(ConvertCode("<>", u, 2), 0);
    EXPECT_EQ(ConvertCode("<41>", u, 2), 1);
    EXPECT_EQ(u[0], 0x41);
    vorlex_test::CLogCapture log({"rudadu"});
    // The array has two units, which is the limit of 4 bytes. The text holds three units, so the
    // third is left out with a log message and the result is 4. Spaces between the digits are
    // skipped.
    unsigned short w[2];
    EXPECT_EQ(ConvertCode("<0041 0042 0043>", w, 4), 4);
    EXPECT_TRUE(log.Contains("Unicode too long."));
}

TEST(EmbeddedCMap, BadStreamsGiveAnEmptyEncoding)
{
    // The braces matter: with parentheses this line would declare a function instead of an object.
    CEmbeddedCMapEncoding none{CObjectPtr()};
    EXPECT_STREQ(none.GetName(), "Unknown");
    EXPECT_EQ(none.GetCodeLength(), 0);
    EXPECT_EQ(none.GetCID2(5), -1);
    // A missing stream is what makes CMap return false; the malformed text below still counts as
    // parsed.
    EXPECT_FALSE(none.CMap(nullptr, nullptr));
    // Malformed blocks end silently.
    auto e = Parse("2 begincidrange <00> 7 5 <01> <02> 6 endcidrange 1 begincidchar <0102 03> 1 endcidchar "
                   "begincidrange <05> <04> 1 <0A> <0B> 20 endcidrange");
    // In the first block a number stands where the high code belongs, so the block ends there and
    // its later range for 01 is lost. In the last block the range from 05 down to 04 is dropped,
    // but the next one is still read: 0B gives 20 + 1 = 21.
    EXPECT_EQ(e->GetCID1(0x01), -1);
    EXPECT_EQ(e->GetCID1(0x04), -1);
    EXPECT_EQ(e->GetCID1(0x0B), 21);
}

// ---------------------------------------------------------------------------------------
// CID fonts

namespace {

// Each font gets a name of its own: direct dictionaries that differ only in the data
// of a direct stream would be taken for one font.
CCIDFont* CIDFont(CNewDocument& d, std::vector<std::pair<char const*, CObjectPtr>> entries,
                  char const* szSubtype = "CIDFontType2")
{
    static int s_nFont = 0;
    std::string const name = "Test" + std::to_string(++s_nFont);
    // The list was passed by value, so these additions stay out of the caller's. They are made for
    // every font; callers give only what differs and leave these three keys out.
    entries.push_back({"Type", Name("Font")});
    entries.push_back({"Subtype", Name(szSubtype)});
    entries.push_back({"BaseFont", Name(name.c_str())});
    // The result is null when the dictionary gives another kind of font. The tests do not delete
    // the pointer, and they use it only as long as the document lives.
    return dynamic_cast<CCIDFont*>(CFont::Create(&d.document, Dict(entries)));
}

} // namespace

TEST(CIDFont, WidthCases)
{
    // Each case pairs the text of a W array with the widths expected at some CIDs, among them
    // neighbours of the ranges and CIDs below 0, where a wrong bound would show.
    struct SCase {
        char const* w;
        std::map<int, double> expected;
    };
    // W has two forms: "c [w1 w2]" gives widths to consecutive CIDs, and "first last w" gives one
    // width to a range. Later entries win and may split earlier ones: "10 20 500 12 14 600" leaves
    // 500 at 11 and at 15. A reversed range is dropped, a list that runs past 65535 stops there
    // instead of wrapping to 0, and a first CID of 1.5 is read as 1. CIDs not covered get the
    // default of 1000.
    SCase const cases[] = {
        {"1 [500 600] 5 10 700", {{0, 1000}, {1, 500}, {2, 600}, {3, 1000}, {5, 700}, {10, 700}, {11, 1000}}},
        {"10 5 300", {{5, 1000}, {7, 1000}, {10, 1000}}},
        {"0 [500] 0 [600]", {{0, 600}, {1, 1000}}},
        {"10 20 500 15 25 600", {{10, 500}, {14, 500}, {15, 600}, {25, 600}, {26, 1000}}},
        {"10 20 500 12 14 600", {{10, 500}, {11, 500}, {12, 600}, {14, 600}, {15, 500}, {20, 500}, {21, 1000}}},
        {"10 20 500 15 25 500", {{9, 1000}, {10, 500}, {25, 500}, {26, 1000}}},
        {"10 20 500 5 12 400", {{5, 400}, {12, 400}, {13, 500}, {20, 500}}},
        {"10 20 500 5 30 400", {{5, 400}, {15, 400}, {30, 400}}},
        {"65534 [1 2 3 4]", {{65534, 1}, {65535, 2}, {0, 1000}, {1, 1000}}},
        {"65535 [7] 1.5 [8]", {{65535, 7}, {1, 8}}},
        // Tables that end below 8192 are read from a table of one width per CID, the
        // others by the search: both give the default outside the ranges.
        {"0 8191 250", {{-1, 1000}, {0, 250}, {8191, 250}, {8192, 1000}}},
        {"8190 [1 2 3 4]", {{8189, 1000}, {8190, 1}, {8191, 2}, {8192, 3}, {8193, 4}, {8194, 1000}}},
        {"3 [5] 7 [9] 100 200 300", {{-5, 1000}, {2, 1000}, {3, 5}, {4, 1000}, {7, 9}, {99, 1000}, {150, 300}, {201, 1000}}},
    };
    for (SCase const& c : cases) {
        CNewDocument d;
        CCIDFont* p = CIDFont(d, {{"W", Numbers(c.w)}});
        ASSERT_TRUE(p);
        for (auto const& [nCID, w] : c.expected)
            EXPECT_DOUBLE_EQ(p->GetW0(nCID), w) << c.w << " CID " << nCID;
    }
    CNewDocument d;
    CCIDFont* p = CIDFont(d, {{"W", Numbers("10 20 500 15 25 500")}});
    // The result is dropped on purpose: the lookup makes the font read its W array before the
    // table is inspected. Ranges 10-20 and 15-25 overlap with equal widths and must come out as
    // the one range 10-25.
    p->GetW0(0);
    ASSERT_EQ(p->GetWidthTable().size(), 1u);
    EXPECT_EQ(p->GetWidthTable()[0].m_nFirst, 10);
    EXPECT_EQ(p->GetWidthTable()[0].m_nLast, 25);
}

TEST(CIDFont, DefaultsAndSpaceWidth)
{
    CNewDocument d;
    CCIDFont* p = CIDFont(d, {});
    EXPECT_DOUBLE_EQ(p->GetW0(77), 1000);
    EXPECT_DOUBLE_EQ(p->GetSpaceWidth(), 1000);
    EXPECT_DOUBLE_EQ(p->GetW1(77), -1000);
    // Without DW2 and W2 the metric is made up from defaults: the horizontal part is half the
    // width, 1000 / 2 = 500, and the vertical part is 880.
    CVerticalMetric const* v = p->GetW2(77);
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->m_dVx, 500);
    EXPECT_DOUBLE_EQ(v->m_dVy, 880);
    EXPECT_TRUE(p->IsCID());
    EXPECT_TRUE(p->IsDescendant());
    EXPECT_EQ(p->GetType(), CFont::eTrueType);
    EXPECT_EQ(p->GetCIDCount(), 0);
    EXPECT_EQ(p->GetToGIDMap(), nullptr);

    // DW2 has only its first number here. The 900 is taken as the vertical origin, while the
    // advance keeps its default of -1000.
    CCIDFont* q = CIDFont(d, {{"DW", Int(500)}, {"DW2", Numbers("900")}, {"W", Numbers("1 [400 600] 10 19 300")}},
                          "CIDFontType0");
    EXPECT_EQ(q->GetType(), CFont::eCIDType0);
    EXPECT_DOUBLE_EQ(q->GetW0(3), 500);
    // The legacy width is DW here, whereas GetSpaceWidth averages the widths that W states. CIDs
    // 1, 2 and 10 to 19 make twelve, and DW has no part in that average.
    EXPECT_DOUBLE_EQ(q->GetLegacySpaceWidth(), 500);
    // (400 + 600 + 10 * 300) / 12
    EXPECT_DOUBLE_EQ(q->GetSpaceWidth(), 4000.0 / 12);
    EXPECT_DOUBLE_EQ(q->GetW2(3)->m_dVy, 900);
    EXPECT_DOUBLE_EQ(q->GetW2(3)->m_dVx, 0.5 * 500);
    EXPECT_DOUBLE_EQ(q->GetW1(3), -1000);
}

TEST(CIDFont, VerticalCases)
{
    CNewDocument d;
    // W2 takes three numbers for each glyph: the advance, then the horizontal and vertical origin.
    // They come as a list after a first CID or once for a range. The last range starts inside
    // 10-20 and takes over 18 to 20, and the entry for 15-16 repeats the values around it, so it
    // leaves no split behind.
    CCIDFont* p = CIDFont(d, {{"W", Numbers("1 [600]")},
                              {"DW2", Numbers("880 -1000")},
                              {"W2", Numbers("1 [-500 300 800 -600 310 810] 10 20 -900 400 700 15 16 -900 400 700 "
                                             "18 25 -1 2 3")}});
    CVerticalMetric const* v = p->GetW2(1);
    EXPECT_DOUBLE_EQ(v->m_dW1y, -500);
    EXPECT_DOUBLE_EQ(v->m_dVx, 300);
    EXPECT_DOUBLE_EQ(v->m_dVy, 800);
    EXPECT_DOUBLE_EQ(p->GetW1(2), -600);
    EXPECT_DOUBLE_EQ(p->GetW2(3)->m_dVx, 500); // default: half of DW
    EXPECT_DOUBLE_EQ(p->GetW1(10), -900);
    EXPECT_DOUBLE_EQ(p->GetW1(16), -900);
    EXPECT_DOUBLE_EQ(p->GetW1(18), -1);
    EXPECT_DOUBLE_EQ(p->GetW2(25)->m_dVy, 3);
    EXPECT_DOUBLE_EQ(p->GetW1(26), -1000);
    EXPECT_EQ(p->GetVerticalTable().size(), 4u); // 1, 2, 10-17 (joined with 15-16), 18-25
}

namespace {

// A stream whose data end before the length it claims.
class CShortStream : public RUV::CMemoryStream {
public:
    // Only n bytes can be read, while the length reported is nClaimed. A reader that sizes its
    // buffer by the length must cope with a read that ends early.
    CShortStream(void const* p, uint64_t n, int64_t nClaimed) : RUV::CMemoryStream(p, n), m_nClaimed(nClaimed) {}

protected:
    int64_t OnGetLength() const override { return m_nClaimed; }

private:
    int64_t m_nClaimed;
};

// A CFF program with a program map and a glyph count.
class CFakeProgram : public CFontProgram {
public:
    int OnGetType() const override { return 3; }
    // With 50 glyphs the valid GIDs are 0 to 49, so 50 and 70 from the map below are out of range
    // by intent, 50 by just one.
    int OnGetGlyphCount() const override { return 50; }
    int OnGetCIDCount(char const* const*) const override { return 4; }
    bool OnGetCIDToGIDMap(int nCount, bool, char const* const*) override
    {
        // The result is left in the inherited member instead of being returned; the true below
        // tells the caller that it is there.
        m_pCIDToGIDMap = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(nCount)));
        for (int i = 0; i < nCount; ++i)
            m_pCIDToGIDMap[i] = static_cast<uint16_t>(10 + i * 20); // 10 30 50 70
        return true;
    }
};

// Writes each value as two bytes, high byte first, as a CIDToGIDMap stream has them: the GID of
// CID i is at bytes 2i and 2i + 1, and 1234 becomes 12 34. Values must lie between 0 and FFFF.
std::string Map(std::vector<int> const& values)
{
    std::string s;
    for (int v : values) {
        s += static_cast<char>(v >> 8);
        s += static_cast<char>(v & 0xFF);
    }
    return s;
}

} // namespace

TEST(CIDFont, CIDToGIDMapStreams)
{
    CNewDocument d;
    {
        // The data are seven bytes, three pairs and an odd one. The count is half the length
        // rounded down, so the last byte makes no fourth CID.
        CCIDFont* p = CIDFont(d, {{"CIDToGIDMap", Stream(Map({5, 0xFFFF, 0x1234}) + "x")}});
        EXPECT_EQ(p->GetCIDCount(), 3);
        uint16_t const* m = p->GetToGIDMap();
        ASSERT_TRUE(m);
        EXPECT_EQ(m[0], 5);
        EXPECT_EQ(m[1], 0); // at or above 65535 glyphs without a program
        EXPECT_EQ(m[2], 0x1234);
    }
    {
        // At most 65,536 CIDs, whatever the stream holds.
        std::string const big(200000, '\x01');
        // 200000 bytes would be 100000 entries, but a CID has 16 bits, so the count stops at
        // 65536. The widths array has the same number of entries and is filled with the default
        // where W says nothing.
        CCIDFont* p = CIDFont(d, {{"CIDToGIDMap", Stream(big)}, {"W", Numbers("0 [100]")}});
        EXPECT_EQ(p->GetCIDCount(), 65536);
        EXPECT_EQ(p->GetToGIDMap()[65535], 0x0101);
        double const* w = p->GetWidths();
        EXPECT_DOUBLE_EQ(w[0], 100);
        EXPECT_DOUBLE_EQ(w[65535], 1000);
    }
    {
        // Data shorter than the length claimed: the CIDs without data map to glyph 0.
        std::string const data = Map({7, 8});
        // The claimed 20 bytes make 10 CIDs, but only 4 bytes exist. The entries beyond them must
        // read as 0 and not as whatever the buffer held.
        CObjectPtr const pStream(new CStreamObject(new CShortStream(data.data(), data.size(), 20)));
        CCIDFont* p = CIDFont(d, {{"CIDToGIDMap", pStream}});
        EXPECT_EQ(p->GetCIDCount(), 10);
        uint16_t const* m = p->GetToGIDMap();
        EXPECT_EQ(m[0], 7);
        EXPECT_EQ(m[1], 8);
        for (int i = 2; i < 10; ++i)
            EXPECT_EQ(m[i], 0) << i;
    }
    {
        // Filtered data of unknown length: the CIDs it holds, at most 65,536 of them.
        auto hex = [&](std::string const& text) {
            // The stored length is that of the hex text, not of the decoded bytes, so the count
            // has to come from decoding. The text must end with ">", the end mark of the filter.
            // "0009 000A 00>" decodes to 5 bytes and so to 2 CIDs.
            CObjectPtr const p = d.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
            p->SetStreamObject(Stream(text));
            p->AddEntry("Filter", Name("ASCIIHexDecode"));
            return p;
        };
        CCIDFont* p = CIDFont(d, {{"CIDToGIDMap", hex("0009 000A 00>")}});
        EXPECT_EQ(p->GetCIDCount(), 2);
        EXPECT_EQ(p->GetToGIDMap()[1], 10);
        std::string big;
        for (int i = 0; i < 70000; ++i)
            big += "0102";
        CCIDFont* q = CIDFont(d, {{"CIDToGIDMap", hex(big + ">")}});
        EXPECT_EQ(q->GetCIDCount(), 65536);
        EXPECT_EQ(q->GetToGIDMap()[65535], 0x0102);
    }
    {
        // Identity, a name, gives no map and no CIDs without a program.
        CCIDFont* p = CIDFont(d, {{"CIDToGIDMap", Name("Identity")}});
        EXPECT_EQ(p->GetToGIDMap(), nullptr);
        EXPECT_EQ(p->GetCIDCount(), 0);
    }
}

TEST(CIDFont, CIDToGIDMapThroughTheProgramMap)
{
    CNewDocument d;
    CObjectPtr const pFile = Stream("not a font");
    // Two maps are joined: the stream turns the CID into a value, and the program's map turns that
    // value into a GID. CID 1 gives 1 and then 30. CID 2 gives 50, which the program lacks, so it
    // becomes 0. Value 4 lies past the program's four entries and stays 4; 60 stays 60, is no
    // glyph either and becomes 0.
    CCIDFont* p = CIDFont(d, {{"CIDToGIDMap", Stream(Map({0, 1, 2, 3, 4, 60}))},
                              {"FontDescriptor", Dict({{"Flags", Int(4)}, {"FontFile3", pFile}})}},
                          "CIDFontType0");
    ASSERT_TRUE(p && p->GetFontDescriptor());
    CFontFile* pFontFile = p->GetFontDescriptor()->GetFontFile(p);
    ASSERT_TRUE(pFontFile);
    // The stream holds no real font, so the program is put in by hand. This has to come before the
    // map is asked for, because the map depends on the program's glyph count and on its own map.
    pFontFile->SetFontProgram(new CFakeProgram());
    ASSERT_EQ(p->GetCIDCount(), 6);
    uint16_t const* m = p->GetToGIDMap();
    EXPECT_EQ(m[0], 10);
    EXPECT_EQ(m[1], 30);
    EXPECT_EQ(m[2], 0); // 50 is no glyph of a 50-glyph program
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[4], 4); // past the program map: the value itself
    EXPECT_EQ(m[5], 0);

    CCIDFont* q = CIDFont(d, {{"FontDescriptor", Dict({{"Flags", Int(4)}, {"FontFile3", Stream("other")}})}},
                          "CIDFontType0");
    q->GetFontDescriptor()->GetFontFile(q)->SetFontProgram(new CFakeProgram());
    // Without a CIDToGIDMap both the count and the map are the program's own. That map is handed
    // on unchanged: CID 3 keeps 70, although a joined map, as above, would have turned it into 0.
    ASSERT_EQ(q->GetCIDCount(), 4);
    EXPECT_EQ(q->GetToGIDMap()[3], 70);
}

TEST(CIDFont, UpdateCIDCountGrowsTheArrays)
{
    CNewDocument d;
    CCIDFont* p = CIDFont(d, {{"CIDToGIDMap", Stream(Map({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}))},
                              {"W", Numbers("0 30 250")}});
    ASSERT_EQ(p->GetCIDCount(), 10);
    // The widths and the CID set are fetched before the count changes, so that the update meets
    // existing arrays and has to extend them.
    p->GetWidths();
    unsigned char* pSet = p->GetCIDSet();
    std::memset(pSet, 1, 10);
    // The arguments are the old and the new count. Entries below 10 must keep their values; the
    // new ones get FFFF as GID, 0 in the CID set and the width W gives them, here 250 and not the
    // default.
    p->OnUpdateCIDCount(10, 20);
    EXPECT_EQ(p->GetCIDCount(), 20);
    uint16_t const* m = p->GetToGIDMap();
    EXPECT_EQ(m[9], 10);
    for (int i = 10; i < 20; ++i) {
        EXPECT_EQ(m[i], 0xFFFF);
        // The set is fetched again rather than read through pSet, since growing an array may move
        // it and leave the earlier pointer dangling.
        EXPECT_EQ(p->GetCIDSet()[i], 0);
        EXPECT_DOUBLE_EQ(p->GetWidths()[i], 250);
    }
    EXPECT_EQ(p->GetCIDSet()[9], 1);
}

// ---------------------------------------------------------------------------------------
// Type 0 fonts

TEST(Type0Font, EncodingDescendantAndPassThroughs)
{
    CNewDocument d;
    CObjectPtr const pDescendant =
        Dict({{"Type", Name("Font")}, {"Subtype", Name("CIDFontType0")}, {"BaseFont", Name("KozMinPr6N-Regular")},
              {"W", Numbers("1 [250] 633 [1000]")}, {"DW2", Numbers("880 -1000")},
              {"CIDSystemInfo", Dict({{"Registry", CObjectPtr(new CStringObject("Adobe"))},
                                      {"Ordering", CObjectPtr(new CStringObject("Japan1"))},
                                      {"Supplement", Int(6)}})}});
    CObjectPtr const pFont = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type0")},
                                   {"BaseFont", Name("KozMinPr6N-Regular-90ms-RKSJ-H")},
                                   {"Encoding", Name("90ms-RKSJ-H")},
                                   {"DescendantFonts", CObjectPtr(new CArrayObject())}});
    pFont->GetEntry("DescendantFonts")->Add(pDescendant);
    auto* p = dynamic_cast<CType0Font*>(CFont::Create(&d.document, pFont));
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->GetDescendant());
    EXPECT_EQ(p->GetType(), CFont::eCIDType0);
    EXPECT_STREQ(p->GetEncoding()->GetName(), "90ms-RKSJ-H");
    EXPECT_STREQ(p->GetEncoding()->GetOrdering(), "Japan1");
    // The dictionary has no ToUnicode entry, so the encoding itself serves as the map: its
    // collection knows the characters of its CIDs.
    EXPECT_EQ(p->GetToUnicode(), p->GetEncoding());
    EXPECT_EQ(Text(*p->GetToUnicode(), 634), u"\u3001");
    EXPECT_DOUBLE_EQ(p->GetW0(633), 1000);
    EXPECT_DOUBLE_EQ(p->GetW0(1), 250);
    EXPECT_DOUBLE_EQ(p->GetW1(1), -1000);
    // The origin defaults to half of the glyph's own width, 250 / 2, and not to half of the
    // default width.
    EXPECT_DOUBLE_EQ(p->GetW2(1)->m_dVx, 125);
    EXPECT_DOUBLE_EQ(p->GetSpaceWidth(), 250); // CID 1 is the space of Japan1
    // The name is the descendant's, without the CMap name that the Type 0 font appends to it.
    EXPECT_EQ(vorlex_test::Utf8(p->GetBaseFont()), "KozMinPr6N-Regular");
    // No program and no map: the CID count is the encoding's.
    EXPECT_EQ(p->GetCIDCount(), p->GetEncoding()->GetCIDCount());
    EXPECT_EQ(p->GetDescendant()->GetCIDCount(), p->GetCIDCount());
    double const* w = p->GetWidths();
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(w[633], 1000);
    // The second call has to return the same map, or edits made through the first pointer would be
    // lost.
    CToUnicode* pEdit = p->CreateToUnicode();
    ASSERT_TRUE(pEdit);
    EXPECT_EQ(pEdit, p->CreateToUnicode());
}

TEST(Type0Font, FallBacks)
{
    CNewDocument d;
    // A simple font as descendant, no Encoding, vertical CMap without space.
    CObjectPtr const pSimple = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Helvetica")}});
    CObjectPtr const pFont = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type0")}, {"BaseFont", Name("A")},
                                   {"DescendantFonts", CObjectPtr(new CArrayObject())}});
    pFont->GetEntry("DescendantFonts")->Add(pSimple);
    auto* p = dynamic_cast<CType0Font*>(CFont::Create(&d.document, pFont));
    ASSERT_TRUE(p);
    // A simple font is not accepted as descendant. What would come from one is then 0 or null, so
    // callers must check the pointers before they use them; the encoding alone is always there and
    // falls back to Identity-H.
    EXPECT_EQ(p->GetDescendant(), nullptr);
    EXPECT_EQ(p->GetType(), 0);
    EXPECT_DOUBLE_EQ(p->GetW0(5), 0);
    EXPECT_EQ(p->GetW2(5), nullptr);
    EXPECT_EQ(p->GetWidths(), nullptr);
    EXPECT_EQ(p->GetFontDescriptor(), nullptr);
    EXPECT_STREQ(p->GetEncoding()->GetName(), "Identity-H");
    // With no descendant to ask, the space width is a fixed number that depends on the writing
    // direction: 278 here and 1000 for the vertical font below.
    EXPECT_DOUBLE_EQ(p->GetSpaceWidth(), 278);

    CObjectPtr const pV = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type0")}, {"BaseFont", Name("B")},
                                {"Encoding", Name("Identity-V")}});
    pV->AddEntry("DescendantFonts", CObjectPtr(new CArrayObject()));
    auto* v = dynamic_cast<CType0Font*>(CFont::Create(&d.document, pV));
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->GetSpaceWidth(), 1000);

    // The descendant without CIDSystemInfo takes the Type 0 font's; an Encoding of an
    // unusable kind gives Identity-H.
    CObjectPtr const pCID = Dict({{"Type", Name("Font")}, {"Subtype", Name("CIDFontType2")}, {"BaseFont", Name("C")}});
    CObjectPtr const pOwn = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type0")}, {"BaseFont", Name("C")},
                                  {"Encoding", Int(5)},
                                  {"CIDSystemInfo", Dict({{"Ordering", CObjectPtr(new CStringObject("GB1"))}})},
                                  {"DescendantFonts", CObjectPtr(new CArrayObject())}});
    pOwn->GetEntry("DescendantFonts")->Add(pCID);
    auto* o = dynamic_cast<CType0Font*>(CFont::Create(&d.document, pOwn));
    ASSERT_TRUE(o && o->GetDescendant());
    EXPECT_STREQ(o->GetEncoding()->GetName(), "Identity-H");
    // Identity-H names no collection of its own choice here: the ordering comes from the
    // CIDSystemInfo of the Type 0 dictionary.
    EXPECT_STREQ(o->GetEncoding()->GetOrdering(), "GB1");
    // A descendant of zero CIDs takes the Type 0 font's count and is told of it.
    EXPECT_EQ(o->GetCIDCount(), 65536);
    // This is read after the Type 0 font's count, because that call is what hands the number down.
    // On its own a CID font without map and program has a count of 0.
    EXPECT_EQ(o->GetDescendant()->GetCIDCount(), 65536);
}

TEST(Type0Font, BaseFontThroughTheCMap)
{
    CNewDocument d;
    auto make = [&](std::string const& name, char const* szEncoding) {
        // The descendant has no BaseFont, so the name has to come from the bytes in the Type 0
        // dictionary.
        CObjectPtr const pDescendant = Dict({{"Type", Name("Font")}, {"Subtype", Name("CIDFontType0")},
                                             {"CIDSystemInfo", Dict({{"Ordering", CObjectPtr(new CStringObject("Japan1"))}})}});
        CObjectPtr const pFont = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type0")},
                                       {"BaseFont", Name(name.c_str())}, {"Encoding", Name(szEncoding)},
                                       {"DescendantFonts", CObjectPtr(new CArrayObject())}});
        pFont->GetEntry("DescendantFonts")->Add(pDescendant);
        return dynamic_cast<CType0Font*>(CFont::Create(&d.document, pFont));
    };
    // Shift-JIS bytes of "MS明朝": not UTF-8, every code one unit through the CMap.
    CType0Font* p = make("MS\x96\xbe\x92\xa9", "90ms-RKSJ-H");
    ASSERT_TRUE(p);
    // M and S are one-byte codes, while 96 BE and 92 A9 are read as two-byte codes. Each code goes
    // through the CMap to a CID and from there to its character, so the six bytes become four
    // characters.
    EXPECT_EQ(vorlex_test::Utf8(p->GetBaseFont()), "MS\xe6\x98\x8e\xe6\x9c\x9d");
    // A lone lead byte at the end cannot be decoded: the name's own decoding is used.
    CType0Font* q = make("AB\x96", "90ms-RKSJ-H");
    ASSERT_TRUE(q);
    // Only the start and the length are checked: the stray byte must leave some character behind,
    // but which one depends on the fallback decoding.
    std::string const name = vorlex_test::Utf8(q->GetBaseFont());
    EXPECT_EQ(name.substr(0, 2), "AB");
    EXPECT_GT(name.size(), 2u);
}

// ---------------------------------------------------------------------------------------
// Against the peers: pdftotext (text, and widths through its word boxes), mutool draw
// (text) and mutool trace (vertical glyph positions).

namespace {

// One page as the fixture script describes it. The writing mode is 1 for vertical pages and 0 for
// the others, and a code has one or two bytes, a difference that later picks the lookup.
struct CCIDPage {
    int nPage;
    int nWMode;
    std::vector<std::string> codes; // the bytes of each code
};

std::vector<std::string> Words(std::string const& text)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        // The form feed counts as a separator because pdftotext puts one after each page. Runs of
        // separators give no empty words, and the bytes of UTF-8 characters pass through
        // untouched.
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

// The one code point of a UTF-8 word, 0 when it has another length.
char32_t Single(std::string const& s)
{
    // The bytes are read as unsigned, since a plain char may be signed and a negative value would
    // spoil the comparisons. E3 81 82 gives 3 << 12, 1 << 6 and 2, together 3042.
    auto const* p = reinterpret_cast<unsigned char const*>(s.data());
    if (s.size() == 1)
        return p[0];
    if (s.size() == 2 && (p[0] & 0xE0) == 0xC0)
        return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    if (s.size() == 3 && (p[0] & 0xF0) == 0xE0)
        return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return 0;
}

// Equal texts, except two ways in which poppler departs from its own collection data
// (poppler-data's cidToUnicode files) while our tables follow theirs: it shows ASCII CIDs
// of the GB1 collection as full-width forms, and the built-in tables give the vertical
// variant CIDs of Japan1 the characters they stand for where poppler gives vertical
// presentation forms.
bool SameText(std::string const& ours, std::string const& theirs)
{
    if (ours == theirs)
        return true;
    char32_t const a = Single(ours);
    char32_t const b = Single(theirs);
    // The full-width forms lie at a fixed distance from ASCII: 41 + FEE0 = FF21, the full-width A.
    if (a >= 0x21 && a <= 0x7E && b == a + 0xFEE0)
        return true;
    // The two ranges hold the vertical presentation forms; FE11, for one, is the vertical form of
    // the ideographic comma 3001.
    return (b >= 0xFE10 && b <= 0xFE19) || (b >= 0xFE30 && b <= 0xFE4F);
}

// Runs the Python script that writes the PDF and prints what it put on each page, then opens the
// same file with the library. The tests compare what our fonts say about the printed codes with
// what the external tools read from the file.
class CCIDFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (vorlex_test::Python().empty())
            GTEST_SKIP() << "no python3 for the fixture script";
        m_path = vorlex_test::ScratchPath("pdffont_cid_fixtures.pdf");
        int nStatus = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdffont_cid_fixtures.py") + " " +
                vorlex_test::ShellQuote(m_path),
            &nStatus);
        ASSERT_EQ(nStatus, 0) << out;
        std::vector<std::string> lines;
        std::string line;
        for (char c : out) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        for (std::string const& l : lines) {
            std::vector<std::string> const parts = Words(l);
            // The line has the form "glyphs", a page number and then pairs of GID and name joined
            // by a colon, such as 5:A. If it is missing, the page number stays 0 and the glyph
            // test is skipped.
            if (parts.size() >= 2 && parts[0] == "glyphs") {
                m_nGlyphPage = std::stoi(parts[1]);
                for (std::size_t i = 2; i < parts.size(); ++i) {
                    std::size_t const colon = parts[i].find(':');
                    m_glyphNames[std::stoi(parts[i].substr(0, colon))] = parts[i].substr(colon + 1);
                }
                continue;
            }
            // A page line holds the page number, the writing mode and the codes in hex. Lines of
            // other kinds are passed over, so the script may print more.
            if (parts.size() < 3 || parts[0] != "page")
                continue;
            CCIDPage page{std::stoi(parts[1]), std::stoi(parts[2]), {}};
            for (std::size_t i = 3; i < parts.size(); ++i) {
                std::string bytes;
                // Two hex digits make a byte, so the number of digits keeps the length of the
                // code: "41" is one byte and "8141" two. This is how CID can tell the one-byte
                // code 41 from the two-byte code 0041.
                for (std::size_t k = 0; k + 1 < parts[i].size(); k += 2)
                    bytes += static_cast<char>(std::stoi(parts[i].substr(k, 2), nullptr, 16));
                page.codes.push_back(bytes);
            }
            m_pages.push_back(page);
        }
        ASSERT_GE(m_pages.size(), 9u);
        ASSERT_TRUE(m_document.Open(ReadStream(m_path), CTextString(), false));
    }
    // This runs even when SetUp was skipped or failed, so Close may meet a document that was never
    // opened.
    void TearDown() override { m_document.Close(); }

    CType0Font* Font(int nPage)
    {
        CObjectPtr const pFont = m_document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
        return dynamic_cast<CType0Font*>(CFont::Create(&m_document, pFont));
    }
    // The length of the code picks the lookup, and two bytes are joined high byte first: 81 41
    // becomes 8141. The result is -1 for a code without a CID.
    static int CID(CType0Font* pFont, std::string const& code)
    {
        auto const* p = reinterpret_cast<unsigned char const*>(code.data());
        if (code.size() == 1)
            return pFont->GetEncoding()->GetCID1(p[0]);
        return pFont->GetEncoding()->GetCID2(static_cast<unsigned short>((p[0] << 8) | p[1]));
    }
    static std::string OurText(CType0Font* pFont, std::string const& code)
    {
        int const nCID = CID(pFont, code);
        if (nCID < 0)
            return "";
        unsigned short units[16];
        // At most 15 units are asked for, which leaves the last one of the 16 for the terminating
        // zero. The returned count is clamped because it may be larger than what was written.
        unsigned long const n = pFont->GetToUnicode()->GetUnicodes(static_cast<unsigned short>(nCID), units, 15);
        units[std::min<unsigned long>(n, 15)] = 0;
        return vorlex_test::Utf8(units);
    }
    std::string Quoted() const { return vorlex_test::ShellQuote(m_path); }
    bool IsIdentityCollection(CType0Font* pFont) { return std::strcmp(pFont->GetEncoding()->GetOrdering(), "Identity") == 0; }

    std::string m_path;
    std::vector<CCIDPage> m_pages;
    // The page whose TrueType program sits behind a CIDToGIDMap stream, with the names of
    // the glyphs the map selects.
    int m_nGlyphPage = 0;
    std::map<int, std::string> m_glyphNames;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
};

} // namespace

TEST_F(CCIDFixture, TextMatchesPdftotextAndMutool)
{
    vorlex_test::CLogCapture quiet({"rudadu"}, RUV::Logging::critical);
    for (std::string const peer : {"pdftotext", "mutool"}) {
        // A tool that is not installed only takes its own comparison away; the other one still
        // runs.
        if (!vorlex_test::HaveTool(peer))
            continue;
        for (CCIDPage const& page : m_pages) {
            CType0Font* pFont = Font(page.nPage);
            ASSERT_TRUE(pFont) << page.nPage;
            // The Identity collection has no text (poppler shows CIDs as characters).
            if (IsIdentityCollection(pFont))
                continue;
            // mutool shows vertical forms as their horizontal characters and does not
            // follow the usecmap of an embedded CMap.
            if (peer == "mutool" && (page.nWMode == 1 || (*pFont)->GetEntry("Encoding")->IsStream()))
                continue;
            std::string const n = std::to_string(page.nPage);
            std::string const text =
                peer == "pdftotext"
                    ? vorlex_test::RunCommand("pdftotext -q -raw -f " + n + " -l " + n + " " + Quoted() + " -")
                    : vorlex_test::RunCommand("mutool draw -q -F txt -o - " + Quoted() + " " + n + " 2>/dev/null");
            // Codes without text are left out, since the peers print nothing for them and the two
            // lists are compared by position.
            std::vector<std::string> ours;
            for (std::string const& code : page.codes)
                if (std::string const t = OurText(pFont, code); !t.empty())
                    ours.push_back(t);
            std::vector<std::string> const theirs = Words(text);
            // This has to be an assertion that ends the test: with different counts the loop below
            // would pair the wrong words or read past the end of the shorter list.
            ASSERT_EQ(ours.size(), theirs.size()) << peer << " page " << n << ": " << text;
            for (std::size_t i = 0; i < ours.size(); ++i)
                EXPECT_TRUE(SameText(ours[i], theirs[i])) << peer << " page " << n << " " << ours[i] << " " << theirs[i];
        }
    }
}

TEST_F(CCIDFixture, WidthsMatchPdftotextBoxes)
{
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    std::regex const word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"");
    int nCompared = 0;
    for (CCIDPage const& page : m_pages) {
        if (page.nWMode != 0)
            continue;
        CType0Font* pFont = Font(page.nPage);
        std::string const n = std::to_string(page.nPage);
        std::string const html = vorlex_test::RunCommand("pdftotext -q -bbox -f " + n + " -l " + n + " " + Quoted() + " -");
        // The fixture puts code i at x = 40 + 90 (i mod 6), y = 760 - 40 (i div 6).
        for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
            double const x0 = std::stod((*it)[1]);
            double const yTop = std::stod((*it)[2]);
            // Rounding finds the cell of the word even if the tool's coordinates are slightly off.
            // A word at x = 220 with its top at 63.2 is in column 2 and row 1, so it is code 1 * 6
            // + 2 = 8. Going by position instead of by order keeps the match right when some code
            // has no box.
            int const nColumn = static_cast<int>(std::lround((x0 - 40) / 90));
            int const nRow = static_cast<int>(std::lround((yTop - 23.2) / 40));
            std::size_t const i = static_cast<std::size_t>(nRow * 6 + nColumn);
            ASSERT_LT(i, page.codes.size()) << "page " << n;
            // The text is set at size 10, so a box 10 units wide stands for a glyph width of 10 *
            // 1000 / 10 = 1000.
            double const peer = (std::stod((*it)[3]) - x0) * 1000 / 10;
            int const nCID = CID(pFont, page.codes[i]);
            EXPECT_NEAR(pFont->GetW0(nCID), peer, 1e-3) << "page " << n << " code " << i << " CID " << nCID;
            ++nCompared;
        }
    }
    // The loop passes without any comparison if the pattern finds nothing, for instance after a
    // change in the tool's output. This bound turns that into a failure.
    EXPECT_GT(nCompared, 30);
}

TEST_F(CCIDFixture, VerticalPositionsMatchMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool (mupdf-tools) is not installed";
    std::regex const glyph("<g unicode=\"[^\"]*\" glyph=\"[^\"]*\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" adv=\"([-0-9.]+)\"");
    int nCompared = 0;
    for (CCIDPage const& page : m_pages) {
        CType0Font* pFont = Font(page.nPage);
        std::string const n = std::to_string(page.nPage);
        std::string const trace = vorlex_test::RunCommand("mutool trace " + Quoted() + " " + n + " 2>/dev/null");
        std::vector<std::array<double, 3>> glyphs;
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), glyph); it != std::sregex_iterator(); ++it)
            glyphs.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
        if (page.nWMode == 0)
            continue;
        EXPECT_TRUE(pFont->GetEncoding()->IsVertical());
        // The count has to match before glyph i can be taken for code i, because the trace is
        // matched by order alone.
        ASSERT_EQ(glyphs.size(), page.codes.size()) << "page " << n;
        // Code i is shown at (60 + 60 i, 700); the glyph's origin lies (vx, vy) glyph units
        // before it, at a size of 10.
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            int const nCID = CID(pFont, page.codes[i]);
            CVerticalMetric const* v = pFont->GetW2(nCID);
            ASSERT_TRUE(v);
            // One glyph unit is 10 / 1000 = 0.01 on the page. With the default origin of 500 and
            // 880, the first glyph would have to be at 60 - 5 = 55 and 700 - 8.8 = 691.2.
            EXPECT_NEAR(60.0 + 60.0 * static_cast<double>(i) - v->m_dVx * 0.01, glyphs[i][0], 1e-3) << "page " << n << " " << i;
            EXPECT_NEAR(700.0 - v->m_dVy * 0.01, glyphs[i][1], 1e-3) << "page " << n << " " << i;
            ++nCompared;
        }
    }
    EXPECT_GE(nCompared, 5);
}

TEST_F(CCIDFixture, GlyphsThroughCIDToGIDMapMatchMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool") || m_nGlyphPage == 0)
        GTEST_SKIP() << "mutool (mupdf-tools) or fontTools is not installed";
    // Pages are numbered from 1 and the vector from 0. The page number comes from the script's
    // output, so the checked access is used.
    CCIDPage const& page = m_pages.at(static_cast<std::size_t>(m_nGlyphPage - 1));
    CType0Font* pFont = Font(page.nPage);
    ASSERT_TRUE(pFont && pFont->GetDescendant());
    EXPECT_EQ(pFont->GetType(), CFont::eTrueType);
    uint16_t const* pMap = pFont->GetToGIDMap();
    ASSERT_TRUE(pMap);
    std::string const trace =
        vorlex_test::RunCommand("mutool trace " + Quoted() + " " + std::to_string(page.nPage) + " 2>/dev/null");
    std::regex const glyph("<g unicode=\"[^\"]*\" glyph=\"([^\"]*)\"");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), glyph); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    ASSERT_EQ(names.size(), page.codes.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        int const nCID = CID(pFont, page.codes[i]);
        // The map has one entry for each CID of the count, so this must hold before the map is
        // read.
        ASSERT_LT(nCID, pFont->GetCIDCount());
        // The map selects the GID, and the script's list names it. A GID that the script did not
        // list gives an empty name, so the comparison fails instead of throwing.
        EXPECT_EQ(m_glyphNames[pMap[nCID]], names[i]) << "CID " << nCID;
    }
}
