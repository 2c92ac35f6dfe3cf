// The JBIG2 image-file codec: files read page by page against jbig2dec, pages written into
// one file read back by jbig2dec and by the codec itself, and the refusals.
#include <rudadu/image/pdfcodec.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <gtest/gtest.h>

#include "pdfcodec_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace codectest;

std::string SharedData() { return vorlex_test::SharedTestData("jbig2"); }

// jbig2dec's pages of a file as rows of the codec (0 = black, padding bits 1).
std::vector<std::vector<TBytes>> Jbig2decPages(std::string const& path)
{
    std::string const out = path + ".pbm";
    vorlex_test::RunCommand("jbig2dec -t pbm -o " + vorlex_test::ShellQuote(out) + " " + vorlex_test::ShellQuote(path) +
                            " >/dev/null 2>&1");
    std::string const data = vorlex_test::ReadFile(out);
    std::vector<std::vector<TBytes>> pages;
    size_t i = 0;
    while (i + 2 < data.size() && data.compare(i, 2, "P4") == 0) {
        int w = 0, h = 0, used = 0;
        if (std::sscanf(data.c_str() + i, "P4 %d %d%n", &w, &h, &used) != 2)
            break;
        i += static_cast<size_t>(used) + 1;
        size_t const rb = (static_cast<size_t>(w) + 7) / 8;
        std::vector<TBytes> rows;
        for (int y = 0; y < h && i + rb <= data.size(); ++y, i += rb) {
            TBytes row(data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + rb));
            for (auto& b : row)
                b = static_cast<unsigned char>(~b);
            rows.push_back(row);
        }
        pages.push_back(rows);
    }
    return pages;
}

std::vector<TBytes> ReadPage(PDF::CCodec& codec, int nPage)
{
    std::vector<TBytes> rows;
    if (!codec.SetPage(nPage))
        return rows;
    for (int y = 0; y < codec.GetHeight(); ++y) {
        TBytes row(codec.m_nBytesPerRow);
        if (!codec.Decode(y, row.data()))
            return {};
        rows.push_back(row);
    }
    return rows;
}

TEST(PdfCodecJBIG2, FilesReadPageByPageEqualJbig2dec)
{
    if (SharedData().empty())
        GTEST_SKIP() << "shared JBIG2 test data not present";
    if (!vorlex_test::HaveTool("jbig2dec"))
        GTEST_SKIP() << "jbig2dec is not installed";
    int nMultiPage = 0;
    // One of each kind the folder holds: a single page, pages each with its own symbol
    // dictionary (006, heights that differ), and pages over one file-wide dictionary with
    // refinement (20123110001; 20123110005 with a page much taller than the other). The
    // other files are more pages of the same kinds.
    for (char const* name : {"003", "006", "20123110001", "20123110005"}) {
        std::string const path = SharedData() + "/" + name + ".jb2";
        TBytes const data = ReadBytes(path);
        std::string const copy = ScratchFile(std::string(name) + ".jb2");
        WriteBytes(copy, data);
        std::vector<std::vector<TBytes>> const ref = Jbig2decPages(copy);
        ASSERT_FALSE(ref.empty()) << name;
        auto pInput = Input(data);
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
        ASSERT_NE(pCodec, nullptr) << name;
        EXPECT_STREQ(pCodec->GetName(), "JBIG2");
        ASSERT_TRUE(pCodec->Open(pInput)) << name;
        ASSERT_EQ(pCodec->GetPageCount(), static_cast<int>(ref.size())) << name;
        nMultiPage += ref.size() > 1;
        // last page first: selecting pages in any order
        for (int p = pCodec->GetPageCount(); p >= 1; --p) {
            std::vector<TBytes> const rows = ReadPage(*pCodec, p);
            EXPECT_EQ(pCodec->GetBitsPerComponent(), 1);
            EXPECT_EQ(pCodec->GetComponentsPerPixel(), 1);
            EXPECT_EQ(pCodec->GetColorSpace(), eColorSpaceGray);
            EXPECT_EQ(pCodec->m_eFileCompression, eCompressionJBIG2);
            EXPECT_TRUE(rows == ref[static_cast<size_t>(p - 1)]) << name << " page " << p;
        }
        EXPECT_EQ(pCodec->GetCompressedStream(), nullptr);
        EXPECT_FALSE(pCodec->IsXRay());
        EXPECT_TRUE(pCodec->Close());
    }
    EXPECT_GT(nMultiPage, 0);
}

// A bilevel page of text-like blobs, 0 = black, padding bits 1.
TPage Bilevel(int32_t w, int32_t h, double dpi, unsigned seed)
{
    TPage page;
    page.nWidth = w;
    page.nHeight = h;
    page.nBits = 1;
    page.nComponents = 1;
    page.eColorSpace = eColorSpaceGray;
    page.dXDPI = page.dYDPI = dpi;
    size_t const rb = (static_cast<size_t>(w) + 7) / 8;
    unsigned s = seed;
    for (int y = 0; y < h; ++y)
        page.rows.emplace_back(rb, 0xFF);
    for (int y0 = 2; y0 + 10 < h; y0 += 12)
        for (int x0 = 2; x0 + 8 < w; x0 += 9) {
            s = s * 1103515245u + 12345u;
            if ((s >> 16) % 3 == 0)
                continue;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 7; ++x)
                    if (y == 0 || x == 0 || (((s >> 20) & 1) && x == y % 7))
                        page.rows[static_cast<size_t>(y0 + y)][static_cast<size_t>(x0 + x) / 8] &=
                            static_cast<unsigned char>(~(0x80 >> ((x0 + x) % 8)));
        }
    if (w % 8)
        for (auto& row : page.rows)
            row[rb - 1] |= static_cast<unsigned char>(0xFF >> (w % 8));
    return page;
}

// Writes the pages through a JBIG2 codec; the codec's Close result in *pClosed.
TBytes WritePages(std::vector<TPage> const& pages, bool* pClosed = nullptr)
{
    PDF::CCodecJBIG2 codec(nullptr);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    EXPECT_TRUE(codec.Create(pOut));
    for (TPage const& page : pages) {
        codec.SetWidth(page.nWidth);
        codec.SetHeight(page.nHeight);
        codec.SetBitsPerComponent(page.nBits);
        codec.SetComponentsPerPixel(page.nComponents);
        codec.SetColorSpace(page.eColorSpace);
        codec.SetXDPI(page.dXDPI);
        codec.SetYDPI(page.dYDPI);
        EXPECT_TRUE(codec.BeginPage());
        for (int32_t y = 0; y < page.nHeight; ++y)
            EXPECT_TRUE(codec.Encode(y, page.rows[static_cast<size_t>(y)].data()));
        EXPECT_TRUE(codec.EndPage());
        // nothing is written before the codec closes
        EXPECT_EQ(pOut->GetLength(), 0);
    }
    bool const bClosed = codec.Close();
    if (pClosed)
        *pClosed = bClosed;
    return Contents(pOut);
}

TEST(PdfCodecJBIG2, PagesWrittenIntoOneFile)
{
    std::vector<TPage> const pages = {Bilevel(120, 80, 300, 1), Bilevel(97, 61, 0, 2), Bilevel(300, 40, 200, 3)};
    bool bClosed = false;
    TBytes const file = WritePages(pages, &bClosed);
    EXPECT_TRUE(bClosed);
    ASSERT_GT(file.size(), 13u);
    // read back through the factory
    auto pInput = Input(file);
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
    ASSERT_NE(pCodec, nullptr);
    ASSERT_TRUE(pCodec->Open(pInput));
    ASSERT_EQ(pCodec->GetPageCount(), 3);
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(ReadPage(*pCodec, p) == pages[static_cast<size_t>(p - 1)].rows) << p;
    // 300 dpi became 11811 pixels per metre, which read as 299.9994 dpi; no resolution reads
    // as the default
    ASSERT_TRUE(pCodec->SetPage(1));
    EXPECT_NEAR(pCodec->GetXDPI(), 11811 * 0.0254, 1e-9);
    EXPECT_NEAR(pCodec->GetYDPI(), 299.9994, 1e-9);
    ASSERT_TRUE(pCodec->SetPage(2));
    EXPECT_EQ(pCodec->GetXDPI(), 96.0);
    ASSERT_TRUE(pCodec->SetPage(3));
    EXPECT_NEAR(pCodec->GetXDPI(), 7874 * 0.0254, 1e-9);
    if (vorlex_test::HaveTool("jbig2dec")) {
        std::string const path = ScratchFile("written.jb2");
        WriteBytes(path, file);
        std::vector<std::vector<TBytes>> const ref = Jbig2decPages(path);
        ASSERT_EQ(ref.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(ref[i] == pages[i].rows) << i;
    }
}

TEST(PdfCodecJBIG2, Refusals)
{
    // 8-bit gray pages are refused at BeginPage
    {
        PDF::CCodecJBIG2 codec(nullptr);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        ASSERT_TRUE(codec.Create(pOut));
        codec.SetWidth(10);
        codec.SetHeight(10);
        codec.SetBitsPerComponent(8);
        codec.SetComponentsPerPixel(1);
        EXPECT_FALSE(codec.BeginPage());
        codec.SetBitsPerComponent(1);
        codec.SetComponentsPerPixel(3);
        EXPECT_FALSE(codec.BeginPage());
        // a codec that wrote no page closes without writing
        EXPECT_TRUE(codec.Close());
        EXPECT_EQ(pOut->GetLength(), 0);
    }
    // not JBIG2, or a file header and nothing more
    TBytes const header = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_NE(Probe(header), nullptr);
    for (TBytes const& data : {header, Bytes("P4\n1 1\n\x80"), TBytes(header.begin(), header.begin() + 7)}) {
        PDF::CCodecJBIG2 codec(nullptr);
        auto pInput = Input(data);
        EXPECT_FALSE(codec.Open(pInput));
    }
    EXPECT_EQ(Probe(TBytes(header.begin(), header.begin() + 7)), nullptr);
}

// A pattern dictionary of 70000 all-white MMR-coded patterns of 128 x 255 pixels over 32 bytes
// (legal: a row of MMR can cost one bit): its 285 MB collective bitmap is more than the largest
// page the codec keeps, so it is refused instead of allocated and decoded.
TEST(PdfCodecJBIG2, BlocksLargerThanTheLargestPageAreRefused)
{
    std::string const path = ScratchFile("pattern_dict_mmr_wide.jb2");
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                vorlex_test::ShellQuote(vorlex_test::SourceRoot() + "/codecs/jbig2/tests/jbig2_fixtures.py") +
                                " hostile_pattern_dict_mmr_wide " + vorlex_test::ShellQuote(path),
                            &status);
    ASSERT_EQ(status, 0);
    TBytes const data = ReadBytes(path);
    ASSERT_FALSE(data.empty());
    ASSERT_LT(data.size(), 300u);
    PDF::CCodecJBIG2 codec(nullptr);
    auto pInput = Input(data);
    ASSERT_TRUE(codec.Open(pInput));
    ASSERT_EQ(codec.GetPageCount(), 1);
    EXPECT_FALSE(codec.SetPage(1));
}

// A target that takes at most nCapacity bytes.
class CShortTarget : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    explicit CShortTarget(uint64_t nCapacity) : m_nCapacity(nCapacity) {}
    using CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_nSize); }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override { return OnSeek(0); }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t n) override
    {
        m_nPosition = static_cast<uint64_t>(n);
        return n >= 0;
    }
    uint64_t OnGetPreferredBufferSize() const override { return 16; }
    uint64_t OnRead(unsigned char*, uint64_t) override { return 0; }
    uint64_t OnWrite(unsigned char const*, uint64_t n) override
    {
        uint64_t const taken = m_nPosition >= m_nCapacity ? 0 : std::min(n, m_nCapacity - m_nPosition);
        m_nPosition += taken;
        m_nSize = std::max(m_nSize, m_nPosition);
        return taken;
    }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    uint64_t m_nCapacity;
    uint64_t m_nPosition = 0;
    uint64_t m_nSize = 0;
};

TEST(PdfCodecJBIG2, CloseAnswersFalseWhenTheFileCouldNotBeWritten)
{
    TPage const page = Bilevel(64, 40, 300, 9);
    PDF::CCodecJBIG2 codec(nullptr);
    RUV::CObjectPtr<CShortTarget> pOut(new CShortTarget(20));
    ASSERT_TRUE(codec.Create(pOut.get()));
    codec.SetWidth(page.nWidth);
    codec.SetHeight(page.nHeight);
    codec.SetBitsPerComponent(1);
    codec.SetComponentsPerPixel(1);
    codec.SetXDPI(300);
    codec.SetYDPI(300);
    ASSERT_TRUE(codec.BeginPage());
    for (int32_t y = 0; y < page.nHeight; ++y)
        ASSERT_TRUE(codec.Encode(y, page.rows[static_cast<size_t>(y)].data()));
    ASSERT_TRUE(codec.EndPage());
    EXPECT_FALSE(codec.Close());
}

// The offset of the page information segment's data in a JBIG2 file of sequential
// organisation, as the codec writes it; 0 when not found.
size_t PageInfoData(TBytes const& file)
{
    if (file.size() < 9 || !(file[8] & 1))
        return 0;
    auto const u32 = [&](size_t i) {
        return (uint32_t(file[i]) << 24) | (uint32_t(file[i + 1]) << 16) | (uint32_t(file[i + 2]) << 8) | file[i + 3];
    };
    size_t i = (file[8] & 2) ? 9 : 13;
    while (i + 11 <= file.size()) {
        uint32_t const nNumber = u32(i);
        unsigned const nType = file[i + 4] & 0x3F, nRefs = file[i + 5] >> 5;
        if (nRefs > 4)
            return 0;
        size_t j = i + 6 + nRefs * (nNumber <= 256 ? 1 : nNumber <= 65536 ? 2 : 4) + ((file[i + 4] & 0x40) ? 4 : 1);
        if (j + 4 > file.size())
            return 0;
        size_t const nLength = u32(j);
        j += 4;
        if (nType == 48)
            return j + 19 <= file.size() ? j : 0;
        i = j + nLength;
    }
    return 0;
}

void SetU32(TBytes& file, size_t i, uint32_t n)
{
    for (int k = 0; k < 4; ++k)
        file[i + static_cast<size_t>(k)] = static_cast<unsigned char>(n >> (24 - 8 * k));
}

// A page declared far taller than its regions reads as the regions and then the default pixel,
// the same rows as the short page, without decoding or keeping its declared rows one by one.
TEST(PdfCodecJBIG2, RowsBelowTheRegionsReadAsTheDefaultPixel)
{
    TPage const page = Bilevel(16, 24, 0, 5);
    TBytes const written = WritePages({page});
    size_t const nInfo = PageInfoData(written);
    ASSERT_GT(nInfo, 0u);
    // 2 bytes x 2^27 rows: the largest page the codec takes
    uint32_t const nTall = uint32_t(1) << 27;
    for (bool bBlack : {false, true}) {
        SCOPED_TRACE(bBlack ? "default pixel 1" : "default pixel 0");
        TBytes shortFile = written, tallFile = written;
        SetU32(shortFile, nInfo + 4, 32);
        SetU32(tallFile, nInfo + 4, nTall);
        if (bBlack) {
            shortFile[nInfo + 16] |= 4;
            tallFile[nInfo + 16] |= 4;
        }
        PDF::CCodecJBIG2 shortCodec(nullptr), tallCodec(nullptr);
        auto pShort = Input(shortFile);
        auto pTall = Input(tallFile);
        ASSERT_TRUE(shortCodec.Open(pShort));
        ASSERT_TRUE(tallCodec.Open(pTall));
        std::vector<TBytes> const rows = ReadPage(shortCodec, 1);
        ASSERT_EQ(rows.size(), 32u);
        ASSERT_TRUE(tallCodec.SetPage(1));
        ASSERT_EQ(tallCodec.GetHeight(), static_cast<int>(nTall));
        ASSERT_EQ(tallCodec.m_nBytesPerRow, 2u);
        TBytes const background(2, bBlack ? 0x00 : 0xFF);
        EXPECT_EQ(rows[31], background);
        for (int y = 0; y < 32; ++y) {
            TBytes row(2);
            ASSERT_TRUE(tallCodec.Decode(y, row.data()));
            EXPECT_EQ(row, rows[static_cast<size_t>(y)]) << y;
        }
        for (int y : {32, 1000, 1 << 20, (1 << 26) + 3, static_cast<int>(nTall) - 1}) {
            TBytes row(2, 0x5A);
            ASSERT_TRUE(tallCodec.Decode(y, row.data()));
            EXPECT_EQ(row, background) << y;
        }
        TBytes past(3, 0x5A);
        EXPECT_FALSE(tallCodec.Decode(static_cast<int>(nTall), past.data()));
        // the short page as jbig2dec reads it
        if (vorlex_test::HaveTool("jbig2dec")) {
            std::string const path = ScratchFile(bBlack ? "short_black.jb2" : "short_white.jb2");
            WriteBytes(path, shortFile);
            std::vector<std::vector<TBytes>> const ref = Jbig2decPages(path);
            ASSERT_EQ(ref.size(), 1u);
            EXPECT_TRUE(ref[0] == rows);
        }
    }
}

} // namespace
