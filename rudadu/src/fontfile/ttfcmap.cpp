// The cmap table with its subtables, the loca offsets and the glyf table's decoder and
// encoder of one glyph at a time.
#include <rudadu/fontfile/ttf.h>

#include "ttfinternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace TTF {

// ---------------------------------------------------------------------------------------
// Subtables

CEncodingRecord::~CEncodingRecord()
{
    Clear();
}

// Drops the pointers without freeing them, so it fits where nothing is owned or where ownership
// has just moved, as after the byte copy in DeleteTable. The format and the counts keep their
// values; Lookup tests the pointers for that reason.
void CEncodingRecord::Init() noexcept
{
    glyphs = subHeaderKeys = endCode = startCode = idDelta = idRangeOffset = nullptr;
    subHeaders = nullptr;
    m_pRaw = nullptr;
    m_nRawLength = 0;
}

// Ends in Init, so a second Clear, or the destructor after a Clear, frees null pointers, which
// does nothing.
void CEncodingRecord::Clear() noexcept
{
    std::free(glyphs);
    std::free(subHeaderKeys);
    std::free(endCode);
    std::free(startCode);
    std::free(idDelta);
    std::free(idRangeOffset);
    std::free(subHeaders);
    std::free(m_pRaw);
    Init();
}

// Allocates one element more than asked. LoadSubtable writes its closing segment into that spare
// slot, at index n. Earlier contents are wiped, so the arrays must be filled after this call.
void CEncodingRecord::AllocSegments(int n)
{
    uint64_t const nBytes = 2 * (static_cast<uint64_t>(n > 0 ? n : 0) + 1);
    for (uint16_t** pp : {&endCode, &startCode, &idDelta, &idRangeOffset}) {
        *pp = static_cast<uint16_t*>(Realloc(*pp, nBytes));
        std::memset(*pp, 0, nBytes);
    }
}

// The extra element means that a count of 0 still asks for 2 bytes. Negative counts are treated as
// 0, and the whole array starts out as glyph 0.
void CEncodingRecord::AllocGlyphs(int n)
{
    uint64_t const nBytes = 2 * (static_cast<uint64_t>(n > 0 ? n : 0) + 1);
    glyphs = static_cast<uint16_t*>(Realloc(glyphs, nBytes));
    std::memset(glyphs, 0, nBytes);
}

// Maps a code inside one format 4 segment. The caller picks the segment: nSegment must index the
// arrays and nCode must not lie below its start code, as Lookup ensures before calling.
uint16_t CEncodingRecord::GetGlyph(int nSegment, uint16_t nCode) const
{
    if (!idRangeOffset || !idDelta || !startCode)
        return 0;
    // With no range offset the delta alone gives the glyph, modulo 65536: code 0x41 with delta
    // 0xFFC4 sums to 0x10005 and yields glyph 5.
    if (idRangeOffset[nSegment] == 0)
        return static_cast<uint16_t>(nCode + idDelta[nSegment]);
    // The range offset is a byte distance counted from its own word, and the glyph words start
    // right after the idRangeOffset array. Hence the segment number is added and the segment count
    // taken off. With 3 segments, segment 1, offset 4, start 0x20 and code 0x22 the index is 1 + 2
    // + 2 - 3 = 2.
    int64_t const nIndex = int64_t(nSegment) + idRangeOffset[nSegment] / 2 + int64_t(nCode) - startCode[nSegment] -
                           segCountX2 / 2;
    // A stored glyph of 0 means the code is missing, so it is returned as it is; adding the delta
    // would turn it into some other glyph.
    if (nIndex < 0 || nIndex >= count || !glyphs || glyphs[nIndex] == 0)
        return 0;
    return static_cast<uint16_t>(glyphs[nIndex] + idDelta[nSegment]);
}

// Returns 0 for a code that is not mapped. Formats held as raw bytes are not decoded, so they also
// give 0 for any code.
uint16_t CEncodingRecord::Lookup(uint32_t nCode) const
{
    switch (format) {
    case 0:
        return nCode < 256 && glyphs ? glyphs[nCode] : 0;
    case 2: {
        if (!subHeaderKeys || !subHeaders || nCode > 0xFFFF)
            return 0;
        uint32_t k;
        uint32_t nLow;
        if (nCode < 256) {
            // A byte with a non-zero key is the first half of a two-byte code and has no glyph by
            // itself. Single bytes go through sub-header 0.
            if (subHeaderKeys[nCode] / 8 != 0)
                return 0;
            k = 0;
            nLow = nCode;
        } else {
            // Keys hold eight times the sub-header number, eight being the encoded size of a
            // sub-header: key 16 selects sub-header 2. Number 0 is kept for single bytes, so a
            // two-byte code that leads there is unmapped.
            k = subHeaderKeys[nCode >> 8] / 8u;
            if (k == 0)
                return 0;
            nLow = nCode & 0xFF;
        }
        if (k >= subHeaderCount)
            return 0;
        CSubHeader const& h = subHeaders[k];
        if (nLow < h.firstCode || nLow >= uint32_t(h.firstCode) + h.entryCount)
            return 0;
        // The range offset counts from its own field, at byte 8k + 6 of the sub-header array,
        // while the glyph words start at byte 8 * subHeaderCount. With 2 sub-headers, k = 1 and
        // offset 2 this is (2 + 8 + 6 - 16) / 2 = 0, the first glyph word.
        int64_t const nIndex =
            (int64_t(h.idRangeOffset) + 8 * int64_t(k) + 6 - 8 * int64_t(subHeaderCount)) / 2 + (nLow - h.firstCode);
        if (nIndex < 0 || nIndex >= count || !glyphs || glyphs[nIndex] == 0)
            return 0;
        return static_cast<uint16_t>(glyphs[nIndex] + h.idDelta);
    }
    case 4: {
        if (nCode > 0xFFFF || !endCode)
            return 0;
        // The first segment whose end is not below the code (end codes ascend).
        int nLow = 0;
        // The upper bound is one past the last segment, so ending there means that the code lies
        // above all end codes.
        int nHigh = segCountX2 / 2;
        while (nLow < nHigh) {
            int const nMid = (nLow + nHigh) / 2;
            if (endCode[nMid] < nCode)
                nLow = nMid + 1;
            else
                nHigh = nMid;
        }
        // The search looks at end codes alone, so a code in a gap lands on the segment after it.
        // With segments 0x20-0x7E and 0xA0-0xFF, code 0x90 finds the second one and is turned away
        // by its start code.
        if (nLow == segCountX2 / 2 || startCode[nLow] > nCode)
            return 0;
        return GetGlyph(nLow, static_cast<uint16_t>(nCode));
    }
    case 6:
        return glyphs && nCode >= firstCode && nCode < uint32_t(firstCode) + count ? glyphs[nCode - firstCode] : 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------
// cmap

CCMap::~CCMap()
{
    FreeTables();
}

// The array delete runs the record destructors, which free the subtable buffers. References to
// records are invalid afterwards.
void CCMap::FreeTables() noexcept
{
    delete[] m_pTables;
    m_pTables = nullptr;
    numTables = 0;
}

// Discards the present records before making new ones; nothing is carried over. A count of 0 or
// less leaves a null array.
void CCMap::SetTableCount(int n)
{
    FreeTables();
    if (n > 0)
        m_pTables = new CEncodingRecord[static_cast<size_t>(n)];
    numTables = static_cast<uint16_t>(n > 0 ? n : 0);
}

// Closes the gap by moving the later records down one slot. The array itself is not shrunk, so its
// unused last slot still gets destructed and must own nothing.
void CCMap::DeleteTable(int i)
{
    if (i < 0 || i >= numTables)
        return;
    m_pTables[i].Clear();
    for (int j = i + 1; j < numTables; ++j) {
        // The byte copy moves the buffers' ownership. The target slot was emptied by Clear or by
        // the previous round's Init, so no buffer is lost, and the Init that follows stops the
        // source from freeing the same buffers again.
        std::memcpy(static_cast<void*>(&m_pTables[j - 1]), &m_pTables[j], sizeof(CEncodingRecord));
        m_pTables[j].Init();
    }
    --numTables;
}

namespace {

// Bytes left in the table from the position (0 once a read ran past the end).
int64_t Remaining(CTable const& t)
{
    // Position 0xFFFFFFFF is the mark of a failed read, not a real place, and must not enter the
    // subtraction.
    return t.m_nPosition == 0xFFFFFFFF ? 0 : int64_t(t.m_nLength) - t.m_nPosition;
}

// Decodes the subtable at r.offset, which OnLoad has already checked to lie inside the table. It
// seeks first, so subtables may be loaded in any order and may overlap. An unknown format keeps
// just its number.
void LoadSubtable(CCMap& cmap, CEncodingRecord& r)
{
    cmap.m_nPosition = r.offset;
    r.format = cmap.GetUShort();
    switch (r.format) {
    case 0:
        r.length = cmap.GetUShort();
        r.language = cmap.GetUShort();
        // The glyph bytes are widened to 16 bits so that the formats share one kind of glyph
        // array.
        r.AllocGlyphs(256);
        for (int i = 0; i < 256; ++i)
            r.glyphs[i] = cmap.GetByte();
        r.count = 256;
        break;
    case 2: {
        r.length = cmap.GetUShort();
        r.language = cmap.GetUShort();
        r.subHeaderKeys = static_cast<uint16_t*>(Realloc(nullptr, 512));
        uint16_t nMax = 0;
        for (int i = 0; i < 256; ++i) {
            r.subHeaderKeys[i] = cmap.GetUShort();
            nMax = std::max(nMax, r.subHeaderKeys[i]);
        }
        // The file does not store the number of sub-headers; the largest key reveals it. A largest
        // key of 24 means sub-headers 0 to 3, so 4 of them.
        r.subHeaderCount = static_cast<uint16_t>(1 + nMax / 8);
        r.count = 0;
        // The sub-headers must end before the declared end of the subtable. Otherwise the count
        // becomes 0 and Lookup finds nothing in this record.
        if (int64_t(cmap.m_nPosition) - r.offset + 8 * int64_t(r.subHeaderCount) < r.length) {
            r.subHeaders = static_cast<CSubHeader*>(Realloc(nullptr, sizeof(CSubHeader) * r.subHeaderCount));
            int64_t nGlyphs = 0;
            for (int k = 0; k < r.subHeaderCount; ++k) {
                CSubHeader& h = r.subHeaders[k];
                h.firstCode = cmap.GetUShort();
                h.entryCount = cmap.GetUShort();
                h.idDelta = cmap.GetUShort();
                h.idRangeOffset = cmap.GetUShort();
                // One past the last glyph word that this sub-header reaches, by the same index
                // formula as in Lookup. The largest such value is the array size needed: offset 2
                // in sub-header 1 of 2 with 94 entries needs 94 words.
                int64_t const g = (int64_t(h.idRangeOffset) + 8 * k - 8 * int64_t(r.subHeaderCount) + 6) / 2 + h.entryCount;
                nGlyphs = std::max(nGlyphs, g);
            }
            int64_t const nRoom = (int64_t(r.length) + r.offset - cmap.m_nPosition) / 2;
            // The glyph words are taken whole or not at all. When they do not fit the declared
            // length, count stays 0 and the index test in Lookup fails.
            if (cmap.m_nPosition != 0xFFFFFFFF && nRoom >= nGlyphs && nGlyphs <= 0xFFFF) {
                r.count = static_cast<uint16_t>(nGlyphs);
                r.AllocGlyphs(r.count);
                for (int i = 0; i < r.count; ++i)
                    r.glyphs[i] = cmap.GetUShort();
            }
        } else {
            r.subHeaderCount = 0;
        }
        break;
    }
    case 4: {
        r.length = cmap.GetUShort();
        r.language = cmap.GetUShort();
        r.segCountX2 = cmap.GetUShort();
        r.searchRange = cmap.GetUShort();
        r.entrySelector = cmap.GetUShort();
        r.rangeShift = cmap.GetUShort();
        if (r.segCountX2 < 2) {
            // No segments at all: the integrity check drops such a subtable.
            r.reservedPad = cmap.GetUShort();
            r.segCountX2 = 0;
            // Leaves the arrays allocated but with no segment in use, so later code can test
            // segCountX2 without meeting null arrays.
            r.AllocSegments(0);
            r.count = 0;
            break;
        }
        {
            int nSegments = r.segCountX2 / 2;
            r.AllocSegments(nSegments);
            for (int i = 0; i < nSegments; ++i)
                r.endCode[i] = cmap.GetUShort();
            r.reservedPad = cmap.GetUShort();
            int nRead = 0;
            // Stops at the end of the data and then cuts the segment count to the start codes
            // really read: 4 declared segments with data for 2 start codes leave segCountX2 at 4.
            while (nRead < nSegments && Remaining(cmap) >= 2)
                r.startCode[nRead++] = cmap.GetUShort();
            nSegments = nRead;
            for (int i = 0; i < nSegments; ++i)
                r.idDelta[i] = cmap.GetUShort();
            for (int i = 0; i < nSegments; ++i)
                r.idRangeOffset[i] = cmap.GetUShort();
            r.segCountX2 = static_cast<uint16_t>(2 * nSegments);
        }
        int const nSegments = r.segCountX2 / 2;
        // Makes sure that the list closes with a segment ending at 0xFFFF, as format 4 demands.
        // The added one maps 0xFFFF to (0xFFFF + 1) modulo 65536 = 0, the missing glyph, and uses
        // the spare element from AllocSegments.
        if (nSegments == 0 || r.endCode[nSegments - 1] != 0xFFFF) {
            r.endCode[nSegments] = 0xFFFF;
            r.startCode[nSegments] = 0xFFFF;
            r.idDelta[nSegments] = 1;
            r.idRangeOffset[nSegments] = 0;
            r.segCountX2 = static_cast<uint16_t>(r.segCountX2 + 2);
        }
        // The glyph array has no stored length; it is what remains of the subtable, cut at the end
        // of the table. A failed read or a too short declared length gives 0.
        int64_t const nRoom = std::max<int64_t>(0, std::min(Remaining(cmap), int64_t(r.offset) + r.length - cmap.m_nPosition));
        r.count = static_cast<uint16_t>(std::min<int64_t>(nRoom / 2, 0xFFFF));
        r.AllocGlyphs(r.count);
        for (int i = 0; i < r.count; ++i)
            r.glyphs[i] = cmap.GetUShort();
        break;
    }
    case 6:
        r.length = cmap.GetUShort();
        r.language = cmap.GetUShort();
        r.firstCode = cmap.GetUShort();
        r.count = cmap.GetUShort();
        r.AllocGlyphs(r.count);
        for (int i = 0; i < r.count; ++i)
            r.glyphs[i] = cmap.GetUShort();
        break;
    case 8:
    case 10:
    case 12:
    case 13:
    case 14: {
        // Kept as bytes: the 32-bit length follows the format (and, but for format 14, a
        // reserved word); formats 8 to 13 have a 32-bit language.
        uint32_t nLength;
        uint32_t nHeader;
        if (r.format == 14) {
            nLength = cmap.GetULong();
            nHeader = 10;
        } else {
            cmap.GetUShort();
            nLength = cmap.GetULong();
            // Just the low 16 bits of the language are kept here; the raw bytes below hold the
            // full value, and those are what OnStore writes.
            r.language = static_cast<uint16_t>(cmap.GetULong());
            nHeader = 12;
        }
        // OnLoad has checked that r.offset lies below the table length, so the subtraction cannot
        // wrap. After a failure m_pRaw is not set, and OnStore then leaves the record out.
        if (cmap.m_nPosition == 0xFFFFFFFF || nLength < nHeader || nLength > cmap.m_nLength - r.offset) {
            TTF_ERROR("cmap subtable of format {:d} runs past the table.", r.format);
            break;
        }
        r.m_pRaw = static_cast<uint8_t*>(Realloc(nullptr, nLength));
        // The copy starts at the format word, so header and length field are part of it and can be
        // written back unchanged.
        std::memcpy(r.m_pRaw, cmap.m_pData + r.offset, nLength);
        r.m_nRawLength = nLength;
        break;
    }
    default:
        break;
    }
}

} // namespace

// Reads the whole record list first and the subtables after it, because loading a subtable moves
// the read position. False is returned for an empty table; damaged records lead to fewer records,
// or none, and still to true.
bool CCMap::OnLoad(CTTF*)
{
    FreeTables();
    m_nPosition = 0;
    if (m_nLength == 0)
        return false;
    version = GetUShort();
    uint16_t const n = GetUShort();
    // Records past the data end the reading below: no more slots than the data holds.
    SetTableCount(std::min<int>(n, static_cast<int>((m_nLength - std::min<uint32_t>(m_nLength, 4)) / 8) + 1));
    int nKept = 0;
    for (int i = 0; i < n; ++i) {
        CEncodingRecord& r = m_pTables[nKept];
        uint16_t const nPlatform = GetUShort();
        // Platform numbers other than 0, 1 and 3 become 2, and OnStore writes that 2: a record for
        // platform 5 is stored as platform 2.
        r.platformID = nPlatform == 0 || nPlatform == 1 || nPlatform == 3 ? nPlatform : 2;
        r.encodingID = GetUShort();
        r.offset = GetULong();
        // Having reached the end of the data after a record leaves no room for a subtable, so the
        // whole list is given up.
        if (m_nPosition >= m_nLength) {
            TTF_ERROR("Invalid cmap table, no cmaps.");
            FreeTables();
            return true;
        }
        // The format word must fit behind the offset: in a table of 100 bytes offset 97 passes and
        // 98 does not. The 64-bit sum keeps an offset near 0xFFFFFFFF from wrapping. A rejected
        // record's slot is reused by the next one, since nKept does not advance.
        if (uint64_t(r.offset) + 2 >= m_nLength) {
            TTF_ERROR("Encoding offset points outside of cmap table.");
            continue;
        }
        ++nKept;
    }
    numTables = static_cast<uint16_t>(nKept);
    for (int i = 0; i < nKept; ++i)
        LoadSubtable(*this, m_pTables[i]);
    return true;
}

namespace {

// The encoded size of a subtable; 0 when it cannot be written.
uint64_t SubtableSize(CEncodingRecord const& r)
{
    // These sizes must match byte for byte what OnStore writes, because the offsets are laid out
    // from them before any subtable is written.
    switch (r.format) {
    case 0:
        return 262;
    case 2:
        return 518 + 8 * uint64_t(r.subHeaderCount) + 2 * uint64_t(r.count);
    case 4:
        // Eight header words, counting the pad, and four arrays of one word per segment. The
        // division rounds an odd segCountX2 down, as OnStore does: segCountX2 6 and 10 glyphs give
        // 16 + 24 + 20 = 60.
        return 16 + 4 * uint64_t(r.segCountX2 / 2 * 2) + 2 * uint64_t(r.count);
    case 6:
        return 10 + 2 * uint64_t(r.count);
    default:
        return r.m_pRaw ? r.m_nRawLength : 0;
    }
}

} // namespace

// Works in passes: choose the records that can be written, lay out their offsets, allocate, write
// the record list, then the subtables in the same order. Dropped records stay in memory but are
// missing from the stored table.
bool CCMap::OnStore(CTTF*)
{
    std::vector<int> kept;
    std::vector<uint64_t> sizes;
    for (int i = 0; i < numTables; ++i) {
        CEncodingRecord const& r = m_pTables[i];
        uint64_t const nSize = SubtableSize(r);
        if (nSize == 0) {
            TTF_ERROR("Unable to serialize format {:d} cmap.", r.format);
            continue;
        }
        bool const bDecoded = r.format == 0 || r.format == 2 || r.format == 4 || r.format == 6;
        if (bDecoded && nSize > 0xFFFF) {
            // Its 16-bit length would wrap: a truncated subtable is worse than none.
            TTF_ERROR("Format {:d} cmap of {:d} bytes does not fit its length field.", r.format, nSize);
            continue;
        }
        kept.push_back(i);
        sizes.push_back(nSize);
    }
    // The subtables follow the version, the count and 8 bytes per record, without padding: with 2
    // records the first one starts at byte 20.
    uint64_t nTotal = 4 + 8 * uint64_t(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
        CEncodingRecord& r = m_pTables[kept[k]];
        r.offset = static_cast<uint32_t>(nTotal);
        // For the raw formats this may cut the size to 16 bits, but the value is not written for
        // them; their own 32-bit length is among the copied bytes.
        r.length = static_cast<uint16_t>(sizes[k]);
        nTotal += sizes[k];
    }
    if (nTotal > 0xFFFFFFF0u) {
        TTF_ERROR("cmap table too large.");
        return false;
    }
    Alloc(static_cast<uint32_t>(nTotal));
    m_nPosition = 0;
    PutUShort(version);
    PutUShort(static_cast<uint16_t>(kept.size()));
    for (int i : kept) {
        CEncodingRecord const& r = m_pTables[i];
        PutUShort(r.platformID);
        PutUShort(r.encodingID);
        PutULong(r.offset);
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        CEncodingRecord& r = m_pTables[kept[k]];
        // These bytes already begin with the format and length words, so the common header below
        // must not be written for them.
        if (r.format != 0 && r.format != 2 && r.format != 4 && r.format != 6) {
            std::memcpy(m_pData + m_nPosition, r.m_pRaw, r.m_nRawLength);
            m_nPosition += r.m_nRawLength;
            continue;
        }
        PutUShort(r.format);
        PutUShort(r.length);
        PutUShort(r.language);
        switch (r.format) {
        case 0:
            for (int c = 0; c < 256; ++c) {
                uint16_t const g = r.glyphs ? r.glyphs[c] : 0;
                // Format 0 has one byte per glyph. A larger number is logged and its low byte
                // written: glyph 300 becomes 44.
                if (g > 255)
                    TTF_ERROR("Byte overflow in format 0 cmap (CID {:d}, GID {:d}).", c, g);
                PutByte(static_cast<uint8_t>(g));
            }
            break;
        case 2:
            for (int c = 0; c < 256; ++c)
                PutUShort(r.subHeaderKeys ? r.subHeaderKeys[c] : 0);
            for (int j = 0; j < r.subHeaderCount; ++j) {
                CSubHeader const& h = r.subHeaders[j];
                PutUShort(h.firstCode);
                PutUShort(h.entryCount);
                PutUShort(h.idDelta);
                PutUShort(h.idRangeOffset);
            }
            for (int j = 0; j < r.count; ++j)
                PutUShort(r.glyphs[j]);
            break;
        case 4: {
            int const nSegments = r.segCountX2 / 2;
            uint32_t nPower = 0;
            uint32_t nExponent = 0;
            // The search fields are worked out anew from the segment count, whatever was loaded.
            // For 5 segments the format calls for searchRange 8 and entrySelector 2, which makes
            // rangeShift 10 - 8 = 2.
            PowerOfTwo(static_cast<uint32_t>(nSegments), nPower, nExponent);
            r.segCountX2 = static_cast<uint16_t>(2 * nSegments);
            r.searchRange = static_cast<uint16_t>(2 * nPower);
            r.entrySelector = static_cast<uint16_t>(nExponent);
            r.rangeShift = static_cast<uint16_t>(r.segCountX2 - 2 * nPower);
            PutUShort(r.segCountX2);
            PutUShort(r.searchRange);
            PutUShort(r.entrySelector);
            PutUShort(r.rangeShift);
            for (int j = 0; j < nSegments; ++j)
                PutUShort(r.endCode[j]);
            PutUShort(r.reservedPad);
            for (int j = 0; j < nSegments; ++j)
                PutUShort(r.startCode[j]);
            for (int j = 0; j < nSegments; ++j)
                PutUShort(r.idDelta[j]);
            for (int j = 0; j < nSegments; ++j)
                PutUShort(r.idRangeOffset[j]);
            // The glyph words must come directly behind idRangeOffset, since those offsets reach
            // from their own place into this array.
            for (int j = 0; j < r.count; ++j)
                PutUShort(r.glyphs[j]);
            break;
        }
        case 6:
            PutUShort(r.firstCode);
            PutUShort(r.count);
            for (int j = 0; j < r.count; ++j)
                PutUShort(r.glyphs[j]);
            break;
        default:
            break;
        }
    }
    // Has to come last, as it compares the encoded bytes and needs the offsets assigned above.
    ShareEqualSubtables(kept.data(), static_cast<int>(kept.size()));
    return true;
}

void CCMap::ShareEqualSubtables(int const* kept, int nKept)
{
    // Records whose subtables came out byte for byte equal (a Unicode and a Windows
    // record over the same map, as CJK fonts have) point at one copy.
    size_t const n = static_cast<size_t>(nKept > 0 ? nKept : 0);
    // Holds for each record the first one with the same bytes, or itself. Just originals are
    // compared against, so there are no chains: subtables A, B, A, A give 0, 1, 0, 0.
    std::vector<size_t> same(n);
    bool bAny = false;
    for (size_t k = 0; k < n; ++k) {
        same[k] = k;
        CEncodingRecord const& a = m_pTables[kept[k]];
        uint64_t const nA = SubtableSize(a);
        for (size_t j = 0; j < k && same[k] == k; ++j) {
            CEncodingRecord const& b = m_pTables[kept[j]];
            if (same[j] == j && SubtableSize(b) == nA &&
                std::memcmp(m_pData + a.offset, m_pData + b.offset, size_t(nA)) == 0)
                same[k] = j;
        }
        bAny = bAny || same[k] != k;
    }
    if (!bAny)
        return;
    // The old bytes are set aside because the table is reallocated below. New offsets are
    // collected apart from r.offset, which still tells where a subtable lies in the old copy. Two
    // equal subtables of 100 bytes shrink the table from 220 to 120 bytes, both at offset 20.
    std::vector<uint8_t> old(m_pData, m_pData + m_nLength);
    std::vector<uint32_t> offsets(n);
    uint64_t nTotal = 4 + 8 * uint64_t(n);
    for (size_t k = 0; k < n; ++k) {
        if (same[k] != k) {
            // An original comes before its duplicates, so its new offset is already known here.
            offsets[k] = offsets[same[k]];
            continue;
        }
        offsets[k] = static_cast<uint32_t>(nTotal);
        nTotal += SubtableSize(m_pTables[kept[k]]);
    }
    Alloc(0);
    Alloc(static_cast<uint32_t>(nTotal));
    std::memcpy(m_pData, old.data(), 4 + 8 * n);
    for (size_t k = 0; k < n; ++k) {
        CEncodingRecord& r = m_pTables[kept[k]];
        if (same[k] == k)
            std::memcpy(m_pData + offsets[k], old.data() + r.offset, size_t(SubtableSize(r)));
        r.offset = offsets[k];
        // The record list was copied with its old offsets. Record k starts at 4 + 8k, and its
        // offset follows 4 bytes of platform and encoding; it is patched in place, big-endian.
        uint8_t* q = m_pData + 4 + 8 * k + 4;
        q[0] = uint8_t(r.offset >> 24);
        q[1] = uint8_t(r.offset >> 16);
        q[2] = uint8_t(r.offset >> 8);
        q[3] = uint8_t(r.offset);
    }
    m_nPosition = static_cast<uint32_t>(nTotal);
}

// ---------------------------------------------------------------------------------------
// loca

namespace {

// Reads one offset in either format. Short entries hold half the offset, so 0x0100 means byte 512.
uint32_t LocaEntry(CTable const& loca, bool bLong, uint32_t nGlyph)
{
    uint32_t const nSize = bLong ? 4 : 2;
    if (loca.m_nLength < nSize || !loca.m_pData)
        return 0;
    uint64_t nPos = uint64_t(nGlyph) * nSize;
    // An index past the end is moved to the last whole entry: a short table of 10 bytes has 5
    // entries, and glyph 7 reads the one at byte 8. GetLength then sees two equal offsets and
    // reports 0.
    if (nPos + nSize > loca.m_nLength)
        nPos = (loca.m_nLength / nSize - 1) * uint64_t(nSize);
    return bLong ? BE32(loca.m_pData + nPos) : 2u * BE16(loca.m_pData + nPos);
}

} // namespace

uint32_t CTTF_loca::GetOffset(CTTF* pFont, uint32_t nGlyph) const
{
    // Without a font the entries are read as short ones; PutOffset makes the same choice.
    return LocaEntry(*this, pFont && pFont->m_head.indexToLocFormat == 1, nGlyph);
}

// The length is the distance to the next glyph's offset, so the table needs one entry more than
// there are glyphs, and ascending offsets. Equal neighbours mean an empty glyph.
uint32_t CTTF_loca::GetLength(CTTF* pFont, uint32_t nGlyph) const
{
    return GetOffset(pFont, nGlyph + 1) - GetOffset(pFont, nGlyph);
}

// A short entry stores half the offset in 16 bits, so the offset must be even and at most 131070:
// 1234 is stored as 617.
void CTTF_loca::PutOffset(CTTF* pFont, uint32_t nOffset)
{
    if (pFont && pFont->m_head.indexToLocFormat == 1)
        PutULong(nOffset);
    else
        PutUShort(static_cast<uint16_t>(nOffset / 2));
}

// ---------------------------------------------------------------------------------------
// glyf

CGlyf::~CGlyf()
{
    FreeGlyph();
}

// Frees the decoded glyph but leaves the table's bytes and position alone, so one object can
// decode glyph after glyph.
void CGlyf::FreeGlyph() noexcept
{
    std::free(endPtsOfContours);
    std::free(instructions);
    std::free(flags);
    std::free(x);
    std::free(y);
    std::free(components);
    endPtsOfContours = nullptr;
    instructions = nullptr;
    flags = nullptr;
    x = y = nullptr;
    components = nullptr;
    m_nComponents = 0;
    numberOfContours = 0;
    xMin = yMin = xMax = yMax = 0;
    instructionLength = 0;
}

// The last contour's end point is the highest point number, as OnLoad refuses descending ends:
// ends 3 and 7 make 8 points. Composite and empty glyphs have 0.
int32_t CGlyf::GetPointCount() const noexcept
{
    if (numberOfContours <= 0 || !endPtsOfContours)
        return 0;
    return int32_t(endPtsOfContours[numberOfContours - 1]) + 1;
}

// Takes over the buffers of the other glyph and leaves that one empty; nothing is duplicated. The
// encoded table bytes are not moved.
void CGlyf::Copy(CGlyf& other)
{
    // Without this test the FreeGlyph below would destroy the very outline to be kept.
    if (&other == this)
        return;
    FreeGlyph();
    numberOfContours = other.numberOfContours;
    xMin = other.xMin;
    yMin = other.yMin;
    xMax = other.xMax;
    yMax = other.yMax;
    endPtsOfContours = other.endPtsOfContours;
    instructionLength = other.instructionLength;
    instructions = other.instructions;
    flags = other.flags;
    x = other.x;
    y = other.y;
    components = other.components;
    m_nComponents = other.m_nComponents;
    // The pointers must be cleared before FreeGlyph, which would otherwise free buffers that now
    // belong to this object. The call then resets the counts and the box.
    other.endPtsOfContours = nullptr;
    other.instructions = nullptr;
    other.flags = nullptr;
    other.x = other.y = nullptr;
    other.components = nullptr;
    other.FreeGlyph();
}

// Decodes the glyph at m_nPosition, which the caller sets. A position at or past the end gives an
// empty glyph and true. The glyph's length from loca is not consulted; reads are bounded by the
// whole table.
bool CGlyf::OnLoad(CTTF* pFont)
{
    FreeGlyph();
    uint32_t const nStart = m_nPosition;
    if (nStart >= m_nLength)
        return true;
    if (m_nLength - nStart < 10)
        return false;
    // With no contours GetPointCount returns 0 and OnStore writes nothing, so a half-decoded
    // outline is not used. Its buffers stay until the next FreeGlyph.
    auto const fail = [this] {
        numberOfContours = 0;
        return false;
    };
    numberOfContours = static_cast<int16_t>(GetUShort());
    xMin = static_cast<int16_t>(GetUShort());
    yMin = static_cast<int16_t>(GetUShort());
    xMax = static_cast<int16_t>(GetUShort());
    yMax = static_cast<int16_t>(GetUShort());
    if (pFont && numberOfContours > 0 && numberOfContours > pFont->m_maxp.maxContours) {
        TTF_ERROR("numberOfContours > maxContours.");
        return fail();
    }
    if (numberOfContours == -1) {
        bool bInstructions = false;
        int32_t nCapacity = 0;
        for (;;) {
            if (m_nComponents == nCapacity) {
                nCapacity = nCapacity ? 2 * nCapacity : 4;
                components = static_cast<CComponent*>(Realloc(components, sizeof(CComponent) * uint64_t(nCapacity)));
            }
            CComponent& c = components[m_nComponents++];
            // Starts from the identity matrix and no shift, because the stream leaves out what is
            // not needed. The matrix values have 14 fraction bits, so 0x4000 is 1.0.
            c = CComponent{0, 0, 0x4000, 0, 0, 0x4000, 0, 0};
            c.flags = GetUShort();
            c.glyphIndex = GetUShort();
            bool const bWords = c.flags & 0x0001;
            if (c.flags & 0x0002) {
                if (bWords) {
                    c.dx = static_cast<int16_t>(GetUShort());
                    c.dy = static_cast<int16_t>(GetUShort());
                } else {
                    c.dx = static_cast<int8_t>(GetByte());
                    c.dy = static_cast<int8_t>(GetByte());
                }
            } else if (bWords) {
                // Without flag 0x0002 the arguments are point numbers, not a shift. They are read
                // so that the fields behind them line up, but not kept; dx and dy stay 0.
                GetUShort();
                GetUShort();
            } else {
                GetByte();
                GetByte();
            }
            // At most one form of scaling is read: a single value for both axes, one per axis, or
            // the full matrix. A single 0x2000 sets xx and yy to 0.5.
            if (c.flags & 0x0008) {
                c.xx = c.yy = static_cast<int16_t>(GetUShort());
            } else if (c.flags & 0x0040) {
                c.xx = static_cast<int16_t>(GetUShort());
                c.yy = static_cast<int16_t>(GetUShort());
            } else if (c.flags & 0x0080) {
                c.xx = static_cast<int16_t>(GetUShort());
                c.xy = static_cast<int16_t>(GetUShort());
                c.yx = static_cast<int16_t>(GetUShort());
                c.yy = static_cast<int16_t>(GetUShort());
            }
            bInstructions = bInstructions || (c.flags & 0x0100);
            // A read past the end yields zero flags, which ends the list.
            if (!(c.flags & 0x0020) || m_nPosition == 0xFFFFFFFF)
                break;
        }
        // One block of instructions follows the last component, whichever component carried the
        // flag.
        if (bInstructions) {
            instructionLength = GetUShort();
            if (int64_t(instructionLength) > Remaining(*this)) {
                TTF_INFO("Instruction length exceeds table length.");
                instructionLength = 0;
                return true;
            }
            instructions = static_cast<uint8_t*>(Realloc(nullptr, uint64_t(instructionLength) + 1));
            std::memcpy(instructions, m_pData + m_nPosition, instructionLength);
            m_nPosition += instructionLength;
        }
        return true;
    }
    if (numberOfContours < 0) {
        TTF_ERROR("Invalid numberOfContours.");
        return fail();
    }
    if (numberOfContours == 0)
        return true;
    int const nContours = numberOfContours;
    endPtsOfContours = static_cast<uint16_t*>(Realloc(nullptr, 2 * uint64_t(nContours)));
    for (int i = 0; i < nContours; ++i) {
        endPtsOfContours[i] = GetUShort();
        // The last end point sets the size of the point arrays, so no earlier one may exceed it.
        // Equal ends are accepted.
        if (i > 0 && endPtsOfContours[i] < endPtsOfContours[i - 1]) {
            TTF_ERROR("Invalid end points.");
            return fail();
        }
    }
    int32_t const nPoints = int32_t(endPtsOfContours[nContours - 1]) + 1;
    instructionLength = GetUShort();
    if (int64_t(instructionLength) > Remaining(*this)) {
        TTF_INFO("Instruction length exceeds table length.");
        instructionLength = 0;
    } else if (instructionLength) {
        instructions = static_cast<uint8_t*>(Realloc(nullptr, instructionLength));
        std::memcpy(instructions, m_pData + m_nPosition, instructionLength);
        m_nPosition += instructionLength;
    }
    flags = static_cast<uint8_t*>(Realloc(nullptr, uint64_t(nPoints)));
    x = static_cast<int16_t*>(Realloc(nullptr, 2 * uint64_t(nPoints)));
    y = static_cast<int16_t*>(Realloc(nullptr, 2 * uint64_t(nPoints)));
    for (int32_t i = 0; i < nPoints;) {
        uint8_t const f = GetByte();
        flags[i++] = f;
        if (f & 0x08) {
            uint32_t const nRepeat = GetByte();
            // Tested before the copies are made, as they would otherwise run past the flags array.
            // The count excludes the flag itself: 0x09 followed by 3 fills four entries.
            if (i + int64_t(nRepeat) > nPoints) {
                TTF_ERROR("Invalid repeat count");
                return fail();
            }
            for (uint32_t k = 0; k < nRepeat; ++k)
                flags[i++] = f;
        }
    }
    // Coordinates are stored as differences and summed here. Flag 0x02 means one byte, with 0x10
    // as its plus sign; without 0x02, 0x10 means no change and no bytes. Flag 0x12 and byte 5 add
    // 5, flag 0x02 and byte 5 subtract 5.
    int16_t v = 0;
    for (int32_t i = 0; i < nPoints; ++i) {
        uint8_t const f = flags[i];
        if (f & 0x02) {
            int const d = GetByte();
            v = static_cast<int16_t>((f & 0x10) ? v + d : v - d);
        } else if (!(f & 0x10)) {
            v = static_cast<int16_t>(v + static_cast<int16_t>(GetUShort()));
        }
        x[i] = v;
    }
    v = 0;
    // The y differences start after all the x differences, and follow the same scheme with 0x04
    // and 0x20.
    for (int32_t i = 0; i < nPoints; ++i) {
        uint8_t const f = flags[i];
        if (f & 0x04) {
            int const d = GetByte();
            v = static_cast<int16_t>((f & 0x20) ? v + d : v - d);
        } else if (!(f & 0x20)) {
            v = static_cast<int16_t>(v + static_cast<int16_t>(GetUShort()));
        }
        y[i] = v;
    }
    return true;
}

// Encodes the glyph at m_nPosition and moves the position past it. An empty glyph writes nothing,
// so its start and end offsets are equal.
bool CGlyf::OnStore(CTTF*)
{
    if (numberOfContours == 0 || (numberOfContours < 0 && m_nComponents == 0))
        return true;
    uint32_t const nOldLength = m_nLength;
    uint32_t const nStart = m_nPosition;
    auto const grow = [this](uint64_t nNeed) {
        if (nNeed > m_nLength)
            Alloc(static_cast<uint32_t>(std::min<uint64_t>(nNeed, 0xFFFFFFF0u)));
    };
    if (numberOfContours < 0) {
        // The most that can be needed: 16 bytes per component with a full matrix, and 15 for the
        // 10-byte header, the instruction length and up to 3 bytes of padding.
        grow(uint64_t(nStart) + 16 * uint64_t(m_nComponents) + instructionLength + 15);
        PutUShort(static_cast<uint16_t>(numberOfContours));
        PutUShort(static_cast<uint16_t>(xMin));
        PutUShort(static_cast<uint16_t>(yMin));
        PutUShort(static_cast<uint16_t>(xMax));
        PutUShort(static_cast<uint16_t>(yMax));
        for (int32_t i = 0; i < m_nComponents; ++i) {
            CComponent const& c = components[i];
            bool const bIdentity = c.xx == 0x4000 && c.xy == 0 && c.yx == 0 && c.yy == 0x4000;
            // The flags are rebuilt to match what is written below: word arguments holding a
            // shift, so 0x0003 is set. Of the loaded flags just 0x0600 is kept.
            uint16_t f = static_cast<uint16_t>((c.flags & 0x0600) | 0x0003);
            if (i + 1 < m_nComponents)
                f |= 0x0020;
            else if (instructionLength)
                f |= 0x0100;
            // Any scaling is written as the full matrix: a glyph loaded with the single scale
            // 0x2000 gets the four words 0x2000, 0, 0, 0x2000.
            if (!bIdentity)
                f |= 0x0080;
            PutUShort(f);
            PutUShort(c.glyphIndex);
            PutUShort(static_cast<uint16_t>(c.dx));
            PutUShort(static_cast<uint16_t>(c.dy));
            if (!bIdentity) {
                PutUShort(static_cast<uint16_t>(c.xx));
                PutUShort(static_cast<uint16_t>(c.xy));
                PutUShort(static_cast<uint16_t>(c.yx));
                PutUShort(static_cast<uint16_t>(c.yy));
            }
        }
        if (instructionLength) {
            PutUShort(instructionLength);
            for (uint32_t i = 0; i < instructionLength; ++i)
                PutByte(instructions[i]);
        }
    } else {
        int32_t const nPoints = GetPointCount();
        std::vector<uint8_t> f(static_cast<size_t>(nPoints));
        int16_t nPrevX = 0;
        int16_t nPrevY = 0;
        for (int32_t i = 0; i < nPoints; ++i) {
            // Keeps the on-curve bit and the two top bits. The size, sign and repeat bits depend
            // on the differences and the runs, so they are set afresh.
            uint8_t g = static_cast<uint8_t>(flags[i] & 0xC1);
            int const dx = x[i] - nPrevX;
            int const dy = y[i] - nPrevY;
            if (dx == 0)
                g |= 0x10;
            else if (dx >= -255 && dx <= 255)
                g |= dx > 0 ? 0x12 : 0x02;
            if (dy == 0)
                g |= 0x20;
            else if (dy >= -255 && dy <= 255)
                g |= dy > 0 ? 0x24 : 0x04;
            f[static_cast<size_t>(i)] = g;
            nPrevX = x[i];
            nPrevY = y[i];
        }
        // Room for the worst case of 5 bytes per point, one flag and two words. Repeat counts
        // never add to this, as they replace three or more flags by two bytes.
        grow(uint64_t(nStart) + 10 + 2 * uint64_t(numberOfContours) + 2 + instructionLength + 5 * uint64_t(nPoints) + 3);
        PutUShort(static_cast<uint16_t>(numberOfContours));
        PutUShort(static_cast<uint16_t>(xMin));
        PutUShort(static_cast<uint16_t>(yMin));
        PutUShort(static_cast<uint16_t>(xMax));
        PutUShort(static_cast<uint16_t>(yMax));
        for (int i = 0; i < numberOfContours; ++i)
            PutUShort(endPtsOfContours[i]);
        PutUShort(instructionLength);
        for (uint32_t i = 0; i < instructionLength; ++i)
            PutByte(instructions[i]);
        // Runs of three or more equal flags take a repeat count; one byte counts at most
        // 255 repetitions, so longer runs are split.
        for (int32_t i = 0; i < nPoints;) {
            int32_t n = 1;
            while (i + n < nPoints && n < 256 && f[size_t(i + n)] == f[size_t(i)])
                ++n;
            if (n >= 3) {
                PutByte(static_cast<uint8_t>(f[size_t(i)] | 0x08));
                // The flag already stands for the first point, so 5 equal flags are written as the
                // flag and a 4.
                PutByte(static_cast<uint8_t>(n - 1));
            } else {
                for (int32_t k = 0; k < n; ++k)
                    PutByte(f[size_t(i)]);
            }
            i += n;
        }
        // All x differences go out before the y differences, the order in which OnLoad reads them.
        // The flags computed above decide the sizes, so the bytes agree with the flags already
        // written.
        for (int pass = 0; pass < 2; ++pass) {
            int16_t const* v = pass == 0 ? x : y;
            uint8_t const nShort = pass == 0 ? 0x02 : 0x04;
            uint8_t const nSame = pass == 0 ? 0x10 : 0x20;
            int16_t nPrev = 0;
            for (int32_t i = 0; i < nPoints; ++i) {
                // The difference may exceed 16 bits and is then written modulo 65536. From -30000
                // to 30000 it is 60000, stored as -5536; the loader's sum wraps in the same way
                // and arrives at 30000.
                int const d = v[i] - nPrev;
                uint8_t const g = f[size_t(i)];
                if (g & nShort)
                    PutByte(static_cast<uint8_t>(d < 0 ? -d : d));
                else if (!(g & nSame))
                    PutUShort(static_cast<uint16_t>(d));
                nPrev = v[i];
            }
        }
    }
    // Ends the glyph on a multiple of 4, so the next offset is even, as a short loca entry
    // requires. The 3 spare bytes counted in both calls of grow leave room for it.
    while (m_nPosition % 4 != 0 && m_nPosition < m_nLength)
        PutByte(0);
    // Gives up the unused part of the worst-case size, but does not go below the earlier length,
    // so bytes behind a glyph rewritten in the middle stay part of the table.
    m_nLength = std::max(nOldLength, m_nPosition);
    return true;
}

} // namespace TTF
