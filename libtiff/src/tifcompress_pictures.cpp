// Picture cutting of a mixed raster content page: the raster pictures of the page's
// recognition result are written as full-resolution foreground images, and their areas
// are filled in a copy of the page so that the mask and the layers no longer see them.
#include <libtiff/tifcompress.h>
#include <libtiff/tifocrengine.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <vector>

namespace TIFF {

namespace {

// Reads exactly nCount bytes at nOffset.
bool ReadAt(RUV::IBasicStream<unsigned char>* p, int64_t nOffset, unsigned char* pBuffer, uint64_t nCount)
{
    return p->Seek(nOffset) && p->ReadAll(pBuffer, nCount) == nCount;
}

bool WriteAt(RUV::IBasicStream<unsigned char>* p, int64_t nOffset, unsigned char const* pBuffer, uint64_t nCount)
{
    return p->Seek(nOffset) && p->Write(pBuffer, nCount) == nCount;
}

} // namespace

void CPictureRegionComputer::Visit(COcrPicture& picture)
{
    // Vector pictures stay in the layers; captions are text, not picture.
    if (picture.m_nKind != 0)
        return;
    TRegion const box = {picture.m_nLeft, picture.m_nTop, picture.m_nRight, picture.m_nBottom};
    m_regions.append(&box, 1);
}

bool CDocumentCompressor::GetPictureRegions(TRegionBuffer& regions, RUV::IBasicStream<unsigned char>* pXml)
{
    if (!pXml || !pXml->Reset())
        return true;
    // The recognition driver ends the text with a zero byte, which is no XML.
    RUV::IBasicStream<unsigned char>::TBuffer bytes;
    pXml->ReadToEnd(bytes);
    uint64_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == 0)
        --n;
    if (n == 0)
        return true;
    RUV::CObjectPtr<RUV::CMemoryStream> pText(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(n)));
    COCRResult result;
    COCRImageDescr page;
    result.LoadFromXML(pText.get(), &page, nullptr, nullptr);
    CPictureRegionComputer computer(regions);
    computer.Visit(result);
    return true;
}

void CDocumentCompressor::ClipRegions(TRegionBuffer& regions) const
{
    // The boxes come from the page's own XML: one reaching outside the page, or empty,
    // would have the copy and the fill work outside the page copy.
    uint64_t nKept = 0;
    for (uint64_t i = 0; i < regions.size(); ++i) {
        TRegion& r = regions[i];
        int32_t const l = std::max(r[0], 0), t = std::max(r[1], 0);
        int32_t const rr = std::min(r[2], m_nPageWidth), b = std::min(r[3], m_nPageHeight);
        if (l >= rr || t >= b)
            continue;
        TRegion& out = regions[nKept++];
        out[0] = l;
        out[1] = t;
        out[2] = rr;
        out[3] = b;
    }
    regions.resize(nKept);
}

bool CDocumentCompressor::DecideMRCAbortion(TRegionBuffer const& regions) const
{
    // In 64 bits: many or overlapping boxes, or a large page, would wrap a 32-bit sum.
    int64_t nArea = 0;
    for (TRegion const& r : regions)
        nArea += static_cast<int64_t>(r[2] - int64_t{r[0]}) * (r[3] - int64_t{r[1]});
    int64_t const nPage = static_cast<int64_t>(m_nPageWidth) * m_nPageHeight;
    return static_cast<double>(nArea) > 0.85 * static_cast<double>(nPage);
}

bool CDocumentCompressor::CutPictures(CPage* pSource, CPage* pTarget, TStreamPtr& pSamples,
                                      TRegionBuffer const& regions)
{
    (void)pTarget;
    if (!pSource)
        return false;
    TStreamPtr pSource8 = pSource->GetSamples();
    if (pSource8)
        pSource8->Reset();
    if (pSource->GetPhotometric() == eBlackIsZero) {
        pSamples = pSource8;
        return pSource8 != nullptr;
    }
    if (!pSource8)
        return false;
    int32_t const nSpp = pSource->GetSamplesPerPixel();
    double dX = pSource->GetXResolution(), dY = pSource->GetYResolution();
    if (dX < 10)
        dX = 72;
    if (dY < 10)
        dY = 72;
    int32_t const nClass = nSpp == 3 ? eClassRGB : eClassGray;
    int32_t const nPhotometric = nSpp == 3 ? eRGB : eBlackIsZero;
    int32_t const nCompression = m_params.compression[nClass] != 0 ? m_params.compression[nClass] : eLZW;
    int32_t const nQuality = m_params.quality[nClass];

    int64_t const nRow = static_cast<int64_t>(m_nPageWidth) * nSpp;
    int64_t const nSize = nRow * m_nPageHeight;
    RUV::CObjectPtr<RUV::CMemoryStream> pCopy(new RUV::CMemoryStream(0UL, 8192UL));
    pSamples = pCopy.get();
    // A page whose data ends early has no copy to cut from.
    if (!pCopy->Copy(pSource8.get(), nSize, false) || pCopy->GetLength() != nSize)
        return false;
    if (m_bAbortMRC || regions.empty()) {
        pCopy->Reset();
        return true;
    }

    TStreamPtr pIcc = pSource->GetICCProfile();
    int32_t const nPage = m_nPageCounter - 1;
    for (TRegion const& r : regions) {
        int32_t const w = r[2] - r[0], h = r[3] - r[1];
        if (r[0] < 0 || r[1] < 0 || r[2] > m_nPageWidth || r[3] > m_nPageHeight || w < 1 || h < 1)
            return false;
        RUV::CObjectPtr<CImage> pPicture(new CImage(m_pTarget.get()));
        pPicture->SetNewSubfileType(16);
        pPicture->SetImageLayer(3, 2);
        pPicture->SetPageNumber(nPage, 0);
        pPicture->SetSize(w, h);
        pPicture->SetSamplesPerPixel(nSpp);
        pPicture->SetBitsPerSample(8);
        pPicture->SetResolution(dX, dY);
        pPicture->SetPhotometric(nPhotometric);
        pPicture->SetPosition(r[0] / dX, r[1] / dY);
        pPicture->SetQuality(nQuality);
        pPicture->SetCompression(nCompression);
        if (pIcc)
            pPicture->SetICCProfile(pIcc.get());

        RUV::CObjectPtr<RUV::CMemoryStream> pPixels(new RUV::CMemoryStream(0UL, 8192UL));
        pCopy->Reset();
        int64_t const nPictureRow = static_cast<int64_t>(w) * nSpp;
        bool bCopied = true;
        for (int32_t y = 0; y < h && bCopied; ++y)
            bCopied = pCopy->Seek((r[0] + static_cast<int64_t>(r[1] + y) * m_nPageWidth) * nSpp) &&
                      pPixels->Copy(pCopy.get(), nPictureRow, false);
        if (!bCopied || !FillBehindPicture(r, pCopy.get())) {
            RUV_LOG_ERROR("Couldn't fill area behind picture.");
            return false;
        }
        pPicture->SetData(pPixels.get(), true);
        if (m_pLayerChain)
            pPicture->SetNextImage(m_pLayerChain.get());
        if (!pPicture->Write()) {
            RUV_LOG_ERROR("Couldn't write image layer");
            return false;
        }
        m_pLayerChain = pPicture;
    }
    pCopy->Reset();
    return true;
}

bool CDocumentCompressor::FillBehindPicture(TRegion const& region, RUV::IBasicStream<unsigned char>* pCopy)
{
    int32_t const W = m_nPageWidth, H = m_nPageHeight, B = m_nBlockSize;
    int32_t const x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    if (!pCopy || B < 1 || x0 < 0 || y0 < 0 || x1 > W || y1 > H || x0 >= x1 || y0 >= y1)
        return false;
    int32_t const w = x1 - x0, h = y1 - y0;
    // Strips of the border up to the block grid, so that the blocks the picture only
    // partly covers get the colours around it.
    int32_t left = B - x0 % B, top = B - y0 % B;
    int32_t right = x1 % B != 0 ? x1 % B : 1, bottom = y1 % B != 0 ? y1 % B : 1;
    if (int64_t{w} - left - right < 1) {
        left = w / 2;
        right = w - left;
    }
    if (int64_t{h} - top - bottom < 1) {
        top = h / 2;
        bottom = h - top;
    }
    auto offset = [W](int64_t x, int64_t y) { return (y * W + x) * 3; };
    uint64_t const nRow = static_cast<uint64_t>(w) * 3;

    std::vector<unsigned char> white(static_cast<size_t>(nRow), 255);
    for (int32_t y = y0; y < y1; ++y)
        if (!WriteAt(pCopy, offset(x0, y), white.data(), nRow))
            return false;

    std::vector<unsigned char> row(static_cast<size_t>(nRow));
    std::vector<uint32_t> sum(static_cast<size_t>(nRow));
    // The mean of n rows of the box's columns, from row yFirst going by nStep.
    auto meanRow = [&](int32_t yFirst, int32_t nStep, int32_t n) {
        std::fill(sum.begin(), sum.end(), 0);
        for (int32_t k = 0; k < n; ++k) {
            if (!ReadAt(pCopy, offset(x0, yFirst + k * nStep), row.data(), nRow))
                return false;
            for (size_t i = 0; i < row.size(); ++i)
                sum[i] += row[i];
        }
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>(sum[i] / static_cast<uint32_t>(n));
        return true;
    };
    // Row y of the box gets the colour row between the corner diagonals.
    auto putRow = [&](int32_t y, int32_t i) {
        int32_t const xa = x0 + std::min(i, left), xb = x1 - std::min(i, right);
        if (xa >= xb)
            return true;
        return WriteAt(pCopy, offset(xa, y), row.data() + static_cast<size_t>(xa - x0) * 3,
                       static_cast<uint64_t>(xb - xa) * 3);
    };
    if (y0 > 0) {
        if (!meanRow(y0 - 1, -1, std::min(y0, 4)))
            return false;
        for (int32_t i = 0; i < top; ++i)
            if (!putRow(y0 + i, i))
                return false;
    }
    if (y1 < H) {
        if (!meanRow(y1, 1, std::min(H - y1, 4)))
            return false;
        for (int32_t i = 0; i < bottom; ++i)
            if (!putRow(y1 - 1 - i, i))
                return false;
    }

    // The side strips: per row the mean of up to 4 pixels beside the box.
    auto side = [&](bool bLeft) {
        int32_t const n = bLeft ? std::min(x0, 4) : std::min(W - x1, 4);
        int32_t const nStrip = bLeft ? left : right;
        int32_t const xFrom = bLeft ? x0 - n : x1;
        std::vector<unsigned char> colours(static_cast<size_t>(h) * 3);
        unsigned char pixels[12];
        for (int32_t j = 0; j < h; ++j) {
            if (!ReadAt(pCopy, offset(xFrom, y0 + j), pixels, static_cast<uint64_t>(n) * 3))
                return false;
            for (int c = 0; c < 3; ++c) {
                uint32_t s = 0;
                for (int32_t k = 0; k < n; ++k)
                    s += pixels[k * 3 + c];
                colours[static_cast<size_t>(j) * 3 + c] = static_cast<unsigned char>(s / static_cast<uint32_t>(n));
            }
        }
        std::vector<unsigned char> fill(static_cast<size_t>(nStrip) * 3);
        for (int32_t j = 0; j < h; ++j) {
            int32_t const nFirst = std::min(nStrip, top), nLast = std::min(nStrip, bottom);
            int32_t const count = j < nFirst ? j + 1 : (j < h - nLast ? nStrip : h - j);
            if (count <= 0)
                continue;
            for (int32_t k = 0; k < count; ++k)
                std::copy_n(colours.begin() + j * 3, 3, fill.begin() + k * 3);
            int32_t const x = bLeft ? x0 : x1 - count;
            if (!WriteAt(pCopy, offset(x, y0 + j), fill.data(), static_cast<uint64_t>(count) * 3))
                return false;
        }
        return true;
    };
    if (x0 > 0 && !side(true))
        return false;
    if (x1 < W && !side(false))
        return false;
    return true;
}

} // namespace TIFF
