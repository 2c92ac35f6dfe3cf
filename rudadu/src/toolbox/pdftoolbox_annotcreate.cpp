// New annotations made by the output document: geometry from rectangles, points,
// quadrilaterals or paths, colours and borders from toolbox paints and strokes. They are
// stored at once (which gives each its dictionary in the output) but placed on no page;
// what is set after the store is written when the annotation is stored again, at the
// latest when a page's AddAnnotation places it.
#include <rudadu/toolbox/pdftoolbox.h>

#include "toolbox/pdftoolbox_color.h"

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvdate.h>

#include <cmath>
#include <utility>

namespace PDF {
namespace TBX {

namespace {

// Year to second, milliseconds, the time-zone offset and the day of the week.
constexpr uint16_t c_nCreationDateFields = 959;

// If the local time cannot be had, the annotation keeps whatever creation date it has, and its
// creation goes on.
void SetCreationDateNow(PDF::CMarkupAnnotation& annotation)
{
    PDF::CDate date;
    if (date.SetLocalTime(nullptr, c_nCreationDateFields))
        annotation.SetCreationDate(date);
}

// The casts pick the base type that IsValidForAnnotation is asked about. Callers pass their
// optional argument as it is, so a null pointer reaches the check too, and they test for null
// again before using it.
bool Usable(CPaint* pPaint) { return IsValidForAnnotation(static_cast<DOC::CPaint*>(pPaint)); }
bool Usable(CStrokeParams* pStroke) { return IsValidForAnnotation(static_cast<DOC::CStrokeParams*>(pStroke)); }

// A kind byte holds the segment type in its masked bits and the closing mark as a flag beside it.
// The two are tested apart, since a line point can close its subpath as well.
int SegmentOf(uint8_t kind) { return kind & PDF::CPath::eSegmentMask; }
bool Closes(uint8_t kind) { return (kind & PDF::CPath::eClose) != 0; }

// The vertices of a path of move and line points; false at a curve point or, with
// bRefuseClose, at any point closing its subpath.
bool AddVertices(PDF::CPath const& path, PDF::CPolybaseAnnotation& annotation, bool bRefuseClose)
{
    // Vertices are added while the path is being checked, so on false the annotation holds those
    // before the refused point and has to be dropped. An empty path adds none and gives true.
    for (int32_t i = 0; i < path.m_nLength; ++i) {
        uint8_t const kind = path.m_pKinds[i];
        if (SegmentOf(kind) == PDF::CPath::eCurve || (bRefuseClose && Closes(kind)))
            return false;
        annotation.AddVertex(path.m_pPoints[i].x, path.m_pPoints[i].y);
    }
    return true;
}

// The common creation of the text markups.
template <class TAnnotation>
RUV::CObjectPtr<TAnnotation> CreateTextMarkup(PDF::CDocument* pDocument, COutputDocument::TQuadPointsBuffer const& quads,
                                              CPaint* pPaint)
{
    // Tested before anything is created, so a refused paint leaves no trace in the output
    // document; the caller gets a null pointer.
    if (!Usable(pPaint))
        return RUV::CObjectPtr<TAnnotation>();
    RUV::CObjectPtr<TAnnotation> pAnnotation(new TAnnotation());
    pAnnotation->Store(pDocument);
    // Without a paint the colours stay as the new annotation has them.
    if (pPaint)
        pPaint->SetAnnotationPaint(pAnnotation.get());
    // After the colours, as it recomputes the rectangle.
    pAnnotation->SetQuadPoints(quads);
    SetCreationDateNow(*pAnnotation);
    return pAnnotation;
}

// The common creation of circles and squares.
template <class TAnnotation>
RUV::CObjectPtr<TAnnotation> CreateShape(PDF::CDocument* pDocument, PDF::CRect const& rect, CStrokeParams* pStroke,
                                         CPaint* pPaint)
{
    // Both arguments are checked before the store, so that a bad paint does not leave behind an
    // annotation that has only its stroke.
    if (!Usable(pStroke) || !Usable(pPaint))
        return RUV::CObjectPtr<TAnnotation>();
    RUV::CObjectPtr<TAnnotation> pAnnotation(new TAnnotation());
    pAnnotation->Store(pDocument);
    pAnnotation->SetRect(rect);
    if (pStroke)
        pStroke->SetAnnotationStroke(pAnnotation.get());
    // The paint goes to the interior, as the outline belongs to the stroke; the text markups,
    // which have no interior, use SetAnnotationPaint instead.
    if (pPaint)
        pPaint->SetInteriorAnnotationPaint(pAnnotation.get());
    SetCreationDateNow(*pAnnotation);
    return pAnnotation;
}

// Exactly one of pRect and pQuads is to be given: the rectangle is taken when there is one, and
// otherwise pQuads is dereferenced without a test. Target and area are set before the store here,
// so the one store already covers them. Links get no creation date.
template <class TTarget>
RUV::CObjectPtr<PDF::CLinkAnnotation> CreateLink(PDF::CDocument* pDocument, TTarget const& target,
                                                 PDF::CRect const* pRect, COutputDocument::TQuadPointsBuffer const* pQuads)
{
    RUV::CObjectPtr<PDF::CLinkAnnotation> pLink(new PDF::CLinkAnnotation());
    // Decided at compile time; the branch not taken is not instantiated, so a destination need not
    // be acceptable to SetAction, nor an action to SetDestination.
    if constexpr (std::is_same_v<TTarget, PDF::CAction>)
        pLink->SetAction(target);
    else
        pLink->SetDestination(target);
    if (pRect)
        pLink->SetRect(*pRect);
    else
        pLink->SetQuadPoints(*pQuads);
    pLink->Store(pDocument);
    return pLink;
}

} // namespace

// The four text markups differ only in the annotation type handed to CreateTextMarkup. Each gives
// a null pointer when the paint is not usable for annotations.
RUV::CObjectPtr<PDF::CHighlightAnnotation> COutputDocument::CreateHighlightAnnotation(TQuadPointsBuffer const& quads,
                                                                                      CPaint* pPaint)
{
    return CreateTextMarkup<PDF::CHighlightAnnotation>(this, quads, pPaint);
}

RUV::CObjectPtr<PDF::CUnderlineAnnotation> COutputDocument::CreateUnderlineAnnotation(TQuadPointsBuffer const& quads,
                                                                                      CPaint* pPaint)
{
    return CreateTextMarkup<PDF::CUnderlineAnnotation>(this, quads, pPaint);
}

RUV::CObjectPtr<PDF::CStrikeOutAnnotation> COutputDocument::CreateStrikeOutAnnotation(TQuadPointsBuffer const& quads,
                                                                                      CPaint* pPaint)
{
    return CreateTextMarkup<PDF::CStrikeOutAnnotation>(this, quads, pPaint);
}

RUV::CObjectPtr<PDF::CSquigglyAnnotation> COutputDocument::CreateSquigglyAnnotation(TQuadPointsBuffer const& quads,
                                                                                    CPaint* pPaint)
{
    return CreateTextMarkup<PDF::CSquigglyAnnotation>(this, quads, pPaint);
}

// The null quadrilaterals go with a given rectangle; the overloads taking quadrilaterals pass the
// null the other way round.
RUV::CObjectPtr<PDF::CLinkAnnotation> COutputDocument::CreateLinkAnnotation(PDF::CRect const& rect,
                                                                            PDF::CDestination const& destination)
{
    return CreateLink(this, destination, &rect, nullptr);
}

RUV::CObjectPtr<PDF::CLinkAnnotation> COutputDocument::CreateLinkAnnotation(TQuadPointsBuffer const& quads,
                                                                            PDF::CDestination const& destination)
{
    return CreateLink(this, destination, nullptr, &quads);
}

RUV::CObjectPtr<PDF::CLinkAnnotation> COutputDocument::CreateLinkAnnotation(PDF::CRect const& rect,
                                                                            PDF::CAction const& action)
{
    return CreateLink(this, action, &rect, nullptr);
}

RUV::CObjectPtr<PDF::CLinkAnnotation> COutputDocument::CreateLinkAnnotation(TQuadPointsBuffer const& quads,
                                                                            PDF::CAction const& action)
{
    return CreateLink(this, action, nullptr, &quads);
}

RUV::CObjectPtr<PDF::CLineAnnotation> COutputDocument::CreateLineAnnotation(RUV::CPoint const& start,
                                                                            RUV::CPoint const& end,
                                                                            CStrokeParams* pStroke)
{
    // The result is null for an unusable stroke, while a null stroke that passes the check just
    // leaves the line with its initial border and colour.
    if (!Usable(pStroke))
        return RUV::CObjectPtr<PDF::CLineAnnotation>();
    RUV::CObjectPtr<PDF::CLineAnnotation> pLine(new PDF::CLineAnnotation());
    pLine->Store(this);
    // The coordinates go in as one flat list, the start point first, so the direction of the line
    // is kept.
    pLine->SetLine(start.x, start.y, end.x, end.y);
    if (pStroke)
        pStroke->SetAnnotationStroke(pLine.get());
    SetCreationDateNow(*pLine);
    return pLine;
}

RUV::CObjectPtr<PDF::CPolyLineAnnotation> COutputDocument::CreatePolyLineAnnotation(PDF::CPath const& path,
                                                                                    CStrokeParams* pStroke)
{
    if (!Usable(pStroke))
        return RUV::CObjectPtr<PDF::CPolyLineAnnotation>();
    RUV::CObjectPtr<PDF::CPolyLineAnnotation> pPolyLine(new PDF::CPolyLineAnnotation());
    // A polyline is open: a closed subpath (a rectangle among them) has no place in it.
    if (!AddVertices(path, *pPolyLine, true))
        return RUV::CObjectPtr<PDF::CPolyLineAnnotation>();
    // Has to follow the last vertex, since the box is to cover all of them. The store comes after
    // it, so a path refused above has not reached the output document.
    pPolyLine->AdjustBoundingBox();
    pPolyLine->Store(this);
    if (pStroke)
        pStroke->SetAnnotationStroke(pPolyLine.get());
    SetCreationDateNow(*pPolyLine);
    return pPolyLine;
}

// Circle and square share CreateShape; for the circle, rect is the box around it and not a centre
// and radius.
RUV::CObjectPtr<PDF::CCircleAnnotation> COutputDocument::CreateCircleAnnotation(PDF::CRect const& rect,
                                                                                CStrokeParams* pStroke, CPaint* pPaint)
{
    return CreateShape<PDF::CCircleAnnotation>(this, rect, pStroke, pPaint);
}

RUV::CObjectPtr<PDF::CSquareAnnotation> COutputDocument::CreateSquareAnnotation(PDF::CRect const& rect,
                                                                                CStrokeParams* pStroke, CPaint* pPaint)
{
    return CreateShape<PDF::CSquareAnnotation>(this, rect, pStroke, pPaint);
}

RUV::CObjectPtr<PDF::CPolygonAnnotation> COutputDocument::CreatePolygonAnnotation(PDF::CPath const& path,
                                                                                  CStrokeParams* pStroke, CPaint* pPaint)
{
    if (!Usable(pStroke) || !Usable(pPaint))
        return RUV::CObjectPtr<PDF::CPolygonAnnotation>();
    // One closed subpath: only the last point closes. An empty path closes nothing.
    int32_t const n = path.m_nLength;
    // The test for an empty path has to come first, as it keeps the index n - 1 from going
    // negative.
    if (n <= 0 || !Closes(path.m_pKinds[n - 1]))
        return RUV::CObjectPtr<PDF::CPolygonAnnotation>();
    RUV::CObjectPtr<PDF::CPolygonAnnotation> pPolygon(new PDF::CPolygonAnnotation());
    for (int32_t i = 0; i < n; ++i) {
        uint8_t const kind = path.m_pKinds[i];
        // The last point was checked above, so a closing mark is refused only before it. A
        // triangle made of a move, a line and a closing line passes and gives three vertices; the
        // first point is not repeated.
        if (SegmentOf(kind) == PDF::CPath::eCurve || (i + 1 < n && Closes(kind)))
            return RUV::CObjectPtr<PDF::CPolygonAnnotation>();
        pPolygon->AddVertex(path.m_pPoints[i].x, path.m_pPoints[i].y);
    }
    // Box first, then store, as for the polyline: every refusal lies above this line, so nothing
    // half built is stored.
    pPolygon->AdjustBoundingBox();
    pPolygon->Store(this);
    if (pStroke)
        pStroke->SetAnnotationStroke(pPolygon.get());
    // Fills the inside of the polygon; its outline has been given by the stroke.
    if (pPaint)
        pPaint->SetInteriorAnnotationPaint(static_cast<PDF::CPolybaseAnnotation*>(pPolygon.get()));
    SetCreationDateNow(*pPolygon);
    return pPolygon;
}

RUV::CObjectPtr<PDF::CInkAnnotation> COutputDocument::CreateInkAnnotation(PDF::CPath const& path,
                                                                          CStrokeParams* pStroke)
{
    // Ink strokes are drawn solid.
    if (!Usable(pStroke) || (pStroke && !pStroke->m_DashArray.empty()))
        return RUV::CObjectPtr<PDF::CInkAnnotation>();
    RUV::CObjectPtr<PDF::CInkAnnotation> pInk(new PDF::CInkAnnotation());
    // Collects the current stroke as x and y in turn, two values for each point.
    RUV::CBasicArray<double> values;
    int32_t const n = path.m_nLength;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t const kind = path.m_pKinds[i];
        // The rectangle is compared with the whole kind byte and not with the masked segment.
        // Curves and rectangles cannot be given as a plain list of points, so they refuse the
        // whole path.
        if (SegmentOf(kind) == PDF::CPath::eCurve || kind == PDF::CPath::eRectangle)
            return RUV::CObjectPtr<PDF::CInkAnnotation>();
        values.push_back(path.m_pPoints[i].x);
        values.push_back(path.m_pPoints[i].y);
        // A stroke ends at a closing point or at the end of the path; without the second
        // condition, the points of an open last stroke would be lost. Five points with a closing
        // mark on the third give one list of six values and one of four.
        if (Closes(kind) || i + 1 == n) {
            pInk->AddVerticesToInkList(std::move(values));
            // The array has been moved from, so a fresh one is assigned for the next stroke to
            // start empty.
            values = RUV::CBasicArray<double>();
        }
    }
    pInk->AdjustBoundingBox();
    pInk->Store(this);
    if (pStroke)
        pStroke->SetAnnotationStroke(pInk.get());
    // Comes after the stroke on purpose of order: the border, if there is one, ends with width 1.0
    // whatever line width the stroke carries.
    if (PDF::CBaseAnnotBorder* const pBorder = pInk->GetBorder(); RUV::IsObjectAddress(pBorder))
        pBorder->SetWidth(1.0);
    SetCreationDateNow(*pInk);
    return pInk;
}

RUV::CObjectPtr<PDF::CStampAnnotation>
COutputDocument::CreateStampAnnotation(RUV::CPoint const& point, double const* pHeight,
                                       PDF::CStampAnnotation::TPredefinedName name)
{
    RUV::CObjectPtr<PDF::CStampAnnotation> pStamp(new PDF::CStampAnnotation());
    pStamp->SetPredefinedStampName(name);
    pStamp->SetIntent("Stamp");
    pStamp->Store(this);
    unsigned short const* const szText = pStamp->GetPredefinedStampTextEn();
    // A name without predefined text has no aspect ratio to derive a width from. The stamp is
    // still returned, already stored, but without a rectangle or creation date set here, so the
    // caller has to place it.
    if (!szText) {
        RUV_LOG_ERROR("Cannot create predefined stamp text from the custom stamp text");
        return pStamp;
    }
    // The height is optional; a null pointer stands for 30 units.
    double const dHeight = pHeight ? *pHeight : 30.0;
    double const dRatio = PDF::CStampAnnotation::GetAspectRatio(this, szText);
    // The point is the upper left corner, as y grows upwards on a PDF page. With point (100, 700),
    // height 30 and ratio 4 the rectangle runs from (100, 670) to (220, 700).
    pStamp->SetRect(PDF::CRect(point.x, point.y - dHeight, point.x + dHeight * dRatio, point.y));
    SetCreationDateNow(*pStamp);
    return pStamp;
}

// Makes only the frame of a stamp: rectangle, intent and date. No predefined name is set, and the
// caller chooses the proportions through rect, as no aspect ratio is applied.
RUV::CObjectPtr<PDF::CStampAnnotation> COutputDocument::CreateCustomStampAnnotation(PDF::CRect const& rect)
{
    RUV::CObjectPtr<PDF::CStampAnnotation> pStamp(new PDF::CStampAnnotation());
    pStamp->Store(this);
    pStamp->SetRect(rect);
    pStamp->SetIntent("StampSnapshot");
    SetCreationDateNow(*pStamp);
    return pStamp;
}

RUV::CObjectPtr<PDF::CTextAnnotation> COutputDocument::CreateTextAnnotation(RUV::CPoint const& point,
                                                                            unsigned short const* szText,
                                                                            CPaint* pPaint)
{
    if (!Usable(pPaint))
        return RUV::CObjectPtr<PDF::CTextAnnotation>();
    RUV::CObjectPtr<PDF::CTextAnnotation> pNote(new PDF::CTextAnnotation());
    pNote->Store(this);
    // Only a position is given, so the size of the note is not chosen here.
    pNote->SetPosition(point);
    if (pPaint)
        pPaint->SetAnnotationPaint(pNote.get());
    // A null text leaves the contents unset, whereas an empty string is still handed to
    // SetContents.
    if (szText)
        pNote->SetContents(PDF::CTextString(szText));
    SetCreationDateNow(*pNote);
    return pNote;
}

RUV::CObjectPtr<PDF::CFreeTextAnnotation> COutputDocument::CreateFreeTextAnnotation(PDF::CRect const& rect,
                                                                                    unsigned short const* szText,
                                                                                    CPaint* pPaint,
                                                                                    CStrokeParams* pStroke)
{
    // Stroke and paint are both checked before the store, so either one being unusable gives a
    // null pointer and no annotation in the output.
    if (!Usable(pStroke) || !Usable(pPaint))
        return RUV::CObjectPtr<PDF::CFreeTextAnnotation>();
    RUV::CObjectPtr<PDF::CFreeTextAnnotation> pFreeText(new PDF::CFreeTextAnnotation());
    pFreeText->Store(this);
    pFreeText->SetRect(rect);
    // Without a stroke, the font colour and the border keep their initial state.
    if (pStroke) {
        // The stroke colours the text; its opacity is not the annotation's.
        pFreeText->SetFontColor(AnnotationColor(pStroke->m_Color));
        PDF::CBaseAnnotBorder* const pBorder = pFreeText->GetBorder();
        // A missing border is only logged: the text colour is already set, and the annotation is
        // still finished and returned without width and dashes.
        if (!RUV::IsObjectAddress(pBorder)) {
            RUV_LOG_ERROR("Annotation has no border style.");
        } else {
            pBorder->SetWidth(pStroke->m_dLineWidth);
            // An empty dash array is passed on with length 0 and not skipped, unlike in an ink
            // annotation, where any dashes refuse the stroke.
            pBorder->SetDashPattern(pStroke->m_DashArray.begin(),
                                    static_cast<unsigned long>(pStroke->m_DashArray.size()));
        }
    }
    // Without a paint: no colour and full opacity.
    CPaint noPaint;
    (pPaint ? pPaint : &noPaint)->SetAnnotationPaint(pFreeText.get());
    if (szText)
        pFreeText->SetContents(PDF::CTextString(szText));
    SetCreationDateNow(*pFreeText);
    return pFreeText;
}

RUV::CObjectPtr<PDF::CFileAttachmentAnnotation>
COutputDocument::CreateFileAttachmentAnnotation(RUV::CPoint const& point, PDF::CEmbeddedFile* pFile, CPaint* pPaint)
{
    if (!Usable(pPaint))
        return RUV::CObjectPtr<PDF::CFileAttachmentAnnotation>();
    RUV::CObjectPtr<PDF::CFileAttachmentAnnotation> pAttachment(new PDF::CFileAttachmentAnnotation());
    pAttachment->Store(this);
    pAttachment->SetPosition(point);
    if (pPaint)
        pPaint->SetAnnotationPaint(pAttachment.get());
    // The contents are set only if the file was really attached. When there is no file or it is
    // not accepted, the annotation is still returned, without an attachment, so a result that is
    // not null does not prove that the file is in it.
    if (RUV::IsObjectAddress(pFile) && pAttachment->SetAttachedFile(pFile)) {
        PDF::CEmbeddedFile::TText const& desc = pFile->GetDesc();
        // The description is preferred as the text shown, with the file name in its place when the
        // description is empty.
        PDF::CEmbeddedFile::TText const& name = desc.empty() ? pFile->GetFileName() : desc;
        pAttachment->SetContents(PDF::CTextString(name.data()));
    }
    SetCreationDateNow(*pAttachment);
    return pAttachment;
}

} // namespace TBX
} // namespace PDF
