// The whole-process check that farm-bench times against `mutool trace`: interprets every
// page of a file with a counting consumer and prints the callback count. Bad arguments
// exit 2, a file that does not open or content that aborts 1.
#include "pdfdoc_interpreter_util.h"

#include <duzuru/core/ruverror.h>

#include <cstdio>

namespace {

class CQuiet : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.pdf>\n", argv[0]);
        return 2;
    }
    CQuiet handler;
    long long const nCalls = pdfdocbench::InterpretFile(&handler, argv[1]);
    if (nCalls < 0) {
        std::fprintf(stderr, "cannot interpret %s\n", argv[1]);
        return 1;
    }
    std::printf("%lld callbacks\n", nCalls);
    return 0;
}
