// Electronic invoices: the kind tables, detection from the guideline identifier, and
// SetInvoiceXml on PDF/A-3 documents, with a 4,097-file PDF/A-3b document read back by
// qpdf and exiftool.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfinvoice.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmptree.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pdfdoctest;
using PDF::CByteStreamPtr;
using PDF::CDocument;
using PDF::CEmbeddedFile;
using PDF::CObjectPtr;
using PDF::CTextString;
using PDF::TInvoice;
using vorlex_test::CRecordingHandler;
using TText = RUV::CBasicString<unsigned short>;

// The folder is made once, on the first call, and shared by the later calls in the process, so
// file names must differ between tests.
std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("pdfinvoice");
    return dir + "/" + name;
}

// Widens byte by byte and decodes no UTF-8, so the argument should be plain ASCII; null is not
// accepted. Callers that pass T(...).data() hand over a pointer that lives only to the end of the
// full expression.
TText T(char const* sz)
{
    TText text;
    // The inner cast keeps a byte of 0x80 or more from being sign-extended: 0xE9 becomes 0x00E9,
    // not 0xFFE9, where char is signed.
    for (; *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

// Null gives an empty string, and a unit outside ASCII becomes '?', so unexpected text shows up as
// a mismatch in a comparison instead of being cut to a byte.
std::string Narrow(unsigned short const* sz)
{
    std::string out;
    for (; sz && *sz; ++sz)
        out += *sz < 0x80 ? static_cast<char>(*sz) : '?';
    return out;
}

CByteStreamPtr Memory(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// The guideline is pasted in unescaped, so it must already be valid XML text. Another root changes
// only the element's local name and leaves the namespace right, which isolates the check of the
// name.
std::string CrossIndustryInvoice(std::string const& guideline, std::string const& root = "CrossIndustryInvoice")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:" + root +
           " xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
           "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">\n"
           "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>" +
           guideline +
           "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>\n"
           "<rsm:ExchangedDocument><ram:ID>INV-2026-1</ram:ID><ram:TypeCode>380</ram:TypeCode>"
           "</rsm:ExchangedDocument>\n</rsm:" +
           root + ">\n";
}

// ZUGFeRD 1.0 has another root, namespace and context element than the later invoices, while the
// guideline sits in the same ram elements. White space around the guideline is kept, which the
// padded case uses.
std::string Zugferd1(std::string const& guideline)
{
    return "<?xml version=\"1.0\"?>\n<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\" "
           "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12\">"
           "<rsm:SpecifiedExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>" +
           guideline +
           "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:SpecifiedExchangedDocumentContext>"
           "</rsm:CrossIndustryDocument>";
}

// On its own this identifies the EN 16931 profile; with a suffix it starts the longer identifiers
// of the basic, extended and XRechnung cases.
std::string const c_en16931 = "urn:cen.eu:en16931:2017";

// The name given here is none of those in the kind table, so a later check for factur-x.xml proves
// that SetInvoiceXml renamed the file. The description is left null too, for the same use in the
// last test.
RUV::CObjectPtr<CEmbeddedFile> InvoiceFile(std::string const& xml)
{
    return CEmbeddedFile::Create(Memory(xml), nullptr, T("invoice.xml").data(), -1, nullptr, nullptr, nullptr,
                                 nullptr);
}

// The last error is static state that outlives a call. A code read here belongs to the call just
// made only if that call sets or clears it, or the test cleared it before.
TPDFErrorCode LastErrorCode()
{
    RUV::IError* pError = RUV::IError::s_lastError;
    return pError ? pError->GetCode() : 0;
}

// --- Tables --------------------------------------------------------------------------------

TEST(Invoice, ShortCodes)
{
    struct SCase {
        char const* szCode;
        TInvoice eKinds;
    };
    // Kinds are single bits and a short code may stand for several. "zf" is 0x7e0ff, bits 0 to 7
    // and 13 to 18; "fx" is 0x1f00, bits 8 to 12; together they fill 0x7ffff. "zf2en" is 0x40 |
    // 0x10000. Matching is case-sensitive, and an incomplete, empty or null code gives 0.
    SCase const cases[] = {
        {"zf1bas", 0x1},    {"zf20en", 0x40},    {"fx1ext", 0x1000}, {"zf21xr", 0x40000}, {"zf", 0x7e0ff},
        {"fx", 0x1f00},     {"zf2en", 0x10040},  {"zf2xr", 0x40000}, {"ZF2EN", 0},        {"FX1EN", 0},
        {"zf2", 0},         {"", 0},             {nullptr, 0},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(PDF::ParseInvoiceType(c.szCode), c.eKinds) << (c.szCode ? c.szCode : "(null)");
}

TEST(Invoice, KindValues)
{
    struct SCase {
        TInvoice eKinds;
        char const* szFileName;
        char const* szDescription;
        char const* szPrefix;
        char const* szSchema;
        char const* szRelationship; // exactly one kind only
        char const* szLevel;
    };
    // The set 0x10040 holds 0x40 and 0x10000. Its file name, description, prefix and schema are
    // still answered, with the values of ZUGFeRD 2.0, but relationship and level are null because
    // they need a single kind. The empty set gives null throughout.
    SCase const cases[] = {
        {0x2, "ZUGFeRD-invoice.xml", "ZUGFeRD 1.0 Rechnung", "zf", PDF::szZf1p0XmpSchema, "Alternative", "COMFORT"},
        {0x10, "zugferd-invoice.xml", "ZUGFeRD 2.0 Rechnung", "zf", PDF::szZf2p0XmpSchema, "Data", "BASIC WL"},
        {0x800, "factur-x.xml", "Factur-X 1.0 Invoice", "fx", PDF::szFx1p0XmpSchema, "Alternative", "EN 16931"},
        {0x2000, "factur-x.xml", "ZUGFeRD/Factur-X-Rechnung", "fx", PDF::szFx1p0XmpSchema, "Data", "MINIMUM"},
        {0x40000, "xrechnung.xml", "XRechnung Rechnung", "fx", PDF::szFx1p0XmpSchema, "Source", "XRECHNUNG"},
        {0x10040, "zugferd-invoice.xml", "ZUGFeRD 2.0 Rechnung", "zf", PDF::szZf2p0XmpSchema, nullptr, nullptr},
        {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (SCase const& c : cases) {
        // Compares contents, not addresses. Two nulls are equal and a null never equals a text;
        // the null test must come first, as a std::string cannot be built from null.
        auto const Same = [](char const* a, char const* b) {
            return (a == nullptr && b == nullptr) || (a && b && std::string(a) == b);
        };
        EXPECT_TRUE(Same(PDF::getInvoiceFilename(c.eKinds), c.szFileName)) << std::hex << c.eKinds;
        EXPECT_TRUE(Same(PDF::getInvoiceDescription(c.eKinds), c.szDescription)) << std::hex << c.eKinds;
        EXPECT_TRUE(Same(PDF::getInvoiceXmpPrefix(c.eKinds), c.szPrefix)) << std::hex << c.eKinds;
        EXPECT_TRUE(Same(PDF::getInvoiceXmpSchemaString(c.eKinds), c.szSchema)) << std::hex << c.eKinds;
        EXPECT_TRUE(Same(PDF::getInvoiceAFRelationship(c.eKinds), c.szRelationship)) << std::hex << c.eKinds;
        EXPECT_TRUE(Same(PDF::getInvoiceLevelString(c.eKinds), c.szLevel)) << std::hex << c.eKinds;
    }
    struct SDisambiguation {
        TInvoice eIn;
        TInvoice eOut;
    };
    // A set with several kinds is narrowed by preference: 0x10840 is 0x40 | 0x800 | 0x10000 and
    // gives 0x800, while without 0x800 the choice falls on 0x10000. A single kind stays as it is.
    // The ZUGFeRD 1.0 profiles 0x1, 0x2 and 0x4 have no preferred one, so 0x7 and 0x3 give 0.
    SDisambiguation const choices[] = {
        {0x10840, 0x800}, {0x10040, 0x10000}, {0x40, 0x40}, {0x7, 0}, {0x40040, 0x40000}, {0, 0}, {0x3, 0},
    };
    for (SDisambiguation const& c : choices)
        EXPECT_EQ(PDF::disambiguateInvoiceType(c.eIn), c.eOut) << std::hex << c.eIn;
    struct SVersion {
        TInvoice eKind;
        char const* szGuideline;
        char const* szVersion;
    };
    // Only XRechnung takes its version from the guideline. The minor number loses its leading
    // zero, so 2.03 becomes 2.3, and text after the number, such as "#x", is dropped. A guideline
    // that names no XRechnung version gives an empty string.
    SVersion const versions[] = {
        {0x1, "", "1.0"},
        {0x40, "", "2p0"},
        {0x800, "", "1.0"},
        {0x40000, "urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung_2.03", "2.3"},
        {0x40000, "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#x", "3.0"},
        {0x40000, "urn:cen.eu:en16931:2017", ""},
        {0, "", ""},
    };
    for (SVersion const& c : versions)
        EXPECT_EQ(Narrow(PDF::getInvoiceVersion(c.eKind, T(c.szGuideline).data()).data()), c.szVersion)
            << c.szGuideline;
}

TEST(Invoice, DetectionFromTheGuidelineIdentifier)
{
    struct SCase {
        char const* szWhat;
        std::string xml;
        TInvoice eKinds;
    };
    // One identifier can fit several kinds, and detection returns them all: the bare EN 16931
    // identifier gives 0x40 | 0x800 | 0x10000 = 0x10840, and a Factur-X minimum gives 0x100 |
    // 0x2000. White space is trimmed for ZUGFeRD 1.0 only. An unknown 1.0 profile gives 0x7, all
    // three profiles, and leaves the choice to the caller; an unknown identifier elsewhere gives
    // 0.
    SCase const cases[] = {
        {"factur-x minimum", CrossIndustryInvoice("urn:factur-x.eu:1p0:minimum"), 0x2100},
        {"zugferd 2 minimum", CrossIndustryInvoice("urn:zugferd.de:2p0:minimum"), 0x8},
        {"basic wl", CrossIndustryInvoice("urn:factur-x.eu:1p0:basicwl"), 0x4200},
        {"basic #", CrossIndustryInvoice(c_en16931 + "#compliant#urn:factur-x.eu:1p0:basic"), 0x8400},
        {"basic : without urn", CrossIndustryInvoice(c_en16931 + ":compliant:factur-x.eu:1p0:basic"), 0x8400},
        {"zugferd 2 basic", CrossIndustryInvoice(c_en16931 + "#compliant#urn:zugferd.de:2p0:basic"), 0x20},
        {"EN 16931", CrossIndustryInvoice(c_en16931), 0x10840},
        {"extended", CrossIndustryInvoice(c_en16931 + "#conformant#urn:factur-x.eu:1p0:extended"), 0x21000},
        {"zugferd 2 extended", CrossIndustryInvoice(c_en16931 + "#conformant#urn:zugferd.de:2p0:extended"), 0x80},
        {"xrechnung old",
         CrossIndustryInvoice(c_en16931 + "#compliant#urn:xoev-de:kosit:standard:xrechnung_2.3"), 0x40000},
        {"xrechnung new", CrossIndustryInvoice(c_en16931 + "#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"),
         0x40000},
        // Unknown identifiers name no kind (white space counts).
        {"padded EN", CrossIndustryInvoice(" " + c_en16931 + " "), 0},
        {"unknown", CrossIndustryInvoice("urn:example:invoice"), 0},
        {"wrong root", CrossIndustryInvoice(c_en16931, "Invoice"), 0},
        {"zugferd 1 comfort", Zugferd1("urn:ferd:CrossIndustryDocument:invoice:1p0:comfort"), 0x2},
        {"zugferd 1 padded", Zugferd1("\n  urn:ferd:CrossIndustryDocument:invoice:1p0:extended  \n"), 0x4},
        {"zugferd 1 unknown profile", Zugferd1("urn:ferd:CrossIndustryDocument:invoice:1p0:other"), 0x7},
        {"zugferd 1 wrong token", Zugferd1("urn:ferd:CrossIndustryDocument:invoice:2p0:basic"), 0},
        {"zugferd 1 no profile", Zugferd1("urn:ferd:CrossIndustryDocument:invoice:1p0"), 0},
        {"other namespace", "<a xmlns=\"urn:other\"/>", 0},
        {"not XML", "this is no XML <", 0},
        {"no ID", "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>",
         0},
    };
    // One environment serves all cases, so this also covers parsing a good invoice after a failed
    // one; the handler and the file are new for each case.
    PDF::CXMPEnvironment environment(nullptr, nullptr);
    for (SCase const& c : cases) {
        CRecordingHandler handler;
        auto pFile = InvoiceFile(c.xml);
        TText guideline;
        EXPECT_EQ(PDF::getInvoiceType(pFile.get(), &environment, &handler, guideline), c.eKinds) << c.szWhat;
        // Detection reads the stream that is later embedded. If it stayed at the end, the next
        // reader would find no data; this must hold for XML that fails to parse as well.
        EXPECT_EQ(pFile->GetStream()->Tell(), 0) << c.szWhat << ": rewound after reading";
    }
}

// --- SetInvoiceXml -----------------------------------------------------------------------

struct SInvoiceDocument {
    // The handler is declared before the document because the document is constructed with its
    // address. Members are destroyed in reverse order, so the handler also outlives the document.
    CRecordingHandler handler;
    CDocument document{&handler};
    // Without an output the document goes to a memory stream. The checks are EXPECT because
    // gtest's ASSERT macros return from the function, which a constructor does not allow; a test
    // therefore runs on after a failure here.
    explicit SInvoiceDocument(TPDFCompliance compliance, CByteStreamPtr const& pOutput = CByteStreamPtr())
    {
        document.SetCompliance(compliance);
        EXPECT_TRUE(document.Create(pOutput.IsValid() ? pOutput : CByteStreamPtr(new RUV::CMemoryStream()),
                                    CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
        EXPECT_TRUE(document.AddPage(document.CreatePage()));
    }
};

TEST(Invoice, SetInvoiceXmlChoosesTheKind)
{
    struct SCase {
        char const* szRequested;
        TInvoice eRequested;
        char const* szRelationship;
        char const* szFileName;   // null: refused
        char const* szLevel;
        char const* szPrefixNamespace;
        char const* szReason;
    };
    // The XML is detected as 0x10840 in every row, and the result follows from its overlap with
    // the request. "zf" leaves 0x10040, narrowed to 0x10000 and thus factur-x.xml; "fx" leaves
    // 0x800; "zf20en" leaves 0x40 and the ZUGFeRD 2.0 name. "zf1bas" has no bit in common with it
    // and is refused as a conflict.
    SCase const cases[] = {
        {"zf", 0x7e0ff, nullptr, "factur-x.xml", "EN 16931", PDF::szFx1p0XmpSchema, nullptr},
        {"fx", 0x1f00, nullptr, "factur-x.xml", "EN 16931", PDF::szFx1p0XmpSchema, nullptr},
        {"all", 0x7ffff, "Data", "factur-x.xml", "EN 16931", PDF::szFx1p0XmpSchema, nullptr},
        {"zf20en", 0x40, nullptr, "zugferd-invoice.xml", "EN 16931", PDF::szZf2p0XmpSchema, nullptr},
        {"zf1bas", 0x1, nullptr, nullptr, nullptr, nullptr,
         "Failed to add invoice file: The chosen invoice type and/or profile conflicts with the information in the "
         "XML.."},
    };
    for (SCase const& c : cases) {
        SInvoiceDocument doc(ePDFA3b);
        auto pFile = InvoiceFile(CrossIndustryInvoice(c_en16931));
        bool const bOk = doc.document.SetInvoiceXml(c.eRequested, pFile, c.szRelationship);
        ASSERT_EQ(bOk, c.szFileName != nullptr) << c.szRequested;
        // A refusal must leave neither an embedded file nor an AF entry behind (-1 means the key
        // is absent). The rest of the loop is skipped because the row's other texts are null, and
        // T cannot take null.
        if (!bOk) {
            EXPECT_EQ(LastErrorCode(), 0x80410812u);
            EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), c.szReason);
            EXPECT_EQ(doc.document.GetEmbeddedFilesTree().GetCount(), 0);
            EXPECT_EQ(doc.document.GetCatalog()->GetIndex("AF"), -1);
            continue;
        }
        EXPECT_EQ(LastErrorCode(), 0u);
        EXPECT_EQ(Narrow(pFile->GetFileName().data()), c.szFileName);
        EXPECT_STREQ(pFile->GetMimeType(), "text/xml");
        // 0 associates the file with the document itself: the files that the last test adds with 0
        // appear in the catalog's AF array.
        EXPECT_EQ(pFile->GetAssociate(), 0);
        // With no relationship requested the kind's own one is used, here "Alternative"; a text
        // from the caller, such as "Data", takes precedence.
        EXPECT_STREQ(pFile->GetAFRelationship(), c.szRelationship ? c.szRelationship : "Alternative");
        CObjectPtr const pAF = doc.document.GetCatalog()->GetEntry("AF");
        ASSERT_EQ(pAF->GetSize(), 1);
        // AF must hold the very object of the file, not a second file specification with equal
        // contents.
        EXPECT_EQ(pAF->GetAt(0).get(), pFile->GetObject().get());
        XMP::CMeta* pMeta = doc.document.GetMetadata()->GetXmp(false)->GetMetadata();
        // Properties are looked up by a namespace object, not by text, so the URI is first
        // resolved in the pool of this same metadata.
        XML::CUri* pNamespace = pMeta->GetNamespacePool()->UriRefFromString(T(c.szPrefixNamespace).data());
        XMP::CNode* pLevel = pMeta->_GetProperty(pNamespace, T("ConformanceLevel").data());
        ASSERT_NE(pLevel, nullptr) << c.szRequested;
        EXPECT_EQ(Narrow(pLevel->_GetTextContent()), c.szLevel);
        EXPECT_EQ(Narrow(pMeta->_GetProperty(pNamespace, T("DocumentType").data())->_GetTextContent()), "INVOICE");
    }
}

TEST(Invoice, RefusalsReportTheirReasonAndChangeNothing)
{
    struct SCase {
        char const* szWhat;
        TPDFCompliance compliance;
        std::string xml;
        bool bEmpty;
        char const* szMessage;
    };
    // The rows follow the stages a request passes: the compliance, recognising the XML, and
    // settling on one kind. In the ambiguous row detection gives 0x7, the request 0x7ffff excludes
    // none of it, and 0x7 has no preferred kind.
    SCase const cases[] = {
        {"PDF/A-2b", ePDFA2b, CrossIndustryInvoice(c_en16931), false,
         "Failed to add invoice file: XML invoices are only supported with PDF/A-3."},
        {"PDF 1.7", ePDF17, CrossIndustryInvoice(c_en16931), false,
         "Failed to add invoice file: XML invoices are only supported with PDF/A-3."},
        {"not an invoice", ePDFA3b, "<x/>", false, "Failed to add invoice file: The XML is not a valid invoice."},
        {"unknown guideline", ePDFA3b, CrossIndustryInvoice("urn:example:invoice"), false,
         "Failed to add invoice file: The XML is not a valid invoice."},
        {"ambiguous", ePDFA3b, Zugferd1("urn:ferd:CrossIndustryDocument:invoice:1p0:other"), false,
         "Failed to add invoice file: Unable to determine the XML invoice type and/or profile."},
        {"empty pointer", ePDFA3b, "", true, "Failed to add invoice file: No invoice file was given."},
    };
    for (SCase const& c : cases) {
        SInvoiceDocument doc(c.compliance);
        // Clears the static last error, so that the code and message checked below can only come
        // from this row and not from the one before.
        RUV::IError::s_lastError.Replace(nullptr);
        auto pFile = c.bEmpty ? RUV::CObjectPtr<CEmbeddedFile>() : InvoiceFile(c.xml);
        EXPECT_FALSE(doc.document.SetInvoiceXml(0x7ffff, pFile, nullptr)) << c.szWhat;
        EXPECT_EQ(LastErrorCode(), 0x80410812u) << c.szWhat;
        EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), c.szMessage) << c.szWhat;
        EXPECT_EQ(doc.document.GetEmbeddedFilesTree().GetCount(), 0) << c.szWhat;
        EXPECT_EQ(doc.document.GetCatalog()->GetIndex("AF"), -1) << c.szWhat;
        if (pFile.IsValid()) {
            // The caller's file object must not look as if it had been added: its identifier stays
            // empty after a refusal.
            EXPECT_TRUE(pFile->GetIdentifier().IsEmpty()) << c.szWhat;
        }
    }
    // The caller's choice among ZUGFeRD 1.0 profiles decides an unknown profile.
    SInvoiceDocument doc(ePDFA3b);
    // The same XML was refused above with the request 0x7ffff. Asking for one 1.0 profile leaves a
    // single kind out of the detected 0x7, so nothing is ambiguous any more.
    auto pFile = InvoiceFile(Zugferd1("urn:ferd:CrossIndustryDocument:invoice:1p0:other"));
    EXPECT_TRUE(doc.document.SetInvoiceXml(PDF::ParseInvoiceType("zf1com"), pFile, nullptr));
    EXPECT_EQ(Narrow(pFile->GetFileName().data()), "ZUGFeRD-invoice.xml");
}

// Counts the descriptions of a namespace in the PDF/A extension schema list, rather than stopping
// at the first, so that a duplicate is seen.
int ExtensionSchemasFor(XMP::CMeta* pMeta, char const* szNamespace)
{
    RDF::CUriNamespacePool* pPool = pMeta->GetNamespacePool();
    // A missing list or one of another type makes the cast null; the loop condition then ends at
    // once and the count is 0.
    auto* pSchemas = dynamic_cast<XMP::CArray*>(
        pMeta->_GetProperty(pPool->UriRefFromString(T(XMP::szSchemaPDFAExtension).data()), T("schemas").data()));
    int n = 0;
    for (int i = 0; pSchemas && i < pSchemas->size(); ++i) {
        auto* pSchema = dynamic_cast<XMP::CStructure*>(pSchemas->GetAt(i));
        // An entry that is no structure, or has no namespaceURI, is passed over and not counted.
        XMP::CNode* pUri = pSchema ? pSchema->_GetProperty(pPool->UriRefFromString(T(XMP::szFSchemaPDFASchema).data()),
                                                           T("namespaceURI").data())
                                   : nullptr;
        if (pUri && Narrow(pUri->_GetTextContent()) == szNamespace)
            ++n;
    }
    return n;
}

// PDF/A wants custom XMP properties described by an extension schema. The second call must find
// the description already there and add none, yet still embed its file: two files are counted
// although both are named factur-x.xml.
TEST(Invoice, ExtensionSchemaIsWrittenOnce)
{
    SInvoiceDocument doc(ePDFA3b);
    EXPECT_TRUE(doc.document.SetInvoiceXml(0x7ffff, InvoiceFile(CrossIndustryInvoice(c_en16931)), nullptr));
    EXPECT_TRUE(doc.document.SetInvoiceXml(0x7ffff, InvoiceFile(CrossIndustryInvoice(c_en16931)), nullptr));
    XMP::CMeta* pMeta = doc.document.GetMetadata()->GetXmp(false)->GetMetadata();
    EXPECT_EQ(ExtensionSchemasFor(pMeta, PDF::szFx1p0XmpSchema), 1);
    EXPECT_EQ(doc.document.GetEmbeddedFilesTree().GetCount(), 2);
}

// A PDF/A-3b document with a thousand files and a Factur-X EN 16931 invoice: a name
// tree of many leaves and a long AF array (the trees of 4,096 keys and more are the name
// tree tests'; every file added here rewrites the AF array).
TEST(Invoice, ManyFilesAndAnInvoiceThroughThePeers)
{
    // Checked before any work, so a machine without the tools skips the test instead of failing
    // it.
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("exiftool") || !vorlex_test::HaveTool("jq"))
        GTEST_SKIP() << "qpdf, exiftool or jq missing";
    constexpr int c_nFiles = 1000;
    std::string const path = Scratch("invoice-1001.pdf");
    std::string const invoice = CrossIndustryInvoice(c_en16931);
    // Used both to write a file and to check it. The padding makes the lengths vary: files 0, 499
    // and 999 get 0, 14 and 29 times 'x', so contents swapped between them would be noticed.
    auto const Data = [](int i) { return "file " + std::to_string(i) + "\n" + std::string(static_cast<size_t>(i % 97), 'x'); };
    {
        // The inner block destroys the document and its output before the tools open the path.
        SInvoiceDocument doc(ePDFA3b, NewFileStream(path));
        // The names are added in number order but sort as text: f10.txt comes after f2.txt here
        // and before it in the name tree, so many insertions fall in the middle of the tree.
        for (int i = 0; i < c_nFiles; ++i) {
            auto pFile = CEmbeddedFile::Create(Memory(Data(i)), nullptr, T(("f" + std::to_string(i) + ".txt").c_str()).data(),
                                               -1, nullptr, T("text/plain").data(), nullptr, nullptr);
            ASSERT_TRUE(doc.document.AddEmbeddedFile(pFile, 0)) << i;
        }
        // The key factur-x.xml sorts behind all the f<number>.txt keys, since a letter follows the
        // digits, so the invoice ends up last in the tree.
        ASSERT_TRUE(doc.document.SetInvoiceXml(PDF::ParseInvoiceType("fx1en"), InvoiceFile(invoice), nullptr));
        ASSERT_TRUE(doc.document.Close()) << doc.handler.Dump();
    }
    std::string out;
    // qpdf --check exits with 0 only if it finds neither errors nor warnings, so a mere warning
    // fails the test too.
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out.substr(0, 2000);
    // The listing has one line with an arrow for each attachment; grep prints their number with a
    // line break, hence the "\n" in the comparison.
    std::string const count = RunCommand("qpdf --list-attachments " + ShellQuote(path) + " | grep -c ' -> '");
    EXPECT_EQ(count, std::to_string(c_nFiles + 1) + "\n");
    // The first, a middle and the last file added: 0, 499 and 999.
    for (int i : {0, c_nFiles / 2 - 1, c_nFiles - 1}) {
        std::string const key = "f" + std::to_string(i) + ".txt";
        EXPECT_EQ(RunCommand("qpdf --show-attachment=" + key + " " + ShellQuote(path)), Data(i)) << key;
    }
    EXPECT_EQ(RunCommand("qpdf --show-attachment=factur-x.xml " + ShellQuote(path)), invoice);
    // The catalog's /AF lists every file with its relationship.
    std::string const af = RunCommand(
        "qpdf --json=2 --json-key=qpdf " + ShellQuote(path) +
        " | jq -r '.qpdf[1] as $o | ($o[\"trailer\"].value[\"/Root\"]) as $r | $o[\"obj:\" + $r].value[\"/AF\"] as $af "
        "| ($af | if type == \"string\" then $o[\"obj:\" + .].value else . end) | map($o[\"obj:\" + .].value[\"/AFRelationship\"]) "
        "| group_by(.) | map(\"\\(.[0]) \\(length)\") | .[]'");
    // The jq program goes from the trailer to the catalog and takes AF either as a direct array or
    // through a reference. group_by sorts the relationships, which fixes the order of the two
    // lines. The text files were given no relationship and count as Unspecified.
    EXPECT_EQ(af, "/Alternative 1\n/Unspecified " + std::to_string(c_nFiles) + "\n") << af;
    // The doubled -s prints plain tag names without aligning the values, which the searches for
    // "Part: 3" and the like rely on.
    std::string const exif =
        RunCommand("exiftool -s -s -XMP-pdfaid:all -XMP-fx:all " + ShellQuote(path));
    EXPECT_NE(exif.find("Part: 3"), std::string::npos) << exif;
    // The colon matters: "Conformance: B" cannot be satisfied by the ConformanceLevel line of the
    // invoice's own schema.
    EXPECT_NE(exif.find("Conformance: B"), std::string::npos) << exif;
    EXPECT_NE(exif.find("DocumentType: INVOICE"), std::string::npos) << exif;
    EXPECT_NE(exif.find("ConformanceLevel: EN 16931"), std::string::npos) << exif;
    EXPECT_NE(exif.find("DocumentFileName: factur-x.xml"), std::string::npos) << exif;

    // Our own reading agrees.
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    EXPECT_EQ(document.GetEmbeddedFilesCount(), c_nFiles + 1);
    // Load fills an empty object from the file specification that the name tree returns for the
    // key, so the values below come from the saved file and not from the object that was added.
    RUV::CObjectPtr<CEmbeddedFile> pInvoice(new CEmbeddedFile());
    ASSERT_TRUE(pInvoice->Load(document.GetEmbeddedFile(PDF::CString("factur-x.xml")).get(), &document));
    EXPECT_EQ(pInvoice->GetAssociate(), 0);
    EXPECT_STREQ(pInvoice->GetMimeType(), "text/xml");
    // InvoiceFile gave no description, so this text was set by SetInvoiceXml; it is the one
    // KindValues expects for 0x800.
    EXPECT_EQ(Narrow(pInvoice->GetDesc().data()), "Factur-X 1.0 Invoice");
}

} // namespace
