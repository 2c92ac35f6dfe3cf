// File attachments: the file spec and icon name, the placement of the icon, and
// its appearance, one of four 20 by 20 icons shared by every attachment of the same colour
// and icon through the document's appearance cache.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <iterator>

namespace PDF {

namespace {

// Turns the attachment's members into dictionary entries, a rectangle and a drawn icon, and back.
// Load fills the members from the dictionary, the setters change them and call MarkChanged, and
// Store writes the two entries again once the annotation counts as modified. CreateAppearance
// looks in the document's cache under a key of colour and icon name; only on a miss does
// MakeIconForm run, where ChooseColours settles the space and colours before one of the Draw
// functions traces the picture. SetPosition and Resize fix only the upper-left corner, and making
// the appearance then fits the rectangle to the form's box.
constexpr int c_nForcedFlags = CAnnotation::eFlagNoZoom | CAnnotation::eFlagNoRotate;
// Placed and resized, the icon is this size; its drawing is c_dIconBox square.
constexpr double c_dPlacedWidth = 10;
constexpr double c_dPlacedHeight = 20;
// Wider than c_dPlacedWidth: once the appearance is set, a placed 10 by 20 rectangle becomes 20 by
// 20 with its left and top unchanged.
constexpr double c_dIconBox = 20;

// The three colours of an icon, all in one space.
struct SColours {
    CColor main;
    // White and black are chosen to suit the space, not the annotation's colour, so that all three
    // colours have the operands the space takes.
    CColor white;
    CColor black;
};

// A framed bar chart with shadowed bars.
void DrawGraph(CContentGeneratorEx& g, SColours const& c)
{
    g.SetFillColor(c.white);
    g.SetStrokeColor(c.black);
    g.LineWidth(0.39);
    // With half the line width of 0.39 added, the frame reaches from 0.075 to 19.845 across and
    // from 0.045 to 19.815 upwards, so its stroke is not cut by the 20 by 20 box.
    g.Rectangle(0.27, 0.24, 19.38, 19.38);
    g.StrokeAndFillPath();
    // The shadows are painted first, so that the bars cover most of them. Each lies about 0.55
    // right of and below its bar, as 6.34 and 1.35 do against 5.79 and 1.9.
    g.SetFillColor(c.black);
    g.Rectangle(6.34, 1.35, 3.09, 8.89);
    g.Rectangle(1.89, 1.35, 3.09, 13.18);
    g.Rectangle(10.79, 1.35, 3.09, 16.25);
    g.Rectangle(15.24, 1.35, 3.1, 11.81);
    g.StrokeAndFillPath();
    // Only the fill changes here; the black stroke and the 0.39 width set for the frame still hold
    // for the bars.
    g.SetFillColor(c.main);
    g.Rectangle(5.79, 1.9, 3.1, 8.88);
    g.Rectangle(1.34, 1.9, 3.1, 13.17);
    g.Rectangle(10.25, 1.9, 3.09, 16.24);
    g.Rectangle(14.7, 1.9, 3.09, 11.8);
    g.StrokeAndFillPath();
}

// One closed outline of a paper clip.
void DrawPaperclip(CContentGeneratorEx& g, SColours const& c)
{
    // The last curve already returns to the start at (0.51, 13.63). The closing step is still
    // needed, to make a line join there instead of two loose line ends.
    static SIconStep const c_clip[] = {
        {'m', {0.51, 13.63}},
        {'c', {0.51, 13.25, 0.48, 4.38, 0.48, 3.74}},
        {'c', {0.48, 3.29, 0.49, 1.93, 1.38, 1.05}},
        {'c', {1.89, 0.55, 2.59, 0.31, 3.45, 0.32}},
        {'c', {5.46, 0.36, 6.6, 1.61, 6.57, 3.76}},
        {'c', {6.56, 4.66, 6.57, 10.39, 6.57, 10.45}},
        {'c', {6.57, 10.7, 6.36, 10.9, 6.11, 10.9}},
        {'c', {5.86, 10.9, 5.65, 10.7, 5.65, 10.44}},
        {'c', {5.65, 10.21, 5.64, 4.66, 5.65, 3.75}},
        {'c', {5.67, 2.09, 4.95, 1.27, 3.44, 1.24}},
        {'c', {2.83, 1.23, 2.35, 1.39, 2.03, 1.71}},
        {'c', {1.4, 2.32, 1.4, 3.39, 1.4, 3.75}},
        {'c', {1.4, 4.37, 1.43, 13.24, 1.43, 13.63}},
        {'c', {1.43, 13.97, 1.52, 15.65, 3.03, 15.65}},
        {'c', {3.91, 15.65, 4.29, 15.09, 4.29, 13.77}},
        {'l', {4.29, 13.63}},
        {'c', {4.3, 13.3, 4.28, 9.3, 4.27, 7.24}},
        {'c', {4.27, 7.23, 4.27, 7.22, 4.27, 7.21}},
        {'c', {4.28, 7, 4.25, 6.32, 3.96, 6.03}},
        {'c', {3.87, 5.94, 3.76, 5.89, 3.6, 5.9}},
        {'c', {2.85, 5.91, 2.86, 7.23, 2.86, 7.24}},
        {'l', {2.84, 10.81}},
        {'c', {2.83, 11.07, 2.63, 11.27, 2.37, 11.27}},
        {'c', {2.12, 11.27, 1.92, 11.06, 1.92, 10.81}},
        {'l', {1.94, 7.24}},
        {'c', {1.93, 6.47, 2.26, 5, 3.59, 4.98}},
        {'c', {3.99, 4.97, 4.35, 5.12, 4.62, 5.4}},
        {'c', {5.21, 6.01, 5.2, 7.06, 5.19, 7.24}},
        {'c', {5.19, 7.5, 5.22, 13.24, 5.2, 13.66}},
        {'l', {5.2, 13.77}},
        {'c', {5.21, 14.92, 4.92, 15.61, 4.51, 16.03}},
        {'c', {4.08, 16.45, 3.53, 16.57, 3.03, 16.57}},
        {'c', {1.05, 16.57, 0.52, 14.72, 0.51, 13.63}},
        {'h', {}},
    };
    // Colours and line width come before the path, because PDF allows no such operators between
    // the start of a path and its painting.
    g.SetStrokeColor(c.black);
    g.SetFillColor(c.main);
    g.LineWidth(0.59);
    TraceIcon(g, c_clip);
    g.StrokeAndFillPath();
}

// A label with a hole, three text lines and a string.
void DrawTag(CContentGeneratorEx& g, SColours const& c)
{
    // The outline ends where it began without a close; the hole runs the other way round,
    // so that the fill leaves it open.
    static SIconStep const c_label[] = {
        {'m', {18.32, 15.63}},
        {'l', {5.48, 15.63}},
        {'c', {4.78, 15.63, 4.41, 15.03, 4.41, 15.03}},
        {'l', {1.75, 9.23}},
        {'c', {1.54, 8.89, 1.44, 8.44, 1.44, 8}},
        {'l', {1.44, 7.97}},
        {'c', {1.44, 7.54, 1.54, 7.09, 1.75, 6.75}},
        {'l', {4.42, 0.94}},
        {'c', {4.42, 0.94, 4.78, 0.35, 5.48, 0.35}},
        {'l', {18.32, 0.35}},
        {'c', {19.02, 0.35, 19.58, 0.95, 19.58, 1.69}},
        {'l', {19.58, 14.29}},
        {'c', {19.58, 15.03, 19.02, 15.63, 18.32, 15.63}},
        {'m', {3.73, 7}},
        {'c', {3.18, 7, 2.74, 7.44, 2.74, 7.98}},
        {'c', {2.74, 8.52, 3.18, 8.96, 3.73, 8.96}},
        {'c', {4.28, 8.96, 4.72, 8.52, 4.72, 7.98}},
        {'c', {4.72, 7.44, 4.28, 7, 3.73, 7}},
        {'h', {}},
    };
    // A thin bar with rounded ends, filled and not stroked: its height, 11.86 - 11.19 = 0.67, is
    // the thickness of the text line.
    static SIconStep const c_line1[] = {
        {'m', {7.52, 11.86}},
        {'c', {7.4, 11.86, 7.3, 11.71, 7.3, 11.53}},
        {'c', {7.3, 11.34, 7.4, 11.19, 7.52, 11.19}},
        {'l', {16.28, 11.19}},
        {'c', {16.4, 11.19, 16.5, 11.34, 16.5, 11.53}},
        {'c', {16.5, 11.71, 16.4, 11.86, 16.28, 11.86}},
        {'l', {7.52, 11.86}},
        {'h', {}},
    };
    // The same bar 3.56 lower, give or take rounding.
    static SIconStep const c_line2[] = {
        {'m', {7.52, 8.3}},
        {'c', {7.4, 8.3, 7.3, 8.15, 7.3, 7.96}},
        {'c', {7.3, 7.78, 7.4, 7.63, 7.52, 7.63}},
        {'l', {16.28, 7.63}},
        {'c', {16.4, 7.63, 16.5, 7.78, 16.5, 7.96}},
        {'c', {16.5, 8.15, 16.4, 8.3, 16.28, 8.3}},
        {'l', {7.52, 8.3}},
        {'h', {}},
    };
    // Another 3.56 lower and shorter, ending at 13.94 instead of 16.28. Its step count must stay
    // that of c_line1, on which the drawing loop relies.
    static SIconStep const c_line3[] = {
        {'m', {7.52, 4.74}},
        {'c', {7.4, 4.74, 7.3, 4.59, 7.3, 4.4}},
        {'c', {7.3, 4.21, 7.4, 4.06, 7.52, 4.06}},
        {'l', {13.94, 4.06}},
        {'c', {14.06, 4.06, 14.16, 4.21, 14.16, 4.4}},
        {'c', {14.16, 4.59, 14.06, 4.74, 13.94, 4.74}},
        {'l', {7.52, 4.74}},
        {'h', {}},
    };
    // The two strings are open paths and are only stroked; a fill would join their ends and paint
    // the area between.
    static SIconStep const c_string1[] = {
        {'m', {3.03, 8.77}},
        {'c', {3.03, 8.77, 3.47, 8.41, 3.32, 7.89}},
        {'c', {3.17, 7.36, 1.16, 7.29, 0.68, 6.3}},
        {'c', {0.2, 5.3, 0.68, 2.9, 0.68, 2.9}},
    };
    static SIconStep const c_string2[] = {
        {'m', {2.45, 1.9}},
        {'c', {2.45, 1.9, 1.08, 5.77, 0.68, 7.47}},
        {'c', {0.33, 8.96, 1.71, 9.16, 1.71, 9.16}},
    };
    static SIconStep const c_knot[] = {
        {'m', {1.28, 6.43}},
        {'c', {1.28, 6.32, 1.08, 6.24, 0.83, 6.24}},
        {'c', {0.58, 6.24, 0.38, 6.32, 0.38, 6.43}},
        {'c', {0.38, 6.54, 0.58, 6.63, 0.83, 6.63}},
        {'c', {1.08, 6.63, 1.28, 6.54, 1.28, 6.43}},
        {'h', {}},
    };
    g.SetStrokeColor(c.black);
    g.SetFillColor(c.main);
    g.LineWidth(0.59);
    // The label is traced once for the fill and again for the stroke, since painting a path also
    // ends it.
    TraceIcon(g, c_label);
    g.FillPath();
    TraceIcon(g, c_label);
    g.StrokePath();
    // From here the fill is black for the text lines, while the strings and the knot use the black
    // stroke colour set at the top.
    g.SetFillColor(c.black);
    for (auto const* pLine : {c_line1, c_line2, c_line3}) {
        // The pointers no longer carry their array lengths, so the size of c_line1 serves for all
        // three tables. Each has eight steps; a shorter table would be read past its end and a
        // longer one cut off.
        TraceIcon(g, pLine, std::size(c_line1));
        g.FillPath();
    }
    TraceIcon(g, c_string1);
    g.StrokePath();
    TraceIcon(g, c_string2);
    g.StrokePath();
    TraceIcon(g, c_knot);
    g.StrokePath();
}

// A needle, the pin's head and two highlight lines; for every other icon name.
void DrawPushPin(CContentGeneratorEx& g, SColours const& c)
{
    // The two long sides meet in the tip at (7.04, 0.36). The top is left open at y 6.35, where
    // the head, painted afterwards, covers it.
    static SIconStep const c_needle[] = {
        {'m', {6.63, 6.35}},
        {'l', {7.04, 0.36}},
        {'l', {7.4, 6.35}},
    };
    // The control point at x -0.51 lies outside the box, but the curve does not reach it: it turns
    // back near x 0.37, which leaves room for half the line width of 0.61.
    static SIconStep const c_head[] = {
        {'m', {11.95, 19.58}},
        {'c', {12.63, 19.53, 9.78, 16.31, 9.78, 16.31}},
        {'l', {9.78, 10.26}},
        {'c', {9.78, 10.26, 14.37, 7.11, 13.51, 6.42}},
        {'c', {12.74, 6.16, 1.4, 6.22, 0.52, 6.41}},
        {'c', {-0.51, 7.17, 4.33, 10.25, 4.33, 10.25}},
        {'l', {4.33, 16.31}},
        {'c', {4.33, 16.31, 1.42, 19.58, 2.16, 19.58}},
        {'c', {2.91, 19.58, 11.27, 19.63, 11.95, 19.58}},
        {'h', {}},
    };
    static SIconStep const c_upper[] = {
        {'m', {4.31, 16.39}},
        {'c', {4.31, 16.39, 6.08, 16.21, 7.08, 16.22}},
        {'c', {8.02, 16.23, 9.65, 16.39, 9.65, 16.39}},
    };
    static SIconStep const c_lower[] = {
        {'m', {4.53, 10.11}},
        {'c', {4.53, 10.11, 6.16, 10.28, 7.29, 10.28}},
        {'c', {8.4, 10.29, 9.86, 10.11, 9.86, 10.11}},
    };
    g.SetFillColor(c.main);
    g.SetStrokeColor(c.black);
    g.LineWidth(0.61);
    TraceIcon(g, c_needle);
    g.StrokeAndFillPath();
    TraceIcon(g, c_head);
    g.StrokeAndFillPath();
    // The thinner line is for the two highlights only, so it must be set after the head has been
    // painted.
    g.LineWidth(0.2);
    TraceIcon(g, c_upper);
    g.StrokePath();
    TraceIcon(g, c_lower);
    g.StrokePath();
}

// The space the icon is drawn in and its main, white and black colours: the colour's own
// device space for 1, 3 or 4 components, else gray with a black main colour.
CColorSpace* ChooseColours(CDocument* pDocument, CColor const& color, SColours& colours)
{
    // Null for a count such as 0 or 2, and also when the space could not be made; both cases go on
    // to gray.
    CColorSpace* pSpace = AnnotDeviceColorSpace(pDocument, color.m_nCount);
    if (pSpace) {
        colours.main = color;
    } else {
        pSpace = AnnotDeviceColorSpace(pDocument, 1);
        if (!pSpace)
            pSpace = pDocument->GetDefaultDevGrayColorSpace();
        // The annotation's colour has no meaning in the gray space, so the main parts are drawn
        // black.
        colours.main.SetGray(0);
    }
    // Decided by the space and not by the colour's count, as the two differ after the fallback: a
    // colour of 0 components arrives here with a gray space and takes case 1. No space counts as
    // 0.
    switch (pSpace ? pSpace->GetComponentsPerPixel() : 0) {
    case 1:
        colours.white.SetGray(0xFFFFFFu);
        colours.black.SetGray(0u);
        break;
    case 3:
        colours.white.SetRGB(0xFFFFFFu);
        colours.black.SetRGB(0u);
        break;
    case 4:
        // Ink values run the other way from gray and RGB: white is no ink at all, and black is the
        // lowest byte alone.
        colours.white.SetCMYK(0u);
        colours.black.SetCMYK(0xFFu);
        break;
    default:
        break;
    }
    return pSpace;
}

// The icon form drawn in the colour; empty when it could not be written.
CObjectPtr MakeIconForm(CDocument* pDocument, CColor const& color, CName const& icon)
{
    // DrawIconForm calls the function before it returns, so capturing the parameters by reference
    // is enough.
    return DrawIconForm(pDocument, c_dIconBox, c_dIconBox, [&](CContentGeneratorEx& g) {
        SColours colours;
        CColorSpace* const pSpace = ChooseColours(pDocument, color, colours);
        g.FlatnessTolerance(0);
        g.MiterLimit(4);
        // Round joins let the needle's tip at y 0.36 reach down by only half the line width,
        // 0.305, which keeps it inside the box.
        g.LineJoin(1);
        g.LineCap(0);
        g.DashPattern(nullptr, 0, 0);
        // Setting a space in PDF resets the current colour, so both spaces come before the Draw
        // functions set their colours.
        g.SetFillColorSpace(pSpace);
        g.SetStrokeColorSpace(pSpace);
        // The names are compared exactly. An empty name, "PushPin" and an unknown name all end at
        // the push pin.
        if (icon == "Graph")
            DrawGraph(g, colours);
        else if (icon == "Paperclip")
            DrawPaperclip(g, colours);
        else if (icon == "Tag")
            DrawTag(g, colours);
        else
            DrawPushPin(g, colours);
    });
}

} // namespace

CFileAttachmentAnnotation::CFileAttachmentAnnotation() : CMarkupAnnotation("FileAttachment")
{
    // Added to the flags the base class has set, so that the icon keeps its size and stays upright
    // when the page is zoomed or turned.
    m_nFlags |= c_nForcedFlags;
}

CFileAttachmentAnnotation::~CFileAttachmentAnnotation() = default;

bool CFileAttachmentAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    // Cleared before the base class loads, so that a failed load does not leave the file of an
    // earlier one behind.
    m_pAttachedFile = nullptr;
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    m_pAttachedFile = pDictionary->GetEntry("FS");
    // Read back by CEmbeddedFile::Load as "used by an annotation".
    if (RUV::IsObjectAddress(m_pAttachedFile.get()))
        m_pAttachedFile->SetUserData(reinterpret_cast<void*>(1));
    else
        m_pAttachedFile = nullptr;
    CObjectPtr const pName = pDictionary->GetEntry("Name");
    // An empty name shows the push pin, the default.
    m_iconName = pName->IsName() ? pName->GetName() : "";
    // The members now agree with the dictionary, so Store hands it back unwritten until something
    // is changed.
    m_bModified = false;
    return true;
}

PDF::CObject* CFileAttachmentAnnotation::Store(CDocument* pDocument)
{
    // Without a dictionary the annotation is written even if nothing is marked as changed.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    // Without a file there is no entry, rather than a null one.
    if (RUV::IsObjectAddress(m_pAttachedFile.get()))
        pDictionary->AddEntry("FS", m_pAttachedFile);
    else
        pDictionary->DeleteEntry("FS");
    // Removed first, so that a change from "Tag" to "PushPin" leaves no old entry. The push pin is
    // the default in PDF and needs none.
    pDictionary->DeleteEntry("Name");
    if (!m_iconName.IsEmpty() && m_iconName != "PushPin")
        pDictionary->AddEntry("Name", CObjectPtr(new CNameObject(m_iconName.c_str())));
    m_bModified = false;
    return pDictionary;
}

// Takes the stored file spec as the attachment; the FS entry itself is written by the next Store.
// On false, m_pAttachedFile is as it was.
bool CFileAttachmentAnnotation::SetAttachedFile(CEmbeddedFile* pFile)
{
    if (!RUV::IsValidObject(pFile))
        return false;
    // Kept because the file may already serve another annotation: a failed call must then put back
    // true, not false.
    bool const bWasUsed = pFile->GetUsedInAnnot();
    pFile->SetUsedInAnnot(true);
    PDF::CObject* const pSpec = pFile->Store(m_pDocument);
    if (!RUV::IsObjectAddress(pSpec)) {
        // Nothing to point at (no document yet, or the file could not be written): the
        // old file stays, and the caller learns it.
        pFile->SetUsedInAnnot(bWasUsed);
        RUV_LOG_ERROR("The file of a file attachment annotation could not be stored.");
        return false;
    }
    m_pAttachedFile = CObjectPtr(pSpec);
    MarkChanged();
    return true;
}

void CFileAttachmentAnnotation::SetIconName(char const* szName)
{
    // Null selects the push pin by name and marks a change even if that was the icon before.
    if (!szName) {
        m_iconName = "PushPin";
        MarkChanged();
        return;
    }
    // An empty name is kept as given; Store then writes no Name entry, just as for "PushPin".
    if (m_iconName == szName)
        return;
    m_iconName = szName;
    MarkChanged();
}

// The point is the upper-left corner. For (100, 700) the rectangle gets left 100, bottom 680,
// right 110 and top 700.
void CFileAttachmentAnnotation::SetPosition(RUV::CPoint const& point)
{
    // The right edge is not compared, so a rectangle that the appearance has widened from 10 to 20
    // still counts as being in place.
    if (m_rect.left == point.x && m_rect.bottom == point.y - c_dPlacedHeight)
        return;
    // Written as it is, not normalised.
    m_rect.left = point.x;
    m_rect.bottom = point.y - c_dPlacedHeight;
    m_rect.right = point.x + c_dPlacedWidth;
    m_rect.top = point.y;
    m_bRectSet = true;
    MarkChanged();
}

// Takes only the upper-left corner of the rectangle, as the size is fixed: (50, 100, 250, 300)
// gives (50, 280, 60, 300). The result is true in every case.
bool CFileAttachmentAnnotation::Resize(CRect const& rect)
{
    // A rectangle equal to the present one is kept even if its height is not 20; the steps below
    // would bring it to the placed size.
    if (rect.left == m_rect.left && rect.bottom == m_rect.bottom && rect.right == m_rect.right && rect.top == m_rect.top)
        return true;
    // The same corner at the fixed height is no change, whatever width either rectangle has.
    if (rect.left == m_rect.left && m_rect.bottom == rect.top - c_dPlacedHeight)
        return true;
    m_rect.left = rect.left;
    m_rect.bottom = rect.top - c_dPlacedHeight;
    m_rect.right = rect.left + c_dPlacedWidth;
    m_rect.top = rect.top;
    m_bRectSet = true;
    MarkChanged();
    return true;
}

// The key and the last argument are not used: the icon is set as the normal appearance only. The
// result is true even when nothing could be made; failures show in the log alone.
bool CFileAttachmentAnnotation::CreateAppearance(int, char const* szState, bool)
{
    // SetSharedIconAppearance makes the same test but returns without a word, so the message has
    // to come from here.
    if (!m_pDocument || !m_pDocument->GetFile()) {
        RUV_LOG_ERROR("The appearance of a file attachment needs its document.");
        return true;
    }
    // For components 1, 0 and 0 and the icon "Tag" the key is "FA_1.000000_0.000000_0.000000_Tag".
    // The name goes in as it stands, so an empty name and "PushPin" have separate forms of the
    // same picture. m_rect is passed by reference and may be resized without MarkChanged.
    SetSharedIconAppearance(*this, m_rect, IconCacheKey("FA_", m_color, m_iconName), szState, "file attachment",
                            [this] { return MakeIconForm(m_pDocument, m_color, m_iconName); });
    return true;
}

} // namespace PDF
