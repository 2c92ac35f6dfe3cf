// The encodings of simple fonts: the factories, the named encodings with the WinAnsi and
// MacRoman asymmetries, the fall-backs of IToUnicode::Encode, a font program's own
// encoding, Differences (positions, unknown names by font kind, names beating their base,
// nested and cyclic BaseEncoding dictionaries), and the text and widths of unembedded
// standard fonts against pdftotext and mutool.
#include <rudadu/font/pdfencoding.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace PDF;
using vorlex_test::U16;

namespace {

class CTestProgram : public CFontProgram {
public:
    char const* const* m_pNames = nullptr;
    char const* const* OnGetEncoding() override { return m_pNames; }
};

// A font of a given kind, base font and symbolic state, with an optional program held
// by a descriptor's font file.
class CTestFont : public CFont {
public:
    CTestFont(int nType, std::string const& baseFont, bool bSymbolic, char const* const* pProgramNames = nullptr,
              bool bProgram = false)
        : m_nType(nType), m_base(vorlex_test::U8(baseFont)), m_descriptor(nullptr, CObjectPtr()),
          m_file(nullptr, CObjectPtr())
    {
        m_nSymbolic = bSymbolic ? 1 : 0;
        if (pProgramNames || bProgram) {
            auto* pProgram = new CTestProgram();
            pProgram->m_pNames = pProgramNames;
            m_file.SetFontProgram(pProgram);
            m_descriptor.SetFontFile(&m_file);
            m_bProgram = true;
        }
    }
    int GetType() override { return m_nType; }
    unsigned short const* GetBaseFont() override { return m_base.c_str(); }
    CFontDescriptor* GetFontDescriptor() override { return m_bProgram ? &m_descriptor : nullptr; }
    IToUnicode* GetToUnicode() override { return nullptr; }
    CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }

private:
    int m_nType;
    U16 m_base;
    CFontDescriptor m_descriptor;
    CFontFile m_file;
    bool m_bProgram = false;
};

uint16_t Unicode(CEncoding const& e, int nCode)
{
    unsigned short u = 0;
    return e.GetUnicodes(static_cast<unsigned short>(nCode), &u, 1) == 1 ? u : 0;
}

CObjectPtr Name(char const* sz)
{
    return new CNameObject(sz);
}

// A dictionary with BaseEncoding (a name, or an object) and Differences.
CObjectPtr EncodingDictionary(CObjectPtr const& pBase, std::vector<CObjectPtr> const& differences)
{
    CObjectPtr pDictionary = new CDictionaryObject();
    if (pBase)
        pDictionary->AddEntry("BaseEncoding", pBase);
    CObjectPtr pArray = new CArrayObject();
    for (auto const& p : differences)
        pArray->Add(p);
    pDictionary->AddEntry("Differences", pArray);
    return pDictionary;
}

CObjectPtr Int(int n)
{
    return new CIntegerObject(n);
}

} // namespace

TEST(PdfEncoding, FactoriesByName)
{
    struct SCase {
        char const* szName;
        char const* szExpected;
    };
    SCase const cases[] = {{"StandardEncoding", "StandardEncoding"}, {"Foo", "StandardEncoding"},
                           {nullptr, "StandardEncoding"},         {"MacRomanEncoding", "MacRomanEncoding"},
                           {"WinAnsiEncoding", "WinAnsiEncoding"}, {"MacExpertEncoding", "MacExpertEncoding"},
                           {"SymbolEncoding", "SymbolEncoding"},   {"ZapfDingbatsEncoding", "ZapfDingbatsEncoding"},
                           {"PDFDocEncoding", "PDFDocEncoding"},   {"winansiencoding", "StandardEncoding"}};
    for (auto const& c : cases) {
        std::unique_ptr<CEncoding> p(CEncoding::Create(c.szName, false));
        ASSERT_TRUE(p);
        EXPECT_STREQ(p->GetName(), c.szExpected);
        EXPECT_TRUE(p->IsIdentity());
        EXPECT_FALSE(p->IsVertical());
        EXPECT_TRUE(p->HasUnicodes());
        EXPECT_EQ(p->GetCodeLength(), 1);
        EXPECT_EQ(p->GetCIDCount(), 256);
        EXPECT_STREQ(p->GetOrdering(), "Identity");
        EXPECT_EQ(p->GetCID1(0x41), 0x41);
        EXPECT_EQ(p->GetCID2(0x141), 0x141);
        unsigned char code = 0;
        EXPECT_EQ(p->GetCharCode(0x1234, &code), 1);
        EXPECT_EQ(code, 0x34);
    }
    // By entry: empty gives null, a name its encoding, other kinds null.
    EXPECT_EQ(CEncoding::Create(CObjectPtr(), nullptr, false), nullptr);
    EXPECT_EQ(CEncoding::Create(CObjectPtr(new CIntegerObject(3)), nullptr, false), nullptr);
    std::unique_ptr<CEncoding> byEntry(CEncoding::Create(Name("MacRomanEncoding"), nullptr, false));
    EXPECT_STREQ(byEntry->GetName(), "MacRomanEncoding");
    std::unique_ptr<CEncoding> differences(CEncoding::Create(EncodingDictionary(Name("WinAnsiEncoding"), {}), nullptr, false));
    EXPECT_STREQ(differences->GetName(), "DifferenceEncoding");
    // With the CMap flag a name gives a predefined CMap, an unknown one Identity-H.
    std::unique_ptr<CEncoding> cmap(CEncoding::Create("Identity-H", true));
    ASSERT_TRUE(cmap);
    EXPECT_TRUE(cmap->IsIdentity());
    std::unique_ptr<CEncoding> unknown(CEncoding::Create("No-Such-CMap", true));
    EXPECT_STREQ(unknown->GetName(), "Identity-H");
}

TEST(PdfEncoding, WinAnsiAndMacRomanAsymmetries)
{
    CWinAnsiEncoding const& win = CEncoding::m_winansi;
    EXPECT_STREQ(win.Decode(0x81), "bullet");
    EXPECT_EQ(Unicode(win, 0x81), 0x2022);
    EXPECT_EQ(win.Encode("bullet"), 0x95);
    EXPECT_EQ(win.EncodeEx(0x2022), 0x95);
    EXPECT_EQ(win.EncodeEx(0x00A0), 0xA0);
    EXPECT_EQ(win.Encode("space"), 0x20);
    EXPECT_STREQ(win.Decode(0xA0), "space");
    EXPECT_EQ(Unicode(win, 0xA0), 0x00A0);
    EXPECT_EQ(win.Encode("hyphen"), 0x2D);
    EXPECT_EQ(win.EncodeEx(0x00AD), 0xAD);
    EXPECT_STREQ(win.Decode(0xAD), "hyphen");
    EXPECT_EQ(win.Encode(".notdef"), 0);
    EXPECT_EQ(win.Encode(static_cast<char const*>(nullptr)), 0);
    EXPECT_STREQ(win.Decode(0x7F), "bullet");
    EXPECT_STREQ(win.Decode(0x1F), "");
    EXPECT_EQ(win.EncodeEx(0), 0); // the lowest code without a value

    CMacRomanEncoding const& mac = CEncoding::m_macroman;
    EXPECT_STREQ(mac.Decode(0xCA), "space");
    EXPECT_EQ(Unicode(mac, 0xCA), 0x00A0);
    EXPECT_EQ(mac.EncodeEx(0x00A0), 0xCA);
    EXPECT_EQ(mac.Encode("space"), 0x20);
    EXPECT_EQ(mac.Encode(".notdef"), 0);
    EXPECT_STREQ(mac.Decode(0xDB), "currency");

    std::unique_ptr<CEncoding> standard(CEncoding::Create("StandardEncoding", false));
    EXPECT_EQ(standard->Encode(".notdef"), -1);
    EXPECT_EQ(standard->Encode("quoteright"), 0x27);
    EXPECT_STREQ(CEncoding::m_pdfdoc.Decode(0xA0), "Euro");
    EXPECT_STREQ(CEncoding::m_pdfdoc.GetName(), "PDFDocEncoding");
}

namespace {

// The named encoding of a name, built anew (its indexes not yet sorted), and a copy of
// one.
template <class T>
std::unique_ptr<CSimpleEncoding> CopyAs(CSimpleEncoding const& e)
{
    return std::make_unique<T>(dynamic_cast<T const&>(e), CSimpleEncoding::eClone);
}

std::unique_ptr<CSimpleEncoding> MakeNamed(std::string const& name)
{
    if (name == "WinAnsiEncoding")
        return std::make_unique<CWinAnsiEncoding>();
    if (name == "MacRomanEncoding")
        return std::make_unique<CMacRomanEncoding>();
    if (name == "PDFDocEncoding")
        return std::make_unique<CPDFDocEncoding>();
    if (name == "MacExpertEncoding")
        return std::make_unique<CMacExpertEncoding>();
    if (name == "SymbolEncoding")
        return std::make_unique<CSymbolEncoding>();
    if (name == "ZapfDingbatsEncoding")
        return std::make_unique<CZapfDingbatsEncoding>();
    return std::make_unique<CStandardEncoding>();
}

std::unique_ptr<CSimpleEncoding> CopyNamed(CSimpleEncoding const& e)
{
    std::string const name = e.GetName();
    if (name == "WinAnsiEncoding")
        return CopyAs<CWinAnsiEncoding>(e);
    if (name == "MacRomanEncoding")
        return CopyAs<CMacRomanEncoding>(e);
    if (name == "PDFDocEncoding")
        return CopyAs<CPDFDocEncoding>(e);
    if (name == "MacExpertEncoding")
        return CopyAs<CMacExpertEncoding>(e);
    if (name == "SymbolEncoding")
        return CopyAs<CSymbolEncoding>(e);
    if (name == "ZapfDingbatsEncoding")
        return CopyAs<CZapfDingbatsEncoding>(e);
    return CopyAs<CStandardEncoding>(e);
}

} // namespace

// The named encodings sort their indexes on the first lookup: threads that all make their
// first lookups at once get the answers of an encoding looked up from one thread.
TEST(PdfEncoding, NamedEncodingsFirstLookedUpFromManyThreads)
{
    // Every glyph name and value that any code of the encoding has, and some it has not.
    auto const answers = [](CEncoding const& encoding) {
        std::vector<int> result;
        for (int c = 0; c < 256; ++c) {
            result.push_back(encoding.Encode(encoding.Decode(c)));
            unsigned short u[2] = {};
            encoding.GetUnicodes(static_cast<unsigned short>(c), u, 2);
            result.push_back(encoding.EncodeEx(u[0]));
        }
        result.push_back(encoding.Encode("no-such-glyph"));
        result.push_back(encoding.EncodeEx(0x4E00));
        return result;
    };
    for (char const* szName : {"WinAnsiEncoding", "MacRomanEncoding", "PDFDocEncoding", "StandardEncoding",
                               "MacExpertEncoding", "SymbolEncoding", "ZapfDingbatsEncoding"}) {
        std::unique_ptr<CEncoding> reference(CEncoding::Create(szName, false));
        ASSERT_STREQ(reference->GetName(), szName);
        std::vector<int> const expected = answers(*reference);
        // Without codes changed after inverting, as WinAnsi's and MacRoman's are: a name
        // encodes to its lowest code (.notdef to 0), a value likewise.
        if (std::strcmp(szName, "WinAnsiEncoding") != 0 && std::strcmp(szName, "MacRomanEncoding") != 0) {
            for (int c = 0; c < 256; ++c) {
                char const* szGlyph = reference->Decode(c);
                int nLowest = 0;
                while (std::strcmp(reference->Decode(nLowest), szGlyph) != 0)
                    ++nLowest;
                int const nName = !*szGlyph ? -1 : std::strcmp(szGlyph, ".notdef") == 0 ? 0 : nLowest;
                EXPECT_EQ(expected[2 * c], nName) << szName << " " << c;
                auto const value = [&reference](int nCode) {
                    unsigned short u[2] = {};
                    reference->GetUnicodes(static_cast<unsigned short>(nCode), u, 2);
                    return u[0];
                };
                int nValue = 0;
                while (value(nValue) != value(c))
                    ++nValue;
                EXPECT_EQ(expected[2 * c + 1], nValue) << szName << " " << c;
            }
        }
        for (int nRound = 0; nRound < 4; ++nRound) {
            // Built here, not yet looked up: half the threads look it up, the others copy
            // it first (a copy holds its tables, sorted by whichever thread comes first).
            std::unique_ptr<CSimpleEncoding> fresh = MakeNamed(szName);
            std::vector<std::vector<int>> got(6);
            std::vector<std::unique_ptr<CSimpleEncoding>> copies(got.size());
            std::vector<std::thread> threads;
            for (size_t i = 0; i < got.size(); ++i) {
                threads.emplace_back([i, &got, &copies, &fresh, &answers] {
                    if (i % 2 == 0) {
                        got[i] = answers(*fresh);
                    } else {
                        copies[i] = CopyNamed(*fresh);
                        got[i] = answers(*copies[i]);
                    }
                });
            }
            for (std::thread& t : threads)
                t.join();
            for (auto const& g : got)
                EXPECT_EQ(g, expected) << szName;
            for (auto const& copy : copies)
                EXPECT_TRUE(!copy || copy->SharesTablesWith(*fresh)) << szName;
            EXPECT_EQ(answers(*fresh), expected) << szName;
        }
    }
    // The process-wide ones answer alike.
    EXPECT_EQ(answers(CEncoding::m_winansi), answers(*std::unique_ptr<CEncoding>(CEncoding::Create("WinAnsiEncoding", false))));
    EXPECT_EQ(answers(CEncoding::m_macroman), answers(*std::unique_ptr<CEncoding>(CEncoding::Create("MacRomanEncoding", false))));
    EXPECT_EQ(answers(CEncoding::m_pdfdoc), answers(*std::unique_ptr<CEncoding>(CEncoding::Create("PDFDocEncoding", false))));
}

TEST(PdfEncoding, EncodeFallBacks)
{
    std::unique_ptr<CEncoding> standard(CEncoding::Create("StandardEncoding", false));
    EXPECT_EQ(standard->Encode(static_cast<unsigned short>(0x00A0)), 0x20);
    EXPECT_EQ(standard->Encode(static_cast<unsigned short>(0x00AD)), 0x2D);
    EXPECT_EQ(standard->Encode(static_cast<unsigned short>(0x0041)), 0x41);
    EXPECT_EQ(standard->Encode(static_cast<unsigned short>(0x00E9)), -1);
    std::unique_ptr<CEncoding> symbol(CEncoding::Create("SymbolEncoding", false));
    EXPECT_EQ(symbol->Encode(static_cast<unsigned short>(0x0041)), -1);
    EXPECT_EQ(symbol->Encode(static_cast<unsigned short>(0x03B1)), 0x61); // alpha
    // A symbol font whose values lie in the private range U+F020 to U+F0FF.
    CDifferenceEncoding privateRange(static_cast<char const*>(nullptr));
    privateRange.AddCode(0x41, "uniF041");
    privateRange.Finish();
    // uniF041 names U+F041 (the uniXXXX rule of glyph names): "A" reaches it through the
    // private range.
    EXPECT_EQ(privateRange.Encode(static_cast<unsigned short>(0x41)), 0x41);

    // GetUnicode32: a surrogate pair joined, a two-character text gives 0.
    class CPairs : public IToUnicode {
    public:
        bool HasUnicodes() const override { return true; }
        unsigned long GetUnicodes(unsigned short nCode, unsigned short* p, unsigned long n) const override
        {
            unsigned short const pair[2] = {0xD83D, 0xDE00};
            unsigned short const ligature[2] = {'f', 'i'};
            unsigned short const* src = nCode == 1 ? pair : ligature;
            for (unsigned long i = 0; i < 2 && i < n; ++i)
                p[i] = src[i];
            return 2;
        }
        bool GetCIDToUnicodeMap(wchar_t*, int) const override { return false; }
        void GetUnicodeSubsets(unsigned int*) const override {}
        int EncodeEx(unsigned short) const override { return -1; }
    } pairs;
    EXPECT_EQ(pairs.GetUnicode32(1), 0x1F600u);
    EXPECT_EQ(pairs.GetUnicode32(2), 0u);
    EXPECT_EQ(CEncoding::m_winansi.GetUnicode32(0x80), 0x20ACu);
}

TEST(PdfEncoding, MapsAndSubsets)
{
    std::unique_ptr<CEncoding> standard(CEncoding::Create("StandardEncoding", false));
    std::vector<wchar_t> map(300, static_cast<wchar_t>(-7));
    EXPECT_TRUE(standard->GetCIDToUnicodeMap(map.data(), 300));
    EXPECT_EQ(map[0x41], L'A');
    EXPECT_EQ(map[0x10], 0);
    EXPECT_EQ(map[255], 0);
    EXPECT_EQ(map[256], static_cast<wchar_t>(-7));
    unsigned int bits[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    standard->GetUnicodeSubsets(bits);
    EXPECT_EQ(bits[0] & 0x3, 0x3u);        // 0040-007A and 00A0-00FF
    EXPECT_NE(bits[0] & (1u << 31), 0u);   // 2000-206F (dagger, quotes)
    EXPECT_EQ(bits[1] & (1u << 11), 0u);   // no 2460-24FF
    EXPECT_EQ(bits[2] | bits[3], 0u);
    unsigned int usb[4] = {};
    SetUSB(0x0041, 0x0E01, usb);
    EXPECT_EQ(usb[0], 1u | 1u << 24);
    SetUSB(0x0700, 0x0700, usb);
    EXPECT_EQ(usb[2], 1u << 7);
}

TEST(PdfEncoding, DifferencesPositionsAndNames)
{
    std::unique_ptr<CEncoding> p(CEncoding::Create(
        EncodingDictionary(Name("WinAnsiEncoding"), {Int(32), Name("a"), Name("b"), Int(300), Name("c"),
                                                     CObjectPtr(new CRealObject(1.5)), Name("d")}),
        nullptr, false));
    EXPECT_STREQ(p->Decode(32), "a");
    EXPECT_STREQ(p->Decode(33), "b");
    EXPECT_STREQ(p->Decode(34), "quotedbl");
    EXPECT_EQ(Unicode(*p, 32), 'a');
    // The Differences name wins over the base's code for it, by name and by value.
    EXPECT_EQ(p->Encode("a"), 32);
    EXPECT_EQ(p->EncodeEx('a'), 32);
    EXPECT_STREQ(p->Decode('a'), "a");
    EXPECT_EQ(p->Encode("exclam"), -1);
    // Over WinAnsi the unused codes are bullets by name like any other: the lowest wins.
    EXPECT_EQ(p->Encode("bullet"), 0x7F);
    // A BaseEncoding name that is not known gives StandardEncoding.
    auto* pDifference = dynamic_cast<CDifferenceEncoding*>(
        CEncoding::Create(EncodingDictionary(Name("Foo"), {}), nullptr, false));
    ASSERT_NE(pDifference, nullptr);
    EXPECT_STREQ(pDifference->GetBaseEncoding()->GetName(), "StandardEncoding");
    delete pDifference;
    // Negative and huge positions are skipped; the position never overflows.
    std::unique_ptr<CEncoding> wide(CEncoding::Create(
        EncodingDictionary(nullptr, {Int(-3), Name("x"), Name("y"), Name("z"), Name("w"), Int(2147483647), Name("q"),
                                     Name("r"), Int(255), Name("s"), Name("t")}),
        nullptr, false));
    EXPECT_STREQ(wide->Decode(0), "w");
    EXPECT_STREQ(wide->Decode(1), "");
    EXPECT_STREQ(wide->Decode(255), "s");
    EXPECT_STREQ(wide->Decode(2), "");
}

// Differences encodings over the same named base share one copy of it; their own names
// stay their own, and one going does not take the base from the other.
TEST(PdfEncoding, DifferencesShareTheirNamedBase)
{
    std::unique_ptr<CEncoding> a(
        CEncoding::Create(EncodingDictionary(Name("WinAnsiEncoding"), {Int(65), Name("Alpha")}), nullptr, false));
    std::unique_ptr<CEncoding> b(
        CEncoding::Create(EncodingDictionary(Name("WinAnsiEncoding"), {Int(65), Name("Beta")}), nullptr, false));
    std::unique_ptr<CEncoding> mac(
        CEncoding::Create(EncodingDictionary(Name("MacRomanEncoding"), {Int(65), Name("Beta")}), nullptr, false));
    auto const* pA = dynamic_cast<CDifferenceEncoding*>(a.get());
    auto const* pB = dynamic_cast<CDifferenceEncoding*>(b.get());
    auto const* pMac = dynamic_cast<CDifferenceEncoding*>(mac.get());
    ASSERT_TRUE(pA && pB && pMac);
    EXPECT_EQ(pA->GetBaseEncoding(), pB->GetBaseEncoding());
    EXPECT_NE(pA->GetBaseEncoding(), pMac->GetBaseEncoding());
    EXPECT_STREQ(a->Decode(65), "Alpha");
    EXPECT_STREQ(b->Decode(65), "Beta");
    EXPECT_EQ(Unicode(*a, 65), 0x391);
    EXPECT_EQ(Unicode(*b, 65), 0x392);
    CEncoding const* pBase = pB->GetBaseEncoding();
    a.reset();
    EXPECT_STREQ(pBase->Decode(65), "A");
    EXPECT_STREQ(b->Decode(66), "B");
    EXPECT_STREQ(mac->Decode(0x80), "Adieresis");
    EXPECT_STREQ(b->Decode(0x80), "Euro");
}

// Encodings with equal names and values hold one copy of their tables, names outside the
// glyph list included; unequal ones do not mix, and one going (or changing after it was
// finished) leaves the others as they were.
TEST(PdfEncoding, EqualEncodingsShareTheirTables)
{
    auto const make = [](char const* szName) {
        return std::unique_ptr<CEncoding>(CEncoding::Create(
            EncodingDictionary(Name("WinAnsiEncoding"), {Int(65), Name("Alpha"), Name(szName), Int(97), Name("g17")}),
            nullptr, false));
    };
    std::unique_ptr<CEncoding> a = make("fl");
    std::unique_ptr<CEncoding> a2 = make("fl");
    std::unique_ptr<CEncoding> b = make("uni0042x");
    auto const& sa = dynamic_cast<CSimpleEncoding const&>(*a);
    auto const& sa2 = dynamic_cast<CSimpleEncoding const&>(*a2);
    auto const& sb = dynamic_cast<CSimpleEncoding const&>(*b);
    EXPECT_TRUE(sa.SharesTablesWith(sa2));
    EXPECT_FALSE(sa.SharesTablesWith(sb));
    // A name outside the glyph list is one copy for every encoding that has it.
    EXPECT_EQ(a->Decode(97), b->Decode(97));
    EXPECT_STREQ(b->Decode(66), "uni0042x");
    EXPECT_STREQ(a->Decode(66), "fl");
    EXPECT_EQ(b->Encode("fl"), -1);
    EXPECT_EQ(a->Encode("uni0042x"), -1);
    a.reset();
    EXPECT_STREQ(a2->Decode(65), "Alpha");
    EXPECT_STREQ(a2->Decode(66), "fl");
    EXPECT_STREQ(a2->Decode(97), "g17");
    EXPECT_EQ(a2->Encode("g17"), 97);
    EXPECT_EQ(a2->EncodeEx(0xFB02), 66);
    EXPECT_EQ(Unicode(*a2, 65), 0x391);
    b.reset();
    EXPECT_STREQ(a2->Decode(97), "g17");
    // Named encodings made by name share the process's copy.
    std::unique_ptr<CEncoding> w1(CEncoding::Create("WinAnsiEncoding", false));
    std::unique_ptr<CEncoding> w2(CEncoding::Create("WinAnsiEncoding", false));
    EXPECT_TRUE(dynamic_cast<CSimpleEncoding const&>(*w1).SharesTablesWith(dynamic_cast<CSimpleEncoding const&>(*w2)));
    w1.reset();
    EXPECT_STREQ(w2->Decode(0x80), "Euro");

    // Built by AddCode: equal ones share until one is changed again.
    CDifferenceEncoding c1("WinAnsiEncoding");
    CDifferenceEncoding c2("WinAnsiEncoding");
    for (CDifferenceEncoding* p : {&c1, &c2}) {
        p->AddCode(0x41, "zz_private");
        p->Finish();
    }
    EXPECT_TRUE(c1.SharesTablesWith(c2));
    c1.AddCode(0x41, "yy_private");
    c1.AddCode(0x42, "zz_private");
    c1.Finish();
    EXPECT_FALSE(c1.SharesTablesWith(c2));
    EXPECT_STREQ(c1.Decode(0x41), "yy_private");
    EXPECT_STREQ(c1.Decode(0x42), "zz_private");
    EXPECT_STREQ(c2.Decode(0x41), "zz_private");
    EXPECT_STREQ(c2.Decode(0x42), "B");
    EXPECT_EQ(c2.Encode("zz_private"), 0x41);
    EXPECT_EQ(c1.Encode("zz_private"), 0x42);
}

// A program's own names are copied: the encoding outlives the program's strings.
// An encoding built again takes the indexes of an equal one built before only when the
// Differences placed the same codes: equal names and values placed differently encode a
// name (a value) to another code.
TEST(PdfEncoding, IndexesAreTakenOnlyFromEncodingsPlacedAlike)
{
    struct CCase {
        char const* m_szName;
        std::vector<CObjectPtr> m_differences;
        int m_nCodeOfA;     // Encode("A") and EncodeEx('A')
        int m_nCodeOfG17;   // Encode("g17"), a name outside the glyph list
    };
    std::vector<CCase> const cases = {
        {"both placed", {Int(65), Name("A"), Name("A"), Name("g17")}, 65, 67},
        {"second placed", {Int(66), Name("A"), Name("g17")}, 66, 67},
        {"placed in another order", {Int(67), Name("g17"), Int(65), Name("A"), Name("A")}, 65, 67},
        {"g17 twice", {Int(66), Name("A"), Name("g17"), Int(200), Name("g17")}, 66, 67},
        {"g17 twice, the high one placed", {Int(66), Name("A"), Int(200), Name("g17"), Int(67), Name("g17")}, 66, 67},
    };
    auto const make = [](CCase const& c) {
        return std::unique_ptr<CEncoding>(
            CEncoding::Create(EncodingDictionary(Name("WinAnsiEncoding"), c.m_differences), nullptr, false));
    };
    // Built in both orders, and each twice: the second of a kind shares the first's tables.
    for (bool bReverse : {false, true}) {
        std::vector<std::unique_ptr<CEncoding>> built;
        for (size_t k = 0; k < 2 * cases.size(); ++k) {
            size_t const i = bReverse ? cases.size() - 1 - k % cases.size() : k % cases.size();
            CCase const& c = cases[i];
            built.push_back(make(c));
            CEncoding const& e = *built.back();
            EXPECT_EQ(e.Encode("A"), c.m_nCodeOfA) << c.m_szName;
            EXPECT_EQ(e.EncodeEx('A'), c.m_nCodeOfA) << c.m_szName;
            EXPECT_EQ(e.Encode("g17"), c.m_nCodeOfG17) << c.m_szName;
            // Every case names 65 and 66 "A" and 67 "g17": B and C are gone.
            EXPECT_STREQ(e.Decode(66), "A") << c.m_szName;
            EXPECT_STREQ(e.Decode(67), "g17") << c.m_szName;
            EXPECT_EQ(e.Encode("B"), -1) << c.m_szName;
            EXPECT_EQ(e.Encode("C"), -1) << c.m_szName;
            if (k >= cases.size()) {
                auto const& first = dynamic_cast<CSimpleEncoding const&>(*built[k - cases.size()]);
                EXPECT_TRUE(dynamic_cast<CSimpleEncoding const&>(e).SharesTablesWith(first)) << c.m_szName;
            }
        }
        // Equal names placed differently keep their own tables; the same codes placed in
        // another order share them.
        auto const at = [&](size_t i) -> CSimpleEncoding const& {
            return dynamic_cast<CSimpleEncoding const&>(*built[bReverse ? cases.size() - 1 - i : i]);
        };
        EXPECT_FALSE(at(0).SharesTablesWith(at(1)));
        EXPECT_TRUE(at(0).SharesTablesWith(at(2)));
        EXPECT_FALSE(at(1).SharesTablesWith(at(3)));
        EXPECT_TRUE(at(3).SharesTablesWith(at(4)));
    }
}

TEST(PdfEncoding, IntrinsicNamesOutliveTheProgram)
{
    auto names = std::make_unique<std::vector<std::string>>(256, "");
    (*names)[65] = "A";
    (*names)[66] = "my_glyph_66";
    std::vector<char const*> pointers(256);
    for (int i = 0; i < 256; ++i)
        pointers[i] = (*names)[i].c_str();
    CTestFont font(CFont::eType1, "Foo", false, pointers.data());
    std::unique_ptr<CEncoding> e1(CEncoding::Create(&font));
    std::unique_ptr<CEncoding> e2(CEncoding::Create(&font));
    names.reset();
    ASSERT_STREQ(e1->GetName(), "IntrinsicEncoding");
    EXPECT_TRUE(dynamic_cast<CSimpleEncoding const&>(*e1).SharesTablesWith(dynamic_cast<CSimpleEncoding const&>(*e2)));
    e1.reset();
    EXPECT_STREQ(e2->Decode(66), "my_glyph_66");
    EXPECT_STREQ(e2->Decode(65), "A");
    EXPECT_EQ(e2->Encode("my_glyph_66"), 66);
    EXPECT_EQ(Unicode(*e2, 65), 'A');
}

TEST(PdfEncoding, UnknownNamesByFontKind)
{
    auto const dictionary = EncodingDictionary(Name("WinAnsiEncoding"), {Int(65), Name("Aring"), Name("g12")});
    char const* const* const kNames = CEncoding::m_winansi.GetEncoding();
    struct SCase {
        int nType;
        bool bSymbolic;
        bool bProgram;
        bool bKept;
    };
    SCase const cases[] = {
        {CFont::eTrueType, false, true, true},  // a non-symbolic TrueType font keeps the values
        {CFont::eTrueType, true, true, false},  // a symbolic one drops them
        {CFont::eType1, false, true, false},    // a Type 1 font with its program drops them
        {CFont::eType1, false, false, true},    // without a program they are kept
        {CFont::eType3, false, false, false},   // Type 3 fonts drop them
        {CFont::eCFF, false, true, false},
    };
    for (auto const& c : cases) {
        CTestFont font(c.nType, "Foo", c.bSymbolic, c.bProgram ? kNames : nullptr, c.bProgram);
        std::unique_ptr<CEncoding> p(CEncoding::Create(dictionary, &font, false));
        auto const* pDifference = dynamic_cast<CDifferenceEncoding const*>(p.get());
        ASSERT_NE(pDifference, nullptr);
        EXPECT_TRUE(pDifference->HasUnknownNames());
        EXPECT_EQ(Unicode(*p, 65), c.bKept ? 0x00C5 : 0) << c.nType << c.bSymbolic << c.bProgram;
        EXPECT_EQ(Unicode(*p, 66), 0);
        EXPECT_STREQ(p->Decode(66), "g12");
        EXPECT_EQ(Unicode(*p, 67), 'C'); // unchanged codes keep the base's value
    }
    // Without a font (a nested dictionary) the values are kept.
    std::unique_ptr<CEncoding> noFont(CEncoding::Create(dictionary, nullptr, false));
    EXPECT_EQ(Unicode(*noFont, 65), 0x00C5);
    // A changed code named .notdef keeps the base's value.
    std::unique_ptr<CEncoding> notdef(
        CEncoding::Create(EncodingDictionary(Name("WinAnsiEncoding"), {Int(65), Name(".notdef")}), nullptr, false));
    EXPECT_EQ(Unicode(*notdef, 65), 'A');
    EXPECT_STREQ(notdef->Decode(65), ".notdef");
    EXPECT_EQ(notdef->Encode(".notdef"), 0);
}

TEST(PdfEncoding, NestedAndCyclicBaseEncodings)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // A nested dictionary is a base of its own.
    auto inner = EncodingDictionary(Name("MacRomanEncoding"), {Int(66), Name("Eacute")});
    std::unique_ptr<CEncoding> nested(CEncoding::Create(EncodingDictionary(inner, {Int(67), Name("Ccedilla")}), nullptr, false));
    EXPECT_STREQ(nested->Decode(66), "Eacute");
    EXPECT_STREQ(nested->Decode(67), "Ccedilla");
    EXPECT_STREQ(nested->Decode(0x80), "Adieresis"); // MacRoman below both
    EXPECT_TRUE(log.Messages().empty());

    // A dictionary that is its own base: StandardEncoding, once logged.
    CObjectPtr cyclic = EncodingDictionary(nullptr, {Int(66), Name("A")});
    cyclic->AddEntry("BaseEncoding", cyclic);
    std::unique_ptr<CEncoding> self(CEncoding::Create(cyclic, nullptr, false));
    auto const* pSelf = dynamic_cast<CDifferenceEncoding const*>(self.get());
    EXPECT_STREQ(pSelf->GetBaseEncoding()->GetName(), "StandardEncoding");
    EXPECT_STREQ(self->Decode(66), "A");
    EXPECT_STREQ(self->Decode(0x27), "quoteright");
    EXPECT_EQ(log.Count("Cyclic BaseEncoding dictionaries"), 1);
    cyclic->DeleteEntry("BaseEncoding"); // breaks the reference cycle for the leak check

    // Two dictionaries naming each other.
    CObjectPtr a = EncodingDictionary(nullptr, {});
    CObjectPtr b = EncodingDictionary(a, {});
    a->AddEntry("BaseEncoding", b);
    std::unique_ptr<CEncoding> ab(CEncoding::Create(a, nullptr, false));
    EXPECT_EQ(log.Count("Cyclic BaseEncoding dictionaries"), 2);
    a->DeleteEntry("BaseEncoding");

    // A deep nest ends at the bound.
    CObjectPtr deep = EncodingDictionary(Name("WinAnsiEncoding"), {});
    for (int i = 0; i < 10000; ++i)
        deep = EncodingDictionary(deep, {Int(65 + i % 26), Name("Aring")});
    std::unique_ptr<CEncoding> bounded(CEncoding::Create(deep, nullptr, false));
    EXPECT_STREQ(bounded->Decode(65 + 9999 % 26), "Aring");
    EXPECT_STREQ(bounded->Decode(65), "A"); // StandardEncoding below the bound
    EXPECT_EQ(log.Count("Too deeply nested BaseEncoding dictionaries"), 1);
}

TEST(PdfEncoding, FontDefaultsAndIntrinsicEncodings)
{
    // No font: StandardEncoding.
    std::unique_ptr<CEncoding> none(CEncoding::Create(static_cast<CFont*>(nullptr)));
    EXPECT_STREQ(none->GetName(), "StandardEncoding");
    // A standard font's built-in encoding, by its synonyms.
    CTestFont symbol(CFont::eType1, "SymbolMT", true);
    std::unique_ptr<CEncoding> bySynonym(CEncoding::Create(&symbol));
    EXPECT_STREQ(bySynonym->GetName(), "SymbolEncoding");
    CTestFont dingbats(CFont::eType1, "ABCDEF+ZapfDingbats", true);
    EXPECT_STREQ(std::unique_ptr<CEncoding>(CEncoding::Create(&dingbats))->GetName(), "ZapfDingbatsEncoding");
    CTestFont arial(CFont::eTrueType, "Arial,Bold", false);
    EXPECT_STREQ(std::unique_ptr<CEncoding>(CEncoding::Create(&arial))->GetName(), "StandardEncoding");
    CTestFont unknown(CFont::eType1, "Foo", false);
    EXPECT_STREQ(std::unique_ptr<CEncoding>(CEncoding::Create(&unknown))->GetName(), "StandardEncoding");

    // A symbolic TrueType font: its standard font's symbol table, else only .notdef.
    CTestFont trueTypeSymbol(CFont::eTrueType, "Symbol", true);
    std::unique_ptr<CEncoding> intrinsic(CEncoding::Create(&trueTypeSymbol));
    EXPECT_STREQ(intrinsic->GetName(), "IntrinsicEncoding");
    EXPECT_STREQ(intrinsic->Decode(0x61), "alpha");
    EXPECT_EQ(Unicode(*intrinsic, 0x61), 0x03B1);
    EXPECT_TRUE(intrinsic->HasUnicodes());
    CTestFont trueTypeOther(CFont::eTrueType, "Wingdings", true);
    std::unique_ptr<CEncoding> bare(CEncoding::Create(&trueTypeOther));
    EXPECT_STREQ(bare->Decode(0), ".notdef");
    EXPECT_STREQ(bare->Decode(0x41), "");
    EXPECT_FALSE(bare->HasUnicodes());
    EXPECT_EQ(bare->Encode(".notdef"), 0);

    // A Type 1 program's own encoding; names outside the glyph list have no value.
    std::vector<char const*> names(256, nullptr);
    names[0x41] = "Aring";
    names[0x42] = "g17";
    CTestFont type1(CFont::eType1, "Helvetica", false, names.data());
    std::unique_ptr<CEncoding> own(CEncoding::Create(&type1));
    EXPECT_STREQ(own->GetName(), "IntrinsicEncoding");
    EXPECT_EQ(Unicode(*own, 0x41), 0x00C5);
    EXPECT_STREQ(own->Decode(0x42), "g17");
    EXPECT_EQ(Unicode(*own, 0x42), 0);
    EXPECT_STREQ(own->Decode(0x43), "");
    EXPECT_EQ(own->Encode("g17"), 0x42);
    // A program without its own encoding falls to the standard font's.
    CTestFont programOnly(CFont::eType1, "Symbol", false, nullptr, true);
    EXPECT_STREQ(std::unique_ptr<CEncoding>(CEncoding::Create(&programOnly))->GetName(), "SymbolEncoding");
    // Without an Encoding entry a Differences dictionary takes the font's default.
    std::unique_ptr<CEncoding> overDefault(CEncoding::Create(EncodingDictionary(nullptr, {Int(0x42), Name("B")}), &type1, false));
    EXPECT_EQ(Unicode(*overDefault, 0x41), 0x00C5);
}

TEST(PdfEncoding, AddCodeAndFinish)
{
    CDifferenceEncoding p("MacRomanEncoding");
    p.AddCode(0x41, "Eacute");
    p.AddCode(0x41, "Aring"); // replaces
    p.AddCode(0x20, "unknownname");
    p.Finish();
    EXPECT_STREQ(p.Decode(0x41), "Aring");
    EXPECT_EQ(Unicode(p, 0x41), 0x00C5);
    EXPECT_STREQ(p.Decode(0x42), "B");
    EXPECT_EQ(Unicode(p, 0x20), 0);
    EXPECT_EQ(p.Encode("Aring"), 0x41); // lower than MacRoman's own 0x81
    EXPECT_TRUE(p.HasUnicodes());
    CDifferenceEncoding empty(static_cast<char const*>(nullptr));
    empty.Finish();
    EXPECT_STREQ(empty.Decode(7), "");
    EXPECT_FALSE(empty.HasUnicodes());
}

// ---------------------------------------------------------------------------------------
// Text and widths of unembedded standard fonts against poppler and mupdf.

namespace {

struct SPage {
    std::string font;
    std::vector<int> codes;
};

std::string Utf8Of(CEncoding const& e, int nCode)
{
    unsigned short units[4] = {};
    unsigned long const n = e.GetUnicodes(static_cast<unsigned short>(nCode), units, 4);
    units[n < 4 ? n : 3] = 0;
    return vorlex_test::Utf8(units);
}

class CPdfPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = vorlex_test::NewScratchFolder("pdfencoding");
        s_pdf = s_dir + "/encodings.pdf";
        // The suite may be set up again in the process (--gtest_repeat).
        s_pages.clear();
        std::string const out = vorlex_test::RunCommand(
            vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfencoding_fixtures.py") +
            " " + vorlex_test::ShellQuote(s_pdf));
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string page, index;
            SPage p;
            words >> page >> index >> p.font;
            std::string code;
            while (words >> code)
                p.codes.push_back(std::stoi(code, nullptr, 16));
            s_pages.push_back(p);
        }
    }

    // The text of each glyph of a page by its place (16 to a line, from the top left), as
    // a peer extracts it: U+FFFD counts as no text.
    static std::map<int, std::string> PeerGlyphs(std::string const& peer, int nPage, std::map<int, double>* pWidths = nullptr)
    {
        std::map<int, std::string> glyphs;
        std::string const page = std::to_string(nPage + 1);
        std::string const pdf = vorlex_test::ShellQuote(s_pdf);
        auto add = [&](double x, double y, std::string text) {
            int const column = static_cast<int>(std::lround((x - 40) / 34));
            int const row = static_cast<int>(std::lround(y / 24));
            text = std::regex_replace(text, std::regex("&quot;"), "\"");
            text = std::regex_replace(text, std::regex("&lt;"), "<");
            text = std::regex_replace(text, std::regex("&gt;"), ">");
            text = std::regex_replace(text, std::regex("&apos;"), "'");
            text = std::regex_replace(text, std::regex("&amp;"), "&");
            // Numeric references, as mutool writes every character outside ASCII.
            std::smatch m;
            std::string decoded;
            while (std::regex_search(text, m, std::regex("&#x([0-9a-fA-F]+);"))) {
                unsigned short const units[2] = {static_cast<unsigned short>(std::stoul(m[1], nullptr, 16)), 0};
                decoded += m.prefix().str() + vorlex_test::Utf8(units);
                text = m.suffix().str();
            }
            text = decoded + text;
            if (text != "\xEF\xBF\xBD")
                glyphs[row * 16 + column] += text;
        };
        if (peer == "pdftotext") {
            std::string const html = vorlex_test::RunCommand("pdftotext -bbox -q -f " + page + " -l " + page + " " + pdf + " -");
            std::regex const word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
            std::vector<std::smatch> matches;
            double yFirst = 1e9;
            for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
                matches.push_back(*it);
                yFirst = std::min(yFirst, std::stod((*it)[2]));
            }
            for (auto const& m : matches) {
                double const x = std::stod(m[1]);
                double const y = std::stod(m[2]) - yFirst;
                add(x, y, m[4]);
                if (pWidths)
                    (*pWidths)[static_cast<int>(std::lround(y / 24)) * 16 + static_cast<int>(std::lround((x - 40) / 34))] =
                        std::stod(m[3]) - x;
            }
        } else {
            std::string const xml = vorlex_test::RunCommand("mutool draw -q -F stext -o - " + pdf + " " + page + " 2>/dev/null");
            std::regex const glyph("<char [^>]* x=\"([0-9.]+)\" y=\"([0-9.]+)\" [^>]*c=\"([^\"]*)\"");
            for (auto it = std::sregex_iterator(xml.begin(), xml.end(), glyph); it != std::sregex_iterator(); ++it)
                add(std::stod((*it)[1]), std::stod((*it)[2]) - 32, (*it)[3]);
        }
        return glyphs;
    }

    // The codes whose text differs from a peer's, code by code (the texts into *pText).
    static std::vector<int> CompareText(std::string const& peer, int nPage, std::string* pText)
    {
        vorlex_test::CCodeContext context;
        CFile file(&context);
        EXPECT_TRUE(file.Open(new RUV::CFileStream(s_pdf.c_str(), RUV::CFileStream::eRead), false));
        std::unique_ptr<CTestFont> font;
        std::unique_ptr<CEncoding> encoding = EncodingOf(file, nPage, font);
        std::map<int, std::string> const theirs = PeerGlyphs(peer, nPage);
        std::vector<int> differences;
        std::vector<int> const& codes = s_pages[static_cast<std::size_t>(nPage)].codes;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            std::string ours = Utf8Of(*encoding, codes[i]);
            // Both peers write the ligatures fi and fl as their two letters.
            if (ours == "\xEF\xAC\x81")
                ours = "fi";
            else if (ours == "\xEF\xAC\x82")
                ours = "fl";
            auto const it = theirs.find(static_cast<int>(i));
            std::string const text = it == theirs.end() ? std::string() : it->second;
            if (ours != text) {
                differences.push_back(codes[i]);
                char sz[16];
                std::snprintf(sz, sizeof sz, " %02X:", codes[i]);
                *pText += sz + ours + "/" + text;
            }
        }
        return differences;
    }

    // Our encoding of page i, from the file's font dictionary.
    static std::unique_ptr<CEncoding> EncodingOf(CFile& file, int nPage, std::unique_ptr<CTestFont>& font)
    {
        CObjectPtr pFont = file.GetObject(CObjectPtr(), ("/Pages/Kids[" + std::to_string(nPage) + "]/Resources/Font/F1").c_str());
        EXPECT_TRUE(pFont->IsDictionary());
        char const* szBase = pFont->GetEntry("BaseFont")->GetName();
        font = std::make_unique<CTestFont>(CFont::eType1, szBase ? szBase : "", false);
        CObjectPtr pEntry = pFont->GetEntry("Encoding");
        if (!pEntry)
            return std::unique_ptr<CEncoding>(CEncoding::Create(font.get()));
        return std::unique_ptr<CEncoding>(CEncoding::Create(pEntry, font.get(), false));
    }

    static std::string s_dir;
    static std::string s_pdf;
    static std::vector<SPage> s_pages;
};

std::string CPdfPeers::s_dir;
std::string CPdfPeers::s_pdf;
std::vector<SPage> CPdfPeers::s_pages;

} // namespace

TEST_F(CPdfPeers, TextEqualsPdftotextAndMutool)
{
    ASSERT_EQ(s_pages.size(), 10u);
    // The codes where a peer differs, and why:
    //  - MacRomanEncoding leaves the mathematical signs and the Apple logo unused, as the
    //    encoding table of PDF does; the peers fill them from Mac OS Roman (poppler) or
    //    from another table (mupdf), and show 0xCA as the space where it stands for U+00A0;
    //  - poppler's Symbol encoding has no Euro at 0xA0, mupdf's has the Apple logo at 0x80;
    //  - poppler's ZapfDingbats encoding lacks 0x80 to 0x8D, and mupdf gives no text of
    //    ZapfDingbats names at all (not compared);
    //  - an unknown Differences name (/g12) has no text here; poppler keeps the base's.
    std::map<std::pair<std::string, int>, std::vector<int>> expected = {
        {{"pdftotext", 1}, {0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xCA, 0xD7, 0xF0}},
        {{"pdftotext", 4}, {0xA0}},
        {{"pdftotext", 5}, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D}},
        {{"pdftotext", 6}, {0x42}},
        {{"mutool", 1}, {0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xCA}},
        {{"mutool", 4}, {0x80}},
    };
    int nPeers = 0;
    for (std::string const peer : {"pdftotext", "mutool"}) {
        if (!vorlex_test::HaveTool(peer)) {
            std::printf("%s is not installed: not compared\n", peer.c_str());
            continue;
        }
        ++nPeers;
        for (int i = 0; i < static_cast<int>(s_pages.size()); ++i) {
            if (peer == "mutool" && i == 5)
                continue;
            std::string text;
            std::vector<int> const differences = CompareText(peer, i, &text);
            std::vector<int> const& want = expected[std::make_pair(peer, i)];
            EXPECT_EQ(differences, want) << peer << " page " << i << " "
                                                        << s_pages[static_cast<std::size_t>(i)].font << ":" << text;
        }
    }
    if (nPeers == 0)
        GTEST_SKIP() << "neither pdftotext nor mutool is installed";
}

TEST_F(CPdfPeers, WidthsEqualPopplersCoreFonts)
{
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    vorlex_test::CCodeContext context;
    CFile file(&context);
    ASSERT_TRUE(file.Open(new RUV::CFileStream(s_pdf.c_str(), RUV::CFileStream::eRead), false));
    int nCompared = 0;
    for (std::size_t i = 0; i < s_pages.size(); ++i) {
        std::map<int, double> widths;
        PeerGlyphs("pdftotext", static_cast<int>(i), &widths);
        std::unique_ptr<CTestFont> font;
        std::unique_ptr<CEncoding> encoding = EncodingOf(file, static_cast<int>(i), font);
        int const nStandard = FindStandardFont(font->GetBaseFont());
        ASSERT_GE(nStandard, 0);
        for (std::size_t k = 0; k < s_pages[i].codes.size(); ++k) {
            int const code = s_pages[i].codes[k];
            int const nWidth = g_StandardFont[nStandard].GetWidth(encoding->Decode(code));
            auto const it = widths.find(static_cast<int>(k));
            if (nWidth < 0 || it == widths.end())
                continue;
            EXPECT_NEAR(nWidth * 12 / 1000.0, it->second, 0.01) << s_pages[i].font << " code " << code;
            ++nCompared;
        }
    }
    EXPECT_GT(nCompared, 1400);
}
