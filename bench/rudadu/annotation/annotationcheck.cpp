// The whole-process check that farm-bench times against the mutool script and qpdf:
//   annotationcheck read <file.pdf>        wraps and reads every annotation and prints the
//                                          sums bench/rudadu/annotation/annotation_bench_peer.js prints;
//   annotationcheck store <in.pdf> <out>   copies every page into a new document, storing
//                                          its annotations there, and prints their count.
// Bad arguments exit 2, a file that does not open or a failed step 1.
#include "annotation_bench_util.h"
#include "pdfbench_util.h"

#include <duzuru/core/ruverror.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    pdfbench::CQuietHandler handler;
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        annotbench::SSums sums;
        if (!annotbench::ReadFile(&handler, argv[2], sums)) {
            std::fprintf(stderr, "cannot open %s\n", argv[2]);
            return 1;
        }
        std::printf("%s\n", sums.Line().c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "store") == 0) {
        long long const nStored = annotbench::StoreFile(&handler, argv[2], argv[3]);
        if (nStored < 0) {
            std::fprintf(stderr, "cannot copy %s to %s\n", argv[2], argv[3]);
            return 1;
        }
        std::printf("%lld annotations stored\n", nStored);
        return 0;
    }
    std::fprintf(stderr, "usage: %s read <file.pdf> | store <in.pdf> <out.pdf>\n", argv[0]);
    return 2;
}
