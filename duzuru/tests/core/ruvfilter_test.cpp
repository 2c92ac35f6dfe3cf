#include <duzuru/core/ruvfilter.h>

#include "ruverror_testutil.h"
#include "ruvfilter_testutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using filtertest::Bytes;
using filtertest::CScriptStream;
using filtertest::TByteStream;
using filtertest::TBytes;
using RUV::CObjectPtr;

constexpr uint64_t kToEnd = UINT64_MAX;

// The plain filter base with the two transfer hooks a concrete filter must supply.
class CPlainFilter : public RUV::CFilter {
public:
    using CFilter::CFilter;

protected:
    uint64_t OnRead(unsigned char*, uint64_t) override { return 0; }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
};

// A decoder that copies its source and ends where the source ends.
class CCopyDecoder : public RUV::CDecodeFilter {
public:
    using CDecodeFilter::CDecodeFilter;
    int m_nReads = 0;

protected:
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        ++m_nReads;
        if (!pBuffer || nCount == 0 || m_bEnd)
            return 0;
        uint64_t n = m_pSource->Read(pBuffer, nCount);
        if (n == 0)
            m_bEnd = true;
        m_nPosition += static_cast<int64_t>(n);
        return n;
    }
};

// An encoder that copies into its target and writes "END" when it is released.
class CCopyEncoder : public RUV::CEncodeFilter {
public:
    using CEncodeFilter::CEncodeFilter;
    ~CCopyEncoder() override { m_pSource->WriteAll(reinterpret_cast<unsigned char const*>("END"), 3); }

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        uint64_t n = m_pSource->Write(pBuffer, nCount);
        m_nPosition += static_cast<int64_t>(n);
        return n;
    }
};

TEST(Filter, SeekAndSkipOverKnownLength)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(TBytes(100));
    struct {
        int64_t seek;
        int64_t position;
    } const cases[] = {{-10, 90}, {-200, 0}, {150, 100}, {42, 42}, {0, 0}, {100, 100}, {-100, 0}};
    CObjectPtr<TByteStream> filter = new CPlainFilter(source, nullptr);
    EXPECT_EQ(filter->GetLength(), 100);
    for (auto const& c : cases) {
        EXPECT_TRUE(filter->Seek(c.seek)) << c.seek;
        EXPECT_EQ(filter->Tell(), c.position) << c.seek;
    }
    ASSERT_TRUE(filter->Seek(10));
    EXPECT_TRUE(filter->Skip(5));
    EXPECT_EQ(filter->Tell(), 15);
    EXPECT_TRUE(filter->Skip(kToEnd));
    EXPECT_EQ(filter->Tell(), 100);
    EXPECT_TRUE(filter->Reset());
    EXPECT_EQ(filter->Tell(), 0);
    // The filter moves only itself.
    EXPECT_EQ(source->m_nSeeks, 0);
    EXPECT_EQ(source->m_nResets, 0);
}

TEST(Filter, SeekAndSkipOverUnknownLength)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(TBytes(100));
    source->m_bKnownLength = false;
    CObjectPtr<TByteStream> filter = new CPlainFilter(source, nullptr);
    EXPECT_EQ(filter->GetLength(), -1);
    ASSERT_TRUE(filter->Seek(7));
    EXPECT_FALSE(filter->Seek(-1));
    EXPECT_EQ(filter->Tell(), 7);
    EXPECT_TRUE(filter->Seek(1000000000000));
    EXPECT_EQ(filter->Tell(), 1000000000000);
    EXPECT_FALSE(filter->Skip(kToEnd));
}

TEST(Filter, MissingOrInvalidSource)
{
    CObjectPtr<CScriptStream> invalid = new CScriptStream(TBytes(100));
    invalid->m_bValid = false;
    TByteStream* sources[] = {nullptr, reinterpret_cast<TByteStream*>(uintptr_t(16)), invalid.get()};
    for (TByteStream* pSource : sources) {
        CObjectPtr<CPlainFilter> filter = new CPlainFilter(pSource, nullptr);
        EXPECT_EQ(filter->GetLength(), 0);
        EXPECT_FALSE(filter->IsValid());
        EXPECT_EQ(filter->GetPreferredBufferSize(), 1u);
        EXPECT_FALSE(filter->IsSeekable());
    }
}

TEST(DecodeFilter, SeekabilityAndLength)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(Bytes("0123456789"));
    source->m_bSeekable = false;
    CObjectPtr<TByteStream> decoder = new CCopyDecoder(source, nullptr);
    EXPECT_TRUE(decoder->IsSeekable());
    EXPECT_EQ(decoder->GetLength(), -1);
    EXPECT_TRUE(decoder->IsValid());
}

TEST(DecodeFilter, SeekBackDecodesAgain)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(Bytes("0123456789"));
    source->m_bSeekable = false;
    CObjectPtr<CCopyDecoder> decoder = new CCopyDecoder(source, nullptr);
    unsigned char b[4] = {};
    ASSERT_EQ(decoder->Read(b, 4), 4u);
    ASSERT_TRUE(decoder->Seek(7));
    EXPECT_EQ(decoder->Tell(), 7);
    ASSERT_EQ(decoder->Read(b, 1), 1u);
    EXPECT_EQ(b[0], '7');
    ASSERT_TRUE(decoder->Seek(2));
    EXPECT_EQ(source->m_nResets, 1);
    ASSERT_EQ(decoder->Read(b, 2), 2u);
    EXPECT_EQ(std::memcmp(b, "23", 2), 0);
    EXPECT_FALSE(decoder->Seek(-1));
}

TEST(DecodeFilter, SkipSemantics)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(Bytes("0123456789"));
    CObjectPtr<CCopyDecoder> decoder = new CCopyDecoder(source, nullptr);
    EXPECT_TRUE(decoder->Skip(0));
    EXPECT_EQ(decoder->m_nReads, 0);
    EXPECT_TRUE(decoder->Skip(4));
    EXPECT_EQ(decoder->Tell(), 4);
    EXPECT_FALSE(decoder->IsAtEnd());
    EXPECT_FALSE(decoder->Skip(100));
    EXPECT_TRUE(decoder->IsAtEnd());
    EXPECT_EQ(decoder->Tell(), 10);
    EXPECT_TRUE(decoder->Reset());
    EXPECT_FALSE(decoder->IsAtEnd());
    EXPECT_EQ(decoder->Tell(), 0);
    // To the end: the base is always in step and the source is skipped to its end.
    EXPECT_TRUE(decoder->Skip(kToEnd));
    EXPECT_EQ(source->Tell(), 10);
}

TEST(DecodeFilter, MissingSource)
{
    CObjectPtr<CCopyDecoder> decoder = new CCopyDecoder(nullptr, nullptr);
    EXPECT_FALSE(decoder->IsValid());
    EXPECT_FALSE(decoder->Reset());
    EXPECT_FALSE(decoder->Skip(kToEnd));
    EXPECT_EQ(decoder->GetPreferredBufferSize(), 1u);
}

TEST(DecodeFilter, WritingLogsAndTransfersNothing)
{
    errtest::CLogCapture log;
    CObjectPtr<CScriptStream> source = new CScriptStream(Bytes("abc"));
    CObjectPtr<TByteStream> decoder = new CCopyDecoder(source, nullptr);
    EXPECT_EQ(decoder->Write(reinterpret_cast<unsigned char const*>("xy"), 2), 0u);
    EXPECT_EQ(source->m_data, Bytes("abc"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Writing to input stream.");
    EXPECT_EQ(log.Entries()[0].level, RUV::Logging::error);
}

TEST(EncodeFilter, LengthFollowsInputAndReleaseFinishes)
{
    errtest::CLogCapture log;
    CObjectPtr<CScriptStream> sink = new CScriptStream();
    {
        CObjectPtr<TByteStream> encoder = new CCopyEncoder(sink, nullptr);
        EXPECT_FALSE(encoder->IsSeekable());
        EXPECT_EQ(encoder->GetLength(), 0);
        EXPECT_TRUE(encoder->WriteAll(reinterpret_cast<unsigned char const*>("hello"), 5));
        EXPECT_EQ(encoder->GetLength(), 5);
        EXPECT_EQ(encoder->Tell(), 5);
        unsigned char b[4];
        EXPECT_EQ(encoder->Read(b, 4), 0u);
        EXPECT_EQ(sink->m_data, Bytes("hello"));
    }
    EXPECT_EQ(sink->m_data, Bytes("helloEND"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Reading from output stream.");
}

TEST(DelegateFilter, IndependentPositionsOverOneSource)
{
    CObjectPtr<RUV::CMemoryStream> memory = new RUV::CMemoryStream("abcdefghij", 10);
    CObjectPtr<TByteStream> first = new RUV::CDelegateFilter(memory);
    CObjectPtr<TByteStream> second = new RUV::CDelegateFilter(memory);
    unsigned char b[3];
    ASSERT_TRUE(second->Seek(5));
    ASSERT_EQ(first->Read(b, 3), 3u);
    EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
    ASSERT_EQ(second->Read(b, 3), 3u);
    EXPECT_EQ(std::memcmp(b, "fgh", 3), 0);
    ASSERT_EQ(first->Read(b, 3), 3u);
    EXPECT_EQ(std::memcmp(b, "def", 3), 0);
    EXPECT_EQ(first->Tell(), 6);
    EXPECT_EQ(second->Tell(), 8);

    // Writes go to the delegate's own position; the length is the source's now.
    ASSERT_TRUE(second->Seek(10));
    ASSERT_EQ(second->Write(reinterpret_cast<unsigned char const*>("XY"), 2), 2u);
    EXPECT_EQ(first->GetLength(), 12);
    EXPECT_TRUE(first->Skip(kToEnd));
    EXPECT_EQ(first->Tell(), 12);
    EXPECT_TRUE(first->IsSeekable());
}

TEST(DelegateFilter, FileNamesAndDuplicates)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(Bytes("abc"));
    source->m_szFileName = "/tmp/source.bin";
    char name[] = "own.bin";
    CObjectPtr<TByteStream> named = new RUV::CDelegateFilter(source, name);
    name[0] = 'X';  // the filter keeps its own copy
    EXPECT_STREQ(named->GetFileName(), "own.bin");
    EXPECT_TRUE(named->IsFile());
    ASSERT_TRUE(named->Seek(2));
    CObjectPtr<TByteStream> duplicate = named->Duplicate();
    ASSERT_TRUE(duplicate.IsValid());
    EXPECT_STREQ(duplicate->GetFileName(), "/tmp/source.bin");
    EXPECT_EQ(duplicate->Tell(), 0);
    unsigned char b;
    ASSERT_EQ(duplicate->Read(&b, 1), 1u);
    EXPECT_EQ(b, 'a');

    CObjectPtr<TByteStream> orphan = new RUV::CDelegateFilter(nullptr);
    EXPECT_EQ(orphan->GetLength(), 0);
    EXPECT_EQ(orphan->GetFileName(), nullptr);
    EXPECT_EQ(orphan->Read(&b, 1), 0u);
    EXPECT_TRUE(orphan->Skip(kToEnd));
    EXPECT_EQ(orphan->Tell(), 0);
}

TEST(DelegateFilter, ReadFailsWhenSourceCannotSeek)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(Bytes("abc"));
    source->m_bSeekable = false;
    CObjectPtr<TByteStream> delegate = new RUV::CDelegateFilter(source);
    unsigned char b;
    EXPECT_EQ(delegate->Read(&b, 1), 0u);
    EXPECT_EQ(delegate->Write(&b, 1), 0u);
}

} // namespace
