// Redactions: the interior colour, the overlay text and its repeat switch, the
// quadrilaterals kept as read ("QuadPoints" written always), and the areas to redact
// made from them with their corners in one order. A redaction draws no appearance.
#include <rudadu/annotation/pdfannotationtypes.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

CRedactionAnnotation::CRedactionAnnotation() : CMarkupAnnotation("Redact") {}

CRedactionAnnotation::~CRedactionAnnotation() = default;

void CRedactionAnnotation::SetInteriorColor(CColor const& color)
{
    // Setting the colour already held is no change, so an untouched annotation stays unmodified
    // and Store can hand back its existing object.
    if (color == m_interiorColor)
        return;
    m_interiorColor = color;
    MarkChanged();
}

void CRedactionAnnotation::SetInteriorColorTransparent()
{
    // A component count of 0 or less stands for no colour. Clearing twice marks nothing the second
    // time.
    if (m_interiorColor.m_nCount <= 0)
        return;
    m_interiorColor = CColor();
    MarkChanged();
}

void CRedactionAnnotation::SetOverlayText(std::optional<CString> const& text)
{
    // Absent and empty are different values here: going from no text to "" is a change. The
    // dereference is reached only when both sides hold a text.
    if (text.has_value() == m_overlayText.has_value() && (!text || *text == *m_overlayText))
        return;
    // Copied first: the text may be this annotation's own.
    std::optional<CString> const kept = text;
    m_overlayText = kept;
    MarkChanged();
}

void CRedactionAnnotation::SetRepeatOverlayText(bool bRepeat)
{
    m_bRepeatOverlayText = bRepeat;
    MarkChanged();
}

std::vector<RUV::CQuadPoints> CRedactionAnnotation::GetAreasToRedact()
{
    RUV::CBasicArray<double> const q = CAnnotation::GetQuadPoints();
    int const n = q.size();
    std::vector<RUV::CQuadPoints> areas;
    areas.reserve(static_cast<size_t>(n / 8));
    // Eight numbers make one quadrilateral, and a shorter remainder is ignored: with 20 numbers
    // the loop runs for i = 0 and 8, and the last four are left out.
    for (int i = 0; i + 7 < n; i += 8) {
        std::optional<RUV::CQuadPoints> const area =
            RUV::CQuadPoints::CreateRect(RUV::CPoint(q[i], q[i + 1]), RUV::CPoint(q[i + 2], q[i + 3]),
                                         RUV::CPoint(q[i + 4], q[i + 5]), RUV::CPoint(q[i + 6], q[i + 7]));
        // A rejected quadrilateral is skipped and the rest are still returned, so the result can
        // be shorter than n / 8 and its indices need not match the stored order.
        if (!area) {
            RUV_LOG_INFO("Could not create valid quad from QuadPoints from PDF");
            continue;
        }
        areas.push_back(*area);
    }
    return areas;
}

bool CRedactionAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    // The loop below appends, so without this a second Load on the same object would add to the
    // earlier points.
    m_aQuadPoints.Clear();
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    if (RUV::IsObjectAddress(m_pObject)) {
        CObjectPtr const pDictionary(m_pObject);
        CObjectPtr const pPoints = pDictionary->GetEntry("QuadPoints");
        // Anything but an array counts as no points and does not make Load fail.
        int const n = pPoints->IsArray() ? pPoints->GetSize() : 0;
        for (int i = 0; i < n; ++i)
            m_aQuadPoints.push_back(pPoints->GetAt(i)->GetRealValue());
        m_interiorColor = CColor(pDictionary->GetEntry("IC"));
        CObjectPtr const pText = pDictionary->GetEntry("OverlayText");
        if (pText->IsString())
            m_overlayText = pText->GetStringValue();
        CObjectPtr const pRepeat = pDictionary->GetEntry("Repeat");
        if (pRepeat->IsBoolean())
            m_bRepeatOverlayText = pRepeat->GetBooleanValue();
    }
    // Filling the members from the dictionary is no edit. With the flag cleared, Store returns the
    // loaded object as it is.
    m_bModified = false;
    return true;
}

PDF::CObject* CRedactionAnnotation::Store(CDocument* pDocument)
{
    // Members are written back only when m_bModified is set or there is no object yet.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    // Every number held is written, including an incomplete last group that GetAreasToRedact
    // passes over.
    CObjectPtr const pPoints(new CArrayObject());
    for (double const d : m_aQuadPoints)
        pPoints->Add(CObjectPtr(new CRealObject(d)));
    pDictionary->AddEntry("QuadPoints", pPoints);
    // Removed first because the entry is added only under a condition: a colour made transparent
    // would otherwise survive in the dictionary. The same holds for the two entries below.
    pDictionary->DeleteEntry("IC");
    if (m_interiorColor.m_nCount > 0)
        pDictionary->AddEntry("IC", static_cast<CObjectPtr>(m_interiorColor));
    pDictionary->DeleteEntry("OverlayText");
    if (m_overlayText)
        pDictionary->AddEntry("OverlayText", CObjectPtr(new CStringObject(*m_overlayText)));
    // Only true is written; false is expressed by the missing entry, which is the PDF default.
    pDictionary->DeleteEntry("Repeat");
    if (m_bRepeatOverlayText)
        pDictionary->AddEntry("Repeat", CObjectPtr(new CBooleanObject(true)));
    return pDictionary;
}

} // namespace PDF
