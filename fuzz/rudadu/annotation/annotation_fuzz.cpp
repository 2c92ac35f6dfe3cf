// Annotations of a document over arbitrary bytes: every annotation of every page wrapped
// by the subtype factory, read through every getter, its visibility, border and action
// (URI and script text), its quad points and their box, its line endings ("LE", drawn
// with "IC" as interior colour) and the colour replacements to a new colour; then changed
// through the setters, resized, transformed, its normal appearance wrapped for opacity,
// and stored; the first byte chooses the edits and whether the document is written back. Reply chains, cycles and
// pop-ups in the input are allowed; everything ends.
#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include "pdffuzz_quiet.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

constexpr int c_nMaxPages = 64;
constexpr int c_nMaxAnnots = 256;
constexpr int c_nMaxFlushedObjects = 1 << 16;

void ReadAction(PDF::CObjectPtr const& pAction, PDF::CDocument& document)
{
    std::unique_ptr<PDF::CAction> const p(PDF::CAction::Create(pAction));
    PDF::CAction const action(pAction);
    action.GetType();
    action.GetNext();
    action.GetDestination(&document);
    action.GetURI();
    RUV::CObjectPtr<RUV::CTextInputStream> const pScript = PDF::CActionJavaScript(pAction).GetJavaScript();
    if (RUV::IsObjectAddress(pScript.get())) {
        // A few lines are enough to reach every decoder path.
        for (int i = 0; i < 8 && pScript->ReadChar() >= 0; ++i)
            pScript->ReadLine();
    }
}

// The markup layer: the entries, a walk along the replies (rings allowed, so bounded),
// the pop-up looked up, made or removed, the rectangle rescaled.
void ExerciseMarkup(PDF::CMarkupAnnotation* p, unsigned nSelector)
{
    p->GetTextLabel();
    p->GetSubject();
    p->GetRtString();
    p->GetOpacity();
    p->GetCreationDate();
    p->GetReplyType();
    p->GetReplyTypeStr();
    p->GetIntent();
    PDF::CAnnotation* pReply = p;
    for (int i = 0; i < 64 && pReply; ++i) {
        auto* pMarkup = dynamic_cast<PDF::CMarkupAnnotation*>(pReply);
        pReply = pMarkup ? pMarkup->GetIrtAnnot() : nullptr;
    }
    if (PDF::CPopupAnnotation* pPopup = p->GetPopupAnnot()) {
        pPopup->IsOpen();
        if (PDF::CMarkupAnnotation* pParent = pPopup->GetParent())
            pParent->GetTextLabel();
    }
    if (nSelector & 8) {
        p->SetTextLabel(PDF::CString("fuzz"));
        p->SetOpacity(0.5);
        p->SetIntent("FreeTextCallout");
        p->SetReplyType((nSelector & 16) ? "Group" : "R");
        p->CreatePopupAnnot(true);
        RUV::CTransformMatrix const m1(1, 0, 0, 1, 0, 0);
        RUV::CTransformMatrix const m2(0, 2, -2, 0, 5, 5);
        p->SetMinimumBoundingRectangle(RUV::CRect(0, 0, 10, 10), m1, m2);
    }
    if ((nSelector & 48) == 48)
        p->DeletePopupAnnot();
}

// The line endings named by "LE" drawn at the rectangle's corners, the interior colour
// from "IC" (in the device space of its kind), and the replacements of the colour.
void ExerciseAppearanceParts(PDF::CAnnotation* p, PDF::CDocument& document, unsigned nSelector)
{
    if (!RUV::IsObjectAddress(p->GetObject()))
        return;
    PDF::CObjectPtr const pDictionary(p->GetObject());
    PDF::CColor const interior(pDictionary->GetEntry("IC"));
    PDF::CObjectPtr const pEndings = pDictionary->GetEntry("LE");
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    {
        PDF::CContentGeneratorEx generator(&document, PDF::CObjectPtr(new PDF::CDictionaryObject()), pOut.get());
        int const nType = interior.m_nCount == 1   ? DOC::CColorSpace::eDeviceGray
                          : interior.m_nCount == 3 ? DOC::CColorSpace::eDeviceRGB
                                                   : DOC::CColorSpace::eDeviceCMYK;
        generator.SetFillColorSpace(document.CreateColorSpace(nType));
        double const dWidth = p->GetBorder()->m_dWidth;
        PDF::CRect const& rect = p->GetRect();
        int const nCount = pEndings->IsArray() ? pEndings->GetSize() : 0;
        for (int i = 0; i < nCount && i < 8; ++i) {
            PDF::CObjectPtr const pName = pEndings->GetAt(i);
            PDF::CAnnotation::TLineEnding const ending =
                PDF::LineEndingFromName(PDF::CName(pName->IsName() ? pName->GetName() : ""));
            double const dAngle = std::atan2(rect.top - rect.bottom, rect.right - rect.left) + i;
            drawLineEnding(generator, RUV::CPoint{i % 2 ? rect.right : rect.left, i % 2 ? rect.top : rect.bottom},
                           ending, interior, dWidth, dAngle, (nSelector >> i) & 1);
        }
        // A value past the table paints a path left open.
        generator.Move(0, 0);
        drawLineEnding(generator, RUV::CPoint{0, 0}, static_cast<PDF::CAnnotation::TLineEnding>(nSelector % 12),
                       interior, 1, 0, false);
        generator.EndStream();
    }
    RUV::CStringMap<char*> replacements;
    PDF::AddReplacements(replacements, p->GetColor(), interior);
    PDF::AddReplacements(replacements, interior, p->GetColor());
    for (int i = replacements.GetBegin(); i != replacements.GetEnd(); i = replacements.GetNext(i))
        replacements.GetValue(i);
}

// Resize, Transform by a matrix the selector and the annotation's place choose (quarter
// turns, scales, moves, and refused ones: skews, other angles, NaN), the quad points
// added, set and boxed.
void ExerciseGeometry(PDF::CAnnotation* p, unsigned nSelector, int nIndex)
{
    double const s = std::sqrt(0.5);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    RUV::CTransformMatrix const aMatrices[] = {
        {1, 0, 0, 1, 0, 0},   {0, 1, -1, 0, 10, 20}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 5, 5},
        {2, 0, 0, 0.5, 1, 1}, {1, 0, 0.5, 1, 0, 0},  {s, s, -s, s, 0, 0},  {nan, 0, 0, 1, 0, 0},
        {1e308, 0, 0, 1e308, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    size_t const nMatrices = sizeof aMatrices / sizeof aMatrices[0];
    RUV::CBasicArray<double>& points = p->GetQuadPoints();
    RUV::CRect box;
    PDF::GetBBox(box, points);
    RUV::CPtrArray<RUV::CBasicArray<double>*> lists;
    lists.Add(&points);
    lists.Add(nullptr);
    PDF::GetBBox(box, lists);
    if (!(nSelector & 64))
        return;
    PDF::CRect const rect = p->GetRect();
    p->Resize(PDF::CRect(rect.left, rect.bottom, rect.right + 1, rect.top + 1));
    p->Transform(aMatrices[(nSelector + static_cast<unsigned>(nIndex)) % nMatrices]);
    p->Transform(aMatrices[static_cast<unsigned>(nIndex) % nMatrices]);
    p->AddQuadPoints(p->GetRect());
    p->SetQuadPoints(p->GetQuadPoints());
    if (nSelector & 128)
        p->SetQuadPoints(PDF::CRect(0, 0, 0, 0));
}

// The normal appearance wrapped for the opacity and set in its place.
void ExerciseWrapping(PDF::CAnnotation* p, PDF::CDocument& document, unsigned nSelector)
{
    if (!(nSelector & 128))
        return;
    PDF::CObjectPtr pAppearance = p->GetAppearance(PDF::eAnnotAPNormal, p->GetAppearanceState());
    if (!RUV::IsObjectAddress(pAppearance.get()))
        return;
    auto* const pMarkup = dynamic_cast<PDF::CMarkupAnnotation*>(p);
    PDF::CObjectPtr const pWrapped =
        PDF::MakeAS(document.GetFile(), pAppearance, pMarkup ? pMarkup->GetOpacity() : (nSelector & 2) ? 0.5 : 1.0);
    if (RUV::IsObjectAddress(pWrapped.get()))
        p->SetAppearance(PDF::eAnnotAPNormal, nullptr, pWrapped);
}

void Exercise(PDF::CAnnotation* p, PDF::CDocument& document, unsigned nSelector, int nIndex)
{
    p->GetType();
    p->GetSubtype();
    p->GetRect();
    p->GetContents();
    p->GetName();
    p->GetDate();
    p->GetFlags();
    p->GetAppearanceState();
    p->GetColor();
    p->GetStructParent();
    p->IsVisible(true);
    p->IsVisible(false);
    p->IsMarkup();
    PDF::CBaseAnnotBorder* const pBorder = p->GetBorder();
    pBorder->IsDashed();
    pBorder->IsDefault();
    PDF::CObjectPtr const pBorderForm = static_cast<PDF::CObjectPtr>(*pBorder);
    pBorderForm->GetSize();
    if (RUV::IsObjectAddress(p->GetObject())) {
        PDF::CObjectPtr const pDictionary(p->GetObject());
        ReadAction(pDictionary->GetEntry("A"), document);
        PDF::CAnnotBorderEffect const effect(pDictionary->GetEntry("BE"));
        effect.Store();
    }
    if (nSelector & 2) {
        p->SetColor(PDF::CColor::CreateRgbColor(0.25, 0.5, 0.75));
        p->SetContents(PDF::CString("fuzz"));
        p->SetFlags(p->GetFlags() ^ 4);
        p->SetAppearanceState((nSelector & 8) ? "Off" : nullptr);
        double const dashes[] = {2, 1};
        pBorder->SetDashPattern(dashes, 2);
        PDF::CRect const rect = p->GetRect();
        p->SetRect(PDF::CRect(rect.right, rect.top, rect.left - 1, rect.bottom));
    }
    ExerciseAppearanceParts(p, document, nSelector);
    ExerciseGeometry(p, nSelector, nIndex);
    ExerciseWrapping(p, document, nSelector);
    if (auto* pMarkup = dynamic_cast<PDF::CMarkupAnnotation*>(p))
        ExerciseMarkup(pMarkup, nSelector);
    if (nSelector & 4)
        p->Store(&document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    PDF::InstallAnnotationClasses();
    unsigned const nSelector = data[0];
    ++data;
    --size;
    pdffuzz::CQuietHandler handler;
    bool bUpdate = (nSelector & 1) != 0;
    if (bUpdate && size) {
        // Files with millions of object numbers are saved with tables of that many lines:
        // the writer's cost, not the annotations'. Such a file is only read.
        PDF::CDocument probe(&handler);
        PDF::CByteStreamPtr const pProbe(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        if (probe.Open(pProbe.get(), PDF::CTextString(), false) &&
            probe.GetFile()->GetXRefTable().GetCount() > c_nMaxFlushedObjects)
            bUpdate = false;
        probe.Close();
    }
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (!document.Open(pInput.get(), PDF::CTextString(), bUpdate))
        return 0;
    // One annotation kept past the close must let go of the document.
    RUV::CObjectPtr<PDF::CAnnotation> pKept;
    int const nPages = document.GetPageCount() < c_nMaxPages ? document.GetPageCount() : c_nMaxPages;
    int nAnnots = 0;
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        int const nCount = page.GetAnnotCount();
        for (int i = 0; i < nCount && nAnnots < c_nMaxAnnots; ++i, ++nAnnots) {
            PDF::CAnnotation* const p = page.GetAnnot(i);
            if (!p)
                continue;
            Exercise(p, document, nSelector, nAnnots);
            if (!pKept)
                pKept = p;
            // The same indirect dictionary through the document form gives the same
            // object; a direct one a new object that the caller owns.
            RUV::CObjectPtr<PDF::CAnnotation> const pAgain(PDF::CAnnotation::Create(p->GetObject(), &document));
        }
        if ((nSelector & 16) && nCount > 0)
            page.DeleteAnnot(page.GetAnnot(0));
        if (nSelector & 32) {
            RUV::CObjectPtr<PDF::CAnnotation> const pNew(PDF::CAnnotation::Create("Text"));
            pNew->SetRect(PDF::CRect(10, 10, 30, 30));
            page.AddAnnot(pNew.get());
        }
    }
    if (bUpdate && (nSelector & 6)) {
        document.SetModified();
        document.Flush();
    }
    document.Close();
    if (pKept) {
        pKept->GetPage();
        pKept->GetRect();
    }
    return 0;
}
