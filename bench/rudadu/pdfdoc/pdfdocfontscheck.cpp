// The whole-process check that farm-bench times against `pdftotext -raw` and
// `mutool clean -s`:
//   pdfdocfontscheck text FILE      decodes all text through the font wrappers and prints
//                                   the counts (pages, fragments, codes, units, wrappers)
//   pdfdocfontscheck print FILE     the same, and the text of every fragment
//   pdfdocfontscheck copy IN OUT    copies IN with its text through DOC::CDriver to OUT
// Bad arguments exit 2, a file that does not open or write 1.
#include "pdfdoc_fonts_util.h"
#include "pdfbench_util.h"

#include <cstring>

int main(int argc, char** argv)
{
    pdfbench::CQuietHandler handler;
    if (argc == 3 && (std::strcmp(argv[1], "text") == 0 || std::strcmp(argv[1], "print") == 0)) {
        bool const bPrint = argv[1][0] == 'p';
        pdfdocbench::STextCounts counts;
        std::string text;
        if (!pdfdocbench::DecodeAllText(&handler, argv[2], counts, bPrint ? &text : nullptr)) {
            std::fprintf(stderr, "cannot open %s\n", argv[2]);
            return 1;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::printf("%lld pages, %lld fragments, %lld codes, %lld units, %lld font wrappers\n", counts.nPages,
                    counts.nFragments, counts.nCodes, counts.nUnits, counts.nWrappers);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
        long long const nPages = pdfdocbench::CopyWithText(&handler, argv[2], argv[3]);
        if (nPages < 0) {
            std::fprintf(stderr, "cannot copy %s to %s\n", argv[2], argv[3]);
            return 1;
        }
        std::printf("%lld pages\n", nPages);
        return 0;
    }
    std::fprintf(stderr, "usage: %s text|print FILE | copy IN OUT\n", argv[0]);
    return 2;
}
