// The whole-process check that farm-bench times against `mutool clean -s`: copies IN to
// OUT and stores every page of OUT unchanged through the editor (ungrouping mode 0, or the
// one given), then prints the counts. Bad arguments exit 2, a file that does not open or
// write 1.
#include "pdfedit_bench_util.h"
#include "pdfbench_util.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s IN OUT [ungrouping 0|1|2]\n", argv[0]);
        return 2;
    }
    auto const iMode =
        static_cast<PDF::Edit::CContentExtractor::TUngrouping>(argc == 4 ? std::atoi(argv[3]) : 0);
    pdfbench::CQuietHandler handler;
    long long nElements = 0;
    long long const nPages = pdfeditbench::StoreEveryPage(&handler, argv[1], argv[2], iMode, &nElements);
    if (nPages < 0) {
        std::fprintf(stderr, "cannot store %s as %s\n", argv[1], argv[2]);
        return 1;
    }
    std::printf("%lld pages, %lld elements\n", nPages, nElements);
    return 0;
}
