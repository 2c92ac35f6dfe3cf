// The creator's functions and shadings: sampled and PostScript functions as qpdf reads
// them (defaults for missing domains and ranges, key order in the written bytes, data
// read during the call), and function-based shadings as direct dictionaries, painted by
// mutool.
#include <rudadu/creator/pdfcreator.h>

#include "pdfcreator_testutil.h"
#include "document/pdfcolor_testutil.h"

#include <libdoc/doccolorspace.h>

#include <gtest/gtest.h>

#include <string>

using namespace PDF;
using pdfcreatortest::CNewDocument;
using pdfcreatortest::Json;
using pdfcreatortest::Written;

namespace {

// The result is a counted pointer, so a test can hold the stream beyond the creator's call and use
// it again.
RUV::CObjectPtr<RUV::CMemoryStream> Memory(std::string const& bytes)
{
    return RUV::CObjectPtr<RUV::CMemoryStream>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Has qpdf decode the stream of object n, so the result compares with the bytes before
// compression.
std::string Data(std::string const& path, int n)
{
    return vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " +
                                   vorlex_test::ShellQuote(path));
}

// Page 1 paints the shading over the whole page.
void PaintOnPage(CDocument& document, CObjectPtr const& pShading)
{
    // Replaces the page's Resources and Contents outright, so a page can show only one shading
    // made this way.
    CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    CObjectPtr const pShadings(new CDictionaryObject());
    // The name has to match the operand of sh in the content below. That operator needs no path:
    // it fills the current clip, here the whole page.
    pShadings->AddEntry("Sh0", pShading);
    CObjectPtr const pResources(new CDictionaryObject());
    pResources->AddEntry("Shading", pShadings);
    pPage->AddEntry("Resources", pResources);
    CObjectPtr const pContent = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    std::string const content = "q /Sh0 sh Q\n";
    // Bytes written to this filter end up Flate-encoded as the data of pContent.
    CByteStreamPtr const pFilter = pContent->GetEncodeFilter("FlateDecode", CObjectPtr());
    pFilter->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
    pPage->AddEntry("Contents", pContent);
}

} // namespace

TEST(PdfCreatorFunction, SampledAndPostScriptFunctions)
{
    CNewDocument<> doc;
    std::string const samples = "\x00\x80\xff\xff\x80\x00";
    auto const pSamples = Memory(samples);
    int const size[1] = {2};
    // One input and three outputs, with null for domain and range. The written function must then
    // hold one default pair 0 1 for the input and three for the outputs.
    CObjectPtr const pSampled = doc.creator.CreateSampledFunction(1, 3, nullptr, nullptr, size, 8, pSamples.get());
    // PDF allows streams only as indirect objects and bars them from object streams, hence a
    // reference whose category is eObjStmCategoryNone.
    ASSERT_TRUE(pSampled->IsReference());
    EXPECT_EQ(pSampled->GetObjStmCategory(), eObjStmCategoryNone);
    // Read while the call lasted: changing the stream now changes nothing written.
    pSamples->Seek(0);
    pSamples->WriteAll(reinterpret_cast<unsigned char const*>("XXXXXX"), 6);

    // Two pairs for the two inputs and one pair for the single output. With a grid of 2 by 2 at 8
    // bits the function needs exactly the four bytes given below.
    double const domain[4] = {0, 2, -1, 1};
    double const range[2] = {0, 0.5};
    int const size2[2] = {2, 2};
    auto const pSamples2 = Memory("\x10\x20\x30\x40");
    CObjectPtr const pSampled2 = doc.creator.CreateSampledFunction(2, 1, domain, range, size2, 8, pSamples2.get());
    // The program drops both inputs and leaves 1 0 0, which agrees with the two inputs and three
    // outputs declared in the call.
    auto const pProgram = Memory("{ pop pop 1 0 0 }");
    CObjectPtr const pPostScript = doc.creator.CreatePostScriptFunction(2, 3, nullptr, nullptr, pProgram.get());
    ASSERT_TRUE(pPostScript->IsReference());
    // The numbers are taken before writing and looked up in the file afterwards, so these checks
    // depend on the writer keeping object numbers.
    int const nSampled = pSampled->GetObjNumber();
    int const nSampled2 = pSampled2->GetObjNumber();
    int const nPostScript = pPostScript->GetObjNumber();
    // A function without inputs is refused with a null pointer.
    EXPECT_FALSE(RUV::IsObjectAddress(doc.creator.CreateSampledFunction(0, 3, nullptr, nullptr, size, 8, pSamples.get()).get()));

    // Writing comes before the check for the tools, so the writer runs even where the rest is
    // skipped.
    std::string const path = doc.Write("functions.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const sampled = Json(path, nSampled);
    // The JSON lists keys alphabetically. The comparison stops at Length because that value
    // depends on how the compressor packed the data.
    EXPECT_EQ(sampled.substr(0, sampled.find("\"/Length\"")),
              R"({"dict":{"/BitsPerSample":8,"/Domain":[0,1],"/Filter":"/FlateDecode","/FunctionType":0,)");
    EXPECT_NE(sampled.find(R"("/Range":[0,1,0,1,0,1],"/Size":[2],"/Type":"/Function")"), std::string::npos) << sampled;
    EXPECT_NE(sampled.find(R"("/FunctionType":0)"), std::string::npos) << sampled;
    // Only the raw bytes show the order in which the creator wrote the keys; the sorted JSON
    // cannot.
    EXPECT_TRUE(pdfcreatortest::InOrder(Written(path, nSampled),
                                        {"Type", "FunctionType", "Domain", "Range", "Size", "BitsPerSample"}))
        << Written(path, nSampled);
    EXPECT_EQ(Data(path, nSampled), samples);
    std::string const sampled2 = Json(path, nSampled2);
    EXPECT_NE(sampled2.find(R"("/Domain":[0,2,-1,1])"), std::string::npos) << sampled2;
    EXPECT_NE(sampled2.find(R"("/Range":[0,0.5],"/Size":[2,2])"), std::string::npos) << sampled2;
    EXPECT_EQ(Data(path, nSampled2), "\x10\x20\x30\x40");
    std::string const postscript = Json(path, nPostScript);
    // Here two inputs give two default pairs in Domain, and the check after it finds three pairs
    // in Range for the outputs.
    EXPECT_NE(postscript.find(R"("/Domain":[0,1,0,1],"/Filter":"/FlateDecode","/FunctionType":4,)"),
              std::string::npos)
        << postscript;
    EXPECT_NE(postscript.find(R"("/Range":[0,1,0,1,0,1],"/Type":"/Function")"), std::string::npos) << postscript;
    EXPECT_TRUE(pdfcreatortest::InOrder(Written(path, nPostScript), {"Type", "FunctionType", "Domain", "Range"}));
    EXPECT_EQ(Data(path, nPostScript), "{ pop pop 1 0 0 }");
}

TEST(PdfCreatorFunction, FunctionBasedShadings)
{
    CNewDocument<> doc;
    auto const pProgram = Memory("{ pop pop 1 0 0 }");
    CObjectPtr const pFunction = doc.creator.CreatePostScriptFunction(2, 3, nullptr, nullptr, pProgram.get());
    CColorSpace* const pRGB = doc.creator.CreateDeviceColorSpace("DeviceRGB");
    CColorSpace* const pCalRGB = doc.creator.CreateCalsRGBSpace();
    ASSERT_TRUE(pRGB && pCalRGB);
    // Maps the unit square to the page: (1, 1) goes to (612, 792). The default domain of 0 to 1 on
    // both axes therefore covers the page, and no Domain entry is written.
    CTransformMatrix const matrix(612, 0, 0, 792, 0, 0);
    CObjectPtr const pShading = doc.creator.CreateFunctionBasedShading(CRect(0, 0, 612, 792), pRGB,
                                                                       CColor::CreateRgbColor(0, 0, 1), &matrix, pFunction);
    ASSERT_TRUE(pShading->IsDictionary());
    // A direct dictionary has no object number of its own, which is why the test puts it in a
    // holder to look at it.
    EXPECT_FALSE(pShading->IsReference());
    EXPECT_LT(pShading->GetIndex("Domain"), 0);
    // A default colour and a null matrix leave their keys out altogether; neither is written as a
    // null or an identity value.
    CObjectPtr const pBare = doc.creator.CreateFunctionBasedShading(CRect(0, 0, 1, 1), pCalRGB, CColor(), nullptr, pFunction);
    EXPECT_LT(pBare->GetIndex("Background"), 0);
    EXPECT_LT(pBare->GetIndex("Matrix"), 0);
    EXPECT_LT(pBare->GetIndex("Domain"), 0);
    EXPECT_FALSE(RUV::IsObjectAddress(
        doc.creator.CreateFunctionBasedShading(CRect(0, 0, 1, 1), nullptr, CColor(), nullptr, pFunction).get()));
    PaintOnPage(doc.creator, pShading);
    // Nothing in the document refers to this object. It is found by its number alone, and shows
    // both shadings written in place.
    CObjectPtr const pHolder = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pHolder->AddEntry("A", pShading);
    pHolder->AddEntry("B", pBare);
    int const nHolder = pHolder->GetObjNumber();
    int const nFunction = pFunction->GetObjNumber();
    // The calibrated space is written as a reference, unlike DeviceRGB, which is a plain name, so
    // the expected text needs its number.
    int const nCalRGB = pCalRGB->GetObject()->GetObjNumber();

    std::string const path = doc.Write("shading.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const f = std::to_string(nFunction) + " 0 R";
    EXPECT_EQ(Json(path, nHolder),
              "{\"/A\":{\"/BBox\":[0,0,612,792],\"/Background\":[0,0,1],\"/ColorSpace\":\"/DeviceRGB\",\"/Function\":\"" + f +
                  "\",\"/Matrix\":[612,0,0,792,0,0],\"/ShadingType\":1,\"/Type\":\"/Shading\"},"
                  "\"/B\":{\"/BBox\":[0,0,1,1],\"/ColorSpace\":\"" + std::to_string(nCalRGB) + " 0 R\",\"/Function\":\"" +
                  f + "\",\"/ShadingType\":1,\"/Type\":\"/Shading\"}}");
    EXPECT_TRUE(pdfcreatortest::InOrder(Written(path, nHolder), {"Type", "ShadingType", "ColorSpace", "Background",
                                                                 "BBox", "Function", "Matrix"}))
        << Written(path, nHolder);
    // A plain return and not a skip: the checks on the structure have run by now and should count
    // as passed.
    if (!vorlex_test::HaveTool("mutool"))
        return;
    std::string const pnm = path + ".pnm";
    std::string const out = vorlex_test::RunCommand("mutool draw -q -c rgb -r 9 -o " + vorlex_test::ShellQuote(pnm) + " " +
                                                    vorlex_test::ShellQuote(path) + " 1 2>&1");
    pdfcolortest::CImage const image = pdfcolortest::ReadPnm(pnm);
    ASSERT_FALSE(image.Empty()) << out;
    unsigned char const* pPixel = image.At(image.nWidth / 2, image.nHeight / 2);
    // Red can only come from the function, as the Background given to the shading is blue.
    EXPECT_GT(pPixel[0], 240);
    EXPECT_LT(pPixel[1], 15);
    EXPECT_LT(pPixel[2], 15);
}
