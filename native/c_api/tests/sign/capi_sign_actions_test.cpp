// The signer actions and appearance creation through the C API, with providers and
// configurations built over the engine's built-in session: the argument checks in their
// order, the code tables, the usage events, and the outputs judged by pdfsig with an NSS
// database trusting the test CA, mutool show, pikepdf, sha256 of the byte ranges cut by
// python, openssl cms -sign for the external signature and openssl ts behind a loopback
// time-stamp authority.
#include "vorlex_test_damaged_pdf.h"
#include "sign/vorlex_sign_c_actions.h"
#include "sign/vorlex_sign_c_handles.h"

#include "frame/capi_usage.h"
#include "capi_usage_testutil.h"

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <vorlex_test_env.h>
#include <vorlex_test_texlive.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The generator runs once per process: the lambda initialises a function-local static on the first
// call, and later calls get a reference to the same string. A failed run is remembered too, as an
// empty string, so the script is not started again and later uses of NEED_PEERS skip their tests
// at once.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("sign-actions");
        int status = 0;
        // The script's error output is merged into its normal output, so the text printed on
        // failure includes the Python traceback and not just the exit status.
        std::string const out =
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfsign_fixtures.py") + " " +
                           ShellQuote(folder) + " 2>&1",
                       &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        // The empty string is the failure mark that NEED_PEERS looks for. The folder name must
        // therefore not be handed out when the script ended with a non-zero status, even though
        // the folder itself was created.
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

std::string Fixture(std::string const& name)
{
    // With an empty Fixtures() this would give a path directly under the root, such as
    // "/plain.pdf". Callers therefore run behind NEED_PEERS, which has already left the test in
    // that case.
    return Fixtures() + "/" + name;
}

// This is a macro and not a function because GTEST_SKIP returns from the function it stands in:
// used in a helper it would leave just the helper and the test would go on. The tool checks come
// first in the condition, so a machine without pdfsig or mutool skips without starting the fixture
// script. The do/while(0) shell lets it be used like one statement.
#define NEED_PEERS()                                                                                                   \
    do {                                                                                                               \
        if (!vorlex_test::HaveTool("pdfsig") || !vorlex_test::HaveTool("mutool") || Fixtures().empty())                \
            GTEST_SKIP() << "needs pdfsig, certutil, pk12util, mutool, openssl and /usr/bin/python3 with pikepdf";     \
    } while (0)

std::string LastMessage()
{
    // The buffer starts zeroed, so a call that stores nothing gives an empty string. The
    // conversion to std::string stops at the first zero byte, which lets the tests compare
    // messages with plain equality.
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// A memory stream descriptor, closed at the end of the scope.
struct SMemory {
    TVorlexSys_StreamDescriptor desc{};
    SMemory() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    // Delegating to the default constructor creates the stream first, so the descriptor's
    // functions and handle are already set when the bytes are written.
    explicit SMemory(std::string const& bytes) : SMemory()
    {
        desc.pfWrite(desc.pHandle, bytes.data(), bytes.size());
        // Writing leaves the position behind the last byte. Without the rewind a consumer that
        // reads from the current position would find no data.
        desc.pfSeek(desc.pHandle, 0);
    }
    // A document opened over this stream must be closed before this runs, because it reads through
    // the same handle. The tests close their output documents inside the scope of the SMemory they
    // were written to.
    ~SMemory() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
    // A copy would hold the same handle and close it a second time. Tests that need a changed
    // descriptor copy the desc member instead, which closes nothing by itself.
    SMemory(SMemory const&) = delete;
    SMemory& operator=(SMemory const&) = delete;

    // Reading goes through the descriptor itself, so calling this moves the stream position to the
    // end. The length is asked for first to size the string, then the position is set to 0 so that
    // the whole content is read, wherever the last writer or reader stopped.
    std::string Bytes()
    {
        std::string bytes(static_cast<size_t>(desc.pfGetLength(desc.pHandle)), '\0');
        desc.pfSeek(desc.pHandle, 0);
        desc.pfRead(desc.pHandle, bytes.data(), bytes.size());
        return bytes;
    }
    // Writes the current content to a scratch file so that the command line tools can open it. A
    // name maps to the same path on repeated calls, so a loop that saves "certified.pdf" twice
    // replaces the first file; its checks must be done before the next round.
    std::string Save(std::string const& name)
    {
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, Bytes());
        return path;
    }
};

// A document opened from a file's bytes in memory (the bytes outlive the handle).
struct SInput {
    // The destructor body closes the document before the members are destroyed, so this stream is
    // still open while the document shuts down. It must also be declared before pDocument and
    // filled in the initialiser list, because the constructor body opens the document over it.
    SMemory memory;
    TVorlexPdf_Document* pDocument;
    explicit SInput(std::string const& path, char const* szPassword = nullptr) : memory(vorlex_test::ReadFile(path))
    {
        // A failed open leaves pDocument null instead of reporting anything here. The tests assert
        // on it and print LastMessage(), so nothing else may call the API in between if the
        // message is to be the right one.
        pDocument = VorlexPdf_Document_OpenA(&memory.desc, szPassword);
    }
    ~SInput()
    {
        if (pDocument)
            VorlexPdf_Document_Close(pDocument);
    }
    SInput(SInput const&) = delete;
    SInput& operator=(SInput const&) = delete;
};

// A built-in provider handle over the engine's session, with the configurations the tests
// need made as its children.
struct SProvider {
    // Configurations made below name this handle as their parent. When its last reference goes,
    // they lose that parent and the signer refuses them, which ConfigurationWithoutItsProvider
    // tests on purpose; elsewhere the SProvider must outlive the signing calls.
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider;

    SProvider() : pProvider(new TVorlexCryptoProvidersBuiltIn_Provider(new SIG::BuiltIn::CSession()))
    {
        // This takes the one reference that the destructor gives back. Configurations are wrapped
        // in the same way, so a test pairs each handle it gets from this struct with one
        // Vorlex_Release.
        pProvider->AddRef();
    }
    ~SProvider() { Vorlex_Release(pProvider); }
    SProvider(SProvider const&) = delete;
    SProvider& operator=(SProvider const&) = delete;

    // The pointer is borrowed from the provider handle and must not be released by the caller. The
    // time-stamp tests use it to set the authority's URL, which belongs to the session and not to
    // a single configuration.
    SIG::BuiltIn::CSession* Session() const { return pProvider->GetSession(); }

    // A configuration of the test key (CAdES by default, as the provider makes it).
    TVorlexSign_SignatureConfiguration* Key(SIG::TSignatureFormat format = SIG::eEtsiCadesDetached) const
    {
        // The file's bytes are held in a string declared before the stream that is built over
        // them, so they outlive it whether or not the stream makes its own copy.
        std::string const p12 = vorlex_test::ReadFile(Fixture("signer.p12"));
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(new RUV::CMemoryStream(p12.data(), p12.size()));
        vorlex_test::U16 const password = vorlex_test::U8("secret");
        RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
            Session()->CreateSignatureFromCertificate(pP12, password.data());
        // The signature format can be set on the built-in engine class alone, hence the cast from
        // the general type the session returns. For any other class the format stays as the
        // session chose it.
        if (auto* p = dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get()))
            p->SetSignatureFormat(format);
        // Here the handle is the built-in provider's own configuration type, while Prepared() and
        // External() use the general signature configuration handle. The caller owns the one
        // reference that Wrap() takes.
        return Wrap(new TVorlexCryptoProvidersBuiltIn_SignatureConfiguration(pProvider, pConfig.get()));
    }
    // Makes a configuration without a key. nSize tells the engine how large the signature that
    // comes later may be, so it has to be chosen before the real signature exists: the tests use
    // 8192, and the CMS structure made by openssl must fit into that.
    TVorlexSign_SignatureConfiguration* Prepared(uint64_t nSize) const
    {
        vorlex_test::U16 const name = vorlex_test::U8("External Signer");
        RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
            Session()->CreatePreparedSignature(nSize, name.data(), "adbe.pkcs7.detached");
        return Wrap(new TVorlexSign_SignatureConfiguration(pProvider, pConfig.get()));
    }
    TVorlexSign_SignatureConfiguration* External(std::string const& signature) const
    {
        // The signature is DER, which may contain zero bytes, so pointer and length are passed
        // together and the data is not treated as a text string.
        RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig = Session()->ReadExternalSignature(
            reinterpret_cast<unsigned char const*>(signature.data()), signature.size());
        return Wrap(new TVorlexSign_SignatureConfiguration(pProvider, pConfig.get()));
    }
    TVorlexSign_TimestampConfiguration* Timestamp() const
    {
        // Unlike the signature configurations this engine object is created directly and not by
        // the session. It carries no URL of its own here; tests that really contact an authority
        // set the URL on the session first.
        auto* const p = new TVorlexCryptoProvidersBuiltIn_TimestampConfiguration(
            pProvider, new SIG::BuiltIn::CTimestampConfiguration());
        p->AddRef();
        return p;
    }

private:
    // Takes over a freshly created handle and gives it the reference that belongs to the test. It
    // must be called once per new handle, otherwise the single Vorlex_Release at the end of a test
    // no longer balances it.
    static TVorlexSign_SignatureConfiguration* Wrap(TVorlexSign_SignatureConfiguration* p)
    {
        p->AddRef();
        return p;
    }
};

std::string PdfSig(std::string const& path)
{
    // The "sql:" prefix tells NSS that the folder holds the SQLite form of its database. Error
    // output is merged in, so when an expectation on the report fails, the printed text also shows
    // what pdfsig complained about.
    return RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + Fixture("nss")) + " " + ShellQuote(path) + " 2>&1");
}

int Count(std::string const& text, std::string const& what)
{
    int n = 0;
    // The search goes on one character behind the last hit, so overlapping hits count separately:
    // "aa" occurs twice in "aaa". The phrases searched for in the reports do not overlap
    // themselves, so there the result is the plain number of occurrences.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A Python expression over the pikepdf document "pdf" (fields by name through field()).
std::string Inspect(std::string const& path, std::string const& expression)
{
    // The shell-quoted path doubles as the Python string literal, so scratch paths must stay free
    // of quotes and backslashes. An expression with a comma becomes a tuple through the double
    // parentheses: two values 2 and 1 print as "(2, 1)" with a line end, which the expected
    // strings must include. A missing field name raises an IndexError, and its traceback then
    // shows up in the compared text.
    std::string const script = "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) +
                               ")\nfields = pdf.Root.AcroForm.Fields if '/AcroForm' in pdf.Root else []\n"
                               "def field(name):\n    return [f for f in fields if str(f.get('/T', '')) == name][0]\n"
                               "print((" +
                               expression + "))\n";
    std::string const file = vorlex_test::ScratchPath("sign_actions_query.py");
    // The query file has one fixed name and is overwritten by each call. That works because the
    // script has finished before RunCommand returns; two queries at the same time would disturb
    // each other.
    vorlex_test::WriteFile(file, script);
    return RunCommand("/usr/bin/python3 " + ShellQuote(file) + " 2>&1");
}

// The bytes the field's ByteRange names, cut by python into the file given.
void CutByteRanges(std::string const& path, std::string const& fieldName, std::string const& content)
{
    // ByteRange holds two pairs of offset and length, with the signature value in the gap between
    // them. For [0 1000 9000 500] the script writes bytes 0 to 999 followed by bytes 9000 to 9499,
    // which is exactly the data that the signature's digest is taken over.
    std::string const script =
        "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) +
        ")\nsig = [f for f in pdf.Root.AcroForm.Fields if str(f.get('/T','')) == " + ShellQuote(fieldName) +
        "][0].V\nr = [int(x) for x in sig.ByteRange]\ndata = open(" + ShellQuote(path) + ", 'rb').read()\nopen(" +
        ShellQuote(content) + ", 'wb').write(data[r[0]:r[0]+r[1]] + data[r[2]:r[2]+r[3]])\n";
    std::string const file = vorlex_test::ScratchPath("sign_actions_cut.py");
    vorlex_test::WriteFile(file, script);
    RunCommand("/usr/bin/python3 " + ShellQuote(file) + " 2>&1");
}

size_t Queued()
{
    // The queue belongs to the whole process and may still hold events from earlier tests. A
    // single number means nothing here, so the tests take the size at their start and compare
    // differences.
    return Analytics::CUsageTracker::Instance().GetSender().GetQueueSize();
}

// Descriptor functions that always fail, for the engine-failure cases.
ptrdiff_t FailingWrite(void*, void const*, size_t)
{
    // A negative result reports the failed write. The function pointer itself is not null, so the
    // descriptor passes the argument check for a writeable stream and the failure happens inside
    // the engine, where a usage event is recorded.
    return -1;
}

} // namespace

// Checks the two mapping functions directly, without signing anything, so it needs no fixtures or
// tools. Known engine codes get their API counterpart; the last two rows, one of them the code 0,
// show that codes without a counterpart end as a processing error.
TEST(SignActions, CodeTables)
{
    struct {
        TPDFErrorCode nEngine;
        TVorlex_ErrorCode iApi;
    } const save[] = {
        {0x80410102u, eVorlex_Error_IO},
        {0x80410117u, eVorlex_Error_UnsupportedFeature},
        {0x80300111u, eVorlex_Error_Password},
        {0x80300105u, eVorlex_Error_NotFound},
        {0x80300103u, eVorlex_Error_IllegalArgument},
        {0x0341860Cu, eVorlex_Error_Processing},
        {0u, eVorlex_Error_Processing},
    };
    for (auto const& c : save)
        EXPECT_EQ(CAPISIGN::MapSaveFailure(c.nEngine), c.iApi) << std::hex << c.nEngine;
    struct {
        int32_t nParser;
        TVorlex_ErrorCode iApi;
    } const parse[] = {{10, 10}, {16, 16}, {21, 21}, {0, 10}, {3, 10}, {17, 10}, {-1, 10}};
    // The values 10, 16 and 21 pass through unchanged, and the other values tried fall back to 10.
    // The neighbours 3 and 17 and the negative value make sure that the function tests for exact
    // values and not for a range.
    for (auto const& c : parse)
        EXPECT_EQ(CAPISIGN::MapAppearanceParseFailure(c.nParser), c.iApi) << c.nParser;
}

// Every action's checks in the order of the table, with null, closed and foreign handles
// and descriptors lacking one function; none of them records a usage event.
TEST(SignActions, ArgumentChecksInTheirOrder)
{
    NEED_PEERS();
    // Tracking has to be switched on first. With tracking off the queue would not grow anyway, and
    // the comparison with nStart at the end would prove nothing.
    Analytics::CUsageTracker::Instance().SetUsageTracking(true);
    size_t const nStart = Queued();

    SInput input(Fixture("plain.pdf"));
    ASSERT_NE(input.pDocument, nullptr) << LastMessage();
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();
    TVorlexSign_TimestampConfiguration* const pStamp = provider.Timestamp();
    TVorlexGeomUnits_Size const size{100, 50};
    TVorlexSign_Appearance* const pBox = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_SignatureFieldOptions* const pField = VorlexSign_SignatureFieldOptions_New(pBox);
    TVorlexSign_MdpPermissionOptions* const pPermissions = VorlexSign_MdpPermissionOptions_New(2);
    TVorlexSign_OutputOptions* const pOutputOptions = VorlexSign_OutputOptions_New();
    TVorlexPdf_OutputOptions* const pPlainOptions = VorlexPdf_OutputOptions_New();
    // The cases below combine one bad argument with good ones, so a null handle here would make
    // them fail for the wrong reason. They are checked in one place before any descriptor or cast
    // is built from them.
    ASSERT_TRUE(pSigner && pConfig && pStamp && pBox && pField && pPermissions && pOutputOptions && pPlainOptions);

    SMemory out;
    // These copies share the handle of out and differ in one function pointer each. Whatever a
    // faulty action wrote through any of them would land in the same stream, which is why one
    // length check at the end covers them too.
    TVorlexSys_StreamDescriptor noRead = out.desc, noWrite = out.desc, noSeek = out.desc;
    noRead.pfRead = nullptr;
    noWrite.pfWrite = nullptr;
    noSeek.pfSeek = nullptr;
    // Without read and seek: the read check comes first.
    TVorlexSys_StreamDescriptor noReadNoSeek = noRead;
    noReadNoSeek.pfSeek = nullptr;
    // The foreign handles are live objects of another type, not random addresses. A check for null
    // would let them pass, so these cases show that the actions look at the type of the handle.
    auto* const pForeignConfig = reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pPermissions);
    auto* const pForeignDocument = reinterpret_cast<TVorlexPdf_Document*>(pSigner);
    // Plain PDF output options are a real options object, but not the kind that the signer takes.
    // The signer must tell the two apart, although tests elsewhere pass signer options to a
    // function for plain ones.
    auto* const pPlainAsSign = reinterpret_cast<TVorlexSign_OutputOptions*>(pPlainOptions);
    // 4095 is the highest address that is still below 4096. Nothing is mapped there, so the action
    // has to refuse the value by its number, before it reads anything through it.
    auto* const pLow = reinterpret_cast<TVorlexSign_Signer*>(uintptr_t{4095});

    struct SCase {
        char const* szName;
        std::function<void*()> call;
        TVorlex_ErrorCode iCode;
        char const* szMessage;
    };
    TVorlexPdf_Document* const d = input.pDocument;
    TVorlexSys_StreamDescriptor* const o = &out.desc;
    // Arguments before the bad one are valid, so the message tells which check fired. Some rows
    // break two arguments to fix the order: the first passes neither signer nor document and must
    // report the signer, and "null configuration" also has no output but must report the
    // configuration. Invalid handles give code 2 and bad streams give code 3.
    std::vector<SCase> const cases = {
        {"null signer and document",
         [&]() -> void* { return VorlexSign_Signer_Sign(nullptr, nullptr, pConfig, o, nullptr); }, 2,
         "The signer object must be valid."},
        {"signer below 4096", [&]() -> void* { return VorlexSign_Signer_Sign(pLow, d, pConfig, o, nullptr); }, 2,
         "The signer object must be valid."},
        {"foreign document",
         [&]() -> void* { return VorlexSign_Signer_Sign(pSigner, pForeignDocument, pConfig, o, nullptr); }, 2,
         "The document object must be valid."},
        {"null configuration", [&]() -> void* { return VorlexSign_Signer_Sign(pSigner, d, nullptr, nullptr, nullptr); },
         2, "The signature configuration object must be valid."},
        {"foreign configuration",
         [&]() -> void* { return VorlexSign_Signer_Certify(pSigner, d, pForeignConfig, o, nullptr, nullptr); }, 2,
         "The signature configuration object must be valid."},
        {"null time-stamp configuration",
         [&]() -> void* { return VorlexSign_Signer_AddTimestamp(pSigner, d, nullptr, o, nullptr); }, 2,
         "The time-stamp configuration object must be valid."},
        {"null field options",
         [&]() -> void* { return VorlexSign_Signer_AddSignatureField(pSigner, d, nullptr, o, nullptr); }, 2,
         "The signature field options object must be valid."},
        {"prepared, null configuration",
         [&]() -> void* { return VorlexSign_Signer_AddPreparedSignature(pSigner, d, nullptr, o, nullptr); }, 2,
         "The signature configuration object must be valid."},
        {"sign prepared, null configuration",
         [&]() -> void* { return VorlexSign_Signer_SignPreparedSignature(pSigner, d, nullptr, o); }, 2,
         "The signature configuration object must be valid."},
        {"null output", [&]() -> void* { return VorlexSign_Signer_Sign(pSigner, d, pConfig, nullptr, nullptr); }, 3,
         "Argument output stream must not be null."},
        {"no read", [&]() -> void* { return VorlexSign_Signer_Sign(pSigner, d, pConfig, &noRead, nullptr); }, 3,
         "Argument output stream must be a readable stream."},
        {"no read, no seek",
         [&]() -> void* { return VorlexSign_Signer_Process(pSigner, d, &noReadNoSeek, nullptr, nullptr); }, 3,
         "Argument output stream must be a readable stream."},
        {"no write", [&]() -> void* { return VorlexSign_Signer_AddTimestamp(pSigner, d, pStamp, &noWrite, nullptr); },
         3, "Argument output stream must be a writeable stream."},
        {"no seek", [&]() -> void* { return VorlexSign_Signer_SignPreparedSignature(pSigner, d, pConfig, &noSeek); }, 3,
         "Argument output stream must be a seekable stream."},
        {"foreign permissions",
         [&]() -> void* {
             // Both the permission options and the output options are of the wrong type here. The
             // message must name the permissions, which shows that they are checked before the
             // output options.
             return VorlexSign_Signer_Certify(pSigner, d, pConfig, o,
                                              reinterpret_cast<TVorlexSign_MdpPermissionOptions*>(pOutputOptions),
                                              pPlainAsSign);
         },
         2, "The permission options object must be valid."},
        {"plain output options",
         [&]() -> void* { return VorlexSign_Signer_Sign(pSigner, d, pConfig, o, pPlainAsSign); }, 2,
         "The signer output options object must be valid."},
        {"foreign output options",
         [&]() -> void* {
             return VorlexSign_Signer_AddSignatureField(pSigner, d, pField, o,
                                                        reinterpret_cast<TVorlexSign_OutputOptions*>(pField));
         },
         2, "The signer output options object must be valid."},
        {"foreign provider",
         [&]() -> void* {
             // Valid output options are passed along with the wrong provider. Process without
             // output options makes no use of the provider, as EmptyFieldRemovalAndProcess shows,
             // so this row keeps the two together.
             return VorlexSign_Signer_Process(pSigner, d, o, pOutputOptions,
                                              reinterpret_cast<TVorlexCryptoProviders_Provider*>(pConfig));
         },
         2, "The provider object must be valid."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Many neighbouring rows expect the same code and text. Setting a different error before
        // the call makes sure that what is read afterwards was set by this call and is not left
        // over from the row before.
        Vorlex_SetLastErrorA(eVorlex_Error_Retry, "before");
        EXPECT_EQ(c.call(), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), c.iCode);
        EXPECT_EQ(LastMessage(), c.szMessage);
    }
    // The output is untouched and no event was recorded.
    EXPECT_EQ(out.desc.pfGetLength(out.desc.pHandle), 0);
    // Argument failures are turned away before the usage event is created, so the queue must be
    // exactly as long as at the start after all rows have run.
    EXPECT_EQ(Queued(), nStart);

    Vorlex_Release(pPlainOptions);
    Vorlex_Release(pOutputOptions);
    Vorlex_Release(pPermissions);
    Vorlex_Release(pField);
    Vorlex_Release(pBox);
    Vorlex_Release(pStamp);
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
}

// A configuration whose provider was closed is closed with it; one whose provider handle
// was released has no parent any more: both are refused as invalid configurations.
TEST(SignActions, ConfigurationWithoutItsProvider)
{
    NEED_PEERS();
    SInput input(Fixture("plain.pdf"));
    ASSERT_NE(input.pDocument, nullptr);
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SMemory out;

    // This provider lives on the heap so that it can be destroyed in the middle of the test, after
    // the refusal has been checked and while its configuration handle is still held.
    auto* const pClosed = new SProvider();
    TVorlexSign_SignatureConfiguration* const pClosedConfig = pClosed->Key();
    TVorlexCryptoProviders_Provider* const pClosedProvider = pClosed->pProvider;
    // Close is called on a handle that SProvider also releases in its destructor. The extra
    // reference balances the two, so the later delete still has a reference of its own to give
    // back.
    pClosedProvider->AddRef();
    EXPECT_EQ(VorlexCryptoProviders_Provider_Close(pClosedProvider), 1);
    // The configuration is refused with the same message that a null configuration gets, although
    // the test still holds a reference to it. Holding a reference keeps the memory, not the
    // usability.
    EXPECT_EQ(VorlexSign_Signer_Sign(pSigner, input.pDocument, pClosedConfig, &out.desc, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The signature configuration object must be valid.");
    delete pClosed;

    TVorlexSign_SignatureConfiguration* pOrphan = nullptr;
    TVorlexSign_TimestampConfiguration* pOrphanStamp = nullptr;
    {
        // The scope ends the provider while both configurations are still referenced from outside.
        // Nothing is closed explicitly here, unlike above: the provider's handle just loses its
        // last reference.
        SProvider released;
        pOrphan = released.Key();
        pOrphanStamp = released.Timestamp();
    }
    EXPECT_EQ(pOrphan->GetParent(), nullptr);
    // The handle itself still counts as valid. The refusal that follows must therefore come from
    // the missing parent, which is a separate check from the one on the handle.
    EXPECT_TRUE(IsValidHandle(pOrphan));
    EXPECT_EQ(VorlexSign_Signer_Sign(pSigner, input.pDocument, pOrphan, &out.desc, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The signature configuration object must be valid.");
    EXPECT_EQ(VorlexSign_Signer_AddTimestamp(pSigner, input.pDocument, pOrphanStamp, &out.desc, nullptr), nullptr);
    EXPECT_EQ(LastMessage(), "The time-stamp configuration object must be valid.");
    // None of the three refused calls in this test may have touched the stream they share.
    EXPECT_EQ(out.desc.pfGetLength(out.desc.pHandle), 0);

    Vorlex_Release(pOrphanStamp);
    Vorlex_Release(pOrphan);
    Vorlex_Release(pClosedConfig);
    Vorlex_Release(pSigner);
}

// Signs one open document twice and then certifies it twice, with the same configuration and
// signer throughout. This shows that an action leaves its input, its configuration and the signer
// as they were, so each output must verify as if it were the first.
TEST(SignActions, SignTwiceFromOneInputAndCertify)
{
    NEED_PEERS();
    SInput input(Fixture("plain.pdf"));
    ASSERT_NE(input.pDocument, nullptr);
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();

    // Two signatures from the same input document: its stream was only duplicated.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        SMemory out;
        // A successful call has to reset the last error to 0 and not merely leave it alone, which
        // is visible only if an error was set before.
        Vorlex_SetLastErrorA(eVorlex_Error_Retry, "before");
        TVorlexPdf_Document* const pSigned =
            VorlexSign_Signer_Sign(pSigner, input.pDocument, pConfig, &out.desc, nullptr);
        ASSERT_NE(pSigned, nullptr) << LastMessage();
        EXPECT_EQ(Vorlex_GetLastError(), 0);
        EXPECT_EQ(VorlexPdf_Document_GetType(pSigned), eVorlexPdf_DocumentType_Document);
        // The returned handle is an open document over the output stream. Asking it for its pages
        // shows that the result can be used directly, without opening the written file again.
        EXPECT_EQ(VorlexPdf_Document_GetPageCount(pSigned), 2);
        std::string const path = out.Save("signed-" + std::to_string(i) + ".pdf");
        std::string const report = PdfSig(path);
        EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
        // pdfsig prints this phrase when the signed ranges reach over the whole file. A valid
        // signature alone would not show that nothing was appended behind it.
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        EXPECT_NE(report.find("ETSI.CAdES.detached"), std::string::npos) << report;
        // The document reads through the stream of out, which is closed at the end of this round,
        // so the document has to go first.
        VorlexPdf_Document_Close(pSigned);
    }
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(input.pDocument), 2);

    // Certification without permission options: P 1; with them: their value.
    struct {
        TVorlexPdf_MdpPermissions iPermissions;
        char const* szExpected;
    } const cases[] = {{0, "1"}, {3, "3"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.iPermissions);
        // The value 0 in the table stands for passing no options object at all; it is not handed
        // to the constructor. The release below is conditional for the same reason.
        TVorlexSign_MdpPermissionOptions* const pPermissions =
            c.iPermissions ? VorlexSign_MdpPermissionOptions_New(c.iPermissions) : nullptr;
        SMemory out;
        TVorlexPdf_Document* const pCertified =
            VorlexSign_Signer_Certify(pSigner, input.pDocument, pConfig, &out.desc, pPermissions, nullptr);
        ASSERT_NE(pCertified, nullptr) << LastMessage();
        std::string const path = out.Save("certified.pdf");
        // The DocMDP entry in the catalog's Perms dictionary is what makes a signature the
        // document's certification. Without it the file would hold an ordinary approval signature
        // that still verifies.
        std::string const perms = RunCommand("mutool show " + ShellQuote(path) + " trailer/Root/Perms 2>&1");
        EXPECT_NE(perms.find("/DocMDP"), std::string::npos) << perms;
        EXPECT_EQ(Inspect(path, "str(int(pdf.Root.Perms.DocMDP.Reference[0].TransformParams.P))"),
                  std::string(c.szExpected) + "\n");
        std::string const report = PdfSig(path);
        EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
        VorlexPdf_Document_Close(pCertified);
        if (pPermissions)
            Vorlex_Release(pPermissions);
    }
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
}

// The external flow: a prepared signature, its hash against sha256sum of the byte ranges,
// a CMS signature over them by openssl, then the prepared signature completed with it.
TEST(SignActions, ExternalSignatureRoundTrip)
{
    NEED_PEERS();
    SInput input(Fixture("plain.pdf"));
    ASSERT_NE(input.pDocument, nullptr);
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    // The size is fixed when the placeholder is written, before openssl makes the signature. It
    // must be large enough for the complete CMS structure, including the CA certificate that is
    // added below.
    TVorlexSign_SignatureConfiguration* const pPrepared = provider.Prepared(8192);

    SMemory preparedOut;
    TVorlexSign_PreparedDocument* const pDocument =
        VorlexSign_Signer_AddPreparedSignature(pSigner, input.pDocument, pPrepared, &preparedOut.desc, nullptr);
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    // A prepared document is also a PDF document for the API, so the cast handle can be queried,
    // passed on as input and closed through the document functions. Both names stand for one
    // handle, which is closed once at the end.
    auto* const pAsDocument = reinterpret_cast<TVorlexPdf_Document*>(pDocument);
    EXPECT_EQ(VorlexPdf_Document_GetType(pAsDocument), eVorlexPdf_DocumentType_PreparedDocument);

    std::string const prepared = preparedOut.Save("prepared.pdf");
    std::string const content = vorlex_test::ScratchPath("prepared-ranges.bin");
    CutByteRanges(prepared, "Signature1", content);
    unsigned char hash[32] = {};
    // The result is the number of bytes written, 32 for a SHA-256 digest. The argument 4 selects
    // that algorithm, as the comparison with sha256sum shows.
    ASSERT_EQ(VorlexSign_PreparedDocument_GetHash(pDocument, 4, hash, sizeof hash), 32u) << LastMessage();
    std::string hex;
    for (unsigned char b : hash) {
        char sz[3];
        // sha256sum prints lower case digits, two for each byte, so the zero padding matters: 0x0a
        // must become "0a" and not "a". Three characters hold the two digits and the terminating
        // zero.
        std::snprintf(sz, sizeof sz, "%02x", b);
        hex += sz;
    }
    EXPECT_EQ(RunCommand("sha256sum " + ShellQuote(content) + " | cut -d' ' -f1"), hex + "\n");

    std::string const der = vorlex_test::ScratchPath("external.der");
    // With -binary openssl signs the bytes as they are; without it line ends would be converted
    // and the digest would not match the file. The content is not embedded, so the result is a
    // detached signature as the placeholder announces. On success openssl prints nothing, hence
    // the check for an empty string.
    std::string const made =
        RunCommand("openssl cms -sign -binary -outform DER -md sha256 -nosmimecap -in " + ShellQuote(content) +
                   " -signer " + ShellQuote(Fixture("signer.crt")) + " -inkey " + ShellQuote(Fixture("signer.key")) +
                   " -certfile " + ShellQuote(Fixture("ca.crt")) + " -out " + ShellQuote(der) + " 2>&1");
    ASSERT_EQ(made, "");
    TVorlexSign_SignatureConfiguration* const pExternal = provider.External(vorlex_test::ReadFile(der));

    SMemory signedOut;
    // The input is the still open prepared document, which reads from preparedOut, so that stream
    // and handle must stay alive up to this call. The result goes to a stream of its own and
    // leaves the prepared file unchanged.
    TVorlexPdf_Document* const pSigned =
        VorlexSign_Signer_SignPreparedSignature(pSigner, pAsDocument, pExternal, &signedOut.desc);
    ASSERT_NE(pSigned, nullptr) << LastMessage();
    EXPECT_EQ(VorlexPdf_Document_GetType(pSigned), eVorlexPdf_DocumentType_PreparedDocument);
    std::string const path = signedOut.Save("external-signed.pdf");
    // The signature is put into the space reserved for it and no byte is added or moved. If the
    // size changed, the offsets in ByteRange would no longer name the data that was hashed.
    EXPECT_EQ(vorlex_test::ReadFile(path).size(), vorlex_test::ReadFile(prepared).size());
    std::string const report = PdfSig(path);
    EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;

    VorlexPdf_Document_Close(pSigned);
    VorlexPdf_Document_Close(pAsDocument);
    Vorlex_Release(pExternal);
    Vorlex_Release(pPrepared);
    Vorlex_Release(pSigner);
}

TEST(SignActions, EmptyFieldRemovalAndProcess)
{
    NEED_PEERS();
    SInput form(Fixture("form.pdf"));
    ASSERT_NE(form.pDocument, nullptr);
    // One signer serves the whole test: it first adds an empty field, and the file with that field
    // then becomes the input for Process.
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();

    // An empty field with its bounding box, placed bottom right (the default position).
    TVorlexGeomUnits_Size const size{120, 40};
    TVorlexSign_Appearance* const pBox = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_SignatureFieldOptions* const pField = VorlexSign_SignatureFieldOptions_New(pBox);
    ASSERT_EQ(VorlexSign_SignatureFieldOptions_SetFieldNameA(pField, "Later"), 1);
    SMemory fieldOut;
    TVorlexPdf_Document* const pWithField =
        VorlexSign_Signer_AddSignatureField(pSigner, form.pDocument, pField, &fieldOut.desc, nullptr);
    ASSERT_NE(pWithField, nullptr) << LastMessage();
    std::string const withField = fieldOut.Save("with-field.pdf");
    // The 120 by 40 point box shows up as 480 to 600 across and 12 to 52 upwards, so the rectangle
    // has the size asked for. A missing /V entry means that the field exists but holds no
    // signature. The two fields that were in the form before must still be there.
    EXPECT_EQ(Inspect(withField, "sorted(str(f.T) for f in fields), "
                                 "[float(x) for x in field('Later').Rect], '/V' in field('Later')"),
              "(['Later', 'Sig1', 'Text1'], [480.0, 12.0, 600.0, 52.0], False)\n");
    VorlexPdf_Document_Close(pWithField);

    // Process with removal of all unsigned signature fields; without output options the
    // provider is not used and nothing is removed.
    SProvider provider;
    TVorlexSign_OutputOptions* const pOptions = VorlexSign_OutputOptions_New();
    // The name list after this setting holds Text1 alone: the signature fields Sig1 and Later are
    // both removed, while a field of another type is not touched even though it has no value
    // either way to be signed.
    ASSERT_EQ(VorlexSign_OutputOptions_SetRemoveSignatures(pOptions, 3), 1);
    SInput fielded(withField);
    struct {
        TVorlexSign_OutputOptions* pOptions;
        char const* szFields;
    } const cases[] = {{nullptr, "['Later', 'Sig1', 'Text1']"}, {pOptions, "['Text1']"}};
    // Both rounds start from the same open document. The round without options runs first and
    // keeps all three fields, which shows that the removal in the second round is caused by the
    // options.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFields);
        SMemory out;
        TVorlexPdf_Document* const pProcessed =
            VorlexSign_Signer_Process(pSigner, fielded.pDocument, &out.desc, c.pOptions, provider.pProvider);
        ASSERT_NE(pProcessed, nullptr) << LastMessage();
        EXPECT_EQ(VorlexPdf_Document_GetType(pProcessed), eVorlexPdf_DocumentType_Document);
        std::string const path = out.Save("processed.pdf");
        EXPECT_EQ(Inspect(path, "sorted(str(f.T) for f in fields)"), std::string(c.szFields) + "\n");
        // pdfsig lists the unsigned signature fields that are left.
        EXPECT_EQ(Count(PdfSig(path), "Signature Field Name: Later"), c.pOptions ? 0 : 1);
        VorlexPdf_Document_Close(pProcessed);
    }
    Vorlex_Release(pOptions);
    Vorlex_Release(pField);
    Vorlex_Release(pBox);
    Vorlex_Release(pSigner);
}

// Engine failures: one usage event each, carrying the code and the message; the input and
// the signer stay usable.
TEST(SignActions, EngineFailuresWithTheirCodesAndOneEvent)
{
    // Causes three different failures inside the engine and then a success, with one signer and
    // one configuration. After each call the queue must have grown by exactly one event, so a
    // failure is reported once and not by several layers.
    NEED_PEERS();
    Analytics::CUsageTracker::Instance().SetUsageTracking(true);
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();

    // Unrendered XFA: 19 with the engine's text.
    SInput xfa(Fixture("xfa.pdf"));
    ASSERT_NE(xfa.pDocument, nullptr);
    // Taken after the XFA file was opened, so the following differences count the actions alone.
    // The counts below add up from this one value: 1, 2, 3 and finally 4.
    size_t nStart = Queued();
    {
        SMemory out;
        EXPECT_EQ(VorlexSign_Signer_Sign(pSigner, xfa.pDocument, pConfig, &out.desc, nullptr), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_UnsupportedFeature);
        EXPECT_EQ(LastMessage(), "The file contains unrendered XFA fields.");
        EXPECT_EQ(Queued(), nStart + 1);
    }
    // A field name that does not exist: 5 with the engine's text.
    SInput plain(Fixture("plain.pdf"));
    // The name stays in the configuration until it is changed, so this affects the later calls
    // with the same handle as well.
    ASSERT_EQ(VorlexSign_SignatureConfiguration_SetFieldNameA(pConfig, "Missing"), 1);
    {
        SMemory out;
        // The form is opened between two readings of the queue, yet the count rises by one only.
        // Opening a document therefore adds nothing to it.
        SInput form(Fixture("form.pdf"));
        EXPECT_EQ(VorlexSign_Signer_Sign(pSigner, form.pDocument, pConfig, &out.desc, nullptr), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_NotFound);
        EXPECT_EQ(LastMessage(), "Unable to find signature field 'Missing'.");
        EXPECT_EQ(Queued(), nStart + 2);
    }
    // Null clears the name again. Without this the next cases would still ask for the field
    // 'Missing' and would end with the not-found error instead of the write error and the success
    // that they expect.
    ASSERT_EQ(VorlexSign_SignatureConfiguration_SetFieldNameA(pConfig, nullptr), 1);
    // An output that cannot be written.
    {
        SMemory out;
        // The copy keeps a writeable function in place, so the argument check lets it through. The
        // failure comes up when the engine starts to write, which is the path that records an
        // event.
        TVorlexSys_StreamDescriptor broken = out.desc;
        broken.pfWrite = &FailingWrite;
        EXPECT_EQ(VorlexSign_Signer_Sign(pSigner, plain.pDocument, pConfig, &broken, nullptr), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
        EXPECT_EQ(LastMessage(), "Failed to write to stream.");
        EXPECT_EQ(Queued(), nStart + 3);
    }
    // The same signer and input then sign.
    SMemory out;
    TVorlexPdf_Document* const pSigned = VorlexSign_Signer_Sign(pSigner, plain.pDocument, pConfig, &out.desc, nullptr);
    ASSERT_NE(pSigned, nullptr) << LastMessage();
    // A success is recorded as well, so the total is four: three failures and this one.
    EXPECT_EQ(Queued(), nStart + 4);
    VorlexPdf_Document_Close(pSigned);
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
}

namespace {

// The loopback time-stamp authority of the signature library's tests (tsp_peer.py).
class CAuthority {
public:
    // Construction first lets the script make the authority's files and then starts it as a server
    // in the background. If anything fails the port stays 0, so a test must check Port() before it
    // uses Url().
    CAuthority()
    {
        std::string const peer = ShellQuote(vorlex_test::SourceRoot() + "/libsig/tests/tsp/tsp_peer.py");
        m_folder = vorlex_test::NewScratchFolder("sign-actions-tsa");
        int status = 0;
        RunCommand("/usr/bin/python3 " + peer + " make " + ShellQuote(m_folder) + " 2>&1", &status);
        if (status != 0)
            return;
        std::string const portFile = m_folder + "/port";
        // The pipe is opened for writing and is the server's standard input, while its standard
        // output goes to a file that carries the port number. The pipe is held for the life of
        // this object, since closing it is also how the destructor ends the connection to the
        // server.
        m_pPipe = popen(("/usr/bin/python3 " + peer + " serve " + ShellQuote(m_folder) + " " +
                         ShellQuote(m_folder + "/log") + " > " + ShellQuote(portFile) + " 2>/dev/null")
                            .c_str(),
                        "w");
        // Polls up to 3000 times with a pause of a hundredth of a second, so a server that does
        // not come up costs at least 30 seconds and then leaves the port at 0. The loop is not
        // entered when popen failed.
        for (int i = 0; i < 3000 && m_nPort == 0 && m_pPipe; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            // The number counts only once its line end has arrived. Otherwise a file read while it
            // is being written could give "49" where "49152" was meant, and the test would call
            // the wrong port.
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                RunCommand("sleep 0.01");
        }
    }
    // pclose closes the server's input and then waits for the process to end. The pointer is null
    // when the files could not be made or popen failed, and then there is nothing to wait for.
    ~CAuthority()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }
    CAuthority(CAuthority const&) = delete;
    CAuthority& operator=(CAuthority const&) = delete;

    int Port() const { return m_nPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort) + "/tsa"; }
    std::string File(char const* szName) const { return m_folder + "/" + szName; }

private:
    FILE* m_pPipe = nullptr;
    std::string m_folder;
    // Zero means that the server is not ready; it is not a port that a client can connect to, so
    // it can serve as the mark for failure.
    int m_nPort = 0;
};

} // namespace

TEST(SignActions, DocumentTimeStamp)
{
    NEED_PEERS();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    SProvider provider;
    // The URL is set on the session, which every configuration of this provider uses. It has to be
    // there before AddTimestamp runs, since that call contacts the authority.
    ASSERT_TRUE(provider.Session()->SetTimestampUrl(authority.Url().c_str()));
    TVorlexSign_TimestampConfiguration* const pStamp = provider.Timestamp();
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    // The input already carries a signature. The time-stamp must be appended as a further
    // revision, because any change to the earlier bytes would break the signature that is checked
    // below.
    SInput input(Fixture("signed.pdf"));
    ASSERT_NE(input.pDocument, nullptr);
    SMemory out;
    TVorlexPdf_Document* const pStamped =
        VorlexSign_Signer_AddTimestamp(pSigner, input.pDocument, pStamp, &out.desc, nullptr);
    ASSERT_NE(pStamped, nullptr) << LastMessage();
    std::string const path = out.Save("stamped.pdf");
    // pdfsig keeps the earlier signature valid and lists the time-stamp over the whole file.
    std::string const report = PdfSig(path);
    EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
    // The search for the coverage phrase starts at the heading of the time-stamp's field. Starting
    // at the top could find the phrase in the part about the earlier signature and prove nothing
    // about the time-stamp.
    std::size_t const stamp = report.find("Signature Field Name: Signature1");
    ASSERT_NE(stamp, std::string::npos) << report;
    EXPECT_NE(report.find("Total document signed", stamp), std::string::npos) << report;
    // These two entries tell a document time-stamp from a signature made by a signer: the
    // SubFilter names the RFC 3161 token format and the type is DocTimeStamp instead of Sig.
    EXPECT_EQ(Inspect(path, "str(field('Signature1').V.SubFilter)"), "/ETSI.RFC3161\n");
    EXPECT_EQ(Inspect(path, "str(field('Signature1').V.Type)"), "/DocTimeStamp\n");

    std::string const content = vorlex_test::ScratchPath("stamp-ranges.bin");
    // From here openssl judges the token independently of pdfsig. It needs two files: the bytes
    // covered by the time-stamp and the token taken out of the field's Contents.
    CutByteRanges(path, "Signature1", content);
    std::string const token = vorlex_test::ScratchPath("stamp-token.der");
    vorlex_test::WriteFile(vorlex_test::ScratchPath("sign_actions_token.py"),
                           "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) +
                               ")\nsig = [f for f in pdf.Root.AcroForm.Fields if str(f.get('/T','')) == "
                               "'Signature1'][0].V\nopen(" +
                               ShellQuote(token) + ", 'wb').write(bytes(sig.Contents))\n");
    RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::ScratchPath("sign_actions_token.py")));
    // The -token_in option is needed because Contents holds the bare token and not a whole
    // time-stamp response. The root is the trust anchor, while the authority's own certificate is
    // given as untrusted, so it must chain up to that root.
    std::string const verdict = RunCommand(
        "openssl ts -verify -data " + ShellQuote(content) + " -in " + ShellQuote(token) + " -token_in -CAfile " +
        ShellQuote(authority.File("root.pem")) + " -untrusted " + ShellQuote(authority.File("tsa.pem")) + " 2>&1");
    EXPECT_NE(verdict.find("Verification: OK"), std::string::npos) << verdict;

    VorlexPdf_Document_Close(pStamped);
    Vorlex_Release(pSigner);
    Vorlex_Release(pStamp);
}

// Declared ahead because the next test uses it before its definition further down. The signature
// here and there must stay the same.
std::vector<std::string> CertificationFindings(TVorlexPdf_Document* pDocument);

// A document time-stamp of ours with an appearance of its own after a certification of
// ours: it paints on page 1, so it is no validation data. P 1 forbids it; P 2 permits it
// as signing, and names it.
TEST(SignActions, VisibleDocumentTimeStampAfterACertification)
{
    NEED_PEERS();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    SProvider provider;
    ASSERT_TRUE(provider.Session()->SetTimestampUrl(authority.Url().c_str()));
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SInput input(Fixture("plain.pdf"));
    ASSERT_NE(input.pDocument, nullptr);
    // Four combinations are run. An invisible time-stamp is accepted after both certifications; a
    // visible one is reported as forbidden for P 1 and as permitted, but named, for P 2.
    for (int iPermissions : {1, 2}) {
        SCOPED_TRACE(iPermissions);
        TVorlexSign_MdpPermissionOptions* const pPermissions = VorlexSign_MdpPermissionOptions_New(iPermissions);
        // This stream belongs to the outer loop because the certified document serves as input for
        // both inner rounds. Both time-stamps are thus added to the same certified state and not
        // on top of each other.
        SMemory certifiedOut;
        TVorlexPdf_Document* const pCertified =
            VorlexSign_Signer_Certify(pSigner, input.pDocument, pConfig, &certifiedOut.desc, pPermissions, nullptr);
        ASSERT_NE(pCertified, nullptr) << LastMessage();
        for (bool bVisible : {false, true}) {
            SCOPED_TRACE(bVisible ? "visible" : "invisible");
            // A new configuration is made for each round, so that an appearance set in the visible
            // round cannot carry over to an invisible one.
            TVorlexSign_TimestampConfiguration* const pStamp = provider.Timestamp();
            if (bVisible) {
                SMemory json("{\"size\": \"200pt 60pt\", \"content\": [{\"font-size\": \"20\", \"text\": "
                             "[\"PAY 9999 EUR\"]}]}");
                TVorlexSign_Appearance* const pAppearance = VorlexSign_Appearance_CreateFromJson(&json.desc);
                ASSERT_NE(pAppearance, nullptr) << LastMessage();
                int const nPage = 1;
                ASSERT_TRUE(VorlexSign_Appearance_SetPageNumber(pAppearance, &nPage));
                // The configuration must keep its own hold on the appearance, since the test gives
                // up its reference in the next step and the time-stamp is made after that.
                ASSERT_TRUE(VorlexSign_TimestampConfiguration_SetAppearance(pStamp, pAppearance));
                Vorlex_Release(pAppearance);
            }
            SMemory out;
            TVorlexPdf_Document* const pStamped =
                VorlexSign_Signer_AddTimestamp(pSigner, pCertified, pStamp, &out.desc, nullptr);
            ASSERT_NE(pStamped, nullptr) << LastMessage();
            std::vector<std::string> const findings = CertificationFindings(pStamped);
            std::string expected;
            if (!bVisible)
                expected = "1 The changes after the certification are permitted by it.";
            else if (iPermissions == 1)
                expected = "2 The document was changed after its certification in a way that the certification "
                           "does not permit: a visible signature field was added on page 1.";
            else
                expected = "1 The changes after the certification are permitted by it: a visible signature field "
                           "was added on page 1.";
            // The leading digit is the indication the validator reported, 1 where the change is
            // permitted and 2 where it is not. Exactly one such line is expected, so a finding
            // reported twice fails as well.
            EXPECT_EQ(std::count(findings.begin(), findings.end(), expected), 1)
                << ::testing::PrintToString(findings);
            // This second finding describes what the signature covers and does not depend on P. It
            // stays at indication 1 even where the certification is broken, so the two judgements
            // must be kept apart. The file has two revisions, the certification and the
            // time-stamp.
            std::string const note = bVisible ? "1 The signature covers revision 1 of 2; the document was changed "
                                                "after it: a visible signature field was added on page 1."
                                              : "1 The signature covers revision 1 of 2; only validation data and "
                                                "metadata were changed after it.";
            EXPECT_EQ(std::count(findings.begin(), findings.end(), note), 1) << ::testing::PrintToString(findings);
            VorlexPdf_Document_Close(pStamped);
            Vorlex_Release(pStamp);
        }
        VorlexPdf_Document_Close(pCertified);
        Vorlex_Release(pPermissions);
    }
    Vorlex_Release(pSigner);
    Vorlex_Release(pConfig);
}

// qpdf's view of a file: "plain", or the revision and P of its encryption.
std::string EncryptionOf(std::string const& path, std::string const& password)
{
    std::string const out =
        RunCommand("qpdf --show-encryption --password=" + password + " " + ShellQuote(path) + " 2>&1");
    if (out.find("File is not encrypted") != std::string::npos)
        return "plain";
    std::size_t const r = out.find("R = ");
    std::size_t const p = out.find("P = ");
    // If neither form is recognised, the whole output of qpdf is returned. It matches none of the
    // expected values and shows the reason, such as a wrong password, in the failure message.
    if (r == std::string::npos || p == std::string::npos)
        return out;
    // Cuts each entry from its name to the end of its line and joins them: the lines "R = 6" and
    // "P = -4" give "R = 6 P = -4". This makes two files comparable by one string.
    return out.substr(r, out.find('\n', r) - r) + " " + out.substr(p, out.find('\n', p) - p);
}

// The warnings a signer delivered: category and message.
void RecordWarning(void* pContext, char const* szMessage, TVorlexSign_WarningCategory iCategory, char const*)
{
    // The context is the vector that was registered together with this handler. It has to live as
    // long as the signer may still run an action, as warnings are delivered during the call.
    static_cast<std::vector<std::string>*>(pContext)->push_back(std::to_string(iCategory) + " " + szMessage);
}

// An input encrypted with AES-256 and opened with its user password is signed only as far
// as its permissions allow, and the signed output keeps its encryption. Opened with the
// owner password it is written without encryption, and the signer says so.
TEST(SignActions, EncryptedInputOpenedWithTheUserPassword)
{
    NEED_PEERS();
    // qpdf takes the user password first, then the owner password and the key length. The two
    // files made here differ only in what the user may modify, so different results for them come
    // from that permission.
    auto const encrypt = [](char const* szName, char const* szModify) {
        std::string const path = vorlex_test::ScratchPath(szName);
        RunCommand("qpdf --encrypt u o 256 --modify=" + std::string(szModify) + " --extract=n -- " +
                   ShellQuote(Fixture("plain.pdf")) + " " + ShellQuote(path));
        return path;
    };
    std::string const locked = encrypt("locked.pdf", "none");
    std::string const forms = encrypt("forms.pdf", "form");
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    std::vector<std::string> warnings;
    ASSERT_TRUE(VorlexSign_Signer_AddWarningHandlerA(pSigner, &warnings, RecordWarning));
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();

    {
        // Neither filling in forms and signing nor annotations: nothing is written.
        SInput input(locked, "u");
        ASSERT_NE(input.pDocument, nullptr) << LastMessage();
        TVorlexGeomUnits_Size const size{120, 40};
        TVorlexSign_Appearance* const pBox = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
        TVorlexSign_SignatureFieldOptions* const pField = VorlexSign_SignatureFieldOptions_New(pBox);
        ASSERT_NE(pField, nullptr) << LastMessage();
        // The three actions share one refusal, so they run against the same input in turn:
        // signing, certifying and adding an empty field. Each gets a fresh stream to show that
        // none of them wrote anything.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            SMemory out;
            TVorlexPdf_Document* const pOutput =
                i == 0   ? VorlexSign_Signer_Sign(pSigner, input.pDocument, pConfig, &out.desc, nullptr)
                : i == 1 ? VorlexSign_Signer_Certify(pSigner, input.pDocument, pConfig, &out.desc, nullptr, nullptr)
                         : VorlexSign_Signer_AddSignatureField(pSigner, input.pDocument, pField, &out.desc, nullptr);
            EXPECT_EQ(pOutput, nullptr);
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Permission);
            EXPECT_EQ(LastMessage(), "The document was opened without the owner password and its permissions allow "
                                     "neither filling in form fields and signing nor modifying annotations.");
            // The permission is checked before any output is produced. A partly written file would
            // show up here as bytes in the stream.
            EXPECT_EQ(out.Bytes(), "");
        }
        Vorlex_Release(pField);
        Vorlex_Release(pBox);
    }
    {
        // Forms may be filled in: signed, and still encrypted as the input was.
        SInput input(forms, "u");
        ASSERT_NE(input.pDocument, nullptr) << LastMessage();
        SMemory out;
        TVorlexPdf_Document* const pSigned =
            VorlexSign_Signer_Sign(pSigner, input.pDocument, pConfig, &out.desc, nullptr);
        ASSERT_NE(pSigned, nullptr) << LastMessage();
        EXPECT_EQ(VorlexPdf_Document_GetPageCount(pSigned), 2);
        VorlexPdf_Document_Close(pSigned);
        std::string const path = out.Save("forms-signed.pdf");
        // Compares revision and permissions of the output with those of the input. The next check
        // for R = 6 is needed beside it, because two files reported as "plain", or two equal error
        // texts, would also be equal.
        EXPECT_EQ(EncryptionOf(path, "u"), EncryptionOf(forms, "u"));
        EXPECT_NE(EncryptionOf(path, "u").find("R = 6"), std::string::npos);
        // The caller gave only the user password, yet the owner password must still work on the
        // output. The encryption was therefore carried over as it was and not built anew from the
        // password at hand.
        std::string const owner = RunCommand("qpdf --show-encryption --password=o " + ShellQuote(path) + " 2>&1");
        EXPECT_NE(owner.find("Supplied password is owner password"), std::string::npos) << owner;
        // PdfSig() has no way to pass a password, so the command is spelled out here with the user
        // password added.
        std::string const report =
            RunCommand("pdfsig -upw u -nssdir " + ShellQuote("sql:" + Fixture("nss")) + " " + ShellQuote(path) + " 2>&1");
        EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        // The streamed part is evaluated only when the expectation fails, that is when there is at
        // least one entry, so front() is not called on an empty vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
    {
        // The owner has the encryption removed; a caller's encryption replaces it.
        SInput input(forms, "o");
        ASSERT_NE(input.pDocument, nullptr) << LastMessage();
        SMemory out;
        TVorlexPdf_Document* const pSigned =
            VorlexSign_Signer_Sign(pSigner, input.pDocument, pConfig, &out.desc, nullptr);
        ASSERT_NE(pSigned, nullptr) << LastMessage();
        VorlexPdf_Document_Close(pSigned);
        EXPECT_EQ(EncryptionOf(out.Save("owner-signed.pdf"), ""), "plain");
        // This one must stop the test, because the next line reads the first element.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], std::to_string(eVorlexSign_WarningCategory_EncryptionRemoved) +
                                   " The output is not encrypted: the input's encryption was removed.");
        // Emptied so that the check at the end of the block speaks for the next action alone.
        warnings.clear();

        SInput user(forms, "u");
        TVorlexSign_OutputOptions* const pOptions = VorlexSign_OutputOptions_New();
        TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewA("new", "newowner", 3900);
        // The encryption is set through the function for plain output options, so the signer's
        // options are cast to that type. The signer then receives them under their own type.
        VorlexPdf_OutputOptions_SetEncryption(reinterpret_cast<TVorlexPdf_OutputOptions*>(pOptions), pEncryption);
        SMemory given;
        TVorlexPdf_Document* const pGiven =
            VorlexSign_Signer_Sign(pSigner, user.pDocument, pConfig, &given.desc, pOptions);
        ASSERT_NE(pGiven, nullptr) << LastMessage();
        VorlexPdf_Document_Close(pGiven);
        EXPECT_NE(EncryptionOf(given.Save("given-signed.pdf"), "new").find("P = -4"), std::string::npos);
        // Replacing the input's encryption by the caller's is no removal, so the signer has
        // nothing to warn about.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        Vorlex_Release(pEncryption);
        Vorlex_Release(pOptions);
    }
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
}

// The findings the validator reports on the certification signature of a document, one
// line each: the indication, a blank and the message.
std::vector<std::string> CertificationFindings(TVorlexPdf_Document* pDocument)
{
    // The API takes a plain function pointer, so the handler is a static member and reaches the
    // list through the context pointer. It keeps findings on the certification signature and drops
    // those on other signatures, and it gives back the reference to the field that it was handed.
    struct SCollect {
        std::vector<std::string> lines;
        static void On(void* pContext, char const* szMessage, TVorlexSignatureValidation_Indication iIndication,
                       TVorlexSignatureValidation_SubIndication, TVorlexPdf_SignedSignatureField* pField, char const*)
        {
            if (VorlexPdf_SignedSignatureField_GetType(pField) ==
                eVorlexPdf_SignedSignatureFieldType_CertificationSignature)
                static_cast<SCollect*>(pContext)->lines.push_back(std::to_string(iIndication) + " " + szMessage);
            if (pField)
                Vorlex_Release(pField);
        }
    } collect;
    TVorlexSignatureValidation_Validator* const pValidator = VorlexSignatureValidation_Validator_New();
    // The handler must be registered before Validate runs, as the findings arrive while that call
    // is working. The local object collect outlives the validator, so the stored pointer stays
    // good.
    VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, &collect, SCollect::On);
    TVorlexSignatureValidationProfiles_Default* const pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidation_ValidationResults* const pResults = VorlexSignatureValidation_Validator_Validate(
        pValidator, pDocument, reinterpret_cast<TVorlexSignatureValidationProfiles_Profile*>(pProfile),
        eVorlexSignatureValidation_SignatureSelector_All);
    // The results object is not looked at, since the findings were already collected by the
    // handler. It exists only if the validation ran through, hence the check before the release.
    if (pResults)
        Vorlex_Release(pResults);
    Vorlex_Release(pProfile);
    Vorlex_Release(pValidator);
    return collect.lines;
}

// A certification of ours followed by a signature of ours: what P 2 permits, and what P 1
// forbids, as the validator judges it.
TEST(SignActions, SigningACertifiedDocumentAsItsPermissionsSay)
{
    NEED_PEERS();
    SInput input(Fixture("plain.pdf"));
    ASSERT_NE(input.pDocument, nullptr);
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();
    for (int iPermissions : {2, 1}) {
        SCOPED_TRACE(iPermissions);
        TVorlexSign_MdpPermissionOptions* const pPermissions = VorlexSign_MdpPermissionOptions_New(iPermissions);
        SMemory certifiedOut;
        TVorlexPdf_Document* const pCertified =
            VorlexSign_Signer_Certify(pSigner, input.pDocument, pConfig, &certifiedOut.desc, pPermissions, nullptr);
        ASSERT_NE(pCertified, nullptr) << LastMessage();
        SMemory signedOut;
        // Signing succeeds for both values of P. The signer does not refuse to add a signature to
        // a document certified with P 1; that the certification is violated shows in the
        // validator's findings alone.
        TVorlexPdf_Document* const pSigned =
            VorlexSign_Signer_Sign(pSigner, pCertified, pConfig, &signedOut.desc, nullptr);
        ASSERT_NE(pSigned, nullptr) << LastMessage();
        std::vector<std::string> const findings = CertificationFindings(pSigned);
        std::string const expected =
            iPermissions == 2 ? "1 The changes after the certification are permitted by it: the signature field "
                                "'Signature2' was added."
                              : "2 The document was changed after its certification in a way that the "
                                "certification does not permit: the signature field 'Signature2' was added.";
        EXPECT_EQ(std::count(findings.begin(), findings.end(), expected), 1);
        // Counts every line that mentions the certification, not just the expected one. A second
        // line with the opposite judgement would raise the count to 2 and fail.
        EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                                [](std::string const& line) { return line.find("certification") != std::string::npos; }),
                  1);
        VorlexPdf_Document_Close(pSigned);
        VorlexPdf_Document_Close(pCertified);
        Vorlex_Release(pPermissions);
    }
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
}

// Manuals of the LaTeX distribution signed through the C API: valid, and nothing after the
// signed revision (outlines, names and open actions in their catalogs).
TEST(SignActions, LatexManualsAreSignedWhole)
{
    NEED_PEERS();
    std::string const folder = vorlex_test::c_latexBaseDir + "/";
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();
    TVorlexSign_SignatureConfiguration* const pPrepared = provider.Prepared(8192);
    // Counts the manuals that were found. Without it the test would pass silently on a machine
    // where none is installed.
    int nSigned = 0;
    for (char const* szName : {"alltt.pdf", "graphpap.pdf", "lppl.pdf"}) {
        SCOPED_TRACE(szName);
        std::string const path = folder + szName;
        // A missing manual is skipped by itself so that the others are still tested; the
        // distribution may be installed in part.
        if (!std::ifstream(path)) {
            std::fprintf(stderr, "%s is missing (texlive-latex-base-doc): skipped\n", path.c_str());
            continue;
        }
        SInput input(path);
        ASSERT_NE(input.pDocument, nullptr) << LastMessage();
        // Each manual is signed normally and then prepared for an external signature, both from
        // the same open input.
        for (bool const bPrepared : {false, true}) {
            SMemory out;
            TVorlexPdf_Document* const pOutput =
                bPrepared ? reinterpret_cast<TVorlexPdf_Document*>(VorlexSign_Signer_AddPreparedSignature(
                                pSigner, input.pDocument, pPrepared, &out.desc, nullptr))
                          : VorlexSign_Signer_Sign(pSigner, input.pDocument, pConfig, &out.desc, nullptr);
            ASSERT_NE(pOutput, nullptr) << LastMessage();
            VorlexPdf_Document_Close(pOutput);
            std::string const signedPath = out.Save(std::string(bPrepared ? "prepared-" : "signed-") + szName);
            // A prepared file holds no signature yet, so pdfsig cannot judge it. Instead the end
            // of the second range is compared with the file size: for [0 1000 9000 500] the file
            // must be 9500 bytes long.
            if (bPrepared) {
                // The placeholder's revision is the file's last.
                EXPECT_EQ(Inspect(signedPath, "(lambda r: r[2] + r[3])([int(x) for x in field('Signature1').V.ByteRange])"),
                          std::to_string(vorlex_test::ReadFile(signedPath).size()) + "\n");
            } else {
                std::string const report = PdfSig(signedPath);
                EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
                EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
                // The extension the signature needs is declared in the signed revision, the
                // file's only one.
                EXPECT_EQ(Inspect(signedPath, "int(pdf.Root.Extensions.ESIC.ExtensionLevel), "
                                              "open(pdf.filename, 'rb').read().count(b'startxref')"),
                          "(2, 1)\n");
            }
        }
        ++nSigned;
    }
    // The handles are released before the possible skip below, because GTEST_SKIP returns from the
    // test at that point.
    Vorlex_Release(pPrepared);
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
    if (nSigned == 0)
        GTEST_SKIP() << "texlive-latex-base-doc is not installed";
}

// Appearance creation: the stream checks in their order, parser outcomes and the handle's
// reference count.
TEST(SignActions, AppearanceFromXmlAndJson)
{
    struct SCase {
        char const* szName;
        bool bJson;
        std::string text;
        // Applied to a copy of the descriptor further down. Value 3 removes the write function and
        // must still succeed, since an appearance is only read; value 4 shows that a missing read
        // is reported before a missing seek.
        int iDrop; // 0 none, 1 read, 2 seek, 3 write, 4 read and seek
        TVorlex_ErrorCode iCode;
        // Where this is null the wording belongs to the parser and is not fixed here; the test
        // then asks just for some message.
        char const* szMessage; // null: not compared
    };
    std::string const xml = "<content size=\"200pt 60pt\"><text font-size=\"9\">Signed</text></content>";
    std::string const json =
        "{\"size\": \"200pt 60pt\", \"content\": [{\"font-size\": \"9\", \"text\": [\"Signed\"]}]}";
    SCase const cases[] = {
        {"xml", false, xml, 0, 0, nullptr},
        {"json", true, json, 0, 0, nullptr},
        {"xml without write", false, xml, 3, 0, nullptr},
        {"json without write", true, json, 3, 0, nullptr},
        {"no read", false, xml, 1, 3, "Argument stream must be a readable stream."},
        {"no read, no seek", true, json, 4, 3, "Argument stream must be a readable stream."},
        {"no seek", true, json, 2, 3, "Argument stream must be a seekable stream."},
        {"json array", true, "[1, 2]", 0, 16, "The file is not a valid json file.\n"},
        {"not well-formed", false, "<content", 0, 16, nullptr},
        {"bad size", true, "{\"size\": \"wide\", \"content\": []}", 0, 21, nullptr},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        SMemory memory(c.text);
        // The change is made to a copy so that memory can still seek and close its stream through
        // the complete descriptor. Both share one handle, so the copy sees the position set below.
        TVorlexSys_StreamDescriptor desc = memory.desc;
        if (c.iDrop == 1 || c.iDrop == 4)
            desc.pfRead = nullptr;
        if (c.iDrop == 2 || c.iDrop == 4)
            desc.pfSeek = nullptr;
        if (c.iDrop == 3)
            desc.pfWrite = nullptr;
        // Read from the start whatever the position.
        memory.desc.pfSeek(memory.desc.pHandle, 3);
        Vorlex_SetLastErrorA(eVorlex_Error_Retry, "before");
        TVorlexSign_Appearance* const pAppearance =
            c.bJson ? VorlexSign_Appearance_CreateFromJson(&desc) : VorlexSign_Appearance_CreateFromXml(&desc);
        EXPECT_EQ(Vorlex_GetLastError(), c.iCode) << LastMessage();
        if (c.iCode == 0) {
            ASSERT_NE(pAppearance, nullptr);
            // The handle must come with exactly one reference, which belongs to the caller. One
            // more would leak after the release below, and the test could not notice it in any
            // other way.
            EXPECT_EQ(pAppearance->GetRefCount(), 1);
            // Both sources describe the same appearance: "200pt 60pt" gives a width of 200, and
            // the single text element gives one block. The XML and the JSON rows can therefore
            // share these checks.
            EXPECT_EQ(pAppearance->GetAppearance()->GetSize().width, 200);
            EXPECT_EQ(pAppearance->GetAppearance()->GetBlocks().size(), 1u);
            Vorlex_Release(pAppearance);
        } else {
            EXPECT_EQ(pAppearance, nullptr);
            if (c.szMessage)
                EXPECT_EQ(LastMessage(), c.szMessage);
            else
                EXPECT_FALSE(LastMessage().empty());
        }
    }
    EXPECT_EQ(VorlexSign_Appearance_CreateFromXml(nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "Argument stream must not be null.");
    EXPECT_EQ(VorlexSign_Appearance_CreateFromJson(nullptr), nullptr);
    // Just the message is compared here. It is the same text as for XML, so the message alone does
    // not tell which of the two calls set it.
    EXPECT_EQ(LastMessage(), "Argument stream must not be null.");
}

// What the events say, as the stand-in event service receives them when the process-wide
// tracker stops: an engine failure with its code and message, a success, a certification
// with its permissions and output options; an argument failure sends nothing. (The tracker
// stays stopped: this test comes last.)
TEST(SignActionsUsage, EventsCarryTheOutcome)
{
    // GoogleTest runs whole suites one after another. This test has a suite name of its own, so in
    // the default order it runs after all SignActions tests, including the one that stands below
    // it in the source. Moving it into that suite would let it stop the tracker too early.
    NEED_PEERS();
    usagetest::CService service;
    ASSERT_NE(service.Port(), 0);
    Analytics::CUsageTracker& tracker = Analytics::CUsageTracker::Instance();
    tracker.GetOnlineApi().SetService(service.Settings());
    tracker.SetUsageTracking(true);
    // Serves below as an index too: the first event of this test is the one at position nStart
    // among the payloads received.
    size_t const nStart = Queued();

    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();
    SInput xfa(Fixture("xfa.pdf"));
    SInput plain(Fixture("plain.pdf"));
    ASSERT_TRUE(xfa.pDocument && plain.pDocument);
    {
        SMemory out;
        // Refused for the null document, so it must leave no event. If it did, the queue count and
        // the positions of the later payloads would be off by one.
        EXPECT_EQ(VorlexSign_Signer_Sign(pSigner, nullptr, pConfig, &out.desc, nullptr), nullptr);
        EXPECT_EQ(VorlexSign_Signer_Sign(pSigner, xfa.pDocument, pConfig, &out.desc, nullptr), nullptr);
    }
    TVorlexSign_MdpPermissionOptions* const pPermissions = VorlexSign_MdpPermissionOptions_New(2);
    TVorlexSign_OutputOptions* const pOptions = VorlexSign_OutputOptions_New();
    ASSERT_EQ(VorlexSign_OutputOptions_SetRemoveSignatures(pOptions, 2), 1);
    {
        SMemory out;
        TVorlexPdf_Document* const pSigned =
            VorlexSign_Signer_Sign(pSigner, plain.pDocument, pConfig, &out.desc, nullptr);
        ASSERT_NE(pSigned, nullptr) << LastMessage();
        VorlexPdf_Document_Close(pSigned);
    }
    {
        SMemory out;
        TVorlexPdf_Document* const pCertified =
            VorlexSign_Signer_Certify(pSigner, plain.pDocument, pConfig, &out.desc, pPermissions, pOptions);
        ASSERT_NE(pCertified, nullptr) << LastMessage();
        VorlexPdf_Document_Close(pCertified);
    }
    // Three events are expected from four calls: the failed signing of the XFA file, the signing
    // and the certification.
    EXPECT_EQ(Queued(), nStart + 3);
    // Stopping the tracker sends what is queued. The log may be read only after this, otherwise
    // the events could still be on their way.
    Analytics::CUsageTracker::FinishInstance();

    std::vector<std::string> const log = service.Log();
    std::vector<RUV::JSON::CValue> entries;
    // The payload list keeps pointers into these values. Reserving the full number up front stops
    // push_back from moving the elements, which would leave those pointers dangling.
    entries.reserve(log.size());
    std::vector<RUV::JSON::CValue const*> payloads;
    for (std::string const& line : log) {
        entries.push_back(usagetest::ParseAscii(line));
        RUV::JSON::CValue const& body = entries.back()["body"];
        // The tracker may send several events in one request as an array or a single one as an
        // object. Both forms are flattened into one list in the order of arrival.
        if (body.GetType() == RUV::JSON::eArray) {
            for (uint64_t i = 0; i < body.GetCount(); ++i)
                payloads.push_back(&body.GetAt(i)["payload"]);
        } else if (body.GetType() == RUV::JSON::eObject) {
            payloads.push_back(&body["payload"]);
        }
    }
    // This must stop the test on a mismatch, because the three entries behind nStart are accessed
    // by index right after it.
    ASSERT_EQ(payloads.size(), nStart + 3);
    RUV::JSON::CValue const& failure = *payloads[nStart];
    EXPECT_EQ(usagetest::Text(failure["subfeature"]), "Sign");
    EXPECT_EQ(usagetest::Text(failure["error"]), "eVorlex_Error_UnsupportedFeature");
    EXPECT_EQ(usagetest::Text(failure["errorMessage"]), "The file contains unrendered XFA fields.");
    EXPECT_EQ(failure["pages"].GetNumber(), 1.0);
    // The size reported is that of the input file, which is also known when the action fails and
    // no output exists.
    EXPECT_EQ(failure["fileSizeInBytes"].GetNumber(),
              static_cast<double>(vorlex_test::ReadFile(Fixture("xfa.pdf")).size()));
    RUV::JSON::CValue const& success = *payloads[nStart + 1];
    EXPECT_EQ(usagetest::Text(success["subfeature"]), "Sign");
    // A success carries the error entry with a JSON null; the entry is not simply given an empty
    // text.
    EXPECT_EQ(success["error"].GetType(), RUV::JSON::eNull);
    EXPECT_EQ(success["pages"].GetNumber(), 2.0);
    RUV::JSON::CValue const& certified = *payloads[nStart + 2];
    EXPECT_EQ(usagetest::Text(certified["subfeature"]), "Certify");
    // The events carry names in place of numbers: the permission value 2 set above arrives as
    // "FormFilling" and the removal value 2 as "Signed". The setting for validation information
    // was not touched and arrives as "None".
    EXPECT_EQ(usagetest::Text(certified["mdpPermissionOptions"]["permissions"]), "FormFilling");
    EXPECT_EQ(usagetest::Text(certified["outputOptions"]["removeSignatures"]), "Signed");
    EXPECT_EQ(usagetest::Text(certified["outputOptions"]["addValidationInfo"]), "None");

    Vorlex_Release(pOptions);
    Vorlex_Release(pPermissions);
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
}

// A signed input that opens only by repair is signed through the action: the update it
// appends stands on its own, so the reopened output, qpdf and pdfsig all read it.
TEST(SignActions, RepairedSignedInputIsSigned)
{
    NEED_PEERS();
    // SInput reads from a file, but this input is built in memory, so stream and document are
    // handled by hand. The stream is declared first and the document is closed at the end of the
    // test, before the stream goes.
    SMemory bytes(vorlex_test::DamagedPdf(vorlex_test::TDamage::eOpenTrailer, true));
    TVorlexPdf_Document* const pInput = VorlexPdf_Document_OpenA(&bytes.desc, nullptr);
    ASSERT_NE(pInput, nullptr) << LastMessage();
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    SProvider provider;
    TVorlexSign_SignatureConfiguration* const pConfig = provider.Key();
    SMemory out;
    TVorlexPdf_Document* const pSigned = VorlexSign_Signer_Sign(pSigner, pInput, pConfig, &out.desc, nullptr);
    ASSERT_NE(pSigned, nullptr) << LastMessage();
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pSigned), 1);
    std::string const path = out.Save("repaired-signed.pdf");
    std::string const original = bytes.Bytes();
    // The output must begin with the input's bytes, unchanged and complete, damage included. The
    // repair therefore stays in memory and the signature is appended, which is what keeps the
    // range of the signature already in the file intact.
    EXPECT_EQ(out.Bytes().compare(0, original.size(), original), 0);
    // Starting from -1 makes sure that the 0 compared below really comes from the command. qpdf
    // ends with 0 only if it finds neither errors nor warnings, so a file that needs another
    // repair would fail here.
    int status = -1;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string const report = PdfSig(path);
    EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), 1) << report;
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    VorlexPdf_Document_Close(pSigned);
    VorlexPdf_Document_Close(pInput);
    Vorlex_Release(pConfig);
    Vorlex_Release(pSigner);
}
