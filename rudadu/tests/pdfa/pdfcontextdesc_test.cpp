// Context descriptions: the text of every kind for a table of chains, the annotation and
// colour-space tables, the lazy once-only text and the nesting of the chain top.
#include <rudadu/pdfa/pdfcontextdesc.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/font/pdffont.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::A;

namespace {

using TChainTop = CContextDescription const*;

std::string Text(CContextDescription const& d)
{
    return A(d.GetDescription());
}

// A document to make fonts and colour spaces in.
struct CDoc {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};

    CDoc()
    {
        std::string const path = vorlex_test::ScratchPath("contextdesc.pdf");
        vorlex_test::WriteFile(path, pdfdoctest::OnePagePdf());
        EXPECT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
    }
    ~CDoc() { document.Close(); }
};

CObjectPtr Annot(char const* szSubtype)
{
    return Dict({{"Type", Name("Annot")}, {"Subtype", Name(szSubtype)}});
}

} // namespace

TEST(ContextDescription, ChainsOfKinds)
{
    // Each case pushes its descriptions outermost first and reads the innermost text.
    using TPush = std::function<void(TChainTop&, std::vector<std::unique_ptr<CContextDescription>>&)>;
    auto page = [](TChainTop& t, auto& v) { v.emplace_back(new CPageContextDescription(t, 3)); };
    auto content = [](TChainTop& t, auto& v) { v.emplace_back(new CContentContextDescription(t)); };
    auto form = [](TChainTop& t, auto& v) { v.emplace_back(new CFormContextDescription(t)); };
    auto smask = [](TChainTop& t, auto& v) { v.emplace_back(new CSMaskContextDescription(t)); };
    auto gstate = [](TChainTop& t, auto& v) { v.emplace_back(new CExtGStateContextDescription(t)); };
    auto action = [](TChainTop& t, auto& v) { v.emplace_back(new CActionContextDescription(t)); };
    auto link = [](TChainTop& t, auto& v) { v.emplace_back(new CAnnotContextDescription(t, Annot("Link"))); };
    auto font0 = [](TChainTop& t, auto& v) { v.emplace_back(new CFontContextDescription(t, nullptr)); };
    auto charproc = [](TChainTop& t, auto& v) { v.emplace_back(new CCharProcContextDescription(t)); };
    auto tiling = [](TChainTop& t, auto& v) { v.emplace_back(new CTilingPatternContextDescription(t)); };
    auto fontdesc = [](TChainTop& t, auto& v) { v.emplace_back(new CFontDescriptorContextDescription(t)); };
    auto fontfile = [](TChainTop& t, auto& v) { v.emplace_back(new CFontFileContextDescription(t)); };
    auto metadata = [](TChainTop& t, auto& v) { v.emplace_back(new CMetadataContextDescription(t)); };
    auto docmeta = [](TChainTop& t, auto& v) { v.emplace_back(new CDocumentMetadataContextDescription(t)); };
    auto field = [](TChainTop& t, auto& v) { v.emplace_back(new CFormFieldContextDescription(t)); };
    auto catalog = [](TChainTop& t, auto& v) { v.emplace_back(new CStaticContextDescription(t, "catalog")); };
    auto image = [](TChainTop& t, auto& v) {
        v.emplace_back(new CImageContextDescription(t, CObjectPtr(), CImageContextDescription::eImage));
    };
    struct SCase {
        std::vector<TPush> chain;
        char const* szText;
    } const cases[] = {
        {{catalog}, "catalog"},
        {{page}, "page"},
        {{content}, "content"},
        {{page, content}, "content of page"},
        {{page, form, content}, "form on page"},
        {{page, form}, "form on page"},
        {{smask, form}, "form of soft mask"},
        {{page, smask, form}, "form of soft mask"},
        {{catalog, form}, ""},
        {{link, form}, "appearance of link"},
        {{page, link, form, content}, "appearance of link"},
        {{page, gstate}, "graphics state of page"},
        {{gstate}, "graphics state"},
        {{page, form, gstate}, "graphics state of form on page"},
        {{font0, charproc, content}, "char proc of font"},
        {{font0, charproc, gstate}, "graphics state of char proc of font"},
        {{charproc}, "char proc of "},
        {{page, tiling, content}, "tiling pattern"},
        {{font0, fontdesc}, "font descriptor of font"},
        {{fontdesc}, "font descriptor"},
        {{font0, fontdesc, fontfile}, "font file of font"},
        {{link, action}, "action of link"},
        {{link, action, action}, "action of link"},
        {{action}, "action"},
        {{page, link, action}, "action of link"},
        {{image, metadata}, "metadata of image"},
        {{metadata}, "metadata"},
        {{page, catalog, metadata}, "metadata of catalog"},
        {{catalog, docmeta}, "document metadata"},
        {{field}, "form field"},
        {{field, action}, "action of form field"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szText);
        TChainTop pTop = nullptr;
        {
            std::vector<std::unique_ptr<CContextDescription>> chain;
            for (auto const& push : c.chain)
                push(pTop, chain);
            ASSERT_EQ(pTop, chain.back().get());
            EXPECT_EQ(Text(*pTop), c.szText);
            // Destroyed innermost first, as hooks return.
            while (!chain.empty()) {
                TChainTop pOuter = chain.back()->GetOuter();
                chain.pop_back();
                EXPECT_EQ(pTop, pOuter);
            }
        }
        EXPECT_EQ(pTop, nullptr);
    }
}

TEST(ContextDescription, TextComputedOnce)
{
    TChainTop pTop = nullptr;
    CPageContextDescription page(pTop, 1);
    CContentContextDescription content(pTop);
    unsigned short const* p1 = content.GetDescription();
    EXPECT_EQ(A(p1), "content of page");
    {
        // A later inner description does not change the text already composed.
        CFormContextDescription form(pTop);
        EXPECT_EQ(Text(form), "form on page");
        EXPECT_EQ(content.GetDescription(), p1);
    }
    EXPECT_EQ(pTop, &content);
    EXPECT_EQ(A(content.GetDescription()), "content of page");
}

TEST(ContextDescription, AnnotationSubtypes)
{
    struct SCase {
        char const* szSubtype;
        char const* szText;
    } const cases[] = {
        {"Link", "link"},
        {"Popup", "popup"},
        {"Highlight", "highlight annotation"},
        {"Text", "sticky note"},
        {"Polygon", "polygon annotation"},
        {"PolyLine", "polyline annotation"},
        {"FreeText", "free text annotation"},
        {"FileAttachment", "file attachment annotation"},
        {"Line", "line annotation"},
        {"Square", "square annotation"},
        {"Circle", "cicle annotation"},
        {"Underline", "underline annotation"},
        {"Squiggly", "squiggly annotation"},
        {"StrikeOut", "strike out annotation"},
        {"Stamp", "stamp annotation"},
        {"Ink", "ink annotation"},
        {"Caret", "caret annotation"},
        {"Sound", "sound annotation"},
        {"Movie", "movie annotation"},
        {"Screen", "screen annotation"},
        {"PrinterMark", "printer's mark annotation"},
        {"TrapNet", "tarp network annotation"},
        {"Watermark", "watermark annotation"},
        {"3D", "3D annotation"},
        {"Redact", "redact annotation"},
        {"Projection", "projection annotation"},
        {"RichMedia", "rich media annotation"},
        {"circle", "annotation"},
        {"Widget", "widget"},
        {"Unknown", "annotation"},
    };
    for (auto const& c : cases) {
        TChainTop pTop = nullptr;
        CAnnotContextDescription d(pTop, Annot(c.szSubtype));
        EXPECT_EQ(Text(d), c.szText) << c.szSubtype;
    }
    TChainTop pTop = nullptr;
    CAnnotContextDescription none(pTop, Dict({{"Type", Name("Annot")}}));
    EXPECT_EQ(Text(none), "annotation");
    CAnnotContextDescription notName(pTop, Dict({{"Subtype", Int(3)}}));
    EXPECT_EQ(Text(notName), "annotation");
    CAnnotContextDescription empty(pTop, CObjectPtr());
    EXPECT_EQ(Text(empty), "annotation");
}

TEST(ContextDescription, WidgetFieldSuffix)
{
    struct SCase {
        char const* szFT;  // null: no FT
        long long nFf;     // -1: no Ff
        bool bFromParent;  // FT and Ff on the parent field only
        char const* szText;
    } const cases[] = {
        {"Btn", -1, false, "widget of check box field"},
        {"Btn", 0x8000, false, "widget of radio button field"},
        {"Btn", 0x10000, false, "widget of push-button"},
        {"Btn", 0x18000, false, "widget of push-button"},
        {"Btn", 0x18000, true, "widget of push-button"},
        {"Tx", -1, false, "widget of text field"},
        {"Tx", 0x20000, true, "widget of text field"},
        {"Ch", 0, false, "widget of list box field"},
        {"Ch", 0x20000, true, "widget of combo box field"},
        {"Sig", -1, true, "widget of signature field"},
        {"Xx", -1, false, "widget"},
        {nullptr, 0x10000, false, "widget"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szText);
        CObjectPtr pField(new CDictionaryObject());
        CObjectPtr pWidget = Annot("Widget");
        CObjectPtr pHolder = c.bFromParent ? pField : pWidget;
        if (c.szFT)
            pHolder->AddEntry("FT", Name(c.szFT));
        if (c.nFf >= 0)
            pHolder->AddEntry("Ff", Int(c.nFf));
        pWidget->AddEntry("Parent", pField);
        TChainTop pTop = nullptr;
        CAnnotContextDescription annot(pTop, pWidget);
        EXPECT_EQ(Text(annot), c.szText);
        CFormContextDescription form(pTop);
        EXPECT_EQ(Text(form), std::string("appearance of ") + c.szText);
    }
}

TEST(ContextDescription, ImageKinds)
{
    CObjectPtr pInline(new CDictionaryObject());
    struct SCase {
        CImageContextDescription::TType type;
        char const* szPlain;
        char const* szInline;
    } const cases[] = {
        {CImageContextDescription::eImage, "image", "inline image"},
        {CImageContextDescription::eImageMask, "image mask", "inline image mask"},
        {CImageContextDescription::eSoftMaskImage, "soft-mask image", "inline soft-mask image"},
        {CImageContextDescription::eThumbnail, "thumbnail", "thumbnail"},
    };
    for (auto const& c : cases) {
        TChainTop pTop = nullptr;
        CImageContextDescription plain(pTop, pInline, c.type);
        EXPECT_EQ(Text(plain), c.szPlain);
        CImageContextDescription none(pTop, CObjectPtr(), c.type);
        EXPECT_EQ(Text(none), c.szPlain);
    }
}

TEST(ContextDescription, FontsAndColourSpaces)
{
    CDoc doc;
    CFont* pFont = CFont::Create(&doc.document, Dict({{"Type", Name("Font")},
                                                      {"Subtype", Name("Type1")},
                                                      {"BaseFont", Name("Helvetica")}}));
    ASSERT_NE(pFont, nullptr);
    TChainTop pTop = nullptr;
    {
        CFontContextDescription font(pTop, pFont);
        EXPECT_EQ(Text(font), "font 'Helvetica'");
        CFontDescriptorContextDescription descriptor(pTop);
        EXPECT_EQ(Text(descriptor), "font descriptor of font 'Helvetica'");
        CCharProcContextDescription charproc(pTop);
        CExtGStateContextDescription gstate(pTop);
        EXPECT_EQ(Text(gstate), "graphics state of char proc of font 'Helvetica'");
    }
    EXPECT_EQ(pTop, nullptr);

    struct SCase {
        CObjectPtr pSpace;
        char const* szText;
    } const cases[] = {
        {Name("DeviceGray"), "device gray color space"},
        {Name("DeviceRGB"), "device RGB color space"},
        {Name("DeviceCMYK"), "device CMYK color space"},
        {Array({Name("CalGray"), Dict({{"WhitePoint", Array({Int(1), Int(1), Int(1)})}})}),
         "calibrated gray color space"},
        {Array({Name("Lab"), Dict({{"WhitePoint", Array({Int(1), Int(1), Int(1)})}})}), "LAB color space"},
        {Array({Name("Separation"), Name("Spot1"), Name("DeviceGray"),
                Dict({{"FunctionType", Int(2)},
                      {"Domain", Array({Int(0), Int(1)})},
                      {"N", Int(1)}})}),
         "separation colorant 'Spot1'"},
        {Array({Name("DeviceN"), Array({Name("A"), Name("B")}), Name("DeviceRGB"),
                Dict({{"FunctionType", Int(2)},
                      {"Domain", Array({Int(0), Int(1)})},
                      {"N", Int(1)},
                      {"C1", Array({Int(0), Int(0), Int(0)})},
                      {"C0", Array({Int(1), Int(1), Int(1)})}})}),
         "device N color space"},
        {Array({Name("Indexed"), Name("DeviceRGB"), Int(0), pdfdoctest::Str("abc")}), "indexed color space"},
        {Name("Pattern"), "pattern color space"},
    };
    for (auto const& c : cases) {
        CColorSpaceContextDescription d(pTop, &doc.document, c.pSpace);
        EXPECT_EQ(Text(d), c.szText);
    }
    // No colour space to be had: an empty text.
    CColorSpaceContextDescription none(pTop, &doc.document, Name("NoSuchSpace"));
    EXPECT_EQ(Text(none), "");
    CColorSpaceContextDescription noDoc(pTop, nullptr, Name("DeviceRGB"));
    EXPECT_EQ(Text(noDoc), "");
    // The borrowed form.
    CColorSpace* pRGB = CColorSpace::Create(&doc.document, "DeviceRGB");
    ASSERT_NE(pRGB, nullptr);
    CColorSpaceContextDescription borrowed(pTop, pRGB);
    EXPECT_EQ(Text(borrowed), "device RGB color space");
}
