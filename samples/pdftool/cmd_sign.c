/* vorlex_pdftool: sign, certify, timestamp and ltv. */
#include "pdftool.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- What sign and certify are told ---- */

typedef struct TSignOptions {
    /* In this struct NULL means that the option was not given; ParseSignOptions clears the struct
       before it reads the arguments. Nothing here is freed by this code. */
    const char* szIn;
    const char* szOut;
    const char* szP12;
    const char* szP12Password;
    const char* szModule;
    const char* szPin;
    const char* szCert;
    const char* szTsa;
    const char* szVisible;
    const char* szAppearance;
    const char* szText;
    const char* szReason;
    const char* szLocation;
    const char* szContact;
    const char* szField;
    const char* szPassword;
    const char* szPermissions;
    const char* szValidation;
    int bPkcs7;
} TSignOptions;

/* 0, or the exit status (-1 after printing the help). */
static int ParseSignOptions(int argc, char** argv, const char* szCommand, TSignOptions* p)
{
    TArgs args;
    const char* szOperand;
    /* The command name decides whether --permissions is known; for sign that option ends as an
       unknown one. */
    int k, bCertify = strcmp(szCommand, "certify") == 0;
    /* The tests for missing operands and for options that depend on each other rely on these
       NULLs. */
    memset(p, 0, sizeof(*p));
    Args_Init(&args, argc, argv);
    while (!args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            /* Operands are told apart by position alone: the first is IN, the second OUT and a
               third is an error. */
            if (!p->szIn)
                p->szIn = szOperand;
            else if (!p->szOut)
                p->szOut = szOperand;
            else
                return UsageError("too many arguments");
            continue;
        }
        if (Args_IsHelp(&args)) {
            PrintCommandHelp(szCommand);
            return -1;
        }
        /* The chain stops at the first name that matches, and each call has its own field to fill,
           so one option cannot set two fields. */
        if (Args_Value(&args, "--p12", &p->szP12) || Args_Value(&args, "--p12-password", &p->szP12Password) ||
            Args_Value(&args, "--pkcs11", &p->szModule) || Args_Value(&args, "--pin", &p->szPin) ||
            Args_Value(&args, "--cert", &p->szCert) || Args_Value(&args, "--tsa", &p->szTsa) ||
            Args_Value(&args, "--visible", &p->szVisible) || Args_Value(&args, "--appearance", &p->szAppearance) ||
            Args_Value(&args, "--text", &p->szText) || Args_Value(&args, "--reason", &p->szReason) ||
            Args_Value(&args, "--location", &p->szLocation) || Args_Value(&args, "--contact", &p->szContact) ||
            Args_Value(&args, "--field", &p->szField) || Args_Value(&args, "--password", &p->szPassword) ||
            Args_Value(&args, "--validation-info", &p->szValidation))
            continue;
        /* Only stored here; SignOrCertify checks the word when it chooses the permissions. */
        if (bCertify && Args_Value(&args, "--permissions", &p->szPermissions))
            continue;
        if (Args_Flag(&args, "--pkcs7")) {
            p->bPkcs7 = 1;
            continue;
        }
        return UsageError("unknown option %s", args.szArg);
    }
    if (args.bError)
        return kExitUsage;
    if (!p->szIn || !p->szOut)
        return UsageError("IN and OUT are needed");
    /* Both sides are 0 or 1, so they are equal when both options or neither were given. With --p12
       alone it compares 0 with 1 and goes on. After this, exactly one source of the key is set,
       which SignOrCertify relies on. */
    if (!p->szP12 == !p->szModule)
        return UsageError("give the key with either --p12 FILE or --pkcs11 MODULE");
    if (p->szModule && !p->szPin)
        return UsageError("--pkcs11 needs --pin");
    if (p->szText && !p->szVisible)
        return UsageError("--text needs --visible");
    /* Refusing other words here is what allows ValidationOf to treat whatever it does not
       recognise as "none". */
    if (p->szValidation && strcmp(p->szValidation, "none") != 0 && strcmp(p->szValidation, "signature") != 0 &&
        strcmp(p->szValidation, "document") != 0)
        return UsageError("--validation-info is none, signature or document: %s", p->szValidation);
    return 0;
}

/* The value of --validation-info. */
static TVorlexCrypto_ValidationInformation ValidationOf(const char* szValue)
{
    if (strcmp(szValue, "signature") == 0)
        return eVorlexCrypto_ValidationInformation_EmbedInSignature;
    if (strcmp(szValue, "document") == 0)
        return eVorlexCrypto_ValidationInformation_EmbedInDocument;
    return eVorlexCrypto_ValidationInformation_None;
}

/* ---- Keys ---- */

/* A signature configuration and the provider (and PKCS#11 module) behind it. */
typedef struct TKey {
    /* The key owns all three. pModule stays NULL for a --p12 key, and pProvider holds either the
       built-in provider or a PKCS#11 session, both closed through the common provider type. */
    TVorlexCryptoProvidersPkcs11_Module* pModule;
    TVorlexCryptoProviders_Provider* pProvider;
    TVorlexSign_SignatureConfiguration* pConfiguration;
} TKey;

static void CloseKey(TKey* pKey)
{
    /* Released in the reverse order of creation: the configuration came from the provider, and a
       token's session came from the module. A partly filled key is fine as long as it was zeroed
       first, since NULL members are skipped. */
    if (pKey->pConfiguration)
        Vorlex_Release(pKey->pConfiguration);
    if (pKey->pProvider)
        VorlexCryptoProviders_Provider_Close(pKey->pProvider);
    if (pKey->pModule)
        VorlexCryptoProvidersPkcs11_Module_Close(pKey->pModule);
    /* Leaves no stale pointers, so closing the same key again does nothing. */
    memset(pKey, 0, sizeof(*pKey));
}

static int OpenP12Key(const TSignOptions* p, TKey* pKey)
{
    /* On an error this returns without cleaning up what is already in pKey; the caller runs
       CloseKey whatever the status. */
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration;
    TVorlexSys_StreamDescriptor stream;
    if (!pProvider)
        return Fail("provider");
    /* Handed over at once, so that each early return below leaves the provider where CloseKey
       finds it. */
    pKey->pProvider = (TVorlexCryptoProviders_Provider*)pProvider;
    /* A time-stamp takes two settings: the address on the provider here, and the request for one
       on the configuration further down. */
    if (p->szTsa && !VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(pProvider, p->szTsa))
        return Fail(p->szTsa);
    if (!VorlexSys_PathStreamDescriptor_CreateA(&stream, p->szP12, 1))
        return FailOpen(p->szP12);
    pConfiguration = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &stream,
                                                                                           p->szP12Password);
    /* The certificate has been read by now, so the stream is closed before the result is looked at
       and no error path has to do it. */
    VorlexSys_PathStreamDescriptor_Close(&stream);
    /* A password error gets its own message, which is also told whether --p12-password was given
       at all. */
    if (!pConfiguration && Vorlex_GetLastError() == eVorlex_Error_Password)
        return FailPassword(p->szP12, "--p12-password", p->szP12Password != NULL);
    if (!pConfiguration)
        return Fail(p->szP12);
    /* Also stored before the settings below, so that a failure in one of them does not lose the
       configuration. */
    pKey->pConfiguration = (TVorlexSign_SignatureConfiguration*)pConfiguration;
    if (p->szTsa && !VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfiguration, 1))
        return Fail("time-stamp");
    if (p->bPkcs7 && !VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(
                         pConfiguration, eVorlexCrypto_SignatureFormat_AdbePkcs7Detached))
        return Fail("signature format");
    /* An explicit "none" is passed on as well; without the option the setter is not called and the
       library's default applies. */
    if (p->szValidation && !VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(
                               pConfiguration, ValidationOf(p->szValidation)))
        return Fail("validation information");
    return 0;
}

/* The configuration of the token's certificate: the one named, else the first with a
 * private key. NULL with the last error set when there is none. */
static TVorlexCryptoProvidersPkcs11_SignatureConfiguration* TokenConfiguration(
    TVorlexCryptoProvidersPkcs11_Session* pSession, const char* szCert)
{
    TVorlexCryptoProviders_CertificateList* pList;
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration = NULL;
    int n, i;
    /* A certificate named with --cert is left to the library to find; the search for a private key
       below is for the case without a name. */
    if (szCert)
        return VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(pSession, szCert);
    pList = VorlexCryptoProvidersPkcs11_Session_GetCertificates(pSession);
    if (!pList)
        return NULL;
    n = VorlexCryptoProviders_CertificateList_GetCount(pList);
    /* Ends with the first configuration that could be created. A certificate with a private key
       for which that fails does not end the search; the next one is tried. */
    for (i = 0; i < n && !pConfiguration; ++i) {
        TVorlexCryptoProviders_Certificate* pCertificate = VorlexCryptoProviders_CertificateList_Get(pList, i);
        if (pCertificate && VorlexCryptoProviders_Certificate_GetHasPrivateKey(pCertificate))
            pConfiguration = VorlexCryptoProvidersPkcs11_Session_CreateSignature(pSession, pCertificate);
        /* The list hands out a reference for each certificate, so it is released on every pass,
           whether it was used or not. */
        if (pCertificate)
            Vorlex_Release(pCertificate);
    }
    Vorlex_Release(pList);
    /* An error that is already set is kept because it says more; the text here is for a search
       that simply found nothing. */
    if (!pConfiguration && Vorlex_GetLastError() == eVorlex_Error_Success)
        Vorlex_SetLastErrorA(eVorlex_Error_NotFound, "The token has no certificate with a private key.");
    return pConfiguration;
}

/* The first device whose token the PIN opens and that holds the certificate. */
static int OpenTokenKey(const TSignOptions* p, TKey* pKey)
{
    TVorlexCryptoProvidersPkcs11_DeviceList* pDevices;
    /* Success here means that no opened token has reported a problem yet; szLookup is filled only
       together with another value. */
    TVorlex_ErrorCode iLookup = eVorlex_Error_Success;
    char szLookup[512];
    int nDevices, i, iStatus = 0;
    /* Kept in pKey straight away, so CloseKey closes the module on each error path below. */
    pKey->pModule = VorlexCryptoProvidersPkcs11_Module_LoadA(p->szModule);
    if (!pKey->pModule)
        return Fail(p->szModule);
    pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pKey->pModule);
    if (!pDevices)
        return Fail("devices");
    nDevices = VorlexCryptoProvidersPkcs11_DeviceList_GetCount(pDevices);
    /* Set before the loop so that a module without devices, where the loop body does not run,
       still has an error to report at the end. */
    Vorlex_SetLastErrorA(eVorlex_Error_NotFound, "The module has no token.");
    /* A configuration stored in pKey ends the search, even if one of its settings fails
       afterwards: later devices are not tried then. */
    for (i = 0; i < nDevices && !pKey->pConfiguration; ++i) {
        TVorlexCryptoProvidersPkcs11_Device* pDevice = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, i);
        TVorlexCryptoProvidersPkcs11_Session* pSession;
        TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration;
        if (!pDevice)
            continue;
        pSession = VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, p->szPin);
        Vorlex_Release(pDevice);
        if (!pSession) {
            /* A wrong PIN is final; a slot without a usable token is passed over. */
            if (Vorlex_GetLastError() == eVorlex_Error_Password)
                break;
            continue;
        }
        pConfiguration = TokenConfiguration(pSession, p->szCert);
        /* The token opened but has no usable certificate, so the search goes on with the next
           device. */
        if (!pConfiguration) {
            /* What an opened token said tells more than a later slot without a token. */
            if (iLookup == eVorlex_Error_Success) {
                iLookup = Vorlex_GetLastError();
                /* Terminated first, so that the buffer can be read later even if no message is
                   written to it. */
                szLookup[0] = '\0';
                Vorlex_GetLastErrorMessageA(szLookup, sizeof(szLookup));
            }
            /* This session was not handed to pKey, so CloseKey would not find it and it has to be
               closed here. */
            VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pSession);
            continue;
        }
        /* From here the session and the configuration belong to pKey. Failures below only set
           iStatus, and each setting is skipped once an earlier one has failed, so one message is
           printed. */
        pKey->pProvider = (TVorlexCryptoProviders_Provider*)pSession;
        pKey->pConfiguration = (TVorlexSign_SignatureConfiguration*)pConfiguration;
        if (p->szTsa && (!VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlA(pSession, p->szTsa) ||
                         !VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(pConfiguration, 1)))
            iStatus = Fail(p->szTsa);
        if (iStatus == 0 && p->bPkcs7 &&
            !VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignatureFormat(
                pConfiguration, eVorlexCrypto_SignatureFormat_AdbePkcs7Detached))
            iStatus = Fail("signature format");
        if (iStatus == 0 && p->szValidation &&
            !VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetValidationInformation(
                pConfiguration, ValidationOf(p->szValidation)))
            iStatus = Fail("validation information");
    }
    Vorlex_Release(pDevices);
    /* Reached without a configuration when no device suited or the PIN was refused. A setting that
       failed has already been reported and has left a configuration behind, so it does not come in
       here. */
    if (iStatus == 0 && !pKey->pConfiguration) {
        /* Brings back what the first opened token said. If device 0 opens but lacks the
           certificate and device 1 has no token, the message about the certificate is reported and
           not the one about device 1. A wrong PIN takes precedence over both. */
        if (iLookup != eVorlex_Error_Success && Vorlex_GetLastError() != eVorlex_Error_Password)
            Vorlex_SetLastErrorA(iLookup, szLookup);
        if (Vorlex_GetLastError() == eVorlex_Error_Password) {
            Vorlex_SetLastErrorA(eVorlex_Error_Password, "");
            iStatus = FailWith(p->szModule, "the PIN given with --pin is wrong");
        } else {
            /* Names the certificate if one was asked for, else the module. */
            iStatus = Fail(p->szCert ? p->szCert : p->szModule);
        }
    }
    return iStatus;
}

/* ---- Appearances ---- */

/* Appends the text to the buffer as the inside of a JSON string. */
static void AppendJson(char* pBuffer, size_t nSize, const char* szText)
{
    /* pBuffer must already hold a terminated string, as the text is added at its end. */
    size_t n = strlen(pBuffer);
    for (; *szText && n + 7 < nSize; ++szText) {
        /* Without the cast, bytes from 0x80 up would be negative where char is signed, count as
           less than 0x20 and be escaped as control characters. This way they are copied unchanged. */
        unsigned char c = (unsigned char)*szText;
        if (c == '"' || c == '\\') {
            pBuffer[n++] = '\\';
            pBuffer[n++] = (char)c;
        } else if (c < 0x20) {
            n += (size_t)snprintf(pBuffer + n, nSize - n, "\\u%04x", c);
        } else {
            pBuffer[n++] = (char)c;
        }
    }
    pBuffer[n] = '\0';
}

/* The lines go into one JSON string: a line break inside a text starts a new line. */
static void AppendLine(char* pBuffer, size_t nSize, const char* szLine, int* pnLines)
{
    size_t n = strlen(pBuffer);
    /* The first line gets no break in front of it. The break is the two characters backslash and
       n, written directly because AppendJson would double the backslash. For the lines "A" and "B"
       the buffer gains A\nB in JSON notation. */
    if (*pnLines)
        snprintf(pBuffer + n, nSize - n, "\\n");
    AppendJson(pBuffer, nSize, szLine);
    ++*pnLines;
}

/* An appearance from a description file. */
static int ReadAppearance(const char* szPath, TVorlexSign_Appearance** ppAppearance)
{
    /* The caller owns the appearance on success; on a failure to read it, *ppAppearance is NULL. */
    TVorlexSys_StreamDescriptor stream;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&stream, szPath, 1))
        return FailOpen(szPath);
    /* The call releases the stream when it returns. */
    *ppAppearance = HasExtension(szPath, ".xml") ? VorlexSign_Appearance_CreateFromXml(&stream)
                                                 : VorlexSign_Appearance_CreateFromJson(&stream);
    VorlexSys_PathStreamDescriptor_Close(&stream);
    return *ppAppearance ? 0 : Fail(szPath);
}

/* The appearance of --visible and --appearance, NULL for an invisible signature. */
static int MakeAppearance(const TSignOptions* p, TKey* pKey, TVorlexSign_Appearance** ppAppearance)
{
    /* Page, left, bottom, width and height, in the order of --visible. The last two are the
       defaults for the short form: "1,50,70" leaves a box of 200 by 60. */
    double aValues[5] = {0, 0, 0, 200, 60};
    int nValues = 0, nLines = 0, iPage, iStatus;
    char szJson[4096];
    const char* sz;
    TVorlexSys_StreamDescriptor memory;

    *ppAppearance = NULL;
    if (p->szVisible) {
        char* pEnd;
        int bBad = 0;
        for (sz = p->szVisible;;) {
            /* Tested before the store, so a sixth number is refused and not written past the
               array. */
            if (nValues == 5) {
                bBad = 1;
                break;
            }
            aValues[nValues] = strtod(sz, &pEnd);
            /* pEnd equals sz when no number was found, as after the trailing comma in "1,50,". The
               range is written as a negated test so that NaN, which strtod accepts, fails it too;
               infinity is refused by the upper bound. */
            if (pEnd == sz || !(aValues[nValues] >= 0 && aValues[nValues] < 100000)) {
                bBad = 1;
                break;
            }
            ++nValues;
            if (*pEnd == '\0')
                break;
            if (*pEnd != ',') {
                bBad = 1;
                break;
            }
            sz = pEnd + 1;
        }
        /* Three or five numbers are valid, four are not. The page must be a whole number from 1
           up: 1.5 becomes 1 when cast and is refused. The range test in the loop keeps that cast
           within int. */
        if (bBad || (nValues != 3 && nValues != 5) || aValues[0] < 1 || aValues[0] != (int)aValues[0] ||
            aValues[3] <= 0 || aValues[4] <= 0)
            return UsageError("--visible wants PAGE,X,Y or PAGE,X,Y,WIDTH,HEIGHT: %s", p->szVisible);
    }
    /* A description file takes the place of the generated text. --visible then still sets the page
       and position further down, while its width and height are not used. */
    if (p->szAppearance) {
        if ((iStatus = ReadAppearance(p->szAppearance, ppAppearance)) != 0)
            return iStatus;
    } else if (p->szVisible) {
        /* The default text: who signed, when and why; the date is filled in at signing. */
        snprintf(szJson, sizeof(szJson), "{\"size\": \"%gpt %gpt\", \"content\": [{\"font-size\": \"9\", \"text\": [\"",
                 aValues[3], aValues[4]);
        /* The JSON begun above is still open inside the text string; the lines go there, and the
           closing brackets are added after the length check. */
        if (p->szText) {
            char szLine[1024];
            const char* szStart = p->szText;
            for (;;) {
                const char* szBar = strchr(szStart, '|');
                /* The piece up to the next bar, or the rest of the text. "A||B" gives three lines
                   with an empty one in the middle. */
                size_t n = szBar ? (size_t)(szBar - szStart) : strlen(szStart);
                /* A single line is limited to 1023 bytes, which leaves room for the terminator in
                   szLine. */
                if (n >= sizeof(szLine))
                    n = sizeof(szLine) - 1;
                memcpy(szLine, szStart, n);
                szLine[n] = '\0';
                AppendLine(szJson, sizeof(szJson), szLine, &nLines);
                if (!szBar)
                    break;
                szStart = szBar + 1;
            }
        } else {
            char szName[512], szLine[600];
            /* The name is read from the configuration, so the key must be opened before this
               function is called. Without a name the line just ends after "by". */
            if (!VorlexSign_SignatureConfiguration_GetNameA(pKey->pConfiguration, szName, sizeof(szName)))
                szName[0] = '\0';
            snprintf(szLine, sizeof(szLine), "Digitally signed by %s", szName);
            AppendLine(szJson, sizeof(szJson), szLine, &nLines);
            /* The parts in square brackets are not filled in here; they go into the description as
               they are, for the library to replace when it signs. */
            AppendLine(szJson, sizeof(szJson), "Date: [signature:date,localtime,%Y-%m-%d %H:%M:%S %z]", &nLines);
            if (p->szReason)
                AppendLine(szJson, sizeof(szJson), "Reason: [signature:reason]", &nLines);
        }
        /* Also catches text that AppendJson cut off: it stops at a length of 4089 or more, and
           this refuses 4088 or more. What passes leaves room for the five closing characters and
           the terminator. */
        if (strlen(szJson) + 8 >= sizeof(szJson))
            return UsageError("--text is too long");
        strcat(szJson, "\"]}]}");
        if (!VorlexSys_MemoryStreamDescriptor_Create(&memory))
            return Fail("memory stream");
        memory.pfWrite(memory.pHandle, szJson, strlen(szJson));
        /* Writing leaves the position at the end of the JSON, so it is moved back to the start for
           the reader. */
        memory.pfSeek(memory.pHandle, 0);
        *ppAppearance = VorlexSign_Appearance_CreateFromJson(&memory);
        VorlexSys_MemoryStreamDescriptor_Close(&memory);
        if (!*ppAppearance)
            return Fail("appearance");
    }
    /* Also reached with a description file. If a setter fails, the appearance stays in
       *ppAppearance and is released by SignOrCertify. */
    if (p->szVisible && *ppAppearance) {
        iPage = (int)aValues[0];
        if (!VorlexSign_Appearance_SetPageNumber(*ppAppearance, &iPage) ||
            !VorlexSign_Appearance_SetLeft(*ppAppearance, &aValues[1]) ||
            !VorlexSign_Appearance_SetBottom(*ppAppearance, &aValues[2]))
            return Fail("--visible");
    }
    return 0;
}

/* ---- The signer ---- */

static void OnWarning(void* pContext, const char* szMessage, TVorlexSign_WarningCategory iCategory,
                      const char* szContext)
{
    (void)iCategory;
    /* Counts into nWarnings of RunSigner, which uses the number to explain why nothing was added. */
    ++*(int*)pContext;
    Say("warning: %s%s%s", szMessage, szContext ? ": " : "", szContext ? szContext : "");
}

static TVorlexSign_Signer* NewSigner(int* pnWarnings)
{
    /* pnWarnings is kept by the signer as the context of its handler, so it has to outlive the
       signer. The caller releases the signer. */
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    if (pSigner)
        VorlexSign_Signer_AddWarningHandlerA(pSigner, pnWarnings, OnWarning);
    return pSigner;
}

/* The number of signed signature fields, -1 when they cannot be read. */
static int SignedFieldCount(TVorlexPdf_Document* pDocument)
{
    TVorlexPdf_SignatureFieldList* pFields = VorlexPdf_Document_GetSignatureFields(pDocument);
    int n, i, nSigned = 0;
    if (!pFields)
        return -1;
    n = VorlexPdf_SignatureFieldList_GetCount(pFields);
    for (i = 0; i < n; ++i) {
        TVorlexPdf_SignatureField* pField = VorlexPdf_SignatureFieldList_Get(pFields, i);
        /* A field that cannot be fetched is left out of the count; it does not make the whole
           count fail. */
        if (!pField)
            continue;
        /* Whatever is not an unsigned field counts as signed, whichever kind of signature it
           holds. */
        if (VorlexPdf_SignatureField_GetType(pField) != eVorlexPdf_SignatureFieldType_UnsignedSignatureField)
            ++nSigned;
        Vorlex_Release(pField);
    }
    Vorlex_Release(pFields);
    return nSigned;
}

/* Opens IN, runs the action into OUT's temporary file and keeps it on success. */
typedef TVorlexPdf_Document* (*TAction)(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                        const TVorlexSys_StreamDescriptor* pOut, void* pContext);

/* szServer: the time-stamp authority the action asks, or NULL; a failure to reach it, or
 * its refusal, names it. With bAdds, an output that is the input unchanged is no result:
 * nothing was added (said, exit status 1, OUT left as it was). */
static int RunSigner(const char* szIn, const char* szOut, const char* szPassword, const char* szServer, int bAdds,
                     TAction action, void* pContext)
{
    /* The frame shared by sign, certify, timestamp and ltv; the action is the one step that
       differs, and pContext goes to it untouched. The input and output are opened before the
       signer is created and closed on each path after that. */
    TInput input;
    TOutput out;
    TVorlexSign_Signer* pSigner;
    TVorlexPdf_Document* pResult = NULL;
    int iStatus, iFinish, nWarnings = 0;
    if ((iStatus = OpenInput(&input, szIn, szPassword)) != 0)
        return iStatus;
    /* Once this has succeeded, FinishOutput has to be called whatever happens, so there is no
       early return below. */
    if ((iStatus = CreateOutput(&out, szOut)) != 0) {
        CloseInput(&input);
        return iStatus;
    }
    pSigner = NewSigner(&nWarnings);
    if (!pSigner) {
        iStatus = Fail("signer");
    } else {
        TVorlex_ErrorCode iCode;
        Progress_Begin(g_szCommand);
        pResult = action(pSigner, input.pDocument, &out.stream, pContext);
        Progress_End();
        iCode = Vorlex_GetLastError();
        /* These codes are blamed on the server only if the action was given one. Other failures,
           or the same codes without a server, are reported as a failure of the job. */
        if (!pResult && szServer &&
            (iCode == eVorlex_Error_Http || iCode == eVorlex_Error_Retry || iCode == eVorlex_Error_Processing)) {
            /* Called for its message; the exit status is set separately so that scripts can
               recognise trouble with the server. */
            Fail(szServer);
            iStatus = kExitServer;
        } else if (!pResult) {
            iStatus = FailJob(szIn, szOut);
        } else {
            /* Closed before the length of the output is read and before FinishOutput, since the
               document was made on that stream. */
            VorlexPdf_Document_Close(pResult);
        }
        Vorlex_Release(pSigner);
    }
    /* Equal lengths are taken to mean that nothing was added. Only ltv asks for this test, and it
       must run while both streams are still open. */
    if (iStatus == 0 && bAdds &&
        out.stream.pfGetLength(out.stream.pHandle) == input.stream.pfGetLength(input.stream.pHandle)) {
        /* A result of -1, for fields that cannot be read, is not 0 and so leads to one of the two
           later messages, not to the claim that there are no signatures. */
        int nSigned = SignedFieldCount(input.pDocument);
        if (nSigned == 0)
            Say("%s: nothing added: the file has no signatures", szIn);
        else if (nWarnings > 0)
            Say("%s: nothing added: the warnings above say what could not be had", szIn);
        else
            Say("%s: nothing added: no certificate of the signatures names a revocation service (OCSP or CRL) "
                "whose answer the file lacks",
                szIn);
        /* Being nonzero, this also makes the next step discard the temporary file and leave OUT
           alone. */
        iStatus = kExitNo;
    }
    iFinish = FinishOutput(&out, iStatus == 0);
    CloseInput(&input);
    /* An earlier failure wins; the result of finishing the file matters only if the action itself
       went well. */
    return iStatus ? iStatus : iFinish;
}

typedef struct TSignJob {
    /* The job only borrows the key, which SignOrCertify closes after the signer has run. */
    TKey* pKey;
    /* Set for certify and NULL for sign, where SignAction does not use it. SignOrCertify releases
       it. */
    TVorlexSign_MdpPermissionOptions* pPermissions;
    int bCertify;
} TSignJob;

static TVorlexPdf_Document* SignAction(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                       const TVorlexSys_StreamDescriptor* pOut, void* pContext)
{
    /* The context is the job that SignOrCertify passed to RunSigner. The key must already have its
       configuration, which is the case because RunSigner is called only after the key was opened. */
    TSignJob* pJob = (TSignJob*)pContext;
    if (pJob->bCertify)
        return VorlexSign_Signer_Certify(pSigner, pDocument, pJob->pKey->pConfiguration, pOut, pJob->pPermissions,
                                         NULL);
    return VorlexSign_Signer_Sign(pSigner, pDocument, pJob->pKey->pConfiguration, pOut, NULL);
}

static int SignOrCertify(int argc, char** argv, const char* szCommand)
{
    TSignOptions o;
    TKey key;
    TSignJob job;
    TVorlexSign_Appearance* pAppearance = NULL;
    int iStatus = ParseSignOptions(argc, argv, szCommand, &o);
    if (iStatus == -1)
        return kExitOk;
    if (iStatus != 0)
        return iStatus;
    /* Zeroed before the key is opened, because CloseKey runs at the end even if opening failed
       halfway. */
    memset(&key, 0, sizeof(key));
    memset(&job, 0, sizeof(job));
    job.pKey = &key;
    job.bCertify = strcmp(szCommand, "certify") == 0;
    if (job.bCertify) {
        /* The strictest level applies both without --permissions and with the word "none"; an
           unknown word is refused. */
        TVorlexPdf_MdpPermissions iPermissions = eVorlexPdf_MdpPermissions_NoChanges;
        if (o.szPermissions && strcmp(o.szPermissions, "forms") == 0)
            iPermissions = eVorlexPdf_MdpPermissions_FormFilling;
        else if (o.szPermissions && strcmp(o.szPermissions, "annotate") == 0)
            iPermissions = eVorlexPdf_MdpPermissions_Annotate;
        else if (o.szPermissions && strcmp(o.szPermissions, "none") != 0)
            return UsageError("--permissions is none, forms or annotate: %s", o.szPermissions);
        /* Made before the key is opened, so the returns in this block have no key to close, and a
           mistyped permission does not cost a login to the token. */
        job.pPermissions = VorlexSign_MdpPermissionOptions_New(iPermissions);
        if (!job.pPermissions)
            return Fail("permissions");
    }
    /* Just one of the two sources is set, as ParseSignOptions has checked. From here on errors are
       carried in iStatus, so that the releases at the end are reached. */
    iStatus = o.szP12 ? OpenP12Key(&o, &key) : OpenTokenKey(&o, &key);
    if (iStatus == 0)
        iStatus = MakeAppearance(&o, &key, &pAppearance);
    /* For an invisible signature there is no appearance and the configuration is left as it is. */
    if (iStatus == 0 && pAppearance && !VorlexSign_SignatureConfiguration_SetAppearance(key.pConfiguration, pAppearance))
        iStatus = Fail("appearance");
    /* Each text is set only if its option was given, and the first setter that fails ends the
       chain. */
    if (iStatus == 0 && ((o.szField && !VorlexSign_SignatureConfiguration_SetFieldNameA(key.pConfiguration, o.szField)) ||
                         (o.szReason && !VorlexSign_SignatureConfiguration_SetReasonA(key.pConfiguration, o.szReason)) ||
                         (o.szLocation &&
                          !VorlexSign_SignatureConfiguration_SetLocationA(key.pConfiguration, o.szLocation)) ||
                         (o.szContact &&
                          !VorlexSign_SignatureConfiguration_SetContactInfoA(key.pConfiguration, o.szContact))))
        iStatus = Fail("signature options");
    /* Passes the time-stamp authority so that its failures are named after it; NULL when --tsa was
       not given. The 0 turns off the test for an unchanged output. */
    if (iStatus == 0)
        iStatus = RunSigner(o.szIn, o.szOut, o.szPassword, o.szTsa, 0, SignAction, &job);
    if (pAppearance)
        Vorlex_Release(pAppearance);
    if (job.pPermissions)
        Vorlex_Release(job.pPermissions);
    /* Comes after the signer is done and the appearance is released, since the signing used this
       key's configuration. */
    CloseKey(&key);
    return iStatus;
}

int Cmd_Sign(int argc, char** argv)
{
    return SignOrCertify(argc, argv, "sign");
}

int Cmd_Certify(int argc, char** argv)
{
    return SignOrCertify(argc, argv, "certify");
}

/* ---- timestamp ---- */

static TVorlexPdf_Document* TimestampAction(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                            const TVorlexSys_StreamDescriptor* pOut, void* pContext)
{
    /* The context is the configuration created by Cmd_Timestamp, passed through its general type. */
    return VorlexSign_Signer_AddTimestamp(pSigner, pDocument, (TVorlexSign_TimestampConfiguration*)pContext, pOut,
                                          NULL);
}

int Cmd_Timestamp(int argc, char** argv)
{
    TArgs args;
    const char* szOperand;
    const char *szIn = NULL, *szOut = NULL, *szTsa = NULL, *szField = NULL, *szPassword = NULL;
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider;
    /* Set only once the address has been accepted, and so released only in the last branch below. */
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pStamp;
    int k, iStatus = 0;
    Args_Init(&args, argc, argv);
    while (!args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            if (!szIn)
                szIn = szOperand;
            else if (!szOut)
                szOut = szOperand;
            else
                return UsageError("too many arguments");
        } else if (Args_IsHelp(&args)) {
            /* Returns the status of the help directly; there is no separate parser here that would
               need the -1 used by sign and certify. */
            return PrintCommandHelp("timestamp");
        } else if (!Args_Value(&args, "--tsa", &szTsa) && !Args_Value(&args, "--field", &szField) &&
                   !Args_Value(&args, "--password", &szPassword)) {
            return UsageError("unknown option %s", args.szArg);
        }
    }
    if (args.bError)
        return kExitUsage;
    if (!szIn || !szOut)
        return UsageError("IN and OUT are needed");
    if (!szTsa)
        return UsageError("--tsa URL is needed");
    pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    if (!pProvider)
        return Fail("provider");
    /* The address must be on the provider before the configuration is created from it. Both
       failures name the address, as it is what the user gave. */
    if (!VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(pProvider, szTsa)) {
        iStatus = Fail(szTsa);
    } else if ((pStamp = VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(pProvider)) == NULL) {
        iStatus = Fail(szTsa);
    } else {
        if (szField &&
            !VorlexSign_TimestampConfiguration_SetFieldNameA((TVorlexSign_TimestampConfiguration*)pStamp, szField))
            iStatus = Fail(szField);
        if (iStatus == 0)
            iStatus = RunSigner(szIn, szOut, szPassword, szTsa, 0, TimestampAction, pStamp);
        /* Released before the provider it came from is closed; that close is shared by the failing
           branches. */
        Vorlex_Release(pStamp);
    }
    VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pProvider);
    return iStatus;
}

/* ---- ltv ---- */

static TVorlexPdf_Document* LtvAction(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                      const TVorlexSys_StreamDescriptor* pOut, void* pContext)
{
    /* The context is the set of output options from Cmd_Ltv, which say what validation information
       to add. */
    return VorlexSign_Signer_Process(pSigner, pDocument, pOut, (TVorlexSign_OutputOptions*)pContext, NULL);
}

int Cmd_Ltv(int argc, char** argv)
{
    TArgs args;
    const char* szOperand;
    const char *szIn = NULL, *szOut = NULL, *szPassword = NULL;
    TVorlexSign_OutputOptions* pOptions;
    /* iStatus needs no initial value, because both branches after the options are created set it. */
    int k, bLatest = 0, iStatus;
    Args_Init(&args, argc, argv);
    while (!args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            if (!szIn)
                szIn = szOperand;
            else if (!szOut)
                szOut = szOperand;
            else
                return UsageError("too many arguments");
        } else if (Args_IsHelp(&args)) {
            return PrintCommandHelp("ltv");
        } else if (Args_Flag(&args, "--latest")) {
            bLatest = 1;
        } else if (!Args_Value(&args, "--password", &szPassword)) {
            return UsageError("unknown option %s", args.szArg);
        }
    }
    if (args.bError)
        return kExitUsage;
    if (!szIn || !szOut)
        return UsageError("IN and OUT are needed");
    pOptions = VorlexSign_OutputOptions_New();
    if (!pOptions)
        return Fail("output options");
    /* The options carry the whole difference between the two modes: all signatures by default, the
       latest with --latest. RunSigner is then called with no server name and with the test for an
       unchanged output, so a run that adds nothing ends with kExitNo. */
    if (!VorlexSign_OutputOptions_SetAddValidationInformation(
            pOptions, bLatest ? eVorlexSign_AddValidationInformation_Latest : eVorlexSign_AddValidationInformation_All))
        iStatus = Fail("output options");
    else
        iStatus = RunSigner(szIn, szOut, szPassword, NULL, 1, LtvAction, pOptions);
    /* Must wait until RunSigner has returned, because LtvAction reads the options during the run. */
    Vorlex_Release(pOptions);
    return iStatus;
}
