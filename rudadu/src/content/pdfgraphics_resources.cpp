// Strokes, paints, tiling pattern paints, transparency and forms written into a
// CGraphics' content, each writing only what differs from the current state (the top
// entry of the graphics' state stack). Without an output nothing is written while the
// bookkeeping still happens.
#include <rudadu/content/pdfgraphics_paths.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/content/pdfgraphics.h>
#include <rudadu/content/pdfresources.h>

namespace PDF {

namespace {

// Turns strokes, paints, patterns and transparency into content operators, and sends a path out as
// one block of text. A stroke or paint looks at the pointer the graphics state holds for its role,
// returns at once if that is itself, and otherwise ends by storing its own address there. An
// object changed while it is current is therefore not written again, and it must live as long as a
// state points to it. Transparency, patterns and non-device colour spaces go through the graphics'
// resources, which give the names used in the content. Forms write no content here and edit their
// dictionary.
CObjectPtr const& ObjectOf(CColorSpace* pSpace)
{
    return *static_cast<CObjectPtr const*>(pSpace);
}

// Compares addresses, so two paints with equal fields still count as different and go on to the
// finer checks.
bool IsPaint(CPaint* pCurrent, CPaint* pThis)
{
    return pCurrent == pThis;
}

// Returns the slot itself, not a copy of the pointer, so that callers can read the current paint
// and later put their own there. Stroking and filling have separate slots.
CPaint*& CurrentPaint(CGraphicsStateEx* pState, bool bStroke)
{
    return bStroke ? pState->m_pStrokePaint : pState->m_pFillPaint;
}

// Writes operands with a space after each, ready for an operator or a pattern name. The count is
// held between 0 and c_nMaxComponents, so a wrong m_nCount cannot lead outside that range.
void WriteComponents(CGraphics* pGraphics, CColor const& color)
{
    int const n = color.m_nCount < 0 ? 0 : color.m_nCount > CColor::c_nMaxComponents ? CColor::c_nMaxComponents
                                                                                       : color.m_nCount;
    for (int i = 0; i < n; ++i)
        pGraphics->Printf("%f ", color.m_aComponents[i]);
}

} // namespace

// --- Path -------------------------------------------------------------------------------

void CPath::Generate(CGraphics* pGraphics, bool bAbsorbClose)
{
    if (!pGraphics)
        return;
    // Gathering the text first gives the graphics a single write, and none for a path that yields
    // nothing. With bAbsorbClose, m_bClosed is up to date once this returns.
    std::string sContent;
    AppendContent(sContent, bAbsorbClose);
    if (!sContent.empty())
        pGraphics->Write(sContent.c_str());
}

// --- Stroke ------------------------------------------------------------------------------

CStroke::CStroke() noexcept
    : m_aDashes{}, m_dDashPhase(0), m_dMiterLimit(10), m_dLineWidth(1), m_nDashCount(0), m_iLineCap(ePDFLineCapButt),
      m_iLineJoin(ePDFLineJoinMiter)
{
}

// A null array or a count of zero or less gives a solid line. Dashes past c_nMaxDashes are
// dropped.
CStroke::CStroke(double dWidth, TPDFLineCap iCap, TPDFLineJoin iJoin, double dMiterLimit, int32_t nDashCount,
                 double const* pDashes, double dPhase) noexcept
    : m_aDashes{}, m_dDashPhase(dPhase), m_dMiterLimit(dMiterLimit), m_dLineWidth(dWidth), m_nDashCount(0),
      m_iLineCap(iCap), m_iLineJoin(iJoin)
{
    if (pDashes && nDashCount > 0) {
        m_nDashCount = nDashCount < c_nMaxDashes ? nDashCount : c_nMaxDashes;
        for (int32_t i = 0; i < m_nDashCount; ++i)
            m_aDashes[i] = pDashes[i];
    }
}

// The counts are compared first, so the loop reads the slots both strokes use and the unused ones
// do not matter.
bool CStroke::SameDash(CStroke const& other) const noexcept
{
    if (m_nDashCount != other.m_nDashCount || m_dDashPhase != other.m_dDashPhase)
        return false;
    for (int32_t i = 0; i < m_nDashCount; ++i)
        if (m_aDashes[i] != other.m_aDashes[i])
            return false;
    return true;
}

// Going from width 1 to width 2 with the rest equal writes just the w operator; with no current
// stroke, all five settings are written. The flag is ignored, since these settings concern
// stroking alone.
void CStroke::Generate(CGraphics* pGraphics, bool)
{
    if (!pGraphics || !pGraphics->GetState())
        return;
    CGraphicsStateEx* const pState = pGraphics->GetState();
    CStroke const* const pCurrent = pState->m_pStroke;
    if (pCurrent == this)
        return;
    if (!pCurrent || pCurrent->m_dLineWidth != m_dLineWidth)
        pGraphics->Printf("%f w\n", m_dLineWidth);
    if (!pCurrent || pCurrent->m_iLineCap != m_iLineCap)
        pGraphics->Printf("%d J\n", static_cast<int>(m_iLineCap));
    if (!pCurrent || pCurrent->m_iLineJoin != m_iLineJoin)
        pGraphics->Printf("%d j\n", static_cast<int>(m_iLineJoin));
    if (!pCurrent || pCurrent->m_dMiterLimit != m_dMiterLimit)
        pGraphics->Printf("%f M\n", m_dMiterLimit);
    if (!pCurrent || !pCurrent->SameDash(*this)) {
        // A stroke without dashes writes an empty array, which sets a solid line and so ends an
        // earlier dash pattern.
        pGraphics->Write("[");
        for (int32_t i = 0; i < m_nDashCount; ++i)
            pGraphics->Printf("%f ", m_aDashes[i]);
        pGraphics->Printf("] %f d\n", m_dDashPhase);
    }
    // Stored last, because the comparisons above need the former stroke.
    pState->m_pStroke = this;
}

// --- Transparency --------------------------------------------------------------------

CTransparency::CTransparency(double dAlpha, bool bAlphaIsShape, TPDFBlendMode iBlendMode) noexcept
    : m_dAlpha(dAlpha), m_bAlphaIsShape(bAlphaIsShape), m_iBlendMode(iBlendMode)
{
}

// A name from an earlier call is used again if these resources find it; otherwise a dictionary is
// built and added. Stroke and fill keep separate names because their dictionaries differ in the
// alpha key, CA for stroking and ca for filling.
void CTransparency::Generate(CGraphics* pGraphics, bool bStroke)
{
    if (!pGraphics)
        return;
    std::string& sName = bStroke ? m_sStrokeName : m_sFillName;
    CResources& resources = pGraphics->GetResources();
    if (sName.empty() || !resources.GetGraphicsState(pGraphics->GetDocument(), sName.c_str())) {
        CObjectPtr const pState(new CDictionaryObject());
        pState->AddEntry(bStroke ? "CA" : "ca", CObjectPtr(new CRealObject(m_dAlpha)));
        pState->AddEntry("AIS", CObjectPtr(new CBooleanObject(m_bAlphaIsShape)));
        // A mode outside 0 to 15 falls back to the first name, which keeps the index in range.
        int const iMode = m_iBlendMode >= 0 && m_iBlendMode < 16 ? m_iBlendMode : 0;
        pState->AddEntry("BM", CObjectPtr(new CNameObject(CGraphicsState::m_szBM[iMode])));
        char const* const szName = resources.AddGraphicsState(pGraphics->GetDocument(), pState);
        // Without a name there is nothing to select, so no operator is written and a later call
        // tries again.
        if (!szName)
            return;
        sName = szName;
    }
    pGraphics->WriteName(sName.c_str(), " gs\n");
}

// --- Paint ----------------------------------------------------------------------------

CPaint::CPaint() noexcept : m_pColorSpace(nullptr), m_color(), m_pTransparency(nullptr) {}

CPaint::CPaint(CColorSpace* pColorSpace, CColor const& color, CTransparency* pTransparency) noexcept
    : m_pColorSpace(pColorSpace), m_color(color), m_pTransparency(pTransparency)
{
}

// Operands come before the operator in content: a red fill in DeviceRGB is 1, 0, 0 and then rg.
void CPaint::WriteColor(CGraphics* pGraphics, bool bStroke)
{
    char const* szOperator = nullptr;
    switch (m_pColorSpace ? m_pColorSpace->GetType() : DOC::CColorSpace::eDeviceGray) {
    case DOC::CColorSpace::eDeviceGray:
        szOperator = bStroke ? "G\n" : "g\n";
        break;
    case DOC::CColorSpace::eDeviceRGB:
        szOperator = bStroke ? "RG\n" : "rg\n";
        break;
    case DOC::CColorSpace::eDeviceCMYK:
        szOperator = bStroke ? "K\n" : "k\n";
        break;
    case DOC::CColorSpace::eCalGray:
    case DOC::CColorSpace::eCalRGB:
    case DOC::CColorSpace::eLab:
    case DOC::CColorSpace::eIndexed:
        szOperator = bStroke ? "SC\n" : "sc\n";
        break;
    // The plain SC and sc operators do not cover these spaces, which need the extended forms.
    case DOC::CColorSpace::eICCBased:
    case DOC::CColorSpace::ePattern:
    case DOC::CColorSpace::eSeparation:
    case DOC::CColorSpace::eDeviceN:
        szOperator = bStroke ? "SCN\n" : "scn\n";
        break;
    default:
        // YCbCr has no form in content: nothing is written, not even the components.
        return;
    }
    WriteComponents(pGraphics, m_color);
    pGraphics->Write(szOperator);
}

void CPaint::WriteColorSpaceAndColor(CGraphics* pGraphics, bool bStroke)
{
    // Device operators such as rg select their space along with the colour, so they need no CS or
    // cs. The comparison relies on the device types being numbered up to eDeviceCMYK and the
    // others above it.
    if (m_pColorSpace && m_pColorSpace->GetType() > DOC::CColorSpace::eDeviceCMYK &&
        m_pColorSpace->GetType() != DOC::CColorSpace::eYCbCr) {
        char const* const szName =
            pGraphics->GetResources().AddColorSpace(pGraphics->GetDocument(), ObjectOf(m_pColorSpace));
        if (szName)
            pGraphics->WriteName(szName, bStroke ? " CS\n" : " cs\n");
    }
    WriteColor(pGraphics, bStroke);
}

void CPaint::Generate(CGraphics* pGraphics, bool bStroke)
{
    if (!pGraphics || !pGraphics->GetState())
        return;
    // A missing space is chosen by component count and kept for later calls: 3 gives RGB, 4 gives
    // CMYK, other counts give gray. This has to come before the space is compared with the current
    // paint's.
    if (!m_pColorSpace && pGraphics->GetDocument()) {
        int const iType = m_color.m_nCount == 3   ? DOC::CColorSpace::eDeviceRGB
                          : m_color.m_nCount == 4 ? DOC::CColorSpace::eDeviceCMYK
                                                  : DOC::CColorSpace::eDeviceGray;
        m_pColorSpace = pGraphics->GetDocument()->CreateColorSpace(iType);
    }
    CPaint*& pCurrent = CurrentPaint(pGraphics->GetState(), bStroke);
    if (IsPaint(pCurrent, this))
        return;
    // With no current paint, or one that is not plain, there is no colour to compare with, so
    // space and colour are both written.
    if (!pCurrent || pCurrent->GetType() != 0) {
        if (m_pTransparency)
            m_pTransparency->Generate(pGraphics, bStroke);
        WriteColorSpaceAndColor(pGraphics, bStroke);
    } else {
        if (m_pTransparency && m_pTransparency != pCurrent->m_pTransparency)
            m_pTransparency->Generate(pGraphics, bStroke);
        // Spaces are compared by address. In the same space a new colour needs just its components
        // and operator, and an equal colour writes nothing.
        if (pCurrent->m_pColorSpace == m_pColorSpace) {
            if (!(pCurrent->m_color == m_color))
                WriteColor(pGraphics, bStroke);
        } else {
            WriteColorSpaceAndColor(pGraphics, bStroke);
        }
    }
    // The reference leads into the graphics state, so this assignment makes the paint current
    // there.
    pCurrent = this;
}

// --- Tiling pattern paint -------------------------------------------------------------

CTilingPatternPaint::CTilingPatternPaint(CDocument* pDocument, CColor const& color, double dXStep, double dYStep,
                                         CForm* pForm)
{
    m_color = color;
    if (pDocument) {
        m_pColorSpace = pDocument->CreateColorSpace(DOC::CColorSpace::ePattern);
        // An uncoloured pattern is painted in the colour that follows it, which needs a
        // pattern space over the device space of its component count: the bare Pattern
        // space takes no components.
        if (color.m_nCount > 0) {
            char const* const szBase = color.m_nCount == 3   ? "DeviceRGB"
                                       : color.m_nCount == 4 ? "DeviceCMYK"
                                                             : "DeviceGray";
            CObjectPtr const pSpace(new CArrayObject());
            pSpace->Add(CObjectPtr(new CNameObject("Pattern")));
            pSpace->Add(CObjectPtr(new CNameObject(szBase)));
            // If the fuller space cannot be created, the bare Pattern space set above stays.
            if (CColorSpace* pUnder = CColorSpace::Create(pDocument, pSpace))
                m_pColorSpace = pUnder;
        }
    }
    if (!pForm || !*pForm)
        return;
    m_pattern = static_cast<CObjectPtr const&>(*pForm);
    m_pattern->AddEntry("Type", CObjectPtr(new CNameObject("Pattern")));
    m_pattern->AddEntry("PatternType", CObjectPtr(new CIntegerObject(1)));
    // PaintType 2 says that the cell has no colours of its own and takes the one given with it,
    // while 1 says that it brings its own. The test matches the one that chose the colour space,
    // so a colour of 3 components gets Pattern over DeviceRGB and PaintType 2.
    m_pattern->AddEntry("PaintType", CObjectPtr(new CIntegerObject(color.m_nCount > 0 ? 2 : 1)));
    m_pattern->AddEntry("TilingType", CObjectPtr(new CIntegerObject(1)));
    m_pattern->AddEntry("XStep", CObjectPtr(new CRealObject(dXStep)));
    m_pattern->AddEntry("YStep", CObjectPtr(new CRealObject(dYStep)));
}

void CTilingPatternPaint::Generate(CGraphics* pGraphics, bool bStroke)
{
    if (!pGraphics || !pGraphics->GetState())
        return;
    CPaint*& pCurrent = CurrentPaint(pGraphics->GetState(), bStroke);
    if (IsPaint(pCurrent, this))
        return;
    CResources& resources = pGraphics->GetResources();
    CDocument* const pDocument = pGraphics->GetDocument();
    char const* const szOperator = bStroke ? " SCN\n" : " scn\n";
    if (pCurrent && pCurrent->GetType() == 1 && pCurrent->m_pColorSpace == m_pColorSpace) {
        if (!(pCurrent->m_color == m_color)) {
            WriteComponents(pGraphics, m_color);
            if (char const* szPattern = resources.AddPattern(pDocument, m_pattern))
                pGraphics->WriteName(szPattern, szOperator);
        }
        pCurrent = this;
        return;
    }
    char const* szSpace = "Pattern";
    std::string sSpace;
    // The bare Pattern space can be named in content without a resource entry. A space with a base
    // has to be added to the resources and used under the name it gets there.
    if (m_pColorSpace &&
        (m_pColorSpace->GetType() != DOC::CColorSpace::ePattern || m_pColorSpace->GetBase() != nullptr)) {
        if (char const* sz = resources.AddColorSpace(pDocument, ObjectOf(m_pColorSpace)))
            szSpace = sz;
    }
    sSpace = szSpace; // the next additions may move the resource names
    pGraphics->WriteName(sSpace.c_str(), bStroke ? " CS\n" : " cs\n");
    // The order is fixed: components, pattern name, operator. A coloured pattern has no
    // components, so its name stands alone.
    WriteComponents(pGraphics, m_color);
    if (char const* szPattern = resources.AddPattern(pDocument, m_pattern))
        pGraphics->WriteName(szPattern, szOperator);
    pCurrent = this;
}

// --- Form -------------------------------------------------------------------------------

CForm::~CForm() = default;

void CForm::Generate(CGraphics*, bool) {}

// A form without an object gives an empty pointer, so callers have to test the result.
CObjectPtr CForm::GetResources() const
{
    if (!*this)
        return {};
    return (*this)->GetEntry("Resources");
}

// Like the setters below, this does nothing for a form that has no object, and the caller is not
// told.
void CForm::SetResources(CObjectPtr const& pResources)
{
    if (*this)
        (*this)->AddEntry("Resources", pResources);
}

void CForm::SetBBox(CRect const& box)
{
    if (*this)
        (*this)->AddEntry("BBox", static_cast<CObjectPtr>(box));
}

void CForm::SetMatrix(CTransformMatrix const& matrix)
{
    if (*this)
        (*this)->AddEntry("Matrix", static_cast<CObjectPtr>(matrix));
}

void CForm::SetGroup(CObjectPtr const& pGroup)
{
    if (*this)
        (*this)->AddEntry("Group", pGroup);
}

void CForm::SetOPI(CObjectPtr const& pOPI)
{
    if (*this)
        (*this)->AddEntry("OPI", pOPI);
}

bool CForm::SetGraphics(CGraphics* pGraphics)
{
    if (pGraphics)
        pGraphics->SetToForm(this);
    return true;
}

// Each call creates a new graphics and the form keeps no pointer to it here, so the caller has to
// look after it.
CGraphics* CForm::GetGraphics(CDocument* pDocument)
{
    return new CGraphics(this, pDocument);
}

} // namespace PDF
