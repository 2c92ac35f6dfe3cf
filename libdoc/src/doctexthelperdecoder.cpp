// The code-range table behind the text, width and vertical-metric decoders.
#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <type_traits>

namespace DOC {

namespace {

enum : unsigned char {
    eEmpty = 0,
    eValue = 1,
    eIncrementing = 2,
    eLink = 3,
};

template <class T>
void Step(T& value, uint32_t k) noexcept
{
    if constexpr (std::is_same_v<T, CVerticalGlyphMetric>) {
        (void)value;
        (void)k;
    } else if constexpr (std::is_same_v<T, int>) {
        value = static_cast<int>(static_cast<uint32_t>(value) + k);
    } else if constexpr (std::is_same_v<T, double>) {
        value += static_cast<double>(k);
    } else {
        value += static_cast<int>(k);
    }
}

void LogConflict()
{
    RUV_LOG_ERROR("Code length conflict in CMap");
}

} // namespace

template <class T>
CCmapDecoder<T>::CCmapDecoder()
{
    m_Cells.resize(kPageSize);
    std::memset(m_Cells.data(), 0, kPageSize);
}

template <class T>
std::ptrdiff_t CCmapDecoder<T>::Decode(T& out, TSlice code) const
{
    uint64_t const nLength = code.size();
    if (nLength == 0)
        return -1;
    std::size_t nPage = 0;
    uint64_t i = 0;
    for (;;) {
        unsigned char const* pCell = Cell(nPage, code[i]);
        unsigned const nKind = pCell[0] & 0x0F;
        uint64_t const n = pCell[0] >> 4;
        uint64_t const nEnd = i + n + 1;
        switch (nKind) {
        case eValue:
        case eIncrementing: {
            if (nEnd > nLength)
                return -1;
            std::memcpy(&out, pCell + 1, sizeof(T));
            if (nKind == eIncrementing) {
                uint32_t k = 0;
                for (uint64_t j = i + 1; j < nEnd; ++j)
                    k = (k << 8) | code[j];
                Step(out, k);
            }
            return static_cast<std::ptrdiff_t>(nEnd);
        }
        case eLink: {
            nPage = static_cast<std::size_t>(pCell[1] | pCell[2] << 8);
            if (++i >= nLength)
                return -1;
            break;
        }
        default:
            return 0;
        }
    }
}

template <class T>
void CCmapDecoder<T>::AddRange(TSlice low, TSlice high, T value, bool bIncrement, bool bOverride, std::size_t nPage)
{
    if (low.empty() || low.size() > kMaxCodeLength || high.size() != low.size()) {
        uint64_t const nLow = low.size();
        uint64_t const nHigh = high.size();
        RUV_LOG_ERROR("Code range of {:d} and {:d} bytes refused.", nLow, nHigh);
        return;
    }
    if (!Add(low, high, value, bIncrement, bOverride, nPage))
        RUV_LOG_ERROR("Code table full ({:d} pages): rest of the range dropped.", m_nPages);
}

template <class T>
bool CCmapDecoder<T>::Add(TSlice low, TSlice high, T value, bool bIncrement, bool bOverride, std::size_t nPage)
{
    uint64_t const n = low.size() - 1;
    uint32_t const nStep = bIncrement ? (uint32_t(1) << (8 * n)) : 0;
    unsigned char const nKind = bIncrement ? eIncrementing : eValue;
    TSlice const lowRest = low.subslice(1);
    TSlice const highRest = high.subslice(1);
    bool const bFull = isFullRange(lowRest, highRest);
    for (unsigned b = low[0]; b <= high[0]; ++b) {
        if (n > 0 && !bFull) {
            std::size_t const q = ExtendCell(nPage, static_cast<uint8_t>(b));
            if (q == kNoPage || !Add(lowRest, highRest, value, bIncrement, bOverride, q))
                return false;
        } else {
            unsigned char* pCell = Cell(nPage, b);
            unsigned const nOldKind = pCell[0] & 0x0F;
            if ((nOldKind == eValue || nOldKind == eIncrementing) && (pCell[0] >> 4) != n)
                LogConflict();
            if (bOverride || nOldKind == eEmpty) {
                pCell[0] = static_cast<unsigned char>(nKind | n << 4);
                std::memcpy(pCell + 1, &value, sizeof(T));
            } else if (n > 0) {
                // The codes below the cell that are still empty take the new mapping.
                std::size_t const q = ExtendCell(nPage, static_cast<uint8_t>(b));
                if (q == kNoPage || !Add(lowRest, highRest, value, bIncrement, bOverride, q))
                    return false;
            }
        }
        Step(value, nStep);
    }
    return true;
}

template <class T>
void CCmapDecoder<T>::RemoveRange(TSlice low, TSlice high, std::size_t nPage)
{
    if (low.empty() || low.size() > kMaxCodeLength || high.size() != low.size())
        return;
    Remove(low, high, nPage);
}

template <class T>
bool CCmapDecoder<T>::Remove(TSlice low, TSlice high, std::size_t nPage)
{
    uint64_t const n = low.size() - 1;
    TSlice const lowRest = low.subslice(1);
    TSlice const highRest = high.subslice(1);
    bool const bFull = isFullRange(lowRest, highRest);
    for (unsigned b = low[0]; b <= high[0]; ++b) {
        if (n > 0 && !bFull) {
            // An empty cell has nothing below it to remove.
            if ((Cell(nPage, b)[0] & 0x0F) == eEmpty)
                continue;
            std::size_t const q = ExtendCell(nPage, static_cast<uint8_t>(b));
            if (q == kNoPage || !Remove(lowRest, highRest, q))
                return false;
        } else {
            unsigned char* pCell = Cell(nPage, b);
            unsigned const nOldKind = pCell[0] & 0x0F;
            if ((nOldKind == eValue || nOldKind == eIncrementing) && (pCell[0] >> 4) != n)
                LogConflict();
            pCell[0] = static_cast<unsigned char>(pCell[0] & 0xF0);
        }
    }
    return true;
}

template <class T>
std::size_t CCmapDecoder<T>::ExtendCell(std::size_t nPage, uint8_t nByte, bool /*bSplit*/)
{
    {
        unsigned char const* pCell = Cell(nPage, nByte);
        if ((pCell[0] & 0x0F) == eLink)
            return static_cast<std::size_t>(pCell[1] | pCell[2] << 8);
    }
    if (m_nPages >= kMaxPages)
        return kNoPage;
    std::size_t const q = m_nPages;
    m_Cells.resize((q + 1) * kPageSize);
    std::memset(m_Cells.data() + q * kPageSize, 0, kPageSize);
    ++m_nPages;
    // The buffer may have moved.
    unsigned char* pCell = Cell(nPage, nByte);
    unsigned const nKind = pCell[0] & 0x0F;
    unsigned const m = pCell[0] >> 4;
    if (nKind == eValue || nKind == eIncrementing) {
        if (m == 0) {
            // The cell ends a shorter code, which gives way to the longer ones.
            LogConflict();
        } else {
            T value;
            std::memcpy(&value, pCell + 1, sizeof(T));
            uint32_t const nStep = nKind == eIncrementing ? (m - 1 < 4 ? uint32_t(1) << (8 * (m - 1)) : 0) : 0;
            unsigned char const nHead = static_cast<unsigned char>(nKind | (m - 1) << 4);
            for (unsigned j = 0; j < 256; ++j) {
                unsigned char* pInner = Cell(q, j);
                pInner[0] = nHead;
                std::memcpy(pInner + 1, &value, sizeof(T));
                Step(value, nStep);
            }
        }
    }
    pCell[0] = static_cast<unsigned char>((pCell[0] & 0xF0) | eLink);
    pCell[1] = static_cast<unsigned char>(q & 0xFF);
    pCell[2] = static_cast<unsigned char>(q >> 8);
    return q;
}

template class CCmapDecoder<CToUnicodeDecoder::CResult>;
template class CCmapDecoder<int>;
template class CCmapDecoder<double>;
template class CCmapDecoder<CVerticalGlyphMetric>;

} // namespace DOC
