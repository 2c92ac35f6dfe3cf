// The content generator of the format-neutral layer: takes DOC::COperator items one at a
// time and writes the equivalent PDF content through the content writer it derives from
// (PDF::CContentGeneratorEx), which keeps the written graphics state and writes only what
// changes. The content goes to the owner (page, form, tiling pattern, glyph procedure)
// when the last reference to the generator is released.
//
// The paint-setting and painting members are plain members, so that derived generators
// (the toolbox's) can call them directly. Made by the owners' GetContentGenerator over a
// new memory stream; the document must outlive the generator. One thread.
//
// Where the bodies live: pdfdoccontentgenerator.cpp has the frame (construction, the
// commit, Append) and the graphics-state and paint setters; pdfdoccontentgenerator_paint.cpp
// the painting operations and text.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/content/pdfcontentgenex.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/doccontent.h>
#include <libdoc/docgraphics.h>

#include <vector>

namespace PDFDOC {

class CDocument;

class CContentGenerator : public RUV::CObject,
                          public PDF::CContentGeneratorEx,
                          public DOC::IGenerator<DOC::COperator> {
public:
    // The owner's resources are made its own (GetResources with create), so the writer
    // can add what it names to them. The stream may be null: then nothing is committed.
    CContentGenerator(CDocument* pDocument, IContent* pOwner, RUV::IErrorContext* pContext,
                      RUV::IBasicStream<unsigned char>* pStream);
    // Ends the content and hands the stream to the owner's SetContent.
    ~CContentGenerator() override;
    CContentGenerator(CContentGenerator const&) = delete;
    CContentGenerator& operator=(CContentGenerator const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;
    // The writer's own and the format-neutral one.
    using DOC::IGenerator<DOC::COperator>::Append;

    // The writer's, with the soft mask's placement saved along.
    bool Save();
    bool Restore();

    // --- Graphics state and paints ---------------------------------------------------------

    // Each parameter of the mask handed to the writer as the state holds it.
    void SetGraphicsState(CGraphicsState const& state, uint32_t mask);
    void SetTransferFunctions(DOC::CTransferFunction const& functions);
    // Null: no soft mask. The same mask placed on the page within 1e-6 of where it was
    // set (its matrix undone from the transformation in force) changes nothing.
    void SetSoftMask(DOC::ISoftMask* pSoftMask);
    // Throw RUV::CError 0x8030FFFF for a colour space the writer cannot use, or a
    // colour in uncoloured content.
    void SetFillPaint(DOC::CPaint const& paint);
    void SetStrokePaint(DOC::CPaint const& paint);
    // Nothing for a paint that does not paint.
    void SetFillParams(DOC::CFillParams const& params);
    void SetStrokeParams(DOC::CStrokeParams const& params);

    // --- Painting (pdfdoccontentgenerator_paint.cpp) ---------------------------------------

    void PaintPath(DOC::CPaintPathParams const& params);
    void PaintImage(DOC::CPaintImageParams const& params);
    void PaintImageMask(DOC::CPaintImageMaskParams const& params);
    void PaintGroup(DOC::CPaintGroupParams const& params);
    void PaintShading(DOC::CPaintShadingParams const& params);
    void PaintText(DOC::CPaintTextParams const& params);
    void PaintTextFragment(DOC::CTextFragmentParams const& params);

    // Text is written in the PDF font of a font wrapper of this document (copied into it or
    // its own); a font of anything else is refused ("font was not copied"). A resolver set
    // here answers instead: the PDF font of a format-neutral font (null: none); null
    // restores the wrappers' rule.
    using TFontResolver = PDF::CFont* (*)(DOC::IFont* pFont);
    static void SetFontResolver(TFontResolver pResolver) noexcept;

    // --- Optional content ---------------------------------------------------------------

    // "/OC /Name BDC" for the group or membership dictionary, registered under a name of
    // the owner's Properties resources (an identical entry's name is re-used); an open
    // path or text object is ended first. False, nothing written, without properties.
    bool BeginOptionalContent(PDF::CObjectPtr const& pProperties);
    // "EMC" for the innermost block BeginOptionalContent opened; false when none is open.
    bool EndOptionalContent();
    int GetOptionalContentDepth() const noexcept { return m_nOptionalContentDepth; }

    IContent* GetOwner() const noexcept { return m_pOwner.get(); }
    CDocument* GetPdfDocDocument() const noexcept { return m_pDocDocument; }

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    void OnAppend(DOC::CTempOperator op) override;

    // The paint's colour space, colour, alpha, soft mask and flags; bStroke chooses the
    // stroke operations of the writer.
    void SetPaint(DOC::CPaint const& paint, bool bStroke);
    // Overprint, rendering intent and transparency of a painting record.
    void SetTransparencySettings(DOC::TOverprint iOverprint, DOC::TRenderingIntent iIntent,
                                 DOC::CTransparency const& transparency);
    // Steps shared by paths and text fragments: paints, flatness, intent, blend mode,
    // transfer functions.
    void SetPathParams(DOC::CPathParams const& params);
    // An image or image mask wrapper: as an XObject or inline.
    void PaintImageObject(DOC::IImageBase* pImage);

    // Fields in this order.
    RUV::CObjectPtr<IContent> m_pOwner;
    RUV::IErrorContext* m_pContext;
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
    CDocument* m_pDocDocument;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pStream;
    // Where the pending soft mask lies on the page (the transformation it is measured
    // in: its matrix undone from the transformation in force where it was set; the
    // writer keeps only the object), and those of the saved states.
    RUV::CTransformMatrix m_SoftMaskPlacement;
    std::vector<RUV::CTransformMatrix> m_SoftMaskPlacements;
    // Blocks BeginOptionalContent opened and EndOptionalContent did not close yet.
    int m_nOptionalContentDepth = 0;
    // The colour space SetPaint last found the PDF colour space of, held so that its
    // address stays its own, and that PDF colour space: a paint mostly repeats the last
    // space, and the cast across the interfaces' virtual bases costs more than the rest.
    RUV::CObjectPtr<DOC::IColorSpace> m_pLastSpace;
    PDF::CColorSpace* m_pLastPdfSpace = nullptr;
};

} // namespace PDFDOC
