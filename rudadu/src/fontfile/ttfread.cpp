// Reading a font file: one sfnt font or a member of a collection chosen by name, its
// tables kept as raw data when their tags are known, the typed tables decoded and the
// font checked.
#include <rudadu/fontfile/ttf.h>

#include "ttfinternal.h"

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstring>
#include <string>
#include <vector>

namespace TTF {

namespace {

// Reads one font from a stream into the font object, which is filled again from scratch on each
// call. The version word comes first; for a collection it leads to a member's offset, tried by
// comparing names, and reading goes on there. The directory is built next, then each entry's bytes
// are fetched, and only then are the typed tables decoded, since decoding works on those bytes.
// Damage to single tables is recorded in flags and reading continues, while a broken directory
// ends it with false.
constexpr uint32_t kTTCF = 0x74746366;
constexpr uint32_t kOTTO = 0x4F54544F;
constexpr uint32_t kTrue = 0x74727565;

// Big-endian values from the stream; every byte the data lacks reads as 0xFF.
uint32_t ReadU32(RUV::CBufferedInputStream* p)
{
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n = n << 8 | static_cast<uint8_t>(p->GetByte());
    return n;
}

uint16_t ReadU16(RUV::CBufferedInputStream* p)
{
    // The first byte is fetched in a statement of its own, because the operands of | have no fixed
    // order of evaluation and two calls in one expression could swap the bytes.
    uint16_t const a = static_cast<uint8_t>(p->GetByte());
    return static_cast<uint16_t>(a << 8 | static_cast<uint8_t>(p->GetByte()));
}

std::string Utf8(uint16_t const* p)
{
    std::string s;
    for (; p && *p; ++p) {
        uint32_t c = *p;
        // Looking at p[1] is within the text: *p is not zero here, so p[1] is at worst the closing
        // zero. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0
        // 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | c >> 12);
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | c >> 18);
            s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

bool KnownTag(uint32_t nTag)
{
    for (uint32_t t : g_tag)
        if (t == nTag)
            return true;
    return false;
}

// Whether the collection member at that offset carries the name.
bool MemberMatches(RUV::CBufferedInputStream* pInput, uint32_t nOffset, uint16_t const* szFontName, uint32_t nStream)
{
    // Moves the stream and leaves it wherever the last read ended, so the caller has to seek
    // before it reads on.
    if (!pInput->Seek(nOffset))
        return false;
    ReadU32(pInput);
    uint16_t const nTables = ReadU16(pInput);
    ReadU16(pInput);
    ReadU16(pInput);
    ReadU16(pInput);
    // A record takes 16 bytes, so this bounds the count by the stream's size before memory is
    // taken for it.
    if (uint64_t(nTables) * 16 > nStream)
        return false;
    // All records are read before any name table is visited, since seeking to a table loses the
    // place in the directory. Each has four words: tag, checksum, offset and length.
    std::vector<uint32_t> records(4 * size_t(nTables));
    for (auto& v : records)
        v = ReadU32(pInput);
    for (uint32_t i = 0; i < nTables; ++i) {
        if (records[4 * i] != MakeTag('n', 'a', 'm', 'e'))
            continue;
        uint32_t const nTableOffset = records[4 * i + 2];
        uint32_t const nLength = records[4 * i + 3];
        if (nLength == 0 || nLength >= nStream)
            continue;
        CName name;
        name.Alloc(nLength);
        if (!pInput->Seek(nTableOffset) || pInput->ReadAll(name.m_pData, nLength) != nLength)
            continue;
        // The table is decoded on its own, without a font, because no member has been chosen yet.
        name.OnLoad(nullptr);
        RUV::CBasicString<unsigned short> family, subfamily, fontName;
        RUV::CStringArray<unsigned short*> names;
        name.GetFontNames(family, subfamily, fontName, names);
        // The full font name is tried first, then each of the other names collected from the
        // table. One match is enough.
        if (!fontName.empty() && RUV::CStringTraits<unsigned short>::CompareIgnoringSpaces(fontName.data(), szFontName) == 0)
            return true;
        for (int k = 0; k < names.size(); ++k)
            if (names[k] && RUV::CStringTraits<unsigned short>::CompareIgnoringSpaces(names[k], szFontName) == 0)
                return true;
    }
    return false;
}

} // namespace

bool CTTF::Read(RUV::CBufferedInputStream* pInput, unsigned short const* szFontName, bool bRepair)
{
    // 1. Forget the previous font.
    ClearDirectory();
    m_bDamaged = false;
    // The registered tables belong to the font object and outlive a read, so they are emptied
    // rather than deleted.
    for (int i = 0; i < m_nRegistered; ++i)
        m_registry[i].table->Alloc(0);
    // 2.
    if (!pInput || !pInput->IsValid() || !pInput->Reset())
        return false;
    int64_t const nStreamLength = pInput->GetLength();
    // A negative stream length becomes a very large unsigned value here, so the comparisons with
    // nStream then hardly limit anything. The font count below therefore has a fixed upper bound
    // too.
    uint32_t const nStream = static_cast<uint32_t>(nStreamLength);
    // 3, 4. A collection: the member of that name, else the first.
    m_nVersion = ReadU32(pInput);
    if (m_nVersion == kTTCF) {
        ReadU32(pInput);
        uint32_t const nFonts = ReadU32(pInput);
        // Each member needs its offset and at least an offset table.
        if (nFonts == 0 || (nStreamLength >= 0 && uint64_t(nFonts) * 16 + 12 > uint64_t(nStreamLength)) ||
            nFonts > 0x100000) {
            TTF_ERROR("Invalid font count {:d} in collection.", nFonts);
            return false;
        }
        // The offsets are copied out first because MemberMatches moves the stream.
        std::vector<uint32_t> offsets(nFonts);
        for (auto& o : offsets)
            o = ReadU32(pInput);
        uint32_t nChosen = offsets[0];
        if (szFontName && *szFontName) {
            bool bFound = false;
            for (uint32_t o : offsets)
                if (MemberMatches(pInput, o, szFontName, nStream)) {
                    nChosen = o;
                    bFound = true;
                    break;
                }
            // A name that is not found is only logged, and the first member is read instead.
            if (!bFound)
                TTF_INFO("Font \"{}\" not found in collection.", Utf8(szFontName));
        }
        if (!pInput->Seek(nChosen))
            return false;
        // Replaces the collection's tag by the member's own version, on which the outline check at
        // the end depends.
        m_nVersion = ReadU32(pInput);
    }
    // 5, 6. The offset table.
    numTables = ReadU16(pInput);
    searchRange = ReadU16(pInput);
    entrySelector = ReadU16(pInput);
    rangeShift = ReadU16(pInput);
    if (m_nVersion != 0x00010000 && m_nVersion != kTrue && m_nVersion != kOTTO && m_nVersion != kTTCF)
        return false;
    // 7.
    uint32_t nPower = 0;
    uint32_t nExponent = 0;
    // For 10 tables nPower is 8 and nExponent 3, so searchRange should be 128, rangeShift 32 and
    // entrySelector 3. A mismatch is only logged, as the directory is read by numTables alone.
    PowerOfTwo(numTables, nPower, nExponent);
    if (searchRange != static_cast<uint16_t>(16 * nPower) ||
        rangeShift != static_cast<uint16_t>(16 * uint32_t(numTables) - 16 * nPower) || entrySelector != nExponent)
        TTF_ERROR("Offset table contains invalid entries.");
    // 8. The records of known tags that fit the file.
    m_nEntries = 0;
    int nKept = 0;
    for (uint32_t i = 0; i < numTables; ++i) {
        // Records past the end of the data would read as all bits set, a tag that is not
        // kept: stop there instead of refilling the buffer for each of them.
        if (pInput->GetAvailable() == 0 && !pInput->Fill())
            break;
        CDirectoryEntry e;
        e.tag = ReadU32(pInput);
        e.checkSum = ReadU32(pInput);
        e.offset = ReadU32(pInput);
        e.length = ReadU32(pInput);
        if (!KnownTag(e.tag))
            continue;
        // A table as long as the whole stream cannot fit beside the header. Only the length is
        // tested here; a bad offset shows up when the data is read.
        if (e.length >= nStream) {
            m_bDamaged = true;
            continue;
        }
        // Counted before the duplicate test, so repeated tags use up the limit too. As m_nEntries
        // never exceeds nKept, m_directory cannot overflow.
        if (++nKept > kDirectorySize) {
            TTF_ERROR("More than {:d} tables in the font.", kDirectorySize);
            ClearDirectory();
            return false;
        }
        // A tag listed twice would be written twice; the first record holds.
        bool bListed = false;
        for (int j = 0; j < m_nEntries; ++j)
            bListed = bListed || m_directory[j].tag == e.tag;
        if (bListed)
            continue;
        m_directory[m_nEntries++] = e;
    }
    // 9. The tables' data.
    for (int i = 0; i < m_nEntries; ++i) {
        CDirectoryEntry& e = m_directory[i];
        // An empty table gets no table object, except glyf, which gets one of length 0.
        if (e.length == 0 && e.tag != MakeTag('g', 'l', 'y', 'f'))
            continue;
        // A tag with a typed member uses that member, which the entry does not own. Other tags get
        // a raw table of their own, and owned keeps the two kinds apart.
        if (CTable* pMember = FindRegistered(e.tag)) {
            e.table = pMember;
            e.owned = false;
        } else {
            e.table = new CTable;
            e.owned = true;
        }
        e.table->AllocForRead(e.length);
        if (e.length &&
            (!pInput->Seek(e.offset) || pInput->ReadAll(e.table->m_pData, e.length) != e.length)) {
            TTF_INFO("TTF: Unable to read data of table {:#08x}", e.tag);
            e.table->Alloc(0);
            m_bModified = true;
            m_bDamaged = true;
        }
        // Bytes 8 to 11 of head hold the checksum adjustment, which counts as zero when checksums
        // are computed. A table under 12 bytes does not contain the whole field.
        if (e.tag == MakeTag('h', 'e', 'a', 'd') && e.table->m_nLength >= 12)
            std::memset(e.table->m_pData + 8, 0, 4);
    }
    // 10.
    pInput->Seek(-1);
    // After the seek to the end, the position is the file length.
    m_nFileLength = pInput->Tell();
    // 11. The typed tables.
    m_cmap.OnLoad(this);
    // The order matters: hmtx is laid out by the metric count in hhea and the glyph count in maxp,
    // and vmtx likewise needs vhea and maxp.
    m_head.OnLoad(this);
    m_hhea.OnLoad(this);
    m_maxp.OnLoad(this);
    m_hmtx.OnLoad(this);
    m_name.OnLoad(this);
    m_os2.OnLoad(this);
    m_post.OnLoad(this);
    m_vhea.OnLoad(this);
    m_vmtx.OnLoad(this);
    // 12.
    for (int i = 0; i < m_name.count; ++i) {
        CNameRecord const& r = m_name.m_pRecords[i];
        if (r.nameID == 1 && r.platformID == 3 && r.languageID == 0x409) {
            if (r.text)
                TTF_INFO("Reading TrueType font \"{}\"...", Utf8(r.text));
            break;
        }
    }
    // 13.
    if (m_nVersion == kOTTO) {
        CTable const* pCFF = GetTable(MakeTag('C', 'F', 'F', ' '));
        if (!pCFF || pCFF->m_nLength == 0) {
            // CFF2 and other outline tables are not kept: such a font would lose its glyphs.
            TTF_ERROR("OpenType font without CFF outlines.");
            return false;
        }
        return true;
    }
    return CheckIntegrity(bRepair);
}

} // namespace TTF
