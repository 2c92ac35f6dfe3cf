/* Crypto providers as a C caller sees them, through libVorlexSdk.so only: the built-in
 * provider over PKCS#12 archives made by openssl, its configurations and time-stamp
 * address; the PKCS#11 provider over a SoftHSM 2 token filled by pkcs11-tool (devices,
 * sessions, login, certificates compared with openssl x509) and over the scripted test
 * module for what a real token will not do on request (no token, no session left, a
 * removed token). Every export is called with valid, null, closed and foreign handles;
 * documents signed with the built-in and the token's keys are judged by pdfsig with an NSS
 * database that trusts the CA; hash codes against python's zlib.crc32.
 * Signature time-stamps come from openssl ts -reply behind the loopback tsp_peer.py.
 * Usage: c_api_sign_providers_c_test sign_providers_c_fixtures.py fake_pkcs11.so tsp_peer.py */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "sign_c_testutil.h"

/* The call failed with the code and, when given, exactly this message. */
#define CHECK_ERROR(code, text) CHECK(Failed((code), (text)))
/* The call succeeded: the last error is empty. */
#define CHECK_OK() CHECK(Vorlex_GetLastError() == eVorlex_Error_Success)

/* Path of the scripted PKCS#11 module from the second argument, set once in main and copied by
   LoadFake. The copy is made after main has changed into the fixture directory, so a relative path
   would be looked up there and not where the test was started. */
static const char* g_szFake = NULL;
/* Third argument of the program, handed to StartTsaPeer by StartTsa; main sets it before anything
   reads it. */
static const char* g_szTsaPeer = NULL;
/* The loopback time-stamp authority (openssl ts -reply behind tsp_peer.py). */
static FILE* g_pTsa = NULL;
/* An empty string means that the authority did not start, and CheckSignatureTimestamps tests for
   exactly that. The longest address, with a five-digit port, has 26 characters, so the buffer has
   ample room. */
static char g_szTsaUrl[128];

/* Leaves an error behind so that a following success must clear it. */
static void Dirty(void)
{
    /* Many getters return 0 both as a proper value and on failure, so the last error is the one
       thing that tells the two apart. Without this call a CHECK_OK could pass merely because no
       earlier call had failed. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, "left over");
}

/* An ASCII text as UTF-16 in one of a few static buffers. */
static const TVorlex_Char16* W(const char* sz)
{
    /* The result points into a ring of four buffers and stays intact for three further calls; the
       fourth overwrites it. CreatePreparedSignatureW takes two such texts in one call, so a single
       buffer would give both arguments the same content. */
    static TVorlex_Char16 aBuffers[4][512];
    static int i = 0;
    TVorlex_Char16* p;
    size_t n = 0;
    i = (i + 1) % 4;
    p = aBuffers[i];
    /* At most 511 units are copied, which leaves the last one for the terminator; a longer text is
       cut without notice. */
    while (sz[n] && n + 1 < 512) {
        /* The cast keeps a byte above 127 positive. Where char is signed, 0xE9 would otherwise
           widen to 0xFFE9 instead of 0x00E9. */
        p[n] = (unsigned char)sz[n];
        ++n;
    }
    p[n] = 0;
    return p;
}

/* The first line of a fixture file without its line end. */
static const char* FirstLine(const char* szName)
{
    /* Two buffers in turn, so a result survives one further call and is overwritten by the second.
       CertificateText does not call this function, which lets a caller pass the result straight to
       it. */
    static char sz[2][1024];
    static int i = 0;
    FILE* f = fopen(Path(szName), "r");
    size_t n;
    i = (i + 1) % 2;
    /* Emptied before the file is opened, so a missing or empty file yields "" and not the text of
       an earlier call. */
    sz[i][0] = 0;
    if (f) {
        if (fgets(sz[i], sizeof(sz[i]), f)) {
            n = strlen(sz[i]);
            /* Strips both kinds of line end: "ab\r\n" has length 4 and shrinks to 3 and then 2.
               The test of n stops the loop on a line that holds nothing else. */
            while (n && (sz[i][n - 1] == '\n' || sz[i][n - 1] == '\r'))
                sz[i][--n] = 0;
        }
        fclose(f);
    }
    return sz[i];
}

/* A memory stream holding the bytes of the fixture file, at position 0. */
static void MemoryOf(TVorlexSys_StreamDescriptor* pDesc, const char* szName)
{
    /* The caller owns the stream and closes it with VorlexSys_MemoryStreamDescriptor_Close. A
       fixture that cannot be read leaves an open, empty stream, so the problem shows up in the
       check that uses it. */
    unsigned char* pData = NULL;
    size_t n = 0;
    VorlexSys_MemoryStreamDescriptor_Create(pDesc);
    if (ReadFile(Path(szName), &pData, &n)) {
        pDesc->pfWrite(pDesc->pHandle, pData, n);
        free(pData);
    }
    /* Writing moved the position behind the last byte; a reader that starts from the current
       position would find nothing without this step. */
    pDesc->pfSeek(pDesc->pHandle, 0);
}

/* python's zlib.crc32 over the bytes, as a signed 32-bit value; 0 when python fails. */
static int PythonCrc32(const unsigned char* p, size_t n)
{
    /* The bytes travel as hex digits in the command line, two for each byte. The callers pass 8 or
       12 bytes, hence 16 or 24 digits, and these fit behind the fixed text with much room to
       spare. */
    char command[512];
    char out[64];
    size_t i, at;
    FILE* f;
    at = (size_t)snprintf(command, sizeof(command),
                          "/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(bytes.fromhex(sys.argv[1])))' ");
    /* Each round needs two digits and a terminator, so the loop stops while they still fit. Input
       too long for the buffer would be hashed only in part. */
    for (i = 0; i < n && at + 3 < sizeof(command); ++i)
        at += (size_t)snprintf(command + at, sizeof(command) - at, "%02x", p[i]);
    f = popen(command, "r");
    /* With the text emptied first, a python that cannot start or prints nothing leaves strtoul an
       empty string, which it converts to 0. */
    out[0] = 0;
    if (f) {
        if (!fgets(out, sizeof(out), f))
            out[0] = 0;
        pclose(f);
    }
    /* Python prints the checksum unsigned, while the handle hash is compared as an int. The cast
       through uint32_t keeps the 32 bits and changes only the sign: 4294967295 becomes -1. */
    return (int)(uint32_t)strtoul(out, NULL, 10);
}

/* The handle's address as 8 bytes, lowest first. */
static void AddressBytes(const void* p, unsigned char* pOut)
{
    /* The order is fixed by shifting and not by copying memory, so it does not depend on the
       machine. The address 0x7F01 gives 01 7F and six zero bytes. The output needs room for 8
       bytes; the device hash in CheckSoftHsm passes 12 and fills the last four itself. */
    uint64_t v = (uint64_t)(uintptr_t)p;
    int k;
    for (k = 0; k < 8; ++k)
        pOut[k] = (unsigned char)(v >> (8 * k));
}

/* The hash of a handle whose hash is its identity: CRC-32 of its address. */
static int AddressHash(const void* p)
{
    /* Addresses differ from run to run, so the expected hash cannot be a constant and is worked
       out anew by python for each handle. The handle is only used as a number here and is not
       dereferenced. */
    unsigned char aBytes[8];
    AddressBytes(p, aBytes);
    return PythonCrc32(aBytes, 8);
}

/* A handle of another type, to pass where a provider handle is expected. */
static TVorlex_StringList* Foreign(void)
{
    /* A live object of the wrong type tests more than a null pointer does, because the library has
       to recognise the type. One list serves all checks; it is made on the first call and released
       once at the end of main. The static pointer is not cleared then, so no check may run after
       that release. */
    static TVorlex_StringList* s_p = NULL;
    if (!s_p)
        s_p = Vorlex_StringList_New();
    return s_p;
}

/* A made-up handle value below 4096, which counts as null. */
#define LOW_HANDLE ((void*)(uintptr_t)100)

/* ------------------------------------------------------------------------------------------
 * The built-in provider */

static TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* FromArchive(TVorlexCryptoProvidersBuiltIn_Provider* p,
                                                                          const char* szName, const char* szPassword)
{
    /* Uses the A form of the export and a fresh stream at position 0 for each call, so the same
       archive can be opened repeatedly. The caller releases the returned configuration; a refused
       archive gives null with the error left for the caller to check. */
    TVorlexSys_StreamDescriptor desc;
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig;
    MemoryOf(&desc, szName);
    pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(p, &desc, szPassword);
    /* Closed whether or not the creation succeeded. Callers go on to query the configuration and
       sign with it, so it has to work without the stream it was made from. */
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    return pConfig;
}

/* Provider handles of each family are cast to the common provider type here. GetType must name the
   family for a live handle, and return 0 with an error for null and for an object that is no
   provider. */
static void CheckProviderType(void)
{
    TVorlexCryptoProvidersBuiltIn_Provider* p = VorlexCryptoProvidersBuiltIn_Provider_New();
    CHECK(p != NULL);
    Dirty();
    CHECK(VorlexCryptoProviders_Provider_GetType((TVorlexCryptoProviders_Provider*)p) ==
          eVorlexCryptoProviders_ProviderType_BuiltIn);
    CHECK_OK();
    CHECK(VorlexCryptoProviders_Provider_GetType(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    CHECK(VorlexCryptoProviders_Provider_GetType((TVorlexCryptoProviders_Provider*)Foreign()) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    CHECK(Vorlex_GetHashCode(p) == AddressHash(p));
    /* Identity is all that counts for a provider: it equals itself, and comparing it with an
       object of another type must answer false. */
    CHECK(Vorlex_Equals(p, p) && !Vorlex_Equals(p, Foreign()));
    /* The close also gives up the only reference held here, so p is not used again. Checks that
       need a closed handle take a further reference with Vorlex_AddRef beforehand. */
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)p));
}

/* One provider serves the whole function: first streams and archives that are refused, then the
   defaults and setters of an RSA configuration, then archives with other defaults. The provider is
   closed last, while one configuration is still held, to see that configuration become invalid. */
static void CheckArchives(void)
{
    TVorlexCryptoProvidersBuiltIn_Provider* p = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig;
    TVorlexSys_StreamDescriptor desc;
    TVorlexSys_StreamDescriptor partial;

    /* Stream checks in their order, after the provider check. */
    MemoryOf(&desc, "signer.p12");
    /* The stream is valid here, so the bad provider handle is the one possible cause of the error.
       The W form is called directly because FromArchive covers the A form. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(NULL, &desc, W("secret")) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(
              (TVorlexCryptoProvidersBuiltIn_Provider*)Foreign(), &desc, W("secret")) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(p, NULL, W("secret")) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument stream must not be null.");
    /* A copy of the descriptor still refers to the same stream handle, so only the original is
       closed. Removing one function pointer at a time makes a stream that lacks exactly that
       ability. */
    partial = desc;
    partial.pfRead = NULL;
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(p, &partial, W("secret")) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument stream must be a readable stream.");
    /* Copied afresh to bring pfRead back; otherwise the missing read function would be reported
       again and the seek check would not be reached. */
    partial = desc;
    partial.pfSeek = NULL;
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(p, &partial, W("secret")) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument stream must be a seekable stream.");
    VorlexSys_MemoryStreamDescriptor_Close(&desc);

    /* Archives the engine refuses, with its codes and texts. */
    CHECK(FromArchive(p, "signer.p12", "wrong") == NULL);
    CHECK_ERROR(eVorlex_Error_Password, NULL);
    /* Which code random bytes lead to is left open; the check asks for some error and a message
       that is not empty. */
    CHECK(FromArchive(p, "garbage.p12", "secret") == NULL);
    CHECK(Vorlex_GetLastError() != eVorlex_Error_Success && LastMessage()[0] != 0);
    /* openssl keeps a certificate without key among the further certificates. */
    CHECK(FromArchive(p, "nokey.p12", "secret") == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The PKCS#12 structure contains no certificate.");

    /* Defaults of an RSA key without revocation services. */
    Dirty();
    /* The last error is read after FromArchive has closed its stream, so that close must leave it
       clear as well. */
    pConfig = FromArchive(p, "signer.p12", "secret");
    CHECK(pConfig != NULL);
    CHECK_OK();
    CHECK(VorlexSign_SignatureConfiguration_GetType((TVorlexSign_SignatureConfiguration*)pConfig) ==
          eVorlexCryptoProviders_ProviderType_BuiltIn);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(pConfig) ==
          eVorlexCrypto_HashAlgorithm_Sha256);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(pConfig) ==
          eVorlexCrypto_SignaturePaddingType_RsaSsaPss);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(pConfig) ==
          eVorlexCrypto_SignatureFormat_EtsiCadesDetached);
    /* The expected value 0 is also what this getter returns for a bad handle. With the error set
       beforehand, CHECK_OK shows that the 0 is a real answer. */
    Dirty();
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(pConfig) == 0);
    CHECK_OK();
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(pConfig) ==
          eVorlexCrypto_ValidationInformation_None);
    CHECK(Vorlex_GetHashCode(pConfig) == AddressHash(pConfig));

    /* Setters store any value unchanged; add time-stamp stores whether it is non-zero. */
    Dirty();
    /* The setter does not judge the value. An unknown algorithm such as 42 is refused only when a
       document is signed, which CheckBuiltInSigning shows. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(pConfig, 42));
    CHECK_OK();
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(pConfig) == 42);
    /* Any non-zero argument is reduced to 1, so 7 reads back as 1. The four other settings return
       the exact number that was stored. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfig, 7));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(pConfig) == 1);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfig, 0));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(pConfig) == 0);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(pConfig, 9));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(pConfig) == 9);
    /* A negative number shows that the value passes through as a signed integer, with no range
       check. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(pConfig, -3));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(pConfig) == -3);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(pConfig, 1));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(pConfig) == 1);

    /* Null and foreign configurations. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    /* The provider that made the configuration is itself passed as a configuration: a live object
       of the same family, yet of the wrong type. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(
              (TVorlexCryptoProvidersBuiltIn_SignatureConfiguration*)p, 4) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    /* Handles below 4096 count as null, so this one is refused with the same message and must not
       be read as an address. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(
              (TVorlexCryptoProvidersBuiltIn_SignatureConfiguration*)LOW_HANDLE, 1) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    /* The calls in this group are judged by their return value alone; the error check that follows
       them covers the last one. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(NULL, 1) == 0);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(NULL) == 0);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(NULL, 1) == 0);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(NULL) == 0);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(NULL) == 0);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(NULL, 1) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    /* Released while the provider is still open, so this gives back the handle without testing
       what closing the provider does to it. */
    Vorlex_Release(pConfig);

    /* Revocation services make validation information 2; an EC key has padding 0. */
    pConfig = FromArchive(p, "crl.p12", "secret");
    CHECK(pConfig != NULL);
    /* The archive alone decides this default: signer.p12 names no revocation service and gave None
       above, while this certificate does and gives EmbedInDocument. Nothing was set by the caller
       in either case. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(pConfig) ==
          eVorlexCrypto_ValidationInformation_EmbedInDocument);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(pConfig) ==
          eVorlexCrypto_SignaturePaddingType_RsaSsaPss);
    Vorlex_Release(pConfig);
    /* Opened by hand and not through FromArchive, so that the W form of the password is used for a
       successful creation too. */
    MemoryOf(&desc, "ec.p12");
    pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(p, &desc, W("secret"));
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    CHECK(pConfig != NULL);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(pConfig) ==
          eVorlexCrypto_SignaturePaddingType_Default);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(pConfig) ==
          eVorlexCrypto_HashAlgorithm_Sha256);
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(pConfig) ==
          eVorlexCrypto_SignatureFormat_EtsiCadesDetached);

    /* Closing the provider closes what it made. */
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)p));
    /* The setting would have answered with SHA-256 a moment ago; the 0 and the error show that the
       configuration was closed together with its provider. The handle itself stays usable for such
       calls until it is released. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(pConfig) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfig, 1) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    /* Being closed through the provider does not give back the caller's reference, so the release
       is still due. */
    Vorlex_Release(pConfig);
}

/* The time-stamp configuration has a single setting, so this walks its whole life: creation
   refused without a provider, default, setter, wrong handles, and the invalid state after the
   provider's close. */
static void CheckTimestampConfiguration(void)
{
    TVorlexCryptoProvidersBuiltIn_Provider* p = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pTs;

    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    Dirty();
    pTs = VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(p);
    CHECK(pTs != NULL);
    CHECK_OK();
    CHECK(VorlexSign_TimestampConfiguration_GetType((TVorlexSign_TimestampConfiguration*)pTs) ==
          eVorlexCryptoProviders_ProviderType_BuiltIn);
    CHECK(VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(pTs) ==
          eVorlexCrypto_HashAlgorithm_Sha256);
    /* Stored without a check, as with the signature configuration: 42 reads back as 42. */
    CHECK(VorlexCryptoProvidersBuiltIn_TimestampConfiguration_SetHashAlgorithm(pTs, 42));
    CHECK_OK();
    CHECK(VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(pTs) == 42);
    CHECK(VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The time-stamp configuration object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_TimestampConfiguration_SetHashAlgorithm(
              (TVorlexCryptoProvidersBuiltIn_TimestampConfiguration*)Foreign(), 4) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The time-stamp configuration object must be valid.");
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)p));
    /* The stored value was 42, so the 0 comes from the invalid handle and not from the setting. */
    CHECK(VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(pTs) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The time-stamp configuration object must be valid.");
    Vorlex_Release(pTs);
}

/* Follows the address through unset, refused, set, replaced and cleared. Sizes count the
   terminator, and a getter returns 0 without an error both when no address is set and when the
   buffer is too small. */
static void CheckTimestampUrl(void)
{
    TVorlexCryptoProvidersBuiltIn_Provider* p = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlex_Char16 aW[64];
    char aA[64];
    /* Bytes above 127 pass through the A functions unchanged. */
    const char szEightBit[] = "http://127.0.0.1:8080/ts\xE9\xFF";

    Dirty();
    /* No address is a normal state and no failure: the getter returns 0, not 1 for an empty
       string, and clears the last error. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(p, aW, 64) == 0);
    CHECK_OK();
    /* Refused while none is set: still none. */
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, "ftp://127.0.0.1/"));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Invalid TSA URL: The scheme must be http or https.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(p, aA, 64) == 0);
    CHECK_OK();
    Dirty();
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW(p, W("http://127.0.0.1:8080/tsa")));
    CHECK_OK();
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(p, NULL, 0) == 26);
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(p, aW, 25) == 0);
    CHECK_OK();
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(p, aW, 26) == 26 &&
          EqualsW(aW, "http://127.0.0.1:8080/tsa"));
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(p, aA, 64) == 26 &&
          strcmp(aA, "http://127.0.0.1:8080/tsa") == 0);

    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, szEightBit));
    /* The size of the array includes its terminator: 26 characters make 27 bytes, which is also
       what the getter reports. Comparing all of them covers both high bytes and the terminating
       zero. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(p, aA, 64) == sizeof(szEightBit) &&
          memcmp(aA, szEightBit, sizeof(szEightBit)) == 0);

    /* Refused addresses: code 3 with the engine's text; the address set before stays. */
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW(p, W("ftp://127.0.0.1/tsa")));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Invalid TSA URL: The scheme must be http or https.");
    /* The eight-bit address set earlier must still be there, which shows that the new address is
       examined before the old one is given up. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(p, aA, 64) == sizeof(szEightBit) &&
          memcmp(aA, szEightBit, sizeof(szEightBit)) == 0);
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, "tsa.example"));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Invalid TSA URL: The scheme is missing.");
    /* One slash is not enough to introduce a host, so the scheme is accepted and the host is what
       the message reports missing. */
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, "https:/tsa"));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Invalid TSA URL: The host is missing.");

    /* Null clears. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, "http://127.0.0.1/tsa"));
    Dirty();
    /* Null clears and counts as success, unlike an unusable address. A valid address was set just
       before so that there is something to remove. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, NULL));
    CHECK_OK();
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(p, aA, 64) == 0);
    CHECK_OK();
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW(p, W("http://127.0.0.1/tsa")));
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW(p, NULL));
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(p, NULL, 0) == 0);

    /* The session's own handle message. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(NULL, aW, 64) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(NULL, aA, 64) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW((TVorlexCryptoProvidersBuiltIn_Provider*)Foreign(),
                                                                 W("http://127.0.0.1/")));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(NULL, "http://127.0.0.1/"));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    /* A further reference keeps the closed handle for the check. */
    Vorlex_AddRef(p);
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)p));
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, "http://127.0.0.1/"));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(p, NULL, 0) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    /* Gives back the reference taken before the close; the close itself used up the one from the
       creation. */
    Vorlex_Release(p);
}

/* Covers the two halves of signing with an outside service: a configuration that reserves space
   for a signature, and one that carries the bytes delivered later. Both are created by the
   built-in provider but report the type None. */
static void CheckTwoStepConfigurations(void)
{
    TVorlexCryptoProvidersBuiltIn_Provider* p = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexSign_SignatureConfiguration* pConfig;
    TVorlex_Char16 aW[64];
    unsigned char* pData = NULL;
    size_t n = 0;

    /* A size of 0 or below reserves nothing sensible: refused. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(p, 0, W("adbe.pkcs7.detached"), W("Signer")) ==
          NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(p, -5, "adbe.pkcs7.detached", "Signer") ==
          NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    /* The size is valid and the two texts may be null, which leaves the provider handle as the
       reason for the refusal. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(NULL, 8192, NULL, NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");

    Dirty();
    pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(p, 8192, W("adbe.pkcs7.detached"),
                                                                            W("Prepared Signer"));
    CHECK(pConfig != NULL);
    CHECK_OK();
    CHECK(VorlexSign_SignatureConfiguration_GetType(pConfig) == eVorlexCryptoProviders_ProviderType_None);
    /* The name given at creation comes back through the general getter. "Prepared Signer" has 15
       characters, so 16 units with the terminator. */
    CHECK(VorlexSign_SignatureConfiguration_GetNameW(pConfig, aW, 64) == 16 && EqualsW(aW, "Prepared Signer"));
    Vorlex_Release(pConfig);
    /* Any positive size is taken, even a small one such as 100, and the format may be null. */
    pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(p, 100, NULL, "A");
    CHECK(pConfig != NULL);
    Vorlex_Release(pConfig);

    /* The external signature: any bytes, but some. */
    CHECK(ReadFile(Path("signer.der"), &pData, &n));
    /* An existing buffer with length 0 and a null buffer with length 5 are each refused with the
       same message, so neither half of the argument pair may be tested alone. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(p, pData, 0) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The signature parameter must not be null or empty.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(p, NULL, 5) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The signature parameter must not be null or empty.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(NULL, pData, n) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    Dirty();
    /* The bytes come from a certificate and are no signature; the creation accepts them as they
       are, without examining their content. */
    pConfig = VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(p, pData, n);
    CHECK(pConfig != NULL);
    CHECK_OK();
    CHECK(VorlexSign_SignatureConfiguration_GetType(pConfig) == eVorlexCryptoProviders_ProviderType_None);
    free(pData);

    /* The provider is needed after its close for the checks at the end of the function, so a
       second reference keeps the handle alive. */
    Vorlex_AddRef(p);
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)p));
    CHECK(VorlexSign_SignatureConfiguration_GetType(pConfig) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    Vorlex_Release(pConfig);
    /* Every export refuses the closed provider. */
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(p, 8192, NULL, NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(p) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    CHECK(VorlexCryptoProviders_Provider_GetType((TVorlexCryptoProviders_Provider*)p) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    Vorlex_Release(p);
}

/* ------------------------------------------------------------------------------------------
 * Signing with a provider's configuration, judged by pdfsig */

static TVorlex_ErrorCode g_signCode;
/* A copy of the message is needed because later calls of the library can replace the last error
   before the caller looks at it. */
static char g_szSignMessage[1024];

/* Signs plain.pdf into the file with the configuration; whether a document came back. The
 * action's error is kept in g_signCode and g_szSignMessage. */
static int SignInto(void* pConfiguration, const char* szOut)
{
    /* Each call opens plain.pdf anew and makes its own signer, so one signing cannot affect the
       next. The configuration is taken as an untyped pointer because the built-in and the PKCS#11
       families both pass theirs here. */
    TVorlexSys_StreamDescriptor in;
    TVorlexSys_StreamDescriptor out;
    TVorlexPdf_Document* pDocument;
    TVorlexPdf_Document* pSigned;
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Path("plain.pdf"), 1))
        return 0;
    pDocument = VorlexPdf_Document_OpenA(&in, NULL);
    CHECK(pDocument != NULL);
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, Path(szOut), 0))
        return 0;
    pSigned = VorlexSign_Signer_Sign(pSigner, pDocument, (TVorlexSign_SignatureConfiguration*)pConfiguration, &out, NULL);
    /* Must come straight after the signing: the close calls below are exports themselves and could
       replace the error that the caller wants to see. */
    g_signCode = Vorlex_GetLastError();
    snprintf(g_szSignMessage, sizeof(g_szSignMessage), "%s", LastMessage());
    if (pSigned)
        VorlexPdf_Document_Close(pSigned);
    /* The documents are closed before the streams they work on: first the signed one and its
       output, then the source document and its input. */
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Release(pSigner);
    /* The signed document has been closed by now; its pointer is only compared with null and must
       not be used for more. */
    return pSigned != NULL;
}

/* Whether pdfsig, with the NSS database that trusts the CA, finds every signature of the
 * file valid and made by a trusted certificate. */
static int PdfSigValid(const char* szName)
{
    /* The verdict comes from counting lines of pdfsig's output. Messages of the shell are read
       too, so a missing pdfsig simply yields no matching line and the function returns 0. */
    char command[2048];
    char line[512];
    int nValid = 0, nTrusted = 0, nSignatures = 0;
    FILE* p;
    snprintf(command, sizeof(command), "pdfsig -nssdir 'sql:%s' '%s' 2>&1", Path("nss"), Path(szName));
    p = popen(command, "r");
    if (!p)
        return 0;
    while (fgets(line, sizeof(line), p)) {
        if (strncmp(line, "Signature #", 11) == 0)
            ++nSignatures;
        if (strstr(line, "Signature Validation: Signature is Valid."))
            ++nValid;
        if (strstr(line, "Certificate Validation: Certificate is Trusted."))
            ++nTrusted;
    }
    pclose(p);
    /* Prints the three numbers on a mismatch, because the result alone would not tell an unsigned
       file from an invalid signature or an untrusted certificate. */
    if (nSignatures == 0 || nValid != nSignatures || nTrusted != nSignatures)
        fprintf(stderr, "  pdfsig on %s: %d signatures, %d valid, %d trusted\n", szName, nSignatures, nValid, nTrusted);
    /* The test for more than zero is essential: a document without signatures has all three counts
       at 0, and these would agree with each other. */
    return nSignatures > 0 && nValid == nSignatures && nTrusted == nSignatures;
}

/* Signs with an RSA key on default settings, with the same key on changed settings, and with an EC
   key, and has pdfsig judge each result. The two failures at the end look at the saved error, not
   at a file. */
static void CheckBuiltInSigning(void)
{
    TVorlexCryptoProvidersBuiltIn_Provider* p = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig = FromArchive(p, "signer.p12", "secret");
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pEc = FromArchive(p, "ec.p12", "secret");

    CHECK(SignInto(pConfig, "builtin.pdf"));
    CHECK(PdfSigValid("builtin.pdf"));
    /* PKCS#1 v1.5 and the older SubFilter. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(pConfig, 1));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(pConfig, 1));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(pConfig, 6));
    CHECK(SignInto(pConfig, "builtin-pkcs1.pdf"));
    CHECK(PdfSigValid("builtin-pkcs1.pdf"));
    CHECK(SignInto(pEc, "builtin-ec.pdf"));
    CHECK(PdfSigValid("builtin-ec.pdf"));

    /* A hash value the engine does not know names no digest: the signing fails. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(pConfig, 42));
    /* The setter accepted 42, so the refusal comes from the signing itself. The message speaks of
       the hash object because no digest could be made for that number. */
    CHECK(!SignInto(pConfig, "builtin-42.pdf"));
    CHECK(g_signCode == eVorlex_Error_IllegalArgument && strcmp(g_szSignMessage, "Hash object must not be null.") == 0);
    if (g_signCode != eVorlex_Error_IllegalArgument)
        fprintf(stderr, "  signing with hash 42: %d \"%s\"\n", (int)g_signCode, g_szSignMessage);

    /* A configuration of a closed provider is refused. */
    Vorlex_Release(pEc);
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)p));
    /* The provider's close reaches configurations already handed out; the signer must notice that
       before it uses the key. The reference to pConfig was kept for this check. */
    CHECK(!SignInto(pConfig, "builtin-closed.pdf"));
    CHECK(g_signCode == eVorlex_Error_IllegalState &&
          strcmp(g_szSignMessage, "The signature configuration object must be valid.") == 0);
    Vorlex_Release(pConfig);
}

/* Starts the time-stamp authority; its address in g_szTsaUrl, or "" when it did not start. */
static void StartTsa(void)
{
    /* A port of 0 stands for a peer that did not start. The pipe stored in g_pTsa belongs to main,
       which closes it after the last check. */
    int const nPort = StartTsaPeer(g_szTsaPeer, &g_pTsa);
    g_szTsaUrl[0] = 0;
    if (nPort)
        snprintf(g_szTsaUrl, sizeof(g_szTsaUrl), "http://127.0.0.1:%d/tsa", nPort);
}

/* Whether the first signature of the file carries a signature time-stamp token, as
 * openssl cms prints the CMS. */
static int HasTimestampToken(const char* szName)
{
    /* Two steps: a script extracts the CMS from the document into a .der file beside it, and
       openssl prints that file as text to be searched. The script is called by its bare name,
       which works because main has made the fixture directory the working directory. */
    char command[2048];
    snprintf(command, sizeof(command), "/usr/bin/python3 cms_of.py '%s' '%s.der' 2>&1", Path(szName), Path(szName));
    /* A failed extraction counts as no token; openssl is not started on a file that may not exist. */
    if (system(command) != 0)
        return 0;
    snprintf(command, sizeof(command), "openssl cms -cmsout -print -inform DER -in '%s.der' 2>&1", Path(szName));
    return OutputHas(command, "id-smime-aa-timeStampToken");
}

/* Signature time-stamps from the provider's address: the built-in provider's and the
 * token session's, also after a refused address left the earlier one. */
static void CheckSignatureTimestamps(TVorlexCryptoProvidersPkcs11_Session* pSession)
{
    /* Needs an open, logged-in session whose token holds the key of "Vorlex Signer". A token in
       the signature takes two things: an address on the provider or session, and the flag on the
       configuration. */
    TVorlexCryptoProvidersBuiltIn_Provider* p = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig = FromArchive(p, "signer.p12", "secret");
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pToken;

    /* A peer that did not start is recorded as a failure and ends the function, because everything
       below has to reach it. */
    CHECK(g_szTsaUrl[0] != 0);
    if (!g_szTsaUrl[0])
        return;
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, g_szTsaUrl));
    /* The refusal must leave the working address alone; the signing that follows would get no
       time-stamp if it had been replaced or cleared. */
    CHECK(!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(p, "ftp://127.0.0.1/tsa"));
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfig, 1));
    CHECK(SignInto(pConfig, "builtin-ts.pdf"));
    if (g_signCode)
        fprintf(stderr, "  signing with a time-stamp: %d \"%s\"\n", (int)g_signCode, g_szSignMessage);
    CHECK(PdfSigValid("builtin-ts.pdf"));
    CHECK(HasTimestampToken("builtin-ts.pdf"));
    /* Without the flag no token. */
    CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfig, 0));
    CHECK(SignInto(pConfig, "builtin-no-ts.pdf"));
    CHECK(!HasTimestampToken("builtin-no-ts.pdf"));
    Vorlex_Release(pConfig);
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)p));

    /* The same course for a key on the token. Here the address sits on the session, which plays
       the part of the provider. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(pSession, W(g_szTsaUrl)));
    pToken = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(pSession, "Vorlex Signer");
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(pToken, 1));
    CHECK(SignInto(pToken, "softhsm-ts.pdf"));
    CHECK(PdfSigValid("softhsm-ts.pdf"));
    CHECK(HasTimestampToken("softhsm-ts.pdf"));
    /* Returns the session to the state without an address, in which it was handed over. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(pSession, NULL));
    Vorlex_Release(pToken);
}

/* The close function treats values below 4096 as null. */
static void CheckClose(void)
{
    /* Closing a null handle is reported as an illegal argument, whereas the other exports answer a
       bad handle with an illegal state. */
    CHECK(!VorlexCryptoProviders_Provider_Close(NULL));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    CHECK(!VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)LOW_HANDLE));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    CHECK(!VorlexCryptoProvidersPkcs11_Module_Close(NULL));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
}

/* ------------------------------------------------------------------------------------------
 * PKCS#11 over SoftHSM 2 */

#define SOFTHSM "/usr/lib/softhsm/libsofthsm2.so"

/* The certificate's text through the A and W getters, with the buffer rules. */
static int CertificateText(size_t (*pfW)(TVorlexCryptoProviders_Certificate*, TVorlex_Char16*, size_t),
                           size_t (*pfA)(TVorlexCryptoProviders_Certificate*, char*, size_t),
                           TVorlexCryptoProviders_Certificate* pCertificate, const char* szExpected)
{
    /* The expected size counts the terminator. For "Vorlex EC" n is 10: the size query returns 10,
       a buffer of 9 gives 0 without an error, and one of 10 is filled. Results are gathered in ok
       so that every rule is tried and the text is printed once. */
    TVorlex_Char16 aW[512];
    char aA[512];
    size_t const n = strlen(szExpected) + 1;
    int ok = 1;
    Dirty();
    /* An empty text is the exception to the counting rule: n is 1, but the getter must return 0
       and not 1, and still report success. */
    ok &= pfW(pCertificate, NULL, 0) == (n == 1 ? 0 : n);
    ok &= Vorlex_GetLastError() == 0;
    /* With an empty text, n - 1 would be a buffer of size 0 and there is no content to compare, so
       the size query above says it all. */
    if (n > 1) {
        ok &= pfW(pCertificate, aW, n - 1) == 0 && Vorlex_GetLastError() == 0;
        ok &= pfW(pCertificate, aW, n) == n && EqualsW(aW, szExpected);
        ok &= pfA(pCertificate, aA, n - 1) == 0 && Vorlex_GetLastError() == 0;
        ok &= pfA(pCertificate, aA, sizeof(aA)) == n && strcmp(aA, szExpected) == 0;
    }
    if (!ok) {
        /* Emptied first because the getter may be the very thing that failed and may leave the
           buffer untouched; the message then shows "". */
        aA[0] = 0;
        pfA(pCertificate, aA, sizeof(aA));
        fprintf(stderr, "  certificate text \"%s\", expected \"%s\"\n", aA, szExpected);
    }
    return ok;
}

/* The index in the list of the certificate with the fixture's fingerprint; -1 if none. */
static int FindByFingerprint(TVorlexCryptoProviders_CertificateList* pList, const char* szName)
{
    /* Certificates are looked up by fingerprint because the order on a token is not fixed. The
       expected value is read from the fixture named after the certificate, so "signer" leads to
       "signer.fp". */
    char szFile[64];
    char aA[64];
    int i;
    snprintf(szFile, sizeof(szFile), "%s.fp", szName);
    for (i = 0; i < VorlexCryptoProviders_CertificateList_GetCount(pList); ++i) {
        TVorlexCryptoProviders_Certificate* pCertificate = VorlexCryptoProviders_CertificateList_Get(pList, i);
        size_t const n = VorlexCryptoProviders_Certificate_GetFingerprintA(pCertificate, aA, sizeof(aA));
        /* Each Get hands out a reference of its own. The text has already been copied into aA, so
           the handle can go before the comparison. */
        Vorlex_Release(pCertificate);
        /* 41 stands for 40 hex digits and the terminator. Testing it first keeps strcmp away from
           a buffer that a failed getter did not fill. */
        if (n == 41 && strcmp(aA, FirstLine(szFile)) == 0)
            return i;
    }
    return -1;
}

static void CheckCertificate(TVorlexCryptoProviders_CertificateList* pList, const char* szName, const char* szCN,
                             const char* szIssuer, int bHasKey)
{
    /* Subject and fingerprint are compared with what openssl wrote into the fixture files; name
       and issuer come as arguments. Getters run through CertificateText, which tries both
       character widths and the buffer limits. */
    char szFile[64];
    TVorlex_Char16 aW[64];
    int const i = FindByFingerprint(pList, szName);
    TVorlexCryptoProviders_Certificate* pCertificate;
    CHECK(i >= 0);
    /* Leaves before Get is called with -1; the failure has been recorded by the check above. */
    if (i < 0)
        return;
    pCertificate = VorlexCryptoProviders_CertificateList_Get(pList, i);
    CHECK(CertificateText(VorlexCryptoProviders_Certificate_GetNameW, VorlexCryptoProviders_Certificate_GetNameA,
                          pCertificate, szCN));
    snprintf(szFile, sizeof(szFile), "%s.subject", szName);
    CHECK(CertificateText(VorlexCryptoProviders_Certificate_GetSubjectW, VorlexCryptoProviders_Certificate_GetSubjectA,
                          pCertificate, FirstLine(szFile)));
    CHECK(CertificateText(VorlexCryptoProviders_Certificate_GetIssuerW, VorlexCryptoProviders_Certificate_GetIssuerA,
                          pCertificate, szIssuer));
    snprintf(szFile, sizeof(szFile), "%s.fp", szName);
    CHECK(CertificateText(VorlexCryptoProviders_Certificate_GetFingerprintW,
                          VorlexCryptoProviders_Certificate_GetFingerprintA, pCertificate, FirstLine(szFile)));
    /* 40 units do not hold the 40 digits and the terminator. */
    CHECK(VorlexCryptoProviders_Certificate_GetFingerprintW(pCertificate, aW, 40) == 0);
    CHECK_OK();
    /* The other side of the limit: with one unit more than the refused 40, the whole text fits. */
    CHECK(VorlexCryptoProviders_Certificate_GetFingerprintW(pCertificate, aW, 41) == 41);
    /* Certificates without a key are expected to answer 0, the same value as a failed call, so the
       error state has to be set first to make the check tell them apart. */
    Dirty();
    CHECK(VorlexCryptoProviders_Certificate_GetHasPrivateKey(pCertificate) == bHasKey);
    CHECK_OK();
    Vorlex_Release(pCertificate);
}

static void CheckCertificateHandles(void)
{
    /* Only unusable handles are passed, so this needs no module or token and can run before any is
       loaded. Groups of calls share the error check that follows the last of them. */
    TVorlex_Char16 aW[64];
    char aA[64];
    CHECK(VorlexCryptoProviders_Certificate_GetNameW(NULL, aW, 64) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate object must be valid.");
    CHECK(VorlexCryptoProviders_Certificate_GetNameA((TVorlexCryptoProviders_Certificate*)Foreign(), aA, 64) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate object must be valid.");
    CHECK(VorlexCryptoProviders_Certificate_GetSubjectW(NULL, aW, 64) == 0);
    CHECK(VorlexCryptoProviders_Certificate_GetSubjectA(NULL, aA, 64) == 0);
    CHECK(VorlexCryptoProviders_Certificate_GetIssuerW(NULL, aW, 64) == 0);
    CHECK(VorlexCryptoProviders_Certificate_GetIssuerA(NULL, aA, 64) == 0);
    CHECK(VorlexCryptoProviders_Certificate_GetFingerprintW(NULL, aW, 64) == 0);
    CHECK(VorlexCryptoProviders_Certificate_GetFingerprintA(NULL, aA, 64) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate object must be valid.");
    CHECK(VorlexCryptoProviders_Certificate_GetHasPrivateKey((TVorlexCryptoProviders_Certificate*)LOW_HANDLE) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate object must be valid.");
    CHECK(VorlexCryptoProviders_CertificateList_GetCount(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate list object must be valid.");
    CHECK(VorlexCryptoProviders_CertificateList_Get((TVorlexCryptoProviders_CertificateList*)Foreign(), 0) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate list object must be valid.");
}

/* The configuration getters and setters of the PKCS#11 family. */
static void CheckPkcs11Configuration(TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfig)
{
    /* Expects a freshly made configuration of an RSA key, since the defaults are checked first. It
       leaves hash, padding and format changed and a further certificate added, so the caller
       discards the configuration afterwards. */
    TVorlexSys_StreamDescriptor desc;
    TVorlexSys_StreamDescriptor partial;

    CHECK(VorlexSign_SignatureConfiguration_GetType((TVorlexSign_SignatureConfiguration*)pConfig) ==
          eVorlexCryptoProviders_ProviderType_Pkcs11);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(pConfig) ==
          eVorlexCrypto_HashAlgorithm_Sha256);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignaturePaddingType(pConfig) ==
          eVorlexCrypto_SignaturePaddingType_RsaSsaPss);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignatureFormat(pConfig) ==
          eVorlexCrypto_SignatureFormat_EtsiCadesDetached);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetAddTimestamp(pConfig) == 0);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetValidationInformation(pConfig) == 0);
    Dirty();
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(pConfig, 42));
    CHECK_OK();
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(pConfig) == 42);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(pConfig, 5));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignaturePaddingType(pConfig, 1));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignaturePaddingType(pConfig) == 1);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignatureFormat(pConfig, 1));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignatureFormat(pConfig) == 1);
    /* As in the built-in family, the flag is reduced to 0 or 1: 7 reads back as 1. */
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(pConfig, 7));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetAddTimestamp(pConfig) == 1);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(pConfig, 0));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetValidationInformation(pConfig, 2));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetValidationInformation(pConfig) == 2);
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetValidationInformation(pConfig, 0));
    /* Read once more after all the other setters, to show that none of them disturbed the hash
       stored earlier. */
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(pConfig) == 5);

    /* Further certificates for the chain. */
    MemoryOf(&desc, "ca.der");
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(NULL, &desc));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(pConfig, NULL));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument certificate must not be null.");
    /* Copies of the descriptor share the stream, and each lacks one function. The second copy
       starts again from the complete original, so only the seek function is missing in it. */
    partial = desc;
    partial.pfRead = NULL;
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(pConfig, &partial));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument certificate must be a readable stream.");
    partial = desc;
    partial.pfSeek = NULL;
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(pConfig, &partial));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument certificate must be a seekable stream.");
    Dirty();
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(pConfig, &desc));
    CHECK_OK();
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    /* This stream can be read and searched, so the refusal is about its content. The code is not
       fixed by the check, only that there is one. */
    MemoryOf(&desc, "garbage.p12");
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(pConfig, &desc));
    CHECK(Vorlex_GetLastError() != eVorlex_Error_Success);
    VorlexSys_MemoryStreamDescriptor_Close(&desc);

    /* Null and foreign handles. */
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(
        (TVorlexCryptoProvidersPkcs11_SignatureConfiguration*)Foreign(), 4));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignaturePaddingType(NULL) == 0);
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignaturePaddingType(NULL, 1));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignatureFormat(NULL) == 0);
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignatureFormat(NULL, 1));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetAddTimestamp(NULL) == 0);
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(NULL, 1));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetValidationInformation(NULL) == 0);
    CHECK(!VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetValidationInformation(
        (TVorlexCryptoProvidersPkcs11_SignatureConfiguration*)LOW_HANDLE, 1));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
}

/* Runs on a session that has no address yet and leaves it without one. The rules for refused, set
   and cleared addresses are those of the built-in provider. */
static void CheckSessionTimestamp(TVorlexCryptoProvidersPkcs11_Session* pSession)
{
    TVorlexCryptoProvidersPkcs11_TimestampConfiguration* pTs;
    TVorlex_Char16 aW[64];
    char aA[64];
    const char szEightBit[] = "https://127.0.0.1/\xC4";

    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateTimestamp(NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    Dirty();
    pTs = VorlexCryptoProvidersPkcs11_Session_CreateTimestamp(pSession);
    CHECK(pTs != NULL);
    CHECK_OK();
    CHECK(VorlexSign_TimestampConfiguration_GetType((TVorlexSign_TimestampConfiguration*)pTs) ==
          eVorlexCryptoProviders_ProviderType_Pkcs11);
    CHECK(VorlexCryptoProvidersPkcs11_TimestampConfiguration_GetHashAlgorithm(pTs) == 4);
    CHECK(VorlexCryptoProvidersPkcs11_TimestampConfiguration_SetHashAlgorithm(pTs, 42));
    CHECK(VorlexCryptoProvidersPkcs11_TimestampConfiguration_GetHashAlgorithm(pTs) == 42);
    CHECK(VorlexCryptoProvidersPkcs11_TimestampConfiguration_GetHashAlgorithm(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The time-stamp configuration object must be valid.");
    CHECK(!VorlexCryptoProvidersPkcs11_TimestampConfiguration_SetHashAlgorithm(
        (TVorlexCryptoProvidersPkcs11_TimestampConfiguration*)Foreign(), 4));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The time-stamp configuration object must be valid.");
    Vorlex_Release(pTs);

    Dirty();
    /* The 0 with no error means that nothing is set; a session that already had an address would
       fail here, so callers must not set one first. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(pSession, aW, 64) == 0);
    CHECK_OK();
    CHECK(!VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(pSession, W("tsa.example/stamp")));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Invalid TSA URL: The scheme is missing.");
    CHECK(!VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlA(pSession, "ftp://127.0.0.1/"));
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Invalid TSA URL: The scheme must be http or https.");
    Dirty();
    CHECK(VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(pSession, W("http://127.0.0.1:9/tsa")));
    CHECK_OK();
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(pSession, NULL, 0) == 23);
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(pSession, aW, 22) == 0);
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(pSession, aW, 23) == 23 &&
          EqualsW(aW, "http://127.0.0.1:9/tsa"));
    CHECK(VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlA(pSession, szEightBit));
    /* 19 characters and the terminator make 20 bytes, and the byte 0xC4 must come back as it went
       in. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlA(pSession, aA, 64) == sizeof(szEightBit) &&
          memcmp(aA, szEightBit, sizeof(szEightBit)) == 0);
    CHECK(VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(pSession, NULL));
    CHECK_OK();
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(pSession, aW, 64) == 0);
    CHECK_OK();
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlA(NULL, aA, 64) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(!VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlA(NULL, "http://127.0.0.1/"));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(
              (TVorlexCryptoProvidersPkcs11_Session*)Foreign(), aW, 64) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    /* Null is a valid address that clears, so the session handle must be tested for this call to
       fail. */
    CHECK(!VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(NULL, NULL));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
}

static void CheckSignatureCreation(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                   TVorlexCryptoProviders_CertificateList* pList)
{
    /* Tries each way of naming a key: by certificate handle, by subject name, by key label and by
       key id. It needs a logged-in session and the list read from it, because the certificates are
       taken from that list. */
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfig;
    TVorlexCryptoProviders_Certificate* pCertificate;
    TVorlexSys_StreamDescriptor desc;
    TVorlexSys_StreamDescriptor partial;
    /* The first id belongs to the signer's key on the token, the second to no key there. Each is a
       single byte, passed with its length. */
    const unsigned char aId[1] = {0x01};
    const unsigned char aOtherId[1] = {0x09};
    int const iSigner = FindByFingerprint(pList, "signer");
    int const iEc = FindByFingerprint(pList, "ec");

    /* From a certificate handle. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignature(pSession, NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignature(
              pSession, (TVorlexCryptoProviders_Certificate*)Foreign()) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate object must be valid.");
    pCertificate = VorlexCryptoProviders_CertificateList_Get(pList, iSigner);
    /* The certificate is real this time, so the error can only concern the session. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignature(NULL, pCertificate) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    Dirty();
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignature(pSession, pCertificate);
    CHECK(pConfig != NULL);
    CHECK_OK();
    if (pConfig)
        CheckPkcs11Configuration(pConfig);
    Vorlex_Release(pConfig);
    Vorlex_Release(pCertificate);
    /* A certificate without key on the token is refused by the engine. */
    pCertificate = VorlexCryptoProviders_CertificateList_Get(pList, iEc);
    /* The EC certificate lies on the token without its private key. It can be listed and read like
       the others, but nothing can be signed with it. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignature(pSession, pCertificate) == NULL);
    CHECK(Vorlex_GetLastError() != eVorlex_Error_Success && LastMessage()[0] != 0);
    Vorlex_Release(pCertificate);

    /* By subject name. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(pSession, NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The certificate parameter must not be null or empty.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(pSession, "") == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The certificate parameter must not be null or empty.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(pSession, W("Nobody")) == NULL);
    CHECK_ERROR(eVorlex_Error_NotFound, "Certificate not found in the store.");
    /* Differs from the stored name in one letter's case. The search is exact, so it finds nothing
       and answers like any unknown name. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(pSession, W("Vorlex signer")) == NULL);
    CHECK_ERROR(eVorlex_Error_NotFound, "Certificate not found in the store.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(NULL, "Vorlex Signer") == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    Dirty();
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(pSession, "Vorlex Signer");
    CHECK(pConfig != NULL);
    CHECK_OK();
    Vorlex_Release(pConfig);
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(pSession, W("Vorlex Signer"));
    CHECK(pConfig != NULL);
    Vorlex_Release(pConfig);

    /* By key label and by key id, with the certificate from a stream. */
    MemoryOf(&desc, "signer.der");
    /* Unlike the lookup by name, label and id lead only to a key, so the certificate has to be
       supplied and a null stream is refused. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelA(pSession, "signer", NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument certificate must not be null.");
    partial = desc;
    partial.pfRead = NULL;
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelW(pSession, W("signer"), &partial) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument certificate must be a readable stream.");
    partial = desc;
    partial.pfSeek = NULL;
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(pSession, aId, 1, &partial) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Argument certificate must be a seekable stream.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(NULL, aId, 1, &desc) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelA(NULL, "signer", &desc) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    Dirty();
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelA(pSession, "signer", &desc);
    CHECK(pConfig != NULL);
    CHECK_OK();
    Vorlex_Release(pConfig);
    /* The successful creation has read the certificate, so the stream no longer stands at its
       start. Without the rewind the next call could fail over the certificate and not over the
       label that is being tested. The same goes for each rewind below. */
    desc.pfSeek(desc.pHandle, 0);
    /* The certificate is good and the label unknown; the message repeats the label, which shows
       that it arrived whole through the W form. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelW(pSession, W("nolabel"), &desc) == NULL);
    CHECK_ERROR(eVorlex_Error_NotFound, "Unable to find the private key with the label 'nolabel'.");
    desc.pfSeek(desc.pHandle, 0);
    /* An empty label is an invalid argument and not a search without result, hence another code
       than for "nolabel". */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelW(pSession, W(""), &desc) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "Invalid key label.");
    desc.pfSeek(desc.pHandle, 0);
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(pSession, aId, 1, &desc);
    CHECK(pConfig != NULL);
    CHECK_OK();
    Vorlex_Release(pConfig);
    desc.pfSeek(desc.pHandle, 0);
    /* A length without bytes is refused before anything reads them. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(pSession, NULL, 5, &desc) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    desc.pfSeek(desc.pHandle, 0);
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(pSession, aOtherId, 1, &desc) == NULL);
    CHECK_ERROR(eVorlex_Error_NotFound, "Unable to find the private key with the provided ID.");
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    MemoryOf(&desc, "garbage.p12");
    /* The id names an existing key, so the refusal is due to the certificate bytes. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(pSession, aId, 1, &desc) == NULL);
    CHECK(Vorlex_GetLastError() != eVorlex_Error_Success);
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
}

/* The SoftHSM slot id that the description names ("SoftHSM slot ID 0x..."); -1 if none. */
static long SlotOf(TVorlexCryptoProvidersPkcs11_Device* pDevice)
{
    /* The description is the only place where the slot id can be read through this interface.
       Callers take -1 for a device whose description is empty or holds no hexadecimal number. */
    char aA[128];
    const char* p;
    if (!VorlexCryptoProvidersPkcs11_Device_GetDescriptionA(pDevice, aA, sizeof(aA)))
        return -1;
    p = strstr(aA, "0x");
    /* With base 16, strtol accepts the leading 0x itself: "0x1a2b" gives 6699. Conversion ends at
       the first character that is no hex digit. */
    return p ? strtol(p, NULL, 16) : -1;
}

/* Goes from the module to its devices, a session, the certificates and the signing, then closes
   the layers from the inside out. The module's path stays taken for the rest of the process, so
   this can run only once, and SOFTHSM2_CONF must have been set before the load. */
static void CheckSoftHsm(void)
{
    TVorlexCryptoProvidersPkcs11_Module* pModule;
    TVorlexCryptoProvidersPkcs11_DeviceList* pDevices;
    TVorlexCryptoProvidersPkcs11_Device* pDevice = NULL;
    TVorlexCryptoProvidersPkcs11_Device* pSame;
    TVorlexCryptoProvidersPkcs11_Session* pSession;
    TVorlexCryptoProvidersPkcs11_Session* pLater;
    TVorlexCryptoProviders_CertificateList* pList;
    TVorlexCryptoProviders_Certificate* pFirst;
    TVorlexCryptoProviders_Certificate* pSecond;
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfig;
    TVorlex_Char16 aW[128];
    char aA[128];
    int i, nCount;

    /* Loading. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadW(NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The library parameter must not be null or empty.");
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadW(W("")) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The library parameter must not be null or empty.");
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadA("") == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The library parameter must not be null or empty.");
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadA(Path("no-such-module.so")) == NULL);
    CHECK_ERROR(eVorlex_Error_NotFound, NULL);
    /* A shared library that is no PKCS#11 module. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadA("libz.so.1") == NULL);
    /* The file exists and loads, which sets this case apart from the missing file above; it only
       lacks the PKCS#11 entry point. */
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "The library is not a PKCS#11 module.");
    Dirty();
    pModule = VorlexCryptoProvidersPkcs11_Module_LoadA(SOFTHSM);
    CHECK(pModule != NULL);
    CHECK_OK();
    if (!pModule)
        return;
    /* The same path through the W form: one module handle for each library and process. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadW(W(SOFTHSM)) == NULL);
    CHECK_ERROR(eVorlex_Error_Exists, "The module has been loaded already by this application.");
    CHECK(Vorlex_GetHashCode(pModule) == AddressHash(pModule));
    CHECK(Vorlex_Equals(pModule, pModule) && !Vorlex_Equals(pModule, Foreign()));

    /* Full parallelisation flag. */
    Dirty();
    CHECK(VorlexCryptoProvidersPkcs11_Module_GetEnableFullParallelization(pModule) == 0);
    CHECK_OK();
    /* Another flag that keeps only whether it is non-zero: 5 reads back as 1. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(pModule, 5));
    CHECK(VorlexCryptoProvidersPkcs11_Module_GetEnableFullParallelization(pModule) == 1);
    CHECK(VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(pModule, 0));
    CHECK(VorlexCryptoProvidersPkcs11_Module_GetEnableFullParallelization(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The module object must be valid.");
    CHECK(!VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(
        (TVorlexCryptoProvidersPkcs11_Module*)Foreign(), 1));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The module object must be valid.");

    /* Devices: the initialised token and SoftHSM's free slot. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_GetDevices(NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The module object must be valid.");
    Dirty();
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    CHECK(pDevices != NULL);
    CHECK_OK();
    nCount = VorlexCryptoProvidersPkcs11_DeviceList_GetCount(pDevices);
    CHECK(nCount == 2);
    CHECK(Vorlex_GetHashCode(pDevices) == AddressHash(pDevices));
    /* GetSingle is meant for exactly one device. With the free slot there are two here; CheckFake
       covers none and one. */
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pDevices) == NULL);
    CHECK_ERROR(eVorlex_Error_UnsupportedOperation, "More than one device available.");
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, -1) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, "An illegal argument was passed");
    /* The count itself is the first index past the end. Together with -1 this tests both borders
       of the range. */
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, nCount) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetCount(NULL) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device list object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_Get((TVorlexCryptoProvidersPkcs11_DeviceList*)Foreign(), 0) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device list object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device list object must be valid.");
    /* The token is the one pkcs11-tool wrote to: the first slot in SoftHSM's order. */
    for (i = 0; i < nCount && !pDevice; ++i) {
        /* The list does not say which slot holds the prepared token, so each device is tried with
           its PIN; the slot without an initialised token cannot open such a session. */
        TVorlexCryptoProvidersPkcs11_Device* p = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, i);
        TVorlexCryptoProvidersPkcs11_Session* s = VorlexCryptoProvidersPkcs11_Device_CreateSessionA(p, "1234");
        if (s) {
            pDevice = p;
            /* The probing session must not stay open. In PKCS#11 the login belongs to the token
               and ends with its last session, and the wrong PIN further down has to be judged by a
               token that is not logged in. */
            CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)s));
        } else {
            Vorlex_Release(p);
        }
    }
    CHECK(pDevice != NULL);
    if (!pDevice) {
        /* Without a usable token the rest cannot run; what has been acquired so far is given back
           before leaving. */
        Vorlex_Release(pDevices);
        VorlexCryptoProvidersPkcs11_Module_Close(pModule);
        return;
    }
    Dirty();
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(pDevice, NULL, 0) > 16);
    CHECK_OK();
    /* The slot number differs from token to token, so only the fixed beginning, 18 characters up
       to "0x", is compared. */
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetDescriptionA(pDevice, aA, sizeof(aA)) > 0 &&
          strncmp(aA, "SoftHSM slot ID 0x", 18) == 0);
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(pDevice, aW, 128) > 0 && aW[0] == 'S');
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDW(pDevice, aW, 128) == 16 &&
          EqualsW(aW, "SoftHSM project"));
    /* "SoftHSM project" has 15 characters and needs 16; one less gives 0 and no error, the rule
       that certificate texts follow too. */
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDA(pDevice, aA, 15) == 0);
    CHECK_OK();
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDA(pDevice, aA, 16) == 16 &&
          strcmp(aA, "SoftHSM project") == 0);
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(NULL, aW, 128) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetDescriptionA(NULL, aA, 128) == 0);
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDW(NULL, aW, 128) == 0);
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDA(
              (TVorlexCryptoProvidersPkcs11_Device*)Foreign(), aA, 128) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device object must be valid.");

    /* Device equality and hash: parent module address and slot id. */
    {
        /* Devices, unlike modules and sessions, are hashed by what they stand for. The expected
           value is built here from the slot number found in the description and checked against
           python's checksum. */
        long const nSlot = SlotOf(pDevice);
        unsigned char aBytes[12];
        int k;
        /* Twelve bytes: the module's address in the first eight, then the slot id in four, lowest
           first. Slot 0x1a2b adds 2B 1A 00 00. */
        AddressBytes(pModule, aBytes);
        for (k = 0; k < 4; ++k)
            aBytes[8 + k] = (unsigned char)((uint32_t)nSlot >> (8 * k));
        CHECK(nSlot >= 0);
        CHECK(Vorlex_GetHashCode(pDevice) == PythonCrc32(aBytes, 12));
    }
    for (i = 0; i < nCount; ++i) {
        pSame = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, i);
        /* Equality has to follow the slot in both directions. The result is compared directly with
           a C comparison, so Vorlex_Equals must return exactly 0 or 1. Equal devices must also
           share their hash, which the next check asks for. */
        CHECK(Vorlex_Equals(pSame, pDevice) == (SlotOf(pSame) == SlotOf(pDevice)));
        CHECK(Vorlex_Equals(pDevice, pSame) == (SlotOf(pSame) == SlotOf(pDevice)));
        if (SlotOf(pSame) == SlotOf(pDevice))
            CHECK(Vorlex_GetHashCode(pSame) == Vorlex_GetHashCode(pDevice));
        Vorlex_Release(pSame);
    }

    /* Sessions: a wrong PIN leaves nothing, a right one logs in. Without PIN no login
     * happens; a later login with the wrong PIN fails, the right one succeeds. */
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionW(NULL, W("1234")) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, "0000") == NULL);
    CHECK_ERROR(eVorlex_Error_Password, "The specified password is incorrect.");
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionW(pDevice, W("0000")) == NULL);
    CHECK_ERROR(eVorlex_Error_Password, "The specified password is incorrect.");
    Dirty();
    /* A null PIN opens a session without logging in, so the separate login can be tested on it. */
    pLater = VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, NULL);
    CHECK(pLater != NULL);
    CHECK_OK();
    CHECK(!VorlexCryptoProvidersPkcs11_Session_LoginA(NULL, "1234"));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    CHECK(!VorlexCryptoProvidersPkcs11_Session_LoginW((TVorlexCryptoProvidersPkcs11_Session*)Foreign(), W("1234")));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    /* A failed login must leave the session open and usable, since the right PIN is tried on the
       same handle next. */
    CHECK(!VorlexCryptoProvidersPkcs11_Session_LoginA(pLater, "0000"));
    CHECK_ERROR(eVorlex_Error_Password, "The specified password is incorrect.");
    Dirty();
    CHECK(VorlexCryptoProvidersPkcs11_Session_LoginW(pLater, W("1234")));
    CHECK_OK();
    /* The token's login state is shared by its sessions: logged in already. */
    pSession = VorlexCryptoProvidersPkcs11_Device_CreateSessionW(pDevice, W("1234"));
    CHECK(pSession != NULL);
    CHECK_OK();
    /* Logging in once more on a token that is logged in already counts as success. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_LoginA(pLater, "1234"));
    Vorlex_AddRef(pLater);
    /* pSession is still open at this point, so the token keeps its login although the session that
       first logged in is gone. */
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pLater));
    CHECK(!VorlexCryptoProvidersPkcs11_Session_LoginA(pLater, "1234"));
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    Vorlex_Release(pLater);
    /* The remaining checks all work through this session; without it the handles are given back
       and the function ends. */
    if (!pSession) {
        Vorlex_Release(pDevice);
        Vorlex_Release(pDevices);
        VorlexCryptoProvidersPkcs11_Module_Close(pModule);
        return;
    }
    CHECK(VorlexCryptoProviders_Provider_GetType((TVorlexCryptoProviders_Provider*)pSession) ==
          eVorlexCryptoProviders_ProviderType_Pkcs11);
    CHECK(Vorlex_GetHashCode(pSession) == AddressHash(pSession));

    /* The token's certificates. */
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetCertificates(NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    Dirty();
    pList = VorlexCryptoProvidersPkcs11_Session_GetCertificates(pSession);
    CHECK(pList != NULL);
    CHECK_OK();
    /* One key holder, one certificate without its key and one without a name, each examined below.
       Index 3 is therefore the first one out of range. */
    CHECK(VorlexCryptoProviders_CertificateList_GetCount(pList) == 3);
    CHECK_OK();
    CHECK(Vorlex_GetHashCode(pList) == AddressHash(pList));
    CHECK(VorlexCryptoProviders_CertificateList_Get(pList, 3) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    CHECK(VorlexCryptoProviders_CertificateList_Get(pList, -1) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    /* The token's order is its own: the signer's certificate is found by fingerprint. */
    pFirst = VorlexCryptoProviders_CertificateList_Get(pList, FindByFingerprint(pList, "signer"));
    pSecond = VorlexCryptoProviders_CertificateList_Get(pList, FindByFingerprint(pList, "signer"));
    /* Two calls for the same index give two handles, and these are not equal: certificates are
       compared by identity, whereas devices are compared by module and slot. */
    CHECK(pFirst && pSecond && pFirst != pSecond);
    CHECK(!Vorlex_Equals(pFirst, pSecond) && Vorlex_Equals(pFirst, pFirst));
    CHECK(Vorlex_GetHashCode(pFirst) == AddressHash(pFirst));
    Vorlex_Release(pSecond);
    /* The last argument says whether the key is on the token, which holds for the signer alone.
       The third certificate has neither a name nor an issuer name, so it exercises the empty-text
       rule of CertificateText. */
    CheckCertificate(pList, "signer", "Vorlex Signer", "Vorlex Test CA", 1);
    CheckCertificate(pList, "ec", "Vorlex EC", "Vorlex Test CA", 0);
    CheckCertificate(pList, "noname", "", "", 0);
    CheckSignatureCreation(pSession, pList);
    CheckSessionTimestamp(pSession);

    /* Signing with the token's key. */
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(pSession, "Vorlex Signer");
    CHECK(pConfig != NULL);
    /* The first signing uses the defaults of the session's configuration. After it, padding and
       hash are changed on the same handle, and the unknown hash 42 is tried last because it makes
       every later signing with this configuration fail. */
    CHECK(SignInto(pConfig, "softhsm.pdf"));
    if (g_signCode)
        fprintf(stderr, "  signing on the token: %d \"%s\"\n", (int)g_signCode, g_szSignMessage);
    CHECK(PdfSigValid("softhsm.pdf"));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignaturePaddingType(pConfig, 1));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(pConfig, 5));
    CHECK(SignInto(pConfig, "softhsm-pkcs1.pdf"));
    CHECK(PdfSigValid("softhsm-pkcs1.pdf"));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(pConfig, 42));
    CHECK(!SignInto(pConfig, "softhsm-42.pdf"));
    CHECK(g_signCode == eVorlex_Error_IllegalArgument && strcmp(g_szSignMessage, "Hash object must not be null.") == 0);
    Vorlex_Release(pConfig);
    /* Placed while the session is open and logged in; it makes its own configuration and does not
       touch the one released above. */
    CheckSignatureTimestamps(pSession);

    /* A certificate outlives its list; closing the session closes what it made. */
    Vorlex_Release(pList);
    /* pFirst was taken from the list that has just been released, and its name can still be read. */
    CHECK(VorlexCryptoProviders_Certificate_GetNameW(pFirst, aW, 128) > 0);
    CHECK_OK();
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(pSession, W("Vorlex Signer"));
    CHECK(pConfig != NULL);
    /* The session handle is used after its close to see the refusal, so a further reference has to
       be taken first. */
    Vorlex_AddRef(pSession);
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pSession));
    CHECK(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(pConfig) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The signature configuration object must be valid.");
    /* The certificate survived its list but not its session. The return value of 0 alone could
       also mean an empty name, so the error is what decides. */
    CHECK(VorlexCryptoProviders_Certificate_GetNameW(pFirst, aW, 128) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The certificate object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetCertificates(pSession) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    Vorlex_Release(pSession);
    Vorlex_Release(pConfig);
    Vorlex_Release(pFirst);

    /* Closing the module closes its devices and sessions; the path stays taken. */
    pSession = VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, "1234");
    CHECK(pSession != NULL);
    /* A further device handle is held across the module's close and released afterwards, to show
       that open handles do not stand in its way. */
    pSame = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, 0);
    /* Closes everything below the module in one step and gives up the module's handle, so pModule
       is not used again. The device, its list and the session are then each asked for something
       they could do a moment ago. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_Close(pModule));
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(pDevice, aW, 128) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, "1234") == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetCount(pDevices) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device list object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_Session_GetCertificates(pSession) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The session object must be valid.");
    /* The generic provider function sees the same closed session, but words its message for a
       provider. */
    CHECK(VorlexCryptoProviders_Provider_GetType((TVorlexCryptoProviders_Provider*)pSession) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The provider object must be valid.");
    /* Closed handles still carry the caller's references, so each one is released on its own. */
    Vorlex_Release(pSession);
    Vorlex_Release(pSame);
    Vorlex_Release(pDevice);
    Vorlex_Release(pDevices);
    /* The path stays registered after the close. That is why LoadFake gives each script a library
       file of its own. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadA(SOFTHSM) == NULL);
    CHECK_ERROR(eVorlex_Error_Exists, "The module has been loaded already by this application.");
}

/* ------------------------------------------------------------------------------------------
 * PKCS#11 over the scripted module */

/* A copy of the scripted module of its own, loaded with the fixture script. A copy is never
 * written over once loaded (the loaded library is mapped from it). */
static TVorlexCryptoProvidersPkcs11_Module* LoadFake(const char* szScript, char* szCopy, size_t nCopy)
{
    /* The copy takes its name from the script, so "fake-pin.txt" becomes "fake-pin.txt.so" in the
       fixture directory. A path can be loaded only once in a process, so each script name may be
       used for one load; szCopy returns the path that FakeCalls needs. */
    char command[2048];
    snprintf(szCopy, nCopy, "%s/%s.so", g_dir, szScript);
    snprintf(command, sizeof(command), "cp '%s' '%s'", g_szFake, szCopy);
    if (system(command) != 0)
        return NULL;
    /* Set before the load so that the module can find its script. The variable is shared by the
       whole process and names the script of the latest load. */
    setenv("FAKE_PKCS11_SCRIPT", Path(szScript), 1);
    return VorlexCryptoProvidersPkcs11_Module_LoadA(szCopy);
}

/* The number of lines of the scripted module's call log that start with the prefix. */
static int FakeCalls(const char* szCopy, const char* szPrefix, char* szFirst, size_t nFirst)
{
    /* RTLD_NOLOAD gives access to the library that the SDK loaded and does not load a second one
       with a log of its own. It works after the module was closed too, as CheckFake relies on when
       it counts the calls made by that close. */
    void* h = dlopen(szCopy, RTLD_NOW | RTLD_NOLOAD);
    const char* (*pfLog)(void) = NULL;
    const char* p;
    int n = 0;
    size_t const nPrefix = strlen(szPrefix);
    if (szFirst && nFirst)
        szFirst[0] = 0;
    /* -1 keeps a library that is not loaded apart from a log without matching lines, which gives
       0. */
    if (!h)
        return -1;
    *(void**)(&pfLog) = dlsym(h, "FakePkcs11_Log");
    for (p = pfLog ? pfLog() : ""; *p;) {
        /* The last line may lack its line end; its length is then taken up to the terminator. */
        const char* pEnd = strchr(p, '\n');
        size_t const nLine = pEnd ? (size_t)(pEnd - p) : strlen(p);
        /* The length is compared first so that a prefix cannot match across the end of a short
           line. The prefix "C_Login" counts the calls whatever arguments follow. */
        if (nLine >= nPrefix && strncmp(p, szPrefix, nPrefix) == 0) {
            /* Only the first match is copied out, cut to the caller's buffer if need be; later
               ones are merely counted. */
            if (n == 0 && szFirst)
                snprintf(szFirst, nFirst, "%.*s", (int)nLine, p);
            ++n;
        }
        /* Steps over the line end if there is one. Otherwise p lands on the terminator and the
           loop ends. */
        p += nLine + (pEnd ? 1 : 0);
    }
    /* Gives back the reference taken by dlopen; the SDK's own hold on the library is not affected. */
    dlclose(h);
    return n;
}

static void CheckFake(void)
{
    /* Each part loads a copy with its own script, so the token's behaviour and the call log start
       fresh. This covers what SoftHSM does not do on request, and lets the calls that reach the
       module be counted. */
    char szCopy[768];
    char szLine[256];
    TVorlexCryptoProvidersPkcs11_Module* pModule;
    TVorlexCryptoProvidersPkcs11_DeviceList* pDevices;
    TVorlexCryptoProvidersPkcs11_Device* pDevice;
    TVorlexCryptoProvidersPkcs11_Device* pOther;
    TVorlexCryptoProvidersPkcs11_Session* pSession;
    TVorlexCryptoProviders_CertificateList* pList;
    TVorlex_Char16 aW[64];

    /* No token: an empty list. */
    pModule = LoadFake("fake-empty.txt", szCopy, sizeof(szCopy));
    CHECK(pModule != NULL);
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    CHECK(pDevices != NULL && VorlexCryptoProvidersPkcs11_DeviceList_GetCount(pDevices) == 0);
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pDevices) == NULL);
    /* No device is reported as not found, more than one as an unsupported operation; a caller can
       tell the two apart by the code. */
    CHECK_ERROR(eVorlex_Error_NotFound, "No device was found.");
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, 0) == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalArgument, NULL);
    Vorlex_Release(pDevices);
    CHECK(VorlexCryptoProvidersPkcs11_Module_Close(pModule));

    /* No session left, token removed: the engine's texts under their codes. */
    pModule = LoadFake("fake-busy.txt", szCopy, sizeof(szCopy));
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    Dirty();
    /* Exactly one device: the case in which GetSingle succeeds. */
    pDevice = VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pDevices);
    CHECK(pDevice != NULL);
    CHECK_OK();
    /* The sizes count the terminator: 9 characters give 10 and 10 give 11. The texts come back
       without any padding. */
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(pDevice, aW, 64) == 10 && EqualsW(aW, "Busy slot"));
    CHECK(VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDW(pDevice, aW, 64) == 11 && EqualsW(aW, "Busy maker"));
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, "1234") == NULL);
    CHECK_ERROR(eVorlex_Error_UnsupportedOperation, "Max session count reached.");
    Vorlex_Release(pDevice);
    Vorlex_Release(pDevices);
    CHECK(VorlexCryptoProvidersPkcs11_Module_Close(pModule));

    pModule = LoadFake("fake-absent.txt", szCopy, sizeof(szCopy));
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    pDevice = VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pDevices);
    /* No PIN is passed, so the error stems from opening the session and not from a login. */
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionW(pDevice, NULL) == NULL);
    CHECK_ERROR(eVorlex_Error_NotFound, "Token not present.");
    Vorlex_Release(pDevice);
    Vorlex_Release(pDevices);
    CHECK(VorlexCryptoProvidersPkcs11_Module_Close(pModule));

    /* Read-only sessions; a failed login closes the session it opened. */
    pModule = LoadFake("fake-pin.txt", szCopy, sizeof(szCopy));
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    pDevice = VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pDevices);
    CHECK(pDevice != NULL);
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, "0000") == NULL);
    CHECK_ERROR(eVorlex_Error_Password, "The specified password is incorrect.");
    /* The log is read straight after the failed login: one session opened and one closed, so
       nothing is left open on the token. */
    CHECK(FakeCalls(szCopy, "C_OpenSession", szLine, sizeof(szLine)) == 1);
    /* Flag 4 is the serial-session flag that PKCS#11 demands; the read-write flag, 2, is absent,
       so the session is read-only. */
    CHECK(strcmp(szLine, "C_OpenSession slot=7 flags=4 notify=null") == 0);
    CHECK(FakeCalls(szCopy, "C_CloseSession", NULL, 0) == 1);
    pSession = VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, "1234");
    CHECK(pSession != NULL);
    /* The count covers the failed attempt as well, hence 2. The blank at the end of the prefix
       keeps a longer number that starts with 4 from matching. */
    CHECK(FakeCalls(szCopy, "C_OpenSession slot=7 flags=4 ", NULL, 0) == 2);
    CHECK(FakeCalls(szCopy, "C_Login", NULL, 0) == 2);
    pList = VorlexCryptoProvidersPkcs11_Session_GetCertificates(pSession);
    CHECK(VorlexCryptoProviders_CertificateList_GetCount(pList) == 1);
    CheckCertificate(pList, "signer", "Vorlex Signer", "Vorlex Test CA", 1);
    Vorlex_Release(pList);
    /* The module's close ends the session too. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_Close(pModule));
    /* The first close came from the failed login, the second from the module's close, as the
       caller did not close pSession. Opened and closed sessions balance. */
    CHECK(FakeCalls(szCopy, "C_CloseSession", NULL, 0) == 2);
    Vorlex_Release(pSession);
    Vorlex_Release(pDevice);
    Vorlex_Release(pDevices);

    /* A device whose module handle went without being closed cannot open a session; its
     * list is invalid without the module. */
    CHECK(VorlexCryptoProvidersPkcs11_Module_LoadA(szCopy) == NULL);
    CHECK_ERROR(eVorlex_Error_Exists, "The module has been loaded already by this application.");
    /* The same script is needed again, but its library path is taken, so the script is copied
       under a new name and thereby gets a new library copy. */
    snprintf(szLine, sizeof(szLine), "cp '%s' '%s'", Path("fake-pin.txt"), Path("fake-orphan.txt"));
    CHECK(system(szLine) == 0);
    pModule = LoadFake("fake-orphan.txt", szCopy, sizeof(szCopy));
    CHECK(pModule != NULL);
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    pDevice = VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pDevices);
    CHECK(pDevice != NULL);
    /* The reference is released without a call of Module_Close, which is the point of this part.
       Device and list outlive the module's handle here and must refuse to work without it. */
    Vorlex_Release(pModule);
    CHECK(VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, "1234") == NULL);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device object must be valid.");
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetCount(pDevices) == 0);
    CHECK_ERROR(eVorlex_Error_IllegalState, "The device list object must be valid.");
    Vorlex_Release(pDevice);
    Vorlex_Release(pDevices);

    /* Two tokens: GetSingle refuses; devices of two slots are unequal. */
    pModule = LoadFake("fake-two.txt", szCopy, sizeof(szCopy));
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetCount(pDevices) == 2);
    CHECK(VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pDevices) == NULL);
    CHECK_ERROR(eVorlex_Error_UnsupportedOperation, "More than one device available.");
    pDevice = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, 0);
    pOther = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, 1);
    /* Both devices share the module, so the slot id alone makes the difference, in the equality as
       well as in the hash. */
    CHECK(!Vorlex_Equals(pDevice, pOther) && Vorlex_GetHashCode(pDevice) != Vorlex_GetHashCode(pOther));
    Vorlex_Release(pOther);
    /* Slot 0 is fetched a second time, so that two handles for the same device can be compared
       before and after the close. */
    pOther = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, 0);
    CHECK(Vorlex_Equals(pDevice, pOther) && Vorlex_GetHashCode(pDevice) == Vorlex_GetHashCode(pOther));
    /* Closing one through its module's close leaves them unequal (a closed device is
     * invalid). */
    CHECK(VorlexCryptoProvidersPkcs11_Module_Close(pModule));
    /* The same pair was equal just before. Validity comes before the comparison of module and
       slot, so two closed devices do not match. */
    CHECK(!Vorlex_Equals(pDevice, pOther));
    Vorlex_Release(pOther);
    Vorlex_Release(pDevice);
    Vorlex_Release(pDevices);
}

int main(int argc, char** argv)
{
    /* Prepares the fixtures, the environment and the time-stamp peer, runs the checks in a fixed
       order and cleans up. The exit status is 2 for a wrong call or an unusable directory, 1 for
       failed checks and 0 for success, unless the fixture step gives its own. */
    char command[2048];
    int nMade;
    if (argc < 4) {
        fprintf(stderr, "usage: %s <fixture script> <scripted PKCS#11 module> <tsp_peer.py>\n", argv[0]);
        return 2;
    }
    g_szFake = argv[2];
    g_szTsaPeer = argv[3];
    nMade = MakeFixtureDir("signprov", argv[1],
                           "the fixtures need /usr/bin/python3, openssl, softhsm2-util and pkcs11-tool");
    /* Whatever status the fixture step reports becomes the status of the program, before anything
       of the library is used. */
    if (nMade != 0)
        return nMade;
    /* Scripts that the fixtures contain are later run by their bare names, cms_of.py for one, so
       the working directory has to be theirs. */
    if (chdir(g_dir) != 0)
        return 2;
    /* SoftHSM finds its token through this configuration, so the variable must be set before
       CheckSoftHsm loads the module. */
    setenv("SOFTHSM2_CONF", Path("softhsm2.conf"), 1);
    StartTsa();
    Vorlex_Initialize();
    {
        /* The peer itself: CRC-32 of the null address. */
        const unsigned char aZeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        /* Tests the helper before any handle hash relies on it. A python that does not run yields
           0 and fails here, so a broken helper shows up apart from wrong hashes of the library. */
        CHECK(PythonCrc32(aZeros, 8) == (int)0x6522DF69u);
    }
    CheckProviderType();
    CheckArchives();
    CheckTimestampConfiguration();
    CheckTimestampUrl();
    CheckTwoStepConfigurations();
    CheckBuiltInSigning();
    CheckClose();
    /* Comes before the first module is loaded; it passes only handles that must be refused and so
       needs no token. */
    CheckCertificateHandles();
    CheckSoftHsm();
    CheckFake();
    /* The last use of the shared foreign handle; it goes before the library is shut down, and no
       check may follow. */
    Vorlex_Release(Foreign());
    Vorlex_Uninitialize();
    /* pclose waits for the peer to end, so no process is left behind. It comes after the last
       signing that needs a time-stamp. */
    if (g_pTsa)
        pclose(g_pTsa);
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The directory is removed only after a run without failures. Otherwise the signed documents
       and extracted files stay for inspection. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    return g_failures ? 1 : 0;
}
