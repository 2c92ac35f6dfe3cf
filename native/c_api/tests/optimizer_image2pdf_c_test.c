/* Optimization and image-to-PDF conversion as a C caller sees them, through libVorlexSdk.so
 * only: every default, check, code, message and failure value of the optimization options
 * and profiles, the image mappings, image options and image-to-PDF profiles, their equality
 * and hash codes (against a CRC-32 computed here); the optimizer on reportlab and pikepdf
 * documents, judged by qpdf, pdfimages, pikepdf and exiftool; and the image converter on
 * images made by ImageMagick, exiftool and opj_compress, judged by img2pdf, pdfimages with
 * cmp, pdfinfo, pdftoppm with compare and pikepdf.
 * Usage: c_api_optimizer_image2pdf_c_test optimizer_image2pdf_c_fixtures.py */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sign_c_testutil.h"

/* ------------------------------------------------------------------------------------------
 * CRC-32 of values fed in order: 32-bit values in 4 bytes lowest first, doubles as their 8
 * bytes (the machine's order, little-endian here). */

typedef struct {
    /* Holds the running register, not a finished checksum. It has to start at 0xFFFFFFFF, which
       each user writes in the initialiser, and CrcEnd inverts it. */
    uint32_t crc;
} TCrc;

/* Plain bitwise form without a table, so that the expected hash codes rest on code that shares
   nothing with the library. Calls may be chained: feeding 4 bytes and then 8 gives the same
   register as feeding the 12 at once. */
static void CrcBytes(TCrc* c, const unsigned char* p, size_t n)
{
    size_t i;
    int bit;
    for (i = 0; i < n; ++i) {
        c->crc ^= p[i];
        /* The subtraction makes a mask of the lowest bit: 0 - 1 is all ones and 0 - 0 is zero. The
           polynomial is thus applied exactly when the bit shifted out was set. */
        for (bit = 0; bit < 8; ++bit)
            c->crc = (c->crc >> 1) ^ (0xEDB88320u & (0u - (c->crc & 1u)));
    }
}

/* The shifts fix the byte order whatever the machine's: 0x1700 is fed as 00 17 00 00, and -1 as
   four bytes FF. */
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

/* The raw bytes go in, so values that compare equal can hash differently: 0.0 is eight zero bytes,
   while -0.0 has 80 in its last one. That is why the setters' treatment of -0.0 can be seen in a
   hash code. */
static void CrcDouble(TCrc* c, double d)
{
    unsigned char b[8];
    memcpy(b, &d, 8);
    CrcBytes(c, b, 8);
}

/* Leaves the register as it is and returns the inverted value as an int, the type
   Vorlex_GetHashCode is compared with. */
static int CrcEnd(TCrc* c)
{
    return (int)(c->crc ^ 0xFFFFFFFFu);
}

/* For the failures that come with the general text and not one of their own. Both the code and the
   text are compared, so a leftover message of an earlier call would be noticed. */
static int NoMessage(TVorlex_ErrorCode code)
{
    return Vorlex_GetLastError() == code && strcmp(LastMessage(), "An illegal argument was passed") == 0;
}

/* A live object of an unrelated class, a string list that main creates before the first check and
   releases after the last. Passing it as a handle tests the class check, which NULL would not
   reach. */
static void* g_pForeign;

/* ------------------------------------------------------------------------------------------
 * Optimization options and profiles */

typedef struct {
    const char* szName;
    void* (*pfNew)(void);
    /* Runs from 1 to 5 in table order and also tells CheckProfileDefaults which extra values
       belong to the profile's hash code. */
    int iType;
    double dQuality;
    /* Of these, bCompact goes into the font part of the expected hash alone, as the checks read no
       such value back through an accessor. */
    int bReduce, iAlgorithm, bCompact, bRemoveStd;
    /* alternate images, threads, metadata, output intents, piece info, web captures,
     * structure, thumbnails */
    int aRemove[8];
} TProfileCase;

/* The five wrappers give the typed constructors one common signature, so the table can hold them;
   calling a function through a pointer of another type is undefined in C. */
static void* NewWeb(void)
{
    return VorlexOptimizationProfiles_Web_New();
}
static void* NewPrint(void)
{
    return VorlexOptimizationProfiles_Print_New();
}
static void* NewArchive(void)
{
    return VorlexOptimizationProfiles_Archive_New();
}
static void* NewMinimal(void)
{
    return VorlexOptimizationProfiles_MinimalFileSize_New();
}
static void* NewMrc(void)
{
    return VorlexOptimizationProfiles_Mrc_New();
}

/* The order of the rows matters: CheckResamplingProfiles takes row 0 for Web and row 4 for Mrc
   when it computes expected hashes. The flags of each row follow the order in which BaseHash feeds
   them. */
static TProfileCase const g_aProfiles[5] = {
    {"Web", NewWeb, 1, 0.8, 1, 2, 1, 0, {0, 1, 1, 0, 1, 1, 1, 1}},
    {"Print", NewPrint, 2, 0.9, 1, 1, 1, 0, {1, 1, 0, 0, 1, 1, 1, 1}},
    {"Archive", NewArchive, 3, 0.9, 1, 1, 1, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
    {"MinimalFileSize", NewMinimal, 4, 0.75, 1, 2, 1, 1, {0, 1, 1, 1, 1, 1, 1, 1}},
    {"Mrc", NewMrc, 5, 0.75, 0, 2, 0, 0, {0, 1, 0, 0, 1, 1, 1, 1}},
};

/* The expected base hash of a profile from its table row (copyMetadata given). */
static int BaseHash(TProfileCase const* k, int bCopyMetadata)
{
    /* Each part has a checksum of its own, and the base hash is taken over the three results and
       the metadata flag. A wrong value in a part therefore changes the outcome, but cannot be told
       from the final number alone. */
    TCrc font = {0xFFFFFFFFu}, removal = {0xFFFFFFFFu}, image = {0xFFFFFFFFu}, base = {0xFFFFFFFFu};
    CrcInt(&font, k->bCompact);
    CrcInt(&font, 1);
    CrcInt(&font, k->bRemoveStd);
    CrcInt(&font, 1);
    /* The first four values agree with the defaults read back in CheckProfileDefaults: 2 for
       signature appearances and 1 each for annotations, form fields and links. */
    CrcInt(&removal, 2);
    CrcInt(&removal, 1);
    CrcInt(&removal, 1);
    CrcInt(&removal, 1);
    CrcInt(&removal, 1); /* collapse redundant objects */
    CrcInt(&removal, k->aRemove[0]);
    CrcInt(&removal, k->aRemove[1]);
    CrcInt(&removal, k->aRemove[2]);
    CrcInt(&removal, k->aRemove[3]);
    CrcInt(&removal, k->aRemove[4]);
    CrcInt(&removal, k->aRemove[5]);
    CrcInt(&removal, k->aRemove[6]);
    CrcInt(&removal, k->aRemove[7]);
    /* Algorithm, quality, a constant 0 and the colour reduction. CheckOptions feeds the same
       sequence by hand for changed image options, so both places must keep one order. */
    CrcInt(&image, k->iAlgorithm);
    CrcDouble(&image, k->dQuality);
    CrcInt(&image, 0);
    CrcInt(&image, k->bReduce);
    /* The order of the parts is fixed as fonts, removal, images; swapping two of them gives
       another checksum. */
    CrcInt(&base, CrcEnd(&font));
    CrcInt(&base, CrcEnd(&removal));
    CrcInt(&base, CrcEnd(&image));
    CrcInt(&base, bCopyMetadata);
    return CrcEnd(&base);
}

/* Builds on the finished base hash, not on its register. The values are the stored ones: a
   resolution that is not set counts as -1 and a threshold that is not set as 0.0, even though its
   getter then answers a derived number. */
static int ResamplingHash(int iBase, double dResolution, double dThreshold)
{
    TCrc c = {0xFFFFFFFFu};
    CrcInt(&c, iBase);
    CrcDouble(&c, dResolution);
    CrcDouble(&c, dThreshold);
    return CrcEnd(&c);
}

/* Like ResamplingHash, with the layer values. A layer quality that was not set is fed as 1.0,
   although the getter answers 0.25 for it by default. */
static int MrcHash(int iBase, double dResolution, double dQuality, int bRecognize)
{
    TCrc c = {0xFFFFFFFFu};
    CrcInt(&c, iBase);
    CrcDouble(&c, dResolution);
    CrcDouble(&c, dQuality);
    CrcInt(&c, bRecognize);
    return CrcEnd(&c);
}

static void CheckProfileDefaults(void)
{
    int i, j;
    for (i = 0; i < 5; ++i) {
        TProfileCase const* k = &g_aProfiles[i];
        TVorlexOptimizationProfiles_Profile* p = k->pfNew();
        /* The twin q is left untouched, so comparing with it shows each change made to p and each
           return to the defaults. */
        TVorlexOptimizationProfiles_Profile* q = k->pfNew();
        TVorlexOptimization_ImageRecompressionOptions* pImage =
            VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(p);
        TVorlexOptimization_FontOptions* pFont = VorlexOptimizationProfiles_Profile_GetFontOptions(p);
        TVorlexOptimization_RemovalOptions* pRemoval = VorlexOptimizationProfiles_Profile_GetRemovalOptions(p);
        int aGot[8];
        int iHash = BaseHash(k, 1);
        fprintf(stderr, "profile %s\n", k->szName);
        CHECK(p && pImage && pFont && pRemoval && Vorlex_GetLastError() == 0);
        CHECK(VorlexOptimizationProfiles_Profile_GetType(p) == k->iType && Vorlex_GetLastError() == 0);
        CHECK(VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(pImage) == k->dQuality);
        CHECK(VorlexOptimization_ImageRecompressionOptions_GetReduceColorComplexity(pImage) == k->bReduce);
        CHECK(VorlexOptimization_ImageRecompressionOptions_GetAlgorithmSelection(pImage) == k->iAlgorithm);
        CHECK(VorlexOptimization_FontOptions_GetMerge(pFont) == 1);
        CHECK(VorlexOptimization_FontOptions_GetRemoveStandardFonts(pFont) == k->bRemoveStd);
        aGot[0] = VorlexOptimization_RemovalOptions_GetRemoveAlternateImages(pRemoval);
        aGot[1] = VorlexOptimization_RemovalOptions_GetRemoveArticleThreads(pRemoval);
        aGot[2] = VorlexOptimization_RemovalOptions_GetRemoveMetadata(pRemoval);
        aGot[3] = VorlexOptimization_RemovalOptions_GetRemoveOutputIntents(pRemoval);
        aGot[4] = VorlexOptimization_RemovalOptions_GetRemovePieceInfo(pRemoval);
        /* The table's own value is put in so that the loop below can run over all eight entries.
           The real value is covered by the hash code comparison. */
        aGot[5] = k->aRemove[5]; /* web captures: no accessor */
        aGot[6] = VorlexOptimization_RemovalOptions_GetRemoveStructureTree(pRemoval);
        aGot[7] = VorlexOptimization_RemovalOptions_GetRemoveThumbnails(pRemoval);
        for (j = 0; j < 8; ++j)
            CHECK(aGot[j] == k->aRemove[j]);
        CHECK(VorlexOptimization_RemovalOptions_GetRemoveSignatureAppearances(pRemoval) == 2);
        CHECK(VorlexOptimization_RemovalOptions_GetAnnotations(pRemoval) == 1);
        CHECK(VorlexOptimization_RemovalOptions_GetFormFields(pRemoval) == 1);
        CHECK(VorlexOptimization_RemovalOptions_GetLinks(pRemoval) == 1);
        CHECK(VorlexOptimizationProfiles_Profile_GetCopyMetadata(p) == 1);
        /* Hash codes byte for byte; equal profiles of one type hash alike. */
        if (k->iType == 1)
            iHash = ResamplingHash(iHash, 150, 0.0);
        else if (k->iType == 4)
            iHash = ResamplingHash(iHash, 130, 0.0);
        else if (k->iType == 5)
            iHash = MrcHash(iHash, 70, 1.0, 0);
        /* Print and Archive are compared with the plain base hash, since they add no values to it;
           for the other three the resolution values have been folded in above. */
        CHECK(Vorlex_GetHashCode(p) == iHash);
        CHECK(Vorlex_Equals(p, q) == 1 && Vorlex_Equals(q, p) == 1);
        /* Shared parts: a change through the getter changes the profile. */
        CHECK(VorlexOptimization_FontOptions_SetMerge(pFont, 0) == 1 && Vorlex_Equals(p, q) == 0);
        /* A flag is stored as 0 or 1, so 5 reads back as 1. Because of that the profile equals its
           twin again, which the next check relies on. */
        CHECK(VorlexOptimization_FontOptions_SetMerge(pFont, 5) == 1 && VorlexOptimization_FontOptions_GetMerge(pFont) == 1);
        CHECK(Vorlex_Equals(p, q) == 1);
        CHECK(VorlexOptimizationProfiles_Profile_SetCopyMetadata(p, 0) == 1 && Vorlex_Equals(p, q) == 0);
        /* Only for these two types is the base hash the whole hash code, so the effect of the
           metadata flag can be compared without folding in further values. */
        if (k->iType == 2 || k->iType == 3)
            CHECK(Vorlex_GetHashCode(p) == BaseHash(k, 0));
        /* Undoes the change, so the comparison with the other types below starts from a profile
           with its defaults. */
        CHECK(VorlexOptimizationProfiles_Profile_SetCopyMetadata(p, 1) == 1);
        /* Different types are never equal. */
        for (j = 0; j < 5; ++j) {
            /* Equality is asked in both directions, as it is decided by the object in the first
               argument and could be lopsided between classes. */
            if (j != i) {
                void* pOther = g_aProfiles[j].pfNew();
                CHECK(Vorlex_Equals(p, pOther) == 0 && Vorlex_Equals(pOther, p) == 0);
                Vorlex_Release(pOther);
            }
        }
        /* Parts outlive their profile. */
        Vorlex_Release(p);
        /* Each getter hands out a reference of its own. The part therefore stays usable after the
           profile is released, and the caller has to release it, as done for all three below. */
        CHECK(VorlexOptimization_RemovalOptions_GetLinks(pRemoval) == 1 && Vorlex_GetLastError() == 0);
        Vorlex_Release(q);
        Vorlex_Release(pImage);
        Vorlex_Release(pFont);
        Vorlex_Release(pRemoval);
    }
}

static void CheckOptions(void)
{
    TVorlexOptimizationProfiles_Print* p = VorlexOptimizationProfiles_Print_New();
    TVorlexOptimizationProfiles_Archive* a = VorlexOptimizationProfiles_Archive_New();
    TVorlexOptimization_ImageRecompressionOptions* pImage =
        VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions((TVorlexOptimizationProfiles_Profile*)p);
    TVorlexOptimization_RemovalOptions* pRemoval =
        VorlexOptimizationProfiles_Profile_GetRemovalOptions((TVorlexOptimizationProfiles_Profile*)p);
    TVorlexOptimization_RemovalOptions* pRemovalA =
        VorlexOptimizationProfiles_Profile_GetRemovalOptions((TVorlexOptimizationProfiles_Profile*)a);
    const char* szQuality = "The image compression quality value is out of range (0.0..1.0).";
    const char* szImage = "The image recompression options object must be valid.";
    const char* szFont = "The font options object must be valid.";
    const char* szRemoval = "The removal options object must be valid.";
    const char* szProfile = "The profile object must be valid.";

    /* Quality 0 to 1; NaN refused with the same text; -0.0 kept as 0.0. */
    CHECK(VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pImage, 1.5) == 0 &&
          Failed(3, szQuality));
    /* The refused 1.5 must not have been stored: 0.9 is the default of the Print profile this part
       belongs to. */
    CHECK(VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(pImage) == 0.9);
    CHECK(VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pImage, -0.01) == 0 &&
          Failed(3, szQuality));
    CHECK(VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pImage, NAN) == 0 &&
          Failed(3, szQuality));
    CHECK(VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(pImage) == 0.9);
    CHECK(VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pImage, 1.0) == 1 &&
          Vorlex_GetLastError() == 0);
    CHECK(VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pImage, -0.0) == 1);
    /* The sign has to be asked for, as -0.0 == 0.0 is true in C and a plain comparison would not
       notice a kept minus sign. */
    CHECK(!signbit(VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(pImage)));
    {
        /* The hash confirms the same from the stored bytes: it matches only if the quality is the
           positive zero. The first 1 is the algorithm Print starts with, the last 1 its colour
           reduction. */
        TCrc c = {0xFFFFFFFFu};
        CrcInt(&c, 1);
        CrcDouble(&c, 0.0);
        CrcInt(&c, 0);
        CrcInt(&c, 1);
        CHECK(Vorlex_GetHashCode(pImage) == CrcEnd(&c));
    }
    /* Enumerations are stored unchanged. */
    CHECK(VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(pImage, 7) == 1);
    CHECK(VorlexOptimization_ImageRecompressionOptions_GetAlgorithmSelection(pImage) == 7);
    /* The value 42 is no member of the enumeration and must still come back unchanged, so callers
       cannot count on the setter to reject a wrong number. */
    CHECK(VorlexOptimization_RemovalOptions_SetLinks(pRemoval, 42) == 1 && VorlexOptimization_RemovalOptions_GetLinks(pRemoval) == 42);
    CHECK(VorlexOptimization_RemovalOptions_SetRemoveSignatureAppearances(pRemoval, 3) == 1);
    CHECK(VorlexOptimization_RemovalOptions_GetRemoveSignatureAppearances(pRemoval) == 3);
    CHECK(VorlexOptimization_RemovalOptions_SetAnnotations(pRemoval, 2) == 1 &&
          VorlexOptimization_RemovalOptions_GetAnnotations(pRemoval) == 2);
    CHECK(VorlexOptimization_RemovalOptions_SetFormFields(pRemoval, 2) == 1 &&
          VorlexOptimization_RemovalOptions_GetFormFields(pRemoval) == 2);
    CHECK(Vorlex_Equals(pRemoval, pRemovalA) == 0);

    /* A Print and an Archive profile with equal parts are still not equal. */
    {
        /* A new Print profile is needed, as the removal options of p were changed by the
           enumeration checks above. */
        TVorlexOptimizationProfiles_Print* p2 = VorlexOptimizationProfiles_Print_New();
        TVorlexOptimization_RemovalOptions* r2 =
            VorlexOptimizationProfiles_Profile_GetRemovalOptions((TVorlexOptimizationProfiles_Profile*)p2);
        TVorlexOptimization_RemovalOptions* rA = pRemovalA;
        /* These four flags are the ones that can be set to bring Archive's row to Print's:
           alternate images, threads, piece info and structure. Thumbnails are removed by both,
           metadata and output intents by neither. */
        CHECK(VorlexOptimization_RemovalOptions_SetRemoveAlternateImages(rA, 1) == 1);
        CHECK(VorlexOptimization_RemovalOptions_SetRemoveArticleThreads(rA, 1) == 1);
        CHECK(VorlexOptimization_RemovalOptions_SetRemovePieceInfo(rA, 1) == 1);
        CHECK(VorlexOptimization_RemovalOptions_SetRemoveStructureTree(rA, 1) == 1);
        CHECK(Vorlex_Equals(r2, rA) == 0); /* web captures differ and have no accessor */
        CHECK(Vorlex_Equals(p2, a) == 0 && Vorlex_Equals(a, p2) == 0);
        Vorlex_Release(r2);
        Vorlex_Release(p2);
    }

    /* Invalid handles: code 2 with the class text and the failure values. */
    CHECK(VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(NULL) == -1 && Failed(2, szImage));
    CHECK(VorlexOptimization_ImageRecompressionOptions_GetAlgorithmSelection(g_pForeign) == 0 &&
          Failed(2, szImage));
    /* A small address that is not null and has no object behind it: the call has to refuse it
       without reading from it, or the test ends in a crash. */
    CHECK(VorlexOptimization_ImageRecompressionOptions_SetReduceColorComplexity((void*)(uintptr_t)4095, 1) == 0 &&
          Failed(2, szImage));
    CHECK(VorlexOptimization_FontOptions_GetMerge(g_pForeign) == 0 && Failed(2, szFont));
    CHECK(VorlexOptimization_FontOptions_SetRemoveStandardFonts(NULL, 1) == 0 && Failed(2, szFont));
    /* Here the wrong handle is a close relative, image options in place of removal options. The
       error text names the class that was expected, not the one given. */
    CHECK(VorlexOptimization_RemovalOptions_GetRemoveThumbnails((void*)pImage) == 0 && Failed(2, szRemoval));
    CHECK(VorlexOptimization_RemovalOptions_SetLinks(NULL, 1) == 0 && Failed(2, szRemoval));
    CHECK(VorlexOptimizationProfiles_Profile_GetType(NULL) == 0 && Failed(2, szProfile));
    CHECK(VorlexOptimizationProfiles_Profile_GetFontOptions(g_pForeign) == NULL && Failed(2, szProfile));
    CHECK(VorlexOptimizationProfiles_Profile_GetCopyMetadata((void*)pImage) == 0 && Failed(2, szProfile));
    Vorlex_Release(pImage);
    Vorlex_Release(pRemoval);
    Vorlex_Release(pRemovalA);
    Vorlex_Release(p);
    Vorlex_Release(a);
}

static void CheckResamplingProfiles(void)
{
    TVorlexOptimizationProfiles_Web* w = VorlexOptimizationProfiles_Web_New();
    TVorlexOptimizationProfiles_Web* w2 = VorlexOptimizationProfiles_Web_New();
    TVorlexOptimizationProfiles_MinimalFileSize* m = VorlexOptimizationProfiles_MinimalFileSize_New();
    TVorlexOptimizationProfiles_Mrc* r = VorlexOptimizationProfiles_Mrc_New();
    TVorlexOptimizationProfiles_Mrc* r2 = VorlexOptimizationProfiles_Mrc_New();
    double d = 0;
    /* The setters take the resolution by pointer so that NULL can mean "not set"; the test values
       therefore need variables to point to. */
    double const half = 0.5, big = 10000.5, one = 1, most = 10000, v200 = 200, nan = NAN;
    const char* szWeb = "The web profile object must be valid.";
    const char* szMinimal = "The minimal file size profile object must be valid.";
    const char* szMrc = "The MRC profile object must be valid.";

    CHECK(VorlexOptimizationProfiles_Web_GetResolutionDPI(w, &d) == 1 && d == 150);
    /* While no threshold is set, the getter derives it from the resolution: 150 * 1.4 = 210. */
    CHECK(VorlexOptimizationProfiles_Web_GetThresholdDPI(w) == 210 && Vorlex_GetLastError() == 0);
    CHECK(VorlexOptimizationProfiles_MinimalFileSize_GetResolutionDPI(m, &d) == 1 && d == 130);
    /* 130 * 1.4 = 182, compared with a tolerance because 1.4 has no exact binary form. */
    CHECK(fabs(VorlexOptimizationProfiles_MinimalFileSize_GetThresholdDPI(m) - 182) < 1e-9);
    /* Range 1 to 10000, NaN refused; code 3 with the default text. */
    CHECK(VorlexOptimizationProfiles_Web_SetResolutionDPI(w, &half) == 0 && NoMessage(3));
    CHECK(VorlexOptimizationProfiles_Web_SetResolutionDPI(w, &big) == 0 && NoMessage(3));
    CHECK(VorlexOptimizationProfiles_Web_SetResolutionDPI(w, &nan) == 0 && NoMessage(3));
    CHECK(VorlexOptimizationProfiles_Web_SetResolutionDPI(w, &one) == 1 && Vorlex_GetLastError() == 0);
    CHECK(VorlexOptimizationProfiles_Web_SetResolutionDPI(w, &most) == 1);
    /* The upper bound itself is allowed and kept as given. */
    CHECK(VorlexOptimizationProfiles_Web_GetResolutionDPI(w, &d) == 1 && d == 10000);
    CHECK(VorlexOptimizationProfiles_Web_GetResolutionDPI(w, NULL) == 0 && NoMessage(3));
    /* NULL unsets: the getter answers false with no error, the threshold -1. */
    CHECK(VorlexOptimizationProfiles_Web_SetResolutionDPI(w, NULL) == 1);
    /* An error is planted first. The getter answers 0 both for a failure and for "not set", so it
       has to clear the old code to let the caller see which one it was. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, NULL);
    CHECK(VorlexOptimizationProfiles_Web_GetResolutionDPI(w, &d) == 0 && Vorlex_GetLastError() == 0);
    CHECK(VorlexOptimizationProfiles_Web_GetThresholdDPI(w) == -1);
    /* The resolution that is not set goes into the hash as -1, and the threshold stays at its 0.0
       because nothing was stored for it. */
    CHECK(Vorlex_GetHashCode(w) == ResamplingHash(BaseHash(&g_aProfiles[0], 1), -1, 0.0));
    /* Thresholds finite and 1 to 10000; once set they stay set. */
    CHECK(VorlexOptimizationProfiles_Web_SetThresholdDPI(w2, INFINITY) == 0 && NoMessage(3));
    CHECK(VorlexOptimizationProfiles_Web_SetThresholdDPI(w2, NAN) == 0 && NoMessage(3));
    CHECK(VorlexOptimizationProfiles_Web_SetThresholdDPI(w2, 0.5) == 0 && NoMessage(3));
    {
        TVorlexOptimizationProfiles_Web* w3 = VorlexOptimizationProfiles_Web_New();
        /* The three refused thresholds above have left no trace: the profile still equals a new
           one. */
        CHECK(Vorlex_Equals(w2, w3) == 1);
        CHECK(VorlexOptimizationProfiles_Web_SetThresholdDPI(w2, 210) == 1 && Vorlex_GetLastError() == 0);
        /* A set threshold of 210 is not the unset one, though the getter answers the same. */
        CHECK(VorlexOptimizationProfiles_Web_GetThresholdDPI(w2) == 210);
        CHECK(Vorlex_Equals(w2, w3) == 0 && Vorlex_Equals(w3, w2) == 0);
        /* The stored threshold is now 210 and no longer 0.0, which is why two profiles with the
           same visible values differ in equality and hash code. */
        CHECK(Vorlex_GetHashCode(w2) == ResamplingHash(BaseHash(&g_aProfiles[0], 1), 150, 210));
        /* At 200 DPI a derived threshold would be 200 * 1.4 = 280. The answer stays 210, so a set
           threshold no longer follows the resolution. */
        CHECK(VorlexOptimizationProfiles_Web_SetResolutionDPI(w2, &v200) == 1);
        CHECK(VorlexOptimizationProfiles_Web_GetThresholdDPI(w2) == 210);
        Vorlex_Release(w3);
    }
    /* Class checks: a Web accessor refuses a MinimalFileSize profile and the reverse. */
    CHECK(VorlexOptimizationProfiles_Web_GetThresholdDPI((void*)m) == 0 && Failed(2, szWeb));
    CHECK(VorlexOptimizationProfiles_Web_GetResolutionDPI((void*)m, &d) == 0 && Failed(2, szWeb));
    /* One class's setter is called on the other class's profile; the call must fail with the text
       of the class it belongs to and leave the profile alone. */
    CHECK(VorlexOptimizationProfiles_MinimalFileSize_SetThresholdDPI((void*)w, 300) == 0 && Failed(2, szMinimal));
    CHECK(VorlexOptimizationProfiles_MinimalFileSize_SetResolutionDPI((void*)w, &one) == 0 && Failed(2, szMinimal));

    /* Mrc: layer quality 0.25, 1.0 for algorithm 1 while unset. */
    CHECK(VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(r) == 0.25);
    CHECK(VorlexOptimizationProfiles_Mrc_GetLayerResolutionDPI(r, &d) == 1 && d == 70);
    CHECK(VorlexOptimizationProfiles_Mrc_GetRecognizePictures(r) == 0);
    {
        TVorlexOptimization_ImageRecompressionOptions* pImage =
            VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions((TVorlexOptimizationProfiles_Profile*)r);
        /* The default layer quality depends on the image options at the time it is read, not at
           creation: algorithm 1 turns the answer from 0.25 into 1.0 without any call on the
           profile itself. */
        CHECK(VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(pImage, 1) == 1);
        CHECK(VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(r) == 1.0);
        /* Back to the default algorithm, or the comparison of r with r2 below would fail for this
           reason. */
        CHECK(VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(pImage, 2) == 1);
        Vorlex_Release(pImage);
    }
    CHECK(Vorlex_Equals(r, r2) == 1);
    CHECK(VorlexOptimizationProfiles_Mrc_SetRecognizePictures(r, 1) == 1);
    CHECK(Vorlex_Equals(r, r2) == 0 && Vorlex_Equals(r2, r) == 0);
    /* The algorithm is 2 again and the getter would answer 0.25, yet the hash holds 1.0, the
       stored value of a quality that was not set. */
    CHECK(Vorlex_GetHashCode(r) == MrcHash(BaseHash(&g_aProfiles[4], 1), 70, 1.0, 1));
    CHECK(VorlexOptimizationProfiles_Mrc_SetRecognizePictures(r, 0) == 1 && Vorlex_Equals(r, r2) == 1);
    CHECK(VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(r, 1.5) == 0 &&
          Failed(3, "The layer compression quality value is out of range (0..1)."));
    CHECK(VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(r, NAN) == 0 &&
          Failed(3, "The layer compression quality value is out of range (0..1)."));
    CHECK(VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(r, -0.0) == 1 && Vorlex_GetLastError() == 0);
    CHECK(VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(r) == 0 &&
          !signbit(VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(r)));
    /* A quality of 0 is a set value like any other and is hashed as 0.0. From here on r differs
       from r2 for good, as nothing in these checks takes the quality back. */
    CHECK(Vorlex_GetHashCode(r) == MrcHash(BaseHash(&g_aProfiles[4], 1), 70, 0.0, 0));
    CHECK(Vorlex_Equals(r, r2) == 0);
    /* After NULL the getter reports "not set" with a result of 0 and no error, as for the Web
       profile, and a value below 1 is refused. */
    CHECK(VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(r, NULL) == 1);
    CHECK(VorlexOptimizationProfiles_Mrc_GetLayerResolutionDPI(r, &d) == 0 && Vorlex_GetLastError() == 0);
    CHECK(VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(r, &half) == 0 && NoMessage(3));
    CHECK(VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality((void*)w) == -1 && Failed(2, szMrc));
    CHECK(VorlexOptimizationProfiles_Mrc_SetRecognizePictures(NULL, 1) == 0 && Failed(2, szMrc));
    Vorlex_Release(w);
    Vorlex_Release(w2);
    Vorlex_Release(m);
    Vorlex_Release(r);
    Vorlex_Release(r2);
}

/* ------------------------------------------------------------------------------------------
 * The optimizer */

typedef struct {
    /* The document reads through this descriptor, so the two are kept together and the descriptor
       has to stay open as long as the document is in use. */
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* pDoc;
} TInput;

static int OpenInput(TInput* pIn, const char* szName)
{
    /* Cleared first, so that CloseInput can tell whether there is a document to release when
       opening stops halfway. */
    pIn->pDoc = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pIn->desc, Path(szName), 1))
        return 0;
    pIn->pDoc = VorlexPdf_Document_OpenA(&pIn->desc, NULL);
    return pIn->pDoc != NULL;
}

static void CloseInput(TInput* pIn)
{
    /* The document goes before its stream: releasing it may still use the descriptor's callbacks. */
    if (pIn->pDoc)
        Vorlex_Release(pIn->pDoc);
    VorlexSys_PathStreamDescriptor_Close(&pIn->desc);
}

/* Optimizes into the named scratch file; whether a document came back. The last error
 * stays the call's. */
static int Optimize(TVorlexPdf_Document* pDoc, void* pProfile, TVorlexPdf_OutputOptions* pOptions,
                    const char* szOut)
{
    TVorlexOptimization_Optimizer* pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexSys_StreamDescriptor out;
    TVorlexPdf_Document* pResult;
    TVorlex_ErrorCode code;
    char szMessage[1024];
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, Path(szOut), 0))
        return 0;
    pResult = VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, pDoc, &out, pProfile, pOptions);
    /* Code and text are saved straight after the call, since the releases and the closing below
       are library calls too and may replace the last error. */
    code = Vorlex_GetLastError();
    snprintf(szMessage, sizeof szMessage, "%s", LastMessage());
    if (!pResult)
        fprintf(stderr, "  %s: code %d, %s\n", szOut, (int)code, szMessage);
    /* The result refers to the output stream, so it is released before that stream is closed;
       after this the file on disk is complete and can be given to the tools. */
    if (pResult)
        Vorlex_Release(pResult);
    VorlexSys_PathStreamDescriptor_Close(&out);
    Vorlex_Release(pOptimizer);
    /* Puts the saved error back, so that callers can check it as if they had made the call
       themselves. An empty text is passed on as NULL. */
    Vorlex_SetLastErrorA(code, szMessage[0] ? szMessage : NULL);
    return pResult != NULL;
}

static ptrdiff_t FailingWrite(void* pHandle, const void* pData, size_t nSize)
{
    (void)pHandle;
    (void)pData;
    (void)nSize;
    /* A negative count tells the library that the write failed. Used in place of the memory
       stream's own write function, it leaves reading and seeking intact, so the stream passes the
       argument checks and the error comes later, while the output is written. */
    return -1;
}

/* A pikepdf expression over the file "f" printed as "1" when true. */
static int PikeTrue(const char* szFile, const char* szExpression)
{
    /* The expression ends up between double quotes in the shell and next to a path in single
       quotes in Python. It may therefore use single quotes for its strings, but no double quotes,
       dollar signs or backquotes. A traceback in the output makes the answer false. */
    char command[2048], sz[64];
    snprintf(command, sizeof command,
             "/usr/bin/python3 -c \"import pikepdf; f = pikepdf.open('%s'); print(1 if (%s) else 0)\" 2>&1",
             Path(szFile), szExpression);
    Run(command, sz, sizeof sz);
    return strcmp(sz, "1") == 0;
}

static int QpdfCheck(const char* szFile, const char* szPassword)
{
    /* Only exit status 0 counts, so warnings fail the check too. A NULL password is passed as an
       empty one, which is right for plain files. */
    char command[1024];
    snprintf(command, sizeof command, "qpdf --password='%s' --check '%s' >/dev/null 2>&1", szPassword ? szPassword : "",
             Path(szFile));
    return Run(command, NULL, 0) == 0;
}

/* The x-ppi and encoding of the first image pdfimages lists. */
static int FirstImage(const char* szFile, int* pXppi, char* szEnc)
{
    char command[1024], sz[512];
    char aField[16][32];
    int n;
    snprintf(command, sizeof command, "pdfimages -list '%s' | sed -n 3p", Path(szFile));
    Run(command, sz, sizeof sz);
    /* Thirteen columns are read, with 31 characters at most for each. Counted from 0, column 8 is
       the encoding and column 12 the horizontal resolution. A file without images gives fewer than
       13 fields and so the result 0. */
    n = sscanf(sz, "%31s %31s %31s %31s %31s %31s %31s %31s %31s %31s %31s %31s %31s", aField[0], aField[1],
               aField[2], aField[3], aField[4], aField[5], aField[6], aField[7], aField[8], aField[9], aField[10],
               aField[11], aField[12]);
    if (n < 13)
        return 0;
    strcpy(szEnc, aField[8]);
    *pXppi = atoi(aField[12]);
    return 1;
}

static void CheckOptimizerChecks(void)
{
    TVorlexOptimization_Optimizer* pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexOptimization_Optimizer* pOptimizer2 = VorlexOptimization_Optimizer_New();
    TVorlexOptimizationProfiles_Web* pWeb = VorlexOptimizationProfiles_Web_New();
    TVorlexSign_OutputOptions* pSignOptions = VorlexSign_OutputOptions_New();
    TVorlexSys_StreamDescriptor out, partial;
    TInput in;
    void* prof = pWeb;

    /* Optimizers have no values to compare: an optimizer equals itself and no other, unlike the
       profiles. */
    CHECK(pOptimizer && Vorlex_Equals(pOptimizer, pOptimizer) == 1 && Vorlex_Equals(pOptimizer, pOptimizer2) == 0);
    CHECK(OpenInput(&in, "photos.pdf"));
    VorlexSys_MemoryStreamDescriptor_Create(&out);
    /* The handles come before the descriptor here (the image converter checks the descriptor first). */
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(NULL, NULL, NULL, NULL, NULL) == NULL &&
          Failed(2, "The optimizer object must be valid."));
    /* Profile and stream are both missing here and the profile is named, which shows the order of
       the checks. */
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, NULL, NULL, NULL) == NULL &&
          Failed(3, "The profile object must be valid."));
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(NULL, in.pDoc, &out, prof, NULL) == NULL &&
          Failed(2, "The optimizer object must be valid."));
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(g_pForeign, in.pDoc, &out, prof, NULL) == NULL &&
          Failed(2, "The optimizer object must be valid."));
    /* A bad optimizer gives code 2, the object the call is made on, while a bad document or
       profile gives code 3, an argument. */
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, NULL, &out, prof, NULL) == NULL &&
          Failed(3, "The input document object must be valid."));
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &out, g_pForeign, NULL) == NULL &&
          Failed(3, "The profile object must be valid."));
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, NULL, prof, NULL) == NULL &&
          Failed(3, "Argument output stream must not be null."));
    /* The copy shares the memory stream's handle and differs in single callbacks. It is never
       closed itself; closing the original once at the end is enough. */
    partial = out;
    partial.pfRead = NULL;
    /* Two callbacks are missing but reading is the one reported, so it is checked before seeking. */
    partial.pfSeek = NULL;
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &partial, prof, NULL) == NULL &&
          Failed(3, "Argument output stream must be a readable stream."));
    partial = out;
    partial.pfWrite = NULL;
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &partial, prof, NULL) == NULL &&
          Failed(3, "Argument output stream must be a writeable stream."));
    partial = out;
    partial.pfSeek = NULL;
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &partial, prof, NULL) == NULL &&
          Failed(3, "Argument output stream must be a seekable stream."));
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &out, prof, g_pForeign) == NULL &&
          Failed(2, "The output options object must be valid."));
    /* The signature options are a valid object derived from the output options. They pass the
       check of the handle and are then refused for their type, hence code 3 and a text of its own. */
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &out, prof,
                                                        (TVorlexPdf_OutputOptions*)pSignOptions) == NULL &&
          Failed(3, "The type of the output options object is not supported."));
    /* A write that fails: code 4 with the stream's text. */
    partial = out;
    partial.pfWrite = FailingWrite;
    CHECK(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &partial, prof, NULL) == NULL &&
          Failed(4, "Failed to write to stream."));
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    CloseInput(&in);
    Vorlex_Release(pSignOptions);
    Vorlex_Release(pWeb);
    Vorlex_Release(pOptimizer);
    Vorlex_Release(pOptimizer2);
}

static void CheckOptimizerRuns(void)
{
    TInput in, pdfa;
    TVorlexOptimizationProfiles_Web* pWeb = VorlexOptimizationProfiles_Web_New();
    TVorlexOptimizationProfiles_Print* pPrint = VorlexOptimizationProfiles_Print_New();
    TVorlexOptimizationProfiles_Archive* pArchive = VorlexOptimizationProfiles_Archive_New();
    TVorlexOptimizationProfiles_MinimalFileSize* pMinimal = VorlexOptimizationProfiles_MinimalFileSize_New();
    TVorlexPdf_OutputOptions* pOptions = VorlexPdf_OutputOptions_New();
    TVorlexPdf_OutputOptions* pEncrypted = VorlexPdf_OutputOptions_New();
    TVorlexPdf_MetadataSettings* pSettings = VorlexPdf_MetadataSettings_New();
    TVorlexPdf_Encryption* pEncryption = VorlexPdf_Encryption_NewA("user", "owner", eVorlexPdf_Permission_Print);
    int iPpi = 0;
    char szEnc[64] = "", command[1024];

    /* One input document is used for all the runs below, one after another, so optimizing must not
       change or use up the document it reads. */
    CHECK(OpenInput(&in, "photos.pdf"));
    CHECK(OpenInput(&pdfa, "pdfa.pdf"));

    /* Web: resampled to 150 DPI as JPEG, the removals done, object streams. */
    CHECK(Optimize(in.pDoc, pWeb, NULL, "web.pdf") && Vorlex_GetLastError() == 0);
    CHECK(QpdfCheck("web.pdf", NULL));
    /* The pictures have about 300 DPI, as the Print run shows. That is above Web's threshold of
       210, so they are brought down to 150; the band of 2 either way allows for whole pixel
       counts. */
    CHECK(FirstImage("web.pdf", &iPpi, szEnc) && iPpi >= 148 && iPpi <= 152 && strcmp(szEnc, "jpeg") == 0);
    fprintf(stderr, "  web: %d ppi %s\n", iPpi, szEnc);
    CHECK(PikeTrue("web.pdf", "'/Threads' not in f.Root and '/StructTreeRoot' not in f.Root"));
    CHECK(PikeTrue("web.pdf", "all('/Thumb' not in p.obj and '/PieceInfo' not in p.obj for p in f.pages)"));
    CHECK(PikeTrue("web.pdf", "'/Metadata' not in f.Root"));
    CHECK(PikeTrue("web.pdf", "len([o for o in f.objects if isinstance(o, pikepdf.Stream) and o.get('/Type') == '/ObjStm']) > 0"));

    /* Print: no resampling; Archive: structure, threads and metadata kept, thumbnails gone. */
    CHECK(Optimize(in.pDoc, pPrint, NULL, "print.pdf") && QpdfCheck("print.pdf", NULL));
    /* Print and Archive have no resolution setting, so the pictures keep their 300 DPI. */
    CHECK(FirstImage("print.pdf", &iPpi, szEnc) && iPpi >= 298 && iPpi <= 302);
    CHECK(Optimize(in.pDoc, pArchive, NULL, "archive.pdf") && QpdfCheck("archive.pdf", NULL));
    CHECK(FirstImage("archive.pdf", &iPpi, szEnc) && iPpi >= 298 && iPpi <= 302);
    /* Matches Archive's table row, where thumbnails are the one kind of content set to be removed. */
    CHECK(PikeTrue("archive.pdf", "'/Threads' in f.Root and '/StructTreeRoot' in f.Root and '/Metadata' in f.Root"));
    CHECK(PikeTrue("archive.pdf", "all('/Thumb' not in p.obj for p in f.pages)"));
    /* The engine's own metadata copy: the "optimized" history entry. */
    snprintf(command, sizeof command, "exiftool -s3 -XMP-xmpMM:HistoryAction '%s'", Path("archive.pdf"));
    CHECK(OutputHas(command, "optimized"));

    /* MinimalFileSize: 130 DPI. */
    CHECK(Optimize(in.pDoc, pMinimal, NULL, "minimal.pdf") && QpdfCheck("minimal.pdf", NULL));
    /* Same path as Web with the lower default of 130. */
    CHECK(FirstImage("minimal.pdf", &iPpi, szEnc) && iPpi >= 128 && iPpi <= 132);

    /* Metadata settings with copyMetadata on: history and the settings; off: only the settings. */
    CHECK(VorlexPdf_MetadataSettings_SetTitleA(pSettings, "Set by the caller") == 1);
    CHECK(VorlexPdf_OutputOptions_SetMetadataSettings(pOptions, pSettings) == 1);
    CHECK(Optimize(in.pDoc, pArchive, pOptions, "meta_on.pdf") && QpdfCheck("meta_on.pdf", NULL));
    snprintf(command, sizeof command, "exiftool -s3 -XMP-xmpMM:HistoryAction '%s'", Path("meta_on.pdf"));
    /* With the switch on both sources are merged: the history entry from the copied metadata and
       the title from the settings appear in one file. */
    CHECK(OutputHas(command, "optimized"));
    snprintf(command, sizeof command, "exiftool -s3 -XMP-dc:Title '%s'", Path("meta_on.pdf"));
    CHECK(OutputHas(command, "Set by the caller"));
    /* Changes the shared Archive profile for the next runs; it is switched on again before the
       encryption checks. */
    CHECK(VorlexOptimizationProfiles_Profile_SetCopyMetadata((TVorlexOptimizationProfiles_Profile*)pArchive, 0) == 1);
    CHECK(Optimize(in.pDoc, pArchive, pOptions, "meta_off.pdf") && QpdfCheck("meta_off.pdf", NULL));
    snprintf(command, sizeof command, "exiftool -s3 -XMP-xmpMM:HistoryAction '%s'", Path("meta_off.pdf"));
    CHECK(!OutputHas(command, "optimized"));
    snprintf(command, sizeof command, "exiftool -s3 -Title '%s'", Path("meta_off.pdf"));
    CHECK(OutputHas(command, "Set by the caller"));
    /* The switch off without settings: the engine's own handling. */
    CHECK(Optimize(in.pDoc, pArchive, NULL, "meta_none.pdf"));
    snprintf(command, sizeof command, "exiftool -s3 -XMP-xmpMM:HistoryAction '%s'", Path("meta_none.pdf"));
    /* Without settings the history entry appears although the switch is off, so the switch shows
       its effect only together with metadata settings. */
    CHECK(OutputHas(command, "optimized"));
    CHECK(VorlexOptimizationProfiles_Profile_SetCopyMetadata((TVorlexOptimizationProfiles_Profile*)pArchive, 1) == 1);

    /* Encryption, also on a PDF/A input. */
    CHECK(VorlexPdf_OutputOptions_SetEncryption(pEncrypted, pEncryption) == 1);
    CHECK(Optimize(in.pDoc, pPrint, pEncrypted, "encrypted.pdf") && Vorlex_GetLastError() == 0);
    CHECK(QpdfCheck("encrypted.pdf", "user"));
    snprintf(command, sizeof command, "qpdf --password=owner --show-encryption '%s'", Path("encrypted.pdf"));
    CHECK(OutputHas(command, "AESv3") || OutputHas(command, "AES"));
    CHECK(Optimize(pdfa.pDoc, pArchive, pEncrypted, "pdfa_encrypted.pdf") && Vorlex_GetLastError() == 0);
    CHECK(QpdfCheck("pdfa_encrypted.pdf", "user"));
    snprintf(command, sizeof command, "exiftool -s3 -XMP-pdfaid:Part '%s'", Path("pdfa_encrypted.pdf"));
    /* Encrypted files cannot be PDF/A. The conversion is not refused; instead the claim in the
       metadata has to be gone from the output. */
    CHECK(!OutputHas(command, "2"));
    /* Only the command's text is made here. The file comes into being in the next line, where &&
       runs the optimizer before exiftool, and the claim is then expected to be kept. */
    snprintf(command, sizeof command, "exiftool -s3 -XMP-pdfaid:Part '%s'", Path("archive_pdfa.pdf"));
    CHECK(Optimize(pdfa.pDoc, pArchive, NULL, "archive_pdfa.pdf") && OutputHas(command, "2"));

    CloseInput(&in);
    CloseInput(&pdfa);
    Vorlex_Release(pWeb);
    Vorlex_Release(pPrint);
    Vorlex_Release(pArchive);
    Vorlex_Release(pMinimal);
    Vorlex_Release(pOptions);
    Vorlex_Release(pEncrypted);
    Vorlex_Release(pSettings);
    Vorlex_Release(pEncryption);
}

/* ------------------------------------------------------------------------------------------
 * Image mappings, image options and profiles */

#define c_dA4W VorlexGeomUnits_Length_CreateFrom_mm(210)
/* The sizes come from the library's own conversion because a hash covers all 8 bytes of a double.
   A rounded 841.89 in place of the exact result for 297 mm would give another checksum. */
#define c_dA4H VorlexGeomUnits_Length_CreateFrom_mm(297)
#define c_dMargin VorlexGeomUnits_Length_CreateFrom_mm(20)

/* The margins are fed as bottom, left, right, top, which is not the order of the structure's
   members, left, bottom, right, top. Classes without a force flag feed 0 for it. */
static int MappingHash(double w, double h, double b, double l, double r, double t, int bForce)
{
    TCrc c = {0xFFFFFFFFu};
    CrcDouble(&c, w);
    CrcDouble(&c, h);
    CrcDouble(&c, b);
    CrcDouble(&c, l);
    CrcDouble(&c, r);
    CrcDouble(&c, t);
    CrcInt(&c, bForce);
    return CrcEnd(&c);
}

typedef struct {
    const char* szInvalid;
    /* Needed per class, as the margin getter names its argument differently for Auto. The setter's
       text for NULL is the same for all four. */
    const char* szMarginNull;
    /* All functions take void pointers, so one loop can test four unrelated handle types and also
       pass handles of the wrong class without casts. */
    void* (*pfNew)(void);
    int (*pfGetSize)(void*, TVorlexGeomUnits_Size*);
    int (*pfSetSize)(void*, const TVorlexGeomUnits_Size*);
    int (*pfGetMargin)(void*, TVorlexGeomUnits_Margin*);
    int (*pfSetMargin)(void*, const TVorlexGeomUnits_Margin*);
    int iType;
} TMappingKind;

/* Makes five forwarding functions per class by pasting the class name. The property names are
   parameters because Auto calls them MaxPageSize and DefaultPageMargin, and the other classes
   PageSize and PageMargin. */
#define MAPPING_FUNCS(CLASS, SIZE, MARGIN)                                                                         \
    static void* New##CLASS(void) { return VorlexImage2Pdf_##CLASS##_New(); }                                      \
    static int Get##CLASS##Size(void* p, TVorlexGeomUnits_Size* s) { return VorlexImage2Pdf_##CLASS##_Get##SIZE(p, s); } \
    static int Set##CLASS##Size(void* p, const TVorlexGeomUnits_Size* s) { return VorlexImage2Pdf_##CLASS##_Set##SIZE(p, s); } \
    static int Get##CLASS##Margin(void* p, TVorlexGeomUnits_Margin* m) { return VorlexImage2Pdf_##CLASS##_Get##MARGIN(p, m); } \
    static int Set##CLASS##Margin(void* p, const TVorlexGeomUnits_Margin* m) { return VorlexImage2Pdf_##CLASS##_Set##MARGIN(p, m); }

/* The expansion consists of whole function definitions, so no semicolon follows. */
MAPPING_FUNCS(Auto, MaxPageSize, DefaultPageMargin)
MAPPING_FUNCS(ShrinkToPage, PageSize, PageMargin)
MAPPING_FUNCS(ShrinkToFit, PageSize, PageMargin)
MAPPING_FUNCS(ShrinkToPortrait, PageSize, PageMargin)

static TMappingKind const g_aMappings[4] = {
    {"The auto object must be valid.", "Argument defaultPageMargin must not be null.", NewAuto, GetAutoSize,
     SetAutoSize, GetAutoMargin, SetAutoMargin, 1},
    {"The shrink to page object must be valid.", "Argument pageMargin must not be null.", NewShrinkToPage,
     GetShrinkToPageSize, SetShrinkToPageSize, GetShrinkToPageMargin, SetShrinkToPageMargin, 2},
    {"The shrink to fit object must be valid.", "Argument pageMargin must not be null.", NewShrinkToFit,
     GetShrinkToFitSize, SetShrinkToFitSize, GetShrinkToFitMargin, SetShrinkToFitMargin, 3},
    {"The shrink to portrait object must be valid.", "Argument pageMargin must not be null.", NewShrinkToPortrait,
     GetShrinkToPortraitSize, SetShrinkToPortraitSize, GetShrinkToPortraitMargin, SetShrinkToPortraitMargin, 4},
};

static void CheckMappings(void)
{
    int i, j;
    for (i = 0; i < 4; ++i) {
        TMappingKind const* k = &g_aMappings[i];
        void* p = k->pfNew();
        void* q = k->pfNew();
        TVorlexGeomUnits_Size s = {0, 0};
        TVorlexGeomUnits_Margin m = {0, 0, 0, 0};
        /* Bounds are 3 and 14400 points on both sides. A NaN falls under the lower bound's text,
           and in the last row, where both sides are bad, the width is the one reported. */
        struct {
            double w, h;
            const char* sz;
        } const aSizes[] = {
            {2.9, 100, "The page width must be 3pt or larger."},
            {100, 2.9, "The page height must bt 3pt or larger."},
            {14400.5, 100, "The page width must be 14400pt or smaller."},
            {100, 14401, "The page height must bt 14400pt or smaller."},
            {NAN, 100, "The page width must be 3pt or larger."},
            {100, NAN, "The page height must bt 3pt or larger."},
            {2, 20000, "The page width must be 3pt or larger."},
        };
        /* The four numbers are left, bottom, right and top, as the texts show. A NaN is treated
           like a negative margin. */
        struct {
            TVorlexGeomUnits_Margin m;
            const char* sz;
        } const aMargins[] = {
            {{-1, 0, 0, 0}, "The Left margin must not be negative."},
            {{0, -1, 0, 0}, "The Bottom margin must not be negative."},
            {{0, 0, -1, 0}, "The Right margin must not be negative."},
            {{0, 0, 0, -1}, "The Top margin must not be negative."},
            {{NAN, 0, 0, 0}, "The Left margin must not be negative."},
            {{0, 0, 0, NAN}, "The Top margin must not be negative."},
        };
        CHECK(p && VorlexImage2Pdf_ImageMapping_GetType(p) == k->iType && Vorlex_GetLastError() == 0);
        /* The defaults are an A4 page, 210 by 297 mm, which is 595.2756 by 841.8898 points, with
           20 mm or 56.6929 points of margin on each side. */
        CHECK(k->pfGetSize(p, &s) == 1 && fabs(s.dWidth - 595.2756) < 1e-4 && fabs(s.dHeight - 841.8898) < 1e-4);
        CHECK(k->pfGetMargin(p, &m) == 1 && fabs(m.dLeft - 56.6929) < 1e-4 && m.dLeft == m.dTop &&
              m.dBottom == m.dRight && m.dLeft == m.dBottom);
        /* The tolerance above would let small differences through; the hash proves that the stored
           doubles are bit for bit those of the conversion. */
        CHECK(Vorlex_GetHashCode(p) == MappingHash(c_dA4W, c_dA4H, c_dMargin, c_dMargin, c_dMargin, c_dMargin, 0));
        CHECK(Vorlex_Equals(p, q) == 1 && Vorlex_GetHashCode(p) == Vorlex_GetHashCode(q));
        for (j = 0; j < (int)(sizeof aSizes / sizeof aSizes[0]); ++j) {
            TVorlexGeomUnits_Size const bad = {aSizes[j].w, aSizes[j].h};
            CHECK(k->pfSetSize(p, &bad) == 0 && Failed(3, aSizes[j].sz));
        }
        CHECK(k->pfSetSize(p, NULL) == 0 && Failed(3, "Argument pageSize must not be null."));
        for (j = 0; j < (int)(sizeof aMargins / sizeof aMargins[0]); ++j)
            CHECK(k->pfSetMargin(p, &aMargins[j].m) == 0 && Failed(3, aMargins[j].sz));
        CHECK(k->pfSetMargin(p, NULL) == 0 && Failed(3, "Argument pageMargin must not be null."));
        /* After all refused sizes and margins the mapping still equals its untouched twin, so a
           failing setter stores nothing, not even the half that was valid. */
        CHECK(Vorlex_Equals(p, q) == 1);
        /* Boundaries are accepted; margins are not compared with the page here. */
        {
            TVorlexGeomUnits_Size const small = {3, 14400};
            /* Margins of 300 and 300 on a page 3 points wide are accepted here. The two are
               compared later, when the mapping is put into image options and when a conversion
               starts. */
            TVorlexGeomUnits_Margin const wide = {300, -0.0, 300, 0};
            CHECK(k->pfSetSize(p, &small) == 1 && Vorlex_GetLastError() == 0);
            CHECK(k->pfSetMargin(p, &wide) == 1 && Vorlex_GetLastError() == 0);
            CHECK(k->pfGetMargin(p, &m) == 1 && !signbit(m.dBottom));
            /* Shows the order of the values: left and right are the 300s and stand in the fourth
               and fifth place. The bottom margin has to be stored as positive zero for the hash to
               match. */
            CHECK(Vorlex_GetHashCode(p) == MappingHash(3, 14400, 0, 300, 300, 0, 0));
            CHECK(Vorlex_Equals(p, q) == 0);
        }
        CHECK(k->pfGetSize(p, NULL) == 0 && NoMessage(3));
        /* A missing margin has a text of its own, while a missing size, one line above, gets the
           general one. */
        CHECK(k->pfGetMargin(p, NULL) == 0 && Failed(3, k->szMarginNull));
        /* These accessors report a bad mapping with code 3, unlike most others in this program,
           which use code 2 for the object itself. */
        CHECK(k->pfGetSize(NULL, &s) == 0 && Failed(3, k->szInvalid));
        CHECK(k->pfSetMargin(g_pForeign, &m) == 0 && Failed(3, k->szInvalid));
        /* Mappings of different classes are never equal. */
        for (j = 0; j < 4; ++j) {
            if (j != i) {
                void* o = g_aMappings[j].pfNew();
                /* The untouched q is used because p was changed. Both objects now have the same
                   default size and margins, so the class alone makes them unequal. */
                CHECK(Vorlex_Equals(q, o) == 0);
                /* A handle of another mapping class is refused by this class's accessors. */
                CHECK(k->pfGetSize(o, &s) == 0 && Failed(3, k->szInvalid));
                Vorlex_Release(o);
            }
        }
        Vorlex_Release(p);
        Vorlex_Release(q);
    }
    CHECK(VorlexImage2Pdf_ImageMapping_GetType(g_pForeign) == 0 && Failed(3, "The image mapping object must be valid."));
    {
        TVorlexImage2Pdf_ShrinkToFit* f = VorlexImage2Pdf_ShrinkToFit_New();
        TVorlexImage2Pdf_ShrinkToFit* f2 = VorlexImage2Pdf_ShrinkToFit_New();
        CHECK(VorlexImage2Pdf_ShrinkToFit_GetForceFit(f) == 0 && Vorlex_GetLastError() == 0);
        /* The flag is normalised, so 9 reads back as 1 and is hashed as 1 further down. */
        CHECK(VorlexImage2Pdf_ShrinkToFit_SetForceFit(f, 9) == 1 && VorlexImage2Pdf_ShrinkToFit_GetForceFit(f) == 1);
        CHECK(Vorlex_Equals(f, f2) == 0);
        CHECK(Vorlex_GetHashCode(f) == MappingHash(c_dA4W, c_dA4H, c_dMargin, c_dMargin, c_dMargin, c_dMargin, 1));
        /* For the force flag a bad handle gives code 2, while the size and margin accessors of the
           same class give code 3. */
        CHECK(VorlexImage2Pdf_ShrinkToFit_GetForceFit(NULL) == 0 && Failed(2, "The shrink to fit object must be valid."));
        CHECK(VorlexImage2Pdf_ShrinkToFit_SetForceFit(g_pForeign, 1) == 0 &&
              Failed(2, "The shrink to fit object must be valid."));
        Vorlex_Release(f);
        Vorlex_Release(f2);
    }
}

static void CheckImageOptionsAndProfiles(void)
{
    TVorlexImage2PdfProfiles_Default* d = VorlexImage2PdfProfiles_Default_New();
    TVorlexImage2PdfProfiles_Default* d2 = VorlexImage2PdfProfiles_Default_New();
    TVorlexImage2PdfProfiles_Archive* a = VorlexImage2PdfProfiles_Archive_New();
    TVorlexImage2PdfProfiles_Archive* a2 = VorlexImage2PdfProfiles_Archive_New();
    TVorlexImage2Pdf_ImageOptions* o = VorlexImage2PdfProfiles_Profile_GetImageOptions((void*)d);
    TVorlexImage2Pdf_ImageOptions* o2 = VorlexImage2PdfProfiles_Profile_GetImageOptions((void*)d2);
    TVorlexImage2Pdf_ImageMapping* pMapping = VorlexImage2Pdf_ImageOptions_GetMapping(o);
    TVorlexImage2Pdf_ShrinkToPage* pPage = VorlexImage2Pdf_ShrinkToPage_New();
    /* This is the profile's own list and not a copy; CheckArchive adds texts through such a handle
       and the profile uses them. */
    TVorlex_StringList* pAlt = VorlexImage2PdfProfiles_Archive_GetAlternateText(a);
    TVorlex_StringList* pList = Vorlex_StringList_New();
    TVorlexGeomUnits_Margin const tooWide = {300, 0, 300, 0};
    TVorlex_Char16 w[32];
    char sz[32];
    TCrc c = {0xFFFFFFFFu};

    /* Image options hold a ShrinkToFit mapping with its defaults; the getter shares it. */
    CHECK(o && pMapping && VorlexImage2Pdf_ImageMapping_GetType(pMapping) == 3);
    CHECK(Vorlex_Equals(o, o2) == 1);
    /* The options have the mapping as their only value, so their hash is the checksum of the
       mapping's hash code. */
    CrcInt(&c, MappingHash(c_dA4W, c_dA4H, c_dMargin, c_dMargin, c_dMargin, c_dMargin, 0));
    CHECK(Vorlex_GetHashCode(o) == CrcEnd(&c));
    /* The mapping is changed behind the options' back, through a handle from their getter, and
       their equality follows at once. */
    CHECK(VorlexImage2Pdf_ShrinkToFit_SetForceFit((void*)pMapping, 1) == 1 && Vorlex_Equals(o, o2) == 0);
    CHECK(VorlexImage2Pdf_ShrinkToFit_SetForceFit((void*)pMapping, 0) == 1 && Vorlex_Equals(o, o2) == 1);
    /* SetMapping: checks, ValuesAreValid, the options keep their mapping on failure. */
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, NULL) == 0 && Failed(3, "The image mapping object must be valid."));
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, g_pForeign) == 0 &&
          Failed(3, "The image mapping object must be valid."));
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(NULL, (void*)pPage) == 0 &&
          Failed(3, "The image options object must be valid."));
    /* The mapping takes the margins by itself, but 300 + 300 = 600 is more than the page's 595.28
       points, so the options refuse it in the next step. */
    CHECK(VorlexImage2Pdf_ShrinkToPage_SetPageMargin(pPage, &tooWide) == 1);
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, (void*)pPage) == 0 &&
          Failed(3, "The page margins left and right must not exceed the page's width."));
    {
        /* 421 + 421 = 842 is just above the page height of 841.89, and the margins at the sides
           are 0, so the height is the only thing wrong. */
        TVorlexGeomUnits_Margin const tall = {0, 421, 0, 421};
        CHECK(VorlexImage2Pdf_ShrinkToPage_SetPageMargin(pPage, &tall) == 1);
        CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, (void*)pPage) == 0 &&
              Failed(3, "The page margins top and bottom must not exceed the page's height."));
    }
    {
        TVorlexImage2Pdf_ImageMapping* pNow = VorlexImage2Pdf_ImageOptions_GetMapping(o);
        /* The same handle comes back, which shows that the failed calls have replaced nothing and
           that the getter creates no new object. */
        CHECK(pNow == pMapping);
        Vorlex_Release(pNow);
    }
    CHECK(VorlexImage2Pdf_ImageOptions_GetMapping(NULL) == NULL && Failed(2, "The image options object must be valid."));

    /* Conformances. */
    CHECK(VorlexImage2PdfProfiles_Profile_GetType((void*)d) == 1 && VorlexImage2PdfProfiles_Profile_GetType((void*)a) == 2);
    CHECK(VorlexImage2PdfProfiles_Profile_GetType(g_pForeign) == 0 && Failed(3, "The profile object must be valid."));
    CHECK(VorlexImage2PdfProfiles_Profile_GetImageOptions(NULL) == NULL && Failed(2, "The profile object must be valid."));
    CHECK(VorlexImage2PdfProfiles_Default_GetConformance(d) == 0x1700);
    /* The two profile classes divide the values between them: 0x1701 is refused here as PDF/A and
       is the default of the Archive profile, which refuses 0x1700 in turn. */
    CHECK(VorlexImage2PdfProfiles_Default_SetConformance(d, 0x1701) == 0 &&
          Failed(3, "This profile does not support PDF/A conformances."));
    CHECK(VorlexImage2PdfProfiles_Default_SetConformance(d, 0x1400) == 1 && Vorlex_GetLastError() == 0);
    CHECK(Vorlex_Equals(d, d2) == 0);
    CHECK(VorlexImage2PdfProfiles_Default_SetConformance(d, 0x1700) == 1 && Vorlex_Equals(d, d2) == 1);
    {
        /* Three levels are nested: the hash of the image options goes into the profile's base
           hash, and that one is fed together with the conformance into the final checksum. */
        TCrc base = {0xFFFFFFFFu}, h = {0xFFFFFFFFu};
        CrcInt(&base, Vorlex_GetHashCode(o));
        CrcInt(&h, CrcEnd(&base));
        CrcInt(&h, 0x1700);
        CHECK(Vorlex_GetHashCode(d) == CrcEnd(&h));
    }
    CHECK(VorlexImage2PdfProfiles_Default_GetConformance((void*)a) == 0 && Failed(2, "The profile object must be valid."));
    CHECK(VorlexImage2PdfProfiles_Archive_GetConformance(a) == 0x1701);
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1700) == 0 && Failed(3, "The conformance must be PDF/A."));
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1712) == 1 &&
          VorlexImage2PdfProfiles_Archive_GetConformance(a) == 0x1712);
    CHECK(Vorlex_Equals(a, a2) == 0 && Vorlex_Equals(a, d) == 0 && Vorlex_Equals(d, a) == 0);
    /* The conformances agree again, yet the profiles differ. What is left is the list of alternate
       texts, compared by identity, and sharing one list between both makes them equal below. */
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1701) == 1 && Vorlex_Equals(a, a2) == 0);
    /* The alternate-text lists differ (lists are equal only to themselves). */
    CHECK(VorlexImage2PdfProfiles_Archive_SetAlternateText(a2, pAlt) == 1 && Vorlex_Equals(a, a2) == 1);
    CHECK(VorlexImage2PdfProfiles_Archive_SetAlternateText(a, NULL) == 0 &&
          Failed(3, "The alternate text object must be valid."));
    CHECK(VorlexImage2PdfProfiles_Archive_SetAlternateText(a, (void*)pPage) == 0 &&
          Failed(3, "The alternate text object must be valid."));
    /* Language: empty gives 0 without an error; NULL empties it. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, NULL);
    /* The result 0 is also the answer for a failure, so an error is planted before the call and
       has to be gone afterwards. */
    CHECK(VorlexImage2PdfProfiles_Archive_GetLanguageA(a, sz, sizeof sz) == 0 && Vorlex_GetLastError() == 0);
    CHECK(VorlexImage2PdfProfiles_Archive_SetLanguageA(a, "de-CH") == 1);
    /* Without a buffer the call gives the size needed: five characters and the closing zero make
       6. */
    CHECK(VorlexImage2PdfProfiles_Archive_GetLanguageA(a, NULL, 0) == 6);
    CHECK(VorlexImage2PdfProfiles_Archive_GetLanguageW(a, w, 32) == 6 && EqualsW(w, "de-CH"));
    /* A buffer too short for the text and its closing zero gives 0. */
    CHECK(VorlexImage2PdfProfiles_Archive_GetLanguageW(a, w, 3) == 0);
    CHECK(Vorlex_Equals(a, a2) == 0);
    ToW("de-CH", w);
    /* The language was set as 8-bit text in one profile and as UTF-16 in the other. Equality and
       equal hash codes show that both end in the same stored form. */
    CHECK(VorlexImage2PdfProfiles_Archive_SetLanguageW(a2, w) == 1 && Vorlex_Equals(a, a2) == 1 &&
          Vorlex_GetHashCode(a) == Vorlex_GetHashCode(a2));
    CHECK(VorlexImage2PdfProfiles_Archive_SetLanguageW(a2, NULL) == 1 &&
          VorlexImage2PdfProfiles_Archive_GetLanguageW(a2, w, 32) == 0);
    CHECK(VorlexImage2PdfProfiles_Archive_GetLanguageA((void*)d, sz, sizeof sz) == 0 &&
          Failed(2, "The profile object must be valid."));

    Vorlex_Release(pList);
    Vorlex_Release(pAlt);
    Vorlex_Release(pPage);
    Vorlex_Release(pMapping);
    Vorlex_Release(o);
    Vorlex_Release(o2);
    Vorlex_Release(d);
    Vorlex_Release(d2);
    Vorlex_Release(a);
    Vorlex_Release(a2);
}

/* ------------------------------------------------------------------------------------------
 * The image converter */

typedef struct {
    /* As with TInput, the image reads through the descriptor and must be released before the
       descriptor is closed. */
    TVorlexSys_StreamDescriptor desc;
    TVorlexImage_Document* pImage;
} TImageInput;

static int OpenImage(TImageInput* pIn, const char* szName)
{
    /* When opening fails the pointer stays NULL, which CloseImage checks and the converter reports
       as an invalid image. */
    pIn->pImage = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pIn->desc, Path(szName), 1))
        return 0;
    pIn->pImage = VorlexImage_Document_Open(&pIn->desc);
    return pIn->pImage != NULL;
}

static void CloseImage(TImageInput* pIn)
{
    if (pIn->pImage)
        Vorlex_Release(pIn->pImage);
    VorlexSys_PathStreamDescriptor_Close(&pIn->desc);
}

/* Converts one image (szList NULL) or the images named in the NULL-ended array into the
 * named scratch file; whether a document came back, the last error the call's. */
static int Convert(const char* const* aszImages, void* pProfile, TVorlexPdf_OutputOptions* pOptions, const char* szOut)
{
    TVorlexImage2Pdf_Converter* pConverter = VorlexImage2Pdf_Converter_New();
    TVorlexSys_StreamDescriptor out;
    TImageInput in[8];
    TVorlexPdf_Document* pResult;
    TVorlex_ErrorCode code;
    char szMessage[1024];
    int n = 0, i;
    /* The array ends with a NULL, and no more than eight names are used because that is the room
       in the local array. The result of OpenImage is not looked at here; an image that did not
       open reaches the converter as NULL and fails there. */
    while (aszImages[n] && n < 8) {
        OpenImage(&in[n], aszImages[n]);
        ++n;
    }
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, Path(szOut), 0))
        return 0;
    /* A single image takes the direct call and several go through a list, so the tests reach both
       entry points by the number of names alone. */
    if (n == 1) {
        pResult = VorlexImage2Pdf_Converter_Convert(pConverter, in[0].pImage, &out, pProfile, pOptions);
    } else {
        TVorlexImage_DocumentList* pList = VorlexImage_DocumentList_New();
        for (i = 0; i < n; ++i)
            VorlexImage_DocumentList_Add(pList, in[i].pImage);
        pResult = VorlexImage2Pdf_Converter_ConvertMultiple(pConverter, pList, &out, pProfile, pOptions);
        /* Releasing the list may replace the last error, so it is saved before and put back after;
           the common path below reads it once more. */
        code = Vorlex_GetLastError();
        snprintf(szMessage, sizeof szMessage, "%s", LastMessage());
        Vorlex_Release(pList);
        Vorlex_SetLastErrorA(code, szMessage[0] ? szMessage : NULL);
    }
    code = Vorlex_GetLastError();
    snprintf(szMessage, sizeof szMessage, "%s", LastMessage());
    if (pResult)
        Vorlex_Release(pResult);
    VorlexSys_PathStreamDescriptor_Close(&out);
    /* The images are closed after the result and the output stream, as the conversion may read
       from them up to that point. */
    for (i = 0; i < n; ++i)
        CloseImage(&in[i]);
    Vorlex_Release(pConverter);
    Vorlex_SetLastErrorA(code, szMessage[0] ? szMessage : NULL);
    return pResult != NULL;
}

static int One(const char* szImage, void* pProfile, TVorlexPdf_OutputOptions* pOptions, const char* szOut)
{
    /* Adds the closing NULL that Convert looks for. */
    const char* const a[2] = {szImage, NULL};
    return Convert(a, pProfile, pOptions, szOut);
}

/* The MediaBox of page n as pdfinfo -box gives it: width and height rounded. */
static int MediaBox(const char* szFile, int nPage, int* pW, int* pH)
{
    char command[1024], sz[256];
    double x0, y0, x1, y1;
    /* The sed step removes the text up to the label and leaves the four coordinates. Page numbers
       count from 1. */
    snprintf(command, sizeof command, "pdfinfo -box -f %d -l %d '%s' | grep 'MediaBox' | sed 's/.*MediaBox: *//'",
             nPage, nPage, Path(szFile));
    Run(command, sz, sizeof sz);
    /* The box is given as two corners, so width and height are differences, rounded to the nearest
       point: an A4 page of 595.28 by 841.89 becomes 595 and 842. The result is 0 if the output did
       not hold four numbers. */
    if (sscanf(sz, "%lf %lf %lf %lf", &x0, &y0, &x1, &y1) != 4)
        return 0;
    *pW = (int)floor(x1 - x0 + 0.5);
    *pH = (int)floor(y1 - y0 + 0.5);
    return 1;
}

static int Pages(const char* szFile)
{
    char command[1024], sz[64];
    snprintf(command, sizeof command, "pdfinfo '%s' | grep '^Pages:' | awk '{print $2}'", Path(szFile));
    Run(command, sz, sizeof sz);
    /* Without a "Pages:" line the text is empty and atoi gives 0, which matches no expected count. */
    return atoi(sz);
}

/* pdfimages -all of the output: the first image's data equals the source file. JPEG data
 * passes with its application segments (APP0 to APP15) and comments left out, so those are
 * taken out of both before cmp. */
static int ExtractedEquals(const char* szFile, const char* szExt, const char* szSource)
{
    char command[4096];
    /* The small Python function walks the JPEG segments after the first two bytes. A length n
       includes its own two bytes, so a segment takes 2 + n: an APP0 with n = 16 makes it skip 18.
       At the start of scan, FF DA, it stops and takes the rest unchanged. */
    if (strcmp(szExt, "jpg") == 0) {
        snprintf(command, sizeof command,
                 "rm -f '%s'-*; pdfimages -all '%s' '%s' && /usr/bin/python3 -c \""
                 "import sys\n"
                 "def strip(d):\n"
                 "    o, i = bytearray(d[:2]), 2\n"
                 "    while i + 4 <= len(d) and d[i] == 0xFF and d[i + 1] != 0xDA:\n"
                 "        n = (d[i + 2] << 8) | d[i + 3]\n"
                 "        if not (0xE0 <= d[i + 1] <= 0xEF or d[i + 1] == 0xFE): o += d[i:i + 2 + n]\n"
                 "        i += 2 + n\n"
                 "    return bytes(o + d[i:])\n"
                 "a, b = (open(p, 'rb').read() for p in sys.argv[1:3])\n"
                 "sys.exit(0 if strip(a) == strip(b) else 1)\n\" '%s-000.jpg' '%s'",
                 Path("x"), Path(szFile), Path("x"), Path("x"), Path(szSource));
    } else {
        /* The other formats have to agree byte for byte. Files of an earlier call are removed
           first, as all calls share the prefix "x" and a leftover could be compared in place of an
           image that was not extracted. */
        snprintf(command, sizeof command, "rm -f '%s'-*; pdfimages -all '%s' '%s' && cmp -s '%s-000.%s' '%s'",
                 Path("x"), Path(szFile), Path("x"), Path("x"), szExt, Path(szSource));
    }
    return Run(command, NULL, 0) == 0;
}

static int ListHas(const char* szFile, const char* szText)
{
    char command[1024];
    snprintf(command, sizeof command, "pdfimages -list '%s'", Path(szFile));
    return OutputHas(command, szText);
}

static void CheckConverterChecks(void)
{
    TVorlexImage2Pdf_Converter* pConverter = VorlexImage2Pdf_Converter_New();
    TVorlexImage2Pdf_Converter* pConverter2 = VorlexImage2Pdf_Converter_New();
    TVorlexImage2PdfProfiles_Default* d = VorlexImage2PdfProfiles_Default_New();
    TVorlexImage_DocumentList* pList = VorlexImage_DocumentList_New();
    TVorlexSys_StreamDescriptor out, partial;
    TImageInput in;

    CHECK(Vorlex_Equals(pConverter, pConverter) == 1 && Vorlex_Equals(pConverter, pConverter2) == 0);
    CHECK(OpenImage(&in, "baseline.jpg"));
    VorlexSys_MemoryStreamDescriptor_Create(&out);
    /* The descriptor comes first. */
    CHECK(VorlexImage2Pdf_Converter_Convert(NULL, NULL, NULL, NULL, NULL) == NULL &&
          Failed(3, "Argument output stream must not be null."));
    CHECK(VorlexImage2Pdf_Converter_ConvertMultiple(NULL, NULL, NULL, NULL, NULL) == NULL &&
          Failed(3, "Argument output stream must not be null."));
    /* Only reading is missing in this copy, and the converter is NULL as well. The stream is the
       one reported, so its callbacks are examined before any handle. */
    partial = out;
    partial.pfRead = NULL;
    CHECK(VorlexImage2Pdf_Converter_Convert(NULL, NULL, &partial, NULL, NULL) == NULL &&
          Failed(3, "Argument output stream must be a readable stream."));
    /* With a complete stream the converter itself is next, with code 2, and the image, list and
       profile follow as arguments with code 3. */
    CHECK(VorlexImage2Pdf_Converter_Convert(NULL, in.pImage, &out, (void*)d, NULL) == NULL &&
          Failed(2, "The converter object must be valid."));
    CHECK(VorlexImage2Pdf_Converter_Convert(pConverter, NULL, &out, (void*)d, NULL) == NULL &&
          Failed(3, "The input image document object must be valid."));
    CHECK(VorlexImage2Pdf_Converter_ConvertMultiple(pConverter, NULL, &out, (void*)d, NULL) == NULL &&
          Failed(3, "The input image document list object must be valid."));
    CHECK(VorlexImage2Pdf_Converter_Convert(pConverter, in.pImage, &out, g_pForeign, NULL) == NULL &&
          Failed(3, "The profile object must be valid."));
    CHECK(VorlexImage2Pdf_Converter_Convert(pConverter, in.pImage, &out, (void*)d, g_pForeign) == NULL &&
          Failed(2, "The output options object must be valid."));
    /* An empty element of the list fails before anything is written. */
    VorlexImage_DocumentList_Add(pList, in.pImage);
    /* The list accepts the empty element; it is the conversion that refuses it, with the same text
       as for a single missing image. */
    VorlexImage_DocumentList_Add(pList, NULL);
    CHECK(VorlexImage2Pdf_Converter_ConvertMultiple(pConverter, pList, &out, (void*)d, NULL) == NULL &&
          Failed(3, "The input image document object must be valid."));
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    CloseImage(&in);
    Vorlex_Release(pList);
    Vorlex_Release(d);
    Vorlex_Release(pConverter);
    Vorlex_Release(pConverter2);
}

static void CheckPassThrough(void)
{
    TVorlexImage2PdfProfiles_Default* d = VorlexImage2PdfProfiles_Default_New();
    char command[2048], sz[64], szPeer[64];
    /* JPEG and JPEG 2000 data pass unchanged, as from img2pdf's output. */
    CHECK(One("baseline.jpg", d, NULL, "baseline.pdf") && Vorlex_GetLastError() == 0);
    CHECK(QpdfCheck("baseline.pdf", NULL) && Pages("baseline.pdf") == 1);
    CHECK(ExtractedEquals("baseline.pdf", "jpg", "baseline.jpg"));
    /* The peer's output goes through the same extraction, which proves that pdfimages gives back
       unchanged data for this file and that the comparison means something. */
    snprintf(command, sizeof command, "img2pdf -o '%s' '%s' && pdfimages -all '%s' '%s' && cmp -s '%s-000.jpg' '%s'",
             Path("peer.pdf"), Path("baseline.jpg"), Path("peer.pdf"), Path("peer"), Path("peer"), Path("baseline.jpg"));
    CHECK(Run(command, NULL, 0) == 0);
    /* Progressive JPEG is not passed: the JPEG codec gives its samples, which are written
     * as baseline JPEG again. */
    CHECK(One("progressive.jpg", d, NULL, "progressive.pdf") && QpdfCheck("progressive.pdf", NULL) &&
          ListHas("progressive.pdf", "jpeg"));
    CHECK(One("cmyk.jpg", d, NULL, "cmyk.pdf") && QpdfCheck("cmyk.pdf", NULL) && ListHas("cmyk.pdf", "cmyk"));
    /* Extraneous bytes before a marker: the data is not passed on (libjpeg warns), the
     * samples are decoded and written again; the warning does not fail the conversion. */
    CHECK(One("extraneous.jpg", d, NULL, "extraneous.pdf") && Vorlex_GetLastError() == 0 &&
          QpdfCheck("extraneous.pdf", NULL) && Pages("extraneous.pdf") == 1 && ListHas("extraneous.pdf", "jpeg"));
    /* Passed through unchanged, as the default conformance 0x1700 allows the JPX filter; the
       codestream comes out identical to the source. */
    CHECK(One("photo.jp2", d, NULL, "jp2.pdf") && ExtractedEquals("jp2.pdf", "jp2", "photo.jp2"));
    CHECK(ListHas("jp2.pdf", "jpx"));
    /* Below PDF 1.5 JPEG 2000 is decoded. */
    CHECK(VorlexImage2PdfProfiles_Default_SetConformance(d, 0x1400) == 1);
    /* With the lower conformance the file is still valid, but the image is stored with another
       filter, so the decoder and not the pass-through was used. */
    CHECK(One("photo.jp2", d, NULL, "jp2_14.pdf") && QpdfCheck("jp2_14.pdf", NULL) && !ListHas("jp2_14.pdf", "jpx"));
    /* The same profile serves the remaining conversions, so the default is restored here. */
    CHECK(VorlexImage2PdfProfiles_Default_SetConformance(d, 0x1700) == 1);
    /* A three-page G4 TIFF: three pages in order, CCITT. */
    CHECK(One("g4.tif", d, NULL, "g4.pdf") && Pages("g4.pdf") == 3 && ListHas("g4.pdf", "ccitt"));
    snprintf(command, sizeof command, "img2pdf -o '%s' '%s' && pdfinfo '%s' | grep '^Pages:' | awk '{print $2}'",
             Path("g4peer.pdf"), Path("g4.tif"), Path("g4peer.pdf"));
    Run(command, szPeer, sizeof szPeer);
    CHECK(atoi(szPeer) == 3);
    /* Page order: pdfimages lists one image per page, pages 1 to 3. */
    {
        /* The first column of the list is the page number; the first two lines are headings. One
           image on each of three pages gives "1 2 3 " with a blank at the end, since tr turns the
           last newline into one. */
        snprintf(command, sizeof command, "pdfimages -list '%s' | awk 'NR>2{print $1}' | tr '\\n' ' '", Path("g4.pdf"));
        Run(command, sz, sizeof sz);
        CHECK(strcmp(sz, "1 2 3 ") == 0);
    }
    /* A page of the image that cannot be read: code 16; the text names the page within the
     * image, also after the three pages of an earlier document. */
    {
        const char* const aThenBad[3] = {"g4.tif", "badpage2.tif", NULL};
        CHECK(!One("badpage2.tif", d, NULL, "bad.pdf") && Failed(16, "Unable to read page 2 of image."));
        /* The bad page would be the fifth of the output, after three pages of g4.tif and one good
           page. The text says page 2, so pages are counted within each image. */
        CHECK(!Convert(aThenBad, d, NULL, "bad_multi.pdf") && Failed(16, "Unable to read page 2 of image."));
    }
    Vorlex_Release(d);
}

static void CheckGeometry(void)
{
    TVorlexImage2PdfProfiles_Default* d = VorlexImage2PdfProfiles_Default_New();
    /* The options are the profile's own, so each SetMapping below applies to the following
       conversions without any further call on the profile. */
    TVorlexImage2Pdf_ImageOptions* o = VorlexImage2PdfProfiles_Profile_GetImageOptions((void*)d);
    TVorlexImage2Pdf_ShrinkToPage* pPage = VorlexImage2Pdf_ShrinkToPage_New();
    TVorlexImage2Pdf_ShrinkToFit* pFit = VorlexImage2Pdf_ShrinkToFit_New();
    TVorlexImage2Pdf_ShrinkToPortrait* pPortrait = VorlexImage2Pdf_ShrinkToPortrait_New();
    TVorlexImage2Pdf_Auto* pAuto = VorlexImage2Pdf_Auto_New();
    TVorlexGeomUnits_Size s;
    const char* const aWideSmall[3] = {"wide.png", "small.png", NULL};
    int w = 0, h = 0;

    /* ShrinkToPage turns the page for a 1000 by 500 point image. */
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, (void*)pPage) == 1);
    /* The image is wider than high, so the A4 page is laid on its side: 842 by 595. */
    CHECK(One("wide.png", d, NULL, "stp.pdf") && MediaBox("stp.pdf", 1, &w, &h) && w == 842 && h == 595);
    /* ShrinkToFit keeps the portrait page; a small image is not enlarged unless forced. */
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, (void*)pFit) == 1);
    /* The page stays upright although the image is wide; the image has to shrink to the narrow
       side. */
    CHECK(One("wide.png", d, NULL, "stf.pdf") && MediaBox("stf.pdf", 1, &w, &h) && w == 595 && h == 842);
    CHECK(One("small.png", d, NULL, "stf_small.pdf") && MediaBox("stf_small.pdf", 1, &w, &h) && w == 595 && h == 842);
    /* ShrinkToPortrait: landscape for the wide image, portrait again for the small one. */
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, (void*)pPortrait) == 1);
    CHECK(Convert(aWideSmall, d, NULL, "portrait.pdf") && Pages("portrait.pdf") == 2);
    /* The two pages of one output differ, so the direction is chosen for each image and not once
       for the document. */
    CHECK(MediaBox("portrait.pdf", 1, &w, &h) && w == 842 && h == 595);
    CHECK(MediaBox("portrait.pdf", 2, &w, &h) && w == 595 && h == 842);
    /* The mapping keeps its portrait size after a landscape page, so it can be used for the next
       conversion as it is. */
    CHECK(VorlexImage2Pdf_ShrinkToPortrait_GetPageSize(pPortrait, &s) == 1 && s.dWidth < s.dHeight);
    /* Auto: a 300 DPI A4 scan gets an A4 page without margins. */
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, (void*)pAuto) == 1);
    /* The page size comes from the scan here: its pixels at 300 DPI already make an A4 page, and
       adding the default margins would show as a larger box. */
    CHECK(One("scan_a4.jpg", d, NULL, "auto_scan.pdf") && MediaBox("auto_scan.pdf", 1, &w, &h) && w == 595 &&
          h == 842);
    /* No resolution: 96 DPI, 400 by 300 pixels are 300 by 225 points, plus the margins. */
    CHECK(One("nores.png", d, NULL, "auto_nores.pdf") && MediaBox("auto_nores.pdf", 1, &w, &h) && w == 413 &&
          h == 338);
    /* Exif orientation 6 exchanges the axes: 200 by 300 points plus the margins. */
    CHECK(One("orient6.jpg", d, NULL, "auto_o6.pdf") && MediaBox("auto_o6.pdf", 1, &w, &h) && w == 313 && h == 413);
    /* Orientation 8 also exchanges the axes and has to give the same page. The two margins add 2 *
       56.69 = 113.39 points, so 200 by 300 becomes 313 by 413 after rounding. */
    CHECK(One("orient8.jpg", d, NULL, "auto_o8.pdf") && MediaBox("auto_o8.pdf", 1, &w, &h) && w == 313 && h == 413);
    /* Auto with landscape content on a portrait maximum: the page is landscape. */
    CHECK(One("wide.png", d, NULL, "auto_wide.pdf") && MediaBox("auto_wide.pdf", 1, &w, &h) && w == 842 &&
          h < 595 && h > 400);
    /* A mapping changed after it was set: refused when the conversion starts. */
    {
        TVorlexGeomUnits_Margin const tooWide = {300, 0, 300, 0};
        /* Accepted by the mapping alone, as in CheckMappings. The options already hold this
           object, so SetMapping and its check are not passed again and the conversion has to
           repeat it. */
        CHECK(VorlexImage2Pdf_Auto_SetDefaultPageMargin(pAuto, &tooWide) == 1);
        CHECK(!One("small.png", d, NULL, "refused.pdf") &&
              Failed(3, "The page margins left and right must not exceed the page's width."));
    }
    Vorlex_Release(pPage);
    Vorlex_Release(pFit);
    Vorlex_Release(pPortrait);
    Vorlex_Release(pAuto);
    Vorlex_Release(o);
    Vorlex_Release(d);
}

static void CheckLossless(void)
{
    TVorlexImage2PdfProfiles_Default* d = VorlexImage2PdfProfiles_Default_New();
    TVorlexImage2Pdf_ImageOptions* o = VorlexImage2PdfProfiles_Profile_GetImageOptions((void*)d);
    TVorlexImage2Pdf_Auto* pAuto = VorlexImage2Pdf_Auto_New();
    TVorlexGeomUnits_Margin const none = {0, 0, 0, 0};
    const char* aszLossless[] = {"gray8.png", "palette.png", "gray16.png", "lzw.tif"};
    char command[2048], sz[128];
    int i;
    /* Without margins the page is exactly as large as the image. Rendered at the image's own
       resolution it has the same number of pixels, which compare needs. */
    CHECK(VorlexImage2Pdf_Auto_SetDefaultPageMargin(pAuto, &none) == 1);
    CHECK(VorlexImage2Pdf_ImageOptions_SetMapping(o, (void*)pAuto) == 1);
    for (i = 0; i < 4; ++i) {
        double dPsnr;
        /* The resolution of the source file, 200 DPI for the TIFF and 100 for the PNG files. A
           wrong number here would give a picture of another size. */
        int const nDpi = strcmp(aszLossless[i], "lzw.tif") == 0 ? 200 : 100;
        CHECK(One(aszLossless[i], d, NULL, "lossless.pdf") && QpdfCheck("lossless.pdf", NULL));
        /* Ghostscript places the samples one to one; pdftoppm smooths them (about 30 dB on
         * this noisy picture even for identical samples), so gs renders for the comparison. */
        snprintf(command, sizeof command,
                 "gs -q -sDEVICE=png16m -r%d -dNOPAUSE -dBATCH -sOutputFile='%s.png' '%s' && "
                 "compare -metric PSNR '%s.png' '%s' null: 2>&1",
                 nDpi, Path("ll"), Path("lossless.pdf"), Path("ll"), Path(aszLossless[i]));
        Run(command, sz, sizeof sz);
        /* Identical pictures give "inf", mapped to a large number. An error message in place of a
           number becomes 0 and fails the check below. */
        dPsnr = strncmp(sz, "inf", 3) == 0 ? 1000 : atof(sz);
        fprintf(stderr, "  %s: PSNR %s\n", aszLossless[i], sz);
        /* The limit leaves room for rounding in the colour conversion of the renderer, while lossy
           recompression of this noisy picture would fall below it. */
        CHECK(dPsnr >= 40);
    }
    Vorlex_Release(pAuto);
    Vorlex_Release(o);
    Vorlex_Release(d);
}

static void CheckArchive(void)
{
    TVorlexImage2PdfProfiles_Archive* a = VorlexImage2PdfProfiles_Archive_New();
    TVorlexImage2PdfProfiles_Default* d = VorlexImage2PdfProfiles_Default_New();
    /* The handle refers to the list inside the profile, so the texts added below count for the
       next conversion without setting the list again. */
    TVorlex_StringList* pAlt = VorlexImage2PdfProfiles_Archive_GetAlternateText(a);
    TVorlexPdf_OutputOptions* pEncrypted = VorlexPdf_OutputOptions_New();
    TVorlexPdf_Encryption* pEncryption = VorlexPdf_Encryption_NewA("user", "owner", eVorlexPdf_Permission_Print);
    /* Six output pages, three from each file, against the four texts that the list holds by then. */
    const char* const aTwoThree[3] = {"g4.tif", "g4.tif", NULL};
    /* One page and three pages make four, one for each text. */
    const char* const aJpegTiff[3] = {"baseline.jpg", "g4.tif", NULL};

    /* 16-bit images under PDF/A-1: code 18; PDF/A-2b converts them. */
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1401) == 1);
    /* The source has 16 bits per component. The refusal comes from the conformance and not from
       the image, as the same file is converted under PDF/A-2b just below. */
    CHECK(!One("gray16.png", a, NULL, "a1_16.pdf") &&
          Failed(18, "PDF/A-1 conformance does not support images with 16 bits per component."));
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1701) == 1);
    CHECK(One("gray16.png", a, NULL, "a2_16.pdf") && QpdfCheck("a2_16.pdf", NULL));
    CHECK(PikeTrue("a2_16.pdf", "'pdfaid' in str(f.open_metadata())"));
    /* Encryption is refused for PDF/A, accepted for plain PDF. */
    CHECK(VorlexPdf_OutputOptions_SetEncryption(pEncrypted, pEncryption) == 1);
    /* The optimizer gives up the PDF/A claim when it encrypts; the converter refuses the
       combination with code 3 and writes no document. */
    CHECK(!One("baseline.jpg", a, pEncrypted, "a_enc.pdf") && Failed(3, "Encryption not allowed for PDF/A output."));
    CHECK(One("baseline.jpg", d, pEncrypted, "d_enc.pdf") && Vorlex_GetLastError() == 0);
    CHECK(QpdfCheck("d_enc.pdf", "user"));
    /* Level a: texts and language. */
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1703) == 1);
    /* With an empty list the message names no page; with a list that is too short it names the
       first page without a text. */
    CHECK(!One("baseline.jpg", a, NULL, "a2a_none.pdf") &&
          Failed(3, "Alternate text is missing but required for PDF/A level A conformance."));
    CHECK(Vorlex_StringList_AddA(pAlt, "first") == 1 && Vorlex_StringList_AddA(pAlt, "second") == 1);
    /* Two texts for three pages: pages 1 and 2 are served and page 3 is named. */
    CHECK(!One("g4.tif", a, NULL, "a2a_short.pdf") &&
          Failed(3, "Alternate text for page 3 is missing but required for PDF/A level A conformance."));
    CHECK(Vorlex_StringList_AddA(pAlt, "third") == 1 && Vorlex_StringList_AddA(pAlt, "fourth") == 1);
    /* ConvertMultiple counts output pages across documents: the fifth needs a fifth text. */
    CHECK(!Convert(aTwoThree, a, NULL, "a2a_multi.pdf") &&
          Failed(3, "Alternate text for page 5 is missing but required for PDF/A level A conformance."));
    CHECK(VorlexImage2PdfProfiles_Archive_SetLanguageA(a, "de-CH") == 1);
    CHECK(Convert(aJpegTiff, a, NULL, "a2a.pdf") && Pages("a2a.pdf") == 4 && QpdfCheck("a2a.pdf", NULL));
    CHECK(PikeTrue("a2a.pdf", "str(f.Root.Lang) == 'de-CH'"));
    /* The objects are not listed in page order, so the texts are sorted before the comparison,
       which puts "fourth" ahead of "second". It proves that each of the four texts is used once,
       not which page has it. */
    CHECK(PikeTrue("a2a.pdf",
                   "sorted(str(e.Alt) for e in f.objects if isinstance(e, pikepdf.Dictionary) and e.get('/S') == "
                   "'/Figure') == ['first', 'fourth', 'second', 'third']"));
    /* 3u and 1b outputs. */
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1712) == 1);
    CHECK(One("palette.png", a, NULL, "a3u.pdf") && QpdfCheck("a3u.pdf", NULL));
    CHECK(VorlexImage2PdfProfiles_Archive_SetConformance(a, 0x1401) == 1);
    /* PDF/A-1 rests on PDF 1.4, which has no JPX filter, so the JPEG 2000 image has to be decoded
       and stored in another way. */
    CHECK(One("photo.jp2", a, NULL, "a1b.pdf") && QpdfCheck("a1b.pdf", NULL) && !ListHas("a1b.pdf", "jpx"));
    Vorlex_Release(pAlt);
    Vorlex_Release(a);
    Vorlex_Release(d);
    Vorlex_Release(pEncrypted);
    Vorlex_Release(pEncryption);
}

int main(int argc, char** argv)
{
    char command[2048];
    int nMade;
    if (argc < 2) {
        fprintf(stderr, "usage: %s <fixture script>\n", argv[0]);
        /* Exit status 2 stands for a wrong call or a folder that cannot be entered, 1 for failed
           checks, and 0 for success. */
        return 2;
    }
    nMade = MakeFixtureDir("optimage", argv[1],
                           "the fixtures need /usr/bin/python3 with reportlab, pikepdf and PIL, ImageMagick, exiftool "
                           "and opj_compress");
    /* A nonzero result means that there are no fixtures to work on; it is passed on as the exit
       status of the program. */
    if (nMade != 0)
        return nMade;
    if (chdir(g_dir) != 0)
        return 2;
    Vorlex_Initialize();
    /* Made after the library is initialised, like all its objects, and before the checks, which
       use it as the handle of a wrong class. */
    g_pForeign = Vorlex_StringList_New();
    CheckProfileDefaults();
    CheckOptions();
    CheckResamplingProfiles();
    CheckOptimizerChecks();
    CheckOptimizerRuns();
    CheckMappings();
    CheckImageOptionsAndProfiles();
    CheckConverterChecks();
    CheckPassThrough();
    CheckGeometry();
    CheckLossless();
    CheckArchive();
    /* The last object goes before the library is shut down, in the reverse order of the two calls
       at the start. */
    Vorlex_Release(g_pForeign);
    Vorlex_Uninitialize();
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The scratch folder is removed only after a run without failures, so the files of a failed
       run stay for inspection. A folder that could not be removed is reported but does not change
       the exit status. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    return g_failures ? 1 : 0;
}
