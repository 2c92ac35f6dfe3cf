// INI files: reading sections and entries in every text encoding, lookups without case,
// and the UTF-8 writer.
#include <duzuru/system/ruvinifile.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using RUV::CIniFile;
using RUV::CObjectPtr;

namespace {

using u16 = unsigned short;

// Owns a terminated copy of the units and turns into a raw pointer, so W(u"x") can stand as an
// argument. The pointer lasts as long as the W: with a temporary, until the end of the full
// expression.
struct W {
    explicit W(std::u16string_view s) : units(s.begin(), s.end()) { units.push_back(0); }
    operator u16 const*() const { return units.data(); }
    std::vector<u16> units;
};

// A null pointer gives an empty string, so checks for a missing entry compare GetValue with
// nullptr instead.
std::u16string S(u16 const* p)
{
    std::u16string out;
    for (; p && *p; ++p)
        out += static_cast<char16_t>(*p);
    return out;
}

CObjectPtr<CIniFile> Load(std::string const& bytes,
                          RUV::CTextStream::TEncoding encoding = RUV::CTextStream::eEncodingDetect)
{
    // The explicit size keeps the zero bytes that UTF-16 text is full of.
    CObjectPtr<RUV::CMemoryStream> pStream = new RUV::CMemoryStream(bytes.data(), bytes.size());
    return CIniFile::Create(pStream, encoding);
}

std::string Store(CIniFile const& ini)
{
    CObjectPtr<RUV::CMemoryStream> pStream = new RUV::CMemoryStream();
    EXPECT_TRUE(ini.Store(pStream));
    std::string bytes(static_cast<std::size_t>(pStream->GetLength()), '\0');
    // Storing left the position behind the last byte, so the stream goes back to its start before
    // the read.
    pStream->Reset();
    pStream->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

std::string Utf16LE(std::u16string const& text, bool bMark)
{
    std::string out = bMark ? "\xFF\xFE" : "";
    // Low byte first: U+20AC becomes AC 20. A character beyond U+FFFF is already two units here,
    // so its halves go out one after the other.
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

} // namespace

TEST(IniFile, FindsSectionsAndKeysWithoutCase)
{
    auto pIni = Load("[Fonts]\nEmbedding = true\n; comment\n  Size\t=  12  \r\nName=Arial Bold\n");
    CIniFile::CSection const* pFonts = pIni->GetSection(W(u"fonts"));
    ASSERT_NE(pFonts, nullptr);
    EXPECT_EQ(pIni->GetSection(W(u"FONTS")), pFonts);
    EXPECT_TRUE(pFonts->GetBoolValue(W(u"embedding"), false));
    EXPECT_EQ(pFonts->GetIntValue(W(u"SIZE"), 0), 12);
    EXPECT_EQ(S(pFonts->GetValue(W(u"name"))), u"Arial Bold");
    EXPECT_EQ(pFonts->GetValue(W(u"; comment")), nullptr);
    EXPECT_EQ(pIni->GetSection(W(u"Other")), nullptr);
    EXPECT_EQ(pFonts->m_entries.GetCount(), 3);
}

TEST(IniFile, ReadsLinesAsTheRulesSay)
{
    auto pIni = Load(
        "top=ignored before any section\n"
        "[A]\n"
        "k=1\n"
        "K=2\n"
        "empty=\n"
        "blank=   \t\n"
        "noequals\n"
        "=novalue-key\n"
        "eq=a=b;c\n"
        "[Name\n"
        "after=still A\n"
        "[B] trailing text\n"
        "x=1\n"
        "[ Spaced Name ]\n"
        "s=yes\n"
        "[b]\n"
        "y=2\n"
        "\x01\x1F key\x01 = \x02value\x03\n"
        "   ;indented comment=1\n"
        "last=no line end");
    // Opened by [A]; the unclosed [Name further down starts no section, so the line after it still
    // lands here.
    CIniFile::CSection const* pA = pIni->GetSection(W(u"a"));
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(S(pA->GetValue(W(u"k"))), u"2");
    // The map keeps the spelling of the last addition.
    EXPECT_EQ(S(pA->m_entries.GetKey(pA->m_entries.GetBegin())), u"K");
    // A line with nothing after the equals sign adds no entry, so the default comes back.
    EXPECT_EQ(pA->GetIntValue(W(u"empty"), -7), -7);
    EXPECT_EQ(pA->GetValue(W(u"blank")), nullptr);
    EXPECT_EQ(pA->GetValue(W(u"noequals")), nullptr);
    EXPECT_EQ(pA->GetValue(W(u"")), nullptr);
    // The first equals sign splits the line; later ones and a semicolon belong to the value.
    EXPECT_EQ(S(pA->GetValue(W(u"eq"))), u"a=b;c");
    EXPECT_EQ(S(pA->GetValue(W(u"after"))), u"still A");
    // K, eq and after: k and K share one entry, and the lines without a key, a value or an equals
    // sign add none.
    EXPECT_EQ(pA->m_entries.GetCount(), 3);
    EXPECT_EQ(pIni->GetSection(W(u"top")), nullptr);

    // The second [b] replaced the first with everything in it.
    CIniFile::CSection const* pB = pIni->GetSection(W(u"B"));
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(pB->GetValue(W(u"x")), nullptr);
    EXPECT_EQ(S(pB->GetValue(W(u"y"))), u"2");
    // Control characters around key and value are trimmed like blanks.
    EXPECT_EQ(S(pB->GetValue(W(u"key"))), u"value");
    EXPECT_EQ(S(pB->GetValue(W(u"last"))), u"no line end");
    EXPECT_EQ(pB->GetValue(W(u";indented comment")), nullptr);
    // Blanks inside the brackets are part of the name.
    CIniFile::CSection const* pSpaced = pIni->GetSection(W(u" spaced name "));
    ASSERT_NE(pSpaced, nullptr);
    EXPECT_TRUE(pSpaced->GetBoolValue(W(u"s"), true));
    EXPECT_EQ(pIni->GetSection(W(u"Spaced Name")), nullptr);
    EXPECT_EQ(pIni->GetSections().GetCount(), 3);
}

TEST(IniFile, ConvertsBooleansAndIntegers)
{
    auto pIni = Load("[v]\nt=TrUe\nf=false\nodd=yes\nhex=0x1F\nneg=-42\nword=abc\n");
    auto const* p = pIni->GetSection(W(u"V"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->GetBoolValue(W(u"t"), false));
    EXPECT_FALSE(p->GetBoolValue(W(u"f"), true));
    // A text that is neither true nor false gives the default, which asking with both defaults
    // shows.
    EXPECT_TRUE(p->GetBoolValue(W(u"odd"), true));
    EXPECT_FALSE(p->GetBoolValue(W(u"odd"), false));
    EXPECT_FALSE(p->GetBoolValue(W(u"missing"), false));
    EXPECT_EQ(p->GetIntValue(W(u"hex"), 0), 31);
    EXPECT_EQ(p->GetIntValue(W(u"neg"), 0), -42);
    // The entry exists, so its text is converted and abc gives 0; the default 5 is for a missing
    // entry.
    EXPECT_EQ(p->GetIntValue(W(u"word"), 5), 0);
    EXPECT_EQ(p->GetIntValue(W(u"missing"), 5), 5);
}

TEST(IniFile, ReadsEveryEncoding)
{
    std::u16string const text = u"[S\u00E9ction]\r\nCl\u00E9=\u20AC \U0001F600\r\n";
    struct {
        std::string bytes;
        RUV::CTextStream::TEncoding encoding;
    } const cases[] = {
        {Utf16LE(text, true), RUV::CTextStream::eEncodingDetect},
        {Utf16LE(text, false), RUV::CTextStream::eEncodingDetect},
        {"\xEF\xBB\xBF[S\xC3\xA9" "ction]\r\nCl\xC3\xA9=\xE2\x82\xAC \xF0\x9F\x98\x80\r\n", RUV::CTextStream::eEncodingDetect},
        {"[S\xC3\xA9" "ction]\r\nCl\xC3\xA9=\xE2\x82\xAC \xF0\x9F\x98\x80\r\n", RUV::CTextStream::eEncodingDetect},
        {"\xEF\xBB\xBF[S\xC3\xA9" "ction]\nCl\xC3\xA9=\xE2\x82\xAC \xF0\x9F\x98\x80", RUV::CTextStream::eEncodingLocale},
        {"[S\xC3\xA9" "ction]\rCl\xC3\xA9=\xE2\x82\xAC \xF0\x9F\x98\x80\r", RUV::CTextStream::eEncodingUTF8},
    };
    // The case with eEncodingLocale carries a UTF-8 mark and must still decode as UTF-8; the last
    // one ends its lines with a carriage return alone.
    for (auto const& c : cases) {
        auto pIni = Load(c.bytes, c.encoding);
        // Lookups fold case beyond ASCII: U+00C9 finds U+00E9.
        auto const* pSection = pIni->GetSection(W(u"S\u00C9CTION"));
        ASSERT_NE(pSection, nullptr) << c.bytes;
        EXPECT_EQ(S(pSection->GetValue(W(u"CL\u00C9"))), u"\u20AC \U0001F600");
    }
    auto pEmpty = Load("");
    EXPECT_EQ(pEmpty->GetSections().GetCount(), 0);
    // No stream at all gives a valid object without sections, as empty input does.
    auto pMissing = CIniFile::Create(nullptr, RUV::CTextStream::eEncodingDetect);
    ASSERT_TRUE(pMissing.IsValid());
    EXPECT_EQ(pMissing->GetSections().GetCount(), 0);
}

TEST(IniFile, AcceptsLongNames)
{
    std::string const name(300, 'n'), key(200, 'k'), value(5000, 'v');
    auto pIni = Load("[" + name + "]\n" + key + "=" + value + "\n");
    std::u16string const uName(name.begin(), name.end()), uKey(key.begin(), key.end());
    auto const* p = pIni->GetSection(W(uName));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(S(p->GetValue(W(uKey))).size(), 5000u);
}

TEST(IniFile, AddsReplacesAndDeletesEntries)
{
    CObjectPtr<CIniFile> pIni = new CIniFile();
    CIniFile::CSection* p = pIni->AddSection(W(u"Replace"));
    ASSERT_NE(p, nullptr);
    // A name that differs in case alone gives the existing section back.
    EXPECT_EQ(pIni->AddSection(W(u"REPLACE")), p);
    p->AddEntry(W(u"a"), W(u"one"));
    p->AddEntry(W(u"A"), W(u"two"));
    p->AddEntry(W(u"b"), W(u"abcdef"), 3);
    p->AddEntry(W(u"c"), W(u"xy"), 10);
    p->AddEntry(W(u"d"), nullptr);
    EXPECT_EQ(S(p->GetValue(W(u"a"))), u"two");
    EXPECT_EQ(S(p->GetValue(W(u"b"))), u"abc");
    EXPECT_EQ(S(p->GetValue(W(u"c"))), u"xy");
    EXPECT_EQ(S(p->GetValue(W(u"d"))), u"");
    p->Delete(W(u"B"));
    p->Delete(W(u"missing"));
    EXPECT_EQ(p->GetValue(W(u"b")), nullptr);
    // These are a, c and d. The count is what proves that d was stored, as S gives an empty string
    // for null too.
    EXPECT_EQ(p->m_entries.GetCount(), 3);
}

TEST(IniFile, StoresUtf8WithAByteOrderMarkAndLineFeeds)
{
    auto pIni = Load("[Replace]\nArial = Helvetica\n");
    // The section name is written in lower case, while the key keeps its spelling; the blanks
    // around the equals sign are gone.
    EXPECT_EQ(Store(*pIni), "\xEF\xBB\xBF[replace]\nArial=Helvetica\n");

    // The value %s%d has to come out unchanged, so values must not serve as format strings.
    auto pMore = Load("[First]\nK\xC3\xA9y=v\xC3\xA9\nkey2 = a=b\n[\xC3\x84]\nx=%s%d\n[first]\nk=again\n[Third]\n",
                      RUV::CTextStream::eEncodingUTF8);
    // Sections in the order their names were first added; the second [first] took the
    // place of the first one.
    EXPECT_EQ(Store(*pMore), "\xEF\xBB\xBF[first]\nk=again\n[\xC3\xA4]\nx=%s%d\n[third]\n");

    // What is stored reads back to the same file.
    auto pAgain = Load(Store(*pMore));
    EXPECT_EQ(Store(*pAgain), Store(*pMore));

    // No mark in the middle of a stream.
    CObjectPtr<RUV::CMemoryStream> pStream = new RUV::CMemoryStream();
    pStream->Write(reinterpret_cast<unsigned char const*>("#!"), 2);
    EXPECT_TRUE(pIni->Store(pStream));
    // 10 bytes for the section line and 16 for the entry; a mark would add 3.
    EXPECT_EQ(pStream->GetLength(), 2 + 26);

    EXPECT_FALSE(pIni->Store(nullptr));
}
