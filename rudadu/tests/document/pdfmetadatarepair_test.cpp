// The metadata before a save and for PDF/A: the PDF properties and the identification,
// the completed dates and producer, the media-management history (recorded once per
// save), unreadable XMP kept, and the repair that removes only what cannot be repaired;
// Ghostscript's PDF/A files keep their identification through open, change and end,
// against exiftool.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmptree.h>

#include "pdfmetadata_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

using namespace pdfmetatest;
using PDF::CDocument;
using PDF::CMetadata;
using PDF::CObjectPtr;
using PDF::CTextString;
using vorlex_test::A;
using vorlex_test::CRecordingHandler;
using vorlex_test::U;

// The pointer belongs to the string that U returns, so use the macro only as an argument within
// one full expression. A pointer kept in a variable would outlive its text.
#define WU(literal) (U(literal).c_str())

// The tests count these two codes in the recording handler. The first must stay at zero wherever
// it is counted. The second must appear when repair drops a property, and must not appear when
// there is nothing left to drop.
constexpr TPDFErrorCode c_warnInvalidXmp = 0x0341853Fu;
constexpr TPDFErrorCode c_warnRemoved = 0x0A09C8C1u;

// Gives a path in one folder that the first call creates and that later calls in the same run
// share. File names must therefore differ between tests, or one test would overwrite another's
// file.
std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("metadata-repair");
    return dir + "/" + name;
}

// A string literal converts silently to bool. With a misplaced parenthesis, as in OpenBytes(d,
// "a.pdf", PdfWith("", x), "1.4"), the version would become bUpdate = true and the file would keep
// the default version 1.7. The deleted overload is the better match for a literal, so such a call
// does not compile.
void OpenBytes(CDocument& document, std::string const& name, std::string const& bytes, char const*) = delete;
void OpenBytes(CDocument& document, std::string const& name, std::string const& bytes, bool bUpdate = false)
{
    // The ASSERT_TRUE in OpenWritten leaves only that function. A failed open is reported with its
    // path, while the calling test goes on with its next line.
    OpenWritten(document, Scratch(name), bytes, bUpdate);
}

// Null when there is no packet. It asks with false, as Property does, because the tests rely on
// such a look not creating a packet: one of them expects null even after an update.
XMP::CMeta* Meta(CMetadata& metadata)
{
    XMP::CPacket* pPacket = metadata.GetXmp(false);
    return pPacket ? pPacket->GetMetadata() : nullptr;
}

std::string Text(CMetadata& metadata, XMP::TPredefinedSchema eSchema, char16_t const* szName)
{
    XMP::CNode* pNode = Property(metadata, eSchema, szName);
    return pNode ? A(pNode->_GetTextContent()) : "<none>";
}

std::string Field(XMP::CNode* pStructure, char16_t const* szName)
{
    auto* p = dynamic_cast<XMP::CStructure*>(pStructure);
    if (!p)
        return "<none>";
    // The fields of an event live in the resource event namespace, not in that of the History
    // property. The schema is looked up through the structure's own meta object.
    XMP::CNode* pField =
        p->_GetProperty(p->GetMetaObject()->GetPredefinedSchema(XMP::eFSchemaResourceEvent), WU(szName));
    return pField ? A(pField->_GetTextContent()) : "<none>";
}

// Null when the property is missing and also when it exists but is not an array, so tests that go
// on to index it assert on the pointer first.
XMP::CArray* History(CMetadata& metadata)
{
    return dynamic_cast<XMP::CArray*>(Property(metadata, XMP::eSchemaXMPMediaManagement, u"History"));
}

TEST(MetadataFinalize, PdfPropertiesAndIdentification)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "pdfa1a.pdf",
              PdfWith("", Packet("<pdfaid:part>9</pdfaid:part><pdfaid:amd>2005</pdfaid:amd><pdfaid:corr>1</pdfaid:corr>"),
                      "1.4"));
    // The compliance has to be set before the update, which writes the identification from the
    // document's compliance and not from what the packet claimed. ePDFA1a becomes part 1 and
    // conformance A.
    document.SetCompliance(ePDFA1a);
    CMetadata& metadata = *document.GetMetadata();
    EXPECT_TRUE(metadata.UpdatePdfProperties());
    EXPECT_EQ(Text(metadata, XMP::eSchemaPDFAid, u"part"), "1");
    EXPECT_EQ(Text(metadata, XMP::eSchemaPDFAid, u"conformance"), "A");
    EXPECT_EQ(Text(metadata, XMP::eSchemaPDFAid, u"amd"), "<none>");
    EXPECT_EQ(Text(metadata, XMP::eSchemaPDFAid, u"corr"), "<none>");
    EXPECT_EQ(Text(metadata, XMP::eSchemaPDF, u"PDFVersion"), "1.4");
    EXPECT_EQ(Text(metadata, XMP::eSchemaDublinCore, u"format"), "application/pdf");
    XMP::CMeta* pMeta = Meta(metadata);
    EXPECT_EQ(A(pMeta->GetPrefix(pMeta->GetPredefinedSchema(XMP::eSchemaPDFAid))), "pdfaid");

    // A plain document loses the identification and names its version.
    document.SetCompliance(ePDF17);
    EXPECT_TRUE(metadata.UpdatePdfProperties());
    for (char16_t const* sz : {u"part", u"conformance", u"amd", u"corr"})
        EXPECT_EQ(Property(metadata, XMP::eSchemaPDFAid, sz), nullptr);
    // The file was written with version 1.4, so 1.7 here comes from the compliance that was just
    // set, not from the file's header.
    EXPECT_EQ(Text(metadata, XMP::eSchemaPDF, u"PDFVersion"), "1.7");

    // Without a packet a plain document gets none; PDF 2.0 does.
    CDocument plain(&handler);
    OpenBytes(plain, "plain.pdf", PdfWith("/Title (t)", ""));
    EXPECT_TRUE(plain.GetMetadata()->UpdatePdfProperties());
    // The update still returns true: having no packet to write to is not a failure for a plain
    // document.
    EXPECT_EQ(plain.GetMetadata()->GetXmp(false), nullptr);
    CDocument pdf20(&handler);
    OpenBytes(pdf20, "pdf20.pdf", PdfWith("/Title (t)", "", "2.0"));
    EXPECT_TRUE(pdf20.GetMetadata()->UpdatePdfProperties());
    EXPECT_EQ(Text(*pdf20.GetMetadata(), XMP::eSchemaPDF, u"PDFVersion"), "2.0");
    // Info's title moved to XMP: PDF 2.0 keeps only the dates in Info.
    EXPECT_EQ(Title(*pdf20.GetMetadata()), "t");
    // An index of -1 means that the key is absent. The getter above still answers "t", so the
    // title was moved and not lost.
    EXPECT_EQ(pdf20.GetMetadata()->GetInfo(false)->GetIndex("Title"), -1);
}

TEST(MetadataFinalize, DatesAndProducer)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "dates.pdf", PdfWith("/Producer (Maker)", Packet(""), "1.7"));
    CMetadata& metadata = *document.GetMetadata();
    // Taken before Finalize so that the completed date can be checked against a window instead of
    // one exact value. One second of tolerance on both sides absorbs rounding: with before = 100,
    // a result of 99 still passes.
    time_t const before = std::time(nullptr);
    EXPECT_TRUE(metadata.Finalize());
    PDF::CDate modified;
    ASSERT_TRUE(metadata.GetModDate(modified));
    long long const nNow = modified.GetTime().GetSeconds();
    EXPECT_GE(nNow + 1, static_cast<long long>(before));
    EXPECT_LE(nNow, static_cast<long long>(std::time(nullptr)) + 1);
    // The completed date must state its offset from UTC.
    EXPECT_TRUE(modified.fieldMask & RUV::CDate::eFieldOffsetHours);
    PDF::CDate metadataDate;
    ASSERT_TRUE(Property(metadata, XMP::eSchemaXMPBasic, u"MetadataDate")->_GetDateContent(&metadataDate));
    // Compares moments, not texts, so both dates must name the same second but may be written
    // differently.
    EXPECT_EQ(metadataDate.GetTime(), modified.GetTime());
    PDF::CDate created;
    // A missing creation date is left missing, because m_bCompleteCreationDate was not set on this
    // metadata. The second half of the test sets it.
    EXPECT_FALSE(metadata.GetCreationDate(created));
    EXPECT_EQ(Title(metadata), "<none>");
    EXPECT_EQ(Producer(metadata), "Maker");

    // An existing modification date stays; the creation date is completed on request.
    CDocument dated(&handler);
    OpenBytes(dated, "dated.pdf", PdfWith("/ModDate (D:20200102030405Z)", Packet(""), "1.7"));
    CMetadata& other = *dated.GetMetadata();
    // Must be set before Finalize, which reads it. Both missing dates then take the existing
    // modification date, 2020-01-02T03:04:05Z, and not the current time.
    other.m_bCompleteCreationDate = true;
    EXPECT_TRUE(other.Finalize());
    EXPECT_EQ(Text(other, XMP::eSchemaXMPBasic, u"MetadataDate"), "2020-01-02T03:04:05Z");
    EXPECT_EQ(Text(other, XMP::eSchemaXMPBasic, u"CreateDate"), "2020-01-02T03:04:05Z");
    ASSERT_TRUE(other.GetCreationDate(created));
    EXPECT_EQ(DateText(true, created), "2020-01-02T03:04:05Z");
}

// Added events wait in the metadata until Finalize writes them to the History array. The three
// blocks differ in what decides the outcome: a PDF/A identification, a packet without media
// management, and a packet that already has it.
TEST(MetadataFinalize, HistoryEvents)
{
    CRecordingHandler handler;
    // PDF/A: an event without parameters gets the placeholder text.
    {
        CDocument document(&handler);
        // The fixed date and producer make the event predictable: "when" is taken from the
        // modification date and "softwareAgent" from the producer, so neither depends on the clock
        // or on the library's own name.
        OpenBytes(document, "history-pdfa.pdf",
                  PdfWith("/ModDate (D:20200102030405Z) /Producer (Maker 1.0)", Packet(PdfaId(2, 'B'))));
        CMetadata& metadata = *document.GetMetadata();
        // Parts 2 and 3 read the dates and the producer from XMP, where ending the
        // document first brings them.
        metadata.Harmonize();
        metadata.AddHistoryEvent(WU(u"converted"), nullptr);
        EXPECT_TRUE(metadata.Finalize());
        XMP::CArray* pHistory = History(metadata);
        ASSERT_NE(pHistory, nullptr);
        ASSERT_EQ(pHistory->size(), 1);
        EXPECT_EQ(Field(pHistory->GetAt(0), u"action"), "converted");
        EXPECT_EQ(Field(pHistory->GetAt(0), u"parameters"), "No additional information provided");
        EXPECT_EQ(Field(pHistory->GetAt(0), u"softwareAgent"), "Maker 1.0");
        EXPECT_EQ(Field(pHistory->GetAt(0), u"when"), "2020-01-02T03:04:05Z");
        // The event must name the instance that this save produced, so its identifier has to match
        // the one now in the packet.
        EXPECT_EQ(Field(pHistory->GetAt(0), u"instanceID"), Text(metadata, XMP::eSchemaXMPMediaManagement, u"InstanceID"));
    }
    // A plain document without media management gets none.
    {
        CDocument document(&handler);
        // The packet exists but holds no xmpMM property. The waiting event is dropped, and
        // Finalize still succeeds without creating either a history or an instance identifier.
        OpenBytes(document, "history-plain.pdf", PdfWith("", Packet("<dc:format>application/pdf</dc:format>")));
        CMetadata& metadata = *document.GetMetadata();
        metadata.AddHistoryEvent(WU(u"edited"), WU(u"once"));
        EXPECT_TRUE(metadata.Finalize());
        EXPECT_EQ(Property(metadata, XMP::eSchemaXMPMediaManagement, u"History"), nullptr);
        EXPECT_EQ(Property(metadata, XMP::eSchemaXMPMediaManagement, u"InstanceID"), nullptr);
    }
    // Three events: only the last makes a new instance; the post event comes last.
    {
        CDocument document(&handler);
        // The old InstanceID and the empty History sequence are what make this plain document one
        // with media management, so here the events are recorded.
        OpenBytes(document, "history-three.pdf",
                  PdfWith("/ModDate (D:20200102030405Z)",
                          Packet("<xmpMM:InstanceID>uuid:old</xmpMM:InstanceID><xmpMM:History><rdf:Seq/></xmpMM:History>")));
        CMetadata& metadata = *document.GetMetadata();
        // Added first on purpose: it still ends up at index 2, behind the two ordinary events, so
        // the position comes from the kind of event and not from the order of the calls.
        metadata.AddHistoryPostEvent(WU(u"signed"), nullptr);
        metadata.AddHistoryEvent(WU(u"first"), WU(u"p1"));
        metadata.AddHistoryEvent(WU(u"second"), nullptr);
        EXPECT_TRUE(metadata.Finalize());
        XMP::CArray* pHistory = History(metadata);
        ASSERT_NE(pHistory, nullptr);
        ASSERT_EQ(pHistory->size(), 3);
        EXPECT_EQ(Field(pHistory->GetAt(0), u"action"), "first");
        EXPECT_EQ(Field(pHistory->GetAt(0), u"parameters"), "p1");
        EXPECT_EQ(Field(pHistory->GetAt(1), u"action"), "second");
        // Outside PDF/A, null parameters leave the field out. The placeholder text of the first
        // block is written for PDF/A only.
        EXPECT_EQ(Field(pHistory->GetAt(1), u"parameters"), "<none>");
        EXPECT_EQ(Field(pHistory->GetAt(2), u"action"), "signed");
        // One save makes one new instance, so the earlier events of that save carry no identifier.
        // Only the last one does, and the packet's "uuid:old" is replaced.
        EXPECT_EQ(Field(pHistory->GetAt(0), u"instanceID"), "<none>");
        EXPECT_EQ(Field(pHistory->GetAt(1), u"instanceID"), "<none>");
        EXPECT_NE(Field(pHistory->GetAt(2), u"instanceID"), "<none>");
        EXPECT_NE(Text(metadata, XMP::eSchemaXMPMediaManagement, u"InstanceID"), "uuid:old");

        // Finalised again, as a document ended twice is: no event is recorded twice.
        EXPECT_TRUE(metadata.Finalize());
        EXPECT_EQ(History(metadata)->size(), 3);
        // The list of waiting events was emptied by the earlier save but still accepts new ones.
        // The new event is appended behind the existing three, at index 3.
        metadata.AddHistoryEvent(WU(u"third"), nullptr);
        EXPECT_TRUE(metadata.Finalize());
        ASSERT_EQ(History(metadata)->size(), 4);
        EXPECT_EQ(Field(History(metadata)->GetAt(3), u"action"), "third");
    }
}

TEST(MetadataFinalize, DocumentEndedTwiceRecordsEachEventOnce)
{
    if (!vorlex_test::HaveTool("exiftool") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "exiftool or qpdf missing";
    std::string const path = Scratch("ended-twice.pdf");
    CRecordingHandler handler;
    {
        // The inner scope closes and destroys the document before qpdf and exiftool read the file
        // from disk.
        CDocument document(&handler);
        document.SetCompliance(ePDFA2b);
        ASSERT_TRUE(document.Create(NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                    PDF::CString(), false));
        AddPage(document);
        document.GetMetadata()->AddHistoryEvent(WU(u"created"), WU(u"by the test"));
        ASSERT_TRUE(document.EndDocument());
        // The second call must succeed and must not write the event again.
        ASSERT_TRUE(document.EndDocument());
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    std::string out;
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    auto const exif = Exif(path);
    // exiftool joins the entries of a list with commas, so an event recorded twice would read
    // "created, created" and fail this comparison.
    EXPECT_EQ(Tag(exif, "[XMP-xmpMM] HistoryAction"), "created");
    EXPECT_EQ(Tag(exif, "[XMP-xmpMM] HistoryParameters"), "by the test");
}

TEST(MetadataFinalize, UnreadableXmpOfAPlainFileIsKept)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    // Not well-formed: the last tag is never finished and nothing is closed. No packet can be
    // built from it, which is why GetXmp gives null below.
    std::string const broken = "<x:xmpmeta><rdf:RDF><unclosed";
    std::string const path = Scratch("unreadable.pdf");
    vorlex_test::WriteFile(path, PdfWith("/Title (Kept)", broken, "1.6"));
    CRecordingHandler handler;
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(ReadWriteStream(path).get(), CTextString(), true));
        EXPECT_EQ(document.GetMetadata()->GetXmp(false), nullptr);
        // With no readable packet the new title can only reach Info. The reopened file shows both
        // sides: the getter returns "Changed" while the stream is untouched.
        document.GetMetadata()->SetTitle(WU(u"Changed"), CMetadata::eSetDefault);
        document.SetModified();
        ASSERT_TRUE(document.Flush()) << handler.Dump();
        ASSERT_TRUE(document.Close());
    }
    std::string out;
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    CObjectPtr const pMetadata = document.GetCatalog()->GetEntry("Metadata");
    ASSERT_TRUE(pMetadata->IsStream());
    // Compares the decoded stream byte for byte, so even a repaired or reformatted packet would
    // fail. A plain document's unreadable XMP must survive an update as it was.
    EXPECT_EQ(Bytes(pMetadata->GetDecodedStream().get()), broken);
    EXPECT_EQ(Title(*document.GetMetadata()), "Changed");
}

// --- Repair ------------------------------------------------------------------------------

TEST(MetadataRepair, PDFA1JoinsTheAuthors)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "authors.pdf",
              PdfWith("", Packet(PdfaId(1, 'B') +
                                 "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li><rdf:li>Cy</rdf:li>"
                                 "</rdf:Seq></dc:creator>"),
                      "1.4"));
    // The rule tested here depends on PDF/A-1, so the claim read from the packet is checked before
    // the repair.
    ASSERT_EQ(document.GetClaimedCompliance(), ePDFA1b);
    CMetadata& metadata = *document.GetMetadata();
    EXPECT_TRUE(metadata.Repair()) << handler.Dump();
    auto* pCreator = dynamic_cast<XMP::CSeq*>(Property(metadata, XMP::eSchemaDublinCore, u"creator"));
    ASSERT_NE(pCreator, nullptr) << handler.Dump();
    // The three entries become one, joined with a comma and a space, and the property stays a
    // sequence. No name is lost, so the repair needs no removal.
    ASSERT_EQ(pCreator->size(), 1);
    EXPECT_EQ(A(pCreator->GetAt(0)->_GetTextContent()), "Ann, Bob, Cy");
    EXPECT_EQ(handler.Count(c_warnInvalidXmp), 0) << handler.Dump();
}

// A Factur-X extension schema whose description of one property lacks its required
// pdfaProperty:description, with the four invoice properties.
std::string InvoiceXmp()
{
    // Builds one entry of the schema's property list. parseType="Resource" makes the list item a
    // structure with the pdfaProperty fields in it. With bDescribed false only the description
    // field is left out, and the name, type and category remain.
    auto property = [](char const* szName, bool bDescribed) {
        return std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + szName +
               "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
               "<pdfaProperty:category>external</pdfaProperty:category>" +
               (bDescribed ? "<pdfaProperty:description>The invoice's " + std::string(szName) + "</pdfaProperty:description>"
                           : std::string()) +
               "</rdf:li>";
    };
    // The fx properties declare their namespace themselves, since Packet declares only the usual
    // ones. The title at the end has nothing to do with the invoice and shows whether the repair
    // leaves unrelated properties alone.
    return Packet(PdfaId(3, 'B') +
                  "<pdfaExtension:schemas xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
                  "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
                  "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"><rdf:Bag>"
                  "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>"
                  "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>"
                  "<pdfaSchema:prefix>fx</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>" +
                  property("DocumentFileName", true) + property("DocumentType", true) + property("Version", true) +
                  property("ConformanceLevel", false) +
                  "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>"
                  "<fx:DocumentFileName xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">factur-x.xml"
                  "</fx:DocumentFileName>"
                  "<fx:DocumentType xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">INVOICE</fx:DocumentType>"
                  "<fx:Version xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">1.0</fx:Version>"
                  "<fx:ConformanceLevel xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">BASIC"
                  "</fx:ConformanceLevel>"
                  "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Invoice 42</rdf:li></rdf:Alt></dc:title>");
}

// One faulty description must cost only the property it belongs to. Dropping the whole extension
// schema would leave the other three invoice properties undescribed, and dropping the packet would
// also lose the title and the identification.
TEST(MetadataRepair, PDFARemovesOnlyWhatCannotBeRepaired)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "invoice.pdf", PdfWith("", InvoiceXmp(), "1.7"));
    ASSERT_EQ(document.GetClaimedCompliance(), ePDFA3b);
    CMetadata& metadata = *document.GetMetadata();
    EXPECT_TRUE(metadata.Repair());
    ASSERT_NE(metadata.GetXmp(false), nullptr) << handler.Dump();
    EXPECT_EQ(handler.Count(c_warnInvalidXmp), 0) << handler.Dump();
    // Repair returns true although something was removed, so the loss has to be asked for
    // separately.
    EXPECT_TRUE(metadata.HadInformationLoss());
    XMP::CMeta* pMeta = Meta(metadata);
    // Properties are looked up by a URI object, not by text, and this one comes from the namespace
    // pool of the same metadata that is searched.
    XML::CUri* pFx = pMeta->GetNamespacePool()->UriRefFromString(WU(u"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"));
    // The described invoice properties and the rest of the packet stay.
    EXPECT_NE(pMeta->_GetProperty(pFx, WU(u"DocumentFileName")), nullptr) << handler.Dump();
    EXPECT_NE(pMeta->_GetProperty(pFx, WU(u"DocumentType")), nullptr);
    EXPECT_NE(pMeta->_GetProperty(pFx, WU(u"Version")), nullptr);
    // ConformanceLevel is the one property whose description was incomplete, so it goes together
    // with its value "BASIC".
    EXPECT_EQ(pMeta->_GetProperty(pFx, WU(u"ConformanceLevel")), nullptr);
    EXPECT_EQ(Title(metadata), "Invoice 42");
    EXPECT_EQ(Text(metadata, XMP::eSchemaPDFAid, u"part"), "3");
    EXPECT_GE(handler.Count(c_warnRemoved), 1) << handler.Dump();

    // What remains validates: repairing again changes nothing more.
    handler.m_records.clear();
    EXPECT_TRUE(metadata.Repair());
    EXPECT_EQ(handler.Count(c_warnRemoved), 0) << handler.Dump();
    EXPECT_NE(pMeta, nullptr);
}

TEST(MetadataRepair, PDFADescribesTheUniversalAccessIdentification)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "pdfua.pdf", PdfWith("", Packet(PdfaId(2, 'A') + "<pdfuaid:part>1</pdfuaid:part>")));
    CMetadata& metadata = *document.GetMetadata();
    EXPECT_TRUE(metadata.GetAccessible());
    EXPECT_TRUE(metadata.Repair());
    // pdfuaid is no PDF/A schema: its description joined the metadata, so it stays.
    EXPECT_TRUE(metadata.GetAccessible()) << handler.Dump();
    EXPECT_EQ(handler.Count(c_warnRemoved), 0) << handler.Dump();
    std::string const bytes = Bytes(metadata.GetXmpStream(false));
    // The closing tag is part of the searched text on purpose. Packet already declares the same
    // URI as a namespace, so the bare URI would be found without any repair. With the tag, only an
    // extension schema entry matches.
    EXPECT_NE(bytes.find("http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>"), std::string::npos) << bytes;

    // Outside PDF/A nothing is added.
    CDocument plain(&handler);
    OpenBytes(plain, "pdfua-plain.pdf", PdfWith("", Packet("<pdfuaid:part>1</pdfuaid:part>")));
    EXPECT_TRUE(plain.GetMetadata()->Repair());
    // Packet does not declare the pdfaExtension prefix, so finding the word anywhere would mean
    // that the repair had added a description.
    EXPECT_EQ(Bytes(plain.GetMetadata()->GetXmpStream(false)).find("pdfaExtension"), std::string::npos);
    EXPECT_TRUE(plain.GetMetadata()->GetAccessible());
}

TEST(MetadataRepair, PlainDocumentKeepsUndescribedProperties)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    // Two oddities that PDF/A and plain documents treat differently or alike: a property in a
    // namespace without a description, which must stay here, and a title written as plain text
    // where a language alternative is expected.
    OpenBytes(document, "plain-repair.pdf",
              PdfWith("/Author (Info author)", Packet("<my:Thing xmlns:my=\"http://example.com/my/\">kept</my:Thing>"
                                                      "<dc:title>not an alternative</dc:title>")));
    CMetadata& metadata = *document.GetMetadata();
    EXPECT_TRUE(metadata.Repair());
    XMP::CMeta* pMeta = Meta(metadata);
    ASSERT_NE(pMeta, nullptr);
    EXPECT_NE(pMeta->_GetProperty(pMeta->GetNamespacePool()->UriRefFromString(WU(u"http://example.com/my/")),
                                  WU(u"Thing")),
              nullptr);
    // A plain title was wrapped into a language alternative.
    EXPECT_NE(dynamic_cast<XMP::CAlt*>(Property(metadata, XMP::eSchemaDublinCore, u"title")), nullptr);
    EXPECT_EQ(Title(metadata), "not an alternative");
    // The author is only in Info, and the repair must not make it unreachable through the getter.
    EXPECT_EQ(Author(metadata), "Info author");
}

// --- Ghostscript's PDF/A files ------------------------------------------------------------

TEST(MetadataPDFA, GhostscriptFilesKeepTheirIdentification)
{
    // GTEST_SKIP returns from the test, so the first missing tool ends it as skipped, not failed.
    for (char const* tool : {"gs", "exiftool", "qpdf"})
        if (!vorlex_test::HaveTool(tool))
            GTEST_SKIP() << tool << " missing";
    for (int nPart : {1, 2, 3}) {
        SCOPED_TRACE(nPart);
        std::string const path = Scratch("gs-pdfa-" + std::to_string(nPart) + ".pdf");
        std::string out;
        ASSERT_EQ(GhostscriptPDFA(path, nPart, &out), 0) << out;
        // Has to be read before the document is opened, since the update below writes to the same
        // path and the original values would be gone.
        auto const before = Exif(path);
        CRecordingHandler handler;
        {
            CDocument document(&handler);
            ASSERT_TRUE(document.Open(ReadWriteStream(path).get(), CTextString(), true));
            CMetadata& metadata = *document.GetMetadata();
            metadata.SetTitle(WU(u"Changed by the test"), CMetadata::eSetDefault);
            metadata.Repair();
            document.SetModified();
            ASSERT_TRUE(document.Flush()) << handler.Dump();
            ASSERT_TRUE(document.Close());
        }
        ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        auto const after = Exif(path);
        EXPECT_EQ(Tag(after, "[XMP-pdfaid] Part"), Tag(before, "[XMP-pdfaid] Part"));
        EXPECT_EQ(Tag(after, "[XMP-pdfaid] Conformance"), Tag(before, "[XMP-pdfaid] Conformance"));
        EXPECT_EQ(Tag(after, "[XMP-pdfaid] Part"), std::to_string(nPart));
        // The title has to arrive in both places, XMP and Info, so that readers of either one see
        // the same text.
        EXPECT_EQ(Tag(after, "[XMP-dc] Title"), "Changed by the test");
        EXPECT_EQ(Tag(after, "[PDF] Title"), "Changed by the test");
        EXPECT_EQ(Tag(after, "[XMP-xmp] CreatorTool"), Tag(before, "[XMP-xmp] CreatorTool"));
        EXPECT_EQ(Tag(after, "[XMP-xmp] CreateDate"), Tag(before, "[XMP-xmp] CreateDate"));
        EXPECT_EQ(handler.Count(c_warnInvalidXmp), 0) << handler.Dump();
        CDocument reopened(&handler);
        ASSERT_TRUE(reopened.Open(ReadStream(path).get(), CTextString(), false));
        // Reads the file back with the library too, so the identification is confirmed by its own
        // parser and not only by exiftool.
        EXPECT_TRUE(reopened.GetCompliance().IsPDFA());
        EXPECT_EQ(reopened.GetCompliance().GetPDFAPart(), nPart);
    }
}

} // namespace
