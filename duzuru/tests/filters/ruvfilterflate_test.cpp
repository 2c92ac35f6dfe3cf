#include <duzuru/filters/ruvfilterflate.h>

#include <gtest/gtest.h>

#include "core/ruverror_testutil.h"
#include "ruvfiltercodec_testutil.h"

#include <zlib.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FLATE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLATE_TEST_ASAN 1
#endif
#endif
#if defined(FLATE_TEST_ASAN)
// The sanitizer runtime's count (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace codectest;

namespace {

enum TForm { eZlib, eRaw };

int WindowBits(TForm form)
{
    return form == eRaw ? -15 : 15;
}

TBytes Decode(TBytes const& encoded, TForm form, uint64_t nChunk = 100000, RUV::IErrorContext* pContext = nullptr,
              uint64_t nPiece = UINT64_MAX)
{
    TStreamPtr source = Source(encoded, 8192, nPiece);
    TStreamPtr decoder(new RUV::CFlateDecodeFilter(source, pContext, form == eRaw));
    return ReadAll(decoder, nChunk);
}

// iLevel 0 gives the constructor of the fast flag (bFast), any other the one of the level
// (with the size hint).
TBytes Encode(TBytes const& data, TForm form, bool bFast, uint64_t nWriteSize = 65536, int iLevel = 0,
              int64_t nSizeHint = -1)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    {
        TStreamPtr encoder(iLevel != 0 ? new RUV::CFlateEncodeFilter(sink, nullptr, form == eRaw, iLevel, nSizeHint)
                                       : new RUV::CFlateEncodeFilter(sink, nullptr, form == eRaw, bFast));
        for (std::size_t i = 0; i < data.size(); i += nWriteSize) {
            uint64_t const n = std::min<uint64_t>(nWriteSize, data.size() - i);
            EXPECT_EQ(n, encoder->Write(data.data() + i, n));
        }
        EXPECT_EQ(static_cast<int64_t>(data.size()), encoder->GetLength());
    }
    return sink->Data();
}

struct SSample {
    char const* szName;
    TBytes data;
};

std::vector<SSample> const& Samples()
{
    static std::vector<SSample> const samples = {
        {"empty", {}},
        {"one byte", Bytes({0x41})},
        {"text", Words(300000, 1)},
        {"random", RandomBytes(70000, 2)},
        {"zeros", TBytes(200000, 0)},
    };
    return samples;
}

// The bytes the heap has handed out and not yet taken back; none where that is unknown.
std::optional<int64_t> HeapInUse()
{
#if defined(FLATE_TEST_ASAN)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    return static_cast<int64_t>(mallinfo2().uordblks);
#else
    return std::nullopt;
#endif
}

// How far two counts of the same heap may differ: the sanitizer counts the bytes asked
// for; glibc counts its chunks, whose sizes and headers follow where a block lands (far
// below the 15 KB of a decoder's state).
#if defined(FLATE_TEST_ASAN)
constexpr int64_t kHeapSlack = 0;
#else
constexpr int64_t kHeapSlack = 1024;
#endif

// Reads to the end into a buffer allocated beforehand, so that the reading itself takes
// nothing from the heap; the count read.
std::size_t ReadInto(RUV::IBasicStream<unsigned char>* pStream, TBytes& buffer, uint64_t nChunk)
{
    std::size_t nFill = 0;
    for (;;) {
        uint64_t const nAsk = std::min<uint64_t>(nChunk, buffer.size() - nFill);
        uint64_t const n = nAsk == 0 ? 0 : pStream->Read(buffer.data() + nFill, nAsk);
        if (n == 0)
            break;
        nFill += static_cast<std::size_t>(n);
    }
    return nFill;
}

TBytes Head(TBytes const& buffer, std::size_t n)
{
    return TBytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string Params(int nLevel, TForm form)
{
    return std::to_string(nLevel) + " " + std::to_string(WindowBits(form)) + " 8";
}

} // namespace

TEST(FlateError, CodesAndMessagesOfZlibResults)
{
    struct {
        int nResult;
        TPDFErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {Z_ERRNO, 0x8A117FFFu, "Error in Flate stream: file error."},
        {Z_STREAM_ERROR, 0x8A117FFEu, "Error in Flate stream: stream error."},
        {Z_DATA_ERROR, 0x8A117FFDu, "Error in Flate stream: data error."},
        {Z_MEM_ERROR, 0x8A117FFCu, "Error in Flate stream: insufficient memory."},
        {Z_BUF_ERROR, 0x8A117FFBu, "Error in Flate stream: buffer error."},
        {Z_VERSION_ERROR, 0x8A117FFAu, "Error in Flate stream: incompatible version."},
    };
    for (auto const& c : cases) {
        RUV::CFlateError error(c.nResult);
        EXPECT_EQ(c.code, error.GetCode());
        EXPECT_EQ(c.szMessage, errtest::Message(error));
        EXPECT_EQ(2, error.GetLevel());
        std::unique_ptr<RUV::CFlateError> clone(error.Clone());
        EXPECT_EQ(c.code, clone->GetCode());
    }
}

// Data compressed by python's zlib at several levels, in both forms, decodes to the
// original bytes, as does data compressed by zlib-flate.
TEST(FlateDecode, DecodesWhatPythonAndZlibFlateCompressed)
{
    for (auto const& sample : Samples()) {
        for (TForm form : {eZlib, eRaw}) {
            for (int nLevel : {1, 6, 9}) {
                TBytes const encoded = Oracle("zlib-compress", sample.data, Params(nLevel, form));
                RUV::CObjectPtr<CTestSource> source(new CTestSource(encoded));
                CRecordingContext context;
                RUV::CObjectPtr<RUV::CFlateDecodeFilter> decoder(
                    new RUV::CFlateDecodeFilter(source, &context, form == eRaw));
                EXPECT_EQ(sample.data, ReadAll(decoder)) << sample.szName << " level " << nLevel << " form " << form;
                EXPECT_TRUE(decoder->IsAtEnd());
                EXPECT_TRUE(decoder->IsValid());
                EXPECT_TRUE(context.m_codes.empty());
            }
        }
    }
    ASSERT_TRUE(HaveProgram("zlib-flate"));
    std::string const in = TempPath("flate.in"), out = TempPath("flate.out");
    WriteFile(in, Words(100000, 3));
    ASSERT_TRUE(RunShell("zlib-flate -compress < " + Quote(in) + " > " + Quote(out)));
    EXPECT_EQ(Words(100000, 3), Decode(ReadFile(out), eZlib));
}

// What the encoder writes, at both levels and in both forms, decompresses in python to
// the bytes written, and in the zlib format also with zlib-flate.
TEST(FlateEncode, PeersDecompressWhatItWrote)
{
    ASSERT_TRUE(HaveProgram("zlib-flate"));
    for (auto const& sample : Samples()) {
        for (TForm form : {eZlib, eRaw}) {
            for (bool bFast : {true, false}) {
                TBytes const encoded = Encode(sample.data, form, bFast, 10007);
                EXPECT_EQ(sample.data, Oracle("zlib-decompress", encoded, std::to_string(WindowBits(form))))
                    << sample.szName << " fast " << bFast << " form " << form;
                EXPECT_EQ(sample.data, Decode(encoded, form));
                if (form == eZlib) {
                    std::string const in = TempPath("enc.z"), out = TempPath("enc.out");
                    WriteFile(in, encoded);
                    ASSERT_TRUE(RunShell("zlib-flate -uncompress < " + Quote(in) + " > " + Quote(out)));
                    EXPECT_EQ(sample.data, ReadFile(out)) << sample.szName;
                }
            }
        }
    }
}

TEST(FlateEncode, RawFormHasNeitherHeaderNorTrailer)
{
    for (bool bFast : {true, false}) {
        TBytes const data = Words(50000, 4);
        TBytes const wrapped = Encode(data, eZlib, bFast);
        TBytes const raw = Encode(data, eRaw, bFast);
        ASSERT_EQ(wrapped.size(), raw.size() + 6);
        EXPECT_EQ(0x78, wrapped[0]);
        EXPECT_EQ(TBytes(wrapped.begin() + 2, wrapped.end() - 4), raw);
        uLong const adler = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()));
        EXPECT_EQ(Bytes({int(adler >> 24), int(adler >> 16 & 255), int(adler >> 8 & 255), int(adler & 255)}),
                  TBytes(wrapped.end() - 4, wrapped.end()));
    }
}

TEST(FlateEncode, NoInputStillGivesCompleteEmptyStream)
{
    EXPECT_EQ(Bytes({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}), Encode({}, eZlib, false));
    EXPECT_EQ(Bytes({0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}), Encode({}, eZlib, true));
    EXPECT_EQ(Bytes({0x03, 0x00}), Encode({}, eRaw, false));
}

TEST(FlateEncode, WritesWholeBuffersOfTheTargetsPreferredSize)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink(4096));
    TBytes const data = RandomBytes(50000, 5);
    {
        TStreamPtr encoder(new RUV::CFlateEncodeFilter(sink, nullptr, false, false));
        for (std::size_t i = 0; i < data.size(); i += 1000)
            encoder->Write(data.data() + i, std::min<std::size_t>(1000, data.size() - i));
        // Nothing is flushed per write: only whole buffers have gone out.
        for (uint64_t n : sink->Writes())
            EXPECT_EQ(4096u, n);
    }
    ASSERT_GE(sink->Writes().size(), 12u);
    for (std::size_t i = 0; i + 1 < sink->Writes().size(); ++i)
        EXPECT_EQ(4096u, sink->Writes()[i]);
    EXPECT_EQ(data, Decode(sink->Data(), eZlib));
}

// A target that takes fewer bytes than offered gets every byte once.
TEST(FlateEncode, TargetTakingPartialWritesGetsEveryByteOnce)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink(8192, 777));
    TBytes const data = RandomBytes(40000, 6);
    {
        TStreamPtr encoder(new RUV::CFlateEncodeFilter(sink, nullptr, false, true));
        EXPECT_EQ(data.size(), encoder->Write(data.data(), data.size()));
    }
    EXPECT_EQ(data, Decode(sink->Data(), eZlib));
}

TEST(FlateEncode, FullTargetStopsTheInput)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink(1024, UINT64_MAX, 3000));
    CRecordingContext context;
    TBytes const data = RandomBytes(100000, 7);
    {
        TStreamPtr encoder(new RUV::CFlateEncodeFilter(sink, &context, false, false));
        uint64_t const nTaken = encoder->Write(data.data(), data.size());
        EXPECT_LT(nTaken, data.size());
        EXPECT_EQ(static_cast<int64_t>(nTaken), encoder->GetLength());
        EXPECT_EQ(0u, encoder->Write(data.data() + nTaken, data.size() - nTaken));
    }
    EXPECT_EQ(3000u, sink->Data().size());
    // The compressed data is incomplete, which zlib says when the compressor ends.
    EXPECT_EQ(std::vector<TPDFErrorCode>{0x8A117FFDu}, context.m_codes);
    // What did arrive decodes to a prefix of the input.
    TBytes const decoded = Decode(sink->Data(), eZlib);
    ASSERT_LE(decoded.size(), data.size());
    EXPECT_EQ(TBytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(decoded.size())), decoded);
}

// Compressors in turn start from the state the last one of their thread finished with:
// each writes exactly what zlib writes from a new state (same level, window and memory
// level 9), whatever came before it, a compressor stopped by a full target included.
TEST(FlateEncode, SuccessiveCompressorsWriteWhatANewStateWrites)
{
    // Level 0: the fast flag's constructor; another level: the level's (-1 the default),
    // with the size hint (short data: zlib's memory level 4 instead of 9).
    struct {
        char const* szName;
        TBytes data;
        TForm form;
        bool bFast;
        int iLevel;
        int64_t nSizeHint = -1;
    } const cases[] = {
        {"text", Words(120000, 11), eZlib, false, 0},
        {"same text again", Words(120000, 11), eZlib, false, 0},
        {"other text", Words(3000, 12), eZlib, false, 0},
        {"raw", Words(40000, 13), eRaw, false, 0},
        {"fast", RandomBytes(30000, 14), eZlib, true, 0},
        {"default after fast", Words(50000, 15), eZlib, false, 0},
        {"empty", {}, eZlib, false, 0},
        {"after empty", Words(2000, 16), eZlib, false, 0},
        {"level 3 after the default", Words(60000, 18), eZlib, false, 3},
        {"level 9 after 3", Words(60000, 19), eZlib, false, 9},
        {"level 2 after 9", Words(60000, 20), eZlib, false, 2},
        {"the default by level after 2", Words(60000, 21), eZlib, false, -1},
        {"level 3 raw", Words(60000, 22), eRaw, false, 3},
        {"level 3 again", Words(60000, 22), eZlib, false, 3},
        {"fast after 3", Words(60000, 23), eZlib, true, 0},
        {"a level out of range is the default", Words(60000, 24), eZlib, false, 12},
        {"short", Words(3000, 25), eZlib, false, 3, 3000},
        {"short again", Words(5000, 26), eZlib, false, 3, 5000},
        {"long after short", Words(60000, 27), eZlib, false, 3, 60000},
        {"short, at the default level", Words(8192, 28), eZlib, false, -1, 8192},
        {"short raw", Words(2000, 29), eRaw, false, 3, 2000},
        {"just too long to be short", Words(8193, 30), eZlib, false, 3, 8193},
        {"a hint shorter than the data", Words(20000, 31), eZlib, false, 3, 100},
    };
    for (int nRound = 0; nRound < 2; ++nRound) {
        for (auto const& c : cases) {
            int const iZlibLevel = c.iLevel == 0 ? (c.bFast ? 1 : 6) : (c.iLevel < 1 || c.iLevel > 9 ? 6 : c.iLevel);
            int const iMemLevel = c.nSizeHint >= 0 && c.nSizeHint <= RUV::CFlateEncodeFilter::kShortData ? 4 : 9;
            TBytes const expected =
                Oracle("zlib-compress", c.data,
                       std::to_string(iZlibLevel) + " " + std::to_string(WindowBits(c.form)) + " " + std::to_string(iMemLevel));
            TBytes const encoded = Encode(c.data, c.form, c.bFast, 7001, c.iLevel, c.nSizeHint);
            EXPECT_EQ(expected, encoded) << c.szName << " round " << nRound;
            EXPECT_EQ(c.data, Decode(encoded, c.form)) << c.szName;
        }
        // An unfinished compressor leaves no state behind it.
        RUV::CObjectPtr<CTestSink> full(new CTestSink(1024, UINT64_MAX, 3000));
        CRecordingContext context;
        {
            TStreamPtr encoder(new RUV::CFlateEncodeFilter(full, &context, false, false));
            TBytes const data = RandomBytes(100000, 17);
            encoder->Write(data.data(), data.size());
        }
        EXPECT_EQ(std::vector<TPDFErrorCode>{0x8A117FFDu}, context.m_codes);
    }
}

TEST(FlateEncode, WithoutTargetTakesNothing)
{
    TStreamPtr encoder(new RUV::CFlateEncodeFilter(nullptr, nullptr, false, false));
    EXPECT_FALSE(encoder->IsValid());
    unsigned char const data[4] = {1, 2, 3, 4};
    EXPECT_EQ(0u, encoder->Write(data, 4));
    unsigned char buffer[4];
    EXPECT_EQ(0u, encoder->Read(buffer, 4));
    EXPECT_FALSE(encoder->IsSeekable());
}

TEST(FlateDecode, WithoutSourceIsInvalidAndReadsNothing)
{
    TStreamPtr decoder(new RUV::CFlateDecodeFilter(nullptr, nullptr, false));
    EXPECT_FALSE(decoder->IsValid());
    unsigned char buffer[16];
    EXPECT_EQ(-1, decoder->Read2(buffer, 16));
    EXPECT_EQ(0u, decoder->Read(buffer, 16));
    EXPECT_FALSE(decoder->Reset());
    EXPECT_EQ(8192u, decoder->GetPreferredBufferSize());
}

// Requests of 1 byte, of odd sizes and of 100000 bytes, and sources that hand out one
// byte at a time, all give the same bytes.
TEST(FlateDecode, ReadSizesAndSourcePiecesDoNotChangeTheData)
{
    TBytes const data = Words(120000, 8);
    for (TForm form : {eZlib, eRaw}) {
        for (bool bFast : {true, false}) {
            TBytes const encoded = Encode(data, form, bFast);
            for (uint64_t nChunk : {uint64_t{1}, uint64_t{7}, uint64_t{8192}, uint64_t{100000}})
                EXPECT_EQ(data, Decode(encoded, form, nChunk)) << "chunk " << nChunk << " form " << form;
            EXPECT_EQ(data, Decode(encoded, form, 1, nullptr, 1)) << "form " << form;
            EXPECT_EQ(data, Decode(encoded, form, 100000, nullptr, 1)) << "form " << form;
        }
    }
}

TEST(FlateDecode, TrailingGarbageIsIgnored)
{
    TBytes const data = Words(20000, 9);
    for (TForm form : {eZlib, eRaw}) {
        TBytes encoded = Encode(data, form, false);
        TBytes const garbage = RandomBytes(5000, 10);
        encoded.insert(encoded.end(), garbage.begin(), garbage.end());
        CRecordingContext context;
        EXPECT_EQ(data, Decode(encoded, form, 100000, &context));
        EXPECT_TRUE(context.m_codes.empty());
    }
}

// Cut anywhere, the decoder delivers what python's zlib gets out of the same bytes and
// then ends without a report.
TEST(FlateDecode, TruncatedDataGivesWhatWasDecodableWithoutReport)
{
    TBytes const data = Words(60000, 11);
    for (TForm form : {eZlib, eRaw}) {
        TBytes const encoded = Encode(data, form, false);
        for (std::size_t nCut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, encoded.size() / 3,
                                 encoded.size() / 2, encoded.size() - 5, encoded.size() - 1}) {
            TBytes const cut(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(nCut));
            TBytes const expected = Oracle("zlib-decompress", cut, std::to_string(WindowBits(form)));
            for (uint64_t nChunk : {uint64_t{1}, uint64_t{100000}}) {
                CRecordingContext context;
                TStreamPtr source = Source(cut);
                RUV::CObjectPtr<RUV::CFlateDecodeFilter> decoder(
                    new RUV::CFlateDecodeFilter(source, &context, form == eRaw));
                EXPECT_EQ(expected, ReadAll(decoder, nChunk)) << "cut " << nCut << " form " << form;
                EXPECT_TRUE(decoder->IsAtEnd());
                unsigned char buffer[8];
                EXPECT_EQ(0u, decoder->Read(buffer, 8));
                EXPECT_TRUE(context.m_codes.empty()) << "cut " << nCut;
            }
        }
    }
}

// A damaged block followed by a full flush point: decoding resumes there, also when the
// flush point lies many source blocks after the damage.
TEST(FlateDecode, ResumesAtFullFlushPointAfterDamage)
{
    TBytes const first = RandomBytes(20000, 12);
    TBytes const second = Words(30000, 13);
    TBytes data = first;
    data.insert(data.end(), second.begin(), second.end());
    for (TForm form : {eZlib, eRaw}) {
        TBytes encoded = Oracle("zlib-fullflush", data, std::to_string(WindowBits(form)) + " 20000");
        // An invalid block type right at the start of the deflate data.
        encoded[form == eRaw ? 0 : 2] = 0x07;
        for (uint64_t nPiece : {UINT64_MAX, uint64_t{64}}) {
            CRecordingContext context;
            TBytes const decoded = Decode(encoded, form, 4096, &context, nPiece);
            ASSERT_GE(decoded.size(), second.size()) << "form " << form << " piece " << nPiece;
            EXPECT_EQ(second, TBytes(decoded.end() - static_cast<std::ptrdiff_t>(second.size()), decoded.end()));
            if (form == eRaw) {
                EXPECT_TRUE(context.m_codes.empty()) << "piece " << nPiece;
            }
        }
    }
}

TEST(FlateDecode, CorruptDataIsReportedAndEnds)
{
    TBytes encoded = Bytes({0x78, 0x9C});
    TBytes const garbage = RandomBytes(3000, 14);
    encoded.insert(encoded.end(), garbage.begin(), garbage.end());
    encoded[2] = 0x07;
    CRecordingContext context;
    TStreamPtr source = Source(encoded);
    RUV::CObjectPtr<RUV::CFlateDecodeFilter> decoder(new RUV::CFlateDecodeFilter(source, &context, false));
    ReadAll(decoder);
    EXPECT_TRUE(decoder->IsAtEnd());
    EXPECT_FALSE(decoder->IsValid());
    ASSERT_FALSE(context.m_codes.empty());
    EXPECT_EQ(0x8A117FFDu, context.m_codes[0]);
    for (TPDFErrorCode code : context.m_codes)
        EXPECT_EQ(0x8A110000u, code & 0xFFFF0000u);

    // A header that is not a zlib header.
    CRecordingContext badHeader;
    EXPECT_TRUE(Decode(Bytes({0x12, 0x34, 0x56}), eZlib, 100, &badHeader).empty());
    EXPECT_EQ(std::vector<TPDFErrorCode>{0x8A117FFDu}, badHeader.m_codes);
}

TEST(FlateDecode, WithoutContextTheReportIsLogged)
{
    errtest::CLogCapture capture;
    EXPECT_TRUE(Decode(Bytes({0x12, 0x34, 0x56}), eZlib).empty());
    bool bFound = false;
    for (auto const& entry : capture.Entries())
        bFound = bFound || entry.message.find("8A117FFD not reported.") != std::string::npos;
    EXPECT_TRUE(bFound);
}

// Random input never makes the decoder read or write outside its buffers (the
// sanitizers watch), and every report is one of zlib's codes.
TEST(FlateDecode, RandomInputEndsCleanly)
{
    for (unsigned nSeed = 0; nSeed < 200; ++nSeed) {
        TBytes input = RandomBytes(1 + nSeed * 7, 100 + nSeed);
        if (nSeed % 2 == 0 && input.size() >= 2) {
            input[0] = 0x78;
            input[1] = 0x9C;
        }
        for (TForm form : {eZlib, eRaw}) {
            CRecordingContext context;
            TStreamPtr source = Source(input);
            RUV::CObjectPtr<RUV::CFlateDecodeFilter> decoder(
                new RUV::CFlateDecodeFilter(source, &context, form == eRaw));
            ReadAll(decoder, 1 + nSeed % 13);
            EXPECT_TRUE(decoder->IsAtEnd());
            for (TPDFErrorCode code : context.m_codes)
                EXPECT_EQ(0x8A110000u, code & 0xFFFF0000u);
        }
    }
}

TEST(FlateDecode, ResetAfterPartialReadStartsAgain)
{
    TBytes const data = Words(50000, 15);
    RUV::CObjectPtr<CTestSource> source(new CTestSource(Encode(data, eZlib, false)));
    TStreamPtr decoder(new RUV::CFlateDecodeFilter(source, nullptr, false));
    unsigned char buffer[1000];
    ASSERT_EQ(1000u, decoder->Read(buffer, 1000));
    EXPECT_EQ(1000, decoder->Tell());
    EXPECT_TRUE(decoder->Reset());
    EXPECT_EQ(0, decoder->Tell());
    EXPECT_EQ(1, source->GetResets());
    EXPECT_EQ(data, ReadAll(decoder));

    // Seeking back decodes again from the start; skipping to the end synchronizes.
    EXPECT_TRUE(decoder->Seek(10));
    ASSERT_EQ(100u, decoder->Read(buffer, 100));
    EXPECT_EQ(TBytes(data.begin() + 10, data.begin() + 110), TBytes(buffer, buffer + 100));
    EXPECT_TRUE(decoder->Skip(UINT64_MAX));
    EXPECT_EQ(static_cast<int64_t>(data.size()), decoder->Tell());
    EXPECT_EQ(-1, decoder->GetLength());
}

TEST(FlateDecode, PresetDictionaryEndsWithoutReport)
{
    TBytes const encoded = Oracle("zlib-dict", Words(1000, 16), "stream");
    CRecordingContext context;
    EXPECT_TRUE(Decode(encoded, eZlib, 100, &context).empty());
    EXPECT_TRUE(context.m_codes.empty());
}

TEST(FlateDecode, FailingSourceGivesMinusOneAndLosesNothing)
{
    TBytes const data = Words(80000, 17);
    TBytes const encoded = Encode(data, eZlib, false);

    RUV::CObjectPtr<CTestSource> source(new CTestSource(encoded));
    source->FailOnceAt(0);
    TStreamPtr decoder(new RUV::CFlateDecodeFilter(source, nullptr, false));
    unsigned char buffer[64];
    EXPECT_EQ(-1, decoder->Read2(buffer, 64));
    EXPECT_EQ(0, decoder->Tell());
    EXPECT_EQ(data, ReadAll(decoder));

    RUV::CObjectPtr<CTestSource> source2(new CTestSource(encoded, 8192, 1000));
    source2->FailOnceAt(0);
    TStreamPtr decoder2(new RUV::CFlateDecodeFilter(source2, nullptr, false));
    EXPECT_EQ(0u, decoder2->Read(buffer, 64));

    // A failure after some bytes were decoded in the same call: they are delivered.
    RUV::CObjectPtr<CTestSource> source3(new CTestSource(encoded, 8192, 1000));
    source3->FailOnceAt(3000);
    TStreamPtr decoder3(new RUV::CFlateDecodeFilter(source3, nullptr, false));
    TBytes collected;
    TBytes chunk(1 << 20);
    for (;;) {
        int64_t const n = decoder3->Read2(chunk.data(), chunk.size());
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        collected.insert(collected.end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(data, collected);
}

// A reset after damage before the zlib header was read decodes in the zlib format
// again, not as raw data.
TEST(FlateDecode, ResetAfterDamagedHeaderKeepsTheFormat)
{
    TBytes const input = Bytes({0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02});
    TStreamPtr source = Source(input);
    RUV::CObjectPtr<RUV::CFlateDecodeFilter> decoder(new RUV::CFlateDecodeFilter(source, nullptr, false));
    TBytes const first = ReadAll(decoder, 1);
    EXPECT_TRUE(decoder->Reset());
    EXPECT_EQ(first, ReadAll(decoder));
}

// A decoder kept after its data ended (a decoded image stream held for later) holds no
// zlib state and no input block: whatever ended the data (its end, trailing garbage
// after it, the end of truncated data, damage reported), the heap takes them back at
// the end; a reset makes them again and the second pass gives the same bytes and the
// same reports.
TEST(FlateDecode, EndFreesTheStateAndResetMakesItAgain)
{
    if (!HeapInUse())
        GTEST_SKIP() << "no heap count on this platform";
    TBytes const data = Words(60000, 18);
    TBytes const encoded = Encode(data, eZlib, false);
    TBytes withGarbage = encoded;
    TBytes const garbage = RandomBytes(3000, 19);
    withGarbage.insert(withGarbage.end(), garbage.begin(), garbage.end());
    TBytes damaged = Bytes({0x78, 0x9C, 0x07});
    damaged.insert(damaged.end(), garbage.begin(), garbage.end());
    struct {
        char const* szName;
        TBytes input;
        std::size_t nReports;
    } const cases[] = {
        {"complete", encoded, 0},
        {"trailing garbage", withGarbage, 0},
        {"truncated", TBytes(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(encoded.size() / 2)), 0},
        {"damaged", damaged, 1},
        {"bad header", Bytes({0x12, 0x34, 0x56}), 1},
    };
    for (auto const& c : cases) {
        for (uint64_t nChunk : {uint64_t{1000}, uint64_t{1} << 20}) {
            TBytes buffer(data.size() + 1000);
            TBytes once;
            CRecordingContext context;
            context.m_codes.reserve(8);
            RUV::CObjectPtr<CTestSource> source(new CTestSource(c.input));
            RUV::CObjectPtr<RUV::CFlateDecodeFilter> decoder(new RUV::CFlateDecodeFilter(source, &context, false));
            int64_t const nFresh = *HeapInUse();
            unsigned char first;
            uint64_t const nFirst = decoder->Read(&first, 1);
            int64_t const nWorking = *HeapInUse();
            decoder->Seek(0);
            std::size_t const nOnce = ReadInto(decoder, buffer, nChunk);
            int64_t const nEnded = *HeapInUse();
            once = Head(buffer, nOnce);
            int64_t const nKept = *HeapInUse();
            ASSERT_TRUE(decoder->IsAtEnd()) << c.szName;
            EXPECT_EQ(c.nReports, context.m_codes.size()) << c.szName;
            // The input block (8192) and zlib's state (about 7 KB, and its window once
            // output came) were in use while decoding.
            EXPECT_GE(nFresh - nEnded, 8192 + 5000) << c.szName << " chunk " << nChunk;
            if (nFirst == 1) {
                EXPECT_GE(nWorking - nEnded, 8192 + 5000) << c.szName;
            }
            // Reading on after the end neither reports again nor makes the state again.
            int64_t const nAfterRead = decoder->Read(buffer.data(), 16) == 0 ? *HeapInUse() : -1;
            EXPECT_LE(std::abs(nKept - nAfterRead), kHeapSlack) << c.szName;
            EXPECT_EQ(c.nReports, context.m_codes.size()) << c.szName;

            bool const bReset = decoder->Reset();
            int64_t const nAfterReset = *HeapInUse();
            EXPECT_TRUE(bReset);
            EXPECT_LE(std::abs(nKept - nAfterReset), kHeapSlack) << c.szName << ": made again before any read";
            std::size_t const nTwice = ReadInto(decoder, buffer, nChunk);
            int64_t const nEndedAgain = *HeapInUse();
            EXPECT_EQ(once, Head(buffer, nTwice)) << c.szName;
            EXPECT_LE(std::abs(nKept - nEndedAgain), kHeapSlack) << c.szName;
            EXPECT_EQ(2 * c.nReports, context.m_codes.size()) << c.szName;
            EXPECT_EQ(c.nReports == 0, decoder->IsValid()) << c.szName;
            if (c.nReports == 0 && c.input.size() >= encoded.size()) {
                EXPECT_EQ(data, once) << c.szName;
            }
        }
    }
}
