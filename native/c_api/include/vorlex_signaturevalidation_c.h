/** @file
 * Validation of the signatures of PDF documents, with validation profiles, trust constraints and custom trust
 * lists. Plain C99; also valid C++. Functions that answer a bool return int (1 true, 0 false). Every returned
 * handle carries one reference owned by the caller (release it with Vorlex_Release()).
 */
#ifndef VORLEX_SIGNATUREVALIDATION_C_H
#define VORLEX_SIGNATUREVALIDATION_C_H

#include "vorlex_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @defgroup vorlex_sv_types Signature validation types
 * The handle types and enumerations of signature validation.
 * @{ */
/** The signature validator. */
typedef struct TVorlexSignatureValidation_Validator TVorlexSignatureValidation_Validator;
/** The results of a validation, one per signature. */
typedef struct TVorlexSignatureValidation_ValidationResults TVorlexSignatureValidation_ValidationResults;
/** The result of one signature: its field and its content. */
typedef struct TVorlexSignatureValidation_ValidationResult TVorlexSignatureValidation_ValidationResult;
/** The outcome of a check: message, indication and sub-indication. */
typedef struct TVorlexSignatureValidation_ConstraintResult TVorlexSignatureValidation_ConstraintResult;
/** What a signature field's value holds, as validated. */
typedef struct TVorlexSignatureValidation_SignatureContent TVorlexSignatureValidation_SignatureContent;
/** The three kinds of content; each is also usable as a TVorlexSignatureValidation_SignatureContent. A signature
 * value of a kind that is not validated. */
typedef struct TVorlexSignatureValidation_UnsupportedSignatureContent
    TVorlexSignatureValidation_UnsupportedSignatureContent;
/** A CMS signature (adbe.pkcs7.detached, ETSI.CAdES.detached, ...). */
typedef struct TVorlexSignatureValidation_CmsSignatureContent TVorlexSignatureValidation_CmsSignatureContent;
/** A time-stamp token (of a document time-stamp, or in a signature). */
typedef struct TVorlexSignatureValidation_TimeStampContent TVorlexSignatureValidation_TimeStampContent;
/** A certificate met in a validation. */
typedef struct TVorlexSignatureValidation_Certificate TVorlexSignatureValidation_Certificate;
/** A certificate chain, the signer's first. */
typedef struct TVorlexSignatureValidation_CertificateChain TVorlexSignatureValidation_CertificateChain;
/** Certificates the caller trusts. */
typedef struct TVorlexSignatureValidation_CustomTrustList TVorlexSignatureValidation_CustomTrustList;
/** A validation profile: validation options and trust constraints. */
typedef struct TVorlexSignatureValidationProfiles_Profile TVorlexSignatureValidationProfiles_Profile;
/** The Default profile; also usable as a TVorlexSignatureValidationProfiles_Profile. */
typedef struct TVorlexSignatureValidationProfiles_Default TVorlexSignatureValidationProfiles_Default;
/** The validation options of a profile: time and data sources. */
typedef struct TVorlexSignatureValidationProfiles_ValidationOptions TVorlexSignatureValidationProfiles_ValidationOptions;
/** The trust constraints of a kind of certificate: trust sources and revocation policy. */
typedef struct TVorlexSignatureValidationProfiles_TrustConstraints TVorlexSignatureValidationProfiles_TrustConstraints;

/** The overall outcome of a check. */
typedef int TVorlexSignatureValidation_Indication;
/** The values of TVorlexSignatureValidation_Indication. */
enum {
    eVorlexSignatureValidation_Indication_Valid = 1, /**< the check passed */
    eVorlexSignatureValidation_Indication_Invalid = 2, /**< the check failed */
    /** the check could not tell (see the sub-indication) */
    eVorlexSignatureValidation_Indication_Indeterminate = 3
};

/** Why a check was not valid; None when valid. */
typedef int TVorlexSignatureValidation_SubIndication;
/** The values of TVorlexSignatureValidation_SubIndication. */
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

/** Which signed signature fields VorlexSignatureValidation_Validator_Validate validates. */
typedef int TVorlexSignatureValidation_SignatureSelector;
/** The values of TVorlexSignatureValidation_SignatureSelector. */
enum {
    eVorlexSignatureValidation_SignatureSelector_Latest = 1,
    eVorlexSignatureValidation_SignatureSelector_All = 2
};

/** What VorlexSignatureValidation_SignatureContent_GetType() answers. */
typedef int TVorlexSignatureValidation_SignatureContentType;
/** The values of TVorlexSignatureValidation_SignatureContentType. */
enum {
    eVorlexSignatureValidation_SignatureContentType_Unsupported = 1,
    eVorlexSignatureValidation_SignatureContentType_Cms = 2,
    eVorlexSignatureValidation_SignatureContentType_TimeStamp = 3
};

/** Where certificates and revocation information are looked for (a bit set). */
typedef int TVorlexSignatureValidation_DataSource;
/** The values of TVorlexSignatureValidation_DataSource. */
enum {
    eVorlexSignatureValidation_DataSource_Signature = 1,
    eVorlexSignatureValidation_DataSource_DocumentDss = 2,
    eVorlexSignatureValidation_DataSource_Online = 4,
    eVorlexSignatureValidation_DataSource_System = 8,
    eVorlexSignatureValidation_DataSource_Aatl = 256,
    eVorlexSignatureValidation_DataSource_Eutl = 512,
    eVorlexSignatureValidation_DataSource_CustomTrustList = 1024
};

/** Which times may become the validation time (a bit set in the options; one value as the validation time source of
 * a content). */
typedef int TVorlexSignatureValidation_TimeSource;
/** The values of TVorlexSignatureValidation_TimeSource. */
enum {
    eVorlexSignatureValidation_TimeSource_ProofOfExistence = 1,
    eVorlexSignatureValidation_TimeSource_ExpiredTimeStamp = 2,
    eVorlexSignatureValidation_TimeSource_SignatureTime = 4
};

/** Whether the revocation of a certificate must be checked. */
typedef int TVorlexSignatureValidationProfiles_RevocationCheckPolicy;
/** The values of TVorlexSignatureValidationProfiles_RevocationCheckPolicy. */
enum {
    /** revocation information must be found */
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_Required = 1,
    /** checked when the certificate names a revocation service */
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_Supported = 2,
    /** checked when revocation information is found */
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_Optional = 3,
    eVorlexSignatureValidationProfiles_RevocationCheckPolicy_NoCheck = 4 /**< not checked */
};

/** What VorlexSignatureValidationProfiles_Profile_GetType() answers. */
typedef int TVorlexSignatureValidationProfiles_ProfileType;
/** The values of TVorlexSignatureValidationProfiles_ProfileType. */
enum {
    eVorlexSignatureValidationProfiles_ProfileType_Default = 1
};

/** Called for every checked constraint while a validation runs, on the validating thread. The texts are valid during
 * the call only. pSignature carries one reference for the handler to release; it is NULL for reports outside the
 * validated signatures. The data part names what the constraint concerns: empty for the signature itself, else
 * parts such as certificate:"<subject name>" joined by "/". */
typedef void (*TVorlexSignatureValidation_Validator_ConstraintHandlerA)(
    void* pContext, const char* szMessage, TVorlexSignatureValidation_Indication iIndication,
    TVorlexSignatureValidation_SubIndication iSubIndication, TVorlexPdf_SignedSignatureField* pSignature,
    const char* szDataPart);
/** The UTF-16 form of TVorlexSignatureValidation_Validator_ConstraintHandlerA. */
typedef void (*TVorlexSignatureValidation_Validator_ConstraintHandlerW)(
    void* pContext, const TVorlex_Char16* szMessage, TVorlexSignatureValidation_Indication iIndication,
    TVorlexSignatureValidation_SubIndication iSubIndication, TVorlexPdf_SignedSignatureField* pSignature,
    const TVorlex_Char16* szDataPart);

/** A new validator without handlers. */
VORLEX_API TVorlexSignatureValidation_Validator* VorlexSignatureValidation_Validator_New(void);
/** Validates the signatures the selector names with the profile. Returns the results (a child of the document:
 * closing the document closes them), the latest signature's first; NULL on failure, with code 3 for a selector
 * other than Latest or All. */
VORLEX_API TVorlexSignatureValidation_ValidationResults* VorlexSignatureValidation_Validator_Validate(
    TVorlexSignatureValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexSignatureValidationProfiles_Profile* pProfile, TVorlexSignatureValidation_SignatureSelector iSelector);
/** Registers a constraint handler with its context. 8-bit handlers are called before UTF-16 ones, each list in the
 * order of addition; handlers added during a validation take part in the next. Returns 1 on success. @{ */
VORLEX_API int VorlexSignatureValidation_Validator_AddConstraintHandlerA(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerA pFunction);
VORLEX_API int VorlexSignatureValidation_Validator_AddConstraintHandlerW(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerW pFunction);
/** @} */
/** Removes the first entry with this context and function; code 5 when there is none. Returns 1 on success. @{ */
VORLEX_API int VorlexSignatureValidation_Validator_RemoveConstraintHandlerA(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerA pFunction);
VORLEX_API int VorlexSignatureValidation_Validator_RemoveConstraintHandlerW(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerW pFunction);
/** @} */

/** The message of the check, e.g. why it failed. Constraint results. Texts: the count with terminator; a NULL buffer
 * asks for it; a buffer too small gives 0 and stays untouched. @{ */
VORLEX_API size_t VorlexSignatureValidation_ConstraintResult_GetMessageA(
    TVorlexSignatureValidation_ConstraintResult* pResult, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_ConstraintResult_GetMessageW(
    TVorlexSignatureValidation_ConstraintResult* pResult, TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Returns the indication: valid, invalid or indeterminate. */
VORLEX_API TVorlexSignatureValidation_Indication VorlexSignatureValidation_ConstraintResult_GetIndication(
    TVorlexSignatureValidation_ConstraintResult* pResult);
/** Returns the sub-indication: why the check was not valid. */
VORLEX_API TVorlexSignatureValidation_SubIndication VorlexSignatureValidation_ConstraintResult_GetSubIndication(
    TVorlexSignatureValidation_ConstraintResult* pResult);

/** Returns the number of results. Results: one per validated signature; after the document is closed the count is 0. */
VORLEX_API int VorlexSignatureValidation_ValidationResults_GetCount(
    TVorlexSignatureValidation_ValidationResults* pResults);
/** The result at iIndex (from 0). */
VORLEX_API TVorlexSignatureValidation_ValidationResult* VorlexSignatureValidation_ValidationResults_Get(
    TVorlexSignatureValidation_ValidationResults* pResults, int iIndex);
/** The signed signature field of the result. */
VORLEX_API TVorlexPdf_SignedSignatureField* VorlexSignatureValidation_ValidationResult_GetSignatureField(
    TVorlexSignatureValidation_ValidationResult* pResult);
/** The validated content of the signature. */
VORLEX_API TVorlexSignatureValidation_SignatureContent* VorlexSignatureValidation_ValidationResult_GetSignatureContent(
    TVorlexSignatureValidation_ValidationResult* pResult);

/** Returns the kind of the content: unsupported, CMS or time-stamp. Signature contents. Getters of certificates,
 * chains and time-stamps give NULL with no error when there is none. Validation times are in local time with its
 * offset; the date of a time-stamp is as the time-stamp writes it. Hash algorithms: 0 unknown, 1 MD5, 2 RIPEMD-160,
 * 3 SHA-1, 4 SHA-256, 5 SHA-384, 6 SHA-512, 7 SHA3-256, 8 SHA3-384, 9 SHA3-512. */
VORLEX_API TVorlexSignatureValidation_SignatureContentType VorlexSignatureValidation_SignatureContent_GetType(
    TVorlexSignatureValidation_SignatureContent* pContent);
/** The overall outcome of the content's validation. */
VORLEX_API TVorlexSignatureValidation_ConstraintResult* VorlexSignatureValidation_SignatureContent_GetValidity(
    TVorlexSignatureValidation_SignatureContent* pContent);
/** Writes the time the signature was validated at to *pDate. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidation_CmsSignatureContent_GetValidationTime(
    TVorlexSignatureValidation_CmsSignatureContent* pContent, TVorlexSys_Date* pDate);
/** Returns where the validation time came from. */
VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
/** Returns the hash algorithm of the signature (0 unknown). */
VORLEX_API int VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
/** The signer's certificate; NULL with no error when none. */
VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
/** The signer's certificate chain; NULL with no error when none. */
VORLEX_API TVorlexSignatureValidation_CertificateChain*
VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(TVorlexSignatureValidation_CmsSignatureContent* pContent);
/** The signature's time-stamp; NULL with no error when none. */
VORLEX_API TVorlexSignatureValidation_TimeStampContent* VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(
    TVorlexSignatureValidation_CmsSignatureContent* pContent);
/** Writes the time the time-stamp was validated at to *pDate. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetValidationTime(
    TVorlexSignatureValidation_TimeStampContent* pContent, TVorlexSys_Date* pDate);
/** Returns where the validation time came from. */
VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidation_TimeStampContent_GetValidationTimeSource(
    TVorlexSignatureValidation_TimeStampContent* pContent);
/** Returns the hash algorithm of the time-stamp (0 unknown). */
VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetHashAlgorithm(
    TVorlexSignatureValidation_TimeStampContent* pContent);
/** The time-stamp authority's certificate; NULL with no error when none. */
VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(
    TVorlexSignatureValidation_TimeStampContent* pContent);
/** The authority's certificate chain; NULL with no error when none. */
VORLEX_API TVorlexSignatureValidation_CertificateChain*
VorlexSignatureValidation_TimeStampContent_GetCertificateChain(TVorlexSignatureValidation_TimeStampContent* pContent);
/** Writes the date of the time-stamp, as the token writes it, to *pDate. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidation_TimeStampContent_GetDate(TVorlexSignatureValidation_TimeStampContent* pContent,
                                                                  TVorlexSys_Date* pDate);

/** The subject's name: commonName, else organizational unit, else organization, else e-mail address. Returns the
 * number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectNameA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                        char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectNameW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The subject in RFC 4514 form with ", " between its parts. Returns the number of characters with the terminator; a
 * NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                    char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetSubjectW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                    TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The issuer's name, by the rule of the subject's name. Returns the number of characters with the terminator; a
 * NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetIssuerNameA(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                       char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetIssuerNameW(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                       TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Writes the end of the validity period to *pDate. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidation_Certificate_GetNotAfter(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                 TVorlexSys_Date* pDate);
/** Writes the start of the validity period to *pDate. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidation_Certificate_GetNotBefore(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                  TVorlexSys_Date* pDate);
/** The SHA-1 of the encoding in 40 lower-case hexadecimal digits. Returns the number of characters with the
 * terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetFingerprintA(
    TVorlexSignatureValidation_Certificate* pCertificate, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetFingerprintW(
    TVorlexSignatureValidation_Certificate* pCertificate, TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Copies the DER encoding and returns its length (a NULL buffer asks for it); a buffer too small gives 0 with code
 * 3; an invalid handle gives (size_t)-1. */
VORLEX_API size_t VorlexSignatureValidation_Certificate_GetRawData(TVorlexSignatureValidation_Certificate* pCertificate,
                                                                   unsigned char* pBuffer, size_t nBufferSize);
/** The sources in which the certificate was found (TVorlexSignatureValidation_DataSource bits). */
VORLEX_API int VorlexSignatureValidation_Certificate_GetSource(TVorlexSignatureValidation_Certificate* pCertificate);
/** The outcome of the certificate's checks. */
VORLEX_API TVorlexSignatureValidation_ConstraintResult* VorlexSignatureValidation_Certificate_GetValidity(
    TVorlexSignatureValidation_Certificate* pCertificate);

/** Returns the number of certificates of the chain, -1 on failure. */
VORLEX_API int VorlexSignatureValidation_CertificateChain_GetCount(TVorlexSignatureValidation_CertificateChain* pChain);
/** Returns 1 when the chain is complete, up to its root certificate. */
VORLEX_API int VorlexSignatureValidation_CertificateChain_IsComplete(TVorlexSignatureValidation_CertificateChain* pChain);
/** The certificate at iIndex (from 0, the signer's). */
VORLEX_API TVorlexSignatureValidation_Certificate* VorlexSignatureValidation_CertificateChain_Get(
    TVorlexSignatureValidation_CertificateChain* pChain, int iIndex);

/** A new Default profile. Profiles. The options and constraints handles are views of the profile's own settings: a
 * value set through one is seen by every other and by the next validation. Defaults: time source 3, certificate
 * sources 1807, revocation information sources 7; for signing and time-stamp certificates each trust sources 1792
 * and policy 3. Setters store any value. */
VORLEX_API TVorlexSignatureValidationProfiles_Default* VorlexSignatureValidationProfiles_Default_New(void);
/** Returns the kind of the profile. */
VORLEX_API TVorlexSignatureValidationProfiles_ProfileType VorlexSignatureValidationProfiles_Profile_GetType(
    TVorlexSignatureValidationProfiles_Profile* pProfile);
/** A view of the profile's validation options. */
VORLEX_API TVorlexSignatureValidationProfiles_ValidationOptions*
VorlexSignatureValidationProfiles_Profile_GetValidationOptions(TVorlexSignatureValidationProfiles_Profile* pProfile);
/** A view of the trust constraints of signing certificates. */
VORLEX_API TVorlexSignatureValidationProfiles_TrustConstraints*
VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(TVorlexSignatureValidationProfiles_Profile* pProfile);
/** A view of the trust constraints of time-stamp certificates. */
VORLEX_API TVorlexSignatureValidationProfiles_TrustConstraints*
VorlexSignatureValidationProfiles_Profile_GetTimeStampTrustConstraints(TVorlexSignatureValidationProfiles_Profile* pProfile);
/** The profile's custom trust list; NULL with no error when it has none. */
VORLEX_API TVorlexSignatureValidation_CustomTrustList* VorlexSignatureValidationProfiles_Profile_GetCustomTrustList(
    TVorlexSignatureValidationProfiles_Profile* pProfile);
/** The profile shares the list's certificates; NULL removes the profile's list. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(
    TVorlexSignatureValidationProfiles_Profile* pProfile, TVorlexSignatureValidation_CustomTrustList* pList);

/** Returns the times that may become the validation time (TVorlexSignatureValidation_TimeSource bits). */
VORLEX_API TVorlexSignatureValidation_TimeSource VorlexSignatureValidationProfiles_ValidationOptions_GetTimeSource(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions);
/** Sets the times that may become the validation time. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetTimeSource(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_TimeSource iTimeSource);
/** Returns where certificates are looked for (TVorlexSignatureValidation_DataSource bits). */
VORLEX_API TVorlexSignatureValidation_DataSource VorlexSignatureValidationProfiles_ValidationOptions_GetCertificateSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions);
/** Sets where certificates are looked for. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetCertificateSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_DataSource iSources);
/** Returns where revocation information is looked for. */
VORLEX_API TVorlexSignatureValidation_DataSource
VorlexSignatureValidationProfiles_ValidationOptions_GetRevocationInformationSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions);
/** Sets where revocation information is looked for. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidationProfiles_ValidationOptions_SetRevocationInformationSources(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOptions, TVorlexSignatureValidation_DataSource iSources);

/** Returns the sources whose certificates are trusted anchors. */
VORLEX_API TVorlexSignatureValidation_DataSource VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints);
/** Sets the sources whose certificates are trusted anchors (add CustomTrustList to trust a custom list). Returns 1
 * on success. */
VORLEX_API int VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints, TVorlexSignatureValidation_DataSource iSources);
/** Returns whether revocation must be checked. */
VORLEX_API TVorlexSignatureValidationProfiles_RevocationCheckPolicy
VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints);
/** Sets whether revocation must be checked. Returns 1 on success. */
VORLEX_API int VorlexSignatureValidationProfiles_TrustConstraints_SetRevocationCheckPolicy(
    TVorlexSignatureValidationProfiles_TrustConstraints* pConstraints,
    TVorlexSignatureValidationProfiles_RevocationCheckPolicy iPolicy);

/** A new empty trust list. Custom trust lists. Streams must be readable and seekable; each is released when the call
 * returns. AddCertificates reads DER and PEM certificates one after the other (code 16 at the first that does not
 * decode; those before it stay); AddArchive reads a PKCS#12 archive (code 17 for a wrong password; a NULL password
 * is none). */
VORLEX_API TVorlexSignatureValidation_CustomTrustList* VorlexSignatureValidation_CustomTrustList_New(void);
/** Adds the certificates of the stream (DER and PEM, one after the other). Returns 1 on success. */
VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddCertificates(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                         const TVorlexSys_StreamDescriptor* pStreamDesc);
/** Adds the certificates of a PKCS#12 archive. Returns 1 on success. @{ */
VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddArchiveA(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const char* szPassword);
VORLEX_API int VorlexSignatureValidation_CustomTrustList_AddArchiveW(TVorlexSignatureValidation_CustomTrustList* pList,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const TVorlex_Char16* szPassword);
/** @} */

/** @} */

#ifdef __cplusplus
}
#endif

#endif
