/* Writes the text of a range of pages to standard output, laid out in lines as on the page
 * (monospace); the document-order format gives each page's text runs as one stream.
 *   extract_text FILE [FIRST [LAST]] */
#include "snippet.h"

#include <locale.h>

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, text;
    TVorlexPdf_Document* pDoc;
    TVorlexExtraction_TextOptions* pOptions;
    TVorlexExtraction_Extractor* pExtractor;
    int iFirst = argc > 2 ? atoi(argv[2]) : 1, iLast = argc > 3 ? atoi(argv[3]) : 0;
    char buffer[4096];
    ptrdiff_t n;

    if (argc < 2)
        return 2;
    setlocale(LC_ALL, ""); /* the text comes in the locale's encoding */
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");
    pOptions = VorlexExtraction_TextOptions_New();
    check(VorlexExtraction_TextOptions_SetExtractionFormat(pOptions, eVorlexExtraction_TextExtractionFormat_Monospace),
          "format");

    /* The extractor writes into a stream it can read and seek: here one in memory. */
    check(VorlexSys_MemoryStreamDescriptor_Create(&text), "memory stream");
    pExtractor = VorlexExtraction_Extractor_New();
    check(VorlexExtraction_Extractor_ExtractText(pExtractor, pDoc, &text, pOptions, &iFirst, argc > 3 ? &iLast : NULL),
          "extract text");
    text.pfSeek(text.pHandle, 0);
    while ((n = text.pfRead(text.pHandle, buffer, sizeof(buffer))) > 0)
        fwrite(buffer, 1, (size_t)n, stdout);

    Vorlex_Release(pExtractor);
    Vorlex_Release(pOptions);
    VorlexSys_MemoryStreamDescriptor_Close(&text);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
