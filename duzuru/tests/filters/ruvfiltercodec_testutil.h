// Helpers of the codec filter tests: byte streams with controllable behaviour, an error
// context that records codes, and the external peers (python3 through
// ruvfilter_oracle.py, zlib-flate, qpdf).
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvfilter.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace codectest {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// A read source over bytes that hands out at most nPiece bytes per read, reports the
// preferred size it was given, and can fail (Read2 -1) once when it reaches an offset.
class CTestSource : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // nPreferred is only reported to the reader, while nPiece really limits each read. An nPiece
    // of 0 would look like an empty source.
    explicit CTestSource(TBytes data, uint64_t nPreferred = 8192, uint64_t nPiece = UINT64_MAX)
        : m_data(std::move(data)), m_nPreferred(nPreferred), m_nPiece(nPiece)
    {
    }

    using CObject::IsValid;

    // Reads stop short at the offset, the next one fails, and the one after it carries on. With 25
    // bytes, offset 10 and requests of 8, the results are 8, 2, -1, 8, 7. An offset beyond the
    // data never triggers.
    void FailOnceAt(uint64_t nOffset) { m_nFailAt = nOffset; }
    // Counts every attempt, including the failing one and those that find the end.
    int GetReads() const { return m_nReads; }
    int GetResets() const { return m_nResets; }

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_data.size()); }
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override
    {
        // Only the position starts over: the read count keeps growing, and a failure that has
        // already happened is not armed again.
        ++m_nResets;
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        // A skip past the end stops at the end: from position 8 of 10, skipping 5 leads to 10.
        // kSkipToEnd is a marker, not a count, so it is handled before the addition.
        m_nPosition = nCount == kSkipToEnd ? m_data.size() : std::min<uint64_t>(m_data.size(), m_nPosition + nCount);
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return m_nPreferred; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        // Goes through OnRead2, so limits, counting and the planned failure are the same for both.
        // A failure comes back as 0 here, which the caller cannot tell from the end of the data.
        int64_t const n = OnRead2(pBuffer, nCount);
        return n < 0 ? 0 : static_cast<uint64_t>(n);
    }
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override
    {
        ++m_nReads;
        // Compares with >= because a skip can jump over the offset; the next read then still
        // fails.
        if (m_nPosition >= m_nFailAt) {
            // Disarmed before returning, otherwise every later read would fail too.
            m_nFailAt = UINT64_MAX;
            return -1;
        }
        // The position never exceeds the size, so the remainder cannot wrap; at the end it is 0
        // and so is the result.
        uint64_t n = std::min({nCount, m_nPiece, m_data.size() - m_nPosition});
        if (m_nFailAt != UINT64_MAX)
            n = std::min(n, m_nFailAt - m_nPosition);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n)
            std::memcpy(pBuffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
        return static_cast<int64_t>(n);
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    TBytes m_data;
    uint64_t m_nPreferred;
    uint64_t m_nPiece;
    uint64_t m_nPosition = 0;
    uint64_t m_nFailAt = UINT64_MAX;
    int m_nReads = 0;
    int m_nResets = 0;
};

// A write target that keeps what it receives, takes at most nPiece bytes per write and
// nothing beyond nCapacity bytes in total.
class CTestSink : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // A small nPiece makes a filter meet partial writes, and a small nCapacity a target that fills
    // up.
    explicit CTestSink(uint64_t nPreferred = 8192, uint64_t nPiece = UINT64_MAX, uint64_t nCapacity = UINT64_MAX)
        : m_nPreferred(nPreferred), m_nPiece(nPiece), m_nCapacity(nCapacity)
    {
    }

    using CObject::IsValid;

    // The reference lives only as long as the sink, so copy the data if it is needed afterwards.
    TBytes const& Data() const { return m_data; }
    std::vector<uint64_t> const& Writes() const { return m_writes; }

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_data.size()); }
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override { return false; }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return static_cast<int64_t>(m_data.size()); }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return m_nPreferred; }
    uint64_t OnRead(unsigned char*, uint64_t) override { return 0; }
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        // With a piece size of 4 and a capacity of 10, writes of 6 bytes are taken as 4, 4, 2 and
        // then 0. The stored size never exceeds the capacity, so the subtraction cannot wrap.
        uint64_t const n = std::min({nCount, m_nPiece, m_nCapacity - m_data.size()});
        m_data.insert(m_data.end(), pBuffer, pBuffer + n);
        // Refused writes leave no entry, so the recorded sizes add up to the size of the data.
        if (n)
            m_writes.push_back(n);
        return n;
    }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    TBytes m_data;
    std::vector<uint64_t> m_writes;
    uint64_t m_nPreferred;
    uint64_t m_nPiece;
    uint64_t m_nCapacity;
};

using CRecordingContext = vorlex_test::CCodeContext;

// Returns the plain stream type. A test that needs FailOnceAt or the counters has to create a
// CTestSource itself and keep a pointer to it.
inline TStreamPtr Source(TBytes data, uint64_t nPreferred = 8192, uint64_t nPiece = UINT64_MAX)
{
    return TStreamPtr(new CTestSource(std::move(data), nPreferred, nPiece));
}

// Everything the stream delivers, read in requests of nChunk bytes.
inline TBytes ReadAll(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk = 100000)
{
    TBytes out;
    TBytes buffer(nChunk);
    for (;;) {
        // Any 0 ends the loop, not just the end of the data: a filter that hands out whole rows of
        // 60 bytes delivers nothing for an nChunk of 59.
        uint64_t const n = pStream->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

using vorlex_test::RandomBytes;

// Text-like data that compresses well: words from a small vocabulary.
inline TBytes Words(std::size_t n, unsigned nSeed)
{
    static char const* const words[] = {"stream ", "endobj ", "/Filter ", "<< ", ">> ", "0 0 612 792 re\n",
                                        "BT /F1 12 Tf ", "(Hello) Tj ", "ET\n", "q 1 0 0 1 ", "cm Q\n"};
    // The generator's sequence is fixed by the C++ standard, and the plain modulo below avoids
    // library-dependent distributions, so the same n and seed give the same bytes everywhere.
    std::mt19937 random(nSeed);
    TBytes out;
    while (out.size() < n) {
        char const* w = words[random() % std::size(words)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The loop adds whole words and can overshoot; for n = 10 two words of 7 bytes make 14, cut
    // back to 10.
    out.resize(n);
    return out;
}

// Takes int so that hex literals can be listed without casts; only the low eight bits of each are
// kept.
inline TBytes Bytes(std::initializer_list<int> values)
{
    TBytes out;
    for (int v : values)
        out.push_back(static_cast<unsigned char>(v));
    return out;
}

// ---------------------------------------------------------------------------
// Files and external programs

inline std::string TempPath(std::string const& name)
{
    // An empty variable counts as unset. The directory has to exist already, as nothing here
    // creates it.
    char const* dir = std::getenv("PDFTMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

inline void WriteFile(std::string const& path, TBytes const& data)
{
    // Binary mode keeps newline bytes as they are. The stream is closed on return, so a program
    // started next sees the whole file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline TBytes ReadFile(std::string const& path)
{
    // Opening at the end lets tellg give the size. A file that cannot be opened yields an empty
    // result, the same as an empty file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    TBytes data(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

inline bool RunShell(std::string const& command)
{
    // Only exit status 0 of the whole command line counts as success.
    return std::system(command.c_str()) == 0;
}

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// is written by closing, escaping and reopening: it's becomes 'it'\''s'.
inline std::string Quote(std::string const& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

inline bool HaveProgram(char const* szName)
{
    // "command -v" accepts a bare name, looked up in PATH, as well as a full path.
    return RunShell(std::string("command -v ") + szName + " >/dev/null 2>&1");
}

// Runs ruvfilter_oracle.py COMMAND on the input and returns what it wrote; fails the
// test when the script fails.
inline TBytes Oracle(std::string const& command, TBytes const& input, std::string const& arguments = "")
{
    // Gives every call its own pair of files, so a result is never read from an earlier call's
    // output.
    static int s_nCall = 0;
    std::string const base = TempPath("oracle" + std::to_string(++s_nCall));
    WriteFile(base + ".in", input);
    std::string const script = vorlex_test::SourceDir() + "/ruvfilter_oracle.py";
    // The system's interpreter starts fastest; any python3 will do.
    static std::string const python = HaveProgram("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The arguments are inserted as they are, so that several can be passed; the caller quotes
    // whatever needs it.
    std::string const line = python + " " + Quote(script) + " " + command + " " + Quote(base + ".in") + " " +
                             Quote(base + ".out") + " " + arguments;
    if (!RunShell(line)) {
        // Marks the test as failed but does not leave it: the caller goes on with an empty result.
        ADD_FAILURE() << "failed: " << line;
        return {};
    }
    return ReadFile(base + ".out");
}

// The data of a PDF stream with the encoded bytes and the dictionary entries (filter and
// decode parameters), as qpdf decodes it.
inline TBytes QpdfDecode(TBytes const& encoded, std::string const& entries)
{
    // The script wraps the encoded bytes in a PDF. The entries contain blanks and slashes, so they
    // are quoted to arrive as one argument.
    TBytes const pdf = Oracle("pdf", encoded, Quote(entries));
    static int s_nCall = 0;
    std::string const base = TempPath("qpdf" + std::to_string(++s_nCall));
    WriteFile(base + ".pdf", pdf);
    // Object 3 has to be the stream in the PDF the script writes.
    std::string const line =
        "qpdf --show-object=3 --filtered-stream-data " + Quote(base + ".pdf") + " > " + Quote(base + ".out");
    // qpdf also exits with a nonzero status when it merely warns, so a file it had to repair fails
    // the test too.
    if (!RunShell(line)) {
        ADD_FAILURE() << "failed: " << line;
        return {};
    }
    return ReadFile(base + ".out");
}

} // namespace codectest
