// PDF patterns seen through the format-neutral interfaces: a tiling pattern (its cell is
// content of its own, repeated over the painted area) or a shading pattern (it paints a
// shading). A tiling pattern's cell runs in a graphics state inherited from where it is
// used, so its wrapper is a context-dependent resource and the caches keep one per
// pattern and distinguishable context; a shading pattern has one wrapper per object.
// Wrappers keep a plain pointer to their document, which must outlive them.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/docgraphics.h>

namespace PDFDOC {

class CDocument;

class CPattern : public RUV::CObject, public virtual DOC::IPattern {
public:
    CPattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument);
    ~CPattern() override;
    CPattern(CPattern const&) = delete;
    CPattern& operator=(CPattern const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // The pattern dictionary (a tiling pattern's stream); empty without one.
    PDF::CObjectPtr const& GetPatternObject() const noexcept { return m_pPattern; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    // Matrix; the identity when it is missing or not six numbers.
    RUV::CTransformMatrix OnGetMatrix() const override;
    // Stores the pattern object, which writes it to the file.
    void OnFinalize() override;

    bool HasObject() const noexcept { return RUV::IsObjectAddress(m_pPattern.get()); }

    // Fields in this order.
    PDF::CObjectPtr m_pPattern;
    CDocument* m_pDocument;
};

class CTilingPattern : public CPattern,
                       public DOC::ITilingPattern,
                       public IContent,
                       public IContextDependentResource {
public:
    // The calling state; a copy with nothing marked set becomes the initial state, with
    // the group reset (and, uncoloured, the colours) at their defaults.
    CTilingPattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument, CGraphicsState const& state);
    ~CTilingPattern() override;

    using CPattern::AddRef;
    using CPattern::IsValid;
    using CPattern::Release;

    // What an uncoloured pattern's cell takes from its user: both colour spaces and colours.
    static constexpr TParams c_nUncolouredResetMask = 0x00000660;

    bool IsContextDependencyKnown() const noexcept { return m_bDependencyKnown; }
    // TilingType 1 to 3; anything else is logged and read as 1.
    TType GetTilingType() const;
    // BBox normalised; all zero when missing.
    void GetBoundingBox(RUV::CRect& rect) const;
    // XStep and YStep, 0 when missing.
    void GetStepSize(RUV::CSize& step) const;

    // IContent.
    // Once resolved, the same dictionary: the pattern's Resources, else with bCreate a new
    // empty one added to the pattern; no inherited fall-back.
    PDF::CResources& GetResources(bool bCreate) override;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() override;
    RUV::CTransformMatrix GetMatrix() const override { return OnGetMatrix(); }
    bool SetContent(RUV::IBasicStream<unsigned char>* pStream) override;
    // False only for PaintType 2.
    bool IsColored() const override;
    bool IsKnockout() const override { return false; }
    void SetContextDependency(TParams params) override;

    // IContextDependentResource.
    TParams GetContextDependency() const override;
    CGraphicsState const& GetInitialGraphicsState() const override { return m_InitialState; }
    bool GetKnockoutDependency() const override { return false; }
    bool GetParentKnockout() const override { return false; }

protected:
    RUV::CTransformMatrix OnGetMatrix() const override { return CPattern::OnGetMatrix(); }
    // Changes nothing: the content is stored by SetContent.
    void OnFinalize() override;
    // DOC::ITilingPattern.
    bool OnIsColored() const override { return IsColored(); }
    TType OnGetTilingType() override { return GetTilingType(); }
    void OnGetBoundingBox(RUV::CRect& rect) const override { GetBoundingBox(rect); }
    void OnGetStepSize(RUV::CSize& step) const override { GetStepSize(step); }
    // DOC::IContentStream.
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> OnGetResourceExtractor(
        RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> OnGetContentExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IResourceContainer> OnGetResourceContainer() override;
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> OnGetContentGenerator(RUV::IErrorContext* pContext) override;

    // Fields in this order, after the pattern's.
    CGraphicsState m_InitialState;
    PDF::CResources m_Resources;
    TParams m_Dependency;
    bool m_bDependencyKnown;
};

class CShadingPattern : public CPattern, public DOC::IShadingPattern {
public:
    // References the shading.
    CShadingPattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument, DOC::IShading* pShading);
    ~CShadingPattern() override;

    using CPattern::AddRef;
    using CPattern::IsValid;
    using CPattern::Release;

protected:
    RUV::CObjectPtr<DOC::IShading> OnGetShading() override { return m_pShading; }

    RUV::CObjectPtr<DOC::IShading> m_pShading;
};

} // namespace PDFDOC
