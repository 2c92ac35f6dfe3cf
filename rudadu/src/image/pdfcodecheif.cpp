// The HEIF codec over libheif: the primary image decoded at opening as interleaved RGB.
// libheif is opened on the first HEIF image, not linked: loading it registers its decoder
// plugins, which initialise libde265 and map the AV1 and HEVC codec libraries, a cost
// every process using this library would otherwise pay at start-up for images it mostly
// never meets.
#include <rudadu/image/pdfcodecformats.h>

#include "pdfcodecsamples.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <libheif/heif.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>

#ifndef VORLEX_LIBHEIF_SONAME
// A build can define another library name; this is the default.
#define VORLEX_LIBHEIF_SONAME "libheif.so.1"
#endif

namespace PDF {

namespace {

// The entries of libheif this codec calls, found once per process.
struct CHeifApi {
    // decltype takes each signature from the library's own header, so calls through these pointers
    // are checked like direct ones.
    decltype(&heif_context_alloc) context_alloc = nullptr;
    decltype(&heif_context_free) context_free = nullptr;
    decltype(&heif_context_read_from_reader) context_read_from_reader = nullptr;
    decltype(&heif_context_get_primary_image_handle) context_get_primary_image_handle = nullptr;
    decltype(&heif_image_handle_release) image_handle_release = nullptr;
    decltype(&heif_image_handle_get_width) image_handle_get_width = nullptr;
    decltype(&heif_image_handle_get_height) image_handle_get_height = nullptr;
    decltype(&heif_image_handle_get_luma_bits_per_pixel) image_handle_get_luma_bits_per_pixel = nullptr;
    decltype(&heif_decode_image) decode_image = nullptr;
    decltype(&heif_image_release) image_release = nullptr;
    decltype(&heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
    decltype(&heif_image_get_width) image_get_width = nullptr;
    decltype(&heif_image_get_height) image_get_height = nullptr;
    decltype(&heif_image_get_bits_per_pixel) image_get_bits_per_pixel = nullptr;
    // True only when all the pointers above were found. Code must not call through the table
    // otherwise, as some may be null.
    bool m_bComplete = false;
};

// Looks up one entry and casts it to the type of the pointer it is stored in. False means the
// library does not export that name.
template <class T>
bool Find(void* pLibrary, char const* szName, T& pEntry)
{
    pEntry = reinterpret_cast<T>(dlsym(pLibrary, szName));
    return pEntry != nullptr;
}

CHeifApi LoadHeifApi()
{
    CHeifApi api;
    // Kept open for the life of the process: decoded images and plugins live in it.
    void* const pLibrary = dlopen(VORLEX_LIBHEIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW lets unresolved symbols show up here as a failed load and not later in the middle
    // of a decode.
    if (!pLibrary) {
        char const* szError = dlerror();
        RUV_LOG_ERROR("HEIF images cannot be decoded: {}", szError ? szError : VORLEX_LIBHEIF_SONAME);
        return api;
    }
    // The chain stops at the first missing name, and the pointers after it stay null.
    api.m_bComplete = Find(pLibrary, "heif_context_alloc", api.context_alloc) &&
                      Find(pLibrary, "heif_context_free", api.context_free) &&
                      Find(pLibrary, "heif_context_read_from_reader", api.context_read_from_reader) &&
                      Find(pLibrary, "heif_context_get_primary_image_handle", api.context_get_primary_image_handle) &&
                      Find(pLibrary, "heif_image_handle_release", api.image_handle_release) &&
                      Find(pLibrary, "heif_image_handle_get_width", api.image_handle_get_width) &&
                      Find(pLibrary, "heif_image_handle_get_height", api.image_handle_get_height) &&
                      Find(pLibrary, "heif_image_handle_get_luma_bits_per_pixel",
                           api.image_handle_get_luma_bits_per_pixel) &&
                      Find(pLibrary, "heif_decode_image", api.decode_image) &&
                      Find(pLibrary, "heif_image_release", api.image_release) &&
                      Find(pLibrary, "heif_image_get_plane_readonly", api.image_get_plane_readonly) &&
                      Find(pLibrary, "heif_image_get_width", api.image_get_width) &&
                      Find(pLibrary, "heif_image_get_height", api.image_get_height) &&
                      Find(pLibrary, "heif_image_get_bits_per_pixel", api.image_get_bits_per_pixel);
    if (!api.m_bComplete)
        RUV_LOG_ERROR("HEIF images cannot be decoded: {} lacks an entry this codec calls", VORLEX_LIBHEIF_SONAME);
    return api;
}

// Null when libheif cannot be opened or lacks an entry.
CHeifApi const* HeifApi()
{
    // A local static is initialised once, even with several threads arriving together. A failure
    // is kept as well: it is logged once and later images fail without another attempt.
    static CHeifApi const s_api = LoadHeifApi();
    return s_api.m_bComplete ? &s_api : nullptr;
}

// libheif's reader callbacks over a buffered input stream.
class Reader {
public:
    // Starts the stream at its beginning, since the probe has moved it.
    explicit Reader(RUV::CBufferedInputStream* pStream) : m_pStream(pStream)
    {
        if (m_pStream)
            m_pStream->Reset();
    }

    static heif_reader const* Callbacks()
    {
        // The 1 is the version of the reader interface, which has these four callbacks. Being
        // static, the table outlasts each context that refers to it.
        static heif_reader const s_reader = {1, &GetPosition, &Read, &Seek, &WaitForFileSize};
        return &s_reader;
    }

private:
    static int64_t GetPosition(void* pUser)
    {
        RUV::CBufferedInputStream* pStream = static_cast<Reader*>(pUser)->m_pStream.get();
        return pStream ? pStream->Tell() : 0;
    }

    // libheif expects 0 for success. A short read counts as failure, because the library asks for
    // exact sizes; a request for nothing succeeds even without a stream.
    static int Read(void* pData, size_t nSize, void* pUser)
    {
        RUV::CBufferedInputStream* pStream = static_cast<Reader*>(pUser)->m_pStream.get();
        if (nSize == 0)
            return 0;
        if (!pStream)
            return 1;
        return pStream->ReadAll(static_cast<unsigned char*>(pData), nSize) == nSize ? 0 : 1;
    }

    static int Seek(int64_t nPosition, void* pUser)
    {
        RUV::CBufferedInputStream* pStream = static_cast<Reader*>(pUser)->m_pStream.get();
        if (pStream)
            pStream->Seek(nPosition);
        return 0;
    }

    // The file does not grow, so the answer is immediate: with 1000 bytes, a request for 1200 is
    // beyond the end and one for 1000 is reached.
    static heif_reader_grow_status WaitForFileSize(int64_t nSize, void* pUser)
    {
        RUV::CBufferedInputStream* pStream = static_cast<Reader*>(pUser)->m_pStream.get();
        int64_t const nLength = pStream ? pStream->GetLength() : -1;
        return nLength < nSize ? heif_reader_grow_status_size_beyond_eof : heif_reader_grow_status_size_reached;
    }

    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pStream;
};

// The largest image decoded: 2^28 pixels (768 MiB as RGB).
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// The message may be null, and formatting a null string must be avoided.
void LogHeifError(heif_error const& error)
{
    RUV_LOG_ERROR("Unable to open image, error {:d}: {}", static_cast<int>(error.code),
                  error.message ? error.message : "");
}

} // namespace

// Released in reverse order of making: the image, its handle, the context, the reader.
struct CCodecHEIF::Handle {
    explicit Handle(CHeifApi const& api) : m_api(api) {}
    // OnOpen can give up after each step, so each object is released only if it was made. The
    // reader is a member and goes after this body has run, so it is still there while the context
    // is freed.
    ~Handle()
    {
        if (image)
            m_api.image_release(image);
        if (imageHandle)
            m_api.image_handle_release(imageHandle);
        if (context)
            m_api.context_free(context);
    }
    Handle(Handle const&) = delete;
    Handle& operator=(Handle const&) = delete;

    // Refers to the process-wide table returned by HeifApi, which outlives the codecs' handles in
    // normal use.
    CHeifApi const& m_api;
    std::unique_ptr<Reader> pReader;
    heif_context* context = nullptr;
    heif_image_handle* imageHandle = nullptr;
    heif_image* image = nullptr;
};

CCodecHEIF::CCodecHEIF(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecHEIF::~CCodecHEIF()
{
    // The plane points into the image owned by the handle, so it is dropped first.
    m_pPlane = nullptr;
    m_pHandle.reset();
}

char const* CCodecHEIF::OnGetName() const
{
    return "HEIF";
}

// Looks for the "ftyp" box type near the start, where an ISO media file has it after a four-byte
// box size.
bool CCodecHEIF::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    if (!pStream->Reset())
        return false;
    unsigned char b[10] = {};
    if (pStream->ReadAll(b, 10) != 10)
        return false;
    char sz[10];
    // Control bytes become blanks, because the zero bytes in the box size would end the string
    // before the search reached the type. The bytes 00 00 00 18 followed by "ftyp" and "h" become
    // four blanks and "ftyph".
    for (int i = 0; i < 9; ++i)
        sz[i] = b[i] < 32 ? ' ' : static_cast<char>(b[i]);
    sz[9] = 0;
    return std::strstr(sz, "ftyp") != nullptr;
}

// Builds everything in a local handle and touches the members only after the last check, so a
// failure on the way releases what was made and leaves the codec's description as it was.
bool CCodecHEIF::OnOpen(RUV::CBufferedInputStream* pStream)
{
    CHeifApi const* pApi = HeifApi();
    if (!pApi)
        return false;
    CHeifApi const& api = *pApi;
    auto pHandle = std::make_unique<Handle>(api);
    pHandle->pReader = std::make_unique<Reader>(pStream);
    pHandle->context = api.context_alloc();
    if (!pHandle->context) {
        RUV_LOG_ERROR("Unable to open image, error {:d}: {}", static_cast<int>(heif_error_Memory_allocation_error),
                      "no context");
        return false;
    }
    // The reader is passed as user data and comes back as pUser in each callback, so it has to
    // live as long as the context.
    heif_error error = api.context_read_from_reader(pHandle->context, Reader::Callbacks(), pHandle->pReader.get(),
                                                    nullptr);
    // Asked for only after a successful read; otherwise the read's own error is the one that gets
    // logged.
    if (error.code == heif_error_Ok)
        error = api.context_get_primary_image_handle(pHandle->context, &pHandle->imageHandle);
    if (error.code != heif_error_Ok || !pHandle->imageHandle) {
        LogHeifError(error);
        return false;
    }
    // A negative size would turn into a huge number as unsigned, so it counts as 0 and is refused
    // below. Two int sizes multiplied always fit in 64 bits.
    uint64_t const nPixels = static_cast<uint64_t>(std::max(api.image_handle_get_width(pHandle->imageHandle), 0)) *
                             static_cast<uint64_t>(std::max(api.image_handle_get_height(pHandle->imageHandle), 0));
    // Checked on the declared size, before decoding takes any memory for pixels. 16384 x 16384 is
    // exactly the limit and still passes.
    if (nPixels == 0 || nPixels > kMaxPixels) {
        RUV_LOG_ERROR("Unable to open image, error {:d}: {}", static_cast<int>(heif_error_Memory_allocation_error),
                      "image too large");
        return false;
    }
    // The decoded RGB plane, 8 bits or 16 per sample.
    uint64_t const nSampleBytes = api.image_handle_get_luma_bits_per_pixel(pHandle->imageHandle) > 8 ? 2 : 1;
    // 4000 x 3000 pixels with 10 bits per sample count as 4000 * 3000 * 3 * 2 = 72,000,000 bytes.
    if (!FitsImageMemoryBudget(nPixels * 3 * nSampleBytes))
        return false;
    error = api.decode_image(pHandle->imageHandle, &pHandle->image, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                             nullptr);
    if (error.code != heif_error_Ok || !pHandle->image) {
        LogHeifError(error);
        return false;
    }
    int nStride = 0;
    unsigned char const* pPlane = api.image_get_plane_readonly(pHandle->image, heif_channel_interleaved, &nStride);
    // The size is taken from the decoded image and not from its handle, so that it describes the
    // plane the rows are copied from.
    int const nWidth = api.image_get_width(pHandle->image, heif_channel_interleaved);
    int const nHeight = api.image_get_height(pHandle->image, heif_channel_interleaved);
    // An interleaved pixel holds three samples: 24 bits per pixel give 8 per component.
    int const nBits = api.image_get_bits_per_pixel(pHandle->image, heif_channel_interleaved) / 3;
    size_t nRowBytes = 0;
    // The stride must cover a full row; with a smaller one OnDecode would read past the end of the
    // last row.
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
    // The resolution is a fixed 96 dpi; none is taken from the file.
    m_dXDPI = 96.0;
    m_dYDPI = 96.0;
    m_nPageCount = 1;
    m_nBytesPerRow = nRowBytes;
    // Two sizes are needed: the stride leads from row to row, while only m_nBytesPerRow bytes are
    // copied. A row of 5 pixels at 8 bits has 15 bytes and may be followed by padding.
    m_nRawBytesPerRow = static_cast<size_t>(nStride);
    m_pPlane = pPlane;
    // Moving the pointer does not move the Handle object or its image, so m_pPlane stays valid. A
    // handle from an earlier opening is released here.
    m_pHandle = std::move(pHandle);
    return true;
}

// Pages count from 1, and the primary image is the only one.
bool CCodecHEIF::OnSetPage(int nPage)
{
    if (nPage != 1 || !m_pHandle)
        return false;
    // The description of the decoded image holds for every selection.
    return true;
}

// Only a copy, since OnOpen has decoded the whole image; rows can be asked for in any order and
// repeatedly.
bool CCodecHEIF::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_pPlane || !IsRowInPage(nRow))
        return false;
    std::memcpy(pRow, m_pPlane + static_cast<size_t>(nRow) * m_nRawBytesPerRow, m_nBytesPerRow);
    return true;
}

bool CCodecHEIF::OnClose()
{
    // With the plane gone OnDecode refuses, and without the handle OnSetPage does too. Closing
    // twice does no harm.
    m_pPlane = nullptr;
    m_pHandle.reset();
    return true;
}

// This codec only reads: creating a file and the page calls that would follow it all refuse.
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
