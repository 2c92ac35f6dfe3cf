// PDF colour spaces: the factory's choices, sharing and reports, cycles cut, comparison
// and process colorants; each kind's reading of its object, fallbacks and conversions,
// with the cases where a malformed object must neither overrun a buffer nor recurse.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/content/pdfresources.h>

#include "document/pdfcolor_testutil.h"

#include <libdoc/doccms.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using pdfcolortest::CObjects;
using pdfcolortest::Stream;

namespace {

// FormsAndReports counts reports by this code in the handler of its CObjects. The counts are
// running totals over one document, so an expected count covers everything made before it, and
// inserting a Make between two checks shifts the later numbers.
constexpr TPDFErrorCode c_errInvalidColorSpace = 0x83410617u;
// These profiles come from the machine's colour directories and are not generated here, so the
// tests that read them depend on what is installed.
std::string const c_sRGB = "/usr/share/color/icc/sRGB.icc";
std::string const c_gray = "/usr/share/color/icc/Gray.icc";
std::string const c_labProfile = "/usr/share/color/icc/LCMSLABI.ICM";
std::string const c_xyzProfile = "/usr/share/color/icc/LCMSXYZI.ICM";
std::string const c_cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

std::string Profile(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    // EXPECT records the failure but does not leave the function, so the caller goes on with an
    // empty string and its later checks fail as well. The path in the message tells which profile
    // was the cause.
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

// Builds the space of indirect object n. The first string given to CObjects is object 2, as the
// trailing numbers in the lists show. The returned pointer is borrowed: callers do not release it,
// and one that must outlive Close needs a reference of its own, as in CloseUnlinksAndDetaches.
PDF::CColorSpace* Make(CObjects& objects, int n)
{
    return PDF::CColorSpace::Create(objects.get(), objects.Object(n));
}

// Builds the space of element i of array object n. A direct element has no object number of its
// own, which is how SharingByLinkAndKey gets at the sharing by key.
PDF::CColorSpace* Element(CObjects& objects, int n, int i)
{
    return PDF::CColorSpace::Create(objects.get(), objects.Object(n)->GetAt(i));
}

// Packs plain numbers into a colour and sets its count to match. There is no bounds check, so the
// values must fit m_aComponents; a colour holds fewer than 33, as NamesColorantsAndSpots shows.
DOC::CColor Color(std::vector<double> const& values)
{
    DOC::CColor color;
    for (size_t i = 0; i < values.size(); ++i)
        color.m_aComponents[i] = values[i];
    color.m_nCount = static_cast<int>(values.size());
    return color;
}

// Copies just the first m_nCount components, so comparing the result with a vector checks the
// count too: a gamma of {1} does not equal {1, 0, 0}.
std::vector<double> Components(DOC::CColor const& color)
{
    return std::vector<double>(color.m_aComponents, color.m_aComponents + color.m_nCount);
}

// An exponential function gives C0 + t^N * (C1 - C0), so tint 0 is white, tint 1 is red and tint
// 0.5 is (1, 0.5, 0.5). Its three outputs matter as well: AllNoneAndFallbacks has DeviceRGB chosen
// from them where the alternate is null.
std::string const c_rgbTint = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";

} // namespace

// ---------------------------------------------------------------------------------------
// The factory

TEST(PdfColorSpaceFactory, Names)
{
    CObjects objects({});
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    PDF::CColorSpace* pGray = PDF::CColorSpace::Create(pDocument, "G");
    ASSERT_NE(pGray, nullptr);
    EXPECT_EQ(pGray->GetType(), DOC::CColorSpace::eDeviceGray);
    // The checks compare pointers, not contents: the abbreviation, the full name and the
    // document's own CreateColorSpace must all meet in one object.
    EXPECT_EQ(pGray, PDF::CColorSpace::Create(pDocument, "DeviceGray"));
    EXPECT_EQ(pGray, pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceGray));
    EXPECT_TRUE(pGray->GetObject()->NameIs("DeviceGray"));
    // Names match exactly in case and spelling. CalRGB, Lab and Indexed are real families, but
    // they take their parameters from an array, so the bare name gives no space.
    for (char const* szNone : {"g", "Gray", "DeviceGrey", "CalRGB", "Lab", "", "Indexed"})
        EXPECT_EQ(PDF::CColorSpace::Create(pDocument, szNone), nullptr) << szNone;
    // The cast picks the overload that takes a name, since Create also has one that takes an
    // object.
    EXPECT_EQ(PDF::CColorSpace::Create(pDocument, static_cast<char const*>(nullptr)), nullptr);
    EXPECT_EQ(PDF::CColorSpace::Create(pDocument, "RGB")->GetType(), DOC::CColorSpace::eDeviceRGB);
    EXPECT_EQ(PDF::CColorSpace::Create(pDocument, "CMYK")->GetType(), DOC::CColorSpace::eDeviceCMYK);
    PDF::CColorSpace* pPattern = PDF::CColorSpace::Create(pDocument, "Pattern");
    ASSERT_NE(pPattern, nullptr);
    EXPECT_EQ(pPattern->GetType(), DOC::CColorSpace::ePattern);
    // Pattern is the one family here besides the device spaces that a bare name can give. It is
    // shared through the document like them and has no base.
    EXPECT_EQ(pPattern, pDocument->CreateColorSpace(DOC::CColorSpace::ePattern));
    EXPECT_EQ(pPattern->GetBase(), nullptr);
    EXPECT_TRUE(pPattern->GetObject()->NameIs("Pattern"));
    // No document, no space.
    EXPECT_EQ(PDF::CColorSpace::Create(nullptr, "DeviceRGB"), nullptr);
    EXPECT_EQ(PDF::CColorSpace::Create(nullptr, objects.Object(1)), nullptr);
    EXPECT_EQ(PDF::CColorSpace::Create(pDocument, CObjectPtr()), nullptr);
}

TEST(PdfColorSpaceFactory, FormsAndReports)
{
    std::string const srgb = Profile(c_sRGB);
    // The trailing numbers are object numbers. References may point forward: objects 6 and 7 name
    // the tint function that is object 9.
    CObjects objects({
        "[/DeviceRGB]",                                                     // 2
        "[/DeviceRGB /X]",                                                  // 3
        Stream("/N 3", srgb),                                               // 4
        "[/CalCMYK << >>]",                                                 // 5
        "[/DeviceN [/Spot] /DeviceCMYK 9 0 R << /Subtype /NChannel >>]",    // 6
        "[/DeviceN [/Spot] /DeviceCMYK 9 0 R]",                             // 7
        "[/Foo]",                                                           // 8
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",  // 9
        "[1 /DeviceRGB]",                                                   // 10
        "[]",                                                               // 11
        "42",                                                               // 12
        "/DeviceCMYK",                                                      // 13
    });
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    PDF::CColorSpace* pRGB = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);

    // A one-element array around a device name equals the name itself and is not reported. Object
    // 3 has a surplus element: it still gives the shared DeviceRGB, but with the first report.
    EXPECT_EQ(Make(objects, 2), pRGB);
    EXPECT_EQ(objects.m_handler.Count(c_errInvalidColorSpace), 0);
    EXPECT_EQ(Make(objects, 3), pRGB);
    EXPECT_EQ(objects.m_handler.Count(c_errInvalidColorSpace), 1);

    // Object 4 is the profile stream itself, without the [/ICCBased ...] array around it. It is
    // accepted as an ICC-based space, at the price of the second report.
    PDF::CColorSpace* pICC = Make(objects, 4);
    ASSERT_NE(pICC, nullptr);
    EXPECT_EQ(pICC->GetType(), DOC::CColorSpace::eICCBased);
    EXPECT_EQ(pICC->GetComponentsPerPixel(), 3);
    EXPECT_EQ(objects.m_handler.Count(c_errInvalidColorSpace), 2);

    // CalCMYK is answered with the document's shared DeviceCMYK, and its dictionary plays no part.
    // This adds no report.
    EXPECT_EQ(Make(objects, 5), pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK));
    // Objects 6 and 7 differ in the attributes dictionary alone: its Subtype NChannel is what
    // selects the NChannel class.
    EXPECT_NE(dynamic_cast<CNChannelColorSpace*>(Make(objects, 6)), nullptr);
    EXPECT_NE(dynamic_cast<CDeviceNColorSpace*>(Make(objects, 7)), nullptr);
    // An unknown family, an array that starts with a number, an empty array and a plain number
    // each give no space. A caller has to expect null from a malformed object.
    EXPECT_EQ(Make(objects, 8), nullptr);
    EXPECT_EQ(Make(objects, 10), nullptr);
    EXPECT_EQ(Make(objects, 11), nullptr);
    EXPECT_EQ(Make(objects, 12), nullptr);
    EXPECT_EQ(Make(objects, 13), pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK));
    // Still two: neither the four null results nor the bare name of object 13 added a report. The
    // surplus element and the bare stream remain the reported cases.
    EXPECT_EQ(objects.m_handler.Count(c_errInvalidColorSpace), 2);
}

TEST(PdfColorSpaceFactory, SharingByLinkAndKey)
{
    std::string const srgb = Profile(c_sRGB);
    CObjects objects({
        Stream("/N 3", srgb),                                   // 2
        "[[/ICCBased 2 0 R] [/ICCBased 2 0 R]]",                // 3: two direct arrays
        "[/ICCBased 2 0 R]",                                    // 4
        "[/ICCBased 2 0 R]",                                    // 5
        "[/CalRGB << /Gamma [2.2 2.2 2.2] >>]",                 // 6
        "[[/CalRGB << /Gamma [2.2 2.2 2.2] >>] [/CalRGB << /Gamma [2.2 2.2 2.2] >>]]",  // 7
        "[/Indexed /DeviceRGB 1 <FF000000FF00>]",               // 8
    });
    ASSERT_TRUE(objects.IsOpen());
    // The elements are direct arrays, so nothing links them to a space by object number. They
    // still meet, because both name profile stream 2.
    PDF::CColorSpace* pA = Element(objects, 3, 0);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA, Element(objects, 3, 1));
    // Two indirect arrays naming one profile stream meet in one space (and its
    // transforms): each is linked to it.
    EXPECT_EQ(pA, Make(objects, 4));
    EXPECT_EQ(pA, Make(objects, 5));
    // The user data holds the CPtrSemanticObject base of the space. The cast takes the address of
    // that base, which under multiple inheritance may differ from the address in pA.
    EXPECT_EQ(objects.Object(4)->GetUserData(), static_cast<CPtrSemanticObject*>(pA));
    EXPECT_EQ(objects.Object(5)->GetUserData(), static_cast<CPtrSemanticObject*>(pA));
    // Converting through either reaches the one profile.
    double rgb[3] = {};
    EXPECT_TRUE(Make(objects, 4)->ColorToRGB(Color({1, 0, 0}), rgb));
    // 1.5 / 255, about 0.006, is one and a half steps of an 8-bit channel. It leaves room for the
    // rounding of a profile conversion while still catching a wrong colour.
    EXPECT_NEAR(rgb[0], 1.0, 1.5 / 255);
    EXPECT_EQ(Make(objects, 5)->GetColorProfile(), pA->GetColorProfile());

    // Equal direct definitions share by key; an indirect one is its own.
    PDF::CColorSpace* pCal = Element(objects, 7, 0);
    ASSERT_NE(pCal, nullptr);
    EXPECT_EQ(pCal, Element(objects, 7, 1));
    // Object 6 has the same text as the elements of object 7 but is not merged with them. Asking
    // for it again finds the same space, so its pointer is stable.
    PDF::CColorSpace* pIndirect = Make(objects, 6);
    EXPECT_NE(pIndirect, pCal);
    EXPECT_EQ(pIndirect, Make(objects, 6));

    PDF::CColorSpace* pIndexed = Make(objects, 8);
    ASSERT_NE(pIndexed, nullptr);
    EXPECT_EQ(pIndexed, Make(objects, 8));
}

TEST(PdfColorSpaceFactory, CyclesAreCut)
{
    // The list is built in a lambda because its tail comes from a loop. Each of the first nine
    // entries leads back to itself or takes part in a loop of references, which a naive recursive
    // reading would follow without end.
    CObjects objects([] {
        std::vector<std::string> v = {
            "[/Indexed 2 0 R 1 <0000>]",                       // 2: base is itself
            "[/Indexed 4 0 R 0 <00>]",                         // 3 -> 4 -> 3
            "[/Indexed 3 0 R 0 <00>]",                         // 4
            Stream("/N 3 /Alternate 6 0 R", "not a profile"),  // 5: alternate leads back
            "[/ICCBased 5 0 R]",                               // 6
            "[/Separation /S 8 0 R << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]",  // 7
            "[/DeviceN [/A] 7 0 R << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]",   // 8
            "[/Pattern 9 0 R]",                                // 9
            Stream("/N 1 /Alternate 10 0 R", "not a profile"), // 10: alternate is the stream
        };
        // A chain of 200 pattern spaces, each over the next.
        for (int i = 0; i < 200; ++i)
            v.push_back("[/Pattern " + std::to_string(12 + i) + " 0 R]");
        // This is object 211. The nine fixed entries are objects 2 to 10, so loop step i makes
        // object 11 + i, which refers to 12 + i; the last step, 199, makes object 210, which
        // refers here.
        v.push_back("/DeviceRGB");
        return v;
    }());
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* pSelf = Make(objects, 2);
    ASSERT_NE(pSelf, nullptr);
    // A cycle does not cost the space itself. The link that closes it becomes null, so callers
    // must check GetBase, and a conversion that needs the base returns false.
    EXPECT_EQ(pSelf->GetBase(), nullptr);
    double rgb[3];
    EXPECT_FALSE(pSelf->ColorToRGB(Color({0}), rgb));

    PDF::CColorSpace* p3 = Make(objects, 3);
    ASSERT_NE(p3, nullptr);
    // Object 3 gets object 4 as its base, and the way back from 4 to 3 is what gets cut. The chain
    // is therefore two spaces long.
    ASSERT_NE(p3->GetBase(), nullptr);
    EXPECT_EQ(p3->GetBase()->GetBase(), nullptr);

    PDF::CColorSpace* p6 = Make(objects, 6);
    ASSERT_NE(p6, nullptr);
    // The alternate leading back is no alternate; N 3 gives DeviceRGB in its place.
    EXPECT_EQ(p6->GetAlternate(), objects->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));

    PDF::CColorSpace* p7 = Make(objects, 7);
    ASSERT_NE(p7, nullptr);
    // The alternate of object 7 is the DeviceN space of object 8, whose own alternate is object 7
    // again. The outer link must survive, as the cut belongs on the way back.
    ASSERT_NE(p7->GetAlternate(), nullptr);
    PDF::CColorSpace* p9 = Make(objects, 9);
    ASSERT_NE(p9, nullptr);
    EXPECT_EQ(p9->GetBase(), nullptr);
    // The profile stream is passed directly and names itself as alternate. That alternate is
    // refused, and N 1 gives DeviceGray in its place.
    PDF::CColorSpace* p10 = PDF::CColorSpace::Create(objects.get(), objects.Object(10));
    ASSERT_NE(p10, nullptr);
    EXPECT_EQ(p10->GetAlternate(), objects->CreateColorSpace(DOC::CColorSpace::eDeviceGray));

    // The deep chain ends where the factory stops nesting.
    PDF::CColorSpace* pChain = Make(objects, 11);
    ASSERT_NE(pChain, nullptr);
    int nDepth = 0;
    // The count includes the head of the chain. Following every link would give 201, the 200
    // pattern spaces and DeviceRGB.
    for (PDF::CColorSpace* p = pChain; p; p = p->GetBase())
        ++nDepth;
    // The bounds leave the exact nesting limit open, so it can be tuned without touching this
    // test. What counts is that ordinary nesting gets through and that a long chain ends early.
    EXPECT_GT(nDepth, 8);
    EXPECT_LT(nDepth, 200);
}

TEST(PdfColorSpaceFactory, Compare)
{
    CObjects objects({
        "[/CalRGB << /Gamma [2.2 2.2 2.2] >>]",  // 2
        "[/CalRGB << /Gamma [2.2 2.2 2.2] >>]",  // 3
        "[/Pattern /DeviceRGB]",                 // 4
        "[/Pattern /DeviceCMYK]",                // 5
        "[/Pattern /DeviceRGB]",                 // 6
    });
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    // This instance is built beside the document's shared one, so the pointers differ and the
    // comparison has to look further than identity.
    RUV::CObjectPtr<CDeviceRGBColorSpace> pOther(new CDeviceRGBColorSpace(pDocument));
    PDF::CColorSpace* pRGB = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    EXPECT_TRUE(CompareColorSpace(pRGB, pOther.get()));
    EXPECT_FALSE(CompareColorSpace(pRGB, Make(objects, 2)));
    // Two CalRGB spaces with equal dictionaries do not compare equal; here just the same space
    // does. Pattern spaces differ from that: objects 4 and 6 are separate arrays, yet equal
    // because their bases are.
    EXPECT_FALSE(CompareColorSpace(Make(objects, 2), Make(objects, 3)));
    EXPECT_TRUE(CompareColorSpace(Make(objects, 2), Make(objects, 2)));
    EXPECT_FALSE(CompareColorSpace(Make(objects, 4), Make(objects, 5)));
    EXPECT_TRUE(CompareColorSpace(Make(objects, 4), Make(objects, 6)));
    PDF::CColorSpace* pBare = pDocument->CreateColorSpace(DOC::CColorSpace::ePattern);
    // Two pattern spaces without a base are equal, while one with a base differs from one without.
    // The comparison therefore has to cope with a null base on either side.
    RUV::CObjectPtr<CPatternColorSpace> pBare2(new CPatternColorSpace(pDocument, CObjectPtr()));
    EXPECT_TRUE(CompareColorSpace(pBare, pBare2.get()));
    EXPECT_FALSE(CompareColorSpace(pBare, Make(objects, 4)));
    // Null is a legal argument on both sides: it equals null and differs from a real space.
    EXPECT_TRUE(CompareColorSpace(nullptr, nullptr));
    EXPECT_FALSE(CompareColorSpace(pRGB, nullptr));
}

TEST(PdfColorSpaceFactory, ProcessColorant)
{
    CObjects objects({});
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    PDF::CColorSpace* pCMYK = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    // The arguments are the colorant's name, the index of its component and the process space. The
    // result is a complete Separation array whose tint function raises just that component.
    CObjectPtr const pCyan = pCMYK->CreateProcessColorant(CName("Cyan"), 0, CObjectPtr(new CNameObject("DeviceCMYK")));
    ASSERT_TRUE(pCyan->IsArray());
    EXPECT_EQ(pCyan->GetSize(), 4);
    EXPECT_TRUE(pCyan->GetAt(0)->NameIs("Separation"));
    EXPECT_TRUE(pCyan->GetAt(1)->NameIs("Cyan"));
    EXPECT_TRUE(pCyan->GetAt(2)->NameIs("DeviceCMYK"));
    CObjectPtr const pFunction = pCyan->GetAt(3);
    // The function is made as an indirect object of the document, so the array holds a reference
    // to it. Calling this method therefore adds an object to the document.
    ASSERT_TRUE(pFunction->IsReference());
    EXPECT_EQ(pFunction->GetObjStmCategory(), eObjStmCategoryNone);
    EXPECT_TRUE(pFunction->GetEntry("Type")->NameIs("Function"));
    EXPECT_EQ(pFunction->GetEntry("FunctionType")->GetIntegerValue(), 2);
    EXPECT_EQ(pFunction->GetEntry("N")->GetIntegerValue(), 1);
    EXPECT_EQ(CColor(pFunction->GetEntry("Domain")), CColor(Color({0, 1})));
    // In CMYK tint 0 is no ink, all zeros, and full tint puts 1 at the index asked for. Index 0
    // gives C1 = (1, 0, 0, 0).
    EXPECT_EQ(CColor(pFunction->GetEntry("C0")), CColor(Color({0, 0, 0, 0})));
    EXPECT_EQ(CColor(pFunction->GetEntry("C1")), CColor(Color({1, 0, 0, 0})));

    // The space argument decides, not the space the method is called on: pCMYK makes an RGB
    // colorant here. RGB is additive, so tint 0 is white (1, 1, 1), and full tint keeps component
    // 0 and drops the others, (1, 0, 0).
    CObjectPtr const pRed = pCMYK->CreateProcessColorant(CName("Red"), 0, CObjectPtr(new CNameObject("DeviceRGB")));
    ASSERT_TRUE(pRed->IsArray());
    EXPECT_EQ(CColor(pRed->GetAt(3)->GetEntry("C0")), CColor(Color({1, 1, 1})));
    EXPECT_EQ(CColor(pRed->GetAt(3)->GetEntry("C1")), CColor(Color({1, 0, 0})));
    // The colorant made from it is the process component.
    PDF::CColorSpace* pRedSpace = PDF::CColorSpace::Create(pDocument, pRed);
    ASSERT_NE(pRedSpace, nullptr);
    double rgb[3];
    ASSERT_TRUE(pRedSpace->ColorToRGB(Color({1}), rgb));
    EXPECT_NEAR(rgb[0], 1, 1e-9);
    EXPECT_NEAR(rgb[1], 0, 1e-9);

    // Index 4 is one past the last CMYK component, 3, and an unknown space name has no components
    // to index. Both give a result that holds no object.
    EXPECT_FALSE(RUV::IsObjectAddress(
        pCMYK->CreateProcessColorant(CName("X"), 4, CObjectPtr(new CNameObject("DeviceCMYK"))).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(
        pCMYK->CreateProcessColorant(CName("X"), 0, CObjectPtr(new CNameObject("Unknown"))).get()));
}

// The Little CMS engine counting the profiles it makes: the module's own by space, and
// those its device spaces ask for.
class CCountingLcms : public DOC::Clcms {
public:
    CCountingLcms() : DOC::Clcms(nullptr, nullptr) {}
    // Indexed by the TColorSpace value with no check, so the five slots must cover each value that
    // the module passes to OnCreateDeviceProfile.
    int m_aModuleMade[5] = {};
    // One total for the gray, sRGB and CMYK hooks below. Profiles that the test asks for itself
    // land in it too, which is why the test subtracts a snapshot.
    int m_nSpaceMade = 0;

protected:
    // Like the other overrides, it counts and then hands on to the base class, so the profiles and
    // the colours made from them are those of the plain module.
    DOC::CColorProfile* OnCreateDeviceProfile(TColorSpace iColorSpace) override
    {
        ++m_aModuleMade[iColorSpace];
        return DOC::Clcms::OnCreateDeviceProfile(iColorSpace);
    }
    DOC::CColorProfile* OnCreateGrayProfile() override
    {
        ++m_nSpaceMade;
        return DOC::Clcms::OnCreateGrayProfile();
    }
    DOC::CColorProfile* OnCreatesRGBProfile() override
    {
        ++m_nSpaceMade;
        return DOC::Clcms::OnCreatesRGBProfile();
    }
    DOC::CColorProfile* OnCreateCMYKProfile() override
    {
        ++m_nSpaceMade;
        return DOC::Clcms::OnCreateCMYKProfile();
    }
};

// A document's device spaces and its module make no profile until a colour is converted
// (an import of bitonal pages converts none); the first conversion gives the colours of
// the profiles they made at once before.
TEST(PdfColorSpaceFactory, DeviceSpacesMakeNoProfileBeforeAConversion)
{
    struct SCase {
        int iType;
        DOC::CCMS::TColorFormat iFormat;
        // Two pixels per case, so half the size is the component count: 2 bytes give 1 for gray, 6
        // give 3 for RGB and 8 give 4 for CMYK.
        std::vector<unsigned char> pixels;
    };
    // The order gray, RGB, CMYK is shared with the arrays sources and profiles further down, which
    // the loops read with the same index.
    std::vector<SCase> const cases = {
        {DOC::CColorSpace::eDeviceGray, DOC::CCMS::eFmtGray8, {77, 200}},
        {DOC::CColorSpace::eDeviceRGB, DOC::CCMS::eFmtRGB8, {10, 120, 250, 255, 0, 0}},
        {DOC::CColorSpace::eDeviceCMYK, DOC::CCMS::eFmtCMYK8, {0, 0, 0, 0, 200, 30, 90, 10}},
    };
    CObjects objects({});
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    auto* pModule = new CCountingLcms;
    // The module has to be in place before the spaces are created, because they are expected to
    // report it as their CMS. The test keeps the raw pointer to read the counters and does not
    // delete it.
    pDocument->SetCMS(pModule);
    std::vector<PDF::CColorSpace*> spaces;
    for (SCase const& c : cases) {
        spaces.push_back(pDocument->CreateColorSpace(c.iType));
        ASSERT_NE(spaces.back(), nullptr);
        EXPECT_EQ(spaces.back()->GetCMS(), pModule);
        EXPECT_EQ(spaces.back()->GetComponentsPerPixel(), static_cast<int>(c.pixels.size()) / 2);
    }
    // Creating the spaces and asking for their component counts must not have made a profile. The
    // check has to precede the Create calls below, which raise the same counter.
    EXPECT_EQ(pModule->m_nSpaceMade, 0);
    for (int i = DOC::CCMS::eCSGray; i <= DOC::CCMS::eCSXYZ; ++i)
        EXPECT_EQ(pModule->m_aModuleMade[i], 0) << i;

    // The profiles the spaces and the module made when they were made.
    std::unique_ptr<DOC::CColorProfile> const pCMYK(pModule->CreateCMYKProfile());
    std::unique_ptr<DOC::CColorProfile> const sources[3] = {
        std::unique_ptr<DOC::CColorProfile>(pModule->CreateGrayProfile()),
        std::unique_ptr<DOC::CColorProfile>(pModule->CreatesRGBProfile()),
        std::unique_ptr<DOC::CColorProfile>(pModule->CreateCMYKProfile())};
    // Snapshot taken after the four profiles that the test requested itself, so the difference
    // checked later belongs to the spaces.
    int const nMadeHere = pModule->m_nSpaceMade;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].iType);
        // Two CMYK pixels take all 8 bytes. The equal fill on both sides means that a difference
        // can come just from the conversions.
        std::vector<unsigned char> got(8, 0xEE), expected(8, 0xEE);
        ASSERT_TRUE(spaces[i]->ColorToCMYK(cases[i].pixels.data(), got.data(), 2));
        if (cases[i].iType == DOC::CColorSpace::eDeviceRGB) {
            // The expected row is converted here from freshly made sRGB and CMYK profiles. The
            // comparison is exact, so a change of intent, format or profile inside the space shows
            // up as differing bytes.
            std::unique_ptr<DOC::CColorTransform> const pTransform(pModule->CreateTransform(
                sources[i].get(), pCMYK.get(), cases[i].iFormat, DOC::CCMS::eFmtCMYK8,
                DOC::CCMS::eIntentRelativeColorimetric, true, true));
            ASSERT_TRUE(pTransform && pTransform->TransformColor(cases[i].pixels.data(), expected.data(), 2));
            EXPECT_EQ(got, expected);
        }
    }
    // Gray and CMYK convert to CMYK by formula: only the RGB space made its profile, and
    // the module its CMYK profile.
    EXPECT_EQ(pModule->m_nSpaceMade - nMadeHere, 1);
    EXPECT_EQ(pModule->m_aModuleMade[DOC::CCMS::eCSCMYK], 1);
    EXPECT_EQ(pModule->m_aModuleMade[DOC::CCMS::eCSGray] + pModule->m_aModuleMade[DOC::CCMS::eCSRGB] +
                  pModule->m_aModuleMade[DOC::CCMS::eCSXYZ],
              0);
    // Asked for, each space has its profile of its colour space.
    DOC::CCMS::TColorSpace const profiles[3] = {DOC::CCMS::eCSGray, DOC::CCMS::eCSRGB, DOC::CCMS::eCSCMYK};
    // GetColorProfile is itself a request that makes a profile, so this loop has to come after the
    // counts have been checked.
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_NE(spaces[i]->GetColorProfile(), nullptr);
        EXPECT_EQ(spaces[i]->GetColorProfile()->GetColorSpace(), profiles[i]);
        EXPECT_TRUE(spaces[i]->GetColorProfile()->IsEqual(sources[i].get()));
    }
}

TEST(PdfColorSpaceFactory, CloseUnlinksAndDetaches)
{
    CObjects objects({"[/CalGray << /Gamma 2.2 >>]"});
    ASSERT_TRUE(objects.IsOpen());
    CObjectPtr const pObject = objects.Object(2);
    PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(objects.get(), pObject);
    ASSERT_NE(pSpace, nullptr);
    // Holds a reference across Close. Without it pSpace could be gone once the document lets go of
    // its spaces, and the calls below would use a dangling pointer.
    RUV::CObjectPtr<DOC::CColorSpace> const pHeld(pSpace);
    EXPECT_EQ(pSpace->GetDocument(), objects.get());
    EXPECT_NE(pObject->GetUserData(), nullptr);
    objects->Close();
    EXPECT_EQ(pSpace->GetDocument(), nullptr);
    // The link is undone from both sides: the space no longer knows its document, and the object
    // no longer points to the space.
    EXPECT_EQ(pObject->GetUserData(), nullptr);
    // Its own conversions still work: the module lives as long as the document.
    double dGray = -1;
    EXPECT_TRUE(pSpace->ColorToGray(Color({1}), dGray));
    // Full input gives white whatever the gamma, since 1 to any power is 1, so the expected value
    // does not depend on the 2.2 in the dictionary.
    EXPECT_NEAR(dGray, 1, 1.5 / 255);
}

// ---------------------------------------------------------------------------------------
// CIE-based spaces

TEST(PdfColorSpaceCIE, CalGrayAndCalRGBParameters)
{
    CObjects objects({
        "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",                    // 2
        "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]",         // 3
        "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2 >>]",           // 4
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8] >>]",    // 5
        "[/CalRGB << /WhitePoint 5 >>]",                                    // 6
        "[/CalRGB << /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",  // 7
    });
    ASSERT_TRUE(objects.IsOpen());
    auto* pGray = dynamic_cast<CCalGrayColorSpace*>(Make(objects, 2));
    ASSERT_NE(pGray, nullptr);
    // One colour is reused for each getter. The getters set the count along with the values, as
    // the change from three components to one between the white point and the gamma shows.
    DOC::CColor c;
    pGray->GetBlackPoint(c);
    // Object 2 has neither BlackPoint nor Gamma: the black point defaults to zeros and the gamma
    // to 1.
    EXPECT_EQ(Components(c), (std::vector<double>{0, 0, 0}));
    pGray->GetWhitePoint(c);
    EXPECT_EQ(Components(c), (std::vector<double>{0.9505, 1, 1.089}));
    pGray->GetGamma(c);
    EXPECT_EQ(Components(c), (std::vector<double>{1}));
    EXPECT_TRUE(pGray->IsMonochrome());
    EXPECT_FALSE(pGray->IsColor());
    EXPECT_EQ(pGray->GetComponentsPerPixel(), 1);
    EXPECT_STREQ(pGray->GetColorantName(0), "Gray");
    EXPECT_EQ(pGray->GetColorantName(1), nullptr);
    EXPECT_STREQ(pGray->GetName(), "CalGray");
    dynamic_cast<CCalGrayColorSpace*>(Make(objects, 3))->GetGamma(c);
    EXPECT_EQ(Components(c), (std::vector<double>{2.2}));
    dynamic_cast<CCalGrayColorSpace*>(Make(objects, 4))->GetGamma(c);
    EXPECT_EQ(Components(c), (std::vector<double>{2}));

    auto* pRGB = dynamic_cast<CCalRGBColorSpace*>(Make(objects, 5));
    ASSERT_NE(pRGB, nullptr);
    pRGB->GetGamma(c);
    // An array that is too short is not replaced by the default: the two numbers present are kept
    // and the missing third becomes 0, not 1.
    EXPECT_EQ(Components(c), (std::vector<double>{1.8, 1.8, 0}));
    // A WhitePoint that is not an array counts as absent, which gives the default of ones.
    dynamic_cast<CCalRGBColorSpace*>(Make(objects, 6))->GetWhitePoint(c);
    EXPECT_EQ(Components(c), (std::vector<double>{1, 1, 1}));
    double matrix[9] = {};
    RUV::CSlice<double> slice(matrix, 9);
    dynamic_cast<CCalRGBColorSpace*>(Make(objects, 7))->GetMatrix(slice);
    // The matrix keeps the order of the file: index 3 is the fourth number, 0.3576, and index 8
    // the last. Reading it transposed would put 0.2126 at index 3.
    EXPECT_DOUBLE_EQ(matrix[3], 0.3576);
    EXPECT_DOUBLE_EQ(matrix[8], 0.9505);
    unsigned char const pixel[3] = {0, 128, 255};
    ASSERT_TRUE(pRGB->Decode(pixel, c));
    // Bytes are scaled by 255, not 256, so 255 reaches exactly 1 and 128 becomes about 0.502.
    EXPECT_EQ(Components(c), (std::vector<double>{0, 128 / 255.0, 1}));
    EXPECT_EQ(pRGB->GetColorantName(3), nullptr);
    EXPECT_STREQ(pRGB->GetColorantName(2), "Blue");
    // The range holds a minimum and a maximum per component, so three components give six numbers.
    EXPECT_EQ(pRGB->GetRange().size(), 6u);

    // Gamma 1, D65 white, sRGB primaries: linear light; a mid value converts darker
    // than the sRGB curve would give it.
    double rgb[3];
    ASSERT_TRUE(Make(objects, 7)->ColorToRGB(Color({0.5, 0.5, 0.5}), rgb));
    // The sRGB curve alone lifts a linear 0.5 to about 0.735, whereas passing the value through
    // unchanged would leave 0.5. The bound of 0.6 separates the two.
    EXPECT_GT(rgb[0], 0.6);
}

TEST(PdfColorSpaceCIE, LabRangesAndEncoding)
{
    CObjects objects({
        "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]",  // 2
        "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50] >>]",             // 3
        "[/Lab << /WhitePoint [0.9505 1 1.089] >>]",                             // 4
        "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]",                            // 5
    });
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* p2 = Make(objects, 2);
    ASSERT_NE(p2, nullptr);
    auto const range2 = p2->GetRange();
    // The file's Range covers a and b; the space puts the fixed 0 to 100 of L in front of them.
    EXPECT_EQ(std::vector<double>(range2.begin(), range2.end()), (std::vector<double>{0, 100, -128, 127, -128, 127}));
    DOC::CColor c;
    unsigned char const pixel[3] = {255, 0, 255};
    ASSERT_TRUE(p2->Decode(pixel, c));
    // A byte is spread over its component's range, min + byte / 255 * (max - min): 255 gives L
    // 100, 0 gives a = -128 and 255 gives b = 127.
    EXPECT_EQ(Components(c), (std::vector<double>{100, -128, 127}));
    auto const range3 = Make(objects, 3)->GetRange();
    // With two of the four numbers given, a gets its range and b is left with 0 to 0. As with a
    // short gamma, the default does not fill the gap.
    EXPECT_EQ(std::vector<double>(range3.begin(), range3.end()), (std::vector<double>{0, 100, -50, 50, 0, 0}));
    PDF::CColorSpace* pDefault = objects->CreateColorSpace(DOC::CColorSpace::eLab);
    ASSERT_NE(pDefault, nullptr);
    auto const range = pDefault->GetRange();
    EXPECT_EQ(std::vector<double>(range.begin(), range.end()), (std::vector<double>{0, 100, -100, 100, -100, 100}));
    EXPECT_STREQ(pDefault->GetColorantName(1), "a*");

    // a = b = 0 is neutral whatever the ranges; colours of any range meet.
    PDF::CColorSpace* p4 = Make(objects, 4);
    double rgb2[3], rgb4[3];
    ASSERT_TRUE(p2->ColorToRGB(Color({50, 0, 0}), rgb2));
    ASSERT_TRUE(p4->ColorToRGB(Color({50, 0, 0}), rgb4));
    EXPECT_NEAR(rgb4[0], rgb4[1], 1.5 / 255);
    EXPECT_NEAR(rgb4[1], rgb4[2], 1.5 / 255);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgb2[i], rgb4[i], 1.5 / 255);
    // Single colours carry real a and b values, not fractions of the range. The same three numbers
    // must therefore give the same colour in both spaces, although their ranges differ.
    ASSERT_TRUE(p2->ColorToRGB(Color({60, 70, -40}), rgb2));
    ASSERT_TRUE(p4->ColorToRGB(Color({60, 70, -40}), rgb4));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgb2[i], rgb4[i], 1.5 / 255);
    // Samples: a = 100 is byte 228 over -128..127 and byte 255 over -100..100.
    unsigned char const s2[3] = {153, 228, 68}, s4[3] = {153, 255, 51};
    unsigned char out2[3], out4[3];
    ASSERT_TRUE(p2->ColorToRGB(s2, out2, 1, DOC::CCMS::eFmtRGB8));
    ASSERT_TRUE(p4->ColorToRGB(s4, out4, 1, DOC::CCMS::eFmtRGB8));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out2[i], out4[i], 2) << i;
    // The single colour and the row agree.
    ASSERT_TRUE(p4->ColorToRGB(Color({60, 100, -60}), rgb4));
    EXPECT_NEAR(rgb4[0] * 255, out4[0], 2);
    // XYZ rows: the D50 white.
    unsigned short xyz[3];
    // L is 100, while 128 over the default range is about 0.4 and not exactly 0, so the colour is
    // slightly off neutral. The tolerance below covers that.
    unsigned char const white[3] = {255, 128, 128};
    ASSERT_TRUE(Make(objects, 5)->ColorToXYZ(white, xyz, 1));
    // In 16-bit XYZ, 32768 stands for 1.0, and index 1 is Y, which is 1 for the white point.
    EXPECT_NEAR(xyz[1] / 32768.0, 1.0, 0.01);
}

// ---------------------------------------------------------------------------------------
// ICC-based spaces

TEST(PdfColorSpaceICC, ProfilesAndFallbacks)
{
    std::string const srgb = Profile(c_sRGB);
    // Objects come in pairs: an even number is the profile stream, and the odd number after it is
    // the array that names it.
    CObjects objects({
        Stream("/N 3", srgb),                                      // 2
        "[/ICCBased 2 0 R]",                                       // 3
        Stream("/N 3 /Alternate /DeviceRGB", Profile(c_gray)),     // 4
        "[/ICCBased 4 0 R]",                                       // 5
        Stream("/N 4", "this is no profile"),                      // 6
        "[/ICCBased 6 0 R]",                                       // 7
        Stream("/N 4", Profile(c_xyzProfile)),                     // 8
        "[/ICCBased 8 0 R]",                                       // 9
        Stream("/Alternate /DeviceRGB", "this is no profile"),     // 10
        "[/ICCBased 10 0 R]",                                      // 11
        Stream("/N 3 /Alternate 13 0 R", "this is no profile"),    // 12
        "[/ICCBased 12 0 R]",                                      // 13
        Stream("", Profile(c_labProfile)),                         // 14
        "[/ICCBased 14 0 R]",                                      // 15
        Stream("/N 2147483647", "this is no profile"),             // 16
        "[/ICCBased 16 0 R]",                                      // 17
        Stream("/N 7", "this is no profile"),                      // 18
        "[/ICCBased 18 0 R]",                                      // 19
        Stream("/N 4", Profile(c_cmyk)),                           // 20
        "[/ICCBased 20 0 R]",                                      // 21
    });
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    PDF::CColorSpace* pDeviceGray = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    PDF::CColorSpace* pDeviceRGB = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    PDF::CColorSpace* pDeviceCMYK = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);

    PDF::CColorSpace* pSRGB = Make(objects, 3);
    ASSERT_NE(pSRGB, nullptr);
    EXPECT_EQ(pSRGB->GetComponentsPerPixel(), 3);
    // Stream 2 names no alternate, so its three components choose DeviceRGB. The comparison is by
    // pointer with the document's shared space.
    EXPECT_EQ(pSRGB->GetAlternate(), pDeviceRGB);
    EXPECT_TRUE(pSRGB->IsColor());
    EXPECT_FALSE(pSRGB->IsMonochrome());
    ASSERT_NE(pSRGB->GetColorProfile(), nullptr);
    EXPECT_EQ(pSRGB->GetColorProfile()->GetDefaultFormat(), DOC::CCMS::eFmtRGB8);
    EXPECT_STREQ(pSRGB->GetColorantName(1), "Green");
    auto* pICC = dynamic_cast<CICCBasedColorSpace*>(pSRGB);
    ASSERT_NE(pICC, nullptr);
    auto const pSaved = pICC->GetProfile();
    ASSERT_TRUE(pSaved.IsValid());
    // An ICC header alone takes 128 bytes, so a saved profile has to be longer than that to hold
    // tags as well.
    EXPECT_GT(pSaved->GetLength(), 128);

    PDF::CColorSpace* pGray = Make(objects, 5);
    ASSERT_NE(pGray, nullptr);
    // The profile data wins over the dictionary: the stream claims N 3 and DeviceRGB around a gray
    // profile, and the space ends with one component and DeviceGray.
    EXPECT_EQ(pGray->GetComponentsPerPixel(), 1);
    EXPECT_EQ(pGray->GetAlternate(), pDeviceGray);
    EXPECT_TRUE(pGray->IsMonochrome());

    PDF::CColorSpace* pNone = Make(objects, 7);
    ASSERT_NE(pNone, nullptr);
    // The data cannot be read as a profile, so N 4 sets the component count and selects
    // DeviceCMYK. The space then answers with that space's colour profile, while GetProfile has
    // nothing to return.
    EXPECT_EQ(pNone->GetComponentsPerPixel(), 4);
    EXPECT_EQ(pNone->GetAlternate(), pDeviceCMYK);
    EXPECT_EQ(pNone->GetColorProfile(), pDeviceCMYK->GetColorProfile());
    EXPECT_FALSE(dynamic_cast<CICCBasedColorSpace*>(pNone)->GetProfile().IsValid());
    double a[3], b[3];
    // The results must be equal without tolerance, because a space without a usable profile has to
    // give the very values of its alternate.
    ASSERT_TRUE(pNone->ColorToRGB(Color({0.2, 0.4, 0.1, 0.1}), a));
    ASSERT_TRUE(pDeviceCMYK->ColorToRGB(Color({0.2, 0.4, 0.1, 0.1}), b));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]);

    // An XYZ profile without alternate cannot be connected: dropped, format from N.
    PDF::CColorSpace* pXYZ = Make(objects, 9);
    ASSERT_NE(pXYZ, nullptr);
    EXPECT_EQ(pXYZ->GetComponentsPerPixel(), 4);
    EXPECT_EQ(pXYZ->GetAlternate(), pDeviceCMYK);
    EXPECT_FALSE(dynamic_cast<CICCBasedColorSpace*>(pXYZ)->GetProfile().IsValid());

    PDF::CColorSpace* pAlt = Make(objects, 11);
    ASSERT_NE(pAlt, nullptr);
    // The dictionary has no N and the profile is unreadable, so the count of three comes from the
    // alternate.
    EXPECT_EQ(pAlt->GetComponentsPerPixel(), 3);
    EXPECT_EQ(pAlt->GetAlternate(), pDeviceRGB);

    PDF::CColorSpace* pSelfAlt = Make(objects, 13);
    ASSERT_NE(pSelfAlt, nullptr);
    // The alternate is object 13, the space being built. It is refused, and N 3 supplies
    // DeviceRGB.
    EXPECT_EQ(pSelfAlt->GetAlternate(), pDeviceRGB);

    PDF::CColorSpace* pLab = Make(objects, 15);
    ASSERT_NE(pLab, nullptr);
    // Neither N nor Alternate is given here. The readable Lab profile settles it: the alternate is
    // the document's default Lab space, and the ranges are the default ones.
    EXPECT_EQ(pLab->GetAlternate(), pDocument->CreateColorSpace(DOC::CColorSpace::eLab));
    auto const range = pLab->GetRange();
    EXPECT_EQ(std::vector<double>(range.begin(), range.end()), (std::vector<double>{0, 100, -100, 100, -100, 100}));

    // N beyond any colour counts as unknown: no range of 2^32 doubles, no conversions.
    PDF::CColorSpace* pHuge = Make(objects, 17);
    ASSERT_NE(pHuge, nullptr);
    // N is 2147483647 in the file. A count taken from it unchecked would size the range and the
    // pixel reads, so the space goes down to zero components and its conversions return false.
    EXPECT_EQ(pHuge->GetComponentsPerPixel(), 0);
    EXPECT_EQ(pHuge->GetRange().size(), 0u);
    EXPECT_EQ(pHuge->GetAlternate(), nullptr);
    EXPECT_FALSE(pHuge->ColorToRGB(Color({0}), a));

    PDF::CColorSpace* pSeven = Make(objects, 19);
    ASSERT_NE(pSeven, nullptr);
    // Seven components match no device space, so nothing takes the place of the missing profile.
    // The space exists, but decoding, naming a colorant and converting all report failure.
    EXPECT_EQ(pSeven->GetAlternate(), nullptr);
    DOC::CColor c;
    unsigned char const pixel[7] = {};
    EXPECT_FALSE(pSeven->Decode(pixel, c));
    EXPECT_EQ(pSeven->GetColorantName(0), nullptr);
    unsigned char out[4];
    EXPECT_FALSE(pSeven->ColorToRGB(pixel, out, 1, DOC::CCMS::eFmtBGRA8));

    // A CMYK profile: rows and single colours agree, and SetAlternate writes the entry.
    PDF::CColorSpace* pCMYK = Make(objects, 21);
    ASSERT_NE(pCMYK, nullptr);
    unsigned char const cmyk[4] = {0, 255, 255, 0};
    unsigned char rgb[3];
    ASSERT_TRUE(pCMYK->ColorToRGB(cmyk, rgb, 1, DOC::CCMS::eFmtRGB8));
    ASSERT_TRUE(pCMYK->ColorToRGB(Color({0, 1, 1, 0}), a));
    // Both paths go through the same profile and may differ by one rounding step. The bounds on
    // red and green are wide because the exact value depends on the installed profile.
    EXPECT_NEAR(a[0] * 255, rgb[0], 1);
    EXPECT_GT(rgb[0], 200);
    EXPECT_LT(rgb[1], 80);
    dynamic_cast<CICCBasedColorSpace*>(pCMYK)->SetAlternate(pDeviceCMYK);
    // The entry is written to the dictionary of the profile stream, object 20, not to the array
    // that names it, so it is seen by each space that uses the stream.
    EXPECT_TRUE(objects.Object(20)->GetEntry("Alternate")->NameIs("DeviceCMYK"));
    // Passing null does not leave the space without an alternate: it still answers with
    // DeviceCMYK, which also fits its four components.
    dynamic_cast<CICCBasedColorSpace*>(pCMYK)->SetAlternate(nullptr);
    EXPECT_EQ(pCMYK->GetAlternate(), pDeviceCMYK);
}

// ---------------------------------------------------------------------------------------
// Indexed and Pattern

TEST(PdfColorSpaceIndexed, LookupsAndIndices)
{
    CObjects objects({
        "[/Indexed /DeviceRGB 1 <FF00000000FF>]",                          // 2
        "[/Indexed /DeviceGray 1 <00FF>]",                                 // 3
        "[/Indexed /DeviceRGB 2 <FF0000>]",                                // 4: short
        "[/Indexed /DeviceGray 1]",                                        // 5: missing
        "[/Indexed /DeviceGray 5 <0010203040506070>]",                     // 6: long
        "[/I /DeviceRGB 1 8 0 R]",                                         // 7: stream
        Stream("", std::string("\x10\x20\x30\x40\x50\x60", 6)),            // 8
        "[/Indexed /DeviceGray 3 10 0 R]",                                 // 9: bad stream
        Stream("/Filter /NoSuchDecode", "xx"),                             // 10
        "[/Indexed 11 0 R 0 <00>]",                                        // 11: self base
        "[/Indexed /DeviceRGB 2147483647 <FF0000>]",                       // 12
        "[/Indexed /DeviceRGB -5 <FF0000>]",                               // 13
        "[/Indexed /DeviceRGB 3 <808080 404040 202020 101010>]",           // 14
    });
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* p2 = Make(objects, 2);
    ASSERT_NE(p2, nullptr);
    // The two questions are independent. IsMonochrome holds for each table asked here, even this
    // red and blue one, whereas IsColor looks at the entries: object 14 has an RGB base, but its
    // equal components make it colourless.
    EXPECT_TRUE(p2->IsMonochrome());
    EXPECT_TRUE(p2->IsColor());
    EXPECT_STREQ(p2->GetName(), "Indexed");
    EXPECT_STREQ(p2->GetColorantName(0), "Index");
    EXPECT_EQ(p2->GetComponentsPerPixel(), 1);
    auto const range = p2->GetRange();
    // The range spans a whole byte whatever hival is, here 1.
    EXPECT_EQ(std::vector<double>(range.begin(), range.end()), (std::vector<double>{0, 255}));
    PDF::CColorSpace* p3 = Make(objects, 3);
    EXPECT_FALSE(p3->IsColor());
    EXPECT_TRUE(p3->IsMonochrome());
    EXPECT_TRUE(Make(objects, 14)->IsMonochrome());
    EXPECT_FALSE(Make(objects, 14)->IsColor());

    auto* p4 = dynamic_cast<CIndexedColorSpace*>(Make(objects, 4));
    ASSERT_NE(p4, nullptr);
    auto const lookup = p4->GetLookup();
    // Hival 2 means three entries of three bytes. The file supplies three bytes and the other six
    // are zero, so indices 1 and 2 read black instead of running past the string.
    ASSERT_EQ(lookup.size(), 9u);
    EXPECT_EQ(lookup[0], 0xFF);
    EXPECT_EQ(lookup[3], 0);
    EXPECT_EQ(lookup[8], 0);

    {
        // The capture has to exist before the space is made, so that a message logged during
        // creation is caught, and the block ends it before the next case.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        auto* p5 = dynamic_cast<CIndexedColorSpace*>(Make(objects, 5));
        ASSERT_NE(p5, nullptr);
        EXPECT_EQ(p5->GetLookup().size(), 0u);
        EXPECT_TRUE(log.Contains("Missing lookup table"));
        double dGray = -1;
        // With no table at all the conversion still succeeds and gives black. That differs from a
        // negative hival, tested further down, where the conversions return false.
        ASSERT_TRUE(p5->ColorToGray(Color({1}), dGray));
        EXPECT_EQ(dGray, 0);
    }
    auto* p6 = dynamic_cast<CIndexedColorSpace*>(Make(objects, 6));
    // Hival 5 allows six one-byte entries, and the last two of the eight bytes given are dropped.
    EXPECT_EQ(p6->GetLookup().size(), 6u);
    // Index selection: 2.4 -> 2, 2.5 -> 3, 9 -> 5, -3 -> 0.
    double dGray = -1;
    // Entry i holds i * 0x10, so the gray level that comes back tells which index was chosen.
    ASSERT_TRUE(p6->ColorToGray(Color({2.4}), dGray));
    EXPECT_NEAR(dGray, 0x20 / 255.0, 1e-9);
    ASSERT_TRUE(p6->ColorToGray(Color({2.5}), dGray));
    EXPECT_NEAR(dGray, 0x30 / 255.0, 1e-9);
    ASSERT_TRUE(p6->ColorToGray(Color({9}), dGray));
    EXPECT_NEAR(dGray, 0x50 / 255.0, 1e-9);
    ASSERT_TRUE(p6->ColorToGray(Color({-3}), dGray));
    EXPECT_NEAR(dGray, 0, 1e-9);
    // NaN selects entry 0. It has to be caught before the conversion to an integer, which is
    // undefined for NaN in C++.
    ASSERT_TRUE(p6->ColorToGray(Color({std::nan("")}), dGray));
    EXPECT_NEAR(dGray, 0, 1e-9);
    // Rows: indices above hival take entry hival.
    unsigned char const row[4] = {0, 1, 5, 200};
    unsigned char gray[4], cmyk[16], rgb[12];
    ASSERT_TRUE(p6->ColorToGray(row, gray, 4));
    EXPECT_EQ(std::vector<int>(gray, gray + 4), (std::vector<int>{0x00, 0x10, 0x50, 0x50}));
    ASSERT_TRUE(p6->ColorToCMYK(row, cmyk, 4));
    // Byte 15 is the K of the fourth pixel. Index 200 is held to entry 5, gray 0x50, and the ink
    // is its complement: 255 - 80 = 175.
    EXPECT_EQ(cmyk[15], 255 - 0x50);
    ASSERT_TRUE(p6->ColorToRGB(row, rgb, 4, DOC::CCMS::eFmtRGB8));
    EXPECT_EQ(rgb[9], 0x50);
    unsigned char alt[4];
    ASSERT_TRUE(p6->ColorToAlternate(row, alt, 4));
    EXPECT_EQ(std::vector<int>(alt, alt + 4), (std::vector<int>{0x00, 0x10, 0x50, 0x50}));
    DOC::CColor c;
    ASSERT_TRUE(p6->Decode(row + 3, c));
    // Decode returns the raw index, neither scaled to 0..1 nor limited to hival. The limiting to
    // entry 5 happens at the lookup.
    EXPECT_EQ(Components(c), (std::vector<double>{200}));

    auto* p7 = dynamic_cast<CIndexedColorSpace*>(Make(objects, 7));
    ASSERT_NE(p7, nullptr);
    EXPECT_EQ(std::vector<int>(p7->GetLookup().begin(), p7->GetLookup().end()),
              (std::vector<int>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        auto* p9 = dynamic_cast<CIndexedColorSpace*>(Make(objects, 9));
        ASSERT_NE(p9, nullptr);
        EXPECT_TRUE(log.Contains("Invalid lookup table"));
        // An unreadable stream is replaced by a ramp in which entry i holds i, unlike a missing
        // table, which stays empty.
        EXPECT_EQ(std::vector<int>(p9->GetLookup().begin(), p9->GetLookup().end()), (std::vector<int>{0, 1, 2, 3}));
    }
    PDF::CColorSpace* p11 = Make(objects, 11);
    ASSERT_NE(p11, nullptr);
    EXPECT_EQ(p11->GetBase(), nullptr);
    // Without a base the space still takes one index byte per pixel, so image rows can be stepped
    // over correctly even though converting them fails.
    EXPECT_EQ(p11->GetComponentsPerPixel(), 1);
    EXPECT_FALSE(p11->ColorToGray(Color({0}), dGray));
    EXPECT_FALSE(p11->ColorToGray(row, gray, 4));

    // hival beyond a byte is 255: a table of 256 entries, not gigabytes.
    auto* p12 = dynamic_cast<CIndexedColorSpace*>(Make(objects, 12));
    ASSERT_NE(p12, nullptr);
    EXPECT_EQ(p12->m_iHival, 255);
    // 256 entries of three components make 768 bytes.
    EXPECT_EQ(p12->GetLookup().size(), 768u);
    // A negative hival has no entries: conversions fail without reading.
    auto* p13 = dynamic_cast<CIndexedColorSpace*>(Make(objects, 13));
    ASSERT_NE(p13, nullptr);
    EXPECT_EQ(p13->GetLookup().size(), 0u);
    EXPECT_FALSE(p13->ColorToGray(Color({0}), dGray));
    EXPECT_FALSE(p13->ColorToRGB(row, rgb, 4, DOC::CCMS::eFmtRGB8));
    EXPECT_FALSE(p13->ColorToCMYK(row, cmyk, 4));
    EXPECT_FALSE(p13->ColorToAlternate(row, alt, 4));
    EXPECT_TRUE(p13->IsMonochrome());
}

TEST(PdfColorSpaceIndexed, RowBufferAndSetBase)
{
    CObjects objects({"[/Indexed /DeviceRGB 1 <FF000000FF00>]"});
    ASSERT_TRUE(objects.IsOpen());
    auto* p = dynamic_cast<CIndexedColorSpace*>(Make(objects, 2));
    ASSERT_NE(p, nullptr);
    // Twenty indices, each choosing entry 1, which is green. The output has room for 20 BGRA
    // pixels of four bytes.
    std::vector<unsigned char> in(20, 1), out(80);
    ASSERT_TRUE(p->ColorToRGB(in.data(), out.data(), 10, DOC::CCMS::eFmtBGRA8));
    // The row buffer holds the pixels in the base space, so its size is pixels times base
    // components: 10 * 3 = 30. The four bytes per pixel of the output format do not enter into it.
    EXPECT_EQ(p->m_rowBuffer.GetSize(), 30u);
    ASSERT_TRUE(p->ColorToRGB(in.data(), out.data(), 20, DOC::CCMS::eFmtBGRA8));
    EXPECT_EQ(p->m_rowBuffer.GetSize(), 60u);
    unsigned char const* pData = p->m_rowBuffer.GetData();
    ASSERT_TRUE(p->ColorToRGB(in.data(), out.data(), 20, DOC::CCMS::eFmtBGRA8));
    // A row of the same width must reuse the memory. The pointer is compared because the size
    // alone would not reveal a reallocation.
    EXPECT_EQ(p->m_rowBuffer.GetData(), pData);
    EXPECT_EQ(out[1], 255);  // green of entry 1, BGRA
    EXPECT_EQ(out[3], 255);

    // Another base of the table's component count replaces the array element; one of
    // another count converts nothing.
    PDF::CColorSpace* pCalRGB = PDF::CColorSpace::Create(objects.get(), [] {
        CObjectPtr a(new CArrayObject());
        a->Add(CObjectPtr(new CNameObject("CalRGB")));
        a->Add(CObjectPtr(new CDictionaryObject()));
        return a;
    }());
    p->SetBase(pCalRGB);
    // SetBase also edits the PDF array, so the file's definition follows the space: element 1
    // changes from the name DeviceRGB to the CalRGB array.
    EXPECT_TRUE(objects.Object(2)->GetAt(1)->IsArray());
    double rgb[3];
    EXPECT_TRUE(p->ColorToRGB(Color({1}), rgb));
    // The table still has three bytes per entry while DeviceGray takes one. The conversion fails,
    // yet the array has already been changed, so a caller gets no protection from choosing a base
    // that does not fit.
    p->SetBase(objects->CreateColorSpace(DOC::CColorSpace::eDeviceGray));
    EXPECT_FALSE(p->ColorToRGB(Color({1}), rgb));
    EXPECT_TRUE(objects.Object(2)->GetAt(1)->NameIs("DeviceGray"));
}

TEST(PdfColorSpacePattern, Forwards)
{
    CObjects objects({"[/Pattern /DeviceRGB]", "/Pattern", "[/Pattern]"});
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* p = Make(objects, 2);
    ASSERT_NE(p, nullptr);
    // The component count, the colorant names and the conversions are those of the base. DeviceRGB
    // to RGB leaves the values as they are, hence the strict comparison of 0.6.
    EXPECT_EQ(p->GetComponentsPerPixel(), 3);
    EXPECT_EQ(p->GetBase(), objects->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    EXPECT_STREQ(p->GetColorantName(0), "Red");
    double rgb[3];
    ASSERT_TRUE(p->ColorToRGB(Color({0.2, 0.4, 0.6}), rgb));
    EXPECT_DOUBLE_EQ(rgb[2], 0.6);
    PDF::CColorSpace* pBare = Make(objects, 3);
    // An indirect object that is just the name leads to the document's shared pattern space, with
    // no components and nothing to convert.
    EXPECT_EQ(pBare, objects->CreateColorSpace(DOC::CColorSpace::ePattern));
    EXPECT_EQ(pBare->GetComponentsPerPixel(), 0);
    EXPECT_FALSE(pBare->ColorToRGB(Color({0}), rgb));
    EXPECT_FALSE(pBare->IsColor());
    PDF::CColorSpace* pEmpty = Make(objects, 4);
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->GetBase(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Separation

TEST(PdfColorSpaceSeparation, AllNoneAndFallbacks)
{
    // The first two entries use object 9 as their tint function, although it is an array and no
    // function. All and None must therefore give their colours without one.
    CObjects objects({
        "[/Separation /All /DeviceGray 9 0 R]",                  // 2
        "[/Separation /None /DeviceGray 9 0 R]",                 // 3
        "[/Separation /Spot null " + c_rgbTint + "]",            // 4
        "[/Separation /Spot null << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>]",  // 5
        "[/Separation /Spot 6 0 R " + c_rgbTint + "]",           // 6: alternate is itself
        "[/Separation /Spot /DeviceRGB " + c_rgbTint + "]",      // 7
        "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",  // 8
        "[/Separation]",                                         // 9 (also a bogus function)
    });
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* pCMYK = objects->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    PDF::CColorSpace* pAll = Make(objects, 2);
    ASSERT_NE(pAll, nullptr);
    // The file says DeviceGray, but All is given DeviceCMYK as alternate. Its tint becomes black
    // ink directly: 0.5 gives (0, 0, 0, 0.5).
    EXPECT_EQ(pAll->GetAlternate(), pCMYK);
    double cmyk[4];
    ASSERT_TRUE(pAll->ColorToCMYK(Color({1}), cmyk));
    EXPECT_EQ(std::vector<double>(cmyk, cmyk + 4), (std::vector<double>{0, 0, 0, 1}));
    ASSERT_TRUE(pAll->ColorToCMYK(Color({0.5}), cmyk));
    EXPECT_EQ(std::vector<double>(cmyk, cmyk + 4), (std::vector<double>{0, 0, 0, 0.5}));
    EXPECT_STREQ(pAll->GetColorantName(0), "All");
    EXPECT_EQ(pAll->GetColorantName(1), nullptr);
    PDF::CColorSpace* pNone = Make(objects, 3);
    ASSERT_TRUE(pNone->ColorToCMYK(Color({1}), cmyk));
    // None marks nothing, so even full tint gives no ink.
    EXPECT_EQ(std::vector<double>(cmyk, cmyk + 4), (std::vector<double>{0, 0, 0, 0}));

    PDF::CColorSpace* p4 = Make(objects, 4);
    // With a null alternate, the number of outputs of the tint function selects a device space:
    // three give DeviceRGB. The two outputs of object 5 fit none, so it stays without an alternate
    // and cannot convert.
    EXPECT_EQ(p4->GetAlternate(), objects->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    PDF::CColorSpace* p5 = Make(objects, 5);
    EXPECT_EQ(p5->GetAlternate(), nullptr);
    double rgb[3];
    EXPECT_FALSE(p5->ColorToRGB(Color({1}), rgb));
    EXPECT_FALSE(p5->IsColor());
    PDF::CColorSpace* p6 = Make(objects, 6);
    EXPECT_EQ(p6->GetAlternate(), objects->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));

    DOC::CColor c;
    unsigned char const full = 255, zero = 0;
    ASSERT_TRUE(p6->Decode(&full, c));
    EXPECT_EQ(Components(c), (std::vector<double>{1}));
    ASSERT_TRUE(p6->Decode(&zero, c));
    EXPECT_EQ(Components(c), (std::vector<double>{0}));
    RUV::CBasicString<char> name;
    dynamic_cast<CSeparationColorSpace*>(p6)->GetName(name);
    EXPECT_STREQ(name.data(), "Spot");

    PDF::CColorSpace* p7 = Make(objects, 7);
    ASSERT_TRUE(p7->ColorToRGB(Color({1}), rgb));
    EXPECT_EQ(std::vector<double>(rgb, rgb + 3), (std::vector<double>{1, 0, 0}));
    unsigned char const tints[2] = {255, 0};
    unsigned char out[6];
    ASSERT_TRUE(p7->ColorToRGB(tints, out, 2, DOC::CCMS::eFmtRGB8));
    // One byte per pixel goes in and three come out: tint 255 is the function's C1, red, and tint
    // 0 its C0, white.
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{255, 0, 0, 255, 255, 255}));
    unsigned short xyz[6];
    EXPECT_TRUE(p7->ColorToXYZ(tints, xyz, 2));
    EXPECT_TRUE(p7->IsColor());

    // One output into three components: the single colour keeps its zeros, rows fail
    // instead of converting what the function never wrote.
    PDF::CColorSpace* p8 = Make(objects, 8);
    EXPECT_TRUE(p8->ColorToRGB(Color({0}), rgb));
    EXPECT_FALSE(p8->ColorToRGB(tints, out, 2, DOC::CCMS::eFmtRGB8));
    EXPECT_FALSE(p8->ColorToCMYK(tints, out, 1));
    EXPECT_FALSE(p8->ColorToAlternate(tints, out, 2));

    PDF::CColorSpace* p9 = Make(objects, 9);
    // An array with nothing but the family name still gives a space. Callers cannot take a
    // non-null result as proof that it has an alternate or can convert.
    ASSERT_NE(p9, nullptr);
    EXPECT_EQ(p9->GetAlternate(), nullptr);
    EXPECT_FALSE(p9->ColorToGray(tints, out, 2));
}

TEST(PdfColorSpaceSeparation, RowBufferReallocatesOnlyOnSizeChange)
{
    CObjects objects({"[/Separation /Spot /DeviceRGB " + c_rgbTint + "]"});
    ASSERT_TRUE(objects.IsOpen());
    auto* p = dynamic_cast<CSeparationColorSpace*>(Make(objects, 2));
    ASSERT_NE(p, nullptr);
    // Distinct tints, so that the converted-tint cache leaves every row new work.
    std::vector<unsigned char> in(20), out(80);
    // The tints run from 0 to 190 in steps of 10, so none overflows a byte and none repeats.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>(10 * i);
    ASSERT_TRUE(p->ColorToRGB(in.data(), out.data(), 10, DOC::CCMS::eFmtBGRA8));
    // The buffer holds the row in the alternate space, 10 pixels of 3 components, whatever the
    // output format is.
    EXPECT_EQ(p->m_rowBuffer.GetSize(), 30u);
    ASSERT_TRUE(p->ColorToRGB(in.data(), out.data(), 20, DOC::CCMS::eFmtBGRA8));
    EXPECT_EQ(p->m_rowBuffer.GetSize(), 60u);
    unsigned char const* pData = p->m_rowBuffer.GetData();
    ASSERT_TRUE(p->ColorToGray(in.data(), out.data(), 20));
    ASSERT_TRUE(p->ColorToRGB(in.data(), out.data(), 20, DOC::CCMS::eFmtRGB8));
    // Gray and RGB output of the same width share the buffer, since both start from the same 60
    // bytes of alternate colour.
    EXPECT_EQ(p->m_rowBuffer.GetData(), pData);
}

// ---------------------------------------------------------------------------------------
// DeviceN

TEST(PdfColorSpaceDeviceN, NamesColorantsAndSpots)
{
    // The calculator function leaves its two inputs on the stack and pushes two zeros, so (a, b)
    // becomes the CMYK colour (a, b, 0, 0). The results below can be read straight from the
    // inputs.
    std::string const cmykTint =
        Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 }");
    std::string names33 = "[";
    for (int i = 0; i < 33; ++i)
        names33 += "/C" + std::to_string(i) + " ";
    names33 += "]";
    CObjects objects({
        "[/DeviceN [/Cyan /Spot] /DeviceCMYK 3 0 R]",                           // 2
        cmykTint,                                                                // 3
        "[/DeviceN [/Cyan /Spot] /DeviceCMYK]",                                  // 4: no tint
        "[/DeviceN [/A /B] /DeviceCMYK 3 0 R << /Colorants << /Spot 6 0 R /Gray /DeviceGray >> >>]",  // 5
        "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>]",  // 6
        "[/DeviceN " + names33 + " /DeviceCMYK 3 0 R]",                          // 7
        "[/DeviceN [/A /B] /DeviceCMYK 3 0 R]",                                  // 8
    });
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* p2 = Make(objects, 2);
    ASSERT_NE(dynamic_cast<CDeviceNColorSpace*>(p2), nullptr);
    EXPECT_EQ(p2->GetComponentsPerPixel(), 2);
    EXPECT_STREQ(p2->GetColorantName(1), "Spot");
    // Indices on both sides of the two names give null, so a caller may ask until null comes back.
    EXPECT_EQ(p2->GetColorantName(2), nullptr);
    EXPECT_EQ(p2->GetColorantName(-1), nullptr);
    auto* pN = dynamic_cast<DOC::INChannelColorSpace*>(p2);
    ASSERT_NE(pN, nullptr);
    // Without an attributes dictionary the extractor itself exists but yields nothing at the first
    // step, and the questions about process colours answer empty.
    EXPECT_FALSE(pN->GetSpotColorantExtractor()->GetNext().IsValid());
    EXPECT_FALSE(pN->GetProcessColorSpace().IsValid());
    EXPECT_EQ(pN->GetProcessColorantName(0), nullptr);
    EXPECT_FALSE(pN->GetTintTransform().IsValid());
    DOC::CColor c;
    unsigned char const pixel[2] = {255, 0};
    ASSERT_TRUE(p2->Decode(pixel, c));
    EXPECT_EQ(Components(c), (std::vector<double>{1, 0}));
    double cmyk[4];
    ASSERT_TRUE(p2->ColorToCMYK(Color({0.25, 0.5}), cmyk));
    EXPECT_EQ(std::vector<double>(cmyk, cmyk + 4), (std::vector<double>{0.25, 0.5, 0, 0}));
    unsigned char alt[4];
    ASSERT_TRUE(p2->ColorToAlternate(pixel, alt, 1));
    EXPECT_EQ(std::vector<int>(alt, alt + 4), (std::vector<int>{255, 0, 0, 0}));

    PDF::CColorSpace* p4 = Make(objects, 4);
    ASSERT_NE(p4, nullptr);
    ASSERT_NE(p4->GetAlternate(), nullptr);
    // The alternate is present but the function to reach it is not. Single colours and rows both
    // return false, so their output buffers must not be used.
    EXPECT_FALSE(p4->ColorToCMYK(Color({0.25, 0.5}), cmyk));
    EXPECT_FALSE(p4->ColorToCMYK(pixel, alt, 1));
    EXPECT_FALSE(p4->ColorToAlternate(pixel, alt, 1));

    auto* p5 = dynamic_cast<DOC::INChannelColorSpace*>(Make(objects, 5));
    ASSERT_NE(p5, nullptr);
    auto pExtractor = p5->GetSpotColorantExtractor();
    // Colorants holds two entries, but Gray is a plain device space and no Separation, so the walk
    // yields Spot and then ends. Reset starts it again from the beginning.
    auto pSpot = pExtractor->GetNext();
    ASSERT_TRUE(pSpot.IsValid());
    RUV::CBasicString<char> name;
    pSpot->GetName(name);
    EXPECT_STREQ(name.data(), "Spot");
    EXPECT_FALSE(pExtractor->GetNext().IsValid());
    pExtractor->Reset();
    EXPECT_TRUE(pExtractor->GetNext().IsValid());

    // More colorants than a colour holds: no space.
    EXPECT_EQ(Make(objects, 7), nullptr);

    // AddSpotColorant grows a four-element array and reuses its dictionaries.
    PDF::CColorSpace* p8 = Make(objects, 8);
    auto* pSpotSpace = dynamic_cast<CSeparationColorSpace*>(Make(objects, 6));
    ASSERT_NE(pSpotSpace, nullptr);
    dynamic_cast<DOC::INChannelColorSpace*>(p8)->AddSpotColorant(pSpotSpace);
    CObjectPtr const pArray = objects.Object(8);
    // The array had four elements and no attributes. Adding the spot appends a fifth, a new
    // dictionary with the Subtype DeviceN.
    ASSERT_EQ(pArray->GetSize(), 5);
    CObjectPtr const pAttributes = pArray->GetAt(4);
    EXPECT_TRUE(pAttributes->GetEntry("Subtype")->NameIs("DeviceN"));
    CObjectPtr const pColorants = pAttributes->GetEntry("Colorants");
    // The dictionary stores the very object that defines the spot space, under the colorant's
    // name, and not a copy of it.
    EXPECT_EQ(pColorants->GetEntry("Spot").get(), pSpotSpace->GetObject().get());
    CObjectPtr const pSecond(new CArrayObject());
    pSecond->Add(CObjectPtr(new CNameObject("Separation")));
    pSecond->Add(CObjectPtr(new CNameObject("Other")));
    pSecond->Add(CObjectPtr(new CNameObject("DeviceGray")));
    // An empty dictionary stands in the place of the tint function. It is enough for the space to
    // be made, and adding it as a spot needs no conversion.
    pSecond->Add(CObjectPtr(new CDictionaryObject()));
    auto* pOther = dynamic_cast<CSeparationColorSpace*>(PDF::CColorSpace::Create(objects.get(), pSecond));
    ASSERT_NE(pOther, nullptr);
    dynamic_cast<DOC::INChannelColorSpace*>(p8)->AddSpotColorant(pOther);
    // The second spot has to go into the dictionaries made for the first. Fresh ones would lose
    // Spot, and the count of two below would fail.
    EXPECT_EQ(pArray->GetAt(4).get(), pAttributes.get());
    EXPECT_EQ(pAttributes->GetEntry("Colorants").get(), pColorants.get());
    EXPECT_EQ(pColorants->GetSize(), 2);
    auto pWalk = dynamic_cast<DOC::INChannelColorSpace*>(p8)->GetSpotColorantExtractor();
    int nSpots = 0;
    while (pWalk->GetNext().IsValid())
        ++nSpots;
    EXPECT_EQ(nSpots, 2);
}

TEST(PdfColorSpaceDeviceN, TintRowsMatchTheFunction)
{
    // A four-colorant space over DeviceCMYK with a sampled tint (2 samples per input).
    std::string samples;
    for (int i = 0; i < 16; ++i) {
        // In a sampled function the first input varies fastest, so bit 0 of the sample number is C
        // and bit 3 is K. Sample 5 is binary 0101, which gives C and Y full and stores 255, 0,
        // 255, 0.
        int const c = i & 1, m = (i >> 1) & 1, y = (i >> 2) & 1, k = (i >> 3) & 1;
        samples += static_cast<char>(c * 255);
        samples += static_cast<char>(m * 255);
        samples += static_cast<char>(y * 255);
        samples += static_cast<char>(k * 255);
    }
    CObjects objects({
        "[/DeviceN [/C /M /Y /K] /DeviceCMYK 3 0 R]",
        Stream("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2 2 2 2] "
               "/BitsPerSample 8",
               samples),
        "[/DeviceN [/C /M] /DeviceCMYK 3 0 R]",  // the tint reads four inputs: no rows
    });
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* p = Make(objects, 2);
    ASSERT_NE(p, nullptr);
    unsigned char const in[8] = {10, 20, 30, 40, 200, 150, 100, 50};
    unsigned char cmyk[8], bgra[8], gray[2];
    ASSERT_TRUE(p->ColorToCMYK(in, cmyk, 2));
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(cmyk[i], in[i], 1) << i;
    ASSERT_TRUE(p->ColorToRGB(in, bgra, 2, DOC::CCMS::eFmtBGRA8));
    unsigned char direct[8];
    ASSERT_TRUE(objects->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK)->ColorToRGB(cmyk, direct, 2, DOC::CCMS::eFmtBGRA8));
    // A row must give the same bytes as converting to DeviceCMYK first and from there to BGRA,
    // hence the comparison without tolerance.
    EXPECT_EQ(std::vector<int>(bgra, bgra + 8), std::vector<int>(direct, direct + 8));
    ASSERT_TRUE(p->ColorToGray(in, gray, 2));
    PDF::CColorSpace* pShort = Make(objects, 4);
    ASSERT_NE(pShort, nullptr);
    // Each pixel of this space has two bytes, but its function takes four inputs. A row is refused
    // rather than read beyond its pixels, while a single colour still converts.
    EXPECT_FALSE(pShort->ColorToCMYK(in, cmyk, 2));
    double d[4];
    EXPECT_TRUE(pShort->ColorToCMYK(Color({1, 0}), d));
}

// ---------------------------------------------------------------------------------------
// NChannel

TEST(PdfColorSpaceNChannel, ColorantSpacesAndMixing)
{
    // The calculator function drops its inputs and returns full ink in all four channels. If a
    // conversion used it instead of mixing the colorants, the result would be solid ones and the
    // checks below would fail.
    std::string const never = Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop pop 1 1 1 1 }");
    std::string const spotCyan =
        "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]";
    CObjects objects({
        "[/DeviceN [/Cyan /Orange] /DeviceCMYK 3 0 R << /Subtype /NChannel /Colorants << /Orange 4 0 R >> >>]",  // 2
        never,                                                                                   // 3
        "[/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>]",  // 4
        "[/DeviceN [/G /Spot] /DeviceRGB 3 0 R << /Subtype /NChannel /Process << /ColorSpace /DeviceRGB "
        "/Components [/R /G /B] >> >>]",                                                         // 5
        "[/DeviceN [/Cyan] /DeviceCMYK 3 0 R << /Subtype /NChannel /Process << /ColorSpace /DeviceRGB "
        "/Components [/R /G /B] >> >>]",                                                         // 6
        "[/DeviceN [/Cyan /Spot] /DeviceCMYK 3 0 R << /Subtype /NChannel /Colorants << /Spot " + spotCyan + " >> >>]",  // 7
        "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 3 0 R << /Subtype /NChannel /Process << /ColorSpace /DeviceCMYK "
        "/Components [/C /M /Y /K] >> >>]",                                                      // 8
        "[/DeviceN [] /DeviceCMYK 3 0 R << /Subtype /NChannel >>]",                              // 9
        "[/DeviceN [/Cyan /Spot] [/Indexed /DeviceRGB 1 <FFFFFF000000>] 3 0 R << /Subtype /NChannel "
        "/Colorants << /Spot " + spotCyan + " >> >>]",                                           // 10
        "[/DeviceN [/Cyan /Spot] null 3 0 R << /Subtype /NChannel /Colorants << /Spot " + spotCyan + " >> >>]",  // 11
        "[/DeviceN [/Spot] /DeviceCMYK 3 0 R << /Subtype /NChannel /Colorants << /Spot /DeviceCMYK >> >>]",  // 12
    });
    ASSERT_TRUE(objects.IsOpen());
    auto* p2 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 2));
    ASSERT_NE(p2, nullptr);
    // There is one slot per name, in the order of the names array, and a slot is null where no
    // usable space for the colorant was found.
    ASSERT_EQ(p2->m_aColorantSpaces.size(), 2u);
    // Cyan has no entry in Colorants. Being a process component of the alternate DeviceCMYK, it
    // gets a Separation space made for it. Orange has a definition and shares the space of object
    // 4.
    auto* pCyan = dynamic_cast<CSeparationColorSpace*>(p2->m_aColorantSpaces[0]);
    ASSERT_NE(pCyan, nullptr);
    EXPECT_STREQ(pCyan->GetColorantName(0), "Cyan");
    EXPECT_TRUE(pCyan->GetObject()->GetAt(2)->NameIs("DeviceCMYK"));
    EXPECT_EQ(p2->m_aColorantSpaces[1], Make(objects, 4));
    double cmyk[4];
    // Each channel is mixed as 1 - (1 - a) * (1 - b). Cyan at 0.5 gives (0.5, 0, 0, 0) and full
    // Orange (0, 0.5, 1, 0), which together make (0.5, 0.5, 1, 0).
    ASSERT_TRUE(p2->ColorToCMYK(Color({0.5, 1}), cmyk));
    EXPECT_NEAR(cmyk[0], 0.5, 1e-9);
    EXPECT_NEAR(cmyk[1], 0.5, 1e-9);
    EXPECT_NEAR(cmyk[2], 1, 1e-9);
    EXPECT_NEAR(cmyk[3], 0, 1e-9);
    // Separation colorants: XYZ mixing.
    EXPECT_FALSE(p2->m_bCMYKMixing);

    auto* p5 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 5));
    ASSERT_NE(p5, nullptr);
    // G is found among the components of the Process dictionary at index 1, so its tint function
    // raises component 1. Spot is neither a process component nor defined in Colorants, and its
    // slot stays null.
    ASSERT_NE(p5->m_aColorantSpaces[0], nullptr);
    EXPECT_EQ(p5->m_aColorantSpaces[1], nullptr);
    EXPECT_TRUE(p5->m_aColorantSpaces[0]->GetObject()->GetAt(3)->GetEntry("C1")->GetAt(1)->GetRealValue() == 1.0);
    EXPECT_STREQ(dynamic_cast<DOC::INChannelColorSpace*>(p5)->GetProcessColorantName(1), "G");
    EXPECT_TRUE(dynamic_cast<DOC::INChannelColorSpace*>(p5)->GetProcessColorSpace().IsValid());
    auto* p6 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 6));
    // The Process dictionary takes precedence over the alternate: its components are R, G and B,
    // so Cyan is not recognised although the alternate is DeviceCMYK.
    EXPECT_EQ(p6->m_aColorantSpaces[0], nullptr);
    // Names of process colorants come from the Components list: object 2 has no Process dictionary
    // and gives null, while object 8 answers with its own name M.
    EXPECT_EQ(dynamic_cast<DOC::INChannelColorSpace*>(Make(objects, 2))->GetProcessColorantName(1), nullptr);
    EXPECT_STREQ(dynamic_cast<DOC::INChannelColorSpace*>(Make(objects, 8))->GetProcessColorantName(1), "M");

    // Two colorants giving cyan 0.5 each give 0.75; in rows 128 and 128 give 192.
    auto* p7 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 7));
    ASSERT_NE(p7, nullptr);
    ASSERT_TRUE(p7->ColorToCMYK(Color({0.5, 0.5}), cmyk));
    EXPECT_NEAR(cmyk[0], 0.75, 1e-9);
    unsigned char const one = 128;
    unsigned char c0[4], c1[4];
    ASSERT_TRUE(p7->m_aColorantSpaces[0]->ColorToCMYK(&one, c0, 1));
    ASSERT_TRUE(p7->m_aColorantSpaces[1]->ColorToCMYK(&one, c1, 1));
    unsigned char const pair[2] = {128, 128};
    unsigned char mixed[4];
    ASSERT_TRUE(p7->ColorToCMYK(pair, mixed, 1));
    // The same integer steps as the mixing, each one cutting off the fraction. With 128 twice: 255
    // * 127 / 255 = 127, then 127 * 127 / 255 = 63, and 255 - 63 = 192. The inputs are converted
    // first because a colorant alone may already round.
    unsigned const expected = 255 - (255u * (255u - c0[0]) / 255u) * (255u - c1[0]) / 255u;
    EXPECT_EQ(mixed[0], expected);
    if (c0[0] == 128 && c1[0] == 128) {
        EXPECT_EQ(mixed[0], 192);
    }
    // Zero bytes pass over every colorant: CMYK mixing gives no ink, XYZ mixing the
    // transform of 1.0.
    unsigned char const zeros[2] = {0, 0};
    unsigned char alt[4] = {9, 9, 9, 9};
    // The flag is false for this space, yet the CMYK row above was mixed as inks. Conversion to
    // CMYK does not depend on it.
    EXPECT_FALSE(p7->m_bCMYKMixing);
    ASSERT_TRUE(p7->ColorToAlternate(zeros, alt, 1));
    unsigned char rgb[3];
    ASSERT_TRUE(p7->ColorToRGB(pair, rgb, 1, DOC::CCMS::eFmtRGB8));
    EXPECT_EQ(p7->m_rowBuffer.GetSize(), 4u);

    // A colorant space of four components is no colorant (found by fuzzing: the mixing
    // read four bytes of a one-byte colorant); alternate DeviceCMYK: CMYK mixing.
    auto* p12 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 12));
    ASSERT_NE(p12, nullptr);
    EXPECT_EQ(p12->m_aColorantSpaces[0], nullptr);
    EXPECT_TRUE(p12->m_bCMYKMixing);
    {
        // The blocks on the heap have the exact size of one pixel, so a memory checker notices a
        // single byte read or written beyond them.
        std::unique_ptr<unsigned char[]> const pOne(new unsigned char[1]{200});
        std::unique_ptr<unsigned char[]> const pBGRA(new unsigned char[4]);
        std::unique_ptr<unsigned char[]> const pCMYK(new unsigned char[4]);
        ASSERT_TRUE(p12->ColorToCMYK(pOne.get(), pCMYK.get(), 1));
        // The colorant without a usable space contributes nothing: the tint of 200 is passed over
        // and the pixel has no ink.
        EXPECT_EQ(std::vector<unsigned char>(pCMYK.get(), pCMYK.get() + 4), (std::vector<unsigned char>{0, 0, 0, 0}));
        EXPECT_TRUE(p12->ColorToRGB(pOne.get(), pBGRA.get(), 1, DOC::CCMS::eFmtBGRA8));
        EXPECT_TRUE(p12->ColorToAlternate(pOne.get(), pCMYK.get(), 1));
    }
    // Alternate DeviceCMYK without colorant spaces: CMYK mixing.
    auto* p9 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 9));
    ASSERT_NE(p9, nullptr);
    EXPECT_EQ(p9->GetComponentsPerPixel(), 0);
    EXPECT_TRUE(p9->m_bCMYKMixing);
    ASSERT_TRUE(p9->ColorToCMYK(Color({}), cmyk));
    // With no colorants there is nothing to mix, which means no ink at all, and the gray value
    // below is accordingly white.
    EXPECT_EQ(std::vector<double>(cmyk, cmyk + 4), (std::vector<double>{0, 0, 0, 0}));
    double dGray = -1;
    ASSERT_TRUE(p9->ColorToGray(Color({}), dGray));
    EXPECT_NEAR(dGray, 1, 1.5 / 255);

    // An alternate of one component whose transform cannot be made: CMYK mixing writes
    // one byte per pixel, never four.
    auto* p10 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 10));
    ASSERT_NE(p10, nullptr);
    EXPECT_TRUE(p10->m_bCMYKMixing);
    // Exactly three bytes for three pixels, so writing four per pixel would leave the block. The
    // second pixel has full Spot, whose C1 is full cyan, and gives 255 in its one byte.
    std::unique_ptr<unsigned char[]> pOut(new unsigned char[3]);
    unsigned char const three[6] = {255, 0, 0, 255, 128, 128};
    ASSERT_TRUE(p10->ColorToAlternate(three, pOut.get(), 3));
    EXPECT_EQ(pOut[0], 0);
    EXPECT_EQ(pOut[1], 255);

    // No alternate: construction completes, ColorToAlternate fails, CMYK still works.
    auto* p11 = dynamic_cast<CNChannelColorSpace*>(Make(objects, 11));
    ASSERT_NE(p11, nullptr);
    EXPECT_EQ(p11->GetAlternate(), nullptr);
    EXPECT_FALSE(p11->ColorToAlternate(pair, alt, 1));
    // Mixing to CMYK needs the colorant spaces and not the alternate, so it succeeds here. IsColor
    // answers false when there is no alternate to ask.
    EXPECT_TRUE(p11->ColorToCMYK(Color({0.5, 0.5}), cmyk));
    EXPECT_FALSE(p11->IsColor());
}

TEST(PdfColorSpaceNChannel, AddSpotColorantNeverMakesAttributes)
{
    CObjects objects({
        "[/DeviceN [/A] /DeviceCMYK 3 0 R << /Subtype /NChannel >>]",  // 2
        Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup dup dup }"),  // 3
        "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",  // 4
    });
    ASSERT_TRUE(objects.IsOpen());
    PDF::CColorSpace* p = Make(objects, 2);
    auto* pSpot = dynamic_cast<CSeparationColorSpace*>(Make(objects, 4));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(pSpot, nullptr);
    dynamic_cast<DOC::INChannelColorSpace*>(p)->AddSpotColorant(pSpot);
    // The attributes dictionary was there, but without Colorants. Adding the spot makes that entry
    // and files the object of the spot space under its name, where the extractor then finds it.
    EXPECT_EQ(objects.Object(2)->GetAt(4)->GetEntry("Colorants")->GetEntry("Spot").get(), pSpot->GetObject().get());
    EXPECT_TRUE(dynamic_cast<DOC::INChannelColorSpace*>(p)->GetSpotColorantExtractor()->GetNext().IsValid());
}

// ---------------------------------------------------------------------------------------
// Resources

TEST(PdfColorSpaceResources, NamesResolveThroughTheFactory)
{
    CObjects objects({
        "<< /ColorSpace << /CS0 [/CalRGB << >>] /CS1 3 0 R /CS2 [/Foo] >> >>",  // 2
        "[/Indexed /DeviceGray 1 <00FF>]",                                       // 3
    });
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    CResources resources(objects.Object(2));
    PDF::CColorSpace* pCal = resources.GetColorSpace(pDocument, "CS0");
    ASSERT_NE(pCal, nullptr);
    EXPECT_EQ(pCal->GetType(), DOC::CColorSpace::eCalRGB);
    // CS0 is a direct array in the resource dictionary, and asking twice must still give the same
    // space.
    EXPECT_EQ(resources.GetColorSpace(pDocument, "CS0"), pCal);
    // A named resource that is a reference leads to the space that the factory gives for the
    // object itself, so both ways share one instance.
    EXPECT_EQ(resources.GetColorSpace(pDocument, "CS1"), Make(objects, 3));
    EXPECT_EQ(resources.GetColorSpace(pDocument, "CS2"), nullptr);
    // The dictionary does not list these two names. They are then taken as families that a bare
    // name can give, and a name that is neither a resource nor such a family gives null.
    EXPECT_EQ(resources.GetColorSpace(pDocument, "DeviceRGB"), pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    EXPECT_EQ(resources.GetColorSpace(pDocument, "Pattern"), pDocument->CreateColorSpace(DOC::CColorSpace::ePattern));
    EXPECT_EQ(resources.GetColorSpace(pDocument, "Nothing"), nullptr);
}
