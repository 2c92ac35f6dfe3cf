// Helpers of the ASCII85, ASCIIHex, run-length and invert codec tests: decoding and
// encoding in chosen chunk sizes, and the python3/qpdf oracle kept beside the tests.
#pragma once

#include "core/ruvfilter_testutil.h"
#include "vorlex_test_env.h"

#include <duzuru/core/ruvbufferedstream.h>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace codectest {

using filtertest::Bytes;
using filtertest::CRecordingContext;
using filtertest::CScriptStream;
using filtertest::RandomBytes;
using filtertest::TBytes;
using filtertest::TByteStream;

inline std::string Hex(TBytes const& bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

inline TBytes Concat(TBytes a, TBytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SDecoded {
    TBytes data;
    std::vector<::TPDFErrorCode> codes;
    bool bAtEnd = false;
};

// Decodes the whole input with reads of nChunk bytes over a source that hands the
// buffered input windows of nWindow bytes (8192: the buffered stream's default).
template <class TMake>
SDecoded Decode(TBytes const& input, uint64_t nChunk, uint64_t nWindow, TMake make)
{
    SDecoded result;
    CRecordingContext context;
    {
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(input, nWindow));
        RUV::CObjectPtr<RUV::CDecodeFilter> pFilter(make(pSource.get(), &context));
        result.data = filtertest::ReadAllIn(pFilter.get(), nChunk);
        result.bAtEnd = pFilter->IsAtEnd();
    }
    result.codes = context.m_codes;
    return result;
}

// Encodes the input in writes of nChunk bytes and releases the encoder.
template <class TMake>
TBytes Encode(TBytes const& input, uint64_t nChunk, uint64_t nWindow, TMake make)
{
    auto* pSink = new CScriptStream({}, nWindow);
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    {
        RUV::CObjectPtr<TByteStream> pEncoder(make(pSink));
        for (uint64_t i = 0; i < input.size(); i += nChunk) {
            uint64_t const n = std::min<uint64_t>(nChunk, input.size() - i);
            if (pEncoder->Write(input.data() + i, n) != n)
                ADD_FAILURE() << "short write at " << i;
        }
    }
    return pSink->m_data;
}

inline std::string ScratchPath(std::string const& name)
{
    char const* dir = std::getenv("PDFTMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// Named apart from ReadFile and WriteFile of ruvfiltercodec_testutil.h, in the same namespace
// and one test program with them.
inline void WriteFileBytes(std::string const& path, TBytes const& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline TBytes ReadFileBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs ruvbytecodec_oracle.py with a mode and its arguments; the exit status.
inline int RunOracle(std::string const& arguments)
{
    std::string const command =
        "python3 '" + vorlex_test::SourceDir() + "/ruvbytecodec_oracle.py' " + arguments;
    int const status = std::system(command.c_str());
    return status == -1 ? -1 : WEXITSTATUS(status);
}

// Runs one oracle mode over every input; the outputs in order, each empty when the
// oracle could not produce it.
inline std::vector<std::optional<TBytes>> RunOracleOn(std::string const& mode, std::vector<TBytes> const& inputs)
{
    std::string arguments = mode;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string const in = ScratchPath("oracle-in-" + std::to_string(i));
        std::string const out = ScratchPath("oracle-out-" + std::to_string(i));
        WriteFileBytes(in, inputs[i]);
        std::remove(out.c_str());
        arguments += " '" + in + "' '" + out + "'";
    }
    RunOracle(arguments);
    std::vector<std::optional<TBytes>> results;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string const out = ScratchPath("oracle-out-" + std::to_string(i));
        if (std::ifstream(out).good())
            results.emplace_back(ReadFileBytes(out));
        else
            results.emplace_back();
    }
    return results;
}

// What qpdf decodes from each input as the stream data of a PDF with that filter.
inline std::vector<std::optional<TBytes>> QpdfDecode(char const* szFilter, std::vector<TBytes> const& inputs)
{
    return RunOracleOn(std::string("qpdf ") + szFilter, inputs);
}

// Python's base64 a85encode / a85decode (adobe=True, without the leading "<~").
inline std::vector<std::optional<TBytes>> PythonA85(char const* szMode, std::vector<TBytes> const& inputs)
{
    return RunOracleOn(szMode, inputs);
}

// The chunk sizes every codec is read and written in: byte by byte, odd sizes that
// split groups, and large blocks.
inline std::vector<uint64_t> const& Chunks()
{
    static std::vector<uint64_t> const chunks = {1, 2, 3, 5, 7, 64, 4093, 65536};
    return chunks;
}

// Window sizes of the buffered input: one byte, odd, and the default.
inline std::vector<uint64_t> const& Windows()
{
    static std::vector<uint64_t> const windows = {1, 3, 8192};
    return windows;
}

// Data with runs, zeros and random stretches, so that every codec path is taken.
inline TBytes MixedData(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    TBytes bytes;
    while (bytes.size() < n) {
        std::size_t const len = 1 + random() % 300;
        switch (random() % 4) {
        case 0:
            bytes.insert(bytes.end(), len, static_cast<unsigned char>(random()));
            break;
        case 1:
            bytes.insert(bytes.end(), len, 0);
            break;
        default:
            for (std::size_t i = 0; i < len; ++i)
                bytes.push_back(static_cast<unsigned char>(random()));
            break;
        }
    }
    bytes.resize(n);
    return bytes;
}

} // namespace codectest
