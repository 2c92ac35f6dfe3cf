// PDF colour values (packed forms, arrays read back with qpdf) and the canonical keys of
// colour-space definitions (digests checked with md5sum).
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfserializer.h>

#include <libdoc/doccolorspace.h>

#include "syntax/write/pdfwrite_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace PDF;

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// Parses PDF values from text; references name placeholder objects of the file.
class CValues {
public:
    CValues() : m_file(&m_handler) {}

    CObjectPtr Parse(std::string const& text)
    {
        m_texts.push_back(text);
        std::string const& kept = m_texts.back();
        CByteStreamPtr const pStream(new RUV::CMemoryStream(kept.data(), static_cast<unsigned long>(kept.size())));
        m_file.SetStream(pStream.get(), false);
        CParser parser(&m_file);
        // Each call starts again at the new text's first byte. GetToken loads the token from which
        // ParseValue then begins, so it has to run first.
        parser.Seek(0);
        parser.GetToken();
        return parser.ParseValue();
    }

private:
    // Declared before m_file, which is given its address: members are built in this order and
    // destroyed in reverse, so the handler is there for the file's whole life.
    vorlex_test::CRecordingHandler m_handler;
    CFile m_file;
    std::vector<std::string> m_texts;
};

// Gives the key as a string, or "(false)" when GetHash refuses, so that one table can hold both
// outcomes. nSize must not exceed the 256 bytes of the local buffer.
std::string Hash(CObjectPtr const& p, unsigned long nSize = 256)
{
    char buffer[256];
    // With no zero byte in the buffer beforehand, the string ends in the right place only if
    // GetHash writes the terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    return CColorSpace::GetHash(p, buffer, nSize) ? std::string(buffer) : std::string("(false)");
}

// The bytes go through a file because they may contain zeros, which a command line cannot carry.
// cut keeps the 32 hex digits and tr drops the newline, leaving text that can be appended to a
// key.
std::string Md5Sum(std::string const& bytes)
{
    std::string const path = vorlex_test::ScratchPath("md5-input.bin");
    vorlex_test::WriteFile(path, bytes);
    return RunCommand("md5sum " + ShellQuote(path) + " | cut -c1-32 | tr -d '\\n'");
}

TEST(PdfColor, PackedForms)
{
    CColor color;
    EXPECT_FALSE(color);
    // All bits set means no colour: the count stays 0 and the conversion gives an empty array, not
    // a null pointer.
    color.SetRGB(0xFFFFFFFFu);
    EXPECT_FALSE(color);
    EXPECT_EQ(static_cast<CObjectPtr>(color)->GetSize(), 0);
    EXPECT_TRUE(static_cast<CObjectPtr>(color)->IsArray());
    // Red is the lowest byte of the packed RGB form, so 0x000000FF is 1, 0, 0. The packed CMYK
    // form below runs the other way, from cyan in the highest byte to black in the lowest.
    color.SetRGB(0x000000FFu);
    EXPECT_EQ(color.m_nCount, 3);
    EXPECT_EQ(color.m_aComponents[0], 1.0);
    EXPECT_EQ(color.m_aComponents[1], 0.0);
    EXPECT_EQ(color.GetRGB(), 0x000000FFu);
    color.SetGray(0x00FFFFFFu);
    EXPECT_EQ(color.m_nCount, 1);
    EXPECT_EQ(color.m_aComponents[0], 1.0);
    EXPECT_EQ(color.GetRGB(), 0x00FFFFFFu);
    EXPECT_EQ(color.GetCMYK(), 0u);
    color.SetGray(0);
    EXPECT_EQ(color.GetCMYK(), 0x000000FFu);
    // Red is 0x20, green 0x40 and blue 0x80, so the gray is 61.728 / 255, about 0.242. The
    // comparison is exact, so the order of the additions can matter in the last bit.
    color.SetGray(0x00804020u);
    EXPECT_EQ(color.m_aComponents[0], (0.587 * 0x40 + 0.299 * 0x20 + 0.114 * 0x80) / 255.0);
    color.SetCMYK(0x00FF0000u);
    EXPECT_EQ(color.m_nCount, 4);
    EXPECT_EQ(color.m_aComponents[1], 1.0);
    EXPECT_EQ(color.GetCMYK(), 0x00FF0000u);
    // A CMYK colour is not converted to RGB, nor an RGB colour to CMYK further down: both give 0,
    // which cannot be told from black or from no ink.
    EXPECT_EQ(color.GetRGB(), 0u);
    color.SetCMYK(1, 2, 3, 255);
    EXPECT_EQ(color.GetCMYK(), 0x010203FFu);
    // Components are stored as given, even out of range; the clamping happens when they are packed
    // into bytes.
    CColor const rgb = CColor::CreateRgbColor(0.5, -2.0, 7.0);
    EXPECT_EQ(rgb.m_aComponents[1], -2.0);
    EXPECT_EQ(rgb.m_aComponents[3], 0.0);
    EXPECT_EQ(rgb.GetCMYK(), 0u);
    // Bytes are clamped: slightly above 1 is white, not black; NaN is 0.
    EXPECT_EQ(CColor::CreateRgbColor(1.004, -0.5, 1e300).GetRGB(), 0x00FF00FFu);
    // 0.5 * 255 is 127.5 and the fraction is cut, giving 0x7F in the green byte, not 0x80.
    EXPECT_EQ(CColor::CreateRgbColor(NAN, 0.5, 0.0).GetRGB(), 0x0000007Fu << 8);
}

TEST(PdfColor, ArraysAndComparison)
{
    CValues values;
    CColor color(values.Parse("[1 0 0]"));
    EXPECT_EQ(color.m_nCount, 3);
    EXPECT_EQ(color.m_aComponents[0], 1.0);
    // An entry that is not a number still counts and becomes 0, so the 0.5 keeps its position.
    color = values.Parse("[/X 0.5]");
    EXPECT_EQ(color.m_nCount, 2);
    EXPECT_EQ(color.m_aComponents[0], 0.0);
    EXPECT_EQ(color.m_aComponents[1], 0.5);
    // Behind the count the components stay.
    color = values.Parse("/DeviceRGB");
    EXPECT_EQ(color.m_nCount, 0);
    EXPECT_EQ(color.m_aComponents[1], 0.5);
    EXPECT_EQ(CColor(values.Parse("0.5")).m_nCount, 0);
    EXPECT_EQ(CColor(CObjectPtr()).m_nCount, 0);
    std::string many = "[";
    for (int i = 0; i < 40; ++i)
        many += std::to_string(i) + " ";
    // Of the 40 numbers 0 to 39 the first 32 are kept, the capacity of the component array, and
    // the rest are dropped.
    CColor const big(values.Parse(many + "]"));
    EXPECT_EQ(big.m_nCount, 32);
    EXPECT_EQ(big.m_aComponents[31], 31.0);

    // The count takes part in the comparison, so a trailing zero makes a different colour, while 0
    // and 0.0 are the same value.
    EXPECT_NE(CColor(values.Parse("[0.5]")), CColor(values.Parse("[0.5 0]")));
    EXPECT_EQ(CColor(values.Parse("[0.5 0]")), CColor(values.Parse("[0.5 0.0]")));
    CColor a, b;
    // Both counts are 0, so a component behind the count does not make the colours differ.
    a.m_aComponents[3] = 1;
    EXPECT_EQ(a, b);
    EXPECT_NE(CColor::CreateRgbColor(NAN, 0, 0), CColor::CreateRgbColor(NAN, 0, 0));

    DOC::CColor doc;
    doc.m_nCount = 2;
    doc.m_aComponents[1] = 0.25;
    // Lies behind the count of 2, yet the conversion has to carry it over.
    doc.m_aComponents[31] = 9;
    CColor const fromDoc(doc);
    EXPECT_EQ(fromDoc.m_aComponents[31], 9.0);
    DOC::CColor const back = fromDoc;
    EXPECT_EQ(back.m_nCount, 2);
    EXPECT_EQ(back.m_aComponents[1], 0.25);
}

TEST(PdfColor, ArraysReadBackWithQpdf)
{
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("jq"))
        GTEST_SKIP() << "qpdf and jq are needed";
    // Turned back into bytes with rounding, 0.5 gives 128 and 0.25 gives 64. The colour without
    // components has to come back as [].
    CColor const colors[] = {CColor::CreateRgbColor(1, 0.5, 0.25), CColor()};
    CColor cmyk;
    cmyk.SetCMYK(0x10204080u);
    std::string entries;
    int i = 0;
    for (CColor const& c : {colors[0], colors[1], cmyk}) {
        pdfwritetest::CCapture capture;
        capture.Gen().GenerateValue<false>(static_cast<CObjectPtr>(c));
        entries += "/C" + std::to_string(i++) + " " + capture.Text() + " ";
    }
    // The arrays become extra keys /C0 to /C2 of the catalog. The file has no cross-reference
    // table; qpdf rebuilds it and warns, which is why its error output is discarded.
    std::string const pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R " + entries +
                            ">>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Root 1 0 R "
                            ">>\n%%EOF\n";
    std::string const path = vorlex_test::ScratchPath("colors.pdf");
    vorlex_test::WriteFile(path, pdf);
    std::string const json = RunCommand("qpdf --json=2 --json-key=qpdf " + ShellQuote(path) +
                                        " 2>/dev/null | jq -c '.qpdf[1][\"obj:1 0 R\"].value | [.\"/C0\", .\"/C1\", .\"/C2\"]'");
    ASSERT_FALSE(json.empty());
    std::string parsed = json;
    while (!parsed.empty() && parsed.back() == '\n')
        parsed.pop_back();
    // The components as qpdf read them, back in bytes.
    EXPECT_EQ(RunCommand("echo " + ShellQuote(parsed) + " | jq -c '[.[] | [.[] | (. * 255 + 0.5 | floor)]]'"),
              "[[255,128,64],[],[16,32,64,128]]\n");
}

TEST(PdfColorKey, KeysOfDefinitions)
{
    CValues values;
    // The same four bytes as <0102FF28> in the table: the digest covers the decoded string, not
    // its hex text. Two RGB entries would take six bytes, but the key is made all the same.
    std::string const lookup("\x01\x02\xFF(", 4);
    std::string const md5Lookup = Md5Sum(lookup);
    // Each colorant adds its name, a zero, the key of its space and another zero. Spot has no
    // entry in /Colorants, so its key is empty. The length is explicit because the text would
    // otherwise end at the first zero.
    std::string const colorants = Md5Sum(std::string("Cyan\0/DeviceCMYK\0Spot\0\0", 23));
    // Streams and functions enter a key by object number, so a direct one gives no key, and a part
    // without a key leaves the whole without one. Calibrated spaces write three decimals with no
    // separator and fill in defaults: black point 0, gamma 1, identity matrix.
    struct TCase {
        std::string text;
        std::string key;
    } const cases[] = {
        {"/DeviceRGB", "/DeviceRGB"},
        {"5 0 R", "R_5"},
        {"[/DeviceRGB]", "/DeviceRGB"},
        {"[[/DeviceGray]]", "/DeviceGray"},
        {"[/Pattern /DeviceRGB]", "P_/DeviceRGB"},
        {"[/Pattern [/Indexed /DeviceRGB 255 12 0 R]]", "P_I_/DeviceRGB_255_12"},
        {"[/ICCBased 7 0 R]", "icc_7"},
        {"[/ICCBased << /N 3 >>]", "(false)"},
        {"[/Indexed /DeviceRGB 255 12 0 R]", "I_/DeviceRGB_255_12"},
        {"[/I [/ICCBased 4 0 R] 1 12 0 R]", "I_icc_4_1_12"},
        {"[/Indexed /DeviceRGB 1 <0102FF28>]", "I_/DeviceRGB_1_" + md5Lookup},
        {"[/Indexed /DeviceRGB 1 /Name]", "(false)"},
        {"[/Indexed /DeviceRGB 1]", "(false)"},
        {"[/Indexed /Lab 1 12 0 R]", "I_/Lab_1_12"},
        {"[/Indexed [/Lab << >>] 1 12 0 R]", "(false)"},
        {"[/Separation /Spot /DeviceCMYK 20 0 R]", "S_Spot_/DeviceCMYK_20"},
        {"[/Separation (Spot) /DeviceCMYK 20 0 R]", "S__/DeviceCMYK_20"},
        {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 >>]", "(false)"},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", "CG_0.9511.0001.089_0.0000.0000.000_1.000"},
        {"[/CalGray << /WhitePoint [1 1 1] /BlackPoint [0.1 0.2 0.3] /Gamma 2.2 >>]",
         "CG_1.0001.0001.000_0.1000.2000.300_2.200"},
        {"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]",
         "CR_0.9511.0001.089_0.0000.0000.000_1.8001.8001.800_1.0000.0000.0000.0001.0000.0000.0000.0001.000"},
        {"[/CalGray << /Gamma 1" + std::string(300, '0') + ".0 >>]", "(false)"},
        {"[/Lab << >>]", "(false)"},
        {"[/CalCMYK << >>]", "(false)"},
        {"[/DeviceN [/Cyan /Spot] /DeviceCMYK 9 0 R << /Colorants << /Cyan /DeviceCMYK >> >>]",
         "DN_/DeviceCMYK_9_" + colorants},
        {"[/DeviceN [/Cyan /Spot] /DeviceCMYK 9 0 R << /Subtype /NChannel /Colorants << /Cyan /DeviceCMYK >> >>]",
         "NC_/DeviceCMYK_9_" + colorants},
        {"[/DeviceN [/Cyan (x)] /DeviceCMYK 9 0 R]", "(false)"},
        {"[/DeviceN [/Cyan] /DeviceCMYK << >>]", "(false)"},
        {"[/DeviceN [/Cyan] /DeviceCMYK 9 0 R << /Colorants << /Cyan [/Lab << >>] >> >>]", "(false)"},
        {"[1 2]", "(false)"},
        {"[]", "(false)"},
        {"<< /A 1 >>", "(false)"},
        {"12", "(false)"},
    };
    for (TCase const& c : cases)
        EXPECT_EQ(Hash(values.Parse(c.text)), c.key) << c.text;
    EXPECT_EQ(Hash(CObjectPtr()), "(false)");
    // An empty list of names still has a key, ending in the digest of no bytes.
    EXPECT_EQ(Hash(values.Parse("[/DeviceN [] /DeviceRGB 3 0 R]")), "DN_/DeviceRGB_3_" + Md5Sum(""));
}

TEST(PdfColorKey, BufferSizes)
{
    CValues values;
    CObjectPtr const gray = values.Parse("/DeviceGray");
    char buffer[64];
    EXPECT_FALSE(CColorSpace::GetHash(gray, buffer, 4));
    EXPECT_FALSE(CColorSpace::GetHash(gray, buffer, 11)); // "/DeviceGray" needs 12 bytes
    EXPECT_TRUE(CColorSpace::GetHash(gray, buffer, 12));
    EXPECT_STREQ(buffer, "/DeviceGray");
    EXPECT_FALSE(CColorSpace::GetHash(gray, nullptr, 12));
    EXPECT_FALSE(CColorSpace::GetHash(gray, buffer, 0));
    CObjectPtr const pattern = values.Parse("[/Pattern /DeviceRGB]");
    // "P_/DeviceRGB" has 12 characters, so 12 bytes lack room for the terminator and 13 are
    // enough.
    EXPECT_FALSE(CColorSpace::GetHash(pattern, buffer, 12));
    EXPECT_TRUE(CColorSpace::GetHash(pattern, buffer, 13));
    EXPECT_STREQ(buffer, "P_/DeviceRGB");
    EXPECT_FALSE(CColorSpace::GetHash(pattern, buffer, 2));

    // A direct array holding itself gives no key instead of endless recursion.
    CObjectPtr pSelf(new CArrayObject());
    // An array of one element takes the key of that element, which here leads back to the same
    // array.
    pSelf->Add(pSelf);
    EXPECT_FALSE(CColorSpace::GetHash(pSelf, buffer, sizeof buffer));
    // Emptying the array removes its pointer to itself, which would otherwise keep the object
    // alive after pSelf is gone.
    pSelf->SetSize(0);
}

} // namespace
