// The GIF codec over the system's GIF library.
#include <rudadu/image/pdfcodecformats.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <gif/gif.h>

#include <algorithm>
#include <cstring>

namespace PDF {

// Everything that lives as long as one opened or created file. The handle is owned here; the
// canvas belongs to the handle and must not be freed separately.
struct CCodecGIF::TState {
    gif_handle* pHandle = nullptr;
    // Writing: the library's canvas (rows bottom-up) that the page's rows go into.
    unsigned char* pCanvas = nullptr;
    bool bWriting = false;
    // The blocks of the stream are passed once only. After that a page selection works from the
    // pixels held by the handle.
    bool bImageRead = false;
    // Blocks a second page and tells Finish that there is a file to complete.
    bool bHeaderWritten = false;

    ~TState()
    {
        if (pHandle)
            gif_destroy(pHandle);
    }
};

namespace {

// Gives the library the count of bytes really read; an unusable stream counts as having no bytes.
size_t user_read_fn(void* io, void* pBuffer, size_t nLength)
{
    auto* pStream = static_cast<RUV::CBufferedInputStream*>(io);
    return RUV::IsObjectAddress(pStream) ? static_cast<size_t>(pStream->ReadAll(static_cast<unsigned char*>(pBuffer), nLength)) : 0;
}

// All or nothing: a write that fails reports 0 bytes, not a partial count.
size_t user_write_fn(void* io, void* pBuffer, size_t nLength)
{
    auto* pStream = static_cast<RUV::CBufferedOutputStream*>(io);
    if (!RUV::IsObjectAddress(pStream))
        return 0;
    return pStream->WriteAll(static_cast<unsigned char const*>(pBuffer), nLength) ? nLength : 0;
}

// Probing is no reading: a stream that is not GIF must not print errors.
void silent_error_handler(gif_handle* /*pHandle*/) {}

constexpr int kGifFieldMax = 65535;

} // namespace

CCodecGIF::CCodecGIF(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

// A codec destroyed without being closed still gets its comment and trailer. After OnClose the
// state is gone and this does nothing.
CCodecGIF::~CCodecGIF()
{
    Finish();
}

// Works on a handle of its own that is destroyed again, so probing leaves the codec's state
// untouched.
bool CCodecGIF::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    gif_handle* pHandle = nullptr;
    if (gif_create(&pHandle) != GIF_SUCCESS)
        return false;
    // Has to be set before the header check, which is the call that would report a foreign format.
    pHandle->error_handler = &silent_error_handler;
    gif_set_io(pHandle, pStream, &user_read_fn, &user_write_fn);
    bool const bGif = gif_check_header(pHandle) == GIF_SUCCESS;
    gif_destroy(pHandle);
    return bGif;
}

bool CCodecGIF::OnOpen(RUV::CBufferedInputStream* pStream)
{
    m_pState = std::make_unique<TState>();
    if (gif_create(&m_pState->pHandle) != GIF_SUCCESS || m_pState->pHandle == nullptr)
        return false;
    // The GIF library's own handler prints to stderr; the codec's failures go to its caller.
    m_pState->pHandle->error_handler = &silent_error_handler;
    gif_set_io(m_pState->pHandle, pStream, &user_read_fn, &user_write_fn);
    if (gif_read_header(m_pState->pHandle) != GIF_SUCCESS)
        return false;
    // One page, however many frames the file holds; OnSetPage counts the others.
    m_nPageCount = 1;
    return true;
}

// Fills in the page description from the handle, so the image must have been read before.
// OnSetPage calls it after the first read and again when a page already in memory is selected
// anew.
void CCodecGIF::DescribeImage()
{
    gif_handle* const pHandle = m_pState->pHandle;
    m_nWidth = gif_get_width(pHandle);
    m_nHeight = gif_get_height(pHandle);
    m_eColorSpace = eColorSpaceIndexed;
    // The library delivers one byte per pixel, even where the colour table has fewer than 256
    // entries.
    m_nBitsPerComponent = 8;
    m_nComponentsPerPixel = 1;
    m_dXDPI = m_dDefaultResolution;
    m_dYDPI = m_dDefaultResolution;
    int nExponent = 0;
    uint8_t* pTable = nullptr;
    gif_get_color_table(pHandle, &nExponent, &pTable);
    // Room for every index a pixel can hold, whatever the table's size: entries beyond it
    // stay black. A file without any table gets a gray ramp.
    unsigned char* pPalette = new unsigned char[256 * 3]();
    int nEntries = 256;
    if (pTable && nExponent >= 1 && nExponent <= 8) {
        // The table size comes as a power of two: an exponent of 3 means 8 entries, so 24 bytes
        // are copied and the other 248 entries stay zero.
        nEntries = 1 << nExponent;
        std::memcpy(pPalette, pTable, static_cast<size_t>(nEntries) * 3);
    } else {
        // Entry k becomes the gray (k, k, k).
        for (int k = 0; k < 256; ++k)
            std::memset(pPalette + 3 * k, k, 3);
    }
    SetPalette(pPalette);
    m_nPaletteSize = nEntries;
    // Stays -1 when the file names no transparent colour, and then no index is masked.
    int16_t nTransparent = -1;
    gif_get_transparentcolor(pHandle, &nTransparent);
    m_nMaskIndex = nTransparent;
    m_nBytesPerRow = static_cast<size_t>(m_nWidth);
    // Rounded up to a multiple of 4: a width of 5 gives 8. OnDecode does not step by this value
    // but by the handle's own stride.
    m_nRawBytesPerRow = (static_cast<size_t>(m_nWidth) + 3) / 4 * 4;
    m_eFileCompression = eCompressionLZW;
}

bool CCodecGIF::OnSetPage(int nPage)
{
    if (!m_pState || m_pState->bWriting)
        return false;
    // The page is already current and described, so there is nothing to do.
    if (nPage == m_iCurrentPage && m_pState->bImageRead)
        return true;
    ResetPageDescription();
    m_eFileCompression = eCompressionLZW;
    // Selected again after a change of the decompress switch: the image is in memory.
    if (m_pState->bImageRead) {
        DescribeImage();
        return true;
    }
    gif_handle* const pHandle = m_pState->pHandle;
    // Extensions may stand before the image. They are read and not skipped, and DescribeImage asks
    // for the transparent colour only after them.
    int nTag = gif_read_tag(pHandle);
    while (nTag == GIF_TAG_EXTENSION) {
        if (gif_read_extension(pHandle) != GIF_SUCCESS)
            return false;
        nTag = gif_read_tag(pHandle);
    }
    // A file that reaches its trailer without an image fails here, as does an image that cannot be
    // decoded.
    if (nTag != GIF_TAG_IMAGE || gif_read_image(pHandle) != GIF_SUCCESS || !gif_get_pixels(pHandle))
        return false;
    // Set only once the pixels exist, since OnDecode and later selections rely on them.
    m_pState->bImageRead = true;
    DescribeImage();
    // Only the first image is a page: the frames after it are counted (not decoded) so
    // that leaving them out is said.
    gif_error_fn const handler = pHandle->error_handler;
    pHandle->error_handler = &silent_error_handler;
    int nMore = 0;
    for (nTag = gif_read_tag(pHandle); nTag == GIF_TAG_EXTENSION || nTag == GIF_TAG_IMAGE; nTag = gif_read_tag(pHandle)) {
        // Damage behind the first image ends the count but does not fail the page, which is
        // already decoded.
        if (gif_skip_block(pHandle, nTag) != GIF_SUCCESS)
            break;
        if (nTag == GIF_TAG_IMAGE)
            ++nMore;
    }
    pHandle->error_handler = handler;
    // A block that failed during the count must not leave its error on the handle that still
    // serves the good image.
    pHandle->status = GIF_SUCCESS;
    // Zero for a file with a single image; a file of 5 frames gives 4 here and 5 in the warning.
    m_nLeftOutFrames = nMore;
    if (nMore > 0)
        RUV_LOG_WARN("The GIF image holds {:d} frames; only the first is read, {:d} are left out.", nMore + 1, nMore);
    return true;
}

bool CCodecGIF::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_pState || !m_pState->bImageRead || !IsRowInPage(nRow))
        return false;
    gif_handle* const pHandle = m_pState->pHandle;
    uint8_t const* const pPixels = gif_get_pixels(pHandle);
    // The canvas must agree with the described page, or the copy below could run outside it.
    if (!pPixels || pHandle->canvas_rows != static_cast<uint32_t>(m_nHeight) || pHandle->stride < m_nBytesPerRow)
        return false;
    // The canvas is stored bottom-up: in a page of 10 rows, row 0 is read from canvas row 9.
    std::memcpy(pRow, pPixels + static_cast<size_t>(m_nHeight - 1 - nRow) * pHandle->stride, m_nBytesPerRow);
    return true;
}

bool CCodecGIF::OnCreate(RUV::CBufferedOutputStream* pStream)
{
    m_pState = std::make_unique<TState>();
    m_pState->bWriting = true;
    if (gif_create(&m_pState->pHandle) != GIF_SUCCESS || m_pState->pHandle == nullptr)
        return false;
    m_pState->pHandle->error_handler = &silent_error_handler;
    return gif_set_io(m_pState->pHandle, pStream, &user_read_fn, &user_write_fn) == GIF_SUCCESS;
}

// Writes everything that precedes the pixels, in the order the format demands: header with colour
// table, then the graphic control extension. OnEndPage adds the image block and Finish the rest.
bool CCodecGIF::OnBeginPage()
{
    if (!m_pState || !m_pState->bWriting || m_nPageCount > 0 || m_pState->bHeaderWritten)
        return false;
    if ((m_eColorSpace != eColorSpaceGray && m_eColorSpace != eColorSpaceIndexed) || m_nBitsPerComponent != 8 ||
        m_nComponentsPerPixel != 1)
        return false;
    // The screen fields have 16 bits.
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nWidth > kGifFieldMax || m_nHeight > kGifFieldMax)
        return false;
    gif_handle* const pHandle = m_pState->pHandle;
    // The exponent 8 asks for 256 entries, to match the 8-bit samples.
    uint8_t* const pTable = gif_allocate_colortable(8);
    if (!pTable)
        return false;
    if (m_pPalette && m_eColorSpace == eColorSpaceIndexed) {
        // At most the table's 256 entries.
        int32_t const nEntries = std::clamp(m_nPaletteSize, 0, 256);
        // A palette with fewer entries fills only the front of the table.
        std::memcpy(pTable, m_pPalette, static_cast<size_t>(nEntries) * 3);
    } else {
        for (int k = 0; k < 256; ++k)
            std::memset(pTable + 3 * k, k, 3);
    }
    // A mask index that does not fit one byte means no transparency. The value must be set before
    // the graphic control extension, which carries it, is written.
    int16_t const nTransparent = m_nMaskIndex >= 0 && m_nMaskIndex <= 255 ? static_cast<int16_t>(m_nMaskIndex) : -1;
    gif_set_transparentcolor(pHandle, nTransparent);
    gif_set_color_table(pHandle, 8, pTable);
    gif_set_width(pHandle, static_cast<uint16_t>(m_nWidth));
    gif_set_height(pHandle, static_cast<uint16_t>(m_nHeight));
    if (gif_write_header(pHandle, 1) != GIF_SUCCESS)
        return false;
    // Set at once, before the steps that can still fail, because from here on the output holds a
    // file that Finish has to complete.
    m_pState->bHeaderWritten = true;
    if (gif_write_tag(pHandle, GIF_TAG_EXTENSION) != GIF_SUCCESS ||
        gif_write_extension(pHandle, GIF_EXT_GRAPHIC_CONTROL) != GIF_SUCCESS)
        return false;
    m_nBytesPerRow = static_cast<size_t>(m_nWidth);
    m_nRawBytesPerRow = (static_cast<size_t>(m_nWidth) + 3) / 4 * 4;
    // Rows go straight into the library's canvas: no page copy to make at the end.
    if (gif_set_pixels(pHandle, nullptr) != GIF_SUCCESS || !gif_get_pixels(pHandle))
        return false;
    // Borrowed from the handle and valid until OnEndPage; a non-null pointer is also the sign that
    // rows are accepted.
    m_pState->pCanvas = gif_get_pixels(pHandle);
    // Rows never encoded stay colour 0, whatever fills a fresh canvas.
    std::memset(m_pState->pCanvas, 0, m_nRawBytesPerRow * static_cast<size_t>(m_nHeight));
    return true;
}

bool CCodecGIF::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_pState || !m_pState->pCanvas || !IsRowInPage(nRow))
        return false;
    // Mirrors OnDecode: the top row goes to the end of the canvas. Rows may come in any order, as
    // each finds its place by number.
    std::memcpy(m_pState->pCanvas + static_cast<size_t>(m_nHeight - 1 - nRow) * m_nRawBytesPerRow, pRow,
                m_nBytesPerRow);
    return true;
}

bool CCodecGIF::OnEndPage()
{
    if (!m_pState || !m_pState->pCanvas)
        return false;
    gif_handle* const pHandle = m_pState->pHandle;
    bool const bOk = gif_set_pixels(pHandle, nullptr) == GIF_SUCCESS &&
                     gif_set_interlace(pHandle, 0) == GIF_SUCCESS &&
                     gif_write_tag(pHandle, GIF_TAG_IMAGE) == GIF_SUCCESS && gif_write_image(pHandle) == GIF_SUCCESS;
    // Cleared on failure too, so no more rows are taken and the page cannot be ended twice.
    m_pState->pCanvas = nullptr;
    return bOk;
}

// Shared by OnClose and the destructor. It returns false when there is nothing open, so a second
// close reports false, while closing a file that was only read reports true.
bool CCodecGIF::Finish()
{
    if (!m_pState)
        return false;
    bool bOk = true;
    // The comment and the trailer complete a file whose header was written.
    if (m_pState->bWriting && m_pState->bHeaderWritten) {
        gif_handle* const pHandle = m_pState->pHandle;
        gif_set_comment(pHandle, GetProducerAddress());
        // The trailer is tried only after the comment has been written; the first failure decides
        // the result.
        bOk = gif_write_tag(pHandle, GIF_TAG_EXTENSION) == GIF_SUCCESS &&
              gif_write_extension(pHandle, GIF_EXT_COMMENT) == GIF_SUCCESS &&
              gif_write_tag(pHandle, GIF_TAG_TRAILER) == GIF_SUCCESS;
    }
    // Destroys the handle, so it must follow the last write.
    m_pState.reset();
    return bOk;
}

bool CCodecGIF::OnClose()
{
    return Finish();
}

char const* CCodecGIF::OnGetName() const
{
    return "GIF";
}

CCodec::TStream* CCodecGIF::OnGetCompressedStream()
{
    return nullptr;
}

bool CCodecGIF::OnIsXRay()
{
    return false;
}

} // namespace PDF
