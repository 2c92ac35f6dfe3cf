// The XMP environment of a document: schema pools built once with their parents, the
// shared URI pool, packets parsed and created over it, and the error context's strict
// upgrade and clean flag.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschema.h>

#include <libxml/xmluri.h>

#include "vorlex_test_records.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using PDF::CXMPEnvironment;
using vorlex_test::CRecordingHandler;

// Checks that an XMP environment hands out the same schema pool on repeated requests, linked to
// the expected parent, and that packets it parses or creates use its URI pool. The error context
// is tested on its own: codes go in through ReportError, and the recording handler shows what was
// passed on. The last test ties both to a document, which keeps one environment whose error
// context has the document's file as parent.
TEST(XMPEnvironment, SchemaPoolsAreBuiltOnceOverTheirParents)
{
    CRecordingHandler handler;
    // With a null pool the environment makes a URI pool of its own, as the next line shows.
    RUV::CObjectPtr<CXMPEnvironment> const pEnvironment(new CXMPEnvironment(nullptr, &handler));
    ASSERT_NE(pEnvironment->GetUriPool(), nullptr);
    // The child set is requested before its parent, so the parent has to be made on the way. The
    // later request for eXMP_2005_06 must return that same object, not a second one.
    XMP::CSchemaDescriptionPool* pPDFA2 = pEnvironment->GetXMPSchemas(CXMPEnvironment::ePDFA_2);
    ASSERT_NE(pPDFA2, nullptr);
    XMP::CSchemaDescriptionPool* pXMP2005 = pEnvironment->GetXMPSchemas(CXMPEnvironment::eXMP_2005_06);
    ASSERT_NE(pXMP2005, nullptr);
    EXPECT_EQ(pPDFA2->GetParent(), pXMP2005);
    EXPECT_EQ(pEnvironment->GetXMPSchemas(CXMPEnvironment::ePDFA_2), pPDFA2);
    EXPECT_EQ(pEnvironment->GetXMPSchemas(CXMPEnvironment::ePDFA_1)->GetParent(),
              pEnvironment->GetXMPSchemas(CXMPEnvironment::eXMP_2004_01));
    EXPECT_EQ(pEnvironment->GetXMPSchemas(CXMPEnvironment::ePDFA_3)->GetParent(), pXMP2005);
    // Values outside the enumeration, above or below, give null instead of reading past the table.
    // The loop that follows shows that the whole range from 0 to c_nSchemaSets - 1 has a pool.
    EXPECT_EQ(pEnvironment->GetXMPSchemas(static_cast<CXMPEnvironment::TSchemas>(12)), nullptr);
    EXPECT_EQ(pEnvironment->GetXMPSchemas(static_cast<CXMPEnvironment::TSchemas>(-1)), nullptr);
    for (int n = 0; n < CXMPEnvironment::c_nSchemaSets; ++n)
        EXPECT_NE(pEnvironment->GetXMPSchemas(static_cast<CXMPEnvironment::TSchemas>(n)), nullptr) << n;

    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> const pOwn(
        new XMP::CSchemaDescriptionPool(pEnvironment->GetUriPool(), false));
    pEnvironment->SetDocumentSchemas(pOwn.get());
    EXPECT_EQ(pEnvironment->GetDocumentSchemas(), pOwn.get());
    // Null is a valid argument and removes the document's schemas again.
    pEnvironment->SetDocumentSchemas(nullptr);
    EXPECT_EQ(pEnvironment->GetDocumentSchemas(), nullptr);

    // A pool given at construction is the one used.
    RUV::CObjectPtr<XML::CUriPool> const pPool(new XML::CUriPool());
    RUV::CObjectPtr<CXMPEnvironment> const pShared(new CXMPEnvironment(pPool.get(), &handler));
    EXPECT_EQ(pShared->GetUriPool(), pPool.get());
}

TEST(XMPEnvironment, PacketsShareTheEnvironmentsPool)
{
    CRecordingHandler handler;
    RUV::CObjectPtr<CXMPEnvironment> const pEnvironment(new CXMPEnvironment(nullptr, &handler));
    // A complete packet with an empty RDF element: enough to parse, with no property in it.
    std::string const xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>"
                            "<?xpacket end='w'?>";
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(xmp.data(), static_cast<unsigned long>(xmp.size())));
    RUV::CObjectPtr<XMP::CPacket> const pPacket =
        pEnvironment->ParsePacket(pStream.get(), RUV::CByteEncoding(), XMP::eConformancePDFA1, false, nullptr);
    // A fatal check, because the next line dereferences the packet; the dump names the reported
    // errors when parsing failed.
    ASSERT_TRUE(pPacket.IsValid()) << handler.Dump();
    EXPECT_EQ(pPacket->GetMetadata()->GetUriPool(), pEnvironment->GetUriPool());
    RUV::CObjectPtr<XMP::CPacket> const pNew(pEnvironment->CreatePacket());
    EXPECT_EQ(pNew->GetMetadata()->GetUriPool(), pEnvironment->GetUriPool());
    // A created packet has its metadata object from the start, with no entries in it.
    EXPECT_EQ(pNew->GetMetadata()->GetCount(), 0);

    // Input that is not XML yields a null packet, so callers have to test the result before using
    // it.
    RUV::CObjectPtr<RUV::CMemoryStream> const pGarbage(new RUV::CMemoryStream("<<<", 3));
    EXPECT_FALSE(
        pEnvironment->ParsePacket(pGarbage.get(), RUV::CByteEncoding(), XMP::eConformancePDFA1, false, nullptr).IsValid());
}

TEST(XMPEnvironment, StrictContextUpgradesDeprecatedAttribute)
{
    for (bool bStrict : {false, true}) {
        CRecordingHandler handler;
        PDF::CXMPErrorContext context(&handler, bStrict);
        EXPECT_TRUE(context.m_bClean);
        RUV::IErrorContext::ReportError(&context, new RUV::CError(0x0A094009u, "packet", "header", "attr", "bytes"));
        // Exactly one record: the upgraded code replaces the original and is not sent in addition
        // to it.
        ASSERT_EQ(handler.m_records.size(), 1u);
        SCOPED_TRACE(handler.Dump());
        // Strict mode sets bit 0x8000: 0x0A094009 becomes 0x0A09C009.
        EXPECT_EQ(handler.m_records[0].code, bStrict ? 0x0A09C009u : 0x0A094009u);
        EXPECT_EQ(handler.m_records[0].Property("packet"), "header");
        EXPECT_EQ(handler.m_records[0].Property("attr"), "bytes");
        // The upgrade must carry over both properties, once each and in their order.
        ASSERT_EQ(handler.m_records[0].properties.size(), 2u);
        EXPECT_EQ(handler.m_records[0].properties[0].first, "packet");
        // The flag follows the code after the upgrade, so the same report leaves a lenient context
        // clean and a strict one not.
        EXPECT_EQ(context.m_bClean, !bStrict);
    }
    // Information never clears the flag; a warning or an error does; other codes are
    // forwarded unchanged also in strict mode.
    struct SCase {
        TPDFErrorCode code;
        bool bClean;
    };
    // 0x0A098001 has bit 0x8000 and 0x8A090001 the top bit, and either one clears the flag;
    // 0x0A090001 has neither. Each code gets a new context, so that a cleared flag does not carry
    // over to the next.
    for (SCase const& c : {SCase{0x0A090001u, true}, SCase{0x0A098001u, false}, SCase{0x8A090001u, false}}) {
        CRecordingHandler handler;
        PDF::CXMPErrorContext context(&handler, true);
        RUV::IErrorContext::ReportError(&context, new RUV::CError(c.code));
        ASSERT_EQ(handler.m_records.size(), 1u);
        EXPECT_EQ(handler.m_records[0].code, c.code);
        EXPECT_EQ(context.m_bClean, c.bClean) << std::hex << c.code;
    }
}

TEST(XMPEnvironment, DocumentMakesOneReportingToItsFile)
{
    CRecordingHandler handler;
    PDF::CDocument document(&handler);
    // No file has been opened at this point; the environment is available on a newly constructed
    // document.
    CXMPEnvironment* pEnvironment = document.GetXMPEnvironment();
    ASSERT_NE(pEnvironment, nullptr);
    EXPECT_EQ(document.GetXMPEnvironment(), pEnvironment);
    EXPECT_EQ(pEnvironment->GetXMPContext().GetParent(), document.GetFile());
    EXPECT_FALSE(pEnvironment->GetXMPContext().m_bStrict);
}

} // namespace
