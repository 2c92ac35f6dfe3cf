// The Windows bitmap codec (BMP files and DIBs without file header).
#include <rudadu/image/pdfcodecformats.h>
#include <rudadu/syntax/pdflibrary.h>

#include "pdfcodecsamples.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <libdoc/doccms.h>

#include <algorithm>
#include <cstring>

namespace PDF {

namespace {

// Bounds of what a header may ask for: compressed rasters expand at most this much over
// the bytes that follow the headers (an RLE8 pair gives 255 pixels, a delta skips up to
// 255 rows), and an input of unknown length gets at most the fixed page size.
constexpr uint64_t kRLEExpansion = 256;
constexpr uint64_t kMaxPageUnknownLength = uint64_t{1} << 30;

// Assembles the value byte by byte, so the pointer needs no alignment and the host's byte order
// does not matter. Each byte is widened to unsigned first: a byte of 0x80 or more shifted by 24 as
// a plain int would run into the sign bit. The bytes 28 00 00 00 give 40.
uint32_t Le32(unsigned char const* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(unsigned char const* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Appends the lowest byte first, the counterpart of Le32: 40 goes out as 28 00 00 00.
void PutLe32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutLe16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// One colour channel of a bit-field pixel, split into the position of its lowest bit and its
// largest value. The mask 0x03E0 gives nShift 5 and nMax 31.
struct TMask {
    uint32_t nMask = 0;
    int nShift = 0;
    uint32_t nMax = 0;

    explicit TMask(uint32_t mask = 0) : nMask(mask)
    {
        // A count of trailing zeros is undefined for 0, so an empty mask keeps nMax at 0, which
        // Get tests before it divides.
        if (mask) {
            nShift = __builtin_ctz(mask);
            nMax = mask >> nShift;
        }
    }
    // Scales the channel to 0..255 whatever its width, rounding down: a 5-bit value of 16 gives 16
    // * 255 / 31 = 131, and 31 gives 255. The product is taken in 64 bits because a mask may be up
    // to 32 bits wide.
    unsigned char Get(uint32_t nPixel) const
    {
        if (!nMax)
            return 0;
        return static_cast<unsigned char>(static_cast<uint64_t>((nPixel >> nShift) & nMax) * 255u / nMax);
    }
};

// A bitmap's alpha is straight: premultiplied colours are divided by their alpha on the
// way out (no alpha keeps no colour).
unsigned char Unpremultiply(unsigned char c, unsigned char a)
{
    if (a == 0)
        return 0;
    // Adding half the divisor rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 =
    // 128. A colour greater than its alpha would exceed 255 and is clamped.
    unsigned const v = (static_cast<unsigned>(c) * 255u + a / 2u) / a;
    return static_cast<unsigned char>(v > 255u ? 255u : v);
}

// Converts dots per inch to the header's pixels per metre, rounded: 72 gives 2835. Values that are
// not positive, too large for 32 bits or not a number give 0; the range is tested before the cast,
// which is undefined outside it.
uint32_t PixelsPerMetre(double dDPI)
{
    double const d = dDPI * 39.37007874015748 + 0.5;
    return d > 0.0 && d < 4294967295.0 ? static_cast<uint32_t>(d) : 0;
}

} // namespace

// The flag decides whether OnBeginPage puts the 14-byte file header before the bitmap header, and
// which name OnGetName reports.
CCodecBMP::CCodecBMP(RUV::IErrorContext* pErrorContext, bool bFileHeader)
    : CCodec(pErrorContext), m_bFileHeader(bFileHeader)
{
}

CCodecBMP::~CCodecBMP()
{
    // The colour management object is created on demand by OnEndPage for CMYK pages and belongs to
    // this codec; it stays null if no such page was written.
    delete m_pCMS;
}

bool CCodecBMP::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    unsigned char b[2];
    return pStream->ReadAll(b, 2) == 2 && b[0] == 'B' && b[1] == 'M';
}

// Takes just the pixel offset from the 14-byte file header. The size field is not consulted, since
// ReadPage measures the stream itself, and the bitmap header is left for ReadPage to parse. A
// bitmap file holds one page.
bool CCodecBMP::OnOpen(RUV::CBufferedInputStream* pStream)
{
    unsigned char header[14];
    if (pStream->ReadAll(header, 14) != 14 || header[0] != 'B' || header[1] != 'M')
        return false;
    m_nDataOffset = Le32(header + 10);
    m_nPageCount = 1;
    return true;
}

bool CCodecBMP::OnSetPage(int nPage)
{
    // The decoded raster is kept, so asking again for the page already loaded costs nothing.
    if (nPage == m_iCurrentPage && m_bPage)
        return true;
    ResetPageDescription();
    m_page.clear();
    m_page.shrink_to_fit();
    m_nFirstRow = 0;
    // Cleared before reading and set again after ReadPage succeeds, so after a failure OnDecode
    // refuses rows instead of serving a half-built page.
    m_bPage = false;
    if (!ReadPage())
        return false;
    m_bPage = true;
    return true;
}

// Parses the bitmap header and palette, checks the sizes against the stream, then decodes the
// whole raster into m_page. The stream is read strictly forward in this order: header, masks,
// palette, pixels. Rows are stored in reverse file order, which OnDecode relies on. Damaged
// headers fail, while pixel data that ends early still gives a page.
bool CCodecBMP::ReadPage()
{
    RUV::CBufferedInputStream* const pIn = m_pInput;
    // The bitmap header starts right after the 14-byte file header. The absolute seek makes the
    // method independent of where earlier reads left the stream.
    if (!pIn || !pIn->Seek(14))
        return false;
    unsigned char info[40];
    if (pIn->ReadAll(info, 4) != 4)
        return false;
    uint32_t const nHeaderSize = Le32(info);
    // Accepts the 40-byte header and those of 56 bytes or more, which contain all four channel
    // masks. The older 12-byte header and sizes in between are refused.
    if (nHeaderSize < 40 || (nHeaderSize > 40 && nHeaderSize < 56))
        return false;
    if (pIn->ReadAll(info + 4, 36) != 36)
        return false;
    int32_t const nWidth = static_cast<int32_t>(Le32(info + 4));
    int32_t nHeight = static_cast<int32_t>(Le32(info + 8));
    uint16_t const nBitCount = Le16(info + 14);
    uint32_t const nCompression = Le32(info + 16);
    int32_t const nXPPM = static_cast<int32_t>(Le32(info + 24));
    int32_t const nYPPM = static_cast<int32_t>(Le32(info + 28));
    uint32_t const nColorsUsed = Le32(info + 32);

    // Pixels per metre to dots per inch: 2835 gives about 72. Anything below 12, including the
    // common 0 for "not given" and negative values, falls back to the default resolution.
    double dX = nXPPM * 0.0254;
    double dY = nYPPM * 0.0254;
    m_dXDPI = dX < 12.0 ? m_dDefaultResolution : dX;
    m_dYDPI = dY < 12.0 ? m_dDefaultResolution : dY;
    // INT32_MIN has no positive counterpart, so it must be refused before the negation below. A
    // negative height marks a file whose first row is the top one.
    if (nHeight == INT32_MIN || nWidth <= 0 || nHeight == 0)
        return false;
    m_bBottomUp = nHeight > 0;
    if (nHeight < 0)
        nHeight = -nHeight;

    // In the order red, green, blue, alpha. Alpha stays 0 if the header has no room for it, which
    // makes the pixels opaque RGB.
    uint32_t aMasks[4] = {0, 0, 0, 0};
    // With a 40-byte header the three masks follow it as separate data. Longer headers contain
    // them at the same position, with the alpha mask as a fourth.
    if (nHeaderSize == 40 && nCompression == 3) {
        unsigned char m[12];
        if (pIn->ReadAll(m, 12) != 12)
            return false;
        for (int i = 0; i < 3; ++i)
            aMasks[i] = Le32(m + 4 * i);
    } else if (nHeaderSize > 55) {
        unsigned char m[16];
        if (pIn->ReadAll(m, 16) != 16)
            return false;
        for (int i = 0; i < 4; ++i)
            aMasks[i] = Le32(m + 4 * i);
        // Passes over the rest of the header so that the stream stands at the palette: 52 bytes
        // for a 108-byte header.
        if (!pIn->Skip(nHeaderSize - 56))
            return false;
    }
    if (nCompression > 3)
        return false;
    // Each compression belongs to its depths; masks of 0 would divide by zero.
    if ((nCompression == 1 && nBitCount != 8) || (nCompression == 2 && nBitCount != 4))
        return false;
    if (nCompression == 3 && ((nBitCount != 16 && nBitCount != 32) || !aMasks[0] || !aMasks[1] || !aMasks[2]))
        return false;
    bool const bAlpha = nBitCount == 32 && aMasks[3] != 0;

    int nOutBits = 0;
    if (nBitCount == 1 || nBitCount == 2 || nBitCount == 4 || nBitCount == 8) {
        m_eColorSpace = eColorSpaceIndexed;
        m_nComponentsPerPixel = 1;
        m_nBitsPerComponent = nBitCount;
        nOutBits = nBitCount;
        // At most the entries the depth can index, whatever the header says.
        uint32_t const nEntries = 1u << nBitCount;
        uint32_t const nUsed = nColorsUsed == 0 || nColorsUsed > nEntries ? nEntries : nColorsUsed;
        // Allocated for every index the depth can express and zeroed, even if the file supplies
        // fewer colours. A pixel whose index lies past nUsed then finds black instead of memory
        // outside the palette.
        unsigned char* pPalette = new unsigned char[nEntries * 3]();
        for (uint32_t i = 0; i < nUsed; ++i) {
            // If the stream ends inside the table, the bytes it does not deliver keep this preset,
            // so the missing colours come out white.
            unsigned char bgr[4] = {255, 255, 255, 255};
            pIn->ReadAll(bgr, 4);
            // The file stores blue, green, red and an unused byte; the palette holds red, green,
            // blue.
            pPalette[3 * i] = bgr[2];
            pPalette[3 * i + 1] = bgr[1];
            pPalette[3 * i + 2] = bgr[0];
        }
        SetPalette(pPalette);
        m_nPaletteSize = static_cast<int32_t>(nUsed);
    } else if (nBitCount == 16 || nBitCount == 24 || nBitCount == 32) {
        m_eColorSpace = bAlpha ? eColorSpaceRGBAlpha : eColorSpaceRGB;
        m_nComponentsPerPixel = bAlpha ? 4 : 3;
        m_nBitsPerComponent = 8;
        // Alpha bit fields hold straight alpha: the colours are the pixel's own, as the
        // writers of such files (ImageMagick, GIMP) store them.
        m_bPremultipliedAlpha = false;
        nOutBits = bAlpha ? 32 : 24;
    } else {
        return false;
    }
    // The pixels start at the file header's offset when that lies past what was read:
    // some writers leave a gap, and a colour table longer than the depth can index (or
    // one of a direct-colour file, which only helps displays) ends there too. Without a
    // usable offset a direct-colour file's table is passed over.
    int64_t const nHere = pIn->Tell();
    if (m_nDataOffset > nHere) {
        if (!pIn->Seek(m_nDataOffset))
            return false;
    } else if (m_eColorSpace != eColorSpaceIndexed && nColorsUsed) {
        pIn->Skip(static_cast<uint64_t>(std::min<uint32_t>(nColorsUsed, 256)) * 4);
    }

    m_nWidth = nWidth;
    m_nHeight = nHeight;
    size_t nRowBytes = 0;
    if (!codec::RowBytes(nWidth, 1, nOutBits, nRowBytes))
        return false;
    m_nBytesPerRow = nRowBytes;
    uint64_t const nRawBits = static_cast<uint64_t>(nWidth) * nBitCount;
    // Rows in the file are padded to a multiple of 4 bytes, unlike the rows handed out: 5 pixels
    // of 24 bits take 15 bytes in m_nBytesPerRow but 16 here.
    m_nRawBytesPerRow = static_cast<size_t>((nRawBits + 31) / 32 * 4);

    // The raster is bounded by the bytes that follow; a raster may lack at most its last
    // row.
    int64_t const nLength = pIn->GetLength();
    // -1 stands for a stream of unknown length; the checks below then use the fixed page limit.
    int64_t const nLeft = nLength >= 0 ? std::max<int64_t>(0, nLength - pIn->Tell()) : -1;
    uint64_t nPage = 0;
    if (!codec::FitsProduct(m_nBytesPerRow, static_cast<uint64_t>(nHeight), INT64_MAX, nPage))
        return false;
    // The size comes from the header alone, so it is checked here and below before anything of
    // that size is allocated.
    if (!FitsImageMemoryBudget(nPage))
        return false;
    if (nLeft < 0) {
        if (nPage > kMaxPageUnknownLength)
            return false;
    } else if (nCompression == 0 || nCompression == 3) {
        // With 10 rows of 16 bytes, at least 144 bytes must follow.
        if (static_cast<uint64_t>(nHeight - 1) * m_nRawBytesPerRow > static_cast<uint64_t>(nLeft))
            return false;
    } else if (nPage > static_cast<uint64_t>(nLeft) * kRLEExpansion + (1u << 20)) {
        return false;
    }
    // Uncompressed rows are stored only as far as the data reaches: the file's first
    // rows are the buffer's last.
    uint64_t nFileRows = static_cast<uint64_t>(nHeight);
    // Rounded up so that a partial row counts: with rows of 16 bytes, 150 bytes give 10 rows and
    // 144 give 9.
    if (nLeft >= 0 && (nCompression == 0 || nCompression == 3))
        nFileRows = std::min(nFileRows, (static_cast<uint64_t>(nLeft) + m_nRawBytesPerRow - 1) / m_nRawBytesPerRow);
    // The number of buffer rows left out at the front. OnDecode answers them with zeros and
    // subtracts this value for the others.
    m_nFirstRow = static_cast<size_t>(static_cast<uint64_t>(nHeight) - nFileRows);
    if (!codec::Allocate(m_page, static_cast<size_t>(nFileRows * m_nBytesPerRow)))
        return false;

    // Maps a row in file order to its place in m_page: file row 0 is the last buffer row. The row
    // must be below nFileRows, or the subtraction wraps around. Compressed pages store all rows,
    // so there the check against nHeight is enough.
    auto BufferRow = [&](int64_t nFileRow) {
        return m_page.data() + (static_cast<size_t>(nHeight - 1 - nFileRow) - m_nFirstRow) * m_nBytesPerRow;
    };

    // Run-length data is a series of byte pairs. A first byte above 0 repeats the second; a first
    // byte of 0 introduces an escape. x and y track the position in file order, and y never
    // decreases, so the loop can stop once it passes the last row.
    if (nCompression == 1 || nCompression == 2) {
        bool const b8 = nCompression == 1;
        int64_t x = 0;
        int64_t y = 0;
        for (;;) {
            int const nCount = pIn->GetByte();
            int const nValue = pIn->GetByte();
            // A negative byte means the data has ended. The loop stops, but the page decoded so
            // far is still accepted.
            if (nCount < 0 || nValue < 0)
                break;
            if (nCount > 0) {
                if (y >= nHeight)
                    break;
                // Pixels beyond the row's end are dropped (ImageMagick's encoder lets the
                // last run of a row run over).
                unsigned char* const pRow = BufferRow(y);
                // In 4-bit data the two nibbles alternate, high one first, counted from the start
                // of the run and not from x: count 5 with value 0x3A gives 3, A, 3, A, 3.
                for (int i = 0; i < nCount; ++i, ++x) {
                    uint32_t const v = b8 ? static_cast<uint32_t>(nValue)
                                          : static_cast<uint32_t>((i & 1) ? nValue & 15 : nValue >> 4);
                    if (x < nWidth)
                        codec::PutSample(pRow, static_cast<size_t>(x), nBitCount, v);
                }
                continue;
            }
            if (nValue == 0) { // end of line
                x = 0;
                ++y;
                continue;
            }
            if (nValue == 1) // end of bitmap
                break;
            if (nValue == 2) { // delta
                int const dx = pIn->GetByte();
                int const dy = pIn->GetByte();
                if (dx < 0 || dy < 0)
                    break;
                x += dx;
                y += dy;
                if (y >= nHeight)
                    break;
                continue;
            }
            // An absolute run of nValue pixels, padded to 16 bits.
            int const nBytes = b8 ? nValue : (nValue + 1) / 2;
            // An absolute run has at most 255 pixels, so it needs at most 255 bytes. For 4-bit
            // data 5 pixels take 3 bytes.
            unsigned char run[256];
            if (pIn->ReadAll(run, static_cast<uint64_t>(nBytes)) != static_cast<uint64_t>(nBytes))
                break;
            // Without skipping the pad byte, the next pair would be read one byte off and the rest
            // of the raster would be garbled.
            if (nBytes & 1)
                pIn->GetByte();
            if (y >= nHeight)
                break;
            unsigned char* const pRow = BufferRow(y);
            for (int i = 0; i < nValue; ++i, ++x) {
                uint32_t const v = b8 ? run[i] : static_cast<uint32_t>((i & 1) ? run[i / 2] & 15 : run[i / 2] >> 4);
                if (x < nWidth)
                    codec::PutSample(pRow, static_cast<size_t>(x), nBitCount, v);
            }
        }
        return true;
    }

    // Uncompressed 16-bit pixels have the fixed layout of 5 bits each for red, green and blue,
    // with the top bit unused. Bit-field files bring their own masks, already checked to be
    // nonzero.
    TMask const red(nCompression == 3 ? aMasks[0] : 0x7C00);
    TMask const green(nCompression == 3 ? aMasks[1] : 0x03E0);
    TMask const blue(nCompression == 3 ? aMasks[2] : 0x001F);
    TMask const alpha(aMasks[3]);
    // A short last row is read as far as it goes; its missing pixels stay 0.
    std::vector<unsigned char> raw;
    // The buffer is cut down to the remaining data if that is less than one row, so a large width
    // in the header does not cost memory the file cannot fill.
    if (!codec::Allocate(raw, nLeft >= 0 ? static_cast<size_t>(std::min<uint64_t>(m_nRawBytesPerRow, static_cast<uint64_t>(nLeft)))
                                         : m_nRawBytesPerRow))
        return false;
    for (uint64_t y = 0; y < nFileRows; ++y) {
        uint64_t const nRead = pIn->ReadAll(raw.data(), raw.size());
        if (nRead < raw.size())
            std::fill(raw.begin() + static_cast<std::ptrdiff_t>(nRead), raw.end(), 0);
        // Limits the loops below to whole pixels in the buffer: 8 bytes of 24-bit data give 2
        // pixels, whatever the width.
        int32_t const nPixels = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(nWidth), raw.size() * 8 / nBitCount));
        unsigned char* const pRow = BufferRow(static_cast<int64_t>(y));
        if (nBitCount <= 8) {
            // Palette indices are packed alike in the file and in the page, so the row is copied
            // without its padding.
            std::memcpy(pRow, raw.data(), std::min(m_nBytesPerRow, raw.size()));
        } else if (nBitCount == 16) {
            for (int32_t x = 0; x < nPixels; ++x) {
                uint32_t const nPixel = Le16(raw.data() + 2 * x);
                pRow[3 * x] = red.Get(nPixel);
                pRow[3 * x + 1] = green.Get(nPixel);
                pRow[3 * x + 2] = blue.Get(nPixel);
            }
        } else if (nBitCount == 24) {
            for (int32_t x = 0; x < nPixels; ++x) {
                // The file stores blue first; the page has red first.
                pRow[3 * x] = raw[3 * x + 2];
                pRow[3 * x + 1] = raw[3 * x + 1];
                pRow[3 * x + 2] = raw[3 * x];
            }
        } else {
            int const nOut = bAlpha ? 4 : 3;
            for (int32_t x = 0; x < nPixels; ++x) {
                unsigned char* const pOut = pRow + static_cast<size_t>(nOut) * x;
                if (nCompression == 3) {
                    uint32_t const nPixel = Le32(raw.data() + 4 * x);
                    pOut[0] = red.Get(nPixel);
                    pOut[1] = green.Get(nPixel);
                    pOut[2] = blue.Get(nPixel);
                    if (bAlpha)
                        pOut[3] = alpha.Get(nPixel);
                } else {
                    pOut[0] = raw[4 * x + 2];
                    pOut[1] = raw[4 * x + 1];
                    pOut[2] = raw[4 * x];
                    if (bAlpha)
                        pOut[3] = raw[4 * x + 3];
                }
            }
        }
        // Nothing can follow a short row. The page is still accepted with what was read.
        if (nRead < raw.size())
            break;
    }
    return true;
}

// Rows are numbered from the top. The buffer is in reverse file order, so a bottom-up file is
// already top-down in it, while a top-down file has to be flipped: with 10 rows, row 0 is then at
// index 9. pRow must have room for m_nBytesPerRow bytes.
bool CCodecBMP::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_bPage || m_pOutput || !IsRowInPage(nRow))
        return false;
    size_t const nIndex = static_cast<size_t>(m_bBottomUp ? nRow : m_nHeight - 1 - nRow);
    // The data ended before this row, so ReadPage did not store it; see m_nFirstRow.
    if (nIndex < m_nFirstRow)
        std::memset(pRow, 0, m_nBytesPerRow);
    else
        std::memcpy(pRow, m_page.data() + (nIndex - m_nFirstRow) * m_nBytesPerRow, m_nBytesPerRow);
    return true;
}

// Nothing is written yet, because the headers depend on the size and colour space that are known
// at OnBeginPage.
bool CCodecBMP::OnCreate(RUV::CBufferedOutputStream* /*pStream*/)
{
    return true;
}

// Checks the page description, writes all headers and the colour table, then allocates m_page for
// the rows. The rows are collected there by OnEncode and written by OnEndPage, since the file
// wants the bottom row first. Only a single page is accepted.
bool CCodecBMP::OnBeginPage()
{
    if (m_bPage || m_nPageCount > 0 || !m_pOutput || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    int32_t const nBits = m_nBitsPerComponent;
    int32_t const nComponents = m_nComponentsPerPixel;
    // nWriteBits is the pixel depth in the file, nKeptBits the sample depth held in m_page until
    // the page ends. They differ, for example, for 2-bit samples, which are kept packed and
    // widened to 4 bits on output.
    int32_t nWriteBits = 0;
    int32_t nKeptBits = 0;
    uint32_t nHeaderSize = 40;
    uint32_t nCompression = 0;
    uint32_t nTableEntries = 0;
    uint32_t nColorsUsed = 0;
    std::vector<unsigned char> table;
    switch (m_eColorSpace) {
    case eColorSpaceGray:
    case eColorSpaceIndexed: {
        if (nComponents != 1 || nBits < 1 || nBits > 16 || (m_eColorSpace == eColorSpaceIndexed && nBits > 8))
            return false;
        // Depths a bitmap has are written as they are; 2 bits go into 4-bit pixels, 3, 5, 6
        // and 7 bits into 8-bit pixels, the samples unchanged; 16 bits keep the high byte.
        int32_t const nDepth = nBits > 8 ? 8 : nBits;
        nWriteBits = nDepth == 1 || nDepth == 4 || nDepth == 8 ? nDepth : nDepth == 2 ? 4 : 8;
        nKeptBits = nDepth == 1 || nDepth == 2 || nDepth == 4 || nDepth == 8 ? nDepth : 8;
        uint32_t const nLevels = 1u << nDepth;
        if (m_eColorSpace == eColorSpaceGray) {
            nTableEntries = nLevels;
            for (uint32_t k = 0; k < nLevels; ++k) {
                // An even ramp from black to white, so that unchanged gray samples work as palette
                // indices: 2 bits give 0, 85, 170 and 255.
                unsigned char const v = static_cast<unsigned char>(k * 255 / (nLevels - 1));
                table.insert(table.end(), {v, v, v, 0});
            }
        } else {
            nTableEntries = std::min<uint32_t>(static_cast<uint32_t>(std::max(m_nPaletteSize, 0)), nLevels);
            // Entries are written blue first with a zero fourth byte.
            for (uint32_t k = 0; k < nTableEntries; ++k)
                table.insert(table.end(), {m_pPalette[3 * k + 2], m_pPalette[3 * k + 1], m_pPalette[3 * k], 0});
        }
        // In the header 0 means a full table, so a shorter one must state its length. 2-bit gray
        // writes 4 entries for 4-bit pixels, which could index 16.
        if (nTableEntries < (1u << nWriteBits))
            nColorsUsed = nTableEntries;
        break;
    }
    case eColorSpaceRGB:
        if (nComponents != 3 || (nBits != 8 && nBits != 16))
            return false;
        nWriteBits = 24;
        nKeptBits = 8;
        break;
    case eColorSpaceGrayAlpha:
    case eColorSpaceRGBAlpha:
    case eColorSpaceCMYK: {
        int32_t const nWant = m_eColorSpace == eColorSpaceGrayAlpha ? 2 : 4;
        if (nComponents != nWant || (nBits != 8 && nBits != 16))
            return false;
        // Alpha needs a mask of its own, which the 40-byte header lacks, hence the 108-byte header
        // with bit fields. CMYK is converted to the same 32-bit pixel layout.
        nWriteBits = 32;
        nKeptBits = 8;
        nHeaderSize = 108;
        nCompression = 3;
        break;
    }
    default:
        // YCbCr, Lab, CMYK with alpha and unknown spaces have no bitmap form.
        return false;
    }
    size_t nKeptRow = 0;
    uint64_t nPage = 0;
    uint64_t const nRawBits = static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(nWriteBits);
    if (!codec::RowBytes(m_nWidth, m_eColorSpace == eColorSpaceGray || m_eColorSpace == eColorSpaceIndexed ? 1 : nComponents,
                         nKeptBits, nKeptRow) ||
        !codec::FitsProduct(nKeptRow, static_cast<uint64_t>(m_nHeight), SIZE_MAX / 2, nPage))
        return false;
    size_t nRowBytes = 0;
    // The length of a row as the caller passes it to OnEncode, at the original depth; nKeptRow is
    // the length after reduction.
    codec::RowBytes(m_nWidth, nComponents, nBits, nRowBytes);
    m_nBytesPerRow = nRowBytes;
    m_nRawBytesPerRow = static_cast<size_t>((nRawBits + 31) / 32 * 4);
    uint64_t const nImageSize = static_cast<uint64_t>(m_nHeight) * m_nRawBytesPerRow;
    // 8-bit gray gives 14 + 40 + 4 * 256 = 1078. The size fields of the format have 32 bits, so a
    // larger total is refused before anything is written.
    uint64_t const nDataOffset = 14 + nHeaderSize + 4 * static_cast<uint64_t>(nTableEntries);
    if (nImageSize + nDataOffset > UINT32_MAX)
        return false;

    std::vector<unsigned char> header;
    if (m_bFileHeader) {
        header.push_back('B');
        header.push_back('M');
        PutLe32(header, static_cast<uint32_t>(nDataOffset + nImageSize));
        PutLe32(header, 0);
        PutLe32(header, static_cast<uint32_t>(nDataOffset));
    }
    PutLe32(header, nHeaderSize);
    PutLe32(header, static_cast<uint32_t>(m_nWidth));
    // A positive height declares the bottom row first, which is the order in which OnEndPage
    // writes.
    PutLe32(header, static_cast<uint32_t>(m_nHeight));
    PutLe16(header, 1);
    PutLe16(header, static_cast<uint16_t>(nWriteBits));
    PutLe32(header, nCompression);
    PutLe32(header, static_cast<uint32_t>(nImageSize));
    PutLe32(header, PixelsPerMetre(m_dXDPI));
    PutLe32(header, PixelsPerMetre(m_dYDPI));
    PutLe32(header, nColorsUsed);
    PutLe32(header, 0);
    if (nHeaderSize == 108) {
        // The masks describe the byte order blue, green, red, alpha that OnEndPage produces; the
        // two must change together.
        PutLe32(header, 0x00FF0000);
        PutLe32(header, 0x0000FF00);
        PutLe32(header, 0x000000FF);
        PutLe32(header, 0xFF000000);
        PutLe32(header, 0x73524742); // sRGB
        // Zeroed endpoints and gamma values complete the header: 40 + 16 + 4 + 36 + 12 = 108
        // bytes.
        header.resize(header.size() + 36 + 12, 0);
    }
    header.insert(header.end(), table.begin(), table.end());
    if (!m_pOutput->WriteAll(header.data(), header.size()))
        return false;
    m_nWriteBits = nWriteBits;
    m_nKeptBits = nKeptBits;
    if (!codec::Allocate(m_page, static_cast<size_t>(nPage)))
        return false;
    m_bPage = true;
    return true;
}

// Stores one row by its index, so rows need not arrive in order. Nothing is written to the stream
// before OnEndPage.
bool CCodecBMP::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_bPage || !IsRowInPage(nRow))
        return false;
    // m_page was allocated as the kept row length times the height, so the division gives that
    // length back exactly.
    size_t const nKeptRow = m_page.size() / static_cast<size_t>(m_nHeight);
    unsigned char* const pOut = m_page.data() + static_cast<size_t>(nRow) * nKeptRow;
    int32_t const nBits = m_nBitsPerComponent;
    if (nBits == 16) {
        // The high byte of each sample.
        for (size_t i = 0; i < nKeptRow; ++i)
            pOut[i] = pRow[2 * i];
    } else if (nBits == m_nKeptBits) {
        std::memcpy(pOut, pRow, nKeptRow);
    } else {
        // 3, 5, 6 or 7 bits: one byte per sample.
        for (int32_t x = 0; x < m_nWidth; ++x)
            pOut[x] = static_cast<unsigned char>(codec::GetSample(pRow, static_cast<size_t>(x), nBits));
    }
    return true;
}

// Writes the collected rows from the bottom up, converting each to the file's channel order and
// padding. The page buffer is released even if a write fails, and the result tells whether all
// rows went out.
bool CCodecBMP::OnEndPage()
{
    if (!m_bPage || !m_pOutput)
        return false;
    size_t const nKeptRow = m_page.size() / static_cast<size_t>(m_nHeight);
    std::vector<unsigned char> out(m_nRawBytesPerRow);
    std::vector<unsigned char> bgra;
    DOC::CColorTransform* pTransform = nullptr;
    if (m_eColorSpace == eColorSpaceCMYK) {
        RUV_LOG_INFO("Convert CMYK to RGB, choose another color space or set the transform option.");
        // Created once and kept for the codec's lifetime. If it cannot be had, pTransform stays
        // null and the plain formula below is used.
        if (!m_pCMS)
            m_pCMS = CLibrary::GetInstance()->CreateCMS(nullptr, false);
        pTransform = m_pCMS ? m_pCMS->GetCMYKtoBGRATransform() : nullptr;
        bgra.resize(static_cast<size_t>(m_nWidth) * 4);
    }
    bool bOk = true;
    for (int32_t y = m_nHeight - 1; y >= 0 && bOk; --y) {
        unsigned char const* const pRow = m_page.data() + static_cast<size_t>(y) * nKeptRow;
        // Clears what the previous row left, so the padding bytes at the end of each row are 0.
        std::fill(out.begin(), out.end(), 0);
        int32_t const nWidth = m_nWidth;
        switch (m_eColorSpace) {
        case eColorSpaceGray:
        case eColorSpaceIndexed:
            if (m_nKeptBits == 2) {
                // Each 2-bit index moves unchanged into a 4-bit pixel; the table has entries for
                // the values 0 to 3.
                for (int32_t x = 0; x < nWidth; ++x)
                    codec::PutSample(out.data(), static_cast<size_t>(x), 4, codec::GetSample(pRow, static_cast<size_t>(x), 2));
            } else {
                std::memcpy(out.data(), pRow, nKeptRow);
            }
            break;
        case eColorSpaceRGB:
            for (int32_t x = 0; x < nWidth; ++x) {
                out[3 * x] = pRow[3 * x + 2];
                out[3 * x + 1] = pRow[3 * x + 1];
                out[3 * x + 2] = pRow[3 * x];
            }
            break;
        case eColorSpaceGrayAlpha:
            for (int32_t x = 0; x < nWidth; ++x) {
                unsigned char const g = pRow[2 * x];
                unsigned char const a = pRow[2 * x + 1];
                unsigned char const c = m_bPremultipliedAlpha ? Unpremultiply(g, a) : g;
                out[4 * x] = c;
                out[4 * x + 1] = c;
                out[4 * x + 2] = c;
                out[4 * x + 3] = a;
            }
            break;
        case eColorSpaceRGBAlpha:
            for (int32_t x = 0; x < nWidth; ++x) {
                unsigned char const* p = pRow + 4 * x;
                unsigned char const a = p[3];
                // 2 - c reverses the colour order, red going to the third byte. Alpha itself is
                // copied unchanged.
                for (int c = 0; c < 3; ++c)
                    out[4 * x + 2 - c] = m_bPremultipliedAlpha ? Unpremultiply(p[c], a) : p[c];
                out[4 * x + 3] = a;
            }
            break;
        case eColorSpaceCMYK:
            // Presets alpha to opaque, as CMYK pages have none.
            std::fill(bgra.begin(), bgra.end(), 255);
            if (!pTransform || !pTransform->TransformColor(pRow, bgra.data(), nWidth)) {
                // Without a transform: the naive complement, so the page is still written.
                for (int32_t x = 0; x < nWidth; ++x) {
                    // Each colour is the complement of its ink, darkened by black: cyan 51 with
                    // black 55 gives red 204 * 200 / 255 = 160.
                    unsigned const k = 255u - pRow[4 * x + 3];
                    for (int c = 0; c < 3; ++c)
                        bgra[4 * x + 2 - c] = static_cast<unsigned char>((255u - pRow[4 * x + c]) * k / 255u);
                    bgra[4 * x + 3] = 255;
                }
            }
            std::memcpy(out.data(), bgra.data(), bgra.size());
            break;
        default:
            break;
        }
        bOk = m_pOutput->WriteAll(out.data(), out.size());
    }
    m_page.clear();
    m_page.shrink_to_fit();
    m_bPage = false;
    return bOk;
}

// Drops the page buffer. Rows passed to OnEncode without a following OnEndPage are discarded here,
// not written.
bool CCodecBMP::OnClose()
{
    m_page.clear();
    m_page.shrink_to_fit();
    m_bPage = false;
    return true;
}

char const* CCodecBMP::OnGetName() const
{
    return m_bFileHeader ? "BMP" : "DIB";
}

CCodec::TStream* CCodecBMP::OnGetCompressedStream()
{
    return nullptr;
}

bool CCodecBMP::OnIsXRay()
{
    return IsGrayLookingXRay();
}

} // namespace PDF
