// Validation, repair and extension schemas on whole packets, judged by exiftool and
// exempi reading what we write.
#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmpschemavalidator.h>

#include <duzuru/core/ruvstream.h>

#include "xmpschema_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace schematest;
using XMP::CSchemaDescriptionPool;

// The bytes in "begin" are the UTF-8 byte order mark. Header and trailer stand apart so that
// Packet can wrap any body between them.
std::string const kHeader = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
std::string const kTrailer = "\n<?xpacket end=\"w\"?>";

// Puts the whole body into one rdf:Description. The namespaces are a run of xmlns attributes that
// lands inside its start tag. Both strings are inserted without escaping, so the caller must pass
// well-formed XML and declare each prefix the body uses.
std::string Packet(std::string const& namespaces, std::string const& body)
{
    return kHeader + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                     "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                     "<rdf:Description rdf:about=\"\" " +
           namespaces + ">\n" + body + "\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>" + kTrailer;
}

// Fixture for whole packets. Bytes go through Parse to a metadata tree, which is validated,
// repaired or extended, then through Write back to bytes that other tools can read. The PDF/A-2
// pool is layered over the 2005 one and both share pUris, so these members must keep their order.
// The handler collects over the whole test: its counts are totals, not those of the last call.
struct CPackets : ::testing::Test {
    RUV::CObjectPtr<XML::CUriPool> pUris = new XML::CUriPool();
    RUV::CObjectPtr<CSchemaDescriptionPool> p2005{XMP::CreateSchemas_XMP_2005_06(pUris, nullptr, false)};
    RUV::CObjectPtr<CSchemaDescriptionPool> pPdfa2{XMP::CreateSchemas_PDFA_2(pUris, p2005, true)};
    CRecordingHandler handler;

    // Parses a packet held in memory, with messages going to the fixture's handler. It returns a
    // value, which rules out ASSERT macros in here, so a failed parse is noted and null is
    // returned; callers assert the result before they use it.
    RUV::CObjectPtr<XMP::CPacket> Parse(std::string const& bytes)
    {
        RUV::CObjectPtr<RUV::CMemoryStream> pStream(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        XMP::CXmlParser parser;
        RUV::CObjectPtr<XMP::CPacket> pPacket =
            parser.ParseXml(pStream, RUV::CByteEncoding(), XMP::eConformancePDFA2, false, nullptr, pUris, &handler);
        EXPECT_TRUE(pPacket) << handler.Dump();
        return pPacket;
    }
    // Wraps the tree in a new packet and serialises that, so a tree taken from a parsed packet and
    // one built by hand are written in the same way.
    std::string Write(XMP::CMeta* pMeta)
    {
        RUV::CObjectPtr<XMP::CPacket> pPacket(new XMP::CPacket(pUris, &handler));
        pPacket->SetMetadata(pMeta);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        EXPECT_TRUE(pPacket->Serialize(pOut));
        // The stream was just written to, so it is rewound before it is read.
        pOut->Reset();
        std::string out;
        unsigned char buffer[4096];
        // Read gives the number of bytes delivered, and zero ends the loop. With full reads, 10000
        // bytes arrive as 4096, 4096 and 1808. Appending n bytes instead of the whole buffer keeps
        // stale data out of the last piece.
        for (uint64_t n; (n = pOut->Read(buffer, sizeof(buffer))) > 0;)
            out.append(reinterpret_cast<char*>(buffer), n);
        return out;
    }
    // Validates against the PDF/A-2 pool with strict values. The validator reports through the
    // context of the tree, so that context is switched to the caller's recorder for the call and
    // put back afterwards. The tests count repair reports in the fixture's handler, and validation
    // reports must not mix with them.
    bool Valid(XMP::CMeta& meta, CRecordingHandler& reports)
    {
        RUV::IErrorContext* pOld = meta.GetParentContext();
        meta.SetParentContext(&reports);
        XMP::CValidator validator;
        bool const bValid = validator.ValidateMetadata(
            meta, pPdfa2, XMP::CValidator::s_pdfa2Options | XMP::CValidator::eStrictValues, true, false);
        meta.SetParentContext(pOld);
        return bValid;
    }
    // Runs an external tool on the bytes and returns what it prints. The error stream is merged
    // in, so callers can search the text for warnings too. The path is appended in single quotes,
    // so the name must not contain one. A non-zero exit status fails the test but still returns
    // the output.
    std::string Peer(std::string const& command, std::string const& bytes, std::string const& name)
    {
        std::string const path = ScratchPath(name);
        WriteFile(path, bytes);
        int status = 0;
        std::string const out = RunCommand(command + " '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

// The PDF/A identification namespace is bound to "pdfa" here, while the repaired packet is
// expected to use "pdfaid". The namespace of "my" belongs to no schema that the packet describes.
std::string const kBrokenNamespaces =
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdfa=\"http://www.aiim.org/pdfa/ns/id/\" "
    "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:my=\"urn:private:ns#\"";
// Each kind of damage has its counterpart in the checks on the repaired packet: the plain title
// becomes an x-default alternative, the creators move from a Bag to a Seq, 20240301 is read as
// 2024:03:01 and +640 as 640. pdf:Title repeats dc:title and is dropped, pdf:Subject turns into
// dc:description, and my:thing is removed. Rating, part and conformance keep their values.
std::string const kBrokenBody = "<dc:title>Plain title</dc:title>\n"
                                "<dc:creator><rdf:Bag><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Bag></dc:creator>\n"
                                "<pdf:Title>Plain title</pdf:Title>\n"
                                "<pdf:Subject>About it</pdf:Subject>\n"
                                "<xmp:CreateDate>20240301</xmp:CreateDate>\n"
                                "<xmp:Rating>5</xmp:Rating>\n"
                                "<pdfa:part>2</pdfa:part>\n"
                                "<pdfa:conformance>B</pdfa:conformance>\n"
                                "<tiff:ImageWidth>+640</tiff:ImageWidth>\n"
                                "<my:thing>private</my:thing>";

TEST_F(CPackets, RepairMakesABrokenPacketValid)
{
    RUV::CObjectPtr<XMP::CPacket> pPacket = Parse(Packet(kBrokenNamespaces, kBrokenBody));
    ASSERT_TRUE(pPacket);
    XMP::CMeta* pMeta = pPacket->GetMetadata();

    // A recorder of its own keeps these reports apart from those of the repair. The loop asks for
    // at least one report of each code and leaves the exact number open.
    CRecordingHandler before;
    EXPECT_FALSE(Valid(*pMeta, before));
    for (TPDFErrorCode code : {0x0A09C881u, 0x0A09C883u, 0x0A09C884u, 0x0A09C887u})
        EXPECT_GT(before.Count(code), 0) << std::hex << code << "\n" << before.Dump();

    XMP::CRepair repair;
    // The repair reports to the fixture's handler, which works because Valid has restored the
    // context of the tree. The three counts below depend on that.
    RUV::CObjectPtr<XMP::CMeta> pRepaired = repair.RepairMetadata(*pMeta, pPdfa2, XMP::CRepair::iPdfaOptions, true);
    ASSERT_TRUE(pRepaired);
    EXPECT_TRUE(repair.HadInformationLoss());  // the private property is gone
    EXPECT_EQ(handler.Count(0x0A09C8C1), 1) << handler.Dump();
    EXPECT_EQ(handler.Count(0x0A0948C1), 1) << handler.Dump();  // pdf:Title, same as dc:title
    EXPECT_EQ(handler.Count(0x0A0948C2), 1) << handler.Dump();  // pdf:Subject renamed

    // The repaired tree is written and parsed again before it is judged, so the verdict covers the
    // serialised bytes as well as the tree. The second validation must be silent, not just
    // successful.
    std::string const written = Write(pRepaired);
    RUV::CObjectPtr<XMP::CPacket> pAgain = Parse(written);
    ASSERT_TRUE(pAgain);
    CRecordingHandler after;
    EXPECT_TRUE(Valid(*pAgain->GetMetadata(), after)) << after.Dump() << written;
    EXPECT_TRUE(after.m_records.empty()) << after.Dump();

    // Runs where the tool is installed. The checks above do not depend on it.
    if (HaveTool("exiftool")) {
        // The -G1 option puts the group in front of each tag name, such as XMP-dc, and the
        // expected strings rely on it to tell dc:Title from pdf:Title.
        std::string const json = Peer("exiftool -xmp:all -struct -j -G1", written, "repaired.xmp");
        for (char const* expected :
             {"\"XMP-dc:Title\": \"Plain title\"", "\"XMP-dc:Creator\": [\"Ann\",\"Bob\"]",
              "\"XMP-dc:Description\": \"About it\"", "\"XMP-xmp:CreateDate\": \"2024:03:01\"",
              "\"XMP-xmp:Rating\": 5", "\"XMP-pdfaid:Part\": 2", "\"XMP-pdfaid:Conformance\": \"B\"",
              "\"XMP-tiff:ImageWidth\": 640"})
            EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
        // "private" matches both the value and the namespace URI of the removed property. The
        // colon in "XMP-pdf:Title" keeps the search clear of the XMP-pdfaid tags.
        for (char const* gone : {"XMP-pdf:Title", "XMP-pdf:Subject", "private", "Warning"})
            EXPECT_EQ(json.find(gone), std::string::npos) << gone << "\n" << json;
    }
    if (HaveTool("exempi")) {
        // This tool prints the XML itself, so array kinds, language tags and prefixes can be seen
        // directly.
        std::string const dump = Peer("exempi -X -x", written, "repaired_exempi.xmp");
        for (char const* expected : {"<rdf:Seq>", "<rdf:li xml:lang=\"x-default\">Plain title</rdf:li>",
                                     "<pdfaid:part>2</pdfaid:part>", "<tiff:ImageWidth>640</tiff:ImageWidth>"})
            EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    }
}

// The repair must leave a conforming packet alone: no loss, no report and the same output.
TEST_F(CPackets, CleanPacketRepairsToItself)
{
    std::string const body = "<dc:format>application/pdf</dc:format>\n"
                             "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>\n"
                             "<xmp:CreateDate>2024-03-01T10:20:30+01:00</xmp:CreateDate>\n"
                             "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>";
    std::string const namespaces = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                   "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                                   "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
    RUV::CObjectPtr<XMP::CPacket> pPacket = Parse(Packet(namespaces, body));
    ASSERT_TRUE(pPacket);
    // The reference is the parsed tree as Write renders it, not the input text, so differences of
    // layout between the two do not count. It is taken before the repair runs.
    std::string const original = Write(pPacket->GetMetadata());
    XMP::CRepair repair;
    RUV::CObjectPtr<XMP::CMeta> pRepaired =
        repair.RepairMetadata(*pPacket->GetMetadata(), pPdfa2, XMP::CRepair::iPdfaOptions, true);
    EXPECT_FALSE(repair.HadInformationLoss());
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
    EXPECT_EQ(Write(pRepaired), original);
}

// Describes a private namespace within the packet that uses it, then has the packet judged by our
// validator and by other tools.
TEST_F(CPackets, WrittenExtensionSchemasAreReadByPeers)
{
    // This pool just feeds the generator. Valid is not given it, so the fx properties are judged
    // by the PDF/A-2 pool and by what the packet says about itself.
    RUV::CObjectPtr<CSchemaDescriptionPool> pInvoice(XMP::CreateSchemas_FacturX_1p0(pUris, nullptr, false));
    RUV::CObjectPtr<XMP::CMeta> pMeta(new XMP::CMeta(nullptr, pUris, &handler));
    XML::CUri* pFx = pUris->UriFromString(SU(u"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"));
    pMeta->SetPrefix(pFx, SU(u"fx"));
    pMeta->SetPropertyLiteral(pFx, SU(u"DocumentType"), SU(u"INVOICE"));
    pMeta->SetPropertyLiteral(pFx, SU(u"DocumentFileName"), SU(u"factur-x.xml"));
    pMeta->SetPropertyLiteral(pFx, SU(u"Version"), SU(u"1.0"));
    pMeta->SetPropertyLiteral(pFx, SU(u"ConformanceLevel"), SU(u"EN 16931"));
    XML::CUri* pId = pUris->UriFromString(U8(XMP::szSchemaPDFAid).c_str());
    pMeta->SetPrefix(pId, SU(u"pdfaid"));
    // The packet names part 3 while Valid uses the PDF/A-2 pool and options; the test expects this
    // combination to pass without a report.
    pMeta->SetPropertyLiteral(pId, SU(u"part"), SU(u"3"));
    pMeta->SetPropertyLiteral(pId, SU(u"conformance"), SU(u"B"));
    XMP::CSchemaXMPGenerator generator;
    // Adds the container to the same tree that holds the fx values, so one packet carries both the
    // description and the data.
    generator.GenerateXMP(pInvoice->GetCurrentSchemaMap(), pMeta);
    std::string const written = Write(pMeta);

    RUV::CObjectPtr<XMP::CPacket> pBack = Parse(written);
    ASSERT_TRUE(pBack);
    CRecordingHandler reports;
    EXPECT_TRUE(Valid(*pBack->GetMetadata(), reports)) << reports.Dump() << written;
    EXPECT_TRUE(reports.m_records.empty()) << reports.Dump();

    if (HaveTool("exiftool")) {
        std::string const json = Peer("exiftool -xmp:all -struct -j -G1", written, "invoice.xmp");
        for (char const* expected :
             {"\"NamespaceURI\": \"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\"", "\"Prefix\": \"fx\"",
              "\"Schema\": \"FACTUR-X PDFA Extension Schema\"", "\"Name\": \"DocumentType\"",
              "\"ValueType\": \"closed choice of Text\"", "\"Category\": \"external\"",
              "\"Description\": \"The version of the XML schema for the invoice data.\"",
              "\"XMP-fx:DocumentType\": \"INVOICE\""})
            EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
        EXPECT_EQ(json.find("Warning"), std::string::npos) << json;
    }
    if (HaveTool("exempi")) {
        std::string const dump = Peer("exempi -X -x", written, "invoice_exempi.xmp");
        for (char const* expected :
             {"<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>",
              "<pdfaProperty:name>ConformanceLevel</pdfaProperty:name>", "<fx:DocumentType>INVOICE</fx:DocumentType>"})
            EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    }
}

// A preferred prefix that the packet already uses for another namespace: the repaired
// packet must still be well formed and keep both namespaces apart.
TEST_F(CPackets, PreferredPrefixTakenByAnotherNamespace)
{
    // "dc" is bound to a foreign namespace and Dublin Core to "dublin". Both have a property
    // "format", so merging the two namespaces under one prefix would lose or mix up a value.
    std::string const namespaces = "xmlns:dc=\"urn:not-dublin-core#\" "
                                   "xmlns:dublin=\"http://purl.org/dc/elements/1.1/\"";
    std::string const body = "<dc:format>mine</dc:format>\n<dublin:format>application/pdf</dublin:format>";
    RUV::CObjectPtr<XMP::CPacket> pPacket = Parse(Packet(namespaces, body));
    ASSERT_TRUE(pPacket);
    XMP::CRepair repair;
    RUV::CObjectPtr<XMP::CMeta> pRepaired = repair.RepairMetadata(
        *pPacket->GetMetadata(), pPdfa2, XMP::CRepair::iPdfOptions | XMP::CRepair::eFixPrefixes, false);
    std::string const written = Write(pRepaired);
    RUV::CObjectPtr<XMP::CPacket> pAgain = Parse(written);
    ASSERT_TRUE(pAgain) << written;
    XMP::CMeta* pMeta = pAgain->GetMetadata();
    // Looks up by URI, so the test does not care which prefixes the repair chose. "mine" and
    // "application/pdf" must still be found in their own namespaces.
    EXPECT_EQ(Text(pMeta->_GetProperty(pUris->UriFromString(SU(u"urn:not-dublin-core#")), SU(u"format"))), "mine")
        << written;
    EXPECT_EQ(Text(pMeta->_GetProperty(pUris->UriFromString(SU(u"http://purl.org/dc/elements/1.1/")), SU(u"format"))),
              "application/pdf")
        << written;
    // The output is not used: Peer fails the test if the tool rejects the file.
    if (HaveTool("xmllint"))
        Peer("xmllint --noout", written, "prefixes.xmp");
}

// An extension schema written by another tool: exempi rewrites our packet and we read
// its container back.
TEST_F(CPackets, ExtensionSchemaOfAPeerIsRead)
{
    // The whole test needs the tool as the writer of the packet, so it is skipped instead of
    // shortened.
    if (!HaveTool("exempi"))
        GTEST_SKIP() << "exempi missing";
    RUV::CObjectPtr<CSchemaDescriptionPool> pOcr(XMP::CreateSchemas_OCR_1(pUris, nullptr, false));
    RUV::CObjectPtr<XMP::CMeta> pMeta(new XMP::CMeta(nullptr, pUris, &handler));
    XMP::CSchemaXMPGenerator generator;
    generator.GenerateXMP(pOcr->GetCurrentSchemaMap(), pMeta);
    std::string const path = ScratchPath("ocr.xmp");
    WriteFile(path, Write(pMeta));
    // Called directly and not through Peer, because the output is parsed as a packet: messages on
    // the error stream would end up in it and are discarded, and sed drops the first line. The
    // exit status is not looked at; unusable output shows when Parse returns null.
    std::string const theirs = RunCommand("exempi -X -x '" + path + "' 2>/dev/null | sed 1d");
    RUV::CObjectPtr<XMP::CPacket> pPacket = Parse(theirs);
    ASSERT_TRUE(pPacket) << theirs;
    // Layered over the 2005 pool, so types that the container uses without declaring them can be
    // found below. The lookup that follows goes to the map of this pool.
    RUV::CObjectPtr<CSchemaDescriptionPool> pRead(new CSchemaDescriptionPool(p2005, false));
    XMP::CSchemaParser parser;
    parser.ExtractSchemas(*pPacket->GetMetadata(), pRead);
    XMP::CSchemaDescription* pSchema =
        pRead->GetCurrentSchemaMap().GetEntry(pUris->UriFromString(U8(XMP::szSchemaOCR).c_str()));
    ASSERT_NE(pSchema, nullptr) << theirs;
    EXPECT_EQ(A(pSchema->GetName()), "Optical Character Recognition Schema");
    auto* pBarcode = dynamic_cast<XMP::CStructTypeDescription*>(pSchema->GetValueType(SU(u"Barcode")));
    ASSERT_NE(pBarcode, nullptr);
    EXPECT_EQ(pBarcode->GetFieldCount(), 5);
    EXPECT_EQ(FullName(pBarcode->GetField(SU(u"type"))->GetValueType()), "open choice of Text");
    // Checks the descriptions themselves, with pRead and the layer under it to look types up in.
    // This goes beyond the names and field counts compared above.
    XMP::CSchemaValidator schemas;
    EXPECT_TRUE(schemas.ValidateSchemas(pRead->GetCurrentSchemaMap(), pRead, &handler)) << handler.Dump();
}

} // namespace
