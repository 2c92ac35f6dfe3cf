// The creator's forms from outside content: reference, PostScript and external-file form
// XObjects as qpdf reads them (keys in the written order, optional keys left out, no
// Resources or Matrix), their stream data, and a page painting them as mutool draws it.
#include <rudadu/creator/pdfcreator.h>

#include "pdfcreator_pike.h"
#include "pdfcreator_testutil.h"
#include "document/pdfcolor_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>

using namespace PDF;
using pdfcreatortest::CNewDocument;
using pdfcreatortest::InOrder;
using pdfcreatortest::Json;
using pdfcreatortest::Written;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Decodes the stream of object n through qpdf, so a caller compares plain text instead of zlib
// bytes. Errors go to /dev/null, which keeps qpdf's warnings out of the compared string.
std::string Data(std::string const& path, int n)
{
    return RunCommand("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " + ShellQuote(path) +
                      " 2>/dev/null");
}

// Returns the stream's bytes as stored in the file, with no filter undone. The reference form
// needs this view, because its body is a bare placeholder space whose exact content is being
// checked.
std::string Raw(std::string const& path, int n)
{
    return RunCommand("qpdf --show-object=" + std::to_string(n) + " --raw-stream-data " + ShellQuote(path) +
                      " 2>/dev/null");
}

// Builds a new dictionary on each call, so two forms made from the same name do not share one
// specification. The string in F comes back as "u:other.pdf" in qpdf's JSON and as "s:(other.pdf)"
// from Pike.
CObjectPtr FileSpec(char const* szName)
{
    CObjectPtr const pSpec(new CDictionaryObject());
    pSpec->AddEntry("Type", CObjectPtr(new CNameObject("Filespec")));
    pSpec->AddEntry("F", CObjectPtr(new CStringObject(CString(szName))));
    return pSpec;
}

// Spells an indirect reference as qpdf's JSON does, with generation 0: object 7 gives "7 0 R".
std::string Ref(int n)
{
    return std::to_string(n) + " 0 R";
}

// The dictionary part of the compact JSON without Length, whose value depends on zlib.
std::string WithoutLength(std::string json)
{
    // The pattern includes the comma before the key, so Length has to follow another key. It does
    // here, because the expected JSON lists its keys alphabetically and BBox comes first.
    size_t const at = json.find(",\"/Length\":");
    // Erases from that comma up to the next comma or closing brace; starting the search at at + 1
    // steps over the comma itself. For example, "/FormType":1,"/Length":57,"/Subtype" becomes
    // "/FormType":1,"/Subtype". Text without the key comes back unchanged.
    if (at != std::string::npos)
        json.erase(at, json.find_first_of(",}", at + 1) - at);
    return json;
}

} // namespace

TEST(PdfCreatorExternalForm, ReferenceForms)
{
    CNewDocument<> doc;
    // The last argument is the page of the target file and is written to Ref as given: 0 here and
    // 2 for the second form, with no shift to counting from one.
    CObjectPtr const pForm = doc.creator.CreateReferenceForm(CRect(0, 0, 300, 200), FileSpec("other.pdf"), 0);
    CObjectPtr const pThird = doc.creator.CreateReferenceForm(CRect(10, 10, 20, 20), FileSpec("other.pdf"), 2);
    ASSERT_TRUE(pForm->IsReference());
    // The form is a stream object, and PDF does not allow streams inside object streams, hence the
    // category None.
    EXPECT_EQ(pForm->GetObjStmCategory(), eObjStmCategoryNone);
    // The numbers are taken before writing because the checks below look the forms up in the
    // finished file by object number.
    int const nForm = pForm->GetObjNumber();
    int const nThird = pThird->GetObjNumber();
    // Painted on the page: a reader that does not follow Ref paints nothing.
    CObjectPtr const pPage = doc.creator.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    CObjectPtr const pForms(new CDictionaryObject());
    // The key must match the name in the content's "/Fm0 Do", otherwise the page would paint an
    // unknown resource.
    pForms->AddEntry("Fm0", pForm);
    CObjectPtr const pResources(new CDictionaryObject());
    pResources->AddEntry("XObject", pForms);
    pPage->AddEntry("Resources", pResources);
    CObjectPtr const pContent = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    // The blue rectangle fills y 700 to 792. The matrix then scales the form's 300 by 200 box by 2
    // and 3, so it covers 600 by 600 points and stays below the band.
    std::string const content = "0 0 1 rg 0 700 612 92 re f q 2 0 0 3 0 0 cm /Fm0 Do Q\n";
    pContent->GetEncodeFilter(nullptr, CObjectPtr())
        ->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
    pPage->AddEntry("Contents", pContent);

    std::string const path = doc.Write("reference-form.pdf");
    // The document is written before this check, so creating and writing the forms is exercised
    // even where the reading tools are absent.
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    // The JSON has its keys sorted, so it proves the content but not the written order; InOrder
    // checks that separately below. Length is 1 because the body is a single space.
    EXPECT_EQ(Json(path, nForm), "{\"dict\":{\"/BBox\":[0,0,300,200],\"/FormType\":1,\"/Length\":1,\"/Ref\":{\"/F\":"
                                 "{\"/F\":\"u:other.pdf\",\"/Type\":\"/Filespec\"},\"/Page\":0},"
                                 "\"/Subtype\":\"/Form\",\"/Type\":\"/XObject\"}}");
    EXPECT_NE(Json(path, nThird).find("\"/Page\":2}"), std::string::npos) << Json(path, nThird);
    // Pike marks the kind of each value, i: for integers and s: for strings, so a number written
    // as a real or a name written as a string would show up here.
    EXPECT_EQ(pdfcreatortest::Pike(path, nForm), "{/BBox=[i:0 i:0 i:300 i:200] /FormType=i:1 /Length=i:1 "
                                                 "/Ref={/F={/F=s:(other.pdf) /Type=/Filespec} /Page=i:0} "
                                                 "/Subtype=/Form /Type=/XObject}");
    std::string const written = Written(path, nForm);
    EXPECT_TRUE(InOrder(written, {"Type", "Subtype", "FormType", "BBox", "Ref", "F", "Page"})) << written;
    EXPECT_EQ(written.find("/Filter"), std::string::npos) << written;
    EXPECT_EQ(Raw(path, nForm), " ");
    if (!vorlex_test::HaveTool("mutool"))
        return;
    std::string const pnm = path + ".pnm";
    // At 9 dpi one pixel covers 8 points, so the 92 point band is about 11 rows high and row 1
    // lies well inside it.
    std::string const out = RunCommand("mutool draw -q -c rgb -r 9 -o " + ShellQuote(pnm) + " " + ShellQuote(path) + " 1 2>&1");
    pdfcolortest::CImage const image = pdfcolortest::ReadPnm(pnm);
    ASSERT_FALSE(image.Empty()) << out;
    // The blue band above the form is drawn; the form's area stays white.
    EXPECT_GT(image.At(image.nWidth / 2, 1)[2], 240);
    EXPECT_LT(image.At(image.nWidth / 2, 1)[0], 15);
    // Sampling starts a quarter down: on a page 792 points high that is y 594, just inside the
    // form's 600 point area. Green is tested because both blue and black paint would bring it
    // close to 0, while white keeps it at 255.
    for (int y = image.nHeight / 4; y < image.nHeight; y += 5)
        for (int x = 0; x < image.nWidth; x += 5)
            ASSERT_GT(image.At(x, y)[1], 240) << x << "," << y;
}

TEST(PdfCreatorExternalForm, PostScriptForms)
{
    CNewDocument<> doc;
    std::string const code = "0 0 moveto 100 100 lineto stroke\n";
    // Both forms are given this one stream, and its bytes are fetched only during Write, so pCode
    // has to stay alive until then.
    RUV::CObjectPtr<RUV::CMemoryStream> const pCode(new RUV::CMemoryStream());
    pCode->WriteAll(reinterpret_cast<unsigned char const*>(code.data()), code.size());
    CObjectPtr const pLevel1 = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pLevel1->GetEncodeFilter(nullptr, CObjectPtr())->WriteAll(reinterpret_cast<unsigned char const*>("newpath"), 7);
    // The last argument chooses the dictionary's shape: false gives Subtype PS, true gives Subtype
    // Form with Subtype2 PS. An empty Level1 pointer leaves that key out, and a null stream still
    // makes a form, with empty data.
    CObjectPtr const pPS = doc.creator.CreatePostScriptForm(CRect(0, 0, 100, 100), pCode.get(), CObjectPtr(), false);
    CObjectPtr const pForm = doc.creator.CreatePostScriptForm(CRect(0, 0, 50, 60), pCode.get(), pLevel1, true);
    CObjectPtr const pEmpty = doc.creator.CreatePostScriptForm(CRect(0, 0, 1, 1), nullptr, CObjectPtr(), false);
    ASSERT_TRUE(pPS->IsReference() && pForm->IsReference() && pEmpty->IsReference());
    EXPECT_EQ(pPS->GetObjStmCategory(), eObjStmCategoryNone);
    // The stream is read when the form is written, from its start: what is added now is
    // written too, wherever the stream's position stands.
    std::string const more = "showpage\n";
    pCode->WriteAll(reinterpret_cast<unsigned char const*>(more.data()), more.size());
    int const nPS = pPS->GetObjNumber();
    int const nForm = pForm->GetObjNumber();
    int const nEmpty = pEmpty->GetObjNumber();
    int const nLevel1 = pLevel1->GetObjNumber();

    std::string const path = doc.Write("postscript-form.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(WithoutLength(Json(path, nPS)), "{\"dict\":{\"/BBox\":[0,0,100,100],\"/Filter\":\"/FlateDecode\","
                                              "\"/FormType\":1,\"/Subtype\":\"/PS\",\"/Type\":\"/XObject\"}}");
    EXPECT_EQ(WithoutLength(Json(path, nForm)),
              "{\"dict\":{\"/BBox\":[0,0,50,60],\"/Filter\":\"/FlateDecode\",\"/FormType\":1,\"/Level1\":\"" +
                  Ref(nLevel1) + "\",\"/Subtype\":\"/Form\",\"/Subtype2\":\"/PS\",\"/Type\":\"/XObject\"}}");
    EXPECT_TRUE(InOrder(Written(path, nPS), {"Type", "Subtype", "FormType", "BBox"})) << Written(path, nPS);
    EXPECT_EQ(pdfcreatortest::Pike(path, nForm, "/Subtype2"), "/PS");
    EXPECT_EQ(pdfcreatortest::Pike(path, nForm, "/Level1"), "R:" + std::to_string(nLevel1));
    EXPECT_TRUE(InOrder(Written(path, nForm), {"Type", "Subtype", "Subtype2", "FormType", "BBox", "Level1"}))
        << Written(path, nForm);
    // "/DecodeParms" must be absent too: the data is deflated without parameters.
    for (int n : {nPS, nForm}) {
        EXPECT_EQ(Written(path, n).find("/Resources"), std::string::npos);
        EXPECT_EQ(Written(path, n).find("/Matrix"), std::string::npos);
        EXPECT_EQ(Written(path, n).find("/DecodeParms"), std::string::npos);
        // Both forms decode to all 42 bytes, 33 of code and 9 of more, although they share one
        // stream. Reading it for the first form leaves the position at the end, so the second
        // passes only if the stream is rewound for each form.
        EXPECT_EQ(Data(path, n), code + more);
    }
    EXPECT_EQ(Data(path, nEmpty), "");
}

TEST(PdfCreatorExternalForm, FormsFromFiles)
{
    CNewDocument<> doc;
    CObjectPtr const pParms(new CDictionaryObject());
    pParms->AddEntry("Predictor", CObjectPtr(new CIntegerObject(12)));
    // A null filter name and an empty parameter pointer leave out FFilter and FDecodeParms, as the
    // first JSON below shows.
    CObjectPtr const pBare = doc.creator.CreateFormFromFile(CRect(0, 0, 10, 20), FileSpec("data.bin"), nullptr, CObjectPtr());
    CObjectPtr const pFull = doc.creator.CreateFormFromFile(CRect(0, 0, 30, 40), FileSpec("data.z"), "FlateDecode", pParms);
    ASSERT_TRUE(pBare->IsReference() && pFull->IsReference());
    EXPECT_EQ(pFull->GetObjStmCategory(), eObjStmCategoryNone);
    int const nBare = pBare->GetObjNumber();
    int const nFull = pFull->GetObjNumber();

    std::string const path = doc.Write("file-form.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(Json(path, nBare), "{\"dict\":{\"/BBox\":[0,0,10,20],\"/F\":{\"/F\":\"u:data.bin\",\"/Type\":\"/Filespec\"},"
                                 "\"/FormType\":1,\"/Length\":1,\"/Subtype\":\"/Form\",\"/Type\":\"/XObject\"}}");
    // The filter belongs to the external file's data, so it is written as FFilter and
    // FDecodeParms. The stream's own body stays an unfiltered space, with Length 1.
    EXPECT_EQ(Json(path, nFull),
              "{\"dict\":{\"/BBox\":[0,0,30,40],\"/F\":{\"/F\":\"u:data.z\",\"/Type\":\"/Filespec\"},"
              "\"/FDecodeParms\":{\"/Predictor\":12},\"/FFilter\":\"/FlateDecode\",\"/FormType\":1,\"/Length\":1,"
              "\"/Subtype\":\"/Form\",\"/Type\":\"/XObject\"}}");
    EXPECT_EQ(pdfcreatortest::Pike(path, nFull), "{/BBox=[i:0 i:0 i:30 i:40] /F={/F=s:(data.z) /Type=/Filespec} "
                                                 "/FDecodeParms={/Predictor=i:12} /FFilter=/FlateDecode /FormType=i:1 "
                                                 "/Length=i:1 /Subtype=/Form /Type=/XObject}");
    EXPECT_TRUE(InOrder(Written(path, nFull), {"Type", "Subtype", "FormType", "BBox", "F", "FFilter", "FDecodeParms"}))
        << Written(path, nFull);
    for (int n : {nBare, nFull}) {
        std::string const written = Written(path, n);
        // This search does not trip over FFilter, because the slash in the pattern must stand
        // directly before "Filter".
        EXPECT_EQ(written.find("/Filter"), std::string::npos) << written;
        EXPECT_EQ(written.find("/Resources"), std::string::npos) << written;
        EXPECT_EQ(written.find("/Matrix"), std::string::npos) << written;
        // Pins the bytes around the placeholder: one space as the body, then a line end before
        // endstream that Length does not count.
        EXPECT_NE(written.find(">>\nstream\n \nendstream"), std::string::npos) << written;
    }
}
