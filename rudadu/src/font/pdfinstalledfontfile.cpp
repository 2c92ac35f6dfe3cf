// Reading an installed font file: names and characteristics from the sfnt tables, or the
// font name of any other program format.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace PDF {

namespace {

// Turns an installed font file into the data used for matching (names, metrics, style flags) and
// later reopens its bytes as a stream. The constructor taking a name selects a face of a
// collection, notes where the tables lie and then decodes them by seeking; a program that is not
// sfnt gives just its font name. A finished font holds either Path or Data, and both empty means
// the read failed. GetStream serves Path through the file cache that a CScope has made active on
// the thread, or opens it directly, and serves Data from memory.
bool ReadBE(RUV::CBufferedInputStream* pStream, int nBytes, uint32_t& nValue)
{
    unsigned char bytes[4];
    if (pStream->ReadAll(bytes, static_cast<uint64_t>(nBytes)) != static_cast<uint64_t>(nBytes))
        return false;
    nValue = 0;
    for (int i = 0; i < nBytes; ++i)
        nValue = nValue << 8 | bytes[i];
    return true;
}

struct STableRef {
    uint32_t nOffset = 0;
    uint32_t nLength = 0;
};

// Loads a table's bytes (bounded by the stream's length) and decodes it.
bool LoadTable(RUV::CBufferedInputStream* pStream, STableRef const& ref, TTF::CTable& table)
{
    int64_t const nLength = pStream->GetLength();
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32
    // bits and pass the test. A stream length that is not positive skips the bound, and the short
    // read below then rejects the table.
    if (ref.nLength == 0 || (nLength > 0 && static_cast<int64_t>(ref.nOffset) + ref.nLength > nLength))
        return false;
    if (!pStream->Seek(ref.nOffset))
        return false;
    std::vector<unsigned char> bytes(ref.nLength);
    if (pStream->ReadAll(bytes.data(), bytes.size()) != bytes.size())
        return false;
    table.Alloc(ref.nLength);
    for (unsigned char b : bytes)
        table.PutByte(b);
    return table.OnLoad(nullptr);
}

std::u16string NameWithoutSpaces(unsigned short const* sz)
{
    std::u16string text;
    for (; sz && *sz; ++sz) {
        if (*sz != ' ')
            text += static_cast<char16_t>(*sz);
    }
    return text;
}

// Seeks to the name table, so a caller in the middle of a table directory loses its place there.
// False covers a table that cannot be loaded as well as one whose names GetFontNames refuses.
bool GetNames(RUV::CBufferedInputStream* pStream, STableRef const& ref, RUV::CBasicString<unsigned short>& family,
              RUV::CBasicString<unsigned short>& style, RUV::CBasicString<unsigned short>& fontName,
              RUV::CStringArray<unsigned short*>& names)
{
    TTF::CName name;
    return LoadTable(pStream, ref, name) && name.GetFontNames(family, style, fontName, names);
}

bool MatchesIgnoringSpaces(unsigned short const* a, unsigned short const* b)
{
    return a && b && RUV::CStringTraits<unsigned short>::CompareIgnoringSpaces(a, b) == 0;
}

// PANOSE: the family kind "Latin text", and its proportion "monospaced".
constexpr uint8_t kPanoseLatinText = 2;
constexpr uint8_t kPanoseMonospaced = 9;

std::string Utf8Of(unsigned short const* sz)
{
    std::string text;
    for (; sz && *sz; ++sz)
        text += *sz < 0x80 ? static_cast<char>(*sz) : '?';
    return text;
}


// A table's bytes, bounded by the stream's length and by nMax; empty when unreadable.
std::vector<unsigned char> TableBytes(RUV::CBufferedInputStream* pStream, STableRef const& ref, uint32_t nMax)
{
    int64_t const nLength = pStream->GetLength();
    // A table longer than nMax is cut to its first nMax bytes and not refused, and the bound check
    // applies to the part that is read. At then gives 0 for what was cut off.
    uint32_t const nWanted = std::min(ref.nLength, nMax);
    if (nWanted == 0 || (nLength > 0 && static_cast<int64_t>(ref.nOffset) + nWanted > nLength) ||
        !pStream->Seek(ref.nOffset))
        return {};
    std::vector<unsigned char> bytes(nWanted);
    if (pStream->ReadAll(bytes.data(), bytes.size()) != bytes.size())
        return {};
    return bytes;
}

// Reads a big-endian number of up to 4 bytes, and gives 0 when it would reach past the end.
// GlyphOf and MeasuredWidth can therefore follow offsets and counts taken from the file, with 0
// read as no format, no glyph or no metrics. Bytes 01 02 give 258.
uint32_t At(std::vector<unsigned char> const& b, size_t nOffset, int nBytes)
{
    if (nOffset + static_cast<size_t>(nBytes) > b.size())
        return 0;
    uint32_t n = 0;
    for (int i = 0; i < nBytes; ++i)
        n = n << 8 | b[nOffset + static_cast<size_t>(i)];
    return n;
}

// The glyph of a character in a Unicode cmap subtable of format 4 or 12; 0 when none.
uint32_t GlyphOf(std::vector<unsigned char> const& cmap, size_t nSub, uint32_t c)
{
    uint32_t const nFormat = At(cmap, nSub, 2);
    if (nFormat == 4) {
        // The header stores twice the segment count. Four arrays of 2-byte entries follow: end
        // codes, start codes, deltas and range offsets, with 2 bytes of padding after the end
        // codes, hence the + 2 in nStarts.
        size_t const nSegments = At(cmap, nSub + 6, 2) / 2;
        size_t const nEnds = nSub + 14;
        size_t const nStarts = nEnds + 2 * nSegments + 2;
        size_t const nDeltas = nStarts + 2 * nSegments;
        size_t const nRanges = nDeltas + 2 * nSegments;
        for (size_t i = 0; i < nSegments; ++i) {
            // End codes ascend, so the first segment ending at or after c is the one candidate.
            // With segments 0x20 to 0x7E and 0xA0 to 0xFF, 0x90 passes over the first, meets the
            // second, lies before its start and gets 0.
            if (At(cmap, nEnds + 2 * i, 2) < c)
                continue;
            uint32_t const nStart = At(cmap, nStarts + 2 * i, 2);
            if (nStart > c)
                return 0;
            uint32_t const nDelta = At(cmap, nDeltas + 2 * i, 2);
            uint32_t const nRange = At(cmap, nRanges + 2 * i, 2);
            // Deltas work modulo 65536, which lets them be negative: 'a' (0x61) with delta 0xFFE3
            // gives 0x10044, masked to glyph 0x44.
            if (nRange == 0)
                return (c + nDelta) & 0xFFFF;
            // A range offset counts in bytes from the place of its own entry, so the entry's
            // position is part of the sum. Glyph 0 means missing and must not have the delta
            // added, or it would turn into some other glyph.
            uint32_t const g = At(cmap, nRanges + 2 * i + nRange + 2 * (c - nStart), 2);
            return g == 0 ? 0 : (g + nDelta) & 0xFFFF;
        }
        return 0;
    }
    if (nFormat == 12) {
        uint32_t const nGroups = At(cmap, nSub + 12, 4);
        // The group count comes from the file; the second condition ends the loop at the last
        // whole 12-byte group inside the table, however large the count is.
        for (uint32_t i = 0; i < nGroups && nSub + 16 + 12 * size_t{i} + 12 <= cmap.size(); ++i) {
            size_t const g = nSub + 16 + 12 * size_t{i};
            uint32_t const nFirst = At(cmap, g, 4);
            if (c >= nFirst && c <= At(cmap, g + 4, 4))
                return At(cmap, g + 8, 4) + (c - nFirst);
        }
    }
    return 0;
}

// The representative width of the letters and the space from the advance widths (in
// thousandths of the em), measured as for a PDF font's widths; 0 when the tables do not
// give it. OS/2's xAvgCharWidth averages every glyph since version 3, which made wide
// faces of many glyphs look narrow beside the PDF font's letters.
double MeasuredWidth(RUV::CBufferedInputStream* pStream, STableRef const& cmapRef, STableRef const& hheaRef,
                     STableRef const& hmtxRef, int32_t nUnits)
{
    constexpr uint32_t kMaxTable = 16u << 20;
    std::vector<unsigned char> const cmap = TableBytes(pStream, cmapRef, kMaxTable);
    std::vector<unsigned char> const hhea = TableBytes(pStream, hheaRef, 64);
    std::vector<unsigned char> const hmtx = TableBytes(pStream, hmtxRef, kMaxTable);
    uint32_t const nMetrics = At(hhea, 34, 2);
    if (cmap.empty() || nMetrics == 0 || hmtx.size() < 4 || nUnits <= 0)
        return 0;
    size_t nSub = 0;
    int nBest = 0;
    // Picks the richest Unicode subtable of a format GlyphOf can read: Windows full Unicode ranks
    // 4, Windows BMP 3, platform 0 gets 2. Others, Windows symbol among them, rank 0 and are not
    // taken; among equals the first one stays.
    for (uint32_t i = 0, n = At(cmap, 2, 2); i < n; ++i) {
        uint32_t const nPlatform = At(cmap, 4 + 8 * size_t{i}, 2);
        uint32_t const nEncoding = At(cmap, 6 + 8 * size_t{i}, 2);
        uint32_t const nOffset = At(cmap, 8 + 8 * size_t{i}, 4);
        uint32_t const nFormat = At(cmap, nOffset, 2);
        if (nFormat != 4 && nFormat != 12)
            continue;
        int const nRank = nPlatform == 3 && nEncoding == 10 ? 4 : nPlatform == 3 && nEncoding == 1 ? 3
                          : nPlatform == 0 ? 2 : 0;
        if (nRank > nBest) {
            nBest = nRank;
            nSub = nOffset;
        }
    }
    if (nBest == 0)
        return 0;
    double widths[27] = {};
    for (int i = 0; i < 27; ++i) {
        uint32_t const g = GlyphOf(cmap, nSub, i < 26 ? static_cast<uint32_t>('a' + i) : ' ');
        if (g == 0)
            continue;
        // Glyphs past the last full entry share its advance width: with 3 entries, glyph 10 uses
        // entry 2 at byte 8. An entry is 4 bytes, advance first and then side bearing.
        size_t const nEntry = std::min<size_t>(g, nMetrics - 1);
        if (4 * nEntry + 2 > hmtx.size())
            continue;
        widths[i] = At(hmtx, 4 * nEntry, 2) * 1000.0 / nUnits;
    }
    return CFontCharacteristics::WeightedWidth(widths);
}
} // namespace

// Copies the whole stream into Data in 8 KB steps, from its start and not from its current
// position. A null stream, or one that cannot be reset, leaves Data empty. No names or
// characteristics are read here.
CInstalledFont::CInstalledFont(RUV::IBasicStream<unsigned char>* pStream, bool bInstance) : IsInstance(bInstance)
{
    if (!pStream || !pStream->Reset())
        return;
    unsigned char buffer[8192];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        Data.insert(Data.end(), buffer, buffer + n);
    }
}

// Reads the description of one face. szName matters just for a collection, where it names the
// face; with a null name the file is taken as a single font. Each early return leaves Path and
// Data empty, which AddFontFile takes as failure.
CInstalledFont::CInstalledFont(RUV::CBufferedInputStream* pStream, unsigned short const* szName)
{
    if (!pStream || !pStream->Reset())
        return;
    char const* szFile = pStream->GetFileName();
    std::string const fileName = szFile && *szFile ? szFile : "stream";
    uint32_t nTag = 0;
    if (!ReadBE(pStream, 4, nTag))
        return;
    constexpr uint32_t kCollection = TTF::MakeTag('t', 't', 'c', 'f');
    bool bChosen = false;
    if (szName && nTag == kCollection) {
        uint32_t nVersion = 0;
        uint32_t nFonts = 0;
        if (!ReadBE(pStream, 4, nVersion) || !ReadBE(pStream, 4, nFonts))
            return;
        // Every offset takes 4 bytes of the file.
        int64_t const nLength = pStream->GetLength();
        // Tested before the vector is sized, since nFonts comes from the file: 0xFFFFFFFF entries
        // would ask for 16 GB.
        if (nLength > 0 && static_cast<int64_t>(nFonts) * 4 > nLength)
            return;
        std::vector<uint32_t> offsets(nFonts);
        for (uint32_t& nOffset : offsets) {
            if (!ReadBE(pStream, 4, nOffset))
                return;
        }
        size_t nChosen = offsets.size();
        for (size_t i = 0; i < offsets.size() && nChosen == offsets.size(); ++i) {
            uint32_t nTables = 0;
            // Skips the face's format tag, reads the table count and skips the three search
            // fields, which leaves the stream at the first directory entry. A face that cannot be
            // read here is passed over and the others are still tried.
            if (!pStream->Seek(offsets[i]) || !pStream->Skip(4) || !ReadBE(pStream, 2, nTables) || !pStream->Skip(6))
                continue;
            for (uint32_t t = 0; t < nTables; ++t) {
                uint32_t nTableTag = 0, nSum = 0;
                STableRef ref;
                if (!ReadBE(pStream, 4, nTableTag) || !ReadBE(pStream, 4, nSum) || !ReadBE(pStream, 4, ref.nOffset) ||
                    !ReadBE(pStream, 4, ref.nLength))
                    break;
                if (nTableTag != TTF::MakeTag('n', 'a', 'm', 'e'))
                    continue;
                RUV::CBasicString<unsigned short> family, style, fontName;
                RUV::CStringArray<unsigned short*> names;
                if (GetNames(pStream, ref, family, style, fontName, names)) {
                    bool bMatch = MatchesIgnoringSpaces(fontName.data(), szName);
                    for (int n = 0; n < names.size() && !bMatch; ++n)
                        bMatch = MatchesIgnoringSpaces(names[n], szName);
                    if (bMatch)
                        nChosen = i;
                }
                // GetNames has moved the stream away from the directory, so the walk over this
                // face could not go on after its name table, match or no match.
                break;
            }
        }
        if (nChosen == offsets.size()) {
            RUV_LOG_INFO("Font {} not found in collection.", Utf8Of(szName));
            nChosen = 0;
        }
        // Reading the tag again puts the chosen face's own format into nTag in place of 'ttcf' and
        // leaves the stream just behind it, where the table count follows.
        if (!offsets.empty() && pStream->Seek(offsets[nChosen]) && ReadBE(pStream, 4, nTag))
            bChosen = true;
        else
            return;
    }
    if (!bChosen && (!pStream->Reset() || !ReadBE(pStream, 4, nTag)))
        return;

    if (nTag == TTF::MakeTag('t', 'r', 'u', 'e') || nTag == 0x00010000u || nTag == TTF::MakeTag('O', 'T', 'T', 'O')) {
        uint32_t nTables = 0;
        if (!ReadBE(pStream, 2, nTables) || !pStream->Skip(6))
            return;
        // The places of the tables are collected before one is loaded, because loading seeks away
        // from the directory.
        STableRef nameRef, os2Ref, headRef, postRef, cmapRef, hheaRef, hmtxRef;
        for (uint32_t t = 0; t < nTables; ++t) {
            uint32_t nTableTag = 0, nSum = 0;
            STableRef ref;
            if (!ReadBE(pStream, 4, nTableTag) || !ReadBE(pStream, 4, nSum) || !ReadBE(pStream, 4, ref.nOffset) ||
                !ReadBE(pStream, 4, ref.nLength))
                break;
            if (nTableTag == TTF::MakeTag('n', 'a', 'm', 'e'))
                nameRef = ref;
            else if (nTableTag == TTF::MakeTag('O', 'S', '/', '2'))
                os2Ref = ref;
            else if (nTableTag == TTF::MakeTag('h', 'e', 'a', 'd'))
                headRef = ref;
            else if (nTableTag == TTF::MakeTag('p', 'o', 's', 't'))
                postRef = ref;
            else if (nTableTag == TTF::MakeTag('c', 'm', 'a', 'p'))
                cmapRef = ref;
            else if (nTableTag == TTF::MakeTag('h', 'h', 'e', 'a'))
                hheaRef = ref;
            else if (nTableTag == TTF::MakeTag('h', 'm', 't', 'x'))
                hmtxRef = ref;
        }
        // Names, flags and scale depend on these four tables. cmap, hhea and hmtx may be absent:
        // MeasuredWidth then gives 0 and the OS/2 average takes over.
        if (nameRef.nLength == 0 || os2Ref.nLength == 0 || headRef.nLength == 0 || postRef.nLength == 0) {
            RUV_LOG_ERROR("Font {} is missing required tables.", fileName);
            return;
        }
        TTF::CHead head;
        LoadTable(pStream, headRef, head);
        if (head.unitsPerEm == 0) {
            RUV_LOG_ERROR("Font {} has invalid head table.", fileName);
            return;
        }
        RUV::CBasicString<unsigned short> family, style, fontName;
        RUV::CStringArray<unsigned short*> names;
        if (GetNames(pStream, nameRef, family, style, fontName, names)) {
            FamilyName = family.data() ? std::u16string(reinterpret_cast<char16_t const*>(family.data())) : std::u16string();
            StyleName = style.data() ? std::u16string(reinterpret_cast<char16_t const*>(style.data())) : std::u16string();
            FontName = NameWithoutSpaces(fontName.data());
            for (int n = 0; n < names.size(); ++n)
                OtherNames.push_back(NameWithoutSpaces(names[n]));
        }
        TTF::COS_2 os2;
        LoadTable(pStream, os2Ref, os2);
        TTF::CPost post;
        LoadTable(pStream, postRef, post);
        CFontCharacteristics& c = Characteristics();
        // Range 2 fills bits 32 to 63 and range 1 bits 0 to 31. The cast has to come before the
        // shift, which a 32-bit value could not take.
        c.CodePages = static_cast<uint64_t>(os2.ulCodePageRange2) << 32 | os2.ulCodePageRange1;
        int32_t const nUnits = head.unitsPerEm;
        // Thousandths of the em, cut toward zero by the integer division: 1491 of 2048 units gives
        // 728, -431 gives -210.
        auto scaled = [nUnits](int32_t n) { return static_cast<double>(n * 1000 / nUnits); };
        c.Ascent = scaled(os2.sTypoAscender);
        c.Descent = scaled(os2.sTypoDescender);
        c.XHeight = scaled(os2.sxHeight);
        c.CapHeight = scaled(os2.sCapHeight);
        c.AvgWidth = MeasuredWidth(pStream, cmapRef, hheaRef, hmtxRef, nUnits);
        if (c.AvgWidth == 0)
            c.AvgWidth = scaled(os2.xAvgCharWidth);
        c.Weight = os2.usWeightClass;
        c.Bold = os2.usWeightClass > 599;
        // The high byte is the class and the low byte the subclass: 0x0803 is class 8, subclass 3.
        // The tests below use just the low three bits of the subclass, so 8 is treated like 0.
        int const nClass = (static_cast<uint16_t>(os2.sFamilyClass) >> 8) & 0xFF;
        int const nSubclass = os2.sFamilyClass & 0xFF;
        if ((nSubclass & 7) == 0)
            c.OtherClass = true;
        switch (nClass) {
        case 1:
            c.Serif = c.OldStyle = true;
            break;
        case 2: // transitional serifs (Baskerville, Georgia): serif faces all the same
            c.Serif = c.OtherClass = true;
            break;
        case 3:
            c.Serif = true;
            if ((nSubclass & 7) == 2)
                c.Script = true;
            break;
        case 4:
        case 5:
            c.Serif = true;
            break;
        case 7:
            c.Serif = c.OtherClass = true;
            break;
        case 8:
            c.Serif = false;
            break;
        case 10:
            c.Script = true;
            break;
        case 12:
            c.Symbolic = true;
            break;
        default:
            c.OtherClass = true;
            // Many fonts leave the class unset (DejaVu Serif, Noto Serif, Roboto); their
            // PANOSE serif style (2 to 10: serifs of some kind; 11 to 15 sans) says
            // whether they have serifs, else a serif face would count as sans.
            if (os2.panose[0] == kPanoseLatinText && os2.panose[1] >= 2 && os2.panose[1] <= 10)
                c.Serif = true;
            break;
        }
        c.Italic = (head.macStyle & 2) != 0 || (os2.fsSelection & 1) != 0;
        // Some monospaced fonts (GNU FreeMono) leave post's flag clear; their PANOSE
        // proportion says monospaced.
        c.FixedPitch =
            post.isFixedPitch != 0 || (os2.panose[0] == kPanoseLatinText && os2.panose[3] == kPanoseMonospaced);
    } else {
        std::unique_ptr<CFontProgram> const pProgram(CFontProgram::Create(pStream, nullptr, true));
        if (pProgram) {
            unsigned short const* szBase = pProgram->OnGetBaseFont();
            if (szBase && *szBase)
                FontName = reinterpret_cast<char16_t const*>(szBase);
            else
                RUV_LOG_ERROR("Unable to extract font name of font {}.", fileName);
        }
    }
    if (FontName.empty())
        return;
    // A font with a file keeps just the path and is reopened on use. A stream without a name may
    // not be there later, so its bytes are copied, for a collection the complete file and not one
    // face.
    if (szFile && *szFile) {
        Path = szFile;
    } else if (pStream->Reset()) {
        CInstalledFont const copy(pStream, false);
        Data = copy.Data;
    }
}

struct CInstalledFontFileCache::CFiles {
    // Path to the open file; a null stream for a file served without the cache.
    std::unordered_map<std::string, RUV::CObjectPtr<RUV::CFileStream>> map;
    // Paths asked for, each once until a Clear forgets it.
    int nFiles = 0;
};

namespace {
thread_local CInstalledFontFileCache* t_pActiveFontFileCache = nullptr;
} // namespace

CInstalledFontFileCache::CInstalledFontFileCache() : m_pFiles(std::make_unique<CFiles>()) {}

CInstalledFontFileCache::~CInstalledFontFileCache() = default;

// The outermost scope wins: a nested scope, even with another cache, changes nothing and leaves
// m_bActivated unset, so its end does not switch off the outer one. The cache must outlive the
// scope.
CInstalledFontFileCache::CScope::CScope(CInstalledFontFileCache& cache) noexcept
{
    if (!t_pActiveFontFileCache) {
        t_pActiveFontFileCache = &cache;
        m_bActivated = true;
    }
}

CInstalledFontFileCache::CScope::~CScope()
{
    if (m_bActivated)
        t_pActiveFontFileCache = nullptr;
}

CInstalledFontFileCache* CInstalledFontFileCache::GetActive() noexcept
{
    return t_pActiveFontFileCache;
}

int CInstalledFontFileCache::GetFileCount() const noexcept
{
    return m_pFiles->nFiles;
}

// m_nHeld returns to 0 together with the map, or the limit would count files no longer held.
// nFiles and m_nOpens run on, so a path asked for again is counted again.
void CInstalledFontFileCache::Clear() noexcept
{
    m_pFiles->map.clear();
    m_nHeld = 0;
}

RUV::IBasicStream<unsigned char>* CInstalledFontFileCache::GetStream(std::string const& path,
                                                                      RUV::IErrorContext* pContext)
{
    auto const it = m_pFiles->map.find(path);
    if (it != m_pFiles->map.end() && RUV::IsObjectAddress(it->second.get())) {
        // A stream of its own over the held descriptor, at position 0.
        if (RUV::IBasicStream<unsigned char>* const pDuplicate = it->second->Duplicate())
            return pDuplicate;
    }
    ++m_nOpens;
    // A known path gets here with a null entry or after a failed Duplicate; a held file whose
    // Duplicate failed stays in the map and is tried again next time.
    if (it != m_pFiles->map.end() || m_nHeld >= c_nMaxHeldFiles) {
        if (it == m_pFiles->map.end()) {
            // Opened per use from now on; remembered so that it is not tried again.
            m_pFiles->map.emplace(path, RUV::CObjectPtr<RUV::CFileStream>());
            ++m_pFiles->nFiles;
        }
        return new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead, pContext);
    }
    // The held file reports to no job's context: it outlives the callers that open it.
    RUV::CObjectPtr<RUV::CFileStream> const pHeld(
        new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead, static_cast<RUV::IErrorContext*>(nullptr)));
    RUV::IBasicStream<unsigned char>* const pDuplicate = pHeld->IsValid() ? pHeld->Duplicate() : nullptr;
    if (!pDuplicate) {
        // Not held; opened again for the caller, so that a failure is reported where it
        // asked.
        m_pFiles->map.emplace(path, RUV::CObjectPtr<RUV::CFileStream>());
        ++m_pFiles->nFiles;
        return new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead, pContext);
    }
    m_pFiles->map.emplace(path, pHeld);
    ++m_pFiles->nFiles;
    // Grows just for entries that really keep a file open, since it is compared with
    // c_nMaxHeldFiles; null entries cost no descriptor.
    ++m_nHeld;
    return pDuplicate;
}

// Gives a new stream on the font's complete bytes, which for a collection face means the entire
// collection. Path goes before Data, and null is returned when both are empty.
RUV::IBasicStream<unsigned char>* CInstalledFont::GetStream(RUV::IErrorContext* pContext) const
{
    if (!Path.empty()) {
        if (CInstalledFontFileCache* const pCache = CInstalledFontFileCache::GetActive())
            return pCache->GetStream(Path, pContext);
        return new RUV::CFileStream(Path.c_str(), RUV::CFileStream::eRead, pContext);
    }
    if (!Data.empty())
        return new RUV::CMemoryStream(Data.data(), Data.size());
    return nullptr;
}

} // namespace PDF
