// Content editing: the content of a page, form or group read into elements (one painting
// operation each: path, image, image mask, text, group, shading) that hang under a tree
// of element states (transformations, clip paths, clip texts), changed, copied into other
// documents with their resources, and written back as a content stream that opens and
// closes only the states that differ from one element to the next.
//
// Everything here is counted (RUV::CObject; a new object has count 0 and belongs to whoever
// takes the first reference), except the text helper cache, the copier and the editor.
// Matrix products are written a x b for a applied first, then b (the order of cm).
// Problems that do not stop an operation are logged on the logger "rudadu" at level
// error; content errors go to the error context with their codes.
#pragma once

#include <rudadu/document/pdfoptionalcontent.h>
#include <rudadu/pdfdoc/pdfdoccontentextractor.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <libdoc/doccontainer.h>
#include <libdoc/doccontent.h>
#include <libdoc/docdriver.h>
#include <libdoc/docgraphics.h>
#include <libdoc/docpath.h>
#include <libdoc/doctext.h>
#include <libdoc/doctexthelper.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace RUV {
class IErrorContext;
}

namespace PDF {
class CPage;
}

namespace PDFDOC {
class CDocument;
}

namespace PDF {
namespace Edit {

class CCopier;
class CContent;
class CElementStateCtm;
class CElementStateClipPath;
class CElementStateClipText;
class CElementStateTerminal;
class CTextHelperCache;

// ---------------------------------------------------------------------------------------
// Editable paths

// An in-memory path over a vertex list, tied to no document: the clip of an ungrouped
// form's box, and whatever a caller builds.
class CPath : public RUV::CObject, public DOC::IPath {
public:
    CPath() = default;
    ~CPath() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    RUV::CPath& GetPath() noexcept { return m_Path; }
    RUV::CPath const& GetPath() const noexcept { return m_Path; }

protected:
    bool OnIsValid() const override { return true; }
    // The context is not used.
    RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> OnGetVertexExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>> OnGetVertexGenerator(RUV::IErrorContext* pContext) override;
    // The path is complete as soon as its vertices are in.
    void OnFinalize() override;

    RUV::CPath m_Path;
};

// Walks a path's vertices without holding the path: it must not outlive it. After the
// last vertex it answers (0, 0) of kind DOC::c_vertexEnd, and the vertices appended later.
class CVertexExtractor : public RUV::CObject, public DOC::IExtractor<RUV::CVertex> {
public:
    explicit CVertexExtractor(RUV::CPath const* pPath) noexcept : m_pPath(pPath) {}
    ~CVertexExtractor() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    void OnReset() override;
    RUV::CVertex OnGetNext() override;

    RUV::CPath const* m_pPath;
    int32_t m_nPosition = 0;
};

// Appends vertices to a path exactly as given (no merging of moves); must not outlive
// the path.
class CVertexGenerator : public RUV::CObject, public DOC::IGenerator<RUV::CVertex> {
public:
    explicit CVertexGenerator(RUV::CPath* pPath) noexcept : m_pPath(pPath) {}
    ~CVertexGenerator() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    void OnAppend(RUV::CVertex vertex) override;

    RUV::CPath* m_pPath;
};

// ---------------------------------------------------------------------------------------
// Element states

// A tree of the state changes above the elements: a state has one parent (counted) and
// any number of children (not counted). A state stands in the children of P exactly when
// its parent is P. Every element's chain ends in a terminal state of its own.
class CElementState : public RUV::CObject {
public:
    enum TType : int32_t {
        eCtm = 0,
        eClipPath = 1,
        eClipText = 2,
    };

    // Joins the parent's children (null: a root).
    explicit CElementState(CElementState* pParent);
    ~CElementState() override;
    CElementState(CElementState const&) = delete;
    CElementState& operator=(CElementState const&) = delete;

    CElementState* GetParent() const noexcept { return m_pParent.get(); }
    int GetChildCount() const noexcept { return m_Children.size(); }
    CElementState* GetChild(int nIndex) const noexcept { return static_cast<CElementState*>(m_Children[nIndex]); }

    // Appends this state, its parent and so on up to the root (nearest first) after what
    // the array holds.
    void GetTrace(RUV::CPtrArray<CElementState const*>& trace) const;
    void GetTrace(RUV::CPtrArray<CElementState*>& trace);
    // Moves the state under the new parent; null does nothing.
    void SetParent(CElementState* pParent);
    // S(this) x ... x S(root) over the CTM and terminal states; clips add nothing.
    void ComputeConcatenatedCTM(RUV::CTransformMatrix& matrix) const;
    // A new CTM state with the matrix between this state and its parent, owned by the tree
    // through this state's parent reference; null (nothing changes) without a parent.
    CElementStateCtm* InjectParentStateCtm(RUV::CTransformMatrix const& matrix);

    // Double dispatch: the generic form calls, on the other state, the typed form for this
    // state's class. Exact: no tolerance, a NaN never matches.
    virtual bool operator==(CElementState const& other) const = 0;
    virtual bool operator==(CElementStateCtm const& other) const;
    virtual bool operator==(CElementStateClipPath const& other) const;
    virtual bool operator==(CElementStateClipText const& other) const;
    virtual TType GetType() const = 0;
    virtual bool IsTerminal() const;
    // Exactly one operator: cm, a clip path or a clip text.
    virtual void Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const = 0;
    // A new state of the same kind under the parent; with a copier, the clip's path or
    // fonts are copied into the copier's target.
    virtual RUV::CObjectPtr<CElementState> CreateCopy(CElementState* pParent, CCopier* pCopier) const = 0;

protected:
    bool OnIsValid() const override { return true; }
    // Gives up one reference to a state that no longer lists the caller as a child; a
    // chain that nothing else holds is freed from the bottom up without recursion.
    static void ReleaseChain(CElementState* pState) noexcept;

    RUV::CObjectPtr<CElementState> m_pParent;
    // Plain pointers to the states whose parent this state is.
    RUV::CBasicArray<void*> m_Children;
};

class CElementStateCtm : public CElementState {
public:
    CElementStateCtm(CElementState* pParent, RUV::CTransformMatrix const& matrix);
    ~CElementStateCtm() override;

    RUV::CTransformMatrix const& GetMatrix() const noexcept { return m_Matrix; }
    void SetMatrix(RUV::CTransformMatrix const& matrix) noexcept { m_Matrix = matrix; }

    using CElementState::operator==;
    bool operator==(CElementState const& other) const override;
    bool operator==(CElementStateCtm const& other) const override;
    TType GetType() const override;
    void Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const override;
    RUV::CObjectPtr<CElementState> CreateCopy(CElementState* pParent, CCopier* pCopier) const override;

protected:
    RUV::CTransformMatrix m_Matrix;
};

// The element's own transformation, at the end of its chain; compares and generates like
// a CTM state.
class CElementStateTerminal : public CElementStateCtm {
public:
    CElementStateTerminal(CElementState* pParent, RUV::CTransformMatrix const& matrix);
    ~CElementStateTerminal() override;

    bool IsTerminal() const override;
    RUV::CObjectPtr<CElementState> CreateCopy(CElementState* pParent, CCopier* pCopier) const override;

    // The matrix becomes t x matrix; true.
    bool TransformAtTerminal(RUV::CTransformMatrix const& t);
    // The chain's concatenated CTM becomes m; false (nothing changes) when the parent's
    // concatenated CTM cannot be inverted.
    bool SetConcatenatedCtmAtTerminal(RUV::CTransformMatrix const& m);
    // The same, moving the clips above the element with it (shared states above are copied
    // for this element first); false for a singular matrix on the way.
    bool SetConcatenatedCtmBeforeClipping(RUV::CTransformMatrix const& m);
    // t applied in element space, the clips above moved along.
    bool TransformBeforeClipping(RUV::CTransformMatrix const& t);
};

class CClipPathParams {
public:
    CClipPathParams() = default;
    // The clip fill rule and the path of the painting parameters.
    explicit CClipPathParams(DOC::CPaintPathParams const& params);
    CClipPathParams(TPDFFillRule iFillRule, RUV::CObjectPtr<DOC::IPath> pPath);

    TPDFFillRule m_iFillRule = ePDFFillNonZero;
    RUV::CObjectPtr<DOC::IPath> m_pPath;
};

// Text that only adds to the clip: no colour, render mode or stroke.
class CClipTextFragment {
public:
    CClipTextFragment(double dFontSize, double dCharSpacing, double dWordSpacing, double dHorizontalScaling,
                      double dRise, DOC::CText const& text, RUV::CTransformMatrix const& matrix, DOC::IFont* pFont);
    explicit CClipTextFragment(DOC::CTextFragmentParams const& params);

    // Exact numbers and matrices, the same font object, the same strings and adjustments.
    bool operator==(CClipTextFragment const& other) const;

    DOC::CText m_Text;
    RUV::CTransformMatrix m_TextMatrix;
    RUV::CObjectPtr<DOC::IFont> m_pFont;
    double m_dFontSize;
    double m_dCharSpacing;
    double m_dWordSpacing;
    // A factor.
    double m_dHorizontalScaling;
    double m_dRise;
};

class CClipTextParams {
public:
    CClipTextParams() noexcept = default;
    CClipTextParams(CClipTextParams const& other);
    CClipTextParams& operator=(CClipTextParams const& other);
    // One fragment per fragment of the painting parameters, every one taken.
    explicit CClipTextParams(DOC::CPaintTextParams const& params);
    ~CClipTextParams();

    // Takes over the fragment.
    void Add(CClipTextFragment* pFragment) { m_Fragments.Add(pFragment); }
    void Clear() noexcept;
    int GetCount() const noexcept { return m_Fragments.size(); }
    CClipTextFragment* GetAt(int nIndex) const noexcept { return m_Fragments[nIndex]; }

    bool operator==(CClipTextParams const& other) const;

    // Owned.
    RUV::CPtrArray<CClipTextFragment*> m_Fragments;
};

class CElementStateClipPath : public CElementState {
public:
    CElementStateClipPath(CElementState* pParent, DOC::CPaintPathParams const& params);
    CElementStateClipPath(CElementState* pParent, TPDFFillRule iFillRule, RUV::CObjectPtr<DOC::IPath> pPath);
    CElementStateClipPath(CElementState* pParent, CClipPathParams const& params);
    ~CElementStateClipPath() override;

    CClipPathParams const& GetParams() const noexcept { return m_Params; }

    using CElementState::operator==;
    bool operator==(CElementState const& other) const override;
    // The fill rules and the vertices of the paths.
    bool operator==(CElementStateClipPath const& other) const override;
    TType GetType() const override;
    void Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const override;
    RUV::CObjectPtr<CElementState> CreateCopy(CElementState* pParent, CCopier* pCopier) const override;

protected:
    CClipPathParams m_Params;
};

class CElementStateClipText : public CElementState {
public:
    CElementStateClipText(CElementState* pParent, CClipTextParams const& params);
    CElementStateClipText(CElementState* pParent, DOC::CPaintTextParams const& params);
    ~CElementStateClipText() override;

    CClipTextParams const& GetParams() const noexcept { return m_Params; }

    using CElementState::operator==;
    bool operator==(CElementState const& other) const override;
    bool operator==(CElementStateClipText const& other) const override;
    TType GetType() const override;
    void Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const override;
    // With a copier, a fragment whose font cannot be copied is dropped (and logged).
    RUV::CObjectPtr<CElementState> CreateCopy(CElementState* pParent, CCopier* pCopier) const override;

protected:
    CClipTextParams m_Params;
};

// ---------------------------------------------------------------------------------------
// Text fragments and the text helper cache

// The per-font decoders, built once per font object and handed to every fragment that
// uses the font. Each entry holds a reference to its font, so a font's address cannot be
// reused by another font while the entry lives. The objects handed out live until Clear
// or destruction: a cache must outlive the fragments that use it.
class CTextHelperCache {
public:
    explicit CTextHelperCache(RUV::IErrorContext* pContext) noexcept : m_pContext(pContext) {}
    CTextHelperCache(CTextHelperCache const&) = delete;
    CTextHelperCache& operator=(CTextHelperCache const&) = delete;
    virtual ~CTextHelperCache();

    // Made and loaded on first use (a load failure is logged once, the object kept as far
    // as it was loaded); null only when the entry cannot be stored.
    DOC::CToUnicodeDecoder* GetToUnicodeDecoder(DOC::IFont* pFont);
    DOC::CWidthsDecoder* GetWidthsDecoder(DOC::IFont* pFont);
    DOC::CVerticalMetricsDecoder* GetVerticalMetricsDecoder(DOC::ICidKeyedFont* pFont);
    DOC::CFontMetrics* GetFontMetrics(DOC::IFont* pFont);
    // Destroys every cached object and releases the fonts.
    void Clear();

    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pContext; }

protected:
    // The value of every map entry: the font kept alive and the object made for it.
    template <class T>
    struct TEntry {
        RUV::CObjectPtr<DOC::IFont> m_pFont;
        T m_Object;
    };

    // Keyed by the font object's address.
    RUV::CBasicMap m_ToUnicodeDecoders;
    RUV::CBasicMap m_WidthsDecoders;
    RUV::CBasicMap m_VerticalMetricsDecoders;
    RUV::CBasicMap m_FontMetrics;
    RUV::IErrorContext* m_pContext;
};

// The editable view of one run of text with one font: its glyphs paired with the Unicode
// text they stand for, their positions and advances, and the box in text space.
class CTextFragment : public virtual RUV::CObject {
public:
    struct TGlyph {
        // The first UTF-16 unit in the Unicode text that the code maps to.
        int32_t m_iUnicodeStart;
        // UTF-16 units the code maps to (0 for none).
        uint64_t m_nUnicodeCount;
        // Pen position along the writing direction in text space where the glyph starts.
        double m_dPosition;
        // The glyph's own extent, spacing not included.
        double m_dAdvance;
    };
    using TGlyphs = RUV::CBuffer<TGlyph, false, 4>;

    // The parameters stay the text element's until SetOwnsParams; runs Extract.
    CTextFragment(CElementStateTerminal* pTerminal, DOC::CTextFragmentParams* pParams, CTextHelperCache* pCache,
                  RUV::IErrorContext* pContext);
    ~CTextFragment() override;
    CTextFragment(CTextFragment const&) = delete;
    CTextFragment& operator=(CTextFragment const&) = delete;

    void Extract();

    RUV::CRect const& GetBoundingBox() const noexcept { return m_BoundingBox; }
    TGlyphs const& GetGlyphs() const noexcept { return m_Glyphs; }
    int32_t GetWritingMode() const noexcept { return m_iWritingMode; }
    // Zero-terminated UTF-16.
    unsigned short const* GetUnicodeString() const;
    RUV::CBuffer<unsigned char> const& GetRawString() const noexcept { return m_RawString; }
    bool HasInconsistentGlyphs() const noexcept { return m_bInconsistent; }
    // Text matrix x the element's concatenated CTM.
    void GetConcatenatedCTM(RUV::CTransformMatrix& matrix) const;
    // The TJ number that moves the pen as a glyph of that advance did; 0 where it cannot
    // be expressed (k x Tfs, or Th in horizontal writing, is 0).
    double CalculateAdjustment(double dAdvance, bool bIsSpace) const;
    void UpdateGlyphs(unsigned long nIndex);
    // Replaces the glyph by an adjustment, so that every other glyph keeps its place.
    void RemoveGlyphAt(int nIndex);

    DOC::CTextFragmentParams* GetParams() const noexcept { return m_pParams; }
    CTextHelperCache* GetTextHelperCache() const noexcept { return m_pCache; }
    CElementStateTerminal* GetTerminalState() const noexcept { return m_pTerminal.get(); }
    bool OwnsParams() const noexcept { return m_bOwnsParams; }
    // From now on the fragment destroys its parameters with itself.
    void SetOwnsParams(bool bOwns) noexcept { m_bOwnsParams = bOwns; }

protected:
    bool OnIsValid() const override { return true; }

    RUV::CObjectPtr<CElementStateTerminal> m_pTerminal;
    CTextHelperCache* m_pCache;
    RUV::IErrorContext* m_pContext;
    DOC::CTextFragmentParams* m_pParams;
    bool m_bOwnsParams = false;
    TGlyphs m_Glyphs;
    bool m_bInconsistent = false;
    RUV::CRect m_BoundingBox;
    RUV::CBasicString<unsigned short> m_UnicodeString;
    RUV::CBuffer<unsigned char> m_RawString;
    int32_t m_iWritingMode = 0;
};

// ---------------------------------------------------------------------------------------
// Content elements

// One painting operation with all its parameters and the terminal state that ends its
// chain. The bounding box is in element space (before the concatenated CTM).
class CElement : public virtual RUV::CObject {
public:
    enum TType : int32_t {
        ePath = 0,
        eImage = 1,
        eImageMask = 2,
        eText = 3,
        eGroup = 4,
        eShading = 5,
    };
    // Bit 0 the element itself, bit 1 the clipping above it; the clipping alone is refused.
    enum TScope : int32_t {
        eScopeNone = 0,
        eScopeElement = 1,
        eScopeClipping = 2,
        eScopeElementAndClipping = 3,
    };

    // Takes a reference to the terminal state and the operator's parameter block.
    CElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
             PDF::COptionalContentMembership ocm);
    ~CElement() override;
    CElement(CElement const&) = delete;
    CElement& operator=(CElement const&) = delete;

    virtual TType GetType() const = 0;
    // A new element of the same kind over the terminal state and operator, with this
    // element's error context and membership; caches empty.
    virtual RUV::CObjectPtr<CElement> CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const = 0;

    // One operator for an identity terminal matrix, else save, transform, operator, restore.
    void Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const;
    // A deep copy of the operator.
    DOC::COperator Clone() const;
    PDF::COptionalContentMembership const& GetOcm() const noexcept { return m_Ocm; }
    // Copiers give a copy the membership that means something in its target.
    void SetOcm(PDF::COptionalContentMembership ocm) { m_Ocm = std::move(ocm); }
    RUV::CRect const& GetBoundingBox() const;
    RUV::CTransformMatrix const& GetConcatenatedCTM() const;
    bool SetConcatenatedCTM(RUV::CTransformMatrix const& matrix, int32_t iScope);
    bool Transform(RUV::CTransformMatrix const& matrix, int32_t iScope);

    DOC::COperator const& GetOperator() const noexcept { return m_Operator; }
    DOC::COperator& GetOperator() noexcept { return m_Operator; }
    CElementStateTerminal* GetTerminalState() const noexcept { return m_pTerminal.get(); }
    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pContext; }

protected:
    bool OnIsValid() const override { return true; }
    // Fills the CTM cache.
    virtual void OnGetConcatenatedCTM() const;
    virtual bool OnSetConcatenatedCTM(RUV::CTransformMatrix const& matrix, int32_t iScope);
    // Fills the bounding-box cache.
    virtual void OnGetBoundingBox() const = 0;

    DOC::COperator m_Operator;
    mutable bool m_bBoundingBoxValid = false;
    mutable RUV::CRect m_BoundingBox;
    mutable bool m_bCtmValid = false;
    mutable RUV::CTransformMatrix m_Ctm;
    PDF::COptionalContentMembership m_Ocm;
    RUV::CObjectPtr<CElementStateTerminal> m_pTerminal;
    RUV::IErrorContext* m_pContext;
};

class CPathElement : public CElement {
public:
    CPathElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                 PDF::COptionalContentMembership const& ocm);
    ~CPathElement() override;

    TType GetType() const override;
    RUV::CObjectPtr<CElement> CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const override;

    // The box of the path's vertices, control points included; zero for a path that is
    // not the PDF layer's.
    RUV::CRect const& GetAlignmentBox() const;
    // Computes the boxes when not done yet.
    void Extract() const;

protected:
    void OnGetBoundingBox() const override;

    mutable RUV::CRect m_AlignmentBox;
};

// Both image kinds paint the unit square.
class CImageElementBase : public CElement {
public:
    CImageElementBase(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                      PDF::COptionalContentMembership const& ocm);
    ~CImageElementBase() override;

protected:
    void OnGetBoundingBox() const override;
};

class CImageElement : public CImageElementBase {
public:
    CImageElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                  PDF::COptionalContentMembership const& ocm);
    ~CImageElement() override;

    TType GetType() const override;
    RUV::CObjectPtr<CElement> CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const override;
};

class CImageMaskElement : public CImageElementBase {
public:
    CImageMaskElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                      PDF::COptionalContentMembership const& ocm);
    ~CImageMaskElement() override;

    TType GetType() const override;
    RUV::CObjectPtr<CElement> CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const override;
};

// Fragment i stands over entry i of the operator's fragment list (which owns the
// parameters); entries without a string are dropped at construction.
class CTextElement : public CElement {
public:
    CTextElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, CTextHelperCache* pCache,
                 RUV::IErrorContext* pContext, PDF::COptionalContentMembership const& ocm);
    // Hands their parameters to the fragments that are still held elsewhere.
    ~CTextElement() override;

    TType GetType() const override;
    RUV::CObjectPtr<CElement> CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const override;

    int GetFragmentCount() const noexcept { return m_Fragments.size(); }
    // Null outside the fragments.
    CTextFragment* GetFragment(int nIndex) const noexcept { return m_Fragments[nIndex]; }
    RUV::CObjectArray<CTextFragment*> const& GetFragments() const noexcept { return m_Fragments; }
    // Removes one fragment, which keeps its parameters; false (nothing changes) for an
    // index outside the fragments.
    bool Delete(int nIndex);
    // Removes every fragment; one still held elsewhere keeps its parameters.
    void Clear();

protected:
    void OnGetBoundingBox() const override;

    RUV::CObjectArray<CTextFragment*> m_Fragments;
};

class CGroupElement : public CElement {
public:
    CGroupElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                  PDF::COptionalContentMembership const& ocm);
    ~CGroupElement() override;

    TType GetType() const override;
    RUV::CObjectPtr<CElement> CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const override;

    // Paints the same as a plain invocation of the form: no group options, no soft mask,
    // alpha exactly 1, Normal blending.
    bool IsEquivalentToForm() const;

protected:
    // The chain's product with the form matrix applied first.
    void OnGetConcatenatedCTM() const override;
    bool OnSetConcatenatedCTM(RUV::CTransformMatrix const& matrix, int32_t iScope) override;
    void OnGetBoundingBox() const override;
};

class CShadingElement : public CElement {
public:
    CShadingElement(CElementStateTerminal* pTerminal, DOC::CTempOperator op, RUV::IErrorContext* pContext,
                    PDF::COptionalContentMembership const& ocm);
    ~CShadingElement() override;

    TType GetType() const override;
    RUV::CObjectPtr<CElement> CreateCopy(CElementStateTerminal* pTerminal, DOC::CTempOperator op) const override;

protected:
    void OnGetBoundingBox() const override;
};

// ---------------------------------------------------------------------------------------
// Content extractor

// Reads one content stream (page, form, group) into elements under their state chains,
// descending into painted groups as the ungrouping mode asks.
class CContentExtractor : public RUV::CObject, public DOC::IExtractor<RUV::CObjectPtr<CElement>> {
public:
    enum TUngrouping : int32_t {
        eUngroupNone = 0,  // every painted group stays a group element
        eUngroupForms = 1, // groups painted like plain forms are descended
        eUngroupAll = 2,   // every group is descended
    };
    // Groups nested deeper than this, or painting a group being descended, stay group
    // elements.
    static constexpr int kMaxGroupDepth = 32;
    // Once the work of ungrouping in one pass reaches this, further groups stay group
    // elements: forms that paint each other many times over would otherwise multiply into
    // more elements than memory holds. An element read from a group counts 1, a group
    // descended (a new interpreter) kDescentWork.
    static constexpr int64_t kMaxUngroupedWork = int64_t(1) << 16;
    static constexpr int64_t kDescentWork = 8;

    // pRoot may be null (a new identity root); nothing is read until Reset.
    CContentExtractor(DOC::IContentStream* pContent, TUngrouping iUngrouping, CTextHelperCache* pCache,
                      RUV::IErrorContext* pContext, CElementState* pRoot);
    // A nested extractor: pGroupChain holds the groups being descended, outermost first
    // (one counted reference each).
    CContentExtractor(DOC::IContentStream* pContent, TUngrouping iUngrouping, CTextHelperCache* pCache,
                      RUV::IErrorContext* pContext, CElementState* pRoot, RUV::CIObjectArray const& groupChain);
    ~CContentExtractor() override;
    CContentExtractor(CContentExtractor const&) = delete;
    CContentExtractor& operator=(CContentExtractor const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    CElementState* GetRoot() const noexcept { return m_pRoot.get(); }
    RUV::CIObjectArray const& GetGroupChain() const noexcept { return m_GroupChain; }

protected:
    bool OnIsValid() const override { return true; }
    void OnReset() override;
    // The next element, null at the end (and before the first Reset).
    RUV::CObjectPtr<CElement> OnGetNext() override;

    // S under current; current := S; the open level counts it.
    void PushState(CElementState* pState);
    // A new element of the operator's kind under a new identity terminal below the parent.
    RUV::CObjectPtr<CElement> MakeElement(CElementState* pParent, DOC::COperator op);
    // The clipping fragments of a text object as a state; the painted rest as an element.
    RUV::CObjectPtr<CElement> SplitText(DOC::COperator op);
    // False (logged) for a group on the chain, past the depth limit or past the budget.
    bool CanDescend(DOC::ITransparencyGroup* pGroup);
    // The group's matrix and a clip to its box pushed, a nested extractor over its content.
    void Descend(DOC::ITransparencyGroup* pGroup);
    // Counts into the outermost extractor's work, up to the budget.
    void AddUngroupedWork(int64_t nWork);

    DOC::IContentStream* m_pContent;
    CTextHelperCache* m_pCache;
    RUV::IErrorContext* m_pContext;
    RUV::CObjectPtr<CElementState> m_pRoot;
    RUV::CObjectPtr<PDFDOC::CContentExtractor> m_pOperatorExtractor;
    RUV::CObjectPtr<CContentExtractor> m_pNestedExtractor;
    // States pushed per open save level.
    RUV::CBuffer<int32_t, false, 2> m_SaveCounts;
    RUV::CObjectPtr<CElementState> m_pCurrent;
    TUngrouping m_iUngrouping;
    // The groups being descended down to this content, outermost first.
    RUV::CIObjectArray m_GroupChain;
    // Groups descended and elements read from them in this pass; nested extractors count
    // into the outermost one's.
    int64_t m_nUngroupedWork = 0;
    int64_t* m_pUngroupedWork = &m_nUngroupedWork;
};

// ---------------------------------------------------------------------------------------
// Editable content, editor and editor page

// Writes appended elements through an operator generator, opening (save and the state)
// only the states the previous element did not leave open and closing only those the
// next element does not share.
class CContent : public RUV::CObject, public DOC::IGenerator<RUV::CObjectPtr<CElement>> {
public:
    explicit CContent(DOC::IContentStream* pContent);
    ~CContent() override;
    CContent(CContent const&) = delete;
    CContent& operator=(CContent const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // False (the first one stays) when a generator is set already.
    bool SetGenerator(DOC::IGenerator<DOC::COperator>* pGenerator);
    // Restores every open state and, with bRelease, releases the generator; false without
    // a generator.
    bool End(bool bRelease);

    DOC::IContentStream* GetContentStream() const noexcept { return m_pContent.get(); }
    DOC::IGenerator<DOC::COperator>* GetGenerator() const noexcept { return m_pGenerator.get(); }

protected:
    bool OnIsValid() const override { return true; }
    // Without a generator nothing is written. An element with an optional-content
    // membership is written inside its blocks ("/OC /Name BDC" ... "EMC"); consecutive
    // elements of one membership share them. Only a PDF content generator writes them.
    void OnAppend(RUV::CObjectPtr<CElement> pElement) override;

    // Restores every open state: marked content may close only outside them.
    void RestoreOpenStates();
    // Closes the open blocks the membership does not share and opens its own.
    void SwitchOptionalContent(PDF::COptionalContentMembership const& ocm);
    void LogOptionalContentOnce(std::string const& message);

    RUV::CObjectPtr<DOC::IContentStream> m_pContent;
    RUV::CObjectPtr<CElementStateCtm> m_pRoot;
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> m_pGenerator;
    // The deepest open state: copies under the root, one save written for each.
    RUV::CObjectPtr<CElementState> m_pOpen;
    // What identifies each open optional-content block, outermost first, and the
    // properties written for it (held, so that no other object takes its address).
    std::vector<std::string> m_aOpenBlocks;
    std::vector<PDF::CObjectPtr> m_aOpenProperties;
    bool m_bOptionalContentLogged = false;
};

// Hands out one editable content per page of a document.
class CExtractor : public RUV::CObject, public DOC::IExtractor<RUV::CObjectPtr<CContent>> {
public:
    CExtractor(bool bFlag, RUV::IErrorContext* pContext);
    ~CExtractor() override;
    CExtractor(CExtractor const&) = delete;
    CExtractor& operator=(CExtractor const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // With a document, its page extractor replaces the present one; null releases it.
    void SetDocument(DOC::IDocument* pDocument);

protected:
    bool OnIsValid() const override { return true; }
    void OnReset() override;
    RUV::CObjectPtr<CContent> OnGetNext() override;

    RUV::IErrorContext* m_pContext;
    DOC::IDocument* m_pDocument = nullptr;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> m_pPageExtractor;
    CTextHelperCache m_TextHelperCache;
    bool m_bFlag;
};

// The elements of one page: loaded once, kept in an array that callers may change, and
// stored back as the page's new content.
class CEditorPage : public RUV::CObject {
public:
    // A null page gives an editor page with no elements that stores nothing.
    CEditorPage(RUV::CObjectPtr<DOC::IPage> pPage, CContentExtractor::TUngrouping iUngrouping,
                RUV::IErrorContext* pContext);
    ~CEditorPage() override;
    CEditorPage(CEditorPage const&) = delete;
    CEditorPage& operator=(CEditorPage const&) = delete;

    // Once: a second call does nothing.
    void LoadElements();
    // Loads first.
    int GetSize();
    // Loads first; null outside the elements.
    RUV::CObjectPtr<CElement> GetElement(int nIndex);
    // Loads first; callers may remove, reorder or insert elements before storing.
    RUV::CIObjectArray& GetElements();
    // Writes the elements as the page's new content through a fresh generator; the
    // content's End.
    bool StoreElements();
    bool Store() { return StoreElements(); }

protected:
    bool OnIsValid() const override { return true; }

    CTextHelperCache m_TextHelperCache;
    RUV::CObjectPtr<CContent> m_pContent;
    RUV::CObjectPtr<CContentExtractor> m_pExtractor;
    RUV::IErrorContext* m_pContext;
    bool m_bLoaded = false;
    RUV::CIObjectArray m_Elements;
};

class CEditor {
public:
    // No document: GetPage gives editor pages over no page until SetDocument.
    CEditor(CContentExtractor::TUngrouping iUngrouping, RUV::IErrorContext* pContext) noexcept
        : m_pContext(pContext), m_iUngrouping(iUngrouping)
    {
    }
    CEditor(PDFDOC::CDocument* pDocument, CContentExtractor::TUngrouping iUngrouping,
            RUV::IErrorContext* pContext) noexcept
        : m_pDocument(pDocument), m_pContext(pContext), m_iUngrouping(iUngrouping)
    {
    }

    // Not counted: the document outlives the editor and its pages.
    void SetDocument(PDFDOC::CDocument* pDocument) noexcept { m_pDocument = pDocument; }
    PDFDOC::CDocument* GetDocument() const noexcept { return m_pDocument; }

    // Pages numbered from 1; a page without a dictionary (or no document) gives an editor
    // page over no page.
    RUV::CObjectPtr<CEditorPage> GetPage(int nPage);
    RUV::CObjectPtr<CEditorPage> GetPage(PDF::CPage const& page);

protected:
    PDFDOC::CDocument* m_pDocument = nullptr;
    RUV::IErrorContext* m_pContext;
    CContentExtractor::TUngrouping m_iUngrouping;
};

// ---------------------------------------------------------------------------------------
// Element copier

// Copies elements with their resources from one resource container into another, each
// resource once per target, and gives every copy its own state chain.
class CCopier {
public:
    CCopier(RUV::IErrorContext* pContext, DOC::IResourceContainer* pSource, DOC::IResourceContainer* pTarget);
    CCopier(CCopier const&) = delete;
    CCopier& operator=(CCopier const&) = delete;
    ~CCopier();

    // Null when the operator cannot be copied. The copy keeps the element's optional-content
    // membership only when the target is the source (its groups are of the source's
    // document); into another document it is copied without one (logged once).
    RUV::CObjectPtr<CElement> CopyElement(RUV::CObjectPtr<CElement> const& pElement);
    // A group element over a new, empty group in the target (the caller fills it), or null.
    RUV::CObjectPtr<CGroupElement> CopyGroupElementWithoutContent(RUV::CObjectPtr<CGroupElement> const& pElement);
    // The font's copy in the target, or null.
    RUV::CObjectPtr<DOC::IFont> CopyFont(RUV::CObjectPtr<DOC::IFont> const& pFont);
    RUV::CObjectPtr<DOC::IPath> CopyPath(RUV::CObjectPtr<DOC::IPath> const& pPath);
    // A new terminal state under a copy of the element's chain; the containers given are
    // not used (the copier's own are).
    RUV::CObjectPtr<CElementStateTerminal> CopyState(RUV::CObjectPtr<CElement> const& pElement,
                                                     DOC::IResourceContainer* pSource,
                                                     DOC::IResourceContainer* pTarget);

    DOC::CDriver& GetDriver() noexcept { return m_Driver; }
    DOC::IResourceContainer* GetSource() const noexcept { return m_pSource.get(); }
    DOC::IResourceContainer* GetTarget() const noexcept { return m_pTarget.get(); }
    CTextHelperCache& GetTextHelperCache() noexcept { return m_TextHelperCache; }
    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pContext; }

protected:
    DOC::CDriver m_Driver;
    RUV::CObjectPtr<DOC::IResourceContainer> m_pSource;
    RUV::CObjectPtr<DOC::IResourceContainer> m_pTarget;
    CTextHelperCache m_TextHelperCache;
    RUV::IErrorContext* m_pContext;
    bool m_bOcmDropLogged = false;
};

} // namespace Edit
} // namespace PDF
