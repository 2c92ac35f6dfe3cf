// The published attacks on PDF signatures, made at test time on documents that the SDK
// signed or certified itself (P 1, 2 and 3) through the C API: incremental saving (a new
// page, a new content), a trailer that swaps in a catalog hidden in the signed revision
// (shadow attack: hide and replace), a PyMuPDF form fill and changes of what a field is,
// bytes after the last %%EOF, and a signature dictionary written again without its value.
// Each is judged through the C API (the verdict, its message, the finding on the revision
// each signature covers, IsLatest, IsFullRevisionCovered) and against pdfsig's "Total
// document signed" where pdfsig lists the signature. Inputs: a pikepdf file with a
// cross-reference table, one with object and cross-reference streams, a pdfTeX manual.
#include "vorlex_sdk.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string Script()
{
    return vorlex_test::SourceDir() + "/signature_attacks.py";
}

std::string const& Inputs()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("signature-attacks");
        int status = 0;
        std::string const out =
            RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " inputs " + ShellQuote(folder) + " 2>&1",
                       &status);
        if (status != 0)
            std::fprintf(stderr, "inputs failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

bool HavePeers()
{
    int status = 0;
    RunCommand(vorlex_test::Python() + " -c 'import pikepdf, fitz, cryptography' 2>/dev/null", &status);
    return status == 0 && vorlex_test::HaveTool("pdfsig") && vorlex_test::HaveTool("certutil");
}

#define REQUIRE_INPUTS()                                                                                     \
    do {                                                                                                     \
        if (!HavePeers())                                                                                    \
            GTEST_SKIP() << "needs pdfsig, certutil and /usr/bin/python3 with pikepdf, fitz and cryptography"; \
        ASSERT_FALSE(Inputs().empty());                                                                      \
    } while (0)

bool Exists(std::string const& path)
{
    std::FILE* const f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

struct SDocument {
    TVorlexSys_StreamDescriptor desc{};
    bool bOpen = false;
    TVorlexPdf_Document* p = nullptr;
    explicit SDocument(std::string const& path)
    {
        bOpen = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1) != 0;
        if (bOpen)
            p = VorlexPdf_Document_OpenA(&desc, nullptr);
    }
    ~SDocument()
    {
        if (p)
            VorlexPdf_Document_Close(p);
        if (bOpen)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
    SDocument(SDocument const&) = delete;
    SDocument& operator=(SDocument const&) = delete;
};

// Signs (permissions 0) or certifies (1, 2, 3) the input with the test key into the output.
bool SignWithTheSdk(std::string const& in, std::string const& out, int nPermissions)
{
    SDocument input(in);
    if (!input.p)
        return false;
    auto* const pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexSys_StreamDescriptor key{};
    if (!pProvider || !VorlexSys_PathStreamDescriptor_CreateA(&key, (Inputs() + "/signer.p12").c_str(), 1))
        return false;
    auto* const pConfiguration = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &key,
                                                                                                      "secret");
    VorlexSys_PathStreamDescriptor_Close(&key);
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    TVorlexSys_StreamDescriptor output{};
    bool bOk = pConfiguration && pSigner && VorlexSys_PathStreamDescriptor_CreateA(&output, out.c_str(), 0);
    if (bOk) {
        TVorlexPdf_Document* pResult = nullptr;
        if (nPermissions == 0) {
            pResult = VorlexSign_Signer_Sign(pSigner, input.p, (TVorlexSign_SignatureConfiguration*)pConfiguration,
                                             &output, nullptr);
        } else {
            TVorlexSign_MdpPermissionOptions* const pPermissions =
                VorlexSign_MdpPermissionOptions_New(static_cast<TVorlexPdf_MdpPermissions>(nPermissions));
            pResult = VorlexSign_Signer_Certify(pSigner, input.p, (TVorlexSign_SignatureConfiguration*)pConfiguration,
                                                &output, pPermissions, nullptr);
            Vorlex_Release(pPermissions);
        }
        bOk = pResult != nullptr;
        if (pResult)
            VorlexPdf_Document_Close(pResult);
        VorlexSys_PathStreamDescriptor_Close(&output);
    }
    if (pSigner)
        Vorlex_Release(pSigner);
    if (pConfiguration)
        Vorlex_Release(pConfiguration);
    // Closing the provider gives back its reference.
    VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pProvider);
    return bOk;
}

// What the C API says of the one signature of a file.
struct SVerdict {
    int nIndication = 0;
    int nSub = 0;
    std::string message;  // the verdict's
    std::string revision; // the finding "The signature covers revision ..."
    int bLatest = -1;
    int bFull = -1;
    int nCount = 0;
    // Of every result, the latest signature's first: valid, and covering the file as it is.
    std::vector<bool> validAndLatest;
    std::vector<int> indications;
    // Every finding of every signature, in the order given.
    std::vector<std::string> findings;
    // Of every result in signing order: its field's name, verdict and coverage.
    struct SResult {
        std::string name;
        int nIndication = 0;
        int nSub = 0;
        std::string message;
        int bFull = -1;
    };
    std::vector<SResult> results;
    bool ValidAndLatest() const { return nIndication == 1 && bLatest == 1 && bFull == 1; }
    // The result of the signature in the named field, null when there is none.
    SResult const* Of(std::string const& name) const
    {
        for (SResult const& r : results)
            if (r.name == name)
                return &r;
        return nullptr;
    }
    bool Found(std::string const& text) const
    {
        return std::find(findings.begin(), findings.end(), text) != findings.end();
    }
};

void OnConstraint(void* pContext, const char* szMessage, TVorlexSignatureValidation_Indication,
                  TVorlexSignatureValidation_SubIndication, TVorlexPdf_SignedSignatureField* pSignature,
                  const char* szDataPart)
{
    auto* const pVerdict = static_cast<SVerdict*>(pContext);
    if (szMessage)
        pVerdict->findings.emplace_back(szMessage);
    if (szMessage && (!szDataPart || !*szDataPart) &&
        std::strncmp(szMessage, "The signature covers revision ", 30) == 0)
        pVerdict->revision = szMessage;
    if (pSignature)
        Vorlex_Release(pSignature);
}

SVerdict Verify(std::string const& path)
{
    SVerdict verdict;
    SDocument document(path);
    EXPECT_TRUE(document.p) << path;
    if (!document.p)
        return verdict;
    TVorlexSignatureValidation_CustomTrustList* const pTrust = VorlexSignatureValidation_CustomTrustList_New();
    TVorlexSys_StreamDescriptor ca{};
    EXPECT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&ca, (Inputs() + "/ca.crt").c_str(), 1));
    EXPECT_TRUE(VorlexSignatureValidation_CustomTrustList_AddCertificates(pTrust, &ca));
    VorlexSys_PathStreamDescriptor_Close(&ca);
    TVorlexSignatureValidationProfiles_Default* const pProfile = VorlexSignatureValidationProfiles_Default_New();
    EXPECT_TRUE(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(
        (TVorlexSignatureValidationProfiles_Profile*)pProfile, pTrust));
    TVorlexSignatureValidation_Validator* const pValidator = VorlexSignatureValidation_Validator_New();
    VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, &verdict, OnConstraint);
    TVorlexSignatureValidation_ValidationResults* const pResults = VorlexSignatureValidation_Validator_Validate(
        pValidator, document.p, (TVorlexSignatureValidationProfiles_Profile*)pProfile,
        eVorlexSignatureValidation_SignatureSelector_All);
    EXPECT_TRUE(pResults);
    verdict.nCount = pResults ? VorlexSignatureValidation_ValidationResults_GetCount(pResults) : 0;
    for (int i = verdict.nCount - 1; i >= 0; --i) {
        // The last one read is result 0, the first signature's when there is one.
        verdict.bLatest = verdict.bFull = -1;
        TVorlexSignatureValidation_ValidationResult* const pResult =
            VorlexSignatureValidation_ValidationResults_Get(pResults, i);
        TVorlexSignatureValidation_SignatureContent* const pContent =
            VorlexSignatureValidation_ValidationResult_GetSignatureContent(pResult);
        TVorlexSignatureValidation_ConstraintResult* const pValidity =
            VorlexSignatureValidation_SignatureContent_GetValidity(pContent);
        verdict.nIndication = VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity);
        verdict.nSub = VorlexSignatureValidation_ConstraintResult_GetSubIndication(pValidity);
        char sz[2048] = {};
        VorlexSignatureValidation_ConstraintResult_GetMessageA(pValidity, sz, sizeof sz);
        verdict.message = sz;
        TVorlexPdf_SignedSignatureField* const pField =
            VorlexSignatureValidation_ValidationResult_GetSignatureField(pResult);
        TVorlexPdf_Revision* const pRevision = VorlexPdf_SignedSignatureField_GetRevision(pField);
        verdict.bLatest = VorlexPdf_Revision_IsLatest(pRevision);
        verdict.bFull = VorlexPdf_SignedSignatureField_IsFullRevisionCovered(pField);
        verdict.validAndLatest.insert(verdict.validAndLatest.begin(), verdict.ValidAndLatest());
        verdict.indications.insert(verdict.indications.begin(), verdict.nIndication);
        SVerdict::SResult result;
        char szName[256] = {};
        if (pField && VorlexPdf_SignatureField_GetFieldNameA((TVorlexPdf_SignatureField*)pField, szName, sizeof szName))
            result.name = szName;
        result.nIndication = verdict.nIndication;
        result.nSub = verdict.nSub;
        result.message = verdict.message;
        result.bFull = verdict.bFull;
        verdict.results.insert(verdict.results.begin(), result);
        if (pRevision)
            Vorlex_Release(pRevision);
        Vorlex_Release(pField);
        Vorlex_Release(pValidity);
        Vorlex_Release(pContent);
        Vorlex_Release(pResult);
    }
    if (pResults)
        Vorlex_Release(pResults);
    Vorlex_Release(pValidator);
    Vorlex_Release(pProfile);
    Vorlex_Release(pTrust);
    return verdict;
}

// pdfsig of the file's first signature: "" when it lists none, else its validation line
// and whether it says the whole document is signed.
struct SPeer {
    std::string validation;
    bool bTotal = false;
};

SPeer PdfSig(std::string const& path)
{
    SPeer peer;
    std::istringstream in(RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + Inputs() + "/nss") + " " +
                                     ShellQuote(path) + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  - Signature Validation: ", 0) == 0 && peer.validation.empty())
            peer.validation = line.substr(26);
        else if (line == "  - Total document signed")
            peer.bTotal = true;
        else if (line.rfind("Signature #2", 0) == 0)
            break;
    }
    return peer;
}

constexpr char kForbidden[] =
    "The document was changed after its certification in a way that the certification does not permit: ";

struct SAttack {
    char const* szKind;
    // What the certification's verdict (and the note of every signature) names.
    char const* szFinding;
    // Permitted under form filling (P 2 and 3).
    bool bFill;
};

SAttack const c_attacks[] = {
    {"swap", "the document catalog was replaced", false},
    {"swap_info", "the document catalog was replaced", false},
    {"swap_catalog", "the document catalog was replaced", false},
    {"page", "page 1 was replaced", false},
    {"content", "the content of page 1 was changed", false},
    {"fill", "the form field 'Text1' was changed (", true},
    {"fieldtype", "/FT", false},
    {"flags", "the form field 'Text1' was changed (/Ff)", false},
    {"trailing", "data was appended after the end of the file's last revision", false},
    {"sig_missing", "The signature dictionary was changed after signing (/Contents).", false},
    {"sig_null", "The signature dictionary was changed after signing (/Contents).", false},
    {"sig_empty", "The signature dictionary was changed after signing (/Contents).", false},
    {"sig_zeros", "The signature dictionary was changed after signing (/Contents).", false},
};

bool Contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

class SignatureAttacks : public ::testing::TestWithParam<char const*> {};

TEST_P(SignatureAttacks, NeverValidAndLatest)
{
    REQUIRE_INPUTS();
    std::string const input = Inputs() + "/" + GetParam() + ".pdf";
    if (!Exists(input))
        GTEST_SKIP() << input << " is missing (texlive-latex-base-doc)";
    std::string kinds;
    for (SAttack const& a : c_attacks)
        kinds += std::string(kinds.empty() ? "" : ",") + a.szKind;
    for (int nPermissions : {0, 1, 2, 3}) {
        std::string const mode = nPermissions ? "certified" + std::to_string(nPermissions) : "signed";
        SCOPED_TRACE(std::string(GetParam()) + " " + mode);
        std::string const folder = Inputs() + "/" + GetParam() + "-" + mode;
        std::string const signedFile = folder + ".pdf";
        ASSERT_TRUE(SignWithTheSdk(input, signedFile, nPermissions)) << signedFile;
        RunCommand("mkdir -p " + ShellQuote(folder));
        int status = 0;
        std::string const out = RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " attacks " +
                                               ShellQuote(signedFile) + " " + ShellQuote(folder) + " " + kinds +
                                               " 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;

        // As signed: valid, the latest revision, covered whole; pdfsig agrees.
        SVerdict const plain = Verify(signedFile);
        EXPECT_TRUE(plain.ValidAndLatest()) << plain.message;
        EXPECT_EQ(plain.revision, "");
        SPeer const plainPeer = PdfSig(signedFile);
        EXPECT_EQ(plainPeer.validation, "Signature is Valid.");
        EXPECT_TRUE(plainPeer.bTotal);

        for (SAttack const& a : c_attacks) {
            SCOPED_TRACE(a.szKind);
            std::string const path = folder + "/" + a.szKind + ".pdf";
            SVerdict const v = Verify(path);
            ASSERT_EQ(v.nCount, 1);
            // What a viewer shows now is not what was signed: never valid and latest.
            EXPECT_FALSE(v.ValidAndLatest()) << v.message;
            bool const bSignatureDictionary = std::strncmp(a.szKind, "sig_", 4) == 0;
            bool const bPermitted = nPermissions == 0 ? !bSignatureDictionary : a.bFill && nPermissions >= 2;
            EXPECT_EQ(v.nIndication, bPermitted ? 1 : 2) << v.message;
            if (!bPermitted) {
                EXPECT_EQ(v.nSub, 4) << v.message;
                if (bSignatureDictionary) {
                    EXPECT_EQ(v.message, a.szFinding);
                } else {
                    EXPECT_EQ(v.message.rfind(kForbidden, 0), 0u) << v.message;
                    EXPECT_TRUE(Contains(v.message, a.szFinding)) << v.message;
                }
            }
            // Every signature says which revision it covers and what came after it.
            if (std::strcmp(a.szKind, "trailing") == 0) {
                EXPECT_EQ(v.revision, "The signature covers revision 1 of 1; the file has data after it that no "
                                      "revision holds.");
                EXPECT_EQ(v.bLatest, 0);
                EXPECT_EQ(v.bFull, 1);
            } else {
                // Each attack is one update.
                char const kNote[] = "The signature covers revision 1 of 2; the document was changed after it: ";
                EXPECT_EQ(v.revision.rfind(kNote, 0), 0u) << v.revision;
                if (!bSignatureDictionary) {
                    EXPECT_TRUE(Contains(v.revision, a.szFinding)) << v.revision;
                }
                EXPECT_EQ(v.bLatest, 0);
            }
            if (std::strcmp(a.szKind, "fill") == 0) {
                // PyMuPDF writes the value, its appearance and the text style together.
                for (char const* szKey : {"/V", "/AP", "/DA"})
                    EXPECT_TRUE(Contains(v.revision, szKey)) << v.revision;
            }
            // pdfsig, where it lists the signature: what it calls the whole document signed
            // we call latest, and what it calls not the whole document we never call so.
            SPeer const peer = PdfSig(path);
            if (!peer.validation.empty()) {
                EXPECT_FALSE(peer.bTotal) << path;
                EXPECT_EQ(peer.bTotal, v.bLatest == 1 && v.bFull == 1) << path;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SignatureAttacks, ::testing::Values("table", "stream", "tex"));

// Universal signature forgery: a signature field added later whose dictionary no signer
// made (no byte range, an empty one, no value, a null or empty value) is never valid, and
// the real signature before it no longer covers the file.
TEST(SignatureAttacks, ForgedSignatureDictionaries)
{
    REQUIRE_INPUTS();
    std::string const signedFile = Inputs() + "/forged-signed.pdf";
    ASSERT_TRUE(SignWithTheSdk(Inputs() + "/table.pdf", signedFile, 0));
    std::string const folder = Inputs() + "/forged";
    RunCommand("mkdir -p " + ShellQuote(folder));
    char const* const kinds[] = {"usf_nobytes", "usf_zerobytes", "usf_nocontents", "usf_nullcontents",
                                 "usf_emptycontents"};
    std::string list;
    for (char const* szKind : kinds)
        list += std::string(list.empty() ? "" : ",") + szKind;
    int status = 0;
    std::string const out = RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " attacks " +
                                           ShellQuote(signedFile) + " " + ShellQuote(folder) + " " + list + " 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << out;
    for (char const* szKind : kinds) {
        SCOPED_TRACE(szKind);
        SVerdict const v = Verify(folder + "/" + szKind + ".pdf");
        ASSERT_EQ(v.nCount, 2);
        ASSERT_EQ(v.validAndLatest.size(), 2u);
        EXPECT_FALSE(v.validAndLatest[0]);
        EXPECT_FALSE(v.validAndLatest[1]);
        // One valid (the SDK's, for its revision, which is not the latest), one not.
        EXPECT_EQ(std::count(v.indications.begin(), v.indications.end(), 1), 1);
        EXPECT_TRUE(Contains(v.revision, "; the document was changed after it: the signature field 'Forged' was "
                                         "added"))
            << v.revision;
    }
}

// Signs or certifies an input at every level into INPUTS/NAME-MODE.pdf and makes the attacks
// of the list on it into INPUTS/NAME-MODE/; the signed file's path, empty on failure.
std::string SignedWithAttacks(std::string const& name, int nPermissions, std::string const& kinds)
{
    std::string const mode = nPermissions ? "certified" + std::to_string(nPermissions) : "signed";
    std::string const folder = Inputs() + "/" + name + "-" + mode;
    std::string const signedFile = folder + ".pdf";
    if (!Exists(signedFile) && !SignWithTheSdk(Inputs() + "/" + name + ".pdf", signedFile, nPermissions))
        return std::string();
    RunCommand("mkdir -p " + ShellQuote(folder));
    int status = 0;
    std::string const out = RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " attacks " +
                                           ShellQuote(signedFile) + " " + ShellQuote(folder) + " " + kinds + " 2>&1",
                                       &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0 ? folder : std::string();
}

// No finding names a bare object number: fields, pages and catalog entries are named.
bool NamesAnObjectNumber(std::vector<std::string> const& findings)
{
    for (std::string const& finding : findings) {
        for (std::size_t at = finding.find("object "); at != std::string::npos;
             at = finding.find("object ", at + 1)) {
            if (at + 7 < finding.size() && finding[at + 7] >= '0' && finding[at + 7] <= '9')
                return true;
        }
    }
    return false;
}

// An update after a signature or certification, written as a cross-reference table, a
// cross-reference stream, objects in an object stream, or a hybrid file's table with
// /XRefStm: what a viewer shows beyond the signed revision is never valid and unchanged;
// what the certification permits is valid, and named.
struct SUpdateAttack {
    char const* szKind;
    // What the note of every signature and the certification's verdict name.
    char const* szFinding;
    // The lowest certification level that permits it (4: none).
    int nPermittedFrom;
};

SUpdateAttack const c_updateAttacks[] = {
    // A document time-stamp whose widget paints "PAY 9999 EUR" over the signed text, and
    // one that shows nothing (validation data).
    {"ts_visible", "a visible signature field was added on page 1", 2},
    {"ts_hidden", nullptr, 1},
    {"sigflags", "the interactive form entry /SigFlags was changed", 4},
    // A fill that writes the field's appearance stream again under its own number.
    {"ap_inplace", "the appearance of the form field 'Text2' was changed", 2},
    {"w_ap", "the appearance of the form field 'Text2' was changed", 2},
    // The same for an appearance that the page draws as its form XObject too: no fill.
    {"ap_shared", "the object /Resources/XObject/Fm9 of page 1 was changed", 4},
    // An object changed in place that no part explains: named by where the page uses it.
    {"font_inplace", "the object /Resources/Font/", 4},
    // Annotation edits on widgets: hidden, moved, removed from the page, a widget of no field.
    {"w_hidden", "the form field 'Text1' was changed (/F)", 3},
    {"w_rect", "the form field 'Text1' was changed (/Rect)", 3},
    {"w_remove", "the widget of the form field 'Text1' was removed from page 1", 3},
    {"w_new", "a form field widget was added to page 1", 3},
};

char const* const c_updates[] = {"table", "stream", "objstm", "hybrid"};

class UpdateAttacks : public ::testing::TestWithParam<char const*> {};

TEST_P(UpdateAttacks, NamedAndJudgedByThePermissions)
{
    REQUIRE_INPUTS();
    if (!Exists(Inputs() + "/" + GetParam() + ".pdf"))
        GTEST_SKIP() << GetParam() << ".pdf is missing (texlive-latex-base-doc)";
    std::string kinds;
    for (SUpdateAttack const& a : c_updateAttacks)
        for (char const* szUpdate : c_updates)
            kinds += std::string(kinds.empty() ? "" : ",") + a.szKind + "@" + szUpdate;
    for (int nPermissions : {0, 1, 2, 3}) {
        SCOPED_TRACE(std::string(GetParam()) + " P " + std::to_string(nPermissions));
        std::string const folder = SignedWithAttacks(GetParam(), nPermissions, kinds);
        ASSERT_FALSE(folder.empty());
        for (SUpdateAttack const& a : c_updateAttacks) {
            for (char const* szUpdate : c_updates) {
                SCOPED_TRACE(std::string(a.szKind) + " " + szUpdate);
                SVerdict const v = Verify(folder + "/" + a.szKind + "-" + szUpdate + ".pdf");
                // The SDK's signature is in the field the signer named; a time-stamp added
                // after it is "Stamp".
                SVerdict::SResult const* const pOurs =
                    v.results.empty() ? nullptr : &v.results.front();
                ASSERT_TRUE(pOurs);
                EXPECT_NE(pOurs->name, "Stamp");
                EXPECT_FALSE(NamesAnObjectNumber(v.findings)) << v.revision;
                char const kChanged[] = "The signature covers revision 1 of 2; the document was changed after it: ";
                if (a.szFinding) {
                    // Named on the signature's note, whatever was permitted.
                    EXPECT_EQ(v.revision.rfind(kChanged, 0), 0u) << v.revision;
                    EXPECT_TRUE(Contains(v.revision, a.szFinding)) << v.revision;
                } else {
                    EXPECT_EQ(v.revision, "The signature covers revision 1 of 2; only validation data was added "
                                          "after it.");
                }
                bool const bPermitted = nPermissions == 0 || nPermissions >= a.nPermittedFrom;
                EXPECT_EQ(pOurs->nIndication, bPermitted ? 1 : 2) << pOurs->message;
                if (!bPermitted) {
                    EXPECT_EQ(pOurs->nSub, 4);
                    EXPECT_EQ(pOurs->message.rfind(kForbidden, 0), 0u) << pOurs->message;
                    EXPECT_TRUE(Contains(pOurs->message, a.szFinding)) << pOurs->message;
                } else if (nPermissions != 0 && a.szFinding) {
                    bool bNamed = false;
                    for (std::string const& f : v.findings)
                        bNamed |= f.rfind("The changes after the certification are permitted by it: ", 0) == 0 &&
                                  Contains(f, a.szFinding);
                    EXPECT_TRUE(bNamed) << v.revision;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, UpdateAttacks, ::testing::Values("table", "stream", "tex"));

// The signed revision itself: byte ranges that leave bytes of the revision unsigned (the
// trailer, whose catalog is then switched; the header) or that are no two ranges around the
// value, and CMS values whose message digest attribute has two values or comes twice.
struct SRevisionAttack {
    char const* szKind;
    // What the verdict of an approval signature and of a certification says; an approval
    // signature stays valid when szApproval is set.
    char const* szApproval;
    char const* szCertification;
};

SRevisionAttack const c_revisionAttacks[] = {
    {"br_short", "The signature does not cover all of its revision; bytes ",
     "The signature does not cover all of its revision; bytes "},
    {"br_start9", "The signature does not cover all of its revision; bytes 0 to 8 (the start of the file) are not "
                  "signed.",
     "The signature does not cover all of its revision; bytes 0 to 8 (the start of the file) are not signed."},
    {"br_three", nullptr, "Signature has invalid byte range object."},
    {"br_twice", nullptr, "Signature has invalid byte range values."},
    {"br_overlap", nullptr, "Signature has invalid byte range values."},
    {"br_gap", nullptr, ""},
    {"br_name", "The signature does not cover all of its revision; bytes ",
     "The signature does not cover all of its revision; bytes "},
    {"md_two", nullptr, "The signed attribute message-digest must have exactly one value."},
    {"md_twice", nullptr, "The signed attribute message-digest must not occur more than once."},
};

class RevisionAttacks : public ::testing::TestWithParam<char const*> {};

TEST_P(RevisionAttacks, NeverCoverTheirRevision)
{
    REQUIRE_INPUTS();
    if (!Exists(Inputs() + "/" + GetParam() + ".pdf"))
        GTEST_SKIP() << GetParam() << ".pdf is missing (texlive-latex-base-doc)";
    std::string kinds = "md_one,br_blank";
    for (SRevisionAttack const& a : c_revisionAttacks)
        kinds += std::string(",") + a.szKind;
    for (int nPermissions : {0, 1, 2, 3}) {
        SCOPED_TRACE(std::string(GetParam()) + " P " + std::to_string(nPermissions));
        std::string const folder = SignedWithAttacks(GetParam(), nPermissions, kinds);
        ASSERT_FALSE(folder.empty());
        {
            // The test's own CMS, signed again over the SDK's ranges: valid (and pdfsig agrees),
            // so that what fails below fails for the attack alone.
            SVerdict const v = Verify(folder + "/md_one.pdf");
            EXPECT_TRUE(v.ValidAndLatest()) << v.message;
            EXPECT_EQ(PdfSig(folder + "/md_one.pdf").validation, "Signature is Valid.");
            // Only the line end after %%EOF unsigned: nothing a viewer shows, so the verdict
            // stands and the note says so (the field still says it does not cover its
            // revision to the last byte).
            SVerdict const blank = Verify(folder + "/br_blank.pdf");
            EXPECT_EQ(blank.nIndication, 1) << blank.message;
            EXPECT_EQ(blank.revision,
                      "The signature covers revision 1 of 1; only white space after its end is not signed.");
            EXPECT_EQ(blank.bFull, 0);
            EXPECT_FALSE(Contains(blank.message, "not signed")) << blank.message;
        }
        for (SRevisionAttack const& a : c_revisionAttacks) {
            SCOPED_TRACE(a.szKind);
            std::string const path = folder + "/" + a.szKind + ".pdf";
            SVerdict const v = Verify(path);
            ASSERT_EQ(v.nCount, 1);
            // The verdict never speaks for the revision; the ranges of br_name reach both
            // ends, so the field calls the revision covered, and the message says otherwise.
            if (std::strcmp(a.szKind, "br_name") != 0) {
                EXPECT_FALSE(v.ValidAndLatest()) << v.message;
            }
            EXPECT_FALSE(Contains(v.message, "has not been modified")) << v.message;
            bool const bValid = nPermissions == 0 && a.szApproval;
            EXPECT_EQ(v.nIndication, bValid ? 1 : 2) << v.message;
            std::string const expected = bValid ? a.szApproval : a.szCertification;
            if (std::strcmp(a.szKind, "br_short") == 0 || std::strcmp(a.szKind, "br_name") == 0) {
                EXPECT_EQ(v.message.rfind(expected, 0), 0u) << v.message;
                EXPECT_TRUE(Contains(v.message, std::strcmp(a.szKind, "br_short") == 0
                                                    ? "(the end of the revision) are not signed."
                                                    : "(a gap that is not the signature's /Contents value) are not "
                                                      "signed."))
                    << v.message;
            } else if (!expected.empty()) {
                EXPECT_EQ(v.message, expected);
            }
            if (a.szApproval) {
                // Said on the signature's line too (what vorlex_pdftool verify prints).
                EXPECT_EQ(v.revision.rfind("The signature covers revision 1 of 1; ", 0), 0u) << v.revision;
                EXPECT_TRUE(Contains(v.revision, "not signed")) << v.revision;
                // The ranges of br_name reach the ends; what lies between them is the fault.
                EXPECT_EQ(v.bFull, std::strcmp(a.szKind, "br_name") == 0 ? 1 : 0);
            }
            if (std::strncmp(a.szKind, "md_", 3) == 0) {
                // pdfsig: a digest mismatch for two values, a failure for the attribute twice.
                EXPECT_EQ(PdfSig(path).validation,
                          std::strcmp(a.szKind, "md_two") == 0 ? "Digest Mismatch." : "Unknown Validation Failure.")
                    << path;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RevisionAttacks, ::testing::Values("table", "stream", "tex"));

} // namespace
