// The whole-process colour conversion that farm-bench and callgrind measure against
// `mutool draw -c rgb` (pdfcolor_bench does the rows alone, in the benchmark):
//   pdfcolorcheck FILE [ROWS]
// converts the rows of the image of a file made by pdfcolor_bench (object 5, its colour
// space object 6, four components) to BGRA, all of them or the first ROWS, and prints a
// sum of the converted bytes. Bad arguments exit 2, a file that does not convert 1.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccms.h>

#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pdfcolorcheck FILE [ROWS]\n");
        return 2;
    }
    pdfbench::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(argv[1], RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false)) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    PDF::CObjectPtr const pImage = document.GetFile()->GetObject(5, 0);
    PDF::CColorSpace* const pSpace = PDF::CColorSpace::Create(&document, document.GetFile()->GetObject(6, 0));
    int const nWidth = static_cast<int>(pImage->GetEntry("Width")->Tell());
    int nRows = static_cast<int>(pImage->GetEntry("Height")->Tell());
    if (argc == 3 && std::atoi(argv[2]) > 0 && std::atoi(argv[2]) < nRows)
        nRows = std::atoi(argv[2]);
    PDF::CByteStreamPtr const pData = pImage->GetDecodedStream();
    if (!pSpace || pSpace->GetComponentsPerPixel() != 4 || nWidth < 1 || nRows < 1 || !pData) {
        std::fprintf(stderr, "%s: no four-component image\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> row(4 * static_cast<size_t>(nWidth));
    std::vector<unsigned char> bgra(row.size());
    unsigned long long nSum = 0;
    for (int y = 0; y < nRows; ++y) {
        if (pData->Read(row.data(), row.size()) != row.size() ||
            !pSpace->ColorToRGB(row.data(), bgra.data(), nWidth, DOC::CCMS::eFmtBGRA8)) {
            std::fprintf(stderr, "%s: row %d does not convert\n", argv[1], y);
            return 1;
        }
        for (unsigned char b : bgra)
            nSum += b;
    }
    std::printf("%llu\n", nSum);
    return 0;
}
