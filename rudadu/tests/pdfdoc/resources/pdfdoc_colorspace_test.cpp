// Colour spaces of the format-neutral document. Reading: every family of a pikepdf-made
// page completed and read through the format-neutral interfaces, against what qpdf
// --json shows of the same objects; the completion's edge cases; each completed space
// copied by the document driver into the in-memory document and compared with it.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"
#include "pdfdoc/resources/pdfdoc_colorspace_testutil.h"

#include <libdoc/docdriver.h>

#include <memdoc.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    ASSERT_GT(pColorants->m_SpotColorants.GetCount(), 1);
    EXPECT_STREQ(pColorants->m_SpotColorants.GetKey(pColorants->m_SpotColorants.GetBegin()), "Bad");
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

// ---------------------------------------------------------------------------------------
// Creation

namespace {

using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;

std::string const c_icc = "/usr/share/color/icc/";

PDF::CObjectPtr Reals(std::vector<double> const& values)
{
    PDF::CObjectPtr const p(new PDF::CArrayObject());
    for (double v : values)
        p->Add(PDF::CObjectPtr(new PDF::CRealObject(v)));
    return p;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Bytes(std::string const& bytes)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Profile(std::string const& name)
{
    return Bytes(vorlex_test::ReadFile(c_icc + name));
}

DOC::CColor Color(std::vector<double> const& values)
{
    DOC::CColor color;
    for (double v : values)
        color.m_aComponents[color.m_nCount++] = v;
    return color;
}

// A new document with one page and the caches' wrappers of functions written into it.
class CNew {
public:
    CNew()
    {
        m_pDocument = PDFDOC::CDocument::Create(m_pOutput, &m_handler);
        EXPECT_TRUE(m_pDocument);
        if (!m_pDocument)
            return;
        m_pPage = m_pDocument->AppendNewPage(RUV::CRect(0, 0, 200, 200));
        auto* pPage = dynamic_cast<PDFDOC::CPage*>(m_pPage.get());
        m_pSpaces = new PDF::CDictionaryObject();
        pPage->GetResources(true)->AddEntry("ColorSpace", m_pSpaces);
    }
    PDFDOC::CDocument* operator->() { return m_pDocument.get(); }
    PDFDOC::CDocument& operator*() { return *m_pDocument; }
    DOC::IResourceContainer* Container() { return m_pDocument.get(); }

    // An exponential function of one input, from 0 to the values, as an indirect object.
    RUV::CObjectPtr<PDFDOC::CFunction> Exponential(std::vector<double> const& c1)
    {
        PDF::CObjectPtr const pObject = m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pObject->SetValueObject(Dict({{"FunctionType", Int(2)},
                                      {"Domain", Reals({0, 1})},
                                      {"C0", Reals(std::vector<double>(c1.size(), 0.0))},
                                      {"C1", Reals(c1)},
                                      {"N", Int(1)}}));
        return m_pDocument->CreateFunction(pObject, &m_handler);
    }
    // A calculator function of the program.
    RUV::CObjectPtr<PDFDOC::CFunction> Calculator(std::string const& program, int nInputs, int nOutputs)
    {
        PDF::CObjectPtr const pObject = m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        {
            PDF::CByteStreamPtr const pFilter = pObject->GetEncodeFilter("FlateDecode", PDF::CObjectPtr());
            EXPECT_TRUE(pFilter->WriteAll(reinterpret_cast<unsigned char const*>(program.data()), program.size()));
        }
        std::vector<double> domain, range;
        for (int i = 0; i < nInputs; ++i)
            domain.insert(domain.end(), {0, 1});
        for (int i = 0; i < nOutputs; ++i)
            range.insert(range.end(), {0, 1});
        pObject->AddEntry("FunctionType", Int(4));
        pObject->AddEntry("Domain", Reals(domain));
        pObject->AddEntry("Range", Reals(range));
        return m_pDocument->CreateFunction(pObject, &m_handler);
    }
    // Finalises the space and names it in the page's resources.
    template <class T>
    void Name(char const* szName, RUV::CObjectPtr<T> const& pSpace)
    {
        ASSERT_TRUE(pSpace) << szName;
        pSpace->Finalize();
        auto* pPdf = dynamic_cast<PDF::CColorSpace*>(static_cast<DOC::IColorSpace*>(pSpace.get()));
        ASSERT_NE(pPdf, nullptr) << szName;
        m_pSpaces->AddEntry(szName, pPdf->GetObject());
        m_Named[szName] = RUV::CObjectPtr<DOC::IColorSpace>(pSpace.get());
    }
    // Closes the document and writes the file; its path.
    std::string Write(std::string const& name)
    {
        m_pPage->Finalize();
        m_pDocument->Finalize();
        EXPECT_TRUE(m_pDocument->PDF::CCreator::Close());
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(m_pOutput.get()));
        return path;
    }
    int Objects() { return m_pDocument->GetFile()->GetXRefTable().GetCount(); }

    vorlex_test::CRecordingHandler m_handler;
    std::map<std::string, RUV::CObjectPtr<DOC::IColorSpace>> m_Named;

private:
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pOutput{new RUV::CMemoryStream()};
    RUV::CObjectPtr<PDFDOC::CDocument> m_pDocument;
    RUV::CObjectPtr<DOC::IPage> m_pPage;
    PDF::CObjectPtr m_pSpaces;
};

int Number(DOC::IColorSpace* p)
{
    auto* pPdf = dynamic_cast<PDF::CColorSpace*>(p);
    return pPdf ? pPdf->GetObject()->GetObjNumber() : 0;
}

} // namespace

// Every factory writes its family; the file is clean, qpdf reads what we hold, our own
// reader reads it back equal, and the document driver copies it into the in-memory
// document equal.
TEST(PdfDocColorSpace, FactoriesWriteEveryFamily)
{
    if (!pdfdoctest_colour::HavePeers())
        GTEST_SKIP() << "qpdf, pikepdf or PIL.ImageCms missing";
    CNew doc;
    DOC::IResourceContainer* const c = doc.Container();

    auto const pRGB = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    EXPECT_EQ(pRGB.get(), c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB).get());
    EXPECT_EQ(static_cast<DOC::IColorSpace*>(pRGB.get()),
              static_cast<DOC::IColorSpace*>(
                  static_cast<DOC::CColorSpace*>(doc->PDF::CDocument::CreateColorSpace(DOC::CColorSpace::eDeviceRGB))));
    EXPECT_FALSE(c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceYCbCr));
    auto const pCMYK = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceCMYK);
    doc.Name("G", c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray));
    doc.Name("RGB", pRGB);
    doc.Name("CMYK", pCMYK);

    DOC::CColor const white = Color({0.9505, 1, 1.089}), black = Color({0.01, 0.02, 0.03});
    doc.Name("CalG", c->CreateCalGrayColorSpace(white, black, Color({1.8, 7, 7})));
    double matrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    auto const pCalRGB =
        c->CreateCalRGBColorSpace(RUV::CSlice<double>(matrix, 9), white, Color({0, 0, 0}), Color({1.8, 2, 2.2}));
    doc.Name("CalR", pCalRGB);
    double const labRange[6] = {0, 100, -128, 127, -128, 127};
    auto const pLab = c->CreateLabColorSpace(white, black, RUV::CSlice<double const>(labRange, 6));
    doc.Name("Lab", pLab);
    doc.Name("Labd", c->CreateLabColorSpace(white, Color({0, 0, 0}), RUV::CSlice<double const>()));

    // ICC: the profile decides without alternate, an alternate of another count, or one
    // that is no colour space of this document; an alternate of the profile's count is
    // written as its own object.
    auto const pIccRGB = c->CreateICCBasedColorSpace(Profile("sRGB.icc").get(), nullptr);
    doc.Name("IccRGB", pIccRGB);
    doc.Name("IccCMYK", c->CreateICCBasedColorSpace(Profile("ghostscript/default_cmyk.icc").get(), pCMYK.get()));
    auto const pIccCal = c->CreateICCBasedColorSpace(Profile("sRGB.icc").get(), pCalRGB.get());
    doc.Name("IccCal", pIccCal);
    doc.Name("IccGrayAlt", c->CreateICCBasedColorSpace(
                               Profile("sRGB.icc").get(),
                               c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray).get()));
    EXPECT_FALSE(c->CreateICCBasedColorSpace(Profile("ghostscript/sgray.icc").get(), nullptr));

    // Indexed: the entries are the table's bytes over the base's components.
    std::vector<unsigned char> table(768);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<unsigned char>(i * 7);
    auto const pIdx256 = c->CreateIndexedColorSpace(RUV::CSlice<unsigned char const>(table.data(), 768), pRGB.get());
    auto const pIdx255 = c->CreateIndexedColorSpace(RUV::CSlice<unsigned char const>(table.data(), 767), pRGB.get());
    doc.Name("Idx256", pIdx256);
    doc.Name("Idx255", pIdx255);
    doc.Name("IdxLab", c->CreateIndexedColorSpace(RUV::CSlice<unsigned char const>(table.data(), 9), pLab.get()));

    // Tint spaces over wrappers of the document's own functions.
    auto const pSpotTint = doc.Exponential({0.1, 0.8, 0, 0.2});
    ASSERT_TRUE(pSpotTint);
    auto const pSeparation = c->CreateSeparationColorSpace("Spot Colour", pCMYK.get(), pSpotTint.get());
    doc.Name("Sep", pSeparation);
    ASSERT_TRUE(pSeparation);
    EXPECT_EQ(pSeparation->GetTintTransform().get(), static_cast<DOC::IFunction*>(pSpotTint.get()));
    auto const pTwoTint = doc.Calculator("{ 0 0 }", 2, 4);
    char const* const names[] = {"Cyan", "Spot"};
    auto const pDeviceN = c->CreateNChannelColorSpace(RUV::CSlice<char const* const>(names, 2), pCMYK.get(),
                                                      pTwoTint.get(), nullptr, RUV::CSlice<char const* const>());
    doc.Name("DevN", pDeviceN);
    char const* const process[] = {"Cyan", "Magenta"};
    auto const pNChannel = c->CreateNChannelColorSpace(RUV::CSlice<char const* const>(names, 2), pIccRGB.get(),
                                                       pTwoTint.get(), pCMYK.get(),
                                                       RUV::CSlice<char const* const>(process, 2));
    doc.Name("NCh", pNChannel);
    ASSERT_TRUE(pNChannel);
    EXPECT_NE(dynamic_cast<PDF::CNChannelColorSpace*>(pNChannel.get()), nullptr);
    EXPECT_NE(dynamic_cast<PDF::CDeviceNColorSpace*>(pDeviceN.get()), nullptr);
    doc.Name("IdxSep", c->CreateIndexedColorSpace(RUV::CSlice<unsigned char const>(table.data(), 2),
                                                  pSeparation.get()));
    pSpotTint->Finalize();
    pTwoTint->Finalize();

    // What we hold, copied by the driver into the in-memory document: equal.
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());
    std::map<std::string, DOC::CDriver::TResourcePtr> copies;
    for (auto const& [name, pSpace] : doc.m_Named) {
        vorlex_test::CRecordingHandler handler;
        DOC::CDriver driver(&handler);
        DOC::CDriver::TResourcePtr const pCopy = driver.CopyResource(pSpace.get(), c, pMem.get());
        ASSERT_TRUE(pCopy) << name;
        MemDoc::CComparer comparer;
        EXPECT_TRUE(comparer.Resources(pSpace.get(), pCopy.get())) << name << ": " << comparer.m_Difference;
        copies[name] = pCopy;
    }

    int const nLab = Number(pLab.get()), nDeviceN = Number(pDeviceN.get()), nNChannel = Number(pNChannel.get());
    int const nCalRGB = Number(pCalRGB.get());
    int const nIccCalStream =
        dynamic_cast<PDF::CColorSpace*>(pIccCal.get())->GetObject()->GetAt(1)->GetObjNumber();
    std::string const path = doc.Write("colorspace-factories.pdf");
    int status = 0;
    std::string const check = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1",
                                                      &status);
    EXPECT_EQ(status, 0) << check;

    // The written objects, as qpdf reads them.
    EXPECT_EQ(pdfdoctest_colour::PeerObject(path, nLab),
              "[\"/Lab\",{\"/BlackPoint\":[0.01,0.02,0.03],\"/Range\":[-128,127,-128,127],"
              "\"/WhitePoint\":[0.9505,1,1.089]}]");
    std::string const deviceN = pdfdoctest_colour::PeerObject(path, nDeviceN);
    EXPECT_EQ(deviceN.rfind("[\"/DeviceN\",[\"/Cyan\",\"/Spot\"],\"/DeviceCMYK\",\"", 0), 0u) << deviceN;
    EXPECT_EQ(std::count(deviceN.begin(), deviceN.end(), ','), 4) << deviceN;
    std::string const nChannel = pdfdoctest_colour::PeerObject(path, nNChannel);
    EXPECT_NE(nChannel.find(",{\"/Process\":{\"/ColorSpace\":\"/DeviceCMYK\",\"/Components\":[\"/Cyan\",\"/Magenta\"]},"
                            "\"/Subtype\":\"/NChannel\"}]"),
              std::string::npos)
        << nChannel;
    EXPECT_EQ(nChannel.find("Colorants"), std::string::npos) << nChannel;
    // The alternate of the ICC stream is the CalRGB space's object, not a family name.
    std::string const iccStream = pdfdoctest_colour::PeerObject(path, nIccCalStream);
    EXPECT_NE(iccStream.find("\"/Alternate\":\"" + std::to_string(nCalRGB) + " 0 R\""), std::string::npos)
        << iccStream;
    EXPECT_NE(iccStream.find("\"/N\":3"), std::string::npos) << iccStream;

    // The peer's view of the file is ours of what we made.
    std::string ours;
    for (auto const& [name, pSpace] : doc.m_Named)
        ours += name + "=" + Describe(pSpace.get()) + "\n";
    EXPECT_EQ(pdfdoctest_colour::PeerDescribe(path), ours);
    EXPECT_NE(ours.find("IccCal=ICCBased(n=3;p=RGB;alt=CalRGB("), std::string::npos) << ours;
    EXPECT_NE(ours.find("IccGrayAlt=ICCBased(n=3;p=RGB;alt=DeviceRGB)"), std::string::npos) << ours;

    // Our own reader, completing what it reads: equal to what we made (held by the
    // in-memory copies, as the closed document's streams are gone).
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pRead =
        PDFDOC::CDocument::Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pRead);
    PDF::CPage const page = pRead->PDF::CDocument::GetPage(1);
    PDF::CObjectPtr const pSpaces = page.GetResources()->GetEntry("ColorSpace");
    for (auto const& [name, pCopy] : copies) {
        PDF::CColorSpace* const pPdf = PDF::CColorSpace::Create(pRead.get(), pSpaces->GetEntry(name.c_str()));
        RUV::CObjectPtr<PDF::CColorSpace> const pBack = pRead->CResources::CreateColorSpace(pPdf, &handler);
        ASSERT_TRUE(pBack) << name;
        MemDoc::CComparer comparer;
        EXPECT_TRUE(comparer.Resources(pCopy.get(), static_cast<DOC::CColorSpace*>(pBack.get())))
            << name << ": " << comparer.m_Difference;
    }
}

// Calls the factories cannot serve safely answer empty and write nothing: short CalRGB
// matrices and Lab ranges (read past their end otherwise), and null or foreign bases,
// alternates, process spaces and tint transforms (a null call or a reference into another
// file otherwise). Foreign here: the in-memory document's resources, and the spaces and
// functions of another PDF document (whose device spaces stand for this one's).
TEST(PdfDocColorSpace, FactoriesRefuseUnsafeCalls)
{
    CNew doc;
    CNew other;
    DOC::IResourceContainer* const c = doc.Container();
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());

    auto const pRGB = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    auto const pCMYK = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceCMYK);
    auto const pTint = doc.Exponential({0, 0, 0, 1});
    auto const pTwoTint = doc.Calculator("{ 0 0 }", 2, 4);
    auto const pMemRGB = pMem->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    double d0 = 0, d1 = 1;
    auto const pMemTint = pMem->CreateExponentialFunction(
        RUV::CSlice<double>(&d0, 1), RUV::CSlice<double>(&d1, 1), RUV::CSlice<double>(), RUV::CSlice<double>(),
        RUV::CSlice<double>(), RUV::CSlice<double>(), 1.0);
    ASSERT_TRUE(pMemRGB && pMemTint && pTint && pTwoTint);
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto const pOtherCal = other.Container()->CreateCalRGBColorSpace(RUV::CSlice<double>(matrix, 9), Color({1, 1, 1}),
                                                                     Color({0, 0, 0}), Color({1, 1, 1}));
    auto const pOtherTint = other.Exponential({0, 0, 0, 1});
    auto const pOtherRGB = other.Container()->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    ASSERT_TRUE(pOtherCal && pOtherTint && pOtherRGB);
    char const* const names[] = {"A", "B"};
    char const* const nullName[] = {"A", nullptr};
    unsigned char const table[6] = {0, 0, 0, 255, 255, 255};

    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    int const nObjects = doc.Objects();
    DOC::IColorSpace* const pNoSpace = nullptr;
    DOC::IFunction* const pNoFunction = nullptr;
    struct SCase {
        char const* szWhat;
        std::function<bool()> make;
    };
    auto const N = [](char const* const* p, size_t n) { return RUV::CSlice<char const* const>(p, n); };
    std::vector<SCase> const cases = {
        {"CalRGB with 8 values", [&] {
             return !!c->CreateCalRGBColorSpace(RUV::CSlice<double>(matrix, 8), Color({1, 1, 1}), Color({0, 0, 0}),
                                                Color({1, 1, 1}));
         }},
        {"CalRGB without matrix", [&] {
             return !!c->CreateCalRGBColorSpace(RUV::CSlice<double>(), Color({1, 1, 1}), Color({0, 0, 0}),
                                                Color({1, 1, 1}));
         }},
        {"Lab with 4 range values", [&] {
             return !!c->CreateLabColorSpace(Color({1, 1, 1}), Color({0, 0, 0}),
                                             RUV::CSlice<double const>(matrix, 4));
         }},
        {"Indexed without base", [&] { return !!c->CreateIndexedColorSpace({table, 6}, pNoSpace); }},
        {"Indexed over a MemDoc base", [&] { return !!c->CreateIndexedColorSpace({table, 6}, pMemRGB.get()); }},
        {"Indexed over another document's CalRGB",
         [&] { return !!c->CreateIndexedColorSpace({table, 6}, pOtherCal.get()); }},
        {"Indexed with less than one entry", [&] { return !!c->CreateIndexedColorSpace({table, 2}, pRGB.get()); }},
        {"Separation without alternate",
         [&] { return !!c->CreateSeparationColorSpace("S", pNoSpace, pTint.get()); }},
        {"Separation without tint", [&] { return !!c->CreateSeparationColorSpace("S", pCMYK.get(), pNoFunction); }},
        {"Separation without name", [&] { return !!c->CreateSeparationColorSpace(nullptr, pCMYK.get(), pTint.get()); }},
        {"Separation over a MemDoc tint",
         [&] { return !!c->CreateSeparationColorSpace("S", pCMYK.get(), pMemTint.get()); }},
        {"Separation over another document's tint",
         [&] { return !!c->CreateSeparationColorSpace("S", pCMYK.get(), pOtherTint.get()); }},
        {"Separation over another document's CalRGB",
         [&] { return !!c->CreateSeparationColorSpace("S", pOtherCal.get(), pTint.get()); }},
        {"DeviceN without alternate",
         [&] { return !!c->CreateNChannelColorSpace(N(names, 2), pNoSpace, pTwoTint.get(), nullptr, N(names, 0)); }},
        {"DeviceN without tint",
         [&] { return !!c->CreateNChannelColorSpace(N(names, 2), pCMYK.get(), pNoFunction, nullptr, N(names, 0)); }},
        {"DeviceN over a MemDoc tint",
         [&] { return !!c->CreateNChannelColorSpace(N(names, 2), pCMYK.get(), pMemTint.get(), nullptr, N(names, 0)); }},
        {"DeviceN over a MemDoc alternate", [&] {
             return !!c->CreateNChannelColorSpace(N(names, 2), pMemRGB.get(), pTwoTint.get(), nullptr, N(names, 0));
         }},
        {"NChannel over a MemDoc process", [&] {
             return !!c->CreateNChannelColorSpace(N(names, 2), pCMYK.get(), pTwoTint.get(), pMemRGB.get(),
                                                  N(names, 2));
         }},
        {"DeviceN without names",
         [&] { return !!c->CreateNChannelColorSpace(N(names, 0), pCMYK.get(), pTwoTint.get(), nullptr, N(names, 0)); }},
        {"DeviceN with a null name", [&] {
             return !!c->CreateNChannelColorSpace(N(nullName, 2), pCMYK.get(), pTwoTint.get(), nullptr, N(names, 0));
         }},
        {"NChannel with a null process name", [&] {
             return !!c->CreateNChannelColorSpace(N(names, 2), pCMYK.get(), pTwoTint.get(), pCMYK.get(),
                                                  N(nullName, 2));
         }},
        {"ICC without profile", [&] { return !!c->CreateICCBasedColorSpace(nullptr, pRGB.get()); }},
        {"ICC of a gray profile without alternate",
         [&] { return !!c->CreateICCBasedColorSpace(Profile("ghostscript/sgray.icc").get(), nullptr); }},
        {"ICC of a broken profile", [&] {
             return !!c->CreateICCBasedColorSpace(Bytes("no profile at all").get(), nullptr);
         }},
        {"Device YCbCr", [&] { return !!c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceYCbCr); }},
    };
    for (SCase const& one : cases)
        EXPECT_FALSE(one.make()) << one.szWhat;
    EXPECT_EQ(doc.Objects(), nObjects);
    EXPECT_TRUE(log.Contains("A CalRGB matrix of 8 values; 9 are needed"));

    // A device space of another document stands for this one's; an ICC alternate that is
    // none of this document's spaces leaves the profile to decide.
    auto const pIndexed = c->CreateIndexedColorSpace({table, 6}, pOtherRGB.get());
    ASSERT_TRUE(pIndexed);
    EXPECT_EQ(pIndexed->GetBase().get(), static_cast<DOC::IColorSpace*>(pRGB.get()));
    auto const pICC = c->CreateICCBasedColorSpace(Profile("sRGB.icc").get(), pMemRGB.get());
    ASSERT_TRUE(pICC);
    EXPECT_EQ(pICC->GetAlternate().get(), static_cast<DOC::IColorSpace*>(pRGB.get()));
    auto const pICCOther = c->CreateICCBasedColorSpace(Profile("sRGB.icc").get(), pOtherCal.get());
    ASSERT_TRUE(pICCOther);
    EXPECT_EQ(pICCOther->GetAlternate().get(), static_cast<DOC::IColorSpace*>(pRGB.get()));
}

// The CalRGB matrix getter copies as far as the slice reaches and no further.
TEST(PdfDocColorSpace, MatrixSliceContract)
{
    CNew doc;
    double matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto const pCalRGB = doc.Container()->CreateCalRGBColorSpace(RUV::CSlice<double>(matrix, 9), Color({1, 1, 1}),
                                                                 Color({0, 0, 0}), Color({1, 1, 1}));
    ASSERT_TRUE(pCalRGB);
    for (size_t nLength : {size_t(0), size_t(4), size_t(9), size_t(12)}) {
        std::vector<double> out(12, -1);
        RUV::CSlice<double> slice(out.data(), nLength);
        pCalRGB->GetMatrix(slice);
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(out[i], i < nLength && i < 9 ? matrix[i] : -1) << nLength << " " << i;
    }
}
