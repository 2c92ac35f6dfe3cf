/* Vorlex SDK: library-wide functions, the last error, stream descriptors, string lists,
 * metadata dictionaries, dates, lengths and PDF documents. Plain C99; also valid C++. */
#ifndef VORLEX_C_H
#define VORLEX_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VORLEX_API
#else
#define VORLEX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Texts in W functions are zero-terminated UTF-16 in these units. */
typedef unsigned short TVorlex_Char16;

typedef int TVorlex_ErrorCode;
enum {
    eVorlex_Error_Success = 0,
    eVorlex_Error_UnsupportedOperation = 1,
    eVorlex_Error_IllegalState = 2,
    eVorlex_Error_IllegalArgument = 3,
    eVorlex_Error_IO = 4,
    eVorlex_Error_NotFound = 5,
    eVorlex_Error_Unknown = 6,
    eVorlex_Error_Generic = 10,
    eVorlex_Error_UnknownFormat = 15,
    eVorlex_Error_Corrupt = 16,
    eVorlex_Error_Password = 17,
    eVorlex_Error_Conformance = 18,
    eVorlex_Error_UnsupportedFeature = 19,
    eVorlex_Error_Processing = 21,
    eVorlex_Error_Exists = 22,
    eVorlex_Error_Permission = 23,
    eVorlex_Error_Http = 24,
    eVorlex_Error_Retry = 25
};

/* Opaque handle types. */
typedef struct TVorlex_HttpClientHandler TVorlex_HttpClientHandler;
typedef struct TVorlex_StringList TVorlex_StringList;
typedef struct TVorlex_MetadataDictionary TVorlex_MetadataDictionary;

/* A caller's stream. Every function receives pHandle first. */
typedef int64_t (*TVorlexSys_StreamDescriptor_GetLength)(void* pHandle);
typedef int (*TVorlexSys_StreamDescriptor_Seek)(void* pHandle, int64_t iPos);
typedef int64_t (*TVorlexSys_StreamDescriptor_Tell)(void* pHandle);
typedef ptrdiff_t (*TVorlexSys_StreamDescriptor_Read)(void* pHandle, void* pData, size_t nSize);
typedef ptrdiff_t (*TVorlexSys_StreamDescriptor_Write)(void* pHandle, const void* pData, size_t nSize);
typedef void (*TVorlexSys_StreamDescriptor_Release)(void* pHandle);

typedef struct TVorlexSys_StreamDescriptor {
    TVorlexSys_StreamDescriptor_GetLength pfGetLength;
    TVorlexSys_StreamDescriptor_Seek pfSeek;
    TVorlexSys_StreamDescriptor_Tell pfTell;
    TVorlexSys_StreamDescriptor_Read pfRead;
    TVorlexSys_StreamDescriptor_Write pfWrite;
    TVorlexSys_StreamDescriptor_Release pfRelease;
    void* pHandle;
} TVorlexSys_StreamDescriptor;

typedef struct TVorlexSys_Date {
    short iYear;
    short iMonth;
    short iDay;
    short iHour;
    short iMinute;
    short iSecond;
    short iTZSign;
    short iTZHour;
    short iTZMinute;
} TVorlexSys_Date;

/* Library initialisation and settings. */
VORLEX_API void Vorlex_Initialize(void);
VORLEX_API void Vorlex_Uninitialize(void);
VORLEX_API size_t Vorlex_Sdk_GetVersionA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_Sdk_GetVersionW(TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int Vorlex_Sdk_SetProducerSuffixA(const char* szSuffix);
VORLEX_API int Vorlex_Sdk_SetProducerSuffixW(const TVorlex_Char16* szSuffix);
VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameW(TVorlex_Char16* pBuffer, size_t nBufferSize);

/* The HTTP proxy of every online request: "http://[user:password@]host[:port]" or the same
 * with "https"; no path (other than "/"), query or fragment. NULL removes the proxy. */
VORLEX_API int Vorlex_Sdk_SetProxyA(const char* szProxy);
VORLEX_API int Vorlex_Sdk_SetProxyW(const TVorlex_Char16* szProxy);
/* 0 when no proxy is set. */
VORLEX_API size_t Vorlex_Sdk_GetProxyA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_Sdk_GetProxyW(TVorlex_Char16* pBuffer, size_t nBufferSize);

/* A new handle on the TLS settings that every online request of the library uses. */
VORLEX_API TVorlex_HttpClientHandler* Vorlex_Sdk_GetHttpClientHandler(void);

/* Usage telemetry: each document operation reports one event (operation, options, page
 * count, size, duration, outcome; never passwords, keys or URI credentials) to an event
 * service, in batches, from a background thread. Off by default. Nothing is sent until a
 * service is also set with Vorlex_Sdk_SetUsageTrackingService: the library has no
 * built-in service address and no built-in key. */
VORLEX_API int Vorlex_Sdk_GetUsageTracking(void);
VORLEX_API int Vorlex_Sdk_SetUsageTracking(int bUsageTracking);
/* The event service: its base address ("https://host[:port]", "http" is accepted; no
 * user information, path, query or fragment), the 32 hexadecimal digits of the key and
 * the 16 hexadecimal digits of the initialisation vector that the service shares (their
 * characters are the bytes of the AES-256-CBC key and vector of the authorization value).
 * A NULL or empty address removes the service; key and vector are then ignored. */
VORLEX_API int Vorlex_Sdk_SetUsageTrackingServiceA(const char* szBaseAddress, const char* szKey, const char* szIV);
VORLEX_API int Vorlex_Sdk_SetUsageTrackingServiceW(const TVorlex_Char16* szBaseAddress, const TVorlex_Char16* szKey,
                                                   const TVorlex_Char16* szIV);

/* Adds a directory whose font files are used besides the installed fonts. */
VORLEX_API int Vorlex_Sdk_AddFontDirectoryA(const char* szDirectory);
VORLEX_API int Vorlex_Sdk_AddFontDirectoryW(const TVorlex_Char16* szDirectory);

/* Handles of every type. */
VORLEX_API void Vorlex_AddRef(void* pObject);
VORLEX_API void Vorlex_Release(void* pObject);
VORLEX_API int Vorlex_Equals(void* pObject, void* pOther);
VORLEX_API int Vorlex_GetHashCode(void* pObject);

/* The calling thread's last error. */
VORLEX_API TVorlex_ErrorCode Vorlex_GetLastError(void);
VORLEX_API size_t Vorlex_GetLastErrorMessageA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_GetLastErrorMessageW(TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API void Vorlex_SetLastErrorA(TVorlex_ErrorCode iErrorCode, const char* szErrorMessage);
VORLEX_API void Vorlex_SetLastErrorW(TVorlex_ErrorCode iErrorCode, const TVorlex_Char16* szErrorMessage);

/* Documents opened without the owner password. An encrypted document opened with a
 * password that does not open its owner's side is used only as far as its permissions
 * allow; a refused action fails with eVorlex_Error_Permission and a message naming the
 * permission that is missing. A changed copy of such a document keeps its encryption
 * (the same security handler, permissions and passwords: it opens with the same password)
 * unless the output options give an encryption of their own or the output's format
 * forbids encryption (PDF/A conversion); only the owner has the encryption removed.
 * Text extraction needs the copy permission, optimization, PDF/A conversion and
 * obfuscation the permission to modify the contents, document assembly the permission to
 * assemble the document or to modify its contents (and an encrypted output), signing the
 * permission to fill in form fields and sign or to modify annotations.
 *
 * Stream descriptors over files and memory, owned and closed by the caller.
 * PathStreamDescriptor_Create opens the file read-only, or creates (truncates) it for
 * reading and writing; on failure 0 with the last error set: eVorlex_Error_NotFound for a
 * file that does not exist, eVorlex_Error_IO for any other failure to open it (the
 * message names the file and the reason), eVorlex_Error_IllegalArgument for a NULL
 * descriptor or path. On success the last error is cleared. */
VORLEX_API int VorlexSys_PathStreamDescriptor_CreateA(TVorlexSys_StreamDescriptor* pDescriptor, const char* szPath,
                                                      int bReadOnly);
VORLEX_API int VorlexSys_PathStreamDescriptor_CreateW(TVorlexSys_StreamDescriptor* pDescriptor,
                                                      const TVorlex_Char16* szPath, int bReadOnly);
VORLEX_API void VorlexSys_PathStreamDescriptor_Close(TVorlexSys_StreamDescriptor* pDescriptor);
VORLEX_API int VorlexSys_MemoryStreamDescriptor_Create(TVorlexSys_StreamDescriptor* pDescriptor);
VORLEX_API void VorlexSys_MemoryStreamDescriptor_Close(TVorlexSys_StreamDescriptor* pDescriptor);

/* HTTP client handlers: TLS settings of online requests. Streams must be readable and
 * seekable; each is released when the call returns. Passwords may be NULL. */
VORLEX_API TVorlex_HttpClientHandler* Vorlex_HttpClientHandler_New(void);
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateA(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pArchive,
                                                              const char* szPassword);
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateW(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pArchive,
                                                              const TVorlex_Char16* szPassword);
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateAndKeyA(TVorlex_HttpClientHandler* pHandler,
                                                                    TVorlexSys_StreamDescriptor* pCertificate,
                                                                    TVorlexSys_StreamDescriptor* pKey,
                                                                    const char* szPassword);
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateAndKeyW(TVorlex_HttpClientHandler* pHandler,
                                                                    TVorlexSys_StreamDescriptor* pCertificate,
                                                                    TVorlexSys_StreamDescriptor* pKey,
                                                                    const TVorlex_Char16* szPassword);
VORLEX_API int Vorlex_HttpClientHandler_AddTrustedCertificate(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pCertificate);
VORLEX_API int Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(TVorlex_HttpClientHandler* pHandler);
VORLEX_API int Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(TVorlex_HttpClientHandler* pHandler,
                                                                      int bVerify);

/* String lists. */
VORLEX_API TVorlex_StringList* Vorlex_StringList_New(void);
VORLEX_API int Vorlex_StringList_GetCount(TVorlex_StringList* pStringList);
VORLEX_API size_t Vorlex_StringList_GetA(TVorlex_StringList* pStringList, int iIndex, char* pBuffer,
                                         size_t nBufferSize);
VORLEX_API size_t Vorlex_StringList_GetW(TVorlex_StringList* pStringList, int iIndex, TVorlex_Char16* pBuffer,
                                         size_t nBufferSize);
VORLEX_API int Vorlex_StringList_AddA(TVorlex_StringList* pStringList, const char* szString);
VORLEX_API int Vorlex_StringList_AddW(TVorlex_StringList* pStringList, const TVorlex_Char16* szString);

/* Metadata dictionaries: custom document-information entries addressed by position. */
VORLEX_API TVorlex_MetadataDictionary* Vorlex_MetadataDictionary_New(void);
VORLEX_API int Vorlex_MetadataDictionary_GetCount(TVorlex_MetadataDictionary* pDictionary);
VORLEX_API int Vorlex_MetadataDictionary_GetSize(TVorlex_MetadataDictionary* pDictionary);
VORLEX_API int Vorlex_MetadataDictionary_GetBegin(TVorlex_MetadataDictionary* pDictionary);
VORLEX_API int Vorlex_MetadataDictionary_GetEnd(TVorlex_MetadataDictionary* pDictionary);
VORLEX_API int Vorlex_MetadataDictionary_GetNext(TVorlex_MetadataDictionary* pDictionary, int it);
VORLEX_API int Vorlex_MetadataDictionary_GetA(TVorlex_MetadataDictionary* pDictionary, const char* szKey);
VORLEX_API int Vorlex_MetadataDictionary_GetW(TVorlex_MetadataDictionary* pDictionary, const TVorlex_Char16* szKey);
VORLEX_API size_t Vorlex_MetadataDictionary_GetKeyA(TVorlex_MetadataDictionary* pDictionary, int it, char* pBuffer,
                                                    size_t nBufferSize);
VORLEX_API size_t Vorlex_MetadataDictionary_GetKeyW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                    TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_MetadataDictionary_GetValueA(TVorlex_MetadataDictionary* pDictionary, int it, char* pBuffer,
                                                      size_t nBufferSize);
VORLEX_API size_t Vorlex_MetadataDictionary_GetValueW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                      TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int Vorlex_MetadataDictionary_SetA(TVorlex_MetadataDictionary* pDictionary, const char* szKey,
                                              const char* szValue);
VORLEX_API int Vorlex_MetadataDictionary_SetW(TVorlex_MetadataDictionary* pDictionary, const TVorlex_Char16* szKey,
                                              const TVorlex_Char16* szValue);
VORLEX_API int Vorlex_MetadataDictionary_SetValueA(TVorlex_MetadataDictionary* pDictionary, int it,
                                                   const char* szValue);
VORLEX_API int Vorlex_MetadataDictionary_SetValueW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                   const TVorlex_Char16* szValue);
VORLEX_API int Vorlex_MetadataDictionary_Remove(TVorlex_MetadataDictionary* pDictionary, int it);
VORLEX_API int Vorlex_MetadataDictionary_Clear(TVorlex_MetadataDictionary* pDictionary);

/* Lengths in points (1/72 inch). */
VORLEX_API double VorlexGeomUnits_Length_CreateFrom_inch(double dInch);
VORLEX_API double VorlexGeomUnits_Length_CreateFrom_mm(double dMm);
VORLEX_API double VorlexGeomUnits_Length_ConvertTo_inch(double dLength);
VORLEX_API double VorlexGeomUnits_Length_ConvertTo_mm(double dLength);

/* ---------------------------------------------------------------------------
 * PDF documents. Functions that answer a bool return int (1 true, 0 false). */

typedef struct TVorlexPdf_Document TVorlexPdf_Document;
typedef struct TVorlexPdf_Metadata TVorlexPdf_Metadata;
typedef struct TVorlexPdf_SignatureFieldList TVorlexPdf_SignatureFieldList;
typedef struct TVorlexPdf_SignatureField TVorlexPdf_SignatureField;
typedef struct TVorlexPdf_UnsignedSignatureField TVorlexPdf_UnsignedSignatureField;
typedef struct TVorlexPdf_SignedSignatureField TVorlexPdf_SignedSignatureField;
typedef struct TVorlexPdf_Signature TVorlexPdf_Signature;
typedef struct TVorlexPdf_DocumentSignature TVorlexPdf_DocumentSignature;
typedef struct TVorlexPdf_CertificationSignature TVorlexPdf_CertificationSignature;
typedef struct TVorlexPdf_DocumentTimeStamp TVorlexPdf_DocumentTimeStamp;
typedef struct TVorlexPdf_Revision TVorlexPdf_Revision;
/* A document prepared for signing; also usable as a TVorlexPdf_Document. */
typedef struct TVorlexSign_PreparedDocument TVorlexSign_PreparedDocument;

/* A PDF version, or a PDF/A part and level. */
typedef int TVorlexPdf_Conformance;
enum {
    eVorlexPdf_Conformance_Pdf10 = 0x1000,
    eVorlexPdf_Conformance_Pdf11 = 0x1100,
    eVorlexPdf_Conformance_Pdf12 = 0x1200,
    eVorlexPdf_Conformance_Pdf13 = 0x1300,
    eVorlexPdf_Conformance_Pdf14 = 0x1400,
    eVorlexPdf_Conformance_Pdf15 = 0x1500,
    eVorlexPdf_Conformance_Pdf16 = 0x1600,
    eVorlexPdf_Conformance_Pdf17 = 0x1700,
    eVorlexPdf_Conformance_Pdf20 = 0x2000,
    eVorlexPdf_Conformance_PdfA1B = 0x1401,
    eVorlexPdf_Conformance_PdfA1A = 0x1402,
    eVorlexPdf_Conformance_PdfA2B = 0x1701,
    eVorlexPdf_Conformance_PdfA2U = 0x1702,
    eVorlexPdf_Conformance_PdfA2A = 0x1703,
    eVorlexPdf_Conformance_PdfA3B = 0x1711,
    eVorlexPdf_Conformance_PdfA3U = 0x1712,
    eVorlexPdf_Conformance_PdfA3A = 0x1713
};

/* Access permissions: the bits of the standard security handler's P entry. */
typedef int TVorlexPdf_Permission;
enum {
    eVorlexPdf_Permission_None = 0,
    eVorlexPdf_Permission_Print = 4,
    eVorlexPdf_Permission_Modify = 8,
    eVorlexPdf_Permission_Copy = 16,
    eVorlexPdf_Permission_Annotate = 32,
    eVorlexPdf_Permission_FillForms = 256,
    eVorlexPdf_Permission_SupportDisabilities = 512,
    eVorlexPdf_Permission_Assemble = 1024,
    eVorlexPdf_Permission_DigitalPrint = 2048,
    eVorlexPdf_Permission_All = 3900
};

/* What VorlexPdf_Document_GetXfa answers. */
typedef int TVorlexPdf_XfaType;
enum {
    eVorlexPdf_XfaType_NoXfa = 0,
    eVorlexPdf_XfaType_XfaNeedsRendering = 1,
    eVorlexPdf_XfaType_XfaRendered = 2
};

/* What VorlexPdf_Document_GetType answers. */
typedef int TVorlexPdf_DocumentType;
enum {
    eVorlexPdf_DocumentType_Document = 0,
    eVorlexPdf_DocumentType_PreparedDocument = 1
};

typedef int TVorlexPdf_SignatureFieldType;
enum {
    eVorlexPdf_SignatureFieldType_UnsignedSignatureField = 1,
    eVorlexPdf_SignatureFieldType_DocumentSignature = 4,
    eVorlexPdf_SignatureFieldType_CertificationSignature = 5,
    eVorlexPdf_SignatureFieldType_DocumentTimeStamp = 6
};

typedef int TVorlexPdf_SignedSignatureFieldType;
enum {
    eVorlexPdf_SignedSignatureFieldType_DocumentSignature = 2,
    eVorlexPdf_SignedSignatureFieldType_CertificationSignature = 3,
    eVorlexPdf_SignedSignatureFieldType_DocumentTimeStamp = 4
};

typedef int TVorlexPdf_SignatureType;
enum {
    eVorlexPdf_SignatureType_DocumentSignature = 1,
    eVorlexPdf_SignatureType_CertificationSignature = 2
};

/* The changes a certification signature allows; 0 when its parameters name none. */
typedef int TVorlexPdf_MdpPermissions;
enum {
    eVorlexPdf_MdpPermissions_NoChanges = 1,
    eVorlexPdf_MdpPermissions_FormFilling = 2,
    eVorlexPdf_MdpPermissions_Annotate = 3
};

/* A rectangle in points (1/72 inch): lower-left corner, width and height. */
typedef struct TVorlexGeomUnits_Rectangle {
    double dX;
    double dY;
    double dWidth;
    double dHeight;
} TVorlexGeomUnits_Rectangle;

/* Opening and closing. The stream must be readable and seekable and stay usable until
 * the document is closed; a NULL password is the empty one. */
VORLEX_API TVorlexPdf_Document* VorlexPdf_Document_OpenA(const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                         const char* szPassword);
VORLEX_API TVorlexPdf_Document* VorlexPdf_Document_OpenW(const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                         const TVorlex_Char16* szPassword);
VORLEX_API int VorlexPdf_Document_Close(TVorlexPdf_Document* pDocument);

/* Properties. */
VORLEX_API int VorlexPdf_Document_GetConformance(TVorlexPdf_Document* pDocument, TVorlexPdf_Conformance* pConformance);
VORLEX_API int VorlexPdf_Document_GetPageCount(TVorlexPdf_Document* pDocument);
VORLEX_API int VorlexPdf_Document_GetPermissions(TVorlexPdf_Document* pDocument, TVorlexPdf_Permission* pPermissions);
VORLEX_API int VorlexPdf_Document_IsLinearized(TVorlexPdf_Document* pDocument);
VORLEX_API TVorlexPdf_DocumentType VorlexPdf_Document_GetType(TVorlexPdf_Document* pDocument);
VORLEX_API TVorlexPdf_XfaType VorlexPdf_Document_GetXfa(TVorlexPdf_Document* pDocument);
VORLEX_API TVorlexPdf_Metadata* VorlexPdf_Document_GetMetadata(TVorlexPdf_Document* pDocument);
VORLEX_API TVorlexPdf_SignatureFieldList* VorlexPdf_Document_GetSignatureFields(TVorlexPdf_Document* pDocument);
VORLEX_API int VorlexPdf_Document_IsSigned(TVorlexPdf_Document* pDocument);

/* Metadata. Texts: the count with terminator; a NULL buffer asks for it; 0 when absent or
 * the buffer is too small. */
VORLEX_API size_t VorlexPdf_Metadata_GetTitleA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetTitleW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                               size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetAuthorA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetAuthorW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetSubjectA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetSubjectW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetKeywordsA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetKeywordsW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                  size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetCreatorA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetCreatorW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetProducerA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetProducerW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                  size_t nBufferSize);
/* False with no error when the date is absent; pDate may be NULL to ask whether it exists. */
VORLEX_API int VorlexPdf_Metadata_GetCreationDate(TVorlexPdf_Metadata* pMetadata, TVorlexSys_Date* pDate);
VORLEX_API int VorlexPdf_Metadata_GetModificationDate(TVorlexPdf_Metadata* pMetadata, TVorlexSys_Date* pDate);

/* Signature fields: signed ones first in signing order, then unsigned ones by name. */
VORLEX_API int VorlexPdf_SignatureFieldList_GetCount(TVorlexPdf_SignatureFieldList* pList);
VORLEX_API TVorlexPdf_SignatureField* VorlexPdf_SignatureFieldList_Get(TVorlexPdf_SignatureFieldList* pList,
                                                                       int iIndex);

VORLEX_API size_t VorlexPdf_SignatureField_GetFieldNameA(TVorlexPdf_SignatureField* pField, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_SignatureField_GetFieldNameW(TVorlexPdf_SignatureField* pField, TVorlex_Char16* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API int VorlexPdf_SignatureField_GetPageNumber(TVorlexPdf_SignatureField* pField);
/* False with no error for an invisible field. */
VORLEX_API int VorlexPdf_SignatureField_GetBoundingBox(TVorlexPdf_SignatureField* pField,
                                                       TVorlexGeomUnits_Rectangle* pBox);
VORLEX_API TVorlexPdf_SignatureFieldType VorlexPdf_SignatureField_GetType(TVorlexPdf_SignatureField* pField);

VORLEX_API size_t VorlexPdf_SignedSignatureField_GetNameA(TVorlexPdf_SignedSignatureField* pField, char* pBuffer,
                                                          size_t nBufferSize);
VORLEX_API size_t VorlexPdf_SignedSignatureField_GetNameW(TVorlexPdf_SignedSignatureField* pField,
                                                          TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_SignedSignatureField_GetDate(TVorlexPdf_SignedSignatureField* pField, TVorlexSys_Date* pDate);
VORLEX_API TVorlexPdf_Revision* VorlexPdf_SignedSignatureField_GetRevision(TVorlexPdf_SignedSignatureField* pField);
VORLEX_API int VorlexPdf_SignedSignatureField_IsFullRevisionCovered(TVorlexPdf_SignedSignatureField* pField);
VORLEX_API TVorlexPdf_SignedSignatureFieldType VorlexPdf_SignedSignatureField_GetType(
    TVorlexPdf_SignedSignatureField* pField);

VORLEX_API size_t VorlexPdf_Signature_GetLocationA(TVorlexPdf_Signature* pSignature, char* pBuffer,
                                                   size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetLocationW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                   size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetReasonA(TVorlexPdf_Signature* pSignature, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetReasonW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetContactInfoA(TVorlexPdf_Signature* pSignature, char* pBuffer,
                                                      size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetContactInfoW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                      size_t nBufferSize);
VORLEX_API TVorlexPdf_SignatureType VorlexPdf_Signature_GetType(TVorlexPdf_Signature* pSignature);

VORLEX_API TVorlexPdf_MdpPermissions VorlexPdf_CertificationSignature_GetPermissions(
    TVorlexPdf_CertificationSignature* pSignature);

/* Revisions: the document as it was when a signature was applied. Write needs a
 * writable stream and writes the file's bytes up to the end of the revision. */
VORLEX_API int VorlexPdf_Revision_Write(TVorlexPdf_Revision* pRevision, const TVorlexSys_StreamDescriptor* pStreamDesc);
VORLEX_API int VorlexPdf_Revision_IsLatest(TVorlexPdf_Revision* pRevision);
VORLEX_API int VorlexPdf_Revision_GetHasNonSigningUpdates(TVorlexPdf_Revision* pRevision);

/* Conformance names ("PDF 1.7", "PDF/A-2b", ...). Parse gives 0 for an unknown name;
 * ToString gives NULL for an unknown value; the texts belong to the library. */
VORLEX_API TVorlexPdf_Conformance VorlexPdf_Conformance_ParseA(const char* szName);
VORLEX_API TVorlexPdf_Conformance VorlexPdf_Conformance_ParseW(const TVorlex_Char16* szName);
VORLEX_API const char* VorlexPdf_Conformance_ToStringA(TVorlexPdf_Conformance iConformance);
VORLEX_API const TVorlex_Char16* VorlexPdf_Conformance_ToStringW(TVorlexPdf_Conformance iConformance);

/* ---------------------------------------------------------------------------
 * Options of produced documents: metadata settings, encryption and output options. */

typedef struct TVorlexPdf_MetadataSettings TVorlexPdf_MetadataSettings;
typedef struct TVorlexPdf_Encryption TVorlexPdf_Encryption;
typedef struct TVorlexPdf_OutputOptions TVorlexPdf_OutputOptions;
/* Output options of the signing operations; also usable as TVorlexPdf_OutputOptions. */
typedef struct TVorlexSign_OutputOptions TVorlexSign_OutputOptions;

/* What VorlexPdf_OutputOptions_GetType answers. */
typedef int TVorlexPdf_OutputOptionsType;
enum {
    eVorlexPdf_OutputOptionsType_OutputOptions = 0,
    eVorlexPdf_OutputOptionsType_SignOutputOptions = 1
};

/* Metadata settings: document information that replaces the produced document's. Every
 * value starts unset; a NULL text or date unsets it, an empty text is a set value. Text
 * getters: the count with terminator; a NULL buffer asks for it; 0 when the buffer is too
 * small, and 0 with no error when the value is unset. */
VORLEX_API TVorlexPdf_MetadataSettings* VorlexPdf_MetadataSettings_New(void);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetTitleA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                      size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetTitleW(TVorlexPdf_MetadataSettings* pSettings,
                                                      TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_MetadataSettings_SetTitleA(TVorlexPdf_MetadataSettings* pSettings, const char* szTitle);
VORLEX_API int VorlexPdf_MetadataSettings_SetTitleW(TVorlexPdf_MetadataSettings* pSettings,
                                                   const TVorlex_Char16* szTitle);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetAuthorA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                       size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetAuthorW(TVorlexPdf_MetadataSettings* pSettings,
                                                       TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_MetadataSettings_SetAuthorA(TVorlexPdf_MetadataSettings* pSettings, const char* szAuthor);
VORLEX_API int VorlexPdf_MetadataSettings_SetAuthorW(TVorlexPdf_MetadataSettings* pSettings,
                                                    const TVorlex_Char16* szAuthor);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetSubjectA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                        size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetSubjectW(TVorlexPdf_MetadataSettings* pSettings,
                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_MetadataSettings_SetSubjectA(TVorlexPdf_MetadataSettings* pSettings, const char* szSubject);
VORLEX_API int VorlexPdf_MetadataSettings_SetSubjectW(TVorlexPdf_MetadataSettings* pSettings,
                                                     const TVorlex_Char16* szSubject);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetKeywordsA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetKeywordsW(TVorlexPdf_MetadataSettings* pSettings,
                                                         TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_MetadataSettings_SetKeywordsA(TVorlexPdf_MetadataSettings* pSettings,
                                                      const char* szKeywords);
VORLEX_API int VorlexPdf_MetadataSettings_SetKeywordsW(TVorlexPdf_MetadataSettings* pSettings,
                                                      const TVorlex_Char16* szKeywords);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetCreatorA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                        size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetCreatorW(TVorlexPdf_MetadataSettings* pSettings,
                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_MetadataSettings_SetCreatorA(TVorlexPdf_MetadataSettings* pSettings, const char* szCreator);
VORLEX_API int VorlexPdf_MetadataSettings_SetCreatorW(TVorlexPdf_MetadataSettings* pSettings,
                                                     const TVorlex_Char16* szCreator);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetProducerA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetProducerW(TVorlexPdf_MetadataSettings* pSettings,
                                                         TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_MetadataSettings_SetProducerA(TVorlexPdf_MetadataSettings* pSettings,
                                                      const char* szProducer);
VORLEX_API int VorlexPdf_MetadataSettings_SetProducerW(TVorlexPdf_MetadataSettings* pSettings,
                                                      const TVorlex_Char16* szProducer);
/* False with no error when the date is unset (the record stays untouched). */
VORLEX_API int VorlexPdf_MetadataSettings_GetCreationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                         TVorlexSys_Date* pDate);
VORLEX_API int VorlexPdf_MetadataSettings_SetCreationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                         const TVorlexSys_Date* pDate);
VORLEX_API int VorlexPdf_MetadataSettings_GetModificationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                             TVorlexSys_Date* pDate);
VORLEX_API int VorlexPdf_MetadataSettings_SetModificationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                             const TVorlexSys_Date* pDate);

/* Encryption with the standard security handler. Passwords may be NULL (the empty one);
 * the owner password changes only together with the permissions. A produced document is
 * always encrypted with AES-256. */
VORLEX_API TVorlexPdf_Encryption* VorlexPdf_Encryption_NewA(const char* szUserPassword, const char* szOwnerPassword,
                                                            TVorlexPdf_Permission iPermissions);
VORLEX_API TVorlexPdf_Encryption* VorlexPdf_Encryption_NewW(const TVorlex_Char16* szUserPassword,
                                                            const TVorlex_Char16* szOwnerPassword,
                                                            TVorlexPdf_Permission iPermissions);
VORLEX_API size_t VorlexPdf_Encryption_GetUserPasswordA(TVorlexPdf_Encryption* pEncryption, char* pBuffer,
                                                        size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Encryption_GetUserPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexPdf_Encryption_SetUserPasswordA(TVorlexPdf_Encryption* pEncryption,
                                                     const char* szUserPassword);
VORLEX_API int VorlexPdf_Encryption_SetUserPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                     const TVorlex_Char16* szUserPassword);
VORLEX_API size_t VorlexPdf_Encryption_GetOwnerPasswordA(TVorlexPdf_Encryption* pEncryption, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Encryption_GetOwnerPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                         TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API TVorlexPdf_Permission VorlexPdf_Encryption_GetPermissions(TVorlexPdf_Encryption* pEncryption);
VORLEX_API int VorlexPdf_Encryption_SetPermissionsA(TVorlexPdf_Encryption* pEncryption,
                                                    const char* szOwnerPassword,
                                                    TVorlexPdf_Permission iPermissions);
VORLEX_API int VorlexPdf_Encryption_SetPermissionsW(TVorlexPdf_Encryption* pEncryption,
                                                    const TVorlex_Char16* szOwnerPassword,
                                                    TVorlexPdf_Permission iPermissions);

/* Output options: an optional encryption and optional metadata settings, shared with the
 * caller (not copied). Getters give a new reference, or NULL with no error when unset. */
VORLEX_API TVorlexPdf_OutputOptions* VorlexPdf_OutputOptions_New(void);
VORLEX_API TVorlexPdf_Encryption* VorlexPdf_OutputOptions_GetEncryption(TVorlexPdf_OutputOptions* pOptions);
VORLEX_API int VorlexPdf_OutputOptions_SetEncryption(TVorlexPdf_OutputOptions* pOptions,
                                                     TVorlexPdf_Encryption* pEncryption);
VORLEX_API TVorlexPdf_MetadataSettings* VorlexPdf_OutputOptions_GetMetadataSettings(
    TVorlexPdf_OutputOptions* pOptions);
VORLEX_API int VorlexPdf_OutputOptions_SetMetadataSettings(TVorlexPdf_OutputOptions* pOptions,
                                                           TVorlexPdf_MetadataSettings* pSettings);
VORLEX_API TVorlexPdf_OutputOptionsType VorlexPdf_OutputOptions_GetType(TVorlexPdf_OutputOptions* pOptions);

/* ---------------------------------------------------------------------------
 * Image documents: raster image files (TIFF, JPEG, JPEG 2000, PNG, GIF, BMP, JBIG2, PBM,
 * HEIF) opened from a readable and seekable stream. A TIFF file is a multi-page document,
 * any other file a single-page document; a page gives its size in pixels and its
 * resolution. Closing a document makes its pages and page lists invalid. */

typedef struct TVorlexImage_Document TVorlexImage_Document;
typedef struct TVorlexImage_SinglePageDocument TVorlexImage_SinglePageDocument;
typedef struct TVorlexImage_MultiPageDocument TVorlexImage_MultiPageDocument;
typedef struct TVorlexImage_Page TVorlexImage_Page;
typedef struct TVorlexImage_PageList TVorlexImage_PageList;
typedef struct TVorlexImage_DocumentList TVorlexImage_DocumentList;

/* What VorlexImage_Document_GetType answers; 0 for an invalid handle. */
typedef int TVorlexImage_DocumentType;
enum {
    eVorlexImage_DocumentType_SinglePageDocument = 1,
    eVorlexImage_DocumentType_MultiPageDocument = 2
};

/* A size in whole pixels. */
typedef struct TVorlexGeomInt_Size {
    int iWidth;
    int iHeight;
} TVorlexGeomInt_Size;

/* A size in points (1/72 inch). */
typedef struct TVorlexGeomUnits_Size {
    double dWidth;
    double dHeight;
} TVorlexGeomUnits_Size;

/* A resolution in dots per inch, horizontal and vertical. */
typedef struct TVorlexGeomUnits_Resolution {
    double dXDpi;
    double dYDpi;
} TVorlexGeomUnits_Resolution;

/* The stream must stay usable until the document is closed; no write function is needed. */
VORLEX_API TVorlexImage_Document* VorlexImage_Document_Open(const TVorlexSys_StreamDescriptor* pStreamDesc);
VORLEX_API TVorlexImage_DocumentType VorlexImage_Document_GetType(TVorlexImage_Document* pDocument);
VORLEX_API int VorlexImage_Document_Close(TVorlexImage_Document* pDocument);
VORLEX_API TVorlexImage_Page* VorlexImage_SinglePageDocument_GetPage(TVorlexImage_SinglePageDocument* pDocument);
VORLEX_API TVorlexImage_PageList* VorlexImage_MultiPageDocument_GetPages(TVorlexImage_MultiPageDocument* pDocument);
/* -1 for an invalid handle. */
VORLEX_API int VorlexImage_PageList_GetCount(TVorlexImage_PageList* pList);
VORLEX_API TVorlexImage_Page* VorlexImage_PageList_Get(TVorlexImage_PageList* pList, int iIndex);
/* Width and height as the page is shown: swapped for the orientations that turn it by
 * 90 degrees (5 to 8). */
VORLEX_API int VorlexImage_Page_GetSize(TVorlexImage_Page* pPage, TVorlexGeomInt_Size* pSize);
/* False with no error when the image states no resolution. */
VORLEX_API int VorlexImage_Page_GetResolution(TVorlexImage_Page* pPage, TVorlexGeomUnits_Resolution* pResolution);

/* A list of image documents filled by the caller; NULL elements are allowed. */
VORLEX_API TVorlexImage_DocumentList* VorlexImage_DocumentList_New(void);
/* 0 for an invalid handle. */
VORLEX_API int VorlexImage_DocumentList_GetCount(TVorlexImage_DocumentList* pList);
/* NULL with no error for an empty element. */
VORLEX_API TVorlexImage_Document* VorlexImage_DocumentList_Get(TVorlexImage_DocumentList* pList, int iIndex);
VORLEX_API int VorlexImage_DocumentList_Add(TVorlexImage_DocumentList* pList, TVorlexImage_Document* pDocument);

/* ---------------------------------------------------------------------------
 * Page-to-image rendering: the pages of a PDF document rendered into an image file by a
 * profile (Fax, Archive or Viewing) that combines content options, image options and an
 * image section mapping. Option setters store any enumeration value; values outside the
 * tables below leave the matching renderer setting at its default. */

typedef struct TVorlexPdf2Image_ContentOptions TVorlexPdf2Image_ContentOptions;
typedef struct TVorlexPdf2Image_ImageOptions TVorlexPdf2Image_ImageOptions;
/* Each also usable as a TVorlexPdf2Image_ImageOptions. */
typedef struct TVorlexPdf2Image_FaxImageOptions TVorlexPdf2Image_FaxImageOptions;
typedef struct TVorlexPdf2Image_TiffJpegImageOptions TVorlexPdf2Image_TiffJpegImageOptions;
typedef struct TVorlexPdf2Image_TiffLzwImageOptions TVorlexPdf2Image_TiffLzwImageOptions;
typedef struct TVorlexPdf2Image_TiffFlateImageOptions TVorlexPdf2Image_TiffFlateImageOptions;
typedef struct TVorlexPdf2Image_PngImageOptions TVorlexPdf2Image_PngImageOptions;
typedef struct TVorlexPdf2Image_JpegImageOptions TVorlexPdf2Image_JpegImageOptions;
typedef struct TVorlexPdf2Image_ImageSectionMapping TVorlexPdf2Image_ImageSectionMapping;
/* Each also usable as a TVorlexPdf2Image_ImageSectionMapping. */
typedef struct TVorlexPdf2Image_RenderPageAsFax TVorlexPdf2Image_RenderPageAsFax;
typedef struct TVorlexPdf2Image_RenderPageAtResolution TVorlexPdf2Image_RenderPageAtResolution;
typedef struct TVorlexPdf2Image_RenderPageToMaxImageSize TVorlexPdf2Image_RenderPageToMaxImageSize;
typedef struct TVorlexPdf2Image_Converter TVorlexPdf2Image_Converter;
typedef struct TVorlexPdf2ImageProfiles_Profile TVorlexPdf2ImageProfiles_Profile;
/* Each also usable as a TVorlexPdf2ImageProfiles_Profile. */
typedef struct TVorlexPdf2ImageProfiles_Fax TVorlexPdf2ImageProfiles_Fax;
typedef struct TVorlexPdf2ImageProfiles_Archive TVorlexPdf2ImageProfiles_Archive;
typedef struct TVorlexPdf2ImageProfiles_Viewing TVorlexPdf2ImageProfiles_Viewing;

typedef int TVorlexPdf2Image_AnnotationOptions;
enum {
    eVorlexPdf2Image_AnnotationOptions_ShowAnnotations = 1,
    eVorlexPdf2Image_AnnotationOptions_ShowAnnotationsAndPopups = 2
};
typedef int TVorlexPdf2Image_BackgroundType;
enum {
    eVorlexPdf2Image_BackgroundType_White = 1,
    eVorlexPdf2Image_BackgroundType_Transparent = 2
};
typedef int TVorlexPdf2Image_ColorSpace;
enum {
    eVorlexPdf2Image_ColorSpace_Rgb = 1,
    eVorlexPdf2Image_ColorSpace_Gray = 2,
    eVorlexPdf2Image_ColorSpace_Cmyk = 3
};
typedef int TVorlexPdf2Image_PngColorSpace;
enum {
    eVorlexPdf2Image_PngColorSpace_Rgb = 1,
    eVorlexPdf2Image_PngColorSpace_Gray = 2
};
typedef int TVorlexPdf2Image_FaxVerticalResolution;
enum {
    eVorlexPdf2Image_FaxVerticalResolution_Standard = 1,
    eVorlexPdf2Image_FaxVerticalResolution_High = 2
};
typedef int TVorlexPdf2Image_TiffBitonalCompressionType;
enum {
    eVorlexPdf2Image_TiffBitonalCompressionType_G3 = 1,
    eVorlexPdf2Image_TiffBitonalCompressionType_G4 = 2
};
typedef int TVorlexPdf2Image_ImageOptionsType;
enum {
    eVorlexPdf2Image_ImageOptionsType_FaxImageOptions = 1,
    eVorlexPdf2Image_ImageOptionsType_TiffJpegImageOptions = 2,
    eVorlexPdf2Image_ImageOptionsType_TiffLzwImageOptions = 3,
    eVorlexPdf2Image_ImageOptionsType_TiffFlateImageOptions = 4,
    eVorlexPdf2Image_ImageOptionsType_PngImageOptions = 5,
    eVorlexPdf2Image_ImageOptionsType_JpegImageOptions = 6
};
typedef int TVorlexPdf2Image_ImageSectionMappingType;
enum {
    eVorlexPdf2Image_ImageSectionMappingType_RenderPageAsFax = 1,
    eVorlexPdf2Image_ImageSectionMappingType_RenderPageAtResolution = 2,
    eVorlexPdf2Image_ImageSectionMappingType_RenderPageToMaxImageSize = 3
};
typedef int TVorlexPdf2ImageProfiles_ProfileType;
enum {
    eVorlexPdf2ImageProfiles_ProfileType_Fax = 1,
    eVorlexPdf2ImageProfiles_ProfileType_Archive = 2,
    eVorlexPdf2ImageProfiles_ProfileType_Viewing = 3
};

/* Content options exist only inside profiles. GetRenderText answers true on failure. */
VORLEX_API TVorlexPdf2Image_AnnotationOptions VorlexPdf2Image_ContentOptions_GetAnnotations(
    TVorlexPdf2Image_ContentOptions* pContentOptions);
VORLEX_API int VorlexPdf2Image_ContentOptions_SetAnnotations(TVorlexPdf2Image_ContentOptions* pContentOptions,
                                                             TVorlexPdf2Image_AnnotationOptions iAnnotations);
VORLEX_API int VorlexPdf2Image_ContentOptions_GetRenderText(TVorlexPdf2Image_ContentOptions* pContentOptions);
VORLEX_API int VorlexPdf2Image_ContentOptions_SetRenderText(TVorlexPdf2Image_ContentOptions* pContentOptions,
                                                            int bRenderText);

VORLEX_API TVorlexPdf2Image_ImageOptionsType VorlexPdf2Image_ImageOptions_GetType(
    TVorlexPdf2Image_ImageOptions* pImageOptions);

/* Fax image options exist only inside fax profiles. */
VORLEX_API TVorlexPdf2Image_FaxVerticalResolution VorlexPdf2Image_FaxImageOptions_GetVerticalResolution(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions, TVorlexPdf2Image_FaxVerticalResolution iVerticalResolution);
VORLEX_API TVorlexPdf2Image_TiffBitonalCompressionType VorlexPdf2Image_FaxImageOptions_GetCompression(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_FaxImageOptions_SetCompression(TVorlexPdf2Image_FaxImageOptions* pImageOptions,
                                                              TVorlexPdf2Image_TiffBitonalCompressionType iCompression);

/* Optional colour spaces: Get answers false without an error when none is set (a stored 0
 * counts as none); Set with NULL clears it. JPEG quality 1 to 100. */
VORLEX_API TVorlexPdf2Image_TiffJpegImageOptions* VorlexPdf2Image_TiffJpegImageOptions_New(void);
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_GetJpegQuality(
    TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_SetJpegQuality(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                   int iJpegQuality);
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_GetColorSpace(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                  TVorlexPdf2Image_ColorSpace* pColorSpace);
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_SetColorSpace(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                  const TVorlexPdf2Image_ColorSpace* pColorSpace);

VORLEX_API TVorlexPdf2Image_TiffLzwImageOptions* VorlexPdf2Image_TiffLzwImageOptions_New(void);
VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_TiffLzwImageOptions_GetBackground(
    TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_SetBackground(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 TVorlexPdf2Image_BackgroundType iBackground);
VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_GetColorSpace(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 TVorlexPdf2Image_ColorSpace* pColorSpace);
VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 const TVorlexPdf2Image_ColorSpace* pColorSpace);

VORLEX_API TVorlexPdf2Image_TiffFlateImageOptions* VorlexPdf2Image_TiffFlateImageOptions_New(void);
VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_TiffFlateImageOptions_GetBackground(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_SetBackground(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, TVorlexPdf2Image_BackgroundType iBackground);
VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_GetColorSpace(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, TVorlexPdf2Image_ColorSpace* pColorSpace);
VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, const TVorlexPdf2Image_ColorSpace* pColorSpace);

VORLEX_API TVorlexPdf2Image_PngImageOptions* VorlexPdf2Image_PngImageOptions_New(void);
VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_PngImageOptions_GetBackground(
    TVorlexPdf2Image_PngImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_PngImageOptions_SetBackground(TVorlexPdf2Image_PngImageOptions* pImageOptions,
                                                             TVorlexPdf2Image_BackgroundType iBackground);
VORLEX_API TVorlexPdf2Image_PngColorSpace VorlexPdf2Image_PngImageOptions_GetColorSpace(
    TVorlexPdf2Image_PngImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_PngImageOptions_SetColorSpace(TVorlexPdf2Image_PngImageOptions* pImageOptions,
                                                             TVorlexPdf2Image_PngColorSpace iColorSpace);

VORLEX_API TVorlexPdf2Image_JpegImageOptions* VorlexPdf2Image_JpegImageOptions_New(void);
VORLEX_API int VorlexPdf2Image_JpegImageOptions_GetJpegQuality(TVorlexPdf2Image_JpegImageOptions* pImageOptions);
VORLEX_API int VorlexPdf2Image_JpegImageOptions_SetJpegQuality(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                               int iJpegQuality);
VORLEX_API int VorlexPdf2Image_JpegImageOptions_GetColorSpace(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                              TVorlexPdf2Image_ColorSpace* pColorSpace);
VORLEX_API int VorlexPdf2Image_JpegImageOptions_SetColorSpace(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                              const TVorlexPdf2Image_ColorSpace* pColorSpace);

/* Resolutions 0.0 to 10000.0 DPI (0.0 renders at 150 DPI); sizes at least 1 pixel. */
VORLEX_API TVorlexPdf2Image_ImageSectionMappingType VorlexPdf2Image_ImageSectionMapping_GetType(
    TVorlexPdf2Image_ImageSectionMapping* pImageSectionMapping);
VORLEX_API TVorlexPdf2Image_RenderPageAtResolution* VorlexPdf2Image_RenderPageAtResolution_New(
    const TVorlexGeomUnits_Resolution* pResolution);
VORLEX_API int VorlexPdf2Image_RenderPageAtResolution_GetResolution(
    TVorlexPdf2Image_RenderPageAtResolution* pImageSectionMapping, TVorlexGeomUnits_Resolution* pResolution);
VORLEX_API int VorlexPdf2Image_RenderPageAtResolution_SetResolution(
    TVorlexPdf2Image_RenderPageAtResolution* pImageSectionMapping, const TVorlexGeomUnits_Resolution* pResolution);
VORLEX_API TVorlexPdf2Image_RenderPageToMaxImageSize* VorlexPdf2Image_RenderPageToMaxImageSize_New(
    const TVorlexGeomInt_Size* pSize);
VORLEX_API int VorlexPdf2Image_RenderPageToMaxImageSize_GetSize(
    TVorlexPdf2Image_RenderPageToMaxImageSize* pImageSectionMapping, TVorlexGeomInt_Size* pSize);
VORLEX_API int VorlexPdf2Image_RenderPageToMaxImageSize_SetSize(
    TVorlexPdf2Image_RenderPageToMaxImageSize* pImageSectionMapping, const TVorlexGeomInt_Size* pSize);

/* The converter. The output stream must be readable, writable and seekable; the returned
 * image document reads it again until it is released. ConvertDocument needs a multi-page
 * (TIFF) format; ConvertPage takes page numbers from 1. */
VORLEX_API TVorlexPdf2Image_Converter* VorlexPdf2Image_Converter_New(void);
VORLEX_API TVorlexImage_MultiPageDocument* VorlexPdf2Image_Converter_ConvertDocument(
    TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf2ImageProfiles_Profile* pProfile);
VORLEX_API TVorlexImage_Document* VorlexPdf2Image_Converter_ConvertPage(
    TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf2ImageProfiles_Profile* pProfile, int iPageNumber);

/* Profiles. Getters of parts answer a new reference (release it). The Archive profile
 * takes TIFF JPEG, LZW and Flate options; the Viewing profile PNG and JPEG options and the
 * resolution and maximum-size mappings; the parts are shared, not copied. */
VORLEX_API TVorlexPdf2Image_ContentOptions* VorlexPdf2ImageProfiles_Profile_GetContentOptions(
    TVorlexPdf2ImageProfiles_Profile* pProfile);
VORLEX_API TVorlexPdf2ImageProfiles_ProfileType VorlexPdf2ImageProfiles_Profile_GetType(
    TVorlexPdf2ImageProfiles_Profile* pProfile);
VORLEX_API TVorlexPdf2ImageProfiles_Fax* VorlexPdf2ImageProfiles_Fax_New(void);
VORLEX_API TVorlexPdf2Image_FaxImageOptions* VorlexPdf2ImageProfiles_Fax_GetImageOptions(
    TVorlexPdf2ImageProfiles_Fax* pProfile);
VORLEX_API TVorlexPdf2Image_RenderPageAsFax* VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Fax* pProfile);
VORLEX_API TVorlexPdf2ImageProfiles_Archive* VorlexPdf2ImageProfiles_Archive_New(void);
VORLEX_API TVorlexPdf2Image_ImageOptions* VorlexPdf2ImageProfiles_Archive_GetImageOptions(
    TVorlexPdf2ImageProfiles_Archive* pProfile);
VORLEX_API int VorlexPdf2ImageProfiles_Archive_SetImageOptions(TVorlexPdf2ImageProfiles_Archive* pProfile,
                                                               TVorlexPdf2Image_ImageOptions* pImageOptions);
VORLEX_API TVorlexPdf2Image_RenderPageAtResolution* VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Archive* pProfile);
VORLEX_API TVorlexPdf2ImageProfiles_Viewing* VorlexPdf2ImageProfiles_Viewing_New(void);
VORLEX_API TVorlexPdf2Image_ImageOptions* VorlexPdf2ImageProfiles_Viewing_GetImageOptions(
    TVorlexPdf2ImageProfiles_Viewing* pProfile);
VORLEX_API int VorlexPdf2ImageProfiles_Viewing_SetImageOptions(TVorlexPdf2ImageProfiles_Viewing* pProfile,
                                                               TVorlexPdf2Image_ImageOptions* pImageOptions);
VORLEX_API TVorlexPdf2Image_ImageSectionMapping* VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Viewing* pProfile);
VORLEX_API int VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Viewing* pProfile, TVorlexPdf2Image_ImageSectionMapping* pImageSectionMapping);

/* ---------------------------------------------------------------------------
 * Text extraction: the text of a range of pages of a PDF document written into a stream
 * as 8-bit text in the process locale's encoding (set it with setlocale) with LF line
 * ends; characters the locale cannot represent are left out. */

typedef struct TVorlexExtraction_TextOptions TVorlexExtraction_TextOptions;
typedef struct TVorlexExtraction_Extractor TVorlexExtraction_Extractor;

/* Any other value extracts in document order. */
typedef int TVorlexExtraction_TextExtractionFormat;
enum {
    eVorlexExtraction_TextExtractionFormat_DocumentOrder = 1,
    eVorlexExtraction_TextExtractionFormat_Monospace = 2
};

/* Defaults: format DocumentOrder, advance width 7.2, no line height, word separation
 * factor 0.3. Lengths are in page units; setters refuse negative values, and a NULL
 * pointer unsets an optional value. */
VORLEX_API TVorlexExtraction_TextOptions* VorlexExtraction_TextOptions_New(void);
VORLEX_API TVorlexExtraction_TextExtractionFormat VorlexExtraction_TextOptions_GetExtractionFormat(
    TVorlexExtraction_TextOptions* pOptions);
VORLEX_API int VorlexExtraction_TextOptions_SetExtractionFormat(TVorlexExtraction_TextOptions* pOptions,
                                                                TVorlexExtraction_TextExtractionFormat iFormat);
VORLEX_API int VorlexExtraction_TextOptions_GetAdvanceWidth(TVorlexExtraction_TextOptions* pOptions, double* pWidth);
VORLEX_API int VorlexExtraction_TextOptions_SetAdvanceWidth(TVorlexExtraction_TextOptions* pOptions,
                                                            const double* pWidth);
VORLEX_API int VorlexExtraction_TextOptions_GetLineHeight(TVorlexExtraction_TextOptions* pOptions, double* pHeight);
VORLEX_API int VorlexExtraction_TextOptions_SetLineHeight(TVorlexExtraction_TextOptions* pOptions,
                                                          const double* pHeight);
/* -1.0 for an invalid handle. */
VORLEX_API double VorlexExtraction_TextOptions_GetWordSeparationFactor(TVorlexExtraction_TextOptions* pOptions);
VORLEX_API int VorlexExtraction_TextOptions_SetWordSeparationFactor(TVorlexExtraction_TextOptions* pOptions,
                                                                    double dFactor);

VORLEX_API TVorlexExtraction_Extractor* VorlexExtraction_Extractor_New(void);
/* The stream must be readable, writable and seekable; options may be NULL (defaults).
 * Page numbers count from 1; NULL means the first or the last page, and a last page
 * beyond the document is the document's last. A failed write into the stream fails with
 * eVorlex_Error_IO. A document opened without the owner password whose permissions do not
 * allow copying its text fails with eVorlex_Error_Permission. */
VORLEX_API int VorlexExtraction_Extractor_ExtractText(TVorlexExtraction_Extractor* pExtractor,
                                                      TVorlexPdf_Document* pDocument,
                                                      const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                      TVorlexExtraction_TextOptions* pOptions,
                                                      const int* piFirstPage, const int* piLastPage);

/* ---------------------------------------------------------------------------
 * Obfuscation of documents meant as electronic bills: text stays visible but extracts
 * as private-use characters; URI links, embedded files and signature appearances go as
 * the profile says. */
typedef struct TVorlexObfuscation_Processor TVorlexObfuscation_Processor;
typedef struct TVorlexObfuscationProfiles_Profile TVorlexObfuscationProfiles_Profile;
/* Also usable as a TVorlexObfuscationProfiles_Profile. */
typedef struct TVorlexObfuscationProfiles_EBill TVorlexObfuscationProfiles_EBill;

typedef int TVorlexObfuscationProfiles_ProfileType;
enum {
    eVorlexObfuscationProfiles_ProfileType_EBill = 1
};

VORLEX_API TVorlexObfuscation_Processor* VorlexObfuscation_Processor_New(void);
/* The output stream must be readable, writable and seekable; the options (may be NULL)
 * give the encryption of the output. A new handle over the written output, opened with
 * the output's user password; the input handle stays as it is. A document opened without
 * the owner password needs the permission to modify its contents (else
 * eVorlex_Error_Permission) and keeps its encryption when the options give none. */
VORLEX_API TVorlexPdf_Document* VorlexObfuscation_Processor_ProcessDocument(
    TVorlexObfuscation_Processor* pProcessor, TVorlexPdf_Document* pDocument,
    const TVorlexSys_StreamDescriptor* pStreamDesc, TVorlexObfuscationProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutputOptions);

VORLEX_API TVorlexObfuscationProfiles_ProfileType VorlexObfuscationProfiles_Profile_GetType(
    TVorlexObfuscationProfiles_Profile* pProfile);

/* All four switches are off in a new profile. */
VORLEX_API TVorlexObfuscationProfiles_EBill* VorlexObfuscationProfiles_EBill_New(void);
VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveUriLinks(TVorlexObfuscationProfiles_EBill* pProfile);
VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                 int bRemoveUriLinks);
VORLEX_API int VorlexObfuscationProfiles_EBill_GetObfuscateText(TVorlexObfuscationProfiles_EBill* pProfile);
VORLEX_API int VorlexObfuscationProfiles_EBill_SetObfuscateText(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                int bObfuscateText);
VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveEmbeddedFiles(TVorlexObfuscationProfiles_EBill* pProfile);
VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                      int bRemoveEmbeddedFiles);
VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveSignatureAppearances(
    TVorlexObfuscationProfiles_EBill* pProfile);
VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(
    TVorlexObfuscationProfiles_EBill* pProfile, int bRemoveSignatureAppearances);

/* ---------------------------------------------------------------------------
 * Document assembly: a new PDF made of page ranges of opened documents. */

typedef struct TVorlexDocumentAssembly_PageCopyOptions TVorlexDocumentAssembly_PageCopyOptions;
typedef struct TVorlexDocumentAssembly_DocumentCopyOptions TVorlexDocumentAssembly_DocumentCopyOptions;
typedef struct TVorlexDocumentAssembly_DocumentAssembler TVorlexDocumentAssembly_DocumentAssembler;

/* Links, form fields, unsigned signatures and annotations. */
typedef int TVorlexDocumentAssembly_CopyMode;
enum {
    eVorlexDocumentAssembly_CopyMode_Copy = 1,
    eVorlexDocumentAssembly_CopyMode_Flatten = 2,
    eVorlexDocumentAssembly_CopyMode_Remove = 3
};

typedef int TVorlexDocumentAssembly_SignedSignatureMode;
enum {
    eVorlexDocumentAssembly_SignedSignatureMode_Flatten = 1,
    eVorlexDocumentAssembly_SignedSignatureMode_Remove = 2
};

/* What happens to a field whose name the output already uses. */
typedef int TVorlexDocumentAssembly_FieldNameConflict;
enum {
    eVorlexDocumentAssembly_FieldNameConflict_Merge = 1,
    eVorlexDocumentAssembly_FieldNameConflict_Rename = 2
};

typedef int TVorlexDocumentAssembly_DestinationMode;
enum {
    eVorlexDocumentAssembly_DestinationMode_Copy = 1,
    eVorlexDocumentAssembly_DestinationMode_Resolve = 2
};

/* Added clockwise to the rotation of every copied page. */
typedef int TVorlexDocumentAssembly_Rotation;
enum {
    eVorlexDocumentAssembly_Rotation_None = 0,
    eVorlexDocumentAssembly_Rotation_Clockwise90 = 1,
    eVorlexDocumentAssembly_Rotation_Clockwise180 = 2,
    eVorlexDocumentAssembly_Rotation_Clockwise270 = 3
};

/* Page copy options: outline items, associated files, logical structure and resource
 * optimisation on; signed signatures removed; everything else copied; fields of the same
 * name merged; no rotation. */
VORLEX_API TVorlexDocumentAssembly_PageCopyOptions* VorlexDocumentAssembly_PageCopyOptions_New(void);
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetLinks(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetLinks(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                               TVorlexDocumentAssembly_CopyMode iMode);
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetFormFields(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetFormFields(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                                    TVorlexDocumentAssembly_CopyMode iMode);
VORLEX_API TVorlexDocumentAssembly_SignedSignatureMode VorlexDocumentAssembly_PageCopyOptions_GetSignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetSignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_SignedSignatureMode iMode);
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetUnsignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetUnsignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_CopyMode iMode);
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetAnnotations(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetAnnotations(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                                     TVorlexDocumentAssembly_CopyMode iMode);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetCopyOutlineItems(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetCopyOutlineItems(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bCopy);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetCopyAssociatedFiles(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetCopyAssociatedFiles(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bCopy);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetCopyLogicalStructure(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetCopyLogicalStructure(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bCopy);
VORLEX_API TVorlexDocumentAssembly_FieldNameConflict VorlexDocumentAssembly_PageCopyOptions_GetFormFieldConflictResolution(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetFormFieldConflictResolution(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_FieldNameConflict iResolution);
VORLEX_API TVorlexDocumentAssembly_DestinationMode VorlexDocumentAssembly_PageCopyOptions_GetNamedDestinations(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetNamedDestinations(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_DestinationMode iMode);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetOptimizeResources(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetOptimizeResources(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bOptimize);
VORLEX_API TVorlexDocumentAssembly_Rotation VorlexDocumentAssembly_PageCopyOptions_GetPageRotation(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                                      TVorlexDocumentAssembly_Rotation iRotation);

/* Document copy options: which document-level parts of an input are carried over; all
 * off when new. Metadata, output intent and viewer settings come from one input only. */
VORLEX_API TVorlexDocumentAssembly_DocumentCopyOptions* VorlexDocumentAssembly_DocumentCopyOptions_New(void);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyMetadata(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyOutputIntent(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyOutputIntent(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyViewerSettings(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyViewerSettings(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyEmbeddedFiles(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyEmbeddedFiles(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);

/* The assembler. The output stream must be readable, writable and seekable; the assembler
 * owns it from then on (its release function is called when the last user lets go).
 * Output options and conformance may be NULL. Pages are appended in call order; a NULL
 * first or last page means the document's first or last page, NULL options the defaults.
 * Assemble writes the output and returns it opened; an assembler closed without Assemble
 * still writes the pages appended so far. Append of a document opened without the owner
 * password needs the permission to assemble it or to modify its contents, and an output
 * encrypted by the output options (its encryption may not be removed); else
 * eVorlex_Error_Permission. */
VORLEX_API TVorlexDocumentAssembly_DocumentAssembler* VorlexDocumentAssembly_DocumentAssembler_New(
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf_OutputOptions* pOutOptions,
    const TVorlexPdf_Conformance* pConformance);
VORLEX_API int VorlexDocumentAssembly_DocumentAssembler_Append(TVorlexDocumentAssembly_DocumentAssembler* pAssembler,
                                                               TVorlexPdf_Document* pInDoc, const int* pFirstPage,
                                                               const int* pLastPage,
                                                               TVorlexDocumentAssembly_DocumentCopyOptions* pDocumentCopyOptions,
                                                               TVorlexDocumentAssembly_PageCopyOptions* pPageCopyOptions);
VORLEX_API TVorlexPdf_Document* VorlexDocumentAssembly_DocumentAssembler_Assemble(
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler);
VORLEX_API int VorlexDocumentAssembly_DocumentAssembler_Close(TVorlexDocumentAssembly_DocumentAssembler* pAssembler);

/* ---------------------------------------------------------------------------
 * Optimization: a document copied into the caller's stream by a profile (Web, Print,
 * Archive, MinimalFileSize or Mrc) that owns image recompression, font and removal
 * options. Enumeration setters store any value; values outside the tables leave the
 * engine's default. Getters of options answer the profile's own object with a new
 * reference: changes made through it change the profile. */

typedef struct TVorlexOptimization_ImageRecompressionOptions TVorlexOptimization_ImageRecompressionOptions;
typedef struct TVorlexOptimization_FontOptions TVorlexOptimization_FontOptions;
typedef struct TVorlexOptimization_RemovalOptions TVorlexOptimization_RemovalOptions;
typedef struct TVorlexOptimization_Optimizer TVorlexOptimization_Optimizer;
typedef struct TVorlexOptimizationProfiles_Profile TVorlexOptimizationProfiles_Profile;
/* Each also usable as a TVorlexOptimizationProfiles_Profile. */
typedef struct TVorlexOptimizationProfiles_Web TVorlexOptimizationProfiles_Web;
typedef struct TVorlexOptimizationProfiles_Print TVorlexOptimizationProfiles_Print;
typedef struct TVorlexOptimizationProfiles_Archive TVorlexOptimizationProfiles_Archive;
typedef struct TVorlexOptimizationProfiles_MinimalFileSize TVorlexOptimizationProfiles_MinimalFileSize;
typedef struct TVorlexOptimizationProfiles_Mrc TVorlexOptimizationProfiles_Mrc;

typedef int TVorlexOptimization_CompressionAlgorithmSelection;
enum {
    eVorlexOptimization_CompressionAlgorithmSelection_PreserveQuality = 1,
    eVorlexOptimization_CompressionAlgorithmSelection_Balanced = 2,
    eVorlexOptimization_CompressionAlgorithmSelection_Speed = 3
};
typedef int TVorlexOptimization_ConversionStrategy;
enum {
    eVorlexOptimization_ConversionStrategy_Copy = 1,
    eVorlexOptimization_ConversionStrategy_Flatten = 2
};
typedef int TVorlexOptimization_RemovalStrategy;
enum {
    eVorlexOptimization_RemovalStrategy_Flatten = 2,
    eVorlexOptimization_RemovalStrategy_Remove = 3
};
typedef int TVorlexOptimizationProfiles_ProfileType;
enum {
    eVorlexOptimizationProfiles_ProfileType_Web = 1,
    eVorlexOptimizationProfiles_ProfileType_Print = 2,
    eVorlexOptimizationProfiles_ProfileType_Archive = 3,
    eVorlexOptimizationProfiles_ProfileType_MinimalFileSize = 4,
    eVorlexOptimizationProfiles_ProfileType_Mrc = 5
};

/* GetAlgorithmSelection answers 0 and GetCompressionQuality -1 on failure; quality 0.0 to 1.0. */
VORLEX_API TVorlexOptimization_CompressionAlgorithmSelection
VorlexOptimization_ImageRecompressionOptions_GetAlgorithmSelection(
    TVorlexOptimization_ImageRecompressionOptions* pOptions);
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(
    TVorlexOptimization_ImageRecompressionOptions* pOptions,
    TVorlexOptimization_CompressionAlgorithmSelection iAlgorithmSelection);
VORLEX_API double VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(
    TVorlexOptimization_ImageRecompressionOptions* pOptions);
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(
    TVorlexOptimization_ImageRecompressionOptions* pOptions, double dCompressionQuality);
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_GetReduceColorComplexity(
    TVorlexOptimization_ImageRecompressionOptions* pOptions);
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetReduceColorComplexity(
    TVorlexOptimization_ImageRecompressionOptions* pOptions, int bReduceColorComplexity);

VORLEX_API int VorlexOptimization_FontOptions_GetMerge(TVorlexOptimization_FontOptions* pOptions);
VORLEX_API int VorlexOptimization_FontOptions_SetMerge(TVorlexOptimization_FontOptions* pOptions, int bMerge);
VORLEX_API int VorlexOptimization_FontOptions_GetRemoveStandardFonts(TVorlexOptimization_FontOptions* pOptions);
VORLEX_API int VorlexOptimization_FontOptions_SetRemoveStandardFonts(TVorlexOptimization_FontOptions* pOptions,
                                                                     int bRemoveStandardFonts);

VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveAlternateImages(TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveAlternateImages(TVorlexOptimization_RemovalOptions* pOptions,
                                                                          int bRemove);
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveArticleThreads(TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveArticleThreads(TVorlexOptimization_RemovalOptions* pOptions,
                                                                         int bRemove);
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveMetadata(TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveMetadata(TVorlexOptimization_RemovalOptions* pOptions,
                                                                   int bRemove);
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveOutputIntents(TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveOutputIntents(TVorlexOptimization_RemovalOptions* pOptions,
                                                                        int bRemove);
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemovePieceInfo(TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemovePieceInfo(TVorlexOptimization_RemovalOptions* pOptions,
                                                                    int bRemove);
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveStructureTree(TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveStructureTree(TVorlexOptimization_RemovalOptions* pOptions,
                                                                        int bRemove);
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveThumbnails(TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveThumbnails(TVorlexOptimization_RemovalOptions* pOptions,
                                                                     int bRemove);
VORLEX_API TVorlexOptimization_RemovalStrategy VorlexOptimization_RemovalOptions_GetRemoveSignatureAppearances(
    TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveSignatureAppearances(
    TVorlexOptimization_RemovalOptions* pOptions, TVorlexOptimization_RemovalStrategy iStrategy);
VORLEX_API TVorlexOptimization_ConversionStrategy VorlexOptimization_RemovalOptions_GetAnnotations(
    TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetAnnotations(TVorlexOptimization_RemovalOptions* pOptions,
                                                                TVorlexOptimization_ConversionStrategy iStrategy);
VORLEX_API TVorlexOptimization_ConversionStrategy VorlexOptimization_RemovalOptions_GetFormFields(
    TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetFormFields(TVorlexOptimization_RemovalOptions* pOptions,
                                                               TVorlexOptimization_ConversionStrategy iStrategy);
VORLEX_API TVorlexOptimization_ConversionStrategy VorlexOptimization_RemovalOptions_GetLinks(
    TVorlexOptimization_RemovalOptions* pOptions);
VORLEX_API int VorlexOptimization_RemovalOptions_SetLinks(TVorlexOptimization_RemovalOptions* pOptions,
                                                          TVorlexOptimization_ConversionStrategy iStrategy);

VORLEX_API TVorlexOptimization_ImageRecompressionOptions*
VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(TVorlexOptimizationProfiles_Profile* pProfile);
VORLEX_API TVorlexOptimization_FontOptions* VorlexOptimizationProfiles_Profile_GetFontOptions(
    TVorlexOptimizationProfiles_Profile* pProfile);
VORLEX_API TVorlexOptimization_RemovalOptions* VorlexOptimizationProfiles_Profile_GetRemovalOptions(
    TVorlexOptimizationProfiles_Profile* pProfile);
VORLEX_API int VorlexOptimizationProfiles_Profile_GetCopyMetadata(TVorlexOptimizationProfiles_Profile* pProfile);
VORLEX_API int VorlexOptimizationProfiles_Profile_SetCopyMetadata(TVorlexOptimizationProfiles_Profile* pProfile,
                                                                  int bCopyMetadata);
/* 0 on failure. */
VORLEX_API TVorlexOptimizationProfiles_ProfileType VorlexOptimizationProfiles_Profile_GetType(
    TVorlexOptimizationProfiles_Profile* pProfile);

/* Resolutions 1 to 10000 DPI. An optional resolution reads false with no error when it is
 * not set (-1) and is unset by a NULL pointer. GetThresholdDPI answers the threshold set,
 * else -1 without resampling, else 1.4 times the resolution; 0 on failure. */
VORLEX_API TVorlexOptimizationProfiles_Web* VorlexOptimizationProfiles_Web_New(void);
VORLEX_API int VorlexOptimizationProfiles_Web_GetResolutionDPI(TVorlexOptimizationProfiles_Web* pProfile,
                                                               double* pResolutionDPI);
VORLEX_API int VorlexOptimizationProfiles_Web_SetResolutionDPI(TVorlexOptimizationProfiles_Web* pProfile,
                                                               const double* pResolutionDPI);
VORLEX_API double VorlexOptimizationProfiles_Web_GetThresholdDPI(TVorlexOptimizationProfiles_Web* pProfile);
VORLEX_API int VorlexOptimizationProfiles_Web_SetThresholdDPI(TVorlexOptimizationProfiles_Web* pProfile,
                                                              double dThresholdDPI);
VORLEX_API TVorlexOptimizationProfiles_Print* VorlexOptimizationProfiles_Print_New(void);
VORLEX_API TVorlexOptimizationProfiles_Archive* VorlexOptimizationProfiles_Archive_New(void);
VORLEX_API TVorlexOptimizationProfiles_MinimalFileSize* VorlexOptimizationProfiles_MinimalFileSize_New(void);
VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_GetResolutionDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile, double* pResolutionDPI);
VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_SetResolutionDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile, const double* pResolutionDPI);
VORLEX_API double VorlexOptimizationProfiles_MinimalFileSize_GetThresholdDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile);
VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_SetThresholdDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile, double dThresholdDPI);
/* The layer quality set, else 1.0 for algorithm selection 1 and 0.25 otherwise; -1 on
 * failure. */
VORLEX_API TVorlexOptimizationProfiles_Mrc* VorlexOptimizationProfiles_Mrc_New(void);
VORLEX_API double VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(TVorlexOptimizationProfiles_Mrc* pProfile);
VORLEX_API int VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                         double dQuality);
VORLEX_API int VorlexOptimizationProfiles_Mrc_GetLayerResolutionDPI(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                    double* pResolutionDPI);
VORLEX_API int VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                    const double* pResolutionDPI);
VORLEX_API int VorlexOptimizationProfiles_Mrc_GetRecognizePictures(TVorlexOptimizationProfiles_Mrc* pProfile);
VORLEX_API int VorlexOptimizationProfiles_Mrc_SetRecognizePictures(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                   int bRecognizePictures);

/* The optimizer. The output stream must be readable, writable and seekable; the returned
 * document reads it again until it is released. Output options may be NULL. A document
 * opened without the owner password needs the permission to modify its contents (else
 * eVorlex_Error_Permission) and keeps its encryption when the options give none. */
VORLEX_API TVorlexOptimization_Optimizer* VorlexOptimization_Optimizer_New(void);
VORLEX_API TVorlexPdf_Document* VorlexOptimization_Optimizer_OptimizeDocument(
    TVorlexOptimization_Optimizer* pOptimizer, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexOptimizationProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutOptions);

/* ---------------------------------------------------------------------------
 * Image-to-PDF: every page of one image document, or of a list of them, becomes one page
 * of a PDF (Default profile) or PDF/A (Archive profile) document. The profile's image
 * options hold an image mapping that decides each page's size and margins. Lengths in
 * points (1/72 inch). */

/* Margins in points. */
typedef struct TVorlexGeomUnits_Margin {
    double dLeft;
    double dBottom;
    double dRight;
    double dTop;
} TVorlexGeomUnits_Margin;

typedef struct TVorlexImage2Pdf_ImageMapping TVorlexImage2Pdf_ImageMapping;
/* Each also usable as a TVorlexImage2Pdf_ImageMapping. */
typedef struct TVorlexImage2Pdf_Auto TVorlexImage2Pdf_Auto;
typedef struct TVorlexImage2Pdf_ShrinkToPage TVorlexImage2Pdf_ShrinkToPage;
typedef struct TVorlexImage2Pdf_ShrinkToFit TVorlexImage2Pdf_ShrinkToFit;
typedef struct TVorlexImage2Pdf_ShrinkToPortrait TVorlexImage2Pdf_ShrinkToPortrait;
typedef struct TVorlexImage2Pdf_ImageOptions TVorlexImage2Pdf_ImageOptions;
typedef struct TVorlexImage2Pdf_Converter TVorlexImage2Pdf_Converter;
typedef struct TVorlexImage2PdfProfiles_Profile TVorlexImage2PdfProfiles_Profile;
/* Each also usable as a TVorlexImage2PdfProfiles_Profile. */
typedef struct TVorlexImage2PdfProfiles_Default TVorlexImage2PdfProfiles_Default;
typedef struct TVorlexImage2PdfProfiles_Archive TVorlexImage2PdfProfiles_Archive;

typedef int TVorlexImage2Pdf_ImageMappingType;
enum {
    eVorlexImage2Pdf_ImageMappingType_Auto = 1,
    eVorlexImage2Pdf_ImageMappingType_ShrinkToPage = 2,
    eVorlexImage2Pdf_ImageMappingType_ShrinkToFit = 3,
    eVorlexImage2Pdf_ImageMappingType_ShrinkToPortrait = 4
};
typedef int TVorlexImage2PdfProfiles_ProfileType;
enum {
    eVorlexImage2PdfProfiles_ProfileType_Default = 1,
    eVorlexImage2PdfProfiles_ProfileType_Archive = 2
};

/* Mappings start with an A4 page (595.2756 by 841.8898 points; for Auto the largest page)
 * and 20 mm margins. Page sides 3 to 14400 points, margins not negative; that the margins
 * leave room on the page is checked when the mapping is set into image options and again
 * when a conversion starts. */
VORLEX_API TVorlexImage2Pdf_ImageMappingType VorlexImage2Pdf_ImageMapping_GetType(
    TVorlexImage2Pdf_ImageMapping* pMapping);
VORLEX_API TVorlexImage2Pdf_Auto* VorlexImage2Pdf_Auto_New(void);
VORLEX_API int VorlexImage2Pdf_Auto_GetMaxPageSize(TVorlexImage2Pdf_Auto* pMapping, TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_Auto_SetMaxPageSize(TVorlexImage2Pdf_Auto* pMapping, const TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_Auto_GetDefaultPageMargin(TVorlexImage2Pdf_Auto* pMapping,
                                                         TVorlexGeomUnits_Margin* pMargin);
VORLEX_API int VorlexImage2Pdf_Auto_SetDefaultPageMargin(TVorlexImage2Pdf_Auto* pMapping,
                                                         const TVorlexGeomUnits_Margin* pMargin);
VORLEX_API TVorlexImage2Pdf_ShrinkToPage* VorlexImage2Pdf_ShrinkToPage_New(void);
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_GetPageSize(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                        TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_SetPageSize(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                        const TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_GetPageMargin(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                          TVorlexGeomUnits_Margin* pMargin);
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_SetPageMargin(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                          const TVorlexGeomUnits_Margin* pMargin);
VORLEX_API TVorlexImage2Pdf_ShrinkToFit* VorlexImage2Pdf_ShrinkToFit_New(void);
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_GetPageSize(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                       TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_SetPageSize(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                       const TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_GetPageMargin(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                         TVorlexGeomUnits_Margin* pMargin);
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_SetPageMargin(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                         const TVorlexGeomUnits_Margin* pMargin);
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_GetForceFit(TVorlexImage2Pdf_ShrinkToFit* pMapping);
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_SetForceFit(TVorlexImage2Pdf_ShrinkToFit* pMapping, int bForceFit);
VORLEX_API TVorlexImage2Pdf_ShrinkToPortrait* VorlexImage2Pdf_ShrinkToPortrait_New(void);
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_GetPageSize(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                            TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_SetPageSize(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                            const TVorlexGeomUnits_Size* pSize);
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_GetPageMargin(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                              TVorlexGeomUnits_Margin* pMargin);
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_SetPageMargin(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                              const TVorlexGeomUnits_Margin* pMargin);

/* Image options exist only inside profiles; the mapping is shared, not copied. */
VORLEX_API TVorlexImage2Pdf_ImageMapping* VorlexImage2Pdf_ImageOptions_GetMapping(
    TVorlexImage2Pdf_ImageOptions* pOptions);
VORLEX_API int VorlexImage2Pdf_ImageOptions_SetMapping(TVorlexImage2Pdf_ImageOptions* pOptions,
                                                       TVorlexImage2Pdf_ImageMapping* pMapping);

/* Profiles. Default: PDF 1.7, plain PDF conformances only; Archive: PDF/A-2b, PDF/A only.
 * At PDF/A level A the Archive profile needs one alternate text per output page (entry i
 * for page i + 1) and writes its language into the document. */
VORLEX_API TVorlexImage2Pdf_ImageOptions* VorlexImage2PdfProfiles_Profile_GetImageOptions(
    TVorlexImage2PdfProfiles_Profile* pProfile);
VORLEX_API TVorlexImage2PdfProfiles_ProfileType VorlexImage2PdfProfiles_Profile_GetType(
    TVorlexImage2PdfProfiles_Profile* pProfile);
VORLEX_API TVorlexImage2PdfProfiles_Default* VorlexImage2PdfProfiles_Default_New(void);
VORLEX_API TVorlexPdf_Conformance VorlexImage2PdfProfiles_Default_GetConformance(
    TVorlexImage2PdfProfiles_Default* pProfile);
VORLEX_API int VorlexImage2PdfProfiles_Default_SetConformance(TVorlexImage2PdfProfiles_Default* pProfile,
                                                              TVorlexPdf_Conformance iConformance);
VORLEX_API TVorlexImage2PdfProfiles_Archive* VorlexImage2PdfProfiles_Archive_New(void);
VORLEX_API TVorlexPdf_Conformance VorlexImage2PdfProfiles_Archive_GetConformance(
    TVorlexImage2PdfProfiles_Archive* pProfile);
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetConformance(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                              TVorlexPdf_Conformance iConformance);
VORLEX_API TVorlex_StringList* VorlexImage2PdfProfiles_Archive_GetAlternateText(
    TVorlexImage2PdfProfiles_Archive* pProfile);
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetAlternateText(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                                TVorlex_StringList* pAlternateText);
VORLEX_API size_t VorlexImage2PdfProfiles_Archive_GetLanguageA(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                               char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexImage2PdfProfiles_Archive_GetLanguageW(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                               TVorlex_Char16* pBuffer, size_t nBufferSize);
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetLanguageA(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                            const char* szLanguage);
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetLanguageW(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                            const TVorlex_Char16* szLanguage);

/* The converter. The output stream must be readable, writable and seekable; the returned
 * document reads it again until it is released. Output options may be NULL. */
VORLEX_API TVorlexImage2Pdf_Converter* VorlexImage2Pdf_Converter_New(void);
VORLEX_API TVorlexPdf_Document* VorlexImage2Pdf_Converter_Convert(TVorlexImage2Pdf_Converter* pConverter,
                                                                  TVorlexImage_Document* pImage,
                                                                  const TVorlexSys_StreamDescriptor* pOutStreamDesc,
                                                                  TVorlexImage2PdfProfiles_Profile* pProfile,
                                                                  TVorlexPdf_OutputOptions* pOutOptions);
VORLEX_API TVorlexPdf_Document* VorlexImage2Pdf_Converter_ConvertMultiple(
    TVorlexImage2Pdf_Converter* pConverter, TVorlexImage_DocumentList* pImages,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexImage2PdfProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutOptions);


/* ---------------------------------------------------------------------------
 * PDF/A validation: an opened document checked against a PDF/A conformance (every finding
 * handed to the validator's error handlers), and the analysis that prepares a conversion.
 * Handles are released with Vorlex_Release. */
typedef struct TVorlexPdfAValidation_Validator TVorlexPdfAValidation_Validator;
typedef struct TVorlexPdfAValidation_ValidationOptions TVorlexPdfAValidation_ValidationOptions;
typedef struct TVorlexPdfAValidation_ValidationResult TVorlexPdfAValidation_ValidationResult;
typedef struct TVorlexPdfAValidation_AnalysisOptions TVorlexPdfAValidation_AnalysisOptions;
typedef struct TVorlexPdfAValidation_AnalysisResult TVorlexPdfAValidation_AnalysisResult;

/* The issue category of a finding: one bit per area, as the validator gives it (0 for
 * none). */
typedef int TVorlexPdfAValidation_ErrorCategory;

/* One finding. The data part names the embedded document the finding lies in
 * ("embedded-file:a.pdf/embedded-file:b.pdf"), NULL for the validated document itself;
 * the context tells where in the document it lies, or is NULL. Page and object numbers are
 * 0 when the finding has none. Texts are valid during the call only. */
typedef void (*TVorlexPdfAValidation_Validator_ErrorHandlerA)(void* pContext, const char* szDataPart,
                                                               const char* szMessage,
                                                               TVorlexPdfAValidation_ErrorCategory iCategory,
                                                               const char* szContext, int iPageNo, int iObjectNo);
typedef void (*TVorlexPdfAValidation_Validator_ErrorHandlerW)(void* pContext, const TVorlex_Char16* szDataPart,
                                                               const TVorlex_Char16* szMessage,
                                                               TVorlexPdfAValidation_ErrorCategory iCategory,
                                                               const TVorlex_Char16* szContext, int iPageNo,
                                                               int iObjectNo);

/* The validator and its handlers: each registration is called once per finding, W handlers
 * before A handlers. Remove takes away the first registration equal in context and
 * function (code 5 when there is none). */
VORLEX_API TVorlexPdfAValidation_Validator* VorlexPdfAValidation_Validator_New(void);
VORLEX_API int VorlexPdfAValidation_Validator_AddErrorHandlerA(TVorlexPdfAValidation_Validator* pValidator,
                                                               void* pContext,
                                                               TVorlexPdfAValidation_Validator_ErrorHandlerA pFunction);
VORLEX_API int VorlexPdfAValidation_Validator_AddErrorHandlerW(TVorlexPdfAValidation_Validator* pValidator,
                                                               void* pContext,
                                                               TVorlexPdfAValidation_Validator_ErrorHandlerW pFunction);
VORLEX_API int VorlexPdfAValidation_Validator_RemoveErrorHandlerA(
    TVorlexPdfAValidation_Validator* pValidator, void* pContext, TVorlexPdfAValidation_Validator_ErrorHandlerA pFunction);
VORLEX_API int VorlexPdfAValidation_Validator_RemoveErrorHandlerW(
    TVorlexPdfAValidation_Validator* pValidator, void* pContext, TVorlexPdfAValidation_Validator_ErrorHandlerW pFunction);
/* Options may be NULL: the conformance the document claims is checked. */
VORLEX_API TVorlexPdfAValidation_ValidationResult* VorlexPdfAValidation_Validator_Validate(
    TVorlexPdfAValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexPdfAValidation_ValidationOptions* pOptions);
/* Options may be NULL: PDF/A-2b in strict mode. The result keeps the opened document for a
 * conversion; it is a child of the document. */
VORLEX_API TVorlexPdfAValidation_AnalysisResult* VorlexPdfAValidation_Validator_Analyze(
    TVorlexPdfAValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexPdfAValidation_AnalysisOptions* pOptions);

/* Validation options. GetConformance answers false with no error when none is set;
 * SetConformance with NULL clears it and refuses values outside 0x1000 to 0x2000. */
VORLEX_API TVorlexPdfAValidation_ValidationOptions* VorlexPdfAValidation_ValidationOptions_New(void);
VORLEX_API int VorlexPdfAValidation_ValidationOptions_GetConformance(
    TVorlexPdfAValidation_ValidationOptions* pOptions, TVorlexPdf_Conformance* pConformance);
VORLEX_API int VorlexPdfAValidation_ValidationOptions_SetConformance(
    TVorlexPdfAValidation_ValidationOptions* pOptions, const TVorlexPdf_Conformance* pConformance);

/* The result of a validation: the conformance checked and whether the document meets it. */
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_ValidationResult_GetConformance(
    TVorlexPdfAValidation_ValidationResult* pResult);
VORLEX_API int VorlexPdfAValidation_ValidationResult_IsConforming(TVorlexPdfAValidation_ValidationResult* pResult);

/* Analysis options: the target conformance (PDF/A-2b at start; 0 is refused) and strict
 * mode (on at start). */
VORLEX_API TVorlexPdfAValidation_AnalysisOptions* VorlexPdfAValidation_AnalysisOptions_New(void);
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisOptions_GetConformance(
    TVorlexPdfAValidation_AnalysisOptions* pOptions);
VORLEX_API int VorlexPdfAValidation_AnalysisOptions_SetConformance(TVorlexPdfAValidation_AnalysisOptions* pOptions,
                                                                   TVorlexPdf_Conformance iConformance);
VORLEX_API int VorlexPdfAValidation_AnalysisOptions_GetStrictMode(TVorlexPdfAValidation_AnalysisOptions* pOptions);
VORLEX_API int VorlexPdfAValidation_AnalysisOptions_SetStrictMode(TVorlexPdfAValidation_AnalysisOptions* pOptions,
                                                                  int bStrictMode);

/* The result of an analysis. Once a conversion has used it (or its document is closed),
 * every getter fails with code 2; GetFontCount then answers -1. */
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisResult_GetConformance(
    TVorlexPdfAValidation_AnalysisResult* pResult);
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(
    TVorlexPdfAValidation_AnalysisResult* pResult);
VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(
    TVorlexPdfAValidation_AnalysisResult* pResult);
VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsConforming(TVorlexPdfAValidation_AnalysisResult* pResult);
VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsSigned(TVorlexPdfAValidation_AnalysisResult* pResult);
VORLEX_API int VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(TVorlexPdfAValidation_AnalysisResult* pResult);
VORLEX_API int VorlexPdfAValidation_AnalysisResult_GetFontCount(TVorlexPdfAValidation_AnalysisResult* pResult);


/* ---------------------------------------------------------------------------
 * PDF/A conversion: an analysed document converted into the caller's stream, every change
 * reported to the converter's conversion-event handlers. */
typedef struct TVorlexPdfAConversion_Converter TVorlexPdfAConversion_Converter;
typedef struct TVorlexPdfAConversion_ConversionOptions TVorlexPdfAConversion_ConversionOptions;

typedef int TVorlexPdfAConversion_EventSeverity;
typedef int TVorlexPdfAConversion_EventCategory;
typedef int TVorlexPdfAConversion_EventCode;

/* One conversion event. The data part names the embedded document it concerns, NULL for
 * the converted document itself; the context tells where it arose, or is NULL; the page
 * number counts from 1, 0 when the event does not arise on a page. */
typedef void (*TVorlexPdfAConversion_Converter_ConversionEventHandlerA)(
    void* pContext, const char* szDataPart, const char* szMessage, TVorlexPdfAConversion_EventSeverity iSeverity,
    TVorlexPdfAConversion_EventCategory iCategory, TVorlexPdfAConversion_EventCode iCode, const char* szContext,
    int iPageNo);
typedef void (*TVorlexPdfAConversion_Converter_ConversionEventHandlerW)(
    void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage,
    TVorlexPdfAConversion_EventSeverity iSeverity, TVorlexPdfAConversion_EventCategory iCategory,
    TVorlexPdfAConversion_EventCode iCode, const TVorlex_Char16* szContext, int iPageNo);

/* The values of conversion events, the relationships of associated files and the invoice
 * types. */

/* Severity of a conversion event. */
enum {
    eVorlexPdfAConversion_EventSeverity_Information = 1,
    eVorlexPdfAConversion_EventSeverity_Warning = 2
};

/* Category of a conversion event: one bit. */
enum {
    eVorlexPdfAConversion_EventCategory_VisualDifferences = 0x1,
    eVorlexPdfAConversion_EventCategory_RepairedCorruption = 0x2,
    eVorlexPdfAConversion_EventCategory_ManagedColors = 0x4,
    eVorlexPdfAConversion_EventCategory_ChangedColorant = 0x8,
    eVorlexPdfAConversion_EventCategory_RemovedExternalContent = 0x10,
    eVorlexPdfAConversion_EventCategory_ConvertedFont = 0x20,
    eVorlexPdfAConversion_EventCategory_SubstitutedFont = 0x40,
    eVorlexPdfAConversion_EventCategory_RemovedTransparency = 0x80,
    eVorlexPdfAConversion_EventCategory_RemovedAnnotation = 0x100,
    eVorlexPdfAConversion_EventCategory_RemovedMultimedia = 0x200,
    eVorlexPdfAConversion_EventCategory_RemovedAction = 0x400,
    eVorlexPdfAConversion_EventCategory_RemovedMetadata = 0x800,
    eVorlexPdfAConversion_EventCategory_RemovedStructure = 0x1000,
    eVorlexPdfAConversion_EventCategory_RemovedOptionalContent = 0x2000,
    eVorlexPdfAConversion_EventCategory_ConvertedEmbeddedFile = 0x4000,
    eVorlexPdfAConversion_EventCategory_RemovedEmbeddedFile = 0x8000,
    eVorlexPdfAConversion_EventCategory_RemovedSignature = 0x10000
};

/* Code of a conversion event: the upper byte groups the codes by kind; 1 is the generic
 * code. */
enum {
    eVorlexPdfAConversion_EventCode_Generic = 0x1,
    eVorlexPdfAConversion_EventCode_RemovedXfa = 0x1000000,
    eVorlexPdfAConversion_EventCode_RepairedFont = 0x1000001,
    eVorlexPdfAConversion_EventCode_RotatedVerticalGlyph = 0x1000002,
    eVorlexPdfAConversion_EventCode_SubstitutedNonItalicFont = 0x1000003,
    eVorlexPdfAConversion_EventCode_ClippedNumber = 0x1000004,
    eVorlexPdfAConversion_EventCode_RecoveredImageSize = 0x2000000,
    eVorlexPdfAConversion_EventCode_ReembeddedCorruptFont = 0x2000001,
    eVorlexPdfAConversion_EventCode_CopiedOutputIntent = 0x3000000,
    eVorlexPdfAConversion_EventCode_SetOutputIntent = 0x3000001,
    eVorlexPdfAConversion_EventCode_GeneratedOutputIntent = 0x3000002,
    eVorlexPdfAConversion_EventCode_UsedColorProfile = 0x3000003,
    eVorlexPdfAConversion_EventCode_GeneratedColorProfile = 0x3000004,
    eVorlexPdfAConversion_EventCode_CreatedCalibratedColorSpace = 0x3000005,
    eVorlexPdfAConversion_EventCode_RenamedColorant = 0x4000000,
    eVorlexPdfAConversion_EventCode_UnifiedColorants = 0x4000001,
    eVorlexPdfAConversion_EventCode_EmbeddedFont = 0x6000000,
    eVorlexPdfAConversion_EventCode_SubstitutedFont = 0x7000000,
    eVorlexPdfAConversion_EventCode_SubstitutedMultipleMasterFont = 0x7000001,
    eVorlexPdfAConversion_EventCode_ConvertedAnnotationToStamp = 0x9000000,
    eVorlexPdfAConversion_EventCode_CopiedEmbeddedFile = 0xF000000,
    eVorlexPdfAConversion_EventCode_ConvertingEmbeddedFile = 0xF000001,
    eVorlexPdfAConversion_EventCode_ConvertedEmbeddedFile = 0xF000002,
    eVorlexPdfAConversion_EventCode_ConvertedCollection = 0x10000000,
    eVorlexPdfAConversion_EventCode_RemovedUnconvertibleEmbeddedFile = 0x10000001,
    eVorlexPdfAConversion_EventCode_RemovedEmbeddedFile = 0x10000002,
    eVorlexPdfAConversion_EventCode_ConvertedFileAttachment = 0x10000003
};

/* The relationship of an associated file to what it is associated with. */
typedef int TVorlexPdfAConversion_AFRelationship;
enum {
    eVorlexPdfAConversion_AFRelationship_None = 0,
    eVorlexPdfAConversion_AFRelationship_Source = 1,
    eVorlexPdfAConversion_AFRelationship_Data = 2,
    eVorlexPdfAConversion_AFRelationship_Alternative = 3,
    eVorlexPdfAConversion_AFRelationship_Supplement = 4,
    eVorlexPdfAConversion_AFRelationship_Unspecified = 5
};

/* The standard an invoice follows; any other value accepts every kind. */
typedef int TVorlexPdfAConversion_InvoiceType;
enum {
    eVorlexPdfAConversion_InvoiceType_Zugferd = 1,
    eVorlexPdfAConversion_InvoiceType_FacturX = 2
};


/* The converter, its event handlers (each registration called once per event, W handlers
 * before A handlers; Remove takes away the first equal registration, code 5 when there is
 * none), and the files it adds to every output. */
VORLEX_API TVorlexPdfAConversion_Converter* VorlexPdfAConversion_Converter_New(void);
VORLEX_API int VorlexPdfAConversion_Converter_AddConversionEventHandlerA(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerA pFunction);
VORLEX_API int VorlexPdfAConversion_Converter_AddConversionEventHandlerW(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerW pFunction);
VORLEX_API int VorlexPdfAConversion_Converter_RemoveConversionEventHandlerA(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerA pFunction);
VORLEX_API int VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerW pFunction);
/* The invoice (an XML file, embedded in PDF/A-3 output only) replaces an earlier one; the
 * stream must stay readable until the converter is released. pRelationship may be NULL. */
VORLEX_API int VorlexPdfAConversion_Converter_AddInvoiceXml(TVorlexPdfAConversion_Converter* pConverter,
                                                            TVorlexPdfAConversion_InvoiceType iInvoiceType,
                                                            const TVorlexSys_StreamDescriptor* pInvoice,
                                                            const TVorlexPdfAConversion_AFRelationship* pRelationship);
/* An associated file: associated with the document (associate 0 or NULL), a page (1 to the
 * page count) or nothing (-1); every pointer but the stream's may be NULL. */
VORLEX_API int VorlexPdfAConversion_Converter_AddAssociatedFileA(
    TVorlexPdfAConversion_Converter* pConverter, const TVorlexSys_StreamDescriptor* pEmbeddedFile,
    const char* szName, const int* pAssociate, const TVorlexPdfAConversion_AFRelationship* pRelationship,
    const char* szMimeType, const char* szDescription, const TVorlexSys_Date* pModificationDate);
VORLEX_API int VorlexPdfAConversion_Converter_AddAssociatedFileW(
    TVorlexPdfAConversion_Converter* pConverter, const TVorlexSys_StreamDescriptor* pEmbeddedFile,
    const TVorlex_Char16* szName, const int* pAssociate, const TVorlexPdfAConversion_AFRelationship* pRelationship,
    const TVorlex_Char16* szMimeType, const TVorlex_Char16* szDescription,
    const TVorlexSys_Date* pModificationDate);
/* Converts the analysed document into the output stream. Options and output options may be
 * NULL; output options must not hold an encryption. The analysis is used up by a success
 * and by every failure except codes 4 and 18. A document opened without the owner password
 * needs the permission to modify its contents (else eVorlex_Error_Permission); the PDF/A
 * output is never encrypted. */
VORLEX_API TVorlexPdf_Document* VorlexPdfAConversion_Converter_Convert(
    TVorlexPdfAConversion_Converter* pConverter, TVorlexPdfAValidation_AnalysisResult* pAnalysis,
    TVorlexPdf_Document* pDocument, const TVorlexSys_StreamDescriptor* pOutStreamDesc,
    TVorlexPdfAConversion_ConversionOptions* pOptions, TVorlexPdf_OutputOptions* pOutOptions);

/* Conversion options: the conformance (none at start: the analysed part at level b, raised
 * as the document allows), copy metadata (on) and image quality (0.8, 0.01 to 1.0).
 * GetConformance answers false with no error when none is set. */
VORLEX_API TVorlexPdfAConversion_ConversionOptions* VorlexPdfAConversion_ConversionOptions_New(void);
VORLEX_API int VorlexPdfAConversion_ConversionOptions_GetConformance(
    TVorlexPdfAConversion_ConversionOptions* pOptions, TVorlexPdf_Conformance* pConformance);
VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetConformance(
    TVorlexPdfAConversion_ConversionOptions* pOptions, const TVorlexPdf_Conformance* pConformance);
VORLEX_API int VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(
    TVorlexPdfAConversion_ConversionOptions* pOptions);
VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(
    TVorlexPdfAConversion_ConversionOptions* pOptions, int bCopyMetadata);
VORLEX_API double VorlexPdfAConversion_ConversionOptions_GetImageQuality(
    TVorlexPdfAConversion_ConversionOptions* pOptions);
VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetImageQuality(
    TVorlexPdfAConversion_ConversionOptions* pOptions, double dImageQuality);

#ifdef __cplusplus
}
#endif

#endif
