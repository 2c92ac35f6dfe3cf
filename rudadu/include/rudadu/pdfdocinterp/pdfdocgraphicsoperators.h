// The callbacks through which the content interpreter reports painting: the consumer (a
// renderer, a content extractor) keeps the device side, the transformation it composes
// from ModifyTransform and the clip it composes from PaintPath, and parses the content of
// reported forms with a parser of its own.
//
// A paint for a side that is not painted is empty (no colour space, no components, no
// pattern, alpha 1, overprint off) and the stroke shape of a paint without stroke is the
// default one. The smoothness argument is -1 unless a painted paint is a shading
// pattern.
#pragma once

#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruvgraphics.h>

#include <libdoc/docgraphics.h>

namespace PDF {
class CContentOperand;
class CImage;
} // namespace PDF

namespace PDFDOC {

class CGraphicsStateStack;

// In slot order. No virtual destructor: consumers are never deleted through it.
class IGraphicsOperators {
public:
    // After a successful q.
    virtual void Save() = 0;
    // After a successful Q, and once for every q left open at the end of the content.
    virtual void Restore() = 0;
    // cm with a matrix other than the identity: the consumer's transformation becomes
    // m x current.
    virtual void ModifyTransform(PDF::CTransformMatrix const& m) = 0;
    // An ExtGState with an SMask entry: a dictionary, the name None, or empty.
    virtual void SetSoftMask(PDF::CResources& resources, PDF::CObjectPtr const& pSoftMask,
                             CGraphicsState const& state) = 0;
    virtual void PaintPath(PDF::CResources& resources, RUV::CPath const& path, CPaint const& fill,
                           TPDFFillRule iFillRule, CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip,
                           TPDFFillRule iClipRule, double dFlatness, CColorParams const& colorParams,
                           double dSmoothness) = 0;
    virtual void PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                            CColorParams const& colorParams, double dFillAlpha, bool bInline) = 0;
    virtual void PaintImageMask(PDF::CResources& resources, PDF::CImage& image, CPaint const& paint,
                                CColorParams const& colorParams, double dSmoothness, bool bInline) = 0;
    // Do of a form without a Group dictionary.
    virtual void PaintForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm, CGraphicsState const& state) = 0;
    // Do of a form with a Group dictionary.
    virtual void PaintGroup(PDF::CResources& resources, PDF::CObjectPtr const& pForm, CGraphicsState const& state,
                            bool bFillOverprint, CColorParams const& colorParams, double dFillAlpha) = 0;
    virtual void PaintShading(PDF::CResources& resources, PDF::CObjectPtr const& pShading, bool bFillOverprint,
                              CColorParams const& colorParams, double dFillAlpha, double dSmoothness) = 0;
    // BT, and a text operator outside BT ... ET.
    virtual void BeginText(bool bTextKnockout) = 0;
    // ET, an operator that closes an open text object, and the end of the content inside BT.
    virtual void EndText() = 0;
    // Tj, TJ, ' and ": the operands as written, the text matrix before the show.
    virtual void PaintText(PDF::CResources& resources, CGraphicsState const& state,
                           PDF::CContentOperand const* pOperands, int nOperands,
                           PDF::CTransformMatrix const& textMatrix, CTextParams const& textParams, CPaint const& fill,
                           CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip, double dFlatness,
                           CColorParams const& colorParams, double dSmoothness) = 0;
    // The content is finished; the stack tells what it used without setting.
    virtual void End(CGraphicsStateStack& stack) = 0;

protected:
    ~IGraphicsOperators() = default;
};

} // namespace PDFDOC
