// The stream-filter factory: names and abbreviations, the filter each name builds, the
// parameters read, encode/decode round trips, and refusal of what cannot be decoded.
#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdffilter.h>

#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/filters/ruvfilterlzw.h>
#include <duzuru/filters/ruvfilterprediction.h>

#include <gtest/gtest.h>

#include "pdfstream_testutil.h"

#include <string>
#include <vector>

namespace {

using namespace streamtest;
using PDF::CFilter;

CObjectPtr Parms(std::string const& text)
{
    return ParseObject(text);
}

TBytes Encode(char const* szName, TBytes const& data, std::size_t nChunk = 1000)
{
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        CObjectPtr pParms;
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), szName, CObjectPtr(), pParms);
        EXPECT_TRUE(pFilter.IsValid()) << szName;
        if (!pFilter.IsValid())
            return {};
        for (std::size_t i = 0; i < data.size(); i += nChunk) {
            std::size_t const n = std::min(nChunk, data.size() - i);
            EXPECT_EQ(pFilter->Write(data.data() + i, n), n);
        }
        // Releasing the encoder finishes the encoded data.
    }
    return Contents(pOutput.get());
}

TBytes Decode(char const* szName, TBytes const& encoded, CObjectPtr const& pParms = CObjectPtr(),
              CObjectPtr const& pDictionary = CObjectPtr())
{
    CByteStreamPtr pInput = MemoryStream(encoded);
    CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pInput.get(), szName, pDictionary, pParms);
    EXPECT_TRUE(pFilter.IsValid()) << szName;
    return ReadAll(pFilter.get(), 777);
}

TEST(PdfFilterNames, AbbreviationsAndFullNames)
{
    struct SCase {
        char const* szName;
        bool bAbbreviation;
        char const* szFull;
    } const cases[] = {
        {"AHx", true, "ASCIIHexDecode"},
        {"A85", true, "ASCII85Decode"},
        {"RL", true, "RunLengthDecode"},
        {"LZW", true, "LZWDecode"},
        {"Fl", true, "FlateDecode"},
        {"CCF", true, "CCITTFaxDecode"},
        {"DCT", true, "DCTDecode"},
        {"ASCIIHexDecode", false, "ASCIIHexDecode"},
        {"FlateDecode", false, "FlateDecode"},
        {"LZWDecode", false, "LZWDecode"},
        {"DCTDecode", false, "DCTDecode"},
        {"JBIG2Decode", false, "JBIG2Decode"},
        {"JPXDecode", false, "JPXDecode"},
        {"Crypt", false, "Crypt"},
        {"fl", false, nullptr},
        {"Flate", false, nullptr},
        {"Foo", false, nullptr},
        {"", false, nullptr},
        {nullptr, false, nullptr},
    };
    for (SCase const& c : cases) {
        std::string const label = c.szName ? c.szName : "(null)";
        EXPECT_EQ(CFilter::IsAbbreviation(c.szName), c.bAbbreviation) << label;
        char const* szFull = CFilter::GetFullName(c.szName);
        if (c.szFull)
            EXPECT_STREQ(szFull, c.szFull) << label;
        else
            EXPECT_EQ(szFull, nullptr) << label;
    }
}

// Every byte filter, by full and abbreviated name, gives back what was encoded, for
// empty, tiny, text and random data, and whatever the sizes of the writes and reads.
TEST(PdfFilterRoundTrip, EveryByteFilter)
{
    std::vector<TBytes> const data = {{}, Bytes("x"), SampleText(10000), RandomBytes(70000, 7),
                                      TBytes(5000, 0), TBytes(300, 0x80)};
    for (char const* szName :
         {"ASCIIHexDecode", "AHx", "ASCII85Decode", "A85", "RunLengthDecode", "RL", "LZWDecode", "LZW", "FlateDecode", "Fl"}) {
        for (TBytes const& d : data) {
            for (std::size_t nChunk : {std::size_t{1}, std::size_t{4096}}) {
                if (nChunk == 1 && d.size() > 10000)
                    continue;
                TBytes const encoded = Encode(szName, d, nChunk);
                EXPECT_EQ(Decode(szName, encoded), d) << szName << " size " << d.size() << " chunk " << nChunk;
            }
        }
    }
}

// The encoded forms are those of the formats, which an independent decoder reads.
TEST(PdfFilterRoundTrip, EncodedFormsAreStandard)
{
    TBytes const data = Bytes("Hello, filters!");
    EXPECT_EQ(Text(Encode("ASCIIHexDecode", data)), "48656C6C6F2C2066696C7465727321>");
    EXPECT_EQ(Text(Encode("ASCII85Decode", Bytes("Man "))), "9jqo^~>");
    EXPECT_EQ(Encode("RunLengthDecode", TBytes(4, 'a')), (TBytes{253, 'a', 128}));
    TBytes const flate = Encode("FlateDecode", data);
    ASSERT_GE(flate.size(), 2u);
    // The zlib format: deflate method with a header whose check bits make it divisible by 31.
    EXPECT_EQ(flate[0] & 0x0F, 8);
    EXPECT_EQ((flate[0] * 256 + flate[1]) % 31, 0);
}

TEST(PdfFilterEncode, ByteFiltersEmptyTheDecodeParameters)
{
    for (char const* szName : {"ASCIIHexDecode", "ASCII85Decode", "RunLengthDecode", "LZWDecode", "FlateDecode", "Fl"}) {
        CByteStreamPtr pOutput(new RUV::CMemoryStream());
        CObjectPtr pParms = Parms("<< /Predictor 12 /Columns 5 >>");
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), szName, CObjectPtr(), pParms);
        EXPECT_TRUE(pFilter.IsValid()) << szName;
        EXPECT_EQ(pParms.get(), nullptr) << szName;
    }
}

// JPEG 2000 refuses data that is none (and an image it cannot describe), and unknown
// names are refused: nothing is passed through as if it were decoded, and the
// parameters stay as they were.
TEST(PdfFilterRefusal, UnknownAndImageNames)
{
    for (char const* szName : {"Foo", "", "flatedecode", "JPXDecode"}) {
        CByteStreamPtr pInput = MemoryStream(Bytes("data"));
        EXPECT_FALSE(CFilter::CreateDecodeFilter(pInput.get(), szName, CObjectPtr(), CObjectPtr()).IsValid()) << szName;
        CByteStreamPtr pOutput(new RUV::CMemoryStream());
        CObjectPtr pParms = Parms("<< /K -1 /Columns 100 >>");
        PDF::CObject* const pBefore = pParms.get();
        EXPECT_FALSE(CFilter::CreateEncodeFilter(pOutput.get(), szName, CObjectPtr(), pParms).IsValid()) << szName;
        EXPECT_EQ(pParms.get(), pBefore) << szName;
    }
    CByteStreamPtr pInput = MemoryStream(Bytes("data"));
    EXPECT_FALSE(CFilter::CreateDecodeFilter(pInput.get(), nullptr, CObjectPtr(), CObjectPtr()).IsValid());
    CObjectPtr pParms;
    EXPECT_FALSE(CFilter::CreateEncodeFilter(pInput.get(), nullptr, CObjectPtr(), pParms).IsValid());
    EXPECT_FALSE(CFilter::CreateEncodeFilter(pInput.get(), "Crypt", CObjectPtr(), pParms).IsValid());
}

TEST(PdfFilterRefusal, MissingOrInvalidStream)
{
    CObjectPtr pParms;
    EXPECT_FALSE(CFilter::CreateDecodeFilter(nullptr, "FlateDecode", CObjectPtr(), CObjectPtr()).IsValid());
    EXPECT_FALSE(CFilter::CreateEncodeFilter(nullptr, "FlateDecode", CObjectPtr(), pParms).IsValid());
    // A stream that reports itself invalid: an empty flate decoder over nothing.
    CByteStreamPtr pInvalid(new RUV::CFlateDecodeFilter(nullptr, nullptr, false));
    ASSERT_FALSE(pInvalid.IsValid());
    for (char const* szName : {"ASCIIHexDecode", "ASCII85Decode", "RunLengthDecode", "LZWDecode", "FlateDecode", "Crypt"}) {
        EXPECT_FALSE(CFilter::CreateDecodeFilter(pInvalid.get(), szName, CObjectPtr(), CObjectPtr()).IsValid()) << szName;
        EXPECT_FALSE(CFilter::CreateEncodeFilter(pInvalid.get(), szName, CObjectPtr(), pParms).IsValid()) << szName;
    }
}

// "Fl" with a predictor gives a Flate decoder under a prediction filter; predictor 1 and
// no parameters give the plain decoder.
TEST(PdfFilterDecode, PredictorWrapsTheDecoder)
{
    CByteStreamPtr pInput = MemoryStream(Encode("FlateDecode", TBytes(60, 1)));
    CByteStreamPtr pFilter =
        CFilter::CreateDecodeFilter(pInput.get(), "Fl", CObjectPtr(), Parms("<< /Predictor 12 /Columns 5 >>"));
    auto* pPrediction = dynamic_cast<RUV::CPredictionDecodeFilter*>(pFilter.get());
    ASSERT_NE(pPrediction, nullptr);
    EXPECT_NE(dynamic_cast<RUV::CFlateDecodeFilter*>(pPrediction->GetSource()), nullptr);

    for (char const* szParms : {"<< /Predictor 1 /Columns 5 >>", "<< /Columns 5 >>", "null"}) {
        CByteStreamPtr p = CFilter::CreateDecodeFilter(pInput.get(), "Fl", CObjectPtr(), Parms(szParms));
        EXPECT_NE(dynamic_cast<RUV::CFlateDecodeFilter*>(p.get()), nullptr) << szParms;
    }
    CByteStreamPtr pLZW = CFilter::CreateDecodeFilter(MemoryStream(Encode("LZW", TBytes(60, 1))).get(), "LZWDecode",
                                                      CObjectPtr(), Parms("<< /Predictor 2 /Colors 3 /Columns 20 >>"));
    auto* pLZWPrediction = dynamic_cast<RUV::CPredictionDecodeFilter*>(pLZW.get());
    ASSERT_NE(pLZWPrediction, nullptr);
    EXPECT_NE(dynamic_cast<RUV::CLZWDecodeFilter*>(pLZWPrediction->GetSource()), nullptr);
}

// PNG predictor 12 (Up) with 8 bits, 1 colour, 5 columns: each row adds the row above.
TEST(PdfFilterDecode, PredictorDecodesRows)
{
    TBytes const predicted = {2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 250};
    TBytes const decoded =
        Decode("FlateDecode", Encode("FlateDecode", predicted), Parms("<< /Predictor 12 /Columns 5 >>"));
    EXPECT_EQ(decoded, (TBytes{1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 2, 3, 4, 5, 0}));
}

// LZW data with early change 0 is read with "EarlyChange" 0; the default is 1.
TEST(PdfFilterDecode, LZWEarlyChange)
{
    // "-----A---B" as in the format's description, codes of 9 bits, early change 1.
    TBytes const early1 = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
    EXPECT_EQ(Text(Decode("LZWDecode", early1)), "-----A---B");
    EXPECT_EQ(Text(Decode("LZWDecode", early1, Parms("<< /EarlyChange 1 >>"))), "-----A---B");
    // 600 distinct pairs push the codes past 511, where the two forms part ways.
    TBytes data;
    for (int i = 0; i < 600; ++i) {
        data.push_back(static_cast<unsigned char>(i));
        data.push_back(static_cast<unsigned char>(i / 3));
    }
    RUV::CLZWParameters late;
    late.m_nEarlyChange = 0;
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        CByteStreamPtr pEncoder(new RUV::CLZWEncodeFilter(pOutput.get(), &late));
        pEncoder->Write(data.data(), data.size());
    }
    TBytes const encoded = Contents(pOutput.get());
    EXPECT_EQ(Decode("LZW", encoded, Parms("<< /EarlyChange 0 >>")), data);
    EXPECT_NE(Decode("LZW", encoded), data);
}

// Parameters that no predictor can use, or whose rows would claim absurd amounts of
// memory, are refused with one report to the dictionary, never read as empty data.
TEST(PdfFilterHostile, PredictorParameters)
{
    struct SCase {
        char const* szParms;
        TPDFErrorCode code;
    } const cases[] = {
        {"<< /Predictor 0 >>", 0x80410607},
        {"<< /Predictor 3 >>", 0x80410607},
        {"<< /Predictor 9 >>", 0x80410607},
        {"<< /Predictor 16 >>", 0x80410607},
        {"<< /Predictor -12 >>", 0x80410607},
        {"<< /Predictor 4294967308 >>", 0x80410607},  // 2^32 + 12: low bits look like 12
        {"<< /Predictor /Up >>", 0x80410603},
        {"<< /Predictor 12 /BitsPerComponent 3 >>", 0x80410607},
        {"<< /Predictor 12 /BitsPerComponent 0 >>", 0x80410607},
        {"<< /Predictor 12 /BitsPerComponent 32 >>", 0x80410607},
        {"<< /Predictor 2 /BitsPerComponent 4 >>", 0x80410607},
        {"<< /Predictor 12 /Colors 0 >>", 0x80410607},
        {"<< /Predictor 12 /Colors -1 >>", 0x80410607},
        {"<< /Predictor 12 /Colors 2147483647 >>", 0x80410607},
        {"<< /Predictor 12 /Colors 1099511627776 /Columns 1 >>", 0x80410607},
        {"<< /Predictor 12 /Columns 0 >>", 0x80410607},
        {"<< /Predictor 12 /Columns -5 >>", 0x80410607},
        {"<< /Predictor 12 /Columns 2147483647 >>", 0x80410607},
        {"<< /Predictor 15 /Colors 32 /BitsPerComponent 16 /Columns 2000000 >>", 0x80410607},
        {"<< /Predictor 12 /Columns 4294967297 >>", 0x80410607},  // 2^32 + 1
        {"<< /Predictor 12 /Columns (5) >>", 0x80410603},
    };
    TBytes const encoded = Encode("FlateDecode", SampleText(1000));
    for (SCase const& c : cases) {
        for (char const* szName : {"FlateDecode", "LZWDecode"}) {
            CObjectPtr pRecorder(new CRecordingDictionary());
            auto* pDictionary = static_cast<CRecordingDictionary*>(pRecorder.get());
            CByteStreamPtr pInput = MemoryStream(encoded);
            CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pInput.get(), szName, pRecorder, Parms(c.szParms));
            EXPECT_FALSE(pFilter.IsValid()) << c.szParms;
            ASSERT_EQ(pDictionary->m_codes.size(), 1u) << c.szParms;
            EXPECT_EQ(pDictionary->m_codes[0], c.code) << c.szParms;
            EXPECT_EQ(CFilter::GetPredictorRowLength(szName, Parms(c.szParms)), 0) << c.szParms;
        }
    }
    // The largest row accepted is the base library's limit; one byte more is refused.
    CObjectPtr pRecorder(new CRecordingDictionary());
    CByteStreamPtr pInput = MemoryStream(encoded);
    std::string const largest = "<< /Predictor 12 /Columns " + std::to_string(CFilter::kMaxPredictorRow) + " >>";
    EXPECT_TRUE(CFilter::CreateDecodeFilter(pInput.get(), "Fl", pRecorder, Parms(largest)).IsValid());
    EXPECT_EQ(CFilter::GetPredictorRowLength("Fl", Parms(largest)), CFilter::kMaxPredictorRow);
    std::string const larger = "<< /Predictor 12 /Columns " + std::to_string(CFilter::kMaxPredictorRow + 1) + " >>";
    EXPECT_FALSE(CFilter::CreateDecodeFilter(pInput.get(), "Fl", pRecorder, Parms(larger)).IsValid());
    EXPECT_EQ(static_cast<CRecordingDictionary*>(pRecorder.get())->m_messages.back(),
              "The value of the key Columns is 67108865 but must be at most 67108864.");
}

TEST(PdfFilterDecode, PredictorRowLength)
{
    EXPECT_EQ(CFilter::GetPredictorRowLength("FlateDecode", Parms("<< /Predictor 12 /Columns 5 >>")), 5);
    EXPECT_EQ(CFilter::GetPredictorRowLength("LZW", Parms("<< /Predictor 15 /Colors 3 /BitsPerComponent 16 /Columns 10 >>")),
              60);
    EXPECT_EQ(CFilter::GetPredictorRowLength("Fl", Parms("<< /Predictor 15 /BitsPerComponent 1 /Columns 9 >>")), 2);
    EXPECT_EQ(CFilter::GetPredictorRowLength("FlateDecode", Parms("<< /Predictor 1 /Columns 5 >>")), 0);
    EXPECT_EQ(CFilter::GetPredictorRowLength("FlateDecode", CObjectPtr()), 0);
    EXPECT_EQ(CFilter::GetPredictorRowLength("ASCIIHexDecode", Parms("<< /Predictor 12 /Columns 5 >>")), 0);
}

// The Identity crypt filter takes the file's default decryption off; other names need
// the file's security handler.
TEST(PdfFilterCrypt, IdentityTakesDecryptionOff)
{
    CByteStreamPtr pRaw = MemoryStream(Bytes("stored in the clear"));
    std::unique_ptr<PDF::CCryptAlgorithm> pAlgorithm(PDF::CCryptAlgorithm::Create("V2"));
    auto* pDecryptFilter = new PDF::CDecryptFilter(pRaw.get(), pAlgorithm.get());
    CByteStreamPtr pDecrypt(pDecryptFilter);
    unsigned char const key[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(pDecryptFilter->SetDecryptKey(key, 5));
    for (char const* szParms : {"<< /Name /Identity >>", "<< >>", "null"}) {
        CByteStreamPtr p = CFilter::CreateDecodeFilter(pDecrypt.get(), "Crypt", CObjectPtr(), Parms(szParms));
        EXPECT_EQ(p.get(), pRaw.get()) << szParms;
        CByteStreamPtr q = CFilter::CreateDecodeFilter(pRaw.get(), "Crypt", CObjectPtr(), Parms(szParms));
        EXPECT_EQ(q.get(), pRaw.get()) << szParms;
    }
    // Without a file there is no handler to know another crypt filter.
    EXPECT_FALSE(CFilter::CreateDecodeFilter(pRaw.get(), "Crypt", CObjectPtr(), Parms("<< /Name /StdCF >>")).IsValid());
    EXPECT_FALSE(CFilter::CreateDecodeFilter(pRaw.get(), "Crypt", CObjectPtr(), Parms("<< /Name 5 >>")).IsValid());
}

// Malformed data ends the decoded data early and is reported to the dictionary; the
// bytes decoded before stay delivered.
TEST(PdfFilterDecode, MalformedDataIsReported)
{
    CObjectPtr pRecorder(new CRecordingDictionary());
    auto* pDictionary = static_cast<CRecordingDictionary*>(pRecorder.get());
    EXPECT_EQ(Text(Decode("ASCIIHexDecode", Bytes("414243 x 44>"), CObjectPtr(), pRecorder)), "ABC");
    ASSERT_EQ(pDictionary->m_codes.size(), 1u);
    EXPECT_EQ(pDictionary->m_codes[0], 0x80300007u);
}

} // namespace
