/* The signer's actions and appearance creation as a C caller sees them, through
 * libVorlexSdk.so only: every action with valid, null, closed and foreign handles, the
 * output descriptor checks in their order and the release of the caller's descriptor; the
 * outputs judged by pdfsig (NSS database made by certutil and pk12util), mutool show,
 * pikepdf, sha256sum of the byte ranges cut by python, openssl cms -sign for the external
 * signature and openssl ts -reply behind the loopback time-stamp authority tsp_peer.py.
 * Usage: c_api_sign_actions_c_test pdfsign_fixtures.py tsp_peer.py */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "sign_c_testutil.h"

/* Path of the time-stamp authority script, copied from the second argument by main and read by
   CheckTimestamp. */
static char g_peer[768];

/* How many lines of the command's output contain the text. */
static int OutputCount(const char* szCommand, const char* szText)
{
    /* Counts lines, not occurrences: a line with two hits adds one. If the command cannot be
       started the result is -1, which equals none of the counts the checks expect. The command's
       exit status is not reported, so callers judge by the text alone. */
    FILE* p = popen(szCommand, "r");
    char line[4096];
    int n = 0;
    if (!p)
        return -1;
    while (fgets(line, sizeof(line), p)) {
        if (strstr(line, szText))
            ++n;
    }
    pclose(p);
    return n;
}

/* ------------------------------------------------------------------------------------------
 * Streams: memory streams whose release function is counted */

static int g_releases = 0;

/* Takes the place of the memory stream's own release function and frees nothing. The bytes
   therefore stay readable after the library has let go, and one descriptor can be handed to
   several calls in turn. The memory itself is given back by
   VorlexSys_MemoryStreamDescriptor_Close, which the tests call themselves. */
static void CountRelease(void* pHandle)
{
    (void)pHandle;
    ++g_releases;
}

/* A memory stream with the file's bytes (or empty), at position 0, its release counted. */
static void Memory(TVorlexSys_StreamDescriptor* pDesc, const char* szFile)
{
    VorlexSys_MemoryStreamDescriptor_Create(pDesc);
    if (szFile) {
        unsigned char* pData = NULL;
        size_t n = 0;
        if (ReadFile(szFile, &pData, &n)) {
            pDesc->pfWrite(pDesc->pHandle, pData, n);
            free(pData);
        }
    }
    /* Writing left the position behind the last byte, so without this a reader would start at the
       end. */
    pDesc->pfSeek(pDesc->pHandle, 0);
    pDesc->pfRelease = CountRelease;
}

/* Stores the text without its terminating zero, so a parser sees exactly the characters of the
   literal. */
static void MemoryText(TVorlexSys_StreamDescriptor* pDesc, const char* szText)
{
    VorlexSys_MemoryStreamDescriptor_Create(pDesc);
    pDesc->pfWrite(pDesc->pHandle, szText, strlen(szText));
    pDesc->pfSeek(pDesc->pHandle, 0);
    pDesc->pfRelease = CountRelease;
}

/* Writes the stream's bytes to the scratch file and gives its path. */
static const char* Save(TVorlexSys_StreamDescriptor* pDesc, const char* szName)
{
    const char* szPath = Path(szName);
    int64_t n = pDesc->pfGetLength(pDesc->pHandle);
    /* At least one byte is asked for, because malloc(0) may return NULL even when nothing went
       wrong. */
    unsigned char* pData = (unsigned char*)malloc(n > 0 ? (size_t)n : 1);
    FILE* f = fopen(szPath, "wb");
    pDesc->pfSeek(pDesc->pHandle, 0);
    /* The bytes are written only after a complete read. A short read leaves an empty file, which
       the peers then report as broken instead of judging half an output. */
    if (n > 0 && pDesc->pfRead(pDesc->pHandle, pData, (size_t)n) == (ptrdiff_t)n && f)
        fwrite(pData, 1, (size_t)n, f);
    if (f)
        fclose(f);
    free(pData);
    return szPath;
}

/* Leaves the caller with two things to close, in this order: the document first and then pDesc,
   from which the document reads. */
static TVorlexPdf_Document* Open(TVorlexSys_StreamDescriptor* pDesc, const char* szFile)
{
    Memory(pDesc, szFile);
    return VorlexPdf_Document_OpenA(pDesc, NULL);
}

/* Needs the NSS database that the fixtures put into the folder "nss". The result is a number of
   matching report lines, so a check can ask for exactly one or two valid signatures, or for none
   at all. */
static int PdfSigCount(const char* szFile, const char* szText)
{
    char command[2048];
    snprintf(command, sizeof(command), "pdfsig -nssdir 'sql:%s' '%s' 2>&1", Path("nss"), szFile);
    return OutputCount(command, szText);
}

/* A python expression over the pikepdf document "pdf", its printed value into pOut. */
static void Inspect(const char* szFile, const char* szExpression, char* pOut, size_t nOut)
{
    char command[4096];
    FILE* f = fopen(Path("sign_query.py"), "w");
    if (!f)
        return;
    /* field(name) takes element 0 of the matches, so a missing field raises an IndexError whose
       text reaches pOut through 2>&1 and fails the comparison. The second pair of parentheses in
       print makes an expression with commas print as a tuple, which is why some expected strings
       below start with "(". */
    fprintf(f,
            "import pikepdf\npdf = pikepdf.open('%s')\n"
            "fields = pdf.Root.AcroForm.Fields if '/AcroForm' in pdf.Root else []\n"
            "def field(name):\n    return [f for f in fields if str(f.get('/T', '')) == name][0]\n"
            "print((%s))\n",
            szFile, szExpression);
    fclose(f);
    snprintf(command, sizeof(command), "/usr/bin/python3 '%s' 2>&1", Path("sign_query.py"));
    Run(command, pOut, nOut);
}

/* ------------------------------------------------------------------------------------------
 * Set-up */

static TVorlexCryptoProvidersBuiltIn_Provider* g_pProvider;
/* Shared by the checks, which leave it unchanged. A check that has to alter a configuration, for a
   hash algorithm or an appearance, makes its own with KeyOf. */
static TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* g_pKey;

/* Closes the PKCS#12 stream as soon as the configuration exists, so signing later does not depend
   on that file. The caller releases the returned handle. */
static TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* KeyOf(TVorlexCryptoProvidersBuiltIn_Provider* pProvider)
{
    TVorlexSys_StreamDescriptor p12;
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pKey;
    VorlexSys_PathStreamDescriptor_CreateA(&p12, Path("signer.p12"), 1);
    pKey = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &p12, "secret");
    VorlexSys_PathStreamDescriptor_Close(&p12);
    return pKey;
}

/* The handle types are unrelated structs to the C compiler, so the cast is needed and checks
   nothing. Whether a handle has the right kind is found by the library at run time, which
   CheckArguments puts to the test with wrong casts. */
#define SIGCONF(p) ((TVorlexSign_SignatureConfiguration*)(p))

/* ------------------------------------------------------------------------------------------
 * Argument checks */

static ptrdiff_t NoWrite(void* pHandle, const void* pData, size_t nSize)
{
    (void)pHandle;
    (void)pData;
    (void)nSize;
    /* Reports failure for any write. The descriptor that carries it still has all its functions,
       so the argument checks pass and the error first arises when the signer writes its output. */
    return -1;
}

/* Finds the order of the checks by passing several bad arguments at once: the message that comes
   back tells which check ran first. The first call has five null arguments and must complain about
   the signer. Each later group makes the earlier arguments valid and moves on to the next check.
   The release counter tells whether a refused call had already taken the output descriptor. */
static void CheckArguments(void)
{
    TVorlexSys_StreamDescriptor in, out, noRead, noWrite, noSeek;
    TVorlexPdf_Document* pDocument = Open(&in, Path("plain.pdf"));
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    TVorlexSign_SignatureConfiguration* pKey = SIGCONF(g_pKey);
    TVorlexSign_TimestampConfiguration* pStamp =
        (TVorlexSign_TimestampConfiguration*)VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(g_pProvider);
    TVorlexGeomUnits_Size size = {100, 40};
    TVorlexSign_Appearance* pBox = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_SignatureFieldOptions* pField = VorlexSign_SignatureFieldOptions_New(pBox);
    TVorlexSign_MdpPermissionOptions* pPermissions = VorlexSign_MdpPermissionOptions_New(2);
    TVorlexSign_OutputOptions* pOptions = VorlexSign_OutputOptions_New();
    TVorlexPdf_OutputOptions* pPlainOptions = VorlexPdf_OutputOptions_New();
    TVorlexCryptoProviders_Provider* pProvider = (TVorlexCryptoProviders_Provider*)g_pProvider;
    TVorlexPdf_Document* pClosed;
    int nReleases;
    int nBefore;

    CHECK(pDocument && pSigner && pKey && pStamp && pField && pPermissions && pOptions && pPlainOptions);
    Memory(&out, NULL);
    /* The three variants are plain copies that share the handle of out and lack one function each.
       They are not closed themselves; closing out ends the stream for all of them. */
    noRead = out;
    noRead.pfRead = NULL;
    noWrite = out;
    noWrite.pfWrite = NULL;
    noSeek = out;
    noSeek.pfSeek = NULL;

    nBefore = g_releases;
    /* Check 1 wins over every other. */
    CHECK(VorlexSign_Signer_Sign(NULL, NULL, NULL, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    /* A live handle of another kind. It differs from null in that the library does find an object
       behind it and has to refuse it for its type. */
    CHECK(VorlexSign_Signer_Certify((TVorlexSign_Signer*)pDocument, pDocument, pKey, &out, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    /* An address that no library call returned, so the check must refuse it without relying on
       what lies there. */
    CHECK(VorlexSign_Signer_AddTimestamp((TVorlexSign_Signer*)(uintptr_t)4095, pDocument, pStamp, &out, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    CHECK(VorlexSign_Signer_AddSignatureField(NULL, pDocument, pField, &out, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    CHECK(VorlexSign_Signer_AddPreparedSignature(NULL, pDocument, pKey, &out, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    CHECK(VorlexSign_Signer_SignPreparedSignature(NULL, pDocument, pKey, &out) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    CHECK(VorlexSign_Signer_Process(NULL, pDocument, &out, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));

    /* Check 2: null, foreign and closed documents. */
    CHECK(VorlexSign_Signer_Sign(pSigner, NULL, NULL, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The document object must be valid."));
    /* The signer itself serves as the foreign document: valid as the first argument, refused as
       the second. */
    CHECK(VorlexSign_Signer_Process(pSigner, (TVorlexPdf_Document*)pSigner, &out, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The document object must be valid."));
    {
        TVorlexSys_StreamDescriptor closedIn;
        pClosed = Open(&closedIn, Path("plain.pdf"));
        /* Close gives up the reference from opening. The additional one keeps the handle in
           existence, so the next call meets a closed document and not a handle that is gone. */
        Vorlex_AddRef(pClosed);
        VorlexPdf_Document_Close(pClosed);
        CHECK(VorlexSign_Signer_AddSignatureField(pSigner, pClosed, pField, &out, NULL) == NULL &&
              Failed(eVorlex_Error_IllegalState, "The document object must be valid."));
        Vorlex_Release(pClosed);
        VorlexSys_MemoryStreamDescriptor_Close(&closedIn);
    }
    /* The closed document released its own stream. */
    nBefore = g_releases;

    /* Check 3 per action. */
    CHECK(VorlexSign_Signer_Sign(pSigner, pDocument, NULL, &out, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature configuration object must be valid."));
    /* Made by the same provider as pKey and still refused, as the check looks at the kind of
       configuration and not at where it comes from. */
    CHECK(VorlexSign_Signer_Certify(pSigner, pDocument, (TVorlexSign_SignatureConfiguration*)pStamp, &out, NULL,
                                    NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature configuration object must be valid."));
    CHECK(VorlexSign_Signer_AddPreparedSignature(pSigner, pDocument, (TVorlexSign_SignatureConfiguration*)pField, &out,
                                                 NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature configuration object must be valid."));
    /* The output is null as well, yet the configuration is reported: check 3 runs before check 4. */
    CHECK(VorlexSign_Signer_SignPreparedSignature(pSigner, pDocument, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature configuration object must be valid."));
    /* The reverse of the Certify call above: here a signature configuration is offered as a
       time-stamp configuration, and the message names the time-stamp kind. */
    CHECK(VorlexSign_Signer_AddTimestamp(pSigner, pDocument, (TVorlexSign_TimestampConfiguration*)pKey, &out, NULL) ==
              NULL &&
          Failed(eVorlex_Error_IllegalState, "The time-stamp configuration object must be valid."));
    CHECK(VorlexSign_Signer_AddSignatureField(pSigner, pDocument, NULL, &out, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature field options object must be valid."));

    /* Checks 4 to 7: not null, then read, write, seek. */
    CHECK(VorlexSign_Signer_Sign(pSigner, pDocument, pKey, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "Argument output stream must not be null."));
    CHECK(VorlexSign_Signer_Process(pSigner, pDocument, NULL, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "Argument output stream must not be null."));
    /* With both read and seek missing, the message about reading shows that read is checked before
       seek. The next statement restores seek, so the AddTimestamp call is refused for the missing
       read alone. */
    noRead.pfSeek = NULL;
    CHECK(VorlexSign_Signer_Certify(pSigner, pDocument, pKey, &noRead, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "Argument output stream must be a readable stream."));
    noRead.pfSeek = out.pfSeek;
    CHECK(VorlexSign_Signer_AddTimestamp(pSigner, pDocument, pStamp, &noRead, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "Argument output stream must be a readable stream."));
    /* The same trick for the next pair: write and seek are both missing, and write is reported. */
    noWrite.pfSeek = NULL;
    CHECK(VorlexSign_Signer_AddSignatureField(pSigner, pDocument, pField, &noWrite, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "Argument output stream must be a writeable stream."));
    /* Has read and write, so the call gets past those two checks and reaches the one for seek. */
    CHECK(VorlexSign_Signer_AddPreparedSignature(pSigner, pDocument, pKey, &noSeek, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "Argument output stream must be a seekable stream."));
    CHECK(VorlexSign_Signer_SignPreparedSignature(pSigner, pDocument, pKey, &noSeek) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "Argument output stream must be a seekable stream."));
    /* None of these took the descriptor. */
    CHECK(g_releases == nBefore);

    /* Checks 8 to 10, after the descriptor was taken: it is released at the end. */
    nReleases = g_releases;
    /* Two wrong handles in one call: signer options where permissions belong, and plain PDF
       options where signer options belong. The message about the permissions shows that they are
       checked first. */
    CHECK(VorlexSign_Signer_Certify(pSigner, pDocument, pKey, &out, (TVorlexSign_MdpPermissionOptions*)pOptions,
                                    (TVorlexSign_OutputOptions*)pPlainOptions) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The permission options object must be valid."));
    /* The relation between the option types goes one way. CheckSignAndCertify passes signer
       options where PDF output options are expected, but plain PDF output options are refused as
       signer options here. */
    CHECK(VorlexSign_Signer_Sign(pSigner, pDocument, pKey, &out, (TVorlexSign_OutputOptions*)pPlainOptions) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer output options object must be valid."));
    CHECK(VorlexSign_Signer_AddTimestamp(pSigner, pDocument, pStamp, &out, (TVorlexSign_OutputOptions*)pField) ==
              NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer output options object must be valid."));
    /* The options are valid this time, so the call reaches the last check, where a signature
       configuration is refused as a provider. */
    CHECK(VorlexSign_Signer_Process(pSigner, pDocument, &out, pOptions, (TVorlexCryptoProviders_Provider*)pKey) ==
              NULL &&
          Failed(eVorlex_Error_IllegalState, "The provider object must be valid."));
    /* Without output options the provider is not looked at. */
    CHECK(VorlexSign_Signer_Process(pSigner, pDocument, &out, (TVorlexSign_OutputOptions*)pPlainOptions, pProvider) ==
              NULL &&
          Failed(eVorlex_Error_IllegalState, "The signer output options object must be valid."));
    /* Five calls since nReleases was read, namely Certify, Sign, AddTimestamp and twice Process,
       and one release for each. */
    CHECK(g_releases == nReleases + 5);
    /* The refusals came before the first byte was written, although the descriptor had been taken
       by then. */
    CHECK(out.pfGetLength(out.pHandle) == 0);

    /* A failed write: the engine's failure, the descriptor released. */
    {
        TVorlexSys_StreamDescriptor broken = out;
        broken.pfWrite = NoWrite;
        nReleases = g_releases;
        /* Clears the error left by the refused calls, so that what Failed sees below was set by
           this Sign call. */
        Vorlex_SetLastErrorA(eVorlex_Error_Success, NULL);
        CHECK(VorlexSign_Signer_Sign(pSigner, pDocument, pKey, &broken, NULL) == NULL);
        CHECK(Failed(eVorlex_Error_IO, "Failed to write to stream."));
        /* The failure path releases the descriptor once, just as the refusals above do; a second
           release would make the difference 2. */
        CHECK(g_releases == nReleases + 1);
    }

    VorlexSys_MemoryStreamDescriptor_Close(&out);
    Vorlex_Release(pPlainOptions);
    Vorlex_Release(pOptions);
    Vorlex_Release(pPermissions);
    Vorlex_Release(pField);
    Vorlex_Release(pBox);
    Vorlex_Release(pStamp);
    Vorlex_Release(pSigner);
    /* The document goes before the stream it reads from. The other checks keep the same order. */
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&in);
}

/* A configuration whose provider was closed, and one whose provider handle is gone. */
static void CheckProviderGone(void)
{
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document* pDocument = Open(&in, Path("plain.pdf"));
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    /* A provider of its own, because closing the shared g_pProvider would make g_pKey unusable for
       the checks that follow. */
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pKey = KeyOf(pProvider);
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pStamp;

    Memory(&out, NULL);
    CHECK(pKey != NULL);
    /* The first way to lose a provider: it is closed while pKey is still held. The configuration
       handle exists and has the right type, but Sign has to refuse it with the same message as a
       null one. */
    CHECK(VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pProvider) == 1);
    CHECK(VorlexSign_Signer_Sign(pSigner, pDocument, SIGCONF(pKey), &out, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature configuration object must be valid."));
    Vorlex_Release(pKey);

    pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    pKey = KeyOf(pProvider);
    pStamp = VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(pProvider);
    /* The second way: the provider is released without being closed first. Both configurations
       made from it outlive it and are refused, each with the message for its own kind. */
    Vorlex_Release(pProvider);
    CHECK(VorlexSign_Signer_AddPreparedSignature(pSigner, pDocument, SIGCONF(pKey), &out, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature configuration object must be valid."));
    CHECK(VorlexSign_Signer_AddTimestamp(pSigner, pDocument, (TVorlexSign_TimestampConfiguration*)pStamp, &out, NULL) ==
              NULL &&
          Failed(eVorlex_Error_IllegalState, "The time-stamp configuration object must be valid."));
    /* Covers both ways at once, since the refused calls shared this stream and none left a byte in
       it. */
    CHECK(out.pfGetLength(out.pHandle) == 0);
    Vorlex_Release(pStamp);
    Vorlex_Release(pKey);

    VorlexSys_MemoryStreamDescriptor_Close(&out);
    Vorlex_Release(pSigner);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&in);
}

/* ------------------------------------------------------------------------------------------
 * Actions judged by the peers */

static int g_warningsA = 0;
/* The two counters serve a second purpose: their addresses are the contexts the handlers are
   registered with. With one counter per character width, a narrow handler called twice cannot pass
   for one call of each. */
static int g_warningsW = 0;

/* The context must be the very pointer given at registration, which shows that the library hands
   it through unchanged. The counter is raised even after a failed CHECK, so a wrong argument and a
   wrong number of calls are reported separately. */
static void OnWarningA(void* pContext, const char* szMessage, TVorlexSign_WarningCategory iCategory,
                       const char* szContext)
{
    (void)szContext;
    CHECK(pContext == &g_warningsA && szMessage && iCategory == 2);
    ++g_warningsA;
}

/* The wide twin of OnWarningA, with its own context, so that a mix-up of the two registrations
   would fail the pointer comparison. */
static void OnWarningW(void* pContext, const TVorlex_Char16* szMessage, TVorlexSign_WarningCategory iCategory,
                       const TVorlex_Char16* szContext)
{
    (void)szContext;
    CHECK(pContext == &g_warningsW && szMessage && iCategory == 2);
    ++g_warningsW;
}

/* Signs the same open pDocument several times, each time into a new stream, which works only if
   signing leaves the input as it was. The one exception is the second signature, whose input is
   the saved result of the first. The signer and pOptions are shared by the steps, so their order
   matters: the encryption set for the second signature is used again for the encrypted output. */
static void CheckSignAndCertify(void)
{
    TVorlexSys_StreamDescriptor in, out, out2;
    TVorlexPdf_Document* pDocument = Open(&in, Path("plain.pdf"));
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    TVorlexPdf_Document* pSigned;
    TVorlexPdf_Document* pTwice;
    TVorlexSign_OutputOptions* pOptions = VorlexSign_OutputOptions_New();
    TVorlexPdf_Encryption* pEncryption = VorlexPdf_Encryption_NewA("user", "owner", eVorlexPdf_Permission_All);
    char sz[512];
    const char* szFile;
    int nReleases;

    /* A plain signature; the input can be signed again. */
    Memory(&out, NULL);
    nReleases = g_releases;
    /* Plants an error beforehand. The check after the call then shows that a successful Sign
       resets the last error, not merely that none was set. */
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, "before");
    pSigned = VorlexSign_Signer_Sign(pSigner, pDocument, SIGCONF(g_pKey), &out, NULL);
    CHECK(pSigned != NULL && Failed(eVorlex_Error_Success, NULL));
    CHECK(VorlexPdf_Document_GetType(pSigned) == eVorlexPdf_DocumentType_Document);
    /* The page count of plain.pdf, read through the returned handle: the result can be used as a
       document without opening the output again. */
    CHECK(VorlexPdf_Document_GetPageCount(pSigned) == 2);
    szFile = Save(&out, "out-signed.pdf");
    CHECK(PdfSigCount(szFile, "Signature Validation: Signature is Valid.") == 1);
    CHECK(PdfSigCount(szFile, "Certificate Validation: Certificate is Trusted.") == 1);
    CHECK(PdfSigCount(szFile, "Total document signed") == 1);
    /* The output descriptor goes with the returned document. */
    CHECK(g_releases == nReleases);
    /* The returned document owned the output descriptor until now, so the one release falls into
       this call. Were it released earlier, the document could not go on reading its bytes. */
    VorlexPdf_Document_Close(pSigned);
    CHECK(g_releases == nReleases + 1);

    /* The signed output signed again, with encryption asked for: kept unencrypted, one
     * warning to each handler, both signatures valid. */
    VorlexSign_Signer_AddWarningHandlerA(pSigner, &g_warningsA, OnWarningA);
    /* Both kinds of handler sit on one signer, and one signing has to reach each of them once. */
    VorlexSign_Signer_AddWarningHandlerW(pSigner, &g_warningsW, OnWarningW);
    /* Stays set in pOptions for the rest of the function. For the signed input just below it has
       no effect besides the warning, while the unsigned input further down is encrypted with it. */
    CHECK(VorlexPdf_OutputOptions_SetEncryption((TVorlexPdf_OutputOptions*)pOptions, pEncryption) == 1);
    {
        TVorlexSys_StreamDescriptor signedIn;
        /* Reads the saved file through a stream of its own, so the second signature starts from
           the bytes that pdfsig has just judged. */
        TVorlexPdf_Document* pSignedIn = Open(&signedIn, szFile);
        Memory(&out2, NULL);
        pTwice = VorlexSign_Signer_Sign(pSigner, pSignedIn, SIGCONF(g_pKey), &out2, pOptions);
        CHECK(pTwice != NULL && Failed(eVorlex_Error_Success, NULL));
        CHECK(g_warningsA == 1 && g_warningsW == 1);
        szFile = Save(&out2, "signed-twice.pdf");
        /* Both signatures can be valid only if the first one's bytes were kept and the second was
           appended. Encrypting would have rewritten those bytes and broken the first signature,
           which is why the option gives way here. */
        CHECK(PdfSigCount(szFile, "Signature Validation: Signature is Valid.") == 2);
        /* File names without a folder work in these commands because main has made the fixture
           folder the working directory. */
        Run("qpdf --show-encryption signed-twice.pdf 2>&1", sz, sizeof(sz));
        CHECK(strcmp(sz, "File is not encrypted") == 0);
        VorlexPdf_Document_Close(pTwice);
        VorlexPdf_Document_Close(pSignedIn);
        VorlexSys_MemoryStreamDescriptor_Close(&signedIn);
        VorlexSys_MemoryStreamDescriptor_Close(&out2);
    }
    /* Removal names the same context and function as the registration did. From here on the signer
       has no handlers, so later steps cannot change the counters. */
    VorlexSign_Signer_RemoveWarningHandlerA(pSigner, &g_warningsA, OnWarningA);
    VorlexSign_Signer_RemoveWarningHandlerW(pSigner, &g_warningsW, OnWarningW);

    /* An unsigned input with the encryption: the output opens with the user password. */
    {
        TVorlexSys_StreamDescriptor encrypted;
        Memory(&encrypted, NULL);
        pSigned = VorlexSign_Signer_Sign(pSigner, pDocument, SIGCONF(g_pKey), &encrypted, pOptions);
        CHECK(pSigned != NULL && Failed(eVorlex_Error_Success, NULL));
        szFile = Save(&encrypted, "signed-encrypted.pdf");
        /* The pair of checks belongs together: the first shows that the password fits, the second
           that the file cannot be read without one. */
        CHECK(Run("qpdf --check --password=user signed-encrypted.pdf >/dev/null 2>&1", NULL, 0) == 0);
        CHECK(Run("qpdf --check signed-encrypted.pdf >/dev/null 2>&1", NULL, 0) != 0);
        VorlexPdf_Document_Close(pSigned);
        VorlexSys_MemoryStreamDescriptor_Close(&encrypted);
    }

    /* Certification: Perms in the catalog, P 1 without permission options, 2 with them. */
    {
        TVorlexSign_MdpPermissionOptions* pPermissions = VorlexSign_MdpPermissionOptions_New(2);
        TVorlexSys_StreamDescriptor certified, certified2;
        TVorlexPdf_Document* pCertified;
        char command[1024];
        Memory(&certified, NULL);
        pCertified = VorlexSign_Signer_Certify(pSigner, pDocument, SIGCONF(g_pKey), &certified, NULL, NULL);
        CHECK(pCertified != NULL && Failed(eVorlex_Error_Success, NULL));
        szFile = Save(&certified, "certified.pdf");
        /* The DocMDP entry in the catalog's Perms is what sets a certification apart from an
           ordinary signature. */
        snprintf(command, sizeof(command), "mutool show '%s' trailer/Root/Perms 2>&1", szFile);
        CHECK(OutputCount(command, "/DocMDP") == 1);
        /* P is the permission level of the certification. In the PDF standard 1 allows no changes,
           and 2 allows filling in forms and signing. */
        Inspect(szFile, "int(pdf.Root.Perms.DocMDP.Reference[0].TransformParams.P)", sz, sizeof(sz));
        CHECK(strcmp(sz, "1") == 0);
        CHECK(PdfSigCount(szFile, "Signature Validation: Signature is Valid.") == 1);
        VorlexPdf_Document_Close(pCertified);
        VorlexSys_MemoryStreamDescriptor_Close(&certified);

        Memory(&certified2, NULL);
        /* The same input certified again, now with the options made for level 2, so the value read
           back below can come only from them. */
        pCertified = VorlexSign_Signer_Certify(pSigner, pDocument, SIGCONF(g_pKey), &certified2, pPermissions, NULL);
        CHECK(pCertified != NULL);
        szFile = Save(&certified2, "certified-2.pdf");
        Inspect(szFile, "int(pdf.Root.Perms.DocMDP.Reference[0].TransformParams.P)", sz, sizeof(sz));
        CHECK(strcmp(sz, "2") == 0);
        VorlexPdf_Document_Close(pCertified);
        VorlexSys_MemoryStreamDescriptor_Close(&certified2);
        Vorlex_Release(pPermissions);
    }

    /* A hash algorithm the engine does not know names no digest: the signature fails with
     * code 3 and the engine's text. */
    {
        /* A configuration of its own, so the odd algorithm does not stick to the shared g_pKey. */
        TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pOdd = KeyOf(g_pProvider);
        TVorlexSys_StreamDescriptor odd;
        /* The setter takes the value and reports success. The failure first appears when Sign
           needs the digest, after the argument checks, hence a different kind of message than in
           CheckArguments. */
        CHECK(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(pOdd, 42) == 1);
        Memory(&odd, NULL);
        CHECK(VorlexSign_Signer_Sign(pSigner, pDocument, SIGCONF(pOdd), &odd, NULL) == NULL &&
              Failed(eVorlex_Error_IllegalArgument, "Hash object must not be null."));
        VorlexSys_MemoryStreamDescriptor_Close(&odd);
        Vorlex_Release(pOdd);
    }

    /* The input was only read through a duplicate: still usable. */
    CHECK(VorlexPdf_Document_GetPageCount(pDocument) == 2);

    Vorlex_Release(pEncryption);
    Vorlex_Release(pOptions);
    /* Kept until the end although its document was closed long ago; the steps in between used
       streams of their own. */
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    Vorlex_Release(pSigner);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&in);
}

/* An empty field, then Process: with removal of unsigned signature fields they go, and
 * validation information for the latest signature lands in the DSS. */
static void CheckFieldAndProcess(void)
{
    TVorlexSys_StreamDescriptor in, out, out2, out3;
    /* The form arrives with the unsigned signature field Sig1 and the text field Text1, as the
       expected lists below show. The check adds a third field and then sees which of them Process
       keeps. */
    TVorlexPdf_Document* pDocument = Open(&in, Path("form.pdf"));
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    TVorlexGeomUnits_Size size = {120, 40};
    TVorlexSign_Appearance* pBox = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_SignatureFieldOptions* pField = VorlexSign_SignatureFieldOptions_New(pBox);
    TVorlexSign_OutputOptions* pOptions = VorlexSign_OutputOptions_New();
    TVorlexPdf_Document* pWithField;
    TVorlexPdf_Document* pProcessed;
    char sz[512];
    const char* szFile;

    /* A fixed name lets the queries find the new field, and lets the second attempt below collide
       with it. */
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameA(pField, "Later") == 1);
    Memory(&out, NULL);
    pWithField = VorlexSign_Signer_AddSignatureField(pSigner, pDocument, pField, &out, NULL);
    CHECK(pWithField != NULL && Failed(eVorlex_Error_Success, NULL));
    CHECK(VorlexPdf_Document_GetType(pWithField) == eVorlexPdf_DocumentType_Document);
    szFile = Save(&out, "with-field.pdf");
    /* The three expressions print as one tuple. No /V means that the field has no signature yet,
       and sorting makes the result independent of the order in the Fields array. */
    Inspect(szFile, "sorted(str(f.T) for f in fields), '/V' in field('Later'), str(field('Later').FT)", sz, sizeof(sz));
    CHECK(strcmp(sz, "(['Later', 'Sig1', 'Text1'], False, '/Sig')") == 0);
    /* The same name again: the engine refuses it, code 3. */
    {
        TVorlexSys_StreamDescriptor again;
        Memory(&again, NULL);
        /* The input is the document that already has the field; pDocument itself was not changed
           and would accept the name again. */
        CHECK(VorlexSign_Signer_AddSignatureField(pSigner, pWithField, pField, &again, NULL) == NULL &&
              Failed(eVorlex_Error_IllegalArgument, "The signature field name 'Later' exists already."));
        VorlexSys_MemoryStreamDescriptor_Close(&again);
    }

    /* Process without options leaves the fields; with removal 3 the unsigned ones go. */
    Memory(&out2, NULL);
    /* The provider alone asks for nothing: without options the document comes out with its three
       fields. */
    pProcessed =
        VorlexSign_Signer_Process(pSigner, pWithField, &out2, NULL, (TVorlexCryptoProviders_Provider*)g_pProvider);
    CHECK(pProcessed != NULL && Failed(eVorlex_Error_Success, NULL));
    szFile = Save(&out2, "processed.pdf");
    Inspect(szFile, "sorted(str(f.T) for f in fields)", sz, sizeof(sz));
    CHECK(strcmp(sz, "['Later', 'Sig1', 'Text1']") == 0);
    VorlexPdf_Document_Close(pProcessed);

    CHECK(VorlexSign_OutputOptions_SetRemoveSignatures(pOptions, 3) == 1);
    Memory(&out3, NULL);
    /* Starts from pWithField again, so both Sig1 and Later are there to be removed and the text
       field has to survive. Removing fields needs no provider, hence the null. */
    pProcessed = VorlexSign_Signer_Process(pSigner, pWithField, &out3, pOptions, NULL);
    CHECK(pProcessed != NULL && Failed(eVorlex_Error_Success, NULL));
    szFile = Save(&out3, "processed-removed.pdf");
    Inspect(szFile, "sorted(str(f.T) for f in fields)", sz, sizeof(sz));
    CHECK(strcmp(sz, "['Text1']") == 0);
    /* Asks pdfsig as well, which lists signature fields without help from pikepdf, and finds none. */
    CHECK(PdfSigCount(szFile, "Signature Field Name") == 0);
    VorlexPdf_Document_Close(pProcessed);
    VorlexSys_MemoryStreamDescriptor_Close(&out3);

    /* Process of a signed document with validation information for the latest signature:
     * the test CA names no revocation sources, so nothing is fetched; the signed input is
     * kept byte for byte and its signature stays valid. */
    {
        TVorlexSys_StreamDescriptor signedIn, vi;
        /* Comes signed from the fixtures and is opened separately, as pWithField has only empty
           signature fields. */
        TVorlexPdf_Document* pSignedIn = Open(&signedIn, Path("signed.pdf"));
        TVorlexSign_OutputOptions* pVi = VorlexSign_OutputOptions_New();
        char command[2048];
        CHECK(VorlexSign_OutputOptions_SetAddValidationInformation(pVi, 2) == 1);
        Memory(&vi, NULL);
        pProcessed =
            VorlexSign_Signer_Process(pSigner, pSignedIn, &vi, pVi, (TVorlexCryptoProviders_Provider*)g_pProvider);
        CHECK(pProcessed != NULL && Failed(eVorlex_Error_Success, NULL));
        szFile = Save(&vi, "processed-vi.pdf");
        /* The output may be longer than the input, so cmp looks at just as many bytes as
           signed.pdf has. "same" is printed only if they all match. The doubled percent sign
           leaves a single one for stat after snprintf. */
        snprintf(command, sizeof(command), "cmp -n $(stat -c %%s signed.pdf) signed.pdf '%s' && echo same", szFile);
        Run(command, sz, sizeof(sz));
        CHECK(strcmp(sz, "same") == 0);
        CHECK(PdfSigCount(szFile, "Signature Validation: Signature is Valid.") == 1);
        VorlexPdf_Document_Close(pProcessed);
        VorlexSys_MemoryStreamDescriptor_Close(&vi);
        Vorlex_Release(pVi);
        VorlexPdf_Document_Close(pSignedIn);
        VorlexSys_MemoryStreamDescriptor_Close(&signedIn);
    }

    VorlexSys_MemoryStreamDescriptor_Close(&out2);
    /* pWithField has read from out through all the steps above, so out can be closed only after
       it. */
    VorlexPdf_Document_Close(pWithField);
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    Vorlex_Release(pOptions);
    Vorlex_Release(pField);
    Vorlex_Release(pBox);
    Vorlex_Release(pSigner);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&in);
}

/* AddPreparedSignature, GetHash against sha256sum of the cut ranges, openssl cms -sign,
 * ReadExternalSignature, SignPreparedSignature: pdfsig valid. */
static void CheckExternalFlow(void)
{
    TVorlexSys_StreamDescriptor in, prepared, completed;
    TVorlexPdf_Document* pDocument = Open(&in, Path("plain.pdf"));
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    TVorlexSign_SignatureConfiguration* pPrepared =
        VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(g_pProvider, 8192, "adbe.pkcs7.detached", "Ext");
    TVorlexSign_SignatureConfiguration* pExternal = NULL;
    TVorlexSign_PreparedDocument* pPreparedDocument;
    TVorlexPdf_Document* pCompleted;
    unsigned char hash[32];
    char hex[65], sz[512], command[2048];
    unsigned char* pSignature = NULL;
    size_t nSignature = 0;
    const char* szFile;
    int i;

    CHECK(pPrepared != NULL);
    /* A null name clears the configured one, and the engine picks the name itself. In this
       document that gives Signature1, the name used by the queries below. */
    CHECK(VorlexSign_SignatureConfiguration_SetFieldNameA(pPrepared, NULL) == 1);
    Memory(&prepared, NULL);
    pPreparedDocument = VorlexSign_Signer_AddPreparedSignature(pSigner, pDocument, pPrepared, &prepared, NULL);
    CHECK(pPreparedDocument != NULL && Failed(eVorlex_Error_Success, NULL));
    /* The steps below all build on the prepared document, so there is nothing to go on with; the
       CHECK above has counted the failure. */
    if (!pPreparedDocument)
        return;
    CHECK(VorlexPdf_Document_GetType((TVorlexPdf_Document*)pPreparedDocument) ==
          eVorlexPdf_DocumentType_PreparedDocument);
    szFile = Save(&prepared, "prepared.pdf");
    /* The set of distinct byte values in Contents is {0}, so the place for the signature is
       reserved and still blank. The sub-filter is the one named when the configuration was
       created. */
    Inspect(szFile, "set(bytes(field('Signature1').V.Contents)) == {0}, str(field('Signature1').V.SubFilter)", sz,
            sizeof(sz));
    CHECK(strcmp(sz, "(True, '/adbe.pkcs7.detached')") == 0);

    /* The hash equals sha256sum of the byte ranges python cuts out. */
    CHECK(VorlexSign_PreparedDocument_GetHash(pPreparedDocument, eVorlexCrypto_HashAlgorithm_Sha256, hash,
                                              sizeof(hash)) == 32);
    /* Two digits and a terminator per byte, each terminator overwritten by the next pair. The byte
       0x0a gives "0a", and the last one, i = 31, fills hex[62] to hex[64], the end of the array. */
    for (i = 0; i < 32; ++i)
        snprintf(hex + 2 * i, 3, "%02x", hash[i]);
    {
        FILE* f = fopen(Path("cut.py"), "w");
        if (f) {
            /* ByteRange holds two pairs of offset and length, and the gap between them is the
               Contents string, which cannot cover itself. With [0 1000 5000 300] the script joins
               bytes 0 to 999 and 5000 to 5299. */
            fprintf(f, "import pikepdf\npdf = pikepdf.open('prepared.pdf')\n"
                       "sig = [f for f in pdf.Root.AcroForm.Fields if str(f.get('/T','')) == 'Signature1'][0].V\n"
                       "r = [int(x) for x in sig.ByteRange]\ndata = open('prepared.pdf', 'rb').read()\n"
                       "open('ranges.bin', 'wb').write(data[r[0]:r[0]+r[1]] + data[r[2]:r[2]+r[3]])\n");
            fclose(f);
        }
    }
    CHECK(Run("/usr/bin/python3 cut.py 2>&1", NULL, 0) == 0);
    /* sha256sum prints the digest and the file name; cut keeps the digest, in the same lower-case
       hex as the string built above. */
    Run("sha256sum ranges.bin | cut -d' ' -f1", sz, sizeof(sz));
    CHECK(strcmp(sz, hex) == 0);

    /* openssl signs the ranges outside the library. */
    snprintf(command, sizeof(command),
             "openssl cms -sign -binary -outform DER -md sha256 -nosmimecap -in ranges.bin -signer signer.crt "
             "-inkey signer.key -certfile ca.crt -out external.der 2>&1");
    /* The command has no -nodetach, so openssl leaves the content out of the CMS, as the detached
       sub-filter requires. With -binary it signs the bytes as they are, without translating line
       ends, which would change the digest. */
    CHECK(Run(command, NULL, 0) == 0);
    /* Allocates the buffer that is freed at the end of this function. */
    CHECK(ReadFile(Path("external.der"), &pSignature, &nSignature));
    /* Wraps the finished CMS in a configuration, so it can be passed where a signing key would
       otherwise stand. No private key reaches the library in this flow. */
    pExternal = VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(g_pProvider, pSignature, nSignature);
    CHECK(pExternal != NULL);

    Memory(&completed, NULL);
    /* Takes the prepared document itself, not the saved copy. The CMS fits only these byte ranges;
       signing the input anew would produce others. */
    pCompleted = VorlexSign_Signer_SignPreparedSignature(pSigner, (TVorlexPdf_Document*)pPreparedDocument, pExternal,
                                                         &completed);
    CHECK(pCompleted != NULL && Failed(eVorlex_Error_Success, NULL));
    /* The type stays that of a prepared document even after completion, so it does not tell
       whether a signature is still awaited. The two failing calls below do. */
    CHECK(VorlexPdf_Document_GetType(pCompleted) == eVorlexPdf_DocumentType_PreparedDocument);
    szFile = Save(&completed, "completed.pdf");
    CHECK(PdfSigCount(szFile, "Signature Validation: Signature is Valid.") == 1);
    CHECK(PdfSigCount(szFile, "Total document signed") == 1);
    /* The name comes from the certificate given to openssl, so the signature in the file is the
       external one. */
    CHECK(PdfSigCount(szFile, "Signer Certificate Common Name: Vorlex Signer") == 1);
    /* The completed document is a prepared document no more: nothing left to hash. */
    CHECK(VorlexSign_PreparedDocument_GetHash((TVorlexSign_PreparedDocument*)pCompleted, 4, hash, sizeof(hash)) ==
              (size_t)-1 &&
          Failed(eVorlex_Error_NotFound, NULL));
    /* Signing a document without prepared signature: the engine's code 5. */
    {
        TVorlexSys_StreamDescriptor again;
        Memory(&again, NULL);
        /* The configuration is valid and was accepted a moment ago, so the refusal comes from
           searching the document, not from the argument checks. */
        CHECK(VorlexSign_Signer_SignPreparedSignature(pSigner, pCompleted, pExternal, &again) == NULL &&
              Failed(eVorlex_Error_NotFound, "Unable to find prepared signature."));
        VorlexSys_MemoryStreamDescriptor_Close(&again);
    }

    free(pSignature);
    VorlexPdf_Document_Close(pCompleted);
    VorlexSys_MemoryStreamDescriptor_Close(&completed);
    /* The prepared document stays open until the completed one is closed, and each of them is
       closed before its own stream. */
    VorlexPdf_Document_Close((TVorlexPdf_Document*)pPreparedDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&prepared);
    Vorlex_Release(pExternal);
    Vorlex_Release(pPrepared);
    Vorlex_Release(pSigner);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&in);
}

/* A document time-stamp from openssl ts -reply behind tsp_peer.py. */
static void CheckTimestamp(void)
{
    char command[2048], sz[512];
    FILE* pServer;
    int nPort;
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document* pDocument;
    TVorlexSign_Signer* pSigner;
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider;
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pStamp;
    TVorlexPdf_Document* pStamped;
    const char* szFile;

    /* Starts the authority as a child process and gives both the pipe to it and the port it
       listens on. The pipe stays open for the whole check and is closed as the last step. */
    nPort = StartTsaPeer(g_peer, &pServer);
    if (!pServer) {
        fprintf(stderr, "time-stamp authority not made\n");
        /* Counted as a failure and not as a skip, so a set-up that cannot start the authority does
           not pass unnoticed. */
        ++g_failures;
        return;
    }
    CHECK(nPort != 0);

    /* A provider of its own keeps the time-stamp address out of the shared g_pProvider. The
       address is set before CreateTimestamp is called. */
    pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    snprintf(sz, sizeof(sz), "http://127.0.0.1:%d/tsa", nPort);
    CHECK(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(pProvider, sz) == 1);
    pStamp = VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(pProvider);
    /* The input has a signature already, so the check also shows that adding a time-stamp leaves
       an earlier signature intact. */
    pDocument = Open(&in, Path("signed.pdf"));
    pSigner = VorlexSign_Signer_New();
    Memory(&out, NULL);
    pStamped =
        VorlexSign_Signer_AddTimestamp(pSigner, pDocument, (TVorlexSign_TimestampConfiguration*)pStamp, &out, NULL);
    CHECK(pStamped != NULL && Failed(eVorlex_Error_Success, NULL));
    szFile = Save(&out, "stamped.pdf");
    /* pdfsig: the earlier signature still valid, the time-stamp over the whole file. */
    CHECK(PdfSigCount(szFile, "Signature Validation: Signature is Valid.") == 1);
    CHECK(PdfSigCount(szFile, "Signature Field Name: Signature1") == 1);
    CHECK(PdfSigCount(szFile, "Total document signed") == 1);
    /* Signature1 is the field made by AddTimestamp: its value is a document time-stamp with an RFC
       3161 token, not an ordinary signature. */
    Inspect(szFile, "str(field('Signature1').V.Type), str(field('Signature1').V.SubFilter)", sz, sizeof(sz));
    CHECK(strcmp(sz, "('/DocTimeStamp', '/ETSI.RFC3161')") == 0);
    /* openssl ts checks the token over the signed bytes. */
    {
        FILE* f = fopen(Path("cut-stamp.py"), "w");
        if (f) {
            /* Cuts the ranges as in CheckExternalFlow and also writes the raw Contents as the
               token. Padding behind the token does no harm, because DER states its own length and
               a reader stops there. */
            fprintf(f, "import pikepdf\npdf = pikepdf.open('stamped.pdf')\n"
                       "sig = [f for f in pdf.Root.AcroForm.Fields if str(f.get('/T','')) == 'Signature1'][0].V\n"
                       "r = [int(x) for x in sig.ByteRange]\ndata = open('stamped.pdf', 'rb').read()\n"
                       "open('stamp-ranges.bin', 'wb').write(data[r[0]:r[0]+r[1]] + data[r[2]:r[2]+r[3]])\n"
                       "open('stamp-token.der', 'wb').write(bytes(sig.Contents))\n");
            fclose(f);
        }
    }
    CHECK(Run("/usr/bin/python3 cut-stamp.py 2>&1", NULL, 0) == 0);
    snprintf(command, sizeof(command),
             "openssl ts -verify -data stamp-ranges.bin -in stamp-token.der -token_in -CAfile 'tsa/root.pem' "
             "-untrusted 'tsa/tsa.pem' 2>&1");
    /* With -data openssl hashes the cut ranges itself and compares the result with the digest in
       the token, so the check does not depend on the library's hashing. -token_in tells it to
       expect a bare token and not a whole response. The text is searched because OutputCount drops
       the exit status. */
    CHECK(OutputCount(command, "Verification: OK") == 1);

    VorlexPdf_Document_Close(pStamped);
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    Vorlex_Release(pSigner);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&in);
    Vorlex_Release(pStamp);
    Vorlex_Release(pProvider);
    if (pServer)
        pclose(pServer);
}

/* ------------------------------------------------------------------------------------------
 * Appearances from descriptions */

static void CheckAppearances(void)
{
    /* The same content in both notations, so the loop below can put the two parsers through
       identical checks: XML in the first round, JSON in the second. */
    const char* szXml = "<content size=\"200pt 60pt\"><text font-size=\"9\">Signed</text></content>";
    const char* szJson = "{\"size\": \"200pt 60pt\", \"content\": [{\"font-size\": \"9\", \"text\": [\"Signed\"]}]}";
    TVorlexSys_StreamDescriptor desc;
    TVorlexSign_Appearance* pAppearance;
    int nReleases;
    int bJson;

    for (bJson = 0; bJson < 2; ++bJson) {
        /* Read and seek needed, write not; the descriptor is released when the call ends. */
        MemoryText(&desc, bJson ? szJson : szXml);
        desc.pfWrite = NULL;
        /* Moves off the start on purpose. Read from byte 5, the XML would begin with "ent size="
           and the JSON with the tail of its first key, so parsing succeeds only if the function
           goes back to the start itself. */
        desc.pfSeek(desc.pHandle, 5);
        nReleases = g_releases;
        Vorlex_SetLastErrorA(eVorlex_Error_Retry, "before");
        pAppearance = bJson ? VorlexSign_Appearance_CreateFromJson(&desc) : VorlexSign_Appearance_CreateFromXml(&desc);
        CHECK(pAppearance != NULL && Failed(eVorlex_Error_Success, NULL));
        /* Unlike a signer's output, which is held until the returned document closes, the
           description is read completely and released within the call. */
        CHECK(g_releases == nReleases + 1);
        /* The handle still answers after its source stream was released, so the appearance stands
           on its own. */
        CHECK(Vorlex_Equals(pAppearance, pAppearance) == 1);
        Vorlex_Release(pAppearance);
        VorlexSys_MemoryStreamDescriptor_Close(&desc);

        /* Checks in order: null, read, seek; none takes the descriptor. */
        CHECK((bJson ? VorlexSign_Appearance_CreateFromJson(NULL) : VorlexSign_Appearance_CreateFromXml(NULL)) ==
                  NULL &&
              Failed(eVorlex_Error_IllegalArgument, "Argument stream must not be null."));
        MemoryText(&desc, bJson ? szJson : szXml);
        /* Read and seek are both missing, and the message about reading shows which is checked
           first. The third descriptor below lacks seek alone. */
        desc.pfRead = NULL;
        desc.pfSeek = NULL;
        CHECK((bJson ? VorlexSign_Appearance_CreateFromJson(&desc) : VorlexSign_Appearance_CreateFromXml(&desc)) ==
                  NULL &&
              Failed(eVorlex_Error_IllegalArgument, "Argument stream must be a readable stream."));
        VorlexSys_MemoryStreamDescriptor_Close(&desc);
        MemoryText(&desc, bJson ? szJson : szXml);
        desc.pfSeek = NULL;
        nReleases = g_releases;
        CHECK((bJson ? VorlexSign_Appearance_CreateFromJson(&desc) : VorlexSign_Appearance_CreateFromXml(&desc)) ==
                  NULL &&
              Failed(eVorlex_Error_IllegalArgument, "Argument stream must be a seekable stream."));
        CHECK(g_releases == nReleases);
        VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }

    /* Parser failures keep their codes. */
    MemoryText(&desc, "[1, 2]");
    /* Well-formed JSON, but with an array where the description needs an object at the top. The
       line break at the end belongs to the expected message. */
    CHECK(VorlexSign_Appearance_CreateFromJson(&desc) == NULL &&
          Failed(eVorlex_Error_Corrupt, "The file is not a valid json file.\n"));
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    MemoryText(&desc, "<content size=\"200pt 60pt\"><text");
    /* The text breaks off inside a tag, so this fails in the XML parser before any value is looked
       at. */
    CHECK(VorlexSign_Appearance_CreateFromXml(&desc) == NULL && Failed(eVorlex_Error_Corrupt, NULL));
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    MemoryText(&desc, "{\"size\": \"wide\", \"content\": []}");
    /* Here the syntax is fine and the value of size is no measure, which gives another code than
       broken input. */
    CHECK(VorlexSign_Appearance_CreateFromJson(&desc) == NULL && Failed(eVorlex_Error_Processing, NULL));
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    MemoryText(&desc, "{\"size\": \"200pt 60pt\", \"content\": 7}");
    /* The third kind of failure: size is good, but content is a number and not an array, and the
       code differs again. Callers can thus tell the three cases apart. */
    CHECK(VorlexSign_Appearance_CreateFromJson(&desc) == NULL && Failed(eVorlex_Error_Generic, NULL));
    VorlexSys_MemoryStreamDescriptor_Close(&desc);

    /* A configuration with an appearance from a description signs (invisibly for now). */
    {
        TVorlexSys_StreamDescriptor in, out;
        TVorlexPdf_Document* pDocument = Open(&in, Path("plain.pdf"));
        TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
        /* Made anew because the appearance set below stays with the configuration and would
           otherwise go along with later uses of g_pKey. */
        TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pKey = KeyOf(g_pProvider);
        TVorlexPdf_Document* pSigned;
        MemoryText(&desc, szJson);
        pAppearance = VorlexSign_Appearance_CreateFromJson(&desc);
        /* Closed before signing, so the appearance cannot depend on its description any more. */
        VorlexSys_MemoryStreamDescriptor_Close(&desc);
        CHECK(VorlexSign_SignatureConfiguration_SetAppearance(SIGCONF(pKey), pAppearance) == 1);
        /* The configuration holds the appearance beyond the caller's reference. */
        Vorlex_Release(pAppearance);
        Memory(&out, NULL);
        pSigned = VorlexSign_Signer_Sign(pSigner, pDocument, SIGCONF(pKey), &out, NULL);
        /* Both outcomes are accepted: a returned document has to be valid for pdfsig, and a null
           one has to come with an error code and a message that is not empty. What fails the check
           is a null result without an explanation. */
        if (pSigned) {
            CHECK(PdfSigCount(Save(&out, "with-appearance.pdf"), "Signature Validation: Signature is Valid.") == 1);
            VorlexPdf_Document_Close(pSigned);
        } else {
            /* The engine does not draw appearance blocks yet: its own code and text. */
            CHECK(Vorlex_GetLastError() != eVorlex_Error_Success && LastMessage()[0] != 0);
        }
        VorlexSys_MemoryStreamDescriptor_Close(&out);
        Vorlex_Release(pKey);
        Vorlex_Release(pSigner);
        VorlexPdf_Document_Close(pDocument);
        VorlexSys_MemoryStreamDescriptor_Close(&in);
    }
}

/* Exit codes: 0 when all checks passed, 1 for failed checks, 2 for wrong usage or an unusable
   folder, 77 for a skip, the value that test drivers commonly take as such. MakeFixtureDir may end
   the run with a code of its own. */
int main(int argc, char** argv)
{
    char command[2048];
    const char* szSkip = "the fixtures need /usr/bin/python3 with pikepdf, openssl, certutil, pdfsig and mutool";
    int nMade;
    if (argc < 3) {
        fprintf(stderr, "usage: %s <fixture script> <time-stamp authority script>\n", argv[0]);
        return 2;
    }
    snprintf(g_peer, sizeof(g_peer), "%s", argv[2]);
    /* Anything but 0 means that there are no fixtures to work with, and the value is passed on as
       the exit code. */
    nMade = MakeFixtureDir("signact", argv[1], szSkip);
    if (nMade != 0)
        return nMade;
    /* Runs both tools before the library is initialised, so a machine without them skips the test
       instead of failing check after check. */
    if (system("pdfsig -v >/dev/null 2>&1") != 0 || system("mutool -v >/dev/null 2>&1") != 0) {
        printf("SKIP: %s\n", szSkip);
        return 77;
    }
    /* From here on the shell commands and Python scripts can name their files without a folder, as
       in signed.pdf or ranges.bin. */
    if (chdir(g_dir) != 0)
        return 2;
    /* Comes before any other library call; its counterpart below follows after the two shared
       handles are released. */
    Vorlex_Initialize();
    g_pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    g_pKey = KeyOf(g_pProvider);
    CHECK(g_pProvider && g_pKey);
    /* Without a key nearly every check would fail for the same reason. The CHECK above has already
       counted that one failure. */
    if (g_pKey) {
        /* The checks open their own documents and compare g_releases only with a value read
           shortly before, so they do not depend on each other's order. The warning counters are
           compared with the absolute value 1, so CheckSignAndCertify can run only once per
           process. */
        CheckArguments();
        CheckProviderGone();
        CheckSignAndCertify();
        CheckFieldAndProcess();
        CheckExternalFlow();
        CheckTimestamp();
        CheckAppearances();
    }
    Vorlex_Release(g_pKey);
    Vorlex_Release(g_pProvider);
    Vorlex_Uninitialize();
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The folder is removed only after a clean run; after a failure the outputs stay there and can
       be examined with the same tools. The message appears only when removing was tried and did
       not work. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    /* Returns 1 and not the count, because an exit status keeps just its low eight bits and 256
       failures would read as success. */
    return g_failures ? 1 : 0;
}
