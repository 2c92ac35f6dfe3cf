// Graphics operators and their parameter records, and image masks. Cloning and
// assignment follow one rule: counted resources are shared, value data is copied, owned
// arrays and fragments are duplicated.
#include <libdoc/docgraphics.h>

#include <duzuru/core/ruvbuffer.h>

#include <cstring>

namespace DOC {

// ---------------------------------------------------------------------------------------
// CMask

CMask::CMask(int32_t iKind, IImageBase* pImage) : m_iKind(iKind), m_pImage(pImage) {}

CMask::~CMask() = default;

bool CMask::OnIsValid() const
{
    return true;
}

// ---------------------------------------------------------------------------------------
// Records

CTransparency::CTransparency(double dAlpha, ISoftMask* pSoftMask, TBlendMode iBlendMode, TAlphaSource iAlphaSource)
    : m_dAlpha(dAlpha), m_pSoftMask(RUV::IsObjectAddress(pSoftMask) ? pSoftMask : nullptr), m_iBlendMode(iBlendMode),
      m_iAlphaSource(iAlphaSource)
{
}

CPathParams::CPathParams(IColorSpace* pFillColorSpace, CColor const& fillColor, IPattern* pFillPattern,
                         double dFillAlpha, TAlphaSource iFillAlphaSource, TOverprint iFillOverprint,
                         TPDFFillRule iFillRule, IColorSpace* pStrokeColorSpace, CColor const& strokeColor,
                         IPattern* pStrokePattern, double dStrokeAlpha, TAlphaSource iStrokeAlphaSource,
                         TOverprint iStrokeOverprint, CStrokeShape const& strokeShape, bool bClip,
                         TPDFFillRule iClipRule, double dFlatness, TRenderingIntent iRenderingIntent,
                         TBlendMode iBlendMode)
{
    m_Fill.m_pColorSpace = RUV::IsObjectAddress(pFillColorSpace) ? pFillColorSpace : nullptr;
    m_Fill.m_Color = fillColor;
    m_Fill.m_pPattern = RUV::IsObjectAddress(pFillPattern) ? pFillPattern : nullptr;
    m_Fill.m_Transparency.m_dAlpha = dFillAlpha;
    m_Fill.m_Transparency.m_iAlphaSource = iFillAlphaSource;
    m_Fill.m_Transparency.m_iBlendMode = iBlendMode;
    m_Fill.m_iOverprint = iFillOverprint;
    m_Fill.m_iFillRule = iFillRule;
    m_Stroke.m_pColorSpace = RUV::IsObjectAddress(pStrokeColorSpace) ? pStrokeColorSpace : nullptr;
    m_Stroke.m_Color = strokeColor;
    m_Stroke.m_pPattern = RUV::IsObjectAddress(pStrokePattern) ? pStrokePattern : nullptr;
    m_Stroke.m_Transparency.m_dAlpha = dStrokeAlpha;
    m_Stroke.m_Transparency.m_iAlphaSource = iStrokeAlphaSource;
    m_Stroke.m_Transparency.m_iBlendMode = iBlendMode;
    m_Stroke.m_iOverprint = iStrokeOverprint;
    static_cast<CStrokeShape&>(m_Stroke) = strokeShape;
    m_bClip = bClip;
    m_iClipRule = iClipRule;
    m_dFlatness = dFlatness;
    m_iRenderingIntent = iRenderingIntent;
}

// ---------------------------------------------------------------------------------------
// CText

CText::CText(CText const& other)
{
    *this = other;
}

CText& CText::operator=(CText const& other)
{
    if (this == &other)
        return *this;
    Clear();
    for (int i = 0; i < other.m_Strings.size(); ++i)
        AddString(other.m_Strings[i], other.m_Lengths[i]);
    m_Adjustments = other.m_Adjustments;
    return *this;
}

CText::~CText()
{
    Clear();
}

void CText::Clear() noexcept
{
    for (unsigned char* pBlock : m_Strings)
        RUV::BufferDetail::HeapFree(pBlock);
    m_Strings.Clear();
    m_Lengths.Clear();
    m_Adjustments.Clear();
}

void CText::AddString(unsigned char const* pBytes, uint64_t nLength)
{
    auto* pBlock = static_cast<unsigned char*>(RUV::BufferDetail::HeapAllocate(nLength ? nLength : 1));
    if (nLength)
        std::memcpy(pBlock, pBytes, nLength);
    try {
        m_Lengths.push_back(nLength);
        m_Strings.push_back(pBlock);
    } catch (...) {
        if (m_Lengths.size() > m_Strings.size())
            m_Lengths.Delete(m_Lengths.size() - 1);
        RUV::BufferDetail::HeapFree(pBlock);
        throw;
    }
}

void CText::AddAdjustment(double dAdjustment)
{
    if (dAdjustment == 0.0)
        return;
    int const nIndex = m_Strings.size();
    if (m_Adjustments.size() <= nIndex)
        m_Adjustments.SetSize(nIndex + 1);
    m_Adjustments[nIndex] += dAdjustment;
}

bool CText::operator==(CText const& other) const
{
    if (m_Strings.size() != other.m_Strings.size() || m_Adjustments.size() != other.m_Adjustments.size())
        return false;
    for (int i = 0; i < m_Strings.size(); ++i) {
        if (m_Lengths[i] != other.m_Lengths[i] ||
            (m_Lengths[i] && std::memcmp(m_Strings[i], other.m_Strings[i], m_Lengths[i]) != 0))
            return false;
    }
    for (int i = 0; i < m_Adjustments.size(); ++i)
        if (!(m_Adjustments[i] == other.m_Adjustments[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// CPaintTextParams

CPaintTextParams::CPaintTextParams(CPaintTextParams const& other) : m_bKnockout(false)
{
    *this = other;
}

CPaintTextParams& CPaintTextParams::operator=(CPaintTextParams const& other)
{
    // Freeing the fragments first would destroy what is about to be copied.
    if (this == &other)
        return *this;
    m_bKnockout = other.m_bKnockout;
    Clear();
    for (CTextFragmentParams const* pFragment : other.m_Fragments) {
        auto* pCopy = new CTextFragmentParams(*pFragment);
        try {
            m_Fragments.push_back(pCopy);
        } catch (...) {
            delete pCopy;
            throw;
        }
    }
    return *this;
}

CPaintTextParams::~CPaintTextParams()
{
    Clear();
}

void CPaintTextParams::DeleteFragment(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_Fragments.size())
        return;
    delete m_Fragments[nIndex];
    m_Fragments.Delete(nIndex);
}

void CPaintTextParams::Clear() noexcept
{
    for (CTextFragmentParams* pFragment : m_Fragments)
        delete pFragment;
    m_Fragments.Clear();
}

// ---------------------------------------------------------------------------------------
// Operators

void COperatorBase::Free() noexcept
{
    void* p = m_pParams;
    int32_t const iParamsType = m_iParamsType;
    m_pParams = nullptr;
    m_iParamsType = eParamsNone;
    m_iType = eNone;
    if (!p)
        return;
    switch (iParamsType) {
    case eParamsMatrix:
        delete static_cast<RUV::CTransformMatrix*>(p);
        break;
    case eParamsPath:
        delete static_cast<CPaintPathParams*>(p);
        break;
    case eParamsImage:
        delete static_cast<CPaintImageParams*>(p);
        break;
    case eParamsImageMask:
        delete static_cast<CPaintImageMaskParams*>(p);
        break;
    case eParamsGroup:
        delete static_cast<CPaintGroupParams*>(p);
        break;
    case eParamsShading:
        delete static_cast<CPaintShadingParams*>(p);
        break;
    case eParamsText:
        delete static_cast<CPaintTextParams*>(p);
        break;
    default:
        // 0, 5 and unknown kinds own nothing.
        break;
    }
}

void COperatorBase::TakeFrom(COperatorBase& other) noexcept
{
    if (this == &other)
        return;
    Free();
    m_iType = other.m_iType;
    m_iParamsType = other.m_iParamsType;
    m_pParams = other.m_pParams;
    other.m_iType = eNone;
    other.m_iParamsType = eParamsNone;
    other.m_pParams = nullptr;
}

RUV::CTransformMatrix* COperatorBase::GetMatrix() const
{
    return m_iParamsType == eParamsMatrix ? static_cast<RUV::CTransformMatrix*>(m_pParams) : nullptr;
}
CPaintPathParams* COperatorBase::GetPathParams() const
{
    return m_iParamsType == eParamsPath ? static_cast<CPaintPathParams*>(m_pParams) : nullptr;
}
CPaintImageParams* COperatorBase::GetImageParams() const
{
    return m_iParamsType == eParamsImage ? static_cast<CPaintImageParams*>(m_pParams) : nullptr;
}
CPaintImageMaskParams* COperatorBase::GetImageMaskParams() const
{
    return m_iParamsType == eParamsImageMask ? static_cast<CPaintImageMaskParams*>(m_pParams) : nullptr;
}
CPaintGroupParams* COperatorBase::GetGroupParams() const
{
    return m_iParamsType == eParamsGroup ? static_cast<CPaintGroupParams*>(m_pParams) : nullptr;
}
CPaintShadingParams* COperatorBase::GetShadingParams() const
{
    return m_iParamsType == eParamsShading ? static_cast<CPaintShadingParams*>(m_pParams) : nullptr;
}
CPaintTextParams* COperatorBase::GetTextParams() const
{
    return m_iParamsType == eParamsText ? static_cast<CPaintTextParams*>(m_pParams) : nullptr;
}

namespace {

template <class T>
void* CloneRecord(void* p)
{
    return p ? new T(*static_cast<T const*>(p)) : nullptr;
}

} // namespace

COperator COperator::Clone() const
{
    void* pParams = m_pParams;
    switch (m_iParamsType) {
    case eParamsMatrix:
        pParams = CloneRecord<RUV::CTransformMatrix>(m_pParams);
        break;
    case eParamsPath:
        pParams = CloneRecord<CPaintPathParams>(m_pParams);
        break;
    case eParamsImage:
        pParams = CloneRecord<CPaintImageParams>(m_pParams);
        break;
    case eParamsImageMask:
        pParams = CloneRecord<CPaintImageMaskParams>(m_pParams);
        break;
    case eParamsGroup:
        pParams = CloneRecord<CPaintGroupParams>(m_pParams);
        break;
    case eParamsShading:
        pParams = CloneRecord<CPaintShadingParams>(m_pParams);
        break;
    case eParamsText:
        pParams = CloneRecord<CPaintTextParams>(m_pParams);
        break;
    default:
        break;
    }
    return COperator(m_iType, m_iParamsType, pParams);
}

CTempOperator COperator::MakeSave()
{
    return CTempOperator(eSave, eParamsNone, nullptr);
}

CTempOperator COperator::MakeRestore()
{
    return CTempOperator(eRestore, eParamsNone, nullptr);
}

CTempOperator COperator::MakeTransform(RUV::CTransformMatrix const& matrix)
{
    return CTempOperator(eModifyTransform, eParamsMatrix, new RUV::CTransformMatrix(matrix));
}

CTempOperator COperator::Make(CPaintPathParams* p)
{
    return CTempOperator(ePaintPath, eParamsPath, p);
}
CTempOperator COperator::Make(CPaintImageParams* p)
{
    return CTempOperator(ePaintImage, eParamsImage, p);
}
CTempOperator COperator::Make(CPaintImageMaskParams* p)
{
    return CTempOperator(ePaintImageMask, eParamsImageMask, p);
}
CTempOperator COperator::Make(CPaintGroupParams* p)
{
    return CTempOperator(ePaintGroup, eParamsGroup, p);
}
CTempOperator COperator::Make(CPaintShadingParams* p)
{
    return CTempOperator(ePaintShading, eParamsShading, p);
}
CTempOperator COperator::Make(CPaintTextParams* p)
{
    return CTempOperator(ePaintText, eParamsText, p);
}

} // namespace DOC
