// Image to TIFF conversion: pages of JPEG, TIFF and PDF inputs written as TIFF pages
// (TIFF::CImgImporter in pdfimagesources.h).
#include <rudadu/optimize/pdfimagesources.h>

#include <algorithm>
#include <vector>

namespace TIFF {

CImgImporter::CImgImporter(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pOutput,
                           RUV::IErrorContext* pErrorContext)
    : CDocument(pOutput.get(), pErrorContext, true), m_pOutputStream(std::move(pOutput))
{
}

CImgImporter::~CImgImporter() = default;

CDocument* CImgImporter::GetDocument(RUV::IBasicStream<unsigned char>* pInput, RUV::IErrorContext* pErrorContext)
{
    if (!RUV::IsValidObject(pInput))
        return nullptr;
    for (int i = 0; i < 3; ++i) {
        pInput->Reset();
        CDocument* pDocument = nullptr;
        if (i == 0)
            pDocument = new JPEG::CDocument(pInput, pErrorContext, false);
        else if (i == 1)
            pDocument = new CDocument(pInput, pErrorContext, false);
        else
            pDocument = new PDF_TIFF::CDocument(pInput, pErrorContext, false);
        if (pDocument->IsValid())
            return pDocument;
        // Released through its count, the way every counted object goes.
        pDocument->AddRef();
        pDocument->Release();
    }
    return nullptr;
}

bool CImgImporter::AddImage(RUV::IBasicStream<unsigned char>* pInput, CImgImporterParameters const& parameters,
                            RUV::IErrorContext* pErrorContext)
{
    RUV::CObjectPtr<CDocument> const pDocument(GetDocument(pInput, pErrorContext));
    if (!pDocument)
        return false;
    return AddImage(pDocument.get(), parameters);
}

bool CImgImporter::AddImage(CDocument* pDocument, CImgImporterParameters const& parameters)
{
    if (!RUV::IsObjectAddress(pDocument))
        return false;
    int32_t const nPages = pDocument->GetPageCount();
    // A chain of more pages than a TIFF file may hold is refused (its error reported), not
    // imported as nothing.
    if (nPages < 1 && pDocument->HasTooManyPages())
        return false;
    for (int32_t i = 1; i <= nPages; ++i) {
        // A TIFF document keeps the page as its current page; the page sources hand out new
        // pages, which this reference owns.
        RUV::CObjectPtr<CPage> const pPage(pDocument->GetPage(i));
        if (!pPage || !CreatePage(pPage.get(), parameters))
            return false;
    }
    return true;
}

bool CImgImporter::CreatePage(CPage* pSource, CImgImporterParameters const& parameters)
{
    if (!RUV::IsObjectAddress(pSource) || !pSource->IsValid() || !GetOutputStream())
        return false;
    // A classic TIFF file cannot hold more than 4 GiB of one page, and the writer takes
    // whole rows at a time: larger declared sizes (a hostile PDF image) are refused
    // rather than allocated.
    int64_t const nRow = (int64_t{std::max(pSource->GetWidth(), 0)} * std::max(pSource->GetSamplesPerPixel(), 0) *
                              std::max(pSource->GetBitsPerSample(), 0) +
                          7) /
                         8;
    if (nRow > c_nMaxRowBytes || nRow * std::max(pSource->GetHeight(), 0) > int64_t{0xFFFFFFFF})
        return false;
    RUV::CObjectPtr<CPage> const pPage(CreatePage());
    if (!pPage)
        return false;
    pPage->SetNewSubfileType(2);
    pPage->SetPageNumber(m_nPageCounter, 0);
    ++m_nPageCounter;

    int32_t const nBits = pSource->GetBitsPerSample();
    int32_t const nPhotometric = pSource->GetPhotometric();
    pPage->SetSize(pSource->GetWidth(), pSource->GetHeight());
    pPage->SetBitsPerSample(nBits);
    pPage->SetSamplesPerPixel(pSource->GetSamplesPerPixel());
    pPage->SetPhotometric(nPhotometric);
    if (nPhotometric == ePalette && nBits >= 1 && nBits <= 16) {
        int32_t const nEntries = 3 * (nBits >= 9 ? 256 : (1 << nBits));
        if (int32_t const* pMap = pSource->GetColorMap())
            pPage->SetColorMap(pMap, nEntries);
    }
    int32_t const nExtra = std::clamp(pSource->GetExtraSampleCount(), 0, CImage::kMaxExtraSamples);
    if (nExtra > 0) {
        // A source that counts extra samples without saying what they are gives them as
        // unspecified.
        std::vector<TExtraSamples> extra(static_cast<size_t>(nExtra), eExtraUnspecified);
        if (TExtraSamples const* pExtra = pSource->GetExtraSamples())
            std::copy(pExtra, pExtra + nExtra, extra.begin());
        pPage->SetExtraSamples(extra.data(), nExtra);
    }
    pPage->SetOrientation(pSource->GetOrientation());

    double dX = pSource->GetXResolution();
    double dY = pSource->GetYResolution();
    if (!(dX >= 10.0))
        dX = parameters.m_dDefaultResolution;
    if (!(dY >= 10.0))
        dY = parameters.m_dDefaultResolution;
    pPage->SetResolution(dX, dY);

    if (TStreamPtr const pICC = pSource->GetICCProfile())
        pPage->SetICCProfile(pICC.get());
    if (TStreamPtr const pXMP = pSource->GetXMPPacket())
        pPage->SetXMPPacket(pXMP.get());

    int32_t const nCompression = pSource->GetCompression();
    if (nCompression == eCCITTRLE || nCompression == eCCITTFax3 || nCompression == eCCITTFax4) {
        pPage->SetFillOrder(pSource->GetFillOrder());
        pPage->SetT4Options(pSource->GetT4Options());
        pPage->SetT6Options(pSource->GetT6Options());
    }

    if (TStreamPtr const pCompressed = pSource->GetCompressedStream()) {
        pPage->SetCompression(nCompression == eOJPEG && parameters.m_bNewJpeg ? eJPEG : nCompression);
        pPage->SetData(pCompressed.get(), false);
    } else {
        bool const bBitonal = nBits == 1 && pSource->GetSamplesPerPixel() == 1;
        pPage->SetCompression(bBitonal ? eCCITTFax4 : eLZW);
        if (bBitonal) {
            // The encoder writes its own bit order and options.
            pPage->SetFillOrder(0);
            pPage->SetT4Options(0);
            pPage->SetT6Options(0);
        }
        if (nCompression == eJPEG && nPhotometric == eYCbCr)
            pPage->SetPhotometric(eRGB);
        TStreamPtr const pSamples = pSource->GetSamples();
        if (!pSamples)
            return false;
        pPage->SetData(pSamples.get(), true);
    }
    return pPage->Write();
}

} // namespace TIFF
