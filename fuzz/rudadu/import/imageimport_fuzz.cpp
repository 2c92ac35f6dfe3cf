// The image importer's stream entry point over image files of arbitrary bytes, with the
// settings taken from the input: four setting bytes, then the file.
//
//   byte 0: bits 0-2 the compliance (none, PDF/A-1b, -1a, -2b, -2u, -2a, -3a, PDF 1.7),
//           bit 3 decompress, bit 4 expand to bytes, bit 5 fit page to image, bit 6 scale
//           image to page, bit 7 centre image;
//   byte 1: bitonal compression (low nibble - 2) and indexed compression (high nibble - 2);
//   byte 2: continuous compression (low nibble - 2), bit 4 orient page to image, bit 5
//           strict decoding, bits 6-7 the page size (A4, 1 x 1, 20000 x 20000, 0 x 0);
//   byte 3: bits 0-2 the default resolution (96, 0, -1, NaN, 1e-300, 1e300, 7200, 1),
//           bits 3-4 the margins (0, 10, -50, 1e6), bit 5 a crop box, bits 6-7 the page
//           range (all, 2 to 3, 5 to 0, -1 to 1).
// The document is closed (and written into memory) at the end.
#include <rudadu/import/pdfimageimport.h>

#include "pdffuzz_quiet.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Decoded pages above this are refused by the codecs: the fuzzer looks for faults, not
// for how long a large image takes.
constexpr uint64_t kImageBudget = uint64_t{32} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 5 || size > (1u << 20))
        return 0;
    static TPDFCompliance const kCompliance[8] = {0, 0x1401, 0x1402, 0x1701, 0x1702, 0x1703, 0x1713, 0x0700};
    static double const kResolution[8] = {96, 0, -1, std::numeric_limits<double>::quiet_NaN(), 1e-300, 1e300, 7200, 1};
    static double const kMargin[4] = {0, 10, -50, 1e6};
    static double const kPage[4][2] = {{595, 842}, {1, 1}, {20000, 20000}, {0, 0}};
    static int const kRange[4][2] = {{0, 0}, {2, 3}, {5, 0}, {-1, 1}};
    PDF::CCodec::SetImageMemoryBudget(kImageBudget);
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CImageImport import(&handler);
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        if (!import.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                           false))
            return 0;
        if (TPDFCompliance const compliance = kCompliance[data[0] & 7])
            import.SetCompliance(compliance);
        import.m_bDecompress = (data[0] & 8) != 0;
        import.m_bExpandToBytes = (data[0] & 16) != 0;
        import.m_bFitPageToImage = (data[0] & 32) != 0;
        import.m_bScaleImageToPage = (data[0] & 64) != 0;
        import.m_bCenterImage = (data[0] & 128) != 0;
        import.SetBitonalCompression(static_cast<TPDFCompression>((data[1] & 15) - 2));
        import.SetIndexedCompression(static_cast<TPDFCompression>((data[1] >> 4) - 2));
        import.SetContinousCompression(static_cast<TPDFCompression>((data[2] & 15) - 2));
        import.m_bOrientPageToImage = (data[2] & 16) != 0;
        import.m_bStrictDecoding = (data[2] & 32) != 0;
        import.m_dPageWidth = kPage[data[2] >> 6][0];
        import.m_dPageHeight = kPage[data[2] >> 6][1];
        import.m_dDefaultResolution = kResolution[data[3] & 7];
        double const dMargin = kMargin[(data[3] >> 3) & 3];
        import.m_dLeftMargin = import.m_dBottomMargin = dMargin;
        import.m_dRightMargin = import.m_dTopMargin = dMargin / 2;
        if (data[3] & 32) {
            import.m_aCropBox[2] = 100;
            import.m_aCropBox[3] = 50;
        }
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(data + 4, static_cast<unsigned long>(size - 4)));
        int const* const range = kRange[data[3] >> 6];
        (void)import.CreatePageFromImage(pInput.get(), range[0], range[1]);
        double w = 0;
        double h = 0;
        import.GetPageSize(&w, &h);
        (void)import.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
