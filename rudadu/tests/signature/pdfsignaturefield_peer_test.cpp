// Signature fields of files that poppler's pdfsig signed, against pdfsig's listing and its
// dumped values: names, signers, dates, byte ranges, revisions, the signature value read
// from the file and its CMS; hostile value gaps; crafted field trees (classes, widgets,
// pages, names, the order past 2 GiB, descriptions).
#include <rudadu/signature/pdfsignaturefield.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace PDF::PDFSIG;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The folder with the generated PDF files, or an empty string when a tool is absent or the script
// failed. The lambda initialises a function static, so the tools are looked up and the script runs
// at most once per process. Every test shares the resulting folder, and a failure is remembered
// just as a success is.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        if (!vorlex_test::HaveTool("pdfsig") || !vorlex_test::HaveTool("certutil") ||
            !vorlex_test::HaveTool("pk12util") || !vorlex_test::HaveTool("qpdf"))
            return std::string();
        std::string const folder = vorlex_test::NewScratchFolder("signature-peer-fixtures");
        int status = 0;
        // The script's own output is dropped; the exit status alone decides. A non-zero status
        // yields the empty string, so a half-filled folder is never handed to a test.
        RunCommand(vorlex_test::Python() + " " +
                       ShellQuote(vorlex_test::SourceDir() + "/pdfsignaturefield_peer_fixtures.py") + " " +
                       ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Needs a non-empty Fixtures(): with an empty folder the result would be a path at the file system
// root, so tests go through NEED_PEER_FIXTURES first.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// Has to stand directly in the test body, because GTEST_SKIP returns from the function it is
// written in; inside a helper it would leave only the helper and the test would run on.
#define NEED_PEER_FIXTURES()                                                                                \
    if (Fixtures().empty())                                                                                 \
    GTEST_SKIP() << "needs pdfsig, certutil, pk12util (libnss3-tools), qpdf, openssl and /usr/bin/python3 "  \
                    "with pikepdf"

using TInputPtr = RUV::CObjectPtr<PDF::TBX::CInputDocument>;

// Opens a document for the tests, or returns a null pointer, which callers catch with ASSERT_TRUE.
TInputPtr Open(std::string const& path)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    TInputPtr const pInput(new PDF::TBX::CInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    // A true result of this Open means failure, so the sense is the reverse of the usual boolean
    // success.
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInputPtr();
    return pInput;
}

// An empty text is answered here, so the converter is never given the data pointer of an empty
// buffer.
std::string Utf8(TText const& text)
{
    return text.empty() ? std::string() : vorlex_test::Utf8(text.data());
}

// Reads a stream from its start to its end; a null stream gives an empty string. The rewind makes
// the result independent of what was read from the stream before.
std::string ReadAll(TByteStreamPtr const& pStream)
{
    std::string bytes;
    if (!pStream)
        return bytes;
    pStream->Reset();
    unsigned char buffer[4096];
    // A read of 0 bytes ends the loop. The count is passed to append, so zero bytes inside a
    // signature value are kept instead of ending the string.
    for (uint64_t n; (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        bytes.append(reinterpret_cast<char const*>(buffer), n);
    return bytes;
}

// One signature as pdfsig lists it. a to b and c to d are the two signed ranges, each end being
// one past the last byte; -1 stays where no range was parsed, so it cannot pass for a real offset.
struct SPeer {
    std::string field, signer, time;
    long long a = -1, b = -1, c = -1, d = -1;
    bool total = false;
    bool valid = false;
};

// Runs pdfsig on the file and turns its listing into one record per signature, in the order
// printed. UTC is forced so that the times can be compared with dates converted by ToUTC, and the
// error output is dropped so that it cannot mix with the listing.
std::vector<SPeer> PdfSig(std::string const& path)
{
    std::vector<SPeer> result;
    // nssdb.txt holds the database folder followed by one closing character, which is cut off
    // before the path is quoted for the shell.
    std::string const db = vorlex_test::ReadFile(Fixture("nssdb.txt"));
    std::istringstream in(RunCommand("TZ=UTC pdfsig -nssdir " + ShellQuote(db.substr(0, db.size() - 1)) + " " +
                                     ShellQuote(path) + " 2>/dev/null"));
    std::string line;
    // Takes the value of a "  - key: value" line. The prefix must match at position 0, and on a
    // mismatch the output is left alone, so several keys can be tried in one chain without
    // spoiling fields already filled.
    auto value = [&](char const* key, std::string& out) {
        std::string const prefix = std::string("  - ") + key + ": ";
        if (line.rfind(prefix, 0) != 0)
            return false;
        out = line.substr(prefix.size());
        return true;
    };
    while (std::getline(in, line)) {
        // A "Signature #" line starts a new record and the lines after it fill that record;
        // anything printed before the first such line is skipped, which also keeps back() off an
        // empty vector.
        if (line.rfind("Signature #", 0) == 0) {
            result.emplace_back();
            continue;
        }
        if (result.empty())
            continue;
        SPeer& s = result.back();
        std::string v;
        if (value("Signature Field Name", s.field) || value("Signer Certificate Common Name", s.signer) ||
            value("Signing Time", s.time))
            continue;
        // "[0 - 100], [300 - 350]" gives a=0, b=100, c=300, d=350. If the text stops matching part
        // way, the remaining numbers keep their -1.
        if (value("Signed Ranges", v))
            std::sscanf(v.c_str(), "[%lld - %lld], [%lld - %lld]", &s.a, &s.b, &s.c, &s.d);
        else if (line == "  - Total document signed")
            s.total = true;
        else if (line == "  - Signature Validation: Signature is Valid.")
            s.valid = true;
    }
    return result;
}

// The end offset of each revision, found by searching the raw bytes for the end-of-file marker;
// index 0 is the oldest revision. This stays independent of the parser under test.
std::vector<long long> RevisionEnds(std::string const& data)
{
    std::vector<long long> ends;
    for (size_t at = data.find("%%EOF"); at != std::string::npos; at = data.find("%%EOF", at + 5)) {
        size_t end = at + 5;
        // The whole run of line ends after the marker belongs to the revision: a marker at 100
        // followed by CR LF ends at 107, not 105.
        while (end < data.size() && (data[end] == '\r' || data[end] == '\n'))
            ++end;
        ends.push_back(static_cast<long long>(end));
    }
    return ends;
}

// Writes a date the way pdfsig prints it, such as "Jan 05 2024 09:03:07", so that the two can be
// compared as strings.
std::string FormatDate(RUV::CDate const& date)
{
    static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // The month counts from 1: January gives (1 + 11) % 12 = 0 and December 23 % 12 = 11. A month
    // of 0 lands on 11, still inside the table.
    std::snprintf(text, sizeof text, "%s %02d %04d %02d:%02d:%02d", kMonths[(date.month + 11) % 12], date.day,
                  date.year, date.hour, date.minute, date.second);
    return text;
}

// Returns an empty string for a null identifier or a failed lookup, so a missing digest shows up
// as a mismatch in the comparison instead of a crash.
std::string DigestOID(RUV::CObjectPtr<SIG::CAlgorithmIdentifier> const& pAlgorithm)
{
    char szOID[128] = "";
    if (!pAlgorithm || !pAlgorithm->GetOID(szOID, sizeof szOID))
        return std::string();
    return szOID;
}

// The quote character is the one put around the name inside the description. A failed call is
// reported without ending the test, and the text is then compared as it stands.
std::string Description(CSignatureField* pField, char cQuote)
{
    TText text;
    EXPECT_TRUE(CSignatureExtensions::GetSignatureDescription(RUV::CObjectPtr<CSignatureField>(pField), text, cQuote));
    return Utf8(text);
}

// The parameter is a file name relative to the fixture folder.
class SignedByPdfsig : public ::testing::TestWithParam<char const*> {};

// Compares the fields with pdfsig's records index by index, so the order of the list is tested
// along with the values.
TEST_P(SignedByPdfsig, SameAsPdfsig)
{
    NEED_PEER_FIXTURES();
    std::string const path = Fixture(GetParam());
    std::string const data = vorlex_test::ReadFile(path);
    TInputPtr const pDoc = Open(path);
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    std::vector<SPeer> const peer = PdfSig(path);
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(list.size(), static_cast<int>(peer.size()));
    std::vector<long long> const ends = RevisionEnds(data);
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(peer[i].field);
        // pdfsig itself must accept the signature first; otherwise its other values would be no
        // yardstick.
        ASSERT_TRUE(peer[i].valid);
        auto* const pSigned = dynamic_cast<CDocumentSignature*>(list[i]);
        ASSERT_NE(pSigned, nullptr);
        EXPECT_EQ(Utf8(pSigned->GetFieldName()), peer[i].field);
        EXPECT_EQ(Utf8(pSigned->GetName()), peer[i].signer);
        EXPECT_EQ(Description(pSigned, '"'), "document signature of \"" + peer[i].signer + "\"");
        long long const* pRange = pSigned->GetByteRange();
        ASSERT_NE(pRange, nullptr);
        // pdfsig names the ranges by their first and one-past-last offsets.
        EXPECT_EQ(pRange[0], peer[i].a);
        // The byte range holds pairs of offset and length, so 0 100 300 50 corresponds to pdfsig's
        // 0 to 100 and 300 to 350.
        EXPECT_EQ(pRange[0] + pRange[1], peer[i].b);
        EXPECT_EQ(pRange[2], peer[i].c);
        EXPECT_EQ(pRange[2] + pRange[3], peer[i].d);

        // The signature is the CMS pdfsig wrote, read from the file bytes of the gap.
        EXPECT_FALSE(pSigned->IsPreparedSignature());
        RUV::CObjectPtr<SIG::CCMS> const pCMS = pSigned->GetCMS();
        ASSERT_TRUE(pCMS);
        EXPECT_EQ(RUV::IError::s_lastError.Get(), nullptr);
        // The object identifier of SHA-256.
        EXPECT_EQ(DigestOID(pSigned->GetMessageDigest()), "2.16.840.1.101.3.4.2.1");
        EXPECT_EQ(pSigned->GetSignatureType(), CSignedSignatureField::eSigTypeAdbePkcs7Detached);
        // The dumps belong to two.pdf, so the text read here is used for that parameter alone.
        std::string const dump = vorlex_test::ReadFile(Fixture("dump/two.pdf.sig" + std::to_string(i)));
        std::string const value = ReadAll(pSigned->GetContentsStream());
        if (std::string(GetParam()) == "two.pdf") {
            ASSERT_FALSE(dump.empty());
            // The value in the file may be longer than the dumped CMS, because the space for it is
            // reserved before signing. The front must equal the dump and whatever follows must be
            // zero bytes; with equal lengths the search finds nothing and passes too.
            ASSERT_GE(value.size(), dump.size());
            EXPECT_EQ(value.substr(0, dump.size()), dump);
            EXPECT_EQ(value.find_first_not_of('\0', dump.size()), std::string::npos);
        }
        // The signed bytes are the file's bytes around the gap.
        EXPECT_EQ(ReadAll(pSigned->GetByteRangeStream()),
                  data.substr(pRange[0], pRange[1]) + data.substr(pRange[2], pRange[3]));

        RUV::CDate date;
        // Preset to true, so that the false expected below must have been written by GetDate.
        bool bFromTimeStamp = true;
        ASSERT_TRUE(pSigned->GetDate(date, &bFromTimeStamp));
        EXPECT_FALSE(bFromTimeStamp);
        // pdfsig runs in UTC; the signature's time keeps the zone of the machine that signed.
        RUV::CDate utc = date;
        ASSERT_TRUE(utc.ToUTC());
        EXPECT_EQ(FormatDate(utc), peer[i].time);
        // No time-stamp follows: every field is checked as of the time the list was made.
        EXPECT_TRUE(pSigned->GetValidationInformationTime().IsValid());

        // The revision is the first one ending after the first signed range. With ends 1000 and
        // 5000 and a first range up to 1500, it is 1: 5000 lies beyond 1500 and 1000 does not. The
        // bounds are asserted before the number serves as an index.
        int const nRevision = pSigned->GetRevision();
        ASSERT_GE(nRevision, 0);
        ASSERT_LT(nRevision, static_cast<int>(ends.size()));
        EXPECT_GT(ends[nRevision], pRange[0] + pRange[1]);
        EXPECT_TRUE(nRevision == 0 || ends[nRevision - 1] <= pRange[0] + pRange[1]);
        std::optional<bool> const covered = pSigned->IsFullRevisionCovered();
        ASSERT_TRUE(covered.has_value());
        // A revision is fully covered when the second range stops exactly at its end, in the
        // example at 5000.
        EXPECT_EQ(*covered, ends[nRevision] == pRange[2] + pRange[3]);
        // pdfsig's "Total document signed" speaks of the whole file, so it is comparable only for
        // a signature whose revision ends at the last byte. An earlier revision can be covered in
        // full while later bytes follow it.
        if (ends[nRevision] == static_cast<long long>(data.size())) {
            EXPECT_EQ(*covered, peer[i].total);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Peer, SignedByPdfsig, ::testing::Values("one.pdf", "two.pdf", "nosigflags.pdf", "three.pdf"),
                         [](auto const& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "one.pdf" becomes "one".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// Takes the value of one.pdf as the reference, then checks three outcomes: a refusal with an
// error, the same bytes, and a placeholder that is no error.
TEST(SignatureValueGap, HostileGapsAreRefused)
{
    NEED_PEER_FIXTURES();
    TInputPtr const pReference = Open(Fixture("one.pdf"));
    ASSERT_TRUE(pReference);
    TSignatureFieldArray reference = CSignatureField::LoadSignatures(pReference.get());
    ASSERT_EQ(reference.size(), 1);
    // The static cast relies on the single field of one.pdf being signed, which SignedByPdfsig
    // checks with a dynamic cast.
    std::string const expected = ReadAll(static_cast<CSignedSignatureField*>(reference[0])->GetContentsStream());
    ASSERT_FALSE(expected.empty());

    struct {
        char const* file;
        int nKind; // 0 refused, 1 the same value as the original, 2 a placeholder
    } const cases[] = {
        {"gap-no-open.pdf", 0}, {"gap-no-close.pdf", 0}, {"gap-space.pdf", 0},
        {"gap-lines.pdf", 0},   {"gap-lower.pdf", 1},    {"gap-zero.pdf", 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        TInputPtr const pDoc = Open(Fixture(c.file));
        ASSERT_TRUE(pDoc);
        TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
        ASSERT_EQ(list.size(), 1);
        auto* const pSigned = dynamic_cast<CSignedSignatureField*>(list[0]);
        ASSERT_NE(pSigned, nullptr);
        bool bAllZero = false;
        // A gap of zeros still yields a stream; the flag is what sets it apart from a real value.
        TByteStreamPtr const pValue = pSigned->GetContentsStream(&bAllZero);
        if (c.nKind == 0) {
            EXPECT_FALSE(pValue);
            ASSERT_NE(RUV::IError::s_lastError.Get(), nullptr);
            EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80300110u);
            EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), "Unable to read signature value from document stream.");
            // GetCMS must fail with the same message as the direct read, and a value that cannot
            // be read must not count as a prepared signature.
            EXPECT_FALSE(pSigned->GetCMS());
            EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), "Unable to read signature value from document stream.");
            EXPECT_FALSE(pSigned->IsPreparedSignature());
            // Both answers are accepted: no name at all, or the one from the dictionary.
            EXPECT_TRUE(pSigned->GetName().empty() || Utf8(pSigned->GetName()) == "Bob Signer");
            continue;
        }
        ASSERT_TRUE(pValue);
        EXPECT_EQ(bAllZero, c.nKind == 2);
        if (c.nKind == 1) {
            EXPECT_EQ(ReadAll(pValue), expected);
            EXPECT_TRUE(pSigned->GetCMS());
            EXPECT_FALSE(pSigned->IsPreparedSignature());
        } else {
            // No CMS and no last error together mean a placeholder, whereas a refused gap leaves
            // an error behind. Callers can tell the two apart by that.
            EXPECT_FALSE(pSigned->GetCMS());
            EXPECT_EQ(RUV::IError::s_lastError.Get(), nullptr);
            EXPECT_TRUE(pSigned->IsPreparedSignature());
            // Without a certificate the dictionary's Name names the signer.
            EXPECT_EQ(Utf8(pSigned->GetName()), "Bob Signer");
        }
    }
}

// Checks which class each field dictionary is given, and the description, permissions and digest
// that follow from it. Fields are found by name, so the order of the list plays no part here.
TEST(SignatureFieldTrees, ClassesOfCraftedDictionaries)
{
    NEED_PEER_FIXTURES();
    TInputPtr const pDoc = Open(Fixture("kinds.pdf"));
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    enum { eUnsigned, eApproval, eCertification, eStamp };
    struct {
        char const* name;
        int nKind;
        int nPermissions;
        char const* digestError; // null: the digest is read (or not asked)
    } const cases[] = {
        {"Indirect", eApproval, 0, nullptr},
        {"Direct", eApproval, 0, nullptr},
        {"StringV", eUnsigned, 0, nullptr},
        {"ArrayV", eUnsigned, 0, nullptr},
        {"SecondMDP", eCertification, 2, nullptr},
        {"MDPNoParams", eCertification, 0, nullptr},
        {"ReferenceDict", eApproval, 0, nullptr},
        {"MDPString", eApproval, 0, nullptr},
        {"StampNoType", eStamp, 0, nullptr},
        {"StampAdbe", eStamp, 0, nullptr},
        {"SubFilterString", eApproval, 0, "Undefined signature format."},
        {"X509", eApproval, 0, "Unknown signature format 'adbe.x509.rsa_sha1'."},
        {"Sha1", eApproval, 0, nullptr},
    };
    // With the lookup of every name below, the equal count also shows that no unexpected field was
    // listed.
    ASSERT_EQ(list.size(), static_cast<int>(std::size(cases)));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CSignatureField* pField = nullptr;
        for (int i = 0; i < list.size(); ++i)
            if (Utf8(list[i]->GetFieldName()) == c.name)
                pField = list[i];
        // Stops here when the name was not found, before the pointer is used.
        ASSERT_NE(pField, nullptr);
        switch (c.nKind) {
        case eUnsigned:
            EXPECT_EQ(dynamic_cast<CSignedSignatureField*>(pField), nullptr);
            EXPECT_EQ(Description(pField, '\''), std::string("signature form field '") + c.name + "'");
            break;
        case eApproval:
            EXPECT_NE(dynamic_cast<CDocumentSignature*>(pField), nullptr);
            // No signer part is expected, unlike the files signed through pdfsig, whose
            // description goes on with the quoted name.
            EXPECT_EQ(Description(pField, '"'), "document signature");
            break;
        case eCertification: {
            auto* const pCert = dynamic_cast<CCertificationSignature*>(pField);
            ASSERT_NE(pCert, nullptr);
            // A certification without usable parameters reports 0 permissions and still keeps its
            // class.
            EXPECT_EQ(pCert->GetPermissions(), c.nPermissions);
            EXPECT_EQ(Description(pField, '"'), "document certification (MDP) signature");
            break;
        }
        case eStamp: {
            auto* const pStamp = dynamic_cast<CDocumentTimeStamp*>(pField);
            ASSERT_NE(pStamp, nullptr);
            // Both stamp cases must show DocTimeStamp as the Type of their dictionary.
            EXPECT_TRUE(pStamp->GetSignatureDictionary()->GetEntry("Type")->NameIs("DocTimeStamp"));
            EXPECT_EQ(Description(pField, '"'), "document time-stamp");
            break;
        }
        }
        // Null for the unsigned fields; it is used only in the cases with a digest error and in
        // Sha1, which are signed.
        auto* const pSignature = dynamic_cast<CSignature*>(pField);
        if (c.digestError) {
            ASSERT_NE(pSignature, nullptr);
            // The message and code are checked right after the call that sets them, before
            // GetSignatureType could replace the last error.
            EXPECT_FALSE(pSignature->GetMessageDigest());
            EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), c.digestError);
            EXPECT_EQ(RUV::IError::s_lastError->GetCode(),
                      std::string(c.name) == "X509" ? 0x8030010Fu : 0x80300110u);
            EXPECT_EQ(pSignature->GetSignatureType(), CSignedSignatureField::eSigTypeUnknown);
        }
        if (std::string(c.name) == "Sha1") {
            // The object identifier of SHA-1.
            EXPECT_EQ(DigestOID(pSignature->GetMessageDigest()), "1.3.14.3.2.26");
            EXPECT_EQ(pSignature->GetSignatureType(), CSignedSignatureField::eSigTypeAdbePkcs7Sha1);
        }
    }
    // The raw "Contents" bytes of the dictionary.
    for (int i = 0; i < list.size(); ++i)
        if (Utf8(list[i]->GetFieldName()) == "Indirect") {
            // Contents gives the stored bytes without judging them, here two zeros; a field
            // without a signature dictionary gives an empty vector.
            EXPECT_EQ(list[i]->GetContents(), (std::vector<unsigned char>{0, 0}));
        } else if (Utf8(list[i]->GetFieldName()) == "StringV") {
            EXPECT_TRUE(list[i]->GetContents().empty());
        }
}

// Checks the widget, page number and visibility of unsigned fields. Page 0 stands for no page
// found, and a field can have a widget and still report 0, as NotInAnnots does.
TEST(SignatureFieldTrees, WidgetsPagesAndNames)
{
    NEED_PEER_FIXTURES();
    TInputPtr const pDoc = Open(Fixture("widgets.pdf"));
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    struct {
        char const* name;
        bool bWidget;
        int nPage;
        bool bVisible;
    } const cases[] = {
        {"KidWithoutP", false, 0, false}, {"NotInAnnots", true, 0, false}, {"Shown2and5", true, 5, false},
        {"TwoWidgets", true, 1, true},    {"p", false, 0, false},          {"p.x", false, 0, false},
    };
    // Unsigned fields only, so by full name.
    ASSERT_EQ(list.size(), static_cast<int>(std::size(cases)));
    // Compared by index, so the sorting is tested too: names go by character code, which puts
    // "TwoWidgets" before "p", and "p" before its longer form "p.x".
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Utf8(list[i]->GetFieldName()), cases[i].name);
        EXPECT_EQ(static_cast<bool>(list[i]->GetWidget()), cases[i].bWidget);
        EXPECT_EQ(list[i]->GetPageNo(pDoc.get()), cases[i].nPage);
        EXPECT_EQ(list[i]->IsVisible(), cases[i].bVisible);
    }

    TInputPtr const pDict = Open(Fixture("fields-dict.pdf"));
    ASSERT_TRUE(pDict);
    // The document still opens and the list is empty, so a malformed field list is not treated as
    // a failure.
    EXPECT_EQ(CSignatureField::LoadSignatures(pDict.get()).size(), 0);
}

// Signed fields are ordered by file position and unsigned ones follow. The offsets go past what 32
// bits hold, so the positions must be compared in 64 bits.
TEST(SignatureFieldTrees, OrderPastTwoGigabytes)
{
    NEED_PEER_FIXTURES();
    TInputPtr const pDoc = Open(Fixture("far.pdf"));
    ASSERT_TRUE(pDoc);
    TSignatureFieldArray list = CSignatureField::LoadSignatures(pDoc.get());
    ASSERT_EQ(list.size(), 4);
    char const* const expected[] = {"Near", "Far2G", "Far4G", "Unsigned"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Utf8(list[i]->GetFieldName()), expected[i]);
    auto* const pFar = dynamic_cast<CSignedSignatureField*>(list[2]);
    ASSERT_NE(pFar, nullptr);
    ASSERT_NE(pFar->GetByteRange(), nullptr);
    // 4400000000 is above 4294967296; cut to 32 bits it would read 105032704 and could sort Far4G
    // ahead of Far2G.
    EXPECT_EQ(pFar->GetByteRange()[1], 4400000000LL);
    // No revision of the small file ends past such a gap.
    EXPECT_EQ(pFar->GetRevision(), -1);
    CSignatureField* const pField = list[1];
    // The comparison function is given the addresses of array elements, as qsort does, so each
    // argument points to a field pointer and not to the field.
    void const* a = &pField;
    CSignatureField* const pOther = list[2];
    void const* b = &pOther;
    // Both directions and equality are checked, because a 64-bit difference cut down to int can
    // change its sign or become 0.
    EXPECT_LT(signaturefields_comp(a, b), 0);
    EXPECT_GT(signaturefields_comp(b, a), 0);
    EXPECT_EQ(signaturefields_comp(a, a), 0);
}

} // namespace
