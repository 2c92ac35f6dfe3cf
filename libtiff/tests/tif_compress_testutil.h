// Helpers of the MRC compressor's tests: TIFF documents of synthetic pages written with the
// library's own writer (samples, the recognition-result tag, a mask sub-image), the XML of
// a result with raster pictures, and a run of the compressor over a document's bytes.
#pragma once

#include "tif_testutil.h"

#include <libtiff/tifcompress.h>
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>

#include <array>
#include <string>
#include <vector>

namespace tiftest {

struct SMrcPage {
    int32_t w = 0, h = 0, spp = 3, bits = 8;
    int32_t photometric = TIFF::eRGB;
    int32_t compression = TIFF::eLZW;
    double xres = 300, yres = 300;
    TBytes samples;
    // The recognition-result tag, without its final zero byte; empty: no tag.
    std::string xml;
    // A transparency-mask sub-image of this size with these rows; 0: none.
    int32_t maskW = 0, maskH = 0;
    TBytes mask;
    TBytes icc;

    unsigned char* At(int32_t x, int32_t y)
    {
        return samples.data() + (static_cast<size_t>(y) * w + x) * static_cast<size_t>(spp);
    }
};

inline SMrcPage MrcPage(int32_t w, int32_t h, int32_t spp, unsigned char fill)
{
    SMrcPage p;
    p.w = w;
    p.h = h;
    p.spp = spp;
    p.photometric = spp == 3 ? TIFF::eRGB : TIFF::eBlackIsZero;
    p.samples.assign(static_cast<size_t>(w) * h * spp, fill);
    return p;
}

// The XML form of a result that holds these pictures (kind 0 raster, else vector).
inline std::string PicturesXml(int32_t w, int32_t h, std::vector<std::array<int32_t, 5>> const& pictures)
{
    TIFF::COCRResult result;
    for (auto const& b : pictures) {
        auto* p = new TIFF::COcrPicture();
        p->m_nLeft = b[0];
        p->m_nTop = b[1];
        p->m_nRight = b[2];
        p->m_nBottom = b[3];
        p->m_nKind = b[4];
        result.Append(p);
    }
    TIFF::COCRImageDescr page;
    page.m_nWidth = w;
    page.m_nHeight = h;
    page.m_dXResolution = page.m_dYResolution = 300;
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    result.SaveToXML(4, pOut.get(), &page, nullptr, nullptr);
    TBytes const bytes = BytesOf(pOut.get());
    return std::string(bytes.begin(), bytes.end());
}

inline TBytes WriteMrcDocument(std::vector<SMrcPage> const& pages)
{
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    {
        CObjectPtr<TIFF::CDocument> pDoc(new TIFF::CDocument(pOut.get(), nullptr, true));
        int32_t n = 0;
        for (SMrcPage const& s : pages) {
            CObjectPtr<TIFF::CPage> pPage(pDoc->CreatePage());
            CObjectPtr<TIFF::CImage> pMask;
            if (s.maskW > 0) {
                pMask = new TIFF::CImage(pDoc.get());
                pMask->SetNewSubfileType(4);
                pMask->SetPageNumber(n, 0);
                pMask->SetSize(s.maskW, s.maskH);
                pMask->SetBitsPerSample(1);
                pMask->SetSamplesPerPixel(1);
                pMask->SetPhotometric(TIFF::eMask);
                pMask->SetCompression(TIFF::eCCITTFax4);
                pMask->SetResolution(s.xres, s.yres);
                pMask->SetData(MemoryOf(s.mask).get(), true);
                EXPECT_TRUE(pMask->Write());
            }
            pPage->SetPageNumber(n++, 0);
            pPage->SetSize(s.w, s.h);
            pPage->SetSamplesPerPixel(s.spp);
            pPage->SetBitsPerSample(s.bits);
            pPage->SetPhotometric(s.photometric);
            pPage->SetCompression(s.compression);
            pPage->SetResolution(s.xres, s.yres);
            pPage->SetData(MemoryOf(s.samples).get(), true);
            if (!s.xml.empty()) {
                TBytes text(s.xml.begin(), s.xml.end());
                text.push_back(0);
                pPage->SetStream(TIFF::CDocumentCompressor::kOcrXmlTag, TIFF::eAscii, MemoryOf(text).get());
            }
            if (!s.icc.empty())
                pPage->SetICCProfile(MemoryOf(s.icc).get());
            if (pMask)
                pPage->AddSubImage(pMask.get());
            EXPECT_TRUE(pPage->Write());
        }
    }
    return BytesOf(pOut.get());
}

// The compressor over a document's bytes; the output's bytes.
inline TBytes Compress(TBytes const& input, TIFF::CCompressorParameters const& params, bool* pOk = nullptr)
{
    SDoc doc(input);
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    bool bOk = false;
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CDocumentCompressor> pCompressor(new TIFF::CDocumentCompressor(pTarget.get(), params));
        bOk = pCompressor->CopyPages(doc.pDoc.get(), 1, -1);
    }
    if (pOk)
        *pOk = bOk;
    return BytesOf(pOut.get());
}

} // namespace tiftest
