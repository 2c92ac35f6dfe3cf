// The frame of the content-stream interpreter: construction, the one-pass and sliced
// parse loops, the closing steps at the end of the content, the dispatch by category
// with the operators of the frame (q, Q, cm, BT, ET), and optional-content bookkeeping.
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruvbufferedstream.h>

#include "pdfdocinterp/pdfdocoperands.h"

#include <time.h>

namespace PDFDOC {

namespace {

// Drives the interpretation of a content stream and reports the results to an IGraphicsOperators
// consumer, which may be null. Prepare sets up a parse; then either ParseContent runs it to the
// end or ContinueParseContent runs it in time slices, both pulling from GetNextOperator.
// OnOperator handles the operators that save, restore or move the state and those that open or
// close text, and InterpretOperator passes the others to specialised methods. m_iFinalToken is the
// shared stop signal: 0 while the parse runs, then the end or abort token.
constexpr TPDFErrorCode c_errInvalidOperator = 0x80410502;
constexpr TPDFErrorCode c_errOperandCount = 0x80410503;
constexpr TPDFErrorCode c_errStackOverflow = 0x80410511;
constexpr TPDFErrorCode c_errStackUnderflow = 0x80410321;
constexpr TPDFErrorCode c_errEndTextMissing = 0x80410513;

// The CPU time of the calling thread: the process clock of a multithreaded process
// counts the other threads too, which would cut this thread's slices short.
std::chrono::nanoseconds ThreadCpuTime() noexcept
{
    // Zeroed first, so a clock call that fails gives time 0 and not an undefined value.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The initial state as the content sees it when the caller places it with m: a soft
// mask stays where it was set.
CGraphicsState Placed(CGraphicsState const& initial, RUV::CTransformMatrix const& m)
{
    // Works on a copy, so the caller's state is not changed. Without a soft mask the copy equals
    // the initial state and m has no effect here.
    CGraphicsState placed(initial);
    if (placed.m_ColorParams.m_pSoftMask)
        placed.m_ColorParams.m_SoftMaskMatrix.Concatenate(m);
    return placed;
}

// Categories whose operators end an open text object: q Q cm, path painting, sh, inline
// images, Do.
bool ClosesText(int nCategory) noexcept
{
    return nCategory == 1 || nCategory == 3 || nCategory == 11 || nCategory == 12 || nCategory == 13;
}

} // namespace

// The result of Placed is a temporary that lives only until m_State is constructed, so the state
// has to take what it needs from the pointer inside its constructor. A null pInitial is passed on
// as null.
CContentStreamParser::CContentStreamParser(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pContent,
                                           PDF::CResources& resources, CGraphicsState const* pInitial,
                                           bool bColoured, RUV::CTransformMatrix const& m)
    : PDF::CContentParserBase(pDocument, pContent),
      m_Resources(static_cast<PDF::CObjectPtr const&>(resources)),
      m_State(pDocument, pInitial ? &static_cast<CGraphicsState const&>(Placed(*pInitial, m)) : nullptr),
      m_bColoured(bColoured)
{
    m_aVisibility.reserve(c_nMaxVisibilityLevels);
    m_aVisibility.push_back(true);
}

CContentStreamParser::~CContentStreamParser() = default;

CPaint const& CContentStreamParser::EmptyPaint()
{
    // One shared object for the whole program, so the returned reference stays valid after the
    // call. PaintCurrentPath hands it out where a fill or stroke is absent.
    static CPaint const empty;
    return empty;
}

// Common start of both ways to parse. It returns false only without an input stream; an empty
// stream counts as a finished parse, and since m_iFinalToken is then already set, neither loop
// reads an operator.
bool CContentStreamParser::Prepare(IGraphicsOperators* pOperators, uint32_t option)
{
    m_pOperators = pOperators;
    m_iOption = option;
    m_iFinalToken = 0;
    if (!RUV::IsObjectAddress(GetInput())) {
        m_iFinalToken = c_iTokenAbort;
        return false;
    }
    if (IsStreamEmpty()) {
        // Nothing to interpret: no callback, not even End.
        m_iFinalToken = c_iTokenEnd;
        return true;
    }
    Reset();
    return true;
}

bool CContentStreamParser::ParseContent(IGraphicsOperators* pOperators, uint32_t option)
{
    if (!Prepare(pOperators, option))
        return false;
    // Tokens other than end and abort keep the loop going, including the ET and Q that
    // GetNextOperator makes up at the end of the content.
    while (m_iFinalToken == 0) {
        int const token = GetNextOperator();
        if (token == c_iTokenEnd || token == c_iTokenAbort)
            m_iFinalToken = token;
    }
    return m_iFinalToken == c_iTokenEnd;
}

bool CContentStreamParser::BeginParseContent(IGraphicsOperators* pOperators, uint32_t option)
{
    return Prepare(pOperators, option);
}

// Returns true once the parse is over, whether it ended or was aborted, and false when the slice
// ran out and another call is needed. The clock is read after an operator has been handled, so
// each call that finds the parse unfinished moves on by at least one, however short m_Slice is.
bool CContentStreamParser::ContinueParseContent()
{
    // A parse that ended in a slice which ran out of time on that very call: done, and
    // the closing callbacks are not made twice.
    if (m_iFinalToken != 0)
        return true;
    std::chrono::nanoseconds const start = ThreadCpuTime();
    for (;;) {
        int const token = GetNextOperator();
        if (token == c_iTokenEnd || token == c_iTokenAbort)
            m_iFinalToken = token;
        // Tested before the final token: if the last operator also overruns the slice, this call
        // returns false and the next one returns true at once.
        if (ThreadCpuTime() - start > m_Slice)
            return false;
        if (m_iFinalToken != 0)
            return true;
    }
}

// Reads the next operator and, once the content is used up, closes what it left open, one step per
// call. For content that ends after q BT, the calls that follow give ET, then Q, then the end
// token. Sliced parsing can therefore stop between the closing steps too.
int CContentStreamParser::GetNextOperator()
{
    if (!m_bAtEnd) {
        int const token = PDF::CContentParserBase::GetNextOperator();
        if (token != c_iTokenEnd)
            return token;
        // Remembered so that later calls go straight to the closing steps and do not read the
        // exhausted input again.
        m_bAtEnd = true;
    }
    if (m_State.m_bInText) {
        // Only a missing ET is reported; levels left open by q are closed below without an error.
        ReportCode(c_errEndTextMissing);
        m_State.m_bInText = false;
        if (m_pOperators)
            m_pOperators->EndText();
        return c_iTokenET;
    }
    // The first level belongs to the parser and stays; only levels above it are popped, each with
    // its own Restore callback so that the consumer's stack keeps in step.
    if (m_State.GetDepth() >= 2) {
        m_State.Restore();
        if (m_pOperators)
            m_pOperators->Restore();
        return c_iTokenQ;
    }
    // Reached with text closed and the state back at its lowest level. Both loops stop on the
    // token returned here, so End is called once per parse.
    if (m_pOperators)
        m_pOperators->End(m_State);
    return c_iTokenEnd;
}

void CContentStreamParser::Reset()
{
    PDF::CContentParserBase::Reset();
    m_State.Reset();
    // Without this, a second parse would skip its content and go straight to the closing steps.
    m_bAtEnd = false;
}

// Gives the innermost membership, or a default one when none is open, because back() must not be
// called on an empty container.
PDF::COptionalContentMembership CContentStreamParser::GetCurrentOcmBlock() const
{
    if (m_Memberships.empty())
        return PDF::COptionalContentMembership();
    return m_Memberships.back();
}

void CContentStreamParser::BeginText()
{
    // Read before the callback, as the consumer gets the knockout setting when the text object
    // opens. The caller has already set m_bInText.
    bool const bKnockout = m_State.GetTextKnockout();
    if (m_pOperators)
        m_pOperators->BeginText(bKnockout);
    m_State.m_TextLineMatrix = RUV::CTransformMatrix();
    m_State.m_TextMatrix = RUV::CTransformMatrix();
}

// Ends text that is still open when an operator arrives that cannot stand inside it. Does nothing
// outside text, so OnOperator can call it freely. The text matrices are left as they are, since
// the next BT resets them through BeginText.
void CContentStreamParser::CloseTextObject()
{
    if (!m_State.m_bInText)
        return;
    m_State.m_bInText = false;
    if (m_pOperators)
        m_pOperators->EndText();
}

// Returns the number of operands used, or -1 when the operator is refused. m_iCategory is indexed
// by the distance from the first operator token, so the range check has to come before the lookup.
int CContentStreamParser::OnOperator(PDF::CScanner::TToken token)
{
    int const k = static_cast<int>(token) - PDF::CScanner::eTokenFirstOperator;
    if (k < 0 || k >= PDF::CScanner::kOperatorCount) {
        ReportCode(c_errInvalidOperator);
        return -1;
    }
    int const nCategory = m_iCategory[k];
    // Done before the dispatch, so for q inside BT the consumer gets EndText first and Save after
    // it.
    if (ClosesText(nCategory))
        CloseTextObject();
    switch (static_cast<int>(token)) {
    case c_iTokenq:
        // The consumer is told only when the save succeeded; otherwise its stack would grow deeper
        // than this one. A failed save is reported but returns 0, not -1, and the same holds for a
        // Q with nothing to restore.
        if (m_State.Save()) {
            if (m_pOperators)
                m_pOperators->Save();
        } else {
            ReportCode(c_errStackOverflow);
        }
        return 0;
    case c_iTokenQ:
        if (m_State.Restore()) {
            if (m_pOperators)
                m_pOperators->Restore();
        } else {
            ReportCode(c_errStackUnderflow);
        }
        return 0;
    case c_iTokencm: {
        if (m_nOperands < 6) {
            ReportCode(c_errOperandCount);
            return -1;
        }
        // Takes the last six operands and passes over extra ones in front: for 9 1 0 0 1 10 20 cm,
        // p points at the second number and the matrix is a move by 10, 20.
        PDF::CContentOperand const* p = m_aOperands + m_nOperands - 6;
        PDF::CTransformMatrix const m(NumberOf(p[0]), NumberOf(p[1]), NumberOf(p[2]), NumberOf(p[3]), NumberOf(p[4]),
                                      NumberOf(p[5]));
        // An identity matrix changes nothing, so neither the state nor the consumer is bothered,
        // but its six operands still count as used.
        if (m == RUV::CTransformMatrix::Identity)
            return 6;
        m_State.ModifyTransform(m);
        if (m_pOperators)
            m_pOperators->ModifyTransform(m);
        return 6;
    }
    case c_iTokenBT:
        // A BT inside open text does not nest: it sets both matrices back to identity, with no
        // callback and no error.
        if (m_State.m_bInText) {
            m_State.m_TextLineMatrix = RUV::CTransformMatrix();
            m_State.m_TextMatrix = RUV::CTransformMatrix();
        } else {
            m_State.m_bInText = true;
            BeginText();
        }
        return 0;
    case c_iTokenET:
        // An ET without a BT is passed over silently.
        if (m_State.m_bInText) {
            m_State.m_bInText = false;
            m_State.m_TextLineMatrix = RUV::CTransformMatrix();
            m_State.m_TextMatrix = RUV::CTransformMatrix();
            if (m_pOperators)
                m_pOperators->EndText();
        }
        return 0;
    default:
        return InterpretOperator(token, nCategory);
    }
}

// Routes by token number; nCategory is only handed on to the graphics and text methods. q, Q, cm,
// BT and ET do not get here from OnOperator, which handles them itself.
int CContentStreamParser::InterpretOperator(PDF::CScanner::TToken token, int nCategory)
{
    switch (static_cast<int>(token)) {
    case 25: return InterpretGraphicsOperator(token, nCategory); // B
    case 26: return InterpretGraphicsOperator(token, nCategory); // B*
    case 32: return InterpretGraphicsOperator(token, nCategory); // CS
    case 39: return InterpretGraphicsOperator(token, nCategory); // F
    case 40: return InterpretGraphicsOperator(token, nCategory); // G
    case 41: return InterpretGraphicsOperator(token, nCategory); // I
    case 43: return InterpretGraphicsOperator(token, nCategory); // J
    case 44: return InterpretGraphicsOperator(token, nCategory); // K
    case 45: return InterpretGraphicsOperator(token, nCategory); // M
    case 48: return InterpretGraphicsOperator(token, nCategory); // RG
    case 49: return InterpretGraphicsOperator(token, nCategory); // S
    case 50: return InterpretGraphicsOperator(token, nCategory); // SC
    case 51: return InterpretGraphicsOperator(token, nCategory); // SCN
    case 65: return InterpretGraphicsOperator(token, nCategory); // W*
    case 66: return InterpretGraphicsOperator(token, nCategory); // W
    case 67: return InterpretGraphicsOperator(token, nCategory); // b
    case 68: return InterpretGraphicsOperator(token, nCategory); // b*
    case 69: return InterpretGraphicsOperator(token, nCategory); // c
    case 71: return InterpretGraphicsOperator(token, nCategory); // cs
    case 72: return InterpretGraphicsOperator(token, nCategory); // d
    case 75: return InterpretGraphicsOperator(token, nCategory); // f
    case 76: return InterpretGraphicsOperator(token, nCategory); // f*
    case 77: return InterpretGraphicsOperator(token, nCategory); // g
    case 78: return InterpretGraphicsOperator(token, nCategory); // gs
    case 79: return InterpretGraphicsOperator(token, nCategory); // h
    case 80: return InterpretGraphicsOperator(token, nCategory); // i
    case 81: return InterpretGraphicsOperator(token, nCategory); // j
    case 82: return InterpretGraphicsOperator(token, nCategory); // k
    case 83: return InterpretGraphicsOperator(token, nCategory); // l
    case 84: return InterpretGraphicsOperator(token, nCategory); // m
    case 85: return InterpretGraphicsOperator(token, nCategory); // n
    case 87: return InterpretGraphicsOperator(token, nCategory); // re
    case 88: return InterpretGraphicsOperator(token, nCategory); // rg
    case 89: return InterpretGraphicsOperator(token, nCategory); // ri
    case 90: return InterpretGraphicsOperator(token, nCategory); // rl
    case 91: return InterpretGraphicsOperator(token, nCategory); // s
    case 92: return InterpretGraphicsOperator(token, nCategory); // sc
    case 93: return InterpretGraphicsOperator(token, nCategory); // scn
    case 95: return InterpretGraphicsOperator(token, nCategory); // v
    case 96: return InterpretGraphicsOperator(token, nCategory); // w
    case 97: return InterpretGraphicsOperator(token, nCategory); // y
    case c_iTokenDo: return DoXObject();
    // BI, ID and EI share one method, which learns from its argument which of them it is handling;
    // marked content, compatibility and glyph metrics work the same way.
    case c_iTokenBI: return DoInlineImage(c_iTokenBI);
    case c_iTokenID: return DoInlineImage(c_iTokenID);
    case c_iTokenEI: return DoInlineImage(c_iTokenEI);
    case c_iTokensh: return DoShading();
    case c_iTokenBMC: return DoMarkedContent(c_iTokenBMC);
    case c_iTokenBDC: return DoMarkedContent(c_iTokenBDC);
    case c_iTokenEMC: return DoMarkedContent(c_iTokenEMC);
    case c_iTokenMP: return DoMarkedContent(c_iTokenMP);
    case c_iTokenDP: return DoMarkedContent(c_iTokenDP);
    case c_iTokenBX: return DoCompatibility(c_iTokenBX);
    case c_iTokenEX: return DoCompatibility(c_iTokenEX);
    case c_iTokend0: return DoGlyphMetrics(c_iTokend0);
    case c_iTokend1: return DoGlyphMetrics(c_iTokend1);
    case 23: return InterpretTextOperator(token, nCategory); // '
    case 24: return InterpretTextOperator(token, nCategory); // "
    case 52: return InterpretTextOperator(token, nCategory); // T*
    case 53: return InterpretTextOperator(token, nCategory); // TD
    case 54: return InterpretTextOperator(token, nCategory); // TJ
    case 55: return InterpretTextOperator(token, nCategory); // TL
    case 56: return InterpretTextOperator(token, nCategory); // Tc
    case 57: return InterpretTextOperator(token, nCategory); // Td
    case 58: return InterpretTextOperator(token, nCategory); // Tf
    case 59: return InterpretTextOperator(token, nCategory); // Tj
    case 60: return InterpretTextOperator(token, nCategory); // Tm
    case 61: return InterpretTextOperator(token, nCategory); // Tr
    case 62: return InterpretTextOperator(token, nCategory); // Ts
    case 63: return InterpretTextOperator(token, nCategory); // Tw
    case 64: return InterpretTextOperator(token, nCategory); // Tz
    default:
        break;
    }
    return CountOperandGroups(m_aOperands, m_nOperands);
}

} // namespace PDFDOC
