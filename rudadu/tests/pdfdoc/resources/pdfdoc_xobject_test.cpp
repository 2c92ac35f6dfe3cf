// The interpreter's external objects and structure: Do of forms, groups, images and image
// masks (self-invoking forms, the XObject's own optional content), inline images (masks,
// short and over-long data, a missing EI), sh, marked content and the optional-content
// visibility it governs (nesting past the stored depth), compatibility sections, d0/d1,
// and the operand errors of these operators.
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>

#include "pdfdocinterp/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CContentStreamParser;
using PDFDOC::CGraphicsState;
using pdfdoctest_interp::Codes;
using pdfdoctest_interp::CRecordingConsumer;

// Content bytes with NULs in them.
template <size_t N>
std::string B(char const (&sz)[N])
{
    return std::string(sz, N - 1);
}

std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A page over forms (plain, group, hidden by its own OC, invoking itself), images (plain,
// mask), a shading, a shading pattern and two optional-content groups, Off hidden in the
// default configuration; a PDF/A identification to point the catalog's Metadata at.
struct CXObjectFixture {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;

    explicit CXObjectFixture(std::string const& catalogExtra = "")
    {
        std::vector<std::string> const objects = {
            "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /OFF [4 0 R] >> >> " +
                catalogExtra + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm 6 0 R /Gr 7 0 R "
            "/Im 8 0 R /Mk 9 0 R /Fh 10 0 R /Fs 11 0 R /Fx 14 0 R /Fc 16 0 R /Fq 17 0 R >> /Shading << /Sh 12 0 R >> "
            "/Pattern << /Ps 13 0 R >> /Properties << /Off 4 0 R /On 5 0 R >> /ColorSpace << /G2 /DeviceGray >> >> >>",
            "<< /Type /OCG /Name (off) >>",
            "<< /Type /OCG /Name (on) >>",
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f"),
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>", "0 0 1 1 re f"),
            Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                   std::string("\x00\x40\x80\xFF", 4)),
            Stream("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", "\xAA"),
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 4 0 R", "0 0 1 1 re f"),
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fs 11 0 R >> >>",
                   "/Fs Do"),
            "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
            "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
            "<< /PatternType 2 /Shading 12 0 R >>",
            Stream("/Type /XObject /Subtype /PS", "0 0 moveto"),
            Stream("/Type /Metadata /Subtype /XML",
                   "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                   "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                   "rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>1</pdfaid:part>"
                   "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>"
                   "<?xpacket end=\"w\"?>"),
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0.5 g 0 0 1 1 re f"),
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "q 0.5 g Q 0 0 1 1 re f"),
        };
        static int n = 0;
        EXPECT_TRUE(
            pdftreetest::OpenBytes(document, "xobject" + std::to_string(n++) + ".pdf", pdfdoctest::MakePdf(objects)));
        page = document.GetPage(1);
    }
};

// Enters every reported form with a parser of its own, as a renderer does, and logs its
// callbacks in braces.
class CFormEnteringConsumer : public CRecordingConsumer {
public:
    explicit CFormEnteringConsumer(PDF::CDocument* pDocument, int nDepth = 0) : m_pDocument(pDocument), m_nDepth(nDepth)
    {
    }
    void PaintForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm, CGraphicsState const& state) override
    {
        CRecordingConsumer::PaintForm(resources, pForm, state);
        if (m_nDepth > 8)
            return;
        PDF::CResources formResources(pForm->GetEntry("Resources"));
        PDF::CByteStreamPtr const pContent = pForm->GetDecodedStream();
        CContentStreamParser inner(m_pDocument, pContent.get(), formResources, &state, true, RUV::CTransformMatrix());
        CFormEnteringConsumer consumer(m_pDocument, m_nDepth + 1);
        bool const b = inner.ParseContent(&consumer, 0);
        m_log.push_back(std::string(b ? "ok" : "failed") + " {" + consumer.Joined() + "}");
    }

private:
    PDF::CDocument* m_pDocument;
    int m_nDepth;
};

struct SResult {
    bool bResult = false;
    std::string log;
    uint32_t nUsed = 0;
    bool bBlockVisible = true;
    bool bVisible = true;
};

SResult Interpret(CXObjectFixture& fx, std::string const& content, bool bParseAll = false, bool bColoured = true,
            CGraphicsState const* pInitial = nullptr)
{
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes(content);
    PDF::CResources resources(fx.page.GetResources());
    CContentStreamParser parser(&fx.document, pStream.get(), resources, pInitial, bColoured, RUV::CTransformMatrix());
    parser.SetParseAllElements(bParseAll);
    CFormEnteringConsumer consumer(&fx.document);
    SResult out;
    out.bResult = parser.ParseContent(&consumer, 0);
    out.log = consumer.Joined();
    out.nUsed = consumer.m_nUsed;
    out.bBlockVisible = parser.GetCurrentOcmBlock().m_bVisible;
    out.bVisible = parser.IsVisible();
    return out;
}

TEST(PdfdocXObject, OperandErrors)
{
    struct {
        char const* szContent;
        char const* szCodes;
    } const cases[] = {
        {"Do", "80410503"},
        {"1 Do", "80410507"},
        {"/Missing Do", "8041050F"},
        {"/Fx Do", "8041050F"},
        {"sh", "80410503"},
        {"(s) sh", "80410507"},
        {"ID", "80410502"},
        {"EI", "80410502"},
        {"BMC", "80410503"},
        {"1 BMC", "80410507"},
        {"/T BDC", "80410503"},
        {"/T 1 BDC", "80410509"},
        {"1 /P BDC", "80410507"},
        {"1 << /A 1 >> BDC", "80410507"},
        {"1 MP", "80410507"},
        {"/T (x) DP", "80410509"},
        {"1 d0", "80410503"},
        {"1 2 3 4 5 d1", "80410503"},
        // No ID after the dictionary.
        {"BI /W 1 /H 1 EI", "80410503"},
    };
    for (auto const& c : cases) {
        CXObjectFixture fx;
        auto const r = Interpret(fx, std::string("q ") + c.szContent + " /Sh sh");
        EXPECT_FALSE(r.bResult) << c.szContent;
        // The parse ends at the error: nothing after it, and no closing steps.
        EXPECT_EQ(r.log, "Save") << c.szContent;
        EXPECT_EQ(Codes(fx.handler), c.szCodes) << c.szContent;
    }
    CXObjectFixture fx;
    auto const r = Interpret(fx, "/Missing Do");
    ASSERT_NE(fx.handler.Find(0x8041050F), nullptr);
    EXPECT_EQ(fx.handler.Find(0x8041050F)->Property("name"), "Missing");
    // Operators that are well formed and change nothing: marked points, d0/d1 outside a
    // glyph procedure, a properties dictionary.
    CXObjectFixture ok;
    auto const fine = Interpret(ok, "/X MP /Y << /A [1 2] >> DP 600 0 d0 600 0 0 0 500 500 d1 /T << /MCID 0 >> BDC EMC EMC");
    EXPECT_TRUE(fine.bResult);
    EXPECT_EQ(fine.log, "End");
    EXPECT_EQ(Codes(ok.handler), "");
}

TEST(PdfdocXObject, FormsGroupsImagesAndMasks)
{
    CXObjectFixture fx;
    auto const r = Interpret(fx, "BT /Fm Do /Gr Do /Im Do /Mk Do /Sh sh");
    EXPECT_TRUE(r.bResult);
    // Do and sh close the open text object first.
    EXPECT_EQ(r.log, "BeginText ko|EndText|PaintForm|ok {PaintPath n4 fill cs[0]a1 r0 stroke none[]a1 w1 i1 sm-1|End}|PaintGroup|PaintImage|PaintImageMask cs[0]a1|"
                     "PaintShading sm-1|End");
    EXPECT_EQ(Codes(fx.handler), "");

    // In uncoloured content an image is skipped and a mask takes the uncoloured paint.
    CXObjectFixture un;
    auto const u = Interpret(un, "0.5 g /Im Do /Mk Do", false, false);
    EXPECT_TRUE(u.bResult);
    EXPECT_EQ(u.log, "PaintImageMask cs[0]a1|End");
}

TEST(PdfdocXObject, UsedButNotSetRecords)
{
    struct {
        char const* szContent;
        uint32_t nUsed;
    } const cases[] = {
        {"/Im Do", 0xF0000186},
        {"/Sh sh", 0xF000018E},
        {"/Mk Do", 0xF00001E6},
        {"/Fm Do", CGraphicsState::eAll},
        {"/Gr Do", CGraphicsState::eAll},
        // Hidden content reads nothing.
        {"/OC /Off BDC /Im Do /Sh sh /Fm Do EMC", 0},
    };
    for (auto const& c : cases) {
        CXObjectFixture fx;
        CGraphicsState initial(&fx.document);
        initial.m_nSet = 0;
        auto const r = Interpret(fx, c.szContent, false, true, &initial);
        EXPECT_TRUE(r.bResult) << c.szContent;
        EXPECT_EQ(r.nUsed, c.nUsed) << c.szContent;
    }
}

// A form's own record, as a resource that caches the form's appearance needs it: the form
// is parsed from the state of its Do with no parameter counted as set, so the record is
// exactly what the form inherits; and the record's names as messages give them.
class CFormRecordConsumer : public CRecordingConsumer {
public:
    explicit CFormRecordConsumer(PDF::CDocument* pDocument) : m_pDocument(pDocument) {}
    void PaintForm(PDF::CResources&, PDF::CObjectPtr const& pForm, CGraphicsState const& state) override
    {
        CGraphicsState inherited(state);
        inherited.m_nSet = 0;
        PDF::CResources formResources(pForm->GetEntry("Resources"));
        PDF::CByteStreamPtr const pContent = pForm->GetDecodedStream();
        CContentStreamParser inner(m_pDocument, pContent.get(), formResources, &inherited, true,
                                   RUV::CTransformMatrix());
        CRecordingConsumer consumer;
        EXPECT_TRUE(inner.ParseContent(&consumer, 0));
        m_formUsed.push_back(consumer.m_nUsed);
    }
    PDF::CDocument* m_pDocument;
    std::vector<uint32_t> m_formUsed;
};

TEST(PdfdocXObject, FormUsedButNotSetRecord)
{
    std::string const colourParams =
        "flatness tolerance,rendering intent,blend mode,overprint mode,alpha source,soft mask,transfer function";
    struct {
        char const* szForm;
        uint32_t nUsed;
        std::string names;
    } const cases[] = {
        // Fills without setting a colour: the whole fill paint, the colour parameters,
        // flatness and blend mode.
        {"Fm", 0xF00001E7, colourParams + ",fill color space,fill color,fill alpha,fill overprint"},
        // g sets the fill space and colour; alpha and overprint stay inherited.
        {"Fc", 0xF0000187, colourParams + ",fill alpha,fill overprint"},
        // What q ... Q sets counts as not set after Q.
        {"Fq", 0xF00001E7, colourParams + ",fill color space,fill color,fill alpha,fill overprint"},
    };
    for (auto const& c : cases) {
        CXObjectFixture fx;
        // The page sets a colour before the Do; the form inherits it all the same.
        PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("1 0 0 rg 2 w /" + std::string(c.szForm) + " Do");
        PDF::CResources resources(fx.page.GetResources());
        CContentStreamParser parser(&fx.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
        CFormRecordConsumer consumer(&fx.document);
        EXPECT_TRUE(parser.ParseContent(&consumer, 0)) << c.szForm;
        ASSERT_EQ(consumer.m_formUsed.size(), 1u) << c.szForm;
        EXPECT_EQ(consumer.m_formUsed[0], c.nUsed) << c.szForm;
        RUV::CConcatenator<char> names(',');
        PDFDOC::getNames(names, consumer.m_formUsed[0]);
        EXPECT_EQ(std::string(static_cast<char const*>(names.GetString())), c.names) << c.szForm;
        EXPECT_EQ(Codes(fx.handler), "") << c.szForm;
    }
}

TEST(PdfdocXObject, SelfInvokingForm)
{
    CXObjectFixture fx;
    auto const r = Interpret(fx, "/Fs Do /Im Do");
    // The form's own Do, met while the consumer parses the form inside PaintForm, finds
    // the form locked and ends that parse; the outer one goes on.
    EXPECT_TRUE(r.bResult);
    EXPECT_EQ(r.log, "PaintForm|failed {}|PaintImage|End");
    EXPECT_EQ(Codes(fx.handler), "8041080E");
    EXPECT_EQ(fx.handler.Find(0x8041080E)->Property("name"), "Fs");
}

TEST(PdfdocXObject, OptionalContentHidesPainting)
{
    struct {
        char const* szContent;
        bool bParseAll;
        char const* szLog;
        bool bBlockVisible;
    } const cases[] = {
        {"/OC /Off BDC /Im Do /Sh sh /Fm Do BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI EMC /Im Do", false,
         "PaintImage|End", true},
        {"/OC /On BDC /Im Do EMC", false, "PaintImage|End", true},
        // A visible block inside a hidden one stays hidden.
        {"/OC /Off BDC /OC /On BDC /Im Do EMC /Sh sh EMC /Gr Do", false, "PaintGroup|End", true},
        // Parse-all paints the block, and still tells its membership.
        {"/OC /Off BDC /Im Do /Sh sh", true, "PaintImage|PaintShading sm-1|End", false},
        // A level without membership inside the block ends without taking the block's.
        {"/OC /Off BDC /P BMC EMC /Q << /MCID 1 >> BDC EMC", true, "End", false},
        {"/OC /Off BDC /P BMC EMC EMC", true, "End", true},
        // A form's own membership hides it whatever parse-all says.
        {"/Fh Do /Fm Do", false, "PaintForm|ok {PaintPath n4 fill cs[0]a1 r0 stroke none[]a1 w1 i1 sm-1|End}|End", true},
        {"/Fh Do /Fm Do", true, "PaintForm|ok {PaintPath n4 fill cs[0]a1 r0 stroke none[]a1 w1 i1 sm-1|End}|End", true},
        // An unknown properties name or a tag other than OC hides nothing.
        {"/OC /Nope BDC /Im Do EMC /X /Off BDC /Im Do EMC", false, "PaintImage|PaintImage|End", true},
        // EMC without an open level does nothing.
        {"EMC EMC /Im Do", false, "PaintImage|End", true},
    };
    for (auto const& c : cases) {
        CXObjectFixture fx;
        auto const r = Interpret(fx, c.szContent, c.bParseAll);
        EXPECT_TRUE(r.bResult) << c.szContent;
        EXPECT_EQ(r.log, c.szLog) << c.szContent;
        EXPECT_EQ(r.bBlockVisible, c.bBlockVisible) << c.szContent;
        EXPECT_EQ(Codes(fx.handler), "") << c.szContent;
    }
}

TEST(PdfdocXObject, NestingPastTheStoredDepthStaysHidden)
{
    // 30 levels inside a hidden block: the levels past the stored depth end without
    // popping, so the block stays hidden until its own EMC.
    std::string content = "/OC /Off BDC ";
    for (int i = 0; i < 30; ++i)
        content += "/A BMC ";
    content += "/Im Do ";
    for (int i = 0; i < 30; ++i)
        content += "EMC /Im Do ";
    content += "EMC /Sh sh";
    CXObjectFixture fx;
    auto const r = Interpret(fx, content);
    EXPECT_TRUE(r.bResult);
    EXPECT_EQ(r.log, "PaintShading sm-1|End");

    // The 20th entry is the last stored: a hidden block opened below it hides, one opened
    // past it is not looked at.
    for (int nOpen : {18, 19}) {
        std::string deep;
        for (int i = 0; i < nOpen; ++i)
            deep += "/A BMC ";
        deep += "/OC /Off BDC /Im Do EMC /Sh sh";
        CXObjectFixture f;
        auto const d = Interpret(f, deep);
        EXPECT_EQ(d.log, nOpen == 18 ? "PaintShading sm-1|End" : "PaintImage|PaintShading sm-1|End") << nOpen;
    }
}

TEST(PdfdocXObject, InlineImages)
{
    std::string const rl(std::string("\x81\x00", 2));
    std::string bomb;
    for (int i = 0; i < 140'000; ++i)
        bomb += rl;
    bomb += "\x80";
    struct {
        std::string content;
        bool bResult;
        char const* szLog;
        char const* szCodes;
    } const cases[] = {
        {B("BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\x01\x02\x03 EI /Sh sh"), true,
         "PaintImage inline|PaintShading sm-1|End", ""},
        {"BI /W 8 /H 1 /IM true ID \xAA EI", true, "PaintImageMask cs[0]a1 inline|End", ""},
        {"BI /W 8 /H 1 /ImageMask true /BPC 1 ID \xAA EI", true, "PaintImageMask cs[0]a1 inline|End", ""},
        // A colour space resource, filters by their short names.
        {"BI /W 2 /H 1 /BPC 8 /ColorSpace /G2 /F /AHx ID 00FF> EI", true, "PaintImage inline|End", ""},
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F [/AHx /RL] ID 01 00 FF 80> EI", true, "PaintImage inline|End", ""},
        // Short data is padded and reported.
        {"BI /W 4 /H 1 /BPC 8 /CS /G /F /AHx ID 0102> EI", true, "PaintImage inline|End", "80410218"},
        // A claimed size past the cap: reported, not painted, the parse goes on.
        {"BI /W 100000 /H 100000 /BPC 8 /CS /G /F /AHx ID 00> EI /Sh sh", true, "PaintShading sm-1|End",
         "80410218"},
        // Data of no computable size that expands past the cap.
        {"BI /BPC 8 /CS /G /F /RL ID " + bomb + " EI /Sh sh", true, "PaintShading sm-1|End", "80410218"},
        // Data running into something else than EI: the scan for the end finds it.
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x01\x02\x03 EI /Sh sh", true, "PaintImage inline|PaintShading sm-1|End",
         ""},
        // No EI at all.
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 abc /Sh sh", false, "PaintImage inline", "80410503"},
        // Undecodable.
        {"BI /W 1 /H 1 /BPC 8 /CS /G /F /Nope ID \x01 EI", false, "", "80410201 80410503"},
    };
    for (auto const& c : cases) {
        CXObjectFixture fx;
        auto const r = Interpret(fx, c.content);
        std::string const label = c.content.substr(0, 60);
        EXPECT_EQ(r.bResult, c.bResult) << label;
        EXPECT_EQ(r.log, c.szLog) << label;
        EXPECT_EQ(Codes(fx.handler), c.szCodes) << label;
    }

    // The short image is painted with its missing bytes zero, its data decoded already.
    class CDataConsumer : public CRecordingConsumer {
    public:
        void PaintImage(PDF::CResources&, PDF::CImage& image, bool, PDFDOC::CColorParams const&, double,
                        bool) override
        {
            PDF::CObjectPtr const& pImage = image;
            m_bFiltered = RUV::IsObjectAddress(pImage->GetEntry("F").get());
            PDF::CByteStreamPtr const pData = pImage->GetDecodedStream();
            unsigned char buffer[64];
            uint64_t const n = pData.IsValid() ? pData->Read(buffer, sizeof buffer) : 0;
            m_data.assign(buffer, buffer + n);
        }
        std::vector<unsigned char> m_data;
        bool m_bFiltered = true;
    };
    CXObjectFixture fx;
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("BI /W 4 /H 1 /BPC 8 /CS /G /F /AHx ID 0102> EI");
    PDF::CResources resources(fx.page.GetResources());
    CContentStreamParser parser(&fx.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
    CDataConsumer data;
    EXPECT_TRUE(parser.ParseContent(&data, 0));
    EXPECT_EQ(data.m_data, (std::vector<unsigned char>{1, 2, 0, 0}));
    EXPECT_FALSE(data.m_bFiltered);
    ASSERT_NE(fx.handler.Find(0x80410218), nullptr);
    EXPECT_EQ(fx.handler.Find(0x80410218)->Property("l1"), "4");
    EXPECT_EQ(fx.handler.Find(0x80410218)->Property("l2"), "2");

    // In uncoloured content an inline image is skipped, an inline mask painted.
    CXObjectFixture un;
    auto const u = Interpret(un, "BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI BI /W 8 /H 1 /IM true ID \xAA EI", false, false);
    EXPECT_TRUE(u.bResult);
    EXPECT_EQ(u.log, "PaintImageMask cs[0]a1 inline|End");
}

TEST(PdfdocXObject, CompatibilitySections)
{
    CXObjectFixture fx;
    auto const r = Interpret(fx, "BX 1 2 frob EX /Im Do");
    EXPECT_TRUE(r.bResult);
    EXPECT_EQ(r.log, "PaintImage|End");
    EXPECT_EQ(Codes(fx.handler), "");
    // After EX an unknown operator ends the content again.
    CXObjectFixture after;
    EXPECT_EQ(Interpret(after, "BX EX frob /Im Do").log, "End");
    EXPECT_EQ(Codes(after.handler), "80410502");
    // A PDF/A document admits no compatibility section.
    CXObjectFixture pdfa("/Metadata 15 0 R");
    ASSERT_TRUE(pdfa.document.GetCompliance().IsPDFA());
    pdfa.handler.m_records.clear();
    EXPECT_EQ(Interpret(pdfa, "BX frob EX /Im Do").log, "End");
    EXPECT_EQ(Codes(pdfa.handler), "80410502");
}

TEST(PdfdocXObject, SlicedParseMakesTheCallbacksOfOnePass)
{
    std::string content;
    for (int i = 0; i < 200; ++i)
        content += "/OC /" + std::string(i % 3 ? "On" : "Off") +
                   " BDC q /Im Do Q BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00FF> EI /P BMC /Sh sh EMC EMC /Mk Do\n";
    content += "/OC /Off BDC /Fm Do";
    auto run = [&](bool bSliced) {
        CXObjectFixture fx;
        PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes(content);
        PDF::CResources resources(fx.page.GetResources());
        CContentStreamParser parser(&fx.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
        CRecordingConsumer consumer;
        int nSlices = 0;
        if (bSliced) {
            parser.SetSlice(std::chrono::nanoseconds(0));
            EXPECT_TRUE(parser.BeginParseContent(&consumer, 0));
            while (!parser.ContinueParseContent() && nSlices < 1'000'000)
                ++nSlices;
            EXPECT_FALSE(parser.IsAborted());
            EXPECT_GT(nSlices, 100);
        } else {
            EXPECT_TRUE(parser.ParseContent(&consumer, 0));
        }
        EXPECT_FALSE(parser.GetCurrentOcmBlock().m_bVisible);
        return consumer.Joined() + " / " + Codes(fx.handler);
    };
    std::string const one = run(false);
    EXPECT_EQ(run(true), one);
    EXPECT_NE(one.find("PaintImage inline|PaintShading"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Against mutool trace

// One painted object as both sides tell it: the kind, the device matrix (mutool's, with
// the page flipped to y down and an image's unit square flipped), and a mask's colour.
struct SPainted {
    std::string kind;
    double m[6] = {};
    std::string color;
};

using TMatrix = std::array<double, 6>;

TMatrix Times(TMatrix const& x, TMatrix const& y)
{
    return {x[0] * y[0] + x[1] * y[2],        x[0] * y[1] + x[1] * y[3],        x[2] * y[0] + x[3] * y[2],
            x[2] * y[1] + x[3] * y[3],        x[4] * y[0] + x[5] * y[2] + y[4], x[4] * y[1] + x[5] * y[3] + y[5]};
}

// Tracks the transformation and enters forms; what it paints goes to a list shared with
// the consumers of the forms.
class CPeerConsumer : public CRecordingConsumer {
public:
    CPeerConsumer(PDF::CDocument* pDocument, std::vector<SPainted>* pOut, TMatrix const& ctm, int nDepth = 0)
        : m_pDocument(pDocument), m_pOut(pOut), m_nDepth(nDepth)
    {
        m_stack.push_back(ctm);
    }
    void Save() override { m_stack.push_back(m_stack.back()); }
    void Restore() override
    {
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }
    void ModifyTransform(PDF::CTransformMatrix const& m) override
    {
        m_stack.back() = Times({m.a, m.b, m.c, m.d, m.e, m.f}, m_stack.back());
    }
    void PaintImage(PDF::CResources&, PDF::CImage&, bool, PDFDOC::CColorParams const&, double, bool) override
    {
        Add("fill_image", Times({1, 0, 0, -1, 0, 1}, m_stack.back()), "");
    }
    void PaintImageMask(PDF::CResources&, PDF::CImage&, PDFDOC::CPaint const& paint, PDFDOC::CColorParams const&,
                        double, bool) override
    {
        std::string color;
        for (int i = 0; i < paint.m_Color.m_nCount; ++i)
            color += (i ? " " : "") + pdfcontenttest::Fmt(paint.m_Color.m_aComponents[i]);
        Add("fill_image_mask", Times({1, 0, 0, -1, 0, 1}, m_stack.back()), color);
    }
    void PaintShading(PDF::CResources&, PDF::CObjectPtr const&, bool, PDFDOC::CColorParams const&, double,
                      double) override
    {
        Add("fill_shade", m_stack.back(), "");
    }
    void PaintForm(PDF::CResources&, PDF::CObjectPtr const& pForm, CGraphicsState const& state) override
    {
        if (m_nDepth > 8)
            return;
        PDF::CResources formResources(pForm->GetEntry("Resources"));
        PDF::CByteStreamPtr const pContent = pForm->GetDecodedStream();
        CContentStreamParser inner(m_pDocument, pContent.get(), formResources, &state, true, RUV::CTransformMatrix());
        CPeerConsumer consumer(m_pDocument, m_pOut, m_stack.back(), m_nDepth + 1);
        EXPECT_TRUE(inner.ParseContent(&consumer, 0));
    }

private:
    void Add(char const* szKind, TMatrix const& m, std::string const& color)
    {
        SPainted p;
        p.kind = szKind;
        for (int i = 0; i < 6; ++i)
            p.m[i] = m[i];
        p.color = color;
        m_pOut->push_back(p);
    }

    PDF::CDocument* m_pDocument;
    std::vector<SPainted>* m_pOut;
    int m_nDepth;
    std::vector<TMatrix> m_stack;
};

std::vector<SPainted> MutoolPainted(std::string const& path)
{
    std::vector<SPainted> out;
    std::istringstream lines(vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>&1"));
    std::regex const element("<(fill_image|fill_image_mask|fill_shade|fill_path|stroke_path|fill_text)\\b(.*)");
    std::regex const transform("transform=\"([^\"]*)\"");
    std::regex const color(" color=\"([^\"]*)\"");
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, element))
            continue;
        SPainted p;
        p.kind = match[1];
        std::string const rest = match[2];
        std::smatch t;
        if (std::regex_search(rest, t, transform)) {
            std::istringstream numbers(t[1].str());
            for (double& d : p.m)
                numbers >> d;
        }
        std::smatch c;
        if (p.kind == "fill_image_mask" && std::regex_search(rest, c, color)) {
            std::istringstream numbers(c[1].str());
            double d;
            while (numbers >> d)
                p.color += (p.color.empty() ? "" : " ") + pdfcontenttest::Fmt(d);
        }
        out.push_back(p);
    }
    return out;
}

TEST(PdfdocXObject, PaintingMatchesMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::string const path = vorlex_test::NewScratchFolder("pdfdocxobject") + "/peer.pdf";
    int status = 0;
    std::string const out = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_xobject_fixtures.py") + " " +
            vorlex_test::ShellQuote(path) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, path));
    PDF::CPage page = document.GetPage(1);
    PDF::CByteStreamPtr const pContent = page.GetContent();
    PDF::CResources resources(page.GetResources());
    CContentStreamParser parser(&document, pContent.get(), resources, nullptr, true, RUV::CTransformMatrix());
    std::vector<SPainted> ours;
    CPeerConsumer consumer(&document, &ours, {1, 0, 0, -1, 0, 792});
    EXPECT_TRUE(parser.ParseContent(&consumer, 0));
    std::vector<SPainted> const peer = MutoolPainted(path);
    // Eight images, two masks, one image in a form and one shading: everything hidden by
    // optional content is absent from both.
    EXPECT_EQ(peer.size(), 12u);
    ASSERT_EQ(ours.size(), peer.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].kind, peer[i].kind) << i;
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(ours[i].m[k], peer[i].m[k], 1e-6) << i << " " << k;
        EXPECT_EQ(ours[i].color, peer[i].color) << i;
    }
    EXPECT_EQ(Codes(handler), "");
}

} // namespace
