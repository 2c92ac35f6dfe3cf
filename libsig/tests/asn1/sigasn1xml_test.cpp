// The XML dump: element names, layout, decoded octet strings, dates.
#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_streams.h"

#include <libsig/asn1/sigasn1xml.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>

using namespace sigtest;
using RUV::CObjectPtr;
using SIG::CDataValue;

namespace {

std::string Dump(CDataValue* p)
{
    CObjectPtr<RUV::CMemoryStream> pOut = new RUV::CMemoryStream();
    {
        // The inner block ends the converter's life before the stream is read, so the text is
        // complete whether it is written during the visit or on destruction.
        SIG::CToXMLConverter converter(pOut.get());
        EXPECT_TRUE(p->Visit(&converter));
    }
    pOut->Reset();
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pOut.get());
    return std::string(bytes.begin(), bytes.end());
}

std::string DumpHex(char const* hex)
{
    CObjectPtr<CDataValue> p = Decode(Hex(hex));
    EXPECT_NE(p, nullptr) << hex;
    // EXPECT_NE does not end the function, so a failed decode needs this check before Dump uses
    // the pointer.
    return p ? Dump(p) : "";
}

} // namespace

TEST(XmlDump, Cases)
{
    // The content of an OCTET STRING is shown as an element when it decodes as a value: 04 03 02
    // 01 07 holds INTEGER 7. The same 7 padded to 02 02 00 07 stays in hexadecimal. A BIT STRING
    // shows its unused-bits octet first, and time text that does not parse, such as "abc", is
    // written as it is.
    struct {
        char const* der;
        std::string xml;
    } const cases[] = {
        {"30 06 02 01 05 01 01 FF", "\n<SEQUENCE>\n  <INTEGER>5</INTEGER>\n  <BOOLEAN>TRUE</BOOLEAN>\n</SEQUENCE>"},
        {"05 00", "\n<nullptr/>"},
        {"01 01 00", "\n<BOOLEAN>FALSE</BOOLEAN>"},
        {"0A 01 02", "\n<ENUMERATED>2</ENUMERATED>"},
        {"A0 03 02 01 07", "\n<CONTEXT_SPECIFIC_0>\n  <INTEGER>7</INTEGER>\n</CONTEXT_SPECIFIC_0>"},
        {"3F 1F 00", "\n<UNKNOWN_STRING>\n</UNKNOWN_STRING>"}, // decoded as a string value
        {"31 03 05 00", "\n<SET>\n  <nullptr/>\n</SET>"},
        {"80 01 AB", "\n<EOC>\n  0xAB \n</EOC>"},
        {"9F 1F 01 00", "\n<UNKNOWN_STRING>\n  0x00 \n</UNKNOWN_STRING>"},
        {"04 03 02 01 07", "\n<OCTET_STRING>\n  <INTEGER>7</INTEGER>\n</OCTET_STRING>"},
        {"04 04 02 02 00 07", "\n<OCTET_STRING>\n  0x02 0x02 0x00 0x07 \n</OCTET_STRING>"},
        {"04 00", "\n<OCTET_STRING>\n</OCTET_STRING>"},
        {"03 02 04 F0", "\n<BIT_STRING>\n  0x04 0xF0 \n</BIT_STRING>"},
        {"06 06 2A 86 48 86 F7 0D", "\n<OBJECT_IDENTIFIER>1.2.840.113549</OBJECT_IDENTIFIER>"},
        {"17 0D 32 34 30 31 30 31 31 32 30 30 30 30 5A", "\n<UTCTime>2024-01-01 12:00:00Z</UTCTime>"},
        {"18 13 32 30 32 34 30 31 30 31 31 32 30 30 30 30 2B 30 32 30 30",
         "\n<GeneralizedTime>2024-01-01 12:00:00+02:00</GeneralizedTime>"},
        {"17 03 61 62 63", "\n<UTCTime>abc</UTCTime>"},
        {"16 03 61 3C 62", "\n<IA5String>a<b</IA5String>"},
        {"0C 02 68 69", "\n<UTF8String>hi</UTF8String>"},
        {"13 02 68 69", "\n<PrintableString>hi</PrintableString>"},
        {"1E 02 00 41", "\n<BMPString>\n  0x00 0x41 \n</BMPString>"},
        {"02 05 00 FF FF FF FF", "\n<INTEGER>\n  0x00 0xFF 0xFF 0xFF 0xFF \n</INTEGER>"},
        {"30 05 A1 03 04 01 00",
         "\n<SEQUENCE>\n  <CONTEXT_SPECIFIC_1>\n    <OCTET_STRING>\n      0x00 \n    </OCTET_STRING>\n"
         "  </CONTEXT_SPECIFIC_1>\n</SEQUENCE>"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(DumpHex(c.der), c.xml) << c.der;
}

TEST(XmlDump, StructureNames)
{
    // Without a universal name for the tag, the element is named after the class bits and the tag
    // number.
    CObjectPtr<CDataValue> universal = new SIG::CStructValue(0, 31);
    EXPECT_EQ(Dump(universal), "\n<UNIVERSAL_31>\n</UNIVERSAL_31>");
    CObjectPtr<CDataValue> application = new SIG::CStructValue(0x40, 2);
    EXPECT_EQ(Dump(application), "\n<APPLICATION_2>\n</APPLICATION_2>");
    // The class decides before the C++ type: a CSet with class 0x80 is not written as SET.
    CObjectPtr<CDataValue> set = new SIG::CSet(0x80, 0);
    EXPECT_EQ(Dump(set), "\n<CONTEXT_SPECIFIC_0>\n</CONTEXT_SPECIFIC_0>");
}

TEST(XmlDump, SixteenOctetsALine)
{
    std::string const data(17, '\x11');
    CObjectPtr<CDataValue> p = new SIG::COctetStringValue(data.data(), data.size());
    std::string line;
    for (int i = 0; i < 16; ++i)
        line += "0x11 ";
    EXPECT_EQ(Dump(p), "\n<OCTET_STRING>\n  " + line + "\n  0x11 \n</OCTET_STRING>");

    // The unused-bits octet counts as one of the sixteen on a line. 0x00 and fifteen data octets,
    // 15 * 5 = 75 characters, fill the first, so the sixteenth data octet moves to the second.
    CObjectPtr<CDataValue> bits = new SIG::CBitStringValue(data.data(), 16, 0);
    EXPECT_EQ(Dump(bits), "\n<BIT_STRING>\n  0x00 " + line.substr(0, 75) + "\n  0x11 \n</BIT_STRING>");
}

TEST(XmlDump, NullChildrenAndEncodedValues)
{
    CObjectPtr<CDataValue> seq = new SIG::CSequence();
    // An encoded value is decoded for the dump: 02 01 09 appears as INTEGER 9. 02 00 has no
    // content and gives no value, so it is written just like a null child.
    CObjectPtr<CDataValue> encoded = new SIG::CEncodedValue("\x02\x01\x09", 3);
    CObjectPtr<CDataValue> broken = new SIG::CEncodedValue("\x02\x00", 2);
    seq->Add(encoded);
    seq->Add(nullptr);
    seq->Add(broken);
    EXPECT_EQ(Dump(seq), "\n<SEQUENCE>\n  <INTEGER>9</INTEGER><NULL_PTR /><NULL_PTR />\n</SEQUENCE>");
}

TEST(XmlDump, NullStreamWritesNothing)
{
    CObjectPtr<CDataValue> p = Decode(Hex("30 03 02 01 05"));
    // Without a stream the visit still has to succeed; no output is checked.
    SIG::CToXMLConverter converter(nullptr);
    EXPECT_TRUE(p->Visit(&converter));
}

// Octet strings wrapping each other thousands of times dump without running out of stack.
TEST(XmlDump, DeeplyWrappedOctetStrings)
{
    Bytes data = {0x05, 0x00};
    // Each turn adds a four-octet header, so the data ends at 3000 * 4 + 2 = 12,002 octets, within
    // two length octets.
    for (int i = 0; i < 3000; ++i) {
        Bytes wrapped = {0x04, 0x82, static_cast<unsigned char>(data.size() >> 8), static_cast<unsigned char>(data.size())};
        wrapped.insert(wrapped.end(), data.begin(), data.end());
        data = wrapped;
    }
    // Each 04 is primitive, so the decoder sees a single value and its depth bound does not come
    // into play. The nesting only unfolds when the dump reads the content as values.
    CObjectPtr<CDataValue> p = Decode(data);
    ASSERT_NE(p, nullptr);
    std::string const xml = Dump(p);
    // Both forms must appear: outer levels as elements, and deeper ones as plain octets once the
    // dump stops unwrapping.
    EXPECT_NE(xml.find("<OCTET_STRING>"), std::string::npos);
    EXPECT_NE(xml.find("0x04 0x82"), std::string::npos); // the innermost levels in hexadecimal
}
