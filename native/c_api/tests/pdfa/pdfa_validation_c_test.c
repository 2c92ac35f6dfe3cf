/* PDF/A validation and analysis as a C caller sees them, through libVorlexSdk.so only:
 * every check, code and message of the validator, the options and the results, their
 * equality and hash codes (against a CRC-32 computed here); handler registration and the
 * order of delivery with several A and W handlers; the conformance checked with and
 * without options on documents made by reportlab, gs -dPDFA=1, 2 and 3 and pikepdf; the
 * data parts of findings in embedded PDF files (a chain nine deep among them); and the
 * analysis result's answers and its state once its document is closed.
 * Usage: c_api_pdfa_validation_c_test pdfa_validation_c_fixtures.py */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sign_c_testutil.h"

/* ------------------------------------------------------------------------------------------
 * CRC-32 of 32-bit values fed in order, 4 bytes lowest first. */

typedef struct {
    /* The running register, not yet a finished CRC: it has to start at all ones, and whoever
       finishes it inverts it once more. Crc2 and CrcAddress do both. */
    uint32_t crc;
} TCrc;

/* Works one bit at a time without a table and only updates the register, so feeding a buffer in
   several calls gives the same value as feeding it in one. */
static void CrcBytes(TCrc* c, const unsigned char* p, size_t n)
{
    size_t i;
    int bit;
    for (i = 0; i < n; ++i) {
        c->crc ^= p[i];
        /* 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the reflected
           polynomial is mixed in for a one bit and left out for a zero bit, without a branch. */
        for (bit = 0; bit < 8; ++bit)
            c->crc = (c->crc >> 1) ^ (0xEDB88320u & (0u - (c->crc & 1u)));
    }
}

/* Takes the value apart by shifts, so the bytes fed do not depend on the byte order of the
   machine: 0x1701 goes in as 01 17 00 00. The conversion to unsigned comes first to keep the
   shifts well defined for negative values. */
static void CrcInt(TCrc* c, int v)
{
    unsigned char b[4];
    uint32_t u = (uint32_t)v;
    b[0] = (unsigned char)u;
    b[1] = (unsigned char)(u >> 8);
    b[2] = (unsigned char)(u >> 16);
    b[3] = (unsigned char)(u >> 24);
    CrcBytes(c, b, 4);
}

/* The hash code expected of an object made of one or two integers. With n = 1 the second value is
   left out altogether rather than fed as zero, so Crc2(0x2000, 0, 1) covers 4 bytes and
   Crc2(0x2000, 0, 2) covers 8, with different results. */
static int Crc2(int a, int b, int n)
{
    TCrc c = {0xFFFFFFFFu};
    CrcInt(&c, a);
    if (n > 1)
        CrcInt(&c, b);
    return (int)(c.crc ^ 0xFFFFFFFFu);
}

/* The hash code expected of an object compared by identity. &p is the address of the parameter, so
   the bytes hashed are those of the pointer value as they lie in memory, and the object it points
   to is not read. */
static int CrcAddress(const void* p)
{
    TCrc c = {0xFFFFFFFFu};
    CrcBytes(&c, (const unsigned char*)&p, sizeof(p));
    return (int)(c.crc ^ 0xFFFFFFFFu);
}

/* ------------------------------------------------------------------------------------------
 * Recording handlers: every call in order, with the handler's mark. */

#define MAX_CALLS 20000

/* One delivered finding. The texts are copied into the record, so it can be read after the
   callback has returned; a data part is cut at 255 characters and a message at 159, so comparisons
   see at most that much. */
typedef struct {
    char mark;
    char dataPart[256];
    /* Kept apart because dataPart holds an empty string both for a null pointer and for an empty
       text, and the tests need to tell a finding of the document itself by its null. */
    int bNullDataPart;
    int category;
    char message[160];
} TCall;

/* Shared by all the recording handlers. A test sets g_nCalls to 0 before the action it looks at;
   the old entries are not wiped, so only those below g_nCalls belong to the current action. */
static TCall g_calls[MAX_CALLS];
static int g_nCalls = 0;

/* Appends to g_calls whatever the handler type. Once MAX_CALLS entries are taken, further calls
   are dropped and the counter stays where it is. */
static void Record(char mark, const char* szDataPart, const char* szMessage, int iCategory)
{
    TCall* p;
    if (g_nCalls >= MAX_CALLS)
        return;
    p = &g_calls[g_nCalls++];
    p->mark = mark;
    p->bNullDataPart = szDataPart == NULL;
    snprintf(p->dataPart, sizeof(p->dataPart), "%s", szDataPart ? szDataPart : "");
    snprintf(p->message, sizeof(p->message), "%s", szMessage ? szMessage : "");
    p->category = iCategory;
}

/* Turns UTF-16 into plain ASCII so that W and A deliveries can be compared with strcmp. Each unit
   from 128 up becomes one '?', so a surrogate pair gives two; a null pointer gives an empty
   string. n must be at least 1. */
static void NarrowW(const TVorlex_Char16* w, char* out, size_t n)
{
    size_t i = 0;
    if (!w) {
        out[0] = 0;
        return;
    }
    /* i + 1 < n keeps the last byte free for the terminator, so a longer text is cut and still
       ends properly. */
    for (; w[i] && i + 1 < n; ++i)
        out[i] = w[i] < 128 ? (char)w[i] : '?';
    out[i] = 0;
}

/* The context must point to the one-character mark of the registration, which is read on each
   call. That is how two registrations of this same function are told apart in g_calls. */
static void HandlerA(void* pContext, const char* szDataPart, const char* szMessage,
                     TVorlexPdfAValidation_ErrorCategory iCategory, const char* szContext, int iPageNo, int iObjectNo)
{
    (void)szContext;
    (void)iPageNo;
    (void)iObjectNo;
    Record(*(const char*)pContext, szDataPart, szMessage, iCategory);
}

static void HandlerW(void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage,
                     TVorlexPdfAValidation_ErrorCategory iCategory, const TVorlex_Char16* szContext, int iPageNo,
                     int iObjectNo)
{
    /* The message buffer is larger than the field in TCall, so a long text gets its final cut in
       Record, at the same length as one coming through HandlerA, and the two still compare equal. */
    char part[256], message[512];
    (void)szContext;
    (void)iPageNo;
    (void)iObjectNo;
    NarrowW(szDataPart, part, sizeof(part));
    NarrowW(szMessage, message, sizeof(message));
    /* NarrowW has made an empty string of a null data part, so the null is passed on from the
       original pointer; otherwise bNullDataPart would never be set for W handlers. */
    Record(*(const char*)pContext, szDataPart ? part : NULL, message, iCategory);
}

/* Does the same as HandlerW but has another address, so a removal that names it differs from the
   registration in the function alone. */
static void OtherHandlerW(void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage,
                          TVorlexPdfAValidation_ErrorCategory iCategory, const TVorlex_Char16* szContext, int iPageNo,
                          int iObjectNo)
{
    HandlerW(pContext, szDataPart, szMessage, iCategory, szContext, iPageNo, iObjectNo);
}

/* The addresses of these marks serve as contexts, so they identify a registration together with
   the function, while the characters stored in them show up in the recorded calls.
   CheckDeliveryOrder spells its expected order with these letters. */
static char g_markA1 = 'a', g_markA2 = 'b', g_markW1 = 'W', g_markW2 = 'X', g_markLate = 'L';
/* The validator that RegisteringHandlerW is to extend; null when there is nothing to do.
   CheckDeliveryOrder sets it just before the run. */
static TVorlexPdfAValidation_Validator* g_pRegistering = NULL;

/* Registers another handler on the validator while the validation runs. */
static void RegisteringHandlerW(void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage,
                                TVorlexPdfAValidation_ErrorCategory iCategory, const TVorlex_Char16* szContext,
                                int iPageNo, int iObjectNo)
{
    (void)pContext;
    (void)szDataPart;
    (void)szMessage;
    (void)iCategory;
    (void)szContext;
    (void)iPageNo;
    (void)iObjectNo;
    /* Fires on the first finding only. Without the reset each further finding would add one more
       registration, and the next run would record several calls a finding instead of one. */
    if (g_pRegistering) {
        VorlexPdfAValidation_Validator_AddErrorHandlerW(g_pRegistering, &g_markLate, HandlerW);
        g_pRegistering = NULL;
    }
}

/* ------------------------------------------------------------------------------------------
 * Documents */

typedef struct {
    /* The document is opened on this descriptor, so the descriptor stays open as long as the
       document is in use and is closed after it. */
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* pDoc;
} TInput;

/* Returns 1 only with an open document in pDoc. pDoc is cleared first, so it is null rather than
   undefined when either step fails. */
static int OpenInput(TInput* pIn, const char* szName)
{
    pIn->pDoc = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pIn->desc, Path(szName), 1))
        return 0;
    pIn->pDoc = VorlexPdf_Document_OpenA(&pIn->desc, NULL);
    return pIn->pDoc != NULL;
}

/* Accepts a null pDoc, which CheckAnalysis relies on after it has closed the document itself. The
   document goes before the descriptor it was opened on. */
static void CloseInput(TInput* pIn)
{
    if (pIn->pDoc)
        Vorlex_Release(pIn->pDoc);
    VorlexSys_PathStreamDescriptor_Close(&pIn->desc);
}

/* A live object of an unrelated type (a string list), made and released in main. Cast to other
   handle types, it shows that a function rejects a valid handle of the wrong type and not just a
   null one. */
static void* g_pForeign;

/* ------------------------------------------------------------------------------------------
 * Options and results */

static void CheckValidationOptions(void)
{
    TVorlexPdfAValidation_ValidationOptions* p = VorlexPdfAValidation_ValidationOptions_New();
    TVorlexPdfAValidation_ValidationOptions* q = VorlexPdfAValidation_ValidationOptions_New();
    TVorlexPdf_Conformance c = 0;
    /* The accepted range is tried on both sides of both ends: 0x0FFF and 0x2001 lie just outside,
       0x1000 and 0x2000 are the first and last values taken. The order matters, since the check
       after the loop expects 0x2000 to be the last value accepted. */
    static const struct {
        int value;
        int ok;
    } cases[] = {{0x0FFF, 0}, {0x1000, 1}, {0x1701, 1}, {0x2000, 1}, {0x2001, 0}, {-1, 0}};
    size_t i;
    CHECK(p && q && Vorlex_GetLastError() == 0);
    /* Unset: false without error; a null pointer fails first. */
    CHECK(VorlexPdfAValidation_ValidationOptions_GetConformance(p, &c) == 0 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdfAValidation_ValidationOptions_GetConformance(p, NULL) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, "An illegal argument was passed"));
    for (i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        TVorlexPdf_Conformance v = cases[i].value;
        int r = VorlexPdfAValidation_ValidationOptions_SetConformance(p, &v);
        CHECK(r == cases[i].ok);
        if (!cases[i].ok)
            CHECK(Failed(eVorlex_Error_IllegalArgument, "Unsupported conformance value."));
        else
            CHECK(VorlexPdfAValidation_ValidationOptions_GetConformance(p, &c) == 1 && c == v);
    }
    /* The last two cases, 0x2001 and -1, were refused after 0x2000 had been set, so reading 0x2000
       here proves that a refused value leaves the old one in place. */
    CHECK(VorlexPdfAValidation_ValidationOptions_GetConformance(p, &c) == 1 && c == 0x2000);
    CHECK(Vorlex_GetHashCode(p) == Crc2(0x2000, 0, 1));
    CHECK(!Vorlex_Equals(p, q));
    /* c still holds the 0x2000 read back from p, so q gets the same value and the two separate
       objects become equal: options compare by value, not by address. */
    CHECK(VorlexPdfAValidation_ValidationOptions_SetConformance(q, &c) == 1 && Vorlex_Equals(p, q));
    CHECK(!Vorlex_Equals(p, g_pForeign));
    /* A null pointer is not an error for the setter: it takes the value away, and the getter
       answers 0 without an error again. */
    CHECK(VorlexPdfAValidation_ValidationOptions_SetConformance(p, NULL) == 1 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdfAValidation_ValidationOptions_GetConformance(p, &c) == 0 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdfAValidation_ValidationOptions_GetConformance(p, NULL) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_IllegalArgument);
    /* An unset conformance hashes like the value 0, which cannot be confused with a set one
       because 0 is below the accepted range. */
    CHECK(Vorlex_GetHashCode(p) == Crc2(0, 0, 1));
    /* Invalid handles. */
    CHECK(VorlexPdfAValidation_ValidationOptions_GetConformance(NULL, &c) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The validation options object must be valid."));
    CHECK(VorlexPdfAValidation_ValidationOptions_SetConformance(
              (TVorlexPdfAValidation_ValidationOptions*)g_pForeign, NULL) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The validation options object must be valid."));
    CHECK(VorlexPdfAValidation_ValidationResult_GetConformance(NULL) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The validation result object must be valid."));
    /* q is a valid object here, only of the options type, so the refusal comes from the type of
       the handle. */
    CHECK(VorlexPdfAValidation_ValidationResult_IsConforming((TVorlexPdfAValidation_ValidationResult*)q) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The validation result object must be valid."));
    Vorlex_Release(p);
    Vorlex_Release(q);
}

/* Covers the defaults (0x1701 and strict), the setters, and equality and hash over both values.
   Unlike the validation options, the conformance here has no unset state and is passed by value. */
static void CheckAnalysisOptions(void)
{
    TVorlexPdfAValidation_AnalysisOptions* p = VorlexPdfAValidation_AnalysisOptions_New();
    TVorlexPdfAValidation_AnalysisOptions* q = VorlexPdfAValidation_AnalysisOptions_New();
    CHECK(VorlexPdfAValidation_AnalysisOptions_GetConformance(p) == 0x1701 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdfAValidation_AnalysisOptions_GetStrictMode(p) == 1);
    CHECK(Vorlex_GetHashCode(p) == Crc2(0x1701, 1, 2));
    CHECK(Vorlex_Equals(p, q));
    /* Zero is refused and must not disturb the value held, which the next check reads back as the
       default. */
    CHECK(VorlexPdfAValidation_AnalysisOptions_SetConformance(p, 0) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, "Invalid analysis conformance."));
    CHECK(VorlexPdfAValidation_AnalysisOptions_GetConformance(p) == 0x1701);
    /* Any other value is kept, a plain PDF version too. */
    CHECK(VorlexPdfAValidation_AnalysisOptions_SetConformance(p, 0x1700) == 1 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdfAValidation_AnalysisOptions_GetConformance(p) == 0x1700);
    CHECK(!Vorlex_Equals(p, q));
    /* The strict flag is normalised: 7 goes in and 1 comes out, so callers can compare the answer
       with 1. */
    CHECK(VorlexPdfAValidation_AnalysisOptions_SetStrictMode(p, 7) == 1 &&
          VorlexPdfAValidation_AnalysisOptions_GetStrictMode(p) == 1);
    CHECK(VorlexPdfAValidation_AnalysisOptions_SetStrictMode(p, 0) == 1 &&
          VorlexPdfAValidation_AnalysisOptions_GetStrictMode(p) == 0);
    /* Both fields count, in the order conformance, strict flag: the CRC runs over the 8 bytes of
       0x1700 and 0. */
    CHECK(Vorlex_GetHashCode(p) == Crc2(0x1700, 0, 2));
    CHECK(VorlexPdfAValidation_AnalysisOptions_GetConformance(NULL) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The analysis options object must be valid."));
    /* The 0 returned for a bad handle is also the answer for non-strict options, so only the last
       error tells the two apart. */
    CHECK(VorlexPdfAValidation_AnalysisOptions_GetStrictMode((TVorlexPdfAValidation_AnalysisOptions*)g_pForeign) ==
              0 &&
          Failed(eVorlex_Error_IllegalState, "The analysis options object must be valid."));
    CHECK(VorlexPdfAValidation_AnalysisOptions_SetStrictMode(NULL, 1) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The analysis options object must be valid."));
    CHECK(VorlexPdfAValidation_AnalysisOptions_SetConformance(NULL, 0x1701) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The analysis options object must be valid."));
    CHECK(!Vorlex_Equals(p, g_pForeign));
    Vorlex_Release(p);
    Vorlex_Release(q);
}

/* ------------------------------------------------------------------------------------------
 * Handlers and checks of the actions */

static void CheckRegistration(void)
{
    TVorlexPdfAValidation_Validator* v = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_Validator* w = VorlexPdfAValidation_Validator_New();
    /* A validator is compared by identity: its hash comes from its address, and two fresh
       validators without any difference in content are still unequal. */
    CHECK(v && Vorlex_GetHashCode(v) == CrcAddress(v));
    CHECK(Vorlex_Equals(v, v) && !Vorlex_Equals(v, w) && !Vorlex_Equals(v, g_pForeign));
    CHECK(VorlexPdfAValidation_Validator_AddErrorHandlerA(NULL, NULL, HandlerA) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The validator object must be valid."));
    CHECK(VorlexPdfAValidation_Validator_AddErrorHandlerW((TVorlexPdfAValidation_Validator*)g_pForeign, NULL,
                                                          HandlerW) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The validator object must be valid."));
    /* Removing from an invalid validator gives the general text for this error, not the
       validator's own message that adding gives, so the two expectations must stay different. */
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerA(NULL, NULL, HandlerA) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The object is in an illegal state"));
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerW(v, &g_markW1, HandlerW) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_NotFound);
    CHECK(VorlexPdfAValidation_Validator_AddErrorHandlerW(v, &g_markW1, HandlerW) == 1 && Vorlex_GetLastError() == 0);
    /* Another context, or another function: no equal pair. */
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerW(v, &g_markW2, HandlerW) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_NotFound);
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerW(v, &g_markW1, OtherHandlerW) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_NotFound);
    /* The same context is registered, but through the W function; the A removal must not find it. */
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerA(v, &g_markW1, HandlerA) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_NotFound);
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerW(v, &g_markW1, HandlerW) == 1 && Vorlex_GetLastError() == 0);
    /* The pair was registered once and has just been removed, so a second removal finds nothing. */
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerW(v, &g_markW1, HandlerW) == 0 &&
          Vorlex_GetLastError() == eVorlex_Error_NotFound);
    Vorlex_Release(v);
    Vorlex_Release(w);
}

/* An invalid validator is an illegal state, an invalid document or options object an illegal
   argument. Each call has one bad handle at most besides the null options, and the other handles
   are real, so the error can only come from the one under test. */
static void CheckActionChecks(void)
{
    TVorlexPdfAValidation_Validator* v = VorlexPdfAValidation_Validator_New();
    TInput in;
    CHECK(OpenInput(&in, "plain.pdf"));
    CHECK(VorlexPdfAValidation_Validator_Validate(NULL, in.pDoc, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The validator object must be valid."));
    CHECK(VorlexPdfAValidation_Validator_Validate(v, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "The document object must be valid."));
    CHECK(VorlexPdfAValidation_Validator_Validate(v, (TVorlexPdf_Document*)g_pForeign, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "The document object must be valid."));
    CHECK(VorlexPdfAValidation_Validator_Validate(v, in.pDoc, (TVorlexPdfAValidation_ValidationOptions*)g_pForeign) ==
              NULL &&
          Failed(eVorlex_Error_IllegalArgument, "The options object must be valid."));
    CHECK(VorlexPdfAValidation_Validator_Analyze((TVorlexPdfAValidation_Validator*)g_pForeign, in.pDoc, NULL) ==
              NULL &&
          Failed(eVorlex_Error_IllegalState, "The validator object must be valid."));
    CHECK(VorlexPdfAValidation_Validator_Analyze(v, NULL, NULL) == NULL &&
          Failed(eVorlex_Error_IllegalArgument, "The document object must be valid."));
    CHECK(VorlexPdfAValidation_Validator_Analyze(v, in.pDoc, (TVorlexPdfAValidation_AnalysisOptions*)g_pForeign) ==
              NULL &&
          Failed(eVorlex_Error_IllegalArgument, "The options object must be valid."));
    CloseInput(&in);
    Vorlex_Release(v);
}

/* ------------------------------------------------------------------------------------------
 * Validation */

static TVorlexPdfAValidation_ValidationResult* ValidateFile(TVorlexPdfAValidation_Validator* v, const char* szName,
                                                            int iConformance)
{
    TInput in;
    TVorlexPdfAValidation_ValidationOptions* o = NULL;
    TVorlexPdfAValidation_ValidationResult* r;
    TVorlexPdf_Conformance c = iConformance;
    /* A fixture that does not open counts as a failure here, and the caller gets null. Callers
       therefore test the result before using it and need not report the failure again. */
    if (!OpenInput(&in, szName)) {
        fprintf(stderr, "cannot open %s\n", szName);
        ++g_failures;
        return NULL;
    }
    /* Zero stands for no options at all: o stays null and the validator picks the conformance
       itself, which CheckConformanceChecked depends on. */
    if (iConformance) {
        o = VorlexPdfAValidation_ValidationOptions_New();
        VorlexPdfAValidation_ValidationOptions_SetConformance(o, &c);
    }
    r = VorlexPdfAValidation_Validator_Validate(v, in.pDoc, o);
    CHECK(r != NULL);
    if (!r)
        fprintf(stderr, "  %s: %d %s\n", szName, (int)Vorlex_GetLastError(), LastMessage());
    else
        CHECK(Vorlex_GetLastError() == 0);
    if (o)
        Vorlex_Release(o);
    /* The document is closed before the result is handed back, and callers go on reading it: a
       validation result stays usable without its document, unlike an analysis result. */
    CloseInput(&in);
    return r;
}

/* Runs one file through one validator again and again while changing its handlers. The first run
   fixes the number of findings, nFindings, and the later runs are measured against it, so the
   order of the blocks matters. */
static void CheckDeliveryOrder(void)
{
    TVorlexPdfAValidation_Validator* v = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_ValidationResult* r;
    TVorlexPdfAValidation_ValidationResult* r2;
    int i, nFindings, bOrder = 1, bNull = 1;
    /* A1 twice, W1, A2, W2: per finding W1, W2, then A1, A1, A2. */
    VorlexPdfAValidation_Validator_AddErrorHandlerA(v, &g_markA1, HandlerA);
    VorlexPdfAValidation_Validator_AddErrorHandlerW(v, &g_markW1, HandlerW);
    /* The same function and context a second time: duplicates are not merged, so this handler is
       called twice for each finding. */
    VorlexPdfAValidation_Validator_AddErrorHandlerA(v, &g_markA1, HandlerA);
    VorlexPdfAValidation_Validator_AddErrorHandlerA(v, &g_markA2, HandlerA);
    VorlexPdfAValidation_Validator_AddErrorHandlerW(v, &g_markW2, HandlerW);
    g_nCalls = 0;
    r = ValidateFile(v, "plain.pdf", 0x1701);
    if (!r)
        return;
    CHECK(VorlexPdfAValidation_ValidationResult_IsConforming(r) == 0 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdfAValidation_ValidationResult_GetConformance(r) == 0x1701);
    /* The hash of a validation result covers the verdict first and the conformance second, here 0
       for not conforming and then 0x1701. */
    CHECK(Vorlex_GetHashCode(r) == Crc2(0, 0x1701, 2));
    /* Five registrations mean five calls a finding, so 15 calls would be 3 findings. A remainder
       would mean that some handler missed one. */
    CHECK(g_nCalls > 0 && g_nCalls % 5 == 0);
    nFindings = g_nCalls / 5;
    if (getenv("PDFA_TEST_VERBOSE"))
        fprintf(stderr, "%d findings, first: %s\n", nFindings, nFindings ? g_calls[0].message : "");
    /* Each step of five is one finding. Its calls are compared by mark with s_order, and by
       message and category with the first call of the group. */
    for (i = 0; i < g_nCalls; i += 5) {
        static const char s_order[] = "WXaab";
        int k;
        for (k = 0; k < 5; ++k) {
            if (g_calls[i + k].mark != s_order[k])
                bOrder = 0;
            /* plain.pdf has its findings in the document itself, not in an embedded file, so the
               data part has to arrive as a null pointer. */
            if (!g_calls[i + k].bNullDataPart)
                bNull = 0;
            /* The same finding to every handler, 8-bit and UTF-16 alike. */
            if (strcmp(g_calls[i + k].message, g_calls[i].message) != 0 || g_calls[i + k].category != g_calls[i].category)
                bOrder = 0;
        }
    }
    CHECK(bOrder);
    CHECK(bNull);
    /* One registration removed: four calls a finding, the same findings. */
    CHECK(VorlexPdfAValidation_Validator_RemoveErrorHandlerA(v, &g_markA1, HandlerA) == 1);
    g_nCalls = 0;
    r2 = ValidateFile(v, "plain.pdf", 0x1701);
    /* Removing the duplicated pair took away just one of its two registrations; had both gone,
       there would be three calls a finding. */
    CHECK(r2 && g_nCalls == 4 * nFindings);
    /* r and r2 are separate objects from separate runs over a document opened twice, yet equal:
       validation results compare by value, as the options do. */
    CHECK(r2 && Vorlex_Equals(r, r2) && Vorlex_GetHashCode(r) == Vorlex_GetHashCode(r2));
    if (r2)
        Vorlex_Release(r2);
    /* Without handlers nothing is delivered, and the verdict stays. */
    VorlexPdfAValidation_Validator_RemoveErrorHandlerA(v, &g_markA1, HandlerA);
    VorlexPdfAValidation_Validator_RemoveErrorHandlerA(v, &g_markA2, HandlerA);
    VorlexPdfAValidation_Validator_RemoveErrorHandlerW(v, &g_markW1, HandlerW);
    VorlexPdfAValidation_Validator_RemoveErrorHandlerW(v, &g_markW2, HandlerW);
    g_nCalls = 0;
    r2 = ValidateFile(v, "plain.pdf", 0x1701);
    CHECK(r2 && g_nCalls == 0 && VorlexPdfAValidation_ValidationResult_IsConforming(r2) == 0);
    CHECK(r2 && Vorlex_Equals(r, r2));
    if (r2)
        Vorlex_Release(r2);
    Vorlex_Release(r);
    /* A handler registered while an action runs takes part from the next action on. */
    VorlexPdfAValidation_Validator_AddErrorHandlerW(v, NULL, RegisteringHandlerW);
    /* RegisteringHandlerW records nothing itself, so the cleared pointer is the proof that it ran,
       and a count of 0 shows that the handler it added was not called for the rest of this run. */
    g_pRegistering = v;
    g_nCalls = 0;
    r2 = ValidateFile(v, "plain.pdf", 0x1701);
    CHECK(r2 && g_pRegistering == NULL && g_nCalls == 0);
    if (r2)
        Vorlex_Release(r2);
    r2 = ValidateFile(v, "plain.pdf", 0x1701);
    /* The registering handler is still there but does nothing now, its pointer being null. The
       calls recorded come from the late handler alone, one a finding with the mark L. */
    CHECK(r2 && g_nCalls == nFindings && g_calls[0].mark == 'L');
    if (r2)
        Vorlex_Release(r2);
    Vorlex_Release(v);
}

static void CheckConformanceChecked(void)
{
    TVorlexPdfAValidation_Validator* v = VorlexPdfAValidation_Validator_New();
    /* iOptions 0 validates without options, so the conformance has to come from the file. The
       pdfa2b.pdf row with 0x1713 shows that a conformance given in the options takes precedence
       over the file's own. */
    static const struct {
        const char* szFile;
        int iOptions;
        int iExpected; /* -1: the document's own version */
    } cases[] = {
        {"pdfa2u.pdf", 0, 0x1702}, {"pdfa2b.pdf", 0, 0x1701}, {"pdfa1b.pdf", 0, 0x1401},
        {"gs_pdfa1.pdf", 0, 0x1401}, {"gs_pdfa3.pdf", 0, 0x1711},
        {"pdfa2b.pdf", 0x1713, 0x1713}, {"plain.pdf", 0, -1},
    };
    size_t i;
    for (i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        TVorlexPdfAValidation_ValidationResult* r = ValidateFile(v, cases[i].szFile, cases[i].iOptions);
        int expected = cases[i].iExpected;
        /* The expected value is read from the document through a second opening, because
           ValidateFile has already closed its own. */
        if (expected < 0) {
            TInput in;
            TVorlexPdf_Conformance c = 0;
            CHECK(OpenInput(&in, cases[i].szFile));
            VorlexPdf_Document_GetConformance(in.pDoc, &c);
            expected = c;
            /* A plain PDF version has a zero low byte: 0x1700 passes, while 0x1701, a PDF/A level,
               would fail even though it lies in the range. */
            CHECK(c >= 0x1000 && c <= 0x2000 && (c & 0xFF) == 0);
            CloseInput(&in);
        }
        /* ValidateFile has already reported this one, so the remaining files still get their turn. */
        if (!r)
            continue;
        if (VorlexPdfAValidation_ValidationResult_GetConformance(r) != expected)
            fprintf(stderr, "  %s: checked 0x%X, expected 0x%X\n", cases[i].szFile,
                    VorlexPdfAValidation_ValidationResult_GetConformance(r), expected);
        CHECK(VorlexPdfAValidation_ValidationResult_GetConformance(r) == expected);
        Vorlex_Release(r);
    }
    Vorlex_Release(v);
}

/* Compares the whole path, so a finding in a.pdf/b.pdf does not count as one in a.pdf itself. */
static int HasDataPart(const char* szPart)
{
    int i;
    for (i = 0; i < g_nCalls; ++i)
        if (!g_calls[i].bNullDataPart && strcmp(g_calls[i].dataPart, szPart) == 0)
            return 1;
    return 0;
}

/* The deepest data part delivered: the count of "embedded-file:" in it. */
static int DeepestPart(void)
{
    int i, nMax = 0;
    for (i = 0; i < g_nCalls; ++i) {
        /* A null data part is stored as an empty string and counts as depth 0.
           "embedded-file:a.pdf/embedded-file:b.pdf" counts as 2. The stored part is cut at 255
           characters, so fixtures with long names would appear less deep than they are. */
        const char* p = g_calls[i].dataPart;
        int n = 0;
        while ((p = strstr(p, "embedded-file:")) != NULL) {
            ++n;
            /* One step past the start of the match is enough for strstr to find the next one
               instead of the same one again. */
            ++p;
        }
        if (n > nMax)
            nMax = n;
    }
    return nMax;
}

/* The findings of embedded files reach the same handlers as those of the outer document, and their
   data part gives the path of containers. */
static void CheckEmbedded(void)
{
    TVorlexPdfAValidation_Validator* v = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_ValidationResult* r;
    VorlexPdfAValidation_Validator_AddErrorHandlerA(v, &g_markA1, HandlerA);
    g_nCalls = 0;
    r = ValidateFile(v, "embedded.pdf", 0x1701);
    CHECK(r && VorlexPdfAValidation_ValidationResult_IsConforming(r) == 0);
    CHECK(HasDataPart("embedded-file:a.pdf"));
    CHECK(HasDataPart("embedded-file:a.pdf/embedded-file:b.pdf"));
    if (r)
        Vorlex_Release(r);
    /* Nine deep: validated down to the bound, the rest answered as not conforming. */
    g_nCalls = 0;
    r = ValidateFile(v, "deep.pdf", 0x1701);
    CHECK(r && VorlexPdfAValidation_ValidationResult_IsConforming(r) == 0);
    /* Exactly 8: a lower number means that nested files were passed over, a higher one that the
       bound no longer holds. */
    CHECK(DeepestPart() == 8);
    if (DeepestPart() != 8)
        fprintf(stderr, "  deepest data part %d\n", DeepestPart());
    if (r)
        Vorlex_Release(r);
    Vorlex_Release(v);
}

/* ------------------------------------------------------------------------------------------
 * Analysis */

static TVorlexPdfAValidation_AnalysisResult* AnalyzeDoc(TVorlexPdfAValidation_Validator* v, TVorlexPdf_Document* pDoc,
                                                        int iConformance, int bStrict)
{
    TVorlexPdfAValidation_AnalysisOptions* o = NULL;
    TVorlexPdfAValidation_AnalysisResult* r;
    /* With conformance 0 the analysis runs without options, and bStrict then has no effect. */
    if (iConformance) {
        o = VorlexPdfAValidation_AnalysisOptions_New();
        VorlexPdfAValidation_AnalysisOptions_SetConformance(o, iConformance);
        VorlexPdfAValidation_AnalysisOptions_SetStrictMode(o, bStrict);
    }
    /* Works on a document the caller keeps open, where ValidateFile opens its own: an analysis
       result can be read only until its document is closed. */
    r = VorlexPdfAValidation_Validator_Analyze(v, pDoc, o);
    CHECK(r != NULL);
    if (!r)
        fprintf(stderr, "  analyze: %d %s\n", (int)Vorlex_GetLastError(), LastMessage());
    else
        CHECK(Vorlex_GetLastError() == 0);
    if (o)
        Vorlex_Release(o);
    return r;
}

/* Goes through the fixtures one after another with a single validator. Handlers are added only
   where findings are looked at, and the result r of the first document is kept on purpose until
   after that document is closed. */
static void CheckAnalysis(void)
{
    TVorlexPdfAValidation_Validator* v = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisResult* r;
    TVorlexPdfAValidation_AnalysisResult* r2;
    TInput in;
    int rec;
    CHECK(OpenInput(&in, "plain.pdf"));
    r = AnalyzeDoc(v, in.pDoc, 0, 1);
    if (r) {
        /* No options were given, so the target has to be the default of the analysis options. */
        CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(r) == 0x1701);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsConforming(r) == 0 && Vorlex_GetLastError() == 0);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(r) == 1);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsSigned(r) == 0);
        CHECK(VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(r) == 0);
        CHECK(VorlexPdfAValidation_AnalysisResult_GetFontCount(r) == 1);
        /* Untagged, all text in Unicode: level u. */
        rec = VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(r);
        CHECK(rec == 0x1702);
        /* Asking a second time must give the same answer. */
        CHECK(VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(r) == rec);
        CHECK(Vorlex_GetHashCode(r) == CrcAddress(r) && Vorlex_Equals(r, r) && !Vorlex_Equals(r, g_pForeign));
    }
    /* A plain target recommends part 2; a part-1 target part 1. */
    r2 = AnalyzeDoc(v, in.pDoc, 0x1700, 1);
    if (r2) {
        rec = VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(r2);
        CHECK(rec == 0x1702);
        CHECK(!Vorlex_Equals(r, r2));
        Vorlex_Release(r2);
    }
    r2 = AnalyzeDoc(v, in.pDoc, 0x1401, 0);
    if (r2) {
        CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(r2) == 0x1401);
        /* Part 1 goes to level a only with both premises: b here. */
        rec = VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(r2);
        CHECK(rec == 0x1401);
        Vorlex_Release(r2);
    }
    /* Closing the document closes its analysis results. */
    CHECK(VorlexPdf_Document_Close(in.pDoc) == 1);
    /* The handle is closed already; clearing it keeps CloseInput from releasing it again and
       leaves it just the descriptor to close. */
    in.pDoc = NULL;
    if (r) {
        CHECK(VorlexPdfAValidation_AnalysisResult_GetConformance(r) == 0 &&
              Failed(eVorlex_Error_IllegalState, "The analysis result object must be valid."));
        /* The font count fails with -1, because 0 would be a possible count. The other getters
           fail with 0, which is also an ordinary answer for the yes/no ones, so the error is
           checked with each. */
        CHECK(VorlexPdfAValidation_AnalysisResult_GetFontCount(r) == -1 &&
              Failed(eVorlex_Error_IllegalState, "The analysis result object must be valid."));
        CHECK(VorlexPdfAValidation_AnalysisResult_IsConforming(r) == 0 && Vorlex_GetLastError() == 2);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(r) == 0 && Vorlex_GetLastError() == 2);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsSigned(r) == 0 && Vorlex_GetLastError() == 2);
        CHECK(VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(r) == 0 && Vorlex_GetLastError() == 2);
        CHECK(VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(r) == 0 && Vorlex_GetLastError() == 2);
        /* Before the closing r was equal to itself; a closed result is equal to nothing, not even
           to itself. */
        CHECK(!Vorlex_Equals(r, r));
        /* Closing the document ends the use of the result but not the caller's ownership of the
           handle, which is still released here. */
        Vorlex_Release(r);
    }
    CloseInput(&in);

    /* Tagged with Unicode text: PDF/A-1a from 1b, PDF/A-3a from 3b. */
    CHECK(OpenInput(&in, "tagged.pdf"));
    r = AnalyzeDoc(v, in.pDoc, 0x1401, 1);
    if (r) {
        CHECK(VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(r) == 0x1402);
        Vorlex_Release(r);
    }
    r = AnalyzeDoc(v, in.pDoc, 0x1711, 1);
    if (r) {
        CHECK(VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(r) == 0x1713);
        Vorlex_Release(r);
    }
    CloseInput(&in);

    /* A marked-content underflow recommends conversion (strict mode) but leaves the verdict
     * as it is without it. */
    {
        TInput base;
        TVorlexPdfAValidation_AnalysisResult* rb;
        int i, bUnderflow = 0;
        CHECK(OpenInput(&base, "pdfa2b.pdf") && OpenInput(&in, "underflow.pdf"));
        /* The base file is analysed before the handler is added, so g_calls holds the findings of
           underflow.pdf alone. */
        rb = AnalyzeDoc(v, base.pDoc, 0x1701, 1);
        VorlexPdfAValidation_Validator_AddErrorHandlerA(v, &g_markA1, HandlerA);
        g_nCalls = 0;
        r = AnalyzeDoc(v, in.pDoc, 0x1701, 1);
        VorlexPdfAValidation_Validator_RemoveErrorHandlerA(v, &g_markA1, HandlerA);
        for (i = 0; i < g_nCalls; ++i)
            if (strcmp(g_calls[i].message, "A marked-content stack over- or underflow occurred.") == 0)
                bUnderflow = 1;
        CHECK(bUnderflow);
        if (r && rb) {
            CHECK(VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(r) == 1);
            /* Compared with the verdict on the base file instead of a fixed value: the test is
               about the underflow making no difference, whatever that verdict is. */
            CHECK(VorlexPdfAValidation_AnalysisResult_IsConforming(r) ==
                  VorlexPdfAValidation_AnalysisResult_IsConforming(rb));
        }
        if (r)
            Vorlex_Release(r);
        if (rb)
            Vorlex_Release(rb);
        CloseInput(&in);
        CloseInput(&base);
    }

    /* The signed file. */
    CHECK(OpenInput(&in, "signed.pdf"));
    r = AnalyzeDoc(v, in.pDoc, 0x1701, 1);
    if (r) {
        CHECK(VorlexPdfAValidation_AnalysisResult_IsSigned(r) == 1);
        Vorlex_Release(r);
    }
    CloseInput(&in);

    /* Embedded files: findings with their data parts, nested converters bounded. */
    VorlexPdfAValidation_Validator_AddErrorHandlerW(v, &g_markW1, HandlerW);
    CHECK(OpenInput(&in, "embedded.pdf"));
    g_nCalls = 0;
    r = AnalyzeDoc(v, in.pDoc, 0x1701, 1);
    if (r) {
        CHECK(VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(r) == 1);
        CHECK(VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(r) == 1);
        CHECK(HasDataPart("embedded-file:a.pdf"));
        CHECK(HasDataPart("embedded-file:a.pdf/embedded-file:b.pdf"));
        Vorlex_Release(r);
    }
    CloseInput(&in);
    CHECK(OpenInput(&in, "deep.pdf"));
    g_nCalls = 0;
    r = AnalyzeDoc(v, in.pDoc, 0x1701, 1);
    if (r) {
        /* The analysis stops at the same depth as the validation in CheckEmbedded. */
        CHECK(DeepestPart() == 8);
        if (DeepestPart() != 8)
            fprintf(stderr, "  deepest analysed data part %d\n", DeepestPart());
        Vorlex_Release(r);
    }
    CloseInput(&in);
    CHECK(OpenInput(&in, "textfile.pdf"));
    g_nCalls = 0;
    r = AnalyzeDoc(v, in.pDoc, 0x1701, 1);
    if (r) {
        int i, bNotPdf = 0;
        /* File name, text and category must be found together in one finding; three findings with
           one of them each would not do. */
        for (i = 0; i < g_nCalls; ++i)
            if (strstr(g_calls[i].message, "notes.txt") && strstr(g_calls[i].message, "is not a PDF file") &&
                g_calls[i].category == 0x80000)
                bNotPdf = 1;
        CHECK(bNotPdf);
        CHECK(VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(r) == 1);
        Vorlex_Release(r);
    }
    CloseInput(&in);
    Vorlex_Release(v);
}

int main(int argc, char** argv)
{
    char command[2048];
    int nMade;
    if (argc < 2) {
        fprintf(stderr, "usage: %s <fixture script>\n", argv[0]);
        return 2;
    }
    /* Anything but 0 is handed on as the exit status, so the outcome of making the fixtures
       reaches the test runner unchanged. */
    nMade = MakeFixtureDir("pdfaval", argv[1], "the fixtures need /usr/bin/python3 with reportlab and pikepdf, and gs");
    if (nMade != 0)
        return nMade;
    if (chdir(g_dir) != 0)
        return 2;
    Vorlex_Initialize();
    /* Made after the library is initialised and before the first check, since nearly all the
       checks pass it; released before the library is shut down. */
    g_pForeign = Vorlex_StringList_New();
    CheckValidationOptions();
    CheckAnalysisOptions();
    CheckRegistration();
    CheckActionChecks();
    CheckDeliveryOrder();
    CheckConformanceChecked();
    CheckEmbedded();
    CheckAnalysis();
    Vorlex_Release(g_pForeign);
    Vorlex_Uninitialize();
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The && keeps the folder when something failed, so the fixtures can be looked at. A removal
       that fails is only reported and does not change the exit status. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    return g_failures ? 1 : 0;
}
