/* The frame as a C caller sees it, through libVorlexSdk.so only. */
#include "vorlex_sdk.h"

#include <stdio.h>
#include <string.h>

static int g_failures = 0;

#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++g_failures;                                             \
        }                                                             \
    } while (0)

static void ToW(const char* sz, TVorlex_Char16* pOut)
{
    while ((*pOut++ = (unsigned char)*sz++) != 0) {
    }
}

static int EqualsW(const TVorlex_Char16* w, const char* sz)
{
    for (; *sz; ++sz, ++w) {
        if (*w != (unsigned char)*sz)
            return 0;
    }
    return *w == 0;
}

static int g_releases = 0;
static void CountRelease(void* pHandle)
{
    (void)pHandle;
    ++g_releases;
}

/* One page, written with its cross-reference offsets counted out. */
static void CheckPdfDocument(void)
{
    static const char* const aObjects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    char pdf[1024];
    size_t n = 0;
    size_t aOffsets[3];
    int i;
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* pDocument;
    TVorlexPdf_Conformance conformance = 0;
    TVorlexPdf_Permission permissions = -5;
    TVorlexPdf_Metadata* pMetadata;

    n += (size_t)sprintf(pdf + n, "%%PDF-1.4\n");
    for (i = 0; i < 3; ++i) {
        aOffsets[i] = n;
        n += (size_t)sprintf(pdf + n, "%d 0 obj\n%s\nendobj\n", i + 1, aObjects[i]);
    }
    {
        size_t const xref = n;
        n += (size_t)sprintf(pdf + n, "xref\n0 4\n0000000000 65535 f \n");
        for (i = 0; i < 3; ++i)
            n += (size_t)sprintf(pdf + n, "%010u 00000 n \n", (unsigned)aOffsets[i]);
        n += (size_t)sprintf(pdf + n, "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%u\n%%%%EOF\n", (unsigned)xref);
    }
    CHECK(VorlexSys_MemoryStreamDescriptor_Create(&desc) == 1);
    CHECK(desc.pfWrite(desc.pHandle, pdf, n) == (ptrdiff_t)n);
    CHECK(desc.pfSeek(desc.pHandle, 0) == 1);

    CHECK(VorlexPdf_Document_OpenA(NULL, NULL) == NULL);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    pDocument = VorlexPdf_Document_OpenA(&desc, NULL);
    CHECK(pDocument != NULL);
    if (pDocument) {
        CHECK(VorlexPdf_Document_GetPageCount(pDocument) == 1);
        CHECK(VorlexPdf_Document_GetConformance(pDocument, &conformance) == 1);
        CHECK(conformance == eVorlexPdf_Conformance_Pdf14);
        CHECK(strcmp(VorlexPdf_Conformance_ToStringA(conformance), "PDF 1.4") == 0);
        CHECK(VorlexPdf_Document_GetPermissions(pDocument, &permissions) == 0 && permissions == -5);
        CHECK(VorlexPdf_Document_IsLinearized(pDocument) == 0);
        CHECK(VorlexPdf_Document_GetXfa(pDocument) == eVorlexPdf_XfaType_NoXfa);
        CHECK(VorlexPdf_Document_GetType(pDocument) == eVorlexPdf_DocumentType_Document);
        pMetadata = VorlexPdf_Document_GetMetadata(pDocument);
        CHECK(pMetadata != NULL);
        CHECK(VorlexPdf_Metadata_GetTitleA(pMetadata, NULL, 0) == 0 && Vorlex_GetLastError() == eVorlex_Error_Success);
        CHECK(VorlexPdf_Document_Close(pDocument) == 1);
        CHECK(VorlexPdf_Metadata_GetTitleA(pMetadata, NULL, 0) == 0 &&
              Vorlex_GetLastError() == eVorlex_Error_IllegalState);
        Vorlex_Release(pMetadata);
    }
    CHECK(VorlexPdf_Document_Close(NULL) == 0 && Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    CHECK(VorlexPdf_Conformance_ParseA("PDF/A-2u") == eVorlexPdf_Conformance_PdfA2U);
    CHECK(VorlexPdf_Conformance_ToStringA(0) == NULL && Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
}

int main(void)
{
    TVorlex_Char16 w[64];
    char a[64];
    TVorlex_StringList* pList;
    TVorlex_StringList* pOther;
    TVorlex_MetadataDictionary* pDict;
    TVorlexSys_StreamDescriptor desc;
    TVorlex_HttpClientHandler* pHttp;
    TVorlex_HttpClientHandler* pHttp2;
    TVorlex_HttpClientHandler* pHttpOwn;
    int it;

    Vorlex_Initialize();

    /* Version: exact convention. */
    CHECK(Vorlex_Sdk_GetVersionW(NULL, 0) == 9);
    CHECK(Vorlex_Sdk_GetVersionW(w, 8) == 0);
    CHECK(Vorlex_Sdk_GetVersionW(w, 9) == 9 && EqualsW(w, "1.14.0.0"));
    CHECK(Vorlex_Sdk_GetVersionA(a, sizeof(a)) == 9 && strcmp(a, "1.14.0.0") == 0);
    CHECK(Vorlex_Sdk_GetProducerFullNameA(NULL, 0) > 1);

    /* Last error. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, NULL);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IO);
    CHECK(Vorlex_GetLastErrorMessageA(a, sizeof(a)) == 43);
    CHECK(strcmp(a, "An error occurred while reading or writing") == 0);
    CHECK(Vorlex_GetLastErrorMessageW(w, 42) == 0);
    CHECK(Vorlex_GetLastErrorMessageW(w, 43) == 43);

    /* String lists and handles. */
    pList = Vorlex_StringList_New();
    pOther = Vorlex_StringList_New();
    CHECK(pList != NULL && Vorlex_GetLastError() == eVorlex_Error_Success);
    ToW("wide", w);
    CHECK(Vorlex_StringList_AddW(pList, w) == 1);
    CHECK(Vorlex_StringList_AddA(pList, "narrow") == 1);
    CHECK(Vorlex_StringList_GetCount(pList) == 2);
    CHECK(Vorlex_StringList_GetW(pList, 0, NULL, 0) == 5);
    CHECK(Vorlex_StringList_GetA(pList, 1, a, sizeof(a)) == 7 && strcmp(a, "narrow") == 0);
    CHECK(Vorlex_StringList_GetA(pList, 2, a, sizeof(a)) == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    CHECK(Vorlex_GetLastErrorMessageA(a, sizeof(a)) > 0 && strcmp(a, "Index out of bounds.") == 0);
    CHECK(Vorlex_Equals(pList, pList) == 1);
    CHECK(Vorlex_Equals(pList, pOther) == 0);
    CHECK(Vorlex_GetHashCode(pList) == Vorlex_GetHashCode(pList));
    CHECK(Vorlex_GetHashCode(NULL) == 0);
    Vorlex_AddRef(pList);
    Vorlex_Release(pList);
    Vorlex_Release(pList);
    Vorlex_Release(pOther);
    CHECK(Vorlex_StringList_GetCount(NULL) == 0 && Vorlex_GetLastError() == eVorlex_Error_IllegalState);

    /* Metadata dictionaries. */
    pDict = Vorlex_MetadataDictionary_New();
    CHECK(Vorlex_MetadataDictionary_SetA(pDict, "Title", "x") == 0);
    CHECK(Vorlex_MetadataDictionary_SetA(pDict, "Department", "Sales") == 1);
    it = Vorlex_MetadataDictionary_GetA(pDict, "Department");
    CHECK(it == Vorlex_MetadataDictionary_GetBegin(pDict));
    CHECK(Vorlex_MetadataDictionary_GetNext(pDict, it) == Vorlex_MetadataDictionary_GetEnd(pDict));
    CHECK(Vorlex_MetadataDictionary_GetValueW(pDict, it, w, 64) == 6 && EqualsW(w, "Sales"));
    CHECK(Vorlex_MetadataDictionary_GetA(pDict, "Missing") == -1);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_NotFound);
    Vorlex_Release(pDict);

    /* A memory descriptor: what is written reads back. */
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, NULL);
    CHECK(VorlexSys_MemoryStreamDescriptor_Create(&desc) == 1);
    CHECK(desc.pfWrite(desc.pHandle, "0123456789", 10) == 10);
    CHECK(desc.pfSeek(desc.pHandle, 11) == 0);
    CHECK(desc.pfSeek(desc.pHandle, 4) == 1);
    CHECK(desc.pfRead(desc.pHandle, a, 3) == 3 && memcmp(a, "456", 3) == 0);
    CHECK(desc.pfGetLength(desc.pHandle) == 10);
    desc.pfRelease = CountRelease;
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
    CHECK(g_releases == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_Retry);

    /* Proxy: checks, exact A getter, cut W getter. */
    CHECK(Vorlex_Sdk_SetProxyA("proxy.example.com:8080") == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    CHECK(Vorlex_GetLastErrorMessageA(a, sizeof(a)) > 0 && strcmp(a, "Invalid proxy URL: The scheme is missing.") == 0);
    CHECK(Vorlex_Sdk_SetProxyA("http://proxy.example.com:8080/") == 1);
    CHECK(Vorlex_Sdk_GetProxyA(NULL, 0) == 31);
    CHECK(Vorlex_Sdk_GetProxyA(a, 30) == 0);
    CHECK(Vorlex_Sdk_GetProxyA(a, 31) == 31 && strcmp(a, "http://proxy.example.com:8080/") == 0);
    CHECK(Vorlex_Sdk_GetProxyW(w, 31) == 31 && EqualsW(w, "http://proxy.example.com:8080/"));
    CHECK(Vorlex_Sdk_GetProxyW(w, 4) <= 4);
    ToW("https://p.example", w);
    CHECK(Vorlex_Sdk_SetProxyW(w) == 1);
    CHECK(Vorlex_Sdk_SetProxyA(NULL) == 1);
    CHECK(Vorlex_Sdk_GetProxyA(a, sizeof(a)) == 0 && Vorlex_GetLastError() == eVorlex_Error_Success);

    /* HTTP client handlers. */
    pHttp = Vorlex_Sdk_GetHttpClientHandler();
    pHttp2 = Vorlex_Sdk_GetHttpClientHandler();
    pHttpOwn = Vorlex_HttpClientHandler_New();
    CHECK(pHttp != NULL && pHttp2 != NULL && pHttpOwn != NULL);
    CHECK(Vorlex_Equals(pHttp, pHttp2) == 1 && Vorlex_GetHashCode(pHttp) == Vorlex_GetHashCode(pHttp2));
    CHECK(Vorlex_Equals(pHttp, pHttpOwn) == 0);
    CHECK(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pHttpOwn) == 1);
    CHECK(Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(pHttpOwn, 0) == 1);
    CHECK(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pHttpOwn) == 0);
    CHECK(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pHttp2) == 1);
    CHECK(Vorlex_HttpClientHandler_SetClientCertificateA(pHttpOwn, NULL, NULL) == 0);
    CHECK(Vorlex_GetLastErrorMessageA(a, sizeof(a)) > 0 && strcmp(a, "Argument archive must not be null.") == 0);
    CHECK(Vorlex_HttpClientHandler_AddTrustedCertificate(NULL, NULL) == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalState);
    Vorlex_Release(pHttp);
    Vorlex_Release(pHttp2);
    Vorlex_Release(pHttpOwn);

    /* Usage telemetry: off by default, no service until one is set. */
    CHECK(Vorlex_Sdk_GetUsageTracking() == 0);
    CHECK(Vorlex_Sdk_SetUsageTracking(1) == 1 && Vorlex_Sdk_GetUsageTracking() == 1);
    CHECK(Vorlex_Sdk_SetUsageTracking(0) == 1 && Vorlex_Sdk_GetUsageTracking() == 0);
    CHECK(Vorlex_Sdk_SetUsageTrackingServiceA("https://events.example", "0123456789abcdef0123456789abcdef",
                                              "0123456789abcdef") == 1);
    CHECK(Vorlex_Sdk_SetUsageTrackingServiceA("https://events.example", "short", "0123456789abcdef") == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    CHECK(Vorlex_Sdk_SetUsageTrackingServiceW(NULL, NULL, NULL) == 1);

    /* Font directories. */
    CHECK(Vorlex_Sdk_AddFontDirectoryA("/") == 1);
    CHECK(Vorlex_Sdk_AddFontDirectoryA("/nonexistent-directory-for-the-test") == 0);
    CHECK(Vorlex_GetLastError() == eVorlex_Error_NotFound);
    CHECK(Vorlex_GetLastErrorMessageA(a, sizeof(a)) > 0 && strcmp(a, "Directory does not exist.") == 0);
    CHECK(Vorlex_Sdk_AddFontDirectoryW(NULL) == 0);

    /* Lengths. */
    CHECK(VorlexGeomUnits_Length_CreateFrom_inch(1.0) == 72.0);
    CHECK(VorlexGeomUnits_Length_ConvertTo_mm(72.0) > 25.399 && VorlexGeomUnits_Length_ConvertTo_mm(72.0) < 25.401);

    /* A PDF document from memory: open, properties, conformance names, close. */
    CheckPdfDocument();

    Vorlex_Uninitialize();
    if (g_failures == 0)
        printf("all checks passed\n");
    return g_failures == 0 ? 0 : 1;
}
