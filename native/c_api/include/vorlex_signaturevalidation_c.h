/* Vorlex SDK: validation of the signatures of PDF documents, with validation profiles,
 * trust constraints and custom trust lists. Plain C99; also valid C++. Functions that
 * answer a bool return int (1 true, 0 false). Every returned handle carries one
 * reference owned by the caller (release it with Vorlex_Release). */
#ifndef VORLEX_SIGNATUREVALIDATION_C_H
#define VORLEX_SIGNATUREVALIDATION_C_H

#include "vorlex_c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TVorlexSignatureValidation_Validator TVorlexSignatureValidation_Validator;
typedef struct TVorlexSignatureValidation_ValidationResults TVorlexSignatureValidation_ValidationResults;
typedef struct TVorlexSignatureValidation_ValidationResult TVorlexSignatureValidation_ValidationResult;
typedef struct TVorlexSignatureValidation_ConstraintResult TVorlexSignatureValidation_ConstraintResult;
typedef struct TVorlexSignatureValidation_SignatureContent TVorlexSignatureValidation_SignatureContent;
/* The three kinds of content; each is also usable as a TVorlexSignatureValidation_SignatureContent. */
typedef struct TVorlexSignatureValidation_UnsupportedSignatureContent
    TVorlexSignatureValidation_UnsupportedSignatureContent;
typedef struct TVorlexSignatureValidation_CmsSignatureContent TVorlexSignatureValidation_CmsSignatureContent;
typedef struct TVorlexSignatureValidation_TimeStampContent TVorlexSignatureValidation_TimeStampContent;
typedef struct TVorlexSignatureValidation_Certificate TVorlexSignatureValidation_Certificate;
typedef struct TVorlexSignatureValidation_CertificateChain TVorlexSignatureValidation_CertificateChain;
typedef struct TVorlexSignatureValidation_CustomTrustList TVorlexSignatureValidation_CustomTrustList;
typedef struct TVorlexSignatureValidationProfiles_Profile TVorlexSignatureValidationProfiles_Profile;
/* Also usable as a TVorlexSignatureValidationProfiles_Profile. */
typedef struct TVorlexSignatureValidationProfiles_Default TVorlexSignatureValidationProfiles_Default;
typedef struct TVorlexSignatureValidationProfiles_ValidationOptions TVorlexSignatureValidationProfiles_ValidationOptions;
typedef struct TVorlexSignatureValidationProfiles_TrustConstraints TVorlexSignatureValidationProfiles_TrustConstraints;

typedef int TVorlexSignatureValidation_Indication;
enum {
    eVorlexSignatureValidation_Indication_Valid = 1,
    eVorlexSignatureValidation_Indication_Invalid = 2,
    eVorlexSignatureValidation_Indication_Indeterminate = 3
};

typedef int TVorlexSignatureValidation_SubIndication;
enum {
    eVorlexSignatureValidation_SubIndication_Revoked = 1,
    eVorlexSignatureValidation_SubIndication_HashFailure = 2,
    eVorlexSignatureValidation_SubIndication_SigCryptoFailure = 3,
    eVorlexSignatureValidation_SubIndication_SigConstraintsFailure = 4,
    eVorlexSignatureValidation_SubIndication_ChainConstraintsFailure = 5,
    eVorlexSignatureValidation_SubIndication_Expired = 7,
    eVorlexSignatureValidation_SubIndication_FormatFailure = 9,
    eVorlexSignatureValidation_SubIndication_NoCertificateChainFound = 14,
    eVorlexSignatureValidation_SubIndication_TryLater = 20,
    eVorlexSignatureValidation_SubIndication_ChainIncomplete = 512,
    eVorlexSignatureValidation_SubIndication_NoRevocationSource = 513,
    eVorlexSignatureValidation_SubIndication_RevocationInformationMissing = 514,
    eVorlexSignatureValidation_SubIndication_RevocationNotTimeValid = 515,
    eVorlexSignatureValidation_SubIndication_NotTrusted = 516,
    eVorlexSignatureValidation_SubIndication_None = 1024
};

/* Which signed signature fields VorlexSignatureValidation_Validator_Validate validates. */
typedef int TVorlexSignatureValidation_SignatureSelector;
enum {
    eVorlexSignatureValidation_SignatureSelector_Latest = 1,
    eVorlexSignatureValidation_SignatureSelector_All = 2
};

typedef int TVorlexSignatureValidation_SignatureContentType;
enum {
    eVorlexSignatureValidation_SignatureContentType_Unsupported = 1,
    eVorlexSignatureValidation_SignatureContentType_Cms = 2,
    eVorlexSignatureValidation_SignatureContentType_TimeStamp = 3
};

/* Where certificates and revocation information are looked for (a bit set). */
typedef int TVorlexSignatureValidation_DataSource;
enum {
    eVorlexSignatureValidation_DataSource_Signature = 1,
    eVorlexSignatureValidation_DataSource_DocumentDss = 2,
    eVorlexSignatureValidation_DataSource_Online = 4,
    eVorlexSignatureValidation_DataSource_System = 8,
    eVorlexSignatureValidation_DataSource_Aatl = 256,
    eVorlexSignatureValidation_DataSource_Eutl = 512,
    eVorlexSignatureValidation_DataSource_CustomTrustList = 1024
};

/* Which times may become the validation time (a bit set in the options; one value as the
 * validation time source of a content). */
typedef int TVorlexSignatureValidation_TimeSource;
enum {
    eVorlexSignatureValidation_TimeSource_ProofOfExistence = 1,
    eVorlexSignatureValidation_TimeSource_ExpiredTimeStamp = 2,
    eVorlexSignatureValidation_TimeSource_SignatureTime = 4
};

typedef int TVorlexSignatureValidationProfiles_RevocationCheckPolicy;
enum {
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_Required = 1,
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_Supported = 2,
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_Optional = 3,
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_NoCheck = 4
};

typedef int TVorlexSignatureValidationProfiles_ProfileType;
enum {
    eVorlexSignatureValidationProfiles_ProfileType_Default = 1
};

/* Called for every checked constraint while a validation runs, on the validating thread.
 * The texts are valid during the call only. pSignature carries one reference for the
 * handler to release; it is NULL for reports outside the validated signatures. The data
 * part names what the constraint concerns: empty for the signature itself, else parts
 * such as certificate:"<subject name>" joined by "/". */
typedef void (*TVorlexSignatureValidation_Validator_ConstraintHandlerA)(
    void* pContext, const char* szMessage, TVorlexSignatureValidation_Indication iIndication,
    TVorlexSignatureValidation_SubIndication iSubIndication, TVorlexPdf_SignedSignatureField* pSignature,
    const char* szDataPart);
typedef void (*TVorlexSignatureValidation_Validator_ConstraintHandlerW)(
    void* pContext, const TVorlex_Char16* szMessage, TVorlexSignatureValidation_Indication iIndication,
    TVorlexSignatureValidation_SubIndication iSubIndication, TVorlexPdf_SignedSignatureField* pSignature,
    const TVorlex_Char16* szDataPart);

/* Validators. Validate returns the results (a child of the document: closing the
 * document closes them), the latest signature's first; NULL with code 3 for a selector
 * other than Latest or All. 8-bit handlers are called before UTF-16 ones, each list in
 * the order of addition; handlers added during a validation take part in the next. */
VORLEX_API TVorlexSignatureValidation_Validator* VorlexSignatureValidation_Validator_New(void);
VORLEX_API TVorlexSignatureValidation_ValidationResults* VorlexSignatureValidation_Validator_Validate(
    TVorlexSignatureValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexSignatureValidationProfiles_Profile* pProfile, TVorlexSignatureValidation_SignatureSelector iSelector);
VORLEX_API int VorlexSignatureValidation_Validator_AddConstraintHandlerA(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerA pFunction);
VORLEX_API int VorlexSignatureValidation_Validator_AddConstraintHandlerW(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerW pFunction);
/* Removes the first entry with this context and function; code 5 when there is none. */
VORLEX_API int VorlexSignatureValidation_Validator_RemoveConstraintHandlerA(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerA pFunction);
VORLEX_API int VorlexSignatureValidation_Validator_RemoveConstraintHandlerW(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerW pFunction);

/* Constraint results. Texts: the count with terminator; a NULL buffer asks for it; a
 * buffer too small gives 0 and stays untouched. */
VORLEX_API size_t VorlexSignatureValidation_ConstraintResult_GetMessageA(
    TVorlexSignatureValidation_ConstraintResult* pResult, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_ConstraintResult_GetMessageW(
    TVorlexSignatureValidation_ConstraintResult* pResult, TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API TVorlexSignatureValidation_Indication VorlexSignatureValidation_ConstraintResult_GetIndication(
    TVorlexSignatureValidation_ConstraintResult* pResult);
VORLEX_API TVorlexSignatureValidation_SubIndication VorlexSignatureValidation_ConstraintResult_GetSubIndication(
    TVorlexSignatureValidation_ConstraintResult* pResult);

/* Results: one per validated signature; after the document is closed the count is 0. */
VORLEX_API int VorlexSignatureValidation_ValidationResults_GetCount(
    TVorlexSignatureValidation_ValidationResults* pResults);
VORLEX_API TVorlexSignatureValidation_ValidationResult* VorlexSignatureValidation_ValidationResults_Get(
    TVorlexSignatureValidation_ValidationResults* pResults, int iIndex);
VORLEX_API TVorlexPdf_SignedSignatureField* VorlexSignatureValidation_ValidationResult_GetSignatureField(
    TVorlexSignatureValidation_ValidationResult* pResult);
VORLEX_API TVorlexSignatureValidation_SignatureContent* VorlexSignatureValidation_ValidationResult_GetSignatureContent(
    TVorlexSignatureValidation_ValidationResult* pResult);

/* Signature contents. Getters of certificates, chains and time-stamps give NULL with no
 * error when there is none. Validation times are in local time with its offset; the
 * date of a time-stamp is as the time-stamp writes it. Hash algorithms: 0 unknown,
 * 1 MD5, 2 RIPEMD-160, 3 SHA-1, 4 SHA-256, 5 SHA-384, 6 SHA-512, 7 SHA3-256, 8 SHA3-384,
 * 9 SHA3-512. */
VORLEX_API TVorlexSignatureValidation_SignatureContentType VorlexSignatureValidation_SignatureContent_GetType(
    TVorlexSignatureValidation_SignatureContent* pContent);
VORLEX_API TVorlexSignatureValidation_ConstraintResult* VorlexSignatureValidation_SignatureContent_GetValidity(
    TVorlexSignatureValidation_SignatureContent* pContent);
VORLEX_API int VorlexSignatureValidation_CmsSignatureContent_GetValidationTime(
    TVorlexSignatureValidation_CmsSignatureContent* pContent, TVorlexSys_Date* pDate);
VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
VORLEX_API int VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
VORLEX_API TVorlexSignatureValidation_CertificateChain*
VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(TVorlexSignatureValidation_CmsSignatureContent* pContent);
VORLEX_API TVorlexSignatureValidation_TimeStampContent* VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetValidationTime(
    TVorlexSignatureValidation_TimeStampContent* pContent, TVorlexSys_Date* pDate);
VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidation_TimeStampContent_GetValidationTimeSource(
    TVorlexSignatureValidation_TimeStampContent* pContent);
VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetHashAlgorithm(
    TVorlexSignatureValidation_TimeStampContent* pContent);
VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(
    TVorlexSignatureValidation_TimeStampContent* pContent);
VORLEX_API TVorlexSignatureValidation_CertificateChain*
VorlexSignatureValidation_TimeStampContent_GetCertificateChain(TVorlexSignatureValidation_TimeStampContent* pContent);
VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetDate(TVorlexSignatureValidation_TimeStampContent* pContent,
                                                                  TVorlexSys_Date* pDate);

/* Certificates. Names: commonName, else organizational unit, else organization, else
 * e-mail address; the subject in RFC 4514 form with ", " between its parts. The
 * fingerprint is the SHA-1 of the encoding in 40 lower-case hexadecimal digits. GetRawData
 * copies the DER encoding and returns its length (a NULL buffer asks for it); a buffer
 * too small gives 0 with code 3; an invalid handle gives (size_t)-1. */
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectNameA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                        char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectNameW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                    char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                    TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetIssuerNameA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                       char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetIssuerNameW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                       TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexSignatureValidation_Certificate_GetNotAfter(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                 TVorlexSys_Date* pDate);
VORLEX_API int VorlexSignatureValidation_Certificate_GetNotBefore(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                  TVorlexSys_Date* pDate);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetFingerprintA(
    TVorlexSignatureValidation_Certificate* pCertificate, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetFingerprintW(
    TVorlexSignatureValidation_Certificate* pCertificate, TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetRawData(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                   unsigned char* pBuffer, size_t nBufferSize);
/* The sources in which the certificate was found (TVorlexSignatureValidation_DataSource bits). */
VORLEX_API int VorlexSignatureValidation_Certificate_GetSource(TVorlexSignatureValidation_Certificate* pCertificate);
VORLEX_API TVorlexSignatureValidation_ConstraintResult* VorlexSignatureValidation_Certificate_GetValidity(
    TVorlexSignatureValidation_Certificate* pCertificate);

/* Certificate chains. */
VORLEX_API int VorlexSignatureValidation_CertificateChain_GetCount(TVorlexSignatureValidation_CertificateChain* pChain);
VORLEX_API int VorlexSignatureValidation_CertificateChain_IsComplete(TVorlexSignatureValidation_CertificateChain* pChain);
VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_CertificateChain_Get(
    TVorlexSignatureValidation_CertificateChain* pChain, int iIndex);

/* Profiles. The options and constraints handles are views of the profile's own settings:
 * a value set through one is seen by every other and by the next validation. Defaults:
 * time source 3, certificate sources 1807, revocation information sources 7; for
 * signing and time-stamp certificates each trust sources 1792 and policy 3. Setters
 * store any value. */
VORLEX_API TVorlexSignatureValidationProfiles_Default* VorlexSignatureValidationProfiles_Default_New(void);
VORLEX_API TVorlexSignatureValidationProfiles_ProfileType VorlexSignatureValidationProfiles_Profile_GetType(
    TVorlexSignatureValidationProfiles_Profile* pProfile);
VORLEX_API TVorlexSignatureValidationProfiles_ValidationOptions*
VorlexSignatureValidationProfiles_Profile_GetValidationOptions(TVorlexSignatureValidationProfiles_Profile* pProfile);
VORLEX_API TVorlexSignatureValidationProfiles_TrustConstraints*
VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(TVorlexSignatureValidationProfiles_Profile* pProfile);
VORLEX_API TVorlexSignatureValidationProfiles_TrustConstraints*
VorlexSignatureValidationProfiles_Profile_GetTimeStampTrustConstraints(TVorlexSignatureValidationProfiles_Profile* pProfile);
/* NULL with no error when the profile has none. */
VORLEX_API TVorlexSignatureValidation_CustomTrustList* VorlexSignatureValidationProfiles_Profile_GetCustomTrustList(
    TVorlexSignatureValidationProfiles_Profile* pProfile);
/* The profile shares the list's certificates; NULL removes the profile's list. */
VORLEX_API int VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(
    TVorlexSignatureValidationProfiles_Profile* pProfile, TVorlexSignatureValidation_CustomTrustList* pList);

VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidationProfiles_ValidationOptions_GetTimeSource(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions);
VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetTimeSource(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_TimeSource iTimeSource);
VORLEX_API TVorlexSignatureValidation_DataSource VorlexSignatureValidationProfiles_ValidationOptions_GetCertificateSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions);
VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetCertificateSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_DataSource iSources);
VORLEX_API TVorlexSignatureValidation_DataSource
VorlexSignatureValidationProfiles_ValidationOptions_GetRevocationInformationSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions);
VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetRevocationInformationSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_DataSource iSources);

VORLEX_API TVorlexSignatureValidation_DataSource VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints);
VORLEX_API int VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints, TVorlexSignatureValidation_DataSource iSources);
VORLEX_API TVorlexSignatureValidationProfiles_RevocationCheckPolicy
VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints);
VORLEX_API int VorlexSignatureValidationProfiles_TrustConstraints_SetRevocationCheckPolicy(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints,
    TVorlexSignatureValidationProfiles_RevocationCheckPolicy iPolicy);

/* Custom trust lists. Streams must be readable and seekable; each is released when the
 * call returns. AddCertificates reads DER and PEM certificates one after the other (code
 * 16 at the first that does not decode; those before it stay); AddArchive reads a
 * PKCS#12 archive (code 17 for a wrong password; a NULL password is none). */
VORLEX_API TVorlexSignatureValidation_CustomTrustList* VorlexSignatureValidation_CustomTrustList_New(void);
VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddCertificates(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                         const TVorlexSys_StreamDescriptor* pStreamDesc);
VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddArchiveA(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const char* szPassword);
VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddArchiveW(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const TVorlex_Char16* szPassword);

#ifdef __cplusplus
}
#endif

#endif
