// The signing and provider handle classes over engine objects made here: configurations
// as children of a built-in provider (texts, field names, appearances, types) and what
// closing the provider does to them, the close functions, device equality and hash codes
// (against python's zlib.crc32), the PKCS#11 module's children, and the typed accessors.
#include "capi_testutil.h"
#include "sign/vorlex_sign_c_handles.h"

#include "vorlex_test_tools.h"

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using capitest::LastMessage;
using capitest::U;
using capitest::W;

// Both texts are compared whole with the last error message, so a change of wording in the library
// fails these tests. A null handle and a live handle of another class are expected to give the
// same text.
char const kInvalidConfiguration[] = "The signature configuration object must be valid.";
char const kInvalidTimestamp[] = "The time-stamp configuration object must be valid.";

// python's zlib.crc32 of the bytes as the signed value of Vorlex_GetHashCode.
int32_t PythonCrc32(std::vector<unsigned char> const& bytes)
{
    // The bytes travel as two hex digits each, because an address contains zero bytes, which a
    // command-line argument cannot carry. The digits need no shell quoting either. The buffer has
    // room for two digits and the terminator.
    std::string hex;
    char sz[3];
    for (unsigned char b : bytes) {
        snprintf(sz, sizeof sz, "%02x", b);
        hex += sz;
    }
    int status = 0;
    std::string const out = vorlex_test::RunCommand(
        vorlex_test::Python() + " -c 'import sys,zlib; print(zlib.crc32(bytes.fromhex(sys.argv[1])))' " + hex,
        &status);
    EXPECT_EQ(status, 0) << out;
    // Python prints the checksum as an unsigned number, while the hash code is signed. The two
    // casts keep the 32 bits and change only the reading: 4294967295 becomes -1. The line end
    // after the digits is ignored by stoul.
    return static_cast<int32_t>(static_cast<uint32_t>(std::stoul(out)));
}

// Appends the address as eight bytes, lowest first, whatever the pointer size or byte order of the
// machine: 0x1234 gives 34 12 and six zero bytes. The expected hash codes depend on exactly this
// layout.
void PutAddress(std::vector<unsigned char>& bytes, void const* p)
{
    auto const v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Appends four bytes, lowest first: 7 gives 07 00 00 00 and -1 gives four times FF. The cast to
// unsigned comes before the shift, so that negative numbers are shifted as plain bits.
void Put32(std::vector<unsigned char>& bytes, int32_t n)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(n) >> (8 * i)));
}

// A built-in provider with a prepared-signature configuration and a time-stamp
// configuration as its children, each with one reference for the test.
struct TProviderFixture {
    // Owned by the fixture until a test closes the provider. The close takes over the reference,
    // and the test must then set this pointer to null.
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider;
    TVorlexSign_SignatureConfiguration* pPrepared;
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pTimestamp;

    TProviderFixture()
    {
        // A handle made with new starts without a reference, so each one gets an AddRef here that
        // the destructor gives back. The provider comes first because both configurations take it
        // as their parent.
        pProvider = new TVorlexCryptoProvidersBuiltIn_Provider(new SIG::BuiltIn::CSession());
        pProvider->AddRef();
        // This is the general configuration class, not the built-in provider's own one, which is
        // why its type reads as None in the tests. The name given here is the one the name getters
        // return.
        pPrepared = new TVorlexSign_SignatureConfiguration(
            pProvider, new SIG::BuiltIn::CPreparedSignatureConfiguration(8192, W(U("Carol Signer")), "adbe.pkcs7.detached"));
        pPrepared->AddRef();
        pTimestamp = new TVorlexCryptoProvidersBuiltIn_TimestampConfiguration(pProvider,
                                                                               new SIG::BuiltIn::CTimestampConfiguration());
        pTimestamp->AddRef();
    }
    ~TProviderFixture()
    {
        Vorlex_Release(pPrepared);
        Vorlex_Release(pTimestamp);
        // Null after a test has closed the provider. Releasing it again would give back a
        // reference the fixture no longer owns.
        if (pProvider)
            Vorlex_Release(pProvider);
    }
};

// Checks the text getters and setters in wide and narrow form. A getter returns the length with
// its terminator, and a null buffer of size 0 asks for that length. A buffer that is too small
// gives 0 but leaves the last error at success, so 0 alone does not tell a short buffer from an
// unset field name.
TEST(SignHandles, ConfigurationTexts)
{
    TProviderFixture f;
    auto* const c = f.pPrepared;
    unsigned short buffer[64] = {};
    char sz[64] = {};

    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetType(c), eVorlexCryptoProviders_ProviderType_None);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);

    // Field name: unset 0 with success; ten characters give 11; the empty text unsets it.
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameW(c, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetFieldNameW(c, W(U("Signature1"))));
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameW(c, nullptr, 0), 11u);
    // Exactly enough room for ten characters and the terminator. One element less, as in the call
    // with 10 below, and the getter returns 0 instead of a cut text.
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameW(c, buffer, 11), 11u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), U("Signature1"));
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameW(c, buffer, 10), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // The name was set through the wide function and is read through the narrow one: both work on
    // the same stored text.
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameA(c, sz, sizeof sz), 11u);
    EXPECT_STREQ(sz, "Signature1");
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetFieldNameA(c, ""));
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameA(c, sz, sizeof sz), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // A name is set first, so that the 0 after the null text shows that null removes an existing
    // name, as the empty text does.
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetFieldNameA(c, "Sig"));
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetFieldNameW(c, nullptr));
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameW(c, buffer, 64), 0u);

    // Location, reason, contact: the empty text gives 1, also after null.
    struct {
        // The getters and setters of the three texts have the same signatures, so one loop can run
        // the same checks on each. A further text with these rules needs only another row.
        size_t (*getW)(TVorlexSign_SignatureConfiguration*, unsigned short*, size_t);
        size_t (*getA)(TVorlexSign_SignatureConfiguration*, char*, size_t);
        int (*setW)(TVorlexSign_SignatureConfiguration*, unsigned short const*);
        int (*setA)(TVorlexSign_SignatureConfiguration*, char const*);
    } const texts[] = {
        {VorlexSign_SignatureConfiguration_GetLocationW, VorlexSign_SignatureConfiguration_GetLocationA,
         VorlexSign_SignatureConfiguration_SetLocationW, VorlexSign_SignatureConfiguration_SetLocationA},
        {VorlexSign_SignatureConfiguration_GetReasonW, VorlexSign_SignatureConfiguration_GetReasonA,
         VorlexSign_SignatureConfiguration_SetReasonW, VorlexSign_SignatureConfiguration_SetReasonA},
        {VorlexSign_SignatureConfiguration_GetContactInfoW, VorlexSign_SignatureConfiguration_GetContactInfoA,
         VorlexSign_SignatureConfiguration_SetContactInfoW, VorlexSign_SignatureConfiguration_SetContactInfoA},
    };
    for (auto const& t : texts) {
        // A leftover character in the buffer makes it visible that the getter really writes the
        // terminator of an empty text. With a zeroed buffer the check would pass without a write.
        buffer[0] = 'x';
        EXPECT_EQ(t.getW(c, buffer, 64), 1u);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        EXPECT_TRUE(t.setW(c, nullptr));
        EXPECT_EQ(t.getW(c, nullptr, 0), 1u);
        // Six characters and the terminator make 7. The read with room for 6 below therefore fails
        // by one element and returns 0, still with success as the last error.
        EXPECT_TRUE(t.setA(c, "Zurich"));
        EXPECT_EQ(t.getA(c, nullptr, 0), 7u);
        EXPECT_EQ(t.getA(c, sz, 6), 0u);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        EXPECT_EQ(t.getW(c, buffer, 7), 7u);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), U("Zurich"));
        EXPECT_TRUE(t.setW(c, W(U(""))));
        EXPECT_EQ(t.getA(c, sz, sizeof sz), 1u);
        // For these texts a valid handle answers at least 1 when there is room, so 0 with
        // IllegalState marks the refused handle.
        EXPECT_EQ(t.getW(nullptr, buffer, 64), 0u);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
        EXPECT_EQ(LastMessage(), kInvalidConfiguration);
        // The time-stamp configuration is a live handle of another class. The check must look at
        // what the handle is, not only whether it is null, and the setter must not write to it.
        EXPECT_FALSE(t.setA(reinterpret_cast<TVorlexSign_SignatureConfiguration*>(f.pTimestamp), "x"));
        EXPECT_EQ(LastMessage(), kInvalidConfiguration);
    }
    // The engine configuration holds them.
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetReasonA(c, "Approved"));
    // Reads the engine object directly, past the exported getters. This shows that the setter
    // passes the text on and does not merely keep it in the handle.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(c->GetEngineConfiguration()->GetReason())),
              U("Approved"));

    // The signer's name as the engine answers it.
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetNameW(c, nullptr, 0), 13u);
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetNameA(c, sz, sizeof sz), 13u);
    EXPECT_STREQ(sz, "Carol Signer");
    // A configuration made from ready signature bytes has no signer's name. The getter answers 0
    // with success, unlike the location, reason and contact texts, which give 1 when empty. The
    // length is passed separately because the second byte is zero.
    RUV::CObjectPtr<TVorlexSign_SignatureConfiguration> const pExternal(new TVorlexSign_SignatureConfiguration(
        f.pProvider, new SIG::BuiltIn::CExternalSignatureConfiguration("\x30\x00", 2)));
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetNameW(pExternal.get(), buffer, 64), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
}

// Follows the reference count of one appearance shared by two configurations. Setting it adds a
// reference, getting it hands the caller another one to release, and setting null removes it from
// the configuration.
TEST(SignHandles, ConfigurationAppearances)
{
    TProviderFixture f;
    TVorlexGeomUnits_Size const size = {100, 50};
    TVorlexSign_Appearance* const pAppearance = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    ASSERT_NE(pAppearance, nullptr);

    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetAppearance(f.pPrepared), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetAppearance(f.pPrepared, pAppearance));
    EXPECT_TRUE(VorlexSign_TimestampConfiguration_SetAppearance(f.pTimestamp, pAppearance));
    // Gives back the reference from the creation. From here on pAppearance is only usable because
    // the configurations hold references of their own.
    Vorlex_Release(pAppearance);
    // Two calls give the same handle, each with its own reference; the configuration
    // keeps the appearance alive.
    TVorlexSign_Appearance* const p1 = VorlexSign_SignatureConfiguration_GetAppearance(f.pPrepared);
    TVorlexSign_Appearance* const p2 = VorlexSign_SignatureConfiguration_GetAppearance(f.pPrepared);
    EXPECT_EQ(p1, pAppearance);
    EXPECT_EQ(p2, pAppearance);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // One reference from the creation, two from the setters, one released, two from the getters: 1
    // + 2 - 1 + 2 = 4.
    EXPECT_EQ(pAppearance->GetRefCount(), 4);  // two configurations, p1 and p2
    Vorlex_Release(p1);
    Vorlex_Release(p2);
    TVorlexSign_Appearance* const p3 = VorlexSign_TimestampConfiguration_GetAppearance(f.pTimestamp);
    EXPECT_EQ(p3, pAppearance);
    Vorlex_Release(p3);
    // A handle that is no appearance is refused.
    EXPECT_FALSE(VorlexSign_SignatureConfiguration_SetAppearance(
        f.pPrepared, reinterpret_cast<TVorlexSign_Appearance*>(f.pTimestamp)));
    // A wrong appearance is an IllegalArgument, whereas a wrong configuration handle is an
    // IllegalState. Callers can tell from the code which of the two was refused.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetAppearance(f.pPrepared, nullptr));
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetAppearance(f.pPrepared), nullptr);
    // With this the second configuration drops the appearance too. pAppearance must not be used
    // after this line, since the test has no reference left.
    EXPECT_TRUE(VorlexSign_TimestampConfiguration_SetAppearance(f.pTimestamp, nullptr));

    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetAppearance(nullptr), nullptr);
    EXPECT_EQ(LastMessage(), kInvalidConfiguration);
    // Null is a valid appearance, as shown above, so this failure can only come from the
    // configuration handle.
    EXPECT_FALSE(VorlexSign_SignatureConfiguration_SetAppearance(nullptr, nullptr));
    EXPECT_EQ(LastMessage(), kInvalidConfiguration);
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetAppearance(nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    // The getter has its own wording, "timestamp" without the hyphen, while the setter below uses
    // the common text. The constant therefore does not fit here.
    EXPECT_EQ(LastMessage(), "The timestamp configuration object must be valid.");
    EXPECT_FALSE(VorlexSign_TimestampConfiguration_SetAppearance(nullptr, nullptr));
    EXPECT_EQ(LastMessage(), kInvalidTimestamp);
}

// Runs the field name rules of the signature configuration on the time-stamp configuration, then
// the handle check with null and with a handle of the other class.
TEST(SignHandles, TimestampConfiguration)
{
    TProviderFixture f;
    auto* const t = reinterpret_cast<TVorlexSign_TimestampConfiguration*>(f.pTimestamp);
    char sz[32] = {};
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetType(t), eVorlexCryptoProviders_ProviderType_BuiltIn);
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetFieldNameA(t, sz, sizeof sz), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_TRUE(VorlexSign_TimestampConfiguration_SetFieldNameA(t, "Stamp"));
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetFieldNameW(t, nullptr, 0), 6u);
    EXPECT_TRUE(VorlexSign_TimestampConfiguration_SetFieldNameW(t, W(U(""))));
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetFieldNameA(t, sz, sizeof sz), 0u);
    // The engine object is reachable as long as the provider is open. After the provider's close
    // the same accessor gives null.
    EXPECT_NE(f.pTimestamp->GetConfiguration(), nullptr);

    for (auto* const p : {static_cast<TVorlexSign_TimestampConfiguration*>(nullptr),
                          reinterpret_cast<TVorlexSign_TimestampConfiguration*>(f.pPrepared)}) {
        EXPECT_EQ(VorlexSign_TimestampConfiguration_GetType(p), 0);
        EXPECT_EQ(LastMessage(), kInvalidTimestamp);
        EXPECT_EQ(VorlexSign_TimestampConfiguration_GetFieldNameW(p, nullptr, 0), 0u);
        EXPECT_EQ(LastMessage(), kInvalidTimestamp);
        EXPECT_FALSE(VorlexSign_TimestampConfiguration_SetFieldNameA(p, "x"));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    }
    // The check works in the other direction too: a time-stamp configuration is refused where a
    // signature configuration is expected.
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetType(reinterpret_cast<TVorlexSign_SignatureConfiguration*>(t)), 0);
    EXPECT_EQ(LastMessage(), kInvalidConfiguration);
}

// Closing the provider closes the configurations it made: every export then fails the
// handle check; the handles stay allocated until their references go.
TEST(SignHandles, ProviderCloseInvalidatesConfigurations)
{
    TProviderFixture f;
    // The name is set so that the 0 after the close cannot stand for an unset name. The last error
    // then has to be IllegalState, not success.
    EXPECT_TRUE(VorlexSign_SignatureConfiguration_SetFieldNameA(f.pPrepared, "Sig"));
    EXPECT_TRUE(IsValidHandle(f.pProvider));
    EXPECT_EQ(f.pProvider->GetType(), eVorlexCryptoProviders_ProviderType_BuiltIn);
    EXPECT_NE(f.pProvider->GetSession(), nullptr);

    auto* const pProvider = reinterpret_cast<TVorlexCryptoProviders_Provider*>(f.pProvider);
    EXPECT_TRUE(VorlexCryptoProviders_Provider_Close(pProvider));
    f.pProvider = nullptr;  // the close consumed the reference
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);

    char sz[16];
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetFieldNameA(f.pPrepared, sz, sizeof sz), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), kInvalidConfiguration);
    EXPECT_FALSE(VorlexSign_SignatureConfiguration_SetLocationA(f.pPrepared, "x"));
    EXPECT_EQ(LastMessage(), kInvalidConfiguration);
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetType(f.pPrepared), 0);
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetType(
                  reinterpret_cast<TVorlexSign_TimestampConfiguration*>(f.pTimestamp)),
              0);
    EXPECT_EQ(LastMessage(), kInvalidTimestamp);
    // These calls on closed handles are possible because the fixture still holds its references.
    // The close has cut the links to the engine object and to the parent, but has not freed the
    // handles.
    EXPECT_EQ(f.pTimestamp->GetConfiguration(), nullptr);
    EXPECT_EQ(f.pPrepared->GetParent(), nullptr);
}

// The values 0, 1 and 4095 must be refused before the close reads from them, as there is no object
// at such an address. The second half closes one provider twice.
TEST(SignHandles, CloseFunctionsTreatLowHandlesAsNull)
{
    for (uintptr_t v : {uintptr_t(0), uintptr_t(1), uintptr_t(4095)}) {
        EXPECT_FALSE(VorlexCryptoProviders_Provider_Close(reinterpret_cast<TVorlexCryptoProviders_Provider*>(v)));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_FALSE(VorlexCryptoProvidersPkcs11_Module_Close(reinterpret_cast<TVorlexCryptoProvidersPkcs11_Module*>(v)));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    }
    // A further reference of a closed provider: the hooks run again, the reference goes.
    auto* const pProvider = new TVorlexCryptoProvidersBuiltIn_Provider(new SIG::BuiltIn::CSession());
    // Each close consumes one reference, so two are needed. After the first close the object is
    // invalid but still allocated, which makes the IsValidHandle call possible. The second close
    // succeeds although the handle is invalid, and takes the last reference with it.
    pProvider->AddRef();
    pProvider->AddRef();
    EXPECT_TRUE(VorlexCryptoProviders_Provider_Close(pProvider));
    EXPECT_FALSE(IsValidHandle(pProvider));
    EXPECT_TRUE(VorlexCryptoProviders_Provider_Close(pProvider));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
}

// A successful close clears the error an earlier call left.
TEST(SignHandles, SuccessfulClosesClearTheLastError)
{
    auto* const pProvider = new TVorlexCryptoProvidersBuiltIn_Provider(new SIG::BuiltIn::CSession());
    pProvider->AddRef();
    // Without an error put there first, the success below could simply be the state from before
    // the close.
    Vorlex_SetLastErrorA(eVorlex_Error_NotFound, "left by an earlier call");
    EXPECT_TRUE(VorlexCryptoProviders_Provider_Close(pProvider));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);

    // A module without an engine object does not count as a valid handle, yet closing it succeeds.
    // The close must therefore not insist on a valid handle.
    auto* const pModule = new TVorlexCryptoProvidersPkcs11_Module(nullptr);
    pModule->AddRef();
    Vorlex_SetLastErrorA(eVorlex_Error_NotFound, "left by an earlier call");
    EXPECT_TRUE(VorlexCryptoProvidersPkcs11_Module_Close(pModule));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
}

TEST(SignHandles, TypedAccessors)
{
    TProviderFixture f;
    RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession());
    RUV::CObjectPtr<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration> const pBuiltIn(
        new TVorlexCryptoProvidersBuiltIn_SignatureConfiguration(
            f.pProvider, new SIG::BuiltIn::CPreparedSignatureConfiguration(10, nullptr, nullptr)));
    // A configuration that is not the provider's own class is not seen as one.
    EXPECT_EQ(pBuiltIn->GetConfiguration(), nullptr);
    // The type comes from the class of the handle, not from the engine object it wraps: it is
    // BuiltIn here although GetConfiguration gives null.
    EXPECT_EQ(pBuiltIn->GetType(), eVorlexCryptoProviders_ProviderType_BuiltIn);
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_TimestampConfiguration> const pPkcs11(
        new TVorlexCryptoProvidersPkcs11_TimestampConfiguration(f.pProvider, new SIG::BuiltIn::CTimestampConfiguration()));
    // This accessor does not narrow to a PKCS#11 class, so the built-in engine object is returned.
    // The type is still Pkcs11, although both the engine object and the parent provider are
    // built-in.
    EXPECT_NE(pPkcs11->GetConfiguration(), nullptr);
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetType(pPkcs11.get()), eVorlexCryptoProviders_ProviderType_Pkcs11);
    // A PKCS#11 session over a built-in session does not answer as a token session.
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Session> const pToken(
        new TVorlexCryptoProvidersPkcs11_Session(new SIG::BuiltIn::CSession()));
    EXPECT_EQ(pToken->GetSession(), nullptr);
    EXPECT_EQ(pToken->GetType(), eVorlexCryptoProviders_ProviderType_Pkcs11);
}

// These handles have no equality of their own: two are equal only if they are the same object. The
// hash code is the CRC-32 of the handle's address as eight bytes, so it differs from run to run
// and must not be stored.
TEST(SignHandles, ProvidersCertificatesAndListsCompareByIdentity)
{
    TProviderFixture f;
    RUV::CObjectPtr<TVorlexCryptoProvidersBuiltIn_Provider> const pOther(
        new TVorlexCryptoProvidersBuiltIn_Provider(new SIG::BuiltIn::CSession()));
    EXPECT_TRUE(Vorlex_Equals(f.pProvider, f.pProvider));
    EXPECT_FALSE(Vorlex_Equals(f.pProvider, pOther.get()));
    EXPECT_FALSE(Vorlex_Equals(f.pPrepared, f.pTimestamp));
    std::vector<unsigned char> bytes;
    PutAddress(bytes, f.pProvider);
    EXPECT_EQ(Vorlex_GetHashCode(f.pProvider), PythonCrc32(bytes));
    bytes.clear();
    PutAddress(bytes, f.pPrepared);
    EXPECT_EQ(Vorlex_GetHashCode(f.pPrepared), PythonCrc32(bytes));

    RUV::CObjectPtr<TVorlexCryptoProviders_CertificateList> const pList(
        new TVorlexCryptoProviders_CertificateList(f.pProvider, nullptr));
    EXPECT_FALSE(IsValidHandle(pList.get()));
    RUV::CObjectPtr<TVorlexCryptoProviders_Certificate> const pCertificate(
        new TVorlexCryptoProviders_Certificate(f.pProvider, nullptr));
    EXPECT_FALSE(IsValidHandle(pCertificate.get()));
    // The certificate is invalid for lack of an engine object, but it is attached to its provider
    // all the same.
    EXPECT_EQ(pCertificate->GetParent(), f.pProvider);
}

// ---------------------------------------------------------------------------
// PKCS#11 module children

TEST(SignHandles, DevicesCompareBySlotAndModule)
{
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Module> const pModule(new TVorlexCryptoProvidersPkcs11_Module(nullptr));
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Module> const pOtherModule(
        new TVorlexCryptoProvidersPkcs11_Module(nullptr));
    // Without a module object the module handle is invalid: so are its device lists.
    EXPECT_FALSE(IsValidHandle(pModule.get()));
    // The two entries differ in slot number and label. Only the slot number enters the hash code
    // checked below, not the texts.
    TPkcs11SlotEntry const slot0{0, TCApiText(W(U("Token A"))), TCApiText(W(U("Maker")))};
    TPkcs11SlotEntry const slot7{7, TCApiText(W(U("Token B"))), TCApiText(W(U("Maker")))};
    // Here a and b are separate objects for the same slot and module, c differs only in the slot
    // entry and d only in the module. Each comparison below thus tests one part of the equality.
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Device> const a(new TVorlexCryptoProvidersPkcs11_Device(pModule.get(), slot7));
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Device> const b(new TVorlexCryptoProvidersPkcs11_Device(pModule.get(), slot7));
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Device> const c(new TVorlexCryptoProvidersPkcs11_Device(pModule.get(), slot0));
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Device> const d(
        new TVorlexCryptoProvidersPkcs11_Device(pOtherModule.get(), slot7));
    EXPECT_TRUE(Vorlex_Equals(a.get(), b.get()));
    EXPECT_EQ(Vorlex_GetHashCode(a.get()), Vorlex_GetHashCode(b.get()));
    EXPECT_FALSE(Vorlex_Equals(a.get(), c.get()));
    EXPECT_FALSE(Vorlex_Equals(a.get(), d.get()));
    EXPECT_EQ(a->GetModule(), pModule.get());

    std::vector<unsigned char> bytes;
    PutAddress(bytes, pModule.get());
    // The hashed bytes are the eight of the module's address followed by the four of the slot
    // number, twelve in total. Swapping the order would give another checksum.
    Put32(bytes, 7);
    EXPECT_EQ(Vorlex_GetHashCode(a.get()), PythonCrc32(bytes));

    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_DeviceList> const pList(
        new TVorlexCryptoProvidersPkcs11_DeviceList(pModule.get()));
    EXPECT_FALSE(IsValidHandle(pList.get()));

    // Closing the module sets the devices' slots to -1: they become invalid and no longer
    // equal anything; the children leave the module.
    EXPECT_TRUE(pModule->Close());
    EXPECT_EQ(a->m_nSlotId, -1);
    EXPECT_FALSE(IsValidHandle(a.get()));
    // Both slots are now -1, so a comparison of the numbers alone would call them equal. Invalid
    // devices have to be ruled out first.
    EXPECT_FALSE(Vorlex_Equals(a.get(), b.get()));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(pList->GetModule(), nullptr);
    EXPECT_FALSE(IsValidHandle(pList.get()));
}

// Devices made and released on one module from several threads while the module drops
// released children: a cleanup in one thread never closes or frees a device another thread
// is still making or has not yet taken its reference to.
TEST(SignHandles, ModuleManagesChildrenFromSeveralThreads)
{
    RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Module> const pModule(new TVorlexCryptoProvidersPkcs11_Module(nullptr));
    TPkcs11SlotEntry const slot{3, TCApiText(W(U("Token"))), TCApiText(W(U("Maker")))};
    // A release recorded ahead of every cleanup: each addition after the first 1024 since
    // the last cleanup cleans up, whatever tests ran before in this process.
    int64_t const nScheduled = RUV::CAPIObject::s_cleanupScheduledTime;
    RUV::CAPIObject::s_cleanupScheduledTime = static_cast<int64_t>(std::time(nullptr)) + 3600;
    std::vector<std::thread> threads;
    // Four threads make 3000 devices each, 12000 in total. That is far above the 1024 additions
    // that precede a cleanup, so cleanups happen repeatedly while other threads are adding.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                RUV::CObjectPtr<TVorlexCryptoProvidersPkcs11_Device> const pDevice =
                    pModule->NewChild<TVorlexCryptoProvidersPkcs11_Device>(pModule.get(), slot);
                // Closing a device sets its slot to -1. A cleanup that closed this device too
                // early, while it is held here, would show up as a wrong slot number.
                EXPECT_EQ(pDevice->m_nSlotId, 3);
                // Half leave their module at once, half stay until cleaned up.
                if (i % 2)
                    pDevice->DisconnectParent();
            }
        });
    }
    // The threads use the module and the slot entry by reference, so they must end before these go
    // out of scope. The count below also needs the last device references to be gone.
    for (auto& thread : threads)
        thread.join();
    RUV::CAPIObject::s_cleanupScheduledTime = nScheduled;
    // No thread holds a device any more, so the half that stayed with the module consists of
    // released children. One cleanup must remove them and leave the list empty.
    pModule->CleanupChildren(true);
    EXPECT_EQ(pModule->GetChildren().GetCount(), 0);
}

// ---------------------------------------------------------------------------
// Options destructors and the output options' equality with plain output options

TEST(SignHandles, OutputOptionsReleaseTheirMembers)
{
    auto* const pOptions = new TVorlexSign_OutputOptions();
    pOptions->AddRef();
    TVorlexPdf_MetadataSettings* const pSettings = VorlexPdf_MetadataSettings_New();
    EXPECT_TRUE(VorlexPdf_OutputOptions_SetMetadataSettings(pOptions, pSettings));
    // One reference belongs to the test and one to the options. The count is the means of seeing
    // below whether the options' destructor releases its member.
    EXPECT_EQ(pSettings->GetRefCount(), 2);
    std::vector<unsigned char> bytes;
    // The qualified call runs the base class's GetHashCode and not the override. The output
    // options hash that value followed by two further 32-bit values, both 1 here, so twelve bytes
    // in this order.
    Put32(bytes, static_cast<TVorlexPdf_OutputOptions*>(pOptions)->TVorlexPdf_OutputOptions::GetHashCode());
    Put32(bytes, 1);
    Put32(bytes, 1);
    EXPECT_EQ(Vorlex_GetHashCode(pOptions), PythonCrc32(bytes));
    // This was the only reference to the options, so they are destroyed here. The settings fall
    // from 2 to 1 and stay usable until the test releases them.
    Vorlex_Release(pOptions);
    EXPECT_EQ(pSettings->GetRefCount(), 1);
    Vorlex_Release(pSettings);
}

} // namespace
