/*
 * Copies a document page by page, running an OCR engine over pages whose sample layout is
 * supported and leaving the others to the plain copier. The samples of a supported page are
 * loaded, turned upright and reduced to one bit unless the page itself is posted, and handed to
 * the engine. The result is stored in the target page as XML, with the engine's mask as a
 * sub-image. If an XML path is set, the results are also gathered under one root element. One
 * engine serves the pages in turn, so Recognize ends a posted page with Clear.
 */
#include <libtiff/tifocr_driver.h>

#include <libtiff/tifocr.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifocrstructure_xml.h>

#include <duzuru/core/ruvstream.h>
#include <libxml/xmlnode.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace TIFF {

namespace {

// Both types are 16 bits wide here; the cast lets u"" literals be passed to the XML classes, which
// take unsigned short.
unsigned short const* W(char16_t const* sz) noexcept { return reinterpret_cast<unsigned short const*>(sz); }

// For messages on stderr: code units outside ASCII become '?', so a surrogate pair yields two. A
// null pointer gives an empty string.
std::string Narrow(unsigned short const* sz)
{
    std::string s;
    for (; sz && *sz; ++sz)
        s += *sz < 0x80 ? static_cast<char>(*sz) : '?';
    return s;
}

// Rearranges the samples into orientation 1; one-bit rows are widened to bytes first.
bool TurnUpright(COCRImage& image, int32_t nOrientation)
{
    // Orientation 1 needs no work, and values outside 1 to 8 are treated the same way.
    if (nOrientation < 2 || nOrientation > 8)
        return true;
    int64_t const w = image.m_nWidth, h = image.m_nHeight;
    bool const bBits = image.m_nBitsPerPixel == 1;
    // One-bit samples take a whole byte each in src and dst, so a single copy step serves the
    // three depths of 1, 8 and 24 bits.
    int64_t const bpp = bBits ? 1 : image.m_nBitsPerPixel / 8;
    std::vector<unsigned char> src(static_cast<size_t>(w * h * bpp));
    for (int64_t y = 0; y < h; ++y) {
        unsigned char const* row = image.m_pSamples + y * image.m_nBytesPerRow;
        if (bBits) {
            for (int64_t x = 0; x < w; ++x)
                src[y * w + x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0;
        } else {
            std::copy(row, row + w * bpp, src.begin() + y * w * bpp);
        }
    }
    // Orientations 5 to 8 exchange rows and columns, so the sides swap.
    bool const bSwap = nOrientation >= 5;
    int64_t const nw = bSwap ? h : w, nh = bSwap ? w : h;
    std::vector<unsigned char> dst(src.size());
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            int64_t dx = x, dy = y;
            // Maps source pixel (x, y) to its upright place. For orientation 6 with w = 3 and h =
            // 2, the result is 2 wide and 3 high: (0, 0) goes to (1, 0) and (2, 1) to (0, 2).
            switch (nOrientation) {
            case 2: dx = w - 1 - x; break;
            case 3: dx = w - 1 - x; dy = h - 1 - y; break;
            case 4: dy = h - 1 - y; break;
            case 5: dx = y; dy = x; break;
            case 6: dx = h - 1 - y; dy = x; break;
            case 7: dx = h - 1 - y; dy = w - 1 - x; break;
            case 8: dx = y; dy = w - 1 - x; break;
            }
            // The target row length is nw, not w; the two differ once the sides are swapped.
            std::copy_n(src.begin() + (y * w + x) * bpp, bpp, dst.begin() + (dy * nw + dx) * bpp);
        }
    }
    int32_t const nBytesPerRow = bBits ? static_cast<int32_t>((nw + 7) / 8) : static_cast<int32_t>(nw * bpp);
    COCRImage turned;
    if (!turned.Allocate(static_cast<int32_t>(nw), static_cast<int32_t>(nh), image.m_nBitsPerPixel))
        return false;
    for (int64_t y = 0; y < nh; ++y) {
        unsigned char* row = turned.m_pSamples + y * nBytesPerRow;
        if (bBits) {
            for (int64_t x = 0; x < nw; ++x)
                if (dst[y * nw + x])
                    row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        } else {
            std::copy_n(dst.begin() + y * nw * bpp, nw * bpp, row);
        }
    }
    // Exchanging the pointers leaves the old buffer with the local image, so neither buffer has
    // two owners. The size and row length must be updated along with it, since the caller goes on
    // using this image.
    std::swap(image.m_pSamples, turned.m_pSamples);
    image.m_nWidth = static_cast<int32_t>(nw);
    image.m_nHeight = static_cast<int32_t>(nh);
    image.m_nBytesPerRow = nBytesPerRow;
    return true;
}

// Only reports, and only in verbose mode; the callers return false themselves.
void FailedAllocation(bool bVerbose)
{
    if (bVerbose) {
        std::fputs(" * Failed to allocate memory for OCR.\n", stderr);
        std::fflush(stderr);
    }
}

} // namespace

CDocumentOCRProcessor::CDocumentOCRProcessor(CDocumentOCRParameters const& params, CDocument* pTarget,
                                             COCREngine* pEngine)
    : CDocumentCopier(pTarget), m_params(params), m_pEngine(pEngine)
{
    // Without a path m_pOcrXml stays null, which later switches off the gathering of results.
    char const* szPath = m_params.m_fileOcrXml.GetPath();
    if (szPath && *szPath) {
        m_pOcrXml = RUV::CObjectPtr<XML::CDocument>(new XML::CDocument(nullptr, nullptr));
        XML::CUri* pUri = m_pOcrXml->UriFromString(W(szOcrXmlNamespace));
        RUV::CObjectPtr<XML::CElement> pRoot(m_pOcrXml->CreateElementDeclareNS(pUri, nullptr, W(u"document")));
        if (pRoot) {
            pRoot->SetAttributeText(W(u"version"), W(u"4"));
            m_pOcrXml->AppendChild(pRoot);
        }
    }
}

CDocumentOCRProcessor::~CDocumentOCRProcessor() = default;

bool CDocumentOCRProcessor::OnCopyPage(CPage* pTarget, CPage* pSource)
{
    std::clock_t const start = std::clock();
    if (m_params.m_bVerbose)
        std::printf(" - processing page %d.\n", m_nPageCounter);
    bool const bResult = Recognize(pTarget, pSource);
    if (m_params.m_bVerbose)
        std::printf(" - Time used: %7.2f sec.\n", static_cast<double>(std::clock() - start) / 1000000.0);
    return bResult;
}

// Recognizes one page and writes the target. Returns false when memory, the engine, or the writing
// of mask or page fails. The engine is borrowed and must be free when this is called.
bool CDocumentOCRProcessor::Recognize(CPage* pTarget, CPage* pSource)
{
    if (!pTarget || !pSource || !m_pEngine)
        return false;
    int32_t const nPhotometric = pSource->GetPhotometric();
    int32_t const nBits = pSource->GetBitsPerSample();
    int32_t const nSamples = pSource->GetSamplesPerPixel();
    bool bInvert = false, bColour = false, bEligible = false;
    if (nPhotometric == eWhiteIsZero || nPhotometric == eBlackIsZero) {
        // Accepted are one-bit and 8-bit gray with one sample, and 8-bit colour with three.
        bEligible = (nBits == 1 && nSamples == 1) || (nBits == 8 && nSamples == 1);
        bInvert = nPhotometric == eWhiteIsZero;
    } else if (nPhotometric == eRGB || nPhotometric == eYCbCr) {
        bEligible = nBits == 8 && nSamples == 3;
        bColour = true;
    }
    // Pages with extra samples, such as alpha, also take the plain copy, because the code below
    // counts on 1, 8 or 24 bits per pixel.
    if (!bEligible || pSource->GetExtraSampleCount() != 0)
        return CDocumentCopier::OnCopyPage(pTarget, pSource);

    // The size is checked in 64 bits by Allocate: a page too large for memory is an
    // allocation failure, not a wrapped-around small buffer.
    COCRImage image;
    int32_t const nBitsPerPixel = nBits * nSamples;
    if (!image.Allocate(pSource->GetWidth(), pSource->GetHeight(), nBitsPerPixel)) {
        FailedAllocation(m_params.m_bVerbose);
        return false;
    }
    image.m_dXResolution = pSource->GetXResolution();
    image.m_dYResolution = pSource->GetYResolution();
    image.m_bFlag = true;
    uint64_t const nSize = image.GetSampleSize();
    TStreamPtr pData = pSource->GetSamples();
    uint64_t nRead = 0;
    while (pData && pData->IsValid() && nRead < nSize) {
        uint64_t const n = pData->Read(image.m_pSamples + nRead, nSize - nRead);
        // Ends the loop when the stream is exhausted, or when the count returned is larger than
        // the space offered. A page with fewer samples than expected is still recognized.
        if (n == 0 || n > nSize - nRead)
            break;
        nRead += n;
    }

    // In direct mode the engine reads the source page itself, so the image keeps its polarity and
    // orientation and serves for the output.
    bool const bDirect = m_params.m_bPostPages;
    COCRImage bitonal;
    bool bBitonal = false;
    if (!bDirect) {
        // Flipping every bit turns WhiteIsZero into BlackIsZero for one-bit and 8-bit samples
        // alike: 0 becomes 255 and 200 becomes 55.
        if (bInvert)
            for (uint64_t i = 0; i < nSize; ++i)
                image.m_pSamples[i] = static_cast<unsigned char>(~image.m_pSamples[i]);
        if (!TurnUpright(image, pSource->GetOrientation())) {
            FailedAllocation(m_params.m_bVerbose);
            return false;
        }
        if (m_params.m_bBinarize && image.m_nBitsPerPixel > 1) {
            if (!bitonal.Allocate(image.m_nWidth, image.m_nHeight, 1)) {
                FailedAllocation(m_params.m_bVerbose);
                return false;
            }
            bitonal.m_dXResolution = image.m_dXResolution;
            bitonal.m_dYResolution = image.m_dYResolution;
            int32_t const nStep = image.m_nBitsPerPixel / 8;
            for (int32_t y = 0; y < image.m_nHeight; ++y) {
                unsigned char const* in = image.m_pSamples + static_cast<int64_t>(y) * image.m_nBytesPerRow;
                unsigned char* out = bitonal.m_pSamples + static_cast<int64_t>(y) * bitonal.m_nBytesPerRow;
                for (int32_t x = 0; x < image.m_nWidth; ++x) {
                    unsigned char const* p = in + static_cast<int64_t>(x) * nStep;
                    // Luminance in 1024ths, rounded: pure red gives (306 * 255 + 512) / 1024 = 76,
                    // white gives 255.
                    int32_t const v = nStep == 1 ? p[0] : (306 * p[0] + 601 * p[1] + 116 * p[2] + 512) / 1024;
                    // Strictly lighter than the threshold becomes a set bit, which is white; a
                    // pixel equal to it stays black.
                    if (m_params.m_iThreshold < v)
                        out[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
                }
            }
            bBitonal = true;
        }
    }

    if (m_params.m_bVerbose)
        std::printf(" - recognizing page %d.\n", m_nPageCounter);
    COCREngine::TToken token = 0;
    if (bDirect) {
        // Only the built-in engine reads TIFF pages; any other engine fails the post.
        if (auto* pInternal = dynamic_cast<CInternalEngine*>(m_pEngine))
            token = pInternal->Post(pSource, true);
    }
    else {
        // The one-bit copy is meant for the engine alone. Unless the engine supplies an image of
        // its own, the target gets the gray or colour samples.
        token = m_pEngine->Post(bBitonal ? &bitonal : &image, true);
    }
    if (token == 0 || m_pEngine->Poll(token, true) != 0) {
        if (m_params.m_bVerbose) {
            std::fprintf(stderr, " * OCR failed: %s\n", Narrow(m_pEngine->GetLastErrorDescription()).c_str());
            std::fflush(stderr);
        }
        // Needed even for token 0, because an engine whose post failed midway may still hold the
        // page and would refuse the next one.
        m_pEngine->Clear(token);
        return false;
    }

    bool bResult = false;
    COCRResult* pResult = m_pEngine->GetResult(token);
    // Describes the image after turning, so the sides given to the XML are the upright ones.
    COCRImageDescr const descr(image);
    RUV::CObjectPtr<XML::CDocument> pPageXml(
        new XML::CDocument(m_pOcrXml ? m_pOcrXml->GetUriPool() : nullptr, nullptr));
    RUV::CObjectPtr<RUV::CMemoryStream> pXml(new RUV::CMemoryStream(0UL, 8192UL));
    if (pResult) {
        RUV::CObjectPtr<XML::CElement> pPage = pResult->CreateXml(4, pPageXml, &descr, nullptr, nullptr);
        if (pPage) {
            pPageXml->AppendChild(pPage);
            pPageXml->Serialize(pXml.get());
        }
        if (m_pOcrXml) {
            // The element is created a second time because it belongs to the gathering document
            // rather than to the page's own.
            RUV::CObjectPtr<XML::CElement> pCollected = pResult->CreateXml(4, m_pOcrXml, &descr, nullptr, nullptr);
            XML::CElement* pRoot = m_pOcrXml->_GetDocumentElement();
            if (pCollected && pRoot)
                pRoot->AppendChild(pCollected);
        }
    }
    // The zero byte terminates the XML text. Without a result it is all the stream contains.
    unsigned char const zero = 0;
    pXml->Write(&zero, 1);

    COCRImage* pEngineImage = m_pEngine->GetImage(token);
    COCRImage& out = pEngineImage ? *pEngineImage : image;
    int32_t nOutPhotometric = eBlackIsZero;
    // Samples are still WhiteIsZero only in direct mode, where the inversion was skipped, and only
    // if the engine gave no image of its own.
    if (!pEngineImage && !bColour && bDirect && nPhotometric == eWhiteIsZero)
        nOutPhotometric = eWhiteIsZero;
    // Page numbers in the file start at 0, one below the counter shown in the messages.
    int32_t const nIndex = m_nPageCounter - 1;
    int32_t const nSampleCompression = m_params.m_bStoreUncompressed ? eCompressionNone : eLZW;

    bool bMaskWritten = true;
    RUV::CObjectPtr<CImage> pMaskImage;
    // The mask is written before the page so that the page refers to a finished sub-image. If that
    // fails the page is not written. Its resolution comes from the output image, since the
    // built-in engine leaves the mask's at 0.
    if (COCRImage* pMask = m_pEngine->GetMask(token)) {
        pMaskImage = RUV::CObjectPtr<CImage>(new CImage(m_pTarget.get()));
        pMaskImage->SetNewSubfileType(4);
        pMaskImage->SetPageNumber(nIndex, 0);
        pMaskImage->SetSize(pMask->m_nWidth, pMask->m_nHeight);
        pMaskImage->SetResolution(out.m_dXResolution, out.m_dYResolution);
        pMaskImage->SetBitsPerSample(1);
        pMaskImage->SetSamplesPerPixel(1);
        pMaskImage->SetPhotometric(eMask);
        pMaskImage->SetCompression(eCCITTFax4);
        RUV::CObjectPtr<COcrImageSamplesStream> pMaskSamples(new COcrImageSamplesStream(*pMask));
        pMaskImage->SetData(pMaskSamples.get(), true);
        bMaskWritten = pMaskImage->Write();
    }

    pTarget->SetNewSubfileType(2);
    pTarget->SetPageNumber(nIndex, 0);
    pTarget->SetSize(out.m_nWidth, out.m_nHeight);
    pTarget->SetResolution(out.m_dXResolution, out.m_dYResolution);
    if (out.m_nBitsPerPixel == 24) {
        pTarget->SetBitsPerSample(8);
        pTarget->SetSamplesPerPixel(3);
        pTarget->SetPhotometric(eRGB);
        pTarget->SetCompression(nSampleCompression);
    } else if (out.m_nBitsPerPixel == 1) {
        pTarget->SetBitsPerSample(1);
        pTarget->SetSamplesPerPixel(1);
        pTarget->SetPhotometric(nOutPhotometric);
        // One-bit pages are Fax4-coded even if uncompressed storage is asked for; that option
        // affects 8-bit and 24-bit samples.
        pTarget->SetCompression(eCCITTFax4);
    } else {
        pTarget->SetBitsPerSample(8);
        pTarget->SetSamplesPerPixel(1);
        pTarget->SetPhotometric(nOutPhotometric);
        pTarget->SetCompression(nSampleCompression);
    }
    if (TStreamPtr pIcc = pSource->GetICCProfile())
        pTarget->SetICCProfile(pIcc.get());
    pTarget->SetStream(kOcrXmlTag, 2, pXml.get());
    RUV::CObjectPtr<COcrImageSamplesStream> pSamples(new COcrImageSamplesStream(out));
    pTarget->SetData(pSamples.get(), true);
    if (pMaskImage)
        pTarget->AddSubImage(pMaskImage.get());
    if (bMaskWritten)
        bResult = pTarget->Write();
    // Has to come after the writes: result, mask and engine image belong to the engine, and the
    // built-in one deletes its mask here.
    m_pEngine->Clear(token);
    return bResult;
}

} // namespace TIFF
