// [/ICCBased stream]: the embedded profile with its fallbacks (the components from the
// profile, the Alternate or N; the format from the profile, the alternate or N; an
// alternate in every case one can be found), and conversions through transforms made
// once per target format.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvstream.h>

namespace PDF {

namespace {

// N of the profile stream; outside 1 to 32 (no colour holds more) it counts as unknown.
int ReadComponents(CObjectPtr const& pStream)
{
    CObjectPtr const pN = pStream->GetEntry("N");
    if (!pN->IsNumber())
        return 0;
    double const d = pN->GetRealValue();
    return d >= 1.0 && d <= CColor::c_nMaxComponents ? pN->GetIntegerValue() : 0;
}

int ComponentsOf(PDF::CColorSpace const* pSpace)
{
    int const n = pSpace->GetComponentsPerPixel();
    return n >= 1 && n <= CColor::c_nMaxComponents ? n : 0;
}

} // namespace

CICCBasedColorSpace::CICCBasedColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject)
{
    CObjectPtr const pStream = pObject->GetAt(1);
    bool const bStream = RUV::IsObjectAddress(pStream.get());
    CObjectPtr pAlternateEntry;
    if (bStream) {
        m_iComponents = ReadComponents(pStream);
        pAlternateEntry = pStream->GetEntry("Alternate");
        if (RUV::IsObjectAddress(pAlternateEntry.get()) && !IsSameObject(pAlternateEntry, pObject)) {
            m_pAlternate = Create(pDocument, pAlternateEntry);
            if (m_pAlternate)
                m_iComponents = ComponentsOf(m_pAlternate);
        } else {
            pAlternateEntry = CObjectPtr();
        }
    }

    bool bProfileCreated = false;
    if (m_pCMS && bStream && pStream->IsStream()) {
        CByteStreamPtr const pData = pStream->GetDecodedStream();
        if (pData.IsValid())
            m_pProfile = m_pCMS->CreateProfile(pData.get());
    }
    if (m_pProfile) {
        bProfileCreated = true;
        int const n = m_pProfile->GetComponents();
        if (n != m_iComponents) {
            m_iComponents = n >= 1 && n <= CColor::c_nMaxComponents ? n : 0;
            if (m_pAlternate && m_pAlternate->GetComponentsPerPixel() != m_iComponents)
                m_pAlternate = nullptr;
        }
        switch (m_pProfile->GetColorSpace()) {
        case DOC::CCMS::eCSGray:
            m_iFormat = DOC::CCMS::eFmtGray8;
            break;
        case DOC::CCMS::eCSRGB:
            m_iFormat = DOC::CCMS::eFmtRGB8;
            break;
        case DOC::CCMS::eCSCMYK:
            m_iFormat = DOC::CCMS::eFmtCMYK8;
            break;
        case DOC::CCMS::eCSLab:
            m_iFormat = DOC::CCMS::eFmtLab8;
            break;
        default:
            if (m_pAlternate) {
                switch (m_pAlternate->GetType()) {
                case eDeviceGray:
                    m_iFormat = DOC::CCMS::eFmtGray8;
                    break;
                case eDeviceRGB:
                    m_iFormat = DOC::CCMS::eFmtRGB8;
                    break;
                case eDeviceCMYK:
                    m_iFormat = DOC::CCMS::eFmtCMYK8;
                    break;
                case eLab:
                    m_iFormat = DOC::CCMS::eFmtLab8;
                    break;
                default:
                    break;
                }
            }
            break;
        }
        m_aTransforms[DOC::CCMS::eFmtBGRA8] =
            m_pCMS->CreateTransform(m_pProfile, m_pCMS->m_pRGBProfile, m_iFormat, DOC::CCMS::eFmtBGRA8,
                                    DOC::CCMS::eIntentRelativeColorimetric, m_pCMS->GetBlackPointCompensation(), true);
        if (!m_aTransforms[DOC::CCMS::eFmtBGRA8]) {
            // The profile cannot be connected: the space falls back on N and the
            // alternate.
            delete m_pProfile;
            m_pProfile = nullptr;
            m_iFormat = DOC::CCMS::eFmtNone;
            m_pAlternate = nullptr;
            m_iComponents = bStream ? ReadComponents(pStream) : 0;
            if (m_iComponents == 0 && RUV::IsObjectAddress(pAlternateEntry.get())) {
                m_pAlternate = Create(pDocument, pAlternateEntry);
                if (m_pAlternate)
                    m_iComponents = ComponentsOf(m_pAlternate);
            }
        }
    }

    if (bProfileCreated && m_iFormat == DOC::CCMS::eFmtNone) {
        if (m_iComponents == 3)
            m_iFormat = DOC::CCMS::eFmtRGB8;
        else if (m_iComponents == 4)
            m_iFormat = DOC::CCMS::eFmtCMYK8;
        else if (m_iComponents == 1)
            m_iFormat = DOC::CCMS::eFmtGray8;
    }

    if (!m_pAlternate && pDocument) {
        int iType = -1;
        switch (m_iFormat) {
        case DOC::CCMS::eFmtGray8:
            iType = eDeviceGray;
            break;
        case DOC::CCMS::eFmtRGB8:
            iType = eDeviceRGB;
            break;
        case DOC::CCMS::eFmtCMYK8:
            iType = eDeviceCMYK;
            break;
        case DOC::CCMS::eFmtLab8:
            iType = eLab;
            break;
        default:
            iType = m_iComponents == 1 ? eDeviceGray : m_iComponents == 3 ? eDeviceRGB : m_iComponents == 4 ? eDeviceCMYK : -1;
            break;
        }
        if (iType >= 0)
            m_pAlternate = pDocument->CreateColorSpace(iType);
    }
}

void CICCBasedColorSpace::SetAlternate(PDF::CColorSpace* pAlternate)
{
    // A null alternate has no object to write: the call is refused.
    if (!pAlternate)
        return;
    m_pAlternate = pAlternate;
    CObjectPtr const pStream = GetObject()->GetAt(1);
    if (RUV::IsObjectAddress(pStream.get()) && RUV::IsObjectAddress(pAlternate->GetObject().get()))
        pStream->AddEntry("Alternate", pAlternate->GetObject());
}

DOC::CColorSpace::TType CICCBasedColorSpace::OnGetType() const
{
    return eICCBased;
}

char const* CICCBasedColorSpace::OnGetName() const
{
    return "ICCBased";
}

int CICCBasedColorSpace::OnGetComponentsPerPixel() const
{
    return m_iComponents;
}

char const* CICCBasedColorSpace::OnGetColorantName(int nIndex) const
{
    return m_pAlternate ? m_pAlternate->GetColorantName(nIndex) : nullptr;
}

DOC::CColorProfile* CICCBasedColorSpace::OnGetColorProfile() const
{
    if (m_pProfile)
        return m_pProfile;
    return m_pAlternate ? m_pAlternate->GetColorProfile() : nullptr;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CICCBasedColorSpace::OnGetProfile() const
{
    if (!m_pProfile)
        return {};
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, 8192));
    if (!m_pProfile->Save(pStream.get()))
        return {};
    pStream->Reset();
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pStream.get());
}

RUV::CObjectPtr<DOC::IColorSpace> CICCBasedColorSpace::OnGetAlternateSpace() const
{
    return RUV::CObjectPtr<DOC::IColorSpace>(static_cast<DOC::CColorSpace*>(m_pAlternate));
}

bool CICCBasedColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    return m_pAlternate && m_pAlternate->Decode(pPixel, color);
}

bool CICCBasedColorSpace::OnIsMonochrome() const
{
    return m_iComponents == 1;
}

bool CICCBasedColorSpace::OnIsColor() const
{
    return m_iComponents > 1;
}

RUV::CSlice<double const> CICCBasedColorSpace::OnGetRange() const
{
    if (m_pAlternate)
        return m_pAlternate->GetRange();
    return DOC::CColorSpace::OnGetRange();
}

bool CICCBasedColorSpace::EnsureTransform(DOC::CCMS::TColorFormat iFormat) const
{
    if (m_aTransforms[iFormat] || GetTransform(iFormat))
        return true;
    if (!m_pAlternate || !m_pCMS)
        return false;
    // The profile does not connect to this target: the alternate's profile, with the
    // samples as they are, stands in for it.
    DOC::CColorProfile* const pTarget = iFormat == DOC::CCMS::eFmtCMYK8   ? m_pCMS->m_pCMYKProfile
                                        : iFormat == DOC::CCMS::eFmtGray8 ? m_pCMS->m_pGrayProfile
                                                                          : m_pCMS->m_pRGBProfile;
    m_aTransforms[iFormat] =
        m_pCMS->CreateTransform(m_pAlternate->GetColorProfile(), pTarget, m_iFormat, iFormat,
                                DOC::CCMS::eIntentRelativeColorimetric, m_pCMS->GetBlackPointCompensation(), true);
    return m_aTransforms[iFormat] != nullptr;
}

bool CICCBasedColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToRGB(color, pRGB);
    return EnsureTransform(DOC::CCMS::eFmtBGRA8) && DOC::CColorSpace::OnColorToRGB(color, pRGB);
}

bool CICCBasedColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToCMYK(color, pCMYK);
    return EnsureTransform(DOC::CCMS::eFmtCMYK8) && DOC::CColorSpace::OnColorToCMYK(color, pCMYK);
}

bool CICCBasedColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToCMYK(pSource, pDestination, nCount);
    return EnsureTransform(DOC::CCMS::eFmtCMYK8) && DOC::CColorSpace::OnRowToCMYK(pSource, pDestination, nCount);
}

bool CICCBasedColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToGray(color, dGray);
    return EnsureTransform(DOC::CCMS::eFmtGray8) && DOC::CColorSpace::OnColorToGray(color, dGray);
}

bool CICCBasedColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                     DOC::CCMS::TColorFormat iFormat) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToRGB(pSource, pDestination, nCount, iFormat);
    if (iFormat != DOC::CCMS::eFmtRGB8 && iFormat != DOC::CCMS::eFmtBGRA8)
        return false;
    return EnsureTransform(iFormat) && DOC::CColorSpace::OnRowToRGB(pSource, pDestination, nCount, iFormat);
}

bool CICCBasedColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToGray(pSource, pDestination, nCount);
    return EnsureTransform(DOC::CCMS::eFmtGray8) && DOC::CColorSpace::OnRowToGray(pSource, pDestination, nCount);
}

} // namespace PDF
