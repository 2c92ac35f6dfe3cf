/** @file
 * Library-wide functions, the last error, stream descriptors, string lists, metadata dictionaries, lengths, PDF and
 * image documents and the document operations: rendering, text extraction, obfuscation, assembly, optimization,
 * image to PDF and PDF/A validation and conversion. Plain C99; also valid C++. Include vorlex_sdk.h for the whole
 * interface.
 *
 * Threads: every function may be called from any thread. Calls on different documents run in parallel. Calls on one
 * document, or on a handle made from it (pages, metadata, fields, results), run one at a time: threads sharing a
 * document wait for each other instead of racing. Vorlex_Initialize() and Vorlex_Uninitialize() must not run while
 * another call runs. Event and stream functions of the caller are called on the thread that made the call; a stream
 * given to two documents used in two threads at once must be safe for that itself.
 */
#ifndef VORLEX_C_H
#define VORLEX_C_H

#include <stddef.h>
#include <stdint.h>

/** Marks the functions of the C interface that the shared library exports. */
#if defined(_WIN32)
#define VORLEX_API
#else
#define VORLEX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** @defgroup vorlex_basics Basic types
 * Texts, error codes, the opaque handle types of this header, stream descriptors and dates.
 * @{ */
/** A UTF-16 code unit: W functions take and give zero-terminated texts of these. */
typedef unsigned short TVorlex_Char16;

/** An error code of the last error (see Vorlex_GetLastError()). */
typedef int TVorlex_ErrorCode;
/** The error codes. */
enum {
    eVorlex_Error_Success = 0, /**< no error */
    eVorlex_Error_UnsupportedOperation = 1, /**< the operation is not supported for this object or value */
    eVorlex_Error_IllegalState = 2, /**< an invalid handle, or an object in a state that refuses the call */
    eVorlex_Error_IllegalArgument = 3, /**< an argument is invalid (NULL, out of range, of the wrong kind) */
    eVorlex_Error_IO = 4, /**< reading or writing a stream failed */
    eVorlex_Error_NotFound = 5, /**< what was asked for does not exist */
    eVorlex_Error_Unknown = 6, /**< an unknown error */
    eVorlex_Error_Generic = 10, /**< a failure without a more specific code */
    eVorlex_Error_UnknownFormat = 15, /**< the data is not of a format the library reads */
    eVorlex_Error_Corrupt = 16, /**< the file is damaged and cannot be read */
    eVorlex_Error_Password = 17, /**< a password is missing or wrong */
    eVorlex_Error_Conformance = 18, /**< the document does not conform to the standard it must meet */
    eVorlex_Error_UnsupportedFeature = 19, /**< the document uses a feature that is not supported */
    eVorlex_Error_Processing = 21, /**< processing failed */
    eVorlex_Error_Exists = 22, /**< the object exists already */
    eVorlex_Error_Permission = 23, /**< the document's permissions forbid the operation */
    eVorlex_Error_Http = 24, /**< an HTTP request failed */
    eVorlex_Error_Retry = 25 /**< a temporary failure: try again later */
};

/* Opaque handle types. */
/** TLS settings of online requests (client certificate, trusted certificates). */
typedef struct TVorlex_HttpClientHandler TVorlex_HttpClientHandler;
typedef struct TVorlex_StringList TVorlex_StringList; /**< A list of texts. */
/** Custom document information entries, addressed by position. */
typedef struct TVorlex_MetadataDictionary TVorlex_MetadataDictionary;

/* A caller's stream. Every function receives pHandle first. */
/** Returns the stream's length in bytes, -1 on failure. */
typedef int64_t (*TVorlexSys_StreamDescriptor_GetLength)(void* pHandle);
/** Moves to the byte position iPos; returns 1 on success, 0 on failure. */
typedef int (*TVorlexSys_StreamDescriptor_Seek)(void* pHandle, int64_t iPos);
/** Returns the current byte position, -1 on failure. */
typedef int64_t (*TVorlexSys_StreamDescriptor_Tell)(void* pHandle);
/** Reads up to nSize bytes into pData; returns the number read, 0 at the end, -1 on failure. */
typedef ptrdiff_t (*TVorlexSys_StreamDescriptor_Read)(void* pHandle, void* pData, size_t nSize);
/** Writes nSize bytes from pData; returns the number written, -1 on failure. */
typedef ptrdiff_t (*TVorlexSys_StreamDescriptor_Write)(void* pHandle, const void* pData, size_t nSize);
/** Called when the library no longer uses the stream it was given to keep; may be NULL. */
typedef void (*TVorlexSys_StreamDescriptor_Release)(void* pHandle);

/** A caller's stream: functions that the library calls with pHandle first. Functions a call does not need may be
 * NULL (each operation says whether it reads, writes or seeks).
 *
 * Output streams of actions (signing, PDF/A conversion, optimization, image-to-PDF, rendering, assembly,
 * obfuscation, text extraction, revision writing): when an action fails, a stream of
 * VorlexSys_MemoryStreamDescriptor_Create or of VorlexSys_PathStreamDescriptor_Create is cut back to the length it had
 * when the call began and put back at the position it had, so an output given empty is empty again (bytes that the
 * call overwrote in a stream given non-empty are not restored). A stream of the caller's own functions cannot be cut:
 * after a failure its content is undefined. */
typedef struct TVorlexSys_StreamDescriptor {
    TVorlexSys_StreamDescriptor_GetLength pfGetLength; /**< the length */
    TVorlexSys_StreamDescriptor_Seek pfSeek; /**< moving to a position */
    TVorlexSys_StreamDescriptor_Tell pfTell; /**< the current position */
    TVorlexSys_StreamDescriptor_Read pfRead; /**< reading */
    TVorlexSys_StreamDescriptor_Write pfWrite; /**< writing */
    TVorlexSys_StreamDescriptor_Release pfRelease; /**< the end of the library's use, or NULL */
    void* pHandle; /**< the caller's stream, passed to every function */
} TVorlexSys_StreamDescriptor;

/** A date and time with the offset of its time zone from UTC. A date the library gives has iTZSign 1 or -1: a UTC
 * date ("Z", "+00'00'") is 1, 0, 0, and so is a date whose text names no offset (its fields read as UTC, whatever the
 * machine's time zone). */
typedef struct TVorlexSys_Date {
    short iYear; /**< year, e.g. 2024 */
    short iMonth; /**< month, 1 to 12 */
    short iDay; /**< day of the month, 1 to 31 */
    short iHour; /**< hour, 0 to 23 */
    short iMinute; /**< minute, 0 to 59 */
    short iSecond; /**< second, 0 to 59 */
    short iTZSign; /**< sign of the offset from UTC: 1 ahead or at UTC, -1 behind (given: 0 also means UTC) */
    short iTZHour; /**< hours of the offset from UTC */
    short iTZMinute; /**< minutes of the offset from UTC */
} TVorlexSys_Date;

/** @} */

/** @defgroup vorlex_library Library and settings
 * Library initialisation and settings.
 * @{ */
/** Initializes the library. Call it once before any other function (calls after the first are counted and do nothing
 * more). */
VORLEX_API void Vorlex_Initialize(void);
/** Releases what Vorlex_Initialize() set up; call it once per Vorlex_Initialize() call, after the last other call. */
VORLEX_API void Vorlex_Uninitialize(void);
/** The version of the library, e.g. "1.14.0". Returns the number of characters with the terminator; a NULL buffer
 * asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t Vorlex_Sdk_GetVersionA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_Sdk_GetVersionW(TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the text appended to the library's name in the Producer of every document it writes; NULL removes it.
 * Returns 1 on success. @{ */
VORLEX_API int Vorlex_Sdk_SetProducerSuffixA(const char* szSuffix);
VORLEX_API int Vorlex_Sdk_SetProducerSuffixW(const TVorlex_Char16* szSuffix);
/** @} */
/** The Producer written into documents: the library's name and the suffix. Returns the number of characters with the
 * terminator; a NULL buffer asks for it. The A function writes what fits when the buffer is too small, the W
 * function nothing (0). @{ */
VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameW(TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */

/** The HTTP proxy of every online request: "http://[user:password@]host[:port]" or the same with "https"; no path
 * (other than "/"), query or fragment. NULL removes the proxy. Returns 1 on success; an invalid address fails with
 * code 3. @{ */
VORLEX_API int Vorlex_Sdk_SetProxyA(const char* szProxy);
VORLEX_API int Vorlex_Sdk_SetProxyW(const TVorlex_Char16* szProxy);
/** @} */
/** The proxy of online requests. Returns the number of characters with the terminator; a NULL buffer asks for it; 0
 * when no proxy is set. The A function gives 0 for a buffer too small, the W function writes what fits. @{ */
VORLEX_API size_t Vorlex_Sdk_GetProxyA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_Sdk_GetProxyW(TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */

/** A new handle on the TLS settings that every online request of the library uses. */
VORLEX_API TVorlex_HttpClientHandler* Vorlex_Sdk_GetHttpClientHandler(void);

/** Usage telemetry: each document operation reports one event (operation, options, page count, size, duration,
 * outcome; never passwords, keys or URI credentials) to an event service, in batches, from a background thread. Off
 * by default. Nothing is sent until a service is also set with Vorlex_Sdk_SetUsageTrackingService: the library has
 * no built-in service address and no built-in key. Returns 1 when usage tracking is on. */
VORLEX_API int Vorlex_Sdk_GetUsageTracking(void);
/** Turns usage tracking on (1) or off (0). Returns 1. */
VORLEX_API int Vorlex_Sdk_SetUsageTracking(int bUsageTracking);
/** The event service: its base address ("https://host[:port]", "http" is accepted; no user information, path, query
 * or fragment), the 32 hexadecimal digits of the key and the 16 hexadecimal digits of the initialisation vector
 * that the service shares (their characters are the bytes of the AES-256-CBC key and vector of the authorization
 * value). A NULL or empty address removes the service; key and vector are then ignored. Returns 1 on success, 0
 * with code 3 for an invalid address, key or vector. @{ */
VORLEX_API int Vorlex_Sdk_SetUsageTrackingServiceA(const char* szBaseAddress, const char* szKey, const char* szIV);
VORLEX_API int Vorlex_Sdk_SetUsageTrackingServiceW(const TVorlex_Char16* szBaseAddress, const TVorlex_Char16* szKey,
                                                   const TVorlex_Char16* szIV);
/** @} */

/** Adds a directory whose font files are used besides the installed fonts. Returns 1 on success, 0 with code 5 when
 * the path names no directory. @{ */
VORLEX_API int Vorlex_Sdk_AddFontDirectoryA(const char* szDirectory);
VORLEX_API int Vorlex_Sdk_AddFontDirectoryW(const TVorlex_Char16* szDirectory);
/** @} */

/** @} */

/** @defgroup vorlex_handles Handles
 * Every handle is reference-counted: a function that returns a handle gives the caller one reference, released with
 * Vorlex_Release().
 * @{ */
/** Adds a reference to a handle of any type (a NULL or invalid handle is ignored). */
VORLEX_API void Vorlex_AddRef(void* pObject);
/** Releases one reference of a handle of any type; the object goes when its last reference does (a NULL or invalid
 * handle is ignored). */
VORLEX_API void Vorlex_Release(void* pObject);
/** Returns 1 when both handles stand for equal objects (options with the same values, the same document), else 0; 0
 * for a NULL or invalid handle. */
VORLEX_API int Vorlex_Equals(void* pObject, void* pOther);
/** Returns a hash code of the object, equal for equal objects; 0 for an invalid handle. */
VORLEX_API int Vorlex_GetHashCode(void* pObject);

/** @} */

/** @defgroup vorlex_errors The last error
 * Every function sets the calling thread's last error: a code (TVorlex_ErrorCode) and a message. A success clears
 * it.
 * @{ */
/** Returns the code of the calling thread's last error (eVorlex_Error_Success after a success). */
VORLEX_API TVorlex_ErrorCode Vorlex_GetLastError(void);
/** Writes the message of the calling thread's last error. Returns the number of characters written, the terminator
 * included; a NULL buffer asks for the size needed; 0 when there is no message. A message longer than the buffer is
 * cut to the whole characters that fit, then without terminator. @{ */
VORLEX_API size_t Vorlex_GetLastErrorMessageA(char* pBuffer, size_t nBufferSize);
VORLEX_API size_t Vorlex_GetLastErrorMessageW(TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the calling thread's last error, e.g. in a stream function or handler of the caller, so that the failing
 * call reports it. @{ */
VORLEX_API void Vorlex_SetLastErrorA(TVorlex_ErrorCode iErrorCode, const char* szErrorMessage);
VORLEX_API void Vorlex_SetLastErrorW(TVorlex_ErrorCode iErrorCode, const TVorlex_Char16* szErrorMessage);
/** @} */

/** @} */

/** @defgroup vorlex_permissions Documents opened without the owner password
 * An encrypted document opened with a password that does not open its owner's side is used only as far as its
 * permissions allow; a refused action fails with eVorlex_Error_Permission and a message naming the permission that
 * is missing. A changed copy of such a document keeps its encryption (the same security handler, permissions and
 * passwords: it opens with the same password) unless the output options give an encryption of their own or the
 * output's format forbids encryption (PDF/A conversion); only the owner has the encryption removed. Text extraction
 * needs the copy permission, optimization, PDF/A conversion and obfuscation the permission to modify the contents,
 * document assembly the permission to assemble the document or to modify its contents (and an encrypted output),
 * signing the permission to fill in form fields and sign or to modify annotations.
 * @{ */
/** @} */

/** @defgroup vorlex_streams Stream descriptors
 * Stream descriptors over files and memory, owned and closed by the caller.
 * @{ */
/** Fills the descriptor with a stream over the file at the path: read only (bReadOnly 1), or created or emptied for
 * reading and writing (0). Returns 1 on success (the last error cleared); 0 on failure with the last error set:
 * eVorlex_Error_NotFound for a file that does not exist, eVorlex_Error_IO for any other failure to open it (the
 * message names the file and the reason), eVorlex_Error_IllegalArgument for a NULL descriptor or path. Close it with
 * VorlexSys_PathStreamDescriptor_Close(). @{ */
VORLEX_API int VorlexSys_PathStreamDescriptor_CreateA(TVorlexSys_StreamDescriptor* pDescriptor, const char* szPath,
                                                      int bReadOnly);
VORLEX_API int VorlexSys_PathStreamDescriptor_CreateW(TVorlexSys_StreamDescriptor* pDescriptor,
                                                      const TVorlex_Char16* szPath, int bReadOnly);
/** @} */
/** Closes the file of a descriptor made by VorlexSys_PathStreamDescriptor_CreateA(). Every job that writes into
 * such a stream writes out and checks what it buffered before it reports success (a failed write is
 * eVorlex_Error_IO, the file cut back as it was given), so that closing loses nothing of a finished output. */
VORLEX_API void VorlexSys_PathStreamDescriptor_Close(TVorlexSys_StreamDescriptor* pDescriptor);
/** Fills the descriptor with an empty stream in memory that can be read, written and seeked. Returns 1 on success.
 * Close it with VorlexSys_MemoryStreamDescriptor_Close(). */
VORLEX_API int VorlexSys_MemoryStreamDescriptor_Create(TVorlexSys_StreamDescriptor* pDescriptor);
/** Frees the memory of a descriptor made by VorlexSys_MemoryStreamDescriptor_Create(). */
VORLEX_API void VorlexSys_MemoryStreamDescriptor_Close(TVorlexSys_StreamDescriptor* pDescriptor);

/** @} */

/** @defgroup vorlex_http HTTP client handlers
 * HTTP client handlers: TLS settings of online requests. Streams must be readable and seekable; each is released
 * when the call returns. Passwords may be NULL.
 * @{ */
/** A new handler with the default TLS settings and no client certificate. */
VORLEX_API TVorlex_HttpClientHandler* Vorlex_HttpClientHandler_New(void);
/** Sets the client certificate and its key from a PKCS#12 archive. Returns 1 on success; code 17 for a wrong
 * password. @{ */
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateA(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pArchive,
                                                              const char* szPassword);
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateW(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pArchive,
                                                              const TVorlex_Char16* szPassword);
/** @} */
/** Sets the client certificate and its key from two streams (PEM or DER; the key may be encrypted with the
 * password). Returns 1 on success. @{ */
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateAndKeyA(TVorlex_HttpClientHandler* pHandler,
                                                                    TVorlexSys_StreamDescriptor* pCertificate,
                                                                    TVorlexSys_StreamDescriptor* pKey,
                                                                    const char* szPassword);
VORLEX_API int Vorlex_HttpClientHandler_SetClientCertificateAndKeyW(TVorlex_HttpClientHandler* pHandler,
                                                                    TVorlexSys_StreamDescriptor* pCertificate,
                                                                    TVorlexSys_StreamDescriptor* pKey,
                                                                    const TVorlex_Char16* szPassword);
/** @} */
/** Adds a certificate (PEM or DER) that server certificates may chain to. Returns 1 on success. */
VORLEX_API int Vorlex_HttpClientHandler_AddTrustedCertificate(TVorlex_HttpClientHandler* pHandler,
                                                              TVorlexSys_StreamDescriptor* pCertificate);
/** Returns 1 when server certificates are verified. */
VORLEX_API int Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(TVorlex_HttpClientHandler* pHandler);
/** Turns the verification of server certificates on (1) or off (0). Returns 1 on success. */
VORLEX_API int Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(TVorlex_HttpClientHandler* pHandler,
                                                                      int bVerify);

/** @} */

/** @defgroup vorlex_stringlists String lists
 * Lists of texts, such as the alternate texts of an image-to-PDF conversion.
 * @{ */
/** A new empty list. */
VORLEX_API TVorlex_StringList* Vorlex_StringList_New(void);
/** Returns the number of texts, -1 for an invalid handle. */
VORLEX_API int Vorlex_StringList_GetCount(TVorlex_StringList* pStringList);
/** The text at iIndex (from 0; out of range: code 3). Returns the number of characters with the terminator; a NULL
 * buffer asks for it; 0 when the value is absent or the buffer is too small; the A function writes what fits when
 * the buffer is too small. @{ */
VORLEX_API size_t Vorlex_StringList_GetA(TVorlex_StringList* pStringList, int iIndex, char* pBuffer,
                                         size_t nBufferSize);
VORLEX_API size_t Vorlex_StringList_GetW(TVorlex_StringList* pStringList, int iIndex, TVorlex_Char16* pBuffer,
                                         size_t nBufferSize);
/** @} */
/** Adds a copy of the text at the end. Returns 1 on success. @{ */
VORLEX_API int Vorlex_StringList_AddA(TVorlex_StringList* pStringList, const char* szString);
VORLEX_API int Vorlex_StringList_AddW(TVorlex_StringList* pStringList, const TVorlex_Char16* szString);
/** @} */

/** @} */

/** @defgroup vorlex_metadatadictionary Metadata dictionaries
 * Metadata dictionaries: custom document-information entries addressed by position.
 * @{ */
/** A new empty dictionary. */
VORLEX_API TVorlex_MetadataDictionary* Vorlex_MetadataDictionary_New(void);
/** Returns the number of entries, -1 for an invalid handle. */
VORLEX_API int Vorlex_MetadataDictionary_GetCount(TVorlex_MetadataDictionary* pDictionary);
/** The same as Vorlex_MetadataDictionary_GetCount(). */
VORLEX_API int Vorlex_MetadataDictionary_GetSize(TVorlex_MetadataDictionary* pDictionary);
/** Returns the position of the first entry (GetEnd's when empty), -1 for an invalid handle. Iterate with GetNext
 * until GetEnd. */
VORLEX_API int Vorlex_MetadataDictionary_GetBegin(TVorlex_MetadataDictionary* pDictionary);
/** Returns the position after the last entry, -1 for an invalid handle. */
VORLEX_API int Vorlex_MetadataDictionary_GetEnd(TVorlex_MetadataDictionary* pDictionary);
/** Returns the position of the entry after position it, -1 for an invalid handle. */
VORLEX_API int Vorlex_MetadataDictionary_GetNext(TVorlex_MetadataDictionary* pDictionary, int it);
/** Returns the position of the entry with this key, -1 when there is none (code 5); the standard keys (Title,
 * Author, ...) are refused with code 3. @{ */
VORLEX_API int Vorlex_MetadataDictionary_GetA(TVorlex_MetadataDictionary* pDictionary, const char* szKey);
VORLEX_API int Vorlex_MetadataDictionary_GetW(TVorlex_MetadataDictionary* pDictionary, const TVorlex_Char16* szKey);
/** @} */
/** The key of the entry at position it (code 3 for no entry). Returns the number of characters with the terminator;
 * a NULL buffer asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t Vorlex_MetadataDictionary_GetKeyA(TVorlex_MetadataDictionary* pDictionary, int it, char* pBuffer,
                                                    size_t nBufferSize);
VORLEX_API size_t Vorlex_MetadataDictionary_GetKeyW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                    TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** The value of the entry at position it (code 3 for no entry). Returns the number of characters with the
 * terminator; a NULL buffer asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t Vorlex_MetadataDictionary_GetValueA(TVorlex_MetadataDictionary* pDictionary, int it, char* pBuffer,
                                                      size_t nBufferSize);
VORLEX_API size_t Vorlex_MetadataDictionary_GetValueW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                      TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the value of the entry with this key, adding the entry when there is none; standard keys are refused with
 * code 3. Returns 1 on success. @{ */
VORLEX_API int Vorlex_MetadataDictionary_SetA(TVorlex_MetadataDictionary* pDictionary, const char* szKey,
                                              const char* szValue);
VORLEX_API int Vorlex_MetadataDictionary_SetW(TVorlex_MetadataDictionary* pDictionary, const TVorlex_Char16* szKey,
                                              const TVorlex_Char16* szValue);
/** @} */
/** Sets the value of the entry at position it. Returns 1 on success. @{ */
VORLEX_API int Vorlex_MetadataDictionary_SetValueA(TVorlex_MetadataDictionary* pDictionary, int it,
                                                   const char* szValue);
VORLEX_API int Vorlex_MetadataDictionary_SetValueW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                   const TVorlex_Char16* szValue);
/** @} */
/** Removes the entry at position it; other positions stay valid. Returns 1 on success. */
VORLEX_API int Vorlex_MetadataDictionary_Remove(TVorlex_MetadataDictionary* pDictionary, int it);
/** Removes every entry. Returns 1 on success. */
VORLEX_API int Vorlex_MetadataDictionary_Clear(TVorlex_MetadataDictionary* pDictionary);

/** @} */

/** @defgroup vorlex_lengths Lengths
 * Lengths in points (1/72 inch).
 * @{ */
/** Returns the length in points of dInch inches. */
VORLEX_API double VorlexGeomUnits_Length_CreateFrom_inch(double dInch);
/** Returns the length in points of dMm millimetres. */
VORLEX_API double VorlexGeomUnits_Length_CreateFrom_mm(double dMm);
/** Returns the length of dLength points in inches. */
VORLEX_API double VorlexGeomUnits_Length_ConvertTo_inch(double dLength);
/** Returns the length of dLength points in millimetres. */
VORLEX_API double VorlexGeomUnits_Length_ConvertTo_mm(double dLength);

/** @} */

/** @defgroup vorlex_pdf PDF documents
 * PDF documents. Functions that answer a bool return int (1 true, 0 false).
 * @{ */

typedef struct TVorlexPdf_Document TVorlexPdf_Document; /**< An opened PDF document. */
typedef struct TVorlexPdf_Metadata TVorlexPdf_Metadata; /**< The document information of a document. */
/** The signature fields of a document. */
typedef struct TVorlexPdf_SignatureFieldList TVorlexPdf_SignatureFieldList;
typedef struct TVorlexPdf_SignatureField TVorlexPdf_SignatureField; /**< A signature field, signed or not. */
/** A signature field without signature; also a TVorlexPdf_SignatureField. */
typedef struct TVorlexPdf_UnsignedSignatureField TVorlexPdf_UnsignedSignatureField;
/** A signed signature field; also a TVorlexPdf_SignatureField. */
typedef struct TVorlexPdf_SignedSignatureField TVorlexPdf_SignedSignatureField;
/** A document or certification signature; also a TVorlexPdf_SignedSignatureField. */
typedef struct TVorlexPdf_Signature TVorlexPdf_Signature;
/** A document signature; also a TVorlexPdf_Signature. */
typedef struct TVorlexPdf_DocumentSignature TVorlexPdf_DocumentSignature;
/** A certification signature; also a TVorlexPdf_Signature. */
typedef struct TVorlexPdf_CertificationSignature TVorlexPdf_CertificationSignature;
/** A document time-stamp; also a TVorlexPdf_SignedSignatureField. */
typedef struct TVorlexPdf_DocumentTimeStamp TVorlexPdf_DocumentTimeStamp;
typedef struct TVorlexPdf_Revision TVorlexPdf_Revision; /**< The document as it was when a signature was applied. */
/** A document prepared for signing; also usable as a TVorlexPdf_Document. */
typedef struct TVorlexSign_PreparedDocument TVorlexSign_PreparedDocument;

/** A PDF version, or a PDF/A part and level. */
typedef int TVorlexPdf_Conformance;
/** The values of TVorlexPdf_Conformance. */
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

/** Access permissions: the bits of the standard security handler's P entry. */
typedef int TVorlexPdf_Permission;
/** The values of TVorlexPdf_Permission. */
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

/** What VorlexPdf_Document_GetXfa answers. */
typedef int TVorlexPdf_XfaType;
/** The values of TVorlexPdf_XfaType. */
enum {
    eVorlexPdf_XfaType_NoXfa = 0, /**< no XFA form */
    /** an XFA form that only an XFA processor draws (no PDF pages of its own) */
    eVorlexPdf_XfaType_XfaNeedsRendering = 1,
    eVorlexPdf_XfaType_XfaRendered = 2 /**< an XFA form with its PDF pages */
};

/** What VorlexPdf_Document_GetType answers. */
typedef int TVorlexPdf_DocumentType;
/** The values of TVorlexPdf_DocumentType. */
enum {
    eVorlexPdf_DocumentType_Document = 0,
    eVorlexPdf_DocumentType_PreparedDocument = 1
};

/** What VorlexPdf_SignatureField_GetType() answers. */
typedef int TVorlexPdf_SignatureFieldType;
/** The values of TVorlexPdf_SignatureFieldType. */
enum {
    eVorlexPdf_SignatureFieldType_UnsignedSignatureField = 1,
    eVorlexPdf_SignatureFieldType_DocumentSignature = 4,
    eVorlexPdf_SignatureFieldType_CertificationSignature = 5,
    eVorlexPdf_SignatureFieldType_DocumentTimeStamp = 6
};

/** What VorlexPdf_SignedSignatureField_GetType() answers. */
typedef int TVorlexPdf_SignedSignatureFieldType;
/** The values of TVorlexPdf_SignedSignatureFieldType. */
enum {
    eVorlexPdf_SignedSignatureFieldType_DocumentSignature = 2,
    eVorlexPdf_SignedSignatureFieldType_CertificationSignature = 3,
    eVorlexPdf_SignedSignatureFieldType_DocumentTimeStamp = 4
};

/** What VorlexPdf_Signature_GetType() answers. */
typedef int TVorlexPdf_SignatureType;
/** The values of TVorlexPdf_SignatureType. */
enum {
    eVorlexPdf_SignatureType_DocumentSignature = 1,
    eVorlexPdf_SignatureType_CertificationSignature = 2
};

/** The changes a certification signature allows; 0 when its parameters name none. */
typedef int TVorlexPdf_MdpPermissions;
/** The values of TVorlexPdf_MdpPermissions. */
enum {
    eVorlexPdf_MdpPermissions_NoChanges = 1,
    eVorlexPdf_MdpPermissions_FormFilling = 2,
    eVorlexPdf_MdpPermissions_Annotate = 3
};

/** A rectangle in points (1/72 inch): lower-left corner, width and height. */
typedef struct TVorlexGeomUnits_Rectangle {
    double dX; /**< left edge */
    double dY; /**< bottom edge */
    double dWidth; /**< width */
    double dHeight; /**< height */
} TVorlexGeomUnits_Rectangle;

/** Opens a PDF document from the stream (readable and seekable; it must stay usable until the document is closed); a
 * NULL password is the empty one. Returns NULL on failure: code 15 (not a PDF), 16 (damaged), 17 (wrong password).
 * @{ */
VORLEX_API TVorlexPdf_Document* VorlexPdf_Document_OpenA(const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                         const char* szPassword);
VORLEX_API TVorlexPdf_Document* VorlexPdf_Document_OpenW(const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                         const TVorlex_Char16* szPassword);
/** @} */
/** Closes the document and gives back the handle's reference; the handles of its parts become invalid. Returns 1 on
 * success. */
VORLEX_API int VorlexPdf_Document_Close(TVorlexPdf_Document* pDocument);

/* Properties. */
/** Writes the conformance the document claims (its PDF/A level, else its PDF version) to *pConformance. Returns 1,
 * or 0 when it cannot be told. Only PDF/A-1, -2 and -3 claims have values: a document claiming PDF/A-4 (or any other
 * part) reads as its PDF version, eVorlexPdf_Conformance_Pdf20 for a PDF/A-4 file. */
VORLEX_API int VorlexPdf_Document_GetConformance(TVorlexPdf_Document* pDocument, TVorlexPdf_Conformance* pConformance);
/** Returns the number of pages, -1 on failure. */
VORLEX_API int VorlexPdf_Document_GetPageCount(TVorlexPdf_Document* pDocument);
/** Writes the permissions of an encrypted document to *pPermissions. Returns 1, or 0 with no error for a document
 * that is not encrypted. */
VORLEX_API int VorlexPdf_Document_GetPermissions(TVorlexPdf_Document* pDocument, TVorlexPdf_Permission* pPermissions);
/** Returns 1 when the document is linearized ("fast web view"). */
VORLEX_API int VorlexPdf_Document_IsLinearized(TVorlexPdf_Document* pDocument);
/** Returns whether the handle is a plain document or a prepared document. */
VORLEX_API TVorlexPdf_DocumentType VorlexPdf_Document_GetType(TVorlexPdf_Document* pDocument);
/** Returns whether the document holds an XFA form, and of which kind. */
VORLEX_API TVorlexPdf_XfaType VorlexPdf_Document_GetXfa(TVorlexPdf_Document* pDocument);
/** A new handle on the document information (release it). */
VORLEX_API TVorlexPdf_Metadata* VorlexPdf_Document_GetMetadata(TVorlexPdf_Document* pDocument);
/** A new handle on the list of the document's signature fields (release it). */
VORLEX_API TVorlexPdf_SignatureFieldList* VorlexPdf_Document_GetSignatureFields(TVorlexPdf_Document* pDocument);
/** Returns 1 when a signature field of the document is signed. */
VORLEX_API int VorlexPdf_Document_IsSigned(TVorlexPdf_Document* pDocument);

/* Metadata. Texts: the count with terminator; a NULL buffer asks for it; 0 when absent or
 * the buffer is too small. */
/** The document's title. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when the
 * value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Metadata_GetTitleA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetTitleW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                               size_t nBufferSize);
/** @} */
/** The document's author. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when
 * the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Metadata_GetAuthorA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetAuthorW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                size_t nBufferSize);
/** @} */
/** The document's subject. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when
 * the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Metadata_GetSubjectA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetSubjectW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize);
/** @} */
/** The document's keywords. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when
 * the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Metadata_GetKeywordsA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetKeywordsW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                  size_t nBufferSize);
/** @} */
/** The document's creator (the application that made the original). Returns the number of characters with the
 * terminator; a NULL buffer asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Metadata_GetCreatorA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetCreatorW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize);
/** @} */
/** The document's producer (the application that wrote the file). Returns the number of characters with the
 * terminator; a NULL buffer asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Metadata_GetProducerA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Metadata_GetProducerW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                  size_t nBufferSize);
/** @} */
/** The creation date: returns 1 when it exists (and writes it to *pDate unless pDate is NULL), 0 with no error when
 * it is absent. */
VORLEX_API int VorlexPdf_Metadata_GetCreationDate(TVorlexPdf_Metadata* pMetadata, TVorlexSys_Date* pDate);
/** The modification date: returns 1 when it exists (and writes it to *pDate unless pDate is NULL), 0 with no error
 * when it is absent. */
VORLEX_API int VorlexPdf_Metadata_GetModificationDate(TVorlexPdf_Metadata* pMetadata, TVorlexSys_Date* pDate);

/* Signature fields: signed ones first in signing order, then unsigned ones by name. */
/** Returns the number of fields, -1 for an invalid handle. */
VORLEX_API int VorlexPdf_SignatureFieldList_GetCount(TVorlexPdf_SignatureFieldList* pList);
/** The field at iIndex (from 0), signed fields first in signing order, then unsigned ones by name; a new handle
 * (release it). */
VORLEX_API TVorlexPdf_SignatureField* VorlexPdf_SignatureFieldList_Get(TVorlexPdf_SignatureFieldList* pList,
                                                                       int iIndex);

/** The field's fully qualified name. Returns the number of characters with the terminator; a NULL buffer asks for
 * it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_SignatureField_GetFieldNameA(TVorlexPdf_SignatureField* pField, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_SignatureField_GetFieldNameW(TVorlexPdf_SignatureField* pField, TVorlex_Char16* pBuffer,
                                                         size_t nBufferSize);
/** @} */
/** Returns the number of the page the field's widget is on (from 1). */
VORLEX_API int VorlexPdf_SignatureField_GetPageNumber(TVorlexPdf_SignatureField* pField);
/** Writes the rectangle of the field's widget on its page to *pBox and returns 1; 0 with no error for an invisible
 * field. */
VORLEX_API int VorlexPdf_SignatureField_GetBoundingBox(TVorlexPdf_SignatureField* pField,
                                                       TVorlexGeomUnits_Rectangle* pBox);
/** Returns the kind of the field: unsigned, document signature, certification or time-stamp. */
VORLEX_API TVorlexPdf_SignatureFieldType VorlexPdf_SignatureField_GetType(TVorlexPdf_SignatureField* pField);

/** The name of the signer (or time-stamp authority). Returns the number of characters with the terminator; a NULL
 * buffer asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_SignedSignatureField_GetNameA(TVorlexPdf_SignedSignatureField* pField, char* pBuffer,
                                                          size_t nBufferSize);
VORLEX_API size_t VorlexPdf_SignedSignatureField_GetNameW(TVorlexPdf_SignedSignatureField* pField,
                                                          TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Writes the signing date the field states to *pDate. Returns 1, 0 when it has none. */
VORLEX_API int VorlexPdf_SignedSignatureField_GetDate(TVorlexPdf_SignedSignatureField* pField, TVorlexSys_Date* pDate);
/** The revision the signature covers; a new handle (release it). */
VORLEX_API TVorlexPdf_Revision* VorlexPdf_SignedSignatureField_GetRevision(TVorlexPdf_SignedSignatureField* pField);
/** Returns 1 when the signature covers its whole revision (the signed byte ranges leave out only the signature
 * value). */
VORLEX_API int VorlexPdf_SignedSignatureField_IsFullRevisionCovered(TVorlexPdf_SignedSignatureField* pField);
/** Returns the kind of signature: document signature, certification or time-stamp. */
VORLEX_API TVorlexPdf_SignedSignatureFieldType VorlexPdf_SignedSignatureField_GetType(
    TVorlexPdf_SignedSignatureField* pField);

/** The location the signer states. Returns the number of characters with the terminator; a NULL buffer asks for it;
 * 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Signature_GetLocationA(TVorlexPdf_Signature* pSignature, char* pBuffer,
                                                   size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetLocationW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                   size_t nBufferSize);
/** @} */
/** The reason the signer states. Returns the number of characters with the terminator; a NULL buffer asks for it; 0
 * when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Signature_GetReasonA(TVorlexPdf_Signature* pSignature, char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetReasonW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize);
/** @} */
/** The signer's contact information. Returns the number of characters with the terminator; a NULL buffer asks for
 * it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Signature_GetContactInfoA(TVorlexPdf_Signature* pSignature, char* pBuffer,
                                                      size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Signature_GetContactInfoW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                      size_t nBufferSize);
/** @} */
/** Returns whether it is a document signature or a certification signature. */
VORLEX_API TVorlexPdf_SignatureType VorlexPdf_Signature_GetType(TVorlexPdf_Signature* pSignature);

/** Returns the changes the certification allows; 0 when its parameters name none. */
VORLEX_API TVorlexPdf_MdpPermissions VorlexPdf_CertificationSignature_GetPermissions(
    TVorlexPdf_CertificationSignature* pSignature);

/* Revisions: the document as it was when a signature was applied. Write needs a
 * writable stream and writes the file's bytes up to the end of the revision. */
/** Writes the file's bytes up to the end of the revision into the stream (writable). Returns 1 on success. */
VORLEX_API int VorlexPdf_Revision_Write(TVorlexPdf_Revision* pRevision, const TVorlexSys_StreamDescriptor* pStreamDesc);
/** Returns 1 when the revision is the document's latest. */
VORLEX_API int VorlexPdf_Revision_IsLatest(TVorlexPdf_Revision* pRevision);
/** Returns 1 when a later update of the file changed more than signature fields and validation information. */
VORLEX_API int VorlexPdf_Revision_GetHasNonSigningUpdates(TVorlexPdf_Revision* pRevision);

/* Conformance names ("PDF 1.7", "PDF/A-2b", ...). Parse gives 0 for an unknown name;
 * ToString gives NULL for an unknown value; the texts belong to the library. */
/** Returns the conformance of a name such as "PDF 1.7" or "PDF/A-2b", 0 for an unknown name. @{ */
VORLEX_API TVorlexPdf_Conformance VorlexPdf_Conformance_ParseA(const char* szName);
VORLEX_API TVorlexPdf_Conformance VorlexPdf_Conformance_ParseW(const TVorlex_Char16* szName);
/** @} */
/** Returns the name of a conformance value ("PDF 1.7", "PDF/A-2b"), NULL for an unknown value; the text belongs to
 * the library. @{ */
VORLEX_API const char* VorlexPdf_Conformance_ToStringA(TVorlexPdf_Conformance iConformance);
VORLEX_API const TVorlex_Char16* VorlexPdf_Conformance_ToStringW(TVorlexPdf_Conformance iConformance);
/** @} */

/** @} */

/** @defgroup vorlex_outputoptions Options of produced documents
 * Options of produced documents: metadata settings, encryption and output options.
 * @{ */

/** Document information that replaces that of a produced document. */
typedef struct TVorlexPdf_MetadataSettings TVorlexPdf_MetadataSettings;
/** The passwords and permissions of a produced document (AES-256). */
typedef struct TVorlexPdf_Encryption TVorlexPdf_Encryption;
/** The options of a produced document: encryption and metadata settings. */
typedef struct TVorlexPdf_OutputOptions TVorlexPdf_OutputOptions;
/** Output options of the signing operations; also usable as TVorlexPdf_OutputOptions. */
typedef struct TVorlexSign_OutputOptions TVorlexSign_OutputOptions;

/** What VorlexPdf_OutputOptions_GetType answers. */
typedef int TVorlexPdf_OutputOptionsType;
/** The values of TVorlexPdf_OutputOptionsType. */
enum {
    eVorlexPdf_OutputOptionsType_OutputOptions = 0,
    eVorlexPdf_OutputOptionsType_SignOutputOptions = 1
};

/* Metadata settings: document information that replaces the produced document's. Every
 * value starts unset; a NULL text or date unsets it, an empty text is a set value. Text
 * getters: the count with terminator; a NULL buffer asks for it; 0 when the buffer is too
 * small, and 0 with no error when the value is unset. */
/** New metadata settings with every value unset. */
VORLEX_API TVorlexPdf_MetadataSettings* VorlexPdf_MetadataSettings_New(void);
/** The title to set. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when the
 * buffer is too small and 0 with no error when unset. @{ */
VORLEX_API size_t VorlexPdf_MetadataSettings_GetTitleA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                      size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetTitleW(TVorlexPdf_MetadataSettings* pSettings,
                                                      TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the title; NULL unsets it, an empty text is a value. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_MetadataSettings_SetTitleA(TVorlexPdf_MetadataSettings* pSettings, const char* szTitle);
VORLEX_API int VorlexPdf_MetadataSettings_SetTitleW(TVorlexPdf_MetadataSettings* pSettings,
                                                   const TVorlex_Char16* szTitle);
/** @} */
/** The author to set. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when the
 * buffer is too small and 0 with no error when unset. @{ */
VORLEX_API size_t VorlexPdf_MetadataSettings_GetAuthorA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                       size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetAuthorW(TVorlexPdf_MetadataSettings* pSettings,
                                                       TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the author; NULL unsets it, an empty text is a value. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_MetadataSettings_SetAuthorA(TVorlexPdf_MetadataSettings* pSettings, const char* szAuthor);
VORLEX_API int VorlexPdf_MetadataSettings_SetAuthorW(TVorlexPdf_MetadataSettings* pSettings,
                                                    const TVorlex_Char16* szAuthor);
/** @} */
/** The subject to set. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when the
 * buffer is too small and 0 with no error when unset. @{ */
VORLEX_API size_t VorlexPdf_MetadataSettings_GetSubjectA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                        size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetSubjectW(TVorlexPdf_MetadataSettings* pSettings,
                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the subject; NULL unsets it, an empty text is a value. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_MetadataSettings_SetSubjectA(TVorlexPdf_MetadataSettings* pSettings, const char* szSubject);
VORLEX_API int VorlexPdf_MetadataSettings_SetSubjectW(TVorlexPdf_MetadataSettings* pSettings,
                                                     const TVorlex_Char16* szSubject);
/** @} */
/** The keywords to set. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when the
 * buffer is too small and 0 with no error when unset. @{ */
VORLEX_API size_t VorlexPdf_MetadataSettings_GetKeywordsA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetKeywordsW(TVorlexPdf_MetadataSettings* pSettings,
                                                         TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the keywords; NULL unsets it, an empty text is a value. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_MetadataSettings_SetKeywordsA(TVorlexPdf_MetadataSettings* pSettings,
                                                      const char* szKeywords);
VORLEX_API int VorlexPdf_MetadataSettings_SetKeywordsW(TVorlexPdf_MetadataSettings* pSettings,
                                                      const TVorlex_Char16* szKeywords);
/** @} */
/** The creator to set. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when the
 * buffer is too small and 0 with no error when unset. @{ */
VORLEX_API size_t VorlexPdf_MetadataSettings_GetCreatorA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                        size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetCreatorW(TVorlexPdf_MetadataSettings* pSettings,
                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the creator; NULL unsets it, an empty text is a value. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_MetadataSettings_SetCreatorA(TVorlexPdf_MetadataSettings* pSettings, const char* szCreator);
VORLEX_API int VorlexPdf_MetadataSettings_SetCreatorW(TVorlexPdf_MetadataSettings* pSettings,
                                                     const TVorlex_Char16* szCreator);
/** @} */
/** The producer to set. Returns the number of characters with the terminator; a NULL buffer asks for it; 0 when the
 * buffer is too small and 0 with no error when unset. @{ */
VORLEX_API size_t VorlexPdf_MetadataSettings_GetProducerA(TVorlexPdf_MetadataSettings* pSettings, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_MetadataSettings_GetProducerW(TVorlexPdf_MetadataSettings* pSettings,
                                                         TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the producer; NULL unsets it, an empty text is a value. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_MetadataSettings_SetProducerA(TVorlexPdf_MetadataSettings* pSettings,
                                                      const char* szProducer);
VORLEX_API int VorlexPdf_MetadataSettings_SetProducerW(TVorlexPdf_MetadataSettings* pSettings,
                                                      const TVorlex_Char16* szProducer);
/** @} */
/** Writes the creation date to set to *pDate and returns 1; 0 with no error when unset (*pDate stays untouched). */
VORLEX_API int VorlexPdf_MetadataSettings_GetCreationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                         TVorlexSys_Date* pDate);
/** Sets the creation date; NULL unsets it. Returns 1 on success. */
VORLEX_API int VorlexPdf_MetadataSettings_SetCreationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                         const TVorlexSys_Date* pDate);
/** Writes the modification date to set to *pDate and returns 1; 0 with no error when unset. */
VORLEX_API int VorlexPdf_MetadataSettings_GetModificationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                             TVorlexSys_Date* pDate);
/** Sets the modification date; NULL unsets it. Returns 1 on success. */
VORLEX_API int VorlexPdf_MetadataSettings_SetModificationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                             const TVorlexSys_Date* pDate);

/** Encryption with the standard security handler. Passwords may be NULL (the empty one); the owner password changes
 * only together with the permissions. A produced document is always encrypted with AES-256. A new encryption with
 * the user and owner passwords and the permissions granted to users (TVorlexPdf_Permission bits). @{ */
VORLEX_API TVorlexPdf_Encryption* VorlexPdf_Encryption_NewA(const char* szUserPassword, const char* szOwnerPassword,
                                                            TVorlexPdf_Permission iPermissions);
VORLEX_API TVorlexPdf_Encryption* VorlexPdf_Encryption_NewW(const TVorlex_Char16* szUserPassword,
                                                            const TVorlex_Char16* szOwnerPassword,
                                                            TVorlexPdf_Permission iPermissions);
/** @} */
/** The user password (needed to open). Returns the number of characters with the terminator; a NULL buffer asks for
 * it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Encryption_GetUserPasswordA(TVorlexPdf_Encryption* pEncryption, char* pBuffer,
                                                        size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Encryption_GetUserPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                        TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the user password; NULL is the empty one. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_Encryption_SetUserPasswordA(TVorlexPdf_Encryption* pEncryption,
                                                     const char* szUserPassword);
VORLEX_API int VorlexPdf_Encryption_SetUserPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                     const TVorlex_Char16* szUserPassword);
/** @} */
/** The owner password (needed to change permissions). Returns the number of characters with the terminator; a NULL
 * buffer asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexPdf_Encryption_GetOwnerPasswordA(TVorlexPdf_Encryption* pEncryption, char* pBuffer,
                                                         size_t nBufferSize);
VORLEX_API size_t VorlexPdf_Encryption_GetOwnerPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                         TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Returns the permissions granted to users, -1 for an invalid handle. */
VORLEX_API TVorlexPdf_Permission VorlexPdf_Encryption_GetPermissions(TVorlexPdf_Encryption* pEncryption);
/** Sets the owner password together with the permissions granted to users. Returns 1 on success. @{ */
VORLEX_API int VorlexPdf_Encryption_SetPermissionsA(TVorlexPdf_Encryption* pEncryption,
                                                    const char* szOwnerPassword,
                                                    TVorlexPdf_Permission iPermissions);
VORLEX_API int VorlexPdf_Encryption_SetPermissionsW(TVorlexPdf_Encryption* pEncryption,
                                                    const TVorlex_Char16* szOwnerPassword,
                                                    TVorlexPdf_Permission iPermissions);
/** @} */

/* Output options: an optional encryption and optional metadata settings, shared with the
 * caller (not copied). Getters give a new reference, or NULL with no error when unset. */
/** New output options: no encryption, no metadata settings. */
VORLEX_API TVorlexPdf_OutputOptions* VorlexPdf_OutputOptions_New(void);
/** The encryption of the output, a new reference; NULL with no error when unset. */
VORLEX_API TVorlexPdf_Encryption* VorlexPdf_OutputOptions_GetEncryption(TVorlexPdf_OutputOptions* pOptions);
/** Sets the encryption of the output (shared, not copied); NULL: not encrypted. Returns 1 on success. */
VORLEX_API int VorlexPdf_OutputOptions_SetEncryption(TVorlexPdf_OutputOptions* pOptions,
                                                     TVorlexPdf_Encryption* pEncryption);
/** The metadata settings, a new reference; NULL with no error when unset. */
VORLEX_API TVorlexPdf_MetadataSettings* VorlexPdf_OutputOptions_GetMetadataSettings(
    TVorlexPdf_OutputOptions* pOptions);
/** Sets the metadata settings (shared, not copied); NULL removes them. Returns 1 on success. */
VORLEX_API int VorlexPdf_OutputOptions_SetMetadataSettings(TVorlexPdf_OutputOptions* pOptions,
                                                           TVorlexPdf_MetadataSettings* pSettings);
/** Returns whether the options are plain output options or signing output options. */
VORLEX_API TVorlexPdf_OutputOptionsType VorlexPdf_OutputOptions_GetType(TVorlexPdf_OutputOptions* pOptions);

/** @} */

/** @defgroup vorlex_image Image documents
 * Image documents: raster image files (TIFF, JPEG, JPEG 2000, PNG, GIF, BMP, JBIG2, PBM, HEIF) opened from a
 * readable and seekable stream. A TIFF file is a multi-page document, any other file a single-page document; a page
 * gives its size in pixels and its resolution. Closing a document makes its pages and page lists invalid.
 * @{ */

typedef struct TVorlexImage_Document TVorlexImage_Document; /**< An opened raster image file. */
/** An image file with one image; also a TVorlexImage_Document. */
typedef struct TVorlexImage_SinglePageDocument TVorlexImage_SinglePageDocument;
/** A TIFF file, one page per image; also a TVorlexImage_Document. */
typedef struct TVorlexImage_MultiPageDocument TVorlexImage_MultiPageDocument;
typedef struct TVorlexImage_Page TVorlexImage_Page; /**< One image of an image document. */
typedef struct TVorlexImage_PageList TVorlexImage_PageList; /**< The pages of a multi-page image document. */
/** A list of image documents, the input of an image-to-PDF conversion of several files. */
typedef struct TVorlexImage_DocumentList TVorlexImage_DocumentList;

/** What VorlexImage_Document_GetType answers; 0 for an invalid handle. */
typedef int TVorlexImage_DocumentType;
/** The values of TVorlexImage_DocumentType. */
enum {
    eVorlexImage_DocumentType_SinglePageDocument = 1,
    eVorlexImage_DocumentType_MultiPageDocument = 2
};

/** A size in whole pixels. */
typedef struct TVorlexGeomInt_Size {
    int iWidth; /**< width */
    int iHeight; /**< height */
} TVorlexGeomInt_Size;

/** A size in points (1/72 inch). */
typedef struct TVorlexGeomUnits_Size {
    double dWidth; /**< width */
    double dHeight; /**< height */
} TVorlexGeomUnits_Size;

/** A resolution in dots per inch, horizontal and vertical. */
typedef struct TVorlexGeomUnits_Resolution {
    double dXDpi; /**< horizontal */
    double dYDpi; /**< vertical */
} TVorlexGeomUnits_Resolution;

/** The stream must stay usable until the document is closed; no write function is needed. Opens an image file from a
 * readable and seekable stream. Returns NULL on failure: code 15 for a format it does not read, 16 for damaged
 * data. */
VORLEX_API TVorlexImage_Document* VorlexImage_Document_Open(const TVorlexSys_StreamDescriptor* pStreamDesc);
/** Returns whether the document has one page or several; 0 for an invalid handle. */
VORLEX_API TVorlexImage_DocumentType VorlexImage_Document_GetType(TVorlexImage_Document* pDocument);
/** Closes the document and gives back the handle's reference. Returns 1 on success. */
VORLEX_API int VorlexImage_Document_Close(TVorlexImage_Document* pDocument);
/** The document's page; a new handle (release it). */
VORLEX_API TVorlexImage_Page* VorlexImage_SinglePageDocument_GetPage(TVorlexImage_SinglePageDocument* pDocument);
/** The list of the document's pages; a new handle (release it). */
VORLEX_API TVorlexImage_PageList* VorlexImage_MultiPageDocument_GetPages(TVorlexImage_MultiPageDocument* pDocument);
/** -1 for an invalid handle. */
VORLEX_API int VorlexImage_PageList_GetCount(TVorlexImage_PageList* pList);
/** The page at iIndex (from 0); a new handle (release it). */
VORLEX_API TVorlexImage_Page* VorlexImage_PageList_Get(TVorlexImage_PageList* pList, int iIndex);
/** Width and height as the page is shown: swapped for the orientations that turn it by 90 degrees (5 to 8). Writes
 * it to *pSize; returns 1 on success. */
VORLEX_API int VorlexImage_Page_GetSize(TVorlexImage_Page* pPage, TVorlexGeomInt_Size* pSize);
/** False with no error when the image states no resolution. Writes the resolution to *pResolution and returns 1. */
VORLEX_API int VorlexImage_Page_GetResolution(TVorlexImage_Page* pPage, TVorlexGeomUnits_Resolution* pResolution);

/** A list of image documents filled by the caller; NULL elements are allowed. */
VORLEX_API TVorlexImage_DocumentList* VorlexImage_DocumentList_New(void);
/** Returns the number of elements, 0 for an invalid handle. */
VORLEX_API int VorlexImage_DocumentList_GetCount(TVorlexImage_DocumentList* pList);
/** The element at iIndex (from 0), a new reference; NULL with no error for an empty element. */
VORLEX_API TVorlexImage_Document* VorlexImage_DocumentList_Get(TVorlexImage_DocumentList* pList, int iIndex);
/** Adds the document (a reference is kept; NULL adds an empty element). Returns 1 on success. */
VORLEX_API int VorlexImage_DocumentList_Add(TVorlexImage_DocumentList* pList, TVorlexImage_Document* pDocument);

/** @} */

/** @defgroup vorlex_pdf2image Page-to-image rendering
 * Page-to-image rendering: the pages of a PDF document rendered into an image file by a profile (Fax, Archive or
 * Viewing) that combines content options, image options and an image section mapping. Option setters store any
 * enumeration value; values outside the tables below leave the matching renderer setting at its default.
 * @{ */

/** What is drawn: annotations and text. */
typedef struct TVorlexPdf2Image_ContentOptions TVorlexPdf2Image_ContentOptions;
/** The format of the image file and its settings. */
typedef struct TVorlexPdf2Image_ImageOptions TVorlexPdf2Image_ImageOptions;
/* Each also usable as a TVorlexPdf2Image_ImageOptions. */
/** Fax images: bitonal TIFF with CCITT compression. */
typedef struct TVorlexPdf2Image_FaxImageOptions TVorlexPdf2Image_FaxImageOptions;
/** TIFF with JPEG compression. */
typedef struct TVorlexPdf2Image_TiffJpegImageOptions TVorlexPdf2Image_TiffJpegImageOptions;
/** TIFF with LZW compression. */
typedef struct TVorlexPdf2Image_TiffLzwImageOptions TVorlexPdf2Image_TiffLzwImageOptions;
/** TIFF with Flate compression. */
typedef struct TVorlexPdf2Image_TiffFlateImageOptions TVorlexPdf2Image_TiffFlateImageOptions;
typedef struct TVorlexPdf2Image_PngImageOptions TVorlexPdf2Image_PngImageOptions; /**< PNG. */
typedef struct TVorlexPdf2Image_JpegImageOptions TVorlexPdf2Image_JpegImageOptions; /**< JPEG. */
/** How a page maps to pixels: resolution or size. */
typedef struct TVorlexPdf2Image_ImageSectionMapping TVorlexPdf2Image_ImageSectionMapping;
/* Each also usable as a TVorlexPdf2Image_ImageSectionMapping. */
/** Pages drawn at fax resolution and width. */
typedef struct TVorlexPdf2Image_RenderPageAsFax TVorlexPdf2Image_RenderPageAsFax;
/** Pages drawn at a resolution. */
typedef struct TVorlexPdf2Image_RenderPageAtResolution TVorlexPdf2Image_RenderPageAtResolution;
/** Pages drawn as large as fits a size in pixels. */
typedef struct TVorlexPdf2Image_RenderPageToMaxImageSize TVorlexPdf2Image_RenderPageToMaxImageSize;
/** The converter of pages into image files. */
typedef struct TVorlexPdf2Image_Converter TVorlexPdf2Image_Converter;
/** A rendering profile: content options, image options and a mapping. */
typedef struct TVorlexPdf2ImageProfiles_Profile TVorlexPdf2ImageProfiles_Profile;
/* Each also usable as a TVorlexPdf2ImageProfiles_Profile. */
/** The Fax profile: bitonal TIFF at fax resolution. */
typedef struct TVorlexPdf2ImageProfiles_Fax TVorlexPdf2ImageProfiles_Fax;
/** The Archive profile: TIFF at 300 DPI in the page's colours. */
typedef struct TVorlexPdf2ImageProfiles_Archive TVorlexPdf2ImageProfiles_Archive;
/** The Viewing profile: PNG (or JPEG) at 150 DPI. */
typedef struct TVorlexPdf2ImageProfiles_Viewing TVorlexPdf2ImageProfiles_Viewing;

/** Which annotations are drawn. */
typedef int TVorlexPdf2Image_AnnotationOptions;
/** The values of TVorlexPdf2Image_AnnotationOptions. */
enum {
    eVorlexPdf2Image_AnnotationOptions_ShowAnnotations = 1,
    eVorlexPdf2Image_AnnotationOptions_ShowAnnotationsAndPopups = 2
};
/** The background of the image. */
typedef int TVorlexPdf2Image_BackgroundType;
/** The values of TVorlexPdf2Image_BackgroundType. */
enum {
    eVorlexPdf2Image_BackgroundType_White = 1,
    eVorlexPdf2Image_BackgroundType_Transparent = 2
};
/** The colour space of the image. */
typedef int TVorlexPdf2Image_ColorSpace;
/** The values of TVorlexPdf2Image_ColorSpace. */
enum {
    eVorlexPdf2Image_ColorSpace_Rgb = 1,
    eVorlexPdf2Image_ColorSpace_Gray = 2,
    eVorlexPdf2Image_ColorSpace_Cmyk = 3
};
/** The colour space of a PNG image. */
typedef int TVorlexPdf2Image_PngColorSpace;
/** The values of TVorlexPdf2Image_PngColorSpace. */
enum {
    eVorlexPdf2Image_PngColorSpace_Rgb = 1,
    eVorlexPdf2Image_PngColorSpace_Gray = 2
};
/** The vertical resolution of a fax: standard 98 DPI or high 196 DPI. */
typedef int TVorlexPdf2Image_FaxVerticalResolution;
/** The values of TVorlexPdf2Image_FaxVerticalResolution. */
enum {
    eVorlexPdf2Image_FaxVerticalResolution_Standard = 1,
    eVorlexPdf2Image_FaxVerticalResolution_High = 2
};
/** The compression of a fax: CCITT group 3 or group 4. Group 3 is one-dimensional, written
 * as TIFF compression 2 (modified Huffman, "CCITT RLE"), not as T.4 (compression 3); group
 * 4 is TIFF compression 4. libtiff's tools read both. */
typedef int TVorlexPdf2Image_TiffBitonalCompressionType;
/** The values of TVorlexPdf2Image_TiffBitonalCompressionType. */
enum {
    eVorlexPdf2Image_TiffBitonalCompressionType_G3 = 1,
    eVorlexPdf2Image_TiffBitonalCompressionType_G4 = 2
};
/** What VorlexPdf2Image_ImageOptions_GetType() answers. */
typedef int TVorlexPdf2Image_ImageOptionsType;
/** The values of TVorlexPdf2Image_ImageOptionsType. */
enum {
    eVorlexPdf2Image_ImageOptionsType_FaxImageOptions = 1,
    eVorlexPdf2Image_ImageOptionsType_TiffJpegImageOptions = 2,
    eVorlexPdf2Image_ImageOptionsType_TiffLzwImageOptions = 3,
    eVorlexPdf2Image_ImageOptionsType_TiffFlateImageOptions = 4,
    eVorlexPdf2Image_ImageOptionsType_PngImageOptions = 5,
    eVorlexPdf2Image_ImageOptionsType_JpegImageOptions = 6
};
/** What VorlexPdf2Image_ImageSectionMapping_GetType() answers. */
typedef int TVorlexPdf2Image_ImageSectionMappingType;
/** The values of TVorlexPdf2Image_ImageSectionMappingType. */
enum {
    eVorlexPdf2Image_ImageSectionMappingType_RenderPageAsFax = 1,
    eVorlexPdf2Image_ImageSectionMappingType_RenderPageAtResolution = 2,
    eVorlexPdf2Image_ImageSectionMappingType_RenderPageToMaxImageSize = 3
};
/** What VorlexPdf2ImageProfiles_Profile_GetType() answers. */
typedef int TVorlexPdf2ImageProfiles_ProfileType;
/** The values of TVorlexPdf2ImageProfiles_ProfileType. */
enum {
    eVorlexPdf2ImageProfiles_ProfileType_Fax = 1,
    eVorlexPdf2ImageProfiles_ProfileType_Archive = 2,
    eVorlexPdf2ImageProfiles_ProfileType_Viewing = 3
};

/* Content options exist only inside profiles. GetRenderText answers true on failure. */
/** Returns which annotations are drawn (default: annotations, not their pop-ups). */
VORLEX_API TVorlexPdf2Image_AnnotationOptions VorlexPdf2Image_ContentOptions_GetAnnotations(
    TVorlexPdf2Image_ContentOptions* pContentOptions);
/** Sets which annotations are drawn. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_ContentOptions_SetAnnotations(TVorlexPdf2Image_ContentOptions* pContentOptions,
                                                             TVorlexPdf2Image_AnnotationOptions iAnnotations);
/** Returns 1 when text is drawn (the default), also on failure. */
VORLEX_API int VorlexPdf2Image_ContentOptions_GetRenderText(TVorlexPdf2Image_ContentOptions* pContentOptions);
/** Sets whether text is drawn (1) or left out (0). Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_ContentOptions_SetRenderText(TVorlexPdf2Image_ContentOptions* pContentOptions,
                                                            int bRenderText);

/** Returns the kind of the image options, 0 for an invalid handle. */
VORLEX_API TVorlexPdf2Image_ImageOptionsType VorlexPdf2Image_ImageOptions_GetType(
    TVorlexPdf2Image_ImageOptions* pImageOptions);

/** Fax image options exist only inside fax profiles. Returns the vertical resolution (default standard). */
VORLEX_API TVorlexPdf2Image_FaxVerticalResolution VorlexPdf2Image_FaxImageOptions_GetVerticalResolution(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions);
/** Sets the vertical resolution. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions, TVorlexPdf2Image_FaxVerticalResolution iVerticalResolution);
/** Returns the compression (default group 3). */
VORLEX_API TVorlexPdf2Image_TiffBitonalCompressionType VorlexPdf2Image_FaxImageOptions_GetCompression(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions);
/** Sets the compression. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_FaxImageOptions_SetCompression(TVorlexPdf2Image_FaxImageOptions* pImageOptions,
                                                              TVorlexPdf2Image_TiffBitonalCompressionType iCompression);

/* Optional colour spaces: Get answers false without an error when none is set (a stored 0
 * counts as none); Set with NULL clears it. JPEG quality 1 to 100. */
/** New TIFF JPEG image options: quality 85, RGB. The pages are written as old-style JPEG
 * (TIFF compression 6): tiffinfo and ImageMagick read it; tiffcp copies gray pages only,
 * to another compression; tiff2pdf refuses it. */
VORLEX_API TVorlexPdf2Image_TiffJpegImageOptions* VorlexPdf2Image_TiffJpegImageOptions_New(void);
/** Returns the JPEG quality, 1 to 100; -1 for an invalid handle. */
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_GetJpegQuality(
    TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions);
/** Sets the JPEG quality, 1 to 100 (else code 3). Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_SetJpegQuality(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                   int iJpegQuality);
/** Writes the colour space to *pColorSpace and returns 1; 0 with no error when none is set. */
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_GetColorSpace(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                  TVorlexPdf2Image_ColorSpace* pColorSpace);
/** Sets the colour space; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_SetColorSpace(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                  const TVorlexPdf2Image_ColorSpace* pColorSpace);

/** New TIFF LZW image options: white background, RGB. */
VORLEX_API TVorlexPdf2Image_TiffLzwImageOptions* VorlexPdf2Image_TiffLzwImageOptions_New(void);
/** Returns the background: white or transparent. */
VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_TiffLzwImageOptions_GetBackground(
    TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions);
/** Sets the background. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_SetBackground(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 TVorlexPdf2Image_BackgroundType iBackground);
/** Writes the colour space to *pColorSpace and returns 1; 0 with no error when none is set. */
VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_GetColorSpace(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 TVorlexPdf2Image_ColorSpace* pColorSpace);
/** Sets the colour space; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 const TVorlexPdf2Image_ColorSpace* pColorSpace);

/** New TIFF Flate image options: white background, RGB. */
VORLEX_API TVorlexPdf2Image_TiffFlateImageOptions* VorlexPdf2Image_TiffFlateImageOptions_New(void);
/** Returns the background: white or transparent. */
VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_TiffFlateImageOptions_GetBackground(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions);
/** Sets the background. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_SetBackground(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, TVorlexPdf2Image_BackgroundType iBackground);
/** Writes the colour space to *pColorSpace and returns 1; 0 with no error when none is set. */
VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_GetColorSpace(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, TVorlexPdf2Image_ColorSpace* pColorSpace);
/** Sets the colour space; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, const TVorlexPdf2Image_ColorSpace* pColorSpace);

/** New PNG image options: white background, RGB. */
VORLEX_API TVorlexPdf2Image_PngImageOptions* VorlexPdf2Image_PngImageOptions_New(void);
/** Returns the background: white or transparent. */
VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_PngImageOptions_GetBackground(
    TVorlexPdf2Image_PngImageOptions* pImageOptions);
/** Sets the background. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_PngImageOptions_SetBackground(TVorlexPdf2Image_PngImageOptions* pImageOptions,
                                                             TVorlexPdf2Image_BackgroundType iBackground);
/** Returns the colour space: RGB or gray. */
VORLEX_API TVorlexPdf2Image_PngColorSpace VorlexPdf2Image_PngImageOptions_GetColorSpace(
    TVorlexPdf2Image_PngImageOptions* pImageOptions);
/** Sets the colour space. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_PngImageOptions_SetColorSpace(TVorlexPdf2Image_PngImageOptions* pImageOptions,
                                                             TVorlexPdf2Image_PngColorSpace iColorSpace);

/** New JPEG image options: quality 85, RGB. */
VORLEX_API TVorlexPdf2Image_JpegImageOptions* VorlexPdf2Image_JpegImageOptions_New(void);
/** Returns the JPEG quality, 1 to 100; -1 for an invalid handle. */
VORLEX_API int VorlexPdf2Image_JpegImageOptions_GetJpegQuality(TVorlexPdf2Image_JpegImageOptions* pImageOptions);
/** Sets the JPEG quality, 1 to 100 (else code 3). Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_JpegImageOptions_SetJpegQuality(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                               int iJpegQuality);
/** Writes the colour space to *pColorSpace and returns 1; 0 with no error when none is set. */
VORLEX_API int VorlexPdf2Image_JpegImageOptions_GetColorSpace(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                              TVorlexPdf2Image_ColorSpace* pColorSpace);
/** Sets the colour space; NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_JpegImageOptions_SetColorSpace(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                              const TVorlexPdf2Image_ColorSpace* pColorSpace);

/* Resolutions 0.0 to 10000.0 DPI (0.0 renders at 150 DPI); sizes at least 1 pixel. */
/** Returns the kind of the mapping, 0 for an invalid handle. */
VORLEX_API TVorlexPdf2Image_ImageSectionMappingType VorlexPdf2Image_ImageSectionMapping_GetType(
    TVorlexPdf2Image_ImageSectionMapping* pImageSectionMapping);
/** A mapping that draws pages at the resolution, 0.0 to 10000.0 DPI (0.0 draws at 150 DPI). */
VORLEX_API TVorlexPdf2Image_RenderPageAtResolution* VorlexPdf2Image_RenderPageAtResolution_New(
    const TVorlexGeomUnits_Resolution* pResolution);
/** Writes the resolution to *pResolution. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_RenderPageAtResolution_GetResolution(
    TVorlexPdf2Image_RenderPageAtResolution* pImageSectionMapping, TVorlexGeomUnits_Resolution* pResolution);
/** Sets the resolution, 0.0 to 10000.0 DPI (0.0 draws at 150 DPI; else code 3). Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_RenderPageAtResolution_SetResolution(
    TVorlexPdf2Image_RenderPageAtResolution* pImageSectionMapping, const TVorlexGeomUnits_Resolution* pResolution);
/** A mapping that draws pages as large as fits the size in pixels, keeping their aspect. */
VORLEX_API TVorlexPdf2Image_RenderPageToMaxImageSize* VorlexPdf2Image_RenderPageToMaxImageSize_New(
    const TVorlexGeomInt_Size* pSize);
/** Writes the size to *pSize. Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_RenderPageToMaxImageSize_GetSize(
    TVorlexPdf2Image_RenderPageToMaxImageSize* pImageSectionMapping, TVorlexGeomInt_Size* pSize);
/** Sets the size, each side at least 1 pixel (else code 3). Returns 1 on success. */
VORLEX_API int VorlexPdf2Image_RenderPageToMaxImageSize_SetSize(
    TVorlexPdf2Image_RenderPageToMaxImageSize* pImageSectionMapping, const TVorlexGeomInt_Size* pSize);

/* The converter. The output stream must be readable, writable and seekable; the returned
 * image document reads it again until it is released. ConvertDocument needs a multi-page
 * (TIFF) format; ConvertPage takes page numbers from 1. */
/** A new converter. */
VORLEX_API TVorlexPdf2Image_Converter* VorlexPdf2Image_Converter_New(void);
/** Renders every page into one multi-page image file in the output stream (readable, writable and seekable; the
 * profile's image options must be a TIFF format, else code 3). Returns the image document over the output, NULL on
 * failure. */
VORLEX_API TVorlexImage_MultiPageDocument* VorlexPdf2Image_Converter_ConvertDocument(
    TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf2ImageProfiles_Profile* pProfile);
/** Renders page iPageNumber (from 1; beyond the document: code 3) into an image file in the output stream (readable,
 * writable and seekable). Returns the image document over the output, NULL on failure. */
VORLEX_API TVorlexImage_Document* VorlexPdf2Image_Converter_ConvertPage(
    TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf2ImageProfiles_Profile* pProfile, int iPageNumber);

/* Profiles. Getters of parts answer a new reference (release it). The Archive profile
 * takes TIFF JPEG, LZW and Flate options; the Viewing profile PNG and JPEG options and the
 * resolution and maximum-size mappings; the parts are shared, not copied. */
/** The profile's content options, a new reference. */
VORLEX_API TVorlexPdf2Image_ContentOptions* VorlexPdf2ImageProfiles_Profile_GetContentOptions(
    TVorlexPdf2ImageProfiles_Profile* pProfile);
/** Returns the kind of the profile, 0 for an invalid handle. */
VORLEX_API TVorlexPdf2ImageProfiles_ProfileType VorlexPdf2ImageProfiles_Profile_GetType(
    TVorlexPdf2ImageProfiles_Profile* pProfile);
/** A new Fax profile. */
VORLEX_API TVorlexPdf2ImageProfiles_Fax* VorlexPdf2ImageProfiles_Fax_New(void);
/** The profile's fax image options, a new reference. */
VORLEX_API TVorlexPdf2Image_FaxImageOptions* VorlexPdf2ImageProfiles_Fax_GetImageOptions(
    TVorlexPdf2ImageProfiles_Fax* pProfile);
/** The profile's fax mapping, a new reference. */
VORLEX_API TVorlexPdf2Image_RenderPageAsFax* VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Fax* pProfile);
/** A new Archive profile: TIFF LZW at 300 DPI. */
VORLEX_API TVorlexPdf2ImageProfiles_Archive* VorlexPdf2ImageProfiles_Archive_New(void);
/** The profile's image options, a new reference. */
VORLEX_API TVorlexPdf2Image_ImageOptions* VorlexPdf2ImageProfiles_Archive_GetImageOptions(
    TVorlexPdf2ImageProfiles_Archive* pProfile);
/** Sets the image options: TIFF JPEG, LZW or Flate (other kinds: code 3). Returns 1 on success. */
VORLEX_API int VorlexPdf2ImageProfiles_Archive_SetImageOptions(TVorlexPdf2ImageProfiles_Archive* pProfile,
                                                               TVorlexPdf2Image_ImageOptions* pImageOptions);
/** The profile's resolution mapping, a new reference. */
VORLEX_API TVorlexPdf2Image_RenderPageAtResolution* VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Archive* pProfile);
/** A new Viewing profile: PNG at 150 DPI. */
VORLEX_API TVorlexPdf2ImageProfiles_Viewing* VorlexPdf2ImageProfiles_Viewing_New(void);
/** The profile's image options, a new reference. */
VORLEX_API TVorlexPdf2Image_ImageOptions* VorlexPdf2ImageProfiles_Viewing_GetImageOptions(
    TVorlexPdf2ImageProfiles_Viewing* pProfile);
/** Sets the image options: PNG or JPEG (other kinds: code 3). Returns 1 on success. */
VORLEX_API int VorlexPdf2ImageProfiles_Viewing_SetImageOptions(TVorlexPdf2ImageProfiles_Viewing* pProfile,
                                                               TVorlexPdf2Image_ImageOptions* pImageOptions);
/** The profile's mapping, a new reference. */
VORLEX_API TVorlexPdf2Image_ImageSectionMapping* VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Viewing* pProfile);
/** Sets the mapping: a resolution or a maximum size (a fax mapping: code 3). Returns 1 on success. */
VORLEX_API int VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Viewing* pProfile, TVorlexPdf2Image_ImageSectionMapping* pImageSectionMapping);

/** @} */

/** @defgroup vorlex_extraction Text extraction
 * Text extraction: the text of a range of pages of a PDF document written into a stream as 8-bit text in the
 * process locale's encoding (set it with setlocale) with LF line ends; a character the locale cannot represent is
 * written as its compatibility form when the locale holds that (U+FB01 as "fi"), otherwise as '?'.
 *
 * Every page of the range ends with a form feed, a page without text too. In document order the text runs come as
 * the page's content shows them, a line feed before a run that starts on another line (its baseline moved across
 * the writing direction by more than half the font size, or the text turned or went back along its line) and a
 * space before one that goes on along the line after a gap. Characters lying wholly outside the page's crop box
 * are left out, one by one. A line holding right-to-left text (Hebrew, Arabic) comes in reading order, in both
 * formats; the monospace format finds lines across the direction most of a page's text runs in, so content
 * turned without /Rotate keeps its lines. Glyphs never give control characters: a code without a usable Unicode value is read through its glyph name
 * (the Adobe Glyph List, the names of TeX fonts, and the uniXXXX, uXXXX and underscore-joined forms), then through
 * the font program's own encoding and glyphs; a glyph that still has no value is left out (no replacement
 * character). Ligatures such as U+FB01 are kept as they are where the locale holds them (under a UTF-8 locale).
 * @{ */

typedef struct TVorlexExtraction_TextOptions TVorlexExtraction_TextOptions; /**< The options of text extraction. */
typedef struct TVorlexExtraction_Extractor TVorlexExtraction_Extractor; /**< The text extractor. */

/** Any other value extracts in document order. The layout of the extracted text. */
typedef int TVorlexExtraction_TextExtractionFormat;
/** The values of TVorlexExtraction_TextExtractionFormat. */
enum {
    eVorlexExtraction_TextExtractionFormat_DocumentOrder = 1, /**< the text in the order the page draws it */
    /** the page's layout in lines of fixed-width characters */
    eVorlexExtraction_TextExtractionFormat_Monospace = 2
};

/** Defaults: format DocumentOrder, advance width 7.2, no line height, word separation factor 0.3. Lengths are in
 * page units; setters refuse negative values, and a NULL pointer unsets an optional value. */
VORLEX_API TVorlexExtraction_TextOptions* VorlexExtraction_TextOptions_New(void);
/** Returns the layout of the extracted text. */
VORLEX_API TVorlexExtraction_TextExtractionFormat VorlexExtraction_TextOptions_GetExtractionFormat(
    TVorlexExtraction_TextOptions* pOptions);
/** Sets the layout of the extracted text. Returns 1 on success. */
VORLEX_API int VorlexExtraction_TextOptions_SetExtractionFormat(TVorlexExtraction_TextOptions* pOptions,
                                                                TVorlexExtraction_TextExtractionFormat iFormat);
/** Writes the width of one character of the monospace layout (in page units) to *pWidth and returns 1; 0 with no
 * error when unset. */
VORLEX_API int VorlexExtraction_TextOptions_GetAdvanceWidth(TVorlexExtraction_TextOptions* pOptions, double* pWidth);
/** Sets the width of one monospace character; NULL unsets it. Returns 1 on success. */
VORLEX_API int VorlexExtraction_TextOptions_SetAdvanceWidth(TVorlexExtraction_TextOptions* pOptions,
                                                            const double* pWidth);
/** Writes the height of one line of the monospace layout to *pHeight and returns 1; 0 with no error when unset. */
VORLEX_API int VorlexExtraction_TextOptions_GetLineHeight(TVorlexExtraction_TextOptions* pOptions, double* pHeight);
/** Sets the height of one monospace line; NULL unsets it. Returns 1 on success. */
VORLEX_API int VorlexExtraction_TextOptions_SetLineHeight(TVorlexExtraction_TextOptions* pOptions,
                                                          const double* pHeight);
/** Returns the factor of the font size above which a gap between characters counts as a space; -1.0 for an invalid
 * handle. */
VORLEX_API double VorlexExtraction_TextOptions_GetWordSeparationFactor(TVorlexExtraction_TextOptions* pOptions);
/** Sets the word separation factor (not negative). Returns 1 on success. */
VORLEX_API int VorlexExtraction_TextOptions_SetWordSeparationFactor(TVorlexExtraction_TextOptions* pOptions,
                                                                    double dFactor);

/** A new extractor. */
VORLEX_API TVorlexExtraction_Extractor* VorlexExtraction_Extractor_New(void);
/** The stream must be readable, writable and seekable; options may be NULL (defaults). Page numbers count from 1;
 * NULL means the first or the last page, and a last page beyond the document is the document's last. A failed write
 * into the stream fails with eVorlex_Error_IO. A document opened without the owner password whose permissions do not
 * allow copying its text fails with eVorlex_Error_Permission. Returns 1 on success. */
VORLEX_API int VorlexExtraction_Extractor_ExtractText(TVorlexExtraction_Extractor* pExtractor,
                                                      TVorlexPdf_Document* pDocument,
                                                      const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                      TVorlexExtraction_TextOptions* pOptions,
                                                      const int* piFirstPage, const int* piLastPage);
/** As VorlexExtraction_Extractor_ExtractText, but the text is written as UTF-8 (without a byte-order mark)
 * whatever the process locale: every character, also under the "C" locale or with LANG unset. */
VORLEX_API int VorlexExtraction_Extractor_ExtractTextUtf8(TVorlexExtraction_Extractor* pExtractor,
                                                          TVorlexPdf_Document* pDocument,
                                                          const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                          TVorlexExtraction_TextOptions* pOptions,
                                                          const int* piFirstPage, const int* piLastPage);

/** @} */

/** @defgroup vorlex_obfuscation Obfuscation
 * Obfuscation of documents meant as electronic bills: text stays visible but extracts as private-use characters;
 * URI links, embedded files and signature appearances go as the profile says.
 * @{ */
typedef struct TVorlexObfuscation_Processor TVorlexObfuscation_Processor; /**< The obfuscation processor. */
/** An obfuscation profile. */
typedef struct TVorlexObfuscationProfiles_Profile TVorlexObfuscationProfiles_Profile;
/* Also usable as a TVorlexObfuscationProfiles_Profile. */
/** The EBill profile, for electronic bills. */
typedef struct TVorlexObfuscationProfiles_EBill TVorlexObfuscationProfiles_EBill;

/** What VorlexObfuscationProfiles_Profile_GetType() answers. */
typedef int TVorlexObfuscationProfiles_ProfileType;
/** The values of TVorlexObfuscationProfiles_ProfileType. */
enum {
    eVorlexObfuscationProfiles_ProfileType_EBill = 1
};

/** A new processor. */
VORLEX_API TVorlexObfuscation_Processor* VorlexObfuscation_Processor_New(void);
/** The output stream must be readable, writable and seekable; the options (may be NULL) give the encryption of the
 * output. A new handle over the written output, opened with the output's user password; the input handle stays as
 * it is. The input must be a PDF/A document (else code 18). A document opened without the owner password needs the
 * permission to modify its contents (else eVorlex_Error_Permission) and keeps its encryption when the options give
 * none. Returns NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexObfuscation_Processor_ProcessDocument(
    TVorlexObfuscation_Processor* pProcessor, TVorlexPdf_Document* pDocument,
    const TVorlexSys_StreamDescriptor* pStreamDesc, TVorlexObfuscationProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutputOptions);

/** Returns the kind of the profile, 0 for an invalid handle. */
VORLEX_API TVorlexObfuscationProfiles_ProfileType VorlexObfuscationProfiles_Profile_GetType(
    TVorlexObfuscationProfiles_Profile* pProfile);

/** All four switches are off in a new profile. */
VORLEX_API TVorlexObfuscationProfiles_EBill* VorlexObfuscationProfiles_EBill_New(void);
/** Returns whether URI links are removed (their annotations stay) (1) or not (0). */
VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveUriLinks(TVorlexObfuscationProfiles_EBill* pProfile);
/** Sets whether URI links are removed (their annotations stay). Returns 1 on success. */
VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                 int bRemoveUriLinks);
/** Returns whether text is made unextractable: drawn as before, extracting as private-use characters (1) or not (0). */
VORLEX_API int VorlexObfuscationProfiles_EBill_GetObfuscateText(TVorlexObfuscationProfiles_EBill* pProfile);
/** Sets whether text is made unextractable: drawn as before, extracting as private-use characters. Returns 1 on
 * success. Needs a PDF/A input (processing fails with code 18 otherwise). The output also loses the input's other
 * texts: ActualText and E entries (Alt stays), structure element titles, annotation Contents, markup annotation RC,
 * T and Subj, outline titles (emptied), Info entries but the dates and Trapped, XMP properties but the PDF/A and
 * PDF/UA identification and the xmp dates; form field text values and default values, rich values, options,
 * tooltips and mapping names (fields keep their appearances and are renamed f1, f2, ...), button captions,
 * NeedAppearances and XFA data; page-label prefixes; layer names (emptied), layer-order labels and configuration
 * names; every JavaScript; article thread information. */
VORLEX_API int VorlexObfuscationProfiles_EBill_SetObfuscateText(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                int bObfuscateText);
/** Returns whether embedded files and file attachments are removed (1) or not (0). */
VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveEmbeddedFiles(TVorlexObfuscationProfiles_EBill* pProfile);
/** Sets whether embedded files and file attachments are removed. Returns 1 on success. */
VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                      int bRemoveEmbeddedFiles);
/** Returns whether the appearances of signatures are removed (1) or not (0). */
VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveSignatureAppearances(
    TVorlexObfuscationProfiles_EBill* pProfile);
/** Sets whether the appearances of signatures are removed. Returns 1 on success. */
VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(
    TVorlexObfuscationProfiles_EBill* pProfile, int bRemoveSignatureAppearances);

/** @} */

/** @defgroup vorlex_assembly Document assembly
 * Document assembly: a new PDF made of page ranges of opened documents.
 * @{ */

/** How the pages of an input are copied. */
typedef struct TVorlexDocumentAssembly_PageCopyOptions TVorlexDocumentAssembly_PageCopyOptions;
/** Which document-level parts of an input are copied. */
typedef struct TVorlexDocumentAssembly_DocumentCopyOptions TVorlexDocumentAssembly_DocumentCopyOptions;
/** The assembler of a new document from page ranges. */
typedef struct TVorlexDocumentAssembly_DocumentAssembler TVorlexDocumentAssembly_DocumentAssembler;

/** How links, form fields, unsigned signatures and annotations are copied. */
typedef int TVorlexDocumentAssembly_CopyMode;
/** The values of TVorlexDocumentAssembly_CopyMode. */
enum {
    eVorlexDocumentAssembly_CopyMode_Copy = 1, /**< copied as they are */
    eVorlexDocumentAssembly_CopyMode_Flatten = 2, /**< drawn into the page content */
    eVorlexDocumentAssembly_CopyMode_Remove = 3 /**< left out */
};

/** How signed signature fields are copied (their signatures cannot be). */
typedef int TVorlexDocumentAssembly_SignedSignatureMode;
/** The values of TVorlexDocumentAssembly_SignedSignatureMode. */
enum {
    eVorlexDocumentAssembly_SignedSignatureMode_Flatten = 1,
    eVorlexDocumentAssembly_SignedSignatureMode_Remove = 2
};

/** What happens to a field whose name the output already uses. */
typedef int TVorlexDocumentAssembly_FieldNameConflict;
/** The values of TVorlexDocumentAssembly_FieldNameConflict. */
enum {
    eVorlexDocumentAssembly_FieldNameConflict_Merge = 1, /**< the fields become one */
    eVorlexDocumentAssembly_FieldNameConflict_Rename = 2 /**< the new field gets a new name */
};

/** How named destinations are copied. */
typedef int TVorlexDocumentAssembly_DestinationMode;
/** The values of TVorlexDocumentAssembly_DestinationMode. */
enum {
    eVorlexDocumentAssembly_DestinationMode_Copy = 1, /**< as named destinations */
    eVorlexDocumentAssembly_DestinationMode_Resolve = 2 /**< replaced by the destinations they name */
};

/** Added clockwise to the rotation of every copied page. */
typedef int TVorlexDocumentAssembly_Rotation;
/** The values of TVorlexDocumentAssembly_Rotation. */
enum {
    eVorlexDocumentAssembly_Rotation_None = 0,
    eVorlexDocumentAssembly_Rotation_Clockwise90 = 1,
    eVorlexDocumentAssembly_Rotation_Clockwise180 = 2,
    eVorlexDocumentAssembly_Rotation_Clockwise270 = 3
};

/** Page copy options: outline items, associated files, logical structure and resource optimisation on; signed
 * signatures removed; everything else copied; fields of the same name merged; no rotation. */
VORLEX_API TVorlexDocumentAssembly_PageCopyOptions* VorlexDocumentAssembly_PageCopyOptions_New(void);
/** Returns how links are copied (TVorlexDocumentAssembly_CopyMode); 0 for an invalid handle. */
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetLinks(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets how links are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetLinks(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                               TVorlexDocumentAssembly_CopyMode iMode);
/** Returns how form fields are copied (TVorlexDocumentAssembly_CopyMode); 0 for an invalid handle. */
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetFormFields(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets how form fields are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetFormFields(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                                    TVorlexDocumentAssembly_CopyMode iMode);
/** Returns how signed signature fields are copied (TVorlexDocumentAssembly_SignedSignatureMode); 0 for an invalid
 * handle. */
VORLEX_API TVorlexDocumentAssembly_SignedSignatureMode VorlexDocumentAssembly_PageCopyOptions_GetSignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets how signed signature fields are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetSignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_SignedSignatureMode iMode);
/** Returns how unsigned signature fields are copied (TVorlexDocumentAssembly_CopyMode); 0 for an invalid handle. */
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetUnsignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets how unsigned signature fields are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetUnsignedSignatures(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_CopyMode iMode);
/** Returns how other annotations are copied (TVorlexDocumentAssembly_CopyMode); 0 for an invalid handle. */
VORLEX_API TVorlexDocumentAssembly_CopyMode VorlexDocumentAssembly_PageCopyOptions_GetAnnotations(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets how other annotations are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetAnnotations(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                                     TVorlexDocumentAssembly_CopyMode iMode);
/** Returns 1 when the outline items (bookmarks) that point to the copied pages are copied. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetCopyOutlineItems(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets whether the outline items (bookmarks) that point to the copied pages are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetCopyOutlineItems(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bCopy);
/** Returns 1 when the files associated with the pages are copied. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetCopyAssociatedFiles(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets whether the files associated with the pages are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetCopyAssociatedFiles(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bCopy);
/** Returns 1 when the logical structure (tags) of the pages is copied. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetCopyLogicalStructure(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets whether the logical structure (tags) of the pages is copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetCopyLogicalStructure(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bCopy);
/** Returns what happens to a form field whose name the output uses (TVorlexDocumentAssembly_FieldNameConflict); 0
 * for an invalid handle. */
VORLEX_API TVorlexDocumentAssembly_FieldNameConflict VorlexDocumentAssembly_PageCopyOptions_GetFormFieldConflictResolution(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets what happens to a form field whose name the output uses. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetFormFieldConflictResolution(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_FieldNameConflict iResolution);
/** Returns how named destinations are copied (TVorlexDocumentAssembly_DestinationMode); 0 for an invalid handle. */
VORLEX_API TVorlexDocumentAssembly_DestinationMode VorlexDocumentAssembly_PageCopyOptions_GetNamedDestinations(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets how named destinations are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetNamedDestinations(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, TVorlexDocumentAssembly_DestinationMode iMode);
/** Returns 1 when resources used several times are stored once. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_GetOptimizeResources(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets whether resources used several times are stored once. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetOptimizeResources(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions, int bOptimize);
/** Returns the rotation added to every copied page (TVorlexDocumentAssembly_Rotation); 0 for an invalid handle. */
VORLEX_API TVorlexDocumentAssembly_Rotation VorlexDocumentAssembly_PageCopyOptions_GetPageRotation(
    TVorlexDocumentAssembly_PageCopyOptions* pOptions);
/** Sets the rotation added to every copied page. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                                                                      TVorlexDocumentAssembly_Rotation iRotation);

/** Document copy options: which document-level parts of an input are carried over; all off when new. Metadata,
 * output intent and viewer settings come from one input only. */
VORLEX_API TVorlexDocumentAssembly_DocumentCopyOptions* VorlexDocumentAssembly_DocumentCopyOptions_New(void);
/** Returns 1 when the document information and XMP metadata of the input are copied. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyMetadata(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
/** Sets whether the document information and XMP metadata of the input are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);
/** Returns 1 when the output intent of the input are copied. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyOutputIntent(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
/** Sets whether the output intent of the input are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyOutputIntent(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);
/** Returns 1 when the viewer settings (page layout and mode, viewer preferences) of the input are copied. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyViewerSettings(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
/** Sets whether the viewer settings (page layout and mode, viewer preferences) of the input are copied. Returns 1 on
 * success. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyViewerSettings(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);
/** Returns 1 when the embedded files of the input are copied. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_GetCopyEmbeddedFiles(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions);
/** Sets whether the embedded files of the input are copied. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_SetCopyEmbeddedFiles(
    TVorlexDocumentAssembly_DocumentCopyOptions* pOptions, int bCopy);

/** The assembler. The output stream must be readable, writable and seekable; the assembler owns it from then on (its
 * release function is called when the last user lets go). Output options and conformance may be NULL. Pages are
 * appended in call order; a NULL first or last page means the document's first or last page, NULL options the
 * defaults. Assemble writes the output and returns it opened; an assembler closed without Assemble still writes the
 * pages appended so far (none appended: the stream stays as given). Append of a document opened without the owner
 * password needs the permission to assemble it or to modify its contents, and an output encrypted by the output
 * options (its encryption may not be removed); else eVorlex_Error_Permission. A new assembler writing into the output
 * stream; NULL on failure. */
VORLEX_API TVorlexDocumentAssembly_DocumentAssembler* VorlexDocumentAssembly_DocumentAssembler_New(
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf_OutputOptions* pOutOptions,
    const TVorlexPdf_Conformance* pConformance);
/** Appends pages pFirstPage to pLastPage (from 1; NULL: the first or last) of the document; a range outside the
 * document fails with code 3. An input whose conformance the output cannot take fails with eVorlex_Error_Conformance
 * (18), its message saying why: with a conformance given to New, an input must claim it or one the output can take
 * (a PDF/A output: a PDF/A input of the same part, PDF/A-2 or PDF/A-3 for a PDF/A-3 output, at a level not below
 * the output's; a PDF version: one of the same major version, not higher), so that an input claiming no PDF/A is
 * refused by a PDF/A output (convert it to PDF/A first); without a conformance an input of another major PDF
 * version than the pages before it is refused. A PDF/A level A output also needs copy options that copy the logical
 * structure (18). Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_DocumentAssembler_Append(TVorlexDocumentAssembly_DocumentAssembler* pAssembler,
                                                               TVorlexPdf_Document* pInDoc, const int* pFirstPage,
                                                               const int* pLastPage,
                                                               TVorlexDocumentAssembly_DocumentCopyOptions* pDocumentCopyOptions,
                                                               TVorlexDocumentAssembly_PageCopyOptions* pPageCopyOptions);
/** Writes the output and returns it opened as a new document, NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexDocumentAssembly_DocumentAssembler_Assemble(
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler);
/** Closes the assembler (writing what was appended when Assemble was not called) and gives back the handle's
 * reference. Returns 1 on success. */
VORLEX_API int VorlexDocumentAssembly_DocumentAssembler_Close(TVorlexDocumentAssembly_DocumentAssembler* pAssembler);

/** @} */

/** @defgroup vorlex_optimization Optimization
 * Optimization: a document copied into the caller's stream by a profile (Web, Print, Archive, MinimalFileSize or
 * Mrc) that owns image recompression, font and removal options. Enumeration setters store any value; values outside
 * the tables leave the engine's default. Getters of options answer the profile's own object with a new reference:
 * changes made through it change the profile.
 * @{ */

/** How images are recompressed. */
typedef struct TVorlexOptimization_ImageRecompressionOptions TVorlexOptimization_ImageRecompressionOptions;
/** How fonts are merged and removed. */
typedef struct TVorlexOptimization_FontOptions TVorlexOptimization_FontOptions;
/** What is removed or flattened. */
typedef struct TVorlexOptimization_RemovalOptions TVorlexOptimization_RemovalOptions;
typedef struct TVorlexOptimization_Optimizer TVorlexOptimization_Optimizer; /**< The optimizer. */
/** An optimization profile. */
typedef struct TVorlexOptimizationProfiles_Profile TVorlexOptimizationProfiles_Profile;
/* Each also usable as a TVorlexOptimizationProfiles_Profile. */
/** The Web profile: images resampled for the screen, a small file. */
typedef struct TVorlexOptimizationProfiles_Web TVorlexOptimizationProfiles_Web;
/** The Print profile: images kept at print resolution. */
typedef struct TVorlexOptimizationProfiles_Print TVorlexOptimizationProfiles_Print;
/** The Archive profile: nothing removed that archives keep (a PDF/A input's conformance is kept), images neither
 * resampled nor converted to other colours, no image larger than it was. Not lossless at its default compression
 * quality of 0.9: a continuous-tone image (photograph, scan, colour or gray drawing) becomes irreversible JPEG 2000
 * at quality 83 of 100 where that is smaller; bitonal and palette images stay lossless, and only an image whose
 * every pixel is gray may become gray. A compression quality of 1.0 makes the JPEG 2000 reversible, and the profile
 * lossless (the algorithm selections Balanced and Speed allow JPEG as well, which is never lossless). */
typedef struct TVorlexOptimizationProfiles_Archive TVorlexOptimizationProfiles_Archive;
/** The MinimalFileSize profile: the smallest file, quality second. */
typedef struct TVorlexOptimizationProfiles_MinimalFileSize TVorlexOptimizationProfiles_MinimalFileSize;
/** The Mrc profile: scanned pages split into layers (mixed raster content). */
typedef struct TVorlexOptimizationProfiles_Mrc TVorlexOptimizationProfiles_Mrc;

/** How the compression of an image is chosen. */
typedef int TVorlexOptimization_CompressionAlgorithmSelection;
/** The values of TVorlexOptimization_CompressionAlgorithmSelection. */
enum {
    eVorlexOptimization_CompressionAlgorithmSelection_PreserveQuality = 1,
    eVorlexOptimization_CompressionAlgorithmSelection_Balanced = 2,
    eVorlexOptimization_CompressionAlgorithmSelection_Speed = 3
};
/** Whether annotations, form fields and links are copied or flattened. */
typedef int TVorlexOptimization_ConversionStrategy;
/** The values of TVorlexOptimization_ConversionStrategy. */
enum {
    eVorlexOptimization_ConversionStrategy_Copy = 1,
    eVorlexOptimization_ConversionStrategy_Flatten = 2
};
/** Whether signature appearances are flattened or removed. */
typedef int TVorlexOptimization_RemovalStrategy;
/** The values of TVorlexOptimization_RemovalStrategy. */
enum {
    eVorlexOptimization_RemovalStrategy_Flatten = 2,
    eVorlexOptimization_RemovalStrategy_Remove = 3
};
/** What VorlexOptimizationProfiles_Profile_GetType() answers. */
typedef int TVorlexOptimizationProfiles_ProfileType;
/** The values of TVorlexOptimizationProfiles_ProfileType. */
enum {
    eVorlexOptimizationProfiles_ProfileType_Web = 1,
    eVorlexOptimizationProfiles_ProfileType_Print = 2,
    eVorlexOptimizationProfiles_ProfileType_Archive = 3,
    eVorlexOptimizationProfiles_ProfileType_MinimalFileSize = 4,
    eVorlexOptimizationProfiles_ProfileType_Mrc = 5
};

/* GetAlgorithmSelection answers 0 and GetCompressionQuality -1 on failure; quality 0.0 to 1.0. */
/** Returns how the compression of an image is chosen; 0 on failure. */
VORLEX_API TVorlexOptimization_CompressionAlgorithmSelection
VorlexOptimization_ImageRecompressionOptions_GetAlgorithmSelection(
    TVorlexOptimization_ImageRecompressionOptions* pOptions);
/** Sets how the compression of an image is chosen. Returns 1 on success. */
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(
    TVorlexOptimization_ImageRecompressionOptions* pOptions,
    TVorlexOptimization_CompressionAlgorithmSelection iAlgorithmSelection);
/** Returns the quality of lossy compression, 0.0 to 1.0; -1 on failure. */
VORLEX_API double VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(
    TVorlexOptimization_ImageRecompressionOptions* pOptions);
/** Sets the quality of lossy compression, 0.0 to 1.0 (else code 3). Returns 1 on success. */
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(
    TVorlexOptimization_ImageRecompressionOptions* pOptions, double dCompressionQuality);
/** Returns 1 when images whose colours allow it are stored with fewer colours (gray, bitonal). */
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_GetReduceColorComplexity(
    TVorlexOptimization_ImageRecompressionOptions* pOptions);
/** Sets whether colour complexity is reduced. Returns 1 on success. */
VORLEX_API int VorlexOptimization_ImageRecompressionOptions_SetReduceColorComplexity(
    TVorlexOptimization_ImageRecompressionOptions* pOptions, int bReduceColorComplexity);

/** Returns 1 when subsets of the same font are merged into one. */
VORLEX_API int VorlexOptimization_FontOptions_GetMerge(TVorlexOptimization_FontOptions* pOptions);
/** Sets whether font subsets are merged. Returns 1 on success. */
VORLEX_API int VorlexOptimization_FontOptions_SetMerge(TVorlexOptimization_FontOptions* pOptions, int bMerge);
/** Returns 1 when embedded standard 14 fonts are removed (viewers have them). */
VORLEX_API int VorlexOptimization_FontOptions_GetRemoveStandardFonts(TVorlexOptimization_FontOptions* pOptions);
/** Sets whether embedded standard fonts are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_FontOptions_SetRemoveStandardFonts(TVorlexOptimization_FontOptions* pOptions,
                                                                     int bRemoveStandardFonts);

/** Returns 1 when alternate images are removed. */
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveAlternateImages(TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether alternate images are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveAlternateImages(TVorlexOptimization_RemovalOptions* pOptions,
                                                                          int bRemove);
/** Returns 1 when article threads are removed. */
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveArticleThreads(TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether article threads are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveArticleThreads(TVorlexOptimization_RemovalOptions* pOptions,
                                                                         int bRemove);
/** Returns 1 when XMP metadata are removed. */
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveMetadata(TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether XMP metadata are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveMetadata(TVorlexOptimization_RemovalOptions* pOptions,
                                                                   int bRemove);
/** Returns 1 when output intents are removed. */
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveOutputIntents(TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether output intents are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveOutputIntents(TVorlexOptimization_RemovalOptions* pOptions,
                                                                        int bRemove);
/** Returns 1 when page-piece dictionaries (private data of applications) are removed. */
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemovePieceInfo(TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether page-piece dictionaries (private data of applications) are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemovePieceInfo(TVorlexOptimization_RemovalOptions* pOptions,
                                                                    int bRemove);
/** Returns 1 when the logical structure (tags) are removed. */
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveStructureTree(TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether the logical structure (tags) are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveStructureTree(TVorlexOptimization_RemovalOptions* pOptions,
                                                                        int bRemove);
/** Returns 1 when page thumbnails are removed. */
VORLEX_API int VorlexOptimization_RemovalOptions_GetRemoveThumbnails(TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether page thumbnails are removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveThumbnails(TVorlexOptimization_RemovalOptions* pOptions,
                                                                     int bRemove);
/** Returns whether signature appearances are flattened or removed. */
VORLEX_API TVorlexOptimization_RemovalStrategy VorlexOptimization_RemovalOptions_GetRemoveSignatureAppearances(
    TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether signature appearances are flattened or removed. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetRemoveSignatureAppearances(
    TVorlexOptimization_RemovalOptions* pOptions, TVorlexOptimization_RemovalStrategy iStrategy);
/** Returns whether annotations are copied or flattened. */
VORLEX_API TVorlexOptimization_ConversionStrategy VorlexOptimization_RemovalOptions_GetAnnotations(
    TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether annotations are copied or flattened. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetAnnotations(TVorlexOptimization_RemovalOptions* pOptions,
                                                                TVorlexOptimization_ConversionStrategy iStrategy);
/** Returns whether form fields are copied or flattened. */
VORLEX_API TVorlexOptimization_ConversionStrategy VorlexOptimization_RemovalOptions_GetFormFields(
    TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether form fields are copied or flattened. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetFormFields(TVorlexOptimization_RemovalOptions* pOptions,
                                                               TVorlexOptimization_ConversionStrategy iStrategy);
/** Returns whether links are copied or flattened. */
VORLEX_API TVorlexOptimization_ConversionStrategy VorlexOptimization_RemovalOptions_GetLinks(
    TVorlexOptimization_RemovalOptions* pOptions);
/** Sets whether links are copied or flattened. Returns 1 on success. */
VORLEX_API int VorlexOptimization_RemovalOptions_SetLinks(TVorlexOptimization_RemovalOptions* pOptions,
                                                          TVorlexOptimization_ConversionStrategy iStrategy);

/** The profile's image recompression options, a new reference. */
VORLEX_API TVorlexOptimization_ImageRecompressionOptions*
VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(TVorlexOptimizationProfiles_Profile* pProfile);
/** The profile's font options, a new reference. */
VORLEX_API TVorlexOptimization_FontOptions* VorlexOptimizationProfiles_Profile_GetFontOptions(
    TVorlexOptimizationProfiles_Profile* pProfile);
/** The profile's removal options, a new reference. */
VORLEX_API TVorlexOptimization_RemovalOptions* VorlexOptimizationProfiles_Profile_GetRemovalOptions(
    TVorlexOptimizationProfiles_Profile* pProfile);
/** Returns 1 when the document information and metadata are copied. */
VORLEX_API int VorlexOptimizationProfiles_Profile_GetCopyMetadata(TVorlexOptimizationProfiles_Profile* pProfile);
/** Sets whether metadata is copied. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_Profile_SetCopyMetadata(TVorlexOptimizationProfiles_Profile* pProfile,
                                                                  int bCopyMetadata);
/** Returns the kind of the profile, 0 on failure. */
VORLEX_API TVorlexOptimizationProfiles_ProfileType VorlexOptimizationProfiles_Profile_GetType(
    TVorlexOptimizationProfiles_Profile* pProfile);

/* Resolutions 1 to 10000 DPI. An optional resolution reads false with no error when it is
 * not set (-1) and is unset by a NULL pointer. GetThresholdDPI answers the threshold set,
 * else -1 without resampling, else 1.4 times the resolution; 0 on failure. */
/** A new Web profile. */
VORLEX_API TVorlexOptimizationProfiles_Web* VorlexOptimizationProfiles_Web_New(void);
/** Writes the resolution images are resampled to into *pResolutionDPI and returns 1; 0 with no error when none is
 * set (images keep theirs). */
VORLEX_API int VorlexOptimizationProfiles_Web_GetResolutionDPI(TVorlexOptimizationProfiles_Web* pProfile,
                                                               double* pResolutionDPI);
/** Sets the resolution images are resampled to, 1 to 10000 DPI; NULL unsets it. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_Web_SetResolutionDPI(TVorlexOptimizationProfiles_Web* pProfile,
                                                               const double* pResolutionDPI);
/** Returns the resolution above which images are resampled: the threshold set, else -1 without resampling, else 1.4
 * times the resolution; 0 on failure. */
VORLEX_API double VorlexOptimizationProfiles_Web_GetThresholdDPI(TVorlexOptimizationProfiles_Web* pProfile);
/** Sets the resolution above which images are resampled. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_Web_SetThresholdDPI(TVorlexOptimizationProfiles_Web* pProfile,
                                                              double dThresholdDPI);
/** A new Print profile. */
VORLEX_API TVorlexOptimizationProfiles_Print* VorlexOptimizationProfiles_Print_New(void);
/** A new Archive profile. */
VORLEX_API TVorlexOptimizationProfiles_Archive* VorlexOptimizationProfiles_Archive_New(void);
/** A new MinimalFileSize profile. */
VORLEX_API TVorlexOptimizationProfiles_MinimalFileSize* VorlexOptimizationProfiles_MinimalFileSize_New(void);
/** Writes the resolution images are resampled to into *pResolutionDPI and returns 1; 0 with no error when none is
 * set (images keep theirs). */
VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_GetResolutionDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile, double* pResolutionDPI);
/** Sets the resolution images are resampled to, 1 to 10000 DPI; NULL unsets it. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_SetResolutionDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile, const double* pResolutionDPI);
/** Returns the resolution above which images are resampled: the threshold set, else -1 without resampling, else 1.4
 * times the resolution; 0 on failure. */
VORLEX_API double VorlexOptimizationProfiles_MinimalFileSize_GetThresholdDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile);
/** Sets the resolution above which images are resampled. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_MinimalFileSize_SetThresholdDPI(
    TVorlexOptimizationProfiles_MinimalFileSize* pProfile, double dThresholdDPI);
/* The layer quality set, else 1.0 for algorithm selection 1 and 0.25 otherwise; -1 on
 * failure. */
/** A new Mrc profile. */
VORLEX_API TVorlexOptimizationProfiles_Mrc* VorlexOptimizationProfiles_Mrc_New(void);
/** Returns the compression quality of the layers: the quality set, else 1.0 for algorithm selection 1 and 0.25
 * otherwise; -1 on failure. */
VORLEX_API double VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(TVorlexOptimizationProfiles_Mrc* pProfile);
/** Sets the compression quality of the layers, 0.0 to 1.0. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                         double dQuality);
/** Writes the resolution of the layers into *pResolutionDPI and returns 1; 0 with no error when none is set. */
VORLEX_API int VorlexOptimizationProfiles_Mrc_GetLayerResolutionDPI(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                    double* pResolutionDPI);
/** Sets the resolution of the layers; NULL unsets it. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                    const double* pResolutionDPI);
/** Returns 1 when pictures on scanned pages are recognized and kept as images of their own. */
VORLEX_API int VorlexOptimizationProfiles_Mrc_GetRecognizePictures(TVorlexOptimizationProfiles_Mrc* pProfile);
/** Sets whether pictures are recognized. Returns 1 on success. */
VORLEX_API int VorlexOptimizationProfiles_Mrc_SetRecognizePictures(TVorlexOptimizationProfiles_Mrc* pProfile,
                                                                   int bRecognizePictures);

/* The optimizer. The output stream must be readable, writable and seekable; the returned
 * document reads it again until it is released. Output options may be NULL. A document
 * opened without the owner password needs the permission to modify its contents (else
 * eVorlex_Error_Permission) and keeps its encryption when the options give none. */
/** A new optimizer. */
VORLEX_API TVorlexOptimization_Optimizer* VorlexOptimization_Optimizer_New(void);
/** Copies the document into the output stream (readable, writable and seekable) by the profile; output options may
 * be NULL. Returns the output opened as a new document, NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexOptimization_Optimizer_OptimizeDocument(
    TVorlexOptimization_Optimizer* pOptimizer, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexOptimizationProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutOptions);

/** @} */

/** @defgroup vorlex_image2pdf Image to PDF
 * Image-to-PDF: every page of one image document, or of a list of them, becomes one page of a PDF (Default profile)
 * or PDF/A (Archive profile) document. The profile's image options hold an image mapping that decides each page's
 * size and margins. Lengths in points (1/72 inch).
 * @{ */

/** Margins in points. */
typedef struct TVorlexGeomUnits_Margin {
    double dLeft; /**< left */
    double dBottom; /**< bottom */
    double dRight; /**< right */
    double dTop; /**< top */
} TVorlexGeomUnits_Margin;

/** How an image is placed on its page. */
typedef struct TVorlexImage2Pdf_ImageMapping TVorlexImage2Pdf_ImageMapping;
/* Each also usable as a TVorlexImage2Pdf_ImageMapping. */
/** Each page as large as its image at the image's resolution, within a maximum page size (landscape for landscape
 * content). */
typedef struct TVorlexImage2Pdf_Auto TVorlexImage2Pdf_Auto;
/** Each image on a page of fixed size, turned when the image fits it better turned, shrunk (never enlarged) to fit
 * within the margins. */
typedef struct TVorlexImage2Pdf_ShrinkToPage TVorlexImage2Pdf_ShrinkToPage;
/** Each image on a page of fixed size, never turned, shrunk to fit within the margins (with force-fit also
 * enlarged); the mapping of new image options. */
typedef struct TVorlexImage2Pdf_ShrinkToFit TVorlexImage2Pdf_ShrinkToFit;
/** Each image on a page of fixed size, turned for an image wider than the page and than it is tall, shrunk to fit
 * within the margins. */
typedef struct TVorlexImage2Pdf_ShrinkToPortrait TVorlexImage2Pdf_ShrinkToPortrait;
/** The image options of a profile: its mapping. */
typedef struct TVorlexImage2Pdf_ImageOptions TVorlexImage2Pdf_ImageOptions;
typedef struct TVorlexImage2Pdf_Converter TVorlexImage2Pdf_Converter; /**< The converter of images into PDF. */
typedef struct TVorlexImage2PdfProfiles_Profile TVorlexImage2PdfProfiles_Profile; /**< An image-to-PDF profile. */
/* Each also usable as a TVorlexImage2PdfProfiles_Profile. */
/** The Default profile: plain PDF (PDF 1.7). */
typedef struct TVorlexImage2PdfProfiles_Default TVorlexImage2PdfProfiles_Default;
/** The Archive profile: PDF/A (PDF/A-2b). */
typedef struct TVorlexImage2PdfProfiles_Archive TVorlexImage2PdfProfiles_Archive;

/** What VorlexImage2Pdf_ImageMapping_GetType() answers. */
typedef int TVorlexImage2Pdf_ImageMappingType;
/** The values of TVorlexImage2Pdf_ImageMappingType. */
enum {
    eVorlexImage2Pdf_ImageMappingType_Auto = 1,
    eVorlexImage2Pdf_ImageMappingType_ShrinkToPage = 2,
    eVorlexImage2Pdf_ImageMappingType_ShrinkToFit = 3,
    eVorlexImage2Pdf_ImageMappingType_ShrinkToPortrait = 4
};
/** What VorlexImage2PdfProfiles_Profile_GetType() answers. */
typedef int TVorlexImage2PdfProfiles_ProfileType;
/** The values of TVorlexImage2PdfProfiles_ProfileType. */
enum {
    eVorlexImage2PdfProfiles_ProfileType_Default = 1,
    eVorlexImage2PdfProfiles_ProfileType_Archive = 2
};

/* Mappings start with an A4 page (595.2756 by 841.8898 points; for Auto the largest page)
 * and 20 mm margins. Page sides 3 to 14400 points, margins not negative; that the margins
 * leave room on the page is checked when the mapping is set into image options and again
 * when a conversion starts. */
/** Returns the kind of the mapping, 0 for an invalid handle. */
VORLEX_API TVorlexImage2Pdf_ImageMappingType VorlexImage2Pdf_ImageMapping_GetType(
    TVorlexImage2Pdf_ImageMapping* pMapping);
/** A new Auto mapping. */
VORLEX_API TVorlexImage2Pdf_Auto* VorlexImage2Pdf_Auto_New(void);
/** Writes the largest page size to *pSize. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_Auto_GetMaxPageSize(TVorlexImage2Pdf_Auto* pMapping, TVorlexGeomUnits_Size* pSize);
/** Sets the largest page size (sides 3 to 14400 points, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_Auto_SetMaxPageSize(TVorlexImage2Pdf_Auto* pMapping, const TVorlexGeomUnits_Size* pSize);
/** Writes the page margin to *pMargin. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_Auto_GetDefaultPageMargin(TVorlexImage2Pdf_Auto* pMapping,
                                                         TVorlexGeomUnits_Margin* pMargin);
/** Sets the page margin (not negative, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_Auto_SetDefaultPageMargin(TVorlexImage2Pdf_Auto* pMapping,
                                                         const TVorlexGeomUnits_Margin* pMargin);
/** A new ShrinkToPage mapping. */
VORLEX_API TVorlexImage2Pdf_ShrinkToPage* VorlexImage2Pdf_ShrinkToPage_New(void);
/** Writes the page size to *pSize. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_GetPageSize(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                        TVorlexGeomUnits_Size* pSize);
/** Sets the page size (sides 3 to 14400 points, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_SetPageSize(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                        const TVorlexGeomUnits_Size* pSize);
/** Writes the page margin to *pMargin. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_GetPageMargin(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                          TVorlexGeomUnits_Margin* pMargin);
/** Sets the page margin (not negative, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPage_SetPageMargin(TVorlexImage2Pdf_ShrinkToPage* pMapping,
                                                          const TVorlexGeomUnits_Margin* pMargin);
/** A new ShrinkToFit mapping. */
VORLEX_API TVorlexImage2Pdf_ShrinkToFit* VorlexImage2Pdf_ShrinkToFit_New(void);
/** Writes the page size to *pSize. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_GetPageSize(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                       TVorlexGeomUnits_Size* pSize);
/** Sets the page size (sides 3 to 14400 points, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_SetPageSize(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                       const TVorlexGeomUnits_Size* pSize);
/** Writes the page margin to *pMargin. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_GetPageMargin(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                         TVorlexGeomUnits_Margin* pMargin);
/** Sets the page margin (not negative, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_SetPageMargin(TVorlexImage2Pdf_ShrinkToFit* pMapping,
                                                         const TVorlexGeomUnits_Margin* pMargin);
/** Returns 1 when smaller images are enlarged to fit the page too. */
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_GetForceFit(TVorlexImage2Pdf_ShrinkToFit* pMapping);
/** Sets whether smaller images are enlarged. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToFit_SetForceFit(TVorlexImage2Pdf_ShrinkToFit* pMapping, int bForceFit);
/** A new ShrinkToPortrait mapping. */
VORLEX_API TVorlexImage2Pdf_ShrinkToPortrait* VorlexImage2Pdf_ShrinkToPortrait_New(void);
/** Writes the page size to *pSize. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_GetPageSize(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                            TVorlexGeomUnits_Size* pSize);
/** Sets the page size (sides 3 to 14400 points, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_SetPageSize(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                            const TVorlexGeomUnits_Size* pSize);
/** Writes the page margin to *pMargin. Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_GetPageMargin(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                              TVorlexGeomUnits_Margin* pMargin);
/** Sets the page margin (not negative, else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ShrinkToPortrait_SetPageMargin(TVorlexImage2Pdf_ShrinkToPortrait* pMapping,
                                                              const TVorlexGeomUnits_Margin* pMargin);

/** Image options exist only inside profiles; the mapping is shared, not copied. The mapping, a new reference. */
VORLEX_API TVorlexImage2Pdf_ImageMapping* VorlexImage2Pdf_ImageOptions_GetMapping(
    TVorlexImage2Pdf_ImageOptions* pOptions);
/** Sets the mapping (code 3 when its margins leave no room on the page). Returns 1 on success. */
VORLEX_API int VorlexImage2Pdf_ImageOptions_SetMapping(TVorlexImage2Pdf_ImageOptions* pOptions,
                                                       TVorlexImage2Pdf_ImageMapping* pMapping);

/* Profiles. Default: PDF 1.7, plain PDF conformances only; Archive: PDF/A-2b, PDF/A only.
 * At PDF/A level A the Archive profile needs one alternate text per output page (entry i
 * for page i + 1) and writes its language into the document. */
/** The profile's image options, a new reference. */
VORLEX_API TVorlexImage2Pdf_ImageOptions* VorlexImage2PdfProfiles_Profile_GetImageOptions(
    TVorlexImage2PdfProfiles_Profile* pProfile);
/** Returns the kind of the profile, 0 for an invalid handle. */
VORLEX_API TVorlexImage2PdfProfiles_ProfileType VorlexImage2PdfProfiles_Profile_GetType(
    TVorlexImage2PdfProfiles_Profile* pProfile);
/** A new Default profile. */
VORLEX_API TVorlexImage2PdfProfiles_Default* VorlexImage2PdfProfiles_Default_New(void);
/** Returns the conformance of the output (default PDF 1.7). */
VORLEX_API TVorlexPdf_Conformance VorlexImage2PdfProfiles_Default_GetConformance(
    TVorlexImage2PdfProfiles_Default* pProfile);
/** Sets the conformance of the output: a PDF version (else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2PdfProfiles_Default_SetConformance(TVorlexImage2PdfProfiles_Default* pProfile,
                                                              TVorlexPdf_Conformance iConformance);
/** A new Archive profile. */
VORLEX_API TVorlexImage2PdfProfiles_Archive* VorlexImage2PdfProfiles_Archive_New(void);
/** Returns the PDF/A conformance of the output (default PDF/A-2b). */
VORLEX_API TVorlexPdf_Conformance VorlexImage2PdfProfiles_Archive_GetConformance(
    TVorlexImage2PdfProfiles_Archive* pProfile);
/** Sets the PDF/A conformance of the output (else code 3). Returns 1 on success. */
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetConformance(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                              TVorlexPdf_Conformance iConformance);
/** The alternate texts of the pages (for level A), a new reference. */
VORLEX_API TVorlex_StringList* VorlexImage2PdfProfiles_Archive_GetAlternateText(
    TVorlexImage2PdfProfiles_Archive* pProfile);
/** Sets the alternate texts, entry i for page i + 1; NULL removes them. Returns 1 on success. */
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetAlternateText(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                                TVorlex_StringList* pAlternateText);
/** The language written into the document at level A (e.g. "en-US"). Returns the number of characters with the
 * terminator; a NULL buffer asks for it; 0 when the value is absent or the buffer is too small. @{ */
VORLEX_API size_t VorlexImage2PdfProfiles_Archive_GetLanguageA(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                               char* pBuffer, size_t nBufferSize);
VORLEX_API size_t VorlexImage2PdfProfiles_Archive_GetLanguageW(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                               TVorlex_Char16* pBuffer, size_t nBufferSize);
/** @} */
/** Sets the language of the document; NULL unsets it. Returns 1 on success. @{ */
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetLanguageA(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                            const char* szLanguage);
VORLEX_API int VorlexImage2PdfProfiles_Archive_SetLanguageW(TVorlexImage2PdfProfiles_Archive* pProfile,
                                                            const TVorlex_Char16* szLanguage);
/** @} */

/* The converter. The output stream must be readable, writable and seekable; the returned
 * document reads it again until it is released. Output options may be NULL. */
/** A new converter. */
VORLEX_API TVorlexImage2Pdf_Converter* VorlexImage2Pdf_Converter_New(void);
/** Makes a page of every page of the image document in the output stream (readable, writable and seekable); output
 * options may be NULL. Returns the output opened as a new document, NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexImage2Pdf_Converter_Convert(TVorlexImage2Pdf_Converter* pConverter,
                                                                  TVorlexImage_Document* pImage,
                                                                  const TVorlexSys_StreamDescriptor* pOutStreamDesc,
                                                                  TVorlexImage2PdfProfiles_Profile* pProfile,
                                                                  TVorlexPdf_OutputOptions* pOutOptions);
/** Makes a page of every page of every image document in the list, in order. Returns the output opened as a new
 * document, NULL on failure. */
VORLEX_API TVorlexPdf_Document* VorlexImage2Pdf_Converter_ConvertMultiple(
    TVorlexImage2Pdf_Converter* pConverter, TVorlexImage_DocumentList* pImages,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexImage2PdfProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutOptions);


/** @} */

/** @defgroup vorlex_pdfavalidation PDF/A validation
 * PDF/A validation: an opened document checked against a PDF/A conformance (every finding handed to the validator's
 * error handlers), and the analysis that prepares a conversion. Handles are released with Vorlex_Release.
 * @{ */
typedef struct TVorlexPdfAValidation_Validator TVorlexPdfAValidation_Validator; /**< The PDF/A validator. */
/** The options of a validation: the conformance to check. */
typedef struct TVorlexPdfAValidation_ValidationOptions TVorlexPdfAValidation_ValidationOptions;
/** The result of a validation. */
typedef struct TVorlexPdfAValidation_ValidationResult TVorlexPdfAValidation_ValidationResult;
/** The options of an analysis: the target conformance and strict mode. */
typedef struct TVorlexPdfAValidation_AnalysisOptions TVorlexPdfAValidation_AnalysisOptions;
/** The result of an analysis, the input of a conversion. */
typedef struct TVorlexPdfAValidation_AnalysisResult TVorlexPdfAValidation_AnalysisResult;

/** The issue category of a finding: one bit per area, as the validator gives it (0 for none). */
typedef int TVorlexPdfAValidation_ErrorCategory;

/** One finding. The data part names the embedded document the finding lies in
 * ("embedded-file:a.pdf/embedded-file:b.pdf"), NULL for the validated document itself; the context tells where in
 * the document it lies, or is NULL. Page and object numbers are 0 when the finding has none. Texts are valid during
 * the call only. */
typedef void (*TVorlexPdfAValidation_Validator_ErrorHandlerA)(void* pContext, const char* szDataPart,
                                                               const char* szMessage,
                                                               TVorlexPdfAValidation_ErrorCategory iCategory,
                                                               const char* szContext, int iPageNo, int iObjectNo);
/** The UTF-16 form of TVorlexPdfAValidation_Validator_ErrorHandlerA. */
typedef void (*TVorlexPdfAValidation_Validator_ErrorHandlerW)(void* pContext, const TVorlex_Char16* szDataPart,
                                                               const TVorlex_Char16* szMessage,
                                                               TVorlexPdfAValidation_ErrorCategory iCategory,
                                                               const TVorlex_Char16* szContext, int iPageNo,
                                                               int iObjectNo);

/* The validator and its handlers: each registration is called once per finding, W handlers
 * before A handlers. Remove takes away the first registration equal in context and
 * function (code 5 when there is none). */
/** A new validator without handlers. */
VORLEX_API TVorlexPdfAValidation_Validator* VorlexPdfAValidation_Validator_New(void);
/** Registers a handler of the findings with its context. Returns 1 on success. @{ */
VORLEX_API int VorlexPdfAValidation_Validator_AddErrorHandlerA(TVorlexPdfAValidation_Validator* pValidator,
                                                               void* pContext,
                                                               TVorlexPdfAValidation_Validator_ErrorHandlerA pFunction);
VORLEX_API int VorlexPdfAValidation_Validator_AddErrorHandlerW(TVorlexPdfAValidation_Validator* pValidator,
                                                               void* pContext,
                                                               TVorlexPdfAValidation_Validator_ErrorHandlerW pFunction);
/** @} */
/** Removes the first registration equal in context and function (code 5 when there is none). Returns 1 on success.
 * @{ */
VORLEX_API int VorlexPdfAValidation_Validator_RemoveErrorHandlerA(
    TVorlexPdfAValidation_Validator* pValidator, void* pContext, TVorlexPdfAValidation_Validator_ErrorHandlerA pFunction);
VORLEX_API int VorlexPdfAValidation_Validator_RemoveErrorHandlerW(
    TVorlexPdfAValidation_Validator* pValidator, void* pContext, TVorlexPdfAValidation_Validator_ErrorHandlerW pFunction);
/** @} */
/** Checks the document against the conformance of the options, every finding given to the handlers. Options may be
 * NULL: the conformance the document claims is checked. Returns the result, NULL on failure. */
VORLEX_API TVorlexPdfAValidation_ValidationResult* VorlexPdfAValidation_Validator_Validate(
    TVorlexPdfAValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexPdfAValidation_ValidationOptions* pOptions);
/** Options may be NULL: PDF/A-2b in strict mode. The result keeps the opened document for a conversion; it is a
 * child of the document. Returns NULL on failure. */
VORLEX_API TVorlexPdfAValidation_AnalysisResult* VorlexPdfAValidation_Validator_Analyze(
    TVorlexPdfAValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexPdfAValidation_AnalysisOptions* pOptions);

/* Validation options. GetConformance answers false with no error when none is set;
 * SetConformance with NULL clears it and refuses values outside 0x1000 to 0x2000. */
/** New validation options without conformance. */
VORLEX_API TVorlexPdfAValidation_ValidationOptions* VorlexPdfAValidation_ValidationOptions_New(void);
/** Writes the conformance to check to *pConformance and returns 1; 0 with no error when none is set. */
VORLEX_API int VorlexPdfAValidation_ValidationOptions_GetConformance(
    TVorlexPdfAValidation_ValidationOptions* pOptions, TVorlexPdf_Conformance* pConformance);
/** Sets the conformance to check (0x1000 to 0x2000, else code 3); NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexPdfAValidation_ValidationOptions_SetConformance(
    TVorlexPdfAValidation_ValidationOptions* pOptions, const TVorlexPdf_Conformance* pConformance);

/* The result of a validation: the conformance checked and whether the document meets it. */
/** Returns the conformance that was checked. */
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_ValidationResult_GetConformance(
    TVorlexPdfAValidation_ValidationResult* pResult);
/** Returns 1 when the document meets the conformance. */
VORLEX_API int VorlexPdfAValidation_ValidationResult_IsConforming(TVorlexPdfAValidation_ValidationResult* pResult);

/* Analysis options: the target conformance (PDF/A-2b at start; 0 is refused) and strict
 * mode (on at start). */
/** New analysis options: PDF/A-2b, strict mode on. */
VORLEX_API TVorlexPdfAValidation_AnalysisOptions* VorlexPdfAValidation_AnalysisOptions_New(void);
/** Returns the conformance the conversion would target. */
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisOptions_GetConformance(
    TVorlexPdfAValidation_AnalysisOptions* pOptions);
/** Sets the target conformance (0 is refused with code 3). Returns 1 on success. */
VORLEX_API int VorlexPdfAValidation_AnalysisOptions_SetConformance(TVorlexPdfAValidation_AnalysisOptions* pOptions,
                                                                   TVorlexPdf_Conformance iConformance);
/** Returns 1 when strict mode is on (the default). */
VORLEX_API int VorlexPdfAValidation_AnalysisOptions_GetStrictMode(TVorlexPdfAValidation_AnalysisOptions* pOptions);
/** Sets strict mode. Returns 1 on success. */
VORLEX_API int VorlexPdfAValidation_AnalysisOptions_SetStrictMode(TVorlexPdfAValidation_AnalysisOptions* pOptions,
                                                                  int bStrictMode);

/* The result of an analysis. Once a conversion has used it (or its document is closed),
 * every getter fails with code 2; GetFontCount then answers -1. */
/** Returns the conformance the document claims. */
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisResult_GetConformance(
    TVorlexPdfAValidation_AnalysisResult* pResult);
/** Returns the conformance a conversion should target. */
VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(
    TVorlexPdfAValidation_AnalysisResult* pResult);
/** Returns 1 when the document should be converted to meet the target. */
VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(
    TVorlexPdfAValidation_AnalysisResult* pResult);
/** Returns 1 when the document meets the target conformance already. */
VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsConforming(TVorlexPdfAValidation_AnalysisResult* pResult);
/** Returns 1 when the document is signed (a conversion removes the signatures). */
VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsSigned(TVorlexPdfAValidation_AnalysisResult* pResult);
/** Returns 1 when the document has embedded files. */
VORLEX_API int VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(TVorlexPdfAValidation_AnalysisResult* pResult);
/** Returns the number of fonts of the document, -1 on failure. */
VORLEX_API int VorlexPdfAValidation_AnalysisResult_GetFontCount(TVorlexPdfAValidation_AnalysisResult* pResult);


/** @} */

/** @defgroup vorlex_pdfaconversion PDF/A conversion
 * PDF/A conversion: an analysed document converted into the caller's stream, every change reported to the
 * converter's conversion-event handlers.
 * @{ */
typedef struct TVorlexPdfAConversion_Converter TVorlexPdfAConversion_Converter; /**< The PDF/A converter. */
/** The options of a conversion. */
typedef struct TVorlexPdfAConversion_ConversionOptions TVorlexPdfAConversion_ConversionOptions;

/** The severity of a conversion event (eVorlexPdfAConversion_EventSeverity_...). */
typedef int TVorlexPdfAConversion_EventSeverity;
/** The category of a conversion event (eVorlexPdfAConversion_EventCategory_...). */
typedef int TVorlexPdfAConversion_EventCategory;
/** The code of a conversion event (eVorlexPdfAConversion_EventCode_...). */
typedef int TVorlexPdfAConversion_EventCode;

/** One conversion event. The data part names the embedded document it concerns, NULL for the converted document
 * itself; the context tells where it arose, or is NULL; the page number counts from 1, 0 when the event does not
 * arise on a page. */
typedef void (*TVorlexPdfAConversion_Converter_ConversionEventHandlerA)(
    void* pContext, const char* szDataPart, const char* szMessage, TVorlexPdfAConversion_EventSeverity iSeverity,
    TVorlexPdfAConversion_EventCategory iCategory, TVorlexPdfAConversion_EventCode iCode, const char* szContext,
    int iPageNo);
/** The UTF-16 form of TVorlexPdfAConversion_Converter_ConversionEventHandlerA. */
typedef void (*TVorlexPdfAConversion_Converter_ConversionEventHandlerW)(
    void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage,
    TVorlexPdfAConversion_EventSeverity iSeverity, TVorlexPdfAConversion_EventCategory iCategory,
    TVorlexPdfAConversion_EventCode iCode, const TVorlex_Char16* szContext, int iPageNo);

/* The values of conversion events, the relationships of associated files and the invoice
 * types. */

/** The values of TVorlexPdfAConversion_EventSeverity. */
enum {
    eVorlexPdfAConversion_EventSeverity_Information = 1, /**< a change that keeps the document's look */
    eVorlexPdfAConversion_EventSeverity_Warning = 2 /**< a change that may show, or content that was lost */
};

/** Category of a conversion event: one bit. The values of TVorlexPdfAConversion_EventCategory. */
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

/** Code of a conversion event: the upper byte groups the codes by kind; 1 is the generic code. The values of
 * TVorlexPdfAConversion_EventCode. */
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

/** The relationship of an associated file to what it is associated with. */
typedef int TVorlexPdfAConversion_AFRelationship;
/** The values of TVorlexPdfAConversion_AFRelationship. */
enum {
    eVorlexPdfAConversion_AFRelationship_None = 0,
    eVorlexPdfAConversion_AFRelationship_Source = 1,
    eVorlexPdfAConversion_AFRelationship_Data = 2,
    eVorlexPdfAConversion_AFRelationship_Alternative = 3,
    eVorlexPdfAConversion_AFRelationship_Supplement = 4,
    eVorlexPdfAConversion_AFRelationship_Unspecified = 5
};

/** The standard an invoice follows; any other value accepts every kind. */
typedef int TVorlexPdfAConversion_InvoiceType;
/** The values of TVorlexPdfAConversion_InvoiceType. */
enum {
    eVorlexPdfAConversion_InvoiceType_Zugferd = 1,
    eVorlexPdfAConversion_InvoiceType_FacturX = 2
};


/* The converter, its event handlers (each registration called once per event, W handlers
 * before A handlers; Remove takes away the first equal registration, code 5 when there is
 * none), and the files it adds to every output. */
/** A new converter without handlers or added files. */
VORLEX_API TVorlexPdfAConversion_Converter* VorlexPdfAConversion_Converter_New(void);
/** Registers a handler of the conversion events with its context. Returns 1 on success. @{ */
VORLEX_API int VorlexPdfAConversion_Converter_AddConversionEventHandlerA(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerA pFunction);
VORLEX_API int VorlexPdfAConversion_Converter_AddConversionEventHandlerW(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerW pFunction);
/** @} */
/** Removes the first registration equal in context and function (code 5 when there is none). Returns 1 on success.
 * @{ */
VORLEX_API int VorlexPdfAConversion_Converter_RemoveConversionEventHandlerA(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerA pFunction);
VORLEX_API int VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerW pFunction);
/** @} */
/** The invoice (an XML file, embedded in PDF/A-3 output only) replaces an earlier one; the stream must stay readable
 * until the converter is released. pRelationship may be NULL. Returns 1 on success. */
VORLEX_API int VorlexPdfAConversion_Converter_AddInvoiceXml(TVorlexPdfAConversion_Converter* pConverter,
                                                            TVorlexPdfAConversion_InvoiceType iInvoiceType,
                                                            const TVorlexSys_StreamDescriptor* pInvoice,
                                                            const TVorlexPdfAConversion_AFRelationship* pRelationship);
/** An associated file: associated with the document (associate 0 or NULL), a page (1 to the page count) or nothing
 * (-1); every pointer but the stream's may be NULL. Returns 1 on success. @{ */
VORLEX_API int VorlexPdfAConversion_Converter_AddAssociatedFileA(
    TVorlexPdfAConversion_Converter* pConverter, const TVorlexSys_StreamDescriptor* pEmbeddedFile,
    const char* szName, const int* pAssociate, const TVorlexPdfAConversion_AFRelationship* pRelationship,
    const char* szMimeType, const char* szDescription, const TVorlexSys_Date* pModificationDate);
VORLEX_API int VorlexPdfAConversion_Converter_AddAssociatedFileW(
    TVorlexPdfAConversion_Converter* pConverter, const TVorlexSys_StreamDescriptor* pEmbeddedFile,
    const TVorlex_Char16* szName, const int* pAssociate, const TVorlexPdfAConversion_AFRelationship* pRelationship,
    const TVorlex_Char16* szMimeType, const TVorlex_Char16* szDescription,
    const TVorlexSys_Date* pModificationDate);
/** @} */
/** Converts the analysed document into the output stream. Options and output options may be NULL; output options
 * must not hold an encryption. The analysis is used up by a success and by every failure except codes 4 and 18. A
 * document opened without the owner password needs the permission to modify its contents (else
 * eVorlex_Error_Permission); the PDF/A output is never encrypted. Returns the output opened as a new document, NULL
 * on failure. */
VORLEX_API TVorlexPdf_Document* VorlexPdfAConversion_Converter_Convert(
    TVorlexPdfAConversion_Converter* pConverter, TVorlexPdfAValidation_AnalysisResult* pAnalysis,
    TVorlexPdf_Document* pDocument, const TVorlexSys_StreamDescriptor* pOutStreamDesc,
    TVorlexPdfAConversion_ConversionOptions* pOptions, TVorlexPdf_OutputOptions* pOutOptions);

/** Conversion options: the conformance (none at start: the analysed part at level b, raised as the document allows),
 * copy metadata (on) and image quality (0.8, 0.01 to 1.0). GetConformance answers false with no error when none is
 * set. */
VORLEX_API TVorlexPdfAConversion_ConversionOptions* VorlexPdfAConversion_ConversionOptions_New(void);
/** Writes the target conformance to *pConformance and returns 1; 0 with no error when none is set. */
VORLEX_API int VorlexPdfAConversion_ConversionOptions_GetConformance(
    TVorlexPdfAConversion_ConversionOptions* pOptions, TVorlexPdf_Conformance* pConformance);
/** Sets the target conformance (a PDF/A level, else code 3); NULL clears it. Returns 1 on success. */
VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetConformance(
    TVorlexPdfAConversion_ConversionOptions* pOptions, const TVorlexPdf_Conformance* pConformance);
/** Returns 1 when the document's metadata is copied (the default). */
VORLEX_API int VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(
    TVorlexPdfAConversion_ConversionOptions* pOptions);
/** Sets whether metadata is copied. Returns 1 on success. */
VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(
    TVorlexPdfAConversion_ConversionOptions* pOptions, int bCopyMetadata);
/** Returns the quality of images that must be recompressed, 0.01 to 1.0 (default 0.8); -1 on failure. */
VORLEX_API double VorlexPdfAConversion_ConversionOptions_GetImageQuality(
    TVorlexPdfAConversion_ConversionOptions* pOptions);
/** Sets the image quality, 0.01 to 1.0 (else code 3). Returns 1 on success. */
VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetImageQuality(
    TVorlexPdfAConversion_ConversionOptions* pOptions, double dImageQuality);

/** @} */

#ifdef __cplusplus
}
#endif

#endif
