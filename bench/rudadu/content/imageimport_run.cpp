// The image importer as one whole process, timed against img2pdf and tiff2pdf: every
// page of every image file given becomes a page of one PDF written to the output file
// (pass-through where the data allows, as the converter does). Prints the page count and
// the peak memory after the first tenth of the files and at the end, so that memory that
// grows with the pages shows.
//
// Usage: imageimport_run OUT.pdf IMAGE...
#include <rudadu/import/pdfimageimport.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: imageimport_run OUT.pdf IMAGE...\n");
        return 2;
    }
    CQuietHandler handler;
    PDF::CImageImport import(&handler);
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(argv[1], RUV::CFileStream::eWrite));
    if (!import.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false))
        return 1;
    int const nFiles = argc - 2;
    long nEarly = 0;
    bool bOk = true;
    for (int i = 0; i < nFiles; ++i) {
        PDF::CByteStreamPtr const pInput(new RUV::CFileStream(argv[2 + i], RUV::CFileStream::eRead));
        bOk = import.CreatePageFromImage(pInput.get(), 0, 0) && bOk;
        if (i == nFiles / 10)
            nEarly = PeakKiB();
    }
    int const nPages = import.GetPageCount();
    bOk = import.Close() && bOk;
    std::printf("pages %d peak-after-first-tenth %ld KiB peak %ld KiB\n", nPages, nEarly, PeakKiB());
    return bOk ? 0 : 1;
}
