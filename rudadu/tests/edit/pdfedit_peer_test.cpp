// Content editing end to end against the peers, on the pages of pdfedit_fixtures.py:
// - every page read and stored unchanged through the editor, in each ungrouping mode:
//   pdftoppm and mutool draw renders equal per pixel (within 1), pdftotext -raw equal, and
//   the stored content (read with pikepdf's content-stream parser) free of saves, cm and
//   clips that nothing needs;
// - element boxes against mutool trace path bounds and mutool draw -F stext character
//   quads, glyph positions against pdftotext -bbox words (within 0.01);
// - every glyph of a line removed in turn: the other glyphs stay where they were (1e-3);
// - an element moved at its terminal state and before its clipping: the page renders as
//   the fixture's page with the move written by hand, and the moved region is the old one
//   shifted by exactly the matrix.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <libdoc/docgraphics.h>
#include <libdoc/doctext.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::Edit::CContentExtractor;
using PDF::Edit::CEditor;
using PDF::Edit::CEditorPage;
using PDF::Edit::CElement;

constexpr int c_nPages = 15;
constexpr double c_dPageHeight = 300;
// Pages of the fixture by subject.
constexpr int c_nPageTextModes = 4;
constexpr int c_nPageTransparency = 6;
constexpr int c_nPageOptional = 8;
constexpr int c_nPageText = 9;
constexpr int c_nPageCid = 10;
constexpr int c_nPageMove = 11;

std::string Shell(std::string const& command, int* pStatus = nullptr)
{
    return vorlex_test::RunCommand(command, pStatus);
}

std::string Q(std::string const& s)
{
    return vorlex_test::ShellQuote(s);
}

// With PDFEDIT_PEER_KEEP naming a folder, the files of failed comparisons are copied
// there to look at.
void KeepOnFailure(std::string const& path, std::string const& name)
{
    char const* szKeep = std::getenv("PDFEDIT_PEER_KEEP");
    if (szKeep && *szKeep && ::testing::Test::HasFailure())
        vorlex_test::WriteFile(std::string(szKeep) + "/" + name, vorlex_test::ReadFile(path));
}

bool HavePeers()
{
    return vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("pdftoppm") &&
           vorlex_test::HaveTool("pdftotext") && vorlex_test::HaveTool("qpdf");
}

// The fixture, made once per run; empty (with the reason) when pikepdf or fontTools is
// missing.
std::string const& Fixture(std::string* pWhy = nullptr)
{
    static std::string s_why;
    static std::string const s_path = [] {
        std::string const path = vorlex_test::NewScratchFolder("pdfeditpeer") + "/fixture.pdf";
        int status = 0;
        s_why = Shell(vorlex_test::Python() + " " + Q(vorlex_test::SourceDir() + "/pdfedit_fixtures.py") + " " +
                        Q(path) + " 2>&1",
                    &status);
        return status == 0 ? path : std::string();
    }();
    if (pWhy)
        *pWhy = s_why;
    return s_path;
}

#define REQUIRE_FIXTURE()                                                                                  \
    do {                                                                                                   \
        if (!HavePeers())                                                                                  \
            GTEST_SKIP() << "mutool, pdftoppm, pdftotext or qpdf is not installed";                        \
        std::string why;                                                                                   \
        if (Fixture(&why).empty())                                                                         \
            GTEST_SKIP() << "the fixture needs pikepdf and fontTools under /usr/bin/python3: " << why;     \
    } while (false)

// A copy of the fixture opened for an incremental update: what the editor stores is
// appended to the copy when it is closed.
class COpened {
public:
    explicit COpened(std::string const& name)
        : m_path(vorlex_test::ScratchPath(name)),
          m_pPlug(new RUV::CErrorContextPlug(nullptr)),
          m_guard(m_pPlug.get(), &m_handler)
    {
        vorlex_test::WriteFile(m_path, vorlex_test::ReadFile(Fixture()));
        m_pStream = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
            new RUV::CFileStream(m_path.c_str(), RUV::CFileStream::eReadWrite));
        m_pDocument = RUV::CObjectPtr<PDFDOC::CDocument>(new PDFDOC::CDocument(m_pPlug.get()));
        m_pDocument->SetOpenCollectionDocument(false);
        if (!m_pDocument->PDF::CDocument::Open(m_pStream.get(), PDF::CTextString(), true)) {
            m_pDocument = nullptr;
            return;
        }
        m_pDocument->CResources::SetCompliance(m_pDocument->PDF::CDocument::GetCompliance().GetCompliance());
    }
    ~COpened() { Close(); }

    PDFDOC::CDocument* Document() const { return m_pDocument.get(); }
    vorlex_test::CRecordingHandler& Handler() { return m_handler; }
    std::string const& Path() const { return m_path; }

    // Writes the revision; the path of the file.
    std::string const& Close()
    {
        if (m_pDocument) {
            EXPECT_TRUE(m_pDocument->Close());
            m_pDocument = nullptr;
            m_pStream = nullptr;
        }
        return m_path;
    }

private:
    std::string m_path;
    vorlex_test::CRecordingHandler m_handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
    RUV::CErrorContextPlugGuard m_guard;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pStream;
    RUV::CObjectPtr<PDFDOC::CDocument> m_pDocument;
};

// --- Renders -----------------------------------------------------------------------------

struct SImage {
    int width = 0;
    int height = 0;
    std::string pixels; // RGB

    int At(int x, int y, int c) const
    {
        return static_cast<unsigned char>(pixels[(static_cast<size_t>(y) * width + x) * 3 + c]);
    }
};

// A binary PPM (P6, maxval 255).
SImage ReadPpm(std::string const& path)
{
    SImage image;
    std::string const bytes = vorlex_test::ReadFile(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else {
                break;
            }
        }
        size_t const start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    if (token() != "P6")
        return image;
    int const w = std::atoi(token().c_str());
    int const h = std::atoi(token().c_str());
    if (token() != "255" || w <= 0 || h <= 0)
        return image;
    ++at;
    size_t const n = static_cast<size_t>(w) * h * 3;
    if (bytes.size() < at + n)
        return image;
    image.width = w;
    image.height = h;
    image.pixels = bytes.substr(at, n);
    return image;
}

enum TRenderer { ePoppler, eMupdf };

SImage Render(std::string const& path, int nPage, TRenderer iRenderer)
{
    static int s_nRender = 0;
    std::string const out = vorlex_test::ScratchPath("pdfedit-render-" + std::to_string(++s_nRender));
    if (iRenderer == ePoppler) {
        Shell("pdftoppm -r 100 -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " -singlefile " +
            Q(path) + " " + Q(out) + " 2>/dev/null");
        return ReadPpm(out + ".ppm");
    }
    Shell("mutool draw -q -r 100 -o " + Q(out + ".ppm") + " " + Q(path) + " " + std::to_string(nPage) +
        " 2>/dev/null");
    return ReadPpm(out + ".ppm");
}

char const* Name(TRenderer iRenderer)
{
    return iRenderer == ePoppler ? "pdftoppm" : "mutool draw";
}

// Pixels whose channels differ by more than 1; -1 when the sizes differ or a render is
// missing.
long Differences(SImage const& a, SImage const& b, int* pMax = nullptr)
{
    if (a.width == 0 || a.width != b.width || a.height != b.height)
        return -1;
    long n = 0;
    int nMax = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(a.At(x, y, c) - b.At(x, y, c)));
            nMax = std::max(nMax, d);
            n += d > 1 ? 1 : 0;
        }
    }
    if (pMax)
        *pMax = nMax;
    return n;
}

// The renders of the untouched fixture, per renderer and page.
SImage const& Before(int nPage, TRenderer iRenderer)
{
    static std::map<std::pair<int, int>, SImage> s_cache;
    auto const key = std::make_pair(nPage, static_cast<int>(iRenderer));
    auto it = s_cache.find(key);
    if (it == s_cache.end())
        it = s_cache.emplace(key, Render(Fixture(), nPage, iRenderer)).first;
    return it->second;
}

// --- Matrices and the peers' text --------------------------------------------------------

struct SPoint {
    double x = 0, y = 0;
};

SPoint Map(RUV::CTransformMatrix const& m, double x, double y)
{
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// a applied first, then b.
RUV::CTransformMatrix Mul(RUV::CTransformMatrix const& a, RUV::CTransformMatrix const& b)
{
    return {a.a * b.a + a.b * b.c,       a.a * b.b + a.b * b.d,       a.c * b.a + a.d * b.c,
            a.c * b.b + a.d * b.d,       a.e * b.a + a.f * b.c + b.e, a.e * b.b + a.f * b.d + b.f};
}

// Page space to the peers' device space (y down, one unit a point).
RUV::CTransformMatrix const c_flip(1, 0, 0, -1, 0, c_dPageHeight);

std::vector<double> Numbers(std::string const& text)
{
    std::vector<double> out;
    std::istringstream in(text);
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

std::map<std::string, std::string> Attributes(std::string const& line)
{
    static std::regex const attribute(R"re((\w+)="([^"]*)")re");
    std::map<std::string, std::string> out;
    for (std::sregex_iterator it(line.begin(), line.end(), attribute), end; it != end; ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

// One painting of mutool trace: its kind, matrix, line width and the box of its path
// coordinates (control points included) before the matrix.
struct STracePaint {
    std::string kind;
    RUV::CTransformMatrix m;
    double dLineWidth = 0;
    RUV::CRect box;
    bool bHasPoints = false;
};

std::vector<STracePaint> TracePaints(std::string const& path, int nPage)
{
    std::vector<STracePaint> out;
    std::istringstream lines(Shell("mutool trace " + Q(path) + " " + std::to_string(nPage) + " 2>/dev/null"));
    static std::regex const tag(R"(^\s*<(/?)(\w+))");
    STracePaint* pOpen = nullptr;
    int nSkip = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, tag))
            continue;
        bool const bClose = m[1].length() > 0;
        std::string const name = m[2];
        bool const bSelfClosing = line.find("/>") != std::string::npos;
        if (name == "clip_path" || name == "clip_text" || name == "clip_stroke_path" || name == "clip_stroke_text") {
            // The points of a clip follow as children; skip them.
            if (!bClose && !bSelfClosing)
                ++nSkip;
            continue;
        }
        if (bClose && nSkip > 0 && (name == "clip_path" || name == "clip_text"))
            continue;
        if (name == "fill_path" || name == "stroke_path" || name == "fill_image" || name == "fill_image_mask") {
            if (bClose) {
                pOpen = nullptr;
                continue;
            }
            std::map<std::string, std::string> a = Attributes(line);
            STracePaint paint;
            paint.kind = name;
            std::vector<double> const t = Numbers(a["transform"]);
            if (t.size() == 6)
                paint.m = RUV::CTransformMatrix(t[0], t[1], t[2], t[3], t[4], t[5]);
            paint.dLineWidth = std::atof(a["linewidth"].c_str());
            out.push_back(paint);
            pOpen = bSelfClosing || name == "fill_image" || name == "fill_image_mask" ? nullptr : &out.back();
            nSkip = 0;
            continue;
        }
        if (!pOpen || nSkip > 0)
            continue;
        std::map<std::string, std::string> a = Attributes(line);
        for (char const* const sz : {"", "1", "2", "3"}) {
            std::string const xs = std::string("x") + sz;
            std::string const ys = std::string("y") + sz;
            if (!a.count(xs) || !a.count(ys))
                continue;
            double const x = std::atof(a[xs].c_str());
            double const y = std::atof(a[ys].c_str());
            if (!pOpen->bHasPoints) {
                pOpen->box = RUV::CRect(x, y, x, y);
                pOpen->bHasPoints = true;
            } else {
                pOpen->box = RUV::CRect(std::min(pOpen->box.left, x), std::min(pOpen->box.bottom, y),
                                        std::max(pOpen->box.right, x), std::max(pOpen->box.top, y));
            }
        }
    }
    return out;
}

// One character of mutool draw -F stext: its text, its origin and its quad (upper left,
// upper right, lower left, lower right) in device space.
struct SStextChar {
    std::string c;
    SPoint origin;
    SPoint quad[4];
};

std::string XmlText(std::string s)
{
    static std::pair<char const*, char const*> const c_entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (auto const& [from, to] : c_entities) {
        for (size_t at; (at = s.find(from)) != std::string::npos;)
            s.replace(at, std::strlen(from), to);
    }
    return s;
}

std::vector<SStextChar> StextChars(std::string const& path, int nPage)
{
    std::vector<SStextChar> out;
    std::istringstream lines(
        Shell("mutool draw -q -F stext -o - " + Q(path) + " " + std::to_string(nPage) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<char ") == std::string::npos)
            continue;
        std::map<std::string, std::string> a = Attributes(line);
        std::vector<double> const q = Numbers(a["quad"]);
        if (q.size() != 8)
            continue;
        SStextChar ch;
        ch.c = XmlText(a["c"]);
        ch.origin = {std::atof(a["x"].c_str()), std::atof(a["y"].c_str())};
        for (int i = 0; i < 4; ++i)
            ch.quad[i] = {q[2 * i], q[2 * i + 1]};
        out.push_back(ch);
    }
    return out;
}

// One word of pdftotext -bbox, in device space.
struct SWord {
    std::string text;
    RUV::CRect box; // left = xMin, bottom = yMin, right = xMax, top = yMax
};

std::vector<SWord> BboxWords(std::string const& path, int nPage)
{
    std::vector<SWord> out;
    std::string const html = Shell("pdftotext -bbox -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) +
                                 " " + Q(path) + " - 2>/dev/null");
    static std::regex const word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
        SWord w;
        w.box = RUV::CRect(std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()),
                           std::atof((*it)[3].str().c_str()), std::atof((*it)[4].str().c_str()));
        w.text = XmlText((*it)[5]);
        out.push_back(w);
    }
    return out;
}

// --- Our side -----------------------------------------------------------------------------

std::string Utf8(unsigned short const* sz, long nStart, long nCount)
{
    std::vector<unsigned short> units;
    for (long i = 0; i < nCount && sz && sz[nStart + i]; ++i)
        units.push_back(sz[nStart + i]);
    units.push_back(0);
    return vorlex_test::Utf8(units.data());
}

// One glyph of a text element: its text, and in device space its origin (the pen on the
// baseline moved by the rise), the end of its advance, and its quad over the fragment's
// vertical extent.
struct SGlyph {
    std::string c;
    SPoint origin;
    SPoint end;
    SPoint quad[4];
    int nWritingMode = 0;
    bool bTurned = false;
    // mupdf takes a font's vertical extent from a TrueType program's own metrics, as the
    // fixture's descriptors give it, but not from CFF programs or Type 3 fonts.
    bool bTrueType = false;
    // mupdf's advances in a Type 3 font whose matrix is not 0.001 come out a thousandth
    // of the font size short (poppler's agree with ours).
    bool bMupdfAdvances = true;
    double dFontSize = 0;
};

std::vector<SGlyph> GlyphsOf(PDF::Edit::CTextElement const& text)
{
    std::vector<SGlyph> out;
    for (int f = 0; f < text.GetFragmentCount(); ++f) {
        PDF::Edit::CTextFragment const* pFragment = text.GetFragment(f);
        RUV::CTransformMatrix ctm;
        pFragment->GetConcatenatedCTM(ctm);
        RUV::CTransformMatrix const device = Mul(ctm, c_flip);
        DOC::CTextFragmentParams const& params = *pFragment->GetParams();
        RUV::CRect const& box = pFragment->GetBoundingBox();
        auto const& glyphs = pFragment->GetGlyphs();
        auto const* pStreamFont = dynamic_cast<DOC::IStreamFont const*>(params.m_pFont.get());
        bool const bTrueType = pStreamFont && pStreamFont->GetFontFileFormat() == DOC::IStreamFont::eFormatTrueType;
        auto const* pType3 = dynamic_cast<DOC::IType3Font const*>(params.m_pFont.get());
        bool const bMupdfAdvances = !pType3 || pType3->GetMatrix().a == 0.001;
        for (int i = 0; i < static_cast<int>(glyphs.size()); ++i) {
            auto const& g = glyphs[i];
            SGlyph glyph;
            glyph.c = Utf8(pFragment->GetUnicodeString(), g.m_iUnicodeStart, static_cast<long>(g.m_nUnicodeCount));
            glyph.nWritingMode = pFragment->GetWritingMode();
            glyph.bTrueType = bTrueType;
            glyph.bMupdfAdvances = bMupdfAdvances;
            glyph.dFontSize = params.m_dFontSize;
            glyph.bTurned = std::fabs(device.b) > 1e-9 || std::fabs(device.c) > 1e-9;
            if (glyph.nWritingMode == 0) {
                double const x0 = g.m_dPosition;
                double const x1 = g.m_dPosition + g.m_dAdvance;
                glyph.origin = Map(device, x0, params.m_dRise);
                glyph.end = Map(device, x1, params.m_dRise);
                glyph.quad[0] = Map(device, x0, box.top);
                glyph.quad[1] = Map(device, x1, box.top);
                glyph.quad[2] = Map(device, x0, box.bottom);
                glyph.quad[3] = Map(device, x1, box.bottom);
            } else {
                glyph.origin = Map(device, 0, g.m_dPosition);
                glyph.end = Map(device, 0, g.m_dPosition + g.m_dAdvance);
            }
            out.push_back(glyph);
        }
    }
    return out;
}

double Distance(SPoint const& a, SPoint const& b)
{
    return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

std::string Str(SPoint const& p)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "(%.4f, %.4f)", p.x, p.y);
    return sz;
}

std::string Str(RUV::CRect const& r)
{
    char sz[128];
    std::snprintf(sz, sizeof sz, "[%.4f %.4f %.4f %.4f]", r.left, r.bottom, r.right, r.top);
    return sz;
}

std::string Str(RUV::CTransformMatrix const& m)
{
    char sz[160];
    std::snprintf(sz, sizeof sz, "[%.6g %.6g %.6g %.6g %.6g %.6g]", m.a, m.b, m.c, m.d, m.e, m.f);
    return sz;
}

bool Near(RUV::CTransformMatrix const& a, RUV::CTransformMatrix const& b, double d)
{
    return std::fabs(a.a - b.a) <= d && std::fabs(a.b - b.b) <= d && std::fabs(a.c - b.c) <= d &&
           std::fabs(a.d - b.d) <= d && std::fabs(a.e - b.e) <= d && std::fabs(a.f - b.f) <= d;
}

bool Near(RUV::CRect const& a, RUV::CRect const& b, double d)
{
    return std::fabs(a.left - b.left) <= d && std::fabs(a.bottom - b.bottom) <= d &&
           std::fabs(a.right - b.right) <= d && std::fabs(a.top - b.top) <= d;
}

// The box of a rectangle's four corners mapped by the matrix.
RUV::CRect MapBox(RUV::CTransformMatrix const& m, RUV::CRect const& r)
{
    SPoint const p[4] = {Map(m, r.left, r.bottom), Map(m, r.right, r.bottom), Map(m, r.left, r.top),
                         Map(m, r.right, r.top)};
    RUV::CRect out(p[0].x, p[0].y, p[0].x, p[0].y);
    for (SPoint const& q : p)
        out = RUV::CRect(std::min(out.left, q.x), std::min(out.bottom, q.y), std::max(out.right, q.x),
                         std::max(out.top, q.y));
    return out;
}

std::vector<RUV::CObjectPtr<CElement>> Elements(CEditorPage& page)
{
    std::vector<RUV::CObjectPtr<CElement>> out;
    for (int i = 0; i < page.GetSize(); ++i)
        out.push_back(page.GetElement(i));
    return out;
}

// The content check of pdfedit_content_peer.py: page number to its figures.
std::map<int, std::map<std::string, long>> ContentFigures(std::string const& path)
{
    std::string pages;
    for (int n = 1; n <= c_nPages; ++n)
        pages += " " + std::to_string(n);
    std::string const out = Shell(vorlex_test::Python() + " " + Q(vorlex_test::SourceDir() + "/pdfedit_content_peer.py") +
                                " " + Q(path) + pages + " 2>&1");
    std::map<int, std::map<std::string, long>> figures;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        int nPage = 0;
        if (!(words >> word) || word != "page" || !(words >> nPage))
            continue;
        while (words >> word) {
            size_t const eq = word.find('=');
            if (eq != std::string::npos)
                figures[nPage][word.substr(0, eq)] = std::atol(word.c_str() + eq + 1);
        }
    }
    return figures;
}

std::string PageText(std::string const& path, int nPage)
{
    return Shell("pdftotext -raw -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " " + Q(path) +
                 " - 2>/dev/null");
}

char const* ModeName(CContentExtractor::TUngrouping iMode)
{
    switch (iMode) {
    case CContentExtractor::eUngroupNone: return "eUngroupNone";
    case CContentExtractor::eUngroupForms: return "eUngroupForms";
    default: return "eUngroupAll";
    }
}

} // namespace

// Every page read and stored unchanged, in each ungrouping mode: the same pixels, the same
// text, and nothing in the new content that the elements do not need.
TEST(EditPeer, StoreUnchangedRendersTheSame)
{
    REQUIRE_FIXTURE();
    std::map<int, std::map<std::string, long>> const before = ContentFigures(Fixture());
    ASSERT_EQ(before.size(), static_cast<size_t>(c_nPages));
    for (CContentExtractor::TUngrouping iMode :
         {CContentExtractor::eUngroupNone, CContentExtractor::eUngroupForms, CContentExtractor::eUngroupAll}) {
        SCOPED_TRACE(ModeName(iMode));
        COpened opened(std::string("unchanged-") + ModeName(iMode) + ".pdf");
        ASSERT_NE(opened.Document(), nullptr);
        {
            CEditor editor(opened.Document(), iMode, &opened.Handler());
            for (int n = 1; n <= c_nPages; ++n) {
                RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(n);
                ASSERT_TRUE(pPage);
                pPage->LoadElements();
                EXPECT_GT(pPage->GetSize(), 0) << "page " << n;
                EXPECT_TRUE(pPage->Store()) << "page " << n;
            }
        }
        std::string const& path = opened.Close();
        int status = 0;
        std::string const check = Shell("qpdf --check " + Q(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;

        for (int n = 1; n <= c_nPages; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            // Dissolving every group drops the group's alpha, blending and knockout.
            bool const bDissolves = iMode == CContentExtractor::eUngroupAll && n == c_nPageTransparency;
            for (TRenderer iRenderer : {ePoppler, eMupdf}) {
                int nMax = 0;
                long const nDiffer = Differences(Before(n, iRenderer), Render(path, n, iRenderer), &nMax);
                if (bDissolves) {
                    EXPECT_GT(nDiffer, 0) << Name(iRenderer);
                } else {
                    EXPECT_EQ(nDiffer, 0) << Name(iRenderer) << ": largest difference " << nMax;
                }
            }
        }

        std::map<int, std::map<std::string, long>> after = ContentFigures(path);
        ASSERT_EQ(after.size(), static_cast<size_t>(c_nPages));
        for (int n = 1; n <= c_nPages; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            std::map<std::string, long>& a = after[n];
            EXPECT_EQ(a["empty"], 0) << "a save level that paints nothing";
            EXPECT_EQ(a["idlecm"], 0) << "a cm that nothing painted uses";
            EXPECT_EQ(a["idleclip"], 0) << "a clip that nothing painted uses";
            EXPECT_EQ(a["identity"], 0) << "an identity cm";
            EXPECT_EQ(a["depth"], 0) << "unbalanced saves";
            EXPECT_EQ(a["q"], a["Q"]);
            std::map<std::string, long> const& b = before.at(n);
            if (iMode == CContentExtractor::eUngroupNone) {
                // One painting operator per element, as the page had them.
                EXPECT_EQ(a["paint"], b.at("paint"));
                // Clips are written once for the elements that share them, never more often
                // than the page wrote them.
                EXPECT_LE(a["clip"], b.at("clip"));
                EXPECT_LE(a["textclip"], b.at("textclip"));
            }
        }
        if (iMode == CContentExtractor::eUngroupNone) {
            // Page 3 writes five distinct clips, the first for three fills.
            EXPECT_EQ(after[3]["clip"], 5);
            // Page 4: the clipping texts of modes 4 to 7 and the mixed object.
            EXPECT_EQ(after[4]["textclip"], before.at(4).at("textclip"));
        }

        for (int n = 1; n <= c_nPages; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            std::string const before = PageText(Fixture(), n);
            std::string const after = PageText(path, n);
            if (n != c_nPageTextModes) {
                EXPECT_EQ(after, before);
                continue;
            }
            // Text that paints and clips (render modes 4 to 6) is stored as the painting
            // text and a clip text state of its own, which text extractors read as a second
            // copy; a text object mixing both is stored as two: every character is there.
            std::map<char, int> count;
            for (char c : before)
                count[c] += std::isspace(static_cast<unsigned char>(c)) ? 0 : 1;
            for (char c : after)
                count[c] -= std::isspace(static_cast<unsigned char>(c)) ? 0 : 1;
            for (auto const& [c, n] : count)
                EXPECT_LE(n, 0) << "'" << c << "' missing in " << after;
        }
        KeepOnFailure(path, std::string("unchanged-") + ModeName(iMode) + ".pdf");
    }
}

// Path and image element boxes against the paths and images mutool traces: the same
// matrix, the path's coordinates spanning the alignment box, the stroke widening the
// bounding box by half the line width.
TEST(EditPeer, PathAndImageBoxesMatchMutoolTrace)
{
    REQUIRE_FIXTURE();
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(Fixture().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pDocument);
    CEditor editor(pDocument.get(), CContentExtractor::eUngroupAll, &handler);
    // Pages of paths and images only (the forms of page 5 are descended, as mutool does).
    for (int n : {1, 2, 3, 5, c_nPageMove}) {
        SCOPED_TRACE("page " + std::to_string(n));
        std::vector<STracePaint> const theirs = TracePaints(Fixture(), n);
        RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(n);
        size_t at = 0;
        int nChecked = 0;
        for (RUV::CObjectPtr<CElement> const& pElement : Elements(*pPage)) {
            RUV::CTransformMatrix const device = Mul(pElement->GetConcatenatedCTM(), c_flip);
            if (pElement->GetType() == CElement::ePath) {
                auto const* pPath = dynamic_cast<PDF::Edit::CPathElement const*>(pElement.get());
                DOC::CPaintPathParams const& params = *pElement->GetOperator().GetPathParams();
                bool const bFill = params.m_Fill.Paints();
                bool const bStroke = params.m_Stroke.Paints();
                for (int k = 0; k < (bFill ? 1 : 0) + (bStroke ? 1 : 0); ++k, ++at) {
                    ASSERT_LT(at, theirs.size());
                    STracePaint const& paint = theirs[at];
                    std::string const what = paint.kind + " " + Str(paint.m) + " " + Str(paint.box) + " ours " +
                                             Str(device) + " " + Str(pPath->GetAlignmentBox()) + " " +
                                             Str(pElement->GetBoundingBox());
                    EXPECT_EQ(paint.kind, k == 0 && bFill ? "fill_path" : "stroke_path") << what;
                    EXPECT_TRUE(Near(paint.m, device, 1e-5)) << what;
                    EXPECT_TRUE(Near(paint.box, pPath->GetAlignmentBox(), 0.01)) << what;
                    double const dHalf = bStroke ? paint.kind == "stroke_path" ? paint.dLineWidth / 2
                                                                               : params.m_Stroke.m_dLineWidth / 2
                                                 : 0;
                    RUV::CRect const& a = pPath->GetAlignmentBox();
                    EXPECT_TRUE(Near(pElement->GetBoundingBox(),
                                     RUV::CRect(a.left - dHalf, a.bottom - dHalf, a.right + dHalf, a.top + dHalf),
                                     0.01))
                        << what;
                    ++nChecked;
                }
            } else if (pElement->GetType() == CElement::eImage || pElement->GetType() == CElement::eImageMask) {
                ASSERT_LT(at, theirs.size());
                STracePaint const& paint = theirs[at++];
                EXPECT_EQ(paint.kind, pElement->GetType() == CElement::eImage ? "fill_image" : "fill_image_mask");
                // mutool places the unit square upside down; the boxes agree.
                RUV::CRect const ours = MapBox(device, pElement->GetBoundingBox());
                RUV::CRect const peer = MapBox(paint.m, RUV::CRect(0, 0, 1, 1));
                EXPECT_TRUE(Near(ours, peer, 0.01)) << Str(ours) << " mutool " << Str(peer);
                ++nChecked;
            }
        }
        EXPECT_GT(nChecked, 0);
        // Every fill, stroke and image that mutool reports was one of ours (the shading of
        // page 2 comes last).
        for (; at < theirs.size(); ++at)
            ADD_FAILURE() << "mutool paints more: " << theirs[at].kind << " " << Str(theirs[at].m);
    }
}

// Text element boxes and glyph positions against mutool's character quads: every glyph
// we see is a character of mutool's at the same origin whose quad is the glyph's advance
// over the fragment's vertical extent; the element's box is the box of its glyphs' quads.
TEST(EditPeer, TextBoxesMatchMutoolStext)
{
    REQUIRE_FIXTURE();
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(Fixture().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pDocument);
    CEditor editor(pDocument.get(), CContentExtractor::eUngroupNone, &handler);
    for (int n : {4, c_nPageText, c_nPageCid}) {
        SCOPED_TRACE("page " + std::to_string(n));
        std::vector<SStextChar> const theirs = StextChars(Fixture(), n);
        ASSERT_FALSE(theirs.empty());
        int nTexts = 0;
        for (RUV::CObjectPtr<CElement> const& pElement : Elements(*editor.GetPage(n))) {
            if (pElement->GetType() != CElement::eText)
                continue;
            auto const& text = dynamic_cast<PDF::Edit::CTextElement const&>(*pElement);
            ++nTexts;
            std::vector<SGlyph> const glyphs = GlyphsOf(text);
            ASSERT_FALSE(glyphs.empty());
            bool bAll = true;
            RUV::CRect quads;
            bool bFirst = true;
            for (SGlyph const& g : glyphs) {
                if (!g.bMupdfAdvances) {
                    bAll = false;
                    continue;
                }
                // mupdf's origin of a vertical glyph is the pen moved by the glyph's
                // position vector and up by one em: 1 - 0.88 em above the pen for the
                // fixture's vertical font (DW2 and W2 give 880), the x moved by vx.
                SPoint const origin =
                    g.nWritingMode == 0 ? g.origin : SPoint{g.origin.x, g.origin.y - 0.12 * g.dFontSize};
                SStextChar const* pMatch = nullptr;
                for (SStextChar const& c : theirs) {
                    if (c.c == g.c &&
                        (g.nWritingMode == 0 ? Distance(c.origin, origin) <= 0.01
                                             : std::fabs(c.origin.y - origin.y) <= 0.01 &&
                                                   std::fabs(c.origin.x - origin.x) <= g.dFontSize)) {
                        pMatch = &c;
                        break;
                    }
                }
                if (!pMatch) {
                    std::string near;
                    for (SStextChar const& c : theirs)
                        if (c.c == g.c)
                            near += " " + Str(c.origin);
                    ADD_FAILURE() << "glyph '" << g.c << "' at " << Str(origin) << " (mode " << g.nWritingMode
                                  << "): mutool has it at" << near;
                    bAll = false;
                    continue;
                }
                if (g.nWritingMode != 0)
                    continue;
                for (int i = 0; i < 4; ++i) {
                    SPoint const theirs = g.bTrueType ? pMatch->quad[i] : SPoint{pMatch->quad[i].x, g.quad[i].y};
                    EXPECT_LE(Distance(theirs, g.quad[i]), 0.01)
                        << "'" << g.c << "' corner " << i << " ours " << Str(g.quad[i]) << " mutool "
                        << Str(pMatch->quad[i]);
                    RUV::CRect const point(theirs.x, theirs.y, theirs.x, theirs.y);
                    quads = bFirst ? point
                                   : RUV::CRect(std::min(quads.left, point.left), std::min(quads.bottom, point.bottom),
                                                std::max(quads.right, point.right), std::max(quads.top, point.top));
                    bFirst = false;
                }
            }
            if (bAll && glyphs.front().nWritingMode == 0) {
                RUV::CRect const ours =
                    MapBox(Mul(pElement->GetConcatenatedCTM(), c_flip), pElement->GetBoundingBox());
                EXPECT_TRUE(Near(ours, quads, 0.01)) << "element box " << Str(ours) << " mutool " << Str(quads);
            }
        }
        EXPECT_GT(nTexts, 0);
    }
}

// Glyph positions against pdftotext's words: each word starts where a glyph of its first
// character starts and ends where a glyph of its last character ends.
TEST(EditPeer, GlyphPositionsMatchPdftotextWords)
{
    REQUIRE_FIXTURE();
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(Fixture().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pDocument);
    CEditor editor(pDocument.get(), CContentExtractor::eUngroupNone, &handler);
    for (int n : {c_nPageText, c_nPageCid}) {
        SCOPED_TRACE("page " + std::to_string(n));
        std::vector<SGlyph> glyphs;
        std::string skipped;
        for (RUV::CObjectPtr<CElement> const& pElement : Elements(*editor.GetPage(n))) {
            if (pElement->GetType() != CElement::eText)
                continue;
            for (SGlyph const& g : GlyphsOf(dynamic_cast<PDF::Edit::CTextElement const&>(*pElement))) {
                // Turned and vertical text gets boxes of pdftotext's own making.
                if (g.bTurned || g.nWritingMode != 0)
                    skipped += g.c;
                else
                    glyphs.push_back(g);
            }
        }
        int nWords = 0;
        for (SWord const& word : BboxWords(Fixture(), n)) {
            if (skipped.find(word.text) != std::string::npos)
                continue;
            std::string const first = word.text.substr(0, 1);
            std::string const last = word.text.substr(word.text.size() - 1);
            bool bStart = false;
            bool bEnd = false;
            for (SGlyph const& g : glyphs) {
                double const yMid = (word.box.bottom + word.box.top) / 2;
                if (std::fabs(g.origin.y - yMid) > (word.box.top - word.box.bottom))
                    continue;
                bStart = bStart || (g.c == first && std::fabs(g.origin.x - word.box.left) <= 0.01);
                bEnd = bEnd || (g.c == last && std::fabs(g.end.x - word.box.right) <= 0.01);
            }
            EXPECT_TRUE(bStart && bEnd) << "word '" << word.text << "' " << Str(word.box) << (bStart ? "" : " start")
                                        << (bEnd ? "" : " end");
            ++nWords;
        }
        EXPECT_GT(nWords, 3);
    }
}

namespace {

// The text element of the page whose fragments read, joined, as the text.
RUV::CObjectPtr<PDF::Edit::CTextElement> TextElement(CEditorPage& page, std::string const& text)
{
    for (RUV::CObjectPtr<CElement> const& pElement : Elements(page)) {
        auto* pText = dynamic_cast<PDF::Edit::CTextElement*>(pElement.get());
        if (!pText)
            continue;
        std::string joined;
        for (SGlyph const& g : GlyphsOf(*pText))
            joined += g.c;
        if (joined == text)
            return RUV::CObjectPtr<PDF::Edit::CTextElement>(pText);
    }
    return RUV::CObjectPtr<PDF::Edit::CTextElement>();
}

struct SLine {
    int nPage;
    std::string text;
};

} // namespace

// Every glyph of a line removed in turn (one stored copy each): the glyphs left are where
// they were, within 1e-3, by pdftotext's words on the line spaced so that each glyph is a
// word, and by mutool's character origins on the others; the removed one is gone.
TEST(EditPeer, RemoveGlyphAtKeepsTheOtherGlyphsInPlace)
{
    REQUIRE_FIXTURE();
    std::vector<SLine> const lines = {{c_nPageText, "ABCDEFG"},
                                      {c_nPageText, "HelloWorld here"},
                                      {c_nPageText, "ABCCBA A"},
                                      {c_nPageText, "RomanSerif text"},
                                      {c_nPageCid, "CID textH line"}};
    for (SLine const& line : lines) {
        SCOPED_TRACE(line.text);
        std::vector<SStextChar> const charsBefore = StextChars(Fixture(), line.nPage);
        std::vector<SWord> const wordsBefore = BboxWords(Fixture(), line.nPage);
        for (size_t nRemove = 0; nRemove < line.text.size(); ++nRemove) {
            SCOPED_TRACE("glyph " + std::to_string(nRemove));
            COpened opened("remove.pdf");
            ASSERT_NE(opened.Document(), nullptr);
            std::vector<SGlyph> glyphs;
            {
                CEditor editor(opened.Document(), CContentExtractor::eUngroupNone, &opened.Handler());
                RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(line.nPage);
                RUV::CObjectPtr<PDF::Edit::CTextElement> const pText = TextElement(*pPage, line.text);
                ASSERT_TRUE(pText) << "no text element reads as the line";
                glyphs = GlyphsOf(*pText);
                // The glyph's fragment and its index there.
                int nLeft = static_cast<int>(nRemove);
                int f = 0;
                while (f < pText->GetFragmentCount() &&
                       nLeft >= static_cast<int>(pText->GetFragment(f)->GetGlyphs().size()))
                    nLeft -= static_cast<int>(pText->GetFragment(f++)->GetGlyphs().size());
                ASSERT_LT(f, pText->GetFragmentCount());
                pText->GetFragment(f)->RemoveGlyphAt(nLeft);
                EXPECT_TRUE(pPage->Store());
            }
            std::string const& path = opened.Close();
            if (line.text == "ABCDEFG") {
                // One pdftotext word per glyph.
                std::vector<SWord> after = BboxWords(path, line.nPage);
                int nFound = 0;
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    SWord const* pBefore = nullptr;
                    for (SWord const& w : wordsBefore)
                        if (w.text == glyphs[i].c && std::fabs(w.box.left - glyphs[i].origin.x) <= 0.01)
                            pBefore = &w;
                    ASSERT_NE(pBefore, nullptr) << glyphs[i].c;
                    bool bThere = false;
                    for (SWord const& w : after)
                        bThere = bThere || (w.text == pBefore->text && Near(w.box, pBefore->box, 1e-3));
                    EXPECT_EQ(bThere, i != nRemove) << "'" << glyphs[i].c << "' " << Str(pBefore->box);
                    nFound += bThere ? 1 : 0;
                }
                EXPECT_EQ(nFound, static_cast<int>(glyphs.size()) - 1);
                KeepOnFailure(path, "removed-" + std::to_string(nRemove) + ".pdf");
                continue;
            }
            std::vector<SStextChar> const charsAfter = StextChars(path, line.nPage);
            for (size_t i = 0; i < glyphs.size(); ++i) {
                if (glyphs[i].c == " ")
                    continue; // mutool makes spaces of its own in gaps
                bool bThere = false;
                for (SStextChar const& c : charsAfter)
                    bThere = bThere || (c.c == glyphs[i].c && Distance(c.origin, glyphs[i].origin) <= 1e-3);
                EXPECT_EQ(bThere, i != nRemove) << "'" << glyphs[i].c << "' at " << Str(glyphs[i].origin);
            }
            KeepOnFailure(path, "removed-" + std::to_string(line.nPage) + "-" + std::to_string(nRemove) + ".pdf");
        }
    }
}

namespace {

// The move fixture: t and the page shift of pdfedit_fixtures.py (MOVES).
RUV::CTransformMatrix const c_move(1, 0, 0, 1, 18, 18);
RUV::CTransformMatrix const c_shift(1, 0, 0, 1, 36, 36);
// 36 points at 100 dpi.
constexpr int c_nShiftPixels = 50;

struct SMove {
    char const* szName;
    bool bSet; // SetConcatenatedCTM (else Transform)
    int32_t iScope;
    int nReferencePage;
};

} // namespace

// The element moved at its terminal state (the clip stays) and before its clipping (the
// clip moves along): the page renders as the fixture's page with the move written by
// hand, the other element under the same clip stays, and moved with its clip the region
// is the old one shifted by exactly the matrix.
TEST(EditPeer, MovedElementsRenderMovedAndClipped)
{
    REQUIRE_FIXTURE();
    SMove const moves[] = {{"Transform at the terminal", false, CElement::eScopeElement, 12},
                           {"Transform before clipping", false, CElement::eScopeElementAndClipping, 13},
                           {"SetConcatenatedCTM at the terminal", true, CElement::eScopeElement, 14},
                           {"SetConcatenatedCTM before clipping", true, CElement::eScopeElementAndClipping, 15}};
    for (SMove const& move : moves) {
        SCOPED_TRACE(move.szName);
        COpened opened("moved.pdf");
        ASSERT_NE(opened.Document(), nullptr);
        {
            CEditor editor(opened.Document(), CContentExtractor::eUngroupNone, &opened.Handler());
            RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(c_nPageMove);
            ASSERT_EQ(pPage->GetSize(), 2);
            RUV::CObjectPtr<CElement> const pElement = pPage->GetElement(0);
            RUV::CObjectPtr<CElement> const pOther = pPage->GetElement(1);
            RUV::CTransformMatrix const ctm = pElement->GetConcatenatedCTM();
            RUV::CTransformMatrix const otherCtm = pOther->GetConcatenatedCTM();
            EXPECT_TRUE(Near(ctm, RUV::CTransformMatrix(2, 0, 0, 2, 20, 30), 1e-12)) << Str(ctm);
            bool const bDone = move.bSet ? pElement->SetConcatenatedCTM(Mul(ctm, c_shift), move.iScope)
                                         : pElement->Transform(c_move, move.iScope);
            ASSERT_TRUE(bDone);
            EXPECT_TRUE(Near(pElement->GetConcatenatedCTM(), Mul(ctm, c_shift), 1e-9))
                << Str(pElement->GetConcatenatedCTM());
            EXPECT_TRUE(Near(pOther->GetConcatenatedCTM(), otherCtm, 0)) << "the other element moved";
            EXPECT_TRUE(pPage->Store());
        }
        std::string const& path = opened.Close();
        for (TRenderer iRenderer : {ePoppler, eMupdf}) {
            SCOPED_TRACE(Name(iRenderer));
            SImage const after = Render(path, c_nPageMove, iRenderer);
            int nMax = 0;
            EXPECT_EQ(Differences(Before(move.nReferencePage, iRenderer), after, &nMax), 0)
                << "against page " << move.nReferencePage << ", largest difference " << nMax;
            if (move.iScope != CElement::eScopeElementAndClipping)
                continue;
            // The clip's region (20..80, 30..80 on the page) without the other element's
            // square (24..36, 34..46), shifted by 50 pixels right and up.
            SImage const& before = Before(c_nPageMove, iRenderer);
            ASSERT_EQ(before.width, after.width);
            long nBad = 0;
            long nPainted = 0;
            auto const px = [](double d) { return static_cast<int>(d * 100 / 72); };
            for (int y = px(c_dPageHeight - 80) + 2; y < px(c_dPageHeight - 30) - 2; ++y) {
                for (int x = px(20) + 2; x < px(80) - 2; ++x) {
                    if (x >= px(24) - 2 && x <= px(36) + 2 && y >= px(c_dPageHeight - 46) - 2 &&
                        y <= px(c_dPageHeight - 34) + 2)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        nBad += std::abs(before.At(x, y, c) - after.At(x + c_nShiftPixels, y - c_nShiftPixels, c)) >
                                        1
                                    ? 1
                                    : 0;
                    nPainted += before.At(x, y, 0) < 128 ? 1 : 0;
                }
            }
            EXPECT_GT(nPainted, 1000);
            EXPECT_EQ(nBad, 0);
        }
        KeepOnFailure(path, std::string("moved-") + std::to_string(move.nReferencePage) + ".pdf");
    }
}

// Content in a hidden optional-content block is still read, with its block's membership.
TEST(EditPeer, HiddenOptionalContentIsReadWithItsMembership)
{
    REQUIRE_FIXTURE();
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(Fixture().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pDocument);
    CEditor editor(pDocument.get(), CContentExtractor::eUngroupNone, &handler);
    std::vector<RUV::CObjectPtr<CElement>> const elements = Elements(*editor.GetPage(c_nPageOptional));
    ASSERT_EQ(elements.size(), 5u);
    bool const expected[] = {true, true, false, false, true};
    for (size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(elements[i]->GetOcm().m_bVisible, expected[i]) << "element " << i;
    EXPECT_TRUE(elements[4]->GetOcm().m_aIndices.empty());
    EXPECT_FALSE(elements[2]->GetOcm().m_aIndices.empty());
}

// The elements of the clip, text-mode, font and move pages copied into a new document
// (one copier, so the fonts are copied once): qpdf --check is clean and both renderers
// draw every target page as its source page. The copier's own tests cover the copier
// further; these pages add clipping text, CID-keyed, vertical and Type 3 fonts.
TEST(EditPeer, CopiedPagesRenderAsTheSource)
{
    REQUIRE_FIXTURE();
    int const pages[] = {1, 3, 4, c_nPageText, c_nPageCid, c_nPageMove};
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(Fixture().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> const pSource =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pSource);
    std::string const path = vorlex_test::ScratchPath("copied.pdf");
    std::remove(path.c_str());
    {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOutput(
            new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
        RUV::CObjectPtr<PDFDOC::CDocument> const pTarget = PDFDOC::CDocument::Create(pOutput, &handler);
        ASSERT_TRUE(pTarget);
        PDF::Edit::CTextHelperCache cache(&handler);
        {
            PDF::Edit::CCopier copier(&handler, pSource.get(), pTarget.get());
            for (int n : pages) {
                SCOPED_TRACE("page " + std::to_string(n));
                RUV::CObjectPtr<PDFDOC::CPage> const pPage = pSource->GetPage(n);
                ASSERT_TRUE(pPage);
                RUV::CObjectPtr<CContentExtractor> const pExtractor(
                    new CContentExtractor(pPage.get(), CContentExtractor::eUngroupNone, &cache, &handler, nullptr));
                pExtractor->Reset();
                RUV::CObjectPtr<DOC::IPage> const pNew =
                    static_cast<DOC::IDocument&>(*pTarget).AppendNewPage(RUV::CRect(0, 0, 300, 300));
                ASSERT_TRUE(pNew);
                RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pNew.get()));
                ASSERT_TRUE(pContent->SetGenerator(pNew->GetContentGenerator(&handler).get()));
                int nCopied = 0;
                for (RUV::CObjectPtr<CElement> pElement = pExtractor->GetNext(); pElement;
                     pElement = pExtractor->GetNext()) {
                    RUV::CObjectPtr<CElement> const pCopy = copier.CopyElement(pElement);
                    ASSERT_TRUE(pCopy);
                    pContent->Append(pCopy);
                    ++nCopied;
                }
                EXPECT_GT(nCopied, 0);
                EXPECT_TRUE(pContent->End(true));
                pNew->Finalize();
            }
        }
        static_cast<DOC::IDocument&>(*pTarget).Finalize();
        ASSERT_TRUE(pTarget->Close());
        cache.Clear();
    }
    int status = 0;
    std::string const check = Shell("qpdf --check " + Q(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    for (size_t i = 0; i < sizeof pages / sizeof pages[0]; ++i) {
        SCOPED_TRACE("page " + std::to_string(pages[i]));
        for (TRenderer iRenderer : {ePoppler, eMupdf}) {
            int nMax = 0;
            EXPECT_EQ(Differences(Before(pages[i], iRenderer), Render(path, static_cast<int>(i) + 1, iRenderer), &nMax),
                      0)
                << Name(iRenderer) << ": largest difference " << nMax;
        }
    }
    KeepOnFailure(path, "copied.pdf");
}

// A hidden optional-content block stays hidden when its page is stored: the elements are
// written inside their blocks again.
TEST(EditPeer, HiddenOptionalContentStaysHiddenWhenStored)
{
    REQUIRE_FIXTURE();
    COpened opened("optional.pdf");
    ASSERT_NE(opened.Document(), nullptr);
    {
        CEditor editor(opened.Document(), CContentExtractor::eUngroupNone, &opened.Handler());
        RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(c_nPageOptional);
        pPage->LoadElements();
        EXPECT_TRUE(pPage->Store());
    }
    std::string const& path = opened.Close();
    EXPECT_EQ(PageText(path, c_nPageOptional), PageText(Fixture(), c_nPageOptional));
    for (TRenderer iRenderer : {ePoppler, eMupdf})
        EXPECT_EQ(Differences(Before(c_nPageOptional, iRenderer), Render(path, c_nPageOptional, iRenderer)), 0)
            << Name(iRenderer);
    KeepOnFailure(path, "optional.pdf");
}
