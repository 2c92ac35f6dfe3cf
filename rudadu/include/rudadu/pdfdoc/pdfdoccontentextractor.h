// The content extractor: reads the content of a page, form, tiling pattern or glyph
// procedure as a pull stream of format-neutral operators. It is at once the content
// interpreter and the receiver of its callbacks: each callback queues at most one
// operator, and GetNext drives the interpreter one content operator at a time until one
// is queued.
//
// Forms, groups, patterns, soft masks and glyph procedures are not expanded: they travel
// as resources (wrappers of the document's caches) inside the operators, and a consumer
// asks the resource for an extractor of its own. Graphics-state operators produce no
// operator; their values come with each painting operator.
//
// The extractor holds a reference on its content owner and plain pointers to the
// document and its caches, which must outlive it. While Reset or GetNext runs, the
// extractor's error context is plugged into the document's plug, so one document serves
// one running extraction at a time.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsoperators.h>

#include <duzuru/core/ruvobject.h>

#include <libdoc/doccontent.h>
#include <libdoc/docgraphics.h>

#include <cstdint>

namespace RUV {
class CErrorContextPlug;
class IErrorContext;
} // namespace RUV

namespace PDFDOC {

class CDocument;
class CResources;

class CContentExtractor : public RUV::CObject,
                          public CContentStreamParser,
                          public DOC::IExtractor<DOC::COperator>,
                          public IGraphicsOperators {
public:
    // The interpreter's option under the extractor: text callbacks get a fresh state.
    static constexpr uint32_t c_iOption = 6;
    static constexpr int c_nRingSize = 16;

    // pInitial: null for a page; the kept initial state for a form, tiling pattern or
    // glyph procedure. An empty or missing stream ends at the first GetNext.
    CContentExtractor(CDocument* pDocument, CResources* pCache, IContent* pOwner, CGraphicsState const* pInitial,
                      RUV::IErrorContext* pContext);
    ~CContentExtractor() override;
    CContentExtractor(CContentExtractor const&) = delete;
    CContentExtractor& operator=(CContentExtractor const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Back to the first operator; the queue is emptied (also when the interpreter itself
    // resets), the pending text is kept.
    void Reset() override;
    IContent* GetOwner() const noexcept { return m_pOwner.get(); }
    // Operators queued and not yet handed out.
    int GetQueued() const noexcept { return (m_iWrite - m_iRead + c_nRingSize) % c_nRingSize; }

    // The conversions every painting callback uses.
    void SetTransparency(DOC::CTransparency& target, PDF::CResources& resources, double dAlpha, int32_t iBlendMode,
                         bool bAlphaIsShape, PDF::CObjectPtr const& pSoftMask,
                         RUV::CTransformMatrix const& softMaskMatrix);
    void SetPaint(DOC::CPaint& target, PDF::CResources& resources, CPaint const& source, int32_t iBlendMode,
                  int32_t iOverprintMode, bool bAlphaIsShape, PDF::CObjectPtr const& pSoftMask,
                  RUV::CTransformMatrix const& softMaskMatrix, double dSmoothness);
    void SetTransferFunctions(DOC::CTransferFunction& target, PDF::CObjectPtr const* apFunctions);

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    // DOC::IExtractor.
    void OnReset() override { Reset(); }
    // The oldest queued operator, interpreting as many content operators as it takes;
    // kind 0 at the end and after a stopped interpretation, again on every later call.
    DOC::CTempOperator OnGetNext() override;

    void AddOp(DOC::CTempOperator op) noexcept;
    DOC::CTempOperator RemoveOp() noexcept;

    // IGraphicsOperators.
    void Save() override;
    void Restore() override;
    void ModifyTransform(PDF::CTransformMatrix const& m) override;
    void SetSoftMask(PDF::CResources& resources, PDF::CObjectPtr const& pSoftMask,
                     CGraphicsState const& state) override;
    void PaintPath(PDF::CResources& resources, RUV::CPath const& path, CPaint const& fill, TPDFFillRule iFillRule,
                   CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip, TPDFFillRule iClipRule,
                   double dFlatness, CColorParams const& colorParams, double dSmoothness) override;
    void PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                    CColorParams const& colorParams, double dFillAlpha, bool bInline) override;
    void PaintImageMask(PDF::CResources& resources, PDF::CImage& image, CPaint const& paint,
                        CColorParams const& colorParams, double dSmoothness, bool bInline) override;
    void PaintForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm, CGraphicsState const& state) override;
    void PaintGroup(PDF::CResources& resources, PDF::CObjectPtr const& pForm, CGraphicsState const& state,
                    bool bFillOverprint, CColorParams const& colorParams, double dFillAlpha) override;
    void PaintShading(PDF::CResources& resources, PDF::CObjectPtr const& pShading, bool bFillOverprint,
                      CColorParams const& colorParams, double dFillAlpha, double dSmoothness) override;
    void BeginText(bool bTextKnockout) override;
    void EndText() override;
    void PaintText(PDF::CResources& resources, CGraphicsState const& state, PDF::CContentOperand const* pOperands,
                   int nOperands, PDF::CTransformMatrix const& textMatrix, CTextParams const& textParams,
                   CPaint const& fill, CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip,
                   double dFlatness, CColorParams const& colorParams, double dSmoothness) override;
    void End(CGraphicsStateStack& stack) override;

    // The paints, intent and transfer functions shared by paths and text fragments.
    void SetPathParams(DOC::CPathParams& target, PDF::CResources& resources, CPaint const& fill,
                       CPaint const& stroke, CColorParams const& colorParams, double dSmoothness);

    static RUV::CObjectPtr<RUV::CErrorContextPlug> PlugOf(CDocument* pDocument);

    // Fields in this order.
    DOC::COperator m_aRing[c_nRingSize];
    int32_t m_iRead = 0;
    int32_t m_iWrite = 0;
    CResources* m_pCache;
    CDocument* m_pDocument;
    RUV::CObjectPtr<IContent> m_pOwner;
    RUV::CAutoDisposePtr<DOC::CPaintTextParams> m_pPendingText;
    RUV::IErrorContext* m_pContext;
    // Set when the interpretation stopped before the end: every later GetNext answers
    // kind 0 without interpreting again, until Reset.
    bool m_bStopped = false;
    // The content has no stream or no byte: it ends at the first GetNext.
    bool m_bEmpty = false;
};

} // namespace PDFDOC
