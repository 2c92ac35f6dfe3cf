// Image files made into image XObjects of the new document: any image through
// CreateImage, with the colours and masks a PDF/A document allows, and stencil masks of
// bitonal images through CreateImageMask. A multi-page file gives its first page.
#include <rudadu/creator/pdfcreator.h>

#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfimagefilter.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfiltertransform.h>

#include <memory>

namespace PDF {

namespace {

// PDF/A-1 has no soft masks: the soft mask becomes a stencil mask that paints where
// the soft mask was at least half opaque.
void SoftMaskToStencil(CCreator& creator, CImage& image)
{
    CObjectPtr const pSoftMask = image->GetEntry("SMask");
    if (!RUV::IsObjectAddress(pSoftMask.get()))
        return;
    CImage soft(pSoftMask);
    CByteStreamPtr const pSamples(soft.GetSamples());
    if (!RUV::IsObjectAddress(pSamples.get()))
        return;
    // The stencil paints where its bits are 0: opaque samples (high) must become 0 bits.
    CByteStreamPtr const pInverted(new RUV::CInvertDecodeFilter(pSamples.get()));
    CColorConversionParameters parameters;
    parameters.m_pColorSpace = creator.CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    parameters.m_nBitsPerComponent = 8;
    parameters.m_nWidth = pSoftMask->GetEntry("Width")->GetIntegerValue();
    parameters.m_nHeight = pSoftMask->GetEntry("Height")->GetIntegerValue();
    CByteStreamPtr const pBitonal(
        new CConvertToBitonalFilter(pInverted.get(), &parameters, eDitheringFloydSteinberg));
    soft.SetImageMask(true);
    soft.SetBitsPerComponent(1);
    soft.SetSamples(pBitonal.get(), nullptr, CObjectPtr());
    image->DeleteEntry("SMask");
    image->AddEntry("Mask", pSoftMask);
}

} // namespace

CImage CCreator::CreateImage(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!GetFile() || !RUV::IsObjectAddress(pStream))
        return CImage();
    CImage image(GetFile()->CreateObject(0, 0, eObjStmCategoryNone));
    if (!RUV::IsObjectAddress(image.get()) || !image.Read(pStream))
        return CImage();
    CCompliance const& compliance = GetCompliance();
    if (compliance.IsPDFA()) {
        CObjectPtr const pConverted = ConvertColorSpace(image->GetEntry("ColorSpace"));
        if (RUV::IsObjectAddress(pConverted.get()))
            image.SetColorSpace(pConverted);
        else
            image->DeleteEntry("ColorSpace");
        if (compliance.GetPDFAPart() == 1)
            SoftMaskToStencil(*this, image);
    }
    return image;
}

CImage CCreator::CreateImageMask(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!GetFile() || !RUV::IsObjectAddress(pStream))
        return CImage();
    CImage image(GetFile()->CreateObject(0, 0, eObjStmCategoryNone));
    if (!RUV::IsObjectAddress(image.get()))
        return CImage();
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(new RUV::CBufferedInputStream(pStream, false, 8192));
    std::unique_ptr<CCodec> const pCodec(CCodec::CreateCodec(GetFile(), pInput.get()));
    if (!pCodec || !pCodec->Open(pInput.get()))
        return CImage();
    bool const bPage = pCodec->SetPage(1);
    bool const bBitonal = bPage && pCodec->GetComponentsPerPixel() == 1 && pCodec->GetBitsPerComponent() == 1 &&
                          pCodec->GetColorSpace() == eColorSpaceGray && !pCodec->GetMask() && !pCodec->GetSMask();
    if (!bBitonal) {
        pCodec->Close();
        return CImage();
    }
    bool const bRead = image.Read(pCodec.get());
    pCodec->Close();
    if (!bRead)
        return CImage();
    image.SetImageMask(true);
    return image;
}

} // namespace PDF
