// Modules, sessions, login, certificates, keys and signing against the scripted module.
#include <libsig/cryptoki/sigcryptoki.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvlogger.h>

#include "cryptoki/sigcryptoki_testutil.h"
#include "provider/sigprovider_testutil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace sigcryptoki_test;
using SIG::CrypTokI::CModule;
using SIG::CrypTokI::CSession;
using sigprovider_test::Fixtures;

namespace {

using TSession = RUV::CObjectPtr<CSession>;

// A module loaded from the script, or null (with a failure) when it does not load.
CModule* Load(std::string const& script)
{
    // A script is plain text, one directive per line. FakeModule turns it into a loadable module
    // and returns its path, which is what CModule::Create keys on.
    std::string const path = FakeModule(script);
    CModule* const pModule = CModule::Create(path.c_str());
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value. The null pointer therefore reaches the caller, and each test repeats the check with
    // ASSERT_TRUE before using the module.
    EXPECT_TRUE(pModule) << LastMessage();
    return pModule;
}

// Opens a read-write session on slot 1 unless told otherwise. A failure is recorded here and a
// null pointer comes back, so a caller that goes on to dereference the session has to check it.
TSession Open(CModule* pModule, int nSlot = 1, bool bReadOnly = false)
{
    TSession pSession = CSession::Create(pModule, nSlot, bReadOnly);
    EXPECT_TRUE(pSession) << LastMessage();
    return pSession;
}

// Cert("rsa2048") gives the path of rsa2048.der and Key("rsa2048") that of rsa2048.key. The
// scripts place these paths after a label and a hex ID, as in "cert rsa 01 <path>".
std::string Cert(std::string const& kind) { return Fixtures().Path(kind + ".der"); }
std::string Key(std::string const& kind) { return Fixtures().Path(kind + ".key"); }

// The hash object comes from the session, since SignHash takes the provider's own hash type. It is
// returned with the data added and no explicit finishing step.
RUV::CObjectPtr<SIG::CHash> Sha256Of(std::string const& data, TSession const& pSession)
{
    RUV::CObjectPtr<SIG::CHash> const pHash = pSession->CreateHash("2.16.840.1.101.3.4.2.1");
    pHash->AddData(data.data(), data.size());
    return pHash;
}

class CrypTokIFake : public ::testing::Test {
protected:
    // A non-empty skip text means that the fixtures cannot be used. Skipping in SetUp keeps the
    // test body from running, so no test has to check the fixture files itself.
    void SetUp() override
    {
        if (!Fixtures().skip.empty())
            GTEST_SKIP() << Fixtures().skip;
    }
};

} // namespace

TEST_F(CrypTokIFake, LoadingOncePerPathAndInitializeArguments)
{
    std::string const path = FakeModule("version 2 40\n");
    CModule* const pModule = CModule::Create(path.c_str());
    ASSERT_TRUE(pModule) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    // SFake reads back what the scripted module logged. Lines(text) selects the logged calls
    // matching that text, and most tests here judge the library by those calls as well as by its
    // results.
    SFake const fake;
    std::vector<std::string> const init = fake.Lines("C_Initialize");
    ASSERT_EQ(init.size(), 1u);
    // In PKCS#11 terms the flag lets the module use the operating system's locks, and the null
    // mutex says that the application supplies no lock functions of its own.
    EXPECT_EQ(init[0], "C_Initialize flags=0x2 mutex=null");

    // The same path again fails, also with the first reference gone.
    EXPECT_FALSE(CModule::Create(path.c_str()));
    EXPECT_EQ(LastCode(), 0x80300116u);
    EXPECT_EQ(LastMessage(), "The module has been loaded already by this application.");

    // Another path to the same file is another key: it reaches C_Initialize, which the
    // already initialised module refuses.
    std::string const other = std::string(path).replace(path.rfind('/'), 1, "/./");
    // "/dir/x.so" becomes "/dir/./x.so". The loaded-module check compares the path as given,
    // without normalising it, so this call gets past that check. The system loader still maps the
    // same file, whose state is already initialised.
    EXPECT_FALSE(CModule::Create(other.c_str()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Error CRYPTOKI_ALREADY_INITIALIZED initializing PKCS#11 module.");
    // One call from the first load and one from the other spelling. The repeated identical path
    // added none, so it was turned away before reaching the module.
    EXPECT_EQ(fake.Lines("C_Initialize").size(), 2u);
}

TEST_F(CrypTokIFake, LibrariesThatAreNoModules)
{
    // A shared library without the entry point.
    char const* const szLibrary = "libz.so.1";
    // The library loads, but the lookup of the PKCS#11 entry point finds nothing. That is reported
    // with a different code from a library that cannot be loaded at all.
    EXPECT_FALSE(CModule::Create(szLibrary));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The library is not a PKCS#11 module.");
    // No library at all.
    EXPECT_FALSE(CModule::Create("/nonexistent/libnothing.so"));
    EXPECT_EQ(LastCode(), 0x80300105u);
    // Just the file name is looked for, because the rest of the text may come from the system
    // loader and vary between systems.
    EXPECT_NE(LastMessage().find("libnothing.so"), std::string::npos) << LastMessage();
    // The entry point fails.
    std::string const path = FakeModule("rv C_GetFunctionList 0x6\n");
    EXPECT_FALSE(CModule::Create(path.c_str()));
    // Same code as for a library without the entry point; the message alone tells the two cases
    // apart.
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Unable to get PKCS#11 interface from module.");
}

TEST_F(CrypTokIFake, SlotListsThatGrowAndTokensThatAreMissing)
{
    {
        // Slots 1 and 3 hold a token, slot 2 is empty, and slotgrow adds two slots while the list
        // is being read. The expected result is 2 + 2 = 4 IDs.
        CModule* const pModule = Load("slot 1\nemptyslot 2\nslot 3\nslotgrow 2\n");
        ASSERT_TRUE(pModule);
        RUV::CBasicArray<int> ids;
        ASSERT_TRUE(pModule->GetSlotIDs(ids)) << LastMessage();
        EXPECT_EQ(LastCode(), 0u);
        // Fetched again twice while it grew.
        ASSERT_EQ(ids.size(), 4);
        EXPECT_EQ(ids[0], 1);
        // The list is asked for with present=1, so the empty slot 2 is left out and 3 follows 1
        // directly.
        EXPECT_EQ(ids[1], 3);
        SFake const fake;
        // Each attempt starts with a size query, which passes a null list. Three queries mean one
        // first attempt and two repeats after the list had outgrown its buffer.
        EXPECT_EQ(fake.Lines("C_GetSlotList present=1 list=null").size(), 3u);
    }
}

TEST_F(CrypTokIFake, TenTooSmallSlotListsFail)
{
    // The rule applies to the form of the call that passes a buffer and makes it fail ten times;
    // size queries still succeed. Together with the nine-failure test below, this pins the limit
    // at exactly ten attempts.
    CModule* const pModule = Load("rv C_GetSlotList(buffer) 0x150 10\n");
    ASSERT_TRUE(pModule);
    RUV::CBasicArray<int> ids;
    // A recognisable value is put in first, to show that a failed call leaves the caller's array
    // as it was: still one element, still 42.
    ids.SetSize(1);
    ids[0] = 42;
    EXPECT_FALSE(pModule->GetSlotIDs(ids));
    EXPECT_EQ(LastCode(), 0x80300101u);
    EXPECT_EQ(LastMessage(), "Unable to retrieve the list of connected PKCS#11 devices.");
    EXPECT_EQ(ids.size(), 1);
    EXPECT_EQ(ids[0], 42);
    SFake const fake;
    // Ten size queries and no eleventh: the retry loop is bounded, so a token whose list keeps
    // changing cannot hold the caller forever.
    EXPECT_EQ(fake.Lines("C_GetSlotList present=1 list=null").size(), 10u);
}

TEST_F(CrypTokIFake, NineTooSmallSlotListsStillSucceed)
{
    // Nine failures use up attempts one to nine and the tenth succeeds. The script names no slot,
    // so the single ID comes from the module's default slot.
    CModule* const pModule = Load("rv C_GetSlotList(buffer) 0x150 9\n");
    ASSERT_TRUE(pModule);
    RUV::CBasicArray<int> ids;
    EXPECT_TRUE(pModule->GetSlotIDs(ids)) << LastMessage();
    EXPECT_EQ(ids.size(), 1);
}

TEST_F(CrypTokIFake, SlotTextsAreCutAndTrimmed)
{
    // PKCS#11 gives these two texts as fixed fields of 64 and 32 bytes, padded with blanks and
    // without a terminator. Filling them completely tests the case in which no padding is left.
    std::string const long64(64, 'D');
    std::string const long32(32, 'M');
    CModule* const pModule = Load("slot 1 \"" + long64 + "\" \"" + long32 + "\"\nslot 2 \"   \" \"Maker  \"\nslot 3 \"Ünïcode slot\" \"x\"\n");
    ASSERT_TRUE(pModule);
    RUV::CBasicString<unsigned short> description;
    RUV::CBasicString<unsigned short> manufacturer;
    ASSERT_TRUE(pModule->GetSlotInfos(1, description, manufacturer));
    // A completely filled field loses its last character: 64 become 63 here, and 32 become 31 for
    // the manufacturer.
    EXPECT_EQ(Utf8Of(description), std::string(63, 'D'));
    EXPECT_EQ(Utf8Of(manufacturer), std::string(31, 'M'));
    ASSERT_TRUE(pModule->GetSlotInfos(2, description, manufacturer));
    // A text of blanks alone is trimmed to an empty string, and the call still succeeds.
    EXPECT_EQ(Utf8Of(description), "");
    EXPECT_EQ(Utf8Of(manufacturer), "Maker");
    ASSERT_TRUE(pModule->GetSlotInfos(3, description, manufacturer));
    // The token's bytes are read as UTF-8 and returned as 16-bit units, so characters outside
    // ASCII survive the round trip.
    EXPECT_EQ(Utf8Of(description), "Ünïcode slot");
    // A refused slot leaves the texts.
    EXPECT_FALSE(pModule->GetSlotInfos(9, description, manufacturer));
    EXPECT_EQ(Utf8Of(description), "Ünïcode slot");
}

TEST_F(CrypTokIFake, SessionFlagsAndOpeningFailures)
{
    // Each rule is used up by one call, in the order written. Six rules for C_OpenSession make the
    // first six attempts fail and let the seventh through.
    CModule* const pModule =
        Load("rv C_OpenSession 0xB1\nrv C_OpenSession 0xB4\nrv C_OpenSession 0xE0\nrv C_OpenSession 0xE2\n"
             "rv C_OpenSession 0x1B9\nrv C_OpenSession 0x30\n");
    ASSERT_TRUE(pModule);
    // The rows follow the order of the script's rules, so row n explains rule n. Known return
    // codes appear by name, as DEVICE_ERROR does, and others as eight hex digits, as 0x1B9 does
    // with 0x000001b9.
    struct {
        TPDFErrorCode code;
        char const* szText;
    } const failures[] = {
        {0x80300101u, "Max session count reached."},
        {0x80300101u, "No parallel sessions supported."},
        {0x80300105u, "Token not present."},
        {0x80300117u, "Keystore is write protected."},
        {0x80300101u, "Error 0x000001b9 opening the session."},
        {0x80300101u, "Error DEVICE_ERROR opening the session."},
    };
    for (auto const& f : failures) {
        EXPECT_FALSE(CSession::Create(pModule, 1, false));
        EXPECT_EQ(LastCode(), f.code) << f.szText;
        EXPECT_EQ(LastMessage(), f.szText);
    }
    // An attempt that failed must not leave a session counted, or the module would seem to have
    // open sessions at teardown.
    EXPECT_EQ(pModule->GetSessionCount(), 0);
    SFake const fake;
    // Clears the six failed attempts from the log, so that the two entries below belong to the two
    // sessions opened next.
    fake.ClearLog();
    TSession const pReadOnly = Open(pModule, 1, true);
    TSession const pReadWrite = Open(pModule, 1, false);
    EXPECT_EQ(LastCode(), 0u);
    std::vector<std::string> const opened = fake.Lines("C_OpenSession");
    ASSERT_EQ(opened.size(), 2u);
    // By PKCS#11, 4 marks a serial session and has to be set, while 2 asks for write access.
    // Read-only is therefore 4, and read-write is 4 + 2 = 6.
    EXPECT_EQ(opened[0], "C_OpenSession slot=1 flags=4 notify=null");
    EXPECT_EQ(opened[1], "C_OpenSession slot=1 flags=6 notify=null");
    EXPECT_EQ(pModule->GetSessionCount(), 2);

    // Ending twice closes once.
    pReadOnly->EndSession();
    // The second call has to be harmless: it sends no further C_CloseSession and does not lower
    // the count again, which goes from 2 to 1 and not to 0.
    pReadOnly->EndSession();
    EXPECT_FALSE(pReadOnly->IsValid());
    EXPECT_EQ(fake.Lines("C_CloseSession").size(), 1u);
    EXPECT_EQ(pModule->GetSessionCount(), 1);
    // An ended session hands out no certificate store, whereas an open one does.
    EXPECT_FALSE(pReadOnly->GetCertificateStore());
}

TEST_F(CrypTokIFake, LoginResults)
{
    // One row per C_Login return value. The last one, 0x100, is the answer for a user who is
    // already logged in; it counts as success and leaves no error behind.
    struct {
        char const* szRule;
        bool bResult;
        TPDFErrorCode code;
        char const* szText;
    } const cases[] = {
        {"0xA0", false, 0x80300111u, "The specified password is incorrect."},
        {"0xA1", false, 0x80300111u, "The specified password has invalid characters in it."},
        {"0xA2", false, 0x80300111u, "The specified password is too long or too short."},
        {"0xA3", false, 0x80300117u, "The specified password has expired."},
        {"0xA4", false, 0x80300117u, "The specified password is locked, and cannot be used."},
        {"0x102", false, 0x80300117u, "The user's password has not yet been initialized."},
        {"0x1B9", false, 0x80300101u, "Login returned error 0x000001b9."},
        {"0x6", false, 0x80300101u, "Login returned error FUNCTION_FAILED."},
        {"0x100", true, 0u, ""},
    };
    std::string script;
    // The rules are generated from the same table, so their order and the order of the attempts
    // below cannot drift apart.
    for (auto const& c : cases)
        script += std::string("rv C_Login ") + c.szRule + "\n";
    CModule* const pModule = Load(script);
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    ASSERT_TRUE(pSession);
    for (auto const& c : cases) {
        EXPECT_EQ(pSession->Login(W(u"1234").c_str(), false), c.bResult) << c.szRule;
        EXPECT_EQ(LastCode(), c.code) << c.szRule;
        // The text is compared for failures; for the successful row the result and the zero code
        // are enough.
        if (c.code) {
            EXPECT_EQ(LastMessage(), c.szText) << c.szRule;
        }
    }
    SFake const fake;
    // All nine attempts reached the module. The scripted success did not really log in either, so
    // the session state still calls for a C_Login in the step that follows.
    EXPECT_EQ(fake.Lines("C_Login").size(), std::size(cases));
    // A real login; then the session state says so and C_Login is not called again.
    EXPECT_TRUE(pSession->Login(W(u"1234").c_str(), false));
    fake.ClearLog();
    EXPECT_TRUE(pSession->Login(W(u"1234").c_str(), false));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(fake.Lines("C_Login").size(), 0u);
    // One state query decides that nothing has to be done, and the PIN is not sent a second time.
    EXPECT_EQ(fake.Lines("C_GetSessionInfo").size(), 1u);
}

TEST_F(CrypTokIFake, LoginPinBytesUserTypesAndSessionStates)
{
    // The first rule makes the state query fail, the second makes the login that follows it fail
    // with the answer for a wrong PIN.
    CModule* const pModule = Load("rv C_GetSessionInfo 0xB3\nrv C_Login 0xA0\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    SFake const fake;
    // A failed session query still logs in, and that failure is reported.
    EXPECT_FALSE(pSession->Login(W(u"p\u00e4ss\u20ac").c_str(), true));
    EXPECT_EQ(LastMessage(), "The specified password is incorrect.");
    std::vector<std::string> lines = fake.Lines("C_Login");
    ASSERT_EQ(lines.size(), 1u);
    // UTF-8 bytes, their count, the security officer.
    EXPECT_EQ(lines[0], "C_Login user=0 pin=70c3a47373e282ac len=8");
    // A null PIN: null pointer and length 0.
    fake.ClearLog();
    // Both rules are used up by now, so this login succeeds. A null PIN must arrive as a null
    // pointer and not as an empty text, since PKCS#11 uses it for devices with their own PIN
    // entry.
    EXPECT_TRUE(pSession->Login(nullptr, false));
    lines = fake.Lines("C_Login");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "C_Login user=1 pin=null len=0");
}

TEST_F(CrypTokIFake, LoginSkippedInUserFunctionsState)
{
    // The session reports from the start that the user is logged in, so Login returns true without
    // contacting the module's login function.
    CModule* const pModule = Load("sessionstate 3\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    EXPECT_TRUE(pSession->Login(W(u"1234").c_str(), false));
    EXPECT_EQ(LastCode(), 0u);
    SFake const fake;
    EXPECT_EQ(fake.Lines("C_Login").size(), 0u);
}

TEST_F(CrypTokIFake, PssMechanismAskedOnceAndNeedsSignAndVerify)
{
    // nQueries counts C_GetMechanismInfo calls over two identical questions. An answer from the
    // module is remembered, a negative one too, hence 1. With "none" the question is put again,
    // hence 2. Either flag alone gives false.
    struct {
        char const* szScript;
        bool bSupported;
        size_t nQueries;
    } const cases[] = {
        {"", true, 1},
        {"mechflags 0xd 0x800\n", false, 1},
        {"mechflags 0xd 0x2000\n", false, 1},
        {"mechflags 0xd none\n", false, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szScript);
        pid_t const pid = fork();
        if (pid == 0) {
            // Each script in a process of its own: a path loads once per process.
            CModule* const pModule = CModule::Create(FakeModule(c.szScript).c_str());
            TSession const pSession = pModule ? CSession::Create(pModule, 1, false) : TSession();
            // The child leaves through _exit, which skips exit handlers and the test framework's
            // own end-of-run work. Code 10 means that the setup failed, 11 that an answer or the
            // query count was wrong.
            if (!pSession)
                _exit(10);
            bool const b1 = pSession->HasRSA_PKCS_PSS();
            bool const b2 = pSession->HasRSA_PKCS_PSS();
            SFake const fake;
            size_t const n = fake.Lines("C_GetMechanismInfo").size();
            _exit(b1 == c.bSupported && b2 == c.bSupported && n == c.nQueries ? 0 : 11);
        }
        int status = 0;
        // The child cannot report failures through gtest, so its exit status carries the result,
        // and SCOPED_TRACE adds the script to the message.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST_F(CrypTokIFake, TwoHundredFiftyCertificatesInBatchesOfAHundred)
{
    // The trailing number makes 250 copies with rising IDs. They start at the two bytes 01 00, so
    // the last copy has 249 in its second byte.
    CModule* const pModule = Load("cert cert 0100 " + Cert("rsa2048") + " 250\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    SFake const fake;
    fake.ClearLog();
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    EXPECT_EQ(pSession->GetCertificates(certificates), 250);
    std::vector<std::string> const finds = fake.Lines("C_FindObjects max");
    // 100 + 100 + 50 + 0: the search ends on an empty batch, not on a short one, which is why a
    // fourth call follows the batch of 50.
    ASSERT_EQ(finds.size(), 4u);
    EXPECT_EQ(finds[0], "C_FindObjects max=100 found=100");
    EXPECT_EQ(finds[2], "C_FindObjects max=100 found=50");
    EXPECT_EQ(finds[3], "C_FindObjects max=100 found=0");
    // The search has to be closed exactly once, because PKCS#11 allows one active search per
    // session and the next one would otherwise be refused.
    EXPECT_EQ(fake.Lines("C_FindObjectsFinal").size(), 1u);
    auto* const pFirst = RUV::ObjectCast<SIG::CrypTokI::CCertificate*>(certificates[0]);
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(pFirst->GetIdLength(), 2u);
    EXPECT_EQ(pFirst->GetId()[1], 0);
    auto* const pLast = RUV::ObjectCast<SIG::CrypTokI::CCertificate*>(certificates[249]);
    EXPECT_EQ(pLast->GetId()[1], 249);
    EXPECT_NE(Utf8Of(pFirst->GetSubjectName()).find("rsa2048"), std::string::npos) << Utf8Of(pFirst->GetSubjectName());

    // The store loads once.
    RUV::CObjectPtr<SIG::CCertificateStore> const pStore = pSession->GetCertificateStore();
    ASSERT_TRUE(pStore);
    // The session keeps one store object and returns it again, so whatever was loaded is shared by
    // its callers.
    EXPECT_EQ(pStore.get(), pSession->GetCertificateStore().get());
    auto* const pLazy = dynamic_cast<SIG::CLazyLoadingStore*>(pStore.get());
    ASSERT_TRUE(pLazy);
    EXPECT_STREQ(pLazy->GetName(), "CryptTokI Store");
    EXPECT_EQ(pLazy->GetSize(), 250);
    EXPECT_EQ(pLazy->GetSize(), 250);
    // One search belongs to GetCertificates above and one to the first GetSize. Creating the store
    // and asking for its size again caused none.
    EXPECT_EQ(fake.Lines("C_FindObjectsInit").size(), 2u);

    // The label of a certificate.
    RUV::CBasicString<unsigned short> label;
    EXPECT_TRUE(pSession->GetAttributes(pFirst, label));
    EXPECT_EQ(Utf8Of(label), "cert");
}

TEST_F(CrypTokIFake, UnusableLengthsFromTheTokenAreBounded)
{
    // A token claiming a 2^40-byte certificate value: the object is skipped, nothing is sized by it.
    CModule* const pModule = Load("cert big 01 " + Cert("rsa2048") + "\nattrlen 0x11 1099511627776\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    // The result is an empty list, not an error: one unusable object does not stop the
    // enumeration.
    EXPECT_EQ(pSession->GetCertificates(certificates), 0);
}

TEST_F(CrypTokIFake, PrivateKeysByIdentityLabelAndId)
{
    // The data is chosen for each number of matches. ID 0a has one key, 0b one, 0c two and 0d
    // none. The label "k1" fits one key, "twin" three and "nothing" none. The "-" gives the second
    // certificate no ID.
    CModule* const pModule = Load("cert withid 0a " + Cert("rsa2048") + "\ncert noid - " + Cert("p256") + "\nkey k1 0a " +
                                  Key("rsa2048") + "\nkey twin 0b " + Key("p256") + "\nkey twin 0c " + Key("p256") +
                                  "\nkey twin 0c " + Key("p384") + "\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    ASSERT_EQ(pSession->GetCertificates(certificates), 2);
    SFake const fake;

    // The certificate's own CKA_ID finds the key once; the handle is remembered.
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(certificates[0]);
    ASSERT_TRUE(pKey) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    auto* const pTokenCertificate = RUV::ObjectCast<SIG::CrypTokI::CCertificate*>(certificates[0]);
    EXPECT_TRUE(pTokenCertificate->IsKeyVerified());
    EXPECT_NE(pTokenCertificate->GetPrivateKeyHandle(), 0u);
    // Counted after the first lookup and compared after the second: an unchanged number proves
    // that the remembered handle was used and the token was not searched again.
    size_t const nSearches = fake.Lines("C_FindObjectsInit").size();
    EXPECT_TRUE(pSession->GetPrivateKey(certificates[0]));
    EXPECT_EQ(fake.Lines("C_FindObjectsInit").size(), nSearches);
    EXPECT_TRUE(RUV::ObjectCast<SIG::CrypTokI::CKey*>(pKey.get())->GetAlgorithm()->EqualsOID("1.2.840.113549.1.1.1"));

    // No identity.
    EXPECT_FALSE(pSession->GetPrivateKey(certificates[1]));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_NE(LastMessage().find("' in the PKCS#11 device is missing the CKA_ID attribute."), std::string::npos);
    // rfind with position 0 tests for a prefix. The certificate's name stands between this
    // beginning and the ending checked above, so it is not compared.
    EXPECT_EQ(LastMessage().rfind("The certificate '", 0), 0u) << LastMessage();

    // A certificate that is not on the token.
    RUV::CObjectPtr<SIG::CCertificate> const pElsewhere =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(Fixtures().Bytes("p384.der").data(), Fixtures().Bytes("p384.der").size()));
    EXPECT_FALSE(pSession->GetPrivateKey(pElsewhere));
    EXPECT_EQ(LastCode(), 0x80300105u);
    EXPECT_EQ(LastMessage(), "Certificate '" + Utf8Of(pElsewhere->GetSubjectName()) + "' not found in store.");
    // The same certificate from outside is found in the store by fingerprint.
    RUV::CObjectPtr<SIG::CCertificate> const pSame =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(Fixtures().Bytes("rsa2048.der").data(), Fixtures().Bytes("rsa2048.der").size()));
    EXPECT_TRUE(pSession->GetPrivateKey(pSame)) << LastMessage();

    // By label: none, one, two (at most two handles asked).
    fake.ClearLog();
    // An unusable label is refused before any login or state query, as the sum of zero calls below
    // shows.
    EXPECT_FALSE(pSession->CreateSignatureConfiguration(pSame, W(u"").c_str()));
    EXPECT_EQ(LastMessage(), "Invalid key label.");
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(fake.Lines("C_GetSessionInfo").size() + fake.Lines("C_Login").size(), 0u);
    // The cast picks the overload that takes a label; a bare nullptr does not say which one is
    // meant.
    EXPECT_FALSE(pSession->CreateSignatureConfiguration(pSame, static_cast<unsigned short const*>(nullptr)));
    EXPECT_EQ(LastMessage(), "Invalid key label.");
    EXPECT_FALSE(pSession->CreateSignatureConfiguration(pSame, W(u"nothing").c_str()));
    EXPECT_EQ(LastCode(), 0x80300105u);
    EXPECT_EQ(LastMessage(), "Unable to find the private key with the label 'nothing'.");
    EXPECT_FALSE(pSession->CreateSignatureConfiguration(pSame, W(u"twin").c_str()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "More than one private key found with label 'twin'.");
    // One search for "nothing" and one for "twin". Two handles are enough to see that a label is
    // ambiguous, so the third "twin" key does not matter. The refused labels caused no search.
    EXPECT_EQ(fake.Lines("C_FindObjects max=2").size(), 2u);
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pByLabel = pSession->CreateSignatureConfiguration(pSame, W(u"k1").c_str());
    EXPECT_TRUE(pByLabel) << LastMessage();

    // By ID.
    unsigned char const none[] = {0x0d};
    unsigned char const two[] = {0x0c};
    unsigned char const one[] = {0x0b};
    EXPECT_FALSE(pSession->CreateSignatureConfiguration(pSame, RUV::CSlice<unsigned char const>(none, 1)));
    EXPECT_EQ(LastMessage(), "Unable to find the private key with the provided ID.");
    EXPECT_FALSE(pSession->CreateSignatureConfiguration(pSame, RUV::CSlice<unsigned char const>(two, 2 - 1)));
    EXPECT_EQ(LastMessage(), "More than one private key found with the provided ID.");
    // ID 0b belongs to a P-256 key although the certificate holds an RSA one. The configuration is
    // created all the same: the match of key and certificate is not checked here but when signing.
    EXPECT_TRUE(pSession->CreateSignatureConfiguration(pSame, RUV::CSlice<unsigned char const>(one, 1)));

    // Time-stamp configurations only from this provider's signature configurations.
    EXPECT_TRUE(pSession->CreateTimestampConfiguration(pByLabel));
    EXPECT_FALSE(pSession->CreateTimestampConfiguration(nullptr));
    EXPECT_EQ(LastMessage(), "Invalid signature configuration.");
}

namespace {

// The result of one signing attempt. value holds the signature bytes and algorithm the encoded
// algorithm identifier; both stay empty when bOk is false.
struct SSigned {
    bool bOk = false;
    std::string value;
    std::string algorithm;
};

// Signs the fixed text "data". The padding is a plain int so that a test can also pass a value the
// library does not support, such as 3.
SSigned SignWith(TSession const& pSession, RUV::CObjectPtr<SIG::BuiltIn::CKey> const& pKey, int nPadding,
                 char const* szHash = "2.16.840.1.101.3.4.2.1")
{
    SSigned out;
    RUV::CObjectPtr<SIG::CHash> const pHash = pSession->CreateHash(szHash);
    if (!pHash)
        return out;
    // Has to be the same text that PeerVerifies writes to its data file, or the outside check
    // fails for every signature.
    pHash->AddData("data", 4);
    RUV::CObjectPtr<SIG::CDataValue> pValue;
    RUV::CObjectPtr<SIG::CDataValue> pAlgorithm;
    out.bOk = pSession->SignHash(pHash, pKey, static_cast<SIG::TSignaturePaddingType>(nPadding), pValue, pAlgorithm);
    if (out.bOk) {
        out.value.assign(reinterpret_cast<char const*>(pValue->GetData()), pValue->GetSize());
        // The algorithm comes back as a value object, so it is encoded here to let tests compare
        // its bytes.
        SIG::CMessage message;
        if (message.Encode(pAlgorithm))
            out.algorithm.assign(reinterpret_cast<char const*>(message.GetData()), message.GetSize());
    }
    return out;
}

// openssl's check of a signature over "data" with the certificate's key.
bool PeerVerifies(std::string const& kind, SSigned const& s, bool bPss)
{
    // The signature is checked by a separate program, so an error shared by the library's signing
    // and verifying code cannot hide. A new folder per call keeps the files of different checks
    // apart.
    std::string const folder = vorlex_test::NewScratchFolder("peer");
    vorlex_test::WriteFile(folder + "/data", "data");
    vorlex_test::WriteFile(folder + "/sig", s.value);
    std::string const pub = folder + "/pub.pem";
    // The verify command wants a bare public key, so it is first taken out of the certificate.
    vorlex_test::RunCommand("openssl x509 -inform DER -in " + Cert(kind) + " -pubkey -noout > " + pub);
    int status = 0;
    // The salt length of 32 equals the size of a SHA-256 digest and has to match what the signer
    // used. For other signatures, ECDSA included, no padding options are passed.
    vorlex_test::RunCommand("openssl dgst -sha256 -verify " + pub + (bPss ? " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32" : "") +
                                " -signature " + folder + "/sig " + folder + "/data 2>&1",
                            &status);
    return status == 0;
}

} // namespace

TEST_F(CrypTokIFake, SigningMechanismsAndTheirData)
{
    CModule* const pModule = Load("cert rsa 01 " + Cert("rsa2048") + "\ncert ec 02 " + Cert("p256") + "\nkey rsa 01 " +
                                  Key("rsa2048") + "\nkey ec 02 " + Key("p256") + "\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    ASSERT_EQ(pSession->GetCertificates(certificates), 2);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pRsa = pSession->GetPrivateKey(certificates[0]);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pEc = pSession->GetPrivateKey(certificates[1]);
    ASSERT_TRUE(pRsa && pEc) << LastMessage();
    SFake const fake;

    // Padding 0 and 1: CKM_RSA_PKCS over the DigestInfo with NULL parameters.
    for (int nPadding : {0, 1}) {
        fake.ClearLog();
        SSigned const s = SignWith(pSession, pRsa, nPadding);
        ASSERT_TRUE(s.bOk) << LastMessage();
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_TRUE(PeerVerifies("rsa2048", s, false));
        std::vector<std::string> const init = fake.Lines("C_SignInit");
        ASSERT_EQ(init.size(), 1u);
        // The 26 characters include " param=", so a longer mechanism number beginning with the
        // same digits would not pass.
        EXPECT_EQ(init[0].substr(0, 26), "C_SignInit mech=0x1 param=");
        // The blank after C_Sign keeps the C_SignInit lines out of the result.
        std::vector<std::string> const sign = fake.Lines("C_Sign ");
        ASSERT_EQ(sign.size(), 1u);
        // "C_Sign data=" takes 12 characters and the other 32 are the first 16 bytes of the
        // DigestInfo. Its second byte, 0x31 = 49, is the length of the content, so the token is
        // handed 51 bytes: 19 of header and 32 of hash.
        EXPECT_EQ(sign[0].substr(0, 44), "C_Sign data=3031300d060960864801650304020105");
        // The first buffer offered is 4096 bytes, far more than the 256 an RSA-2048 signature
        // needs, so one call is enough.
        EXPECT_NE(sign[0].find(" len=4096"), std::string::npos);
        // sha256WithRSAEncryption, NULL parameters.
        EXPECT_EQ(s.algorithm, std::string("\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b\x05\x00", 15));
    }

    // PSS on the token: the parameters record.
    fake.ClearLog();
    SSigned const pss = SignWith(pSession, pRsa, 2);
    ASSERT_TRUE(pss.bOk) << LastMessage();
    EXPECT_TRUE(PeerVerifies("rsa2048", pss, true));
    std::vector<std::string> const init = fake.Lines("C_SignInit");
    ASSERT_EQ(init.size(), 1u);
    // The record is logged as it lies in memory: 24 bytes, that is three 8-byte numbers with the
    // low byte first. The expected text therefore depends on the platform's byte order and integer
    // size. The last number is 0x20 = 32, the salt length.
    EXPECT_NE(init[0].find("mech=0xd param=500200000000000002000000000000002000000000000000"), std::string::npos) << init[0];
    // id-RSASSA-PSS with every field, trailerField included.
    std::string const pssAlgorithm = pss.algorithm;
    EXPECT_NE(pssAlgorithm.find(std::string("\xa3\x03\x02\x01\x01", 5)), std::string::npos);
    // Context tag 2 holds the integer 0x20 = 32, the salt length, which agrees with the parameters
    // sent to the token.
    EXPECT_NE(pssAlgorithm.find(std::string("\xa2\x03\x02\x01\x20", 5)), std::string::npos);

    // Unsupported combinations.
    EXPECT_FALSE(SignWith(pSession, pRsa, 1, "2.16.840.1.101.3.4.2.8").bOk);
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Unsupported hash algorithm 2.16.840.1.101.3.4.2.8 for RSA.");
    // The hash just refused with padding 1 is accepted with padding 2, so support depends on the
    // pair and not on the hash alone.
    EXPECT_TRUE(SignWith(pSession, pRsa, 2, "2.16.840.1.101.3.4.2.8").bOk) << LastMessage();
    EXPECT_FALSE(SignWith(pSession, pRsa, 3).bOk);
    EXPECT_EQ(LastMessage(), "Unsupported signature padding algorithm.");

    // ECDSA: raw r || s from the token becomes DER.
    fake.ClearLog();
    // Padding 2 selected PSS for the RSA key. For the elliptic curve key it has no effect, as the
    // mechanism and the null parameter below show.
    SSigned const ec = SignWith(pSession, pEc, 2);
    ASSERT_TRUE(ec.bOk) << LastMessage();
    // 0x30 is the tag of a DER SEQUENCE, which wraps the two integers r and s.
    EXPECT_EQ(static_cast<unsigned char>(ec.value[0]), 0x30);
    EXPECT_TRUE(PeerVerifies("p256", ec, false));
    EXPECT_NE(fake.Lines("C_SignInit")[0].find("mech=0x1041 param=null"), std::string::npos);

    // Wrong kinds of arguments.
    RUV::CObjectPtr<SIG::CDataValue> pValue;
    RUV::CObjectPtr<SIG::CDataValue> pAlgorithm;
    EXPECT_FALSE(pSession->SignHash(nullptr, pRsa, SIG::eSignaturePaddingPKCS1, pValue, pAlgorithm));
    EXPECT_EQ(LastMessage(), "Invalid hash or key argument.");

    // A closed session: false, the last error untouched.
    pSession->EndSession();
    // The hash is made through another session object, so the closed session remains the one
    // reason for SignHash to fail.
    RUV::CObjectPtr<SIG::CHash> const pHash = Sha256Of("data", new CSession(pModule, 1, false));
    EXPECT_FALSE(pSession->SignHash(pHash, pRsa, SIG::eSignaturePaddingPKCS1, pValue, pAlgorithm));
    EXPECT_EQ(LastCode(), 0u);
}

TEST_F(CrypTokIFake, PssEncodedHereWithoutTheMechanism)
{
    // The token can sign with PSS but lacks the verify flag, so the library treats the mechanism
    // as absent. It then builds the padded block itself and has the token do the bare RSA
    // operation.
    CModule* const pModule = Load("mechflags 0xd 0x800\ncert rsa 01 " + Cert("rsa2048") + "\nkey rsa 01 " + Key("rsa2048") + "\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    ASSERT_EQ(pSession->GetCertificates(certificates), 1);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(certificates[0]);
    SFake const fake;
    SSigned const s = SignWith(pSession, pKey, 2);
    ASSERT_TRUE(s.bOk) << LastMessage();
    EXPECT_TRUE(PeerVerifies("rsa2048", s, true));
    std::vector<std::string> const init = fake.Lines("C_SignInit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_NE(init[0].find("mech=0x3 param=null"), std::string::npos) << init[0];
    // 256 octets handed to the raw operation, ending in 0xbc.
    std::string const line = fake.Lines("C_Sign ")[0];
    // The data begins after the 12 characters of "C_Sign data=" and runs up to the next blank.
    std::string const hex = line.substr(12, line.find(' ', 12) - 12);
    // Two hex digits per octet: a 2048-bit modulus takes 256 octets, so 512 digits, and the last
    // octet starts at digit 510.
    EXPECT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.substr(510), "bc");
}

TEST_F(CrypTokIFake, ASignatureLongerThanTheFirstBuffer)
{
    // The module claims to need 5000 bytes, more than the 4096 of the first buffer, which forces a
    // second call with the size it named.
    CModule* const pModule = Load("signlen 5000\ncert rsa 01 " + Cert("rsa2048") + "\nkey rsa 01 " + Key("rsa2048") + "\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    ASSERT_EQ(pSession->GetCertificates(certificates), 1);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(certificates[0]);
    SFake const fake;
    SSigned const s = SignWith(pSession, pKey, 1);
    ASSERT_TRUE(s.bOk) << LastMessage();
    std::vector<std::string> const sign = fake.Lines("C_Sign ");
    // PKCS#11 keeps the signing operation open when the buffer was too small, so C_Sign may be
    // repeated with a larger one.
    ASSERT_EQ(sign.size(), 2u);
    EXPECT_NE(sign[0].find(" len=4096"), std::string::npos);
    EXPECT_NE(sign[1].find(" len=5000"), std::string::npos);
    // The value is cut to the length the module finally reported, 256, and does not keep the 5000
    // bytes of the buffer.
    EXPECT_EQ(s.value.size(), 256u);
}

TEST_F(CrypTokIFake, SignLengthsBeyondReasonAreRefused)
{
    // The claimed length is 2^40 bytes. The library has to give up on such a value instead of
    // allocating a buffer for it.
    CModule* const pModule = Load("signlen 1099511627776\ncert rsa 01 " + Cert("rsa2048") + "\nkey rsa 01 " + Key("rsa2048") + "\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    ASSERT_EQ(pSession->GetCertificates(certificates), 1);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(certificates[0]);
    EXPECT_FALSE(SignWith(pSession, pKey, 1).bOk);
    EXPECT_EQ(LastCode(), 0x80300113u);
    // The caller sees an ordinary failed sign operation with a general device error.
    EXPECT_EQ(LastMessage(), "Sign operation failed. Device returned error GENERAL_ERROR.");
}

TEST_F(CrypTokIFake, SignInitAndSignFailures)
{
    // Five rules stop C_SignInit and one stops C_Sign. The first five attempts do not get as far
    // as C_Sign, so its rule is still unused when the sixth attempt passes the initialization.
    CModule* const pModule = Load("rv C_SignInit 0x6\nrv C_SignInit 0x68\nrv C_SignInit 0xA3\nrv C_SignInit 0x101\n"
                                  "rv C_SignInit 0x70\nrv C_Sign 0x30\ncert rsa 01 " + Cert("rsa2048") + "\nkey rsa 01 " +
                                  Key("rsa2048") + "\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    ASSERT_EQ(pSession->GetCertificates(certificates), 1);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(certificates[0]);
    struct {
        TPDFErrorCode code;
        char const* szText;
    } const cases[] = {
        {0x80300113u, "Initialization of the device for signing failed."},
        {0x80300117u, "The password does not allow sign operation."},
        {0x80300117u, "The password has expired for the device."},
        {0x80300117u, "Inappropriate password for the device."},
        {0x80300113u, "Initialization of sign operation failed. Device returned error MECHANISM_INVALID."},
        {0x80300113u, "Sign operation failed. Device returned error DEVICE_ERROR."},
    };
    for (auto const& c : cases) {
        EXPECT_FALSE(SignWith(pSession, pKey, 1).bOk);
        EXPECT_EQ(LastCode(), c.code) << c.szText;
        EXPECT_EQ(LastMessage(), c.szText);
    }
    // With the rules used up the same session and key sign successfully: none of the six failures
    // leaves an operation pending or spoils the key.
    EXPECT_TRUE(SignWith(pSession, pKey, 1).bOk) << LastMessage();
}

TEST_F(CrypTokIFake, AKeyThatDoesNotMatchItsCertificate)
{
    // The label names the P-384 key; the certificate is the P-256 one.
    CModule* const pModule = Load("key wrong 05 " + Key("p384") + "\n");
    ASSERT_TRUE(pModule);
    TSession const pSession = Open(pModule);
    RUV::CObjectPtr<SIG::CCertificate> const pCertificate =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(Fixtures().Bytes("p256.der").data(), Fixtures().Bytes("p256.der").size()));
    // Choosing the key by label does not compare it with the certificate, so this succeeds despite
    // the wrong key.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig = pSession->CreateSignatureConfiguration(pCertificate, W(u"wrong").c_str());
    ASSERT_TRUE(pConfig) << LastMessage();
    auto* const pBuiltIn = RUV::ObjectCast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get());
    ASSERT_TRUE(pBuiltIn);
    // The token holds no certificate at all. The lookup works because it starts from the
    // configuration's certificate, which leads to the key already chosen by label.
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(pBuiltIn->GetCertificate());
    ASSERT_TRUE(pKey) << LastMessage();
    auto* const pTokenCertificate = RUV::ObjectCast<SIG::CrypTokI::CKey*>(pKey.get())->GetCertificate();
    // Runs twice because a failed check must not be remembered as done: the second signature has
    // to be tested and refused as well.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(SignWith(pSession, pKey, 0).bOk);
        EXPECT_EQ(LastCode(), 0x80300103u);
        EXPECT_EQ(LastMessage(), "Sign operation failed because of certificate and private key mismatch.");
        EXPECT_FALSE(pTokenCertificate->IsKeyVerified());
    }
    SFake const fake;
    // Both attempts reached C_Sign. The mismatch shows when the finished signature is checked, and
    // the signature is then withheld from the caller.
    EXPECT_EQ(fake.Lines("C_Sign ").size(), 2u);
}

namespace {

// Eight threads signing on one session; the module counts calls that overlap.
long OverlapsOfEightSigners(bool bFullParallelization, int& nFailures)
{
    // The labels say rsa, but the files are the P-256 ones, so the threads make ECDSA signatures.
    // The delay stretches the module's calls, so that missing serialisation shows up as an
    // overlap.
    CModule* const pModule = Load("delay 2000\ncert rsa 01 " + Cert("p256") + "\nkey rsa 01 " + Key("p256") + "\n");
    // -1 cannot be a real count, so both tests below fail on it, whether they expect zero or more
    // than zero.
    if (!pModule)
        return -1;
    pModule->SetFullParallelization(bFullParallelization);
    TSession const pSession = Open(pModule);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    pSession->GetCertificates(certificates);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(certificates[0]);
    // The first signature checks the key; later ones do not.
    SignWith(pSession, pKey, 0);
    SFake const fake;
    // The counter is not reset; the value from before the threads start is subtracted at the end.
    long const nBefore = fake.Overlaps();
    // Atomic because eight threads may increment it at the same time; the plain int of the caller
    // is written after all of them have been joined.
    std::atomic<int> nFailed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Eight threads with five signatures each, 40 in all, on one shared session and key.
            // The locals captured by reference stay valid because the threads are joined before
            // the function returns.
            for (int i = 0; i < 5; ++i)
                if (!SignWith(pSession, pKey, 0).bOk)
                    ++nFailed;
        });
    for (std::thread& t : threads)
        t.join();
    nFailures = nFailed;
    return fake.Overlaps() - nBefore;
}

} // namespace

TEST_F(CrypTokIFake, EightSignersNeverOverlapOnOneSlot)
{
    int nFailures = 0;
    // By default the library itself has to keep calls on one slot apart, so no overlap and no
    // failed signature is accepted.
    EXPECT_EQ(OverlapsOfEightSigners(false, nFailures), 0);
    EXPECT_EQ(nFailures, 0);
}

TEST_F(CrypTokIFake, EightSignersOverlapWithFullParallelization)
{
    int nFailures = 0;
    // Shared sections let the calls in together; the module's own locking is its business
    // (this one serialises its state, and C_SignInit/C_Sign of one session may interleave).
    long const nOverlaps = OverlapsOfEightSigners(true, nFailures);
    // The number of failures is deliberately not checked, since interleaved calls of one session
    // may fail. One overlap is enough to show that the setting lets calls run side by side.
    EXPECT_GT(nOverlaps, 0);
}

TEST_F(CrypTokIFake, TeardownWithAnOpenSessionLogsTwoLines)
{
    std::string const path = FakeModule("");
    std::string const errPath = vorlex_test::ScratchPath("teardown-stderr.txt");
    std::string const logPath = vorlex_test::ScratchPath("teardown.log");
    // Removes a log left by an earlier run, whose lines could otherwise satisfy the checks below.
    std::remove(logPath.c_str());
    // The teardown happens at process exit, so it needs a child process; the parent stays alive to
    // read the files.
    pid_t const pid = fork();
    if (pid == 0) {
        FILE* const pErr = std::freopen(errPath.c_str(), "w", stderr);
        (void)pErr;
        // Logging set up before the module is made, so that the log outlives it at exit.
        setenv("VRLX_LOG_OUTPUT", logPath.c_str(), 1);
        RUV::Logging::CLogger::InitializeFromEnv();
        CModule* const pModule = CModule::Create(path.c_str());
        TSession const pSession = pModule ? CSession::Create(pModule, 1, false) : TSession();
        if (!pSession)
            _exit(10);
        // Kept open: exit tears the module down.
        pSession->AddRef();
        // std::exit and not _exit, because the teardown under test runs among the exit handlers
        // and static destructors, which _exit would skip.
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing on the console: the two lines are in the log the caller set up.
    EXPECT_EQ(vorlex_test::ReadFile(errPath), "");
    std::string const log = vorlex_test::ReadFile(logPath);
    EXPECT_NE(log.find("libsig("), std::string::npos) << log;
    // The text is searched for within the log, since a prefix such as "libsig(" stands before it
    // on the line. The trailing newline makes sure that nothing follows the message.
    EXPECT_NE(log.find(":  * Unloading PKCS#11 module that still has open sessions.\n"), std::string::npos) << log;
    EXPECT_NE(log.find(":    Please end all sessions before termination.\n"), std::string::npos) << log;
}
