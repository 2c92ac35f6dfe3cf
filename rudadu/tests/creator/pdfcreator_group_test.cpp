// The creator's small factories: transparency groups, soft masks and alternate images as
// qpdf reads them (keys in the written order, flags written or left out), a group and a
// soft mask painted by mutool, outlines as mutool and pikepdf read them, and annotations
// of a subtype with their rectangle and appearance.
#include <rudadu/creator/pdfcreator.h>

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfoutline.h>

#include "pdfcreator_pike.h"
#include "pdfcreator_testutil.h"
#include "document/pdfcolor_testutil.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace PDF;
using pdfcreatortest::CNewDocument;
using pdfcreatortest::InOrder;
using pdfcreatortest::Json;
using pdfcreatortest::Written;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Looked up through the page tree each time; the new document already has one page at index 0.
CObjectPtr FirstPage(CDocument& document)
{
    return document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
}

// A form XObject painting the content, with the resources and group when given.
CObjectPtr Form(CDocument& document, std::string const& content, CRect const& box,
                CObjectPtr const& pResources = CObjectPtr(), CObjectPtr const& pGroup = CObjectPtr())
{
    // The form is an indirect stream object, so one form can be named from several dictionaries by
    // its number.
    CObjectPtr const pForm = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    CByteStreamPtr const pData = pForm->GetEncodeFilter(nullptr, CObjectPtr());
    pData->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("BBox", static_cast<CObjectPtr>(box));
    // An argument left at its default leaves the key out, so a form without a group has no Group
    // entry at all.
    if (RUV::IsObjectAddress(pResources.get()))
        pForm->AddEntry("Resources", pResources);
    if (RUV::IsObjectAddress(pGroup.get()))
        pForm->AddEntry("Group", pGroup);
    return pForm;
}

// A direct dictionary with a single entry, enough for a resource category such as ExtGState or
// XObject.
CObjectPtr Dict(char const* szKey, CObjectPtr const& pValue)
{
    CObjectPtr const pDict(new CDictionaryObject());
    pDict->AddEntry(szKey, pValue);
    return pDict;
}

// Puts values under one numbered object so that the tools can show direct dictionaries, which have
// no number to ask for. The caller has to keep that number when nothing else refers to the holder.
CObjectPtr Holder(CDocument& document, std::vector<std::pair<char const*, CObjectPtr>> const& entries)
{
    CObjectPtr const pHolder = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    for (auto const& entry : entries)
        pHolder->AddEntry(entry.first, entry.second);
    return pHolder;
}

// The form in which qpdf's JSON gives a reference; new objects have generation 0.
std::string Ref(int n)
{
    return std::to_string(n) + " 0 R";
}

} // namespace

TEST(PdfCreatorGroup, GroupsSoftMasksAndAlternates)
{
    CNewDocument<> doc;
    CColorSpace* const pRGB = doc.creator.CreateDeviceColorSpace("DeviceRGB");
    CColorSpace* const pCalRGB = doc.creator.CreateCalsRGBSpace();
    ASSERT_TRUE(pRGB && pCalRGB);
    // The two groups differ in every argument: a device space by name with both flags off, and a
    // calibrated space by reference with both on. False flags are still written, as the expected
    // text shows.
    CObjectPtr const pPlain = doc.creator.CreateTransparencyGroup(pRGB, false, false);
    CObjectPtr const pIsolated = doc.creator.CreateTransparencyGroup(pCalRGB, true, true);
    ASSERT_TRUE(pPlain->IsDictionary());
    EXPECT_FALSE(pPlain->IsReference());
    // Without a colour space no group is made and the result is null.
    EXPECT_FALSE(RUV::IsObjectAddress(doc.creator.CreateTransparencyGroup(nullptr, true, false).get()));

    CObjectPtr const pGroupForm = Form(doc.creator, "1 g 0 0 10 10 re f\n", CRect(0, 0, 10, 10), CObjectPtr(), pPlain);
    // Both masks use the same form, so only the S entry may differ: true gives Alpha and false
    // gives Luminosity.
    CObjectPtr const pAlpha = doc.creator.CreateSoftMask(true, pGroupForm);
    CObjectPtr const pLuminosity = doc.creator.CreateSoftMask(false, pGroupForm);
    EXPECT_FALSE(pAlpha->IsReference());

    // Only the reference to this object is compared, so an almost empty form will do.
    CObjectPtr const pImage = Form(doc.creator, " ", CRect(0, 0, 1, 1));
    CObjectPtr const pLayer = Holder(doc.creator, {{"Type", CObjectPtr(new CNameObject("OCG"))},
                                                   {"Name", CObjectPtr(new CStringObject(CString("Layer")))}});
    // With false and no layer the dictionary holds nothing but Image. The second call sets both,
    // which adds DefaultForPrinting and OC.
    CObjectPtr const pBare = doc.creator.CreateAlternate(false, pImage, CObjectPtr());
    CObjectPtr const pFull = doc.creator.CreateAlternate(true, pImage, pLayer);
    EXPECT_FALSE(pFull->IsReference());

    int const nHolder = Holder(doc.creator, {{"A", pPlain}, {"B", pIsolated}, {"C", pAlpha}, {"D", pLuminosity},
                                             {"E", pBare}, {"F", pFull}})
                            ->GetObjNumber();
    int const nCalRGB = pCalRGB->GetObject()->GetObjNumber();
    int const nGroupForm = pGroupForm->GetObjNumber();
    int const nImage = pImage->GetObjNumber();
    int const nLayer = pLayer->GetObjNumber();

    std::string const path = doc.Write("groups.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(Json(path, nHolder),
              "{\"/A\":{\"/CS\":\"/DeviceRGB\",\"/I\":false,\"/K\":false,\"/S\":\"/Transparency\",\"/Type\":\"/Group\"},"
              "\"/B\":{\"/CS\":\"" + Ref(nCalRGB) + "\",\"/I\":true,\"/K\":true,\"/S\":\"/Transparency\",\"/Type\":\"/Group\"},"
              "\"/C\":{\"/G\":\"" + Ref(nGroupForm) + "\",\"/S\":\"/Alpha\",\"/Type\":\"/Mask\"},"
              "\"/D\":{\"/G\":\"" + Ref(nGroupForm) + "\",\"/S\":\"/Luminosity\",\"/Type\":\"/Mask\"},"
              "\"/E\":{\"/Image\":\"" + Ref(nImage) + "\"},"
              "\"/F\":{\"/DefaultForPrinting\":true,\"/Image\":\"" + Ref(nImage) + "\",\"/OC\":\"" + Ref(nLayer) + "\"}}");
    // pikepdf reads the same object a second time, and its text marks the type of a value: b: for
    // a boolean and R: for a reference. A flag written as a name or string would show here.
    EXPECT_EQ(pdfcreatortest::Pike(path, nHolder),
              "{/A={/CS=/DeviceRGB /I=b:false /K=b:false /S=/Transparency /Type=/Group} "
              "/B={/CS=R:" + std::to_string(nCalRGB) + " /I=b:true /K=b:true /S=/Transparency /Type=/Group} "
              "/C={/G=R:" + std::to_string(nGroupForm) + " /S=/Alpha /Type=/Mask} "
              "/D={/G=R:" + std::to_string(nGroupForm) + " /S=/Luminosity /Type=/Mask} "
              "/E={/Image=R:" + std::to_string(nImage) + "} "
              "/F={/DefaultForPrinting=b:true /Image=R:" + std::to_string(nImage) + " /OC=R:" + std::to_string(nLayer) + "}}");
    std::string const written = Written(path, nHolder);
    // The list runs through the nested dictionaries from A to F in one line, so Type and S come
    // back for each one that has them. It is checked on the raw bytes because both readers above
    // sort the keys.
    EXPECT_TRUE(InOrder(written, {"A", "Type", "S", "CS", "I", "K", "B", "Type", "S", "CS", "I", "K", "C", "Type", "S",
                                  "G", "D", "Type", "S", "G", "E", "Image", "F", "Image", "DefaultForPrinting", "OC"}))
        << written;
}

// A red page painted through a luminosity soft mask whose group is white on the left
// half and black on the right, inside an isolated knockout group: red stays on the left
// only. A second group at half opacity shows the group's own blending.
TEST(PdfCreatorGroup, GroupAndSoftMaskPainted)
{
    CNewDocument<> doc;
    CColorSpace* const pRGB = doc.creator.CreateDeviceColorSpace("DeviceRGB");
    CColorSpace* const pGray = doc.creator.CreateDeviceColorSpace("DeviceGray");
    ASSERT_TRUE(pRGB && pGray);
    CRect const page(0, 0, 612, 792);
    // The page is 612 points wide, so the mask is white from 0 to 306 and black from there on. In
    // a gray group the luminosity is the gray value itself: 1 lets the paint through and 0 stops
    // it.
    CObjectPtr const pMaskForm =
        Form(doc.creator, "1 g 0 0 306 792 re f 0 g 306 0 306 792 re f\n", page, CObjectPtr(),
             doc.creator.CreateTransparencyGroup(pGray, true, false));
    CObjectPtr const pMaskState(new CDictionaryObject());
    pMaskState->AddEntry("Type", CObjectPtr(new CNameObject("ExtGState")));
    pMaskState->AddEntry("SMask", doc.creator.CreateSoftMask(false, pMaskForm));
    CObjectPtr const pHalf(new CDictionaryObject());
    // The lower-case ca is the alpha for fills, which is what the f operator in the band uses.
    pHalf->AddEntry("ca", CObjectPtr(new CRealObject(0.5)));
    // Both forms get this one dictionary and each picks its own state by name, GS0 for the mask
    // and GS1 for the half opacity.
    CObjectPtr const pStates(new CDictionaryObject());
    pStates->AddEntry("GS0", pMaskState);
    pStates->AddEntry("GS1", pHalf);
    CObjectPtr const pInner =
        Form(doc.creator, "/GS0 gs 1 0 0 rg 0 0 612 792 re f\n", page, Dict("ExtGState", pStates),
             doc.creator.CreateTransparencyGroup(pRGB, true, true));
    // Blue over blue at half opacity inside a group: the group composites once, so the
    // band is light blue (0.5 alpha over white), not the darker blue of two layers.
    CObjectPtr const pBand =
        Form(doc.creator, "/GS1 gs 0 0 1 rg 0 0 612 100 re f 0 0 612 100 re f\n", page, Dict("ExtGState", pStates),
             doc.creator.CreateTransparencyGroup(pRGB, true, true));
    CObjectPtr const pForms(new CDictionaryObject());
    pForms->AddEntry("Fm0", pInner);
    pForms->AddEntry("Fm1", pBand);
    CObjectPtr const pPage = FirstPage(doc.creator);
    pPage->AddEntry("Resources", Dict("XObject", pForms));
    CObjectPtr const pContent = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    // The order matters at the lower left, where the band is painted over the red. The red form
    // sets its mask inside itself, and a form's graphics state ends with it, so the band is not
    // masked.
    std::string const content = "/Fm0 Do /Fm1 Do\n";
    pContent->GetEncodeFilter(nullptr, CObjectPtr())
        ->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
    pPage->AddEntry("Contents", pContent);

    std::string const path = doc.Write("softmask.pdf");
    if (!pdfcreatortest::HavePeers() || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf, mutool or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const pnm = path + ".pnm";
    std::string const out =
        RunCommand("mutool draw -q -c rgb -r 9 -o " + ShellQuote(pnm) + " " + ShellQuote(path) + " 1 2>&1");
    pdfcolortest::CImage const image = pdfcolortest::ReadPnm(pnm);
    ASSERT_FALSE(image.Empty()) << out;
    // A quarter of the width is x = 153, well inside the white half of the mask, and the middle
    // height is clear of the band.
    unsigned char const* pLeft = image.At(image.nWidth / 4, image.nHeight / 2);
    EXPECT_GT(pLeft[0], 240);
    EXPECT_LT(pLeft[1], 15);
    EXPECT_LT(pLeft[2], 15);
    // Three quarters of the width is x = 459, under the black half, where the white page must show
    // unchanged.
    unsigned char const* pRight = image.At(3 * image.nWidth / 4, image.nHeight / 2);
    EXPECT_GT(pRight[0], 240);
    EXPECT_GT(pRight[1], 240);
    EXPECT_GT(pRight[2], 240);
    // At 9 dpi a pixel is 8 points, so this row lies about 20 points above the bottom, inside the
    // band of 100. The right side is used because the mask left it white there.
    unsigned char const* pBandPixel = image.At(3 * image.nWidth / 4, image.nHeight - 3);
    // Half of blue over white leaves 255 * 0.5, about 128, in red and green. Two layers would
    // leave 255 * 0.25, about 64, far outside the tolerance.
    EXPECT_NEAR(pBandPixel[0], 128, 12);
    EXPECT_NEAR(pBandPixel[1], 128, 12);
    EXPECT_GT(pBandPixel[2], 240);
}

TEST(PdfCreatorGroup, Outlines)
{
    CNewDocument<> doc;
    // Adds the second page, which the destination of Chapter 2 needs at index 1.
    pdfdoctest::AddPage(doc.creator);
    COutline* const pRoot = doc.creator.CreateOutlines();
    ASSERT_NE(pRoot, nullptr);
    // A second call must hand back the same root, not start another tree.
    EXPECT_EQ(doc.creator.CreateOutlines(), pRoot);
    EXPECT_FALSE(pRoot->HasChildren());

    CObjectPtr const pKids = doc.creator.GetCatalog()->GetEntry("Pages")->GetEntry("Kids");
    // Builds an explicit destination: the page reference, then either Fit or XYZ with left 0, top
    // 700 and zoom 0, which in PDF means that the viewer keeps its zoom.
    auto Destination = [&](int nPage, bool bFit) {
        CObjectPtr const pDest(new CArrayObject());
        pDest->Add(pKids->GetAt(nPage));
        if (bFit) {
            pDest->Add(CObjectPtr(new CNameObject("Fit")));
        } else {
            pDest->Add(CObjectPtr(new CNameObject("XYZ")));
            pDest->Add(CObjectPtr(new CIntegerObject(0)));
            pDest->Add(CObjectPtr(new CIntegerObject(700)));
            pDest->Add(CObjectPtr(new CIntegerObject(0)));
        }
        return pDest;
    };
    COutlineItem* const pFirst = doc.creator.AddOutlineItem(pRoot, CString("Chapter 1"), Destination(0, false));
    COutlineItem* const pSecond = doc.creator.AddOutlineItem(pRoot, CString("Chapter 2"), Destination(1, true));
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_EQ(pFirst->GetParent(), pRoot);
    EXPECT_EQ(pFirst->GetNext(), pSecond);
    // Goes under the first chapter and not under the root, so it does not count among the root's
    // children below.
    EXPECT_EQ(doc.creator.AddOutlineItem(pFirst, CString("Section 1.1"), CObjectPtr())->GetParent(), pFirst);
    // Without a parent nothing is made, and the result is null.
    EXPECT_EQ(doc.creator.AddOutlineItem(nullptr, CString("None"), CObjectPtr()), nullptr);

    // An item attached to nothing, which the caller then places after the others.
    RUV::CObjectPtr<COutlineItem> const pLoose(doc.creator.CreateOutlineItem(CString("Appendix"), CObjectPtr()));
    // The loose item is held by a counted pointer, since no parent holds it yet; the items added
    // to the tree are kept as raw pointers.
    ASSERT_NE(pLoose.get(), nullptr);
    EXPECT_EQ(pLoose->GetParent(), nullptr);
    EXPECT_FALSE(RUV::IsObjectAddress(pLoose->GetDestination().get()));
    // Still the two chapters: creating the loose item has not touched the tree.
    EXPECT_EQ(pRoot->GetChildren().size(), 2);
    pRoot->AddChild(pLoose.get());
    ASSERT_EQ(pRoot->GetChildren().size(), 3);
    EXPECT_EQ(pRoot->GetLast(), pLoose.get());

    // Nothing is in the catalog until the caller stores and links the root.
    EXPECT_LT(doc.creator.GetCatalog()->GetIndex("Outlines"), 0);
    // Store comes after the last AddChild, so the objects it makes include the Appendix. The
    // object it returns is what the catalog has to refer to.
    PDF::CObject* const pRootObject = pRoot->Store(&doc.creator);
    ASSERT_NE(pRootObject, nullptr);
    doc.creator.GetCatalog()->AddEntry("Outlines", CObjectPtr(pRootObject));

    std::string const path = doc.Write("outlines.pdf");
    if (!pdfcreatortest::HavePeers() || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf, mutool or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const pike = RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_outline.py") +
                                        " " + ShellQuote(path) + " 2>&1");
    // Each line is depth, title and destination, with pages counted from 0 and a dash for no
    // destination. The section must come between the chapters, as the tree is read depth first.
    EXPECT_EQ(pike, "0|Chapter 1|0 /XYZ 0 700 0\n"
                    "1|Section 1.1|-\n"
                    "0|Chapter 2|1 /Fit\n"
                    "0|Appendix|-\n");
    std::string const mu = RunCommand("mutool show " + ShellQuote(path) + " outline 2>&1");
    size_t const at1 = mu.find("\"Chapter 1\"");
    size_t const at11 = mu.find("\"Section 1.1\"");
    size_t const at2 = mu.find("\"Chapter 2\"");
    size_t const atA = mu.find("\"Appendix\"");
    ASSERT_NE(at1, std::string::npos) << mu;
    // The last test on atA is needed because npos is the largest value: an absent Appendix would
    // still satisfy at2 < atA. The other titles fail the chain by themselves if they are absent.
    EXPECT_TRUE(at1 < at11 && at11 < at2 && at2 < atA && atA != std::string::npos) << mu;
    // mutool gives the XYZ top from the page's top: 792 - 700.
    EXPECT_EQ(mu.substr(at1, mu.find('\n', at1) - at1), "\"Chapter 1\"\t#page=1&zoom=100,0,92") << mu;
    // mutool counts pages from 1, so page index 1 appears as page 2.
    EXPECT_EQ(mu.substr(at2, mu.find('\n', at2) - at2), "\"Chapter 2\"\t#page=2&view=Fit") << mu;
    EXPECT_EQ(mu.substr(at11, mu.find('\n', at11) - at11), "\"Section 1.1\"\t(null)") << mu;
}

TEST(PdfCreatorGroup, Annotations)
{
    CNewDocument<> doc;
    CObjectPtr const pAppearance = Form(doc.creator, "0 0 1 rg 0 0 100 50 re f\n", CRect(0, 0, 100, 50));
    RUV::CObjectPtr<CAnnotation> const pStamp(
        doc.creator.CreateAnnotation("Stamp", CRect(100, 600, 200, 650), pAppearance));
    // No appearance is passed here, so this annotation covers the case in which AP is left out.
    RUV::CObjectPtr<CAnnotation> const pLink(doc.creator.CreateAnnotation("Link", CRect(10, 20, 30, 40), CObjectPtr()));
    ASSERT_TRUE(pStamp.get() && pLink.get());
    // A null and an empty subtype are both refused with a null pointer.
    EXPECT_EQ(doc.creator.CreateAnnotation(nullptr, CRect(0, 0, 1, 1), pAppearance), nullptr);
    EXPECT_EQ(doc.creator.CreateAnnotation("", CRect(0, 0, 1, 1), pAppearance), nullptr);
    // A new annotation belongs to no page and has no file object; the object only comes with
    // Store, and the page's Annots array is left to the caller.
    EXPECT_EQ(pStamp->GetPage(), nullptr);
    EXPECT_EQ(pStamp->GetObject(), nullptr);
    EXPECT_FALSE(RUV::IsObjectAddress(pLink->GetAppearances().get()));
    EXPECT_LT(FirstPage(doc.creator)->GetIndex("Annots"), 0);

    // Stored without a document first: nothing is written and nothing is lost. The same
    // rectangle again leaves the stored annotation unmodified.
    EXPECT_EQ(pStamp->Store(nullptr), nullptr);
    PDF::CObject* const pStampObject = pStamp->Store(&doc.creator);
    ASSERT_NE(pStampObject, nullptr);
    // Storing clears the modified mark. Setting an equal rectangle must not raise it again, or an
    // unchanged annotation would count as edited.
    EXPECT_FALSE(pStamp->IsModified());
    pStamp->SetRect(CRect(100, 600, 200, 650));
    EXPECT_FALSE(pStamp->IsModified());
    PDF::CObject* const pLinkObject = pLink->Store(&doc.creator);
    ASSERT_NE(pLinkObject, nullptr);
    // The numbers identify the annotations in the written file, where the checks below look them
    // up.
    int const nStamp = pStampObject->GetObjNumber();
    int const nLink = pLinkObject->GetObjNumber();
    int const nAppearance = pAppearance->GetObjNumber();
    // The caller puts them on the page.
    CObjectPtr const pAnnots(new CArrayObject());
    pAnnots->Add(CObjectPtr(pStampObject));
    pAnnots->Add(CObjectPtr(pLinkObject));
    FirstPage(doc.creator)->AddEntry("Annots", pAnnots);

    std::string const path = doc.Write("annotations.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    // A new annotation also writes its flags (Print), a border of width 0 and, but for
    // links, a generated name (a UUID).
    std::string const stamp = Json(path, nStamp);
    std::string const nameKey = "\"/NM\":\"u:";
    size_t const atName = stamp.find(nameKey);
    ASSERT_NE(atName, std::string::npos) << stamp;
    // The name differs from run to run, so its 36 characters are cut out first, checked for their
    // form, and then put back into the exact text expected for the whole annotation.
    std::string const name = stamp.substr(atName + nameKey.size(), 36);
    // The fixed 4 is the version digit of a random UUID, and the group after it must begin with 8,
    // 9, A or B, its variant.
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << name;
    EXPECT_EQ(stamp, "{\"/AP\":{\"/N\":\"" + Ref(nAppearance) + "\"},\"/Border\":[0,0,0],\"/F\":4," + nameKey + name +
                         "\",\"/Rect\":[100,600,200,650],\"/Subtype\":\"/Stamp\",\"/Type\":\"/Annot\"}");
    EXPECT_TRUE(InOrder(Written(path, nStamp), {"Type", "Subtype", "Rect", "NM", "F", "AP", "N"})) << Written(path, nStamp);
    // The i: marks show that whole coordinates are written as integers, and s: that the name is a
    // string.
    EXPECT_EQ(pdfcreatortest::Pike(path, nStamp), "{/AP={/N=R:" + std::to_string(nAppearance) +
                                                      "} /Border=[i:0 i:0 i:0] /F=i:4 /NM=s:(" + name +
                                                      ") /Rect=[i:100 i:600 i:200 i:650] /Subtype=/Stamp /Type=/Annot}");
    // The link has neither NM nor AP, but it does get the same flags and border as the stamp.
    EXPECT_EQ(Json(path, nLink),
              "{\"/Border\":[0,0,0],\"/F\":4,\"/Rect\":[10,20,30,40],\"/Subtype\":\"/Link\",\"/Type\":\"/Annot\"}");
    if (!vorlex_test::HaveTool("mutool"))
        return;
    // mutool paints the stamp's appearance.
    std::string const pnm = path + ".pnm";
    // At 72 dpi one pixel is one point, so page coordinates can be used directly once y is turned
    // over.
    RunCommand("mutool draw -q -c rgb -r 72 -o " + ShellQuote(pnm) + " " + ShellQuote(path) + " 1 2>&1");
    pdfcolortest::CImage const image = pdfcolortest::ReadPnm(pnm);
    ASSERT_FALSE(image.Empty());
    // The point (150, 625) is the middle of the stamp's rectangle; image rows count from the top,
    // which gives row 167.
    unsigned char const* pInside = image.At(150, 792 - 625);
    // The white page would also pass the test on blue, so the low red value is what proves that
    // the appearance was painted.
    EXPECT_LT(pInside[0], 15);
    EXPECT_GT(pInside[2], 240);
}

// The appearance keys and states of the annotation base, and the keys it refuses.
TEST(PdfCreatorGroup, AnnotationAppearanceStates)
{
    CNewDocument<> doc;
    RUV::CObjectPtr<CAnnotation> const pWidget(CAnnotation::Create("Widget"));
    // Two separate forms, so that the object numbers below tell which one ended up under a state.
    CObjectPtr const pOn = Form(doc.creator, " ", CRect(0, 0, 1, 1));
    CObjectPtr const pOff = Form(doc.creator, " ", CRect(0, 0, 1, 1));
    // Sets one appearance for the normal key with no state name. The later call with "Off" must
    // drop it, leaving a dictionary with that single state.
    pWidget->SetAppearance(CAnnotation::eAppearanceNormal, nullptr, pOn);
    // A state name makes the entry a dictionary of states, and the second call adds to it without
    // losing the first.
    pWidget->SetAppearance(CAnnotation::eAppearanceDown, "On", pOn);
    pWidget->SetAppearance(CAnnotation::eAppearanceDown, "Off", pOff);
    // States replace a single appearance of the key.
    pWidget->SetAppearance(CAnnotation::eAppearanceNormal, "Off", pOff);
    // Neither 3 nor -1 is an appearance key, so both calls must change nothing.
    pWidget->SetAppearance(3, nullptr, pOn);
    pWidget->SetAppearance(-1, nullptr, pOn);
    // A null appearance for a key that was never set must not leave an empty R entry behind.
    pWidget->SetAppearance(CAnnotation::eAppearanceRollover, nullptr, CObjectPtr());
    CObjectPtr const& pAP = pWidget->GetAppearances();
    // Just N and D remain after the refused calls and the null one.
    ASSERT_EQ(pAP->GetSize(), 2);
    EXPECT_EQ(pAP->GetEntry("D")->GetSize(), 2);
    EXPECT_EQ(pAP->GetEntry("D")->GetEntry("Off")->GetObjNumber(), pOff->GetObjNumber());
    // A size of one shows that the single appearance set first was not carried over as a state.
    EXPECT_EQ(pAP->GetEntry("N")->GetSize(), 1);
    EXPECT_EQ(pAP->GetEntry("N")->GetEntry("Off")->GetObjNumber(), pOff->GetObjNumber());
    EXPECT_LT(pAP->GetIndex("R"), 0);
}
