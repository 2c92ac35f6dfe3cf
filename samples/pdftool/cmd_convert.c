/* vorlex_pdftool: optimize, render, img2pdf and obfuscate. */
#include "pdftool.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* IN and OUT with --password, and the options the caller's hook takes (1 when it took the
 * option, 0 when it is unknown, kExitUsage on a bad value); -1 after printing the help. */
typedef int (*TOptionHook)(TArgs* pArgs, void* pContext);

/* Returns 0 when the command may go on, -1 when help was printed, and otherwise the exit status
   for the caller to return. The first operand becomes IN and the second OUT; a third is refused.
   *pszPassword stays NULL when the option is absent. */
static int ParseInOut(int argc, char** argv, const char* szCommand, const char** pszIn, const char** pszOut,
                      const char** pszPassword, TOptionHook hook, void* pContext)
{
    TArgs args;
    const char* szOperand;
    int k, r;
    *pszIn = *pszOut = *pszPassword = NULL;
    Args_Init(&args, argc, argv);
    while (!args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            if (!*pszIn)
                *pszIn = szOperand;
            else if (!*pszOut)
                *pszOut = szOperand;
            else
                return UsageError("too many arguments");
        } else if (Args_IsHelp(&args)) {
            PrintCommandHelp(szCommand);
            /* Kept apart from the exit statuses so that callers can stop early and still return
               kExitOk. */
            return -1;
        } else if (Args_Value(&args, "--password", pszPassword)) {
            /* The shared option is tried before the hook, so a command's hook sees only what is
               left over. */
            continue;
        } else if ((r = hook(&args, pContext)) != 1) {
            /* A hook answer of 0 becomes the unknown-option message here; another value, such as
               kExitUsage, is passed on as the status. */
            return r == 0 ? UsageError("unknown option %s", args.szArg) : r;
        }
    }
    /* The loop ends both at the last argument and on bError, so the two are told apart before the
       operands are checked. */
    if (args.bError)
        return kExitUsage;
    if (!*pszIn || !*pszOut)
        return UsageError("IN and OUT are needed");
    return 0;
}

/* ---- optimize ---- */

static int OptimizeOption(TArgs* pArgs, void* pContext)
{
    /* pContext is the address of the caller's string pointer, and the result of Args_Value serves
       directly as the hook's answer. */
    return Args_Value(pArgs, "--profile", (const char**)pContext);
}

int Cmd_Optimize(int argc, char** argv)
{
    /* "web" holds unless --profile overwrites the pointer during parsing. */
    const char *szIn, *szOut, *szPassword, *szProfile = "web";
    TVorlexOptimizationProfiles_Profile* pProfile = NULL;
    TVorlexOptimization_Optimizer* pOptimizer = NULL;
    TVorlexPdf_Document* pResult = NULL;
    TInput input;
    TOutput out;
    long long nInSize;
    int iFinish;
    int iStatus = ParseInOut(argc, argv, "optimize", &szIn, &szOut, &szPassword, OptimizeOption, &szProfile);
    if (iStatus == -1)
        return kExitOk;
    if (iStatus != 0)
        return iStatus;
    /* The name is matched exactly, and before a file is opened, so a misspelt profile ends the
       command without touching OUT. */
    if (strcmp(szProfile, "web") == 0)
        pProfile = (TVorlexOptimizationProfiles_Profile*)VorlexOptimizationProfiles_Web_New();
    else if (strcmp(szProfile, "print") == 0)
        pProfile = (TVorlexOptimizationProfiles_Profile*)VorlexOptimizationProfiles_Print_New();
    else if (strcmp(szProfile, "archive") == 0)
        pProfile = (TVorlexOptimizationProfiles_Profile*)VorlexOptimizationProfiles_Archive_New();
    else if (strcmp(szProfile, "minimal-size") == 0)
        pProfile = (TVorlexOptimizationProfiles_Profile*)VorlexOptimizationProfiles_MinimalFileSize_New();
    else if (strcmp(szProfile, "mrc") == 0)
        pProfile = (TVorlexOptimizationProfiles_Profile*)VorlexOptimizationProfiles_Mrc_New();
    else
        return UsageError("--profile is web, print, archive, minimal-size or mrc: %s", szProfile);
    if (!pProfile)
        return Fail("profile");
    if ((iStatus = OpenInput(&input, szIn, szPassword)) != 0) {
        Vorlex_Release(pProfile);
        return iStatus;
    }
    /* Taken now: OUT may be IN, and then it is the output's size afterwards. */
    nInSize = FileSize(szIn);
    if ((iStatus = CreateOutput(&out, szOut)) == 0) {
        /* Created after the output, so a failure here must run on to FinishOutput below instead of
           returning. */
        pOptimizer = VorlexOptimization_Optimizer_New();
        Progress_Begin("optimize");
        if (!pOptimizer)
            iStatus = Fail("optimizer");
        else if ((pResult = VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, input.pDocument, &out.stream,
                                                                          pProfile, NULL)) == NULL)
            iStatus = FailJob(szIn, szOut);
        Progress_End();
        /* The result was made on out.stream, so it is closed before FinishOutput ends that stream. */
        if (pResult)
            VorlexPdf_Document_Close(pResult);
        if (pOptimizer)
            Vorlex_Release(pOptimizer);
        /* Runs after a failure too, with a flag of 0. Its own status counts only when nothing
           failed earlier, so the first error decides the exit status. */
        iFinish = FinishOutput(&out, iStatus == 0);
        if (iStatus == 0)
            iStatus = iFinish;
        /* OUT is measured after FinishOutput, when the file stands under its final name. */
        if (iStatus == 0)
            printf("%s: %lld bytes, %s: %lld bytes\n", szIn, nInSize, szOut, FileSize(szOut));
    }
    CloseInput(&input);
    Vorlex_Release(pProfile);
    return iStatus;
}

/* ---- render ---- */

typedef struct TRenderOptions {
    /* The strings are kept as typed, NULL meaning not given. Cmd_Render parses them later, because
       some checks need OUT's extension or the page count. */
    const char* szPage;
    const char* szPages;
    const char* szDpi;
    const char* szFormat;
} TRenderOptions;

static int RenderOption(TArgs* pArgs, void* pContext)
{
    TRenderOptions* p = (TRenderOptions*)pContext;
    /* The chain stops at the first name that takes the argument; if none does, the 0 makes
       ParseInOut report an unknown option. */
    return Args_Value(pArgs, "--page", &p->szPage) || Args_Value(pArgs, "--pages", &p->szPages) ||
           Args_Value(pArgs, "--dpi", &p->szDpi) || Args_Value(pArgs, "--format", &p->szFormat);
}

/* The values start at 1 so that 0 is free to mean no known format in FormatOf and Cmd_Render. */
enum { kPng = 1, kJpeg = 2, kTiff = 3 };

/* Only lower-case names match. Cmd_Render lowers a file extension first but passes the value of
   --format as typed, so out.PNG is accepted while --format PNG is refused. */
static int FormatOf(const char* szName)
{
    if (strcmp(szName, "png") == 0)
        return kPng;
    if (strcmp(szName, "jpeg") == 0 || strcmp(szName, "jpg") == 0)
        return kJpeg;
    if (strcmp(szName, "tiff") == 0 || strcmp(szName, "tif") == 0)
        return kTiff;
    return 0;
}

static const char* FormatName(int iFormat)
{
    /* Whatever is neither PNG nor JPEG is called TIFF, so callers pass only a nonzero result of
       FormatOf. */
    return iFormat == kPng ? "PNG" : iFormat == kJpeg ? "JPEG" : "TIFF";
}

/* OUT with "-N" before its extension, in a new buffer. */
static char* PagePath(const char* szOut, int iPage)
{
    /* The 16 extra bytes cover the dash, the digits of an int and the terminator: a ten-digit page
       number needs 1 + 10 + 1 = 12. */
    size_t n = strlen(szOut) + 16;
    char* sz = (char*)malloc(n);
    const char* szDot = strrchr(szOut, '.');
    const char* szSlash = strrchr(szOut, '/');
    if (!sz)
        return NULL;
    /* A dot before the last slash belongs to a folder, so the number then goes at the end. Page 3
       of a/b.png gives a/b-3.png, and page 3 of out.d/page gives out.d/page-3. */
    if (!szDot || (szSlash && szDot < szSlash))
        szDot = szOut + strlen(szOut);
    snprintf(sz, n, "%.*s-%d%s", (int)(szDot - szOut), szOut, iPage, szDot);
    /* The caller frees the buffer; NULL means that memory ran out. */
    return sz;
}

/* One page into one file, or (iPage 0) every page into one multi-page TIFF file. The file
 * stays under its temporary name (closed) for the caller to finish; on failure nothing is
 * left to finish. */
static int RenderInto(TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pDocument, const char* szIn,
                      TVorlexPdf2ImageProfiles_Profile* pProfile, const char* szPath, int iPage, TOutput* pOut)
{
    TVorlexImage_Document* pImage;
    int iStatus = CreateOutput(pOut, szPath);
    if (iStatus != 0)
        return iStatus;
    if (iPage == 0)
        pImage = (TVorlexImage_Document*)VorlexPdf2Image_Converter_ConvertDocument(pConverter, pDocument, &pOut->stream,
                                                                                  pProfile);
    else
        pImage = VorlexPdf2Image_Converter_ConvertPage(pConverter, pDocument, &pOut->stream, pProfile, iPage);
    if (!pImage) {
        char szWhat[1024];
        /* The name is cut at 960 characters so that the page number after it still fits the buffer
           of 1024 bytes. */
        snprintf(szWhat, sizeof(szWhat), "%.960s, page %d", szIn, iPage);
        /* A write failure is blamed on the output path. Otherwise the input is named, with its
           page when a single page was asked for. */
        iStatus = IsOutputFailure() ? Fail(szPath) : Fail(iPage ? szWhat : szIn);
        FinishOutput(pOut, 0);
    } else {
        VorlexImage_Document_Close(pImage);
        /* Closed but not finished: the caller decides on the final name once the whole range is
           done, and a long range does not keep one file open per page. */
        CloseOutput(pOut);
    }
    return iStatus;
}

/* The profile: Viewing for PNG and JPEG, Archive for TIFF, at the resolution. */
static TVorlexPdf2ImageProfiles_Profile* RenderProfile(int iFormat, double dDpi)
{
    TVorlexGeomUnits_Resolution resolution;
    TVorlexPdf2ImageProfiles_Profile* pProfile = NULL;
    int bOk = 0;
    /* One value serves both directions, so pixels are square. */
    resolution.dXDpi = resolution.dYDpi = dDpi;
    if (iFormat == kTiff) {
        TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
        /* The Archive profile brings its own mapping, whose resolution is changed in place. The
           reference obtained here is released below, apart from the profile's. */
        TVorlexPdf2Image_RenderPageAtResolution* pMapping =
            pArchive ? VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(pArchive) : NULL;
        bOk = pMapping && VorlexPdf2Image_RenderPageAtResolution_SetResolution(pMapping, &resolution);
        if (pMapping)
            Vorlex_Release(pMapping);
        pProfile = (TVorlexPdf2ImageProfiles_Profile*)pArchive;
    } else {
        TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
        /* The type of the options object selects the image format, since the Viewing profile
           itself is the same for PNG and JPEG. */
        TVorlexPdf2Image_ImageOptions* pOptions =
            iFormat == kPng ? (TVorlexPdf2Image_ImageOptions*)VorlexPdf2Image_PngImageOptions_New()
                            : (TVorlexPdf2Image_ImageOptions*)VorlexPdf2Image_JpegImageOptions_New();
        TVorlexPdf2Image_RenderPageAtResolution* pMapping = VorlexPdf2Image_RenderPageAtResolution_New(&resolution);
        /* The chain stops at the first missing object or refused setting, so the setters never
           receive a NULL from the three constructors. */
        bOk = pViewing && pOptions && pMapping && VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, pOptions) &&
              VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
                  pViewing, (TVorlexPdf2Image_ImageSectionMapping*)pMapping);
        /* The profile shares the parts: its own references keep them. */
        if (pOptions)
            Vorlex_Release(pOptions);
        if (pMapping)
            Vorlex_Release(pMapping);
        pProfile = (TVorlexPdf2ImageProfiles_Profile*)pViewing;
    }
    /* A partly configured profile is dropped, so the caller gets either one with the asked
       resolution or NULL. */
    if (!bOk && pProfile) {
        Vorlex_Release(pProfile);
        pProfile = NULL;
    }
    return pProfile;
}

/* The checks run from cheap to costly: command line, then input, then page range, then profile and
   converter. An output file is created only after they have passed. Once the input is open, errors
   are carried in iStatus to the common end, where everything is released. */
int Cmd_Render(int argc, char** argv)
{
    const char *szIn, *szOut, *szPassword;
    TRenderOptions o = {NULL, NULL, NULL, NULL};
    TVorlexPdf2ImageProfiles_Profile* pProfile = NULL;
    TVorlexPdf2Image_Converter* pConverter = NULL;
    TInput input;
    /* Without options page 1 is rendered at 150 dpi. */
    double dDpi = 150.0;
    int iFormat, iFirst = 1, iLast = 1, bEach = 0, nPages, i;
    int iStatus = ParseInOut(argc, argv, "render", &szIn, &szOut, &szPassword, RenderOption, &o);
    if (iStatus == -1)
        return kExitOk;
    if (iStatus != 0)
        return iStatus;
    /* The format is the one OUT's extension names; --format is for a name without one, and
     * may not contradict it (a .png file holding JPEG bytes misleads every program). */
    {
        const char* szDot = strrchr(szOut, '.');
        const char* szSlash = strrchr(szOut, '/');
        char szExtension[8];
        int iNamed = 0;
        size_t n;
        /* n is the extension's length without the terminator and must stay below 8. A longer
           extension leaves iNamed at 0, like an unknown one, which the longest known names, of
           four letters, never reach. */
        if (szDot && (!szSlash || szDot > szSlash) && (n = strlen(szDot + 1)) < sizeof(szExtension)) {
            size_t i;
            /* Running to i == n copies the terminator as well. Only A to Z are changed, whatever
               the locale: J (74) becomes j (106). */
            for (i = 0; i <= n; ++i)
                szExtension[i] = (char)((szDot[1 + i] >= 'A' && szDot[1 + i] <= 'Z') ? szDot[1 + i] + 32 : szDot[1 + i]);
            iNamed = FormatOf(szExtension);
        }
        if (o.szFormat) {
            if (!(iFormat = FormatOf(o.szFormat)))
                return UsageError("--format is png, jpeg or tiff: %s", o.szFormat);
            /* out.png with --format jpeg stops here, while out.dat with --format jpeg passes
               because dat names no known format. */
            if (iNamed && iNamed != iFormat)
                return UsageError("%s names %s, not the %s of --format: give OUT the extension of its format", szOut,
                                  FormatName(iNamed), FormatName(iFormat));
        } else if (!(iFormat = iNamed)) {
            return UsageError("give OUT the extension .png, .jpg or .tif, or use --format");
        }
    }
    if (o.szDpi && !ParseNumber(o.szDpi, "--dpi", 1.0, 10000.0, &dDpi))
        return kExitUsage;
    if (o.szPage && o.szPages)
        return UsageError("give --page or --pages, not both");
    if (o.szPage && !ParsePositive(o.szPage, "--page", &iFirst))
        return kExitUsage;
    /* From here on a usage error sets iStatus instead of returning, because the input must be
       closed. */
    if ((iStatus = OpenInput(&input, szIn, szPassword)) != 0)
        return iStatus;
    nPages = VorlexPdf_Document_GetPageCount(input.pDocument);
    /* A single page is treated as a range of one: --page 3 gives 3 to 3. */
    iLast = iFirst;
    if (o.szPages) {
        const char* szDash = strchr(o.szPages, '-');
        /* Marks that --pages was given, even for one page: --pages 2-2 writes a numbered file,
           --page 2 writes OUT itself. */
        bEach = 1;
        if (strcmp(o.szPages, "all") == 0) {
            iFirst = 1;
            iLast = nPages;
        } else if (szDash && sscanf(o.szPages, "%d-%d", &iFirst, &iLast) == 2 && iFirst >= 1 && iLast >= iFirst) {
            /* The call that writes a multi-page TIFF converts the whole document and takes no
               range, so 2-4 is refused for this format even though it is well formed. */
            if (iFormat == kTiff)
                iStatus = UsageError("a multi-page TIFF file takes --pages all");
        } else {
            iStatus = UsageError("--pages is all or FIRST-LAST: %s", o.szPages);
        }
    }
    /* Caught before CheckPages, since all on a document without pages would give the range 1 to 0. */
    if (iStatus == 0 && nPages < 1)
        iStatus = Fail(szIn);
    if (iStatus == 0) {
        char szRange[64];
        /* The user's text is cut at 40 characters to fit the buffer; CheckPages gets it as the
           wording of the request. */
        if (o.szPages)
            snprintf(szRange, sizeof(szRange), "--pages %.40s", o.szPages);
        else
            snprintf(szRange, sizeof(szRange), "page %d", iFirst);
        iStatus = CheckPages(szIn, nPages, iFirst, iLast, szRange);
    }
    if (iStatus == 0) {
        pProfile = RenderProfile(iFormat, dDpi);
        pConverter = VorlexPdf2Image_Converter_New();
        if (!pProfile || !pConverter)
            iStatus = Fail("renderer");
    }
    if (iStatus == 0) {
        /* Every page file is renamed only once all are made: a failed run leaves none of
         * its pages behind, and the files of an earlier run stay as they were. */
        int nOutputs = bEach && iFormat != kTiff ? iLast - iFirst + 1 : 1, nMade = 0;
        /* PNG pages 3-5 need 5 - 3 + 1 = 3 entries; a single page or a multi-page TIFF needs one.
           nMade counts the entries that hold a closed file still to be finished. */
        TOutput* pOutputs = (TOutput*)calloc((size_t)nOutputs, sizeof(TOutput));
        if (!pOutputs)
            iStatus = FailWith(NULL, "out of memory");
        Progress_Begin("render");
        /* Nothing is rendered here: iStatus already holds the failure, and the empty branch keeps
           the others from using the missing array. */
        if (!pOutputs) {
        } else if (bEach && iFormat == kTiff) {
            /* Page 0 asks RenderInto for the whole document in one file. */
            if ((iStatus = RenderInto(pConverter, input.pDocument, szIn, pProfile, szOut, 0, &pOutputs[0])) == 0)
                nMade = 1;
        } else if (!bEach) {
            if ((iStatus = RenderInto(pConverter, input.pDocument, szIn, pProfile, szOut, iFirst, &pOutputs[0])) == 0)
                nMade = 1;
        } else {
            /* Stops at the first page that fails. The files made so far stay under their temporary
               names until the loop after Progress_End. */
            for (i = iFirst; i <= iLast && iStatus == 0; ++i) {
                char* szPath = PagePath(szOut, i);
                /* Progress counts within the range: for 3-5, page 4 is step 2 of 3. */
                Progress_Step(i - iFirst + 1, iLast - iFirst + 1, "page");
                iStatus = szPath ? RenderInto(pConverter, input.pDocument, szIn, pProfile, szPath, i, &pOutputs[nMade])
                                 : FailWith(NULL, "out of memory");
                /* A failed page is not counted, because RenderInto has already finished its output
                   and a second finish must not follow. */
                if (iStatus == 0)
                    ++nMade;
                free(szPath);
            }
        }
        Progress_End();
        for (i = 0; i < nMade; ++i) {
            /* The flag is read anew each round. After a failed page it is 0 for every file made,
               and after a finish that fails it is 0 for the remaining ones. */
            int iFinish = FinishOutput(&pOutputs[i], iStatus == 0);
            if (iStatus == 0)
                iStatus = iFinish;
        }
        free(pOutputs);
    }
    if (pConverter)
        Vorlex_Release(pConverter);
    if (pProfile)
        Vorlex_Release(pProfile);
    CloseInput(&input);
    return iStatus;
}

/* ---- img2pdf ---- */

/* The image of the list that fails alone, or -1: the library's message of a failed list
 * names the page within its image only. Run on failure only; the last error is that of
 * the image found. */
static int FailingImage(TVorlexImage2Pdf_Converter* pConverter, TVorlexImage_Document** ppImages, int nImages,
                        TVorlexImage2PdfProfiles_Profile* pProfile)
{
    /* Converts the images one at a time into a throwaway memory stream until one fails. That costs
       up to a full conversion per image, and OUT is not touched. */
    int i;
    for (i = 0; i < nImages; ++i) {
        TVorlexSys_StreamDescriptor memory;
        TVorlexPdf_Document* pAlone;
        if (!VorlexSys_MemoryStreamDescriptor_Create(&memory))
            return -1;
        pAlone = VorlexImage2Pdf_Converter_Convert(pConverter, ppImages[i], &memory, pProfile, NULL);
        /* The document goes before the memory stream it was written to. Below, the pointer is only
           compared with NULL, not used. */
        if (pAlone)
            VorlexPdf_Document_Close(pAlone);
        VorlexSys_MemoryStreamDescriptor_Close(&memory);
        if (!pAlone)
            return i;
    }
    /* Each image converts alone, so none can be blamed and the caller falls back on the message it
       saved. */
    return -1;
}

/* Skips the data sub-blocks that follow a GIF block's header; 0 at the end of the file. */
static int SkipGifSubBlocks(FILE* pFile)
{
    /* Each sub-block is a length byte and that many bytes of data, and a length of 0 ends the
       chain. For 02 AA BB 00 the loop reads 2, skips two bytes, reads 0 and the function returns
       1. */
    int n;
    while ((n = fgetc(pFile)) > 0)
        if (fseek(pFile, n, SEEK_CUR) != 0)
            return 0;
    /* The loop also stops on EOF, which is negative; only a real 0 means that the chain was
       complete. Seeking past the end of a cut file can succeed, so the cut shows at the next
       fgetc. */
    return n == 0;
}

/* The frames of a GIF file (its image descriptors), of which the converter takes the first;
 * 0 for a file that is no GIF. Only block headers are read. */
static long CountGifFrames(const char* szPath)
{
    unsigned char header[13];
    long nFrames = 0;
    int iBlock;
    FILE* pFile = fopen(szPath, "rb");
    if (!pFile)
        return 0;
    /* GIF8 covers both versions of the format. Bit 0x80 of byte 10 announces a global colour table
       of three bytes per colour, which must be skipped to reach the first block: low bits of 7
       give 3 << 8 = 768 bytes. */
    if (fread(header, 1, sizeof(header), pFile) != sizeof(header) || memcmp(header, "GIF8", 4) != 0 ||
        ((header[10] & 0x80) && fseek(pFile, 3L << ((header[10] & 7) + 1), SEEK_CUR) != 0)) {
        fclose(pFile);
        return 0;
    }
    /* 0x2C starts an image and 0x21 an extension. Another byte, the trailer included, or the end
       of the file ends the count, and the frames found so far are returned. */
    while ((iBlock = fgetc(pFile)) == 0x2C || iBlock == 0x21) {
        if (iBlock == 0x21) {
            /* The byte after 0x21 is the extension's label; what follows it is a chain of
               sub-blocks. */
            if (fgetc(pFile) == EOF || !SkipGifSubBlocks(pFile))
                break;
            continue;
        }
        /* Image descriptor: position, size, flags; then its colour table, the LZW code size and
         * the data. A frame counts once its descriptor is whole. */
        if (fread(header, 1, 9, pFile) != 9)
            break;
        ++nFrames;
        /* The buffer now holds the descriptor, whose flags are byte 8. Flags of 0x81 mean a local
           table of 3 << 2 = 12 bytes. The single fgetc passes the LZW code size. */
        if (((header[8] & 0x80) && fseek(pFile, 3L << ((header[8] & 7) + 1), SEEK_CUR) != 0) ||
            fgetc(pFile) == EOF || !SkipGifSubBlocks(pFile))
            break;
    }
    fclose(pFile);
    return nFrames;
}

/* A GIF gives its first frame only: the user hears of the others. */
static void SayFramesLeftOut(const char* const* pszImages, int nImages)
{
    int i;
    for (i = 0; i < nImages; ++i) {
        /* A file that cannot be opened or is no GIF counts 0 and so gives no warning. */
        long const nFrames = CountGifFrames(pszImages[i]);
        /* The ending carries the verb too: two frames give "1 frame is left out", five give "4
           frames are left out". */
        if (nFrames > 1)
            Say("warning: %s: only the first of its %ld frames is converted; %ld frame%s left out", pszImages[i],
                nFrames, nFrames - 1, nFrames == 2 ? " is" : "s are");
    }
}


/* Parses its own arguments because OUT comes first and the number of images is open. After
   parsing, each stage runs only while iStatus is 0, and everything leaves through one cleanup that
   copes with stages never reached. */
int Cmd_Img2Pdf(int argc, char** argv)
{
    TArgs args;
    const char* szOperand;
    const char* szOut = NULL;
    const char* szLevel = NULL;
    /* There cannot be more operands than arguments, so argc entries suffice. At least one is asked
       for, because calloc of nothing may return NULL and would look like a lack of memory. */
    const char** pszImages = (const char**)calloc((size_t)(argc > 0 ? argc : 1), sizeof(char*));
    TVorlexSys_StreamDescriptor* pStreams = NULL;
    TVorlexImage_Document** ppImages = NULL;
    TVorlexImage_DocumentList* pList = NULL;
    TVorlexImage2PdfProfiles_Profile* pProfile = NULL;
    TVorlexImage2Pdf_Converter* pConverter = NULL;
    TVorlexPdf_Document* pResult = NULL;
    /* Stays 0 without --pdfa, and that later selects the Default profile instead of Archive. */
    TVorlexPdf_Conformance iLevel = 0;
    TOutput out;
    int nImages = 0, nOpen = 0, bOut = 0, k, i, iStatus = 0, iFinish;

    if (!pszImages)
        return kExitLibrary;
    Args_Init(&args, argc, argv);
    while (iStatus == 0 && !args.bError && (k = Args_Next(&args, &szOperand)) != 0) {
        if (k == 2) {
            /* The first operand is OUT; the later ones keep their order, in which they are added
               to the list. */
            if (!szOut)
                szOut = szOperand;
            else
                pszImages[nImages++] = szOperand;
        } else if (Args_IsHelp(&args)) {
            /* Returning directly is possible here because the name array is the only thing
               allocated so far. */
            free(pszImages);
            return PrintCommandHelp("img2pdf");
        } else if (!Args_Value(&args, "--pdfa", &szLevel)) {
            iStatus = UsageError("unknown option %s", args.szArg);
        }
    }
    if (iStatus == 0 && args.bError)
        iStatus = kExitUsage;
    if (iStatus == 0 && (!szOut || nImages == 0))
        iStatus = UsageError("OUT and IMAGE are needed");
    if (iStatus == 0 && szLevel && ((iLevel = ParseConformance(szLevel)) & 0xFF) == 0)
        iStatus = UsageError("not a PDF/A level: %s", szLevel);
    if (iStatus == 0) {
        /* At least one image is certain here. The zeroed arrays let the cleanup see which
           documents were never opened. */
        pStreams = (TVorlexSys_StreamDescriptor*)calloc((size_t)nImages, sizeof(*pStreams));
        ppImages = (TVorlexImage_Document**)calloc((size_t)nImages, sizeof(*ppImages));
        pList = VorlexImage_DocumentList_New();
        if (!pStreams || !ppImages || !pList)
            iStatus = Fail("image list");
    }
    /* Every image stays open until the conversion is done. */
    for (i = 0; i < nImages && iStatus == 0; ++i) {
        if (!VorlexSys_PathStreamDescriptor_CreateA(&pStreams[i], pszImages[i], 1)) {
            iStatus = FailOpen(pszImages[i]);
            break;
        }
        /* Counts streams, not documents: if the third image has a stream but cannot be opened as
           an image, nOpen is 3 and the cleanup closes three streams and two documents. */
        ++nOpen;
        ppImages[i] = VorlexImage_Document_Open(&pStreams[i]);
        if (!ppImages[i])
            iStatus = Fail(pszImages[i]);
        else if (!VorlexImage_DocumentList_Add(pList, ppImages[i]))
            iStatus = Fail("image list");
    }
    if (iStatus == 0) {
        if (iLevel) {
            TVorlexImage2PdfProfiles_Archive* pArchive = VorlexImage2PdfProfiles_Archive_New();
            /* Stored before the level is set, so that the cleanup releases the profile when
               SetConformance refuses. */
            pProfile = (TVorlexImage2PdfProfiles_Profile*)pArchive;
            if (!pArchive || !VorlexImage2PdfProfiles_Archive_SetConformance(pArchive, iLevel))
                iStatus = Fail(szLevel);
        } else {
            pProfile = (TVorlexImage2PdfProfiles_Profile*)VorlexImage2PdfProfiles_Default_New();
            if (!pProfile)
                iStatus = Fail("profile");
        }
    }
    /* The output comes last, so an unreadable image or a refused level does not create one. bOut
       records that out is initialised and must be finished. */
    if (iStatus == 0 && (iStatus = CreateOutput(&out, szOut)) == 0)
        bOut = 1;
    if (iStatus == 0) {
        pConverter = VorlexImage2Pdf_Converter_New();
        Progress_Begin("img2pdf");
        if (!pConverter)
            iStatus = Fail("converter");
        else if ((pResult = VorlexImage2Pdf_Converter_ConvertMultiple(pConverter, pList, &out.stream, pProfile,
                                                                      NULL)) == NULL) {
            /* The blame is narrowed in steps: a write failure names OUT, a single image can only
               be itself, and only a longer list needs the search by FailingImage. */
            if (IsOutputFailure()) {
                iStatus = Fail(szOut);
            } else if (nImages == 1) {
                iStatus = Fail(pszImages[0]);
            } else {
                char szMessage[2048];
                /* The code and message are saved before FailingImage runs, because its trial
                   conversions replace the last error. */
                TVorlex_ErrorCode iCode = Vorlex_GetLastError();
                int iImage;
                szMessage[0] = '\0';
                Vorlex_GetLastErrorMessageA(szMessage, sizeof(szMessage));
                if ((iImage = FailingImage(pConverter, ppImages, nImages, pProfile)) >= 0) {
                    /* The last error is now the one from this image's own conversion, so it fits
                       the name given here. */
                    iStatus = Fail(pszImages[iImage]);
                } else {
                    Say("%s (error %d)", szMessage[0] ? szMessage : "the conversion failed", (int)iCode);
                    /* A conversion that failed must not end as success, so a code that maps to
                       kExitOk becomes kExitLibrary. */
                    iStatus = StatusOf(iCode) == kExitOk ? kExitLibrary : StatusOf(iCode);
                }
            }
        }
        Progress_End();
        if (pResult) {
            /* The warnings wait for a successful conversion; after a failure they would only hide
               the error. */
            SayFramesLeftOut(pszImages, nImages);
            printf("%d pages\n", VorlexPdf_Document_GetPageCount(pResult));
            VorlexPdf_Document_Close(pResult);
        }
    }
    /* Without bOut the out structure was never filled in, so it must not be passed on. */
    if (bOut) {
        iFinish = FinishOutput(&out, iStatus == 0);
        if (iStatus == 0)
            iStatus = iFinish;
    }
    if (pConverter)
        Vorlex_Release(pConverter);
    if (pProfile)
        Vorlex_Release(pProfile);
    if (pList)
        Vorlex_Release(pList);
    /* Documents and streams go only after the converter and the list that used them, and each
       document before the stream it reads. */
    for (i = 0; i < nOpen; ++i) {
        if (ppImages[i])
            VorlexImage_Document_Close(ppImages[i]);
        VorlexSys_PathStreamDescriptor_Close(&pStreams[i]);
    }
    /* The first two arrays are still NULL after a usage error, which free accepts. */
    free(ppImages);
    free(pStreams);
    free(pszImages);
    return iStatus;
}

/* ---- obfuscate ---- */

typedef struct TObfuscateOptions {
    /* All are 0 by default: the text is processed, while links, files and appearances stay unless
       their option is given. */
    int bKeepText, bLinks, bFiles, bAppearances;
} TObfuscateOptions;

static int ObfuscateOption(TArgs* pArgs, void* pContext)
{
    TObfuscateOptions* p = (TObfuscateOptions*)pContext;
    if (Args_Flag(pArgs, "--keep-text"))
        p->bKeepText = 1;
    else if (Args_Flag(pArgs, "--remove-links"))
        p->bLinks = 1;
    else if (Args_Flag(pArgs, "--remove-embedded-files"))
        p->bFiles = 1;
    else if (Args_Flag(pArgs, "--remove-signature-appearances"))
        p->bAppearances = 1;
    else
        return 0;
    /* These options take no value, so the hook answers only 1 or 0 and never kExitUsage. */
    return 1;
}

int Cmd_Obfuscate(int argc, char** argv)
{
    const char *szIn, *szOut, *szPassword;
    TObfuscateOptions o = {0, 0, 0, 0};
    TVorlexObfuscationProfiles_EBill* pProfile = NULL;
    TVorlexObfuscation_Processor* pProcessor = NULL;
    TVorlexPdf_Document* pResult = NULL;
    TInput input;
    TOutput out;
    int iFinish;
    int iStatus = ParseInOut(argc, argv, "obfuscate", &szIn, &szOut, &szPassword, ObfuscateOption, &o);
    if (iStatus == -1)
        return kExitOk;
    if (iStatus != 0)
        return iStatus;
    if ((iStatus = OpenInput(&input, szIn, szPassword)) != 0)
        return iStatus;
    /* The last early return. Beyond this point both input and output are open, and each path must
       reach FinishOutput and CloseInput at the end. */
    if ((iStatus = CreateOutput(&out, szOut)) != 0) {
        CloseInput(&input);
        return iStatus;
    }
    pProfile = VorlexObfuscationProfiles_EBill_New();
    pProcessor = VorlexObfuscation_Processor_New();
    /* The text switch is the inverse of --keep-text: with no options the four setters get 1, 0, 0,
       0. The chain stops before the setters if either object is missing. */
    if (!pProfile || !pProcessor || !VorlexObfuscationProfiles_EBill_SetObfuscateText(pProfile, !o.bKeepText) ||
        !VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(pProfile, o.bLinks) ||
        !VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(pProfile, o.bFiles) ||
        !VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(pProfile, o.bAppearances)) {
        iStatus = Fail("profile");
    } else {
        Progress_Begin("obfuscate");
        pResult = VorlexObfuscation_Processor_ProcessDocument(pProcessor, input.pDocument, &out.stream,
                                                              (TVorlexObfuscationProfiles_Profile*)pProfile, NULL);
        Progress_End();
        /* A PDF that is not PDF/A opens normally and is turned down only by the processor, so this
           cause gets its own message with the way out. */
        if (!pResult && Vorlex_GetLastError() == eVorlex_Error_Conformance)
            iStatus = FailWith(szIn, "not a PDF/A file; obfuscate takes PDF/A input (pdfa-convert makes one)");
        else if (!pResult)
            iStatus = FailJob(szIn, szOut);
        else
            VorlexPdf_Document_Close(pResult);
    }
    if (pProcessor)
        Vorlex_Release(pProcessor);
    if (pProfile)
        Vorlex_Release(pProfile);
    iFinish = FinishOutput(&out, iStatus == 0);
    CloseInput(&input);
    /* An earlier failure takes precedence; the status of finishing OUT counts only when the rest
       went well. */
    return iStatus ? iStatus : iFinish;
}
