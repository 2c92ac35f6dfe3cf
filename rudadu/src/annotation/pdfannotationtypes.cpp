#include <rudadu/annotation/pdfannotationtypes.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace PDF {

// Links are in pdfannotation_link.cpp.

// Widgets are in pdfannotation_widget.cpp.

// The markup base, its generic class and the pop-up are in pdfannotation_markup.cpp.

// Notes are in pdfannotation_text.cpp, free text in pdfannotation_freetext.cpp.

// Squares and circles are in pdfannotation_square.cpp.

// Lines are in pdfannotation_line.cpp, polygons and polylines in pdfannotation_poly.cpp.

// Ink is in pdfannotation_ink.cpp.

// The text markups are in pdfannotation_textmarkup.cpp.

// Redactions are in pdfannotation_redact.cpp.

// File attachments are in pdfannotation_fileattachment.cpp.

CAnnotation* CreateAnnotationOfSubtype(char const* szSubtype)
{
    if (!szSubtype || !*szSubtype)
        return nullptr;
    using TMaker = CAnnotation* (*)();
    struct SClass {
        char const* szName;
        TMaker make;
    };
    // In the order the names are tried.
    static SClass const s_aClasses[] = {
        {"Widget", []() -> CAnnotation* { return new CWidgetAnnotation(); }},
        {"Link", []() -> CAnnotation* { return new CLinkAnnotation(); }},
        {"Popup", []() -> CAnnotation* { return new CPopupAnnotation(); }},
        {"Highlight", []() -> CAnnotation* { return new CHighlightAnnotation(); }},
        {"Text", []() -> CAnnotation* { return new CTextAnnotation(); }},
        {"Polygon", []() -> CAnnotation* { return new CPolygonAnnotation(); }},
        {"PolyLine", []() -> CAnnotation* { return new CPolyLineAnnotation(); }},
        {"FreeText", []() -> CAnnotation* { return new CFreeTextAnnotation(); }},
        {"FileAttachment", []() -> CAnnotation* { return new CFileAttachmentAnnotation(); }},
        {"Line", []() -> CAnnotation* { return new CLineAnnotation(); }},
        {"Square", []() -> CAnnotation* { return new CSquareAnnotation(); }},
        {"Circle", []() -> CAnnotation* { return new CCircleAnnotation(); }},
        {"Underline", []() -> CAnnotation* { return new CUnderlineAnnotation(); }},
        {"Squiggly", []() -> CAnnotation* { return new CSquigglyAnnotation(); }},
        {"StrikeOut", []() -> CAnnotation* { return new CStrikeOutAnnotation(); }},
        {"Stamp", []() -> CAnnotation* { return new CStampAnnotation(); }},
        {"Ink", []() -> CAnnotation* { return new CInkAnnotation(); }},
        {"Redact", []() -> CAnnotation* { return new CRedactionAnnotation(); }},
    };
    for (SClass const& entry : s_aClasses)
        if (std::strcmp(szSubtype, entry.szName) == 0)
            return entry.make();
    RUV_LOG_INFO("Annotation type \"{}\".", szSubtype);
    if (std::strcmp(szSubtype, "Caret") == 0)
        return new CGenericMarkupAnnotation(szSubtype, CAnnotation::eAnnotCaret);
    if (std::strcmp(szSubtype, "Sound") == 0)
        return new CGenericMarkupAnnotation(szSubtype, CAnnotation::eAnnotSound);
    static char const* const s_aszGeneric[] = {"Movie", "Screen", "PrinterMark", "TrapNet", "Watermark", "3D"};
    for (char const* szName : s_aszGeneric)
        if (std::strcmp(szSubtype, szName) == 0)
            return new CGenericAnnotation(szSubtype, CAnnotation::TypeOfSubtype(szName));
    // Kept as given, so that an unknown subtype is written back unchanged.
    return new CGenericAnnotation(szSubtype, CAnnotation::eAnnotUnknown);
}

void InstallAnnotationClasses() noexcept
{
    CAnnotation::SetSubtypeFactory(&CreateAnnotationOfSubtype);
}

namespace {

// Whoever links this code gets the subtype classes from the first Create on.
struct SInstaller {
    SInstaller() noexcept { InstallAnnotationClasses(); }
} const g_installer;

} // namespace

} // namespace PDF
