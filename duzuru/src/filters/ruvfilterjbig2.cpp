#include <duzuru/filters/ruvcodecerrors.h>
#include <duzuru/filters/ruvfilterjbig2.h>

#include <jbig2/jb2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

extern "C" {
#include <jbig2.h>
}

namespace RUV {

namespace {

constexpr uint64_t kPreferredOutput = 8192;
constexpr uint64_t kReadChunk = 8192;
// What jbig2dec may hold at once for one stream. A page declares its size in a few bytes
// and jbig2dec allocates it at once; this keeps such a claim from reaching gigabytes while
// leaving room for an A0 page at 600 dpi with its dictionaries.
constexpr uint64_t kJbig2MemoryLimit = uint64_t(256) << 20;
// Below that, what a stream may have jbig2dec hold grows with its length: a few coded bytes
// can declare bitmaps that jbig2dec then decodes pixel by pixel for seconds. The floor still
// takes an empty A4 page at 600 dpi; each coded byte adds 8 KiB (65,536 pixels).
constexpr uint64_t kJbig2MemoryFloor = uint64_t(8) << 20;
constexpr uint64_t kJbig2MemoryPerByte = 8192;
// When the segment headers declare every bitmap's size (a page of known height, the regions
// on it), the floor is those bitmaps and this much besides: what symbol and pattern bitmaps
// may take, sized by coded data rather than by any header, then grows with the length as above.
constexpr uint64_t kJbig2MemoryReserve = uint64_t(1) << 20;
constexpr size_t kBlockHeader = 16;

// The allocator record jbig2dec calls, with the bytes its blocks hold now.
struct TBoundedAllocator {
    Jbig2Allocator m_Allocator;
    uint64_t m_nLive = 0;
    uint64_t m_nLimit = kJbig2MemoryLimit;
};

uint32_t Big32(unsigned char const* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// One segment of a sequence of embedded segments, as its header gives it: the type, where
// its data begins, the length the header declares and the bytes of it present.
struct TSegment {
    unsigned m_nType = 0;
    unsigned char const* m_pData = nullptr;
    uint64_t m_nLength = 0;
    size_t m_nPresent = 0;
};

// Calls visit(segment) for each segment whose header is whole, in order, until it returns
// false, the headers end or a segment's data runs past the end of the bytes.
template <class TVisit>
void ForEachSegment(unsigned char const* p, size_t n, TVisit visit)
{
    size_t at = 0;
    while (at + 6 <= n) {
        uint32_t const nNumber = Big32(p + at);
        unsigned const nType = p[at + 4] & 63;
        bool const bLongPage = (p[at + 4] & 0x40) != 0;
        uint64_t nReferred = p[at + 5] >> 5;
        uint64_t pos = at + 6;
        if (nReferred == 7) {
            if (at + 9 > n)
                break;
            nReferred = Big32(p + at + 5) & 0x1FFFFFFFu;
            pos = at + 9 + (nReferred + 8) / 8;
        } else if (nReferred > 4) {
            break;
        }
        pos += nReferred * (nNumber <= 256 ? 1 : nNumber <= 65536 ? 2 : 4) + (bLongPage ? 4 : 1);
        if (pos + 4 > n)
            break;
        uint64_t const nLength = Big32(p + pos);
        pos += 4;
        TSegment const segment{nType, p + pos, nLength, static_cast<size_t>(std::min<uint64_t>(nLength, n - pos))};
        if (!visit(segment))
            break;
        // an unknown length runs to the end of the data; the end of the file ends it
        if (nLength == 0xFFFFFFFFu || nType == 51 || pos + nLength > n)
            break;
        at = static_cast<size_t>(pos + nLength);
    }
}

// The bytes of the largest page and of the largest region bitmap that the segment headers
// of a sequence of embedded segments declare. False when a page's height is left open
// (striped, growing with its stripes), so that nothing is declared for good.
bool DeclaredBitmaps(unsigned char const* p, size_t n, uint64_t* pPage, uint64_t* pRegion)
{
    auto bitmap = [](TSegment const& s, uint64_t* pMax) {
        if (s.m_nLength < 8 || s.m_nPresent < 8)
            return;
        uint64_t const nRows = Big32(s.m_pData + 4);
        *pMax = std::max(*pMax, (static_cast<uint64_t>(Big32(s.m_pData)) + 7) / 8 * nRows);
    };
    bool bDeclared = true;
    ForEachSegment(p, n, [&](TSegment const& s) {
        if (s.m_nType == 48) {
            if (s.m_nPresent >= 8 && Big32(s.m_pData + 4) == 0xFFFFFFFFu) {
                bDeclared = false;
                return false;
            }
            bitmap(s, pPage);
        }
        // the region segments: intermediate and immediate text, halftone, generic, refinement
        switch (s.m_nType) {
        case 4: case 6: case 7: case 20: case 22: case 23: case 36: case 38: case 39: case 40: case 42: case 43:
            bitmap(s, pRegion);
            break;
        default:
            break;
        }
        return true;
    });
    return bDeclared;
}

// What a segment's coded bytes can hold of the symbols or symbol instances its header
// declares. jbig2dec runs its loop over the declared count whatever the data, decoding
// past the end of a few bytes as if more followed, and says so once for each instance.
// Real streams spend a byte or more on an instance or a symbol (0.03 to 0.7 of them a
// byte in the files we have); this leaves a wide margin and a floor for small regions.
constexpr uint64_t kCountFloor = 4096;
constexpr uint64_t kCountPerCodedByte = 256;

bool Backed(uint64_t nCount, size_t nPresent, size_t nHeader)
{
    uint64_t const nCoded = nPresent > nHeader ? nPresent - nHeader : 0;
    return nCount <= kCountFloor + kCountPerCodedByte * nCoded;
}

// The reason to refuse a sequence of embedded segments whose headers declare more
// symbols or symbol instances than their coded bytes can hold; null when none does.
// Segments whose fixed fields are not all present are left to jbig2dec.
char const* UnbackedCount(unsigned char const* p, size_t n)
{
    char const* szReason = nullptr;
    ForEachSegment(p, n, [&](TSegment const& s) {
        unsigned char const* d = s.m_pData;
        if (s.m_nType == 0 && s.m_nPresent >= 2) {
            // symbol dictionary: flags, AT pixels when arithmetic, refinement AT pixels,
            // then the exported and the new symbol counts
            unsigned const nFlags = static_cast<unsigned>(d[0]) << 8 | d[1];
            size_t nHeader = 2;
            if (!(nFlags & 1))
                nHeader += ((nFlags >> 10) & 3) == 0 ? 8 : 2;
            if ((nFlags & 2) && !(nFlags & 0x1000))
                nHeader += 4;
            nHeader += 8;
            if (s.m_nPresent >= nHeader && !Backed(Big32(d + nHeader - 4), s.m_nPresent, nHeader))
                szReason = "a symbol dictionary declares more symbols than its data can hold";
        } else if ((s.m_nType == 4 || s.m_nType == 6 || s.m_nType == 7) && s.m_nPresent >= 19) {
            // text region: the region's fields, flags, Huffman table choices, refinement AT
            // pixels, then the number of symbol instances
            unsigned const nFlags = static_cast<unsigned>(d[17]) << 8 | d[18];
            size_t nHeader = 19;
            if (nFlags & 1)
                nHeader += 2;
            if ((nFlags & 2) && !(nFlags & 0x8000))
                nHeader += 4;
            nHeader += 4;
            if (s.m_nPresent >= nHeader && !Backed(Big32(d + nHeader - 4), s.m_nPresent, nHeader))
                szReason = "a text region declares more symbol instances than its data can hold";
        }
        return szReason == nullptr;
    });
    return szReason;
}

// Whole rows of about 8 KiB (at least one row, at most the page); a plain chunk without rows.
uint64_t PreferredSize(uint64_t nRowBytes, int32_t nHeight)
{
    if (nRowBytes == 0)
        return kPreferredOutput;
    if (nRowBytes > kPreferredOutput)
        return nRowBytes;
    uint64_t const nRows = kPreferredOutput / nRowBytes;
    if (nHeight <= 0)
        return nRowBytes * nRows;
    return nRowBytes * std::min<uint64_t>(nRows, static_cast<uint64_t>(nHeight));
}

void ReportJBIG2(IErrorContext* pContext, TPDFErrorCode code, char const* szMessage)
{
    try {
        IErrorContext::ReportError(pContext, new CJBIG2Error(code, szMessage));
    } catch (...) {
        // a report that cannot be made is dropped
    }
}

} // namespace

// ---- jbig2dec callbacks ------------------------------------------------------------------

void* jbig2_alloc(Jbig2Allocator* pAllocator, size_t nSize)
{
    auto* p = reinterpret_cast<TBoundedAllocator*>(pAllocator);
    if (nSize > p->m_nLimit || p->m_nLive + nSize > p->m_nLimit)
        return nullptr;
    auto* pBlock = static_cast<unsigned char*>(std::malloc(nSize + kBlockHeader));
    if (!pBlock)
        return nullptr;
    std::memcpy(pBlock, &nSize, sizeof(nSize));
    p->m_nLive += nSize;
    return pBlock + kBlockHeader;
}

void jbig2_free(Jbig2Allocator* pAllocator, void* pMemory)
{
    if (!pMemory)
        return;
    auto* p = reinterpret_cast<TBoundedAllocator*>(pAllocator);
    unsigned char* pBlock = static_cast<unsigned char*>(pMemory) - kBlockHeader;
    size_t nSize;
    std::memcpy(&nSize, pBlock, sizeof(nSize));
    p->m_nLive -= nSize;
    std::free(pBlock);
}

void* jbig2_realloc(Jbig2Allocator* pAllocator, void* pMemory, size_t nSize)
{
    if (!pMemory)
        return jbig2_alloc(pAllocator, nSize);
    auto* p = reinterpret_cast<TBoundedAllocator*>(pAllocator);
    unsigned char* pBlock = static_cast<unsigned char*>(pMemory) - kBlockHeader;
    size_t nOld;
    std::memcpy(&nOld, pBlock, sizeof(nOld));
    if (nSize > p->m_nLimit || p->m_nLive - nOld + nSize > p->m_nLimit)
        return nullptr;
    auto* pNew = static_cast<unsigned char*>(std::realloc(pBlock, nSize + kBlockHeader));
    if (!pNew)
        return nullptr;
    std::memcpy(pNew, &nSize, sizeof(nSize));
    p->m_nLive = p->m_nLive - nOld + nSize;
    return pNew + kBlockHeader;
}

// A fatal message is kept in the filter and the call returns: jbig2dec's own call then fails
// and the filter reports the text (nothing may unwind through jbig2dec's C frames).
void jbig2_error_callback(void* pData, char const* szMessage, Jbig2Severity eSeverity, uint32_t /*nSegment*/)
{
    if (eSeverity != JBIG2_SEVERITY_FATAL || !pData)
        return;
    static_cast<CJBIG2DecodeFilter*>(pData)->SetFatalMessage(szMessage ? szMessage : "fatal error");
}

// ---- Decoder -------------------------------------------------------------------------------

CJBIG2DecodeFilter::CJBIG2DecodeFilter(IBasicStream<unsigned char>* pSource, CJBIG2Parameters* pParameters,
                                       IErrorContext* pErrorContext)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
    if (pParameters) {
        m_pGlobals = pParameters->m_pGlobals;
        m_nGlobalsLength = pParameters->m_nGlobalsLength;
        m_nWidth = pParameters->m_nWidth;
        m_nHeight = pParameters->m_nHeight;
        m_dXResolution = pParameters->m_dXResolution;
        m_dYResolution = pParameters->m_dYResolution;
    }
    if (Decode() && pParameters) {
        pParameters->m_pGlobals = m_pGlobals;
        pParameters->m_nGlobalsLength = m_nGlobalsLength;
        pParameters->m_nWidth = m_nWidth;
        pParameters->m_nHeight = m_nHeight;
        pParameters->m_dXResolution = m_dXResolution;
        pParameters->m_dYResolution = m_dYResolution;
    }
}

CJBIG2DecodeFilter::~CJBIG2DecodeFilter()
{
    delete[] m_pImage;
}

void CJBIG2DecodeFilter::SetFatalMessage(char const* szMessage) noexcept
{
    if (m_szFatal[0] || !szMessage)
        return;
    std::strncpy(m_szFatal, szMessage, sizeof(m_szFatal) - 1);
    if (!m_szFatal[0])
        std::strncpy(m_szFatal, "fatal error", sizeof(m_szFatal) - 1);
}

bool CJBIG2DecodeFilter::Decode()
{
    TBoundedAllocator allocator{{jbig2_alloc, jbig2_free, jbig2_realloc}};
    Jbig2Ctx* pContext = nullptr;
    Jbig2Image* pPage = nullptr;
    unsigned char* pChunk = nullptr;
    char const* szFailure = nullptr;
    m_szFatal[0] = 0;
    try {
        pContext = jbig2_ctx_new_imp(&allocator.m_Allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, jbig2_error_callback,
                                     this, 0, 19);
        if (!pContext)
            throw "couldn't allocate JBIG2 context";
        pChunk = new unsigned char[kReadChunk];
        // the globals first, then the page data, into the one context; all of it is read
        // first, as jbig2dec's memory is bounded by its length
        std::vector<unsigned char> data;
        auto take = [&](IBasicStream<unsigned char>* pStream) {
            for (;;) {
                uint64_t const n = pStream->Read(pChunk, kReadChunk);
                if (n == 0)
                    break;
                data.insert(data.end(), pChunk, pChunk + n);
                if (n < kReadChunk)
                    break;
            }
        };
        if (m_pGlobals) {
            m_pGlobals->Seek(0);
            take(m_pGlobals.get());
        }
        size_t const nGlobals = data.size();
        if (CBufferedInputStream* pInput = GetInput())
            take(pInput);
        // declared counts the data cannot back are refused before jbig2dec loops over them
        char const* szUnbacked = UnbackedCount(data.data(), nGlobals);
        if (!szUnbacked)
            szUnbacked = UnbackedCount(data.data() + nGlobals, data.size() - nGlobals);
        if (szUnbacked)
            throw szUnbacked;
        uint64_t const nBytes = data.size();
        uint64_t const nCoded = nBytes > kJbig2MemoryLimit / kJbig2MemoryPerByte ? kJbig2MemoryLimit
                                                                                 : nBytes * kJbig2MemoryPerByte;
        uint64_t nFloor = kJbig2MemoryFloor;
        // a region may be held with its refinement, hence two of the largest
        uint64_t nPage = 0, nRegion = 0;
        if (DeclaredBitmaps(data.data(), nGlobals, &nPage, &nRegion) &&
            DeclaredBitmaps(data.data() + nGlobals, data.size() - nGlobals, &nPage, &nRegion))
            nFloor = std::min(nFloor, std::min(nPage, kJbig2MemoryLimit) + 2 * std::min(nRegion, kJbig2MemoryLimit) +
                                          kJbig2MemoryReserve);
        allocator.m_nLimit = std::min(kJbig2MemoryLimit, nFloor + nCoded);
        for (size_t nAt = 0; nAt < data.size(); nAt += kReadChunk) {
            size_t const n = std::min<size_t>(kReadChunk, data.size() - nAt);
            if (jbig2_data_in(pContext, data.data() + nAt, n) < 0 || m_szFatal[0])
                throw "couldn't process the data input";
        }
        if (jbig2_complete_page(pContext) < 0 || m_szFatal[0])
            throw "couldn't complete the page";
        pPage = jbig2_page_out(pContext);
        if (!pPage || m_szFatal[0])
            throw "couldn't retrieve the completed image";
        // only this first completed page is delivered
        if (pPage->width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
            pPage->height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            throw "couldn't retrieve the completed image";
        m_nWidth = static_cast<int32_t>(pPage->width);
        m_nHeight = static_cast<int32_t>(pPage->height);
        m_nRowBytes = (static_cast<uint64_t>(pPage->width) + 7) / 8;
        m_nImageSize = m_nImageFill = m_nRowBytes * pPage->height;
        m_pImage = new unsigned char[m_nImageSize ? m_nImageSize : 1];
        m_pCursor = m_pImage;
        // jbig2dec's 1 is black; the delivered rows have 0 for black
        for (uint32_t y = 0; y < pPage->height; ++y) {
            unsigned char const* pFrom = pPage->data + static_cast<uint64_t>(y) * pPage->stride;
            unsigned char* pTo = m_pImage + y * m_nRowBytes;
            // a word at a time: the byte loop is not vectorised, as the rows may alias
            uint64_t i = 0;
            for (; i + 8 <= m_nRowBytes; i += 8) {
                uint64_t nWord;
                std::memcpy(&nWord, pFrom + i, 8);
                nWord = ~nWord;
                std::memcpy(pTo + i, &nWord, 8);
            }
            for (; i < m_nRowBytes; ++i)
                pTo[i] = static_cast<unsigned char>(~pFrom[i]);
        }
        jbig2_release_page(pContext, pPage);
        pPage = nullptr;
        jbig2_ctx_free(pContext);
        pContext = nullptr;
    } catch (char const* szMessage) {
        szFailure = szMessage;
    } catch (...) {
        szFailure = "fatal error";
    }
    delete[] pChunk;
    if (!szFailure)
        return true;
    if (pPage)
        jbig2_release_page(pContext, pPage);
    if (pContext)
        jbig2_ctx_free(pContext);
    delete[] m_pImage;
    m_pImage = m_pCursor = nullptr;
    m_nImageSize = m_nImageFill = m_nRowBytes = 0;
    ReportJBIG2(m_pErrorContext, CJBIG2Error::kError, m_szFatal[0] ? m_szFatal : szFailure);
    return false;
}

bool CJBIG2DecodeFilter::OnIsValid() const
{
    return m_pImage != nullptr;
}

bool CJBIG2DecodeFilter::OnReset()
{
    m_pCursor = m_pImage;
    if (m_pGlobals && !m_pGlobals->Reset())
        return false;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CJBIG2DecodeFilter::OnGetPreferredBufferSize() const
{
    return PreferredSize(m_nRowBytes, m_nHeight);
}

uint64_t CJBIG2DecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || m_bEnd || !m_pImage)
        return 0;
    uint64_t nDone = 0;
    while (nDone < nCount) {
        uint64_t const nAvailable = m_nImageFill - static_cast<uint64_t>(m_pCursor - m_pImage);
        uint64_t const n = std::min(nAvailable, nCount - nDone);
        if (n == 0)
            break;
        std::memcpy(pBuffer + nDone, m_pCursor, n);
        m_pCursor += n;
        nDone += n;
        m_nPosition += static_cast<int64_t>(n);
        if (static_cast<uint64_t>(m_nPosition) >= m_nImageSize) {
            m_bEnd = true;
            break;
        }
    }
    return nDone;
}

// ---- Encoder -------------------------------------------------------------------------------

struct TJBIG2Codec {
    JB2_Error m_nResult = 0;
    JB2_Compress_Handle* m_pHandle = nullptr;
};

void* My_JB2_Callback_Alloc(uint64_t nSize, void* /*pParam*/)
{
    return std::malloc(nSize);
}

JB2_Error My_JB2_Callback_Free(void* pBlock, void* /*pParam*/)
{
    if (!pBlock)
        return cJB2_Error_Free;
    std::free(pBlock);
    return cJB2_Error_OK;
}

uint64_t My_JB2_Callback_Write(unsigned char const* pData, uint64_t nOffset, uint64_t nSize, void* pParam)
{
    if (!pData || !pParam)
        return 0;
    return static_cast<CJBIG2EncodeFilter*>(pParam)->WriteCodecData(pData, nOffset, nSize);
}

void My_JB2_Callback_Message(char const* szText, uint64_t nLevel, void* pParam)
{
    if (!pParam || !szText || !szText[0])
        return;
    static_cast<CJBIG2EncodeFilter*>(pParam)->ReportCodecMessage(szText, nLevel);
}

CJBIG2EncodeFilter::CJBIG2EncodeFilter(IBasicStream<unsigned char>* pTarget, CJBIG2Parameters const* pParameters,
                                       IErrorContext* pErrorContext)
    : CBufferedEncodeFilter(pTarget, pErrorContext)
{
    if (pParameters) {
        m_pGlobals = pParameters->m_pGlobals;
        m_nGlobalsLength = pParameters->m_nGlobalsLength;
        m_nWidth = pParameters->m_nWidth;
        m_nHeight = pParameters->m_nHeight;
        m_dXResolution = pParameters->m_dXResolution;
        m_dYResolution = pParameters->m_dYResolution;
    }
    // no page without a width: the filter stays invalid
    if (m_nWidth <= 0)
        return;
    m_nRowBytes = (static_cast<uint64_t>(m_nWidth) + 7) / 8;
    m_pCodec = new TJBIG2Codec();
    m_pRow = new unsigned char[m_nRowBytes];
    m_pCodec->m_nResult = JB2_Compress_Start(&m_pCodec->m_pHandle, My_JB2_Callback_Alloc, this, My_JB2_Callback_Free,
                                             this, My_JB2_Callback_Message, this);
    if (m_pCodec->m_nResult < 0) {
        delete[] m_pRow;
        m_pRow = nullptr;
        delete m_pCodec;
        m_pCodec = nullptr;
        return;
    }
    auto ppm = [](double dDpi) { return static_cast<uint64_t>(static_cast<int>(39.37007874015748 * dDpi + 0.5)); };
    std::pair<uint64_t, uint64_t> const props[] = {
        {cJB2_Prop_Width, static_cast<uint64_t>(m_nWidth)},
        // a negative height is no height: the codec refuses 0 and says so
        {cJB2_Prop_Height, static_cast<uint64_t>(std::max(m_nHeight, 0))},
        {cJB2_Prop_X_Resolution, ppm(m_dXResolution)},
        {cJB2_Prop_Y_Resolution, ppm(m_dYResolution)},
        {cJB2_Prop_Coder, cJB2_Coder_Arithmetic},
        {cJB2_Prop_Generic_Template, 0},
        {cJB2_Prop_Symbol_Matching, 1},
        {cJB2_Prop_Text_Template, 0},
        {cJB2_Prop_Matching_Quality, 10},
        {cJB2_Prop_Encoding_Mode, 0},
    };
    for (auto const& kv : props)
        JB2_Compress_Set_Property(m_pCodec->m_pHandle, kv.first, kv.second);
}

CJBIG2EncodeFilter::~CJBIG2EncodeFilter()
{
    if (m_pCodec) {
        delete[] m_pRow;
        m_pRow = nullptr;
        JB2_Document_Handle* pDocument = nullptr;
        m_pCodec->m_nResult = JB2_Compress_End(&m_pCodec->m_pHandle, &pDocument);
        if (pDocument) {
            m_pCodec->m_nResult = JB2_Document_Export_Document(pDocument, My_JB2_Callback_Write, this,
                                                               cJB2_Export_Format_Stream_For_PDF);
            JB2_Document_End(&pDocument);
        }
        delete m_pCodec;
        m_pCodec = nullptr;
    }
}

uint64_t CJBIG2EncodeFilter::WriteCodecData(unsigned char const* pData, uint64_t nOffset, uint64_t nSize)
{
    CBufferedOutputStream* pOutput = GetOutput();
    if (m_nOutputBase < 0) {
        m_nOutputBase = pOutput ? pOutput->Tell() : 0;
        if (!pOutput)
            return 0;
    }
    if (!pOutput || nOffset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - m_nOutputBase) ||
        !pOutput->Seek(m_nOutputBase + static_cast<int64_t>(nOffset)))
        return 0;
    return pOutput->Write(pData, nSize);
}

void CJBIG2EncodeFilter::ReportCodecMessage(char const* szText, uint64_t nLevel)
{
    if (nLevel == cJB2_Message_Warning)
        ReportJBIG2(m_pErrorContext, CJBIG2Error::kWarning, szText);
    else if (nLevel == cJB2_Message_Error)
        ReportJBIG2(m_pErrorContext, CJBIG2Error::kError, szText);
}

bool CJBIG2EncodeFilter::OnIsValid() const
{
    return m_pCodec != nullptr;
}

uint64_t CJBIG2EncodeFilter::OnGetPreferredBufferSize() const
{
    return PreferredSize(m_nRowBytes, m_nHeight);
}

uint64_t CJBIG2EncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || !m_pCodec || m_nRowBytes == 0)
        return 0;
    uint64_t nDone = 0;
    while (nCount - nDone >= m_nRowBytes) {
        // the caller's 0 is black, the codec's 1
        for (uint64_t i = 0; i < m_nRowBytes; ++i)
            m_pRow[i] = static_cast<unsigned char>(~pBuffer[nDone + i]);
        m_pCodec->m_nResult = JB2_Compress_Line(m_pCodec->m_pHandle, m_pRow);
        if (m_pCodec->m_nResult < 0)
            break;
        nDone += m_nRowBytes;
        m_nPosition += static_cast<int64_t>(m_nRowBytes);
    }
    return nDone;
}

} // namespace RUV
