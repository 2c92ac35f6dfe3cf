// Colour spaces made from the objects of a file of arbitrary bytes: the first byte picks
// the row length and the colour module (its two high bits set: Little CMS, which builds
// every transform anew per document and so runs a quarter of the inputs; otherwise the
// built-in engine), the rest is the file (read with recovery). Each space made from one of
// the first objects is asked for its parts and converts colours and rows into buffers of
// exactly the size its components ask for; no conversion may read or write past them.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

template <class T>
std::unique_ptr<T[]> Exact(size_t n)
{
    return std::unique_ptr<T[]>(new T[n ? n : 1]);
}

// The bytes per pixel that ColorToAlternate writes.
int AlternateStride(PDF::CColorSpace const* pSpace, int n)
{
    switch (pSpace->GetType()) {
    case DOC::CColorSpace::eIndexed:
        return pSpace->GetBase() ? pSpace->GetBase()->GetComponentsPerPixel() : 0;
    case DOC::CColorSpace::eSeparation:
    case DOC::CColorSpace::eDeviceN:
        return pSpace->GetAlternate() ? pSpace->GetAlternate()->GetComponentsPerPixel() : 0;
    default:
        return n;
    }
}

void Exercise(PDF::CColorSpace* pSpace, uint8_t const* data, size_t size, int nCount)
{
    int const n = pSpace->GetComponentsPerPixel();
    if (n < 0 || n > DOC::CColor::c_nMaxComponents)
        std::abort();
    if (pSpace->GetRange().size() > 2 * static_cast<size_t>(DOC::CColor::c_nMaxComponents))
        std::abort();
    for (int i = -1; i <= n; ++i)
        (void)pSpace->GetColorantName(i);
    (void)pSpace->IsMonochrome();
    (void)pSpace->IsColor();
    (void)pSpace->GetColorProfile();
    (void)pSpace->GetLookup();

    // One pixel decoded and converted.
    auto const pPixel = Exact<unsigned char>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        pPixel[static_cast<size_t>(i)] = data[static_cast<size_t>(i) % size];
    DOC::CColor color;
    if (!pSpace->Decode(pPixel.get(), color))
        color.m_nCount = n;
    if (color.m_nCount < 0 || color.m_nCount > DOC::CColor::c_nMaxComponents)
        std::abort();
    double rgb[3], cmyk[4], gray;
    (void)pSpace->ColorToRGB(color, rgb);
    (void)pSpace->ColorToCMYK(color, cmyk);
    (void)pSpace->ColorToGray(color, gray);
    for (double v : {-1.0, 0.5, 300.0, std::nan("")}) {
        DOC::CColor odd;
        odd.m_nCount = n;
        for (int i = 0; i < n; ++i)
            odd.m_aComponents[i] = v;
        (void)pSpace->ColorToRGB(odd, rgb);
        (void)pSpace->ColorToCMYK(odd, cmyk);
    }

    // Rows into buffers of exactly their size.
    size_t const nPixels = static_cast<size_t>(nCount);
    auto const pSource = Exact<unsigned char>(static_cast<size_t>(n) * nPixels);
    for (size_t i = 0; i < static_cast<size_t>(n) * nPixels; ++i)
        pSource[i] = data[(i * 7) % size];
    auto const pBGRA = Exact<unsigned char>(4 * nPixels);
    auto const pRGB = Exact<unsigned char>(3 * nPixels);
    auto const pCMYK = Exact<unsigned char>(4 * nPixels);
    auto const pGray = Exact<unsigned char>(nPixels);
    auto const pXYZ = Exact<unsigned short>(3 * nPixels);
    (void)pSpace->ColorToRGB(pSource.get(), pBGRA.get(), nCount, DOC::CCMS::eFmtBGRA8);
    (void)pSpace->ColorToRGB(pSource.get(), pRGB.get(), nCount, DOC::CCMS::eFmtRGB8);
    (void)pSpace->ColorToCMYK(pSource.get(), pCMYK.get(), nCount);
    (void)pSpace->ColorToGray(pSource.get(), pGray.get(), nCount);
    (void)pSpace->ColorToXYZ(pSource.get(), pXYZ.get(), nCount);
    int const nStride = AlternateStride(pSpace, n);
    if (nStride >= 0 && nStride <= DOC::CColor::c_nMaxComponents) {
        auto const pAlternate = Exact<unsigned char>(static_cast<size_t>(nStride) * nPixels);
        (void)pSpace->ColorToAlternate(pSource.get(), pAlternate.get(), nCount);
    }

    if (auto* pN = dynamic_cast<DOC::INChannelColorSpace*>(pSpace)) {
        auto const pExtractor = pN->GetSpotColorantExtractor();
        for (int i = 0; i < 64 && pExtractor->GetNext().IsValid(); ++i) {
        }
        for (int i = -1; i < 5; ++i)
            (void)pN->GetProcessColorantName(i);
        (void)pN->GetProcessColorSpace();
    }
    if (auto* pICC = dynamic_cast<PDF::CICCBasedColorSpace*>(pSpace))
        (void)pICC->GetProfile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > (1u << 18))
        return 0;
    int const nCount = 1 + data[0] % 64;
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CDocument document(&handler);
        if ((data[0] & 0xC0) != 0xC0)
            document.SetCMSEngine("none");
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(data + 1, static_cast<unsigned long>(size - 1)));
        if (!document.Open(pInput.get(), PDF::CTextString(), false))
            return 0;
        PDF::CColorSpace* pPrevious = nullptr;
        for (int n = 1; n <= 16; ++n) {
            PDF::CObjectPtr const pObject = document.GetFile()->GetObject(n, 0);
            PDF::CColorSpace* const pSpace = PDF::CColorSpace::Create(&document, pObject);
            if (!pSpace)
                continue;
            // Asked again through its link, the same instance.
            if (pObject->GetUserData() == static_cast<PDF::CPtrSemanticObject*>(pSpace) &&
                PDF::CColorSpace::Create(&document, pObject) != pSpace)
                std::abort();
            Exercise(pSpace, data, size, nCount);
            (void)PDF::CompareColorSpace(pSpace, pPrevious);
            pPrevious = pSpace;
            // The elements of an array are colour spaces of their own in many files.
            for (int i = 1; i < 4; ++i)
                if (PDF::CColorSpace* pElement = PDF::CColorSpace::Create(&document, pObject->GetAt(i)))
                    Exercise(pElement, data, size, nCount);
        }
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
