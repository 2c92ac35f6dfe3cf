// The content rewriter of the PDF/A converter.
#include <rudadu/pdfa/pdfconvcontentcopier.h>

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/pdfa/pdfdoccopier.h>

#include <utility>

namespace PDF {

// Indexed in the order gray, RGB, CMYK, so index 1 gives "DevRGBCS". Reordering the entries would
// pair a device space with the wrong resource name.
char const* const CConverterContentCopier::m_pDeviceColorSpaceResourceNames[3] = {"DevGrayCS", "DevRGBCS",
                                                                                  "DevCMYKCS"};

// Names and patterns are moved, while the colour space pointers and colours are copied, so the
// source still refers to the same colour spaces afterwards. Treat a moved-from state as fit only
// for destruction or a new assignment. A member added to the class must be added here and in the
// move assignment, or it is silently lost when a state is moved.
CActualGraphicsState::CActualGraphicsState(CActualGraphicsState&& other) noexcept
    : m_strokeCSName(std::move(other.m_strokeCSName)), m_pStrokeCS(other.m_pStrokeCS),
      m_fillCSName(std::move(other.m_fillCSName)), m_pFillCS(other.m_pFillCS), m_strokeColor(other.m_strokeColor),
      m_fillColor(other.m_fillColor), m_strokePatternName(std::move(other.m_strokePatternName)),
      m_pStrokePattern(std::move(other.m_pStrokePattern)), m_fillPatternName(std::move(other.m_fillPatternName)),
      m_pFillPattern(std::move(other.m_pFillPattern))
{
}

CActualGraphicsState& CActualGraphicsState::operator=(CActualGraphicsState&& other) noexcept
{
    // Moving a string or pointer holder onto itself may empty it, so self-assignment leaves before
    // any member is touched.
    if (this == &other)
        return *this;
    m_strokeCSName = std::move(other.m_strokeCSName);
    m_pStrokeCS = other.m_pStrokeCS;
    m_fillCSName = std::move(other.m_fillCSName);
    m_pFillCS = other.m_pFillCS;
    m_strokeColor = other.m_strokeColor;
    m_fillColor = other.m_fillColor;
    m_strokePatternName = std::move(other.m_strokePatternName);
    m_pStrokePattern = std::move(other.m_pStrokePattern);
    m_fillPatternName = std::move(other.m_fillPatternName);
    m_pFillPattern = std::move(other.m_pFillPattern);
    return *this;
}

CActualGraphicsState::~CActualGraphicsState() = default;

// The converter goes to the base class and is also kept here. It may be null: the target then
// counts as not PDF/A-1, nesting is not reduced, and optional content is ignored. The flags are
// set in the body, after the base constructor has finished, so that constructor cannot depend on
// them.
CConverterContentCopier::CConverterContentCopier(CDocument* pSourceDocument,
                                                 RUV::IBasicStream<unsigned char>* pSourceContent,
                                                 CRect const& rcPage, int nRotation, CDocument* pTargetDocument,
                                                 CConverter* pConverter)
    : CContentCopier(pSourceDocument, pSourceContent, rcPage, nRotation, pTargetDocument, pConverter),
      m_pConverter(pConverter)
{
    // The null test must come first, as the right side dereferences the converter. Part 1 gives
    // true, parts 2 and 3 give false.
    m_bTargetPdfA1 = pConverter && pConverter->GetTargetCompliance().GetPDFAPart() == 1;
    // Takes the converter's flag as it is now; a change made after construction does not reach
    // this copier.
    m_bReduceNesting = pConverter && pConverter->m_bNestingExceeded;
    m_bPdfA1Limits = false;
    // Must follow the assignment of m_bTargetPdfA1, which it inverts. PDF/A-1 does not permit
    // optional content, whereas later parts do.
    m_bIgnoreOptionalContent = !m_bTargetPdfA1;
}

CConverterContentCopier::~CConverterContentCopier() = default;

// The class qualifier matters here and in the handlers below: without it the call would resolve to
// this same method and recurse without end.
bool CConverterContentCopier::CopyContent(CParserContext* pSource, CGeneratorContext* pTarget,
                                          RUV::IBasicStream<unsigned char>* pOutput, bool bCompatibility)
{
    return CContentCopier::CopyContent(pSource, pTarget, pOutput, bCompatibility);
}

// From here to OnBegin each handler hands its arguments unchanged to the base class handler of the
// same name. Work added to one of them should keep that call, since the base class otherwise never
// learns of the operator.
void CConverterContentCopier::OnSave() { CContentCopier::OnSave(); }
void CConverterContentCopier::OnRestore() { CContentCopier::OnRestore(); }
void CConverterContentCopier::OnCTM(CTransformMatrix const& m) { CContentCopier::OnCTM(m); }
void CConverterContentCopier::OnLineWidth(double d) { CContentCopier::OnLineWidth(d); }
void CConverterContentCopier::OnRenderingIntent(char const* szName) { CContentCopier::OnRenderingIntent(szName); }
void CConverterContentCopier::OnGraphicsStateParameters(char const* szName)
{
    CContentCopier::OnGraphicsStateParameters(szName);
}
void CConverterContentCopier::OnStrokeColorSpace(char const* szName) { CContentCopier::OnStrokeColorSpace(szName); }
void CConverterContentCopier::OnFillColorSpace(char const* szName) { CContentCopier::OnFillColorSpace(szName); }
void CConverterContentCopier::OnStrokeColor(CColor const& color, char const* szPattern)
{
    CContentCopier::OnStrokeColor(color, szPattern);
}
void CConverterContentCopier::OnFillColor(CColor const& color, char const* szPattern)
{
    CContentCopier::OnFillColor(color, szPattern);
}
void CConverterContentCopier::OnFillWithShading(char const* szName) { CContentCopier::OnFillWithShading(szName); }
void CConverterContentCopier::OnMove(double x, double y) { CContentCopier::OnMove(x, y); }
void CConverterContentCopier::OnLine(double x, double y) { CContentCopier::OnLine(x, y); }
void CConverterContentCopier::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    CContentCopier::OnCurve(x1, y1, x2, y2, x3, y3);
}
void CConverterContentCopier::OnRectangle(double x, double y, double w, double h)
{
    CContentCopier::OnRectangle(x, y, w, h);
}
void CConverterContentCopier::OnStroke() { CContentCopier::OnStroke(); }
void CConverterContentCopier::OnFill() { CContentCopier::OnFill(); }
void CConverterContentCopier::OnStrokeAndFill() { CContentCopier::OnStrokeAndFill(); }
void CConverterContentCopier::OnEndPath() { CContentCopier::OnEndPath(); }
void CConverterContentCopier::OnInlineImage(CObjectPtr const& pImage) { CContentCopier::OnInlineImage(pImage); }
void CConverterContentCopier::OnInvokeXObject(char const* szName) { CContentCopier::OnInvokeXObject(szName); }
void CConverterContentCopier::OnMoveToNextLine(double tx, double ty) { CContentCopier::OnMoveToNextLine(tx, ty); }
void CConverterContentCopier::OnHorizontalScaling(double d) { CContentCopier::OnHorizontalScaling(d); }
void CConverterContentCopier::OnFont(char const* szName, double dSize) { CContentCopier::OnFont(szName, dSize); }
void CConverterContentCopier::OnShowText(CString const& s) { CContentCopier::OnShowText(s); }
void CConverterContentCopier::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    CContentCopier::OnShowTextWithAdjustment(pElements, nCount);
}
void CConverterContentCopier::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    CContentCopier::OnBeginMarkedContent(szTag, pProperties, nCount);
}
void CConverterContentCopier::OnEndMarkedContent() { CContentCopier::OnEndMarkedContent(); }
void CConverterContentCopier::OnBegin(CParserContext* pSource) { CContentCopier::OnBegin(pSource); }
// Answers with an empty pointer for any name and object, and unlike the handlers above does not
// consult the base class.
CObjectPtr CConverterContentCopier::CopyDefaultColorSpace(char const*, CObjectPtr const&) { return CObjectPtr(); }

void CConverterContentCopier::UpdateTh(bool) {}
void CConverterContentCopier::DoClip() {}
// Calls the base class handler directly and not this class's OnShowText, so an OnShowText that
// came to call DoShowText would not loop. DoShowTextWithAdjustment follows the same pattern.
void CConverterContentCopier::DoShowText(CString const& s) { CContentCopier::OnShowText(s); }
void CConverterContentCopier::DoShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    CContentCopier::OnShowTextWithAdjustment(pElements, nCount);
}
void CConverterContentCopier::RestoreColors(bool, bool) {}
// Returns false without reading or changing the state passed in.
bool CConverterContentCopier::PrepareStrokeGS(CStrokeGraphicsState&) { return false; }
bool CConverterContentCopier::DoSimulateTransparency(bool, bool) { return false; }

// Returns v as it came, so 40000.0 stays 40000.0. bClamped is written on every call, which means
// callers need not initialise it and an earlier true does not survive.
double CConverterContentCopier::LimitOperand(double v, bool& bClamped) const noexcept
{
    bClamped = false;
    return v;
}
// Agrees with LimitOperand: as no operand is altered there, each value counts as inside the limit
// here.
bool CConverterContentCopier::IsInsideLimit(double) const noexcept { return true; }
void CConverterContentCopier::ReportNumberWarning() {}
void CConverterContentCopier::UpdateTransparencyFlags(CGraphicsState const&) {}

} // namespace PDF
