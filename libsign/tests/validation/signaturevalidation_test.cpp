// The signature validator over signed documents made by signaturevalidation_fixtures.py:
// per-field verdicts against pdfsig with an NSS database trusting the test root, document
// time-stamps against openssl ts -verify, OCSP answers against openssl ocsp -respin, CRL
// verdicts against openssl verify -crl_check; findings and their order, field order, the
// shared validation time, the policies, a forged OCSP answer in the DSS and an issuer that
// only a CA-issuers download supplies.
#include <libsign/validation/signaturevalidation.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/session/sigcertstore.h>

#include <vorlex_test_env.h>
#include <vorlex_test_fixturecache.h>
#include <vorlex_test_httpserver.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The signed documents take seconds to make (keys, certificates, NSS database, pdfsig's
// reading): made once per build tree, version of the script and hour, so that their times
// (signed now, revoked an hour ago, answers that expire in a month) stay within an hour
// of the run that reads them.
std::string const& Fixtures()
{
    // The lambda runs on the first call and the result stays in the static for the rest of the
    // process, an empty one too. After a failed attempt every later test therefore skips at once
    // instead of running the script again.
    static std::string const dir = [] {
        // A missing tool ends here with an empty folder name, before the script is started and
        // without a line on stderr; the skip message of NEED_FIXTURES names what is needed.
        if (!vorlex_test::HaveTool("pdfsig") || !vorlex_test::HaveTool("certutil") || !vorlex_test::HaveTool("openssl"))
            return std::string();
        std::string const script = vorlex_test::SourceDir() + "/signaturevalidation_fixtures.py";
        // The hour is part of the set's name through integer division: second 7199 of the epoch
        // gives 1 and second 7200 gives 2, so the first run in a new hour asks for a set under
        // another name. The script is listed as an input of the set, and the lambda fills the
        // folder it is handed.
        vorlex_test::SFixtureSet const set = vorlex_test::CachedFixtureSet(
            "sigval-" + std::to_string(std::time(nullptr) / 3600), {script}, [&script](std::string const& folder) {
                // An empty return value stands for success here, anything else is the reason of
                // the failure. Because of 2>&1 in the command the script's own error output is
                // part of that reason.
                int status = 0;
                std::string const out =
                    RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(folder) + " 2>&1", &status);
                return status == 0 ? std::string() : "fixtures failed: " + out;
            });
        // The reason is printed here because the result is just a folder name or nothing; the
        // tests that skip later cannot tell why the script failed.
        if (!set.why.empty())
            std::fprintf(stderr, "%s\n", set.why.c_str());
        return set.why.empty() ? set.folder : std::string();
    }();
    return dir;
}

// Joins the name without looking whether there is a folder. With an empty Fixtures() the path
// would start at the root of the file system, so a test calls NEED_FIXTURES before it gets here,
// directly or through Validate, TrustingProfile or PdfSig.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so it must expand in
// the test body itself and not in a helper. The do/while(0) makes it one statement that takes a
// semicolon.
#define NEED_FIXTURES()                                                                                      \
    do {                                                                                                     \
        if (Fixtures().empty())                                                                              \
            GTEST_SKIP() << "needs pdfsig, certutil, openssl and /usr/bin/python3 with pikepdf and cryptography"; \
    } while (0)

// A finding flattened into plain values, so that tests can compare and print it without the
// validator's types. The field is an index into the array given to ValidateSignatures, and the
// part is empty when the finding names no data part.
struct SEvent {
    std::string message;
    int indication;
    int sub;
    int field;
    std::string part;
};

// Collects the findings by overriding the validator's callback. The second using-declaration is
// needed because the override below would otherwise hide the base class's overloads of the same
// name; it also makes them public, which is how ReportingRules calls the one that joins message
// pieces.
class CRecorder : public SIGVAL::CValidator {
public:
    using SIGVAL::CValidator::CValidator;
    using SIGVAL::CValidator::OnConstraints;
    std::vector<SEvent> events;
    // Returns a reference to the pointer itself, so that a test can aim it at its own result and
    // set it back to null. ReportingRules uses this to watch how findings are merged.
    SIGVAL::TConstraintResultPtr*& Slot() { return currentValidity; }

protected:
    // Findings are appended in the order in which the validator reports them, and the tests on
    // order rely on that. A null data part and an empty one are both stored as an empty string, so
    // a test has one case to check.
    void OnConstraints(SIGVAL::TConstraintResultPtr const& pResult, int32_t nFieldIndex,
                       unsigned short const* pDataPart) override
    {
        events.push_back({vorlex_test::Utf8(pResult->message.data()), pResult->indication, pResult->subIndication,
                          nFieldIndex, pDataPart && *pDataPart ? vorlex_test::Utf8(pDataPart) : std::string()});
    }
};

// An error whose text is n letters "e".
class CTextError : public RUV::IError {
public:
    CTextError(TPDFErrorCode code, unsigned long n) : RUV::IError(code), m_n(n) {}
    // Works in two steps as the caller needs it: without a buffer it returns the size including
    // the terminator, 901 for n = 900. With a buffer of 512 the loop stops at k = 511, the
    // terminator goes to index 511 and 512 is returned. A buffer must have room for at least the
    // terminator, which is written in any case.
    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override
    {
        if (!pBuffer)
            return m_n + 1;
        unsigned long k = 0;
        for (; k < m_n && k + 1 < nSize; ++k)
            pBuffer[k] = 'e';
        pBuffer[k] = 0;
        return k + 1;
    }
    int GetLevel() const override { return 2; }
    // The copy is a new object with the same code and length, so it gives the same text as this
    // one.
    IError* Clone() const override { return new CTextError(m_code, m_n); }

private:
    unsigned long m_n;
};

using TInputPtr = RUV::CObjectPtr<PDF::TBX::CInputDocument>;

// Returns a null pointer when the document cannot be opened, so callers test the result before
// they use it. The stream reads from the file, which is opened for reading; no test here writes to
// a fixture through it.
TInputPtr Open(std::string const& path)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    TInputPtr const pInput(new PDF::TBX::CInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInputPtr();
    return pInput;
}

// The callers pass .der files as well as .pem files, so the reader used here has to take both
// encodings.
RUV::CObjectPtr<SIG::CCertificate> ReadCertificate(std::string const& path)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    return SIG::BuiltIn::CSystemCertificateStore::ReadCertificate(pStream);
}

// The profile trusting the test root through the custom trust list.
std::shared_ptr<SIGVAL::CProfile> TrustingProfile()
{
    // Every call builds a new profile, so a test can change policies and sources in its own one
    // without touching another test's. Apart from the custom trust list it keeps the default
    // profile's settings.
    auto pProfile = std::make_shared<SIGVAL::CDefaultProfile>();
    pProfile->customTrustList = new SIG::CCertificateList("custom");
    pProfile->customTrustList->AddCertificate(ReadCertificate(Fixture("root.der")).get());
    return pProfile;
}

// What one validation leaves behind. The document is kept beside the fields and results because
// tests go on reading the fields, and in one case build a second validator on the same document,
// after Validate has returned.
struct SRun {
    TInputPtr pDoc;
    SIGVAL::TSignedFieldArray fields;
    std::vector<SIGVAL::TValidationResultPtr> results;
    std::vector<SEvent> events;

    // The message is compared as a prefix, while indication and sub-indication must be equal.
    // Field indexes start at 0, so the default of -2 can stand for a finding on whichever field.
    bool Has(std::string const& message, int nIndication, int nSub, int nField = -2) const
    {
        return std::any_of(events.begin(), events.end(), [&](SEvent const& e) {
            // A finding may carry the text of an error after its message.
            return e.message.rfind(message, 0) == 0 && e.indication == nIndication && e.sub == nSub &&
                   (nField == -2 || e.field == nField);
        });
    }
    bool HasText(std::string const& message) const
    {
        // Unlike Has, this compares the whole message and ignores the verdict and the field. It
        // suits checks that a text is absent whatever indication it might have come with, but a
        // message followed by the text of an error is a different message to it.
        return std::any_of(events.begin(), events.end(), [&](SEvent const& e) { return e.message == message; });
    }
    // One line for each finding, in the order reported, as text for failing checks. A trusted
    // certificate on the second field reads: 1 [certificate:"Val Second Signer"] The certificate
    // is trusted. (1, 1024).
    std::string Dump() const
    {
        std::string text;
        for (SEvent const& e : events)
            text += std::to_string(e.field) + " [" + e.part + "] " + e.message + " (" + std::to_string(e.indication) +
                    ", " + std::to_string(e.sub) + ")\n";
        return text;
    }
    // The content of the result for the field at that index of the array.
    std::shared_ptr<SIGVAL::CSignatureContent> Content(int nField) const
    {
        // Searches by the stored index because the results come newest field first: with two
        // fields, results[0] belongs to field 1. A field without a result gives a null pointer,
        // which a caller must rule out before it dereferences the content.
        for (auto const& pResult : results)
            if (pResult->fieldIndex == nField)
                return pResult->signatureContent;
        return {};
    }
};

// The default argument is evaluated anew at each call, so runs do not share a profile. If the
// document does not open, the check fails without ending the test and the run comes back empty;
// the callers' own checks on sizes and contents then have to stop them.
SRun Validate(std::string const& name, std::shared_ptr<SIGVAL::CProfile> pProfile = TrustingProfile())
{
    SRun run;
    run.pDoc = Open(Fixture(name));
    EXPECT_TRUE(run.pDoc) << name;
    if (!run.pDoc)
        return run;
    PDF::PDFSIG::TSignatureFieldArray const list = PDF::PDFSIG::CSignatureField::LoadSignatures(run.pDoc.get());
    // Just the signed fields are kept, so the indexes in findings and results count positions in
    // this filtered array and not in the list read from the document. With an unsigned field first
    // and a signed one second, the signed one has index 0. A prepared signature passes the cast,
    // as FieldLevelFindings shows.
    for (int i = 0; i < list.size(); ++i)
        if (auto* pSigned = dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(list[i]))
            run.fields.push_back(pSigned);
    CRecorder validator(run.pDoc.get(), pProfile);
    run.results = validator.ValidateSignatures(run.fields);
    // The recorder dies at the end of this function, so its findings are moved into the run before
    // that.
    run.events = std::move(validator.events);
    return run;
}

// The content of the file's first signed field validated alone, with the shared time
// starting at the given time.
std::shared_ptr<SIGVAL::CmsSignatureContent> ValidateAt(std::string const& name,
                                                        std::shared_ptr<SIGVAL::CProfile> pProfile, RUV::CTime at)
{
    // Unlike Validate this calls the validator for one field, which lets the caller choose the
    // starting time. The findings are dropped with the recorder; what counts is the time and the
    // state in the returned content.
    TInputPtr const pDoc = Open(Fixture(name));
    if (!pDoc)
        return {};
    PDF::PDFSIG::TSignatureFieldArray const list = PDF::PDFSIG::CSignatureField::LoadSignatures(pDoc.get());
    // Looks at the first field of the document and no other. A document without fields, a first
    // field that is not signed and, at the end, a content that is not a CMS signature all give a
    // null pointer, so callers assert on it first.
    auto* pField = list.size() > 0 ? dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(list[0]) : nullptr;
    if (!pField)
        return {};
    CRecorder validator(pDoc.get(), pProfile);
    // The time alone is set here, its source keeps the default. If a time-stamp is accepted, the
    // returned content shows the time-stamp's date in place of this time, and that difference is
    // what the callers look for.
    SIGVAL::CValidationTime time;
    time.time = at;
    SIGVAL::TValidationResultPtr const pResult = validator.ValidateSignature(pField, time);
    return std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(pResult->signatureContent);
}

// One signature as pdfsig describes it: the texts that follow its two labels, taken over word for
// word. A text stays empty if pdfsig prints no such line for the signature.
struct SPeer {
    std::string validation;
    std::string certificate;
    bool total = false;
};

std::vector<SPeer> PdfSig(std::string const& name)
{
    std::vector<SPeer> result;
    // The sql: prefix tells NSS that the folder holds a database in the SQLite format. Standard
    // error is thrown away so that warnings do not mix with the lines parsed below.
    std::istringstream in(RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + Fixture("nss")) + " " +
                                     ShellQuote(Fixture(name)) + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        // A heading line opens a new entry and the lines after it fill the last one; what comes
        // before the first heading is passed over. The offsets below are the lengths of the
        // labels: the signature label with its leading blanks and the blank after the colon has 26
        // characters, the certificate label 28.
        if (line.rfind("Signature #", 0) == 0)
            result.emplace_back();
        else if (result.empty())
            continue;
        else if (line.rfind("  - Signature Validation: ", 0) == 0)
            result.back().validation = line.substr(26);
        else if (line.rfind("  - Certificate Validation: ", 0) == 0)
            result.back().certificate = line.substr(28);
        else if (line == "  - Total document signed")
            result.back().total = true;
    }
    return result;
}

// The texts below are the validator's messages to the letter. HasText and the comparison in
// PeerVerdicts want the whole message to be equal, so when the wording in the validator changes,
// these have to change with it; otherwise checks for an absent text would pass without testing
// anything.
char const kDigestMatch[] = "The message digest does match. The document revision has not been modified.";
char const kDigestMismatch[] = "The message digest does not match. The document revision has been modified.";
char const kVerified[] = "The verification of the cryptographic signature was successful.";
char const kNotVerified[] = "Verification of cryptographic signature failed.";
char const kFormatOk[] = "The verification of the signature format was successful.";
char const kTrusted[] = "The certificate is trusted.";
char const kNotTrusted[] = "The certificate is not trusted.";
char const kOcspGood[] = "The certificate is considered valid according to the OCSP response.";
char const kOcspRevoked[] = "The certificate has been revoked according to the OCSP response.";
char const kCrlGood[] = "The certificate is considered valid according to the CRL.";
char const kCrlRevoked[] = "The certificate has been revoked according to the CRL.";
// This text and the next one report the same situation and share sub-indication 514. The policy
// decides between them: the cases below expect this one with indication 2 under policies 1 and 2,
// and the skipped one with indication 1 under policy 3.
char const kMissing[] = "Revocation check of certificate is not possible because revocation information is missing "
                        "from the revocation information sources.";
char const kSkipped[] = "Revocation check of certificate skipped because the policy is set to optional.";

// Ours against pdfsig, field by field: the signature verdict and, for the certificate, the
// trust (with the root in the custom trust list) and the validity period.
class PeerVerdicts : public ::testing::TestWithParam<char const*> {};

TEST_P(PeerVerdicts, SameAsPdfsig)
{
    NEED_FIXTURES();
    SRun const run = Validate(GetParam());
    std::vector<SPeer> const peer = PdfSig(GetParam());
    // The two lists are paired by position, and peer[i] is read for every field below, so a
    // different count has to end the test here.
    ASSERT_EQ(peer.size(), static_cast<size_t>(run.fields.size())) << run.Dump();
    for (int i = 0; i < run.fields.size(); ++i) {
        SCOPED_TRACE(std::string(GetParam()) + " field " + std::to_string(i) + "\n" + run.Dump());
        // Narrows the findings to this field. In a file with several signatures a good finding on
        // one of them must not satisfy the check for another.
        std::vector<SEvent> mine;
        for (SEvent const& e : run.events)
            if (e.field == i)
                mine.push_back(e);
        // With bSignerPart set, the data part must begin with "certificate:". A certificate in the
        // chain of a time-stamp has a part that begins with "time-stamp:", so trust in the
        // time-stamp's certificate does not pass for trust in the signer's.
        auto has = [&](char const* sz, int ind, int sub, bool bSignerPart = false) {
            return std::any_of(mine.begin(), mine.end(), [&](SEvent const& e) {
                return e.message == sz && e.indication == ind && e.sub == sub &&
                       (!bSignerPart || e.part.rfind("certificate:", 0) == 0);
            });
        };
        SPeer const& p = peer[static_cast<size_t>(i)];
        bool const bDigestOk = has(kDigestMatch, 1, 1024);
        bool const bSignatureOk = has(kVerified, 1, 1024);
        // The three verdicts of pdfsig map to two findings of ours. Valid needs a matching digest
        // and a verified signature; a digest mismatch is checked by its own finding; an invalid
        // signature means that the digest still matches while the cryptographic check fails.
        // Another wording fails the test, so a change in pdfsig's output does not go unnoticed.
        if (p.validation == "Signature is Valid.") {
            EXPECT_TRUE(bDigestOk && bSignatureOk);
        } else if (p.validation == "Digest Mismatch.") {
            EXPECT_TRUE(has(kDigestMismatch, 2, 2));
        } else if (p.validation == "Signature is Invalid.") {
            EXPECT_TRUE(bDigestOk);
            EXPECT_TRUE(has(kNotVerified, 2, 3));
        } else {
            ADD_FAILURE() << "pdfsig: " << p.validation;
        }
        // Compared through the signer's own certificate part. The expected codes differ by cause:
        // 516 for an issuer that is not trusted, 7 for a certificate outside its validity period.
        // Other texts from pdfsig, or none, add no check here.
        if (p.certificate == "Certificate is Trusted.") {
            EXPECT_TRUE(has(kTrusted, 1, 1024, true));
        } else if (p.certificate == "Certificate issuer is unknown.") {
            EXPECT_TRUE(has(kNotTrusted, 2, 516, true));
        } else if (p.certificate == "Certificate has Expired") {
            EXPECT_TRUE(has("The certificate has expired or is not yet valid.", 2, 7, true));
        }
        // The last signature of the file is the one that covers all of it.
        std::optional<bool> const covered = run.fields[i]->IsFullRevisionCovered();
        // The third and fourth numbers of the byte range are the start and length of its second
        // part, so their sum is where the signed data ends. With the range 0, 1000, 3000, 500 that
        // is 3500: a file of 3500 bytes is signed in total, and the same file with 100 bytes
        // appended is not. An unknown coverage counts as not covered.
        bool const bTotal = covered.value_or(false) && i == run.fields.size() - 1 &&
                            run.fields[i]->GetByteRange()[2] + run.fields[i]->GetByteRange()[3] ==
                                static_cast<long long>(vorlex_test::ReadFile(Fixture(GetParam())).size());
        EXPECT_EQ(bTotal, p.total);
        // The single findings above could all be right while a further one spoils the overall
        // verdict. So where pdfsig has no objection at all, the merged validity of the field must
        // be a success too.
        if (p.validation == "Signature is Valid." && p.certificate == "Certificate is Trusted.") {
            EXPECT_EQ(run.Content(i)->validity->indication, 1)
                << vorlex_test::Utf8(run.Content(i)->validity->message.data());
        }
    }
}

// The parameters are plain file names, so registering the tests does not need the fixtures.
// Without a name generator the tests are numbered by position; a file added at the end leaves the
// numbers of the others as they are.
INSTANTIATE_TEST_SUITE_P(Files, PeerVerdicts,
                         ::testing::Values("valid.pdf", "tampered.pdf", "badsig.pdf", "expired.pdf", "stranger.pdf",
                                           "twofields.pdf", "appended.pdf", "cades.pdf", "twosigners.pdf",
                                           "certsign.pdf"));

// A certified document and what was done after the certification, against the DocMDP
// permissions (and the FieldMDP lock) of the certification: the certification's verdict,
// and the finding that tells what was changed. Approval signatures keep their verdicts.
TEST(SignatureValidator, ChangesAfterACertification)
{
    NEED_FIXTURES();
    char const* const kForbidden = "The document was changed after its certification in a way that the "
                                   "certification does not permit: ";
    // Another catalog: its own pages, and none of the first one's entries.
    char const* const kSwapped = "the document catalog was replaced; the page tree was replaced; the document "
                                 "catalog entry /Perms was changed; the document catalog entry /PieceInfo was "
                                 "changed; page 1 was replaced.";
    // The finding is read according to the indication. For 2 it is the part that follows
    // kForbidden and must not be null, since it is appended to a string; for 1 it is the complete
    // finding, or null when no finding about changes is expected.
    struct SCase {
        char const* szFile;
        int nIndication;
        char const* szFinding;
    } const cases[] = {
        {"certified1.pdf", 1, nullptr},
        {"cert1_content.pdf", 2, "the content of page 1 was changed."},
        {"cert2_content.pdf", 2, "the content of page 1 was changed."},
        {"cert2_filled.pdf", 1,
         "The changes after the certification are permitted by it: the form field 'Text1' was changed (/AP, /V)."},
        {"cert1_filled.pdf", 2, "the form field 'Text1' was changed (/AP, /V)."},
        {"cert1_same.pdf", 1, nullptr},
        {"cert2_annotated.pdf", 2, "an annotation was added to page 1."},
        {"cert3_annotated.pdf", 1,
         "The changes after the certification are permitted by it: an annotation was added to page 1."},
        {"cert2_signed.pdf", 1,
         "The changes after the certification are permitted by it: the signature field 'Sig3' was added."},
        {"cert1_signed.pdf", 2, "the signature field 'Sig3' was added."},
        {"cert1_stamped.pdf", 1, "The changes after the certification are permitted by it."},
        {"cert1_dss.pdf", 1, "The changes after the certification are permitted by it."},
        {"locked_filled.pdf", 2, "the locked form field 'Text1' was changed."},
        // Annotation rights change a widget, not that of a locked field.
        {"cert3_hidden.pdf", 1,
         "The changes after the certification are permitted by it: the form field 'Text1' was changed (/F)."},
        {"locked3_hidden.pdf", 2, "the form field 'Text1' was changed (/F)."},
        // An update of nothing but a trailer naming the catalog hidden in the signed revision.
        {"hidden1_swapped.pdf", 2, kSwapped},
        {"hidden2_swapped.pdf", 2, kSwapped},
        {"hidden3_swapped.pdf", 2, kSwapped},
        {"hidden2_swapped_info.pdf", 2, kSwapped},
        {"hidden3_swapped_catalog.pdf", 2, kSwapped},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szFile);
        SRun const run = Validate(c.szFile);
        // The certification is found by its type, since its position among the signed fields is
        // not fixed by the table. The -1 is no valid index, so the assertion below stops a file in
        // which there is no certification before the index is used.
        int nCertification = -1;
        for (int i = 0; i < run.fields.size(); ++i)
            if (dynamic_cast<PDF::PDFSIG::CCertificationSignature*>(run.fields[i]))
                nCertification = i;
        ASSERT_GE(nCertification, 0) << run.Dump();
        std::shared_ptr<SIGVAL::CSignatureContent> const pContent = run.Content(nCertification);
        ASSERT_TRUE(pContent);
        EXPECT_EQ(pContent->validity->indication, c.nIndication) << run.Dump();
        std::string const message = vorlex_test::Utf8(pContent->validity->message.data());
        // A forbidden change must show in two places: as the message of the certification's merged
        // validity, equal to the last character, and as a finding reported for that field. Both
        // have sub-indication 4.
        if (c.nIndication == 2) {
            EXPECT_EQ(message, std::string(kForbidden) + c.szFinding) << run.Dump();
            EXPECT_EQ(pContent->validity->subIndication, 4);
            EXPECT_TRUE(run.Has(std::string(kForbidden) + c.szFinding, 2, 4, nCertification)) << run.Dump();
        } else if (c.szFinding) {
            // Has compares the beginning of the message, and the punctuation makes the difference:
            // "permitted by it." with a full stop is no prefix of "permitted by it: an annotation
            // was added", so the two cases with the bare sentence also say that no single change
            // is listed.
            EXPECT_TRUE(run.Has(c.szFinding, 1, 1024, nCertification)) << run.Dump();
        } else {
            // With no finding in the table there was nothing to judge after the certification, so
            // the bare sentence about permitted changes must be missing as well.
            EXPECT_FALSE(run.HasText("The changes after the certification are permitted by it.")) << run.Dump();
        }
        // The signature that came after keeps its own verdict.
        for (int i = 0; i < run.fields.size(); ++i) {
            if (i != nCertification) {
                EXPECT_EQ(run.Content(i)->validity->indication, 1) << run.Dump();
            }
        }
    }
}

TEST(SignatureValidator, FieldsNewestFirstWithTheirIndex)
{
    NEED_FIXTURES();
    SRun const run = Validate("twofields.pdf");
    ASSERT_EQ(run.results.size(), 2u);
    // The newest signature is validated first, while the stored index still tells its place in the
    // array. So results[0] has index 1, and the findings run in the same order, from field 1 down
    // to field 0.
    EXPECT_EQ(run.results[0]->fieldIndex, 1);
    EXPECT_EQ(run.results[1]->fieldIndex, 0);
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.front().field, 1);
    EXPECT_EQ(run.events.back().field, 0);
    // Findings on the signature itself carry no data part, those on certificates name them.
    EXPECT_TRUE(std::any_of(run.events.begin(), run.events.end(), [](SEvent const& e) {
        return e.message == kTrusted && e.part == "certificate:\"Val Second Signer\"";
    }));
    EXPECT_TRUE(std::any_of(run.events.begin(), run.events.end(),
                            [](SEvent const& e) { return e.message == kVerified && e.part.empty(); }));
    auto const pContent = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(run.Content(1));
    ASSERT_TRUE(pContent);
    EXPECT_EQ(pContent->hashAlgorithm, SIG::eHashSHA256);
    ASSERT_TRUE(pContent->certificateChain);
    // The chain leaves out the signer, which stands in signingCertificate: here it holds just the
    // issuing root. That root has source 0x400, the bit that
    // CustomTrustListAnchorsTheCertificateItself expects on certificates from the custom list,
    // while the signer comes from another source.
    ASSERT_EQ(pContent->certificateChain->certificates.size(), 1u);
    EXPECT_TRUE(pContent->certificateChain->complete);
    EXPECT_EQ(pContent->certificateChain->certificates[0]->source, 0x400);
    EXPECT_EQ(pContent->signingCertificate->source, 0x1);
    EXPECT_EQ(pContent->validity->indication, 1);
}

TEST(SignatureValidator, FieldLevelFindings)
{
    NEED_FIXTURES();
    SRun const prepared = Validate("prepared.pdf");
    ASSERT_EQ(prepared.results.size(), 1u);
    // Exactly one finding: a field that is merely prepared is not examined any further, so neither
    // digest nor certificate is reported. Its content is the type for unsupported signatures, and
    // the merged validity repeats the message of the finding.
    ASSERT_EQ(prepared.events.size(), 1u) << prepared.Dump();
    EXPECT_EQ(prepared.events[0].message, "Signature field is not signed but only a prepared signature.");
    EXPECT_EQ(prepared.events[0].indication, 2);
    EXPECT_EQ(prepared.events[0].sub, 9);
    auto const pUnsupported = std::dynamic_pointer_cast<SIGVAL::CUnsupportedContent>(prepared.Content(0));
    ASSERT_TRUE(pUnsupported);
    EXPECT_EQ(vorlex_test::Utf8(pUnsupported->validity->message.data()),
              "Signature field is not signed but only a prepared signature.");

    // An unknown signature format takes the same way out: one finding, and a content of the
    // unsupported type in place of a CMS one.
    SRun const unknown = Validate("unknownsub.pdf");
    ASSERT_EQ(unknown.events.size(), 1u) << unknown.Dump();
    EXPECT_EQ(unknown.events[0].message, "Unsupported signature format.");
    EXPECT_TRUE(std::dynamic_pointer_cast<SIGVAL::CUnsupportedContent>(unknown.Content(0)));
}

// Findings of one file under the default or a changed profile: present and absent ones.
struct SExpect {
    // Matched through SRun::Has, so the message may be the beginning of a longer one, while the
    // two numbers must be equal.
    std::string message;
    int indication;
    int sub;
};

// For revocationSources, too, -1 keeps the default, whereas 0 is a real setting that leaves no
// source at all; the crl.pdf case with 0 therefore ends in the finding on missing information. The
// value 2 reads the DSS alone, and 7 adds the network among others.
struct SFindingCase {
    char const* file;
    int timeSource;      // -1 keeps the default
    int policy;          // -1 keeps the default
    int revocationSources;
    bool trustRoot;
    std::vector<SExpect> present;
    std::vector<std::string> absent;
};

class Findings : public ::testing::TestWithParam<SFindingCase> {};

TEST_P(Findings, AsDescribed)
{
    NEED_FIXTURES();
    SFindingCase const& c = GetParam();
    // Without trustRoot the profile has no custom trust list at all, which is not the same as a
    // list lacking the right root: the first leaves the chain of valid.pdf incomplete, with the
    // trust undetermined.
    std::shared_ptr<SIGVAL::CProfile> const pProfile =
        c.trustRoot ? TrustingProfile() : std::make_shared<SIGVAL::CDefaultProfile>();
    // The tests for >= 0 let the value 0 through as a setting; just the negative mark keeps what
    // the profile came with. The policy is changed for the signing certificate, not for time-stamp
    // certificates.
    if (c.timeSource >= 0)
        pProfile->validationOptions->timeSource = c.timeSource;
    if (c.policy >= 0)
        pProfile->signingCertTrustConstraints->revocationCheckPolicy = c.policy;
    if (c.revocationSources >= 0)
        pProfile->validationOptions->revocationInformationSources = c.revocationSources;
    SRun const run = Validate(c.file, pProfile);
    // A finding that must be present is checked with its codes, one that must be absent by its
    // text alone, so it may not turn up under another verdict either. None of these checks ends
    // the test, so one run shows all the differences of a case.
    for (SExpect const& e : c.present)
        EXPECT_TRUE(run.Has(e.message, e.indication, e.sub)) << c.file << ": " << e.message << "\n" << run.Dump();
    for (std::string const& text : c.absent)
        EXPECT_FALSE(run.HasText(text)) << c.file << ": " << text << "\n" << run.Dump();
}

// In each case the three numbers after the file are the time source, the policy and the revocation
// sources. The same file appears several times with one number changed, so that the different
// outcome can be put down to that setting: deep.pdf differs in the policy, dss_forged.pdf in the
// policy or in the sources.
INSTANTIATE_TEST_SUITE_P(
    Cases, Findings,
    ::testing::Values(
        // A CAdES signature with signing-time: a note, and no format success.
        SFindingCase{"cades.pdf", -1, -1, -1, true,
                     {{"The signed attribute signing-time is not allowed.", 1, 9}, {kVerified, 1, 1024}},
                     {kFormatOk}},
        // Two signer infos: reported, and the signature is still verified.
        SFindingCase{"twosigners.pdf", -1, -1, -1, true,
                     {{"The signed data of the signature must not contain multiple signer infos.", 1, 9},
                      {kVerified, 1, 1024}, {kFormatOk, 1, 1024}},
                     {}},
        SFindingCase{"certsign.pdf", -1, -1, -1, true,
                     {{"The certificate cannot be used for signing (missing key usage).", 2, 4}},
                     {}},
        // No custom trust list: nothing can be a trust anchor; the CMS lacks the root, so the
        // chain stays incomplete.
        SFindingCase{"valid.pdf", -1, -1, -1, false,
                     {{"Certificate \"Val Root CA\" of certificate chain is missing.", 1, 14},
                      {"Unable to determine the certificate's trust because the certificate chain is incomplete.", 3,
                       512}},
                     {kTrusted}},
        SFindingCase{"stranger.pdf", -1, -1, -1, true, {{kNotTrusted, 2, 516}}, {kTrusted}},
        // The intermediate comes from the signature, the root from the custom trust list.
        SFindingCase{"deep.pdf", -1, -1, -1, true, {{kTrusted, 1, 1024}}, {}},
        // Policy 1: a certificate without addresses fails; policy 2 says nothing.
        SFindingCase{"deep.pdf", -1, 1, -1, true,
                     {{"Unable to check revocation information because the certificate does not have OCSP or CRL "
                       "information.",
                       2, 513}},
                     {}},
        SFindingCase{"deep.pdf", -1, 2, -1, true, {},
                     {"Unable to check revocation information because the certificate does not have OCSP or CRL "
                      "information."}},
        // OCSP answers in the DSS, no network.
        SFindingCase{"dss_good.pdf", -1, 2, 2, true, {{kOcspGood, 1, 1024}}, {kMissing}},
        SFindingCase{"dss_revoked.pdf", -1, 2, 2, true, {{kOcspRevoked, 2, 1}}, {kOcspGood}},
        // Online too: the responder cannot be reached, so the stored good answer stands.
        SFindingCase{"dss_good.pdf", -1, 2, 7, true, {{kOcspGood, 1, 1024}},
                     {kMissing, "Failed to download OCSP response for certificate."}},
        // A forged answer is not believed; the procedure goes on to the missing-information
        // finding, or online, where the responder cannot be reached.
        SFindingCase{"dss_forged.pdf", -1, 2, 2, true, {{kMissing, 2, 514}}, {kOcspGood}},
        SFindingCase{"dss_forged.pdf", -1, 3, 2, true, {{kSkipped, 1, 514}}, {kOcspGood}},
        SFindingCase{"dss_forged.pdf", -1, 2, 7, true,
                     {{"Failed to download OCSP response for certificate.", 3, 20}},
                     {kOcspGood}},
        // CRLs in the DSS.
        SFindingCase{"dss_crl.pdf", -1, 2, 2, true, {{kCrlGood, 1, 1024}}, {kMissing}},
        SFindingCase{"dss_crl_revoked.pdf", -1, 2, 2, true, {{kCrlRevoked, 2, 1}}, {kCrlGood}},
        SFindingCase{"crl.pdf", -1, 3, 3, true, {{kSkipped, 1, 514}}, {kCrlGood}},
        SFindingCase{"crl.pdf", -1, 1, 0, true, {{kMissing, 2, 514}}, {kCrlGood}},
        SFindingCase{"expired.pdf", -1, -1, -1, true,
                     {{"The certificate has expired or is not yet valid.", 2, 7}, {kTrusted, 1, 1024}},
                     {}}),
    [](::testing::TestParamInfo<SFindingCase> const& info) {
        // GoogleTest accepts letters, digits and underscores in such names, so the extension with
        // its dot is cut off. The index keeps them distinct where a file is used more than once:
        // dss_good.pdf gives dss_good_8 and dss_good_10.
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        return name + "_" + std::to_string(info.index);
    });

// A certificate in the custom trust list is an anchor whatever its extensions and whether
// or not it is self-signed; a self-signed certificate that is not in the list stays
// untrusted. openssl verify with the same anchor agrees.
TEST(SignatureValidator, CustomTrustListAnchorsTheCertificateItself)
{
    NEED_FIXTURES();
    // Trust and completeness are expected separately because they do not depend on each other. A
    // self-signed certificate that is not listed has a complete chain and no trust (selfca.pdf
    // with the other anchors); a listed one whose issuer is unknown has trust and an incomplete
    // chain (valid.pdf with plain.pem).
    struct SCase {
        char const* szFile;
        std::vector<char const*> anchors;
        char const* szSigner; // for openssl verify
        bool bTrusted;
        bool bComplete;
    } const cases[] = {
        {"stranger.pdf", {"stranger.pem"}, "stranger.pem", true, true},
        {"selfca.pdf", {"selfca.pem"}, "selfca.pem", true, true},
        {"selfcs.pdf", {"selfcs.pem"}, "selfcs.pem", true, true},
        {"selfca.pdf", {"root.pem", "stranger.pem"}, "selfca.pem", false, true},
        {"stranger.pdf", {"selfcs.pem"}, "stranger.pem", false, true},
        // Not self-signed and its issuer unknown: the list still names it.
        {"valid.pdf", {"plain.pem"}, "plain.pem", true, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + " anchored by " + c.anchors.front());
        // Starts from the default profile and not from TrustingProfile: the test root there would
        // be an additional anchor and could make a case trusted for the wrong reason.
        auto pProfile = std::make_shared<SIGVAL::CDefaultProfile>();
        pProfile->customTrustList = new SIG::CCertificateList("custom");
        // The same anchors go to both sides: one by one into the profile's list, and joined in one
        // file for openssl. PEM blocks can simply be written one after the other, and -CAfile
        // reads them all.
        std::string anchorFile = vorlex_test::NewScratchFolder("sigval-anchor") + "/anchors.pem";
        std::string pem;
        for (char const* szAnchor : c.anchors) {
            pProfile->customTrustList->AddCertificate(ReadCertificate(Fixture(szAnchor)).get());
            pem += vorlex_test::ReadFile(Fixture(szAnchor));
        }
        vorlex_test::WriteFile(anchorFile, pem);
        SRun const run = Validate(c.szFile, pProfile);
        auto const pContent = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(run.Content(0));
        ASSERT_TRUE(pContent && pContent->certificateChain) << run.Dump();
        EXPECT_EQ(pContent->certificateChain->complete, c.bComplete) << run.Dump();
        if (c.bTrusted) {
            EXPECT_TRUE(run.Has(kTrusted, 1, 1024)) << run.Dump();
            EXPECT_FALSE(run.HasText(kNotTrusted)) << run.Dump();
            // Tests the one bit and not the whole value, because a certificate can have been found
            // in more than one source: the signer may come with the signature and stand in the
            // custom list too.
            EXPECT_EQ(pContent->signingCertificate->source & 0x400, 0x400);
            EXPECT_EQ(pContent->validity->indication, 1) << run.Dump();
        } else {
            EXPECT_TRUE(run.Has(kNotTrusted, 2, 516)) << run.Dump();
            EXPECT_FALSE(run.HasText(kTrusted)) << run.Dump();
            EXPECT_EQ(pContent->signingCertificate->source & 0x400, 0);
            EXPECT_EQ(pContent->validity->indication, 2) << run.Dump();
        }
        // -partial_chain lets the check end at a listed certificate that is not self-signed, and
        // -purpose any leaves its key usage aside. With these two openssl treats the file as the
        // custom trust list is treated here, so the answers can be compared; success is told by ":
        // OK" in the output.
        std::string const peer = RunCommand("openssl verify -partial_chain -purpose any -CAfile " +
                                            ShellQuote(anchorFile) + " " + ShellQuote(Fixture(c.szSigner)) + " 2>&1");
        EXPECT_EQ(peer.find(": OK") != std::string::npos, c.bTrusted) << peer;
    }
}

// A certificate revoked before it signed, whose DSS holds a "good" answer made before the
// revocation was known: the responder's "revoked" wins under the default sources, as
// pdfsig (which asks the responder) says; a "revoked" answer in the DSS wins over a "good"
// one beside it; with the DSS alone the good answer is all there is. The same for a CRL in
// the DSS older than the revocation and the distribution point's newer one.
TEST(SignatureValidator, RevokedAnswerWinsOverStaleGood)
{
    NEED_FIXTURES();
    std::string const dir = vorlex_test::NewScratchFolder("sigval-stale");
    // The script keeps running as a server, so the shell puts it in the background and prints its
    // process id, the one thing left in the command's output. Both output streams of the script go
    // to a log file; otherwise it would hold the pipe open and the command would not come to an
    // end.
    std::string const pid = RunCommand("(/usr/bin/python3 " +
                                       ShellQuote(vorlex_test::SourceDir() + "/signaturevalidation_fixtures.py") +
                                       " " + ShellQuote(dir) + " stale >" + ShellQuote(dir + "/server.log") +
                                       " 2>&1 & echo $!)");
    // Ends the server in a destructor because a failed ASSERT returns from the middle of the test.
    // The check for n > 0 matters: atoi gives 0 for text that is no number, and kill with 0 would
    // signal the whole process group, the test itself included.
    struct SKill {
        int n;
        ~SKill()
        {
            if (n > 0)
                kill(n, SIGTERM);
        }
    } const killer{std::atoi(pid.c_str())};
    // A port file with something in it is taken as the sign that the server is ready. It is looked
    // for every 50 milliseconds up to 600 times, so for about 30 seconds; after that the assertion
    // fails and shows the server's log.
    for (int i = 0; i < 600 && vorlex_test::ReadFile(dir + "/port").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(vorlex_test::ReadFile(dir + "/port").empty()) << vorlex_test::ReadFile(dir + "/server.log");

    // The independent verdict for the file with the outdated answer in its DSS, taken while the
    // server is running.
    std::string const peer = RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + dir + "/nss_stale") + " " +
                                        ShellQuote(dir + "/stale_dss.pdf") + " 2>&1");
    EXPECT_NE(peer.find("Certificate has been Revoked."), std::string::npos) << peer;

    // For the CRL files openssl is given the newer list directly, and so confirms that the
    // certificate is revoked in it.
    std::string const crlPeer = RunCommand("openssl verify -crl_check -CRLfile " + ShellQuote(dir + "/stale_new.pem") +
                                           " -CAfile " + ShellQuote(dir + "/staleroot.pem") + " " +
                                           ShellQuote(dir + "/stalecrl.pem") + " 2>&1");
    EXPECT_NE(crlPeer.find("certificate revoked"), std::string::npos) << crlPeer;

    // The sources decide the outcome for one and the same file. With 7 or 4 stale_dss.pdf is
    // revoked, because the responder is asked; with 2 its DSS alone counts and the old good answer
    // stands. In stale_both.pdf the DSS itself holds the revocation, so 2 is enough. bCrl picks
    // the texts for CRLs in place of those for OCSP.
    struct SCase {
        char const* szFile;
        int nSources;
        bool bRevoked;
        bool bCrl;
    } const cases[] = {
        {"stale_dss.pdf", 7, true, false},     {"stale_dss.pdf", 4, true, false},
        {"stale.pdf", 7, true, false},         {"stale_both.pdf", 2, true, false},
        {"stale_both.pdf", 7, true, false},    {"stale_dss.pdf", 2, false, false},
        {"stalecrl_dss.pdf", 7, true, true},   {"stalecrl_dss.pdf", 4, true, true},
        {"stalecrl.pdf", 7, true, true},       {"stalecrl_dss.pdf", 2, false, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + " sources " + std::to_string(c.nSources));
        auto pProfile = std::make_shared<SIGVAL::CDefaultProfile>();
        pProfile->customTrustList = new SIG::CCertificateList("custom");
        // These documents have a root of their own and lie in the scratch folder, not among the
        // shared fixtures. That is why neither TrustingProfile nor Validate is used and the steps
        // of Validate are repeated below.
        pProfile->customTrustList->AddCertificate(ReadCertificate(dir + "/staleroot.pem").get());
        pProfile->validationOptions->revocationInformationSources = c.nSources;
        SRun run;
        run.pDoc = Open(dir + "/" + c.szFile);
        ASSERT_TRUE(run.pDoc);
        PDF::PDFSIG::TSignatureFieldArray const list = PDF::PDFSIG::CSignatureField::LoadSignatures(run.pDoc.get());
        for (int i = 0; i < list.size(); ++i)
            if (auto* pSigned = dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(list[i]))
                run.fields.push_back(pSigned);
        CRecorder validator(run.pDoc.get(), pProfile);
        run.results = validator.ValidateSignatures(run.fields);
        run.events = std::move(validator.events);
        auto const pContent = run.Content(0);
        ASSERT_TRUE(pContent) << run.Dump();
        char const* const szRevoked = c.bCrl ? kCrlRevoked : kOcspRevoked;
        char const* const szGood = c.bCrl ? kCrlGood : kOcspGood;
        if (c.bRevoked) {
            EXPECT_TRUE(run.Has(szRevoked, 2, 1)) << run.Dump();
            // Finding the revocation is not enough: the outdated good answer must not be reported
            // beside it, or the two findings would contradict each other.
            EXPECT_FALSE(run.HasText(szGood)) << run.Dump();
            EXPECT_EQ(pContent->validity->indication, 2) << run.Dump();
        } else {
            EXPECT_TRUE(run.Has(szGood, 1, 1024)) << run.Dump();
            EXPECT_EQ(pContent->validity->indication, 1) << run.Dump();
        }
    }
}

// A signature time-stamp proves the signature existed at its genTime: a revocation dated
// after it leaves the signature valid, whether a CRL or an OCSP answer says so; revoked
// before the time-stamp, or without one (judged now), the certificate is revoked. openssl
// reads the same revocation dates out of the CRL and the answer.
TEST(SignatureValidator, RevokedAfterTheTimeStamp)
{
    NEED_FIXTURES();
    // This and the next command read the stored CRL and answer with openssl and make sure that a
    // revocation is in them. Without that, a good verdict below might just come from data that
    // names no revocation.
    std::string const crlText =
        RunCommand("openssl crl -inform DER -noout -text -in " + ShellQuote(Fixture("late_crl.der")) + " 2>&1");
    EXPECT_NE(crlText.find("Revocation Date"), std::string::npos) << crlText;
    // -noverify leaves out the check of the answer's signature, since its text is all that is
    // wanted here.
    std::string const ocspText = RunCommand("openssl ocsp -noverify -resp_text -respin " +
                                            ShellQuote(Fixture("ocsp_late.der")) + " 2>&1");
    EXPECT_NE(ocspText.find("Cert Status: revoked"), std::string::npos) << ocspText;

    // The good verdicts are the point of the table: the late files carry a revocation, yet the
    // expected text is the good one, with the DSS alone as well as with all sources. The two
    // revoked rows change one condition each, the revocation before the time-stamp or no
    // time-stamp at all.
    struct SCase {
        char const* szFile;
        int nSources;
        char const* szVerdict;
        int nIndication;
    } const cases[] = {
        {"late_crl.pdf", 2, kCrlGood, 1},          {"late_crl.pdf", 7, kCrlGood, 1},
        {"late_ocsp.pdf", 2, kOcspGood, 1},        {"late_ocsp.pdf", 7, kOcspGood, 1},
        {"early_crl.pdf", 2, kCrlRevoked, 2},      {"late_nostamp.pdf", 2, kCrlRevoked, 2},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + " sources " + std::to_string(c.nSources));
        auto pProfile = TrustingProfile();
        pProfile->validationOptions->revocationInformationSources = c.nSources;
        SRun const run = Validate(c.szFile, pProfile);
        auto const pContent = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(run.Content(0));
        ASSERT_TRUE(pContent) << run.Dump();
        // The sub-indication follows from the indication: 1024 goes with a good answer, 1 with a
        // revoked certificate.
        EXPECT_TRUE(run.Has(c.szVerdict, c.nIndication, c.nIndication == 1 ? 1024 : 1)) << run.Dump();
        EXPECT_EQ(pContent->validity->indication, c.nIndication) << run.Dump();
        // The file without a time-stamp skips this block. Where there is one, it must itself be in
        // order and must have set the time of validation, because that time is what the revocation
        // date is compared with.
        if (pContent->timeStamp) {
            EXPECT_EQ(pContent->timeStamp->status, 1) << run.Dump();
            EXPECT_EQ(pContent->validationTime.time, pContent->timeStamp->date.GetTime());
        }
    }
}

// openssl's verdicts on the OCSP answers and the CRL match what the DSS findings say.
TEST(SignatureValidator, RevocationVerdictsAsOpenssl)
{
    NEED_FIXTURES();
    // -respin takes the answer from a file, so no responder is involved, and -verify_other offers
    // the root as the certificate that may have signed the answer. Standard error is read too,
    // since openssl reports the check of the answer there.
    auto ocsp = [](char const* szAnswer, char const* szCert) {
        return RunCommand("openssl ocsp -respin " + ShellQuote(Fixture(szAnswer)) + " -CAfile " +
                          ShellQuote(Fixture("root.pem")) + " -verify_other " + ShellQuote(Fixture("root.pem")) +
                          " -issuer " + ShellQuote(Fixture("root.pem")) + " -cert " + ShellQuote(Fixture(szCert)) +
                          " 2>&1");
    };
    std::string const good = ocsp("ocsp_good.der", "signer.pem");
    std::string const revoked = ocsp("ocsp_revoked.der", "revoked.pem");
    std::string const forged = ocsp("ocsp_forged.der", "signer.pem");
    EXPECT_NE(good.find(": good"), std::string::npos) << good;
    EXPECT_NE(revoked.find(": revoked"), std::string::npos) << revoked;
    EXPECT_NE(forged.find("Response Verify Failure"), std::string::npos) << forged;

    // Restricts revocation data to the DSS, so that our verdict rests on what is stored in the
    // document and not on a reply from the network. Each use gets a fresh profile.
    auto profile = [] {
        auto p = TrustingProfile();
        p->validationOptions->revocationInformationSources = 2;
        p->signingCertTrustConstraints->revocationCheckPolicy = 2;
        return p;
    };
    EXPECT_TRUE(Validate("dss_good.pdf", profile()).Has(kOcspGood, 1, 1024));
    EXPECT_TRUE(Validate("dss_revoked.pdf", profile()).Has(kOcspRevoked, 2, 1));
    // Here just the absence of the good verdict is checked; which finding replaces it depends on
    // the policy and is covered by the dss_forged.pdf cases of Findings.
    EXPECT_FALSE(Validate("dss_forged.pdf", profile()).HasText(kOcspGood));

    // Both certificates are checked against one CRL, so the different results come from the
    // entries in it and not from different lists.
    auto verify = [](char const* szCert) {
        return RunCommand("openssl verify -crl_check -CRLfile " + ShellQuote(Fixture("crl.pem")) + " -CAfile " +
                          ShellQuote(Fixture("root.pem")) + " -untrusted " + ShellQuote(Fixture("root.pem")) + " " +
                          ShellQuote(Fixture(szCert)) + " 2>&1");
    };
    std::string const crlGood = verify("crlsigner.pem");
    std::string const crlRevoked = verify("crlrevoked.pem");
    EXPECT_NE(crlGood.find(": OK"), std::string::npos) << crlGood;
    EXPECT_NE(crlRevoked.find("certificate revoked"), std::string::npos) << crlRevoked;
    EXPECT_TRUE(Validate("dss_crl.pdf", profile()).Has(kCrlGood, 1, 1024));
    EXPECT_TRUE(Validate("dss_crl_revoked.pdf", profile()).Has(kCrlRevoked, 2, 1));
}

// The document time-stamp: its imprint against openssl ts -verify, and its time becoming
// the validation time of the older signature once the TSA is trusted.
TEST(SignatureValidator, DocumentTimeStampAsOpensslTs)
{
    NEED_FIXTURES();
    // With -r openssl prints the digest first and the file name after it. A SHA-256 digest has 32
    // bytes, written as 64 hexadecimal digits, so the first 64 characters are the digest by
    // itself.
    std::string const digest = RunCommand("openssl dgst -sha256 -r " + ShellQuote(Fixture("doctimestamp.range")));
    std::string const hex = digest.substr(0, 64);
    // -token_in says that the file is a bare time-stamp token and not a full response with a
    // status around it.
    std::string const verdict = RunCommand("openssl ts -verify -digest " + hex + " -in " +
                                           ShellQuote(Fixture("doctimestamp.cms")) + " -token_in -CAfile " +
                                           ShellQuote(Fixture("root.pem")) + " -untrusted " +
                                           ShellQuote(Fixture("tsa.pem")) + " 2>&1");
    EXPECT_NE(verdict.find("Verification: OK"), std::string::npos) << verdict;
    // The counter-check: 64 times the letter a is a well-formed digest but the wrong one. As
    // openssl refuses it, its OK above does depend on the imprint.
    std::string const wrong = RunCommand("openssl ts -verify -digest " + std::string(64, 'a') + " -in " +
                                         ShellQuote(Fixture("doctimestamp.cms")) + " -token_in -CAfile " +
                                         ShellQuote(Fixture("root.pem")) + " -untrusted " +
                                         ShellQuote(Fixture("tsa.pem")) + " 2>&1");
    EXPECT_NE(wrong.find("FAILED"), std::string::npos) << wrong;

    auto pProfile = TrustingProfile();
    // Affects the certificate of the time-stamp and nothing else; the signing certificate keeps
    // the policy of the default profile.
    pProfile->timeStampTrustConstraints->revocationCheckPolicy = 4;
    SRun const run = Validate("doctimestamp.pdf", pProfile);
    ASSERT_EQ(run.results.size(), 2u);
    // The time-stamp is the newer field and is judged first. This order is needed for what
    // follows: its time has to be known before the older signature is validated against it.
    EXPECT_EQ(run.results[0]->fieldIndex, 1);
    EXPECT_TRUE(run.Has("The message imprint of the time-stamp does match. The document revision has not been modified.",
                        1, 1024, 1))
        << run.Dump();
    auto const pStamp = std::dynamic_pointer_cast<SIGVAL::CTimeStampContent>(run.Content(1));
    ASSERT_TRUE(pStamp);
    EXPECT_EQ(pStamp->status, 1) << run.Dump();
    EXPECT_TRUE(pStamp->date.IsValid());
    auto const pSignature = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(run.Content(0));
    ASSERT_TRUE(pSignature);
    // Equal times show that the time-stamp's date was handed on to the older signature through the
    // time shared by the whole run.
    EXPECT_EQ(pSignature->validationTime.time, pStamp->date.GetTime());
    EXPECT_EQ(pSignature->validationTime.source, 1);

    // Without trust in the TSA the time-stamp fails its trust check and sets no time.
    SRun const untrusted = Validate("doctimestamp.pdf", std::make_shared<SIGVAL::CDefaultProfile>());
    auto const pStamp2 = std::dynamic_pointer_cast<SIGVAL::CTimeStampContent>(untrusted.Content(1));
    ASSERT_TRUE(pStamp2);
    EXPECT_EQ(pStamp2->status, 4);

    // The token over other data: the imprint mismatch, as openssl says.
    SIG::CMessage message(0);
    // Reads the token outside its document, so that it can be validated against a hash of the
    // test's choosing. Each step can fail, hence the assertions on the reading and on the
    // converted message before it is used.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pToken(
        new RUV::CFileStream(Fixture("doctimestamp.cms").c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(message.Read(pToken.get()));
    RUV::CObjectPtr<SIG::CCMS> const pCMS = SIG::CCMS::FromValue(message.Decode().get());
    ASSERT_TRUE(pCMS);
    // A new recorder on the document that is still open in run, so its list holds the findings of
    // this one call.
    CRecorder validator(run.pDoc.get(), TrustingProfile());
    // The token's imprint was made over the document's signed bytes, so the hash of the five bytes
    // "other" cannot match it.
    RUV::CObjectPtr<SIG::CHash> const pHash = RUV::CObjectPtr<SIG::CHash>(new SIG::CHashImplSHA256());
    pHash->AddData("other", 5);
    SIGVAL::CValidationTime time;
    time.time = RUV::CTime::Now();
    // This overload takes the message, the type of signature and the hash directly, without a
    // field, and returns the content itself and not a result with a field index. The type makes it
    // treat the message as a document time-stamp.
    auto const pContent =
        validator.ValidateSignature(pCMS, PDF::PDFSIG::CSignedSignatureField::eSigTypeDocTimeStamp, true, pHash, time);
    EXPECT_TRUE(std::any_of(validator.events.begin(), validator.events.end(), [](SEvent const& e) {
        return e.message == "The message imprint of the time-stamp does not match. The signature has been modified." &&
               e.indication == 2 && e.sub == 2;
    }));
    auto const pMismatch = std::dynamic_pointer_cast<SIGVAL::CTimeStampContent>(pContent);
    ASSERT_TRUE(pMismatch);
    // The mismatch marks both the state of the time-stamp and its validity as failed, although the
    // profile trusts the root.
    EXPECT_EQ(pMismatch->status, 4);
    EXPECT_EQ(pMismatch->validity->indication, 2);
}

// The embedded time-stamp: its findings carry the time-stamp's data part and degrade only
// the time-stamp content; a clean one sets the time (source 1), one whose only problem is an
// expired certificate sets it with source 2 under the default time source and not under 1.
TEST(SignatureValidator, EmbeddedTimeStamp)
{
    NEED_FIXTURES();
    SRun const run = Validate("stamped.pdf");
    auto const pContent = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(run.Content(0));
    ASSERT_TRUE(pContent && pContent->timeStamp) << run.Dump();
    EXPECT_EQ(pContent->timeStamp->status, 1) << run.Dump();
    EXPECT_EQ(pContent->validationTime.source, 1);
    EXPECT_EQ(pContent->validationTime.time, pContent->timeStamp->date.GetTime());
    // The data part tells whose finding it is. For the token itself it names the time-stamp, and
    // for a certificate in the token's chain the certificate follows after a slash, so the same
    // name appears twice in the check below.
    EXPECT_TRUE(std::any_of(run.events.begin(), run.events.end(), [](SEvent const& e) {
        return e.message ==
                   "The message imprint of the time-stamp does match. The signature has not been modified." &&
               e.part == "time-stamp:\"Val TSA\"";
    })) << run.Dump();
    EXPECT_TRUE(std::any_of(run.events.begin(), run.events.end(), [](SEvent const& e) {
        return e.message == kTrusted && e.part == "time-stamp:\"Val TSA\"/certificate:\"Val TSA\"";
    })) << run.Dump();
    EXPECT_EQ(pContent->validity->indication, 1);

    // Untrusted time-stamp (no custom trust list): status 4, no time from it, and the
    // signature's own validity is degraded only by its own chain.
    // The time stamps are seconds old: the shared time starts an hour ahead here, so that a
    // time not taken from the time-stamp shows.
    RUV::CTime const later(RUV::CTime::Now().GetSeconds() + 3600);
    // The starting time comes back unchanged, so nothing was taken from the time-stamp. With a
    // starting time of now the two would lie seconds apart and the check would say little.
    auto const pUntrusted = ValidateAt("stamped.pdf", std::make_shared<SIGVAL::CDefaultProfile>(), later);
    ASSERT_TRUE(pUntrusted && pUntrusted->timeStamp);
    EXPECT_EQ(pUntrusted->timeStamp->status, 4);
    EXPECT_EQ(pUntrusted->validationTime.time, later);
    // The counterpart with trust: now the date of the time-stamp replaces the time an hour ahead.
    auto const pTrusted = ValidateAt("stamped.pdf", TrustingProfile(), later);
    ASSERT_TRUE(pTrusted && pTrusted->timeStamp);
    EXPECT_EQ(pTrusted->validationTime.time, pTrusted->timeStamp->date.GetTime());

    SRun const expired = Validate("oldstamp.pdf");
    auto const pExpired = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(expired.Content(0));
    ASSERT_TRUE(pExpired && pExpired->timeStamp) << expired.Dump();
    // Status 2 lies between accepted (1) and failed (4): the time is used, but its source is
    // marked 2 so that it can be told from one with nothing against it. The signature that carries
    // the time-stamp stays valid.
    EXPECT_EQ(pExpired->timeStamp->status, 2) << expired.Dump();
    EXPECT_EQ(pExpired->validationTime.source, 2);
    EXPECT_EQ(pExpired->validationTime.time, pExpired->timeStamp->date.GetTime());
    EXPECT_EQ(pExpired->validity->indication, 1) << expired.Dump();

    // A token over other data: the time-stamp fails (hash failure) and gives no time; the
    // signature's own verdict is untouched (what openssl ts says of such a token is checked
    // in the sample program's tests).
    SRun const bad = Validate("badstamp.pdf");
    auto const pBad = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(bad.Content(0));
    ASSERT_TRUE(pBad && pBad->timeStamp) << bad.Dump();
    EXPECT_EQ(pBad->timeStamp->status, 4) << bad.Dump();
    // The time-stamp has a validity of its own, apart from that of the signature. The mismatch
    // stays in it with indication and sub-indication 2, while the signature below keeps indication
    // 1.
    EXPECT_EQ(pBad->timeStamp->validity->indication, 2) << bad.Dump();
    EXPECT_EQ(pBad->timeStamp->validity->subIndication, 2) << bad.Dump();
    EXPECT_TRUE(bad.Has("The message imprint of the time-stamp does not match. The signature has been modified.", 2, 2))
        << bad.Dump();
    EXPECT_EQ(pBad->validity->indication, 1) << bad.Dump();
    EXPECT_NE(pBad->validationTime.time, pBad->timeStamp->date.GetTime());

    // The same file as above with the time source changed from its default to 1. The time-stamp
    // still gets status 2, so the setting does not alter the judgement but just whether the date
    // is used: the time remains the one passed in.
    auto pOnlyClean = TrustingProfile();
    pOnlyClean->validationOptions->timeSource = 1;
    auto const pNotUsed = ValidateAt("oldstamp.pdf", pOnlyClean, later);
    ASSERT_TRUE(pNotUsed && pNotUsed->timeStamp);
    EXPECT_EQ(pNotUsed->timeStamp->status, 2);
    EXPECT_EQ(pNotUsed->validationTime.source, 1);
    EXPECT_EQ(pNotUsed->validationTime.time, later);
}

// Reporting: pieces joined, an appended error cut to 511 characters, indication merging.
TEST(SignatureValidator, ReportingRules)
{
    // Reporting needs neither a document nor a profile, so both are null and this test runs
    // without the fixtures.
    CRecorder validator(nullptr, nullptr);
    std::u16string const name = u"X";
    // The message is put together from the pieces in order, and a null piece in between adds
    // nothing. The casts are needed because u"" literals consist of char16_t while the interface
    // takes unsigned short.
    auto const p = validator.OnConstraints({reinterpret_cast<unsigned short const*>(u"Certificate \""),
                                            reinterpret_cast<unsigned short const*>(name.c_str()), nullptr,
                                            reinterpret_cast<unsigned short const*>(u"\" of certificate chain is missing.")},
                                           nullptr, 1, 14);
    EXPECT_EQ(vorlex_test::Utf8(p->message.data()), "Certificate \"X\" of certificate chain is missing.");

    // A text of 900 letters is longer than what is kept. The expected message is "Head", one blank
    // and 511 letters, 516 characters in all; the cut applies to the text of the error and not to
    // the whole message.
    CTextError error(0x80300110, 900);
    auto const pLong = validator.OnConstraints({reinterpret_cast<unsigned short const*>(u"Head")}, &error, 2, 9);
    std::string const text = vorlex_test::Utf8(pLong->message.data());
    EXPECT_EQ(text, "Head " + std::string(511, 'e'));
    // An error with code 0 counts as no error: although it has a text of 10 letters, the message
    // stays as it is, without even the blank.
    CTextError empty(0, 10);
    EXPECT_EQ(vorlex_test::Utf8(validator.OnConstraints({reinterpret_cast<unsigned short const*>(u"Only")}, &empty, 1,
                                                        1024)
                                    ->message.data()),
              "Only");
    // Merging: a worse finding replaces the slot, a better one does not.
    SIGVAL::TConstraintResultPtr slot = std::make_shared<SIGVAL::CConstraintResult>(SIGVAL::TText());
    // From here on the validator merges its findings into the local variable. The order that shows
    // is 1, then 2, then 3 as the worst: indication 2 replaces the initial result, 3 replaces 2,
    // and the later 2 leaves the 3 in place.
    validator.Slot() = &slot;
    auto const pFailed = validator.OnConstraints({}, nullptr, 2, 9);
    EXPECT_EQ(slot, pFailed);
    auto const pIndeterminate = validator.OnConstraints({}, nullptr, 3, 20);
    EXPECT_EQ(slot, pIndeterminate);
    validator.OnConstraints({}, nullptr, 2, 2);
    EXPECT_EQ(slot, pIndeterminate);
    // The pointer leads to a local variable, so it is taken back before that variable goes away.
    validator.Slot() = nullptr;
    // Three calls for the texts and three for the merging make six. The last one did not change
    // the slot and is counted all the same: a finding is reported whether or not it decides the
    // verdict.
    EXPECT_EQ(validator.events.size(), 6u);
}

// An issuer only the CA-issuers download found completes the chain but is never trusted;
// the same root installed in the system store is.
TEST(SignatureValidator, DownloadedIssuerEarnsNoTrust)
{
    NEED_FIXTURES();
    // The folder is served over HTTP for as long as the server object lives, which is until the
    // end of the test, so it is reachable in both validations.
    std::string const serve = vorlex_test::NewScratchFolder("sigval-aia");
    vorlex_test::CFolderHttpServer const server(serve);
    int const nPort = server.Port();
    ASSERT_GT(nPort, 0) << server.Log();
    int status = 0;
    // The port is known once the server runs, so this document cannot come from the cached
    // fixtures and is made now, with the port passed to the script. Because of the && a failed
    // copy also shows in the status.
    std::string const out =
        RunCommand("cp " + ShellQuote(Fixture("base.pdf")) + " " + ShellQuote(serve) + " && /usr/bin/python3 " +
                       ShellQuote(vorlex_test::SourceDir() + "/signaturevalidation_fixtures.py") + " " +
                       ShellQuote(serve) + " aia " + std::to_string(nPort) + " 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << out;

    // There is no custom trust list here. Trust is limited to 0x8, the source that the root has
    // once it is installed in the user's folder, while the certificate sources are wider: a
    // certificate may thus help to build the chain without being an anchor.
    auto profile = [] {
        auto p = std::make_shared<SIGVAL::CDefaultProfile>();
        p->validationOptions->certificateSources = 0x1 | 0x4 | 0x8;
        p->signingCertTrustConstraints->trustSources = 0x8;
        p->signingCertTrustConstraints->revocationCheckPolicy = 4;
        return p;
    };
    // Opens the document anew and uses a new profile and validator each time. Nothing is carried
    // over between the two runs by these objects, so the installed root is the difference between
    // them.
    auto validate = [&] {
        SRun run;
        run.pDoc = Open(serve + "/aia.pdf");
        PDF::PDFSIG::TSignatureFieldArray const list = PDF::PDFSIG::CSignatureField::LoadSignatures(run.pDoc.get());
        for (int i = 0; i < list.size(); ++i)
            if (auto* pSigned = dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(list[i]))
                run.fields.push_back(pSigned);
        CRecorder validator(run.pDoc.get(), profile());
        run.results = validator.ValidateSignatures(run.fields);
        run.events = std::move(validator.events);
        return run;
    };
    SRun const downloaded = validate();
    auto const pContent = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(downloaded.Content(0));
    ASSERT_TRUE(pContent && pContent->certificateChain) << downloaded.Dump();
    // The chain is complete with the one downloaded certificate, but its source is 0 and so has no
    // bit in common with the trust source 0x8. That is why a complete chain still ends in the
    // finding that the certificate is not trusted.
    ASSERT_EQ(pContent->certificateChain->certificates.size(), 1u) << downloaded.Dump();
    EXPECT_TRUE(pContent->certificateChain->complete);
    EXPECT_EQ(pContent->certificateChain->certificates[0]->source, 0);
    EXPECT_TRUE(downloaded.Has(kNotTrusted, 2, 516)) << downloaded.Dump();
    EXPECT_FALSE(downloaded.HasText(kTrusted));

    // Installed in the user's certificate folder, the root is a "system" certificate.
    char const* szHome = std::getenv("HOME");
    // The folder for the user's certificates lies below the home directory, so without HOME the
    // second half cannot run.
    ASSERT_TRUE(szHome);
    std::string const folder = std::string(szHome) + "/.vorlex/Certificates";
    RunCommand("mkdir -p " + ShellQuote(folder) + " && cp " + ShellQuote(serve + "/aiaroot.der") + " " +
               ShellQuote(folder + "/aiaroot.cer"));
    SRun const installed = validate();
    // Removed right after the validation and before any check, because a failing assertion would
    // leave the test and with it a trusted test root in the user's folder.
    RunCommand("rm -f " + ShellQuote(folder + "/aiaroot.cer"));
    EXPECT_TRUE(installed.Has(kTrusted, 1, 1024)) << installed.Dump();
    auto const pInstalled = std::dynamic_pointer_cast<SIGVAL::CmsSignatureContent>(installed.Content(0));
    ASSERT_TRUE(pInstalled && pInstalled->certificateChain);
    ASSERT_EQ(pInstalled->certificateChain->certificates.size(), 1u);
    // Same root, same chain length, other source: it is now taken from the folder with 0x8 and not
    // from the download, and this alone turns the verdict into trusted.
    EXPECT_EQ(pInstalled->certificateChain->certificates[0]->source, 0x8);
}

} // namespace
