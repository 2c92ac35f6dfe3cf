// Plain-text extraction: the runs of each page of a range, printed as they come or laid
// out on a grid of monospace cells.
#include <rudadu/extract/pdftextextract.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// Resources of forms nested deeper than this are not prepared: their fonts are still
// made when the content uses them.
constexpr int c_nMaxResourceDepth = 64;

// The cells of an extent of the given cell size: at least one, at most c_nMaxCells.
int CellsOf(double dExtent, double dCell)
{
    double const n = std::ceil(std::fabs(dExtent) / dCell);
    if (!(n >= 1))
        return 1;
    return n >= CTextExtractTraverser::c_nMaxCells ? CTextExtractTraverser::c_nMaxCells : static_cast<int>(n);
}

// A baseline moved across the writing direction by more than this share of the font
// size starts a new line; so does text that starts more than the second share before the
// end of the text before it (it is written over that text, not after it).
constexpr double c_dLineShift = 0.5;
constexpr double c_dBackStep = 0.2;
// Runs whose directions differ by more than about 8 degrees are on different lines.
constexpr double c_dSameDirection = 0.99;
// A character drawn again this share of its size or nearer (fake bold, a shadow) is
// the same character.
constexpr double c_dRepeatShare = 0.15;
// Runs of one line whose letters may stand on a fixed pitch: baselines this share of the
// size apart at most, the next starting at most this many sizes after the last; at most
// this many runs to a line; at least this many steps between letters to tell a pitch,
// each within this share of a whole number of cells.
constexpr double c_dPitchBaseline = 0.2;
constexpr double c_dPitchReach = 3.0;
constexpr size_t c_nMaxLineRuns = 4096;
constexpr size_t c_nMinPitchGlyphs = 6;
constexpr double c_dPitchSlack = 0.05;
// The most characters set upright across a vertical column in one cell.
constexpr int c_nMaxAcross = 4;
// A gap narrower than this share of the font size never separates words, whatever the
// space factor.
constexpr double c_dMinGap = 0.01;

bool Overlaps(double lo1, double hi1, double lo2, double hi2)
{
    if (lo1 == hi1)
        return lo1 >= lo2 && lo1 <= hi2;
    return lo1 < hi2 && lo2 < hi1;
}

// Where a run stands: the start and end of its baseline, its direction (a unit vector)
// and its font size, all in page space.
struct CPlace {
    CVector start;
    CVector end;
    double ux = 1;
    double uy = 0;
    double size = 0;
    double space = 0;
    bool bEndsWithSpace = false;
};

CPlace PlaceOf(CText& run)
{
    CPlace place;
    CVector const* pPositions = run.GetPosition();
    place.start = pPositions[0];
    place.end = pPositions[run.m_nLength];
    double dx = place.end.x - place.start.x;
    double dy = place.end.y - place.start.y;
    double d = std::sqrt(dx * dx + dy * dy);
    if (!(d > 1e-9)) {
        // No extent (text without metrics): the direction of the text matrix.
        CTransformMatrix m;
        run.GetMatrix(m);
        dx = run.IsVertical() ? -m.c : m.a;
        dy = run.IsVertical() ? -m.d : m.b;
        d = std::sqrt(dx * dx + dy * dy);
    }
    if (d > 1e-9 && std::isfinite(d)) {
        place.ux = dx / d;
        place.uy = dy / d;
    }
    place.size = std::fabs(run.GetFontSize());
    place.space = run.GetSpaceAdvance();
    unsigned short const last = run.m_pText[run.m_nLength - 1];
    place.bEndsWithSpace = last == ' ' || last == '\t' || last == 0xA0 || last == '\n';
    return place;
}

// A run of the laid-out page and where it starts, turned with the page's main direction.
struct CPlaced {
    size_t nIndex;
    CVector pos;
};

// Where a run starts on its line's baseline: its start without the text rise, which lifts
// glyphs within the line (Nastaliq's cascade of letters, a superscript).
CVector UnraisedStart(CText& run)
{
    CVector const start = run.GetPosition()[0];
    if (run.m_dRise == 0)
        return start;
    CTransformMatrix m = run.m_ctm;
    m.Concatenate(run.m_textMatrix);
    CVector o(0, 0);
    CVector r(0, run.m_dRise);
    m.RUV::CTransformMatrix::Transform(o);
    m.RUV::CTransformMatrix::Transform(r);
    CVector const unraised(start.x - (r.x - o.x), start.y - (r.y - o.y));
    return std::isfinite(unraised.x) && std::isfinite(unraised.y) ? unraised : start;
}

// The order of compare_text on the turned starts: top to bottom, then left to right.
int ComparePlaced(void const* pA, void const* pB)
{
    CVector const& pa = static_cast<CPlaced const*>(pA)->pos;
    CVector const& pb = static_cast<CPlaced const*>(pB)->pos;
    double key = pb.y - pa.y;
    if (std::fabs(key) < g_dTolerance)
        key = pa.x - pb.x;
    return key < 0 ? -1 : key > 0 ? 1 : 0;
}

// A point turned back by quarter turns (counter-clockwise ones undone): text running in
// the direction of nQuarter quarter turns then runs from left to right.
CVector Turned(CVector const& p, int nQuarter)
{
    switch (nQuarter) {
    case 1:
        return CVector(p.y, -p.x);
    case 2:
        return CVector(-p.x, -p.y);
    case 3:
        return CVector(-p.y, p.x);
    default:
        return p;
    }
}

// The direction most characters of the runs are written in, in quarter turns
// counter-clockwise from left to right (0 when none outweighs it).
int MainQuarter(std::vector<CText*> const& runs)
{
    int64_t weight[4] = {0, 0, 0, 0};
    for (CText* p : runs) {
        if (!p || p->m_nLength <= 0)
            continue;
        CPlace const place = PlaceOf(*p);
        double const ux = place.ux;
        double const uy = place.uy;
        int q;
        if (std::fabs(ux) >= std::fabs(uy))
            q = ux >= 0 ? 0 : 2;
        else
            q = uy > 0 ? 1 : 3;
        weight[q] += p->m_nLength;
    }
    int best = 0;
    for (int q = 1; q < 4; ++q)
        if (weight[q] > weight[best])
            best = q;
    return best;
}

// Keeps the characters of the run that keep marks: one left out before the first kept
// one moves the run's start, one after it widens the kept one before (which covers its
// place). False when none is kept.
bool KeepOnly(CText& run, std::vector<char> const& keep)
{
    int const n = run.m_nLength;
    int k = 0;
    double lead = 0;
    for (int i = 0; i < n; ++i) {
        CText::CMetric const metric = run.m_pMetrics[i];
        if (keep[static_cast<size_t>(i)]) {
            run.m_pText[k] = run.m_pText[i];
            run.m_pMetrics[k] = metric;
            ++k;
        } else if (k == 0) {
            lead += metric.m_dAdvance;
        } else {
            run.m_pMetrics[k - 1].m_dAdvance += metric.m_dAdvance;
        }
    }
    if (k == 0)
        return false;
    if (k == n)
        return true;
    CTransformMatrix& tm = run.m_textMatrix;
    if (run.IsVertical()) {
        tm.e += lead * tm.c;
        tm.f += lead * tm.d;
    } else {
        tm.e += lead * tm.a;
        tm.f += lead * tm.b;
    }
    run.Alloc(k);
    run.m_pText[k] = 0;
    // The codes no longer match the characters one by one.
    run.m_codes.clear();
    return true;
}

// Deletes the runs still held when a page ends early.
struct CRuns {
    std::vector<CText*> runs;
    ~CRuns()
    {
        for (CText* p : runs)
            delete p;
    }
};

} // namespace

CTextExtractTraverser::CTextExtractTraverser(CDocument* pDocument, RUV::CObjectPtr<RUV::CTextOutputStream> pOutput)
    : m_pOutput(std::move(pOutput))
{
    OnSetDocument(pDocument);
}

CTextExtractTraverser::~CTextExtractTraverser() = default;

bool CTextExtractTraverser::OnPage(CObjectPtr const& pPageObject, int nPage)
{
    if (nPage < m_nFirstPage)
        return true;
    if (nPage > m_nLastPage)
        return false;
    // Without a document or a stream there is nothing to read or nowhere to write.
    if (!m_pDocument || !RUV::IsObjectAddress(m_pOutput.get()))
        return false;
    if (m_nWorkLeft <= 0) {
        RUV_LOG_ERROR("Text extraction stopped at page {:d}: the content of the pages exceeds the work bound.", nPage);
        return false;
    }

    CObjectPtr const pResources = CPage::GetAttribute(pPageObject, "Resources");
    CPage page = m_pDocument->GetPage(nPage);
    // A page tree the document counts differently still gives this page's own text.
    if (CObjectPtr(page).get() != pPageObject.get())
        page = CPage(pPageObject);
    CObjectPtr const pAnnots = pPageObject->GetEntry("Annots");
    CByteStreamPtr pContent = page.GetContent();
    bool const bAnnots = pAnnots->IsArray() && pAnnots->GetSize() > 0;
    if (!pContent.IsValid() && !bAnnots) {
        // An empty page still ends with its separator: the pages after it keep their
        // place for whoever splits the text at form feeds.
        if (m_nMode == eModeDocumentOrder || m_nMode == eModeMonospace)
            m_pOutput->WriteChar('\f');
        return true;
    }
    // The annotations are visited when the page content ends: an empty one ends at once.
    if (!pContent.IsValid())
        pContent = CByteStreamPtr(new RUV::CMemoryStream(static_cast<void const*>(""), 0));
    pContent->Reset();

    CRect cropBox(0, 0, 0, 0);
    page.GetCropBox(cropBox);
    int const nRotation = page.GetRotate();
    SetVisibleBoxes(cropBox, nRotation);
    m_drawn.clear();
    m_line.clear();
    m_ready.clear();
    m_nReady = 0;

    {
        // The context outlives the extractor, which may still use it while it unwinds.
        CExtractorContext context(m_pDocument, pResources, page);
        CContentExtractor extractor(m_pDocument, pContent.get(), cropBox, nRotation);
        extractor.SetSpaceFactor(m_dSpaceFactor);
        extractor.SetContext(&context);
        extractor.SetOperatorLimit(std::min(m_nWorkLeft, CContentParser::c_nMaxOperators));
        extractor.Reset(m_bRotateToPageOrientation);
        extractor.SetJoinOptions(CContentParserEx::eJoinFillNarrowGaps);
        extractor.SetMapSymbols(m_bMapSymbols);
        extractor.SetGuessUnicode(m_bGuessUnicode);
        extractor.SetExpandLigatures(m_bExpandLigatures);
        if (m_nMode == eModeDocumentOrder)
            OnPageDocumentOrder(extractor);
        else if (m_nMode == eModeMonospace)
            OnPageMonospace(extractor, page, cropBox);
        m_nWorkLeft -= std::max<int64_t>(1, extractor.GetOperatorCount());
    }
    page.Unload();
    return true;
}

void CTextExtractTraverser::SetVisibleBoxes(CRect const& cropBox, int nRotation)
{
    RUV::CRect box = cropBox;
    box.Normalize();
    m_AnnotBox = box;
    m_ContentBox = box;
    if (m_bRotateToPageOrientation) {
        // The extractor places page content relative to the box's lower-left corner,
        // turned as the page shows; appearances of annotations stay in page space.
        double const w = box.right - box.left;
        double const h = box.top - box.bottom;
        bool const bTurned = ReduceAngle(nRotation) % 180 == 90;
        m_ContentBox = RUV::CRect(0, 0, bTurned ? h : w, bTurned ? w : h);
    }
}

bool CTextExtractTraverser::IsOutsideBox(CText const& run, bool bAnnotation) const
{
    RUV::CRect const& box = bAnnotation ? m_AnnotBox : m_ContentBox;
    // A page without a usable box shows everything.
    if (!(box.right > box.left && box.top > box.bottom))
        return false;
    CRect r;
    if (!run.GetBoundingBox(r, -1, -1))
        return false;
    if (!std::isfinite(r.left) || !std::isfinite(r.right) || !std::isfinite(r.bottom) || !std::isfinite(r.top))
        return true;
    return !Overlaps(r.left, r.right, box.left, box.right) || !Overlaps(r.bottom, r.top, box.bottom, box.top);
}

bool CTextExtractTraverser::CutToBox(CText& run, bool bAnnotation) const
{
    RUV::CRect const& box = bAnnotation ? m_AnnotBox : m_ContentBox;
    if (!(box.right > box.left && box.top > box.bottom) || run.m_nLength <= 0)
        return true;
    CRect r;
    if (!run.GetBoundingBox(r, -1, -1))
        return true;
    if (r.left >= box.left && r.right <= box.right && r.bottom >= box.bottom && r.top <= box.top)
        return true;
    // Across the edge: each character's box is the first one's moved along the baseline
    // by the advances before it (one pass, however long the run).
    RUV::CQuadPoints first;
    run.GetBoundingBox(first, 0, 1);
    CTransformMatrix m = run.m_ctm;
    m.Concatenate(run.m_textMatrix);
    CVector o(0, 0);
    CVector a = run.IsVertical() ? CVector(0, 1) : CVector(1, 0);
    m.RUV::CTransformMatrix::Transform(o);
    m.RUV::CTransformMatrix::Transform(a);
    double const ax = a.x - o.x;
    double const ay = a.y - o.y;
    if (!std::isfinite(ax) || !std::isfinite(ay))
        return true;
    RUV::CPoint const lo = first.p1;
    RUV::CPoint const hi = first.p4;
    int const n = run.m_nLength;
    std::vector<char> keep(static_cast<size_t>(n), 0);
    double s = 0;
    for (int i = 0; i < n; ++i) {
        CText::CMetric const metric = run.m_pMetrics[i];
        double const e = s + metric.m_dWidth;
        double const xs[4] = {lo.x + s * ax, lo.x + e * ax, hi.x + e * ax, hi.x + s * ax};
        double const ys[4] = {lo.y + s * ay, lo.y + e * ay, hi.y + e * ay, hi.y + s * ay};
        double const x0 = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
        double const x1 = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
        double const y0 = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
        double const y1 = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
        keep[static_cast<size_t>(i)] = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) &&
                                       std::isfinite(y1) && Overlaps(x0, x1, box.left, box.right) &&
                                       Overlaps(y0, y1, box.bottom, box.top);
        s += metric.m_dAdvance;
    }
    return KeepOnly(run, keep);
}

bool CTextExtractTraverser::DropRepeated(CText& run)
{
    int const n = run.m_nLength;
    double const size = std::fabs(run.GetFontSize());
    if (n <= 0 || !(size > 0) || !std::isfinite(size))
        return true;
    CVector const* const pPositions = run.GetPosition();
    double const near = c_dRepeatShare * size;
    auto const keyOf = [&](unsigned short ch, int64_t cx, int64_t cy) {
        uint64_t h = reinterpret_cast<uintptr_t>(run.GetFont());
        for (uint64_t v : {static_cast<uint64_t>(ch), static_cast<uint64_t>(std::llround(size * 8)),
                           static_cast<uint64_t>(cx), static_cast<uint64_t>(cy)})
            h = (h ^ v) * 0x100000001B3ull;
        return h;
    };
    // Against the runs before only: within a run the parser keeps a character printed over
    // itself once, and characters without metrics (field values) share one place.
    std::vector<char> keep(static_cast<size_t>(n), 1);
    std::vector<std::pair<uint64_t, CDrawn>> added;
    bool bAny = false;
    bool bAll = true;
    for (int i = 0; i < n; ++i) {
        unsigned short const ch = run.m_pText[i];
        CVector const& p = pPositions[i];
        CText::CMetric const& metric = run.m_pMetrics[i];
        if (ch == ' ' || !std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e12 ||
            std::fabs(p.y) > 1e12 || (metric.m_dWidth == 0 && metric.m_dAdvance == 0))
            continue;
        auto const cx = static_cast<int64_t>(std::floor(p.x / near));
        auto const cy = static_cast<int64_t>(std::floor(p.y / near));
        bool bSeen = false;
        for (int64_t dx = -1; dx <= 1 && !bSeen; ++dx)
            for (int64_t dy = -1; dy <= 1 && !bSeen; ++dy) {
                auto const range = m_drawn.equal_range(keyOf(ch, cx + dx, cy + dy));
                for (auto it = range.first; it != range.second && !bSeen; ++it) {
                    CDrawn const& d = it->second;
                    bSeen = d.pFont == run.GetFont() && d.ch == ch && std::fabs(d.size - size) <= 0.01 * size &&
                            std::fabs(d.pos.x - p.x) <= near && std::fabs(d.pos.y - p.y) <= near;
                }
            }
        if (bSeen) {
            keep[static_cast<size_t>(i)] = 0;
            bAny = true;
        } else {
            bAll = false;
            added.emplace_back(keyOf(ch, cx, cy), CDrawn{run.GetFont(), ch, size, p});
        }
    }
    m_drawn.insert(added.begin(), added.end());
    if (!bAny)
        return true;
    // Only spaces left of a copy: nothing of it is new.
    if (bAll)
        return false;
    return KeepOnly(run, keep);
}

CText* CTextExtractTraverser::NextVisibleText(CContentExtractor& extractor)
{
    while (CText* pRun = extractor.GetNextText(true)) {
        bool const bAnnotation = extractor.GetCurrent().m_iAnnotFlags != -1;
        if (!IsOutsideBox(*pRun, bAnnotation) && CutToBox(*pRun, bAnnotation) && DropRepeated(*pRun))
            return pRun;
        delete pRun;
    }
    return nullptr;
}

CText* CTextExtractTraverser::NextText(CContentExtractor& extractor)
{
    for (;;) {
        if (m_nReady < m_ready.size())
            return m_ready[m_nReady++].release();
        m_ready.clear();
        m_nReady = 0;
        CText* const pRun = NextVisibleText(extractor);
        if (!pRun) {
            if (m_line.empty())
                return nullptr;
            FlushLine();
            continue;
        }
        std::unique_ptr<CText> run(pRun);
        if (!m_line.empty() && JoinColumn(*m_line.back(), *run))
            continue;
        if (!m_line.empty()) {
            // The same baseline, size and direction, going on forward by at most a few
            // ems: the same line of a listing.
            CPlace const a = PlaceOf(*m_line.back());
            CPlace const b = PlaceOf(*run);
            double const dx = b.start.x - a.end.x;
            double const dy = b.start.y - a.end.y;
            double const along = dx * a.ux + dy * a.uy;
            double const across = dy * a.ux - dx * a.uy;
            bool const bSameLine = a.ux * b.ux + a.uy * b.uy >= c_dSameDirection && a.size > 0 &&
                                   std::fabs(a.size - b.size) <= 0.01 * a.size &&
                                   std::fabs(across) <= c_dPitchBaseline * a.size &&
                                   along >= -c_dBackStep * a.size && along <= c_dPitchReach * a.size;
            if (!bSameLine || m_line.size() >= c_nMaxLineRuns)
                FlushLine();
        }
        m_line.push_back(std::move(run));
    }
}

bool CTextExtractTraverser::JoinColumn(CText& column, CText& run)
{
    if (!column.IsVertical() || column.m_nLength <= 0 || run.m_nLength <= 0)
        return false;
    CPlace const a = PlaceOf(column);
    CPlace const b = PlaceOf(run);
    double const size = a.size;
    if (!(size > 0) || std::fabs(b.size - size) > 0.35 * size)
        return false;
    auto const along = [&](CVector const& p) { return (p.x - a.end.x) * a.ux + (p.y - a.end.y) * a.uy; };
    auto const across = [&](CVector const& p) { return (p.y - a.end.y) * a.ux - (p.x - a.end.x) * a.uy; };
    double const dot = a.ux * b.ux + a.uy * b.uy;
    bool bJoin = false;
    if (run.IsVertical() || dot >= c_dSameDirection) {
        // Down the same column: more of it, or a Latin word turned to run down it.
        double const off = run.IsVertical() ? 0.3 : 0.6;
        bJoin = dot >= c_dSameDirection && std::fabs(across(b.start)) <= off * size &&
                along(b.start) >= -0.3 * size && along(b.start) <= 0.6 * size;
    } else if (std::fabs(dot) < 1 - c_dSameDirection && run.m_nLength <= c_nMaxAcross) {
        // Two to four upright characters set across the column (tate-chu-yoko), in the
        // cell after its end.
        CVector const mid((b.start.x + b.end.x) / 2, (b.start.y + b.end.y) / 2);
        bJoin = std::fabs(across(mid)) <= 0.5 * size && along(mid) >= -0.25 * size && along(mid) <= 1.25 * size &&
                b.ux * (b.end.x - b.start.x) + b.uy * (b.end.y - b.start.y) <= 1.25 * size;
    }
    if (!bJoin)
        return false;
    // The column's advances in text space per unit along it.
    CTransformMatrix m = column.m_ctm;
    m.Concatenate(column.m_textMatrix);
    CVector o(0, 0);
    CVector v(0, 1);
    m.RUV::CTransformMatrix::Transform(o);
    m.RUV::CTransformMatrix::Transform(v);
    double const k = (v.x - o.x) * a.ux + (v.y - o.y) * a.uy;
    if (!(std::fabs(k) > 1e-9) || !std::isfinite(k))
        return false;
    CVector const* const pPositions = run.GetPosition();
    // What is set across the column fills one cell of it.
    bool const bAcross = !run.IsVertical() && dot < c_dSameDirection;
    double const start = bAcross ? 0 : along(pPositions[0]);
    column.m_pMetrics[column.m_nLength - 1].m_dAdvance += start / k;
    int const n = run.m_nLength;
    for (int i = 0; i < n; ++i) {
        double step = 0;
        if (bAcross)
            step = i == n - 1 ? size : 0;
        else
            step = along(pPositions[i + 1]) - along(pPositions[i]);
        if (!column.Append(run.m_pText[i], step / k, step / k))
            break;
    }
    column.m_codes.clear();
    return true;
}

void CTextExtractTraverser::FlushLine()
{
    std::vector<std::unique_ptr<CText>> line;
    line.swap(m_line);
    // One character of the line: its run, its place along the line and its width (page
    // space); marks and spaces do not set the pitch.
    struct CGlyph {
        unsigned short ch;
        double s;
        double w;
        bool bMark;
    };
    std::vector<CGlyph> glyphs;
    bool bSpaced = line.size() > 1;
    double scale0 = 0;
    CPlace first;
    if (!line.empty()) {
        first = PlaceOf(*line.front());
        for (auto const& pRun : line) {
            CText& run = *pRun;
            // Vertical columns keep their runs.
            if (run.IsVertical()) {
                glyphs.clear();
                break;
            }
            CTransformMatrix m = run.m_ctm;
            m.Concatenate(run.m_textMatrix);
            CVector o(0, 0);
            CVector a = run.IsVertical() ? CVector(0, 1) : CVector(1, 0);
            m.RUV::CTransformMatrix::Transform(o);
            m.RUV::CTransformMatrix::Transform(a);
            double const scale = std::hypot(a.x - o.x, a.y - o.y);
            if (!(scale > 0) || !std::isfinite(scale)) {
                glyphs.clear();
                break;
            }
            if (&pRun == &line.front())
                scale0 = scale;
            CVector const* const pPositions = run.GetPosition();
            for (int i = 0; i < run.m_nLength; ++i) {
                unsigned short const ch = run.m_pText[i];
                if (ch == ' ') {
                    bSpaced = true;
                    continue;
                }
                double const s = (pPositions[i].x - first.start.x) * first.ux + (pPositions[i].y - first.start.y) * first.uy;
                glyphs.push_back({ch, s, std::fabs(run.m_pMetrics[i].m_dWidth) * scale, IsCombiningMark(ch)});
            }
        }
    }
    // Letters of a proportional font on a fixed pitch: nearly every step from one letter
    // to the next a whole number of the same cell, while the letters' widths differ.
    double pitch = 0;
    if (bSpaced && glyphs.size() > c_nMinPitchGlyphs) {
        std::vector<double> steps;
        double wMin = 0, wMax = 0;
        double prev = 0;
        bool bFirst = true;
        for (CGlyph const& g : glyphs) {
            if (g.bMark)
                continue;
            if (bFirst) {
                wMin = wMax = g.w;
            } else {
                steps.push_back(g.s - prev);
                wMin = std::min(wMin, g.w);
                wMax = std::max(wMax, g.w);
            }
            prev = g.s;
            bFirst = false;
        }
        if (steps.size() >= c_nMinPitchGlyphs) {
            std::vector<double> sorted = steps;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                             sorted.end());
            double const p = sorted[sorted.size() / 2];
            size_t nOn = 0;
            for (double d : steps) {
                double const k = std::round(d / p);
                nOn += k >= 1 && std::fabs(d / p - k) <= c_dPitchSlack;
            }
            if (p > 0 && std::isfinite(p) && wMax - wMin > 0.15 * p && wMax <= 1.6 * p &&
                static_cast<double>(nOn) >= 0.9 * static_cast<double>(steps.size()))
                pitch = p;
        }
    }
    if (!(pitch > 0) || !(scale0 > 0)) {
        for (auto& pRun : line)
            m_ready.push_back(std::move(pRun));
        return;
    }
    // One run at the first one's start: each letter advancing to the next, and where the
    // pitch leaves cells empty a space (one in document order, one per cell laid out).
    auto merged = std::make_unique<CText>(*line.front());
    merged->Alloc(0);
    merged->m_codes.clear();
    size_t iPrevLetter = SIZE_MAX;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        CGlyph const& g = glyphs[k];
        if (!g.bMark && iPrevLetter != SIZE_MAX) {
            double const cells = std::round((g.s - glyphs[iPrevLetter].s) / pitch);
            int nSpaces = cells >= 2 ? static_cast<int>(std::min(cells - 1, 64.0)) : 0;
            if (m_nMode != eModeMonospace)
                nSpaces = std::min(nSpaces, 1);
            for (int i = 0; i < nSpaces; ++i)
                merged->Append(' ', 0, 0);
        }
        double const next = k + 1 < glyphs.size() ? glyphs[k + 1].s : g.s + g.w;
        merged->Append(g.ch, g.w / scale0, (next - g.s) / scale0);
        if (!g.bMark)
            iPrevLetter = k;
    }
    merged->m_dEndX = line.back()->m_dEndX;
    merged->m_dEndY = line.back()->m_dEndY;
    m_ready.push_back(std::move(merged));
}

void CTextExtractTraverser::WriteLine(std::vector<unsigned short>& line, size_t nKeep)
{
    if (line.empty())
        return;
    // Each stretch between line breaks (kept from field values) is a line of its own.
    size_t i = std::min(nKeep, line.size());
    while (i < line.size()) {
        size_t j = i;
        while (j < line.size() && line[j] != '\n')
            ++j;
        ToReadingOrder(line.data() + i, j - i);
        i = j + 1;
    }
    line.push_back(0);
    m_pOutput->Print("%S", line.data());
    line.clear();
}

bool CTextExtractTraverser::OnPageDocumentOrder(CContentExtractor& extractor)
{
    // Between two runs: a line feed when the second starts on another line, a space when
    // it goes on along the same line after a gap, nothing when it follows directly.
    CPlace prev;
    bool bFirst = true;
    std::vector<unsigned short> line;
    while (CText* pRun = NextText(extractor)) {
        CPlace const next = PlaceOf(*pRun);
        if (!bFirst) {
            double const dx = next.start.x - prev.end.x;
            double const dy = next.start.y - prev.end.y;
            // Along the previous run's direction, and across it.
            double const along = dx * prev.ux + dy * prev.uy;
            double const across = dy * prev.ux - dx * prev.uy;
            double const size = std::max(prev.size, next.size);
            double const space = prev.space > 0 ? prev.space : 0.25 * prev.size;
            double const gap = std::max(m_dSpaceFactor * space, c_dMinGap * prev.size);
            bool const bTurned = next.ux * prev.ux + next.uy * prev.uy < c_dSameDirection;
            // A run that starts with a combining mark goes on its letter's line, with no
            // space, wherever it was moved to sit on that letter.
            bool const bMark = IsCombiningMark(pRun->m_pText[0]) && !bTurned && std::fabs(across) <= size;
            if (bMark) {
            } else if (bTurned || !(std::fabs(across) <= c_dLineShift * size) || along < -c_dBackStep * prev.size) {
                WriteLine(line);
                m_pOutput->WriteChar('\n');
            } else if (along > gap && !prev.bEndsWithSpace && pRun->m_pText[0] != ' ') {
                line.push_back(' ');
            }
        }
        line.insert(line.end(), pRun->m_pText, pRun->m_pText + pRun->m_nLength);
        prev = next;
        bFirst = false;
        delete pRun;
    }
    WriteLine(line);
    m_pOutput->WriteChar('\f');
    return true;
}

bool CTextExtractTraverser::OnPageMonospace(CContentExtractor& extractor, CPage& page, CRect& cropBox)
{
    // Every run of the page, then sorted for reading. The order compare_text gives is
    // not a strict weak one, which std::sort may not be handed; qsort copes.
    CRuns held;
    while (CText* pRun = NextText(extractor))
        held.runs.push_back(pRun);

    // Lines are found across the direction most of the text runs in: a page whose
    // content is turned (a landscape table on an upright page) is laid out turned back.
    int const nQuarter = MainQuarter(held.runs);
    std::vector<CPlaced> placed;
    placed.reserve(held.runs.size());
    for (size_t i = 0; i < held.runs.size(); ++i)
        placed.push_back({i, Turned(UnraisedStart(*held.runs[i]), nQuarter)});
    g_dTolerance = m_dTolerance;
    if (placed.size() > 1)
        std::qsort(placed.data(), placed.size(), sizeof(CPlaced), ComparePlaced);

    bool const bTurned = m_bRotateToPageOrientation && (ReduceAngle(page.GetRotate()) % 180) == 90;
    double y = bTurned ? cropBox.right : cropBox.top;
    double x = 0;
    double x0 = 0;
    double dWidth = bTurned ? cropBox.top - cropBox.bottom : cropBox.right - cropBox.left;
    double dHeight = bTurned ? cropBox.right - cropBox.left : cropBox.top - cropBox.bottom;
    if (nQuarter != 0) {
        // The box turned with the text: lines start at its top, columns at its left.
        RUV::CRect const& box = m_ContentBox;
        CVector const corners[4] = {Turned(CVector(box.left, box.bottom), nQuarter),
                                    Turned(CVector(box.right, box.bottom), nQuarter),
                                    Turned(CVector(box.right, box.top), nQuarter),
                                    Turned(CVector(box.left, box.top), nQuarter)};
        double left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
        for (CVector const& c : corners) {
            left = std::min(left, c.x);
            right = std::max(right, c.x);
            bottom = std::min(bottom, c.y);
            top = std::max(top, c.y);
        }
        y = top;
        x0 = left;
        dWidth = right - left;
        dHeight = top - bottom;
    }
    bool const bStepped = m_LineHeight.has_value() && *m_LineHeight > 0;
    double const dLineHeight = bStepped ? *m_LineHeight : 0;
    // A run far beyond the page (or a tiny cell) would otherwise ask for billions of
    // spaces or line feeds: no run gets more than the page has cells.
    int const nColumns = m_dAdvanceWidth > 0 ? CellsOf(dWidth, m_dAdvanceWidth) : 1;
    int const nRows = bStepped ? CellsOf(dHeight, dLineHeight) : 1;

    std::vector<unsigned short> line;
    auto const endLine = [&] {
        size_t nIndent = 0;
        while (nIndent < line.size() && line[nIndent] == ' ')
            ++nIndent;
        WriteLine(line, nIndent);
        m_pOutput->WriteChar('\n');
    };
    CPlace last;
    bool bLineRun = false;
    for (CPlaced& item : placed) {
        // The holder deletes what the loop has not taken yet.
        CText* const p = held.runs[item.nIndex];
        held.runs[item.nIndex] = nullptr;
        std::unique_ptr<CText> const owned(p);
        if (p->m_nLength <= 0)
            continue;
        CVector const pos(item.pos.x - x0, item.pos.y);
        CPlace const here = PlaceOf(*p);
        // A run that goes on right where the one before on this line ended (a change of
        // rise split them: Nastaliq's cascade, a raised mark) joins it without a space.
        bool bJoined = false;
        if (bLineRun && !(y > pos.y + m_dTolerance)) {
            double const dx = here.start.x - last.end.x;
            double const dy = here.start.y - last.end.y;
            double const along = dx * last.ux + dy * last.uy;
            double const across = dy * last.ux - dx * last.uy;
            double const size = std::max(last.size, here.size);
            double const space = last.space > 0 ? last.space : 0.25 * last.size;
            bJoined = last.ux * here.ux + last.uy * here.uy >= c_dSameDirection &&
                      std::fabs(across) <= c_dLineShift * size && along >= -c_dBackStep * last.size &&
                      along <= std::max(m_dSpaceFactor * space, c_dMinGap * last.size) && !last.bEndsWithSpace;
        }
        last = here;
        bLineRun = true;
        if (bJoined) {
            line.insert(line.end(), p->m_pText, p->m_pText + p->m_nLength);
            x += p->m_nLength * m_dAdvanceWidth;
            continue;
        }
        if (y > pos.y + m_dTolerance) {
            if (bStepped) {
                int n = 0;
                do {
                    endLine();
                    y -= dLineHeight;
                } while (y > pos.y + m_dTolerance && ++n < nRows);
                if (y > pos.y + m_dTolerance)
                    y = pos.y;
            } else {
                endLine();
            }
            x = 0;
        }
        if (m_dAdvanceWidth > 0) {
            int n = 0;
            do {
                line.push_back(' ');
                x += m_dAdvanceWidth;
            } while (pos.x > x && ++n < nColumns);
            if (pos.x > x)
                x = pos.x;
        } else {
            line.push_back(' ');
        }
        line.insert(line.end(), p->m_pText, p->m_pText + p->m_nLength);
        x += p->m_nLength * m_dAdvanceWidth;
        if (!bStepped)
            y = pos.y;
    }
    size_t nIndent = 0;
    while (nIndent < line.size() && line[nIndent] == ' ')
        ++nIndent;
    WriteLine(line, nIndent);
    m_pOutput->WriteChar('\f');
    return true;
}

bool CTextExtractTraverser::OnResources(CObjectPtr const& pResources)
{
    if (!RUV::IsObjectAddress(pResources.get()) || !pResources->IsDictionary())
        return true;
    CObjectPtr const pFonts = pResources->GetEntry("Font");
    if (pFonts->IsDictionary())
        for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i)) {
            CObjectPtr const pFont = pFonts->GetValue(i);
            if (pFont->IsDictionary())
                CFont::Create(m_pDocument, pFont);
        }
    if (m_nResourceDepth >= c_nMaxResourceDepth)
        return true;
    ++m_nResourceDepth;
    struct CDepth {
        int& n;
        ~CDepth() { --n; }
    } const depth{m_nResourceDepth};

    // Forms and coloured tiling patterns carry resources of their own. One being walked
    // further up (locked) is passed over, so forms that use each other end.
    auto const enter = [this](CObjectPtr const& pObject, bool bPattern) {
        if (!RUV::IsObjectAddress(pObject.get()) || pObject->IsLocked())
            return;
        int const nObject = pObject->GetObjNumber();
        if (nObject > 0 && !m_prepared.insert(nObject).second)
            return;
        CObjectLockGuard const lock(pObject, false);
        bool bWalk;
        if (bPattern)
            bWalk = pObject->GetEntry("PatternType")->GetIntegerValue() == 1 &&
                    pObject->GetEntry("PaintType")->GetIntegerValue() == 1;
        else
            bWalk = pObject->GetEntry("Subtype")->NameIs("Form");
        if (bWalk && pObject->GetIndex("Resources") >= 0)
            OnResources(pObject->GetEntry("Resources"));
    };
    CObjectPtr const pXObjects = pResources->GetEntry("XObject");
    if (pXObjects->IsDictionary())
        for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd(); i = pXObjects->GetNext(i))
            enter(pXObjects->GetValue(i), false);
    CObjectPtr const pPatterns = pResources->GetEntry("Pattern");
    if (pPatterns->IsDictionary())
        for (int i = pPatterns->GetBegin(); i != pPatterns->GetEnd(); i = pPatterns->GetNext(i))
            enter(pPatterns->GetValue(i), true);
    return true;
}

} // namespace PDF
