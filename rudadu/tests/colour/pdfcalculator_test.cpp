// Calculator functions: programs run through Ghostscript's PostScript interpreter as the
// peer, the messages and stack limits, and the defined results where 32-bit arithmetic,
// conversions, stack counts and nesting would otherwise go wrong.
#include <rudadu/colour/pdffunction.h>

#include "document/pdfcolor_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;

namespace {

// Runs the program on the inputs; the outputs, or nothing when the run failed.
struct SResult {
    bool bOk = false;
    std::vector<double> values;
};

SResult Calc(std::string const& program, std::vector<double> const& inputs, int nOutputs)
{
    CByteStreamPtr const pStream(new RUV::CMemoryStream(program.data(), static_cast<unsigned long>(program.size())));
    CCalculator calculator(pStream.get());
    SResult result;
    result.values.assign(static_cast<size_t>(nOutputs), -12345.0);
    result.bOk = calculator.Calculate(inputs.data(), static_cast<int>(inputs.size()), result.values.data(), nOutputs);
    return result;
}

std::string Text(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << std::showpoint << v;
    return out.str();
}

struct SProgram {
    std::vector<double> inputs;
    char const* szProgram;
};

// Inputs and programs whose results Ghostscript gives too (single-precision reals, so
// 1e-6 relative).
std::vector<SProgram> const c_programs = {
    {{0.25}, "{ 2 mul }"},
    {{0.25}, "2 mul"},
    {{0.1}, "{ dup 0 gt { 1 } { 0 } ifelse }"},
    {{0.0}, "{ dup 0 gt { 1 } { 0 } ifelse }"},
    {{-1.0}, "{ dup 0 gt { 1 } { 0 } ifelse }"},
    {{}, "{ 1 1 atan 1 -1 atan -1 -1 atan -1 1 atan 1 0 atan -1 0 atan 0 1 atan 0 -1 atan }"},
    {{}, "{ 2 3 exp 7 2 idiv -7 2 mod 7 -2 mod -7 2 idiv 1 3 bitshift -8 -1 bitshift 8 -2 bitshift }"},
    {{}, "{ 1 2 3 3 1 roll 4 5 6 3 -1 roll 7 8 9 3 7 roll }"},
    {{}, "{ 1e3 -.5 +7 2E-2 1.5e-3 .25 }"},
    {{30.0}, "{ dup sin exch dup cos exch dup 10 add ln exch 10 add log }"},
    {{2.0}, "{ dup sqrt exch dup neg abs exch neg }"},
    {{-2.7}, "{ dup floor exch dup ceiling exch dup truncate exch dup cvi exch dup round exch cvr }"},
    {{2.5}, "{ dup round exch 3.5 round 2.49 round -2.49 round -3.7 cvi }"},
    {{}, "{ 10 3 div 10 3 idiv 10 3 mod 2 0.5 exp 4 -0.5 exp }"},
    {{}, "{ 1 2 lt 3 4 gt and true false xor false not 1 2 eq 2 2 ge 3 2 le 1.0 1 eq 1 1.5 ne }"},
    {{}, "{ 5 3 and 5 3 or 5 3 xor 5 not true true and }"},
    {{}, "{ 1 2 3 2 copy 1 index 9 exch pop dup }"},
    {{0.3, 0.6}, "{ add 2 div }"},
    {{0.3, 0.6}, "{ exch sub dup mul }"},
    {{0.5, 0.2, 0.9}, "{ 3 copy add add 3 div 4 1 roll pop pop pop }"},
    {{0.7}, "{ dup 0.5 gt { dup 0.6 gt { 2 } { 1 } ifelse } { 0 } ifelse exch pop }"},
    {{0.2}, "{ dup 0.5 lt { 360 mul sin } if }"},
    {{}, "{ -0.5 ceiling 0.5 floor 1 cvr 1.5 cvi }"},
    {{}, "{ 123456 1000 mul 17 mod -5 3 mod 1 30 bitshift }"},
    {{0.5}, "{ 1 exch sub % a comment { no braces here }\n 2 mul }"},
};

// Ghostscript's results of every program, one line each; empty when it cannot run.
std::vector<std::vector<double>> GhostscriptResults()
{
    std::string script;
    for (SProgram const& p : c_programs) {
        script += "clear ";
        for (double v : p.inputs)
            script += Text(v) + " ";
        std::string body = p.szProgram;
        if (body[0] != '{')
            body = "{ " + body + " }";
        script += body + " exec count array astore { dup type /booleantype eq { { 1 } { 0 } ifelse } if "
                         "==only ( ) print } forall () =\n";
    }
    std::string const path = vorlex_test::ScratchPath("calc.ps");
    vorlex_test::WriteFile(path, script);
    std::string const out = vorlex_test::RunCommand("gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + vorlex_test::ShellQuote(path));
    std::vector<std::vector<double>> results;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<double> values;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            values.push_back(std::strtod(word.c_str(), nullptr));
        results.push_back(values);
    }
    return results;
}

TEST(PdfCalculator, ProgramsAgainstGhostscript)
{
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "gs missing";
    std::vector<std::vector<double>> const expected = GhostscriptResults();
    ASSERT_EQ(expected.size(), c_programs.size());
    for (size_t i = 0; i < c_programs.size(); ++i) {
        SCOPED_TRACE(c_programs[i].szProgram);
        std::vector<double> const& want = expected[i];
        ASSERT_FALSE(want.empty());
        SResult const got = Calc(c_programs[i].szProgram, c_programs[i].inputs, static_cast<int>(want.size()));
        ASSERT_TRUE(got.bOk);
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(got.values[k], want[k], 1e-6 * std::max(1.0, std::fabs(want[k]))) << k;
    }
}

// Programs of one procedure without branches run without per-operator checks: their
// results, messages and failures equal those of the checked path, bit for bit, over
// random and edge inputs.
TEST(PdfCalculator, StraightProgramsAsChecked)
{
    std::vector<std::string> programs = {
        "{ 3 index 3 index 0.7 mul 2 index 0.2 mul add 3 index 3 index 0.5 mul 8 4 roll pop pop pop pop }",
        "{ 1 index 1 index sub 2 index 3 index mul exch div 4 1 roll 3 copy pop pop exch }",
        "{ 2 copy add 3 1 roll sub dup abs exch neg 0 index 2 -1 roll }",
        "{ 3 mul cvi 7 mod 2 idiv 1 add 3 2 roll exch 0 div }",
        "{ 5 copy pop }",
        "{ 9 index }",
        "{ 2 -7 roll 1 index }",
        "{ 4 copy }",
        "{ pop pop pop pop pop }",
        "{ dup 2 exp exch sqrt 1 exch sub ln }",
        "{ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 20 copy 40 copy 80 copy }",
        "{ 1 2.5 add 3 sub 2 mul 2147483647 1 add 2147483647 2 mul }",
    };
    for (SProgram const& p : c_programs)
        if (p.szProgram[0] == '{')
            programs.push_back(p.szProgram);
    unsigned nSeed = 5;
    auto next = [&nSeed] {
        nSeed = nSeed * 1103515245u + 12345u;
        return static_cast<double>(nSeed >> 8) / 16777216.0;
    };
    for (std::string const& program : programs) {
        SCOPED_TRACE(program);
        // A procedure pushed and dropped first changes nothing but the path.
        std::string const checked = "{ { } pop " + program.substr(1);
        for (int nInputs = 0; nInputs <= 4; ++nInputs) {
            for (int trial = 0; trial < 20; ++trial) {
                std::vector<double> in(static_cast<size_t>(nInputs));
                for (double& v : in)
                    v = trial == 0 ? 0.0 : trial == 1 ? 1.0 : trial == 2 ? -1e300 : next() * 4 - 2;
                auto run = [&in](std::string const& text, std::vector<std::string>& messages) {
                    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
                    SResult const result = Calc(text, in, 6);
                    messages = log.Messages();
                    return result;
                };
                std::vector<std::string> straightLog, checkedLog;
                SResult const a = run(program, straightLog);
                SResult const b = run(checked, checkedLog);
                ASSERT_EQ(a.bOk, b.bOk) << nInputs << " inputs, trial " << trial;
                ASSERT_EQ(std::memcmp(a.values.data(), b.values.data(), sizeof(double) * 6), 0)
                    << nInputs << " inputs, trial " << trial;
                EXPECT_EQ(straightLog, checkedLog);
            }
        }
    }
}

// Straight programs run as compiled steps over registers after their first run: one
// calculator run again and again gives what a fresh checked run gives, bit for bit and
// message for message, also where the kind of a result depends on its operands (mixed
// kinds, booleans as numbers, zero divisors, a real dividend of idiv that keeps the
// program on the stack path).
TEST(PdfCalculator, CompiledRunsAsChecked)
{
    std::vector<std::string> const programs = {
        "{ 3 index 3 index 0.7 mul 2 index 0.2 mul add 3 index 3 index 0.5 mul 8 4 roll pop pop pop pop }",
        "{ 1.5 2 and 3 1.5 or true 2 xor 2.5 not 1 2.5 bitshift 3 index 1 and }",
        "{ 7 2 idiv 7 0 mod 7 0 idiv 1 index 3 mul 2 mod }",
        "{ 7.5 2 idiv 2 index 1 add }",
        "{ 3 round 2.5 cvi round true round true abs false neg 1 index cvr round }",
        "{ 0 0 div 1 0 div 0 0 atan -1 sqrt 2 index 0 div 3 index ln }",
        "{ 1 true add true 2.5 mul 3 1.5 gt 2 eq 2 index 1 index lt }",
        "{ dup dup mul exch 2 copy gt 3 1 roll sub exch 1 and }",
        "{ 2 index 2 index sub 2 index 2 index div 4 -2 roll exch 5 1 roll }",
        "{ 1 2 3 4 5 6 7 7 copy 14 index 3 -8 roll 1 index truncate exch floor exch ceiling }",
        "{ 3 index neg abs 3 index 90 mul sin 3 index 180 mul cos 3 index 2 exp 4 copy 4 { } pop pop }",
        "{ true false and true false or not true 1 add 2.5 true gt 1 2 ne and }",
    };
    unsigned nSeed = 11;
    auto next = [&nSeed] {
        nSeed = nSeed * 1103515245u + 12345u;
        return static_cast<double>(nSeed >> 8) / 16777216.0;
    };
    for (std::string const& program : programs) {
        SCOPED_TRACE(program);
        std::string const checked = "{ { } pop " + program.substr(1);
        for (int nInputs = 0; nInputs <= 4; ++nInputs) {
            CByteStreamPtr const pStream(
                new RUV::CMemoryStream(program.data(), static_cast<unsigned long>(program.size())));
            CCalculator calculator(pStream.get());
            for (int trial = 0; trial < 30; ++trial) {
                std::vector<double> in(static_cast<size_t>(nInputs));
                for (double& v : in)
                    v = trial == 0 ? 0.0 : trial == 1 ? 1.0 : trial == 2 ? -1e300 : trial == 3 ? 0.5
                                                                                   : next() * 4 - 2;
                std::vector<double> a(8, -12345.0);
                std::vector<std::string> compiledLog, checkedLog;
                bool bOk;
                {
                    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
                    bOk = calculator.Calculate(in.data(), nInputs, a.data(), 8);
                    compiledLog = log.Messages();
                }
                SResult b;
                {
                    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
                    b = Calc(checked, in, 8);
                    checkedLog = log.Messages();
                }
                ASSERT_EQ(bOk, b.bOk) << nInputs << " inputs, trial " << trial;
                ASSERT_EQ(std::memcmp(a.data(), b.values.data(), sizeof(double) * 8), 0)
                    << nInputs << " inputs, trial " << trial;
                EXPECT_EQ(compiledLog, checkedLog) << nInputs << " inputs, trial " << trial;
            }
        }
    }
}

// Long rows of calculator functions of two to four inputs give the bytes of the double
// form, pixel for pixel, whatever the domain, range and decode pairs.
TEST(PdfCalculator, Type4RowsAsTheDoubleForm)
{
    struct SCase {
        char const* szDict;
        char const* szProgram;
        std::vector<double> src, dst;
    };
    std::vector<SCase> const cases = {
        {"/Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
         "{ 3 index 3 index 0.7 mul 2 index 0.2 mul add 3 index 3 index 0.5 mul 8 4 roll pop pop pop pop }",
         {0, 1, 0, 1, 0, 1, 0, 1},
         {0, 1, 0, 1, 0, 1, 0, 1}},
        {"/Domain [0.2 0.8 -1 1 0 1] /Range [0 1 -2 2 0.25 0.5]", "{ add mul dup 2 mul exch neg }",
         {1, 0, -2, 2, 0, 1},
         {0, 1, -1, 1, 0.25, 0.5}},
        {"/Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1 0 1]", "{ 2 copy div 3 1 roll 2 copy idiv 3 1 roll add 1 }",
         {0, 1, 0, 1},
         {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
        {"/Domain [0 1 0 1 0 1] /Range [0 1]", "{ 0.5 gt { pop } { exch pop } ifelse }", {0, 1, 0, 1, 0, 1}, {0, 1}},
        {"/Domain [0 1 0 1] /Range [0 1 0 1]", "{ 7.5 2 idiv 3 1 roll mul exch 10 div }", {0, 1, 0, 1}, {0, 1, 1, 0}},
    };
    std::mt19937 random(3);
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szProgram);
        pdfcolortest::CObjects objects({pdfcolortest::Stream(std::string("/FunctionType 4 ") + c.szDict, c.szProgram)});
        std::unique_ptr<CFunction> const pFunction(CFunction::Create(objects.Object(2)));
        ASSERT_NE(pFunction, nullptr);
        int const m = pFunction->GetInputCount();
        int const n = pFunction->GetOutputCount();
        ASSERT_EQ(static_cast<size_t>(2 * m), c.src.size());
        ASSERT_EQ(static_cast<size_t>(2 * n), c.dst.size());
        // Runs of equal pixels, as images have, among random ones.
        std::vector<unsigned char> row(static_cast<size_t>(m) * 400);
        for (size_t p = 0; p < 400; ++p)
            for (int i = 0; i < m; ++i)
                row[p * static_cast<size_t>(m) + static_cast<size_t>(i)] =
                    p % 5 == 1 ? row[(p - 1) * static_cast<size_t>(m) + static_cast<size_t>(i)]
                               : static_cast<unsigned char>(random());
        std::vector<unsigned char> out(static_cast<size_t>(n) * 400, 0xEE);
        RUV::CSlice<double const> const src(c.src.data(), c.src.size());
        RUV::CSlice<double const> const dst(c.dst.data(), c.dst.size());
        pFunction->DoFunction(row.data(), src, out.data(), dst, 400);
        for (size_t p = 0; p < 400; ++p) {
            double in[4], res[8] = {};
            for (int i = 0; i < m; ++i)
                in[i] = c.src[2 * static_cast<size_t>(i)] +
                        row[p * static_cast<size_t>(m) + static_cast<size_t>(i)] *
                            (c.src[2 * static_cast<size_t>(i) + 1] - c.src[2 * static_cast<size_t>(i)]) / 255.0;
            pFunction->DoFunction(in, res);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(out[p * static_cast<size_t>(n) + static_cast<size_t>(k)],
                          CFunction::ToByte(res[k], c.dst[2 * static_cast<size_t>(k)],
                                            c.dst[2 * static_cast<size_t>(k) + 1]))
                    << "pixel " << p << ", output " << k;
        }
    }
}

// Where this calculator departs from PostScript on purpose.
TEST(PdfCalculator, HalvesRoundAwayFromZero)
{
    SResult const r = Calc("{ 2.5 round -2.5 round -0.5 round 0.5 round }", {}, 4);
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values, (std::vector<double>{3, -3, -1, 1}));
}

TEST(PdfCalculator, MessagesAndStackLimits)
{
    struct SCase {
        std::string program;
        std::vector<double> inputs;
        bool bOk;
        std::vector<double> outputs;  // the last outputs, when bOk
        char const* szMessage;
        int nCount;  // how often the message is logged
        RUV::Logging::Level level;
    };
    std::string n198 = "{", n199 = "{", d199 = "{", d200 = "{", copyOver = "{";
    for (int i = 0; i < 198; ++i)
        n198 += " 1";
    n199 = n198 + " 1 }";
    n198 += " }";
    for (int i = 0; i < 199; ++i)
        d199 += " dup";
    d200 = d199 + " dup }";
    d199 += " }";
    // "n copy" overflows when n and the depth before removing n exceed 199: 1 input and
    // 196 numbers, then the count, still copy one.
    for (int i = 0; i < 196; ++i)
        copyOver += " 1";
    std::string const copyLimit = copyOver + " 1 copy }";
    copyOver += " 1 1 copy }";
    std::vector<SCase> const cases = {
        {"{ 1 0 div }", {0.5}, true, {1.0}, "PostScript: Argument of 'div' is zero", 1, RUV::Logging::error},
        {"{ 1 0 idiv }", {0.5}, true, {1.0}, "PostScript: Argument of 'idiv' is zero", 1, RUV::Logging::error},
        {"{ 7 0 mod }", {0.5}, true, {7.0}, "PostScript: Argument of 'mod' is zero", 1, RUV::Logging::error},
        {"{ -4 sqrt }", {0.5}, true, {-4.0}, "PostScript: argument of sqrt is negative", 1, RUV::Logging::error},
        {"{ 0 0 atan }", {0.5}, true, {0.0}, "PostScript: atan(0/0)", 1, RUV::Logging::error},
        {n198, {0.5}, true, {1.0}, nullptr, 0, RUV::Logging::error},
        {n199, {0.5}, false, {}, "PostScript: Stack overflow", 1, RUV::Logging::error},
        {d199, {0.5}, true, {0.5}, nullptr, 0, RUV::Logging::error},
        {d200, {0.5}, false, {}, "PostScript: Stack overflow", 1, RUV::Logging::error},
        {copyLimit, {0.5}, true, {1.0}, nullptr, 0, RUV::Logging::error},
        {copyOver, {0.5}, false, {}, "PostScript: Stack overflow", 1, RUV::Logging::error},
        {"{ pop pop }", {0.5}, false, {}, "PostScript: Stack underflow", 1, RUV::Logging::error},
        {"{ 2 foo mul }", {0.5}, true, {2.0}, "Error token", 2, RUV::Logging::info},
        {"{ 1 { 2 3 1-x } }", {}, true, {1.0, 0.0}, "Error token", 3, RUV::Logging::info},
        // A "}" at the top level ends the program.
        {"1 } 2", {}, true, {1.0}, nullptr, 0, RUV::Logging::info},
        // Without braces the top level runs the words themselves.
        {"", {0.25, 0.5}, true, {0.25, 0.5}, nullptr, 0, RUV::Logging::info},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 40));
        vorlex_test::CLogCapture log({"rudadu"}, c.level);
        int const nOutputs = c.outputs.empty() ? 1 : static_cast<int>(c.outputs.size());
        SResult const r = Calc(c.program, c.inputs, nOutputs);
        EXPECT_EQ(r.bOk, c.bOk);
        if (c.bOk) {
            EXPECT_EQ(r.values, c.outputs);
        }
        if (c.szMessage)
            EXPECT_EQ(log.Count(c.szMessage), c.nCount);
        else
            EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }
    // The parse and run messages are information and errors: an error-level capture sees
    // no "Error token".
    vorlex_test::CLogCapture errors({"rudadu"}, RUV::Logging::error);
    Calc("{ 2 foo mul }", {}, 1);
    EXPECT_TRUE(errors.Messages().empty());
}

// What PostScript leaves undefined or traps on gives defined results here.
TEST(PdfCalculator, DefinedResultsAtTheLimits)
{
    struct SCase {
        char const* szProgram;
        bool bOk;
        std::vector<double> outputs;
    };
    std::vector<SCase> const cases = {
        // Two's complement wrapping, no trap.
        {"{ 2147483647 1 add }", true, {-2147483648.0}},
        {"{ 2147483647 1 add -1 idiv }", true, {-2147483648.0}},
        {"{ 2147483647 1 add -1 mod }", true, {0.0}},
        {"{ 2147483647 2147483647 mul }", true, {1.0}},
        {"{ 2147483647 1 add 1 sub }", true, {2147483647.0}},
        {"{ 2147483647 1 add neg }", true, {-2147483648.0}},
        {"{ 2147483647 1 add abs }", true, {-2147483648.0}},
        // Shifts of 32 places or more.
        {"{ 1 40 bitshift -8 -40 bitshift 8 -40 bitshift 1 32 bitshift }", true, {0, -1, 0, 0}},
        {"{ 1 2147483647 1 add bitshift }", true, {0.0}},
        // Reals beyond 32 bits and overlong literals saturate.
        {"{ 1e20 cvi -1e20 round 1e20 truncate 99999999999999 }", true, {2147483647.0, -2147483648.0, 2147483647.0,
                                                                        2147483647.0}},
        {"{ 1e400 1e-400 }", true, {INFINITY, 0.0}},
        // Counts that would reach outside the stack.
        {"{ 1 2 -1 copy }", false, {}},
        {"{ 1 2 500 copy }", false, {}},
        {"{ 1 2 500 index }", false, {}},
        {"{ 1 2 -1 index }", false, {}},
        {"{ 1 2 3 -2 1 roll }", true, {1, 2, 3}},
        {"{ 1 2 3 500 1 roll }", false, {}},
        {"{ 1 2 3 3 -2147483647 1 sub roll }", true, {3, 1, 2}},
        // Conditions that are no booleans: numbers count as true when not zero.
        {"{ 5 { 1 } if 0 { 2 } { 3 } ifelse }", true, {1, 3}},
        // A number where a procedure should be runs nothing.
        {"{ true 7 if 8 }", true, {8}},
        // Operators of integers applied to reals take their 32-bit values.
        {"{ 7.9 2 idiv 7.5 2 mod 6.0 3 and 2.5 1 bitshift }", true, {3, 1, 2, 4}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szProgram);
        SResult const r = Calc(c.szProgram, {}, c.outputs.empty() ? 1 : static_cast<int>(c.outputs.size()));
        EXPECT_EQ(r.bOk, c.bOk);
        if (c.bOk) {
            EXPECT_EQ(r.values, c.outputs);
        }
    }
}

TEST(PdfCalculator, NestingAndSelfRunningProcedures)
{
    // Braces beyond the nesting limit end the program, each open level logging once.
    std::string deep(5000, '{');
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        SResult const r = Calc("1 " + deep, {}, 1);
        EXPECT_TRUE(r.bOk);
        EXPECT_EQ(log.Count("Error token"), CCalculator::c_nMaxNesting);
    }
    // A procedure that runs itself again through "if" stops at the nesting limit.
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        SResult const r = Calc("{ { dup true exch if } dup true exch if }", {}, 1);
        EXPECT_FALSE(r.bOk);
        EXPECT_TRUE(log.Contains("PostScript: Procedures nested too deeply"));
    }
    // One that runs itself twice at every level stops on the execution budget.
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        // P runs itself twice on n - 1 until n is 0: 2^19 runs of shallow depth.
        SResult const r = Calc("{ { dup 0 gt { 1 sub 1 index 1 index 1 index true exch if 1 index true exch if } "
                              "{ pop pop } ifelse } 18 1 index true exch if }",
                              {}, 1);
        EXPECT_FALSE(r.bOk);
        EXPECT_EQ(log.Count("PostScript: Execution limit exceeded"), 1);
    }
}

// The function over the calculator: inputs clipped to the domain, outputs to the range,
// and the row form of a program that fails writes the bytes of 0.
TEST(PdfCalculator, Type4Function)
{
    pdfcolortest::CObjects objects({
        pdfcolortest::Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 2]", "{ dup 2 mul }"),
        pdfcolortest::Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ pop pop }"),
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1] >>",
    });
    std::unique_ptr<CFunction> const pDouble(CFunction::Create(objects.Object(2)));
    ASSERT_NE(pDouble, nullptr);
    double in = 3.0, out[2] = {};
    pDouble->DoFunction(&in, out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
    in = 0.75;
    pDouble->DoFunction(&in, out);
    EXPECT_EQ(out[0], 0.75);
    EXPECT_EQ(out[1], 1.5);

    std::unique_ptr<CFunction> const pFails(CFunction::Create(objects.Object(3)));
    ASSERT_NE(pFails, nullptr);
    double const unit[2] = {0, 1};
    unsigned char const src[3] = {10, 20, 30};
    unsigned char dst[3] = {9, 9, 9};
    pFails->DoFunction(src, RUV::CSlice<double const>(unit, 2), dst, RUV::CSlice<double const>(unit, 2), 3);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[2], 0);

    // Without stream data the program is empty: the outputs are the last inputs.
    std::unique_ptr<CFunction> const pEmpty(CFunction::Create(objects.Object(4)));
    ASSERT_NE(pEmpty, nullptr);
    double const two[2] = {0.25, 0.5};
    pEmpty->DoFunction(two, out);
    EXPECT_EQ(out[0], 0.25);
    EXPECT_EQ(out[1], 0.5);
}

} // namespace
