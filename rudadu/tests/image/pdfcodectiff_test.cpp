// The TIFF codec judged by libtiff's tools: tiffcp-made fixtures of every compression
// and layout read equal to `tiffcp -c none`; written files pass `tiffinfo -D` and
// `tiffcmp` against an uncompressed file of the same samples; AFP and IOCA files written
// by the fixture script around `tiffcp -c g4` strips decode to the source bits.
#include "pdfcodec_testutil.h"
#include "vorlex_test_records.h"

#include <rudadu/image/pdfcodectiff.h>

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <vorlex_test_env.h>

#include <fstream>
#include <map>

namespace {

using namespace codectest;

// Paths and arguments that go into a command line pass through here, so a scratch or source folder
// with spaces stays one shell word.
std::string Q(std::string const& s)
{
    return ShellQuote(s);
}

// Gives only the start of the command. Callers append the mode (tiffs, print or raw) and its
// quoted arguments. The interpreter is named by its full path, the same path HavePeers tests, so
// the check and the run cannot pick different ones.
std::string FixtureScript()
{
    return "/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfcodectiff_fixtures.py");
}

// True only when the interpreter and the three libtiff tools are all present. A test that needs
// just one of them is skipped with the rest, as the fixtures themselves come from the script.
bool HavePeers()
{
    return access("/usr/bin/python3", X_OK) == 0 && HaveTool("tiffcp") && HaveTool("tiffinfo") && HaveTool("tiffcmp");
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would run on. The do-while makes it one statement.
// It has to come before the first call of Fixtures, which starts the script.
#define REQUIRE_PEERS()                                                                                   \
    do {                                                                                                  \
        if (!HavePeers())                                                                                 \
            GTEST_SKIP() << "/usr/bin/python3 and libtiff-tools are needed (see scripts/install-deps.sh)"; \
    } while (0)

// The fixtures, made once per test program.
std::string Fixtures()
{
    // The initialiser of a function static runs once, so the script runs at most once in the
    // process. A failed run is remembered too, as an empty string: later tests fail at their
    // ASSERT_FALSE on the empty folder instead of starting the script again.
    static std::string const folder = [] {
        std::string const dir = ScratchFile("tiffs");
        if (!Shell(FixtureScript() + " tiffs " + Q(dir)))
            return std::string();
        return dir;
    }();
    return folder;
}

// One line of the index the script writes, in the order the fields are read by Cases. The file is
// the TIFF to decode and expected names a file of raw rows with no header. The mode decides the
// comparison: "exact" wants equal bytes, "refused" wants a failure, and other words allow a small
// difference per byte.
struct TCase {
    std::string name;
    std::string file;
    std::string expected;
    int width = 0;
    int height = 0;
    int bits = 0;
    int components = 0;
    std::string mode;
};

// Fields are split at white space, so neither names nor paths in the index may hold blanks.
// Reading ends at the first line that does not parse, and a missing index gives an empty list; the
// caller's lower bound on the number of cases turns both into a failure.
std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    std::ifstream in(Fixtures() + "/index");
    TCase c;
    while (in >> c.name >> c.file >> c.expected >> c.width >> c.height >> c.bits >> c.components >> c.mode)
        cases.push_back(c);
    return cases;
}

// Opens file bytes held in memory with the TIFF codec itself, without the choice by content that
// CreateCodec makes. The stream goes back through pInput so that the caller keeps a reference
// while it uses the codec. Callers declare pInput before the codec, so the codec is destroyed
// first. The result is null when Open refuses the data.
std::unique_ptr<PDF::CCodecTIFF> OpenTIFF(TBytes const& data, RUV::CObjectPtr<RUV::CBufferedInputStream>& pInput)
{
    pInput = Input(data);
    auto pCodec = std::make_unique<PDF::CCodecTIFF>(nullptr);
    if (!pCodec->Open(pInput))
        return nullptr;
    return pCodec;
}

// Reads the selected page from the top row to the bottom one. SetPage must have succeeded before,
// since height and row size are taken from the codec. A failed row does not end the loop: its
// buffer stays in the result and pOk, when given, receives false.
std::vector<TBytes> DecodeAll(PDF::CCodec& codec, bool* pOk = nullptr)
{
    std::vector<TBytes> rows(static_cast<size_t>(codec.GetHeight()));
    bool bOk = true;
    for (int32_t y = 0; y < codec.GetHeight(); ++y) {
        rows[y].resize(codec.m_nBytesPerRow);
        // Decode stands on the left of the && so that it is still called after an earlier row has
        // failed; the other way round the remaining rows would be skipped.
        bOk = codec.Decode(y, rows[y].data()) && bOk;
    }
    if (pOk)
        *pOk = bOk;
    return rows;
}

// Cuts raw bytes into rows of nRow bytes. It stops at the last complete row, so short data gives
// fewer than nHeight rows and no read past the end. With nRow 5 and 12 bytes, two rows come out
// and the last two bytes are dropped. Callers have to compare the row count as well as the bytes.
std::vector<TBytes> SplitRows(TBytes const& data, size_t nRow, int nHeight)
{
    std::vector<TBytes> rows;
    for (int y = 0; y < nHeight && (y + 1) * nRow <= data.size(); ++y)
        rows.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(y * nRow),
                          data.begin() + static_cast<std::ptrdiff_t>((y + 1) * nRow));
    return rows;
}

// Each fixture goes through the content-based choice of codec, then the page description, then the
// rows. The case name in the trace tells which of the many files failed.
TEST(CodecTIFF, TiffcpFixturesReadAsTiffcpDecodes)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    auto const cases = Cases();
    // Guards against an index cut short by a script that stopped early, which would otherwise
    // leave the loop with little to do and the test passing.
    ASSERT_GE(cases.size(), 120u);
    int nRefused = 0;
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name;
        auto pInput = Input(ReadBytes(c.file));
        // The codec is chosen from the leading content of the stream, and the same stream is then
        // handed to Open. The choice must therefore leave the stream in a state Open can still
        // read from.
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
        ASSERT_TRUE(pCodec);
        EXPECT_STREQ("TIFF", pCodec->GetName());
        ASSERT_TRUE(pCodec->Open(pInput));
        ASSERT_EQ(1, pCodec->GetPageCount());
        if (c.mode == "refused") {
            // Compressions the TIFF library has no decoder for: no page, or no rows.
            bool bOk = pCodec->SetPage(1);
            // Reuses bOk for the rows: one failing row is enough to count as refused, so a codec
            // that accepts the page but cannot decode it passes as well.
            if (bOk)
                DecodeAll(*pCodec, &bOk);
            EXPECT_FALSE(bOk);
            ++nRefused;
            continue;
        }
        ASSERT_TRUE(pCodec->SetPage(1));
        EXPECT_EQ(c.width, pCodec->GetWidth());
        EXPECT_EQ(c.height, pCodec->GetHeight());
        EXPECT_EQ(c.bits, pCodec->GetBitsPerComponent());
        EXPECT_EQ(c.components, pCodec->GetComponentsPerPixel());
        EXPECT_DOUBLE_EQ(72.0, pCodec->GetXDPI());
        bool bOk = false;
        auto const rows = DecodeAll(*pCodec, &bOk);
        ASSERT_TRUE(bOk);
        // The reference is cut with the codec's own row size. If that size were wrong, the rows
        // would shift against each other or their number would change, so the comparison also
        // checks m_nBytesPerRow.
        auto const expected = SplitRows(ReadBytes(c.expected), pCodec->m_nBytesPerRow, c.height);
        if (c.mode == "exact") {
            ExpectRows(expected, rows);
            continue;
        }
        // Both lists must have the same length before they are walked with one index. The rows
        // inside them already match in size, as both were sized by m_nBytesPerRow.
        ASSERT_EQ(expected.size(), rows.size());
        int nWorst = 0;
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t i = 0; i < rows[y].size(); ++i)
                nWorst = std::max(nWorst, std::abs(int(rows[y][i]) - int(expected[y][i])));
        // For modes that are not exact, two decoders may round differently, so the largest
        // difference of a single byte is limited and equality is not asked for.
        EXPECT_LE(nWorst, 2);
    }
    // Keeps the refusal branch from being empty: if the script stopped producing such files, the
    // loop alone would not notice.
    EXPECT_GE(nRefused, 7);
}

// Checks what the codec says about a page after SetPage, before a row is read. The table pairs a
// fixture with the colour space, the compression found in the file and the number of palette
// entries.
TEST(CodecTIFF, PageDescriptionByPhotometricAndCompression)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    // Not every value mirrors the file one to one. PackBits is reported as Flate, the Group 3 file
    // as G32D, and the pal16 fixture as plain RGB with a palette size of 0, so a caller must not
    // expect indices from it.
    struct {
        char const* szCase;
        TPDFColorSpace eSpace;
        TPDFCompression eFile;
        int nPaletteSize;
    } const table[] = {
        {"bw-minwhite-g4", eColorSpaceGray, eCompressionG4, 0},
        {"bw-minwhite-g3", eColorSpaceGray, eCompressionG32D, 0},
        {"gray8-lzw", eColorSpaceGray, eCompressionLZW, 0},
        {"gray8-zip", eColorSpaceGray, eCompressionFlate, 0},
        {"gray8-packbits", eColorSpaceGray, eCompressionFlate, 0},
        {"gray8-jpeg", eColorSpaceGray, eCompressionDCT, 0},
        {"graya8-none", eColorSpaceGrayAlpha, eCompressionNone, 0},
        {"rgb8-none", eColorSpaceRGB, eCompressionNone, 0},
        {"rgba8-lzw", eColorSpaceRGBAlpha, eCompressionLZW, 0},
        {"pal4-lzw", eColorSpaceIndexed, eCompressionLZW, 16},
        {"pal8-none", eColorSpaceIndexed, eCompressionNone, 256},
        {"cmyk8-none", eColorSpaceCMYK, eCompressionNone, 0},
        {"rgb8-jpegycc", eColorSpaceRGB, eCompressionDCT, 0},
        {"pal16", eColorSpaceRGB, eCompressionNone, 0},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.szCase);
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        std::string const file = Fixtures() + "/" + row.szCase + ".tif";
        auto pCodec = OpenTIFF(ReadBytes(file), pInput);
        ASSERT_TRUE(pCodec);
        ASSERT_TRUE(pCodec->SetPage(1));
        EXPECT_EQ(row.eSpace, pCodec->GetColorSpace());
        EXPECT_EQ(row.eFile, pCodec->m_eFileCompression);
        EXPECT_EQ(row.nPaletteSize, pCodec->GetPaletteSize());
        // m_eFileCompression tells how the page is stored, GetCompression how the codec hands it
        // out. With decoding on, which is the state here, the second is None whatever the first
        // says.
        EXPECT_EQ(eCompressionNone, pCodec->GetCompression());
        EXPECT_FALSE(pCodec->m_bInvertCMYK);
    }
    // The palette is the high bytes of the colour map: the fixture's red ramp.
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    auto pCodec = OpenTIFF(ReadBytes(Fixtures() + "/pal4-none.tif"), pInput);
    ASSERT_TRUE(pCodec && pCodec->SetPage(1));
    // The palette has three bytes an entry, so entry 15 starts at byte 45. Red climbs from 0 in
    // entry 0 to 255 in entry 15, while green, one byte further on, falls from 255 to 0. Testing
    // both ends of both channels catches swapped channels as well as a reversed map.
    EXPECT_EQ(0, pCodec->GetPalette()[0]);
    EXPECT_EQ(255, pCodec->GetPalette()[3 * 15]);
    EXPECT_EQ(255, pCodec->GetPalette()[1]);
    EXPECT_EQ(0, pCodec->GetPalette()[3 * 15 + 1]);
}

// Compares the two sample streams with the interleaved rows that Decode gives for the same page.
// The rows are read first, so the streams are also shown to be complete after the page has been
// decoded once.
TEST(CodecTIFF, SampleStreamsSplitAlpha)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    auto pCodec = OpenTIFF(ReadBytes(Fixtures() + "/rgba8-lzw.tif"), pInput);
    ASSERT_TRUE(pCodec && pCodec->SetPage(1));
    auto const rows = DecodeAll(*pCodec);
    TBytes const colour = Contents(pCodec->GetSamples());
    TBytes const alpha = Contents(pCodec->GetSMask());
    // The fixture is 37 pixels wide and 29 high: 3219 bytes of colour and 1073 of alpha, with no
    // padding between rows in either stream.
    ASSERT_EQ(37u * 29 * 3, colour.size());
    ASSERT_EQ(37u * 29, alpha.size());
    // Alpha is handed out as a soft mask only; the separate hard mask must stay null for such a
    // page.
    EXPECT_EQ(nullptr, pCodec->GetMask());
    for (int y = 0; y < 29; y += 7)
        for (int x = 0; x < 37; x += 5) {
            // A sample of pixels is enough to find a shift. For x 5 and y 7 the red byte is
            // rows[7][20], and the same pixel is number 37 * 7 + 5 = 264 in the streams: byte 792
            // of the colour and byte 264 of the alpha.
            EXPECT_EQ(rows[y][4 * x], colour[3 * (37 * y + x)]);
            EXPECT_EQ(rows[y][4 * x + 3], alpha[37 * y + x]);
        }
    // Selecting the current page again keeps them.
    ASSERT_TRUE(pCodec->SetPage(1));
    EXPECT_EQ(37u * 29 * 3, Contents(pCodec->GetSamples()).size());
}

TEST(CodecTIFF, ExpandToBytesUnpacksAllButBilevel)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    for (char const* szCase : {"gray4-lzw", "pal4-none", "bw-minblack-none"}) {
        SCOPED_TRACE(szCase);
        auto pInput = Input(ReadBytes(Fixtures() + "/" + szCase + ".tif"));
        PDF::CCodecTIFF codec(nullptr);
        // Set before Open, so the bits per component and row size read after SetPage already
        // describe the expanded rows.
        codec.m_bExpandToBytes = true;
        ASSERT_TRUE(codec.Open(pInput));
        ASSERT_TRUE(codec.SetPage(1));
        // rfind with position 0 can only match at the start, so this is a prefix test on the case
        // name.
        bool const bBilevel = std::string(szCase).rfind("bw", 0) == 0;
        EXPECT_EQ(bBilevel ? 1 : 8, codec.GetBitsPerComponent());
        // For a width of 37, packed bilevel rows take (37 + 7) / 8 = 5 bytes, and expanded rows of
        // one component take 37.
        EXPECT_EQ(bBilevel ? 5u : 37u, codec.m_nBytesPerRow);
        bool bOk = false;
        auto const rows = DecodeAll(codec, &bOk);
        EXPECT_TRUE(bOk);
        // Palette samples are widened as plain numbers and not scaled to the full byte range. An
        // index above 15 would point behind the 16 entries of the palette.
        if (std::string(szCase) == "pal4-none") {
            for (unsigned char b : rows[3])
                EXPECT_LT(b, 16);
        }
    }
}

// The rows read in order serve as the reference for reads that jump. The sequence goes back, ahead
// to the last row, back to the first and ahead again, so both rewinding and skipping are needed to
// pass.
TEST(CodecTIFF, RowsInAnyOrder)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    auto pCodec = OpenTIFF(ReadBytes(Fixtures() + "/rgb8-strips.tif"), pInput);
    ASSERT_TRUE(pCodec && pCodec->SetPage(1));
    auto const rows = DecodeAll(*pCodec);
    TBytes row(pCodec->m_nBytesPerRow);
    for (int y : {5, 2, 28, 0, 13}) {
        ASSERT_TRUE(pCodec->Decode(y, row.data()));
        EXPECT_EQ(rows[y], row) << y;
    }
    // The page has 29 rows, numbered 0 to 28. The row just past the end and a negative one must be
    // refused by the return value.
    EXPECT_FALSE(pCodec->Decode(29, row.data()));
    EXPECT_FALSE(pCodec->Decode(-1, row.data()));
}

// One codec object is used for the whole table and then for Open. An answer for one input must
// therefore not depend on the inputs tried before it.
TEST(CodecTIFF, Detection)
{
    PDF::CCodecTIFF codec(nullptr);
    // The inputs differ in length down to none at all, so CanOpen has to check how much it could
    // read before it compares. Acceptance here says only that the start fits; whether a page can
    // be read is decided by Open, as the loop below shows.
    struct {
        TBytes data;
        bool bAccepted;
    } const table[] = {
        {{0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0}, true},
        {{0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8}, true},
        {{0x49, 0x49, 0x2B, 0x00, 8, 0, 0, 0}, false}, // BigTIFF
        {{0x49, 0x49, 0x00, 0x2A}, false},
        {{0x49, 0x49, 0x2A}, false},
        {{0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, false},
        {{0x42, 0x4D, 0, 0}, false},
        {{}, false},
        {{0x00, 0x01, 0x02}, false},
    };
    for (auto const& row : table) {
        auto pInput = Input(row.data);
        EXPECT_EQ(row.bAccepted, codec.CanOpen(pInput)) << row.data.size();
    }
    // A header whose chain holds no readable directory is not opened as a file of no pages.
    for (TBytes const& data : {TBytes{0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                               TBytes{0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8, 0x7F, 0xFF, 0, 0}}) {
        auto pInput = Input(data);
        EXPECT_FALSE(codec.Open(pInput));
        // A failed Open must leave the codec closed, which also makes it usable for the next input
        // of this loop.
        EXPECT_FALSE(codec.IsOpen());
    }
}

// Writes one page into a codec created for writing.
bool WritePage(PDF::CCodec& codec, TPage const& page, TPDFCompression eCompression);

// With SetDecompress(false) a page may be handed on in its stored form. The four blocks show when
// that happens and what becomes of the switch when it cannot, which callers need to know because
// the switch may change under them in SetPage.
TEST(CodecTIFF, PassThroughOnlyForJPEG)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    {
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        PDF::CCodecTIFF writer(nullptr);
        ASSERT_TRUE(writer.Create(pOut));
        ASSERT_TRUE(WritePage(writer, Pattern(24, 16, eColorSpaceRGB, 3, 8, 6), eCompressionDCT));
        // The memory stream is read only after Close, when the file is complete.
        ASSERT_TRUE(writer.Close());
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(Contents(pOut), pInput);
        ASSERT_TRUE(pCodec);
        // The switch is set between Open and SetPage, because it is SetPage that settles whether
        // the page is passed on or decoded.
        pCodec->SetDecompress(false);
        ASSERT_TRUE(pCodec->SetPage(1));
        EXPECT_EQ(eCompressionDCT, pCodec->GetCompression());
        EXPECT_EQ(1, pCodec->m_iColorTransform);
        auto* pStream = pCodec->GetCompressedStream();
        ASSERT_TRUE(pStream);
        TBytes const jpeg = Contents(pStream);
        ASSERT_GE(jpeg.size(), 4u);
        // FF D8 is the marker that starts a JPEG stream, so the page can be handed to a JPEG
        // reader without anything added in front.
        EXPECT_EQ(0xFF, jpeg[0]);
        EXPECT_EQ(0xD8, jpeg[1]);
        // For a page passed on, the samples are the compressed stream itself, the very same object
        // and not a second one. A caller must look at GetCompression before taking GetSamples as
        // raw pixels.
        EXPECT_EQ(pStream, pCodec->GetSamples());
        // Decoding is refused while the page is handed on as it is.
        TBytes row(pCodec->m_nBytesPerRow);
        EXPECT_FALSE(pCodec->Decode(0, row.data()));
        EXPECT_FALSE(pCodec->GetDecompress());
        // Switching decoding on selects the page again, decoded.
        pCodec->SetDecompress(true);
        EXPECT_EQ(1, pCodec->GetCurrentPage());
        EXPECT_EQ(eCompressionNone, pCodec->GetCompression());
        EXPECT_TRUE(pCodec->Decode(0, row.data()));
    }
    {
        // JPEG data with shared tables in the directory is not one JPEG stream: decoded,
        // the switch left as it was.
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(ReadBytes(Fixtures() + "/rgb8-jpegycc.tif"), pInput);
        ASSERT_TRUE(pCodec);
        pCodec->SetDecompress(false);
        ASSERT_TRUE(pCodec->SetPage(1));
        EXPECT_EQ(eCompressionNone, pCodec->GetCompression());
        EXPECT_FALSE(pCodec->GetDecompress());
        TBytes row(pCodec->m_nBytesPerRow);
        EXPECT_TRUE(pCodec->Decode(0, row.data()));
    }
    {
        // Fax pages are always decoded, and the switch stays on for later pages.
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(ReadBytes(Fixtures() + "/bw-minwhite-g4.tif"), pInput);
        ASSERT_TRUE(pCodec);
        pCodec->SetDecompress(false);
        ASSERT_TRUE(pCodec->SetPage(1));
        EXPECT_TRUE(pCodec->GetDecompress());
        EXPECT_EQ(eCompressionNone, pCodec->GetCompression());
        // No compressed stream is offered for a decoded page, but the samples are still there, so
        // GetSamples works in both states while GetCompressedStream can be null.
        EXPECT_FALSE(pCodec->GetCompressedStream());
        EXPECT_TRUE(pCodec->GetSamples());
    }
    {
        // Another compression turns decoding on as well.
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(ReadBytes(Fixtures() + "/gray8-lzw.tif"), pInput);
        ASSERT_TRUE(pCodec);
        pCodec->SetDecompress(false);
        ASSERT_TRUE(pCodec->SetPage(1));
        EXPECT_EQ(eCompressionNone, pCodec->GetCompression());
        EXPECT_FALSE(pCodec->GetCompressedStream());
    }
}

// One page written through the codec with the given description; the file's bytes.
struct TWrite {
    // The defaults describe a small 8 bit gray page that is valid as it stands; the resolution
    // test uses them and changes only the dpi.
    TPDFColorSpace eSpace = eColorSpaceGray;
    TPDFCompression eCompression = eCompressionNone;
    int bits = 8;
    int components = 1;
    int width = 16;
    int height = 8;
    // Three bytes an entry in red, green, blue order. Empty means that no palette is given to the
    // codec.
    TBytes palette;
    // The palette index to be treated as transparent, or -1 for none.
    int maskIndex = -1;
    double dpi = 150;
    bool premultiplied = false;
};

// Lets a table row build its page description in one expression. The arguments are positional, so
// a row that needs a late one must spell out those before it: the premultiplied case passes an
// empty palette, -1 and 150 only to reach the flag.
TWrite Layout(TPDFColorSpace eSpace, TPDFCompression eCompression, int bits, int components, int width = 16,
            int height = 8, TBytes const& palette = {}, int maskIndex = -1, double dpi = 150, bool premultiplied = false)
{
    TWrite w;
    w.eSpace = eSpace;
    w.eCompression = eCompression;
    w.bits = bits;
    w.components = components;
    w.width = width;
    w.height = height;
    w.palette = palette;
    w.maskIndex = maskIndex;
    w.dpi = dpi;
    w.premultiplied = premultiplied;
    return w;
}

// Fills the page with the test pattern for the seed and adds what Pattern does not take as
// arguments. One dpi value serves both directions. Several tests overwrite samples of the returned
// page before writing it, which is why it is returned by value.
TPage PageOf(TWrite const& w, unsigned seed)
{
    TPage page = Pattern(w.width, w.height, w.eSpace, w.components, w.bits, seed);
    page.palette = w.palette;
    page.nMaskIndex = w.maskIndex;
    page.dXDPI = page.dYDPI = w.dpi;
    page.bPremultiplied = w.premultiplied;
    return page;
}

// Describes the page to the codec, then encodes its rows from top to bottom. The description has
// to be complete before BeginPage. The first failing step ends the function with false, leaving
// the page open. Create and Close are the caller's part, so that several pages can go into one
// file.
bool WritePage(PDF::CCodec& codec, TPage const& page, TPDFCompression eCompression)
{
    codec.SetWidth(page.nWidth);
    codec.SetHeight(page.nHeight);
    codec.SetBitsPerComponent(page.nBits);
    codec.SetComponentsPerPixel(page.nComponents);
    codec.SetColorSpace(page.eColorSpace);
    codec.SetCompression(eCompression);
    codec.SetXDPI(page.dXDPI);
    codec.SetYDPI(page.dYDPI);
    codec.SetMaskIndex(page.nMaskIndex);
    codec.SetIsPremultipliedAlpha(page.bPremultiplied);
    codec.SetQuality(95);
    // A page without a palette sets nothing here, so in a file of several pages the palette values
    // given for an earlier page are not reset by this function.
    if (!page.palette.empty()) {
        // The codec gets its own new[] copy, as the page is const and may be gone before the codec
        // is. This function does not release the copy after handing it over.
        auto* p = new unsigned char[page.palette.size()];
        std::memcpy(p, page.palette.data(), page.palette.size());
        codec.SetPalette(p);
        // The size is counted in entries and not in bytes: 48 bytes are 16 colours.
        codec.SetPaletteSize(static_cast<int32_t>(page.palette.size() / 3));
    }
    if (!codec.BeginPage())
        return false;
    for (int32_t y = 0; y < page.nHeight; ++y)
        if (!codec.Encode(y, page.rows[y].data()))
            return false;
    return codec.EndPage();
}

// Writes the pages in order into one file in memory. Any failure, from choosing the codec to
// Close, gives an empty result, so callers test for emptiness or let the following Open fail.
TBytes WriteFile(std::vector<std::pair<TPage, TPDFCompression>> const& pages)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    // Here the codec is chosen by file name, and the upper-case extension shows that case does not
    // matter. The name check that follows makes sure it is the TIFF codec that came back.
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, "out.TIFF"));
    if (!pCodec || std::string(pCodec->GetName()) != "TIFF" || !pCodec->Create(pOut))
        return {};
    for (auto const& [page, eCompression] : pages)
        if (!WritePage(*pCodec, page, eCompression))
            return {};
    if (!pCodec->Close())
        return {};
    return Contents(pOut);
}

// Tags of a page of a written file, read back through the TIFF library.
struct TTags {
    // The starting values are what TagsOf returns when the file or page cannot be read. No valid
    // page has a photometric or compression of -1, so such a result fails the comparison.
    int photometric = -1;
    int compression = -1;
    int spp = 0;
    int bits = 0;
    int extra = 0;
    int extraValue = -1;
    bool colorMap = false;
    int pageNumber = -1;
    int newSubfileType = -1;
};

// Builds the expected side of the table. The page number and the subfile type are left out on
// purpose of this list, as they are the same for every single-page file and are compared with
// fixed values in the test.
TTags Tags(int photometric, int compression, int spp, int bits, int extra, int extraValue = -1, bool colorMap = false)
{
    TTags t;
    t.photometric = photometric;
    t.compression = compression;
    t.spp = spp;
    t.bits = bits;
    t.extra = extra;
    t.extraValue = extraValue;
    t.colorMap = colorMap;
    return t;
}

// Reads the tags without the codec, so a mistake made alike in writing and reading would still
// show. Pages are counted from 1, while the page number stored in the tag counts from 0.
TTags TagsOf(TBytes const& file, int nPage)
{
    TTags t;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pMemory.get(), nullptr, false));
    TIFF::CPage* pPage = pDocument->IsValid() ? pDocument->GetPage(nPage) : nullptr;
    if (!pPage)
        return t;
    t.photometric = pPage->GetPhotometric();
    t.compression = pPage->GetCompression();
    t.spp = pPage->GetSamplesPerPixel();
    t.bits = pPage->GetBitsPerSample();
    t.extra = pPage->GetExtraSampleCount();
    // The first extra sample may be read only when there is one; -1 stands for none.
    t.extraValue = t.extra ? pPage->GetExtraSamples()[0] : -1;
    t.colorMap = pPage->GetDirectory().GetEntry(TIFF::eColorMap) != nullptr;
    t.pageNumber = pPage->GetPageNumber();
    t.newSubfileType = pPage->GetNewSubfileType();
    return t;
}

// Writes one page per row of the table and compares the tags in the file with the expected ones.
// It fixes which compression and layout the codec chooses when the requested one does not suit the
// samples.
TEST(CodecTIFF, WritingTables)
{
    TBytes const blackWhite = {0, 0, 0, 255, 255, 255};
    TBytes const whiteBlack = {255, 255, 255, 0, 0, 0};
    // Sixteen colours that are neither black nor white, so that pages using them keep a real
    // colour map. The two-entry palettes above do not: they come out as bilevel pages.
    TBytes colours;
    for (int i = 0; i < 16; ++i)
        colours.insert(colours.end(), {static_cast<unsigned char>(i * 16), static_cast<unsigned char>(255 - i),
                                       static_cast<unsigned char>(i * 3)});
    // The numbers in Tags are photometric, compression, samples per pixel, bits, extra samples and
    // the kind of the extra sample. The rows show the substitutions: JPEG asked for 4 bit gray is
    // written with 5, the value of the LZW rows, as is G4 for 8 bit gray. JPEG drops alpha, so
    // four components become three. A colour key turns one palette component into four samples
    // with one extra.
    struct {
        char const* szName;
        TWrite w;
        TTags t;
    } const table[] = {
        {"gray8 dct", Layout(eColorSpaceGray, eCompressionDCT, 8, 1), Tags(1, 7, 1, 8, 0)},
        {"gray4 dct", Layout(eColorSpaceGray, eCompressionDCT, 4, 1), Tags(1, 5, 1, 4, 0)},
        {"gray8 flate", Layout(eColorSpaceGray, eCompressionFlate, 8, 1), Tags(1, 8, 1, 8, 0)},
        {"gray8 default", Layout(eColorSpaceGray, eCompressionDefault, 8, 1), Tags(1, 5, 1, 8, 0)},
        {"gray8 other", Layout(eColorSpaceGray, eCompressionOther, 8, 1), Tags(1, 1, 1, 8, 0)},
        {"gray8 g4 not bilevel", Layout(eColorSpaceGray, eCompressionG4, 8, 1), Tags(1, 5, 1, 8, 0)},
        {"bw g31d", Layout(eColorSpaceGray, eCompressionG31D, 1, 1), Tags(0, 2, 1, 1, 0)},
        {"bw g32d", Layout(eColorSpaceGray, eCompressionG32D, 1, 1), Tags(0, 3, 1, 1, 0)},
        {"bw jbig2", Layout(eColorSpaceGray, eCompressionJBIG2, 1, 1), Tags(0, 4, 1, 1, 0)},
        {"bw lzw", Layout(eColorSpaceGray, eCompressionLZW, 1, 1), Tags(1, 5, 1, 1, 0)},
        {"graya lzw", Layout(eColorSpaceGrayAlpha, eCompressionLZW, 8, 2), Tags(1, 5, 2, 8, 1, 2)},
        {"graya dct", Layout(eColorSpaceGrayAlpha, eCompressionDCT, 8, 2), Tags(1, 7, 1, 8, 0)},
        {"rgba premultiplied", Layout(eColorSpaceRGBAlpha, eCompressionFlate, 8, 4, 16, 8, {}, -1, 150, true),
         Tags(2, 8, 4, 8, 1, 1)},
        {"rgba dct", Layout(eColorSpaceRGBAlpha, eCompressionDCT, 8, 4), Tags(6, 7, 3, 8, 0)},
        {"rgb jpx", Layout(eColorSpaceRGB, eCompressionJPX, 8, 3), Tags(6, 7, 3, 8, 0)},
        {"rgb ojpeg", Layout(eColorSpaceRGB, eCompressionOJPEG, 8, 3), Tags(6, 6, 3, 8, 0)},
        {"cmyk", Layout(eColorSpaceCMYK, eCompressionLZW, 8, 4), Tags(5, 5, 4, 8, 0)},
        {"cmyka", Layout(eColorSpaceCMYKAlpha, eCompressionLZW, 8, 5), Tags(5, 5, 5, 8, 1, 2)},
        {"lab", Layout(eColorSpaceLab, eCompressionNone, 8, 3), Tags(8, 1, 3, 8, 0)},
        {"unknown", Layout(eColorSpaceUnknown, eCompressionNone, 8, 1), Tags(1, 1, 1, 8, 0)},
        {"palette 4 dct", Layout(eColorSpaceIndexed, eCompressionDCT, 4, 1, 16, 8, colours), Tags(3, 5, 1, 4, 0, -1, true)},
        {"palette 8 ojpeg", Layout(eColorSpaceIndexed, eCompressionOJPEG, 8, 1, 16, 8, colours), Tags(3, 5, 1, 8, 0, -1, true)},
        {"black-white g4", Layout(eColorSpaceIndexed, eCompressionG4, 1, 1, 16, 8, blackWhite), Tags(0, 4, 1, 1, 0)},
        {"white-black g4", Layout(eColorSpaceIndexed, eCompressionG4, 1, 1, 16, 8, whiteBlack), Tags(0, 4, 1, 1, 0)},
        {"white-black lzw", Layout(eColorSpaceIndexed, eCompressionLZW, 1, 1, 16, 8, whiteBlack), Tags(0, 5, 1, 1, 0)},
        {"colour key", Layout(eColorSpaceIndexed, eCompressionLZW, 8, 1, 16, 8, colours, 3), Tags(2, 5, 4, 8, 1, 2)},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.szName);
        TPage const page = PageOf(row.w, 5);
        TBytes const file = WriteFile({{page, row.w.eCompression}});
        ASSERT_FALSE(file.empty());
        TTags const t = TagsOf(file, 1);
        EXPECT_EQ(row.t.photometric, t.photometric);
        EXPECT_EQ(row.t.compression, t.compression);
        EXPECT_EQ(row.t.spp, t.spp);
        EXPECT_EQ(row.t.bits, t.bits);
        EXPECT_EQ(row.t.extra, t.extra);
        // The kind of the extra sample has a meaning only when there is one: 2 for plain alpha and
        // 1 for premultiplied alpha in this table.
        if (row.t.extra) {
            EXPECT_EQ(row.t.extraValue, t.extraValue);
        }
        EXPECT_EQ(row.t.colorMap, t.colorMap);
        // The first page carries the number 0, and the subfile type 2 is written even when the
        // file has a single page.
        EXPECT_EQ(0, t.pageNumber);
        EXPECT_EQ(2, t.newSubfileType);
    }
}

TEST(CodecTIFF, WrittenBilevelAndKeyedPagesReadBack)
{
    // A black-then-white palette is inverted into the WhiteIsZero fax page, a
    // white-then-black one is written as it stands: both read back as their indices'
    // gray, inverted for the second.
    for (bool bWhiteFirst : {false, true}) {
        SCOPED_TRACE(bWhiteFirst);
        // A width of 40 fills five whole bytes, so there are no pad bits that could differ after
        // the inversion.
        TWrite w = Layout(eColorSpaceIndexed, eCompressionG4, 1, 1, 40, 12);
        w.palette = bWhiteFirst ? TBytes{255, 255, 255, 0, 0, 0} : TBytes{0, 0, 0, 255, 255, 255};
        TPage const page = PageOf(w, 9);
        TBytes const file = WriteFile({{page, eCompressionG4}});
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(file, pInput);
        ASSERT_TRUE(pCodec && pCodec->SetPage(1));
        EXPECT_EQ(eColorSpaceGray, pCodec->GetColorSpace());
        auto rows = DecodeAll(*pCodec);
        // The codec returns gray, where a set bit is white. With white as entry 0, the index bits
        // are the opposite of the gray bits: indices F0 read back as 0F, and inverting gives F0
        // again. With black first, index and gray agree and nothing has to be done.
        if (bWhiteFirst)
            for (auto& r : rows)
                for (auto& b : r)
                    b = static_cast<unsigned char>(~b);
        ExpectRows(page.rows, rows);
    }
    // A colour key: RGBA with alpha 0 exactly where the index is the mask index.
    TBytes colours;
    // The three channels are different functions of the index, so a pixel shows which entry it
    // came from. Entry 7 is 7, 82, 248.
    for (int i = 0; i < 256; ++i)
        colours.insert(colours.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i ^ 0x55),
                                       static_cast<unsigned char>(255 - i)});
    TWrite w = Layout(eColorSpaceIndexed, eCompressionLZW, 8, 1, 20, 6, colours, 7);
    TPage page = PageOf(w, 3);
    // Plants the mask index at two known places, one inside the page and one at its very last
    // pixel, so that the transparent case occurs whatever the pattern holds.
    page.rows[2][4] = 7;
    page.rows[5][19] = 7;
    TBytes const file = WriteFile({{page, eCompressionLZW}});
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    auto pCodec = OpenTIFF(file, pInput);
    ASSERT_TRUE(pCodec && pCodec->SetPage(1));
    EXPECT_EQ(eColorSpaceRGBAlpha, pCodec->GetColorSpace());
    // The colour of a transparent pixel is expected to be that of its palette entry, unchanged.
    // This goes with alpha that is not premultiplied, where alpha 0 does not force the colour to
    // black.
    EXPECT_FALSE(pCodec->GetIsPremultipliedAlpha());
    auto const rows = DecodeAll(*pCodec);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x) {
            unsigned const i = page.rows[y][x];
            unsigned char const* p = &rows[y][4 * x];
            EXPECT_EQ(i, p[0]);
            EXPECT_EQ(i ^ 0x55u, p[1]);
            EXPECT_EQ(255 - i, p[2]);
            EXPECT_EQ(i == 7 ? 0 : 255, p[3]) << x << "," << y;
        }
}

// JPEG pages are written without alpha, so the codec has to blend the colour before it encodes. A
// page of one single colour leaves no edges, which keeps the loss small enough to check the
// arithmetic.
TEST(CodecTIFF, AlphaCompositedOverWhiteForJPEG)
{
    TWrite w = Layout(eColorSpaceRGBAlpha, eCompressionDCT, 8, 4, 16, 16);
    TPage page = PageOf(w, 1);
    for (auto& r : page.rows)
        for (size_t i = 0; i < r.size(); i += 4) {
            r[i] = 200;
            r[i + 1] = 100;
            r[i + 2] = 0;
            r[i + 3] = 128;
        }
    TBytes const file = WriteFile({{page, eCompressionDCT}});
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    auto pCodec = OpenTIFF(file, pInput);
    ASSERT_TRUE(pCodec && pCodec->SetPage(1));
    EXPECT_EQ(3, pCodec->GetComponentsPerPixel());
    auto const rows = DecodeAll(*pCodec);
    // With alpha 128, red 200 over white gives (200 * 128 + 255 * 127) / 255, about 227. Green 100
    // gives about 177 and blue 0 gives 127. Without the blending, 200, 100 and 0 would come back.
    int const want[3] = {227, 177, 127};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(want[c], rows[8][3 * 8 + c], 3) << c;
}

TEST(CodecTIFF, ResolutionsOutsideTheRangeReadAsDefault)
{
    for (double dpi : {0.0, 11.9, 12.0, 300.0, 4800.0, 4801.0}) {
        SCOPED_TRACE(dpi);
        TWrite w;
        w.dpi = dpi;
        TBytes const file = WriteFile({{PageOf(w, 2), eCompressionLZW}});
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(file, pInput);
        ASSERT_TRUE(pCodec && pCodec->SetPage(1));
        // Both limits belong to the range: 12 and 4800 come back as they were written, while 11.9,
        // 4801 and 0 are read as 96. Horizontal and vertical values follow the same rule.
        double const want = dpi < 12 || dpi > 4800 ? 96.0 : dpi;
        EXPECT_NEAR(want, pCodec->GetXDPI(), 1e-6);
        EXPECT_NEAR(want, pCodec->GetYDPI(), 1e-6);
    }
}

// Nine pages of different layouts go into one file, so what is left from one page would show in
// the next. The same samples are written raw and packed by the script into an uncompressed
// reference, which tiffcmp then compares page by page.
TEST(CodecTIFF, MultiPageFilePassesTiffinfoAndTiffcmp)
{
    REQUIRE_PEERS();
    TBytes colours;
    for (int i = 0; i < 16; ++i) {
        // An even gray ramp, entry i being 17 * i: 0, 17, 34 and so on up to 255. The arguments
        // given to the script do not carry the palette, so a change of the ramp here concerns the
        // script as well.
        unsigned char const v = static_cast<unsigned char>(i * 255 / 15);
        colours.insert(colours.end(), {v, v, v});
    }
    struct TPageLayout {
        TWrite w;
        int photometric; // as written, for the reference file
        bool invert;     // samples stored inverted (WhiteIsZero fax pages)
    };
    // The order counts: it is the page order in both files, and the loops below find the source of
    // page i + 1 at index i. The widths are chosen so that some bilevel rows end inside a byte.
    std::vector<TPageLayout> const layouts = {
        {Layout(eColorSpaceGray, eCompressionLZW, 8, 1, 33, 20), 1, false},
        {Layout(eColorSpaceRGB, eCompressionFlate, 8, 3, 21, 17), 2, false},
        {Layout(eColorSpaceGray, eCompressionG4, 1, 1, 45, 30), 0, true},
        {Layout(eColorSpaceGray, eCompressionG32D, 1, 1, 45, 30), 0, true},
        {Layout(eColorSpaceGrayAlpha, eCompressionFlate, 8, 2, 19, 9), 1, false},
        {Layout(eColorSpaceIndexed, eCompressionLZW, 4, 1, 30, 10, colours), 3, false},
        {Layout(eColorSpaceGray, eCompressionNone, 16, 1, 12, 7), 1, false},
        {Layout(eColorSpaceCMYK, eCompressionLZW, 8, 4, 14, 6), 5, false},
        {Layout(eColorSpaceRGBAlpha, eCompressionNone, 8, 4, 9, 5), 2, false},
    };
    std::vector<std::pair<TPage, TPDFCompression>> pages;
    std::string refArgs;
    for (size_t i = 0; i < layouts.size(); ++i) {
        // A different seed for each page gives the pages different content, so pages in the wrong
        // order would not compare equal.
        TPage const page = PageOf(layouts[i].w, static_cast<unsigned>(10 + i));
        pages.emplace_back(page, layouts[i].w.eCompression);
        TBytes raw;
        // The raw file holds the samples as they are stored, not as they were given to the codec.
        // For a WhiteIsZero page that means inverted, pad bits included.
        for (auto const& r : page.rows)
            for (unsigned char b : r)
                raw.push_back(layouts[i].invert ? static_cast<unsigned char>(~b) : b);
        std::string const rawFile = ScratchFile("page" + std::to_string(i) + ".raw");
        WriteBytes(rawFile, raw);
        // One argument per page: file, width, height, bits, components and photometric, joined by
        // commas. The whole is quoted as a single shell word, and the script has to split it in
        // this order.
        refArgs += " " + Q(rawFile + "," + std::to_string(page.nWidth) + "," + std::to_string(page.nHeight) + "," +
                           std::to_string(page.nBits) + "," + std::to_string(page.nComponents) + "," +
                           std::to_string(layouts[i].photometric));
    }
    TBytes const file = WriteFile(pages);
    ASSERT_FALSE(file.empty());
    std::string const ours = ScratchFile("multi.tif");
    std::string const reference = ScratchFile("multi-reference.tif");
    WriteBytes(ours, file);
    ASSERT_TRUE(Shell(FixtureScript() + " raw " + Q(reference) + refArgs));

    int status = -1;
    // Messages on the error stream are merged into the output, because the tool can complain and
    // still end with status 0. The searches below leave out the first letter of the words so that
    // both spellings, with a capital or without, are found.
    std::string const info = RunCommand("tiffinfo -D " + Q(ours) + " 2>&1", &status);
    EXPECT_EQ(0, status) << info;
    EXPECT_EQ(std::string::npos, info.find("rror")) << info;
    EXPECT_EQ(std::string::npos, info.find("arning")) << info;
    size_t nDirectories = 0;
    // Starting one character after the last match keeps the search moving forward. The count is
    // that of the directories the tool printed and must equal the pages written.
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
        ++nDirectories;
    EXPECT_EQ(layouts.size(), nDirectories);
    std::string const cmp = RunCommand("tiffcmp " + Q(ours) + " " + Q(reference) + " 2>&1", &status);
    EXPECT_EQ(0, status) << cmp;

    // The page numbers count the pages written before.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(i - 1, TagsOf(file, i).pageNumber);
    // And the codec reads every page back as written.
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    auto pCodec = OpenTIFF(file, pInput);
    ASSERT_TRUE(pCodec);
    ASSERT_EQ(static_cast<int>(layouts.size()), pCodec->GetPageCount());
    for (size_t i = 0; i < layouts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(pCodec->SetPage(static_cast<int>(i + 1)));
        auto rows = DecodeAll(*pCodec);
        auto want = pages[i].first.rows;
        // Pad bits of the inverted fax rows read as set.
        int const nPad = static_cast<int>(want[0].size() * 8 - static_cast<size_t>(pages[i].first.nWidth) *
                                                                  pages[i].first.nComponents * pages[i].first.nBits);
        // Both sides are masked alike, since pad bits carry no picture. The loop stops at the
        // shorter list, so a wrong row count cannot lead it out of range.
        for (size_t y = 0; y < rows.size() && y < want.size(); ++y) {
            rows[y].back() = static_cast<unsigned char>(rows[y].back() & (0xFF << nPad));
            want[y].back() = static_cast<unsigned char>(want[y].back() & (0xFF << nPad));
        }
        ExpectRows(want, rows);
    }
}

TEST(CodecTIFF, XRayRules)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    // True needs the file to open, its page to be selected and the judgement to be positive. The
    // stream is declared first and so outlives the codec.
    auto xray = [](TBytes const& file) {
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(file, pInput);
        return pCodec && pCodec->SetPage(1) && pCodec->IsXRay();
    };
    EXPECT_TRUE(xray(ReadBytes(Fixtures() + "/xray-dental.tif")));
    EXPECT_TRUE(xray(ReadBytes(Fixtures() + "/xray-artist.tif")));
    EXPECT_TRUE(xray(ReadBytes(Fixtures() + "/gray16-none.tif")));
    EXPECT_FALSE(xray(ReadBytes(Fixtures() + "/gray8-jpeg.tif")));
    EXPECT_FALSE(xray(ReadBytes(Fixtures() + "/rgb16-none.tif")));
    EXPECT_FALSE(xray(ReadBytes(Fixtures() + "/cmyk8-none.tif")));

    // An RGB page whose channels agree is judged as its gray page; one pixel of red 10
    // and blue 14 makes it no X-ray image.
    TWrite g = Layout(eColorSpaceGray, eCompressionLZW, 8, 1, 64, 48);
    TPage gray = PageOf(g, 4);
    // Black for the four columns at the left, white for the three at the right, and values from 40
    // to 189 between them. At x 10 and y 20 the value is 40 + 200 % 150 = 90.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            gray.rows[y][x] = static_cast<unsigned char>(x < 4 ? 0 : (x > 60 ? 255 : 40 + (x * y) % 150));
    TWrite c = Layout(eColorSpaceRGB, eCompressionLZW, 8, 3, 64, 48);
    TPage rgb = PageOf(c, 4);
    // The channels are the gray value plus 0, 1 and 2, capped at 255: a gray of 90 becomes 90, 91,
    // 92. They still have to count as agreeing, so the rule allows a small spread and does not ask
    // for equal channels.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k)
                rgb.rows[y][3 * x + k] = static_cast<unsigned char>(std::min(255, gray.rows[y][x] + k));
    // The answer for the gray page is not fixed here; what the test demands is that the RGB page
    // gets the same one.
    bool const bGray = xray(WriteFile({{gray, eCompressionLZW}}));
    EXPECT_EQ(bGray, xray(WriteFile({{rgb, eCompressionLZW}})));
    // A single pixel, at x 9 and y 7, now spreads by 4. A codec that looked only at a few sample
    // points or at averages could miss it.
    rgb.rows[7][3 * 9] = 10;
    rgb.rows[7][3 * 9 + 1] = 12;
    rgb.rows[7][3 * 9 + 2] = 14;
    EXPECT_FALSE(xray(WriteFile({{rgb, eCompressionLZW}})));
}

// In the TIFF standard, tag 270 is the image description, 315 the artist and 256 the image width.
// The first call comes before any SetPage and must answer false without needing a page.
TEST(CodecTIFF, ContainsTagValue)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(Fixtures().empty());
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    auto pCodec = OpenTIFF(ReadBytes(Fixtures() + "/xray-dental.tif"), pInput);
    ASSERT_TRUE(pCodec);
    EXPECT_FALSE(pCodec->ContainsTagValue(270, "DENTAL")); // no page selected
    ASSERT_TRUE(pCodec->SetPage(1));
    EXPECT_TRUE(pCodec->ContainsTagValue(270, "DENTAL,DUERR"));
    EXPECT_TRUE(pCodec->ContainsTagValue(270, "SCAN"));
    EXPECT_FALSE(pCodec->ContainsTagValue(270, "DUERR 4"));
    EXPECT_FALSE(pCodec->ContainsTagValue(315, "SCAN"));
    EXPECT_FALSE(pCodec->ContainsTagValue(256, "")); // not ASCII
}

// ---------------------------------------------------------------------------
// AFP and IOCA

std::string PrintFixtures()
{
    // Made once like the TIFF fixtures and built on top of them, so Fixtures is asked first and an
    // empty folder ends the chain before a tool is started. An empty result is remembered as well.
    static std::string const folder = [] {
        std::string const dir = ScratchFile("print");
        std::string const base = Fixtures() + "/bw-minwhite.tif";
        std::string const g4 = ScratchFile("src-g4.tif");
        std::string const g4b = ScratchFile("src-g4b.tif");
        // The rows per strip are set far above the 29 and 20 rows of the two images, so each G4
        // file holds a single strip. The script can then wrap that strip as one piece of image
        // data.
        if (Fixtures().empty() || !Shell("tiffcp -c g4 -r 100000 " + Q(base) + " " + Q(g4)) ||
            !Shell("tiffcp -c g4 -r 100000 " + Q(Fixtures() + "/bw-second.tif") + " " + Q(g4b)) ||
            !Shell(FixtureScript() + " print " + Q(dir) + " " + Q(g4) + " " + Q(g4b)))
            return std::string();
        return dir;
    }();
    return folder;
}

// The source bits as gray rows (0 = black), from `tiffcp -c none` of the fixture.
std::vector<TBytes> SourceBits()
{
    // Rows of 37 pixels take 5 bytes; a full file has 29 of them, 145 bytes.
    return SplitRows(ReadBytes(Fixtures() + "/bw-minwhite-none.rows"), (37 + 7) / 8, 29);
}

std::vector<TBytes> SecondSourceBits()
{
    // Rows of 50 pixels take 7 bytes; 20 of them make 140 bytes.
    return SplitRows(ReadBytes(Fixtures() + "/bw-second.rows"), (50 + 7) / 8, 20);
}

// Runs the converter on bytes in memory and returns the TIFF bytes. pResult is required and gets
// the converter's own return value; pErr gets the logged problems, one line each; pOut asks for
// standard output to be captured, which the trace needs. Every call also checks that nothing was
// written to the error stream.
TBytes Converted(TBytes const& input, int* pResult, std::string* pErr = nullptr, std::string* pOut = nullptr,
                 bool bTrace = false)
{
    // An empty vector may have a null data pointer, so empty input gets a stream made without a
    // buffer.
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(
        input.empty() ? new RUV::CMemoryStream() : new RUV::CMemoryStream(input.data(), static_cast<unsigned long>(input.size())));
    RUV::CObjectPtr<RUV::CMemoryStream> pOutput(new RUV::CMemoryStream());
    // The problem lines go to the log (one message each, given here as lines), never to
    // the console.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::warn);
    testing::internal::CaptureStderr();
    if (pOut)
        testing::internal::CaptureStdout();
    *pResult = convert_afp_modca_ioca_to_tiff(pIn.get(), pOutput.get(), nullptr, bTrace);
    // Flushes what the C library still buffers before the capture is read, so that no trace line
    // is lost or turns up in the output of a later test.
    std::fflush(stdout);
    if (pOut)
        *pOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string err;
    for (std::string const& line : log.Messages())
        err += line + "\n";
    if (pErr)
        *pErr = err;
    return Contents(pOutput);
}

// Four different wrappings of the same image must give the same rows, so any difference points to
// the handling of the wrapping and not to the fax decoder.
TEST(CodecTIFF, PrintImagesDecodeToTheSourceBits)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(PrintFixtures().empty());
    auto const source = SourceBits();
    ASSERT_EQ(29u, source.size());
    for (char const* szFile : {"ioca.ioca", "afp-cc.afp", "afp-nocc.afp", "afp-raw.afp"}) {
        SCOPED_TRACE(szFile);
        TBytes const data = ReadBytes(PrintFixtures() + "/" + szFile);
        auto pInput = Input(data);
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
        ASSERT_TRUE(pCodec);
        EXPECT_STREQ("TIFF", pCodec->GetName());
        ASSERT_TRUE(pCodec->Open(pInput));
        ASSERT_EQ(1, pCodec->GetPageCount());
        ASSERT_TRUE(pCodec->SetPage(1));
        EXPECT_EQ(1, pCodec->GetBitsPerComponent());
        EXPECT_EQ(eColorSpaceGray, pCodec->GetColorSpace());
        EXPECT_DOUBLE_EQ(300.0, pCodec->GetXDPI());
        bool bOk = false;
        auto const rows = DecodeAll(*pCodec, &bOk);
        ASSERT_TRUE(bOk);
        ExpectRows(source, rows);

        // The TIFF file itself is sound for libtiff.
        int nResult = 0;
        // Opening such a file with the codec and converting it directly are two ways in. The
        // direct one gives the bytes that can be put on disk for tiffinfo.
        TBytes const tiff = Converted(data, &nResult);
        ASSERT_NE(0, nResult);
        std::string const path = ScratchFile(std::string(szFile) + ".tif");
        WriteBytes(path, tiff);
        int status = -1;
        std::string const info = RunCommand("tiffinfo -D " + Q(path) + " 2>&1", &status);
        EXPECT_EQ(0, status) << info;
        // The file stores white as zero, as fax data has it, although the codec gives its rows as
        // gray with black as zero.
        EXPECT_NE(std::string::npos, info.find("min-is-white")) << info;
    }
}

// Two pages in one input must become two TIFF pages that keep their own size and resolution. In
// the second block an image that cannot be converted is left out while the other one still
// produces a file.
TEST(CodecTIFF, PrintImagesTwoPagesAndSkippedImages)
{
    REQUIRE_PEERS();
    ASSERT_FALSE(PrintFixtures().empty());
    {
        auto pInput = Input(ReadBytes(PrintFixtures() + "/afp-two.afp"));
        PDF::CCodecTIFF codec(nullptr);
        ASSERT_TRUE(codec.Open(pInput));
        ASSERT_EQ(2, codec.GetPageCount());
        ASSERT_TRUE(codec.SetPage(1));
        ExpectRows(SourceBits(), DecodeAll(codec));
        ASSERT_TRUE(codec.SetPage(2));
        EXPECT_EQ(1, codec.GetBitsPerComponent());
        EXPECT_NEAR(299.974, codec.GetXDPI(), 1e-3);
        EXPECT_EQ(50, codec.GetWidth());
        ExpectRows(SecondSourceBits(), DecodeAll(codec));
    }
    {
        std::string err;
        int nResult = 0;
        TBytes const tiff = Converted(ReadBytes(PrintFixtures() + "/afp-skip.afp"), &nResult, &err);
        // A skipped image is reported in the log but does not make the conversion fail as long as
        // a page remains. The text is compared character by character, so a change of the message
        // in the converter needs a change here.
        EXPECT_NE(0, nResult);
        EXPECT_EQ(" * Compression type 10 not suppported - Page 1 skipped.\n", err);
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
        auto pCodec = OpenTIFF(tiff, pInput);
        ASSERT_TRUE(pCodec);
        EXPECT_EQ(1, pCodec->GetPageCount());
    }
}

// Builds one structured field: an optional 5A byte, a length of two bytes, an identifier of three,
// the flags, two zero bytes and the data. Numbers go in with the high byte first. A value for
// nLength replaces the computed length, which lets a test give one that does not fit the data.
TBytes Field(uint32_t nIdentifier, TBytes const& data, bool bCC, int nFlags = 0, int nLength = -1)
{
    TBytes out;
    if (bCC)
        out.push_back(0x5A);
    // The length counts the 8 bytes of the introducer and the data, but not the 5A byte in front:
    // three bytes of data give 11. It is stored in 16 bits, so the data can have at most 65527
    // bytes.
    int const n = nLength >= 0 ? nLength : static_cast<int>(data.size()) + 8;
    out.insert(out.end(), {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n),
                           static_cast<unsigned char>(nIdentifier >> 16), static_cast<unsigned char>(nIdentifier >> 8),
                           static_cast<unsigned char>(nIdentifier), static_cast<unsigned char>(nFlags), 0, 0});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(CodecTIFF, PrintImageProblemLines)
{
    // A complete small image of 8 by 2 pixels that converts without a message. The failing cases
    // below are copies with single bytes changed by index, 18, 19 and 23, so inserting bytes here
    // moves those places.
    TBytes const ioca = {0x70, 0x00, 0x91, 0x01, 0x01, 0x94, 0x09, 0, 0x0B, 0xB8, 0x0B, 0xB8, 0, 8, 0, 2,
                         0x95, 0x03, 0x03, 0x01, 0x00, 0x96, 0x01, 0x01, 0xFE, 0x92, 0x00, 0x02, 0xF0, 0x0F, 0x93, 0x00};
    TBytes ext = Field(0xD3A8A8, {'D', 'O', 'C'}, true, 0x01);
    // Added after Field has computed the length, so the field does not count this byte.
    ext.push_back(1); // an extension length below 2
    TBytes const tooShort = Field(0xD3A8A8, {}, false, 0, 7);
    TBytes cut = Field(0xD3EEFB, ioca, true);
    // The field keeps the length of the whole data while three bytes are gone, so the input ends
    // before the field does.
    cut.resize(cut.size() - 3);
    // bResult is whether a file comes out and szErr the complete log text. The two are
    // independent: a message can go with a usable file, as in the case cut after a page, and a
    // failure can be silent, as with the empty input.
    struct {
        char const* szName;
        TBytes data;
        bool bResult;
        char const* szErr;
    } const table[] = {
        {"unknown type", {0x42, 0x00, 0x10}, false, " * Unknown file type 42\n"},
        {"no class code", {0x00, 0x10, 0x01, 0x02, 0x03}, false, " * Classcode 0xd3 not found\n"},
        {"cut introducer", {0x5A, 0x00, 0x10, 0xD3, 0xA8}, false, " * Invalid structured field introducer\n"},
        {"length below 8", tooShort, false, " * Invalid structured field introducer\n"},
        {"extension", ext, false, " * Ext length < 0\n"},
        {"ioca", ioca, true, ""},
        {"ioca in afp", Field(0xD3EEFB, ioca, true), true, ""},
        // The image never ends: no page, so no file.
        {"ioca cut", cut, false, ""},
        {"ide size", [&] {
             TBytes b = ioca;
             b[23] = 4;
             return b;
         }(), false, " * IDE Size Parameter must be 1 - Page skipped.\n"},
        {"recording", [&] {
             TBytes b = ioca;
             b[18] = 0x0A;
             b[19] = 0x03;
             return b;
         }(), false, " * Compression type 10 not suppported - Page 1 skipped.\n"
                     " * Recording order 3 not supported - Page 1 skipped.\n"},
        // Input ending inside a field length: the line, and no file without a page.
        {"length cut", {0x70, 0x00, 0x91, 0x01, 0x01, 0xFE, 0x92, 0x00}, false, " * Invalid sdf field length -1\n"},
        {"length cut after a page", [&] {
             TBytes b = ioca;
             b.insert(b.end(), {0xFE, 0x92});
             return b;
         }(), true, " * Invalid sdf field length -1\n"},
        {"empty ioca", {0x70, 0x00}, false, ""},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.szName);
        std::string err;
        int nResult = -1;
        TBytes const tiff = Converted(row.data, &nResult, &err);
        EXPECT_EQ(row.bResult, nResult != 0);
        EXPECT_EQ(row.szErr, err);
        // The codec takes exactly what converts.
        PDF::CCodecTIFF codec(nullptr);
        auto pInput = Input(row.data);
        testing::internal::CaptureStderr();
        bool const bOpened = codec.Open(pInput);
        testing::internal::GetCapturedStderr();
        // Open must agree with the converter on every input, including those that convert with a
        // message.
        EXPECT_EQ(row.bResult, bOpened);
        if (bOpened) {
            ASSERT_EQ(1, codec.GetPageCount());
            ASSERT_TRUE(codec.SetPage(1));
            EXPECT_EQ(8, codec.GetWidth());
            EXPECT_EQ(2, codec.GetHeight());
            EXPECT_DOUBLE_EQ(300.0, codec.GetXDPI());
            // Eight bilevel pixels fit in a single byte, so one byte is the whole row.
            TBytes r(1);
            ASSERT_TRUE(codec.Decode(0, r.data()));
            EXPECT_EQ(0x0F, r[0]); // WhiteIsZero 0xF0 as gray
            ASSERT_TRUE(codec.Decode(1, r.data()));
            EXPECT_EQ(0xF0, r[0]);
        }
    }
}

TEST(CodecTIFF, DamagedRowsEndOnce)
{
    // A tall fax image whose data ends early: the rows it holds read, later ones fail
    // without decoding the data again, and the first rows read again after a rewind.
    TBytes const ioca = {0x70, 0x00, 0x91, 0x01, 0x01, 0x94, 0x09, 0, 0x0B, 0xB8, 0x0B, 0xB8, 0, 16, 0x10, 0x00,
                         0x95, 0x03, 0x82, 0x01, 0x00, 0x96, 0x01, 0x01, 0xFE, 0x92, 0x00, 0x03, 0x26, 0xB1, 0x88,
                         0x93, 0x00};
    PDF::CCodecTIFF codec(nullptr);
    auto pInput = Input(ioca);
    ASSERT_TRUE(codec.Open(pInput));
    ASSERT_TRUE(codec.SetPage(1));
    ASSERT_EQ(4096, codec.GetHeight());
    TBytes row(codec.m_nBytesPerRow);
    int nFirstFailure = -1;
    // The loop goes on to the last of the 4096 rows after a failure, but keeps only the first
    // failing number. If each failed row started the data again from the top, this loop would be
    // the place to feel it.
    for (int y = 0; y < codec.GetHeight(); ++y)
        if (!codec.Decode(y, row.data()) && nFirstFailure < 0)
            nFirstFailure = y;
    // At least the first row must be readable and the data must run out before the end, or the
    // checks below would have nothing to work on.
    ASSERT_GT(nFirstFailure, 0);
    ASSERT_LT(nFirstFailure, 4096);
    EXPECT_FALSE(codec.Decode(4000, row.data()));
    EXPECT_TRUE(codec.Decode(0, row.data()));
    // After the rewind the border has to lie where it was: the last good row still reads and the
    // one after it still fails.
    EXPECT_TRUE(codec.Decode(nFirstFailure - 1, row.data()));
    EXPECT_FALSE(codec.Decode(nFirstFailure, row.data()));
}

// The input stops before any picture data, so no file results, yet the parts read so far must have
// been traced. The field data is 13 bytes long, the flag byte 04 shows up as Seg: 1, and the byte
// 82 is printed in decimal as compression 130.
TEST(CodecTIFF, PrintImageTrace)
{
    TBytes const ioca = {0x70, 0x00, 0x91, 0x01, 0x01, 0x95, 0x03, 0x82, 0x01, 0x00, 0x96, 0x01, 0x01};
    std::string err;
    std::string out;
    int nResult = 0;
    Converted(Field(0xD3EEFB, ioca, true, 0x04), &nResult, &err, &out, true);
    EXPECT_EQ(0, nResult);
    EXPECT_NE(std::string::npos, out.find("Identifier: D3EEFB\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Data length: 13\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Flags: Ext: 0, Seg: 1, Pad: 0\n")) << out;
    EXPECT_NE(std::string::npos, out.find("sdf: 95, l: 3\n")) << out;
    EXPECT_NE(std::string::npos, out.find("   Compression: 130, Recording: 1, Bitorder: 0\n")) << out;
    EXPECT_NE(std::string::npos, out.find("   Size: 1\n")) << out;
}

} // namespace
