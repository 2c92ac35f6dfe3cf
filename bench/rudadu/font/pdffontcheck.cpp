// The whole-process font read that farm-bench and /usr/bin/time -v measure against
// `mutool info -F` (pdffont_bench does the same in a child of the benchmark):
//   pdffontcheck fonts FILE      every font of every page, widths and ToUnicode lookups
//   pdffontcheck programs FILE   the same, and the glyph counts of the font programs
// prints the number of fonts; with PDFFONTCHECK_HEAP set, the bytes in use after each page
// on standard error. Bad arguments exit 2, a file that does not open 1.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfencoding.h>

#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"
#include "pdffont_bench_util.h"

#include <malloc.h>
#include <cstdlib>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "fonts") != 0 && std::strcmp(argv[1], "programs") != 0)) {
        std::fprintf(stderr, "usage: pdffontcheck fonts|programs FILE\n");
        return 2;
    }
    bool const bPrograms = argv[1][0] == 'p';
    pdfbench::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(argv[2], RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false)) {
        std::fprintf(stderr, "%s: cannot open\n", argv[2]);
        return 1;
    }
    long long nFonts = 0;
    double dSum = 0;
    for (int nPage = 1, nCount = document.GetPageCount(); nPage <= nCount; ++nPage) {
        nFonts += pdfbench::ReadPageFonts(document, nPage, bPrograms, dSum);
        if (std::getenv("PDFFONTCHECK_HEAP"))
            std::fprintf(stderr, "page %d heap %zu\n", nPage, mallinfo2().uordblks);
    }
    document.Close();
    std::printf("%lld fonts (%g)\n", nFonts, dSum);
    return 0;
}
