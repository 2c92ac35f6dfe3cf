// The content rewriter of the PDF/A converter: limits, stream start, save and restore, cm,
// horizontal scaling, the tracked colour state, resource copies and marked content; the
// operator families live in pdfconvcontentcopier_*.cpp.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace PDF {

namespace {
// ReportNumberWarning picks between these two: kWarnNumber15 for a PDF/A-1 target, kWarnNumber31
// for the others.
constexpr TPDFErrorCode kWarnNumber15 = 0x0041831F;
constexpr TPDFErrorCode kWarnNumber31 = 0x00418320;
// "Clipped number value that exceeded the allowed maximum."
constexpr TPDFErrorCode c_evNumberClipped = 0x06430204;
} // namespace

char const* const CConverterContentCopier::m_pDeviceColorSpaceResourceNames[3] = {"DevGrayCS", "DevRGBCS",
                                                                                  "DevCMYKCS"};

// Names and object references are moved, but the colour space pointers and colours are only
// copied, so the source is not blank afterwards. Code that needs an empty record assigns a new one
// after the move, as RestoreColors does.
CActualGraphicsState::CActualGraphicsState(CActualGraphicsState&& other) noexcept
    : m_strokeCSName(std::move(other.m_strokeCSName)), m_pStrokeCS(other.m_pStrokeCS),
      m_fillCSName(std::move(other.m_fillCSName)), m_pFillCS(other.m_pFillCS), m_strokeColor(other.m_strokeColor),
      m_fillColor(other.m_fillColor), m_strokePatternName(std::move(other.m_strokePatternName)),
      m_pStrokePattern(std::move(other.m_pStrokePattern)), m_fillPatternName(std::move(other.m_fillPatternName)),
      m_pFillPattern(std::move(other.m_pFillPattern)), m_pStrokeTintSpace(other.m_pStrokeTintSpace),
      m_pStrokeTint(std::move(other.m_pStrokeTint)), m_pFillTintSpace(other.m_pFillTintSpace),
      m_pFillTint(std::move(other.m_pFillTint))
{
}

CActualGraphicsState& CActualGraphicsState::operator=(CActualGraphicsState&& other) noexcept
{
    // Moving a record into itself could empty its names and references, so this case leaves at
    // once.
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
    m_pStrokeTintSpace = other.m_pStrokeTintSpace;
    m_pStrokeTint = std::move(other.m_pStrokeTint);
    m_pFillTintSpace = other.m_pFillTintSpace;
    m_pFillTint = std::move(other.m_pFillTint);
    return *this;
}

CActualGraphicsState::~CActualGraphicsState() = default;

CConverterContentCopier::CConverterContentCopier(CDocument* pSourceDocument,
                                                 RUV::IBasicStream<unsigned char>* pSourceContent,
                                                 CRect const& rcPage, int nRotation, CDocument* pTargetDocument,
                                                 CConverter* pConverter)
    : CContentCopier(pSourceDocument, pSourceContent, rcPage, nRotation, pTargetDocument, pConverter),
      m_pUnlimitedOperators(UnlimitedOperatorFlags()), m_pConverter(pConverter)
{
    // Fixed for the object's life; it selects the clamp values, the scaling steps of OnCTM, the
    // transparency simulation and the treatment of "OC" marks. Without a converter the target
    // counts as not PDF/A-1.
    m_bTargetPdfA1 = pConverter && pConverter->GetTargetCompliance().GetPDFAPart() == 1;
    // Levels of q are merged only when the converter has flagged the nesting as exceeded;
    // otherwise OnSave and OnRestore pass each level through.
    m_bReduceNesting = pConverter && pConverter->m_bNestingExceeded;
    m_bPdfA1Limits = false;
    m_bIgnoreOptionalContent = !m_bTargetPdfA1;
}

CConverterContentCopier::~CConverterContentCopier()
{
    m_aCollapsed.clear();
    m_aClipSet.clear();
    m_actualStack.Reallocate(0);
}

// ---------------------------------------------------------------------------------------
// Limits

bool CConverterContentCopier::IsInsideLimit(double v) const noexcept
{
    // Both bounds belong to the range. NaN fails both comparisons and so counts as outside.
    return v >= LowLimit() && v <= HighLimit();
}

// Returns v unchanged when it is inside the limits, otherwise the bound on its side, and tells
// through bClamped which it was. Infinities go by their sign. The flag is reset on entry, so a
// caller may reuse one variable. Reporting is left to the caller.
double CConverterContentCopier::LimitOperand(double v, bool& bClamped) const noexcept
{
    bClamped = false;
    if (IsInsideLimit(v))
        return v;
    bClamped = true;
    // NaN has no sign to go by: it becomes 0.
    if (std::isnan(v))
        return 0;
    if (m_bTargetPdfA1)
        return v < 0 ? -c_dPdfA1Clamp : c_dPdfA1Clamp;
    return v < 0 ? c_dIntMin : c_dIntMax;
}

// Called once per clamped number. If warnings are not admitted and there is no converter, the
// clamping stays silent.
void CConverterContentCopier::ReportNumberWarning()
{
    if (AdmitsWarnings())
        ReportCode(m_bTargetPdfA1 ? kWarnNumber15 : kWarnNumber31);
    else if (m_pConverter)
        // The conversion takes warnings at a level that lets this one pass unreported:
        // the clamped number changes what is drawn, so the event goes out directly.
        m_pConverter->OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eNumberClipped,
                                        c_evNumberClipped);
}

namespace {

// The operators whose operands OnOperator leaves to their hooks (or to no limit), one
// flag per operator token, looked up by name once: every operator of a stream asks.
struct SUnlimitedOperators {
    bool abFlag[CScanner::kOperatorCount] = {};
    SUnlimitedOperators() noexcept
    {
        char const* const aszNames[] = {"cm", "Tz", "BI", "ID", "EI", "BDC", "DP", "m",
                                        "l",  "c",  "v",  "y",  "re", "w",   "TJ"};
        for (int i = 0; i < CScanner::kOperatorCount; ++i) {
            char const* const szOp = CScanner::GetOperatorName(CScanner::eTokenFirstOperator + i);
            for (char const* sz : aszNames)
                if (szOp && !std::strcmp(szOp, sz))
                    abFlag[i] = true;
        }
    }
};

} // namespace

bool const* CConverterContentCopier::UnlimitedOperatorFlags() noexcept
{
    // A function-local static is built on the first call, also when threads race for it, and lives
    // until the program ends; the constructor can therefore keep the bare pointer.
    static SUnlimitedOperators const s_operators;
    return s_operators.abFlag;
}

bool CConverterContentCopier::UnlimitedOperands(CScanner::TToken token) noexcept
{
    // Must come before the lookup: a token that is no operator would index outside the table.
    if (!CScanner::IsOperator(token))
        return true;
    return UnlimitedOperatorFlags()[token - CScanner::eTokenFirstOperator];
}

// Clamps a single value and reports it if it changed.
double CConverterContentCopier::LimitedSlow(double v)
{
    bool bClamped = false;
    double const r = LimitOperand(v, bClamped);
    if (bClamped)
        ReportNumberWarning();
    return r;
}

void CConverterContentCopier::LimitOperands()
{
    // The bounds of IsInsideLimit, taken once for the operands (NaN is outside both).
    double const dLow = LowLimit();
    double const dHigh = HighLimit();
    for (int i = 0; i < m_nOperands; ++i) {
        CContentOperand& o = m_aOperands[i];
        // Names, strings and other operands carry no number to limit.
        if (o.m_iKind != CScanner::eTokenInteger && o.m_iKind != CScanner::eTokenReal)
            continue;
        // Most numbers leave here without a call. The test is written so that NaN, false in both
        // comparisons, goes on to be clamped.
        if (o.m_dValue >= dLow && o.m_dValue <= dHigh)
            continue;
        bool bClamped = false;
        double const v = LimitOperand(o.m_dValue, bClamped);
        if (bClamped) {
            o.m_dValue = v;
            // The integer and the real view of an operand must stay in step. The cast follows the
            // clamping because converting NaN or a double outside the 64-bit range is undefined.
            o.m_iValue = static_cast<int64_t>(v);
            ReportNumberWarning();
        }
    }
}

int CConverterContentCopier::OnOperator(CScanner::TToken token)
{
    // The parser hands raw numbers since OnBegin; the operators whose hooks do not keep
    // their numbers within the limit themselves get them clamped here. cm, Tz and TJ apply
    // the limit their own way; inline images and property lists are data, not operands.
    // (Every operator passes here: the flags are the ones UnlimitedOperands reads, taken
    // once by the constructor.)
    if (m_bLimitOperands && m_nOperands > 0 && CScanner::IsOperator(token) &&
        !m_pUnlimitedOperators[token - CScanner::eTokenFirstOperator])
        LimitOperands();
    // Comes last so that the hooks reached through the base class find the clamped operands.
    return CContentCopier::OnOperator(token);
}

// ---------------------------------------------------------------------------------------
// Start of a stream

void CConverterContentCopier::UpdateTransparencyFlags(CGraphicsState const& state)
{
    // PDF/A-1 forbids transparency, so it has to be imitated there; for other targets both flags
    // stay off and the content keeps its own.
    if (!m_bTargetPdfA1) {
        m_bSimulateStroke = m_bSimulateFill = false;
        return;
    }
    // A blend mode other than 0, or a simulated group, concerns stroke and fill alike, whatever
    // their alpha.
    if (state.m_iBlendMode != 0 || m_bSimulateGroup) {
        m_bSimulateStroke = m_bSimulateFill = true;
        return;
    }
    // The comparison is strict and separate for each side: a stroke alpha of 0.5 is simulated,
    // while a fill alpha of 0.75 or 0.8 is treated as opaque.
    m_bSimulateStroke = state.m_dStrokeAlpha < 0.75;
    m_bSimulateFill = state.m_dFillAlpha < 0.75;
}

bool CConverterContentCopier::CopyContent(CParserContext* pSource, CGeneratorContext* pTarget,
                                          RUV::IBasicStream<unsigned char>* pOutput, bool bCompatibility)
{
    // What follows is state of one stream and is reset so that nothing leaks in from an earlier
    // one. The clip list starts with one entry for the stream's outermost level, which exists
    // without a q.
    m_aClipSet.assign(1, 0);
    m_aCollapsed.clear();
    m_spaceCopies.clear();
    // Makes the next request for the default gray space load it again instead of using the one
    // remembered from the previous stream.
    m_bDefaultGrayKnown = false;
    // A stream may start with alpha or a blend mode already set by what encloses it, so the flags
    // are derived from the initial state rather than cleared.
    if (pSource)
        UpdateTransparencyFlags(pSource->m_InitialState);
    else
        m_bSimulateStroke = m_bSimulateFill = false;
    m_bThPending = false;
    std::fill(std::begin(m_aMarkedSkipped), std::end(m_aMarkedSkipped), 0);
    return CContentCopier::CopyContent(pSource, pTarget, pOutput, bCompatibility);
}

void CConverterContentCopier::OnBegin(CParserContext* pSource)
{
    // Moves the limiting of numbers from the parser to this class: the parser stops checking, and
    // OnOperator clamps the operands from here on.
    m_bCheckNumbers = false;
    m_bLimitOperands = true;
    m_pInheritedStroke = m_pInheritedFill = nullptr;
    m_bInheritedGrayDeclared = false;
    // Uncoloured content takes its colour from outside, so no inherited colour space is recorded
    // or copied for it.
    if (pSource && m_pConverter && !m_GraphicsState.m_bUncolored) {
        CColorSpace* const pDefaultGray = DefaultGray();
        // Null stands for the default gray space; a pointer is recorded only for an inherited
        // space that differs from it.
        if (pSource->m_InitialState.m_pStrokeColorSpace != pDefaultGray)
            m_pInheritedStroke = pSource->m_InitialState.m_pStrokeColorSpace;
        if (pSource->m_InitialState.m_pFillColorSpace != pDefaultGray)
            m_pInheritedFill = pSource->m_InitialState.m_pFillColorSpace;
        for (CColorSpace* pSpace :
             {pSource->m_InitialState.m_pStrokeColorSpace, pSource->m_InitialState.m_pFillColorSpace}) {
            if (!pSpace || pSpace == static_cast<CColorSpace*>(pDefaultGray))
                continue;
            CObjectPtr const pObject = pSpace->GetObject();
            if (!RUV::IsObjectAddress(pObject.get()))
                continue;
            CObjectPtr pCopy;
            // A space the enclosing content set is the output's copy already.
            if (pSpace->GetDocument() == m_pTargetDocument) {
                pCopy = pObject;
            } else {
                // The converter is told that it has reached a colour space; the guard puts the
                // previous node back at the end of the block, also if the copy throws.
                RUV::CValueGuard<TKind> const kind(m_pConverter->m_pCurrentNode, g_aColorSpace);
                pCopy = m_pConverter->OnTraverse(pObject);
            }
            CObjectPtr const pTargetResources =
                m_pTargetContext ? static_cast<CObjectPtr const&>(m_pTargetContext->m_Resources) : CObjectPtr();
            m_pConverter->OnCopyDefaultCS(pSource->m_Resources, pTargetResources, pCopy);
        }
    }
    // The base class starts once the inherited spaces have been dealt with.
    CContentCopier::OnBegin(pSource);
}

// The flag is set even if the result is null, so "no such space" is remembered too and not looked
// up again within the stream.
CColorSpace* CConverterContentCopier::LoadDefaultGray()
{
    m_pDefaultGray = m_pDocument ? m_pDocument->GetDefaultDevGrayColorSpace() : nullptr;
    m_bDefaultGrayKnown = true;
    return m_pDefaultGray;
}

CObjectPtr CConverterContentCopier::CopyDefaultColorSpace(char const*, CObjectPtr const&)
{
    // The default colour spaces the output needs are the colour conversion's to give.
    return CObjectPtr();
}

// ---------------------------------------------------------------------------------------
// Save and restore

void CConverterContentCopier::OnSave()
{
    // A scaling still held back belongs to the level outside this q. It has to be written now,
    // since OnRestore throws away whatever is pending.
    UpdateTh(true);
    if (m_bReduceNesting) {
        bool const bHadLevel = !m_aClipSet.empty();
        // Read before the push below, after which back() would be the new level and no longer the
        // enclosing one.
        bool const bEnclosingClip = bHadLevel && m_aClipSet.back() != 0;
        m_aClipSet.push_back(0);
        // A q is left out when nothing has changed since the enclosing q: equal state and no clip
        // set there. The clip has a flag of its own beside the state comparison. In "q q 1 0 0 RG
        // Q Q" the second q is not written, and its Q is later written as "Q q", so the output
        // reaches depth 1 instead of 2.
        if (bHadLevel && !m_GraphicsStateStack.empty() && !bEnclosingClip &&
            m_GraphicsState == m_GraphicsStateStack.back()) {
            m_aCollapsed.push_back(1);
            return;
        }
        // Every q adds one entry here, written or not, so that each Q can take off its own.
        m_aCollapsed.push_back(0);
    }
    // Pushed for written levels alone; a collapsed one shares the record of the level around it.
    m_actualStack.push_back(m_actualState);
    CContentCopier::OnSave();
}

// Undoes one OnSave. A collapsed level is closed by restarting the enclosing one, a written level
// by the base class; either way the colour record returns to what it was at the q.
void CConverterContentCopier::OnRestore()
{
    bool bDone = false;
    if (m_bReduceNesting) {
        if (!m_aClipSet.empty())
            m_aClipSet.pop_back();
        // Empty for a Q without a matching q, which then takes the ordinary way below.
        if (!m_aCollapsed.empty()) {
            unsigned char const bCollapsed = m_aCollapsed.back();
            m_aCollapsed.pop_back();
            if (bCollapsed) {
                // The level was never written: end the enclosing one's changes and open
                // it again, as the enclosing state.
                if (m_pGenerator) {
                    // The path and the pending clip belong to the level being ended and must not
                    // reach the reopened one.
                    m_path.Reset();
                    m_bClip = false;
                    m_bStrokeInitial = m_bFillInitial = false;
                    // The text object is closed first, because q and Q are not allowed between BT
                    // and ET.
                    m_pGenerator->EndText();
                    m_pGenerator->Restore();
                    m_pGenerator->Save();
                }
                if (!m_GraphicsStateStack.empty()) {
                    // The text object counter is carried over the assignment: a restore brings
                    // back graphics parameters, not the position among text objects.
                    int32_t const iTextObject = m_GraphicsState.m_iTextObject;
                    m_GraphicsState = m_GraphicsStateStack.back();
                    m_GraphicsState.m_iTextObject = iTextObject;
                }
                // Copied, not popped: the collapsed q pushed nothing, so the top entry still
                // belongs to the enclosing level and is needed for its own Q.
                if (!m_actualStack.empty())
                    m_actualState = m_actualStack[m_actualStack.size() - 1];
                bDone = true;
            }
        }
    }
    if (!bDone) {
        CContentCopier::OnRestore();
        // With nothing left to return to, the record becomes blank, meaning that no colour is
        // recorded.
        if (m_actualStack.empty()) {
            m_actualState = CActualGraphicsState();
        } else {
            m_actualState = std::move(m_actualStack[m_actualStack.size() - 1]);
            m_actualStack.pop_back();
        }
    }
    // The restored state may have another alpha or blend mode, so the flags are worked out again
    // from it.
    UpdateTransparencyFlags(m_GraphicsState);
    // A scaling set inside the closed level and never written is undone by the Q anyway; writing
    // it later would wrongly apply it to the outer level.
    m_bThPending = false;
}

// ---------------------------------------------------------------------------------------
// cm

void CConverterContentCopier::OnCTM(CTransformMatrix const& m)
{
    // Holds when all six components are inside the limits, the condition for writing a matrix as
    // it stands.
    auto inside = [this](CTransformMatrix const& x) {
        return IsInsideLimit(x.a) && IsInsideLimit(x.b) && IsInsideLimit(x.c) && IsInsideLimit(x.d) &&
               IsInsideLimit(x.e) && IsInsideLimit(x.f);
    };
    if (inside(m)) {
        CContentCopier::OnCTM(m);
        return;
    }
    // A component that no power of two brings inside (infinite or NaN) would make the
    // search below write scalings without end: such a cm is left out.
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        if (!std::isfinite(v)) {
            ReportNumberWarning();
            return;
        }
    // The largest single scaling is 2^14 = 16384 for PDF/A-1 and 2^30 = 1073741824 otherwise.
    // Powers of two are used because dividing by them normally changes just the exponent of a
    // double and so loses no digits.
    int const nExponent = m_bTargetPdfA1 ? 14 : 30;
    double const dMax = std::ldexp(1.0, nExponent);
    // The translation is divided too: the part is concatenated after the scaling, which multiplies
    // all six components by l again and gives the wanted matrix.
    auto scaled = [](CTransformMatrix const& x, double l) {
        return CTransformMatrix(x.a / l, x.b / l, x.c / l, x.d / l, x.e / l, x.f / l);
    };
    auto writeScale = [this](double l) {
        CContentCopier::OnCTM(CTransformMatrix(l, 0, 0, l, 0, 0));
        if (m_pGenerator)
            m_pGenerator->UpdateGS(false, false);
    };
    CTransformMatrix rest = m;
    // Every round divides by 2^exponent at least; a finite double's exponent range ends
    // the rounds well before this bound.
    for (int nRound = 0; nRound < 2200 / nExponent; ++nRound) {
        // Takes the smallest power that is enough. With a limit of 32767, a component of 100000
        // gives 50000 for l = 2 and 25000 for l = 4, so a scaling by 4 is written, followed by the
        // matrix with 25000.
        for (int k = 1; k <= nExponent; ++k) {
            double const l = std::ldexp(1.0, k);
            CTransformMatrix const part = scaled(rest, l);
            if (inside(part)) {
                writeScale(l);
                CContentCopier::OnCTM(part);
                return;
            }
        }
        // One scaling is not enough: the largest is written and the search goes on with what
        // remains. For PDF/A-1 and the same limit, 1e12 leaves about 61035156 after 16384, and the
        // next round ends with l = 2048 and about 29802.
        writeScale(dMax);
        rest = scaled(rest, dMax);
    }
}

// ---------------------------------------------------------------------------------------
// Horizontal scaling

void CConverterContentCopier::OnHorizontalScaling(double d)
{
    // Held back until UpdateTh; of several settings in a row the last one is written, and one
    // followed by Q is dropped.
    m_dTh = d;
    m_bThPending = true;
}

// Writes the scaling that is held back, if there is one. bWarnings decides about the report only;
// the value is clamped in both cases.
void CConverterContentCopier::UpdateTh(bool bWarnings)
{
    if (!m_bThPending)
        return;
    m_bThPending = false;
    // The limit applies to the operand as written, a percentage, while the hooks work with the
    // factor: 1.5 is tested as 150 and handed on as 1.5 again.
    double const p = m_dTh * 100;
    bool bClamped = false;
    double const written = LimitOperand(p, bClamped);
    if (bClamped && bWarnings)
        ReportNumberWarning();
    CContentCopier::OnHorizontalScaling(written / 100);
}

// ---------------------------------------------------------------------------------------
// The tracked colour state

namespace {

// CColor's equality (equal counts, exactly equal components within the count), here
// where the compiler sees it: every painting operator asks.
bool SameColour(CColor const& a, CColor const& b) noexcept
{
    if (a.m_nCount != b.m_nCount)
        return false;
    // The second bound keeps the loop inside the component array, whatever the count says.
    for (int i = 0; i < a.m_nCount && i < CColor::c_nMaxComponents; ++i)
        if (!(a.m_aComponents[i] == b.m_aComponents[i]))
            return false;
    return true;
}

} // namespace

// Compares the colour the content asked for, kept in m_actualState, with the one in force in the
// output, kept in m_GraphicsState, for one side. True means RestoreColors has something to write.
bool CConverterContentCopier::NeedsRestore(bool bStroke) const noexcept
{
    CActualGraphicsState const& t = m_actualState;
    CColorSpace* const pTracked = bStroke ? t.m_pStrokeCS : t.m_pFillCS;
    // A null space means that none was recorded, so there is nothing to hold the output to.
    if (pTracked && pTracked != (bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace))
        return true;
    CColor const& color = bStroke ? t.m_strokeColor : t.m_fillColor;
    CObjectPtr const& pPattern = bStroke ? t.m_pStrokePattern : t.m_pFillPattern;
    // A record with neither components nor a pattern says nothing about the colour and must not
    // count as a difference. Patterns are compared by object identity, not by content.
    bool const bHas = color.m_nCount > 0 || RUV::IsObjectAddress(pPattern.get());
    CObjectPtr const& pWritten = bStroke ? m_GraphicsState.m_strokePattern : m_GraphicsState.m_fillPattern;
    return bHas && (!SameColour(color, bStroke ? m_GraphicsState.m_strokeColor : m_GraphicsState.m_fillColor) ||
                    pPattern.get() != pWritten.get());
}

// Brings the written colours back to the recorded ones by calling the colour hooks again, for the
// sides asked for.
void CConverterContentCopier::RestoreColors(bool bStroke, bool bFill)
{
    // Mostly the written colours are the recorded ones (every painting operator asks):
    // then nothing is written and the record need not be set aside.
    if (!(bStroke && NeedsRestore(true)) && !(bFill && NeedsRestore(false)))
        return;
    // Two copies are needed: t supplies the values while the hooks run, saved puts the record back
    // at the end. The record is blank in between, and recording is off, so that the replayed calls
    // are not taken for colours set by the content.
    CActualGraphicsState const saved = m_actualState;
    CActualGraphicsState const t = std::move(m_actualState);
    m_actualState = CActualGraphicsState();
    {
        RUV::CValueGuard<bool> const recording(m_bRecording, false);
        if (bStroke) {
            // The space has to come before the colour, because choosing a colour space resets the
            // colour to that space's initial value. The colour is compared after it for the same
            // reason.
            if (t.m_pStrokeCS && t.m_pStrokeCS != m_GraphicsState.m_pStrokeColorSpace)
                OnStrokeColorSpace(t.m_strokeCSName);
            bool const bHas = t.m_strokeColor.m_nCount > 0 || RUV::IsObjectAddress(t.m_pStrokePattern.get());
            if (bHas && (t.m_strokeColor != m_GraphicsState.m_strokeColor ||
                         t.m_pStrokePattern.get() != m_GraphicsState.m_strokePattern.get()))
                OnStrokeColor(t.m_strokeColor,
                              RUV::IsObjectAddress(t.m_pStrokePattern.get()) ? t.m_strokePatternName.c_str() : nullptr);
        }
        if (bFill) {
            if (t.m_pFillCS && t.m_pFillCS != m_GraphicsState.m_pFillColorSpace)
                OnFillColorSpace(t.m_fillCSName);
            bool const bHas = t.m_fillColor.m_nCount > 0 || RUV::IsObjectAddress(t.m_pFillPattern.get());
            if (bHas && (t.m_fillColor != m_GraphicsState.m_fillColor ||
                         t.m_pFillPattern.get() != m_GraphicsState.m_fillPattern.get()))
                OnFillColor(t.m_fillColor,
                            RUV::IsObjectAddress(t.m_pFillPattern.get()) ? t.m_fillPatternName.c_str() : nullptr);
        }
    }
    m_actualState = saved;
}

// Makes the stroke colour equal to the recorded fill colour and the line solid, and hands the
// caller the previous text mode, line width and dash in state. Returns false, with state
// untouched, when no fill colour is recorded or there is no generator.
bool CConverterContentCopier::PrepareStrokeGS(CStrokeGraphicsState& state)
{
    CActualGraphicsState const& r = m_actualState;
    if (!r.m_pFillCS || (r.m_fillColor.m_nCount <= 0 && !RUV::IsObjectAddress(r.m_pFillPattern.get())))
        return false;
    if (!m_pGenerator)
        return false;
    CGraphicsState const& g = m_pGenerator->GetState();
    state.m_iTextRenderingMode = g.m_iRenderingMode;
    state.m_dLineWidth = g.m_dLineWidth;
    // The upper bound keeps the copy inside the fixed dash array; with a count of -1 or 0 the loop
    // copies nothing.
    state.m_iDashCount = std::clamp<int32_t>(g.m_iDashCount, -1, CStrokeGraphicsState::c_nMaxDash);
    for (int i = 0; i < state.m_iDashCount; ++i)
        state.m_aDash[i] = g.m_aDash[i];
    state.m_dDashPhase = g.m_dDashPhase;

    CActualGraphicsState const saved = m_actualState;
    CActualGraphicsState const t = std::move(m_actualState);
    m_actualState = CActualGraphicsState();
    {
        // As in RestoreColors, the changes made here must not enter the record.
        RUV::CValueGuard<bool> const recording(m_bRecording, false);
        if (t.m_pFillCS != m_GraphicsState.m_pStrokeColorSpace)
            OnStrokeColorSpace(t.m_fillCSName);
        if (t.m_fillColor != m_GraphicsState.m_strokeColor ||
            m_GraphicsState.m_strokePattern.get() != t.m_pFillPattern.get())
            OnStrokeColor(t.m_fillColor,
                          RUV::IsObjectAddress(t.m_pFillPattern.get()) ? t.m_fillPatternName.c_str() : nullptr);
    }
    m_pGenerator->DashPattern(nullptr, 0, 0);
    // The record still names the content's own stroke colour while the output now has the fill's.
    // A later RestoreColors sees that difference and writes the proper colour back.
    m_actualState = saved;
    return true;
}

// ---------------------------------------------------------------------------------------
// Resources the content names, copied under their kinds

namespace {

// Copies an object through the converter with m_pCurrentNode set to the kind it is used as; the
// guard restores the old node on return. No converter or no object gives an empty result.
CObjectPtr CopyUnder(CConverter* pConverter, CObjectPtr const& pObject, TKind kind)
{
    if (!pConverter || !RUV::IsObjectAddress(pObject.get()))
        return CObjectPtr();
    RUV::CValueGuard<TKind> const node(pConverter->m_pCurrentNode, kind);
    return pConverter->OnTraverse(pObject);
}

} // namespace

// This and the five copy methods after it differ in the kind alone.
CObjectPtr CConverterContentCopier::CopyExtGState(CObjectPtr const& pObject)
{
    return CopyUnder(m_pConverter, pObject, g_aExtGState);
}

CObjectPtr CConverterContentCopier::CopyColorSpace(CObjectPtr const& pObject)
{
    return CopyUnder(m_pConverter, pObject, g_aColorSpace);
}

CObjectPtr CConverterContentCopier::CopyPattern(CObjectPtr const& pObject)
{
    return CopyUnder(m_pConverter, pObject, g_aPattern);
}

CObjectPtr CConverterContentCopier::CopyFont(CObjectPtr const& pObject)
{
    return CopyUnder(m_pConverter, pObject, g_aFont);
}

CObjectPtr CConverterContentCopier::CopyShading(CObjectPtr const& pObject)
{
    return CopyUnder(m_pConverter, pObject, g_aShading);
}

CObjectPtr CConverterContentCopier::CopyProperties(CObjectPtr const& pObject)
{
    return CopyUnder(m_pConverter, pObject, g_aProperties);
}

// ---------------------------------------------------------------------------------------
// Marked content

namespace {

// A direct dictionary with the entries of the given one.
CObjectPtr DirectCopy(CObjectPtr const& pDict)
{
    // The copy is shallow: the entries refer to the same values, but the dictionary is new, so
    // entries can be added or deleted without touching the original.
    CObjectPtr const pNew(new CDictionaryObject());
    for (int i = pDict->GetBegin(); i != pDict->GetEnd(); i = pDict->GetNext(i))
        if (char const* szKey = pDict->GetKey(i))
            pNew->AddEntry(szKey, pDict->GetValue(i));
    return pNew;
}

} // namespace

void CConverterContentCopier::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    // The parser's bookkeeping (depth and optional-content visibility).
    CContentParser::OnBeginMarkedContent(szTag, pProperties, nCount);
    int64_t const nDepth = GetMarkedDepth();
    // Marks nested deeper than the array are not written. OnEndMarkedContent treats those depths
    // as dropped as well, so the pairs stay balanced.
    if (nDepth > c_nMaxMarkedDepth || nDepth < 1)
        return;
    // The depth already includes this mark: the outermost has depth 1 and uses slot 0. The slot is
    // cleared because an earlier mark at the same depth may have used it.
    unsigned char& bDropped = m_aMarkedSkipped[nDepth - 1];
    bDropped = 0;
    if (!m_pGenerator)
        return;
    // Writes the mark with its own operands, after seeing to it that the property list they name
    // is there in the output.
    auto writeBase = [&]() {
        EnsurePropertyList(pProperties, nCount);
        m_pGenerator->BeginMarkedContent(szTag, pProperties, nCount);
    };
    if (!m_pConverter) {
        writeBase();
        return;
    }
    RUV::CValueGuard<TKind> const node(m_pConverter->m_pCurrentNode, nullptr);
    if (!szTag) {
        writeBase();
        return;
    }
    // Tells a list named in the Properties resources from one written inline; the two are fetched
    // here and written at the end in different ways.
    bool const bNamed = nCount == 1 && pProperties && pProperties->m_iKind == CScanner::eTokenName;
    CObjectPtr pIn;
    CObjectPtr pOut;
    if (bNamed) {
        char const* szName = pProperties->m_Name.c_str();
        pIn = m_pContext ? m_pContext->m_Resources.GetResource("Properties", szName) : CObjectPtr();
        CObjectPtr const pOutProps =
            m_pTargetContext ? m_pTargetContext->m_Resources->GetEntry("Properties") : CObjectPtr();
        // The output already has a list under this name, from an earlier mark for instance, so the
        // operator can refer to it and no second copy is made.
        if (pOutProps->IsDictionary() && pOutProps->GetIndex(szName) >= 0) {
            m_pGenerator->BeginMarkedContent(szTag, pProperties, nCount);
            return;
        }
    } else if (nCount > 0) {
        pIn = GetMCProperties(pProperties, nCount);
    }

    bool bGoOn = true;
    if (!std::strcmp(szTag, "AF") && pIn->IsArray() && pIn->GetSize() > 0 && pIn[0]->IsDictionary() &&
        pIn[0]->GetEntry("Type")->NameIs("Filespec")) {
        // Associated files on content are kept for a part 3 target; otherwise pOut stays empty and
        // the mark is dropped.
        if (m_pConverter->GetTargetCompliance().GetPDFAPart() == 3) {
            RUV::CValueGuard<TKind> const af(m_pConverter->m_pCurrentNode, g_aAF);
            pOut = m_pConverter->OnTraverse(pIn);
        }
        // Other targets keep the files as embedded files, not as associated content.
        if (!RUV::IsObjectAddress(pOut.get())) {
            // The flag makes OnEndMarkedContent leave out the matching EMC; returning without it
            // would leave an EMC in the output that ends nothing.
            bDropped = 1;
            return;
        }
        bGoOn = false;
    }
    if (bGoOn && !std::strcmp(szTag, "OC")) {
        // PDF/A-1 does not allow optional content, so the mark goes. For other targets pOut stays
        // empty and the mark is written as it is further down.
        if (m_bTargetPdfA1) {
            bDropped = 1;
            return;
        }
        bGoOn = false;
    }
    // A level-a target holds a list's Lang to a language identifier: the list is written
    // as a copy with the Lang put right or left out. Empty when the Lang may stay.
    auto const withLanguage = [&](CObjectPtr const& pList) {
        CObjectPtr const pValue = pList->GetEntry("Lang");
        if (!Given(pValue))
            return CObjectPtr();
        CObjectPtr const pLang = m_pConverter->LevelALanguage(pValue);
        if (pLang.get() == pValue.get())
            return CObjectPtr();
        CObjectPtr pCopy = pList;
        // The source's own list must not be changed, so it is copied first: a named one through
        // the converter, an inline one entry by entry.
        if (pCopy.get() == pIn.get())
            pCopy = bNamed ? m_pConverter->OnTraverse(pIn) : DirectCopy(pIn);
        if (!pCopy->IsDictionary())
            return CObjectPtr();
        // An indirect dictionary may be in use elsewhere too; the change is made in a private
        // direct copy.
        if (pCopy->IsReference() || pCopy->GetObjNumber() > 0)
            pCopy = DirectCopy(pCopy);
        if (RUV::IsObjectAddress(pLang.get()))
            pCopy->AddEntry("Lang", pLang);
        else
            pCopy->DeleteEntry("Lang");
        return pCopy;
    };
    if (bGoOn && pIn->IsDictionary() && pIn->GetEntry("MCID")->IsInteger()) {
        bGoOn = false;
        int const nMCID = pIn->GetEntry("MCID")->GetIntegerValue();
        CObjectPtr pElem;
        // The MCID is an index into the structure elements. It comes from the content and may be
        // anything: with 3 elements, an MCID of 3 or -1 leaves pElem empty and the mark counts as
        // not kept.
        if (m_pStructElems->IsArray() && nMCID >= 0 && nMCID < m_pStructElems->GetSize())
            pElem = m_pStructElems[nMCID];
        bool bKept = false;
        if (pElem->IsReference() || RUV::IsObjectAddress(pElem.get())) {
            int const nNumber = pElem.get() ? pElem->GetObjNumber() : 0;
            // The link to the structure survives if the structure is not being removed and the
            // element's object carries this flag in the converter.
            bKept = !m_pConverter->m_bRemoveStructure && (m_pConverter->GetObjFlags(nNumber) & 0x20000) != 0;
        }
        if (bKept) {
            // A kept mark is written unchanged unless its Lang has to be corrected.
            pOut = withLanguage(pIn);
            if (!RUV::IsObjectAddress(pOut.get())) {
                writeBase();
                return;
            }
        } else {
            // Without its structure element the MCID would point at nothing, so the list is copied
            // and the entry taken out; other entries stay.
            pOut = m_pConverter->OnTraverse(pIn);
            if (pOut->IsDictionary()) {
                if (pOut->IsReference() || pOut->GetObjNumber() > 0)
                    pOut = DirectCopy(pOut);
                pOut->DeleteEntry("MCID");
                CObjectPtr const pActual =
                    RUV::IsObjectAddress(pElem.get()) ? pElem->GetEntry("ActualText") : CObjectPtr();
                // The replacement text sat on the structure element that is not kept; moving it to
                // the mark saves it for text extraction.
                if (pActual->IsString())
                    pOut->AddEntry("ActualText", CObjectPtr(new CStringObject(pActual->GetStringValue())));
                if (CObjectPtr const pFixed = withLanguage(pOut); RUV::IsObjectAddress(pFixed.get()))
                    pOut = pFixed;
            } else {
                pOut = CObjectPtr();
            }
            // A list such as {MCID 5} is empty once the MCID is gone, and the mark then has
            // nothing to say and is dropped. "Artifact" means something by its tag alone and is
            // written without properties while the structure is kept.
            if (!RUV::IsObjectAddress(pOut.get()) || pOut->GetSize() == 0) {
                if (!m_pConverter->m_bRemoveStructure && !std::strcmp(szTag, "Artifact")) {
                    m_pGenerator->BeginMarkedContent(szTag, nullptr, 0);
                    return;
                }
                bDropped = 1;
                return;
            }
        }
    }

    // Reached by marks without an MCID, which may carry a Lang as well.
    if (bGoOn && !RUV::IsObjectAddress(pOut.get()) && pIn->IsDictionary())
        pOut = withLanguage(pIn);
    if (!RUV::IsObjectAddress(pOut.get())) {
        writeBase();
        return;
    }
    // The changed list goes into the output's resources under the name the operator uses. Later
    // marks with that name find it there and take the short way above.
    if (bNamed) {
        CResources& target = m_pTargetContext->m_Resources;
        CObjectPtr pOutProps = target->GetEntry("Properties");
        if (!pOutProps->IsDictionary()) {
            pOutProps = CObjectPtr(new CDictionaryObject());
            target->AddEntry("Properties", pOutProps);
        }
        pOutProps->AddEntry(pProperties->m_Name.c_str(), pOut);
        m_pGenerator->BeginMarkedContent(szTag, pProperties, nCount);
        return;
    }
    // An inline list has no name to store it under, so the changed one is written in the operator
    // itself.
    m_pGenerator->BeginMarkedContent(szTag, pOut);
}

void CConverterContentCopier::OnEndMarkedContent()
{
    // Taken before the base call, which closes the level; afterwards the depth would belong to the
    // enclosing mark.
    int64_t const nDepth = GetMarkedDepth();
    // Covers both reasons for a mark not to have been written: nested too deep, or dropped by
    // OnBeginMarkedContent.
    bool const bDropped = nDepth > c_nMaxMarkedDepth || (nDepth >= 1 && m_aMarkedSkipped[nDepth - 1] != 0);
    if (nDepth >= 1 && nDepth <= c_nMaxMarkedDepth)
        m_aMarkedSkipped[nDepth - 1] = 0;
    CContentParser::OnEndMarkedContent();
    // A lone EMC has no BMC to end in the output either.
    if (bDropped || nDepth < 1 || !m_pGenerator)
        return;
    m_pGenerator->EndMarkedContent();
}

} // namespace PDF
