// Helpers of the sfnt tests: big-endian byte builders, a small TrueType font assembled
// table by table (boxes as glyphs, a Windows cmap, names), and reading and writing a
// model through memory streams.
#pragma once

#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_streams.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <algorithm>
#include <utility>
#include <vector>

namespace ttf_test {

using Bytes = std::vector<unsigned char>;
using Tables = std::vector<std::pair<uint32_t, Bytes>>;

// The parameter is an array of exactly five chars, four for the tag and one for the terminating
// null, so a literal of another length, such as T("cvt") without its trailing space, does not
// compile.
constexpr uint32_t T(char const (&s)[5])
{
    return TTF::MakeTag(s[0], s[1], s[2], s[3]);
}

// Appends the low 16 bits of v, high byte first, and drops anything above them. Callers cast
// negative values to uint16_t first, so -200 is stored as 0xFF38, its two's complement form.
inline void P16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
inline void P32(Bytes& b, uint32_t v)
{
    P16(b, v >> 16);
    P16(b, v & 0xFFFF);
}
// There is no bounds check here or in G32. The caller must make sure that i + 1, or i + 3 for G32,
// is inside the vector.
inline uint32_t G16(Bytes const& b, size_t i)
{
    return uint32_t(b[i]) << 8 | b[i + 1];
}
inline uint32_t G32(Bytes const& b, size_t i)
{
    return G16(b, i) << 16 | G16(b, i + 2);
}

// An sfnt file of the tables in the order given, with correct search fields.
inline Bytes Assemble(Tables const& tables, uint32_t nVersion = 0x00010000)
{
    Bytes out;
    uint32_t const n = static_cast<uint32_t>(tables.size());
    // p ends as the largest power of two that is not above the table count and e as its exponent.
    // Ten tables give p = 8 and e = 3, so the search range is 128, the entry selector 3 and the
    // range shift 160 - 128 = 32.
    uint32_t p = 1, e = 0;
    while (p * 2 <= n) {
        p *= 2;
        ++e;
    }
    P32(out, nVersion);
    P16(out, n);
    // With no tables p is still 1, which would give a search range of 16 and a range shift below
    // zero, so the three fields are forced to 0.
    P16(out, n ? 16 * p : 0);
    P16(out, n ? e : 0);
    P16(out, n ? 16 * n - 16 * p : 0);
    // Table data starts right after the 12-byte header and the 16-byte directory records, at 172
    // for ten tables. This is a multiple of four for any count, so the first table is aligned.
    uint32_t nOffset = 12 + 16 * n;
    for (auto const& [tag, data] : tables) {
        P32(out, tag);
        // The checksum of each record is left at zero; only the offsets and lengths describe the
        // data.
        P32(out, 0);
        P32(out, nOffset);
        P32(out, static_cast<uint32_t>(data.size()));
        // The step must match the padding written by the second loop, or the later offsets would
        // point into the wrong table. The recorded length stays unpadded: a table of 54 bytes is
        // listed as 54 but moves the next offset by 56.
        nOffset += (static_cast<uint32_t>(data.size()) + 3) & ~3u;
    }
    for (auto const& [tag, data] : tables) {
        out.insert(out.end(), data.begin(), data.end());
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

// Finds the first table with the tag, or appends an empty one at the end, so a test can replace or
// patch data in place without changing the table order. The reference is valid only until a table
// is added or removed, because the vector may then move its elements.
inline Bytes& Table(Tables& tables, uint32_t tag)
{
    for (auto& t : tables)
        if (t.first == tag)
            return t.second;
    tables.emplace_back(tag, Bytes{});
    return tables.back().second;
}

// Removes the first table with the tag and does nothing if there is none. It returns right after
// the erase, since the indexes behind it have shifted.
inline void Drop(Tables& tables, uint32_t tag)
{
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].first == tag) {
            tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// A simple glyph: one contour of the points given (on-curve, word coordinates).
inline Bytes SimpleGlyph(std::vector<std::pair<int, int>> const& points)
{
    Bytes g;
    // The box starts from the first point, so the list must not be empty; the last point index
    // written below also relies on this.
    int xMin = points[0].first, yMin = points[0].second, xMax = xMin, yMax = yMin;
    for (auto [x, y] : points) {
        xMin = std::min(xMin, x);
        yMin = std::min(yMin, y);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
    }
    P16(g, 1);
    P16(g, static_cast<uint16_t>(xMin));
    P16(g, static_cast<uint16_t>(yMin));
    P16(g, static_cast<uint16_t>(xMax));
    P16(g, static_cast<uint16_t>(yMax));
    P16(g, static_cast<uint32_t>(points.size() - 1));
    // The instruction length is zero, so the flags follow at once.
    P16(g, 0);
    // The flag 0x01 sets only the on-curve bit. With the short-vector and repeat bits clear, each
    // coordinate takes a full 16-bit word and each point has its own flag.
    for (size_t i = 0; i < points.size(); ++i)
        g.push_back(0x01);
    // Coordinates are stored as differences from the previous point, all x values first and then
    // all y values. For Box(100) the x deltas are 0, 100, 0, -100 and the y deltas are 0, 0, 700,
    // 0.
    int prev = 0;
    for (auto [x, y] : points) {
        P16(g, static_cast<uint16_t>(x - prev));
        prev = x;
    }
    prev = 0;
    for (auto [x, y] : points) {
        P16(g, static_cast<uint16_t>(y - prev));
        prev = y;
    }
    return g;
}

// Gives a rectangle with its lower left corner at the origin. Its data is 34 bytes long: 14 up to
// the instruction length, 4 flags and 16 of coordinates.
inline Bytes Box(int w, int h = 700)
{
    return SimpleGlyph({{0, 0}, {w, 0}, {w, h}, {0, h}});
}

// A composite glyph of the components (glyph, dx, dy), word x/y arguments.
inline Bytes CompositeGlyph(std::vector<std::tuple<int, int, int>> const& parts)
{
    Bytes g;
    // A contour count of -1 marks the glyph as composite. The bounding box after it is written as
    // zeros and not worked out from the components.
    P16(g, 0xFFFF);
    for (int i = 0; i < 4; ++i)
        P16(g, 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        auto [glyph, dx, dy] = parts[i];
        // The bits 0x0003 say that the arguments are words and are x/y offsets. 0x0020 announces a
        // further component, so it must be clear on the last one, or a reader would run past the
        // end of the glyph.
        P16(g, 0x0003 | (i + 1 < parts.size() ? 0x0020 : 0));
        P16(g, static_cast<uint16_t>(glyph));
        P16(g, static_cast<uint16_t>(dx));
        P16(g, static_cast<uint16_t>(dy));
    }
    return g;
}

// Builds glyf and loca together so that their offsets agree, and replaces both tables. The loca
// format must match indexToLocFormat in head, which this function does not touch, so a caller that
// changes bLong has to change head too.
inline void SetGlyphs(Tables& tables, std::vector<Bytes> const& glyphs, bool bLong)
{
    Bytes glyf, loca;
    for (auto const& g : glyphs) {
        if (bLong)
            P32(loca, static_cast<uint32_t>(glyf.size()));
        else
            P16(loca, static_cast<uint32_t>(glyf.size() / 2));
        glyf.insert(glyf.end(), g.begin(), g.end());
        while (glyf.size() % 4)
            glyf.push_back(0);
    }
    // loca has one entry more than there are glyphs, because a glyph's length is the difference of
    // two neighbouring entries. An empty glyph adds no data and so gives two equal entries.
    if (bLong)
        P32(loca, static_cast<uint32_t>(glyf.size()));
    else
        P16(loca, static_cast<uint32_t>(glyf.size() / 2));
    Table(tables, T("glyf")) = glyf;
    Table(tables, T("loca")) = loca;
}

// Builds the 54 bytes of a head table with 1000 units per em. The lower left corner of the font
// box is fixed at 0, 0, so only its upper right corner is passed in.
inline Bytes Head(int16_t xMax, int16_t yMax, int16_t nLocFormat)
{
    Bytes b;
    P32(b, 0x00010000);
    P32(b, 0x00010000);
    P32(b, 0x12345678); // checkSumAdjustment
    P32(b, 0x5F0F3CF5);
    P16(b, 0x000B);
    P16(b, 1000);
    for (int i = 0; i < 4; ++i)
        P32(b, 0);
    P16(b, 0);
    P16(b, 0);
    P16(b, static_cast<uint16_t>(xMax));
    P16(b, static_cast<uint16_t>(yMax));
    P16(b, 0);
    P16(b, 8);
    P16(b, 2);
    P16(b, static_cast<uint16_t>(nLocFormat));
    P16(b, 0);
    return b;
}

// nHMetrics is the last field and must equal the number of long records in hmtx, which is the
// nLong given to Hmtx.
inline Bytes Hhea(uint16_t nHMetrics)
{
    Bytes b;
    P32(b, 0x00010000);
    P16(b, 800);
    P16(b, static_cast<uint16_t>(-200));
    P16(b, 90);
    P16(b, 1000);
    for (int i = 0; i < 3; ++i)
        P16(b, 0); // minLeftSideBearing, minRightSideBearing, xMaxExtent
    P16(b, 1);     // caretSlopeRise
    for (int i = 0; i < 7; ++i)
        P16(b, 0); // caretSlopeRun, caretOffset, reserved, metricDataFormat
    P16(b, nHMetrics);
    return b;
}

// Writes the 32-byte version 1.0 table. The point and contour limits are parameters so that a test
// can declare less than its glyphs use.
inline Bytes Maxp(uint16_t nGlyphs, uint16_t nMaxPoints = 64, uint16_t nMaxContours = 8)
{
    Bytes b;
    P32(b, 0x00010000);
    P16(b, nGlyphs);
    P16(b, nMaxPoints);
    P16(b, nMaxContours);
    P16(b, 64);  // maxCompositePoints
    P16(b, 8);   // maxCompositeContours
    P16(b, 2);   // maxZones
    P16(b, 0);
    P16(b, 0);
    P16(b, 0);
    P16(b, 0);
    P16(b, 64);
    P16(b, 0);   // maxSizeOfInstructions
    P16(b, 4);   // maxComponentElements
    P16(b, 2);   // maxComponentDepth
    return b;
}

// Glyph i gets the advance 500 + 10 i and the bearing i, so a shifted entry shows up in the
// values. The glyphs from nLong on have only a bearing and share the last advance of the long
// records.
inline Bytes Hmtx(int nGlyphs, int nLong)
{
    Bytes b;
    for (int i = 0; i < nLong; ++i) {
        P16(b, static_cast<uint32_t>(500 + 10 * i));
        P16(b, static_cast<uint32_t>(i));
    }
    for (int i = nLong; i < nGlyphs; ++i)
        P16(b, static_cast<uint32_t>(i));
    return b;
}

// A cmap with one format 4 subtable per record (platform, encoding) mapping the codes
// [first, first + count) to glyphs 1, 2, ...
inline Bytes CMap4(std::vector<std::pair<uint16_t, uint16_t>> const& records, uint16_t nFirst, uint16_t nCount)
{
    Bytes sub;
    P16(sub, 4);
    P16(sub, 32);
    P16(sub, 0);
    P16(sub, 4);
    P16(sub, 4);
    P16(sub, 1);
    P16(sub, 0);
    // The first segment holds the wanted codes; the second, from 0xFFFF to 0xFFFF, is the end
    // marker that format 4 requires. Sixteen words in all make up the length of 32 written above.
    P16(sub, static_cast<uint16_t>(nFirst + nCount - 1));
    P16(sub, 0xFFFF);
    P16(sub, 0);
    P16(sub, nFirst);
    P16(sub, 0xFFFF);
    // The delta is added modulo 65536. For a first code of 0x41 it is 0xFFC0, and 0x41 + 0xFFC0
    // wraps to glyph 1. The delta of 1 after it sends 0xFFFF to glyph 0.
    P16(sub, static_cast<uint16_t>(1 - nFirst));
    P16(sub, 1);
    P16(sub, 0);
    P16(sub, 0);
    Bytes b;
    P16(b, 0);
    P16(b, static_cast<uint32_t>(records.size()));
    // Each record points to its own copy of the same subtable, so offsets grow by 32 from the end
    // of the record list.
    uint32_t nOffset = 4 + 8 * static_cast<uint32_t>(records.size());
    for (auto [p, e] : records) {
        P16(b, p);
        P16(b, e);
        P32(b, nOffset);
        nOffset += static_cast<uint32_t>(sub.size());
    }
    for (size_t i = 0; i < records.size(); ++i)
        b.insert(b.end(), sub.begin(), sub.end());
    return b;
}

// A version 3.0 post table is 32 bytes long and carries no glyph names.
inline Bytes Post3()
{
    Bytes b;
    P32(b, 0x00030000);
    P32(b, 0);
    P16(b, static_cast<uint16_t>(-100));
    P16(b, 50);
    for (int i = 0; i < 5; ++i)
        P32(b, 0);
    return b;
}

// name records (platform, encoding, language, nameID, text); platform 1 texts are bytes.
struct NameEntry {
    uint16_t platform, encoding, language, nameID;
    std::string text;
};

inline Bytes Name(std::vector<NameEntry> const& records)
{
    Bytes strings;
    Bytes b;
    P16(b, 0);
    P16(b, static_cast<uint32_t>(records.size()));
    // The strings start behind the 6-byte header and the 12-byte records. The offsets in the
    // records count from that point and not from the start of the table.
    P16(b, 6 + 12 * static_cast<uint32_t>(records.size()));
    for (auto const& r : records) {
        Bytes s;
        for (unsigned char c : r.text) {
            if (r.platform == 1)
                s.push_back(c);
            else
                P16(s, c);
        }
        P16(b, r.platform);
        P16(b, r.encoding);
        P16(b, r.language);
        P16(b, r.nameID);
        P16(b, static_cast<uint32_t>(s.size()));
        P16(b, static_cast<uint32_t>(strings.size()));
        strings.insert(strings.end(), s.begin(), s.end());
    }
    b.insert(b.end(), strings.begin(), strings.end());
    return b;
}

// The fields fill exactly 96 bytes. A smaller nSize cuts the table off and a larger one pads it
// with zeros, which lets a test pair a version with a length that does not fit it.
inline Bytes OS2(uint16_t nVersion = 3, size_t nSize = 96)
{
    Bytes b;
    P16(b, nVersion);
    P16(b, 500);
    P16(b, 400);
    P16(b, 5);
    P16(b, 0);
    for (int i = 0; i < 11; ++i)
        P16(b, 100);
    for (int i = 0; i < 10; ++i)
        b.push_back(static_cast<unsigned char>(i));
    // The four Unicode range words get the values 1, 2, 4 and 8, so a swap between them would be
    // noticed.
    for (int i = 0; i < 4; ++i)
        P32(b, 1u << i);
    b.insert(b.end(), {'T', 'E', 'S', 'T'});
    P16(b, 0x40);
    P16(b, 0x20);
    P16(b, 0x7A);
    P16(b, 800);
    P16(b, static_cast<uint16_t>(-200));
    P16(b, 90);
    P16(b, 900);
    P16(b, 250);
    P32(b, 1);
    P32(b, 0);
    P16(b, 500);
    P16(b, 700);
    P16(b, 0);
    P16(b, 32);
    P16(b, 2);
    P16(b, 8);
    P16(b, 72);
    b.resize(nSize, 0);
    return b;
}

// A font of n box glyphs: glyph i is (100 + 10 i) wide; 'A' and on map to glyphs 1...
inline Tables BaseFont(int n = 6, bool bLong = false)
{
    Tables t;
    // Glyph n - 1 is the widest, so with six glyphs xMax is 150. The box, the metric counts and
    // the loca format all follow from n and bLong; a test that changes one table alone makes the
    // font inconsistent.
    t.emplace_back(T("head"), Head(static_cast<int16_t>(100 + 10 * (n - 1)), 700, bLong ? 1 : 0));
    t.emplace_back(T("hhea"), Hhea(static_cast<uint16_t>(n)));
    t.emplace_back(T("maxp"), Maxp(static_cast<uint16_t>(n)));
    t.emplace_back(T("OS/2"), OS2());
    t.emplace_back(T("hmtx"), Hmtx(n, n));
    // Glyph 0 stays unmapped, so n glyphs need n - 1 codes: six glyphs map 0x41 to 0x45 to the
    // glyphs 1 to 5.
    t.emplace_back(T("cmap"), CMap4({{3, 1}}, 0x41, static_cast<uint16_t>(n - 1)));
    std::vector<Bytes> glyphs;
    for (int i = 0; i < n; ++i)
        glyphs.push_back(Box(100 + 10 * i));
    SetGlyphs(t, glyphs, bLong);
    t.emplace_back(T("post"), Post3());
    t.emplace_back(T("name"), Name({{3, 1, 0x409, 1, "Test Sans"}, {3, 1, 0x409, 2, "Bold"}, {3, 1, 0x409, 6, "TestSans-Bold"}}));
    return t;
}

// Repair is on unless the caller turns it off. szName is handed to the font's Read and is what
// selects a member of a collection.
inline bool ReadBytes(TTF::CTTF& font, Bytes const& bytes, unsigned short const* szName = nullptr, bool bRepair = true)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get(), true));
    return font.Read(pInput.get(), szName, bRepair);
}

// The bytes are returned even if Write fails, so a caller that cares has to pass pOk and check it.
inline Bytes WriteBytes(TTF::CTTF& font, bool* pOk = nullptr)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    bool bOk;
    {
        // The buffered stream lives only in this scope and is released before the memory stream is
        // reset and read back. Reading inside the scope would look at the memory while the writer
        // still has its buffer.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        bOk = font.Write(pOutput.get());
    }
    if (pOk)
        *pOk = bOk;
    pMemory->Reset();
    return vorlex_test::ReadAllBytes(pMemory.get());
}

// The sum of the file's big-endian 32-bit words (the last one padded with zeros).
inline uint32_t FileSum(Bytes b)
{
    while (b.size() % 4)
        b.push_back(0);
    // The sum wraps modulo 2^32, as sfnt checksums do. A font file whose checkSumAdjustment is
    // right adds up to 0xB1B0AFBA.
    uint32_t s = 0;
    for (size_t i = 0; i < b.size(); i += 4)
        s += G32(b, i);
    return s;
}

// The directory of a written file: (tag, offset, length).
struct Record {
    uint32_t tag, checkSum, offset, length;
};
inline std::vector<Record> Directory(Bytes const& b)
{
    std::vector<Record> out;
    // Data too short for the header gives an empty list.
    if (b.size() < 12)
        return out;
    uint32_t const n = G16(b, 4);
    // Stops at the first record that does not fit completely, so a count larger than the file is
    // harmless. The offsets and lengths found are returned unchecked against the file size.
    for (uint32_t i = 0; i < n && 12 + 16 * i + 16 <= b.size(); ++i) {
        size_t const p = 12 + 16 * i;
        out.push_back({G32(b, p), G32(b, p + 4), G32(b, p + 8), G32(b, p + 12)});
    }
    return out;
}

} // namespace ttf_test
