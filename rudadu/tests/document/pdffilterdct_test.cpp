// The DCTDecode row of the stream-filter factory: ColorTransform from the decode
// parameters or the image's colour space, the encoder's colour model from the image.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/filters/ruvfilterdct.h>

#include <gtest/gtest.h>

#include "pdfcolor_testutil.h"
#include "syntax/filters/pdfstream_testutil.h"

#include <string>
#include <vector>

namespace {

using namespace streamtest;
using PDF::CFilter;
using PDF::CObject;

int s_nFile = 0;

TBytes Pnm(int nWidth, int nHeight, int nComponents)
{
    std::string text = std::string(nComponents == 1 ? "P5\n" : "P6\n") + std::to_string(nWidth) + " " +
                       std::to_string(nHeight) + "\n255\n";
    TBytes out = Bytes(text);
    std::size_t const nHeader = out.size();
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth * nComponents; ++x)
            out.push_back(static_cast<unsigned char>((x * 7 + y * 3 + (x / 11) * 40) & 0xFF));
    (void)nHeader;
    return out;
}

// Runs one of libjpeg's programs over the data.
TBytes Tool(std::string const& tool, TBytes const& input)
{
    std::string const base = TempPath("dctfactory" + std::to_string(++s_nFile));
    WriteFile(base + ".in", input);
    int status = 0;
    RunCommand(tool + " -outfile '" + base + ".out' '" + base + ".in'", &status);
    EXPECT_EQ(0, status) << tool;
    return ReadFile(base + ".out");
}

// The samples of a binary PNM (three header numbers after the magic).
TBytes Samples(TBytes const& pnm)
{
    std::size_t i = 2;
    for (int n = 0; n < 3; ++n) {
        while (i < pnm.size() && std::isspace(pnm[i]))
            ++i;
        while (i < pnm.size() && std::isdigit(pnm[i]))
            ++i;
    }
    return TBytes(pnm.begin() + static_cast<std::ptrdiff_t>(std::min(pnm.size(), i + 1)), pnm.end());
}

TBytes Decode(TBytes const& jpeg, CObjectPtr const& pDictionary, CObjectPtr const& pParms)
{
    CByteStreamPtr pInput = MemoryStream(jpeg);
    CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pInput.get(), "DCT", pDictionary, pParms);
    EXPECT_TRUE(pFilter.IsValid());
    return ReadAll(pFilter.get(), 10000);
}

class PdfFilterDct : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("cjpeg") || !HaveProgram("djpeg"))
            GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
    }
};

// YCbCr data without an Adobe marker: the colour transform decides whether the samples
// are converted (djpeg converts, as ColorTransform 1 does).
TEST_F(PdfFilterDct, ColorTransformFromParametersOrColorSpace)
{
    TBytes const jpeg = Tool("cjpeg", Pnm(40, 24, 3));
    TBytes const converted = Samples(Tool("djpeg -pnm", jpeg));
    ASSERT_EQ(40u * 24u * 3u, converted.size());
    TBytes const raw = Decode(jpeg, CObjectPtr(), ParseObject("<< /ColorTransform 0 >>"));
    ASSERT_EQ(converted.size(), raw.size());
    ASSERT_NE(converted, raw);

    struct {
        char const* szDictionary;
        char const* szParms;
        bool bConverted;
    } const cases[] = {
        {"<< /Width 40 /Height 24 /ColorSpace /DeviceRGB >>", "<< >>", true},
        {"<< /ColorSpace /DeviceRGB >>", "<< /ColorTransform 0 >>", false},
        {"<< /ColorSpace /DeviceCMYK >>", "<< /ColorTransform 1 >>", true},
        // A four-component space gives 0, which three-component data ignores only through
        // the parameters: here it decodes unconverted.
        {"<< /ColorSpace /DeviceCMYK >>", "<< >>", false},
        // Inline images: abbreviated keys, and the colour-space default applies to them too.
        {"<< /W 40 /H 24 /CS /RGB >>", "<< >>", true},
        {"<< /W 40 /H 24 /CS /G >>", "<< >>", false},
        // A resource name cannot be told here: the three-component default.
        {"<< /CS /Cs1 >>", "<< >>", true},
        {"<< /ColorSpace [/ICCBased << /N 3 >>] >>", "<< >>", true},
        {"<< /ColorSpace [/ICCBased << /N 4 >>] >>", "<< >>", false},
        {"<< >>", "<< >>", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szDictionary) + " " + c.szParms);
        EXPECT_EQ(c.bConverted ? converted : raw, Decode(jpeg, ParseObject(c.szDictionary), ParseObject(c.szParms)));
    }
}

TEST_F(PdfFilterDct, GrayDecodesLikeDjpeg)
{
    TBytes const jpeg = Tool("cjpeg -progressive", Pnm(33, 17, 1));
    EXPECT_EQ(Samples(Tool("djpeg -pnm", jpeg)), Decode(jpeg, ParseObject("<< /CS /G >>"), CObjectPtr()));
}

// An image naming itself as its colour space is reported and decodes without transform;
// the test needs an indirect image, since inline ones all have object number 0.
TEST_F(PdfFilterDct, SelfReferencingColorSpace)
{
    struct SContext : RUV::IErrorContext {
        std::vector<TPDFErrorCode> codes;
        RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
        void OnReportError(RUV::CContextError* pError) override
        {
            codes.push_back(pError->GetCode());
            delete pError;
        }
        void OnReport(TPDFErrorCode code, va_list) override { codes.push_back(code); }
        void OnAddContextInfo(RUV::CContextError*) override {}
    } context;
    PDF::CFile file(&context);
    auto* pObject = new PDF::CIndirectObject(9, 0, &file, -1, PDF::eObjStmCategoryNone);
    CObjectPtr pImage(pObject);
    pObject->SetLoadedValue(ParseObject("<< /Width 40 /Height 24 >>"));
    pImage->AddEntry("ColorSpace", pImage);

    TBytes const jpeg = Tool("cjpeg", Pnm(40, 24, 3));
    TBytes const raw = Decode(jpeg, CObjectPtr(), ParseObject("<< /ColorTransform 0 >>"));
    EXPECT_EQ(raw, Decode(jpeg, pImage, CObjectPtr()));
    EXPECT_EQ(std::vector<TPDFErrorCode>{0x83410617u}, context.codes);
    pImage->DeleteEntry("ColorSpace");
}

TBytes Encode(CObjectPtr const& pDictionary, char const* szParms, TBytes const& samples, bool bExpectValid = true)
{
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        CObjectPtr pParms = ParseObject(szParms);
        CObject* const pBefore = pParms.get();
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), "DCTDecode", pDictionary, pParms);
        EXPECT_EQ(bExpectValid, pFilter.IsValid());
        EXPECT_EQ(pBefore, pParms.get());
        if (!pFilter.IsValid())
            return {};
        EXPECT_EQ(samples.size(), pFilter->Write(samples.data(), samples.size()));
    }
    return Contents(pOutput.get());
}

TEST_F(PdfFilterDct, EncoderColorModels)
{
    struct {
        char const* szColorSpace;
        int nComponents;
        char const* szParms;
        char const* szCjpeg;
    } const cases[] = {
        {"/DeviceGray", 1, "<< >>", "cjpeg -quality 75 -baseline"},
        {"/DeviceRGB", 3, "<< >>", "cjpeg -quality 75 -baseline"},
        {"/DeviceRGB", 3, "<< /Quality 30 >>", "cjpeg -quality 30 -baseline"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szColorSpace);
        TBytes const pnm = Pnm(21, 19, c.nComponents);
        std::string const dictionary =
            std::string("<< /Width 21 /Height 19 /BitsPerComponent 8 /ColorSpace ") + c.szColorSpace + " >>";
        TBytes const ours = Encode(ParseObject(dictionary), c.szParms, Samples(pnm));
        // The coded image equals cjpeg's; only cjpeg's JFIF marker differs.
        TBytes const theirs = Tool(c.szCjpeg, pnm);
        ASSERT_GT(theirs.size(), 20u);
        ASSERT_EQ(0xE0, theirs[3]);
        std::size_t const nJfif = 2 + static_cast<std::size_t>(theirs[4] << 8 | theirs[5]);
        TBytes stripped(theirs.begin(), theirs.begin() + 2);
        stripped.insert(stripped.end(), theirs.begin() + static_cast<std::ptrdiff_t>(2 + nJfif), theirs.end());
        EXPECT_EQ(stripped, ours);
    }
    // CMYK: four components in, four out, no transform.
    TBytes cmyk(12 * 8 * 4);
    for (std::size_t i = 0; i < cmyk.size(); ++i)
        cmyk[i] = static_cast<unsigned char>(i * 5);
    TBytes const data = Encode(ParseObject("<< /W 12 /H 8 /BPC 8 /CS /CMYK >>"), "<< >>", cmyk);
    RUV::CDCTParameters parameters;
    CByteStreamPtr pInput = MemoryStream(data);
    CByteStreamPtr pDecoder(new RUV::CDCTDecodeFilter(pInput.get(), &parameters, nullptr));
    EXPECT_EQ(4, parameters.m_nComponents);
    EXPECT_EQ(RUV::CDCTParameters::eCMYK, parameters.m_nColorSpace);
    EXPECT_EQ(0, parameters.m_nColorTransform);
}

TEST_F(PdfFilterDct, EncoderRefusesOtherImages)
{
    TBytes const samples(100);
    for (char const* szDictionary : {"<< /Width 10 /Height 10 /BitsPerComponent 1 /ColorSpace /DeviceGray >>",
                                     "<< /Width 10 /Height 10 /BitsPerComponent 16 /ColorSpace /DeviceRGB >>",
                                     "<< /Width 10 /Height 10 /BitsPerComponent 8 /ColorSpace [/DeviceN [/a /b] /DeviceRGB << >>] >>",
                                     "<< /Width 10 /Height 10 /BitsPerComponent 8 >>"}) {
        SCOPED_TRACE(szDictionary);
        Encode(ParseObject(szDictionary), "<< >>", samples, false);
    }
    Encode(CObjectPtr(), "<< >>", samples, false);
}

} // namespace

// In a document the default comes from the colour space the document makes of the
// image's entry, not from what the object says of itself: an ICC profile of one
// component overrides N 3.
TEST_F(PdfFilterDct, ColorTransformFromTheDocumentsColorSpace)
{
    TBytes const jpeg = Tool("cjpeg", Pnm(40, 24, 3));
    TBytes const converted = Samples(Tool("djpeg -pnm", jpeg));
    TBytes const raw = Decode(jpeg, CObjectPtr(), ParseObject("<< /ColorTransform 0 >>"));
    ASSERT_NE(converted, raw);
    std::string const gray = vorlex_test::ReadFile("/usr/share/color/icc/Gray.icc");
    ASSERT_FALSE(gray.empty());
    pdfcolortest::CObjects objects({
        "<< /Width 40 /Height 24 /ColorSpace [/ICCBased 5 0 R] >>",   // 2
        "<< /Width 40 /Height 24 /ColorSpace [/ICCBased 6 0 R] >>",   // 3
        "<< /Width 40 /Height 24 /ColorSpace 7 0 R >>",               // 4
        pdfcolortest::Stream("/N 3", gray),                           // 5
        pdfcolortest::Stream("/N 3", "no profile"),                   // 6
        "[/Indexed /DeviceRGB 0 <000000>]",                           // 7
        "<< /Width 40 /Height 24 /ColorSpace [/Foo] >>",              // 8
    });
    ASSERT_TRUE(objects.IsOpen());
    EXPECT_EQ(raw, Decode(jpeg, objects.Object(2), CObjectPtr()));
    EXPECT_EQ(converted, Decode(jpeg, objects.Object(3), CObjectPtr()));
    EXPECT_EQ(raw, Decode(jpeg, objects.Object(4), CObjectPtr()));
    // A space the document cannot make: the three-component default.
    EXPECT_EQ(converted, Decode(jpeg, objects.Object(8), CObjectPtr()));
}
