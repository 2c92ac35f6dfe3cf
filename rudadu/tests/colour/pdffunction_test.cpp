// PDF functions: the factory's choices and messages, sampled interpolation against the
// successive reduction of the whole table, exponential, stitching and array functions,
// the row forms; axial shadings of each type rendered by mutool and Ghostscript, sampled
// along the axis, against DoFunction.
#include <rudadu/colour/pdffunction.h>

#include "document/pdfcolor_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace PDF;
using pdfcolortest::CObjects;
using pdfcolortest::Stream;

namespace {

std::unique_ptr<CFunction> Make(CObjects& objects, int n)
{
    return std::unique_ptr<CFunction>(CFunction::Create(objects.Object(n)));
}

std::string Bytes(std::vector<unsigned> const& values, int nBits)
{
    std::string out;
    uint64_t acc = 0;
    int held = 0;
    for (unsigned v : values) {
        acc = (acc << nBits) | v;
        held += nBits;
        while (held >= 8) {
            out += static_cast<char>((acc >> (held - 8)) & 0xFF);
            held -= 8;
        }
    }
    if (held > 0)
        out += static_cast<char>((acc << (8 - held)) & 0xFF);
    return out;
}

// The factory: what each object builds, and what it logs at which level.
TEST(PdfFunction, FactoryChoicesAndMessages)
{
    std::string const calc = Stream("/Domain [0 1 0 1] /Range [0 1]", "{ add }");
    std::string domain64 = "<< /FunctionType 2 /N 1 /Domain [";
    for (int i = 0; i < 64; ++i)
        domain64 += "0 ";
    domain64 += "] >>";
    std::string many = "[";
    for (int i = 0; i < 33; ++i)
        many += "2 0 R ";
    many += "]";
    CObjects objects({
        "<< /N 2 /Domain [0 1] >>",                                                     // 2
        "<< /N 0.5 >>",                                                                 // 3
        Stream("", "{ 2 mul }"),                                                        // 4
        calc,                                                                           // 5
        Stream("/FunctionType 4 /Domain [0] /Range [0 1]", "{ 1 }"),                    // 6
        domain64,                                                                       // 7
        "<< /FunctionType 5 >>",                                                        // 8
        "[2 0 R << /N 1 /Domain [0 1] >> << /N 3 /Domain [0 1] >>]",                    // 9
        "[4 0 R 2 0 R]",                                                                // 10
        "[2 0 R 5 0 R]",                                                                // 11
        many,                                                                           // 12
        "[/Foo]",                                                                       // 13
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8", "x"),      // 14
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3", "xy"),     // 15
        Stream("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65535 65535 65535] "
               "/BitsPerSample 8", "xy"),                                                          // 16
        "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R << /FunctionType 9 >>] /Bounds [0.5] "
        "/Encode [0 1 0 1] >>",                                                         // 17
        "<< /FunctionType 3 /Domain [0 1] /Functions [18 0 R] /Bounds [] /Encode [0 1] >>",        // 18
        "[19 0 R]",                                                                     // 19
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", "\x00\xff"), // 20
        "[20 0 R 4 0 R]",                                                               // 21
        "[]",                                                                           // 22
        "null",                                                                         // 23
    });
    ASSERT_TRUE(objects.IsOpen());
    struct SCase {
        int nObject;
        bool bBuilt;
        int nInputs;
        int nOutputs;
        char const* szError;  // logged at level error, or null for nothing
    } const cases[] = {
        {2, true, 1, 1, nullptr},
        {3, false, 0, 0, "Unknown function type -1"},
        {4, true, 1, 1, nullptr},
        {5, true, 2, 1, nullptr},
        {6, true, 0, 1, nullptr},
        {7, false, 0, 0, "Error creating function."},
        {8, false, 0, 0, "Unknown function type 5"},
        {9, true, 1, 3, nullptr},
        // Streams are members too.
        {10, true, 1, 2, nullptr},
        {11, false, 0, 0, "Functions in array not consistent: 1 vs. 2 inputs."},
        {12, false, 0, 0, "Invalid function array element 32."},
        {13, false, 0, 0, "Invalid function array element 0."},
        {14, false, 0, 0, "Invalid Size of a sampled function."},
        {15, false, 0, 0, "Invalid BitsPerSample 3 of a sampled function."},
        {16, false, 0, 0, "Invalid Size of a sampled function."},
        {17, false, 0, 0, "Invalid function 1 of a stitching function."},
        {18, false, 0, 0, "Functions nested too deeply."},
        // An array is no member of an array, itself included.
        {19, false, 0, 0, "Invalid function array element 0."},
        {21, true, 1, 2, nullptr},
        {22, false, 0, 0, "Invalid function array element 0."},
        {23, false, 0, 0, nullptr},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.nObject);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        std::unique_ptr<CFunction> const pFunction = Make(objects, c.nObject);
        ASSERT_EQ(pFunction != nullptr, c.bBuilt);
        if (c.bBuilt) {
            EXPECT_EQ(pFunction->GetInputCount(), c.nInputs);
            EXPECT_EQ(pFunction->GetOutputCount(), c.nOutputs);
        }
        if (c.szError)
            EXPECT_TRUE(log.Contains(c.szError)) << (log.Messages().empty() ? "" : log.Messages()[0]);
        else
            EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }
    // The type of each built kind.
    EXPECT_NE(dynamic_cast<CType2Function*>(Make(objects, 2).get()), nullptr);
    EXPECT_NE(dynamic_cast<CType4Function*>(Make(objects, 4).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFunctionArray*>(Make(objects, 9).get()), nullptr);
}

// A chain of stitching functions that each name the next twice would build 2^40 functions:
// the budget ends it at once.
TEST(PdfFunction, FanOutIsBounded)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) {
        int const next = i + 3;
        texts.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(next) + " 0 R " +
                        std::to_string(next) + " 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>");
    }
    texts.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    CObjects objects(texts);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    EXPECT_EQ(Make(objects, 2), nullptr);
    EXPECT_TRUE(log.Contains("Functions nested too deeply."));
    // Ten levels (2,047 functions) are fine.
    EXPECT_NE(Make(objects, 33), nullptr);
}

// The successive reduction of the whole table, one input at a time, as a reference.
std::vector<double> ReferenceSampled(std::vector<double> table, std::vector<int> const& size, int n,
                                     std::vector<double> const& domain, std::vector<double> const& encode,
                                     std::vector<double> const& decode, std::vector<double> const& range,
                                     double maxval, std::vector<double> const& in)
{
    size_t stride = static_cast<size_t>(n);
    size_t const count = table.size();
    for (size_t i = 0; i < size.size(); ++i) {
        double x = in[i];
        double const dmin = domain[2 * i], dmax = domain[2 * i + 1];
        x = dmin > x ? dmin : dmax < x ? dmax : x;
        double const e = encode[2 * i] + (x - dmin) * (encode[2 * i + 1] - encode[2 * i]) / (dmax - dmin);
        int lower, upper;
        double f;
        if (e < 0) {
            lower = 0, upper = size[i] <= 1 ? 0 : 1, f = 0;
        } else if (e > size[i] - 1) {
            lower = upper = size[i] - 1, f = 0;
        } else {
            int const j = static_cast<int>(e);
            f = e - j, lower = j, upper = j < size[i] - 1 ? j + 1 : j;
        }
        size_t const block = stride * size[i];
        for (size_t p = 0; p < count; p += block)
            for (int t = 0; t < n; ++t)
                table[p + t] = table[p + t + stride * lower] * (1 - f) + table[p + t + stride * upper] * f;
        stride = block;
    }
    std::vector<double> out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        double const v = decode[2 * k] + (decode[2 * k + 1] - decode[2 * k]) * table[k] / maxval;
        out[k] = range[2 * k] > v ? range[2 * k] : range[2 * k + 1] < v ? range[2 * k + 1] : v;
    }
    return out;
}

std::string Numbers(std::vector<double> const& values)
{
    std::string out;
    for (double v : values) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g ", v);
        out += buffer;
    }
    return out;
}

TEST(PdfFunction, SampledMatchesSuccessiveReduction)
{
    std::mt19937 random(23);
    for (int nBits : {1, 2, 4, 8, 12, 16, 24, 32}) {
        SCOPED_TRACE(nBits);
        std::vector<int> const size = {3, 4, 2};
        int const n = 2;
        size_t const count = static_cast<size_t>(n) * 3 * 4 * 2;
        std::vector<unsigned> raw(count);
        uint64_t const limit = nBits == 32 ? 0xFFFFFFFFull : (1ull << nBits) - 1;
        for (unsigned& v : raw)
            v = static_cast<unsigned>(random() % (limit + 1));
        std::vector<double> const domain = {0, 1, -1, 2, 0, 10};
        std::vector<double> const encode = {0, 2, 3, 0, 0, 1};
        std::vector<double> const decode = {0, 1, -2, 5};
        std::vector<double> const range = {0, 1, -1, 4};
        CObjects objects({Stream("/FunctionType 0 /Domain [" + Numbers(domain) + "] /Range [" + Numbers(range) +
                                     "] /Size [3 4 2] /Encode [" + Numbers(encode) + "] /Decode [" +
                                     Numbers(decode) + "] /BitsPerSample " + std::to_string(nBits),
                                 Bytes(raw, nBits))});
        std::unique_ptr<CFunction> const pFunction = Make(objects, 2);
        ASSERT_NE(pFunction, nullptr);
        std::vector<double> const table(raw.begin(), raw.end());
        double const maxval = nBits == 32 ? 4294967296.0 : static_cast<double>(limit);
        std::uniform_real_distribution<double> position(-0.5, 11.0);
        for (int trial = 0; trial < 500; ++trial) {
            std::vector<double> const in = {position(random) / 10, position(random) / 3, position(random)};
            std::vector<double> const expected =
                ReferenceSampled(table, size, n, domain, encode, decode, range, maxval, in);
            double out[2];
            pFunction->DoFunction(in.data(), out);
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(out[k], expected[k], 1e-12) << trial;
        }
    }
}

// Every shape of table the interpolation treats on its own (one to five interpolating
// axes; one, two, three, four and five outputs) against the successive reduction, and
// the row form against the double form.
TEST(PdfFunction, SampledShapes)
{
    std::mt19937 random(7);
    struct SShape {
        std::vector<int> size;
        int n;
    };
    for (SShape const& shape : {SShape{{5}, 1}, SShape{{3, 4}, 3}, SShape{{2, 2, 2}, 3}, SShape{{3, 2, 4}, 4},
                                SShape{{3, 4, 2, 3}, 4}, SShape{{2, 3, 2, 2}, 3}, SShape{{4, 2, 3, 2}, 1},
                                SShape{{2, 2, 3, 2}, 2}, SShape{{3, 2, 2, 2}, 5}, SShape{{2, 3, 2, 2, 2}, 4}}) {
        int const m = static_cast<int>(shape.size.size());
        SCOPED_TRACE(testing::Message() << m << " inputs, " << shape.n << " outputs");
        size_t count = static_cast<size_t>(shape.n);
        std::string sizes, unit, out;
        for (int d : shape.size) {
            count *= static_cast<size_t>(d);
            sizes += std::to_string(d) + " ";
            unit += "0 1 ";
        }
        for (int k = 0; k < shape.n; ++k)
            out += "0 1 ";
        std::vector<unsigned> raw(count);
        for (unsigned& v : raw)
            v = static_cast<unsigned>(random() % 256);
        CObjects objects({Stream("/FunctionType 0 /Domain [" + unit + "] /Range [" + out + "] /Size [" + sizes +
                                     "] /BitsPerSample 8",
                                 Bytes(raw, 8))});
        std::unique_ptr<CFunction> const pFunction = Make(objects, 2);
        ASSERT_NE(pFunction, nullptr);
        std::vector<double> const table(raw.begin(), raw.end());
        std::vector<double> const domain(2 * static_cast<size_t>(m), 0.0);
        std::vector<double> unitPairs, outPairs;
        for (int i = 0; i < m; ++i)
            unitPairs.insert(unitPairs.end(), {0.0, 1.0});
        for (int k = 0; k < shape.n; ++k)
            outPairs.insert(outPairs.end(), {0.0, 1.0});
        std::vector<double> encode;
        for (int d : shape.size)
            encode.insert(encode.end(), {0.0, d - 1.0});
        std::uniform_real_distribution<double> position(-0.1, 1.1);
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<double> in(static_cast<size_t>(m));
            for (double& x : in)
                x = trial % 7 == 0 ? std::round(position(random) * 4) / 4 : position(random);
            std::vector<double> const expected =
                ReferenceSampled(table, shape.size, shape.n, unitPairs, encode, outPairs, outPairs, 255.0, in);
            double res[8];
            pFunction->DoFunction(in.data(), res);
            for (int k = 0; k < shape.n; ++k)
                EXPECT_NEAR(res[k], expected[k], 1e-12) << trial;
        }
        // The row form (through its table of cells) gives the bytes of the double form.
        std::vector<unsigned char> row(static_cast<size_t>(m) * 200), bytes(static_cast<size_t>(shape.n) * 200);
        for (auto& b : row)
            b = static_cast<unsigned char>(random());
        pFunction->DoFunction(row.data(), RUV::CSlice<double const>(unitPairs.data(), unitPairs.size()), bytes.data(),
                              RUV::CSlice<double const>(outPairs.data(), outPairs.size()), 200);
        for (int p = 0; p < 200; ++p) {
            double in[5], res[8];
            for (int i = 0; i < m; ++i)
                in[i] = row[static_cast<size_t>(p * m + i)] / 255.0;
            pFunction->DoFunction(in, res);
            for (int k = 0; k < shape.n; ++k)
                ASSERT_EQ(bytes[static_cast<size_t>(p * shape.n + k)], CFunction::ToByte(res[k], 0, 1)) << p;
        }
    }
}

TEST(PdfFunction, SampledEdgeCases)
{
    CObjects objects({
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)),
        // Shorter than its table: the missing samples read as all ones.
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 300] /Decode [0 255] /Size [3] /BitsPerSample 8",
               std::string("\x10", 1)),
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32",
               std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)),
        // A domain of no width: every input takes the first sample.
        Stream("/FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8",
               std::string("\x33\xff", 2)),
    });
    auto const p0 = Make(objects, 2);
    ASSERT_NE(p0, nullptr);
    double in = 0.5, out = 0;
    p0->DoFunction(&in, &out);
    EXPECT_DOUBLE_EQ(out, 0.5);
    in = 2;
    p0->DoFunction(&in, &out);
    EXPECT_DOUBLE_EQ(out, 1.0);
    // NaN selects the first sample.
    in = std::numeric_limits<double>::quiet_NaN();
    p0->DoFunction(&in, &out);
    EXPECT_DOUBLE_EQ(out, 0.0);

    auto const pShort = Make(objects, 3);
    ASSERT_NE(pShort, nullptr);
    in = 1;
    pShort->DoFunction(&in, &out);
    EXPECT_DOUBLE_EQ(out, 255.0);
    in = 0;
    pShort->DoFunction(&in, &out);
    EXPECT_DOUBLE_EQ(out, 16.0);

    auto const p32 = Make(objects, 4);
    ASSERT_NE(p32, nullptr);
    in = 0;
    p32->DoFunction(&in, &out);
    EXPECT_DOUBLE_EQ(out, 4294967295.0 / 4294967296.0);

    auto const pFlat = Make(objects, 5);
    ASSERT_NE(pFlat, nullptr);
    for (double x : {0.0, 0.5, 1.0}) {
        in = x;
        pFlat->DoFunction(&in, &out);
        EXPECT_DOUBLE_EQ(out, 0x33 / 255.0);
    }
}

TEST(PdfFunction, ExponentialAndStitching)
{
    CObjects objects({
        "<< /FunctionType 2 /Domain [0 1] /C1 [2] /Range [0 1.5] >>",                           // 2: no N
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] >>",                                 // 3
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0] /C1 [1] >>",                             // 4
        "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 4 0 R] /Bounds [0.5] /Encode [0 1 0.25 0.75] >>",  // 5
        "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R] /Bounds [] /Encode [0 1] >>",      // 6
        "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 4 0 R] /Bounds [0.3 0.6] /Encode [0 1 0 1] >>",   // 7
        "<< /FunctionType 2 /Domain [-1 1] /N 0.5 /C0 [0] /C1 [1] >>",                          // 8
        // A stitched piece of three outputs under a first piece of one.
        "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 3 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",      // 9
    });
    double in = 0.3, out[4] = {};
    auto const pNoN = Make(objects, 2);
    pNoN->DoFunction(&in, out);
    EXPECT_DOUBLE_EQ(out[0], 1.5);

    auto const pThree = Make(objects, 3);
    EXPECT_EQ(pThree->GetOutputCount(), 3);

    auto const pStitch = Make(objects, 5);
    in = 0.25;
    pStitch->DoFunction(&in, out);
    EXPECT_DOUBLE_EQ(out[0], 0.5);
    in = 0.5;
    pStitch->DoFunction(&in, out);
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    in = 1.0;
    pStitch->DoFunction(&in, out);
    EXPECT_DOUBLE_EQ(out[0], 0.75);

    auto const pWhole = Make(objects, 6);
    in = 0.7;
    pWhole->DoFunction(&in, out);
    EXPECT_DOUBLE_EQ(out[0], 0.7);

    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        auto const pBounds = Make(objects, 7);
        ASSERT_NE(pBounds, nullptr);
        EXPECT_TRUE(log.Contains("Inconsistent Bounds size with respect to Functions."));
        auto const* p3 = dynamic_cast<CType3Function const*>(pBounds.get());
        EXPECT_EQ(p3->GetBounds()[0], 0.0);
        EXPECT_EQ(p3->GetBounds()[1], 0.3);
        EXPECT_EQ(p3->GetBounds()[2], 1.0);
    }
    {
        // The Bounds message is information, not an error.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        Make(objects, 7);
        EXPECT_TRUE(log.Messages().empty());
    }

    // A NaN output (negative x to a fractional power) gives the byte 0 in the row form.
    auto const pRoot = Make(objects, 8);
    in = -0.5;
    pRoot->DoFunction(&in, out);
    EXPECT_TRUE(std::isnan(out[0]));
    double const unit[2] = {0, 1};
    double const wide[2] = {-1, 1};
    unsigned char const src[2] = {0, 255};
    unsigned char dst[2] = {7, 7};
    pRoot->DoFunction(src, RUV::CSlice<double const>(wide, 2), dst, RUV::CSlice<double const>(unit, 2), 2);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 255);

    // The wider piece's outputs stay inside the caller's one output.
    auto const pMixed = Make(objects, 9);
    ASSERT_EQ(pMixed->GetOutputCount(), 1);
    std::unique_ptr<double[]> const pOne(new double[1]);
    in = 0.9;
    pMixed->DoFunction(&in, pOne.get());
    EXPECT_DOUBLE_EQ(pOne[0], 0.8);
}

TEST(PdfFunction, ArraysGiveOneOutputPerMember)
{
    CObjects objects({
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] /C1 [1 1 1] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1] /C1 [0] >>",
        "[2 0 R 3 0 R]",
    });
    auto const pArray = Make(objects, 4);
    ASSERT_NE(pArray, nullptr);
    EXPECT_EQ(pArray->GetOutputCount(), 2);
    // Exactly two slots: the three-output member may not write past them.
    std::unique_ptr<double[]> const pOut(new double[2]);
    double const in = 0.25;
    pArray->DoFunction(&in, pOut.get());
    EXPECT_DOUBLE_EQ(pOut[0], 0.25);
    EXPECT_DOUBLE_EQ(pOut[1], 0.75);
    unsigned char const src[3] = {0, 51, 255};
    std::unique_ptr<unsigned char[]> const pDst(new unsigned char[6]);
    double const decode[4] = {0, 1, 0, 1};
    pArray->DoFunction(src, RUV::CSlice<double const>(decode, 2), pDst.get(), RUV::CSlice<double const>(decode, 4), 3);
    unsigned char const expected[6] = {0, 255, 51, 204, 255, 0};
    EXPECT_EQ(std::memcmp(pDst.get(), expected, 6), 0);
}

TEST(PdfFunction, RowForms)
{
    CObjects objects({
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0] /C1 [1] >>",
        Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 8",
               std::string("\x00\xff\xff\x00\x80\x80\x40\xc0", 8)),
        Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", "{ dup 1 exch sub }"),
        Stream("/FunctionType 4 /Domain [0 1] /Range []", "{ pop }"),
    });
    double const unit[4] = {0, 1, 0, 1};
    {
        // A function without outputs converts a row into nothing, even without a
        // destination (found by fuzzing: the row copy read a null destination).
        auto const pNothing = Make(objects, 5);
        ASSERT_NE(pNothing, nullptr);
        ASSERT_EQ(pNothing->GetOutputCount(), 0);
        unsigned char const same[3] = {7, 7, 7};
        pNothing->DoFunction(same, RUV::CSlice<double const>(unit, 2), nullptr, RUV::CSlice<double const>(), 3);
    }
    auto const pIdentity = Make(objects, 2);
    std::vector<unsigned char> src(1000), dst(1000, 9);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i * 7);
    // Long rows go through the table of the 256 byte values, short rows pixel by pixel.
    for (int nCount : {256, 1000}) {
        pIdentity->DoFunction(src.data(), RUV::CSlice<double const>(unit, 2), dst.data(),
                              RUV::CSlice<double const>(unit, 2), nCount);
        EXPECT_EQ(std::memcmp(src.data(), dst.data(), static_cast<size_t>(nCount)), 0);
    }
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        std::fill(dst.begin(), dst.end(), 9);
        pIdentity->DoFunction(src.data(), RUV::CSlice<double const>(unit, 1), dst.data(),
                              RUV::CSlice<double const>(unit, 2), 4);
        EXPECT_TRUE(log.Contains("Invalid decode or encode range."));
        EXPECT_EQ(dst[0], 9);
    }
    // The row form of every kind equals its double form byte for byte.
    for (int n : {3, 4}) {
        SCOPED_TRACE(n);
        auto const pFunction = Make(objects, n);
        int const m = pFunction->GetInputCount();
        int const k = pFunction->GetOutputCount();
        std::vector<unsigned char> row(static_cast<size_t>(m) * 300), out(static_cast<size_t>(k) * 300);
        std::mt19937 random(n);
        for (auto& b : row)
            b = static_cast<unsigned char>(random());
        for (int count : {10, 300}) {
            pFunction->DoFunction(row.data(), RUV::CSlice<double const>(unit, 4), out.data(),
                                  RUV::CSlice<double const>(unit, 4), count);
            for (int p = 0; p < count; ++p) {
                double in[2], res[2];
                for (int i = 0; i < m; ++i)
                    in[i] = row[static_cast<size_t>(p * m + i)] / 255.0;
                pFunction->DoFunction(in, res);
                for (int o = 0; o < k; ++o)
                    ASSERT_EQ(out[static_cast<size_t>(p * k + o)], CFunction::ToByte(res[o], 0, 1)) << p;
            }
        }
    }
    // Saturation: values outside the destination pair give 0 and 255, not their low bits.
    double const narrow[2] = {0.25, 0.5};
    unsigned char const bytes[3] = {0, 128, 255};
    unsigned char out[3];
    pIdentity->DoFunction(bytes, RUV::CSlice<double const>(unit, 2), out, RUV::CSlice<double const>(narrow, 2), 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(CFunction::ToByte(std::numeric_limits<double>::quiet_NaN(), 0, 1), 0);
    EXPECT_EQ(CFunction::ToByte(1e300, 0, 1), 255);
    EXPECT_EQ(CFunction::ToByte(0.5, 0, 0), 255);
}

// ---------------------------------------------------------------------------------------
// Axial shadings rendered by the peers

struct SShading {
    char const* szName;
    std::string function;   // the function object (number 6)
    std::vector<std::string> extra = {};  // objects from 7
};

std::string ShadingPdf(SShading const& s)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 256 16] /Contents 4 0 R /Resources << /Shading << /Sh0 5 0 R >> "
        "/ExtGState << /G0 << /SM 0.0001 >> >> >> >>",
        Stream("", "/G0 gs /Sh0 sh"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 256 0] /Domain [0 1] /Function 6 0 R "
        "/Extend [true true] >>",
        s.function,
    };
    objects.insert(objects.end(), s.extra.begin(), s.extra.end());
    return pdfdoctest::MakePdf(objects);
}

TEST(PdfFunction, AxialShadingsAgainstPeers)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "mutool or gs missing";
    // A 3-output sampled table of 5 points, 8 and 16 bits.
    std::vector<unsigned> table8 = {0, 255, 40, 128, 0, 255, 255, 255, 0, 30, 200, 90, 255, 0, 128};
    std::vector<unsigned> table16;
    for (unsigned v : table8)
        table16.push_back(v * 257 ^ 0x35);
    std::vector<SShading> const shadings = {
        {"type0-8", Stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [5] /BitsPerSample 8",
                           Bytes(table8, 8))},
        {"type0-16", Stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [5] /BitsPerSample 16 "
                            "/Decode [0.1 0.9 0 1 1 0]",
                            Bytes(table16, 16))},
        {"type2", "<< /FunctionType 2 /Domain [0 1] /N 2.2 /C0 [0.1 0.9 0.2] /C1 [0.8 0.1 1] >>"},
        {"type3", "<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R 8 0 R 7 0 R] /Bounds [0.3 0.7] "
                  "/Encode [0 1 1 0 0.5 1] >>",
         {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 0 0] /C1 [0 0 1] >>",
          "<< /FunctionType 2 /Domain [0 1] /N 3 /C0 [0 1 0] /C1 [1 1 0] >>"}},
        {"type4", Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                         "{ dup 360 mul sin 1 add 2 div exch dup mul dup 1 exch sub }")},
    };
    for (SShading const& s : shadings) {
        SCOPED_TRACE(s.szName);
        std::string const path = vorlex_test::ScratchPath(std::string("shading-") + s.szName + ".pdf");
        vorlex_test::WriteFile(path, ShadingPdf(s));
        PDF::CDocument document(static_cast<RUV::IErrorContext*>(nullptr));
        ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), false));
        std::unique_ptr<CFunction> const pFunction(CFunction::Create(document.GetFile()->GetObject(6, 0)));
        ASSERT_NE(pFunction, nullptr);
        for (auto const& [szPeer, image] : {std::pair<char const*, pdfcolortest::CImage>{"mutool", pdfcolortest::RenderMutool(path)},
                                            {"gs", pdfcolortest::RenderGhostscript(path)}}) {
            SCOPED_TRACE(szPeer);
            ASSERT_EQ(image.nWidth, 256);
            ASSERT_EQ(image.nChannels, 3);
            // The peer's byte lies within one unit of what the function gives over the
            // pixel's extent along the axis (Ghostscript's colour quantisation adds up to
            // one more: it renders a linear ramp of DeviceRGB up to 1.5 units low).
            double dWorst = 0;
            for (int x = 0; x < 256; ++x) {
                double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
                for (double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                    double const t = (x + s) / 256.0;
                    double out[3];
                    pFunction->DoFunction(&t, out);
                    for (int c = 0; c < 3; ++c) {
                        double const v = 255.0 * (out[c] < 0 ? 0 : out[c] > 1 ? 1 : out[c]);
                        lo[c] = std::min(lo[c], v);
                        hi[c] = std::max(hi[c], v);
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    double const peer = image.At(x, 8)[c];
                    dWorst = std::max({dWorst, lo[c] - peer, peer - hi[c]});
                }
            }
            EXPECT_LE(dWorst, std::string(szPeer) == "gs" ? 2.0 : 1.0);
        }
    }
}

} // namespace
