// The document frame of the format-neutral layer: the wrapper caches and their two
// lookup rules, opening and creating documents, pages (boxes and rotation against
// pdfinfo, resources, content, finalisation), identifiers, the metadata extractor and
// generator (against pdfinfo), the page, glyph-procedure and vertex extractors, and the
// document copied page by page into the in-memory reference document.
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocextractors.h>
#include <rudadu/pdfdoc/pdfdocmetadata.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/docdriver.h>

#include <memdoc.h>

#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CDocument;
using PDFDOC::CGraphicsState;
using vorlex_test::U16;

// The code the tests below expect where an operation has nothing to work on: GetMediaBox and
// Finalize on a page without a dictionary, and a metadata Append that has no entry or no
// dictionary to write to.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

// The length is passed along with the pointer, so a NUL byte inside the test data does not end the
// stream early.
PDF::CByteStreamPtr Bytes(std::string const& bytes)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Converts to UTF-8 so that expectations can use plain string literals and a failure prints
// readable text.
std::string Text(RUV::CBasicString<unsigned short> const& s)
{
    return vorlex_test::Utf8(s.data());
}

std::string Box(RUV::CRect const& r)
{
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "%.2f %.2f %.2f %.2f", r.left, r.bottom, r.right, r.top);
    return buffer;
}

// A PDF file of the numbered objects (1 the catalog), with a cross-reference table.
std::string MakePdf(std::vector<std::string> const& objects)
{
    // The buffer holds the file from its first byte, so out.size() is at every point the file
    // offset of what is appended next. The header takes 9 bytes, which puts object 1 at offset 9.
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset has to be taken before the object is appended, because the table must point
        // at the "N 0 obj" line itself. The object number is i + 1, so offsets[0] belongs to
        // object 1.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    // The table covers one entry more than there are objects, since entry 0 is the head of the
    // free list. Three objects give "0 4", and the trailer's /Size below uses the same number.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes, because readers compute its position: 10 digits,
        // a blank, 5 digits, a blank, the letter, a blank and the newline. Offset 9 gives
        // "0000000009 00000 n " and the newline, which fits the buffer with its terminator.
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        out += line;
    }
    // Object 1 is named as the root, so callers must put the catalog first in the list. The number
    // after startxref is the offset of the word xref, taken above before the table was appended.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The fixture of the pikepdf script beside the tests, made once per program.
std::string const& FixturePath()
{
    // The static initialiser runs on the first call only and keeps its result, a failure included.
    // If the script fails once, the path stays empty and the script is not run again for the
    // remaining tests.
    static std::string const path = [] {
        std::string const out = vorlex_test::NewScratchFolder("pdfdocdocument") + "/document.pdf";
        int status = 0;
        std::string const log = vorlex_test::RunCommand(
            "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_document_fixtures.py") +
                " " + vorlex_test::ShellQuote(out) + " 2>&1",
            &status);
        // An exit status other than 0 gives an empty path, which HavePikepdf takes as the sign
        // that there is no fixture.
        return status == 0 ? out : std::string();
    }();
    return path;
}

// False means that the script did not succeed for whatever reason, not just that the module is
// absent. Tests ask this before OpenFixture, which would otherwise try to read a file with an
// empty name.
bool HavePikepdf()
{
    return !FixturePath().empty();
}

// A file that cannot be opened shows as a thrown RUV::CError and not as a null pointer; pContext
// may be null, and then the error carries code 0.
RUV::CObjectPtr<CDocument> OpenBytes(std::string const& bytes, RUV::IErrorContext* pContext)
{
    PDF::CByteStreamPtr const pStream = Bytes(bytes);
    return CDocument::Open(pStream.get(), PDF::CTextString(), pContext, true);
}

// Reads the file again and opens a new document on each call, so a test may change pages, rotation
// or resources without another test seeing it.
RUV::CObjectPtr<CDocument> OpenFixture(RUV::IErrorContext* pContext)
{
    return OpenBytes(vorlex_test::ReadFile(FixturePath()), pContext);
}

// --- Test wrappers for the cache rules ---------------------------------------------------

class CPlainWrapper : public RUV::CObject, public DOC::IResource {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
};

// Answers the questions of the context-dependent lookup with values fixed at construction. A test
// can thus combine dependency, knockout relation and matrix freely, without building a real form,
// pattern or soft mask.
class CContextWrapper : public RUV::CObject, public PDFDOC::IContextDependentResource {
public:
    // The matrix has a default because only the soft mask test looks at it; the other tests leave
    // it at the identity.
    CContextWrapper(CGraphicsState const& state, PDFDOC::TParams dependency, bool bKnockoutDependent,
                    bool bParentKnockout, RUV::CTransformMatrix const& matrix = RUV::CTransformMatrix())
        : m_State(state), m_Dependency(dependency), m_bKnockoutDependent(bKnockoutDependent),
          m_bParentKnockout(bParentKnockout), m_Matrix(matrix)
    {
    }
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    PDFDOC::TParams GetContextDependency() const override { return m_Dependency; }
    CGraphicsState const& GetInitialGraphicsState() const override { return m_State; }
    bool GetKnockoutDependency() const override { return m_bKnockoutDependent; }
    bool GetParentKnockout() const override { return m_bParentKnockout; }

    // Held by value, so the wrapper keeps the state it was made for after the caller's state is
    // gone. CTestDocument::CharProcWrapper relies on this, since its state is a local variable.
    CGraphicsState m_State;
    // A set of CGraphicsState flags naming the parameters that must agree before the wrapper is
    // reused. With 0 the wrapper fits any state.
    PDFDOC::TParams m_Dependency;
    bool m_bKnockoutDependent;
    // The knockout flag of the parent at the time the wrapper was made. It matters to a lookup
    // only if the knockout rule is on and m_bKnockoutDependent is set.
    bool m_bParentKnockout;
    RUV::CTransformMatrix m_Matrix;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
};

// The caches with their rules opened up for the tests.
class CTestResources : public PDFDOC::CResources {
public:
    // The key is the address of the PDF object, not its contents, so two equal dictionaries are
    // two keys. The tests keep their objects alive in smart pointers for as long as the cache is
    // used.
    RUV::CValueKeyObjectMap<PDF::CObject*, CPlainWrapper> m_Plain;
    // Maps the bytes of a key to an array of wrappers, one for each context that needed its own.
    // The values are untyped pointers, which is why the destructor has to delete the arrays.
    RUV::CBasicMap m_Context;
    // Counts the runs of the factory functions, refusals included. A lookup answered from the
    // cache leaves it unchanged, which is how the tests tell a hit from a miss.
    int m_nMade = 0;

    RUV::CObjectPtr<CPlainWrapper> Plain(PDF::CObject* pKey, bool bFail = false)
    {
        // The function passed in runs only if the key has no wrapper yet. With bFail it returns
        // null, as a factory does that refuses an object.
        return FindOrCreate(m_Plain, pKey, [&] {
            ++m_nMade;
            return bFail ? RUV::CObjectPtr<CPlainWrapper>() : RUV::CObjectPtr<CPlainWrapper>(new CPlainWrapper);
        });
    }
    // Made for the state with the dependency, knockout relation and matrix given.
    RUV::CObjectPtr<CContextWrapper> Context(void const* pKey, unsigned long nLength, CGraphicsState const& state,
                                             bool bKnockoutRule, bool bParentKnockout, PDFDOC::TParams dependency,
                                             bool bKnockoutDependent,
                                             RUV::CTransformMatrix const* pMatrix = nullptr)
    {
        // A cached wrapper is reused if the state and knockout rules accept it and the first
        // function agrees as well. Without pMatrix that function accepts every wrapper; with it,
        // the matrices must match within the tolerance.
        return FindOrCreateInContext<CContextWrapper>(
            m_Context, pKey, nLength, state, bKnockoutRule, bParentKnockout,
            [&](CContextWrapper const& w) { return !pMatrix || MatricesMatch(w.m_Matrix, *pMatrix); },
            [&] {
                ++m_nMade;
                // The new wrapper records the same state, parent flag and matrix that the lookup
                // was made with, so an identical request finds it the next time. The dependency
                // arguments take effect only here and are ignored on a hit.
                return RUV::CObjectPtr<CContextWrapper>(new CContextWrapper(
                    state, dependency, bKnockoutDependent, bParentKnockout,
                    pMatrix ? *pMatrix : RUV::CTransformMatrix()));
            });
    }
    // The number of different wrappers kept under one key, which is the number of contexts that
    // could not share.
    int ArraySize(void const* pKey, unsigned long nLength)
    {
        return GetContextArray(m_Context, pKey, nLength).size();
    }
    // The map knows its values as plain pointers and cannot destroy the arrays itself, so this
    // walks over the entries and deletes them.
    ~CTestResources()
    {
        // The cast back to the array type is required: deleting through a void pointer is
        // undefined and would not run the array's destructor.
        for (int i = m_Context.GetBegin(); i != m_Context.GetEnd(); i = m_Context.GetNext(i))
            delete static_cast<RUV::CIObjectArray*>(m_Context.GetValue(i));
    }
};

// --- Caches ------------------------------------------------------------------------------

TEST(PdfDocResources, ContextFreeLookupKeepsOneWrapperPerObjectAndCachesNoFailure)
{
    CTestResources caches;
    PDF::CObjectPtr const pA(new PDF::CDictionaryObject);
    PDF::CObjectPtr const pB(new PDF::CDictionaryObject);
    RUV::CObjectPtr<CPlainWrapper> const p1 = caches.Plain(pA.get());
    RUV::CObjectPtr<CPlainWrapper> const p2 = caches.Plain(pA.get());
    RUV::CObjectPtr<CPlainWrapper> const p3 = caches.Plain(pB.get());
    EXPECT_EQ(p1.get(), p2.get());
    EXPECT_NE(p1.get(), p3.get());
    // Three requests, two runs of the factory: pA misses, pA hits, pB misses.
    EXPECT_EQ(caches.m_nMade, 2);
    // A refusal is not remembered: the next request tries again.
    PDF::CObjectPtr const pC(new PDF::CDictionaryObject);
    EXPECT_FALSE(caches.Plain(pC.get(), true));
    EXPECT_TRUE(caches.Plain(pC.get()));
    // The count goes from 2 to 4 because both requests for pC ran the factory, first the refusal
    // and then the success. Had the refusal been cached, the second request would have returned
    // null and the count would be 3.
    EXPECT_EQ(caches.m_nMade, 4);
    // One entry each for pA, pB and pC; the refused attempt left no additional one behind.
    EXPECT_EQ(caches.m_Plain.GetCount(), 3);
    // The cache holds one reference of its own.
    EXPECT_EQ(p1->GetRefCount(), 3);
}

TEST(PdfDocResources, ContextDependentLookupRules)
{
    CTestResources caches;
    CGraphicsState const state(nullptr);
    CGraphicsState other(state);
    // The two states differ in the fill alpha alone, so any difference in the lookups below comes
    // from that parameter.
    other.m_Fill.m_dAlpha = 0.5;
    // The lookup uses the bytes of the integer as the key. The different values 7, 8, 9 and 10 in
    // this test therefore have separate arrays and do not influence one another.
    int const key = 7;
    // The fill alpha matters only to a wrapper that depends on it.
    auto const pAlpha = caches.Context(&key, sizeof(key), state, false, false, CGraphicsState::eFillAlpha, false);
    // The state is the one pAlpha was made for, so it is found although the request names
    // dependency 0: what counts is the dependency stored in the wrapper.
    EXPECT_EQ(caches.Context(&key, sizeof(key), state, false, false, 0, false).get(), pAlpha.get());
    // pAlpha depends on the fill alpha, which is different in this state, so it is refused and a
    // second wrapper is made under the same key. That one depends on the line width only.
    auto const pOther = caches.Context(&key, sizeof(key), other, false, false, CGraphicsState::eLineWidth, false);
    EXPECT_NE(pOther.get(), pAlpha.get());
    EXPECT_EQ(caches.ArraySize(&key, sizeof(key)), 2);
    // Insertion order: a state that both serve gets the first.
    EXPECT_EQ(caches.Context(&key, sizeof(key), state, false, false, 0, false).get(), pAlpha.get());

    // Knockout: a form depending on it gets one wrapper per parent flag; with the rule off
    // (tiling patterns) or a wrapper that does not depend on it, one.
    int const form = 8;
    // The knockout rule is on and the wrapper depends on the parent flag, so true and false must
    // not share. If they did, a form inside a knockout parent would be given the dependency data
    // of one outside it.
    auto const pTrue = caches.Context(&form, sizeof(form), state, true, true, 0, true);
    auto const pFalse = caches.Context(&form, sizeof(form), state, true, false, 0, true);
    EXPECT_NE(pTrue.get(), pFalse.get());
    EXPECT_EQ(caches.Context(&form, sizeof(form), state, true, true, 0, true).get(), pTrue.get());
    int const group = 9;
    // The rule is on here too, but the wrapper says that it does not depend on knockout, so the
    // request with the opposite parent flag still finds it.
    auto const pGroup = caches.Context(&group, sizeof(group), state, true, true, 0, false);
    EXPECT_EQ(caches.Context(&group, sizeof(group), state, true, false, 0, false).get(), pGroup.get());
    int const pattern = 10;
    // The reverse case: the wrapper does depend on knockout, but the rule is switched off for the
    // lookup, so the parent flag is not compared.
    auto const pPattern = caches.Context(&pattern, sizeof(pattern), state, false, true, 0, true);
    EXPECT_EQ(caches.Context(&pattern, sizeof(pattern), state, false, false, 0, true).get(), pPattern.get());
}

TEST(PdfDocResources, SoftMaskMatricesWithinToleranceShareAWrapperAndDigestsShareAnArray)
{
    CTestResources caches;
    CGraphicsState const state(nullptr);
    RUV::CTransformMatrix const base(1, 0, 0, 1, 10, 20);
    // Differs from base by 0.0005 in the fourth coefficient, which has to count as the same
    // matrix, while the next one is shifted by 0.002 in x and has to count as another. The
    // tolerance itself is the business of MatricesMatch.
    RUV::CTransformMatrix const near(1, 0, 0, 1.0005, 10, 20);
    RUV::CTransformMatrix const far(1, 0, 0, 1, 10.002, 20);
    // Two direct dictionaries of the same contents have one digest, so one array.
    std::string const digest1 = "0123456789ABCDEF0123456789ABCDEF";
    // A second string with the same characters: the lookup must find the array by the contents of
    // the key and not by its address.
    std::string const digest2 = digest1;
    // The length takes in the terminating NUL. Every lookup of this key has to use the same
    // length, since the length is part of what is compared.
    auto const p1 = caches.Context(digest1.c_str(), digest1.size() + 1, state, false, false, 0, false, &base);
    EXPECT_EQ(caches.Context(digest2.c_str(), digest2.size() + 1, state, false, false, 0, false, &near).get(),
              p1.get());
    EXPECT_NE(caches.Context(digest2.c_str(), digest2.size() + 1, state, false, false, 0, false, &far).get(),
              p1.get());
    // Two wrappers under the one key: the one for base, which near shares, and the one made for
    // far. The map therefore has one entry although three lookups were made.
    EXPECT_EQ(caches.ArraySize(digest1.c_str(), digest1.size() + 1), 2);
    EXPECT_EQ(caches.m_Context.GetCount(), 1);
    EXPECT_TRUE(PDFDOC::CResources::MatricesMatch(base, near));
    EXPECT_FALSE(PDFDOC::CResources::MatricesMatch(base, far));
}

// The document's own caches, reached through a derived document as the families do.
class CTestDocument : public CDocument {
public:
    CTestDocument() : CDocument(nullptr) {}
    // The key consists of the bytes of the pointer itself, hence &pKey and sizeof(pKey). Passing
    // pKey directly would take the first bytes of the object as the key instead of its identity.
    RUV::CObjectPtr<CContextWrapper> CharProcWrapper(PDF::CObject* pKey)
    {
        CGraphicsState const state(nullptr);
        // The rule is on with parent flag false, and the wrapper made below stores the same false.
        // A second call with the same object is therefore a hit, even though the wrapper is
        // knockout dependent.
        return FindOrCreateInContext<CContextWrapper>(
            m_CharProcs, &pKey, sizeof(pKey), state, true, false, [](CContextWrapper const&) { return true; },
            [&] { return RUV::CObjectPtr<CContextWrapper>(new CContextWrapper(state, 0, true, false)); });
    }
};

TEST(PdfDocResources, AWrapperHeldByAConsumerOutlivesTheDocument)
{
    // Declared outside the inner block so that it is still there when the document has been
    // destroyed at the end of that block.
    RUV::CObjectPtr<CContextWrapper> pHeld;
    PDF::CObjectPtr const pKey(new PDF::CDictionaryObject);
    {
        RUV::CObjectPtr<CTestDocument> const pDocument(new CTestDocument);
        pHeld = pDocument->CharProcWrapper(pKey.get());
        EXPECT_EQ(pDocument->CharProcWrapper(pKey.get()).get(), pHeld.get());
        // The second request was answered from the cache, so the document counts a single wrapper.
        EXPECT_EQ(pDocument->GetWrapperCount(), 1);
        // One reference is the cache's and one is pHeld's; the temporary pointer of the comparison
        // above has already let go of its own.
        EXPECT_EQ(pHeld->GetRefCount(), 2);
    }
    // Destroying the document gives up only the cache's reference. The wrapper lives on with the
    // consumer's, and it would be a dangling pointer here if the cache had deleted it outright.
    EXPECT_EQ(pHeld->GetRefCount(), 1);
}

// --- Document ----------------------------------------------------------------------------

TEST(PdfDocDocument, OpenFailuresThrowTheContextsLastCode)
{
    // Without an error context there is no last code to take over, so the exception carries 0.
    // Callers that need a reason have to pass a context.
    try {
        OpenBytes("not a PDF at all", nullptr);
        FAIL() << "no throw";
    } catch (RUV::CError const& error) {
        EXPECT_EQ(error.GetCode(), 0u);
    }
    vorlex_test::CRecordingHandler handler;
    try {
        OpenBytes("not a PDF at all", &handler);
        FAIL() << "no throw";
    } catch (RUV::CError const& error) {
        // Must be an ASSERT, because back() on an empty vector in the next line is undefined.
        ASSERT_FALSE(handler.m_records.empty());
        // The thrown code equals the last reported one, so a handler that sees several errors can
        // tell which one ended the opening.
        EXPECT_EQ(error.GetCode(), handler.m_records.back().code) << handler.Dump();
        EXPECT_NE(error.GetCode(), 0u);
    }
}

TEST(PdfDocDocument, OpenedDocumentPagesIdentifiersAndCompliance)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<CDocument> const pDocument = OpenFixture(&handler);
    ASSERT_TRUE(pDocument);
    EXPECT_TRUE(pDocument->IsValid());
    EXPECT_EQ(pDocument->GetPageCount(), 5);
    // Both base classes have a GetCompliance, so the cast and the qualified call pick out one
    // each. The value held by the resource layer must be the one the PDF document determined, and
    // the next check excludes that both are simply 0.
    EXPECT_EQ(static_cast<PDFDOC::CResources&>(*pDocument).GetCompliance(),
              pDocument->PDF::CDocument::GetCompliance().GetCompliance());
    EXPECT_NE(static_cast<PDFDOC::CResources&>(*pDocument).GetCompliance(), 0u);
    // Page numbers start at 1. Out of the range 1 to 5 the answer is a null pointer and not an
    // exception.
    EXPECT_FALSE(pDocument->GetPage(0));
    EXPECT_FALSE(pDocument->GetPage(6));
    RUV::CObjectPtr<PDFDOC::CPage> const p1 = pDocument->GetPage(1);
    RUV::CObjectPtr<PDFDOC::CPage> const p2 = pDocument->GetPage(1);
    ASSERT_TRUE(p1 && p2);
    // Each call makes a new page wrapper, but both wrappers refer to the same page dictionary. A
    // change written through one is therefore visible in the dictionary of the other, while
    // anything kept in the wrapper is not shared.
    EXPECT_NE(p1.get(), p2.get());
    EXPECT_EQ(p1->AsPdfPage().get(), p2->AsPdfPage().get());

    RUV::CBasicString<unsigned short> id1, id2;
    static_cast<DOC::IResourceContainer&>(*pDocument).GetContainerId(id1);
    static_cast<DOC::IResourceContainer&>(*pDocument).GetContainerId(id2);
    EXPECT_EQ(Text(id1), Text(id2));
    // Upper-case hexadecimal digits in the layout of a random UUID: the third group starts with
    // the version digit 4 and the fourth with one of the variant digits 8, 9, A or B.
    std::regex const uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(Text(id1), uuid))
        << Text(id1);
    // The same bytes opened a second time get another identifier, so it belongs to the open
    // document and not to the file. Within one document it stays the same, as id1 and id2 show.
    RUV::CObjectPtr<CDocument> const pOther = OpenFixture(&handler);
    RUV::CBasicString<unsigned short> id3;
    static_cast<DOC::IResourceContainer&>(*pOther).GetContainerId(id3);
    EXPECT_NE(Text(id1), Text(id3));

    // Nothing to store: no glyph procedure was made.
    pDocument->Finalize();
    // A reference to a missing object is not necessarily a null pointer, so the tests ask
    // IsObjectAddress whether there is a real object behind it.
    EXPECT_FALSE(RUV::IsObjectAddress(pDocument->GetCharProcResources().get()));
    pDocument->Close();
    EXPECT_FALSE(pDocument->IsValid());
}

TEST(PdfDocDocument, OpenWithoutFdfAndCreateOnABrokenOutput)
{
    std::string const pdf = MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    });
    PDF::CByteStreamPtr const pStream = Bytes(pdf);
    // Neither FDF data nor an error context is given; both may be null, and the PDF file alone
    // makes the document.
    RUV::CObjectPtr<CDocument> const pDocument =
        CDocument::OpenPdfAndFdf(pStream.get(), nullptr, PDF::CTextString(), nullptr, false);
    ASSERT_TRUE(pDocument);
    EXPECT_EQ(pDocument->GetPageCount(), 1);
    PDF::CByteStreamPtr const pJunk = Bytes("%PDF-1.7 junk");
    // Unreadable data throws here as it does from Open, and also without a context to report to.
    EXPECT_THROW(CDocument::OpenPdfAndFdf(pJunk.get(), nullptr, PDF::CTextString(), nullptr, false), RUV::CError);
    vorlex_test::CRecordingHandler handler;
    // Create reports a missing output by returning null where the opening functions throw, so its
    // callers have to test the pointer.
    EXPECT_FALSE(CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(), &handler));
}

TEST(PdfDocDocument, GlyphProcedureFrame)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> const pDocument =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), nullptr);
    // Has to come before the constructor call below, which is handed the shared resource
    // dictionary that this creates.
    ASSERT_TRUE(pDocument->EnsureCharProcResources());
    PDF::CObjectPtr const pGlyph = pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // Gives the object a first content of one blank. SetContent later replaces it: the text read
    // back at the end does not start with a blank.
    ASSERT_TRUE(pGlyph->Encode(MemDoc::MakeStream(" ").get(), nullptr, PDF::CObjectPtr::Null));
    RUV::CObjectPtr<PDFDOC::CCharProc> const pCharProc(new PDFDOC::CCharProc(
        nullptr, pGlyph, &pDocument->GetCharProcResources(), pDocument, false, 600, RUV::CRect(0, -10, 550, 700)));
    // The constructor was given a null name, which comes out as an empty string.
    EXPECT_EQ(pCharProc->GetGlyphName(), "");
    // The addresses are compared: the glyph procedure must use the document's shared resources
    // object itself, so that whatever is added through it reaches the other glyph procedures.
    EXPECT_EQ(&pCharProc->GetResources(true), &pDocument->GetCharProcResources());
    // As long as nothing has been set, the dependency is reported as eAll. That is the cautious
    // answer, since such a wrapper is reused only where every parameter agrees. After
    // SetContextDependency only the named parameters count.
    EXPECT_FALSE(pCharProc->IsContextDependencyKnown());
    EXPECT_EQ(pCharProc->GetContextDependency(), static_cast<PDFDOC::TParams>(CGraphicsState::eAll));
    pCharProc->SetContextDependency(CGraphicsState::eFillColor);
    EXPECT_EQ(pCharProc->GetContextDependency(), static_cast<PDFDOC::TParams>(CGraphicsState::eFillColor));
    EXPECT_TRUE(pCharProc->GetKnockoutDependency());
    EXPECT_FALSE(pCharProc->GetParentKnockout());
    EXPECT_EQ(static_cast<DOC::IContentStream&>(*pCharProc).GetResourceContainer().get(),
              static_cast<DOC::IResourceContainer*>(pDocument.get()));
    // The operands of d1 repeat what the constructor was given: width 600 and the box 0 -10 550
    // 700.
    ASSERT_TRUE(pCharProc->SetContent(MemDoc::MakeStream("600 0 0 -10 550 700 d1 0 0 m 5 5 l f").get()));
    // The content is stored compressed, but GetStream returns it decoded, so the text read back is
    // the text that was set.
    EXPECT_STREQ(pGlyph->GetEntry("Filter")->GetName(), "FlateDecode");
    std::vector<unsigned char> const content = vorlex_test::ReadAllBytes(pCharProc->GetStream().get());
    EXPECT_EQ(std::string(content.begin(), content.end()), "600 0 0 -10 550 700 d1 0 0 m 5 5 l f");
    // Without a glyph stream nothing happens, and the answer is still true.
    RUV::CObjectPtr<PDFDOC::CCharProc> const pEmpty(
        new PDFDOC::CCharProc("x", PDF::CObjectPtr(), nullptr, nullptr, true, 0, RUV::CRect()));
    EXPECT_TRUE(pEmpty->SetContent(MemDoc::MakeStream("0 0 d0").get()));
    EXPECT_FALSE(pEmpty->GetStream());
    // Without a resources pointer the answer refers to no object, and without a document the
    // container below is null; neither call throws.
    EXPECT_FALSE(RUV::IsObjectAddress(pEmpty->GetResources(false).get()));
    EXPECT_FALSE(static_cast<DOC::IContentStream&>(*pEmpty).GetResourceContainer());
    pDocument->Finalize();
}

TEST(PdfDocDocument, ResourceIdsByKind)
{
    RUV::CObjectPtr<CDocument> const pDocument(new CDocument(nullptr));
    DOC::IResourceContainer& container = *pDocument;
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());
    // One row for each kind of resource: its name for messages, the object, and whether
    // GetResourceId is expected to give it an identifier.
    struct SCase {
        char const* szName;
        DOC::IResource* pResource;
        bool bId;
    };
    RUV::CObjectPtr<DOC::IPath> const pPath = container.CreatePath();
    RUV::CObjectPtr<DOC::IToUnicode> const pToUnicode =
        pMem->CreateToUnicode(MemDoc::MakeStream("begincmap endcmap").get(), nullptr);
    RUV::CObjectPtr<DOC::IGenericDataCompression> const pFlate =
        pMem->CreateGenericDataCompression(DOC::IGenericDataCompression::TType(0),
                                           DOC::IGenericDataCompression::TPredictor(1), 1, 8, 1, true);
    RUV::CObjectPtr<DOC::IJbig2Compression> const pJbig2 = pMem->CreateJbig2Compression(nullptr);
    DOC::CCidSystemInfo info;
    RUV::CObjectPtr<DOC::IStandardCmapEncoding> const pCMap = pMem->CreateStandardCmapEncoding("Identity-H", info);
    // The two masks have the same size and data and differ in the last two flags. The inline one
    // is written into the content stream and must be refused an identifier, while the stored one
    // must get one.
    RUV::CObjectPtr<DOC::IImageMask> const pInline =
        pMem->CreateImageMask(8, 1, nullptr, nullptr, MemDoc::MakeStream("\xAA").get(), false, false, true);
    RUV::CObjectPtr<DOC::IImageMask> const pStored =
        pMem->CreateImageMask(8, 1, nullptr, nullptr, MemDoc::MakeStream("\xAA").get(), false, true, false);
    RUV::CObjectPtr<PDFDOC::CCharProc> const pCharProc(
        new PDFDOC::CCharProc("a", PDF::CObjectPtr(), nullptr, pDocument, true, 500, RUV::CRect()));
    // The null row expects true: the container answers with an identifier even if there is no
    // resource.
    std::vector<SCase> const cases = {
        {"path", pPath.get(), false},          {"ToUnicode", pToUnicode.get(), false},
        {"Flate", pFlate.get(), false},        {"JBIG2", pJbig2.get(), true},
        {"CMap encoding", pCMap.get(), false}, {"inline image mask", pInline.get(), false},
        {"image mask", pStored.get(), true},   {"glyph procedure", pCharProc.get(), true},
        {"null", nullptr, true},
    };
    for (auto const& c : cases) {
        // Without this check a creation function that returned null would be tested as a null
        // resource, and would pass for the kinds that expect an identifier.
        ASSERT_TRUE(c.pResource || std::string(c.szName) == "null") << c.szName;
        // The string starts with known text so that a refusal can be seen to leave the caller's
        // string alone, and not just to return false.
        U16 const unchanged = vorlex_test::U(u"unchanged");
        RUV::CBasicString<unsigned short> id(unchanged.c_str());
        EXPECT_EQ(container.GetResourceId(c.pResource, id), c.bId) << c.szName;
        if (!c.bId) {
            EXPECT_EQ(Text(id), "unchanged") << c.szName;
            continue;
        }
        EXPECT_GT(id.size(), 0u) << c.szName;
        // The accepted length is 1 to 32 characters.
        EXPECT_LE(id.size(), 32u) << c.szName;
        RUV::CBasicString<unsigned short> again;
        container.GetResourceId(c.pResource, again);
        // Asking again for the same resource must give the same identifier, as consumers use it to
        // recognise a resource they have met before.
        EXPECT_EQ(Text(id), Text(again)) << c.szName;
    }
    RUV::CBasicString<unsigned short> a, b;
    container.GetResourceId(pJbig2.get(), a);
    container.GetResourceId(pCharProc.get(), b);
    // Identifiers of different resources in one container must differ, checked here for two kinds.
    EXPECT_NE(Text(a), Text(b));
}

// Reads the page dictionaries of a written file in page-tree order through a fresh
// document: their media boxes' widths.
std::vector<int> WrittenPageWidths(std::string const& bytes)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pStream = Bytes(bytes);
    std::vector<int> widths;
    // A file that cannot be opened gives the single width -1, which no test expects, so the
    // caller's comparison fails and shows the cause without an extra result.
    if (!document.Open(pStream.get(), PDF::CTextString(), false))
        return {-1};
    for (int i = 1; i <= document.GetPageCount(); ++i) {
        PDF::CRect box;
        document.GetPage(i).GetMediaBox(box);
        widths.push_back(static_cast<int>(box.right - box.left));
    }
    return widths;
}

TEST(PdfDocDocument, AppendedPagesJoinTheTreeInFinalisationOrderOnce)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<CDocument> const pDocument =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler);
    ASSERT_TRUE(pDocument) << handler.Dump();
    EXPECT_EQ(static_cast<PDFDOC::CResources&>(*pDocument).GetCompliance(),
              pDocument->PDF::CDocument::GetCompliance().GetCompliance());
    DOC::IDocument& document = *pDocument;
    // The widths 100, 200 and 300 tell the pages apart in the written file, where nothing else
    // distinguishes them.
    RUV::CObjectPtr<DOC::IPage> const pA = document.AppendNewPage(RUV::CRect(0, 0, 100, 100));
    RUV::CObjectPtr<DOC::IPage> const pB = document.AppendNewPage(RUV::CRect(0, 0, 200, 100));
    // This page is never finalised. Its width 300 must therefore be absent from the file at the
    // end.
    RUV::CObjectPtr<DOC::IPage> const pNever = document.AppendNewPage(RUV::CRect(0, 0, 300, 100));
    ASSERT_TRUE(pA && pB && pNever);
    RUV::CRect box;
    EXPECT_TRUE(pA->GetMediaBox(box));
    EXPECT_EQ(Box(box), "0.00 0.00 100.00 100.00");
    // AppendNewPage alone does not put a page into the tree; Finalize on the page does that.
    EXPECT_EQ(pDocument->GetPageCount(), 0);
    // Finalised in the reverse order of their creation, so that the test can tell which of the two
    // orders the tree follows.
    pB->Finalize();
    pA->Finalize();
    EXPECT_EQ(pDocument->GetPageCount(), 2);
    // A page in the tree already stays where it is.
    pB->Finalize();
    EXPECT_EQ(pDocument->GetPageCount(), 2);
    // Page 1 is the one finalised first, the 200 wide one. This is a new wrapper that did not
    // append the page itself, so the tree and not the wrapper has to tell that the page is already
    // in it.
    RUV::CObjectPtr<PDFDOC::CPage> const pFirst = pDocument->GetPage(1);
    ASSERT_TRUE(pFirst);
    static_cast<DOC::IPage&>(*pFirst).Finalize();
    EXPECT_EQ(pDocument->GetPageCount(), 2);
    document.Finalize();
    // The output is complete only after Close, so the bytes must not be read before it.
    ASSERT_TRUE(pDocument->Close()) << handler.Dump();
    std::string const bytes = MemDoc::ReadStream(pOutput.get());
    // pB comes before pA, each of them once, and pNever is missing.
    EXPECT_EQ(WrittenPageWidths(bytes), (std::vector<int>{200, 100}));
}

TEST(PdfDocDocument, PagesOfADamagedTreeAreNotAppendedAgain)
{
    // A direct root over an inner node that counts one page and holds two, and a second
    // page the tree hands out but does not find again by its dictionary (the file is
    // what fuzzing left of a larger one).
    std::string const pdf = "%PDF-.\n1 0 obj<</Type/Catalog/Pages<</Kids[3 0 R 7 0 R]/Count 2\n3 0 obj<< /Kids [4 0 R 5 0 R ] /Count 1 4 0 obj<</Parent 3 0 R>\n5 0 obj<<\n7 0 obj<<";
    RUV::CObjectPtr<CDocument> const pDocument = OpenBytes(pdf, nullptr);
    int const nCount = pDocument->GetPageCount();
    // A count of one would mean that the second page, the one not found again by its dictionary,
    // was not reached, and the test would prove nothing.
    ASSERT_GT(nCount, 1);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages =
        static_cast<DOC::IDocument&>(*pDocument).GetPageExtractor(nullptr);
    int n = 0;
    // The limit of 10 ends the loop even if pages were appended over and over and the extractor
    // never came to an end.
    for (RUV::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage && n < 10; pPage = pPages->GetNext(), ++n) {
        // Finalised twice, because a page that the first call had appended could look like a
        // member of the tree to the second. The count must stay as it was after both.
        pPage->Finalize();
        pPage->Finalize();
        EXPECT_EQ(pDocument->GetPageCount(), nCount) << "page " << n + 1;
    }
    // The walk handed out as many pages as the document counts, so each of them went through the
    // check above.
    EXPECT_EQ(n, nCount);
}

TEST(PdfDocDocument, SharedGlyphProcedureResourcesAreStoredByFinalize)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> const pDocument =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), nullptr);
    ASSERT_TRUE(pDocument);
    ASSERT_TRUE(pDocument->EnsureCharProcResources());
    PDF::CObjectPtr const pResources = pDocument->GetCharProcResources();
    ASSERT_TRUE(pResources->IsDictionary());
    // The dictionary is locked and has an object number while glyph procedures may still add to
    // it, so that it can be referred to before its contents are final.
    EXPECT_TRUE(pResources->IsLocked());
    EXPECT_NE(pResources->GetObjNumber(), 0);
    // A second call keeps the existing dictionary. Replacing it would leave the glyph procedures
    // made so far with resources that are no longer stored.
    ASSERT_TRUE(pDocument->EnsureCharProcResources());
    EXPECT_EQ(pDocument->GetCharProcResources().get(), pResources.get());
    pDocument->Finalize();
    // Finalize on the document stores the dictionary and lifts the lock; it has to run before
    // Close, as after it nothing can be added to the file.
    EXPECT_FALSE(pResources->IsLocked());
}

// --- Pages -------------------------------------------------------------------------------

// "Page    N MediaBox: ..." and "Page    N rot: ..." of pdfinfo, as box texts.
std::map<std::string, std::string> PdfinfoBoxes(std::string const& path, int nPages)
{
    // Keys are the page number and the name, such as "1 MediaBox" or "1 rot". A box is stored as
    // its four numbers with single blanks between them, the same form that Box produces.
    std::map<std::string, std::string> out;
    std::string const text = vorlex_test::RunCommand("pdfinfo -box -f 1 -l " + std::to_string(nPages) + " " +
                                                     vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::regex const boxLine(
        R"(Page\s+(\d+) (MediaBox|CropBox|BleedBox|TrimBox|ArtBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
    std::regex const rotLine(R"(Page\s+(\d+) rot:\s+(\d+))");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, boxLine))
            out[m[1].str() + " " + m[2].str()] = m[3].str() + " " + m[4].str() + " " + m[5].str() + " " + m[6].str();
        else if (std::regex_search(line, m, rotLine))
            out[m[1].str() + " rot"] = m[2].str();
    }
    return out;
}

TEST(PdfDocPage, BoxesAndRotationAgreeWithPdfinfo)
{
    if (!HavePikepdf() || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pikepdf or pdfinfo missing";
    std::map<std::string, std::string> const peer = PdfinfoBoxes(FixturePath(), 5);
    // 5 pages with 5 boxes and 1 rotation each make 30 entries. With fewer, the at() calls below
    // would throw.
    ASSERT_EQ(peer.size(), 30u);
    RUV::CObjectPtr<CDocument> const pDocument = OpenFixture(nullptr);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages =
        static_cast<DOC::IDocument&>(*pDocument).GetPageExtractor(nullptr);
    int n = 0;
    for (RUV::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        ++n;
        std::string const page = std::to_string(n) + " ";
        RUV::CRect box;
        ASSERT_TRUE(pPage->GetMediaBox(box));
        EXPECT_EQ(Box(box), peer.at(page + "MediaBox")) << n;
        ASSERT_TRUE(pPage->GetCropBox(box));
        EXPECT_EQ(Box(box), peer.at(page + "CropBox")) << n;
        ASSERT_TRUE(pPage->GetBleedBox(box));
        EXPECT_EQ(Box(box), peer.at(page + "BleedBox")) << n;
        ASSERT_TRUE(pPage->GetTrimBox(box));
        EXPECT_EQ(Box(box), peer.at(page + "TrimBox")) << n;
        ASSERT_TRUE(pPage->GetArtBox(box));
        EXPECT_EQ(Box(box), peer.at(page + "ArtBox")) << n;
        EXPECT_EQ(std::to_string(pPage->GetRotate()), peer.at(page + "rot")) << n;
    }
    // The loop ends at the first null page, so without this check an extractor that stopped early
    // would pass.
    EXPECT_EQ(n, 5);
}

TEST(PdfDocPage, ResourcesOwnInheritedAndCreated)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    RUV::CObjectPtr<CDocument> const pDocument = OpenFixture(nullptr);
    {
        // Asking without creating first: the inherited dictionary, then the same one
        // with create, and nothing written.
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(1);
        // Taken as a reference, because the following checks compare the address of the resources
        // object as well as the dictionary behind it.
        PDF::CResources& inherited = pPage->GetResources(false);
        EXPECT_TRUE(inherited->GetEntry("Font")->GetEntry("F1")->IsDictionary());
        // Once a wrapper has handed out the inherited dictionary, a later request to create keeps
        // returning it. The order of the two calls on one wrapper therefore decides whether the
        // page gets a dictionary of its own.
        EXPECT_EQ(&pPage->GetResources(true), &inherited);
        EXPECT_EQ(pPage->GetResources(true).get(), inherited.get());
        EXPECT_FALSE(RUV::IsObjectAddress(pPage->AsPdfPage()->GetEntry("Resources").get()));
    }
    {
        // Creating on a page whose resources are only inherited: a new empty dictionary
        // of its own, and the inherited font is no longer seen through the page.
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(1);
        // A new wrapper, so the inherited dictionary found through the previous one is not
        // remembered and the create request takes effect.
        PDF::CResources& created = pPage->GetResources(true);
        ASSERT_TRUE(created->IsDictionary());
        EXPECT_FALSE(RUV::IsObjectAddress(created->GetEntry("Font").get()));
        // The new dictionary is entered in the page itself, and from then on a request without
        // create finds it in place of the inherited one.
        EXPECT_EQ(pPage->AsPdfPage()->GetEntry("Resources").get(), created.get());
        EXPECT_EQ(pPage->GetResources(false).get(), created.get());
    }
    {
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(2);
        // This page has resources of its own, so the create request returns them with their font
        // and does not start an empty dictionary.
        EXPECT_TRUE(pPage->GetResources(true)->GetEntry("Font")->GetEntry("F2")->IsDictionary());
    }
    EXPECT_EQ(static_cast<DOC::IContentStream&>(*pDocument->GetPage(2)).GetResourceContainer().get(),
              static_cast<DOC::IResourceContainer*>(pDocument.get()));
}

TEST(PdfDocPage, RotationWritesOnlyAChange)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    RUV::CObjectPtr<CDocument> const pDocument = OpenFixture(nullptr);
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(1);
    DOC::IPage& page = *pPage;
    // The value is inherited: as the check after the next call shows, the page dictionary has no
    // /Rotate of its own.
    EXPECT_EQ(page.GetRotate(), 90);
    // Setting the value that already applies must not write anything, otherwise an inherited entry
    // would be copied into each page it is set on.
    page.SetRotate(90);
    EXPECT_FALSE(RUV::IsObjectAddress(pPage->AsPdfPage()->GetEntry("Rotate").get()));
    // A different value is written to the page's own dictionary, where it takes precedence over
    // the inherited 90.
    page.SetRotate(180);
    EXPECT_EQ(pPage->AsPdfPage()->GetEntry("Rotate")->GetIntegerValue(), 180);
    EXPECT_EQ(page.GetRotate(), 180);
}

TEST(PdfDocPage, ContentStreamKnockoutMatrixAndColour)
{
    // Page 1 has its content split into two streams, page 2 has none but a transparency group with
    // /K true. /Length must match the bytes between the keywords: "0 0 m 1 l" is 9 long.
    std::string const pdf = MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [5 0 R 6 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Group << /S /Transparency /K true >> >>",
        "<< /Length 9 >>\nstream\n0 0 m 1 l\nendstream",
        "<< /Length 1 >>\nstream\nS\nendstream",
    });
    RUV::CObjectPtr<CDocument> const pDocument = OpenBytes(pdf, nullptr);
    RUV::CObjectPtr<PDFDOC::CPage> const p1 = pDocument->GetPage(1);
    RUV::CObjectPtr<PDFDOC::CPage> const p2 = pDocument->GetPage(2);
    std::vector<unsigned char> const content = vorlex_test::ReadAllBytes(p1->GetStream().get());
    // The two streams are joined with a blank between them. Without it the last operator of one
    // and the first of the next would run together as "lS".
    EXPECT_EQ(std::string(content.begin(), content.end()), "0 0 m 1 l S");
    // Every caller reads from the start.
    EXPECT_EQ(vorlex_test::ReadAllBytes(p1->GetStream().get()).size(), content.size());
    // A page without a group counts as not being knockout.
    EXPECT_FALSE(p1->IsKnockout());
    EXPECT_TRUE(p2->IsKnockout());
    EXPECT_TRUE(p1->IsColored());
    EXPECT_EQ(p1->GetMatrix().a, 1.0);
    EXPECT_EQ(p1->GetMatrix().e, 0.0);
    EXPECT_TRUE(p1->GetMatrix() == RUV::CTransformMatrix());
    // Opened for reading: the content is replaced by one Flate stream.
    ASSERT_TRUE(p1->SetContent(MemDoc::MakeStream("1 0 0 RG").get()));
    PDF::CObjectPtr const pContents = p1->AsPdfPage()->GetEntry("Contents");
    // The array of two streams has given way to one stream, so nothing of the earlier content is
    // drawn any more.
    ASSERT_FALSE(pContents->IsArray());
    EXPECT_STREQ(pContents->GetEntry("Filter")->GetName(), "FlateDecode");
    std::vector<unsigned char> const replaced = vorlex_test::ReadAllBytes(p1->GetStream().get());
    EXPECT_EQ(std::string(replaced.begin(), replaced.end()), "1 0 0 RG");
}

TEST(PdfDocPage, SetContentAppendsWhileTheFileIsWritten)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> const pDocument =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), nullptr);
    RUV::CObjectPtr<DOC::IPage> const pPage =
        static_cast<DOC::IDocument&>(*pDocument).AppendNewPage(RUV::CRect(0, 0, 10, 10));
    // The test needs SetContent, GetStream and the page dictionary of the concrete class, and
    // AppendNewPage returns only the interface.
    auto* pOurs = dynamic_cast<PDFDOC::CPage*>(pPage.get());
    ASSERT_TRUE(pOurs);
    ASSERT_TRUE(pOurs->SetContent(MemDoc::MakeStream("0 0 m").get()));
    // In a document made by Create a second call adds a stream after the first. In a document
    // opened for reading, as in the test before this one, it replaces the content.
    ASSERT_TRUE(pOurs->SetContent(MemDoc::MakeStream("1 1 l S").get()));
    std::vector<unsigned char> const content = vorlex_test::ReadAllBytes(pOurs->GetStream().get());
    EXPECT_EQ(std::string(content.begin(), content.end()), "0 0 m 1 1 l S");
    // Each call left a stream of its own in the array, and GetStream joined them with the blank
    // seen in the expected text.
    EXPECT_TRUE(pOurs->AsPdfPage()->GetEntry("Contents")->IsArray());
}

TEST(PdfDocPage, APageWithoutDictionary)
{
    // Neither a document nor a page dictionary, so every method has to cope with both missing.
    RUV::CObjectPtr<PDFDOC::CPage> const pPage(new PDFDOC::CPage(nullptr, PDF::CPage(), false));
    DOC::IPage& page = *pPage;
    RUV::CRect box(1, 2, 3, 4);
    try {
        // The media box is the one box a page must have, so its absence is an error. The other
        // boxes are optional and merely return false.
        page.GetMediaBox(box);
        FAIL() << "no throw";
    } catch (RUV::CError const& error) {
        EXPECT_EQ(error.GetCode(), c_unexpected);
    }
    EXPECT_FALSE(page.GetCropBox(box));
    EXPECT_FALSE(page.GetArtBox(box));
    // The failed calls have not touched the caller's rectangle, so a caller may fill in a default
    // beforehand.
    EXPECT_EQ(Box(box), "1.00 2.00 3.00 4.00");
    EXPECT_FALSE(pPage->IsKnockout());
    EXPECT_FALSE(pPage->SetContent(MemDoc::MakeStream("S").get()));
    EXPECT_FALSE(page.GetResourceContainer());
    EXPECT_FALSE(RUV::IsObjectAddress(pPage->GetResources(true).get()));
    try {
        page.Finalize();
        FAIL() << "no throw";
    } catch (RUV::CError const& error) {
        EXPECT_EQ(error.GetCode(), c_unexpected);
    }
}

// --- Metadata ----------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> Entries(DOC::IExtractor<DOC::CMetadataEntry>& extractor)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The bound stops the loop after 100 entries if an extractor never reports its end.
    for (int guard = 0; guard < 100; ++guard) {
        DOC::CMetadataEntry const entry(extractor.GetNext());
        // An entry of type eNone marks the end; it is not itself an entry and is not collected.
        if (entry.m_iType == DOC::CMetadataEntryBase::eNone)
            break;
        // The key may be null, and a std::string must not be built from a null pointer, so such an
        // entry gets a visible substitute text.
        out.emplace_back(entry.m_szKey ? entry.m_szKey : "(null)", vorlex_test::Utf8(entry.m_pValue));
    }
    return out;
}

std::string PdfinfoField(std::string const& path, std::string const& field)
{
    std::string const text =
        vorlex_test::RunCommand("pdfinfo -enc UTF-8 " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can match only at the start of the line, so this tests for a
        // prefix. The colon keeps a field from matching a longer one that begins the same way.
        if (line.rfind(field + ":", 0) == 0) {
            // Skips the blanks with which pdfinfo aligns its values. For "Title" the search starts
            // at index 6, just behind the colon.
            size_t const at = line.find_first_not_of(' ', field.size() + 1);
            return at == std::string::npos ? std::string() : line.substr(at);
        }
    }
    // Distinguishes a field that pdfinfo does not print from one that is printed with an empty
    // value.
    return "<none>";
}

TEST(PdfDocMetadata, InfoEntriesAgreeWithPdfinfo)
{
    if (!HavePikepdf() || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pikepdf or pdfinfo missing";
    RUV::CObjectPtr<CDocument> const pDocument = OpenFixture(nullptr);
    RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> const pExtractor =
        static_cast<DOC::IDocument&>(*pDocument).GetMetadataExtractor(nullptr);
    auto const entries = Entries(*pExtractor);
    // Checked on the list and before the map is filled, since the map would hide a key delivered
    // twice.
    ASSERT_EQ(entries.size(), 5u);
    std::map<std::string, std::string> byKey(entries.begin(), entries.end());
    EXPECT_EQ(byKey["Title"], PdfinfoField(FixturePath(), "Title"));
    EXPECT_EQ(byKey["Author"], PdfinfoField(FixturePath(), "Author"));
    // The literal is split before the last letter because a hexadecimal escape takes in all the
    // hexadecimal digits that follow, and "e" is one of them. The fixed text is checked besides
    // pdfinfo's, so that both sides being empty cannot pass.
    EXPECT_EQ(byKey["Title"], "Caf\xC3\xA9 \xE2\x80\x93 Stra\xC3\x9F" "e");
    EXPECT_EQ(byKey["Author"], "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xD0\x96");
    EXPECT_EQ(byKey["CreationDate"], "D:20240102030405+01'00'");
    EXPECT_EQ(byKey["Custom"], "private value");
    // A name comes out as an empty text.
    EXPECT_EQ(byKey["Trapped"], "");
    // The dictionary's order as mutool shows it, then the end for good; Reset starts
    // again.
    std::string order;
    // mutool is optional: without it the order stays empty and only this part of the comparison is
    // left out.
    if (vorlex_test::HaveTool("mutool")) {
        std::string const shown =
            vorlex_test::RunCommand("mutool show " + vorlex_test::ShellQuote(FixturePath()) + " trailer/Info");
        std::regex const key(R"(^\s*/([A-Za-z]+) )");
        std::istringstream lines(shown);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, key))
                order += (order.empty() ? "" : " ") + m[1].str();
        }
    }
    std::string ours;
    for (auto const& e : entries)
        ours += (ours.empty() ? "" : " ") + e.first;
    if (!order.empty()) {
        EXPECT_EQ(ours, order);
    }
    // The extractor stays at its end: another call gives type 0 again and does not start over.
    EXPECT_EQ(DOC::CMetadataEntry(pExtractor->GetNext()).m_iType, 0);
    pExtractor->Reset();
    EXPECT_EQ(Entries(*pExtractor).size(), 5u);
}

TEST(PdfDocMetadata, GeneratorWritesInfoAndRefusesWhatItCannotWrite)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> const pDocument =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), nullptr);
    DOC::IDocument& document = *pDocument;
    {
        RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> const pExtractor = document.GetMetadataExtractor(nullptr);
        // A new document has no entries, so the first call already reports the end.
        EXPECT_EQ(DOC::CMetadataEntry(pExtractor->GetNext()).m_iType, 0);
    }
    RUV::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> const pGenerator = document.GetMetadataGenerator(nullptr);
    U16 const first = vorlex_test::U(u"First \u00e9");
    U16 const second = vorlex_test::U(u"Second \u65e5");
    pGenerator->Append(DOC::CTempMetadataEntry("Title", first.c_str()));
    // The same key again replaces the value, so the extractor below finds one entry with the
    // second text and not two.
    pGenerator->Append(DOC::CTempMetadataEntry("Title", second.c_str()));
    RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> const pExtractor = document.GetMetadataExtractor(nullptr);
    auto const entries = Entries(*pExtractor);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "Title");
    EXPECT_EQ(entries[0].second, "Second \xE6\x97\xA5");
    try {
        // An entry without type and key cannot be written and is refused with an exception, so the
        // caller learns that nothing was stored.
        pGenerator->Append(DOC::CTempMetadataEntry());
        FAIL() << "no throw";
    } catch (RUV::CError const& error) {
        EXPECT_EQ(error.GetCode(), c_unexpected);
    }
    // A page has no metadata: nothing to read, nothing to write.
    RUV::CObjectPtr<DOC::IPage> const pPage = document.AppendNewPage(RUV::CRect(0, 0, 10, 10));
    // Reading and writing treat the missing metadata differently: the extractor is simply empty,
    // while the generator throws so that the entry is not lost unnoticed.
    EXPECT_EQ(DOC::CMetadataEntry(pPage->GetMetadataExtractor(nullptr)->GetNext()).m_iType, 0);
    try {
        pPage->GetMetadataGenerator(nullptr)->Append(DOC::CTempMetadataEntry("Title", first.c_str()));
        FAIL() << "no throw";
    } catch (RUV::CError const& error) {
        EXPECT_EQ(error.GetCode(), c_unexpected);
    }
}

// --- Extractors --------------------------------------------------------------------------

TEST(PdfDocExtractors, PagesInOrderThenTheEndAndAgainAfterReset)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    RUV::CObjectPtr<CDocument> const pDocument = OpenFixture(nullptr);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages =
        static_cast<DOC::IDocument&>(*pDocument).GetPageExtractor(nullptr);
    std::vector<RUV::CObjectPtr<DOC::IPage>> pages;
    for (int i = 0; i < 5; ++i)
        pages.push_back(pPages->GetNext());
    for (auto const& p : pages)
        EXPECT_TRUE(p);
    // Past the last page the extractor keeps returning null, however often it is asked.
    EXPECT_FALSE(pPages->GetNext());
    EXPECT_FALSE(pPages->GetNext());
    auto* pOurs = dynamic_cast<PDFDOC::CPageExtractor*>(pPages.get());
    ASSERT_TRUE(pOurs);
    // 5 pages and 2 calls beyond the end: the counter goes up with every GetNext, so it is not the
    // number of the last page delivered.
    EXPECT_EQ(pOurs->GetCounter(), 7);
    pPages->Reset();
    RUV::CObjectPtr<DOC::IPage> const pAgain = pPages->GetNext();
    ASSERT_TRUE(pAgain);
    // A new wrapper for the same dictionary. The vector still holds the first wrapper, so its
    // address cannot have been used again and the comparison is meaningful.
    EXPECT_NE(pAgain.get(), pages[0].get());
    EXPECT_EQ(dynamic_cast<PDFDOC::CPage*>(pAgain.get())->AsPdfPage().get(),
              dynamic_cast<PDFDOC::CPage*>(pages[0].get())->AsPdfPage().get());
}

// Collects the right edges, which equal the widths as the boxes of these tests begin at 0. The
// limit of 10 bounds the walk, and the check at the end makes sure that the end is lasting.
std::vector<int> WalkWidths(CDocument& document)
{
    std::vector<int> widths;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages =
        static_cast<DOC::IDocument&>(document).GetPageExtractor(nullptr);
    for (RUV::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage && widths.size() < 10;
         pPage = pPages->GetNext()) {
        RUV::CRect box;
        pPage->GetMediaBox(box);
        widths.push_back(static_cast<int>(box.right));
    }
    EXPECT_FALSE(pPages->GetNext());
    return widths;
}

TEST(PdfDocExtractors, APageWithoutDictionaryIsPassedOverNotTakenForTheEnd)
{
    // The inner node counts two pages but holds one: the tree believes the root's count of
    // three and the walk ends after the two pages there are.
    std::string const lying = MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>",
    });
    RUV::CObjectPtr<CDocument> const pLying = OpenBytes(lying, nullptr);
    // The count is the one the root states, one more than the pages that exist. A loop up to
    // GetPageCount must therefore expect a null page.
    EXPECT_EQ(pLying->GetPageCount(), 3);
    EXPECT_EQ(WalkWidths(*pLying), (std::vector<int>{100, 300}));

    // Page 2's object stops being a dictionary after the tree has found it: a hole in
    // the middle, which the walk passes over.
    std::string const pdf = MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>",
    });
    RUV::CObjectPtr<CDocument> const pDocument = OpenBytes(pdf, nullptr);
    // This walk is needed for its effect too: it makes the tree find all three pages before one of
    // them is damaged.
    EXPECT_EQ(WalkWidths(*pDocument), (std::vector<int>{100, 200, 300}));
    // Object 4 is the fourth string of the list, the page with width 200. Its value becomes an
    // integer while the tree still counts the page.
    ASSERT_TRUE(pDocument->GetFile()->GetObject(4, 0)->SetValueObject(PDF::CObjectPtr(new PDF::CIntegerObject(42))));
    // Null for a number within the count, so a null from GetPage does not mean that the pages have
    // come to an end.
    ASSERT_FALSE(pDocument->GetPage(2));
    EXPECT_EQ(WalkWidths(*pDocument), (std::vector<int>{100, 300}));
}

TEST(PdfDocExtractors, GlyphProceduresPassOverSlotsWithoutOne)
{
    RUV::CObjectPtr<CDocument> const pDocument(new CDocument(nullptr));
    RUV::CObjectArray<PDFDOC::CCharProc*> charProcs;
    RUV::CObjectPtr<PDFDOC::CCharProc> const pA(
        new PDFDOC::CCharProc("a", PDF::CObjectPtr(), nullptr, pDocument, true, 500, RUV::CRect()));
    RUV::CObjectPtr<PDFDOC::CCharProc> const pB(
        new PDFDOC::CCharProc("b", PDF::CObjectPtr(), nullptr, pDocument, false, 600, RUV::CRect(0, -10, 550, 700)));
    // A real object that is not a glyph procedure. The extractor has to check the type of a slot
    // and not just test it for null.
    RUV::CObjectPtr<CPlainWrapper> const pForeign(new CPlainWrapper);
    charProcs.Add(pA.get());
    // The four slots are "a", null, the foreign object and "b". The walk must yield "a" and "b":
    // taking the null slot for the end would lose "b".
    charProcs.Add(nullptr);
    charProcs.Add(pForeign.get());
    charProcs.Add(pB.get());
    RUV::CObjectPtr<PDFDOC::CCharProcExtractor> const pExtractor(new PDFDOC::CCharProcExtractor(&charProcs));
    DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>& glyphs = *pExtractor;
    std::vector<std::string> names;
    for (RUV::CObjectPtr<DOC::ICharProc> p = glyphs.GetNext(); p; p = glyphs.GetNext()) {
        RUV::CBasicString<char> name;
        p->GetName(name);
        names.push_back(name.data());
        // Ends the test if the extractor keeps delivering, which would otherwise loop for ever.
        ASSERT_LT(names.size(), 10u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(glyphs.GetNext());
    glyphs.Reset();
    RUV::CObjectPtr<DOC::ICharProc> const pFirst = glyphs.GetNext();
    ASSERT_TRUE(pFirst);
    EXPECT_TRUE(pFirst->IsColored());
    EXPECT_EQ(pFirst->GetWidth(), 500);
    RUV::CObjectPtr<DOC::ICharProc> const pSecond = glyphs.GetNext();
    RUV::CRect box;
    pSecond->GetBoundingBox(box);
    EXPECT_EQ(Box(box), "0.00 -10.00 550.00 700.00");
    EXPECT_FALSE(pSecond->IsColored());
}

TEST(PdfDocExtractors, VerticesPathsAndBoxes)
{
    RUV::CObjectPtr<CDocument> const pDocument(new CDocument(nullptr));
    RUV::CObjectPtr<DOC::IPath> const pPath = static_cast<DOC::IResourceContainer&>(*pDocument).CreatePath();
    ASSERT_TRUE(pPath);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> const pVertices = pPath->GetVertexExtractor(nullptr);
    // An empty path gives the end vertex at once and repeats it on further calls.
    EXPECT_EQ(pVertices->GetNext().kind, DOC::c_vertexEnd);
    EXPECT_EQ(pVertices->GetNext().kind, DOC::c_vertexEnd);
    RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>> const pGenerator = pPath->GetVertexGenerator(nullptr);
    pGenerator->Append(RUV::CVertex(3, 4, RUV::CVertex::eMoveTo));
    // The extractor had already reached its end when the vertex was appended, so it is set back to
    // see it.
    pVertices->Reset();
    RUV::CVertex const v = pVertices->GetNext();
    EXPECT_EQ(v.kind, RUV::CVertex::eMoveTo);
    EXPECT_EQ(v.x, 3);
    EXPECT_EQ(v.y, 4);
    RUV::CVertex const end = pVertices->GetNext();
    EXPECT_EQ(end.kind, DOC::c_vertexEnd);
    EXPECT_EQ(end.x, 0);
    pGenerator->Append(RUV::CVertex(10, -2, RUV::CVertex::eLineTo));
    // The close flag is combined with the kind of the vertex. The point itself still counts for
    // the bounding box.
    pGenerator->Append(RUV::CVertex(7, 9, RUV::CVertex::eLineTo | RUV::CVertex::eCloseFlag));
    auto* pOurs = dynamic_cast<PDFDOC::CPath*>(pPath.get());
    ASSERT_TRUE(pOurs);
    // Filled with nines so that a call which leaves the rectangle alone cannot be mistaken for one
    // that sets it to zero.
    RUV::CRect box(9, 9, 9, 9);
    // The two numbers are the first and the last vertex, counted from 0 and both included. From 2
    // to 1 is an empty range, which gives the zero box; read as a start and a count, it would have
    // given the point (7, 9).
    pOurs->GetBBox(box, 2, 1);
    EXPECT_EQ(Box(box), "0.00 0.00 0.00 0.00");
    pOurs->GetBBox(box);
    EXPECT_EQ(Box(box), "3.00 -2.00 10.00 9.00");
    // Vertices 1 and 2 are (10, -2) and (7, 9), so the move to (3, 4) no longer contributes and
    // the left edge goes from 3 to 7.
    pOurs->GetBBox(box, 1, 2);
    EXPECT_EQ(Box(box), "7.00 -2.00 10.00 9.00");
    // Scaled by 2 and shifted by 1, the points become (7, 9), (21, -3) and (15, 19), whose box is
    // 7 -3 21 19.
    pOurs->GetBBox(box, RUV::CTransformMatrix(2, 0, 0, 2, 1, 1));
    EXPECT_EQ(Box(box), "7.00 -3.00 21.00 19.00");
    PDFDOC::CPath empty;
    // The box of an empty path stays zero and is not shifted to (1, 1) by the matrix.
    empty.GetBBox(box, RUV::CTransformMatrix(2, 0, 0, 2, 1, 1));
    EXPECT_EQ(Box(box), "0.00 0.00 0.00 0.00");
    EXPECT_FALSE(pPath->IsInline());
}

// --- The reference peer ------------------------------------------------------------------

TEST(PdfDocPeer, PagesCopiedIntoTheMemoryDocumentCompareEqual)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<CDocument> const pDocument = OpenFixture(&handler);
    RUV::CObjectPtr<MemDoc::CMemDocument> const pMemory(new MemDoc::CMemDocument());
    DOC::CDriver driver(&handler);
    driver.CopyDocument(*pDocument, *pMemory);
    // An ASSERT, as the checks below index into the vector.
    ASSERT_EQ(pMemory->m_Pages.size(), 5u);
    // The page boxes the document prescribes, as the copy holds them.
    RUV::CRect box;
    // The vector counts from 0, so m_Pages[1] is page 2 of the file and m_Pages[3] is page 4.
    ASSERT_TRUE(static_cast<DOC::IPage&>(*pMemory->m_Pages[1]).GetMediaBox(box));
    EXPECT_EQ(Box(box), "0.00 0.00 400.00 600.00");
    EXPECT_EQ(Box(*pMemory->m_Pages[1]->m_ArtBox), "20.00 30.00 380.00 570.00");
    EXPECT_EQ(pMemory->m_Pages[3]->m_iRotate, 270);
    EXPECT_EQ(pMemory->m_Pages[0]->m_iRotate, 90);
    for (auto const& p : pMemory->m_Pages)
        EXPECT_EQ(p->m_nFinalized, 1);
    EXPECT_EQ(pMemory->m_Metadata.size(), 5u);
    MemDoc::CComparer comparer;
    // The comparison reads both documents through their interfaces, and the message names the
    // difference found.
    EXPECT_TRUE(comparer.Documents(*pDocument, *pMemory)) << comparer.m_Difference;

    // And back: the memory document copied into a new PDF document.
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> const pCopy =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler);
    // Now the memory document is the source and the PDF document the target, so the generating
    // side of the layer is exercised with the same contents.
    driver.CopyDocument(*pMemory, *pCopy);
    EXPECT_EQ(pCopy->GetPageCount(), 5);
    // Read back into a second memory document: the same pages and metadata.
    RUV::CObjectPtr<MemDoc::CMemDocument> const pBack(new MemDoc::CMemDocument());
    // pCopy is read back directly, without being closed and opened again, so pages and metadata
    // must be readable while the file is still being written.
    driver.CopyDocument(*pCopy, *pBack);
    MemDoc::CComparer back;
    // Compared with the first memory copy, so a loss on the way into the PDF document or out of it
    // shows here.
    EXPECT_TRUE(back.Documents(*pMemory, *pBack)) << back.m_Difference;
}

} // namespace
