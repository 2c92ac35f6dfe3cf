// The appearance generator: font selection for a text, the default appearance, line
// breaking, automatic size, quadding, comb cells and check glyphs.
#include <rudadu/annotation/pdfapgenerator.h>

namespace PDF {

CAPGenerator::CAPGenerator(CDocument* pDocument, CObjectPtr const& pResources,
                           RUV::IBasicStream<unsigned char>* pStream, bool bFlag)
    : CContentGeneratorEx(pDocument, pResources, pStream), m_bFlag(bFlag)
{
    m_iPrecision = 6;
}

CAPGenerator::~CAPGenerator() = default;

CFont* CAPGenerator::SetFont(CStandardFont const* /*pStandardFont*/, unsigned short const* /*szText*/,
                             int /*nLength*/)
{
    return nullptr;
}

bool CAPGenerator::DefaultAppearance(CString const& /*da*/, unsigned short const* /*szText*/)
{
    return false;
}

void CAPGenerator::SetStrokeColorSpace(CColorSpace* pColorSpace)
{
    CContentGeneratorEx::SetStrokeColorSpace(pColorSpace);
}

void CAPGenerator::SetFillColorSpace(CColorSpace* pColorSpace)
{
    CContentGeneratorEx::SetFillColorSpace(pColorSpace);
}

bool CAPGenerator::IsUnicodeFont()
{
    return false;
}

bool CAPGenerator::LayoutText(CRect const& /*rect*/, unsigned short const* /*szText*/, bool /*bMultiLine*/,
                              CAnnotation::TQuadding /*eQuadding*/)
{
    return false;
}

void CAPGenerator::TryLayoutText(CRect const& /*rect*/, unsigned short const* /*szText*/, bool /*bMultiLine*/,
                                 bool /*bCompressLeading*/)
{
}

bool CAPGenerator::DoLayoutText(CRect const& /*rect*/, unsigned short const* /*szText*/, bool /*bMultiLine*/,
                                CAnnotation::TQuadding /*eQuadding*/)
{
    return false;
}

void CAPGenerator::UpdateSize(double /*dSize*/, bool /*bMultiLine*/) {}

bool CAPGenerator::LayoutCombText(CRect const& /*rect*/, unsigned short const* /*szText*/, int /*nMaxLength*/)
{
    return false;
}

bool CAPGenerator::LayoutCheck(CRect const& /*rect*/, unsigned short /*nCode*/)
{
    return false;
}

} // namespace PDF
