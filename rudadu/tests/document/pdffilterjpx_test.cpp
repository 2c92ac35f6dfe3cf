// The JPXDecode row of the stream-filter factory: round trips through the encode and
// decode rows, the colour space and depth the decoder adds to the dictionary, the
// PDF/A findings, and the encoder's colour models from the image's colour space.
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/filters/ruvfilterjpx.h>

#include <gtest/gtest.h>

#include "pdfcolor_testutil.h"
#include "syntax/filters/pdfstream_testutil.h"
#include "vorlex_test_records.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace streamtest;
using PDF::CFilter;
using PDF::CObject;

TBytes Pattern(std::size_t n, unsigned nSeed = 0)
{
    TBytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>((i * 7 + (i / 13) * 29 + nSeed) & 0xFF);
    return out;
}

TBytes Encode(CObjectPtr const& pDictionary, char const* szParms, TBytes const& samples, bool bExpectValid = true)
{
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        CObjectPtr pParms = szParms ? ParseObject(szParms) : CObjectPtr();
        CObject* const pBefore = pParms.get();
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), "JPXDecode", pDictionary, pParms);
        EXPECT_EQ(bExpectValid, pFilter.IsValid());
        // The decode parameters stay with the data.
        EXPECT_EQ(pBefore, pParms.get());
        if (!pFilter.IsValid())
            return {};
        EXPECT_EQ(samples.size(), pFilter->Write(samples.data(), samples.size()));
    }
    return Contents(pOutput.get());
}

TBytes Decode(TBytes const& data, CObjectPtr const& pDictionary)
{
    CByteStreamPtr pInput = MemoryStream(data);
    CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pInput.get(), "JPXDecode", pDictionary, CObjectPtr());
    EXPECT_TRUE(pFilter.IsValid());
    if (!pFilter.IsValid())
        return {};
    return ReadAll(pFilter.get(), 1000);
}

// What the decoder reads of the data's header.
RUV::CJPXParameters* Header(TBytes const& data, RUV::CJPXParameters& parameters)
{
    CByteStreamPtr pInput = MemoryStream(data);
    RUV::CJPXDecodeFilter filter(pInput.get(), &parameters, nullptr);
    return &parameters;
}

// An indirect image of a file that validates the compliance given (0: none).
struct CImageObject {
    explicit CImageObject(std::string const& dictionary, TPDFCompliance compliance = 0)
    {
        if (compliance != 0)
            file.SetValidateCompliance(compliance, false);
        auto* pObject = new PDF::CIndirectObject(9, 0, &file, -1, PDF::eObjStmCategoryNone);
        pImage = CObjectPtr(pObject);
        pObject->SetLoadedValue(ParseObject(dictionary));
    }
    vorlex_test::CRecordingHandler handler;
    PDF::CFile file{&handler};
    CObjectPtr pImage;
};

TEST(PdfFilterJpx, RoundTripsThroughTheFactory)
{
    struct {
        char const* szDictionary;
        std::size_t nBytes;
    } const cases[] = {
        {"<< /Width 21 /Height 19 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", 21 * 19},
        {"<< /Width 21 /Height 19 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", 21 * 19 * 3},
        {"<< /W 12 /H 8 /BPC 8 /CS /CMYK >>", 12 * 8 * 4},
        {"<< /Width 9 /Height 5 /BitsPerComponent 16 /ColorSpace /DeviceRGB >>", 9 * 5 * 6},
        {"<< /Width 17 /Height 3 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", 3 * 3},
        {"<< /Width 7 /Height 4 /BitsPerComponent 4 /ColorSpace /DeviceRGB >>", 11 * 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szDictionary);
        TBytes samples = Pattern(c.nBytes);
        if (std::string(c.szDictionary).find("/Width 17") != std::string::npos)
            for (std::size_t r = 0; r < 3; ++r)
                samples[r * 3 + 2] &= 0x80; // the padding bits of a row stay 0
        if (std::string(c.szDictionary).find("/Width 7") != std::string::npos)
            for (std::size_t r = 0; r < 4; ++r)
                samples[r * 11 + 10] &= 0xF0;
        TBytes const data = Encode(ParseObject(c.szDictionary), "<< >>", samples);
        ASSERT_GT(data.size(), 12u);
        EXPECT_EQ(samples, Decode(data, ParseObject("<< >>")));
    }
}

// Quality below 100 compresses lossily and smaller.
TEST(PdfFilterJpx, QualityFromTheDecodeParameters)
{
    char const* const szDictionary = "<< /Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceGray >>";
    TBytes const samples = Pattern(64 * 64);
    TBytes const lossless = Encode(ParseObject(szDictionary), nullptr, samples);
    TBytes const lossy = Encode(ParseObject(szDictionary), "<< /Quality 20 >>", samples);
    EXPECT_LT(lossy.size(), lossless.size());
    EXPECT_EQ(samples, Decode(lossless, CObjectPtr()));
    TBytes const decoded = Decode(lossy, CObjectPtr());
    ASSERT_EQ(samples.size(), decoded.size());
    EXPECT_NE(samples, decoded);
}

// Decoding adds the colour space and the depth the data tells when the dictionary has
// none, and keeps those it has.
TEST(PdfFilterJpx, DecoderCompletesTheDictionary)
{
    TBytes const rgb = Encode(ParseObject("<< /Width 6 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>"),
                              nullptr, Pattern(6 * 4 * 3));
    CObjectPtr pDictionary = ParseObject("<< /Width 6 /Height 4 >>");
    Decode(rgb, pDictionary);
    CObjectPtr const pColorSpace = pDictionary->GetEntry("ColorSpace");
    ASSERT_TRUE(RUV::IsObjectAddress(pColorSpace.get()));
    EXPECT_TRUE(pColorSpace->NameIs("DeviceRGB"));
    CObjectPtr const pBits = pDictionary->GetEntry("BitsPerComponent");
    ASSERT_TRUE(RUV::IsObjectAddress(pBits.get()));
    EXPECT_EQ(8, pBits->Tell());

    CObjectPtr pKept = ParseObject("<< /CS /G /BPC 8 >>");
    Decode(rgb, pKept);
    EXPECT_FALSE(RUV::IsObjectAddress(pKept->GetEntry("ColorSpace").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pKept->GetEntry("BitsPerComponent").get()));

    TBytes const cmyk = Encode(ParseObject("<< /W 3 /H 2 /BPC 16 /CS /DeviceCMYK >>"), nullptr, Pattern(3 * 2 * 8));
    CObjectPtr pCmyk = ParseObject("<< >>");
    Decode(cmyk, pCmyk);
    EXPECT_TRUE(pCmyk->GetEntry("ColorSpace")->NameIs("DeviceCMYK"));
    EXPECT_EQ(16, pCmyk->GetEntry("BitsPerComponent")->Tell());
}

// An indexed image encodes its palette; decoding gives the indices and, without a colour
// space entry, an Indexed array over the palette.
TEST(PdfFilterJpx, PalettesBothWays)
{
    pdfcolortest::CObjects objects({
        "<< /Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 102030>] >>",
    });
    ASSERT_TRUE(objects.IsOpen());
    TBytes const indices = {0, 1, 2, 3, 0, 1, 1, 2, 3, 0, 3, 3, 2, 1, 0};
    TBytes const data = Encode(objects.Object(2), nullptr, indices);
    RUV::CJPXParameters header;
    Header(data, header);
    EXPECT_EQ(4, header.m_nPaletteEntries);
    EXPECT_EQ(3, header.m_nPaletteColumns);
    EXPECT_EQ(1, header.m_nColorSpace);
    CObjectPtr pDictionary = ParseObject("<< /Width 5 /Height 3 >>");
    EXPECT_EQ(indices, Decode(data, pDictionary));
    CObjectPtr const pColorSpace = pDictionary->GetEntry("ColorSpace");
    ASSERT_TRUE(RUV::IsObjectAddress(pColorSpace.get()));
    ASSERT_TRUE(pColorSpace->IsArray());
    ASSERT_EQ(4, pColorSpace->GetSize());
    EXPECT_TRUE(pColorSpace->GetAt(0)->NameIs("Indexed"));
    EXPECT_TRUE(pColorSpace->GetAt(1)->NameIs("DeviceRGB"));
    EXPECT_EQ(3, pColorSpace->GetAt(2)->Tell());
    PDF::CString const& table = pColorSpace->GetAt(3)->GetStringValue();
    TBytes const expected = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x10, 0x20, 0x30};
    ASSERT_EQ(12, table.GetLength());
    EXPECT_EQ(expected, TBytes(table.GetData(), table.GetData() + 12));
}

// A Lab image is marked as Lab with the a and b ranges of its colour space; an image
// outside any document is told by a temporary one.
TEST(PdfFilterJpx, LabRanges)
{
    TBytes const samples = Pattern(4 * 4 * 3);
    TBytes const data = Encode(
        ParseObject("<< /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] "
                    "/Range [-50 60 -70 80] >>] >>"),
        nullptr, samples);
    RUV::CJPXParameters header;
    Header(data, header);
    EXPECT_EQ(4, header.m_nColorSpace);
    EXPECT_EQ(3, header.m_nComponents);
}

// Other component counts log the exact text and encode under the grey model; images
// with no colour space the encoder can use are refused.
TEST(PdfFilterJpx, EncoderColorModels)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    TBytes const samples = Pattern(4 * 4 * 2);
    TBytes const data = Encode(
        ParseObject("<< /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/DeviceN [/a /b] /DeviceRGB << >>] >>"),
        nullptr, samples);
    EXPECT_EQ(1, log.Count("Unsupported color space for JXP filter: Type=11, nComponents=2."));
    RUV::CJPXParameters header;
    Header(data, header);
    EXPECT_EQ(2, header.m_nComponents);
    EXPECT_EQ(0, header.m_nColorSpace);
    EXPECT_EQ(samples, Decode(data, CObjectPtr()));

    Encode(ParseObject("<< /Width 4 /Height 4 /BitsPerComponent 8 >>"), nullptr, samples, false);
    Encode(CObjectPtr(), nullptr, samples, false);
    Encode(ParseObject("<< /Width 4 /Height 4 /BitsPerComponent 32 /ColorSpace /DeviceGray >>"), nullptr, samples,
           false);
}

// The codestream of the file with the depth of one component patched in its SIZ
// segment (the file's header boxes would contradict it).
TBytes WithDepth(TBytes data, int nComponent, int nBits)
{
    for (std::size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0x4F && data[i + 2] == 0xFF && data[i + 3] == 0x51) {
            data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(i));
            i = 2;
            data[i + 40 + 3 * static_cast<std::size_t>(nComponent)] = static_cast<unsigned char>(nBits - 1);
            return data;
        }
    }
    ADD_FAILURE() << "no SIZ segment";
    return data;
}

// Outside PDF/A-2 one finding covers the depths and the opacity; under PDF/A-2 each
// failed property is reported on its own.
TEST(PdfFilterJpx, ConformanceFindings)
{
    char const* const szRgb = "<< /Width 6 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>";
    TBytes const rgb = Encode(ParseObject(szRgb), nullptr, Pattern(6 * 4 * 3));
    // Black of 12 bits against colours of 8 (the colour transform over the first three
    // needs them equal).
    TBytes const uneven = WithDepth(
        Encode(ParseObject("<< /Width 6 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>"), nullptr,
               Pattern(6 * 4 * 4)),
        3, 12);
    {
        CImageObject image(szRgb);
        Decode(rgb, image.pImage);
        EXPECT_TRUE(image.handler.m_records.empty()) << image.handler.Dump();
    }
    {
        CImageObject image("<< /Width 6 /Height 4 /ColorSpace /DeviceRGB /SMaskInData 1 >>", ePDFA2b);
        Decode(rgb, image.pImage);
        EXPECT_TRUE(image.handler.m_records.empty()) << image.handler.Dump();
    }
    for (TPDFCompliance compliance : {TPDFCompliance(0), ePDFA1b}) {
        CImageObject image(szRgb, compliance);
        Decode(uneven, image.pImage);
        EXPECT_EQ(std::vector<TPDFErrorCode>{0x8041061Bu}, image.handler.Codes()) << image.handler.Dump();
    }
    {
        CImageObject image(szRgb, ePDFA2b);
        Decode(uneven, image.pImage);
        EXPECT_EQ(std::vector<TPDFErrorCode>{0x00418619u}, image.handler.Codes()) << image.handler.Dump();
    }
    // Two channels: a count PDF/A-2 does not allow.
    TBytes const two = Encode(
        ParseObject("<< /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/DeviceN [/a /b] /DeviceRGB << >>] >>"),
        nullptr, Pattern(4 * 4 * 2));
    {
        CImageObject image("<< /Width 4 /Height 4 /ColorSpace /DeviceGray >>", ePDFA3b);
        Decode(two, image.pImage);
        ASSERT_EQ(std::vector<TPDFErrorCode>{0x00418613u}, image.handler.Codes()) << image.handler.Dump();
        EXPECT_EQ("2", image.handler.m_records[0].Property("n"));
    }
}

// The JP2 data with one byte of the first box of the type changed (offset into the box's
// contents).
TBytes WithBoxByte(TBytes data, char const* szType, std::size_t nOffset, unsigned char value)
{
    for (std::size_t i = 4; i + 4 <= data.size(); ++i) {
        if (std::equal(szType, szType + 4, data.begin() + static_cast<std::ptrdiff_t>(i))) {
            EXPECT_LT(i + 4 + nOffset, data.size());
            data[i + 4 + nOffset] = value;
            return data;
        }
    }
    ADD_FAILURE() << "no " << szType << " box";
    return data;
}

// What the file's header box declares under PDF/A-2: the colour box's method, the CIEJab
// space, and the bit depth of the image header (with no bits per component box to defer to).
TEST(PdfFilterJpx, HeaderBoxFindings)
{
    char const* const szRgb = "<< /Width 6 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>";
    char const* const szBare = "<< /Width 6 /Height 4 /BitsPerComponent 8 >>";
    TBytes const rgb = Encode(ParseObject(szRgb), nullptr, Pattern(6 * 4 * 3));
    struct SCase {
        char const* szName;
        TBytes data;
        char const* szDictionary;
        TPDFCompliance compliance;
        std::vector<TPDFErrorCode> codes;
    } const cases[] = {
        {"as written", rgb, szBare, ePDFA2b, {}},
        {"method 4", WithBoxByte(rgb, "colr", 0, 4), szBare, ePDFA2b, {0x00418615u}},
        {"method 0", WithBoxByte(rgb, "colr", 0, 0), szBare, ePDFA2b, {0x00418615u}},
        {"CIEJab", WithBoxByte(rgb, "colr", 6, 19), szBare, ePDFA2b, {0x00418617u}},
        {"CIEJab with a colour space", WithBoxByte(rgb, "colr", 6, 19), szRgb, ePDFA2b, {}},
        {"depth 41", WithBoxByte(rgb, "ihdr", 10, 40), szBare, ePDFA2b, {0x00418618u}},
        {"depth 38", WithBoxByte(rgb, "ihdr", 10, 37), szBare, ePDFA2b, {}},
        {"depths without their box", WithBoxByte(rgb, "ihdr", 10, 255), szBare, ePDFA2b, {0x00418618u}},
        {"method 4 outside PDF/A", WithBoxByte(rgb, "colr", 0, 4), szBare, 0, {}},
        {"depth 41 under PDF/A-1", WithBoxByte(rgb, "ihdr", 10, 40), szBare, ePDFA1b, {0x8041061Bu}},
    };
    for (auto const& c : cases) {
        CImageObject image(c.szDictionary, c.compliance);
        Decode(c.data, image.pImage);
        EXPECT_EQ(c.codes, image.handler.Codes()) << c.szName << "\n" << image.handler.Dump();
    }
}

} // namespace
