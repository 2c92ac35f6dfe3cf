/** @file
 * Signing PDF documents (appearances, the signer and its actions, signature and time-stamp configurations, output,
 * certification and signature field options, the hash of a prepared document) and the crypto providers that sign
 * (the generic provider, certificates and certificate lists, the built-in provider with software keys, the PKCS#11
 * provider and the remote signing services). Plain C99; also valid C++. Functions that answer a bool return int (1
 * true, 0 false). Every returned handle carries one reference owned by the caller (release it with
 * Vorlex_Release()).
 * Common rules of these functions: a handle below 4096 or an invalid handle fails with code 2; text getters return
 * the count with terminator, a NULL buffer asks for it and a buffer too small gives 0 with no error; success clears
 * the last error, also when the value returned is 0 or false. A functions take and give 8-bit text of the process
 * locale, W functions UTF-16. Enumeration setters store any value unchanged.
 */
#ifndef VORLEX_SIGN_C_H
#define VORLEX_SIGN_C_H

#include "vorlex_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @defgroup vorlex_sign_types Signing types
 * The handle types of signing and of the crypto providers.
 * @{ */

/** The appearance of a visible signature: what it draws and where. */
typedef struct TVorlexSign_Appearance TVorlexSign_Appearance;
/** The custom text variables of an appearance ([custom:NAME] in its texts). */
typedef struct TVorlexSign_CustomTextVariableMap TVorlexSign_CustomTextVariableMap;
/** The signer: runs the signing actions and reports their warnings. */
typedef struct TVorlexSign_Signer TVorlexSign_Signer;
/** Made by providers; every provider's configurations are also usable as these. What a signature is made with: the
 * key and its options, made by a provider. */
typedef struct TVorlexSign_SignatureConfiguration TVorlexSign_SignatureConfiguration;
/** What a document time-stamp is made with, made by a provider. */
typedef struct TVorlexSign_TimestampConfiguration TVorlexSign_TimestampConfiguration;
/** The changes a certification allows. */
typedef struct TVorlexSign_MdpPermissionOptions TVorlexSign_MdpPermissionOptions;
/** The options of an empty signature field: its bounding box and name. */
typedef struct TVorlexSign_SignatureFieldOptions TVorlexSign_SignatureFieldOptions;
/* TVorlexSign_OutputOptions and TVorlexSign_PreparedDocument are declared in vorlex_c.h. */

/** The generic provider; every provider handle is also usable as one. A provider of keys and time-stamps. */
typedef struct TVorlexCryptoProviders_Provider TVorlexCryptoProviders_Provider;
/** A certificate of a provider. */
typedef struct TVorlexCryptoProviders_Certificate TVorlexCryptoProviders_Certificate;
/** The certificates of a provider. */
typedef struct TVorlexCryptoProviders_CertificateList TVorlexCryptoProviders_CertificateList;

/** The built-in provider: software keys from PKCS#12 files. */
typedef struct TVorlexCryptoProvidersBuiltIn_Provider TVorlexCryptoProvidersBuiltIn_Provider;
/** A signature configuration of the built-in provider. */
typedef struct TVorlexCryptoProvidersBuiltIn_SignatureConfiguration
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration;
/** A time-stamp configuration of the built-in provider. */
typedef struct TVorlexCryptoProvidersBuiltIn_TimestampConfiguration
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration;

/** A loaded PKCS#11 module (the library of a token or HSM). */
typedef struct TVorlexCryptoProvidersPkcs11_Module TVorlexCryptoProvidersPkcs11_Module;
/** A slot of a PKCS#11 module with a token. */
typedef struct TVorlexCryptoProvidersPkcs11_Device TVorlexCryptoProvidersPkcs11_Device;
/** The devices of a PKCS#11 module. */
typedef struct TVorlexCryptoProvidersPkcs11_DeviceList TVorlexCryptoProvidersPkcs11_DeviceList;
/** A PKCS#11 session is a provider. A session on a PKCS#11 token. */
typedef struct TVorlexCryptoProvidersPkcs11_Session TVorlexCryptoProvidersPkcs11_Session;
/** A signature configuration with a key of a PKCS#11 token. */
typedef struct TVorlexCryptoProvidersPkcs11_SignatureConfiguration TVorlexCryptoProvidersPkcs11_SignatureConfiguration;
/** A time-stamp configuration of a PKCS#11 session. */
typedef struct TVorlexCryptoProvidersPkcs11_TimestampConfiguration TVorlexCryptoProvidersPkcs11_TimestampConfiguration;

/* TVorlexGeomUnits_Size is declared in vorlex_c.h. */

/** @} */

/** @defgroup vorlex_sign_enums Signing enumerations
 * Enumerations (32-bit integers) of signing and of the crypto providers.
 * @{ */

/** What a signer warning is about. */
typedef int TVorlexSign_WarningCategory;
/** The values of TVorlexSign_WarningCategory. */
enum {
    eVorlexSign_WarningCategory_PdfARemoved = 1, /**< the output no longer claims PDF/A conformance */
    /** a signed input keeps its encryption (the output options' is not applied) */
    eVorlexSign_WarningCategory_SignedDocEncryptionUnchanged = 2,
    eVorlexSign_WarningCategory_AddValidationInformationFailed = 3, /**< validation information could not be added */
    /** the input was encrypted and the output is not (opened with the owner password, no encryption given) */
    eVorlexSign_WarningCategory_EncryptionRemoved = 4
};

/** Which signatures of the input the output keeps. */
typedef int TVorlexSign_SignatureRemoval;
/** The values of TVorlexSign_SignatureRemoval. */
enum {
    eVorlexSign_SignatureRemoval_None = 1, /**< every signature stays */
    eVorlexSign_SignatureRemoval_Signed = 2, /**< signed signature fields are removed */
    eVorlexSign_SignatureRemoval_All = 3 /**< all signature fields are removed */
};

/** For which signatures of the output validation information is added. */
typedef int TVorlexSign_AddValidationInformation;
/** The values of TVorlexSign_AddValidationInformation. */
enum {
    eVorlexSign_AddValidationInformation_None = 1, /**< for none */
    eVorlexSign_AddValidationInformation_Latest = 2, /**< for the latest signature */
    eVorlexSign_AddValidationInformation_All = 3 /**< for every signature */
};

/** The provider behind a provider handle and the configurations it made; 0 for a configuration without provider
 * session (prepared and external signatures). */
typedef int TVorlexCryptoProviders_ProviderType;
/** The values of TVorlexCryptoProviders_ProviderType. */
enum {
    eVorlexCryptoProviders_ProviderType_None = 0,
    eVorlexCryptoProviders_ProviderType_GlobalSignDss = 1,
    eVorlexCryptoProviders_ProviderType_SwisscomSigSrv = 2,
    eVorlexCryptoProviders_ProviderType_Pkcs11 = 3,
    eVorlexCryptoProviders_ProviderType_BuiltIn = 4
};

/** A hash algorithm. */
typedef int TVorlexCrypto_HashAlgorithm;
/** The values of TVorlexCrypto_HashAlgorithm. */
enum {
    eVorlexCrypto_HashAlgorithm_Md5 = 1,
    eVorlexCrypto_HashAlgorithm_RipeMd160 = 2,
    eVorlexCrypto_HashAlgorithm_Sha1 = 3,
    eVorlexCrypto_HashAlgorithm_Sha256 = 4,
    eVorlexCrypto_HashAlgorithm_Sha384 = 5,
    eVorlexCrypto_HashAlgorithm_Sha512 = 6,
    eVorlexCrypto_HashAlgorithm_Sha3_256 = 7,
    eVorlexCrypto_HashAlgorithm_Sha3_384 = 8,
    eVorlexCrypto_HashAlgorithm_Sha3_512 = 9
};

/** The padding of RSA signatures. RSA keys only; other keys ignore it. */
typedef int TVorlexCrypto_SignaturePaddingType;
/** The values of TVorlexCrypto_SignaturePaddingType. */
enum {
    eVorlexCrypto_SignaturePaddingType_Default = 0, /**< the provider's choice */
    eVorlexCrypto_SignaturePaddingType_RsaSsaPkcs1v15 = 1,
    eVorlexCrypto_SignaturePaddingType_RsaSsaPss = 2
};

/** The SubFilter written: "adbe.pkcs7.detached" or "ETSI.CAdES.detached". */
typedef int TVorlexCrypto_SignatureFormat;
/** The values of TVorlexCrypto_SignatureFormat. */
enum {
    eVorlexCrypto_SignatureFormat_AdbePkcs7Detached = 1,
    eVorlexCrypto_SignatureFormat_EtsiCadesDetached = 2
};

/** Where a signature's revocation information is embedded. */
typedef int TVorlexCrypto_ValidationInformation;
/** The values of TVorlexCrypto_ValidationInformation. */
enum {
    eVorlexCrypto_ValidationInformation_None = 0, /**< none is embedded */
    /** in the signature (CMS), as PKCS#7 signatures keep it */
    eVorlexCrypto_ValidationInformation_EmbedInSignature = 1,
    /** in the document's security store (DSS), as PAdES keeps it */
    eVorlexCrypto_ValidationInformation_EmbedInDocument = 2
};

/** @} */

/** @defgroup vorlex_sign_appearance Appearances
 * What a visible signature draws and where: the page, the distances from the page edges and the custom text
 * variables of its texts.
 * @{ */

/** A new empty appearance of this size, the bounding box of an empty signature field; NULL size: code 3. */
VORLEX_API TVorlexSign_Appearance* VorlexSign_Appearance_CreateFieldBoundingBox(const TVorlexGeomUnits_Size* pSize);
/** An appearance read from an XML or JSON description; the stream must be readable and seekable and is released when
 * the call returns. The description names the size and the texts, images and PDF pages drawn; a description that
 * does not parse fails with code 16, one that does not describe an appearance with code 10 or 21. */
VORLEX_API TVorlexSign_Appearance* VorlexSign_Appearance_CreateFromXml(const TVorlexSys_StreamDescriptor* pStreamDesc);
/** An appearance read from a JSON description (as for CreateFromXml). */
VORLEX_API TVorlexSign_Appearance* VorlexSign_Appearance_CreateFromJson(const TVorlexSys_StreamDescriptor* pStreamDesc);

/** The page number (from 1; unset means the last page): returns 1 and writes it to the pointer when set, 0 with no
 * error when unset. */
VORLEX_API int VorlexSign_Appearance_GetPageNumber(TVorlexSign_Appearance* pAppearance, int* pPageNumber);
/** Sets the page number; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexSign_Appearance_SetPageNumber(TVorlexSign_Appearance* pAppearance, const int* pPageNumber);
/** The distance from the top edge in points: returns 1 and writes it to the pointer when set, 0 with no error when
 * unset. */
VORLEX_API int VorlexSign_Appearance_GetTop(TVorlexSign_Appearance* pAppearance, double* pTop);
/** Sets the distance from the top edge; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexSign_Appearance_SetTop(TVorlexSign_Appearance* pAppearance, const double* pTop);
/** The distance from the right edge in points: returns 1 and writes it to the pointer when set, 0 with no error when
 * unset. */
VORLEX_API int VorlexSign_Appearance_GetRight(TVorlexSign_Appearance* pAppearance, double* pRight);
/** Sets the distance from the right edge; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexSign_Appearance_SetRight(TVorlexSign_Appearance* pAppearance, const double* pRight);
/** The distance from the bottom edge in points: returns 1 and writes it to the pointer when set, 0 with no error
 * when unset. */
VORLEX_API int VorlexSign_Appearance_GetBottom(TVorlexSign_Appearance* pAppearance, double* pBottom);
/** Sets the distance from the bottom edge; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexSign_Appearance_SetBottom(TVorlexSign_Appearance* pAppearance, const double* pBottom);
/** The distance from the left edge in points: returns 1 and writes it to the pointer when set, 0 with no error when
 * unset. */
VORLEX_API int VorlexSign_Appearance_GetLeft(TVorlexSign_Appearance* pAppearance, double* pLeft);
/** Sets the distance from the left edge; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexSign_Appearance_SetLeft(TVorlexSign_Appearance* pAppearance, const double* pLeft);
/** Texts of an appearance may hold variables, each replaced once per text: "[custom:<name>]" by a custom variable;
 * "[document:author]", "[document:title]", "[document:subject]" by the output options' metadata settings; for a
 * signature or certification "[signature:name]" (the signer's name), "[signature:reason]", "[signature:location]"
 * and "[signature:contactinfo]" by the signature configuration (empty when unset); and
 * "[signature:date,utc|localtime,<strftime format>]" by the signing time.
 * A new map handle over the appearance's custom text variables (each call a new one). */
VORLEX_API TVorlexSign_CustomTextVariableMap* VorlexSign_Appearance_GetCustomTextVariables(
    TVorlexSign_Appearance* pAppearance);

/** Returns the number of variables, -1 on failure. */
VORLEX_API int VorlexSign_CustomTextVariableMap_GetCount(TVorlexSign_CustomTextVariableMap* pMap);
/** Returns the number of slots (positions up to GetEnd), -1 on failure. */
VORLEX_API int VorlexSign_CustomTextVariableMap_GetSize(TVorlexSign_CustomTextVariableMap* pMap);
/** Returns the position of the first variable (GetEnd's when none), -1 on failure. */
VORLEX_API int VorlexSign_CustomTextVariableMap_GetBegin(TVorlexSign_CustomTextVariableMap* pMap);
/** Returns the position after the last variable, -1 on failure. */
VORLEX_API int VorlexSign_CustomTextVariableMap_GetEnd(TVorlexSign_CustomTextVariableMap* pMap);
/** Returns the position of the variable after iIt, -1 on failure. */
VORLEX_API int VorlexSign_CustomTextVariableMap_GetNext(TVorlexSign_CustomTextVariableMap* pMap, int iIt);
/** The position of the name (case-sensitive); NULL name: code 3; none: code 5. Returns -1 on failure. @{ */
VORLEX_API int VorlexSign_CustomTextVariableMap_GetA(TVorlexSign_CustomTextVariableMap* pMap, const char* szKey);
VORLEX_API int VorlexSign_CustomTextVariableMap_GetW(TVorlexSign_CustomTextVariableMap* pMap,
                                                     const TVorlex_Char16* szKey);
/** @} */
/** The name of the variable at position iIt (a position that addresses no variable: code 3). Returns the number of
 * characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetKeyA(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                           char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetKeyW(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                           TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The value of the variable at position iIt (0 with no error for a position that addresses no variable). Returns
 * the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetValueA(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                             char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetValueW(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                             TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Adds the variable or replaces its value in place; NULL name or value: code 3. @{ */
VORLEX_API int VorlexSign_CustomTextVariableMap_SetA(TVorlexSign_CustomTextVariableMap* pMap, const char* szKey,
                                                     const char* szValue);
VORLEX_API int VorlexSign_CustomTextVariableMap_SetW(TVorlexSign_CustomTextVariableMap* pMap,
                                                     const TVorlex_Char16* szKey, const TVorlex_Char16* szValue);
/** @} */
/** Sets the value of the variable at position iIt (NULL value: code 3). Returns 1 on success. @{ */
VORLEX_API int VorlexSign_CustomTextVariableMap_SetValueA(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                          const char* szValue);
VORLEX_API int VorlexSign_CustomTextVariableMap_SetValueW(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                          const TVorlex_Char16* szValue);
/** @} */
/** Removes the variable at position iIt; other positions stay valid. Returns 1 on success. */
VORLEX_API int VorlexSign_CustomTextVariableMap_Remove(TVorlexSign_CustomTextVariableMap* pMap, int iIt);
/** Removes every variable. Returns 1 on success. */
VORLEX_API int VorlexSign_CustomTextVariableMap_Clear(TVorlexSign_CustomTextVariableMap* pMap);

/** @} */

/** @defgroup vorlex_sign_signer Signer
 * The signer and its actions: sign, certify, time-stamp, add a signature field, prepare and complete a signature
 * made outside, and rewrite a document with the signing output options. Each action writes its output into the
 * stream (readable, writable and seekable) and returns it opened as a new document; the input document stays
 * usable; NULL output options are the defaults.
 * @{ */

/** Called for every warning of an action, on the calling thread; the texts are valid during the call only; szContext
 * may be NULL. A handlers are called before W ones. */
typedef void (*TVorlexSign_Signer_WarningHandlerA)(void* pContext, const char* szMessage,
                                                   TVorlexSign_WarningCategory iCategory, const char* szContext);
/** The UTF-16 form of TVorlexSign_Signer_WarningHandlerA. */
typedef void (*TVorlexSign_Signer_WarningHandlerW)(void* pContext, const TVorlex_Char16* szMessage,
                                                   TVorlexSign_WarningCategory iCategory,
                                                   const TVorlex_Char16* szContext);

/** A new signer without warning handlers. */
VORLEX_API TVorlexSign_Signer* VorlexSign_Signer_New(void);
/** Registers a warning handler with its context; a pair added twice is called twice. Returns 1 on success. @{ */
VORLEX_API int VorlexSign_Signer_AddWarningHandlerA(TVorlexSign_Signer* pSigner, void* pContext,
                                                    TVorlexSign_Signer_WarningHandlerA pFunction);
VORLEX_API int VorlexSign_Signer_AddWarningHandlerW(TVorlexSign_Signer* pSigner, void* pContext,
                                                    TVorlexSign_Signer_WarningHandlerW pFunction);
/** @} */
/** Removes the first registration equal in context and function (none: code 5). Returns 1 on success. @{ */
VORLEX_API int VorlexSign_Signer_RemoveWarningHandlerA(TVorlexSign_Signer* pSigner, void* pContext,
                                                       TVorlexSign_Signer_WarningHandlerA pFunction);
VORLEX_API int VorlexSign_Signer_RemoveWarningHandlerW(TVorlexSign_Signer* pSigner, void* pContext,
                                                       TVorlexSign_Signer_WarningHandlerW pFunction);
/** @} */

/** The actions. Each writes the output to the stream (readable, writable and seekable) and returns it opened as a new
 * document; the input document stays usable. NULL output options are the defaults. A document opened without the
 * owner password needs the permission to fill in form fields and sign or to modify annotations (else
 * eVorlex_Error_Permission, nothing written), and its output keeps its encryption (same handler, permissions and
 * passwords) unless the output options give an encryption. */
/** Adds a document signature made with the configuration (into the unsigned field the configuration names, else a
 * new field). Returns the output opened, NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_Sign(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                                       TVorlexSign_SignatureConfiguration* pConfiguration,
                                                       const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                       TVorlexSign_OutputOptions* pOutputOptions);
/** Adds a certification signature, which states the changes that stay allowed (NULL permissions: no changes).
 * Returns the output opened, NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_Certify(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                                          TVorlexSign_SignatureConfiguration* pConfiguration,
                                                          const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                          TVorlexSign_MdpPermissionOptions* pPermissions,
                                                          TVorlexSign_OutputOptions* pOutputOptions);
/** Adds a document time-stamp from the configuration's time-stamp authority. Returns the output opened, NULL on
 * failure. */
VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_AddTimestamp(TVorlexSign_Signer* pSigner,
                                                               TVorlexPdf_Document* pDocument,
                                                               TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                               TVorlexSign_OutputOptions* pOutputOptions);
/** Adds an empty signature field with the options' bounding box and name, to be signed later. Returns the output
 * opened, NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_AddSignatureField(TVorlexSign_Signer* pSigner,
                                                                    TVorlexPdf_Document* pDocument,
                                                                    TVorlexSign_SignatureFieldOptions* pOptions,
                                                                    const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                    TVorlexSign_OutputOptions* pOutputOptions);
/** Adds a signature whose value is left empty, to be made outside (a configuration of
 * VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA() or of a provider). Returns the output opened as
 * a prepared document, whose hash VorlexSign_PreparedDocument_GetHash() gives, NULL on failure. */
VORLEX_API TVorlexSign_PreparedDocument* VorlexSign_Signer_AddPreparedSignature(
    TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument, TVorlexSign_SignatureConfiguration* pConfiguration,
    const TVorlexSys_StreamDescriptor* pStreamDesc, TVorlexSign_OutputOptions* pOutputOptions);
/** Fills the first prepared signature of the document with the configuration's signature (one of
 * VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(), or a provider's). Returns the output opened, NULL
 * on failure. */
VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_SignPreparedSignature(
    TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument, TVorlexSign_SignatureConfiguration* pConfiguration,
    const TVorlexSys_StreamDescriptor* pStreamDesc);
/** Rewrites the document with the output options only: encryption, metadata, removed signatures and validation
 * information (looked up through the provider, or the built-in one when NULL). Returns the output opened, NULL on
 * failure. */
VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_Process(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                                          const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                          TVorlexSign_OutputOptions* pOutputOptions,
                                                          TVorlexCryptoProviders_Provider* pProvider);

/** The digest of the byte ranges of the document's first prepared signature (in field order). Only SHA-2 and SHA-3
 * (4 to 9; others code 19); a NULL buffer asks for the size; a buffer too small: code 3; (size_t)-1 on failure.
 * Returns the size of the digest written. */
VORLEX_API size_t VorlexSign_PreparedDocument_GetHash(TVorlexSign_PreparedDocument* pDocument,
                                                      TVorlexCrypto_HashAlgorithm iAlgorithm, unsigned char* pBuffer,
                                                      size_t nBufferSize);

/** @} */

/** @defgroup vorlex_sign_configurations Signature and time-stamp configurations
 * Signature and time-stamp configurations (made by providers, children of them)
 * @{ */

/** The name of the signature field to sign: 0 with no error while unset (a new field "Signature<n>" is made); NULL
 * or empty unsets it. Returns the number of characters with the terminator; a NULL buffer asks for it. A name set
 * here must be the full name of a signature field that the input document already has and that is not signed yet:
 * it is never created. Signing, certifying, time-stamping or preparing a signature with the name of no existing
 * field fails with eVorlex_Error_NotFound ("Unable to find signature field '<name>'."), with an already signed
 * field with eVorlex_Error_IllegalArgument. To sign into a field of a chosen name that does not exist yet, add it
 * first with VorlexSign_Signer_AddSignatureField (whose field options name the new field). @{ */
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetFieldNameA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                  char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetFieldNameW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                  TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the name of an existing unsigned field to sign (an action fails with code 5 when there is none); NULL or
 * empty unsets it. Returns 1 on success. @{ */
VORLEX_API int VorlexSign_SignatureConfiguration_SetFieldNameA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               const char* szFieldName);
VORLEX_API int VorlexSign_SignatureConfiguration_SetFieldNameW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               const TVorlex_Char16* szFieldName);
/** @} */
/** The appearance held, with one more reference; NULL with no error when none (invisible). */
VORLEX_API TVorlexSign_Appearance* VorlexSign_SignatureConfiguration_GetAppearance(
    TVorlexSign_SignatureConfiguration* pConfiguration);
/** Holds the appearance (NULL removes it: an invisible signature). Returns 1 on success. */
VORLEX_API int VorlexSign_SignatureConfiguration_SetAppearance(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               TVorlexSign_Appearance* pAppearance);
/** The signer's name (from the certificate); 0 with no error when there is none. Returns the number of characters
 * with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetNameA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                             char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetNameW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                             TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The location the signature states; an empty text gives 1. Returns the number of characters with the terminator; a
 * NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetLocationA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetLocationW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the location; NULL sets the empty text. Returns 1 on success. @{ */
VORLEX_API int VorlexSign_SignatureConfiguration_SetLocationA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                              const char* szLocation);
VORLEX_API int VorlexSign_SignatureConfiguration_SetLocationW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                              const TVorlex_Char16* szLocation);
/** @} */
/** The reason the signature states; an empty text gives 1. Returns the number of characters with the terminator; a
 * NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetReasonA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetReasonW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                               TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the reason; NULL sets the empty text. Returns 1 on success. @{ */
VORLEX_API int VorlexSign_SignatureConfiguration_SetReasonA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                            const char* szReason);
VORLEX_API int VorlexSign_SignatureConfiguration_SetReasonW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                            const TVorlex_Char16* szReason);
/** @} */
/** The signer's contact information; an empty text gives 1. Returns the number of characters with the terminator; a
 * NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetContactInfoA(
    TVorlexSign_SignatureConfiguration* pConfiguration, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_SignatureConfiguration_GetContactInfoW(
    TVorlexSign_SignatureConfiguration* pConfiguration, TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the contact information; NULL sets the empty text. Returns 1 on success. @{ */
VORLEX_API int VorlexSign_SignatureConfiguration_SetContactInfoA(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 const char* szContactInfo);
VORLEX_API int VorlexSign_SignatureConfiguration_SetContactInfoW(TVorlexSign_SignatureConfiguration* pConfiguration,
                                                                 const TVorlex_Char16* szContactInfo);
/** @} */
/** Returns the provider that made the configuration (0 for prepared and external signatures). */
VORLEX_API TVorlexCryptoProviders_ProviderType VorlexSign_SignatureConfiguration_GetType(
    TVorlexSign_SignatureConfiguration* pConfiguration);

/** The name of the time-stamp's field, as for a signature configuration (an existing, unsigned field): 0 with no
 * error while unset. Returns the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_TimestampConfiguration_GetFieldNameA(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                                  char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_TimestampConfiguration_GetFieldNameW(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                                  TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the name of an existing unsigned field for the time-stamp; NULL or empty unsets it. Returns 1 on success. @{ */
VORLEX_API int VorlexSign_TimestampConfiguration_SetFieldNameA(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               const char* szFieldName);
VORLEX_API int VorlexSign_TimestampConfiguration_SetFieldNameW(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               const TVorlex_Char16* szFieldName);
/** @} */
/** The appearance held, with one more reference; NULL with no error when none. */
VORLEX_API TVorlexSign_Appearance* VorlexSign_TimestampConfiguration_GetAppearance(
    TVorlexSign_TimestampConfiguration* pConfiguration);
/** Holds the appearance (NULL removes it: an invisible time-stamp). Returns 1 on success. */
VORLEX_API int VorlexSign_TimestampConfiguration_SetAppearance(TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               TVorlexSign_Appearance* pAppearance);
/** Returns the provider that made the configuration. */
VORLEX_API TVorlexCryptoProviders_ProviderType VorlexSign_TimestampConfiguration_GetType(
    TVorlexSign_TimestampConfiguration* pConfiguration);

/** @} */

/** @defgroup vorlex_sign_options Signing options
 * Output options, certification permissions and signature field options.
 * @{ */

/** Output options: no encryption, no metadata settings, signature removal 1 and add validation information 1.
 * Encryption and metadata settings are set through the VorlexPdf_OutputOptions functions. */
VORLEX_API TVorlexSign_OutputOptions* VorlexSign_OutputOptions_New(void);
/** Returns which signatures of the input the output drops. */
VORLEX_API TVorlexSign_SignatureRemoval VorlexSign_OutputOptions_GetRemoveSignatures(
    TVorlexSign_OutputOptions* pOptions);
/** Sets which signatures of the input the output drops. Returns 1 on success. */
VORLEX_API int VorlexSign_OutputOptions_SetRemoveSignatures(TVorlexSign_OutputOptions* pOptions,
                                                            TVorlexSign_SignatureRemoval iRemoval);
/** Returns for which signatures validation information is added. */
VORLEX_API TVorlexSign_AddValidationInformation VorlexSign_OutputOptions_GetAddValidationInformation(
    TVorlexSign_OutputOptions* pOptions);
/** Sets for which signatures validation information is added. Returns 1 on success. */
VORLEX_API int VorlexSign_OutputOptions_SetAddValidationInformation(TVorlexSign_OutputOptions* pOptions,
                                                                    TVorlexSign_AddValidationInformation iMode);

/** New certification permissions allowing these changes. */
VORLEX_API TVorlexSign_MdpPermissionOptions* VorlexSign_MdpPermissionOptions_New(
    TVorlexPdf_MdpPermissions iPermissions);
/** Returns the changes allowed. */
VORLEX_API TVorlexPdf_MdpPermissions VorlexSign_MdpPermissionOptions_GetPermissions(
    TVorlexSign_MdpPermissionOptions* pOptions);
/** Sets the changes allowed. Returns 1 on success. */
VORLEX_API int VorlexSign_MdpPermissionOptions_SetPermissions(TVorlexSign_MdpPermissionOptions* pOptions,
                                                              TVorlexPdf_MdpPermissions iPermissions);

/** Options of an empty signature field: the bounding box (size, page, position) is fixed at creation; an invalid
 * one: code 2. */
VORLEX_API TVorlexSign_SignatureFieldOptions* VorlexSign_SignatureFieldOptions_New(
    TVorlexSign_Appearance* pBoundingBox);
/** The bounding box, with one more reference. */
VORLEX_API TVorlexSign_Appearance* VorlexSign_SignatureFieldOptions_GetBoundingBox(
    TVorlexSign_SignatureFieldOptions* pOptions);
/** The name of the field that VorlexSign_Signer_AddSignatureField creates: it must not exist yet (nor name a field
 * below an existing one) and must not contain "."; 0 with no error while unset (the new field is named
 * "Signature<n>"). Returns the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexSign_SignatureFieldOptions_GetFieldNameA(TVorlexSign_SignatureFieldOptions* pOptions,
                                                                 char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexSign_SignatureFieldOptions_GetFieldNameW(TVorlexSign_SignatureFieldOptions* pOptions,
                                                                 TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the name of the new field; NULL or empty unsets it. Returns 1 on success. @{ */
VORLEX_API int VorlexSign_SignatureFieldOptions_SetFieldNameA(TVorlexSign_SignatureFieldOptions* pOptions,
                                                              const char* szFieldName);
VORLEX_API int VorlexSign_SignatureFieldOptions_SetFieldNameW(TVorlexSign_SignatureFieldOptions* pOptions,
                                                              const TVorlex_Char16* szFieldName);
/** @} */

/** @} */

/** @defgroup vorlex_crypto_providers Providers, certificates and certificate lists
 * Generic providers, certificates and certificate lists
 * @{ */

/** Closes the provider (its configurations, certificates and lists become invalid) and consumes the caller's
 * reference; a handle below 4096: code 3. A successful close clears the last error. */
VORLEX_API int VorlexCryptoProviders_Provider_Close(TVorlexCryptoProviders_Provider* pProvider);
/** Returns which provider the handle is. */
VORLEX_API TVorlexCryptoProviders_ProviderType VorlexCryptoProviders_Provider_GetType(
    TVorlexCryptoProviders_Provider* pProvider);

/** The certificate's name: the subject's common name, else organizational unit, organization or e-mail address.
 * Returns the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetNameA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                             char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetNameW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                             TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The subject in RFC 4514 form with ", " between its parts. Returns the number of characters with the terminator; a
 * NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetSubjectA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetSubjectW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The issuer's name, by the rule of the name. Returns the number of characters with the terminator; a NULL buffer
 * asks for it. @{ */
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetIssuerA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                               char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetIssuerW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                               TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The SHA-1 fingerprint in 40 lower-case hexadecimal digits. Returns the number of characters with the terminator;
 * a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetFingerprintA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                    char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProviders_Certificate_GetFingerprintW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                    TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Returns 1 when the provider holds the certificate's private key (it can sign with it). */
VORLEX_API int VorlexCryptoProviders_Certificate_GetHasPrivateKey(TVorlexCryptoProviders_Certificate* pCertificate);

/** Returns the number of certificates, -1 on failure. */
VORLEX_API int VorlexCryptoProviders_CertificateList_GetCount(TVorlexCryptoProviders_CertificateList* pList);
/** The certificate at iIndex (from 0). A new handle each call (a child of the list's provider); an index out of
 * range: code 3. */
VORLEX_API TVorlexCryptoProviders_Certificate* VorlexCryptoProviders_CertificateList_Get(
    TVorlexCryptoProviders_CertificateList* pList, int iIndex);

/** @} */

/** @defgroup vorlex_crypto_builtin Built-in provider
 * Built-in provider: software keys from PKCS#12 files, time-stamps from a time-stamp authority, prepared and
 * external signatures
 * @{ */

/** A new built-in provider without time-stamp authority. */
VORLEX_API TVorlexCryptoProvidersBuiltIn_Provider* VorlexCryptoProvidersBuiltIn_Provider_New(void);
/** A signature configuration with the key and certificates of a PKCS#12 archive; code 17 for a wrong password. The
 * stream must be readable and seekable; a NULL password is none. @{ */
VORLEX_API TVorlexCryptoProvidersBuiltIn_SignatureConfiguration*
VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const char* szPassword);
VORLEX_API TVorlexCryptoProvidersBuiltIn_SignatureConfiguration*
VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                     const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                     const TVorlex_Char16* szPassword);
/** @} */
/** A time-stamp configuration for the provider's time-stamp authority (set its address first). */
VORLEX_API TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider);
/** A configuration (type 0) that reserves iSize bytes for a signature made outside; the format is the SubFilter to
 * write. A size of 0 or below: code 3. @{ */
VORLEX_API TVorlexSign_SignatureConfiguration* VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, int iSize, const char* szFormat, const char* szName);
VORLEX_API TVorlexSign_SignatureConfiguration* VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, int iSize, const TVorlex_Char16* szFormat,
    const TVorlex_Char16* szName);
/** @} */
/** A configuration (type 0) carrying a signature made outside; NULL or empty: code 3. */
VORLEX_API TVorlexSign_SignatureConfiguration* VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, const unsigned char* pSignature, size_t nSize);
/** The time-stamp authority's address; 0 with no error when none is set. Returns the number of characters with the
 * terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the time-stamp authority's address (http or https); NULL clears it. Returns 1 on success. @{ */
VORLEX_API int VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                     const char* szUrl);
VORLEX_API int VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                     const TVorlex_Char16* szUrl);
/** @} */

/** Returns the hash algorithm of the signature (default SHA-256). */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration);
/** Sets the hash algorithm of the signature (checked when signing). Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm);
/** Returns the padding of RSA signatures. */
VORLEX_API TVorlexCrypto_SignaturePaddingType VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration);
/** Sets the padding of RSA signatures. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignaturePaddingType iType);
/** Returns the format (SubFilter) of the signature. */
VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration);
/** Sets the format (SubFilter) of the signature. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignatureFormat iFormat);
/** Returns 1 when a signature time-stamp of the provider's authority is embedded. */
VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration);
/** Sets whether a signature time-stamp is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, int bAddTimestamp);
/** Returns where the revocation information of the certificates is embedded: by default in the document when the
 * certificate names a revocation service, else none. */
VORLEX_API TVorlexCrypto_ValidationInformation
VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration);
/** Sets where the revocation information of the certificates is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_ValidationInformation iMode);
/** Returns the hash algorithm of the time-stamp. */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pConfiguration);
/** Sets the hash algorithm of the time-stamp. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersBuiltIn_TimestampConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm);

/** @} */

/** @defgroup vorlex_crypto_pkcs11 PKCS#11 provider
 * PKCS#11 provider: modules, devices (slots with a token), sessions
 * @{ */

/** Loads the module library at the path. A module is loaded once per path: a second load of the same library fails
 * with code 22, also after the first was closed. @{ */
VORLEX_API TVorlexCryptoProvidersPkcs11_Module* VorlexCryptoProvidersPkcs11_Module_LoadA(const char* szLibrary);
VORLEX_API TVorlexCryptoProvidersPkcs11_Module* VorlexCryptoProvidersPkcs11_Module_LoadW(
    const TVorlex_Char16* szLibrary);
/** @} */
/** Closes the module (its devices, sessions and configurations become invalid) and consumes the caller's reference,
 * as VorlexCryptoProviders_Provider_Close() does. */
VORLEX_API int VorlexCryptoProvidersPkcs11_Module_Close(TVorlexCryptoProvidersPkcs11_Module* pModule);
/** Returns 1 when the module may be called from several threads at once. */
VORLEX_API int VorlexCryptoProvidersPkcs11_Module_GetEnableFullParallelization(
    TVorlexCryptoProvidersPkcs11_Module* pModule);
/** Sets whether the module is called from several threads at once. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(
    TVorlexCryptoProvidersPkcs11_Module* pModule, int bEnable);
/** The module's devices (slots with a token). */
VORLEX_API TVorlexCryptoProvidersPkcs11_DeviceList* VorlexCryptoProvidersPkcs11_Module_GetDevices(
    TVorlexCryptoProvidersPkcs11_Module* pModule);

/** Returns the number of devices, -1 on failure. */
VORLEX_API int VorlexCryptoProvidersPkcs11_DeviceList_GetCount(TVorlexCryptoProvidersPkcs11_DeviceList* pList);
/** The device at iIndex (from 0; out of range: code 3). */
VORLEX_API TVorlexCryptoProvidersPkcs11_Device* VorlexCryptoProvidersPkcs11_DeviceList_Get(
    TVorlexCryptoProvidersPkcs11_DeviceList* pList, int iIndex);
/** The one device; none: code 5; more than one: code 1. */
VORLEX_API TVorlexCryptoProvidersPkcs11_Device* VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(
    TVorlexCryptoProvidersPkcs11_DeviceList* pList);

/** A new session on the device, logged in when a PIN is given. A wrong PIN fails with code 17. @{ */
VORLEX_API TVorlexCryptoProvidersPkcs11_Session* VorlexCryptoProvidersPkcs11_Device_CreateSessionA(
    TVorlexCryptoProvidersPkcs11_Device* pDevice, const char* szPin);
VORLEX_API TVorlexCryptoProvidersPkcs11_Session* VorlexCryptoProvidersPkcs11_Device_CreateSessionW(
    TVorlexCryptoProvidersPkcs11_Device* pDevice, const TVorlex_Char16* szPin);
/** @} */
/** The slot's description. Returns the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetDescriptionA(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                     char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                     TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The token's manufacturer. Returns the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDA(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                        char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDW(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */

/** Logs the session in with the user PIN (a wrong PIN: code 17). Returns 1 on success. @{ */
VORLEX_API int VorlexCryptoProvidersPkcs11_Session_LoginA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                          const char* szPin);
VORLEX_API int VorlexCryptoProvidersPkcs11_Session_LoginW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                          const TVorlex_Char16* szPin);
/** @} */
/** A signature configuration with the certificate (from the session's list) and its key. */
VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration* VorlexCryptoProvidersPkcs11_Session_CreateSignature(
    TVorlexCryptoProvidersPkcs11_Session* pSession, TVorlexCryptoProviders_Certificate* pCertificate);
/** A signature configuration with the token's certificate of this name and its key; code 5 when there is none. @{ */
VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                             const char* szName);
VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                             const TVorlex_Char16* szName);
/** @} */
/** A signature configuration with the key of this CKA_ID and the certificate from the stream (readable and
 * seekable). */
VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                             const unsigned char* pId, size_t nIdSize,
                                                             const TVorlexSys_StreamDescriptor* pCertificate);
/** A signature configuration with the key of this CKA_LABEL and the certificate from the stream. @{ */
VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                 const char* szLabel,
                                                                 const TVorlexSys_StreamDescriptor* pCertificate);
VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                 const TVorlex_Char16* szLabel,
                                                                 const TVorlexSys_StreamDescriptor* pCertificate);
/** @} */
/** A time-stamp configuration for the session's time-stamp authority. */
VORLEX_API TVorlexCryptoProvidersPkcs11_TimestampConfiguration* VorlexCryptoProvidersPkcs11_Session_CreateTimestamp(
    TVorlexCryptoProvidersPkcs11_Session* pSession);
/** The certificates on the token. */
VORLEX_API TVorlexCryptoProviders_CertificateList* VorlexCryptoProvidersPkcs11_Session_GetCertificates(
    TVorlexCryptoProvidersPkcs11_Session* pSession);
/** The time-stamp authority's address; 0 with no error when none is set. Returns the number of characters with the
 * terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                       char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                       TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the time-stamp authority's address (http or https); NULL clears it. Returns 1 on success. @{ */
VORLEX_API int VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                    const char* szUrl);
VORLEX_API int VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                    const TVorlex_Char16* szUrl);
/** @} */

/** Adds a certificate of the chain (stream readable and seekable). Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, const TVorlexSys_StreamDescriptor* pCertificate);
/** Returns the hash algorithm of the signature. */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration);
/** Sets the hash algorithm of the signature (checked when signing). Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm);
/** Returns the padding of RSA signatures. */
VORLEX_API TVorlexCrypto_SignaturePaddingType VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignaturePaddingType(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration);
/** Sets the padding of RSA signatures. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignaturePaddingType(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignaturePaddingType iType);
/** Returns the format (SubFilter) of the signature. */
VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignatureFormat(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration);
/** Sets the format (SubFilter) of the signature. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignatureFormat(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignatureFormat iFormat);
/** Returns 1 when a signature time-stamp of the provider's authority is embedded. */
VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetAddTimestamp(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration);
/** Sets whether a signature time-stamp is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, int bAddTimestamp);
/** Returns where the revocation information of the certificates is embedded. */
VORLEX_API TVorlexCrypto_ValidationInformation
VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetValidationInformation(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration);
/** Sets where the revocation information of the certificates is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetValidationInformation(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_ValidationInformation iMode);
/** Returns the hash algorithm of the time-stamp. */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersPkcs11_TimestampConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_TimestampConfiguration* pConfiguration);
/** Sets the hash algorithm of the time-stamp. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersPkcs11_TimestampConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_TimestampConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm);

/* ---------------------------------------------------------------------------
 * Remote signing services (GlobalSign DSS, Swisscom) come here in their own block. */

/** @} */

/** @defgroup vorlex_crypto_globalsigndss GlobalSign Digital Signing Service
 * The GlobalSign Digital Signing Service. The session logs in with the API key and secret over TLS with the client
 * certificate of the HTTP client handler; an "http" URL is only accepted for loopback hosts. Session and
 * configurations answer type 1.
 * @{ */

/** A session with the GlobalSign Digital Signing Service. */
typedef struct TVorlexCryptoProvidersGlobalSignDss_Session TVorlexCryptoProvidersGlobalSignDss_Session;
/** A signature configuration of the service. */
typedef struct TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration;
/** A time-stamp configuration of the service. */
typedef struct TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration
    TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration;

/** A new session: logs in at the service's URL with the API key and secret, over TLS with the handler's client
 * certificate. @{ */
VORLEX_API TVorlexCryptoProvidersGlobalSignDss_Session* VorlexCryptoProvidersGlobalSignDss_Session_NewA(
    const char* szUrl, const char* szApiKey, const char* szApiSecret, TVorlex_HttpClientHandler* pHttpClientHandler);
VORLEX_API TVorlexCryptoProvidersGlobalSignDss_Session* VorlexCryptoProvidersGlobalSignDss_Session_NewW(
    const TVorlex_Char16* szUrl, const TVorlex_Char16* szApiKey, const TVorlex_Char16* szApiSecret,
    TVorlex_HttpClientHandler* pHttpClientHandler);
/** @} */
/** A signature configuration with the account's static identity. */
VORLEX_API TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForStaticIdentity(
    TVorlexCryptoProvidersGlobalSignDss_Session* pSession);
/** A signature configuration for an identity the service issues. The identity is the JSON object the service is
 * asked to issue a certificate for. @{ */
VORLEX_API TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityA(
    TVorlexCryptoProvidersGlobalSignDss_Session* pSession, const char* szIdentity);
VORLEX_API TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityW(
    TVorlexCryptoProvidersGlobalSignDss_Session* pSession, const TVorlex_Char16* szIdentity);
/** @} */
/** A time-stamp configuration of the service. */
VORLEX_API TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateTimestamp(TVorlexCryptoProvidersGlobalSignDss_Session* pSession);

/** Returns the hash algorithm: SHA-256, fixed. */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration);
/** Returns the padding: PKCS#1 v1.5, fixed. */
VORLEX_API TVorlexCrypto_SignaturePaddingType
VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignaturePaddingType(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration);
/** Returns the format (SubFilter) of the signature. */
VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignatureFormat(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration);
/** Sets the format (SubFilter) of the signature. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetSignatureFormat(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignatureFormat iFormat);
/** Returns 1 when a signature time-stamp of the provider's authority is embedded. */
VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetAddTimestamp(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration);
/** Sets whether a signature time-stamp is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetAddTimestamp(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration, int bAddTimestamp);
/** Returns where the revocation information of the certificates is embedded. */
VORLEX_API TVorlexCrypto_ValidationInformation
VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetValidationInformation(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration);
/** Sets where the revocation information of the certificates is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetValidationInformation(
    TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration* pConfiguration, TVorlexCrypto_ValidationInformation iMode);
/** Returns the hash algorithm of the time-stamp. */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersGlobalSignDss_TimestampConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration* pConfiguration);

/** @} */

/** @defgroup vorlex_crypto_swisscom Swisscom All-in Signing Service
 * The Swisscom All-in Signing Service: static and on-demand identities, the step-up confirmation on the signer's
 * phone with its consent URL. Session and configurations answer type 2. An "http" URL is only accepted for loopback
 * hosts.
 * @{ */

/** A session with the Swisscom All-in Signing Service. */
typedef struct TVorlexCryptoProvidersSwisscomSigSrv_Session TVorlexCryptoProvidersSwisscomSigSrv_Session;
/** A signature configuration of the service. */
typedef struct TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration;
/** A time-stamp configuration of the service. */
typedef struct TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration
    TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration;
/** The step-up of an on-demand signature: confirmation on the signer's phone. */
typedef struct TVorlexCryptoProvidersSwisscomSigSrv_StepUp TVorlexCryptoProvidersSwisscomSigSrv_StepUp;

/** Called on the signing thread with the URL the signer must open to consent. */
typedef void (*TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerA)(void* pContext, const char* szUrl);
/** The UTF-16 form of TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerA. */
typedef void (*TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW)(void* pContext,
                                                                                     const TVorlex_Char16* szUrl);

/** A new session with the service at the URL, over TLS with the handler's client certificate. @{ */
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_Session* VorlexCryptoProvidersSwisscomSigSrv_Session_NewA(
    const char* szUrl, TVorlex_HttpClientHandler* pHttpClientHandler);
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_Session* VorlexCryptoProvidersSwisscomSigSrv_Session_NewW(
    const TVorlex_Char16* szUrl, TVorlex_HttpClientHandler* pHttpClientHandler);
/** @} */
/** A signature configuration with a static identity of the account and the signer's name. @{ */
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityA(
    TVorlexCryptoProvidersSwisscomSigSrv_Session* pSession, const char* szIdentity, const char* szName);
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityW(
    TVorlexCryptoProvidersSwisscomSigSrv_Session* pSession, const TVorlex_Char16* szIdentity,
    const TVorlex_Char16* szName);
/** @} */
/** A signature configuration whose certificate the service issues for the distinguished name. The signer's name is
 * the common name of the distinguished name; the step-up may be NULL. @{ */
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(
    TVorlexCryptoProvidersSwisscomSigSrv_Session* pSession, const char* szIdentity, const char* szDistinguishedName,
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp);
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityW(
    TVorlexCryptoProvidersSwisscomSigSrv_Session* pSession, const TVorlex_Char16* szIdentity,
    const TVorlex_Char16* szDistinguishedName, TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp);
/** @} */
/** A time-stamp configuration with the identity. @{ */
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampA(TVorlexCryptoProvidersSwisscomSigSrv_Session* pSession,
                                                             const char* szIdentity);
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampW(TVorlexCryptoProvidersSwisscomSigSrv_Session* pSession,
                                                             const TVorlex_Char16* szIdentity);
/** @} */

/** Returns the hash algorithm of the signature. */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration);
/** Sets the hash algorithm of the signature (checked when signing). Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm);
/** Returns the format (SubFilter) of the signature. */
VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetSignatureFormat(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration);
/** Sets the format (SubFilter) of the signature. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetSignatureFormat(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignatureFormat iFormat);
/** Returns 1 when a signature time-stamp of the provider's authority is embedded. */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetAddTimestamp(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration);
/** Sets whether a signature time-stamp is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetAddTimestamp(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration, int bAddTimestamp);
/** Returns 1 when validation information is embedded (the default). */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetEmbedValidationInformation(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration);
/** Sets whether validation information is embedded. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetEmbedValidationInformation(
    TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfiguration, int bEmbed);
/** Returns the hash algorithm of the time-stamp. */
VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration* pConfiguration);
/** Sets the hash algorithm of the time-stamp. Returns 1 on success. */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm);

/** A new step-up with the signer's phone number (MSISDN), the message shown and its language; NULL texts give empty
 * ones; never fails. @{ */
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_StepUp* VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewA(
    const char* szMSISDN, const char* szMessage, const char* szLanguage);
VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_StepUp* VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewW(
    const TVorlex_Char16* szMSISDN, const TVorlex_Char16* szMessage, const TVorlex_Char16* szLanguage);
/** @} */
/** The signer's phone number. Returns the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNA(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                        char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNW(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the signer's phone number; NULL gives the empty text. Returns 1 on success. @{ */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMSISDNA(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                     const char* szText);
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMSISDNW(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                     const TVorlex_Char16* szText);
/** @} */
/** The message shown on the phone. Returns the number of characters with the terminator; a NULL buffer asks for it.
 * @{ */
VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageA(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageW(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the message shown on the phone; NULL gives the empty text. Returns 1 on success. @{ */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMessageA(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                      const char* szText);
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMessageW(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                      const TVorlex_Char16* szText);
/** @} */
/** The language of the message. Returns the number of characters with the terminator; a NULL buffer asks for it. @{ */
VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageA(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageW(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the language of the message; NULL gives the empty text. Returns 1 on success. @{ */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetLanguageA(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                       const char* szText);
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetLanguageW(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp,
                                                                       const TVorlex_Char16* szText);
/** @} */
/** Registers a handler of the consent URL with its context. Returns 1 on success. Handlers run in the order of
 * addition, the W ones first; the service is asked for a consent URL only while at least one handler is registered.
 * @{ */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerA(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, void* pContext,
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerA pFunction);
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerW(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, void* pContext,
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW pFunction);
/** @} */
/** Removes the first entry with this context and function; code 5 when there is none. Returns 1 on success. @{ */
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerA(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, void* pContext,
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerA pFunction);
VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerW(
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pStepUp, void* pContext,
    TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW pFunction);
/** @} */

/** @} */

#ifdef __cplusplus
}
#endif

#endif
