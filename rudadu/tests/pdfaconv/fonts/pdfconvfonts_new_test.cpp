// New font and font-descriptor dictionaries: the descriptor over a subset program (key
// order, flags, tag, the embedded program read back by ttx), simple font widths against
// the program's advance widths, and CID fonts over a program of given widths (W runs,
// DW, CIDToGIDMap, the Type 0 BaseFont).
#include "pdfaconv/fonts/pdfconvfonts_encoding_testutil.h"

#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>

#include <vorlex_test_streams.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaconv;

namespace {

// A program of given glyph widths and kind, without outlines.
class CWidthsProgram : public CFontProgram {
public:
    // Glyph n has the width widths[n], so the vector's length is the glyph count. The kind decides
    // what CreateFont builds: below, 2 gives a CIDFontType2, 3 a CIDFontType0, and 1 adds the
    // CMap's name to the BaseFont.
    CWidthsProgram(int nType, std::vector<double> widths) : m_nType(nType), m_widths(std::move(widths)) {}
    int OnGetType() const override { return m_nType; }
    int OnGetGlyphCount() const override { return static_cast<int>(m_widths.size()); }
    // The pointer leads into m_widths, which is not changed after construction, so it stays valid
    // as long as the program object lives.
    double const* OnGetWidths() override { return m_widths.data(); }

private:
    int m_nType;
    std::vector<double> m_widths;
};

// A minimal descriptor for calls of CreateFont that do not go through CreateFontDescriptor. The
// expected BaseFont values below are built from its FontName, and Flags 4 (the Symbolic bit)
// decides whether a simple font gets an Encoding.
CObjectPtr Descriptor(char const* szName, int nFlags)
{
    CObjectPtr const p(new CDictionaryObject());
    p->AddEntry("FontName", CObjectPtr(new CNameObject(szName)));
    p->AddEntry("Flags", CObjectPtr(new CIntegerObject(nFlags)));
    return p;
}

std::vector<int> Integers(CObjectPtr const& pArray)
{
    std::vector<int> out;
    for (int i = 0; i < pArray->GetSize(); ++i)
        out.push_back(pArray->GetAt(i)->GetIntegerValue());
    return out;
}

// The keys in the order the dictionary itself iterates them. The tests compare key order, so the
// list must not be sorted here.
std::vector<std::string> Keys(CObjectPtr const& p)
{
    std::vector<std::string> out;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
        out.push_back(p->GetKey(i));
    return out;
}

} // namespace

TEST(PdfaConvFontsNew, DescriptorAndSimpleFontOverTheSubset)
{
    REQUIRE_ENCODING_FIXTURES();
    if (!vorlex_test::HaveTool("ttx"))
        GTEST_SKIP() << "needs ttx";
    CConv conv("widths.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    // The bit has to be set before PrepareFonts, because the font reference, its encoding and its
    // program are read from the result of that call.
    pFont->m_nValidationFlags |= 0x80;
    conv.converter.PrepareFonts();
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
    // One flag per character code, m_nCount of them. CreateFontDescriptor and CreateFont must get
    // the same array and count, or the widths and the subset would speak of different codes.
    bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);
    CObjectPtr const pDescriptor =
        conv.converter.CreateFontDescriptor(true, false, false, pRef->m_nCount, pUsed, pProgram, pFont);
    ASSERT_TRUE(pDescriptor->IsDictionary());
    std::vector<std::string> keys = Keys(pDescriptor);
    std::vector<std::string> const order = {"Type",   "FontName", "FontWeight", "Flags",  "FontBBox",
                                            "ItalicAngle", "Ascent", "Descent", "Leading", "CapHeight",
                                            "XHeight", "StemV", "StemH", "MissingWidth", "CIDSet",
                                            "CharSet", "FontFile2"};
    // The keys come in the table's order (optional ones may be missing).
    std::size_t nAt = 0;
    // Both lists are walked once. For the keys Type, FontName, Flags the index goes 0, 1, then
    // over FontWeight to 3. A key that comes too early or is unknown drives the index to 17, the
    // end of the list, so it and every key after it is reported.
    for (std::string const& key : keys) {
        while (nAt < order.size() && order[nAt] != key)
            ++nAt;
        EXPECT_LT(nAt, order.size()) << key;
    }
    EXPECT_EQ(keys.front(), "Type");
    EXPECT_EQ(keys.back(), "FontFile2");
    // CIDSet belongs to CID fonts and CharSet to Type 1 fonts, so a simple TrueType font has
    // neither.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "CIDSet"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "CharSet"), 0);
    int const nFlags = pDescriptor->GetEntry("Flags")->GetIntegerValue();
    // In the PDF flags 32 is Nonsymbolic and 4 is Symbolic. A font must have exactly one of them,
    // hence both checks.
    EXPECT_TRUE(nFlags & 32);
    EXPECT_FALSE(nFlags & 4);
    std::string const name = pDescriptor->GetEntry("FontName")->GetName();
    // A subset's name starts with a tag of six capital letters and a plus sign. The letters
    // themselves are not fixed, so only the pattern is tested.
    EXPECT_TRUE(std::regex_match(name, std::regex("[A-Z]{6}\\+DejaVuSans"))) << name;
    // The default of MissingWidth is 0, so an entry that is present must hold another value; with
    // 0 it would be redundant.
    if (pDescriptor->GetEntry("MissingWidth")->IsInteger()) {
        EXPECT_NE(pDescriptor->GetEntry("MissingWidth")->GetIntegerValue(), 0);
    }

    // The encoding from PrepareFonts goes before the font's own when there is one. The descriptor
    // must exist already, since CreateFont refers to it and takes over its name.
    CObjectPtr const pFontDict = conv.converter.CreateFont(
        false, pProgram, pRef->m_nCount, pUsed, pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding(),
        CObjectPtr(new CNameObject("WinAnsiEncoding")), pDescriptor, pRef->m_pGIDMap, pFont);
    ASSERT_TRUE(pFontDict->IsDictionary());
    // An exact comparison of names and order. ToUnicode is not among the keys: tests that need it
    // add it to the finished dictionary themselves.
    EXPECT_EQ(Keys(pFontDict), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "FontDescriptor", "Encoding",
                                                          "FirstChar", "LastChar", "Widths"}));
    EXPECT_TRUE(pFontDict->GetEntry("Subtype")->NameIs("TrueType"));
    // BaseFont and the descriptor's FontName must agree including the subset tag.
    EXPECT_STREQ(pFontDict->GetEntry("BaseFont")->GetName(), name.c_str());
    int const nFirst = pFontDict->GetEntry("FirstChar")->GetIntegerValue();
    int const nLast = pFontDict->GetEntry("LastChar")->GetIntegerValue();
    std::vector<int> const widths = Integers(pFontDict->GetEntry("Widths"));
    // Widths holds one entry for each code from FirstChar to LastChar, both included: 65 to 67
    // would give 67 - 65 + 1 = 3. With the two range checks that follow, this makes the index c -
    // nFirst valid for A, B and C.
    ASSERT_EQ(static_cast<int>(widths.size()), nLast - nFirst + 1);
    ASSERT_LE(nFirst, 'A');
    ASSERT_GE(nLast, 'C');

    // The embedded program's advance widths, as ttx reads them.
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-newfont");
    std::string const data = DecodedText(pDescriptor->GetEntry("FontFile2"));
    ASSERT_FALSE(data.empty());
    std::ofstream(folder + "/f.ttf", std::ios::binary) << data;
    int status = 0;
    // Three tables are needed: cmap leads from a character to a glyph name, hmtx from that name to
    // its advance, and head gives the units the advance is measured in. Error output is merged in
    // so that a failed run shows its reason.
    std::string const xml =
        RunCommand("ttx -q -t head -t hmtx -t cmap -o - " + ShellQuote(folder + "/f.ttf") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << xml;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, std::regex("unitsPerEm value=\"(\\d+)\"")));
    double const dUnits = std::stod(m[1]);
    for (char c : {'A', 'B', 'C'}) {
        std::smatch g;
        // The hexadecimal code is put together from a fixed 4 and a digit: 'A' gives 0x41 and 'C'
        // gives 0x43. This works only for the letters A to I.
        ASSERT_TRUE(std::regex_search(xml, g, std::regex(std::string("code=\"0x") + "4" + char('1' + (c - 'A')) +
                                                         "\" name=\"([^\"]+)\"")))
            << c;
        std::smatch w;
        ASSERT_TRUE(std::regex_search(xml, w, std::regex("name=\"" + g[1].str() + "\" width=\"(\\d+)\"")));
        // Font units are scaled to thousandths of an em and rounded to the nearest integer. An
        // advance of 1300 at 2048 units per em is 634.77, plus 0.5 is 635.27, cut to 635.
        int const nAdvance = static_cast<int>(std::stod(w[1]) * 1000 / dUnits + 0.5);
        EXPECT_EQ(widths[static_cast<std::size_t>(c - nFirst)], nAdvance) << c;
    }
}

TEST(PdfaConvFontsNew, CIDFontWidthsMapsAndNames)
{
    CConv conv("");
    CConverter& converter = conv.converter;
    // The test owns the encoding and hands out the raw pointer, so it is declared outside the
    // blocks that share it.
    std::unique_ptr<CEncoding> const pIdentity(CEncoding::Create("Identity-H", true));
    CObjectPtr const pIdentityName(new CNameObject("Identity-H"));
    {
        // CIDs 3, 4 and 5 of widths 500, 600 and 500 over a default of 1000.
        CWidthsProgram program(2, {1000, 1000, 1000, 500, 600, 500, 1000});
        // Without a used array every CID counts as used, and without a glyph map CID n is glyph n.
        // The count 7 equals the number of widths, so CIDs 0 to 6 are covered.
        CObjectPtr const pType0 = converter.CreateFont(true, &program, 7, nullptr, pIdentity.get(), pIdentityName,
                                                       Descriptor("Plain", 4), nullptr, nullptr);
        ASSERT_TRUE(pType0->IsDictionary());
        EXPECT_EQ(Keys(pType0),
                  (std::vector<std::string>{"Type", "Subtype", "BaseFont", "DescendantFonts", "Encoding"}));
        // No suffix for a TrueType based CID font: the Type 0 font has just the name from the
        // descriptor.
        EXPECT_STREQ(pType0->GetEntry("BaseFont")->GetName(), "Plain");
        CObjectPtr const pCID = pType0->GetEntry("DescendantFonts")->GetAt(0);
        EXPECT_TRUE(pCID->GetEntry("Subtype")->NameIs("CIDFontType2"));
        EXPECT_EQ(pCID->GetEntry("DW")->GetIntegerValue(), 1000);
        CObjectPtr const pW = pCID->GetEntry("W");
        // One run is two array entries, the first CID and a nested array of widths, here 3 and
        // [500 600 500]. CID 6 has the default width again and so ends the run.
        ASSERT_EQ(pW->GetSize(), 2);
        EXPECT_EQ(pW->GetAt(0)->GetIntegerValue(), 3);
        EXPECT_EQ(Integers(pW->GetAt(1)), (std::vector<int>{500, 600, 500}));
        EXPECT_TRUE(pCID->GetEntry("CIDToGIDMap")->NameIs("Identity"));
        // The values follow from the encoding: Identity-H goes with the character collection
        // Adobe-Identity-0.
        CObjectPtr const pInfo = pCID->GetEntry("CIDSystemInfo");
        EXPECT_EQ(std::string(pInfo->GetEntry("Registry")->GetStringValue().ToStringView()), "Adobe");
        EXPECT_EQ(std::string(pInfo->GetEntry("Ordering")->GetStringValue().ToStringView()), "Identity");
        EXPECT_EQ(pInfo->GetEntry("Supplement")->GetIntegerValue(), 0);
    }
    {
        // Every width equal to glyph 0's: DW and no W (DW written also when it is 1000).
        CWidthsProgram program(3, {1000, 1000, 1000});
        CObjectPtr const pType0 = converter.CreateFont(true, &program, 3, nullptr, pIdentity.get(), pIdentityName,
                                                       Descriptor("Same", 4), nullptr, nullptr);
        CObjectPtr const pCID = pType0->GetEntry("DescendantFonts")->GetAt(0);
        EXPECT_TRUE(pCID->GetEntry("Subtype")->NameIs("CIDFontType0"));
        EXPECT_EQ(pCID->GetEntry("DW")->GetIntegerValue(), 1000);
        // An absent key is tested by asking the result for its type and not by comparing with
        // null. This rests on GetEntry giving something that can be asked.
        EXPECT_FALSE(pCID->GetEntry("W")->IsArray());
        // CIDToGIDMap has a meaning only for CIDFontType2, so a CIDFontType0 is written without
        // it.
        EXPECT_FALSE(pCID->GetEntry("CIDToGIDMap")->IsName());
    }
    {
        // A subset whose used CIDs map to themselves: Identity, though unused ones above
        // the last used CID do not.
        CWidthsProgram program(2, {500, 500, 500, 500, 500, 500});
        // Indexed by CID: entry 3 (glyph 5) is the only one that differs from its own index. The
        // first used array leaves CID 3 out and the second includes it, which is the whole
        // difference between the two results.
        std::uint16_t const map[] = {0, 1, 2, 5, 4};
        bool const used[] = {true, true, true, false, false};
        CObjectPtr const pType0 = converter.CreateFont(true, &program, 5, used, pIdentity.get(), pIdentityName,
                                                       Descriptor("ABCDEF+Sub", 4), map, nullptr);
        CObjectPtr const pCID = pType0->GetEntry("DescendantFonts")->GetAt(0);
        EXPECT_TRUE(pCID->GetEntry("CIDToGIDMap")->NameIs("Identity"));
        // A used CID on another glyph gives a stream cut after the last used CID.
        bool const used2[] = {true, true, true, true, false};
        CObjectPtr const pOther = converter.CreateFont(true, &program, 5, used2, pIdentity.get(), pIdentityName,
                                                       Descriptor("ABCDEF+Sub", 4), map, nullptr)
                                      ->GetEntry("DescendantFonts")
                                      ->GetAt(0);
        CObjectPtr const pMap = pOther->GetEntry("CIDToGIDMap");
        ASSERT_TRUE(pMap->IsStream());
        // Two bytes per CID, high byte first, for CIDs 0 to 3: glyphs 0, 1, 2 and 5. CID 4 is
        // unused and lies above the last used one, so 4 * 2 = 8 bytes are left. The length is
        // given explicitly because the string would otherwise end at its first zero byte.
        EXPECT_EQ(DecodedText(pMap), std::string("\0\0\0\1\0\2\0\5", 8));
    }
    {
        // Over a Type 1 program the BaseFont names the CMap; a CMap stream's
        // CIDSystemInfo is the CIDFont's.
        CWidthsProgram program(1, {250, 500});
        CObjectPtr const pType0 = converter.CreateFont(true, &program, 2, nullptr, pIdentity.get(), pIdentityName,
                                                       Descriptor("Mincho", 4), nullptr, nullptr);
        EXPECT_STREQ(pType0->GetEntry("BaseFont")->GetName(), "Mincho-Identity-H");
        // Declared before the encoding that is built over its data, so it is destroyed after it.
        CCodeRanges two;
        two.Add(0x8140, 0x8142, 1, false);
        CEmbeddedCMapEncoding const cmap(nullptr, 0, two.GetData(), 1, nullptr, 0, nullptr, 0, "Vorlex-H", false,
                                         "Japan1");
        // The encoding is needed in two forms: the object, from which name and ordering are read,
        // and the stream made from it, which becomes the font's Encoding entry. Both must come
        // from the same CMap.
        CObjectPtr const pStream = converter.CreateEncoding(&cmap, nullptr);
        CObjectPtr const pOver =
            converter.CreateFont(true, &program, 2, nullptr, &cmap, pStream, Descriptor("Mincho", 4), nullptr, nullptr);
        EXPECT_STREQ(pOver->GetEntry("BaseFont")->GetName(), "Mincho-Vorlex-H");
        CObjectPtr const pInfo = pOver->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("CIDSystemInfo");
        EXPECT_EQ(std::string(pInfo->GetEntry("Ordering")->GetStringValue().ToStringView()), "Japan1");
        // The counter-check: the same widths, encoding and name with kind 2 give a BaseFont
        // without the CMap's name.
        CWidthsProgram trueType(2, {250, 500});
        EXPECT_STREQ(converter.CreateFont(true, &trueType, 2, nullptr, pIdentity.get(), pIdentityName,
                                          Descriptor("Mincho", 4), nullptr, nullptr)
                         ->GetEntry("BaseFont")
                         ->GetName(),
                     "Mincho");
    }
    {
        // A simple TrueType font with glyphs for 32 to 126 only; a used code without
        // glyph draws glyph 0, an unused one is 0 wide; a symbolic one has no Encoding.
        std::vector<double> widths(100, 600);
        // Glyph 0 gets a width of its own, so that a 250 in the result can only mean glyph 0 and a
        // 600 one of the others.
        widths[0] = 250;
        CWidthsProgram program(2, widths);
        // 0xFFFF marks a code without glyph. The loop maps 32 to glyph 1, 65 to glyph 34 and 126
        // to glyph 95, all inside the 100 widths. Then 40 and 41 lose their glyphs again; only 40
        // is marked as used.
        std::vector<std::uint16_t> map(256, 0xFFFF);
        for (int c = 32; c <= 126; ++c)
            map[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(c - 31);
        map[40] = 0xFFFF;
        map[41] = 0xFFFF;
        bool used[256] = {};
        used[40] = true;
        CObjectPtr const pFontDict = converter.CreateFont(false, &program, 256, used, &CEncoding::m_winansi,
                                                          CObjectPtr(new CNameObject("WinAnsiEncoding")),
                                                          Descriptor("Simple", 4), map.data(), nullptr);
        // The range spans the codes that have a glyph, not just the used ones: 40 is the only used
        // code here, yet the range is 32 to 126, which is 126 - 32 + 1 = 95 widths.
        EXPECT_EQ(pFontDict->GetEntry("FirstChar")->GetIntegerValue(), 32);
        EXPECT_EQ(pFontDict->GetEntry("LastChar")->GetIntegerValue(), 126);
        std::vector<int> const w = Integers(pFontDict->GetEntry("Widths"));
        ASSERT_EQ(w.size(), 95u);
        EXPECT_EQ(w[40 - 32], 250);
        EXPECT_EQ(w[41 - 32], 0);
        // Code 65 is not used but has a glyph, so it keeps that glyph's width. Only a code that is
        // both unused and without glyph becomes 0.
        EXPECT_EQ(w[65 - 32], 600);
        // Flags 4 in the descriptor makes the font symbolic, so the WinAnsiEncoding name passed in
        // is dropped.
        EXPECT_FALSE(pFontDict->GetEntry("Encoding")->IsName());
    }
}

namespace {

// The font written into the output document, shown on a page by the fixture script;
// the path of the page's file, empty when it could not be made.
std::string ShowFont(CConv& conv, CObjectPtr const& pFontDict, std::string const& content, std::string const& name)
{
    CFile* const pFile = conv.converter.GetOutputFile();
    CObjectPtr pFont = pFontDict;
    // A direct dictionary is wrapped in an object of the output file first, so that the catalog
    // holds a reference to the font. A font that is a reference already is used as it is.
    if (!pFont->IsReference()) {
        pFont = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        pFont->SetValueObject(pFontDict);
    }
    // Close ends the output document, so the font has to be hung into the catalog before it. For
    // the same reason callers add entries such as ToUnicode before they call ShowFont.
    conv.converter.GetOutputDocument()->GetCatalog()->AddEntry("VorlexTestFont", pFont);
    if (!conv.converter.GetOutputDocument()->Close()) {
        // The function returns a value, so it cannot use the fatal ASSERT macros. It records the
        // failure and returns an empty path, on which the callers then stop.
        ADD_FAILURE() << "the output did not close";
        return std::string();
    }
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-newfont-page");
    // Back to the start before reading, since the stream has just been written to.
    conv.pOut->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(conv.pOut.get());
    std::ofstream(folder + "/font.pdf", std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    int status = 0;
    // The content holds spaces, parentheses and angle brackets, which the shell would interpret,
    // so each argument is quoted.
    std::string const log =
        RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " withpage " + ShellQuote(folder + "/font.pdf") + " " +
                       ShellQuote(folder + "/" + name) + " " + ShellQuote(content) + " 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << log;
    return status == 0 ? folder + "/" + name : std::string();
}

// Our validator finds nothing wrong with the fonts of the page (which lacks the rest
// of PDF/A: metadata, output intent).
void ExpectNoFontFindings(std::string const& path)
{
    // Declared before the checker, which keeps working with its address until the end of the
    // function.
    CCaptureHandler handler;
    CFontTestConverter checker(&handler);
    checker.SetCompliance(ePDFA2b);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<CValidator> const pValidator(checker.DoOpen(pIn.get(), CTextString()));
    ASSERT_NE(pValidator, nullptr);
    checker.DoValidate(pValidator.get());
    std::string findings;
    for (auto const& e : handler.m_errors)
        findings += e.message + "\n";
    // The page has no metadata, so this finding must be there. It proves that the validation
    // really ran; without it, zero font findings could also come from a run that checked nothing.
    EXPECT_NE(pValidator->GetIssueCategories() & eIssueMetadata, 0u) << findings;
    // The collected messages of all categories are printed on failure, as the category bits alone
    // do not tell what was found.
    EXPECT_EQ(pValidator->GetIssueCategories() & eIssueFont, 0u) << findings;
    checker.Close();
}

// The grey samples of a binary PGM file, empty when it is not one.
std::vector<unsigned char> ReadPgm(std::string const& path, int& nWidth, int& nHeight)
{
    // A file without the expected header leaves the magic or the numbers unset and is turned down
    // by the check on them, so callers need only look for an empty result.
    std::string const bytes = vorlex_test::ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int nMax = 0;
    in >> magic >> nWidth >> nHeight >> nMax;
    // Exactly one whitespace byte separates the header from the samples. For "P5", "2 3" and
    // "255", each ended by a newline, the header is 3 + 4 + 4 = 11 bytes, and the 6 samples start
    // at offset 11.
    in.get();
    // A maximum of 255 guarantees one byte per sample, which the size calculation relies on.
    if (magic != "P5" || nWidth <= 0 || nHeight <= 0 || nMax != 255)
        return {};
    std::size_t const nOffset = static_cast<std::size_t>(in.tellg());
    // Both factors are widened before the multiplication, so a large image does not overflow int.
    std::size_t const n = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    if (bytes.size() < nOffset + n)
        return {};
    return std::vector<unsigned char>(bytes.begin() + static_cast<std::ptrdiff_t>(nOffset),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(nOffset + n));
}

// PSNR in dB of two renders of the same size (99 for identical ones), -1 otherwise.
double Psnr(std::string const& a, std::string const& b)
{
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<unsigned char> const pa = ReadPgm(a, wa, ha);
    std::vector<unsigned char> const pb = ReadPgm(b, wb, hb);
    // Two unreadable files would have equal sizes, so emptiness is checked first. The result -1
    // lies below the callers' limit of 35 and so makes their comparison fail.
    if (pa.empty() || wa != wb || ha != hb || pa.size() != pb.size())
        return -1;
    return pdfapeer::SamplePsnr(pa, pb);
}

// pdftoppm's and mutool's renders of the first pages at 96 dpi compare at 35 dB or more.
void ExpectSameRenders(std::string const& input, std::string const& output)
{
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-newfont-render");
    int status = 0;
    for (auto const& [source, stem] : {std::pair{input, std::string("in")}, std::pair{output, std::string("out")}}) {
        // With -singlefile the output name has no page number, so the file is p-in.pgm or
        // p-out.pgm, as read below.
        RunCommand("pdftoppm -r 96 -gray -f 1 -l 1 -singlefile " + ShellQuote(source) + " " +
                       ShellQuote(folder + "/p-" + stem) + " 2>&1",
                   &status);
        EXPECT_EQ(status, 0);
        RunCommand("mutool draw -q -r 96 -c gray -o " + ShellQuote(folder + "/m-" + stem + ".pgm") + " " +
                       ShellQuote(source) + " 1 2>&1",
                   &status);
        EXPECT_EQ(status, 0);
    }
    // The text is drawn at all.
    int w = 0, h = 0;
    std::vector<unsigned char> const samples = ReadPgm(folder + "/p-in.pgm", w, h);
    // Two blank pages would be identical and pass the comparison, so at least one dark sample is
    // required in the input's render.
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](unsigned char v) { return v < 128; }));
    // Each tool's render is compared only with its own render of the other file, because two
    // renderers differ in their anti-aliasing.
    EXPECT_GE(Psnr(folder + "/p-in.pgm", folder + "/p-out.pgm"), 35.0);
    EXPECT_GE(Psnr(folder + "/m-in.pgm", folder + "/m-out.pgm"), 35.0);
}

std::string Trimmed(std::string s)
{
    // pdftotext ends a page with a form feed after the line ends, so "ABC\n\f" becomes "ABC".
    // Spaces and line breaks inside the text stay and would still fail a comparison.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

// The new fonts as readers see them: embedded subsets with Unicode, and the same text
// as the input (pdffonts, pdftotext, mutool).
TEST(PdfaConvFontsNew, WrittenFontsShowTheInputsText)
{
    REQUIRE_ENCODING_FIXTURES();
    for (char const* sz : {"pdffonts", "pdftotext", "mutool"})
        if (!vorlex_test::HaveTool(sz))
            GTEST_SKIP() << "needs " << sz;
    struct SCase {
        char const* szFixture;
        char const* szFont;
        bool bCID;
        char const* szText;
    };
    // One simple and one CID font go through the same steps; bCID selects the form of descriptor
    // and font, the ToUnicode entry and the kind of content shown.
    for (SCase const& c : {SCase{"widths.pdf", "F1", false, "ABC"}, SCase{"code0.pdf", "F1", true, "AA"}}) {
        CConv conv(c.szFixture, ePDFA2b);
        CFont* const pFont = conv.Font(c.szFont);
        ASSERT_NE(pFont, nullptr);
        // All fonts of the input get the bits, not only the one under test, before PrepareFonts
        // looks at them.
        for (auto& [key, pOther] : conv.fonts)
            pOther->m_nValidationFlags |= 0x81;
        conv.converter.PrepareFonts();
        CFontRef* const pRef = conv.converter.GetFontRef(pFont);
        ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
        CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
        bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);
        CEncoding* const pEncoding = pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
        CObjectPtr const pDescriptor = conv.converter.CreateFontDescriptor(true, c.bCID, c.bCID, pRef->m_nCount, pUsed,
                                                                           pProgram, pFont);
        // Made from the same encoding that CreateFont gets, be it the one from PrepareFonts or the
        // font's own, so that the Encoding entry and the widths agree.
        CObjectPtr const pEncodingValue = conv.converter.CreateEncoding(pEncoding, pFont);
        CObjectPtr const pDict = conv.converter.CreateFont(c.bCID, pProgram, pRef->m_nCount, pUsed, pEncoding,
                                                           pEncodingValue, pDescriptor, pRef->m_pGIDMap, pFont);
        ASSERT_TRUE(pDict->IsDictionary());
        // The input's own content, so that the renders can be compared.
        std::string content = "BT /F1 12 Tf 10 10 Td (ABC) Tj ET";
        if (c.bCID) {
            // Done in two steps: the font reference collects the map, and the converter turns it
            // into the PDF object. The result is checked to be a real object before it goes into
            // the dictionary.
            CObjectPtr const pToUnicode =
                conv.converter.CreateToUnicode(pRef, pRef->CreateToUnicode(pFont), true, pFont->GetBaseFont());
            ASSERT_TRUE(RUV::IsObjectAddress(pToUnicode.get()));
            pDict->AddEntry("ToUnicode", pToUnicode);
            // The input showed CIDs 0 and 1; CID 0 moved.
            ASSERT_TRUE(pRef->m_bReencode);
            char sz[64];
            std::snprintf(sz, sizeof sz, "BT /F1 24 Tf 20 100 Td <%04X0001> Tj ET", pRef->m_pReencoding[0]);
            content = sz;
        }
        std::string const path = ShowFont(conv, pDict, content, "out.pdf");
        ASSERT_FALSE(path.empty());
        std::string const fonts = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
        std::vector<std::string> lines;
        std::istringstream in(fonts);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // pdffonts prints two header lines and then one line per font, so three lines mean that
        // the page has exactly one font. The three columns matched below are embedded, subset and
        // Unicode.
        ASSERT_EQ(lines.size(), 3u) << fonts;
        // A simple font over WinAnsi names needs no ToUnicode map.
        EXPECT_TRUE(std::regex_search(lines[2], std::regex(c.bCID ? "^[A-Z]{6}\\+DejaVuSans .* yes +yes +yes "
                                                                  : "^[A-Z]{6}\\+DejaVuSans .* yes +yes +no ")))
            << fonts;
        // Error output is dropped here, unlike above, because a warning would otherwise become
        // part of the compared text.
        EXPECT_EQ(Trimmed(RunCommand("pdftotext " + ShellQuote(path) + " - 2>/dev/null")), c.szText);
        EXPECT_EQ(Trimmed(RunCommand("mutool draw -F txt -o - " + ShellQuote(path) + " 2>/dev/null")), c.szText);
        ExpectNoFontFindings(path);
        // Only the simple font draws the input's own content. The CID case replaces it by a string
        // with the moved code, so its page is compared by text alone.
        if (!c.bCID)
            ExpectSameRenders(EncodingFixtures() + "/" + c.szFixture, path);
    }
}

// A non-embedded CID font over a predefined Japanese CMap takes the installed Noto Sans
// CJK program; its encoding becomes an embedded CMap of the used ranges, and the new
// font shows the input's text.
TEST(PdfaConvFontsNew, InstalledCJKProgramUnderAnEmbeddedCMap)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    for (char const* sz : {"pdftotext", "mutool"})
        if (!vorlex_test::HaveTool(sz))
            GTEST_SKIP() << "needs " << sz;
    CConv conv("cjk.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    pFont->m_nValidationFlags |= 0x2 | 0x8;
    // The error is thrown as a pointer, so the handler has to delete it. The message is formatted
    // and copied before that, and FAIL then leaves the test.
    try {
        conv.converter.PrepareFonts();
    } catch (RUV::CError* pError) {
        unsigned short sz[512] = {};
        pError->FormatMessage(sz, 512);
        std::string const message = vorlex_test::Utf8(sz);
        delete pError;
        FAIL() << message;
    }
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    // The input embeds no program, so the one in use has to come from the installed fonts.
    ASSERT_NE(pRef->m_pDescRef->m_pInstalledProgram, nullptr);
    // The cast gives null for any other encoding, so the next check proves that the predefined
    // CMap was replaced by an embedded one.
    auto const* const pCMap = dynamic_cast<CEmbeddedCMapEncoding const*>(pRef->m_pEncoding);
    ASSERT_NE(pCMap, nullptr);
    CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
    bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);
    CObjectPtr const pDescriptor =
        conv.converter.CreateFontDescriptor(true, true, true, pRef->m_nCount, pUsed, pProgram, pFont);
    CObjectPtr const pEncodingValue = conv.converter.CreateEncoding(pCMap, pFont);
    ASSERT_TRUE(pEncodingValue->IsStream());
    CObjectPtr const pDict = conv.converter.CreateFont(true, pProgram, pRef->m_nCount, pUsed, pCMap, pEncodingValue,
                                                       pDescriptor, pRef->m_pGIDMap, pFont);
    ASSERT_TRUE(pDict->IsDictionary());
    // The ordering has to survive the change of CMap. This font gets no ToUnicode entry, so the
    // text tools must find the characters through the CIDs of this collection.
    EXPECT_EQ(std::string(pDict->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("CIDSystemInfo")->GetEntry(
                              "Ordering")->GetStringValue().ToStringView()),
              "Japan1");
    // Codes of one and two bytes are mixed: 41, 82A0 and 889F. They are split correctly only if
    // the written CMap has the right code lengths; the expected UTF-8 text has three characters,
    // of one, three and three bytes.
    std::string const path = ShowFont(conv, pDict, "BT /F1 24 Tf 20 100 Td <4182A0889F> Tj ET", "cjk-out.pdf");
    ASSERT_FALSE(path.empty());
    std::string const expected = "A\xE3\x81\x82\xE4\xBA\x9C";
    EXPECT_EQ(Trimmed(RunCommand("pdftotext " + ShellQuote(path) + " - 2>/dev/null")), expected);
    EXPECT_EQ(Trimmed(RunCommand("mutool draw -F txt -o - " + ShellQuote(path) + " 2>/dev/null")), expected);
    std::string const fonts = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
    ExpectNoFontFindings(path);
}

// At level u a used code without Unicode extracts to its private-use value through the
// written ToUnicode map.
TEST(PdfaConvFontsNew, LevelUCodesExtractToPrivateUseValues)
{
    REQUIRE_ENCODING_FIXTURES();
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs pdftotext";
    CConv conv("code0.pdf", ePDFA2u);
    CFont* const pFont = conv.Font("F6");
    ASSERT_NE(pFont, nullptr);
    // Kept a simple font: no re-encoding to the Type 0 form for its unknown name.
    for (auto& [key, pOther] : conv.fonts)
        pOther->m_nValidationFlags = (pOther->m_nValidationFlags & ~0x2u) | 0x80;
    conv.converter.PrepareFonts();
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    // The calls below build a simple font with one-byte codes, which would not fit a font turned
    // into a Type 0 one.
    ASSERT_FALSE(pRef->m_bToType0);
    CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
    bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);
    CEncoding* const pEncoding = pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
    CObjectPtr const pDescriptor =
        conv.converter.CreateFontDescriptor(true, false, false, pRef->m_nCount, pUsed, pProgram, pFont);
    CObjectPtr const pDict =
        conv.converter.CreateFont(false, pProgram, pRef->m_nCount, pUsed, pEncoding,
                                  conv.converter.CreateEncoding(pEncoding, pFont), pDescriptor, pRef->m_pGIDMap, pFont);
    CObjectPtr const pToUnicode =
        conv.converter.CreateToUnicode(pRef, pRef->CreateToUnicode(pFont), true, pFont->GetBaseFont());
    ASSERT_TRUE(RUV::IsObjectAddress(pToUnicode.get()));
    pDict->AddEntry("ToUnicode", pToUnicode);
    std::string const path = ShowFont(conv, pDict, "BT /F1 24 Tf 20 100 Td (A\xC8) Tj ET", "u.pdf");
    ASSERT_FALSE(path.empty());
    // The bytes EF 83 88 are U+F0C8 in UTF-8, so the code C8 reappears in the low byte of its
    // private-use value. The A keeps its ordinary Unicode value.
    EXPECT_EQ(Trimmed(RunCommand("pdftotext " + ShellQuote(path) + " - 2>/dev/null")), "A\xEF\x83\x88");
}

// An embedded CID-keyed OpenType program with vertical origins (VORG, as Noto Sans CJK
// ships them) is written as a subset that keeps the origins of its kept glyphs: `ttx -t
// VORG` lists the source's records for them and its default; the page shows the input's
// text.
TEST(PdfaConvFontsNew, OpenTypeSubsetKeepsVerticalOrigins)
{
    REQUIRE_ENCODING_FIXTURES();
    if (access("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    for (char const* sz : {"pdftotext", "ttx"})
        if (!vorlex_test::HaveTool(sz))
            GTEST_SKIP() << "needs " << sz;
    CConv conv("cidotf.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    pFont->m_nValidationFlags |= 0x80;
    conv.converter.PrepareFonts();
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_TRUE(pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram);
    CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
    auto* const pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram);
    // Checked on the program before it is cut down. Without a VORG table in the source the
    // comparison below would have nothing to show.
    ASSERT_TRUE(pOpenType && pOpenType->HasVORG());
    // Read before CreateFontDescriptor, since that call leaves the same program object with the
    // glyphs of the subset only: the count is 4 afterwards.
    int const nSource = pProgram->OnGetGlyphCount();
    bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);
    CEncoding* const pEncoding = pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
    CObjectPtr const pDescriptor =
        conv.converter.CreateFontDescriptor(true, true, false, pRef->m_nCount, pUsed, pProgram, pFont);
    ASSERT_TRUE(pDescriptor->GetEntry("FontFile3")->IsStream());
    std::string const program = DecodedText(pDescriptor->GetEntry("FontFile3"));
    // The signature of an OpenType file with CFF outlines; TrueType outlines would start with
    // another one.
    ASSERT_EQ(program.substr(0, 4), "OTTO");
    // .notdef and the three glyphs shown.
    EXPECT_EQ(pProgram->OnGetGlyphCount(), 4);
    EXPECT_GT(nSource, 4);
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-newfont-vorg");
    std::string const path = folder + "/subset.otf";
    std::ofstream(path, std::ios::binary).write(program.data(), static_cast<std::streamsize>(program.size()));
    int status = 1;
    std::string const xml = RunCommand("ttx -q -t VORG -o - " + ShellQuote(path), &status);
    ASSERT_EQ(status, 0) << xml;
    std::string listed;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, std::regex("<defaultVertOriginY value=\"(-?[0-9]+)\"/>"))) << xml;
    // Builds the same text that the script below prints: the default first, then one line per
    // record with glyph name and origin. The two are compared as strings, so their order counts
    // too.
    listed = "default " + m[1].str() + "\n";
    std::regex const record("<glyphName value=\"([^\"]+)\"/>\\s*<vOrigin value=\"(-?[0-9]+)\"/>");
    int nRecords = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), record); it != std::sregex_iterator(); ++it, ++nRecords)
        listed += (*it)[1].str() + " " + (*it)[2].str() + "\n";
    // The glyph names come from the subset (first argument) and the origins from the source
    // (second argument). Glyphs without a record are passed over, as they use the default.
    static char const* const kSource =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "src = TTFont(sys.argv[2])['VORG']\n"
        "print('default %d' % src.defaultVertOriginY)\n"
        "for g in TTFont(sys.argv[1]).getGlyphOrder():\n"
        "    if g in src.VOriginRecords:\n"
        "        print('%s %d' % (g, src.VOriginRecords[g]))\n";
    std::string const expected = RunCommand("/usr/bin/python3 -c " + ShellQuote(kSource) + " " + ShellQuote(path) + " " +
                                            ShellQuote(EncodingFixtures() + "/noto-cut.otf") + " 2>&1");
    EXPECT_EQ(listed, expected);
    // The per mille sign and the kana repeat mark have origins of their own.
    EXPECT_EQ(nRecords, 2) << xml;
    // Shown on a page, the new font gives the input's text.
    CObjectPtr const pEncodingValue = conv.converter.CreateEncoding(pEncoding, pFont);
    CObjectPtr const pDict = conv.converter.CreateFont(true, pProgram, pRef->m_nCount, pUsed, pEncoding, pEncodingValue,
                                                       pDescriptor, pRef->m_pGIDMap, pFont);
    std::string content = "BT /F1 24 Tf 20 100 Td <";
    std::vector<unsigned short> text;
    // Code 0 is left out because it stands for .notdef. For each other used code the loop adds
    // four hex digits to the string shown, so 5 becomes 0005, and its Unicode value to the
    // expected text, which keeps the two in the same order.
    for (int c = 1; c < pRef->m_nCount; ++c)
        if (pUsed[c]) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%04X", c);
            content += hex;
            unsigned short u[8] = {};
            // Exactly one unit per code is required, since only u[0] is taken over; a longer
            // sequence would be cut.
            ASSERT_EQ(pFont->GetToUnicode()->GetUnicodes(static_cast<unsigned short>(c), u, 8), 1u);
            text.push_back(u[0]);
        }
    content += "> Tj ET";
    ASSERT_EQ(text.size(), 3u);
    // Utf8 gets only a pointer, so the text needs an ending zero. It is added after the size
    // check, which counts the three characters alone.
    text.push_back(0);
    CObjectPtr const pToUnicode =
        conv.converter.CreateToUnicode(pRef, pRef->CreateToUnicode(pFont), true, pFont->GetBaseFont());
    ASSERT_TRUE(RUV::IsObjectAddress(pToUnicode.get()));
    pDict->AddEntry("ToUnicode", pToUnicode);
    std::string const page = ShowFont(conv, pDict, content, "vorg-out.pdf");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(Trimmed(RunCommand("pdftotext " + ShellQuote(page) + " - 2>/dev/null")), vorlex_test::Utf8(text.data()));
    ExpectNoFontFindings(page);
    // Comes last because the subset file in this folder is read by both ttx and the script above.
    vorlex_test::RunCommand("rm -rf " + ShellQuote(folder));
}
