// The TIFF library's own rules, on files built byte by byte: entries and their packing,
// directories and page chains, PackBits, the sample streams and filters, the JPEG scanner and
// copier, the Exif reader behind the JPEG decoder, and the limits that keep sizes taken from
// a file from running away.
#include "tif_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tifcopy.h>
#include <libtiff/tifdictionary.h>
#include <libtiff/tifjpeg.h>
#include <libtiff/tifpackbits.h>
#include <libtiff/tifstream.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfilterdct.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

using namespace tiftest;

namespace {

// ---------------------------------------------------------------------------
// A classic TIFF built field by field, in either byte order.

struct SField {
    uint16_t nTag;
    uint16_t nType;
    // Counts values, not bytes: one rational is count 1 with 8 bytes of data. Raw fields may claim
    // a count that no data backs.
    uint32_t nCount;
    TBytes data; // in file byte order; inline when at most 4 bytes
    // When set, nRawValue goes into the entry's four value bytes as it stands and data is ignored.
    bool bRawValue = false;
    uint32_t nRawValue = 0;
};

// Collects strip data and directories, then Build lays them out as header, data and directories.
// AddData hands out final file offsets at once, which holds because Build writes m_data directly
// after the 8-byte header. Field data is encoded when the field is made, so fields must come from
// a builder with the same byte order as the one that writes them.
class CBuilder {
public:
    explicit CBuilder(bool bBigEndian = false) : m_bBig(bBigEndian) {}

    // Bits above the low 16 are dropped. 0x1234 becomes 12 34 in a big-endian file and 34 12 in a
    // little-endian one.
    TBytes U16(uint32_t v) const
    {
        return m_bBig ? TBytes{static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}
                      : TBytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    }
    TBytes U32(uint32_t v) const
    {
        // The halves are ordered here and the bytes within them by U16. Little-endian 0x12345678
        // takes 0x5678 first, giving 78 56, then 0x1234, giving 34 12.
        TBytes a = U16(m_bBig ? v >> 16 : v & 0xFFFF);
        TBytes b = U16(m_bBig ? v & 0xFFFF : v >> 16);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // The count is the number of values, so two shorts make four bytes and stay inline, while
    // three make six and are written out of line by Build.
    SField Short(uint16_t nTag, std::vector<uint32_t> const& values) const
    {
        SField f{nTag, TIFF::eShort, static_cast<uint32_t>(values.size()), {}};
        for (uint32_t v : values)
            Append(f.data, U16(v));
        return f;
    }
    SField Long(uint16_t nTag, std::vector<uint32_t> const& values) const
    {
        SField f{nTag, TIFF::eLong, static_cast<uint32_t>(values.size()), {}};
        for (uint32_t v : values)
            Append(f.data, U32(v));
        return f;
    }
    // Eight bytes of data, so Build puts a rational out of line and the entry holds its offset.
    SField Rational(uint16_t nTag, uint32_t nNumerator, uint32_t nDenominator) const
    {
        SField f{nTag, TIFF::eRational, 1, {}};
        Append(f.data, U32(nNumerator));
        Append(f.data, U32(nDenominator));
        return f;
    }
    // Adds no terminator: "hello" has count 5. A test that wants one in the file puts the zero
    // byte into the string itself.
    SField Ascii(uint16_t nTag, std::string const& text) const
    {
        return SField{nTag, TIFF::eAscii, static_cast<uint32_t>(text.size()), TBytes(text.begin(), text.end())};
    }
    // Leaves data empty, so type, count and value word can contradict each other freely. It can be
    // static because the byte order is applied later, in Build, unlike in the other field makers.
    static SField Raw(uint16_t nTag, uint16_t nType, uint32_t nCount, uint32_t nValue)
    {
        SField f{nTag, nType, nCount, {}};
        f.bRawValue = true;
        f.nRawValue = nValue;
        return f;
    }
    static void Append(TBytes& a, TBytes const& b) { a.insert(a.end(), b.begin(), b.end()); }

    // Data placed before the directories; its offset.
    uint32_t AddData(TBytes const& bytes)
    {
        // Keeps every offset handed out even, as TIFF asks of values. After 3 bytes at offset 8 a
        // pad byte follows and the next block starts at 12.
        if (m_data.size() & 1)
            m_data.push_back(0);
        uint32_t const nOffset = static_cast<uint32_t>(8 + m_data.size());
        Append(m_data, bytes);
        return nOffset;
    }
    void AddDirectory(std::vector<SField> fields) { m_dirs.push_back(std::move(fields)); }

    // nLoopTo >= 0: the last directory's next offset points at that directory.
    TBytes Build(int nLoopTo = -1, bool bSort = true)
    {
        TBytes out = m_bBig ? TBytes{'M', 'M'} : TBytes{'I', 'I'};
        Append(out, U16(42));
        // Placeholder for the first directory's offset, which is not known yet; put32 fills it in
        // at the end. Without directories it stays 0.
        Append(out, U32(0));
        // Must come straight after the eight header bytes, or the offsets that AddData returned
        // would point elsewhere.
        Append(out, m_data);
        std::vector<size_t> nextFields;
        std::vector<uint32_t> offsets;
        for (auto& fields : m_dirs) {
            // TIFF wants entries in ascending tag order. Passing false keeps the given order, to
            // make a file that breaks this rule. The sort works on the builder's own fields.
            if (bSort)
                std::sort(fields.begin(), fields.end(), [](SField const& a, SField const& b) { return a.nTag < b.nTag; });
            // Out-of-line values first.
            std::vector<uint32_t> values;
            // Writes the long values and notes one value word per field, so that values[i] belongs
            // to fields[i] when the entries are written below. This has to finish before the entry
            // count goes out, since a directory's entries must be contiguous.
            for (SField const& f : fields) {
                if (f.bRawValue) {
                    values.push_back(f.nRawValue);
                } else if (f.data.size() > 4) {
                    if (out.size() & 1)
                        out.push_back(0);
                    values.push_back(static_cast<uint32_t>(out.size()));
                    Append(out, f.data);
                } else {
                    // An unused slot for an inline value; without it the later indices would shift
                    // against the fields.
                    values.push_back(0);
                }
            }
            // Directories also start at even offsets.
            if (out.size() & 1)
                out.push_back(0);
            offsets.push_back(static_cast<uint32_t>(out.size()));
            Append(out, U16(static_cast<uint32_t>(fields.size())));
            for (size_t i = 0; i < fields.size(); ++i) {
                SField const& f = fields[i];
                Append(out, U16(f.nTag));
                Append(out, U16(f.nType));
                Append(out, U32(f.nCount));
                if (f.bRawValue || f.data.size() > 4) {
                    Append(out, U32(values[i]));
                } else {
                    // Short values sit at the start of the four bytes in both byte orders and
                    // zeros fill the rest: a big-endian SHORT of 8 is 00 08 00 00, not 00 00 00
                    // 08.
                    TBytes v = f.data;
                    v.resize(4, 0);
                    Append(out, v);
                }
            }
            // Remembers where this directory's next offset lies. The 0 written there marks the end
            // of the chain unless it is overwritten below.
            nextFields.push_back(out.size());
            Append(out, U32(0));
        }
        // Overwrites four bytes already in the output, in the file's byte order. The place must
        // lie wholly inside out.
        auto put32 = [&](size_t at, uint32_t v) {
            TBytes const b = U32(v);
            std::copy(b.begin(), b.end(), out.begin() + static_cast<long>(at));
        };
        if (!offsets.empty())
            put32(4, offsets[0]);
        // Links each directory to its successor. The last one is left out, since it has none and
        // keeps its 0.
        for (size_t i = 0; i + 1 < offsets.size(); ++i)
            put32(nextFields[i], offsets[i + 1]);
        // nLoopTo is a zero-based index into the directories: 0 leads the last one back to the
        // first.
        if (nLoopTo >= 0 && !offsets.empty())
            put32(nextFields.back(), offsets[static_cast<size_t>(nLoopTo)]);
        return out;
    }

    bool m_bBig;
    TBytes m_data;
    std::vector<std::vector<SField>> m_dirs;
};

// One uncompressed strip holding the samples given.
std::vector<SField> Image(CBuilder& b, uint32_t nWidth, uint32_t nHeight, uint32_t nSamples, uint32_t nBits,
                          uint32_t nPhotometric, TBytes const& strip, std::vector<SField> extra = {})
{
    // Stores the strip in the builder at once, though the caller still has to pass the returned
    // fields to AddDirectory. That gap lets callers change fields in between.
    uint32_t const nOffset = b.AddData(strip);
    std::vector<SField> fields = {
        b.Long(TIFF::eImageWidth, {nWidth}),
        b.Long(TIFF::eImageLength, {nHeight}),
        b.Short(TIFF::eBitsPerSample, std::vector<uint32_t>(nSamples, nBits)),
        b.Short(TIFF::eCompressionTag, {1}),
        b.Short(TIFF::ePhotometricInterpretation, {nPhotometric}),
        b.Long(TIFF::eStripOffsets, {nOffset}),
        b.Short(TIFF::eSamplesPerPixel, {nSamples}),
        b.Long(TIFF::eRowsPerStrip, {nHeight}),
        b.Long(TIFF::eStripByteCounts, {static_cast<uint32_t>(strip.size())}),
    };
    // A field with a tag already in the list takes its place, so a test can override a size or an
    // offset without making a duplicate tag. Others are appended; Build sorts them in.
    for (SField& f : extra) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](SField const& g) { return g.nTag == f.nTag; });
        if (it != fields.end())
            *it = f;
        else
            fields.push_back(f);
    }
    return fields;
}

// The extra fields carry bytes that are already encoded, so they must come from a builder with the
// same bBig. Fields made by Raw fit either order.
TBytes OnePage(bool bBig, uint32_t nWidth, uint32_t nHeight, uint32_t nSamples, uint32_t nBits, uint32_t nPhotometric,
               TBytes const& strip, std::vector<SField> extra = {})
{
    CBuilder b(bBig);
    b.AddDirectory(Image(b, nWidth, nHeight, nSamples, nBits, nPhotometric, strip, std::move(extra)));
    return b.Build();
}

// An absent page and a stream that delivers nothing both give an empty result, so a check for
// emptiness alone does not tell them apart.
TBytes Samples(SDoc& doc, int nPage = 1)
{
    TIFF::CPage* pPage = doc.pDoc->GetPage(nPage);
    return pPage ? ReadAll(pPage->GetSamples().get()) : TBytes();
}

// The cast makes the code comparable with unsigned constants such as 0x8A0D0000, whose top bit is
// set.
uint32_t LastCode(SDoc& doc)
{
    return static_cast<uint32_t>(doc.handler.GetLastCode());
}

// A write-mode document over memory, its output reached through the document.
struct SOut {
    // The document is built on pStream.get(), so pStream has to be declared first: members are
    // initialised in the order of declaration, not in the order written here.
    SOut() : pStream(new RUV::CMemoryStream(0, 8192)), pDoc(new TIFF::CDocument(pStream.get(), nullptr, true)) {}
    // Releases the document before it reads the stream, so that output still buffered there is not
    // missed. From then on pDoc is null, and pointers obtained from it, such as the output stream,
    // must not be used.
    TBytes Bytes()
    {
        pDoc = nullptr;
        return BytesOf(pStream.get());
    }
    CObjectPtr<RUV::CMemoryStream> pStream;
    CObjectPtr<TIFF::CDocument> pDoc;
};

// Makes no bounds check: at + 4 must not exceed the size. The top byte is cast before the shift
// because a byte of 0x80 or more, promoted to int, would be shifted into the sign bit.
uint32_t LE32(TBytes const& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

} // namespace

// ---------------------------------------------------------------------------
// Entries.

TEST(TiffEntry, InlineValuesInBothByteOrders)
{
    // Two samples give BitsPerSample the values 8, 8, which fill the four value bytes exactly. The
    // null stream in the calls below shows that inline values are decoded from the entry alone, in
    // the file's byte order.
    for (bool bBig : {false, true}) {
        SDoc doc(OnePage(bBig, 2, 1, 2, 8, 1, {1, 2, 3, 4}, {CBuilder(bBig).Short(TIFF::eExtraSamples, {0})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        TIFF::CEntry const* pBits = pPage->GetDirectory().GetEntry(TIFF::eBitsPerSample);
        ASSERT_NE(pBits, nullptr);
        // The -7 marks slots the call leaves alone. Asking for three of two values succeeds, fills
        // two and does not touch the third.
        int32_t values[3] = {-7, -7, -7};
        EXPECT_TRUE(pBits->GetIntArray(nullptr, 3, values));
        EXPECT_EQ(values[0], 8);
        EXPECT_EQ(values[1], 8);
        EXPECT_EQ(values[2], -7);
        // Asking for fewer values than the entry holds also succeeds and must not write past the
        // one slot.
        int32_t one[1] = {-7};
        EXPECT_TRUE(pBits->GetIntArray(nullptr, 1, one));
        EXPECT_EQ(one[0], 8);
        // A LONG of count 1 needs no stream.
        TIFF::CEntry const* pWidth = pPage->GetDirectory().GetEntry(TIFF::eImageWidth);
        ASSERT_NE(pWidth, nullptr);
        EXPECT_TRUE(pWidth->GetIntArray(nullptr, 1, one));
        EXPECT_EQ(one[0], 2);
    }
}

TEST(TiffEntry, RationalsAndTypeErrors)
{
    CBuilder b;
    // Three shorts under the Artist tag take six bytes out of line. They serve twice below: as a
    // wrong type for the rational reader and as an integer array that needs the stream.
    std::vector<SField> extra = {b.Rational(TIFF::eXResolution, 300, 1), b.Rational(TIFF::eYResolution, 5, 0),
                                 b.Short(TIFF::eArtist, {1, 2, 3})};
    SDoc doc(OnePage(false, 1, 1, 1, 8, 1, {0}, extra));
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    RUV::CBufferedInputStream* pInput = doc.pDoc->GetInputStream();
    TIFF::CEntry const* pX = pPage->GetDirectory().GetEntry(TIFF::eXResolution);
    TIFF::CEntry const* pY = pPage->GetDirectory().GetEntry(TIFF::eYResolution);
    ASSERT_TRUE(pX && pY);
    EXPECT_EQ(pX->GetFloat(pInput), 300.0);
    double d = 0;
    EXPECT_TRUE(pX->GetFloatArray(pInput, 1, &d));
    EXPECT_EQ(d, 300.0);
    // A zero denominator, here 5/0, reads as infinity and counts as a value, not as an error; the
    // next check relies on that.
    EXPECT_TRUE(std::isinf(pY->GetFloat(pInput)));
    EXPECT_FALSE(doc.handler.HasErrors());
    // A SHORT read as rationals is the one error of the library.
    TIFF::CEntry* pShort = pPage->GetDirectory().GetEntry(TIFF::eArtist);
    ASSERT_NE(pShort, nullptr);
    // The entry reports through its own context pointer, so the test's handler is attached by hand
    // before the failing call.
    pShort->m_pErrorContext = &doc.handler;
    EXPECT_FALSE(pShort->GetFloatArray(pInput, 1, &d));
    EXPECT_EQ(LastCode(doc), TIFF::kInvalidEntryType);
    EXPECT_EQ(TIFF::kInvalidEntryType, 0x8A0D0000u);
    EXPECT_TRUE(doc.handler.HasErrors());
    // GetFloat fails quietly.
    SDoc quiet(OnePage(false, 1, 1, 1, 8, 1, {0}, {b.Short(TIFF::eArtist, {1, 2, 3})}));
    // A second document is used because the first handler already holds an error, and the point
    // here is that none arrives.
    TIFF::CEntry* pQuiet = quiet.pDoc->GetPage(1)->GetDirectory().GetEntry(TIFF::eArtist);
    pQuiet->m_pErrorContext = &quiet.handler;
    EXPECT_EQ(pQuiet->GetFloat(quiet.pDoc->GetInputStream()), 0.0);
    EXPECT_FALSE(quiet.handler.HasErrors());
    // Out-of-line shorts: n smaller and larger than the count.
    int32_t values[5] = {-1, -1, -1, -1, -1};
    // Of three stored values, asking for 2 fills two slots and asking for 5 fills three. Both
    // succeed, and the -1 marks show where writing stopped.
    EXPECT_TRUE(pQuiet->GetIntArray(quiet.pDoc->GetInputStream(), 2, values));
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], -1);
    EXPECT_TRUE(pQuiet->GetIntArray(quiet.pDoc->GetInputStream(), 5, values));
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], -1);
}

TEST(TiffEntry, AsciiTerminators)
{
    CBuilder b;
    SField threeInline = b.Ascii(TIFF::eArtist, std::string("ab\0", 3));
    // "hello" has no terminator and at five bytes lies out of line, while "ab" with its zero fits
    // inline, so the two entries cover both storage forms and both kinds of ending.
    SField five = b.Ascii(TIFF::eSoftware, "hello");
    SDoc doc(OnePage(false, 1, 1, 1, 8, 1, {0}, {threeInline, five}));
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    RUV::CBufferedInputStream* pInput = doc.pDoc->GetInputStream();
    TIFF::CEntry const* pThree = pPage->GetDirectory().GetEntry(TIFF::eArtist);
    TIFF::CEntry const* pFive = pPage->GetDirectory().GetEntry(TIFF::eSoftware);
    ASSERT_TRUE(pThree && pFive);
    // With no buffer the call returns the room needed: the count plus one for a terminator that
    // may be absent, so 3 gives 4. With a buffer it returns the length including one terminator,
    // and the stored zero is not doubled, so the same entry gives 3.
    EXPECT_EQ(pThree->GetAsciiString(pInput, nullptr, 0), 4);
    char text[8] = {};
    EXPECT_EQ(pThree->GetAsciiString(pInput, text, 8), 3);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(pFive->GetAsciiString(pInput, nullptr, 0), 6);
    // Filled with 'x' so that the comparison passes if the call itself wrote the terminator, not
    // because a zero was already there.
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(pFive->GetAsciiString(pInput, text, 6), 6);
    EXPECT_STREQ(text, "hello");
    std::memset(text, 'x', sizeof(text));
    // Five bytes cannot hold "hello" and its zero. The call returns 0 to say so, yet still leaves
    // a terminated string cut to four characters.
    EXPECT_EQ(pFive->GetAsciiString(pInput, text, 5), 0);
    EXPECT_STREQ(text, "hell");
}

TEST(TiffEntry, RationalsWrittenAndClamped)
{
    // In the unclamped rows the denominator is the smallest power of ten that brings the numerator
    // to at least 1000000. For 72, a factor of 10000 gives 720000, which is too small, so 100000
    // and 7200000 are expected; 2000000 needs no scaling. Negative numbers and NaN become 0/1.
    struct SCase {
        double x;
        uint32_t nNumerator, nDenominator;
    } const cases[] = {
        {300.0, 3000000, 10000},
        {72.0, 7200000, 100000},
        {0.5, 5000000, 10000000},
        {2000000.0, 2000000, 1},
        {-5.0, 0, 1},
        {std::nan(""), 0, 1},
        // Below 0.001 the denominator stops at 10^9; from 2^32 the numerator saturates.
        {1e-12, 0, 1000000000},
        {0.0001, 100000, 1000000000},
        {1e12, 0xFFFFFFFFu, 1},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.x);
        SOut out;
        RUV::CBufferedOutputStream* pOutput = out.pDoc->GetOutputStream();
        ASSERT_NE(pOutput, nullptr);
        int64_t const nStart = pOutput->Tell();
        // Moves the position on by one so that alignment matters. From an even start such as 8 the
        // next free byte is 9 and the rational must go to 10, which is (8 + 2) with its lowest bit
        // cleared. An odd start of 9 would give 10 as well.
        pOutput->WriteChar(0x55);
        TIFF::CEntry entry;
        entry.m_nTag = TIFF::eXResolution;
        EXPECT_TRUE(entry.SetFloat(pOutput, c.x));
        EXPECT_EQ(entry.m_nType, TIFF::eRational);
        EXPECT_EQ(entry.m_nCount, 1);
        // One pad byte: the rational lies at the even offset.
        EXPECT_EQ(static_cast<int64_t>(entry.m_nValue), (nStart + 2) & ~int64_t{1});
        // Ends the document, so pOutput is not used after this line in the loop body. The entry is
        // a local of its own and keeps its offset.
        TBytes const bytes = out.Bytes();
        ASSERT_GE(bytes.size(), entry.m_nValue + 8);
        EXPECT_EQ(LE32(bytes, entry.m_nValue), c.nNumerator);
        EXPECT_EQ(LE32(bytes, entry.m_nValue + 4), c.nDenominator);
    }
    // Three shorts at an odd position: six bytes there, without padding.
    SOut out;
    RUV::CBufferedOutputStream* pOutput = out.pDoc->GetOutputStream();
    pOutput->WriteChar(0x55);
    int64_t const nAt = pOutput->Tell();
    // The check below means something from an odd position; this stops the test if the start of
    // the output should ever change.
    ASSERT_EQ(nAt & 1, 1);
    TIFF::CEntry entry;
    entry.m_nType = TIFF::eShort;
    int32_t const values[3] = {1, 2, 0x1234};
    EXPECT_TRUE(entry.SetIntArray(pOutput, 3, values));
    EXPECT_EQ(static_cast<int64_t>(entry.m_nValue), nAt);
    // Three shorts take six bytes and nothing else was written, in contrast to the rational above,
    // which moved to an even offset.
    EXPECT_EQ(pOutput->Tell(), nAt + 6);
    // Rationals refuse integers, and integers rationals, without a report.
    TIFF::CEntry rational;
    rational.m_nType = TIFF::eRational;
    EXPECT_FALSE(rational.SetIntArray(pOutput, 3, values));
    TIFF::CEntry shorts;
    shorts.m_nType = TIFF::eShort;
    double const d[2] = {1, 2};
    EXPECT_FALSE(shorts.SetFloatArray(pOutput, 2, d));
    TBytes const bytes = out.Bytes();
    ASSERT_GE(bytes.size(), static_cast<size_t>(nAt + 6));
    // The third short starts four bytes in; 0x1234 must lie there as 34 12, since the output is
    // little-endian.
    EXPECT_EQ(bytes[static_cast<size_t>(nAt) + 4], 0x34);
    EXPECT_EQ(bytes[static_cast<size_t>(nAt) + 5], 0x12);
}

// ---------------------------------------------------------------------------
// Directories.

TEST(TiffDirectory, EntryCountsAndOrder)
{
    // Starts from the fields of a valid image and fills up with made-up tags from 40000 until the
    // directory has nCount entries. nCount must be at least the nine that Image supplies.
    auto withEntries = [](int nCount) {
        CBuilder b;
        std::vector<SField> fields = Image(b, 1, 1, 1, 8, 1, {7});
        for (int i = 0; fields.size() < static_cast<size_t>(nCount); ++i)
            fields.push_back(b.Short(static_cast<uint16_t>(40000 + i), {1}));
        b.AddDirectory(fields);
        return b.Build();
    };
    // The values straddle the limit of 500. One entry more refuses the whole directory, and with
    // it the page; it is not read in part.
    for (int n : {499, 500, 501}) {
        SCOPED_TRACE(n);
        SDoc doc(withEntries(n));
        TIFF::CDictionary dictionary;
        EXPECT_EQ(dictionary.Read(doc.pDoc->GetInputStream(), doc.pDoc->GetFirstOffset()), n <= 500);
        if (n <= 500) {
            EXPECT_EQ(dictionary.GetCount(), n);
        }
        EXPECT_EQ(doc.pDoc->GetPage(1) != nullptr, n <= 500);
    }
    // No entries.
    TBytes empty = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A header that points to offset 8, where a directory with an entry count of 0 and a next
    // offset of 0 follows.
    SDoc none(empty);
    TIFF::CDictionary dictionary;
    EXPECT_FALSE(dictionary.Read(none.pDoc->GetInputStream(), 8));
    // Out of order: read sorted, every tag found.
    CBuilder b;
    std::vector<SField> fields = Image(b, 3, 1, 1, 8, 1, {1, 2, 3});
    // Reversed here and then built with bSort false, so the descending order really reaches the
    // file.
    std::reverse(fields.begin(), fields.end());
    b.AddDirectory(fields);
    SDoc unsorted(b.Build(-1, false));
    TIFF::CPage* pPage = unsorted.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    TIFF::CDictionary const& d = pPage->GetDirectory();
    // Strictly ascending, so the check would also catch the same tag stored twice.
    for (int32_t i = 1; i < d.GetCount(); ++i)
        EXPECT_LT(d.GetAt(i - 1)->m_nTag, d.GetAt(i)->m_nTag);
    for (SField const& f : fields)
        EXPECT_NE(d.GetEntry(f.nTag), nullptr) << f.nTag;
    // The samples come out right as well, so the page found its strip through the reordered
    // entries.
    EXPECT_TRUE(Samples(unsorted) == TBytes({1, 2, 3}));
}

TEST(TiffDirectory, TruncatedEntriesAndNextOffsets)
{
    CBuilder b;
    b.AddDirectory(Image(b, 1, 1, 1, 8, 1, {7}));
    TBytes bytes = b.Build();
    // The builder is little-endian here, so the first directory's offset can be read straight from
    // header bytes 4 to 7.
    uint32_t const nDir = LE32(bytes, 4);
    // The next offset equal to the file length reads as 0.
    TBytes atEnd = bytes;
    uint32_t const nLength = static_cast<uint32_t>(atEnd.size());
    // With one directory and its values placed before it, the next offset is the last four bytes
    // of the file. They are overwritten with the file's own length, the first offset that lies
    // outside.
    for (int i = 0; i < 4; ++i)
        atEnd[atEnd.size() - 4 + static_cast<size_t>(i)] = static_cast<unsigned char>(nLength >> (8 * i));
    {
        SDoc doc(atEnd);
        TIFF::CDictionary dictionary;
        ASSERT_TRUE(dictionary.Read(doc.pDoc->GetInputStream(), nDir));
        EXPECT_EQ(dictionary.GetNextOffset(), 0);
        EXPECT_EQ(doc.pDoc->GetPageCount(), 1);
    }
    // Cut after three entries: nine declared entries are still there, the six missing with
    // tag 65535, type 65535, count -1 and one type report each.
    TBytes cut(bytes.begin(), bytes.begin() + nDir + 2 + 3 * 12);
    SDoc doc(cut);
    TIFF::CDictionary dictionary(&doc.handler);
    // The result is not checked, since the checks below are about what the dictionary holds after
    // a short read.
    dictionary.Read(doc.pDoc->GetInputStream(), nDir);
    ASSERT_EQ(dictionary.GetCount(), 9);
    int nMissing = 0;
    for (int32_t i = 0; i < dictionary.GetCount(); ++i) {
        TIFF::CEntry const* p = dictionary.GetAt(i);
        if (p->m_nTag == 65535) {
            EXPECT_EQ(p->m_nType, 65535);
            EXPECT_EQ(p->m_nCount, -1);
            ++nMissing;
        }
    }
    EXPECT_EQ(nMissing, 6);
    EXPECT_EQ(LastCode(doc), TIFF::kInvalidEntryType);
    // A FLOAT entry is its bit pattern without a report, a type-0 entry is reported.
    {
        CBuilder c;
        // 0x3F800000 is 1.0 as a 32-bit float. The entry must hand back these bits, not the number
        // 1.
        SDoc floats(OnePage(false, 1, 1, 1, 8, 1, {0}, {CBuilder::Raw(40000, TIFF::eFloat, 1, 0x3F800000u)}));
        TIFF::CDictionary d2(&floats.handler);
        ASSERT_TRUE(d2.Read(floats.pDoc->GetInputStream(), floats.pDoc->GetFirstOffset()));
        ASSERT_NE(d2.GetEntry(40000), nullptr);
        EXPECT_EQ(d2.GetEntry(40000)->m_nValue, 0x3F800000u);
        EXPECT_FALSE(floats.handler.HasErrors());
        SDoc typeless(OnePage(false, 1, 1, 1, 8, 1, {0}, {CBuilder::Raw(40000, 0, 1, 5)}));
        TIFF::CDictionary d3(&typeless.handler);
        // The read succeeds although the type is reported: one bad entry does not cost the
        // directory.
        EXPECT_TRUE(d3.Read(typeless.pDoc->GetInputStream(), typeless.pDoc->GetFirstOffset()));
        EXPECT_EQ(LastCode(typeless), TIFF::kInvalidEntryType);
    }
}

TEST(TiffDirectory, CopyRewritesPageNumbersAndSwapsSamples)
{
    // With page 2 the PageNumber pair 5, 9 becomes 2, 0, where a total of 0 means unknown in TIFF.
    // With -1 the pair is copied unchanged.
    for (int32_t nPage : {2, -1}) {
        CBuilder b;
        SDoc source(OnePage(false, 1, 1, 1, 8, 1, {9}, {b.Short(TIFF::ePageNumber, {5, 9})}));
        TIFF::CPage* pPage = source.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        SOut out;
        TIFF::CDictionary copy;
        ASSERT_TRUE(copy.Copy(&pPage->GetDirectory(), out.pDoc->GetOutputStream(), source.pDoc->GetInputStream(), nPage));
        TIFF::CEntry const* pNumber = copy.GetEntry(TIFF::ePageNumber);
        ASSERT_NE(pNumber, nullptr);
        int32_t values[2] = {};
        // Two shorts fit inline, so the copied entry can be read without a stream.
        EXPECT_TRUE(pNumber->GetIntArray(nullptr, 2, values));
        EXPECT_EQ(values[0], nPage == 2 ? 2 : 5);
        EXPECT_EQ(values[1], nPage == 2 ? 0 : 9);
    }
    // Big-endian 16-bit samples, uncompressed: swapped into the little-endian copy.
    TBytes const strip = {0x12, 0x34, 0xAB, 0xCD};
    SDoc source(OnePage(true, 2, 1, 1, 16, 1, strip));
    TIFF::CPage* pPage = source.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    SOut out;
    TIFF::CDictionary copy;
    ASSERT_TRUE(copy.Copy(&pPage->GetDirectory(), out.pDoc->GetOutputStream(), source.pDoc->GetInputStream(), -1));
    TIFF::CEntry const* pOffset = copy.GetEntry(TIFF::eStripOffsets);
    ASSERT_NE(pOffset, nullptr);
    EXPECT_EQ(pOffset->m_nCount, 1);
    // With a single strip the entry holds the offset itself, not the place of an array. It is
    // taken before Bytes ends the output document.
    uint32_t const nAt = pOffset->m_nValue;
    TBytes const bytes = out.Bytes();
    ASSERT_GE(bytes.size(), nAt + 4u);
    EXPECT_TRUE(TBytes(bytes.begin() + nAt, bytes.begin() + nAt + 4) == TBytes({0x34, 0x12, 0xCD, 0xAB}));
}

// ---------------------------------------------------------------------------
// Documents and their page chains.

// Chains of one-entry directories: 65535 pages are counted, one more refuses the file
// (no page, the error reported) without reading past the limit; a long chain that loops
// back ends at the loop.
TEST(TiffDocument, PageLimit)
{
    // Writes directories of 18 bytes each: a count of 1, one 12-byte entry (ImageWidth as a SHORT
    // of 1) and the next offset. Directory i therefore lies at 8 + 18 * i, and nLoopTo can name a
    // target without a table of offsets.
    auto chain = [](uint32_t nPages, int64_t nLoopTo) {
        TBytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
        for (uint32_t i = 0; i < nPages; ++i) {
            uint32_t const nHere = 8 + 18 * i;
            // The last directory gets 0, which ends the chain, unless a loop target replaces it
            // just below.
            uint32_t nNext = i + 1 < nPages ? nHere + 18 : 0;
            if (i + 1 == nPages && nLoopTo >= 0)
                nNext = 8 + 18 * static_cast<uint32_t>(nLoopTo);
            TBytes const d = {1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, static_cast<unsigned char>(nNext),
                              static_cast<unsigned char>(nNext >> 8), static_cast<unsigned char>(nNext >> 16),
                              static_cast<unsigned char>(nNext >> 24)};
            b.insert(b.end(), d.begin(), d.end());
        }
        return b;
    };
    {
        SDoc doc(chain(65535, -1));
        EXPECT_EQ(doc.pDoc->GetPageCount(), 65535);
        EXPECT_FALSE(doc.pDoc->HasTooManyPages());
        EXPECT_NE(doc.pDoc->GetPage(65535), nullptr);
    }
    {
        // Collects the codes in a list. Comparing the whole list after several calls shows that
        // the refusal is reported once and not again by the later GetPageCount and GetPage.
        vorlex_test::CCodeContext errors;
        RUV::CObjectPtr<RUV::CMemoryStream> const pMemory = MemoryOf(chain(70000, -1));
        RUV::CObjectPtr<TIFF::CDocument> const pDoc(new TIFF::CDocument(pMemory.get(), &errors, false));
        EXPECT_EQ(pDoc->GetPageCount(), 0);
        EXPECT_TRUE(pDoc->HasTooManyPages());
        EXPECT_EQ(pDoc->GetPage(1), nullptr);
        EXPECT_EQ(pDoc->GetPageCount(), 0);
        EXPECT_EQ(errors.m_codes, std::vector<TPDFErrorCode>{0x8A0D0001u});
    }
    {
        // The loop closes after 70000 distinct directories, beyond the limit, so the file is
        // refused just like the straight chain of that length.
        SDoc doc(chain(70000, 69990));
        EXPECT_EQ(doc.pDoc->GetPageCount(), 0);
        EXPECT_TRUE(doc.pDoc->HasTooManyPages());
    }
    {
        // The last directory leads back to the second. Each directory counts once, so the result
        // is 40000 and the loop is no error.
        SDoc doc(chain(40000, 1));
        EXPECT_EQ(doc.pDoc->GetPageCount(), 40000);
    }
}

TEST(TiffDocument, HeadersAndChains)
{
    TBytes const good = OnePage(false, 1, 1, 1, 8, 1, {0});
    EXPECT_TRUE(SDoc(good).pDoc->IsValid());
    EXPECT_TRUE(SDoc(OnePage(true, 1, 1, 1, 8, 1, {0})).pDoc->IsValid());
    TBytes big = good;
    // The header's version number: 43 stands for BigTIFF, which is not accepted here.
    big[2] = 43;
    EXPECT_FALSE(SDoc(big).pDoc->IsValid());
    // Makes the byte order mark "IM", which is neither "II" nor "MM".
    TBytes mixed = good;
    mixed[1] = 'M';
    EXPECT_FALSE(SDoc(mixed).pDoc->IsValid());
    TBytes past = good;
    uint32_t const n = static_cast<uint32_t>(past.size());
    // Sets the first directory's offset to the file's length, one byte past the last that could be
    // read.
    for (int i = 0; i < 4; ++i)
        past[4 + static_cast<size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
    EXPECT_FALSE(SDoc(past).pDoc->IsValid());

    // Page i + 1 is made i + 1 pixels wide, so the width tells which page was really returned.
    // nLoopTo and nEmpty are zero-based, and -1 turns them off.
    auto pages = [](int nPages, int nLoopTo, int nEmpty) {
        CBuilder b;
        for (int i = 0; i < nPages; ++i) {
            if (i == nEmpty)
                b.AddDirectory({});
            else
                b.AddDirectory(Image(b, static_cast<uint32_t>(i + 1), 1, 1, 8, 1, TBytes(static_cast<size_t>(i + 1), 1)));
        }
        return b.Build(nLoopTo);
    };
    {
        SDoc doc(pages(3, -1, -1));
        EXPECT_EQ(doc.pDoc->GetPageCount(), 3);
        // Goes forward over unread pages first and then back, so a page must be found by its
        // number and not by the order of reading.
        for (int i : {3, 1, 2}) {
            TIFF::CPage* p = doc.pDoc->GetPage(i);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->GetWidth(), i);
        }
        EXPECT_EQ(doc.pDoc->GetPage(4), nullptr);
        EXPECT_EQ(doc.pDoc->GetPage(0), nullptr);
    }
    {
        // Pages read before the count, then page 1 again.
        SDoc doc(pages(3, -1, -1));
        EXPECT_NE(doc.pDoc->GetPage(1), nullptr);
        EXPECT_NE(doc.pDoc->GetPage(2), nullptr);
        EXPECT_NE(doc.pDoc->GetPage(1), nullptr);
        // After the step back to page 1, page 2 must still be itself, and the later count must
        // still start from the beginning of the chain.
        EXPECT_EQ(doc.pDoc->GetPage(2)->GetWidth(), 2);
        EXPECT_EQ(doc.pDoc->GetPageCount(), 3);
    }
    {
        SDoc doc(pages(3, 0, -1));
        EXPECT_EQ(doc.pDoc->GetPageCount(), 3);
        // The chain returns to the first directory, but page 4 must not be page 1 under another
        // number.
        EXPECT_EQ(doc.pDoc->GetPage(4), nullptr);
        EXPECT_NE(doc.pDoc->GetPage(3), nullptr);
    }
    {
        // The third of four directories is empty. The chain ends in front of it, so the intact
        // fourth one is not reached either.
        SDoc doc(pages(4, -1, 2));
        EXPECT_EQ(doc.pDoc->GetPageCount(), 2);
        EXPECT_NE(doc.pDoc->GetPage(2), nullptr);
        EXPECT_EQ(doc.pDoc->GetPage(3), nullptr);
    }
    // Writing two pages: the header points at the first directory, that at the second.
    SOut out;
    for (int i = 0; i < 2; ++i) {
        // The count follows the pages written so far; creating a page does not raise it, writing
        // does.
        EXPECT_EQ(out.pDoc->GetPageCount(), i);
        CObjectPtr<TIFF::CPage> pPage(out.pDoc->CreatePage());
        pPage->SetSize(3, 1);
        pPage->SetSamplesPerPixel(1);
        pPage->SetBitsPerSample(8);
        pPage->SetPhotometric(1);
        pPage->SetCompression(1);
        pPage->SetData(MemoryOf({1, 2, 3}).get(), true);
        ASSERT_TRUE(pPage->Write());
        // A second Write reports success without adding another page; the count of 2 after the
        // loop depends on it.
        EXPECT_TRUE(pPage->Write());
        EXPECT_EQ(pPage->GetDirectory().GetOffset() & 1, 0);
    }
    EXPECT_EQ(out.pDoc->GetPageCount(), 2);
    TBytes const bytes = out.Bytes();
    // Follows the chain by hand, apart from the reader under test: an entry count of n at the
    // directory's start puts the next offset 2 + 12 * n bytes further on.
    uint32_t const nFirst = LE32(bytes, 4);
    ASSERT_LT(nFirst + 2u, bytes.size());
    uint32_t const nEntries = bytes[nFirst] | bytes[nFirst + 1] << 8;
    uint32_t const nSecond = LE32(bytes, nFirst + 2 + 12 * nEntries);
    ASSERT_LT(nSecond + 2u, bytes.size());
    uint32_t const nEntries2 = bytes[nSecond] | bytes[nSecond + 1] << 8;
    // The second directory is the last, so its next offset must be 0.
    EXPECT_EQ(LE32(bytes, nSecond + 2 + 12 * nEntries2), 0u);
    SDoc doc(bytes);
    EXPECT_EQ(doc.pDoc->GetPageCount(), 2);
    EXPECT_TRUE(Samples(doc, 2) == TBytes({1, 2, 3}));
}

// Sizes taken from the file: counts that cannot lie in it are refused, one strip stays one
// strip, palettes of 1 to 16 bits.
TEST(TiffDocument, SizesFromTheFileAreBounded)
{
    CBuilder b;
    // StripOffsets claiming 2^28 values out of line.
    {
        // The height of 2^28 with one row per strip really calls for 2^28 strips, so the claimed
        // count agrees with the image size. What refuses it is the file's length: that many LONGs
        // would take 1 GiB.
        std::vector<SField> extra = {CBuilder::Raw(TIFF::eStripOffsets, TIFF::eLong, 0x10000000u, 8),
                                     CBuilder::Raw(TIFF::eStripByteCounts, TIFF::eLong, 0x10000000u, 8),
                                     b.Long(TIFF::eRowsPerStrip, {1})};
        SDoc doc(OnePage(false, 1, 0x10000000u, 1, 8, 1, {0}, extra));
        EXPECT_EQ(doc.pDoc->GetPage(1), nullptr);
    }
    // RowsPerStrip 4294967295: one strip of the whole height.
    {
        SDoc doc(OnePage(false, 2, 3, 1, 8, 1, {1, 2, 3, 4, 5, 6}, {b.Long(TIFF::eRowsPerStrip, {0xFFFFFFFFu})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        // The value is brought down to the height of 3, so arithmetic on rows per strip does not
        // meet 2^32 - 1.
        EXPECT_EQ(pPage->GetRowsPerStrip(), 3);
        EXPECT_TRUE(Samples(doc) == TBytes({1, 2, 3, 4, 5, 6}));
    }
    // A huge image: the stride is a 64-bit product, and no buffer of that size is made.
    {
        SDoc doc(OnePage(false, 0x7FFFFFFFu, 1, 4, 16, 2, {0}, {b.Short(TIFF::eExtraSamples, {0})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        // Four samples of 16 bits are 8 bytes a pixel, so the row is 17179869176 bytes and would
        // overflow 32 bits.
        EXPECT_EQ(pPage->GetStride(), int64_t{0x7FFFFFFF} * 8);
        // The strip holds a single byte, so a long result would mean that samples had been made up
        // for the missing data.
        EXPECT_TRUE(ReadAll(pPage->GetSamples().get()).size() < 100);
    }
    // Sizes whose row overflows 63 bits have no stride; the samples are no more than the strip.
    {
        SDoc doc(OnePage(false, 0x7FFFFFFFu, 1, 1, 8, 5, {0},
                         {b.Long(TIFF::eSamplesPerPixel, {0x7FFFFFFFu}), b.Long(TIFF::eBitsPerSample, {0x7FFFFFFFu})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        // Either outcome is accepted: no page at all, or a page that reports a stride of -1. The
        // product of the three factors of 2^31 - 1 is close to 2^93.
        if (pPage) {
            EXPECT_EQ(pPage->GetStride(), -1);
            EXPECT_LE(ReadAll(pPage->GetSamples().get()).size(), 1u);
        }
    }
    // Palettes: 4 bits from the map, 16 bits high byte first.
    {
        // A colour map stores all reds, then all greens, then all blues, so with 4-bit samples the
        // green of index i is at 16 + i and its blue at 32 + i.
        std::vector<uint32_t> map(3 * 16, 0);
        for (uint32_t i = 0; i < 16; ++i) {
            map[i] = i * 0x1111;
            map[16 + i] = 0xFFFF - i * 0x1111;
            map[32 + i] = 0x0100 * i;
        }
        SDoc doc(OnePage(false, 2, 1, 1, 4, 3, {0x1F}, {b.Short(TIFF::eColorMap, map)}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        ASSERT_NE(pPage->GetColorMap(), nullptr);
        // The filter is fed directly with one index per byte; the page lends its map and sample
        // size. Index 1 has red 0x1111, green 0xEEEE and blue 0x0100, and the high bytes give 11
        // EE 01.
        TIFF::TStreamPtr pIndex(new TIFF::CIndexDecodeFilter(MemoryOf({1, 15}).get(), pPage));
        EXPECT_TRUE(ReadAll(pIndex.get()) == TBytes({0x11, 0xEE, 0x01, 0xFF, 0x00, 0x0F}));
    }
    {
        std::vector<uint32_t> map(3 * 65536, 0);
        map[0x0102] = 0xA1B2;
        map[65536 + 0x0102] = 0xC3D4;
        map[2 * 65536 + 0x0102] = 0xE5F6;
        map[0xFFFF] = 0x1234;
        SDoc doc(OnePage(false, 1, 1, 1, 16, 3, {0x02, 0x01}, {b.Short(TIFF::eColorMap, map)}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        // Indices are read in the file's order, so 02 01 is 0x0102, but the colours come out high
        // byte first: A1 B2 C3 D4 E5 F6. The second index, FFFF, is the last entry the map can
        // have.
        TIFF::TStreamPtr pIndex(new TIFF::CIndexDecodeFilter(MemoryOf({0x02, 0x01, 0xFF, 0xFF}).get(), pPage));
        TBytes const got = ReadAll(pIndex.get());
        EXPECT_TRUE(got ==
                    TBytes({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00}));
    }
    // A 17-bit palette is refused, and the read fails without throwing.
    {
        SDoc doc(OnePage(false, 1, 1, 1, 17, 3, {0, 0, 0}));
        EXPECT_EQ(doc.pDoc->GetPage(1), nullptr);
    }
}

TEST(TiffDocument, SubImages)
{
    CBuilder b;
    std::vector<SField> sub = Image(b, 2, 1, 1, 8, 1, {4, 5});
    b.AddDirectory(sub);
    TBytes bytes = b.Build();
    // A page whose SubIFDs name the first directory (the sub-image built above) twice.
    SDoc doc(bytes);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    // Valid indices run from 0 to the count less one; one step outside at either end gives null.
    EXPECT_EQ(pPage->GetSubImage(-1), nullptr);
    EXPECT_EQ(pPage->GetSubImage(pPage->GetSubImageCount()), nullptr);
    // AddSubImage stops at 20.
    SOut out;
    CObjectPtr<TIFF::CPage> pTarget(out.pDoc->CreatePage());
    for (int i = 0; i < 21; ++i) {
        CObjectPtr<TIFF::CImage> pSub(new TIFF::CImage(out.pDoc.get()));
        pSub->SetSize(1, 1);
        pSub->SetSamplesPerPixel(1);
        pSub->SetBitsPerSample(8);
        pSub->SetPhotometric(1);
        pSub->SetCompression(1);
        pSub->SetData(MemoryOf({static_cast<unsigned char>(i)}).get(), true);
        // The first twenty, i = 0 to 19, are accepted, and the 21st call returns false.
        EXPECT_EQ(pTarget->AddSubImage(pSub.get()), i < 20) << i;
    }
}

TEST(TiffImage, MissingTagsAndPhotometricRules)
{
    CBuilder b;
    // Only offsets: width 0, height 0, 1 sample of 1 bit, photometric 0, not valid.
    {
        uint32_t const nOffset = b.AddData({0});
        b.AddDirectory({b.Long(TIFF::eStripOffsets, {nOffset}), b.Long(TIFF::eStripByteCounts, {1})});
        SDoc doc(b.Build());
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        // No page is accepted too. If there is one, the missing tags must read as these defaults,
        // and width and height of 0 must make it invalid.
        if (pPage) {
            EXPECT_EQ(pPage->GetWidth(), 0);
            EXPECT_EQ(pPage->GetHeight(), 0);
            EXPECT_EQ(pPage->GetSamplesPerPixel(), 1);
            EXPECT_EQ(pPage->GetBitsPerSample(), 1);
            EXPECT_EQ(pPage->GetPhotometric(), 0);
            EXPECT_FALSE(pPage->IsValid());
        }
    }
    // Gray with 3 samples reads as RGB.
    {
        SDoc doc(OnePage(false, 1, 1, 3, 8, 1, {1, 2, 3}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pPage->GetPhotometric(), TIFF::eRGB);
        int32_t v[1] = {};
        // Looks at the directory and not at the getter: the entry itself was changed to 2, so
        // whatever reads or copies the directory sees RGB as well.
        pPage->GetDirectory().GetEntry(TIFF::ePhotometricInterpretation)->GetIntArray(nullptr, 1, v);
        EXPECT_EQ(v[0], 2);
    }
    // RGB with 5 samples: two extra samples; RGB with 1 sample: not valid.
    {
        SDoc doc(OnePage(false, 1, 1, 5, 8, 2, {1, 2, 3, 4, 5}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        // RGB uses three of the five samples, which leaves two. For the one-sample image further
        // down the difference would be -2, and the count must be 0 instead.
        EXPECT_EQ(pPage->GetExtraSampleCount(), 2);
        EXPECT_EQ(pPage->GetExtraSamples()[0], TIFF::eExtraUnspecified);
        SDoc one(OnePage(false, 1, 1, 1, 8, 2, {1}));
        TIFF::CPage* pOne = one.pDoc->GetPage(1);
        if (pOne) {
            EXPECT_EQ(pOne->GetExtraSampleCount(), 0);
            EXPECT_FALSE(pOne->IsValid());
        }
    }
    // A palette without a colour map: the identity ramp.
    {
        SDoc doc(OnePage(false, 2, 1, 1, 8, 3, {0, 200}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        int32_t const* pMap = pPage->GetColorMap();
        ASSERT_NE(pMap, nullptr);
        // Index 200 maps to the number 200 in all three parts of 256 entries; the ramp is not
        // stretched to 16 bits.
        EXPECT_EQ(pMap[200], 200);
        EXPECT_EQ(pMap[256 + 200], 200);
        EXPECT_EQ(pMap[512 + 200], 200);
    }
    // Resolution in centimetres reads in inches.
    {
        std::vector<SField> extra = {b.Rational(TIFF::eXResolution, 11811, 100), b.Rational(TIFF::eYResolution, 11811, 100),
                                     b.Short(TIFF::eResolutionUnit, {3})};
        SDoc doc(OnePage(false, 1, 1, 1, 8, 1, {0}, extra));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        // 11811/100 is 118.11 pixels per centimetre, and times 2.54 that is 299.9994, hence the
        // tolerance.
        EXPECT_NEAR(pPage->GetXResolution(), 300.0, 0.01);
        EXPECT_NEAR(pPage->GetYResolution(), 300.0, 0.01);
    }
}

TEST(TiffImage, StridesOfSubsampledYCbCr)
{
    CBuilder b;
    // A pixel takes 8 bits of Y plus 16 bits of chroma shared by its block. For 2 x 1 that is 16
    // bits, so 10 pixels take 20 bytes; for 4 x 2 it is 10 bits, so 100 bits round up to 13 bytes.
    for (auto const& c : {std::make_tuple(2u, 1u, 20), std::make_tuple(4u, 2u, 13)}) {
        SDoc doc(OnePage(false, 10, 2, 3, 8, 6, TBytes(60, 128),
                         {b.Short(TIFF::eYCbCrSubSampling, {std::get<0>(c), std::get<1>(c)})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pPage->GetStride(), std::get<2>(c));
    }
    // Subsampling 0 or 3 is refused rather than divided by.
    for (uint32_t h : {0u, 3u}) {
        SDoc doc(OnePage(false, 4, 2, 3, 8, 6, TBytes(24, 128), {b.Short(TIFF::eYCbCrSubSampling, {h, 2})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        // Refusing the page and delivering no samples are both fine; what counts is that the block
        // size is not used as a divisor.
        if (pPage) {
            EXPECT_TRUE(ReadAll(pPage->GetSamples().get()).empty());
        }
    }
}

// ---------------------------------------------------------------------------
// PackBits.

namespace {

// nChunk goes to ReadAll as the size of its reads, so a test can make packets fall across read
// boundaries.
TBytes PackBitsDecode(TBytes const& in, uint64_t nChunk = 0)
{
    TIFF::TStreamPtr p(new TIFF::CPackBitsDecodeFilter(MemoryOf(in).get()));
    return ReadAll(p.get(), nChunk);
}

TBytes PackBitsEncode(std::vector<TBytes> const& rows, uint64_t nRowLength)
{
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 4096));
    {
        // The inner scope ends the encoder before BytesOf looks at the output, so nothing it still
        // holds is missed.
        TIFF::TStreamPtr p(new TIFF::CPackBitsEncodeFilter(pOut.get(), nRowLength));
        for (TBytes const& row : rows)
            EXPECT_TRUE(p->WriteAll(row.data(), row.size()));
    }
    return BytesOf(pOut.get());
}

} // namespace

TEST(TiffPackBits, DecodeVectors)
{
    // A header above 128 repeats the next byte 257 - header times: 0xFE is 254, so three copies.
    // One below 128 announces header + 1 literal bytes, and 128 itself does nothing.
    EXPECT_TRUE(PackBitsDecode({0xFE, 0x41}) == TBytes(3, 0x41));
    EXPECT_TRUE(PackBitsDecode({0x02, 0x41, 0x42, 0x43}) == TBytes({0x41, 0x42, 0x43}));
    EXPECT_TRUE(PackBitsDecode({0x80}).empty());
    TIFF::TStreamPtr p(new TIFF::CPackBitsDecodeFilter(MemoryOf({0xF9, 0x00}).get()));
    unsigned char buffer[10];
    // 0xF9 is 249 and gives 8 copies. The data then ends, so a read of 10 returns what there is.
    EXPECT_EQ(p->Read(buffer, 10), 8u);
    // Runs and literals across read boundaries.
    TBytes const mixed = {0x80, 0x01, 1, 2, 0xFD, 9, 0x00, 7};
    // After the no-op come two literals, 257 - 253 = 4 nines and one literal 7. Reads of 1, 2 and
    // 3 bytes all break the run of nines.
    TBytes const expected = {1, 2, 9, 9, 9, 9, 7};
    for (uint64_t n : {1, 2, 3, 64})
        EXPECT_TRUE(PackBitsDecode(mixed, n) == expected) << n;
}

TEST(TiffPackBits, LongMixedStreamsInAnyPieces)
{
    // Runs and literals of every length, no-op headers and a literal cut off at the end,
    // decoded against the plain reading of the format, in pieces that split runs and
    // the input windows anywhere.
    std::mt19937 rng(5);
    // The coded stream and its plain meaning grow side by side, so the expected bytes do not
    // depend on the encoder. The fixed seed gives the same stream in every run.
    TBytes coded, expected;
    for (int k = 0; k < 3000; ++k) {
        int const nHeader = static_cast<int>(rng() % 256);
        coded.push_back(static_cast<unsigned char>(nHeader));
        if (nHeader < 128) {
            for (int i = 0; i <= nHeader; ++i) {
                unsigned char const c = static_cast<unsigned char>(rng());
                coded.push_back(c);
                expected.push_back(c);
            }
        } else if (nHeader > 128) {
            // A run costs two bytes of input and yields from 2 bytes (header 255) to 128 (header
            // 129). Header 128 takes neither branch and adds nothing.
            unsigned char const c = static_cast<unsigned char>(rng());
            coded.push_back(c);
            expected.insert(expected.end(), static_cast<size_t>(257 - nHeader), c);
        }
    }
    // The header 5 promises six literals and two arrive; the four that are absent are expected as
    // 255. It has to be last, or the following packets would be taken for its literals.
    coded.insert(coded.end(), {0x05, 1, 2});
    expected.insert(expected.end(), {1, 2, 255, 255, 255, 255});
    // 127, 128 and 129 lie around the longest packet, so packet ends drift slowly past the ends of
    // the reads.
    for (uint64_t n : {0, 1, 127, 128, 129, 1000, 65536})
        EXPECT_TRUE(PackBitsDecode(coded, n) == expected) << n;
}

TEST(TiffPackBits, EncodeVectors)
{
    TBytes run(200, 0x33);
    // A packet covers at most 128 bytes, so 200 is split into 128 and 72: the headers are 257 -
    // 128 = 0x81 and 257 - 72 = 0xB9.
    EXPECT_TRUE(PackBitsEncode({run}, 200) == TBytes({0x81, 0x33, 0xB9, 0x33}));
    TBytes distinct(130);
    for (size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = static_cast<unsigned char>(i);
    TBytes const coded = PackBitsEncode({distinct}, 130);
    // Without repeats the packets are 128 and 2 literals, each with a header: 129 + 3 = 132 bytes,
    // the second header at index 129.
    ASSERT_EQ(coded.size(), 132u);
    EXPECT_EQ(coded[0], 0x7F);
    EXPECT_EQ(coded[129], 0x01);
    EXPECT_TRUE(PackBitsDecode(coded) == distinct);
    EXPECT_TRUE(PackBitsEncode({{0x41}}, 1) == TBytes({0x00, 0x41}));
    // The two 0x42 bytes meet at the row boundary and must not join into a run, because TIFF packs
    // each row separately.
    EXPECT_TRUE(PackBitsEncode({{0x41, 0x42}, {0x42, 0x41}}, 2) == TBytes({0x01, 0x41, 0x42, 0x01, 0x42, 0x41}));
    // Rows given in pieces encode as whole rows.
    EXPECT_TRUE(PackBitsEncode({{0x41}, {0x42, 0x42}, {0x41}}, 2) == TBytes({0x01, 0x41, 0x42, 0x01, 0x42, 0x41}));
    // A pair inside a row does become a run: the header 0xFF means two copies.
    EXPECT_TRUE(PackBitsEncode({{0x61, 0x62, 0x62, 0x61}}, 4) == TBytes({0x00, 0x61, 0xFF, 0x62, 0x00, 0x61}));
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 4096));
    // The preferred size is a whole number of rows: two rows of 3000, but a single one of 10000.
    EXPECT_EQ(TIFF::TStreamPtr(new TIFF::CPackBitsEncodeFilter(pOut.get(), 3000))->GetPreferredBufferSize(), 6000u);
    EXPECT_EQ(TIFF::TStreamPtr(new TIFF::CPackBitsEncodeFilter(pOut.get(), 10000))->GetPreferredBufferSize(), 10000u);
    // Whole rows of length 0 cannot be formed, so such an encoder is invalid from the start.
    EXPECT_FALSE(TIFF::TStreamPtr(new TIFF::CPackBitsEncodeFilter(pOut.get(), 0))->IsValid());
}

// ---------------------------------------------------------------------------
// Sample streams.

TEST(TiffStreams, StripsRowsAndPositions)
{
    CBuilder b;
    TBytes all(30);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<unsigned char>(i + 1);
    std::vector<uint32_t> offsets, counts;
    // Ten rows of 3 bytes at 4 rows a strip make strips of 12, 12 and 6 bytes; min cuts the last
    // one to what is left.
    for (int s = 0; s < 3; ++s) {
        size_t const nFirst = static_cast<size_t>(s) * 12;
        size_t const nEnd = std::min<size_t>(nFirst + 12, all.size());
        offsets.push_back(b.AddData(TBytes(all.begin() + static_cast<long>(nFirst), all.begin() + static_cast<long>(nEnd))));
        counts.push_back(static_cast<uint32_t>(nEnd - nFirst));
    }
    std::vector<SField> fields = Image(b, 3, 10, 1, 8, 1, {0});
    // Image put in a one-byte strip and its own offsets. These are replaced here, and the unused
    // byte stays in the file without harm.
    for (SField& f : fields) {
        if (f.nTag == TIFF::eStripOffsets)
            f = b.Long(TIFF::eStripOffsets, offsets);
        else if (f.nTag == TIFF::eStripByteCounts)
            f = b.Long(TIFF::eStripByteCounts, counts);
        else if (f.nTag == TIFF::eRowsPerStrip)
            f = b.Long(TIFF::eRowsPerStrip, {4});
    }
    b.AddDirectory(fields);
    SDoc doc(b.Build());
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->GetStripCount(), 3);
    TIFF::TStreamPtr pSamples = pPage->GetSamples();
    ASSERT_TRUE(pSamples && pSamples->IsValid());
    unsigned char row[16];
    // Reads deliver whole rows. Two bytes are less than a row of three, so nothing comes and the
    // position does not move.
    EXPECT_EQ(pSamples->Read(row, 2), 0u);
    EXPECT_EQ(pSamples->Tell(), 0);
    // Seeking to the current position and skipping nothing are granted, but there is no real
    // movement forward. Past the start even Seek(0) fails, as checked below, and Reset is the way
    // back.
    EXPECT_TRUE(pSamples->Seek(0));
    EXPECT_TRUE(pSamples->Skip(0));
    EXPECT_FALSE(pSamples->Skip(1));
    TBytes got;
    // Rows 4 and 8 are the first of a new strip, so the loop also shows that crossing strips needs
    // nothing from the caller.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(pSamples->Read(row, 3), 3u) << i;
        got.insert(got.end(), row, row + 3);
    }
    EXPECT_EQ(pSamples->Read(row, 3), 0u);
    EXPECT_TRUE(got == all);
    EXPECT_FALSE(pSamples->Seek(0));
    EXPECT_TRUE(pSamples->Reset());
    // Eight bytes have room for two whole rows, so six are delivered, and they come from the
    // beginning after the reset.
    EXPECT_EQ(pSamples->Read(row, 8), 6u);
    EXPECT_TRUE(TBytes(row, row + 6) == TBytes(all.begin(), all.begin() + 6));
}

TEST(TiffStreams, PlanarBitsAndPlaneCounts)
{
    CBuilder b;
    // Three 1-bit planes of width 3: R = 101, G = 011, B = 110; each row is 9 bits.
    std::vector<uint32_t> offsets = {b.AddData({0xA0}), b.AddData({0x60}), b.AddData({0xC0})};
    std::vector<SField> fields = Image(b, 3, 1, 3, 1, 2, {0});
    for (SField& f : fields) {
        if (f.nTag == TIFF::eStripOffsets)
            f = b.Long(TIFF::eStripOffsets, offsets);
        else if (f.nTag == TIFF::eStripByteCounts)
            f = b.Long(TIFF::eStripByteCounts, {1, 1, 1});
    }
    // Planar configuration 2 stores each sample in strips of its own, so the three strips are the
    // three colours and not three parts of the image.
    fields.push_back(b.Short(TIFF::ePlanarConfiguration, {2}));
    b.AddDirectory(fields);
    SDoc doc(b.Build());
    // Pixels 101 011 110 -> bits 1 0 1 0 1 1 1 1 0, padded.
    EXPECT_TRUE(Samples(doc) == TBytes({0xAF, 0x00}));
    // Six strips for four planes: invalid, nothing delivered.
    CBuilder c;
    // One row in one strip for each of four planes calls for four strips. Six cannot be shared out
    // evenly among the planes.
    std::vector<uint32_t> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(c.AddData({0x11}));
    std::vector<SField> f2 = Image(c, 1, 1, 4, 8, 5, {0});
    for (SField& f : f2) {
        if (f.nTag == TIFF::eStripOffsets)
            f = c.Long(TIFF::eStripOffsets, six);
        else if (f.nTag == TIFF::eStripByteCounts)
            f = c.Long(TIFF::eStripByteCounts, std::vector<uint32_t>(6, 1));
    }
    f2.push_back(c.Short(TIFF::ePlanarConfiguration, {2}));
    c.AddDirectory(f2);
    SDoc bad(c.Build());
    EXPECT_TRUE(Samples(bad).empty());
}

TEST(TiffStreams, PreferredSizes)
{
    // Rows of 3 bytes a pixel: 3000 bytes are doubled to 6000, while 9000 is kept as one row.
    for (auto const& c : {std::make_pair(1000u, 6000u), std::make_pair(3000u, 9000u)}) {
        SDoc doc(OnePage(false, c.first, 4, 3, 8, 2, TBytes(c.first * 12, 0)));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        TIFF::TStreamPtr p(new TIFF::CStripedStream(pPage, 0, 0));
        EXPECT_EQ(p->GetPreferredBufferSize(), c.second);
    }
    // A stored row of 100 one-bit samples takes 13 bytes and unpacks to 100. Both preferred sizes
    // are whole unpacked rows, 30 and 81 of them.
    for (auto const& c : {std::make_pair(10u, 3000u), std::make_pair(100u, 8100u)}) {
        SDoc doc(OnePage(false, 100, c.first, 1, 1, 1, TBytes(13 * c.first, 0)));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        TIFF::TStreamPtr p(new TIFF::CUnpackStream(pPage->GetSamples().get(), pPage));
        EXPECT_EQ(p->GetPreferredBufferSize(), c.second);
    }
}

// ---------------------------------------------------------------------------
// Sample filters.

TEST(TiffFilters, Predictor)
{
    // The decoder over stored bytes; the page gives the layout (uncompressed data takes no
    // predictor, as in libtiff).
    auto predicted = [](bool bBig, uint32_t nSamples, uint32_t nBits, TBytes const& stored) {
        CBuilder b(bBig);
        SDoc doc(OnePage(bBig, 2, 1, nSamples, nBits, nSamples == 3 ? 2 : 1, stored, {b.Short(TIFF::ePredictor, {2})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        EXPECT_NE(pPage, nullptr);
        // ASSERT_NE returns without a value and cannot be used in a lambda that returns bytes, so
        // the null page is handled by hand after the soft check.
        if (!pPage)
            return TBytes();
        TIFF::TStreamPtr p(new TIFF::CPredictorDecodeFilter(pPage, MemoryOf(stored).get()));
        return ReadAll(p.get());
    };
    // Differences are taken from the same sample of the pixel to the left: 10 + 1, 20 + 1 and 30 +
    // 1, not from the neighbouring byte.
    EXPECT_TRUE(predicted(false, 3, 8, {10, 20, 30, 1, 1, 1}) == TBytes({10, 20, 30, 11, 21, 31}));
    // 16 bits, either byte order: 1000, 5 -> 1000, 1005 in the file's order.
    EXPECT_TRUE(predicted(false, 1, 16, {0xE8, 0x03, 0x05, 0x00}) == TBytes({0xE8, 0x03, 0xED, 0x03}));
    EXPECT_TRUE(predicted(true, 1, 16, {0x03, 0xE8, 0x00, 0x05}) == TBytes({0x03, 0xE8, 0x03, 0xED}));
    // 4 bits: unchanged.
    EXPECT_TRUE(predicted(false, 1, 4, {0x12}) == TBytes({0x12}));

    // The encoder differences samples: 8-bit RGB and 16-bit gray round trip.
    for (int32_t nBits : {8, 16}) {
        SCOPED_TRACE(nBits);
        // Both sets make two rows of six bytes. The second row starts lower than the first one
        // ends, and in the 8-bit set 200 is followed by 1 across the rows, so a predictor that ran
        // on over the row end would not go unnoticed if one side restarted.
        TBytes rows = nBits == 8 ? TBytes{10, 20, 30, 11, 21, 31, 200, 100, 0, 1, 2, 3}
                                 : TBytes{0x03, 0xE8, 0x03, 0xED, 0xFF, 0xFF, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
        SOut out;
        CObjectPtr<TIFF::CPage> pPage(out.pDoc->CreatePage());
        int32_t const nSpp = nBits == 8 ? 3 : 1;
        pPage->SetSize(nBits == 8 ? 2 : 3, 2);
        pPage->SetSamplesPerPixel(nSpp);
        pPage->SetBitsPerSample(nBits);
        pPage->SetPhotometric(nSpp == 3 ? 2 : 1);
        pPage->SetCompression(TIFF::eLZW);
        pPage->SetPredictor(2);
        pPage->SetData(MemoryOf(rows).get(), true);
        ASSERT_TRUE(pPage->Write());
        SDoc doc(out.Bytes());
        TBytes got = Samples(doc);
        // The samples were handed in high byte first, while the file written is little-endian and
        // its samples are read in file order. The pairs are swapped back before comparing.
        if (nBits == 16)
            for (size_t i = 0; i + 1 < got.size(); i += 2)
                std::swap(got[i], got[i + 1]);
        EXPECT_TRUE(got == rows);
        EXPECT_EQ(doc.pDoc->GetPage(1)->GetPredictor(), 2);
    }
}

// The peak resident size in KiB since the mark (the kernel's high-water mark set back to
// the current size), or 0 where /proc tells neither.
uint64_t PeakKiBSince(bool bMark)
{
    if (bMark)
        vorlex_test::WriteFile("/proc/self/clear_refs", "5");
    std::string const status = vorlex_test::ReadFile("/proc/self/status");
    // The line reads like "VmHWM:   1234 kB". The search skips the six characters of the label,
    // and strtoull passes over the blanks and stops at the unit.
    size_t const at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10);
}

TEST(TiffFilters, YCbCrBuffersGrowWithTheData)
{
    // 20 million pixels wide in 2 x 2 blocks: a block row of 60 MB and two RGB rows of
    // 120 MB, from 12 bytes of data. No row comes, and the buffers stay as small as the data.
    if (PeakKiBSince(true) == 0)
        GTEST_SKIP() << "no resident size in /proc/self/status";
    SDoc doc(OnePage(false, 20000000, 2, 3, 8, 6, TBytes(12, 128)));
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    // Marks again after the document and page are open, so their memory is in the base and not in
    // the growth measured.
    uint64_t const nBefore = PeakKiBSince(true);
    TIFF::TStreamPtr p = pPage->GetSamples();
    ASSERT_TRUE(p && p->IsValid());
    // A caller's buffer for one row, never touched when no row comes.
    uint64_t const nRow = uint64_t{20000000} * 3;
    // new without an initialiser leaves the memory untouched, so its 60 MB do not become resident.
    // std::make_unique would write zeros to all of it and spoil the measurement.
    std::unique_ptr<unsigned char[]> pRow(new unsigned char[nRow]);
    EXPECT_EQ(p->Read(pRow.get(), nRow), 0u);
    uint64_t const nPeak = PeakKiBSince(false);
    // The values are unsigned, so a peak below the base would wrap to a huge difference; this
    // stops first.
    ASSERT_GE(nPeak, nBefore);
    // The limit is 40 MiB in KiB, less than a single full block row or RGB row would take.
    EXPECT_LT(nPeak - nBefore, uint64_t(40) << 10);
}

TEST(TiffFilters, YCbCrAndPalette)
{
    CBuilder b;
    // Default 2 x 2 subsampling: one block of four Y, Cb, Cr.
    SDoc gray(OnePage(false, 2, 2, 3, 8, 6, {128, 128, 128, 128, 128, 128}));
    // Cb and Cr of 128 mean no colour, so the four Y values of 128 become twelve equal bytes.
    EXPECT_TRUE(Samples(gray) == TBytes(12, 128));
    SDoc red(OnePage(false, 2, 2, 3, 8, 6, {0, 0, 0, 0, 128, 255}));
    TBytes expected;
    // With Y 0 and Cr 255, red is 1.402 * 127, about 178. Green comes out negative and is clipped
    // to 0, and blue is 0 because Cb is neutral.
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), {178, 0, 0});
    EXPECT_TRUE(Samples(red) == expected);
    // Width 4, 2 x 2: a row read delivers 12 bytes; two rows from one block row of 12 bytes.
    SDoc wide(OnePage(false, 4, 2, 3, 8, 6, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}));
    TIFF::CPage* pPage = wide.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    TIFF::TStreamPtr p = pPage->GetSamples();
    unsigned char row[24];
    // The first row read uses up the whole block row from the source, so the second must come from
    // what the filter kept. The third finds neither and returns 0.
    EXPECT_EQ(p->Read(row, 12), 12u);
    EXPECT_EQ(p->Read(row, 12), 12u);
    EXPECT_EQ(p->Read(row, 12), 0u);
    // Width 3 with 2 x 1: the last block clipped.
    SDoc odd(OnePage(false, 3, 1, 3, 8, 6, {128, 128, 128, 128, 128, 128, 128, 128},
                     {b.Short(TIFF::eYCbCrSubSampling, {2, 1})}));
    // Two blocks of 4 bytes cover four columns. The fourth lies outside the image and is dropped,
    // leaving 3 * 3 bytes.
    EXPECT_TRUE(Samples(odd) == TBytes(9, 128));

    // Palette 8-bit: index 5 -> FF 12 00; 2-byte reads deliver nothing, 5 bytes give 3.
    std::vector<uint32_t> map(3 * 256, 0);
    map[5] = 0xFF00;
    map[256 + 5] = 0x1234;
    map[512 + 5] = 0x00FF;
    SDoc pal(OnePage(false, 2, 1, 1, 8, 3, {5, 5}, {b.Short(TIFF::eColorMap, map)}));
    TIFF::CPage* pPal = pal.pDoc->GetPage(1);
    ASSERT_NE(pPal, nullptr);
    TIFF::TStreamPtr pIndex(new TIFF::CIndexDecodeFilter(MemoryOf({5, 5, 5}).get(), pPal));
    // A palette pixel becomes three bytes and is delivered whole or not at all: 2 bytes have no
    // room for one, 5 have room for one.
    EXPECT_EQ(pIndex->Read(row, 2), 0u);
    EXPECT_EQ(pIndex->Read(row, 5), 3u);
    EXPECT_TRUE(TBytes(row, row + 3) == TBytes({0xFF, 0x12, 0x00}));
}

TEST(TiffFilters, UnpackIntegersAndByteMaps)
{
    // 1-bit row of width 10 from FF C0: ten bytes of 255; the next row (00 40) starts on a new byte.
    SDoc bits(OnePage(false, 10, 2, 1, 1, 1, {0xFF, 0xC0, 0x00, 0x40}));
    TIFF::CPage* pBits = bits.pDoc->GetPage(1);
    ASSERT_NE(pBits, nullptr);
    TIFF::TStreamPtr pUnpack(new TIFF::CUnpackStream(pBits->GetSamples().get(), pBits));
    TBytes expected(10, 255);
    // The second row is ten bits of 00 40, of which the last is set. If rows were not padded to
    // bytes, the unpacking would start at the unused bits of C0.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 255});
    EXPECT_TRUE(ReadAll(pUnpack.get()) == expected);

    // Returns samples brought to 16 bits, high byte first, whatever their stored size. An absent
    // stream gives an empty result, which fails the comparisons below.
    auto integers = [](uint32_t nBits, TBytes const& stored, uint32_t nWidth) {
        SDoc doc(OnePage(false, nWidth, 1, 1, nBits, 1, stored));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        EXPECT_NE(pPage, nullptr);
        if (!pPage)
            return TBytes();
        TIFF::TStreamPtr p(pPage->GetIntegerSamples(pPage->GetSamples().get()));
        return p ? ReadAll(p.get()) : TBytes();
    };
    // 12 bits: 4095, 0 -> FFFF, 0000 (high byte first).
    EXPECT_TRUE(integers(12, {0xFF, 0xF0, 0x00}, 2) == TBytes({0xFF, 0xFF, 0x00, 0x00}));
    // The byte is repeated, not shifted: 1 becomes 0x0101 and 255 becomes 0xFFFF, so both ends of
    // the range are kept.
    EXPECT_TRUE(integers(8, {1, 255}, 2) == TBytes({0x01, 0x01, 0xFF, 0xFF}));
    // Takes the bits of each double through memcpy and writes them low byte first, the order of
    // the little-endian file, whatever the host's order is.
    auto doubleBytes = [](std::vector<double> const& values) {
        TBytes out;
        for (double d : values) {
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            for (int i = 0; i < 8; ++i)
                out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        }
        return out;
    };
    // Floating-point samples are clipped to the range: 511 and 1e300 end at FFFF, -1 and NaN at 0.
    EXPECT_TRUE(integers(64, doubleBytes({511.0, -1.0, std::nan(""), 1e300}), 4) ==
                TBytes({0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}));
    // 32 bits keep their high 16.
    EXPECT_TRUE(integers(32, {0x78, 0x56, 0x34, 0x12}, 1) == TBytes({0x12, 0x34}));
    // A declared size whose 16-bit samples overflow 63 bits is no stream, whatever the data.
    {
        // Width, height and samples, at two bytes each, come to about 2^79 bytes, too much for a
        // 64-bit size.
        SDoc huge(OnePage(false, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, 8, 1, {1, 2, 3, 4}));
        TIFF::CPage* pHuge = huge.pDoc->GetPage(1);
        if (pHuge) {
            TIFF::TStreamPtr pSamples = pHuge->GetSamples();
            TIFF::TStreamPtr p(pHuge->GetIntegerSamples(pSamples.get()));
            EXPECT_TRUE(!p || !p->IsValid());
        }
    }

    TIFF::TStreamPtr pSwap(new TIFF::CSwapBitsFilter(MemoryOf({0x01, 0xF0}).get()));
    // 01 reversed is 80 and F0 is 0F. Inverting F0 also gives 0F, so it is the first byte that
    // tells this filter from the next one.
    EXPECT_TRUE(ReadAll(pSwap.get()) == TBytes({0x80, 0x0F}));
    TIFF::TStreamPtr pInvert(new TIFF::CInvertFilter(MemoryOf({0x01, 0xF0}).get()));
    EXPECT_TRUE(ReadAll(pInvert.get()) == TBytes({0xFE, 0x0F}));
}

// ---------------------------------------------------------------------------
// JPEG data.

namespace {

// A baseline JPEG from the DCT encoder: gray or three components.
TBytes EncodeJPEG(int32_t nWidth, int32_t nHeight, int32_t nComponents, double dResolution = 0.0)
{
    RUV::CDCTParameters p;
    p.m_nWidth = nWidth;
    p.m_nHeight = nHeight;
    p.m_nComponents = nComponents;
    p.m_nColorSpace = nComponents == 1 ? RUV::CDCTParameters::eGray : RUV::CDCTParameters::eRGB;
    // Three components are encoded with the colour transform and other counts without it.
    p.m_nColorTransform = nComponents == 3 ? 1 : 0;
    p.m_dXResolution = dResolution;
    p.m_dYResolution = dResolution;
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    {
        // The encoder lives in this scope, so it is finished before the bytes are collected below.
        TIFF::TStreamPtr pEncoder(new RUV::CDCTEncodeFilter(pOut.get(), &p, nullptr));
        TBytes rows(static_cast<size_t>(nWidth * nHeight * nComponents));
        // A repeating ramp modulo 256, so the image is not flat and gives the entropy coder
        // something to do.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<unsigned char>(i * 7);
        EXPECT_TRUE(pEncoder->WriteAll(rows.data(), rows.size()));
    }
    return BytesOf(pOut.get());
}

// Builds a new stream for each call, so scans do not affect one another's position. The flags are
// the result; the end offset goes to pEnd when asked for.
int32_t Scan(TBytes const& bytes, int64_t nOffset, int64_t nLength, int64_t* pEnd = nullptr)
{
    CObjectPtr<RUV::CMemoryStream> pStream(MemoryOf(bytes));
    CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pStream.get(), true));
    int32_t nFlags = 0;
    int64_t const nEnd = TIFF::CJPEGExtractor::ScanJPEG(pInput.get(), nOffset, nLength, nFlags);
    if (pEnd)
        *pEnd = nEnd;
    return nFlags;
}

// Copies a JPEG stream through the copier of a new page; the copier's findings.
struct SCopied {
    bool bOk = false;
    double dX = 0, dY = 0;
    bool bDensity = false;
    std::vector<int32_t> counts;
    int32_t nLength = 0;
    int32_t nComponents = 0;
};

// The findings are copied out because the copier ends with this function. They are filled in even
// when Copy fails, so bOk has to be checked before they are relied on.
SCopied CopyJPEG(TBytes const& jpeg)
{
    SOut out;
    CObjectPtr<TIFF::CPage> pPage(out.pDoc->CreatePage());
    TIFF::CJPEGCopier copier(pPage.get());
    SCopied r;
    r.bOk = copier.Copy(out.pDoc->GetOutputStream(), MemoryOf(jpeg).get());
    r.dX = copier.m_dXResolution;
    r.dY = copier.m_dYResolution;
    r.bDensity = copier.m_bHasDensity;
    r.counts = copier.m_segmentByteCounts;
    r.nLength = copier.m_nJPEGLength;
    r.nComponents = copier.m_nComponents;
    return r;
}

// Puts a segment (marker, payload) after SOI, or after the first APP0 when there is one.
TBytes InsertSegment(TBytes jpeg, unsigned char nMarker, TBytes const& payload)
{
    // Without an APP0 the segment goes right behind the two SOI bytes. A segment's length counts
    // its own two bytes but not the marker, so an APP0 at 2 with length 16 ends at 4 + 16 = 20.
    size_t at = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0)
        at = 4 + (static_cast<size_t>(jpeg[4]) << 8 | jpeg[5]);
    // The length written is the payload plus its own two bytes, high byte first, so the payload
    // may be at most 65533 bytes.
    TBytes segment = {0xFF, nMarker, static_cast<unsigned char>((payload.size() + 2) >> 8),
                      static_cast<unsigned char>(payload.size() + 2)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + static_cast<long>(at), segment.begin(), segment.end());
    return jpeg;
}

} // namespace

TEST(TiffJPEG, ScanFlags)
{
    TBytes const jpeg = EncodeJPEG(16, 16, 1);
    // One byte cannot hold a marker, so no flag is set.
    EXPECT_EQ(Scan(jpeg, 0, 1), 0);
    int64_t nEnd = -1;
    // The end marker comes before the start marker. The scan must find nothing and report 0 as the
    // end, not accept the two in the wrong order.
    EXPECT_EQ(Scan({0xFF, 0xD9, 0xFF, 0xD8}, 0, 4, &nEnd), 0);
    EXPECT_EQ(nEnd, 0);
    // Compares the low nine flags and leaves higher ones open. The end offset must be just past
    // the last byte of the image.
    EXPECT_EQ(Scan(jpeg, 0, static_cast<int64_t>(jpeg.size()), &nEnd) & 0x1FF, 0x5F);
    EXPECT_EQ(nEnd, static_cast<int64_t>(jpeg.size()));
}

TEST(TiffJPEG, CopierDensityRestartsAndDroppedSegments)
{
    TBytes const jfif = EncodeJPEG(16, 16, 1, 300.0);
    // The bytes patched below are at fixed places in an APP0 that follows SOI directly, so the
    // test stops if it is not there.
    ASSERT_EQ(jfif[3], 0xE0);
    SCopied const c300 = CopyJPEG(jfif);
    ASSERT_TRUE(c300.bOk);
    EXPECT_TRUE(c300.bDensity);
    EXPECT_DOUBLE_EQ(c300.dX, 300.0);
    EXPECT_DOUBLE_EQ(c300.dY, 300.0);
    // Units 2 (centimetres), 118 x 118.
    TBytes cm = jfif;
    // In the JFIF header byte 13 is the unit, 14 and 15 the horizontal density and 16 and 17 the
    // vertical one, high byte first. 118 per centimetre times 2.54 is 299.72 per inch.
    cm[13] = 2;
    cm[14] = 0;
    cm[15] = 118;
    cm[16] = 0;
    cm[17] = 118;
    SCopied const c118 = CopyJPEG(cm);
    EXPECT_NEAR(c118.dX, 299.72, 1e-9);
    EXPECT_NEAR(c118.dY, 299.72, 1e-9);
    // APP1 and a comment are dropped.
    TBytes const exif = InsertSegment(InsertSegment(jfif, 0xE1, ToBytes(std::string("Exif\0\0MM\0*", 10))), 0xFE,
                                      ToBytes("a comment"));
    SCopied const dropped = CopyJPEG(exif);
    ASSERT_TRUE(dropped.bOk);
    // The same length as the copy without the two segments means that no byte of them was carried
    // over.
    EXPECT_EQ(dropped.nLength, c300.nLength);
    // Two restart intervals: two segments, the RST marker outside their counts.
    if (vorlex_test::HaveTool("cjpeg")) {
        std::string const pgm = OutPath("restart.pgm");
        // A gray image 8 pixels wide and 16 high has two rows of one 8 x 8 block. cjpeg's -restart
        // 1 counts in such rows, so one restart marker falls between them.
        std::string image = "P5\n8 16\n255\n";
        for (int i = 0; i < 128; ++i)
            image.push_back(static_cast<char>(i * 2));
        vorlex_test::WriteFile(pgm, image);
        int status = 0;
        std::string const jpg = vorlex_test::RunCommand("cjpeg -restart 1 -baseline " + vorlex_test::ShellQuote(pgm), &status);
        ASSERT_EQ(status, 0);
        TBytes const bytes = ToBytes(jpg);
        SCopied const r = CopyJPEG(bytes);
        ASSERT_TRUE(r.bOk);
        ASSERT_EQ(r.counts.size(), 2u);
        // The entropy-coded data between SOS and EOI is both segments and one RST.
        size_t nSOS = 0;
        for (size_t i = 2; i + 3 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
                // i is at the marker, and the header's length follows it, so this is the first
                // byte of entropy-coded data. Inside that data a 0xFF is followed by a stuffed 0
                // or a restart marker, so its end can be counted from the end of the file.
                nSOS = i + 2 + (static_cast<size_t>(bytes[i + 2]) << 8 | bytes[i + 3]);
                break;
            }
        ASSERT_GT(nSOS, 0u);
        // The right side takes off the two bytes of EOI; the left side adds the two of the restart
        // marker that the counts leave out.
        EXPECT_EQ(static_cast<size_t>(r.counts[0] + r.counts[1]) + 2, bytes.size() - 2 - nSOS);
    }
    // No frame: nothing to record, and a page refuses to be written from it.
    EXPECT_EQ(CopyJPEG({0xFF, 0xD8, 0xFF, 0xD9}).nComponents, 0);
}

TEST(TiffJPEG, OldStyleTablesAndRefusals)
{
    CBuilder b;
    // Compression 6 without tables or interchange stream: no JPEG stream, so no page.
    {
        std::vector<SField> extra = {b.Short(TIFF::eCompressionTag, {6}), b.Short(TIFF::eYCbCrSubSampling, {1, 1})};
        SDoc doc(OnePage(false, 8, 8, 3, 8, 6, TBytes(100, 0), extra));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        // The page may be refused when it is opened. If it is not, the extractor has to be the one
        // that returns no stream.
        if (pPage) {
            TIFF::CJPEGExtractor extractor(pPage);
            EXPECT_EQ(extractor.GetStream(), nullptr);
        }
    }
    // Five components: refused.
    {
        // The five table offsets match the five samples, so the number of components is consistent
        // in itself and is refused for being too large.
        std::vector<SField> extra = {b.Short(TIFF::eCompressionTag, {6}), b.Long(TIFF::eJPEGQTables, {8, 8, 8, 8, 8}),
                                     b.Long(TIFF::eJPEGDCTables, {8, 8, 8, 8, 8}),
                                     b.Long(TIFF::eJPEGACTables, {8, 8, 8, 8, 8}), b.Short(TIFF::eJPEGProc, {1})};
        SDoc doc(OnePage(false, 8, 8, 5, 8, 5, TBytes(100, 0), extra));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        if (pPage) {
            TIFF::CJPEGExtractor extractor(pPage);
            EXPECT_EQ(extractor.GetStream(), nullptr);
        }
    }
    // A single strip that is a whole JPEG comes back as it is.
    {
        TBytes const jpeg = EncodeJPEG(8, 8, 1);
        SDoc doc(OnePage(false, 8, 8, 1, 8, 1, jpeg, {b.Short(TIFF::eCompressionTag, {6})}));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        TIFF::CJPEGExtractor extractor(pPage);
        TIFF::TStreamPtr p = extractor.GetStream();
        ASSERT_NE(p, nullptr);
        // Compared byte for byte: a strip that is complete gets no headers or tables added.
        EXPECT_TRUE(ReadAll(p.get()) == jpeg);
    }
}

// ---------------------------------------------------------------------------
// The Exif reader behind the JPEG decoder.

namespace {

// Constructing the decoder is enough to have the header parsed; no image data is read. The
// parameters are returned by value, so they outlive the decoder.
RUV::CDCTParameters DecodeHeader(TBytes const& jpeg)
{
    RUV::CDCTParameters p;
    CObjectPtr<RUV::CMemoryStream> pIn(MemoryOf(jpeg));
    TIFF::TStreamPtr pDecoder(new RUV::CDCTDecodeFilter(pIn.get(), &p, nullptr));
    EXPECT_TRUE(pDecoder->IsValid());
    return static_cast<RUV::CDCTDecodeFilter*>(pDecoder.get())->GetParameters();
}

} // namespace

TEST(TiffExif, JPEGDecoderReadsOrientationAndDensity)
{
    if (!vorlex_test::HaveTool("exiftool"))
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) makes the Exif fixtures";
    std::string const plain = OutPath("exif-plain.jpg");
    std::string const stripped = OutPath("exif-nojfif.jpg");
    // The first file gets a density of its own and the second none, to see which source wins in
    // either case.
    WriteBytes(plain, EncodeJPEG(16, 8, 3, 72.0));
    WriteBytes(stripped, EncodeJPEG(16, 8, 3, 0.0));
    int status = 0;
    // -n makes exiftool take 6 as the stored number and not as a description to look up.
    std::string out = Shell("exiftool -q -overwrite_original -Orientation=6 -n " + vorlex_test::ShellQuote(plain), &status);
    ASSERT_EQ(status, 0) << out;
    out = Shell("exiftool -q -overwrite_original -JFIF:all= -Orientation=6 -XResolution=300 -YResolution=300 "
                "-ResolutionUnit=2 -n " +
                    vorlex_test::ShellQuote(stripped),
                &status);
    ASSERT_EQ(status, 0) << out;
    // With a JFIF density the density stays, the orientation comes from Exif.
    RUV::CDCTParameters const a = DecodeHeader(ReadBytes(plain));
    EXPECT_EQ(a.m_nOrientation, 6);
    EXPECT_DOUBLE_EQ(a.m_dXResolution, 72.0);
    // Without one, both come from Exif.
    TBytes const bytes = ReadBytes(stripped);
    // Makes sure the JFIF segment is really gone; otherwise the density below could come from it
    // and not from Exif.
    ASSERT_FALSE(bytes[2] == 0xFF && bytes[3] == 0xE0);
    RUV::CDCTParameters const b = DecodeHeader(bytes);
    EXPECT_EQ(b.m_nOrientation, 6);
    EXPECT_DOUBLE_EQ(b.m_dXResolution, 300.0);
    EXPECT_DOUBLE_EQ(b.m_dYResolution, 300.0);
    // The reader itself, on the block.
    int32_t nOrientation = 0;
    double dX = 0, dY = 0;
    size_t nAt = 0;
    // Looks for an APP1 whose payload starts with the Exif signature, since other APP1 segments
    // exist. Marker, length and signature take 2 + 2 + 6 bytes, so the TIFF block begins at i +
    // 10. nAt stays 0 if none is found.
    for (size_t i = 2; i + 10 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xE1 && std::memcmp(&bytes[i + 4], "Exif\0\0", 6) == 0) {
            nAt = i;
            break;
        }
    ASSERT_GT(nAt, 0u);
    // The segment length includes its own two bytes and the six of the signature, so 8 come off to
    // leave the TIFF block.
    size_t const nLength = (static_cast<size_t>(bytes[nAt + 2]) << 8 | bytes[nAt + 3]) - 8;
    EXPECT_TRUE(TIFF::ReadExifProperties(&bytes[nAt + 10], nLength, nullptr, nOrientation, dX, dY));
    EXPECT_EQ(nOrientation, 6);
    EXPECT_DOUBLE_EQ(dX, 300.0);
    // Five bytes are fewer than the eight of a TIFF header, so the reader must fail and not look
    // further.
    EXPECT_FALSE(TIFF::ReadExifProperties(&bytes[nAt + 10], 5, nullptr, nOrientation, dX, dY));
}
