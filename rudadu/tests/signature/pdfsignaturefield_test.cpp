// Signature fields of signed fixtures against poppler's pdfsig: the same fields, names,
// signers, signing times and types, signed fields in signing order; the revision each
// signature covers against the file's "%%EOF" positions; pages, widgets, permissions and
// the byte-range failures.
#include <rudadu/signature/pdfsignaturefield.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace PDF::PDFSIG;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The script runs at most once per process, on the first call. A nonzero exit status is cached as
// an empty path, so a failed run is not repeated and each test that uses NEED_FIXTURES skips
// instead of failing.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("signature-fixtures");
        int status = 0;
        // The output text is dropped; only the exit status decides whether the folder counts as
        // filled.
        RunCommand(vorlex_test::Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/pdfsignaturefield_fixtures.py") +
                       " " + ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Joins without a check: with no fixtures the result would be "/" plus the name, a path at the
// file system root. Tests therefore run NEED_FIXTURES before they ask for a path.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body,
// ahead of the first Open. It expands to an unbraced if that the caller's semicolon ends. The
// fixtures are made first, and the tool is looked up only when that worked.
#define NEED_FIXTURES()                                                                                     \
    if (Fixtures().empty() || !vorlex_test::HaveTool("pdfsig"))                                             \
    GTEST_SKIP() << "needs pdfsig, openssl and /usr/bin/python3 with pikepdf"

using TInputPtr = RUV::CObjectPtr<PDF::TBX::CInputDocument>;

TInputPtr Open(std::string const& path)
{
    // The plug and the stream are held by local pointers that end with this function, while the
    // document goes on being used by the test. A failed Open gives a null pointer, which the
    // callers catch with ASSERT_TRUE before they load signatures.
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    TInputPtr const pInput(new PDF::TBX::CInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInputPtr();
    return pInput;
}

std::string Utf8(TText const& text)
{
    return vorlex_test::Utf8(text.data());
}

// One signature of pdfsig's listing.
struct SPeerSignature {
    std::string field;
    std::string signer;
    std::string time; // "Mon DD YYYY HH:MM:SS" in UTC
    std::string type;
    // Second number of the "Signed Ranges" line, where the first signed range stops and the
    // unsigned gap begins. It stays -1 when that line is absent or does not parse, as for an
    // unsigned field, and is the sort key that brings pdfsig's records into signing order.
    long long gapStart = -1;
    long long end = -1;
    bool total = false;
    // Assumed true until a line containing "is not signed" is met for the record.
    bool signedField = true;
};

// Reads the listing as a small state machine: a "Signature #" line opens a record and the lines
// after it fill the newest one. Text before the first record is ignored, so a file without
// signature fields gives an empty vector.
std::vector<SPeerSignature> PdfSig(std::string const& path)
{
    std::vector<SPeerSignature> result;
    // TZ=UTC makes pdfsig print times that can be compared as text with FormatDate, whatever the
    // time zone of the machine.
    std::istringstream in(RunCommand("TZ=UTC pdfsig -nocert " + ShellQuote(path) + " 2>/dev/null"));
    std::string line;
    // Returns what follows "  - key: " when the line starts with it, otherwise the marker "\x01".
    // The marker keeps a present but empty value apart from a line with another key. For the key
    // "Signature Type", the line "  - Signature Type: adbe.pkcs7.detached" gives
    // "adbe.pkcs7.detached".
    auto value = [&](char const* key) -> std::string {
        std::string const prefix = std::string("  - ") + key + ": ";
        return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string("\x01");
    };
    while (std::getline(in, line)) {
        if (line.rfind("Signature #", 0) == 0) {
            result.emplace_back();
            continue;
        }
        // Without a record, back() on the empty vector would be undefined.
        if (result.empty())
            continue;
        SPeerSignature& s = result.back();
        std::string v;
        if ((v = value("Signature Field Name")) != "\x01")
            s.field = v;
        else if ((v = value("Signer Certificate Common Name")) != "\x01")
            s.signer = v;
        else if ((v = value("Signing Time")) != "\x01")
            s.time = v;
        else if ((v = value("Signature Type")) != "\x01")
            s.type = v;
        else if ((v = value("Signed Ranges")) != "\x01") {
            long long a = 0, b = 0, c = 0, d = 0;
            // All four numbers must convert, or both offsets keep their -1. "[0 - 100], [200 -
            // 300]" gives a gap start of 100 and an end of 300.
            if (std::sscanf(v.c_str(), "[%lld - %lld], [%lld - %lld]", &a, &b, &c, &d) == 4) {
                s.gapStart = b;
                s.end = d;
            }
        } else if (line == "  - Total document signed")
            s.total = true;
        else if (line.find("is not signed") != std::string::npos)
            s.signedField = false;
    }
    return result;
}

// The end offsets of the file's revisions: just after each "%%EOF" and its line end.
std::vector<long long> RevisionEnds(std::string const& path)
{
    std::string const data = vorlex_test::ReadFile(path);
    std::vector<long long> ends;
    // The search resumes behind the five characters of the marker just found, so each marker
    // yields one entry and the offsets come out ascending, which lets the index serve as the
    // revision number.
    for (size_t at = data.find("%%EOF"); at != std::string::npos; at = data.find("%%EOF", at + 5)) {
        size_t end = at + 5;
        // Takes the whole run of CR and LF characters, so "\n", "\r\n" and extra blank lines all
        // belong to the revision they follow. A marker at 100 followed by "\r\n" ends at 107.
        while (end < data.size() && (data[end] == '\r' || data[end] == '\n'))
            ++end;
        ends.push_back(static_cast<long long>(end));
    }
    return ends;
}

// Prints the date's fields as they are, without a time zone conversion, in the layout that pdfsig
// uses.
std::string FormatDate(RUV::CDate const& date)
{
    static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // The index maps month 1 to 0 and month 12 to 23 % 12 = 11. A month of 0 gives 11 as well, so
    // an unset date stays inside the table and shows up as a text mismatch.
    std::snprintf(text, sizeof text, "%s %02d %04d %02d:%02d:%02d", kMonths[(date.month + 11) % 12], date.day,
                  date.year, date.hour, date.minute, date.second);
    return text;
}

// Translates the class and type of a field into the text pdfsig prints, so both sides compare as
// strings. A signature of another type becomes "?", which makes the mismatch visible in the
// failure message. A field of neither class gives an empty string.
char const* PeerType(CSignatureField* pField)
{
    if (dynamic_cast<CDocumentTimeStamp*>(pField))
        return "unknown"; // pdfsig 22 names no type for ETSI.RFC3161
    if (auto* pSig = dynamic_cast<CSignature*>(pField))
        return pSig->GetSignatureType() == CSignedSignatureField::eSigTypeAdbePkcs7Detached ? "adbe.pkcs7.detached"
                                                                                            : "?";
    return "";
}

// A missing digest algorithm and an OID that cannot be fetched both end as an empty string, so the
// caller's comparison fails readably rather than through a null pointer.
std::string DigestOIDOf(CSignedSignatureField* pField)
{
    char szOID[128] = "";
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> const pAlgorithm = pField->GetMessageDigest();
    if (!pAlgorithm || !pAlgorithm->GetOID(szOID, sizeof szOID))
        return std::string();
    return szOID;
}

// The parameter is the file name of a fixture, without its folder.
class SignatureFieldsVsPdfsig : public ::testing::TestWithParam<char const*> {};

TEST_P(SignatureFieldsVsPdfsig, SameFieldsInSigningOrder)
{
    NEED_FIXTURES();
    std::string const path = Fixture(GetParam());
    TInputPtr const pDoc = Open(path);
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    std::vector<SPeerSignature> peer = PdfSig(path);
    // Has to be an ASSERT: the loop below indexes both lists with the same i.
    ASSERT_EQ(list.size(), static_cast<int>(peer.size()));

    // pdfsig lists in field-tree order: signed ones by the start of their gap, then
    // unsigned ones by name is the order of the list.
    std::stable_sort(peer.begin(), peer.end(), [](SPeerSignature const& a, SPeerSignature const& b) {
        // When just one of the two is signed, that one goes first.
        if (a.signedField != b.signedField)
            return a.signedField;
        // Reached only for two records of the same kind, so a gap start of -1 from an unsigned
        // record is never weighed against a real offset.
        return a.signedField ? a.gapStart < b.gapStart : a.field < b.field;
    });
    // Taken from the raw bytes, so that the library's revision table is checked against something
    // it did not compute.
    std::vector<long long> const revisions = RevisionEnds(path);
    long long const fileLength = static_cast<long long>(vorlex_test::ReadFile(path).size());
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(peer[i].field);
        CSignatureField* const pField = list[i];
        EXPECT_EQ(Utf8(pField->GetFieldName()), peer[i].field);
        auto* const pSigned = dynamic_cast<CSignedSignatureField*>(pField);
        // Stops the test when the kinds differ, since the checks below would compare a signed
        // field with an unsigned record.
        ASSERT_EQ(pSigned != nullptr, peer[i].signedField);
        if (!pSigned)
            continue;
        EXPECT_EQ(PeerType(pField), peer[i].type);
        // Four numbers: offset and length of the first range, then of the second. With {0, 100,
        // 200, 50} the gap runs from 100 to 200 and the coverage ends at 250.
        long long const* pRange = pSigned->GetByteRange();
        ASSERT_NE(pRange, nullptr);
        EXPECT_EQ(pRange[0] + pRange[1], peer[i].gapStart);
        if (!dynamic_cast<CDocumentTimeStamp*>(pField)) {
            EXPECT_EQ(Utf8(pSigned->GetName()), peer[i].signer);
            RUV::CDate date;
            // Starts with the opposite of the expected value, so the check below also proves that
            // GetDate wrote it.
            bool bFromTimeStamp = true;
            ASSERT_TRUE(pSigned->GetDate(date, &bFromTimeStamp));
            EXPECT_FALSE(bFromTimeStamp);
            EXPECT_EQ(FormatDate(date), peer[i].time);
        }
        // The revision: the first whose end lies past the gap, and it is covered whole.
        int const nRevision = pSigned->GetRevision();
        ASSERT_GE(nRevision, 0);
        ASSERT_LT(nRevision, static_cast<int>(revisions.size()));
        // Together with the next check this pins the index exactly. With revisions ending at 500
        // and 900, a gap at 600 belongs to revision 1, because 900 > 600 and 500 <= 600. Revision
        // 0 has no predecessor to compare with.
        EXPECT_GT(revisions[nRevision], pRange[0] + pRange[1]);
        EXPECT_TRUE(nRevision == 0 || revisions[nRevision - 1] <= pRange[0] + pRange[1]);
        std::optional<bool> const covered = pSigned->IsFullRevisionCovered();
        ASSERT_TRUE(covered.has_value());
        // Covered means that the second range stops exactly at the end of the revision; a single
        // byte less or more makes it false.
        EXPECT_EQ(*covered, pRange[2] + pRange[3] == revisions[nRevision]);
        // For the last revision "whole revision" is pdfsig's "whole document".
        if (revisions[nRevision] == fileLength) {
            EXPECT_EQ(*covered, peer[i].total);
        }
        // The file's own table has to hold the same end offset for this index as the marker search
        // found.
        EXPECT_EQ(*pDoc->GetFile()->GetRevision(nRevision), revisions[nRevision]);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SignatureFieldsVsPdfsig,
                         ::testing::Values("nofields.pdf", "unsigned.pdf", "approval.pdf", "certified-p1.pdf",
                                           "certified-p2.pdf", "certified-p3.pdf", "certified-nop.pdf",
                                           "timestamp.pdf", "timestamp-only.pdf", "updated.pdf",
                                           "two-signatures.pdf", "signed-and-unsigned.pdf", "invisible.pdf",
                                           "rotated.pdf", "nopage.pdf"),
                         [](auto const& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "certified-p1.pdf" becomes "certified_p1_pdf". Names have to stay
                             // distinct after the replacement, which matters when a fixture is
                             // added.
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
                             return name;
                         });

TEST(SignatureFields, ClassesAndPermissions)
{
    NEED_FIXTURES();
    struct {
        char const* file;
        // Otherwise the value GetPermissions must return; certified-nop.pdf expects 0, so even
        // there the signature has to be a certification.
        int nPermissions; // -1: an approval signature
    } const cases[] = {
        {"approval.pdf", -1}, {"certified-p1.pdf", 1}, {"certified-p2.pdf", 2},
        {"certified-p3.pdf", 3}, {"certified-nop.pdf", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        TInputPtr const pDoc = Open(Fixture(c.file));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        ASSERT_EQ(list.size(), 1);
        // An approval signature is checked for its class only; the permission and text checks need
        // the certification class.
        if (c.nPermissions < 0) {
            EXPECT_NE(dynamic_cast<CDocumentSignature*>(list[0]), nullptr);
            continue;
        }
        auto* const pCert = dynamic_cast<CCertificationSignature*>(list[0]);
        ASSERT_NE(pCert, nullptr);
        EXPECT_EQ(pCert->GetPermissions(), c.nPermissions);
        EXPECT_EQ(Utf8(pCert->GetReason()), "Approved");
        EXPECT_EQ(Utf8(pCert->GetLocation()), "Zurich");
        EXPECT_EQ(Utf8(pCert->GetContactInfo()), "alice@example.com");
    }
}

TEST(SignatureFields, OrderAndTimeStamp)
{
    NEED_FIXTURES();
    TInputPtr const pDoc = Open(Fixture("signed-and-unsigned.pdf"));
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    ASSERT_EQ(list.size(), 3);
    // Signed first; "a.c" before "b" although "b" comes first in the tree.
    EXPECT_EQ(Utf8(list[0]->GetFieldName()), "Sig9");
    EXPECT_EQ(Utf8(list[1]->GetFieldName()), "a.c");
    EXPECT_EQ(Utf8(list[2]->GetFieldName()), "b");

    TInputPtr const pStamped = Open(Fixture("timestamp.pdf"));
    ASSERT_TRUE(pStamped);
    TSignatureFieldArray stamped = CSignatureField::LoadSignatures(pStamped.get());
    ASSERT_EQ(stamped.size(), 2);
    EXPECT_NE(dynamic_cast<CDocumentSignature*>(stamped[0]), nullptr);
    auto* const pStamp = dynamic_cast<CDocumentTimeStamp*>(stamped[1]);
    ASSERT_NE(pStamp, nullptr);
    EXPECT_EQ(pStamp->GetSignatureType(), CSignedSignatureField::eSigTypeDocTimeStamp);
    // Counted from 0, so the time-stamp sits in the third revision of the file.
    EXPECT_EQ(pStamp->GetRevision(), 2);
    // The time-stamp's genTime is its date, and the time at which the earlier signature
    // is checked.
    RUV::CDate stampDate;
    // Starts false, so the true expected below must come from GetDate.
    bool bFromTimeStamp = false;
    ASSERT_TRUE(pStamp->GetDate(stampDate, &bFromTimeStamp));
    EXPECT_TRUE(bFromTimeStamp);
    EXPECT_TRUE(static_cast<CSignedSignatureField*>(stamped[0])->GetValidationInformationTime() == stampDate);
    EXPECT_EQ(DigestOIDOf(pStamp), "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(stamped[0]->GetPageNo(pStamped.get()), 1);
    EXPECT_FALSE(stamped[1]->IsVisible());
}

TEST(SignatureFields, PagesAndWidgets)
{
    NEED_FIXTURES();
    struct {
        char const* file;
        int nIndex;
        // Pages count from 1; 0 means that no page was found for the widget, as in nopage.pdf,
        // where the field still has a widget and counts as visible.
        int nPage;
        bool bVisible;
    } const cases[] = {
        {"approval.pdf", 0, 1, true},       {"two-signatures.pdf", 1, 2, true}, {"invisible.pdf", 0, 1, false},
        {"rotated.pdf", 0, 1, true},        {"nopage.pdf", 0, 0, true},         {"unsigned.pdf", 0, 1, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        TInputPtr const pDoc = Open(Fixture(c.file));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        // Guards the indexing below; two-signatures.pdf asks for index 1 and so needs at least two
        // entries.
        ASSERT_GT(list.size(), c.nIndex);
        EXPECT_TRUE(list[c.nIndex]->GetWidget());
        EXPECT_EQ(list[c.nIndex]->GetPageNo(pDoc.get()), c.nPage);
        // Asked twice on purpose of the check: a repeated call has to give the same page as the
        // first.
        EXPECT_EQ(list[c.nIndex]->GetPageNo(pDoc.get()), c.nPage);
        EXPECT_EQ(list[c.nIndex]->IsVisible(), c.bVisible);
    }
}

TEST(SignatureFields, RevisionsOfLaterSignatures)
{
    NEED_FIXTURES();
    TInputPtr const pDoc = Open(Fixture("two-signatures.pdf"));
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    ASSERT_EQ(list.size(), 2);
    auto* const pFirst = dynamic_cast<CSignedSignatureField*>(list[0]);
    auto* const pSecond = dynamic_cast<CSignedSignatureField*>(list[1]);
    ASSERT_TRUE(pFirst && pSecond);
    // Revision 0 is the unsigned document, 2 the update that signs nothing.
    EXPECT_EQ(pFirst->GetRevision(), 1);
    EXPECT_EQ(pSecond->GetRevision(), 3);
    // Two signatures, the unsigned start and the update without a signature make four, numbered 0
    // to 3.
    EXPECT_EQ(pDoc->GetFile()->GetRevisionCount(), 4);
    // Comparing with a filled optional makes an empty one fail too, not just a false one.
    EXPECT_EQ(pFirst->IsFullRevisionCovered(), std::optional<bool>(true));
}

TEST(SignatureFields, ByteRangeNotARevision)
{
    NEED_FIXTURES();
    TInputPtr const pDoc = Open(Fixture("badrange.pdf"));
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    // The field is still loaded and listed; its range is judged only when the revision is asked
    // for.
    ASSERT_EQ(list.size(), 1);
    auto* const pSigned = dynamic_cast<CSignedSignatureField*>(list[0]);
    ASSERT_NE(pSigned, nullptr);
    EXPECT_EQ(pSigned->GetRevision(), -1);
    // The last error is shared state that a later call may replace, so it is read straight after
    // the GetRevision call that set it.
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80300110u);
    EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), "Signature specifies a byte range that is not a document revision.");
    // Empty, not false: without a revision there is nothing whose coverage could be stated.
    EXPECT_FALSE(pSigned->IsFullRevisionCovered().has_value());
}

} // namespace

namespace {

// Each fixture breaks one rule for the range array. The field is loaded all the same, GetByteRange
// then gives null, and GetRevision fails with the message of the rule that was broken.
TEST(SignatureFields, ByteRangeChecks)
{
    NEED_FIXTURES();
    struct {
        char const* file;
        char const* message;
    } const cases[] = {
        {"range-three.pdf", "Signature has invalid byte range object."},
        {"range-real.pdf", "Signature has invalid byte range value that is not an integer."},
        {"range-negative.pdf", "Signature has invalid byte range value that is negative."},
        {"range-overlap.pdf", "Signature has invalid byte range values."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        TInputPtr const pDoc = Open(Fixture(c.file));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        ASSERT_EQ(list.size(), 1);
        auto* const pSigned = dynamic_cast<CSignedSignatureField*>(list[0]);
        ASSERT_NE(pSigned, nullptr);
        EXPECT_EQ(pSigned->GetByteRange(), nullptr);
        EXPECT_EQ(pSigned->GetRevision(), -1);
        // The code is the same as for a range that fits no revision, so the message alone tells
        // the failures apart.
        EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80300110u);
        EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), c.message);
    }
}

} // namespace

namespace {

TEST(SignatureFields, OddFieldTrees)
{
    NEED_FIXTURES();
    {
        // A kid that lists its parent again: the loop is cut, the field listed once.
        TInputPtr const pDoc = Open(Fixture("cycle.pdf"));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(Utf8(list[0]->GetFieldName()), "A.B");
        // Without a widget there is nothing to place, so the page below is 0.
        EXPECT_FALSE(list[0]->GetWidget());
        EXPECT_EQ(list[0]->GetPageNo(pDoc.get()), 0);
    }
    {
        // The type is not inherited: the parent is listed (twice, as Fields lists it
        // twice), its kid is not.
        TInputPtr const pDoc = Open(Fixture("inherited.pdf"));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(Utf8(list[0]->GetFieldName()), "P");
        EXPECT_EQ(Utf8(list[1]->GetFieldName()), "P");
    }
    {
        // A widget kid with a partial name of its own is the terminal field and ends the name.
        TInputPtr const pDoc = Open(Fixture("grouped.pdf"));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(Utf8(list[0]->GetFieldName()), "box.kid");
        EXPECT_EQ(Utf8(list[1]->GetFieldName()), "grp.inner");
        EXPECT_EQ(list[1]->GetPageNo(pDoc.get()), 1);
    }
    {
        // An RFC 3161 value typed /Sig is a time-stamp, and is typed so in memory.
        TInputPtr const pDoc = Open(Fixture("stamp-typed-sig.pdf"));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        ASSERT_EQ(list.size(), 1);
        auto* const pStamp = dynamic_cast<CDocumentTimeStamp*>(list[0]);
        ASSERT_NE(pStamp, nullptr);
        EXPECT_TRUE(pStamp->GetSignatureDictionary()->GetEntry("Type")->NameIs("DocTimeStamp"));
        RUV::CDate date;
        // Being classed as a time-stamp does not guarantee a date: for this fixture GetDate has to
        // report failure.
        EXPECT_FALSE(pStamp->GetDate(date));
    }
}

} // namespace
