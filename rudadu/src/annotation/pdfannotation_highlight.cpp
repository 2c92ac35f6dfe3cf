// The document's one-call highlight: a highlight annotation over a rectangle of a page as
// the page is shown, drawn as a rectangle in the highlight colour under the blend mode
// Multiply, so that the text below stays readable. It lives here, beside the annotation
// classes it makes, rather than with the document.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>

#include <duzuru/core/ruvlog.h>

#include <libdoc/doccolorspace.h>

namespace PDF {

namespace {

// The fill space of the highlight colour: DeviceRGB for the usual three components, the
// device space of the kind for gray and CMYK; null for any other count.
CColorSpace* FillSpace(CDocument& document, int nCount)
{
    switch (nCount) {
    case 1:
        return document.CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    case 3:
        return document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    case 4:
        return document.CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    default:
        return nullptr;
    }
}

// The rectangle w by h in the colour under Multiply, as a form of the document; empty
// when it could not be written.
CObjectPtr HighlightForm(CDocument& document, double w, double h, CColor const& color)
{
    CColorSpace* const pSpace = FillSpace(document, color.m_nCount);
    if (!pSpace) {
        RUV_LOG_ERROR("A highlight colour of {:d} components has no device colour space; no appearance made.",
                      color.m_nCount);
        return CObjectPtr();
    }
    CObjectPtr const pResources(new CDictionaryObject());
    CObjectPtr const pForm = document.CreateForm(CRect(0, 0, w, h));
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    bool bEnded = false;
    {
        CByteStreamPtr const pWriter = AppearanceWriter(pForm);
        if (!pWriter.IsValid())
            return CObjectPtr();
        CContentGeneratorEx generator(&document, pResources, pWriter.get());
        generator.SetFillColorSpace(pSpace);
        generator.SetFillColor(color);
        generator.SetGraphicsStateParameter("BM", CObjectPtr(new CNameObject("Multiply")));
        generator.Move(0, 0);
        generator.Line(w, 0);
        generator.Line(w, h);
        generator.Line(0, h);
        generator.CloseSubpath();
        generator.FillPath();
        bEnded = generator.EndStream();
        // Releasing the encoder completes the compressed data.
    }
    if (!bEnded)
        return CObjectPtr();
    pForm->AddEntry("Resources", pResources);
    return pForm;
}

} // namespace

CHighlightAnnotation* CDocument::CreateAnnotationHighlight(int nPage, CRect& rect, CColor& color, int nFlags,
                                                           CString const& contents, CString const& label)
{
    if (nPage < 1 || !GetPageTree() || GetPageCount() < nPage)
        return nullptr;
    CPage page = GetPage(nPage);
    CPage_new* const pPageObject = page.GetPageObject();
    if (!RUV::IsObjectAddress(page.get()) || !pPageObject)
        return nullptr;
    CRect converted;
    page.ConvertRect(rect, converted, true);

    RUV::CObjectPtr<CHighlightAnnotation> const pHighlight(new CHighlightAnnotation());
    pHighlight->SetPage(pPageObject);
    pHighlight->SetRect(converted);
    pHighlight->SetFlags(nFlags);
    pHighlight->SetColor(color);
    pHighlight->SetContents(contents);
    pHighlight->SetTextLabel(label);
    pHighlight->SetQuadPoints(converted);

    CObjectPtr const pForm =
        HighlightForm(*this, converted.right - converted.left, converted.top - converted.bottom, color);
    if (RUV::IsObjectAddress(pForm.get()))
        pHighlight->SetAppearance(eAnnotAPNormal, nullptr, pForm);
    if (!page.AddAnnot(pHighlight.get()))
        return nullptr;
    // The page holds it from here on.
    return pHighlight.get();
}

} // namespace PDF
