// The format-neutral image wrappers and compressions over image dictionaries parsed from
// arbitrary PDF bytes. The first byte selects the work; the rest is a PDF file whose first
// image XObjects are wrapped (as images or stencil masks, from the file or as inline
// images), every getter of the wrapper, its mask chain and its compression is asked, the
// stored data, the samples and JBIG2 globals are read to the end, and some inputs go on to
// the setters and to image-file extraction. Sizes are held small so that one input stays
// quick; whatever the input, everything ends.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocimagecompression.h>

#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Opens a document from the input, wraps up to four of its image XObjects and passes each wrapper
// to the recursive getter walk, which also drains streams and compressions. Metadata getters run
// for images of any size, while data is read and setters run only within the pixel limit. The
// first input byte is split by bits: bit 0 picks the inline form, bit 1 swaps image and mask, and
// the rest selects one further operation and its argument.
constexpr int64_t kMaxImage = 1 << 18;

void Drain(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsValidObject(pStream))
        return;
    // Rewinds first, because an earlier drain may have left the same stream at its end.
    pStream->Reset();
    unsigned char buffer[4096];
    int64_t nTotal = 0;
    // The total caps a stream that never ends: 2 * 262144 bytes, or 128 full reads.
    while (nTotal < 2 * kMaxImage) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        // A count larger than the buffer cannot be a number of bytes stored, so it ends the loop
        // like zero does.
        if (n == 0 || n > sizeof buffer)
            break;
        nTotal += static_cast<int64_t>(n);
    }
}

bool Small(DOC::IImageBase* p)
{
    int64_t const w = p->GetWidth();
    int64_t const h = p->GetHeight();
    // The side limits are tested before the product, which therefore stays within 4096 * 4096. A
    // 4096 by 64 image is exactly at the limit and passes; 4096 by 65 does not. The limit also
    // bounds the buffer allocated for Redact.
    return w > 0 && h > 0 && w <= 4096 && h <= 4096 && w * h <= kMaxImage;
}

void Compression(DOC::IImageCompression* p)
{
    if (!RUV::IsObjectAddress(p))
        return;
    p->IsInline();
    // The casts stand side by side rather than as else-branches, since one object may implement
    // several of these interfaces.
    if (auto* q = dynamic_cast<PDFDOC::CImageCompression*>(p)) {
        q->GetFilter(false);
        q->GetFilter(true);
    }
    if (auto* q = dynamic_cast<DOC::IJpegCompression*>(p))
        q->GetTransform();
    if (auto* q = dynamic_cast<DOC::IGenericDataCompression*>(p)) {
        q->GetType();
        q->GetPredictor();
        q->GetColors();
        q->GetBitsPerComponent();
        q->GetColumns();
        q->IsEarlyChange();
    }
    if (auto* q = dynamic_cast<DOC::ICcittFaxCompression*>(p)) {
        q->GetK();
        q->GetFlags();
        q->GetColumns();
    }
    if (auto* q = dynamic_cast<DOC::IJbig2Compression*>(p))
        Drain(q->GetGlobals());
}

void Exercise(DOC::IImageBase* p, unsigned nSelector, int nDepth)
{
    // Depths 0 to 4 are visited, so a chain of masks that leads back to itself still ends.
    if (!RUV::IsObjectAddress(p) || nDepth > 4)
        return;
    p->GetWidth();
    p->GetHeight();
    p->GetInterpolate();
    p->IsInline();
    p->GetResolution(RUV::CTransformMatrix(72, 0, 0, 72, 0, 0));
    // An all-zero matrix gives the resolution code an image without any extent.
    p->GetResolution(RUV::CTransformMatrix(0, 0, 0, 0, 0, 0));
    Compression(p->GetCompression());
    if (auto* pMask = dynamic_cast<DOC::IImageMask*>(p))
        pMask->IsInverted();
    auto* const pImage = dynamic_cast<DOC::IImage*>(p);
    if (pImage) {
        pImage->GetBitsPerComponent();
        pImage->GetColorSpace();
        DOC::CColor a, b;
        pImage->GetMatte(a);
        pImage->GetDecode(a, b);
        DOC::TRenderingIntent iIntent = DOC::eIntentPerceptual;
        pImage->GetIntent(iIntent);
        // The mask is visited before the size test below, so a small mask of an oversized image is
        // still read.
        if (DOC::CMask* pMask = pImage->GetMask())
            Exercise(pMask->m_pImage, nSelector, nDepth + 1);
    }
    if (!Small(p))
        return;
    Drain(p->GetStream());
    Drain(p->GetSamples());
    // Only the outermost image is changed; its masks and plain stencil masks stop here.
    if (nDepth > 0 || !pImage)
        return;
    // Selector 45 (binary 101101) means inline, no swap, 45 >> 2 = 11 and 11 % 6 = 5, so Redact
    // runs. A remainder of 0 changes nothing.
    switch ((nSelector >> 2) % 6) {
    case 1: {
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        p->ExtractImage(pOut.get(), static_cast<DOC::IImageBase::TImageType>((nSelector >> 5) % 9));
        break;
    }
    case 2: {
        DOC::CColor a, b;
        // The selector is one byte, so the count runs from 0 to 7 and need not fit the colour
        // space. Selector 224 gives count 7 and intent 7 % 5 = 2.
        a.m_nCount = static_cast<int32_t>(nSelector >> 5);
        pImage->SetDecode(a, b);
        pImage->SetIntent(static_cast<DOC::TRenderingIntent>((nSelector >> 5) % 5));
        pImage->GetDecode(a, b);
        break;
    }
    case 3: {
        // The 64 bytes are independent of the image's dimensions, so the reads that follow meet
        // data that may be too short or too long.
        std::vector<unsigned char> samples(64, 0x5A);
        pImage->SetSamples(samples.data(), static_cast<unsigned long>(samples.size()));
        Drain(p->GetStream());
        Drain(p->GetSamples());
        break;
    }
    case 4: {
        auto* const pOwn = dynamic_cast<PDFDOC::CImage*>(pImage);
        DOC::CColor matte;
        matte.m_nCount = static_cast<int32_t>((nSelector >> 5) % 4);
        if (pOwn) {
            pOwn->AsSMask(&matte);
            pOwn->AsSMask(nullptr);
        }
        break;
    }
    case 5: {
        RUV::CBasicArray<unsigned char> fill;
        // One byte per pixel, whatever the colour space needs.
        std::vector<unsigned char> samples(static_cast<size_t>(p->GetWidth() * p->GetHeight()), 0x33);
        for (unsigned char c : samples)
            fill.push_back(c);
        // Halving rounds down, so an image one pixel wide or high passes 0 here.
        pImage->Redact(0, 0, p->GetWidth() / 2, p->GetHeight() / 2, fill);
        break;
    }
    default:
        break;
    }
}

// The dictionary and stored data of an image XObject as an inline image of the file.
PDF::CObjectPtr AsInline(PDF::CFile* pFile, PDF::CObjectPtr const& pObject)
{
    auto* const pInline = new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialInlineImage, pFile, -1);
    // The pointer holder exists before the object is filled in, so the object already has an owner
    // during the calls below.
    PDF::CObjectPtr const p(pInline);
    pInline->SetLoadedValue(pObject->GetValueObject());
    pInline->SetLoadedStreamObject(pObject->GetStreamObject());
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const s_bQuiet = [] {
        for (char const* sz : {"rudadu", "duzuru", "libdoc"})
            RUV::Logging::CLogger::GetInstance().SetLogLevel(sz, RUV::Logging::off);
        return true;
    }();
    (void)s_bQuiet;
    if (size < 1 || size > (1u << 19))
        return 0;
    unsigned const nSelector = data[0];
    ++data;
    --size;
    // Declared before the document, which is given its address, so that it is destroyed after it.
    pdffuzz::CQuietHandler handler;
    // With the selector byte removed nothing may be left; the empty stream is then built without a
    // pointer.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pInput(
        size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size)) : new RUV::CMemoryStream());
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), &handler, false);
    } catch (RUV::CError const&) {
        return 0;
    }
    if (!pDocument)
        return 0;
    RUV::CErrorContextPlugGuard const guard(pDocument->GetErrorContextPlug(), &handler);
    bool const bInline = nSelector & 1;
    bool const bAsMask = nSelector & 2;
    int nImages = 0;
    // Only object numbers 1 to 63 with generation 0 are tried; objects that are not images do not
    // count towards the four.
    for (int n = 1; n < 64 && nImages < 4; ++n) {
        PDF::CObjectPtr const pObject = pDocument->GetFile()->GetObject(n, 0);
        PDF::CImage image(pObject);
        if (!image.IsImage())
            continue;
        ++nImages;
        PDF::CImage wrapped(bInline ? AsInline(pDocument->GetFile(), pObject) : pObject);
        RUV::CObjectPtr<DOC::IImageBase> p;
        // Bit 1 swaps the kind rather than forcing a mask: when clear, stencil masks and images
        // get their matching wrapper; when set, a stencil mask is wrapped as an image and an image
        // as a stencil mask.
        if (image.IsImageMask() != bAsMask)
            p = pDocument->PDFDOC::CResources::CreateImageMask(wrapped, bInline, &handler).get();
        else
            p = pDocument->PDFDOC::CResources::CreateImage(wrapped, bInline, &handler).get();
        Exercise(p, nSelector, 0);
        // Finalised last, after any setter has changed the wrapper.
        if (p)
            p->Finalize();
    }
    return 0;
}
