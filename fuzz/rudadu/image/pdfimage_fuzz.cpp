// The PDF image object over arbitrary input. The first byte selects the work; the rest is
// either a PDF file, whose first image XObjects are read (properties, sizes, samples,
// colour space, opacity split out of JPEG 2000 data), converted and written through an
// image codec, or an image file read into a new document's image object and written back
// through a codec. Sizes are held small so that one input stays quick; whatever the
// input, everything ends.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Puts one image object through its queries, one change and one codec, all picked by bits of a
// single selector byte. The entry point makes the object in one of two ways and hands it to
// Exercise, which asks its questions first and drains samples only once Small has accepted the
// size. Drain pulls data through a fixed buffer up to a cap, so the length a stream claims doesn't
// matter. The limit here, 262144, serves both as a pixel count and as a byte count.
constexpr int64_t kMaxImage = 1 << 18;

char const* const kNames[] = {"a.png", "a.bmp", "a.jpg", "a.tif", "a.pbm", "a.gif", "a.eps", "a.jb2"};

void Drain(PDF::TByteStream* pStream)
{
    if (!RUV::IsValidObject(pStream))
        return;
    pStream->Reset();
    unsigned char buffer[4096];
    int64_t nTotal = 0;
    // The cap is tested between reads, so a stream without end still stops after 524288 bytes plus
    // less than one buffer.
    while (nTotal < 2 * kMaxImage) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        // An oversized count, such as an error returned as all ones, has to end the loop before it
        // is added to nTotal.
        if (n == 0 || n > sizeof buffer)
            break;
        nTotal += static_cast<int64_t>(n);
    }
}

bool Small(PDF::CImage& image)
{
    int64_t const w = image.GetWidth();
    int64_t const h = image.GetHeight();
    // Both sides are bounded before they are multiplied: 4096 x 4096 passes the side tests, but
    // its 16777216 pixels fail the area test. The byte size is tested as well because deep samples
    // or several components take more than one byte a pixel.
    return w > 0 && h > 0 && w <= 4096 && h <= 4096 && image.GetImageSize() <= kMaxImage &&
           w * h <= kMaxImage;
}

void Exercise(PDF::CImage image, unsigned nSelector)
{
    image.IsImage();
    image.IsImageMask();
    image.GetInterpolate();
    image.GetFilterName();
    image.GetCompressionType();
    image.GetBlackIsOne();
    double matte[PDF::CImage::c_nMaxMatte];
    int32_t nMatte = 0;
    image.GetMatte(matte, nMatte);
    image.IsBitonal();
    image.IsColor();
    image.IsMonochrome();
    image.GetRowSize();
    double dX = 0, dY = 0;
    image.ComputeDPI(PDF::CTransformMatrix(72, 0, 0, 72, 0, 0), dX, dY, true);
    if (!Small(image))
        return;
    Drain(image.GetSamples());
    PDF::CByteStreamPtr pColor, pAlpha;
    if (image.GetSMaskInData(pColor, pAlpha)) {
        Drain(pColor.get());
        Drain(pAlpha.get());
    }
    // Bit 0 is already spent on the kind of input, so it is shifted out. Selector 42 gives 21 % 14
    // = 7, which is Antialias with factor 1 + 1 % 4 = 2, and later name 42 >> 3 = 5, a.gif.
    switch ((nSelector >> 1) % 14) {
    case 0: image.ConvertToGray(); break;
    case 1: image.ConvertToRGB(); break;
    case 2: image.ConvertToCMYK(); break;
    case 3: image.ConvertToBaseColorSpace(); break;
    case 4: image.ConvertToRGBIndexed(); break;
    case 5: image.ConvertToBitonal(static_cast<TPDFDithering>((nSelector >> 5) % 7)); break;
    case 6: image.Resample(0.5, 0.75, static_cast<TPDFDithering>((nSelector >> 5) % 7)); break;
    case 7: image.Antialias(1 + static_cast<int32_t>((nSelector >> 5) % 4)); break;
    case 8: image.Clip(1, image.GetHeight() - 1, 1, image.GetWidth() - 1); break;
    case 9: {
        PDF::CColor a, b;
        image.ComputeColorComplexity(&a, &b);
        break;
    }
    case 10: {
        PDF::CImage::TColorComplexity e;
        image.ReduceColorComplexity(e);
        break;
    }
    case 11: image.Invert(); break;
    case 12: {
        std::vector<unsigned char> samples(static_cast<size_t>(image.GetImageSize()), 0x55);
        image.Redact(image.GetHeight() / 2, 0, 0, image.GetWidth() / 2, samples);
        break;
    }
    default: image.ConvertToGrayIndexed(); break;
    }
    // The change may have made the image larger: 100000 bytes of 8-bit gray need 400000 as CMYK.
    // The limit is therefore applied again before the result is decoded and written.
    if (!Small(image))
        return;
    Drain(image.GetSamples());
    PDF::CByteStreamPtr const pOut(new RUV::CMemoryStream());
    image.Write(pOut.get(), kNames[(nSelector >> 3) % 8], eCompressionDefault);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 19))
        return 0;
    unsigned const nSelector = data[0];
    ++data;
    --size;
    pdffuzz::CQuietHandler handler;
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (nSelector & 1) {
        // An image file into a new document.
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pOut(new RUV::CMemoryStream());
        if (!document.Create(pOut, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                             false))
            return 0;
        PDF::CImage image(document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone));
        if (image.Read(pInput.get()))
            Exercise(image, nSelector);
        document.Close();
        return 0;
    }
    PDF::CDocument document(&handler);
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;
    int nImages = 0;
    // Object numbers 1 to 63 are probed directly instead of by way of the pages, so an image that
    // no page uses is reached too. Objects that are not images don't count towards the four.
    for (int n = 1; n < 64 && nImages < 4; ++n) {
        PDF::CImage image(document.GetFile()->GetObject(n, 0));
        if (!image.IsImage())
            continue;
        ++nImages;
        Exercise(image, nSelector);
    }
    document.Close();
    return 0;
}
