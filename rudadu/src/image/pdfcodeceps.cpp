// The EPS writer: one raster page as an image operator with hexadecimal samples.
#include <rudadu/image/pdfcodecformats.h>

#include "pdfcodecsamples.h"

#include <duzuru/core/ruvbufferedstream.h>

#include <cmath>
#include <cstring>

namespace PDF {

// This codec only writes, so the probe, the opening and the page selection all refuse.
bool CCodecEPS::OnCanOpen(RUV::CBufferedInputStream* /*pStream*/)
{
    return false;
}

bool CCodecEPS::OnOpen(RUV::CBufferedInputStream* /*pStream*/)
{
    return false;
}

// Nothing is written yet: the header needs the page's size and colour space, so all output waits
// for OnEndPage.
bool CCodecEPS::OnCreate(RUV::CBufferedOutputStream* /*pStream*/)
{
    return true;
}

bool CCodecEPS::OnSetPage(int /*nPage*/)
{
    return false;
}

// Takes memory for the whole page, so that rows can arrive in any order. A second page is refused,
// since the file holds one image.
bool CCodecEPS::OnBeginPage()
{
    if (m_nPageCount > 0 || m_bPage || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    size_t nRowBytes = 0;
    uint64_t nPage = 0;
    // Both sizes are checked before the cast to size_t and before memory is taken.
    if (!codec::RowBytes(m_nWidth, m_nComponentsPerPixel, m_nBitsPerComponent, nRowBytes) || nRowBytes == 0 ||
        !codec::FitsProduct(nRowBytes, static_cast<uint64_t>(m_nHeight), SIZE_MAX / 4, nPage))
        return false;
    // Rows are stored without padding, so both row sizes agree and OnEndPage can run through the
    // page as one block of bytes.
    m_nBytesPerRow = nRowBytes;
    m_nRawBytesPerRow = nRowBytes;
    if (!codec::Allocate(m_page, static_cast<size_t>(nPage)))
        return false;
    m_bPage = true;
    return true;
}

// The row number decides the place in the page; a row given twice keeps the later samples.
bool CCodecEPS::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_bPage || !IsRowInPage(nRow))
        return false;
    std::memcpy(m_page.data() + static_cast<size_t>(nRow) * m_nBytesPerRow, pRow, m_nBytesPerRow);
    return true;
}

// Reads back from the page being built, so it works only between OnBeginPage and OnEndPage.
bool CCodecEPS::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_bPage || !IsRowInPage(nRow))
        return false;
    std::memcpy(pRow, m_page.data() + static_cast<size_t>(nRow) * m_nBytesPerRow, m_nBytesPerRow);
    return true;
}

bool CCodecEPS::OnEndPage()
{
    if (!m_bPage || !m_pOutput)
        return false;
    char const* szColorSpace = nullptr;
    // Another colour space fails here, before the first byte is written.
    switch (m_eColorSpace) {
    case eColorSpaceGray:
        szColorSpace = "DeviceGray";
        break;
    case eColorSpaceRGB:
        szColorSpace = "DeviceRGB";
        break;
    case eColorSpaceCMYK:
        szColorSpace = "DeviceCMYK";
        break;
    default:
        return false;
    }
    // The point size divides by the resolutions: a page without one takes the default.
    double dFallback = m_dDefaultResolution > 0.0 ? m_dDefaultResolution : 96.0;
    double const dX = m_dXDPI > 0.0 && std::isfinite(m_dXDPI) ? m_dXDPI : dFallback;
    double const dY = m_dYDPI > 0.0 && std::isfinite(m_dYDPI) ? m_dYDPI : dFallback;
    // Pixels become points of 1/72 inch, rounded to the nearest: 2480 pixels at 300 dpi give
    // 595.2, so 595.
    double const dW = std::floor(m_nWidth * 72.0 / dX + 0.5);
    double const dH = std::floor(m_nHeight * 72.0 / dY + 0.5);
    // Converting a double beyond the range of int is undefined, so larger sizes stop at the
    // greatest int.
    int const nW = dW < 2147483647.0 ? static_cast<int>(dW) : 2147483647;
    int const nH = dH < 2147483647.0 ? static_cast<int>(dH) : 2147483647;

    RUV::CBufferedOutputStream* const pOut = m_pOutput;
    // In the header the call stands before bOk, so each statement still runs after a failure while
    // the failure is remembered.
    bool bOk = pOut->WriteString("%!PS-Adobe-3.0 EPSF-3.0\n");
    bOk = pOut->WriteString("%%Creator: ") && pOut->WriteString(GetProducerAddress()) && pOut->WriteString("\n") && bOk;
    // FormatString halves each pair of percent signs, so the four here come out as the two that
    // start a structuring comment.
    bOk = pOut->FormatString("%%%%BoundingBox: 0 0 %d %d\n", nW, nH) && bOk;
    bOk = pOut->FormatString("/%s setcolorspace\n", szColorSpace) && bOk;
    bOk = pOut->FormatString("%d %d scale\n", nW, nH) && bOk;
    bOk = pOut->WriteString("<<\n/ImageType 1\n") && bOk;
    bOk = pOut->FormatString("/Width %d\n/Height %d\n/BitsPerComponent %d\n", m_nWidth, m_nHeight,
                             m_nBitsPerComponent) &&
          bOk;
    // The negative height turns the image over: y = 1, the top of the unit square, maps to row 0,
    // and y = 0 maps to row m_nHeight.
    bOk = pOut->FormatString("/ImageMatrix [%d 0 0 %d 0 %d]\n", m_nWidth, -m_nHeight, m_nHeight) && bOk;
    bOk = pOut->WriteString("/Decode [") && bOk;
    // One pair for each component, so a CMYK page gets four.
    for (int32_t c = 0; c < m_nComponentsPerPixel; ++c)
        bOk = pOut->WriteString(" 0 1") && bOk;
    bOk = pOut->WriteString("]\n/DataSource currentfile /ASCIIHexDecode filter\n>>\nimage\n") && bOk;

    static char const kHex[] = "0123456789ABCDEF";
    size_t const nBytes = static_cast<size_t>(m_nHeight) * m_nRawBytesPerRow;
    for (size_t i = 0; i < nBytes && bOk; ++i) {
        unsigned char const b = m_page[i];
        bOk = pOut->WriteChar(kHex[b >> 4]) && pOut->WriteChar(kHex[b & 15]);
        // Breaks the line after 40 bytes, that is 80 digits, but not after the last byte.
        if (bOk && i % 40 == 39 && i + 1 < nBytes)
            bOk = pOut->WriteChar('\n');
    }
    // Marks the end of the data for the ASCIIHexDecode filter.
    bOk = bOk && pOut->WriteChar('>');
    m_page.clear();
    // clear() alone keeps the capacity; this asks for the page's memory back.
    m_page.shrink_to_fit();
    m_bPage = false;
    return bOk;
}

bool CCodecEPS::OnClose()
{
    m_page.clear();
    m_page.shrink_to_fit();
    m_bPage = false;
    return false;
}

char const* CCodecEPS::OnGetName() const
{
    return "EPS";
}

CCodec::TStream* CCodecEPS::OnGetCompressedStream()
{
    return nullptr;
}

bool CCodecEPS::OnIsXRay()
{
    return false;
}

} // namespace PDF
