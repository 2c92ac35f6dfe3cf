// The annotation object of an annotation dictionary: the base of every annotation class.
// It reads the entries all annotations share once (Load), keeps them as fields that the
// setters change, and writes them back (Store) into its own dictionary or a new one of a
// target document.
//
// The page model holds its annotations through this base. The classes of the subtypes
// live in the annotation area above; it installs its factory here (SetSubtypeFactory),
// so that Create makes the class of the subtype without this area reaching upwards.
// Without that factory every annotation is a CGenericAnnotation of its subtype's type.
#pragma once

#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>

#include <string>
#include <utility>
#include <vector>

namespace PDF {

class CColorSpace;
class CDocument;
class CPage_new;

// The highlight mode of links and widgets ("H").
enum TPDFAnnotHighlightMode : int {
    eHighlightNone = 0,
    eHighlightInvert = 1,
    eHighlightOutline = 2,
    eHighlightPush = 3,
    eHighlightToggle = 4,
};
extern char const* const g_aszPDFAnnotHighlightMode[5];

// The appearance keys: normal ("N"), rollover ("R") and down ("D").
enum TAnnotAPKey : int {
    eAnnotAPNormal = 0,
    eAnnotAPRollover = 1,
    eAnnotAPDown = 2,
};
extern char const* const aAnnotAPKeyStrs[3];
// One appearance stream per key, each possibly empty.
struct TAnnotAPDict {
    CObjectPtr m_apStreams[3];
    bool IsEmpty() const noexcept { return !m_apStreams[0] && !m_apStreams[1] && !m_apStreams[2]; }
};

class CAnnotation : public CSemanticObject {
public:
    // The annotation types in the order of the standard's table of subtypes; 0 for a
    // subtype not listed.
    enum TPDFAnnotation : int {
        eAnnotUnknown = 0,
        eAnnotText = 1,
        eAnnotLink = 2,
        eAnnotFreeText = 3,
        eAnnotLine = 4,
        eAnnotSquare = 5,
        eAnnotCircle = 6,
        eAnnotPolygon = 7,
        eAnnotPolyLine = 8,
        eAnnotHighlight = 9,
        eAnnotUnderline = 10,
        eAnnotSquiggly = 11,
        eAnnotStrikeOut = 12,
        eAnnotStamp = 13,
        eAnnotCaret = 14,
        eAnnotInk = 15,
        eAnnotPopup = 16,
        eAnnotFileAttachment = 17,
        eAnnotSound = 18,
        eAnnotMovie = 19,
        eAnnotWidget = 20,
        eAnnotScreen = 21,
        eAnnotPrinterMark = 22,
        eAnnotTrapNet = 23,
        eAnnotWatermark = 24,
        eAnnot3D = 25,
        eAnnotRedact = 26,
    };
    // The bits of "F".
    enum TFlags : int {
        eFlagInvisible = 1,
        eFlagHidden = 2,
        eFlagPrint = 4,
        eFlagNoZoom = 8,
        eFlagNoRotate = 16,
        eFlagNoView = 32,
        eFlagReadOnly = 64,
        eFlagLocked = 128,
        eFlagToggleNoView = 256,
        eFlagLockedContents = 512,
    };
    // The line endings of lines and polylines ("LE"), named by g_aLineEndingStrings.
    enum TLineEnding : int {
        eLineEndingNone = 0,
        eLineEndingOpenArrow = 1,
        eLineEndingClosedArrow = 2,
        eLineEndingSquare = 3,
        eLineEndingCircle = 4,
        eLineEndingDiamond = 5,
        eLineEndingButt = 6,
        eLineEndingROpenArrow = 7,
        eLineEndingRClosedArrow = 8,
        eLineEndingSlash = 9,
    };
    // The alignment of text ("Q" of fields and free-text annotations).
    enum TQuadding : int {
        eQuaddingLeft = 0,
        eQuaddingCentered = 1,
        eQuaddingRight = 2,
    };
    // The appearance keys of TAnnotAPKey, by their older names.
    enum TAppearanceKey : int {
        eAppearanceNormal = eAnnotAPNormal,
        eAppearanceRollover = eAnnotAPRollover,
        eAppearanceDown = eAnnotAPDown,
    };

    // A new, unbound annotation without a subtype; the subtype classes pass theirs.
    CAnnotation() noexcept;
    explicit CAnnotation(char const* szSubtype);
    ~CAnnotation() override;

    // A new, unbound annotation of the class of the subtype (through the installed
    // factory); null for a null or empty name.
    static CAnnotation* Create(char const* szSubtype);
    // The annotation of a dictionary on the page: the one the page's document holds for
    // it (attached to the page again, not reloaded), else a new one loaded from it; null
    // for an empty object, a missing or non-name "Subtype", a registered object that is
    // no annotation and a failing load.
    static CAnnotation* Create(PDF::CObject* pObject, CPage_new* pPage);
    // As above for a dictionary of the document with no page; a registered annotation
    // is returned as it is.
    static CAnnotation* Create(PDF::CObject* pObject, CDocument* pDocument);

    // The factory of the subtype classes: a new object of the subtype's class, never null
    // for a non-empty name. Installed by the annotation area.
    using TSubtypeFactory = CAnnotation* (*)(char const* szSubtype);
    static void SetSubtypeFactory(TSubtypeFactory pFactory) noexcept;
    // The type of a subtype name by the table (0 for any other name).
    static TPDFAnnotation TypeOfSubtype(char const* szSubtype) noexcept;

    // Kind predicates; each is true in its own class only (IsMarkup and IsTextMarkup
    // also in the classes below them).
    virtual bool IsLink() const { return false; }
    virtual bool IsWidget() const { return false; }
    virtual bool IsPopup() const { return false; }
    virtual bool IsMarkup() const { return false; }
    virtual bool IsLine() const { return false; }
    virtual bool IsText() const { return false; }
    virtual bool IsPolygon() const { return false; }
    virtual bool IsPolyLine() const { return false; }
    virtual bool IsTextMarkup() const { return false; }
    virtual bool IsInk() const { return false; }
    virtual bool IsStamp() const { return false; }
    virtual bool IsFreeText() const { return false; }
    virtual bool IsCircle() const { return false; }
    virtual bool IsSquare() const { return false; }
    virtual bool IsRedaction() const { return false; }
    // The type of the class; the base knows none.
    virtual TPDFAnnotation GetType() const { return eAnnotUnknown; }

    // Binds the dictionary, registers the annotation and reads the common entries; a
    // page that belongs to a document gives the document. Never fails.
    virtual bool Load(PDF::CObject* pObject, CPage_new* pPage);
    // Binds the object without reading it (the semantic object's form).
    bool Load(PDF::CObject* pObject) override;
    // Writes the common entries into the bound dictionary, or into a new one of the
    // document's file; null when there is neither. Every entry it does not own stays.
    PDF::CObject* Store(CDocument* pDocument) override;
    // No appearance is made by the base.
    virtual bool CreateAppearance(int nKey, char const* szState, bool bForce);

    // Whether the annotation shows when printing (true) or on screen (false).
    bool IsVisible(bool bPrinting) const;
    // Fills an empty name with a new random UUID; the modified flag stays.
    void EnsureName();

    char const* GetSubtype() const noexcept { return m_subtype.c_str(); }
    CRect const& GetRect() const noexcept { return m_rect; }
    void SetRect(CRect const& rect);
    CTextString const& GetContents() const noexcept { return m_contents; }
    virtual void SetContents(CString const& contents);
    CPage_new* GetPage() const noexcept { return m_pPage; }
    void SetPage(CPage_new* pPage);
    // The page goes away: forgotten without a change mark.
    void ForgetPage() noexcept { m_pPage = nullptr; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    CString const& GetName() const noexcept { return m_name; }
    void SetName(CString const& name);
    CDate const& GetDate() const noexcept { return m_date; }
    void SetDate(CDate const& date);
    int GetFlags() const noexcept { return m_nFlags; }
    void SetFlags(int nFlags);
    // The "AS" name, or null when none is present.
    virtual char const* GetAppearanceState() const;
    // Null removes a present state; a name sets it unless equal.
    virtual void SetAppearanceState(char const* szState);
    // Never null.
    CBaseAnnotBorder* GetBorder() const noexcept { return m_pBorder.get(); }
    // Replaces the border (a null one is passed over); its owner must be this annotation.
    void SetBorder(CBaseAnnotBorder* pBorder);
    CColor const& GetColor() const noexcept { return m_color; }
    virtual void SetColor(CColor const& color);
    // The device space of the colour's component count (1 gray, 3 RGB, 4 CMYK) through
    // CreateColorSpace; null for any other count.
    CColorSpace* GetColorSpace() const;
    // A device space (DOC::CColorSpace::TType 0 gray, 1 RGB, 2 CMYK) of the annotation's
    // document: the one that suits the creator's output intent when the document is a
    // creator, else the document's own of the type; null without a document.
    CColorSpace* CreateColorSpace(int iType) const;
    int GetStructParent() const noexcept { return m_nStructParent; }
    void SetStructParent(int nStructParent);
    CAction GetAction() const { return m_action; }
    void SetAction(CAction const& action);
    TPDFAnnotHighlightMode GetHighlightMode() const noexcept { return m_highlightMode; }
    void SetHighlightMode(TPDFAnnotHighlightMode mode);
    void SetHighlightMode(char const* szMode);

    // Appearances come in one of two forms: one stream per key (direct), or one stream
    // per key and state. The direct one of the key wins whatever the state; else the
    // state's; else empty.
    CObjectPtr GetAppearance(int nKey, char const* szState) const;
    // With a state: every direct appearance goes and the state's slot for the key takes
    // the stream; without: every state goes and the direct slot takes it. A key outside
    // 0 to 2 and an empty stream are passed over (logged). Marks modified only.
    void SetAppearance(int nKey, char const* szState, CObjectPtr const& pAppearance);
    // An empty appearance for the key, switching forms as SetAppearance does: with a state
    // every direct appearance goes and the state's slot for the key is emptied (the state
    // goes once none of its keys is left); without, every state goes and the direct slot
    // is emptied. Generators use it when there is nothing to draw. Marks modified only.
    void ClearAppearance(int nKey, char const* szState);
    // The state names (of all three keys) in the order they were first met.
    int GetAppearanceNamesBegin() const noexcept { return 0; }
    int GetAppearanceNamesEnd() const noexcept { return static_cast<int>(m_states.size()); }
    int GetAppearanceNamesNext(int nPosition) const noexcept { return nPosition + 1; }
    char const* GetAppearanceNamesValue(int nPosition) const noexcept;
    int GetAppearanceNamesCount() const noexcept { return static_cast<int>(m_states.size()); }
    // The appearance dictionary as Store writes it; empty without appearances.
    CObjectPtr GetAppearances() const;

    // Places the annotation's appearance for the key and state on its rectangle under
    // its page's rotation: the form is drawn with matrix followed by placement. False
    // without a page.
    bool apBBox2RectTM(CTransformMatrix& matrix, CTransformMatrix& placement, int nKey, char const* szState,
                       CRect& placed) const;
    // The placement of the stream on the rectangle for the rotation (any integer) and
    // the flags: NoRotate turns the form to keep its upper-left corner and upright look.
    static void apBBox2RectTM(CTransformMatrix& matrix, CTransformMatrix& placement, CRect& placed,
                              CObjectPtr const& pStream, CRect const& rect, int nRotate, int nFlags);
    // The matrix the form is drawn with: the NoRotate turn for the rotation (0 to 359),
    // then the stream's Matrix.
    static void ComputeTmWithFlags(CTransformMatrix& matrix, CObjectPtr const& pStream, CRect const& rect, int nRotate,
                                   int nFlags);
    // The rectangle a NoRotate annotation takes on a turned page.
    static CRect GetFlagRotatedRect(CRect const& rect, int nRotate, int nFlags);
    CRect GetFlagRotatedRect() const { return m_rect; }

    // Geometry (pdfannotation_geometry.cpp). The subtypes with geometry of their own
    // refine Resize and Transform; the base moves the rectangle only.
    //
    // A new rectangle (normalised); an equal one changes nothing. Always true here.
    virtual bool Resize(CRect const& rect);
    // Maps the rectangle by the matrix and resizes to its box, without dating the change.
    // Only turns by quarter turns and scales are taken: skewing and other angles are
    // refused (logged, false, nothing changed). NoRotate keeps the upper-left corner.
    virtual bool Transform(RUV::CTransformMatrix const& matrix);
    // The quadrilaterals, eight numbers each. An empty list takes the rectangle's corners
    // counter-clockwise from the lower left (unless the rectangle is all 0), unmarked.
    RUV::CBasicArray<double>& GetQuadPoints();
    // Replaces the numbers; marks a change even when they are equal.
    void SetQuadPoints(RUV::CBasicArray<double> const& points);
    void SetQuadPoints(CRect const& rect);
    // Appends the rectangle as upper left, upper right, lower left, lower right; a rectangle
    // of four zeros appends nothing. Marks a change either way.
    void AddQuadPoints(CRect const& rect);

    // The change marks. A content change sets the modified flag and copies the auto-date
    // switch into the date-due mark.
    void MarkChanged() noexcept;
    bool IsDateDue() const noexcept { return m_bDateDue; }
    bool IsAutoDate() const noexcept { return m_bAutoDate; }

    // Forgets the document (it closes) and what it holds of it.
    virtual void Detach() noexcept;
    // Lets go of the annotations it holds (replies, pop-up parents), so that rings
    // among them end once the document has detached every one.
    virtual void ReleaseLinks() noexcept {}

protected:
    // Holds the auto-date switch off for a scope: reading a dictionary and the library's
    // own rewrites are no edits of the user's, so they give the annotation no new date.
    class CAutoDatePause {
    public:
        explicit CAutoDatePause(CAnnotation& annotation) noexcept
            : m_annotation(annotation), m_bSaved(annotation.m_bAutoDate)
        {
            annotation.m_bAutoDate = false;
        }
        ~CAutoDatePause() { m_annotation.m_bAutoDate = m_bSaved; }
        CAutoDatePause(CAutoDatePause const&) = delete;
        CAutoDatePause& operator=(CAutoDatePause const&) = delete;

    private:
        CAnnotation& m_annotation;
        bool const m_bSaved;
    };

    // Registers the bound dictionary with its user data and the document's map.
    void Register();
    // Reads "AP" into the two forms.
    void LoadAppearances(CObjectPtr const& pAppearances);
    // The state's entry, made empty when missing.
    TAnnotAPDict& StateEntry(char const* szState);

    std::string m_subtype;
    CRect m_rect;
    CTextString m_contents;
    CPage_new* m_pPage = nullptr;
    CDocument* m_pDocument = nullptr;
    CString m_name;
    CDate m_date;
    bool m_bDateDue = true;
    bool m_bAutoDate = true;
    int m_nFlags = eFlagPrint;
    // The direct appearances and, excluding them, those of the states.
    TAnnotAPDict m_direct;
    std::vector<std::pair<std::string, TAnnotAPDict>> m_states;
    bool m_bHasState = false;
    std::string m_state;
    RUV::CObjectPtr<CBaseAnnotBorder> m_pBorder;
    CColor m_color;
    int m_nStructParent = -1;
    CAction m_action;
    TPDFAnnotHighlightMode m_highlightMode = eHighlightInvert;
    RUV::CBasicArray<double> m_aQuadPoints;
    // Whether Rect was read or set: a new annotation writes its rectangle either way.
    bool m_bRectSet = false;
};

// The box of x, y pairs (an odd last number pairs with y 0); 0 0 0 0 for none. Edges start
// at 32768 and -32768 and only move past them, so a NaN never enters.
void GetBBox(RUV::CRect& box, RUV::CBasicArray<double> const& points);
// The box of the boxes of the lists (null ones passed over; an empty one counts as
// 0 0 0 0); 0 0 0 0 for no list.
void GetBBox(RUV::CRect& box, RUV::CPtrArray<RUV::CBasicArray<double>*> const& lists);

// Movie, Screen, PrinterMark, TrapNet, Watermark, 3D and every unknown subtype: the base
// entries only; an unmodified one is stored as the dictionary it was loaded from.
class CGenericAnnotation : public CAnnotation {
public:
    CGenericAnnotation(char const* szSubtype, TPDFAnnotation type);
    ~CGenericAnnotation() override;
    TPDFAnnotation GetType() const override { return m_type; }
    using CAnnotation::Load;
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    PDF::CObject* Store(CDocument* pDocument) override;

private:
    TPDFAnnotation m_type;
};

} // namespace PDF
