// Helpers of the interpreter tests: a consumer that writes one line per callback (with
// the arguments that matter), and a parse of content given as text, in one pass or in
// slices.
#pragma once

#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsoperators.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstatestack.h>

#include "content/pdfcontent_testutil.h"

#include <chrono>
#include <string>
#include <vector>

namespace pdfdoctest_interp {

using pdfcontenttest::Fmt;

// The result has the form cs[components]aAlpha, with op at the end when overprint is on. A paint
// without a colour space starts with none but still lists its components, so expected texts need
// the brackets in both cases.
inline std::string PaintStr(PDFDOC::CPaint const& paint)
{
    std::string out = paint.m_pColorSpace ? "cs" : "none";
    out += "[";
    for (int i = 0; i < paint.m_Color.m_nCount; ++i)
        out += (i ? " " : "") + Fmt(paint.m_Color.m_aComponents[i]);
    out += "]a" + Fmt(paint.m_dAlpha) + (paint.m_bOverprint ? "op" : "");
    return out;
}

// Each callback adds exactly one entry in the order of the calls, so a comparison of the joined
// log checks the sequence as well as the arguments. Changing the wording of an entry changes the
// expected text of the tests that compare it.
class CRecordingConsumer : public PDFDOC::IGraphicsOperators {
public:
    void Save() override { m_log.push_back("Save"); }
    void Restore() override { m_log.push_back("Restore"); }
    void ModifyTransform(PDF::CTransformMatrix const& m) override
    {
        m_log.push_back("ModifyTransform " + pdfcontenttest::Matrix(m));
    }
    void SetSoftMask(PDF::CResources&, PDF::CObjectPtr const& p, PDFDOC::CGraphicsState const&) override
    {
        // Only the presence of the mask object is logged; its contents do not show.
        m_log.push_back(std::string("SetSoftMask ") + (p ? "object" : "none"));
    }
    void PaintPath(PDF::CResources&, RUV::CPath const& path, PDFDOC::CPaint const& fill, TPDFFillRule iFillRule,
                   PDFDOC::CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip, TPDFFillRule iClipRule,
                   double dFlatness, PDFDOC::CColorParams const&, double dSmoothness) override
    {
        // The fields have a fixed order: point count, fill paint and rule, stroke paint and width,
        // clip, flatness, smoothness. The clip part appears only when bClip is set, so a path that
        // does not clip never shows its clip rule.
        m_log.push_back("PaintPath n" + std::to_string(path.GetCount()) + " fill " + PaintStr(fill) + " r" +
                        std::to_string(iFillRule) + " stroke " + PaintStr(stroke) + " w" +
                        Fmt(shape.m_dLineWidth) + (bClip ? " clip" + std::to_string(iClipRule) : "") + " i" +
                        Fmt(dFlatness) + " sm" + Fmt(dSmoothness));
    }
    void PaintImage(PDF::CResources&, PDF::CImage&, bool, PDFDOC::CColorParams const&, double, bool bInline) override
    {
        m_log.push_back(std::string("PaintImage") + (bInline ? " inline" : ""));
    }
    void PaintImageMask(PDF::CResources&, PDF::CImage&, PDFDOC::CPaint const& paint, PDFDOC::CColorParams const&,
                        double, bool bInline) override
    {
        m_log.push_back("PaintImageMask " + PaintStr(paint) + (bInline ? " inline" : ""));
    }
    void PaintForm(PDF::CResources&, PDF::CObjectPtr const&, PDFDOC::CGraphicsState const&) override
    {
        m_log.push_back("PaintForm");
    }
    void PaintGroup(PDF::CResources&, PDF::CObjectPtr const&, PDFDOC::CGraphicsState const&, bool,
                    PDFDOC::CColorParams const&, double) override
    {
        m_log.push_back("PaintGroup");
    }
    void PaintShading(PDF::CResources&, PDF::CObjectPtr const&, bool, PDFDOC::CColorParams const&, double,
                      double dSmoothness) override
    {
        m_log.push_back("PaintShading sm" + Fmt(dSmoothness));
    }
    // Without knockout the entry is "BeginText " with the space kept at the end, and expected
    // texts must contain that space.
    void BeginText(bool bKnockout) override { m_log.push_back(std::string("BeginText ") + (bKnockout ? "ko" : "")); }
    void EndText() override { m_log.push_back("EndText"); }
    void PaintText(PDF::CResources&, PDFDOC::CGraphicsState const&, PDF::CContentOperand const*, int nOperands,
                   PDF::CTransformMatrix const& tm, PDFDOC::CTextParams const&, PDFDOC::CPaint const&,
                   PDFDOC::CPaint const&, DOC::CStrokeShape const&, bool, double, PDFDOC::CColorParams const&,
                   double) override
    {
        // The first number counts the operands and not the characters; the matrix is the tm
        // argument alone.
        m_log.push_back("PaintText " + std::to_string(nOperands) + " " + pdfcontenttest::Matrix(tm));
    }
    void End(PDFDOC::CGraphicsStateStack& stack) override
    {
        // End is the only callback that receives the stack, so the record of parameters read
        // without being set is copied here. If End is not called, m_nUsed stays 0.
        m_nUsed = stack.GetUsedButNotSet();
        m_log.push_back("End");
    }

    std::string Joined() const
    {
        std::string out;
        // Entries are never empty, so an empty result marks the first one: Save followed by End
        // gives "Save|End".
        for (auto const& s : m_log)
            out += (out.empty() ? "" : "|") + s;
        return out;
    }

    std::vector<std::string> m_log;
    uint32_t m_nUsed = 0;
};

// Lists the codes of the handler's records in their order, each as eight hexadecimal digits. Eight
// digits and the terminator take 9 of the 16 characters.
inline std::string Codes(vorlex_test::CRecordingHandler const& h)
{
    std::string out;
    for (auto const& r : h.m_records) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%08X", r.code);
        out += (out.empty() ? "" : " ") + std::string(sz);
    }
    return out;
}

struct SParse {
    bool bResult = false;
    // Counts the calls that returned before the parse had ended. The call that ends it is not
    // counted, so a parse finished by its first call gives 0.
    int nSlices = 0;
    std::string log;
    uint32_t nUsed = 0;
};

// Parses the content over the fixture page's resources; a negative slice count asks for
// one pass, otherwise slices of the given CPU time until the parse ends.
inline SParse Parse(pdfcontenttest::CDocFixture& fx, std::string const& content, bool bSliced = false,
                    std::chrono::nanoseconds slice = std::chrono::nanoseconds(0),
                    PDFDOC::CGraphicsState const* pInitial = nullptr, uint32_t option = 0)
{
    // The parser gets only the raw pointer, so the stream is held here until the parse is over.
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes(content);
    PDF::CResources resources(fx.page.GetResources());
    PDFDOC::CContentStreamParser parser(&fx.document, pStream.get(), resources, pInitial, true,
                                        RUV::CTransformMatrix());
    // In a sliced parse the same consumer has to last from the begin call to the final slice, and
    // its log runs on across the slices.
    CRecordingConsumer consumer;
    SParse out;
    if (!bSliced) {
        // One pass ignores the slice time and leaves nSlices at 0.
        out.bResult = parser.ParseContent(&consumer, option);
    } else {
        parser.SetSlice(slice);
        EXPECT_TRUE(parser.BeginParseContent(&consumer, option));
        // Bounded: a run-away shows as a failure, not a hang.
        while (!parser.ContinueParseContent() && out.nSlices < 10'000'000)
            ++out.nSlices;
        // The continue call reports the end and not success, so the result comes from the abort
        // state.
        out.bResult = !parser.IsAborted();
    }
    // Both ways fill the same fields, so a sliced parse can be compared directly with one in a
    // single pass.
    out.log = consumer.Joined();
    out.nUsed = consumer.m_nUsed;
    return out;
}

} // namespace pdfdoctest_interp
