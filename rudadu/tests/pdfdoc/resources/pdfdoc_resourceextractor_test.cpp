// The resource extractor: the delivered categories and what is passed over with which
// message, the walk's order and end, Reset, entries whose wrapper cannot be made (reported
// and passed over, never an early end), the owners that hand it out; per-page results
// against qpdf --json over a pikepdf fixture with inherited and own resources; and the
// fixture copied by the document driver into the in-memory reference document, its
// resources one by one through the extractor.
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocresourceextractor.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/docdriver.h>

#include <memdoc.h>

#include "document/pdfdoc_testutil.h"
#include "pdfdoc/resources/pdfdoc_readall.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using TResourcePtr = RUV::CObjectPtr<DOC::IResource>;
using TExtractorPtr = RUV::CObjectPtr<DOC::IExtractor<TResourcePtr>>;

constexpr TPDFErrorCode c_errPassedOver = 0x80300101;

std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("pdfdocresourceextractor");
    return dir + "/" + name;
}

char const* FamilyName(int iType)
{
    static char const* const c_names[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB",
                                          "Lab",        "ICCBased",  "Indexed",    "YCbCr",   "Pattern",
                                          "Separation", "DeviceN"};
    return iType >= 0 && iType < 12 ? c_names[iType] : "?";
}

// A resource as the peer script names it.
std::string Describe(DOC::IResource* p)
{
    if (auto* pSpace = dynamic_cast<DOC::CColorSpace*>(p))
        return std::string("cs:") + FamilyName(pSpace->GetType());
    if (auto* pMesh = dynamic_cast<DOC::IMeshShading*>(p))
        return "sh:" + std::to_string(pMesh->GetMeshType());
    if (dynamic_cast<DOC::IFunctionBasedShading*>(p))
        return "sh:1";
    if (auto* pGradient = dynamic_cast<DOC::IGradientShading*>(p))
        return "sh:" + std::to_string(pGradient->GetType());
    if (auto* pMask = dynamic_cast<DOC::IImageMask*>(p))
        return "mask:" + std::to_string(pMask->GetWidth()) + "x" + std::to_string(pMask->GetHeight());
    if (auto* pImage = dynamic_cast<DOC::IImage*>(p))
        return "image:" + std::to_string(pImage->GetWidth()) + "x" + std::to_string(pImage->GetHeight());
    if (dynamic_cast<DOC::IFont*>(p))
        return "font";
    return "other";
}

struct CWalk {
    std::vector<TResourcePtr> resources;
    std::vector<std::string> names;
    // Empty answers after the end that were still empty.
    bool bEndStays = true;
};

// Pulls to the end (at most 10000 resources) and three times past it.
CWalk Walk(DOC::IExtractor<TResourcePtr>& extractor)
{
    CWalk walk;
    for (int i = 0; i < 10000; ++i) {
        TResourcePtr p = extractor.GetNext();
        if (!p)
            break;
        walk.names.push_back(Describe(p.get()));
        walk.resources.push_back(p);
    }
    for (int i = 0; i < 3; ++i)
        walk.bEndStays = walk.bEndStays && !extractor.GetNext();
    return walk;
}

// The entries the extractor reported and passed over, as "passed:<category>:<name>".
std::vector<std::string> PassedOver(vorlex_test::CRecordingHandler const& handler)
{
    std::vector<std::string> out;
    static std::regex const c_text("The (\\w+) resource '([^']*)' cannot be used; it is passed over\\.");
    for (auto const& r : handler.m_records) {
        std::smatch m;
        std::string const text = r.Property("error");
        if (r.code == c_errPassedOver && std::regex_match(text, m, c_text))
            out.push_back("passed:" + m[1].str() + ":" + m[2].str());
    }
    return out;
}

// A document of one page whose Resources are the text (objects numbered from 4 follow).
struct COnePage {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    RUV::CObjectPtr<PDFDOC::CPage> pPage;

    explicit COnePage(std::string const& resources, std::vector<std::string> const& extra = {})
    {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " >>",
        };
        objects.insert(objects.end(), extra.begin(), extra.end());
        std::string const bytes = pdfdoctest::MakePdf(objects);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        pDocument = PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
        if (pDocument)
            pPage = pDocument->GetPage(1);
    }

    TExtractorPtr Extractor() { return pPage->GetResourceExtractor(&handler); }
    CWalk WalkPage()
    {
        TExtractorPtr const p = Extractor();
        return p ? Walk(*p) : CWalk();
    }
};

// Image, stencil mask and form streams for the small files.
std::string const c_image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream";
std::string const c_mask = "<< /Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Length 1 >>\n"
                           "stream\n\xF0\nendstream";
std::string const c_form = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream";
std::string const c_axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << "
                            "/FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>";

// --- The cases of the walk ----------------------------------------------------------------

TEST(PdfDocResourceExtractor, OnlyProcSetYieldsTheEndAtOnce)
{
    for (std::string const resources : {"<< /ProcSet [/PDF /Text] >>", "<< >>", "<< /Font 7 /XObject << >> >>"}) {
        SCOPED_TRACE(resources);
        COnePage file(resources);
        ASSERT_TRUE(file.pPage);
        TExtractorPtr const p = file.Extractor();
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->GetNext());
        EXPECT_FALSE(p->GetNext());
        EXPECT_TRUE(file.handler.m_records.empty()) << file.handler.Dump();
    }
}

TEST(PdfDocResourceExtractor, XObjectsYieldImagesAndImageMasksOnly)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    COnePage file("<< /XObject << /Fm0 6 0 R /Im0 4 0 R /Ps 7 0 R /Mk 5 0 R /None 8 0 R /Odd 9 0 R >> >>",
                  {c_image, c_mask, c_form, "<< /Subtype /PS /Length 0 >>\nstream\n\nendstream", "null",
                   "<< /Subtype /Strange >>"});
    ASSERT_TRUE(file.pPage);
    CWalk const walk = file.WalkPage();
    EXPECT_EQ(walk.names, (std::vector<std::string>{"image:1x1", "mask:8x1"}));
    EXPECT_TRUE(walk.bEndStays);
    ASSERT_EQ(walk.resources.size(), 2u);
    EXPECT_TRUE(dynamic_cast<PDFDOC::CImage*>(walk.resources[0].get()));
    EXPECT_TRUE(dynamic_cast<PDFDOC::CImageMask*>(walk.resources[1].get()));
    EXPECT_FALSE(dynamic_cast<DOC::IImageBase*>(walk.resources[0].get())->IsInline());
    // Forms, unknown subtypes and entries without one go silently; PostScript is marked.
    EXPECT_EQ(log.Count("TODO: Resource extractor: PostScript XObjects"), 1);
    EXPECT_EQ(log.Count("TODO: Resource extractor"), 1);
    EXPECT_TRUE(PassedOver(file.handler).empty()) << file.handler.Dump();
}

TEST(PdfDocResourceExtractor, ColourSpacesAPatternSpaceByItsBase)
{
    COnePage file("<< /ColorSpace << /P1 [/Pattern /DeviceRGB] /P0 /Pattern /G /DeviceGray /Cal 4 0 R "
                  "/Bad [/NoSuchFamily] /P2 [/Pattern] /Idx [/Indexed /DeviceCMYK 0 <00000000>] >> >>",
                  {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]"});
    ASSERT_TRUE(file.pPage);
    CWalk const walk = file.WalkPage();
    EXPECT_EQ(walk.names, (std::vector<std::string>{"cs:DeviceRGB", "cs:DeviceGray", "cs:CalGray", "cs:Indexed"}));
    EXPECT_TRUE(walk.bEndStays);
    // Spaces are the PDF colour spaces themselves, not wrappers.
    for (auto const& p : walk.resources)
        EXPECT_TRUE(dynamic_cast<PDF::CColorSpace*>(p.get()));
    EXPECT_TRUE(PassedOver(file.handler).empty()) << file.handler.Dump();
}

TEST(PdfDocResourceExtractor, EveryExtGStateKeyOfItsOwnIsLoggedAndNothingYielded)
{
    struct SCase {
        char const* szKey;
        char const* szMessage;
    };
    SCase const cases[] = {
        {"Font", "TODO: Resource extractor: Font"},
        {"BG", "TODO: Resource extractor: Black generation"},
        {"BG2", "TODO: Resource extractor: Black generation"},
        {"UCR", "TODO: Resource extractor: Undercolor removal"},
        {"UCR2", "TODO: Resource extractor: Undercolor removal"},
        {"TR", "TODO: Resource extractor: Transfer function"},
        {"TR2", "TODO: Resource extractor: Transfer function"},
        {"HT", "TODO: Resource extractor: Halftone"},
        {"LW", nullptr},
        {"SMask", nullptr},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szKey);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        COnePage file(std::string("<< /ExtGState << /G0 << /") + c.szKey + " /Default /LW 2 >> >> >>");
        ASSERT_TRUE(file.pPage);
        CWalk const walk = file.WalkPage();
        EXPECT_TRUE(walk.names.empty());
        EXPECT_EQ(log.Count("Resource extractor"), c.szMessage ? 1 : 0);
        if (c.szMessage) {
            EXPECT_EQ(log.Count(c.szMessage), 1);
        }
    }
}

TEST(PdfDocResourceExtractor, OtherCategoriesArePassedOverWithTheirMessages)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    COnePage file("<< /Pattern << /P0 << /PatternType 2 /Shading 4 0 R >> >> /Private << /A 1 /B 2 /C 3 >> "
                  "/Properties << /MC0 << >> /MC1 << >> >> /Shading << /Sh0 4 0 R >> >>",
                  {c_axial});
    ASSERT_TRUE(file.pPage);
    CWalk const walk = file.WalkPage();
    EXPECT_EQ(walk.names, (std::vector<std::string>{"sh:2"}));
    EXPECT_EQ(log.Count("TODO: Resource extractor: Pattern"), 1);
    // Once per entry of the category.
    EXPECT_EQ(log.Count("Resource extractor: Skipped Private"), 3);
    EXPECT_EQ(log.Count("TODO: Resource extractor: Properties"), 2);
    // And again on every walk.
    TExtractorPtr const p = file.Extractor();
    p->GetNext();
    EXPECT_EQ(log.Count("Resource extractor: Skipped Private"), 6);
    p->Reset();
    Walk(*p);
    EXPECT_EQ(log.Count("Resource extractor: Skipped Private"), 9);
}

TEST(PdfDocResourceExtractor, TypeThreeFontsAreSilentOtherFontsReachTheFontWrappers)
{
    COnePage file("<< /Font << /TT 4 0 R /T3 5 0 R >> >>",
                  {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 32 /Widths [278] "
                   "/Encoding /WinAnsiEncoding >>",
                   "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 65 "
                   "/LastChar 65 /Widths [1] /Encoding << /Differences [65 /a] >> /CharProcs << /a 6 0 R >> >>",
                   "<< /Length 7 >>\nstream\n1 0 d0 \nendstream"});
    ASSERT_TRUE(file.pPage);
    CWalk const walk = file.WalkPage();
    // The TrueType font reaches its wrapper; the Type 3 font is never asked for.
    EXPECT_EQ(walk.names, (std::vector<std::string>{"font"}));
    EXPECT_TRUE(PassedOver(file.handler).empty()) << file.handler.Dump();
    ASSERT_EQ(walk.resources.size(), 1u);
    EXPECT_FALSE(dynamic_cast<DOC::IType3Font*>(walk.resources[0].get()));
}

// An entry whose wrapper cannot be made must not look like the end: it is reported and
// the walk goes on to everything after it.
TEST(PdfDocResourceExtractor, AnEntryWithoutWrapperIsReportedAndPassedOver)
{
    COnePage file("<< /Shading << /A 4 0 R /NoSpace 5 0 R /NoFunction 6 0 R /Unknown 7 0 R /Missing 99 0 R "
                  "/Z 4 0 R >> /Font << /Gone 98 0 R /NotAFont 8 0 R >> /XObject << /Im 9 0 R >> >>",
                  {c_axial, "<< /ShadingType 2 /Coords [0 0 1 0] >>",
                   "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 1] >>",
                   "<< /ShadingType 12 /ColorSpace /DeviceGray >>", "42", c_image});
    ASSERT_TRUE(file.pPage);
    CWalk const walk = file.WalkPage();
    EXPECT_EQ(walk.names, (std::vector<std::string>{"sh:2", "sh:2", "image:1x1"}));
    EXPECT_TRUE(walk.bEndStays);
    // The same object under two names: the same wrapper.
    ASSERT_EQ(walk.resources.size(), 3u);
    EXPECT_EQ(walk.resources[0].get(), walk.resources[1].get());
    EXPECT_EQ(PassedOver(file.handler),
              (std::vector<std::string>{"passed:shading:NoSpace", "passed:shading:NoFunction",
                                        "passed:shading:Unknown", "passed:shading:Missing", "passed:font:Gone",
                                        "passed:font:NotAFont"}))
        << file.handler.Dump();
    // The factories' own reports stay.
    std::vector<std::string> features;
    for (auto const& r : file.handler.m_records)
        if (r.code == 0x80300050)
            features.push_back(r.Property("feature"));
    EXPECT_EQ(features, (std::vector<std::string>{"unknown function type", "unknown shading type"}));
}

TEST(PdfDocResourceExtractor, ResetWalksAgainWithTheSameWrappersInTheSameOrder)
{
    COnePage file("<< /XObject << /B 5 0 R /A 4 0 R >> /ColorSpace << /C [/Pattern /DeviceCMYK] >> "
                  "/ExtGState << /G << /TR /Identity >> >> /Shading << /S 6 0 R >> >>",
                  {c_image, c_mask, c_axial});
    ASSERT_TRUE(file.pPage);
    TExtractorPtr const p = file.Extractor();
    CWalk const first = Walk(*p);
    // The file's order: categories and entries as the dictionaries hold them.
    EXPECT_EQ(first.names, (std::vector<std::string>{"mask:8x1", "image:1x1", "cs:DeviceCMYK", "sh:2"}));
    p->Reset();
    CWalk const second = Walk(*p);
    ASSERT_EQ(second.resources.size(), first.resources.size());
    for (size_t i = 0; i < first.resources.size(); ++i)
        EXPECT_EQ(second.resources[i].get(), first.resources[i].get()) << i;
    // A reset in the middle starts at the first category too, and a new extractor of the
    // page is a walk of its own.
    p->Reset();
    p->GetNext();
    p->GetNext();
    p->Reset();
    EXPECT_EQ(p->GetNext().get(), first.resources[0].get());
    TExtractorPtr const q = file.Extractor();
    EXPECT_NE(q.get(), p.get());
    EXPECT_EQ(q->GetNext().get(), first.resources[0].get());
    EXPECT_EQ(p->GetNext().get(), first.resources[1].get());
}

TEST(PdfDocResourceExtractor, OwnersHandOutTheirResources)
{
    // A page without resources of its own walks the inherited ones.
    std::string const bytes = pdfdoctest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /XObject << /Im 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /Shading << /S 6 0 R >> >> >>",
        c_image,
        c_axial,
    });
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<PDFDOC::CPage> const p1 = pDocument->GetPage(1);
    RUV::CObjectPtr<PDFDOC::CPage> const p2 = pDocument->GetPage(2);
    EXPECT_EQ(Walk(*p1->GetResourceExtractor(nullptr)).names, (std::vector<std::string>{"image:1x1"}));
    EXPECT_EQ(Walk(*p2->GetResourceExtractor(nullptr)).names, (std::vector<std::string>{"sh:2"}));
    // Each request gives a new extractor.
    EXPECT_NE(p1->GetResourceExtractor(nullptr).get(), p1->GetResourceExtractor(nullptr).get());

    // A glyph procedure walks the resources it was made with.
    PDF::CResources resources(pDocument->GetFile()->GetObject(4, 0)->GetEntry("Resources"));
    RUV::CObjectPtr<PDFDOC::CCharProc> const pGlyph(new PDFDOC::CCharProc(
        "a", PDF::CObjectPtr(), &resources, pDocument.get(), true, 1, RUV::CRect(0, 0, 1, 1)));
    EXPECT_EQ(Walk(*pGlyph->GetResourceExtractor(nullptr)).names, (std::vector<std::string>{"sh:2"}));
    RUV::CObjectPtr<PDFDOC::CCharProc> const pBare(
        new PDFDOC::CCharProc("b", PDF::CObjectPtr(), nullptr, pDocument.get(), true, 1, RUV::CRect()));
    EXPECT_TRUE(Walk(*pBare->GetResourceExtractor(nullptr)).names.empty());

    // Without a document nothing can be wrapped: the walk ends at once.
    RUV::CObjectPtr<PDFDOC::CPage> const pLoose(new PDFDOC::CPage(nullptr, p1->AsPdfPage()));
    EXPECT_FALSE(pLoose->GetResourceExtractor(nullptr)->GetNext());
    PDFDOC::CResourceExtractor direct(pDocument.get(), nullptr, resources.get(), nullptr);
    EXPECT_FALSE(direct.GetNext());
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
}

// --- Against qpdf --json --------------------------------------------------------------------

// The pikepdf fixture, made once; empty when it cannot be made (the message says why).
std::string const& Fixture(std::string* pWhy)
{
    static std::string why;
    static std::string const path = [] {
        std::string const p = Scratch("resources.pdf");
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " +
                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_resourceextractor_fixtures.py") + " " +
                vorlex_test::ShellQuote(p) + " 2>&1",
            &status);
        if (status != 0) {
            why = out;
            return std::string();
        }
        return p;
    }();
    *pWhy = why;
    return path;
}

RUV::CObjectPtr<PDFDOC::CDocument> OpenFixture(std::string const& path, RUV::IErrorContext* pContext)
{
    return PDFDOC::CDocument::Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), pContext, false);
}

// The page's items as the peer lists them: what the walk yields and what it reported.
// A font wrapper does not know the name it stands under, so fonts are compared by count.
std::string PageLine(int nPage, CWalk const& walk, vorlex_test::CRecordingHandler const& handler)
{
    std::vector<std::string> items = walk.names;
    for (std::string const& passed : PassedOver(handler))
        items.push_back(passed);
    std::sort(items.begin(), items.end());
    std::string line = "page " + std::to_string(nPage) + ": ";
    for (size_t i = 0; i < items.size(); ++i)
        line += (i ? " " : "") + items[i];
    return line;
}

TEST(PdfDocResourceExtractor, PagesMatchQpdfJson)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    int status = 0;
    std::string const peer = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_resourceextractor_peer.py") +
            " " + vorlex_test::ShellQuote(path) + " 2>&1",
        &status);
    if (status != 0)
        GTEST_SKIP() << "qpdf --json cannot be read: " << peer;
    vorlex_test::CRecordingHandler openHandler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenFixture(path, &openHandler);
    ASSERT_TRUE(pDocument);
    std::string ours;
    std::map<std::string, int> counts;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages =
        static_cast<DOC::IDocument&>(*pDocument).GetPageExtractor(nullptr);
    int nPage = 0;
    for (RUV::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        vorlex_test::CRecordingHandler handler;
        CWalk const walk = Walk(*pPage->GetResourceExtractor(&handler));
        EXPECT_TRUE(walk.bEndStays);
        ours += PageLine(++nPage, walk, handler) + "\n";
        for (std::string const& name : walk.names)
            ++counts[name.substr(0, name.find(':'))];
    }
    EXPECT_EQ(nPage, 6);
    EXPECT_EQ(ours, std::regex_replace(peer, std::regex("font:[^ \n]+"), "font"));
    // Pages 1 and 3 inherit 7 or 8 colour spaces (the ICC one needs PIL), 4 shadings and 3
    // images each, page 2 has its own 2, 2 and 2.
    EXPECT_GE(counts["cs"], 16);
    EXPECT_EQ(counts["sh"], 10);
    EXPECT_EQ(counts["image"] + counts["mask"], 8);
}

// Objects met on several pages and under several names are one wrapper each.
TEST(PdfDocResourceExtractor, OneWrapperPerObjectOverAllPages)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenFixture(path, nullptr);
    ASSERT_TRUE(pDocument);
    int const nBefore = pDocument->GetWrapperCount();
    std::map<DOC::IResource*, int> seen;
    int nYielded = 0;
    for (int n = 1; n <= pDocument->GetPageCount(); ++n) {
        CWalk const walk = Walk(*pDocument->GetPage(n)->GetResourceExtractor(nullptr));
        for (auto const& p : walk.resources) {
            pdfdoc_readall::ReadAll(p.get());
            if (!dynamic_cast<DOC::CColorSpace*>(p.get()))
                ++seen[p.get()];
            ++nYielded;
        }
    }
    EXPECT_GT(nYielded, 30);
    // Distinct shading and image objects in the file: 4 + 1 shadings reached, 3 images
    // (the stencil mask twice under other names, the RGB image again on page 2), the soft
    // mask's image through its parent.
    int nShadings = 0, nImages = 0;
    for (auto const& [p, nTimes] : seen) {
        nShadings += dynamic_cast<DOC::IShading*>(p) ? 1 : 0;
        nImages += dynamic_cast<DOC::IImageBase*>(p) ? 1 : 0;
    }
    EXPECT_EQ(nShadings, 4);
    EXPECT_EQ(nImages, 3);
    // The caches hold those, the image's soft mask, the shadings' functions and the two
    // fonts, no more.
    EXPECT_EQ(pDocument->GetWrapperCount() - nBefore, 4 + 3 + 1 + 3 + 2);
}

// --- The in-memory reference -----------------------------------------------------------------

// The document driver copies the whole fixture into the in-memory document: the pages with
// their boxes, rotation and content, and the resources as the operators name them. Then the
// resources go through the extractor one by one, each compared with its copy, which the
// driver's memo already holds for those the content painted.
TEST(PdfDocResourceExtractor, DriverCopiesTheDocumentAndTheResourcesCompareEqual)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenFixture(path, &handler);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<MemDoc::CMemDocument> const pTarget(new MemDoc::CMemDocument());
    vorlex_test::CRecordingHandler driverHandler;
    DOC::CDriver driver(&driverHandler);
    driver.CopyDocument(*pDocument, *pTarget);
    EXPECT_TRUE(driverHandler.m_records.empty()) << driverHandler.Dump();
    ASSERT_EQ(pTarget->m_Pages.size(), 6u);
    for (auto const& pPage : pTarget->m_Pages) {
        EXPECT_FALSE(pPage->m_Content.m_Operators.empty());
        EXPECT_EQ(pPage->m_nFinalized, 1);
    }
    EXPECT_EQ(pTarget->m_nFinalized, 1);
    int const nCalls = pTarget->m_pContainer->GetTotalCalls();
    EXPECT_GT(nCalls, 0);
    MemDoc::CComparer documents;
    EXPECT_TRUE(documents.Documents(*pDocument, *pTarget)) << documents.m_Difference;
    // Comparing copies nothing more.
    EXPECT_EQ(pTarget->m_pContainer->GetTotalCalls(), nCalls);

    // The resources, page by page, copied once per object into the copy's container.
    MemDoc::CMemContainer* const pContainer = pTarget->m_pContainer.get();
    driver.CheckCache(pDocument.get(), pContainer);
    int nCopied = 0;
    for (int n = 1; n <= pDocument->GetPageCount(); ++n) {
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(n);
        CWalk const walk = Walk(*pPage->GetResourceExtractor(&handler));
        for (size_t i = 0; i < walk.resources.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(n) + " " + walk.names[i]);
            DOC::IResource* const pSource = walk.resources[i].get();
            TResourcePtr const pCopy = driver.GetOrCopyMappedResource(pSource, pDocument.get(), pContainer);
            ASSERT_TRUE(pCopy) << driverHandler.Dump();
            MemDoc::CComparer comparer;
            EXPECT_TRUE(comparer.Resources(pSource, pCopy.get())) << comparer.m_Difference;
            ++nCopied;
        }
    }
    EXPECT_GT(nCopied, 30);
    EXPECT_TRUE(driverHandler.m_records.empty()) << driverHandler.Dump();
    // One copy per distinct object: 4 shadings (one mesh, one function-based, two
    // gradients), the RGB and the grey image with its soft mask, one stencil mask.
    EXPECT_EQ(pContainer->GetCallCount(MemDoc::eOpMeshShading), 1);
    EXPECT_EQ(pContainer->GetCallCount(MemDoc::eOpFunctionBasedShading), 1);
    EXPECT_EQ(pContainer->GetCallCount(MemDoc::eOpGradientShading), 2);
    EXPECT_EQ(pContainer->GetCallCount(MemDoc::eOpImage), 3);
    EXPECT_EQ(pContainer->GetCallCount(MemDoc::eOpImageMask), 1);
}

} // namespace
