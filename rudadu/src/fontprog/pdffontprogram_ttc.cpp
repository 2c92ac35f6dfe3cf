// Collections of sfnt fonts: the member list with the names of each member.
#include <rudadu/fontprog/pdffontprogram_ttc.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <string>
#include <utility>

namespace PDF {

namespace {

// Lists the member fonts of a TrueType collection by name and finds one by a requested name. The
// constructor goes from the header to the member offsets, then to each member's table directory
// and its name table, and adds an entry for each member whose names can be read. CanRead leaves
// the stream just after the tag, where the constructor goes on reading. A damaged member is
// skipped without losing the others.
constexpr uint32_t kTTCF = TTF::MakeTag('t', 't', 'c', 'f');
constexpr uint32_t kName = TTF::MakeTag('n', 'a', 'm', 'e');

// A big-endian value; false when the data ends first.
bool ReadU32(RUV::CBufferedInputStream* p, uint32_t& n)
{
    n = 0;
    for (int i = 0; i < 4; ++i) {
        int const c = p->GetByte();
        if (c < 0)
            return false;
        // The first byte ends up highest: 00 01 00 00 gives 0x00010000.
        n = n << 8 | static_cast<uint32_t>(c);
    }
    return true;
}

// Unlike ReadU32, leaves n untouched when the data ends early.
bool ReadU16(RUV::CBufferedInputStream* p, uint16_t& n)
{
    int const a = p->GetByte();
    int const b = a < 0 ? -1 : p->GetByte();
    if (b < 0)
        return false;
    n = static_cast<uint16_t>(a << 8 | b);
    return true;
}

bool Skip(RUV::CBufferedInputStream* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p->GetByte() < 0)
            return false;
    return true;
}

// For log messages only: characters outside ASCII become '?', and a null pointer gives an empty
// string.
std::string Narrow(unsigned short const* p)
{
    std::string s;
    for (; p && *p; ++p)
        s += *p < 0x80 ? static_cast<char>(*p) : '?';
    return s;
}

} // namespace

CTrueTypeCollection::CTrueTypeCollection(RUV::CBufferedInputStream* pStream)
{
    if (!CanRead(pStream))
        return;
    // Counts from the header never make more work than the file has bytes for.
    int64_t const nLength = pStream->GetLength();
    // A size of 0 stands for an unknown length and turns off the checks against it; the reads
    // themselves then find the end.
    uint64_t const nSize = nLength > 0 ? static_cast<uint64_t>(nLength) : 0;
    uint32_t nVersion = 0, nFonts = 0;
    if (!ReadU32(pStream, nVersion) || !ReadU32(pStream, nFonts))
        return;
    // The tag, version and count take 12 bytes and each offset 4, so a file of 100 bytes can list
    // at most 22 fonts.
    if (nSize > 0 && nFonts > (nSize - 12) / 4)
        nFonts = static_cast<uint32_t>((nSize - 12) / 4);
    // All offsets are read before any member, because reading a member moves the stream away from
    // the list.
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < nFonts; ++i) {
        uint32_t n = 0;
        if (!ReadU32(pStream, n))
            break;
        offsets.push_back(n);
    }
    for (size_t nIndex = 0; nIndex < offsets.size(); ++nIndex) {
        uint32_t const nOffset = offsets[nIndex];
        if ((nSize > 0 && nOffset >= nSize) || !pStream->Seek(nOffset) || !Skip(pStream, 4))
            continue;
        uint16_t nTables = 0xFFFF;
        if (!ReadU16(pStream, nTables))
            nTables = 0xFFFF;
        // The three search fields of the directory header, two bytes each, are not needed.
        if (!Skip(pStream, 6))
            continue;
        uint64_t nMaxTables = nTables;
        // A directory record is 16 bytes long.
        if (nSize > 0)
            nMaxTables = std::min<uint64_t>(nMaxTables, (nSize - nOffset) / 16);
        for (uint64_t t = 0; t < nMaxTables; ++t) {
            uint32_t nTag = 0, nSum = 0, nTableOffset = 0, nTableLength = 0;
            if (!ReadU32(pStream, nTag) || !ReadU32(pStream, nSum) || !ReadU32(pStream, nTableOffset) ||
                !ReadU32(pStream, nTableLength))
                break;
            if (nTag != kName)
                continue;
            // Comparing with the space left, not with offset plus length, avoids a 32-bit
            // overflow. Table offsets count from the start of the file, not of the member.
            if (nTableLength == 0 || (nSize > 0 && (nTableOffset >= nSize || nTableLength > nSize - nTableOffset)))
                break;
            TTF::CName name;
            name.Alloc(nTableLength);
            if (!pStream->Seek(nTableOffset) || pStream->ReadAll(name.m_pData, nTableLength) != nTableLength)
                break;
            name.OnLoad(nullptr);
            RUV::CBasicString<unsigned short> family, style, fontName;
            RUV::CStringArray<unsigned short*> others;
            if (name.GetFontNames(family, style, fontName, others)) {
                SEntry e;
                e.Offset = nOffset;
                // The position in the header's list, not in m_entries: if member 1 cannot be read,
                // the entries have indexes 0 and 2.
                e.Index = nIndex;
                e.Name = fontName;
                e.OtherNames = std::move(others);
                m_entries.push_back(std::move(e));
            }
            // The stream now stands in the name table, so the directory walk could not continue
            // from here.
            break;
        }
    }
}

// A null name asks for the first entry. Otherwise the first match in file order wins, with an
// entry's main name tried before its other names. The pointer refers into m_entries and is only
// good as long as the collection is.
CTrueTypeCollection::SEntry const* CTrueTypeCollection::GetEntry(unsigned short const* szName) const
{
    if (m_entries.empty())
        return nullptr;
    if (!szName)
        return &m_entries.front();
    using Traits = RUV::CStringTraits<unsigned short>;
    for (SEntry const& e : m_entries) {
        if (Traits::CompareIgnoringSpaces(szName, e.Name.data()) == 0)
            return &e;
        for (int i = 0; i < e.OtherNames.size(); ++i)
            if (e.OtherNames[i] && Traits::CompareIgnoringSpaces(szName, e.OtherNames[i]) == 0)
                return &e;
    }
    RUV_LOG_INFO("Font {} not found in collection.", Narrow(szName));
    return nullptr;
}

// Rewinds the stream, so it can be called at any position, and leaves it four bytes in when the
// tag could be read.
bool CTrueTypeCollection::CanRead(RUV::CBufferedInputStream* pStream)
{
    if (!pStream || !pStream->IsValid() || !pStream->Reset())
        return false;
    uint32_t nTag = 0;
    return ReadU32(pStream, nTag) && nTag == kTTCF;
}

} // namespace PDF
