// The whole-process check that farm-bench times against `mutool info -I -S`: opens a file,
// walks every page and every resource of its resource extractor, reads every getter of
// every resource and prints the counts (resources by kind, distinct wrappers handed out,
// wrappers cached). With -n it only walks, reading no getter. Bad arguments exit 2, a file
// that does not open 1.
#include "pdfdoc_resources_util.h"
#include "pdfbench_util.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    bool const bWalkOnly = argc == 3 && std::strcmp(argv[1], "-n") == 0;
    if (argc != 2 && !bWalkOnly) {
        std::fprintf(stderr, "usage: %s [-n] <file.pdf>\n", argv[0]);
        return 2;
    }
    pdfbench::CQuietHandler handler;
    pdfdocbench::SResourceCounts counts;
    if (!pdfdocbench::WalkResources(&handler, argv[argc - 1], !bWalkOnly, counts)) {
        std::fprintf(stderr, "cannot open %s\n", argv[argc - 1]);
        return 1;
    }
    std::printf("%lld pages, %lld colour spaces, %lld shadings, %lld images, %lld image masks, %lld other; "
                "%lld distinct wrappers handed out, %lld cached, %lld distinct colour spaces\n",
                counts.nPages, counts.nColorSpaces, counts.nShadings, counts.nImages, counts.nImageMasks,
                counts.nOther, counts.nDistinct, counts.nCached, counts.nDistinctColorSpaces);
    return 0;
}
