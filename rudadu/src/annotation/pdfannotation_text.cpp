// Notes (Text annotations): the open flag, the icon name, the review state and its model,
// the placement of the fixed-size icon, and its appearance, one of two pictures shared by
// every note of the same colour and icon through the document's appearance cache.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvlog.h>

#include <iterator>

namespace PDF {

namespace {

// The constructor, Load and Store each OR both bits in, so a note is written with them whatever
// its file or a caller set.
constexpr int c_nForcedFlags = CAnnotation::eFlagNoZoom | CAnnotation::eFlagNoRotate;

// The one test behind the icon's size, its picture and its default colour; keeping it in one place
// keeps those three in step.
bool IsComment(CName const& name) noexcept
{
    return name == "Comment";
}

bool SameBytes(CString const& a, CString const& b) noexcept
{
    return a.ToStringView() == b.ToStringView();
}

// Black in the space of a colour of that many components.
CColor Black(int nCount) noexcept
{
    CColor black;
    black.m_nCount = nCount;
    for (int i = 0; i < nCount; ++i)
        black.m_aComponents[i] = 0;
    // Four components are CMYK, where all zeros means no ink and so white; black is 0 0 0 1. One
    // and three components are black at all zeros.
    if (nCount == 4)
        black.m_aComponents[3] = 1;
    return black;
}

// N comes from the array itself, so the step count cannot disagree with the table. The path is
// painted in the fill colour current at the call, which the caller has to set first.
template <size_t N>
void Fill(CContentGeneratorEx& g, SIconStep const (&steps)[N])
{
    TraceIcon(g, steps, N);
    g.CloseSubpath();
    g.FillPath();
}

// The speech bubble with three bars.
void DrawComment(CContentGeneratorEx& g, CColor const& black)
{
    // Coordinates lie in the 20 by 18 box of IconSize with y upwards, so the tail's tip at 0.32
    // points down. The points keep about half the 0.6 line width from the edges: 17.63 + 0.3 =
    // 17.93, just under 18.
    static SIconStep const c_outline[] = {
        {'m', {19.62, 7.52}},
        {'c', {19.62, 5.72, 18.12, 4.26, 16.28, 4.26}},
        {'l', {9.07, 4.25}},
        {'l', {4.93, 0.32}},
        {'l', {6.03, 4.26}},
        {'l', {3.7, 4.26}},
        {'c', {1.86, 4.26, 0.36, 5.72, 0.36, 7.52}},
        {'l', {0.36, 14.37}},
        {'c', {0.36, 16.17, 1.86, 17.63, 3.7, 17.63}},
        {'l', {16.28, 17.63}},
        {'c', {18.12, 17.63, 19.62, 16.17, 19.62, 14.37}},
        {'l', {19.62, 7.52}},
    };
    static SIconStep const c_bar1[] = {
        {'m', {3.87, 14.41}},
        {'c', {3.7, 14.41, 3.57, 14.28, 3.57, 14.11}},
        {'c', {3.57, 13.95, 3.7, 13.81, 3.87, 13.81}},
        {'l', {16.1, 13.81}},
        {'c', {16.27, 13.81, 16.41, 13.95, 16.41, 14.11}},
        {'c', {16.41, 14.28, 16.27, 14.41, 16.1, 14.41}},
        {'l', {3.87, 14.41}},
    };
    static SIconStep const c_bar2[] = {
        {'m', {3.87, 11.23}},
        {'c', {3.7, 11.23, 3.57, 11.1, 3.57, 10.93}},
        {'c', {3.57, 10.76, 3.7, 10.63, 3.87, 10.63}},
        {'l', {16.1, 10.63}},
        {'c', {16.27, 10.63, 16.41, 10.76, 16.41, 10.93}},
        {'c', {16.41, 11.1, 16.27, 11.23, 16.1, 11.23}},
        {'l', {3.87, 11.23}},
    };
    static SIconStep const c_bar3[] = {
        {'m', {3.87, 8.05}},
        {'c', {3.7, 8.05, 3.57, 7.91, 3.57, 7.75}},
        {'c', {3.57, 7.58, 3.7, 7.45, 3.87, 7.45}},
        {'l', {12.84, 7.45}},
        {'c', {13.01, 7.45, 13.15, 7.58, 13.15, 7.75}},
        {'c', {13.15, 7.91, 13.01, 8.05, 12.84, 8.05}},
        {'l', {3.87, 8.05}},
    };
    // Round joins keep the tail's sharp tip inside the box. Its angle of about 31 degrees gives a
    // miter ratio near 3.75, under the limit of 4 set in MakeIconForm, so a mitred tip would be
    // drawn in full and stick out below the bottom edge.
    g.LineJoin(1);
    g.LineWidth(0.6);
    TraceIcon(g, c_outline, std::size(c_outline));
    g.CloseSubpath();
    g.StrokeAndFillPath();
    // The bubble above was filled with the note's colour; from here on the fill is black, for the
    // bars.
    g.SetFillColor(black);
    Fill(g, c_bar1);
    Fill(g, c_bar2);
    Fill(g, c_bar3);
}

// The sheet with a folded corner and three bars, for every other icon name.
void DrawNote(CContentGeneratorEx& g, CColor const& black)
{
    static SIconStep const c_fold[] = {
        {'m', {11.28, 0.54}},
        {'c', {11.7, 0.88, 11.65, 7.15, 11.65, 7.15}},
        {'c', {11.65, 7.15, 17.69, 6.79, 17.53, 6.54}},
        {'c', {17.44, 6.41, 11.07, 0.36, 11.28, 0.54}},
    };
    // This table is laid out for the 18 by 20 box, the other way round from the bubble's, and the
    // two cannot be exchanged without changing IconSize.
    static SIconStep const c_sheet[] = {
        {'m', {10.97, 0.41}},
        {'c', {11.48, 0.41, 11.8, 1.25, 11.79, 2.3}},
        {'c', {11.78, 3.98, 11.79, 5.98, 11.79, 5.98}},
        {'c', {11.79, 5.98, 14.71, 5.98, 16.36, 6}},
        {'c', {17.11, 6, 17.61, 6.41, 17.62, 6.84}},
        {'c', {17.62, 8.26, 17.62, 19.65, 17.62, 19.65}},
        {'l', {0.38, 19.65}},
        {'l', {0.38, 0.4}},
        {'l', {10.97, 0.42}},
    };
    static SIconStep const c_bar1[] = {
        {'m', {4.36, 15.91}},
        {'c', {4.23, 15.91, 4.12, 15.75, 4.12, 15.55}},
        {'c', {4.12, 15.36, 4.23, 15.2, 4.36, 15.2}},
        {'l', {13.79, 15.2}},
        {'c', {13.92, 15.2, 14.03, 15.36, 14.03, 15.55}},
        {'c', {14.03, 15.75, 13.92, 15.91, 13.79, 15.91}},
        {'l', {4.36, 15.91}},
    };
    static SIconStep const c_bar2[] = {
        {'m', {4.36, 12.16}},
        {'c', {4.23, 12.16, 4.12, 12, 4.12, 11.81}},
        {'c', {4.12, 11.61, 4.23, 11.45, 4.36, 11.45}},
        {'l', {13.79, 11.45}},
        {'c', {13.92, 11.45, 14.03, 11.61, 14.03, 11.81}},
        {'c', {14.03, 12, 13.92, 12.16, 13.79, 12.16}},
        {'l', {4.36, 12.16}},
    };
    static SIconStep const c_bar3[] = {
        {'m', {4.36, 8.41}},
        {'c', {4.23, 8.41, 4.12, 8.25, 4.12, 8.06}},
        {'c', {4.12, 7.86, 4.23, 7.7, 4.36, 7.7}},
        {'l', {11.27, 7.7}},
        {'c', {11.41, 7.7, 11.51, 7.86, 11.51, 8.06}},
        {'c', {11.51, 8.25, 11.41, 8.41, 11.27, 8.41}},
        {'l', {4.36, 8.41}},
    };
    g.LineJoin(0);
    g.LineWidth(0.61);
    // The fold is painted before the sheet, so that the sheet's fill and edge cover the fold's
    // left and upper borders where the two overlap.
    TraceIcon(g, c_fold, std::size(c_fold));
    g.CloseSubpath();
    g.StrokeAndFillPath();
    // The sheet's outline ends where it began, without a close.
    TraceIcon(g, c_sheet, std::size(c_sheet));
    g.StrokeAndFillPath();
    g.SetFillColor(black);
    Fill(g, c_bar1);
    Fill(g, c_bar2);
    Fill(g, c_bar3);
}

// The icon form drawn in the colour, entered in the cache under the key; empty when it
// could not be written.
CObjectPtr MakeIconForm(CDocument* pDocument, CColor const& color, CName const& icon, CColorSpace* pSpace)
{
    double dWidth = 0, dHeight = 0;
    // The form takes its size from the same function as SetPosition and Resize, so the picture and
    // the annotation's rectangle have the same proportions.
    CTextAnnotation::IconSize(icon, dWidth, dHeight);
    return DrawIconForm(pDocument, dWidth, dHeight, [&](CContentGeneratorEx& g) {
        // Black needs as many components as the note's colour, because the bars are later filled
        // in the same colour space, which is set only once here.
        CColor const black = Black(color.m_nCount);
        g.SetFillColorSpace(pSpace);
        g.SetStrokeColorSpace(pSpace);
        g.SetFillColor(color);
        g.SetStrokeColor(black);
        // A form inherits the graphics state of the place where it is drawn, so these parameters
        // are set explicitly. Line join and width are left to the two drawing functions, which use
        // different values.
        g.FlatnessTolerance(0);
        g.MiterLimit(4);
        g.LineCap(0);
        g.DashPattern(nullptr, 0, 0);
        if (IsComment(icon))
            DrawComment(g, black);
        else
            DrawNote(g, black);
    });
}

} // namespace

CTextAnnotation::CTextAnnotation() : CMarkupAnnotation("Text")
{
    m_nFlags |= c_nForcedFlags;
}

CTextAnnotation::~CTextAnnotation() = default;

void CTextAnnotation::IconSize(CName const& name, double& dWidth, double& dHeight) noexcept
{
    bool const bComment = IsComment(name);
    dWidth = bComment ? 20 : 18;
    dHeight = bComment ? 18 : 20;
}

bool CTextAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    CAutoDatePause const autoDatePause(*this);
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    m_bOpen = pDictionary->GetEntry("Open")->GetBooleanValue();
    CObjectPtr const pName = pDictionary->GetEntry("Name");
    // Three cases: a name is taken as it is, an entry of another type counts as "Note", and a
    // missing entry leaves m_iconName unchanged.
    if (pName->IsName())
        m_iconName = pName->GetName();
    else if (RUV::IsObjectAddress(pName.get()))
        m_iconName = "Note";
    m_state = pDictionary->GetEntry("State")->GetStringValue();
    m_stateModel = pDictionary->GetEntry("StateModel")->GetStringValue();
    // This has to be tested before the next line sets the bits. A note read with only NoZoom gets
    // true here, which makes Store write the dictionary although nothing was edited.
    m_bFlagsForced = (m_nFlags & c_nForcedFlags) != c_nForcedFlags;
    m_nFlags |= c_nForcedFlags;
    m_bModified = false;
    return true;
}

PDF::CObject* CTextAnnotation::Store(CDocument* pDocument)
{
    // An unchanged note keeps its dictionary, unless flags turned on by Load are still
    // to be written.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified && !m_bFlagsForced)
        return m_pObject;
    // Repeated here because the flags may have been changed since construction or loading; it must
    // come before the base class writes them.
    m_nFlags |= c_nForcedFlags;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    // All four entries go first and only values other than the default are put back. A note that
    // was open and is now closed would otherwise keep its old Open entry.
    for (char const* szKey : {"Open", "Name", "State", "StateModel"})
        pDictionary->DeleteEntry(szKey);
    if (m_bOpen)
        pDictionary->AddEntry("Open", CObjectPtr(new CBooleanObject(true)));
    if (m_iconName != "Note")
        pDictionary->AddEntry("Name", CObjectPtr(new CNameObject(m_iconName.c_str())));
    if (!m_state.IsEmpty())
        pDictionary->AddEntry("State", CObjectPtr(new CStringObject(m_state)));
    if (!m_stateModel.IsEmpty())
        pDictionary->AddEntry("StateModel", CObjectPtr(new CStringObject(m_stateModel)));
    // Cleared only once everything is written: after a failure of the base class both marks stand,
    // and the next Store tries again.
    m_bFlagsForced = false;
    m_bModified = false;
    return pDictionary;
}

void CTextAnnotation::SetOpen(bool bOpen)
{
    if (bOpen == m_bOpen)
        return;
    m_bOpen = bOpen;
    MarkChanged();
}

// Null resets the icon to "Note" and marks the note changed even if it had that icon already; an
// equal name is ignored.
void CTextAnnotation::SetIconName(char const* szName)
{
    if (!szName) {
        m_iconName = "Note";
        MarkChanged();
        return;
    }
    if (m_iconName == szName)
        return;
    m_iconName = szName;
    MarkChanged();
}

void CTextAnnotation::SetState(CString const& state)
{
    // An equal value leaves the note unmarked, so Store can still hand back the existing
    // dictionary untouched.
    if (SameBytes(state, m_state))
        return;
    m_state = state;
    MarkChanged();
}

void CTextAnnotation::SetStateModel(CString const& stateModel)
{
    if (SameBytes(stateModel, m_stateModel))
        return;
    m_stateModel = stateModel;
    MarkChanged();
}

// The point is the icon's top left corner. For a "Note" icon, (100, 700) gives the rectangle 100,
// 680, 118, 700. The base Resize is called directly, since the override would pick a corner by the
// page's rotation.
void CTextAnnotation::SetPosition(RUV::CPoint const& point)
{
    double dWidth = 0, dHeight = 0;
    IconSize(m_iconName, dWidth, dHeight);
    CAnnotation::Resize(CRect(point.x, point.y - dHeight, point.x + dWidth, point.y));
}

// Only one corner of the given rectangle counts; its size is replaced by the icon's. The corner is
// the one seen at the top left of the turned page. At 90 degrees, 100, 600, 200, 700 is anchored
// at (100, 600), and a "Note" icon gets 100, 580, 118, 600.
bool CTextAnnotation::Resize(CRect const& rect)
{
    double a = rect.left, b = rect.top;
    if (RUV::IsObjectAddress(m_pPage)) {
        // The remainder of a negative number is negative in C++, so 360 is added and reduced
        // again: -90 becomes 270.
        int const nRotate = ((m_pPage->GetRotate() % 360) + 360) % 360;
        switch (nRotate) {
        case 90:
            b = rect.bottom;
            break;
        case 180:
            a = rect.right;
            b = rect.bottom;
            break;
        case 270:
            a = rect.right;
            break;
        default:
            break;
        }
    }
    double dWidth = 0, dHeight = 0;
    IconSize(m_iconName, dWidth, dHeight);
    // The base keeps an equal rectangle unmarked.
    CAnnotation::Resize(CRect(a, b - dHeight, a + dWidth, b));
    return true;
}

bool CTextAnnotation::CreateAppearance(int, char const* szState, bool)
{
    // A note without colour gets yellow for the bubble and white for the sheet. It is stored in
    // m_color before the lookups below, so the colour space, the cache key and the drawing all see
    // three components.
    if (m_color.m_nCount == 0)
        m_color = IsComment(m_iconName) ? CColor::CreateRgbColor(1, 1, 0) : CColor::CreateRgbColor(1, 1, 1);
    if (!m_pDocument || !m_pDocument->GetFile()) {
        RUV_LOG_ERROR("The appearance of a note needs its document.");
        return true;
    }
    CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, m_color.m_nCount);
    if (!pSpace) {
        // No device space takes a colour of this many components: nothing is drawn.
        RUV_LOG_ERROR("A note colour of {:d} components has no device colour space; no appearance made.",
                      m_color.m_nCount);
        return true;
    }
    // The key holds the colour and the icon name, which are all that MakeIconForm's picture
    // depends on. Anything new that changes the drawing must enter the key too, or notes that
    // should look different would share one form.
    SetSharedIconAppearance(*this, m_rect, IconCacheKey("SN_", m_color, m_iconName), szState, "note",
                            [&] { return MakeIconForm(m_pDocument, m_color, m_iconName, pSpace); });
    return true;
}

} // namespace PDF
