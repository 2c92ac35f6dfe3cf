/* Vorlex SDK: library-wide functions, the last error, stream descriptors, string lists,
 * metadata dictionaries, dates and lengths. Plain C99; also valid C++. */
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

/* Stream descriptors over files and memory, owned and closed by the caller. */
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

#ifdef __cplusplus
}
#endif

#endif
