// The classes of the annotation subtypes, one per subtype the factory names, and the
// factory that makes them. Each class holds the base entries (and the markup ones below
// CMarkupAnnotation); the entries of its own subtype and its appearances come with the
// subtype's own code. Loading calls the base Load first and leaves the object unmodified;
// storing calls the base Store first.
//
// InstallAnnotationClasses (also run when this code is linked in) makes
// CAnnotation::Create give these classes instead of the generic one.
#pragma once

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdestination.h>

#include <duzuru/core/ruvbuffer.h>

#include <memory>
#include <optional>
#include <vector>

namespace PDF {

class CColorSpace;
class CRichTextParser;
struct CStandardFont;

// Makes CAnnotation::Create use the subtype classes. Idempotent.
void InstallAnnotationClasses() noexcept;
// The object of the class of the subtype (the generic classes for the rest, logged at
// level info); null for a null or empty name.
CAnnotation* CreateAnnotationOfSubtype(char const* szSubtype);

// A link: a destination ("Dest") or an action ("A"), never both written; the highlight
// mode ("H"), the previous URI action ("PA") and quadrilaterals. Unlike the text markups a
// link quadrilateral's eight numbers are its points p1 p2 p3 p4 in order (lower left,
// lower right, upper right, upper left for a rectangle). A loaded link without "C" is
// black (pdfannotation_link.cpp).
class CLinkAnnotation : public CAnnotation {
public:
    CLinkAnnotation();
    ~CLinkAnnotation() override;
    bool IsLink() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotLink; }
    using CAnnotation::Load;
    // "A" is applied as SetAction, then "Dest" as SetDestination: a GoTo action takes the
    // destination as its "D", any other action gives way to it.
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;
    // Maps the quadrilaterals (the rectangle's corners when there are none) by any turn
    // and scale; the rectangle becomes their box grown by 1. Skewing is refused (false).
    bool Transform(RUV::CTransformMatrix const& matrix) override;
    // The border along each quadrilateral (only the bottom edge for an underline "BS"),
    // kept half the line width inside the rectangle; a border thinner than 1 or a colour
    // without a device space gives an empty appearance. True unless the form cannot be made.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    // An action with a dictionary empties the destination. Marks a change.
    void SetAction(CAction const& action);
    // The action's "D" for a GoTo action, else the link's own destination, as stored.
    CDestination GetDestination() const;
    // The same resolved in the document (named destinations looked up).
    CDestination GetDestination(CDocument const* pDocument) const;
    // Into the "D" of a GoTo action (changed in place), else in place of the action; an
    // empty one only empties the link's own destination.
    void SetDestination(CDestination const& destination);
    // The previous URI action ("PA"); the setter always marks a change.
    CAction GetURIAction() const { return m_uriAction; }
    void SetURIAction(CAction const& action);

    using CAnnotation::GetQuadPoints;
    using CAnnotation::SetQuadPoints;
    // The quadrilaterals (filled from the rectangle when there are none); a trailing group
    // of fewer than eight numbers is left out.
    void GetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0>& quads);
    // Replaces the quadrilaterals; the rectangle becomes the union of their boxes grown by
    // 1. An empty list empties the numbers and keeps the rectangle.
    void SetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0> const& quads);

private:
    CDestination m_destination;
    CAction m_uriAction;
};

// The widget side of a form field (CWidgetAnnotation) is in pdfwidget.h.

// The reply relation of a markup annotation to its "IRT" annotation.
enum TPDFAnnotReplyType : int {
    eReplyTypeNone = 0,
    eReplyTypeReply = 1,
    eReplyTypeGroup = 2,
};
// The "RT" names by reply type; null for none.
extern char const* const g_aszPDFAnnotReplyType[3];

class CPopupAnnotation;
struct SAnnotationLinks;

// The base of the markup subtypes: author, subject, rich text, creation date, opacity,
// intent, the reply relation and the pop-up. A reply holds its "IRT" annotation counted
// (never itself); a pop-up holds its parent counted and the parent only points at it.
// Replies are resolved without recursion, so long chains and rings load; the document
// lets go of the links when it closes.
class CMarkupAnnotation : public CAnnotation {
public:
    explicit CMarkupAnnotation(char const* szSubtype) : CAnnotation(szSubtype) {}
    ~CMarkupAnnotation() override;
    bool IsMarkup() const override { return true; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;

    CTextString const& GetTextLabel() const noexcept { return m_textLabel; }
    void SetTextLabel(CString const& label);
    CTextString const& GetSubject() const noexcept { return m_subject; }
    void SetSubject(CString const& subject);
    CString const& GetRtString() const noexcept { return m_richText; }
    void SetRtString(CString const& richText);
    double GetOpacity() const noexcept { return m_dOpacity; }
    void SetOpacity(double dOpacity);
    // Null while unset.
    CDate const* GetCreationDate() const noexcept { return m_creationDate.IsValid() ? &m_creationDate : nullptr; }
    // Turns automatic dating on and marks the date due.
    void SetCreationDate(CDate const& date);
    // From a date string object; the date-due mark stays.
    void SetCreationDate(CObjectPtr const& pDate);
    CAnnotation* GetIrtAnnot() const noexcept;
    // Null also sets reply type none; an annotation while none sets reply.
    void SetIrtAnnot(CAnnotation* pAnnotation);
    TPDFAnnotReplyType GetReplyType() const noexcept { return m_replyType; }
    void SetReplyType(TPDFAnnotReplyType type);
    // Null sets none, "R" reply, "Group" group; other text changes nothing.
    void SetReplyType(char const* szType);
    char const* GetReplyTypeStr() const noexcept;
    // Null while unset.
    char const* GetIntent() const noexcept { return m_intent.empty() ? nullptr : m_intent.c_str(); }
    void SetIntent(char const* szIntent);

    // The pop-up, its wrapper made from the "Popup" dictionary on first use.
    CPopupAnnotation* GetPopupAnnot();
    // The pop-up, or a new one placed by the page's crop box (null without a page).
    CPopupAnnotation* CreatePopupAnnot(bool bOpen);
    // Points at the pop-up given (not counted; its parent stays).
    void SetPopupAnnot(CPopupAnnotation* pPopup);
    // Takes the pop-up off the page and unlinks it.
    void DeletePopupAnnot();

    // Stores the colour and recolours the normal appearance in place.
    void SetColor(CColor const& color) override;
    // Scales the rectangle about its centre by how m2 changes the rectangle after m1.
    void SetMinimumBoundingRectangle(RUV::CRect const& rect, RUV::CTransformMatrix const& m1,
                                     RUV::CTransformMatrix const& m2);

    void ReleaseLinks() noexcept override;

private:
    friend class CPopupAnnotation;
    friend struct SAnnotationLinks;
    // Whether the pop-up is this annotation's own one already.
    bool IsOwnPopup(CPopupAnnotation const* pPopup) const;
    // Links the "IRT" annotation read by Load, without marks.
    void ResolveIrt();
    // Writes "IRT", "RT" and "Popup" (the linked annotations are stored first).
    void StoreLinks(CDocument* pDocument);

    CTextString m_textLabel;
    CPopupAnnotation* m_pPopup = nullptr;
    CObjectPtr m_pPendingPopup;
    // A wrapper that no page holds, made by GetPopupAnnot.
    RUV::CObjectPtr<CAnnotation> m_pOwnedPopup;
    double m_dOpacity = 1.0;
    CString m_richText;
    CDate m_creationDate;
    RUV::CObjectPtr<CAnnotation> m_pIrt;
    // A reply to itself is kept uncounted.
    bool m_bIrtSelf = false;
    CTextString m_subject;
    TPDFAnnotReplyType m_replyType = eReplyTypeNone;
    std::string m_intent;
    // The wrappers its Load made for links, kept until the document detaches them.
    std::vector<RUV::CObjectPtr<CAnnotation>> m_aLinked;
};

// Caret and Sound: the markup entries only, with the type given.
class CGenericMarkupAnnotation : public CMarkupAnnotation {
public:
    CGenericMarkupAnnotation(char const* szSubtype, TPDFAnnotation type);
    ~CGenericMarkupAnnotation() override;
    TPDFAnnotation GetType() const override { return m_type; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;

private:
    TPDFAnnotation m_type;
};

// A pop-up window of a markup annotation; closed and without a parent when new.
class CPopupAnnotation : public CAnnotation {
public:
    CPopupAnnotation();
    // Lets the parent rebuild the wrapper from the stored dictionary.
    ~CPopupAnnotation() override;
    bool IsPopup() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotPopup; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;

    CMarkupAnnotation* GetParent() const noexcept { return m_pParent.get(); }
    void SetParent(CMarkupAnnotation* pParent);
    bool IsOpen() const noexcept { return m_bOpen; }
    void SetOpen(bool bOpen);

    void ReleaseLinks() noexcept override;

private:
    friend class CMarkupAnnotation;
    friend struct SAnnotationLinks;
    // Links the "Parent" annotation read by Load, without marks.
    void ResolveParent();

    RUV::CObjectPtr<CMarkupAnnotation> m_pParent;
    bool m_bOpen = false;
    // As in the markup class.
    std::vector<RUV::CObjectPtr<CAnnotation>> m_aLinked;
};

// A note (sticky note): an icon of fixed size, 20 by 18 for "Comment" and 18 by 20 for
// every other name, that neither zooms nor turns with the page (flags NoZoom and NoRotate
// are forced on). Its appearance is one of two pictures, shared by every note of the
// same colour and icon through the document's appearance cache (pdfannotation_text.cpp).
class CTextAnnotation : public CMarkupAnnotation {
public:
    CTextAnnotation();
    ~CTextAnnotation() override;
    bool IsText() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotText; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;
    // Places the icon at the visual top-left corner of the rectangle under the page's
    // rotation; always true.
    bool Resize(CRect const& rect) override;
    // Draws the icon as the normal appearance (whatever the key), under the state given.
    // An unset colour becomes yellow for "Comment" and white for the others, unmarked;
    // the rectangle takes the icon's size with its top-left corner kept. Always true.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    bool IsOpen() const noexcept { return m_bOpen; }
    void SetOpen(bool bOpen);
    CName const& GetIconName() const noexcept { return m_iconName; }
    // Null sets "Note" and marks the change even when the icon was "Note" already.
    void SetIconName(char const* szName);
    CString const& GetState() const noexcept { return m_state; }
    void SetState(CString const& state);
    CString const& GetStateModel() const noexcept { return m_stateModel; }
    void SetStateModel(CString const& stateModel);
    // The icon with its top-left corner at the point; the page's rotation is not looked at.
    void SetPosition(RUV::CPoint const& point);

    // The icon's width and height for the name.
    static void IconSize(CName const& name, double& dWidth, double& dHeight) noexcept;

private:
    bool m_bOpen = false;
    CName m_iconName{"Note"};
    CString m_state;
    CString m_stateModel;
    // Load turned on flags the dictionary lacks: the next Store writes them.
    bool m_bFlagsForced = false;
};

// Text shown on the page (pdfannotation_freetext.cpp, its appearance in
// pdfannotation_freetextappearance.cpp): the default appearance ("DA": font, size, font
// colour), the alignment ("Q"), the rectangle differences ("RD"), the rich text ("RC")
// with its default style ("DS"), and a rotation ("Rotate") in quarter turns. The border
// is held in the border-style ("BS") form.
//
// The font, size and colour are held either as the three members or as a pending DA
// string (a loaded "DA" is pending). A non-empty pending string always wins: whatever
// reads or replaces the font, size or colour, and Store, parses it first.
class CFreeTextAnnotation : public CMarkupAnnotation {
public:
    CFreeTextAnnotation();
    ~CFreeTextAnnotation() override;
    PDF::CObject* Store(CDocument* pDocument) override;
    bool IsFreeText() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotFreeText; }
    // Drops "RC" and "DS" (from the dictionary too), the rich text, the default style
    // and the direct appearances, then sets the contents as the base does.
    void SetContents(CString const& contents) override;
    // A new rectangle; on a page the normal appearance is made anew (its result).
    bool Resize(CRect const& rect) override;
    // Turns by quarter turns (the rotation follows) and scales; skewing and other angles
    // are refused (logged, false). The rectangle becomes the mapped box, not dated.
    bool Transform(RUV::CTransformMatrix const& matrix) override;
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    // The box filled with the annotation colour, framed in the text colour, and the
    // contents as plain or rich text. True when the text was laid out in full (and for an
    // empty rectangle or empty contents); a rich text that does not parse keeps the old
    // appearance and gives false.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    // A row of g_StandardFont. Null leaves no font: Store then writes no DA and the
    // appearance uses Helvetica.
    void SetFont(CStandardFont const* pFont);
    // By a synonym, a short resource name ("Helv") or a synonym again in table order;
    // false, nothing changed, for a name of no standard font while there is a font.
    bool SetFont(unsigned short const* szName);
    void SetFontSize(double dSize);
    void SetFontColor(CColor const& color);
    CStandardFont const* GetFont();
    double GetFontSize();
    CColor const& GetFontColor();
    // The device colour space of the font colour's kind; null for a count other than 1,
    // 3 or 4, or without a document.
    CColorSpace* GetFontColorSpace() const;
    // The members become the pending DA string; false when there are no members and no
    // string.
    bool CreateDA();
    // A pending DA string becomes the members; without one, whether there is a font.
    bool ParseDA();
    // The pending DA string (empty while the members hold the style).
    CString const& GetDAString() const noexcept { return m_da; }

    // As held, negative values included.
    CRect const& GetRectDiff() const noexcept { return m_rectDiff; }
    void SetRectDiff(CRect const& rectDiff);
    // 0 while no alignment is present.
    TQuadding GetQuadding() const noexcept { return m_bHasQuadding ? m_quadding : eQuaddingLeft; }
    bool HasQuadding() const noexcept { return m_bHasQuadding; }
    // Marks a change even when the value is the same, so that "Q" is written.
    void SetQuadding(TQuadding quadding);
    int GetRotate() const noexcept { return m_nRotate; }
    // Quarter turns only (brought into 0 to 359; other values are logged and change
    // nothing). The normal appearance's Matrix turns along; only the modified flag is set.
    void SetRotate(int nRotate);

    // The rich text as held.
    CTextString const& GetRC() const noexcept { return m_rc; }
    // The rich text (parsed at once); its plain text becomes the contents when it differs.
    void SetRichText(CString const& richText);
    // The rich text with the default style merged into the style of its body element.
    CTextString const& GetRichText() const;
    // Without a rich text: one made from the contents and the style (not a change).
    void GenerateRichtextFromContents();
    CTextString const& GetDefaultStyle() const noexcept { return m_ds; }
    // A new default style for the rich text (not parsed yet); marks a change.
    void SetDefaultStyle(CString const& style);
    // The parser of the current texts; texts handed over after a style warning get a new
    // one, so that the warning of old texts does not fail the appearance of new ones.
    CRichTextParser* GetRichTextParser() const noexcept { return m_pParser.get(); }

private:
    // Hands the rich text and the default style to the parser (their UTF-16 forms, owned
    // here), which must parse them again.
    void HandTextsToParser();

    CString m_da;
    CStandardFont const* m_pFont = nullptr;
    double m_dFontSize = 12;
    CColor m_fontColor;
    CRect m_rectDiff;
    CTextString m_rc;
    std::unique_ptr<CRichTextParser> m_pParser;
    CTextString m_ds;
    bool m_bHasQuadding = false;
    TQuadding m_quadding = eQuaddingLeft;
    mutable CTextString m_styledRC;
    int m_nRotate = 0;
};

// A rectangle: the interior colour ("IC") and the rectangle differences ("RD", held in
// array order: the left, bottom, right and top insets, each at least 0). It draws its
// own normal appearance (pdfannotation_square.cpp); a loaded one without "C" is black.
class CSquareAnnotation : public CMarkupAnnotation {
public:
    CSquareAnnotation();
    ~CSquareAnnotation() override;
    PDF::CObject* Store(CDocument* pDocument) override;
    bool IsSquare() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotSquare; }
    // A new rectangle remakes the normal appearance.
    bool Resize(CRect const& rect) override;
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    // Always true; nothing to stroke or fill gives an empty appearance.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    CColor const& GetInteriorColor() const noexcept { return m_interiorColor; }
    void SetInteriorColor(CColor const& color);
    // No interior colour (the inside stays unpainted).
    void SetInteriorColorTransparent();
    CRect const& GetRectangleDistance() const noexcept { return m_rectDistance; }
    // Negative values are stored as 0.
    void SetRectangleDistance(CRect const& distance);

private:
    CColor m_interiorColor;
    CRect m_rectDistance;
};

// An ellipse inscribed in the rectangle, with the entries of the square and a border
// effect ("BE"), whose cloudy form draws a cloudy outline.
class CCircleAnnotation : public CMarkupAnnotation {
public:
    CCircleAnnotation();
    ~CCircleAnnotation() override;
    PDF::CObject* Store(CDocument* pDocument) override;
    bool IsCircle() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotCircle; }
    bool Resize(CRect const& rect) override;
    using CAnnotation::Load;
    // False when a "BE" entry is no border effect.
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    CColor const& GetInteriorColor() const noexcept { return m_interiorColor; }
    void SetInteriorColor(CColor const& color);
    void SetInteriorColorTransparent();
    CRect const& GetRectangleDistance() const noexcept { return m_rectDistance; }
    void SetRectangleDistance(CRect const& distance);
    std::optional<CAnnotBorderEffect> const& GetBorderEffect() const noexcept { return m_borderEffect; }
    void SetBorderEffect(std::optional<CAnnotBorderEffect> const& effect);

private:
    CColor m_interiorColor;
    CRect m_rectDistance;
    std::optional<CAnnotBorderEffect> m_borderEffect;
};

// A line between two points, with its endings, the interior colour of closed endings,
// leader lines and caption entries (pdfannotation_line.cpp). CalcMetrics works out where
// the line, its leader lines and endings are drawn and the rectangle that holds them.
class CLineAnnotation : public CMarkupAnnotation {
public:
    // Where the parts are drawn, in page space, and what moves page points into the
    // appearance's form (the form offset); angles in radians.
    struct SGeometry {
        RUV::CPoint leader1Inner;
        RUV::CPoint leader1Outer;
        RUV::CPoint leader2Inner;
        RUV::CPoint leader2Outer;
        RUV::CPoint start;
        RUV::CPoint end;
        RUV::CPoint offset;
        double dStartAngle = 0;
        double dEndAngle = 0;
    };

    CLineAnnotation();
    ~CLineAnnotation() override;
    bool IsLine() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotLine; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;
    // The normal, rollover or down appearance; the flag is not used.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;
    // Moves the line with the rectangle; a rectangle of another size (by more than 1)
    // is refused. Then the normal appearance is made anew.
    bool Resize(CRect const& rect) override;
    // Maps both points (any valid matrix); false for an invalid one.
    bool Transform(RUV::CTransformMatrix const& matrix) override;

    RUV::CPoint const& GetStartPoint() const noexcept { return m_start; }
    RUV::CPoint const& GetEndPoint() const noexcept { return m_end; }
    void SetLine(double x1, double y1, double x2, double y2);
    TLineEnding GetStartPointEnding() const noexcept { return m_startEnding; }
    TLineEnding GetEndPointEnding() const noexcept { return m_endEnding; }
    void SetStartPointEnding(TLineEnding ending);
    void SetEndPointEnding(TLineEnding ending);
    double GetLL() const noexcept { return m_dLL; }
    double GetLLE() const noexcept { return m_dLLE; }
    double GetLLO() const noexcept { return m_dLLO; }
    void SetLL(double dLength);
    void SetLLE(double dExtension);
    void SetLLO(double dOffset);
    CColor const& GetInteriorColor() const noexcept { return m_interior; }
    void SetInteriorColor(CColor const& color);
    void SetInteriorColorTransparent();
    // Caption entries, kept and written only; no caption is drawn.
    bool GetCaption() const noexcept { return m_bCaption; }
    void SetCaption(bool bCaption);
    CName GetCaptionStyle() const { return m_captionStyle; }
    void SetCaptionStyle(CName style);
    RUV::CPoint const& GetCaptionOffset() const noexcept { return m_captionOffset; }
    void SetCaptionOffset(RUV::CPoint const& offset);

    // Recomputes the drawing geometry and replaces the rectangle (unmarked). True.
    bool CalcMetrics();
    SGeometry const& GetGeometry() const noexcept { return m_geometry; }

private:
    // A geometry entry changed: the metrics follow and the change is marked.
    void GeometryChanged();

    RUV::CPoint m_start;
    RUV::CPoint m_end;
    TLineEnding m_startEnding = eLineEndingNone;
    TLineEnding m_endEnding = eLineEndingNone;
    CColor m_interior;
    double m_dLL = 0;
    double m_dLLE = 0;
    double m_dLLO = 0;
    bool m_bCaption = false;
    CName m_captionStyle;
    RUV::CPoint m_captionOffset;
    SGeometry m_geometry;
};

// The base of polygons and polylines: the vertices, in whole pairs, and the interior
// colour (pdfannotation_poly.cpp).
class CPolybaseAnnotation : public CMarkupAnnotation {
public:
    explicit CPolybaseAnnotation(char const* szSubtype);
    ~CPolybaseAnnotation() override;
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;
    // Maps every vertex (any valid matrix) and recomputes the rectangle; false for an
    // invalid matrix.
    bool Transform(RUV::CTransformMatrix const& matrix) override;
    // The rectangle from the vertices, grown for the border (and endings); unmarked.
    virtual void AdjustBoundingBox() = 0;

    // x0, y0, x1, y1, ...
    RUV::CBasicArray<double> const& GetVertices() const noexcept { return m_aVertices; }
    // The rectangle stays as it is.
    void AddVertex(double x, double y);
    void ClearVertices();
    CColor const& GetInteriorColor() const noexcept { return m_interior; }
    void SetInteriorColor(CColor const& color);
    void SetInteriorColorTransparent();

protected:
    // The rectangle of the vertices grown by max(1, border width) and by dExtra.
    void AdjustBoundingBox(double dExtra);

    RUV::CBasicArray<double> m_aVertices;
    CColor m_interior;
};

// A closed polygon.
class CPolygonAnnotation : public CPolybaseAnnotation {
public:
    CPolygonAnnotation();
    ~CPolygonAnnotation() override;
    bool IsPolygon() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotPolygon; }
    using CAnnotation::Load;
    // Scales the vertices into the rectangle, then makes the normal appearance anew;
    // false for a rectangle of (nearly) no width or height.
    bool Resize(CRect const& rect) override;
    // Nothing to stroke or fill, or fewer than two vertices: the key's appearance goes.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;
    void AdjustBoundingBox() override;
};

// An open polyline with endings at its two ends.
class CPolyLineAnnotation : public CPolybaseAnnotation {
public:
    CPolyLineAnnotation();
    ~CPolyLineAnnotation() override;
    bool IsPolyLine() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotPolyLine; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;
    // Fewer than two vertices: the key's appearance goes.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;
    void AdjustBoundingBox() override;

    TLineEnding GetStartPointEnding() const noexcept { return m_startEnding; }
    TLineEnding GetEndPointEnding() const noexcept { return m_endEnding; }
    // The rectangle stays as it is.
    void SetStartPointEnding(TLineEnding ending);
    void SetEndPointEnding(TLineEnding ending);

private:
    TLineEnding m_startEnding = eLineEndingNone;
    TLineEnding m_endEnding = eLineEndingNone;
};

// Free-hand strokes ("InkList"), each a list of x, y values; an odd last value of a stroke
// is kept but forms no point. The appearance thins each stroke by half the border width
// and draws it as a smooth chain of curves with round joins and caps.
class CInkAnnotation : public CMarkupAnnotation {
public:
    CInkAnnotation();
    ~CInkAnnotation() override;
    bool IsInk() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotInk; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;
    // The appearance of the key and state over the current rectangle (no strokes: the
    // key's appearance is removed). The flag is not used.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;
    // Scales the strokes into the rectangle, then makes the normal appearance. False for a
    // rectangle of (nearly) no width or height.
    bool Resize(CRect const& rect) override;
    // Maps every point; the rectangle follows the strokes. False for a singular matrix.
    bool Transform(RUV::CTransformMatrix const& matrix) override;

    // Appends a copy of the values as a new last stroke.
    void AddVerticesToInkList(RUV::CBasicArray<double>&& values);
    RUV::CPtrArray<RUV::CBasicArray<double>*> const& GetInkList() const noexcept { return m_inkList; }
    void ClearInkList() noexcept;
    // The box of the strokes grown by max(1, border width); written without a change mark.
    void AdjustBoundingBox();

private:
    // Releases every stroke without a change mark.
    void ReleaseStrokes() noexcept;

    // Owns its strokes.
    RUV::CPtrArray<RUV::CBasicArray<double>*> m_inkList;
};

// The base of the four text markups; reports type 0. The quadrilaterals are the base's
// quad-point numbers, eight per quadrilateral: x1 y1 x2 y2 the top edge and x3 y3 x4 y4 the
// bottom edge, both in the direction of the text. As RUV::CQuadPoints they are p4 p3 p1 p2
// (p1 lower left, p2 lower right, p3 upper right, p4 upper left for upright text).
class CTextMarkupAnnotation : public CMarkupAnnotation {
public:
    explicit CTextMarkupAnnotation(char const* szSubtype) : CMarkupAnnotation(szSubtype) {}
    ~CTextMarkupAnnotation() override;
    bool IsTextMarkup() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotUnknown; }
    using CAnnotation::Load;
    // The colour starts as RGB 1 1 0, so a dictionary without "C" is yellow.
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    // "QuadPoints" is written always, [] for none.
    PDF::CObject* Store(CDocument* pDocument) override;
    // Moves the quadrilaterals with the rectangle and makes the normal appearance anew.
    // False for a width or height of at most 1e-6 (nothing changed).
    bool Resize(CRect const& rect) override;
    // Maps the quadrilaterals (the rectangle's corners when there are none) by any turn
    // and scale; the rectangle becomes their box. Skewing is refused (logged, false).
    bool Transform(RUV::CTransformMatrix const& matrix) override;
    // The normal look of the kind for the key and state (pdfannotation_markupappearance.cpp);
    // false for the base class.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    using CAnnotation::GetQuadPoints;
    using CAnnotation::SetQuadPoints;
    // The quadrilaterals (filled from the rectangle when there are none); a trailing
    // group of fewer than eight numbers is left out.
    void GetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0>& quads);
    // Replaces the quadrilaterals; the rectangle becomes the union of their boxes. An
    // empty list empties the numbers and keeps the rectangle.
    void SetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0> const& quads);
    // From numbers separated by commas (XFDF "coords"); tokens that are no number and a
    // count that is not a multiple of eight are logged, the numbers replaced all the same.
    // The rectangle stays.
    void SetQuadPoints(unsigned short const* szText);
};

// A highlight.
class CHighlightAnnotation : public CTextMarkupAnnotation {
public:
    CHighlightAnnotation();
    ~CHighlightAnnotation() override;
    TPDFAnnotation GetType() const override { return eAnnotHighlight; }
};

// An underline.
class CUnderlineAnnotation : public CTextMarkupAnnotation {
public:
    CUnderlineAnnotation();
    ~CUnderlineAnnotation() override;
    TPDFAnnotation GetType() const override { return eAnnotUnderline; }
};

// A strike-out.
class CStrikeOutAnnotation : public CTextMarkupAnnotation {
public:
    CStrikeOutAnnotation();
    ~CStrikeOutAnnotation() override;
    TPDFAnnotation GetType() const override { return eAnnotStrikeOut; }
};

// A squiggly underline.
class CSquigglyAnnotation : public CTextMarkupAnnotation {
public:
    CSquigglyAnnotation();
    ~CSquigglyAnnotation() override;
    TPDFAnnotation GetType() const override { return eAnnotSquiggly; }
};

// Areas to redact: quadrilaterals ("QuadPoints", written always, [] for none) or the
// rectangle, with how they look once redacted: the interior colour ("IC"), an overlay
// text ("OverlayText") and whether it repeats ("Repeat"). No appearance of its own
// (pdfannotation_redact.cpp).
class CRedactionAnnotation : public CMarkupAnnotation {
public:
    CRedactionAnnotation();
    ~CRedactionAnnotation() override;
    bool IsRedaction() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotRedact; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;

    CColor const& GetInteriorColor() const noexcept { return m_interiorColor; }
    void SetInteriorColor(CColor const& color);
    void SetInteriorColorTransparent();
    std::optional<CString> const& GetOverlayText() const noexcept { return m_overlayText; }
    void SetOverlayText(std::optional<CString> const& text);
    bool GetRepeatOverlayText() const noexcept { return m_bRepeatOverlayText; }
    // Marks a change even when the value is the same.
    void SetRepeatOverlayText(bool bRepeat);
    // One quadrilateral per usable group of eight numbers (the rectangle's corners when
    // there are none), its corners counter-clockwise. A group that makes no quadrilateral
    // is logged and left out; a trailing group of fewer than eight is ignored.
    std::vector<RUV::CQuadPoints> GetAreasToRedact();

private:
    CColor m_interiorColor;
    std::optional<CString> m_overlayText;
    bool m_bRepeatOverlayText = false;
};

class CContentGeneratorEx;

// A rubber stamp: its icon name ("Name"), classified into one of 18 predefined business
// stamps or custom, and a rotation ("Rotate") in quarter turns (pdfannotation_stamp.cpp).
// A predefined stamp draws a rounded box with a two-colour gradient and its English text;
// a custom stamp draws a text of the caller's or an image or form scaled into the
// rectangle (pdfannotation_stampappearance.cpp). Generated streams are shared by every
// stamp of the document with the same look through the appearance cache ("STAMP_" keys).
class CStampAnnotation : public CMarkupAnnotation {
public:
    // The rows of the table of predefined stamps; 127 is a custom stamp.
    enum TPredefinedName : int {
        eSBApproved = 0,
        eSBExperimental = 1,
        eSBNotApproved = 2,
        eSBAsIs = 3,
        eSBExpired = 4,
        eSBNotForPublicRelease = 5,
        eSBConfidential = 6,
        eSBFinal = 7,
        eSBSold = 8,
        eSBDepartmental = 9,
        eSBForComment = 10,
        eSBTopSecret = 11,
        eSBDraft = 12,
        eSBForPublicRelease = 13,
        eSBCompleted = 14,
        eSBVoid = 15,
        eSBPreliminaryResults = 16,
        eSBInformationOnly = 17,
        eSBCustom = 127,
    };
    static constexpr int c_nPredefinedStamps = 18;
    // The colour schemes.
    enum TStampColor : int {
        eStampColorGreen = 0,
        eStampColorRed = 1,
        eStampColorBlue = 2,
    };
    static constexpr int c_nStampColors = 3;

    // The PDF names of the predefined stamps, by row.
    static char const* const m_aPredefinedStampNames[c_nPredefinedStamps];
    // Their English texts (UTF-16, zero-terminated), by row.
    static unsigned short const* const m_aPredefinedStampTextsEn[c_nPredefinedStamps];
    // Their colour schemes, by row.
    static TStampColor const m_aPredefinedStampColors[c_nPredefinedStamps];
    // Per scheme: the two gradient ends (0 the darker, 1 the lighter), the border (also
    // the annotation colour) and the text, all RGB.
    static CColor const g_aStampColors[c_nStampColors][4];
    // "Helvetica-BoldOblique" (UTF-16, zero-terminated), the font of the stamp text.
    static unsigned short const m_szFontName[22];

    // A custom stamp without a name or a rotation.
    CStampAnnotation();
    ~CStampAnnotation() override;
    bool IsStamp() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotStamp; }
    using CAnnotation::Load;
    // Takes "Name" as it is and classifies it; an integer "Rotate" is taken unchecked.
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    // "Name" is the stamp name, else the table name of a predefined stamp, else absent;
    // "Rotate" only when not 0.
    PDF::CObject* Store(CDocument* pDocument) override;
    // Quarter turns are added to the stamp's rotation (SetRotate) and the rectangle follows
    // the matrix; skewing and other angles are refused (logged, false), an invalid matrix
    // silently. Nothing changes on false.
    bool Transform(RUV::CTransformMatrix const& matrix) override;
    // The normal appearance of a predefined stamp, whatever the key; false for a custom one.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    // The table name of a predefined stamp, else the stamp name; never null.
    char const* GetStampName() const noexcept;
    bool HasPredefinedName() const noexcept { return m_predefinedName != eSBCustom; }
    // A name ending in one of the standard names (case-sensitive; "NotApproved" before
    // "Approved") makes the stamp predefined and keeps the stamp name; any other name
    // (null counts as empty) makes it custom with that name.
    void SetStampName(char const* szName);
    // The row with its table name and its scheme's border colour as "C", unmarked. A row
    // outside 0 to 17 is refused (logged).
    void SetPredefinedStampName(TPredefinedName name);
    TPredefinedName GetPredefinedStampName() const noexcept { return m_predefinedName; }
    // The English text of the predefined stamp; null for a custom one.
    unsigned short const* GetPredefinedStampTextEn() const noexcept;
    // The scheme's border colour as "C", unmarked. A scheme outside 0 to 2 is refused
    // (logged).
    void SetCustomColor(TStampColor color);
    int GetRotate() const noexcept { return m_nRotate; }
    // Brought into 0 to 359; other than a quarter turn is refused (logged). An existing
    // normal appearance turns with it ("Matrix", removed when it becomes the identity); one
    // shared through the document's appearance cache is not edited: the stamp gets the
    // cached look of its new rotation (predefined stamps) or a copy of its own to turn.
    void SetRotate(int nRotate);

    // Appearances (pdfannotation_stampappearance.cpp). The result is always the normal
    // appearance (the key is not used), for the state when one is given.
    //
    // The stamp of the row; false for 127 and any other value outside 0 to 17.
    bool CreateStampAppearancePredefined(TAnnotAPKey nKey, TPredefinedName name, char const* szState);
    // An existing normal appearance only gets the opacity; else the cached stream of the
    // same look, else a new one: for nObject > 0 the image or form of that object number
    // scaled into the rectangle (false for any other object), else the text (null counts
    // as empty) in the scheme's box. False for a scheme outside 0 to 2.
    bool CreateStampAppearanceCustom(TAnnotAPKey nKey, unsigned short const* szText, TStampColor color,
                                     char const* szState, int nObject);
    // Width over height of the box of a text stamp, measured in the standard font; 0.44
    // for an empty (or null) text.
    static double GetAspectRatio(CDocument* pDocument, unsigned short const* szText);
    // The gradient from c1 at the rectangle's lower left to c0 at its upper right as the
    // pattern "P0" of the resources (replacing "Pattern") and the generator's fill.
    static void AddPattern(CDocument* pDocument, CObjectPtr const& pResources, CRect const& rect, CColor c0,
                           CColor c1, CContentGeneratorEx& generator);
    // The graphics states "GS0" (opacity 0.85) and "GS1" (opacity 1) as the resources'
    // "ExtGState" (replacing it).
    static void AddExtGState(CDocument* pDocument, CObjectPtr const& pResources);

private:
    // The stream whose Matrix SetRotate turns: the appearance itself unless it is one of
    // the document's cached streams. A cached one is replaced: a predefined stamp showing
    // its own look of the old rotation takes the look of the new one (null returned,
    // nothing left to turn), any other stamp a copy of the stream. Null on failure, the
    // appearance then unchanged (pdfannotation_stampappearance.cpp).
    CObjectPtr UnsharedAppearance(CObjectPtr const& pAppearance, int nOldRotate);

    TPredefinedName m_predefinedName = eSBCustom;
    CName m_stampName;
    int m_nRotate = 0;
};

class CEmbeddedFile;

// An icon standing for a file embedded in the document ("FS", the file spec the
// embedded file wrote, shared with it) and the icon's name ("Name", "PushPin" by default).
// Like a note it neither zooms nor turns with the page (NoZoom and NoRotate on from the
// start). Placed and resized it is 10 by 20 hanging from its upper-left corner; its
// appearance, one of four icons shared by every attachment of the same colour and icon
// through the document's appearance cache, is 20 by 20 (pdfannotation_fileattachment.cpp).
class CFileAttachmentAnnotation : public CMarkupAnnotation {
public:
    CFileAttachmentAnnotation();
    // Lets go of the file spec.
    ~CFileAttachmentAnnotation() override;
    TPDFAnnotation GetType() const override { return eAnnotFileAttachment; }
    using CAnnotation::Load;
    // Marks a loaded "FS" object (user data 1), so that the document's embedded files
    // know an annotation uses it. A missing or non-name "Name" is the empty name.
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    // "Name" only when neither empty nor "PushPin"; no "FS" without a file.
    PDF::CObject* Store(CDocument* pDocument) override;
    // Keeps the 10 by 20 icon at the rectangle's upper-left corner; the size asked for is
    // not looked at. Always true.
    bool Resize(CRect const& rect) override;
    // Draws the icon as the normal appearance (whatever the key) under the state given,
    // from the cache when the colour and icon were drawn before; the rectangle takes the
    // 20 by 20 box with its upper-left corner kept. Always true.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;

    // The file spec, empty without a file.
    CObjectPtr const& GetAttachedFile() const noexcept { return m_pAttachedFile; }
    // Stores the embedded file into the annotation's document (marked used by an
    // annotation) and holds its file spec. False, nothing changed, for a null
    // or invalid file and when the file cannot be stored.
    bool SetAttachedFile(CEmbeddedFile* pFile);
    CName const& GetIconName() const noexcept { return m_iconName; }
    // Any name; null sets "PushPin" and marks the change even when it was "PushPin".
    void SetIconName(char const* szName);
    // The 10 by 20 icon with its upper-left corner at the point.
    void SetPosition(RUV::CPoint const& point);

private:
    CObjectPtr m_pAttachedFile;
    CName m_iconName{"PushPin"};
};

} // namespace PDF
