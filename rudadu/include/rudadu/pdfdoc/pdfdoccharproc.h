// One glyph procedure of a Type 3 font seen through the format-neutral interfaces: a
// content owner (its glyph stream and the resources it uses), a context-dependent
// resource (its content may read the graphics state the glyph is shown in, so one stream
// has a wrapper per calling state and knockout flag) and a DOC::ICharProc (its name,
// colouring, advance and box).
//
// A wrapper read from a file learns its colouring, advance and box from the d0 or d1
// operator of its content (CResources::CreateCharProc finds or makes it); a created one
// (CDocument's CreateCharProc) is given them, and its content generator writes them as
// the first operator.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/doctext.h>

#include <string>

namespace PDFDOC {

class CDocument;

class CCharProc : public RUV::CObject,
                  public DOC::ICharProc,
                  public IContent,
                  public IContextDependentResource {
public:
    // A wrapper with the given values (a null name is empty); the initial state is the
    // document's default state (none without a document), the knockout flag false and
    // the dependency all parameters, not yet determined.
    CCharProc(char const* szName, PDF::CObjectPtr const& pGlyph, PDF::CResources* pResources, CDocument* pDocument,
              bool bColored, double dWidth, RUV::CRect const& box);
    // A wrapper of a glyph read from a file, shown in the given state and knockout flag:
    // colouring, advance and box come from the content's d0 or d1. The box hint (the
    // font's box) counts when it has an extent in both directions; with it, a d0 glyph
    // that never sets a colour, paints a shading or an XObject reads as a shape in the
    // hint's box. Content that does not parse, or has neither d0 nor d1, leaves the
    // glyph uncoloured with advance 0 and the hint (or no box).
    CCharProc(char const* szName, PDF::CObjectPtr const& pGlyph, PDF::CResources* pResources, CDocument* pDocument,
              CGraphicsState const& state, bool bKnockout, RUV::CRect const& boxHint);
    ~CCharProc() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    PDF::CObjectPtr const& GetGlyphStream() const noexcept { return m_pGlyph; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    std::string const& GetGlyphName() const noexcept { return m_sName; }

    // IContent.
    // The resources given at construction (an empty view when none were), whatever
    // bCreate says.
    PDF::CResources& GetResources(bool bCreate) override;
    // Encodes the stream into the glyph stream (FlateDecode), unlocks and stores it; true,
    // also without a glyph stream (nothing happens then).
    bool SetContent(RUV::IBasicStream<unsigned char>* pStream) override;
    bool IsColored() const override { return m_bColored; }
    bool IsKnockout() const override { return m_bKnockout; }
    double GetWidth() const { return m_dWidth; }
    void GetBoundingBox(RUV::CRect& rect) const { rect = m_Box; }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() override;
    RUV::CTransformMatrix GetMatrix() const override { return RUV::CTransformMatrix(); }
    // IContextDependentResource.
    CGraphicsState const& GetInitialGraphicsState() const override { return m_InitialState; }
    TParams GetContextDependency() const override;
    bool GetParentKnockout() const override { return m_bKnockout; }
    bool GetKnockoutDependency() const override { return true; }
    void SetContextDependency(TParams params) override;
    bool IsContextDependencyKnown() const noexcept { return m_bDependencyKnown; }
    // The stored dependency (all parameters until it is known), without a report.
    TParams GetStoredContextDependency() const noexcept { return m_Dependency; }

protected:
    bool OnIsValid() const override;
    // DOC::ICharProc.
    void OnGetName(RUV::CBasicString<char>& name) const override;
    bool OnIsColored() const override { return m_bColored; }
    double OnGetWidth() const override { return m_dWidth; }
    void OnGetBoundingBox(RUV::CRect& rect) const override { rect = m_Box; }
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> OnGetResourceExtractor(
        RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> OnGetContentExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IResourceContainer> OnGetResourceContainer() override;
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> OnGetContentGenerator(RUV::IErrorContext* pContext) override;
    // DOC::IResource: a glyph procedure is written by its content generator.
    void OnFinalize() override {}

    // Fields in this order.
    std::string m_sName;
    PDF::CObjectPtr m_pGlyph;
    PDF::CResources* m_pResources;
    CDocument* m_pDocument;
    bool m_bColored;
    double m_dWidth;
    RUV::CRect m_Box;
    CGraphicsState m_InitialState;
    bool m_bKnockout = false;
    TParams m_Dependency = CGraphicsState::eAll;
    bool m_bDependencyKnown = false;
    // What GetResources answers without resources.
    PDF::CResources m_NoResources;
};

} // namespace PDFDOC
