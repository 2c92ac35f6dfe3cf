// Writing a font: the offset table, the directory sorted by tag and the tables on 4-byte
// boundaries, with their checksums and head's checkSumAdjustment.
#include <rudadu/fontfile/ttf.h>

#include "ttfinternal.h"

#include <duzuru/core/ruvbufferedstream.h>

#include <algorithm>

namespace TTF {

namespace {

// Lays out a font held as a directory of table objects in the TrueType file format and sends it to
// a buffered stream. CTTF::Write first has tables without data encode themselves, then computes
// header, offsets and checksums, and only then writes the directory and the table bytes. Its
// numbers go out big-endian through one small writer, where a failed write sticks in a flag that
// decides the result at the end. The head table is stored twice, with zero for the sums and then
// with the final adjustment.
class CWriter {
public:
    explicit CWriter(RUV::CBufferedOutputStream* p) : m_p(p) {}
    bool IsOk() const noexcept { return m_bOk; }
    void U16(uint16_t n)
    {
        Byte(n >> 8);
        Byte(n);
    }
    void U32(uint32_t n)
    {
        U16(static_cast<uint16_t>(n >> 16));
        U16(static_cast<uint16_t>(n));
    }
    void Bytes(uint8_t const* p, uint32_t n)
    {
        if (n && !m_p->WriteAll(p, n))
            m_bOk = false;
    }
    void Fail() { m_bOk = false; }

private:
    void Byte(int c)
    {
        if (!m_p->WriteChar(c & 0xFF))
            m_bOk = false;
    }

    RUV::CBufferedOutputStream* m_p;
    bool m_bOk = true;
};

} // namespace

bool CTTF::Write(RUV::CBufferedOutputStream* pOutput)
{
    // 1, 2.
    if (!pOutput || !pOutput->IsValid())
        return false;
    m_nVersion = m_nDefaultVersion;
    entrySelector = rangeShift = searchRange = numTables = 0;
    // 3. Tables without data are encoded from their fields.
    uint32_t nTables = 0;
    for (int i = 0; i < m_nEntries; ++i) {
        CDirectoryEntry& e = m_directory[i];
        if (!e.table)
            continue;
        // OnStore may leave the entry without a table, hence the second test before counting:
        // numTables must equal the number of directory records written below.
        if (e.table->m_nLength == 0)
            e.table->OnStore(this);
        if (e.table)
            ++nTables;
    }
    numTables = static_cast<uint16_t>(nTables);
    // 4, 5.
    uint32_t nPower = 0;
    uint32_t nExponent = 0;
    PowerOfTwo(nTables, nPower, nExponent);
    // With 10 tables nPower is 8 and nExponent 3, which gives searchRange 128, entrySelector 3 and
    // rangeShift 160 - 128 = 32.
    searchRange = static_cast<uint16_t>(16 * nPower);
    entrySelector = static_cast<uint16_t>(nExponent);
    rangeShift = static_cast<uint16_t>(16 * nTables - 16 * nPower);
    CWriter out(pOutput);
    out.U32(m_nVersion);
    out.U16(numTables);
    out.U16(searchRange);
    out.U16(entrySelector);
    out.U16(rangeShift);
    // 6.
    m_head.checkSumAdjustment = 0;
    m_head.OnStore(this);
    // 7.
    std::stable_sort(m_directory, m_directory + m_nEntries,
                     [](CDirectoryEntry const& a, CDirectoryEntry const& b) { return a.tag < b.tag; });
    // 8. Offsets, lengths and checksums.
    int64_t const nStart = pOutput->Tell();
    if (nStart < 0)
        return false;
    // The 12 header bytes are already out, so for a stream begun at 0 and 10 tables the data
    // starts at 12 + 160 = 172. The 64-bit position cannot wrap before the limit test below.
    uint64_t nPos = uint64_t(nStart) + 16 * uint64_t(nTables);
    uint32_t nSum = m_nVersion + (uint32_t(numTables) << 16 | searchRange) + (uint32_t(entrySelector) << 16 | rangeShift);
    for (int i = 0; i < m_nEntries; ++i) {
        CDirectoryEntry& e = m_directory[i];
        if (!e.table)
            continue;
        if (nPos > 0xFFFFFFFFu) {
            TTF_ERROR("Font too large to write.");
            return false;
        }
        e.offset = static_cast<uint32_t>(nPos);
        e.length = e.table->m_nLength;
        e.checkSum = CalcTableChecksum(e.table);
        nPos += Round4(e.length);
    }
    // 9, 10. The directory and the font checksum.
    for (int i = 0; i < m_nEntries; ++i) {
        CDirectoryEntry const& e = m_directory[i];
        if (!e.table)
            continue;
        out.U32(e.tag);
        out.U32(e.checkSum);
        out.U32(e.offset);
        out.U32(e.length);
        // The checksum counts twice, once for the table's own bytes and once for the directory
        // field that holds it. The sum wraps modulo 2^32.
        nSum += e.checkSum + e.tag + e.checkSum + e.offset + e.length;
    }
    m_head.checkSumAdjustment = 0xB1B0AFBA - nSum;
    // Must precede the table output. The directory keeps the checksum head had with a zero
    // adjustment.
    m_head.OnStore(this);
    // 11. The tables, padded with the zeros behind their data.
    for (int i = 0; i < m_nEntries; ++i) {
        CDirectoryEntry const& e = m_directory[i];
        if (!e.table || e.length == 0)
            continue;
        if (pOutput->Tell() != int64_t(e.offset) && !pOutput->Seek(e.offset))
            out.Fail();
        out.Bytes(e.table->m_pData, Round4(e.length));
    }
    // 12.
    m_nFileLength = pOutput->Tell();
    if (!pOutput->Flush())
        out.Fail();
    if (!out.IsOk())
        TTF_ERROR("Unable to write the font.");
    return out.IsOk();
}

} // namespace TTF
