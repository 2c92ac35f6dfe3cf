// The document metadata: the getters against exiftool on files whose Info and XMP
// disagree, Info after ending against pdfinfo and the packet against xmllint and exempi,
// set-then-read round trips per PDF version and PDF/A part checked by qpdf, and the rules
// of the setters, of harmonising and of storing the packet.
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

// The pointer comes from c_str() on the result of U, so use it only inside the call it is written
// in. Text that must live longer is held in a U16, as the round-trip test does.
#define WU(literal) (U(literal).c_str())

// The code the handler records when harmonising removes an XMP value; the test on invalid dates
// expects exactly one such record and checks its text.
constexpr TPDFErrorCode c_warnRemoved = 0x0A09C8C1u;

std::string Scratch(std::string const& name)
{
    // Being a static local, the folder is made on the first call and shared by all tests in the
    // process. File names must therefore differ between tests and between cases of a loop, or one
    // would overwrite the other's file.
    static std::string const dir = vorlex_test::NewScratchFolder("metadata");
    return dir + "/" + name;
}

// Tests that compare with the command line tools call this first and skip as a whole if a single
// tool is missing, even one they do not use themselves. The tests of the setters and of
// harmonising run without the tools.
bool HavePeers()
{
    for (char const* tool : {"exiftool", "pdfinfo", "qpdf", "xmllint", "exempi"})
        if (!vorlex_test::HaveTool(tool))
            return false;
    return true;
}

// Opens the bytes (written to a scratch file) for reading.
void OpenBytes(CDocument& document, std::string const& name, std::string const& bytes, char const*) = delete;
// The deleted overload catches a string literal in fourth place: a pointer converts to bool, so
// the text would otherwise be dropped and the file opened with bUpdate true.
void OpenBytes(CDocument& document, std::string const& name, std::string const& bytes, bool bUpdate = false)
{
    OpenWritten(document, Scratch(name), bytes, bUpdate);
}

// A new document of the compliance on a memory stream.
void CreateDocument(CDocument& document, TPDFCompliance compliance, PDF::CByteStreamPtr const& pOutput = nullptr)
{
    document.SetCompliance(compliance);
    // ASSERT_TRUE leaves only this helper, which is why it returns void. The calling test is
    // marked as failed but goes on with a document that was not created.
    ASSERT_TRUE(document.Create(pOutput ? pOutput : PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(),
                                CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
}

// A literal's text, an alternative's x-default text, an array's items joined by "|".
std::string Value(CMetadata& metadata, XMP::TPredefinedSchema eSchema, char16_t const* szName)
{
    XMP::CNode* pNode = Property(metadata, eSchema, szName);
    if (!pNode)
        return "<none>";
    // The alternative is tested before the array. If a CAlt is also a CArray, the other order
    // would join the texts of all languages instead of picking the x-default one.
    if (auto* pAlt = dynamic_cast<XMP::CAlt*>(pNode)) {
        unsigned short const* sz = pAlt->_GetTextForLang(WU(u"x-default"));
        return sz ? vorlex_test::Utf8(sz) : "<no x-default>";
    }
    if (auto* pArray = dynamic_cast<XMP::CArray*>(pNode)) {
        std::string joined;
        // The separator goes before each item but the first, so the items one, two, three give
        // "one|two|three" and an array without items gives "".
        for (int i = 0; i < pArray->size(); ++i)
            joined += (i ? "|" : "") + vorlex_test::Utf8(pArray->GetAt(i)->_GetTextContent());
        return joined;
    }
    return vorlex_test::Utf8(pNode->_GetTextContent());
}

// The Info entry's text, a name's text with a slash, or "<none>".
std::string InfoValue(CMetadata& metadata, char const* szKey)
{
    CObjectPtr const pValue = metadata.GetInfo(false)->GetEntry(szKey);
    // The slash keeps a name apart from a string with the same letters: /True gives "/True", while
    // (True) gives "True".
    if (pValue->IsName())
        return std::string("/") + pValue->GetName();
    // The tests rely on this branch for absent entries: what GetEntry returns for them is neither
    // a name nor a string.
    if (!pValue->IsString())
        return "<none>";
    CTextString const text(pValue->GetStringValue());
    return text.GetUnicode() ? vorlex_test::Utf8(text.GetUnicode()) : "";
}

// The packet leaves out dc:description and xmp:ModifyDate on purpose of the tests: there Info has
// to answer. The creator has two items, to show which of them the getters and Info use, and the
// creation date has an offset, to show that it is kept.
std::string const c_disagreeingXmp = Packet(
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">XMP title</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>XMP A</rdf:li><rdf:li>XMP B</rdf:li></rdf:Seq></dc:creator>"
    "<xmp:CreatorTool>XMP tool</xmp:CreatorTool>"
    "<xmp:CreateDate>2024-03-01T10:20:30+01:00</xmp:CreateDate>"
    "<pdf:Keywords>one, two; three</pdf:Keywords>"
    "<pdf:Producer>XMP producer</pdf:Producer>"
    "<pdf:Trapped>False</pdf:Trapped>");
// Each value shared with the packet differs from it, so a result tells which side it came from.
// Keywords is absent here and can only come from XMP, while Subject and ModDate can only come from
// Info.
std::string const c_disagreeingInfo =
    "/Title (Info title) /Author (Info author) /Subject (Info subject) /Creator (Info tool) "
    "/Producer (Info producer) /CreationDate (D:20230101000000Z) /ModDate (D:20230202000000Z) /Trapped /True";

TEST(Metadata, GettersAgainstExiftool)
{
    if (!HavePeers())
        GTEST_SKIP() << "exiftool, pdfinfo, qpdf, xmllint or exempi missing";
    std::string const path = Scratch("disagree.pdf");
    vorlex_test::WriteFile(path, PdfWith(c_disagreeingInfo, c_disagreeingXmp));
    auto const exif = Exif(path);
    // The fixture disagrees as meant: exiftool's [PDF] group is Info, [XMP-*] the packet.
    ASSERT_EQ(Tag(exif, "[PDF] Title"), "Info title");
    ASSERT_EQ(Tag(exif, "[XMP-dc] Title"), "XMP title");

    // The handler is declared before the document that holds its address, so it is destroyed after
    // it. The other tests keep the same order.
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    CMetadata const& metadata = *document.GetMetadata();
    // XMP wins where it has the property; Info answers where it has none.
    EXPECT_EQ(Title(metadata), Tag(exif, "[XMP-dc] Title"));
    // exiftool joins the items of the sequence with a comma, while the getter returns the first
    // item alone. Adding the second one gives "XMP A, XMP B" on both sides.
    EXPECT_EQ(Author(metadata) + ", XMP B", Tag(exif, "[XMP-dc] Creator"));
    EXPECT_EQ(Subject(metadata), Tag(exif, "[PDF] Subject"));
    EXPECT_EQ(Creator(metadata), Tag(exif, "[XMP-xmp] CreatorTool"));
    EXPECT_EQ(Producer(metadata), Tag(exif, "[XMP-pdf] Producer"));
    EXPECT_EQ(Keywords(metadata), Tag(exif, "[XMP-pdf] Keywords"));
    PDF::CDate date;
    EXPECT_TRUE(metadata.GetCreationDate(date));
    // The library's date and exiftool's are each compared with a literal, because they are written
    // differently: dashes and a T here, colons and a blank there.
    EXPECT_EQ(DateText(true, date), "2024-03-01T10:20:30+01:00");
    EXPECT_EQ(Tag(exif, "[XMP-xmp] CreateDate"), "2024:03:01 10:20:30+01:00");
    EXPECT_TRUE(metadata.GetModDate(date));
    EXPECT_EQ(Tag(exif, "[PDF] ModifyDate"), "2023:02:02 00:00:00Z");
    EXPECT_EQ(DateText(true, date), "2023-02-02T00:00:00Z");
    // It starts as true, which is also what Info says, so the false expected below can only have
    // been read from the packet.
    bool bTrapped = true;
    EXPECT_TRUE(metadata.GetTrapped(bTrapped));
    EXPECT_FALSE(bTrapped);
    EXPECT_EQ(Tag(exif, "[XMP-pdf] Trapped"), "False");
    EXPECT_EQ(InfoEntry(metadata, u"Title"), Tag(exif, "[PDF] Title"));
    // Reading a file whose Info and XMP disagree reports nothing to the handler.
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
}

TEST(Metadata, EndingBringsInfoInStepAgainstPdfinfoXmllintAndExempi)
{
    if (!HavePeers())
        GTEST_SKIP() << "exiftool, pdfinfo, qpdf, xmllint or exempi missing";
    std::string const path = Scratch("disagree-ended.pdf");
    vorlex_test::WriteFile(path, PdfWith(c_disagreeingInfo, c_disagreeingXmp));
    {
        // The block ends the document and its stream before the tools read the same path.
        CRecordingHandler handler;
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(ReadWriteStream(path).get(), CTextString(), true));
        // No setter is called. The document is only marked as changed, so the values found in Info
        // below are the work of ending alone.
        document.SetModified();
        ASSERT_TRUE(document.Flush()) << handler.Dump();
        ASSERT_TRUE(document.Close());
    }
    std::string out;
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    std::string const info = RunCommand("pdfinfo -isodates " + ShellQuote(path));
    EXPECT_EQ(Field(info, "Title"), "XMP title") << info;
    // Info has a single string for the author, and it gets the first item of the sequence, the
    // same one the getter returns.
    EXPECT_EQ(Field(info, "Author"), "XMP A");
    // Info's subject went to XMP and came back.
    EXPECT_EQ(Field(info, "Subject"), "Info subject");
    EXPECT_EQ(Field(info, "Creator"), "XMP tool");
    EXPECT_EQ(Field(info, "Producer"), "XMP producer");
    EXPECT_EQ(Field(info, "Keywords"), "one, two; three");
    // pdfinfo writes an offset of whole hours without the minutes, hence +01 where the packet has
    // +01:00.
    EXPECT_EQ(Field(info, "CreationDate"), "2024-03-01T10:20:30+01");
    EXPECT_EQ(Field(info, "ModDate"), "2023-02-02T00:00:00Z");

    EXPECT_TRUE(XmlWellFormed(path, &out)) << out;
    std::string const xmp = Exempi(path);
    EXPECT_NE(xmp.find("<rdf:li xml:lang=\"x-default\">Info subject</rdf:li>"), std::string::npos) << xmp;
    EXPECT_NE(xmp.find("<xmp:MetadataDate>"), std::string::npos) << xmp;
    EXPECT_NE(xmp.find("<dc:format>application/pdf</dc:format>"), std::string::npos) << xmp;
    // Keywords gave dc:subject a bag of the three words.
    auto const exif = Exif(path);
    // Both the comma and the semicolon separate words: "one, two; three" becomes three items,
    // which exiftool joins with commas again. pdf:Keywords itself keeps the text unsplit.
    EXPECT_EQ(Tag(exif, "[XMP-dc] Subject"), "one, two, three");
    EXPECT_EQ(Tag(exif, "[XMP-dc] Title"), Tag(exif, "[PDF] Title"));
    // The two sides started as True and False. This checks only that they now agree, not which
    // value won.
    EXPECT_EQ(Tag(exif, "[XMP-pdf] Trapped"), Tag(exif, "[PDF] Trapped"));
}

// --- Round trips per version and PDF/A part ----------------------------------------------

TEST(Metadata, SetThenReadPerVersionAndPart)
{
    if (!HavePeers())
        GTEST_SKIP() << "exiftool, pdfinfo, qpdf, xmllint or exempi missing";
    // The flags say where the text entries are expected: plain 1.x files have them in Info alone,
    // 2.0 in XMP alone and PDF/A files in both.
    struct SCase {
        char const* szName;
        TPDFCompliance compliance;
        bool bXmp;       // the file carries XMP
        bool bInfoText;  // Info keeps the text entries
    };
    // The names are more than labels: they go into the file name, and for PDF/A the second
    // character is compared with the conformance level. Such a name must be the part's digit
    // followed by the lower-case letter.
    SCase const cases[] = {
        {"1.4", ePDF14, false, true}, {"1.7", ePDF17, false, true}, {"2.0", ePDF20, true, false},
        {"1b", ePDFA1b, true, true},  {"2u", ePDFA2u, true, true},  {"3a", ePDFA3a, true, true},
    };
    // The title has characters of two and three bytes in UTF-8, so a step that handles only
    // single-byte text would show in the comparison.
    U16 const title = U16Of("Caf\xC3\xA9 report \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC");
    U16 const author = U(u"Ann Author");
    U16 const subject = U(u"What it is about");
    U16 const creator = U(u"Round-trip test");
    U16 const producer = U(u"Vorlex metadata test");
    U16 const keywords = U(u"alpha, beta; gamma");
    // The last argument is the offset from UTC in minutes: 60 is read back as +01:00, and the 0 of
    // the next date as Z.
    PDF::CDate const created = Date(2024, 3, 1, 10, 20, 30, 60);
    PDF::CDate const modified = Date(2024, 3, 2, 11, 0, 0, 0);
    bool const bTrapped = true;

    for (SCase const& c : cases) {
        // Names the case in each failure message of this pass. An ASSERT that fails in the loop
        // ends the whole test, so the cases after it do not run.
        SCOPED_TRACE(c.szName);
        std::string const path = Scratch(std::string("roundtrip-") + c.szName + ".pdf");
        // Declared outside the block because the writing and the reading document both report to
        // it.
        CRecordingHandler handler;
        {
            // The writing document must be closed and gone before qpdf and the second document
            // open the file.
            CDocument document(&handler);
            CreateDocument(document, c.compliance, NewFileStream(path));
            AddPage(document);
            CMetadata* pMetadata = document.GetMetadata();
            pMetadata->SetTitle(title.c_str(), CMetadata::eSetDefault);
            pMetadata->SetAuthor(author.c_str(), CMetadata::eSetDefault);
            pMetadata->SetSubject(subject.c_str(), CMetadata::eSetDefault);
            pMetadata->SetCreator(creator.c_str(), CMetadata::eSetDefault);
            pMetadata->SetProducer(producer.c_str(), CMetadata::eSetDefault);
            pMetadata->SetKeywords(keywords.c_str(), CMetadata::eSetDefault);
            pMetadata->SetCreationDate(&created, CMetadata::eSetDefault);
            pMetadata->SetModDate(&modified, CMetadata::eSetDefault);
            pMetadata->SetTrapped(&bTrapped, CMetadata::eSetDefault);
            ASSERT_TRUE(document.Close()) << handler.Dump();
        }
        std::string out;
        ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;

        // Read back by a new document.
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
        EXPECT_EQ(document.GetClaimedCompliance(), c.compliance);
        CMetadata const& metadata = *document.GetMetadata();
        EXPECT_EQ(Title(metadata), Utf8Of(title));
        EXPECT_EQ(Author(metadata), Utf8Of(author));
        EXPECT_EQ(Subject(metadata), Utf8Of(subject));
        EXPECT_EQ(Creator(metadata), Utf8Of(creator));
        EXPECT_EQ(Producer(metadata), Utf8Of(producer));
        EXPECT_EQ(Keywords(metadata), Utf8Of(keywords));
        PDF::CDate date;
        EXPECT_EQ(DateText(metadata.GetCreationDate(date), date), "2024-03-01T10:20:30+01:00");
        EXPECT_EQ(DateText(metadata.GetModDate(date), date), "2024-03-02T11:00:00Z");
        // PDF/A keeps Trapped in Info, which parts 2 and 3 do not read.
        bool bRead = false;
        bool const bFound = metadata.GetTrapped(bRead);
        // True for the three plain versions and for 1b, false for 2u and 3a, where the value is in
        // the file but GetTrapped must not find it.
        bool const bReadable = !PDF::CCompliance(c.compliance).IsPDFA() ||
                               PDF::CCompliance(c.compliance).GetPDFAPart() == 1;
        EXPECT_EQ(bFound, bReadable);
        if (bFound) {
            EXPECT_TRUE(bRead);
        }

        // The peers.
        auto const exif = Exif(path);
        std::string const info = RunCommand("pdfinfo -isodates " + ShellQuote(path));
        // Field gives an empty string for a line pdfinfo does not print, which is what 2.0 is
        // expected to give for the text entries.
        EXPECT_EQ(Field(info, "Title"), c.bInfoText ? Utf8Of(title) : "") << info;
        EXPECT_EQ(Field(info, "Author"), c.bInfoText ? Utf8Of(author) : "");
        EXPECT_EQ(Field(info, "Keywords"), c.bInfoText ? Utf8Of(keywords) : "");
        // The dates are expected without a condition: they stay in Info in 2.0 too, unlike the
        // text entries.
        EXPECT_EQ(Field(info, "CreationDate"), "2024-03-01T10:20:30+01");
        EXPECT_EQ(Field(info, "ModDate"), "2024-03-02T11:00:00Z");
        // Only the 2.0 case has a major version above 1. There Trapped has moved to XMP, as
        // checked further down.
        EXPECT_EQ(Tag(exif, "[PDF] Trapped"), PDF::CCompliance(c.compliance).GetVersion().GetMajor() > 1 ? "<none>" : "True");
        if (!c.bXmp) {
            EXPECT_EQ(Tag(exif, "[XMP-dc] Title"), "<none>");
            // Plain 1.x files have no packet, so the remaining checks, the XML ones included, have
            // nothing to read.
            continue;
        }
        EXPECT_EQ(Tag(exif, "[XMP-dc] Title"), Utf8Of(title));
        EXPECT_EQ(Tag(exif, "[XMP-dc] Creator"), Utf8Of(author));
        EXPECT_EQ(Tag(exif, "[XMP-dc] Description"), Utf8Of(subject));
        EXPECT_EQ(Tag(exif, "[XMP-dc] Subject"), "alpha, beta, gamma");
        EXPECT_EQ(Tag(exif, "[XMP-xmp] CreatorTool"), Utf8Of(creator));
        EXPECT_EQ(Tag(exif, "[XMP-pdf] Producer"), Utf8Of(producer));
        EXPECT_EQ(Tag(exif, "[XMP-xmp] CreateDate"), "2024:03:01 10:20:30+01:00");
        // The metadata date equals the modification date that was set, 11:00 UTC, not the time of
        // the test run.
        EXPECT_EQ(Tag(exif, "[XMP-xmp] MetadataDate"), "2024:03:02 11:00:00Z");
        EXPECT_EQ(Tag(exif, "[XMP-pdf] Trapped"), PDF::CCompliance(c.compliance).IsPDFA() ? "<none>" : "True");
        if (PDF::CCompliance(c.compliance).IsPDFA()) {
            EXPECT_EQ(Tag(exif, "[XMP-pdfaid] Part"), std::to_string(PDF::CCompliance(c.compliance).GetPDFAPart()));
            // Turns the level's letter into upper case: for "2u" it is 'u' - 'a' + 'A', which is
            // 'U'.
            EXPECT_EQ(Tag(exif, "[XMP-pdfaid] Conformance"), std::string(1, c.szName[1] - 'a' + 'A'));
            EXPECT_NE(Tag(exif, "[XMP-xmpMM] InstanceID"), "<none>");
        }
        EXPECT_TRUE(XmlWellFormed(path, &out)) << out;
        std::string const dump = Exempi(path);
        EXPECT_NE(dump.find("<pdf:Keywords>alpha, beta; gamma</pdf:Keywords>"), std::string::npos) << dump;
        EXPECT_NE(dump.find("<dc:format>application/pdf</dc:format>"), std::string::npos) << dump;
    }
}

// --- Setters by version --------------------------------------------------------------------

TEST(Metadata, PlainDocumentWritesInfoAndXmpOnlyWhenAsked)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    CreateDocument(document, ePDF17);
    CMetadata& metadata = *document.GetMetadata();
    metadata.SetTitle(WU(u"Plain"), CMetadata::eSetDefault);
    // For 1.7 the default mode writes to Info and does not create a packet.
    EXPECT_EQ(metadata.GetXmp(false), nullptr);
    EXPECT_EQ(InfoValue(metadata, "Title"), "Plain");

    // With eSetXmp a packet comes (filled from Info), and Info still gets the text.
    CDocument other(&handler);
    CreateDocument(other, ePDF17);
    CMetadata& xmpOnly = *other.GetMetadata();
    xmpOnly.SetTitle(WU(u"Both"), CMetadata::eSetXmp);
    EXPECT_EQ(Value(xmpOnly, XMP::eSchemaDublinCore, u"title"), "Both");
    // Setting with eSetXmp does not create an Info dictionary; it only updates one that exists.
    // GetInfo(true) makes it, and from then on the next SetTitle reaches both sides.
    EXPECT_FALSE(RUV::IsObjectAddress(xmpOnly.GetInfo(false).get()));
    xmpOnly.GetInfo(true);
    xmpOnly.SetTitle(WU(u"Again"), CMetadata::eSetXmp);
    EXPECT_EQ(InfoValue(xmpOnly, "Title"), "Again");
    EXPECT_EQ(Value(xmpOnly, XMP::eSchemaDublinCore, u"title"), "Again");
}

// In 2.0 a setter moves text out of Info: it writes the value to XMP and removes the Info entry,
// so that no old text stays behind. A date is written to both.
TEST(Metadata, PDF20KeepsOnlyTheDatesInInfo)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "pdf20.pdf",
              PdfWith("/Title (Old) /Author (Old author)", Packet("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                                                                  "Old</rdf:li></rdf:Alt></dc:title>"),
                      "2.0"));
    CMetadata& metadata = *document.GetMetadata();
    // The file starts with "Old" on both sides, so the checks show that XMP was replaced and the
    // Info entry removed, not merely left alone.
    metadata.SetTitle(WU(u"New"), CMetadata::eSetDefault);
    EXPECT_EQ(Value(metadata, XMP::eSchemaDublinCore, u"title"), "New");
    EXPECT_EQ(InfoValue(metadata, "Title"), "<none>");
    PDF::CDate const date = Date(2020, 5, 6, 7, 8, 9, 0);
    metadata.SetCreationDate(&date, CMetadata::eSetDefault);
    EXPECT_EQ(Value(metadata, XMP::eSchemaXMPBasic, u"CreateDate"), "2020-05-06T07:08:09Z");
    // The same moment in the two notations: 2020-05-06T07:08:09Z in XMP and D:20200506070809Z in
    // Info.
    EXPECT_EQ(InfoValue(metadata, "CreationDate"), "D:20200506070809Z");

    // Through SetInfoEntry Info is written anyway, Author excepted.
    EXPECT_TRUE(metadata.SetInfoEntry(WU(u"Title"), WU(u"Info title")));
    EXPECT_EQ(InfoValue(metadata, "Title"), "Info title");
    // The call succeeds although Info has no Author afterwards, not even the old one: the text
    // goes to dc:creator. Success therefore does not mean that the entry can be read back from
    // Info.
    EXPECT_TRUE(metadata.SetInfoEntry(WU(u"Author"), WU(u"Someone")));
    EXPECT_EQ(InfoValue(metadata, "Author"), "<none>");
    EXPECT_EQ(Value(metadata, XMP::eSchemaDublinCore, u"creator"), "Someone");
}

TEST(Metadata, KeywordsAndOlderProperties)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "keywords.pdf",
              PdfWith("", Packet("<xmp:Title>old</xmp:Title><pdf:Title>older</pdf:Title>"
                                 "<pdf:Creator>old tool</pdf:Creator><pdf:CreationDate>2001-01-01</pdf:CreationDate>")));
    CMetadata& metadata = *document.GetMetadata();
    // Outside PDF/A the older properties answer while the current ones are missing.
    EXPECT_EQ(Title(metadata), "old");
    metadata.SetKeywords(WU(u"one, two; three"), CMetadata::eSetDefault);
    EXPECT_EQ(Value(metadata, XMP::eSchemaPDF, u"Keywords"), "one, two; three");
    EXPECT_EQ(Value(metadata, XMP::eSchemaDublinCore, u"subject"), "one|two|three");
    // Value joins any array in the same way, so the kind of array has to be checked separately.
    EXPECT_NE(dynamic_cast<XMP::CBag*>(Property(metadata, XMP::eSchemaDublinCore, u"subject")), nullptr);
    EXPECT_EQ(Creator(metadata), "old tool");
    PDF::CDate date;
    EXPECT_TRUE(metadata.GetCreationDate(date));

    metadata.SetTitle(WU(u"current"), CMetadata::eSetDefault);
    // Setting the current title also removes both older ones. If they stayed, they would answer
    // again as soon as the current title was removed.
    EXPECT_EQ(Property(metadata, XMP::eSchemaXMPBasic, u"Title"), nullptr);
    EXPECT_EQ(Property(metadata, XMP::eSchemaPDF, u"Title"), nullptr);
    // A null text removes the property. The older pdf:Creator has to go as well, or the getter
    // would fall back to it and still return "old tool".
    metadata.SetCreator(nullptr, CMetadata::eSetDefault);
    EXPECT_EQ(Property(metadata, XMP::eSchemaPDF, u"Creator"), nullptr);
    EXPECT_EQ(Creator(metadata), "<none>");
    // dc:subject is derived from the keywords, so it is removed together with them.
    metadata.SetKeywords(nullptr, CMetadata::eSetDefault);
    EXPECT_EQ(Property(metadata, XMP::eSchemaDublinCore, u"subject"), nullptr);
    EXPECT_EQ(Property(metadata, XMP::eSchemaPDF, u"Keywords"), nullptr);
}

TEST(Metadata, GetterRules)
{
    CRecordingHandler handler;
    // dc:title whose only item has another language: no title before harmonising.
    CDocument document(&handler);
    OpenBytes(document, "getters.pdf",
              PdfWith("/Trapped /True /Author (Info)",
                      Packet("<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Bericht</rdf:li></rdf:Alt></dc:title>"
                             "<dc:creator><rdf:Seq><rdf:li>First</rdf:li><rdf:li>Second</rdf:li></rdf:Seq></dc:creator>"
                             "<pdf:Trapped>Unknown</pdf:Trapped><xmp:CreatorTool></xmp:CreatorTool>")));
    CMetadata& metadata = *document.GetMetadata();
    // A count of 0 means that there is no value. The German item is not used in place of the
    // missing x-default one.
    EXPECT_EQ(metadata.GetTitle(nullptr, 0), 0);
    EXPECT_EQ(Author(metadata), "First");
    // An empty literal is a value: the count holds the terminator only.
    EXPECT_EQ(metadata.GetCreator(nullptr, 0), 1);
    bool bTrapped = false;
    // The packet says Unknown, which is neither true nor false, so the getter goes on to Info and
    // finds True.
    EXPECT_TRUE(metadata.GetTrapped(bTrapped));
    EXPECT_TRUE(bTrapped);

    // Buffers of exactly the length plus one, and one less.
    int const n = metadata.GetAuthor(nullptr, 0);
    // The count includes the terminator: five characters for "First" plus one.
    ASSERT_EQ(n, 6);
    // Filled with a known character to show that a call with too small a buffer returns 0 and
    // writes nothing, not even a shortened text.
    U16 buffer(8, 'x');
    EXPECT_EQ(metadata.GetAuthor(buffer.data(), n - 1), 0);
    EXPECT_EQ(buffer, U16(8, 'x'));
    EXPECT_EQ(metadata.GetAuthor(buffer.data(), n), n);
    EXPECT_EQ(A(buffer.c_str()), "First");

    // Harmonising gives dc:title an x-default item before the German one.
    metadata.Harmonize();
    auto* pAlt = dynamic_cast<XMP::CAlt*>(Property(metadata, XMP::eSchemaDublinCore, u"title"));
    ASSERT_NE(pAlt, nullptr);
    // The German item is kept. The x-default one is added before it with the same text, which is
    // why the title now reads "Bericht" and also reaches Info.
    ASSERT_EQ(pAlt->size(), 2);
    EXPECT_EQ(A(dynamic_cast<XMP::CLiteral*>(pAlt->GetAt(0))->GetLanguage()), "x-default");
    EXPECT_EQ(A(dynamic_cast<XMP::CLiteral*>(pAlt->GetAt(1))->GetLanguage()), "de");
    EXPECT_EQ(Title(metadata), "Bericht");
    EXPECT_EQ(InfoValue(metadata, "Title"), "Bericht");
    EXPECT_EQ(InfoValue(metadata, "Author"), "First");

    // PDF/A-2 does not read Info.
    CDocument pdfa2(&handler);
    OpenBytes(pdfa2, "pdfa2-info.pdf", PdfWith("/Title (Info only)", ""));
    // The compliance is set after opening and still decides what is read: with the same kind of
    // file, part 2 ignores the title in Info and part 1 returns it.
    pdfa2.SetCompliance(ePDFA2b);
    EXPECT_EQ(pdfa2.GetMetadata()->GetTitle(nullptr, 0), 0);
    CDocument pdfa1(&handler);
    OpenBytes(pdfa1, "pdfa1-info.pdf", PdfWith("/Title (Info only)", ""));
    pdfa1.SetCompliance(ePDFA1b);
    EXPECT_EQ(Title(*pdfa1.GetMetadata()), "Info only");
}

TEST(Metadata, HarmonizeMovesInfoIntoXmpForEveryLevel)
{
    struct SCase {
        TPDFCompliance compliance;
        char const* szInfoAfter;
    };
    // Level b gets the normalised text back in Info; levels u and a keep it in XMP
    // alone, where it is not lost.
    for (SCase const& c : {SCase{ePDFA1b, "A title"}, SCase{ePDFA2u, "<none>"}, SCase{ePDFA3a, "<none>"}}) {
        CRecordingHandler handler;
        CDocument document(&handler);
        // The compliance is part of the file name so that each case has a scratch file of its own.
        OpenBytes(document, "harmonize-" + std::to_string(c.compliance) + ".pdf",
                  PdfWith("/Title (A title) /Subject (Tab\tand\x01 bell)", Packet("<dc:format>application/pdf</dc:format>")));
        document.SetCompliance(c.compliance);
        CMetadata& metadata = *document.GetMetadata();
        // The fixture has a packet without a title or description, so whatever XMP holds after
        // harmonising came from Info.
        ASSERT_NE(metadata.GetXmp(false), nullptr);
        metadata.Harmonize();
        EXPECT_EQ(Value(metadata, XMP::eSchemaDublinCore, u"title"), "A title") << c.compliance;
        EXPECT_EQ(InfoValue(metadata, "Title"), c.szInfoAfter) << c.compliance;
        // Control characters other than tab, line feed and return became spaces.
        EXPECT_EQ(Value(metadata, XMP::eSchemaDublinCore, u"description"), "Tab\tand  bell");
        EXPECT_EQ(Title(metadata), "A title");
    }
}

// A plain literal where an alternative or an array belongs reads as the getters read
// it: Info keeps the text instead of losing the entry.
TEST(Metadata, HarmonizeReadsPlainLiteralsAsTheGettersDo)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "literals.pdf",
              PdfWith("/Title (Old) /Author (Old)", Packet("<dc:title>Plain title</dc:title><dc:creator>Plain author</dc:creator>")));
    CMetadata& metadata = *document.GetMetadata();
    EXPECT_EQ(Title(metadata), "Plain title");
    EXPECT_EQ(Author(metadata), "Plain author");
    // Both sides have a value before this call, and the packet's text replaces "Old" in Info.
    metadata.Harmonize();
    EXPECT_EQ(InfoValue(metadata, "Title"), "Plain title");
    EXPECT_EQ(InfoValue(metadata, "Author"), "Plain author");
}

TEST(Metadata, HarmonizeDropsInvalidDates)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    // One fault on each side: the creation date is bad in Info and absent from XMP, the
    // modification date is bad in XMP and present in Info.
    OpenBytes(document, "dates.pdf",
              PdfWith("/CreationDate (not a date) /ModDate (D:20240101)",
                      Packet("<xmp:ModifyDate>yesterday</xmp:ModifyDate>")));
    CMetadata& metadata = *document.GetMetadata();
    metadata.Harmonize();
    // The Info date that does not parse goes silently; the XMP one is reported.
    EXPECT_EQ(InfoValue(metadata, "CreationDate"), "<none>");
    EXPECT_EQ(Property(metadata, XMP::eSchemaXMPBasic, u"CreateDate"), nullptr);
    EXPECT_EQ(Property(metadata, XMP::eSchemaXMPBasic, u"ModifyDate"), nullptr);
    // Info's D:20240101 does not take the place of the removed XMP value; both sides end without a
    // modification date.
    EXPECT_EQ(InfoValue(metadata, "ModDate"), "<none>");
    // Exactly one record, so the creation date dropped from Info did not add a second one.
    ASSERT_EQ(handler.Count(c_warnRemoved), 1) << handler.Dump();
    EXPECT_EQ(handler.Find(c_warnRemoved)->message, "Removed metadata value xmp:ModifyDate because it is invalid.");
    EXPECT_TRUE(metadata.HadInformationLoss());
}

TEST(Metadata, TrappedAccessibleAndInfoEntries)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    OpenBytes(document, "trapped.pdf", PdfWith("", Packet("<pdf:Trapped>False</pdf:Trapped>")));
    document.SetCompliance(ePDFA1b);
    CMetadata& metadata = *document.GetMetadata();
    bool const bTrue = true;
    // In PDF/A-1 the value goes to Info as a name, and the packet's False is removed so that it
    // cannot win over the new value when read.
    metadata.SetTrapped(&bTrue, CMetadata::eSetDefault);
    EXPECT_EQ(Property(metadata, XMP::eSchemaPDF, u"Trapped"), nullptr);
    EXPECT_EQ(InfoValue(metadata, "Trapped"), "/True");

    EXPECT_FALSE(metadata.GetAccessible());
    metadata.SetAccessible(true, CMetadata::eSetDefault);
    EXPECT_TRUE(metadata.GetAccessible());
    // The accessible flag is stored as part 1 in the PDF/UA identification schema, and clearing
    // the flag makes the getter return false again.
    EXPECT_EQ(Value(metadata, XMP::eSchemaPDFUAid, u"part"), "1");
    metadata.SetAccessible(false, CMetadata::eSetDefault);
    EXPECT_FALSE(metadata.GetAccessible());

    // A text that is no date and a Trapped value outside the known ones are refused, and the
    // caller sees this only in the result.
    EXPECT_FALSE(metadata.SetInfoEntry(WU(u"CreationDate"), WU(u"soon")));
    EXPECT_FALSE(metadata.SetInfoEntry(WU(u"Trapped"), WU(u"Maybe")));
    // Unknown is accepted but not stored: it removes the entry, so the call returns true and Info
    // has no Trapped.
    EXPECT_TRUE(metadata.SetInfoEntry(WU(u"Trapped"), WU(u"Unknown")));
    EXPECT_EQ(InfoValue(metadata, "Trapped"), "<none>");
    EXPECT_TRUE(metadata.SetInfoEntry(WU(u"CreationDate"), WU(u"D:20210304050607+02'00'")));
    // The date is parsed and written anew rather than copied: the apostrophe after the offset's
    // minutes is gone, and XMP gets the same moment with +02:00.
    EXPECT_EQ(InfoValue(metadata, "CreationDate"), "D:20210304050607+02'00");
    EXPECT_EQ(Value(metadata, XMP::eSchemaXMPBasic, u"CreateDate"), "2021-03-04T05:06:07+02:00");
    // A null value removes the date from Info and from XMP. If one side kept it, harmonising could
    // bring it back.
    EXPECT_TRUE(metadata.SetInfoEntry(WU(u"CreationDate"), nullptr));
    EXPECT_EQ(InfoValue(metadata, "CreationDate"), "<none>");
    EXPECT_EQ(Property(metadata, XMP::eSchemaXMPBasic, u"CreateDate"), nullptr);

    // Other keys live in Info alone.
    EXPECT_TRUE(metadata.SetInfoEntry(WU(u"Company"), WU(u"Gr\u00FCn AG")));
    EXPECT_EQ(InfoEntry(metadata, u"Company"), "Gr\xC3\xBCn AG");
    EXPECT_TRUE(metadata.SetInfoEntry(WU(u"Company"), nullptr));
    EXPECT_EQ(InfoEntry(metadata, u"Company"), "<none>");
}

TEST(Metadata, StoreXmpWritesThePacketOnceAndUnfiltered)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    CreateDocument(document, ePDF17);
    CMetadata& metadata = *document.GetMetadata();
    // Without a packet there is nothing to store, and the call does not make one.
    EXPECT_FALSE(RUV::IsObjectAddress(metadata.StoreXmp(false).get()));
    metadata.SetTitle(WU(u"Stored"), CMetadata::eSetXmp);
    CObjectPtr const pStream = metadata.StoreXmp(false);
    ASSERT_TRUE(pStream->IsStream());
    // Storing clears the dirty mark, which is what lets the second call below return the stream it
    // already has.
    EXPECT_FALSE(metadata.IsDirty());
    EXPECT_TRUE(pStream->GetEntry("Type")->NameIs("Metadata"));
    EXPECT_TRUE(pStream->GetEntry("Subtype")->NameIs("XML"));
    // The stream has no filter, so programs that search the raw file for a packet can find and
    // read it.
    EXPECT_FALSE(RUV::IsObjectAddress(pStream->GetEntry("Filter").get()));
    std::string const bytes = Bytes(pStream->GetDecodedStream().get());
    // The length 17 covers the whole literal up to and including the opening quote.
    EXPECT_EQ(bytes.compare(0, 17, "<?xpacket begin='"), 0) << bytes;
    EXPECT_NE(bytes.find("Stored"), std::string::npos);
    // Unchanged: the same object, not encoded again.
    CObjectPtr const pAgain = metadata.StoreXmp(false);
    EXPECT_EQ(pAgain.get(), pStream.get());
    EXPECT_FALSE(metadata.IsDirty());
    EXPECT_EQ(metadata.GetXmpStream(false), metadata.GetXmpStream(false));
}

TEST(Metadata, SetXmpFromBytes)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    CreateDocument(document, ePDF17);
    CMetadata& metadata = *document.GetMetadata();
    // Info is created first, so that the check further down can show that replacing the packet
    // also updates Info.
    metadata.GetInfo(true);
    RUV::CObjectPtr<RUV::CMemoryStream> const pEmpty(new RUV::CMemoryStream());
    // A stream without bytes is refused with false; the packet set below starts from a document
    // that still has no title.
    EXPECT_FALSE(metadata.SetXmp(pEmpty.get()));
    std::string const packet = Packet("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">From bytes</rdf:li></rdf:Alt></dc:title>");
    // The packet is a named string declared before the stream, so its bytes outlive the stream
    // made from them.
    RUV::CObjectPtr<RUV::CMemoryStream> const pBytes(
        new RUV::CMemoryStream(packet.data(), static_cast<unsigned long>(packet.size())));
    EXPECT_TRUE(metadata.SetXmp(pBytes.get()));
    EXPECT_EQ(Title(metadata), "From bytes");
    EXPECT_EQ(InfoValue(metadata, "Title"), "From bytes");
    // The new packet counts as a change still to be stored, even though it came as finished bytes.
    EXPECT_TRUE(metadata.IsDirty());
}

} // namespace
