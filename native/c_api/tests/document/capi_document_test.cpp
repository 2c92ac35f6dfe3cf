// The internals of the PDF document handle: the error handler that decides the code of a
// failed open, the open template over an internal stream, revision streams and the
// shared close body.
#include "capi_testutil.h"
#include "document/vorlex_c_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vorlex_test_pdf.h"

namespace {

using capitest::LastMessage;

// A well-formed file with n pages; with bUpdate an incremental update follows that
// changes the Info dictionary, so the file has two revisions.
std::string MinimalPdf(int nPages, bool bUpdate, size_t* pFirstEnd = nullptr)
{
    // Objects take their numbers from push order: 1 the catalog, 2 the page tree, 3 the Info
    // dictionary, pages from 4 up. The references written as text in these strings rest on that
    // order, so a new object belongs at the end.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Two pages give "4 0 R 5 0 R ", and zero pages give an empty Kids array with Count 0, which
    // the open template test uses.
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(4 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>");
    objects.push_back("<< /Title (First) >>");
    for (int i = 0; i < nPages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    std::string pdf = vorlex_test::PdfOfObjects(objects, "/Info 3 0 R ", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // The trailing "0 " keeps the search from matching inside "startxref", which is followed by an
    // offset. The position found becomes Prev in the update.
    size_t const xref = pdf.rfind("xref\n0 ");
    if (pFirstEnd)
        *pFirstEnd = pdf.size();
    if (bUpdate) {
        // Taken before the append, because the cross-reference entry must hold the byte offset at
        // which the new object 3 starts.
        size_t const info = pdf.size();
        pdf += "3 0 obj\n<< /Title (Second) >>\nendobj\n";
        size_t const xref2 = pdf.size();
        char sz[32];
        // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter, a space and the newline.
        std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", info);
        // The section "3 1" replaces object 3 alone, and Prev leads readers to the first table for
        // the rest. Size counts object 0 too, so a one-page file with four objects has Size 5.
        pdf += std::string("xref\n3 1\n") + sz + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
               " /Root 1 0 R /Info 3 0 R /Prev " + std::to_string(xref) + " >>\nstartxref\n" + std::to_string(xref2) +
               "\n%%EOF\n";
    }
    return pdf;
}

TCApiByteStreamPtr StreamOf(std::string const& bytes)
{
    return TCApiByteStreamPtr(new RUV::CBufferStream(bytes.data(), bytes.size()));
}

// A caller's stream as the open functions wrap it; it can be duplicated.
TCApiByteStreamPtr AdapterOf(capitest::TCallerStream& stream)
{
    // The descriptor's handle is the address of stream, so that object must outlive the adapter
    // and a document opened over it.
    TVorlexSys_StreamDescriptor const d = stream.Descriptor();
    return TCApiByteStreamPtr(new CCAPIStreamAdapter(&d));
}

void Report(CDocumentErrorHandler& handler, TPDFErrorCode code)
{
    RUV::IErrorContext::ReportError(&handler, new RUV::CError(code));
}

// The handler keeps two records: the latest code of either kind, and the latest code of error
// severity. The warning 0x00418114 updates only the first, so the earlier 0x80410112 survives it.
TEST(CApiDocument, HandlerRecordsWarningsAndTheLastError)
{
    CDocumentErrorHandler handler;
    EXPECT_EQ(handler.GetReportingThreshold(), 0x8000u);
    EXPECT_EQ(handler.GetLastErrorSeverityCode(), 0u);
    Report(handler, 0x00418114u);
    EXPECT_EQ(handler.GetLastErrorSeverityCode(), 0u);
    Report(handler, 0x80410112u);
    Report(handler, 0x00418114u);
    EXPECT_EQ(handler.GetLastCode(), 0x00418114u);
    EXPECT_EQ(handler.GetLastErrorSeverityCode(), 0x80410112u);
    ASSERT_NE(handler.GetLastErrorSeverityMessage(), nullptr);
}

// A warning after the decisive error leaves the caller able to tell a wrong password.
TEST(CApiDocument, OpenFailureIsJudgedByTheLastError)
{
    CDocumentErrorHandler handler;
    Report(handler, 0x80410112u);
    Report(handler, 0x00418114u);
    {
        // The block ends the setter's life before the last error is read, so the checks see the
        // state its destructor leaves.
        RUV::CLastErrorSetter setter;
        setter.Set(MakeOpenFailureError(handler));
    }
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Password);
    EXPECT_EQ(LastMessage(), "The authentication failed due to a wrong password.");
}

// Maps each reported code to the public one. An error without a code of its own, such as
// 0x80410108, becomes the generic error, and so does a lone warning.
TEST(CApiDocument, OpenFailureTable)
{
    struct {
        TPDFErrorCode code;
        TVorlex_ErrorCode api;
    } const cases[] = {
        {0x80410101u, eVorlex_Error_Corrupt},
        {0x80410104u, eVorlex_Error_Corrupt},
        {0x8041010Eu, eVorlex_Error_Corrupt},
        {0x80410112u, eVorlex_Error_Password},
        {0x80410118u, eVorlex_Error_UnsupportedFeature},
        {0x80410119u, eVorlex_Error_UnsupportedFeature},
        {0x8041011Du, eVorlex_Error_UnsupportedFeature},
        {0x80410108u, eVorlex_Error_Generic},
        {0x00418114u, eVorlex_Error_Generic},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh handler for each row, since the error record outlasts later warnings: with a
        // shared one, the final row would be judged by 0x80410108 from the row before.
        CDocumentErrorHandler handler;
        Report(handler, c.code);
        {
            RUV::CLastErrorSetter setter;
            setter.Set(MakeOpenFailureError(handler));
        }
        EXPECT_EQ(Vorlex_GetLastError(), c.api);
        EXPECT_FALSE(LastMessage().empty());
    }
    // Nothing reported: the generic code with its default text.
    CDocumentErrorHandler handler;
    {
        RUV::CLastErrorSetter setter;
        setter.Set(MakeOpenFailureError(handler));
    }
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Generic);
    EXPECT_EQ(LastMessage(), "A generic error occurred.");
}

TEST(CApiDocument, TemplateOverInternalStreams)
{
    PDF::CTextString const none;
    EXPECT_EQ(__VorlexPdf_Document_Open<TVorlexPdf_Document>(TCApiByteStreamPtr(), none), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The stream object must be valid.");

    TVorlexPdf_Document* const pDocument = __VorlexPdf_Document_Open<TVorlexPdf_Document>(StreamOf(MinimalPdf(2, false)), none);
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    // A successful open also overwrites the IllegalState left by the null stream above.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(pDocument->GetType(), 0);
    EXPECT_TRUE(pDocument->IsValid());
    // The document's hash comes from the handle's address, unlike that of revisions, where two
    // separate objects can share one hash.
    EXPECT_EQ(pDocument->GetHashCode(), CApiObject::HashAddress(pDocument));
    // A buffer stream cannot be duplicated.
    EXPECT_FALSE(pDocument->GetInputStreamDuplicate().IsValid());
    EXPECT_TRUE(CloseApiHandle(pDocument));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);

    // No page at all: corrupt, and the handle is gone.
    EXPECT_EQ(__VorlexPdf_Document_Open<TVorlexPdf_Document>(StreamOf(MinimalPdf(0, false)), none), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Corrupt);
    EXPECT_EQ(LastMessage(), "The document is corrupt and has no pages.");

    EXPECT_EQ(__VorlexPdf_Document_Open<TVorlexPdf_Document>(StreamOf("no pdf at all"), none), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Corrupt);
}

// Both pointers must be turned down with an error code. Address 64 holds no object, so the refusal
// has to come before anything is read through the pointer.
TEST(CApiDocument, CloseBody)
{
    EXPECT_FALSE(CloseApiHandle(nullptr));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_FALSE(CloseApiHandle(reinterpret_cast<CApiObject*>(64)));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
}

TEST(CApiDocument, RevisionStreams)
{
    size_t nFirstEnd = 0;
    // nFirstEnd is where the first revision ends and the appended update begins; the second
    // revision ends with the file.
    std::string const bytes = MinimalPdf(1, true, &nFirstEnd);
    capitest::TCallerStream caller(bytes);
    TVorlexPdf_Document* const pDocument =
        __VorlexPdf_Document_Open<TVorlexPdf_Document>(AdapterOf(caller), PDF::CTextString());
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    // Fatal on failure, because the indices 0 and 1 below, and 7 as one out of range, depend on
    // this count.
    ASSERT_EQ(pDocument->GetInputDocument()->GetFile()->GetRevisionCount(), 2);

    RUV::CObjectPtr<TVorlexPdf_Revision> const pFirst(new TVorlexPdf_Revision(pDocument, 0));
    RUV::CObjectPtr<TVorlexPdf_Revision> const pFirstAgain(new TVorlexPdf_Revision(pDocument, 0));
    RUV::CObjectPtr<TVorlexPdf_Revision> const pSecond(new TVorlexPdf_Revision(pDocument, 1));
    // Equality goes by document and index, not by object address, so equal revisions must also
    // agree in their hash.
    EXPECT_TRUE(pFirst->Equals(pFirstAgain));
    EXPECT_EQ(pFirst->GetHashCode(), pFirstAgain->GetHashCode());
    EXPECT_FALSE(pFirst->Equals(pSecond));

    // Each revision's stream is a prefix of the file: index 0 gives the bytes before nFirstEnd,
    // index 1 gives them all.
    for (auto const& [pRevision, nEnd] : {std::pair{pFirst.get(), nFirstEnd}, std::pair{pSecond.get(), bytes.size()}}) {
        TCApiByteStreamPtr const pStream = pRevision->GetStream();
        ASSERT_TRUE(pStream.IsValid()) << LastMessage();
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        std::string read(static_cast<size_t>(pStream->GetLength()), '\0');
        // Rewound first, so the full-length read does not depend on where GetStream left the
        // position.
        ASSERT_TRUE(pStream->Reset());
        EXPECT_EQ(pStream->Read(reinterpret_cast<unsigned char*>(read.data()), read.size()), read.size());
        EXPECT_EQ(read, bytes.substr(0, nEnd));
    }
    // Constructing a revision with an index past the end succeeds; the failure shows only when its
    // data is asked for.
    RUV::CObjectPtr<TVorlexPdf_Revision> const pNone(new TVorlexPdf_Revision(pDocument, 7));
    EXPECT_FALSE(pNone->GetStream().IsValid());
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "Unable to retrieve document revision data.");

    // Written out through a caller's descriptor: exactly the file up to the revision's end.
    EXPECT_EQ(VorlexPdf_Revision_IsLatest(pFirst), 0);
    EXPECT_EQ(VorlexPdf_Revision_IsLatest(pSecond), 1);
    for (auto const& [pRevision, nEnd] : {std::pair{pFirst.get(), nFirstEnd}, std::pair{pSecond.get(), bytes.size()}}) {
        TVorlexSys_StreamDescriptor out{};
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
        EXPECT_EQ(VorlexPdf_Revision_Write(pRevision, &out), 1) << LastMessage();
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        std::string written(static_cast<size_t>(out.pfGetLength(out.pHandle)), '\0');
        // Starts the read at the first byte, wherever the write left the position.
        out.pfSeek(out.pHandle, 0);
        out.pfRead(out.pHandle, written.data(), written.size());
        EXPECT_EQ(written, bytes.substr(0, nEnd));
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    EXPECT_EQ(VorlexPdf_Revision_Write(pFirst, nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "Argument stream must not be null.");
    // Descriptor() starts from a zeroed structure and sets no write function, so this stream can
    // be read but not written.
    capitest::TCallerStream readOnly("x");
    TVorlexSys_StreamDescriptor const noWrite = readOnly.Descriptor();
    EXPECT_EQ(VorlexPdf_Revision_Write(pFirst, &noWrite), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "Argument stream must be a writeable stream.");
    // The target is refused on its descriptor alone, without a read from it.
    EXPECT_EQ(readOnly.reads, 0);
    TVorlexSys_StreamDescriptor sink{};
    ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&sink));
    // The sink is usable here, so the error is about the revision's state and not about the
    // argument.
    EXPECT_EQ(VorlexPdf_Revision_Write(pNone, &sink), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "Unable to retrieve document revision data.");
    VorlexSys_MemoryStreamDescriptor_Close(&sink);

    // Closing the document closes its revisions.
    EXPECT_TRUE(CloseApiHandle(pDocument));
    // The smart pointers still hold the revision objects, so they can be queried after the close,
    // but they report themselves invalid.
    EXPECT_FALSE(pFirst->IsValid());
    EXPECT_FALSE(pSecond->IsValid());
    // The same revision gave 1 while the document was open. A 0 can thus mean "not the latest" or
    // a failed call, and the last error tells which.
    EXPECT_EQ(VorlexPdf_Revision_IsLatest(pSecond), 0);
    EXPECT_EQ(LastMessage(), "The revision object must be valid.");
}

} // namespace
