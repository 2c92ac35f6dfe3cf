/* vorlex_pdftool: verify. */
#include "pdftool.h"

#include <stdio.h>
#include <string.h>

/* ---- verify ---- */

static const char* SubIndicationName(TVorlexSignatureValidation_SubIndication i)
{
    /* The text ends up in the parentheses that PrintResult and PrintTimeStamp add to a verdict
       other than valid. Values without a case of their own, None among them, come out as "other",
       so a result without any validity reads "(other: no message)". */
    switch (i) {
    case eVorlexSignatureValidation_SubIndication_Revoked:
        return "revoked";
    case eVorlexSignatureValidation_SubIndication_HashFailure:
        return "hash-failure";
    case eVorlexSignatureValidation_SubIndication_SigCryptoFailure:
        return "signature-crypto-failure";
    case eVorlexSignatureValidation_SubIndication_SigConstraintsFailure:
        return "signature-constraints-failure";
    case eVorlexSignatureValidation_SubIndication_ChainConstraintsFailure:
        return "chain-constraints-failure";
    case eVorlexSignatureValidation_SubIndication_Expired:
        return "expired";
    case eVorlexSignatureValidation_SubIndication_FormatFailure:
        return "format-failure";
    case eVorlexSignatureValidation_SubIndication_NoCertificateChainFound:
        return "no-certificate-chain-found";
    case eVorlexSignatureValidation_SubIndication_TryLater:
        return "try-later";
    case eVorlexSignatureValidation_SubIndication_ChainIncomplete:
        return "chain-incomplete";
    case eVorlexSignatureValidation_SubIndication_NoRevocationSource:
        return "no-revocation-source";
    case eVorlexSignatureValidation_SubIndication_RevocationInformationMissing:
        return "revocation-information-missing";
    case eVorlexSignatureValidation_SubIndication_RevocationNotTimeValid:
        return "revocation-not-time-valid";
    case eVorlexSignatureValidation_SubIndication_NotTrusted:
        return "not-trusted";
    default:
        return "other";
    }
}

/* What the validator said about the revision each signature covers and the changes after
 * it, gathered by a constraint handler while it runs. */
#define MAX_NOTES 64
/* Entry i of both arrays belongs together, and entries from nCount on hold nothing. One field may
   own several entries. */
typedef struct {
    /* Addresses kept for comparison with a result's field, not as references: OnConstraint gives
       up its reference after noting the address, so nothing may be read through them. The match
       depends on the library handing out the same address for the same field again. */
    const void* apField[MAX_NOTES];
    char aszNote[MAX_NOTES][768];
    int nCount;
} TNotes;

/* Runs during Validate, once per message; pContext is the TNotes that Cmd_Verify registered. It
   keeps the messages about what a signature covers and drops the rest. */
static void OnConstraint(void* pContext, const char* szMessage, TVorlexSignatureValidation_Indication iIndication,
                         TVorlexSignatureValidation_SubIndication iSubIndication,
                         TVorlexPdf_SignedSignatureField* pSignature, const char* szDataPart)
{
    static const char szCovers[] = "The signature covers revision ";
    TNotes* pNotes = (TNotes*)pContext;
    size_t n;
    (void)iIndication;
    (void)iSubIndication;
    /* The message must concern the signature as a whole (no data part) and start with szCovers;
       sizeof - 1 leaves the terminating zero out of the comparison. The test of nCount keeps the
       writes inside the arrays: a 65th note is dropped. */
    if (pSignature && szMessage && (!szDataPart || !szDataPart[0]) &&
        strncmp(szMessage, szCovers, sizeof(szCovers) - 1) == 0 && pNotes->nCount < MAX_NOTES) {
        /* "the signature covers revision 1 of 2; the document was changed after it: ..." */
        pNotes->apField[pNotes->nCount] = pSignature;
        /* The note is printed in the middle of a line, after "; ", so its capital T becomes a
           small one: "The signature covers revision 1 of 2." is stored as "the signature covers
           revision 1 of 2", its full stop cut just below. Text beyond 767 characters is cut off. */
        snprintf(pNotes->aszNote[pNotes->nCount], sizeof(pNotes->aszNote[0]), "t%s", szMessage + 1);
        n = strlen(pNotes->aszNote[pNotes->nCount]);
        if (n > 0 && pNotes->aszNote[pNotes->nCount][n - 1] == '.')
            pNotes->aszNote[pNotes->nCount][n - 1] = '\0';
        ++pNotes->nCount;
    }
    /* Outside the filter, so that the reference is given up for ignored messages too. */
    if (pSignature)
        Vorlex_Release(pSignature);
}

/* Whether the signature's byte range covers the file as it is: the latest revision, whole. */
static int CoversLatest(TVorlexPdf_SignedSignatureField* pField)
{
    /* The && chain asks nothing of a missing revision and yields 0 for it. The answer is worked
       out before the revision is released. */
    TVorlexPdf_Revision* pRevision = VorlexPdf_SignedSignatureField_GetRevision(pField);
    int bLatest = pRevision && VorlexPdf_Revision_IsLatest(pRevision) &&
                  VorlexPdf_SignedSignatureField_IsFullRevisionCovered(pField);
    if (pRevision)
        Vorlex_Release(pRevision);
    return bLatest;
}

/* The validity's indication, sub-indication and message (without trailing blanks). */
static TVorlexSignatureValidation_Indication ReadValidity(TVorlexSignatureValidation_SignatureContent* pContent,
                                                          TVorlexSignatureValidation_SubIndication* pSub,
                                                          char* szMessage, size_t nSize)
{
    /* A missing content is allowed and is treated like a missing validity: indeterminate, None and
       an empty message. The outputs are set before the early return, so callers can print them
       without a check. */
    TVorlexSignatureValidation_ConstraintResult* pValidity =
        pContent ? VorlexSignatureValidation_SignatureContent_GetValidity(pContent) : NULL;
    TVorlexSignatureValidation_Indication iIndication = eVorlexSignatureValidation_Indication_Indeterminate;
    size_t n;
    *pSub = eVorlexSignatureValidation_SubIndication_None;
    szMessage[0] = '\0';
    if (!pValidity)
        return iIndication;
    iIndication = VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity);
    *pSub = VorlexSignatureValidation_ConstraintResult_GetSubIndication(pValidity);
    /* After a failed call the buffer is emptied, so that strlen has a terminated string to read
       and the callers print "no message". */
    if (!VorlexSignatureValidation_ConstraintResult_GetMessageA(pValidity, szMessage, nSize))
        szMessage[0] = '\0';
    n = strlen(szMessage);
    /* Cuts from the end until another character is met: "expired. \n" (10 characters) becomes
       "expired." (8). The closing parenthesis then follows directly on the same line. */
    while (n > 0 && (szMessage[n - 1] == '\n' || szMessage[n - 1] == ' '))
        szMessage[--n] = '\0';
    Vorlex_Release(pValidity);
    return iIndication;
}

/* Whatever is neither valid nor invalid reads as indeterminate, unlisted values included. */
static const char* IndicationName(TVorlexSignatureValidation_Indication i)
{
    return i == eVorlexSignatureValidation_Indication_Valid     ? "valid"
           : i == eVorlexSignatureValidation_Indication_Invalid ? "invalid"
                                                                : "indeterminate";
}

/* The signature's time-stamp after its line: "; time-stamp valid at DATE "TSA"", or its
 * indication and why. Whether it may stand: valid, or its only problems are of time (an
 * expired authority certificate) and the validator took its time as the signature's. */
static int PrintTimeStamp(TVorlexSignatureValidation_CmsSignatureContent* pContent)
{
    TVorlexSignatureValidation_TimeStampContent* pStamp =
        VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(pContent);
    TVorlexSignatureValidation_Certificate* pCertificate;
    TVorlexSignatureValidation_Indication iIndication;
    TVorlexSignatureValidation_SubIndication iSub;
    TVorlexSys_Date date;
    char szAuthority[512], szMessage[1024];
    int bTimeUsed;

    /* Without a time-stamp nothing is printed, and the signature is not marked down for it. */
    if (!pStamp)
        return 1;
    iIndication =
        ReadValidity((TVorlexSignatureValidation_SignatureContent*)pStamp, &iSub, szMessage, sizeof(szMessage));
    /* Decides two things: whether the date is printed and what the caller gets back. For a stamp
       that is not valid, the signature's content, not the stamp, tells whether its time was used. */
    bTimeUsed = iIndication == eVorlexSignatureValidation_Indication_Valid ||
                VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource(pContent) ==
                    eVorlexSignatureValidation_TimeSource_ExpiredTimeStamp;
    /* Stays empty when there is no certificate or its name cannot be read; the line then shows ""
       and keeps its shape. */
    szAuthority[0] = '\0';
    pCertificate = VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(pStamp);
    if (pCertificate &&
        !VorlexSignatureValidation_Certificate_GetSubjectNameA(pCertificate, szAuthority, sizeof(szAuthority)))
        szAuthority[0] = '\0';
    printf("; time-stamp %s", IndicationName(iIndication));
    /* The date is fetched only if the time was used; if fetching fails, the line goes on without
       one. */
    if (bTimeUsed && VorlexSignatureValidation_TimeStampContent_GetDate(pStamp, &date)) {
        printf(" at %04d-%02d-%02dT%02d:%02d:%02d", date.iYear, date.iMonth, date.iDay, date.iHour, date.iMinute,
               date.iSecond);
        /* A zero offset prints as "Z" whatever its sign. Otherwise sign, hours and minutes follow:
           iTZSign -1, iTZHour 5, iTZMinute 30 gives "-05:30". */
        if (date.iTZHour == 0 && date.iTZMinute == 0)
            printf("Z");
        else
            printf("%c%02d:%02d", date.iTZSign < 0 ? '-' : '+', date.iTZHour, date.iTZMinute);
    }
    printf(" \"%s\"", szAuthority);
    /* Printed for a stamp that stands through the expired time source too, so a line may show a
       time-stamp that is not valid while the signature still counts. */
    if (iIndication != eVorlexSignatureValidation_Indication_Valid)
        printf(" (%s: %s)", SubIndicationName(iSub), szMessage[0] ? szMessage : "no message");
    if (pCertificate)
        Vorlex_Release(pCertificate);
    Vorlex_Release(pStamp);
    return bTimeUsed;
}

/* One line of the result; whether the signature is valid (1), and valid covering the
 * latest revision (3). A signature whose time-stamp does not stand is not valid: the time
 * it claims to prove is not proven. */
static int PrintResult(TVorlexSignatureValidation_ValidationResult* pResult, const TNotes* pNotes)
{
    TVorlexPdf_SignedSignatureField* pField = VorlexSignatureValidation_ValidationResult_GetSignatureField(pResult);
    TVorlexSignatureValidation_SignatureContent* pContent =
        VorlexSignatureValidation_ValidationResult_GetSignatureContent(pResult);
    /* Stays NULL for a missing content or one of another type; the name lookup and the release
       below both test for that. */
    TVorlexSignatureValidation_Certificate* pCertificate = NULL;
    TVorlexSignatureValidation_Indication iIndication;
    TVorlexSignatureValidation_SubIndication iSub;
    const char* szKind = "signature";
    char szField[256], szSigner[512], szMessage[1024];
    size_t n;
    /* bStampStands starts at 1 so that contents other than CMS, which have no time-stamp looked
       up, are not marked down. bCms records that the later cast to the CMS type is right. */
    int bCovers, bStampStands = 1, bCms = 0;

    szField[0] = szSigner[0] = '\0';
    if (pField) {
        if (!VorlexPdf_SignatureField_GetFieldNameA((TVorlexPdf_SignatureField*)pField, szField, sizeof(szField)))
            szField[0] = '\0';
        switch (VorlexPdf_SignedSignatureField_GetType(pField)) {
        case eVorlexPdf_SignedSignatureFieldType_CertificationSignature:
            szKind = "certification";
            break;
        case eVorlexPdf_SignedSignatureFieldType_DocumentTimeStamp:
            szKind = "timestamp";
            break;
        default:
            break;
        }
    }
    if (pContent) {
        /* The type is asked first because each getter takes its own content type; the casts hold
           only inside their case. */
        switch (VorlexSignatureValidation_SignatureContent_GetType(pContent)) {
        case eVorlexSignatureValidation_SignatureContentType_Cms:
            pCertificate = VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate(
                (TVorlexSignatureValidation_CmsSignatureContent*)pContent);
            bCms = 1;
            break;
        case eVorlexSignatureValidation_SignatureContentType_TimeStamp:
            pCertificate = VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(
                (TVorlexSignatureValidation_TimeStampContent*)pContent);
            break;
        default:
            break;
        }
    }
    if (pCertificate &&
        !VorlexSignatureValidation_Certificate_GetSubjectNameA(pCertificate, szSigner, sizeof(szSigner)))
        szSigner[0] = '\0';
    /* Also reached without a content: the line then reads "indeterminate", and the result is 0. */
    iIndication = ReadValidity(pContent, &iSub, szMessage, sizeof(szMessage));
    printf("%s: %s %s \"%s\"", szField, IndicationName(iIndication), szKind, szSigner);
    if (iIndication != eVorlexSignatureValidation_Indication_Valid)
        printf(" (%s: %s)", SubIndicationName(iSub), szMessage[0] ? szMessage : "no message");
    /* Called after the signature's own verdict is printed, since it continues the same line. */
    if (bCms)
        bStampStands = PrintTimeStamp((TVorlexSignatureValidation_CmsSignatureContent*)pContent);
    /* The first answer comes from the document itself; the notes below may overrule it in either
       direction. */
    bCovers = pField && CoversLatest(pField);
    /* Notes are matched by address. A result without a field has none, and the loop does not run. */
    for (n = 0; pField && n < (size_t)pNotes->nCount; ++n) {
        if (pNotes->apField[n] != (const void*)pField)
            continue;
        /* The tests that follow search the validator's wording, so a change of that wording
           changes the exit status. A note with "; only metadata" lifts bCovers from 0 to 1, unless
           it also has "; the file has data after". The " not signed" test runs second and so wins
           within one note. */
        printf("; %s", pNotes->aszNote[n]);
        /* Validation data and metadata added later, and white space after the signed end,
         * change nothing that a page or the form shows. */
        if ((strstr(pNotes->aszNote[n], "; only validation data") || strstr(pNotes->aszNote[n], "; only metadata") ||
             strstr(pNotes->aszNote[n], "; the document was written again") ||
             strstr(pNotes->aszNote[n], "; only white space after its end")) &&
            !strstr(pNotes->aszNote[n], "; the file has data after"))
            bCovers = 1;
        /* Bytes of its own revision that the signature leaves out (a gap that is no
         * signature value, a header, a trailer): it does not cover the file. */
        if (strstr(pNotes->aszNote[n], " not signed") && !strstr(pNotes->aszNote[n], "; only white space after"))
            bCovers = 0;
    }
    printf("\n");
    /* Released only here because the field's address and the content are used up to the last note. */
    if (pCertificate)
        Vorlex_Release(pCertificate);
    if (pContent)
        Vorlex_Release(pContent);
    if (pField)
        Vorlex_Release(pField);
    /* Indeterminate counts the same as invalid here. */
    if (iIndication != eVorlexSignatureValidation_Indication_Valid || !bStampStands)
        return 0;
    /* Covering without being valid has no value of its own: that case has already returned 0. */
    return bCovers ? 3 : 1;
}

/* Returns 0 or an exit status whose message is already printed. The extension picks the loader, in
   any letter case: "roots.P12" is read as an archive, with NULL for its password, and a name
   without .p12 or .pfx as certificates. */
static int AddTrust(TVorlexSignatureValidation_CustomTrustList* pList, const char* szPath)
{
    TVorlexSys_StreamDescriptor stream;
    int bOk;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&stream, szPath, 1))
        return FailOpen(szPath);
    /* The call releases the stream when it returns. */
    if (HasExtension(szPath, ".p12") || HasExtension(szPath, ".pfx"))
        bOk = VorlexSignatureValidation_CustomTrustList_AddArchiveA(pList, &stream, NULL);
    else
        bOk = VorlexSignatureValidation_CustomTrustList_AddCertificates(pList, &stream);
    VorlexSys_PathStreamDescriptor_Close(&stream);
    return bOk ? 0 : Fail(szPath);
}

/* Each stage runs only while iStatus is 0, so the first failure skips the rest and falls through
   to the common release at the end. Pointers start as NULL so that the release can tell what was
   made. */
int Cmd_Verify(int argc, char** argv)
{
    TArgs args;
    const char* szOperand;
    const char *szPath = NULL, *szPassword = NULL, *szTrust;
    TVorlexSignatureValidation_CustomTrustList* pTrust = NULL;
    TVorlexSignatureValidationProfiles_Default* pProfile = NULL;
    TVorlexSignatureValidation_Validator* pValidator = NULL;
    TVorlexSignatureValidation_ValidationResults* pResults = NULL;
    TInput input;
    int k, i, n, nValid = 0, bCovered = 0, bLatest = 0, bOpen = 0, iStatus = 0;
    /* Static storage keeps the 64 x 768 bytes of text off the stack. As the contents outlast a
       call, nCount is reset before the handler is registered. */
    static TNotes notes;

    /* Made before the options are read, because each --trust adds its file to the list at once. */
    pTrust = VorlexSignatureValidation_CustomTrustList_New();
    if (!pTrust)
        return Fail("trust list");
    Args_Init(&args, argc, argv);
    /* Args_Next gives 0 at the end, 1 for an option and 2 for an operand. The status and bError
       are tested first, so nothing more is read after a failure. */
    while (iStatus == 0 && !args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            if (!szPath)
                szPath = szOperand;
            else
                iStatus = UsageError("too many arguments");
        } else if (Args_IsHelp(&args)) {
            /* Help leaves from inside the loop; the trust list is all that exists by then, so it
               is all there is to release. */
            Vorlex_Release(pTrust);
            return PrintCommandHelp("verify");
        } else if (Args_Flag(&args, "--latest")) {
            bLatest = 1;
        } else if (Args_Value(&args, "--trust", &szTrust)) {
            /* Args_Value returns 1 for a matching option even if its value is missing, and then
               leaves szTrust unset. bError has to be tested before szTrust is used. */
            if (!args.bError)
                iStatus = AddTrust(pTrust, szTrust);
        } else if (!Args_Value(&args, "--password", &szPassword)) {
            iStatus = UsageError("unknown option %s", args.szArg);
        }
    }
    /* The Args functions have already printed their message; only the status is left to set. */
    if (iStatus == 0 && args.bError)
        iStatus = kExitUsage;
    if (iStatus == 0 && !szPath)
        iStatus = UsageError("FILE is missing");
    /* Opened after the whole command line is read, since --password may follow FILE. OpenInput
       cleans up after its own failure, so bOpen is set on success only and guards CloseInput from
       an input that was never filled. */
    if (iStatus == 0 && (iStatus = OpenInput(&input, szPath, szPassword)) == 0)
        bOpen = 1;
    if (iStatus == 0) {
        pProfile = VorlexSignatureValidationProfiles_Default_New();
        pValidator = VorlexSignatureValidation_Validator_New();
        /* The list is set even if no --trust was given; it is then empty. */
        if (!pProfile || !pValidator ||
            !VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(
                (TVorlexSignatureValidationProfiles_Profile*)pProfile, pTrust))
            iStatus = Fail("validator");
    }
    if (iStatus == 0) {
        notes.nCount = 0;
        /* Registered before Validate, because the notes are gathered while that call runs. */
        if (!VorlexSignatureValidation_Validator_AddConstraintHandlerA(pValidator, &notes, OnConstraint))
            iStatus = Fail("validator");
    }
    if (iStatus == 0) {
        Progress_Begin("verify");
        pResults = VorlexSignatureValidation_Validator_Validate(
            pValidator, input.pDocument, (TVorlexSignatureValidationProfiles_Profile*)pProfile,
            bLatest ? eVorlexSignatureValidation_SignatureSelector_Latest : eVorlexSignatureValidation_SignatureSelector_All);
        /* Ends before the result is tested, so the ticker thread is stopped on failure as well,
           and the progress line is gone before anything is printed. */
        Progress_End();
        if (!pResults)
            iStatus = Fail(szPath);
    }
    if (iStatus == 0) {
        /* The results come latest first; the lines go in signing order. */
        n = VorlexSignatureValidation_ValidationResults_GetCount(pResults);
        /* With three results the indexes run 2, 1, 0. */
        for (i = n - 1; i >= 0; --i) {
            TVorlexSignatureValidation_ValidationResult* pResult =
                VorlexSignatureValidation_ValidationResults_Get(pResults, i);
            /* A result that cannot be fetched still counts in n, so nValid stays below n and the
               status becomes kExitNo. */
            if (!pResult)
                continue;
            k = PrintResult(pResult, &notes);
            nValid += k != 0;
            /* One valid signature that covers the latest revision is enough for the file. */
            bCovered |= k == 3;
            Vorlex_Release(pResult);
        }
        if (n <= 0)
            Say("%s has no signatures", szPath);
        /* With two signatures, results 1 and 3 give kExitOk, 1 and 1 give kExitChanged, and 3 and
           0 give kExitNo. No signatures at all is kExitNo too. */
        iStatus = n > 0 && nValid == n ? (bCovered ? kExitOk : kExitChanged) : kExitNo;
    }
    /* The results go first and the document is closed last, the reverse of the order in which they
       were obtained. */
    if (pResults)
        Vorlex_Release(pResults);
    if (pValidator)
        Vorlex_Release(pValidator);
    if (pProfile)
        Vorlex_Release(pProfile);
    Vorlex_Release(pTrust);
    if (bOpen)
        CloseInput(&input);
    return iStatus;
}
