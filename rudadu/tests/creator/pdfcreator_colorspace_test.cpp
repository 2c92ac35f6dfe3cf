// The creator's colour spaces: each factory's object as qpdf reads it, key for key, with
// the order of the keys checked in the written bytes; the ICC streams run through
// transicc; the apt device spaces of plain and PDF/A documents with and without output
// intents (v2 and v4 profiles); and ConvertColorSpace over every family, in place, with
// cyclic and deeply nested spaces of opened files.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/colour/pdfcolor.h>

#include "pdfcreator_testutil.h"

#include <libdoc/doccolorspace.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using pdfcreatortest::CNewDocument;
using pdfcreatortest::Json;
using pdfcreatortest::Written;

namespace {

// Strings at namespace scope in one source file are initialised in the order of their definitions,
// so the folder has to stay above the paths built from it.
std::string const c_icc = "/usr/share/color/icc/";
std::string const c_rgb2 = c_icc + "compatibleWithAdobeRGB1998.icc"; // v2.2 RGB (icc-profiles-free)
std::string const c_srgb2 = c_icc + "sRGB.icc";                       // v2.3 RGB (icc-profiles-free)
std::string const c_rgb4 = c_icc + "ghostscript/ps_rgb.icc";           // v4.2 RGB
std::string const c_cmyk2 = c_icc + "ghostscript/default_cmyk.icc";    // v2.1 CMYK
std::string const c_cmyk4 = c_icc + "ghostscript/ps_cmyk.icc";         // v4.2 CMYK
std::string const c_gray2 = c_icc + "ghostscript/sgray.icc";           // v2.1 gray

// Callers pass Profile(path).get() straight into a call. The temporary pointer lives until the end
// of that full expression, which keeps the stream alive for the length of the call.
CByteStreamPtr Profile(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    return CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// 0 stands for "no space": in a PDF, object number 0 heads the free list and is not the number of
// a usable object.
int Number(CColorSpace* pSpace)
{
    return pSpace ? pSpace->GetObject()->GetObjNumber() : 0;
}

// Counted before and after a call, the cross-reference entries show whether the call added an
// object. The tests use it to prove that shared spaces are reused and that refused input leaves
// nothing behind.
int Objects(CDocument& document)
{
    return document.GetFile()->GetXRefTable().GetCount();
}

// An indirect object of the document holding a direct value under /V, so that qpdf can
// show it.
int Hold(CDocument& document, CObjectPtr const& pValue)
{
    CObjectPtr const pHolder = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    // The value shows up under /V in the JSON, which is why the expected text for a held array
    // starts with that key. Holding has to happen before the document is written.
    pHolder->AddEntry("V", pValue);
    return pHolder->GetObjNumber();
}

// transicc converts one colour through the profile stream of object n.
void ExpectTransicc(std::string const& path, int n, int nComponents)
{
    // Without the tool the check is left out quietly and not skipped with GTEST_SKIP, so the other
    // checks of the calling test keep their result.
    if (!vorlex_test::HaveTool("transicc"))
        return;
    // The object number in the name keeps several profiles of one document apart.
    std::string const icc = path + "-" + std::to_string(n) + ".icc";
    vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " +
                            vorlex_test::ShellQuote(path) + " > " + vorlex_test::ShellQuote(icc));
    std::string values;
    // One middle value per component: three components give "0.5 0.5 0.5 ". The count has to agree
    // with the profile's colour space.
    for (int i = 0; i < nComponents; ++i)
        values += "0.5 ";
    int status = 0;
    std::string const out = vorlex_test::RunCommand("echo " + values + " | transicc -n -i " +
                                                        vorlex_test::ShellQuote(icc) + " -o '*Lab' 2>&1",
                                                    &status);
    EXPECT_EQ(status, 0) << out;
    // "rror" matches both "Error" and "error". The tool's stderr is merged into the output, so a
    // message is noticed even when the exit status is 0.
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
}

} // namespace

TEST(PdfCreatorColorSpace, ObjectsKeyForKey)
{
    CNewDocument<> doc;
    CCreator& creator = doc.creator;
    double const white[3] = {0.9505, 1.0, 1.089};
    // A black point of zeros is the default of the format. The expected objects further down show
    // that it is left out for pCalRGB0 and pLab0, while the 0.1 in black makes it appear.
    double const zero[3] = {0, 0, 0};
    double const black[3] = {0, 0, 0.1};
    double const matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    double const gamma[3] = {1.8, 1.8, 1.8};
    // These are the default limits of a Lab space, so pLab0 is written without /Range and pLab1,
    // with -128 to 127, has one.
    double const defaultRange[4] = {-100, 100, -100, 100};
    double const range[4] = {-128, 127, -128, 127};

    int const nObjects = Objects(creator);
    CColorSpace* const pDeviceRGB = creator.CreateDeviceColorSpace("DeviceRGB");
    ASSERT_NE(pDeviceRGB, nullptr);
    // Asking by name and asking by type must lead to the same C++ object, so the pointers are
    // compared and not only the types.
    EXPECT_EQ(pDeviceRGB, creator.CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    EXPECT_EQ(creator.CreateDeviceColorSpace("DeviceGray")->GetType(), DOC::CColorSpace::eDeviceGray);
    EXPECT_EQ(creator.CreateDeviceColorSpace("DeviceCMYK")->GetType(), DOC::CColorSpace::eDeviceCMYK);
    // The three device spaces are plain names in a PDF and need no object of their own, so the
    // count hasn't moved.
    EXPECT_EQ(Objects(creator), nObjects);
    // Another name: a new object holding it (the space may be the document's own).
    int const nPatternObject = Objects(creator);
    CColorSpace* const pPattern = creator.CreateDeviceColorSpace("Pattern");
    ASSERT_NE(pPattern, nullptr);
    // The count includes entry 0, so the count taken before the call equals the number the next
    // object gets: with entries 0 to 9 the count is 10 and the new object is 10. That is how
    // nPatternObject can serve as an object number when the file is read back.
    EXPECT_EQ(Objects(creator), nPatternObject + 1);
    EXPECT_EQ(pPattern->GetType(), DOC::CColorSpace::ePattern);

    CCalRGBColorSpace* const pCalRGB0 = creator.CreateCalibratedColorSpace(matrix, white, zero, gamma);
    CCalRGBColorSpace* const pCalRGB1 = creator.CreateCalibratedColorSpace(matrix, white, black, gamma);
    CCalRGBColorSpace* const pSRGB = creator.CreateCalsRGBSpace();
    CCalRGBColorSpace* const pSRGB2 = creator.CreateCalsRGBSpace();
    CCalGrayColorSpace* const pGray = creator.CreateCalGrayColorSpace(white, nullptr, 1.0);
    CCalGrayColorSpace* const pGrayBlack = creator.CreateCalGrayColorSpace(white, black, 1.8);
    CCalGrayColorSpace* const pSGray = creator.CreateCalsGraySpace();
    CLabColorSpace* const pLab0 = creator.CreateLabColorSpace(white, zero, defaultRange);
    CLabColorSpace* const pLab1 = creator.CreateLabColorSpace(white, black, range);
    // The factories return different pointer types, so void const* is used as the common type for
    // one loop of null checks.
    for (void const* p : std::initializer_list<void const*>{pCalRGB0, pCalRGB1, pSRGB, pSRGB2, pGray, pGrayBlack,
                                                            pSGray, pLab0, pLab1})
        ASSERT_NE(p, nullptr);
    // The calibrated sRGB factory makes a new object per call, unlike the device spaces above.
    EXPECT_NE(Number(pSRGB), Number(pSRGB2));

    // 256 entries of three RGB components make 768 bytes. The factor 7 wraps in a byte, for
    // example 37 * 7 = 259 becomes 3, and as 7 is odd the table runs through all 256 byte values,
    // zero included.
    std::vector<unsigned char> lookup(768);
    for (size_t i = 0; i < lookup.size(); ++i)
        lookup[i] = static_cast<unsigned char>(i * 7);
    CIndexedColorSpace* const pIndexed = creator.CreateIndexedColorSpace(256, lookup.data(), pDeviceRGB);
    ASSERT_NE(pIndexed, nullptr);
    // The array is a direct object without a number, so it is put into a holder before qpdf can
    // show it. Its lookup table, the element at index 3, does have a number.
    EXPECT_TRUE(pIndexed->GetObject()->IsArray());
    EXPECT_FALSE(pIndexed->GetObject()->IsReference());
    int const nIndexed = Hold(creator, pIndexed->GetObject());
    int const nLookup = pIndexed->GetObject()->GetAt(3)->GetObjNumber();
    // Two entries over a calibrated base: the file must then show a reference to the base's object
    // and 1 as the highest index.
    CIndexedColorSpace* const pIndexedCal = creator.CreateIndexedColorSpace(2, lookup.data(), pSRGB);
    ASSERT_NE(pIndexedCal, nullptr);
    int const nIndexedCal = Hold(creator, pIndexedCal->GetObject());

    CColor cmyk;
    // The bytes are read from the high end as C, M, Y, K: 00, FF, 80 and 40. Divided by 255 they
    // become 0, 1, 0.501961 and 0.25098, the values expected in /C1 below.
    cmyk.SetCMYK(0x00FF8040);
    CSeparationColorSpace* const pSeparation = creator.CreateSeparationColorSpace(pdfcreatortest::U16("Spot Orange").data(), cmyk);
    ASSERT_NE(pSeparation, nullptr);
    // The count is taken before the two refused colours. RGB and gray give null here, and neither
    // may leave a half-built object in the document.
    int const nBefore = Objects(creator);
    CColor rgb = CColor::CreateRgbColor(1, 0, 0);
    EXPECT_EQ(creator.CreateSeparationColorSpace(pdfcreatortest::U16("Red").data(), rgb), nullptr);
    CColor gray;
    gray.SetGray(0x808080);
    EXPECT_EQ(creator.CreateSeparationColorSpace(pdfcreatortest::U16("Gray").data(), gray), nullptr);
    EXPECT_EQ(Objects(creator), nBefore);

    std::vector<unsigned short> const a = pdfcreatortest::U16("Cyan");
    std::vector<unsigned short> const b = pdfcreatortest::U16("Gold");
    // The array holds pointers into a and b, so both vectors have to stay alive and unchanged
    // until the DeviceN space is made.
    unsigned short const* names[2] = {a.data(), b.data()};
    // Index 3 of a Separation array is the tint transform, after the family, the colorant name and
    // the alternate. It is reused so that the DeviceN object can be compared with known function
    // values.
    CObjectPtr const pTint = pSeparation->GetObject()->GetAt(3);
    CColorSpace* const pDeviceN = creator.CreateDeviceNColorSpace(2, names, pSRGB, pTint);
    ASSERT_NE(pDeviceN, nullptr);
    EXPECT_EQ(pDeviceN->GetType(), DOC::CColorSpace::eDeviceN);

    // With no alternate given, the device space follows the profile's components: DeviceRGB for
    // three and DeviceCMYK for four, as the checks of /Alternate show.
    CICCBasedColorSpace* const pICCRGB = creator.CreateICCColorSpace(Profile(c_rgb2).get(), nullptr);
    CICCBasedColorSpace* const pICCCMYK = creator.CreateICCColorSpace(Profile(c_cmyk4).get(), nullptr);
    CICCBasedColorSpace* const pICCWithAlt = creator.CreateICCColorSpace(Profile(c_rgb4).get(), pSRGB);
    ASSERT_NE(pICCRGB, nullptr);
    ASSERT_NE(pICCCMYK, nullptr);
    ASSERT_NE(pICCWithAlt, nullptr);
    int const nBeforeICC = Objects(creator);
    // A gray profile is refused as well as bytes that are no profile, and the count after both
    // shows that no stream was added.
    EXPECT_EQ(creator.CreateICCColorSpace(Profile(c_gray2).get(), nullptr), nullptr);
    RUV::CObjectPtr<RUV::CMemoryStream> const pJunk(new RUV::CMemoryStream("no profile", 10));
    EXPECT_EQ(creator.CreateICCColorSpace(pJunk.get(), nullptr), nullptr);
    EXPECT_EQ(Objects(creator), nBeforeICC);
    // Element 1 of an ICCBased array is the profile stream. Its number is needed apart from that
    // of the array, which is read below as nICCRGBArray.
    int const nICCRGB = pICCRGB->GetObject()->GetAt(1)->GetObjNumber();
    int const nICCCMYK = pICCCMYK->GetObject()->GetAt(1)->GetObjNumber();
    int const nICCWithAlt = pICCWithAlt->GetObject()->GetAt(1)->GetObjNumber();
    EXPECT_EQ(pICCRGB->GetObject()->GetAt(1)->GetObjStmCategory(), eObjStmCategoryNone);

    // The numbers are collected before the document is written; the checks that follow use just
    // these numbers and the path.
    int const nCalRGB0 = Number(pCalRGB0);
    int const nCalRGB1 = Number(pCalRGB1);
    int const nDeviceN = Number(pDeviceN);
    int const nGray = Number(pGray);
    int const nGrayBlack = Number(pGrayBlack);
    int const nICCRGBArray = Number(pICCRGB);
    int const nLab0 = Number(pLab0);
    int const nLab1 = Number(pLab1);
    int const nSGray = Number(pSGray);
    int const nSRGB = Number(pSRGB);
    int const nSeparation = Number(pSeparation);
    std::string const path = doc.Write("colorspaces.pdf");
    // The skip stands after the checks in memory and after the write, so a machine without the
    // tools still runs that part.
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(Json(path, nPatternObject), R"("/Pattern")");
    // The JSON of qpdf lists dictionary keys sorted, so these texts prove keys and values but not
    // their order.
    EXPECT_EQ(Json(path, nCalRGB0),
              R"(["/CalRGB",{"/Gamma":[1.8,1.8,1.8],"/Matrix":[0.4124,0.2126,0.0193,0.3576,0.7152,0.1192,0.1805,0.0722,0.9505],"/WhitePoint":[0.9505,1,1.089]}])");
    EXPECT_EQ(Json(path, nCalRGB1),
              R"(["/CalRGB",{"/BlackPoint":[0,0,0.1],"/Gamma":[1.8,1.8,1.8],"/Matrix":[0.4124,0.2126,0.0193,0.3576,0.7152,0.1192,0.1805,0.0722,0.9505],"/WhitePoint":[0.9505,1,1.089]}])");
    // The order is checked in the written bytes: WhitePoint comes first there, whereas the sorted
    // JSON begins with /BlackPoint.
    EXPECT_TRUE(pdfcreatortest::InOrder(Written(path, nCalRGB1),
                                        {"CalRGB", "WhitePoint", "BlackPoint", "Matrix", "Gamma"}));
    EXPECT_EQ(Json(path, nSRGB),
              R"(["/CalRGB",{"/Gamma":[2.2,2.2,2.2],"/Matrix":[0.4124,0.2126,0.0193,0.3576,0.7152,0.1192,0.1805,0.0722,0.9505],"/WhitePoint":[0.9505,1,1.089]}])");
    // A gamma of 1 is written although it is the default of the format; a missing black point is
    // left out.
    EXPECT_EQ(Json(path, nGray), R"(["/CalGray",{"/Gamma":1,"/WhitePoint":[0.9505,1,1.089]}])");
    EXPECT_EQ(Json(path, nGrayBlack),
              R"(["/CalGray",{"/BlackPoint":[0,0,0.1],"/Gamma":1.8,"/WhitePoint":[0.9505,1,1.089]}])");
    EXPECT_TRUE(pdfcreatortest::InOrder(Written(path, nGrayBlack), {"CalGray", "WhitePoint", "BlackPoint", "Gamma"}));
    EXPECT_EQ(Json(path, nSGray), R"(["/CalGray",{"/Gamma":2.2,"/WhitePoint":[0.9505,1,1.089]}])");
    EXPECT_EQ(Json(path, nLab0), R"(["/Lab",{"/WhitePoint":[0.9505,1,1.089]}])");
    EXPECT_EQ(Json(path, nLab1),
              R"(["/Lab",{"/BlackPoint":[0,0,0.1],"/Range":[-128,127,-128,127],"/WhitePoint":[0.9505,1,1.089]}])");
    EXPECT_TRUE(pdfcreatortest::InOrder(Written(path, nLab1), {"Lab", "WhitePoint", "BlackPoint", "Range"}));

    EXPECT_EQ(Json(path, nIndexed), "{\"/V\":[\"/Indexed\",\"/DeviceRGB\",255,\"" + std::to_string(nLookup) + " 0 R\"]}");
    // The compressed length isn't known in advance, so what follows "/Length": is taken from the
    // answer itself. The comparison thus fixes the text up to that point: the filter, the key
    // order and nothing after them.
    EXPECT_EQ(Json(path, nLookup), R"({"dict":{"/Filter":"/FlateDecode","/Length":)" +
                                       Json(path, nLookup).substr(std::string(R"({"dict":{"/Filter":"/FlateDecode","/Length":)").size()));
    std::string const table = vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(nLookup) +
                                                      " --filtered-stream-data " + vorlex_test::ShellQuote(path));
    // Both strings carry their length, so zero bytes in the table don't cut the comparison short.
    EXPECT_EQ(table, std::string(lookup.begin(), lookup.end()));
    EXPECT_NE(Json(path, nIndexedCal).find("\"" + std::to_string(nSRGB) + " 0 R\",1,"), std::string::npos)
        << Json(path, nIndexedCal);

    EXPECT_EQ(Json(path, nSeparation),
              R"(["/Separation","/Spot Orange","/DeviceCMYK",{"/C0":[0,0,0,0],"/C1":[0,1,0.501961,0.25098],"/Domain":[0,1],"/FunctionType":2,"/N":1,"/Range":[0,1,0,1,0,1,0,1]}])");
    std::string const separation = Written(path, nSeparation);
    // A space can't stand in a PDF name as it is and is written as #20. The JSON above shows the
    // decoded name, these bytes show the encoded one.
    EXPECT_TRUE(pdfcreatortest::InOrder(separation, {"Separation", "Spot#20Orange", "DeviceCMYK", "FunctionType",
                                                     "Domain", "Range", "C0", "C1", "N"}))
        << separation;
    // At tint 0 the function gives no ink in any of the four components.
    EXPECT_NE(separation.find("/C0 [0 0 0 0]"), std::string::npos) << separation;
    // The tint function appears in full inside this array as it did in the Separation, while the
    // alternate is a reference to the sRGB object.
    EXPECT_EQ(Json(path, nDeviceN),
              "[\"/DeviceN\",[\"/Cyan\",\"/Gold\"],\"" + std::to_string(nSRGB) +
                  " 0 R\",{\"/C0\":[0,0,0,0],\"/C1\":[0,1,0.501961,0.25098],\"/Domain\":[0,1],\"/FunctionType\":2,\"/N\":1,\"/Range\":[0,1,0,1,0,1,0,1]}]");

    EXPECT_EQ(Json(path, nICCRGBArray), "[\"/ICCBased\",\"" + std::to_string(nICCRGB) + " 0 R\"]");
    std::string const iccRGB = Json(path, nICCRGB);
    EXPECT_NE(iccRGB.find(R"("/Alternate":"/DeviceRGB")"), std::string::npos) << iccRGB;
    EXPECT_NE(iccRGB.find(R"("/Filter":"/FlateDecode")"), std::string::npos) << iccRGB;
    EXPECT_NE(iccRGB.find(R"("/N":3)"), std::string::npos) << iccRGB;
    std::string const iccCMYK = Json(path, nICCCMYK);
    EXPECT_NE(iccCMYK.find(R"("/Alternate":"/DeviceCMYK")"), std::string::npos) << iccCMYK;
    EXPECT_NE(iccCMYK.find(R"("/N":4)"), std::string::npos) << iccCMYK;
    // The alternate's name, also for a calibrated alternate.
    EXPECT_NE(Json(path, nICCWithAlt).find(R"("/Alternate":"/CalRGB")"), std::string::npos) << Json(path, nICCWithAlt);
    // The decoded stream must equal the profile file byte for byte, so embedding may compress it
    // but not alter it.
    EXPECT_EQ(vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(nICCRGB) + " --filtered-stream-data " +
                                      vorlex_test::ShellQuote(path)),
              vorlex_test::ReadFile(c_rgb2));
    ExpectTransicc(path, nICCRGB, 3);
    ExpectTransicc(path, nICCCMYK, 4);
}

namespace {

// aTypes holds the expected types for gray, RGB and CMYK in that order. The index is also the
// argument given to CreateAptDeviceColorSpace, so the order must not change. An empty intent means
// that none is set.
struct SAptCase {
    char const* szName;
    TPDFCompliance compliance;
    std::string intent;
    int aTypes[3];
};

} // namespace

// The apt spaces for gray, RGB and CMYK by compliance and output intent.
TEST(PdfCreatorColorSpace, AptSpaces)
{
    using T = DOC::CColorSpace;
    // PDF/A permits a device space only where an output intent covers it. An RGB intent therefore
    // keeps DeviceRGB and sends CMYK to an ICC profile, a CMYK intent keeps DeviceCMYK and makes
    // RGB calibrated, and a gray intent covers gray alone. DeviceGray stays with any of the three
    // intents.
    SAptCase const cases[] = {
        {"plain", 0, "", {T::eDeviceGray, T::eDeviceRGB, T::eDeviceCMYK}},
        {"a1b-none", ePDFA1b, "", {T::eCalGray, T::eCalRGB, T::eICCBased}},
        {"a2b-none", ePDFA2b, "", {T::eCalGray, T::eCalRGB, T::eICCBased}},
        {"a1b-rgb2", ePDFA1b, c_rgb2, {T::eDeviceGray, T::eDeviceRGB, T::eICCBased}},
        {"a2b-rgb4", ePDFA2b, c_rgb4, {T::eDeviceGray, T::eDeviceRGB, T::eICCBased}},
        {"a1b-cmyk2", ePDFA1b, c_cmyk2, {T::eDeviceGray, T::eCalRGB, T::eDeviceCMYK}},
        {"a2b-cmyk4", ePDFA2b, c_cmyk4, {T::eDeviceGray, T::eCalRGB, T::eDeviceCMYK}},
        {"a2b-gray2", ePDFA2b, c_gray2, {T::eDeviceGray, T::eCalRGB, T::eICCBased}},
    };
    for (SAptCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Each case needs its own document, because the creator keeps the spaces it has chosen and
        // would hand them out again.
        CNewDocument<> doc(c.compliance);
        if (!c.intent.empty()) {
            // The intent is set before the first space is asked for, since the choice depends on
            // it.
            ASSERT_TRUE(RUV::IsObjectAddress(doc.creator.SetOutputIntent(c.intent.c_str()).get()));
        }
        CColorSpace* apSpaces[3] = {};
        for (int i = 0; i < 3; ++i) {
            apSpaces[i] = doc.creator.CreateAptDeviceColorSpace(i);
            ASSERT_NE(apSpaces[i], nullptr) << i;
            EXPECT_EQ(apSpaces[i]->GetType(), c.aTypes[i]) << i;
        }
        // For a PDF/A document the request must have settled the output intent; for the plain
        // document either state is accepted.
        EXPECT_TRUE(doc.creator.IsOutputIntentDetermined() || !c.compliance);
        // Asked again: the same spaces, nothing written.
        int const nObjects = Objects(doc.creator);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(doc.creator.CreateAptDeviceColorSpace(i), apSpaces[i]);
        EXPECT_EQ(Objects(doc.creator), nObjects);
        // A type that is no device space, and a value outside the enumeration, both give null.
        EXPECT_EQ(doc.creator.CreateAptDeviceColorSpace(T::eLab), nullptr);
        EXPECT_EQ(doc.creator.CreateAptDeviceColorSpace(-1), nullptr);
        // 0 marks a space of another family, and the checks on the file below are then passed over
        // for it.
        int const nCalRGB = apSpaces[1]->GetType() == T::eCalRGB ? Number(apSpaces[1]) : 0;
        int const nICC = apSpaces[2]->GetType() == T::eICCBased ? apSpaces[2]->GetObject()->GetAt(1)->GetObjNumber() : 0;
        std::string const path = doc.Write(std::string("apt-") + c.szName + ".pdf");
        if (!pdfcreatortest::HavePeers())
            GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
        pdfcreatortest::ExpectClean(path);
        if (nCalRGB) {
            EXPECT_EQ(Json(path, nCalRGB),
                      R"(["/CalRGB",{"/Gamma":[2.2,2.2,2.2],"/Matrix":[0.4124,0.2126,0.0193,0.3576,0.7152,0.1192,0.1805,0.0722,0.9505],"/WhitePoint":[0.9505,1,1.089]}])");
        }
        if (nICC) {
            // The profile found here serves CMYK, so it must declare four components and take four
            // values.
            EXPECT_NE(Json(path, nICC).find(R"("/N":4)"), std::string::npos);
            ExpectTransicc(path, nICC, 4);
        }
    }
}

TEST(PdfCreatorColorSpace, ConvertEveryFamily)
{
    // PDF/A without an output intent is chosen because none of the three apt spaces is then a
    // device space. A replaced name can be told from an untouched one.
    CNewDocument<> doc(ePDFA1b);
    CCreator& creator = doc.creator;
    // The apt spaces are fetched first so that the conversions can be compared with them by
    // address: equal pointers prove that the shared object was put in and not a copy of it.
    CColorSpace* const pAptRGB = creator.CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceRGB);
    CColorSpace* const pAptGray = creator.CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceGray);
    CColorSpace* const pAptCMYK = creator.CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceCMYK);
    ASSERT_TRUE(pAptRGB && pAptGray && pAptCMYK);
    // Each call makes a new name object, so a conversion in one array can't change the operand of
    // another.
    auto name = [](char const* sz) { return CObjectPtr(new CNameObject(sz)); };
    auto array = [](std::vector<CObjectPtr> const& elements) {
        CObjectPtr const pArray(new CArrayObject());
        for (CObjectPtr const& p : elements)
            pArray->Add(p);
        return pArray;
    };

    EXPECT_FALSE(RUV::IsObjectAddress(creator.ConvertColorSpace(CObjectPtr()).get()));
    EXPECT_EQ(creator.ConvertColorSpace(name("DeviceRGB")).get(), pAptRGB->GetObject().get());
    // RGB and G are the short names of inline images; they lead to the same spaces as the full
    // names.
    EXPECT_EQ(creator.ConvertColorSpace(name("RGB")).get(), pAptRGB->GetObject().get());
    EXPECT_EQ(creator.ConvertColorSpace(name("G")).get(), pAptGray->GetObject().get());
    EXPECT_EQ(creator.ConvertColorSpace(name("DeviceCMYK")).get(), pAptCMYK->GetObject().get());
    CObjectPtr const pPattern = name("Pattern");
    // Pattern, names that are unknown, and objects that are neither name nor array come back as
    // the very object passed in.
    EXPECT_EQ(creator.ConvertColorSpace(pPattern).get(), pPattern.get());
    CObjectPtr const pUnknown = name("NoSuchSpace");
    EXPECT_EQ(creator.ConvertColorSpace(pUnknown).get(), pUnknown.get());
    CObjectPtr const pDict(new CDictionaryObject());
    EXPECT_EQ(creator.ConvertColorSpace(pDict).get(), pDict.get());
    CObjectPtr const pNumber(new CIntegerObject(3));
    EXPECT_EQ(creator.ConvertColorSpace(pNumber).get(), pNumber.get());

    // Indexed (and the abbreviation I): the base in place.
    CObjectPtr const pLookup(new CStringObject(reinterpret_cast<unsigned char const*>("\0\0\0\xff\xff\xff"), 6));
    // The array itself is returned and its element 1 replaced. The highest index 1 fits the lookup
    // string of six bytes, two RGB entries. The string is built with its length because it
    // contains zero bytes.
    CObjectPtr const pIndexed = array({name("Indexed"), name("DeviceRGB"), CObjectPtr(new CIntegerObject(1)), pLookup});
    EXPECT_EQ(creator.ConvertColorSpace(pIndexed).get(), pIndexed.get());
    EXPECT_EQ(pIndexed->GetAt(1).get(), pAptRGB->GetObject().get());
    CObjectPtr const pI = array({name("I"), name("G"), CObjectPtr(new CIntegerObject(1)), pLookup});
    EXPECT_EQ(creator.ConvertColorSpace(pI).get(), pI.get());
    EXPECT_EQ(pI->GetAt(1).get(), pAptGray->GetObject().get());

    // Separation: the alternate.
    CObjectPtr const pSeparation = array({name("Separation"), name("Spot"), name("DeviceCMYK"), name("Identity")});
    EXPECT_EQ(creator.ConvertColorSpace(pSeparation).get(), pSeparation.get());
    // The alternate sits at index 2. The name of the colorant and the tint transform at index 3
    // are not colour spaces, and the transform is checked to be still in place.
    EXPECT_EQ(pSeparation->GetAt(2).get(), pAptCMYK->GetObject().get());
    EXPECT_TRUE(pSeparation->GetAt(3)->NameIs("Identity"));

    // DeviceN: the alternate and every colorant of Colorants.
    CObjectPtr const pColorants(new CDictionaryObject());
    // The two colorants test different paths: Spot is an array that has to be converted inside,
    // Other is a name whose dictionary entry has to be replaced.
    pColorants->AddEntry("Spot", array({name("Separation"), name("Spot"), name("DeviceRGB"), name("Identity")}));
    pColorants->AddEntry("Other", name("DeviceGray"));
    CObjectPtr const pAttributes(new CDictionaryObject());
    pAttributes->AddEntry("Colorants", pColorants);
    CObjectPtr const pDeviceN = array({name("DeviceN"), array({name("Spot"), name("Other")}), name("DeviceRGB"),
                                       name("Identity"), pAttributes});
    EXPECT_EQ(creator.ConvertColorSpace(pDeviceN).get(), pDeviceN.get());
    EXPECT_EQ(pDeviceN->GetAt(2).get(), pAptRGB->GetObject().get());
    // The Separation under Spot stays and its alternate changes, which shows that the conversion
    // goes on into nested spaces.
    EXPECT_EQ(pColorants->GetEntry("Spot")->GetAt(2).get(), pAptRGB->GetObject().get());
    EXPECT_EQ(pColorants->GetEntry("Other").get(), pAptGray->GetObject().get());

    // Pattern with an underlying space.
    CObjectPtr const pUncolored = array({name("Pattern"), name("DeviceRGB")});
    EXPECT_EQ(creator.ConvertColorSpace(pUncolored).get(), pUncolored.get());
    EXPECT_EQ(pUncolored->GetAt(1).get(), pAptRGB->GetObject().get());

    // CIE-based arrays stay as they are.
    CObjectPtr const pICC = pAptCMYK->GetObject();
    // An ICCBased array must come back as it is; its profile already defines the colours.
    EXPECT_EQ(creator.ConvertColorSpace(pICC).get(), pICC.get());
    CObjectPtr const pCalRGB = pAptRGB->GetObject();
    CObjectPtr const pCalRGBValue = pCalRGB->GetAt(1);
    EXPECT_EQ(creator.ConvertColorSpace(pCalRGB).get(), pCalRGB.get());
    // The dictionary inside the CalRGB array is compared too, since an unchanged outer array would
    // not prove that its contents were left alone.
    EXPECT_EQ(pCalRGB->GetAt(1).get(), pCalRGBValue.get());

    // Any other family: the conversion of the first element alone.
    EXPECT_EQ(creator.ConvertColorSpace(array({name("DeviceRGB")})).get(), pAptRGB->GetObject().get());
    // An array that starts with a number has no family to go by, and an empty one has no first
    // element; both come back as the same object.
    CObjectPtr const pNoName = array({CObjectPtr(new CIntegerObject(1))});
    EXPECT_EQ(creator.ConvertColorSpace(pNoName).get(), pNoName.get());
    CObjectPtr const pEmpty(new CArrayObject());
    EXPECT_EQ(creator.ConvertColorSpace(pEmpty).get(), pEmpty.get());

    // The converted array belongs to no object of the document, so it is held by one to reach the
    // file.
    int const nIndexed = Hold(creator, pIndexed);
    int const nAptRGB = Number(pAptRGB);
    std::string const path = doc.Write("convert.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    // The file must show the base as a reference to the apt space's object, not as a copy written
    // into the array.
    EXPECT_NE(Json(path, nIndexed).find("[\"/Indexed\",\"" + std::to_string(nAptRGB) + " 0 R\",1,"),
              std::string::npos)
        << Json(path, nIndexed);
}

// Colour spaces of an opened file that lead back to themselves, or nest far deeper than
// any real file, are converted down to the bound and come back unchanged below it.
TEST(PdfCreatorColorSpace, CyclicAndDeepSpacesOfAnOpenedFile)
{
    // The list starts at object 2, because the catalog is put in front of it later: element 0 is
    // object 2, element 1 is object 3. The references inside the strings depend on this, so an
    // entry may be added only with the numbers adjusted.
    std::vector<std::string> objects = {
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "[/Indexed 3 0 R 0 <00>]",                                 // 3: its own base
        "[/Separation /S 5 0 R /Identity]",                          // 4: alternates in a ring
        "[/Separation /T 4 0 R /Identity]",                          // 5
        "[/DeviceN [/A] /DeviceRGB /Identity << /Colorants << /A 6 0 R >> >>]", // 6: its own colorant
        "[/Pattern 7 0 R]",                                          // 7
        "[8 0 R]",                                                   // 8: its own family
    };
    // Seven entries stand in the list here, so the next one is object 9: the catalog shifts the
    // numbers by one and they count from 1.
    int const nFirstDeep = static_cast<int>(objects.size()) + 2;
    int const nDeep = 200;
    // Objects 9 to 207 are Indexed spaces, each naming the next object as its base; object 208 is
    // the plain /DeviceRGB at the end. That is 199 nested arrays.
    for (int i = 0; i < nDeep; ++i)
        objects.push_back(i + 1 < nDeep ? "[/Indexed " + std::to_string(nFirstDeep + i + 1) + " 0 R 0 <00>]"
                                        : std::string("/DeviceRGB"));
    std::string const file = vorlex_test::ScratchPath("creator-cyclic.pdf");
    std::vector<std::string> all = objects;
    all.insert(all.begin(), "<< /Type /Catalog /Pages 2 0 R >>");
    vorlex_test::WriteFile(file, pdfdoctest::MakePdf(all, "1.7"));

    vorlex_test::CRecordingHandler handler;
    CCreator creator(&handler);
    ASSERT_TRUE(creator.Open(pdfdoctest::ReadStream(file).get(), CTextString(), false));
    // Both members of the ring, 4 and 5, are tried as starting points. The conversions run on one
    // open document and work in place, so later ones meet what earlier ones have left. Reaching
    // the end of the loop is itself part of the test.
    for (int n : {3, 4, 5, 6, 7, 8, nFirstDeep}) {
        SCOPED_TRACE(n);
        CObjectPtr const pObject = creator.GetFile()->GetObject(n, 0);
        CObjectPtr const pResult = creator.ConvertColorSpace(pObject);
        EXPECT_TRUE(RUV::IsObjectAddress(pResult.get()));
    }
    // The deep chain's last element is past the bound: it keeps its device name.
    CObjectPtr const pLast = creator.GetFile()->GetObject(nFirstDeep + nDeep - 2, 0);
    // The object looked at is 9 + 200 - 2 = 207, the innermost array. Its base is still a
    // reference, so the conversion that started at object 9 stopped before it.
    EXPECT_TRUE(pLast->GetAt(1)->IsReference());
    EXPECT_TRUE(creator.Close());
}
