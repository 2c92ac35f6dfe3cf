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

// A one-page file: catalog 1, pages 2, page 3 whose Annots are the first nAnnots of the
// objects, which are numbered from 4.
std::string MakeFile(std::vector<std::string> const& objects, int nAnnots)
{
    std::string annots;
    for (int i = 0; i < nAnnots; ++i)
        annots += std::to_string(4 + i) + " 0 R ";
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < all.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + all[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(all.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(all.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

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
    double aMatrix[6] = {1, 0, 0, 1, 0, 0};
    for (double& d : aMatrix) {
        if (at + sizeof(double) > size)
            break;
        std::memcpy(&d, data + at, sizeof(double));
        at += sizeof(double);
    }
    RUV::CTransformMatrix const m(aMatrix[0], aMatrix[1], aMatrix[2], aMatrix[3], aMatrix[4], aMatrix[5]);
    std::vector<unsigned short> quadText;
    while (at < size && data[at] != '\n' && quadText.size() < c_nMaxQuadText)
        quadText.push_back(data[at++]);
    quadText.push_back(0);
    if (at < size)
        ++at;
    std::vector<std::string> objects;
    while (at < size && static_cast<int>(objects.size()) < c_nMaxObjects) {
        uint8_t const* const pEnd = static_cast<uint8_t const*>(std::memchr(data + at, 0, size - at));
        size_t const end = pEnd ? static_cast<size_t>(pEnd - data) : size;
        objects.emplace_back(reinterpret_cast<char const*>(data + at), end - at);
        at = end + 1;
    }
    int nAnnots = 0;
    for (std::string const& object : objects)
        if (nAnnots < c_nMaxAnnots && object.find("/Annot") != std::string::npos)
            ++nAnnots;
        else
            break;

    pdffuzz::CQuietHandler handler;
    std::string const file = MakeFile(objects, nAnnots);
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
