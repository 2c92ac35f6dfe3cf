// The content extractor against mutool trace: the fixture's pages (paths, dashes, clips,
// images with masks and soft masks, image masks, inline images, shadings of every type,
// forms in several states, isolated and knockout groups, soft masks) walked operator by
// operator, forms and groups through their own extractors, and compared with what mutool
// paints: the kind of each painting, its matrix within 1e-6, its colour space, colour and
// alpha. Soft-mask contents and pattern cells are left to the render comparison.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/doccolorspace.h>
#include <libdoc/docgraphics.h>

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The six numbers of a PDF matrix, with the identity as default. A point (x, y) goes to (a*x + c*y
// + e, b*x + d*y + f), so an event without a usable matrix stays untransformed.
struct SMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// p x l x r for row vectors: l applied first.
SMatrix Mul(SMatrix const& l, SMatrix const& r)
{
    // The translation of l passes through r before that of r is added, so the operands cannot be
    // swapped. The image flip {1 0 0 -1 0 1} on the left of {100 0 0 50 10 20} gives {100 0 0 -50
    // 10 70}: f is 1*50 + 20.
    return {l.a * r.a + l.b * r.c,       l.a * r.b + l.b * r.d,       l.c * r.a + l.d * r.c,
            l.c * r.b + l.d * r.d,       l.e * r.a + l.f * r.c + r.e, l.e * r.b + l.f * r.d + r.f};
}

SMatrix FromRuv(RUV::CTransformMatrix const& m)
{
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

// One painting in the form both sides are reduced to. Lists of these are compared index by index,
// so the order in which they are pushed matters as much as their values. Images and shadings leave
// the colour space and colour empty on our side.
struct SEvent {
    std::string name;
    SMatrix m;
    std::string colorSpace;
    std::vector<double> color;
    double alpha = 1.0;

    std::string Describe() const
    {
        // snprintf cuts the text to this buffer if need be. The colour components are appended to
        // the string afterwards, as their count varies.
        char sz[256];
        std::snprintf(sz, sizeof sz, "%s [%g %g %g %g %g %g] %s", name.c_str(), m.a, m.b, m.c, m.d, m.e, m.f,
                      colorSpace.c_str());
        std::string out = sz;
        for (double v : color)
            out += " " + std::to_string(v);
        return out + " a" + std::to_string(alpha);
    }
};

// Reads numbers up to the first token that is not one. An empty text, as from an absent attribute,
// gives an empty vector.
std::vector<double> Numbers(std::string const& text)
{
    std::vector<double> out;
    std::istringstream in(text);
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

// mutool trace's painting events by page, without the contents of soft masks and
// pattern cells.
std::map<int, std::vector<SEvent>> MutoolEvents(std::string const& path)
{
    std::map<int, std::vector<SEvent>> pages;
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::istringstream lines(trace);
    // The first group holds the slash of a closing tag, the second the element's name. The pattern
    // is tied to the start of the line, so one element at most is read from a line, and a line
    // such as an XML declaration does not match.
    std::regex const tag(R"(^\s*<(/?)(\w+))");
    std::regex const attribute(R"re((\w+)="([^"]*)")re");
    int nPage = 0;
    int nSkip = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, tag))
            continue;
        bool const bClose = m[1].length() > 0;
        std::string const name = m[2];
        bool const bSelfClosing = line.find("/>") != std::string::npos;
        // nSkip counts the open elements whose contents are left out, so nesting works: tile,
        // mask, /mask, /tile takes it through 1, 2, 1, 0. A self-closing element has no closing
        // tag to count it down again and must not count up.
        if (name == "clip_mask" || name == "tile" || name == "mask") {
            if (bClose)
                --nSkip;
            else if (!bSelfClosing)
                ++nSkip;
            continue;
        }
        if (bClose || nSkip > 0)
            continue;
        std::map<std::string, std::string> attributes;
        for (std::sregex_iterator it(line.begin(), line.end(), attribute), end; it != end; ++it)
            attributes[(*it)[1]] = (*it)[2];
        // The number keys the events that follow until the next page element.
        if (name == "page") {
            nPage = std::atoi(attributes["number"].c_str());
            continue;
        }
        static char const* const c_apNames[] = {"fill_path",       "stroke_path", "clip_path", "fill_image",
                                                "fill_image_mask", "fill_shade"};
        bool bPainting = false;
        for (char const* sz : c_apNames)
            bPainting = bPainting || name == sz;
        if (!bPainting)
            continue;
        SEvent event;
        event.name = name;
        std::vector<double> const t = Numbers(attributes["transform"]);
        // Anything but six numbers leaves the identity in place, and the comparison then shows the
        // difference.
        if (t.size() == 6)
            event.m = {t[0], t[1], t[2], t[3], t[4], t[5]};
        event.colorSpace = attributes["colorspace"];
        event.color = Numbers(attributes["color"]);
        // Reading a missing key with operator[] inserts an empty string, which atof would turn
        // into 0. Asking count first keeps the default of 1 for an element without alpha.
        if (attributes.count("alpha"))
            event.alpha = std::atof(attributes["alpha"].c_str());
        pages[nPage].push_back(event);
    }
    return pages;
}

// A null space, or one that is not a CColorSpace, gives the empty string, which is also what a
// trace element without a colorspace attribute yields. Spaces beyond the three device ones share
// the name "other".
std::string SpaceName(DOC::IColorSpace* pSpace)
{
    auto* p = dynamic_cast<DOC::CColorSpace*>(pSpace);
    if (!p)
        return "";
    switch (p->GetType()) {
    case DOC::CColorSpace::eDeviceGray: return "DeviceGray";
    case DOC::CColorSpace::eDeviceRGB: return "DeviceRGB";
    case DOC::CColorSpace::eDeviceCMYK: return "DeviceCMYK";
    default: return "other";
    }
}

SEvent PaintEvent(char const* szName, SMatrix const& m, DOC::CPaint const& paint)
{
    SEvent event;
    event.name = szName;
    event.m = m;
    event.colorSpace = SpaceName(paint.m_pColorSpace.get());
    // Only the first m_nCount components belong to the colour. A paint with none leaves the vector
    // empty.
    for (int i = 0; i < paint.m_Color.m_nCount; ++i)
        event.color.push_back(paint.m_Color.m_aComponents[i]);
    event.alpha = paint.m_Transparency.m_dAlpha;
    return event;
}

// Our operators as mutool paints them: a form clips to its box and paints its content
// under its matrix; images are placed with the unit square upside down.
void Walk(DOC::IContentStream* pContent, SMatrix ctm, SMatrix const& page, std::vector<SEvent>& events, int nDepth)
{
    // A fatal assertion returns from this call only. The callers further up go on with their own
    // operators, and the failure stays recorded.
    ASSERT_LT(nDepth, 10);
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = pContent->GetContentExtractor(nullptr);
    ASSERT_TRUE(pExtractor);
    std::vector<SMatrix> stack;
    // Maps (x, y) of the unit square to (x, 1 - y). It is multiplied on the left of the device
    // matrix because it has to act before the image is placed.
    SMatrix const flipImage{1, 0, 0, -1, 0, 1};
    // The bound ends the walk even if the extractor keeps returning operators.
    for (int n = 0; n < 100000; ++n) {
        DOC::COperator const op(pExtractor->GetNext());
        if (op.m_iType == DOC::COperator::eNone)
            break;
        SMatrix const device = Mul(ctm, page);
        switch (op.m_iType) {
        case DOC::COperator::eSave: stack.push_back(ctm); break;
        case DOC::COperator::eRestore:
            // An unmatched restore must stop here, since back() on an empty vector is undefined.
            ASSERT_FALSE(stack.empty());
            ctm = stack.back();
            stack.pop_back();
            break;
        // The operator's matrix goes on the left, so it acts in the coordinates current so far.
        // Under a scale of 2, a translation by 10 moves the origin by 20; the other order would
        // move it by 10.
        case DOC::COperator::eModifyTransform: ctm = Mul(FromRuv(*op.GetMatrix()), ctm); break;
        // One operator can yield three events. Fill, stroke and clip are pushed in the order in
        // which the trace has to list them, or the comparison by index would pair the wrong ones.
        case DOC::COperator::ePaintPath: {
            DOC::CPaintPathParams const& p = *op.GetPathParams();
            if (p.m_Fill.Paints())
                events.push_back(PaintEvent("fill_path", device, p.m_Fill));
            if (p.m_Stroke.Paints())
                events.push_back(PaintEvent("stroke_path", device, p.m_Stroke));
            if (p.m_bClip)
                events.push_back(PaintEvent("clip_path", device, DOC::CPaint()));
            break;
        }
        case DOC::COperator::ePaintImage: {
            SEvent event;
            event.name = "fill_image";
            event.m = Mul(flipImage, device);
            event.alpha = op.GetImageParams()->m_Transparency.m_dAlpha;
            events.push_back(event);
            break;
        }
        case DOC::COperator::ePaintImageMask:
            events.push_back(PaintEvent("fill_image_mask", Mul(flipImage, device), op.GetImageMaskParams()->m_Paint));
            break;
        case DOC::COperator::ePaintShading: {
            SEvent event;
            event.name = "fill_shade";
            event.m = device;
            event.alpha = op.GetShadingParams()->m_Transparency.m_dAlpha;
            events.push_back(event);
            break;
        }
        case DOC::COperator::ePaintGroup: {
            DOC::ITransparencyGroup* pGroup = op.GetGroupParams()->m_pGroup.get();
            ASSERT_NE(pGroup, nullptr) << "a form without wrapper";
            // The group's matrix acts before the caller's. The page flip stays out of inner,
            // because the nested walk multiplies by page itself and would otherwise flip twice.
            SMatrix const inner = Mul(FromRuv(pGroup->GetMatrix()), ctm);
            events.push_back(PaintEvent("clip_path", Mul(inner, page), DOC::CPaint()));
            // The matrix is passed by value, so what the group does to its own copy does not reach
            // this level, while its events go into the shared list right after its clip.
            Walk(pGroup, inner, page, events, nDepth + 1);
            break;
        }
        default: break;
        }
    }
}

// The limit itself counts as near. A NaN on either side compares false and so fails the
// expectation.
bool Near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace

TEST(ContentExtractorTrace, PagesMatchMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::string const folder = vorlex_test::NewScratchFolder("pdfdocextracttrace");
    std::string const path = folder + "/fixture.pdf";
    int status = 0;
    // The script's error output is joined to its normal output, so the skip message below can show
    // why it failed.
    std::string const log = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_extract_fixtures.py") + " " +
            vorlex_test::ShellQuote(path) + " 2>&1",
        &status);
    if (status != 0)
        GTEST_SKIP() << "pikepdf is not available: " << log;

    std::string const bytes = vorlex_test::ReadFile(path);
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), nullptr, true);
    ASSERT_TRUE(pDocument);
    std::map<int, std::vector<SEvent>> const theirs = MutoolEvents(path);
    // Page 6 (patterns) paints through pattern cells, which mutool expands.
    for (int nPage = 1; nPage <= 5; ++nPage) {
        // Adds the page number to failures reported from inside Walk as well.
        SCOPED_TRACE("page " + std::to_string(nPage));
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(nPage);
        ASSERT_TRUE(pPage);
        RUV::CRect box;
        pPage->GetMediaBox(box);
        std::vector<SEvent> ours;
        // The page matrix turns y upwards into y downwards from the top of the media box: with a
        // top of 792, y = 700 becomes 92.
        Walk(pPage.get(), SMatrix(), SMatrix{1, 0, 0, -1, 0, box.top}, ours, 0);
        auto const it = theirs.find(nPage);
        ASSERT_NE(it, theirs.end());
        std::vector<SEvent> const& expected = it->second;
        // Must be fatal, as the loop below uses one index for both lists.
        ASSERT_EQ(ours.size(), expected.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            SEvent const& a = ours[i];
            SEvent const& b = expected[i];
            std::string const what = "ours " + a.Describe() + " mutool " + b.Describe();
            EXPECT_EQ(a.name, b.name) << what;
            double const am[] = {a.m.a, a.m.b, a.m.c, a.m.d, a.m.e, a.m.f};
            double const bm[] = {b.m.a, b.m.b, b.m.c, b.m.d, b.m.e, b.m.f};
            for (int k = 0; k < 6; ++k)
                EXPECT_TRUE(Near(am[k], bm[k], 1e-6)) << what;
            // Only these three kinds carry a colour on our side; images and shadings were built
            // without one, and a clip has just a default paint.
            if (a.name == "fill_path" || a.name == "stroke_path" || a.name == "fill_image_mask") {
                EXPECT_EQ(a.colorSpace, b.colorSpace) << what;
                ASSERT_EQ(a.color.size(), b.color.size()) << what;
                for (size_t k = 0; k < a.color.size(); ++k)
                    EXPECT_TRUE(Near(a.color[k], b.color[k], 1e-3)) << what;
            }
            // The alpha of a clip event comes from a default-constructed paint and says nothing
            // about the page.
            if (a.name != "clip_path") {
                EXPECT_TRUE(Near(a.alpha, b.alpha, 1e-3)) << what;
            }
        }
    }
}
