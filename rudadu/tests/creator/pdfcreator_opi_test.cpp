// The creator's OPI dictionaries as qpdf and pikepdf read them: the single version key,
// its entries in the written order with their kinds (Version and Position reals, Size
// and CropRect integers, F a text string), placed on an image XObject by the caller.
#include <rudadu/creator/pdfcreator.h>

#include "pdfcreator_pike.h"
#include "pdfcreator_testutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace PDF;
using pdfcreatortest::CNewDocument;
using pdfcreatortest::InOrder;
using pdfcreatortest::Json;
using pdfcreatortest::Pike;
using pdfcreatortest::Written;

TEST(PdfCreatorOPI, VersionDictionary)
{
    CNewDocument<> doc;
    CObjectPtr const pOPI = doc.creator.CreateOPI("proxy.tif", 100, 50, 0, 0, 0, 50, 100, 50, 100, 0);
    ASSERT_TRUE(pOPI->IsDictionary());
    EXPECT_FALSE(pOPI->IsReference());
    EXPECT_EQ(pOPI->GetSize(), 1);
    // Corners in argument order, not sorted; a UTF-8 file name (with its mark) outside
    // PDFDocEncoding becomes UTF-16.
    CObjectPtr const pTurned =
        doc.creator.CreateOPI("\xef\xbb\xbf\xce\xa9.tif", INT_MAX, 1, 1.5, 2, 3, 4.25, 5, 6, 7, -8);
    CObjectPtr const pEmpty = doc.creator.CreateOPI(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

    // The caller places them: on an image XObject and in a holder.
    CObjectPtr const pImage = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    unsigned char const pixel = 0x80;
    pImage->GetEncodeFilter(nullptr, CObjectPtr())->WriteAll(&pixel, 1);
    pImage->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pImage->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
    pImage->AddEntry("Width", CObjectPtr(new CIntegerObject(1)));
    pImage->AddEntry("Height", CObjectPtr(new CIntegerObject(1)));
    pImage->AddEntry("ColorSpace", CObjectPtr(new CNameObject("DeviceGray")));
    pImage->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
    pImage->AddEntry("OPI", pOPI);
    CObjectPtr const pHolder = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pHolder->AddEntry("A", pTurned);
    pHolder->AddEntry("B", pEmpty);
    int const nImage = pImage->GetObjNumber();
    int const nHolder = pHolder->GetObjNumber();

    std::string const path = doc.Write("opi.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const image = Json(path, nImage);
    EXPECT_NE(image.find("\"/OPI\":{\"/1.3\":{\"/CropRect\":[0,0,100,50],\"/F\":\"u:proxy.tif\","
                         "\"/Position\":[0,0,0,50,100,50,100,0],\"/Size\":[100,50],\"/Type\":\"/OPI\","
                         "\"/Version\":1.3}}"),
              std::string::npos)
        << image;
    std::string const written = Written(path, nImage);
    EXPECT_TRUE(InOrder(written, {"OPI", "1.3", "Type", "Version", "F", "Size", "Position", "CropRect"})) << written;
    EXPECT_NE(written.find("/Version 1.3"), std::string::npos) << written;
    EXPECT_NE(written.find("/F (proxy.tif)"), std::string::npos) << written;
    // Reals of whole values are written without a point (the object layer's number
    // form), so pikepdf reads those as integers.
    EXPECT_EQ(Pike(path, nImage, "/OPI"), "{/1.3={/CropRect=[i:0 i:0 i:100 i:50] /F=s:(proxy.tif) "
                                          "/Position=[i:0 i:0 i:0 i:50 i:100 i:50 i:100 i:0] /Size=[i:100 i:50] "
                                          "/Type=/OPI /Version=r:1.3}}");
    EXPECT_EQ(Pike(path, nHolder, "/A /1.3"),
              "{/CropRect=[i:0 i:0 i:2147483647 i:1] /F=s:(\xce\xa9.tif) /Position=[r:1.5 i:2 i:3 r:4.25 i:5 i:6 i:7 i:-8] "
              "/Size=[i:2147483647 i:1] /Type=/OPI /Version=r:1.3}");
    EXPECT_EQ(Pike(path, nHolder, "/B /1.3 /F"), "s:()");
    EXPECT_NE(Written(path, nHolder).find("/F <FEFF03A9002E007400690066>"), std::string::npos) << Written(path, nHolder);
}
