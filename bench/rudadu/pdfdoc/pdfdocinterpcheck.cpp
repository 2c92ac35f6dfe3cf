// The whole-process check that farm-bench times against `mutool trace`: interprets every
// page of a file with a counting consumer and prints the callback count. With -n it only
// reads every page's content to its end (the baseline of memory and time without the
// interpreter) and prints the byte count. Bad arguments exit 2, a file that does not open
// or content that aborts 1.
#include "pdfdoc_interpreter_util.h"

#include <duzuru/core/ruverror.h>

#include <cstdio>
#include <cstring>

namespace {

class CQuiet : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

} // namespace

int main(int argc, char** argv)
{
    bool const bReadOnly = argc == 3 && std::strcmp(argv[1], "-n") == 0;
    if (argc != 2 && !bReadOnly) {
        std::fprintf(stderr, "usage: %s [-n] <file.pdf>\n", argv[0]);
        return 2;
    }
    CQuiet handler;
    if (bReadOnly) {
        long long const nBytes = pdfdocbench::ReadContents(&handler, argv[2]);
        if (nBytes < 0) {
            std::fprintf(stderr, "cannot open %s\n", argv[2]);
            return 1;
        }
        std::printf("%lld content bytes\n", nBytes);
        return 0;
    }
    long long const nCalls = pdfdocbench::InterpretFile(&handler, argv[1]);
    if (nCalls < 0) {
        std::fprintf(stderr, "cannot interpret %s\n", argv[1]);
        return 1;
    }
    std::printf("%lld callbacks\n", nCalls);
    return 0;
}
