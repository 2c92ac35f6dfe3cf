// Helpers of the image-codec tests: codecs over bytes in memory, whole pages read and
// written through the codec interface, Netpbm and PAM output of the peers parsed, and
// the peers themselves run on scratch files.
#pragma once

#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodecformats.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <vorlex_test_tools.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace codectest {

using TBytes = std::vector<unsigned char>;
using vorlex_test::HaveTool;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline TBytes Bytes(std::string const& s)
{
    return TBytes(s.begin(), s.end());
}

// Keeps the codes and messages reported to it.
class CRecorder : public RUV::CStreamErrorHandler {
public:
    CRecorder() : RUV::CStreamErrorHandler(nullptr, RUV::CTextStream::eEncodingLocale)
    {
        SetReportingLevel(eReportAll);
    }
    // Both lists grow together in DoReportError, so the same index in each belongs to the same
    // report, in the order of reporting.
    std::vector<TPDFErrorCode> m_codes;
    std::vector<std::string> m_messages;

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        m_codes.push_back(pError->GetCode());
        // The message is formatted into a zeroed buffer of 512 units and then converted to a
        // narrow string for comparison.
        unsigned short sz[512] = {};
        pError->FormatMessage(sz, 512);
        m_messages.push_back(vorlex_test::A(sz));
        bKeep = false;
    }
};

// Puts a buffered reader over a memory stream, the kind of input that probing and Open take. Empty
// data uses the default constructor, because data() of an empty vector may be null.
inline RUV::CObjectPtr<RUV::CBufferedInputStream> Input(TBytes const& data)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
        data.empty() ? new RUV::CMemoryStream() : new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
    return RUV::CObjectPtr<RUV::CBufferedInputStream>(new RUV::CBufferedInputStream(pMemory));
}

// Returns everything in a stream whatever its current position. A null stream gives an empty
// vector, so the result of GetSamples or GetMask can be passed without a check.
inline TBytes Contents(RUV::IBasicStream<unsigned char>* pStream)
{
    TBytes out;
    if (!RUV::IsObjectAddress(pStream))
        return out;
    // A stream that was just written stands at its end; without this step the loop would read
    // nothing.
    pStream->Reset();
    unsigned char buffer[8192];
    // Read may deliver less than a full buffer, so only n bytes are appended and the loop runs
    // until a read gives 0.
    for (uint64_t n; (n = pStream->Read(buffer, sizeof(buffer))) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

// A page as a codec describes and delivers it.
struct TPage {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nBits = 0;
    int32_t nComponents = 0;
    TPDFColorSpace eColorSpace = eColorSpaceGray;
    TBytes palette;
    // Counts entries of three bytes, not bytes. Describe fills it; WriteImage does not use it and
    // derives the count from the palette itself.
    int32_t nPaletteSize = 0;
    // Index 0 is a valid mask, so "no mask" has to be a negative value.
    int32_t nMaskIndex = -1;
    double dXDPI = 0;
    double dYDPI = 0;
    bool bPremultiplied = false;
    std::vector<TBytes> rows;

    // Rows are packed and rounded up to whole bytes: 10 pixels of one 1-bit component need (10 +
    // 7) / 8 = 2 bytes. The cast makes the whole product size_t, so it does not overflow as a
    // 32-bit int could.
    size_t RowBytes() const { return (static_cast<size_t>(nWidth) * nComponents * nBits + 7) / 8; }
};

// Reads the description of the selected page, so SetPage must have succeeded before. The palette
// is copied, which lets the result outlive the codec; the rows stay empty.
inline TPage Describe(PDF::CCodec& codec)
{
    TPage page;
    page.nWidth = codec.GetWidth();
    page.nHeight = codec.GetHeight();
    page.nBits = codec.GetBitsPerComponent();
    page.nComponents = codec.GetComponentsPerPixel();
    page.eColorSpace = codec.GetColorSpace();
    page.nPaletteSize = codec.GetPaletteSize();
    if (codec.GetPalette() && page.nPaletteSize > 0)
        page.palette.assign(codec.GetPalette(), codec.GetPalette() + 3 * page.nPaletteSize);
    page.nMaskIndex = codec.GetMaskIndex();
    page.dXDPI = codec.GetXDPI();
    page.dYDPI = codec.GetYDPI();
    page.bPremultiplied = codec.GetIsPremultipliedAlpha();
    return page;
}

// The codec found by probing; null when none recognised the data.
inline std::unique_ptr<PDF::CCodec> Probe(TBytes const& data, RUV::IErrorContext* pContext = nullptr)
{
    // This reference to the stream ends with the function and the codec is returned unopened.
    // Tests that read pages need the stream kept as well.
    auto pInput = Input(data);
    return std::unique_ptr<PDF::CCodec>(PDF::CCodec::CreateCodec(pContext, pInput.get()));
}

// Probes, opens, selects page 1 and decodes every row; the codec name goes to *pName.
// An empty page (height 0) when any step fails.
inline TPage ReadImage(TBytes const& data, std::string* pName = nullptr, RUV::IErrorContext* pContext = nullptr)
{
    // Stays empty and serves as the result of every failure. The real page is built separately, so
    // a decoding error halfway down never returns a partly filled page.
    TPage page;
    auto pInput = Input(data);
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(pContext, pInput.get()));
    if (!pCodec)
        return page;
    // Set as soon as the format is recognised, so the caller has the name even when a later step
    // fails.
    if (pName)
        *pName = pCodec->GetName();
    if (!pCodec->Open(pInput) || !pCodec->SetPage(1))
        return page;
    TPage described = Describe(*pCodec);
    described.rows.resize(static_cast<size_t>(described.nHeight));
    for (int32_t y = 0; y < described.nHeight; ++y) {
        // The row buffer takes its length from the codec, since Decode writes rows of that length.
        described.rows[y].resize(pCodec->m_nBytesPerRow);
        if (!pCodec->Decode(y, described.rows[y].data()))
            return page;
    }
    pCodec->Close();
    return described;
}

// Writes one page through the codec the file name selects; the file's bytes, empty when
// a step fails.
inline TBytes WriteImage(char const* szName, TPage const& page, RUV::IErrorContext* pContext = nullptr)
{
    // The name only selects the format by its extension. The output goes to a memory stream, and
    // no file of that name is made.
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(pContext, szName));
    if (!pCodec)
        return {};
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    if (!pCodec->Create(pOut))
        return {};
    // The whole description has to be in place before BeginPage, which checks it.
    pCodec->SetWidth(page.nWidth);
    pCodec->SetHeight(page.nHeight);
    pCodec->SetBitsPerComponent(page.nBits);
    pCodec->SetComponentsPerPixel(page.nComponents);
    pCodec->SetColorSpace(page.eColorSpace);
    pCodec->SetXDPI(page.dXDPI);
    pCodec->SetYDPI(page.dYDPI);
    pCodec->SetMaskIndex(page.nMaskIndex);
    pCodec->SetIsPremultipliedAlpha(page.bPremultiplied);
    if (!page.palette.empty()) {
        // The codec is given an array of its own, not deleted here, so the caller's page keeps its
        // palette and can be written again.
        auto* pPalette = new unsigned char[page.palette.size()];
        std::memcpy(pPalette, page.palette.data(), page.palette.size());
        pCodec->SetPalette(pPalette);
        // Entries, not bytes: a palette of 6 bytes has 2.
        pCodec->SetPaletteSize(static_cast<int32_t>(page.palette.size() / 3));
    }
    if (!pCodec->BeginPage())
        return {};
    // Rows go in from top to bottom. The page must hold nHeight rows, each as long as its
    // description implies; neither is checked here.
    for (int32_t y = 0; y < page.nHeight; ++y)
        if (!pCodec->Encode(y, page.rows[y].data()))
            return {};
    if (!pCodec->EndPage())
        return {};
    // The codec is closed before the bytes are collected. The stream is still held by pOut and can
    // be read afterwards.
    pCodec->Close();
    return Contents(pOut);
}

// A page of generated samples.
inline TPage Pattern(int32_t nWidth, int32_t nHeight, TPDFColorSpace eSpace, int32_t nComponents, int32_t nBits,
                     unsigned seed = 1)
{
    // No palette is set, so a caller who asks for an indexed page has to add one before writing
    // it.
    TPage page;
    page.nWidth = nWidth;
    page.nHeight = nHeight;
    page.eColorSpace = eSpace;
    page.nComponents = nComponents;
    page.nBits = nBits;
    page.dXDPI = page.dYDPI = 72;
    auto bytes = vorlex_test::RandomBytes(page.RowBytes() * static_cast<size_t>(nHeight), seed);
    // The unused bits at the end of a row: 10 pixels of 1 bit take 2 bytes, so 16 - 10 = 6 bits
    // are left over.
    size_t const nPad = page.RowBytes() * 8 - static_cast<size_t>(nWidth) * nComponents * nBits;
    for (int32_t y = 0; y < nHeight; ++y) {
        TBytes row(bytes.begin() + static_cast<std::ptrdiff_t>(y * page.RowBytes()),
                   bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * page.RowBytes()));
        // Padding is cleared because rows are later compared as whole bytes and a format need not
        // keep these bits. With 6 spare bits the mask leaves only the top two bits of the last
        // byte.
        if (nPad && !row.empty())
            row.back() = static_cast<unsigned char>(row.back() & (0xFF << nPad));
        page.rows.push_back(row);
    }
    return page;
}

// A Netpbm or PAM image: samples of 1 (bitmaps, 1 = black as in the file), 8 or 16 bits.
struct TPnm {
    int nWidth = 0;
    int nHeight = 0;
    int nDepth = 0;
    int nMaxValue = 0;
    bool bBitmap = false;
    TBytes data; // raster as in the file
    size_t RowBytes() const
    {
        // Bitmap rows pack eight pixels into a byte and are padded to a full one. Otherwise a
        // sample takes one byte, or two when the maximum exceeds 255: 3 RGB pixels at 65535 need 3
        // * 3 * 2 = 18 bytes.
        return bBitmap ? (static_cast<size_t>(nWidth) + 7) / 8
                       : static_cast<size_t>(nWidth) * nDepth * (nMaxValue > 255 ? 2 : 1);
    }
    TBytes Row(int y) const
    {
        // The row must lie within 0 to nHeight - 1, which is not checked. ParsePnm has made sure
        // that the raster holds all rows.
        return TBytes(data.begin() + static_cast<std::ptrdiff_t>(y * RowBytes()),
                      data.begin() + static_cast<std::ptrdiff_t>((y + 1) * RowBytes()));
    }
};

inline TPnm ParsePnm(std::string const& bytes)
{
    TPnm pnm;
    size_t i = 0;
    // Returns the next header word, skipping white space and comments up to the line end, or an
    // empty string at the end of the data. It stops on the white space after the word without
    // consuming it, which the step to the raster relies on.
    auto Token = [&]() {
        for (;;) {
            while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
                ++i;
            if (i < bytes.size() && bytes[i] == '#') {
                while (i < bytes.size() && bytes[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        size_t const nStart = i;
        while (i < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[i])))
            ++i;
        return bytes.substr(nStart, i - nStart);
    };
    std::string const magic = Token();
    if (magic == "P7") {
        // PAM fields are read by name and so may come in any order. The empty token ends the loop
        // when ENDHDR is missing.
        for (std::string t = Token(); !t.empty() && t != "ENDHDR"; t = Token()) {
            if (t == "WIDTH")
                pnm.nWidth = std::stoi(Token());
            else if (t == "HEIGHT")
                pnm.nHeight = std::stoi(Token());
            else if (t == "DEPTH")
                pnm.nDepth = std::stoi(Token());
            else if (t == "MAXVAL")
                pnm.nMaxValue = std::stoi(Token());
            else if (t == "TUPLTYPE")
                Token();
        }
    } else if (magic == "P4" || magic == "P5" || magic == "P6") {
        pnm.nWidth = std::stoi(Token());
        pnm.nHeight = std::stoi(Token());
        pnm.bBitmap = magic == "P4";
        pnm.nDepth = magic == "P6" ? 3 : 1;
        // A bitmap header has no maximum value; asking for another token here would eat into the
        // raster.
        pnm.nMaxValue = pnm.bBitmap ? 1 : std::stoi(Token());
    } else {
        return TPnm();
    }
    ++i; // the single whitespace byte before the raster
    if (i <= bytes.size())
        pnm.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end());
    // A truncated raster gives an empty image, so that Row never reaches past the data.
    if (pnm.data.size() < pnm.RowBytes() * pnm.nHeight)
        return TPnm();
    return pnm;
}

// The system's ImageMagick (never a stand-in on PATH).
inline std::string Convert()
{
    // The fixed path comes first; only when it is not executable is the name left to the search
    // along PATH.
    return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
}

// A scratch folder of the test program.
inline std::string Scratch()
{
    // Created on first use and then shared: an inline function has one static for the whole
    // program, even when several source files include it.
    static std::string const folder = vorlex_test::NewScratchFolder("codec");
    return folder;
}

inline std::string ScratchFile(std::string const& name)
{
    // The same name always gives the same path, so a later write replaces an earlier file.
    return Scratch() + "/" + name;
}

// Runs a shell command; true on exit status 0.
inline bool Shell(std::string const& command)
{
    int status = 0;
    RunCommand(command + " 2>/dev/null", &status);
    return status == 0;
}

inline std::string ReadText(std::string const& path)
{
    return vorlex_test::ReadFile(path);
}

inline TBytes ReadBytes(std::string const& path)
{
    return Bytes(vorlex_test::ReadFile(path));
}

inline void WriteBytes(std::string const& path, TBytes const& bytes)
{
    vorlex_test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The standard output of a command as a parsed Netpbm image.
inline TPnm PnmOf(std::string const& command)
{
    // Error output is dropped and a failing command gives an image of size 0, which the size
    // checks of the tests then report.
    int status = 0;
    std::string const out = RunCommand(command + " 2>/dev/null", &status);
    return status == 0 ? ParsePnm(out) : TPnm();
}

// Rows compared with the first difference shown, not every byte.
inline void ExpectRows(std::vector<TBytes> const& expected, std::vector<TBytes> const& actual)
{
    // ASSERT leaves only this function, not the calling test. Checking the counts and lengths
    // first keeps the indexing below within both sides.
    ASSERT_EQ(expected.size(), actual.size()) << "rows";
    for (size_t y = 0; y < expected.size(); ++y) {
        ASSERT_EQ(expected[y].size(), actual[y].size()) << "row " << y;
        for (size_t i = 0; i < expected[y].size(); ++i)
            ASSERT_EQ(static_cast<int>(expected[y][i]), static_cast<int>(actual[y][i])) << "row " << y << " byte " << i;
    }
}

// Skips at the first tool that is missing. GTEST_SKIP returns from the function it stands in, so
// this belongs directly in SetUp or a test body, not in a helper that returns a value. The
// do-while makes the macro a single statement.
#define REQUIRE_TOOLS(...)                                                                   \
    do {                                                                                     \
        for (char const* szTool : {__VA_ARGS__})                                             \
            if (!codectest::HaveTool(szTool))                                                \
                GTEST_SKIP() << szTool << " is needed (see scripts/install-deps.sh)";        \
    } while (0)

} // namespace codectest
