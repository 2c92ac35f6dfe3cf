// The MRC compressor's sample filters: resampling, gray conversion and segmentation.
// Expected outputs come from a numpy reference of the formulas (tif_mrcfilters.py, run
// once per build) and, for integer factors, from ImageMagick's box filter.
#include <libtiff/tifcompress_filters.h>
#include <libtiff/tifocrhelper.h>

#include "tif_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using tiftest::TBytes;
using TIFF::CConvertToGrayFilter;
using TIFF::CResampleFilter;
using TIFF::CResampleParameters;
using TIFF::CSegmentationFilter;
using TIFF::CSegmentationParameters;
using RUV::CObjectPtr;
using TStream = CObjectPtr<RUV::IBasicStream<unsigned char>>;

// A memory stream over bytes that the caller keeps alive.
TStream Over(TBytes const& bytes)
{
    // The pointer from MemoryOf is a temporary that ends with this statement, so the returned
    // TStream takes hold of the stream before it goes. The bytes need to outlive the stream, which
    // is why callers bind them to a named variable first.
    return TStream(tiftest::MemoryOf(bytes).get());
}

// Builds the parameters the way a caller has to: the sizes go in first because
// SetDownSamplingFactor works out the output size from them.
CResampleParameters Geometry(int32_t w, int32_t h, int32_t bits, int32_t spp, double dFactor)
{
    CResampleParameters p;
    p.m_nWidth = w;
    p.m_nHeight = h;
    p.m_nBitsPerSample = bits;
    p.m_nSamplesPerPixel = spp;
    p.SetDownSamplingFactor(dFactor);
    return p;
}

// Copies n cells so that they can be compared as a vector. A null pointer becomes an empty vector,
// so a filter without cells shows up as a mismatch and not as a crash. n must not exceed the
// filter's output width or height.
std::vector<int32_t> Cells(int32_t const* p, int32_t n)
{
    return p ? std::vector<int32_t>(p, p + n) : std::vector<int32_t>();
}

TBytes Resample(TBytes const& source, CResampleParameters const& p, uint64_t nChunk = 0)
{
    TStream const pSource = Over(source);
    CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), p));
    // This has to be EXPECT and not ASSERT: a failing ASSERT returns without a value, which does
    // not compile in a function that returns bytes.
    EXPECT_TRUE(pFilter->IsValid());
    return tiftest::ReadAll(pFilter.get(), nChunk);
}

// --- the numpy reference ------------------------------------------------------------------

bool HaveNumpy()
{
    int status = 0;
    // Only the exit status counts: the import fails with a non-zero status when python or numpy is
    // absent, and the redirection keeps the traceback out of the test log.
    vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import numpy' 2>/dev/null", &status);
    return status == 0;
}

std::string const& ReferenceDir()
{
    // A function-local static is initialised once, on the first call, so all tests of the process
    // share one directory and the script is not asked for again. Without numpy it is not asked for
    // at all.
    static std::string const dir = HaveNumpy() ? tiftest::ScriptFixtureDir("tif_mrcfilters.py", {"flock"}) : "";
    return dir;
}

// GTEST_SKIP returns from the enclosing function, so the macro works only directly in a test body,
// not in a helper. It must come before ReferenceCases, which builds its path from the directory
// tested here.
#define MRC_REQUIRE_REFERENCE()                                                                                        \
    if (ReferenceDir().empty())                                                                                        \
    GTEST_SKIP() << "numpy at /usr/bin/python3 (python3-numpy) and flock are needed for the reference outputs"

// Each line of the index is a list of words separated by blanks: the kind, the case name that
// prefixes its files, then the parameters in an order that depends on the kind. An index that
// cannot be opened gives an empty list, so callers check the number of cases before their loop;
// otherwise a test could pass without comparing anything.
std::vector<std::vector<std::string>> ReferenceCases(std::string const& kind)
{
    std::vector<std::vector<std::string>> cases;
    std::ifstream in(ReferenceDir() + "/index");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;)
            fields.push_back(w);
        if (fields.size() > 2 && fields[0] == kind)
            cases.push_back(fields);
    }
    return cases;
}

TBytes ReferenceFile(std::string const& name, char const* szSuffix)
{
    return tiftest::ReadBytes(ReferenceDir() + "/" + name + "." + szSuffix);
}

// Tells whether the reference wrote this file for the case. The resample test uses it to tell
// geometries that have an output from those the filter must refuse.
bool ReferenceHas(std::string const& name, char const* szSuffix)
{
    return std::ifstream(ReferenceDir() + "/" + name + "." + szSuffix).good();
}

// --- resample parameters and cells ---------------------------------------------------------

TEST(MrcResample, DownSamplingFactorSetsStepFactorAndOutputSize)
{
    // The step is the factor in sixteenths, int(16 d + 0.5), and the factor is then taken back
    // from it: 7.3 gives 116.8 + 0.5, so step 117 and factor 7.3125. A size is int(size / factor +
    // 0.5): 50 / 7.3125 = 6.84 gives 7 and 40 / 7.3125 = 5.47 gives 5. The cut goes towards zero,
    // so -3.0 gives -47.5 and step -47, and a factor that is not positive leaves an output size of
    // 0.
    struct SCase {
        int32_t w, h;
        double d;
        int32_t step, ow, oh;
        double factor;
    } const cases[] = {
        {100, 101, 2.0, 32, 50, 51, 2.0},
        {10, 10, 1.5, 24, 7, 7, 1.5},
        {10, 10, 1.0, 16, 10, 10, 1.0},
        {37, 23, 1.02, 16, 37, 23, 1.0},
        {50, 40, 7.3, 117, 7, 5, 7.3125},
        {2480, 3508, 300.0 / 150.0, 32, 1240, 1754, 2.0},
        {10, 10, 0.5, 8, 20, 20, 0.5},
        {10, 10, 0.0, 0, 0, 0, 0.0},
        {10, 10, -3.0, -47, 0, 0, -2.9375},
    };
    for (auto const& c : cases) {
        CResampleParameters const p = Geometry(c.w, c.h, 8, 1, c.d);
        EXPECT_EQ(p.m_nStep, c.step) << c.d;
        // An exact comparison of doubles is right here, because a multiple of 1/16 has an exact
        // binary form.
        EXPECT_EQ(p.m_dFactor, c.factor) << c.d;
        EXPECT_EQ(p.m_nOutputWidth, c.ow) << c.d;
        EXPECT_EQ(p.m_nOutputHeight, c.oh) << c.d;
    }
    // Neither NaN nor a value beyond int32_t may reach a plain conversion to int, which would be
    // undefined. NaN has to give step 0 and 1e300 the largest step, whose factor is so big that
    // the width rounds to 0.
    CResampleParameters const nan = Geometry(10, 10, 8, 1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.m_nStep, 0);
    EXPECT_EQ(nan.m_nOutputWidth, 0);
    CResampleParameters const huge = Geometry(10, 10, 8, 1, 1e300);
    EXPECT_EQ(huge.m_nStep, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(huge.m_nOutputWidth, 0);
}

// Cell i covers the source columns from int(i d) up to int((i + 1) d), and the last cell ends at
// the image's edge whatever the factor says. The widths therefore add up to the source width, with
// no column lost or counted twice.
TEST(MrcResample, CellsFollowTheBoundariesOfTheFactor)
{
    TBytes const source(100 * 101, 7);
    TStream const pSource = Over(source);
    {
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), Geometry(10, 10, 8, 3, 1.5)));
        // For d = 1.5 the boundaries are 0, 1, 3, 4, 6, 7, 9 and 10, which makes the widths 1, 2,
        // 1, 2, 1, 2, 1.
        EXPECT_EQ(Cells(pFilter->GetColumnWidths(), 7), (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 1}));
        EXPECT_EQ(Cells(pFilter->GetRowHeights(), 7), (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 1}));
    }
    {
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), Geometry(100, 101, 8, 1, 2.0)));
        // 101 rows at factor 2 give 51 cells. The last would run from row 100 to 102 but is cut at
        // 101, so it holds a single row and its mean is taken over fewer samples.
        std::vector<int32_t> const rows = Cells(pFilter->GetRowHeights(), 51);
        ASSERT_EQ(rows.size(), 51u);
        EXPECT_EQ(rows.back(), 1);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 50);
    }
    // Factors 1.0 and 1.02 both keep the image, cell by cell.
    for (double d : {1.0, 1.02}) {
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), Geometry(37, 23, 8, 1, d)));
        std::vector<int32_t> const columns = Cells(pFilter->GetColumnWidths(), 37);
        EXPECT_EQ(columns, std::vector<int32_t>(37, 1)) << d;
    }
    // Every cell of a long row, against int(i d) directly (16 d = step for any step).
    for (int32_t step : {17, 23, 31, 40, 117}) {
        CResampleParameters p = Geometry(5000, 20, 8, 1, step / 16.0);
        ASSERT_EQ(p.m_nStep, step);
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), p));
        int32_t const* pCells = pFilter->GetColumnWidths();
        ASSERT_NE(pCells, nullptr) << step;
        double const d = p.m_dFactor;
        for (int32_t i = 0; i < p.m_nOutputWidth; ++i) {
            // The last cell needs its own rule because the output width is rounded. With step 23
            // (d = 1.4375) there are 3478 cells, and int(3478 d) is 4999, so without it column
            // 4999 would belong to no cell.
            int32_t const nEnd = i + 1 == p.m_nOutputWidth ? 5000 : static_cast<int32_t>((i + 1) * d);
            ASSERT_EQ(pCells[i], nEnd - static_cast<int32_t>(i * d)) << step << " " << i;
        }
    }
}

TEST(MrcResample, ValidityAndPreferredBufferSize)
{
    TBytes const source(64 * 64 * 3, 9);
    TStream const pSource = Over(source);
    // Builds a throwaway filter for each geometry. All of them share one source stream, which is
    // harmless because only IsValid is asked and no pixel is compared.
    auto valid = [&](CResampleParameters const& p) {
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), p));
        return pFilter->IsValid();
    };
    EXPECT_TRUE(valid(Geometry(64, 64, 8, 3, 2.0)));
    EXPECT_TRUE(valid(Geometry(2, 2, 1, 1, 1.0)));
    EXPECT_FALSE(valid(Geometry(1, 64, 8, 1, 1.0)));  // width 1
    EXPECT_FALSE(valid(Geometry(64, 1, 8, 1, 1.0)));  // height 1
    // 3 / 2.5 + 0.5 = 1.7 is cut to 1. The output needs at least 2 pixels each way, just like the
    // source.
    EXPECT_FALSE(valid(Geometry(3, 64, 8, 1, 2.5)));  // output width 1
    EXPECT_FALSE(valid(Geometry(64, 3, 8, 1, 2.5)));  // output height 1
    EXPECT_FALSE(valid(Geometry(64, 64, 0, 1, 2.0))); // no bits
    EXPECT_FALSE(valid(Geometry(64, 64, 8, 0, 2.0))); // no samples
    EXPECT_FALSE(valid(Geometry(64, 64, 32, 1, 2.0)));
    // A step below 16 (a factor below 1 or none that is a number) would enlarge.
    for (double d : {0.9, 0.5, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(valid(Geometry(64, 64, 8, 1, d))) << d;
    // A factor that disagrees with the step makes no cells.
    CResampleParameters odd = Geometry(64, 64, 8, 1, 2.0);
    // The fields are public, so they can be set without SetDownSamplingFactor and contradict each
    // other. The filter has to notice this itself: here the step still says 32, a factor of 2.0.
    odd.m_dFactor = 0.5;
    EXPECT_FALSE(valid(odd));
    odd.m_dFactor = 2.0;
    odd.m_nStep = 200;
    EXPECT_FALSE(valid(odd));
    odd = Geometry(64, 64, 8, 1, 2.0);
    // The geometry gives 32 columns. 65 cells of two columns would reach far beyond the 64 columns
    // of the source.
    odd.m_nOutputWidth = 65;
    EXPECT_FALSE(valid(odd));
    {
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(nullptr, Geometry(64, 64, 8, 1, 2.0)));
        EXPECT_FALSE(pFilter->IsValid());
    }

    // The preferred size is as many whole output rows as fit in 8192 bytes, but at least one row
    // and no more than the output has. A row is rounded up to whole bytes: the 13 pixel case has 9
    // output pixels of 3 samples of 12 bits, so (324 + 7) / 8 = 41 bytes, times 7 rows.
    struct SSize {
        int32_t w, h, bits, spp;
        double d;
        uint64_t preferred;
    } const sizes[] = {
        {64, 64, 8, 3, 2.0, 96 * 32},            // 8192 / 96 = 85 rows, but only 32
        {1000, 1000, 8, 3, 1.0, 3000 * 2},       // 8192 / 3000 = 2
        {10000, 10, 8, 1, 1.0, 10000},           // a row beyond 8192 bytes
        {100, 101, 1, 1, 2.0, 7 * 51},           // (50 + 7) / 8 = 7 bytes a row
        {13, 11, 12, 3, 1.5, ((9 * 3 * 12 + 7) / 8) * 7},
        {2480, 3508, 8, 3, 2.0, 3720 * 2},
    };
    for (auto const& s : sizes) {
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), Geometry(s.w, s.h, s.bits, s.spp, s.d)));
        EXPECT_EQ(pFilter->GetPreferredBufferSize(), s.preferred) << s.w << "x" << s.h;
    }
}

TEST(MrcResample, FloorOfTheMeanAndWholeRows)
{
    // A 2 x 2 cell of 0, 0, 0, 255 gives 63 (the other cells: 101 / 4, 14 / 4, 22 / 4).
    TBytes const four = {0, 0, 10, 20, 0, 255, 30, 41, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Resample(four, Geometry(4, 4, 8, 1, 2.0)), (TBytes{63, 25, 3, 5}));

    // A buffer shorter than a row produces nothing; a longer one whole rows only.
    TStream const pSource = Over(four);
    CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), Geometry(4, 4, 8, 1, 2.0)));
    unsigned char out[8] = {};
    // The two refused calls must not use up a row: the read of 3 bytes that follows still gets the
    // first row, 63 and 25, and leaves the third byte of the request unfilled.
    EXPECT_EQ(pFilter->Read(out, 1), 0u);
    EXPECT_EQ(pFilter->Read(nullptr, 8), 0u);
    EXPECT_EQ(pFilter->Read(out, 3), 2u);
    EXPECT_EQ(out[0], 63);
    EXPECT_EQ(out[1], 25);
    EXPECT_EQ(pFilter->Read(out, 8), 2u);
    EXPECT_EQ(out[0], 3);
    // At the end of the image a read returns 0, which looks the same as a buffer that is too
    // short. A caller that wants to tell them apart has to pass at least one row.
    EXPECT_EQ(pFilter->Read(out, 8), 0u);
    // A reset starts over.
    ASSERT_TRUE(pFilter->Reset());
    EXPECT_EQ(tiftest::ReadAll(pFilter.get()), (TBytes{63, 25, 3, 5}));

    // 1-bit output is 1 only where the whole cell is 1.
    TBytes const bits = {0xF0, 0xF0, 0xE0, 0xF0}; // 4 rows of 8 pixels
    // The mean is floored at one bit too, so a cell with three of its four bits set gives 3 / 4 =
    // 0. Rows 0xF0 and 0xF0 give 1, 1, 0, 0, packed from the top bit as 0xC0; in 0xE0 over 0xF0
    // the second cell lacks one bit, which leaves 0x80.
    EXPECT_EQ(Resample(bits, Geometry(8, 4, 1, 1, 2.0)), (TBytes{0xC0, 0x80}));
}

TEST(MrcResample, MatchesTheReferenceAtEveryDepth)
{
    MRC_REQUIRE_REFERENCE();
    auto const cases = ReferenceCases("resample");
    ASSERT_GT(cases.size(), 100u);
    int nDepths = 0;
    for (auto const& c : cases) {
        std::string const& name = c[1];
        // For this kind the words after the name are width, height, bits per sample, samples per
        // pixel and factor.
        CResampleParameters const p =
            Geometry(std::stoi(c[2]), std::stoi(c[3]), std::stoi(c[4]), std::stoi(c[5]), std::stod(c[6]));
        TBytes const source = ReferenceFile(name, "src");
        TStream const pSource = Over(source);
        CObjectPtr<CResampleFilter> pFilter(new CResampleFilter(pSource.get(), p));
        // No reference output means that the geometry is one the filter must refuse.
        if (!ReferenceHas(name, "ref")) {
            EXPECT_FALSE(pFilter->IsValid()) << name;
            continue;
        }
        ASSERT_TRUE(pFilter->IsValid()) << name;
        TBytes const expected = ReferenceFile(name, "ref");
        EXPECT_EQ(tiftest::ReadAll(pFilter.get()), expected) << name;
        // Row by row, and in calls of an odd size, the output is the same.
        uint64_t const r = pFilter->GetOutputRowSize();
        // A call of 3 r + 1 bytes has room for three rows and one spare byte. The filter must
        // leave that byte alone and carry on with the next row at the next call, or the joined
        // output would shift.
        for (uint64_t nChunk : {r, 3 * r + 1}) {
            ASSERT_TRUE(pFilter->Reset());
            EXPECT_EQ(tiftest::ReadAll(pFilter.get(), nChunk), expected) << name << " in " << nChunk;
        }
        // One bit is set per depth, and only for cases that were compared. The check after the
        // loop thus fails if the index stops covering a depth, even when each remaining case
        // matches.
        nDepths |= 1 << p.m_nBitsPerSample;
    }
    EXPECT_EQ(nDepths, 0x1FFFE); // 1 to 16
}

// --- against ImageMagick --------------------------------------------------------------------

// A binary PGM or PPM of 8 or 16 bits (16-bit samples big-endian, as our rows are).
void WritePnm(std::string const& path, int w, int h, int spp, int bits, TBytes const& samples)
{
    std::string head = std::string(spp == 3 ? "P6" : "P5") + "\n" + std::to_string(w) + " " + std::to_string(h) +
                       "\n" + (bits == 16 ? "65535" : "255") + "\n";
    // The samples go through a std::string built from iterators, so zero bytes among them do not
    // end the data early.
    vorlex_test::WriteFile(path, head + std::string(samples.begin(), samples.end()));
}

// Reads back a binary PGM or PPM and returns its raw samples. The header has to be the magic and
// three numbers without comment lines, and nMax is read only to get past it.
TBytes ReadPnm(std::string const& path, int& w, int& h)
{
    std::string const all = vorlex_test::ReadFile(path);
    std::istringstream in(all);
    std::string magic;
    int nMax = 0;
    in >> magic >> w >> h >> nMax;
    // Exactly one whitespace byte separates the header from the samples. It is taken with get()
    // because skipping whitespace in general would also swallow first samples that happen to have
    // the value of a blank or a newline.
    in.get();
    auto const nAt = static_cast<size_t>(in.tellg());
    return TBytes(all.begin() + static_cast<long>(nAt), all.end());
}

TEST(MrcResample, IntegerFactorsAgreeWithImageMagickBox)
{
    if (!vorlex_test::HaveTool("convert"))
        GTEST_SKIP() << "convert (imagemagick) is needed";
    // Each size divides evenly by its factor, so a box covers whole pixels and both programs
    // average the same samples. The percentage has to match the factor: 4 goes with 25%.
    struct SCase {
        int w, h, spp, bits, factor;
        char const* szResize;
    } const cases[] = {
        {64, 48, 1, 8, 2, "50%"}, {64, 48, 3, 8, 2, "50%"}, {64, 48, 1, 16, 2, "50%"},
        {96, 64, 3, 8, 4, "25%"}, {90, 60, 3, 16, 2, "50%"},
    };
    for (auto const& c : cases) {
        // Smooth content with noise, as on scanned pages.
        TBytes const noise = vorlex_test::RandomBytes(static_cast<size_t>(c.w * c.h * c.spp), 7u + c.w);
        int const nBytes = c.bits / 8;
        TBytes source;
        for (int i = 0; i < c.w * c.h * c.spp; ++i) {
            // The index counts samples, so dividing by spp first gives the pixel; the channels of
            // a pixel share the gradient and differ only in their noise.
            int const x = (i / c.spp) % c.w, y = (i / c.spp) / c.w;
            int const v = (x * 3 + y * 2 + noise[static_cast<size_t>(i)] / 4) % 256;
            source.push_back(static_cast<unsigned char>(v));
            // In a 16-bit sample the gradient value is the high byte and comes first, and the
            // noise fills the low byte.
            if (nBytes == 2)
                source.push_back(noise[static_cast<size_t>(i)]);
        }
        std::string const in = vorlex_test::ScratchPath("mrc_box_in.pnm");
        std::string const out = vorlex_test::ScratchPath("mrc_box_out.pnm");
        WritePnm(in, c.w, c.h, c.spp, c.bits, source);
        int status = 0;
        vorlex_test::RunCommand("convert " + vorlex_test::ShellQuote(in) + " -filter box -resize " + c.szResize + " " +
                                    vorlex_test::ShellQuote(out),
                                &status);
        ASSERT_EQ(status, 0);
        int ow = 0, oh = 0;
        TBytes const peer = ReadPnm(out, ow, oh);
        TBytes const ours = Resample(source, Geometry(c.w, c.h, c.bits, c.spp, c.factor));
        ASSERT_EQ(ow, c.w / c.factor);
        ASSERT_EQ(oh, c.h / c.factor);
        ASSERT_EQ(peer.size(), ours.size());
        int nWorst = 0;
        // The loop steps by whole samples, and 16-bit ones are put together before they are
        // compared. Byte by byte, 0x0100 against 0x00FF would look like a difference of 255 when
        // it is 1.
        for (size_t i = 0; i < ours.size(); i += static_cast<size_t>(nBytes)) {
            int a = ours[i], b = peer[i];
            if (nBytes == 2) {
                a = a << 8 | ours[i + 1];
                b = b << 8 | peer[i + 1];
            }
            nWorst = std::max(nWorst, std::abs(a - b));
        }
        // Our filter floors the mean, so 63.75 becomes 63 where a filter that rounds gives 64. One
        // level is therefore the allowed difference, also at 16 bits.
        EXPECT_LE(nWorst, 1) << c.w << "x" << c.h << " spp " << c.spp << " bits " << c.bits;
    }
}

// --- gray ----------------------------------------------------------------------------------

TEST(MrcGray, WeightsKeepWhite)
{
    // Six pixels: white, the three pure colours, black and a mixed one. The weights 76, 150 and 29
    // add up to 255, the divisor, so white stays exactly 255 and each pure colour returns its own
    // weight. The mixed pixel is (760 + 3000 + 870) / 255 = 18.16, floored to 18.
    TBytes const rgb = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 10, 20, 30};
    TStream const pSource = Over(rgb);
    CObjectPtr<CConvertToGrayFilter> pFilter(new CConvertToGrayFilter(pSource.get(), 3, 2));
    ASSERT_TRUE(pFilter->IsValid());
    EXPECT_EQ(pFilter->GetPreferredBufferSize(), 6u);
    EXPECT_EQ(tiftest::ReadAll(pFilter.get()), (TBytes{255, 76, 150, 29, 0, (76 * 10 + 150 * 20 + 29 * 30) / 255}));
    unsigned char out[4];
    ASSERT_TRUE(pFilter->Reset());
    EXPECT_EQ(pFilter->Read(out, 0), 0u);
    EXPECT_EQ(pFilter->Read(nullptr, 4), 0u);
    EXPECT_EQ(pFilter->Read(out, 2), 0u); // less than a row
    // A buffer of 4 bytes takes one gray row of 3. It is the first row, since none of the refused
    // calls before it may move the position.
    EXPECT_EQ(pFilter->Read(out, 4), 3u);

    for (int32_t w : {0, -5}) {
        CObjectPtr<CConvertToGrayFilter> pBad(new CConvertToGrayFilter(pSource.get(), w, 2));
        EXPECT_FALSE(pBad->IsValid()) << w;
        EXPECT_EQ(pBad->Read(out, 4), 0u);
    }
    CObjectPtr<CConvertToGrayFilter> pNoSource(new CConvertToGrayFilter(nullptr, 3, 2));
    EXPECT_FALSE(pNoSource->IsValid());

    // The rule is that of the resampler, whole rows within 8192 bytes but at least one. For width
    // 100 that is 81 rows, 8100 bytes; an image of 3 rows stops at 300, and a row of 9000 bytes is
    // asked for whole.
    struct SSize {
        int32_t w, h;
        uint64_t preferred;
    } const sizes[] = {{100, 200, 8100}, {100, 3, 300}, {9000, 5, 9000}, {8192, 2, 8192}, {1, 1, 1}};
    for (auto const& s : sizes) {
        CObjectPtr<CConvertToGrayFilter> p(new CConvertToGrayFilter(pSource.get(), s.w, s.h));
        EXPECT_EQ(p->GetPreferredBufferSize(), s.preferred) << s.w;
    }
}

TEST(MrcGray, MatchesTheReference)
{
    MRC_REQUIRE_REFERENCE();
    auto const cases = ReferenceCases("gray");
    ASSERT_FALSE(cases.empty());
    for (auto const& c : cases) {
        TBytes const source = ReferenceFile(c[1], "src");
        TStream const pSource = Over(source);
        CObjectPtr<CConvertToGrayFilter> pFilter(
            new CConvertToGrayFilter(pSource.get(), std::stoi(c[2]), std::stoi(c[3])));
        ASSERT_TRUE(pFilter->IsValid()) << c[1];
        TBytes const expected = ReferenceFile(c[1], "ref");
        EXPECT_EQ(tiftest::ReadAll(pFilter.get()), expected) << c[1];
        ASSERT_TRUE(pFilter->Reset());
        // The width is also the size of a gray row in bytes, so this pass reads one row per call.
        EXPECT_EQ(tiftest::ReadAll(pFilter.get(), static_cast<uint64_t>(std::stoi(c[2]))), expected) << c[1];
    }
}

// --- segmentation ------------------------------------------------------------------------

TEST(MrcSegmentation, ToleranceFromQualityForLossyLayersOnly)
{
    // Codes 7, 6 and 34712 get a tolerance and the others listed get 0. It falls by 1.25 per
    // quality step from 100 at quality 20 to 0 at quality 100, and stays at those ends outside the
    // range. 21 gives 98.75, expected as 99, while 50 gives 62.5, expected as 62, so a change in
    // the rounding shows up here.
    struct SCase {
        int32_t quality, compression;
        int tolerance;
    } const cases[] = {
        {10, 7, 100}, {20, 7, 100}, {21, 7, 99}, {50, 7, 62}, {80, 7, 25}, {100, 7, 0}, {75, 7, 31},
        {10, 6, 100}, {50, 34712, 62}, {-5, 7, 100}, {200, 7, 0}, {std::numeric_limits<int32_t>::max(), 7, 0},
        {10, 5, 0},   {10, 1, 0},      {10, 4, 0},   {10, 8, 0},  {10, 34715, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CSegmentationFilter::GetTolerance(c.quality, c.compression), c.tolerance)
            << c.quality << " / " << c.compression;
}

// A page of w x h pixels with one block of the given colours and a mask of the given
// bits (one byte per row is enough for w <= 8).
struct SPage {
    // Both streams read from the members source and mask, not from the arguments, so the bytes are
    // moved in before the streams are made. A page must stay where it is while it is in use: a
    // copy would have streams that still read the bytes of the first one.
    SPage(int32_t w, int32_t h, int32_t spp, TBytes samples, TBytes maskRows, TBytes mark, TBytes paper)
        : source(std::move(samples)), mask(std::move(maskRows))
    {
        params.m_nWidth = w;
        params.m_nHeight = h;
        params.m_nSamplesPerPixel = spp;
        params.m_nBlockSize = 16;
        params.m_markColors.append(mark.data(), mark.size());
        params.m_paperColors.append(paper.data(), paper.size());
        // The pointer returned by Over is gone after this statement, so m_pMask has to keep the
        // stream alive itself.
        params.m_pMask = Over(mask).get();
        pSource = Over(source);
    }
    TBytes Layer(bool bForeground, int32_t nQuality, int32_t nCompression, uint64_t nChunk = 0)
    {
        // Several layers are taken from one page, and the layer before has read the page stream to
        // its end. Without the rewind the next one would find no pixels and take them as white.
        pSource->Reset();
        CObjectPtr<CSegmentationFilter> pFilter(
            new CSegmentationFilter(pSource.get(), params, bForeground, nQuality, nCompression));
        EXPECT_TRUE(pFilter->IsValid());
        return tiftest::ReadAll(pFilter.get(), nChunk);
    }
    TBytes source, mask;
    CSegmentationParameters params;
    TStream pSource;
};

TEST(MrcSegmentation, PullTowardsTheBlockColour)
{
    // Gray, tolerance 100 (quality 10, JPEG): mark pixels 103 and 90 against M = 100.
    {
        // A mask bit of 0 is a mark and 1 is paper, so row 0 holds the marks 103 and 90 and row 1
        // the paper pixels 200 and 250. The foreground keeps marks and fills paper with M; the
        // background keeps paper and fills marks with P. The pull goes one way only: 90 is darker
        // than M and 250 lighter than P, so both stay even at full tolerance.
        SPage page(2, 2, 1, {103, 90, 200, 250}, {0x00, 0xC0}, {100}, {240});
        EXPECT_EQ(page.Layer(true, 10, 7), (TBytes{101, 90, 100, 100}));
        EXPECT_EQ(page.Layer(false, 10, 7), (TBytes{240, 240, 240, 250}));
        // LZW: no pull, the kept pixels are the page's.
        EXPECT_EQ(page.Layer(true, 10, 5), (TBytes{103, 90, 100, 100}));
        EXPECT_EQ(page.Layer(false, 10, 5), (TBytes{240, 240, 200, 250}));
    }
    // Gray, tolerance 25 (quality 80): paper pixel 200 against P = 240 gives 210.
    {
        SPage page(2, 2, 1, {200, 241, 10, 20}, {0xC0, 0x00}, {30}, {240});
        // The paper pixel moves by 25 percent of its distance to P: 200 + 40 * 25 / 100 = 210. 241
        // is already lighter than P and is kept.
        EXPECT_EQ(page.Layer(false, 80, 7), (TBytes{210, 241, 240, 240}));
        // Tolerance 25 on marks above M = 30: 10 stays, 20 stays; paper becomes M.
        EXPECT_EQ(page.Layer(true, 80, 7), (TBytes{30, 30, 10, 20}));
    }
    // RGB: a mark as dark as the block's mark colour (equal luminance) is kept; a lighter
    // one is pulled per channel; with tolerance 100 a channel above the colour lands one
    // above it.
    {
        TBytes const M = {50, 60, 70};
        TBytes const same = {60, 55, 70}; // luminance equal to M's
        // The case below rests on this equality. Channel by channel the pixel differs from M in
        // both directions, yet it must be kept unchanged, because the whole pixel is judged by its
        // luminance and not each channel by itself.
        ASSERT_EQ(TIFF::COcrHelper::CalculateLuminance(same.data()), TIFF::COcrHelper::CalculateLuminance(M.data()));
        TBytes samples = same;
        samples.insert(samples.end(), {200, 10, 90});
        // Only the first row has samples, 6 of the 12 bytes; the second row is there to show what
        // the filter does when the source ends early. The zero mask makes all four pixels marks.
        SPage page(2, 2, 3, samples, {0x00, 0x00}, M, {250, 250, 250});
        TBytes const fg = page.Layer(true, 10, 7);
        ASSERT_EQ(fg.size(), 12u);
        EXPECT_EQ(TBytes(fg.begin(), fg.begin() + 3), same);
        // The pixel 200, 10, 90 is lighter than M as a whole, so all its channels are pulled: 10
        // rises to exactly 60, while 200 and 90 come down to 51 and 71, one above M.
        EXPECT_EQ(TBytes(fg.begin() + 3, fg.begin() + 6), (TBytes{51, 60, 71}));
        // Missing source pixels read as white: pulled towards M as well.
        EXPECT_EQ(TBytes(fg.begin() + 6, fg.begin() + 9), (TBytes{51, 61, 71}));
    }
}

TEST(MrcSegmentation, ValidityAndCallSizes)
{
    TBytes const samples(10 * 20 * 3, 128);
    // A mask row is padded to whole bytes, so 10 pixels take 2 bytes.
    TBytes const mask(2 * 20, 0x55);
    SPage page(10, 20, 3, samples, mask, {1, 2, 3}, {250, 251, 252});
    // The filters made here share the page's source stream, which earlier ones may have read. That
    // does not disturb the sizes checked below, because missing source pixels count as white and
    // do not shorten the layer.
    auto make = [&](CSegmentationParameters const& p) {
        return CObjectPtr<CSegmentationFilter>(new CSegmentationFilter(page.pSource.get(), p, true, 75, 7));
    };
    EXPECT_TRUE(make(page.params)->IsValid());
    EXPECT_EQ(make(page.params)->GetPreferredBufferSize(), 30u * 20);
    {
        CSegmentationParameters p = page.params;
        p.m_nBlockSize = 7;
        EXPECT_FALSE(make(p)->IsValid());
        unsigned char out[30];
        EXPECT_EQ(make(p)->Read(out, 30), 0u);
        p.m_nBlockSize = 0;
        EXPECT_EQ(make(p)->Read(out, 30), 0u);
    }
    for (int i = 0; i < 6; ++i) {
        // Each round starts from a fresh copy of the valid parameters, so a refusal can only come
        // from the one field changed in it.
        CSegmentationParameters p = page.params;
        switch (i) {
        case 0: p.m_nWidth = 1; break;
        case 1: p.m_nHeight = 1; break;
        case 2: p.m_nSamplesPerPixel = 0; break;
        case 3: p.m_markColors.clear(); break;
        case 4: p.m_paperColors.clear(); break;
        case 5: p.m_pMask = nullptr; break;
        }
        EXPECT_FALSE(make(p)->IsValid()) << i;
    }
    CObjectPtr<CSegmentationFilter> pNoSource(new CSegmentationFilter(nullptr, page.params, true, 75, 7));
    EXPECT_FALSE(pNoSource->IsValid());

    // A length that is not whole rows produces nothing; the last call is cut to the rows
    // that are left.
    CObjectPtr<CSegmentationFilter> pFilter = make(page.params);
    std::vector<unsigned char> out(30 * 25);
    EXPECT_EQ(pFilter->Read(out.data(), 29), 0u);
    EXPECT_EQ(pFilter->Read(out.data(), 31), 0u);
    EXPECT_EQ(pFilter->Read(out.data(), 0), 0u);
    EXPECT_EQ(pFilter->Read(out.data(), 30 * 7), 30u * 7);
    // 7 of the 20 rows are gone, so a request for 25 is cut to the 13 that are left. Tell then
    // counts the bytes delivered, 30 * 20 = 600, and the refused calls have added nothing.
    EXPECT_EQ(pFilter->Read(out.data(), 30 * 25), 30u * 13);
    EXPECT_EQ(pFilter->Read(out.data(), 30), 0u);
    EXPECT_EQ(pFilter->Tell(), 600);

    // A mask shorter than the rows asked for produces nothing for the call.
    CSegmentationParameters shortMask = page.params;
    TBytes const fewRows(2 * 5, 0xFF);
    shortMask.m_pMask = Over(fewRows).get();
    CObjectPtr<CSegmentationFilter> pShort = make(shortMask);
    // The mask has 5 rows and 6 are asked for. The failed call must not use up mask rows, since
    // the next one still gets all 5.
    EXPECT_EQ(pShort->Read(out.data(), 30 * 6), 0u);
    EXPECT_EQ(pShort->Read(out.data(), 30 * 5), 30u * 5);
    EXPECT_EQ(pShort->Read(out.data(), 30), 0u);

    // Colour tables shorter than the page's blocks read as black beyond their end.
    CSegmentationParameters few = page.params;
    // The block size changes but the colour table does not: 10 x 20 pixels now make 2 x 3 blocks,
    // and the one colour belongs to block 0.
    few.m_nBlockSize = 8; // 2 x 3 blocks, one colour given
    CObjectPtr<CSegmentationFilter> pFew(new CSegmentationFilter(page.pSource.get(), few, true, 75, 5));
    TBytes const layer = tiftest::ReadAll(pFew.get());
    ASSERT_EQ(layer.size(), 600u);
    // Pixel (9, 0) is paper (mask 0x55 sets the odd columns) in block 1: black.
    EXPECT_EQ(TBytes(layer.begin() + 27, layer.begin() + 30), (TBytes{0, 0, 0}));
    // Pixel (1, 0) is paper too but lies in block 0, so it gets the colour that was given.
    // Together with the check above, this shows that the block is chosen per pixel within a row.
    EXPECT_EQ(TBytes(layer.begin() + 3, layer.begin() + 6), (TBytes{1, 2, 3}));
}

TEST(MrcSegmentation, RandomPagesMatchTheReference)
{
    MRC_REQUIRE_REFERENCE();
    auto const cases = ReferenceCases("segment");
    ASSERT_GT(cases.size(), 50u);
    for (auto const& c : cases) {
        std::string const& name = c[1];
        TBytes const source = ReferenceFile(name, "src");
        TBytes const mask = ReferenceFile(name, "mask");
        TBytes const mark = ReferenceFile(name, "mark");
        TBytes const paper = ReferenceFile(name, "paper");
        CSegmentationParameters p;
        p.m_nWidth = std::stoi(c[2]);
        p.m_nHeight = std::stoi(c[3]);
        p.m_nSamplesPerPixel = std::stoi(c[4]);
        p.m_nBlockSize = std::stoi(c[5]);
        p.m_markColors.append(mark.data(), mark.size());
        p.m_paperColors.append(paper.data(), paper.size());
        p.m_pMask = Over(mask).get();
        TStream const pSource = Over(source);
        // For this kind the words after the name are width, height, samples per pixel, block size,
        // 1 for the foreground, quality, compression and the expected tolerance.
        CObjectPtr<CSegmentationFilter> pFilter(
            new CSegmentationFilter(pSource.get(), p, c[6] == "1", std::stoi(c[7]), std::stoi(c[8])));
        ASSERT_TRUE(pFilter->IsValid()) << name;
        EXPECT_EQ(pFilter->GetTolerance(), std::stoi(c[9])) << name;
        TBytes const expected = ReferenceFile(name, "ref");
        EXPECT_EQ(tiftest::ReadAll(pFilter.get()), expected) << name;
        // Row by row after a reset: the same layer.
        ASSERT_TRUE(pFilter->Reset());
        uint64_t const nRow = static_cast<uint64_t>(p.m_nWidth * (p.m_nSamplesPerPixel == 3 ? 3 : 1));
        EXPECT_EQ(tiftest::ReadAll(pFilter.get(), nRow), expected) << name;
    }
}

TEST(MrcSegmentation, LosslessLayersReassembleThePage)
{
    // With an LZW layer pair, mask ? background : foreground is the page itself.
    int32_t const w = 45, h = 37;
    for (int32_t spp : {1, 3}) {
        TBytes const samples = vorlex_test::RandomBytes(static_cast<size_t>(w * h * spp), 11u + spp);
        TBytes const mask = vorlex_test::RandomBytes(static_cast<size_t>(6 * h), 12u);
        // 45 x 37 pixels in blocks of 16 make 3 x 3 blocks, the last ones in each direction only
        // partly filled. The mask likewise needs 6 bytes a row, with 3 unused bits at the end.
        int32_t const nBlocks = 3 * 3;
        SPage page(w, h, spp, samples, mask, vorlex_test::RandomBytes(static_cast<size_t>(nBlocks * spp), 13u),
                   vorlex_test::RandomBytes(static_cast<size_t>(nBlocks * spp), 14u));
        // Compression 5 has tolerance 0, so the pixels a layer keeps are unchanged. The background
        // is read row by row and the foreground is not, so both ways of reading have to give rows
        // that fit together.
        TBytes const fg = page.Layer(true, 75, 5);
        TBytes const bg = page.Layer(false, 75, 5, static_cast<uint64_t>(w * spp));
        ASSERT_EQ(fg.size(), samples.size());
        ASSERT_EQ(bg.size(), samples.size());
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Mask bits run from the top bit down: for x = 10 it is byte 1 of the row, shifted
                // by 7 - 2 = 5.
                bool const bPaper = (mask[static_cast<size_t>(y * 6 + x / 8)] >> (7 - x % 8)) & 1;
                for (int32_t s = 0; s < spp; ++s) {
                    size_t const i = static_cast<size_t>((y * w + x) * spp + s);
                    ASSERT_EQ(bPaper ? bg[i] : fg[i], samples[i]) << x << "," << y;
                }
            }
        }
    }
}

} // namespace

namespace {

TEST(MrcSegmentation, ChainedResampleReducesTheLayer)
{
    // As the compressor chains them for a layer factor of 2 (block size 32): the reduced
    // layer is the reduction of the full layer.
    int32_t const w = 150, h = 97, spp = 3, nBlock = 32;
    TBytes const samples = vorlex_test::RandomBytes(static_cast<size_t>(w * h * spp), 21u);
    TBytes const mask = vorlex_test::RandomBytes(static_cast<size_t>((w + 7) / 8 * h), 22u);
    int32_t const nBlocks = ((w + nBlock - 1) / nBlock) * ((h + nBlock - 1) / nBlock);
    SPage page(w, h, spp, samples, mask, vorlex_test::RandomBytes(static_cast<size_t>(nBlocks * spp), 23u),
               vorlex_test::RandomBytes(static_cast<size_t>(nBlocks * spp), 24u));
    // The constructor of SPage sets blocks of 16. This must be replaced before the first layer, as
    // the colour tables hold just the 5 x 4 = 20 blocks of 32 pixels.
    page.params.m_nBlockSize = nBlock;
    CResampleParameters r;
    r.m_nWidth = w;
    r.m_nHeight = h;
    r.m_nBitsPerSample = 8;
    r.m_nSamplesPerPixel = spp;
    // The step is the factor in sixteenths, so the block size serves as the step and a block of 32
    // pixels shrinks to 16. The blocks begin at multiples of 32, which are also cell boundaries at
    // factor 2, so no cell mixes two blocks.
    r.m_nStep = nBlock;
    r.m_dFactor = nBlock / 16.0;
    r.m_nOutputWidth = static_cast<int32_t>(w / r.m_dFactor + 0.5);
    r.m_nOutputHeight = static_cast<int32_t>(h / r.m_dFactor + 0.5);
    for (bool bForeground : {true, false}) {
        TBytes const full = page.Layer(bForeground, 40, 7);
        TBytes const expected = Resample(full, r);
        // 150 / 2 + 0.5 is cut to 75, and 97 / 2 + 0.5 is exactly 49; the last row of cells is one
        // source row high.
        ASSERT_EQ(expected.size(), static_cast<size_t>(75 * 49 * 3));
        // Layer has read the source to its end, and the chained filter reads the same stream.
        page.pSource->Reset();
        CObjectPtr<CSegmentationFilter> pLayer(
            new CSegmentationFilter(page.pSource.get(), page.params, bForeground, 40, 7));
        CObjectPtr<CResampleFilter> pReduced(new CResampleFilter(pLayer.get(), r));
        ASSERT_TRUE(pReduced->IsValid());
        EXPECT_EQ(tiftest::ReadAll(pReduced.get()), expected) << bForeground;
        // Only the outer filter is reset here. To repeat its output, the reset has to reach the
        // segmentation filter below it and, through that, the page and the mask.
        ASSERT_TRUE(pReduced->Reset());
        // An output row has 225 bytes, so a call of 1000 yields at most 4 rows, and the calls end
        // at places unrelated to the blocks.
        EXPECT_EQ(tiftest::ReadAll(pReduced.get(), 1000), expected) << bForeground;
    }
}

} // namespace
