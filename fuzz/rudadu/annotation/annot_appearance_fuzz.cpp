// Appearances of the drawing annotations from arbitrary dictionaries: the input's object
// texts become the objects of a one-page file whose first ones are the page's annotations
// (notes, squares, circles, lines, polygons, polylines, ink and the four text markups, or
// anything else), parsed by our own file reader. Each annotation is loaded, draws its
// normal, rollover and down appearances with and without a state, is resized, transformed
// by an arbitrary matrix from the input (NaN and infinities included), given quadrilaterals
// parsed from text when it is a text markup, drawn again and stored; the document is
// written back when the selector asks.
//
// Input: a selector byte (bit 0: states; bit 1: the force flag; bit 2: stored; bit 3:
// written back; bit 4: a new note, square, line, ink and highlight added; bits 5 to 7: the
// matrix's scale of the rectangle), six raw little-endian doubles (the matrix a b c d e f),
// a line of quadrilateral text, then object texts separated by zero bytes.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include "annotfuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t c_nMaxInput = 1u << 16;
constexpr int c_nMaxObjects = 16;
constexpr int c_nMaxAnnots = 16;
constexpr size_t c_nMaxQuadText = 4096;

void Draw(PDF::CAnnotation* p, unsigned nSelector)
{
    bool const bForce = (nSelector & 2) != 0;
    for (int nKey = PDF::eAnnotAPNormal; nKey <= PDF::eAnnotAPDown; ++nKey) {
        p->CreateAppearance(nKey, nullptr, bForce);
        if (nSelector & 1)
            p->CreateAppearance(nKey, "On", bForce);
    }
    p->GetAppearance(PDF::eAnnotAPNormal, nullptr);
    p->GetRect();
}

void Exercise(PDF::CAnnotation* p, PDF::CDocument& document, unsigned nSelector, RUV::CTransformMatrix const& m,
              std::vector<unsigned short> const& quadText)
{
    Draw(p, nSelector);
    PDF::CRect const rect = p->GetRect();
    double const dScale = 1 + ((nSelector >> 5) & 7);
    p->Resize(PDF::CRect(rect.left, rect.bottom, rect.left + (rect.right - rect.left) * dScale,
                         rect.bottom + (rect.top - rect.bottom) * dScale));
    p->Resize(PDF::CRect(m.e, m.f, m.e + m.a, m.f + m.d));
    p->Transform(m);
    p->Transform(RUV::CTransformMatrix(0, 1, -1, 0, 0, 0));
    if (auto* pMarkup = dynamic_cast<PDF::CTextMarkupAnnotation*>(p)) {
        pMarkup->SetQuadPoints(quadText.data());
        RUV::CBuffer<RUV::CQuadPoints, false, 0> quads;
        pMarkup->GetQuadPoints(quads);
    }
    if (auto* pNote = dynamic_cast<PDF::CTextAnnotation*>(p)) {
        pNote->SetPosition(RUV::CPoint(m.e, m.f));
        pNote->SetIconName((nSelector & 1) ? "Comment" : nullptr);
    }
    Draw(p, nSelector);
    if (nSelector & 4)
        p->Store(&document);
}

// New annotations of the drawing kinds placed by the input's matrix, drawn and stored.
void AddNew(PDF::CDocument& document, unsigned nSelector, RUV::CTransformMatrix const& m,
            std::vector<unsigned short> const& quadText)
{
    PDF::CPage page = document.GetPage(1);
    for (char const* szSubtype : {"Text", "Square", "Circle", "Line", "Polygon", "PolyLine", "Ink", "Highlight",
                                  "Underline", "Squiggly", "StrikeOut"}) {
        RUV::CObjectPtr<PDF::CAnnotation> const p(PDF::CAnnotation::Create(szSubtype));
        if (!p)
            continue;
        p->SetRect(PDF::CRect(m.e, m.f, m.e + m.a * 50, m.f + m.d * 50));
        p->SetColor(PDF::CColor::CreateRgbColor(m.b, m.c, 0.5));
        if (!page.AddAnnot(p.get()))
            continue;
        Exercise(p.get(), document, nSelector, m, quadText);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > c_nMaxInput)
        return 0;
    PDF::InstallAnnotationClasses();
    unsigned const nSelector = data[0];
    size_t at = 1;
    RUV::CTransformMatrix const m = annotfuzz::Matrix(data, size, at);
    std::vector<unsigned short> quadText;
    while (at < size && data[at] != '\n' && quadText.size() < c_nMaxQuadText)
        quadText.push_back(data[at++]);
    quadText.push_back(0);
    if (at < size)
        ++at;
    std::vector<std::string> const objects = annotfuzz::Objects(data, size, at, c_nMaxObjects);
    int const nAnnots = annotfuzz::LeadingAnnots(objects, c_nMaxAnnots);

    pdffuzz::CQuietHandler handler;
    std::string const file = annotfuzz::OnePageFile(objects, nAnnots);
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    bool const bUpdate = (nSelector & 8) != 0;
    if (!document.Open(pInput.get(), PDF::CTextString(), bUpdate))
        return 0;
    if (document.GetPageCount() >= 1) {
        PDF::CPage page = document.GetPage(1);
        int const nCount = page.GetAnnotCount();
        for (int i = 0; i < nCount && i < c_nMaxAnnots; ++i)
            if (PDF::CAnnotation* const p = page.GetAnnot(i))
                Exercise(p, document, nSelector, m, quadText);
        if (nSelector & 16)
            AddNew(document, nSelector, m, quadText);
    }
    if (bUpdate && (nSelector & 4)) {
        document.SetModified();
        document.Flush();
    }
    document.Close();
    return 0;
}
