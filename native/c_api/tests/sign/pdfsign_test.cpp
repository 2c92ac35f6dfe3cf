// The signer: document signatures, certifications, empty fields, prepared signatures and
// their signing, as full copies and incremental updates, judged by pdfsig with an NSS
// database trusting the test CA, openssl cms -verify over the signed byte ranges, qpdf
// --check, cmp of the input's bytes and pikepdf; the refusals with their codes; warnings.
#include <libsign/signer/pdfsign_signer.h>

#include "vorlex_test_damaged_pdf.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using PDF::CTextString;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Runs the fixture script once per process: the function-local static is initialised on the first
// call, and later calls return the same folder. An empty string records that the script failed,
// and NEED_PEERS turns that into a skip, so the failure is neither retried nor reported by each
// test.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("signer-fixtures");
        int status = 0;
        // Standard error is folded into the captured text, so the message printed on failure
        // carries the script's own traceback.
        std::string const out = RunCommand("/usr/bin/python3 " +
                                               ShellQuote(vorlex_test::SourceDir() + "/pdfsign_fixtures.py") + " " +
                                               ShellQuote(folder) + " 2>&1",
                                           &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Meaningful only after NEED_PEERS has passed: with an empty Fixtures() the result would be a path
// directly under the root, such as "/plain.pdf".
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would run on. Fixtures() comes last in the
// condition, so the fixture script is not started when one of the tools before it is absent. The
// do/while makes the use a single statement.
#define NEED_PEERS()                                                                                               \
    do {                                                                                                           \
        if (!vorlex_test::HaveTool("pdfsig") || !vorlex_test::HaveTool("certutil") ||                              \
            !vorlex_test::HaveTool("qpdf") || Fixtures().empty())                                                  \
            GTEST_SKIP() << "needs pdfsig, certutil, pk12util, qpdf, openssl and /usr/bin/python3 with pikepdf"; \
    } while (0)

// The result is a temporary. U(x).data() may be used inside the full expression that makes it, as
// the calls here do, but a pointer kept in a variable would dangle.
vorlex_test::U16 U(char const* sz)
{
    return vorlex_test::U8(sz);
}

// Widens char by char without decoding UTF-8, so it is meant for ASCII names. Where char is
// signed, a byte such as 0xE9 would be sign-extended and arrive as 0xFFE9.
PDFSIGN::TText T(char const* sz)
{
    PDFSIGN::TText text;
    for (; *sz; ++sz)
        text += static_cast<unsigned short>(*sz);
    return text;
}

// The software-key session and a configuration from the test PKCS#12.
struct SKey {
    RUV::CObjectPtr<SIG::CSession> pSession;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> pConfig;

    // Loads the PKCS#12 fixture, so an SKey may be built only after NEED_PEERS. The format decides
    // the SubFilter of the signature, and with CAdES also the version and extension the signer
    // writes.
    explicit SKey(SIG::TSignatureFormat format = SIG::eAdbePkcs7Detached)
    {
        RUV::CObjectPtr<SIG::BuiltIn::CSession> const pBuiltIn(new SIG::BuiltIn::CSession());
        // Kept through the base interface, which is what the signer's methods take; the built-in
        // type is needed just for the two steps below.
        pSession = pBuiltIn.get();
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(
            new RUV::CFileStream(Fixture("signer.p12").c_str(), RUV::CFileStream::eRead));
        pConfig = pBuiltIn->CreateSignatureFromCertificate(pP12, U("secret").data());
        // The format setter belongs to the built-in configuration class, hence the cast. If no
        // configuration came back, the cast of the null pointer gives null, the format is skipped
        // and pConfig stays null.
        if (auto* p = dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get()))
            p->SetSignatureFormat(format);
    }
};

// One delivery of a warning to one handler. A single warning therefore leaves as many entries as
// there are handlers: two after Sign, which registers one narrow and one wide handler.
struct SWarning {
    std::string message;
    int nCategory;
    // Holds "<null>" when the handler was given a null pointer, which keeps that case apart from
    // an empty string.
    std::string context;
    // Names the handler that recorded the entry: 'A' for the narrow one, 'W' for the wide one, 'B'
    // for the second narrow one in the order test.
    char cKind;
};

// Collects the outcome of one signing. Its address is the context pointer of the handlers and its
// recording handler is used by the signer, so it must outlive the signer. Warnings accumulate, so
// a second signing needs a fresh SRun if its warnings are to be counted.
struct SRun {
    bool bSaved = false;
    vorlex_test::CRecordingHandler handler;
    std::vector<SWarning> warnings;
    // What SaveAs left in its password argument, as UTF-8. After an encrypting full copy this is
    // the new user password, although the input was opened with an empty one.
    std::string password;
};

// The signer hands back the pointer registered beside the function, so p must be the SRun and
// nothing else; the cast cannot check it.
void OnA(void* p, char const* szMessage, int32_t nCategory, char const* szContext)
{
    static_cast<SRun*>(p)->warnings.push_back({szMessage, nCategory, szContext ? szContext : "<null>", 'A'});
}

// Converts both texts to UTF-8, so that the entries of wide and narrow handlers can be compared
// with the same literals.
void OnW(void* p, unsigned short const* szMessage, int32_t nCategory, unsigned short const* szContext)
{
    static_cast<SRun*>(p)->warnings.push_back(
        {vorlex_test::Utf8(szMessage), nCategory, szContext ? vorlex_test::Utf8(szContext) : "<null>", 'W'});
}

using TSetUp = std::function<void(PDFSIGN::CSigner&)>;

// Signs input into output with the calling order of the signing actions.
void Sign(std::string const& input, std::string const& output, SRun& run, TSetUp const& setUp,
          RUV::CObjectPtr<TVorlexPdf_Encryption> const& pEncryption = {}, char const* szPassword = "")
{
    // Each handler is a pair of context and function. The narrow and the wide one share the same
    // run, so the order of entries in run.warnings is the order of delivery.
    PDFSIGN::CSigner signer(&run.handler, {{&run, &OnA}}, {{&run, &OnW}});
    // Runs before Open, so the operations are registered while no document is known. A field that
    // does not exist or a page out of range can therefore show up only later, as a failed SaveAs
    // with a record in the handler.
    setUp(signer);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    // Serves twice: it opens the input, and SaveAs then receives the same object and may replace
    // its content.
    CTextString password(U(szPassword).data());
    // A failed ASSERT leaves this helper and not the calling test. run.bSaved is then still false,
    // which is why the tests assert it right after Sign.
    ASSERT_TRUE(signer.Open(pIn.get(), password));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    // The input stream is still open here and the signer reads from it while it writes, so input
    // and output must be different paths. Chained steps use a new name for each output for the
    // same reason.
    run.bSaved = signer.SaveAs(pOut, pEncryption, password);
    // Copied out before Close, so the test can check it after the local object is gone.
    run.password = vorlex_test::Utf8(password.GetUnicode());
    signer.Close();
}

// Makes the set-up for one plain signature. An empty field name asks for a new field, named
// Signature1, then Signature2 when the first name is taken; a given name must be that of an
// existing field. The null appearance makes a new field invisible.
TSetUp Signature(SKey const& key, char const* szField = "")
{
    // The key is captured by reference and the name as a bare pointer. Both must live until Sign
    // has run the function, which holds for a local SKey and string literals.
    return [&key, szField](PDFSIGN::CSigner& s) { s.AddSignature(key.pSession, key.pConfig, T(szField), nullptr); };
}

// The "sql:" prefix selects the SQLite form of the NSS database. No password is passed, so an
// encrypted file needs a command of its own with -upw.
std::string PdfSig(std::string const& path)
{
    return RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + Fixture("nss")) + " " + ShellQuote(path) + " 2>&1");
}

// Counts overlapping occurrences, because the search resumes one character after the last hit:
// "aa" occurs twice in "aaa". The texts looked for here cannot overlap themselves, so for them it
// is a plain count.
int Count(std::string const& text, std::string const& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// pdfsig says every signature is valid and the last one signs the whole document.
void ExpectValid(std::string const& path, int nSignatures)
{
    std::string const report = PdfSig(path);
    // The count has to match exactly. With one of two signatures broken the report holds this line
    // once, and 1 against 2 fails with the whole report as the message.
    EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), nSignatures) << report;
    EXPECT_EQ(Count(report, "Certificate Validation: Certificate is Trusted."), nSignatures) << report;
    // Searches from the heading of the last signature on. An earlier signature in an updated file
    // covers just its own revision, so finding the phrase anywhere in the report would not show
    // that the newest one covers the whole file.
    std::size_t const last = report.rfind("Signature #");
    ASSERT_NE(last, std::string::npos) << report;
    EXPECT_NE(report.find("Total document signed", last), std::string::npos) << report;
}

// Zero means that qpdf found neither errors nor warnings, since it has a separate non-zero exit
// code for warnings. The report is handed out on request for use in a failure message.
int QpdfCheck(std::string const& path, std::string* pOutput = nullptr)
{
    // Starts as a failure, so a command that could not be run is not taken for a passed check.
    int status = -1;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    if (pOutput)
        *pOutput = out;
    return status;
}

// A Python expression over the pikepdf document "pdf", printed.
std::string Inspect(std::string const& path, std::string const& expression)
{
    // The quoted path doubles as a Python string literal, which works as long as the path holds no
    // quote. The expression stands in its own parentheses, so one with commas prints as a tuple:
    // "len(a), True" gives "(1, True)". The guard on /AcroForm lets the same script serve files
    // without a form.
    std::string const script = "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) +
                               ")\nfields = pdf.Root.AcroForm.Fields if '/AcroForm' in pdf.Root else []\n"
                               "def field(name):\n    return [f for f in fields if str(f.get('/T', '')) == name][0]\n"
                               "print((" + expression + "))\n";
    // One fixed name, rewritten on each call. This is fine because the script runs to its end
    // before the function returns, but two calls cannot overlap.
    std::string const file = vorlex_test::ScratchPath("signer_query.py");
    vorlex_test::WriteFile(file, script);
    // Standard error is part of the result. A field that is not there raises an IndexError, and
    // the traceback then appears in the failed comparison.
    return RunCommand("/usr/bin/python3 " + ShellQuote(file) + " 2>&1");
}

// openssl cms -verify of the signature named by its field over the bytes its ByteRange names.
std::string OpensslVerify(std::string const& path, std::string const& fieldName)
{
    // A new folder per call, so a script that fails cannot leave the content or signature of an
    // earlier call to be verified by mistake.
    std::string const folder = vorlex_test::NewScratchFolder("signer-cms");
    // ByteRange holds two pairs of offset and length around the hex string of Contents. With [0,
    // 100, 300, 50] the signed content is bytes 0 to 99 followed by bytes 300 to 349; the gap of
    // 200 bytes is the signature value itself, which cannot sign itself.
    std::string const script =
        "import pikepdf, sys\npdf = pikepdf.open(" + ShellQuote(path) +
        ")\nsig = [f for f in pdf.Root.AcroForm.Fields if str(f.get('/T','')) == " + ShellQuote(fieldName) +
        "][0].V\nr = [int(x) for x in sig.ByteRange]\ndata = open(" + ShellQuote(path) +
        ", 'rb').read()\nopen(" + ShellQuote(folder + "/content") + ", 'wb').write(data[r[0]:r[0]+r[1]] + "
        "data[r[2]:r[2]+r[3]])\nopen(" + ShellQuote(folder + "/sig.der") +
        ", 'wb').write(bytes(sig.Contents).rstrip(b'\\0') if False else bytes(sig.Contents))\n";
    vorlex_test::WriteFile(folder + "/cut.py", script);
    RunCommand("/usr/bin/python3 " + ShellQuote(folder + "/cut.py") + " 2>&1");
    // The signature is detached, so the content is passed separately. -binary keeps openssl from
    // translating line ends, which would change the digest, and -purpose any stops it from
    // demanding an e-mail certificate. Callers compare the whole output, so any extra line from
    // openssl also fails the check.
    return RunCommand("openssl cms -verify -binary -inform DER -in " + ShellQuote(folder + "/sig.der") + " -content " +
                      ShellQuote(folder + "/content") + " -CAfile " + ShellQuote(Fixture("ca.crt")) +
                      " -purpose any -out /dev/null 2>&1");
}

// Tells an incremental update from a full copy: the output must start with every byte of the input
// and be longer. Two identical files give false, because nothing was appended.
bool SamePrefix(std::string const& input, std::string const& output)
{
    std::string const a = vorlex_test::ReadFile(input);
    std::string const b = vorlex_test::ReadFile(output);
    return b.size() > a.size() && b.compare(0, a.size(), a) == 0;
}

// The same name gives the same file, so loops that reuse a name overwrite the output of the case
// before and must check it within the same round.
std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath(name);
}

} // namespace

TEST(PdfSigner, CompareFieldNamesAndMinimalVersions)
{
    // A name matches itself and its descendants, so a prefix counts only when a dot follows it:
    // "Sig" covers "Sig.x" but not "Sigx". The relation has a direction: the parent "a" is not
    // covered by "a.b".
    struct {
        char const* szName;
        char const* szOther;
        bool bMatch;
    } const cases[] = {
        {"Sig", "Sig.x", true},       {"Sig", "Sig", true},     {"Sig", "Sigx", false},
        {"Signature1", "Signature10", false}, {"Signature1", "Signature1.a", true}, {"a.b", "a", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(PDFSIGN::CompareFieldNames(U(c.szName).data(), U(c.szOther).data()), c.bMatch)
            << c.szName << " " << c.szOther;

    // The version can only be raised. 1.4 at level 1 becomes 1.7 at level 2; asking afterwards for
    // 1.6 at level 0 leaves both as they are, so operations can state their needs in any order.
    RUV::CMajorMinorVersion version(1, 4);
    int nLevel = 1;
    PDFSIGN::SetMinVersion(version, nLevel, RUV::CMajorMinorVersion(1, 7), 2);
    EXPECT_EQ(version, RUV::CMajorMinorVersion(1, 7));
    EXPECT_EQ(nLevel, 2);
    PDFSIGN::SetMinVersion(version, nLevel, RUV::CMajorMinorVersion(1, 6), 0);
    EXPECT_EQ(version, RUV::CMajorMinorVersion(1, 7));
    EXPECT_EQ(nLevel, 2);
}

// The two runs use the same set-up; the state of the input alone decides how the file is written.
// The unsigned one becomes a full copy, and that signed output is the input of the second run,
// which must append.
TEST(PdfSigner, FullCopyThenIncrementalUpdate)
{
    NEED_PEERS();
    SKey const key;
    std::string const first = Out("signed-once.pdf");
    SRun run1;
    Sign(Fixture("plain.pdf"), first, run1, Signature(key));
    ASSERT_TRUE(run1.bSaved) << run1.handler.Dump();
    ExpectValid(first, 1);
    EXPECT_EQ(QpdfCheck(first), 0);
    EXPECT_EQ(OpensslVerify(first, "Signature1"), "CMS Verification successful\n");
    // The numbers are bit sums. SigFlags 3 is 1 (signatures exist) plus 2 (append only), and the
    // field's F 132 is 4 (print) plus 128 (locked). An invisible field has an empty rectangle and,
    // outside PDF/A, no appearance.
    EXPECT_EQ(Inspect(first, "int(pdf.Root.AcroForm.SigFlags), str(field('Signature1').FT), int(field('Signature1').F), "
                             "[float(x) for x in field('Signature1').Rect], '/AP' in field('Signature1'), "
                             "str(field('Signature1').V.SubFilter), str(field('Signature1').V.Filter)"),
              "(3, '/Sig', 132, [0.0, 0.0, 0.0, 0.0], False, '/adbe.pkcs7.detached', '/Adobe.PPKLite')\n");
    // The field lies on the last page, which shows it.
    EXPECT_EQ(Inspect(first, "len(pdf.pages[1].Annots), pdf.pages[1].Annots[0].objgen == field('Signature1').objgen, "
                             "str(pdf.pages[1].Tabs)"),
              "(1, True, '/S')\n");

    // Now signed: the second signature is appended, the first stays valid.
    std::string const second = Out("signed-twice.pdf");
    SRun run2;
    Sign(first, second, run2, Signature(key));
    ASSERT_TRUE(run2.bSaved) << run2.handler.Dump();
    // The first signature covers bytes of the input, so it can stay valid only if these are
    // repeated unchanged. This is checked directly, and not just through pdfsig's verdict.
    EXPECT_TRUE(SamePrefix(first, second));
    ExpectValid(second, 2);
    EXPECT_EQ(QpdfCheck(second), 0);
    EXPECT_EQ(OpensslVerify(second, "Signature2"), "CMS Verification successful\n");
    EXPECT_TRUE(run2.warnings.empty());
}

// An unsigned input is written again as one new file: one cross-reference section that
// lists everything, no earlier revision, the input's first identifier, pages, contents and
// Info kept; signed or only copied (no operation), whatever the input's kind of table and
// number of revisions. A table entry that points elsewhere is mended, not kept.
TEST(PdfSigner, FullCopyOfAnUnsignedInputIsOneRevision)
{
    NEED_PEERS();
    SKey const key;
    // Crosses the kinds of input with signing and mere copying. bDamaged marks the input whose
    // reading must leave a record in the handler, and the others must leave none of that code.
    struct {
        char const* szInput;
        bool bSign;
        char const* szTitle;
        bool bDamaged;
    } const cases[] = {
        {"plain.pdf", true, "None", false},      {"objstm.pdf", true, "Streams", false},
        {"updated.pdf", true, "Updated", false}, {"objstm.pdf", false, "Streams", false},
        {"plain.pdf", false, "None", false},     {"misplaced.pdf", true, "None", true},
        {"misplaced.pdf", false, "None", true},
    };
    // Evaluated on input and output alike and compared as printed text, so no expected value has
    // to be written down here. Only the first part of the identifier is included, because it is
    // the permanent one; the second may change with each writing.
    std::string const facts = "len(pdf.pages), bytes(pdf.trailer.ID[0]).hex(), "
                              "[p.Contents.read_bytes() for p in pdf.pages], "
                              "str(pdf.docinfo['/Title']) if '/Title' in pdf.docinfo else None";
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szInput) + (c.bSign ? " signed" : " copied"));
        std::string const input = Fixture(c.szInput);
        // The name carries both the mode and the input, so no two cases write the same file.
        std::string const output = Out(std::string(c.bSign ? "one-revision-signed-" : "one-revision-copied-") + c.szInput);
        SRun run;
        // The empty lambda is wrapped in TSetUp explicitly, because both branches of the
        // conditional need a common type and a closure and a std::function are not deduced to one.
        Sign(input, output, run, c.bSign ? Signature(key) : TSetUp([](PDFSIGN::CSigner&) {}));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        if (c.bSign) {
            ExpectValid(output, 1);
            EXPECT_EQ(OpensslVerify(output, "Signature1"), "CMS Verification successful\n");
        }
        std::string report;
        EXPECT_EQ(QpdfCheck(output, &report), 0) << report;
        std::string const bytes = vorlex_test::ReadFile(output);
        // An appended revision would bring a second end marker and a second startxref, and /Prev
        // would link to an older section. One, one and none together show that the file was
        // written as a single revision.
        EXPECT_EQ(Count(bytes, "%%EOF"), 1);
        EXPECT_EQ(Count(bytes, "startxref"), 1);
        EXPECT_EQ(Count(bytes, "/Prev"), 0);
        EXPECT_FALSE(SamePrefix(input, output));
        EXPECT_EQ(Inspect(output, facts), Inspect(input, facts));
        // The comparison above would also pass if both sides lost the title, so it is checked
        // against a literal too. "None" is what Python prints for an input without one.
        EXPECT_EQ(Inspect(output, "str(pdf.docinfo['/Title']) if '/Title' in pdf.docinfo else None"),
                  std::string(c.szTitle) + "\n");
        EXPECT_TRUE(run.warnings.empty());
        // The reading found the misplaced object (and the copy's table says where it is).
        EXPECT_EQ(run.handler.Has(0x00418309), c.bDamaged) << run.handler.Dump();
    }
}

TEST(PdfSigner, ThirdPartySignaturesStayValid)
{
    NEED_PEERS();
    // CAdES is chosen here because it needs a higher version than the inputs have, which must then
    // be recorded in an appended update, where the header cannot be rewritten.
    SKey const key(SIG::eEtsiCadesDetached);
    // pdfsig's own signature, and the same with the append-only bit dropped by a later
    // update: both are updated incrementally.
    for (char const* szInput : {"signed.pdf", "nosigflags.pdf"}) {
        SCOPED_TRACE(szInput);
        std::string const output = Out(std::string("third-") + szInput);
        SRun run;
        Sign(Fixture(szInput), output, run, Signature(key));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_TRUE(SamePrefix(Fixture(szInput), output));
        // Two valid signatures: the one that came with the input and the new one. The old field
        // has another name, so the new field still gets the first free name, Signature1.
        ExpectValid(output, 2);
        EXPECT_EQ(QpdfCheck(output), 0);
        EXPECT_EQ(OpensslVerify(output, "Signature1"), "CMS Verification successful\n");
        // CAdES raises the version to 1.7 (the catalog's, as the header is kept) with the
        // ESIC extension at level 2.
        EXPECT_EQ(Inspect(output, "str(pdf.Root.Version)[1:], int(pdf.Root.Extensions.ESIC.ExtensionLevel), "
                                  "str(field('Signature1').V.SubFilter)"),
                  "('1.7', 2, '/ETSI.CAdES.detached')\n");
    }
}

TEST(PdfSigner, CertificationLocksItsField)
{
    NEED_PEERS();
    SKey const key;
    std::string const output = Out("certified.pdf");
    SRun run;
    Sign(Fixture("form.pdf"), output, run, [&](PDFSIGN::CSigner& s) {
        // The 2 is the permission level of the certification and comes out below as P in the
        // transform parameters of the first reference.
        s.AddDocMdpSignature(key.pSession, key.pConfig, T("Sig1"), 2, nullptr);
    });
    ASSERT_TRUE(run.bSaved) << run.handler.Dump();
    ExpectValid(output, 1);
    EXPECT_EQ(QpdfCheck(output), 0);
    std::string const perms = RunCommand("mutool show " + ShellQuote(output) + " trailer/Root/Perms 2>&1");
    EXPECT_NE(perms.find("/DocMDP"), std::string::npos) << perms;
    std::string const acroForm = RunCommand("mutool show " + ShellQuote(output) + " trailer/Root/AcroForm 2>&1");
    EXPECT_NE(acroForm.find("/SigFlags 3"), std::string::npos) << acroForm;
    // Checks that the parts point at each other: /Perms names the very object that is the field's
    // value, the first reference carries the permission level, and the second lists the field
    // itself, as does the field's Lock dictionary. The value's own V of 1 marks that the
    // references matter for validation.
    EXPECT_EQ(Inspect(output, "pdf.Root.Perms.DocMDP.objgen == field('Sig1').V.objgen, int(field('Sig1').V.V), "
                              "len(field('Sig1').V.Reference), str(field('Sig1').V.Reference[0].TransformMethod), "
                              "int(field('Sig1').V.Reference[0].TransformParams.P), "
                              "[str(x) for x in field('Sig1').V.Reference[1].TransformParams.Fields], "
                              "[str(x) for x in field('Sig1').Lock.Fields], str(field('Sig1').Lock.Type), "
                              "str(pdf.pdf_version)"),
              "(True, 1, 2, '/DocMDP', 2, ['Sig1'], ['Sig1'], '/SigFieldLock', '1.6')\n");
}

// The later half is a chain in which each output is the next input: plain, empty field, prepared,
// signed. A step that fails must end the test, hence the ASSERT after each one.
TEST(PdfSigner, ExistingEmptyAndPreparedFields)
{
    NEED_PEERS();
    SKey const key;
    // The existing field by its name keeps its rectangle.
    std::string const named = Out("named.pdf");
    SRun run1;
    Sign(Fixture("form.pdf"), named, run1, Signature(key, "Sig1"));
    ASSERT_TRUE(run1.bSaved) << run1.handler.Dump();
    ExpectValid(named, 1);
    // The form still has two fields, so the signature went into the existing one and no third was
    // added.
    EXPECT_EQ(Inspect(named, "[float(x) for x in field('Sig1').Rect], len(fields)"), "([100.0, 100.0, 300.0, 150.0], 2)\n");

    // An empty field, then a prepared signature in it, then the prepared one signed.
    std::string const empty = Out("empty-field.pdf");
    SRun run2;
    Sign(Fixture("plain.pdf"), empty, run2, [](PDFSIGN::CSigner& s) { s.AddSignatureField(T("Later"), nullptr); });
    ASSERT_TRUE(run2.bSaved) << run2.handler.Dump();
    EXPECT_EQ(QpdfCheck(empty), 0);
    // Nothing is signed yet, so SigFlags has the first bit alone and the append-only bit is
    // absent. F is 4, print without the lock of 128, since the field is still to be filled.
    EXPECT_EQ(Inspect(empty, "int(pdf.Root.AcroForm.SigFlags), '/V' in field('Later'), int(field('Later').F)"),
              "(1, False, 4)\n");

    std::string const prepared = Out("prepared.pdf");
    SRun run3;
    Sign(empty, prepared, run3, [&](PDFSIGN::CSigner& s) {
        s.AddPreparedSignature(key.pSession, key.pConfig, T("Later"), nullptr);
    });
    ASSERT_TRUE(run3.bSaved) << run3.handler.Dump();
    EXPECT_EQ(QpdfCheck(prepared), 0);
    // The preparation reserves the room and sets both SigFlags bits, 1 and 2, although Contents
    // still consists of zero bytes only. These zeros are what the next step overwrites.
    EXPECT_EQ(Inspect(prepared, "int(pdf.Root.AcroForm.SigFlags), set(bytes(field('Later').V.Contents)) == {0}"),
              "(3, True)\n");

    std::string const filled = Out("prepared-signed.pdf");
    SRun run4;
    // Takes no field name: the signer finds the prepared value in the document by itself, and
    // refuses a document that has none.
    Sign(prepared, filled, run4, [&](PDFSIGN::CSigner& s) { s.SignPreparedSignature(key.pSession, key.pConfig); });
    ASSERT_TRUE(run4.bSaved) << run4.handler.Dump();
    // Only the digits of the value changed: same length, nothing appended.
    EXPECT_EQ(vorlex_test::ReadFile(filled).size(), vorlex_test::ReadFile(prepared).size());
    // The byte range was fixed during the preparation, so this also shows that it already covered
    // the final file, with the value filling just the gap.
    ExpectValid(filled, 1);
    EXPECT_EQ(OpensslVerify(filled, "Later"), "CMS Verification successful\n");
}

TEST(PdfSigner, RemovalAllDropsUnsignedSignatureFields)
{
    NEED_PEERS();
    SKey const key;
    // Sig1 of the form is a signature field without a value. Removing signed ones leaves it in
    // place, removing all drops it, and the text field stays in every case. The new Signature1
    // comes last, because an empty name adds a field and does not fill Sig1.
    struct {
        int32_t nRemoval;
        char const* szFields;
    } const cases[] = {
        {PDFSIGN::eRemovalNone, "['Sig1', 'Text1', 'Signature1']"},
        {PDFSIGN::eRemovalSigned, "['Sig1', 'Text1', 'Signature1']"},
        {PDFSIGN::eRemovalAll, "['Text1', 'Signature1']"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.nRemoval);
        std::string const output = Out("removal-" + std::to_string(c.nRemoval) + ".pdf");
        SRun run;
        Sign(Fixture("form.pdf"), output, run, [&](PDFSIGN::CSigner& s) {
            s.SetSignatureRemovalSetting(c.nRemoval);
            s.AddSignature(key.pSession, key.pConfig, PDFSIGN::TText(), nullptr);
        });
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(Inspect(output, "[str(f.T) for f in fields]"), std::string(c.szFields) + "\n");
        // The page holds its annotation array directly.
        EXPECT_EQ(Inspect(output, "pdf.pages[0].obj.Annots.is_indirect"), "False\n");
        ExpectValid(output, 1);
    }
}

TEST(PdfSigner, RefusalsWithTheirCodes)
{
    NEED_PEERS();
    SKey const key;
    // Each case has its input, its set-up and the expected record. Names are compared with case,
    // so 'sig1' does not find Sig1. Several cases share a code, 0x80300103 four times and
    // 0x80300105 three times, so the message is what tells them apart.
    struct {
        char const* szName;
        char const* szInput;
        TSetUp setUp;
        TPDFErrorCode nCode;
        char const* szMessage;
    } const cases[] = {
        {"missing field", "form.pdf", Signature(key, "sig1"), 0x80300105u, "Unable to find signature field 'sig1'."},
        {"signed field", "signed.pdf", Signature(key, "Peer"), 0x80300103u, "The signature field 'Peer' is already signed."},
        {"dot", "form.pdf",
         [](PDFSIGN::CSigner& s) { s.AddSignatureField(T("a.b"), nullptr); }, 0x80300103u,
         "The signature field name must not contain the '.' character."},
        {"exists", "form.pdf", [](PDFSIGN::CSigner& s) { s.AddSignatureField(T("Sig1"), nullptr); }, 0x80300103u,
         "The signature field name 'Sig1' exists already."},
        {"no prepared", "signed.pdf",
         [&](PDFSIGN::CSigner& s) { s.SignPreparedSignature(key.pSession, key.pConfig); }, 0x80300105u,
         "Unable to find prepared signature."},
        {"no session", "plain.pdf",
         [&](PDFSIGN::CSigner& s) { s.AddSignature(RUV::CObjectPtr<SIG::CSession>(), key.pConfig, T(""), nullptr); },
         0x80300103u, "The cryptographic session is missing."},
        {"page 5", "plain.pdf",
         [](PDFSIGN::CSigner& s) {
             // The input has two pages, so page 5 does not exist. The request is accepted when it
             // is registered, because no document is open yet, and is refused on saving.
             RUV::CObjectPtr<PDFSIGN::CAppearance> const pAppearance(new PDFSIGN::CAppearance());
             pAppearance->SetPageNo(5);
             s.AddSignatureField(PDFSIGN::TText(), pAppearance);
         },
         0x80300105u, "Unable to find page 5 for signature field."},
        {"xfa", "xfa.pdf", Signature(key), 0x80410117u, "The file contains unrendered XFA fields."},
        {"subsections", "subsections.pdf", Signature(key), 0x0341860Cu,
         "The initial cross-reference table of a signed document contains multiple subsections."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        SRun run;
        Sign(Fixture(c.szInput), Out(std::string("refused-") + c.szName + ".pdf"), run, c.setUp);
        EXPECT_FALSE(run.bSaved);
        // Sign asserts that Open succeeded, so the record checked here belongs to a refused SaveAs
        // and not to an input that could not be read.
        vorlex_test::SRecord const* const pRecord = run.handler.Find(c.nCode);
        ASSERT_NE(pRecord, nullptr) << run.handler.Dump();
        EXPECT_EQ(pRecord->message, c.szMessage);
    }
    // An empty field goes into the document whose first table has subsections.
    SRun run;
    std::string const output = Out("subsections-field.pdf");
    Sign(Fixture("subsections.pdf"), output, run, [](PDFSIGN::CSigner& s) { s.AddSignatureField(T("F"), nullptr); });
    EXPECT_TRUE(run.bSaved) << run.handler.Dump();
    // The file is updated and not rewritten, even though the signature itself was refused for it:
    // an empty field has no byte range that the layout could spoil.
    EXPECT_TRUE(SamePrefix(Fixture("subsections.pdf"), output));
}

TEST(PdfSigner, EncryptionOfASignedInputIsRefusedWithAWarning)
{
    NEED_PEERS();
    SKey const key;
    // Permissions of -1 have every bit set, so they restrict nothing. The two passwords differ on
    // purpose; equal ones are used further down to provoke a refusal.
    RUV::CObjectPtr<TVorlexPdf_Encryption> const pEncryption(
        new TVorlexPdf_Encryption(U("user").data(), U("owner").data(), -1));
    SRun run;
    std::string const output = Out("encrypt-signed.pdf");
    Sign(Fixture("signed.pdf"), output, run, Signature(key), pEncryption);
    ASSERT_TRUE(run.bSaved) << run.handler.Dump();
    // One warning, delivered to the narrow and the wide handler. The signing goes ahead all the
    // same: the encryption is dropped, because encrypting would rewrite the bytes that the
    // existing signature covers.
    ASSERT_EQ(run.warnings.size(), 2u);
    // A handlers first, then W handlers; an empty context is null for both kinds here.
    EXPECT_EQ(run.warnings[0].cKind, 'A');
    EXPECT_EQ(run.warnings[1].cKind, 'W');
    for (SWarning const& w : run.warnings) {
        EXPECT_EQ(w.message, "Signed input document cannot be encrypted.");
        EXPECT_EQ(w.nCategory, PDFSIGN::eWarningEncryptionIgnored);
        EXPECT_EQ(w.context, "<null>");
    }
    // Both signatures hold, which shows that leaving out the encryption kept the input's bytes
    // intact.
    ExpectValid(output, 2);
    EXPECT_EQ(RunCommand("qpdf --show-encryption " + ShellQuote(output) + " 2>&1"), "File is not encrypted\n");

    // Settings the encryption refuses stop a full copy with code 0x80300103 and their text.
    RUV::CObjectPtr<TVorlexPdf_Encryption> const pRefused(new TVorlexPdf_Encryption(U("same").data(), U("same").data(), -1));
    // A run of its own, so the records of the successful signing above cannot satisfy the search
    // below.
    SRun refused;
    Sign(Fixture("plain.pdf"), Out("encrypt-refused.pdf"), refused, Signature(key), pRefused);
    EXPECT_FALSE(refused.bSaved);
    vorlex_test::SRecord const* const pRecord = refused.handler.Find(0x80300103u);
    ASSERT_NE(pRecord, nullptr) << refused.handler.Dump();
    EXPECT_FALSE(pRecord->message.empty());

    // An unsigned input is copied with the encryption asked for.
    SRun plainRun;
    std::string const encrypted = Out("encrypt-plain.pdf");
    Sign(Fixture("plain.pdf"), encrypted, plainRun, Signature(key), pEncryption);
    ASSERT_TRUE(plainRun.bSaved) << plainRun.handler.Dump();
    // Sign passed an empty password, so this value was put there by SaveAs; a caller can use it to
    // open the file just written.
    EXPECT_EQ(plainRun.password, "user");
    // The shell prints the exit status as text, which lets the comparison work on the command's
    // output while qpdf's own report is thrown away.
    EXPECT_EQ(RunCommand("qpdf --check --password=user " + ShellQuote(encrypted) + " >/dev/null 2>&1; echo $?"), "0\n");
}

TEST(PdfSigner, WarningsReachEveryHandlerInOrder)
{
    SRun run;
    // Captures nothing, so it converts to the plain function pointer that the handler list
    // expects. It marks its entries with 'B'.
    auto const second = [](void* p, char const* szMessage, int32_t nCategory, char const* szContext) {
        static_cast<SRun*>(p)->warnings.push_back({szMessage, nCategory, szContext ? szContext : "<null>", 'B'});
    };
    // Calls the signer's warning method directly, without opening a document, so this test needs
    // neither the fixtures nor the outside tools.
    PDFSIGN::CSigner signer(&run.handler, {{&run, &OnA}, {&run, second}}, {{&run, &OnW}});
    signer.OnWarning(U("first").data(), 3, U("").data());
    // One warning and three handlers give three entries. The narrow handlers come first, in the
    // order in which they were registered, then the wide one.
    ASSERT_EQ(run.warnings.size(), 3u);
    EXPECT_EQ(run.warnings[0].cKind, 'A');
    EXPECT_EQ(run.warnings[1].cKind, 'B');
    EXPECT_EQ(run.warnings[2].cKind, 'W');
    // An empty context reaches narrow handlers as a null pointer but wide handlers as an empty
    // string. A handler must therefore cope with both forms of "no context".
    EXPECT_EQ(run.warnings[0].context, "<null>");
    EXPECT_EQ(run.warnings[2].context, "");
    EXPECT_EQ(run.warnings[2].nCategory, 3);
}

TEST(PdfSignerDss, ArraysReadLazilyAndNewItemsAppended)
{
    NEED_PEERS();
    std::string const input = Out("dss-in.pdf");
    // Builds a store with three certificate streams and two OCSP entries, of which the second is a
    // dictionary and not a stream, and with no CRL array at all. These cover the readable, the
    // malformed and the absent case.
    std::string const made = RunCommand(
        "/usr/bin/python3 -c " +
        ShellQuote("import pikepdf\npdf = pikepdf.new()\npdf.add_blank_page()\n"
                   "certs = pikepdf.Array([pdf.make_stream(b'cert%d' % i) for i in range(3)])\n"
                   "ocsps = pikepdf.Array([pdf.make_stream(b'ocsp'), pikepdf.Dictionary(Type=pikepdf.Name.X)])\n"
                   "pdf.Root.DSS = pdf.make_indirect(pikepdf.Dictionary(Certs=certs, OCSPs=ocsps))\n"
                   "pdf.save(" + ShellQuote(input) + ")\nprint('ok')\n") +
        " 2>&1");
    ASSERT_EQ(made, "ok\n");
    std::string const output = Out("dss-out.pdf");
    // The document is changed in place, so the library works on a copy. The untouched input is
    // needed afterwards for the prefix comparison.
    RunCommand("cp " + ShellQuote(input) + " " + ShellQuote(output));

    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eReadWrite));
    ASSERT_TRUE(document.Open(pFile.get(), CTextString(), true));
    RUV::CObjectPtr<PDFSIGN::CDSS> const pDSS(new PDFSIGN::CDSS(&document, true));
    // The index selects the kind: 0 for Certs, 1 for OCSPs, 2 for CRLs. An array that the document
    // lacks still gives an object, with a count of zero, and items can be added to it.
    PDFSIGN::CDSS::CArray* const pCerts = pDSS->GetArray(0);
    PDFSIGN::CDSS::CArray* const pOcsps = pDSS->GetArray(1);
    PDFSIGN::CDSS::CArray* const pCrls = pDSS->GetArray(2);
    EXPECT_STREQ(pCerts->GetKey(), "Certs");
    EXPECT_EQ(pCerts->GetCount(), 3u);
    RUV::CBuffer<unsigned char, false, 8ul> buffer;
    ASSERT_TRUE(pCerts->GetAt(1, buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(buffer.data()), buffer.size()), "cert1");
    // Past the end and a dictionary in place of a stream: false, the buffer untouched.
    EXPECT_FALSE(pCerts->GetAt(3, buffer));
    // Still the five bytes of "cert1" from the read before. A caller must look at the returned
    // flag, because a failed read does not clear the buffer.
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(pOcsps->GetCount(), 2u);
    EXPECT_FALSE(pOcsps->GetAt(1, buffer));
    EXPECT_EQ(pCrls->GetCount(), 0u);
    EXPECT_FALSE(pDSS->HasNew());

    // Contains a zero byte in the middle, so data treated as a C string would be cut to "new". The
    // CRL below takes just the first three bytes.
    unsigned char const added[] = {'n', 'e', 'w', 0, 1, 2};
    EXPECT_TRUE(pCerts->Add(added, sizeof added));
    EXPECT_TRUE(pCrls->Add(added, 3));
    // The count includes the item added but not yet written: three from the file and one new.
    EXPECT_EQ(pCerts->GetCount(), 4u);
    EXPECT_TRUE(pDSS->HasNew());
    // All three arrays go through the update, also the OCSP one, which has nothing new and must
    // keep its two entries. Afterwards HasNew is false, so a second pass would find nothing left
    // to write.
    for (int i = 0; i < 3; ++i)
        PDFSIGN::DoUpdateDssEntry(&document, pDSS->GetArray(i));
    EXPECT_FALSE(pDSS->HasNew());
    document.SetModified(true);
    ASSERT_TRUE(document.Close()) << handler.Dump();

    EXPECT_TRUE(SamePrefix(input, output));
    EXPECT_EQ(QpdfCheck(output), 0);
    // The three old streams keep their content and place, the new one follows them compressed, and
    // the CRL array that did not exist before has been created.
    EXPECT_EQ(Inspect(output, "[bytes(s.read_bytes()) for s in pdf.Root.DSS.Certs], "
                              "str(pdf.Root.DSS.Certs[3].Filter), pdf.Root.DSS.is_indirect, "
                              "[bytes(s.read_bytes()) for s in pdf.Root.DSS.CRLs], len(pdf.Root.DSS.OCSPs)"),
              "([b'cert0', b'cert1', b'cert2', b'new\\x00\\x01\\x02'], '/FlateDecode', True, [b'new'], 2)\n");
}

namespace {

// A session that reserves 16 bytes and returns a value of nValue bytes.
class CShortRoomSession : public SIG::CSession {
public:
    // The room is what the signer is told to reserve, the value is what it later receives. Setting
    // them apart lets a test make the value fit, overflow or leave most of the room unused.
    explicit CShortRoomSession(uint64_t nValue, uint64_t nRoom = 16) : m_nValue(nValue), m_nRoom(nRoom) {}

    // Announces the size before any value exists, which is what the signer needs to lay out the
    // file and fix the byte range.
    class CPrepared : public SIG::CPreparedSignature {
    public:
        explicit CPrepared(uint64_t nRoom) : m_nRoom(nRoom) {}
        uint64_t GetSize() const override { return m_nRoom; }

    private:
        uint64_t m_nRoom;
    };
    // A block of equal bytes and no real CMS, so files signed with it suit checks of the structure
    // but not of the signature. GetData points into the object's own vector and is valid as long
    // as the object lives.
    class CValue : public SIG::CSignature {
    public:
        explicit CValue(uint64_t n) : m_data(n, 0x5A) {}
        uint64_t GetSize() const override { return m_data.size(); }
        unsigned char const* GetData() const override { return m_data.data(); }

    private:
        std::vector<unsigned char> m_data;
    };

    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                              RUV::CObjectPtr<SIG::CDSS> const& pDSS) override
    {
        // The store may be null or not writable, so both are checked before anything is added.
        // With the flag off, the preparation leaves the document's store alone.
        if (m_bAddsToStore && pDSS && pDSS->GetCertSource()->IsWriteable()) {
            unsigned char const cert[] = "certificate of the preparation";
            // The size is reduced by one to leave out the terminating zero of the literal;
            // otherwise the stored bytes would not equal the text that the tests compare with.
            pDSS->GetCertSource()->Add(cert, sizeof cert - 1);
        }
        return new CPrepared(m_nRoom);
    }
    RUV::CObjectPtr<SIG::CSignature> CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        // Ignores the configuration, the preparation and the hash, so the result depends on
        // nothing but the size given to the constructor.
        return new CValue(m_nValue);
    }
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                              RUV::CObjectPtr<SIG::CDSS> const&) override
    {
        return new CPrepared(m_nRoom);
    }
    RUV::CObjectPtr<SIG::CSignature> CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        return new CValue(m_nValue);
    }
    // Follows the same flag as the preparation, so one switch makes the session take part in
    // filling the store or stay out of it altogether.
    bool CanAddValidationInformation() const override { return m_bAddsToStore; }
    bool AddValidationInformation(RUV::CObjectPtr<SIG::CCMS> const& pCMS, RUV::CTime const&,
                                  RUV::CObjectPtr<SIG::CDSS> const& pDSS) override
    {
        // Counted before the arguments are looked at, so a call that adds nothing still shows in
        // the count.
        ++m_nValidationCalls;
        unsigned char const ocsp[] = "response for a signature";
        // Succeeds only when the signature's CMS and a store were passed and the source took the
        // item. Each successful call adds one OCSP entry, so the length of that array equals the
        // number of signatures handled.
        return pCMS && pDSS && pDSS->GetOCSPSource()->Add(ocsp, sizeof ocsp - 1);
    }

    // Adds a certificate to the store while preparing and an OCSP item per signature.
    bool m_bAddsToStore = false;
    // Read after saving through the test's own pointer to the session, because the signer sees
    // just the base interface.
    int m_nValidationCalls = 0;

private:
    uint64_t m_nValue;
    uint64_t m_nRoom;
};

} // namespace

TEST(PdfSigner, AValueLongerThanItsRoomIsRefused)
{
    NEED_PEERS();
    SKey const key;
    // The two sides of the limit with a room of 16: a value of 16 bytes fills it exactly and is
    // accepted, one of 17 is refused. A longer value would run into the bytes behind the gap,
    // which are already part of the signed range.
    struct {
        uint64_t nValue;
        bool bSaved;
    } const cases[] = {{16, true}, {17, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.nValue);
        RUV::CObjectPtr<SIG::CSession> const pSession(new CShortRoomSession(c.nValue));
        SRun run;
        Sign(Fixture("plain.pdf"), Out("room.pdf"), run, [&](PDFSIGN::CSigner& s) {
            s.AddSignature(pSession, key.pConfig, PDFSIGN::TText(), nullptr);
        });
        EXPECT_EQ(run.bSaved, c.bSaved) << run.handler.Dump();
        vorlex_test::SRecord const* const pRecord = run.handler.Find(0x85410004u);
        // The record must exist exactly when saving failed, so the accepted case also proves that
        // no error was noted along the way.
        EXPECT_EQ(pRecord != nullptr, !c.bSaved) << run.handler.Dump();
        if (pRecord) {
            EXPECT_EQ(pRecord->message, "Signature creation returns a length of 17 which should not exceed 16.");
        }
    }
}

namespace {

// The claimed conformance of a written document, as its display name ("PDF 1.7", "PDF/A-2b").
std::string Claimed(std::string const& path, char const* szPassword = "")
{
    // Reads the claim with the library itself. An unreadable file gives a marker text, which makes
    // the comparison fail with a clear reason instead of leaving the caller's test through an
    // ASSERT.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pIn.get(), CTextString(U(szPassword).data()), false))
        return "<not opened>";
    PDF::CCompliance const compliance(document.GetClaimedCompliance());
    RUV::CBasicString<char> name;
    compliance.GetDisplayName(name, false);
    document.Close();
    return std::string(name.data(), name.size());
}

// plain.pdf claiming PDF/A of the part and conformance in its XMP.
std::string PdfA(int nPart, char const* szVersion)
{
    // The name depends on the part alone, so a second call for the same part with another version
    // would replace the first file.
    std::string const path = Out("pdfa-" + std::to_string(nPart) + ".pdf");
    // Writes the claim into the metadata and forces the version, and does nothing to make the
    // pages conform. That is enough here, since the signer's behaviour is judged by the claim.
    // pikepdf is kept from entering itself as editor, so the metadata gets no changes but these
    // two entries.
    std::string const script =
        "import pikepdf\npdf = pikepdf.open(" + ShellQuote(Fixture("plain.pdf")) +
        ")\nwith pdf.open_metadata(set_pikepdf_as_editor=False) as m:\n"
        "    m['pdfaid:part'] = '" + std::to_string(nPart) + "'\n    m['pdfaid:conformance'] = 'B'\n"
        "pdf.save(" + ShellQuote(path) + ", force_version='" + szVersion + "')\nprint('ok')\n";
    std::string const file = Out("make_pdfa.py");
    vorlex_test::WriteFile(file, script);
    std::string const out = RunCommand("/usr/bin/python3 " + ShellQuote(file) + " 2>&1");
    // An empty path signals failure, because a plain helper returning a string cannot use ASSERT;
    // the caller has to check it.
    return out == "ok\n" ? path : std::string();
}

} // namespace

TEST(PdfSigner, PdfAKeepsItsClaimUpToTheSizeLimit)
{
    NEED_PEERS();
    SKey const key;
    std::string const a2 = PdfA(2, "1.7");
    std::string const a1 = PdfA(1, "1.4");
    ASSERT_FALSE(a2.empty());
    ASSERT_FALSE(a1.empty());
    ASSERT_EQ(Claimed(a2), "PDF/A-2b");
    // The limit depends on the part. For part 2 it lies between rooms of 30000 and 40000 bytes,
    // for part 1 between 40000 and 65536, so 40000 costs one file its claim and not the other. A
    // dropped claim still yields a saved file, with one warning for each of the two handlers.
    struct {
        std::string input;
        uint64_t nRoom;
        char const* szClaim;
        std::size_t nWarnings;
    } const cases[] = {
        {a2, 30000, "PDF/A-2b", 0}, {a2, 40000, "PDF 1.7", 2}, {a1, 40000, "PDF/A-1b", 0}, {a1, 65536, "PDF 1.4", 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input + " " + std::to_string(c.nRoom));
        // The value is 16 bytes in each case and only the room varies, which shows that the
        // reserved size decides about the claim and not the length of the signature.
        RUV::CObjectPtr<SIG::CSession> const pSession(new CShortRoomSession(16, c.nRoom));
        SRun run;
        std::string const output = Out("pdfa-signed.pdf");
        Sign(c.input, output, run, [&](PDFSIGN::CSigner& s) {
            s.AddSignature(pSession, key.pConfig, PDFSIGN::TText(), nullptr);
        });
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(Claimed(output), c.szClaim);
        ASSERT_EQ(run.warnings.size(), c.nWarnings);
        for (SWarning const& w : run.warnings) {
            EXPECT_EQ(w.message, "PDF/A conformance removed due to size of signature.");
            EXPECT_EQ(w.nCategory, PDFSIGN::eWarningPdfARemoved);
        }
    }
    // A PDF/A-1b input keeps its version 1.4 under CAdES, and gets no extension.
    SKey const cades(SIG::eEtsiCadesDetached);
    SRun run;
    std::string const output = Out("pdfa1-cades.pdf");
    Sign(a1, output, run, Signature(cades));
    ASSERT_TRUE(run.bSaved) << run.handler.Dump();
    EXPECT_EQ(Inspect(output, "str(pdf.pdf_version), '/Extensions' in pdf.Root"), "('1.4', False)\n");
    // An invisible signature of a PDF/A-1 output has the blank layer as its appearance.
    EXPECT_EQ(Inspect(output, "bytes(field('Signature1').AP.N.read_bytes()), [float(x) for x in field('Signature1').AP.N.BBox], "
                              "'/Resources' in field('Signature1').AP.N"),
              "(b'% DSBlank\\n', [0.0, 0.0, 100.0, 100.0], False)\n");
    ExpectValid(output, 1);
    // Encrypting a PDF/A input drops the claim, with a warning before the signature.
    RUV::CObjectPtr<TVorlexPdf_Encryption> const pEncryption(
        new TVorlexPdf_Encryption(U("user").data(), U("owner").data(), -1));
    // The claim is lost to the encryption before the size of the signature matters, so there is
    // one warning, delivered twice, and its text names the encryption.
    SRun encrypted;
    std::string const locked = Out("pdfa-encrypted.pdf");
    Sign(a2, locked, encrypted, Signature(key), pEncryption);
    ASSERT_TRUE(encrypted.bSaved) << encrypted.handler.Dump();
    ASSERT_EQ(encrypted.warnings.size(), 2u);
    EXPECT_EQ(encrypted.warnings[0].message, "PDF/A conformance removed due to file encryption.");
    EXPECT_EQ(encrypted.warnings[0].nCategory, PDFSIGN::eWarningPdfARemoved);
    // The output is encrypted, so reading its claim needs the user password.
    EXPECT_EQ(Claimed(locked, "user"), "PDF 1.7");
}

TEST(PdfSigner, VersionsAndExtensionsByOperation)
{
    NEED_PEERS();
    SKey const pkcs7;
    SKey const cades(SIG::eEtsiCadesDetached);
    // A detached PKCS#7 signature or an empty field leaves version 1.4 alone, while CAdES raises
    // it to 1.7 with extension level 2. A 2.0 input needs no extension for the same signature,
    // because that version already covers it.
    struct {
        char const* szName;
        TSetUp setUp;
        char const* szExpected;
    } const cases[] = {
        {"pkcs7", Signature(pkcs7), "('1.4', False)"},
        {"cades", Signature(cades), "('1.7', 2)"},
        {"field", [](PDFSIGN::CSigner& s) { s.AddSignatureField(PDFSIGN::TText(), nullptr); }, "('1.4', False)"},
        {"pdf20", Signature(cades), "('2.0', False)"},
    };
    std::string const pdf20 = Out("plain20.pdf");
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c " +
                         ShellQuote("import pikepdf\npikepdf.open(" + ShellQuote(Fixture("plain.pdf")) + ").save(" +
                                    ShellQuote(pdf20) + ", force_version='2.0')\nprint('ok')") +
                         " 2>&1"),
              "ok\n");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        SRun run;
        std::string const output = Out(std::string("version-") + c.szName + ".pdf");
        // The input is picked by the name of the case; three cases share the plain file and one
        // starts from the 2.0 copy made above.
        Sign(std::string(c.szName) == "pdf20" ? pdf20 : Fixture("plain.pdf"), output, run, c.setUp);
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_EQ(Inspect(output, "str(pdf.pdf_version), int(pdf.Root.Extensions.ESIC.ExtensionLevel) if '/Extensions' in "
                                  "pdf.Root else False"),
                  std::string(c.szExpected) + "\n");
    }
}

TEST(PdfSigner, RemovalOfSignaturesWritesAFullCopy)
{
    NEED_PEERS();
    SKey const key;
    // Removing a signature means that the old revision cannot be kept, so a signed input, which
    // would otherwise be updated, is written anew here. The input's signature is a signed field,
    // so both settings must have the same effect on it.
    for (int32_t nRemoval : {PDFSIGN::eRemovalSigned, PDFSIGN::eRemovalAll}) {
        SCOPED_TRACE(nRemoval);
        SRun run;
        std::string const output = Out("removed-" + std::to_string(nRemoval) + ".pdf");
        Sign(Fixture("signed.pdf"), output, run, [&](PDFSIGN::CSigner& s) {
            s.SetSignatureRemovalSetting(nRemoval);
            s.AddSignature(key.pSession, key.pConfig, PDFSIGN::TText(), nullptr);
        });
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_FALSE(SamePrefix(Fixture("signed.pdf"), output));
        // Only the new signature is left to validate.
        ExpectValid(output, 1);
        EXPECT_EQ(QpdfCheck(output), 0);
    }
}

TEST(PdfSigner, ValidationInformationThatCannotBeAddedIsAWarning)
{
    NEED_PEERS();
    SKey const key;
    SRun run;
    std::string const output = Out("validation.pdf");
    Sign(Fixture("signed.pdf"), output, run, [&](PDFSIGN::CSigner& s) {
        // Asks for revocation data on a signature for which none can be had. This must not stop
        // the signing: the file is saved and the shortfall is reported as a warning.
        s.SetValidationInformationSetting(PDFSIGN::eValidationLatest);
        s.AddSignature(key.pSession, key.pConfig, PDFSIGN::TText(), nullptr);
    });
    ASSERT_TRUE(run.bSaved) << run.handler.Dump();
    ASSERT_EQ(run.warnings.size(), 2u);
    for (SWarning const& w : run.warnings) {
        EXPECT_EQ(w.nCategory, PDFSIGN::eWarningValidationInformation);
        EXPECT_FALSE(w.message.empty());
        // The quotation mark is taken as a sign that the context quotes a name, so the warning
        // tells which item was affected without this check fixing its wording.
        EXPECT_NE(w.context.find("'"), std::string::npos) << w.context;
    }
    ExpectValid(output, 2);
}

TEST(PdfSigner, EncryptedSignedInputKeepsItsEncryption)
{
    NEED_PEERS();
    SKey const key;
    RUV::CObjectPtr<TVorlexPdf_Encryption> const pEncryption(
        new TVorlexPdf_Encryption(U("user").data(), U("owner").data(), -1));
    std::string const first = Out("encrypted-signed.pdf");
    SRun run1;
    Sign(Fixture("plain.pdf"), first, run1, Signature(key), pEncryption);
    ASSERT_TRUE(run1.bSaved) << run1.handler.Dump();
    // Signed again without encryption: the update keeps it and says so.
    std::string const second = Out("encrypted-signed-twice.pdf");
    SRun run2;
    // The braces pass no encryption, and the last argument opens the encrypted input. Removing the
    // encryption would rewrite signed bytes, so the wish is ignored with a warning.
    Sign(first, second, run2, Signature(key), {}, "user");
    ASSERT_TRUE(run2.bSaved) << run2.handler.Dump();
    EXPECT_EQ(run2.password, "user");
    EXPECT_TRUE(SamePrefix(first, second));
    ASSERT_EQ(run2.warnings.size(), 2u);
    EXPECT_EQ(run2.warnings[0].message, "Encryption cannot be removed from signed input document.");
    EXPECT_EQ(run2.warnings[0].nCategory, PDFSIGN::eWarningEncryptionIgnored);
    EXPECT_EQ(RunCommand("qpdf --check --password=user " + ShellQuote(second) + " >/dev/null 2>&1; echo $?"), "0\n");
    // Written out here because PdfSig passes no password, and without it pdfsig could not read the
    // signatures.
    std::string const report =
        RunCommand("pdfsig -upw user -nssdir " + ShellQuote("sql:" + Fixture("nss")) + " " + ShellQuote(second) + " 2>&1");
    EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 2) << report;

    // A requested encryption is compared with the input's: the same one says nothing, any
    // change is ignored with its warning.
    struct {
        char const* szUser;
        char const* szOwner;
        int32_t nPermissions;
        char const* szWarning;
    } const cases[] = {
        {"user", "owner", -1, nullptr},
        {"user", "owner", 4, "Encryption permissions of signed input document cannot be changed."},
        {"other", "owner", -1, "User password of signed input document cannot be changed."},
        {"owner", "owner", -1, "User password of signed input document cannot be changed."},
        {"user", "other", -1, "Owner password of signed input document cannot be changed."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szUser) + " " + c.szOwner + " " + std::to_string(c.nPermissions));
        RUV::CObjectPtr<TVorlexPdf_Encryption> const pRequested(
            new TVorlexPdf_Encryption(U(c.szUser).data(), U(c.szOwner).data(), c.nPermissions));
        SRun run;
        std::string const output = Out("encrypted-request.pdf");
        // Each case starts from the same once-signed file, so the cases do not build on each other
        // and the one output name can be reused.
        Sign(first, output, run, Signature(key), pRequested, "user");
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_TRUE(SamePrefix(first, output));
        ASSERT_EQ(run.warnings.size(), c.szWarning ? 2u : 0u);
        if (c.szWarning) {
            EXPECT_EQ(run.warnings[0].message, c.szWarning);
        }
    }
}

namespace {

// The loopback time-stamp authority of the signature library's tests (tsp_peer.py): its
// keys made once, the server on a free port for the scope.
class CAuthority {
public:
    // Makes the keys, starts the server and waits for its port. Any failure on the way leaves the
    // port at 0, which the test has to check, as a constructor cannot report it through ASSERT.
    CAuthority()
    {
        std::string const peer = ShellQuote(vorlex_test::SourceRoot() + "/libsig/tests/tsp/tsp_peer.py");
        m_folder = vorlex_test::NewScratchFolder("signer-tsa");
        int status = 0;
        RunCommand("/usr/bin/python3 " + peer + " make " + ShellQuote(m_folder) + " 2>&1", &status);
        if (status != 0)
            return;
        std::string const portFile = m_folder + "/port";
        // Opened for writing although nothing is written: the pipe is the server's standard input
        // and stays open as long as this object lives. The output goes to a file, because popen
        // gives a pipe in one direction only.
        m_pPipe = popen(("/usr/bin/python3 " + peer + " serve " + ShellQuote(m_folder) + " " +
                         ShellQuote(m_folder + "/log") + " > " + ShellQuote(portFile) + " 2>/dev/null")
                            .c_str(),
                        "w");
        // Waits for a complete line, since the file may be read while it is being written and "54"
        // could be the start of "54321". 3000 rounds of at least 0.01 s give the server no less
        // than 30 seconds to start.
        for (int i = 0; i < 3000 && m_nPort == 0 && m_pPipe; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                RunCommand("sleep 0.01");
        }
    }
    // pclose closes the server's standard input and then waits for the process to end, so the
    // server must stop at end of input or the test would hang here.
    ~CAuthority()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }
    // A copy would hold the same pipe, and the second destructor would close it again.
    CAuthority(CAuthority const&) = delete;
    CAuthority& operator=(CAuthority const&) = delete;

    int Port() const { return m_nPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort) + "/tsa"; }
    std::string File(char const* szName) const { return m_folder + "/" + szName; }

private:
    FILE* m_pPipe = nullptr;
    std::string m_folder;
    int m_nPort = 0;
};

} // namespace

TEST(PdfSigner, DocumentTimeStampFromALoopbackAuthority)
{
    NEED_PEERS();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    RUV::CObjectPtr<SIG::BuiltIn::CSession> const pBuiltIn(new SIG::BuiltIn::CSession());
    ASSERT_TRUE(pBuiltIn->SetTimestampUrl(authority.Url().c_str()));
    // The address is set on the built-in type, while the signer takes the base interface; both
    // pointers refer to the same session, so the setting is in force during the signing.
    RUV::CObjectPtr<SIG::CSession> const pSession(pBuiltIn.get());
    RUV::CObjectPtr<SIG::CTimestampConfiguration> const pConfig(new SIG::BuiltIn::CTimestampConfiguration());
    // A signed document gets the time-stamp in an update; the signature stays valid.
    SRun run;
    std::string const output = Out("timestamped.pdf");
    Sign(Fixture("signed.pdf"), output, run,
         [&](PDFSIGN::CSigner& s) { s.AddTimestamp(pSession, pConfig, PDFSIGN::TText(), nullptr); });
    ASSERT_TRUE(run.bSaved) << run.handler.Dump();
    EXPECT_TRUE(SamePrefix(Fixture("signed.pdf"), output));
    EXPECT_EQ(QpdfCheck(output), 0);
    // A document time-stamp has no /M, because its time is inside the token, and its V is 0. It
    // needs extension level 1, where a CAdES signature needs 2.
    EXPECT_EQ(Inspect(output, "str(field('Signature1').V.Type), str(field('Signature1').V.SubFilter), "
                              "int(field('Signature1').V.V), '/M' in field('Signature1').V, "
                              "str(pdf.Root.Version), int(pdf.Root.Extensions.ESIC.ExtensionLevel)"),
              "('/DocTimeStamp', '/ETSI.RFC3161', 0, False, '/1.7', 1)\n");
    std::string const report = PdfSig(output);
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    // At least one is asked for, the input's own signature. The time-stamp is left to openssl
    // below, so this check does not depend on how pdfsig counts it.
    EXPECT_GE(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
    // openssl ts checks the token over the signed bytes.
    std::string const folder = vorlex_test::NewScratchFolder("signer-ts");
    // Cuts out the signed bytes and the value by the same ByteRange arithmetic as OpensslVerify,
    // but the value here is a time-stamp token and goes to another openssl command.
    std::string const script =
        "import pikepdf\npdf = pikepdf.open(" + ShellQuote(output) +
        ")\nsig = [f for f in pdf.Root.AcroForm.Fields if str(f.get('/T','')) == 'Signature1'][0].V\n"
        "r = [int(x) for x in sig.ByteRange]\ndata = open(" + ShellQuote(output) + ", 'rb').read()\nopen(" +
        ShellQuote(folder + "/content") + ", 'wb').write(data[r[0]:r[0]+r[1]] + data[r[2]:r[2]+r[3]])\nopen(" +
        ShellQuote(folder + "/token.der") + ", 'wb').write(bytes(sig.Contents))\n";
    vorlex_test::WriteFile(folder + "/cut.py", script);
    RunCommand("/usr/bin/python3 " + ShellQuote(folder + "/cut.py") + " 2>&1");
    // -token_in says that the file holds a bare token and not a whole response of the authority.
    // The authority's certificate is passed as untrusted, so it is accepted only through its chain
    // to the root.
    std::string const verdict =
        RunCommand("openssl ts -verify -data " + ShellQuote(folder + "/content") + " -in " +
                   ShellQuote(folder + "/token.der") + " -token_in -CAfile " + ShellQuote(authority.File("root.pem")) +
                   " -untrusted " + ShellQuote(authority.File("tsa.pem")) + " 2>&1");
    EXPECT_NE(verdict.find("Verification: OK"), std::string::npos) << verdict;
}

TEST(PdfSigner, MissingAppearancesAreMadeInAFullCopy)
{
    NEED_PEERS();
    SKey const key;
    SRun run;
    std::string const output = Out("appearances.pdf");
    Sign(Fixture("needappearances.pdf"), output, run, Signature(key));
    ASSERT_TRUE(run.bSaved) << run.handler.Dump();
    ExpectValid(output, 1);
    EXPECT_EQ(QpdfCheck(output), 0);
    // The field got a normal appearance, the zero-size field and the link none, and the form
    // no longer asks for appearances.
    EXPECT_EQ(Inspect(output, "'/N' in field('Name').get('/AP', {}), '/AP' in field('Zero'), "
                              "'/AP' in pdf.pages[0].Annots[2], '/NeedAppearances' in pdf.Root.AcroForm"),
              "(True, False, False, False)\n");
    // Draws the page as text, which shows that the new appearance really paints the field's value
    // and is not just an empty entry.
    EXPECT_NE(RunCommand("mutool draw -F txt " + ShellQuote(output) + " 1 2>/dev/null").find("Alice"), std::string::npos);
}

TEST(PdfSignerDss, ValidationInformationForTheLatestOrAllSignatures)
{
    NEED_PEERS();
    SKey const key;
    // Two signatures, then a prepared one after them.
    std::string const once = Out("vi-once.pdf");
    std::string const twice = Out("vi-twice.pdf");
    std::string const prepared = Out("vi-prepared.pdf");
    SRun r1, r2, r3;
    Sign(Fixture("plain.pdf"), once, r1, Signature(key));
    Sign(once, twice, r2, Signature(key));
    // The prepared value comes after the two finished signatures and has nothing in it to
    // validate. It makes the search for the latest signature pass over a newer but empty one.
    Sign(twice, prepared, r3, [&](PDFSIGN::CSigner& s) {
        s.AddPreparedSignature(key.pSession, key.pConfig, PDFSIGN::TText(), nullptr);
    });
    ASSERT_TRUE(r1.bSaved && r2.bSaved && r3.bSaved) << r3.handler.Dump();
    // The setting decides how many finished signatures are handled: none, the second one, or both.
    // The prepared one is left out even under the setting for all, so the highest count is 2 and
    // not 3.
    struct {
        int32_t nSetting;
        int nCalls;
    } const cases[] = {{PDFSIGN::eValidationNone, 0}, {PDFSIGN::eValidationLatest, 1}, {PDFSIGN::eValidationAll, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.nSetting);
        // The typed pointer is kept beside the base one to read the call counter after saving.
        RUV::CObjectPtr<CShortRoomSession> const pFake(new CShortRoomSession(16, 64));
        pFake->m_bAddsToStore = true;
        RUV::CObjectPtr<SIG::CSession> const pSession(pFake.get());
        SRun run;
        std::string const output = Out("vi-" + std::to_string(c.nSetting) + ".pdf");
        Sign(prepared, output, run, [&](PDFSIGN::CSigner& s) {
            s.SetValidationInformationSetting(c.nSetting);
            s.AddSignature(pSession, key.pConfig, PDFSIGN::TText(), nullptr);
        });
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_TRUE(run.warnings.empty());
        EXPECT_EQ(pFake->m_nValidationCalls, c.nCalls);
        // The store is part of the appended update, so the signatures that it describes are not
        // disturbed.
        EXPECT_TRUE(SamePrefix(prepared, output));
        EXPECT_EQ(QpdfCheck(output), 0);
        // The store is an indirect dictionary whose arrays hold Flate streams.
        EXPECT_EQ(Inspect(output, "pdf.Root.DSS.is_indirect, [bytes(x.read_bytes()) for x in pdf.Root.DSS.Certs], "
                                  "len(pdf.Root.DSS.get('/OCSPs', [])), str(pdf.Root.DSS.Certs[0].Filter), "
                                  "'/CRLs' in pdf.Root.DSS, '/Type' in pdf.Root.DSS"),
                  "(True, [b'certificate of the preparation'], " + std::to_string(c.nCalls) +
                      ", '/FlateDecode', False, False)\n");
        // A second reader has to find the certificate array as well, so the result does not rest
        // on pikepdf alone.
        std::string const shown = RunCommand("mutool show " + ShellQuote(output) + " trailer/Root/DSS 2>&1");
        EXPECT_NE(shown.find("/Certs"), std::string::npos) << shown;
    }
}

namespace {

// The loopback OCSP responder and CRL server of the revocation tests, with their three-level
// chain; stopped (stdin closed) when the test ends.
struct SRevocationPeer {
    FILE* pPipe = nullptr;
    std::string folder;
    // Empty when the servers are running; otherwise the reason for the skip. It must be checked
    // before the folder is used.
    std::string why;

    SRevocationPeer()
    {
        int status = 0;
        // Tries the imports first, so that an incomplete Python installation is reported as a need
        // and not as a server that failed to start.
        RunCommand("/usr/bin/python3 -c 'import cryptography.x509.ocsp, asn1crypto, pikepdf' 2>&1", &status);
        if (status != 0 || !vorlex_test::HaveTool("openssl")) {
            why = "needs openssl and /usr/bin/python3 with cryptography, asn1crypto and pikepdf";
            return;
        }
        std::string const base = vorlex_test::NewScratchFolder("vi-peer");
        folder = base + "/fixtures";
        std::string const portFile = base + "/port";
        std::string const command = "/usr/bin/python3 " +
                                    ShellQuote(vorlex_test::SourceRoot() + "/libsig/tests/sign/prep_peer.py") +
                                    " serve " + ShellQuote(folder) + " " + ShellQuote(base + "/requests.log") +
                                    " > " + ShellQuote(portFile) + " 2>" + ShellQuote(base + "/stderr");
        // The pipe is the server's standard input and serves as its lifeline; its two output
        // channels go to files that the loop below can poll.
        pPipe = popen(command.c_str(), "w");
        // Up to 6000 rounds of 10 ms, so about a minute. "ready" is looked for first and ends the
        // wait with success; any text on standard error ends it early as a failure, since waiting
        // longer would not help.
        for (int i = 0; i < 6000; ++i) {
            if (vorlex_test::ReadFile(portFile).find("ready") != std::string::npos)
                return;
            if (!vorlex_test::ReadFile(base + "/stderr").empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        why = "prep_peer.py did not start: " + vorlex_test::ReadFile(base + "/stderr");
    }
    ~SRevocationPeer()
    {
        // Null when the imports failed and no server was started.
        if (pPipe)
            pclose(pPipe);
    }
};

} // namespace

TEST(PdfSignerDss, ValidationInformationFromTheLoopbackServersPassesOpenssl)
{
    NEED_PEERS();
    SRevocationPeer const peer;
    if (!peer.why.empty())
        GTEST_SKIP() << peer.why;
    // The leaf has OCSP and CRL addresses (OCSP answers expected); crlonly has a CRL address only.
    struct {
        char const* szSigner;
        bool bOcsp;
        bool bCrl;
    } const cases[] = {{"leaf", true, false}, {"crlonly", false, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szSigner);
        RUV::CObjectPtr<SIG::BuiltIn::CSession> const pBuiltIn(new SIG::BuiltIn::CSession());
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(
            new RUV::CFileStream((peer.folder + "/" + c.szSigner + ".p12").c_str(), RUV::CFileStream::eRead));
        RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
            pBuiltIn->CreateSignatureFromCertificate(pP12, U("secret").data());
        ASSERT_TRUE(pConfig);
        RUV::CObjectPtr<SIG::CSession> const pSession(pBuiltIn.get());
        std::string const output = Out(std::string("vi-loopback-") + c.szSigner + ".pdf");
        SRun run;
        Sign(Fixture("plain.pdf"), output, run, [&](PDFSIGN::CSigner& s) {
            // The input has no signature yet, so the setting applies to the one being made: its
            // revocation data must be in the store of the file that is written.
            s.SetValidationInformationSetting(PDFSIGN::eValidationLatest);
            s.AddSignature(pSession, pConfig, PDFSIGN::TText(), nullptr);
        });
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_TRUE(run.warnings.empty()) << (run.warnings.empty() ? "" : run.warnings[0].message);
        EXPECT_EQ(QpdfCheck(output), 0);
        std::string const report = PdfSig(output);
        // Asks for a valid signature but not for a trusted certificate as ExpectValid does,
        // because this chain ends in a root of its own.
        EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << report;

        // Every OCSP answer and CRL of the store, written out for openssl.
        std::string const dump = vorlex_test::NewScratchFolder(std::string("vi-dump-") + c.szSigner);
        int status = 0;
        // The script stands in single quotes for the shell and uses double quotes inside, so it
        // arrives unchanged; the two paths are passed as arguments. It writes each item to a
        // numbered file and prints the two counts, which drive the loops below.
        std::string const counts = RunCommand(
            "/usr/bin/python3 -c 'import pikepdf,sys\n"
            "d=pikepdf.open(sys.argv[1]).Root.DSS\n"
            "o=list(d.get(\"/OCSPs\",[]));c=list(d.get(\"/CRLs\",[]))\n"
            "[open(sys.argv[2]+\"/o%d.der\"%i,\"wb\").write(bytes(x.read_bytes())) for i,x in enumerate(o)]\n"
            "[open(sys.argv[2]+\"/c%d.der\"%i,\"wb\").write(bytes(x.read_bytes())) for i,x in enumerate(c)]\n"
            "print(len(o),len(c))' " +
                ShellQuote(output) + " " + ShellQuote(dump) + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << counts;
        int nOcsp = 0, nCrl = 0;
        // Standard error is mixed into the text, so a Python message ahead of the numbers makes
        // the scan fail and shows up in the output.
        ASSERT_EQ(std::sscanf(counts.c_str(), "%d %d", &nOcsp, &nCrl), 2) << counts;
        // Only the kind that the certificate offers is demanded. Items of the other kind are
        // allowed, and whatever is there gets verified below.
        if (c.bOcsp) {
            EXPECT_GE(nOcsp, 1) << counts;
        }
        if (c.bCrl) {
            EXPECT_GE(nCrl, 1) << counts;
        }
        std::string const root = ShellQuote(peer.folder + "/root.pem");
        std::string const chain = ShellQuote(peer.folder + "/chain.pem");
        for (int i = 0; i < nOcsp; ++i) {
            std::string const f = ShellQuote(dump + "/o" + std::to_string(i) + ".der");
            // Reads the stored answer from the file without contacting a responder. The chain file
            // supplies the certificates from which openssl can find the one that signed the
            // answer.
            std::string const out = RunCommand("openssl ocsp -respin " + f + " -verify_other " + chain + " -CAfile " +
                                                   root + " -resp_text 2>&1",
                                               &status);
            EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
        }
        for (int i = 0; i < nCrl; ++i) {
            std::string const f = ShellQuote(dump + "/c" + std::to_string(i) + ".der");
            // The issuer of a CRL is inter or root: one of the two verifies it.
            std::string const out = RunCommand("for ca in " + chain + " " + root + "; do openssl crl -inform DER -in " + f +
                                                   " -noout -verify -CAfile $ca 2>&1; done",
                                               &status);
            EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
        }
    }
}

// A signed input whose cross-reference data had to be repaired gets an update that stands
// on its own: the input's bytes kept, a section that lists every object where the repair
// found it and names no damaged section behind it. The output opens without repair and
// passes qpdf and pdfsig.
TEST(PdfSigner, RepairedSignedInputGetsACompleteSection)
{
    NEED_PEERS();
    SKey const key;
    struct {
        char const* szName;
        vorlex_test::TDamage damage;
    } const cases[] = {
        {"open-trailer", vorlex_test::TDamage::eOpenTrailer},
        {"misplaced-entry", vorlex_test::TDamage::eMisplacedEntry},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const input = Out(std::string("repaired-") + c.szName + ".pdf");
        // The damage is in the cross-reference data, so opening the file succeeds only after a
        // repair, and Sign asserts that it does open.
        vorlex_test::WriteFile(input, vorlex_test::DamagedPdf(c.damage, true));
        std::string const output = Out(std::string("repaired-") + c.szName + "-signed.pdf");
        SRun run;
        Sign(input, output, run, Signature(key));
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        EXPECT_TRUE(SamePrefix(input, output));
        // Cuts off the input's bytes, so the counts below concern the appended part alone; the
        // input may hold cross-reference sections of its own.
        std::string const update = vorlex_test::ReadFile(output).substr(vorlex_test::ReadFile(input).size());
        // A link to the older section would lead the next reader back to the damaged data.
        EXPECT_EQ(Count(update, "/Prev"), 0) << update;
        // A table that starts with object 0 is one that lists the objects from the beginning, and
        // not just the changed ones, as an ordinary update would do.
        EXPECT_EQ(Count(update, "\nxref\n0 "), 1) << update;

        vorlex_test::CRecordingHandler handler;
        PDF::CDocument again(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(again.Open(pIn.get(), CTextString(), false)) << handler.Dump();
        EXPECT_EQ(again.GetPageCount(), 1);
        // This is the heart of the check: opening alone proves little, since the damaged input
        // could be opened too, by repairing it.
        EXPECT_FALSE(again.GetFile()->IsRecovered()) << handler.Dump();
        again.Close();

        std::string report;
        EXPECT_EQ(QpdfCheck(output, &report), 0) << report;
        ExpectValid(output, 1);
        // The page content must have survived, which shows that the new table leads to the object
        // where the repair found it.
        EXPECT_EQ(Inspect(output, "pdf.pages[0].Contents.read_bytes().decode(), int(pdf.Root.AcroForm.SigFlags)"),
                  std::string("('") + vorlex_test::DamagedPdfContent() + "', 3)\n");
    }
}
