// Colour spaces of the format-neutral document. Reading: every family of a pikepdf-made
// page completed and read through the format-neutral interfaces, against what qpdf
// --json shows of the same objects; the completion's edge cases; each completed space
// copied by the document driver into the in-memory document and compared with it.
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"
#include "pdfdoc/pdfdoc_colorspace_testutil.h"

#include <libdoc/docdriver.h>

#include <memdoc.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using pdfdoctest_colour::Describe;

namespace {

// The peer's fixture, opened; the caches of a format-neutral document over it.
class CFixture {
public:
    CFixture()
    {
        static std::string const path =
            pdfdoctest_colour::MakeFixture(vorlex_test::NewScratchFolder("colorspaces") + "/spaces.pdf");
        m_path = path;
        m_pStream = pdfdoctest::ReadStream(m_path);
        m_bOpen = m_document.Open(m_pStream.get(), PDF::CTextString(), false);
    }
    bool IsOpen() const { return m_bOpen; }
    std::string const& Path() const { return m_path; }
    PDF::CDocument* Document() { return &m_document; }

    // The /ColorSpace resource of page 1 under the name, as the PDF layer makes it.
    PDF::CColorSpace* Space(char const* szName)
    {
        PDF::CPage const page = m_document.GetPage(1);
        PDF::CObjectPtr const pSpaces = page.GetResources()->GetEntry("ColorSpace");
        return PDF::CColorSpace::Create(&m_document, pSpaces->GetEntry(szName));
    }
    // Every resource name of page 1's /ColorSpace dictionary.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        PDF::CPage const page = m_document.GetPage(1);
        PDF::CObjectPtr const pSpaces = page.GetResources()->GetEntry("ColorSpace");
        for (int i = pSpaces->GetBegin(); i != pSpaces->GetEnd(); i = pSpaces->GetNext(i))
            if (char const* sz = pSpaces->GetKey(i))
                names.emplace_back(sz);
        std::sort(names.begin(), names.end());
        return names;
    }
    RUV::CObjectPtr<PDF::CColorSpace> Completed(char const* szName)
    {
        return m_caches.CreateColorSpace(Space(szName), &m_handler);
    }

    vorlex_test::CRecordingHandler m_handler;
    PDFDOC::CResources m_caches;

private:
    std::string m_path;
    PDF::CByteStreamPtr m_pStream;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

} // namespace

// Every family, completed, read through the format-neutral interfaces: what qpdf shows.
TEST(PdfDocColorSpace, CompletedSpacesMatchQpdf)
{
    if (!pdfdoctest_colour::HavePeers())
        GTEST_SKIP() << "qpdf, pikepdf or PIL.ImageCms missing";
    CFixture fixture;
    ASSERT_TRUE(fixture.IsOpen());
    std::string ours;
    for (std::string const& name : fixture.Names())
        ours += name + "=" + Describe(fixture.Completed(name.c_str()).get()) + "\n";
    EXPECT_EQ(ours, pdfdoctest_colour::PeerDescribe(fixture.Path()));
}

// What completion gives and changes, case by case.
TEST(PdfDocColorSpace, CompletionCases)
{
    if (!pdfdoctest_colour::HavePeers())
        GTEST_SKIP() << "pikepdf missing";
    CFixture fixture;
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* const pDocument = fixture.Document();
    PDF::CColorSpace* const pRGB = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);

    EXPECT_FALSE(fixture.m_caches.CreateColorSpace(nullptr, &fixture.m_handler));
    // Device, CIE-based and Pattern spaces: the space itself.
    for (char const* szName : {"G", "CMYK", "CalR", "LabR", "Pat"}) {
        PDF::CColorSpace* const pSpace = fixture.Space(szName);
        ASSERT_NE(pSpace, nullptr) << szName;
        EXPECT_EQ(fixture.m_caches.CreateColorSpace(pSpace, nullptr).get(), pSpace) << szName;
    }
    // A profile that does not load: its alternate, the document's own DeviceRGB (with or
    // without an Alternate entry, the one N names).
    EXPECT_EQ(fixture.Completed("IccGarbage").get(), pRGB);
    EXPECT_EQ(fixture.Completed("IccTrunc").get(),
              static_cast<PDF::CColorSpace*>(pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK)));
    // A profile that loads: the space, its alternate completed.
    PDF::CColorSpace* const pICC = fixture.Space("IccRGB");
    EXPECT_EQ(fixture.m_caches.CreateColorSpace(pICC, nullptr).get(), pICC);
    EXPECT_EQ(pICC->GetAlternate(), pRGB);
    // An Indexed space over a broken profile: the base becomes the alternate, in the space
    // and in its array.
    PDF::CColorSpace* const pIndexed = fixture.Space("IdxIcc");
    EXPECT_EQ(fixture.m_caches.CreateColorSpace(pIndexed, nullptr).get(), pIndexed);
    EXPECT_EQ(pIndexed->GetBase(), pRGB);
    EXPECT_TRUE(pIndexed->GetObject()->GetAt(1)->NameIs("DeviceRGB"));
    // Tint spaces: the tint transform is the caches' one wrapper of its object.
    RUV::CObjectPtr<PDF::CColorSpace> const pSeparation = fixture.Completed("Sep");
    auto* const pTint = dynamic_cast<DOC::ISeparationColorSpace*>(pSeparation.get());
    ASSERT_NE(pTint, nullptr);
    RUV::CObjectPtr<PDFDOC::CFunction> const pWrapper =
        fixture.m_caches.CreateFunction(pSeparation->GetObject()->GetAt(3), nullptr);
    EXPECT_EQ(pTint->GetTintTransform().get(), static_cast<DOC::IFunction*>(pWrapper.get()));
    // Done again: the same answers.
    EXPECT_EQ(fixture.Completed("Sep").get(), pSeparation.get());
    EXPECT_EQ(pTint->GetTintTransform().get(), static_cast<DOC::IFunction*>(pWrapper.get()));
    // A damaged tint transform (33 outputs, 7 bits per sample): none.
    EXPECT_FALSE(fixture.Completed("SepBad"));
    EXPECT_FALSE(fixture.Completed("DevNBad"));
    // A colorant whose tint transform is of no known type maps to none and is passed over; the
    // colorants after it are still reached.
    RUV::CObjectPtr<PDF::CColorSpace> const pDeviceN = fixture.Completed("DevNSpots");
    auto* const pColorants = dynamic_cast<PDF::CDeviceNColorSpace*>(pDeviceN.get());
    ASSERT_NE(pColorants, nullptr);
    EXPECT_EQ(pColorants->m_SpotColorants.GetEntry("Bad"), nullptr);
    EXPECT_NE(pColorants->m_SpotColorants.GetEntry("Spot"), nullptr);
    auto pSpots = pColorants->DOC::INChannelColorSpace::GetSpotColorantExtractor();
    int nSpots = 0;
    while (pSpots->GetNext())
        ++nSpots;
    EXPECT_EQ(nSpots, 1);
    // NChannel: the alternate is completed (a broken profile gives way to DeviceRGB); a
    // DeviceN space's is not.
    RUV::CObjectPtr<PDF::CColorSpace> const pNChannel = fixture.Completed("NChIcc");
    ASSERT_TRUE(pNChannel);
    EXPECT_EQ(pNChannel->GetAlternate(), pRGB);
    RUV::CObjectPtr<PDF::CColorSpace> const pDeviceNIcc = fixture.Completed("DevNIcc");
    ASSERT_TRUE(pDeviceNIcc);
    EXPECT_EQ(pDeviceNIcc->GetAlternate()->GetType(), DOC::CColorSpace::eICCBased);
}

// Each completed space copied by the document driver into the in-memory document: the
// copy reads back equal through the interfaces, nothing reported.
TEST(PdfDocColorSpace, CopiedIntoMemDocEqual)
{
    if (!pdfdoctest_colour::HavePeers())
        GTEST_SKIP() << "pikepdf missing";
    CFixture fixture;
    ASSERT_TRUE(fixture.IsOpen());
    RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
    for (std::string const& name : fixture.Names()) {
        RUV::CObjectPtr<PDF::CColorSpace> const pSpace = fixture.Completed(name.c_str());
        // Pattern spaces are no format-neutral colour space; the damaged ones are none.
        if (!pSpace || pSpace->GetType() == DOC::CColorSpace::ePattern)
            continue;
        vorlex_test::CRecordingHandler handler;
        DOC::CDriver driver(&handler);
        auto* const pResource = static_cast<DOC::IResource*>(static_cast<DOC::CColorSpace*>(pSpace.get()));
        DOC::CDriver::TResourcePtr const pCopy = driver.CopyResource(pResource, nullptr, pTarget.get());
        ASSERT_TRUE(pCopy) << name;
        EXPECT_TRUE(handler.m_records.empty()) << name;
        MemDoc::CComparer comparer;
        EXPECT_TRUE(comparer.Resources(pResource, pCopy.get())) << name << ": " << comparer.m_Difference;
    }
}
