// Fax and JPEG images inside whole PDF files, decoded through the stream-filter factory:
// image XObjects and inline images made by pdfimagefilter_fixtures.py (strips from
// libtiff's tiffcp, fax2tiff and Pillow, JPEG data from cjpeg) decode to what libtiff and
// djpeg decode, and their pixels equal what mupdf draws and what poppler extracts.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include "pdfstream_testutil.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace streamtest;

// One image of the fixture index.
struct SImage {
    std::string pdf;
    std::string kind; // "ccitt" or "dct"
    bool bInline = false;
    long long nOffset = 0;
    long long nLength = 0;
    std::string dictionaryFile;
    int nWidth = 0;
    int nHeight = 0;
    int nComponents = 0;
    std::string rows; // "-": judged by the renderer alone
};

std::vector<SImage> ReadIndex(std::string const& folder)
{
    std::vector<SImage> images;
    std::ifstream in(folder + "/index");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        SImage image;
        std::string where;
        fields >> image.pdf >> image.kind >> where;
        if (where == "obj") {
            int nObject = 0;
            fields >> nObject;
        } else {
            image.bInline = true;
            fields >> image.nOffset >> image.nLength >> image.dictionaryFile;
        }
        fields >> image.nWidth >> image.nHeight >> image.nComponents >> image.rows;
        image.pdf = folder + "/" + image.pdf;
        if (image.bInline)
            image.dictionaryFile = folder + "/" + image.dictionaryFile;
        images.push_back(image);
    }
    return images;
}

// The image's samples as our factory decodes them: the XObject (object 5) through its
// stream object, an inline image through the filter its abbreviated dictionary names.
TBytes DecodeImage(SImage const& image)
{
    if (!image.bInline) {
        PDF::CFile file(nullptr);
        CByteStreamPtr const pInput(new RUV::CFileStream(image.pdf.c_str(), RUV::CFileStream::eRead));
        EXPECT_TRUE(file.Open(pInput.get(), false));
        CObjectPtr const pImage = file.GetObject(5, 0);
        EXPECT_TRUE(pImage->IsStream());
        CByteStreamPtr const pDecoded = pImage->GetDecodedStream();
        EXPECT_TRUE(pDecoded.IsValid());
        return ReadAll(pDecoded.get());
    }
    TBytes const pdf = ReadFile(image.pdf);
    TBytes const data(pdf.begin() + image.nOffset, pdf.begin() + image.nOffset + image.nLength);
    CObjectPtr const pDictionary = ParseObject(Text(ReadFile(image.dictionaryFile)));
    CByteStreamPtr const pInput = MemoryStream(data);
    CByteStreamPtr const pFilter = PDF::CFilter::CreateDecodeFilter(pInput.get(), pDictionary["F"]->GetName(),
                                                                    pDictionary, pDictionary["DP"]);
    EXPECT_TRUE(pFilter.IsValid());
    return ReadAll(pFilter.get());
}

// Samples as one byte per pixel and component: 1-bit rows become 0 or 255.
TBytes Pixels(SImage const& image, TBytes const& samples, bool bInvert)
{
    if (image.kind != "ccitt")
        return samples;
    TBytes pixels;
    std::size_t const nStride = (static_cast<std::size_t>(image.nWidth) + 7) / 8;
    for (int y = 0; y < image.nHeight; ++y)
        for (int x = 0; x < image.nWidth; ++x) {
            std::size_t const i = y * nStride + x / 8;
            bool const bSet = i < samples.size() && ((samples[i] >> (7 - x % 8)) & 1);
            pixels.push_back(bSet != bInvert ? 255 : 0);
        }
    return pixels;
}

// The samples of a binary PNM (P4 bits become 0 for black and 255 for white; P6 is
// reduced to its first channel when one component is asked for).
TBytes PnmPixels(TBytes const& pnm, int nWidth, int nHeight, int nComponents)
{
    if (pnm.size() < 3 || pnm[0] != 'P')
        return {};
    char const kind = static_cast<char>(pnm[1]);
    int const nFields = kind == '4' ? 2 : 3;
    std::size_t i = 2;
    std::vector<long> fields;
    while (static_cast<int>(fields.size()) < nFields && i < pnm.size()) {
        while (i < pnm.size() && std::isspace(pnm[i]))
            ++i;
        std::size_t const start = i;
        while (i < pnm.size() && std::isdigit(pnm[i]))
            ++i;
        fields.push_back(std::atol(Text(TBytes(pnm.begin() + start, pnm.begin() + i)).c_str()));
    }
    ++i;
    if (fields[0] != nWidth || fields[1] != nHeight)
        return {};
    TBytes const body(pnm.begin() + static_cast<std::ptrdiff_t>(std::min(i, pnm.size())), pnm.end());
    TBytes pixels;
    if (kind == '4') {
        std::size_t const nStride = (static_cast<std::size_t>(nWidth) + 7) / 8;
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) {
                std::size_t const k = y * nStride + x / 8;
                pixels.push_back(k < body.size() && ((body[k] >> (7 - x % 8)) & 1) ? 0 : 255);
            }
        return pixels;
    }
    int const nChannels = kind == '6' ? 3 : 1;
    for (std::size_t k = 0; k + nChannels <= body.size(); k += nChannels)
        for (int c = 0; c < std::min(nComponents, nChannels); ++c)
            pixels.push_back(body[k + c]);
    return pixels;
}

class PdfImageFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (char const* szTool : {"tiffcp", "fax2tiff", "cjpeg", "djpeg", "qpdf", "mutool", "pdfimages"})
            if (!HaveProgram(szTool))
                GTEST_SKIP() << szTool << " is needed (libtiff-tools, libjpeg-turbo-progs, qpdf, mupdf-tools, "
                                          "poppler-utils)";
        m_folder = TempPath("pdf-image-filters");
        int status = 0;
        RunCommand("rm -rf '" + m_folder + "' && python3 '" + vorlex_test::SourceDir() +
                       "/pdfimagefilter_fixtures.py' '" + m_folder + "'",
                   &status);
        ASSERT_EQ(status, 0);
        m_images = ReadIndex(m_folder);
        ASSERT_GT(m_images.size(), 60u);
    }

    std::string m_folder;
    std::vector<SImage> m_images;
};

TEST_F(PdfImageFilters, DecodeLikeLibtiffAndDjpeg)
{
    int nCompared = 0;
    for (SImage const& image : m_images) {
        if (image.rows == "-")
            continue;
        SCOPED_TRACE(image.pdf);
        EXPECT_EQ(DecodeImage(image), ReadFile(image.rows));
        ++nCompared;
    }
    EXPECT_GT(nCompared, 60);
}

// mupdf draws one sample on one pixel at 72 dpi with its own decoders; poppler's
// pdfimages writes the samples its decoders give (black as 1 in PBM, the Decode array
// applied).
TEST_F(PdfImageFilters, PixelsEqualMupdfAndPoppler)
{
    for (SImage const& image : m_images) {
        SCOPED_TRACE(image.pdf);
        TBytes const samples = DecodeImage(image);
        // The fixtures invert with /Decode [1 0] only where BlackIs1 is true.
        bool const bInverted = image.pdf.find("-black1") != std::string::npos;
        TBytes const pixels = Pixels(image, samples, bInverted);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(image.nWidth) * image.nHeight * image.nComponents);

        std::string const drawn = image.pdf + ".draw.pnm";
        int status = 0;
        RunCommand("mutool draw -q -r 72 -c " + std::string(image.nComponents == 1 ? "gray" : "rgb") + " -o '" +
                       drawn + "' '" + image.pdf + "' 1",
                   &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(PnmPixels(ReadFile(drawn), image.nWidth, image.nHeight, image.nComponents), pixels) << "mutool";

        std::string const root = image.pdf + ".images";
        RunCommand("pdfimages '" + image.pdf + "' '" + root + "'", &status);
        ASSERT_EQ(status, 0);
        std::string const extracted = root + (image.kind == "ccitt" ? "-000.pbm" : "-000.ppm");
        EXPECT_EQ(PnmPixels(ReadFile(extracted), image.nWidth, image.nHeight, image.nComponents),
                  image.kind == "ccitt" ? Pixels(image, samples, bInverted) : pixels)
            << "pdfimages";
    }
}

} // namespace
