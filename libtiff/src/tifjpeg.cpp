/*
 * Converts between JPEG data and its old-style TIFF form, where the tables sit at offsets named by
 * tags and the entropy-coded data lies in strips or a tile. In one direction, the directory's tags
 * and pieces become one JPEG stream: a scan first decides whether an interchange stream or a lone
 * piece is already complete, and otherwise headers, tables and data are written in turn to memory.
 * In the other direction, a JPEG is copied marker by marker to an output while the positions of
 * its tables and data segments are recorded. Both directions rely on marker segments being walked
 * by their lengths, so that table bytes are not mistaken for markers.
 */
#include <libtiff/tifdocument.h>
#include <libtiff/tifjpeg.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcompoundstream.h>

#include <algorithm>
#include <cstring>

namespace TIFF {

using RUV::CBufferedInputStream;
using RUV::CBufferedOutputStream;
using RUV::CObjectPtr;

namespace {

// 0xC4 lies inside the range of frame codes but is the Huffman table marker, hence the gap.
bool IsHuffmanFrame(int m)
{
    return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7);
}

// 0xCC is left out because it defines arithmetic conditioning and starts no frame.
bool IsArithmeticFrame(int m)
{
    return (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

// Big-endian writes through a stream of either byte order.
void Put16(CBufferedOutputStream* pOut, uint32_t v)
{
    // The high byte goes first, so 300 is written as 01 2C. The second call passes the whole value
    // and relies on WriteChar keeping the low eight bits.
    pOut->WriteChar(static_cast<int>(v >> 8));
    pOut->WriteChar(static_cast<int>(v));
}

void PutMarker(CBufferedOutputStream* pOut, int m)
{
    pOut->WriteChar(0xFF);
    pOut->WriteChar(m);
}

// Copies up to nCount bytes at the offset of the input; the bytes copied.
uint64_t CopyRange(CBufferedInputStream* pInput, CBufferedOutputStream* pOut, uint64_t nOffset, uint64_t nCount)
{
    // A failed seek counts as nothing copied. A result below nCount means that the input ended
    // early.
    if (!pInput->Seek(static_cast<int64_t>(nOffset)))
        return 0;
    unsigned char buffer[8192];
    uint64_t nDone = 0;
    while (nDone < nCount) {
        uint64_t const n = pInput->Read(buffer, std::min<uint64_t>(sizeof(buffer), nCount - nDone));
        if (n == 0)
            break;
        pOut->Write(buffer, n);
        nDone += n;
    }
    return nDone;
}

} // namespace

// Walks the markers from nOffset, collecting in nFlags which kinds were met, and returns the
// position where the walk stopped. Zero means that there is no SOI at nOffset or that the
// arguments were refused. After an EOI the result is the position just past it, which Build uses
// to cut the stream.
int64_t CJPEGExtractor::ScanJPEG(CBufferedInputStream* pInput, int64_t nOffset, int64_t nLength, int32_t& nFlags)
{
    nFlags = 0;
    if (!RUV::IsObjectAddress(pInput) || nLength < 2 || nOffset < 0 || !pInput->Seek(nOffset))
        return 0;
    if (pInput->GetByte() != 0xFF || pInput->GetByte() != 0xD8)
        return 0;
    nFlags |= eSOI;
    // The end is clamped, since nOffset + nLength could overflow for a huge declared length.
    int64_t const nEnd = nLength > INT64_MAX - nOffset ? INT64_MAX : nOffset + nLength;
    int64_t const nDataLength = pInput->GetLength();
    int64_t nPos = nOffset + 2;
    while (nPos < nEnd) {
        int c = pInput->GetByte();
        if (c < 0)
            break;
        ++nPos;
        // Entropy-coded data after a scan header has no length, so it is passed byte by byte until
        // the next FF.
        if (c != 0xFF)
            continue;
        int m;
        // A marker may be preceded by any number of FF fill bytes; the first other byte is its
        // code.
        do {
            if (nPos >= nEnd)
                return nPos;
            m = pInput->GetByte();
            if (m < 0)
                return nPos;
            ++nPos;
        } while (m == 0xFF);
        // Stuffed zeros, TEM and the restart markers carry no length field, so the walk goes on
        // right behind them.
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (m == 0xD8) {
            nFlags |= eSOI;
            continue;
        }
        if (m == 0xD9) {
            nFlags |= eEOI;
            return nPos;
        }
        int const hi = pInput->GetByte();
        int const lo = hi < 0 ? -1 : pInput->GetByte();
        // The data ends inside the length field. The kind of marker still decides what is
        // reported, and nPos stays just past the marker code.
        if (lo < 0) {
            if (m == 0xC4 || m == 0xDA || m == 0xDB || m == 0xDD)
                nFlags |= eDamaged;
            if (IsArithmeticFrame(m))
                nFlags |= eArithmeticFrame;
            return nPos;
        }
        int32_t const nSegment = hi << 8 | lo;
        // The length counts its own two bytes, so a value of 2 or less announces a segment without
        // content, which doesn't count as a table, Huffman frame or scan header.
        bool const bLong = nSegment > 2;
        if (IsHuffmanFrame(m) && bLong)
            nFlags |= eHuffmanFrame;
        else if (IsArithmeticFrame(m))
            nFlags |= eArithmeticFrame;
        else if (m == 0xDB)
            nFlags |= bLong ? eDQT : eDamaged;
        else if (m == 0xC4)
            nFlags |= bLong ? eDHT : eDamaged;
        else if (m == 0xDD)
            nFlags |= bLong ? eDRI : eDamaged;
        else if (m == 0xDA)
            nFlags |= bLong ? eSOS : eDamaged;
        // The segment starts at the marker's FF, one byte before its code.
        int64_t const nNext = nPos - 2 + 2 + nSegment;
        // A negative data length means unknown, and then only the seek can stop the walk. With
        // nPos at 4 behind a marker and a length of 67, the next marker is expected at 71.
        if (nDataLength >= 0 && nNext > nDataLength) {
            nFlags |= eDamaged;
            return nDataLength;
        }
        nPos = nNext;
        // The two length bytes were read without advancing nPos, so this seek also brings the
        // input back in step with it.
        if (!pInput->Seek(nPos))
            break;
    }
    return nPos;
}

CJPEGExtractor::CJPEGExtractor(CImage* pImage) : m_pImage(pImage) {}

CJPEGExtractor::~CJPEGExtractor() = default;

TStreamPtr CJPEGExtractor::GetStream()
{
    // The flag is set before building, so a null result is remembered too and a failed build is
    // not tried again.
    if (!m_bBuilt) {
        m_bBuilt = true;
        m_pStream = Build();
    }
    return m_pStream;
}

TStreamPtr CJPEGExtractor::Build()
{
    CImage* pImage = m_pImage.get();
    CBufferedInputStream* pInput = pImage ? pImage->GetInput() : nullptr;
    if (!pInput)
        return nullptr;
    CDictionary const& d = pImage->GetDirectory();
    int64_t const nFileLength = pInput->GetLength();
    auto inFile = [&](uint64_t nOffset, uint64_t nCount) {
        // Comparing the count with what is left after the offset avoids an overflowing sum: in a
        // file of 1000 bytes, 16 bytes at 990 fail because only 10 remain. When the file length is
        // unknown, each range passes.
        return nFileLength < 0 || (nOffset <= static_cast<uint64_t>(nFileLength) &&
                                   nCount <= static_cast<uint64_t>(nFileLength) - nOffset);
    };

    // 1. Tables from an interchange stream.
    bool bHasQ = false, bHasH = false, bHasDRI = false, bHasSOS = false;
    uint32_t nInterchange = 0;
    uint64_t nInterchangeLength = 0;
    CEntry const* pFormat = d.GetEntry(eJPEGInterchangeFormat);
    CEntry const* pFormatLength = d.GetEntry(eJPEGInterchangeFormatLength);
    // A zero offset or length is treated like a missing tag.
    if (pFormat && pFormatLength && pFormat->m_nValue != 0 && pFormatLength->m_nValue != 0) {
        int32_t nFlags = 0;
        int64_t const nEnd = ScanJPEG(pInput, pFormat->m_nValue, pFormatLength->m_nValue, nFlags);
        // An interchange stream holding a whole image is the image.
        if (nEnd != 0 && (nFlags & 0x5F) == 0x5F)
            return TStreamPtr(new RUV::CEmbeddedStream(pInput, pFormat->m_nValue, nEnd - pFormat->m_nValue));
        // An incomplete interchange stream is still useful if it brings at least one kind of
        // table; what it lacks comes from the tags.
        if (nEnd != 0 && (nFlags & (eDQT | eDHT | eDRI)) != 0) {
            bHasSOS = (nFlags & eSOS) != 0;
            // The quantization tables count as present only together with a frame header, because
            // the assembly below writes both or neither.
            bHasQ = (nFlags & eDQT) && (nFlags & eHuffmanFrame);
            bHasH = (nFlags & eDHT) != 0;
            bHasDRI = (nFlags & eDRI) != 0;
            nInterchange = pFormat->m_nValue;
            nInterchangeLength = pFormatLength->m_nValue;
            // An interchange stream ending in EOI gives everything before it.
            if ((nFlags & eEOI) && nEnd - 2 > static_cast<int64_t>(nInterchange))
                nInterchangeLength = std::min<uint64_t>(nInterchangeLength, static_cast<uint64_t>(nEnd - 2 - nInterchange));
        }
    }
    // Zero offsets were refused above, so a nonzero offset can serve as the flag that the
    // interchange bytes, beginning with their own SOI, open the result.
    bool const bInterchange = nInterchange != 0;

    // 2. A single complete piece passes as it is.
    int32_t const nStrips = pImage->GetStripCount();
    int32_t const nTiles = pImage->GetTileCount();
    // The assembly joins strips with restart markers; for tiles it handles just a single one.
    if (nStrips == 0 && nTiles > 1)
        return nullptr;
    if (nStrips == 1 || (nStrips == 0 && nTiles == 1)) {
        int32_t const nOffset = nStrips == 1 ? pImage->GetStripOffsets()[0] : pImage->GetTileOffsets()[0];
        int32_t const nCount = nStrips == 1 ? pImage->GetStripByteCounts()[0] : pImage->GetTileByteCounts()[0];
        int32_t nFlags = 0;
        // Offsets are held as signed 32-bit values; the cast keeps those of 2 GiB and above
        // positive. The mask asks for one bit less than the interchange test, 0x02.
        if (nCount > 0 && ScanJPEG(pInput, static_cast<uint32_t>(nOffset), nCount, nFlags) != 0 &&
            (nFlags & 0x5D) == 0x5D)
            return pImage->GetPieceStream(nOffset, nCount);
    }
    if (nStrips == 0 && nTiles == 0)
        return nullptr;

    // 3. The stream is assembled.
    int32_t const nWidth = pImage->GetWidth();
    int32_t const nHeight = pImage->GetHeight();
    int32_t nSamples = pImage->GetSamplesPerPixel();
    int32_t const nBits = pImage->GetBitsPerSample();
    bool const bYCbCr = pImage->GetPhotometric() == eYCbCr;
    int32_t const nRowsPerStrip = pImage->GetRowsPerStrip();
    int32_t h = 1, v = 1;
    if (bYCbCr) {
        // YCbCr data without a readable subsampling tag is taken as 2 by 2.
        h = v = 2;
        if (CEntry const* p = d.GetEntry(eYCbCrSubSampling); p && p->m_nCount == 2) {
            int32_t s[2] = {0, 0};
            if (p->GetIntArray(pInput, 2, s)) {
                h = s[0];
                v = s[1];
            }
        }
        // Each factor goes into four bits of the frame header, and JPEG allows 1 to 4.
        if (h < 1 || h > 4 || v < 1 || v > 4)
            return nullptr;
    }
    // The frame header stores width and height in 16 bits each.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 65535 || nHeight > 65535 || nBits <= 0 || nBits > 16)
        return nullptr;

    // 4. Tables from tags.
    uint32_t q[4] = {0}, dc[4] = {0}, ac[4] = {0};
    int32_t nQ = 0, nDC = 0, nAC = 0;
    auto readTables = [&](uint16_t nTag, uint32_t* pOffsets, int32_t& n) {
        CEntry const* p = d.GetEntry(nTag);
        if (!p || p->m_nCount <= 0)
            return false;
        // The later arrays hold four entries, so further offsets in the tag are ignored.
        n = std::min(p->m_nCount, 4);
        int32_t values[4] = {0};
        if (!p->GetIntArray(pInput, n, values))
            return false;
        for (int32_t i = 0; i < n; ++i)
            pOffsets[i] = static_cast<uint32_t>(values[i]);
        return true;
    };
    if (!bHasQ && !readTables(eJPEGQTables, q, nQ))
        return nullptr;
    if (!bHasH && (!readTables(eJPEGDCTables, dc, nDC) || !readTables(eJPEGACTables, ac, nAC)))
        return nullptr;
    // With no sample count, the longest table list stands in for it: 3 quantization, 2 DC and 2 AC
    // tables give 3 components. If the interchange stream supplied all tables, the lists are empty
    // and the check below ends the build.
    if (nSamples == 0)
        nSamples = std::max({nQ, nDC, nAC});
    // The tables serve four components at most.
    if (nSamples <= 0 || nSamples > 4)
        return nullptr;

    // 5. Numbering: a table at an offset met before takes that table's number.
    auto number = [](uint32_t const* pOffsets, int32_t n, int32_t* pNumbers) {
        // A number is the index of the first equal offset and is not compacted, so table i can be
        // read from pOffsets[i] when written. Offsets 500, 700, 700 give numbers 0, 1, 1 and two
        // tables to write; 500, 500, 700 give 0, 0, 2 and three.
        int32_t nLargest = 0;
        for (int32_t k = 0; k < n; ++k) {
            pNumbers[k] = k;
            for (int32_t j = 0; j < k; ++j)
                if (pOffsets[j] == pOffsets[k]) {
                    pNumbers[k] = pNumbers[j];
                    break;
                }
            nLargest = std::max(nLargest, pNumbers[k]);
        }
        return n > 0 ? nLargest + 1 : 0;
    };
    int32_t qNum[4] = {0}, dcNum[4] = {0}, acNum[4] = {0};
    int32_t const nQWritten = number(q, nQ, qNum);
    int32_t const nDCWritten = number(dc, nDC, dcNum);
    int32_t const nACWritten = number(ac, nAC, acNum);
    // Components past the end of the list share its last table: with two tables, components 1 and
    // 2 both use the second. An empty list refers to table 0.
    auto refer = [](int32_t const* pNumbers, int32_t n, int32_t c) { return n > 0 ? pNumbers[std::min(c, n - 1)] : 0; };

    // 6. Restart interval.
    int32_t nInterval = 0;
    if (!bHasDRI) {
        if (CEntry const* p = d.GetEntry(eJPEGRestartInterval))
            nInterval = static_cast<int32_t>(p->m_nValue & 0xFFFF);
        // An explicit nonzero interval from the tag wins; one is derived only when several strips
        // have to be joined.
        if (nInterval == 0 && nStrips > 1) {
            // One restart marker follows each strip: the interval is the MCU count of
            // one strip.
            int32_t const nMCUWidth = nSamples == 1 ? 8 : 8 * h;
            int32_t const nMCUHeight = nSamples == 1 ? 8 : 8 * v;
            // Partial MCUs count as whole ones. A width of 100 with 2 by 2 subsampling and 32 rows
            // per strip gives 7 across and 2 down, an interval of 14. The result is capped because
            // DRI stores 16 bits.
            int64_t const nMCUs = (static_cast<int64_t>(nWidth) + nMCUWidth - 1) / nMCUWidth *
                                  ((static_cast<int64_t>(std::max(nRowsPerStrip, 1)) + nMCUHeight - 1) / nMCUHeight);
            nInterval = static_cast<int32_t>(std::min<int64_t>(nMCUs, 65535));
        }
    }

    // Huffman tables: their counts decide the segment length.
    struct SHuffman {
        unsigned char counts[16];
        int32_t nValues;
    };
    SHuffman dcTables[4], acTables[4];
    // Starts at 2 for the length field itself; each table adds its class byte, 16 counts and its
    // values. A DC table of 12 values and an AC table of 162 give 2 + 29 + 179 = 210.
    int64_t nDHTLength = 2;
    if (!bHasH) {
        auto load = [&](uint32_t const* pOffsets, int32_t nWritten, SHuffman* pTables) {
            for (int32_t i = 0; i < nWritten; ++i) {
                if (!inFile(pOffsets[i], 16) || !pInput->Seek(pOffsets[i]) || pInput->Read(pTables[i].counts, 16) != 16)
                    return false;
                pTables[i].nValues = 0;
                for (unsigned char c : pTables[i].counts)
                    pTables[i].nValues += c;
                // The values are byte symbols, so a table has 256 at most. The check runs before a
                // single byte of output is written.
                if (pTables[i].nValues > 256 || !inFile(pOffsets[i] + 16ull, static_cast<uint64_t>(pTables[i].nValues)))
                    return false;
                nDHTLength += 17 + pTables[i].nValues;
            }
            return true;
        };
        if (!load(dc, nDCWritten, dcTables) || !load(ac, nACWritten, acTables) || nDHTLength > 65535)
            return nullptr;
    }
    if (!bHasQ) {
        for (int32_t i = 0; i < nQWritten; ++i)
            if (!inFile(q[i], 64))
                return nullptr;
    }

    // The presize is bounded by the file, whatever the byte counts claim.
    uint64_t nTotal = 0;
    int32_t const* pOffsets = nStrips > 0 ? pImage->GetStripOffsets() : pImage->GetTileOffsets();
    int32_t const* pCounts = nStrips > 0 ? pImage->GetStripByteCounts() : pImage->GetTileByteCounts();
    int32_t const nPieces = nStrips > 0 ? nStrips : 1;
    // Each piece is given two extra bytes for the marker behind it, and a negative count adds
    // nothing else.
    for (int32_t i = 0; i < nPieces; ++i)
        nTotal += static_cast<uint64_t>(std::max(pCounts[i], 0)) + 2;
    if (nFileLength >= 0)
        nTotal = std::min<uint64_t>(nTotal, static_cast<uint64_t>(nFileLength));
    // The 1024 bytes leave room for headers and tables, and the cap is 64 MiB.
    nTotal = std::min<uint64_t>(nTotal + 1024, uint64_t{1} << 26);

    CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(nTotal + 2, 8192));
    {
        // The writer lives only in this block and is released before the memory stream is rewound,
        // so its bytes have to be in pMemory by then.
        CObjectPtr<CBufferedOutputStream> pOut(new CBufferedOutputStream(pMemory.get(), true));
        if (bInterchange)
            CopyRange(pInput, pOut.get(), nInterchange, nInterchangeLength);
        else
            PutMarker(pOut.get(), 0xD8);
        if (!bHasQ) {
            PutMarker(pOut.get(), 0xC0);
            // The length is 17 for three components: 8 fixed bytes and 3 for each component.
            Put16(pOut.get(), 8 + 3 * static_cast<uint32_t>(nSamples));
            pOut->WriteChar(nBits);
            Put16(pOut.get(), static_cast<uint32_t>(nHeight));
            Put16(pOut.get(), static_cast<uint32_t>(nWidth));
            pOut->WriteChar(nSamples);
            for (int32_t c = 0; c < nSamples; ++c) {
                pOut->WriteChar(c);
                // Only the luma component carries the subsampling, as 0x22 for 2 by 2; the others
                // have one block per MCU.
                pOut->WriteChar(c == 0 && bYCbCr ? (h << 4 | v) : 0x11);
                pOut->WriteChar(refer(qNum, nQ, c));
            }
            PutMarker(pOut.get(), 0xDB);
            Put16(pOut.get(), 2 + 65 * static_cast<uint32_t>(nQWritten));
            for (int32_t i = 0; i < nQWritten; ++i) {
                // The high four bits stay zero, which declares 8-bit values and matches the 64
                // bytes copied.
                pOut->WriteChar(i);
                CopyRange(pInput, pOut.get(), q[i], 64);
            }
        }
        if (!bHasH) {
            PutMarker(pOut.get(), 0xC4);
            Put16(pOut.get(), static_cast<uint32_t>(nDHTLength));
            auto put = [&](uint32_t const* pTableOffsets, int32_t nWritten, SHuffman const* pTables, int nClass) {
                for (int32_t i = 0; i < nWritten; ++i) {
                    // Class and number share one byte, so the second AC table is 0x11. The counts
                    // come from memory, as loaded for the length, and the values follow them in
                    // the file.
                    pOut->WriteChar(nClass | i);
                    pOut->Write(pTables[i].counts, 16);
                    CopyRange(pInput, pOut.get(), pTableOffsets[i] + 16ull, static_cast<uint64_t>(pTables[i].nValues));
                }
            };
            put(dc, nDCWritten, dcTables, 0x00);
            put(ac, nACWritten, acTables, 0x10);
        }
        // The scan header comes from the tags unless the interchange stream ends with one.
        auto putSOS = [&]() {
            if (bHasSOS)
                return;
            PutMarker(pOut.get(), 0xDA);
            Put16(pOut.get(), 6 + 2 * static_cast<uint32_t>(nSamples));
            pOut->WriteChar(nSamples);
            for (int32_t c = 0; c < nSamples; ++c) {
                // The identifiers are the zero-based ones of the frame header written above; a
                // decoder matches components by them.
                pOut->WriteChar(c);
                pOut->WriteChar(refer(dcNum, nDC, c) << 4 | refer(acNum, nAC, c));
            }
            // Coefficients 0 to 63 without successive approximation, as a sequential scan
            // requires.
            pOut->WriteChar(0x00);
            pOut->WriteChar(0x3F);
            pOut->WriteChar(0x00);
        };
        if (nStrips > 0) {
            if (nInterval != 0) {
                PutMarker(pOut.get(), 0xDD);
                Put16(pOut.get(), 4);
                Put16(pOut.get(), static_cast<uint32_t>(nInterval));
            }
            putSOS();
            for (int32_t i = 0; i < nStrips; ++i) {
                if (pCounts[i] > 0)
                    CopyRange(pInput, pOut.get(), static_cast<uint32_t>(pOffsets[i]), static_cast<uint32_t>(pCounts[i]));
                // The marker is written even behind an empty strip, so that the cycle of eight
                // stays in step with the strip index: strip 8 is followed by 0xD0 again. The last
                // strip gets none, as EOI follows.
                if (i + 1 < nStrips)
                    PutMarker(pOut.get(), 0xD0 + i % 8);
            }
        } else {
            putSOS();
            if (pCounts[0] > 0)
                CopyRange(pInput, pOut.get(), static_cast<uint32_t>(pOffsets[0]), static_cast<uint32_t>(pCounts[0]));
        }
        PutMarker(pOut.get(), 0xD9);
    }
    pMemory->Reset();
    return TStreamPtr(pMemory.get());
}

// ---------------------------------------------------------------------------

CJPEGCopier::CJPEGCopier(CImage* pImage) : m_pImage(pImage) {}

CJPEGCopier::~CJPEGCopier() = default;

// Spreads the height, rounded up to whole MCU rows, evenly over the recorded segments. Height 100
// with a vertical factor of 2 rounds to 112, and 7 segments give 16 rows each. Returns 0 before a
// copy has found segments and a height.
int32_t CJPEGCopier::GetRowsPerSegment() const
{
    int32_t const nSegments = static_cast<int32_t>(m_segmentOffsets.size());
    if (nSegments == 0 || m_nHeight <= 0)
        return 0;
    // Subsampled data has MCU rows of 8 × the largest vertical factor; a strip that is
    // no whole number of them cannot be read back.
    int32_t nFactor = 1;
    // The component count comes from the frame header and may exceed the eight entries stored.
    for (int32_t c = 0; c < std::min(m_nComponents, 8); ++c)
        nFactor = std::max(nFactor, std::clamp(m_aComponents[c].m_nVertical, 1, 4));
    int32_t const nMCU = 8 * (m_nComponents > 1 ? nFactor : 1);
    int64_t const nRounded = (static_cast<int64_t>(m_nHeight) + nMCU - 1) / nMCU * nMCU;
    return static_cast<int32_t>(nRounded / nSegments);
}

// Starts from a fresh state that keeps just the image, then parses and copies in one pass. Without
// an output the same pass only gathers the positions, counted from 0. A missing or unresettable
// source also returns true and leaves the fields at their initial state.
bool CJPEGCopier::Copy(CBufferedOutputStream* pOutput, RUV::IBasicStream<unsigned char>* pJPEG)
{
    *this = CJPEGCopier(m_pImage.get());
    if (!RUV::IsObjectAddress(pJPEG) || !pJPEG->Reset())
        return true;
    CObjectPtr<CBufferedInputStream> pInput(new CBufferedInputStream(pJPEG, true, 8192));
    CBufferedInputStream* in = pInput.get();
    CBufferedOutputStream* out = RUV::IsObjectAddress(pOutput) ? pOutput : nullptr;
    int64_t nPos = out ? out->Tell() : 0;
    // Output has to go through put and putBytes, since the recorded offsets depend on nPos
    // advancing with each byte, even when nothing is written.
    auto put = [&](int c) {
        if (out)
            out->WriteChar(c);
        ++nPos;
    };
    auto putBytes = [&](unsigned char const* p, size_t n) {
        if (out)
            out->Write(p, n);
        nPos += static_cast<int64_t>(n);
    };
    bool bOpen = false;
    int64_t nSegmentStart = 0;
    // A segment is a run of data between two markers, so each restart interval becomes one. Data
    // from 600 up to a restart marker at 900 is recorded as offset 600 and count 300; the next
    // begins at 902, behind the marker.
    auto closeSegment = [&]() {
        if (bOpen) {
            m_segmentOffsets.push_back(static_cast<int32_t>(nSegmentStart));
            m_segmentByteCounts.push_back(static_cast<int32_t>(nPos - nSegmentStart));
            bOpen = false;
        }
    };
    auto openSegment = [&]() {
        if (!bOpen) {
            bOpen = true;
            nSegmentStart = nPos;
        }
    };
    std::vector<unsigned char> payload;
    for (;;) {
        // Entropy-coded bytes in runs straight from the input window.
        unsigned char const* p = in->GetReadPointer();
        unsigned char const* pEnd = in->GetWindowEnd();
        if (p == pEnd) {
            if (!in->Fill())
                break;
            continue;
        }
        if (*p != 0xFF) {
            // The search ends at the window's edge. A longer run goes on after the refill in the
            // same segment, because openSegment does nothing while one is open.
            unsigned char const* q = static_cast<unsigned char const*>(std::memchr(p, 0xFF, static_cast<size_t>(pEnd - p)));
            if (!q)
                q = pEnd;
            openSegment();
            putBytes(p, static_cast<size_t>(q - p));
            in->SetReadPointer(q);
            continue;
        }
        in->GetByte();
        int m;
        // Fill bytes are dropped here: the marker is written with a single FF.
        do
            m = in->GetByte();
        while (m == 0xFF);
        if (m < 0)
            break;
        // A stuffed zero means that the FF is data, so both bytes stay within the segment.
        if (m == 0x00) {
            openSegment();
            put(0xFF);
            put(0x00);
            continue;
        }
        closeSegment();
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            put(0xFF);
            put(m);
            continue;
        }
        if (m == 0xD8) {
            m_nJPEGStart = static_cast<int32_t>(nPos);
            put(0xFF);
            put(m);
            continue;
        }
        // Copying ends at the first EOI; bytes behind it are ignored. The recorded length includes
        // both SOI and EOI.
        if (m == 0xD9) {
            put(0xFF);
            put(m);
            m_nJPEGLength = static_cast<int32_t>(nPos - m_nJPEGStart);
            return true;
        }
        int const hi = in->GetByte();
        int const lo = hi < 0 ? -1 : in->GetByte();
        if (lo < 0)
            break;
        int32_t const nLength = hi << 8 | lo;
        size_t const nPayload = nLength >= 2 ? static_cast<size_t>(nLength - 2) : 0;
        payload.resize(nPayload);
        // The payload shrinks to what was really read, so the parsers below check against n and
        // not against the declared length.
        payload.resize(static_cast<size_t>(in->Read(payload.data(), nPayload)));
        size_t const n = payload.size();
        unsigned char const* d = payload.data();
        bool bCopy = true;
        // Marker and length field take four bytes, so this is where d[0] will land in the output.
        // It has to be taken before the segment is written.
        int64_t const nPayloadPos = nPos + 4;
        if (IsHuffmanFrame(m)) {
            if (n >= 6) {
                m_nPrecision = d[0];
                m_nHeight = d[1] << 8 | d[2];
                m_nWidth = d[3] << 8 | d[4];
                m_nComponents = d[5];
                for (int32_t c = 0; c < m_nComponents && c < 8 && 6 + 3 * static_cast<size_t>(c) + 2 < n; ++c) {
                    unsigned char const* pc = d + 6 + 3 * c;
                    m_aComponents[c].m_nId = pc[0];
                    m_aComponents[c].m_nHorizontal = pc[1] >> 4;
                    m_aComponents[c].m_nVertical = pc[1] & 15;
                    m_aComponents[c].m_nQuantTable = pc[2];
                }
            }
        } else if (m == 0xC4) {
            size_t i = 0;
            while (i + 17 <= n) {
                int const nClass = d[i] >> 4;
                int const nId = d[i] & 15;
                // The recorded position skips the class byte and points to the 16 counts, the
                // layout Build reads through the table tags.
                if (nId <= 3 && nClass <= 1)
                    (nClass == 0 ? m_anDCTables : m_anACTables)[nId] = static_cast<int32_t>(nPayloadPos + i + 1);
                size_t nValues = 0;
                for (size_t k = 1; k <= 16; ++k)
                    nValues += d[i + k];
                i += 17 + nValues;
            }
        } else if (m == 0xDB) {
            size_t i = 0;
            while (i + 1 <= n) {
                int const nPrecision = d[i] >> 4;
                int const nId = d[i] & 15;
                if (nId <= 3)
                    m_anQuantTables[nId] = static_cast<int32_t>(nPayloadPos + i + 1);
                // Entries take two bytes each when the precision is nonzero. With the payload at
                // 24, the first table is recorded at 25 and, after 8-bit values, the second at 90.
                i += 1 + (nPrecision ? 128 : 64);
            }
        } else if (m == 0xDD) {
            // A restart segment of the wrong size is recorded as -1, which keeps it apart from a
            // valid interval of 0.
            m_nRestartInterval = nLength == 4 && n >= 2 ? (d[0] << 8 | d[1]) : -1;
        } else if (m == 0xDA) {
            if (n >= 1) {
                int const nCount = d[0];
                for (int k = 0; k < nCount && 1 + 2 * static_cast<size_t>(k) + 1 < n; ++k) {
                    int const nId = d[1 + 2 * k];
                    int const nTables = d[2 + 2 * k];
                    // The scan header names components by identifier and not by index, so the
                    // frame header has to come first for the table numbers to be stored.
                    for (SComponent& comp : m_aComponents)
                        if (comp.m_nId == nId) {
                            comp.m_nDCTable = nTables >> 4;
                            comp.m_nACTable = nTables & 15;
                            break;
                        }
                }
            }
        } else if (m == 0xE0) {
            // The APP0 segment is left out of the output, but its density and its implied YCbCr
            // transform are kept in fields.
            bCopy = false;
            if (n >= 12 && std::memcmp(d, "JFIF\0", 5) == 0) {
                m_nColorTransform = 1;
                int const nUnits = d[7];
                double const dx = d[8] << 8 | d[9];
                double const dy = d[10] << 8 | d[11];
                // Densities are stored per inch: 100 dots per centimetre become 254. Other units
                // give only an aspect ratio and leave the density unset.
                if (nUnits == 1) {
                    m_dXResolution = dx;
                    m_dYResolution = dy;
                    m_bHasDensity = true;
                } else if (nUnits == 2) {
                    m_dXResolution = dx * 2.54;
                    m_dYResolution = dy * 2.54;
                    m_bHasDensity = true;
                }
            }
        } else if (m == 0xEE) {
            bCopy = false;
            // The transform code is the twelfth byte, hence the minimum size. It replaces the
            // value set by an earlier JFIF segment.
            if (n >= 12 && std::memcmp(d, "Adobe", 5) == 0)
                m_nColorTransform = d[11];
        } else if ((m >= 0xE1 && m <= 0xEF) || m == 0xFE) {
            bCopy = false;
        }
        if (bCopy) {
            put(0xFF);
            put(m);
            put(nLength >> 8);
            put(nLength & 0xFF);
            putBytes(d, n);
        }
        // A short payload means that the input has ended. The bytes there are have been copied,
        // and the EOI is added below.
        if (n < nPayload)
            break;
    }
    // Data that ends without EOI is completed.
    closeSegment();
    put(0xFF);
    put(0xD9);
    m_nJPEGLength = static_cast<int32_t>(nPos - m_nJPEGStart);
    return true;
}

} // namespace TIFF
