/* PDF/A conversion as a C caller sees it, through libVorlexSdk.so only: the conversion
 * options (defaults, checks, equality and CRC-32 hash codes computed here), the converter's
 * event handlers, every check of the conversion action in its order with its code and
 * message, the target conformance and its automatic upgrade, the failure mapping with the
 * analysis kept or used up, conversion events (order of W and A handlers, severities, data
 * parts, events of opening replayed), the history text read by exiftool, invoices and
 * associated files listed by pdfdetach and checked by xmllint, and the decisions on the
 * input's embedded files by PDF/A part, and two runs of one converter each with the queued
 * files (and the first output's stream left alone after its document is gone). Outputs are judged by qpdf --check and validated
 * again through the API.
 * Usage: c_api_pdfa_conversion_c_test pdfa_conversion_c_fixtures.py (PDFA_CONVERSION_TEST_VERBOSE=1
 * prints each conversion's outcome and the events recorded). */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "sign_c_testutil.h"

/* ------------------------------------------------------------------------------------------
 * CRC-32 of values fed in order (4-byte integers lowest byte first, doubles as their 8
 * bytes). */

typedef struct {
    /* The running value: it starts at 0xFFFFFFFF, and CrcEnd inverts it to get the result. */
    uint32_t crc;
} TCrc;

/* Bitwise CRC-32 with the reflected polynomial, without a table. The value carries over between
   calls, so feeding two pieces equals feeding them joined. */
static void CrcBytes(TCrc* c, const unsigned char* p, size_t n)
{
    size_t i;
    int bit;
    for (i = 0; i < n; ++i) {
        c->crc ^= p[i];
        /* 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the
           polynomial is applied only for a set bit. For example, 1 becomes 0 ^ 0xEDB88320, while 2
           simply becomes 1. */
        for (bit = 0; bit < 8; ++bit)
            c->crc = (c->crc >> 1) ^ (0xEDB88320u & (0u - (c->crc & 1u)));
    }
}

/* The bytes are taken by shifting, so the result does not depend on the byte order of the machine.
   0x1401 is fed as 01 14 00 00. */
static void CrcInt(TCrc* c, int v)
{
    unsigned char b[4];
    /* The unsigned copy keeps the shifts well defined for negative values. */
    uint32_t u = (uint32_t)v;
    b[0] = (unsigned char)u;
    b[1] = (unsigned char)(u >> 8);
    b[2] = (unsigned char)(u >> 16);
    b[3] = (unsigned char)(u >> 24);
    CrcBytes(c, b, 4);
}

/* Feeds the bytes as they lie in memory; memcpy reads them without breaking the aliasing rules. */
static void CrcDouble(TCrc* c, double d)
{
    unsigned char b[8];
    memcpy(b, &d, 8);
    CrcBytes(c, b, 8);
}

/* Returns an int because the result is compared with Vorlex_GetHashCode. It does not change the
   running value. */
static int CrcEnd(TCrc* c)
{
    return (int)(c->crc ^ 0xFFFFFFFFu);
}

/* The expected hash of conversion options. The order of the fields matters: conformance, copy
   flag, image quality. A conformance that is not set counts as 0, so fresh options give
   OptionsHash(0, 1, 0.8). */
static int OptionsHash(int iConformance, int bCopy, double dQuality)
{
    TCrc c = {0xFFFFFFFFu};
    CrcInt(&c, iConformance);
    CrcInt(&c, bCopy);
    CrcDouble(&c, dQuality);
    return CrcEnd(&c);
}

/* A live object of another type (a string list) for calls that must refuse a handle of the wrong
   kind. main creates it before the first check and releases it after the last. */
static void* g_pForeign;

/* ------------------------------------------------------------------------------------------
 * Conversion options */

static void CheckOptions(void)
{
    /* Two objects: p is changed step by step, while q keeps the defaults until the end and serves
       as the other side of the equality checks. */
    TVorlexPdfAConversion_ConversionOptions* p = VorlexPdfAConversion_ConversionOptions_New();
    TVorlexPdfAConversion_ConversionOptions* q = VorlexPdfAConversion_ConversionOptions_New();
    TVorlexPdf_Conformance iConformance = 0;
    TVorlexPdf_Conformance iSet;
    static const char szInvalid[] = "The conversion options object must be valid.";
    /* Both ends of the range are accepted. 0.5 is the last accepted entry and only refused values
       follow it, which the check after the loop relies on. */
    static const struct {
        double dValue;
        int bOk;
    } aQuality[] = {{0.01, 1}, {1.0, 1}, {0.5, 1}, {0.0099, 0}, {1.0001, 0}, {0.0, 0}, {-1.0, 0}};
    size_t i;

    CHECK(p && q && Vorlex_GetLastError() == 0);
    /* Defaults: no conformance, copy metadata on, quality 0.8. */
    CHECK(VorlexPdfAConversion_ConversionOptions_GetConformance(p, &iConformance) == 0 && Failed(0, NULL));
    /* A null out pointer passes while nothing is set. */
    CHECK(VorlexPdfAConversion_ConversionOptions_GetConformance(p, NULL) == 0 && Failed(0, NULL));
    CHECK(VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(p) == 1 && Failed(0, NULL));
    CHECK(VorlexPdfAConversion_ConversionOptions_GetImageQuality(p) == 0.8 && Failed(0, NULL));
    /* The hash is computed here from the default values, so it also confirms the defaults read
       above. */
    CHECK(Vorlex_GetHashCode(p) == OptionsHash(0, 1, 0.8));
    CHECK(Vorlex_Equals(p, q) == 1);

    iSet = 0x1700;
    CHECK(VorlexPdfAConversion_ConversionOptions_SetConformance(p, &iSet) == 0 &&
          Failed(3, "The conversion conformance must be PDF/A."));
    /* 0x1712 is a PDF/A conformance and is taken, whereas 0x1700, a plain PDF version, was refused
       just before. */
    iSet = 0x1712;
    CHECK(VorlexPdfAConversion_ConversionOptions_SetConformance(p, &iSet) == 1 && Failed(0, NULL));
    CHECK(VorlexPdfAConversion_ConversionOptions_GetConformance(p, &iConformance) == 1 && iConformance == 0x1712);
    /* Now that a conformance is set there is a value to write, and a null out pointer becomes an
       error with code 3. */
    CHECK(VorlexPdfAConversion_ConversionOptions_GetConformance(p, NULL) == 0 && Failed(3, NULL));
    CHECK(Vorlex_Equals(p, q) == 0);
    /* Setting null clears the conformance. The getter then returns 0 without an error, as it did
       for the new object. */
    CHECK(VorlexPdfAConversion_ConversionOptions_SetConformance(p, NULL) == 1 && Failed(0, NULL));
    CHECK(VorlexPdfAConversion_ConversionOptions_GetConformance(p, &iConformance) == 0 && Failed(0, NULL));

    for (i = 0; i < sizeof aQuality / sizeof aQuality[0]; ++i) {
        int r = VorlexPdfAConversion_ConversionOptions_SetImageQuality(p, aQuality[i].dValue);
        CHECK(r == aQuality[i].bOk);
        CHECK(aQuality[i].bOk ? Failed(0, NULL) : Failed(3, "The image quality value is out of range (0.01..1.0)."));
    }
    /* NaN compares false with everything, so a test of the form "below 0.01 or above 1.0" would
       let it pass. It must be refused like any value outside the range. */
    CHECK(VorlexPdfAConversion_ConversionOptions_SetImageQuality(p, nan("")) == 0 &&
          Failed(3, "The image quality value is out of range (0.01..1.0)."));
    /* The refused values, NaN included, left the last accepted one in place. */
    CHECK(VorlexPdfAConversion_ConversionOptions_GetImageQuality(p) == 0.5);
    /* Any non-zero flag reads back as 1: 7 goes in and 1 comes out. This matters for the hash and
       for equality, which would otherwise tell 7 from 1. */
    CHECK(VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(p, 7) == 1 &&
          VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(p) == 1);
    CHECK(VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(p, 0) == 1 &&
          VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(p) == 0);
    iSet = 0x1401;
    VorlexPdfAConversion_ConversionOptions_SetConformance(p, &iSet);
    CHECK(Vorlex_GetHashCode(p) == OptionsHash(0x1401, 0, 0.5));
    /* q gets the same three values through its own setters. Two separate objects must then be
       equal and have the same hash, so equality goes by content and not by address. */
    VorlexPdfAConversion_ConversionOptions_SetConformance(q, &iSet);
    VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(q, 0);
    VorlexPdfAConversion_ConversionOptions_SetImageQuality(q, 0.5);
    CHECK(Vorlex_Equals(p, q) == 1 && Vorlex_GetHashCode(p) == Vorlex_GetHashCode(q));
    CHECK(Vorlex_Equals(p, g_pForeign) == 0);

    /* Invalid handles: code 2 with the family's text, the getters' failure values. */
    CHECK(VorlexPdfAConversion_ConversionOptions_GetConformance(NULL, &iConformance) == 0 && Failed(2, szInvalid));
    CHECK(VorlexPdfAConversion_ConversionOptions_SetConformance(g_pForeign, &iSet) == 0 && Failed(2, szInvalid));
    CHECK(VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(NULL) == 0 && Failed(2, szInvalid));
    CHECK(VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(NULL, 1) == 0 && Failed(2, szInvalid));
    /* The failure value is -1.0, which cannot be mistaken for a quality because it lies outside
       the accepted range. */
    CHECK(VorlexPdfAConversion_ConversionOptions_GetImageQuality(NULL) == -1.0 && Failed(2, szInvalid));
    /* A non-null pointer that belongs to no object must be refused in the same way as null. */
    CHECK(VorlexPdfAConversion_ConversionOptions_SetImageQuality((void*)16, 0.5) == 0 && Failed(2, szInvalid));
    Vorlex_Release(p);
    Vorlex_Release(q);
}

/* ------------------------------------------------------------------------------------------
 * Event handlers */

#define MAX_EVENTS 512

/* One handler call. Both forms are stored as narrow text, so that a W and an A record of the same
   event can be compared field by field. */
typedef struct {
    char cForm; /* 'A' or 'W' */
    /* The context pointer given at registration, read as a small number. It tells which
       registration was called. */
    int iTag;
    char szDataPart[256];
    /* Tells a null data part from an empty one; szDataPart is empty in both cases. */
    int bNullDataPart;
    char szMessage[600];
    int iSeverity, iCategory, iCode, iPage;
} TEvent;

/* Filled by RecordW and RecordA in the order of the calls. A check sets g_nEvents to 0 before the
   conversion it looks at; the old entries stay behind but lie beyond the count. */
static TEvent g_aEvents[MAX_EVENTS];
static int g_nEvents;

/* Narrows UTF-16 text for strcmp and strstr. Units of 128 and above become '?', a null text gives
   an empty string, and at most n - 1 characters are kept so the terminator fits. n must be at
   least 1. */
static void Narrow16(const TVorlex_Char16* w, char* sz, size_t n)
{
    size_t i = 0;
    for (; w && *w && i + 1 < n; ++w)
        sz[i++] = *w < 128 ? (char)*w : '?';
    sz[i] = 0;
}

static void RecordW(void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage, int iSeverity,
                    int iCategory, int iCode, const TVorlex_Char16* szContext, int iPage)
{
    TEvent* e;
    (void)szContext;
    /* Calls beyond the array's size are dropped without a message, so a count of exactly
       MAX_EVENTS may mean that some are missing. */
    if (g_nEvents >= MAX_EVENTS)
        return;
    e = &g_aEvents[g_nEvents++];
    e->cForm = 'W';
    /* The cast goes through intptr_t to avoid a direct conversion from a pointer to a smaller
       integer. The context (void*)3 becomes the tag 3. */
    e->iTag = (int)(intptr_t)pContext;
    e->bNullDataPart = szDataPart == NULL;
    Narrow16(szDataPart, e->szDataPart, sizeof e->szDataPart);
    Narrow16(szMessage, e->szMessage, sizeof e->szMessage);
    e->iSeverity = iSeverity;
    e->iCategory = iCategory;
    e->iCode = iCode;
    e->iPage = iPage;
}

/* The narrow counterpart of RecordW. It stores the text unchanged, where RecordW replaces other
   characters with '?', so the two copies of a message match only if it is plain ASCII. */
static void RecordA(void* pContext, const char* szDataPart, const char* szMessage, int iSeverity, int iCategory,
                    int iCode, const char* szContext, int iPage)
{
    TEvent* e;
    (void)szContext;
    if (g_nEvents >= MAX_EVENTS)
        return;
    e = &g_aEvents[g_nEvents++];
    e->cForm = 'A';
    e->iTag = (int)(intptr_t)pContext;
    e->bNullDataPart = szDataPart == NULL;
    /* The text goes through "%s" and is never used as the format itself, so a percent sign in a
       message does no harm. */
    snprintf(e->szDataPart, sizeof e->szDataPart, "%s", szDataPart ? szDataPart : "");
    snprintf(e->szMessage, sizeof e->szMessage, "%s", szMessage ? szMessage : "");
    e->iSeverity = iSeverity;
    e->iCategory = iCategory;
    e->iCode = iCode;
    e->iPage = iPage;
}

/* The index of the first recorded event of the form whose message contains the text, from
 * index iFrom on; -1 when there is none. */
static int FindEvent(char cForm, const char* szText, int iFrom)
{
    int i;
    /* In verbose mode every recorded event is printed before the search, whatever iFrom is, so the
       list is there to read when the search finds nothing. */
    if (getenv("PDFA_CONVERSION_TEST_VERBOSE"))
        for (i = 0; i < g_nEvents; ++i)
            fprintf(stderr, "    %c %x %x [%s] %s\n", g_aEvents[i].cForm, g_aEvents[i].iCategory, g_aEvents[i].iCode,
                    g_aEvents[i].szDataPart, g_aEvents[i].szMessage);
    for (i = iFrom; i < g_nEvents; ++i)
        if (g_aEvents[i].cForm == cForm && strstr(g_aEvents[i].szMessage, szText))
            return i;
    return -1;
}

/* Counts records and not events: with two handlers of the same form each event would count twice.
   The callers register a single W handler. */
static int CountEvents(char cForm, int iCategory, int iCode)
{
    int i, n = 0;
    for (i = 0; i < g_nEvents; ++i)
        if (g_aEvents[i].cForm == cForm && g_aEvents[i].iCategory == iCategory && g_aEvents[i].iCode == iCode)
            ++n;
    return n;
}

/* A registration is the pair of function and context, and removing needs both to match. The calls
   below add one pair, fail to remove it under another context, remove it, and fail on a second
   removal. */
static void CheckHandlerLists(void)
{
    TVorlexPdfAConversion_Converter* p = VorlexPdfAConversion_Converter_New();
    TVorlexPdfAConversion_Converter* q = VorlexPdfAConversion_Converter_New();
    CHECK(p && Failed(0, NULL));
    CHECK(VorlexPdfAConversion_Converter_AddConversionEventHandlerA(NULL, NULL, RecordA) == 0 &&
          Failed(2, "The converter object must be valid."));
    CHECK(VorlexPdfAConversion_Converter_AddConversionEventHandlerW(g_pForeign, NULL, RecordW) == 0 &&
          Failed(2, "The converter object must be valid."));
    /* An invalid converter gives code 2, whereas a handler that is not registered on a valid
       converter gives code 5. */
    CHECK(VorlexPdfAConversion_Converter_RemoveConversionEventHandlerA(NULL, NULL, RecordA) == 0 && Failed(2, NULL));
    CHECK(VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(p, NULL, RecordW) == 0 && Failed(5, NULL));
    CHECK(VorlexPdfAConversion_Converter_AddConversionEventHandlerW(p, (void*)1, RecordW) == 1 && Failed(0, NULL));
    CHECK(VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(p, (void*)2, RecordW) == 0 && Failed(5, NULL));
    CHECK(VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(p, (void*)1, RecordW) == 1 && Failed(0, NULL));
    CHECK(VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(p, (void*)1, RecordW) == 0 && Failed(5, NULL));
    /* Equal only to itself; the hash is the address's CRC-32. */
    CHECK(Vorlex_Equals(p, p) == 1 && Vorlex_Equals(p, q) == 0);
    {
        /* Unlike the options, a converter has no content to hash, so its address is fed as it lies
           in memory. Copying eight bytes assumes 64-bit pointers. */
        TCrc c = {0xFFFFFFFFu};
        uintptr_t a = (uintptr_t)p;
        unsigned char b[8];
        memcpy(b, &a, 8);
        CrcBytes(&c, b, 8);
        CHECK(Vorlex_GetHashCode(p) == CrcEnd(&c));
    }
    Vorlex_Release(p);
    Vorlex_Release(q);
}

/* ------------------------------------------------------------------------------------------
 * Documents, analyses and conversions */

typedef struct {
    /* The descriptor stays next to the document that was opened on it, because both must live
       equally long. */
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* pDoc;
} TInput;

/* Returns 1 only when the document is open. pDoc is cleared first, so CloseInput can see whether
   there is a document to release. */
static int OpenInput(TInput* pIn, const char* szName)
{
    pIn->pDoc = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pIn->desc, Path(szName), 1))
        return 0;
    pIn->pDoc = VorlexPdf_Document_OpenA(&pIn->desc, NULL);
    if (!pIn->pDoc)
        fprintf(stderr, "  cannot open %s: %s\n", szName, LastMessage());
    return pIn->pDoc != NULL;
}

/* Releases the document before closing the descriptor below it. */
static void CloseInput(TInput* pIn)
{
    if (pIn->pDoc)
        Vorlex_Release(pIn->pDoc);
    VorlexSys_PathStreamDescriptor_Close(&pIn->desc);
}

/* Analyzes against the given conformance and hands the result to the caller, who must release it.
   The options and the validator are released here already; the result is used without them. On
   failure it prints the error and returns NULL. */
static TVorlexPdfAValidation_AnalysisResult* Analyze(TVorlexPdf_Document* pDoc, int iConformance)
{
    TVorlexPdfAValidation_Validator* pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisOptions* pOptions = VorlexPdfAValidation_AnalysisOptions_New();
    TVorlexPdfAValidation_AnalysisResult* pResult;
    VorlexPdfAValidation_AnalysisOptions_SetConformance(pOptions, iConformance);
    pResult = VorlexPdfAValidation_Validator_Analyze(pValidator, pDoc, pOptions);
    if (!pResult)
        fprintf(stderr, "  analysis failed: %d %s\n", (int)Vorlex_GetLastError(), LastMessage());
    Vorlex_Release(pOptions);
    Vorlex_Release(pValidator);
    return pResult;
}

/* New conversion options, to be released by the caller. With 0 the conformance stays unset, and
   the conversion then picks its target from the analysis. */
static TVorlexPdfAConversion_ConversionOptions* Options(int iConformance)
{
    TVorlexPdfAConversion_ConversionOptions* p = VorlexPdfAConversion_ConversionOptions_New();
    if (iConformance)
        VorlexPdfAConversion_ConversionOptions_SetConformance(p, &iConformance);
    return p;
}

/* Converts into the named scratch file; the output's conformance (0 when the conversion
 * failed). The last error stays the call's. */
static int ConvertTo(TVorlexPdfAConversion_Converter* pConverter, TVorlexPdfAValidation_AnalysisResult* pAnalysis,
                     TVorlexPdf_Document* pDoc, const char* szOut, TVorlexPdfAConversion_ConversionOptions* pOptions,
                     TVorlexPdf_OutputOptions* pOutOptions)
{
    TVorlexSys_StreamDescriptor out;
    TVorlexPdf_Document* pResult;
    TVorlex_ErrorCode code;
    char szMessage[1024];
    TVorlexPdf_Conformance iConformance = 0;
    /* A scratch file that cannot be created also gives 0, before any conversion was tried. */
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, Path(szOut), 0))
        return 0;
    pResult = VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDoc, &out, pOptions, pOutOptions);
    /* The code and a copy of the message are saved at once, because the API calls below set the
       last error anew. */
    code = Vorlex_GetLastError();
    snprintf(szMessage, sizeof szMessage, "%s", LastMessage());
    if (getenv("PDFA_CONVERSION_TEST_VERBOSE"))
        fprintf(stderr, "  %s: %d %s\n", szOut, (int)code, szMessage);
    if (pResult) {
        /* The conformance comes from the output document itself and may be above level b when the
           target was raised. It has to be read before the release. */
        VorlexPdf_Document_GetConformance(pResult, &iConformance);
        Vorlex_Release(pResult);
    }
    /* The output's descriptor is closed after the document written to it has been released. */
    VorlexSys_PathStreamDescriptor_Close(&out);
    /* Puts the conversion's own error back, so that a check by the caller sees it and not the
       outcome of the cleanup calls. */
    Vorlex_SetLastErrorA(code, code ? szMessage : NULL);
    return pResult ? (int)iConformance : 0;
}

/* Whether the scratch file passes qpdf --check and validates as conforming through the API
 * against the conformance. */
static int Sound(const char* szName, int iConformance)
{
    char command[2048];
    TInput in;
    int bOk = 0;
    /* The path is put in single quotes for the shell, so the scratch folder's name must not
       contain one. */
    snprintf(command, sizeof command, "qpdf --check '%s' >/dev/null 2>&1", Path(szName));
    /* qpdf also returns a non-zero status for mere warnings, so a file it would have to repair
       fails here too. */
    if (system(command) != 0) {
        fprintf(stderr, "  qpdf --check fails on %s\n", szName);
        return 0;
    }
    if (OpenInput(&in, szName)) {
        TVorlexPdfAValidation_Validator* pValidator = VorlexPdfAValidation_Validator_New();
        TVorlexPdfAValidation_ValidationOptions* pOptions = VorlexPdfAValidation_ValidationOptions_New();
        TVorlexPdfAValidation_ValidationResult* pResult;
        /* The level asked may be lower than the one the output reached: plain_a2b.pdf comes out as
           0x1702 and is validated as 0x1701. */
        VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &iConformance);
        pResult = VorlexPdfAValidation_Validator_Validate(pValidator, in.pDoc, pOptions);
        bOk = pResult && VorlexPdfAValidation_ValidationResult_IsConforming(pResult);
        if (!bOk)
            fprintf(stderr, "  %s does not validate as 0x%x\n", szName, iConformance);
        if (pResult)
            Vorlex_Release(pResult);
        Vorlex_Release(pOptions);
        Vorlex_Release(pValidator);
    }
    CloseInput(&in);
    return bOk;
}

/* Stands in for pfWrite of an output that cannot be written: every call reports an error. */
static ptrdiff_t FailingWrite(void* pHandle, const void* pData, size_t nSize)
{
    (void)pHandle;
    (void)pData;
    (void)nSize;
    return -1;
}

/* Every check of Convert in its order, each with its code and text. */
static void CheckConvertChecks(void)
{
    /* Two inputs are needed to pair the analysis of one document with another document. */
    TInput text, three;
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    TVorlexPdfAConversion_ConversionOptions* pOptions = Options(0);
    TVorlexPdf_OutputOptions* pEncrypted = VorlexPdf_OutputOptions_New();
    TVorlexPdf_Encryption* pEncryption = VorlexPdf_Encryption_NewA("user", "owner", 0);
    TVorlexSys_StreamDescriptor out, noRead, noWrite, noSeek;
    if (!OpenInput(&text, "plainoi.pdf") || !OpenInput(&three, "threeoi.pdf")) {
        CHECK(!"inputs open");
        return;
    }
    VorlexPdf_OutputOptions_SetEncryption(pEncrypted, pEncryption);
    /* One analysis serves all the refused calls below. That works only because a call refused by a
       check leaves it usable, which is confirmed before the real conversion. */
    pAnalysis = Analyze(text.pDoc, 0x1701);
    CHECK(pAnalysis != NULL);
    VorlexSys_MemoryStreamDescriptor_Create(&out);
    /* The three variants are copies of the same descriptor with one function taken away. They
       share its handle, so only the original is closed at the end. */
    noRead = out;
    noRead.pfRead = NULL;
    noWrite = out;
    noWrite.pfWrite = NULL;
    noSeek = out;
    noSeek.pfSeek = NULL;

    CHECK(!VorlexPdfAConversion_Converter_Convert(NULL, pAnalysis, text.pDoc, &out, pOptions, NULL) &&
          Failed(2, "The converter object must be valid."));
    /* The converter is checked before the options, they before the analysis. */
    CHECK(!VorlexPdfAConversion_Converter_Convert(g_pForeign, NULL, NULL, NULL, g_pForeign, NULL) &&
          Failed(2, "The converter object must be valid."));
    /* The arguments after the wrong one are left null or wrong as well. The message therefore
       shows which check comes first, and each following call repairs one argument more. */
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, NULL, NULL, NULL, g_pForeign, NULL) &&
          Failed(3, "The options object must be valid."));
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, NULL, NULL, NULL, pOptions, NULL) &&
          Failed(3, "The analysis result object must be valid."));
    /* A live object of the wrong type is refused as an analysis just as null is. */
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, g_pForeign, text.pDoc, &out, NULL, NULL) &&
          Failed(3, "The analysis result object must be valid."));
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, NULL, NULL, NULL, NULL) &&
          Failed(3, "The input document object must be valid."));
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, NULL, NULL, NULL) &&
          Failed(3, "Argument output stream must not be null."));
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &noRead, NULL, NULL) &&
          Failed(3, "Argument output stream must be a readable stream."));
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &noWrite, NULL, NULL) &&
          Failed(3, "Argument output stream must be a writeable stream."));
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &noSeek, NULL, NULL) &&
          Failed(3, "Argument output stream must be a seekable stream."));
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &out, NULL, g_pForeign) &&
          Failed(3, "The output options object must be valid."));
    /* The analysis of one document with another. */
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, three.pDoc, &out, NULL, NULL) &&
          Failed(3, "The argument analysis is not the analysis result of the argument document."));
    /* The encrypted output options are valid in themselves; they are refused because the output is
       to be PDF/A. */
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &out, NULL, pEncrypted) &&
          Failed(3, "Encryption not allowed for PDF/A output."));
    {
        /* The analysis was made for part 2 (0x1701) and the options ask for part 1 (0x1401). */
        TVorlexPdfAConversion_ConversionOptions* p2 = Options(0x1401);
        CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &out, p2, NULL) &&
              Failed(3, "The PDF/A version of the analysis and the conversion options do not match."));
        Vorlex_Release(p2);
    }
    /* None of these used the analysis up. */
    CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis) == 0x1701);
    {
        /* A failing write: code 4, the analysis kept. */
        TVorlexSys_StreamDescriptor failing;
        TVorlexSys_StreamDescriptor mem;
        VorlexSys_MemoryStreamDescriptor_Create(&mem);
        /* A working memory stream in which only the write function is replaced, so the output
           passes the checks for null, reading, writing and seeking and fails once bytes are
           written. */
        failing = mem;
        failing.pfWrite = FailingWrite;
        CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &failing, NULL, NULL) &&
              Failed(4, NULL));
        /* The analysis still answers, so the conversion that follows can use it again. */
        CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis) == 0x1701 && Failed(0, NULL));
        if (getenv("PDFA_CONVERSION_TEST_VERBOSE"))
            fprintf(stderr, "  after failing write: 0x%x %d %s\n", VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis), (int)Vorlex_GetLastError(), LastMessage());
        VorlexSys_MemoryStreamDescriptor_Close(&mem);
    }
    /* A kept analysis converts; afterwards it is used up. */
    CHECK(ConvertTo(pConverter, pAnalysis, text.pDoc, "checks_out.pdf", NULL, NULL) != 0 && Failed(0, NULL));
    /* The conversion is retried after the failed write, so the output must also be whole and
       valid, not merely present. */
    CHECK(Sound("checks_out.pdf", 0x1701));
    /* A used-up analysis behaves like an invalid handle. Its own getters report code 2, while
       Convert, where it is an argument, reports code 3 for it. */
    CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis) == 0 &&
          Failed(2, "The analysis result object must be valid."));
    /* A count of 0 could be a real answer, so the failure value is -1. */
    CHECK(VorlexPdfAValidation_AnalysisResult_GetFontCount(pAnalysis) == -1);
    CHECK(!VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, text.pDoc, &out, NULL, NULL) &&
          Failed(3, "The analysis result object must be valid."));

    /* The handle still has to be released by its owner, even though the conversion used the
       analysis up. */
    Vorlex_Release(pAnalysis);
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    Vorlex_Release(pEncryption);
    Vorlex_Release(pEncrypted);
    Vorlex_Release(pOptions);
    Vorlex_Release(pConverter);
    CloseInput(&three);
    CloseInput(&text);
}

/* The exiftool history of the scratch file contains the text. */
static int HistoryHas(const char* szName, const char* szText)
{
    char command[2048];
    /* The text may stand under either tag, so both are printed one after the other. The semicolon
       runs the second command whatever the first returned. */
    snprintf(command, sizeof command, "exiftool -b -XMP-xmpMM:HistoryParameters '%s' 2>/dev/null; "
             "exiftool -b -XMP-xmpMM:History '%s' 2>/dev/null", Path(szName), Path(szName));
    return OutputHas(command, szText);
}

/* Target conformances: the part at level b raised as the premises allow, and a level that
 * the premises refuse (code 18, the analysis kept). */
static void CheckTargets(void)
{
    /* One converter is used for all the inputs of this function, so the steps also show that a
       failed conversion does not spoil the next one. */
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TInput in;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    TVorlexPdfAConversion_ConversionOptions* pOptions;
    int iGot;

    /* A tagged document without text goes from PDF/A-3b to PDF/A-3a. */
    if (OpenInput(&in, "taggedoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1711);
        iGot = ConvertTo(pConverter, pAnalysis, in.pDoc, "tagged_a3.pdf", NULL, NULL);
        /* No options are given, so the level is chosen automatically: 0x1711 is raised to 0x1713. */
        CHECK(iGot == 0x1713 && Failed(0, NULL));
        if (iGot != 0x1713)
            fprintf(stderr, "  tagged: 0x%x %s\n", iGot, LastMessage());
        CHECK(Sound("tagged_a3.pdf", 0x1713));
        CHECK(HistoryHas("tagged_a3.pdf", "Converted to PDF/A-3a"));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }

    /* PDF/A-2a of an untagged document: code 18 with the premise's text; then 2b. */
    if (OpenInput(&in, "plainoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1701);
        pOptions = Options(0x1703);
        /* The message holds two texts, the general refusal and the premise that was not met. Each
           is searched for on its own, so the wording between them does not matter. */
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "plain_a2a.pdf", pOptions, NULL) == 0 &&
              Failed(18, NULL) && strstr(LastMessage(), "File cannot be converted to meet this compliance.") &&
              strstr(LastMessage(), "Input file contains no tagging information."));
        /* Since the analysis was kept, the second conversion below uses it without analyzing
           again. */
        CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis) == 0x1701 && Failed(0, NULL));
        Vorlex_Release(pOptions);
        pOptions = Options(0x1701);
        VorlexPdfAConversion_ConversionOptions_SetImageQuality(pOptions, 0.555);
        /* Level b asked, raised to u: the page has no text. */
        iGot = ConvertTo(pConverter, pAnalysis, in.pDoc, "plain_a2b.pdf", pOptions, NULL);
        /* The options name 0x1701 and the output is 0x1702: asking for level b sets a lower bound
           and still allows the raise. */
        CHECK(iGot == 0x1702 && Failed(0, NULL));
        CHECK(Sound("plain_a2b.pdf", 0x1701));
        Vorlex_Release(pOptions);
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }

    /* A signed input: the signature goes (an event of category 0x10000, severity 1, and its
     * history line), its visible widget becomes a stamp. */
    if (OpenInput(&in, "signed.pdf")) {
        char command[2048];
        int i, bSignature = 0;
        VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, NULL, RecordW);
        /* Resetting the count here leaves only the events of this input for the loop below. */
        g_nEvents = 0;
        pAnalysis = Analyze(in.pDoc, 0x1701);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsSigned(pAnalysis) == 1);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "signed_a2.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        /* The event is found by category and severity, not by its text; the history line is
           checked separately. */
        for (i = 0; i < g_nEvents; ++i)
            if (g_aEvents[i].iCategory == 0x10000 && g_aEvents[i].iSeverity == 1)
                bSignature = 1;
        CHECK(bSignature);
        CHECK(HistoryHas("signed_a2.pdf", "  - Removed signatures of signed input file."));
        /* Prints the subtypes of the first page's annotations as a list. The text looked for
           includes the brackets, so the stamp must be the only annotation on the page. The number
           of form fields is printed after it but not checked. */
        snprintf(command, sizeof command,
                 "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                 "print([str(a.Subtype) for a in p.pages[0].obj.get('/Annots', [])], '/AcroForm' in p.Root and "
                 "len(p.Root.AcroForm.get('/Fields', [])))\" '%s'",
                 Path("signed_a2.pdf"));
        CHECK(OutputHas(command, "['/Stamp']"));
        CHECK(Sound("signed_a2.pdf", 0x1701));
        /* The handler was added with a null context, so it has to be removed with one. The inputs
           that follow then run without recording. */
        VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(pConverter, NULL, RecordW);
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }

    /* Unrendered XFA fields: code 19, the analysis used up. */
    if (OpenInput(&in, "xfa.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1701);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "xfa_a2.pdf", NULL, NULL) == 0 &&
              Failed(19, "The file contains unrendered XFA fields."));
        /* Unlike the refused level above, this failure uses the analysis up, so the getter fails
           with code 2. */
        CHECK(VorlexPdfAValidation_AnalysisResult_IsSigned(pAnalysis) == 0 &&
              Failed(2, "The analysis result object must be valid."));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }

    /* Metadata settings of the output options reach the output. */
    if (OpenInput(&in, "plainoi.pdf")) {
        TVorlexPdf_OutputOptions* pOut = VorlexPdf_OutputOptions_New();
        TVorlexPdf_MetadataSettings* pSettings = VorlexPdf_MetadataSettings_New();
        char command[2048];
        VorlexPdf_MetadataSettings_SetTitleA(pSettings, "Converted title");
        VorlexPdf_OutputOptions_SetMetadataSettings(pOut, pSettings);
        pAnalysis = Analyze(in.pDoc, 0x1701);
        pOptions = Options(0);
        /* Copying is off, so the title has to come from the metadata settings. */
        VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(pOptions, 0);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "plain_titled.pdf", pOptions, pOut) != 0 && Failed(0, NULL));
        /* With -s3 exiftool prints the bare value without the tag's name. */
        snprintf(command, sizeof command, "exiftool -s3 -XMP-dc:Title '%s' 2>/dev/null", Path("plain_titled.pdf"));
        CHECK(OutputHas(command, "Converted title"));
        CHECK(Sound("plain_titled.pdf", 0x1701));
        Vorlex_Release(pOptions);
        Vorlex_Release(pAnalysis);
        Vorlex_Release(pSettings);
        Vorlex_Release(pOut);
        CloseInput(&in);
    }

    /* Copy metadata off without metadata settings still copies the input's metadata. */
    if (OpenInput(&in, "titled.pdf")) {
        char command[2048];
        pAnalysis = Analyze(in.pDoc, 0x1701);
        pOptions = Options(0);
        VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(pOptions, 0);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "titled_a2.pdf", pOptions, NULL) != 0 && Failed(0, NULL));
        snprintf(command, sizeof command, "exiftool -s3 -XMP-dc:Title '%s' 2>/dev/null", Path("titled_a2.pdf"));
        /* This is the counterpart of the case with settings: here the copy flag is off too, yet
           the input's title must appear in the output. */
        CHECK(OutputHas(command, "Input title"));
        Vorlex_Release(pOptions);
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }

    /* An analysis against a plain PDF version converts only with a PDF/A conformance of its
     * part; without options it fails. */
    if (OpenInput(&in, "plainoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1700);
        /* The conversion is tried only if the analysis gave a result. Its conformance is not
           PDF/A, and with no options there is nothing else to take the target from. */
        if (pAnalysis) {
            CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "plain_pdf17.pdf", NULL, NULL) == 0 &&
                  Failed(3, "The analysis conformance must be PDF/A."));
            Vorlex_Release(pAnalysis);
        }
        CloseInput(&in);
    }
    Vorlex_Release(pConverter);
}

/* Events: W before A for each event, severities by category, data parts, the events of
 * opening delivered at the start, and the history lines. */
static void CheckEvents(void)
{
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TInput in;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    int i, iFirst;

    /* The registrations alternate between the two forms, so the order in which the calls arrive
       shows that they are grouped by form. The last one repeats the second with the same context
       and must lead to a call of its own. */
    VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, (void*)1, RecordW);
    VorlexPdfAConversion_Converter_AddConversionEventHandlerA(pConverter, (void*)2, RecordA);
    VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, (void*)3, RecordW);
    VorlexPdfAConversion_Converter_AddConversionEventHandlerA(pConverter, (void*)2, RecordA);

    /* The rebuilt cross-reference table of opening comes first. */
    if (OpenInput(&in, "brokenxref.pdf")) {
        g_nEvents = 0;
        pAnalysis = Analyze(in.pDoc, 0x1701);
        /* The analysis delivers nothing to the converter's handlers. What was noted on opening
           waits until Convert runs. */
        CHECK(g_nEvents == 0);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "broken_a2b.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        /* Four calls make one event here, as there are four registrations. */
        CHECK(g_nEvents >= 4);
        /* A failed CHECK does not leave the function, so the records are read only when they
           exist. */
        if (g_nEvents >= 4) {
            CHECK(g_aEvents[0].iCategory == 0x2 && g_aEvents[0].iSeverity == 2);
            if (g_aEvents[0].iCategory != 0x2)
                fprintf(stderr, "  first event: %x %s\n", g_aEvents[0].iCategory, g_aEvents[0].szMessage);
        }
        /* Each event: W(1), W(3), A(2), A(2); the same values in both forms. */
        CHECK(g_nEvents % 4 == 0);
        /* Walks in steps of four. Records i and i + 2 are the first W and the first A call of the
           same event, which is why they are compared. */
        for (i = 0; i + 3 < g_nEvents; i += 4) {
            CHECK(g_aEvents[i].cForm == 'W' && g_aEvents[i].iTag == 1);
            CHECK(g_aEvents[i + 1].cForm == 'W' && g_aEvents[i + 1].iTag == 3);
            CHECK(g_aEvents[i + 2].cForm == 'A' && g_aEvents[i + 2].iTag == 2);
            CHECK(g_aEvents[i + 3].cForm == 'A' && g_aEvents[i + 3].iTag == 2);
            CHECK(strcmp(g_aEvents[i].szMessage, g_aEvents[i + 2].szMessage) == 0);
            CHECK(g_aEvents[i].iCode == g_aEvents[i + 2].iCode && g_aEvents[i].iPage == g_aEvents[i + 2].iPage);
            /* The events concern the outer document and not an embedded file, so the data part is
               null in both forms. */
            CHECK(g_aEvents[i].bNullDataPart && g_aEvents[i + 2].bNullDataPart);
        }
        for (i = 0; i < g_nEvents; ++i) {
            int c = g_aEvents[i].iCategory;
            /* The categories listed have severity 1 and the others severity 2. The first event
               above, category 0x2, is not in the list and so has severity 2. */
            int bInfo = c == 0x4 || c == 0x8 || c == 0x10 || c == 0x20 || c == 0x40 || c == 0x100 || c == 0x200 ||
                        c == 0x400 || c == 0x800 || c == 0x1000 || c == 0x4000 || c == 0x10000;
            CHECK(g_aEvents[i].iSeverity == (bInfo ? 1 : 2));
        }
        CHECK(HistoryHas("broken_a2b.pdf", "Repaired corrupt input document."));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }

    /* Without handlers the categories still reach the history text. */
    VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(pConverter, (void*)1, RecordW);
    VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(pConverter, (void*)3, RecordW);
    VorlexPdfAConversion_Converter_RemoveConversionEventHandlerA(pConverter, (void*)2, RecordA);
    /* The A handler was registered twice with the same context, and one removal takes away one
       registration only. */
    VorlexPdfAConversion_Converter_RemoveConversionEventHandlerA(pConverter, (void*)2, RecordA);
    if (OpenInput(&in, "twofiles.pdf")) {
        g_nEvents = 0;
        pAnalysis = Analyze(in.pDoc, 0x1401);
        /* The exact conformance is compared, so part 1 must stay at level b for this input. */
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "nohandlers_a1b.pdf", NULL, NULL) == 0x1401 &&
              Failed(0, NULL));
        /* Nothing was recorded although files were removed, which the history lines below prove. */
        CHECK(g_nEvents == 0);
        CHECK(HistoryHas("nohandlers_a1b.pdf", "Converted to PDF/A-1b:"));
        CHECK(HistoryHas("nohandlers_a1b.pdf", "  - Removed embedded files."));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* A conversion with no event of the listed kinds: the display name only. */
    if (OpenInput(&in, "plainoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1701);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "plain_a2.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        CHECK(HistoryHas("plain_a2.pdf", "Converted to PDF/A-2"));
        /* Each category line in the history starts with two spaces and a dash, so without that
           prefix no category was listed. */
        CHECK(!HistoryHas("plain_a2.pdf", "  - "));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    iFirst = 0;
    (void)iFirst;
    Vorlex_Release(pConverter);
}

/* The input's embedded files by PDF/A part. */
static void CheckEmbeddedFiles(void)
{
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TInput in;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    char command[2048];
    int iConverting, iDone;
    /* Just one W handler is registered, so CountEvents gives the number of events. */
    VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, NULL, RecordW);

    /* PDF/A-1b: both files removed, one event each. */
    if (OpenInput(&in, "twofiles.pdf")) {
        g_nEvents = 0;
        pAnalysis = Analyze(in.pDoc, 0x1401);
        CHECK(VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(pAnalysis) == 1);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "twofiles_a1b.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        CHECK(CountEvents('W', 0x8000, 0x10000002) == 2);
        /* The count alone could be reached by reporting one file twice, so each name is looked
           for. */
        CHECK(FindEvent('W', "Removed embedded file 'a.txt'.", 0) >= 0);
        CHECK(FindEvent('W', "Removed embedded file 'b.txt'.", 0) >= 0);
        /* pdfdetach reads the written file independently of the API and prints the number of
           embedded files. Its error output is included in what is searched. */
        snprintf(command, sizeof command, "pdfdetach -list '%s' 2>&1", Path("twofiles_a1b.pdf"));
        CHECK(OutputHas(command, "0 embedded files"));
        CHECK(HistoryHas("twofiles_a1b.pdf", "  - Removed embedded files."));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* PDF/A-3b: both kept unchanged. */
    if (OpenInput(&in, "twofiles.pdf")) {
        g_nEvents = 0;
        pAnalysis = Analyze(in.pDoc, 0x1711);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "twofiles_a3b.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        /* Copying a file unchanged has a category and code of its own, 0x4000 and 0xF000000, apart
           from the 0x8000 used for removal. */
        CHECK(CountEvents('W', 0x4000, 0xF000000) == 2);
        CHECK(FindEvent('W', "Copied embedded file 'a.txt'.", 0) >= 0);
        snprintf(command, sizeof command, "pdfdetach -list '%s' 2>&1", Path("twofiles_a3b.pdf"));
        CHECK(OutputHas(command, "a.txt") && OutputHas(command, "b.txt"));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* PDF/A-2b: a non-conforming embedded PDF is converted by a nested conversion whose
     * events carry its data part. */
    if (OpenInput(&in, "goodinner.pdf")) {
        g_nEvents = 0;
        pAnalysis = Analyze(in.pDoc, 0x1701);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(pAnalysis) == 1);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "goodinner_a2b.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        /* The two events bracket the nested conversion. The second text stops at "PDF/A-2" because
           the level reached may be raised above b. */
        iConverting = FindEvent('W', "Converting embedded file 'inner.pdf' to PDF/A-2b.", 0);
        iDone = FindEvent('W', "Successfully converted embedded file 'inner.pdf' to PDF/A-2", 0);
        CHECK(iConverting >= 0 && iDone > iConverting);
        if (iConverting >= 0) {
            CHECK(g_aEvents[iConverting].iCategory == 0x4000 && g_aEvents[iConverting].iCode == 0xF000001);
            /* The announcement comes from the outer conversion, so it carries no data part, unlike
               the events that follow it. */
            CHECK(g_aEvents[iConverting].bNullDataPart);
        }
        if (iDone >= 0)
            CHECK(g_aEvents[iDone].iCode == 0xF000002);
        {
            int i, bNested = 0;
            /* Only the records between the two events count. If the closing event was not found,
               iDone is -1 and the loop does not run, which fails the check that follows. */
            for (i = iConverting + 1; i < iDone && i >= 0; ++i)
                if (strcmp(g_aEvents[i].szDataPart, "embedded-file:inner.pdf") == 0)
                    bNested = 1;
            CHECK(bNested);
        }
        CHECK(Sound("goodinner_a2b.pdf", 0x1701));
        /* The nested conversion's categories reach the enclosing history text. */
        CHECK(HistoryHas("goodinner_a2b.pdf", "  - Repaired corrupt input document."));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* One that the nested conversion cannot make conforming is removed, and says why. */
    if (OpenInput(&in, "badinner.pdf")) {
        g_nEvents = 0;
        pAnalysis = Analyze(in.pDoc, 0x1701);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "badinner_a2b.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        /* The text runs on into the reason given by the nested conversion, so this finds the event
           only if both parts are in one message. */
        iDone = FindEvent('W',
                        "Removed embedded file 'inner.pdf' because it cannot be converted to PDF/A-2b. "
                        "The document contains no pages.",
                        0);
        CHECK(iDone >= 0);
        if (iDone >= 0)
            CHECK(g_aEvents[iDone].iCategory == 0x8000 && g_aEvents[iDone].iCode == 0x10000001 &&
                  g_aEvents[iDone].iSeverity == 2);
        snprintf(command, sizeof command, "pdfdetach -list '%s' 2>&1", Path("badinner_a2b.pdf"));
        CHECK(OutputHas(command, "0 embedded files"));
        /* The outer document has to be valid PDF/A even though its embedded file could not be
           converted. */
        CHECK(Sound("badinner_a2b.pdf", 0x1701));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* Nine levels of nesting end without running away (the outer document has device colours
     * without an output intent: the conversion succeeds or fails its post-analysis). */
    if (OpenInput(&in, "nest9.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1701);
        CHECK(pAnalysis != NULL && VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(pAnalysis) == 1);
        {
            /* Both outcomes are accepted, but each must come with its own error state: no error
               with an output, or code 10 with the given text without one. */
            int iGot = ConvertTo(pConverter, pAnalysis, in.pDoc, "nest9_a2b.pdf", NULL, NULL);
            CHECK(iGot != 0 ? Failed(0, NULL) : Failed(10, "Unable to convert document to PDF/A."));
        }
        /* The analysis is used up in either case, by the failure with code 10 as well as by a
           success. */
        CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis) == 0 && Failed(2, NULL));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    Vorlex_Release(pConverter);
}

/* Release functions that count their calls (memory descriptors have none of their own). */
static int g_nReleased[2];

/* Each of the two functions has its own counter, so the test can tell which descriptor was
   released and how often. */
static void ReleaseFirst(void* pHandle)
{
    (void)pHandle;
    ++g_nReleased[0];
}

static void ReleaseSecond(void* pHandle)
{
    (void)pHandle;
    ++g_nReleased[1];
}

/* A second invoice replaces the first, whose descriptor is released then; the second one
 * goes with the converter. */
static void CheckInvoiceReplaced(void)
{
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexSys_StreamDescriptor first, second, a, b;
    unsigned char* pData;
    size_t nSize;
    CHECK(ReadFile(Path("invoice.xml"), &pData, &nSize));
    VorlexSys_MemoryStreamDescriptor_Create(&first);
    VorlexSys_MemoryStreamDescriptor_Create(&second);
    first.pfWrite(first.pHandle, pData, nSize);
    second.pfWrite(second.pHandle, pData, nSize);
    /* ReadFile hands over a buffer that the caller frees. Both streams have been written from it
       by now. */
    free(pData);
    /* The copies share the handle of the real stream and differ only in the release function. The
       originals stay with the test, which closes them itself. */
    a = first;
    a.pfRelease = ReleaseFirst;
    b = second;
    b.pfRelease = ReleaseSecond;
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 2, &a, NULL) == 1);
    /* Adding the invoice must not release its descriptor; the converter still needs it for the
       conversions to come. */
    CHECK(g_nReleased[0] == 0);
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 2, &b, NULL) == 1);
    /* The first descriptor is released when the second invoice is added, not later when the
       converter goes. */
    CHECK(g_nReleased[0] == 1 && g_nReleased[1] == 0);
    Vorlex_Release(pConverter);
    /* The first counter must still be 1: releasing the converter must not release the replaced
       descriptor a second time. */
    CHECK(g_nReleased[0] == 1 && g_nReleased[1] == 1);
    VorlexSys_MemoryStreamDescriptor_Close(&first);
    VorlexSys_MemoryStreamDescriptor_Close(&second);
}

/* Invoices and associated files. */
static void CheckInvoicesAndFiles(void)
{
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexSys_StreamDescriptor invoice, note, noRead, noSeek;
    TVorlexPdfAConversion_AFRelationship iData = 2;
    TInput in;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    char command[2048];
    int iAssociate;
    /* The month is 13, so this is no date. It is used below to see what happens to a modification
       date that makes no sense. */
    TVorlexSys_Date badDate = {2024, 13, 1, 0, 0, 0, 1, 0, 0};

    CHECK(VorlexSys_PathStreamDescriptor_CreateA(&invoice, Path("invoice.xml"), 1));
    CHECK(VorlexSys_PathStreamDescriptor_CreateA(&note, Path("note.txt"), 1));
    /* Reading and seeking are both missing here, and the message names reading, so that is checked
       first. noSeek below lacks seeking only. */
    noRead = invoice;
    noRead.pfRead = NULL;
    noRead.pfSeek = NULL;
    noSeek = invoice;
    noSeek.pfSeek = NULL;
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(NULL, 1, &invoice, NULL) == 0 && Failed(2, NULL));
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 1, NULL, NULL) == 0 &&
          Failed(3, "Argument invoice stream must not be null."));
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 1, &noRead, NULL) == 0 &&
          Failed(3, "Argument invoice stream must be a readable stream."));
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 1, &noSeek, NULL) == 0 &&
          Failed(3, "Argument invoice stream must be a seekable stream."));
    CHECK(VorlexPdfAConversion_Converter_AddAssociatedFileA(NULL, &note, "note.txt", NULL, NULL, NULL, NULL, NULL) ==
              0 &&
          Failed(2, NULL));
    CHECK(VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, NULL, "note.txt", NULL, NULL, NULL, NULL,
                                                           NULL) == 0 &&
          Failed(3, NULL));

    /* A Factur-X invoice. */
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 2, &invoice, &iData) == 1 && Failed(0, NULL));

    /* Refused below PDF/A-3: code 21 with the reason; the analysis is used up. */
    if (OpenInput(&in, "threeoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1701);
        /* The invoice was accepted when it was added and is refused only here, because the part of
           PDF/A is not known before the conversion. It stays queued for the PDF/A-3 run below. */
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "invoice_a2b.pdf", NULL, NULL) == 0 && Failed(21, NULL) &&
              strstr(LastMessage(), "XML invoices are only supported with PDF/A-3"));
        CHECK(VorlexPdfAValidation_AnalysisResult_IsConforming(pAnalysis) == 0 && Failed(2, NULL));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* PDF/A-3: the invoice and the associated files (document, page 3, none given). */
    iAssociate = 0;
    /* An associate of 0 means the whole document and a positive number means that page. The
       pointers that may be null are exercised one way or the other over the three calls. */
    CHECK(VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, &note, "doc-note.txt", &iAssociate, &iData,
                                                           "text/plain", "A note", NULL) == 1 &&
          Failed(0, NULL));
    iAssociate = 3;
    /* The same note stream is queued again under another name, and then a third time, so the files
       must not depend on each other's read position. The bad date does not make the call fail. */
    CHECK(VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, &note, "page-note.txt", &iAssociate, NULL,
                                                           NULL, NULL, &badDate) == 1 &&
          Failed(0, NULL));
    CHECK(VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, &note, "plain-note.txt", NULL, NULL, NULL,
                                                           NULL, NULL) == 1 &&
          Failed(0, NULL));
    if (OpenInput(&in, "threeoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1711);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "invoice_a3b.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        if (Vorlex_GetLastError())
            fprintf(stderr, "  invoice_a3b: %s\n", LastMessage());
        snprintf(command, sizeof command, "pdfdetach -list '%s' 2>&1", Path("invoice_a3b.pdf"));
        CHECK(OutputHas(command, "factur-x.xml"));
        CHECK(OutputHas(command, "doc-note.txt") && OutputHas(command, "page-note.txt") &&
              OutputHas(command, "plain-note.txt"));
        /* The folder is made anew, so files left by an earlier run cannot make the check pass. The
           && chain fails at the first step that fails, and xmllint then checks that the extracted
           invoice is well-formed. */
        snprintf(command, sizeof command,
                 "cd '%s' && rm -rf detached && mkdir detached && pdfdetach -saveall -o detached '%s' && "
                 "xmllint --noout detached/factur-x.xml",
                 g_dir, Path("invoice_a3b.pdf"));
        CHECK(system(command) == 0);
        /* The page-associated file sits in page 3's AF, the others in the catalog's. */
        snprintf(command, sizeof command,
                 "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                 "print(sorted(str(f.UF) for f in p.Root.AF), [str(f.UF) for f in p.pages[2].obj.AF])\" '%s'",
                 Path("invoice_a3b.pdf"));
        /* Without an associate the file belongs to the document, so plain-note.txt is in the
           catalog's list. Pages count from 0 in pikepdf, so pages[2] is page 3. */
        CHECK(OutputHas(command, "['doc-note.txt', 'factur-x.xml', 'plain-note.txt'] ['page-note.txt']"));
        /* The date with month 13 was dropped: the file has the time of the call. Its year is
           the year now or an hour ago (a run may cross a new year), here or in UTC. */
        {
            char szYears[4][16];
            time_t now = time(NULL);
            time_t hourAgo = now - 3600;
            struct tm parts;
            /* The pattern gives six characters, such as "D:2024", which is as much as the script
               prints of the date. parts can be reused in each call because strftime has finished
               with it by then. */
            strftime(szYears[0], sizeof szYears[0], "D:%Y", localtime_r(&now, &parts));
            strftime(szYears[1], sizeof szYears[1], "D:%Y", localtime_r(&hourAgo, &parts));
            strftime(szYears[2], sizeof szYears[2], "D:%Y", gmtime_r(&now, &parts));
            strftime(szYears[3], sizeof szYears[3], "D:%Y", gmtime_r(&hourAgo, &parts));
            snprintf(command, sizeof command,
                     "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                     "print(str(p.pages[2].obj.AF[0].EF.F.Params.ModDate)[:6])\" '%s'",
                     Path("invoice_a3b.pdf"));
            CHECK(OutputHas(command, szYears[0]) || OutputHas(command, szYears[1]) ||
                  OutputHas(command, szYears[2]) || OutputHas(command, szYears[3]));
        }
        CHECK(Sound("invoice_a3b.pdf", 0x1711));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* An associate beyond the page count: code 2. */
    iAssociate = 4;
    /* The page number is accepted here, since the converter has no document to compare it with
       yet. It is refused during the conversion of this three-page input. */
    CHECK(VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, &note, "far.txt", &iAssociate, NULL, NULL,
                                                           NULL, NULL) == 1);
    if (OpenInput(&in, "threeoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1711);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "far_a3b.pdf", NULL, NULL) == 0 &&
              Failed(2, "Invalid value for the 'associate' parameter for the embedded file."));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    /* The converter holds the queued descriptors, so it is released before they are closed. */
    Vorlex_Release(pConverter);
    VorlexSys_PathStreamDescriptor_Close(&note);
    VorlexSys_PathStreamDescriptor_Close(&invoice);

    /* A file that is no invoice: code 21. */
    pConverter = VorlexPdfAConversion_Converter_New();
    /* The invoice descriptor was closed above and is used again, this time for a plain text file.
       Adding it succeeds, and the conversion finds out that it is no invoice. */
    CHECK(VorlexSys_PathStreamDescriptor_CreateA(&invoice, Path("note.txt"), 1));
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 1, &invoice, NULL) == 1);
    if (OpenInput(&in, "threeoi.pdf")) {
        pAnalysis = Analyze(in.pDoc, 0x1711);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "zugferd_a3b.pdf", NULL, NULL) == 0 && Failed(21, NULL));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
    }
    Vorlex_Release(pConverter);
    VorlexSys_PathStreamDescriptor_Close(&invoice);
}

/* An output descriptor that counts the calls made after its caller closed it. */
typedef struct {
    /* The real file stream that the calls are passed on to while the output is open. */
    TVorlexSys_StreamDescriptor inner;
    /* Set by the test when it closes the stream; from then on each call is a late one. */
    int bClosed;
    int nLate;
} TWatched;

/* Each function of the descriptor goes through here first. A late call is counted and answered
   with a failure value, so it never reaches the inner stream, which is closed by then. */
static int Late(void* pHandle)
{
    TWatched* p = (TWatched*)pHandle;
    if (p->bClosed)
        ++p->nLate;
    return p->bClosed;
}

static int64_t WatchedGetLength(void* h)
{
    /* The functions returning a size or a position report failure with -1, and seeking reports it
       with 0. */
    return Late(h) ? -1 : ((TWatched*)h)->inner.pfGetLength(((TWatched*)h)->inner.pHandle);
}

static int WatchedSeek(void* h, int64_t n)
{
    return Late(h) ? 0 : ((TWatched*)h)->inner.pfSeek(((TWatched*)h)->inner.pHandle, n);
}

static int64_t WatchedTell(void* h)
{
    return Late(h) ? -1 : ((TWatched*)h)->inner.pfTell(((TWatched*)h)->inner.pHandle);
}

static ptrdiff_t WatchedRead(void* h, void* p, size_t n)
{
    return Late(h) ? -1 : ((TWatched*)h)->inner.pfRead(((TWatched*)h)->inner.pHandle, p, n);
}

static ptrdiff_t WatchedWrite(void* h, const void* p, size_t n)
{
    return Late(h) ? -1 : ((TWatched*)h)->inner.pfWrite(((TWatched*)h)->inner.pHandle, p, n);
}

static void WatchedRelease(void* h)
{
    /* The result is not needed: releasing passes nothing on, as the test closes the inner stream
       itself. A release after closing still counts as late. */
    Late(h);
}

/* One converter, two runs with the same associated file and invoice: each output has both
 * (the second not a copy of what the first stored), and once the caller has released the
 * first output document and closed its stream, nothing uses that stream again, neither
 * the second run nor the converter's release. */
static void CheckFilesForEveryRun(void)
{
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexSys_StreamDescriptor invoice, note;
    TVorlexPdfAValidation_AnalysisResult* pAnalysis;
    TVorlexPdf_Document* pResult;
    TWatched watched;
    TInput in;
    char command[2048];
    int i;
    CHECK(VorlexSys_PathStreamDescriptor_CreateA(&invoice, Path("invoice.xml"), 1));
    CHECK(VorlexSys_PathStreamDescriptor_CreateA(&note, Path("note.txt"), 1));
    CHECK(VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, 2, &invoice, NULL) == 1);
    CHECK(VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, &note, "note.txt", NULL, NULL, "text/plain",
                                                           NULL, NULL) == 1);
    /* Cleared before the input is opened, so that the final check reads a defined count even if
       the runs are skipped. */
    memset(&watched, 0, sizeof watched);
    if (OpenInput(&in, "threeoi.pdf")) {
        CHECK(VorlexSys_PathStreamDescriptor_CreateA(&watched.inner, Path("run1_a3b.pdf"), 0));
        {
            /* The members are set by position: length, seek, tell, read, write, release, then the
               handle. The handle points to watched, which outlives the converter, so a late call
               can still be counted. */
            TVorlexSys_StreamDescriptor out = {WatchedGetLength, WatchedSeek, WatchedTell, WatchedRead,
                                               WatchedWrite, WatchedRelease, &watched};
            pAnalysis = Analyze(in.pDoc, 0x1711);
            pResult = VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, in.pDoc, &out, NULL, NULL);
            CHECK(pResult != NULL && Failed(0, NULL));
            /* The document has to go before the stream is marked closed, since its release may
               still use the stream. */
            if (pResult)
                Vorlex_Release(pResult);
            Vorlex_Release(pAnalysis);
        }
        /* From here on the second run and the converter's release are under watch. */
        watched.bClosed = 1;
        VorlexSys_PathStreamDescriptor_Close(&watched.inner);
        /* The first conversion used its analysis up, so the second run needs a new one. */
        pAnalysis = Analyze(in.pDoc, 0x1711);
        CHECK(ConvertTo(pConverter, pAnalysis, in.pDoc, "run2_a3b.pdf", NULL, NULL) != 0 && Failed(0, NULL));
        Vorlex_Release(pAnalysis);
        CloseInput(&in);
        for (i = 1; i <= 2; i++) {
            const char* szName = i == 1 ? "run1_a3b.pdf" : "run2_a3b.pdf";
            snprintf(command, sizeof command, "pdfdetach -list '%s' 2>&1", Path(szName));
            CHECK(OutputHas(command, "note.txt") && OutputHas(command, "factur-x.xml"));
            /* cmp compares the extracted note byte for byte with the source in the scratch folder.
               An empty or shortened copy in the second run would pass the name check above but
               fail here. */
            snprintf(command, sizeof command,
                     "cd '%s' && rm -rf detached && mkdir detached && pdfdetach -saveall -o detached '%s' && "
                     "cmp detached/note.txt note.txt && xmllint --noout detached/factur-x.xml",
                     g_dir, Path(szName));
            CHECK(system(command) == 0);
            CHECK(Sound(szName, 0x1711));
        }
    }
    Vorlex_Release(pConverter);
    /* Read after the converter is gone, so calls made while it is released are included. */
    CHECK(watched.nLate == 0);
    VorlexSys_PathStreamDescriptor_Close(&note);
    VorlexSys_PathStreamDescriptor_Close(&invoice);
}

int main(int argc, char** argv)
{
    char command[2048];
    int nMade;
    if (argc < 2) {
        fprintf(stderr, "usage: %s <fixture script>\n", argv[0]);
        return 2;
    }
    /* A non-zero result means there are no fixtures; it is handed on unchanged as the exit status. */
    nMade = MakeFixtureDir("pdfaconv", argv[1],
                           "the fixtures need /usr/bin/python3 with reportlab, pikepdf and PIL, and ghostscript");
    if (nMade != 0)
        return nMade;
    /* The working directory becomes the scratch folder before any check runs. */
    if (chdir(g_dir) != 0)
        return 2;
    Vorlex_Initialize();
    /* Needs the initialized library, and must come before the first check because they all share
       the handle. */
    g_pForeign = Vorlex_StringList_New();
    CheckOptions();
    CheckHandlerLists();
    CheckConvertChecks();
    CheckTargets();
    CheckEvents();
    CheckEmbeddedFiles();
    CheckInvoicesAndFiles();
    CheckInvoiceReplaced();
    CheckFilesForEveryRun();
    /* Released before Vorlex_Uninitialize, like every other object. */
    Vorlex_Release(g_pForeign);
    Vorlex_Uninitialize();
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The folder is removed only after a run without failures, so the outputs of a failed run stay
       for inspection. A failed removal is reported but does not change the exit status. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    return g_failures ? 1 : 0;
}
