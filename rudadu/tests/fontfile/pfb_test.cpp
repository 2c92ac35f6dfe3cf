// Type 1 fonts in units: the cipher filters, the model's strings and clean-up, the font
// dictionary parser and its copy into the model, the charstring interpreter (numbers,
// operators, flex, hint replacement, blends, seac, the bounds), the width parser, the
// charstring generator and copier, and printer font metrics.
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>
#include <rudadu/fontfile/pfbfilter.h>
#include <rudadu/fontfile/pfbparser.h>
#include <rudadu/fontfile/pfm.h>

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The bytes are taken one for one from the string, zero bytes included, so cipher text built as a
// std::string passes through unchanged.
Bytes B(std::string const& s)
{
    return Bytes(s.begin(), s.end());
}

// Charstring text ("100 50 hsbw 10 20 rmoveto") as Type 1 bytes.
Bytes CS(std::string const& text)
{
    // Operators map to their opcode bytes; those escaped by 12 take two. The entries bad and bad12
    // name opcodes the interpreter rejects, which is how the failure tests spell them. The table
    // is static, so it is built once for the whole test run.
    static std::map<std::string, std::vector<int>> const ops = {
        {"hstem", {1}}, {"vstem", {3}}, {"vmoveto", {4}}, {"rlineto", {5}}, {"hlineto", {6}}, {"vlineto", {7}},
        {"rrcurveto", {8}}, {"closepath", {9}}, {"callsubr", {10}}, {"return", {11}}, {"hsbw", {13}},
        {"endchar", {14}}, {"moveto", {15}}, {"rmoveto", {21}}, {"hmoveto", {22}}, {"vhcurveto", {30}},
        {"hvcurveto", {31}}, {"dotsection", {12, 0}}, {"vstem3", {12, 1}}, {"hstem3", {12, 2}}, {"seac", {12, 6}},
        {"sbw", {12, 7}}, {"div", {12, 12}}, {"callothersubr", {12, 16}}, {"pop", {12, 17}},
        {"setcurrentpoint", {12, 33}}, {"bad", {2}}, {"bad12", {12, 99}}};
    PFB::CType1CharStringGenerator g;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        auto it = ops.find(word);
        if (it != ops.end()) {
            for (int b : it->second)
                g.PutOp(b);
        } else {
            // A word that is not in the table has to be an integer: std::stoi throws on a
            // misspelled operator, so a typo ends the test with an exception instead of producing
            // a wrong charstring.
            g.PutOpnd(std::stoi(word));
        }
    }
    return Bytes(g.GetData(), g.GetData() + g.GetLength());
}

// The position in the list is the subroutine number that callsubr uses. The programs are stored
// plain, without lead bytes or cipher, because the interpreter and the copier run what the model
// holds; decryption belongs to CPFB::Copy.
void SetSubrs(PFB::CPFB& font, std::vector<std::string> const& subrs)
{
    font.AllocSubrs(static_cast<int32_t>(subrs.size()));
    for (std::size_t i = 0; i < subrs.size(); ++i) {
        Bytes const b = CS(subrs[i]);
        font.m_pSubrs[i] = PFB::CPFB::NewProgram(b.data(), static_cast<int64_t>(b.size()));
        font.m_pSubrLengths[i] = static_cast<int64_t>(b.size());
    }
}

void SetGlyphs(PFB::CPFB& font, std::vector<std::pair<std::string, std::string>> const& glyphs)
{
    font.AllocGlyphs(static_cast<int32_t>(glyphs.size()));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        Bytes const b = CS(glyphs[i].second);
        // Names go through Dup, so .notdef becomes the shared constant while other names are kept
        // in the font's own string list.
        font.m_pGlyphNames[i] = font.Dup(glyphs[i].first.c_str());
        font.m_pGlyphs[i] = PFB::CPFB::NewProgram(b.data(), static_cast<int64_t>(b.size()));
        font.m_pGlyphLengths[i] = static_cast<int64_t>(b.size());
    }
}

// Records the callbacks as text, with the current point before each of them.
class CRecorder : public PFB::CType1CharStringParser {
public:
    using CType1CharStringParser::CType1CharStringParser;
    std::vector<std::string> m_calls;
    // When false, the flex goes on to the base class, which reports it as two OnCurveTo calls.
    // When true, the seven point pairs are recorded as they arrive.
    bool m_bFlexOverride = false;

    // Starts with an empty stack at the origin, but m_calls is left alone: a test that compares
    // the calls clears it before the next run. The result is the number of operands left on the
    // stack, or one of the parser's error codes.
    int Run(Bytes const& b)
    {
        m_nCount = 0;
        m_cpx = m_cpy = 0;
        return Parse(b.data(), b.size());
    }
    // Default stream formatting prints whole doubles without a decimal point, so the expected
    // texts can say "110" rather than "110.0".
    void Add(std::string const& name, std::initializer_list<double> values)
    {
        std::ostringstream s;
        s << name;
        for (double d : values)
            s << " " << d;
        m_calls.push_back(s.str());
    }
    void OnSBW(double a, double b, double c, double d) override { Add("sbw", {a, b, c, d}); }
    void OnSetCP(double x, double y) override { Add("setcp", {x, y}); }
    void OnHStem(double y, double dy) override { Add("hstem", {y, dy}); }
    void OnVStem(double x, double dx) override { Add("vstem", {x, dx}); }
    void OnMoveTo(double dx, double dy) override { Add("move", {dx, dy}); }
    void OnLineTo(double dx, double dy) override { Add("line", {dx, dy}); }
    void OnCurveTo(double a, double b, double c, double d, double e, double f) override
    {
        Add("curve", {a, b, c, d, e, f});
    }
    void OnClosePath() override { Add("close", {}); }
    void OnEndChar() override { Add("end", {}); }
    void OnFlex(double a0, double b0, double a1, double b1, double a2, double b2, double a3, double b3, double a4,
                double b4, double a5, double b5, double a6, double b6) override
    {
        if (!m_bFlexOverride) {
            CType1CharStringParser::OnFlex(a0, b0, a1, b1, a2, b2, a3, b3, a4, b4, a5, b5, a6, b6);
            return;
        }
        Add("flex", {a0, b0, a1, b1, a2, b2, a3, b3, a4, b4, a5, b5, a6, b6});
    }
    // Lists the operands from the bottom of the stack to the top, so the last number is the one an
    // operator takes first.
    std::string Stack() const
    {
        std::ostringstream s;
        for (int i = 0; i < m_nCount; ++i)
            s << (i ? " " : "") << m_stack[i].m_dValue;
        return s.str();
    }
};

std::string Join(std::vector<std::string> const& v)
{
    std::string out;
    for (auto const& s : v)
        out += (out.empty() ? "" : "; ") + s;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Cipher

namespace {

// Encrypts plain through the filter, with nLead lead bytes in front, and returns what reached the
// memory stream. The filter lives in an inner scope and is flushed there, so that it is finished
// before the memory stream is rewound and read. A smaller nBlock forces more flushes without
// changing the expected bytes.
Bytes EncryptBytes(Bytes const& plain, uint16_t key, int nLead, uint64_t nBlock = 8192)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, nBlock));
    {
        RUV::CObjectPtr<PFB::CPFBEncryptFilter> pEncrypt(new PFB::CPFBEncryptFilter(pMemory.get(), key, nLead));
        // Written in small pieces, so that a small buffer flushes often.
        for (std::size_t i = 0; i < plain.size(); i += 7)
            pEncrypt->Write(plain.data() + i, std::min<std::size_t>(7, plain.size() - i));
        EXPECT_TRUE(pEncrypt->Flush());
    }
    pMemory->Reset();
    return vorlex_test::ReadAllBytes(pMemory.get());
}

} // namespace

TEST(PfbCipher, DecryptsWhatItEncrypts)
{
    Bytes const text = B("dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} def\n");
    Bytes const cipher = EncryptBytes(text, PFB::kEexecKey, 4);
    ASSERT_EQ(cipher.size(), text.size() + 4);
    // The published cipher's first bytes for four lead bytes 0x80 under key 55665.
    uint16_t r = PFB::kEexecKey;
    // The cipher's state depends only on the key and the bytes already encrypted, so the lead
    // bytes encrypted alone must equal the start of the full cipher text. The first one is 0x80
    // xor the key's high byte: 55665 >> 8 is 0xD9, which gives 0x59.
    Bytes lead(4, 0x80);
    PFB::Encrypt(r, lead.data(), lead.size());
    EXPECT_TRUE(std::equal(lead.begin(), lead.end(), cipher.begin()));

    RUV::CObjectPtr<PFB::CPFBDecryptFilter> pDecrypt(
        new PFB::CPFBDecryptFilter(new vorlex_test::CPieceStream(cipher, 5), PFB::kEexecKey, 4));
    // The length counts the text only, without the four lead bytes that are skipped, and agrees
    // with Tell at the end of the stream.
    EXPECT_EQ(pDecrypt->GetLength(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(vorlex_test::ReadAllBytes(pDecrypt.get(), 3), text);
    EXPECT_EQ(pDecrypt->Tell(), static_cast<int64_t>(text.size()));
    // Reset has to restore the key state and skip the lead bytes again as well as rewind the
    // source; with the state left from the first pass, the second pass would read as garbage.
    ASSERT_TRUE(pDecrypt->Reset());
    EXPECT_EQ(vorlex_test::ReadAllBytes(pDecrypt.get(), 11), text);

    // Skip 0 delivers the lead bytes too.
    RUV::CObjectPtr<PFB::CPFBDecryptFilter> pAll(new PFB::CPFBDecryptFilter(new vorlex_test::CPieceStream(cipher),
                                                                            PFB::kEexecKey, 0));
    Bytes expected(4, 0x80);
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(vorlex_test::ReadAllBytes(pAll.get()), expected);

    // Many small flushes give the bytes of one large one: the state carries over.
    EXPECT_EQ(EncryptBytes(text, PFB::kEexecKey, 4, 16), cipher);
    // The charstring key and no lead bytes.
    Bytes plain = CS("100 50 hsbw endchar");
    // Without lead bytes the cipher text is as long as the plain text, so decrypting the buffer in
    // place with a fresh key state must give the charstring back.
    Bytes c = EncryptBytes(plain, PFB::kCharStringKey, 0);
    uint16_t s = PFB::kCharStringKey;
    PFB::Decrypt(s, c.data(), c.size());
    EXPECT_EQ(c, plain);
    // Without a source: empty.
    RUV::CObjectPtr<PFB::CPFBDecryptFilter> pNone(new PFB::CPFBDecryptFilter(nullptr, PFB::kEexecKey, 4));
    EXPECT_EQ(pNone->GetLength(), 0);
}

// ---------------------------------------------------------------------------------------
// Model

TEST(PfbModel, SharedStringsAndClear)
{
    PFB::CPFB font;
    // EXPECT_EQ on two char const* compares addresses and EXPECT_STREQ compares text. These lines
    // therefore check that Dup returns the shared constants themselves, which is why m_strings is
    // still empty after them.
    EXPECT_EQ(font.Dup(".notdef"), PFB::CPFB::kNotdef);
    EXPECT_EQ(font.Dup(""), PFB::CPFB::kEmpty);
    EXPECT_EQ(font.Dup(static_cast<char const*>(nullptr)), nullptr);
    EXPECT_EQ(font.Dup(PDF::CString()), nullptr);
    EXPECT_EQ(font.Dup(PDF::CString(".notdef")), PFB::CPFB::kNotdef);
    EXPECT_TRUE(font.m_strings.empty());
    char const* sz = font.Dup("Aring");
    EXPECT_STREQ(sz, "Aring");
    EXPECT_EQ(font.m_strings.size(), 1u);
    font.m_szRegistry = font.Dup("Adobe");
    font.SetName("Family", "NewName");
    EXPECT_STREQ(font.m_szFontName, "NewName");
    // SetName leaves the font name, the full name and the CID font name pointing at one string, so
    // the pointers are equal. Code that frees or edits one of them on its own would break the
    // other two.
    EXPECT_EQ(font.m_szFullName, font.m_szFontName);
    EXPECT_EQ(font.m_szCIDFontName, font.m_szFontName);
    EXPECT_STREQ(font.m_szFamilyName, "Family");

    SetGlyphs(font, {{".notdef", "0 0 hsbw endchar"}});
    SetSubrs(font, {"return"});
    font.m_nMasters = 2;
    // The arrays are made with new[] and handed to the font; nothing in the test frees them.
    // Together with the glyphs, subroutines, weights and nested fonts they give Clear something of
    // each kind to release, down to the strings and subroutines inside the nested models.
    font.m_pMasters = new PFB::CPFB[2];
    font.m_pMasters[1].m_szFontName = font.m_pMasters[1].Dup("M");
    font.m_pWeightVector = new double[2]{0.5, 0.5};
    font.m_nFontDicts = 1;
    font.m_pFontDicts = new PFB::CPFB[1];
    SetSubrs(font.m_pFontDicts[0], {"return", "return"});
    font.m_pFDSelect = new unsigned char[1]{0};
    EXPECT_TRUE(font.IsMultipleMaster());
    // Clear must both release and put back the defaults: counts fall to 0 and pointers to null,
    // while the CID count, underline position, lenIV and encoding return to the values of a new
    // model.
    font.Clear();
    EXPECT_FALSE(font.IsMultipleMaster());
    EXPECT_EQ(font.m_nGlyphs, 0);
    EXPECT_EQ(font.m_pFontDicts, nullptr);
    EXPECT_EQ(font.m_nCIDCount, 8720);
    EXPECT_EQ(font.m_dUnderlinePosition, -100);
    EXPECT_EQ(font.m_nLenIV, 4);
    EXPECT_EQ(font.m_szEncoding[65], PFB::CPFB::kEmpty);
    EXPECT_TRUE(font.m_strings.empty());
}

// ---------------------------------------------------------------------------------------
// Font dictionary

namespace {

// A charstring as the font stores it: lenIV lead bytes and the charstring cipher.
std::string Encrypted(Bytes const& plain, int nLenIV = 4)
{
    // nLenIV must not be negative, since it becomes a vector size. For a font with lenIV -1 the
    // tests give the plain bytes to RD directly.
    Bytes b(static_cast<std::size_t>(nLenIV), 0x80);
    b.insert(b.end(), plain.begin(), plain.end());
    uint16_t r = PFB::kCharStringKey;
    PFB::Encrypt(r, b.data(), b.size());
    return std::string(b.begin(), b.end());
}

// Exactly one space separates RD from the data, and the count includes the lenIV lead bytes. "0
// 250 hsbw endchar" takes 1 + 2 + 1 + 1 = 5 bytes, so encrypted with four lead bytes it is
// announced as "9 RD ".
std::string RD(std::string const& bytes)
{
    return std::to_string(bytes.size()) + " RD " + bytes;
}

// The two results are independent: pFont is the font that definefont registered, and it can be
// present or null whatever Parse returned. Check it before use.
struct SParsed {
    bool bParsed;
    PDF::CObjectPtr pFont;
};

SParsed ParseProgram(std::string const& program)
{
    PFB::CParser parser(new vorlex_test::CPieceStream(B(program), 13));
    bool const b = parser.Parse();
    return SParsed{b, parser.GetDefinedFont()};
}

// The clear text of a small font; extra goes into the font dictionary, privateText into
// the Private dictionary, glyphs into CharStrings.
std::string Program(std::string const& extra, std::string const& privateText, std::string const& glyphs)
{
    // The operand stack carries the structure. "currentdict end" leaves the font dictionary on it,
    // and "dup /Private 8 dict dup begin" adds the font, the key and the Private dictionary, so
    // that "2 index" fetches the font again as the target for CharStrings. The closing puts store
    // CharStrings first and Private second. privateText must therefore leave the stack as it found
    // it, or "2 index" picks another object. The text after eexec stays unencrypted here.
    return "%!FontType1-1.0: T 001.000\n10 dict begin\n/FontInfo 4 dict dup begin\n/FullName (T Font) def\nend def\n"
           "/FontName /T def\n/Encoding StandardEncoding def\n/FontMatrix [0.001 0 0 0.001 0 0] def\n" +
           extra + "currentdict end\ncurrentfile eexec\ndup /Private 8 dict dup begin\n"
                   "/RD {string currentfile exch readstring pop} executeonly def\n"
                   "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n/BlueValues [] def\n" +
           privateText + "2 index /CharStrings 4 dict dup begin\n" + glyphs +
           "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
}

} // namespace

TEST(PfbFontDictionary, CopyFillsTheModel)
{
    // B gets only the four lead bytes, so nothing remains of it after decryption.
    std::string const glyphs = "/.notdef " + RD(Encrypted(CS("0 250 hsbw endchar"))) + " ND\n/A " +
                               RD(Encrypted(CS("10 500 hsbw endchar"))) + " ND\n/B " + RD(Encrypted({})) + " ND\n";
    // Subroutine 5 comes before 1, and 0, 2, 3 and 4 are left out, so the copy has to go by the
    // index, not by the order in the file. Its count is 23 because four lead bytes precede the 19
    // bytes of data.
    std::string const subrs = "/Subrs 6 array\ndup 5 23 RD " + Encrypted(Bytes(19, 0x8b)) + " NP\ndup 1 " +
                              RD(Encrypted(CS("return"))) + " NP\nND\n/UniqueID 77 def\n";
    SParsed const parsed = ParseProgram(Program("/UniqueID 5 def\n/FID 9 def\n", subrs, glyphs));
    ASSERT_TRUE(parsed.bParsed);
    ASSERT_TRUE(parsed.pFont);
    PFB::CPFB font;
    font.Copy(parsed.pFont);
    EXPECT_STREQ(font.m_szFontName, "T");
    EXPECT_STREQ(font.m_szFullName, "T Font");
    // UniqueID is 5 in the font dictionary and 77 in Private; the one from Private wins.
    EXPECT_EQ(font.m_nUniqueID, 77);
    EXPECT_EQ(font.m_nFID, 9);
    EXPECT_EQ(font.m_dFontMatrix[0], 0.001);
    // StandardEncoding: its names, the shared empty string elsewhere.
    EXPECT_STREQ(font.m_szEncoding[65], "A");
    EXPECT_STREQ(font.m_szEncoding[0xE1], "AE");
    EXPECT_EQ(font.m_szEncoding[0], PFB::CPFB::kEmpty);
    EXPECT_EQ(font.m_szEncoding[0x7F], PFB::CPFB::kEmpty);
    // FontInfo without the underline entries gives 0; without FontInfo -100 stays.
    EXPECT_EQ(font.m_dUnderlinePosition, 0);
    ASSERT_EQ(font.m_nSubrs, 6);
    EXPECT_EQ(font.m_pSubrLengths[5], 19);
    EXPECT_EQ(font.m_pSubrs[5][0], 0x8b);
    // The array has six slots and a slot that the font left unset stays null, so code that walks
    // the subroutines must check the pointer.
    EXPECT_EQ(font.m_pSubrs[0], nullptr);
    EXPECT_EQ(font.m_pSubrLengths[1], 1);
    ASSERT_EQ(font.m_nGlyphs, 3);
    EXPECT_EQ(font.m_pGlyphNames[0], PFB::CPFB::kNotdef);
    EXPECT_STREQ(font.m_pGlyphNames[1], "A");
    EXPECT_EQ(Bytes(font.m_pGlyphs[1], font.m_pGlyphs[1] + font.m_pGlyphLengths[1]), CS("10 500 hsbw endchar"));
    // A charstring of exactly lenIV bytes: an empty glyph.
    EXPECT_EQ(font.m_pGlyphLengths[2], 0);
    EXPECT_EQ(font.m_pGlyphs[2], nullptr);

    // Copy starts from the defaults again.
    font.Copy(PDF::CObjectPtr());
    EXPECT_EQ(font.m_nGlyphs, 0);
    EXPECT_EQ(font.m_dUnderlinePosition, -100);
}

TEST(PfbFontDictionary, EncodingsNotdefAndPlainCharstrings)
{
    // An encoding from a loop (not run) and explicit puts; lenIV -1: charstrings as they
    // stand; no .notdef: glyph 0 is added with endchar.
    std::string const extra = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                              "dup 65 /A put\ndup 66 /.notdef put\nreadonly def\n";
    // The first charstring is "0 0 hsbw endchar" in plain bytes; the second has a count of 0 and
    // yields a glyph without data.
    std::string const glyphs = "/A " + RD(std::string("\x8b\x8b\x0d\x0e", 4)) + " ND\n/E " + RD("") + " ND\n";
    PFB::CPFB font;
    SParsed const parsed = ParseProgram(Program(extra, "/lenIV -1 def\n", glyphs));
    font.Copy(parsed.pFont);
    // Program defines StandardEncoding first and the array from extra later, so the array replaces
    // it. Code 65 is A in both; codes 66 and 67 tell them apart, as StandardEncoding has B and C
    // there.
    EXPECT_STREQ(font.m_szEncoding[65], "A");
    EXPECT_EQ(font.m_szEncoding[66], PFB::CPFB::kNotdef);
    EXPECT_EQ(font.m_szEncoding[67], PFB::CPFB::kEmpty);
    // The font has two glyphs, and the added .notdef goes in front of them: A moves to index 1 and
    // E to 2. The single byte 14 of glyph 0 is endchar.
    ASSERT_EQ(font.m_nGlyphs, 3);
    EXPECT_EQ(font.m_pGlyphNames[0], PFB::CPFB::kNotdef);
    ASSERT_EQ(font.m_pGlyphLengths[0], 1);
    EXPECT_EQ(font.m_pGlyphs[0][0], 14);
    EXPECT_EQ(font.m_pGlyphLengths[1], 4);
    EXPECT_EQ(font.m_pGlyphs[1][2], 0x0d);
    EXPECT_EQ(font.m_pGlyphs[2], nullptr);
}

TEST(PfbFontDictionary, OperatorsOfTheFontProgram)
{
    // ND with nothing on the stack, and with a number as key, defines NONAME.
    SParsed a = ParseProgram("1 dict begin ND 5 6 ND currentdict /F exch definefont pop");
    // The first ND finds no operands. The second has the number 5 where a name belongs, so its
    // value 6 is stored under NONAME and is the value found at the end.
    EXPECT_TRUE(a.pFont->GetEntry("NONAME"));
    EXPECT_EQ(a.pFont->GetEntry("NONAME")->GetIntegerValue(), 6);
    // findfont before definefont gives null; FontDirectory is a dictionary.
    SParsed b = ParseProgram("/X findfont FontDirectory 3 dict dup /k 1 put /F exch definefont pop");
    EXPECT_TRUE(b.bParsed);
    EXPECT_EQ(b.pFont->GetEntry("k")->GetIntegerValue(), 1);
    // The RD count beyond the input: the bytes up to the end.
    SParsed c = ParseProgram("1 dict begin /s 1000 RD abc");
    EXPECT_TRUE(c.bParsed);
    // An unknown executable name fails the parse; an unknown keyword ends it with the font
    // defined so far.
    EXPECT_FALSE(ParseProgram("1 dict /F exch definefont frobnicate").bParsed);
    // The parse already ends at ISOLatin1Encoding, so frobnicate, which made the program above
    // fail, is not reached and the result is true.
    SParsed d = ParseProgram("1 dict /F exch definefont pop ISOLatin1Encoding frobnicate");
    EXPECT_TRUE(d.bParsed);
    EXPECT_TRUE(d.pFont->IsDictionary());
    // NP stores into arrays only within their size; self-containment is refused.
    SParsed e = ParseProgram("2 dict dup begin /a 2 array def currentdict /a get dup 1 7 NP dup 5 7 NP dup 0 exch NP "
                             "end /F exch definefont pop");
    // "dup 1 7 NP" fills slot 1, "dup 5 7 NP" lies beyond the two slots and is dropped, and "dup 0
    // exch NP" would store the array in itself, so slot 0 stays null. A cycle of that kind would
    // make a walk over the object endless.
    EXPECT_EQ(e.pFont->GetEntry("a")->GetAt(1)->GetIntegerValue(), 7);
    EXPECT_FALSE(e.pFont->GetEntry("a")->GetAt(0));
}

TEST(PfbFontDictionary, HintArraysAreCutToTheirFields)
{
    std::string blues = "/BlueValues [";
    for (int i = 0; i < 20; ++i)
        blues += std::to_string(i * 10) + " ";
    blues += "] def\n/OtherBlues [1 2 3 4 5 6 7 8 9 10 11 12] def\n/StemSnapH [1 2 3 4 5 6 7 8 9 10 11 12 13] def\n"
             "/StdHW [81] def\n/BlueFuzz 0 def\n";
    // The capture has to exist before Copy runs, because the message about the cut arrays is
    // logged during the copy.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    PFB::CPFB font;
    font.Copy(ParseProgram(Program("", blues, "")).pFont);
    EXPECT_EQ(font.m_nBlueValues, 14);
    // The values are 0, 10, 20 and so on up to 190. The first 14 are kept, so the last one kept is
    // 13 * 10 = 130; the tail is dropped, not the head.
    EXPECT_EQ(font.m_dBlueValues[13], 130);
    EXPECT_EQ(font.m_nOtherBlues, 10);
    EXPECT_EQ(font.m_nStemSnapH, 12);
    // StdHW is an array of one element in the font and a plain number in the model.
    EXPECT_EQ(font.m_dStdHW, 81);
    EXPECT_EQ(font.m_nBlueFuzz, 0);
    EXPECT_EQ(log.Count("BlueValues has 20 values, 14 are kept."), 1);
}

namespace {

// Builds the clear text of a multiple master font. Bit a of the master's number is its position on
// axis a: with two axes, master 2 stands at [0 1] and master 3 at [1 1]. The rows of the Blend
// FontBBox have four values whatever nMasters is, one for each of up to four masters.
std::string BlendProgram(int nAxes, int nMasters, std::string const& blendPrivate)
{
    std::string types, positions, map;
    for (int a = 0; a < nAxes; ++a) {
        types += "/Axis" + std::to_string(a) + " ";
        map += "[[100 0] [200 0.5] [900 1]] ";
    }
    for (int m = 0; m < nMasters; ++m) {
        positions += "[";
        for (int a = 0; a < nAxes; ++a)
            positions += std::to_string((m >> a) & 1) + " ";
        positions += "] ";
    }
    std::string weights;
    // std::to_string writes six decimals. A quarter and a half survive that exactly, so the test
    // can compare the weights with EXPECT_EQ; 1/17 would be rounded.
    for (int m = 0; m < nMasters; ++m)
        weights += std::to_string(1.0 / nMasters) + " ";
    return "12 dict begin /FontName /MM def /FontBBox {0 -10 500 700} def\n"
           "/FontInfo 6 dict dup begin /BlendAxisTypes [" + types + "] def /BlendDesignPositions [" + positions +
           "] def /BlendDesignMap [" + map + "] def /ItalicAngle -12 def end def\n"
           "/DesignVector [300 400 500 600 700] def /WeightVector [" + weights + "] def\n"
           "/Blend 3 dict dup begin /FontBBox [[1 2 3 4] [5 6 7 8] [9 10 11 12] [13 14 15 16]] def " +
           blendPrivate + " end def\n/Private 4 dict dup begin /BlueValues [-10 0 500 510] def /BlueFuzz 2 def "
                          "/ForceBoldThreshold 0.5 def end def\ncurrentdict end /MM exch definefont pop\n";
}

} // namespace

TEST(PfbFontDictionary, MultipleMasterDescription)
{
    PFB::CPFB font;
    font.Copy(ParseProgram(BlendProgram(2, 4, "/Private 2 dict dup begin /BlueValues [[-20 -21 -22 -23] [0 0 0 0]] "
                                              "def /BlueScale [0.1 0.2 0.3 0.4] def end def")).pFont);
    ASSERT_TRUE(font.IsMultipleMaster());
    EXPECT_EQ(font.m_nAxes, 2);
    EXPECT_EQ(font.m_nMasters, 4);
    EXPECT_STREQ(font.m_pAxisTypes[1], "Axis1");
    EXPECT_EQ(font.m_pWeightVector[3], 0.25);
    // Positions are stored master by master, at index master * axes + axis: master 3 on axis 0,
    // then master 2 on axis 1.
    EXPECT_EQ(font.m_pDesignPositions[3 * 2 + 0], 1);
    EXPECT_EQ(font.m_pDesignPositions[2 * 2 + 1], 1);
    // Pairs 0 and 1 of each axis's map; the third is not kept.
    EXPECT_EQ(font.m_pDesignMap[0], 100);
    EXPECT_EQ(font.m_pDesignMap[2], 200);
    EXPECT_EQ(font.m_pDesignMap[3], 0.5);
    EXPECT_EQ(font.m_dDesignVector[1], 400);
    EXPECT_EQ(font.m_dForceBoldThreshold, 0.5);
    PFB::CPFB const& m2 = font.m_pMasters[2];
    // Blend entries hold one row per value and one column per master. Master 2 takes the third
    // number of each row: 3, 7, 11 and 15.
    EXPECT_EQ(m2.m_dFontBBox[0], 3);
    EXPECT_EQ(m2.m_dFontBBox[3], 15);
    // No Blend FontInfo: the font's italic angle.
    EXPECT_EQ(m2.m_dItalicAngle, -12);
    // The Blend Private has two BlueValues rows, so the master gets two values, -22 and 0,
    // although the font itself has four. An entry that is present replaces the font's as a whole.
    ASSERT_EQ(m2.m_nBlueValues, 2);
    EXPECT_EQ(m2.m_dBlueValues[0], -22);
    EXPECT_EQ(m2.m_dBlueScale, 0.3);
    // A Blend Private without BlueFuzz: the font's.
    EXPECT_EQ(m2.m_nBlueFuzz, 2);

    // Without a Blend Private the masters keep the defaults.
    font.Copy(ParseProgram(BlendProgram(1, 2, "")).pFont);
    // An absent Blend Private differs from an incomplete one: the masters then take the model's
    // defaults and not the font's own Private values, so BlueValues is empty even though the font
    // has four.
    ASSERT_TRUE(font.IsMultipleMaster());
    EXPECT_EQ(font.m_pMasters[1].m_dBlueScale, 0.039625);
    EXPECT_EQ(font.m_pMasters[1].m_nBlueValues, 0);

    // More than 4 axes or 16 masters: read as a single font.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    font.Copy(ParseProgram(BlendProgram(5, 2, "")).pFont);
    EXPECT_FALSE(font.IsMultipleMaster());
    // Refusing the blend drops only the multiple master part; the name and the other entries of
    // the font are still copied.
    EXPECT_STREQ(font.m_szFontName, "MM");
    font.Copy(ParseProgram(BlendProgram(1, 17, "")).pFont);
    EXPECT_FALSE(font.IsMultipleMaster());
    EXPECT_EQ(log.Count("is read as a single font"), 2);
}

// ---------------------------------------------------------------------------------------
// Interpreter

TEST(PfbInterpreter, NumbersAndOperators)
{
    PFB::CPFB font;
    CRecorder p(font);
    // 255 is a 32-bit integer, not 16.16.
    EXPECT_EQ(p.Run({255, 0xff, 0xff, 0x80, 0x00}), 1);
    // The bytes 0xFFFF8000 are -32768 as a signed 32-bit integer; read as 16.16 they would be
    // -0.5.
    EXPECT_EQ(p.m_stack[0].m_nValue, -32768);
    EXPECT_EQ(p.Run({247, 0, 251, 0, 32, 246}), 4);
    // The four number forms at the edges of their ranges: 247 0 is 0 * 256 + 0 + 108, 251 0 is its
    // negative, and the single bytes 32 and 246 are the byte minus 139.
    EXPECT_EQ(p.Stack(), "108 -108 -107 107");

    p.m_calls.clear();
    EXPECT_EQ(p.Run(CS("100 50 hsbw 10 20 rmoveto")), 0);
    EXPECT_EQ(Join(p.m_calls), "sbw 100 0 50 0; move 10 20");
    // hsbw moves the current point to the side bearing, so x is 100 + 10 after the move.
    EXPECT_EQ(p.m_cpx, 110);
    EXPECT_EQ(p.m_cpy, 20);
    // Operands are taken from the top; those below stay.
    p.m_calls.clear();
    EXPECT_EQ(p.Run(CS("1 2 3 4 rlineto")), 2);
    EXPECT_EQ(p.Stack(), "1 2");
    EXPECT_EQ(Join(p.m_calls), "line 3 4");
    EXPECT_EQ(p.Run(CS("7 0 div")), 1);
    // Division by zero gives 0 and the charstring goes on.
    EXPECT_EQ(p.Stack(), "0");
    EXPECT_EQ(p.Run(CS("-7 2 div")), 1);
    EXPECT_EQ(p.m_stack[0].m_dValue, -3.5);
    // The integer value of a quotient is cut toward zero, from -3.5 to -3, while m_dValue keeps
    // the fraction.
    EXPECT_EQ(p.m_stack[0].m_nValue, -3);
    // Curves and the absolute moveto.
    p.m_calls.clear();
    EXPECT_EQ(p.Run(CS("5 6 7 8 vhcurveto 1 2 3 4 hvcurveto 50 60 moveto")), 0);
    // An absolute moveto is reported as a relative one. The two curves end at (14 + 3, 12 + 7) =
    // (17, 19), and 50 - 17 = 33 and 60 - 19 = 41.
    EXPECT_EQ(Join(p.m_calls), "curve 0 5 6 7 8 0; curve 1 0 2 3 0 4; move 33 41");
    p.m_calls.clear();
    EXPECT_EQ(p.Run(CS("1 2 3 4 sbw 0 5 hstem 5 6 7 8 9 10 hstem3 1 2 setcurrentpoint closepath endchar")), 0);
    EXPECT_EQ(Join(p.m_calls), "sbw 1 2 3 4; hstem 0 5; hstem 5 6; hstem 7 8; hstem 9 10; setcp 1 2; close; end");
}

TEST(PfbInterpreter, Failures)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    PFB::CPFB font;
    SetSubrs(font, {"return", "5 callsubr return", "0 1 callsubr 1 callsubr 1 callsubr 1 callsubr return"});
    CRecorder p(font);
    std::string big;
    for (int i = 0; i < 121; ++i)
        big += "1 ";
    EXPECT_EQ(p.Run(CS(big)), PFB::CType1CharStringParser::eFailed);
    EXPECT_EQ(p.Run(CS("1 rlineto")), PFB::CType1CharStringParser::eFailed);
    // A failed run empties the stack, so the operand 1 is not left behind for a caller that reads
    // the stack afterwards.
    EXPECT_EQ(p.m_nCount, 0);
    EXPECT_EQ(p.Run(CS("bad")), PFB::CType1CharStringParser::eFailed);
    EXPECT_EQ(p.Run(CS("bad12")), PFB::CType1CharStringParser::eFailed);
    EXPECT_EQ(p.Run(CS("3 callsubr")), PFB::CType1CharStringParser::eInvalidSubr);
    // Inside a subroutine the failure ends only the subroutine.
    EXPECT_EQ(p.Run(CS("1 callsubr 9")), 1);
    // Cut-off operands read as 0.
    EXPECT_EQ(p.Run({255, 1}), 1);
    // The one byte present is the highest of the four and the missing three count as 0.
    EXPECT_EQ(p.m_stack[0].m_nValue, 0x01000000);
    EXPECT_EQ(log.Count("Stack overflow"), 1);
    EXPECT_EQ(log.Count("Stack underflow"), 1);
    EXPECT_EQ(log.Count("Unknown operator 2."), 1);
    EXPECT_EQ(log.Count("Unknown operator (12, 99)"), 1);
    EXPECT_EQ(log.Count("Invalid subr no. 3"), 1);
    EXPECT_EQ(log.Count("Invalid subr no. 5"), 1);
    EXPECT_EQ(log.Count("Parser error"), 3);
}

TEST(PfbInterpreter, NestingAndWorkAreBounded)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    PFB::CPFB font;
    // Subroutine 0 calls itself; subroutine 1 calls itself four times (4^10 calls
    // without a bound on the work).
    SetSubrs(font, {"0 callsubr return", "1 callsubr 1 callsubr 1 callsubr 1 callsubr return"});
    // seac of itself: A is code 65, and it names itself as base and accent.
    SetGlyphs(font, {{".notdef", "0 0 hsbw endchar"}, {"A", "0 0 0 65 65 seac"}});
    CRecorder p(font);
    // Reaching the nesting limit ends only the innermost call and is logged; the outer charstring
    // still finishes without an error code. The bound on the work is different: it makes the whole
    // run return eTooDeep and is logged once, not once per level.
    EXPECT_GE(p.Run(CS("0 callsubr")), 0);
    EXPECT_GT(log.Count("nested deeper than 10"), 0);
    EXPECT_EQ(p.Run(CS("1 callsubr")), PFB::CType1CharStringParser::eTooDeep);
    EXPECT_EQ(log.Count("runs longer than"), 1);
    Bytes const a(font.m_pGlyphs[1], font.m_pGlyphs[1] + font.m_pGlyphLengths[1]);
    EXPECT_GE(p.Run(a), 0);
    // Codes outside the encoding name no component.
    p.m_calls.clear();
    EXPECT_EQ(p.Run(CS("0 0 0 300 -1 seac")), 0);
    EXPECT_TRUE(p.m_calls.empty());
}

TEST(PfbInterpreter, FlexHintReplacementAndSeac)
{
    PFB::CPFB font;
    // Subroutines 0 to 2 end a flex, begin it and mark one of its points; 3 is an empty body and 4
    // wraps the hint replacement. Subroutine 5 holds the hints, and its 77 is easy to find in the
    // calls if it runs by mistake.
    SetSubrs(font, {"3 0 callothersubr pop pop setcurrentpoint return", "0 1 callothersubr return",
                    "0 2 callothersubr return", "return", "3 1 3 callothersubr pop callsubr return",
                    "0 77 hstem return"});
    SetGlyphs(font, {{".notdef", "0 0 hsbw endchar"},
                     {"A", "0 500 hsbw 10 0 rmoveto 100 0 rlineto endchar"},
                     {"acute", "0 300 hsbw 5 6 rmoveto endchar"}});
    std::string const flex = "0 500 hsbw 100 0 rmoveto 1 callsubr 10 0 rmoveto 2 callsubr 10 10 rmoveto 2 callsubr "
                             "10 10 rmoveto 2 callsubr 10 0 rmoveto 2 callsubr 10 -10 rmoveto 2 callsubr "
                             "10 -10 rmoveto 2 callsubr 10 0 rmoveto 2 callsubr 50 170 0 0 callsubr";
    CRecorder p(font);
    EXPECT_EQ(p.Run(CS(flex)), 0);
    // The moves inside the flex are collected, not reported. There are seven: the first leads to
    // the reference point and is merged into the first curve, 10 0 + 10 10 = 20 10. The operands
    // 50 170 0 are the flex height and the end point, and the seven moves add up to the same end,
    // 100 + 70 = 170.
    EXPECT_EQ(Join(p.m_calls), "sbw 0 0 500 0; move 100 0; curve 20 10 10 10 10 0; curve 10 -10 10 -10 10 0; setcp 170 0");
    EXPECT_EQ(p.m_cpx, 170);
    EXPECT_EQ(p.m_cpy, 0);
    p.m_calls.clear();
    p.m_bFlexOverride = true;
    EXPECT_EQ(p.Run(CS(flex)), 0);
    EXPECT_EQ(Join(p.m_calls), "sbw 0 0 500 0; move 100 0; flex 10 0 10 10 10 10 10 0 10 -10 10 -10 10 0; setcp 170 0");

    // Hint replacement calls subroutine 3 instead of the replacement subroutine 5.
    p.m_calls.clear();
    // Othersubr 3 takes the number 5 and pop returns 3, so callsubr enters the empty subroutine
    // and the hstem of subroutine 5 stays unreported. The copier does the opposite and writes out
    // the body of 5.
    EXPECT_EQ(p.Run(CS("5 1 3 callothersubr pop callsubr")), 0);
    EXPECT_TRUE(p.m_calls.empty());

    // seac draws the base at (0, 0) and the accent at (adx, ady).
    p.m_calls.clear();
    // The last two operands are StandardEncoding codes, 65 for A and 194 for acute, looked up by
    // name among the glyphs. Both components run as full charstrings, so their own hsbw and
    // endchar show up in the calls after the sbw of the composite.
    EXPECT_EQ(p.Run(CS("0 500 hsbw 20 30 40 65 194 seac")), 0);
    EXPECT_EQ(Join(p.m_calls), "sbw 0 0 500 0; sbw 0 0 500 0; move 10 0; line 100 0; end; sbw 0 0 300 0; move 5 6; end");
}

TEST(PfbInterpreter, BlendOthersubrs)
{
    PFB::CPFB font;
    font.m_nMasters = 2;
    font.m_pMasters = new PFB::CPFB[2];
    // With two masters, a blend with k results takes 2 * k operands: first the k values of master
    // 0, then the differences of master 1, weighted by 0.75.
    font.m_pWeightVector = new double[2]{0.25, 0.75};
    CRecorder p(font);
    EXPECT_EQ(p.Run(CS("100 20 2 14 callothersubr pop")), 1);
    // 100 + 0.75 * 20 = 115.
    EXPECT_EQ(p.Stack(), "115");
    // Two results: the pops leave them in their order (dx below dy).
    p.m_calls.clear();
    EXPECT_EQ(p.Run(CS("10 20 4 8 4 15 callothersubr pop pop rmoveto")), 0);
    // Both base values come first and then both differences: 10 + 0.75 * 4 = 13 and 20 + 0.75 * 8
    // = 26.
    EXPECT_EQ(Join(p.m_calls), "move 13 26");
    // Short of its m x k values, a negative count, more than 48 arguments: underflows.
    EXPECT_EQ(p.Run(CS("100 1 14 callothersubr")), PFB::CType1CharStringParser::eFailed);
    EXPECT_EQ(p.Run(CS("1 2 3 -1 15 callothersubr")), PFB::CType1CharStringParser::eFailed);
    std::string many;
    for (int i = 0; i < 50; ++i)
        many += "1 ";
    EXPECT_EQ(p.Run(CS(many + "49 20 callothersubr")), PFB::CType1CharStringParser::eFailed);
    // pop with nothing left pushes nothing.
    EXPECT_EQ(p.Run(CS("0 20 callothersubr pop")), 0);
}

TEST(PfbInterpreter, WidthParser)
{
    PFB::CPFB font;
    PFB::CType1CharWidthParser p(font);
    Bytes const b = CS("30 500 hsbw 1 2 3 4 5 6 7 8 rlineto bad");
    // The parser stops at hsbw, where the width is known. Had it gone on, rlineto would have left
    // six operands and bad would have failed, so the result 0 shows that the rest was not run.
    EXPECT_EQ(p.Parse(b.data(), b.size()), 0);
    EXPECT_EQ(p.m_wx, 500);
    EXPECT_EQ(p.m_sbx, 30);
    EXPECT_EQ(p.m_wy, 0);
}

// ---------------------------------------------------------------------------------------
// Generator and copier

TEST(PfbGenerator, NumbersAndShapes)
{
    struct SCase {
        double d;
        Bytes bytes;
    };
    auto ints = [](std::initializer_list<int> v) {
        PFB::CType1CharStringGenerator g;
        for (int i : v)
            g.PutOpnd(i);
        return Bytes(g.GetData(), g.GetData() + g.GetLength());
    };
    EXPECT_EQ(ints({0}), (Bytes{0x8b}));
    EXPECT_EQ(ints({-107}), (Bytes{0x20}));
    // These are the ends of the two-byte forms: 0xfa 0xff is (250 - 247) * 256 + 255 + 108 = 1131.
    // One more, 1132, needs the five-byte form.
    EXPECT_EQ(ints({1131}), (Bytes{0xfa, 0xff}));
    EXPECT_EQ(ints({-1131}), (Bytes{0xfe, 0xff}));
    EXPECT_EQ(ints({1132}), (Bytes{0xff, 0x00, 0x00, 0x04, 0x6c}));
    // A value close to an integer is written as that integer: 3.002 as 3 and 1e-12 as 0. Other
    // fractions become a quotient whose larger term is 32000: 0.25 as 8000 / 32000 and -2.5 as
    // -32000 / 12800. 16000.5 is rounded to 16001.
    SCase const reals[] = {{3.002, {0x8e}}, {0.25, CS("8000 32000 div")}, {16000.5, ints({16001})},
                           {-2.5, CS("-32000 12800 div")}, {0.1, CS("3200 32000 div")}, {1e-12, {0x8b}}};
    for (auto const& c : reals) {
        PFB::CType1CharStringGenerator g;
        g.PutOpnd(c.d);
        EXPECT_EQ(Bytes(g.GetData(), g.GetData() + g.GetLength()), c.bytes) << c.d;
    }

    PFB::CType1CharStringGenerator g;
    g.SBW(0, 0, 500, 0);
    // With no vertical side bearing and no vertical width, the short hsbw is enough; 500 is 0xf8
    // 0x88, that is 256 + 136 + 108.
    EXPECT_EQ(Bytes(g.GetData(), g.GetData() + g.GetLength()), (Bytes{0x8b, 0xf8, 0x88, 0x0d}));
    EXPECT_EQ(g.m_px, 0);
    PFB::CType1CharStringGenerator m;
    m.MoveTo(100, 0);
    // The arguments are absolute and the output is relative, and the shortest operator that fits
    // is chosen. A move to the same place is still written, as "0 vmoveto". The first curve starts
    // vertically and ends horizontally and becomes vhcurveto, the second is the reverse, and the
    // third has no zero difference and needs rrcurveto.
    m.MoveTo(100, 0);
    m.LineTo(100, 50);
    m.LineTo(150, 60);
    m.CurveTo(150, 70, 155, 80, 165, 80);
    m.CurveTo(170, 80, 175, 85, 175, 95);
    m.CurveTo(176, 96, 177, 97, 178, 98);
    m.ClosePath();
    m.EndChar();
    m.Seac(1, 2, 3, 65, 194);
    EXPECT_EQ(Bytes(m.GetData(), m.GetData() + m.GetLength()),
              CS("100 hmoveto 0 vmoveto 50 vlineto 50 10 rlineto 10 5 10 10 vhcurveto 5 5 5 10 hvcurveto "
                 "1 1 1 1 1 1 rrcurveto closepath endchar 1 2 3 65 194 seac"));
    unsigned char* p = m.DetachData();
    // DetachData gives the buffer to the caller, who must release it with std::free, not delete[].
    // The generator's pointer becomes null but its length stays, so GetLength alone does not tell
    // whether there is data.
    EXPECT_EQ(m.GetLength(), 36);
    EXPECT_EQ(m.GetData(), nullptr);
    std::free(p);
}

TEST(PfbGenerator, CopierExpandsSubroutines)
{
    PFB::CPFB font;
    SetSubrs(font, {"3 0 callothersubr pop pop setcurrentpoint return", "0 1 callothersubr return",
                    "0 2 callothersubr return", "return", "3 1 3 callothersubr pop callsubr return",
                    "0 77 hstem return"});
    // One copier serves the whole test, so a run must not depend on what the previous one left
    // behind, a failed one included.
    PFB::CType1CharStringCopier copier(font);
    auto copy = [&](std::string const& text) {
        Bytes const b = CS(text);
        unsigned char* out = nullptr;
        unsigned long n = 0;
        // Parse hands out a buffer that the caller frees, also after an error, when it holds what
        // was written up to that point. The bytes are copied into result before the free.
        int const r = copier.Parse(b.data(), b.size(), out, n);
        Bytes result(out, out + n);
        std::free(out);
        return std::make_pair(r, result);
    };
    // The call is replaced by the body of the subroutine, without its return.
    EXPECT_EQ(copy("10 20 rmoveto 1 callsubr").second, CS("10 20 rmoveto 0 1 callothersubr"));
    // Hint replacement runs the replacement subroutine inline after the copied pop.
    EXPECT_EQ(copy("5 1 3 callothersubr pop callsubr").second, CS("5 1 3 callothersubr pop 0 77 hstem"));
    // Flex: the moves are written, then pop pop setcurrentpoint with the point's values.
    EXPECT_EQ(copy("0 500 hsbw 1 callsubr 10 0 rmoveto 2 callsubr 50 30 0 0 callsubr").second,
              CS("0 500 hsbw 0 1 callothersubr 10 hmoveto 0 2 callothersubr 50 30 0 3 0 callothersubr pop pop "
                 "10 0 setcurrentpoint"));
    auto const failed = copy("0 500 hsbw 1 rlineto");
    EXPECT_EQ(failed.first, PFB::CType1CharStringParser::eFailed);
    // Operands are written together with their operator, so the lone 1 before the failed rlineto
    // does not appear in the output.
    EXPECT_EQ(failed.second, CS("0 500 hsbw"));
    // Curves are shortened on the way: zeros in the first and last places give vhcurveto, zeros in
    // the second and fifth give hvcurveto, and a curve without such zeros is kept.
    EXPECT_EQ(copy("1 2 3 4 5 6 rrcurveto 0 1 2 3 4 0 rrcurveto 1 0 2 3 0 4 rrcurveto 0 0 40 65 194 seac").second,
              CS("1 2 3 4 5 6 rrcurveto 1 2 3 4 vhcurveto 1 2 3 4 hvcurveto 0 0 40 65 194 seac"));
}

// ---------------------------------------------------------------------------------------
// Printer font metrics

namespace {

// The buffered stream ends with the inner scope, before the memory is read, so that no bytes are
// still waiting in its buffer.
Bytes WritePfm(PFM::CPFM& pfm)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get()));
        EXPECT_TRUE(pfm.Write(pOut.get()));
    }
    pMemory->Reset();
    return vorlex_test::ReadAllBytes(pMemory.get());
}

bool ReadPfm(PFM::CPFM& pfm, Bytes const& bytes)
{
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(new vorlex_test::CPieceStream(bytes, 9)));
    return pfm.Read(pIn.get());
}

// Little-endian and unsigned, so a field written as -1 reads here as 0xFFFF. The caller must make
// sure that b reaches index i + 1.
int U16(Bytes const& b, std::size_t i)
{
    return b[i] | b[i + 1] << 8;
}

int32_t U32(Bytes const& b, std::size_t i)
{
    // The highest byte is widened to uint32_t before the shift, because a byte of 0x80 or more
    // shifted by 24 would not fit into an int.
    return static_cast<int32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24);
}

} // namespace

TEST(Pfm, LayoutAndDefaults)
{
    PFM::CPFM pfm;
    Bytes const b = WritePfm(pfm);
    // The size adds up as 117 bytes of header, 30 of extension and 52 of text metrics, which is
    // 199; then "PostScript" with its terminator (11), two empty names of one byte, and 224 widths
    // of two bytes for the characters 32 to 255: 199 + 11 + 1 + 1 + 448 = 660.
    ASSERT_EQ(b.size(), 660u);
    EXPECT_EQ(U32(b, 2), 660);
    EXPECT_EQ(U32(b, 101), 199);
    EXPECT_EQ(U32(b, 105), 210);
    EXPECT_EQ(U32(b, 139), 211);
    EXPECT_EQ(U32(b, 123), 212);
    EXPECT_EQ(U16(b, 117), 30);
    EXPECT_EQ(U16(b, 147), 52);
    EXPECT_EQ(U16(b, 171), 0xFE0C); // superscript -500
    EXPECT_EQ(U16(b, 74), 0xFFFF);  // ascent -1
    EXPECT_EQ(std::string(b.begin() + 199, b.begin() + 210), std::string("PostScript\0", 11));
    EXPECT_EQ(U16(b, 212), 500);
    EXPECT_EQ(U16(b, 658), 500);

    std::strcpy(pfm.m_szFaceName, "Face");
    std::strcpy(pfm.m_szDriverName, "Driver123");
    Bytes const c = WritePfm(pfm);
    // The empty face name grows from 1 byte to 5 and the driver name from 1 to 10, so the driver
    // name starts at 210 + 5 = 215, the widths at 225, and the file ends at 225 + 448 = 673.
    EXPECT_EQ(U32(c, 139), 215);
    EXPECT_EQ(U32(c, 123), 225);
    EXPECT_EQ(c.size(), 673u);
    EXPECT_EQ(U32(c, 2), 673);

    // A device name of any length: the offsets follow the names written.
    std::strcpy(pfm.m_szDeviceName, "PS");
    // Only the widths from the first to the last character are written, so this file has two of
    // them and is 199 + 3 + 5 + 10 + 4 = 221 bytes long.
    pfm.m_nFirstChar = 65;
    pfm.m_nLastChar = 66;
    pfm.m_nWidths[65] = 600;
    pfm.m_nWidths[66] = 700;
    Bytes const d = WritePfm(pfm);
    EXPECT_EQ(U32(d, 105), 202);
    PFM::CPFM back;
    ASSERT_TRUE(ReadPfm(back, d));
    EXPECT_STREQ(back.m_szDeviceName, "PS");
    EXPECT_STREQ(back.m_szFaceName, "Face");
    EXPECT_STREQ(back.m_szDriverName, "Driver123");
    EXPECT_EQ(back.m_nWidths[65], 600);
    EXPECT_EQ(back.m_nWidths[66], 700);
    EXPECT_EQ(back.m_nEtmSuperScript, 65036); // unsigned 16-bit
    EXPECT_EQ(back.m_nAscent, 65535);
    EXPECT_EQ(back.m_nEtmCapHeight, 65535);
    EXPECT_EQ(back.m_nSize, static_cast<int32_t>(d.size()));
}

TEST(Pfm, ReadsTruncatedAndHostileFiles)
{
    PFM::CPFM pfm;
    std::strcpy(pfm.m_szFaceName, "Face");
    Bytes b = WritePfm(pfm);
    // Kerning counts are never read.
    b[195] = 7;
    PFM::CPFM back;
    ASSERT_TRUE(ReadPfm(back, b));
    EXPECT_EQ(back.m_nEtmKernPairs, 0);
    // Cut inside the extent table: the widths beyond read -1.
    Bytes cut(b.begin(), b.end() - 10);
    // Ten bytes are five widths, those of the characters 251 to 255. A file that is cut short
    // still reads successfully, so a caller cannot take the result true as proof that the file was
    // complete.
    ASSERT_TRUE(ReadPfm(back, cut));
    EXPECT_EQ(back.m_nWidths[250], 500);
    EXPECT_EQ(back.m_nWidths[251], -1);
    EXPECT_EQ(back.m_nWidths[255], -1);
    // Cut inside the header.
    ASSERT_TRUE(ReadPfm(back, Bytes(b.begin(), b.begin() + 20)));
    // back still holds the values of the previous file, so this also checks that Read overwrites
    // the fields whose bytes are not there.
    EXPECT_EQ(back.m_nType, -1);
    EXPECT_EQ(back.m_notice[59], 0xFF);
    EXPECT_EQ(back.m_szFaceName[0], 0);
    // Names longer than their fields, without terminator, are cut to them.
    Bytes longNames(b.begin(), b.begin() + 199);
    // The offsets in the header still point to 199 and 210, and both names now run to the end of
    // the file without a terminator. The model keeps one place of each field for the terminator,
    // which leaves 59 and 255 characters.
    longNames.insert(longNames.end(), 1000, 'x');
    ASSERT_TRUE(ReadPfm(back, longNames));
    EXPECT_EQ(std::strlen(back.m_szDeviceName), 59u);
    EXPECT_EQ(std::strlen(back.m_szFaceName), 255u);
    EXPECT_FALSE(back.Read(nullptr));
    EXPECT_FALSE(pfm.Write(nullptr));
}
