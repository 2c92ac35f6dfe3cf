/*
 * Converts between bytes and 16-bit or 32-bit units in either byte order and checks values,
 * positions and failures. Decoders read from a CScriptStream of bytes, encoders from CUnitSource,
 * a stream of units held in a vector. Create picks the reader class from the order, and the tests
 * then work through the common stream interface. Lengths, positions and counts are in units on the
 * decoder's side and in bytes on the encoder's, which most of the expected numbers depend on. A
 * short source read can split a unit, so a decoder carries the odd bytes over to its next read.
 */
#include <duzuru/filters/ruvfilterbyteorder.h>

#include "core/ruvfilter_testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using filtertest::CRecordingContext;
using filtertest::CScriptStream;
using filtertest::TBytes;
using RUV::CObjectPtr;
using RUV::eByteOrderBigEndian;
using RUV::eByteOrderLittleEndian;

template <class T>
using CDecoder = RUV::CByteOrderDecodeReader<T>;
template <class T>
using CEncoder = RUV::CByteOrderEncodeReader<T>;

// A unit source over a vector of units.
template <class T>
class CUnitSource : public RUV::CObject, public RUV::IBasicStream<T> {
public:
    explicit CUnitSource(std::vector<T> units) : m_units(std::move(units)) {}
    using RUV::CObject::IsValid;
    std::vector<T> m_units;
    uint64_t m_nPosition = 0;

protected:
    bool OnIsValid() const override { return true; }
    // Counted in units, as are the position and the preferred size, so an encoder has to multiply
    // by the unit's size: 10 wchar_t units are reported as 40 bytes.
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_units.size()); }
    // True although OnSeek and OnSkip refuse, so the false that EncodeBytes expects from the
    // encoder's IsSeekable can't have been passed on from here.
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return 100; }
    uint64_t OnRead(T* pBuffer, uint64_t nCount) override
    {
        // The position never goes past the size, so the unsigned difference doesn't wrap; at the
        // end it is 0, which tells the reader that the units are used up.
        uint64_t n = std::min<uint64_t>(nCount, m_units.size() - m_nPosition);
        std::memcpy(pBuffer, m_units.data() + m_nPosition, n * sizeof(T));
        m_nPosition += n;
        return n;
    }
    uint64_t OnWrite(T const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }
};

// Collects units until a read returns 0, so it relies on 0 meaning the end and not a source that
// is slow to deliver. nChunk is in units, not bytes.
template <class T>
std::vector<T> ReadUnits(RUV::IBasicStream<T>* pStream, uint64_t nChunk)
{
    std::vector<T> out;
    std::vector<T> buffer(nChunk);
    while (uint64_t n = pStream->Read(buffer.data(), nChunk))
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

TEST(ByteOrder, CreateByOrder)
{
    CObjectPtr<CScriptStream> bytes = new CScriptStream(TBytes{1, 2});
    using TNative16 = RUV::CByteOrderDecodeReaderNative<unsigned short>;
    using TBig32 = RUV::CByteOrderDecodeReaderImpl<wchar_t, 2>;
    using TBigEncoder16 = RUV::CByteOrderEncodeReaderImpl<unsigned short, 2>;
    auto native = CDecoder<unsigned short>::Create(eByteOrderLittleEndian, bytes, nullptr);
    // The cast shows which class Create chose, since the returned pointer has the common type.
    // Little-endian order is expected to take the native reader, which fits a little-endian host.
    EXPECT_NE(dynamic_cast<TNative16*>(native.get()), nullptr);
    auto big = CDecoder<wchar_t>::Create(eByteOrderBigEndian, bytes, nullptr);
    EXPECT_NE(dynamic_cast<TBig32*>(big.get()), nullptr);
    // Values that name neither order give a null pointer. That differs from a missing source, for
    // which Create returns an object that is not valid.
    for (int order : {0, 3}) {
        EXPECT_EQ(CDecoder<unsigned short>::Create(static_cast<RUV::TByteOrder>(order), bytes, nullptr).get(), nullptr);
        EXPECT_EQ(CEncoder<wchar_t>::Create(static_cast<RUV::TByteOrder>(order), nullptr, nullptr).get(), nullptr);
    }
    CObjectPtr<CUnitSource<unsigned short>> units = new CUnitSource<unsigned short>({1});
    auto encoder = CEncoder<unsigned short>::Create(eByteOrderBigEndian, units, nullptr);
    EXPECT_NE(dynamic_cast<TBigEncoder16*>(encoder.get()), nullptr);
}

TEST(ByteOrder, DecodeUnits)
{
    // The same four bytes serve both orders: 00 41 is 0x0041 with the high byte first and 0x4100
    // with the low byte first.
    TBytes const bytes16 = {0x00, 0x41, 0x00, 0x42};
    struct {
        RUV::TByteOrder order;
        std::vector<unsigned short> units;
    } const cases16[] = {{eByteOrderBigEndian, {0x0041, 0x0042}}, {eByteOrderLittleEndian, {0x4100, 0x4200}}};
    for (auto const& c : cases16) {
        for (uint64_t nChunk : {uint64_t(1), uint64_t(64)}) {
            auto reader = CDecoder<unsigned short>::Create(c.order, new CScriptStream(bytes16), nullptr);
            EXPECT_EQ(ReadUnits<unsigned short>(reader, nChunk), c.units);
        }
    }
    // The expected values take wchar_t to be four bytes wide, so these eight bytes are two units.
    auto big32 = CDecoder<wchar_t>::Create(eByteOrderBigEndian, new CScriptStream(TBytes{0, 0, 0, 0x41, 0x12, 0x34, 0x56, 0x78}), nullptr);
    EXPECT_EQ(ReadUnits<wchar_t>(big32, 8), (std::vector<wchar_t>{0x41, 0x12345678}));
    auto little32 = CDecoder<wchar_t>::Create(eByteOrderLittleEndian, new CScriptStream(TBytes{0x41, 0, 0, 0}), nullptr);
    EXPECT_EQ(ReadUnits<wchar_t>(little32, 8), (std::vector<wchar_t>{0x41}));
}

TEST(ByteOrder, CarriedBytesAcrossShortReads)
{
    // With at most 3 bytes a read, the first gives 00 41 00: one unit and a carried 00. The next
    // read gives 42, which joins the carried byte to make 0x0042.
    CObjectPtr<CScriptStream> source = new CScriptStream(TBytes{0x00, 0x41, 0x00, 0x42});
    source->m_nMaxRead = 3;
    auto reader = CDecoder<unsigned short>::Create(eByteOrderBigEndian, source, nullptr);
    unsigned short units[4] = {};
    ASSERT_EQ(reader->Read(units, 4), 1u);
    EXPECT_EQ(units[0], 0x0041);
    ASSERT_EQ(reader->Read(units, 4), 1u);
    EXPECT_EQ(units[0], 0x0042);
    EXPECT_EQ(reader->Read(units, 4), 0u);

    // A source that delivers less than a unit at a time still yields whole units: a read
    // of 0 is only ever the end.
    CObjectPtr<CScriptStream> trickle = new CScriptStream(TBytes{0x41, 0, 0, 0, 0x42, 0, 0, 0});
    trickle->m_nMaxRead = 1;
    auto wide = CDecoder<wchar_t>::Create(eByteOrderLittleEndian, trickle, nullptr);
    EXPECT_EQ(ReadUnits<wchar_t>(wide, 2), (std::vector<wchar_t>{0x41, 0x42}));
}

TEST(ByteOrder, OddEndIsReported)
{
    CRecordingContext context;
    auto reader = CDecoder<unsigned short>::Create(eByteOrderLittleEndian, new CScriptStream(TBytes{1, 2, 3}), &context);
    unsigned short units[4];
    // Bytes 1 and 2 make a unit and the 3 is left over. That read succeeds and reports nothing;
    // each later read finds the lone byte, returns 0 and reports again, hence two equal codes.
    ASSERT_EQ(reader->Read(units, 4), 1u);
    EXPECT_TRUE(context.m_codes.empty());
    EXPECT_EQ(reader->Read(units, 4), 0u);
    EXPECT_EQ(reader->Read(units, 4), 0u);
    EXPECT_EQ(context.m_codes, (std::vector<::TPDFErrorCode>{0x80300040u, 0x80300040u}));
}

TEST(ByteOrder, DecodeReaderPositions)
{
    CObjectPtr<CScriptStream> source = new CScriptStream(TBytes{0, 1, 0, 2, 0, 3, 0});
    auto reader = CDecoder<unsigned short>::Create(eByteOrderBigEndian, source, nullptr);
    // Seven bytes hold three whole units; the odd byte is not counted.
    EXPECT_EQ(reader->GetLength(), 3);
    EXPECT_TRUE(reader->IsSeekable());
    EXPECT_EQ(reader->GetPreferredBufferSize(), 4096u);
    unsigned short units[3];
    ASSERT_EQ(reader->Read(units, 3), 3u);
    EXPECT_EQ(reader->Tell(), 3);
    // A position in units: unit 1 starts at byte 2, where 00 02 is read.
    ASSERT_TRUE(reader->Seek(1));
    ASSERT_EQ(reader->Read(units, 1), 1u);
    EXPECT_EQ(units[0], 2);
    ASSERT_TRUE(reader->Reset());
    ASSERT_TRUE(reader->Skip(2));
    ASSERT_EQ(reader->Read(units, 1), 1u);
    EXPECT_EQ(units[0], 3);
    EXPECT_TRUE(reader->Skip(0));
    EXPECT_EQ(reader->Write(units, 1), 0u);

    // A carried byte is part of the unit that the skip passes over.
    source->m_nMaxRead = 3;
    ASSERT_TRUE(reader->Reset());
    ASSERT_EQ(reader->Read(units, 2), 1u);  // three bytes: one unit and one carried
    // The reader has taken 00 01 00 and returned one unit, with the last 00 carried. Skipping a
    // unit therefore moves the source by one byte, from 3 to 4. A skip of two bytes without regard
    // to the carried one would leave every later unit out of step.
    ASSERT_TRUE(reader->Skip(1));
    EXPECT_EQ(source->Tell(), 4);
    EXPECT_EQ(reader->Tell(), 2);
    ASSERT_EQ(reader->Read(units, 1), 1u);
    EXPECT_EQ(units[0], 3);
}

TEST(ByteOrder, EncodeBytes)
{
    struct {
        RUV::TByteOrder order;
        TBytes bytes;
    } const cases[] = {{eByteOrderBigEndian, {0x12, 0x34, 0xAB, 0xCD}}, {eByteOrderLittleEndian, {0x34, 0x12, 0xCD, 0xAB}}};
    for (auto const& c : cases) {
        auto reader = CEncoder<unsigned short>::Create(c.order, new CUnitSource<unsigned short>({0x1234, 0xABCD}), nullptr);
        unsigned char bytes[8] = {};
        // Odd offset: the unit source still receives an aligned destination.
        ASSERT_EQ(reader->Read(bytes + 1, 5), 4u);
        // Five bytes were asked for and two units give four, so the fifth is not delivered.
        EXPECT_EQ(TBytes(bytes + 1, bytes + 5), c.bytes);
        EXPECT_EQ(reader->Read(bytes, 1), 0u);
    }
    auto wide = CEncoder<wchar_t>::Create(eByteOrderBigEndian, new CUnitSource<wchar_t>(std::vector<wchar_t>(10, 0x01020304)), nullptr);
    // 10 units of 4 bytes. The preferred size below is scaled the same way, from the source's 100
    // units to 400 bytes.
    EXPECT_EQ(wide->GetLength(), 40);
    EXPECT_EQ(wide->GetPreferredBufferSize(), 400u);
    EXPECT_FALSE(wide->Seek(0));
    EXPECT_FALSE(wide->Skip(4));
    EXPECT_FALSE(wide->IsSeekable());
    unsigned char bytes[8];
    ASSERT_EQ(wide->Read(bytes, 8), 8u);
    EXPECT_EQ(TBytes(bytes, bytes + 8), (TBytes{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(wide->Tell(), 8);

    unsigned char element[2];
    // WriteElement can be called without a stream; the template argument 2 puts the high byte
    // first and 1 the low byte.
    RUV::CByteOrderEncodeReaderImpl<unsigned short, 2>::WriteElement(0x1234, element);
    EXPECT_EQ(TBytes(element, element + 2), (TBytes{0x12, 0x34}));
    RUV::CByteOrderEncodeReaderImpl<unsigned short, 1>::WriteElement(0x1234, element);
    EXPECT_EQ(TBytes(element, element + 2), (TBytes{0x34, 0x12}));
}

TEST(ByteOrder, MissingSource)
{
    // Without a source Create still succeeds, and the object answers with zeros and false. The
    // encoder differs in its preferred size: it gives 4, the size of one wchar_t unit here, where
    // the decoder gives 0.
    auto decoder = CDecoder<unsigned short>::Create(eByteOrderLittleEndian, nullptr, nullptr);
    ASSERT_NE(decoder.get(), nullptr);
    EXPECT_FALSE(decoder->IsValid());
    EXPECT_EQ(decoder->GetLength(), 0);
    EXPECT_EQ(decoder->GetPreferredBufferSize(), 0u);
    EXPECT_FALSE(decoder->Reset());
    unsigned short unit;
    EXPECT_EQ(decoder->Read(&unit, 1), 0u);
    auto encoder = CEncoder<wchar_t>::Create(eByteOrderBigEndian, nullptr, nullptr);
    EXPECT_EQ(encoder->GetPreferredBufferSize(), 4u);
    EXPECT_FALSE(encoder->Reset());
    unsigned char b[4];
    EXPECT_EQ(encoder->Read(b, 4), 0u);
}

} // namespace
