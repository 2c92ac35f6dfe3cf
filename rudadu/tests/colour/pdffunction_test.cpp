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

// The new function belongs to the returned pointer. Object numbers in these tests start at 2,
// since the first text given to CObjects is object 2, so moving or inserting a text shifts each
// reference after it. A refused object comes back as null, which a caller has to check before it
// uses the result.
std::unique_ptr<CFunction> Make(CObjects& objects, int n)
{
    return std::unique_ptr<CFunction>(CFunction::Create(objects.Object(n)));
}

// Packs the values back to back, highest bit first, with no padding between them. Fewer than 8
// bits are left over before each value, so with widths up to 32 at most 39 bits of the accumulator
// matter, and older bits may fall off the top. At 12 bits 0xABC, 0xDEF give AB CD EF. A value must
// fit in nBits: it is ORed in without a mask and would otherwise change the bits of the one
// before.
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
    // Left-over bits move to the top of a last byte whose low bits are zero: 1, 0, 1 at 4 bits
    // each give 0x10 and then 0x10.
    if (held > 0)
        out += static_cast<char>((acc << (8 - held)) & 0xFF);
    return out;
}

// The factory: what each object builds, and what it logs at which level.
TEST(PdfFunction, FactoryChoicesAndMessages)
{
    std::string const calc = Stream("/Domain [0 1 0 1] /Range [0 1]", "{ add }");
    // 64 numbers make 32 pairs, so the object asks for 32 inputs. Its type is a known one, which
    // is why the expected message is the general one and not that of an unknown type.
    std::string domain64 = "<< /FunctionType 2 /N 1 /Domain [";
    for (int i = 0; i < 64; ++i)
        domain64 += "0 ";
    domain64 += "] >>";
    // All 33 members name the same valid object, so only their number can be the reason for a
    // refusal. The message names element 32, counted from 0: 32 members pass and the next one
    // fails.
    std::string many = "[";
    for (int i = 0; i < 33; ++i)
        many += "2 0 R ";
    many += "]";
    // The position in the list is the object number that the references and the case table rely
    // on. Object 18 names itself as its own piece and object 19 is an array that contains itself,
    // so both would recurse without end if nothing stopped them. Object 16 asks for 65535 cubed
    // samples, about 2.8e14, from two bytes of data.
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
    // The counts are compared only for objects that build and are 0 for the others. Object 2 has
    // no FunctionType and still builds, from its N and Domain, while object 3 has N alone and is
    // refused as type -1. Object 6 has a Domain of one number, which is no pair, so it builds with
    // no inputs.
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
        // A new capture for each case keeps the message of one object from satisfying the check of
        // the next. It listens at level error, so a message of a lower level does not count here.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        std::unique_ptr<CFunction> const pFunction = Make(objects, c.nObject);
        // This has to stop the test on a mismatch, because the counts below are read through the
        // pointer.
        ASSERT_EQ(pFunction != nullptr, c.bBuilt);
        if (c.bBuilt) {
            EXPECT_EQ(pFunction->GetInputCount(), c.nInputs);
            EXPECT_EQ(pFunction->GetOutputCount(), c.nOutputs);
        }
        // The streamed part is evaluated only when the check fails. A failed Contains can leave
        // the log empty, hence the test before the first message is read; in the other branch a
        // failure means that there is a message to show.
        if (c.szError)
            EXPECT_TRUE(log.Contains(c.szError)) << (log.Messages().empty() ? "" : log.Messages()[0]);
        else
            EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }
    // The type of each built kind.
    EXPECT_NE(dynamic_cast<CType2Function*>(Make(objects, 2).get()), nullptr);
    // The temporary from Make lives to the end of the full expression, so the cast reads a live
    // function. Object 4 is a stream without a FunctionType, which has to come out as a calculator
    // function.
    EXPECT_NE(dynamic_cast<CType4Function*>(Make(objects, 4).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFunctionArray*>(Make(objects, 9).get()), nullptr);
}

// A chain of stitching functions that each name the next twice would build 2^40 functions:
// the budget ends it at once.
TEST(PdfFunction, FanOutIsBounded)
{
    std::vector<std::string> texts;
    // Text i becomes object i + 2 and names object i + 3 twice, so each object of the chain
    // doubles the number of functions below it while the file stays small.
    for (int i = 0; i < 40; ++i) {
        int const next = i + 3;
        texts.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(next) + " 0 R " +
                        std::to_string(next) + " 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>");
    }
    // This is object 42, the end of the chain. Object 33, built at the end of the test, has nine
    // stitching levels (33 to 41) above it, so counted once per reference it needs 1 + 2 + 4 + ...
    // + 512 functions.
    texts.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    CObjects objects(texts);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    EXPECT_EQ(Make(objects, 2), nullptr);
    EXPECT_TRUE(log.Contains("Functions nested too deeply."));
    // Ten levels (2,047 functions) are fine.
    EXPECT_NE(Make(objects, 33), nullptr);
}

// A stitching function takes as many pieces as its array holds (colour maps of 64 and more
// pieces are common); only the build budget bounds them.
TEST(PdfFunction, StitchingOfManyPieces)
{
    // 33 is one more than the members an array of functions may have, which shows that the limit
    // of arrays does not apply to stitching. 300 is more than an 8-bit count can hold.
    for (int k : {33, 64, 300}) {
        SCOPED_TRACE(k);
        std::string functions, bounds, encode;
        for (int i = 0; i < k; ++i) {
            // Piece i maps its part of [0, 1] onto i/k .. (i+1)/k, three outputs.
            std::string const c0 = std::to_string(double(i) / k), c1 = std::to_string(double(i + 1) / k);
            // to_string writes six decimals, so 1/33 goes into the file as 0.030303. The
            // tolerances of the checks below allow for this rounding.
            functions += "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [" + c0 + " 0 1] /C1 [" + c1 + " 1 0] >> ";
            // k pieces have k - 1 bounds between them; the two ends come from Domain. A bound for
            // piece 0 would be one too many and would log a message, which the check below does
            // not accept.
            if (i > 0)
                bounds += std::to_string(double(i) / k) + " ";
            encode += "0 1 ";
        }
        CObjects objects({"<< /FunctionType 3 /Domain [0 1] /Functions [" + functions + "] /Bounds [" + bounds +
                          "] /Encode [" + encode + "] >>"});
        // Captured from level info, because a Bounds array of the wrong size is reported there and
        // not as an error.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        auto const pStitch = Make(objects, 2);
        ASSERT_NE(pStitch, nullptr);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        auto const* p3 = dynamic_cast<CType3Function const*>(pStitch.get());
        ASSERT_NE(p3, nullptr);
        EXPECT_EQ(p3->GetFunctionCount(), k);
        EXPECT_EQ(pStitch->GetOutputCount(), 3);
        for (double x : {0.0, 0.3, 0.5, 0.77, 1.0}) {
            // The outputs lie between 0 and 1, so a slot that the function leaves unwritten keeps
            // its -1 and fails the check.
            double out[3] = {-1, -1, -1};
            pStitch->DoFunction(&x, out);
            EXPECT_NEAR(out[0], x, 1e-5) << x;
            // The second output rises from 0 to 1 within each piece.
            double const frac = x * k - std::floor(x * k);
            // At x = 1 frac is 0, but no piece starts there and the last one ends at 1, hence the
            // special case. The second output rises k times as steeply as the first, so the
            // rounding of the bounds shows more in it and the tolerance is wider.
            EXPECT_NEAR(out[1], x == 1.0 ? 1.0 : frac, 1e-4) << x;
        }
        // The row form reads the last piece too.
        unsigned char const src[2] = {0, 255};
        unsigned char dst[6] = {};
        double const unit[6] = {0, 1, 0, 1, 0, 1};
        // The slices hold one pair for each input and each output: two numbers for the source, six
        // for the destination. dst[0] and dst[3] are the first outputs of the two pixels, at x = 0
        // and x = 1, so they have to be 0 and 255.
        pStitch->DoFunction(src, RUV::CSlice<double const>(unit, 2), dst, RUV::CSlice<double const>(unit, 6), 2);
        EXPECT_EQ(dst[0], 0);
        EXPECT_EQ(dst[3], 255);
    }
    // More pieces than the budget of one function: refused, not built.
    std::string huge = "<< /FunctionType 3 /Domain [0 1] /Functions [";
    // The 5,000 references name one small function, so the file stays short while the stitching
    // function asks for 5,000 pieces.
    for (int i = 0; i < 5000; ++i)
        huge += "3 0 R ";
    huge += "] >>";
    CObjects objects({huge, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"});
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    EXPECT_EQ(Make(objects, 2), nullptr);
    EXPECT_FALSE(log.Messages().empty());
}

// The successive reduction of the whole table, one input at a time, as a reference.
std::vector<double> ReferenceSampled(std::vector<double> table, std::vector<int> const& size, int n,
                                     std::vector<double> const& domain, std::vector<double> const& encode,
                                     std::vector<double> const& decode, std::vector<double> const& range,
                                     double maxval, std::vector<double> const& in)
{
    // The table is taken by value because the reduction overwrites it. stride is the distance
    // between neighbours along the current axis, and the first input varies fastest: for sizes 3,
    // 4, 2 and n = 2 it is 2, then 6, then 24, and the last block of 48 is the whole table. After
    // the last axis the n results stand at the front.
    size_t stride = static_cast<size_t>(n);
    size_t const count = table.size();
    for (size_t i = 0; i < size.size(); ++i) {
        double x = in[i];
        double const dmin = domain[2 * i], dmax = domain[2 * i + 1];
        // The input has to be a finite number and the domain must have a width: a NaN would pass
        // both comparisons and reach the conversion to int below, and a domain of no width would
        // divide by zero.
        x = dmin > x ? dmin : dmax < x ? dmax : x;
        double const e = encode[2 * i] + (x - dmin) * (encode[2 * i + 1] - encode[2 * i]) / (dmax - dmin);
        int lower, upper;
        double f;
        // Outside the table f is 0, so only the lower sample counts. Inside, e = 1.25 on an axis
        // of 3 samples gives j = 1 and f = 0.25, that is 0.75 of sample 1 and 0.25 of sample 2.
        // Exactly on the last sample upper stays at j, so nothing past the axis is read.
        if (e < 0) {
            lower = 0, upper = size[i] <= 1 ? 0 : 1, f = 0;
        } else if (e > size[i] - 1) {
            lower = upper = size[i] - 1, f = 0;
        } else {
            int const j = static_cast<int>(e);
            f = e - j, lower = j, upper = j < size[i] - 1 ? j + 1 : j;
        }
        // A block holds the whole extent of this axis, and its reduced values go to its first n
        // slots, where the next axis looks for them. Reducing in place works because stride is at
        // least n: a slot already written is not read again for another output.
        size_t const block = stride * size[i];
        for (size_t p = 0; p < count; p += block)
            for (int t = 0; t < n; ++t)
                table[p + t] = table[p + t + stride * lower] * (1 - f) + table[p + t + stride * upper] * f;
        stride = block;
    }
    std::vector<double> out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Decode comes first and the clip to Range last. With decode -2 to 5 and range -1 to 4, as
        // in the test below, a zero sample decodes to -2 and gives -1, and a full one decodes to 5
        // and gives 4.
        double const v = decode[2 * k] + (decode[2 * k + 1] - decode[2 * k]) * table[k] / maxval;
        out[k] = range[2 * k] > v ? range[2 * k] : range[2 * k + 1] < v ? range[2 * k + 1] : v;
    }
    return out;
}

// 17 significant digits bring a double back exactly, so the function reads from the file the same
// numbers that the reference works with. Each number ends in a space, so calls can be joined.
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
        // The factors repeat the Size written into the dictionary below and have to change
        // together with it.
        size_t const count = static_cast<size_t>(n) * 3 * 4 * 2;
        std::vector<unsigned> raw(count);
        uint64_t const limit = nBits == 32 ? 0xFFFFFFFFull : (1ull << nBits) - 1;
        for (unsigned& v : raw)
            v = static_cast<unsigned>(random() % (limit + 1));
        std::vector<double> const domain = {0, 1, -1, 2, 0, 10};
        // The second axis runs backwards: domain -1 to 2 maps to 3 to 0, so an input of 0 falls on
        // sample 2.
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
        // 32-bit samples are divided by 2^32, narrower ones by their largest value, so 32 bits of
        // ones give slightly less than 1. The difference is about 2.3e-10, far more than the
        // tolerance of 1e-12, so the reference has to use the same divisor.
        double const maxval = nBits == 32 ? 4294967296.0 : static_cast<double>(limit);
        std::uniform_real_distribution<double> position(-0.5, 11.0);
        for (int trial = 0; trial < 500; ++trial) {
            // The divisors fit the one distribution to the three domains. The first input runs
            // from -0.05 to 1.1 and the third from -0.5 to 11, past both ends of their domains;
            // the second runs from about -0.17 to 3.67 and passes only the upper end, 2.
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
            // The product of the axes times the outputs: sizes 3 and 4 with three outputs need 36
            // samples.
            count *= static_cast<size_t>(d);
            sizes += std::to_string(d) + " ";
            unit += "0 1 ";
        }
        for (int k = 0; k < shape.n; ++k)
            out += "0 1 ";
        std::vector<unsigned> raw(count);
        for (unsigned& v : raw)
            v = static_cast<unsigned>(random() % 256);
        // The dictionary has no Encode and no Decode, so the function uses the defaults of the
        // format: each axis runs from 0 to its size less 1, and Decode equals Range. The reference
        // has no defaults and gets the same values spelled out below.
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
            // In one trial of seven the inputs are rounded to quarters, which hits both ends of
            // the domain and, on an axis of five samples, the samples themselves: 0.25 * 4 = 1.
            // Random values would hardly ever land there.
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
        // The pairs 0 to 1 on both sides make a source byte b the input b / 255, the same value
        // the loop below hands to the double form. The bytes are then compared exactly, without a
        // tolerance.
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

// The outputs of sampled functions, recorded from the straightforward interpolation (one
// cell per input, every corner reduced in doubles) that came before the fast paths, as a
// hash of every output: the double form's bits over random and edge inputs, and the
// bytes of the row form, short rows (pixel by pixel) and long ones (through tables), for
// one to four inputs and outputs and every sample width.
uint64_t HashBytes(uint64_t h, void const* p, size_t n)
{
    // The hash so far goes in as h and comes out extended, so the order of the calls counts as
    // much as the bytes. The product wraps modulo 2^64, which is well defined for an unsigned
    // type.
    auto const* b = static_cast<unsigned char const*>(p);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// The seed is different for each combination, for example 2308 for two inputs, three outputs and 8
// bits, so a result does not depend on which combinations ran before. Every draw below is part of
// the recorded value: adding, dropping or reordering one shifts all later ones and changes the
// hash although the function is unchanged.
uint64_t SampledOutputsHash(int m, int n, int nBits)
{
    std::mt19937 random(static_cast<unsigned>(1000 * m + 100 * n + nBits));
    // Doubles from the raw generator, the same with every standard library.
    auto unit = [&random] { return static_cast<double>(random()) / 4294967296.0; };
    std::vector<int> size;
    size_t count = static_cast<size_t>(n);
    std::string sizes, domainText, rangeText, encodeText, decodeText;
    std::vector<double> domain;
    // The second axis has one or five samples, the others two to seven.
    for (int i = 0; i < m; ++i) {
        // Axes of one sample too, which never interpolate.
        int const d = i == 1 ? 1 + static_cast<int>(random() % 2) * 4 : 2 + static_cast<int>(random() % 6);
        size.push_back(d);
        count *= static_cast<size_t>(d);
        sizes += std::to_string(d) + " ";
        // The third and fourth inputs have domains other than 0 to 1. The third also encodes from
        // -0.5 to d + 0.25, past both ends of its axis, so the limits of the table come into play
        // for inputs inside the domain too.
        double const lo = i == 2 ? -0.5 : 0.0;
        double const hi = i == 3 ? 2.0 : 1.0;
        domain.insert(domain.end(), {lo, hi});
        domainText += Numbers({lo, hi});
        // A reversed and an overreaching encode pair beside the usual one.
        encodeText += i == 0   ? Numbers({d - 1.0, 0.0})
                      : i == 2 ? Numbers({-0.5, d + 0.25})
                               : Numbers({0.0, d - 1.0});
    }
    // The second output decodes to -1.5 to 2.5 but has the range -1 to 2, so it is clipped at both
    // ends; the third decodes backwards.
    for (int k = 0; k < n; ++k) {
        rangeText += k == 1 ? "-1 2 " : "0 1 ";
        decodeText += k == 2 ? "1 0 " : k == 1 ? "-1.5 2.5 " : "0 1 ";
    }
    uint64_t const limit = nBits == 32 ? 0xFFFFFFFFull : (1ull << nBits) - 1;
    std::vector<unsigned> raw(count);
    for (size_t i = 0; i < count; ++i)
        raw[i] = i % 11 == 0 ? static_cast<unsigned>(limit) : static_cast<unsigned>(random() % (limit + 1));
    CObjects objects({Stream("/FunctionType 0 /Domain [" + domainText + "] /Range [" + rangeText + "] /Size [" +
                                 sizes + "] /Encode [" + encodeText + "] /Decode [" + decodeText +
                                 "] /BitsPerSample " + std::to_string(nBits),
                             Bytes(raw, nBits))});
    // None of the recorded values is 0, so a table that is refused shows up as a plain mismatch
    // instead of a null access.
    std::unique_ptr<CFunction> const pFunction = Make(objects, 2);
    if (!pFunction)
        return 0;
    uint64_t h = 0xCBF29CE484222325ull;
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (int trial = 0; trial < 400; ++trial) {
        double in[4], out[4] = {};
        for (int i = 0; i < m; ++i) {
            double const lo = domain[2 * static_cast<size_t>(i)], hi = domain[2 * static_cast<size_t>(i) + 1];
            switch (trial % 8) {
            case 0: // the grid points and the domain's ends
                // The draw goes one step past the last sample. With three samples it is 0 to 3 and
                // gives 0, 0.5, 1 and 1.5 widths, the last of them outside the domain. An axis of
                // one sample divides by 1 and gives the two ends of the domain.
                in[i] = lo + (hi - lo) * static_cast<double>(random() % static_cast<unsigned>(size[i] + 1)) /
                                 (size[i] > 1 ? size[i] - 1 : 1);
                break;
            case 1: // outside the domain, and NaN
                // NaN in one draw of five, otherwise below or above the domain with equal chance.
                // The branches use different numbers of draws, but the seed decides the path, so
                // the sequence repeats.
                in[i] = random() % 5 == 0 ? nan : random() % 2 ? lo - unit() : hi + unit();
                break;
            default:
                in[i] = lo + (hi - lo) * (unit() * 1.2 - 0.1);
            }
        }
        pFunction->DoFunction(in, out);
        // The bits of the doubles are hashed, not rounded values, so a change of the last bit in
        // any output, for instance from another order of the additions, changes the result.
        h = HashBytes(h, out, sizeof(double) * static_cast<size_t>(n));
    }
    std::vector<double> const srcDecodes[3] = {
        std::vector<double>(8, 0.0), {1, 0, 0, 1, -0.5, 1.5, 2, 0}, {0, 1, 0, 1, -0.5, 1.5, 0, 2}};
    std::vector<double> const dstDecodes[2] = {{0, 1, -1, 2, 0, 1, 0, 1}, {0.25, 0.75, 0, 1, 1, 0, 0, 0.5}};
    for (int nDecode = 0; nDecode < 3; ++nDecode) {
        std::vector<double> src = srcDecodes[nDecode];
        // The first set starts as eight zeros; setting each odd entry to 1 makes it four pairs of
        // 0 1.
        if (nDecode == 0)
            for (size_t j = 1; j < src.size(); j += 2)
                src[j] = 1.0;
        for (int nCount : {10, 63, 64, 300}) {
            std::vector<unsigned char> row(static_cast<size_t>(m) * static_cast<size_t>(nCount));
            for (size_t j = 0; j < row.size(); ++j) {
                // One draw decides everything about a byte: the remainder by 7 picks the edge
                // values, the bits from 8 up give the random value, and the remainder by 5 repeats
                // the byte of the pixel before. The repeat is decided for each component, so with
                // several inputs a pixel can match its neighbour in part. The first pixel has none
                // before it, hence the test of j.
                unsigned const r = random();
                // Edge bytes, runs of one colour, and random bytes.
                row[j] = r % 7 == 0 ? 0 : r % 7 == 1 ? 255 : static_cast<unsigned char>(r >> 8);
                if (j >= static_cast<size_t>(m) && r % 5 == 0)
                    row[j] = row[j - static_cast<size_t>(m)];
            }
            for (auto const& dst : dstDecodes) {
                // The fixed fill makes the hash repeatable and sensitive to bytes that the row
                // form does not write.
                std::vector<unsigned char> bytes(static_cast<size_t>(n) * static_cast<size_t>(nCount), 0xA5);
                pFunction->DoFunction(row.data(), RUV::CSlice<double const>(src.data(), src.size()), bytes.data(),
                                      RUV::CSlice<double const>(dst.data(), dst.size()), nCount);
                h = HashBytes(h, bytes.data(), bytes.size());
            }
        }
    }
    return h;
}

TEST(PdfFunction, SampledOutputsAsRecorded)
{
    // [inputs - 1][sample width][outputs - 1]
    static uint64_t const s_recorded[4][8][4] = {
        {
            {0x9BD4EFDB35E874D7ull, 0xD4ED86E14BC53514ull, 0x1D9ECD16FC4B232Dull, 0x8AF1593178185C9Aull},
            {0x357DFD8F4C7678B4ull, 0x94CA119A4734B6A0ull, 0xB813DE84648D7976ull, 0x9D66CD8F9D8E21D4ull},
            {0x81DDAA580B17D338ull, 0xA9E26E937425949Aull, 0xD2DF988BEEEEF9EAull, 0x2526E69DF6496E06ull},
            {0x8E9256CCB880641Bull, 0xD213C7EBEA647BAAull, 0xBCEB1A0B13160DA8ull, 0xC8018693954D9B3Dull},
            {0x7C193F5501E8D813ull, 0x05EFCC59F425CDCCull, 0x6472EE78F5627605ull, 0xF3113B1EDEFC6C14ull},
            {0xC929C5230AEECB46ull, 0x2C8A51B3F632F7EBull, 0xD02D28FCE5CA3E83ull, 0xC511B13600E5F0F7ull},
            {0x2EA699AD2D2B9109ull, 0x658CE63DAF1ABEE2ull, 0x48C8F9D55CBD5327ull, 0xB16308926CC186C0ull},
            {0xC85CD5145496F819ull, 0x55B048D98BFD40CAull, 0xE48346BE60A574B2ull, 0x023FAFB3D81D9973ull},
        },
        {
            {0x0D75982D2910C131ull, 0x616FC5579B49F49Bull, 0x80A2A271C54AC8D6ull, 0xC424BD70F5BA0B53ull},
            {0x3049DC9020191E71ull, 0x8014AC06CFE1D669ull, 0x610CC652D68277C4ull, 0x51568FDE5A51E0D4ull},
            {0x5DFA71199639948Cull, 0x11C96EF00389E740ull, 0x9C335E49EA71BF0Aull, 0x84FC95159219FCC0ull},
            {0x5E377AA64B4297FDull, 0x6E86E03ED68D2A3Cull, 0x454E4C7389A42AF8ull, 0xBDFAABB86802CBFDull},
            {0x0F1E7640171F614Bull, 0x135CF88479325D0Full, 0xFB2BC3AF98F60744ull, 0x1A08E31F6D9E5C48ull},
            {0x91E898607543E495ull, 0xBF2681224FB55920ull, 0x296B2A60AF52BF8Aull, 0x7ECE04EA0A52359Bull},
            {0x6C76A6D329BCD502ull, 0x46FA7B0EFF233446ull, 0xF33DB89E3F28B274ull, 0x4C7FD9AC72F3F84Bull},
            {0x1176954B22DBD39Aull, 0xA7EEE5F1DE282509ull, 0x544C8019D065C854ull, 0xD1502101BAE26803ull},
        },
        {
            {0x1D31168FFE86F8ABull, 0xF601B8BD55187048ull, 0xC07BCCE39102A4EEull, 0xE369F83207CBB597ull},
            {0x0FF0BB5087393C09ull, 0xC95F87516E4931E8ull, 0x15F53C3CB65BCA44ull, 0x33EFFA7813D57261ull},
            {0x423E828D7E8A21EEull, 0x17C32C3707BE274Dull, 0x0CE25CD4A4228693ull, 0x1C5E973676EF32B8ull},
            {0xC2A80AB8DFBECB54ull, 0x4601860DB88D6CA3ull, 0x78320DCB2CBC2260ull, 0x98B0D19D915D289Eull},
            {0x85783D7FB8DB9241ull, 0x42E57FB17575833Dull, 0x4D1B28069261ABF7ull, 0x799E35CC97DF0F14ull},
            {0x0F737E89B0161668ull, 0x28140BC5A69A29C9ull, 0xC2145470CC0D284Cull, 0xA3095D235762404Dull},
            {0x8C04DEF2F7990F31ull, 0xBF87D524D2D6120Dull, 0xB3AD74C1C6D9564Aull, 0x4CDDD6D15A814271ull},
            {0x49CD911BB270CEF2ull, 0x2A718D4078B5C39Cull, 0x5B36B2C0D8B1D742ull, 0x0D9C0D9FAD60DBF7ull},
        },
        {
            {0xE417DEA96461C0C8ull, 0x0B1F1A462A31BC01ull, 0xC9FCB8AB6E500546ull, 0xD7D289D944EE8064ull},
            {0x4DA96B9E9E2791E6ull, 0xAAFE768C208696D3ull, 0x78A5094EBB6F0B0Eull, 0x1B90D4D4F55D87E9ull},
            {0x6B5740B548482D7Cull, 0x3CDB5C5107AB5A0Dull, 0xAEBD575A68687BB9ull, 0xA819AF43B309A509ull},
            {0x9B9E6964C5ED7EEDull, 0x9692EF529ECD7900ull, 0x898952772A5B8A56ull, 0x10C96D23DEED9688ull},
            {0x78E4D5EDFD7D4F4Aull, 0x8B33959C03C9BF94ull, 0x8076C5E5D2844CBAull, 0xD1353489FC211D9Bull},
            {0xBD23E2FC83983DF5ull, 0xA0AE905F6093C220ull, 0x201A62959429FEA4ull, 0xB5B597FEC7B03D65ull},
            {0xF05AC946155110C5ull, 0x2A7614D3F2D40A6Aull, 0xA322ADF309D73624ull, 0xC03A128DE5AF33E5ull},
            {0x0DEE68F590A3580Eull, 0x258DB23097AC7092ull, 0xF18227E98ADDC78Dull, 0x00C237F4B3C8E2C5ull},
        },
    };
    // The order has to be that of the middle index of the table above: two inputs, 8 bits and one
    // output compare with s_recorded[1][3][0].
    int const bits[8] = {1, 2, 4, 8, 12, 16, 24, 32};
    for (int m = 1; m <= 4; ++m)
        for (int b = 0; b < 8; ++b)
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(SampledOutputsHash(m, n, bits[b]), s_recorded[m - 1][b][n - 1])
                    << m << " inputs, " << n << " outputs, " << bits[b] << " bits";
}

TEST(PdfFunction, SampledEdgeCases)
{
    // The samples carry an explicit length because a string built from a bare character pointer
    // would end at the first zero byte.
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
    // Halfway between the samples 0 and 255 lies 127.5, and 127.5 / 255 is 0.5. The input 2 is
    // clamped to the end of the domain and gives the last sample.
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
    // The input 1 falls on the third sample, which the one byte of data does not reach, so it
    // reads as 255 and decodes to 255. The input 0 reads the byte that is there, 0x10, which is
    // 16.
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
    // The value fits an exponent of 0 where N is absent: 0.3 to the power 0 is 1, times C1 gives
    // 2, and Range cuts that to 1.5. An exponent of 1 would give 0.6.
    EXPECT_DOUBLE_EQ(out[0], 1.5);

    auto const pThree = Make(objects, 3);
    // C0 alone has three entries and C1 is absent, and the function still counts three outputs.
    EXPECT_EQ(pThree->GetOutputCount(), 3);

    auto const pStitch = Make(objects, 5);
    in = 0.25;
    pStitch->DoFunction(&in, out);
    // 0.25 is the middle of the first piece, which encodes 0 to 0.5 onto 0 to 1.
    EXPECT_DOUBLE_EQ(out[0], 0.5);
    in = 0.5;
    pStitch->DoFunction(&in, out);
    // A bound belongs to the piece above it: 0.5 starts the second piece, whose Encode begins at
    // 0.25. The first piece would give 1 here. The end of the domain has no piece above it, so 1.0
    // stays in the second and gives the end of its Encode, 0.75.
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    in = 1.0;
    pStitch->DoFunction(&in, out);
    EXPECT_DOUBLE_EQ(out[0], 0.75);

    auto const pWhole = Make(objects, 6);
    in = 0.7;
    pWhole->DoFunction(&in, out);
    // With one piece and no bounds the whole domain belongs to that piece.
    EXPECT_DOUBLE_EQ(out[0], 0.7);

    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        auto const pBounds = Make(objects, 7);
        ASSERT_NE(pBounds, nullptr);
        // Two functions need one bound and the object gives two. The function is built all the
        // same and keeps the first: the bounds it returns start and end with the domain, 0 and 1,
        // and have 0.3 between them, while 0.6 is gone.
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
    // The start value 7 is neither of the expected bytes, so both checks also show that the row
    // was written. The source pair -1 to 1 makes the byte 0 an input of -1, whose root is NaN, and
    // the byte 255 an input of 1.
    unsigned char dst[2] = {7, 7};
    pRoot->DoFunction(src, RUV::CSlice<double const>(wide, 2), dst, RUV::CSlice<double const>(unit, 2), 2);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 255);

    // The wider piece's outputs stay inside the caller's one output.
    auto const pMixed = Make(objects, 9);
    // The first piece decides the number of outputs, although the second has three.
    ASSERT_EQ(pMixed->GetOutputCount(), 1);
    // A heap block of exactly one double, so that a memory checker can notice a second output
    // being written.
    std::unique_ptr<double[]> const pOne(new double[1]);
    in = 0.9;
    pMixed->DoFunction(&in, pOne.get());
    // 0.9 lies four fifths of the way through the second piece, from 0.5 to 1, and that piece
    // passes its input on as its first output.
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
    // The first member contributes only the first of its three outputs, here x itself; the second
    // gives 1 - x.
    EXPECT_DOUBLE_EQ(pOut[0], 0.25);
    EXPECT_DOUBLE_EQ(pOut[1], 0.75);
    unsigned char const src[3] = {0, 51, 255};
    std::unique_ptr<unsigned char[]> const pDst(new unsigned char[6]);
    double const decode[4] = {0, 1, 0, 1};
    // The pixels are interleaved, one byte for each member: 51 is 0.2, which gives 51 from the
    // first member and 204 from the second. The one input uses only the first pair of the array.
    pArray->DoFunction(src, RUV::CSlice<double const>(decode, 2), pDst.get(), RUV::CSlice<double const>(decode, 4), 3);
    unsigned char const expected[6] = {0, 255, 51, 204, 255, 0};
    EXPECT_EQ(std::memcmp(pDst.get(), expected, 6), 0);
}

// A sampled function whose Domain holds no pair has no inputs: a long row gives the one
// value of its double form in every pixel.
TEST(PdfFunction, SampledWithoutInputsConvertsLongRows)
{
    // The Domain holds a single number and so no pair. The twelve bytes are four samples of three
    // outputs.
    CObjects objects({Stream("/FunctionType 0 /Domain [ 01] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 8",
                             std::string("\x00\x14\x28\x3c\x50\x64\x78\x8c\xa0\xb4\xc8\xdc", 12))});
    auto const pFunction = Make(objects, 2);
    ASSERT_NE(pFunction, nullptr);
    ASSERT_EQ(pFunction->GetInputCount(), 0);
    ASSERT_EQ(pFunction->GetOutputCount(), 3);
    double const unit[6] = {0, 1, 0, 1, 0, 1};
    double in[1] = {0.5}, res[3] = {};
    pFunction->DoFunction(in, res);
    std::vector<unsigned char> const row(100, 7);
    // The fill makes a pixel that stays unwritten visible; each of the 100 has to hold the same
    // three bytes.
    std::vector<unsigned char> out(300, 0xEE);
    pFunction->DoFunction(row.data(), RUV::CSlice<double const>(unit, 6), out.data(), RUV::CSlice<double const>(unit, 6),
                          100);
    for (size_t p = 0; p < 100; ++p)
        for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ(out[3 * p + k], CFunction::ToByte(res[k], 0, 1)) << p;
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
    // 7 is odd, so any 256 consecutive multiples taken modulo 256 contain every byte value once.
    // Even the shorter row therefore tests the identity on all byte values.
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
        // One number is not a pair, so the call has to log an error and leave the destination
        // alone. The first source byte is 0, and a converted pixel would have replaced the 9 with
        // it.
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
            // The four numbers are two pairs, enough for either function; the calculator function
            // has one input and needs only the first on the source side.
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
    // A pair of no width has nothing to scale by, and a value above it still has to give 255.
    EXPECT_EQ(CFunction::ToByte(0.5, 0, 0), 255);
}

// ---------------------------------------------------------------------------------------
// Axial shadings rendered by the peers

struct SShading {
    char const* szName;
    std::string function;   // the function object (number 6)
    std::vector<std::string> extra = {};  // objects from 7
};

// Unlike the lists given to CObjects, this one holds the whole file from object 1, so the function
// is object 6 and the extra ones start at 7, as the references in the shadings expect. The axis
// runs over the 256 units of the page width with the domain 0 to 1, so the pixel x covers t from x
// / 256 to (x + 1) / 256. The small SM asks the renderers for a fine approximation of the
// gradient.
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
    // The product repeats the byte in both halves, and the exclusive or then makes the low half
    // different: 40 becomes 0x2828 and then 0x281D. A reader that swaps the halves or drops one
    // would show.
    for (unsigned v : table8)
        table16.push_back(v * 257 ^ 0x35);
    // The kinds differ in what they stress: the 16-bit table has a narrowed and a reversed Decode,
    // and the stitching function jumps at its bounds and runs its second piece backwards. The
    // calculator gives (sin(360x) + 1) / 2, x squared and 1 less x squared, so x = 0.25 gives 1,
    // 0.0625 and 0.9375.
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
        // Declared after the document, so it is destroyed before it. This is the same object 6
        // that the renderers read from the file.
        std::unique_ptr<CFunction> const pFunction(CFunction::Create(document.GetFile()->GetObject(6, 0)));
        ASSERT_NE(pFunction, nullptr);
        // Both images are rendered when the list is built, before the first pass, and the list
        // lives until the loop ends, so the references stay valid.
        for (auto const& [szPeer, image] : {std::pair<char const*, pdfcolortest::CImage>{"mutool", pdfcolortest::RenderMutool(path)},
                                            {"gs", pdfcolortest::RenderGhostscript(path)}}) {
            SCOPED_TRACE(szPeer);
            // One pixel for each unit of the axis; the conversion from x to t below depends on it.
            ASSERT_EQ(image.nWidth, 256);
            ASSERT_EQ(image.nChannels, 3);
            // The peer's byte lies within one unit of what the function gives over the
            // pixel's extent along the axis (Ghostscript's colour quantisation adds up to
            // one more: it renders a linear ramp of DeviceRGB up to 1.5 units low).
            double dWorst = 0;
            for (int x = 0; x < 256; ++x) {
                double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
                // Five positions, both edges of the pixel among them, bracket what the function
                // does inside it. At a jump the bracket spans both sides: the bound 0.3 lies at
                // 76.8, so in pixel 76 the positions 76.75 and 77 fall into different pieces and
                // either colour passes.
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
                    // The shading does not vary down the page, so one row is enough; row 8 is in
                    // the middle of the 16, away from the edges.
                    double const peer = image.At(x, 8)[c];
                    // Both differences are negative or zero while the peer lies inside the
                    // bracket, so dWorst grows only by the distance outside it.
                    dWorst = std::max({dWorst, lo[c] - peer, peer - hi[c]});
                }
            }
            EXPECT_LE(dWorst, std::string(szPeer) == "gs" ? 2.0 : 1.0);
        }
    }
}

} // namespace
