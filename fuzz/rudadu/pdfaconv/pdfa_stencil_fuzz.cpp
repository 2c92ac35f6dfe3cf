// Soft masks turned into stencil masks, and the up-sampling dithering filter, over
// arbitrary bytes. The first byte chooses the path:
//  - even: the filter alone. Bytes 1 to 6: scale, width (16 bits, below 4096), height,
//    colour family and bit depth, read size; the rest are the samples. The output is read
//    whole (a read below one row gives nothing), reset and read again: both reads agree
//    and hold whole rows, no more than the height's (a height of 0 gives none).
//  - odd: a one-page document with an image whose soft mask has the width, height, bit
//    depth, Decode, entry kind (SMask stream, SMaskInData, a name), Interpolate and
//    placement resolution the bytes 1 to 8 give, and the rest as its samples, a second
//    image sharing the mask; converted to PDF/A-1b, the output opens again, and its
//    images have no SMask.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/pdfacopy/pdfupsampledither.h>

#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace PDF;

std::vector<unsigned char> ReadAll(RUV::IBasicStream<unsigned char>* pStream, std::uint64_t nPiece)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(nPiece);
    for (;;) {
        std::uint64_t const n = pStream->Read(buffer.data(), nPiece);
        if (n == 0 || n > nPiece)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

void FuzzFilter(std::uint8_t const* data, std::size_t size)
{
    if (size < 7)
        return;
    // A document only for its colour spaces.
    RUV::CAPIErrorHandler handler;
    CDocument document(&handler);
    static char const szEmpty[] = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n";
    CByteStreamPtr const pEmpty(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(szEmpty),
                                                       static_cast<unsigned long>(sizeof szEmpty - 1)));
    document.Open(pEmpty.get(), CTextString(), false);
    CUpsamplingDitheringParameters parameters;
    parameters.m_nScale = static_cast<std::int8_t>(data[1]);
    parameters.m_nWidth = (data[2] | (data[3] << 8)) & 0xFFF;
    parameters.m_nHeight = data[4];
    parameters.m_pColorSpace = document.CreateColorSpace(data[5] % 3);
    static int const aBits[4] = {8, 8, 4, 16};
    parameters.m_nBitsPerComponent = aBits[(data[5] >> 4) & 3];
    std::uint64_t const nPiece = 1 + data[6] * 37u;
    CByteStreamPtr const pSamples(new RUV::CMemoryStream(data + 7, static_cast<unsigned long>(size - 7)));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pFilter(
        new CUpsamplingDitheringFilter(pSamples.get(), parameters));
    int const n = parameters.m_nScale;
    pdffuzz::Check(n == 4 || n == 8);
    if (!pFilter->IsValid())
        return;
    pdffuzz::Check(parameters.m_nOutputWidth == parameters.m_nWidth * n);
    std::uint64_t const nRow = (std::uint64_t(parameters.m_nOutputWidth) + 7) / 8;
    // A read smaller than a row gives nothing.
    if (nPiece < nRow) {
        unsigned char small[64];
        pdffuzz::Check(pFilter->Read(small, std::min<std::uint64_t>(nPiece, sizeof small)) == 0);
    }
    std::vector<unsigned char> const first = ReadAll(pFilter.get(), std::max(nPiece, nRow));
    // Height 0 gives no bound: every source row counts.
    pdffuzz::Check(first.size() % nRow == 0);
    if (parameters.m_nHeight > 0)
        pdffuzz::Check(first.size() <= nRow * std::uint64_t(parameters.m_nOutputHeight));
    pdffuzz::Check(pFilter->Reset());
    pdffuzz::Check(ReadAll(pFilter.get(), 8192) == first);
}

std::string Hex(std::uint8_t const* data, std::size_t size)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out + ">";
}

// The output has one page whose images have no soft masks, and their stencil masks'
// data decodes.
void LookAtImages(CDocument& output)
{
    pdffuzz::Check(output.GetPageCount() == 1);
    CPage page = output.GetPage(1);
    CObjectPtr const pXObjects = page.GetResources()->GetEntry("XObject");
    for (char const* szName : {"Im", "Im2"}) {
        CObjectPtr const pImage = pXObjects->GetEntry(szName);
        if (!RUV::IsObjectAddress(pImage.get()))
            continue;
        pdffuzz::Check(!RUV::IsObjectAddress(pImage->GetEntry("SMask").get()));
        pdffuzz::Check(!RUV::IsObjectAddress(pImage->GetEntry("SMaskInData").get()));
        // A stencil mask's data decodes.
        CObjectPtr const pMask = pImage->GetEntry("Mask");
        if (RUV::IsObjectAddress(pMask.get()) && pMask->IsStream()) {
            CByteStreamPtr const pData = pMask->GetDecodedStream();
            if (pData.IsValid())
                ReadAll(pData.get(), 4096);
        }
    }
}

void FuzzConversion(std::uint8_t const* data, std::size_t size)
{
    if (size < 9)
        return;
    int const nWidth = data[1] % 17;
    int const nHeight = data[2] % 17;
    static int const aBits[6] = {1, 2, 4, 8, 16, 3};
    int const nBits = aBits[data[3] % 6];
    static char const* const aDecode[5] = {"", "/Decode [0 1]", "/Decode [1 0]", "/Decode [1]", "/Decode /X"};
    char const* const szDecode = aDecode[data[4] % 5];
    // Resolutions on both sides of every band edge, a tiny one and none (0 width).
    static double const aDPI[16] = {0.01, 50, 69.9, 70, 90, 109.9, 110, 139.9, 140, 150, 219.9, 220, 300, 559.9, 560, 1200};
    double const dXDPI = aDPI[data[5] & 15];
    double const dYDPI = aDPI[data[6] & 15];
    int const nKind = data[7] % 4;
    bool const bInterpolate = (data[7] & 0x10) != 0;
    bool const bFlat = (data[7] & 0x20) != 0;
    // The image's own size follows the mask, or not.
    int const nImageWidth = (data[8] & 1) ? nWidth : 3;
    int const nImageHeight = (data[8] & 1) ? nHeight : 3;
    std::string const samples(reinterpret_cast<char const*>(data + 9), size - 9);

    std::string smaskDict = "/Type /XObject /Subtype /Image /Width " + std::to_string(nWidth) + " /Height " +
                            std::to_string(nHeight) + " /BitsPerComponent " + std::to_string(nBits) +
                            " /ColorSpace /DeviceGray " + szDecode + (bInterpolate ? " /Interpolate true" : "");
    std::string mask;
    std::string entry;
    if (nKind == 0 || nKind == 3) {
        mask = bFlat ? pdffuzz::Stream(smaskDict, samples)
                     : pdffuzz::Stream(smaskDict + " /Filter /ASCIIHexDecode",
                                       Hex(data + 9, size - 9));
        entry = "/SMask 7 0 R";
    } else if (nKind == 1) {
        mask = "<< >>";
        entry = "/SMaskInData " + std::to_string(data[8] >> 4);
    } else {
        mask = "<< >>";
        entry = "/SMask /Foo";
    }
    std::string const image = pdffuzz::Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(nImageWidth) +
                                                  " /Height " + std::to_string(nImageHeight) +
                                                  " /BitsPerComponent 8 /ColorSpace /DeviceGray " + entry,
                                              std::string(std::size_t(nImageWidth) * nImageHeight, '\x80'));
    // Both images at the resolutions, the mask's size over the placed side (in two
    // factors, so that no operand passes the PDF/A-1 limit).
    char szContent[256];
    double const dX = std::max(nWidth, 1) * 72.0 / dXDPI / 1000.0;
    double const dY = std::max(nHeight, 1) * 72.0 / dYDPI / 1000.0;
    std::snprintf(szContent, sizeof szContent,
                  "q 1000 0 0 1000 0 0 cm %.9f 0 0 %.9f 0 0 cm /Im Do Q q 1000 0 0 1000 0 0 cm %.9f 0 0 %.9f 0.01 0.01 "
                  "cm /Im2 Do Q",
                  dX, dY, dX, dY);
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R /Im2 6 0 R >> >> "
        "/Contents 4 0 R >>",
        pdffuzz::Stream("", szContent),
        image,
        image,
        mask,
    };
    std::string const input = pdffuzz::MakeFile(objects, "%PDF-1.4\n", "");

    RUV::CAPIErrorHandler handler;
    pdfafuzz::CBareConverter converter(&handler);
    converter.SetCompliance(ePDFA1b);
    CByteStreamPtr const pOut = pdfafuzz::SaveToMemory(converter, input);
    if (RUV::IsObjectAddress(pOut.get()))
        pdfafuzz::Reopen(pOut, LookAtImages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    pdfafuzz::NothingEscapes([&] {
        if ((data[0] & 1) == 0)
            FuzzFilter(data, size);
        else
            FuzzConversion(data, size);
    });
    return 0;
}
