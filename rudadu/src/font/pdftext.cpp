// Text runs: per-character advances from the font and the rectangle a run covers.
#include <rudadu/font/pdftext.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PDF {

namespace {

// Across the baseline, in units of the font size: what a font without a measured box
// covers, and half the width of a vertical line.
constexpr double c_dGenericLow = -0.25;
constexpr double c_dGenericHigh = 1.0;
constexpr double c_dVerticalHalf = 0.4;

bool HasArea(CRect const& r)
{
    return r.left != r.right && r.bottom != r.top;
}

} // namespace

CText::~CText()
{
    delete[] m_pText;
}

CText::CText(CText const& other)
    : m_dX(other.m_dX), m_dY(other.m_dY), m_dFontSize(other.m_dFontSize), m_dHorizScaling(other.m_dHorizScaling),
      m_dRise(other.m_dRise), m_dCharSpacing(other.m_dCharSpacing), m_dWordSpacing(other.m_dWordSpacing),
      m_dLeading(other.m_dLeading), m_nLength(other.m_nLength), m_pFont(other.m_pFont),
      m_textMatrix(other.m_textMatrix), m_bVertical(other.m_bVertical), m_bFirstAdvance(other.m_bFirstAdvance),
      m_dFirstAdvance(other.m_dFirstAdvance), m_widths(other.m_widths), m_spaces(other.m_spaces)
{
    if (other.m_pText) {
        m_pText = new unsigned short[m_nLength + 1];
        std::memcpy(m_pText, other.m_pText, (m_nLength + 1) * sizeof(unsigned short));
    }
}

CText& CText::operator=(CText const& other)
{
    if (this != &other) {
        CText copy(other);
        std::swap(m_pText, copy.m_pText);
        m_dX = other.m_dX;
        m_dY = other.m_dY;
        m_dFontSize = other.m_dFontSize;
        m_dHorizScaling = other.m_dHorizScaling;
        m_dRise = other.m_dRise;
        m_dCharSpacing = other.m_dCharSpacing;
        m_dWordSpacing = other.m_dWordSpacing;
        m_dLeading = other.m_dLeading;
        m_nLength = other.m_nLength;
        m_pFont = other.m_pFont;
        m_textMatrix = other.m_textMatrix;
        m_bVertical = other.m_bVertical;
        m_bFirstAdvance = other.m_bFirstAdvance;
        m_dFirstAdvance = other.m_dFirstAdvance;
        m_widths = other.m_widths;
        m_spaces = other.m_spaces;
    }
    return *this;
}

void CText::SetText(unsigned short const* pText, int nLength)
{
    if (nLength < 0) {
        nLength = 0;
        if (pText)
            while (pText[nLength])
                ++nLength;
    }
    if (!pText)
        nLength = 0;
    delete[] m_pText;
    m_pText = new unsigned short[nLength + 1];
    if (nLength > 0)
        std::memcpy(m_pText, pText, nLength * sizeof(unsigned short));
    m_pText[nLength] = 0;
    m_nLength = nLength;
    m_bFirstAdvance = false;
    m_widths.assign(nLength, 0.0);
    m_spaces.assign(nLength, 0);
    if (!m_pFont)
        return;
    CEncoding* pEncoding = m_pFont->GetEncoding();
    if (!pEncoding)
        return;
    bool const bCID = m_pFont->IsCID();
    double const* pWidths = bCID ? nullptr : m_pFont->GetWidths();
    double const dScale = m_pFont->GetScale();
    for (int i = 0; i < nLength; ++i) {
        int const nCode = pEncoding->Encode(m_pText[i]);
        if (nCode < 0)
            continue;
        if (bCID) {
            // Vertical runs advance by the vertical displacement, in 1/1000 of text space.
            m_widths[i] = 0.001 * (m_bVertical ? m_pFont->GetW1(nCode) : m_pFont->GetW0(nCode));
        } else {
            if (nCode > 255)
                continue;
            m_widths[i] = pWidths ? pWidths[nCode] * dScale : 0;
            m_spaces[i] = nCode == 32;
        }
    }
}

double CText::GetAdvance(int i) const noexcept
{
    if (i < 0 || i >= GetCount())
        return 0;
    if (i == 0 && m_bFirstAdvance)
        return m_dFirstAdvance;
    double const d = m_widths[i] * m_dFontSize + m_dCharSpacing + (m_spaces[i] ? m_dWordSpacing : 0);
    return m_bVertical ? d : d * m_dHorizScaling;
}

void CText::GetCrossExtent(double& dLow, double& dHigh) const
{
    dLow = c_dGenericLow;
    dHigh = c_dGenericHigh;
    if (!m_pFont || m_pFont->GetType() != CFont::eType3)
        return;
    CRect box;
    if (!m_pFont->GetCharProcsBBox(box)) {
        box = (*m_pFont)->GetEntry("FontBBox");
        if (!HasArea(box))
            return;
    }
    CTransformMatrix matrix;
    m_pFont->GetFontMatrix(matrix);
    double const ys[4] = {matrix.b * box.left + matrix.d * box.bottom + matrix.f,
                          matrix.b * box.right + matrix.d * box.bottom + matrix.f,
                          matrix.b * box.left + matrix.d * box.top + matrix.f,
                          matrix.b * box.right + matrix.d * box.top + matrix.f};
    dLow = *std::min_element(ys, ys + 4);
    dHigh = *std::max_element(ys, ys + 4);
}

bool CText::GetBoundingBox(CRect& box, int nFirst, int nCount) const
{
    box = CRect::Null;
    int const n = GetCount();
    if (nFirst < 0 || nFirst >= n)
        return false;
    int const nEnd = nCount < 0 || nCount > n - nFirst ? n : nFirst + nCount;
    if (nEnd <= nFirst)
        return false;
    double dStart = 0;
    for (int i = 0; i < nFirst; ++i)
        dStart += GetAdvance(i);
    double dEnd = dStart;
    for (int i = nFirst; i < nEnd; ++i)
        dEnd += GetAdvance(i);
    double const size = m_dFontSize;
    double x1, y1, x2, y2;
    if (m_bVertical) {
        x1 = m_dX - c_dVerticalHalf * std::fabs(size);
        x2 = m_dX + c_dVerticalHalf * std::fabs(size);
        y1 = m_dY + m_dRise + dStart;
        y2 = m_dY + m_dRise + dEnd;
    } else {
        double dLow, dHigh;
        GetCrossExtent(dLow, dHigh);
        x1 = m_dX + dStart;
        x2 = m_dX + dEnd;
        y1 = m_dY + m_dRise + dLow * size;
        y2 = m_dY + m_dRise + dHigh * size;
    }
    RUV::CRect mapped(x1, y1, x2, y2);
    m_textMatrix.RUV::CTransformMatrix::Transform(mapped);
    mapped.Normalize();
    box = mapped;
    return true;
}

} // namespace PDF
