#include <duzuru/filters/ruvcodecerrors.h>
#include <duzuru/filters/ruvfilterdct.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace RUV {

namespace {

#include "ruvfilterdct_messages.inc"

constexpr int kPresetDimension = 65501;
// The memory a decompression may take: this much, and this much more per byte of data.
constexpr uint64_t kCoefficientBase = uint64_t(128) << 20;
constexpr uint64_t kCoefficientsPerByte = 256;
constexpr uint64_t kPreferredOutput = 8192;

// What the libjpeg callbacks reach through client_data, first in both states. libjpeg
// errors leave through a longjmp to the frame of Guarded, which holds no C++ object, so
// no destructor is skipped and no exception crosses libjpeg's C frames.
struct TJpegClient {
    IErrorContext* m_pErrorContext = nullptr;
    bool m_bReportAllWarnings = false;
    // Warnings are dropped while set (finishing a filter that delivered nothing).
    bool m_bQuiet = false;
    jpeg_error_mgr m_ErrorManager{};
    std::jmp_buf m_Jump;
};

// The IJG libjpeg 9 number of a message of the linked library.
int Ijg9MessageNumber(int nCode) noexcept
{
    if (nCode < 0 || static_cast<std::size_t>(nCode) >= std::size(kJpegMessageToIjg9))
        return 0;
    int const n = kJpegMessageToIjg9[nCode];
    return n < 0 ? 0 : n;
}

CDCTError* CreateError(j_common_ptr pInfo)
{
    char szMessage[JMSG_LENGTH_MAX] = {};
    (*pInfo->err->format_message)(pInfo, szMessage);
    return CDCTError::Create(Ijg9MessageNumber(pInfo->err->msg_code), szMessage);
}

void ReportCurrent(TJpegClient* pClient, j_common_ptr pInfo, bool bOnlyWithHandler)
{
    try {
        if (bOnlyWithHandler && !IErrorContext::GetErrorHandler(pClient->m_pErrorContext))
            return;
        IErrorContext::ReportError(pClient->m_pErrorContext, CreateError(pInfo));
    } catch (...) {
        // A report that cannot be made is dropped: the filter goes on failing quietly.
    }
}

extern "C" {

void my_error_exit(j_common_ptr pInfo)
{
    // Finishing after fewer rows than the image has is normal use of the filters.
    if (pInfo->err->msg_code == JERR_TOO_LITTLE_DATA)
        return;
    std::longjmp(static_cast<TJpegClient*>(pInfo->client_data)->m_Jump, 1);
}

void my_output_message(j_common_ptr pInfo)
{
    auto* pClient = static_cast<TJpegClient*>(pInfo->client_data);
    if (!pClient || !pClient->m_pErrorContext)
        return;
    ReportCurrent(pClient, pInfo, false);
}

void my_emit_message(j_common_ptr pInfo, int nLevel)
{
    if (nLevel >= 0)
        return;
    auto* pClient = static_cast<TJpegClient*>(pInfo->client_data);
    if (!pClient || !pClient->m_pErrorContext || pClient->m_bQuiet)
        return;
    int const nCode = pInfo->err->msg_code;
    bool const bCommon = nCode == JWRN_BOGUS_PROGRESSION || nCode == JWRN_EXTRANEOUS_DATA ||
                         nCode == JWRN_HUFF_BAD_CODE || nCode == JWRN_NOT_SEQUENTIAL;
    if (pClient->m_bReportAllWarnings || !bCommon)
        my_output_message(pInfo);
    pInfo->err->num_warnings++;
}

} // extern "C"

// Runs one step that calls libjpeg; false when libjpeg raised an error. The step and
// everything it calls may hold only trivially destructible locals.
[[gnu::noinline]] bool Guarded(TJpegClient* pClient, void (*pStep)(void*), void* pArgument)
{
    if (setjmp(pClient->m_Jump) != 0)
        return false;
    pStep(pArgument);
    return true;
}

void SetUpErrorManager(TJpegClient* pClient)
{
    jpeg_std_error(&pClient->m_ErrorManager);
    pClient->m_ErrorManager.error_exit = my_error_exit;
    pClient->m_ErrorManager.emit_message = my_emit_message;
    pClient->m_ErrorManager.output_message = my_output_message;
}

} // namespace

// --- Decoder ---------------------------------------------------------------------------

struct TDCTDecodeState : TJpegClient {
    jpeg_decompress_struct m_Decompress{};
    CObjectPtr<IBasicStream<unsigned char>> m_pTables;
    // Whether a row was read since the decompression started.
    bool m_bRowsRead = false;
    // Results of the steps.
    int m_nResult = 0;
    unsigned char* m_pRows = nullptr;
    uint64_t m_nRowsWanted = 0;
    uint64_t m_nRowBytes = 0;
    uint64_t m_nRowsRead = 0;
    bool m_bNoRow = false;
    int32_t m_nColorTransform = -1;
    // The frame dimensions taken for those above 65500 (65501: refused).
    uint16_t m_nPresetWidth = 0;
    uint16_t m_nPresetHeight = 0;
    // Where the decoder stood in its input after the last row, and the rows and their
    // bytes that came out since it last took anything from it.
    unsigned char const* m_pLastInput = nullptr;
    uint64_t m_nLastFills = 0;
    uint64_t m_nIdleRows = 0;
    uint64_t m_nIdleBytes = 0;
};

namespace {

// Until the first scan starts, the bytes pass through a copy in which the frame
// header's dimensions above 65500 are replaced by the caller's presets: the data then
// decodes with the size the caller knows (a PDF image's Width and Height), and without
// one libjpeg reports the dimension as too large. After that libjpeg reads the stream's
// buffer directly.
constexpr std::size_t kHeaderChunk = 4096;

enum THeaderState : int {
    eSeekMarker,
    eMarker,
    eLength1,
    eLength2,
    eSegment,
    eFrame,
    eScanning,
};

struct TDCTSource {
    jpeg_source_mgr m_Manager;
    CBufferedInputStream* m_pStream;
    // The header copy (allocated with the manager) and whether it is in use: false once
    // the scan data is read directly.
    unsigned char* m_pCopy;
    bool m_bHeader;
    int m_nState;
    int m_nMarker;
    uint32_t m_nRemaining;
    // Bytes of the current frame header seen (after its length).
    uint32_t m_nFrameOffset;
    uint16_t m_nPresetWidth;
    uint16_t m_nPresetHeight;
    // The stream ended inside the image data: libjpeg is handed an end-of-image marker
    // instead of the stream's buffer.
    bool m_bEnded;
    // Fills that brought data.
    uint64_t m_nFills;
};

// What a datastream that stops early is given, as libjpeg's own sources do: the
// decoder pads what is missing and every row comes out.
constexpr unsigned char kEndOfImage[2] = {0xFF, JPEG_EOI};

bool IsFrameMarker(int nMarker)
{
    return nMarker >= 0xC0 && nMarker <= 0xCF && nMarker != 0xC4 && nMarker != 0xC8 && nMarker != 0xCC;
}

// Advances the marker scan over one byte of the header.
void ScanHeaderByte(TDCTSource* pSource, int c)
{
    switch (pSource->m_nState) {
    case eSeekMarker:
        if (c == 0xFF)
            pSource->m_nState = eMarker;
        break;
    case eMarker:
        if (c == 0xFF)
            break;
        if (c == 0x00 || c == 0x01 || c == 0xD8 || c == 0xD9 || (c >= 0xD0 && c <= 0xD7)) {
            pSource->m_nState = eSeekMarker;
            break;
        }
        pSource->m_nMarker = c;
        pSource->m_nState = eLength1;
        break;
    case eLength1:
        pSource->m_nRemaining = static_cast<uint32_t>(c) << 8;
        pSource->m_nState = eLength2;
        break;
    case eLength2: {
        uint32_t const nLength = pSource->m_nRemaining | static_cast<uint32_t>(c);
        pSource->m_nRemaining = nLength >= 2 ? nLength - 2 : 0;
        pSource->m_nFrameOffset = 0;
        if (pSource->m_nMarker == 0xDA)
            pSource->m_nState = eScanning;
        else if (pSource->m_nRemaining == 0)
            pSource->m_nState = eSeekMarker;
        else
            pSource->m_nState = IsFrameMarker(pSource->m_nMarker) ? eFrame : eSegment;
        break;
    }
    case eSegment:
    case eFrame:
        pSource->m_nFrameOffset++;
        if (--pSource->m_nRemaining == 0)
            pSource->m_nState = eSeekMarker;
        break;
    default:
        break;
    }
}

// Copies the next header bytes into the copy buffer, fixing the frame's dimensions.
// Returns the bytes copied.
std::size_t CopyHeader(TDCTSource* pSource)
{
    CBufferedInputStream* pStream = pSource->m_pStream;
    unsigned char* const pOut = pSource->m_pCopy;
    std::size_t n = 0;
    while (n < kHeaderChunk && pSource->m_nState != eScanning) {
        int const c = pStream->GetByte();
        if (c < 0)
            break;
        pOut[n++] = static_cast<unsigned char>(c);
        ScanHeaderByte(pSource, c);
        // The precision byte is done: height and width follow, taken whole.
        if (pSource->m_nState == eFrame && pSource->m_nFrameOffset == 1 && pSource->m_nRemaining >= 4) {
            std::size_t const nStart = n;
            for (int i = 0; i < 4; ++i) {
                int const d = pStream->GetByte();
                if (d < 0)
                    break;
                pOut[n++] = static_cast<unsigned char>(d);
                ScanHeaderByte(pSource, d);
            }
            if (n - nStart == 4) {
                unsigned const nHeight = static_cast<unsigned>(pOut[nStart] << 8 | pOut[nStart + 1]);
                unsigned const nWidth = static_cast<unsigned>(pOut[nStart + 2] << 8 | pOut[nStart + 3]);
                if (nHeight > JPEG_MAX_DIMENSION) {
                    pOut[nStart] = static_cast<unsigned char>(pSource->m_nPresetHeight >> 8);
                    pOut[nStart + 1] = static_cast<unsigned char>(pSource->m_nPresetHeight);
                }
                if (nWidth > JPEG_MAX_DIMENSION) {
                    pOut[nStart + 2] = static_cast<unsigned char>(pSource->m_nPresetWidth >> 8);
                    pOut[nStart + 3] = static_cast<unsigned char>(pSource->m_nPresetWidth);
                }
            }
        }
    }
    return n;
}

TDCTSource* SourceOf(j_decompress_ptr pInfo)
{
    return reinterpret_cast<TDCTSource*>(pInfo->src);
}

extern "C" {

void init_source(j_decompress_ptr pInfo)
{
    TDCTSource* pSource = SourceOf(pInfo);
    CBufferedInputStream* pStream = pSource->m_pStream;
    if (!pStream)
        return;
    try {
        // Anything before the first 0xFF (garbage ahead of SOI) is not JPEG data.
        for (;;) {
            if (!pStream->Fill())
                break;
            unsigned char const* p = pStream->GetReadPointer();
            unsigned char const* pEnd = pStream->GetWindowEnd();
            unsigned char const* pMark = static_cast<unsigned char const*>(std::memchr(p, 0xFF, static_cast<size_t>(pEnd - p)));
            if (pMark) {
                pStream->SetReadPointer(pMark);
                break;
            }
            pStream->SetReadPointer(pEnd);
        }
    } catch (...) {
    }
    if (pSource->m_bHeader) {
        // The header copy starts empty: the first fill copies.
        pSource->m_Manager.next_input_byte = pSource->m_pCopy;
        pSource->m_Manager.bytes_in_buffer = 0;
        return;
    }
    pSource->m_Manager.next_input_byte = pStream->GetReadPointer();
    pSource->m_Manager.bytes_in_buffer = static_cast<size_t>(pStream->GetAvailable());
}

boolean fill_input_buffer(j_decompress_ptr pInfo)
{
    TDCTSource* pSource = SourceOf(pInfo);
    CBufferedInputStream* pStream = pSource->m_pStream;
    if (!pStream)
        return FALSE;
    bool bFilled = false;
    if (pSource->m_bHeader && pSource->m_nState != eScanning) {
        std::size_t n = 0;
        try {
            n = CopyHeader(pSource);
        } catch (...) {
            n = 0;
        }
        pSource->m_Manager.next_input_byte = pSource->m_pCopy;
        pSource->m_Manager.bytes_in_buffer = n;
        return n > 0 ? TRUE : FALSE;
    }
    try {
        if (pSource->m_bHeader) {
            // From the first scan on libjpeg reads the stream's own buffer, starting
            // with what is left of its window.
            pSource->m_bHeader = false;
        } else if (!pSource->m_bEnded) {
            pStream->SetReadPointer(pStream->GetWindowEnd());
        }
        bFilled = !pSource->m_bEnded && pStream->Fill() && pStream->GetAvailable() > 0;
    } catch (...) {
        bFilled = false;
    }
    if (!bFilled) {
        // Data that stops inside the image is padded by libjpeg, with its warning.
        if (!pSource->m_bEnded)
            WARNMS(pInfo, JWRN_JPEG_EOF);
        pSource->m_bEnded = true;
        pSource->m_Manager.next_input_byte = kEndOfImage;
        pSource->m_Manager.bytes_in_buffer = sizeof(kEndOfImage);
        return TRUE;
    }
    ++pSource->m_nFills;
    pSource->m_Manager.next_input_byte = pStream->GetReadPointer();
    pSource->m_Manager.bytes_in_buffer = static_cast<size_t>(pStream->GetAvailable());
    return TRUE;
}

void skip_input_data(j_decompress_ptr pInfo, long nCount)
{
    if (nCount <= 0)
        return;
    TDCTSource* pSource = SourceOf(pInfo);
    jpeg_source_mgr& manager = pSource->m_Manager;
    if (static_cast<unsigned long>(nCount) < manager.bytes_in_buffer) {
        manager.next_input_byte += nCount;
        manager.bytes_in_buffer -= static_cast<size_t>(nCount);
        return;
    }
    CBufferedInputStream* pStream = pSource->m_pStream;
    if (!pStream)
        return;
    if (pSource->m_bEnded) {
        // Past the end nothing is left to skip but the marker handed out.
        manager.bytes_in_buffer = 0;
        fill_input_buffer(pInfo);
        return;
    }
    if (pSource->m_bHeader) {
        // The skipped bytes go through the header scan like all others.
        long nLeft = nCount;
        while (nLeft > static_cast<long>(manager.bytes_in_buffer)) {
            nLeft -= static_cast<long>(manager.bytes_in_buffer);
            manager.bytes_in_buffer = 0;
            if (!fill_input_buffer(pInfo))
                return;
        }
        manager.next_input_byte += nLeft;
        manager.bytes_in_buffer -= static_cast<size_t>(nLeft);
        return;
    }
    try {
        pStream->SetReadPointer(manager.next_input_byte);
        pStream->Skip(static_cast<uint64_t>(nCount));
    } catch (...) {
    }
    manager.next_input_byte = pStream->GetReadPointer();
    manager.bytes_in_buffer = static_cast<size_t>(pStream->GetAvailable());
}

void term_source(j_decompress_ptr pInfo)
{
    TDCTSource* pSource = SourceOf(pInfo);
    if (!pSource->m_pStream)
        return;
    try {
        if (pSource->m_bEnded)
            pSource->m_pStream->SetReadPointer(pSource->m_pStream->GetWindowEnd());
        else if (pSource->m_bHeader)
            pSource->m_pStream->Unread(pSource->m_Manager.bytes_in_buffer);
        else
            pSource->m_pStream->SetReadPointer(pSource->m_Manager.next_input_byte);
    } catch (...) {
    }
}

} // extern "C"

// Allocates the source manager with its header copy in libjpeg's permanent pool.
void AllocateSource(j_decompress_ptr pInfo)
{
    j_common_ptr const pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    void* p = (*pInfo->mem->alloc_small)(pCommon, JPOOL_PERMANENT, sizeof(TDCTSource));
    pInfo->src = static_cast<jpeg_source_mgr*>(p);
    TDCTSource* pSource = SourceOf(pInfo);
    std::memset(pSource, 0, sizeof(TDCTSource));
    pSource->m_pCopy = static_cast<unsigned char*>((*pInfo->mem->alloc_small)(pCommon, JPOOL_PERMANENT, kHeaderChunk + 8));
}

// Points the source manager at a stream with an empty buffer; the header scan starts
// again with the presets for frame dimensions above 65500.
void InstallSource(j_decompress_ptr pInfo, CBufferedInputStream* pStream, uint16_t nPresetWidth,
                   uint16_t nPresetHeight)
{
    TDCTSource* pSource = SourceOf(pInfo);
    pSource->m_Manager.init_source = init_source;
    pSource->m_Manager.fill_input_buffer = fill_input_buffer;
    pSource->m_Manager.skip_input_data = skip_input_data;
    pSource->m_Manager.resync_to_restart = jpeg_resync_to_restart;
    pSource->m_Manager.term_source = term_source;
    pSource->m_Manager.next_input_byte = nullptr;
    pSource->m_Manager.bytes_in_buffer = 0;
    pSource->m_pStream = pStream;
    pSource->m_bHeader = true;
    pSource->m_bEnded = false;
    pSource->m_nFills = 0;
    pSource->m_nState = eSeekMarker;
    pSource->m_nMarker = 0;
    pSource->m_nRemaining = 0;
    pSource->m_nFrameOffset = 0;
    pSource->m_nPresetWidth = nPresetWidth;
    pSource->m_nPresetHeight = nPresetHeight;
}

// Steps; each takes the decode state.
void StepCreate(void* p)
{
    auto* pState = static_cast<TDCTDecodeState*>(p);
    pState->m_Decompress.err = &pState->m_ErrorManager;
    jpeg_CreateDecompress(&pState->m_Decompress, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    pState->m_Decompress.client_data = static_cast<TJpegClient*>(pState);
    AllocateSource(&pState->m_Decompress);
}

void StepReadTables(void* p)
{
    auto* pState = static_cast<TDCTDecodeState*>(p);
    jpeg_read_header(&pState->m_Decompress, FALSE);
}

void StepReadHeader(void* p)
{
    auto* pState = static_cast<TDCTDecodeState*>(p);
    jpeg_save_markers(&pState->m_Decompress, JPEG_APP0 + 1, 1000);
    pState->m_nResult = jpeg_read_header(&pState->m_Decompress, TRUE);
}

void StepRereadHeader(void* p)
{
    auto* pState = static_cast<TDCTDecodeState*>(p);
    pState->m_nResult = jpeg_read_header(&pState->m_Decompress, TRUE);
}

// Rows that come out while the decoder takes nothing from its input are libjpeg's
// padding of data that ended, or of a segment cut short at a marker. Past a few iMCU rows
// and some MiB of them the data has ended: the rows left are not delivered, so the work
// follows the data present and not the height a header claims. An image of several scans
// was read whole when the decompression started, and its rows take nothing more.
constexpr uint64_t kStarvedRows = 128;
constexpr uint64_t kStarvedBytes = uint64_t(4) << 20;

void ResetStarvation(TDCTDecodeState* pState)
{
    pState->m_pLastInput = nullptr;
    pState->m_nLastFills = 0;
    pState->m_nIdleRows = 0;
    pState->m_nIdleBytes = 0;
}

bool IsStarved(TDCTDecodeState* pState, uint64_t nRows, uint64_t nBytes)
{
    jpeg_decompress_struct& info = pState->m_Decompress;
    if (jpeg_has_multiple_scans(&info))
        return false;
    TDCTSource const* const pSource = SourceOf(&info);
    bool const bMoved = !pSource->m_bEnded && (pSource->m_Manager.next_input_byte != pState->m_pLastInput ||
                                               pSource->m_nFills != pState->m_nLastFills);
    pState->m_pLastInput = pSource->m_Manager.next_input_byte;
    pState->m_nLastFills = pSource->m_nFills;
    if (bMoved) {
        pState->m_nIdleRows = 0;
        pState->m_nIdleBytes = 0;
        return false;
    }
    pState->m_nIdleRows += nRows;
    pState->m_nIdleBytes += nBytes;
    return pState->m_nIdleRows > kStarvedRows && pState->m_nIdleBytes > kStarvedBytes;
}

void StepStart(void* p)
{
    auto* pState = static_cast<TDCTDecodeState*>(p);
    pState->m_nResult = jpeg_start_decompress(&pState->m_Decompress) ? 1 : 0;
}

// Windows wide enough that libjpeg's fast Huffman path, which wants a few KiB ahead for
// each MCU, runs nearly throughout (8 KiB windows leave it out for the last 3 KiB of each).
constexpr uint64_t kCheckWindow = 64 * 1024;

class CWideWindow final : public CFilter {
public:
    explicit CWideWindow(IBasicStream<unsigned char>* pSource) : CFilter(pSource, nullptr) {}

protected:
    uint64_t OnGetPreferredBufferSize() const override { return kCheckWindow; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        uint64_t const n = m_pSource ? m_pSource->Read(pBuffer, nCount) : 0;
        m_nPosition += static_cast<int64_t>(n);
        return n;
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
};

void StepCalculateDimensions(void* p)
{
    jpeg_calc_output_dimensions(&static_cast<TDCTDecodeState*>(p)->m_Decompress);
}

// Decodes every row the way reading them would, but skips all rows but the last: libjpeg
// then only entropy-decodes those iMCU rows, which meets every corrupt-data warning the
// full decode meets (IDCT, upsampling and colour conversion raise none). Plain
// upsampling and no colour conversion keep the skip free of context rows and merged
// upsampling; both set up without errors wherever the defaults do.
void StepSkimRows(void* p)
{
    auto* pState = static_cast<TDCTDecodeState*>(p);
    jpeg_decompress_struct& info = pState->m_Decompress;
    pState->m_nRowsRead = static_cast<uint64_t>(info.output_height);
    pState->m_nRowBytes = static_cast<uint64_t>(info.output_width) * static_cast<uint64_t>(info.output_components);
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = info.jpeg_color_space;
    pState->m_nResult = jpeg_start_decompress(&info) ? 1 : 0;
    if (pState->m_nResult == 0)
        return;
    // Skipped a few iMCU rows at a time, so that data that ended stops the skim too.
    ResetStarvation(pState);
    JDIMENSION const nStep = std::max<JDIMENSION>(
        static_cast<JDIMENSION>(info.max_v_samp_factor) * static_cast<JDIMENSION>(info.min_DCT_scaled_size), 1);
    while (info.output_height > 1 && info.output_scanline < info.output_height - 1) {
        JDIMENSION const nLeft = info.output_height - 1 - info.output_scanline;
        JDIMENSION const nSkipped = jpeg_skip_scanlines(&info, std::min(nLeft, nStep));
        if (nSkipped == 0)
            break;
        if (IsStarved(pState, nSkipped, static_cast<uint64_t>(nSkipped) * pState->m_nRowBytes)) {
            pState->m_nResult = 0;
            return;
        }
    }
    JSAMPARRAY const pRow = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                      info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        if (jpeg_read_scanlines(&info, pRow, 1) == 0)
            break;
    if (info.output_scanline < info.output_height) {
        pState->m_nResult = 0;
        return;
    }
    jpeg_finish_decompress(&info);
}

void StepAbort(void* p)
{
    jpeg_abort_decompress(&static_cast<TDCTDecodeState*>(p)->m_Decompress);
}

void StepFinish(void* p)
{
    jpeg_finish_decompress(&static_cast<TDCTDecodeState*>(p)->m_Decompress);
}

void StepDestroy(void* p)
{
    jpeg_destroy_decompress(&static_cast<TDCTDecodeState*>(p)->m_Decompress);
}

void StepReadRows(void* p)
{
    auto* pState = static_cast<TDCTDecodeState*>(p);
    jpeg_decompress_struct& info = pState->m_Decompress;
    if (!pState->m_bRowsRead)
        ResetStarvation(pState);
    while (pState->m_nRowsRead < pState->m_nRowsWanted) {
        if (info.output_scanline >= info.output_height) {
            pState->m_bNoRow = true;
            break;
        }
        JSAMPROW row = pState->m_pRows + pState->m_nRowsRead * pState->m_nRowBytes;
        if (jpeg_read_scanlines(&info, &row, 1) == 0) {
            pState->m_bNoRow = true;
            break;
        }
        pState->m_nRowsRead++;
        pState->m_bRowsRead = true;
        if (IsStarved(pState, 1, pState->m_nRowBytes)) {
            pState->m_bNoRow = true;
            break;
        }
    }
}

// The colour decision of the PDF ColorTransform where the data has no Adobe marker.
void ApplyColorTransform(jpeg_decompress_struct& info, int32_t nColorTransform)
{
    if (info.saw_Adobe_marker || nColorTransform < 0)
        return;
    if (info.num_components == 3) {
        if (nColorTransform != 0) {
            info.saw_Adobe_marker = TRUE;
            info.Adobe_transform = 1;
            info.jpeg_color_space = JCS_YCbCr;
        } else {
            info.Adobe_transform = 0;
            info.jpeg_color_space = JCS_RGB;
        }
    } else if (info.num_components == 4) {
        if (nColorTransform != 0) {
            info.saw_Adobe_marker = TRUE;
            info.Adobe_transform = 2;
            info.jpeg_color_space = JCS_YCCK;
        } else {
            info.Adobe_transform = 0;
            info.jpeg_color_space = JCS_CMYK;
        }
    }
}

std::atomic<TExifReader> g_pfnExifReader{nullptr};

// The orientation and resolution of an Exif block (the TIFF structure after "Exif\0\0"),
// read by the reader the TIFF library installed.
bool ReadExifProperties(unsigned char const* pData, std::size_t nSize, IErrorContext* pErrorContext,
                        int32_t& nOrientation, double& dXResolution, double& dYResolution)
{
    TExifReader const pfnReader = g_pfnExifReader.load(std::memory_order_acquire);
    return pfnReader && pfnReader(pData, nSize, pErrorContext, nOrientation, dXResolution, dYResolution);
}

} // namespace

void SetExifReader(TExifReader pfnReader) noexcept
{
    g_pfnExifReader.store(pfnReader, std::memory_order_release);
}

CDCTDecodeFilter::CDCTDecodeFilter(IBasicStream<unsigned char>* pSource, CDCTParameters* pParameters,
                                   IErrorContext* pErrorContext, IBasicStream<unsigned char>* pTables)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
    if (pParameters)
        m_Parameters = *pParameters;
    if (GetInput() && !Start(pTables))
        m_bEnd = true;
    if (pParameters)
        *pParameters = m_Parameters;
}

CDCTDecodeFilter::CDCTDecodeFilter(IBasicStream<unsigned char>* pSource, CDCTParameters* pParameters,
                                   IErrorContext* pErrorContext, THeaderOnly)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
    if (pParameters)
        m_Parameters = *pParameters;
    if (GetInput() && !Start(nullptr, false))
        m_bEnd = true;
    if (pParameters)
        *pParameters = m_Parameters;
}

uint64_t CDCTDecodeFilter::Check(IBasicStream<unsigned char>* pSource, CDCTParameters* pParameters,
                                 IErrorContext* pErrorContext, bool bSamples)
{
    if (!pSource)
        return 0;
    if (!bSamples) {
        CObjectPtr<IBasicStream<unsigned char>> pWide(new CWideWindow(pSource));
        CObjectPtr<CDCTDecodeFilter> pFilter(new CDCTDecodeFilter(pWide, pParameters, pErrorContext, THeaderOnly{}));
        TDCTDecodeState* const pState = pFilter->m_pState;
        if (!pState)
            return 0;
        if (!Guarded(pState, StepSkimRows, pState)) {
            pFilter->Fail();
            return 0;
        }
        bool const bAll = pState->m_nResult != 0;
        uint64_t const nBytes = bAll ? pState->m_nRowsRead * pState->m_nRowBytes : 0;
        // Finished already (or stopped short): only the memory is left to free.
        pFilter->Fail(false);
        return nBytes;
    }
    CObjectPtr<CDCTDecodeFilter> pFilter(new CDCTDecodeFilter(pSource, pParameters, pErrorContext));
    if (!pFilter->IsValid())
        return 0;
    uint64_t const nChunk = std::max<uint64_t>(pFilter->GetPreferredBufferSize(), 1);
    std::vector<unsigned char> buffer(static_cast<size_t>(nChunk));
    uint64_t nDecoded = 0;
    for (;;) {
        uint64_t const n = pFilter->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        nDecoded += n;
    }
    return nDecoded;
}

bool CDCTDecodeFilter::Start(IBasicStream<unsigned char>* pTables, bool bStartDecompress)
{
    m_pState = new TDCTDecodeState();
    TDCTDecodeState* pState = m_pState;
    if (pTables && pTables->IsValid())
        pState->m_pTables = pTables;
    pState->m_pErrorContext = m_pErrorContext;
    pState->m_bReportAllWarnings = m_Parameters.m_bReportAllWarnings;
    SetUpErrorManager(pState);
    if (!Guarded(pState, StepCreate, pState)) {
        Fail();
        return false;
    }
    jpeg_decompress_struct& info = pState->m_Decompress;
    // An image of several scans is held whole as coefficients while it decodes: what
    // that may take follows the size of the data, not the size its header claims; past
    // it libjpeg would need a backing store, and refuses.
    int64_t const nSourceLength = GetInput() ? GetInput()->GetLength() : -1;
    uint64_t const nLimit = kCoefficientBase + kCoefficientsPerByte * static_cast<uint64_t>(std::clamp<int64_t>(
                                                                          nSourceLength, 0, int64_t(1) << 24));
    info.mem->max_memory_to_use = static_cast<long>(nLimit);
    info.image_width = static_cast<JDIMENSION>(m_Parameters.m_nWidth > 0 ? m_Parameters.m_nWidth : kPresetDimension);
    info.image_height = static_cast<JDIMENSION>(m_Parameters.m_nHeight > 0 ? m_Parameters.m_nHeight : kPresetDimension);
    // A preset a frame header cannot hold stays out of range, so libjpeg refuses it.
    pState->m_nPresetWidth = static_cast<uint16_t>(std::min<JDIMENSION>(info.image_width, kPresetDimension));
    pState->m_nPresetHeight = static_cast<uint16_t>(std::min<JDIMENSION>(info.image_height, kPresetDimension));

    if (pState->m_pTables) {
        CObjectPtr<CBufferedInputStream> pTableInput(new CBufferedInputStream(pState->m_pTables));
        InstallSource(&info, pTableInput.get(), pState->m_nPresetWidth, pState->m_nPresetHeight);
        bool const bOk = Guarded(pState, StepReadTables, pState);
        InstallSource(&info, GetInput(), pState->m_nPresetWidth, pState->m_nPresetHeight);
        if (!bOk) {
            Fail();
            return false;
        }
    } else {
        InstallSource(&info, GetInput(), pState->m_nPresetWidth, pState->m_nPresetHeight);
    }

    if (!Guarded(pState, StepReadHeader, pState)) {
        Fail();
        return false;
    }
    ApplyColorTransform(info, m_Parameters.m_nColorTransform);
    if (bStartDecompress) {
        if (!Guarded(pState, StepStart, pState)) {
            Fail();
            return false;
        }
        // A start that ran out of data delivers no row.
        if (pState->m_nResult == 0)
            m_bEnd = true;
    } else {
        // The output size as starting would compute it, for the parameters.
        if (!Guarded(pState, StepCalculateDimensions, pState)) {
            Fail();
            return false;
        }
        pState->m_nResult = 1;
    }

    m_Parameters.m_nWidth = static_cast<int32_t>(info.output_width);
    m_Parameters.m_nHeight = static_cast<int32_t>(info.output_height);
    m_Parameters.m_nComponents = info.output_components;
    m_nRowBytes = static_cast<uint64_t>(info.output_width) * static_cast<uint64_t>(info.output_components);
    m_Parameters.m_nColorSpace = info.out_color_space >= 0 && info.out_color_space <= 5 ? info.out_color_space : 0;
    m_Parameters.m_nColorTransform = info.num_components == 3 ? 1 : 0;
    if (info.saw_Adobe_marker)
        m_Parameters.m_nColorTransform = info.Adobe_transform;
    m_Parameters.m_dXResolution = 0.0;
    m_Parameters.m_dYResolution = 0.0;
    if (info.saw_JFIF_marker) {
        double const dScale = info.density_unit == 2 ? 2.54 : 1.0;
        m_Parameters.m_dXResolution = info.X_density * dScale;
        m_Parameters.m_dYResolution = info.Y_density * dScale;
    }
    m_Parameters.m_nQuality = 75;
    m_Parameters.m_bArithmeticCoding = info.arith_code != 0;

    for (jpeg_saved_marker_ptr pMarker = info.marker_list; pMarker; pMarker = pMarker->next) {
        if (pMarker->marker != JPEG_APP0 + 1 || pMarker->data_length <= 9 ||
            std::memcmp(pMarker->data, "Exif\0\0", 6) != 0)
            continue;
        int32_t nOrientation = m_Parameters.m_nOrientation;
        double dX = 0.0;
        double dY = 0.0;
        if (ReadExifProperties(pMarker->data + 6, pMarker->data_length - 6, m_pErrorContext, nOrientation, dX, dY)) {
            m_Parameters.m_nOrientation = nOrientation;
            if (m_Parameters.m_dXResolution <= 0.0 || m_Parameters.m_dYResolution <= 0.0) {
                bool const bKnown = dX > 0.0 && dY > 0.0;
                m_Parameters.m_dXResolution = bKnown ? dX : 0.0;
                m_Parameters.m_dYResolution = bKnown ? dY : 0.0;
            }
        }
        break;
    }
    pState->m_nColorTransform = m_Parameters.m_nColorTransform;
    return true;
}

void CDCTDecodeFilter::Fail(bool bReport)
{
    TDCTDecodeState* pState = m_pState;
    if (!pState)
        return;
    if (bReport)
        ReportCurrent(pState, reinterpret_cast<j_common_ptr>(&pState->m_Decompress), true);
    // Destroying only frees memory; an error there has nothing more to undo.
    Guarded(pState, StepDestroy, pState);
    m_pState = nullptr;
    delete pState;
    m_bEnd = true;
}

CDCTDecodeFilter::~CDCTDecodeFilter()
{
    TDCTDecodeState* pState = m_pState;
    if (!pState)
        return;
    j_common_ptr const pCommon = reinterpret_cast<j_common_ptr>(&pState->m_Decompress);
    // Finishing reads on to the end of the data; what it meets there only matters to a
    // caller that took rows.
    pState->m_bQuiet = m_nPosition == 0;
    if (!Guarded(pState, StepFinish, pState) && m_nPosition != 0)
        ReportCurrent(pState, pCommon, true);
    if (!Guarded(pState, StepDestroy, pState))
        ReportCurrent(pState, pCommon, true);
    m_pState = nullptr;
    delete pState;
}

bool CDCTDecodeFilter::OnIsValid() const
{
    return m_pState != nullptr;
}

int64_t CDCTDecodeFilter::OnGetLength() const
{
    if (!m_pState)
        return -1;
    return static_cast<int64_t>(static_cast<uint64_t>(m_Parameters.m_nHeight) * m_nRowBytes);
}

uint64_t CDCTDecodeFilter::OnGetPreferredBufferSize() const
{
    if (!m_pState || m_nRowBytes == 0)
        return 0;
    if (m_nRowBytes > kPreferredOutput)
        return m_nRowBytes;
    return m_nRowBytes * std::min<uint64_t>(kPreferredOutput / m_nRowBytes, static_cast<uint64_t>(m_Parameters.m_nHeight));
}

bool CDCTDecodeFilter::OnSynchronize()
{
    return true;
}

uint64_t CDCTDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    TDCTDecodeState* pState = m_pState;
    if (nCount == 0 || !pBuffer || !pState || m_bEnd || m_nRowBytes == 0 || nCount < m_nRowBytes)
        return 0;
    pState->m_pRows = pBuffer;
    pState->m_nRowBytes = m_nRowBytes;
    pState->m_nRowsWanted = nCount / m_nRowBytes;
    pState->m_nRowsRead = 0;
    pState->m_bNoRow = false;
    bool const bOk = Guarded(pState, StepReadRows, pState);
    uint64_t const nBytes = pState->m_nRowsRead * m_nRowBytes;
    m_nPosition += static_cast<int64_t>(nBytes);
    if (!bOk)
        Fail();
    else if (pState->m_bNoRow)
        m_bEnd = true;
    return nBytes;
}

bool CDCTDecodeFilter::OnReset()
{
    TDCTDecodeState* pState = m_pState;
    if (!pState)
        return false;
    if (!pState->m_bRowsRead)
        return true;
    if (!Guarded(pState, StepAbort, pState)) {
        Fail();
        return false;
    }
    CBufferedInputStream* pInput = GetInput();
    if (!pInput || !pInput->Reset())
        return false;
    jpeg_decompress_struct& info = pState->m_Decompress;
    InstallSource(&info, pInput, pState->m_nPresetWidth, pState->m_nPresetHeight);
    if (!Guarded(pState, StepRereadHeader, pState)) {
        Fail();
        return false;
    }
    // The transform recorded at construction holds for the data from now on.
    int32_t const nTransform = pState->m_nColorTransform;
    if (!info.saw_Adobe_marker && nTransform != 0) {
        info.saw_Adobe_marker = TRUE;
        info.Adobe_transform = static_cast<UINT8>(nTransform);
        if (nTransform == 1)
            info.jpeg_color_space = JCS_YCbCr;
        else if (nTransform == 2)
            info.jpeg_color_space = JCS_YCCK;
    }
    if (!Guarded(pState, StepStart, pState)) {
        Fail();
        return false;
    }
    pState->m_bRowsRead = false;
    m_bEnd = pState->m_nResult == 0;
    m_nPosition = 0;
    return m_pState != nullptr;
}

// --- Encoder ---------------------------------------------------------------------------

struct TDCTEncodeState : TJpegClient {
    jpeg_compress_struct m_Compress{};
    CBufferedOutputStream* m_pOutput = nullptr;
    CDCTParameters const* m_pParameters = nullptr;
    unsigned char const* m_pRows = nullptr;
    uint64_t m_nRowsWanted = 0;
    uint64_t m_nRowBytes = 0;
    uint64_t m_nRowsWritten = 0;
};

namespace {

struct TDCTDestination {
    jpeg_destination_mgr m_Manager;
    CBufferedOutputStream* m_pStream;
};

TDCTDestination* DestinationOf(j_compress_ptr pInfo)
{
    return reinterpret_cast<TDCTDestination*>(pInfo->dest);
}

extern "C" {

void init_destination(j_compress_ptr pInfo)
{
    TDCTDestination* pDestination = DestinationOf(pInfo);
    CBufferedOutputStream* pStream = pDestination->m_pStream;
    if (pStream) {
        try {
            if (pStream->GetRoom() == 0)
                pStream->MakeRoom();
        } catch (...) {
        }
    }
    pDestination->m_Manager.next_output_byte = pStream ? pStream->GetWritePointer() : nullptr;
    pDestination->m_Manager.free_in_buffer = pStream ? static_cast<size_t>(pStream->GetRoom()) : 0;
}

boolean empty_output_buffer(j_compress_ptr pInfo)
{
    TDCTDestination* pDestination = DestinationOf(pInfo);
    CBufferedOutputStream* pStream = pDestination->m_pStream;
    if (!pStream)
        return FALSE;
    bool bOk = false;
    try {
        pStream->SetWritePointer(pStream->GetWriteEnd());
        bOk = pStream->Flush() && pStream->GetRoom() > 0;
    } catch (...) {
        bOk = false;
    }
    if (!bOk)
        return FALSE;
    pDestination->m_Manager.next_output_byte = pStream->GetWritePointer();
    pDestination->m_Manager.free_in_buffer = static_cast<size_t>(pStream->GetRoom());
    return TRUE;
}

void term_destination(j_compress_ptr pInfo)
{
    TDCTDestination* pDestination = DestinationOf(pInfo);
    CBufferedOutputStream* pStream = pDestination->m_pStream;
    if (!pStream)
        return;
    try {
        pStream->SetWritePointer(pDestination->m_Manager.next_output_byte);
        pStream->Flush();
    } catch (...) {
    }
}

} // extern "C"

void StepStartCompress(void* p)
{
    auto* pState = static_cast<TDCTEncodeState*>(p);
    CDCTParameters const& parameters = *pState->m_pParameters;
    jpeg_compress_struct& info = pState->m_Compress;
    info.err = &pState->m_ErrorManager;
    jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    info.client_data = static_cast<TJpegClient*>(pState);

    if (!info.dest) {
        void* pMemory =
            (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(TDCTDestination));
        info.dest = static_cast<jpeg_destination_mgr*>(pMemory);
    }
    TDCTDestination* pDestination = DestinationOf(&info);
    pDestination->m_Manager.init_destination = init_destination;
    pDestination->m_Manager.empty_output_buffer = empty_output_buffer;
    pDestination->m_Manager.term_destination = term_destination;
    pDestination->m_Manager.next_output_byte = nullptr;
    pDestination->m_Manager.free_in_buffer = 0;
    pDestination->m_pStream = pState->m_pOutput;

    info.image_width = static_cast<JDIMENSION>(std::max(parameters.m_nWidth, 0));
    info.image_height = static_cast<JDIMENSION>(std::max(parameters.m_nHeight, 0));
    info.input_components = parameters.m_nComponents;
    info.in_color_space = parameters.m_nColorSpace >= 0 && parameters.m_nColorSpace <= 5
                              ? static_cast<J_COLOR_SPACE>(parameters.m_nColorSpace)
                              : JCS_UNKNOWN;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, parameters.m_nQuality, TRUE);
    info.write_Adobe_marker = FALSE;
    if (parameters.m_nColorTransform == 1)
        jpeg_set_colorspace(&info, JCS_YCbCr);
    else if (parameters.m_nColorTransform == 2)
        jpeg_set_colorspace(&info, JCS_YCCK);
    info.write_JFIF_header = FALSE;
    if (parameters.m_bAdobeMarker)
        info.write_Adobe_marker = TRUE;
    else if (parameters.m_dXResolution > 0.0 && parameters.m_dYResolution > 0.0) {
        info.write_JFIF_header = TRUE;
        info.density_unit = 1;
        info.X_density = static_cast<UINT16>(static_cast<uint64_t>(parameters.m_dXResolution + 0.5) & 0xFFFF);
        info.Y_density = static_cast<UINT16>(static_cast<uint64_t>(parameters.m_dYResolution + 0.5) & 0xFFFF);
    }
    jpeg_start_compress(&info, TRUE);
}

void StepWriteRows(void* p)
{
    auto* pState = static_cast<TDCTEncodeState*>(p);
    while (pState->m_nRowsWritten < pState->m_nRowsWanted) {
        JSAMPROW row = const_cast<JSAMPROW>(pState->m_pRows + pState->m_nRowsWritten * pState->m_nRowBytes);
        if (jpeg_write_scanlines(&pState->m_Compress, &row, 1) == 0)
            break;
        pState->m_nRowsWritten++;
    }
}

void StepFinishCompress(void* p)
{
    jpeg_finish_compress(&static_cast<TDCTEncodeState*>(p)->m_Compress);
}

void StepDestroyCompress(void* p)
{
    jpeg_destroy_compress(&static_cast<TDCTEncodeState*>(p)->m_Compress);
}

} // namespace

CDCTEncodeFilter::CDCTEncodeFilter(IBasicStream<unsigned char>* pTarget, CDCTParameters const* pParameters,
                                   IErrorContext* pErrorContext)
    : CBufferedEncodeFilter(pTarget, pErrorContext)
{
    if (pParameters)
        m_Parameters = *pParameters;
    if (!GetOutput())
        return;
    // Resolutions that do not fit a density are not written.
    if (!(m_Parameters.m_dXResolution < 65536.0) || !(m_Parameters.m_dYResolution < 65536.0)) {
        m_Parameters.m_dXResolution = 0.0;
        m_Parameters.m_dYResolution = 0.0;
    }
    // Owned here until libjpeg's first call has returned: that call throws when libjpeg
    // cannot be opened.
    auto pState = std::make_unique<TDCTEncodeState>();
    pState->m_pErrorContext = m_pErrorContext;
    pState->m_bReportAllWarnings = m_Parameters.m_bReportAllWarnings;
    pState->m_pOutput = GetOutput();
    pState->m_pParameters = &m_Parameters;
    SetUpErrorManager(pState.get());
    m_pState = pState.release();
    m_nRowBytes = static_cast<uint64_t>(std::max(m_Parameters.m_nWidth, 0)) *
                  static_cast<uint64_t>(std::max(m_Parameters.m_nComponents, 0));
    if (!Guarded(m_pState, StepStartCompress, m_pState))
        Fail();
}

void CDCTEncodeFilter::Fail(bool bReport)
{
    TDCTEncodeState* pState = m_pState;
    if (!pState)
        return;
    if (bReport)
        ReportCurrent(pState, reinterpret_cast<j_common_ptr>(&pState->m_Compress), true);
    Guarded(pState, StepDestroyCompress, pState);
    m_pState = nullptr;
    delete pState;
}

CDCTEncodeFilter::~CDCTEncodeFilter()
{
    TDCTEncodeState* pState = m_pState;
    if (!pState)
        return;
    j_common_ptr const pCommon = reinterpret_cast<j_common_ptr>(&pState->m_Compress);
    if (!Guarded(pState, StepFinishCompress, pState))
        ReportCurrent(pState, pCommon, true);
    if (!Guarded(pState, StepDestroyCompress, pState))
        ReportCurrent(pState, pCommon, true);
    m_pState = nullptr;
    delete pState;
}

bool CDCTEncodeFilter::OnIsValid() const
{
    return m_pState != nullptr;
}

uint64_t CDCTEncodeFilter::OnGetPreferredBufferSize() const
{
    if (!m_pState || m_nRowBytes == 0)
        return 0;
    if (m_nRowBytes > kPreferredOutput)
        return m_nRowBytes;
    return m_nRowBytes * std::min<uint64_t>(kPreferredOutput / m_nRowBytes, static_cast<uint64_t>(m_Parameters.m_nHeight));
}

uint64_t CDCTEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    TDCTEncodeState* pState = m_pState;
    if (nCount == 0 || !pBuffer || !pState || m_nRowBytes == 0 || nCount < m_nRowBytes)
        return 0;
    pState->m_pRows = pBuffer;
    pState->m_nRowBytes = m_nRowBytes;
    pState->m_nRowsWanted = nCount / m_nRowBytes;
    pState->m_nRowsWritten = 0;
    bool const bOk = Guarded(pState, StepWriteRows, pState);
    uint64_t const nBytes = pState->m_nRowsWritten * m_nRowBytes;
    m_nPosition += static_cast<int64_t>(nBytes);
    if (!bOk)
        Fail();
    return nBytes;
}

} // namespace RUV
