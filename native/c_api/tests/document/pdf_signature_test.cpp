// Signature fields, signatures and revisions as a C caller sees them through
// libVorlexSdk.so, on fixtures signed with openssl cms/ts: the fields against pdfsig, the
// revisions' bytes against head -c, and whether later revisions sign anything.
#include "vorlex_sdk.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The lambda runs once, on the first call, so the Python script makes the fixtures once per
// process and later calls return the same folder. A non-zero exit status is kept as an empty
// string: a failed run is not tried again, and REQUIRE_FIXTURES turns it into a skip for each test
// that follows.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("signature-fixtures");
        int status = 0;
        std::string const script = vorlex_test::SourceRoot() + "/rudadu/tests/signature/pdfsignaturefield_fixtures.py";
        std::string const out =
            RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(folder) + " 2>&1", &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Joins without looking at the folder, so an empty Fixtures() would give a path at the root such
// as "/approval.pdf". That is why the tests call REQUIRE_FIXTURES before they build any path.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on. The tool is looked for first,
// so without pdfsig the fixture script is not even started.
#define REQUIRE_FIXTURES()                                                                   \
    do {                                                                                     \
        if (!vorlex_test::HaveTool("pdfsig"))                                                \
            GTEST_SKIP() << "pdfsig is needed";                                              \
        if (Fixtures().empty())                                                              \
            GTEST_SKIP() << "fixtures need openssl and /usr/bin/python3 with pikepdf";       \
    } while (0)

// The buffer starts zeroed, so a call that writes nothing yields an empty string. The tests read
// the message straight after the call they examine, before a further library call can replace it.
std::string LastMessage()
{
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// Opens a fixture for the length of a scope. The descriptor is a member because the document is
// opened on its address and reads through it; p stays null when either the descriptor or the
// document fails, so tests assert on p before they use it.
struct TDoc {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    TVorlexPdf_Document* p = nullptr;
    explicit TDoc(std::string const& name)
    {
        ok = VorlexSys_PathStreamDescriptor_CreateA(&desc, Fixture(name).c_str(), 1);
        if (ok)
            p = VorlexPdf_Document_OpenA(&desc, nullptr);
    }
    // The document goes first, while the stream under it is still open. A test that closes the
    // document itself must set p to null, or it would be closed a second time here; the descriptor
    // is closed in either case.
    ~TDoc()
    {
        if (p)
            VorlexPdf_Document_Close(p);
        if (ok)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

std::string FieldName(TVorlexPdf_SignatureField* pField)
{
    char sz[256] = {};
    VorlexPdf_SignatureField_GetFieldNameA(pField, sz, sizeof sz);
    return sz;
}

// pdfsig's field names and signer names, in its order.
struct SPeer {
    std::string field, signer, time;
    // The defaults are what holds when pdfsig says nothing: total is raised only by its "Total
    // document signed" line, and signedField is cleared only by a line with "is not signed".
    bool total = false, signedField = true;
};

// Turns pdfsig's report into one record per signature field. TZ=UTC makes its signing times
// independent of the machine's zone, and -nocert leaves out certificate validation, which the
// tests don't compare. A document without signature fields gives an empty vector.
std::vector<SPeer> PdfSig(std::string const& path)
{
    std::vector<SPeer> result;
    std::string const out = RunCommand("TZ=UTC pdfsig -nocert " + ShellQuote(path) + " 2>/dev/null");
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last line without a newline ends at the end of the output; start then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos)
            end = out.size();
        std::string const line = out.substr(start, end - start);
        start = end + 1;
        // Stores a value only when the line begins with the whole prefix, and otherwise leaves the
        // target as it was, so each line can be offered to each key in turn. "  - Signature Field
        // Name: Sig1" with the key "Signature Field Name" stores "Sig1".
        auto take = [&](char const* key, std::string& into) {
            std::string const prefix = std::string("  - ") + key + ": ";
            if (line.rfind(prefix, 0) == 0)
                into = line.substr(prefix.size());
        };
        // A "Signature #" line opens a new record, and the detail lines after it go to the last
        // one. Lines before the first such line are dropped, because back() needs a record to
        // exist.
        if (line.rfind("Signature #", 0) == 0) {
            result.emplace_back();
        } else if (!result.empty()) {
            take("Signature Field Name", result.back().field);
            take("Signer Certificate Common Name", result.back().signer);
            take("Signing Time", result.back().time);
            if (line == "  - Total document signed")
                result.back().total = true;
            if (line.find("is not signed") != std::string::npos)
                result.back().signedField = false;
        }
    }
    return result;
}

// Gives the bytes that the library writes for a revision. Failures come back as text in angle
// brackets instead of ending the test, so the comparison in the caller fails and shows the reason.
std::string Written(TVorlexPdf_Revision* pRevision)
{
    TVorlexSys_StreamDescriptor out{};
    if (!VorlexSys_MemoryStreamDescriptor_Create(&out))
        return "<no stream>";
    std::string written;
    if (VorlexPdf_Revision_Write(pRevision, &out)) {
        // Writing leaves the position behind the last byte, so the stream is rewound to 0 before
        // it is read. The string gets its full size first because pfRead fills it in place.
        written.resize(static_cast<size_t>(out.pfGetLength(out.pHandle)));
        out.pfSeek(out.pHandle, 0);
        out.pfRead(out.pHandle, written.data(), written.size());
    } else {
        written = "<failed: " + LastMessage() + ">";
    }
    // Closed only after the bytes have been copied, or the message fetched, since closing ends the
    // use of the stream and is one more library call.
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    return written;
}

TEST(PdfSignatures, FieldsAgainstPdfsig)
{
    REQUIRE_FIXTURES();
    for (char const* name : {"approval.pdf", "certified-p2.pdf", "timestamp.pdf", "two-signatures.pdf",
                             "signed-and-unsigned.pdf", "updated.pdf", "unsigned.pdf", "nofields.pdf"}) {
        SCOPED_TRACE(name);
        TDoc doc(name);
        ASSERT_NE(doc.p, nullptr) << LastMessage();
        TVorlexPdf_SignatureFieldList* pList = VorlexPdf_Document_GetSignatureFields(doc.p);
        // This holds for documents without any signature field too: the library returns an empty
        // list there, not null.
        ASSERT_NE(pList, nullptr) << LastMessage();
        std::vector<SPeer> const peer = PdfSig(Fixture(name));
        int const nCount = VorlexPdf_SignatureFieldList_GetCount(pList);
        ASSERT_EQ(nCount, static_cast<int>(peer.size()));
        bool bAnySigned = false;
        std::string const bytes = vorlex_test::ReadFile(Fixture(name));
        for (int i = 0; i < nCount; ++i) {
            TVorlexPdf_SignatureField* const pField = VorlexPdf_SignatureFieldList_Get(pList, i);
            ASSERT_NE(pField, nullptr);
            std::string const fieldName = FieldName(pField);
            SCOPED_TRACE(fieldName);
            // Fields are paired by name and not by index, so the library may list them in another
            // order than pdfsig. Together with the equal counts, a field that pdfsig doesn't know
            // fails the assertion below.
            SPeer const* pPeer = nullptr;
            for (auto const& p : peer)
                if (p.field == fieldName)
                    pPeer = &p;
            ASSERT_NE(pPeer, nullptr);
            int const nType = VorlexPdf_SignatureField_GetType(pField);
            EXPECT_EQ(nType != eVorlexPdf_SignatureFieldType_UnsignedSignatureField, pPeer->signedField);
            if (nType == eVorlexPdf_SignatureFieldType_UnsignedSignatureField) {
                // The release at the end of the loop body is skipped by continue, so the reference
                // from SignatureFieldList_Get is given back here. An unsigned field has no signer,
                // time or revision to compare.
                Vorlex_Release(pField);
                continue;
            }
            bAnySigned = true;
            // The handle types are opaque to C, so the cast changes only the static type. It
            // stands after the unsigned case has been left, since the functions below work on
            // signed fields.
            auto* const pSigned = reinterpret_cast<TVorlexPdf_SignedSignatureField*>(pField);
            // Signer name and time are compared for CMS signatures only; for a document time-stamp
            // it is enough that the signed type agrees with the field type.
            if (nType != eVorlexPdf_SignatureFieldType_DocumentTimeStamp) {
                char sz[256] = {};
                VorlexPdf_SignedSignatureField_GetNameA(pSigned, sz, sizeof sz);
                EXPECT_EQ(sz, pPeer->signer);
                TVorlexSys_Date date{};
                ASSERT_EQ(VorlexPdf_SignedSignatureField_GetDate(pSigned, &date), 1);
                static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
                char szTime[64];
                // Builds the time in pdfsig's form, month name first. The index maps months 1 to
                // 12 onto 0 to 11: January gives (1 + 11) % 12 = 0 and December (12 + 11) % 12 =
                // 11. The modulo also keeps a month of 0 inside the table, where it reads "Dec"
                // and fails the comparison.
                std::snprintf(szTime, sizeof szTime, "%s %02d %04d %02d:%02d:%02d", kMonths[(date.iMonth + 11) % 12],
                              date.iDay, date.iYear, date.iHour, date.iMinute, date.iSecond);
                EXPECT_EQ(szTime, pPeer->time);
            } else {
                EXPECT_EQ(VorlexPdf_SignedSignatureField_GetType(pSigned),
                          eVorlexPdf_SignedSignatureFieldType_DocumentTimeStamp);
            }
            TVorlexPdf_Revision* const pRevision = VorlexPdf_SignedSignatureField_GetRevision(pSigned);
            ASSERT_NE(pRevision, nullptr) << LastMessage();
            std::string const written = Written(pRevision);
            // The revision's bytes are exactly a prefix of the file (head -c).
            ASSERT_LE(written.size(), bytes.size());
            // The length comes from the revision itself, so this proves that the bytes are a
            // prefix but not that the prefix ends in the right place. The end is covered by the
            // "%%EOF" check that follows and, for the latest revision, by the comparison with the
            // file size.
            EXPECT_EQ(written, RunCommand("head -c " + std::to_string(written.size()) + " " +
                                          ShellQuote(Fixture(name))));
            EXPECT_EQ(written.compare(written.size() - 6, 6, "%%EOF\n"), 0);
            int const nCovered = VorlexPdf_SignedSignatureField_IsFullRevisionCovered(pSigned);
            EXPECT_EQ(nCovered, 1);
            // pdfsig's "Total document signed" speaks of the whole file, whereas the library's
            // answer speaks of the signature's own revision. The two must agree only when that
            // revision is the latest; an earlier signature may cover its revision fully while the
            // file has grown since.
            if (VorlexPdf_Revision_IsLatest(pRevision)) {
                EXPECT_EQ(written.size(), bytes.size());
                EXPECT_EQ(nCovered == 1, pPeer->total);
            }
            Vorlex_Release(pRevision);
            Vorlex_Release(pField);
        }
        // bAnySigned was set before time-stamps were told apart from CMS signatures, so a document
        // that carries only a time-stamp counts as signed as well.
        EXPECT_EQ(VorlexPdf_Document_IsSigned(doc.p), bAnySigned ? 1 : 0);
        // The same list and the same field objects on every call.
        TVorlexPdf_SignatureFieldList* const pAgain = VorlexPdf_Document_GetSignatureFields(doc.p);
        EXPECT_EQ(pAgain, pList);
        // The second call returned the same pointer, but with a reference of its own, so both
        // pAgain and pList are released.
        Vorlex_Release(pAgain);
        // The count is the first index out of range. In an empty list that is index 0, which must
        // be refused in the same way.
        EXPECT_EQ(VorlexPdf_SignatureFieldList_Get(pList, nCount), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        Vorlex_Release(pList);
    }
}

// The first signature of a document is an incremental update: nothing unsigned follows
// it, however many fields the list has; an update that signs nothing is found.
TEST(PdfSignatures, NonSigningUpdates)
{
    REQUIRE_FIXTURES();
    // An expected vector has one entry per signed field. In two-signatures.pdf the first field's
    // revision reports 1 and the second 0; the unsigned field of signed-and-unsigned.pdf adds no
    // entry, so a single 0 remains.
    struct {
        char const* file;
        std::vector<int> expected; // per signed field, in list order
    } const cases[] = {
        {"approval.pdf", {0}},
        {"signed-and-unsigned.pdf", {0}},
        {"updated.pdf", {1}},
        {"two-signatures.pdf", {1, 0}},
        {"timestamp.pdf", {0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        TDoc doc(c.file);
        ASSERT_NE(doc.p, nullptr);
        TVorlexPdf_SignatureFieldList* const pList = VorlexPdf_Document_GetSignatureFields(doc.p);
        std::vector<int> got;
        for (int i = 0; i < VorlexPdf_SignatureFieldList_GetCount(pList); ++i) {
            TVorlexPdf_SignatureField* const pField = VorlexPdf_SignatureFieldList_Get(pList, i);
            if (VorlexPdf_SignatureField_GetType(pField) != eVorlexPdf_SignatureFieldType_UnsignedSignatureField) {
                TVorlexPdf_Revision* const pRevision =
                    VorlexPdf_SignedSignatureField_GetRevision(reinterpret_cast<TVorlexPdf_SignedSignatureField*>(pField));
                got.push_back(VorlexPdf_Revision_GetHasNonSigningUpdates(pRevision));
                // A 0 from the call above is a proper answer and could also stand for a failure;
                // the error code tells the two apart.
                EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
                Vorlex_Release(pRevision);
            }
            Vorlex_Release(pField);
        }
        EXPECT_EQ(got, c.expected);
        Vorlex_Release(pList);
    }
}

TEST(PdfSignatures, TypesPermissionsTextsAndBoxes)
{
    REQUIRE_FIXTURES();
    // The expected types are plain numbers instead of enum names, so the test also pins the values
    // a C caller was compiled with. A -1 means that the functions of that kind must refuse the
    // handle; 0 can't serve as this mark because certified-nop.pdf really reports permissions 0.
    struct {
        char const* file;
        int nFieldType, nSignedType, nSignatureType, nPermissions;
    } const types[] = {
        {"approval.pdf", 4, 2, 1, -1},     {"certified-p1.pdf", 5, 3, 2, 1}, {"certified-p2.pdf", 5, 3, 2, 2},
        {"certified-p3.pdf", 5, 3, 2, 3},  {"certified-nop.pdf", 5, 3, 2, 0}, {"timestamp-only.pdf", 6, 4, -1, -1},
    };
    for (auto const& c : types) {
        SCOPED_TRACE(c.file);
        TDoc doc(c.file);
        ASSERT_NE(doc.p, nullptr);
        TVorlexPdf_SignatureFieldList* const pList = VorlexPdf_Document_GetSignatureFields(doc.p);
        TVorlexPdf_SignatureField* const pField = VorlexPdf_SignatureFieldList_Get(pList, 0);
        ASSERT_NE(pField, nullptr);
        EXPECT_EQ(VorlexPdf_SignatureField_GetType(pField), c.nFieldType);
        auto* const pSigned = reinterpret_cast<TVorlexPdf_SignedSignatureField*>(pField);
        EXPECT_EQ(VorlexPdf_SignedSignatureField_GetType(pSigned), c.nSignedType);
        // One handle is viewed as field, signed field, signature and certification signature in
        // turn. The library checks the object's real kind at run time, which the refusals in the
        // else branches below show.
        auto* const pSignature = reinterpret_cast<TVorlexPdf_Signature*>(pField);
        if (c.nSignatureType > 0) {
            EXPECT_EQ(VorlexPdf_Signature_GetType(pSignature), c.nSignatureType);
            TVorlex_Char16 w[64];
            EXPECT_EQ(VorlexPdf_Signature_GetReasonW(pSignature, w, 64), 9u); // "Approved" and the zero
            // Room for the eight letters but not for the terminating zero: the call returns 0
            // instead of a shortened text.
            EXPECT_EQ(VorlexPdf_Signature_GetReasonW(pSignature, w, 8), 0u);
            char sz[64];
            VorlexPdf_Signature_GetLocationA(pSignature, sz, sizeof sz);
            EXPECT_STREQ(sz, "Zurich");
            VorlexPdf_Signature_GetContactInfoA(pSignature, sz, sizeof sz);
            EXPECT_STREQ(sz, "alice@example.com");
        } else {
            // A time-stamp is no CMS signature: the signature functions refuse it.
            EXPECT_EQ(VorlexPdf_Signature_GetType(pSignature), 0);
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
            EXPECT_EQ(LastMessage(), "The signature object must be valid.");
        }
        auto* const pCert = reinterpret_cast<TVorlexPdf_CertificationSignature*>(pField);
        if (c.nPermissions >= 0) {
            EXPECT_EQ(VorlexPdf_CertificationSignature_GetPermissions(pCert), c.nPermissions);
        } else {
            // The return value alone would look like permissions 0 of a certified document, so the
            // message is what proves the refusal.
            EXPECT_EQ(VorlexPdf_CertificationSignature_GetPermissions(pCert), 0);
            EXPECT_EQ(LastMessage(), "The certification signature object must be valid.");
        }
        Vorlex_Release(pField);
        Vorlex_Release(pList);
    }

    // nBox is the expected return value, and the coordinates are compared only where it is 1. A
    // page number of 0 stands for a field that is linked to no page.
    struct {
        char const* file;
        int nIndex, nPage, nBox;
        double x, y, w, h;
    } const boxes[] = {
        {"approval.pdf", 0, 1, 1, 100, 500, 200, 60},
        {"two-signatures.pdf", 1, 2, 1, 50, 50, 200, 50},
        // Turned by 90 degrees: width and height exchange.
        {"rotated.pdf", 0, 1, 1, 500, 312, 60, 200},
        {"invisible.pdf", 0, 1, 0, 0, 0, 0, 0},
        {"nopage.pdf", 0, 0, 0, 0, 0, 0, 0},
    };
    for (auto const& c : boxes) {
        SCOPED_TRACE(c.file);
        TDoc doc(c.file);
        ASSERT_NE(doc.p, nullptr);
        TVorlexPdf_SignatureFieldList* const pList = VorlexPdf_Document_GetSignatureFields(doc.p);
        TVorlexPdf_SignatureField* const pField = VorlexPdf_SignatureFieldList_Get(pList, c.nIndex);
        ASSERT_NE(pField, nullptr);
        EXPECT_EQ(VorlexPdf_SignatureField_GetPageNumber(pField), c.nPage);
        if (c.nPage == 0) {
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_NotFound);
            EXPECT_EQ(LastMessage(), "The signature field is not linked to a page.");
        }
        TVorlexGeomUnits_Rectangle box{};
        // Three outcomes are told apart. A visible field returns 1 and fills the box; a field on a
        // page but without a box returns 0 with the error code Success; a field without a page
        // returns 0 with NotFound.
        EXPECT_EQ(VorlexPdf_SignatureField_GetBoundingBox(pField, &box), c.nBox);
        if (c.nBox) {
            EXPECT_DOUBLE_EQ(box.dX, c.x);
            EXPECT_DOUBLE_EQ(box.dY, c.y);
            EXPECT_DOUBLE_EQ(box.dWidth, c.w);
            EXPECT_DOUBLE_EQ(box.dHeight, c.h);
        } else if (c.nPage != 0) {
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        } else {
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_NotFound);
        }
        EXPECT_EQ(VorlexPdf_SignatureField_GetBoundingBox(pField, nullptr), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        Vorlex_Release(pField);
        Vorlex_Release(pList);
    }
}

TEST(PdfSignatures, RevisionFailuresAndLifetime)
{
    REQUIRE_FIXTURES();
    {
        // The document lives in its own block, so it and its stream are closed before the next one
        // is opened.
        TDoc doc("badrange.pdf");
        ASSERT_NE(doc.p, nullptr);
        TVorlexPdf_SignatureFieldList* const pList = VorlexPdf_Document_GetSignatureFields(doc.p);
        auto* const pSigned =
            reinterpret_cast<TVorlexPdf_SignedSignatureField*>(VorlexPdf_SignatureFieldList_Get(pList, 0));
        ASSERT_NE(pSigned, nullptr);
        EXPECT_EQ(VorlexPdf_SignedSignatureField_GetRevision(pSigned), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Corrupt);
        EXPECT_EQ(LastMessage(), "Signature specifies a byte range that is not a document revision.");
        // Here 0 doesn't mean "not fully covered": the error code Corrupt shows that the question
        // could not be answered, as the byte range belongs to no revision.
        EXPECT_EQ(VorlexPdf_SignedSignatureField_IsFullRevisionCovered(pSigned), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Corrupt);
        Vorlex_Release(pSigned);
        Vorlex_Release(pList);
    }
    TDoc doc("two-signatures.pdf");
    ASSERT_NE(doc.p, nullptr);
    TVorlexPdf_SignatureFieldList* const pList = VorlexPdf_Document_GetSignatureFields(doc.p);
    auto* const pSigned = reinterpret_cast<TVorlexPdf_SignedSignatureField*>(VorlexPdf_SignatureFieldList_Get(pList, 0));
    TVorlexPdf_Revision* const pA = VorlexPdf_SignedSignatureField_GetRevision(pSigned);
    TVorlexPdf_Revision* const pB = VorlexPdf_SignedSignatureField_GetRevision(pSigned);
    ASSERT_TRUE(pA && pB);
    // Each call makes a new revision object, so the pointers differ, while Vorlex_Equals and the
    // hash go by what the objects stand for. Equal objects must have equal hash codes.
    EXPECT_NE(pA, pB);
    EXPECT_EQ(Vorlex_Equals(pA, pB), 1);
    EXPECT_EQ(Vorlex_GetHashCode(pA), Vorlex_GetHashCode(pB));
    EXPECT_EQ(VorlexPdf_Revision_IsLatest(pA), 0);
    EXPECT_EQ(VorlexPdf_Revision_Write(pA, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Argument stream must not be null.");
    // Asking repeatedly must not change the answer while lists and revisions of the same document
    // are held.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(VorlexPdf_Document_IsSigned(doc.p), 1);
    // A handle of another type is refused, not read as a field.
    EXPECT_EQ(VorlexPdf_SignatureField_GetType(reinterpret_cast<TVorlexPdf_SignatureField*>(pList)), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The signature field object must be valid.");
    EXPECT_EQ(VorlexPdf_SignatureFieldList_GetCount(reinterpret_cast<TVorlexPdf_SignatureFieldList*>(pA)), 0);
    EXPECT_EQ(LastMessage(), "The signature field list object must be valid.");
    // Closing the document closes its children: every handle turns invalid.
    VorlexPdf_Document_Close(doc.p);
    // Keeps the destructor of TDoc from closing the document again; it still closes the
    // descriptor.
    doc.p = nullptr;
    EXPECT_EQ(VorlexPdf_Revision_IsLatest(pA), 0);
    // IsLatest returned 0 for this revision while the document was open too, so only the message
    // shows that the handle has become invalid.
    EXPECT_EQ(LastMessage(), "The revision object must be valid.");
    EXPECT_EQ(VorlexPdf_SignatureFieldList_GetCount(pList), 0);
    EXPECT_EQ(LastMessage(), "The signature field list object must be valid.");
    EXPECT_EQ(VorlexPdf_SignedSignatureField_GetType(pSigned), 0);
    EXPECT_EQ(LastMessage(), "The signed signature field object must be valid.");
    EXPECT_EQ(VorlexPdf_SignedSignatureField_IsFullRevisionCovered(pSigned), 0);
    EXPECT_EQ(LastMessage(), "The is full revision covered object must be valid.");
    // An invalid handle still holds the caller's reference, so each one is released even after the
    // document was closed. pA and pB are separate objects and need a release each.
    Vorlex_Release(pA);
    Vorlex_Release(pB);
    Vorlex_Release(pSigned);
    Vorlex_Release(pList);
}

} // namespace
