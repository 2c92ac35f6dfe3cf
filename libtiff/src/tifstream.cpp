/*
 * Turns the strips or tiles of a TIFF image into one forward run of sample rows and filters those
 * rows on demand. A read on the outermost stream pulls from the source it was given or, for the
 * strip and tile readers, from pieces that the image opens and decompresses one after another; the
 * predictor's encoder works the other way and pushes rows to its destination. The base class holds
 * the row size, row count, position and buffer cursor, which derived constructors partly replace,
 * so those values decide how a read is cut into rows. Row streams go back only through a reset,
 * while the byte maps at the end follow their source's seeking. Many constructors return early on
 * an unusable image, and reads on such a stream then give 0 bytes.
 */
#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>
#include <libtiff/tifstream.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstring>

namespace TIFF {

using RUV::CBufferedInputStream;
using RUV::CObjectPtr;
using RUV::IBasicStream;

namespace {

constexpr unsigned char SwapBits(unsigned b)
{
    // Bit i of the input sets bit 7 - i of the result: 0x06 has bits 1 and 2, which become 0x40
    // and 0x20, so the result is 0x60.
    unsigned r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            r |= 0x80u >> i;
    return static_cast<unsigned char>(r);
}

template <size_t... I>
constexpr auto MakeSwapTable(std::index_sequence<I...>)
{
    // The pack expands to one SwapBits call per index, so entry n of the array is n with its bits
    // mirrored, worked out while compiling.
    return std::array<unsigned char, sizeof...(I)>{SwapBits(I)...};
}

constexpr auto kSwapTable = MakeSwapTable(std::make_index_sequence<256>());

// Whether the image's file stores numbers high byte first.
bool FileIsBigEndian(CImage const* pImage)
{
    // With no image or no input the answer is false, so callers then treat the numbers as low byte
    // first.
    CBufferedInputStream const* pInput = pImage ? pImage->GetInput() : nullptr;
    return pInput && pInput->IsBigEndian();
}

// Gives the largest multiple of the row size that fits in 8192 bytes, so that a reader using this
// size never leaves part of a row over. Rows of 3000 bytes give 8192 / 3000 = 2 rows, or 6000
// bytes; a row longer than 8192 is taken as a whole.
uint64_t WholeRowsBuffer(uint64_t nRowSize)
{
    if (nRowSize == 0)
        return 8192;
    if (nRowSize > 8192)
        return nRowSize;
    return 8192 / nRowSize * nRowSize;
}

} // namespace

// Each ROW gives four neighbouring entries, so the 64 of them from 0 to 252 fill the 256 places in
// order. The values are constant expressions, so the table is ready before the constructors of
// static objects run. CSwapBitsFilter indexes it with the raw byte.
unsigned char const g_swapbits[256] = {
#define ROW(n) kSwapTable[n], kSwapTable[n + 1], kSwapTable[n + 2], kSwapTable[n + 3]
    ROW(0),   ROW(4),   ROW(8),   ROW(12),  ROW(16),  ROW(20),  ROW(24),  ROW(28),  ROW(32),  ROW(36),  ROW(40),
    ROW(44),  ROW(48),  ROW(52),  ROW(56),  ROW(60),  ROW(64),  ROW(68),  ROW(72),  ROW(76),  ROW(80),  ROW(84),
    ROW(88),  ROW(92),  ROW(96),  ROW(100), ROW(104), ROW(108), ROW(112), ROW(116), ROW(120), ROW(124), ROW(128),
    ROW(132), ROW(136), ROW(140), ROW(144), ROW(148), ROW(152), ROW(156), ROW(160), ROW(164), ROW(168), ROW(172),
    ROW(176), ROW(180), ROW(184), ROW(188), ROW(192), ROW(196), ROW(200), ROW(204), ROW(208), ROW(212), ROW(216),
    ROW(220), ROW(224), ROW(228), ROW(232), ROW(236), ROW(240), ROW(244), ROW(248), ROW(252),
#undef ROW
};

// ---------------------------------------------------------------------------

CSamplesStream::CSamplesStream(CImage* pImage, IBasicStream<unsigned char>* pSource)
    : m_pImage(pImage), m_pSource(RUV::IsObjectAddress(pSource) ? pSource : nullptr)
{
    if (pImage && pImage->IsValid()) {
        // The row here is the unit in which the data is stored, which need not be one image line:
        // CYCbCrDecodeFilter takes the same figures as rows of blocks. The row size and count are
        // set only when the size lies between 1 and kMaxBufferBytes, which bounds later row
        // buffers.
        int64_t nRowBytes = 0;
        int64_t nRows = 0;
        pImage->GetUnitRows(pImage->GetWidth(), pImage->GetHeight(), nRowBytes, nRows);
        if (nRowBytes > 0 && static_cast<uint64_t>(nRowBytes) <= kMaxBufferBytes) {
            m_nRowSize = static_cast<uint64_t>(nRowBytes);
            m_nRowCount = nRows;
        }
    }
}

CSamplesStream::~CSamplesStream() = default;

bool CSamplesStream::OnIsValid() const
{
    // Derived classes add their own flag to this test and still call it, so a row size they set to
    // 0 also makes the stream invalid.
    return m_pImage && m_pImage->IsValid() && m_nRowSize > 0;
}

int64_t CSamplesStream::OnGetLength() const
{
    // Follows m_nRowSize and m_nRowCount as they stand now, so a derived constructor that replaces
    // either one, as the colour filters do, changes the reported length too.
    return static_cast<int64_t>(m_nRowSize) * m_nRowCount;
}

bool CSamplesStream::OnIsSeekable() const { return false; }

bool CSamplesStream::OnReset()
{
    // Clearing both the fill mark and the cursor makes a buffered reader load afresh at its next
    // read. A stream without a source has nothing further to rewind and reports success.
    m_nPosition = 0;
    m_nFilled = 0;
    m_nCursor = 0;
    return m_pSource ? m_pSource->Reset() : true;
}

bool CSamplesStream::OnSkip(uint64_t nCount)
{
    // These streams cannot jump over data, so only a skip of nothing succeeds; in the same way a
    // seek succeeds only to the place where the stream already is.
    return nCount == 0;
}

int64_t CSamplesStream::OnTell() const { return m_nPosition; }

bool CSamplesStream::OnSeek(int64_t nPosition)
{
    return nPosition == m_nPosition;
}

uint64_t CSamplesStream::OnGetPreferredBufferSize() const
{
    return WholeRowsBuffer(m_nRowSize);
}

// Placeholders for the direction a derived class does not support: the decoders override only
// reading and the predictor's encoder only writing.
uint64_t CSamplesStream::OnRead(unsigned char*, uint64_t) { return 0; }
uint64_t CSamplesStream::OnWrite(unsigned char const*, uint64_t) { return 0; }
bool CSamplesStream::OnIsFile() const { return false; }
char const* CSamplesStream::OnGetFileName() const { return nullptr; }

// ---------------------------------------------------------------------------

CStripedStream::CStripedStream(CImage* pImage, int32_t nFirst, int32_t nCount) : CSamplesStream(pImage, nullptr)
{
    if (!CSamplesStream::OnIsValid() || nFirst < 0 || nCount < 0)
        return;
    int32_t const nStrips = pImage->GetStripCount();
    // The sum is formed in 64 bits so that two large int32 values cannot overflow, then cut to the
    // strips there are. First strip 4 with count 4 in an image of 6 strips ends at 6, so strips 4
    // and 5 are read.
    m_nEndStrip = nCount == 0 ? nStrips : static_cast<int32_t>(std::min<int64_t>(int64_t{nFirst} + nCount, nStrips));
    m_nFirstStrip = m_nCurrentStrip = nFirst;
    m_pStripOffsets = pImage->GetStripOffsets();
    m_pStripByteCounts = pImage->GetStripByteCounts();
    int64_t nRowBytes = 0;
    // Only the number of rows per strip is wanted from this call. The row size was already fixed
    // by the base constructor, and the one returned here is dropped.
    pImage->GetUnitRows(pImage->GetWidth(), pImage->GetRowsPerStrip(), nRowBytes, m_nStripRows);
    m_bValid = m_nEndStrip > 0 && m_nStripRows > 0 && m_pStripOffsets && m_pStripByteCounts;
}

CStripedStream::~CStripedStream() = default;

bool CStripedStream::OnIsValid() const
{
    return m_bValid && CSamplesStream::OnIsValid();
}

bool CStripedStream::OnReset()
{
    // Dropping the source together with the row counts makes the next read open the first strip
    // again. The decoder in use is discarded, not rewound, because it belongs to whichever strip
    // was reached last.
    m_nCurrentStrip = m_nFirstStrip;
    m_nRowsLeft = 0;
    m_nRowsDone = 0;
    m_pSource = nullptr;
    m_nPosition = 0;
    m_nFilled = 0;
    m_nCursor = 0;
    return true;
}

// Delivers whole rows only, passing from strip to strip as each runs out. With rows of 300 bytes
// and room for 1000 it writes at most 900 and leaves the last 100 bytes of the buffer untouched. A
// buffer smaller than one row gets nothing, and the stream does not move.
uint64_t CStripedStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_bValid || !pBuffer || nCount < m_nRowSize)
        return 0;
    uint64_t nDone = 0;
    while (nCount - nDone >= m_nRowSize && m_nRowsDone < m_nRowCount) {
        // A strip can last over several calls, so the open source and m_nRowsLeft are kept between
        // them. A new strip is opened only when the previous one was used up or dropped.
        if (m_nRowsLeft == 0 || !m_pSource) {
            if (m_nCurrentStrip >= m_nEndStrip)
                break;
            // The index moves on before the piece is opened, so a strip that cannot be decoded is
            // passed over by the next read instead of being tried again.
            int32_t const i = m_nCurrentStrip++;
            TStreamPtr pPiece = m_pImage->GetPieceStream(m_pStripOffsets[i], m_pStripByteCounts[i]);
            m_pSource = m_pImage->GetDecompressedStream(pPiece.get());
            m_nRowsLeft = m_nStripRows;
            m_bStripDelivered = false;
            if (!m_pSource) {
                // A piece without a decoder holds no data: the read in progress ends.
                m_nRowsLeft = 0;
                break;
            }
        }
        // Three limits apply: the room in the buffer, the rows still due from this strip and the
        // rows still due from the image. The last one matters for a final strip that is declared
        // taller than what remains of the picture.
        int64_t const nRows = std::min({static_cast<int64_t>((nCount - nDone) / m_nRowSize), m_nRowsLeft,
                                        m_nRowCount - m_nRowsDone});
        uint64_t const nWant = static_cast<uint64_t>(nRows) * m_nRowSize;
        uint64_t const nGot = m_pSource->ReadAll(pBuffer + nDone, nWant);
        // Rounding up cannot pass the buffer, since nWant is itself a whole number of rows. With
        // rows of 300 bytes and 700 received, there are 2 full rows and 100 bytes over; the other
        // 200 are cleared and nFull becomes 3.
        int64_t nFull = static_cast<int64_t>(nGot / m_nRowSize);
        uint64_t const nPart = nGot % m_nRowSize;
        if (nPart != 0) {
            // A piece ending inside a row still delivers that row, its rest cleared.
            std::memset(pBuffer + nDone + nGot, 0, m_nRowSize - nPart);
            ++nFull;
        }
        nDone += static_cast<uint64_t>(nFull) * m_nRowSize;
        m_nRowsDone += nFull;
        m_nRowsLeft -= nFull;
        if (nFull > 0)
            m_bStripDelivered = true;
        // A short read means the decoder has run dry, so the strip is closed even if it owes more
        // rows, and the next strip's rows follow directly. The delivered flag lasts over calls: a
        // strip that gave rows earlier and now gives none does not end the read, but a strip that
        // never gave one does.
        if (nGot < nWant || m_nRowsLeft <= 0) {
            bool const bDelivered = m_bStripDelivered;
            m_pSource = nullptr;
            m_nRowsLeft = 0;
            // A strip that yields no row at all ends the read in progress.
            if (!bDelivered)
                break;
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------

CTiledStream::CTiledStream(CImage* pImage) : CSamplesStream(pImage, nullptr)
{
    if (!CSamplesStream::OnIsValid())
        return;
    // The tile tables are fetched once and then indexed by LoadBand for as long as the stream
    // lives, with m_nTileCount as their bound.
    m_pTileOffsets = pImage->GetTileOffsets();
    m_pTileByteCounts = pImage->GetTileByteCounts();
    m_nTileCount = pImage->GetTileCount();
    m_nTileWidth = pImage->GetTileWidth();
    m_nTileLength = pImage->GetTileLength();
    if (m_nTileCount <= 0 || m_nTileWidth <= 0 || m_nTileLength <= 0 || !m_pTileOffsets || !m_pTileByteCounts)
        return;
    // Rounds up, so a partly used tile at the right edge still counts. A width of 1000 with tiles
    // of 256 gives 1255 / 256 = 4 tiles, which together span 1024 pixels.
    int64_t const nAcross = (static_cast<int64_t>(pImage->GetWidth()) + m_nTileWidth - 1) / m_nTileWidth;
    pImage->GetUnitRows(m_nTileWidth, m_nTileLength, m_nTileRowBytes, m_nTileRows);
    if (nAcross <= 0 || nAcross > INT32_MAX || m_nTileRowBytes <= 0 || m_nTileRows <= 0)
        return;
    // A band is one horizontal line of tiles, and nBandRow is one row across all of them. Dividing
    // back detects an overflowed product, and the row limit is tested by division so that the
    // capacity computed below cannot overflow. The band row must be at least as long as an image
    // row because OnRead copies m_nRowSize bytes out of it.
    uint64_t const nBandRow = static_cast<uint64_t>(nAcross) * static_cast<uint64_t>(m_nTileRowBytes);
    if (nBandRow / static_cast<uint64_t>(nAcross) != static_cast<uint64_t>(m_nTileRowBytes) ||
        nBandRow > kMaxBufferBytes || static_cast<uint64_t>(m_nTileRows) > kMaxBufferBytes / nBandRow ||
        nBandRow < m_nRowSize)
        return;
    m_nTilesAcross = static_cast<int32_t>(nAcross);
    m_nCapacity = nBandRow * static_cast<uint64_t>(m_nTileRows);
    m_bValid = true;
    OnReset();
}

CTiledStream::~CTiledStream() = default;

bool CTiledStream::OnIsValid() const
{
    return m_bValid && CSamplesStream::OnIsValid();
}

bool CTiledStream::OnReset()
{
    // With the fill mark and cursor both at 0, the next read calls LoadBand, which starts again at
    // tile 0. The constructor also calls this, at a time when there is no source yet to rewind.
    m_nNextTile = 0;
    m_nRowsDone = 0;
    m_nPosition = 0;
    m_nFilled = 0;
    m_nCursor = 0;
    return m_pSource ? m_pSource->Reset() : true;
}

// Fills m_tile from the current source and returns the number of bytes received, at most one full
// tile. Bytes past that count may be left from an earlier tile, so the caller must go by the count
// and not by the size of the vector.
uint64_t CTiledStream::ReadTile()
{
    // The tile buffer grows as the decoder delivers, so that a tile declaring more rows
    // than its data holds costs only what the data fills.
    uint64_t const nTileBytes = static_cast<uint64_t>(m_nTileRows) * static_cast<uint64_t>(m_nTileRowBytes);
    uint64_t nGot = 0;
    for (;;) {
        if (nGot == m_tile.size()) {
            if (nGot >= nTileBytes)
                break;
            // Starts at 64 KB and doubles up to the tile size: a tile of 200000 bytes grows
            // through 65536 and 131072 to 200000. The vector keeps its size between tiles, so
            // later ones usually need no growth.
            uint64_t const nGrown = std::min(std::max<uint64_t>(nGot * 2, uint64_t{1} << 16), nTileBytes);
            m_tile.resize(static_cast<size_t>(nGrown));
        }
        uint64_t const nWant = m_tile.size() - nGot;
        uint64_t const n = m_pSource->ReadAll(m_tile.data() + nGot, nWant);
        nGot += n;
        // A short answer from ReadAll is taken as the end of the tile's data, so the buffer does
        // not grow again for it.
        if (n < nWant)
            break;
    }
    return nGot;
}

// Decodes the next line of tiles side by side into m_buffer. Returns false only when no tile is
// left; a band whose tiles all fail to decode still counts as loaded, which keeps the rows of
// later bands at their right height.
bool CTiledStream::LoadBand()
{
    if (m_nNextTile >= m_nTileCount)
        return false;
    uint64_t const nBandRow = static_cast<uint64_t>(m_nTilesAcross) * static_cast<uint64_t>(m_nTileRowBytes);
    uint64_t const nTileRowBytes = static_cast<uint64_t>(m_nTileRowBytes);
    for (int32_t j = 0; j < m_nTilesAcross; ++j) {
        if (m_nNextTile >= m_nTileCount)
            break;
        // The tile index advances even when the tile gives no data. Column j then stays as it is
        // and the next tile still lands in its own column.
        int32_t const i = m_nNextTile++;
        TStreamPtr pPiece = m_pImage->GetPieceStream(m_pTileOffsets[i], m_pTileByteCounts[i]);
        m_pSource = m_pImage->GetDecompressedStream(pPiece.get());
        // Rounds the bytes up to rows: with tile rows of 100 bytes, 250 bytes received count as 3
        // rows, and the 50 bytes missing from the third are cleared below.
        uint64_t const nGot = m_pSource ? ReadTile() : 0;
        // Rows a tile did not reach stay as the band held them.
        uint64_t const nRows = (nGot + nTileRowBytes - 1) / nTileRowBytes;
        if (nRows == 0)
            continue;
        // A row cut short reads with its rest cleared.
        if (m_tile.size() < nRows * nTileRowBytes)
            m_tile.resize(static_cast<size_t>(nRows * nTileRowBytes));
        std::memset(m_tile.data() + nGot, 0, nRows * nTileRowBytes - nGot);
        // The band buffer grows to the tallest tile received so far. As the row length is fixed,
        // growing at the end leaves the rows already there in place, and the new ones start as
        // zeros.
        if (nRows > m_nBufferRows) {
            m_buffer.resize(static_cast<size_t>(nRows * nBandRow), 0);
            m_nBufferRows = nRows;
        }
        // Row k of tile j starts at k band rows plus j tile rows. With 4 tiles of 100 bytes per
        // row, row 2 of tile 1 goes to 2 * 400 + 100 = 900.
        for (uint64_t k = 0; k < nRows; ++k)
            std::memcpy(m_buffer.data() + j * nTileRowBytes + k * nBandRow, m_tile.data() + k * nTileRowBytes,
                        nTileRowBytes);
    }
    // The band is marked as having its full height even if m_buffer holds fewer rows. OnRead
    // compares each row number with m_nBufferRows and must do so before it touches the buffer.
    m_nFilled = m_nCapacity;
    m_nCursor = 0;
    return true;
}

uint64_t CTiledStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_bValid || !pBuffer || nCount < m_nRowSize)
        return 0;
    uint64_t const nBandRow = static_cast<uint64_t>(m_nTilesAcross) * static_cast<uint64_t>(m_nTileRowBytes);
    uint64_t nDone = 0;
    while (nCount - nDone >= m_nRowSize && m_nRowsDone < m_nRowCount) {
        if (m_nCursor >= m_nFilled && !LoadBand())
            break;
        // The cursor divided by the band row length is the row number within the band. Rows that
        // no tile has reached have no storage behind them, so they are answered with zeros.
        if (m_nCursor / nBandRow < m_nBufferRows)
            std::memcpy(pBuffer + nDone, m_buffer.data() + m_nCursor, m_nRowSize);
        else
            std::memset(pBuffer + nDone, 0, m_nRowSize);
        // Moves by the whole band row although only m_nRowSize bytes were copied, which skips the
        // padding of the tiles beyond the right edge of the image.
        m_nCursor += nBandRow;
        nDone += m_nRowSize;
        ++m_nRowsDone;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------

CPlanarStream::CPlanarStream(CImage* pImage) : CSamplesStream(pImage, nullptr)
{
    if (!CSamplesStream::OnIsValid())
        return;
    m_nWidth = pImage->GetWidth();
    m_nBitsPerSample = pImage->GetBitsPerSample();
    m_nSamplesPerPixel = pImage->GetSamplesPerPixel();
    int32_t const nStrips = pImage->GetStripCount();
    // Strips are stored plane after plane, so their number must divide evenly by the samples per
    // pixel. With 12 strips and 3 samples, each plane has 4, and the planes start at strips 0, 4
    // and 8.
    int32_t const nPerPlane = m_nSamplesPerPixel > 0 ? nStrips / m_nSamplesPerPixel : 0;
    if (nPerPlane == 0 || nStrips % m_nSamplesPerPixel != 0)
        return;
    // Samples of whole bytes are copied as they are, while other depths go through the bit
    // accumulators in OnRead. Those are a fixed array of 32-bit words, hence the limits on both
    // the planes and the depth.
    bool const bWholeBytes = m_nBitsPerSample % 8 == 0 && m_nBitsPerSample <= 64;
    if (!bWholeBytes && (m_nSamplesPerPixel > kMaxBitPlanes || m_nBitsPerSample > kMaxBitDepth))
        return;
    // Both row sizes round up to bytes, and the interleaved one is not simply the planes added up.
    // For 5 pixels of 3 samples at 4 bits, a plane row is 20 bits or 3 bytes, and the interleaved
    // row is 60 bits or 8 bytes, not 9.
    uint64_t const nPlaneRow = (static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(m_nBitsPerSample) + 7) / 8;
    uint64_t const nChunkyRow = (static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(m_nSamplesPerPixel) *
                                     static_cast<uint64_t>(m_nBitsPerSample) + 7) / 8;
    if (nPlaneRow == 0 || nChunkyRow > kMaxBufferBytes || nPlaneRow * static_cast<uint64_t>(m_nSamplesPerPixel) > kMaxBufferBytes)
        return;
    // From here the stream's row is the interleaved one, while m_nCapacity holds the length of a
    // single plane's row, which OnRead uses to step through m_buffer.
    m_nRowSize = nChunkyRow;
    m_nCapacity = nPlaneRow;
    m_buffer.assign(static_cast<size_t>(nPlaneRow * static_cast<uint64_t>(m_nSamplesPerPixel)), 0);
    for (int32_t i = 0; i < m_nSamplesPerPixel; ++i) {
        CObjectPtr<CStripedStream> pPlane(new CStripedStream(pImage, i * nPerPlane, nPerPlane));
        // The loop in OnRead takes exactly nPlaneRow bytes from every plane, so a plane that
        // measures its rows differently makes the whole stream unusable.
        if (!pPlane->IsValid() || pPlane->GetRowSize() != nPlaneRow)
            return;
        m_planes.push_back(pPlane);
    }
    m_bValid = true;
}

CPlanarStream::~CPlanarStream() = default;

bool CPlanarStream::OnIsValid() const
{
    return m_bValid && CSamplesStream::OnIsValid();
}

bool CPlanarStream::OnReset()
{
    // The planes hold their own strip position and must all be rewound together, otherwise samples
    // from different rows would be combined.
    for (auto& pPlane : m_planes)
        pPlane->Reset();
    return CSamplesStream::OnReset();
}

uint64_t CPlanarStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_bValid || !pBuffer || nCount < m_nRowSize)
        return 0;
    uint64_t const nPlaneRow = m_nCapacity;
    int32_t const s = m_nSamplesPerPixel;
    int32_t const nBits = m_nBitsPerSample;
    uint64_t nDone = 0;
    while (nCount - nDone >= m_nRowSize) {
        for (int32_t i = 0; i < s; ++i) {
            // One row is taken from each plane before anything is written. If a plane comes up
            // short, the read ends with the rows finished so far, so a pixel row never goes out
            // with some planes missing.
            if (m_planes[static_cast<size_t>(i)]->Read(m_buffer.data() + static_cast<uint64_t>(i) * nPlaneRow, nPlaneRow) <
                nPlaneRow) {
                m_nPosition += static_cast<int64_t>(nDone);
                return nDone;
            }
        }
        unsigned char* pOut = pBuffer + nDone;
        if (nBits % 8 == 0) {
            size_t const b = static_cast<size_t>(nBits / 8);
            if (b == 1) {
                // The inner loop goes over the planes, so the output order is sample 0, 1, 2 of
                // the first pixel, then those of the next.
                for (int32_t x = 0; x < m_nWidth; ++x)
                    for (int32_t i = 0; i < s; ++i)
                        *pOut++ = m_buffer[static_cast<size_t>(i) * nPlaneRow + static_cast<size_t>(x)];
            } else {
                for (int32_t x = 0; x < m_nWidth; ++x)
                    for (int32_t i = 0; i < s; ++i) {
                        std::memcpy(pOut, m_buffer.data() + static_cast<size_t>(i) * nPlaneRow + static_cast<size_t>(x) * b, b);
                        pOut += b;
                    }
            }
        } else {
            // Every plane has the same bit layout, so one count of buffered bits and one input
            // index serve all the accumulators. They start afresh on each row because plane rows
            // begin on a byte.
            uint32_t accumulators[kMaxBitPlanes] = {0};
            int32_t nBuffered = 0;
            uint64_t nInput = 0;
            uint64_t nOutput = 0;
            int32_t nOutBits = 0;
            uint32_t const nMask = (1u << nBits) - 1;
            for (int32_t x = 0; x < m_nWidth; ++x) {
                if (nBuffered < nBits) {
                    // The number of bytes needed to reach nBits. At 12 bits with nothing buffered
                    // this is 11 / 8 + 1 = 2 bytes, which leaves 4 bits over; the next pixel then
                    // needs 7 / 8 + 1 = 1 byte.
                    int32_t const k = (nBits - 1 - nBuffered) / 8 + 1;
                    for (int32_t n = 0; n < k; ++n, ++nInput) {
                        for (int32_t i = 0; i < s; ++i) {
                            uint32_t const c = nInput < nPlaneRow ? m_buffer[static_cast<size_t>(i) * nPlaneRow + nInput] : 0;
                            accumulators[i] = accumulators[i] << 8 | c;
                        }
                    }
                    nBuffered += 8 * k;
                }
                nBuffered -= nBits;
                for (int32_t i = 0; i < s; ++i) {
                    // Bits already used stay in the upper part of the accumulator until they are
                    // shifted out, so the mask is needed to cut them off.
                    uint32_t const sample = (accumulators[i] >> nBuffered) & nMask;
                    nOutput = nOutput << nBits | sample;
                    nOutBits += nBits;
                    while (nOutBits >= 8) {
                        *pOut++ = static_cast<unsigned char>(nOutput >> (nOutBits - 8));
                        nOutBits -= 8;
                    }
                }
            }
            // The last bits of a row are moved to the top of their byte and the rest is zero. A
            // row of 60 bits leaves 4 here, which are shifted left by 4, so the next row starts on
            // a new byte.
            if (nOutBits > 0)
                *pOut++ = static_cast<unsigned char>(nOutput << (8 - nOutBits));
        }
        nDone += m_nRowSize;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------

CPredictorDecodeFilter::CPredictorDecodeFilter(CImage* pImage, IBasicStream<unsigned char>* pSource, bool bPlanar,
                                               uint64_t nRowSize)
    : CSamplesStream(pImage, pSource)
{
    if (!CSamplesStream::OnIsValid())
        return;
    // The distance between a value and the one it was predicted from is counted in samples. Where
    // planes are stored apart, the left neighbour is the previous sample, so the step is 1.
    m_nSamplesPerPixel = bPlanar ? 1 : pImage->GetSamplesPerPixel();
    m_nBitsPerSample = pImage->GetBitsPerSample();
    m_bBigEndian = FileIsBigEndian(pImage);
    // A caller may give its own row length, for example when the predictor runs over a unit other
    // than the image row. One above kMaxBufferBytes becomes 0, which makes the stream invalid.
    if (nRowSize != 0)
        m_nRowSize = nRowSize <= kMaxBufferBytes ? nRowSize : 0;
}

CPredictorDecodeFilter::~CPredictorDecodeFilter() = default;

// Undoes horizontal differencing in the caller's buffer. Each row starts again from its own first
// pixel, which is stored as it is, so only whole rows can be handled. Depths other than 8, 16 and
// 32 bits pass through unchanged.
uint64_t CPredictorDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_pSource || !pBuffer || m_nRowSize == 0 || nCount < m_nRowSize)
        return 0;
    uint64_t const s = static_cast<uint64_t>(m_nSamplesPerPixel);
    // All the whole rows the buffer takes in one read, so the decoder below works on
    // large pieces; a row cut short by the end of the data is dropped.
    uint64_t const nWanted = nCount / m_nRowSize * m_nRowSize;
    uint64_t const nRead = m_pSource->ReadAll(pBuffer, nWanted);
    // This is a number of bytes, not of rows: the received bytes rounded down to a whole number of
    // rows.
    uint64_t const nRows = nRead / m_nRowSize * m_nRowSize;
    uint64_t nDone = 0;
    while (nDone < nRows) {
        unsigned char* p = pBuffer + nDone;
        if (m_nBitsPerSample == 8) {
            // The running sums stay in registers: one add per byte without reloading the
            // byte just stored.
            if (s == 1) {
                unsigned char a = p[0];
                for (uint64_t i = 1; i < m_nRowSize; ++i)
                    p[i] = a = static_cast<unsigned char>(a + p[i]);
            } else if (s == 3 && m_nRowSize >= 3) {
                unsigned char a = p[0], b = p[1], c = p[2];
                uint64_t i = 3;
                // Three sums run side by side, one per channel. The bytes 10 20 30 1 2 3 become 10
                // 20 30 11 22 33. Bytes that do not fill a last pixel are left to the loop below.
                for (; i + 2 < m_nRowSize; i += 3) {
                    p[i] = a = static_cast<unsigned char>(a + p[i]);
                    p[i + 1] = b = static_cast<unsigned char>(b + p[i + 1]);
                    p[i + 2] = c = static_cast<unsigned char>(c + p[i + 2]);
                }
                for (; i < m_nRowSize; ++i)
                    p[i] = static_cast<unsigned char>(p[i] + p[i - 3]);
            } else {
                // Each byte adds the already restored byte s places before it, so the loop has to
                // run from left to right.
                for (uint64_t i = s; i < m_nRowSize; ++i)
                    p[i] = static_cast<unsigned char>(p[i] + p[i - s]);
            }
        } else if (m_nBitsPerSample == 16) {
            uint64_t const d = 2 * s;
            // Values must be joined before adding so that a carry passes between the bytes. In low
            // byte first order, FF 00 followed by 01 00 gives 0x00FF + 0x0001 = 0x0100, stored as
            // 00 01. The sum wraps at 16 bits because only its two low bytes are stored.
            for (uint64_t i = d; i + 1 < m_nRowSize; i += 2) {
                if (m_bBigEndian) {
                    unsigned v = (unsigned(p[i]) << 8 | p[i + 1]) + (unsigned(p[i - d]) << 8 | p[i - d + 1]);
                    p[i] = static_cast<unsigned char>(v >> 8);
                    p[i + 1] = static_cast<unsigned char>(v);
                } else {
                    unsigned v = (unsigned(p[i + 1]) << 8 | p[i]) + (unsigned(p[i - d + 1]) << 8 | p[i - d]);
                    p[i] = static_cast<unsigned char>(v);
                    p[i + 1] = static_cast<unsigned char>(v >> 8);
                }
            }
        } else if (m_nBitsPerSample == 32) {
            uint64_t const d = 4 * s;
            for (uint64_t i = d; i + 3 < m_nRowSize; i += 4) {
                auto load = [&](unsigned char const* q) {
                    return m_bBigEndian ? uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]
                                        : uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
                };
                // Unsigned 32-bit addition wraps round, which is the inverse of a wrapping
                // difference. The sum is stored in the same byte order it was loaded in, so later
                // steps still see data in the file's order.
                uint32_t const v = load(p + i) + load(p + i - d);
                for (int k = 0; k < 4; ++k)
                    p[i + static_cast<uint64_t>(k)] =
                        static_cast<unsigned char>(v >> (m_bBigEndian ? 24 - 8 * k : 8 * k));
            }
        }
        nDone += m_nRowSize;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

CPredictorEncodeFilter::CPredictorEncodeFilter(CImage* pImage, IBasicStream<unsigned char>* pDestination,
                                               bool bBigEndian)
    : CSamplesStream(pImage, pDestination), m_bBigEndian(bBigEndian)
{
    if (!CSamplesStream::OnIsValid())
        return;
    m_nSamplesPerPixel = pImage->GetPlanarConfiguration() == 2 ? 1 : pImage->GetSamplesPerPixel();
    m_nBitsPerSample = pImage->GetBitsPerSample();
    int64_t const nStride = pImage->GetStride();
    // Here the row is the image's stride rather than the unit row found by the base class, and the
    // buffer holds exactly one such row.
    m_nRowSize = nStride > 0 && static_cast<uint64_t>(nStride) <= kMaxBufferBytes ? static_cast<uint64_t>(nStride) : 0;
    m_nCapacity = m_nRowSize;
    m_buffer.assign(static_cast<size_t>(m_nCapacity), 0);
}

CPredictorEncodeFilter::~CPredictorEncodeFilter() = default;

// Replaces each sample by its difference from the sample before it and passes the row on to
// m_pSource, which here is the destination. A row still incomplete when the call ends stays in
// m_buffer, its bytes already counted as taken, and goes out once a later call completes it.
uint64_t CPredictorEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!m_pSource || !pBuffer || m_nRowSize == 0)
        return 0;
    uint64_t const s = static_cast<uint64_t>(m_nSamplesPerPixel);
    uint64_t nDone = 0;
    while (nDone < nCount) {
        // Rows given in pieces are collected in the buffer until whole.
        uint64_t const nTake = std::min(m_nRowSize - m_nFilled, nCount - nDone);
        std::memcpy(m_buffer.data() + m_nFilled, pBuffer + nDone, nTake);
        m_nFilled += nTake;
        nDone += nTake;
        if (m_nFilled < m_nRowSize)
            break;
        unsigned char* p = m_buffer.data();
        if (m_nBitsPerSample == 8) {
            // Runs from the end so that p[i - s] still holds its original value when it is
            // subtracted: 10 12 15 becomes 10 2 3. The test comes before the decrement, so the
            // last index handled is s and the unsigned counter does not wrap.
            for (uint64_t i = m_nRowSize; i-- > s;)
                p[i] = static_cast<unsigned char>(p[i] - p[i - s]);
        } else if (m_nBitsPerSample == 16) {
            // Samples arrive high byte first and leave in the file's byte order.
            uint64_t const d = 2 * s;
            uint64_t const nValues = m_nRowSize / 2;
            std::vector<uint16_t> values(static_cast<size_t>(nValues));
            for (uint64_t i = 0; i < nValues; ++i)
                values[i] = static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
            // Works on whole 16-bit values, again from the end. The first s values are not
            // changed, but they still need the conversion of byte order in the loop that follows.
            for (uint64_t i = nValues; i-- > s;)
                values[i] = static_cast<uint16_t>(values[i] - values[i - s]);
            for (uint64_t i = 0; i < nValues; ++i) {
                p[2 * i] = static_cast<unsigned char>(m_bBigEndian ? values[i] >> 8 : values[i]);
                p[2 * i + 1] = static_cast<unsigned char>(m_bBigEndian ? values[i] : values[i] >> 8);
            }
            (void)d;
        }
        m_nFilled = 0;
        if (m_pSource->Write(p, m_nRowSize) < m_nRowSize)
            return nDone - m_nRowSize;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------

CYCbCrDecodeFilter::CYCbCrDecodeFilter(IBasicStream<unsigned char>* pSource, CImage* pImage)
    : CSamplesStream(pImage, pSource)
{
    if (!CSamplesStream::OnIsValid() || !m_pSource)
        return;
    CBufferedInputStream* pInput = pImage->GetInput();
    CDictionary const& d = pImage->GetDirectory();
    // The coefficients from the file replace the members' values only if all three are finite and
    // green is not 0, as the factors below are divided by green.
    if (CEntry const* p = d.GetEntry(eYCbCrCoefficients); p && p->m_nCount == 3) {
        double v[3] = {0, 0, 0};
        if (p->GetFloatArray(pInput, 3, v) && v[1] != 0.0 && std::isfinite(v[0]) && std::isfinite(v[1]) &&
            std::isfinite(v[2])) {
            m_dLumaRed = v[0];
            m_dLumaGreen = v[1];
            m_dLumaBlue = v[2];
        }
    }
    if (!pImage->GetSubsampling(m_nHorizontal, m_nVertical))
        return;
    if (CEntry const* p = d.GetEntry(eYCbCrPositioning); p && p->m_nCount == 1)
        m_nPositioning = static_cast<int32_t>(p->m_nValue);
    // The factors follow from the luma weights. With the common 0.299, 0.587 and 0.114 they are
    // 1.402 for Cr to red, 1.772 for Cb to blue, and about -0.344 for Cb and -0.714 for Cr to
    // green.
    m_dCrToRed = 2 * (1 - m_dLumaRed);
    m_dCbToBlue = 2 * (1 - m_dLumaBlue);
    m_dCbToGreen = -2 * m_dLumaBlue * (1 - m_dLumaBlue) / m_dLumaGreen;
    m_dCrToGreen = -2 * m_dLumaRed * (1 - m_dLumaRed) / m_dLumaGreen;
    m_nWidth = pImage->GetWidth();
    int64_t nBlockRows = 0;
    int64_t nBlockRowBytes = 0;
    pImage->GetUnitRows(m_nWidth, pImage->GetHeight(), nBlockRowBytes, nBlockRows);
    uint64_t const nRow = static_cast<uint64_t>(m_nWidth) * 3;
    if (nBlockRowBytes <= 0 || nRow * static_cast<uint64_t>(m_nVertical) > kMaxBufferBytes)
        return;
    // From here on, the size of a source row and of an output row differ. One block row is read at
    // a time and becomes m_nVertical RGB lines of width * 3 bytes, and the row count changes from
    // block rows to image lines.
    m_nBlockRowBytes = static_cast<uint64_t>(nBlockRowBytes);
    m_nRowSize = nRow;
    m_nRowCount = pImage->GetHeight();
    // The buffers are made as the data arrives (ReadBlockRow), not from the declared width.
    m_nCapacity = nRow * static_cast<uint64_t>(m_nVertical);
    m_bValid = true;
}

CYCbCrDecodeFilter::~CYCbCrDecodeFilter() = default;

bool CYCbCrDecodeFilter::OnIsValid() const
{
    return m_bValid && CSamplesStream::OnIsValid();
}

bool CYCbCrDecodeFilter::OnReset()
{
    // The line count must go back with the position, or a read after the reset would stop early.
    // The base class clears the cursor, so a new block row is read first.
    m_nRowsDone = 0;
    return CSamplesStream::OnReset();
}

// Converts the block row in m_input to m_nVertical RGB lines in m_buffer. A block holds h * v luma
// bytes and then one Cb and one Cr shared by all its pixels; at 2 by 2 that is 6 bytes for 4
// pixels. It reads nBlocks * (n + 2) bytes, so ReadBlockRow must have succeeded first.
void CYCbCrDecodeFilter::ConvertBlockRow()
{
    int32_t const h = m_nHorizontal;
    int32_t const v = m_nVertical;
    int32_t const n = h * v;
    // Rounds up: 5 pixels at 2 per block need 3 blocks, and the second column of the last block is
    // not used.
    int64_t const nBlocks = (static_cast<int64_t>(m_nWidth) + h - 1) / h;
    // Limits come before the cast because converting a double outside the target's range is
    // undefined. The fraction is cut off, so 200.9 becomes 200.
    auto clamp = [](double x) -> unsigned char {
        if (x < 0)
            return 0;
        if (x > 255)
            return 255;
        return static_cast<unsigned char>(x);
    };
    unsigned char const* pBlock = m_input.data();
    for (int64_t m = 0; m < nBlocks; ++m, pBlock += n + 2) {
        double const cb = pBlock[n] - 128.0;
        double const cr = pBlock[n + 1] - 128.0;
        double const red = m_dCrToRed * cr;
        double const green = m_dCbToGreen * cb + m_dCrToGreen * cr;
        double const blue = m_dCbToBlue * cb;
        for (int32_t i = 0; i < v; ++i) {
            unsigned char* pRow = m_buffer.data() + static_cast<uint64_t>(i) * m_nRowSize;
            for (int32_t j = 0; j < h; ++j) {
                int64_t const x = m * h + j;
                // The last block of a row may reach beyond the image: cut it.
                if (x >= m_nWidth)
                    break;
                double const y = pBlock[i * h + j];
                unsigned char* pPixel = pRow + x * 3;
                pPixel[0] = clamp(y + red);
                pPixel[1] = clamp(y + green);
                pPixel[2] = clamp(y + blue);
            }
        }
    }
}

bool CYCbCrDecodeFilter::ReadBlockRow()
{
    // In pieces, so that the input buffer grows only with what the source delivers; the
    // converted rows are made once a whole block row has come.
    constexpr uint64_t kPiece = uint64_t{1} << 16;
    uint64_t nHave = 0;
    // A block row that arrives incomplete is not converted, and the read ends at the last full
    // one. Both buffers keep their size, so later block rows use them again without growing.
    while (nHave < m_nBlockRowBytes) {
        uint64_t const nStep = std::min(m_nBlockRowBytes - nHave, kPiece);
        if (m_input.size() < nHave + nStep)
            m_input.resize(static_cast<size_t>(nHave + nStep));
        uint64_t const n = m_pSource->ReadAll(m_input.data() + nHave, nStep);
        nHave += n;
        if (n < nStep)
            return false;
    }
    if (m_buffer.size() < m_nCapacity)
        m_buffer.assign(static_cast<size_t>(m_nCapacity), 0);
    return true;
}

uint64_t CYCbCrDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_bValid || !pBuffer || nCount < m_nRowSize)
        return 0;
    uint64_t nDone = 0;
    // Lines are counted against the image height because the last block row may hold more of them
    // than the picture: 5 lines at 2 per block take 3 block rows, and the sixth line is never
    // delivered.
    while (nCount - nDone >= m_nRowSize && m_nRowsDone < m_nRowCount) {
        if (m_nCursor >= m_nFilled) {
            if (!ReadBlockRow())
                break;
            ConvertBlockRow();
            m_nFilled = m_nCapacity;
            m_nCursor = 0;
        }
        std::memcpy(pBuffer + nDone, m_buffer.data() + m_nCursor, m_nRowSize);
        m_nCursor += m_nRowSize;
        nDone += m_nRowSize;
        ++m_nRowsDone;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------

CIndexDecodeFilter::CIndexDecodeFilter(IBasicStream<unsigned char>* pSource, CImage* pImage)
    : CSamplesStream(pImage, pSource)
{
    if (!pImage || !m_pSource)
        return;
    m_nBitsPerSample = pImage->GetBitsPerSample();
    m_pColorMap = pImage->GetColorMap();
    if (m_nBitsPerSample < 1 || m_nBitsPerSample > 16 || !m_pColorMap)
        return;
    // The colour map holds this many entries for each channel, so 4 bits give 16 entries and
    // indices 0 to 15.
    m_nEntries = 1 << m_nBitsPerSample;
    // Indices are read through this reader instead of from m_pSource directly, so a reset must go
    // through the reader as well.
    m_pReader = new CBufferedInputStream(m_pSource.get(), false, 8192);
    // Palettes of up to 8 bits give three 8-bit values per pixel, deeper ones three 16-bit values.
    m_nRowSize = static_cast<uint64_t>(pImage->GetWidth()) * (m_nBitsPerSample <= 8 ? 3 : 6);
    m_nRowCount = pImage->GetHeight();
}

CIndexDecodeFilter::~CIndexDecodeFilter() = default;

// The image may be one still being written: only its palette counts.
bool CIndexDecodeFilter::OnIsValid() const
{
    return m_pReader && m_nEntries > 0 && m_pColorMap;
}

bool CIndexDecodeFilter::OnReset()
{
    m_nPosition = 0;
    return m_pReader && m_pReader->Reset();
}

uint64_t CIndexDecodeFilter::OnGetPreferredBufferSize() const
{
    if (!m_pImage || !m_pImage->IsValid() || m_nRowSize == 0)
        return 0;
    // Rows of three 8-bit or three 16-bit values per pixel.
    uint64_t const r = m_nRowSize;
    if (r > 8192)
        return r;
    uint64_t const k = 8192 / r;
    uint64_t const h = static_cast<uint64_t>(m_pImage->GetHeight());
    // An image with fewer rows than fit in 8192 bytes needs only its own size. With rows of 3000
    // bytes, an image of 1 row gives 3000, and a taller one gives 2 rows or 6000.
    return h != 0 && h < k ? r * h : r * k;
}

uint64_t CIndexDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_pReader || !pBuffer || m_nEntries == 0)
        return 0;
    int32_t const nLast = m_nEntries - 1;
    // The map is three runs, first red, then green, then blue. With 256 entries, index 5 finds its
    // red at 5, its green at 261 and its blue at 517.
    int32_t const* pRed = m_pColorMap;
    int32_t const* pGreen = m_pColorMap + m_nEntries;
    int32_t const* pBlue = m_pColorMap + 2 * m_nEntries;
    bool const bBigEndian = FileIsBigEndian(m_pImage.get());
    uint64_t nDone = 0;
    if (m_nBitsPerSample <= 8) {
        while (nCount - nDone >= 3) {
            // An index takes a whole byte even at depths below 8 bits, which is the form
            // CUnpackStream delivers for palette images. An index above the last entry takes the
            // last one: at 4 bits, 200 becomes 15.
            int const a = m_pReader->GetByte();
            if (a < 0)
                break;
            int32_t const i = std::min(a, nLast);
            // Map values have 16 bits and only the high byte is kept, so 0xFF00 gives 255.
            pBuffer[nDone++] = static_cast<unsigned char>(pRed[i] >> 8);
            pBuffer[nDone++] = static_cast<unsigned char>(pGreen[i] >> 8);
            pBuffer[nDone++] = static_cast<unsigned char>(pBlue[i] >> 8);
        }
    } else {
        while (nCount - nDone >= 6) {
            int const a = m_pReader->GetByte();
            int const b = m_pReader->GetByte();
            if (a < 0 || b < 0)
                break;
            // Indices that pass the colour map take its last entry.
            int32_t const i = std::min(bBigEndian ? a << 8 | b : b << 8 | a, nLast);
            // The index is read in the file's byte order, but the colours always leave high byte
            // first.
            for (int32_t value : {pRed[i], pGreen[i], pBlue[i]}) {
                pBuffer[nDone++] = static_cast<unsigned char>(value >> 8);
                pBuffer[nDone++] = static_cast<unsigned char>(value);
            }
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------

CUnpackStream::CUnpackStream(IBasicStream<unsigned char>* pSource, CImage* pImage) : CSamplesStream(pImage, pSource)
{
    if (!pImage || !m_pSource)
        return;
    m_nBitsPerSample = pImage->GetBitsPerSample();
    if (m_nBitsPerSample < 1 || m_nBitsPerSample > 8)
        return;
    // The mask is also the greatest sample value, and OnRead divides by it to stretch samples to
    // 0..255.
    m_nMask = (1u << m_nBitsPerSample) - 1;
    m_nSamplesPerRow = static_cast<int64_t>(pImage->GetWidth()) * pImage->GetSamplesPerPixel();
    m_bPalette = pImage->GetPhotometric() == ePalette;
    m_pReader = new CBufferedInputStream(m_pSource.get(), false, 8192);
    m_nRowSize = static_cast<uint64_t>(std::max<int64_t>(m_nSamplesPerRow, 0));
    m_nRowCount = pImage->GetHeight();
}

CUnpackStream::~CUnpackStream() = default;

bool CUnpackStream::OnIsValid() const
{
    return m_pReader && m_nSamplesPerRow > 0 && m_pImage && m_pImage->IsValid();
}

bool CUnpackStream::OnReset()
{
    // Bits left over from the old position would shift every sample after the reset, so they go
    // together with the place in the row.
    m_nPending = 0;
    m_nAccumulator = 0;
    m_nSampleIndex = 0;
    m_nPosition = 0;
    return m_pReader && m_pReader->Reset();
}

uint64_t CUnpackStream::OnGetPreferredBufferSize() const
{
    if (!m_pImage || !m_pImage->IsValid())
        return 0;
    uint64_t const r = static_cast<uint64_t>(m_pImage->GetWidth()) * 3;
    if (r > 8192)
        return r;
    uint64_t const k = 8192 / r;
    uint64_t const h = static_cast<uint64_t>(m_pImage->GetHeight());
    return h != 0 && h < k ? r * h : r * k;
}

// Unpacks samples of 1 to 8 bits, high bits first, into one byte each. The accumulator, pending
// bits and place in the row live in members, so a read may stop at any sample and the next
// continues there.
uint64_t CUnpackStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_pReader || !pBuffer || m_nSamplesPerRow <= 0)
        return 0;
    uint64_t nDone = 0;
    while (nDone < nCount) {
        while (m_nPending < m_nBitsPerSample) {
            int const c = m_pReader->GetByte();
            if (c < 0) {
                m_nPosition += static_cast<int64_t>(nDone);
                return nDone;
            }
            // At most 7 bits can be waiting when a byte is added, so 16 bits are enough, and the
            // mask drops those already used.
            m_nAccumulator = (m_nAccumulator << 8 | static_cast<uint32_t>(c)) & 0xFFFF;
            m_nPending += 8;
        }
        m_nPending -= m_nBitsPerSample;
        uint32_t const value = (m_nAccumulator >> m_nPending) & m_nMask;
        // Palette indices must keep their value, whereas other samples are spread over the full
        // range: 2-bit samples 0, 1, 2 and 3 become 0, 85, 170 and 255.
        pBuffer[nDone++] = static_cast<unsigned char>(m_bPalette ? value : value * 255 / m_nMask);
        // Rows start on a byte, so the bits left after the last sample are padding. A row of 3
        // samples at 4 bits uses 12 bits, and the low half of its second byte is dropped.
        if (++m_nSampleIndex >= m_nSamplesPerRow) {
            m_nPending = 0;
            m_nAccumulator = 0;
            m_nSampleIndex = 0;
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------

CIntegerSampleStream::CIntegerSampleStream(IBasicStream<unsigned char>* pSource, CImage* pImage)
{
    if (!RUV::IsObjectAddress(pSource) || !pImage)
        return;
    m_nBitsPerSample = pImage->GetBitsPerSample();
    int32_t const b = m_nBitsPerSample;
    // Depths the paths can hold: bit-packed up to 32 bits, whole bytes up to 64.
    if (b < 1 || b > 64 || (b > 32 && b % 8 != 0))
        return;
    m_bFloat = pImage->GetSampleFormat() == 3;
    if (m_bFloat && b != 32 && b != 64)
        return;
    // A shift by 64 is undefined for a 64-bit value, so the full mask is written out separately.
    m_nMask = b >= 64 ? ~uint64_t{0} : (uint64_t{1} << b) - 1;
    m_nSamplesPerRow = static_cast<int64_t>(pImage->GetWidth()) * pImage->GetSamplesPerPixel();
    if (m_nSamplesPerRow <= 0)
        return;
    // Two bytes per sample; a declared size past 63 bits cannot be data the file holds.
    int64_t nLength = 0;
    // The length is samples per row times height times 2. The overflow is tested here so that
    // OnRead can subtract the position from m_nLength without checking again.
    if (__builtin_mul_overflow(m_nSamplesPerRow, int64_t{2} * pImage->GetHeight(), &nLength))
        return;
    m_nLength = nLength;
    m_bBigEndian = FileIsBigEndian(pImage);
    m_pReader = new CBufferedInputStream(pSource, m_bBigEndian, 8192);
    m_bValid = true;
}

CIntegerSampleStream::~CIntegerSampleStream() = default;

bool CIntegerSampleStream::OnIsValid() const { return m_bValid && m_pReader.IsValid(); }
int64_t CIntegerSampleStream::OnGetLength() const { return m_nLength; }
bool CIntegerSampleStream::OnIsSeekable() const { return false; }

bool CIntegerSampleStream::OnReset()
{
    m_nPosition = 0;
    // Leftover bits must be cleared with the position: OnRead derives its place in the row from
    // the position and assumes that a row starts with no bits pending.
    m_nPending = 0;
    m_nAccumulator = 0;
    return m_pReader && m_pReader->Reset();
}

bool CIntegerSampleStream::OnSkip(uint64_t nCount) { return nCount == 0; }
int64_t CIntegerSampleStream::OnTell() const { return m_nPosition; }
bool CIntegerSampleStream::OnSeek(int64_t nPosition) { return nPosition == m_nPosition; }

uint64_t CIntegerSampleStream::OnGetPreferredBufferSize() const
{
    uint64_t const a = static_cast<uint64_t>(m_nBitsPerSample / 8);
    if (a == 0)
        return 8192;
    if (a > 8192)
        return a;
    // Rounds 8192 down to whole source samples: 24-bit samples take 3 bytes, which gives 8190.
    // Depths below 8 bits use 8192 as it is.
    return 8192 / a * a;
}

// Turns each sample into 16 bits, high byte first, whatever its depth or format. Output is made in
// pairs of bytes, so an odd last byte of the buffer stays unused and m_nPosition stays even.
uint64_t CIntegerSampleStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_bValid || !pBuffer || nCount < 2 || m_pReader->IsAtEnd())
        return 0;
    CBufferedInputStream* r = m_pReader.get();
    int32_t const b = m_nBitsPerSample;
    // Two output bytes stand for one sample, so the place in the row follows from the position. At
    // position 14 with 5 samples per row, 7 samples are done and the next has index 2.
    int64_t nIndex = (m_nPosition / 2) % m_nSamplesPerRow;
    // Never past the image: two bytes for each sample of each row.
    uint64_t nSlots = nCount / 2;
    if (m_nLength > 0)
        nSlots = std::min<uint64_t>(nSlots, static_cast<uint64_t>(std::max<int64_t>(m_nLength - m_nPosition, 0)) / 2);
    uint64_t nDone = 0;
    int nGot = 0;
    // Joins n bytes in the file's order. Missing bytes read as 255 and set bEnd, while nGot counts
    // the real ones, so that the caller can tell a sample cut short from one that never began.
    auto readBytes = [&](int n, bool& bEnd) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            int c = r->GetByte();
            if (c < 0) {
                bEnd = true;
                c = 255;
            } else {
                ++nGot;
            }
            if (m_bBigEndian)
                v = v << 8 | static_cast<uint64_t>(c);
            else
                v |= static_cast<uint64_t>(c) << (8 * i);
        }
        return v;
    };
    for (uint64_t i = 0; i < nSlots; ++i) {
        uint32_t v;
        bool bEnd = false;
        nGot = 0;
        int32_t const nPendingBefore = m_nPending;
        if (m_bFloat) {
            // Floating-point samples hold 0 (black) to 1 (white); beyond is clamped.
            uint64_t const bits = readBytes(b / 8, bEnd);
            double d = 0.0;
            if (b == 32) {
                uint32_t const n32 = static_cast<uint32_t>(bits);
                float f;
                std::memcpy(&f, &n32, sizeof(f));
                d = f;
            } else {
                std::memcpy(&d, &bits, sizeof(d));
            }
            // NaN must be caught here, since it fails both comparisons and would otherwise reach
            // the cast. A sample cut short gives 0 in this branch, because its filled-in bits
            // would not make a meaningful number.
            if (bEnd || std::isnan(d) || d <= 0.0)
                v = 0;
            else if (d >= 1.0)
                v = 65535;
            else
                v = static_cast<uint32_t>(d * 65535.0 + 0.5);
        } else if (b == 64) {
            uint64_t const bits = readBytes(8, bEnd);
            double d;
            std::memcpy(&d, &bits, sizeof(d));
            double const x = 65535.0 * d / 511.0;
            if (bEnd || std::isnan(x) || x < 0)
                v = 0;
            else if (x > 65535.0)
                v = 65535;
            else
                v = static_cast<uint32_t>(x);
        } else if (b % 8 == 0 && b >= 16) {
            uint64_t const value = readBytes(b / 8, bEnd);
            // Keeps the top 16 bits: the 24-bit value 0x123456 is shifted right by 8 and gives
            // 0x1234.
            v = bEnd ? 65535u : static_cast<uint32_t>(value >> (b - 16));
        } else {
            while (m_nPending < b) {
                int c = r->GetByte();
                if (c < 0) {
                    bEnd = true;
                    c = 255;
                } else {
                    ++nGot;
                }
                m_nAccumulator = m_nAccumulator << 8 | static_cast<uint64_t>(c);
                m_nPending += 8;
            }
            m_nPending -= b;
            uint64_t const value = (m_nAccumulator >> m_nPending) & m_nMask;
            // Only the bits not yet used are kept, fewer than 8 of them, so the accumulator has
            // room for the next sample at any depth that comes this way.
            m_nAccumulator &= (uint64_t{1} << m_nPending) - 1;
            // Short samples are stretched so that the greatest value becomes 65535: 5 at 4 bits
            // gives 5 * 65535 / 15 = 21845. Longer ones keep their top 16 bits.
            v = b > 15 ? static_cast<uint32_t>(value >> (b - 16)) : static_cast<uint32_t>(value * 65535 / m_nMask);
        }
        // Pending bits count as a start: a 12-bit sample with 4 bits waiting and no byte left is
        // still delivered, and the loop then ends at the second test of bEnd.
        if (bEnd && nGot == 0 && nPendingBefore == 0) {
            // The data ended before this sample; a sample cut short reads with its bits set.
            break;
        }
        pBuffer[nDone++] = static_cast<unsigned char>(v >> 8);
        pBuffer[nDone++] = static_cast<unsigned char>(v);
        // The next row starts on a byte, so the padding bits of this one are dropped.
        if (++nIndex >= m_nSamplesPerRow) {
            nIndex = 0;
            m_nAccumulator = 0;
            m_nPending = 0;
        }
        if (bEnd)
            break;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

uint64_t CIntegerSampleStream::OnWrite(unsigned char const*, uint64_t) { return 0; }
bool CIntegerSampleStream::OnIsFile() const { return false; }
char const* CIntegerSampleStream::OnGetFileName() const { return nullptr; }

// ---------------------------------------------------------------------------

CByteMapFilter::CByteMapFilter(IBasicStream<unsigned char>* pSource) : RUV::CDecodeFilter(pSource, nullptr)
{
    // A byte map gives one byte for each byte read, so the source's length is also its own. It is
    // asked for once, here, and not again.
    m_nSourceLength = m_pSource ? m_pSource->GetLength() : 0;
}

CByteMapFilter::~CByteMapFilter() = default;

bool CByteMapFilter::OnIsSeekable() const
{
    return m_pSource && m_pSource->IsSeekable();
}

int64_t CByteMapFilter::OnGetLength() const { return m_nSourceLength; }

bool CByteMapFilter::OnSkip(uint64_t nCount)
{
    if (!m_pSource || !m_pSource->Skip(nCount))
        return false;
    // kSkipToEnd is a marker and not a distance, so it must not be added to the position.
    m_nPosition = nCount == kSkipToEnd ? m_nSourceLength : m_nPosition + static_cast<int64_t>(nCount);
    return true;
}

bool CByteMapFilter::OnSeek(int64_t nPosition)
{
    if (!m_pSource || !m_pSource->Seek(nPosition))
        return false;
    // The position is taken from the source after the seek rather than from the argument, so both
    // agree on where the stream is.
    m_nPosition = m_pSource->Tell();
    return true;
}

bool CByteMapFilter::OnReset()
{
    m_bEnd = false;
    m_nPosition = 0;
    return m_pSource && m_pSource->Reset();
}

uint64_t CByteMapFilter::OnGetPreferredBufferSize() const
{
    return m_pSource ? m_pSource->GetPreferredBufferSize() : 8192;
}

// Reads into the caller's buffer and changes the bytes there through the derived class's Map. Only
// the n bytes received are mapped, so the rest of the buffer stays as it was.
uint64_t CByteMapFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_pSource || !pBuffer)
        return 0;
    uint64_t const n = m_pSource->Read(pBuffer, nCount);
    Map(pBuffer, n);
    m_nPosition += static_cast<int64_t>(n);
    return n;
}

CInvertFilter::~CInvertFilter() = default;

void CInvertFilter::Map(unsigned char* pBytes, uint64_t nCount) const
{
    // The operator works on an int, so the cast brings the result back to one byte: 0x0F becomes
    // 0xF0.
    for (uint64_t i = 0; i < nCount; ++i)
        pBytes[i] = static_cast<unsigned char>(~pBytes[i]);
}

CSwapBitsFilter::~CSwapBitsFilter() = default;

void CSwapBitsFilter::Map(unsigned char* pBytes, uint64_t nCount) const
{
    for (uint64_t i = 0; i < nCount; ++i)
        pBytes[i] = g_swapbits[pBytes[i]];
}

CSwapBytesFilter::~CSwapBytesFilter() = default;

// Replaces the plain read because a group must not be split between two calls. The request is cut
// to whole groups, and ReadAll is used so that a source that answers in small parts still fills
// them.
uint64_t CSwapBytesFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const nGroup = static_cast<uint64_t>(m_nGroup);
    if (!m_pSource || !pBuffer || nCount < nGroup)
        return 0;
    uint64_t const n = m_pSource->ReadAll(pBuffer, nCount - nCount % nGroup);
    // Only whole groups are reversed, but all the bytes are delivered. With groups of 2 and 5
    // bytes received at the end of the data, 4 are swapped, the fifth is passed on as it is, and 5
    // is returned.
    Map(pBuffer, n - n % nGroup);
    m_nPosition += static_cast<int64_t>(n);
    return n;
}

void CSwapBytesFilter::Map(unsigned char* pBytes, uint64_t nCount) const
{
    // Reverses each group in place, so with groups of 4 the bytes 1 2 3 4 become 4 3 2 1. The
    // bound leaves an incomplete last group alone.
    for (uint64_t i = 0; i + static_cast<uint64_t>(m_nGroup) <= nCount; i += static_cast<uint64_t>(m_nGroup))
        std::reverse(pBytes + i, pBytes + i + m_nGroup);
}

} // namespace TIFF
