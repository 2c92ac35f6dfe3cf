// Mask and alpha filters: unmatting against a soft mask, colour-key masks, channel
// selection (a selection of no bytes or none kept is no valid filter), and the image-size
// filter's cut, fill bytes and single report of a short stream.
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfparser.h>

#include <gtest/gtest.h>

#include "document/pdfcolor_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
using vorlex_test::CPieceStream;
using vorlex_test::ReadAllBytes;

// The tests hand on the raw pointer with .get() and the temporary owner dies at the end of that
// statement, so a filter has to hold its own reference to the stream to read it later.
TStreamPtr Source(TBytes data, uint64_t nPiece = UINT64_MAX)
{
    return TStreamPtr(new CPieceStream(std::move(data), nPiece));
}

class CMasks : public ::testing::Test {
protected:
    // Objects are numbered from 2 in the order listed: Object(2) is the first entry, Object(3) and
    // Object(4) are the mask arrays, and the 7 0 R in the ICCBased array means the sixth entry.
    // Inserting an entry shifts both that reference and the numbers used in the tests.
    pdfcolortest::CObjects m_objects{{"[/Indexed /DeviceRGB 5 <000000>]", "[0 10 200 255 0 0]",
                                      "[0 10 200 255 0 0 7]", "[/ICCBased 7 0 R]", "[/Indexed /DeviceGray 255 <00>]",
                                      "<< /N 4 /Alternate /DeviceCMYK /Length 0 >>\nstream\n\nendstream"}};
    PDF::CColorSpace* Device(DOC::CColorSpace::TType eType) { return m_objects->CreateColorSpace(eType); }
    PDF::CColorSpace* Object(int n) { return PDF::CColorSpace::Create(m_objects.get(), m_objects.Object(n)); }
};

// Builds an 8-bit record whose soft mask has one alpha byte per pixel, while the matte is given in
// colour-space units, not in bytes.
PDF::CUnmatteParameters Unmatte(PDF::CColorSpace* pSpace, int nWidth, TBytes alpha, std::vector<double> matte)
{
    PDF::CUnmatteParameters p;
    p.m_pColorSpace = pSpace;
    p.m_nBitsPerComponent = 8;
    p.m_nWidth = nWidth;
    p.m_pSMask = new RUV::CBufferedInputStream(Source(std::move(alpha)).get(), false, 8192);
    p.m_nSMaskBitsPerComponent = 8;
    // The count comes from the vector, not from the colour space, so a test can ask for a mismatch
    // on purpose.
    p.m_matte.m_nCount = static_cast<int32_t>(matte.size());
    for (size_t i = 0; i < matte.size(); ++i)
        p.m_matte.m_aComponents[i] = matte[i];
    return p;
}

TEST_F(CMasks, UnmatteRemovesThePreBlending)
{
    PDF::CColorSpace* pRGB = Device(DOC::CColorSpace::eDeviceRGB);
    // Matte 0, alpha 128: 64 -> 127; alpha 255 leaves samples; alpha 0 gives 255.
    PDF::CUnmatteParameters const p = Unmatte(pRGB, 3, {128, 255, 0}, {0, 0, 0});
    // In the second and third columns of output the limits show: 200 at alpha 128 would become 398
    // and is held at 255, and the pixel with alpha 0 turns 1, 2, 3 into 255 without a division.
    RUV::CObjectPtr<PDF::CUnmatteFilter> const pFilter(
        new PDF::CUnmatteFilter(Source({64, 0, 200, 10, 20, 30, 1, 2, 3}).get(), &p));
    ASSERT_TRUE(pFilter->IsValid());
    // 8190 is 2730 pixels of three bytes, the largest whole number of pixels that fits in 8192.
    EXPECT_EQ(pFilter->GetPreferredBufferSize(), 8190u);
    EXPECT_EQ(ReadAllBytes(pFilter.get()), (TBytes{127, 0, 255, 10, 20, 30, 255, 255, 255}));
    // Reset rewinds both streams.
    EXPECT_TRUE(pFilter->Reset());
    // Nine bytes again need the soft mask rewound too; a mask left at its end would end the output
    // at once.
    EXPECT_EQ(ReadAllBytes(pFilter.get()).size(), 9u);

    // Matte 0.5 in a 0..1 range is 127: 127 + (227 - 127) x 255 / 200 = 254; values
    // below the matte clamp at 0; either stream ending ends the output inside a row.
    PDF::CColorSpace* pGray = Device(DOC::CColorSpace::eDeviceGray);
    PDF::CUnmatteParameters const q = Unmatte(pGray, 4, {200, 10, 255}, {0.5});
    RUV::CObjectPtr<PDF::CUnmatteFilter> const pHalf(new PDF::CUnmatteFilter(Source({227, 0, 127, 99}).get(), &q));
    // The second sample is 127 - 127 x 255 / 10, far below 0. The fourth sample, 99, has no alpha
    // byte left and is dropped although the row is four pixels wide.
    EXPECT_EQ(ReadAllBytes(pHalf.get()), (TBytes{254, 0, 127}));

    // Invalid: matte of another count, depth other than 8, no soft mask.
    PDF::CUnmatteParameters r = Unmatte(pRGB, 3, {1}, {0});
    EXPECT_FALSE(RUV::CObjectPtr<PDF::CUnmatteFilter>(new PDF::CUnmatteFilter(Source({1}).get(), &r))->IsValid());
    // The record is built anew before each change, so that only one condition is broken at a time.
    r = Unmatte(pRGB, 3, {1}, {0, 0, 0});
    r.m_nSMaskBitsPerComponent = 1;
    EXPECT_FALSE(RUV::CObjectPtr<PDF::CUnmatteFilter>(new PDF::CUnmatteFilter(Source({1}).get(), &r))->IsValid());
    r = Unmatte(pRGB, 3, {1}, {0, 0, 0});
    r.m_pSMask = nullptr;
    EXPECT_FALSE(RUV::CObjectPtr<PDF::CUnmatteFilter>(new PDF::CUnmatteFilter(Source({1}).get(), &r))->IsValid());
    EXPECT_FALSE(
        RUV::CObjectPtr<PDF::CUnmatteFilter>(new PDF::CUnmatteFilter(Source({1}).get(), nullptr))->IsValid());
}

TEST_F(CMasks, ColorKeyMarksPixelsInsideTheRanges)
{
    PDF::CColorSpace* pRGB = Device(DOC::CColorSpace::eDeviceRGB);
    // [0 10 200 255 0 0] and the same with an odd seventh element that is ignored.
    for (int nMask : {3, 4}) {
        // Two RGB pixels per row. The first and the last pass all three ranges, the last with
        // green exactly 200. The second fails on blue 1 and the third on red 11. The lone 9 at the
        // end is no whole pixel and gives no output.
        RUV::CObjectPtr<PDF::CColorKeyFilter> const pFilter(new PDF::CColorKeyFilter(
            Source({5, 210, 0, 5, 210, 1, 11, 255, 0, 0, 200, 0, 9}).get(), m_objects.Object(nMask), 2, 8, pRGB));
        ASSERT_TRUE(pFilter->IsValid());
        unsigned char small[1];
        // One byte of room is less than the two a row gives. The refused read must consume
        // nothing, since the next line still expects all four results.
        EXPECT_EQ(pFilter->Read(small, 1), 0u);
        EXPECT_EQ(ReadAllBytes(pFilter.get()), (TBytes{255, 0, 0, 255})) << nMask;
    }
    // 4-bit gray samples against [3 9].
    PDF::CColorSpace* pGray = Device(DOC::CColorSpace::eDeviceGray);
    pdfcolortest::CObjects objects{{"[3 9]"}};
    // Three 4-bit samples take 12 bits and each row is padded to two bytes: 2, 9, 3 and then 10,
    // 3, 8. Both ends of the range count as inside, so 3 and 9 give 255 while 2 and 10 give 0.
    // Reading the padding as a sample would shift the second row.
    RUV::CObjectPtr<PDF::CColorKeyFilter> const pNarrow(
        new PDF::CColorKeyFilter(Source({0x29, 0x30, 0xA3, 0x80}).get(), objects.Object(2), 3, 4, pGray));
    EXPECT_EQ(ReadAllBytes(pNarrow.get()), (TBytes{0, 255, 255, 0, 255, 255}));
    // No colour space or no width: nothing to test against.
    EXPECT_FALSE(RUV::CObjectPtr<PDF::CColorKeyFilter>(
                     new PDF::CColorKeyFilter(Source({1}).get(), objects.Object(2), 3, 4, nullptr))
                     ->IsValid());
    EXPECT_FALSE(RUV::CObjectPtr<PDF::CColorKeyFilter>(
                     new PDF::CColorKeyFilter(Source({1}).get(), objects.Object(2), 0, 8, pGray))
                     ->IsValid());
}

TEST(ChannelFilter, SelectsBytesOfEachGroup)
{
    TBytes rgba;
    for (int i = 0; i < 400; ++i)
        rgba.push_back(static_cast<unsigned char>(i));
    struct SCase {
        // One entry per byte of a group; anything but 0 keeps the byte, as 2 and 9 do below.
        TBytes selection;
        // The 400 source bytes are 100 groups of four, so the length is 100 times the number of
        // bytes kept.
        int64_t nLength;
    };
    SCase const cases[] = {{{0, 0, 0, 1}, 100}, {{1, 1, 1, 0}, 300}, {{2, 0, 9, 0}, 200}};
    {
        // Fewer bytes of room than one group keeps deliver nothing.
        TBytes const rgb = {1, 1, 1, 0};
        RUV::CObjectPtr<PDF::CChannelFilter> const pFilter(new PDF::CChannelFilter(Source(rgba).get(), rgb.data(), 4));
        unsigned char two[2];
        EXPECT_EQ(pFilter->Read(two, 2), 0u);
        // 8192 source bytes hold 2048 groups, and each delivers three bytes, which makes 6144.
        EXPECT_EQ(pFilter->GetPreferredBufferSize(), 8192u / 4 * 3);
    }
    for (SCase const& c : cases) {
        RUV::CObjectPtr<PDF::CChannelFilter> const pFilter(
            new PDF::CChannelFilter(Source(rgba).get(), c.selection.data(), c.selection.size()));
        ASSERT_TRUE(pFilter->IsValid());
        EXPECT_EQ(pFilter->GetLength(), c.nLength);
        TBytes expected;
        for (size_t i = 0; i < rgba.size(); ++i)
            if (c.selection[i % 4])
                expected.push_back(rgba[i]);
        // Room for 7 bytes is no multiple of 2 or 3, so a read has to stop at a whole group
        // without losing the next one.
        EXPECT_EQ(ReadAllBytes(pFilter.get(), 7), expected);
        // Seek and skip move by whole groups.
        EXPECT_TRUE(pFilter->Seek(static_cast<int64_t>(c.nLength / 100 * 10)));
        unsigned char group[4] = {};
        EXPECT_GE(pFilter->Read(group, 4), 1u);
        EXPECT_EQ(group[0], expected[static_cast<size_t>(c.nLength / 100 * 10)]);
    }
    // The alpha bytes skipped by 10 groups.
    TBytes const alpha = {0, 0, 0, 1};
    RUV::CObjectPtr<PDF::CChannelFilter> const pAlpha(new PDF::CChannelFilter(Source(rgba).get(), alpha.data(), 4));
    EXPECT_TRUE(pAlpha->Skip(10));
    unsigned char b = 0;
    EXPECT_EQ(pAlpha->Read(&b, 1), 1u);
    // Ten groups are 40 source bytes, and the alpha of the next group is at index 43.
    EXPECT_EQ(b, 43);
    // A selection of no bytes, or keeping none, is no valid filter and delivers nothing
    // (it divided by zero before).
    TBytes const none = {0, 0, 0};
    // The first entry spells out its type because the braced ones after it give the compiler
    // nothing to deduce from.
    for (auto const& [pSelection, nSize] : {std::pair<unsigned char const*, uint64_t>{none.data(), 3},
                                           {none.data(), 0}, {nullptr, 4}}) {
        RUV::CObjectPtr<PDF::CChannelFilter> const pFilter(new PDF::CChannelFilter(Source(rgba).get(), pSelection, nSize));
        EXPECT_FALSE(pFilter->IsValid());
        EXPECT_EQ(pFilter->GetLength(), 0);
        // Even an invalid filter names a size of at least 1, so a caller that allocates by it
        // never gets an empty buffer.
        EXPECT_GE(pFilter->GetPreferredBufferSize(), 1u);
        EXPECT_FALSE(pFilter->Skip(5));
        EXPECT_FALSE(pFilter->Seek(5));
        unsigned char buffer[16];
        EXPECT_EQ(pFilter->Read(buffer, 16), 0u);
    }
}

TEST_F(CMasks, ImageSizeCutsAndPads)
{
    struct SCase {
        char const* szName;
        PDF::CColorSpace* pSpace;
        size_t nSource;
        // White for the device spaces, which is 255 in RGB and gray but 0, no ink, in CMYK. An
        // indexed space takes its highest index, here 5 or 255, and no colour space gives 0.
        int nFill;
    };
    SCase const cases[] = {
        {"rgb", Device(DOC::CColorSpace::eDeviceRGB), 60, 255},
        {"gray", Device(DOC::CColorSpace::eDeviceGray), 60, 255},
        {"cmyk", Device(DOC::CColorSpace::eDeviceCMYK), 60, 0},
        {"none", nullptr, 60, 0},
        {"indexed", Object(2), 60, 5},
        {"indexed of 256 entries", Object(6), 60, 255},
        {"icc with cmyk alternate", Object(5), 60, 0},
        {"long rgb", Device(DOC::CColorSpace::eDeviceRGB), 150, 255},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        if (std::string(c.szName) != "none") {
            // A space that failed to load would be null and fill with 0, just what the CMYK and
            // ICC cases expect, so it would pass unnoticed without this check.
            ASSERT_NE(c.pSpace, nullptr);
        }
        // Declared before the filter, so it is destroyed after the filter that was given its
        // address.
        vorlex_test::CRecordingHandler handler;
        TBytes const source = vorlex_test::RandomBytes(c.nSource, 5);
        RUV::CObjectPtr<PDF::CImageSizeFilter> const pFilter(
            new PDF::CImageSizeFilter(Source(source, 16).get(), &handler, 100, c.pSpace));
        ASSERT_TRUE(pFilter->IsValid());
        EXPECT_EQ(pFilter->GetFillByte(), c.nFill);
        EXPECT_EQ(pFilter->GetLength(), 100);
        // With 60 bytes all are taken and the resize adds 40 fill bytes; with 150 the copy is cut
        // at 100 and the resize adds nothing.
        TBytes expected(source.begin(), source.begin() + static_cast<long>(std::min<size_t>(c.nSource, 100)));
        expected.resize(100, static_cast<unsigned char>(c.nFill));
        EXPECT_EQ(ReadAllBytes(pFilter.get(), 30), expected);
        if (c.nSource < 100) {
            // An assertion that stops the test, because the lines below index the first record.
            ASSERT_EQ(handler.m_records.size(), 1u) << handler.Dump();
            EXPECT_EQ(handler.m_records[0].code, 0x80410218u);
            EXPECT_EQ(handler.m_records[0].Property("l1"), "100");
            EXPECT_EQ(handler.m_records[0].Property("l2"), "60");
            EXPECT_EQ(handler.m_records[0].message,
                      "The image's sample stream's computed length 100 is different to the actual length 60.");
        } else {
            EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
        }
        // A second pass after reset delivers the same bytes and reports nothing more.
        EXPECT_TRUE(pFilter->Reset());
        // The reads of 30 met the end of the 60 source bytes exactly; room for 64 makes one read
        // span both source and padding.
        EXPECT_EQ(ReadAllBytes(pFilter.get(), 64), expected);
        EXPECT_LE(handler.m_records.size(), 1u);
        unsigned char b;
        EXPECT_EQ(pFilter->Write(&b, 1), 0u);
        // Seeking lands in the source or in the padding alike.
        EXPECT_TRUE(pFilter->Seek(10) || c.nSource < 10);
        EXPECT_EQ(pFilter->Read(&b, 1), 1u);
        EXPECT_EQ(b, expected[10]);
    }
    // Without an error context the padding is silent.
    RUV::CObjectPtr<PDF::CImageSizeFilter> const pQuiet(
        new PDF::CImageSizeFilter(Source(TBytes(3, 7)).get(), nullptr, 5, nullptr));
    // Three source bytes, then two zeros, the fill for a missing colour space.
    EXPECT_EQ(ReadAllBytes(pQuiet.get()), (TBytes{7, 7, 7, 0, 0}));
}

} // namespace
