// The image sample filters: unpacking of 1, 2, 4, 8 and 16 bits in gray, RGB, CMYK, Lab and
// Indexed spaces (lookup clamped to the highest index, CMYK complemented except for mask
// reads, rows from byte boundaries), short sources, the box filter's spans and cell
// boundaries, reads past the last row, and layouts too large to read.
#include "ren_page_testdriver.h"

#include <libren/renstreams_image.h>

#include <duzuru/core/ruvstream.h>

#include "ren_colour_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RENDOC;

namespace {

using TBytes = std::vector<unsigned char>;

// A file whose objects from number 4 on are the colour spaces given (catalog 1, pages 2,
// page 3).
std::string SpacesPdf(std::vector<std::string> const& spaces)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
    objects.insert(objects.end(), spaces.begin(), spaces.end());
    return rentest::MakePdf(objects, "%PDF-1.7\n");
}

class CSpaces {
public:
    explicit CSpaces(std::vector<std::string> const& spaces) : m_driver(Write(SpacesPdf(spaces))) {}

    static std::string Write(std::string const& bytes)
    {
        static int s_n = 0;
        std::string const path = vorlex_test::ScratchPath("ren-streams-" + std::to_string(++s_n) + ".pdf");
        vorlex_test::WriteFile(path, bytes);
        return path;
    }
    PDF::CDocument* Document() { return m_driver.GetDocument(); }
    // Object 4 + i as a colour space.
    PDF::CColorSpace* Space(int i)
    {
        return PDF::CColorSpace::Create(Document(), Document()->GetFile()->GetObject(4 + i, 0));
    }
    PDF::CColorSpace* Device(int iType) { return Document()->CreateColorSpace(iType); }

    rentest::CPageDriver m_driver;
};

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Source(TBytes const& bytes)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Every output row of the filter, read one row at a time.
TBytes ReadRows(CUnpackFilter& filter, uint64_t nRow, int nRows)
{
    TBytes out;
    filter.Reset();
    TBytes row(nRow);
    for (int i = 0; i < nRows; ++i) {
        std::fill(row.begin(), row.end(), 0);
        EXPECT_EQ(filter.Read(row.data(), row.size()), nRow);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TBytes Unpack(int w, int h, int bits, PDF::CColorSpace* pSpace, TBytes const& data, bool bColor = true,
              bool bComplement = false)
{
    auto const pSource = Source(data);
    RUV::CObjectPtr<CUnpackFilter> const pFilter(
        new CUnpackFilter(w, h, bits, pSpace, pSource.get(), bColor, bComplement, nullptr));
    return ReadRows(*pFilter, pFilter->GetRowSize(), h);
}

} // namespace

TEST(RenUnpackFilter, DepthsOfGray)
{
    CSpaces spaces({});
    PDF::CColorSpace* const pGray = spaces.Device(DOC::CColorSpace::eDeviceGray);
    struct SCase {
        int bits;
        TBytes data;
        TBytes expected;
    };
    SCase const cases[] = {
        {1, {0xA0}, {255, 0, 255, 0}},
        {2, {0x1B}, {0, 85, 170, 255}},
        {4, {0x0F, 0x84}, {0, 255, 136, 68}},
        // Rows that end inside a byte: the leading samples of the last one.
        {1, {0xA5, 0xC0}, {255, 0, 255, 0, 0, 255, 0, 255, 255, 255}},
        {2, {0xE4, 0x80}, {255, 170, 85, 0, 170}},
        {4, {0x7F, 0xA0}, {119, 255, 170}},
        {8, {0, 7, 128, 255}, {0, 7, 128, 255}},
        // 16 bits: v × 255 / 65535 rounded down, so 0x8000 gives 127.
        {16, {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0xFF}, {0, 127, 255, 127}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(Unpack(int(c.expected.size()), 1, c.bits, pGray, c.data), c.expected);
    }
}

TEST(RenUnpackFilter, FourBitRgbRowWithPadding)
{
    CSpaces spaces({});
    auto const pSource = Source({0x0F, 0x0F, 0x00, 0xFF, 0x00});
    RUV::CObjectPtr<CUnpackFilter> const pFilter(new CUnpackFilter(
        3, 1, 4, spaces.Device(DOC::CColorSpace::eDeviceRGB), pSource.get(), true, false, nullptr));
    EXPECT_EQ(pFilter->GetPackedRowSize(), 5u) << "36 bits and 4 bits of padding";
    EXPECT_EQ(pFilter->GetLength(), 9);
    EXPECT_EQ(ReadRows(*pFilter, 9, 1), (TBytes{0, 255, 0, 255, 0, 0, 255, 255, 0}));
}

TEST(RenUnpackFilter, RowsStartAtByteBoundaries)
{
    CSpaces spaces({});
    // Width 9 at 1 bit: two bytes a row; the second row's first sample is bit 7 of byte 2.
    TBytes const rows = Unpack(9, 2, 1, spaces.Device(DOC::CColorSpace::eDeviceGray), {0xFF, 0x80, 0x00, 0x7F});
    TBytes expected(9, 255);
    TBytes second = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(rows, expected);
    // Mask reads (no colour) of a 1-bit image give 0 or 255 too.
    EXPECT_EQ(Unpack(4, 1, 1, nullptr, {0x50}, false), (TBytes{0, 255, 0, 255}));
}

TEST(RenUnpackFilter, CmykIsComplementedExceptForMasks)
{
    CSpaces spaces({"[/ICCBased 5 0 R]", "<< /N 4 /Alternate /DeviceCMYK /Length 0 >>\nstream\n\nendstream"});
    PDF::CColorSpace* const pCMYK = spaces.Device(DOC::CColorSpace::eDeviceCMYK);
    EXPECT_EQ(Unpack(1, 1, 8, pCMYK, {0, 0, 0, 255}), (TBytes{255, 255, 255, 0})) << "pure black ink";
    EXPECT_EQ(Unpack(1, 1, 8, pCMYK, {0, 0, 0, 255}, true, true), (TBytes{255, 255, 255, 0}))
        << "complemented once, whatever the option";
    EXPECT_EQ(Unpack(2, 1, 4, pCMYK, {0x0F, 0x00, 0xF0, 0x00}), (TBytes{255, 0, 255, 255, 0, 255, 255, 255}));
    // A mask read of the same bytes: one component a pixel, as they are.
    EXPECT_EQ(Unpack(4, 1, 8, pCMYK, {0, 0, 0, 255}, false), (TBytes{0, 0, 0, 255}));
    // The complement option alone (soft masks).
    EXPECT_EQ(Unpack(4, 1, 8, nullptr, {0, 1, 128, 255}, false, true), (TBytes{255, 254, 127, 0}));
    // ICCBased over a CMYK alternate.
    PDF::CColorSpace* const pICC = spaces.Space(0);
    ASSERT_NE(pICC, nullptr);
    ASSERT_EQ(pICC->GetType(), DOC::CColorSpace::eICCBased);
    EXPECT_EQ(Unpack(1, 1, 8, pICC, {0, 64, 0, 255}), (TBytes{255, 191, 255, 0}));
}

TEST(RenUnpackFilter, LabAndGrayPassThrough)
{
    CSpaces spaces({"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]"});
    PDF::CColorSpace* const pLab = spaces.Space(0);
    ASSERT_NE(pLab, nullptr);
    ASSERT_EQ(pLab->GetType(), DOC::CColorSpace::eLab);
    EXPECT_EQ(Unpack(2, 1, 8, pLab, {10, 128, 200, 255, 0, 1}), (TBytes{10, 128, 200, 255, 0, 1}));
    EXPECT_EQ(Unpack(2, 1, 4, pLab, {0x1F, 0x80, 0x04}), (TBytes{17, 255, 136, 0, 0, 68}));
}

TEST(RenUnpackFilter, IndexedLookupClampedToTheHighestIndex)
{
    CSpaces spaces({"[/Indexed /DeviceRGB 1 <FF000000FF00>]", "[/Indexed /DeviceCMYK 0 <00000000>]",
                    "[/Indexed /DeviceGray 3 <00557FFF>]"});
    PDF::CColorSpace* const pRGB = spaces.Space(0);
    ASSERT_NE(pRGB, nullptr);
    // 8 bits: the index 7 takes entry 1, the highest.
    EXPECT_EQ(Unpack(3, 1, 8, pRGB, {0, 1, 7}), (TBytes{255, 0, 0, 0, 255, 0, 0, 255, 0}));
    // 4 bits: the sample value itself (not scaled) is the index.
    EXPECT_EQ(Unpack(3, 1, 4, pRGB, {0x01, 0xF0}), (TBytes{255, 0, 0, 0, 255, 0, 0, 255, 0}));
    // A CMYK base: the looked-up bytes are complemented.
    EXPECT_EQ(Unpack(1, 1, 8, spaces.Space(1), {0}), (TBytes{255, 255, 255, 255}));
    // 2 bits over gray.
    EXPECT_EQ(Unpack(4, 1, 2, spaces.Space(2), {0x1B}), (TBytes{0x00, 0x55, 0x7F, 0xFF}));
    // 1 bit and 16 bits.
    EXPECT_EQ(Unpack(2, 1, 1, pRGB, {0x40}), (TBytes{255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(Unpack(2, 1, 16, pRGB, {0x00, 0x00, 0x01, 0x00}), (TBytes{255, 0, 0, 0, 255, 0}));
}

TEST(RenUnpackFilter, ShortSourcesAndSmallBuffers)
{
    CSpaces spaces({});
    PDF::CColorSpace* const pGray = spaces.Device(DOC::CColorSpace::eDeviceGray);
    // Three rows of 2 at 4 bits; the data ends within row 2: row 2 keeps the stale packed
    // byte and row 3 too.
    EXPECT_EQ(Unpack(2, 3, 4, pGray, {0x1F}), (TBytes{17, 255, 17, 255, 17, 255}));
    // A buffer smaller than one row reads nothing.
    auto const pSource = Source({1, 2, 3});
    RUV::CObjectPtr<CUnpackFilter> const pFilter(
        new CUnpackFilter(3, 1, 8, pGray, pSource.get(), true, false, nullptr));
    unsigned char aRow[3] = {9, 9, 9};
    EXPECT_EQ(pFilter->Read(aRow, 2), 0u);
    EXPECT_EQ(aRow[0], 9);
    EXPECT_EQ(pFilter->Read(aRow, 3), 3u);
    EXPECT_EQ(aRow[2], 3);
    // No source: rows of zeros (8-bit rows leave the caller's bytes).
    RUV::CObjectPtr<CUnpackFilter> const pNone(new CUnpackFilter(2, 1, 4, pGray, nullptr, true, false, nullptr));
    unsigned char aTwo[2] = {9, 9};
    EXPECT_EQ(pNone->Read(aTwo, 2), 2u);
    EXPECT_EQ(aTwo[0], 0);
    // Depths and sizes that make no row.
    for (int nBits : {0, -3, 17, 32}) {
        RUV::CObjectPtr<CUnpackFilter> const p(
            new CUnpackFilter(2, 1, nBits, pGray, pSource.get(), true, false, nullptr));
        EXPECT_EQ(p->GetRowSize(), 0u) << nBits;
        EXPECT_EQ(p->Read(aTwo, 2), 0u) << nBits;
    }
    RUV::CObjectPtr<CUnpackFilter> const pWide(
        new CUnpackFilter(2000000000, 1, 16, spaces.Device(DOC::CColorSpace::eDeviceCMYK), pSource.get(), true,
                          false, nullptr));
    EXPECT_EQ(pWide->GetRowSize(), 0u) << "a row of gigabytes is not read";
}

TEST(RenUnpackFilter, ReadLimitEndsTheSource)
{
    CSpaces spaces({});
    PDF::CColorSpace* const pGray = spaces.Device(DOC::CColorSpace::eDeviceGray);
    uint64_t const nPrevious = CUnpackFilter::SetReadLimit(4);
    // Rows of 2 bytes: two rows fit the limit, the third repeats the second.
    TBytes const rows = Unpack(2, 3, 8, pGray, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(CUnpackFilter::SetReadLimit(nPrevious), 4u);
    EXPECT_EQ(rows, (TBytes{1, 2, 3, 4, 0, 0})) << "8-bit rows past the limit leave the caller's bytes";
    CUnpackFilter::SetReadLimit(4);
    TBytes const packed = Unpack(4, 3, 4, pGray, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    CUnpackFilter::SetReadLimit(nPrevious);
    EXPECT_EQ(packed, (TBytes{17, 34, 51, 68, 85, 102, 119, 136, 85, 102, 119, 136}));
}

TEST(RenImageFilter, SpansAndCellBoundaries)
{
    EXPECT_EQ(CImageFilter::Spans(10, 4), (std::vector<int32_t>{2, 3, 2, 3}));
    EXPECT_EQ(CImageFilter::Spans(7, 7), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(CImageFilter::Spans(5, 1), (std::vector<int32_t>{5}));
    EXPECT_EQ(CImageFilter::Spans(8, 3), (std::vector<int32_t>{2, 3, 3}));
    for (int s : {1, 2, 9, 100, 1001})
        for (int n = 1; n <= s; n += 1 + s / 7) {
            auto const spans = CImageFilter::Spans(s, n);
            int nSum = 0;
            for (int v : spans) {
                EXPECT_GE(v, 1);
                nSum += v;
            }
            EXPECT_EQ(nSum, s) << s << " over " << n;
        }

    CSpaces spaces({});
    PDF::CColorSpace* const pGray = spaces.Device(DOC::CColorSpace::eDeviceGray);
    // 10 x 1 to 4 x 1 over the bytes 0 ... 9: cells start at 0, 3, 5 and 8 (the first two
    // samples, three, two, three).
    TBytes data;
    for (int i = 0; i < 10; ++i)
        data.push_back(static_cast<unsigned char>(i));
    auto const pSource = Source(data);
    RUV::CObjectPtr<CImageFilter> const pFilter(
        new CImageFilter(10, 1, 8, pGray, pSource.get(), 4, 1, true, false, nullptr));
    EXPECT_EQ(pFilter->GetLength(), 4);
    EXPECT_EQ(ReadRows(*pFilter, 4, 1), (TBytes{0, 3, 5, 8}));
    // Past the last row: the row length, nothing written.
    unsigned char aRow[4] = {7, 7, 7, 7};
    EXPECT_EQ(pFilter->Read(aRow, 4), 4u);
    EXPECT_EQ(aRow[0], 7);
    EXPECT_EQ(pFilter->Read(aRow, 3), 0u) << "a buffer smaller than a row";
}

TEST(RenImageFilter, AveragesBlocksOfRowsAndColumns)
{
    CSpaces spaces({});
    // 4 x 4 RGB, 2 bits per component, to 2 x 2: each output pixel averages 2 x 2 pixels.
    // Every pixel's components are (x, y, 3) at 2 bits: 0, 85, 170, 255 and 255.
    TBytes data;
    for (int y = 0; y < 4; ++y) {
        uint32_t bits = 0;
        for (int x = 0; x < 4; ++x)
            bits = (bits << 6) | uint32_t(x) << 4 | uint32_t(y) << 2 | 3;
        data.push_back(static_cast<unsigned char>(bits >> 16));
        data.push_back(static_cast<unsigned char>(bits >> 8));
        data.push_back(static_cast<unsigned char>(bits));
    }
    auto const pSource = Source(data);
    RUV::CObjectPtr<CImageFilter> const pFilter(new CImageFilter(
        4, 4, 2, spaces.Device(DOC::CColorSpace::eDeviceRGB), pSource.get(), 2, 2, true, false, nullptr));
    TBytes const rows = ReadRows(*pFilter, 6, 2);
    // Columns 0, 1: (0 + 85) / 2 = 42; columns 2, 3: (170 + 255) / 2 = 212.
    EXPECT_EQ(rows, (TBytes{42, 42, 255, 212, 42, 255, 42, 212, 255, 212, 212, 255}));
    // Targets are held within 1 ... the image's size.
    RUV::CObjectPtr<CImageFilter> const pHeld(new CImageFilter(
        4, 4, 2, spaces.Device(DOC::CColorSpace::eDeviceRGB), pSource.get(), 0, 99, true, false, nullptr));
    EXPECT_EQ(pHeld->GetTargetWidth(), 1);
    EXPECT_EQ(pHeld->GetTargetHeight(), 4);
}

TEST(RenImageFilter, HugeImageOverAFewBytesEndsQuickly)
{
    CSpaces spaces({});
    // 1,000,000 x 1,000,000 gray declared, 3 bytes given, to 4 x 4: every row after the data
    // repeats; the reads end without touching a trillion samples.
    auto const pSource = Source({200, 100, 50});
    RUV::CObjectPtr<CImageFilter> const pFilter(new CImageFilter(
        1000000, 1000000, 8, spaces.Device(DOC::CColorSpace::eDeviceGray), pSource.get(), 4, 4, true, false, nullptr));
    TBytes const rows = ReadRows(*pFilter, 4, 4);
    ASSERT_EQ(rows.size(), 16u);
    // The same without any source.
    RUV::CObjectPtr<CImageFilter> const pNone(new CImageFilter(
        1000000, 1000000, 1, spaces.Device(DOC::CColorSpace::eDeviceGray), nullptr, 4, 4, true, false, nullptr));
    EXPECT_TRUE(pNone->IsSourceAtEnd());
    EXPECT_EQ(ReadRows(*pNone, 4, 4), TBytes(16, 0));
    // The first row holds 200, 100, 50 and zeros: a quarter of the row is 250000 samples.
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[15], 0);
}
