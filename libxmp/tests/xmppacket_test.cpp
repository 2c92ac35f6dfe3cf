// XMP packets: reading in the three Unicode encodings, the header and trailer checks,
// the exact layout of written packets, round trips, and the peers exiftool and exempi
// reading what we write.
#include <libxmp/xmppacket.h>

#include <libxmp/xmpcompare.h>

#include <duzuru/system/ruvdate.h>

#include "xmptree_testutil.h"

#include <string>
#include <vector>

using namespace xmptest;

namespace {

// U+FEFF in UTF-8. It serves twice: as the value of the begin attribute in a packet header, and as
// a byte order mark in front of a whole packet.
constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kId[] = "W5M0MpCehiHzreSzNTczkc9d";

// The argument replaces everything between the instruction's name and its end, so a test can pass
// attributes that are missing, swapped or badly spaced. Without an argument the header is a
// correct one.
std::string Header(std::string const& data = std::string("begin='") + kBom + "' id='" + kId + "'")
{
    return "<?xpacket " + data + "?>";
}

std::string const kTrailer = "<?xpacket end='w'?>";

std::string Meta(std::string const& rdfBody)
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
           rdfBody + "</rdf:RDF></x:xmpmeta>";
}

std::string const kSimpleBody =
    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>application/pdf"
    "</dc:format></rdf:Description>";

// Joins header, metadata and trailer without line breaks, unlike the writer, which puts one after
// the header and after the trailer.
std::string Packet(std::string const& body = kSimpleBody)
{
    return Header() + Meta(body) + kTrailer;
}

// Holds what one reading leaves behind: the reports, the parser with its information-loss flag,
// and the packet. The handler is declared first and so outlives the parser and packet that were
// made with its address.
struct SRead {
    CRecordingHandler handler;
    XMP::CXmlParser parser;
    RUV::CObjectPtr<XMP::CPacket> packet;

    XMP::CMeta* Meta() const { return packet ? packet->GetMetadata() : nullptr; }
    // Needs a packet with metadata, so callers check for that first, as Text does. The URI is
    // looked up in the pool of the packet that was read, because Read hands the parser no pool to
    // share.
    XML::CUri* Ns(char16_t const* sz) { return Meta()->GetNamespacePool()->UriRefFromString(XU(sz)); }
    std::string Text(char16_t const* ns, char16_t const* local)
    {
        XMP::CNode* pNode = Meta() ? Meta()->_GetProperty(Ns(ns), XU(local)) : nullptr;
        return pNode && pNode->_GetTextContent() ? A(pNode->_GetTextContent()) : "<none>";
    }
};

// A default encoding leaves it to the reader to tell the encoding from the bytes. The strict flag
// decides whether faults in the header and trailer are reported to the handler.
void Read(SRead& read, std::string const& bytes, bool bStrict, RUV::CByteEncoding encoding = RUV::CByteEncoding())
{
    RUV::CObjectPtr<RUV::CMemoryStream> stream = MemoryStream(bytes);
    read.packet = read.parser.ParseXml(stream, encoding, XMP::eConformancePDFA1, bStrict, nullptr, nullptr, &read.handler);
}

std::string Write(XMP::CPacket& packet)
{
    RUV::CObjectPtr<RUV::CMemoryStream> out(new RUV::CMemoryStream());
    EXPECT_TRUE(packet.Serialize(out));
    return ReadAll(out);
}

// Decodes UTF-8 into code points and writes them as UTF-16 in the wanted byte order. The input
// must be well-formed, since the continuation bytes are taken as they come.
std::string ToUtf16(std::string const& utf8, bool bBigEndian, bool bBom)
{
    U16 units;
    if (bBom)
        units.push_back(0xFEFF);
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned int cp;
        int n;
        // The lead byte gives the length of the sequence and the top bits of the code point. For
        // C3 A4 that is 2 bytes and the value 3; the loop below shifts it to C0 and adds 24, which
        // makes U+00E4.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            // Code points above FFFF need two units. U+1F600 becomes F600 after the subtraction;
            // its upper ten bits, 3D, give D83D and its lower ten, 200, give DE00.
            cp -= 0x10000;
            units.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<unsigned short>(cp));
        }
    }
    std::string out;
    for (unsigned short u : units) {
        char const hi = static_cast<char>(u >> 8);
        char const lo = static_cast<char>(u & 0xFF);
        // The mark FEFF becomes the bytes FE FF in big-endian and FF FE in little-endian order.
        out += bBigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

std::string ToUtf32(std::string const& utf16le)
{
    // From UTF-16 LE without surrogates: each unit widened.
    std::string out;
    // Two zero bytes after each unit make a little-endian UTF-32 value: 3C 00 turns into 3C 00 00
    // 00, and a leading FF FE into FF FE 00 00, which is the UTF-32 mark. A surrogate pair would
    // come out as two separate values, hence the limit on the input.
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        out.push_back(utf16le[i]);
        out.push_back(utf16le[i + 1]);
        out.push_back('\0');
        out.push_back('\0');
    }
    return out;
}

} // namespace

TEST(XmpPacket, WritesTheFixedLayout)
{
    RUV::CObjectPtr<XMP::CPacket> packet(new XMP::CPacket(nullptr, nullptr));
    XMP::CMeta* meta = packet->GetMetadata();
    XML::CUri* dc = meta->GetPredefinedSchema(XMP::eSchemaDublinCore);
    meta->SetPrefix(dc, XU(u"dc"));
    meta->SetPropertyLiteral(dc, XU(u"format"), XU(u"application/pdf"));
    std::string const text = Write(*packet);
    std::string const header = std::string("<?xpacket begin='") + kBom + "' id='" + kId + "'?>\n";
    EXPECT_EQ(text.substr(0, header.size()), header) << text;
    // A match exactly at the length of the header means that the metadata element follows it
    // directly. The text compared stops after the toolkit's name, so what follows the name is not
    // fixed here.
    EXPECT_EQ(text.find("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Telvanis(TM) XMP Library "), header.size())
        << text;
    std::string const tail = "</x:xmpmeta>\n<?xpacket end='w'?>\n";
    // Without this check, a text shorter than the tail would make the unsigned subtraction below
    // wrap round.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
}

TEST(XmpPacket, ReadsEveryUnicodeEncoding)
{
    // The first letter of the value is outside ASCII: two bytes in UTF-8, but a single unit in
    // UTF-16.
    std::string const body = "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                             "<dc:format>\xC3\xA4pplication/pdf</dc:format></rdf:Description>";
    std::string const utf8 = Packet(body);
    // The declaration names UTF-16 without a byte order, so the order has to come from the mark
    // or, in the big-endian case without one, from the bytes themselves.
    std::string const declared16 = "<?xml version='1.0' encoding='UTF-16'?>" + Packet(body);
    std::string const declared32 = "<?xml version='1.0' encoding='UTF-32'?>" + Packet(body);
    struct SCase {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"utf-8", utf8},
        {"utf-8 bom", std::string(kBom) + utf8},
        {"utf-16le bom", ToUtf16(utf8, false, true)},
        {"utf-16be bom", ToUtf16(utf8, true, true)},
        {"utf-16le", ToUtf16(utf8, false, false)},
        {"utf-16be", ToUtf16(utf8, true, false)},
        {"utf-16le declared", ToUtf16(declared16, false, true)},
        {"utf-16be declared", ToUtf16(declared16, true, false)},
        {"utf-32le bom", ToUtf32(ToUtf16(utf8, false, true))},
        {"utf-32le", ToUtf32(ToUtf16(utf8, false, false))},
        {"utf-32le declared", ToUtf32(ToUtf16(declared32, false, true))},
    };
    for (auto const& c : cases) {
        for (bool bStrict : {false, true}) {
            SRead read;
            Read(read, c.bytes, bStrict);
            ASSERT_TRUE(read.packet) << c.name << "\n" << read.handler.Dump();
            EXPECT_FALSE(read.parser.GetInformationLoss()) << c.name;
            // The helper A gives the letter outside ASCII as one question mark. A reader that took
            // its two UTF-8 bytes for two characters would not match this text.
            EXPECT_EQ(read.Text(u"http://purl.org/dc/elements/1.1/", u"format"), "?pplication/pdf") << c.name;
            // Even a strict reading must stay silent: each of these encodings is allowed in a
            // packet, with or without a mark.
            EXPECT_TRUE(read.handler.m_records.empty()) << c.name << " strict " << bStrict << "\n" << read.handler.Dump();
        }
    }
}

TEST(XmpPacket, HeaderTrailerAndContentChecks)
{
    std::string const begin = std::string("begin='") + kBom + "'";
    std::string const id = std::string("id='") + kId + "'";
    std::string const xmpmetaRdf = Meta(kSimpleBody);
    // One packet with one peculiarity, and what reading it must yield. The defaults describe the
    // ordinary outcome, that the format is found and nothing is lost, so a row spells out only
    // where it departs from that.
    struct SCase {
        char const* name;
        std::string bytes;
        bool strict;
        // The whole list is compared, so number, order and repeats all count. Swapped attributes,
        // for example, expect the same code twice. An empty begin has another code than a wrong
        // one, and bare metadata is reported only in strict mode.
        std::vector<TPDFErrorCode> codes;
        char const* property = nullptr;  // of the first report
        char const* value = nullptr;
        // Set where no metadata is found: it stands after the trailer, or there is no RDF element.
        // In the first case nothing is reported and no loss is flagged.
        bool empty = false;              // the metadata stays empty
        // True only for the two rows that have no RDF element at all. Faults in the header or
        // trailer, the old xapmeta name and a wrong RDF namespace are reported, but the values are
        // still read.
        bool loss = false;
    } const cases[] = {
        {"bare xmpmeta", xmpmetaRdf, false, {}},
        {"bare xmpmeta strict", xmpmetaRdf, true, {0x0A09C003u, 0x0A09C004u}},
        {"rdf alone", "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" + kSimpleBody + "</rdf:RDF>",
         true, {0x0A09C003u, 0x0A09C004u}},
        {"header only", Header() + xmpmetaRdf, true, {0x0A09C004u}},
        {"meta after trailer", Header() + "<!-- c -->" + kTrailer + xmpmetaRdf, true, {}, nullptr, nullptr, true},
        {"three instructions", Header() + xmpmetaRdf + kTrailer + kTrailer, true, {0x0A09C003u, 0x0A09C004u}},
        {"empty begin", Header("begin='' " + id) + xmpmetaRdf + kTrailer, true, {0x0A094006u}, "content", ""},
        {"wrong begin", Header("begin='x' " + id) + xmpmetaRdf + kTrailer, true, {0x0A09C006u}, "content", "x"},
        // The mark's bytes taken one per character (a packet re-encoded as if its bytes were
        // Latin-1): UTF-8 and either UTF-16 order name the mark too.
        {"begin as UTF-8 bytes", Header("begin='\xC3\xAF\xC2\xBB\xC2\xBF' " + id) + xmpmetaRdf + kTrailer, true, {}},
        {"begin as UTF-16 bytes", Header("begin='\xC3\xBE\xC3\xBF' " + id) + xmpmetaRdf + kTrailer, true, {}},
        {"begin as UTF-16LE bytes", Header("begin='\xC3\xBF\xC3\xBE' " + id) + xmpmetaRdf + kTrailer, true, {}},
        {"begin two marks", Header(std::string("begin='") + kBom + kBom + "' " + id) + xmpmetaRdf + kTrailer, true,
         {0x0A09C006u}},
        {"begin part of the bytes", Header("begin='\xC3\xAF\xC2\xBB' " + id) + xmpmetaRdf + kTrailer, true,
         {0x0A09C006u}},
        {"wrong id", Header(begin + " id='abc'") + xmpmetaRdf + kTrailer, true, {0x0A09C006u}, "content", "abc"},
        {"swapped", Header(id + " " + begin) + xmpmetaRdf + kTrailer, true, {0x0A09C007u, 0x0A09C007u}, "attr", "id"},
        {"two spaces", Header(begin + "  " + id) + xmpmetaRdf + kTrailer, true, {0x0A09C008u}, "attr", "header"},
        {"tab", Header(begin + "\t" + id) + xmpmetaRdf + kTrailer, true, {}},
        {"line feed", Header(begin + "\n" + id) + xmpmetaRdf + kTrailer, true, {}},
        {"bytes and encoding", Header(begin + " " + id + " bytes='100' encoding='UTF-8'") + xmpmetaRdf + kTrailer,
         true, {0x0A094009u, 0x0A094009u}, "attr", "bytes"},
        {"duplicate", Header(begin + " " + id + " q='1' q='2'") + xmpmetaRdf + kTrailer, true, {0x0A09400Au}, "attr",
         "q"},
        {"spaces around equals", Header("begin = '' " + id) + xmpmetaRdf + kTrailer, true,
         {0x0A09C005u, 0x0A09C005u}, "attr", "id"},
        {"equals in value", Header(begin + " " + id + " x='a=b'") + xmpmetaRdf + kTrailer, true, {}},
        {"trailer wrong end", Header() + xmpmetaRdf + "<?xpacket end='x'?>", true, {0x0A09C006u}, "content", "x"},
        {"trailer without end", Header() + xmpmetaRdf + "<?xpacket other='1'?>", true, {0x0A09C005u}, "attr", "end"},
        {"trailer spacing", Header() + xmpmetaRdf + "<?xpacket  end='w'?>", true, {}},
        {"xapmeta", Header() + "<x:xapmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/"
                               "22-rdf-syntax-ns#'>" + kSimpleBody + "</rdf:RDF></x:xapmeta>" + kTrailer,
         true, {0x0A094406u}},
        {"comment before rdf", Header() + "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n  <!-- note -->\n  <rdf:RDF xmlns:rdf="
                                          "'http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" + kSimpleBody +
                                          "</rdf:RDF></x:xmpmeta>" + kTrailer,
         true, {}},
        {"second element", Header() + "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/"
                                      "02/22-rdf-syntax-ns#'>" + kSimpleBody + "</rdf:RDF><other/></x:xmpmeta>" + kTrailer,
         true, {0x8A094402u}},
        {"wrong rdf namespace", Header() + "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://wrong/'>"
                                           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                                           "<dc:format>application/pdf</dc:format></rdf:Description></rdf:RDF>"
                                           "</x:xmpmeta>" + kTrailer,
         true, {0x0A09C40Fu}, "ns", "http://wrong/"},
        {"no rdf", Header() + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + kTrailer, false, {0x0A09C401u}, nullptr,
         nullptr, true, true},
        {"other root", Header() + "<other/>" + kTrailer, false, {0x0A09C401u}, nullptr, nullptr, true, true},
    };
    for (auto const& c : cases) {
        SRead read;
        Read(read, c.bytes, c.strict);
        // Each row must yield a packet, even those without usable metadata; there the failure
        // shows in the empty metadata and the loss flag.
        ASSERT_TRUE(read.packet) << c.name << "\n" << read.handler.Dump();
        EXPECT_EQ(read.handler.Codes(), c.codes) << c.name << "\n" << read.handler.Dump();
        // The row's property belongs to the first report. If an expected report is missing, the
        // list may be empty, and record 0 must not be read then.
        if (c.property && !read.handler.m_records.empty()) {
            EXPECT_EQ(read.handler.m_records[0].Property(c.property), c.value) << c.name;
        }
        EXPECT_EQ(read.Text(u"http://purl.org/dc/elements/1.1/", u"format"), c.empty ? "<none>" : "application/pdf")
            << c.name;
        EXPECT_EQ(read.parser.GetInformationLoss(), c.loss) << c.name;
    }
}

TEST(XmpPacket, StoredAttributesReadOnlyAndLogs)
{
    // Captures the log over all the blocks below, so the counts at the end of each block include
    // what earlier blocks logged.
    CLogCapture log;
    {
        SRead read;
        Read(read, Header(std::string("begin='") + kBom + "' id='" + kId + "' bytes='12' custom='v'") +
                       Meta(kSimpleBody) + "<?xpacket end='r' extra='e'?>",
             true);
        ASSERT_TRUE(read.packet);
        // The value 'r' for end in the trailer makes the packet read-only.
        EXPECT_TRUE(read.packet->IsReadOnly());
        // Attributes beyond the fixed ones can be asked for later. The fixed begin, id and end are
        // consumed by the checks and give null here.
        EXPECT_EQ(A(read.packet->GetHeaderAttribute(XU(u"bytes"))), "12");
        EXPECT_EQ(A(read.packet->GetHeaderAttribute(XU(u"custom"))), "v");
        EXPECT_EQ(read.packet->GetHeaderAttribute(XU(u"begin")), nullptr);
        EXPECT_EQ(read.packet->GetHeaderAttribute(XU(u"id")), nullptr);
        EXPECT_EQ(A(read.packet->GetTrailerAttribute(XU(u"extra"))), "e");
        EXPECT_EQ(read.packet->GetTrailerAttribute(XU(u"end")), nullptr);
        // Writing keeps the fixed header and trailer.
        std::string const text = Write(*read.packet);
        // The writer does not repeat what was read: the trailer says 'w' although this packet came
        // with 'r', and the stored custom attribute is left out.
        EXPECT_NE(text.find("<?xpacket end='w'?>\n"), std::string::npos);
        EXPECT_EQ(text.find("custom"), std::string::npos);
        read.packet->DeleteHeaderAttribute(XU(u"custom"));
        EXPECT_EQ(read.packet->GetHeaderAttribute(XU(u"custom")), nullptr);
        // Without metadata the packet is not valid, and writes an empty one.
        read.packet->SetMetadata(nullptr);
        // IsValid is false without metadata, yet serialising still succeeds, which Write checks,
        // and gives an RDF element without content.
        EXPECT_FALSE(read.packet->IsValid());
        std::string const empty = Write(*read.packet);
        EXPECT_NE(empty.find("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"), std::string::npos)
            << empty;
    }
    EXPECT_EQ(log.Count("Incorrect XMP packet attribute"), 0);
    {
        SRead read;
        Read(read, Header("begin = 'x'") + Meta(kSimpleBody) + kTrailer, false);
        // Without strict mode a faulty attribute goes to the log and not to the handler, the
        // opposite of the strict reading above, which left no such log line.
        EXPECT_TRUE(read.handler.m_records.empty());
    }
    EXPECT_EQ(log.Count("Incorrect XMP packet attribute"), 1);
    {
        SRead read;
        Read(read, Header("begin='a=b'") + Meta(kSimpleBody) + kTrailer, false);
    }
    EXPECT_EQ(log.Count("XMP packet attributes must be enclosed with single or double quotes"), 1);

    // The scanner on its own.
    RUV::CBasicString<unsigned short> name;
    RUV::CBasicString<unsigned short> value;
    int nWhitespace = 0;
    // The result is the number of characters consumed, up to and including the closing quote: two
    // spaces, the name, the equals sign, the quote, the digit and the quote make 7. The next
    // attribute would be scanned from there. Leading white space is counted separately.
    EXPECT_EQ(XMP::CXmlParser::ScanAttribute(XU(u"  a=\"1\" b='2'"), name, value, nWhitespace), 7u);
    EXPECT_EQ(nWhitespace, 2);
    EXPECT_EQ(A(name.data()), "a");
    EXPECT_EQ(A(value.data()), "1");
    // An empty name and an empty value are accepted; all three characters are consumed.
    EXPECT_EQ(XMP::CXmlParser::ScanAttribute(XU(u"=''"), name, value, nWhitespace), 3u);
    EXPECT_EQ(A(name.data()), "");
    // Zero means that no attribute was found. It is the answer to a value closed by the other kind
    // of quote, to white space alone and to null.
    EXPECT_EQ(XMP::CXmlParser::ScanAttribute(XU(u"a='1\""), name, value, nWhitespace), 0u);
    EXPECT_EQ(XMP::CXmlParser::ScanAttribute(XU(u"   "), name, value, nWhitespace), 0u);
    EXPECT_EQ(XMP::CXmlParser::ScanAttribute(nullptr, name, value, nWhitespace), 0u);
}

TEST(XmpPacket, UnreadableAndHostileInput)
{
    // Not XML at all.
    {
        SRead read;
        Read(read, "this is not XML", false);
        EXPECT_FALSE(read.packet);
        // The missing packet and the loss flag go together: a caller that looks only at the flag
        // still learns that nothing was read.
        EXPECT_TRUE(read.parser.GetInformationLoss());
        EXPECT_EQ(read.handler.Codes(), std::vector<TPDFErrorCode>{0x0341853Fu});
    }
    // No stream at all.
    {
        CRecordingHandler handler;
        XMP::CXmlParser parser;
        EXPECT_FALSE(parser.ParseXml(nullptr, RUV::CByteEncoding(), XMP::eConformancePDFA1, true, nullptr, nullptr,
                                     &handler));
        EXPECT_TRUE(parser.GetInformationLoss());
    }
    // Entity expansion ("billion laughs") is refused by the XML layer.
    {
        std::string laughs = "<?xml version='1.0'?><!DOCTYPE x:xmpmeta [<!ENTITY l0 'hahahahahahahahahaha'>";
        // Each entity consists of ten references to the one before it, so l9 stands for a billion
        // copies of the l0 text. Expanding it would exhaust memory long before the value is
        // complete.
        for (int i = 1; i < 10; ++i)
            laughs += "<!ENTITY l" + std::to_string(i) + " '" + [&] {
                // The lambda runs in place and returns the ten references for this level.
                std::string refs;
                for (int k = 0; k < 10; ++k)
                    refs += "&l" + std::to_string(i - 1) + ";";
                return refs;
            }() + "'>";
        laughs += "]>" + Header() +
                  Meta("<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                       "<dc:format>&l9;</dc:format></rdf:Description>") +
                  kTrailer;
        SRead read;
        Read(read, laughs, true);
        EXPECT_FALSE(read.packet);
        EXPECT_TRUE(read.parser.GetInformationLoss());
    }
    // External entities are never loaded.
    {
        std::string const secretPath = ScratchPath("secret.txt");
        // The marker text is in a file that really exists, so its absence from the result means
        // that the reference was not followed, not that the file could not be found.
        WriteFile(secretPath, "SECRET");
        std::string const xml = "<?xml version='1.0'?><!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM 'file://" + secretPath +
                                "'>]>" + Header() +
                                Meta("<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                                     "<dc:format>&e;</dc:format></rdf:Description>") +
                                kTrailer;
        SRead read;
        Read(read, xml, false);
        // Whether a packet comes back is left open. The rule is only that, if there is one, the
        // text of the file does not turn up in the value.
        if (read.packet) {
            EXPECT_EQ(read.Text(u"http://purl.org/dc/elements/1.1/", u"format").find("SECRET"), std::string::npos);
        }
    }
    // Deep nesting beyond the XML layer's limit.
    {
        std::string deep;
        // Every level is a structure nested in the one before, so the depth comes from valid RDF
        // and not from broken markup.
        for (int i = 0; i < 5000; ++i)
            deep += "<dc:s rdf:parseType='Resource'>";
        for (int i = 0; i < 5000; ++i)
            deep += "</dc:s>";
        SRead read;
        Read(read, Packet("<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>" + deep +
                          "</rdf:Description>"),
             false);
        // Input that is nested too deeply yields no packet at all, not one cut off at the limit.
        EXPECT_FALSE(read.packet);
    }
    // An odd encoding passed by the caller is reported and the bytes are read anyway.
    {
        SRead read;
        // The encoding passed here is none of the three allowed ones. It costs one report, and the
        // value is still read correctly from the bytes.
        Read(read, Packet(), true, RUV::CByteEncoding(7, 0));
        ASSERT_TRUE(read.packet);
        EXPECT_EQ(read.handler.Codes(), std::vector<TPDFErrorCode>{0x0A09C001u});
        EXPECT_EQ(read.handler.m_records[0].Property("exp"), "UTF-8, UTF-16 or UTF-32");
        EXPECT_EQ(read.Text(u"http://purl.org/dc/elements/1.1/", u"format"), "application/pdf");
    }
}

namespace {

// A packet with the usual kinds of XMP content.
RUV::CObjectPtr<XMP::CPacket> RichPacket()
{
    // Covers an alternative with languages, a sequence, a bag, a date, an integer, a qualified
    // item and nested structures. The round trip and both peer tests use this packet, and the
    // peers' expected lines repeat its values, so a change here must be made there too.
    RUV::CObjectPtr<XMP::CPacket> packet(new XMP::CPacket(nullptr, nullptr));
    XMP::CMeta* m = packet->GetMetadata();
    // Binds a predefined schema to its own predefined prefix in this packet and returns the URI,
    // ready for use as a key.
    auto ns = [&](XMP::TPredefinedSchema e) {
        XML::CUri* p = m->GetPredefinedSchema(e);
        m->SetPrefix(p, U8(XMP::GetPredefinedSchemaPrefix(e)).c_str());
        return p;
    };
    XML::CUri* dc = ns(XMP::eSchemaDublinCore);
    XML::CUri* xmp = ns(XMP::eSchemaXMPBasic);
    XML::CUri* mm = ns(XMP::eSchemaXMPMediaManagement);
    XML::CUri* evt = ns(XMP::eFSchemaResourceEvent);
    XML::CUri* pdfaid = ns(XMP::eSchemaPDFAid);
    XML::CUri* pdf = ns(XMP::eSchemaPDF);
    XML::CUri* xmpidq = m->GetPredefinedSchema(XMP::eQSchemaXMPIdentifier);
    m->SetPrefix(xmpidq, XU(u"xmpidq"));

    // The characters &, <, > and the double quotes have to be escaped or kept as text by the
    // writer, and the umlaut and sharp s lie outside ASCII. The entry becomes the x-default one,
    // as the exempi test shows.
    m->SetPropertyAltLang(dc, XU(u"title"), XU(u"Gr\u00FC\u00DFe & <Tags> \"quoted\""));
    // The cast is unchecked and relies on the call above having just created this property as an
    // alternative.
    auto* title = static_cast<XMP::CAlt*>(m->_GetProperty(dc, XU(u"title")));
    title->Add(RUV::CObjectPtr<XMP::CNode>(m->CreateLiteral(XU(u"Greetings"), XU(u"en-US"))));
    RUV::CObjectPtr<XMP::CSeq> creators(m->CreateSeq());
    creators->Add(RUV::CObjectPtr<XMP::CNode>(m->CreateLiteral(XU(u"Ann"), nullptr)));
    creators->Add(RUV::CObjectPtr<XMP::CNode>(m->CreateLiteral(XU(u"Bob \u20AC"), nullptr)));
    m->_SetProperty(dc, XU(u"creator"), creators);
    m->SetPropertyBag(dc, XU(u"subject"), XU(u"one"));
    static_cast<XMP::CBag*>(m->_GetProperty(dc, XU(u"subject")))
        ->Add(RUV::CObjectPtr<XMP::CNode>(m->CreateLiteral(XU(u"two"), nullptr)));
    RUV::CDate date(2024, 3, 1, 10, 20, 30, -1, 60);
    m->_SetProperty(xmp, XU(u"CreateDate"), RUV::CObjectPtr<XMP::CNode>(m->CreateLiteral(&date)));
    // An integer literal; the peers see it as the text 2.
    m->_SetProperty(pdfaid, XU(u"part"), RUV::CObjectPtr<XMP::CNode>(m->CreateLiteral(2)));
    m->SetPropertyLiteral(pdfaid, XU(u"conformance"), XU(u"B"));
    // The line feed inside the value has to survive writing: exempi shows it as a character
    // reference and exiftool as an escape in its JSON.
    m->SetPropertyLiteral(pdf, XU(u"Producer"), XU(u"line1\nline2"));

    // A qualified identifier.
    RUV::CObjectPtr<XMP::CBag> ids(m->CreateBag());
    RUV::CObjectPtr<XMP::CLiteral> id(m->CreateLiteral(XU(u"978-3-16"), nullptr));
    // A qualifier on an array item changes how the item is written: the text moves into an
    // rdf:value beside the Scheme, and exiftool lists the two as Identifier and IdentifierScheme.
    id->SetQualifier(xmpidq, XU(u"Scheme"), RUV::CObjectPtr<XMP::CNode>(m->CreateLiteral(XU(u"ISBN"), nullptr)));
    ids->Add(id);
    m->_SetProperty(xmp, XU(u"Identifier"), ids);

    // The history: a sequence of structures.
    RUV::CObjectPtr<XMP::CSeq> history(m->CreateSeq());
    // Two events in a row make a sequence of structures, the deepest nesting in this packet.
    for (char16_t const* action : {u"created", u"saved"}) {
        RUV::CObjectPtr<XMP::CStructure> event(m->CreateStructure());
        event->SetPropertyLiteral(evt, XU(u"action"), XU(action));
        event->SetPropertyLiteral(evt, XU(u"softwareAgent"), XU(u"Tool 1.0"));
        history->Add(event);
    }
    m->_SetProperty(mm, XU(u"History"), history);
    m->SetPropertyLiteral(mm, XU(u"DocumentID"), XU(u"uuid:1234"));
    return packet;
}

// The caller chooses the file name, so the two peer tests work on separate files.
std::string WriteRichPacketFile(std::string const& name)
{
    RUV::CObjectPtr<XMP::CPacket> packet = RichPacket();
    std::string const path = ScratchPath(name);
    WriteFile(path, Write(*packet));
    return path;
}

} // namespace

TEST(XmpPacket, RoundTripKeepsEveryValue)
{
    RUV::CObjectPtr<XMP::CPacket> packet = RichPacket();
    std::string const text = Write(*packet);
    XMP::CMeta* original = packet->GetMetadata();
    for (bool bStrict : {false, true}) {
        CRecordingHandler handler;
        XMP::CXmlParser parser;
        // Each pass needs a new stream over the same text, since the previous pass has read its
        // own.
        RUV::CObjectPtr<RUV::CMemoryStream> stream = MemoryStream(text);
        // The pool of the original is passed in, so that both trees take their namespaces from one
        // pool, the same one the comparison is given.
        RUV::CObjectPtr<XMP::CPacket> again = parser.ParseXml(stream, RUV::CByteEncoding(), XMP::eConformancePDFA2,
                                                              bStrict, nullptr, original->GetUriPool(), &handler);
        ASSERT_TRUE(again);
        EXPECT_TRUE(handler.m_records.empty()) << handler.Dump() << text;
        EXPECT_FALSE(parser.GetInformationLoss());
        XMP::CCompare compare(original->GetUriPool());
        // The comparison covers values, qualifiers and prefixes. The check after it is stricter,
        // as it also fixes the order and layout of the written text.
        EXPECT_TRUE(compare.Compare(*original, *again->GetMetadata())) << handler.Dump() << text;
        // Writing what was read gives the same bytes.
        EXPECT_EQ(Write(*again), text);
    }
}

TEST(XmpPacket, ExiftoolReadsWhatWeWrite)
{
    // The peer is optional: on a machine without it the test is skipped and does not fail.
    if (!HaveTool("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    std::string const path = WriteRichPacketFile("rich.xmp");
    int status = 0;
    // The options keep structures nested, ask for JSON and put the namespace group before each
    // name, as in XMP-dc. The error output is merged in, so a warning lands in the text that is
    // searched at the end.
    std::string const json = RunCommand("exiftool -xmp:all -struct -j -G1 '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << json;
    // Each fragment may stand anywhere in the output, so the order in which the tool lists the
    // properties does not matter.
    for (char const* expected : {
             "\"XMP-x:XMPToolkit\": \"Telvanis(TM) XMP Library ",
             "\"XMP-dc:Title\": \"Gr\xC3\xBC\xC3\x9F" "e & <Tags> \\\"quoted\\\"\"",
             "\"XMP-dc:Title-en-US\": \"Greetings\"",
             "\"XMP-dc:Creator\": [\"Ann\",\"Bob \xE2\x82\xAC\"]",
             "\"XMP-dc:Subject\": [\"one\",\"two\"]",
             "\"XMP-xmp:CreateDate\": \"2024:03:01 10:20:30+01:00\"",
             "\"XMP-xmp:Identifier\": [\"978-3-16\"]",
             "\"XMP-xmp:IdentifierScheme\": \"ISBN\"",
             "\"XMP-pdfaid:Part\": 2",
             "\"XMP-pdfaid:Conformance\": \"B\"",
             "\"XMP-pdf:Producer\": \"line1\\nline2\"",
             "\"Action\": \"created\"",
             "\"Action\": \"saved\"",
             "\"XMP-xmpMM:DocumentID\": \"uuid:1234\"",
         })
        EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
    EXPECT_EQ(json.find("Warning"), std::string::npos) << json;
}

TEST(XmpPacket, ExempiReadsWhatWeWrite)
{
    if (!HaveTool("exempi"))
        GTEST_SKIP() << "exempi missing";
    std::string const path = WriteRichPacketFile("rich_exempi.xmp");
    int status = 0;
    std::string const dump = RunCommand("exempi -X -x '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << dump;
    // The dump is the peer's own serialisation of the packet, so these fragments follow its way of
    // writing and not ours, for instance in escaping the line feed.
    for (char const* expected : {
             "<rdf:Description rdf:about=\"\"",
             "<rdf:li xml:lang=\"x-default\">Gr\xC3\xBC\xC3\x9F" "e &amp; &lt;Tags&gt; \"quoted\"</rdf:li>",
             "<rdf:li xml:lang=\"en-US\">",
             "<rdf:li>Bob \xE2\x82\xAC</rdf:li>",
             "<rdf:li>two</rdf:li>",
             "<xmp:CreateDate>2024-03-01T10:20:30+01:00</xmp:CreateDate>",
             "<rdf:value>978-3-16</rdf:value>",
             "<xmpidq:Scheme>ISBN</xmpidq:Scheme>",
             "<pdfaid:part>2</pdfaid:part>",
             "<pdf:Producer>line1&#xA;line2</pdf:Producer>",
             "<stEvt:action>saved</stEvt:action>",
             "<xmpMM:DocumentID>uuid:1234</xmpMM:DocumentID>",
         })
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;

    // The peer's own packet is read back by us without loss.
    std::string const theirs = ScratchPath("theirs.xmp");
    // The first line of the dump is dropped by sed so that only the packet text reaches the file.
    // Here the error output is discarded, because it would otherwise end up in that text.
    RunCommand("exempi -X -x '" + path + "' 2>/dev/null | sed 1d > '" + theirs + "'");
    std::string const bytes = ReadFile(theirs);
    SRead read;
    Read(read, bytes, false);
    ASSERT_TRUE(read.packet) << bytes;
    EXPECT_FALSE(read.parser.GetInformationLoss()) << read.handler.Dump();
    EXPECT_EQ(read.Text(u"http://ns.adobe.com/xap/1.0/mm/", u"DocumentID"), "uuid:1234");
    EXPECT_EQ(read.Text(u"http://www.aiim.org/pdfa/ns/id/", u"part"), "2");
}

// What the mapping finds is reported once the document is gone (the graph reports to the
// packet's context directly), and items land where their numbers say whether they come in
// order, out of order or with gaps.
TEST(XmpPacket, MappingFindingsAndItemOrderThroughTheReader)
{
    // Contains one typed value, one property given twice, a plain bag, and a sequence whose items
    // are numbered 3, 1 and 5, so that it is out of order and has gaps.
    std::string const body =
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:ex='http://ex.org/ns/'>"
        "<ex:typed rdf:datatype='http://www.w3.org/2001/XMLSchema#int'>5</ex:typed>"
        "<dc:format>a</dc:format><dc:format>b</dc:format>"
        "<dc:subject><rdf:Bag><rdf:li>one</rdf:li><rdf:li>two</rdf:li><rdf:li>three</rdf:li></rdf:Bag></dc:subject>"
        "<ex:seq><rdf:Seq><rdf:_3>c</rdf:_3><rdf:_1>a</rdf:_1><rdf:_5>e</rdf:_5></rdf:Seq></ex:seq>"
        "</rdf:Description>";
    for (bool bStrict : {false, true}) {
        SCOPED_TRACE(bStrict);
        SRead read;
        Read(read, Packet(body), bStrict);
        ASSERT_NE(read.Meta(), nullptr);
        std::vector<TPDFErrorCode> codes;
        // Keeps just the two codes of the mapping, so that any other report does not disturb the
        // check of their number and order. The typed value comes first in the body and is reported
        // first.
        for (TPDFErrorCode code : read.handler.Codes())
            if (code == 0x0A09C408u || code == 0x0A09C40Eu)
                codes.push_back(code);
        EXPECT_EQ(codes, (std::vector<TPDFErrorCode>{0x0A09C408u, 0x0A09C40Eu})) << read.handler.Dump();
        SRecord const* pRepeated = read.handler.Find(0x0A09C40Eu);
        ASSERT_NE(pRepeated, nullptr);
        EXPECT_EQ(pRepeated->Property("prefix"), "dc");
        EXPECT_EQ(pRepeated->Property("name"), "format");
        EXPECT_TRUE(read.parser.GetInformationLoss());
        EXPECT_EQ(read.Text(u"http://ex.org/ns/", u"typed"), "5");
        // Of two properties with the same name the later one wins: "a" is replaced by "b", and the
        // loss flag is set.
        EXPECT_EQ(read.Text(u"http://purl.org/dc/elements/1.1/", u"format"), "b");

        // Lists the items with a space after each and a hyphen for a position that is empty or has
        // no text.
        auto items = [&](char16_t const* ns, char16_t const* local) {
            std::string out;
            auto* pArray = dynamic_cast<XMP::CArray*>(read.Meta()->_GetProperty(read.Ns(ns), XU(local)));
            if (!pArray)
                return std::string("<none>");
            for (int i = 0; i < pArray->size(); ++i) {
                XMP::CNode* pItem = pArray->GetAt(i);
                out += (pItem && pItem->_GetTextContent() ? A(pItem->_GetTextContent()) : "-") + " ";
            }
            return out;
        };
        EXPECT_EQ(items(u"http://purl.org/dc/elements/1.1/", u"subject"), "one two three ");
        // The number in the item's name fixes its place, counted from 1: c goes to index 2, a to
        // index 0 and e to index 4. The array grows to five positions, and those at indexes 1 and
        // 3 stay empty.
        EXPECT_EQ(items(u"http://ex.org/ns/", u"seq"), "a - c - e ");
    }
}
