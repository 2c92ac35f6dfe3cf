// The JPX filters: images encoded into JPX files decode to their rows again, through the
// decode filter and through opj_decompress; the conformance files decode like
// opj_decompress -upsample; check flags, palettes and refused descriptions.
#include <duzuru/core/ruvmessages.h>
#include <duzuru/filters/ruvcodecerrors.h>
#include <duzuru/filters/ruvfilterjpx.h>

#include <gtest/gtest.h>

#include "ruvfiltercodec_testutil.h"
#include "vorlex_test_jp2.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace codectest;

namespace {

// Rows are packed without gaps between samples, but each row starts on a fresh byte, so a row's
// last byte may end in unused bits. A 16-bit sample is stored high byte first.
struct SImage {
    int nWidth = 0, nHeight = 0, nComponents = 0, nBits = 8;
    TBytes rows;
};

uint64_t RowBytes(SImage const& s)
{
    // Adding 7 before the division rounds a partly used last byte up: 37 samples of 1 bit give (37
    // + 7) / 8 = 5 bytes, and 37 samples of 12 bits give (444 + 7) / 8 = 56. The 64-bit operands
    // keep the product from overflowing int.
    return (uint64_t(s.nWidth) * uint64_t(s.nComponents) * uint64_t(s.nBits) + 7) / 8;
}

// A picture whose samples are packed in nBits bits, most significant first.
SImage Picture(int nWidth, int nHeight, int nComponents, int nBits)
{
    SImage s{nWidth, nHeight, nComponents, nBits, {}};
    uint64_t const r = RowBytes(s);
    // The loop below only ORs set bits in, so the buffer must start at zero. This also leaves the
    // unused bits at the end of a row at zero, and the tests compare those bytes with the
    // decoder's output too.
    s.rows.assign(r * uint64_t(nHeight), 0);
    uint64_t const nMax = (uint64_t(1) << nBits) - 1;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            for (int c = 0; c < nComponents; ++c) {
                // The factor stays between 0.1 and 0.9, so samples keep clear of both ends of the
                // range: 8-bit values lie between 25 and 229. Adding c shifts the sine per
                // component, so swapped components show up as different rows.
                double const f = 0.5 + 0.4 * std::sin(x * 0.1 + c) * std::cos(y * 0.07);
                uint64_t const v = static_cast<uint64_t>(f * double(nMax)) & nMax;
                // Bit offset of the sample inside its row. With 4-bit grey, x = 3 starts at bit
                // 12: byte 1, low half, where the mask 0x80 >> (12 % 8) is 0x08 for its top bit.
                uint64_t const bit = (uint64_t(x) * uint64_t(nComponents) + uint64_t(c)) * uint64_t(nBits);
                for (int i = 0; i < nBits; ++i)
                    if ((v >> (nBits - 1 - i)) & 1)
                        s.rows[uint64_t(y) * r + (bit + uint64_t(i)) / 8] |= static_cast<unsigned char>(0x80u >> ((bit + uint64_t(i)) % 8));
            }
    return s;
}

RUV::CObjectPtr<RUV::CMemoryStream> Memory(TBytes const& data)
{
    return RUV::CObjectPtr<RUV::CMemoryStream>(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
}

// Returns the complete file for the image. The encoder writes to the target when it is destroyed,
// so it lives in an inner scope while the target outlives it; reading the target before that scope
// ends would give nothing. A palette arrives as entries one after the other, nPaletteColumns bytes
// each, and its size must be a multiple of that.
TBytes Encode(SImage const& s, int nColorSpace, int nQuality = 100, RUV::IErrorContext* pContext = nullptr,
              std::vector<unsigned char> const* pPalette = nullptr, int nPaletteColumns = 0)
{
    RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
    {
        RUV::CJPXParameters p;
        p.m_nWidth = s.nWidth;
        p.m_nHeight = s.nHeight;
        p.m_nComponents = s.nComponents;
        p.m_nBitsPerComponent = s.nBits;
        p.m_nColorSpace = nColorSpace;
        p.m_nQuality = nQuality;
        p.m_dXResolution = p.m_dYResolution = 150;
        if (pPalette) {
            // The table has to come from new[], because the encoder takes it over instead of
            // leaving it to the caller.
            p.m_pPalette = new unsigned char[pPalette->size()];
            std::memcpy(p.m_pPalette, pPalette->data(), pPalette->size());
            p.m_nPaletteColumns = nPaletteColumns;
            // Twelve bytes in three columns are four entries.
            p.m_nPaletteEntries = static_cast<int32_t>(pPalette->size()) / nPaletteColumns;
        }
        TStreamPtr encoder(new RUV::CJPXEncodeFilter(target, &p, pContext));
        // The constructor has moved the palette out of the parameters, so this function must not
        // delete it.
        EXPECT_EQ(nullptr, p.m_pPalette);
        EXPECT_TRUE(encoder->IsValid());
        // Rows in pieces that do not line up with them.
        uint64_t const nPiece = 1000;
        // The last piece is shorter than the others: a 37 x 23 RGB image has 2553 bytes and goes
        // in as 1000, 1000 and 553. The first piece ends one byte into the tenth row of 111 bytes,
        // so the encoder has to carry partial rows over between calls.
        for (uint64_t i = 0; i < s.rows.size(); i += nPiece)
            EXPECT_EQ(std::min(nPiece, s.rows.size() - i), encoder->Write(s.rows.data() + i, std::min(nPiece, s.rows.size() - i)));
        // All the rows are in, yet nothing has reached the target: output comes only with the end
        // of the encoder.
        EXPECT_EQ(0u, target->GetLength());
    }
    // The encoder leaves the stream positioned after its output, so it goes back to the start
    // before being read.
    target->Reset();
    return ReadAll(target);
}

// pParameters works both ways: callers set check flags or limits in it, and the decoder fills in
// the description of the image it found. That description, palette included, is still there for
// the caller after the decoder has gone.
TBytes DecodeAll(TBytes const& file, RUV::CJPXParameters* pParameters = nullptr, RUV::IErrorContext* pContext = nullptr,
                 uint64_t nChunk = 777)
{
    TStreamPtr decoder(new RUV::CJPXDecodeFilter(Memory(file), pParameters, pContext));
    // A refused file gives empty rows, so callers notice it through their checks of size or
    // contents.
    if (!decoder->IsValid())
        return {};
    return ReadAll(decoder, nChunk);
}

// Quality 100 has to be lossless, so the rows are compared byte for byte. The odd width of 37
// leaves unused bits at the end of rows below 8 bits, for example 148 bits in 19 bytes at 4 bits
// per sample.
TEST(JpxFilter, EncodedImagesDecodeToTheirRows)
{
    struct {
        int nComponents, nBits, nColorSpace;
    } const cases[] = {{1, 8, 0}, {3, 8, 1}, {1, 1, 0}, {1, 2, 0}, {1, 4, 0}, {3, 16, 1}, {1, 16, 0}, {4, 8, 2}, {1, 12, 0}};
    // Without the program only the second comparison is dropped; the round trip through the decode
    // filter still runs for every case.
    bool const opj = HaveProgram("opj_decompress");
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nComponents) + "x" + std::to_string(c.nBits));
        SImage const s = Picture(37, 23, c.nComponents, c.nBits);
        vorlex_test::CCodeContext context;
        TBytes const file = Encode(s, c.nColorSpace, 100, &context);
        EXPECT_TRUE(context.m_codes.empty());
        // A JP2 family file opens with a signature box of 12 bytes, so anything useful is longer.
        ASSERT_GT(file.size(), 12u);
        // A fresh set of parameters: the values checked below can only come from the file, not
        // from what was given to the encoder.
        RUV::CJPXParameters p;
        TBytes const rows = DecodeAll(file, &p);
        EXPECT_EQ(37, p.m_nWidth);
        EXPECT_EQ(c.nComponents, p.m_nComponents);
        EXPECT_EQ(c.nBits, p.m_nBitsPerComponent);
        EXPECT_EQ(c.nColorSpace, p.m_nColorSpace);
        EXPECT_EQ(s.rows, rows);
        // The comparison below addresses whole bytes, so it takes 8-bit and 16-bit samples only.
        // Packed samples of 1, 2, 4 and 12 bits and the four-component case rest on the round trip
        // above.
        if (!opj || c.nBits < 8 || c.nBits == 12 || c.nColorSpace == 2)
            continue;
        // Components and depth are part of the name, so no case reads a file left by another.
        std::string const base = TempPath("jpxfilter" + std::to_string(c.nComponents) + "_" + std::to_string(c.nBits));
        WriteFile(base + ".jpx", file);
        ASSERT_TRUE(RunShell("opj_decompress -i " + Quote(base + ".jpx") + " -o " + Quote(base + ".raw") + " >/dev/null 2>&1"));
        // opj_decompress writes raw planes, one after the other, 16-bit little-endian.
        TBytes const raw = ReadFile(base + ".raw");
        uint64_t const nSize = c.nBits > 8 ? 2 : 1;
        // The indices below rely on this size, so a mismatch has to end the test here.
        ASSERT_EQ(uint64_t(37 * 23 * c.nComponents) * nSize, raw.size());
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                for (int k = 0; k < c.nComponents; ++k) {
                    // Position in the planes against position in the interleaved rows: for x = 3,
                    // y = 2, k = 1 and 8 bits this is 851 + 74 + 3 = 928, while the same sample in
                    // the rows is at (74 + 3) * 3 + 1 = 232.
                    uint64_t const i = (uint64_t(k) * 23 * 37 + uint64_t(y) * 37 + uint64_t(x)) * nSize;
                    uint64_t const want = nSize == 1 ? raw[i] : raw[i] | uint64_t(raw[i + 1]) << 8;
                    uint64_t const at = (uint64_t(y) * 37 + uint64_t(x)) * uint64_t(c.nComponents) + uint64_t(k);
                    // The byte order differs between the two sides: a sample 0x1234 is 34 12 in
                    // the raw planes and 12 34 in the rows.
                    uint64_t const got = nSize == 1 ? s.rows[at] : uint64_t(s.rows[2 * at]) << 8 | s.rows[2 * at + 1];
                    ASSERT_EQ(want, got) << x << "," << y << "," << k;
                }
    }
}

TEST(JpxFilter, LossyEncodingStaysClose)
{
    SImage const s = Picture(64, 48, 3, 8);
    TBytes const file = Encode(s, 1, 60);
    TBytes const rows = DecodeAll(file);
    ASSERT_EQ(s.rows.size(), rows.size());
    double sum = 0;
    for (uint64_t i = 0; i < rows.size(); ++i)
        sum += (double(rows[i]) - double(s.rows[i])) * (double(rows[i]) - double(s.rows[i]));
    // A mean square error of 40 on 8-bit samples is a signal-to-noise ratio of about 32 dB. Exact
    // rows cannot be expected below quality 100.
    EXPECT_LT(sum / double(rows.size()), 40.0);
    EXPECT_LT(file.size(), s.rows.size());
}

// The coded component holds indices and the palette travels beside it. The decoder hands both back
// separately and does not expand the indices into colours.
TEST(JpxFilter, PalettesAndTheirTables)
{
    SImage s = Picture(20, 10, 1, 8);
    // Reducing the samples modulo 4 makes each of them a valid index into the four entries below.
    for (auto& b : s.rows)
        b = static_cast<unsigned char>(b % 4);
    std::vector<unsigned char> const palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // Colour space 1 describes the palette's three columns here, not the single component of
    // indices.
    TBytes const file = Encode(s, 1, 100, nullptr, &palette, 3);
    RUV::CJPXParameters p;
    TBytes const rows = DecodeAll(file, &p);
    ASSERT_EQ(4, p.m_nPaletteEntries);
    ASSERT_EQ(3, p.m_nPaletteColumns);
    ASSERT_NE(nullptr, p.m_pPalette);
    // The entries are named RGB, not the grey the codec keeps by default.
    EXPECT_EQ(1, p.m_nColorSpace);
    EXPECT_EQ(palette, TBytes(p.m_pPalette, p.m_pPalette + 12));
    EXPECT_EQ(s.rows, rows);
}

// Each case breaks one rule and keeps the other values usable, so a refusal can be put down to
// that one value. Refusal shows in IsValid and not in an exception.
TEST(JpxFilter, RefusedDescriptionsMakeInvalidEncoders)
{
    struct {
        char const* szName;
        int nWidth, nBits, nComponents, nColorSpace, nColumns;
        int aLab[6];
    } const cases[] = {
        {"no width", 0, 8, 1, 0, 0, {0, 100, -100, 100, -100, 100}},
        {"no bits", 10, 0, 1, 0, 0, {0, 100, -100, 100, -100, 100}},
        {"colour space 6", 10, 8, 1, 6, 0, {0, 100, -100, 100, -100, 100}},
        {"colour space -1", 10, 8, 1, -1, 0, {0, 100, -100, 100, -100, 100}},
        {"nine palette columns", 10, 8, 1, 1, 9, {0, 100, -100, 100, -100, 100}},
        {"Lab range of width 0", 10, 8, 3, 4, 0, {0, 100, 5, 5, -100, 100}},
    };
    for (auto const& c : cases) {
        RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
        {
            RUV::CJPXParameters p;
            p.m_nWidth = c.nWidth;
            p.m_nHeight = 5;
            p.m_nBitsPerComponent = c.nBits;
            p.m_nComponents = c.nComponents;
            p.m_nColorSpace = c.nColorSpace;
            // The range is three pairs of minimum and maximum. In the Lab case the second pair is
            // 5 to 5, which leaves that axis no extent.
            std::memcpy(p.m_aLabRange, c.aLab, sizeof(c.aLab));
            if (c.nColumns) {
                p.m_nPaletteColumns = c.nColumns;
                p.m_nPaletteEntries = 2;
                p.m_pPalette = new unsigned char[2 * c.nColumns]();
            }
            TStreamPtr encoder(new RUV::CJPXEncodeFilter(target, &p, nullptr));
            EXPECT_FALSE(encoder->IsValid()) << c.szName;
            EXPECT_EQ(8192u, encoder->GetPreferredBufferSize()) << c.szName;
        }
        // Checked after the encoder is gone, because a valid encoder writes its file at that
        // point; a refused one must leave the target untouched then as well.
        EXPECT_EQ(0, target->GetLength()) << c.szName;
    }
}

TEST(JpxFilter, DataThatIsNotJpeg2000IsReported)
{
    vorlex_test::CCodeContext context;
    RUV::CJPXParameters p;
    // A marker value: after the refusal it must still be there, which shows that the parameters
    // are not overwritten for data that could not be read.
    p.m_nWidth = 7;
    TStreamPtr decoder(new RUV::CJPXDecodeFilter(Memory(TBytes(100, 'x')), &p, &context));
    EXPECT_FALSE(decoder->IsValid());
    ASSERT_EQ(1u, context.m_codes.size());
    // Only the upper half is compared, which holds the level and the source of the code. The lower
    // half carries the particular error number.
    EXPECT_EQ(0x8A050000u, context.m_codes[0] & 0xFFFF0000u);
    EXPECT_EQ(7, p.m_nWidth);
    unsigned char b[4];
    EXPECT_EQ(0u, decoder->Read(b, 4));
}

// The target may already hold data. The encoder has to append its file at the current position and
// must not rewind or overwrite what comes before.
TEST(JpxFilter, EncoderOutputStartsAtTheTargetPosition)
{
    SImage const s = Picture(9, 7, 1, 8);
    RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
    TBytes const lead(1000, 'L');
    target->Write(lead.data(), lead.size());
    {
        RUV::CJPXParameters p;
        p.m_nWidth = 9;
        p.m_nHeight = 7;
        p.m_nComponents = 1;
        p.m_nBitsPerComponent = 8;
        TStreamPtr encoder(new RUV::CJPXEncodeFilter(target, &p, nullptr));
        EXPECT_EQ(s.rows.size(), encoder->Write(s.rows.data(), s.rows.size()));
        // The image is complete after 9 * 7 = 63 bytes, so further bytes are not accepted and the
        // count returned is 0.
        EXPECT_EQ(0u, encoder->Write(s.rows.data(), 5));
    }
    target->Reset();
    TBytes const all = ReadAll(target);
    // The 1000 leading bytes plus the 12 of the signature box; the iterators below also need at
    // least 1000 bytes.
    ASSERT_GT(all.size(), 1012u);
    EXPECT_EQ(lead, TBytes(all.begin(), all.begin() + 1000));
    TBytes const file(all.begin() + 1000, all.end());
    EXPECT_EQ(s.rows, DecodeAll(file));
}

// The conformance files against opj_decompress -upsample: 8-bit rows, sub-sampled
// components replicated, sYCC converted (Table G.1's limits: peak 4, MSE 4).
TEST(JpxFilter, ConformanceFilesDecodeLikeOpenJpeg)
{
    std::string const dir = vorlex_test::SharedTestData("jpeg2000-conformance");
    if (dir.empty() || !HaveProgram("opj_decompress"))
        GTEST_SKIP() << "the conformance files or opj_decompress (libopenjp2-tools) are not available";
    for (char const* szName : {"file1.jp2", "file2.jp2", "file3.jp2", "file4.jp2", "file5.jp2", "file6.jp2",
                               "file7.jp2", "file8.jp2", "file9.jp2", "subsampling_1.jp2"}) {
        SCOPED_TRACE(szName);
        TBytes const file = ReadFile(dir + "/" + szName);
        ASSERT_FALSE(file.empty());
        RUV::CJPXParameters p;
        p.m_nCheckFlags = 63;
        vorlex_test::CCodeContext context;
        TBytes const rows = DecodeAll(file, &p, &context);
        EXPECT_TRUE(context.m_codes.empty());
        ASSERT_FALSE(rows.empty());
        std::string const base = TempPath(std::string("jpxconf_") + szName);
        // opj_decompress applies embedded ICC profiles: the bare codestream keeps it from that.
        std::string input = dir + "/" + szName;
        // Walks the top-level boxes, each a 4-byte big-endian length that includes the header,
        // then a 4-byte type. A first box of length 12 moves the position to 12. The loop
        // condition keeps the eight header bytes inside the file.
        for (uint64_t at = 0; at + 8 <= file.size();) {
            uint64_t const L = uint64_t(file[at]) << 24 | uint64_t(file[at + 1]) << 16 | uint64_t(file[at + 2]) << 8 | file[at + 3];
            if (std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8) == "jp2c") {
                // Length 0 means that the box runs to the end of the file. A length past the end
                // is cut to the file size.
                uint64_t const end = L == 0 ? file.size() : std::min<uint64_t>(file.size(), at + L);
                input = base + ".j2k";
                WriteFile(input, TBytes(file.begin() + long(at) + 8, file.begin() + long(end)));
                break;
            }
            // A length below 8 cannot cover the box's own header, and with 0 the position would
            // never advance.
            if (L < 8)
                break;
            at += L;
        }
        std::string const name = szName;
        // The other files go in whole, because a bare codestream would lose the palette and colour
        // space boxes that opj_decompress needs to produce comparable samples.
        bool const bIcc = name == "file5.jp2" || name == "file7.jp2" || name == "file8.jp2";
        ASSERT_TRUE(RunShell("opj_decompress -upsample -i " + Quote(bIcc ? input : dir + "/" + szName) + " -o " +
                             Quote(base + ".raw") + " >/dev/null 2>&1"));
        TBytes const raw = ReadFile(base + ".raw");
        uint64_t const w = uint64_t(p.m_nWidth), h = uint64_t(p.m_nHeight), n = uint64_t(p.m_nComponents);
        uint64_t const bits = uint64_t(p.m_nBitsPerComponent);
        uint64_t const nSize = bits > 8 ? 2 : 1;
        uint64_t const nRow = (w * n * bits + 7) / 8;
        // Sample k of pixel i, gathered bit by bit from the packed rows, so it works for any
        // depth. With three 8-bit components, i = w + 2 and k = 1 give row 1, bit (2 * 3 + 1) * 8
        // = 56, which is byte 7 of that row. The result is signed so that differences can be
        // negative.
        auto ours = [&](uint64_t i, uint64_t k) {
            uint64_t const y = i / w, x = i % w;
            uint64_t const bit = (x * n + k) * bits;
            uint64_t v = 0;
            for (uint64_t b = 0; b < bits; ++b)
                v = v << 1 | ((rows[y * nRow + (bit + b) / 8] >> (7 - (bit + b) % 8)) & 1);
            return static_cast<int64_t>(v);
        };
        // With a palette opj_decompress writes the expanded colours.
        if (p.m_nPaletteEntries > 0) {
            // The filter's rows hold indices here, so they are looked up before comparing. The
            // table is stored entry by entry: with three columns, column 1 of entry 2 is byte 2 *
            // 3 + 1 = 7. No tolerance applies, as table values are copied and not computed.
            uint64_t const cols = uint64_t(p.m_nPaletteColumns);
            ASSERT_EQ(w * h * cols, raw.size());
            for (uint64_t i = 0; i < w * h; ++i)
                for (uint64_t k = 0; k < cols; ++k)
                    ASSERT_EQ(raw[k * w * h + i], p.m_pPalette[ours(i, 0) * cols + k]) << i;
            continue;
        }
        ASSERT_EQ(w * h * n * nSize, raw.size()) << w << "x" << h << "x" << n;
        // Peak and sum run over all components together, so both limits apply to the image as a
        // whole.
        int64_t peak = 0;
        double sum = 0;
        for (uint64_t k = 0; k < n; ++k)
            for (uint64_t i = 0; i < w * h; ++i) {
                uint64_t const j = (k * w * h + i) * nSize;
                int64_t const theirs = nSize == 1 ? raw[j] : (raw[j] | int64_t(raw[j + 1]) << 8);
                int64_t const e = ours(i, k) - theirs;
                peak = std::max(peak, e < 0 ? -e : e);
                sum += double(e) * double(e);
            }
        EXPECT_LE(peak, 4);
        EXPECT_LE(sum / double(w * h * n), 4.0);
    }
}

// Planes of distinct values per component (a ramp across them) for opj_compress.
std::vector<unsigned char> RampPlanes(int nWidth, int nHeight, std::vector<int> const& bases)
{
    // At 13 x 9 the ramp adds at most 12 + 16 = 28. Bases 10, 100 and 180 therefore give 10 to 38,
    // 100 to 128 and 180 to 208: no overlap between components and no wrap past 255, so a sample's
    // value tells which component it came from.
    std::vector<unsigned char> p;
    for (int base : bases)
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x)
                p.push_back(static_cast<unsigned char>(base + x + 2 * y));
    return p;
}

TBytes AsBytes(std::string const& s)
{
    return TBytes(s.begin(), s.end());
}

// opj_decompress's planes interleaved into rows of 8-bit samples.
TBytes Interleaved(std::vector<unsigned char> const& planes, uint64_t nPixels, uint64_t nComponents)
{
    TBytes rows(planes.size());
    // Planes of an unexpected size, including none at all, give an empty result that fails the
    // caller's comparison. With 117 pixels and three components, planes[117 + 2] becomes rows[2 *
    // 3 + 1].
    if (planes.size() != nPixels * nComponents)
        return {};
    for (uint64_t i = 0; i < nPixels; ++i)
        for (uint64_t k = 0; k < nComponents; ++k)
            rows[i * nComponents + k] = planes[k * nPixels + i];
    return rows;
}

// The file with the four bytes at the offset from the start of the named box's contents
// replaced by the big-endian value (two bytes when nBytes is 2).
std::string PatchBox(std::string file, char const* szType, size_t nOffset, uint32_t nValue, int nBytes = 4)
{
    // The search finds the 4-character type, so the contents begin 4 bytes further on. A missing
    // box gives an empty string, which callers must check for. The file is taken by value, so one
    // source can be patched in several ways.
    size_t const at = file.find(szType);
    if (at == std::string::npos)
        return {};
    // Highest byte first: 99 in four bytes is written as 00 00 00 63, and 4 in two bytes as 00 04.
    for (int i = 0; i < nBytes; ++i)
        file[at + 4 + nOffset + i] = static_cast<char>(nValue >> (8 * (nBytes - 1 - i)));
    return file;
}

// The codestream decides the number of components. A wrong count in the header costs one warning
// and changes nothing in the rows; an unknown colour space is replaced without a warning. In the
// patches, offset 3 of colr skips its three leading bytes and offset 8 of ihdr skips height and
// width.
TEST(JpxFilter, UnknownEnumeratedSpacesAndHeaderCountsFollowTheComponents)
{
    int const w = 13, h = 9;
    std::string const rgb = vorlex_test::OpjCompressPlanes("jpxcount_rgb", w, h, 3, RampPlanes(w, h, {10, 100, 180}));
    if (rgb.empty())
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    constexpr TPDFErrorCode kCountWarning = 0x0A05FFFAu;
    struct SCase {
        char const* szName;
        std::string file;
        bool bWarning;
    } const cases[] = {
        // EnumCS 99, which no decoder knows: the three components are RGB.
        {"unknown space", PatchBox(rgb, "colr", 3, 99), false},
        // The image header's NC against the codestream's Csiz of 3.
        {"header of 1", PatchBox(rgb, "ihdr", 8, 1, 2), true},
        {"header of 4", PatchBox(rgb, "ihdr", 8, 4, 2), true},
        {"both", PatchBox(PatchBox(rgb, "colr", 3, 99), "ihdr", 8, 1, 2), true},
        {"sound", rgb, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_FALSE(c.file.empty());
        RUV::CJPXParameters p;
        p.m_nCheckFlags = 63;
        vorlex_test::CCodeContext context;
        TBytes const rows = DecodeAll(AsBytes(c.file), &p, &context);
        EXPECT_EQ(3, p.m_nComponents);
        EXPECT_EQ(3, p.m_nColorChannels);
        EXPECT_EQ(1, p.m_nColorSpace);
        EXPECT_EQ(c.bWarning, std::count(context.m_codes.begin(), context.m_codes.end(), kCountWarning) == 1);
        // Together with the count above this rules out other codes beside the expected warning.
        EXPECT_EQ(c.bWarning ? 1u : 0u, context.m_codes.size());
        ASSERT_EQ(uint64_t(w * h * 3), rows.size());
        // OpenJPEG decodes the codestream's three components alike.
        std::vector<unsigned char> const peer = vorlex_test::OpjDecompressPlanes("jpxcount_peer", c.file);
        // No planes means there is nothing to compare with; the checks above stand on their own.
        if (!peer.empty()) {
            EXPECT_EQ(Interleaved(peer, uint64_t(w * h), 3), rows);
        }
    }
    EXPECT_NE(RUV::FindMessageTemplate(kCountWarning), nullptr);
}

// Each definition is channel, type and association. Type 0 is colour and type 1 is opacity;
// association 1, 2 or 3 names the colour and 0 the whole image. So {0, 0, 3} makes the first
// codestream channel the third colour.
TEST(JpxFilter, ChannelDefinitionsOrderTheSamplesOfAPixel)
{
    int const w = 13, h = 9;
    std::string const rgb = vorlex_test::OpjCompressPlanes("jpxchan_rgb", w, h, 3, RampPlanes(w, h, {10, 100, 180}));
    if (rgb.empty())
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    // Blue, green, red in the codestream: red, green, blue in the rows.
    std::string const reversed = vorlex_test::Jp2WithHeaderBoxes(
        rgb, vorlex_test::Jp2ChannelDefinitions({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}), {"cdef"});
    RUV::CJPXParameters p;
    p.m_nCheckFlags = 63;
    vorlex_test::CCodeContext context;
    TBytes const rows = DecodeAll(AsBytes(reversed), &p, &context);
    EXPECT_TRUE(context.m_codes.empty());
    ASSERT_EQ(uint64_t(w * h * 3), rows.size());
    // The first pixel is coded as 10, 100, 180, the bases of the planes, and must come out
    // reversed.
    EXPECT_EQ((TBytes{180, 100, 10}), TBytes(rows.begin(), rows.begin() + 3));
    EXPECT_EQ(3, p.m_nColorChannels);
    EXPECT_EQ(-1, p.m_nOpacityChannel);
    EXPECT_EQ(Interleaved(vorlex_test::OpjDecompressPlanes("jpxchan_rgb_rev", reversed), uint64_t(w * h), 3), rows);

    // Grey as a colour of the whole image with its opacity: grey, then opacity.
    std::string const ga = vorlex_test::OpjCompressPlanes("jpxchan_ga", w, h, 2, RampPlanes(w, h, {40, 200}));
    // A failure and not a skip, because opj_compress has already worked above.
    ASSERT_FALSE(ga.empty());
    std::string const defined =
        vorlex_test::Jp2WithHeaderBoxes(ga, vorlex_test::Jp2ChannelDefinitions({{0, 0, 0}, {1, 1, 0}}), {"cdef"});
    RUV::CJPXParameters q;
    q.m_nCheckFlags = 63;
    TBytes const grey = DecodeAll(AsBytes(defined), &q);
    ASSERT_EQ(uint64_t(w * h * 2), grey.size());
    EXPECT_EQ((TBytes{40, 200}), TBytes(grey.begin(), grey.begin() + 2));
    EXPECT_EQ(1, q.m_nColorChannels);
    // Channels are counted from 0 within a pixel, so 1 is the sample after the grey; -1 stands for
    // no opacity, as checked for the first image.
    EXPECT_EQ(1, q.m_nOpacityChannel);
    EXPECT_EQ(0x20, q.m_nCheckFlags & 0x60);  // opacity of the whole image, nothing in error
    EXPECT_EQ(Interleaved(vorlex_test::OpjDecompressPlanes("jpxchan_ga_def", defined), uint64_t(w * h), 2), grey);
}

TEST(JpxFilter, AnUnusableProfileIsAWarningAndTheColoursStay)
{
    int const w = 13, h = 9;
    std::string const rgb = vorlex_test::OpjCompressPlanes("jpxicc_rgb", w, h, 3, RampPlanes(w, h, {10, 100, 180}));
    if (rgb.empty())
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    // Rows of the unchanged file, the reference for the one with the replaced colour box. In that
    // box the lengths are given explicitly because its contents include zero bytes, at which a
    // plain C string would end.
    TBytes const plain = DecodeAll(AsBytes(rgb));
    ASSERT_EQ(uint64_t(w * h * 3), plain.size());
    // A profile of 128 zero bytes in place of the colour box: no colour space in it.
    std::string const bad = vorlex_test::Jp2WithHeaderBoxes(
        rgb, vorlex_test::Jp2Box("colr", std::string("\x02\x00\x00", 3) + std::string(128, '\0')), {"colr"});
    RUV::CJPXParameters p;
    vorlex_test::CCodeContext context;
    TBytes const rows = DecodeAll(AsBytes(bad), &p, &context);
    EXPECT_EQ(plain, rows);
    EXPECT_EQ(1, p.m_nColorSpace);  // RGB by the three components
    ASSERT_EQ(1u, context.m_codes.size());
    EXPECT_EQ(0x0A05FFC8u, context.m_codes[0]);
    EXPECT_EQ(RUV::eErrorLevelWarning, RUV::GetCodeLevel(context.m_codes[0]));
    // The number sits in the low 16 bits as a two's complement value: 65536 - 56 = 0xFFC8.
    EXPECT_EQ(context.m_codes[0], RUV::CJPXError::GetWarningCode(-56));
}

TEST(JpxFilter, ImagesPastTheMemoryBudgetAreRefusedAtOnce)
{
    // A few dozen bytes for 65535 x 65535 samples in two rows of tiles: one strip of a tile
    // row alone is 6 GiB. An image of 30000 x 30000 in one tile (0.9 GiB and more) is read
    // in strips of about 1 MiB that go on from each other: its first rows come at once,
    // within the budget.
    for (uint64_t nTileHeight : {uint64_t(32768), uint64_t(0)}) {
        for (uint64_t nComponents : {uint64_t(1), uint64_t(3)}) {
            std::string const bytes = nTileHeight
                                          ? vorlex_test::TinyCodestream(65535, 65535, nComponents, 65535, nTileHeight)
                                          : vorlex_test::TinyCodestream(30000, 30000, nComponents);
            auto const start = std::chrono::steady_clock::now();
            RUV::CJPXParameters p;
            vorlex_test::CCodeContext context;
            TStreamPtr decoder(new RUV::CJPXDecodeFilter(Memory(AsBytes(bytes)), &p, &context));
            unsigned char b[16];
            if (nTileHeight != 0) {
                EXPECT_FALSE(decoder->IsValid());
                ASSERT_EQ(1u, context.m_codes.size());
                EXPECT_EQ(RUV::CJPXError::GetErrorCode(-90), context.m_codes[0]);
                // Error codes carry the number below bit 15: 0x8000 - 90 = 0x7FA6. Checking the
                // literal as well pins the value that callers see, not just the function that
                // builds it.
                EXPECT_EQ(0x8A057FA6u, context.m_codes[0]);
                EXPECT_EQ(0u, decoder->Read(b, sizeof(b)));
            } else {
                EXPECT_TRUE(decoder->IsValid());
                EXPECT_EQ(sizeof(b), decoder->Read(b, sizeof(b)));
                EXPECT_TRUE(context.m_codes.empty());
            }
            // The time limit would expose a decoder that works through the whole image before it
            // answers or refuses.
            EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
        }
    }
    // The same image in tiles of 256 rows streams strip by strip within the budget.
    std::string const tiled = vorlex_test::TinyCodestream(2048, 512, 1, 2048, 256);
    TBytes const rows = DecodeAll(AsBytes(tiled));
    ASSERT_EQ(uint64_t(2048) * 512, rows.size());
    // 128 is the middle of the 8-bit range, which zero coefficients give after the level shift of
    // unsigned samples.
    EXPECT_EQ(128, rows[12345]);
}

TEST(JpxFilter, ACallersSmallerBudgetHoldsTheDecoderAndTheStrip)
{
    // 30000 x 30000 in one tile: strips of about 1 MiB, 8 MiB of 64-bit samples per strip.
    std::string const bytes = vorlex_test::TinyCodestream(30000, 30000, 1);
    // A budget of 8 MiB is used up by one strip's samples alone, about 1 Mi of them at 8 bytes,
    // which leaves no room for the decoder; 64 MiB holds both. A budget of 0 does not mean zero
    // bytes, as the image is accepted with it.
    struct Case {
        uint64_t nBudget;
        bool bValid;
    } const cases[] = {{0, true}, {uint64_t(64) << 20, true}, {uint64_t(8) << 20, false}};
    for (Case const& k : cases) {
        RUV::CJPXParameters p;
        p.m_nMemoryBudget = k.nBudget;
        vorlex_test::CCodeContext context;
        TStreamPtr decoder(new RUV::CJPXDecodeFilter(Memory(AsBytes(bytes)), &p, &context));
        unsigned char b[16];
        // The budget is settled in the constructor, so a refusal is known before any row is asked
        // for.
        EXPECT_EQ(k.bValid, decoder->IsValid()) << k.nBudget;
        if (k.bValid) {
            EXPECT_EQ(sizeof(b), decoder->Read(b, sizeof(b)));
            EXPECT_EQ(128, b[5]);
            EXPECT_TRUE(context.m_codes.empty());
        } else {
            ASSERT_EQ(1u, context.m_codes.size());
            EXPECT_EQ(0x8A057FA6u, context.m_codes[0]);
        }
    }
}

TEST(JpxFilter, ACodestreamThatDeliversNothingIsAnError)
{
    std::string bytes = vorlex_test::TinyCodestream(40, 30, 1);
    // FF 90 is the marker that starts a tile-part. Two bytes of marker and two of segment length
    // come before the 2-byte tile index, so offset 5 is the low byte of that index.
    size_t const sot = bytes.find("\xFF\x90");
    ASSERT_NE(std::string::npos, sot);
    bytes[sot + 5] = 7;  // a tile-part of a tile the image does not have
    vorlex_test::CCodeContext context;
    TStreamPtr decoder(new RUV::CJPXDecodeFilter(Memory(AsBytes(bytes)), nullptr, &context));
    // The main header is intact, so construction succeeds; the fault can only show once rows are
    // read.
    ASSERT_TRUE(decoder->IsValid());
    unsigned char b[64];
    EXPECT_EQ(0u, decoder->Read(b, sizeof(b)));
    ASSERT_FALSE(context.m_codes.empty());
    EXPECT_EQ(RUV::CJPXError::GetErrorCode(-19), context.m_codes[0]);
}

} // namespace
