// PDF fonts seen through the format-neutral font interfaces: every font is a DOC::IFont;
// fonts whose glyphs come from a font program are stream fonts, simple (one byte per
// code) or CID-keyed (a CMap from codes to CIDs); a Type 3 font draws its glyphs with
// glyph procedures and, like other content, depends on the graphics state it is used in.
//
// The wrappers are read-only views over the PDF font (PDF::CFont, owned by the PDF
// document) and its dictionary: every answer is read on demand. A wrapper holds only the
// encoding wrapper its factory gave it and, for a Type 3 font, the state of its first use,
// the font's resources and its glyph procedures. Made once per font (Type 3 fonts once per
// calling context) by CResources::CreateFont.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <libdoc/doctext.h>

#include <cstdint>

namespace RUV {
class IErrorContext;
}

namespace PDF {
class CFont;
class CSimpleFont;
class CType0Font;
class CType3Font;
} // namespace PDF

namespace PDFDOC {

class CCharProc;
class CDocument;

class CFont : public RUV::CObject, public virtual DOC::IFont {
public:
    // Neither pointer is owned: the PDF font belongs to the PDF document, which outlives
    // the wrapper.
    CFont(PDF::CFont* pFont, CDocument* pDocument);
    ~CFont() override;
    CFont(CFont const&) = delete;
    CFont& operator=(CFont const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    PDF::CFont* GetPdfFont() const noexcept { return m_pFont; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // The font dictionary, empty without one.
    PDF::CObjectPtr GetDictionary() const;

    // The metrics of the font descriptor; false (and nothing touched) without one.
    bool GetMetricsFromFontDescriptor(DOC::CFontMetrics& metrics);

protected:
    bool OnIsValid() const override;
    // DOC::IFont.
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override;
    // From the descriptor, else from the standard font the base font names; throws
    // RUV::CError 0x8030FFFF when there is neither.
    void OnGetMetrics(DOC::CFontMetrics& metrics) override;
    // By CID from DW and W for CID-keyed fonts, else by code from the 256 widths over
    // MissingWidth; the ranges sorted by first index.
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>& widths) override;
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override;
    // A descriptor with a font file (FontFile, FontFile2 or FontFile3).
    bool OnIsEmbedded() const override;
    // DOC::IResource: the dictionary is written into the output now and let go.
    void OnFinalize() override;

    // The flags with the symbolic bit as the PDF font judges it.
    uint32_t RepairSymbolicFlag(uint32_t nFlags) const;

    // Fields in this order.
    PDF::CFont* m_pFont;
    CDocument* m_pDocument;
};

class CStreamFont : public CFont, public virtual DOC::IStreamFont {
public:
    CStreamFont(PDF::CFont* pFont, CDocument* pDocument);
    ~CStreamFont() override;

protected:
    bool OnIsEmbedded() const override;
    // DOC::IStreamFont: the decoded bytes of the embedded file, empty without one.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetFontFile() override;
    // By the class of the embedded program, else by the PDF font's own kind.
    TFormat OnGetFontFileFormat() const override;
};

class CSimpleFont : public CStreamFont, public DOC::ISimpleStreamFont {
public:
    // pEncoding may be null (counted when given).
    CSimpleFont(PDF::CSimpleFont* pFont, CDocument* pDocument, DOC::ISimpleEncoding* pEncoding);
    ~CSimpleFont() override;

protected:
    // DOC::ISimpleFont: 1 symbolic, 0 not.
    int OnGetType() const override;
    RUV::CObjectPtr<DOC::ISimpleEncoding> OnGetSimpleEncoding() override;

    RUV::CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
};

class CCidKeyedFont : public CStreamFont, public DOC::ICidKeyedStreamFont {
public:
    // pEncoding may be null (counted when given).
    CCidKeyedFont(PDF::CType0Font* pFont, CDocument* pDocument, DOC::ICmapEncoding* pEncoding);
    ~CCidKeyedFont() override;

protected:
    // DOC::ICidKeyedFont.
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetCmapEncoding() override;
    // DW2 and W2 of a CIDFontType2 descendant over w1y -1000, vx 0, vy 880; other
    // descendants answer the default alone. The ranges are kept in their order.
    void OnGetVerticalGlyphMetrics(DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>& metrics) override;
    // The descendant's CIDSystemInfo; empty texts and 0 for what is missing.
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override;
    // -1 unless a CIDFontType2 descendant has an explicit table; else the CID count, with
    // at most as many entries as the slice holds copied into it.
    int64_t OnGetCidToGidMap(RUV::CSlice<unsigned short> map) override;

    // The descendant's dictionary (element 0 of DescendantFonts), empty without one.
    PDF::CObjectPtr GetDescendantDictionary() const;

    RUV::CObjectPtr<DOC::ICmapEncoding> m_pEncoding;
};

class CType3Font : public CFont, public DOC::IType3Font, public IContextDependentResource {
public:
    // The text parameters of the state (and the text knockout) are reset: glyphs start
    // without them. Until the glyph procedures are known the font counts as depending on
    // every other parameter.
    CType3Font(PDF::CType3Font* pFont, CDocument* pDocument, DOC::ISimpleEncoding* pEncoding,
               CGraphicsState const& state, bool bParentKnockout);
    ~CType3Font() override;

    // The parameters reset in the initial state and never inherited by a Type 3 font.
    static constexpr TParams c_textParams = 0x0FF80000;

    // FontBBox read into the rectangle; true when it has width and height (a NaN counts as
    // having them). False, the rectangle untouched, without a dictionary or FontBBox.
    bool GetBoundingBox(RUV::CRect& rect) const;
    // FontMatrix; the identity unless it is an array of six elements.
    RUV::CTransformMatrix GetMatrix() const;
    // The glyph-procedure wrappers of the CharProcs entries, made once.
    void FillCharProcs(RUV::IErrorContext* pContext);
    // The font's resources, bound to its Resources entry on first use; with bCreate a
    // font without one gets a new empty dictionary.
    PDF::CResources& GetResources(bool bCreate);
    // The glyph-procedure list, in the order of CharProcs (empty until filled).
    RUV::CObjectArray<CCharProc*>& GetCharProcs() noexcept { return m_CharProcs; }

    // IContextDependentResource.
    // The union of the glyph procedures' dependencies once all know theirs; before that
    // the conservative answer, logged.
    TParams GetContextDependency() const override;
    CGraphicsState const& GetInitialGraphicsState() const override { return m_InitialState; }
    bool GetKnockoutDependency() const override { return true; }
    bool GetParentKnockout() const override { return m_bParentKnockout; }
    bool IsContextDependencyKnown() const noexcept { return m_bDependencyKnown; }

protected:
    // Through FontMatrix from FontBBox when there is no descriptor.
    void OnGetMetrics(DOC::CFontMetrics& metrics) override;
    // DOC::ISimpleFont.
    int OnGetType() const override;
    RUV::CObjectPtr<DOC::ISimpleEncoding> OnGetSimpleEncoding() override;
    // DOC::IType3Font.
    void OnGetBoundingBox(RUV::CRect& rect) const override { GetBoundingBox(rect); }
    RUV::CTransformMatrix OnGetMatrix() const override { return GetMatrix(); }
    // Enters the procedure's stream under its glyph name in CharProcs (made when
    // missing); the list is left as it is.
    void OnAddCharProc(DOC::ICharProc* pCharProc) override;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>> OnGetCharProcExtractor(
        RUV::IErrorContext* pContext) override;

    // Fields in this order.
    RUV::CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
    RUV::CObjectArray<CCharProc*> m_CharProcs;
    CGraphicsState m_InitialState;
    PDF::CResources m_Resources;
    bool m_bParentKnockout;
    mutable TParams m_Dependency;
    mutable bool m_bDependencyKnown;
};

} // namespace PDFDOC
