/* Signature validation as a C caller sees it, through libVorlexSdk.so only: profiles and
 * trust lists (certificates made by openssl), the validator with its handlers, results,
 * contents, certificates and chains on documents signed by openssl cms and ts, with the
 * verdicts compared with pdfsig and the certificate data with openssl x509.
 * Usage: c_api_signaturevalidation_c_test signaturevalidation_c_fixtures.py */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sign_c_testutil.h"

/* Creates the file or empties an existing one, in binary mode so that no byte is translated.
   CheckContents uses it to put a changed copy of a document next to the original; 0 means the file
   could not be opened. */
static int WriteFile(const char* szPath, const unsigned char* pData, size_t nSize)
{
    FILE* f = fopen(szPath, "wb");
    if (!f)
        return 0;
    fwrite(pData, 1, nSize, f);
    fclose(f);
    return 1;
}

/* A memory stream holding the bytes of the files (NULL ends the list), at position 0. */
static void MemoryOf(TVorlexSys_StreamDescriptor* pDesc, const char* szFirst, const char* szSecond,
                     const char* szGarbage)
{
    /* Both names go into an array so that one loop treats them alike. A NULL entry is skipped, so
       a call with three NULLs gives an empty stream, which CheckTrustLists uses as a valid input
       without certificates. */
    const char* aFiles[2];
    int i;
    aFiles[0] = szFirst;
    aFiles[1] = szSecond;
    /* The caller owns the stream created here and has to close it with
       VorlexSys_MemoryStreamDescriptor_Close, as AddCertificates and CheckTrustLists do. */
    VorlexSys_MemoryStreamDescriptor_Create(pDesc);
    for (i = 0; i < 2; ++i) {
        unsigned char* pData = NULL;
        size_t n = 0;
        /* ReadFile hands over a heap buffer. Its bytes are written to the stream first and the
           buffer is freed right after, so nothing is left to release when the loop ends. */
        if (aFiles[i] && ReadFile(aFiles[i], &pData, &n)) {
            pDesc->pfWrite(pDesc->pHandle, pData, n);
            free(pData);
        }
    }
    /* The text goes in after the files and without its terminating zero, so it forms the tail of
       the stream that a certificate reader meets last. */
    if (szGarbage)
        pDesc->pfWrite(pDesc->pHandle, szGarbage, strlen(szGarbage));
    /* Writing leaves the position behind the last byte. Without this seek a reader that starts at
       the current position would find the end of the stream at once and see no certificate. */
    pDesc->pfSeek(pDesc->pHandle, 0);
}

/* ------------------------------------------------------------------------------------------
 * Profiles, options and trust constraints */

/* The standard CRC-32 of 32-bit values, each in its 4 bytes lowest first. */
static int Crc32Of(const int* pValues, int nCount)
{
    /* This CRC starts with all bits set and is inverted once more at the end. Both steps belong to
       the standard form, and dropping either one changes every expected hash in CheckProfiles. */
    uint32_t crc = 0xFFFFFFFFu;
    int i, k, bit;
    for (i = 0; i < nCount; ++i) {
        for (k = 0; k < 4; ++k) {
            /* Shifting picks the bytes by value and not by memory layout, so the result does not
               depend on the byte order of the machine. The value 1807 is 0x70F and is fed in as
               0F, 07, 00, 00. */
            crc ^= ((uint32_t)pValues[i] >> (8 * k)) & 0xFFu;
            /* One round per bit. The term 0 - (crc & 1) is 0 when the low bit is clear and
               0xFFFFFFFF when it is set, so the polynomial is mixed in just for a set bit, without
               a branch. */
            for (bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    /* The cast gives the value the signed type that the expected hashes are kept in, so a CRC with
       its top bit set appears as a negative number on the usual two's complement compilers. */
    return (int)(crc ^ 0xFFFFFFFFu);
}

/* Works on two fresh profiles: p is changed step by step while q keeps its defaults as the
   reference for equality and hashes. The getters return handles of their own on parts of the
   profile, which is why each one is released separately at the end. */
static void CheckProfiles(void)
{
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidationProfiles_Default* pOther = VorlexSignatureValidationProfiles_Default_New();
    /* A default profile is passed to the general profile functions through a plain cast of the
       handle. The cast adds no reference, so p and q are not released in addition to pProfile and
       pOther. */
    TVorlexSignatureValidationProfiles_Profile* p = (TVorlexSignatureValidationProfiles_Profile*)pProfile;
    TVorlexSignatureValidationProfiles_Profile* q = (TVorlexSignatureValidationProfiles_Profile*)pOther;
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions;
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions2;
    TVorlexSignatureValidationProfiles_TrustConstraints* pSigning;
    TVorlexSignatureValidationProfiles_TrustConstraints* pSigning2;
    TVorlexSignatureValidationProfiles_TrustConstraints* pStamp;
    TVorlexSignatureValidation_CustomTrustList* pList;
    TVorlexSignatureValidation_CustomTrustList* pList2;

    CHECK(pProfile != NULL && Vorlex_GetLastError() == 0);
    CHECK(VorlexSignatureValidationProfiles_Profile_GetType(p) == eVorlexSignatureValidationProfiles_ProfileType_Default);
    pOptions = VorlexSignatureValidationProfiles_Profile_GetValidationOptions(p);
    pSigning = VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(p);
    pStamp = VorlexSignatureValidationProfiles_Profile_GetTimeStampTrustConstraints(p);
    /* These defaults are repeated as literals in the hash block below. A changed default has to be
       changed in both places, or the hash checks fail along with the getter checks. */
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_GetTimeSource(pOptions) == 3);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_GetCertificateSources(pOptions) == 1807);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_GetRevocationInformationSources(pOptions) == 7);
    /* 1792 is 0x700, the three bits that CheckTrust later writes as 0x700 when it adds the
       signature source to them. */
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources(pSigning) == 1792);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(pSigning) == 3);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources(pStamp) == 1792);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(pStamp) == 3);
    /* An error is planted first, so the 0 read afterwards proves that the getter itself cleared
       it. This separates the two meanings of a NULL result: no list is set, as here, or the call
       failed. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, NULL);
    CHECK(VorlexSignatureValidationProfiles_Profile_GetCustomTrustList(p) == NULL && Vorlex_GetLastError() == 0);

    /* Hashes over the values: the options, the constraints, then the profile over theirs. */
    {
        /* The order of the values is part of the hash: time source, certificate sources,
           revocation sources here, and trust sources before the revocation policy in the
           constraints. Swapping two values gives a different CRC. */
        int const aOptions[3] = {3, 1807, 7};
        int const aConstraints[2] = {1792, 3};
        int aProfile[3];
        aProfile[0] = Crc32Of(aOptions, 3);
        /* Signing and time-stamp constraints start with the same two values, so one CRC serves for
           both. The profile hash then runs over three hashes in the order options, signing
           constraints, time-stamp constraints. */
        aProfile[1] = aProfile[2] = Crc32Of(aConstraints, 2);
        CHECK(Vorlex_GetHashCode(pOptions) == aProfile[0]);
        CHECK(Vorlex_GetHashCode(pSigning) == aProfile[1] && Vorlex_GetHashCode(pStamp) == aProfile[2]);
        CHECK(Vorlex_GetHashCode(p) == Crc32Of(aProfile, 3));
    }
    /* Equal settings: equal profiles with equal hashes; views of one object equal. */
    CHECK(Vorlex_Equals(p, q) == 1 && Vorlex_GetHashCode(p) == Vorlex_GetHashCode(q));
    /* Two separate objects compare equal because their values agree. The next check shows that
       objects of different kinds are unequal and that comparing them is allowed. */
    CHECK(Vorlex_Equals(pSigning, pStamp) == 1);
    CHECK(Vorlex_Equals(pSigning, pOptions) == 0);

    /* A second view sees a value set through the first; the time-stamp side stays. */
    pSigning2 = VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(p);
    /* The change goes in through one handle and is read through the other, so both refer to the
       same stored settings. pStamp still reads 3, which shows that equal values at the start did
       not mean shared storage. */
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_SetRevocationCheckPolicy(pSigning, 4) == 1);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(pSigning2) == 4);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(pStamp) == 3);
    CHECK(Vorlex_Equals(p, q) == 0);
    CHECK(Vorlex_GetHashCode(p) != Vorlex_GetHashCode(q));
    /* Values outside the tables are stored as they are. */
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_SetRevocationCheckPolicy(pSigning, 7) == 1);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(pSigning2) == 7);
    /* A trust source mask of 0 is accepted as a setting of its own. CheckTrust relies on it later
       to switch the trust check off. */
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(pStamp, 0) == 1);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources(pStamp) == 0);
    /* Both constraints go back to their defaults, and the profile is equal to q again. Equality
       therefore follows the current values and not whether something was ever set. */
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(pStamp, 1792) == 1);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_SetRevocationCheckPolicy(pSigning, 3) == 1);
    CHECK(Vorlex_Equals(p, q) == 1);

    pOptions2 = VorlexSignatureValidationProfiles_Profile_GetValidationOptions(p);
    /* The options take the same path as the constraints: set through one handle, read through a
       second one. They are not set back, so p and q stay different from here on. */
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_SetTimeSource(pOptions, 7) == 1);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_SetCertificateSources(pOptions, 0x409) == 1);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_SetRevocationInformationSources(pOptions, 0) == 1);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_GetTimeSource(pOptions2) == 7);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_GetCertificateSources(pOptions2) == 0x409);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_GetRevocationInformationSources(pOptions2) == 0);
    CHECK(Vorlex_Equals(pOptions, pOptions2) == 1 && Vorlex_GetHashCode(pOptions) == Vorlex_GetHashCode(pOptions2));
    CHECK(Vorlex_Equals(p, q) == 0);

    /* Custom trust lists: shared with the profile; the list object decides equality, and
     * the list takes no part in profile equality. */
    pList = VorlexSignatureValidation_CustomTrustList_New();
    /* The caller keeps its own reference to the list after handing it over, which is why pList is
       still released further down. */
    CHECK(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(p, pList) == 1);
    pList2 = VorlexSignatureValidationProfiles_Profile_GetCustomTrustList(p);
    /* The getter returns a new handle on the same list: the pointers differ while Vorlex_Equals
       says 1. Code that holds two list handles must compare them with Vorlex_Equals and not with
       ==. */
    CHECK(pList2 != NULL && pList2 != pList && Vorlex_Equals(pList, pList2) == 1);
    CHECK(Vorlex_GetHashCode(pList) == Vorlex_GetHashCode(pList2));
    Vorlex_Release(pList2);
    /* An options handle is cast to a list handle on purpose. The compiler can no longer object, so
       the refusal has to come from the type check that the library makes at run time. */
    CHECK(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(p, (TVorlexSignatureValidation_CustomTrustList*)pOptions) == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalState &&
          strcmp(LastMessage(), "The custom trust list object must be valid.") == 0);
    /* NULL is the way to take a list off the profile and counts as success, unlike the wrong
       handle above. The getter then reports no list and no error, as on a new profile. */
    CHECK(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(p, NULL) == 1);
    CHECK(VorlexSignatureValidationProfiles_Profile_GetCustomTrustList(p) == NULL && Vorlex_GetLastError() == 0);
    Vorlex_Release(pList);

    /* Invalid handles, each family with its text. */
    CHECK(VorlexSignatureValidationProfiles_Profile_GetType(NULL) == 0 &&
          strcmp(LastMessage(), "The profile object must be valid.") == 0);
    /* A live handle of the wrong kind is refused with the same error code that the library uses
       for an invalid object, so a caller cannot tell the two cases apart by the code. */
    CHECK(VorlexSignatureValidationProfiles_Profile_GetValidationOptions((TVorlexSignatureValidationProfiles_Profile*)pOptions) == NULL &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalState);
    CHECK(VorlexSignatureValidationProfiles_ValidationOptions_SetTimeSource(NULL, 1) == 0 &&
          strcmp(LastMessage(), "The validation options object must be valid.") == 0);
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources((TVorlexSignatureValidationProfiles_TrustConstraints*)pOptions) == 0 &&
          strcmp(LastMessage(), "The trust constraints object must be valid.") == 0);

    /* A view keeps its settings alive after the profile goes. */
    Vorlex_Release(pProfile);
    /* The value 3 is the policy set back further up, read through a view after the test's
       reference to the profile is gone. The views can thus be released in whatever order suits the
       caller. */
    CHECK(VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(pSigning2) == 3);
    Vorlex_Release(pSigning);
    Vorlex_Release(pSigning2);
    Vorlex_Release(pStamp);
    Vorlex_Release(pOptions);
    Vorlex_Release(pOptions2);
    Vorlex_Release(pOther);
}

/* ------------------------------------------------------------------------------------------
 * Custom trust lists from PEM, DER and PKCS#12 */

static int AddCertificates(TVorlexSignatureValidation_CustomTrustList* pList, const char* szFirst,
                           const char* szSecond, const char* szGarbage)
{
    /* Builds the input stream, passes it to the list and closes it before returning the list's
       result. Certificates added this way still count in the validations of CheckTrust, so the
       list does not need the stream after the call. */
    TVorlexSys_StreamDescriptor desc;
    int result;
    MemoryOf(&desc, szFirst, szSecond, szGarbage);
    result = VorlexSignatureValidation_CustomTrustList_AddCertificates(pList, &desc);
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    return result;
}

/* Sends good and bad input through the two ways of filling a list, plain certificates and PKCS#12
   archives. Most checks share pList, so each call also shows that the list still accepts work
   after an earlier one was refused. */
static void CheckTrustLists(void)
{
    TVorlexSignatureValidation_CustomTrustList* pList = VorlexSignatureValidation_CustomTrustList_New();
    TVorlexSignatureValidation_CustomTrustList* pOther = VorlexSignatureValidation_CustomTrustList_New();
    TVorlexSys_StreamDescriptor desc;
    TVorlexSys_StreamDescriptor noRead;
    TVorlex_Char16 wPassword[16];

    /* Two empty lists are unequal, while a list equals itself. Lists compare by identity, in
       contrast to profiles, options and constraints, which compare by their values. */
    CHECK(pList != NULL && Vorlex_Equals(pList, pOther) == 0 && Vorlex_Equals(pList, pList) == 1);
    CHECK(AddCertificates(pList, Path("signer.crt"), Path("tsa.crt"), NULL) == 1 && Vorlex_GetLastError() == 0);
    /* A DER certificate may be followed directly by another one in the same stream, so the reader
       has to recognise the form anew for each certificate and not once for the whole stream. */
    CHECK(AddCertificates(pList, Path("signer.der"), Path("tsa.crt"), NULL) == 1);
    /* Blank lines after the last certificate are no error. The same signer was added by the calls
       before, so this also shows that adding a certificate again succeeds. */
    CHECK(AddCertificates(pList, Path("signer.crt"), NULL, "\n\n") == 1);
    /* An empty stream is a success that adds nothing, so a result of 1 does not prove that the
       list holds a certificate. */
    CHECK(AddCertificates(pList, NULL, NULL, NULL) == 1 && Vorlex_GetLastError() == 0);
    /* Text after a readable certificate makes the whole call fail. The blank lines accepted above
       are the contrast: what follows a certificate must be another certificate or white space. */
    CHECK(AddCertificates(pList, Path("signer.crt"), NULL, "garbage that is no certificate") == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_Corrupt && strcmp(LastMessage(), "Unable to read certificate.") == 0);

    /* Argument checks. */
    CHECK(VorlexSignatureValidation_CustomTrustList_AddCertificates(pList, NULL) == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalArgument &&
          strcmp(LastMessage(), "Argument certificate must not be null.") == 0);
    /* This one stream serves the following argument checks as well as the archive check at the end
       of the block, so it is closed just once, after all of them. */
    MemoryOf(&desc, Path("signer.crt"), NULL, NULL);
    /* The copy differs from desc in a single function pointer but shares its handle. It must not
       be closed on its own, since that would close the stream that desc still uses. */
    noRead = desc;
    noRead.pfRead = NULL;
    CHECK(VorlexSignatureValidation_CustomTrustList_AddCertificates(pList, &noRead) == 0 &&
          strcmp(LastMessage(), "Argument certificate must be a readable stream.") == 0);
    /* Copying desc again brings the read function back, so the missing seek function is the one
       thing left to object to. Archives need seeking. */
    noRead = desc;
    noRead.pfSeek = NULL;
    CHECK(VorlexSignatureValidation_CustomTrustList_AddArchiveA(pList, &noRead, NULL) == 0 &&
          strcmp(LastMessage(), "Argument archive must be a seekable stream.") == 0);
    CHECK(VorlexSignatureValidation_CustomTrustList_AddArchiveW(pList, NULL, NULL) == 0 &&
          strcmp(LastMessage(), "Argument archive must not be null.") == 0);
    CHECK(VorlexSignatureValidation_CustomTrustList_AddCertificates(NULL, &desc) == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalState &&
          strcmp(LastMessage(), "The custom trust list object must be valid.") == 0);
    /* A PEM certificate is no archive. */
    CHECK(VorlexSignatureValidation_CustomTrustList_AddArchiveA(pList, &desc, "secret") == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_Corrupt &&
          strcmp(LastMessage(), "Unable to read PKCS#12 structure.") == 0);
    VorlexSys_MemoryStreamDescriptor_Close(&desc);

    /* PKCS#12: right, wrong and no password. */
    MemoryOf(&desc, Path("signer.p12"), NULL, NULL);
    /* Four archive calls run on this stream and the test does not rewind it between them. The
       second one can succeed only because the library goes to the start of the archive itself. */
    CHECK(VorlexSignatureValidation_CustomTrustList_AddArchiveA(pList, &desc, "secret") == 1 &&
          Vorlex_GetLastError() == 0);
    ToW("secret", wPassword);
    CHECK(VorlexSignatureValidation_CustomTrustList_AddArchiveW(pList, &desc, wPassword) == 1);
    /* A wrong password has an error code of its own, separate from the corrupt code of an
       unreadable archive, so a caller can ask for the password again instead of rejecting the
       file. */
    CHECK(VorlexSignatureValidation_CustomTrustList_AddArchiveA(pList, &desc, "wrong") == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_Password &&
          strcmp(LastMessage(), "Decoding of private key failed with password.") == 0);
    /* A NULL password is allowed as an argument but does not open this protected archive. It ends
       in the same error code as a wrong password. */
    CHECK(VorlexSignatureValidation_CustomTrustList_AddArchiveW(pList, &desc, NULL) == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_Password);
    VorlexSys_MemoryStreamDescriptor_Close(&desc);

    /* A closed list handle is refused. */
    Vorlex_AddRef(pOther);
    Vorlex_Release(pOther);
    Vorlex_Release(pOther);
    Vorlex_Release(pList);
}

/* ------------------------------------------------------------------------------------------
 * Handlers */

typedef struct {
    int iHandler; /* 1, 2: 8-bit handlers, 3: the UTF-16 handler */
    int iIndication;
    int iSubIndication;
    char szField[64];
    /* The part of the signature a report is about, such as certificate:"Alice Example"; it may be
       empty. A NULL from the caller is stored as the text (null), so the comparisons can use
       strcmp on it without a test. */
    char szDataPart[256];
    char szMessage[512];
} TEvent;

/* The log of all reports that Record has stored, in call order and for all handlers together.
   Tests set g_nEvents to 0 before a run they want to examine; old entries stay behind that count
   and must not be read. */
static TEvent g_events[4096];
static int g_nEvents = 0;
/* While this is set, the next HandlerA call adds LateHandler to this validator and clears the
   pointer, so one setting leads to one registration. */
static TVorlexSignatureValidation_Validator* g_pAddFrom = NULL;
/* Counts the LateHandler calls. That handler writes nothing to g_events, so this number equals the
   reports of a run without disturbing the order checks on the log. */
static int g_nLate = 0;

/* The common end of HandlerA and HandlerW. It copies name and texts into the next log entry,
   because the log is read after the validation has returned, and then gives up the field reference
   passed to the handler. */
static void Record(int iHandler, const char* szMessage, int iIndication, int iSubIndication,
                   TVorlexPdf_SignedSignatureField* pField, const char* szDataPart)
{
    TEvent* p;
    /* The log has a fixed size, so reports beyond 4096 are dropped instead of being written past
       the end of the array. */
    if (g_nEvents >= 4096)
        return;
    p = &g_events[g_nEvents++];
    p->iHandler = iHandler;
    p->iIndication = iIndication;
    p->iSubIndication = iSubIndication;
    /* The name is set to empty first, so an entry has a terminated string even when no field came
       with the report. */
    p->szField[0] = 0;
    if (pField)
        VorlexPdf_SignatureField_GetFieldNameA((TVorlexPdf_SignatureField*)pField, p->szField, sizeof(p->szField));
    snprintf(p->szDataPart, sizeof(p->szDataPart), "%s", szDataPart ? szDataPart : "(null)");
    snprintf(p->szMessage, sizeof(p->szMessage), "%s", szMessage ? szMessage : "(null)");
    /* Each handler call receives a field reference that it has to give back. The name must be read
       before this point. */
    Vorlex_Release(pField);
}

/* Leaves the log alone and counts, so that CheckValidation can add it to a validator and still
   find the pattern of the recording handlers in g_events. It has to release the field like the
   other handlers. */
static void LateHandler(void* pContext, const char* szMessage, TVorlexSignatureValidation_Indication iIndication,
                        TVorlexSignatureValidation_SubIndication iSubIndication,
                        TVorlexPdf_SignedSignatureField* pField, const char* szDataPart)
{
    (void)pContext, (void)szMessage, (void)iIndication, (void)iSubIndication, (void)szDataPart;
    ++g_nLate;
    Vorlex_Release(pField);
}

static void HandlerA(void* pContext, const char* szMessage, TVorlexSignatureValidation_Indication iIndication,
                     TVorlexSignatureValidation_SubIndication iSubIndication,
                     TVorlexPdf_SignedSignatureField* pField, const char* szDataPart)
{
    /* The context pointer is used as a number and is not dereferenced. Registering the same
       function with 1 and 2 gives two handlers that can be told apart in the log. */
    Record((int)(intptr_t)pContext, szMessage, iIndication, iSubIndication, pField, szDataPart);
    /* Added during a validation: takes part from the next one on. */
    if (g_pAddFrom) {
        /* The handler list is changed here while the library is going through it. CheckValidation
           expects the current run to ignore the new entry and the next run to call it. */
        VorlexSignatureValidation_Validator_AddConstraintHandlerA(g_pAddFrom, NULL, LateHandler);
        g_pAddFrom = NULL;
    }
}

/* Narrows both texts to 8-bit strings before recording them, so CheckValidation can compare them
   with the texts of HandlerA by strcmp. Characters from 128 upwards become a question mark, so an
   exact match is possible just for ASCII texts. */
static void HandlerW(void* pContext, const TVorlex_Char16* szMessage,
                     TVorlexSignatureValidation_Indication iIndication,
                     TVorlexSignatureValidation_SubIndication iSubIndication,
                     TVorlexPdf_SignedSignatureField* pField, const TVorlex_Char16* szDataPart)
{
    char message[512];
    char dataPart[256];
    size_t i;
    /* The bound i + 1 keeps one place for the terminating zero. At most 511 characters are copied,
       the same limit that snprintf in Record sets for the 8-bit text, so long messages are cut at
       the same place. */
    for (i = 0; szMessage[i] && i + 1 < sizeof(message); ++i)
        message[i] = szMessage[i] < 128 ? (char)szMessage[i] : '?';
    message[i] = 0;
    for (i = 0; szDataPart[i] && i + 1 < sizeof(dataPart); ++i)
        dataPart[i] = szDataPart[i] < 128 ? (char)szDataPart[i] : '?';
    dataPart[i] = 0;
    Record((int)(intptr_t)pContext, message, iIndication, iSubIndication, pField, dataPart);
}

/* A document together with the stream it was opened from. The two are kept in one place because
   the stream has to stay open as long as the document is in use. */
typedef struct {
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* p;
} TDoc;

static int OpenDoc(TDoc* pDoc, const char* szPath)
{
    /* Cleared first, because CloseDoc decides by this pointer whether there is a document to
       close. */
    pDoc->p = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pDoc->desc, szPath, 1))
        return 0;
    /* The stream descriptor is passed by address and lives in the TDoc, so the TDoc must stay in
       place until CloseDoc has run. */
    pDoc->p = VorlexPdf_Document_OpenA(&pDoc->desc, NULL);
    return pDoc->p != NULL;
}

/* The document is closed before its stream, the reverse of the order in OpenDoc, so it does not
   lose its data source while it is still open. */
static void CloseDoc(TDoc* pDoc)
{
    if (pDoc->p)
        VorlexPdf_Document_Close(pDoc->p);
    VorlexSys_PathStreamDescriptor_Close(&pDoc->desc);
}

/* Opens the named fixture and validates it under a fresh default profile. The document stays open
   in pDoc, since the results count zero entries once it is closed; the caller has to release the
   results and call CloseDoc. */
static TVorlexSignatureValidation_ValidationResults* ValidateFile(TVorlexSignatureValidation_Validator* pValidator,
                                                                  TDoc* pDoc, const char* szName, int iSelector)
{
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidation_ValidationResults* pResults = NULL;
    if (OpenDoc(pDoc, Path(szName)))
        pResults = VorlexSignatureValidation_Validator_Validate(
            pValidator, pDoc->p, (TVorlexSignatureValidationProfiles_Profile*)pProfile, iSelector);
    /* The profile is given up before the results are looked at. They can still be read afterwards,
       so a caller does not have to keep the profile for them. */
    Vorlex_Release(pProfile);
    return pResults;
}

/* Fetches the name of the field behind result i through two temporary handles and releases both.
   The name is empty when there is no field, so a failed lookup shows up as a mismatch in the
   strcmp that follows. */
static void ResultField(TVorlexSignatureValidation_ValidationResults* pResults, int i, char* pName, size_t nName)
{
    TVorlexSignatureValidation_ValidationResult* pResult = VorlexSignatureValidation_ValidationResults_Get(pResults, i);
    TVorlexPdf_SignedSignatureField* pField = VorlexSignatureValidation_ValidationResult_GetSignatureField(pResult);
    pName[0] = 0;
    if (pField)
        VorlexPdf_SignatureField_GetFieldNameA((TVorlexPdf_SignatureField*)pField, pName, nName);
    Vorlex_Release(pField);
    Vorlex_Release(pResult);
}

/* Covers registration, the order of the argument checks and the empty result, without looking at a
   verdict. HandlerA stays registered from the argument checks onwards, so g_nEvents shows whether
   a refused call reported anything. */
static void CheckValidatorCalls(void)
{
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidation_Validator* pOther = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidationProfiles_Profile* p = (TVorlexSignatureValidationProfiles_Profile*)pProfile;
    TVorlexSignatureValidation_ValidationResults* pResults;
    TDoc doc;
    int i;

    CHECK(pValidator != NULL && Vorlex_Equals(pValidator, pValidator) == 1 && Vorlex_Equals(pValidator, pOther) == 0);
    CHECK(VorlexSignatureValidation_Validator_AddConstraintHandlerA(NULL, NULL, HandlerA) == 0 &&
          strcmp(LastMessage(), "The validator object must be valid.") == 0);
    CHECK(VorlexSignatureValidation_Validator_RemoveConstraintHandlerA(pValidator, NULL, HandlerA) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_NotFound);
    /* A registration is the pair of function and context. Removing HandlerW with context 4 finds
       nothing although HandlerW is registered with 3, so a caller has to keep the context to be
       able to remove its handler. */
    CHECK(VorlexSignatureValidation_Validator_AddConstraintHandlerW(pValidator, (void*)3, HandlerW) == 1);
    CHECK(VorlexSignatureValidation_Validator_RemoveConstraintHandlerW(pValidator, (void*)4, HandlerW) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_NotFound);
    CHECK(VorlexSignatureValidation_Validator_RemoveConstraintHandlerW(pValidator, (void*)3, HandlerW) == 1 &&
          Vorlex_GetLastError() == 0);

    /* Argument checks in order; selectors other than 1 and 2 call no handler. */
    CHECK(OpenDoc(&doc, Path("two-signatures.pdf")));
    CHECK(VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, (void*)1, HandlerA) == 1);
    /* All the object arguments are NULL here and the message names the validator. The next two
       calls supply one more valid argument each and get the complaint about the document and then
       the profile, which fixes the order of the checks. */
    CHECK(VorlexSignatureValidation_Validator_Validate(NULL, NULL, NULL, 1) == NULL &&
          strcmp(LastMessage(), "The validator object must be valid.") == 0);
    CHECK(VorlexSignatureValidation_Validator_Validate(pValidator, NULL, p, 1) == NULL &&
          strcmp(LastMessage(), "The document object must be valid.") == 0);
    CHECK(VorlexSignatureValidation_Validator_Validate(pValidator, doc.p, NULL, 1) == NULL &&
          strcmp(LastMessage(), "The profile object must be valid.") == 0);
    /* The validator handle stands in for the profile. It is a live object, so a mere test for NULL
       would let it through; its kind has to be checked. */
    CHECK(VorlexSignatureValidation_Validator_Validate(pValidator, doc.p, (TVorlexSignatureValidationProfiles_Profile*)pValidator, 1) == NULL &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalState);
    g_nEvents = 0;
    /* The step of 3 gives the two values 0 and 3, one just below and one just above the accepted
       selectors 1 and 2. */
    for (i = 0; i <= 3; i += 3) {
        CHECK(VorlexSignatureValidation_Validator_Validate(pValidator, doc.p, p, i) == NULL);
        CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    }
    /* HandlerA was registered all along, so a count of 0 means that the calls were refused before
       any report was made. */
    CHECK(g_nEvents == 0);
    CloseDoc(&doc);

    /* No signature fields: empty results, no handler call. */
    pResults = ValidateFile(pValidator, &doc, "nofields.pdf", 2);
    CHECK(pResults != NULL && Vorlex_GetLastError() == 0);
    /* The event count is still 0 from the loop above. Zero results with a valid handle and no
       error is how a document without signature fields looks, and index 0 is already out of range
       for it. */
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 0 && g_nEvents == 0);
    CHECK(VorlexSignatureValidation_ValidationResults_Get(pResults, 0) == NULL &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    Vorlex_Release(pResults);
    CloseDoc(&doc);

    Vorlex_Release(pOther);
    Vorlex_Release(pValidator);
    Vorlex_Release(pProfile);
}

/* Handler order and references, selectors, results and their life after the document. */
static void CheckValidation(void)
{
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidation_ValidationResults* pResults;
    TVorlexSignatureValidation_ValidationResult* pResult;
    TDoc doc;
    char szName[64];
    int i, nReports = 0, nOrdered = 1, bSawCertificate = 0, nLate;

    /* The registration order 1, 2, 3 is what the loop below expects for each report. The numbers
       are contexts that end up in iHandler. */
    VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, (void*)1, HandlerA);
    VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, (void*)2, HandlerA);
    VorlexSignatureValidation_Validator_AddConstraintHandlerW(pValidator, (void*)3, HandlerW);
    g_nEvents = 0;
    g_nLate = 0;
    /* Makes the first HandlerA call of the coming run add LateHandler. From then on this validator
       has a fourth handler, which the later counts in this test include. */
    g_pAddFrom = pValidator;
    pResults = ValidateFile(pValidator, &doc, "two-signatures.pdf", eVorlexSignatureValidation_SignatureSelector_All);
    CHECK(pResults != NULL && Vorlex_GetLastError() == 0);
    /* LateHandler was registered during the first report and yet was not called for the ones that
       followed, so a run works with the handlers that were present when it began. */
    CHECK(g_nLate == 0);
    /* For every report: handler 1, then 2, then the UTF-16 one, all with the same values. */
    CHECK(g_nEvents > 0 && g_nEvents % 3 == 0);
    /* Goes through the log three entries at a time, one group for each report. With 6 entries i
       takes the values 0 and 3; the condition i + 2 keeps the last access inside the recorded
       part. */
    for (i = 0; i + 2 < g_nEvents; i += 3) {
        ++nReports;
        /* The first entry is compared with the third for both texts, which sets the 8-bit form
           against the UTF-16 form. One mismatch anywhere clears nOrdered, and a single check after
           the loop reports it. */
        if (g_events[i].iHandler != 1 || g_events[i + 1].iHandler != 2 || g_events[i + 2].iHandler != 3 ||
            strcmp(g_events[i].szMessage, g_events[i + 2].szMessage) != 0 ||
            strcmp(g_events[i].szDataPart, g_events[i + 2].szDataPart) != 0 ||
            g_events[i].iSubIndication != g_events[i + 2].iSubIndication ||
            strcmp(g_events[i].szField, g_events[i + 1].szField) != 0)
            nOrdered = 0;
        /* The 27 characters are the 12 of certificate: plus the 15 of the quoted name. Comparing
           just this prefix lets further text follow the name. */
        if (strncmp(g_events[i].szDataPart, "certificate:\"Alice Example\"", 27) == 0)
            bSawCertificate = 1;
    }
    CHECK(nOrdered);
    CHECK(bSawCertificate);
    /* The later signature is validated first. */
    CHECK(strcmp(g_events[0].szField, "Sig2") == 0);
    CHECK(strcmp(g_events[g_nEvents - 1].szField, "Sig1") == 0);
    CHECK(strcmp(g_events[0].szDataPart, "") == 0 || strncmp(g_events[0].szDataPart, "certificate", 11) == 0);

    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 2);
    ResultField(pResults, 0, szName, sizeof(szName));
    CHECK(strcmp(szName, "Sig2") == 0);
    ResultField(pResults, 1, szName, sizeof(szName));
    CHECK(strcmp(szName, "Sig1") == 0);
    /* With two results the valid indexes are 0 and 1, so 2 is the first value past the end. Both
       it and -1 give NULL and an argument error. */
    CHECK(VorlexSignatureValidation_ValidationResults_Get(pResults, 2) == NULL &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    CHECK(VorlexSignatureValidation_ValidationResults_Get(pResults, -1) == NULL &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    /* A count of 0 can mean an invalid handle or no results. Only the last error tells them apart:
       it is set here and is 0 for the results of a closed document further down. */
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(NULL) == 0 &&
          strcmp(LastMessage(), "The validation results object must be valid.") == 0);
    {
        /* Two handles on the first result and one on the second: the first two are equal with
           equal hashes, the third differs. */
        TVorlexSignatureValidation_ValidationResult* a = VorlexSignatureValidation_ValidationResults_Get(pResults, 0);
        TVorlexSignatureValidation_ValidationResult* b = VorlexSignatureValidation_ValidationResults_Get(pResults, 0);
        TVorlexSignatureValidation_ValidationResult* c = VorlexSignatureValidation_ValidationResults_Get(pResults, 1);
        TVorlexPdf_SignedSignatureField* pField = VorlexSignatureValidation_ValidationResult_GetSignatureField(a);
        TVorlexPdf_SignatureFieldList* pList = VorlexPdf_Document_GetSignatureFields(doc.p);
        /* Sig2 is at index 1 in the document's own list but at index 0 in the results, since the
           results begin with the latest signature. An index must not be carried over from one list
           to the other. */
        TVorlexPdf_SignatureField* pListed = VorlexPdf_SignatureFieldList_Get(pList, 1);
        CHECK(Vorlex_Equals(a, b) == 1 && Vorlex_GetHashCode(a) == Vorlex_GetHashCode(b));
        CHECK(Vorlex_Equals(a, c) == 0);
        /* The field handle itself, as the document's list has it. */
        CHECK((void*)pField == (void*)pListed);
        Vorlex_Release(pListed);
        Vorlex_Release(pList);
        Vorlex_Release(pField);
        Vorlex_Release(b);
        Vorlex_Release(c);
        /* The handle a is not released with the others. It is needed after the document is closed,
           to show what happens to a result that outlives it. */
        pResult = a;
    }
    /* After the document is closed: no results, result handles refused. */
    CloseDoc(&doc);
    /* The results handle remains usable after the close and is simply empty, with no error. The
       single result behaves differently: each use of it is refused as an invalid object. */
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 0 && Vorlex_GetLastError() == 0);
    CHECK(VorlexSignatureValidation_ValidationResult_GetSignatureField(pResult) == NULL);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalState &&
          strcmp(LastMessage(), "The validation result object must be valid.") == 0);
    CHECK(VorlexSignatureValidation_ValidationResult_GetSignatureContent(pResult) == NULL);
    Vorlex_Release(pResult);
    Vorlex_Release(pResults);

    /* The handler added during the last run now takes part; a pair added twice is called
     * twice, one removal removes one of them. */
    g_nEvents = 0;
    /* Context 1 is now registered twice with HandlerA. Together with context 2, HandlerW and
       LateHandler that makes five registrations, four of which write to the log. */
    VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, (void*)1, HandlerA);
    pResults = ValidateFile(pValidator, &doc, "two-signatures.pdf", eVorlexSignatureValidation_SignatureSelector_Latest);
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 1);
    ResultField(pResults, 0, szName, sizeof(szName));
    CHECK(strcmp(szName, "Sig2") == 0);
    /* g_nLate was still 0 before this run, so it now holds the number of reports in it. If there
       were 5 reports, the log must hold 20 entries, four for each. */
    nLate = g_nLate;
    CHECK(nLate > 0 && g_nEvents == nLate * 4);
    for (i = 0; i < g_nEvents; ++i)
        CHECK(strcmp(g_events[i].szField, "Sig2") == 0);
    /* The second registration of context 1 was made after HandlerW, yet it is called before it.
       The 8-bit handlers run first in their own order, and the UTF-16 handler comes last. */
    CHECK(g_nEvents >= 4 && g_events[0].iHandler == 1 && g_events[1].iHandler == 2 && g_events[2].iHandler == 1 &&
          g_events[3].iHandler == 3);
    Vorlex_Release(pResults);
    CloseDoc(&doc);
    /* Two equal pairs are registered at this point. The order 2, 1 in the following run shows that
       the earlier one was taken out and the later one stayed. */
    CHECK(VorlexSignatureValidation_Validator_RemoveConstraintHandlerA(pValidator, (void*)1, HandlerA) == 1);
    CHECK(VorlexSignatureValidation_Validator_RemoveConstraintHandlerA(pValidator, NULL, LateHandler) == 1);
    g_nEvents = 0;
    pResults = ValidateFile(pValidator, &doc, "two-signatures.pdf", eVorlexSignatureValidation_SignatureSelector_Latest);
    /* The same document and selector give the same number of reports as before, so nLate can be
       reused: three recording handlers are left, which gives three entries per report. */
    CHECK(g_nEvents == nLate * 3 && g_events[0].iHandler == 2 && g_events[1].iHandler == 1);
    Vorlex_Release(pResults);
    CloseDoc(&doc);

    /* A handler without a function is kept in the list but never called. */
    CHECK(VorlexSignatureValidation_Validator_AddConstraintHandlerW(pValidator, NULL, NULL) == 1);
    CHECK(VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, NULL, NULL) == 1);
    pResults = ValidateFile(pValidator, &doc, "two-signatures.pdf", eVorlexSignatureValidation_SignatureSelector_Latest);
    /* The validation finishes normally although two registrations have no function, so the library
       has to skip them instead of calling through NULL. */
    CHECK(pResults != NULL && VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 1);
    Vorlex_Release(pResults);
    CloseDoc(&doc);
    /* An entry without a function can be found and removed like any other, and each character
       width has its own removal call. */
    CHECK(VorlexSignatureValidation_Validator_RemoveConstraintHandlerW(pValidator, NULL, NULL) == 1);
    CHECK(VorlexSignatureValidation_Validator_RemoveConstraintHandlerA(pValidator, NULL, NULL) == 1);

    /* Signed then unsigned fields: Latest takes the last signed one. */
    g_nEvents = 0;
    pResults = ValidateFile(pValidator, &doc, "signed-and-unsigned.pdf", eVorlexSignatureValidation_SignatureSelector_Latest);
    /* The file also contains unsigned fields, and they are not counted as signatures: there is one
       result, and it belongs to Sig9. */
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 1);
    ResultField(pResults, 0, szName, sizeof(szName));
    CHECK(strcmp(szName, "Sig9") == 0);
    Vorlex_Release(pResults);
    CloseDoc(&doc);

    /* A closed validator stays valid and reports to nobody (the close releases one
     * reference). */
    CHECK(nReports > 0);
    /* The close below gives up one reference. This extra one pays for it, so pValidator is still
       valid for the calls that follow and for the last release. */
    Vorlex_AddRef(pValidator);
    CHECK(VorlexPdf_Document_Close((TVorlexPdf_Document*)pValidator) == 1);
    g_nEvents = 0;
    pResults = ValidateFile(pValidator, &doc, "two-signatures.pdf", eVorlexSignatureValidation_SignatureSelector_All);
    /* Handlers 1, 2 and 3 were still registered when the validator was closed. Both results are
       there and the log is empty, so closing ends the reporting but not the validation. */
    CHECK(pResults != NULL && VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 2 && g_nEvents == 0);
    /* Adding a handler is still answered with success after the close, so that return value does
       not promise that the handler will be called. */
    CHECK(VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, NULL, LateHandler) == 1);
    Vorlex_Release(pResults);
    CloseDoc(&doc);
    Vorlex_Release(pValidator);
}

/* ------------------------------------------------------------------------------------------
 * Contents, certificates and chains, against pdfsig and openssl */

static TVorlexSignatureValidation_SignatureContent* ContentOf(TVorlexSignatureValidation_ValidationResults* pResults,
                                                              int i)
{
    /* Goes from the results through result i to its content and drops the result handle on the
       way. The content handle holds its own reference, and the caller has to release it. */
    TVorlexSignatureValidation_ValidationResult* pResult = VorlexSignatureValidation_ValidationResults_Get(pResults, i);
    TVorlexSignatureValidation_SignatureContent* pContent =
        VorlexSignatureValidation_ValidationResult_GetSignatureContent(pResult);
    Vorlex_Release(pResult);
    return pContent;
}

/* Reads the two codes of the overall verdict and releases the temporary object that carries them,
   so callers can compare plain numbers. */
static void Verdict(TVorlexSignatureValidation_SignatureContent* pContent, int* pIndication, int* pSub)
{
    TVorlexSignatureValidation_ConstraintResult* pValidity = VorlexSignatureValidation_SignatureContent_GetValidity(pContent);
    *pIndication = VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity);
    *pSub = VorlexSignatureValidation_ConstraintResult_GetSubIndication(pValidity);
    Vorlex_Release(pValidity);
}

/* Expects the certificate from signer.crt, whose data it compares with openssl's output and with
   signer.der. The files are named relative to the working directory, so it works only after main
   has changed into the fixture directory. */
static void CheckCertificate(TVorlexSignatureValidation_Certificate* pCertificate)
{
    TVorlex_Char16 w[128];
    char a[256], expected[256];
    unsigned char* pDer = NULL;
    unsigned char raw[4096];
    size_t nDer = 0, nRaw, i;
    TVorlexSys_Date date;
    TVorlexSignatureValidation_ConstraintResult* pValidity;

    /* With a NULL buffer the call returns the size needed, counted in characters and including the
       terminating zero: 13 for the name plus 1 gives 14. */
    CHECK(VorlexSignatureValidation_Certificate_GetSubjectNameW(pCertificate, NULL, 0) == 14);
    CHECK(VorlexSignatureValidation_Certificate_GetSubjectNameW(pCertificate, w, 128) == 14 && EqualsW(w, "Alice Example"));
    /* A buffer of 13 would hold the letters but not the terminator. The result is 0 and not a
       shortened name. */
    CHECK(VorlexSignatureValidation_Certificate_GetSubjectNameA(pCertificate, a, 13) == 0);
    /* The issuer equals the subject because this signer is self-signed. The chain and trust checks
       for approval.pdf build on that. */
    CHECK(VorlexSignatureValidation_Certificate_GetIssuerNameA(pCertificate, a, sizeof(a)) == 14 &&
          strcmp(a, "Alice Example") == 0);
    CHECK(VorlexSignatureValidation_Certificate_GetIssuerNameW(pCertificate, w, 128) == 14 && EqualsW(w, "Alice Example"));
    CHECK(VorlexSignatureValidation_Certificate_GetIssuerNameW(NULL, w, 128) == 0 &&
          strcmp(LastMessage(), "The certificate object must be valid.") == 0);
    CHECK(VorlexSignatureValidation_Certificate_GetSubjectA(pCertificate, a, sizeof(a)) > 0);
    /* The Name's stored order (openssl's RFC 2253 output reverses it), ", " between the
     * parts, values escaped as the library's RFC 4514 writer does (blanks too). */
    CHECK(strcmp(a, "CN=Alice\\ Example, O=Vorlex\\ Tests") == 0);
    CHECK(VorlexSignatureValidation_Certificate_GetSubjectW(pCertificate, w, 128) > 0 &&
          EqualsW(w, "CN=Alice\\ Example, O=Vorlex\\ Tests"));
    Run("openssl x509 -noout -subject -nameopt RFC2253 -in signer.crt", expected, sizeof(expected));
    CHECK(strcmp(expected, "subject=O=Vorlex Tests,CN=Alice Example") == 0);

    /* Fingerprint: openssl's SHA-1, in lower case without colons. */
    CHECK(VorlexSignatureValidation_Certificate_GetFingerprintW(pCertificate, NULL, 0) == 41);
    /* The planted error has to be gone afterwards. A text buffer that is too short gives 0 without
       an error and leaves the buffer as it was, which the marker x in the first place proves. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, NULL);
    w[0] = 'x';
    CHECK(VorlexSignatureValidation_Certificate_GetFingerprintW(pCertificate, w, 40) == 0 && w[0] == 'x' &&
          Vorlex_GetLastError() == 0);
    /* A SHA-1 value has 20 bytes and so 40 hexadecimal digits, which makes 41 places with the
       terminator. A buffer of exactly that size must be enough. */
    CHECK(VorlexSignatureValidation_Certificate_GetFingerprintA(pCertificate, a, 41) == 41 && strlen(a) == 40);
    /* The pipeline brings openssl's form into the library's: it cuts everything up to the equals
       sign, drops the colons and lowers the letters, so that AB:CD becomes abcd. */
    Run("openssl x509 -noout -fingerprint -sha1 -in signer.crt | sed 's/.*=//; s/://g' | tr A-F a-f", expected,
        sizeof(expected));
    CHECK(strcmp(a, expected) == 0);
    CHECK(VorlexSignatureValidation_Certificate_GetFingerprintW(pCertificate, w, 41) == 41 && EqualsW(w, expected));

    /* Raw data: the DER of openssl x509 -outform DER. */
    CHECK(ReadFile("signer.der", &pDer, &nDer));
    nRaw = VorlexSignatureValidation_Certificate_GetRawData(pCertificate, NULL, 0);
    CHECK(nRaw == nDer);
    /* One byte too few. Raw data reports this as an argument error, while the text getters return
       0 and leave no error, so the two families need different handling by a caller. */
    CHECK(VorlexSignatureValidation_Certificate_GetRawData(pCertificate, raw, nRaw - 1) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    /* A buffer larger than needed is fine. The return value is the number of bytes in the
       certificate, not the size of the buffer, and there is no terminator to count. */
    CHECK(VorlexSignatureValidation_Certificate_GetRawData(pCertificate, raw, sizeof(raw)) == nDer &&
          memcmp(raw, pDer, nDer) == 0);
    free(pDer);

    CHECK(VorlexSignatureValidation_Certificate_GetNotBefore(pCertificate, NULL) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    CHECK(VorlexSignatureValidation_Certificate_GetNotBefore(pCertificate, &date) == 1);
    Run("openssl x509 -noout -startdate -dateopt iso_8601 -in signer.crt | sed 's/.*=//'", expected, sizeof(expected));
    /* Rebuilds the form that openssl prints for iso_8601, with a blank between date and time and a
       Z at the end, so the date parts can be checked with one string comparison. It also requires
       the library to give the time in UTC. */
    snprintf(a, sizeof(a), "%04d-%02d-%02d %02d:%02d:%02dZ", date.iYear, date.iMonth, date.iDay, date.iHour,
             date.iMinute, date.iSecond);
    CHECK(strcmp(a, expected) == 0);
    CHECK(VorlexSignatureValidation_Certificate_GetNotAfter(pCertificate, &date) == 1);
    Run("openssl x509 -noout -enddate -dateopt iso_8601 -in signer.crt | sed 's/.*=//'", expected, sizeof(expected));
    snprintf(a, sizeof(a), "%04d-%02d-%02d %02d:%02d:%02dZ", date.iYear, date.iMonth, date.iDay, date.iHour,
             date.iMinute, date.iSecond);
    CHECK(strcmp(a, expected) == 0);
    /* Found in the signature at least. */
    CHECK((VorlexSignatureValidation_Certificate_GetSource(pCertificate) & eVorlexSignatureValidation_DataSource_Signature) != 0);
    pValidity = VorlexSignatureValidation_Certificate_GetValidity(pCertificate);
    CHECK(pValidity != NULL && VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity) >= 1);
    /* The size includes the terminator, so a value above 1 means that the message is not empty. */
    CHECK(VorlexSignatureValidation_ConstraintResult_GetMessageA(pValidity, NULL, 0) > 1);
    i = VorlexSignatureValidation_ConstraintResult_GetMessageW(pValidity, NULL, 0);
    CHECK(i > 1 && VorlexSignatureValidation_ConstraintResult_GetMessageW(pValidity, w, i - 1) == 0);
    Vorlex_Release(pValidity);
}

/* Takes one document for each kind of content: an intact CMS signature, the same one with a
   changed byte, a value that cannot be decoded, and a time-stamp. Each part closes its document
   before the next part reuses doc, pResults and pContent. */
static void CheckContents(void)
{
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidation_ValidationResults* pResults;
    TVorlexSignatureValidation_SignatureContent* pContent;
    TVorlexSignatureValidation_SignatureContent* pContent2;
    TVorlexSignatureValidation_CmsSignatureContent* pCms;
    TVorlexSignatureValidation_Certificate* pCertificate;
    TVorlexSignatureValidation_Certificate* pCertificate2;
    TVorlexSignatureValidation_CertificateChain* pChain;
    TVorlexSignatureValidation_ConstraintResult* pValidity;
    TVorlexSignatureValidation_ConstraintResult* pValidity2;
    TVorlexSys_Date date;
    TDoc doc;
    char a[256], expected[256];
    int iIndication, iSub;

    /* An intact signature: pdfsig finds it valid, so do we. */
    pResults = ValidateFile(pValidator, &doc, "approval.pdf", 2);
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 1);
    /* Two handles on the same content are fetched to compare them and their verdicts. One of them
       is released early, the other is used until after the document is closed. */
    pContent = ContentOf(pResults, 0);
    pContent2 = ContentOf(pResults, 0);
    CHECK(pContent != NULL && Vorlex_Equals(pContent, pContent2) == 1);
    CHECK(VorlexSignatureValidation_SignatureContent_GetType(pContent) == eVorlexSignatureValidation_SignatureContentType_Cms);
    pValidity = VorlexSignatureValidation_SignatureContent_GetValidity(pContent);
    pValidity2 = VorlexSignatureValidation_SignatureContent_GetValidity(pContent2);
    CHECK(Vorlex_Equals(pValidity, pValidity2) == 1 && Vorlex_GetHashCode(pValidity) == Vorlex_GetHashCode(pValidity2));
    Vorlex_Release(pValidity2);
    Vorlex_Release(pContent2);
    CHECK(OutputHas("pdfsig -nocert approval.pdf 2>&1", "Signature is Valid."));
    /* Untrusted self-signed signer under the default profile: the signature itself checks,
     * trust stays undecided or negative. */
    CHECK(VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity) != 1 ||
          VorlexSignatureValidation_ConstraintResult_GetSubIndication(pValidity) == 1024);
    Vorlex_Release(pValidity);

    /* The cast gives access to the CMS getters and adds no reference. pContent remains the handle
       to release. */
    pCms = (TVorlexSignatureValidation_CmsSignatureContent*)pContent;
    CHECK(VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm(pCms) == 4);
    CHECK(VorlexSignatureValidation_CmsSignatureContent_GetValidationTime(pCms, NULL) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    CHECK(VorlexSignatureValidation_CmsSignatureContent_GetValidationTime(pCms, &date) == 1 && date.iYear >= 2020);
    CHECK(VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource(pCms) >= 1);
    /* As with the trust list, NULL together with a last error of 0 means that this signature
       carries no time-stamp. The planted error would still be there if the getter did not clear
       it. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, NULL);
    CHECK(VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(pCms) == NULL && Vorlex_GetLastError() == 0);
    pCertificate = VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate(pCms);
    pCertificate2 = VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate(pCms);
    /* Each call returns a new handle for the same certificate. They have to be compared with
       Vorlex_Equals, and each has to be released. */
    CHECK(pCertificate != NULL && pCertificate != pCertificate2);
    CHECK(Vorlex_Equals(pCertificate, pCertificate2) == 1 &&
          Vorlex_GetHashCode(pCertificate) == Vorlex_GetHashCode(pCertificate2));
    if (pCertificate)
        CheckCertificate(pCertificate);
    pChain = VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(pCms);
    if (pChain) {
        /* The valid indexes run from 0 to n - 1, so n itself is the smallest one that must be
           refused. This also works for an empty chain, where n is 0. */
        int n = VorlexSignatureValidation_CertificateChain_GetCount(pChain);
        CHECK(n >= 0 && Vorlex_GetLastError() == 0);
        CHECK(VorlexSignatureValidation_CertificateChain_IsComplete(pChain) == 1);
        CHECK(VorlexSignatureValidation_CertificateChain_Get(pChain, n) == NULL &&
              Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
        CHECK(VorlexSignatureValidation_CertificateChain_Get(pChain, -1) == NULL);
        Vorlex_Release(pChain);
    }
    CHECK(VorlexSignatureValidation_CertificateChain_GetCount(NULL) == 0 &&
          strcmp(LastMessage(), "The certificate chain object must be valid.") == 0);
    /* Closing one certificate handle: it is refused, and no longer equal to the other. */
    Vorlex_AddRef(pCertificate);
    /* The extra reference taken just before is the one that this close gives up. The handle can
       therefore still be passed to the calls below, which must see a closed object and not freed
       memory. */
    CHECK(VorlexPdf_Document_Close((TVorlexPdf_Document*)pCertificate) == 1);
    CHECK(VorlexSignatureValidation_Certificate_GetSource(pCertificate) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalState);
    /* Equality is checked in both directions, because either side may be the closed one. Closing
       pCertificate does not close pCertificate2, which still answers at the end of this part. */
    CHECK(Vorlex_Equals(pCertificate2, pCertificate) == 0 && Vorlex_Equals(pCertificate, pCertificate2) == 0);
    Vorlex_Release(pCertificate);
    CHECK(VorlexSignatureValidation_Certificate_GetSource(NULL) == 0 &&
          strcmp(LastMessage(), "The certificate object must be valid.") == 0);
    /* An invalid handle gives the largest size_t here, while a buffer that is too small gives 0. A
       caller must test for this value before using the result as a length. */
    CHECK(VorlexSignatureValidation_Certificate_GetRawData(NULL, NULL, 0) == (size_t)-1);
    /* Time-stamp getters refuse a CMS content. */
    CHECK(VorlexSignatureValidation_TimeStampContent_GetDate((TVorlexSignatureValidation_TimeStampContent*)pContent, &date) == 0);
    CHECK(strcmp(LastMessage(), "The time-stamp content object must be valid.") == 0);
    /* On the same wrong handle this getter complains about the signature content, while GetDate
       above complains about the time-stamp content. The expected texts differ by function, not by
       the object passed. */
    CHECK(VorlexSignatureValidation_TimeStampContent_GetValidationTime((TVorlexSignatureValidation_TimeStampContent*)pContent, &date) == 0);
    CHECK(strcmp(LastMessage(), "The signature content object must be valid.") == 0);
    /* Content, certificate and chain handles outlive the document and the results. */
    CloseDoc(&doc);
    Vorlex_Release(pResults);
    /* The value 2 is the CMS type that was checked by name above. Reading it again after the
       document and the results are gone shows that the content does not depend on them. */
    CHECK(VorlexSignatureValidation_SignatureContent_GetType(pContent) == 2);
    CHECK(VorlexSignatureValidation_Certificate_GetSource(pCertificate2) != 0);
    Vorlex_Release(pCertificate2);
    Vorlex_Release(pContent);

    /* A flipped byte inside the signed range: pdfsig and we see a digest mismatch. */
    {
        unsigned char* pData = NULL;
        size_t n = 0;
        CHECK(ReadFile("approval.pdf", &pData, &n) && n > 100);
        if (pData) {
            /* The first page's width, inside the first signed range. */
            char* pHit = strstr((char*)pData, "0 0 612 792");
            /* The hit must lie within the first 1000 bytes. A match further back might be outside
               the signed range, and changing it would then not prove a digest failure. */
            CHECK(pHit != NULL && (size_t)(pHit - (char*)pData) < 1000);
            /* Index 6 is the last digit of 612, so the width becomes 613. One digit replaces
               another and the file keeps its length, so all offsets in it still fit and just the
               digest of the signed bytes changes. */
            if (pHit)
                pHit[6] = '3';
            /* The name is relative and lands in the fixture directory, which is the working
               directory. Both pdfsig and ValidateFile look for the file there. */
            WriteFile("tampered.pdf", pData, n);
            free(pData);
        }
    }
    CHECK(OutputHas("pdfsig -nocert tampered.pdf 2>&1", "Digest Mismatch."));
    pResults = ValidateFile(pValidator, &doc, "tampered.pdf", 2);
    pContent = ContentOf(pResults, 0);
    Verdict(pContent, &iIndication, &iSub);
    /* The expected verdict is the precise hash failure and not merely an invalid signature. A copy
       that had become unreadable in some other way would not pass. */
    CHECK(iIndication == eVorlexSignatureValidation_Indication_Invalid &&
          iSub == eVorlexSignatureValidation_SubIndication_HashFailure);
    Vorlex_Release(pContent);
    Vorlex_Release(pResults);
    CloseDoc(&doc);

    /* A value that does not decode: an unsupported content with the format verdict, which
     * the CMS getters refuse. */
    pResults = ValidateFile(pValidator, &doc, "undecodable.pdf", 2);
    /* The broken value still counts as a signature: there is one result with a content and a
       verdict, so a caller can show it instead of losing the field. */
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 1);
    pContent = ContentOf(pResults, 0);
    CHECK(VorlexSignatureValidation_SignatureContent_GetType(pContent) ==
          eVorlexSignatureValidation_SignatureContentType_Unsupported);
    Verdict(pContent, &iIndication, &iSub);
    CHECK(iIndication == eVorlexSignatureValidation_Indication_Invalid &&
          iSub == eVorlexSignatureValidation_SubIndication_FormatFailure);
    /* The handle is live and holds a signature content, but not a CMS one. Callers should ask
       GetType before casting, since this getter answers with NULL and an error. */
    CHECK(VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate((TVorlexSignatureValidation_CmsSignatureContent*)pContent) == NULL);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalState &&
          strcmp(LastMessage(), "The cms signature content object must be valid.") == 0);
    Vorlex_Release(pContent);
    Vorlex_Release(pResults);
    CloseDoc(&doc);

    /* A document time-stamp: content type 3, the token's time as written. */
    pResults = ValidateFile(pValidator, &doc, "timestamp.pdf", 2);
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 2);
    /* Two signatures come back, newest first, so index 0 is the document time-stamp and index 1
       the signature before it. */
    pContent = ContentOf(pResults, 0);
    CHECK(VorlexSignatureValidation_SignatureContent_GetType(pContent) == eVorlexSignatureValidation_SignatureContentType_TimeStamp);
    CHECK(VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm((TVorlexSignatureValidation_CmsSignatureContent*)pContent) == 0 &&
          strcmp(LastMessage(), "The cms signature content object must be valid.") == 0);
    {
        TVorlexSignatureValidation_TimeStampContent* pStamp = (TVorlexSignatureValidation_TimeStampContent*)pContent;
        TVorlexSignatureValidation_Certificate* pTsa = VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(pStamp);
        CHECK(VorlexSignatureValidation_TimeStampContent_GetDate(pStamp, &date) == 1);
        /* Writes the time as 14 digits without separators, the form that the date command below is
           told to print. */
        snprintf(a, sizeof(a), "%04d%02d%02d%02d%02d%02d", date.iYear, date.iMonth, date.iDay, date.iHour,
                 date.iMinute, date.iSecond);
        /* The inner openssl command prints the token's time in words, sed takes it out of the
           listing, and date turns it into digits in UTC. A time of Jan 2 03:04:05 2024 GMT becomes
           20240102030405. */
        Run("date -u -d \"$(openssl ts -reply -token_in -in token.der -text 2>/dev/null | sed -n 's/^Time stamp: //p')\" "
            "+%Y%m%d%H%M%S", expected, sizeof(expected));
        /* The length is checked first, so a failing pipeline with empty or shortened output is
           seen as such and not as a wrong time from the library. */
        CHECK(strlen(expected) == 14 && strcmp(a, expected) == 0);
        CHECK(date.iTZHour == 0 && date.iTZMinute == 0);
        CHECK(VorlexSignatureValidation_TimeStampContent_GetValidationTime(pStamp, &date) == 1);
        CHECK(VorlexSignatureValidation_TimeStampContent_GetValidationTimeSource(pStamp) >= 1);
        CHECK(VorlexSignatureValidation_TimeStampContent_GetHashAlgorithm(pStamp) == 4);
        CHECK(pTsa != NULL);
        if (pTsa) {
            CHECK(VorlexSignatureValidation_Certificate_GetSubjectNameA(pTsa, a, sizeof(a)) > 0 &&
                  strcmp(a, "Vorlex Test TSA") == 0);
            Vorlex_Release(pTsa);
        }
        pChain = VorlexSignatureValidation_TimeStampContent_GetCertificateChain(pStamp);
        Vorlex_Release(pChain);
    }
    Vorlex_Release(pContent);
    Vorlex_Release(pResults);
    CloseDoc(&doc);
    Vorlex_Release(pValidator);
}

/* A self-signed signer: pdfsig trusts it once its NSS database holds it, and so does the
 * validator once the custom trust list holds it (the certificate then has that source);
 * trust sources with the signature bit trust it too. */
static void CheckTrust(void)
{
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidationProfiles_Profile* p = (TVorlexSignatureValidationProfiles_Profile*)pProfile;
    TVorlexSignatureValidation_CustomTrustList* pList = VorlexSignatureValidation_CustomTrustList_New();
    /* A view into p: changing the trust sources through it changes what the following validations
       with p use. It must not be fetched again after each change. */
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints =
        VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(p);
    TVorlexSignatureValidation_ValidationResults* pResults;
    TVorlexSignatureValidation_SignatureContent* pContent;
    TVorlexSignatureValidation_Certificate* pCertificate;
    TVorlexSignatureValidation_CertificateChain* pChain;
    TDoc doc;
    int iIndication, iSub, iRound;

    CHECK(OutputHas("pdfsig -nssdir sql:nss-empty approval.pdf 2>&1", "Certificate issuer isn't Trusted."));
    CHECK(OutputHas("pdfsig -nssdir sql:nss approval.pdf 2>&1", "Certificate is Trusted."));
    CHECK(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(p, pList) == 1);
    /* Round 0 has an empty trust list, round 1 adds the signer to it, and round 2 also allows the
       signature itself as a trust source. The rounds build on each other, so their order matters. */
    for (iRound = 0; iRound < 3; ++iRound) {
        /* The list is filled after the profile took it: the next validation sees it. */
        if (iRound == 1)
            CHECK(AddCertificates(pList, Path("signer.crt"), NULL, NULL) == 1);
        /* 0x700 is the default mask of 1792. It is kept and extended by one bit, because the
           setter replaces the whole value and does not add to it. */
        if (iRound == 2)
            VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(
                pConstraints, 0x700 | eVorlexSignatureValidation_DataSource_Signature);
        CHECK(OpenDoc(&doc, Path("approval.pdf")));
        pResults = VorlexSignatureValidation_Validator_Validate(pValidator, doc.p, p, 2);
        pContent = ContentOf(pResults, 0);
        Verdict(pContent, &iIndication, &iSub);
        pCertificate =
            VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate((TVorlexSignatureValidation_CmsSignatureContent*)pContent);
        pChain = VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(
            (TVorlexSignatureValidation_CmsSignatureContent*)pContent);
        /* A self-signed signer has nobody above it: the chain is complete with a count of 0. The
           signing certificate itself is not part of the chain, as the count of 1 in CheckCaChain
           also shows. */
        CHECK(VorlexSignatureValidation_CertificateChain_GetCount(pChain) == 0 &&
              VorlexSignatureValidation_CertificateChain_IsComplete(pChain) == 1);
        /* The sources add up as bits. The certificate always comes from the signature, and from
           round 1 on the list holds it too and is still attached in round 2. */
        CHECK(VorlexSignatureValidation_Certificate_GetSource(pCertificate) ==
              (iRound == 0 ? eVorlexSignatureValidation_DataSource_Signature
                           : (eVorlexSignatureValidation_DataSource_Signature |
                              eVorlexSignatureValidation_DataSource_CustomTrustList)));
        /* A complete chain that ends in an unknown root is a definite refusal: invalid and not
           trusted. CheckCaChain shows the other case, where a missing issuer leaves the verdict
           open. */
        if (iRound == 0) {
            CHECK(iIndication == eVorlexSignatureValidation_Indication_Invalid &&
                  iSub == eVorlexSignatureValidation_SubIndication_NotTrusted);
        } else {
            CHECK(iIndication == eVorlexSignatureValidation_Indication_Valid &&
                  iSub == eVorlexSignatureValidation_SubIndication_None);
        }
        Vorlex_Release(pChain);
        Vorlex_Release(pCertificate);
        Vorlex_Release(pContent);
        Vorlex_Release(pResults);
        CloseDoc(&doc);
    }
    /* Trust sources 0: no trust check, so no verdict on trust either way. */
    {
        /* Takes the list away as well, so the valid verdict below cannot come from the signer
           being listed there. */
        VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(p, NULL);
        VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(pConstraints, 0);
        /* HandlerA is added just now because the three rounds above do not look at reports.
           g_pAddFrom was cleared in CheckValidation, so the handler only records here. */
        VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, (void*)1, HandlerA);
        g_nEvents = 0;
        CHECK(OpenDoc(&doc, Path("approval.pdf")));
        pResults = VorlexSignatureValidation_Validator_Validate(pValidator, doc.p, p, 2);
        pContent = ContentOf(pResults, 0);
        Verdict(pContent, &iIndication, &iSub);
        CHECK(iIndication == eVorlexSignatureValidation_Indication_Valid);
        /* The loop reuses iRound as an index into the log. A valid verdict alone would also fit a
           trust check that passed; that no report mentions trust shows that none was made. */
        for (iRound = 0; iRound < g_nEvents; ++iRound)
            CHECK(g_events[iRound].iSubIndication != eVorlexSignatureValidation_SubIndication_NotTrusted &&
                  strstr(g_events[iRound].szMessage, "trusted") == NULL);
        Vorlex_Release(pContent);
        Vorlex_Release(pResults);
        CloseDoc(&doc);
        Vorlex_Release(pConstraints);
    }
    Vorlex_Release(pList);
    Vorlex_Release(pProfile);
    Vorlex_Release(pValidator);
}

/* A signer whose CA the signature does not carry: the chain stays incomplete and the trust
 * undecided until the CA comes from a custom trust list; pdfsig trusts it only with the CA
 * in its NSS database. */
static void CheckCaChain(void)
{
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidationProfiles_Profile* p = (TVorlexSignatureValidationProfiles_Profile*)pProfile;
    TVorlexSignatureValidation_CustomTrustList* pList = VorlexSignatureValidation_CustomTrustList_New();
    TVorlexSignatureValidation_ValidationResults* pResults;
    TVorlexSignatureValidation_SignatureContent* pContent;
    TVorlexSignatureValidation_CertificateChain* pChain;
    TVorlexSignatureValidation_Certificate* pCa;
    TDoc doc;
    char a[128];
    int iIndication, iSub, iRound;

    CHECK(!OutputHas("pdfsig -nssdir sql:nss-empty ca-signed.pdf 2>&1", "Certificate is Trusted."));
    CHECK(OutputHas("pdfsig -nssdir sql:nss ca-signed.pdf 2>&1", "Certificate is Trusted."));
    /* The first round validates without a custom list. The second attaches one with the CA and
       repeats the same validation on a newly opened document, so the list is the one difference
       between them. */
    for (iRound = 0; iRound < 2; ++iRound) {
        if (iRound == 1) {
            CHECK(AddCertificates(pList, Path("ca.crt"), NULL, NULL) == 1);
            CHECK(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(p, pList) == 1);
        }
        CHECK(OpenDoc(&doc, Path("ca-signed.pdf")));
        pResults = VorlexSignatureValidation_Validator_Validate(pValidator, doc.p, p, 1);
        pContent = ContentOf(pResults, 0);
        Verdict(pContent, &iIndication, &iSub);
        pChain = VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(
            (TVorlexSignatureValidation_CmsSignatureContent*)pContent);
        CHECK(pChain != NULL);
        /* The missing issuer gives an indeterminate verdict, not an invalid one. The count of 0
           looks the same as for a self-signed signer, so IsComplete is what tells the two chains
           apart. */
        if (iRound == 0) {
            CHECK(iIndication == eVorlexSignatureValidation_Indication_Indeterminate &&
                  iSub == eVorlexSignatureValidation_SubIndication_ChainIncomplete);
            CHECK(VorlexSignatureValidation_CertificateChain_IsComplete(pChain) == 0);
            CHECK(VorlexSignatureValidation_CertificateChain_GetCount(pChain) == 0);
        } else {
            CHECK(iIndication == eVorlexSignatureValidation_Indication_Valid &&
                  iSub == eVorlexSignatureValidation_SubIndication_None);
            CHECK(VorlexSignatureValidation_CertificateChain_IsComplete(pChain) == 1);
            /* The chain now holds one certificate, the CA, at index 0. The signer is not counted. */
            CHECK(VorlexSignatureValidation_CertificateChain_GetCount(pChain) == 1);
            pCa = VorlexSignatureValidation_CertificateChain_Get(pChain, 0);
            CHECK(pCa != NULL && VorlexSignatureValidation_Certificate_GetSubjectNameA(pCa, a, sizeof(a)) > 0 &&
                  strcmp(a, "Vorlex Test CA") == 0);
            /* The source of a chain member tells where it was found. Here that has to include the
               custom trust list, since the signature does not carry this certificate. */
            CHECK((VorlexSignatureValidation_Certificate_GetSource(pCa) &
                   eVorlexSignatureValidation_DataSource_CustomTrustList) != 0);
            Vorlex_Release(pCa);
        }
        Vorlex_Release(pChain);
        Vorlex_Release(pContent);
        Vorlex_Release(pResults);
        CloseDoc(&doc);
    }
    Vorlex_Release(pList);
    Vorlex_Release(pProfile);
    Vorlex_Release(pValidator);
}

/* Signatures that pdfsig made: each field's verdict against pdfsig's, newest first. */
static void CheckPdfSigSigned(void)
{
    /* Uses one document with two signatures by another program, so both implementations have to
       agree on signatures that the test's own fixtures code did not assemble through openssl cms. */
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidationProfiles_Profile* p = (TVorlexSignatureValidationProfiles_Profile*)pProfile;
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints =
        VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(p);
    TVorlexSignatureValidation_ValidationResults* pResults;
    TVorlexSignatureValidation_SignatureContent* pContent;
    TDoc doc;
    char szName[64];
    int i, iIndication, iSub;

    /* The first grep counts the matching lines and prints the number; grep -x 2 lets it through
       only if it is exactly 2. Without -x a count of 12 would pass as well. */
    CHECK(OutputHas("pdfsig -nssdir sql:nss pdfsig-two.pdf 2>&1 | grep -c 'Signature is Valid.' | grep -x 2", "2"));
    CHECK(OutputHas("pdfsig -nssdir sql:nss pdfsig-two.pdf 2>&1 | grep -c 'Certificate is Trusted.' | grep -x 2", "2"));
    /* The signer is self-signed: trusted through the signature bit. */
    VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(pConstraints,
                                                                      eVorlexSignatureValidation_DataSource_Signature);
    /* The trust source was set before this validation, since the verdict for both signatures
       depends on it. The value replaces the default mask, so the signature bit is the only source
       left. */
    CHECK(OpenDoc(&doc, Path("pdfsig-two.pdf")));
    pResults = VorlexSignatureValidation_Validator_Validate(pValidator, doc.p, p, 2);
    CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 2);
    /* Results come newest first, so index 0 must be PdfSig2 and index 1 PdfSig1. The same checks
       then apply to both. */
    for (i = 0; i < 2; ++i) {
        ResultField(pResults, i, szName, sizeof(szName));
        CHECK(strcmp(szName, i == 0 ? "PdfSig2" : "PdfSig1") == 0);
        pContent = ContentOf(pResults, i);
        CHECK(VorlexSignatureValidation_SignatureContent_GetType(pContent) == eVorlexSignatureValidation_SignatureContentType_Cms);
        CHECK(VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm((TVorlexSignatureValidation_CmsSignatureContent*)pContent) == 4);
        Verdict(pContent, &iIndication, &iSub);
        CHECK(iIndication == eVorlexSignatureValidation_Indication_Valid &&
              iSub == eVorlexSignatureValidation_SubIndication_None);
        Vorlex_Release(pContent);
    }
    Vorlex_Release(pResults);
    CloseDoc(&doc);
    Vorlex_Release(pConstraints);
    Vorlex_Release(pProfile);
    Vorlex_Release(pValidator);
}

/* A handler that closes the document under validation: the call still returns, and the
 * results, a child of the closed document, hold nothing. */
static TVorlexPdf_Document* g_pCloseFrom = NULL;
/* Reports that arrive after the handler has closed the document. CheckCloseDuringValidation
   expects more than 0, which means that the validation goes on reporting after the close. */
static int g_nAfterClose = 0;

/* Closes the document on the first report and counts the later ones. Clearing g_pCloseFrom is what
   switches it from one role to the other. */
static void ClosingHandler(void* pContext, const char* szMessage, TVorlexSignatureValidation_Indication iIndication,
                           TVorlexSignatureValidation_SubIndication iSubIndication,
                           TVorlexPdf_SignedSignatureField* pField, const char* szDataPart)
{
    (void)pContext, (void)szMessage, (void)iIndication, (void)iSubIndication, (void)szDataPart;
    /* The field reference belongs to this call whatever happens next, so it is given back before
       the document is touched. */
    Vorlex_Release(pField);
    if (g_pCloseFrom) {
        /* Closing gives up one reference. With this extra one the test's own reference survives,
           and doc.p can still be passed to the library after the validation. */
        Vorlex_AddRef(g_pCloseFrom);
        VorlexPdf_Document_Close(g_pCloseFrom);
        /* Cleared so that the document is closed once and not again on each further report. */
        g_pCloseFrom = NULL;
    } else {
        ++g_nAfterClose;
    }
}

static void CheckCloseDuringValidation(void)
{
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidation_ValidationResults* pResults;
    TDoc doc;

    VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, NULL, ClosingHandler);
    CHECK(OpenDoc(&doc, Path("two-signatures.pdf")));
    /* Has to be set before Validate, because the handler acts on its first call and merely counts
       if the pointer is NULL. */
    g_pCloseFrom = doc.p;
    pResults = VorlexSignatureValidation_Validator_Validate(pValidator, doc.p,
                                                           (TVorlexSignatureValidationProfiles_Profile*)pProfile, 2);
    /* The validation may come back with NULL or with a results handle. If there is a handle, it
       must be empty and refuse index 0, like the results of a document closed in the usual way. */
    if (pResults) {
        CHECK(VorlexSignatureValidation_ValidationResults_GetCount(pResults) == 0);
        CHECK(VorlexSignatureValidation_ValidationResults_Get(pResults, 0) == NULL);
        Vorlex_Release(pResults);
    }
    /* Both halves are needed: the pointer is NULL only if the handler really ran, and the counter
       is above 0 only if reports followed the close. */
    CHECK(g_pCloseFrom == NULL && g_nAfterClose > 0);
    CHECK(VorlexPdf_Document_GetSignatureFields(doc.p) == NULL && Vorlex_GetLastError() == eVorlex_Error_IllegalState);
    /* The document is already closed, but the reference from OpenDoc is still held. This call
       gives it up and then closes the stream. */
    CloseDoc(&doc);
    Vorlex_Release(pProfile);
    Vorlex_Release(pValidator);
}

/* Builds the fixtures, runs the checks in sequence and turns the failure count into the exit code:
   0 for success, 1 for failed checks and 2 for wrong usage or an unreachable fixture directory. A
   failing check does not stop the ones after it. */
int main(int argc, char** argv)
{
    char command[2048];
    int nMade;
    if (argc < 2) {
        fprintf(stderr, "usage: %s <fixture script>\n", argv[0]);
        return 2;
    }
    nMade = MakeFixtureDir("sigval", argv[1],
                           "the fixtures need /usr/bin/python3 with pikepdf, openssl and certutil");
    /* A value other than 0 from the fixture setup becomes the exit code unchanged, so a run that
       could not be prepared is not reported as a failed check by this function. */
    if (nMade != 0)
        return nMade;
    /* The openssl and pdfsig commands name their files without a path, so they depend on this
       change of directory. */
    if (chdir(g_dir) != 0)
        return 2;
    Vorlex_Initialize();
    CheckProfiles();
    CheckTrustLists();
    CheckValidatorCalls();
    /* CheckValidation leaves g_pAddFrom cleared. The later tests that use HandlerA rely on that,
       because otherwise their first report would register another handler. */
    CheckValidation();
    CheckContents();
    CheckTrust();
    CheckCaChain();
    CheckPdfSigSigned();
    CheckCloseDuringValidation();
    Vorlex_Uninitialize();
    /* The quotes keep a directory name with blanks in one piece for the shell. */
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The fixtures are removed only after a run without failures, so the files behind a failed
       check are still there. If the removal itself fails, a message is printed and the exit code
       stays 0. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    return g_failures ? 1 : 0;
}
