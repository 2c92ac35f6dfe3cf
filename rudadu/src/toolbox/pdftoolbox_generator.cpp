// The toolbox content generator: the page's coordinate frame, text fragments with their
// rendering modes, finished groups and the attachment of the stream at the end.
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstdint>

namespace PDF {
namespace TBX {

namespace {

constexpr int c_nPrecision = 5;

// Text rendering modes.
constexpr int c_iFill = 0;
constexpr int c_iStroke = 1;
constexpr int c_iFillStroke = 2;
constexpr int c_iInvisible = 3;
constexpr int c_iClip = 7;

bool HasPaint(DOC::CPaint const& paint)
{
    return RUV::IsObjectAddress(paint.m_pColorSpace.get()) || RUV::IsObjectAddress(paint.m_pPattern.get());
}

bool FillUsable(DOC::CPaint const& fill)
{
    return fill.m_Color.m_nCount > 0 && RUV::IsObjectAddress(fill.m_pColorSpace.get());
}

PDFDOC::IContent* ContentOf(RUV::CObjectPtr<CContent> const& pContent)
{
    if (!RUV::IsObjectAddress(pContent.get()))
        throw RUV::CError(0x8030FFFF);
    return pContent->GetContent();
}

PDFDOC::CDocument* DocumentOf(RUV::CObjectPtr<CContent> const& pContent)
{
    return RUV::IsObjectAddress(pContent.get()) ? pContent->GetDocument() : nullptr;
}

RUV::IErrorContext* ContextOf(PDFDOC::CDocument* pDocument)
{
    return pDocument ? pDocument->GetErrorContextPlug().get() : nullptr;
}

} // namespace

CContentGenerator::CContentGenerator(RUV::CObjectPtr<CContent> const& pContent,
                                     RUV::IBasicStream<unsigned char>* pStream, bool bPrepend)
    : PDFDOC::CContentGenerator(DocumentOf(pContent), ContentOf(pContent), ContextOf(DocumentOf(pContent)), pStream),
      m_pOutStream(pStream),
      m_pContent(pContent),
      m_bPrepend(bPrepend)
{
    m_widths.shrink_to_fit();
    m_iPrecision = c_nPrecision;
    // A form's content inherits the state of wherever it is painted: what it sets must
    // be written once, not taken as the default.
    if (auto* const pGroup = dynamic_cast<CGroup*>(m_pContent.get())) {
        PDF::CObjectPtr const& pForm = pGroup->GetGroupObject();
        SetGSInherited(RUV::IsObjectAddress(pForm.get()) && pForm->GetEntry("Group")->IsDictionary());
    }
    if (auto* const pPage = dynamic_cast<CPage*>(m_pContent.get())) {
        Save();
        PDF::CTransformMatrix ltor;
        pPage->GetLtoRTransform(ltor);
        CTM(ltor);
    }
}

CContentGenerator::~CContentGenerator()
{
    // The base hands a stream it still holds to the owner; this one attaches only in
    // EndStream, so an unfinished generator adds nothing.
    m_pStream = nullptr;
    m_pOutStream = nullptr;
    m_pContent = nullptr;
    m_widths.clear();
    m_widths.shrink_to_fit();
}

PDF::Edit::CContent* CContentGenerator::AttachedEditContent() const
{
    PDF::Edit::CContent* const pEdit = m_pContent ? m_pContent->GetEditContent() : nullptr;
    if (!pEdit || pEdit->GetGenerator() != static_cast<DOC::IGenerator<DOC::COperator> const*>(this))
        return nullptr;
    return pEdit;
}

bool CContentGenerator::SetFillParams(DOC::CFillParams const& params)
{
    if (!HasPaint(params))
        return false;
    PDFDOC::CContentGenerator::SetFillParams(params);
    return true;
}

bool CContentGenerator::SetStrokeParams(PDF::TBX::CStrokeParams const& params)
{
    if (!HasPaint(params))
        return false;
    PDFDOC::CContentGenerator::SetStrokeParams(params);
    return true;
}

bool CContentGenerator::PositionAndShowTextFragment(CTextFragment const& fragment)
{
    CTextFragment::CTextState const& s = fragment.m_state;
    SetFont(s.m_pFont);
    CharacterSpacing(s.m_dCharSpacing);
    WordSpacing(0.0);
    HorizontalScaling(s.m_dHorizontalScaling);
    SetFontSize(s.m_dFontSize);
    TextRise(s.m_dRise);
    if (s.m_bPositioned)
        SetTextPosition(s.m_position.x, s.m_position.y);

    unsigned short const* const pText = fragment.m_text.data();
    uint64_t nLength = 0;
    while (nLength < fragment.m_text.size() && pText[nLength] != 0)
        ++nLength;
    // The writer counts in int: longer text is shown in the part it can address.
    int const n = nLength > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(nLength);

    bool bSpace = false;
    // A NaN is not 0 either.
    if (!(s.m_dWordSpacing == 0.0)) {
        for (int i = 0; i < n && !bSpace; ++i)
            bSpace = pText[i] == 0x20;
    }
    if (!bSpace)
        return ShowTextEx(pText, nullptr, n, true);
    GetWidthsEx(pText, n, true, m_widths);
    // The writer gives one advance per character; anything short of that is shown
    // without widths rather than with advances of the wrong characters.
    if (m_widths.size() != static_cast<size_t>(n))
        return ShowTextEx(pText, nullptr, n, true);
    for (int i = 0; i < n; ++i)
        if (pText[i] == 0x20)
            m_widths[static_cast<size_t>(i)] += s.m_dWordSpacing;
    return ShowTextEx(pText, m_widths.data(), n, true);
}

bool CContentGenerator::PaintText(CText& text, bool bClip)
{
    bool bResult = true;
    BeginText();
    int const nCount = text.GetCount();
    for (int i = 0; i < nCount; ++i) {
        CTextFragment* const pFragment = text.GetAt(i);
        if (!pFragment || pFragment->m_text.empty() || pFragment->m_text[0] == 0)
            continue;
        try {
            if (bClip) {
                TextRenderingMode(c_iClip);
            } else {
                CTextFragment::CTextState& s = pFragment->m_state;
                bool bFill = FillUsable(s.m_fill);
                bool const bStroke = HasPaint(s.m_stroke);
                if (!bFill && !bStroke && s.m_bDefaultFill) {
                    PDFDOC::CDocument* const pDocument = GetPdfDocDocument();
                    PDF::CColorSpace* const pGray =
                        pDocument ? static_cast<PDF::CCreator*>(pDocument)->CreateAptDeviceColorSpace(
                                        DOC::CColorSpace::eDeviceGray)
                                  : nullptr;
                    s.m_fill.m_pColorSpace =
                        RUV::IsObjectAddress(pGray) ? static_cast<DOC::IColorSpace*>(pGray) : nullptr;
                    s.m_fill.m_pPattern = nullptr;
                    s.m_fill.m_Color = DOC::CColor();
                    s.m_fill.m_Color.m_nCount = 1;
                    s.m_fill.m_Color.m_aComponents[0] = 0.0;
                    s.m_fill.m_Transparency.m_iBlendMode = DOC::eBlendNormal;
                    s.m_fill.m_Transparency.m_dAlpha = 1.0;
                    bFill = FillUsable(s.m_fill);
                }
                if (bFill) {
                    SetFillPaint(s.m_fill);
                    if (!bStroke) {
                        TextRenderingMode(c_iFill);
                    } else if (s.m_stroke.m_Transparency.m_iBlendMode == s.m_fill.m_Transparency.m_iBlendMode) {
                        TextRenderingMode(c_iFillStroke);
                        PDFDOC::CContentGenerator::SetStrokeParams(s.m_stroke);
                    } else {
                        // One blend mode per operator: the fill and the stroke go in two
                        // passes over the same text.
                        TextRenderingMode(c_iFill);
                        bResult = PositionAndShowTextFragment(*pFragment) && bResult;
                        TextRenderingMode(c_iStroke);
                        PDFDOC::CContentGenerator::SetStrokeParams(s.m_stroke);
                    }
                } else if (bStroke) {
                    TextRenderingMode(c_iStroke);
                    PDFDOC::CContentGenerator::SetStrokeParams(s.m_stroke);
                } else {
                    TextRenderingMode(c_iInvisible);
                }
            }
            bResult = PositionAndShowTextFragment(*pFragment) && bResult;
        } catch (RUV::CError const&) {
            // A paint the writer cannot use: this fragment fails, the others are written.
            RUV_LOG_ERROR("ContentGenerator: a text fragment could not be painted.");
            bResult = false;
        }
    }
    EndText();
    return bResult;
}

bool CContentGenerator::AppendContentElement(RUV::CObjectPtr<PDF::Edit::CElement> const& pElement)
{
    PDF::Edit::CContent* const pEdit = m_pContent ? m_pContent->GetEditContent() : nullptr;
    if (!pEdit || !m_pOutStream)
        return false;
    // The element model holds its generator until EndStream lets it go; it is given this
    // one with the first element, so that a generator without elements owns no cycle.
    if (!AttachedEditContent() && !pEdit->SetGenerator(this))
        return false;
    pEdit->Append(pElement);
    return true;
}

bool CContentGenerator::PaintGroup(CGroup& group)
{
    if (group.IsOpen()) {
        RUV_LOG_ERROR("ContentGenerator: Adding unfinished group.");
        return false;
    }
    InvokeXObject(group.GetGroupObject());
    CGroup::TXObjects const& xobjects = group.GetXObjects();
    if (!xobjects.empty()) {
        PDF::CTransformMatrix ltor;
        group.GetLtoRTransform(ltor);
        for (auto const& pXObject : xobjects) {
            if (!pXObject)
                continue;
            Save();
            PDF::CTransformMatrix m = ltor;
            m.LeftMultiply(pXObject->m_matrix);
            CTM(m);
            InvokeXObject(pXObject->m_xobject);
            Restore();
        }
    }
    RUV::CTransformMatrix ctm;
    GetCTM(ctm);
    if (m_pContent)
        m_pContent->PaintedGroup(group, PDF::CTransformMatrix(ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f));
    return true;
}

bool CContentGenerator::EndStream()
{
    if (!m_pOutStream || !m_pContent) {
        m_pOutStream = nullptr;
        return false;
    }
    if (PDF::Edit::CContent* const pEdit = AttachedEditContent())
        pEdit->End(true);
    if (dynamic_cast<CPage*>(m_pContent.get()))
        Restore();
    bool bResult = PDF::CContentGenerator::EndStream();
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = m_pOutStream;
    m_pOutStream = nullptr;
    m_pStream = nullptr;
    if (bResult) {
        // The content reads what was written from the start.
        if (pStream->IsSeekable())
            pStream->Seek(0);
        bResult = m_pContent->AddContentStream(pStream.get(), m_bPrepend);
    }
    return bResult;
}

} // namespace TBX
} // namespace PDF
