// Paths driven by bytes: each byte picks a builder (move, line, curve, rectangle, circle,
// ellipse, arc with any angles, close, reset, copy), the bytes after it give the operands.
// Every few steps the path is measured under a matrix (the box must hold every point)
// and, at the end, replayed into the content writer and written in the graphics form;
// the content must then parse in our content parser without a single report.
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/content/pdfgraphics_path.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"
#include "pdffuzz_page.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds one CPath from the input and checks it in three ways: limits after each step, boxes
// against points transformed here, and a parse of its written form. The content generator's output
// and the text of AppendContent are joined into one stream, so a single parse covers both writers.
// The opened page is made once and supplies the document, the resources and the handler whose
// report count must stay zero.
std::string MakePdf()
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

using CPage = pdffuzz::COpenedPage<pdffuzz::CCountingHandler>;

class CInput : public pdffuzz::CMixedInput {
public:
    using CMixedInput::CMixedInput;
    // Angles: ordinary, huge, or not finite at all.
    double Angle()
    {
        // One byte chooses both kind and sign: 1 gives minus infinity, while 21 (0x15) has bit
        // 0x10 set and gives plus infinity. Six of the ten remainders give ordinary angles.
        unsigned const sel = Byte();
        switch (sel % 10) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return (sel & 0x10) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        case 2:
            return Number() * 1e290;
        case 3:
            return Number() * 1e6;
        default:
            return Number() / 10;
        }
    }
};

[[noreturn]] void Fail(char const* szWhat)
{
    std::fprintf(stderr, "%s\n", szWhat);
    std::abort();
}

// Transforms every point itself and requires the box from GetBBox to hold it with the margin. An
// empty path makes no comparison, so its box may be anything.
void CheckBox(PDF::CPath const& path, PDF::CTransformMatrix const& m, double extra)
{
    PDF::CRect box;
    path.GetBBox(box, m, extra);
    // The margin is the vector (extra, extra) sent through the matrix without its translation.
    // With a = 2, c = -2 and extra = 1 the terms cancel and mx is 0, so no horizontal margin is
    // asked for.
    double const mx = std::fabs(m.a * extra + m.c * extra), my = std::fabs(m.b * extra + m.d * extra);
    for (int i = 0; i < path.m_nLength; ++i) {
        double const x = m.a * path.m_pPoints[i].x + m.c * path.m_pPoints[i].y + m.e;
        double const y = m.b * path.m_pPoints[i].x + m.d * path.m_pPoints[i].y + m.f;
        // Large operands can overflow, and a point that is not finite has no place a box could
        // hold.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        // There is no tolerance: a bound that is rounded inwards by the smallest step fails.
        if (x - mx < box.left || x + mx > box.right || y - my < box.bottom || y + my > box.top)
            Fail("a point outside the box");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static CPage* pPage = new CPage(MakePdf());
    CInput in(data, size);
    // The argument runs from -8 to 247, so the constructor also meets zero and negative values.
    PDF::CPath path(static_cast<int32_t>(in.Byte()) - 8);
    for (int nSteps = 0; in.More() && nSteps < 512; ++nSteps) {
        switch (in.Byte() % 13) {
        case 0:
            path.MoveTo(in.Number(), in.Number());
            break;
        case 1:
            path.LineTo(in.Number(), in.Number());
            break;
        case 2: {
            double v[6];
            for (double& d : v)
                d = in.Number();
            path.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        }
        case 3:
            path.Rectangle(in.Number(), in.Number(), in.Number(), in.Number());
            break;
        case 4:
            path.Circle(in.Number(), in.Number(), in.Number());
            break;
        case 5:
            path.Ellipse(in.Number(), in.Number(), in.Number(), in.Number());
            break;
        case 6: {
            double const x = in.Number(), y = in.Number(), w = in.Number(), h = in.Number();
            double const a = in.Angle(), b = in.Angle();
            // Taken before the call to measure what the arc adds. A refused arc must add nothing,
            // and an accepted one at most 2 + 3 * 129 = 389 points, three for each curve segment.
            int32_t const nBefore = path.m_nLength;
            bool const bDrawn = path.Arc(x, y, w, h, a, b, in.Byte() & 1);
            if (!bDrawn && path.m_nLength != nBefore)
                Fail("a refused arc appended points");
            // At most 16 turns: 129 segments, a move and a line.
            if (path.m_nLength - nBefore > 2 + 3 * 129)
                Fail("an arc beyond 129 segments");
            break;
        }
        case 7:
            path.CloseSubpath();
            break;
        case 8:
            path.m_iFillRule = static_cast<int32_t>(in.Byte() & 1);
            break;
        case 9: {
            // Covers copy construction, comparison and assignment. Later steps go on with the
            // assigned path, so a fault in its storage would show there.
            PDF::CPath copy(path);
            if (!(copy == path))
                Fail("a copy differs");
            path = copy;
            break;
        }
        case 10:
            // One byte in eight empties the path by its length alone; fill rule, closed flag and
            // capacity stay as they were for the next builder.
            if (in.Byte() % 8 == 0)
                path.m_nLength = 0;
            break;
        case 11: {
            PDF::CTransformMatrix const m(in.Number(), in.Number(), in.Number(), in.Number(), in.Number(),
                                          in.Number());
            CheckBox(path, m, in.Number());
            break;
        }
        default:
            path.Rectangle(RUV::CRect(in.Number(), in.Number(), in.Number(), in.Number()));
            break;
        }
        // Checked after every step, so a failure points to the builder that just ran.
        if (path.m_nLength > path.m_nCapacity)
            Fail("length beyond capacity");
    }
    CheckBox(path, PDF::CTransformMatrix(), 1);

    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        PDF::CContentGenerator g(pOut.get());
        // The path may be empty here, and the paint call below is made all the same; the stream
        // must still parse without a report.
        path.Generate(&g);
        g.SetFillMode(path.m_iFillRule == 1);
        switch (size % 4) {
        case 0:
            g.StrokePath();
            break;
        case 1:
            g.FillPath();
            break;
        case 2:
            // In PDF the clip operator stands between the path and the operator that paints or
            // ends it, hence this order.
            g.SetClipPath();
            g.StrokeAndFillPath();
            break;
        default:
            g.EndNoPaintPath();
            break;
        }
        if (!g.EndStream())
            std::abort();
    }
    std::string graphics;
    path.AppendContent(graphics, size & 1);
    // AppendContent's text gets its final operator here: s closes and strokes, n ends the path
    // unpainted. Empty text gets none, as the operator would have no path before it.
    if (!graphics.empty())
        graphics += path.m_bClosed ? "s\n" : "n\n";
    pOut->Seek(0);
    std::string content(static_cast<size_t>(pOut->GetLength()), '\0');
    // An empty stream skips the read, and the graphics form then stands alone in the content.
    if (!content.empty())
        pOut->ReadAll(reinterpret_cast<unsigned char*>(content.data()), content.size());
    content += graphics;
    PDF::CByteStreamPtr const pIn(new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));

    PDF::CContentParser parser(&pPage->document, pIn.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CParserContext context(&pPage->document, pPage->page.GetResources());
    bool const bParsed = parser.ParseContent(&context, false);
    // The count is compared with zero although the handler serves all runs: a run with a report
    // aborts, so the next one starts from zero.
    if (!bParsed || pPage->handler.m_nReports != 0) {
        std::fprintf(stderr, "written content reported 0x%08X\n", pPage->handler.m_nLast);
        std::fwrite(content.data(), 1, content.size(), stderr);
        std::abort();
    }
    return 0;
}
