// The content extractor: the operator queue and its end, Reset, the stop of the
// interpretation, paints, transparency and transfer functions, and the record of every
// painting operator, on small documents made here.
#include <rudadu/pdfdoc/pdfdoccontentextractor.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocextractors.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/doccolorspace.h>
#include <libdoc/docgraphics.h>
#include <libdoc/doctext.h>

#include <memdoc.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using PDFDOC::CContentExtractor;
using PDFDOC::CDocument;
using PDFDOC::CGraphicsState;

// The size is passed explicitly, so zero bytes in the data, such as those of the inline images
// below, do not cut the stream short. The other Bytes, further down, turns a string of a text
// record back into a std::string.
PDF::CByteStreamPtr Bytes(std::string const& bytes)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// A PDF file of the numbered objects (1 the catalog), with a cross-reference table.
std::string MakePdf(std::vector<std::string> const& objects)
{
    // The header takes 9 bytes, so object 1 starts at offset 9. Each offset is taken just before
    // its object is appended; anything later put in front of the objects has to go in before this
    // loop, or the table would point to the wrong places.
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Five objects give "0 6", and /Size in the trailer is 6 as well.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry has to be exactly 20 bytes: ten digits, a space, five digits, a
        // space, the letter, and a two-byte line end, here a space and a newline. Offset 9 becomes
        // "0000000009 00000 n " and the newline. Dropping the trailing space would shift the
        // entries after it.
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string StreamObject(std::string const& dictionary, std::string const& data)
{
    // Length counts the data alone; the newline before endstream is not part of it. Empty data
    // gives /Length 0, which is how WithOwner gets a page with nothing on it.
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with the content; objects 4 onwards are the extra objects, which the
// resources (a dictionary's inside) can refer to.
std::string PagePdf(std::string const& content, std::string const& resources = "",
                    std::vector<std::string> const& extra = {})
{
    // The content stream goes in last, so its number depends on the extras: object 4 without any,
    // object 6 with two. Callers can therefore write "4 0 R" for their first extra object whatever
    // the content is. The resources string is pasted in after the Font entry, so F1 is there for
    // every page and the string must hold whole key and value pairs.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(4 + extra.size()) +
            " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> " +
            resources + " >> >>"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    objects.push_back(StreamObject("", content));
    return MakePdf(objects);
}

// Members are destroyed in reverse order, so the page is let go before the document it came from.
// Keep pDocument first.
struct SDoc {
    RUV::CObjectPtr<CDocument> pDocument;
    RUV::CObjectPtr<PDFDOC::CPage> pPage;
};

// A file that does not open leaves both members null, and a missing page leaves pPage null. The
// helpers below test pPage before they use it.
SDoc Open(std::string const& bytes)
{
    SDoc doc;
    PDF::CByteStreamPtr const pStream = Bytes(bytes);
    doc.pDocument = CDocument::Open(pStream.get(), PDF::CTextString(), nullptr, true);
    if (doc.pDocument)
        doc.pPage = doc.pDocument->GetPage(1);
    return doc;
}

// A content owner over a stream of its own and the page's resources, which records what
// the extractor tells it.
class CTestOwner : public RUV::CObject, public PDFDOC::IContent {
public:
    // The cast hands over the object handle inside the page's resources, so m_Resources refers to
    // what the page's dictionary holds while the content comes from the string given here.
    CTestOwner(PDF::CResources const& resources, std::string const& content, bool bNoStream = false)
        : m_Resources(static_cast<PDF::CObjectPtr const&>(resources)), m_Content(content), m_bNoStream(bNoStream)
    {
    }
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    PDF::CResources& GetResources(bool) override { return m_Resources; }
    // A stream is asked for anew at each call rather than kept, so an extractor that is reset can
    // read the content from its start. With bNoStream the answer is null, the case of an owner
    // that has no content at all.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() override
    {
        return m_bNoStream ? RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>() : MemDoc::MakeStream(m_Content);
    }
    // These answers are fixed, so the tests differ only in content, resources and starting state.
    RUV::CTransformMatrix GetMatrix() const override { return RUV::CTransformMatrix(); }
    bool SetContent(RUV::IBasicStream<unsigned char>*) override { return false; }
    bool IsColored() const override { return true; }
    bool IsKnockout() const override { return false; }
    // Both the count and the last value are kept: the count tells how often the extractor
    // reported, the value which parts of the graphics state it reported as used.
    void SetContextDependency(PDFDOC::TParams params) override
    {
        ++m_nDependencyCalls;
        m_Dependency = params;
    }

    int m_nDependencyCalls = 0;
    // All bits set is a start value that differs from the 0 expected for empty content, so a test
    // that finds 0 knows it was really reported.
    PDFDOC::TParams m_Dependency = 0xFFFFFFFF;

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }

private:
    PDF::CResources m_Resources;
    std::string m_Content;
    bool m_bNoStream;
};

using TExtractor = RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>>;

// Every operator up to the first of kind 0 (bounded).
std::vector<DOC::COperator> Drain(DOC::IExtractor<DOC::COperator>& extractor)
{
    std::vector<DOC::COperator> ops;
    // The bound keeps a test from hanging if an extractor never reaches its end. The closing
    // operator of kind 0 is not put into the list.
    for (int i = 0; i < 10000; ++i) {
        DOC::COperator op = extractor.GetNext();
        if (op.m_iType == DOC::COperator::eNone)
            break;
        ops.push_back(std::move(op));
    }
    return ops;
}

// The kinds as numbers in one line make a whole sequence comparable at once. As the tests below
// use them: 1 save, 2 restore, 3 transform, 4 path, 5 image, 6 image mask, 7 form or group, 8
// shading, 9 text. No operators give an empty string.
std::string Kinds(std::vector<DOC::COperator> const& ops)
{
    std::string out;
    for (auto const& op : ops)
        out += (out.empty() ? "" : " ") + std::to_string(op.m_iType);
    return out;
}

// Runs the page's own extractor to its end. The document is local and would be released on return,
// so a caller that goes on using objects carried by the operators, such as fonts, passes pKeep to
// hold it. A missing page or extractor gives an empty list and leaves pKeep untouched.
std::vector<DOC::COperator> ExtractPage(std::string const& bytes, SDoc* pKeep = nullptr)
{
    SDoc doc = Open(bytes);
    if (!doc.pPage)
        return {};
    TExtractor const pExtractor = doc.pPage->GetContentExtractor(nullptr);
    if (!pExtractor)
        return {};
    std::vector<DOC::COperator> ops = Drain(*pExtractor);
    if (pKeep)
        *pKeep = doc;
    return ops;
}

// The order matters on destruction: the extractor goes first, then the owner, and the document
// last. The extractor is built from plain pointers to the other two.
struct SOwned {
    SDoc doc;
    RUV::CObjectPtr<CTestOwner> pOwner;
    RUV::CObjectPtr<CContentExtractor> pExtractor;
};

SOwned WithOwner(std::string const& content, std::string const& resources = "", std::vector<std::string> const& extra = {},
                 RUV::IErrorContext* pContext = nullptr, bool bNoStream = false, bool bUnsetInitial = false)
{
    SOwned s;
    // The page itself is empty and serves only for its document and resources; the content under
    // test comes from the owner. If the page cannot be had, pExtractor stays null, which the tests
    // assert against before they go on.
    s.doc = Open(PagePdf("", resources, extra));
    if (!s.doc.pPage)
        return s;
    s.pOwner = RUV::CObjectPtr<CTestOwner>(new CTestOwner(s.doc.pPage->GetResources(false), content, bNoStream));
    // As a form met in content starts: the defaults, nothing marked set, so what the
    // content reads before it sets it is recorded.
    CGraphicsState initial(s.doc.pDocument.get());
    initial.m_nSet = 0;
    s.pExtractor = RUV::CObjectPtr<CContentExtractor>(new CContentExtractor(
        s.doc.pDocument.get(), s.doc.pDocument.get(), s.pOwner.get(), bUnsetInitial ? &initial : nullptr, pContext));
    return s;
}

std::string Matrix(RUV::CTransformMatrix const& m)
{
    char sz[160];
    // The %g format drops trailing zeros, so a translation by 10.0 and 20.0 reads "1 0 0 1 10 20"
    // and can be compared as text. It keeps six significant digits, enough for the small values
    // used here.
    std::snprintf(sz, sizeof sz, "%g %g %g %g %g %g", m.a, m.b, m.c, m.d, m.e, m.f);
    return sz;
}

std::string Bytes(DOC::CText const& text, int i)
{
    return std::string(reinterpret_cast<char const*>(text.m_Strings[i]), static_cast<size_t>(text.m_Lengths[i]));
}

} // namespace

// --- Queue, end and reset --------------------------------------------------------------

TEST(ContentExtractor, SaveTransformRestoreThenKindZeroAgain)
{
    SOwned s = WithOwner("q 1 0 0 1 10 20 cm 1 0 0 1 0 0 cm Q");
    ASSERT_TRUE(s.pExtractor);
    std::vector<DOC::COperator> const ops = Drain(*s.pExtractor);
    // Four operators in the content give three here: the second cm is the identity and yields
    // nothing.
    ASSERT_EQ(Kinds(ops), "1 3 2");
    ASSERT_NE(ops[1].GetMatrix(), nullptr);
    EXPECT_EQ(Matrix(*ops[1].GetMatrix()), "1 0 0 1 10 20");
    EXPECT_EQ(s.pOwner->m_nDependencyCalls, 1);
    // The end is answered again, and End with it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::eNone);
    // One report when the content was drained and one for each of the three further calls make 4.
    // An owner therefore has to accept being told more than once.
    EXPECT_EQ(s.pOwner->m_nDependencyCalls, 4);
}

TEST(ContentExtractor, TextObjectsAndTheirEnd)
{
    EXPECT_EQ(Kinds(ExtractPage(PagePdf("BT ET"))), "");
    // Strings shown in one text object are gathered: two Tj give a single text operator with two
    // fragments, in the order they were shown. An object that shows nothing, as in BT ET above,
    // gives no operator.
    std::vector<DOC::COperator> const two = ExtractPage(PagePdf("BT /F1 12 Tf (A) Tj (B) Tj ET"));
    ASSERT_EQ(Kinds(two), "9");
    ASSERT_NE(two[0].GetTextParams(), nullptr);
    ASSERT_EQ(two[0].GetTextParams()->m_Fragments.size(), 2);
    EXPECT_EQ(two[0].GetTextParams()->m_Fragments[0]->m_dFontSize, 12.0);
    EXPECT_EQ(Bytes(two[0].GetTextParams()->m_Fragments[1]->m_Text, 0), "B");

    // The content ends inside the text object: the error first, then the text.
    vorlex_test::CRecordingHandler handler;
    SOwned s = WithOwner("BT /F1 12 Tf (A) Tj", "", {}, &handler);
    ASSERT_TRUE(s.pExtractor);
    EXPECT_EQ(Kinds(Drain(*s.pExtractor)), "9");
    EXPECT_TRUE(handler.Has(0x80410513)) << handler.Dump();
}

TEST(ContentExtractor, OneStepQueuesTwoHandedOutOneByOne)
{
    // The q inside the text object forces out the text gathered so far, since the save has to come
    // after it. One step of the interpreter thus yields two operators: the first is handed out and
    // the other waits, so GetQueued is 1. The ET that follows has no text left to put out.
    SOwned s = WithOwner("BT /F1 12 Tf (A) Tj q ET Q");
    ASSERT_TRUE(s.pExtractor);
    DOC::COperator first = s.pExtractor->GetNext();
    EXPECT_EQ(first.m_iType, DOC::COperator::ePaintText);
    EXPECT_EQ(s.pExtractor->GetQueued(), 1);
    EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::eSave);
    EXPECT_EQ(s.pExtractor->GetQueued(), 0);
    EXPECT_EQ(Kinds(Drain(*s.pExtractor)), "2");

    // Reset empties the queue and starts again.
    s.pExtractor->Reset();
    EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::ePaintText);
    EXPECT_EQ(s.pExtractor->GetQueued(), 1);
    // This Reset comes while the save is still waiting. If it stayed in the queue, the next drain
    // would start with a stray 1 before "9 1 2".
    s.pExtractor->Reset();
    EXPECT_EQ(s.pExtractor->GetQueued(), 0);
    EXPECT_EQ(Kinds(Drain(*s.pExtractor)), "9 1 2");
}

TEST(ContentExtractor, UnbalancedSavesClosedAtTheEnd)
{
    // Two q without a Q: the extractor adds the two missing restores when the content ends, so
    // whoever replays the list finds saves and restores in balance.
    EXPECT_EQ(Kinds(ExtractPage(PagePdf("q q 0 0 10 10 re f"))), "1 1 4 2 2");
    // Operators that only set state give no record of their own. Their values reach the caller
    // inside the next painting operator, and here there is none.
    EXPECT_EQ(Kinds(ExtractPage(PagePdf("[2 1] 0 d 3 w 1 0 0 rg 0 1 0 RG /DeviceCMYK cs 0 0 0 1 sc"))), "");
}

TEST(ContentExtractor, EmptyOrMissingContentEndsAtOnce)
{
    for (bool bNoStream : {false, true}) {
        SOwned s = WithOwner("", "", {}, nullptr, bNoStream);
        ASSERT_TRUE(s.pExtractor);
        EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::eNone);
        EXPECT_EQ(s.pOwner->m_nDependencyCalls, 1);
        EXPECT_EQ(s.pOwner->m_Dependency, 0u);
        s.pExtractor->Reset();
        EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::eNone);
    }
}

TEST(ContentExtractor, ResetYieldsTheFirstOperatorAgain)
{
    SOwned s = WithOwner("q 0 0 10 10 re f 1 0 0 1 5 5 cm Q");
    ASSERT_TRUE(s.pExtractor);
    EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::eSave);
    EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::ePaintPath);
    s.pExtractor->Reset();
    // Two operators were already taken before the Reset, so a plain continuation would give "3 2".
    // The full list shows that reading began again.
    EXPECT_EQ(Kinds(Drain(*s.pExtractor)), "1 4 3 2");
}

TEST(ContentExtractor, StoppedInterpretationEndsWithoutEnd)
{
    // A cm short of operands stops the interpreter: what was queued comes out, then the
    // end, again and again, and the owner's dependency is not told.
    vorlex_test::CRecordingHandler handler;
    SOwned s = WithOwner("q 0 0 10 10 re f 1 0 cm Q", "", {}, &handler);
    ASSERT_TRUE(s.pExtractor);
    // The open q gets no closing 2 here, unlike in content that merely ends without its Q. A stop
    // is not an end, so neither the restores nor the report to the owner follow.
    EXPECT_EQ(Kinds(Drain(*s.pExtractor)), "1 4");
    EXPECT_EQ(s.pExtractor->GetNext().m_iType, DOC::COperator::eNone);
    EXPECT_EQ(s.pOwner->m_nDependencyCalls, 0);
    EXPECT_FALSE(handler.m_records.empty());
    s.pExtractor->Reset();
    // The stop does not outlast a Reset: the content is interpreted again and halts at the same
    // cm.
    EXPECT_EQ(Kinds(Drain(*s.pExtractor)), "1 4");
}

TEST(ContentExtractor, ErrorContextPluggedForEachCall)
{
    // The document reports to nobody of its own; the extractor's context hears the
    // interpreter's reports while it runs.
    vorlex_test::CRecordingHandler handler;
    SOwned s = WithOwner("Q 0 0 1 1 re f", "", {}, &handler);
    ASSERT_TRUE(s.pExtractor);
    // The Q without a q is reported and gives no operator, and the rectangle after it is still
    // painted. So this error, unlike the short cm above, does not stop the interpretation.
    EXPECT_EQ(Kinds(Drain(*s.pExtractor)), "4");
    EXPECT_TRUE(handler.Has(0x80410321)) << handler.Dump();
}

// --- Paints, transparency, transfer functions -------------------------------------------

TEST(ContentExtractor, FilledRectangle)
{
    std::vector<DOC::COperator> const ops = ExtractPage(PagePdf("0 0 10 10 re f"));
    ASSERT_EQ(Kinds(ops), "4");
    DOC::CPaintPathParams const* p = ops[0].GetPathParams();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->m_Fill.Paints());
    auto const* pGray = dynamic_cast<DOC::CColorSpace const*>(p->m_Fill.m_pColorSpace.get());
    ASSERT_NE(pGray, nullptr);
    EXPECT_EQ(pGray->GetType(), DOC::CColorSpace::eDeviceGray);
    EXPECT_EQ(p->m_Fill.m_Color.m_nCount, 1);
    // No colour was set, so this is the initial one of the page: DeviceGray with the single
    // component 0, black.
    EXPECT_EQ(p->m_Fill.m_Color.m_aComponents[0], 0.0);
    EXPECT_FALSE(p->m_Stroke.Paints());
    EXPECT_FALSE(p->m_bClip);
    auto const* pPath = dynamic_cast<PDFDOC::CPath const*>(p->m_pPath.get());
    ASSERT_NE(pPath, nullptr);
    RUV::CPath expected;
    expected.Rectangle(0, 0, 10, 10);
    EXPECT_TRUE(pPath->GetPath() == expected);

    // A path that only clips still comes as a path operator, with neither fill nor stroke and the
    // clip flag set. Code that skips path operators without paint would lose the clip.
    std::vector<DOC::COperator> const clip = ExtractPage(PagePdf("0 0 10 10 re W n"));
    ASSERT_EQ(Kinds(clip), "4");
    EXPECT_FALSE(clip[0].GetPathParams()->m_Fill.Paints());
    EXPECT_FALSE(clip[0].GetPathParams()->m_Stroke.Paints());
    EXPECT_TRUE(clip[0].GetPathParams()->m_bClip);
}

TEST(ContentExtractor, StrokeShapeAndPaintValues)
{
    std::vector<DOC::COperator> const ops = ExtractPage(
        PagePdf("/GS0 gs 1 0 0 RG 0 0 1 rg 3 w 1 J 0 j 4 M [2 1] 0.5 d 0.25 i 0 0 m 5 5 l B*", "/ExtGState << /GS0 << /CA 0.5 /ca 0.25 /BM /Multiply /AIS true /RI /Saturation >> >>"));
    // B* fills and strokes at once, so one operator carries both paints. CA goes to the stroke
    // (0.5) and ca to the fill (0.25), while the blend mode is one setting that shows up in both.
    ASSERT_EQ(Kinds(ops), "4");
    DOC::CPaintPathParams const& p = *ops[0].GetPathParams();
    EXPECT_EQ(p.m_Stroke.m_dLineWidth, 3.0);
    EXPECT_EQ(p.m_Stroke.m_iLineCap, 1);
    EXPECT_EQ(p.m_Stroke.m_dMiterLimit, 4.0);
    ASSERT_EQ(p.m_Stroke.m_DashArray.size(), 2);
    EXPECT_EQ(p.m_Stroke.m_dDashPhase, 0.5);
    EXPECT_EQ(p.m_dFlatness, 0.25);
    EXPECT_EQ(p.m_Fill.m_iFillRule, ePDFFillEvenOdd);
    EXPECT_EQ(p.m_Stroke.m_Color.m_aComponents[0], 1.0);
    EXPECT_EQ(p.m_Fill.m_Color.m_aComponents[2], 1.0);
    EXPECT_EQ(p.m_Stroke.m_Transparency.m_dAlpha, 0.5);
    EXPECT_EQ(p.m_Fill.m_Transparency.m_dAlpha, 0.25);
    EXPECT_EQ(p.m_Fill.m_Transparency.m_iBlendMode, DOC::eBlendMultiply);
    EXPECT_EQ(p.m_Stroke.m_Transparency.m_iBlendMode, DOC::eBlendMultiply);
    EXPECT_EQ(p.m_Fill.m_Transparency.m_iAlphaSource, DOC::eAlphaIsShape);
    EXPECT_EQ(p.m_iRenderingIntent, DOC::eIntentSaturation);
    // Not a pattern paint: the smoothness is not specified.
    EXPECT_LT(p.m_Fill.m_dSmoothness, 0.0);
}

TEST(ContentExtractor, OverprintFromFlagAndMode)
{
    struct SCase {
        char const* szGs;
        DOC::TOverprint iFill;
        DOC::TOverprint iStroke;
    } const cases[] = {
        {"/op true /OP true /OPM 1", DOC::eOverprintNonzeroMode, DOC::eOverprintNonzeroMode},
        {"/op true /OPM 0", DOC::eOverprintMode0, DOC::eOverprintOff},
        {"/op false /OP false /OPM 1", DOC::eOverprintOff, DOC::eOverprintOff},
    };
    // The mode counts only where the flag is on: with both flags false, OPM 1 still gives off. In
    // the second case only op is given, so the fill overprints in mode 0 while the stroke stays
    // off. The shading is expected to follow the fill's setting.
    for (SCase const& c : cases) {
        std::vector<DOC::COperator> const ops = ExtractPage(
            PagePdf("/GS0 gs 0 0 5 5 re B /Sh0 sh",
                    std::string("/ExtGState << /GS0 << ") + c.szGs + " >> >> /Shading << /Sh0 4 0 R >>",
                    {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /Function << /FunctionType 2 "
                     "/Domain [0 1] /N 1 >> >>"}));
        ASSERT_EQ(Kinds(ops), "4 8") << c.szGs;
        EXPECT_EQ(ops[0].GetPathParams()->m_Fill.m_iOverprint, c.iFill) << c.szGs;
        EXPECT_EQ(ops[0].GetPathParams()->m_Stroke.m_iOverprint, c.iStroke) << c.szGs;
        EXPECT_EQ(ops[1].GetShadingParams()->m_iOverprint, c.iFill) << c.szGs;
        EXPECT_TRUE(ops[1].GetShadingParams()->m_pShading) << c.szGs;
    }
}

TEST(ContentExtractor, TransferFunctionsThroughTheCache)
{
    std::string const f = "<< /FunctionType 2 /Domain [0 1] /N 2 >>";
    std::vector<DOC::COperator> const one = ExtractPage(
        PagePdf("/GS0 gs 0 0 5 5 re f", "/ExtGState << /GS0 << /TR 4 0 R >> >>", {f}));
    ASSERT_EQ(Kinds(one), "4");
    // A single function under TR serves all four components, so the four pointers must be the
    // same.
    DOC::CTransferFunction const& t = one[0].GetPathParams()->m_TransferFunction;
    ASSERT_TRUE(t.m_apFunctions[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(t.m_apFunctions[i].get(), t.m_apFunctions[0].get());

    // The first function is object 4 and the second object 5. Array entries 0 and 3 both name
    // object 4 and must share one wrapper, while entry 1 has its own; the comparison is by
    // pointer, not by what the functions compute.
    std::vector<DOC::COperator> const four = ExtractPage(PagePdf(
        "/GS0 gs 0 0 5 5 re f", "/ExtGState << /GS0 << /TR [4 0 R 5 0 R /Identity 4 0 R] >> >>",
        {f, "<< /FunctionType 2 /Domain [0 1] /N 3 >>"}));
    ASSERT_EQ(Kinds(four), "4");
    DOC::CTransferFunction const& t4 = four[0].GetPathParams()->m_TransferFunction;
    ASSERT_TRUE(t4.m_apFunctions[0]);
    ASSERT_TRUE(t4.m_apFunctions[1]);
    EXPECT_NE(t4.m_apFunctions[0].get(), t4.m_apFunctions[1].get());
    EXPECT_EQ(t4.m_apFunctions[3].get(), t4.m_apFunctions[0].get());

    // Without TR no function at all.
    std::vector<DOC::COperator> const none = ExtractPage(PagePdf("0 0 5 5 re f"));
    for (auto const& p : none[0].GetPathParams()->m_TransferFunction.m_apFunctions)
        EXPECT_FALSE(p);
}

TEST(ContentExtractor, SoftMaskMarksTheWholeStateUsed)
{
    std::string const resources =
        "/ExtGState << /GS0 << /SMask << /Type /Mask /S /Luminosity /G 4 0 R >> >> >>";
    std::vector<std::string> const extra = {StreamObject(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >>",
        "1 g 0 0 10 10 re f")};
    // Starting with nothing marked as set, a plain fill reports the fill colour as used but not
    // the line width, which it never reads. With the mask in force the line width is reported too,
    // although the content is the same fill.
    SOwned plain = WithOwner("0 0 5 5 re f", resources, extra, nullptr, false, true);
    ASSERT_TRUE(plain.pExtractor);
    Drain(*plain.pExtractor);
    EXPECT_EQ(plain.pOwner->m_Dependency & CGraphicsState::eLineWidth, 0u);
    EXPECT_NE(plain.pOwner->m_Dependency & CGraphicsState::eFillColor, 0u);

    SOwned masked = WithOwner("/GS0 gs 0 0 5 5 re f", resources, extra, nullptr, false, true);
    ASSERT_TRUE(masked.pExtractor);
    Drain(*masked.pExtractor);
    EXPECT_NE(masked.pOwner->m_Dependency & CGraphicsState::eLineWidth, 0u);

    // The name None is no mask.
    std::vector<DOC::COperator> const none =
        ExtractPage(PagePdf("/GS1 gs 0 0 5 5 re f", "/ExtGState << /GS1 << /SMask /None >> >>"));
    ASSERT_EQ(Kinds(none), "4");
    EXPECT_FALSE(none[0].GetPathParams()->m_Fill.m_Transparency.m_pSoftMask);
}

TEST(ContentExtractor, PatternPaintWithoutPatternOrBaseIsEmpty)
{
    // P0 is no pattern the cache can wrap and the space has no base.
    std::vector<DOC::COperator> const ops =
        ExtractPage(PagePdf("/Pattern cs /P0 scn 0 0 5 5 re f", "/Pattern << /P0 << /PatternType 7 >> >>"));
    // The paint operator is not dropped when its pattern cannot be made; it comes with a fill that
    // paints nothing.
    ASSERT_EQ(Kinds(ops), "4");
    EXPECT_FALSE(ops[0].GetPathParams()->m_Fill.Paints());
    EXPECT_FALSE(ops[0].GetPathParams()->m_Fill.m_pPattern);
}

// --- Painting records ---------------------------------------------------------------------

TEST(ContentExtractor, TextFragmentsStringsAndAdjustments)
{
    // An adjustment belongs before the string of the same index, so -250 between A and B gives {0,
    // -250}. Neighbouring numbers are added up: 20 and 30 become 50 before B. Zeros alone give an
    // empty list, and so does the 0 after the last string, which leaves no third entry.
    struct SCase {
        char const* szShow;
        std::vector<std::string> strings;
        std::vector<double> adjustments;
    } const cases[] = {
        {"[(A) -250 (B)] TJ", {"A", "B"}, {0, -250}},
        {"[(A) 0 (B)] TJ", {"A", "B"}, {}},
        {"[-100 (A)] TJ", {"A"}, {-100}},
        {"[(A) 20 30 (B) 0] TJ", {"A", "B"}, {0, 50}},
        {"(AB) Tj", {"AB"}, {}},
    };
    for (SCase const& c : cases) {
        // The document outlives the fonts the fragments carry.
        SDoc keep;
        std::vector<DOC::COperator> const ops = ExtractPage(
            PagePdf(std::string("BT /F1 10 Tf 2 Tc 3 Tw 50 Tz 4 Ts 1 0 0 1 7 8 Tm ") + c.szShow + " ET"), &keep);
        ASSERT_EQ(Kinds(ops), "9") << c.szShow;
        DOC::CPaintTextParams const& text = *ops[0].GetTextParams();
        ASSERT_EQ(text.m_Fragments.size(), 1) << c.szShow;
        DOC::CTextFragmentParams const& f = *text.m_Fragments[0];
        ASSERT_EQ(f.m_Text.GetCount(), static_cast<int>(c.strings.size())) << c.szShow;
        for (size_t i = 0; i < c.strings.size(); ++i)
            EXPECT_EQ(Bytes(f.m_Text, static_cast<int>(i)), c.strings[i]) << c.szShow;
        ASSERT_EQ(f.m_Text.m_Adjustments.size(), static_cast<int>(c.adjustments.size())) << c.szShow;
        for (size_t i = 0; i < c.adjustments.size(); ++i)
            EXPECT_EQ(f.m_Text.m_Adjustments[static_cast<int>(i)], c.adjustments[i]) << c.szShow;
        // The matrix is the one set by Tm alone. Size, spacing, scaling and rise are handed over
        // as separate values and not multiplied into it; 50 Tz arrives as the factor 0.5.
        EXPECT_EQ(Matrix(f.m_Matrix), "1 0 0 1 7 8");
        EXPECT_EQ(f.m_dFontSize, 10.0);
        EXPECT_EQ(f.m_dCharSpacing, 2.0);
        EXPECT_EQ(f.m_dWordSpacing, 3.0);
        EXPECT_EQ(f.m_dHorizontalScaling, 0.5);
        EXPECT_EQ(f.m_dRise, 4.0);
        EXPECT_TRUE(f.m_Fill.Paints());
        EXPECT_FALSE(f.m_Stroke.Paints());
        EXPECT_FALSE(f.m_bClip);
        // The fragment carries F1's wrapper: a simple font, Helvetica, not embedded.
        ASSERT_TRUE(f.m_pFont) << c.szShow;
        EXPECT_TRUE(dynamic_cast<DOC::ISimpleFont*>(f.m_pFont.get())) << c.szShow;
        EXPECT_FALSE(f.m_pFont->IsEmbedded()) << c.szShow;
        RUV::CBasicString<unsigned short> name;
        f.m_pFont->GetName(name);
        EXPECT_EQ(vorlex_test::Utf8(name.data()), "Helvetica") << c.szShow;
    }
}

TEST(ContentExtractor, TextRenderingModesGivePaintsAndClip)
{
    // Mode 2 fills and strokes, mode 7 only adds to the clip. The change of mode between the
    // strings does not split the text operator; each fragment has its own paints and clip flag.
    std::vector<DOC::COperator> const ops = ExtractPage(PagePdf("BT /F1 10 Tf 2 Tr (A) Tj 7 Tr (B) Tj ET"));
    ASSERT_EQ(Kinds(ops), "9");
    auto const& fragments = ops[0].GetTextParams()->m_Fragments;
    ASSERT_EQ(fragments.size(), 2);
    EXPECT_TRUE(fragments[0]->m_Fill.Paints());
    EXPECT_TRUE(fragments[0]->m_Stroke.Paints());
    EXPECT_FALSE(fragments[1]->m_Fill.Paints());
    EXPECT_FALSE(fragments[1]->m_Stroke.Paints());
    EXPECT_TRUE(fragments[1]->m_bClip);
}

TEST(ContentExtractor, TextOutsideTextObject)
{
    std::vector<DOC::COperator> const ops = ExtractPage(PagePdf("/F1 10 Tf (A) Tj 0 0 1 1 re f"));
    // Text shown without BT is still recorded, and it is put out before the path that follows, so
    // the painting order is kept.
    ASSERT_EQ(Kinds(ops), "9 4");
    EXPECT_EQ(ops[0].GetTextParams()->m_Fragments.size(), 1);
}

TEST(ContentExtractor, ImagesThroughTheCache)
{
    // Two pixels of 8 bits make 2 bytes, and the eight 1-bit pixels of the mask make 1. The length
    // given to std::string is needed because the image data begins with a zero byte.
    std::string const image = StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                           "/BitsPerComponent 8",
                                           std::string("\x00\xFF", 2));
    std::string const mask = StreamObject(
        "/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", std::string("\xAA", 1));
    std::string const inlineImage = "BI /W 2 /H 1 /CS /G /BPC 8 ID " + std::string("\x00\xFF", 2) + " EI ";
    std::vector<DOC::COperator> const ops = ExtractPage(
        PagePdf("/Im0 Do /Im0 Do " + inlineImage + inlineImage + "0 0 1 rg /Mk0 Do",
                "/XObject << /Im0 4 0 R /Mk0 5 0 R >>", {image, mask}));
    ASSERT_EQ(Kinds(ops), "5 5 5 5 6");
    ASSERT_TRUE(ops[0].GetImageParams()->m_pImage);
    // The same image object drawn twice gives one shared wrapper. Inline images have no object to
    // be found by, so two of them get separate wrappers even though their bytes are equal.
    EXPECT_EQ(ops[0].GetImageParams()->m_pImage.get(), ops[1].GetImageParams()->m_pImage.get());
    ASSERT_TRUE(ops[2].GetImageParams()->m_pImage);
    EXPECT_NE(ops[2].GetImageParams()->m_pImage.get(), ops[3].GetImageParams()->m_pImage.get());
    DOC::CPaintImageMaskParams const& m = *ops[4].GetImageMaskParams();
    EXPECT_TRUE(m.m_pImageMask);
    ASSERT_TRUE(m.m_Paint.Paints());
    // An image mask has no colours of its own; it takes the current fill colour, the blue set by
    // rg just before it.
    EXPECT_EQ(m.m_Paint.m_Color.m_aComponents[2], 1.0);
}

TEST(ContentExtractor, MissingWrapperStillQueued)
{
    // A shading of no known type cannot be wrapped: the operator comes all the same.
    vorlex_test::CRecordingHandler handler;
    SOwned s = WithOwner("/Sh0 sh", "/Shading << /Sh0 << /ShadingType 99 /ColorSpace /DeviceGray >> >>", {},
                         &handler);
    ASSERT_TRUE(s.pExtractor);
    std::vector<DOC::COperator> const ops = Drain(*s.pExtractor);
    ASSERT_EQ(Kinds(ops), "8");
    // Whoever reads a shading operator has to be ready for a null m_pShading.
    EXPECT_FALSE(ops[0].GetShadingParams()->m_pShading);
}

TEST(ContentExtractor, FormsAndGroups)
{
    std::string const form = StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
    std::string const group = StreamObject(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /I true >>", "0 0 10 10 re f");
    std::vector<DOC::COperator> const ops =
        ExtractPage(PagePdf("/GS0 gs /Fm0 Do /Fm1 Do", "/ExtGState << /GS0 << /ca 0.5 /BM /Screen >> >> "
                                                         "/XObject << /Fm0 4 0 R /Fm1 5 0 R >>",
                            {form, group}));
    // Each Do gives one operator of kind 7, and the rectangles inside the forms do not appear in
    // the page's list. The plain form carries alpha 1 and Normal although 0.5 and Screen are in
    // force, because those apply to the objects inside it; the transparency group is composited as
    // a whole and carries them itself.
    ASSERT_EQ(Kinds(ops), "7 7");
    DOC::CPaintGroupParams const& plain = *ops[0].GetGroupParams();
    EXPECT_EQ(plain.m_Transparency.m_dAlpha, 1.0);
    EXPECT_EQ(plain.m_Transparency.m_iBlendMode, DOC::eBlendNormal);
    DOC::CPaintGroupParams const& g = *ops[1].GetGroupParams();
    EXPECT_EQ(g.m_Transparency.m_dAlpha, 0.5);
    EXPECT_EQ(g.m_Transparency.m_iBlendMode, DOC::eBlendScreen);
}
