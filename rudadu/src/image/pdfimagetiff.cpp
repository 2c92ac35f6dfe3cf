#include <rudadu/image/pdfimagetiff.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

namespace {

using TKind = DOC::CColorSpace::TType;

bool HasValidObject(CImage const& image)
{
    PDF::CObject const* const pObject = image.get();
    return RUV::IsObjectAddress(pObject) && pObject->IsValid();
}

} // namespace

CTiffDocument::CTiffDocument(CImage const& image, RUV::IErrorContext* pErrorContext)
    : TIFF::CDocument(nullptr, nullptr, false), m_image(image), m_pImageErrorContext(pErrorContext)
{
    // The first reader starts at the first row.
    if (TByteStream* const pSamples = m_image.GetSamples(); RUV::IsObjectAddress(pSamples))
        pSamples->Reset();
}

CTiffDocument::~CTiffDocument() = default;

bool CTiffDocument::OnIsValid() const
{
    return HasValidObject(m_image);
}

int32_t CTiffDocument::GetPageCount()
{
    return 1;
}

TIFF::CPage* CTiffDocument::GetPage(int32_t /*nPage*/)
{
    if (!IsValid())
        return nullptr;
    return new CTiffPage(this, m_pImageErrorContext);
}

TIFF::CPage* CTiffDocument::CreatePage()
{
    return nullptr;
}

CTiffPage::CTiffPage(CTiffDocument* pDocument, RUV::IErrorContext* pErrorContext)
    : TIFF::CPage(pDocument), m_pView(pDocument), m_pErrorContext(pErrorContext)
{
    if (!RUV::IsObjectAddress(pDocument))
        return;
    PDF::CImage& image = pDocument->GetImage();
    bool const bObject = HasValidObject(image);
    // A colour space that cannot be resolved (an image of no file and no document)
    // leaves the page invalid: nothing could describe its samples.
    CColorSpace* const pSpace = bObject ? image.GetColorSpace() : nullptr;
    if (!pSpace)
        return;
    m_nKind = pSpace->GetType();
    m_nComponents = pSpace->GetComponentsPerPixel();
    m_bValid = true;
    bool const bRGB = m_nKind == TKind::eDeviceRGB ||
                      ((m_nKind == TKind::eCalRGB || m_nKind == TKind::eICCBased) && m_nComponents == 3);
    if (bRGB)
        SetClass(TIFF::eClassRGB);
}

CTiffPage::~CTiffPage() = default;

bool CTiffPage::OnIsValid() const
{
    return m_bValid;
}

double CTiffPage::GetXResolution() const
{
    return m_pView ? m_pView->GetImage().GetXDPI() : 0.0;
}

double CTiffPage::GetYResolution() const
{
    return m_pView ? m_pView->GetImage().GetYDPI() : 0.0;
}

int32_t CTiffPage::GetWidth() const
{
    // "Width", else the inline abbreviation "W"; 0 without either or without object.
    return m_pView ? m_pView->GetImage().GetWidth() : 0;
}

int32_t CTiffPage::GetHeight() const
{
    return m_pView ? m_pView->GetImage().GetHeight() : 0;
}

int32_t CTiffPage::GetSamplesPerPixel() const
{
    return m_nComponents;
}

int32_t CTiffPage::GetBitsPerSample() const
{
    return m_pView ? m_pView->GetImage().GetBitsPerComponent() : 0;
}

int32_t CTiffPage::GetExtraSampleCount() const
{
    return 0;
}

int32_t CTiffPage::GetPhotometric() const
{
    if (!m_bValid)
        return TIFF::eBlackIsZero;
    switch (m_nKind) {
    case TKind::eDeviceGray:
        return TIFF::eBlackIsZero;
    case TKind::eDeviceRGB:
        return TIFF::eRGB;
    case TKind::eDeviceCMYK:
    case TKind::eSeparation:
        return TIFF::eSeparated;
    case TKind::eCalRGB:
    case TKind::eICCBased:
        // Calibrated and profiled spaces are stored as the device space of their
        // component count.
        if (m_nComponents == 3)
            return TIFF::eRGB;
        if (m_nComponents == 4)
            return TIFF::eSeparated;
        if (m_nComponents == 1)
            return TIFF::eBlackIsZero;
        break;
    default:
        break;
    }
    RUV_LOG_INFO("GetPhotometric() doesn't implement case {:d}. Default PhotometricInterpretation BlackIsZero used.",
                 m_nKind);
    return TIFF::eBlackIsZero;
}

TIFF::TStreamPtr CTiffPage::GetSamples()
{
    if (!m_pView)
        return {};
    TByteStream* const pSamples = m_pView->GetImage().GetSamples();
    if (!RUV::IsObjectAddress(pSamples))
        return {};
    // The stream is the image's own: every reader starts again at the first row.
    pSamples->Reset();
    return TIFF::TStreamPtr(pSamples);
}

TIFF::TStreamPtr CTiffPage::GetCompressedStream()
{
    if (!m_pView)
        return {};
    PDF::CImage& image = m_pView->GetImage();
    if (!RUV::IsObjectAddress(image.get()))
        return {};
    CObjectPtr const pStreamObject = image->GetStreamObject();
    if (!RUV::IsObjectAddress(pStreamObject.get()))
        return {};
    // A new stream comes with no reference: the pointer takes the first.
    TIFF::TStreamPtr pStored(pStreamObject->GetStream());
    if (!RUV::IsObjectAddress(pStored.get()))
        return {};
    return pStored;
}

TIFF::TStreamPtr CTiffPage::GetXMPPacket()
{
    return {};
}

TIFF::TStreamPtr CTiffPage::GetICCProfile()
{
    return {};
}

} // namespace PDF
