// The CCITTFaxDecode row of the stream-filter factory: its name and abbreviation, the
// decode parameters read with their defaults, encoding, and strips coded by libtiff.
#include <rudadu/syntax/pdffilter.h>

#include <gtest/gtest.h>

#include "pdfstream_testutil.h"
#include "vorlex_test_env.h"

#include <fstream>
#include <string>

namespace {

using namespace streamtest;
using PDF::CFilter;

// Bits written as '0' and '1' (other characters ignored), padded with zeros.
TBytes Bits(std::string const& text)
{
    // Characters other than 0 and 1 are skipped without advancing n, so spaces can separate the
    // codes of a pattern without shifting the packing.
    TBytes bytes;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            bytes.push_back(0);
        // The first bit goes to the top of its byte: "010011011" becomes 0x4D 0x80, the ninth bit
        // opening a second byte whose other seven bits stay zero.
        if (c == '1')
            bytes.back() = static_cast<unsigned char>(bytes.back() | (0x80 >> (n % 8)));
        ++n;
    }
    return bytes;
}

// Eleven zeros and a one, the Group 3 end-of-line code. Six in a row mark the end of the block.
std::string const kEOL = "000000000001";
// The first code is the make-up code for 1728 white pixels, the second the terminating code for a
// run of 0. A run that is a multiple of 64 still needs its terminating code, so a row takes 17
// bits.
std::string const kWhiteRow = "010011011 00110101"; // white 1728

// Takes the parameters before the dictionary, while the factory takes them the other way round. A
// refused filter gives an empty result, which looks like an empty image, so a caller that must
// tell them apart passes pValid.
TBytes DecodeFax(char const* szName, TBytes const& data, CObjectPtr const& pParms, CObjectPtr const& pDictionary,
                 bool* pValid = nullptr)
{
    CByteStreamPtr pInput = MemoryStream(data);
    CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pInput.get(), szName, pDictionary, pParms);
    if (pValid)
        *pValid = pFilter.IsValid();
    if (!pFilter.IsValid())
        return {};
    return ReadAll(pFilter.get(), 5000);
}

// The parameters go to the factory by reference, so after the call pParms holds whatever object
// the factory left there.
TBytes EncodeFax(TBytes const& rows, CObjectPtr& pParms)
{
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        // The filter lives only in this block, so its pointer is released before Contents reads
        // the output, and bytes written at that point are included.
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), "CCITTFaxDecode", CObjectPtr(), pParms);
        EXPECT_TRUE(pFilter.IsValid());
        if (!pFilter.IsValid())
            return {};
        EXPECT_EQ(pFilter->Write(rows.data(), rows.size()), rows.size());
    }
    return Contents(pOutput.get());
}

TEST(PdfFilterCCITT, DefaultsWithoutParameters)
{
    std::string rows;
    for (int i = 0; i < 3; ++i)
        rows += kWhiteRow;
    // Three rows and then the six end-of-line codes. With no parameters given, the decoder has to
    // find the end from these codes and take the width from its default.
    TBytes const data = Bits(rows + kEOL + kEOL + kEOL + kEOL + kEOL + kEOL);
    for (char const* szName : {"CCITTFaxDecode", "CCF"}) {
        bool bValid = false;
        // The default width of 1728 pixels makes 216 bytes a row. White comes out as 1 bits, hence
        // 0xFF; with BlackIs1 below, the same data gives 0x00.
        EXPECT_EQ(DecodeFax(szName, data, CObjectPtr(), CObjectPtr(), &bValid), TBytes(3 * 216, 0xFF)) << szName;
        EXPECT_TRUE(bValid) << szName;
    }
    EXPECT_EQ(DecodeFax("CCF", data, ParseObject("<< /BlackIs1 true >>"), CObjectPtr()), TBytes(3 * 216, 0x00));
}

TEST(PdfFilterCCITT, RowsFromTheImageHeightWithoutEndOfBlock)
{
    // Five rows are coded and fewer are asked for in each check, so the size of the result shows
    // which count stopped the decoder and not where the data ran out.
    std::string rows;
    for (int i = 0; i < 5; ++i)
        rows += kWhiteRow;
    TBytes const data = Bits(rows);
    CObjectPtr const pParms = ParseObject("<< /EndOfBlock false >>");
    EXPECT_EQ(DecodeFax("CCF", data, pParms, ParseObject("<< /Height 3 >>")).size(), 3u * 216);
    EXPECT_EQ(DecodeFax("CCF", data, pParms, ParseObject("<< /H 2 >>")).size(), 2u * 216);
    // With both counts present, Rows in the parameters wins over Height of the image: 4 rows come
    // back, not 3.
    EXPECT_EQ(DecodeFax("CCF", data, ParseObject("<< /EndOfBlock false /Rows 4 >>"), ParseObject("<< /Height 3 >>")).size(),
              4u * 216);
}

TEST(PdfFilterCCITT, UnusableWidthsAreRefused)
{
    // Zero, a negative width, the largest 32-bit signed value and a number that does not fit in 32
    // bits.
    for (char const* szParms : {"<< /Columns 0 >>", "<< /Columns -8 >>", "<< /Columns 2147483647 >>",
                                "<< /Columns 99999999999 >>"}) {
        // Starts as true so that the check passes only if DecodeFax really stored a refusal.
        bool bValid = true;
        DecodeFax("CCF", Bits(kWhiteRow), ParseObject(szParms), CObjectPtr(), &bValid);
        EXPECT_FALSE(bValid) << szParms;
    }
    // A width beyond the decoder's bound is named to the dictionary (and the filter is not
    // called unknown); the caller is told that the refusal is explained.
    struct SCase {
        char const* szParms;
        char const* szMessage;
    } const cases[] = {
        {"<< /Columns 2147483647 >>", "The value of the key Columns is 2147483647 but must be at most 1048576."},
        {"<< /Columns -8 >>", "The value of the key Columns is -8 but must be at most 1048576."},
    };
    for (SCase const& c : cases) {
        CObjectPtr const pDictionary(new CRecordingDictionary());
        // The same object seen through its own type, to read the recorded messages. pDictionary
        // owns it and must outlive this reference.
        auto& recorder = static_cast<CRecordingDictionary&>(*pDictionary);
        CByteStreamPtr pInput = MemoryStream(Bits(kWhiteRow));
        bool bExplained = false;
        CByteStreamPtr const pFilter =
            CFilter::CreateDecodeFilter(pInput.get(), "CCITTFaxDecode", pDictionary, ParseObject(c.szParms), &bExplained);
        EXPECT_FALSE(pFilter.IsValid()) << c.szParms;
        EXPECT_TRUE(bExplained) << c.szParms;
        // Must stop the test on failure, because the next check indexes the first message.
        ASSERT_EQ(recorder.m_messages.size(), 1u) << c.szParms;
        EXPECT_EQ(recorder.m_messages[0], c.szMessage);
    }
}

TEST(PdfFilterCCITT, EncodeKeepsParametersAndRoundTrips)
{
    TBytes rows;
    // Twenty rows of 13 bytes, which is 104 bits for 100 columns, so each row ends in 4 spare
    // bits. Zero bytes are mixed with varied ones to give runs of different lengths.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 13; ++x)
            rows.push_back(static_cast<unsigned char>((x * 37 + y * 11) % 7 == 0 ? 0x00 : (x + y) * 29));
    // The sign of K picks the scheme: negative is Group 4, zero is one-dimensional, positive is
    // mixed. Where EndOfBlock is false, Rows 20 tells the decoder where to stop.
    for (char const* szParms :
         {"<< /Columns 100 >>", "<< /K -1 /Columns 100 /BlackIs1 true >>", "<< /K 3 /Columns 100 /EndOfLine true >>",
          "<< /K 0 /Columns 100 /EncodedByteAlign true /EndOfBlock false /Rows 20 >>",
          "<< /K -1 /Columns 100 /EncodedByteAlign true >>"}) {
        // Columns 100: the spare bits of each row are zero in what comes back.
        TBytes expected = rows;
        // Index 12 is the last byte of the first row and each step of 13 reaches that of the next.
        // 0xF0 keeps its 4 real pixels, 97 to 100.
        for (std::size_t i = 12; i < expected.size(); i += 13)
            expected[i] &= 0xF0;
        CObjectPtr pParms = ParseObject(szParms);
        // Kept only to compare addresses: the encoder must leave the caller's parameter object in
        // place, because the decode below reads the same one.
        PDF::CObject* const pBefore = pParms.get();
        TBytes const encoded = EncodeFax(expected, pParms);
        EXPECT_EQ(pParms.get(), pBefore) << szParms;
        EXPECT_EQ(DecodeFax("CCF", encoded, pParms, CObjectPtr()), expected) << szParms;
    }
}

// Strips coded by libtiff decode through the factory as tiffcp -c none decodes them.
TEST(PdfFilterCCITT, TiffcpStrips)
{
    std::string const dir = TempPath("pdf-ccitt");
    // The steps are chained with &&, so a failure in any of them gives a nonzero status and the
    // test is skipped. The folder is removed first so that no strips from an earlier run are read.
    std::string const command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && python3 '" +
                                vorlex_test::SourceRoot() + "/duzuru/tests/filters/ruvfilterccitt_peer.py' make '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "tiffcp (libtiff-tools) and python3 are needed for the fax fixtures";
    std::ifstream index(dir + "/index");
    std::string name;
    int nWidth = 0;
    int nHeight = 0;
    int nPages = 0;
    // Stops at the first record that does not parse. A missing or empty index runs no checks at
    // all, which the count after the loop turns into a failure.
    while (index >> name >> nWidth >> nHeight) {
        ++nPages;
        struct SMode {
            char const* szMode;
            char const* szParms;
        };
        // Each tiffcp mode is paired with the parameters that describe its output. K 1 and K 8 are
        // both simply positive and select mixed coding; the fill variant also aligns its codes to
        // bytes.
        for (SMode const& mode : {SMode{"g4", "/K -1"}, SMode{"g3:1d", "/K 0 /EndOfLine true"},
                                  SMode{"g3:2d", "/K 1 /EndOfLine true"},
                                  SMode{"g3:2d:fill", "/K 8 /EndOfLine true /EncodedByteAlign true"}}) {
            std::string const base = dir + "/" + name + "." + mode.szMode;
            std::string const parms =
                std::string("<< ") + mode.szParms + " /Columns " + std::to_string(nWidth) + " /BlackIs1 true >>";
            EXPECT_EQ(DecodeFax("CCF", ReadFile(base + ".strip"), ParseObject(parms), CObjectPtr()),
                      ReadFile(base + ".rows"))
                << base;
            // Without the end marker, the rows are the image's.
            std::string const counted = std::string("<< ") + mode.szParms + " /Columns " + std::to_string(nWidth) +
                                        " /BlackIs1 true /EndOfBlock false >>";
            // Only the dictionary's Height gives the number of rows here, since the parameters
            // carry no Rows.
            EXPECT_EQ(DecodeFax("CCITTFaxDecode", ReadFile(base + ".strip"), ParseObject(counted),
                                ParseObject("<< /Height " + std::to_string(nHeight) + " >>")),
                      ReadFile(base + ".rows"))
                << base;
        }
    }
    EXPECT_GT(nPages, 0);
}

} // namespace
