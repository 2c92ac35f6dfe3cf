// Helpers of the content-parser tests: a one-page document with the resources the
// tests name, a recording parser that writes one line per callback (with the tracked
// state where it matters), and parsing of content given as text.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "document/pdftrees_testutil.h"
#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pdfcontenttest {

// Rounds to two decimals and strips what carries no information, so expected strings stay short:
// 1.50 becomes "1.5", and 100.00 loses its zeros up to the point and then the point, leaving
// "100". The point stops the loop, so zeros of the whole part survive.
inline std::string Fmt(double d)
{
    // Anything that would round to zero is made exactly zero first; otherwise -0.001 would print
    // as "-0.00" and end up as "-0", which differs from "0" in a text comparison.
    if (std::fabs(d) < 0.005)
        d = 0;
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.2f", d);
    std::string s = sz;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

inline std::string Matrix(PDF::CTransformMatrix const& m)
{
    return Fmt(m.a) + "," + Fmt(m.b) + "," + Fmt(m.c) + "," + Fmt(m.d) + "," + Fmt(m.e) + "," + Fmt(m.f);
}

// The length is passed explicitly, so content with zero bytes in it, such as inline image data,
// reaches the stream whole.
inline PDF::CByteStreamPtr Bytes(std::string const& s)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(s.data(), static_cast<unsigned long>(s.size())));
}

// One line per callback into a shared log; nested form parsers share it.
class CRecorder : public PDF::CContentParser {
public:
    // With a null pLog the recorder writes to its own m_own; a nested one is given its parent's
    // log. Since m_pLog may point into this very object, a recorder must stay where it was
    // constructed, which is why it is handed around by pointer.
    CRecorder(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, PDF::CRect const& rect,
              int nRotation, std::vector<std::string>* pLog)
        : PDF::CContentParser(pDocument, pStream, rect, nRotation), m_pLog(pLog ? pLog : &m_own)
    {
    }

    std::vector<std::string>& Log() { return *m_pLog; }
    // Joins the log with "|" so a test can compare a whole run with one string, for example "m 1
    // 2|l 3 4|S".
    std::string Joined() const
    {
        std::string out;
        for (auto const& s : *m_pLog)
            out += (out.empty() ? "" : "|") + s;
        return out;
    }
    using PDF::CContentParser::m_bIgnoreOptionalContent;
    using PDF::CContentParser::m_GraphicsState;
    using PDF::CContentParser::m_GraphicsStateStack;
    using PDF::CContentParser::m_iVisibility;
    using PDF::CContentParser::m_bNothingPainted;
    using PDF::CContentParser::m_nOperands;
    using PDF::CContentParser::m_nOperandCapacity;

    // Paint lines in the peer format: the path and the state it is painted with.
    bool m_bPeerFormat = false;

protected:
    void Add(std::string const& s) { m_pLog->push_back(s); }
    // Builds the part of a peer line that describes the graphics state. The stroke or the fill
    // colour is chosen by bStroke, and line width and dash appear for strokes only. A missing
    // colour space prints as "none".
    std::string State(char const* szKind, bool bStroke)
    {
        PDF::CGraphicsState const& gs = m_GraphicsState;
        PDF::CTransformMatrix ctm = gs.m_ctm;
        // Turns the matrix to a y axis pointing down from the page top: y becomes top - y, so with
        // a top of 792 an identity matrix prints as "1,0,0,-1,0,792". It works on a copy, as the
        // parser still needs its own matrix.
        ctm.RightMultiply(PDF::CTransformMatrix(1, 0, 0, -1, 0, m_rcPage.top));
        PDF::CColorSpace* pSpace = bStroke ? gs.m_pStrokeColorSpace : gs.m_pFillColorSpace;
        PDF::CColor const& c = bStroke ? gs.m_strokeColor : gs.m_fillColor;
        std::string color;
        for (int i = 0; i < c.m_nCount; ++i)
            color += (i ? "," : "") + Fmt(c.m_aComponents[i]);
        std::string s = std::string(szKind) + " cs=" + (pSpace ? pSpace->GetName() : "none") + " color=" + color;
        if (bStroke) {
            s += " lw=" + Fmt(gs.m_dLineWidth) + " dash=";
            for (int i = 0; i < gs.m_iDashCount; ++i)
                s += (i ? "," : "") + Fmt(gs.m_aDash[i]);
            s += " phase=" + Fmt(gs.m_dDashPhase);
        }
        s += " ctm=" + Matrix(ctm);
        return s;
    }
    // Writes one line with the state and the collected path, then empties the path so the next one
    // starts clean. A caller that paints the same path twice has to keep a copy.
    void Paint(char const* szKind, bool bStroke)
    {
        Add(State(szKind, bStroke) + " pts=" + m_path);
        m_path.clear();
    }
    void Point(std::string const& s)
    {
        if (!m_path.empty())
            m_path += " ";
        m_path += s;
    }

    PDF::CContentParser* OnCreate(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                  PDF::CRect const& rect, int nRotation) override
    {
        // The nested recorder gets this one's log, so its lines fall in call order among the
        // parent's. It must not be used after the recorder that owns the log is gone.
        auto* p = new CRecorder(pDocument, pStream, rect, nRotation, m_pLog);
        p->m_bPeerFormat = m_bPeerFormat;
        // State flips y about m_rcPage.top, so a nested recorder takes over the parent's page
        // rectangle, whatever rect it was created with; lines from inside a form then use the same
        // coordinates as the page.
        p->m_rcPage = m_rcPage;
        return p;
    }
    // In peer format the path callbacks only collect segments in m_path, and nothing reaches the
    // log until a paint callback. In the plain format each call is logged at once.
    void OnMove(double x, double y) override
    {
        if (m_bPeerFormat)
            return Point("M" + Fmt(x) + "," + Fmt(y));
        Add("m " + Fmt(x) + " " + Fmt(y));
    }
    void OnLine(double x, double y) override
    {
        if (m_bPeerFormat)
            return Point("L" + Fmt(x) + "," + Fmt(y));
        Add("l " + Fmt(x) + " " + Fmt(y));
    }
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        if (m_bPeerFormat)
            return Point("C" + Fmt(x1) + "," + Fmt(y1) + "," + Fmt(x2) + "," + Fmt(y2) + "," + Fmt(x3) + "," +
                         Fmt(y3));
        Add("c " + Fmt(x1) + " " + Fmt(y1) + " " + Fmt(x2) + " " + Fmt(y2) + " " + Fmt(x3) + " " + Fmt(y3));
    }
    void OnRectangle(double x, double y, double w, double h) override
    {
        // A rectangle is spelled out as its segments: 10 20 30 40 gives "M10,20 L40,20 L40,60
        // L10,60 Z".
        if (m_bPeerFormat) {
            Point("M" + Fmt(x) + "," + Fmt(y));
            Point("L" + Fmt(x + w) + "," + Fmt(y));
            Point("L" + Fmt(x + w) + "," + Fmt(y + h));
            Point("L" + Fmt(x) + "," + Fmt(y + h));
            Point("Z");
            return;
        }
        Add("re " + Fmt(x) + " " + Fmt(y) + " " + Fmt(w) + " " + Fmt(h));
    }
    void OnClosePath() override
    {
        if (m_bPeerFormat)
            return Point("Z");
        Add("h");
    }
    void OnStroke() override
    {
        if (m_bPeerFormat)
            return Paint("stroke", true);
        Add("S");
    }
    void OnFill() override
    {
        if (m_bPeerFormat)
            return Paint("fill", false);
        Add("f");
    }
    void OnStrokeAndFill() override
    {
        if (m_bPeerFormat) {
            // Paint clears m_path, so the path is kept and put back; without this the stroke line
            // would have no points. The fill line comes first, then the stroke line.
            std::string const path = m_path;
            Paint("fill", false);
            m_path = path;
            Paint("stroke", true);
            return;
        }
        Add("B");
    }
    void OnEndPath() override
    {
        if (m_bPeerFormat) {
            // A path ended without painting gives no peer line, but it must still be dropped, or
            // its points would be prefixed to the next painted path.
            m_path.clear();
            return;
        }
        Add("n");
    }
    void OnIntersectClipping() override
    {
        if (!m_bPeerFormat)
            Add("W");
    }
    void OnFillMode(bool b) override
    {
        if (!m_bPeerFormat)
            Add(b ? "eo" : "nz");
    }
    // The line is written before the base call, so x and y are the text matrix as it stands at the
    // start of the string. They are the matrix's own offsets; the page transform is given
    // separately as ctm.
    void OnShowText(PDF::CString const& s) override
    {
        if (m_bPeerFormat) {
            PDF::CTransformMatrix const& tm = m_GraphicsState.m_textMatrix;
            Add(State("text", false) + " x=" + Fmt(tm.e) + " y=" + Fmt(tm.f));
        } else {
            Add("Tj " + std::string(reinterpret_cast<char const*>(s.GetData()), s.GetLength()));
        }
        PDF::CContentParser::OnShowText(s);
    }
    void OnShowTextWithAdjustment(PDF::CContentOperand* p, int n) override
    {
        if (m_bPeerFormat) {
            // The first string's start, as the peer gives its first glyph.
            PDF::CTransformMatrix const saved = m_GraphicsState.m_textMatrix;
            // Applies the numbers ahead of the first non-empty string, then logs one line and
            // stops. For [-200 () (A) 50 (B)] the -200 is applied, the empty string is skipped,
            // and the line gives the position of A. An array without a non-empty string logs
            // nothing.
            for (int i = 0; i < n; ++i) {
                if (p[i].m_iKind == PDF::CScanner::eTokenString && p[i].m_String.GetLength() > 0) {
                    PDF::CTransformMatrix const& tm = m_GraphicsState.m_textMatrix;
                    Add(State("text", false) + " x=" + Fmt(tm.e) + " y=" + Fmt(tm.f));
                    break;
                }
                if (p[i].m_iKind == PDF::CScanner::eTokenInteger || p[i].m_iKind == PDF::CScanner::eTokenReal)
                    OnAdjustment(p[i].m_dValue);
            }
            // The base call below receives the same operands again, so the text matrix is put
            // back; otherwise the leading adjustments would count twice.
            m_GraphicsState.m_textMatrix = saved;
        } else {
            Add("TJ " + std::to_string(n));
        }
        PDF::CContentParser::OnShowTextWithAdjustment(p, n);
    }
    void OnInlineImage(PDF::CObjectPtr const& p) override
    {
        if (m_bPeerFormat) {
            Add(State("image", false));
            return;
        }
        // The log gets only the byte count, and the bytes themselves go to m_lastImage. Without a
        // valid stream the line is "BI 0" and m_lastImage becomes empty.
        PDF::CByteStreamPtr const pData = p->GetStream();
        std::string data;
        if (pData.IsValid()) {
            pData->Reset();
            unsigned char b[256];
            uint64_t n;
            while ((n = pData->Read(b, sizeof b)) > 0)
                data.append(reinterpret_cast<char*>(b), n);
        }
        Add("BI " + std::to_string(data.size()));
        m_lastImage = data;
    }
    void OnInvokeImageXObject(char const* sz) override
    {
        PDF::CContentParser::OnInvokeImageXObject(sz);
        if (m_bPeerFormat)
            Add(State("image", false));
        else
            Add("image " + std::string(sz));
    }
    void OnInvokeFormXObject(char const* sz) override
    {
        // Logged ahead of the base call, so the "form" line stands before whatever a nested
        // recorder adds during that call.
        if (!m_bPeerFormat)
            Add("form " + std::string(sz));
        PDF::CContentParser::OnInvokeFormXObject(sz);
    }
    void OnFillWithShading(char const* sz) override
    {
        if (m_bPeerFormat)
            Add(State("shade", false));
        else
            Add("sh " + std::string(sz));
    }
    void OnBeginMarkedContent(char const* szTag, PDF::CContentOperand* p, int n) override
    {
        // The number after the tag is n; " k" and the kind of the first operand follow only when p
        // is not null. The kind is printed as its numeric enum value, so expected strings depend
        // on that enum's order.
        if (!m_bPeerFormat)
            Add("BMC " + std::string(szTag) + " " + std::to_string(n) + (p ? " k" + std::to_string(p->m_iKind) : ""));
        PDF::CContentParser::OnBeginMarkedContent(szTag, p, n);
    }
    void OnDesignateMarkedContentPoint(char const* szTag, PDF::CContentOperand*, int n) override
    {
        if (!m_bPeerFormat)
            Add("MP " + std::string(szTag) + " " + std::to_string(n));
    }
    void OnEndMarkedContent() override
    {
        if (!m_bPeerFormat)
            Add("EMC");
        PDF::CContentParser::OnEndMarkedContent();
    }
    void OnBeginText() override
    {
        if (!m_bPeerFormat)
            Add("BT");
        PDF::CContentParser::OnBeginText();
    }
    void OnEndText() override
    {
        if (!m_bPeerFormat)
            Add("ET");
        PDF::CContentParser::OnEndText();
    }
    // The base takes the matrix by non-const reference, so it is logged first, as it was passed
    // in.
    void OnTextMatrix(PDF::CTransformMatrix& m) override
    {
        if (!m_bPeerFormat)
            Add("Tm " + Matrix(m));
        PDF::CContentParser::OnTextMatrix(m);
    }
    void OnDashPattern(double* p, int n, double phase) override
    {
        if (!m_bPeerFormat) {
            // A null array is marked and not read: [3 2] with phase 1 gives "d 2 3 2 1", while a
            // null pointer with n = 0 and phase 0 gives "d 0 null 0".
            std::string s = "d " + std::to_string(n) + (p ? "" : " null");
            for (int i = 0; p && i < n; ++i)
                s += " " + Fmt(p[i]);
            Add(s + " " + Fmt(phase));
        }
        PDF::CContentParser::OnDashPattern(p, n, phase);
    }
    void OnLineCap(int n) override
    {
        if (!m_bPeerFormat)
            Add("J " + std::to_string(n));
        PDF::CContentParser::OnLineCap(n);
    }
    void OnLineWidth(double d) override
    {
        if (!m_bPeerFormat)
            Add("w " + Fmt(d));
        PDF::CContentParser::OnLineWidth(d);
    }
    void OnFlatnessTolerance(double d) override
    {
        if (!m_bPeerFormat)
            Add("i " + Fmt(d));
        PDF::CContentParser::OnFlatnessTolerance(d);
    }
    void OnFont(char const* sz, double d) override
    {
        if (!m_bPeerFormat)
            Add("Tf " + std::string(sz) + " " + Fmt(d));
        PDF::CContentParser::OnFont(sz, d);
    }
    void OnGlyphWidth(double wx, double wy) override
    {
        if (!m_bPeerFormat)
            Add("d0 " + Fmt(wx) + " " + Fmt(wy));
    }

public:
    // Bytes of the latest inline image seen by this recorder in the plain format. Unlike the log
    // it isn't shared, so an image inside a nested form isn't found here on the outer recorder.
    std::string m_lastImage;

private:
    std::vector<std::string>* m_pLog;
    std::vector<std::string> m_own;
    // Segments collected since the last paint or path end; used in peer format only.
    std::string m_path;
};

// A document opened over a one-page file with the page resources and extra objects.
struct CDocFixture {
    // The order of these members matters: document takes the handler's address, so the handler is
    // constructed before it and destroyed after it, and page goes first of all.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;

    // The three fixed objects are numbered 1 to 3, as their references show, so the first entry of
    // extra is object 4: resources can name it as "4 0 R", the next as "5 0 R".
    CDocFixture(std::string const& resources = "<< >>", std::vector<std::string> const& extra = {},
                std::string const& name = "content.pdf")
    {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " >>",
        };
        objects.insert(objects.end(), extra.begin(), extra.end());
        // Counts fixtures across the process, so each opens under a different name even when tests
        // use the default: "0content.pdf", "1content.pdf" and so on.
        static int n = 0;
        // A failed open is reported as a test failure but doesn't stop the constructor; the fatal
        // ASSERT form can't be used in one.
        EXPECT_TRUE(pdftreetest::OpenBytes(document, std::to_string(n++) + name, pdfdoctest::MakePdf(objects)));
        page = document.GetPage(1);
    }

    // Parses the content in the page's resources; the recorder keeps the log.
    std::unique_ptr<CRecorder> Parse(std::string const& content, bool* pResult = nullptr, bool bPeer = false)
    {
        PDF::CByteStreamPtr const pStream = Bytes(content);
        // The rectangle equals the MediaBox written by the constructor. The null log makes the
        // recorder keep its own, so the lines of separate Parse calls don't mix.
        auto p = std::make_unique<CRecorder>(&document, pStream.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
        // Has to be set before ParseContent, as the callbacks read it while parsing runs.
        p->m_bPeerFormat = bPeer;
        PDF::CParserContext context(&document, page.GetResources());
        bool const b = p->ParseContent(&context, false);
        if (pResult)
            *pResult = b;
        // The recorder is returned even when parsing failed, so a test can check the lines logged
        // up to then. The stream and context were locals of this call, so use the result for its
        // log and state, and not beyond the fixture's life.
        return p;
    }
};

} // namespace pdfcontenttest
