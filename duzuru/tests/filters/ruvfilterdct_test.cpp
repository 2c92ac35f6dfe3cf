#include <duzuru/filters/ruvfilterdct.h>

#include <gtest/gtest.h>

#include "ruvfiltercodec_testutil.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

using namespace codectest;
using vorlex_test::CRecordingHandler;

namespace {

struct SImage {
    int nWidth = 0;
    int nHeight = 0;
    int nComponents = 0;
    TBytes pixels;
};

// A smooth picture with some edges, so that every sampling mode has work to do.
SImage Picture(int nWidth, int nHeight, int nComponents)
{
    SImage image{nWidth, nHeight, nComponents, {}};
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            for (int c = 0; c < nComponents; ++c) {
                int v = (x * (c + 3) + y * (5 - c) + ((x / 9 + y / 7) % 2) * 90) & 0xFF;
                image.pixels.push_back(static_cast<unsigned char>(v));
            }
    return image;
}

TBytes Pnm(SImage const& image)
{
    std::string header = (image.nComponents == 1 ? "P5\n" : "P6\n") + std::to_string(image.nWidth) + " " +
                         std::to_string(image.nHeight) + "\n255\n";
    TBytes out(header.begin(), header.end());
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return out;
}

// The samples of a binary PGM or PPM as djpeg writes it.
SImage ParsePnm(TBytes const& data)
{
    SImage image;
    std::size_t i = 0;
    auto number = [&]() {
        while (i < data.size() && (data[i] == ' ' || data[i] == '\n' || data[i] == '\r' || data[i] == '\t'))
            ++i;
        int n = 0;
        while (i < data.size() && data[i] >= '0' && data[i] <= '9')
            n = n * 10 + (data[i++] - '0');
        return n;
    };
    if (data.size() < 2 || data[0] != 'P')
        return image;
    image.nComponents = data[1] == '5' ? 1 : 3;
    i = 2;
    image.nWidth = number();
    image.nHeight = number();
    number();
    ++i;
    image.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(std::min(i, data.size())), data.end());
    return image;
}

int s_nFile = 0;

TBytes Cjpeg(SImage const& image, std::string const& options)
{
    std::string const base = TempPath("dct" + std::to_string(++s_nFile));
    WriteFile(base + ".pnm", Pnm(image));
    EXPECT_TRUE(RunShell("cjpeg " + options + " -outfile " + Quote(base + ".jpg") + " " + Quote(base + ".pnm")));
    return ReadFile(base + ".jpg");
}

SImage Djpeg(TBytes const& jpeg)
{
    std::string const base = TempPath("dct" + std::to_string(++s_nFile));
    WriteFile(base + ".jpg", jpeg);
    EXPECT_TRUE(RunShell("djpeg -pnm -outfile " + Quote(base + ".pnm") + " " + Quote(base + ".jpg")));
    return ParsePnm(ReadFile(base + ".pnm"));
}

TBytes Decode(TBytes const& jpeg, RUV::CDCTParameters* pParameters = nullptr, RUV::IErrorContext* pContext = nullptr,
              uint64_t nChunk = 100000, uint64_t nPiece = UINT64_MAX)
{
    TStreamPtr source = Source(jpeg, 8192, nPiece);
    TStreamPtr decoder(new RUV::CDCTDecodeFilter(source, pParameters, pContext));
    return ReadAll(decoder, nChunk);
}

// The datastream without its APPn segments (JFIF, Adobe), to compare coded data.
TBytes StripApp(TBytes const& jpeg)
{
    TBytes out;
    std::size_t i = 0;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        unsigned const marker = jpeg[i + 1];
        if (marker == 0xD8) {
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2));
            i += 2;
            continue;
        }
        std::size_t const nLength = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (marker == 0xDA)
            break;
        if (marker < 0xE0 || marker > 0xEF)
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(jpeg.size(), i + 2 + nLength)));
        i += 2 + nLength;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(i, jpeg.size())), jpeg.end());
    return out;
}

bool HasMarker(TBytes const& jpeg, unsigned nMarker)
{
    return StripApp(jpeg).size() != jpeg.size() &&
           [&] {
               for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;
                    i += 2 + static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]))
                   if (jpeg[i + 1] == nMarker)
                       return true;
               return false;
           }();
}

class DctTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("cjpeg") || !HaveProgram("djpeg"))
            GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
    }
};

struct SDecodeCase {
    char const* szName;
    int nComponents;
    char const* szOptions;
    bool bArithmetic;
};

TEST_F(DctTest, RowsEqualDjpeg)
{
    SDecodeCase const cases[] = {
        {"gray", 1, "-quality 80", false},
        {"rgb", 3, "-rgb -quality 90", false},
        {"444", 3, "-sample 1x1", false},
        {"422", 3, "-sample 2x1", false},
        {"420", 3, "-sample 2x2 -quality 60", false},
        {"progressive", 3, "-progressive", false},
        {"restart", 3, "-restart 1", false},
        {"arithmetic", 3, "-arithmetic", true},
        {"progressive gray arithmetic", 1, "-progressive -arithmetic", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        SImage const image = Picture(75, 43, c.nComponents);
        TBytes const jpeg = Cjpeg(image, c.szOptions);
        SImage const expected = Djpeg(jpeg);
        RUV::CDCTParameters parameters;
        // Small pieces and odd reads: rows must not depend on how the data arrives.
        TBytes const rows = Decode(jpeg, &parameters, nullptr, 75 * c.nComponents * 3 + 5, 97);
        EXPECT_EQ(expected.pixels, rows);
        EXPECT_EQ(75, parameters.m_nWidth);
        EXPECT_EQ(43, parameters.m_nHeight);
        EXPECT_EQ(c.nComponents, parameters.m_nComponents);
        EXPECT_EQ(c.nComponents == 1 ? 1 : 2, parameters.m_nColorSpace);
        EXPECT_EQ(c.bArithmetic, parameters.m_bArithmeticCoding);
        EXPECT_EQ(75, parameters.m_nQuality);
    }
}

TEST_F(DctTest, ReadsDeliverWholeRowsAndEnd)
{
    SImage const image = Picture(20, 10, 3);
    TBytes const jpeg = Cjpeg(image, "");
    TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(jpeg), nullptr, nullptr));
    ASSERT_TRUE(decoder->IsValid());
    EXPECT_EQ(600, decoder->GetLength());
    EXPECT_EQ(600u, decoder->GetPreferredBufferSize());
    TBytes buffer(1000);
    EXPECT_EQ(0u, decoder->Read(buffer.data(), 59));
    EXPECT_EQ(120u, decoder->Read(buffer.data(), 179));
    EXPECT_EQ(480u, decoder->Read(buffer.data(), 1000));
    EXPECT_EQ(0u, decoder->Read(buffer.data(), 1000));
    // Reset starts over.
    EXPECT_TRUE(decoder->Reset());
    EXPECT_EQ(600u, decoder->Read(buffer.data(), 1000));
    buffer.resize(600);
    EXPECT_EQ(Djpeg(jpeg).pixels, buffer);
}

TEST_F(DctTest, LeadingGarbageIsSkipped)
{
    SImage const image = Picture(16, 16, 1);
    TBytes jpeg = Cjpeg(image, "");
    TBytes const expected = Djpeg(jpeg).pixels;
    jpeg.insert(jpeg.begin(), {'a', 'b', 0x00, '\n'});
    EXPECT_EQ(expected, Decode(jpeg));
}

TEST_F(DctTest, ColorTransformDecision)
{
    SImage const image = Picture(32, 24, 3);
    TBytes const jpeg = Cjpeg(image, "");  // YCbCr, JFIF, no Adobe marker
    TBytes const expected = Djpeg(jpeg).pixels;

    RUV::CDCTParameters given;
    given.m_nColorTransform = 1;
    EXPECT_EQ(expected, Decode(jpeg, &given));
    EXPECT_EQ(1, given.m_nColorTransform);

    // ColorTransform 0: the samples come unconverted; the data itself holds YCbCr.
    RUV::CDCTParameters none;
    none.m_nColorTransform = 0;
    TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(jpeg), &none, nullptr));
    // What comes back is the transform the data's three components imply, so a reset
    // decodes with it.
    EXPECT_EQ(1, none.m_nColorTransform);
    EXPECT_EQ(2, none.m_nColorSpace);
    TBytes const raw = ReadAll(decoder);
    EXPECT_NE(expected, raw);
    EXPECT_EQ(expected.size(), raw.size());
    ASSERT_TRUE(decoder->Reset());
    EXPECT_EQ(expected, ReadAll(decoder));

    RUV::CDCTParameters absent;
    EXPECT_EQ(expected, Decode(jpeg, &absent));
    EXPECT_EQ(1, absent.m_nColorTransform);
}

TEST_F(DctTest, ResolutionFromJfif)
{
    SImage const image = Picture(8, 8, 1);
    TBytes jpeg = Cjpeg(image, "");
    ASSERT_GT(jpeg.size(), 20u);
    ASSERT_EQ(0xE0, jpeg[3]);
    struct {
        int nUnit;
        double dExpected;
    } const cases[] = {{0, 118.0}, {1, 118.0}, {2, 118.0 * 2.54}};
    for (auto const& c : cases) {
        // JFIF APP0: FF E0 len(2) "JFIF\0" version(2) unit(1) X(2) Y(2)
        jpeg[13] = static_cast<unsigned char>(c.nUnit);
        jpeg[14] = 0;
        jpeg[15] = 118;
        jpeg[16] = 0;
        jpeg[17] = 118;
        RUV::CDCTParameters parameters;
        Decode(jpeg, &parameters);
        EXPECT_DOUBLE_EQ(c.dExpected, parameters.m_dXResolution);
        EXPECT_DOUBLE_EQ(c.dExpected, parameters.m_dYResolution);
    }
}

TEST_F(DctTest, TablesStream)
{
    // An abbreviated pair as TIFF keeps it: the tables alone, then an image without them.
    SImage const image = Picture(40, 30, 1);
    TBytes const full = Cjpeg(image, "");
    TBytes const expected = Djpeg(full).pixels;
    // Split at the first SOF: DQT and DHT before it go into the tables stream.
    TBytes tables = {0xFF, 0xD8};
    TBytes rest = {0xFF, 0xD8};
    std::size_t i = 2;
    while (i + 4 <= full.size() && full[i] == 0xFF && full[i + 1] != 0xDA) {
        std::size_t const n = 2 + static_cast<std::size_t>(full[i + 2] << 8 | full[i + 3]);
        TBytes& target = full[i + 1] == 0xDB || full[i + 1] == 0xC4 ? tables : rest;
        target.insert(target.end(), full.begin() + static_cast<std::ptrdiff_t>(i),
                      full.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    rest.insert(rest.end(), full.begin() + static_cast<std::ptrdiff_t>(i), full.end());
    tables.insert(tables.end(), {0xFF, 0xD9});

    TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(rest), nullptr, nullptr, Source(tables)));
    EXPECT_EQ(expected, ReadAll(decoder));
    // Without the tables the image cannot decode.
    CRecordingHandler handler;
    TStreamPtr bare(new RUV::CDCTDecodeFilter(Source(rest), nullptr, &handler));
    EXPECT_FALSE(bare->IsValid());
    EXPECT_FALSE(handler.m_records.empty());
}

TEST_F(DctTest, ErrorsAreReportedNeverThrown)
{
    struct {
        char const* szName;
        TBytes data;
        TPDFErrorCode code;
    } const cases[] = {
        // No 0xFF at all: the header never starts.
        {"no marker", TBytes(100, 'x'), 0x8A040015u},
        {"not jpeg", Bytes({0xFF, 0x00, 0x01, 0x02}), 0x8A040037u},
        {"empty", {}, 0x8A040015u},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CRecordingHandler handler;
        RUV::CDCTParameters parameters;
        TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(c.data), &parameters, &handler));
        EXPECT_FALSE(decoder->IsValid());
        EXPECT_EQ(-1, decoder->GetLength());
        TBytes buffer(100);
        EXPECT_EQ(0u, decoder->Read(buffer.data(), 100));
        EXPECT_FALSE(decoder->Reset());
        EXPECT_EQ(std::vector<TPDFErrorCode>{c.code}, handler.Codes());
    }
}

// Frame dimensions above 65500 take the size the caller gives; without one libjpeg
// refuses the dimension.
TEST_F(DctTest, FrameDimensionsAboveLimitTakePresets)
{
    SImage const image = Picture(24, 40, 1);
    TBytes const jpeg = Cjpeg(image, "");
    TBytes const expected = Djpeg(jpeg).pixels;
    std::size_t nFrame = 2;
    while (nFrame + 4 <= jpeg.size() && jpeg[nFrame + 1] != 0xC0)
        nFrame += 2 + static_cast<std::size_t>(jpeg[nFrame + 2] << 8 | jpeg[nFrame + 3]);
    ASSERT_LT(nFrame + 9, jpeg.size());
    struct {
        char const* szName;
        std::size_t nOffset;  // of the dimension in the frame header
        int32_t nWidth;
        int32_t nHeight;
        bool bValid;
    } const cases[] = {
        {"height preset", 5, 0, 40, true},
        {"width preset", 7, 24, 0, true},
        {"height without preset", 5, 0, 0, false},
        {"height with an impossible preset", 5, 0, 70000, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        TBytes patched = jpeg;
        patched[nFrame + c.nOffset] = 0xFF;
        patched[nFrame + c.nOffset + 1] = 0xFF;
        CRecordingHandler handler;
        RUV::CDCTParameters parameters;
        parameters.m_nWidth = c.nWidth;
        parameters.m_nHeight = c.nHeight;
        // Pieces of 7 bytes: the dimensions straddle the source's buffers.
        TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(patched, 7, 7), &parameters, &handler));
        EXPECT_EQ(c.bValid, decoder->IsValid());
        if (c.bValid) {
            EXPECT_EQ(expected, ReadAll(decoder, 1000));
            EXPECT_EQ(24, parameters.m_nWidth);
            EXPECT_EQ(40, parameters.m_nHeight);
            EXPECT_TRUE(handler.m_records.empty());
        } else {
            EXPECT_EQ(std::vector<TPDFErrorCode>{0x8A04002Au}, handler.Codes());
        }
    }
}

// The file cut by Python at a fraction of its length, and djpeg's rows of the cut file
// (djpeg ends with status 2 when libjpeg warned).
TBytes Truncated(TBytes const& jpeg, double dFraction)
{
    std::string const base = TempPath("dct" + std::to_string(++s_nFile));
    WriteFile(base + ".jpg", jpeg);
    EXPECT_TRUE(RunShell(vorlex_test::Python() + " -c " +
                         Quote("import sys; d = open(sys.argv[1], 'rb').read(); "
                               "open(sys.argv[2], 'wb').write(d[:int(len(d) * float(sys.argv[3]))])") +
                         " " + Quote(base + ".jpg") + " " + Quote(base + ".cut.jpg") + " " + std::to_string(dFraction)));
    return ReadFile(base + ".cut.jpg");
}

SImage DjpegOfDamaged(TBytes const& jpeg)
{
    std::string const base = TempPath("dct" + std::to_string(++s_nFile));
    WriteFile(base + ".jpg", jpeg);
    EXPECT_TRUE(RunShell("djpeg -pnm -outfile " + Quote(base + ".pnm") + " " + Quote(base + ".jpg") +
                         " 2>/dev/null || test $? -eq 2"));
    return ParsePnm(ReadFile(base + ".pnm"));
}

// Data that stops early decodes to every row, padded as libjpeg pads it, and libjpeg's
// premature-end warning reaches the error context.
TEST_F(DctTest, TruncatedDataDeliversEveryRowLikeDjpeg)
{
    struct {
        char const* szName;
        int nComponents;
        char const* szOptions;
        double dFraction;
    } const cases[] = {
        {"baseline color, half", 3, "-baseline", 0.5},
        {"baseline gray, most", 1, "-baseline", 0.9},
        {"progressive color, inside a later scan", 3, "-progressive", 0.6},
        {"progressive gray, a fifth", 1, "-progressive", 0.2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        SImage const image = Picture(64, 48, c.nComponents);
        TBytes const jpeg = Truncated(Cjpeg(image, c.szOptions), c.dFraction);
        SImage const expected = DjpegOfDamaged(jpeg);
        ASSERT_EQ(64u * 48u * static_cast<unsigned>(c.nComponents), expected.pixels.size());
        CRecordingHandler handler;
        RUV::CDCTParameters parameters;
        TBytes rows;
        {
            TStreamPtr source = Source(jpeg, 8192, 301);
            TStreamPtr decoder(new RUV::CDCTDecodeFilter(source, &parameters, &handler));
            ASSERT_TRUE(decoder->IsValid());
            rows = ReadAll(decoder, 1000);
            // A second pass decodes alike.
            ASSERT_TRUE(decoder->Reset());
            EXPECT_EQ(rows, ReadAll(decoder, 64 * 3 * 7));
        }
        EXPECT_EQ(48, parameters.m_nHeight);
        EXPECT_EQ(expected.pixels, rows);
        // Once per pass.
        EXPECT_EQ(2, handler.Count(0x8A04007Bu));
        if (vorlex_test::SRecord const* pRecord = handler.Find(0x8A04007Bu)) {
            EXPECT_NE(std::string::npos, pRecord->message.find("Premature end of JPEG file")) << pRecord->message;
        }
    }
}

// The frame header of a JPEG made with the given height (a baseline or progressive frame).
TBytes WithHeight(TBytes jpeg, unsigned nHeight)
{
    std::size_t nFrame = 2;
    while (nFrame + 4 <= jpeg.size() && jpeg[nFrame + 1] != 0xC0 && jpeg[nFrame + 1] != 0xC2)
        nFrame += 2 + static_cast<std::size_t>(jpeg[nFrame + 2] << 8 | jpeg[nFrame + 3]);
    EXPECT_LT(nFrame + 9, jpeg.size());
    jpeg[nFrame + 5] = static_cast<unsigned char>(nHeight >> 8);
    jpeg[nFrame + 6] = static_cast<unsigned char>(nHeight);
    return jpeg;
}

// A header that claims far more rows than the data holds: the rows the data holds come out,
// then a bounded run of libjpeg's padding, and no more; the check gives no verdict of a
// complete image. Small images cut short still pad every row (above).
TEST_F(DctTest, RowsStopSoonAfterTheDataEnds)
{
    SImage const image = Picture(4096, 16, 1);
    TBytes const jpeg = Cjpeg(image, "-grayscale -baseline");
    SImage const expected = Djpeg(jpeg);
    TBytes const claimed = WithHeight(jpeg, 60000);
    CRecordingHandler handler;
    RUV::CDCTParameters parameters;
    TBytes rows;
    {
        TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(claimed, 8192, 4096), &parameters, &handler));
        ASSERT_TRUE(decoder->IsValid());
        EXPECT_EQ(60000, parameters.m_nHeight);
        rows = ReadAll(decoder, 4096 * 7);
    }
    ASSERT_GE(rows.size(), expected.pixels.size());
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), rows.begin()));
    // A few MiB of padding at most, never the 240 MB the header claims.
    EXPECT_LT(rows.size(), std::size_t(8) << 20);
    EXPECT_EQ(0u, rows.size() % 4096);

    RUV::CDCTParameters checked;
    EXPECT_EQ(0u, RUV::CDCTDecodeFilter::Check(Source(claimed, 8192, 4096), &checked, nullptr));
}

// An image of several scans is held whole while it decodes: a header claiming a size whose
// coefficients would take gigabytes over a few bytes of data is refused, not allocated.
TEST_F(DctTest, ProgressiveClaimBeyondTheDataIsRefused)
{
    TBytes const jpeg = WithHeight(Cjpeg(Picture(4096, 16, 3), "-progressive"), 65000);
    CRecordingHandler handler;
    RUV::CDCTParameters parameters;
    TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(jpeg), &parameters, &handler));
    EXPECT_FALSE(decoder->IsValid());
    EXPECT_TRUE(handler.HasErrors());
}

TEST_F(DctTest, DestroyBeforeReadReportsNothing)
{
    SImage const image = Picture(16, 16, 3);
    TBytes const jpeg = Cjpeg(image, "");
    CRecordingHandler handler;
    {
        TStreamPtr decoder(new RUV::CDCTDecodeFilter(Source(jpeg), nullptr, &handler));
        EXPECT_TRUE(decoder->IsValid());
    }
    EXPECT_TRUE(handler.m_records.empty());
}

// --- Encoder ---------------------------------------------------------------------------

TBytes Encode(SImage const& image, RUV::CDCTParameters const& parameters, uint64_t nWrite = 1000000,
              RUV::IErrorContext* pContext = nullptr)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    {
        TStreamPtr encoder(new RUV::CDCTEncodeFilter(sink, &parameters, pContext));
        EXPECT_TRUE(encoder->IsValid());
        uint64_t const nRow = static_cast<uint64_t>(image.nWidth * image.nComponents);
        std::size_t i = 0;
        while (i < image.pixels.size()) {
            uint64_t const n = std::min<uint64_t>(nWrite, image.pixels.size() - i);
            uint64_t const nTaken = encoder->Write(image.pixels.data() + i, n);
            EXPECT_EQ(n / nRow * nRow, nTaken);
            if (nTaken == 0)
                break;
            i += nTaken;
        }
    }
    return sink->Data();
}

RUV::CDCTParameters EncodeParameters(SImage const& image)
{
    RUV::CDCTParameters parameters;
    parameters.m_nWidth = image.nWidth;
    parameters.m_nHeight = image.nHeight;
    parameters.m_nComponents = image.nComponents;
    parameters.m_nColorSpace = image.nComponents == 1 ? 1 : image.nComponents == 3 ? 2 : 4;
    return parameters;
}

TEST_F(DctTest, EncodedBytesEqualCjpegBaseline)
{
    struct {
        int nComponents;
        int nQuality;
    } const cases[] = {{1, 75}, {3, 75}, {3, 10}, {3, 95}, {1, 50}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nComponents) + " components, quality " + std::to_string(c.nQuality));
        SImage const image = Picture(61, 37, c.nComponents);
        RUV::CDCTParameters parameters = EncodeParameters(image);
        parameters.m_nQuality = c.nQuality;
        TBytes const ours = Encode(image, parameters, 61 * c.nComponents * 5 / 2);
        TBytes const theirs = Cjpeg(image, "-quality " + std::to_string(c.nQuality) + " -baseline");
        EXPECT_EQ(StripApp(theirs), StripApp(ours));
        EXPECT_FALSE(HasMarker(ours, 0xE0));
        EXPECT_EQ(image.pixels.size(), Djpeg(ours).pixels.size());
    }
}

TEST_F(DctTest, EncoderMarkers)
{
    SImage const image = Picture(16, 16, 3);
    RUV::CDCTParameters parameters = EncodeParameters(image);
    parameters.m_dXResolution = 299.6;
    parameters.m_dYResolution = 300.2;
    TBytes const jfif = Encode(image, parameters);
    ASSERT_TRUE(HasMarker(jfif, 0xE0));
    RUV::CDCTParameters decoded;
    Decode(jfif, &decoded);
    EXPECT_DOUBLE_EQ(300.0, decoded.m_dXResolution);
    EXPECT_DOUBLE_EQ(300.0, decoded.m_dYResolution);

    parameters.m_dYResolution = 0;
    EXPECT_FALSE(HasMarker(Encode(image, parameters), 0xE0));

    SImage const cmyk = Picture(16, 16, 4);
    RUV::CDCTParameters cmykParameters = EncodeParameters(cmyk);
    EXPECT_FALSE(HasMarker(Encode(cmyk, cmykParameters), 0xEE));
    cmykParameters.m_nColorTransform = 2;
    TBytes const ycck = Encode(cmyk, cmykParameters);
    EXPECT_TRUE(HasMarker(ycck, 0xEE));
    RUV::CDCTParameters ycckDecoded;
    Decode(ycck, &ycckDecoded);
    EXPECT_EQ(2, ycckDecoded.m_nColorTransform);
    EXPECT_EQ(4, ycckDecoded.m_nColorSpace);
}

// Four-component data as ImageMagick reads it: its own CMYK JPEGs (YCCK with an Adobe
// marker) and ours, YCCK and plain CMYK. ImageMagick takes CMYK JPEG samples as inverted,
// as Adobe's programs store them; the filter gives the samples as coded.
TEST_F(DctTest, FourComponentsLikeImageMagick)
{
    if (!HaveProgram("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick's convert (package imagemagick) is needed";
    SImage const image = Picture(40, 30, 4);
    std::string const base = TempPath("dct-cmyk");
    WriteFile(base + ".cmyk", image.pixels);
    ASSERT_TRUE(RunShell("/usr/bin/convert -size 40x30 -depth 8 cmyk:" + Quote(base + ".cmyk") + " -quality 90 " +
                         Quote(base + ".im.jpg")));
    RUV::CDCTParameters parameters = EncodeParameters(image);
    TBytes const cmyk = Encode(image, parameters);
    parameters.m_nColorTransform = 2;
    TBytes const ycck = Encode(image, parameters);
    struct {
        char const* szName;
        TBytes jpeg;
        int nTransform;
    } const cases[] = {
        {"ImageMagick", ReadFile(base + ".im.jpg"), 2},
        {"our YCCK", ycck, 2},
        {"our CMYK", cmyk, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const jpeg = base + "." + std::to_string(c.nTransform) + ".jpg";
        WriteFile(jpeg, c.jpeg);
        ASSERT_TRUE(RunShell("/usr/bin/convert " + Quote(jpeg) + " -depth 8 cmyk:" + Quote(jpeg + ".cmyk")));
        TBytes theirs = ReadFile(jpeg + ".cmyk");
        for (unsigned char& b : theirs)
            b = static_cast<unsigned char>(255 - b);
        RUV::CDCTParameters decoded;
        EXPECT_EQ(theirs, Decode(c.jpeg, &decoded));
        EXPECT_EQ(4, decoded.m_nComponents);
        EXPECT_EQ(c.nTransform, decoded.m_nColorTransform);
    }
}

// Damaged entropy-coded data: libjpeg's common corrupt-data warnings (bad Huffman code,
// extraneous bytes before a marker, and the two progression ones) are reported, with
// their warning codes, only when every warning is asked for; the rows come out either way.
TEST_F(DctTest, CommonCorruptDataWarningsAreFiltered)
{
    SImage const image = Picture(64, 64, 1);
    TBytes jpeg = Cjpeg(image, "-quality 90 -baseline");
    // Garbage in the middle of the scan data, with no 0xFF bytes to end it early.
    std::size_t nScan = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            nScan = i;
            break;
        }
    ASSERT_GT(nScan, 0u);
    std::size_t const nMiddle = (nScan + jpeg.size()) / 2;
    for (std::size_t i = nMiddle; i < nMiddle + 40; ++i)
        jpeg[i] = static_cast<unsigned char>(i * 37 % 255);
    int nReported[2] = {0, 0};
    for (bool bAll : {false, true}) {
        SCOPED_TRACE(bAll ? "every warning" : "default");
        CRecordingHandler handler;
        RUV::CDCTParameters parameters;
        parameters.m_bReportAllWarnings = bAll;
        TBytes const rows = Decode(jpeg, &parameters, &handler);
        EXPECT_EQ(64u * 64, rows.size());
        nReported[bAll] = static_cast<int>(handler.Codes().size());
        for (TPDFErrorCode const code : handler.Codes())
            EXPECT_TRUE(code == 0x03428976u || code == 0x03428977u || code == 0x03428979u || code == 0x0342897Du)
                << std::hex << code;
    }
    EXPECT_EQ(0, nReported[0]);
    EXPECT_GT(nReported[1], 0);
}

TEST_F(DctTest, EncoderShortImageStillEnds)
{
    SImage const image = Picture(16, 16, 1);
    RUV::CDCTParameters parameters = EncodeParameters(image);
    parameters.m_nHeight = 32;
    CRecordingHandler handler;
    TBytes const data = Encode(image, parameters, 1000000, &handler);
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(0xFF, data[data.size() - 2]);
    EXPECT_EQ(0xD9, data[data.size() - 1]);
    EXPECT_TRUE(handler.m_records.empty());
}

TEST_F(DctTest, EncoderErrorsAreReported)
{
    // No components: libjpeg refuses the image; the filter is invalid and takes nothing.
    RUV::CDCTParameters parameters;
    parameters.m_nWidth = 10;
    parameters.m_nHeight = 10;
    CRecordingHandler handler;
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    TStreamPtr encoder(new RUV::CDCTEncodeFilter(sink, &parameters, &handler));
    EXPECT_FALSE(encoder->IsValid());
    unsigned char row[10] = {};
    EXPECT_EQ(0u, encoder->Write(row, 10));
    EXPECT_EQ(1u, handler.m_records.size());
}

} // namespace

// --- Checking without the samples -----------------------------------------------------

namespace {

// Where the first scan's entropy-coded data begins, and where the data's last EOI is.
std::size_t ScanStart(TBytes const& jpeg)
{
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i] != 0xFF)
            return 0;
        std::size_t const nLength = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] == 0xDA)
            return i + 2 + nLength;
        i += 2 + nLength;
    }
    return 0;
}

std::size_t LastEoi(TBytes const& jpeg)
{
    for (std::size_t i = jpeg.size(); i >= 2; --i)
        if (jpeg[i - 2] == 0xFF && jpeg[i - 1] == 0xD9)
            return i - 2;
    return jpeg.size();
}

// The offset of the frame header's first component sampling byte, 0 when none.
std::size_t SamplingByte(TBytes const& jpeg)
{
    for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;
         i += 2 + static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]))
        if (jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2)
            return i + 11;
    return 0;
}

// A CMYK JPEG with an Adobe marker, written by Pillow; empty without it.
TBytes PillowCmyk(bool bProgressive)
{
    std::string const base = TempPath("dct" + std::to_string(++s_nFile));
    bool const bOk = RunShell(
        "/usr/bin/python3 -c " +
        Quote("import sys\nfrom PIL import Image\nim = Image.new('CMYK', (72, 40))\n"
              "im.putdata([((x * 5) % 256, (y * 7) % 256, (x * y) % 256, ((x // 8 + y // 8) % 2) * 120) "
              "for y in range(40) for x in range(72)])\n"
              "im.save(sys.argv[1], quality=90, progressive=sys.argv[2] == '1')") +
        " " + Quote(base + ".jpg") + (bProgressive ? " 1" : " 0") + " 2>/dev/null");
    return bOk ? ReadFile(base + ".jpg") : TBytes{};
}

struct SVerdict {
    uint64_t nBytes = 0;
    bool bError = false;
    bool bWarning = false;
    std::vector<TPDFErrorCode> codes;
    // What the parameters say afterwards.
    std::vector<int32_t> image;
};

SVerdict CheckVerdict(TBytes const& jpeg, bool bSamples, bool bAllWarnings, uint64_t nPiece)
{
    CRecordingHandler handler;
    RUV::CDCTParameters parameters;
    parameters.m_bReportAllWarnings = bAllWarnings;
    TStreamPtr source = Source(jpeg, 8192, nPiece);
    SVerdict verdict;
    verdict.nBytes = RUV::CDCTDecodeFilter::Check(source, &parameters, &handler, bSamples);
    verdict.image = {parameters.m_nWidth, parameters.m_nHeight, parameters.m_nComponents, parameters.m_nColorSpace,
                     parameters.m_nColorTransform};
    verdict.bError = handler.HasErrors();
    verdict.bWarning = handler.HasWarnings();
    verdict.codes = handler.Codes();
    std::sort(verdict.codes.begin(), verdict.codes.end());
    verdict.codes.erase(std::unique(verdict.codes.begin(), verdict.codes.end()), verdict.codes.end());
    return verdict;
}

} // namespace

// Stopping at the coefficients meets the same errors and warnings, and the same sample
// count, as decoding every row: on intact data and on data cut short, with corrupt
// entropy-coded bytes, with markers where none belong, with trailing bytes before the end,
// and on frames libjpeg refuses (12-bit precision, fractional sampling: the latter only
// fails when the rows are set up, so that check decodes the rows).
TEST_F(DctTest, CheckWithoutSamplesGivesTheVerdictOfTheFullDecode)
{
    struct SBase {
        char const* szName;
        TBytes jpeg;
    };
    std::vector<SBase> bases = {
        {"baseline color 4:2:0", Cjpeg(Picture(77, 53, 3), "-baseline -quality 85")},
        {"baseline color 4:4:4", Cjpeg(Picture(64, 40, 3), "-sample 1x1,1x1,1x1")},
        {"baseline gray", Cjpeg(Picture(50, 66, 1), "-grayscale")},
        {"progressive color", Cjpeg(Picture(64, 48, 3), "-progressive")},
        {"baseline with restarts", Cjpeg(Picture(96, 48, 3), "-restart 1B")},
        // Larger, so that many iMCU rows are skipped, in every sampling libjpeg upsamples.
        {"baseline 4:2:0 large", Cjpeg(Picture(333, 251, 3), "-sample 2x2,1x1,1x1")},
        {"baseline 4:2:2 large", Cjpeg(Picture(301, 203, 3), "-sample 2x1,1x1,1x1")},
        {"baseline 1x2 large", Cjpeg(Picture(257, 199, 3), "-sample 1x2,1x1,1x1")},
        {"baseline 4:1:1 large", Cjpeg(Picture(259, 130, 3), "-sample 4x1,1x1,1x1")},
    };
    for (bool const bProgressive : {false, true}) {
        TBytes cmyk = PillowCmyk(bProgressive);
        if (cmyk.empty()) {
            std::cout << "Pillow at /usr/bin/python3 is missing: no CMYK cases\n";
            break;
        }
        bases.push_back({bProgressive ? "CMYK Adobe progressive" : "CMYK Adobe", std::move(cmyk)});
    }
    int nRefusals = 0;
    int nWarned = 0;
    for (SBase const& base : bases) {
        ASSERT_FALSE(base.jpeg.empty()) << base.szName;
        std::size_t const nScan = ScanStart(base.jpeg);
        std::size_t const nEoi = LastEoi(base.jpeg);
        ASSERT_GT(nScan, 0u) << base.szName;
        ASSERT_GT(nEoi, nScan + 64) << base.szName;
        std::size_t const nMiddle = (nScan + nEoi) / 2;
        std::size_t const nLate = nEoi - (nEoi - nScan) / 50 - 2;
        struct SDamage {
            char const* szName;
            TBytes jpeg;
        };
        std::vector<SDamage> damages;
        damages.push_back({"intact", base.jpeg});
        for (double const dFraction : {0.3, 0.9, 0.995}) {
            TBytes cut(base.jpeg.begin(), base.jpeg.begin() + static_cast<std::ptrdiff_t>(
                                                                 nScan + (nEoi - nScan) * dFraction));
            damages.push_back({dFraction < 0.5 ? "cut early" : dFraction < 0.99 ? "cut late" : "cut in the last row",
                               std::move(cut)});
        }
        {
            TBytes jpeg(base.jpeg.begin(), base.jpeg.begin() + static_cast<std::ptrdiff_t>(nEoi));
            damages.push_back({"no end of image", std::move(jpeg)});
        }
        {
            TBytes jpeg = base.jpeg;
            for (std::size_t i = nMiddle; i < nMiddle + 24 && i < nEoi; ++i)
                jpeg[i] = static_cast<unsigned char>((i * 37 + 11) % 255);
            damages.push_back({"corrupt entropy data", std::move(jpeg)});
        }
        {
            TBytes jpeg = base.jpeg;
            for (std::size_t i = nLate; i < nLate + 8 && i < nEoi; ++i)
                jpeg[i] = static_cast<unsigned char>((i * 53 + 7) % 255);
            damages.push_back({"corrupt data in the last row", std::move(jpeg)});
        }
        for (unsigned const nMarker : {0xD3u, 0xD9u, 0xC4u}) {
            TBytes jpeg = base.jpeg;
            jpeg[nMiddle] = 0xFF;
            jpeg[nMiddle + 1] = static_cast<unsigned char>(nMarker);
            damages.push_back({nMarker == 0xD3 ? "stray restart marker" : nMarker == 0xD9 ? "early end of image"
                                                                                          : "marker inside the scan",
                               std::move(jpeg)});
        }
        for (std::size_t const nJunk : {1u, 3u, 7u, 5000u}) {
            // Bytes after the last MCU: libjpeg's bit reader takes in a few of them ahead,
            // so a short run may or may not be met as extraneous data.
            TBytes jpeg = base.jpeg;
            TBytes junk(nJunk);
            for (std::size_t i = 0; i < nJunk; ++i)
                junk[i] = static_cast<unsigned char>(0x12 + (i * 29) % 200);
            jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(nEoi), junk.begin(), junk.end());
            damages.push_back({nJunk < 5 ? "a few bytes before the end" : "bytes before the end", std::move(jpeg)});
        }
        {
            // Restart markers out of order (a file with restarts has them).
            TBytes jpeg = base.jpeg;
            for (std::size_t i = nMiddle; i + 1 < nEoi; ++i)
                if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) {
                    jpeg[i + 1] = static_cast<unsigned char>(0xD0 + (jpeg[i + 1] - 0xD0 + 3) % 8);
                    damages.push_back({"restart out of order", std::move(jpeg)});
                    break;
                }
        }
        std::size_t const nSampling = SamplingByte(base.jpeg);
        ASSERT_GT(nSampling, 0u) << base.szName;
        {
            TBytes jpeg = base.jpeg;
            jpeg[nSampling - 7] = 12;
            damages.push_back({"12-bit precision", std::move(jpeg)});
        }
        if (base.jpeg[nSampling - 2] >= 3) {
            // Luma three wide, the next component two: libjpeg cannot upsample 3:2.
            TBytes jpeg = base.jpeg;
            jpeg[nSampling] = 0x31;
            jpeg[nSampling + 3] = 0x21;
            damages.push_back({"fractional sampling", std::move(jpeg)});
        }
        for (SDamage const& damage : damages) {
            for (bool const bAll : {true, false}) {
                SCOPED_TRACE(std::string(base.szName) + ", " + damage.szName + (bAll ? ", every warning" : ""));
                // The full decode reads windows of 8 KiB, as from a memory stream; the
                // check is given the same windows and pieces of 997 bytes.
                SVerdict const full = CheckVerdict(damage.jpeg, true, bAll, UINT64_MAX);
                for (uint64_t const nPiece : {uint64_t{997}, UINT64_MAX}) {
                    SVerdict const quick = CheckVerdict(damage.jpeg, false, bAll, nPiece);
                    EXPECT_EQ(full.bError, quick.bError) << nPiece;
                    EXPECT_EQ(full.bWarning, quick.bWarning) << nPiece;
                    // An error ends either at a different point; the messages before it agree.
                    if (!full.bError) {
                        EXPECT_EQ(full.codes, quick.codes) << nPiece;
                        EXPECT_EQ(full.nBytes, quick.nBytes) << nPiece;
                        EXPECT_EQ(full.image, quick.image) << nPiece;
                    }
                }
                if (bAll) {
                    nRefusals += full.bError ? 1 : 0;
                    nWarned += full.codes.empty() ? 0 : 1;
                    if (std::string(damage.szName) == "intact") {
                        EXPECT_TRUE(full.codes.empty());
                    }
                }
            }
        }
    }
    // The table has both kinds of verdict in plenty.
    EXPECT_GE(nRefusals, 2);
    EXPECT_GE(nWarned, 20);
}
