// Corrections of fonts' ToUnicode maps from an INI file: the number syntax of the
// entries, matching sections to loaded fonts, invalid entries, supplementary values.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::U16;
using vorlex_test::U8;

namespace {

using pdfdoctest::Name;

// The value alone cannot tell a failed read from a real zero, so each case also pins the position.
// "0X41", for example, gives 0 and stops at 1, on the X, after reading the single digit 0.
struct SParseCase {
    char const* szText;
    int nValue;
    int nEnd; // position after the call, in units from the start
};

TEST(ParseInt, SyntaxAndEndPositions)
{
    // Arithmetic is modulo 2 to the 32nd: 4294967297 is that number plus 1 and gives 1, and
    // 0xFFFFFFFF comes out as -1 in a signed int. Neither is reported as an error.
    SParseCase const cases[] = {
        {"65", 65, 2},
        {"  \t65x", 65, 5},
        {"0x41", 0x41, 4},
        {"0x4aF ", 0x4AF, 5},
        {"0X41", 0, 1},         // only a lower-case x selects hexadecimal
        {"0x", 0, 2},           // no digit: just behind the x
        {"0xg", 0, 2},
        {"'A'", 'A', 2},        // on the closing quote
        {"'A", 0, 2},           // no closing quote
        {"-12a", -12, 3},
        {"-", 0, 1},            // a lone minus: just behind it
        {"- 5", 0, 1},
        {"  abc", 0, 2},        // nothing read: on the first character not skipped
        {"", 0, 0},
        {"4294967297", 1, 10},  // wraps in 32 bits
        {"0xFFFFFFFF", -1, 10},
    };
    for (auto const& c : cases) {
        // The pointer walks through the buffer of this string, so the string must stay alive until
        // the position has been compared.
        U16 const text = U8(c.szText);
        unsigned short const* p = text.c_str();
        // parseInt takes the pointer by reference and moves it, so this call has to come before
        // the position check and must be made only once.
        EXPECT_EQ(parseInt(p), c.nValue) << c.szText;
        EXPECT_EQ(p - text.c_str(), c.nEnd) << c.szText;
    }
}

// An empty document in memory, made anew for each use so that corrected maps do not carry over.
// The handler comes first because the document is initialised with its address.
struct CDoc {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CDoc()
    {
        // A constructor cannot use the ASSERT macros of googletest, which return from the
        // function, so a failure here is recorded and the test goes on.
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
    // Builds the dictionary of a simple font without a ToUnicode entry and loads it through
    // CFont::Create. After that UpdateEncodings finds the font by its BaseFont name.
    CFont* Simple(char const* szBaseFont)
    {
        CObjectPtr const p = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        p->AddEntry("Type", Name("Font"));
        p->AddEntry("Subtype", Name("Type1"));
        p->AddEntry("BaseFont", Name(szBaseFont));
        p->AddEntry("Encoding", Name("WinAnsiEncoding"));
        return CFont::Create(&document, p);
    }
    // False means that at least one entry for a loaded font was invalid; the valid entries are
    // applied even then.
    bool Update(std::string const& ini)
    {
        CByteStreamPtr const pStream(new RUV::CMemoryStream(ini.data(), static_cast<unsigned long>(ini.size())));
        return document.UpdateEncodings(pStream.get());
    }
};

// Gives the UTF-16 units for one code, so a supplementary character counts as two. The code is
// narrowed to 16 bits, so callers must not pass a negative one.
U16 Text(CFont* pFont, int nCode)
{
    unsigned short units[32];
    unsigned long const n = pFont->GetToUnicode()->GetUnicodes(static_cast<unsigned short>(nCode), units, 32);
    return U16(units, units + n);
}

// The expected units are used only for valid entries; for an invalid one the test compares with
// the text from before the update.
struct SEntryCase {
    char const* szEntry;
    int nCode;
    std::vector<unsigned short> expected;
    bool bValid;
};

TEST(UpdateEncodings, EntriesTable)
{
    // Worked surrogate pair: 0x1F600 minus 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D
    // and its lower ten bits 0x200 give 0xDE00. 0x10FFFF is the last code point, so 0x110000 is
    // the first value refused for its size.
    SEntryCase const cases[] = {
        {"65 = 0x42", 65, {0x42}, true},
        {"'C' = 0x44", 67, {0x44}, true},
        {"0x30 = 0x41 0x42 0x43", 0x30, {0x41, 0x42, 0x43}, true},
        {"0x31 = 0x41   0x42", 0x31, {0x41, 0x42}, true},        // more spaces skipped
        {"0x32 = 0x66\t0x69", 0x32, {0x66}, true},               // a tab ends the list
        {"0x33 = 0x1F600", 0x33, {0xD83D, 0xDE00}, true},        // surrogate pair
        {"0x34 = 0x41 0x10FFFF", 0x34, {0x41, 0xDBFF, 0xDFFF}, true},
        {"0x35 = 0x110000", 0x35, {}, false},
        {"0x36 = -5", 0x36, {}, false},
        {"0x37 = 0X41", 0x37, {}, false},                        // no unit
        {"0x38 = 0xFEFF", 0x38, {}, false},
        {"256 = 0x41", 256, {}, false},                          // the code count
        {"-1 = 0x41", -1, {}, false},
    };
    for (auto const& c : cases) {
        // A new document per entry keeps one correction from hiding the effect of the next.
        CDoc doc;
        CFont* pFont = doc.Simple("Helvetica");
        ASSERT_NE(pFont, nullptr);
        // The codes 256 and -1 have no earlier text, and Text would turn -1 into 65535, so they
        // are left out here and in the comparison below.
        U16 const before = c.nCode >= 0 && c.nCode < 256 ? Text(pFont, c.nCode) : U16();
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        // The section is written in lower case while the font is Helvetica, so each case also
        // relies on matching without regard to case.
        EXPECT_EQ(doc.Update(std::string("[helvetica]\n") + c.szEntry + "\n"), c.bValid) << c.szEntry;
        // The flag shows that a section matched the font. It is set even when the section's only
        // entry was refused.
        EXPECT_NE(pFont->GetStateFlags() & CFont::kToUnicodeUpdated, 0u);
        if (c.bValid) {
            EXPECT_EQ(Text(pFont, c.nCode), U16(c.expected.begin(), c.expected.end())) << c.szEntry;
            EXPECT_TRUE(log.Messages().empty()) << c.szEntry;
        } else {
            EXPECT_TRUE(log.Contains("Invalid cid ")) << c.szEntry;
            if (c.nCode >= 0 && c.nCode < 256) {
                EXPECT_EQ(Text(pFont, c.nCode), before) << c.szEntry;
            }
        }
    }
}

TEST(UpdateEncodings, InvalidEntriesDoNotStopOthers)
{
    CDoc doc;
    CFont* pFont = doc.Simple("Helvetica");
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // The bad entry stands first, so the result is false while the line after it still takes
    // effect.
    EXPECT_FALSE(doc.Update("[Helvetica]\n300 = 0x41\n66 = 0x263A\n"));
    EXPECT_EQ(Text(pFont, 66), U16(1, 0x263A));
    // The message gives the code in decimal and the Unicode value in hexadecimal, whichever way
    // the entry wrote them.
    EXPECT_TRUE(log.Contains("Invalid cid 300 or unicode 0x41 for font Helvetica."));
}

TEST(UpdateEncodings, SectionsAndFonts)
{
    CDoc doc;
    CFont* pTagged = doc.Simple("ABCDEF+Courier");
    CFont* pOther = doc.Simple("Times-Roman");
    U16 const timesA = Text(pOther, 65);
    // Subset tag dropped, case ignored; a section for a font not loaded changes nothing.
    EXPECT_TRUE(doc.Update("[COURIER]\n65 = 0x5A\n[NoSuchFont]\n65 = 0x41\n300 = 1\n"));
    // The update returned true although code 300 is out of range, because entries in a section
    // without a loaded font are not judged.
    EXPECT_EQ(Text(pTagged, 65), U16(1, 0x5A));
    EXPECT_EQ(Text(pOther, 65), timesA);
    EXPECT_NE(pTagged->GetStateFlags() & CFont::kToUnicodeUpdated, 0u);
    // A font that no section names keeps the flag clear, so the flag tells changed fonts from
    // untouched ones.
    EXPECT_EQ(pOther->GetStateFlags() & CFont::kToUnicodeUpdated, 0u);
}

// Writing leaves the position at the end, so the stream is rewound first. The loop ends when a
// read returns 0.
std::string Bytes(RUV::CMemoryStream* pStream)
{
    std::string out;
    pStream->Seek(0);
    unsigned char buffer[4096];
    for (unsigned long n; (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), n);
    return out;
}

// Fonts with and without ToUnicode updated, their maps written back into the file:
// pdftotext reads the corrected text, supplementary values included.
TEST(UpdateEncodings, WrittenMapsInPdftotext)
{
    if (vorlex_test::Python().empty())
        GTEST_SKIP() << "no python3 for the fixture script";
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The script runs twice: with just an output path it makes the PDF to correct, and with the
    // CMap files as further arguments it makes the PDF that holds them.
    std::string const script =
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdocencodingupdate_fixtures.py");
    std::string const path = vorlex_test::ScratchPath("pdfdocencodingupdate.pdf");
    int nStatus = 0;
    vorlex_test::RunCommand(script + " " + vorlex_test::ShellQuote(path), &nStatus);
    ASSERT_EQ(nStatus, 0);
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path), CTextString(), false));
    CFont* fonts[2];
    for (int i = 0; i < 2; ++i) {
        // Pages count from 1, and each of the two pages has its own font under the name F1.
        CObjectPtr const pDict = document.GetPage(i + 1)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
        fonts[i] = CFont::Create(&document, pDict);
        ASSERT_NE(fonts[i], nullptr);
    }
    // The sections go to different pages: [helvetica] to the font of the first and [Courier] to
    // that of the second. The last entry is invalid on purpose, to show that the other corrections
    // are written out all the same.
    std::string const ini = "[helvetica]\n0x41 = 0x1F600\n0x42 = 0x58 0x59\n[Courier]\n'A' = 0x263A\n"
                            "0x43 = 0x10348\n0x44 = 0X41\n";
    CByteStreamPtr const pIni(new RUV::CMemoryStream(ini.data(), static_cast<unsigned long>(ini.size())));
    EXPECT_FALSE(document.UpdateEncodings(pIni.get())); // 0X41 yields no unit
    std::string cmapPaths;
    for (int i = 0; i < 2; ++i) {
        auto* pMap = dynamic_cast<CToUnicode*>(fonts[i]->GetToUnicode());
        ASSERT_NE(pMap, nullptr);
        RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
        // Only the codes 0x41 to 0x44 are marked as used, the ones the corrections and the
        // expected text deal with.
        bool used[256] = {};
        for (int c = 0x41; c <= 0x44; ++c)
            used[c] = true;
        ASSERT_TRUE(pMap->WriteToUnicode(pStream.get(), fonts[i]->GetBaseFont(), used, 256, false));
        std::string const cmapPath = vorlex_test::ScratchPath("pdfdocencodingupdate" + std::to_string(i) + ".cmap");
        vorlex_test::WriteFile(cmapPath, Bytes(pStream.get()));
        cmapPaths += " " + vorlex_test::ShellQuote(cmapPath);
    }
    document.Close();
    std::string const written = vorlex_test::ScratchPath("pdfdocencodingupdate_written.pdf");
    vorlex_test::RunCommand(script + " " + vorlex_test::ShellQuote(written) + cmapPaths, &nStatus);
    ASSERT_EQ(nStatus, 0);
    std::string const text =
        vorlex_test::RunCommand("pdftotext -q -raw -enc UTF-8 " + vorlex_test::ShellQuote(written) + " -");
    // Page 1 has U+1F600 and "XY" from the corrections, and c and d from the map it had before.
    // Page 2 has U+263A and U+10348, while B was not corrected and D keeps its text because 0X41
    // was refused. A form feed ends each page.
    EXPECT_EQ(text, "\xF0\x9F\x98\x80 XY c d\n\f\xE2\x98\xBA B \xF0\x90\x8D\x88 D\n\f");
}

TEST(UpdateEncodings, NoFontsAndUnreadable)
{
    CDoc doc;
    // With no fonts loaded nothing can be invalid, so the update succeeds without doing anything.
    EXPECT_TRUE(doc.Update("[Helvetica]\n65 = 0x41\n"));
    EXPECT_FALSE(doc.document.UpdateEncodings(nullptr));
}

} // namespace
