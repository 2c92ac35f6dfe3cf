// JBIG2 files through the system's JBIG2 codec. Reading decodes a selected page whole into
// memory; writing compresses each page on its own, joins the pages into the first page's
// document by insertion and writes the document when the codec is closed.
#include <rudadu/image/pdfcodecformats.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <jbig2/jb2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace PDF {

namespace {

constexpr unsigned char kFileID[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
// The largest page kept: 2^31 pixels, as the codec's own page buffer.
constexpr uint64_t kMaxPage = uint64_t(1) << 28;
// The largest block the codec gets: no more than the largest page kept, since a region,
// symbol or pattern bitmap of more bytes than any page could only be drawn clipped to far less.
// Sizes a damaged file declares beyond it are refused instead of tried.
constexpr uint64_t kMaxBlock = kMaxPage;

void* CodecAlloc(uint64_t nSize, void*)
{
    return nSize > kMaxBlock ? nullptr : std::malloc(nSize);
}

JB2_Error CodecFree(void* pBlock, void*)
{
    if (!pBlock)
        return cJB2_Error_Free;
    std::free(pBlock);
    return cJB2_Error_OK;
}

uint64_t CodecRead(unsigned char* pBuffer, uint64_t nOffset, uint64_t nSize, void* pParam)
{
    auto* pStream = static_cast<RUV::CBufferedInputStream*>(pParam);
    if (!pBuffer || !RUV::IsObjectAddress(pStream) || nOffset > static_cast<uint64_t>(INT64_MAX) ||
        !pStream->Seek(static_cast<int64_t>(nOffset)))
        return 0;
    return pStream->Read(pBuffer, nSize);
}

uint64_t CodecWrite(unsigned char const* pData, uint64_t nOffset, uint64_t nSize, void* pParam)
{
    auto* pStream = static_cast<RUV::CBufferedOutputStream*>(pParam);
    if (!pData || !RUV::IsObjectAddress(pStream) || nOffset > static_cast<uint64_t>(INT64_MAX) ||
        !pStream->Seek(static_cast<int64_t>(nOffset)))
        return 0;
    return pStream->Write(pData, nSize);
}

struct TPageBuffer {
    unsigned char* pData;
    uint64_t nRowBytes;
    uint64_t nRows;
};

JB2_Error CodecOutput(unsigned char const* pRow, uint64_t nRow, uint64_t nWidth, uint64_t, void* pParam)
{
    auto* pPage = static_cast<TPageBuffer*>(pParam);
    if (!pRow || !pPage || !pPage->pData)
        return -23;
    uint64_t const n = (nWidth + 7) / 8;
    if (n > pPage->nRowBytes || nRow >= pPage->nRows)
        return -23;
    unsigned char* pTo = pPage->pData + nRow * pPage->nRowBytes;
    for (uint64_t i = 0; i < n; ++i)
        pTo[i] = static_cast<unsigned char>(~pRow[i]);
    return 0;
}

void CodecMessage(char const* szText, uint64_t nLevel, void* pParam)
{
    if (!szText || !pParam || !szText[0] || nLevel == cJB2_Message_Information)
        return;
    if (nLevel == cJB2_Message_Warning)
        RUV_LOG_INFO("{}", szText);
    else
        RUV_LOG_ERROR("{}", szText);
}

// Pixels per metre of a resolution in dots per inch, rounded.
uint64_t PixelsPerMetre(double dDPI)
{
    double const d = dDPI * 1000.0 / 25.4 + 0.5;
    return d >= 1.0 && d < 4294967296.0 ? static_cast<uint64_t>(d) : 0;
}

} // namespace

struct CCodecJBIG2::TState {
    JB2_Compress_Handle* pCompressor = nullptr;
    JB2_Document_Handle* pDocument = nullptr;
    // reading: the decoded rows the regions reach, then one row of the default pixel when the
    // page goes on below them; writing: one row
    unsigned char* pBuffer = nullptr;
    uint64_t nBufferSize = 0;
    // reading: the rows kept one by one; every row from there down reads the row stored after them
    uint64_t nKeptRows = 0;
    bool bWriting = false;

    ~TState()
    {
        if (pCompressor)
            JB2_Compress_End(&pCompressor, nullptr);
        if (pDocument)
            JB2_Document_End(&pDocument);
        delete[] pBuffer;
    }
    bool Allocate(uint64_t nSize)
    {
        delete[] pBuffer;
        pBuffer = new (std::nothrow) unsigned char[nSize ? nSize : 1];
        nBufferSize = pBuffer ? nSize : 0;
        return pBuffer != nullptr;
    }
};

CCodecJBIG2::CCodecJBIG2(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecJBIG2::~CCodecJBIG2()
{
    Finish();
}

bool CCodecJBIG2::Finish()
{
    if (!m_pState)
        return false;
    bool bWritten = true;
    if (m_pState->bWriting && m_pState->pDocument) {
        JB2_Error const r =
            JB2_Document_Export_Document(m_pState->pDocument, CodecWrite, m_pOutput.get(), cJB2_Export_Format_JBIG2);
        // a truncated file must not pass as written
        if (r != 0) {
            RUV_LOG_ERROR("Writing the JBIG2 file failed ({:d}).", static_cast<long long>(r));
            bWritten = false;
        }
    }
    m_pState.reset();
    return bWritten;
}

bool CCodecJBIG2::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    unsigned char id[8];
    return pStream->Read(id, sizeof(id)) == sizeof(id) && std::memcmp(id, kFileID, sizeof(id)) == 0;
}

bool CCodecJBIG2::OnOpen(RUV::CBufferedInputStream* pStream)
{
    m_pState = std::make_unique<TState>();
    if (JB2_Document_Start(&m_pState->pDocument, CodecAlloc, nullptr, CodecFree, nullptr, CodecRead, pStream,
                           CodecMessage, this) != 0) {
        m_pState.reset();
        return false;
    }
    uint64_t nPages = 0;
    if (JB2_Document_Get_Property(m_pState->pDocument, cJB2_Prop_Number_Of_Pages, &nPages) != 0 || nPages == 0 ||
        nPages > INT32_MAX) {
        m_pState.reset();
        return false;
    }
    m_nPageCount = static_cast<int32_t>(nPages);
    return true;
}

bool CCodecJBIG2::OnSetPage(int nPage)
{
    ResetPageDescription();
    if (!m_pState || m_pState->bWriting || !m_pState->pDocument)
        return false;
    JB2_Document_Handle* const h = m_pState->pDocument;
    if (JB2_Document_Set_Page(h, static_cast<uint64_t>(nPage - 1)) != 0)
        return false;
    uint64_t nWidth = 0, nHeight = 0, nX = 0, nY = 0;
    if (JB2_Document_Get_Property(h, cJB2_Prop_Width, &nWidth) != 0 ||
        JB2_Document_Get_Property(h, cJB2_Prop_Height, &nHeight) != 0 ||
        JB2_Document_Get_Property(h, cJB2_Prop_X_Resolution, &nX) != 0 ||
        JB2_Document_Get_Property(h, cJB2_Prop_Y_Resolution, &nY) != 0)
        return false;
    if (nWidth == 0 || nHeight == 0 || nWidth > INT32_MAX || nHeight > INT32_MAX)
        return false;
    m_dXDPI = nX ? static_cast<double>(nX) * 0.0254 : m_dDefaultResolution;
    m_dYDPI = nY ? static_cast<double>(nY) * 0.0254 : m_dDefaultResolution;
    m_nWidth = static_cast<int32_t>(nWidth);
    m_nHeight = static_cast<int32_t>(nHeight);
    m_nBitsPerComponent = 1;
    m_nComponentsPerPixel = 1;
    m_eColorSpace = eColorSpaceGray;
    uint64_t const nRowBytes = (nWidth + 7) / 8;
    m_nBytesPerRow = m_nRawBytesPerRow = nRowBytes;
    if (nRowBytes > kMaxPage / nHeight) {
        RUV_LOG_ERROR("JBIG2 page of {:d} x {:d} pixels is too large to decode.", static_cast<long long>(nWidth),
                      static_cast<long long>(nHeight));
        return false;
    }
    // Only the rows the page's regions reach are decoded and kept; the rows below all hold the
    // default pixel and are kept as one row, so a tall page of little data costs neither the
    // memory nor the decoder's row-by-row work of its declared height.
    uint64_t nRegionRows = 0;
    if (JB2_Document_Get_Property(h, cJB2_Prop_Region_Rows, &nRegionRows) != 0)
        return false;
    uint64_t const nKept = nRegionRows < nHeight ? nRegionRows : nHeight;
    uint64_t const nStored = nKept < nHeight ? nKept + 1 : nKept;
    if (!m_pState->Allocate(nRowBytes * nStored))
        return false;
    m_pState->nKeptRows = nKept;
    if (nKept > 0) {
        TPageBuffer page{m_pState->pBuffer, nRowBytes, nKept};
        if (JB2_Document_Decompress_Page(h, 1, 1, CodecOutput, &page, 0, nWidth, 0, nKept) != 0)
            return false;
    }
    if (nKept < nHeight) {
        TPageBuffer page{m_pState->pBuffer + nKept * nRowBytes, nRowBytes, 1};
        if (JB2_Document_Decompress_Page(h, 1, 1, CodecOutput, &page, 0, nWidth, nKept, nKept + 1) != 0)
            return false;
    }
    m_eFileCompression = eCompressionJBIG2;
    return true;
}

bool CCodecJBIG2::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_pState || m_pState->bWriting || !m_pState->pBuffer || !IsRowInPage(nRow))
        return false;
    uint64_t const nStored = std::min(static_cast<uint64_t>(nRow), m_pState->nKeptRows);
    std::memcpy(pRow, m_pState->pBuffer + nStored * m_nRawBytesPerRow, m_nBytesPerRow);
    return true;
}

CCodec::TStream* CCodecJBIG2::OnGetCompressedStream()
{
    return nullptr;
}

bool CCodecJBIG2::OnCreate(RUV::CBufferedOutputStream*)
{
    m_pState = std::make_unique<TState>();
    m_pState->bWriting = true;
    return true;
}

bool CCodecJBIG2::OnBeginPage()
{
    if (!m_pState || !m_pState->bWriting || m_pState->pCompressor)
        return false;
    if (m_nComponentsPerPixel != 1 || m_nBitsPerComponent != 1 || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    uint64_t const nRowBytes = (static_cast<uint64_t>(m_nWidth) + 7) / 8;
    m_nBytesPerRow = m_nRawBytesPerRow = nRowBytes;
    if (!m_pState->Allocate(nRowBytes))
        return false;
    // the compressor's messages are dropped
    if (JB2_Compress_Start(&m_pState->pCompressor, CodecAlloc, nullptr, CodecFree, nullptr, CodecMessage, nullptr) != 0)
        return false;
    JB2_Compress_Handle* const c = m_pState->pCompressor;
    uint64_t const nX = PixelsPerMetre(m_dXDPI), nY = PixelsPerMetre(m_dYDPI);
    struct {
        uint64_t nKey, nValue;
    } const props[] = {
        {cJB2_Prop_Width, static_cast<uint64_t>(m_nWidth)},
        {cJB2_Prop_Height, static_cast<uint64_t>(m_nHeight)},
        {cJB2_Prop_X_Resolution, nX},
        {cJB2_Prop_Y_Resolution, nY},
        {cJB2_Prop_Coder, cJB2_Coder_Arithmetic},
        {cJB2_Prop_Generic_Template, 0},
        {cJB2_Prop_Symbol_Matching, 1},
        {cJB2_Prop_Text_Template, 0},
        {cJB2_Prop_Matching_Quality, 10},
        {cJB2_Prop_Encoding_Mode, 0},
    };
    for (auto const& p : props) {
        // a page without a resolution keeps the codec's 0 (unknown)
        if ((p.nKey == cJB2_Prop_X_Resolution || p.nKey == cJB2_Prop_Y_Resolution) && p.nValue == 0)
            continue;
        if (JB2_Compress_Set_Property(c, p.nKey, p.nValue) != 0) {
            JB2_Compress_End(&m_pState->pCompressor, nullptr);
            return false;
        }
    }
    return true;
}

bool CCodecJBIG2::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_pState || !m_pState->pCompressor || !IsRowInPage(nRow) || m_pState->nBufferSize < m_nRawBytesPerRow)
        return false;
    for (size_t i = 0; i < m_nRawBytesPerRow; ++i)
        m_pState->pBuffer[i] = static_cast<unsigned char>(~pRow[i]);
    return JB2_Compress_Line(m_pState->pCompressor, m_pState->pBuffer) == 0;
}

bool CCodecJBIG2::OnEndPage()
{
    if (!m_pState || !m_pState->pCompressor)
        return false;
    JB2_Document_Handle* pPage = nullptr;
    if (JB2_Compress_End(&m_pState->pCompressor, &pPage) != 0 || !pPage)
        return false;
    if (!m_pState->pDocument) {
        m_pState->pDocument = pPage;
        return true;
    }
    bool const bAdded =
        JB2_Document_Insert_Page(m_pState->pDocument, static_cast<uint64_t>(m_nPageCount), pPage, 0) == 0;
    JB2_Document_End(&pPage);
    return bAdded;
}

bool CCodecJBIG2::OnClose()
{
    return Finish();
}

char const* CCodecJBIG2::OnGetName() const
{
    return "JBIG2";
}

bool CCodecJBIG2::OnIsXRay()
{
    return false;
}

} // namespace PDF
