// The HEIF codec over libheif: the primary image decoded at opening as interleaved RGB.
#include <rudadu/image/pdfcodecformats.h>

#include "pdfcodecsamples.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <libheif/heif_cxx.h>

#include <cstring>

namespace PDF {

namespace {

// libheif's reader interface over a buffered input stream.
class Reader : public heif::Context::Reader {
public:
    explicit Reader(RUV::CBufferedInputStream* pStream) : m_pStream(pStream)
    {
        if (m_pStream)
            m_pStream->Reset();
    }

    int64_t get_position() const override { return m_pStream ? m_pStream->Tell() : 0; }

    int read(void* pData, size_t nSize) override
    {
        if (nSize == 0)
            return 0;
        if (!m_pStream)
            return 1;
        return m_pStream->ReadAll(static_cast<unsigned char*>(pData), nSize) == nSize ? 0 : 1;
    }

    int seek(int64_t nPosition) override
    {
        if (m_pStream)
            m_pStream->Seek(nPosition);
        return 0;
    }

    heif_reader_grow_status wait_for_file_size(int64_t nSize) override
    {
        int64_t const nLength = m_pStream ? m_pStream->GetLength() : -1;
        return nLength < nSize ? heif_reader_grow_status_size_beyond_eof : heif_reader_grow_status_size_reached;
    }

private:
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pStream;
};

// The largest image decoded: 2^28 pixels (768 MiB as RGB).
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

} // namespace

struct CCodecHEIF::Handle {
    heif::Context context;
    std::unique_ptr<Reader> pReader;
    heif::ImageHandle imageHandle;
    heif::Image image;
};

CCodecHEIF::CCodecHEIF(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecHEIF::~CCodecHEIF()
{
    m_pPlane = nullptr;
    m_pHandle.reset();
}

char const* CCodecHEIF::OnGetName() const
{
    return "HEIF";
}

bool CCodecHEIF::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    if (!pStream->Reset())
        return false;
    unsigned char b[10] = {};
    if (pStream->ReadAll(b, 10) != 10)
        return false;
    char sz[10];
    for (int i = 0; i < 9; ++i)
        sz[i] = b[i] < 32 ? ' ' : static_cast<char>(b[i]);
    sz[9] = 0;
    return std::strstr(sz, "ftyp") != nullptr;
}

bool CCodecHEIF::OnOpen(RUV::CBufferedInputStream* pStream)
{
    try {
        auto pHandle = std::make_unique<Handle>();
        pHandle->pReader = std::make_unique<Reader>(pStream);
        pHandle->context.read_from_reader(*pHandle->pReader);
        pHandle->imageHandle = pHandle->context.get_primary_image_handle();
        uint64_t const nPixels = static_cast<uint64_t>(std::max(pHandle->imageHandle.get_width(), 0)) *
                                 static_cast<uint64_t>(std::max(pHandle->imageHandle.get_height(), 0));
        if (nPixels == 0 || nPixels > kMaxPixels) {
            RUV_LOG_ERROR("Unable to open image, error {:d}: {}", static_cast<int>(heif_error_Memory_allocation_error),
                          "image too large");
            return false;
        }
        // The decoded RGB plane, 8 bits or 16 per sample.
        uint64_t const nSampleBytes = pHandle->imageHandle.get_luma_bits_per_pixel() > 8 ? 2 : 1;
        if (!FitsImageMemoryBudget(nPixels * 3 * nSampleBytes))
            return false;
        pHandle->image = pHandle->imageHandle.decode_image(heif_colorspace_RGB, heif_chroma_interleaved_RGB);
        int nStride = 0;
        unsigned char const* pPlane = pHandle->image.get_plane(heif_channel_interleaved, &nStride);
        int const nWidth = pHandle->image.get_width(heif_channel_interleaved);
        int const nHeight = pHandle->image.get_height(heif_channel_interleaved);
        int const nBits = pHandle->image.get_bits_per_pixel(heif_channel_interleaved) / 3;
        size_t nRowBytes = 0;
        if (!pPlane || nWidth <= 0 || nHeight <= 0 || nBits <= 0 || !codec::RowBytes(nWidth, 3, nBits, nRowBytes) ||
            nStride < 0 || static_cast<size_t>(nStride) < nRowBytes) {
            RUV_LOG_ERROR("Unable to open image, error {:d}: {}", static_cast<int>(heif_error_Decoder_plugin_error),
                          "no interleaved RGB plane");
            return false;
        }
        m_nWidth = nWidth;
        m_nHeight = nHeight;
        m_nBitsPerComponent = nBits;
        m_nComponentsPerPixel = 3;
        m_eColorSpace = eColorSpaceRGB;
        m_dXDPI = 96.0;
        m_dYDPI = 96.0;
        m_nPageCount = 1;
        m_nBytesPerRow = nRowBytes;
        m_nRawBytesPerRow = static_cast<size_t>(nStride);
        m_pPlane = pPlane;
        m_pHandle = std::move(pHandle);
        return true;
    } catch (heif::Error const& error) {
        RUV_LOG_ERROR("Unable to open image, error {:d}: {}", static_cast<int>(error.get_code()), error.get_message());
    }
    return false;
}

bool CCodecHEIF::OnSetPage(int nPage)
{
    if (nPage != 1 || !m_pHandle)
        return false;
    // The description of the decoded image holds for every selection.
    return true;
}

bool CCodecHEIF::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_pPlane || !IsRowInPage(nRow))
        return false;
    std::memcpy(pRow, m_pPlane + static_cast<size_t>(nRow) * m_nRawBytesPerRow, m_nBytesPerRow);
    return true;
}

bool CCodecHEIF::OnClose()
{
    m_pPlane = nullptr;
    m_pHandle.reset();
    return true;
}

bool CCodecHEIF::OnCreate(RUV::CBufferedOutputStream* /*pStream*/)
{
    return false;
}

bool CCodecHEIF::OnBeginPage()
{
    return false;
}

bool CCodecHEIF::OnEncode(int /*nRow*/, unsigned char const* /*pRow*/)
{
    return false;
}

bool CCodecHEIF::OnEndPage()
{
    return false;
}

CCodec::TStream* CCodecHEIF::OnGetCompressedStream()
{
    return nullptr;
}

bool CCodecHEIF::OnIsXRay()
{
    return false;
}

} // namespace PDF
