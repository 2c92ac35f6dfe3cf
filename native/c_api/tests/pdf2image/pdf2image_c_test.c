/* Page-to-image rendering as a C caller sees it, through libVorlexSdk.so only: the content
 * options, image options and image section mappings with every default, check, code, message
 * and failure value; the Fax, Archive and Viewing profiles with their parts, equality and hash
 * codes (against a CRC-32 computed here); and the converter on documents made by reportlab and
 * pikepdf, its files judged by tiffinfo, tiffcmp, identify, compare, pdftoppm, mutool and gs.
 * Usage: c_api_pdf2image_c_test pdf2image_c_fixtures.py */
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

/* The standard CRC-32 of 32-bit values, each in its 4 bytes lowest first. */
static uint32_t CrcBytes(uint32_t crc, const unsigned char* p, size_t n)
{
    /* This works bit by bit without a table, using the reflected polynomial 0xEDB88320. The start
       value and the final inversion are left to the callers, so that one checksum can run on over
       several calls, as Crc32Of does per value and CrcOfDoubles per double. */
    size_t i;
    int bit;
    for (i = 0; i < n; ++i) {
        crc ^= p[i];
        /* The mask 0u - (crc & 1u) is 0 when the low bit is clear and 0xFFFFFFFF when it is set,
           so the polynomial is mixed in exactly when a one bit is shifted out, without a branch. */
        for (bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

/* Starts from all ones and inverts at the end, as CRC-32 asks. An empty list gives 0, because
   0xFFFFFFFF is then inverted unchanged. The order of the values matters, so callers must list
   them in the order in which the library hashes them. */
static int Crc32Of(const int* pValues, int nCount)
{
    uint32_t crc = 0xFFFFFFFFu;
    int i;
    for (i = 0; i < nCount; ++i) {
        unsigned char b[4];
        /* The cast to unsigned gives negative values a defined byte pattern before the shifts: -1,
           which stands for an unset colour space, becomes FF FF FF FF, and -5 becomes FB FF FF FF. */
        uint32_t v = (uint32_t)pValues[i];
        /* The bytes are taken by shifting and not by copying memory, so the result does not depend
           on the byte order of the machine. */
        b[0] = (unsigned char)v;
        b[1] = (unsigned char)(v >> 8);
        b[2] = (unsigned char)(v >> 16);
        b[3] = (unsigned char)(v >> 24);
        crc = CrcBytes(crc, b, 4);
    }
    /* The library's hash codes are compared as int, so the unsigned checksum is converted here. A
       checksum with its top bit set becomes a negative int. */
    return (int)(crc ^ 0xFFFFFFFFu);
}

/* The hash of an object that holds two values. The arguments are not interchangeable: Crc2(1, 85)
   and Crc2(85, 1) differ, which is how the tests pin down the order in which an object hashes its
   fields. */
static int Crc2(int a, int b)
{
    int const v[2] = {a, b};
    return Crc32Of(v, 2);
}

/* The message is not the given text (a check that failed without its own message). */
static int NoMessage(TVorlex_ErrorCode code, const char* szNotThis)
{
    /* The message must be present and differ from szNotThis; its wording is left open. This
       separates a NULL or unusable argument from a value out of range or a wrong kind, which share
       code 3 but carry a fixed text. */
    return Vorlex_GetLastError() == code && strcmp(LastMessage(), szNotThis) != 0 && LastMessage()[0] != 0;
}

/* A valid handle of another family, for the type checks. */
static void* g_pForeign;

/* ------------------------------------------------------------------------------------------
 * Content options and image options */

static void CheckContentOptions(void)
{
    /* The content options are reached through a profile here. Viewing is used because some profile
       is needed; the cast to the base type is what the shared getter takes. */
    TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
    TVorlexPdf2ImageProfiles_Profile* p = (TVorlexPdf2ImageProfiles_Profile*)pViewing;
    TVorlexPdf2Image_ContentOptions* pContent = VorlexPdf2ImageProfiles_Profile_GetContentOptions(p);
    TVorlexPdf2Image_ContentOptions* pContent2 = VorlexPdf2ImageProfiles_Profile_GetContentOptions(p);
    const char* szInvalid = "The content options object must be valid.";

    CHECK(pContent != NULL && Vorlex_GetLastError() == 0);
    /* Each call of the getter gives a reference that has to be released separately, which is why
       both are released at the end. They must compare equal as they stand for the same options. */
    CHECK(Vorlex_Equals(pContent, pContent2) == 1);
    /* The error is read after the getter, since a returned value alone does not tell a real answer
       from a failure value. */
    CHECK(VorlexPdf2Image_ContentOptions_GetAnnotations(pContent) == 1 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdf2Image_ContentOptions_GetRenderText(pContent) == 1);
    /* The hash covers the annotations value first and the render-text flag second. With the
       defaults both are 1, so the order only shows further down, where the values are 2 and 0. */
    CHECK(Vorlex_GetHashCode(pContent) == Crc2(1, 1));
    CHECK(VorlexPdf2Image_ContentOptions_SetAnnotations(pContent, 2) == 1 && Vorlex_GetLastError() == 0);
    /* Any non-zero flag is taken as true. The 7 stored here must come back as 1 through the second
       reference. */
    CHECK(VorlexPdf2Image_ContentOptions_SetRenderText(pContent, 7) == 1);
    /* Shared, not copied: the second reference sees it; non-zero is true. */
    CHECK(VorlexPdf2Image_ContentOptions_GetAnnotations(pContent2) == 2);
    CHECK(VorlexPdf2Image_ContentOptions_GetRenderText(pContent2) == 1);
    CHECK(VorlexPdf2Image_ContentOptions_SetRenderText(pContent, 0) == 1);
    CHECK(VorlexPdf2Image_ContentOptions_GetRenderText(pContent2) == 0);
    /* Annotations 2 and render text 0 give different results in the two orders, so this line fixes
       annotations as the first hashed value. */
    CHECK(Vorlex_GetHashCode(pContent) == Crc2(2, 0));
    /* Values outside the table are stored. */
    CHECK(VorlexPdf2Image_ContentOptions_SetAnnotations(pContent, -5) == 1);
    CHECK(VorlexPdf2Image_ContentOptions_GetAnnotations(pContent) == -5);
    /* The negative value goes into the hash as it is, in its 32-bit two's complement form, and is
       not clamped or replaced by a default. */
    CHECK(Vorlex_GetHashCode(pContent) == Crc2(-5, 0));

    /* Invalid handles: code 2; the render-text getter answers true. */
    CHECK(VorlexPdf2Image_ContentOptions_GetAnnotations(NULL) == 0 && Failed(2, szInvalid));
    CHECK(VorlexPdf2Image_ContentOptions_SetAnnotations(NULL, 1) == 0 && Failed(2, szInvalid));
    /* The failure value of this getter is 1, the same as the default, so a caller can recognise
       the failure by the last error alone. */
    CHECK(VorlexPdf2Image_ContentOptions_GetRenderText(NULL) == 1 && Failed(2, szInvalid));
    /* The number 100 was never handed out as a handle. It must be turned down with the same code
       and text as NULL, without being used as an address. */
    CHECK(VorlexPdf2Image_ContentOptions_SetRenderText((TVorlexPdf2Image_ContentOptions*)(uintptr_t)100, 1) == 0 &&
          Failed(2, szInvalid));
    /* A live handle of another class has to be refused as well, so the check covers the type of
       the object and not just whether the handle exists. */
    CHECK(VorlexPdf2Image_ContentOptions_GetRenderText((TVorlexPdf2Image_ContentOptions*)g_pForeign) == 1 &&
          Failed(2, szInvalid));

    /* The parts outlive the profile. */
    Vorlex_Release(pViewing);
    /* The profile has been released, yet the value set earlier is still there: the reference keeps
       the options object itself alive and not a fresh default. */
    CHECK(VorlexPdf2Image_ContentOptions_GetAnnotations(pContent) == -5 && Vorlex_GetLastError() == 0);
    Vorlex_Release(pContent);
    Vorlex_Release(pContent2);
}

/* The getters and setters shared by the TIFF JPEG and JPEG options. */
typedef struct {
    /* The text expected with code 2 when the handle is NULL or of another class. It is also the
       text that must not appear for a NULL out pointer. */
    const char* szInvalid;
    void* (*pfNew)(void);
    int (*pfGetQuality)(void*);
    int (*pfSetQuality)(void*, int);
    /* Returns 0 both for an unset colour space and for a failure. The last error tells them apart:
       0 when unset, 2 or 3 when the call failed. */
    int (*pfGetColorSpace)(void*, TVorlexPdf2Image_ColorSpace*);
    /* Takes a pointer so that NULL can mean "no colour space"; a pointer to 0 has the same effect. */
    int (*pfSetColorSpace)(void*, const TVorlexPdf2Image_ColorSpace*);
    /* The value expected from VorlexPdf2Image_ImageOptions_GetType: 2 for TIFF JPEG and 6 for
       JPEG. */
    int iType;
} TJpegKind;

/* Runs one sequence of checks on whichever options class the table entry describes. pOther stays
   at the defaults as the yardstick for equality until its colour space is cleared further down, so
   the steps cannot be reordered freely. */
static void CheckJpegKind(const TJpegKind* k)
{
    void* pOptions = k->pfNew();
    void* pOther = k->pfNew();
    /* Preset to a value that is none of those expected, so a getter that reports success without
       writing to cs is noticed. */
    TVorlexPdf2Image_ColorSpace cs = 99;
    TVorlexPdf2Image_ColorSpace const zero = 0, three = 3, seven = 7;
    const char* szQuality = "The JPEG compression quality value is out of range (1..100).";

    CHECK(pOptions != NULL && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdf2Image_ImageOptions_GetType(pOptions) == k->iType);
    CHECK(k->pfGetQuality(pOptions) == 85);
    CHECK(k->pfGetColorSpace(pOptions, &cs) == 1 && cs == 1 && Vorlex_GetLastError() == 0);
    /* The colour space is hashed before the quality, the reverse of what the setters' order here
       might suggest: Crc2(1, 85) stands for colour space 1 and quality 85. */
    CHECK(Vorlex_GetHashCode(pOptions) == Crc2(1, 85));
    CHECK(Vorlex_Equals(pOptions, pOther) == 1);

    /* Quality 1 to 100. */
    CHECK(k->pfSetQuality(pOptions, 0) == 0 && Failed(3, szQuality) && k->pfGetQuality(pOptions) == 85);
    CHECK(k->pfSetQuality(pOptions, 101) == 0 && Failed(3, szQuality) && k->pfGetQuality(pOptions) == 85);
    /* The two ends of the range, 1 and 100, are accepted, just inside the refused 0 and 101. */
    CHECK(k->pfSetQuality(pOptions, 1) == 1 && Vorlex_GetLastError() == 0 && k->pfGetQuality(pOptions) == 1);
    CHECK(k->pfSetQuality(pOptions, 100) == 1 && k->pfGetQuality(pOptions) == 100);
    CHECK(Vorlex_Equals(pOptions, pOther) == 0);
    /* Going back to 85 makes the objects equal again, so equality follows the current values and
       not the history of changes. */
    CHECK(k->pfSetQuality(pOptions, 85) == 1 && Vorlex_Equals(pOptions, pOther) == 1);

    /* Colour space: 0 counts as unset; NULL clears; other values are stored. */
    CHECK(k->pfSetColorSpace(pOptions, &zero) == 1);
    /* An error is planted first. The getter then returns 0 for the unset colour space and must
       also clear that error, otherwise a caller would take "unset" for a failure. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, NULL);
    CHECK(k->pfGetColorSpace(pOptions, &cs) == 0 && Vorlex_GetLastError() == 0);
    /* An unset colour space is hashed as -1, not as 0, even when it was cleared by storing 0. */
    CHECK(Vorlex_GetHashCode(pOptions) == Crc2(-1, 85));
    /* The other object is cleared with NULL where the first one was cleared with 0. Both ways must
       lead to the same state, so the objects are equal and share a hash code. */
    CHECK(k->pfSetColorSpace(pOther, NULL) == 1);
    CHECK(k->pfGetColorSpace(pOther, &cs) == 0 && Vorlex_GetLastError() == 0);
    CHECK(Vorlex_Equals(pOptions, pOther) == 1 && Vorlex_GetHashCode(pOptions) == Vorlex_GetHashCode(pOther));
    CHECK(k->pfSetColorSpace(pOptions, &three) == 1 && k->pfGetColorSpace(pOptions, &cs) == 1 && cs == 3);
    CHECK(Vorlex_Equals(pOptions, pOther) == 0);
    /* The value 7 is stored and hashed without a range check, in contrast to the quality, whose
       setter checks its range. */
    CHECK(k->pfSetColorSpace(pOptions, &seven) == 1 && k->pfGetColorSpace(pOptions, &cs) == 1 && cs == 7);
    CHECK(Vorlex_GetHashCode(pOptions) == Crc2(7, 85));

    /* The out pointer is checked before the handle: code 3, the default text. */
    CHECK(k->pfGetColorSpace(pOptions, NULL) == 0 && NoMessage(3, k->szInvalid));
    /* Both arguments are wrong here. Code 3 shows that the missing out pointer is reported ahead
       of the missing handle. */
    CHECK(k->pfGetColorSpace(NULL, NULL) == 0 && NoMessage(3, k->szInvalid));
    CHECK(k->pfGetColorSpace(NULL, &cs) == 0 && Failed(2, k->szInvalid));
    CHECK(k->pfGetColorSpace(g_pForeign, &cs) == 0 && Failed(2, k->szInvalid));
    CHECK(k->pfSetColorSpace(NULL, &three) == 0 && Failed(2, k->szInvalid));
    CHECK(k->pfGetQuality(NULL) == 0 && Failed(2, k->szInvalid));
    CHECK(k->pfSetQuality(NULL, 50) == 0 && Failed(2, k->szInvalid));
    /* Handle and quality are both wrong, as 500 is out of range. Code 2 shows that the handle is
       looked at before the value, the opposite order to the colour space getter's out pointer. */
    CHECK(k->pfSetQuality(g_pForeign, 500) == 0 && Failed(2, k->szInvalid));
    Vorlex_Release(pOptions);
    Vorlex_Release(pOther);
}

/* These wrappers exist because the library's functions take pointers to their own option types.
   Calling them through a function pointer with void* parameters would be undefined in C, while a
   wrapper converts the pointer legally. */
static void* NewTiffJpeg(void)
{
    return VorlexPdf2Image_TiffJpegImageOptions_New();
}
static int GetTiffJpegQuality(void* p)
{
    return VorlexPdf2Image_TiffJpegImageOptions_GetJpegQuality(p);
}
static int SetTiffJpegQuality(void* p, int i)
{
    return VorlexPdf2Image_TiffJpegImageOptions_SetJpegQuality(p, i);
}
static int GetTiffJpegCs(void* p, TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_TiffJpegImageOptions_GetColorSpace(p, c);
}
static int SetTiffJpegCs(void* p, const TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_TiffJpegImageOptions_SetColorSpace(p, c);
}
/* The same adapters for the JPEG class. Their signatures match those of the TIFF JPEG group
   exactly, so the compiler does not notice when the two are mixed up in the table. */
static void* NewJpeg(void)
{
    return VorlexPdf2Image_JpegImageOptions_New();
}
static int GetJpegQuality(void* p)
{
    return VorlexPdf2Image_JpegImageOptions_GetJpegQuality(p);
}
static int SetJpegQuality(void* p, int i)
{
    return VorlexPdf2Image_JpegImageOptions_SetJpegQuality(p, i);
}
static int GetJpegCs(void* p, TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_JpegImageOptions_GetColorSpace(p, c);
}
static int SetJpegCs(void* p, const TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_JpegImageOptions_SetColorSpace(p, c);
}

/* The getters and setters shared by the TIFF LZW and Flate options. */
typedef struct {
    /* Used like the field of the same name in TJpegKind: expected with code 2 and ruled out for a
       NULL out pointer. */
    const char* szInvalid;
    void* (*pfNew)(void);
    /* Returns the background as a plain value, with 0 as its failure value; new objects hold 1. */
    int (*pfGetBackground)(void*);
    int (*pfSetBackground)(void*, int);
    int (*pfGetColorSpace)(void*, TVorlexPdf2Image_ColorSpace*);
    int (*pfSetColorSpace)(void*, const TVorlexPdf2Image_ColorSpace*);
    /* The expected type value: 3 for LZW and 4 for Flate. */
    int iType;
} TTiffKind;

/* The counterpart of CheckJpegKind for options that have a background in place of a quality. The
   first object is changed step by step, and at the end both are brought to the same values to
   compare equality and hash codes. */
static void CheckTiffKind(const TTiffKind* k)
{
    void* pOptions = k->pfNew();
    void* pOther = k->pfNew();
    TVorlexPdf2Image_ColorSpace cs = 99;
    TVorlexPdf2Image_ColorSpace const zero = 0, two = 2;

    CHECK(VorlexPdf2Image_ImageOptions_GetType(pOptions) == k->iType && Vorlex_GetLastError() == 0);
    CHECK(k->pfGetBackground(pOptions) == 1);
    CHECK(k->pfGetColorSpace(pOptions, &cs) == 1 && cs == 1);
    /* Both defaults are 1, so this says nothing about the order of the fields. The hash after the
       colour space is cleared does. */
    CHECK(Vorlex_GetHashCode(pOptions) == Crc2(1, 1));
    CHECK(k->pfSetBackground(pOptions, 2) == 1 && k->pfGetBackground(pOptions) == 2);
    CHECK(Vorlex_Equals(pOptions, pOther) == 0);
    /* The background setter takes 1, 2 and 3 alike, and the getter returns each of them unchanged. */
    CHECK(k->pfSetBackground(pOptions, 3) == 1 && k->pfGetBackground(pOptions) == 3);
    CHECK(k->pfSetColorSpace(pOptions, &zero) == 1 && k->pfGetColorSpace(pOptions, &cs) == 0 &&
          Vorlex_GetLastError() == 0);
    /* With the colour space unset and the background at 3, the hash is that of -1 followed by 3:
       colour space first, background second. */
    CHECK(Vorlex_GetHashCode(pOptions) == Crc2(-1, 3));
    CHECK(k->pfSetColorSpace(pOptions, &two) == 1 && k->pfGetColorSpace(pOptions, &cs) == 1 && cs == 2);
    CHECK(k->pfSetBackground(pOptions, 1) == 1);
    /* pOther still has its default background 1. Giving it colour space 2 brings it level with
       pOptions, whose background has just been put back to 1. */
    CHECK(k->pfSetColorSpace(pOther, &two) == 1);
    CHECK(Vorlex_Equals(pOptions, pOther) == 1 && Vorlex_GetHashCode(pOptions) == Vorlex_GetHashCode(pOther));
    CHECK(k->pfGetColorSpace(NULL, NULL) == 0 && NoMessage(3, k->szInvalid));
    CHECK(k->pfGetColorSpace(NULL, &cs) == 0 && Failed(2, k->szInvalid));
    /* NULL is a valid colour space argument here, as it clears the value, so the foreign handle is
       the single error and code 2 must come back. */
    CHECK(k->pfSetColorSpace(g_pForeign, NULL) == 0 && Failed(2, k->szInvalid));
    CHECK(k->pfGetBackground(NULL) == 0 && Failed(2, k->szInvalid));
    CHECK(k->pfSetBackground(NULL, 1) == 0 && Failed(2, k->szInvalid));
    Vorlex_Release(pOptions);
    Vorlex_Release(pOther);
}

/* Adapters to void* for the LZW options, needed for the same reason as those for the JPEG classes. */
static void* NewLzw(void)
{
    return VorlexPdf2Image_TiffLzwImageOptions_New();
}
static int GetLzwBg(void* p)
{
    return VorlexPdf2Image_TiffLzwImageOptions_GetBackground(p);
}
static int SetLzwBg(void* p, int i)
{
    return VorlexPdf2Image_TiffLzwImageOptions_SetBackground(p, i);
}
static int GetLzwCs(void* p, TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_TiffLzwImageOptions_GetColorSpace(p, c);
}
static int SetLzwCs(void* p, const TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(p, c);
}
/* Adapters for the Flate options, with the same signatures as the LZW group. */
static void* NewFlate(void)
{
    return VorlexPdf2Image_TiffFlateImageOptions_New();
}
static int GetFlateBg(void* p)
{
    return VorlexPdf2Image_TiffFlateImageOptions_GetBackground(p);
}
static int SetFlateBg(void* p, int i)
{
    return VorlexPdf2Image_TiffFlateImageOptions_SetBackground(p, i);
}
static int GetFlateCs(void* p, TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_TiffFlateImageOptions_GetColorSpace(p, c);
}
static int SetFlateCs(void* p, const TVorlexPdf2Image_ColorSpace* c)
{
    return VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(p, c);
}

/* Feeds the two tables to the shared checks, then tests the PNG and fax options separately,
   because their functions have other shapes: PNG takes and returns its colour space by value, and
   fax has a vertical resolution and a compression. */
static void CheckImageOptions(void)
{
    /* The initialisers are positional and must follow the order of the fields in TJpegKind. The
       last number is the type value the library must report. */
    static const TJpegKind aJpeg[2] = {
        {"The TIFF JPEG image options object must be valid.", NewTiffJpeg, GetTiffJpegQuality, SetTiffJpegQuality,
         GetTiffJpegCs, SetTiffJpegCs, 2},
        {"The JPEG image options object must be valid.", NewJpeg, GetJpegQuality, SetJpegQuality, GetJpegCs,
         SetJpegCs, 6}};
    static const TTiffKind aTiff[2] = {
        {"The TIFF LZW image options object must be valid.", NewLzw, GetLzwBg, SetLzwBg, GetLzwCs, SetLzwCs, 3},
        {"The TIFF Flate image options object must be valid.", NewFlate, GetFlateBg, SetFlateBg, GetFlateCs,
         SetFlateCs, 4}};
    const char* szPng = "The PNG image options object must be valid.";
    const char* szFax = "The fax image options object must be valid.";
    TVorlexPdf2Image_PngImageOptions* pPng = VorlexPdf2Image_PngImageOptions_New();
    TVorlexPdf2Image_PngImageOptions* pPng2 = VorlexPdf2Image_PngImageOptions_New();
    TVorlexPdf2ImageProfiles_Fax* pFax = VorlexPdf2ImageProfiles_Fax_New();
    /* The fax options are taken from a fax profile, so both the options and the profile have to be
       released. */
    TVorlexPdf2Image_FaxImageOptions* pFaxOptions = VorlexPdf2ImageProfiles_Fax_GetImageOptions(pFax);
    void* pTiffJpeg = NewTiffJpeg();
    void* pJpeg = NewJpeg();
    int i;

    /* Both tables have two entries, so one loop serves them. A third entry in either table needs
       the array size and this bound changed. */
    for (i = 0; i < 2; ++i) {
        CheckJpegKind(&aJpeg[i]);
        CheckTiffKind(&aTiff[i]);
    }
    /* Same values, different classes: never equal. */
    CHECK(Vorlex_Equals(pTiffJpeg, pJpeg) == 0 && Vorlex_GetHashCode(pTiffJpeg) == Vorlex_GetHashCode(pJpeg));

    CHECK(VorlexPdf2Image_ImageOptions_GetType((TVorlexPdf2Image_ImageOptions*)pPng) == 5);
    CHECK(VorlexPdf2Image_PngImageOptions_GetBackground(pPng) == 1);
    /* PNG options have no unset state in this interface: the colour space is the return value, and
       0 is left for failures. */
    CHECK(VorlexPdf2Image_PngImageOptions_GetColorSpace(pPng) == 1);
    CHECK(Vorlex_GetHashCode(pPng) == Crc2(1, 1) && Vorlex_Equals(pPng, pPng2) == 1);
    CHECK(VorlexPdf2Image_PngImageOptions_SetColorSpace(pPng, 2) == 1 && Vorlex_Equals(pPng, pPng2) == 0);
    CHECK(VorlexPdf2Image_PngImageOptions_SetBackground(pPng, 2) == 1);
    CHECK(VorlexPdf2Image_PngImageOptions_GetBackground(pPng) == 2 && VorlexPdf2Image_PngImageOptions_GetColorSpace(pPng) == 2);
    /* Colour space and background are both 2 at this point, so this shows that both changes reach
       the hash, but not in which order. */
    CHECK(Vorlex_GetHashCode(pPng) == Crc2(2, 2));
    CHECK(VorlexPdf2Image_PngImageOptions_SetColorSpace(pPng, 9) == 1 && VorlexPdf2Image_PngImageOptions_GetColorSpace(pPng) == 9);
    CHECK(VorlexPdf2Image_PngImageOptions_GetBackground(NULL) == 0 && Failed(2, szPng));
    /* A JPEG options object is an image options object too, but not a PNG one. The PNG getter must
       check for the exact class and not just for the family. */
    CHECK(VorlexPdf2Image_PngImageOptions_GetColorSpace((TVorlexPdf2Image_PngImageOptions*)pJpeg) == 0 &&
          Failed(2, szPng));
    CHECK(VorlexPdf2Image_PngImageOptions_SetBackground(NULL, 1) == 0 && Failed(2, szPng));
    CHECK(VorlexPdf2Image_PngImageOptions_SetColorSpace(NULL, 1) == 0 && Failed(2, szPng));

    CHECK(VorlexPdf2Image_ImageOptions_GetType((TVorlexPdf2Image_ImageOptions*)pFaxOptions) == 1);
    CHECK(VorlexPdf2Image_FaxImageOptions_GetVerticalResolution(pFaxOptions) == 1);
    CHECK(VorlexPdf2Image_FaxImageOptions_GetCompression(pFaxOptions) == 1);
    CHECK(Vorlex_GetHashCode(pFaxOptions) == Crc2(1, 1));
    CHECK(VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(pFaxOptions, 2) == 1);
    /* 0 is stored as the compression. The getter then returns 0 for a valid object, the same as
       its failure value, so the last error is again what tells the cases apart. */
    CHECK(VorlexPdf2Image_FaxImageOptions_SetCompression(pFaxOptions, 0) == 1);
    CHECK(VorlexPdf2Image_FaxImageOptions_GetVerticalResolution(pFaxOptions) == 2);
    CHECK(VorlexPdf2Image_FaxImageOptions_GetCompression(pFaxOptions) == 0);
    /* The vertical resolution is hashed before the compression, as 2 and 0 in this order show. */
    CHECK(Vorlex_GetHashCode(pFaxOptions) == Crc2(2, 0));
    CHECK(VorlexPdf2Image_FaxImageOptions_GetCompression(NULL) == 0 && Failed(2, szFax));
    CHECK(VorlexPdf2Image_FaxImageOptions_GetVerticalResolution((TVorlexPdf2Image_FaxImageOptions*)pPng) == 0 &&
          Failed(2, szFax));
    CHECK(VorlexPdf2Image_FaxImageOptions_SetCompression(NULL, 1) == 0 && Failed(2, szFax));
    CHECK(VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(NULL, 1) == 0 && Failed(2, szFax));

    CHECK(VorlexPdf2Image_ImageOptions_GetType(NULL) == 0 && Failed(2, "The image options object must be valid."));
    /* The general getter accepts each options class tested above but must refuse a handle from
       outside that family. */
    CHECK(VorlexPdf2Image_ImageOptions_GetType(g_pForeign) == 0 &&
          Failed(2, "The image options object must be valid."));

    Vorlex_Release(pPng);
    Vorlex_Release(pPng2);
    Vorlex_Release(pFaxOptions);
    Vorlex_Release(pFax);
    Vorlex_Release(pTiffJpeg);
    Vorlex_Release(pJpeg);
}

/* ------------------------------------------------------------------------------------------
 * Image section mappings */

static int CrcOfDoubles(double a, double b)
{
    /* The hash runs over the 8 bytes of each double as they lie in memory, with one running
       checksum for both. The values must therefore match bit for bit: 0.0 and -0.0 are equal as
       numbers but give different hashes. */
    uint32_t crc = 0xFFFFFFFFu;
    crc = CrcBytes(crc, (const unsigned char*)&a, sizeof a);
    crc = CrcBytes(crc, (const unsigned char*)&b, sizeof b);
    return (int)(crc ^ 0xFFFFFFFFu);
}

/* Checks the three mapping classes: a resolution, a maximum size, and the fax mapping, which is
   reached through a fax profile. The setters must apply the same limits as the constructors, and a
   refused value must leave the old one in place. */
static void CheckMappings(void)
{
    const char* szInvalid = "The image section mapping object must be valid.";
    const char* szDpi = "DPI values must be 0.0, 10000.0, or in between.";
    const char* szSize = "Image width and height values must be 1 or greater.";
    /* r holds both ends of the allowed range, so both must be accepted. out starts at 1 by 1 so
       that an unwritten X value cannot pass for the expected 0.0. */
    TVorlexGeomUnits_Resolution r = {0.0, 10000.0}, out = {1, 1};
    /* NaN is listed in both places because it fails every comparison: a test for "below 0 or above
       10000" would let it through, while a test for "within 0 and 10000" refuses it. */
    TVorlexGeomUnits_Resolution const aBad[5] = {{-0.5, 1}, {1, 10000.5}, {NAN, 72}, {72, NAN}, {INFINITY, 72}};
    TVorlexGeomInt_Size s = {1, 1}, sout = {0, 0};
    TVorlexGeomInt_Size const aBadSize[3] = {{0, 10}, {10, 0}, {-1, -1}};
    TVorlexPdf2Image_RenderPageAtResolution* pRes;
    TVorlexPdf2Image_RenderPageAtResolution* pRes2;
    TVorlexPdf2Image_RenderPageToMaxImageSize* pSize;
    TVorlexPdf2Image_RenderPageToMaxImageSize* pSize2;
    TVorlexPdf2ImageProfiles_Fax* pFax = VorlexPdf2ImageProfiles_Fax_New();
    TVorlexPdf2Image_RenderPageAsFax* pAsFax = VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(pFax);
    TVorlexPdf2ImageProfiles_Fax* pFax2 = VorlexPdf2ImageProfiles_Fax_New();
    TVorlexPdf2Image_RenderPageAsFax* pAsFax2 = VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(pFax2);
    int i;

    /* A NULL pointer has the same code 3 as a bad value, but must not claim that the DPI values
       are out of range. */
    CHECK(VorlexPdf2Image_RenderPageAtResolution_New(NULL) == NULL && NoMessage(3, szDpi));
    for (i = 0; i < 5; ++i)
        CHECK(VorlexPdf2Image_RenderPageAtResolution_New(&aBad[i]) == NULL && Failed(3, szDpi));
    pRes = VorlexPdf2Image_RenderPageAtResolution_New(&r);
    CHECK(pRes != NULL && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdf2Image_ImageSectionMapping_GetType((TVorlexPdf2Image_ImageSectionMapping*)pRes) == 2);
    CHECK(VorlexPdf2Image_RenderPageAtResolution_GetResolution(pRes, &out) == 1 && out.dXDpi == 0.0 &&
          out.dYDpi == 10000.0);
    /* The hash takes the X value first and the Y value second. */
    CHECK(Vorlex_GetHashCode(pRes) == CrcOfDoubles(0.0, 10000.0));
    r.dXDpi = 150;
    r.dYDpi = 150;
    pRes2 = VorlexPdf2Image_RenderPageAtResolution_New(&r);
    CHECK(Vorlex_Equals(pRes, pRes2) == 0);
    CHECK(VorlexPdf2Image_RenderPageAtResolution_SetResolution(pRes, &r) == 1 && Vorlex_Equals(pRes, pRes2) == 1);
    for (i = 0; i < 5; ++i)
        CHECK(VorlexPdf2Image_RenderPageAtResolution_SetResolution(pRes, &aBad[i]) == 0 && Failed(3, szDpi));
    /* The five refused calls above must not have changed even one half of the pair; {1, 10000.5},
       for example, has a valid X value that must not be stored. */
    CHECK(VorlexPdf2Image_RenderPageAtResolution_GetResolution(pRes, &out) == 1 && out.dXDpi == 150 && out.dYDpi == 150);
    CHECK(VorlexPdf2Image_RenderPageAtResolution_SetResolution(pRes, NULL) == 0 && NoMessage(3, szInvalid));
    CHECK(VorlexPdf2Image_RenderPageAtResolution_GetResolution(pRes, NULL) == 0 && NoMessage(3, szInvalid));
    /* The handle before the pointer here. */
    CHECK(VorlexPdf2Image_RenderPageAtResolution_GetResolution(NULL, NULL) == 0 && Failed(2, szInvalid));
    CHECK(VorlexPdf2Image_RenderPageAtResolution_SetResolution(NULL, NULL) == 0 && Failed(2, szInvalid));
    /* The fax mapping belongs to the same family, but has no resolution to return, so it is
       refused like a foreign object. */
    CHECK(VorlexPdf2Image_RenderPageAtResolution_GetResolution((TVorlexPdf2Image_RenderPageAtResolution*)pAsFax,
                                                               &out) == 0 &&
          Failed(2, szInvalid));

    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_New(NULL) == NULL && NoMessage(3, szSize));
    for (i = 0; i < 3; ++i)
        CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_New(&aBadSize[i]) == NULL && Failed(3, szSize));
    pSize = VorlexPdf2Image_RenderPageToMaxImageSize_New(&s);
    /* The same struct is changed and used again for the second object. The hash of the first one
       below must still be that of 1 by 1, which shows that the constructor copied the values. */
    s.iWidth = 2147483647;
    s.iHeight = 300;
    pSize2 = VorlexPdf2Image_RenderPageToMaxImageSize_New(&s);
    CHECK(pSize != NULL && pSize2 != NULL && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdf2Image_ImageSectionMapping_GetType((TVorlexPdf2Image_ImageSectionMapping*)pSize) == 3);
    /* The largest int is accepted as a width, so there is no upper limit at this stage. Whether
       such an image can be made is decided during rendering, as CheckHugePages tests. */
    CHECK(Vorlex_GetHashCode(pSize) == Crc2(1, 1) && Vorlex_GetHashCode(pSize2) == Crc2(2147483647, 300));
    CHECK(Vorlex_Equals(pSize, pSize2) == 0);
    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_SetSize(pSize, &aBadSize[0]) == 0 && Failed(3, szSize));
    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_GetSize(pSize, &sout) == 1 && sout.iWidth == 1 && sout.iHeight == 1);
    /* s still holds 2147483647 by 300, so the first object now has the same size as the second. */
    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_SetSize(pSize, &s) == 1 && Vorlex_Equals(pSize, pSize2) == 1);
    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_GetSize(pSize, NULL) == 0 && NoMessage(3, szInvalid));
    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_SetSize(pSize, NULL) == 0 && NoMessage(3, szInvalid));
    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_GetSize(NULL, &sout) == 0 && Failed(2, szInvalid));
    CHECK(VorlexPdf2Image_RenderPageToMaxImageSize_SetSize((TVorlexPdf2Image_RenderPageToMaxImageSize*)pRes, &s) ==
              0 &&
          Failed(2, szInvalid));

    CHECK(VorlexPdf2Image_ImageSectionMapping_GetType((TVorlexPdf2Image_ImageSectionMapping*)pAsFax) == 1);
    {
        int const one = 1;
        /* The fax mapping's hash is taken over the single value 1, which makes it the same for all
           fax mappings compared here. CheckProfiles needs this number again for the hash of the
           whole fax profile. */
        CHECK(Vorlex_GetHashCode(pAsFax) == Crc32Of(&one, 1));
    }
    /* The two fax mappings come from different profiles, so they are equal by content and not by
       identity. */
    CHECK(Vorlex_Equals(pAsFax, pAsFax2) == 1 && Vorlex_Equals(pAsFax, pRes) == 0);
    CHECK(VorlexPdf2Image_ImageSectionMapping_GetType(NULL) == 0 && Failed(2, szInvalid));
    CHECK(VorlexPdf2Image_ImageSectionMapping_GetType(g_pForeign) == 0 && Failed(2, szInvalid));

    Vorlex_Release(pRes);
    Vorlex_Release(pRes2);
    Vorlex_Release(pSize);
    Vorlex_Release(pSize2);
    Vorlex_Release(pAsFax);
    Vorlex_Release(pAsFax2);
    Vorlex_Release(pFax);
    Vorlex_Release(pFax2);
}

/* ------------------------------------------------------------------------------------------
 * Profiles */

static void CheckProfiles(void)
{
    /* The text for an argument of the right family but the wrong class. An argument that is no
       image options object at all must fail with a different text, which NoMessage checks. */
    const char* szOptionsType = "This type of image options cannot be set.";
    const char* szMappingType = "This type of image section mapping cannot be set.";
    const char* szArchive = "The archive profile object must be valid.";
    const char* szViewing = "The viewing profile object must be valid.";
    const char* szFaxProfile = "The fax profile object must be valid.";
    const char* szProfile = "The profile object must be valid.";
    TVorlexPdf2ImageProfiles_Fax* pFax = VorlexPdf2ImageProfiles_Fax_New();
    TVorlexPdf2ImageProfiles_Fax* pFax2 = VorlexPdf2ImageProfiles_Fax_New();
    TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
    TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
    TVorlexPdf2ImageProfiles_Viewing* pViewing2 = VorlexPdf2ImageProfiles_Viewing_New();
    TVorlexPdf2Image_ImageOptions* pOptions;
    TVorlexPdf2Image_ImageSectionMapping* pMapping;
    TVorlexPdf2Image_RenderPageAtResolution* pArchiveRes;
    TVorlexPdf2Image_FaxImageOptions* pFaxOptions;
    TVorlexPdf2Image_RenderPageAsFax* pAsFax;
    TVorlexPdf2Image_PngImageOptions* pPng = VorlexPdf2Image_PngImageOptions_New();
    TVorlexPdf2Image_JpegImageOptions* pJpeg = VorlexPdf2Image_JpegImageOptions_New();
    TVorlexPdf2Image_TiffJpegImageOptions* pTiffJpeg = VorlexPdf2Image_TiffJpegImageOptions_New();
    TVorlexPdf2Image_TiffFlateImageOptions* pFlate = VorlexPdf2Image_TiffFlateImageOptions_New();
    /* The size itself is arbitrary. The mapping serves as a valid argument for the viewing profile
       and as an object of the wrong family for the image options setters. */
    TVorlexGeomInt_Size const size = {800, 600};
    TVorlexPdf2Image_RenderPageToMaxImageSize* pMax = VorlexPdf2Image_RenderPageToMaxImageSize_New(&size);
    TVorlexPdf2Image_ColorSpace cs = 0;
    TVorlexGeomUnits_Resolution res = {0, 0};

    CHECK(VorlexPdf2ImageProfiles_Profile_GetType((TVorlexPdf2ImageProfiles_Profile*)pFax) == 1);
    CHECK(VorlexPdf2ImageProfiles_Profile_GetType((TVorlexPdf2ImageProfiles_Profile*)pArchive) == 2);
    CHECK(VorlexPdf2ImageProfiles_Profile_GetType((TVorlexPdf2ImageProfiles_Profile*)pViewing) == 3);
    CHECK(VorlexPdf2ImageProfiles_Profile_GetType(NULL) == 0 && Failed(2, szProfile));
    CHECK(VorlexPdf2ImageProfiles_Profile_GetType(g_pForeign) == 0 && Failed(2, szProfile));
    CHECK(VorlexPdf2ImageProfiles_Profile_GetContentOptions(NULL) == NULL && Failed(2, szProfile));

    /* The parts of new profiles. */
    pOptions = VorlexPdf2ImageProfiles_Archive_GetImageOptions(pArchive);
    CHECK(VorlexPdf2Image_ImageOptions_GetType(pOptions) == 3);
    /* The archive profile's LZW options start without a colour space, unlike LZW options made
       directly, which start with 1. The 0 returned here is therefore not a failure, and the last
       error has to be 0. */
    CHECK(VorlexPdf2Image_TiffLzwImageOptions_GetColorSpace((TVorlexPdf2Image_TiffLzwImageOptions*)pOptions, &cs) ==
              0 &&
          Vorlex_GetLastError() == 0);
    CHECK(VorlexPdf2Image_TiffLzwImageOptions_GetBackground((TVorlexPdf2Image_TiffLzwImageOptions*)pOptions) == 1);
    Vorlex_Release(pOptions);
    pArchiveRes = VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(pArchive);
    /* The archive getter returns the resolution mapping by its own type, so no type check or cast
       is needed before it is read. */
    CHECK(VorlexPdf2Image_RenderPageAtResolution_GetResolution(pArchiveRes, &res) == 1 && res.dXDpi == 300 &&
          res.dYDpi == 300);
    Vorlex_Release(pArchiveRes);
    pOptions = VorlexPdf2ImageProfiles_Viewing_GetImageOptions(pViewing);
    CHECK(VorlexPdf2Image_ImageOptions_GetType(pOptions) == 5);
    Vorlex_Release(pOptions);
    pMapping = VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(pViewing);
    /* The viewing profile can hold more than one mapping class, so its getter returns the base
       type. The type is checked first, and 2 allows the cast in the next step. */
    CHECK(VorlexPdf2Image_ImageSectionMapping_GetType(pMapping) == 2);
    CHECK(VorlexPdf2Image_RenderPageAtResolution_GetResolution((TVorlexPdf2Image_RenderPageAtResolution*)pMapping,
                                                               &res) == 1 &&
          res.dXDpi == 150 && res.dYDpi == 150);
    Vorlex_Release(pMapping);

    /* Getters of the wrong profile kind. */
    CHECK(VorlexPdf2ImageProfiles_Fax_GetImageOptions((TVorlexPdf2ImageProfiles_Fax*)pArchive) == NULL &&
          Failed(2, szFaxProfile));
    CHECK(VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(NULL) == NULL && Failed(2, szFaxProfile));
    CHECK(VorlexPdf2ImageProfiles_Archive_GetImageOptions((TVorlexPdf2ImageProfiles_Archive*)pViewing) == NULL &&
          Failed(2, szArchive));
    CHECK(VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(NULL) == NULL && Failed(2, szArchive));
    CHECK(VorlexPdf2ImageProfiles_Viewing_GetImageOptions((TVorlexPdf2ImageProfiles_Viewing*)pFax) == NULL &&
          Failed(2, szViewing));
    CHECK(VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(NULL) == NULL && Failed(2, szViewing));

    /* Setters: the argument (as a handle, then its type) before the profile. */
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, NULL) == 0 && NoMessage(3, szOptionsType));
    /* Argument and profile are both NULL. Code 3 shows that the argument is reported first. */
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(NULL, NULL) == 0 && NoMessage(3, szArchive));
    /* 64 is not a handle. It must be treated like NULL and must not reach the check for the class. */
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)(uintptr_t)64) ==
              0 &&
          NoMessage(3, szOptionsType));
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)g_pForeign) == 0 &&
          NoMessage(3, szOptionsType));
    /* A mapping is a live object, but not an image options object, so it gets the general text.
       The text about the type is kept for options of a class that does not fit. */
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pMax) == 0 &&
          NoMessage(3, szOptionsType));
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pPng) == 0 &&
          Failed(3, szOptionsType));
    /* The PNG options are refused before the missing profile is noticed. With options that fit, as
       in the next check, the same NULL profile gives code 2. */
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(NULL, (TVorlexPdf2Image_ImageOptions*)pPng) == 0 &&
          Failed(3, szOptionsType));
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(NULL, (TVorlexPdf2Image_ImageOptions*)pFlate) == 0 &&
          Failed(2, szArchive));
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pTiffJpeg) == 1 &&
          Vorlex_GetLastError() == 0);
    pOptions = VorlexPdf2ImageProfiles_Archive_GetImageOptions(pArchive);
    /* The getter returns the very handle that was set, so the profile shares the object with the
       caller. Later changes through pTiffJpeg would also change the profile. */
    CHECK(Vorlex_Equals(pOptions, pTiffJpeg) == 1 && (void*)pOptions == (void*)pTiffJpeg);
    Vorlex_Release(pOptions);
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pFlate) == 1);
    /* The same object twice keeps it alive. */
    CHECK(VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pFlate) == 1);
    /* The type can still be read after the object replaced itself. A setter that released the old
       object before it took hold of the new one could destroy it when both are the same. */
    CHECK(VorlexPdf2Image_ImageOptions_GetType((TVorlexPdf2Image_ImageOptions*)pFlate) == 4);

    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, NULL) == 0 && NoMessage(3, szOptionsType));
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, (TVorlexPdf2Image_ImageOptions*)pFlate) == 0 &&
          Failed(3, szOptionsType));
    /* An archive profile is passed as a viewing one. The JPEG options fit the viewing profile, so
       the error left is the profile's class, with code 2. */
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageOptions((TVorlexPdf2ImageProfiles_Viewing*)pArchive,
                                                          (TVorlexPdf2Image_ImageOptions*)pJpeg) == 0 &&
          Failed(2, szViewing));
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, (TVorlexPdf2Image_ImageOptions*)pJpeg) == 1);
    pOptions = VorlexPdf2ImageProfiles_Viewing_GetImageOptions(pViewing);
    CHECK((void*)pOptions == (void*)pJpeg);
    Vorlex_Release(pOptions);

    pFaxOptions = VorlexPdf2ImageProfiles_Fax_GetImageOptions(pFax);
    pAsFax = VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(pFax);
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing, NULL) == 0 && NoMessage(3, szMappingType));
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
              pViewing, (TVorlexPdf2Image_ImageSectionMapping*)g_pForeign) == 0 &&
          NoMessage(3, szMappingType));
    /* The fax mapping belongs to the mapping family but cannot be used by a viewing profile, so
       here the text about the type is expected. */
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing,
                                                                 (TVorlexPdf2Image_ImageSectionMapping*)pAsFax) == 0 &&
          Failed(3, szMappingType));
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(NULL, (TVorlexPdf2Image_ImageSectionMapping*)pAsFax) ==
              0 &&
          Failed(3, szMappingType));
    /* The maximum-size mapping fits, so the check gets as far as the profile. Together with the
       case above, this fixes the order: first the argument, then the profile. */
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(NULL, (TVorlexPdf2Image_ImageSectionMapping*)pMax) ==
              0 &&
          Failed(2, szViewing));
    CHECK(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing,
                                                                 (TVorlexPdf2Image_ImageSectionMapping*)pMax) == 1);
    pMapping = VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(pViewing);
    CHECK((void*)pMapping == (void*)pMax && VorlexPdf2Image_ImageSectionMapping_GetType(pMapping) == 3);
    Vorlex_Release(pMapping);

    /* Equality and the two-stage hash of fax profiles. */
    {
        /* The first stage is the hash of the content options with annotations 1 and render text 1. */
        int const aContent[1] = {Crc2(1, 1)};
        int aProfile[3];
        int const one = 1;
        /* The content options' hash is hashed once more as a single value before it enters the
           profile's list. Mapping and image options enter with their own hash codes directly. */
        aProfile[0] = Crc32Of(aContent, 1);
        aProfile[1] = Crc32Of(&one, 1);
        /* The order in the profile's hash is content, mapping, image options. The last entry is
           vertical resolution 1 followed by compression 1. */
        aProfile[2] = Crc2(1, 1);
        CHECK(Vorlex_Equals(pFax, pFax2) == 1);
        CHECK(Vorlex_GetHashCode(pFax) == Crc32Of(aProfile, 3) && Vorlex_GetHashCode(pFax2) == Vorlex_GetHashCode(pFax));
        /* The change is made on the part and not on the profile. It must show in the profile's
           equality and hash, which are thus worked out from the current state of the shared parts. */
        CHECK(VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(pFaxOptions, 2) == 1);
        CHECK(Vorlex_Equals(pFax, pFax2) == 0 && Vorlex_GetHashCode(pFax) != Vorlex_GetHashCode(pFax2));
        aProfile[2] = Crc2(2, 1);
        /* Just the third entry was replaced, so a match shows that the other two did not depend on
           the resolution. */
        CHECK(Vorlex_GetHashCode(pFax) == Crc32Of(aProfile, 3));
        CHECK(VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(pFaxOptions, 1) == 1);
    }
    /* pViewing now holds JPEG options and a maximum size, while pViewing2 still has its defaults. */
    CHECK(Vorlex_Equals(pViewing, pViewing2) == 0);
    CHECK(Vorlex_Equals(pFax, pArchive) == 0 && Vorlex_Equals(pFax, pFaxOptions) == 0);

    /* Parts outlive their profile. */
    Vorlex_Release(pFax);
    /* The compression is read after its profile was released. The last error is checked as well,
       because 0 or 1 alone would not prove that the handle is still valid. */
    CHECK(VorlexPdf2Image_FaxImageOptions_GetCompression(pFaxOptions) == 1 && Vorlex_GetLastError() == 0);
    CHECK(VorlexPdf2Image_ImageSectionMapping_GetType((TVorlexPdf2Image_ImageSectionMapping*)pAsFax) == 1);
    Vorlex_Release(pFaxOptions);
    Vorlex_Release(pAsFax);
    Vorlex_Release(pFax2);
    Vorlex_Release(pArchive);
    Vorlex_Release(pViewing);
    Vorlex_Release(pViewing2);
    Vorlex_Release(pPng);
    Vorlex_Release(pJpeg);
    Vorlex_Release(pTiffJpeg);
    Vorlex_Release(pFlate);
    Vorlex_Release(pMax);
}

/* ------------------------------------------------------------------------------------------
 * The converter */

typedef struct {
    /* The document is opened on this descriptor, so the descriptor must stay in place and open for
       as long as the document is used. */
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* pDoc;
} TInput;

/* Returns 1 when the document is open. If the stream was created but the document could not be
   opened, the stream is still open, and CloseInput is what closes it. */
static int OpenInput(TInput* pIn, const char* szName, const char* szPassword)
{
    /* Set before the first possible return, so that CloseInput does not read an undefined pointer
       after a failure. */
    pIn->pDoc = NULL;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&pIn->desc, Path(szName), 1))
        return 0;
    pIn->pDoc = VorlexPdf_Document_OpenA(&pIn->desc, szPassword);
    return pIn->pDoc != NULL;
}

static void CloseInput(TInput* pIn)
{
    /* The document goes first and the stream it reads from second. The other order would leave a
       live document on a closed stream. */
    if (pIn->pDoc)
        Vorlex_Release(pIn->pDoc);
    VorlexSys_PathStreamDescriptor_Close(&pIn->desc);
}

static long FileSize(const char* szPath)
{
    struct stat st;
    /* A missing file gives -1 and an empty one 0. The difference counts for failed renderings,
       where the output file exists but must be empty. */
    return stat(szPath, &st) == 0 ? (long)st.st_size : -1;
}

/* Renders into the named scratch file: the whole document (page 0) or one page. The image
 * document's type (1 or 2, 0 for none) and page count; the last error stays the call's. */
static int Render(TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pDoc, void* pProfile, int iPage,
                  const char* szOut, int* pnPages)
{
    /* Returns -1 if the scratch file cannot be created, apart from 0 for a conversion that gave no
       image document. A check for a refused conversion therefore does not pass when the converter
       was never called. */
    TVorlexSys_StreamDescriptor out;
    TVorlexImage_Document* pImage;
    int iType = 0;
    TVorlex_ErrorCode code;
    char szMessage[1024];
    if (pnPages)
        *pnPages = 0;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, Path(szOut), 0))
        return -1;
    /* Page 0 selects the whole document here, so this helper cannot pass the page number 0 to
       ConvertPage. The check for that number calls the converter directly. */
    if (iPage == 0)
        pImage = (TVorlexImage_Document*)VorlexPdf2Image_Converter_ConvertDocument(pConverter, pDoc, &out, pProfile);
    else
        pImage = VorlexPdf2Image_Converter_ConvertPage(pConverter, pDoc, &out, pProfile, iPage);
    /* Code and message are saved at once, since the calls below, which read the type, count the
       pages and close the stream, may set or clear the last error themselves. */
    code = Vorlex_GetLastError();
    snprintf(szMessage, sizeof szMessage, "%s", LastMessage());
    if (pImage) {
        iType = VorlexImage_Document_GetType(pImage);
        /* Type 2 is the multi-page kind and the one with a page list to ask. Type 1 is counted as
           a single page. */
        if (iType == 2 && pnPages) {
            TVorlexImage_PageList* pList = VorlexImage_MultiPageDocument_GetPages((TVorlexImage_MultiPageDocument*)pImage);
            *pnPages = VorlexImage_PageList_GetCount(pList);
            /* The page list is a handle of its own and is released apart from the document. */
            Vorlex_Release(pList);
        } else if (pnPages) {
            *pnPages = 1;
        }
        /* The image document lies on the output stream, so it is released before that stream is
           closed. */
        Vorlex_Release(pImage);
    }
    VorlexSys_PathStreamDescriptor_Close(&out);
    /* Puts the conversion's error back, so that callers can use Failed, LastMessage or
       Vorlex_GetLastError right after Render as if they had called the converter. An empty message
       is passed as NULL. */
    Vorlex_SetLastErrorA(code, szMessage[0] ? szMessage : NULL);
    return iType;
}

/* The two conversion functions are compared through one void* parameter, whatever their pointer
   types. It also makes sure that the call is finished before the Failed after && reads the last
   error. */
static int ReturnsNull(void* p)
{
    return p == NULL;
}

/* A read callback that fails on each call. Being a real function, it passes the converter's check
   for a NULL callback, so the failure comes during the work and not during the argument checks. */
static ptrdiff_t NoRead(void* pHandle, void* pData, size_t nSize)
{
    (void)pHandle;
    (void)pData;
    (void)nSize;
    return -1;
}

/* Most calls here break more than one rule on purpose. The error that comes back shows which check
   runs first, and so the order is fixed: stream, converter, document, profile, page number. */
static void CheckConverterChecks(void)
{
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2Image_Converter* pConverter2 = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
    TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
    TVorlexSys_StreamDescriptor out, partial;
    TInput in;
    int n;

    CHECK(pConverter != NULL && Vorlex_GetLastError() == 0);
    /* Converters are equal only to themselves. They hold no values to compare here, unlike options
       and mappings. */
    CHECK(Vorlex_Equals(pConverter, pConverter) == 1 && Vorlex_Equals(pConverter, pConverter2) == 0);
    CHECK(OpenInput(&in, "basic.pdf", NULL));
    /* A complete memory stream. Each incomplete descriptor below is a copy of it with one or more
       callbacks taken out. */
    VorlexSys_MemoryStreamDescriptor_Create(&out);

    /* The descriptor before any handle. */
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(NULL, NULL, NULL, NULL)) &&
          Failed(3, "Argument output stream must not be null."));
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage(NULL, NULL, NULL, NULL, 0)) &&
          Failed(3, "Argument output stream must not be null."));
    partial = out;
    partial.pfSeek = NULL;
    /* The converter and the profile are NULL too, but the missing seek callback is reported. */
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(NULL, in.pDoc, &partial, NULL)) &&
          Failed(3, "Argument output stream must be a seekable stream."));
    partial = out;
    partial.pfRead = NULL;
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage(pConverter, in.pDoc, &partial, NULL, 1)) &&
          Failed(3, "Argument output stream must be a readable stream."));
    /* partial still lacks the read callback from the step before, so now both are missing. The
       text about reading must win, which places that check before the one for writing. */
    partial.pfWrite = NULL;
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage(pConverter, in.pDoc, &partial, NULL, 1)) &&
          Failed(3, "Argument output stream must be a readable stream."));
    partial = out;
    partial.pfWrite = NULL;
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(pConverter, in.pDoc, &partial, NULL)) &&
          Failed(3, "Argument output stream must be a writeable stream."));

    /* Then the converter, the document, the profile. */
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(NULL, NULL, &out, NULL)) &&
          Failed(2, "The converter object must be valid."));
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage((TVorlexPdf2Image_Converter*)pViewing, in.pDoc, &out,
                                                            (TVorlexPdf2ImageProfiles_Profile*)pViewing, 1)) &&
          Failed(2, "The converter object must be valid."));
    /* A bad document gives code 3, as it is an argument, while a bad converter gives code 2, as it
       is the object the call is made on. */
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(pConverter, NULL, &out, NULL)) &&
          Failed(3, "The input document object must be valid."));
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage(pConverter, (TVorlexPdf_Document*)pArchive, &out,
                                                            (TVorlexPdf2ImageProfiles_Profile*)pViewing, 1)) &&
          Failed(3, "The input document object must be valid."));
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(pConverter, in.pDoc, &out, NULL)) &&
          Failed(3, "The profile object must be valid."));
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage(pConverter, in.pDoc, &out,
                                                            (TVorlexPdf2ImageProfiles_Profile*)g_pForeign, 1)) &&
          Failed(3, "The profile object must be valid."));

    /* Page numbers. */
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage(pConverter, in.pDoc, &out,
                                                            (TVorlexPdf2ImageProfiles_Profile*)pViewing, 0)) &&
          Failed(3, "Page number out of bounds."));
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertPage(pConverter, in.pDoc, &out,
                                                            (TVorlexPdf2ImageProfiles_Profile*)pViewing, 4)) &&
          Failed(3, "Page number out of bounds."));

    /* A single-page format for a whole document: opened first, refused, nothing written. */
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(pConverter, in.pDoc, &out,
                                                                (TVorlexPdf2ImageProfiles_Profile*)pViewing)) &&
          Failed(3, "The image options of the profile must specify a multipage output format."));
    /* The refusal must come before the first byte is written, so the length of the stream is still
       0. */
    CHECK(out.pfGetLength(out.pHandle) == 0);
    VorlexSys_MemoryStreamDescriptor_Close(&out);

    /* An output whose reads fail: the written TIFF cannot be opened again, the open's own
     * error is the call's, and the failed call takes back what it wrote. */
    VorlexSys_MemoryStreamDescriptor_Create(&out);
    /* The callback is exchanged after the stream was created and before the converter sees it.
       Writing and seeking still work, so the TIFF can be written but not read back. */
    out.pfRead = NoRead;
    /* Just a non-zero code is asked for, since the error comes from opening the written file again
       and its exact value is not the converter's own. */
    CHECK(ReturnsNull(VorlexPdf2Image_Converter_ConvertDocument(pConverter, in.pDoc, &out,
                                                                (TVorlexPdf2ImageProfiles_Profile*)pArchive)) &&
          Vorlex_GetLastError() != 0);
    CHECK(out.pfGetLength(out.pHandle) == 0);
    VorlexSys_MemoryStreamDescriptor_Close(&out);

    /* Documents that cannot be rendered: placeholder covers and XFA, in both actions. */
    {
        static const char* const aNames[2] = {"portfolio.pdf", "xfa.pdf"};
        static const char* const aTexts[2] = {"The input PDF is a collection that has no cover pages.",
                                              "The input PDF contains unrendered XFA form fields."};
        int i;
        for (i = 0; i < 2; ++i) {
            TInput bad;
            CHECK(OpenInput(&bad, aNames[i], NULL));
            /* The document is tried as a whole with the archive profile and then as a single page
               with the viewing profile. Both must give code 19 and the same text, so the check
               does not depend on the way the converter is called. */
            CHECK(Render(pConverter, bad.pDoc, pArchive, 0, "bad.tif", NULL) == 0 && Failed(19, aTexts[i]));
            CHECK(Render(pConverter, bad.pDoc, pViewing, 1, "bad.png", NULL) == 0 && Failed(19, aTexts[i]));
            /* 0 and not -1: Render has created the file, but the converter has written nothing
               into it. */
            CHECK(FileSize(Path("bad.png")) == 0);
            CloseInput(&bad);
        }
    }

    /* Success clears the last error; the input stays usable. */
    Vorlex_SetLastErrorA(eVorlex_Error_IO, "before");
    CHECK(Render(pConverter, in.pDoc, pViewing, 2, "page2.png", &n) == 1 && Vorlex_GetLastError() == 0 && n == 1);
    /* The input document must still answer after all the refused calls and the successful one. */
    CHECK(VorlexPdf_Document_GetPageCount(in.pDoc) == 3);
    /* A second converter renders the same open document, so the document is not bound to the first
       one. */
    CHECK(Render(pConverter2, in.pDoc, pViewing, 2, "page2b.png", &n) == 1 && Vorlex_GetLastError() == 0);

    CloseInput(&in);
    Vorlex_Release(pConverter);
    Vorlex_Release(pConverter2);
    Vorlex_Release(pViewing);
    Vorlex_Release(pArchive);
}

/* The first output line of a shell command as a number (-1 when none). */
static double Number(const char* szCommand)
{
    char sz[256];
    /* A command that fails or prints nothing gives -1. PSNR values and pixel means are not
       negative, so this cannot be taken for a measured value. */
    if (Run(szCommand, sz, sizeof sz) != 0 || !sz[0])
        return -1;
    return atof(sz);
}

/* PSNR of two renderings after a light blur of both: rasterisers may place a page half a
 * pixel apart when its size is not a whole number of pixels, which sharp text edges would
 * turn into large differences. */
static double Psnr(const char* szA, const char* szB)
{
    char command[2048];
    /* Compare prints the metric to standard error, hence the 2>&1 before sed. Its exit status is
       non-zero for images that differ, but the pipeline reports that of sed. Identical images give
       "inf", which sed turns into 100, so 100 means no difference at all. Up to six results of
       Path are in use at the same time here, counting those of the callers. */
    snprintf(command, sizeof command,
             "convert '%s' -alpha off -blur 0x1 '%s' && convert '%s' -alpha off -blur 0x1 '%s' && "
             "compare -metric PSNR '%s' '%s' null: 2>&1 | sed 's/ .*//; s/^inf$/100/'",
             szA, Path("psnr-a.png"), szB, Path("psnr-b.png"), Path("psnr-a.png"), Path("psnr-b.png"));
    return Number(command);
}

/* Every page of the TIFF decodes (tiffinfo -D), and it has n pages. */
static int TiffDecodes(const char* szName, int nPages)
{
    char command[2048], sz[64];
    /* The exit status is what counts here; the decoded output is thrown away. This goes before the
       page count, because directories can be listed even when their image data cannot be decoded. */
    snprintf(command, sizeof command, "tiffinfo -D '%s' >/dev/null 2>&1", Path(szName));
    if (Run(command, NULL, 0) != 0)
        return 0;
    /* Tiffinfo prints one "TIFF Directory" line per page, so counting these lines counts the
       pages. */
    snprintf(command, sizeof command, "tiffinfo '%s' 2>/dev/null | grep -c 'TIFF Directory'", Path(szName));
    Run(command, sz, sizeof sz);
    return atoi(sz) == nPages;
}

static void CheckViewingAndArchive(void)
{
    /* Compares page 1 of five documents with the output of independent renderers: the viewing
       profile with pdftoppm at 150 DPI and the archive profile with mutool at 300 DPI. Size is
       compared exactly, content by PSNR. */
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
    TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
    static const char* const aFiles[5] = {"basic.pdf", "rotated.pdf", "odd.pdf", "transparency.pdf", "annots.pdf"};
    char command[2048], sz[256], szPeer[256];
    int i, n;

    for (i = 0; i < 5; ++i) {
        TInput in;
        CHECK(OpenInput(&in, aFiles[i], NULL));
        /* Viewing: PNG at 150 DPI of the crop box turned by the rotation, as pdftoppm. */
        CHECK(Render(pConverter, in.pDoc, pViewing, 1, "view.png", &n) == 1 && Vorlex_GetLastError() == 0);
        /* With -singlefile, pdftoppm adds no page number to the name, so the result is always
           peer.png. */
        snprintf(command, sizeof command, "pdftoppm -cropbox -r 150 -png -f 1 -l 1 -singlefile '%s' '%s'", Path(aFiles[i]),
                 Path("peer"));
        CHECK(Run(command, NULL, 0) == 0);
        /* The doubled percent signs are for snprintf; identify receives %wx%h and prints, for
           example, 1275x1650. */
        snprintf(command, sizeof command, "identify -format '%%wx%%h' '%s'", Path("view.png"));
        Run(command, sz, sizeof sz);
        snprintf(command, sizeof command, "identify -format '%%wx%%h' '%s'", Path("peer.png"));
        Run(command, szPeer, sizeof szPeer);
        /* Without the test for a non-empty string, two failed identify commands would leave two
           empty strings that compare as equal. */
        CHECK(sz[0] && strcmp(sz, szPeer) == 0);
        if (strcmp(sz, szPeer) != 0)
            fprintf(stderr, "  %s: %s, pdftoppm %s\n", aFiles[i], sz, szPeer);
        {
            double const psnr = Psnr(Path("view.png"), Path("peer.png"));
            /* The renderers smooth edges differently, so equal pixels cannot be expected. 25 dB is
               the least agreement accepted after the blur. */
            CHECK(psnr >= 25.0);
            if (psnr < 25.0)
                fprintf(stderr, "  %s: PSNR %.2f against pdftoppm\n", aFiles[i], psnr);
        }
        /* Opaque RGB. */
        snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("view.png"));
        Run(command, sz, sizeof sz);
        /* The name "srgb" without a trailing "a" means that the file has no alpha channel. */
        CHECK(strcmp(sz, "srgb") == 0);
        if (strcmp(sz, "srgb") != 0)
            fprintf(stderr, "  %s: channels %s\n", aFiles[i], sz);

        /* Archive: TIFF LZW at 300 DPI against mutool draw. */
        CHECK(Render(pConverter, in.pDoc, pArchive, 1, "archive.tif", &n) == 2 && n == 1 && TiffDecodes("archive.tif", 1));
        /* This overwrites the peer.png made by pdftoppm, so the viewing comparison has to be
           finished by now. */
        snprintf(command, sizeof command, "mutool draw -q -r 300 -o '%s' '%s' 1 2>/dev/null", Path("peer.png"),
                 Path(aFiles[i]));
        CHECK(Run(command, NULL, 0) == 0);
        /* The [0] picks the first page of the TIFF, as identify would otherwise print a size for
           each page in one line. */
        snprintf(command, sizeof command, "identify -format '%%wx%%h' '%s[0]'", Path("archive.tif"));
        Run(command, sz, sizeof sz);
        snprintf(command, sizeof command, "identify -format '%%wx%%h' '%s'", Path("peer.png"));
        Run(command, szPeer, sizeof szPeer);
        CHECK(sz[0] && strcmp(sz, szPeer) == 0);
        if (strcmp(sz, szPeer) != 0)
            fprintf(stderr, "  %s archive: %s, mutool %s\n", aFiles[i], sz, szPeer);
        /* The TIFF page is turned into a PNG first, so that both sides of the comparison are
           single images without alpha. */
        snprintf(command, sizeof command, "convert '%s[0]' -alpha off '%s'", Path("archive.tif"), Path("archive.png"));
        Run(command, NULL, 0);
        {
            double const psnr = Psnr(Path("archive.png"), Path("peer.png"));
            CHECK(psnr >= 25.0);
            if (psnr < 25.0)
                fprintf(stderr, "  %s archive: PSNR %.2f against mutool\n", aFiles[i], psnr);
        }
        snprintf(command, sizeof command, "tiffinfo '%s' 2>&1", Path("archive.tif"));
        CHECK(OutputHas(command, "Compression Scheme: LZW"));
        /* The resolution is also written into the file, apart from the pixel size checked above,
           so that readers can recover the physical size of the page. */
        CHECK(OutputHas(command, "Resolution: 300, 300"));
        CloseInput(&in);
    }
    Vorlex_Release(pConverter);
    Vorlex_Release(pViewing);
    Vorlex_Release(pArchive);
}

/* Options kinds through the Viewing and Archive profiles: colour type and alpha by identify,
 * compression by tiffinfo, JPEG quality by identify -verbose. */
static void CheckOutputKinds(void)
{
    /* One converter and two profiles are used for a chain of settings. The options are shared with
       the profiles, so a change to pPng, pJpeg or pLzw takes effect at the next rendering without
       setting them again. Each setting stays until it is changed, so the order of the steps
       matters. */
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
    TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
    TVorlexPdf2Image_PngImageOptions* pPng = VorlexPdf2Image_PngImageOptions_New();
    TVorlexPdf2Image_JpegImageOptions* pJpeg = VorlexPdf2Image_JpegImageOptions_New();
    TVorlexPdf2Image_TiffJpegImageOptions* pTiffJpeg = VorlexPdf2Image_TiffJpegImageOptions_New();
    TVorlexPdf2Image_TiffFlateImageOptions* pFlate = VorlexPdf2Image_TiffFlateImageOptions_New();
    TVorlexPdf2Image_TiffLzwImageOptions* pLzw = VorlexPdf2Image_TiffLzwImageOptions_New();
    /* Named constants because the TIFF and JPEG setters take a pointer to the colour space. The
       PNG setter takes the number itself. */
    TVorlexPdf2Image_ColorSpace const rgb = 1, gray = 2, cmyk = 3;
    TVorlexGeomInt_Size const size = {400, 400};
    TVorlexPdf2Image_RenderPageToMaxImageSize* pMax = VorlexPdf2Image_RenderPageToMaxImageSize_New(&size);
    TInput in;
    char command[2048], sz[256];
    int n;

    CHECK(OpenInput(&in, "basic.pdf", NULL));
    VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, (TVorlexPdf2Image_ImageOptions*)pPng);

    /* PNG: grey, transparent RGB, transparent grey. */
    VorlexPdf2Image_PngImageOptions_SetColorSpace(pPng, 2);
    CHECK(Render(pConverter, in.pDoc, pViewing, 1, "gray.png", &n) == 1);
    snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("gray.png"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "gray") == 0);
    /* The colour space is still 2 from the step before, so this asks for grey with a transparent
       background. */
    VorlexPdf2Image_PngImageOptions_SetBackground(pPng, 2);
    CHECK(Render(pConverter, in.pDoc, pViewing, 1, "graya.png", &n) == 1);
    snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("graya.png"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "graya") == 0);
    VorlexPdf2Image_PngImageOptions_SetColorSpace(pPng, 1);
    CHECK(Render(pConverter, in.pDoc, pViewing, 1, "rgba.png", &n) == 1);
    snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("rgba.png"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "srgba") == 0);

    /* The maximum-size mapping keeps the aspect ratio inside 400 by 400. */
    VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing, (TVorlexPdf2Image_ImageSectionMapping*)pMax);
    CHECK(Render(pConverter, in.pDoc, pViewing, 1, "max.png", &n) == 1);
    snprintf(command, sizeof command, "identify -format '%%wx%%h' '%s'", Path("max.png"));
    Run(command, sz, sizeof sz);
    /* The page is 612 by 792 points. Scaled to a height of 400, the width is 612 * 400 / 792 =
       309.09, which is rounded up to 310. */
    CHECK(strcmp(sz, "310x400") == 0);
    if (strcmp(sz, "310x400") != 0)
        fprintf(stderr, "  max size: %s\n", sz);

    /* JPEG: quality visible in the quantisation tables; ConvertDocument refuses it. */
    VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, (TVorlexPdf2Image_ImageOptions*)pJpeg);
    VorlexPdf2Image_JpegImageOptions_SetJpegQuality(pJpeg, 40);
    CHECK(Render(pConverter, in.pDoc, pViewing, 1, "q40.jpg", &n) == 1);
    snprintf(command, sizeof command, "identify -format '%%Q' '%s'", Path("q40.jpg"));
    /* The %Q of identify estimates the quality from the quantisation tables, so the number is read
       from the written image and not from the options. The maximum-size mapping is still set,
       which does not affect it. */
    CHECK(Number(command) == 40);
    VorlexPdf2Image_JpegImageOptions_SetJpegQuality(pJpeg, 90);
    CHECK(Render(pConverter, in.pDoc, pViewing, 1, "q90.jpg", &n) == 1);
    snprintf(command, sizeof command, "identify -format '%%Q' '%s'", Path("q90.jpg"));
    CHECK(Number(command) == 90);
    VorlexPdf2Image_JpegImageOptions_SetColorSpace(pJpeg, &gray);
    CHECK(Render(pConverter, in.pDoc, pViewing, 1, "gray.jpg", &n) == 1);
    snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("gray.jpg"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "gray") == 0);
    /* Page 0 makes Render convert the whole document. The viewing profile now holds JPEG options,
       and a JPEG file has one page, so the call fails by the same rule as for PNG. */
    CHECK(Render(pConverter, in.pDoc, pViewing, 0, "doc.jpg", &n) == 0 &&
          Failed(3, "The image options of the profile must specify a multipage output format."));

    /* TIFF kinds of the archive profile. */
    VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pFlate);
    /* Converting the whole document gives one TIFF page per PDF page, three in this case. */
    CHECK(Render(pConverter, in.pDoc, pArchive, 0, "flate.tif", &n) == 2 && n == 3 && TiffDecodes("flate.tif", 3));
    snprintf(command, sizeof command, "tiffinfo '%s' 2>&1", Path("flate.tif"));
    /* Tiffinfo can name this compression in two ways, depending on the tag value in the file, and
       both are accepted. */
    CHECK(OutputHas(command, "Compression Scheme: AdobeDeflate") || OutputHas(command, "Compression Scheme: Deflate"));
    VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pTiffJpeg);
    CHECK(Render(pConverter, in.pDoc, pArchive, 0, "jpeg.tif", &n) == 2 && n == 3 && TiffDecodes("jpeg.tif", 3));
    snprintf(command, sizeof command, "tiffinfo '%s' 2>&1", Path("jpeg.tif"));
    CHECK(OutputHas(command, "JPEG"));
    snprintf(command, sizeof command, "tiffinfo -D '%s' >/dev/null 2>&1", Path("jpeg.tif"));
    CHECK(Run(command, NULL, 0) == 0);
    VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, (TVorlexPdf2Image_ImageOptions*)pLzw);
    /* CMYK is set on the options after they were given to the profile, which works because the
       profile holds the same object. */
    VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(pLzw, &cmyk);
    CHECK(Render(pConverter, in.pDoc, pArchive, 1, "cmyk.tif", &n) == 2 && TiffDecodes("cmyk.tif", 1));
    snprintf(command, sizeof command, "identify -format '%%[colorspace]' '%s'", Path("cmyk.tif"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "CMYK") == 0);
    /* A transparent background without a colour space keeps the page's colours, opaque;
     * with RGB it adds alpha. */
    VorlexPdf2Image_TiffLzwImageOptions_SetBackground(pLzw, 2);
    /* Clears the colour space set to CMYK above. Without this, the next rendering would test a
       transparent background with CMYK. */
    VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(pLzw, NULL);
    CHECK(Render(pConverter, in.pDoc, pArchive, 1, "opaque.tif", &n) == 2 && TiffDecodes("opaque.tif", 1));
    snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("opaque.tif"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "srgb") == 0);
    VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(pLzw, &rgb);
    /* The background is still 2 from above. Setting the colour space to RGB is the single change
       against the opaque file, so it is what brings in the alpha channel. */
    CHECK(Render(pConverter, in.pDoc, pArchive, 1, "alpha.tif", &n) == 2 && TiffDecodes("alpha.tif", 1));
    snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("alpha.tif"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "srgba") == 0);
    VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(pLzw, &gray);
    CHECK(Render(pConverter, in.pDoc, pArchive, 1, "graya.tif", &n) == 2 && TiffDecodes("graya.tif", 1));
    snprintf(command, sizeof command, "identify -format '%%[channels]' '%s'", Path("graya.tif"));
    Run(command, sz, sizeof sz);
    CHECK(strcmp(sz, "graya") == 0);

    /* Text not rendered: the page of text only differs from its rendering with text. */
    {
        /* A new profile is needed, since pViewing now holds JPEG options and a size of 400. The
           defaults, PNG at 150 DPI, match the pdftoppm command below. */
        TVorlexPdf2ImageProfiles_Viewing* pPlain = VorlexPdf2ImageProfiles_Viewing_New();
        TVorlexPdf2Image_ContentOptions* pContent =
            VorlexPdf2ImageProfiles_Profile_GetContentOptions((TVorlexPdf2ImageProfiles_Profile*)pPlain);
        CHECK(Render(pConverter, in.pDoc, pPlain, 1, "text.png", &n) == 1);
        VorlexPdf2Image_ContentOptions_SetRenderText(pContent, 0);
        CHECK(Render(pConverter, in.pDoc, pPlain, 1, "notext.png", &n) == 1);
        snprintf(command, sizeof command, "pdftoppm -cropbox -r 150 -png -f 1 -l 1 -singlefile '%s' '%s'", Path("basic.pdf"),
                 Path("peer"));
        Run(command, NULL, 0);
        /* The comparison is relative, so no threshold has to be chosen: leaving out the text must
           change the page more than switching to another renderer does. */
        CHECK(Psnr(Path("text.png"), Path("notext.png")) < Psnr(Path("text.png"), Path("peer.png")));
        Vorlex_Release(pContent);
        Vorlex_Release(pPlain);
    }
    /* The variable in is used again for another document in the next block, so the first one must
       be closed here. */
    CloseInput(&in);

    /* Pop-ups marked open are painted with annotations 2 only. */
    {
        TVorlexPdf2ImageProfiles_Viewing* pPlain = VorlexPdf2ImageProfiles_Viewing_New();
        TVorlexPdf2Image_ContentOptions* pContent =
            VorlexPdf2ImageProfiles_Profile_GetContentOptions((TVorlexPdf2ImageProfiles_Profile*)pPlain);
        CHECK(OpenInput(&in, "annots.pdf", NULL));
        CHECK(Render(pConverter, in.pDoc, pPlain, 1, "annot1.png", &n) == 1);
        /* The same page is rendered twice with the same settings. The 100 asked for below shows
           that rendering is repeatable, so a lower value for annot2.png comes from the annotations
           setting. */
        CHECK(Render(pConverter, in.pDoc, pPlain, 1, "annot1b.png", &n) == 1);
        VorlexPdf2Image_ContentOptions_SetAnnotations(pContent, 2);
        CHECK(Render(pConverter, in.pDoc, pPlain, 1, "annot2.png", &n) == 1);
        CHECK(Psnr(Path("annot1.png"), Path("annot1b.png")) == 100);
        /* Below 100 just means that something differs. How much depends on the size of the pop-up,
           so no lower limit is set. */
        CHECK(Psnr(Path("annot1.png"), Path("annot2.png")) < 100);
        CloseInput(&in);
        Vorlex_Release(pContent);
        Vorlex_Release(pPlain);
    }
    Vorlex_Release(pConverter);
    Vorlex_Release(pViewing);
    Vorlex_Release(pArchive);
    Vorlex_Release(pPng);
    Vorlex_Release(pJpeg);
    Vorlex_Release(pTiffJpeg);
    Vorlex_Release(pFlate);
    Vorlex_Release(pLzw);
    Vorlex_Release(pMax);
}

/* Whole documents: page k of ConvertDocument equals ConvertPage of page k (tiffcmp). */
static void CheckDocumentPages(void)
{
    /* The whole-document files are made first, as each pass of the loop cuts them up again and
       compares one part with the page rendered alone. */
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
    TVorlexPdf2ImageProfiles_Fax* pFax = VorlexPdf2ImageProfiles_Fax_New();
    TInput in;
    char command[2048], name[64];
    int n, k;

    CHECK(OpenInput(&in, "basic.pdf", NULL));
    CHECK(Render(pConverter, in.pDoc, pArchive, 0, "doc.tif", &n) == 2 && n == 3 && Vorlex_GetLastError() == 0);
    CHECK(TiffDecodes("doc.tif", 3));
    CHECK(Render(pConverter, in.pDoc, pFax, 0, "fax.tif", &n) == 2 && n == 3 && TiffDecodes("fax.tif", 3));
    for (k = 1; k <= 3; ++k) {
        snprintf(name, sizeof name, "page%d.tif", k);
        CHECK(Render(pConverter, in.pDoc, pArchive, k, name, &n) == 2 && n == 1);
        /* Tiffsplit names its parts with the given prefix and aaa, aab, aac, so page 2 is
           split-aab.tif. Tiffcmp ends with status 0 when the images and their tags agree, and its
           output is not needed. */
        snprintf(command, sizeof command, "tiffsplit '%s' '%s' && tiffcmp '%s' '%s' >/dev/null 2>&1",
                 Path("doc.tif"), Path("split-"), Path(k == 1 ? "split-aaa.tif" : k == 2 ? "split-aab.tif" : "split-aac.tif"),
                 Path(name));
        CHECK(Run(command, NULL, 0) == 0);
        /* The variable name is used again for the fax file, so the archive comparison must be
           finished before this line. */
        snprintf(name, sizeof name, "fax%d.tif", k);
        CHECK(Render(pConverter, in.pDoc, pFax, k, name, &n) == 2 && n == 1);
        snprintf(command, sizeof command, "tiffsplit '%s' '%s' && tiffcmp '%s' '%s' >/dev/null 2>&1", Path("fax.tif"),
                 Path("fsplit-"), Path(k == 1 ? "fsplit-aaa.tif" : k == 2 ? "fsplit-aab.tif" : "fsplit-aac.tif"),
                 Path(name));
        CHECK(Run(command, NULL, 0) == 0);
    }
    snprintf(command, sizeof command, "tiffinfo -D '%s' >/dev/null 2>&1 && tiffinfo -D '%s' >/dev/null 2>&1",
             Path("doc.tif"), Path("fax.tif"));
    CHECK(Run(command, NULL, 0) == 0);
    /* The password-protected document renders with the password it was opened with. */
    CloseInput(&in);
    CHECK(OpenInput(&in, "password.pdf", "secret"));
    CHECK(Render(pConverter, in.pDoc, pArchive, 0, "pw.tif", &n) == 2 && n == 3);
    /* The protected document must give the same three pages as the open one. The comparison needs
       doc.tif from the start of this function. */
    snprintf(command, sizeof command, "tiffcmp '%s' '%s' >/dev/null 2>&1", Path("pw.tif"), Path("doc.tif"));
    CHECK(Run(command, NULL, 0) == 0);
    CloseInput(&in);
    Vorlex_Release(pConverter);
    Vorlex_Release(pArchive);
    Vorlex_Release(pFax);
}

/* Fax: 1728 pixels wide, 204 by 98 or 196 DPI, 1 bit, G3 or G4. The height follows the
 * page's proportions at 1728 pixels; gs tiffg4 at 204 by 98 DPI fitting the page to that
 * size agrees; narrower pages are centred, wider ones shrunk. */
static void CheckFax(void)
{
    /* Each document is rendered twice, with resolution and compression both 1 and then both 2. The
       options come from the profile and are shared with it, so setting them here changes what the
       converter uses. */
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Fax* pFax = VorlexPdf2ImageProfiles_Fax_New();
    TVorlexPdf2Image_FaxImageOptions* pOptions = VorlexPdf2ImageProfiles_Fax_GetImageOptions(pFax);
    /* File, width and height as displayed in points. */
    static const struct {
        const char* szName;
        /* The expected height is worked out from these numbers, so a rotated page has to be listed
           with its sides as seen after the rotation. */
        double dWidth, dHeight;
    } aFiles[4] = {{"basic.pdf", 612, 792}, {"narrow.pdf", 200, 300}, {"wide.pdf", 1224, 792}, {"rotated.pdf", 660, 540}};
    char command[2048], sz[256], szPeer[256];
    int i, n;

    for (i = 0; i < 4; ++i) {
        TInput in;
        /* The page is scaled to 1728 pixels across at 204 DPI, and the rows follow at 98 DPI,
           rounded up. For 612 by 792 points this is 792 * 1728 * 98 / (204 * 612) = 1074.27, so
           1075 rows. For 200 by 300 points it is 1245.18, so 1246. */
        int const nHeight = (int)ceil(aFiles[i].dHeight * 1728.0 * 98.0 / (204.0 * aFiles[i].dWidth));
        char szSize[64];
        snprintf(szSize, sizeof szSize, "1728x%d", nHeight);
        CHECK(OpenInput(&in, aFiles[i].szName, NULL));
        /* The options keep the values of the previous pass, which ended with 2 and 2, so both are
           set back before the first rendering. */
        VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(pOptions, 1);
        VorlexPdf2Image_FaxImageOptions_SetCompression(pOptions, 1);
        CHECK(Render(pConverter, in.pDoc, pFax, 1, "fax.tif", &n) == 2 && n == 1);
        snprintf(command, sizeof command, "tiffinfo '%s' 2>&1", Path("fax.tif"));
        CHECK(OutputHas(command, "Image Width: 1728"));
        CHECK(OutputHas(command, "Bits/Sample: 1"));
        CHECK(OutputHas(command, "Resolution: 204, 98"));
        CHECK(OutputHas(command, "Compression Scheme: CCITT RLE"));
        snprintf(command, sizeof command, "tiffinfo -D '%s' >/dev/null 2>&1", Path("fax.tif"));
        CHECK(Run(command, NULL, 0) == 0);
        snprintf(command, sizeof command, "identify -format '%%wx%%h' '%s'", Path("fax.tif"));
        Run(command, sz, sizeof sz);
        CHECK(strcmp(sz, szSize) == 0);
        if (strcmp(sz, szSize) != 0)
            fprintf(stderr, "  fax %s: %s, expected %s\n", aFiles[i].szName, sz, szSize);
        /* Ghostscript gets the computed size through -g and fits the page into it. Its result is
           used further down as the picture of a shrunk page. Identify runs only if gs succeeded. */
        snprintf(command, sizeof command,
                 "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r204x98 -g%s -dPDFFitPage -dFirstPage=1 "
                 "-dLastPage=1 -sOutputFile='%s' '%s' >/dev/null 2>&1 && identify -format '%%wx%%h' '%s'",
                 szSize, Path("gs.tif"), Path(aFiles[i].szName), Path("gs.tif"));
        Run(command, szPeer, sizeof szPeer);
        CHECK(strcmp(sz, szPeer) == 0);
        /* Only narrow.pdf, the second entry, has margins to test. The page takes up about 581 to
           1147 of the 1728 columns, so columns 0 to 559 and 1168 to 1727 must be white, while 584
           to 1143 lie inside the page. */
        if (i == 1) {
            /* 200 points are 567 pixels at 204 DPI: centred, white on both sides. */
            snprintf(command, sizeof command,
                     "convert '%s' -crop 560x%d+0+0 -format '%%[fx:mean]' info:", Path("fax.tif"), nHeight);
            /* The mean over the cropped area is 1.0 only when all its pixels are white, so one
               black pixel is enough to fail. */
            CHECK(Number(command) == 1.0);
            snprintf(command, sizeof command, "convert '%s' -crop 560x%d+1168+0 -format '%%[fx:mean]' info:",
                     Path("fax.tif"), nHeight);
            CHECK(Number(command) == 1.0);
            snprintf(command, sizeof command, "convert '%s' -crop 560x%d+584+0 -format '%%[fx:mean]' info:",
                     Path("fax.tif"), nHeight);
            CHECK(Number(command) < 1.0);
        }

        if (i == 2) {
            /* 1224 points are 3468 pixels at 204 DPI: shrunk to the width, its frame 30
             * points from the edge drawn in the first 60 columns; as gs fits it. */
            snprintf(command, sizeof command, "convert '%s' -crop 60x%d+0+0 -format '%%[fx:mean]' info:",
                     Path("fax.tif"), nHeight);
            /* The frame lies 30 points from the edge, which is 30 * 1728 / 1224 = 42.4 pixels
               after shrinking, so within the first 60 columns. A page cut off at the width instead
               would have it at 30 * 204 / 72 = 85. */
            CHECK(Number(command) < 1.0);
            CHECK(Psnr(Path("fax.tif"), Path("gs.tif")) >= 25.0);
        }
        VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(pOptions, 2);
        VorlexPdf2Image_FaxImageOptions_SetCompression(pOptions, 2);
        CHECK(Render(pConverter, in.pDoc, pFax, 1, "fax4.tif", &n) == 2 && TiffDecodes("fax4.tif", 1));
        snprintf(command, sizeof command, "tiffinfo '%s' 2>&1", Path("fax4.tif"));
        /* The rows are now twice as dense, while the width stays at 1728 and the horizontal
           resolution at 204. */
        CHECK(OutputHas(command, "Resolution: 204, 196"));
        CHECK(OutputHas(command, "CCITT Group 4"));
        CHECK(OutputHas(command, "Image Width: 1728"));
        CloseInput(&in);
    }
    Vorlex_Release(pOptions);
    Vorlex_Release(pConverter);
    Vorlex_Release(pFax);
}

/* Pages whose image would be too large fail as processing errors whose message names the
 * size and the limit. */
static void CheckHugePages(void)
{
    /* Tests two ways to reach an image that is too large: big pages at the default resolutions,
       and an ordinary page with an extreme mapping. Each must fail with code 21 and give no image
       document. */
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
    TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
    /* The largest values that the constructors accept, so the failure must come from the rendering
       and not from the check of the arguments. */
    TVorlexGeomUnits_Resolution const dpi = {10000.0, 10000.0};
    TVorlexGeomInt_Size const size = {2147483647, 2147483647};
    TVorlexPdf2Image_RenderPageAtResolution* pRes = VorlexPdf2Image_RenderPageAtResolution_New(&dpi);
    TVorlexPdf2Image_RenderPageToMaxImageSize* pMax = VorlexPdf2Image_RenderPageToMaxImageSize_New(&size);
    static const char* const aFiles[2] = {"big.pdf", "huge.pdf"};
    int i, n;

    for (i = 0; i < 2; ++i) {
        TInput in;
        CHECK(OpenInput(&in, aFiles[i], NULL));
        /* No fixed text is given to Failed, because the message contains the size of the page. The
           parts that do not change are searched for separately. */
        CHECK(Render(pConverter, in.pDoc, pViewing, 1, "huge.png", &n) == 0 && Failed(21, NULL));
        /* The message must be read here, as the next rendering replaces it. */
        if (i == 0)
            CHECK(strstr(LastMessage(), "exceeds the size limit of 268435456 pixels.") != NULL);
        CHECK(Render(pConverter, in.pDoc, pArchive, 0, "huge.tif", &n) == 0 && Failed(21, NULL));
        CloseInput(&in);
    }
    {
        TInput in;
        CHECK(OpenInput(&in, "basic.pdf", NULL));
        VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing, (TVorlexPdf2Image_ImageSectionMapping*)pRes);
        /* At 10000 DPI the page of 612 by 792 points would be 85000 by 110000 pixels, 9350000000
           in all, far above the limit of 2147483648 named in the message. */
        CHECK(Render(pConverter, in.pDoc, pViewing, 1, "dpi.png", &n) == 0 && Failed(21, NULL));
        CHECK(strstr(LastMessage(), "pixels exceeds the size limit of 2147483648 pixels.") != NULL);
        /* 18 is the length of the compared text with its final space, so what follows, the size,
           is left open. */
        CHECK(strncmp(LastMessage(), "The page image of ", 18) == 0);
        VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(pViewing, (TVorlexPdf2Image_ImageSectionMapping*)pMax);
        CHECK(Render(pConverter, in.pDoc, pViewing, 1, "max.png", &n) == 0 && Failed(21, NULL));
        CHECK(strstr(LastMessage(), "exceeds the size limit of ") != NULL);
        CloseInput(&in);
    }
    Vorlex_Release(pConverter);
    Vorlex_Release(pViewing);
    Vorlex_Release(pArchive);
    Vorlex_Release(pRes);
    Vorlex_Release(pMax);
}

/* Makes the fixtures, starts the library, runs the groups of checks and cleans up. The exit status
   is 0 when all checks passed, 1 when some failed and 2 when the arguments are missing or the
   directory cannot be entered; a failed fixture step passes on its own status. */
int main(int argc, char** argv)
{
    char command[2048];
    int nMade;
    if (argc < 2) {
        fprintf(stderr, "usage: %s <fixture script>\n", argv[0]);
        return 2;
    }
    nMade = MakeFixtureDir("pdf2image", argv[1], "the fixtures need /usr/bin/python3 with reportlab and pikepdf");
    if (nMade != 0)
        return nMade;
    /* The commands are then run inside the scratch directory, so a file that a tool writes under a
       relative name also ends up there. */
    if (chdir(g_dir) != 0)
        return 2;
    Vorlex_Initialize();
    /* A string list has nothing to do with rendering, so its handle is valid but of the wrong
       class everywhere. It must be made after the library is started and before the first check
       that uses it. */
    g_pForeign = Vorlex_StringList_New();
    CheckContentOptions();
    CheckImageOptions();
    CheckMappings();
    CheckProfiles();
    CheckConverterChecks();
    CheckViewingAndArchive();
    CheckOutputKinds();
    CheckDocumentPages();
    CheckFax();
    CheckHugePages();
    Vorlex_Release(g_pForeign);
    Vorlex_Uninitialize();
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The directory is removed only after a run without failures. Otherwise && stops before system
       is called, and the rendered files stay for inspection. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    /* The number of failures is not used as the exit status, because the system keeps only its low
       8 bits and 256 failures would look like success. */
    return g_failures ? 1 : 0;
}
