// The whole-process check that farm-bench times against `pdfinfo -f N -l N -box` and
// `mutool pages`: opens a file, prints its page count and the media and crop boxes of
// page N, or of every page without N, in pdfinfo's layout. Bad arguments exit 2, a file
// that does not open 1.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstdio>
#include <cstdlib>

namespace {

class CQuiet : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

void PrintBoxes(PDF::CDocument& document, int nPage)
{
    PDF::CPage const page = document.GetPage(nPage);
    if (!RUV::IsObjectAddress(page.get())) {
        std::printf("Page %d missing\n", nPage);
        return;
    }
    PDF::CRect media;
    PDF::CRect crop;
    page.GetMediaBox(media);
    page.GetCropBox(crop);
    std::printf("Page %8d MediaBox: %8.2f %8.2f %8.2f %8.2f\n", nPage, media.left, media.bottom, media.right, media.top);
    std::printf("Page %8d CropBox:  %8.2f %8.2f %8.2f %8.2f\n", nPage, crop.left, crop.bottom, crop.right, crop.top);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <file.pdf> [page]\n", argv[0]);
        return 2;
    }
    CQuiet handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(argv[1], RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    int const nCount = document.GetPageCount();
    std::printf("Pages: %d\n", nCount);
    if (argc == 3) {
        PrintBoxes(document, std::atoi(argv[2]));
    } else {
        for (int n = 1; n <= nCount; ++n)
            PrintBoxes(document, n);
    }
    document.Close();
    return 0;
}
