// The PKCS#11 session against SoftHSM 2: the token's certificates as pkcs11-tool lists them,
// and CMS signatures made with token keys that openssl cms -verify accepts.
#include <libsig/cryptoki/sigcryptoki.h>

#include "cryptoki/sigcryptoki_testutil.h"
#include "provider/sigprovider_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

using namespace sigcryptoki_test;
using SIG::CrypTokI::CModule;
using SIG::CrypTokI::CSession;
using sigprovider_test::Fixtures;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The document-security store is never dereferenced here: an empty pointer that is never
// destroyed, as CDSS is an incomplete type in this test.
RUV::CObjectPtr<SIG::CDSS> const& NoDSS()
{
    // A char array has an alignment of 1 by itself, so alignas is needed before a pointer object
    // may be built in it. A plain static object would have its destructor run at exit, and that
    // needs the complete type.
    alignas(RUV::CObjectPtr<SIG::CDSS>) static unsigned char s_storage[sizeof(RUV::CObjectPtr<SIG::CDSS>)];
    static RUV::CObjectPtr<SIG::CDSS> const* const s_pNone = new (s_storage) RUV::CObjectPtr<SIG::CDSS>();
    return *s_pNone;
}

char const kSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";
// The order matters: a kind's place plus one becomes its identity on the token, and the signature
// cases below pick certificates by position.
char const* const kKinds[] = {"rsa2048", "p256", "p384"};

class CrypTokISoftHsm : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Fixtures().skip.empty())
            GTEST_SKIP() << Fixtures().skip;
        if (access(kSoftHsm, R_OK) != 0 || !vorlex_test::HaveTool("softhsm2-util") || !vorlex_test::HaveTool("pkcs11-tool"))
            GTEST_SKIP() << "SoftHSM 2 or pkcs11-tool is missing";
        m_folder = vorlex_test::NewScratchFolder("softhsm");
        std::string const conf = m_folder + "/softhsm2.conf";
        RunCommand("mkdir -p " + ShellQuote(m_folder + "/tokens"));
        vorlex_test::WriteFile(conf, "directories.tokendir = " + m_folder + "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
        // Has to be set before the module is loaded or a tool is started: SoftHSM finds its token
        // folder through this variable, and the child processes inherit it.
        setenv("SOFTHSM2_CONF", conf.c_str(), 1);
        // A module path loads once per process and keeps the token folder it read then: a
        // copy of its own opens this token, also in a repeated run.
        m_module = m_folder + "/libsofthsm2.so";
        vorlex_test::WriteFile(m_module, vorlex_test::ReadFile(kSoftHsm));
        // ASSERT leaves SetUp at the first failed step, and the test body then does not run
        // against a half-filled token.
        ASSERT_TRUE(Run("softhsm2-util --init-token --free --label test --pin 1234 --so-pin 5678"));
        int nId = 1;
        for (char const* szKind : kKinds) {
            // pkcs11-tool reads the identity as hex, two digits for each octet, hence the leading
            // zero: 01, 02, 03. This holds for up to nine kinds.
            std::string const id = "0" + std::to_string(nId++);
            std::string const p8 = m_folder + "/" + szKind + ".p8";
            ASSERT_TRUE(Run("openssl pkcs8 -topk8 -nocrypt -outform DER -in " + ShellQuote(Fixtures().Path(std::string(szKind) + ".key")) +
                            " -out " + ShellQuote(p8)));
            // Key and certificate get the same identity, which pairs them for signing. Their
            // labels differ by "-cert", so a label taken from the key would not pass for the
            // certificate's.
            ASSERT_TRUE(Tool("--write-object " + ShellQuote(p8) + " --type privkey --id " + id + " --label " + szKind));
            ASSERT_TRUE(Tool("--write-object " + ShellQuote(Fixtures().Path(std::string(szKind) + ".der")) +
                             " --type cert --id " + id + " --label " + szKind + "-cert"));
        }
    }

    // Reports the command with its output and returns false instead of stopping, as a fatal
    // assertion cannot be used in a function that returns a value. The callers wrap it in
    // ASSERT_TRUE.
    bool Run(std::string const& command)
    {
        int status = 0;
        std::string const out = RunCommand(command + " 2>&1", &status);
        if (status != 0)
            ADD_FAILURE() << command << "\n" << out;
        return status == 0;
    }
    bool Tool(std::string const& arguments) { return Run(ToolCommand(arguments)); }
    // Kept apart from Tool because the test needs the text of a listing, while Run passes on only
    // success or failure.
    std::string ToolCommand(std::string const& arguments) const
    {
        return "pkcs11-tool --module " + ShellQuote(m_module) + " --login --pin 1234 " + arguments;
    }

    std::string m_folder;
    std::string m_module;
};

} // namespace

TEST_F(CrypTokISoftHsm, CertificatesAsPkcs11ToolListsThemAndCmsSignaturesThatVerify)
{
    CModule* const pModule = CModule::Create(m_module.c_str());
    ASSERT_TRUE(pModule) << LastMessage();
    RUV::CBasicArray<int> slots;
    ASSERT_TRUE(pModule->GetSlotIDs(slots)) << LastMessage();
    // The slot number is asked for and not assumed. SoftHSM also offers a free slot beside the
    // initialised one, so there may be more than one, and the first is used.
    ASSERT_GE(slots.size(), 1);
    RUV::CObjectPtr<CSession> const pSession = CSession::Create(pModule, slots[0], false);
    ASSERT_TRUE(pSession) << LastMessage();
    ASSERT_TRUE(pSession->Login(W(u"1234").c_str(), false)) << LastMessage();

    RUV::CObjectArray<SIG::CCertificate*> certificates;
    ASSERT_EQ(pSession->GetCertificates(certificates), 3);
    std::string const listed = RunCommand(ToolCommand("--list-objects --type cert 2>&1"));
    for (int i = 0; i < certificates.size(); ++i) {
        auto* const pCertificate = RUV::ObjectCast<SIG::CrypTokI::CCertificate*>(certificates[i]);
        ASSERT_TRUE(pCertificate);
        RUV::CBasicString<unsigned short> label;
        ASSERT_TRUE(pSession->GetAttributes(pCertificate, label));
        // The spaces belong to the column layout of pkcs11-tool and have to match exactly, here
        // and for the identity below.
        EXPECT_NE(listed.find("label:      " + Utf8Of(label)), std::string::npos) << listed;
        // Must be fatal, since the identity's first octet is read below. An identity of 1 is
        // looked for as "ID:" with 01 behind the spaces.
        ASSERT_EQ(pCertificate->GetIdLength(), 1u);
        char szId[32];
        std::snprintf(szId, sizeof szId, "ID:         %02x", pCertificate->GetId()[0]);
        EXPECT_NE(listed.find(szId), std::string::npos) << listed;
    }

    std::string const document = "The document's signed bytes.";
    // The RSA certificate at position 0 signs twice, with padding types 1 and 2; the two EC
    // certificates sign once each with 0.
    struct {
        int nCertificate;
        int nPadding;
    } const cases[] = {{0, 1}, {0, 2}, {1, 0}, {2, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nCertificate) + " padding " + std::to_string(c.nPadding));
        RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
            pSession->CreateSignatureConfiguration(certificates[c.nCertificate]);
        ASSERT_TRUE(pConfig) << LastMessage();
        auto* const pBuiltIn = RUV::ObjectCast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get());
        ASSERT_TRUE(pBuiltIn);
        // Set before PrepareSignature, which is given this configuration, so that the prepared and
        // the final signature are made for the same padding.
        pBuiltIn->SetPaddingType(static_cast<SIG::TSignaturePaddingType>(c.nPadding));
        RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = pSession->PrepareSignature(pConfig, NoDSS());
        ASSERT_TRUE(pPrepared) << LastMessage();
        // The digest comes from the configuration, so the hash handed to CreateSignature matches
        // the algorithm chosen for that certificate.
        RUV::CObjectPtr<SIG::CHash> const pHash = pSession->CreateHash(pConfig->GetMessageDigestOID());
        ASSERT_TRUE(pHash);
        pHash->AddData(document.data(), document.size());
        RUV::CObjectPtr<SIG::CSignature> const pSignature = pSession->CreateSignature(pConfig, pPrepared, pHash);
        ASSERT_TRUE(pSignature) << LastMessage();
        std::string const folder = vorlex_test::NewScratchFolder("cms");
        vorlex_test::WriteFile(folder + "/sig.der", std::string(reinterpret_cast<char const*>(pSignature->GetData()), pSignature->GetSize()));
        vorlex_test::WriteFile(folder + "/data.bin", document);
        vorlex_test::WriteFile(folder + "/ca.pem", Fixtures().Bytes("root.pem") + Fixtures().Bytes("inter.pem"));
        int status = 0;
        // The signature does not carry the document, so -content supplies it, and -binary keeps
        // openssl from translating line ends. The verdict goes to standard error; -out drops the
        // content, and 2>&1 brings the verdict into the captured text.
        std::string const out = RunCommand("openssl cms -verify -binary -inform DER -in " + ShellQuote(folder + "/sig.der") +
                                               " -content " + ShellQuote(folder + "/data.bin") + " -CAfile " +
                                               ShellQuote(folder + "/ca.pem") + " -out /dev/null 2>&1",
                                           &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;
    }
    pSession->EndSession();
}
