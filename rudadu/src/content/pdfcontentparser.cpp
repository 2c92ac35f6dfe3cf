// The content parser: operand stack, token loop, parse loop and the base callbacks that
// track graphics state, text position and marked-content visibility.
#include <rudadu/content/pdfcontent.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include "font/pdfshowgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace PDF {

namespace {

// Errors here have the top bit set, which is the level AdmitsErrors asks about.
// kInfoPathNotPainted lacks it, so Loop asks AdmitsWarnings before reporting that one.
constexpr TPDFErrorCode kErrUnexpectedToken = 0x80410501;
constexpr TPDFErrorCode kErrInvalidOperator = 0x80410502;
constexpr TPDFErrorCode kErrOperandCount = 0x80410503;
constexpr TPDFErrorCode kErrStack = 0x80410504;
constexpr TPDFErrorCode kErrStateUnderflow = 0x80410321;
constexpr TPDFErrorCode kErrUnknownFont = 0x8041050B;
constexpr TPDFErrorCode kErrUnknownColorSpace = 0x8041050C;
constexpr TPDFErrorCode kErrUnknownPattern = 0x8041050E;
constexpr TPDFErrorCode kErrUnknownXObject = 0x8041050F;
constexpr TPDFErrorCode kErrEndTextMissing = 0x80410513;
constexpr TPDFErrorCode kInfoPathNotPainted = 0x00410516;
constexpr TPDFErrorCode kErrEmptyForm = 0x80410515;

// One bit per operand kind, for telling a run of operands apart at once. Kinds past 31
// fold onto lower bits: a stray bit only sends a run the general way.
constexpr uint32_t KindBit(int32_t kind) noexcept
{
    // The mask keeps the shift below the width of the type, since a shift by 32 or more is
    // undefined. Kind 35, for instance, sets bit 3, the same bit as kind 3.
    return 1u << (static_cast<uint32_t>(kind) & 31u);
}
// A closing kind means that the operand spans several slots. The held kinds are the ones whose
// slot carries text that has to be emptied.
constexpr uint32_t c_nGroupEndKinds = KindBit(CScanner::eTokenArrayEnd) | KindBit(CScanner::eTokenDictEnd);
constexpr uint32_t c_nHeldKinds = KindBit(CScanner::eTokenString) | KindBit(CScanner::eTokenName);

CFile* FileOf(CDocument* pDocument)
{
    return pDocument ? pDocument->GetFile() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Operands

CContentOperand& CContentOperand::operator=(CContentOperand const& o)
{
    // Only the members that belong to the kind are copied. The others keep what the slot held
    // before, so a reader must check m_iKind before it looks at the text or the numbers.
    if (this == &o)
        return *this;
    m_iKind = o.m_iKind;
    if (m_iKind == CScanner::eTokenString) {
        m_String = o.m_String;
    } else if (m_iKind == CScanner::eTokenName) {
        m_Name = o.m_Name;
    } else {
        m_bValue = o.m_bValue;
        m_iValue = o.m_iValue;
        m_dValue = o.m_dValue;
    }
    return *this;
}

// Follows the same rule as the copy: what the kind does not use is left as it was. The source
// keeps its kind and loses only its text.
CContentOperand& CContentOperand::operator=(CContentOperand&& o) noexcept
{
    if (this == &o)
        return *this;
    m_iKind = o.m_iKind;
    if (m_iKind == CScanner::eTokenString) {
        m_String = std::move(o.m_String);
    } else if (m_iKind == CScanner::eTokenName) {
        m_Name = std::move(o.m_Name);
    } else {
        m_bValue = o.m_bValue;
        m_iValue = o.m_iValue;
        m_dValue = o.m_dValue;
    }
    return *this;
}

// Empties the text but leaves m_iKind alone, so a cleared slot still shows its old kind. What
// counts as live is decided by m_nOperands, not by the slot.
void CContentOperand::Clear()
{
    if (m_iKind == CScanner::eTokenString)
        m_String.Clear();
    else if (m_iKind == CScanner::eTokenName)
        m_Name.Clear();
}

// ---------------------------------------------------------------------------------------
// Contexts

CParserContext::CParserContext(CDocument* pDocument, CObjectPtr const& pResources)
    : m_Resources(pResources), m_InitialState(pDocument)
{
}

CParserContext::~CParserContext() = default;

CGeneratorContext::CGeneratorContext(CObjectPtr const& pResources) : m_Resources(pResources) {}

CGeneratorContext::~CGeneratorContext() = default;

// ---------------------------------------------------------------------------------------
// The operand stack and the token loop

// Categories by operator index (the order of CScanner::m_szOperator).
int32_t const CContentParserBase::m_iCategory[CScanner::kOperatorCount] = {
    8,  8,  3,  3,  14, 12, 14, 5,  15, 10, // ' " B B* BDC BI BMC BT BX CS
    13, 14, 12, 14, 5,  15, 3,  10, 0,  12, // Do DP EI EMC ET EX F G I ID
    0,  10, 0,  14, 1,  10, 3,  10, 10, 7,  // J K M MP Q RG S SC SCN T*
    7,  8,  6,  6,  7,  6,  8,  7,  6,  6,  // TD TJ TL Tc Td Tf Tj Tm Tr Ts
    6,  6,  4,  4,  3,  3,  2,  1,  10, 0,  // Tw Tz W* W b b* c cm cs d
    9,  9,  3,  3,  10, 0,  2,  0,  0,  10, // d0 d1 f f* g gs h i j k
    2,  2,  3,  1,  2,  10, 0,  0,  3,  10, // l m n q re rg ri rl s sc
    10, 11, 2,  0,  2,                      // scn sh v w y
};

char const* const CContentParserBase::m_szGraphicsObject[7] = {
    "page description", "path object", "clipping path object", "text object",
    "shading object",   "inline image object", "external object"};

// The smart pointer around the buffered stream is a temporary that ends with this initializer, so
// the buffer lives on only through a reference the base class takes. Without a usable source
// stream the base gets null, and GetInput is the way to reach the buffer later.
CContentParserBase::CContentParserBase(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream)
    : CParser(FileOf(pDocument),
              RUV::CObjectPtr<RUV::CBufferedInputStream>(
                  RUV::IsObjectAddress(pStream) ? new RUV::CBufferedInputStream(pStream, false, 8192) : nullptr)
                  .get()),
      m_pDocument(pDocument), m_pSource(RUV::IsObjectAddress(pStream) ? pStream : nullptr)
{
    // This array is owned through a raw pointer: GrowOperands replaces it and the destructor frees
    // it. m_nOperandCapacity must match its length, because the token loop checks nothing else
    // before it writes a slot.
    m_aOperands = new CContentOperand[c_nInitialOperands];
    m_nOperandCapacity = c_nInitialOperands;
}

CContentParserBase::~CContentParserBase()
{
    delete[] m_aOperands;
}

RUV::CBufferedInputStream* CContentParserBase::GetInput() const
{
    return m_pScanner ? m_pScanner->GetStream() : nullptr;
}

// Tells whether the installed handler would take a report of this level, so that a caller can skip
// building an error nobody wants. With no handler the answer is no. A handler with threshold 0
// admits warnings and errors; one with 0x80000000 admits errors but not warnings.
bool CContentParserBase::AdmitsLevel(uint32_t nThreshold)
{
    RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(this);
    return pHandler && pHandler->GetReportingThreshold() <= nThreshold;
}

bool CContentParserBase::AdmitsErrors()
{
    return AdmitsLevel(0x80000000u);
}

bool CContentParserBase::AdmitsWarnings()
{
    return AdmitsLevel(0);
}

void CContentParserBase::ReportCode(TPDFErrorCode code)
{
    RUV::IErrorContext::ReportError(this, new CError(code, 0));
}

void CContentParserBase::ReportName(TPDFErrorCode code, char const* szName)
{
    RUV::IErrorContext::ReportError(this, new CError(code, 0, "name", szName ? szName : ""));
}

void CContentParserBase::ReportValue(TPDFErrorCode code, double dValue)
{
    RUV::IErrorContext::ReportError(this, new CError(code, 0, "value", dValue));
}

// Testing for content moves the input: it is reset and its buffer filled. The scanner must be
// restarted before tokens are read again, which ParseContent does through Reset. A missing input
// counts as empty.
bool CContentParserBase::IsStreamEmpty()
{
    RUV::CBufferedInputStream* pInput = GetInput();
    if (!RUV::IsObjectAddress(pInput))
        return true;
    pInput->Reset();
    return !pInput->Fill();
}

void CContentParserBase::ClearHeld(int nCount)
{
    // One name, the operand of cs, gs, Do and the like. Its text stays in the slot: the
    // next name there is most often the same one (a cs before every colour) and is then
    // not copied again. Readers look at the name of a name operand only.
    if (nCount == 1 && m_nOperands > 0 && m_aOperands[m_nOperands - 1].m_iKind == CScanner::eTokenName) {
        --m_nOperands;
        // m_nHeldTop is an upper bound for the slots that need care when dropped: one past the
        // highest string, name or closing bracket pushed. Numbers above it can go by lowering the
        // count. It must not stay above the stack, so every removal caps it at the new depth.
        m_nHeldTop = std::min(m_nHeldTop, m_nOperands);
        return;
    }
    ClearGroups(nCount);
    m_nHeldTop = std::min(m_nHeldTop, m_nOperands);
}

// Removes nCount operands, not slots: a closed array or dictionary counts as one however many
// slots it fills. For "[1 2] 0 d" the stack has five slots but two operands, so nCount 2 removes
// one slot for the 0 and four for the array.
void CContentParserBase::ClearGroups(int nCount)
{
    // An operator's plain operands (no array or dictionary among them): one look at the
    // kinds, and only strings and names have anything to empty. The loop below treats a
    // closed array or dictionary as a whole.
    int const nOperands = m_nOperands;
    if (nCount > 0 && nCount <= nOperands) {
        int const nBase = nOperands - nCount;
        CContentOperand* const aOperands = m_aOperands;
        uint32_t nKinds = 0;
        for (int i = nBase; i < nOperands; ++i)
            nKinds |= KindBit(aOperands[i].m_iKind);
        // Looking at just the top nCount slots is enough to find a group. Plain operands take one
        // slot each, so the closer of the topmost group among the last nCount operands must lie
        // within these slots.
        if ((nKinds & c_nGroupEndKinds) == 0) {
            if (nKinds & c_nHeldKinds) {
                for (int i = nOperands - 1; i >= nBase; --i)
                    aOperands[i].Clear();
            }
            m_nOperands = nBase;
            return;
        }
    }
    for (int i = 0; i < nCount; ++i) {
        if (m_nOperands <= 0) {
            ReportCode(kErrStack);
            return;
        }
        CContentOperand& top = m_aOperands[m_nOperands - 1];
        int64_t nSlots = 1;
        if (top.m_iKind == CScanner::eTokenArrayEnd || top.m_iKind == CScanner::eTokenDictEnd)
            nSlots = top.m_iValue;
        if (nSlots < 1)
            continue;
        // A closer that had no opener carries a size larger than the stack. The whole stack is
        // then dropped and the error reported, instead of the index running below zero.
        bool bShort = nSlots > m_nOperands;
        int64_t const nRemove = bShort ? m_nOperands : nSlots;
        for (int64_t k = 0; k < nRemove; ++k)
            m_aOperands[--m_nOperands].Clear();
        if (bShort)
            ReportCode(kErrStack);
    }
}

// Puts the base back to the start of the content. The scanner is rewound and the first token read
// here, because GetNextOperator expects a current token on entry. An operand array that has grown
// keeps its size.
void CContentParserBase::Reset()
{
    while (m_nOperands > 0)
        m_aOperands[--m_nOperands].Clear();
    m_nHeldTop = 0;
    m_iGraphicsObject = 0;
    m_bCompatibility = false;
    m_nStopCode = 0;
    if (m_pScanner) {
        m_pScanner->SetBegin();
        m_pScanner->GetToken();
    }
}

// Grows in at most two steps, first to 4096 slots and then to c_nMaxOperands, and returns false
// once the maximum is reached. Any pointer or reference into the old array is dead afterwards.
bool CContentParserBase::GrowOperands()
{
    if (m_nOperandCapacity > c_nMaxOperands - 1)
        return false;
    int const nNew = m_nOperandCapacity <= 4095 ? 4096 : c_nMaxOperands;
    CContentOperand* p = new CContentOperand[nNew];
    for (int i = 0; i < m_nOperands; ++i) {
        // Moved member by member, since the assignment operator would carry over only what the
        // current kind uses. A slot that now holds a number may still have a name's text from
        // earlier use, and this keeps it.
        p[i].m_iKind = m_aOperands[i].m_iKind;
        p[i].m_bValue = m_aOperands[i].m_bValue;
        p[i].m_iValue = m_aOperands[i].m_iValue;
        p[i].m_dValue = m_aOperands[i].m_dValue;
        p[i].m_String = std::move(m_aOperands[i].m_String);
        p[i].m_Name = std::move(m_aOperands[i].m_Name);
    }
    delete[] m_aOperands;
    m_aOperands = p;
    m_nOperandCapacity = nNew;
    return true;
}

// Pushes operands until an operator turns up, runs it through OnOperator and returns its token
// with the next token already read. It returns 22 when the callback asks to stop. An end-of-file
// token stands for the real end and also for a stop on an error; m_nStopCode tells the two apart.
int CContentParserBase::GetNextOperator()
{
    CScanner* pScanner = m_pScanner;
    if (!pScanner)
        return CScanner::eTokenEOF;
    for (;;) {
        // Numbers, most of the operands of any content, go onto the stack in a loop of
        // their own that keeps the stack's place in registers across the scanner calls.
        {
            int token = pScanner->GetTokenKind();
            if (token == CScanner::eTokenInteger || token == CScanner::eTokenReal) {
                CContentOperand* const aOperands = m_aOperands;
                int const nCapacity = m_nOperandCapacity;
                int n = m_nOperands;
                do {
                    // A full stack leaves this loop with the number still unread. The check below
                    // grows the array, and the integer and real case further down then stores that
                    // number, after which the next round takes up the new array.
                    if (n >= nCapacity)
                        break;
                    CContentOperand& entry = aOperands[n];
                    entry.m_iKind = token;
                    entry.m_bValue = false;
                    entry.m_iValue = pScanner->GetIntegerValue();
                    entry.m_dValue = pScanner->GetRealValue();
                    m_nOperands = ++n;
                    pScanner->GetToken();
                    token = pScanner->GetTokenKind();
                } while (token == CScanner::eTokenInteger || token == CScanner::eTokenReal);
            }
        }
        // Growth has to come before the reference to the next slot is taken, as it replaces the
        // array. At the maximum size the parse ends here with kErrStack as its stop code.
        if (m_nOperands >= m_nOperandCapacity && !GrowOperands()) {
            m_nStopCode = kErrStack;
            ReportCode(kErrStack);
            return CScanner::eTokenEOF;
        }
        int const token = pScanner->GetTokenKind();
        CContentOperand& entry = m_aOperands[m_nOperands];
        switch (token) {
        case CScanner::eTokenNull:
        case CScanner::eTokenFalse:
        case CScanner::eTokenTrue:
            entry.m_iKind = token;
            entry.m_bValue = token == CScanner::eTokenTrue;
            entry.m_iValue = 0;
            entry.m_dValue = 0;
            ++m_nOperands;
            pScanner->GetToken();
            continue;
        case CScanner::eTokenInteger:
        case CScanner::eTokenReal:
            entry.m_iKind = token;
            entry.m_bValue = false;
            entry.m_iValue = pScanner->GetIntegerValue();
            entry.m_dValue = pScanner->GetRealValue();
            ++m_nOperands;
            pScanner->GetToken();
            continue;
        case CScanner::eTokenString:
            entry.m_iKind = token;
            // Copied by length and not as a C string, because a PDF string may contain zero bytes.
            entry.m_String.Copy(pScanner->GetTextBytes(), static_cast<unsigned long>(pScanner->GetTextLength()));
            m_nHeldTop = ++m_nOperands;
            pScanner->GetToken();
            continue;
        case CScanner::eTokenName:
            entry.m_iKind = token;
            if (!(entry.m_Name == pScanner->GetText()))
                entry.m_Name = pScanner->GetText();
            m_nHeldTop = ++m_nOperands;
            pScanner->GetToken();
            continue;
        case CScanner::eTokenArrayBegin:
        case CScanner::eTokenDictBegin:
            entry.m_iKind = token;
            entry.m_iValue = 0;
            entry.m_dValue = 0;
            ++m_nOperands;
            pScanner->GetToken();
            continue;
        case CScanner::eTokenArrayEnd:
        case CScanner::eTokenDictEnd: {
            // Relies on the token order: each opening kind must come directly before its closing
            // kind.
            int const opener = token - 1;
            int64_t i = m_nOperands - 1;
            while (i >= 0) {
                int const kind = m_aOperands[i].m_iKind;
                if (kind == opener)
                    break;
                // A nested group of the same kind is passed over as a whole.
                i -= kind == token ? std::max<int64_t>(m_aOperands[i].m_iValue, 1) : 1;
            }
            entry.m_iKind = token;
            // The closer stores the size of its group in slots, both brackets included. For "[1
            // 2]" the opener is at 0 and three slots are filled, which gives 3 - 0 + 1 = 4. With
            // no opener, as in "1 2 ]", the value is 4 while the stack holds 3 slots, so
            // ClearGroups sees it as short, empties the stack and reports it.
            entry.m_iValue = i >= 0 ? m_nOperands - i + 1 : m_nOperands + 2;
            entry.m_dValue = 0;
            // A closer has no text of its own but raises the mark all the same: dropping it means
            // dropping its whole group, which lowering the count by one would not do.
            m_nHeldTop = ++m_nOperands;
            pScanner->GetToken();
            continue;
        }
        case CScanner::eTokenStream:
        case CScanner::eTokenEndStream:
        case CScanner::eTokenReference:
        case CScanner::eTokenObj:
        case CScanner::eTokenEndObj:
        case CScanner::eTokenXRef:
        case CScanner::eTokenTrailer:
        case CScanner::eTokenStartXRef:
            // Tokens of the file structure are stepped over and returned without a callback. The
            // operands pushed so far stay on the stack, and Loop carries on.
            pScanner->GetToken();
            return token;
        case CScanner::eTokenUnknown:
            // Inside a compatibility section unknown operators are skipped with their
            // operands, so that content meant for newer readers does not cut the page.
            if (m_bCompatibility) {
                while (m_nOperands > 0)
                    m_aOperands[--m_nOperands].Clear();
                m_nHeldTop = 0;
                pScanner->GetToken();
                return token;
            }
            // The stop code is set whether or not a handler wants the report, so the reason for
            // the early end is not lost when errors are filtered out.
            m_nStopCode = kErrInvalidOperator;
            if (AdmitsErrors())
                ReportCode(kErrInvalidOperator);
            return CScanner::eTokenEOF;
        case CScanner::eTokenEOF:
            if (m_nOperands > 0) {
                ReportCode(kErrOperandCount);
                Clear(m_nOperands);
            }
            return CScanner::eTokenEOF;
        default:
            if (!CScanner::IsOperator(token)) {
                m_nStopCode = kErrUnexpectedToken;
                if (AdmitsErrors())
                    ReportCode(kErrUnexpectedToken);
                return CScanner::eTokenEOF;
            }
            {
                // The callback returns how many operands it used up, with a closed array counting
                // as one. They are cleared after it returns, so pointers it was given into the
                // stack stay good while it runs. Zero leaves the stack as it is, and a negative
                // value ends the parse without reading on.
                int const n = OnOperator(static_cast<CScanner::TToken>(token));
                if (n < 0)
                    return 22;
                if (n > 0)
                    Clear(n);
            }
            // The next token is read after the operator has run, so during the callback the
            // scanner still stands at the operator itself.
            pScanner->GetToken();
            return token;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The parser and its parse loop

CContentParser::CContentParser(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rcPage,
                               int nRotation)
    : CContentParserBase(pDocument, pStream), m_GraphicsState(pDocument), m_iRotation(nRotation)
{
    m_rcPage = static_cast<RUV::CRect const&>(rcPage);
    CFile* pFile = FileOf(pDocument);
    if (pFile && pFile->GetValidateCompliance().IsPDFA() && pFile->GetValidateCompliance().GetPDFAPart() == 1)
        m_bPdfA1Limits = true;
}

CContentParser::~CContentParser()
{
    m_pContext = nullptr;
}

// Restarts the parse and, if asked, multiplies the page transform onto the CTM that is already in
// place. The graphics state itself is not set back here.
void CContentParser::Reset(bool bApplyPageTransform)
{
    CContentParserBase::Reset();
    m_bPathOpen = false;
    m_bTextMatrixSaved = false;
    m_dCurrentX = m_dCurrentY = 0;
    if (!bApplyPageTransform)
        return;
    // Brings the angle into 0 to 359: -90 becomes 270 and 450 becomes 90. The remainder of a
    // negative number is negative in C++, hence the second step. Angles that are not multiples of
    // 90 get no rotation.
    m_iRotation %= 360;
    if (m_iRotation < 0)
        m_iRotation += 360;
    double const w = m_rcPage.right - m_rcPage.left;
    double const h = m_rcPage.top - m_rcPage.bottom;
    switch (m_iRotation) {
    case 90:
        // Maps (x, y) to (y, w - x). On a page 612 wide and 792 high, the lower left corner goes
        // to (0, 612) and the lower right to (0, 0), so the turned page is 792 wide and 612 high
        // and still starts at the origin.
        m_GraphicsState.m_ctm.Concatenate(CTransformMatrix(0, -1, 1, 0, 0, w));
        break;
    case 180:
        m_GraphicsState.m_ctm.Concatenate(CTransformMatrix(-1, 0, 0, -1, w, h));
        break;
    case 270:
        m_GraphicsState.m_ctm.Concatenate(CTransformMatrix(0, 1, -1, 0, h, 0));
        break;
    default:
        break;
    }
    // A matrix concatenated later acts on points earlier. This shift therefore comes last in the
    // code: it moves the page's lower left corner to the origin before the rotation, whose offsets
    // assume that corner is at zero.
    m_GraphicsState.m_ctm.Concatenate(CTransformMatrix(1, 0, 0, 1, -m_rcPage.left, -m_rcPage.bottom));
}

bool CContentParser::IsReference()
{
    return false;
}

// Runs one content stream within a context. The base Reset is called directly, so no page
// transform is added; the caller gets the context's initial state as it stands. An empty stream
// counts as success and triggers no callbacks.
bool CContentParser::ParseContent(CParserContext* pContext, bool bCompatibility)
{
    if (!pContext)
        return false;
    SetContext(pContext);
    if (IsStreamEmpty())
        return true;
    CContentParserBase::Reset();
    // Must follow the base Reset, which switches the compatibility section off.
    m_bCompatibility = bCompatibility;
    m_bPathOpen = false;
    m_bTextMatrixSaved = false;
    m_dCurrentX = m_dCurrentY = 0;
    return Loop();
}

bool CContentParser::Loop()
{
    int r;
    do {
        r = GetNextOperator();
    } while (r != CScanner::eTokenEOF && r != 22);
    // Content that ends inside a text object or with a path still open is closed here through the
    // usual callbacks, so that each begin has its end. This happens before the context is let go,
    // because the callbacks may still look up resources in it.
    if (m_iGraphicsObject == eTextObject) {
        ReportCode(kErrEndTextMissing);
        OnEndText();
        m_iGraphicsObject = ePageDescription;
    }
    if (m_bPathOpen) {
        if (AdmitsWarnings())
            ReportCode(kInfoPathNotPainted);
        OnEndPath();
        m_bPathOpen = false;
    }
    SetContext(nullptr);
    // A form that stopped at the work bound stops every parse it belongs to.
    return r == CScanner::eTokenEOF && !IsOverWorkBound();
}

// The initial state is copied only when a different context comes in. Setting null keeps the
// graphics state, so it can still be read after the parse, and setting the same context again does
// not undo changes. The context is borrowed, not owned.
void CContentParser::SetContext(CParserContext* pContext)
{
    if (pContext && pContext != m_pContext)
        m_GraphicsState = pContext->m_InitialState;
    m_pContext = pContext;
}

CContentParser* CContentParser::OnCreate(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                         CRect const& rect, int nRotation)
{
    return new CContentParser(pDocument, pStream, rect, nRotation);
}

CParserContext* CContentParser::OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                                CParserContext const* /*pParent*/)
{
    return new CParserContext(pDocument, pResources);
}

// ---------------------------------------------------------------------------------------
// State tracking

void CContentParser::OnSave()
{
    // Past the cap a save is only counted; its restore pops nothing, so the saves and
    // restores that follow stay paired.
    if (m_GraphicsStateStack.size() >= static_cast<size_t>(c_nMaxSaveDepth)) {
        ++m_nUnstoredSaves;
        return;
    }
    // Room is made at the first save, so content that never saves allocates nothing for the stack.
    if (m_GraphicsStateStack.capacity() == 0)
        m_GraphicsStateStack.reserve(10);
    m_GraphicsStateStack.push_back(m_GraphicsState);
}

void CContentParser::OnRestore()
{
    // The uncounted saves are the innermost ones, so their restores come first. With five saves
    // and room for three, the first two restores just lower the count and the next three pop.
    // State changed inside the two unstored levels is not rolled back by their restores.
    if (m_nUnstoredSaves > 0) {
        --m_nUnstoredSaves;
        return;
    }
    if (m_GraphicsStateStack.empty()) {
        ReportCode(kErrStateUnderflow);
        return;
    }
    // The text object number survives a restore. If -1 were saved and a second text object ended
    // since then at -2, going back to -1 would make the next one number 2 again; keeping -2 makes
    // it 3.
    int32_t const iTextObject = m_GraphicsState.m_iTextObject;
    m_GraphicsState = std::move(m_GraphicsStateStack.back());
    m_GraphicsStateStack.pop_back();
    m_GraphicsState.m_iTextObject = iTextObject;
}

void CContentParser::OnCTM(CTransformMatrix const& m)
{
    m_GraphicsState.m_ctm.Concatenate(m);
}

void CContentParser::OnLineWidth(double d)
{
    m_GraphicsState.m_dLineWidth = d;
}

void CContentParser::OnLineCap(int n)
{
    m_GraphicsState.m_iLineCap = n;
}

void CContentParser::OnLineJoin(int n)
{
    m_GraphicsState.m_iLineJoin = n;
}

void CContentParser::OnMiterLimit(double d)
{
    m_GraphicsState.m_dMiterLimit = d;
}

// Entries beyond c_nMaxDash are dropped. A null array or a negative count gives an empty pattern,
// but the phase is stored in every case.
void CContentParser::OnDashPattern(double* pValues, int nCount, double dPhase)
{
    if (nCount > CGraphicsState::c_nMaxDash)
        nCount = CGraphicsState::c_nMaxDash;
    if (nCount < 0 || !pValues)
        nCount = 0;
    for (int i = 0; i < nCount; ++i)
        m_GraphicsState.m_aDash[i] = pValues[i];
    m_GraphicsState.m_iDashCount = nCount;
    m_GraphicsState.m_dDashPhase = dPhase;
}

void CContentParser::OnRenderingIntent(char const* szName)
{
    m_GraphicsState.SetRenderingIntent(szName);
}

void CContentParser::OnFlatnessTolerance(double d)
{
    m_GraphicsState.m_dFlatness = d;
}

void CContentParser::OnStrokeColorSpace(char const* szName)
{
    CColorSpace* p = m_pContext ? m_pContext->m_Resources.GetColorSpace(m_pDocument, szName) : nullptr;
    // Stored even when the lookup failed, so that an unknown name does not leave the previous
    // colour space in force. Without a context every name counts as unknown.
    m_GraphicsState.m_pStrokeColorSpace = p;
    if (!p)
        ReportName(kErrUnknownColorSpace, szName);
}

void CContentParser::OnFillColorSpace(char const* szName)
{
    CColorSpace* p = m_pContext ? m_pContext->m_Resources.GetColorSpace(m_pDocument, szName) : nullptr;
    m_GraphicsState.m_pFillColorSpace = p;
    if (!p)
        ReportName(kErrUnknownColorSpace, szName);
}

void CContentParser::OnStrokeColor(CColor const& color, char const* szPattern)
{
    m_GraphicsState.m_strokeColor = color;
    // Dropped first, so that a plain colour ends the use of an earlier pattern, and an unknown
    // pattern name leaves none instead of the old one.
    m_GraphicsState.m_strokePattern = CObjectPtr();
    if (szPattern) {
        if (m_pContext)
            m_GraphicsState.m_strokePattern = m_pContext->m_Resources.GetPattern(m_pDocument, szPattern);
        if (!RUV::IsObjectAddress(m_GraphicsState.m_strokePattern.get()))
            ReportName(kErrUnknownPattern, szPattern);
    }
}

void CContentParser::OnFillColor(CColor const& color, char const* szPattern)
{
    m_GraphicsState.m_fillColor = color;
    m_GraphicsState.m_fillPattern = CObjectPtr();
    if (szPattern) {
        if (m_pContext)
            m_GraphicsState.m_fillPattern = m_pContext->m_Resources.GetPattern(m_pDocument, szPattern);
        if (!RUV::IsObjectAddress(m_GraphicsState.m_fillPattern.get()))
            ReportName(kErrUnknownPattern, szPattern);
    }
}

// The callbacks from here on have no effect on the state this class tracks, so their bodies are
// empty.
void CContentParser::OnFillWithShading(char const*) {}
void CContentParser::OnMove(double, double) {}
void CContentParser::OnLine(double, double) {}
void CContentParser::OnCurve(double, double, double, double, double, double) {}
void CContentParser::OnRectangle(double, double, double, double) {}
void CContentParser::OnIntersectClipping() {}
void CContentParser::OnClosePath() {}
void CContentParser::OnFillMode(bool) {}
void CContentParser::OnStroke() {}
void CContentParser::OnFill() {}
void CContentParser::OnStrokeAndFill() {}
void CContentParser::OnEndPath() {}
void CContentParser::OnInlineImage(CObjectPtr const&) {}
void CContentParser::OnGlyphWidth(double, double) {}
void CContentParser::OnBoundingBox(double, double, double, double, double, double) {}
void CContentParser::OnDesignateMarkedContentPoint(char const*, CContentOperand*, int) {}
void CContentParser::SetStructParent(int) {}
void CContentParser::SetStructParents(int) {}

void CContentParser::OnClipPathFillMode(bool bEvenOdd)
{
    OnFillMode(bEvenOdd);
}

// The sign of m_iTextObject says whether a text object is open and its size counts them: 0 becomes
// 1 at the first begin, -1 at its end, then 2 and -2. Both matrices start afresh with each text
// object.
void CContentParser::OnBeginText()
{
    int32_t const n = m_GraphicsState.m_iTextObject;
    m_GraphicsState.m_iTextObject = (n < 0 ? -n : n) + 1;
    m_GraphicsState.m_textMatrix = CTransformMatrix::Identity;
    m_GraphicsState.m_lineMatrix = CTransformMatrix::Identity;
}

void CContentParser::OnEndText()
{
    int32_t const n = m_GraphicsState.m_iTextObject;
    // A second end in a row changes nothing, as the number is already negative.
    m_GraphicsState.m_iTextObject = n < 0 ? n : -n;
}

// The offset is in text space, so the line matrix scales it. With a scale of 12 and an origin at
// (72, 700), a move by (0, -1.2) gives 700 - 14.4 = 685.6. The text matrix restarts from the line
// start, which discards the advance of text already shown.
void CContentParser::OnMoveToNextLine(double tx, double ty)
{
    m_GraphicsState.m_lineMatrix.Concatenate(CTransformMatrix(1, 0, 0, 1, tx, ty));
    m_GraphicsState.m_textMatrix = m_GraphicsState.m_lineMatrix;
}

void CContentParser::OnTextMatrix(CTransformMatrix& m)
{
    m_GraphicsState.m_textMatrix = m;
    m_GraphicsState.m_lineMatrix = m;
}

void CContentParser::OnCharacterSpacing(double d)
{
    m_GraphicsState.m_dCharSpacing = d;
}

void CContentParser::OnWordSpacing(double d)
{
    m_GraphicsState.m_dWordSpacing = d;
}

// OnText and OnAdjustment multiply by this value as it is, so 1 means unscaled; it is a factor and
// not a percentage.
void CContentParser::OnHorizontalScaling(double d)
{
    m_GraphicsState.m_dHorizScaling = d;
}

void CContentParser::OnTextLeading(double d)
{
    // Kept with the sign turned: a leading of 14 is stored as -14, the vertical offset of a step
    // down to the next line. Code that reads the field must allow for that.
    m_GraphicsState.m_dLeading = -d;
}

void CContentParser::OnTextRenderingMode(int n)
{
    m_GraphicsState.m_iRenderingMode = n;
}

void CContentParser::OnTextRise(double d)
{
    m_GraphicsState.m_dRise = d;
}

void CContentParser::OnFont(char const* szName, double dSize)
{
    CFont* pFont = m_pContext ? m_pContext->m_Resources.GetFont(m_pDocument, szName) : nullptr;
    // A font without an encoding, or one that is just the descendant of a composite font, cannot
    // show text by itself, so the document's default font takes its place. If there is none
    // either, the former font and size stay in force.
    if (!pFont || !pFont->GetEncoding() || pFont->IsDescendant()) {
        ReportName(kErrUnknownFont, szName);
        pFont = m_pDocument ? m_pDocument->GetDefaultFont() : nullptr;
        if (!pFont)
            return;
    }
    CGraphicsState& gs = m_GraphicsState;
    // Everything set below depends on the font and the size alone, so an unchanged pair needs no
    // new computation.
    if (pFont == gs.m_pFont && dSize == gs.m_dFontSize)
        return;
    gs.m_pFont = pFont;
    gs.m_dFontSize = dSize;
    gs.m_bCIDFont = pFont->IsCID();
    // Asked for again and tested, because the default font did not go through the encoding check
    // above.
    CEncoding* pEncoding = pFont->GetEncoding();
    gs.m_bVertical = pEncoding && pEncoding->IsVertical();
    gs.m_dFontScale = pFont->GetScale();
    // The font caches its space width on first use.
    gs.m_dSpaceWidth = gs.m_dFontScale * pFont->GetSpaceWidth() * dSize;
    gs.m_dLegacySpaceWidth = pFont->GetLegacySpaceWidth() * gs.m_dFontScale * dSize;
}

void CContentParser::OnShowText(CString const& s)
{
    OnText(s);
}

// Moves the text matrix past the string and does nothing else. The advances are added up in text
// space first and applied to the matrix once, and only its translation changes. Without a font the
// position stays where it is.
void CContentParser::OnText(CString const& s)
{
    CGraphicsState& gs = m_GraphicsState;
    CFont* pFont = gs.m_pFont;
    if (!pFont)
        return;
    double const Tc = gs.m_dCharSpacing;
    double const Tw = gs.m_dWordSpacing;
    double const Th = gs.m_dHorizScaling;
    double const size = gs.m_dFontSize;
    unsigned char const* p = s.GetData();
    int const n = s.GetLength();
    CTransformMatrix& tm = gs.m_textMatrix;
    if (!gs.m_bCIDFont) {
        double const* widths = pFont->GetWidths();
        double S = 0;
        for (int i = 0; i < n; ++i) {
            // Simple fonts use one byte per character, so the width table must cover all 256
            // codes. Without a table only the spacing counts. At scale 0.001, size 10 and word
            // spacing 1, widths of 500 for a letter and 250 for a space add up to 5 + 2.5 + 1 =
            // 8.5.
            double const w = widths ? widths[p[i]] : 0;
            S += (w * gs.m_dFontScale * size + Tc + (p[i] == 32 ? Tw : 0)) * Th;
        }
        tm.e += S * tm.a;
        tm.f += S * tm.b;
        return;
    }
    CEncoding* pEncoding = pFont->GetEncoding();
    if (!pEncoding)
        return;
    double S = 0;
    ForEachCompositeChar(*pEncoding, p, n, Tw, [&](int cid, double ws) {
        // Horizontal scaling applies to horizontal writing only, so the vertical sum leaves Th
        // out. The result then moves along the matrix's second axis (c, d) instead of the first
        // (a, b).
        if (gs.m_bVertical)
            S += pFont->GetW1(cid) * 0.001 * size + Tc + ws;
        else
            S += (Tc + ws + 0.001 * pFont->GetW0(cid) * size) * Th;
    });
    if (gs.m_bVertical) {
        tm.e += S * tm.c;
        tm.f += S * tm.d;
    } else {
        tm.e += S * tm.a;
        tm.f += S * tm.b;
    }
}

void CContentParser::OnAdjustment(double x)
{
    CGraphicsState& gs = m_GraphicsState;
    // The number is in thousandths of the font size and is subtracted: 120 at size 10 gives -1.2,
    // which moves horizontal text back to the left.
    double const t = x * -0.001 * gs.m_dFontSize;
    CTransformMatrix& tm = gs.m_textMatrix;
    if (gs.m_bVertical) {
        tm.e += t * tm.c;
        tm.f += t * tm.d;
    } else {
        tm.e += t * gs.m_dHorizScaling * tm.a;
        tm.f += t * gs.m_dHorizScaling * tm.b;
    }
}

void CContentParser::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        CContentOperand& e = pElements[i];
        if (e.m_iKind == CScanner::eTokenString) {
            if (e.m_String.GetLength() > 0)
                OnText(e.m_String);
        } else if (e.m_iKind == CScanner::eTokenInteger || e.m_iKind == CScanner::eTokenReal) {
            // Integers are used through m_dValue as well, which works because the token loop fills
            // it for both kinds of number. Elements of other kinds are skipped.
            OnAdjustment(e.m_dValue);
        }
    }
}

void CContentParser::OnInvokeXObject(char const* szName)
{
    CObjectPtr const pXObject = m_pContext ? m_pContext->m_Resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (!RUV::IsObjectAddress(pXObject.get()) || !pXObject->IsDictionary()) {
        ReportName(kErrUnknownXObject, szName);
        return;
    }
    // Optional content is checked before the kind of object, so a hidden object is neither run nor
    // decoded, and no error is reported for it.
    CObjectPtr const pOC = pXObject->GetEntry("OC");
    if (RUV::IsObjectAddress(pOC.get()) && !m_bIgnoreOptionalContent && m_pDocument &&
        !m_pDocument->DetermineOcVisibility(pOC))
        return;
    CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
    if (pSubtype->NameIs("Form")) {
        OnInvokeFormXObject(szName);
    } else if (pSubtype->NameIs("Image")) {
        // When Subtype is neither Form nor Image, the object is judged by its entries: BBox makes
        // it a form, Width an image. An object with neither is passed over silently.
        OnInvokeImageXObject(szName);
    } else if (RUV::IsObjectAddress(pXObject->GetEntry("BBox").get())) {
        OnInvokeFormXObject(szName);
    } else if (RUV::IsObjectAddress(pXObject->GetEntry("Width").get())) {
        OnInvokeImageXObject(szName);
    }
}

void CContentParser::OnInvokeImageXObject(char const* szName)
{
    CObjectPtr const pXObject = m_pContext ? m_pContext->m_Resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    // Only an image whose data decodes counts as something painted; one that fails is reported and
    // leaves the flag as it was.
    if (RUV::IsObjectAddress(pXObject.get()) && ImageDecodes(pXObject))
        m_bNothingPainted = false;
    else
        ReportName(kErrEmptyForm, szName);
}

bool CContentParser::ImageDecodes(CObjectPtr const& pImage)
{
    // An image drawn many times is decoded once: decoding a large or progressive image
    // costs far more than the Do that paints it.
    auto const it = m_pImageVerdicts->find(pImage.get());
    if (it != m_pImageVerdicts->end())
        return it->second.second;
    ++*m_pImagesDecoded;
    bool const bDecodes = pImage->GetDecodedStream().IsValid();
    // The map is keyed by address, so the entry also keeps a reference to the image. Otherwise the
    // object could be freed and a new one at the same address would get its verdict. Failures are
    // stored too and are not tried again.
    m_pImageVerdicts->emplace(pImage.get(), std::make_pair(pImage, bDecodes));
    return bDecodes;
}

// The child points at the same counters and image verdicts as this parser, so work done in nested
// content counts toward one common bound and an image is not decoded again for each form.
void CContentParser::AdoptChild(CContentParser& child) const noexcept
{
    child.m_pOperatorCount = m_pOperatorCount;
    child.m_pOperatorLimit = m_pOperatorLimit;
    child.m_pImageVerdicts = m_pImageVerdicts;
    child.m_pImagesDecoded = m_pImagesDecoded;
}

void CContentParser::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    // Past the last level the levels are counted, so that their EMCs pop nothing that
    // was pushed for an enclosing group.
    if (m_iVisibility >= c_nVisibilityLevels - 1) {
        RUV_LOG_ERROR("Marked content stack overflow.");
        ++m_nUnpushedLevels;
        return;
    }
    unsigned char const below = m_pVisibility[m_iVisibility];
    // Each level starts with the visibility of the one below, whatever its tag, so that every end
    // has a level to pop. A group inside a hidden one is not evaluated at all and stays hidden,
    // even if it would be visible by itself.
    m_pVisibility[++m_iVisibility] = below;
    if (below && !m_bIgnoreOptionalContent && szTag && std::strcmp(szTag, "OC") == 0 && nCount == 1 && pProperties &&
        pProperties->m_iKind == CScanner::eTokenName && m_pContext) {
        CObjectPtr const pProps = m_pContext->m_Resources.GetProperties(m_pDocument, pProperties->m_Name.c_str());
        if (RUV::IsObjectAddress(pProps.get()) && m_pDocument)
            m_pVisibility[m_iVisibility] = m_pDocument->DetermineOcVisibility(pProps) ? 1 : 0;
    }
}

void CContentParser::OnEndMarkedContent()
{
    // The levels that were merely counted are the innermost ones, so their ends arrive first and
    // must be used up before a real level is popped.
    if (m_nUnpushedLevels > 0) {
        --m_nUnpushedLevels;
        return;
    }
    if (m_iVisibility <= 0) {
        RUV_LOG_ERROR("Marked content stack underflow.");
        return;
    }
    --m_iVisibility;
}

// ---------------------------------------------------------------------------------------
// Marked-content properties

namespace {

// Builds one object from the slots at p and moves p past it, calling itself for arrays and
// dictionaries. After a failure p may stand in the middle of the value. A null operand gives an
// empty pointer but returns true, so success must be read from the return value.
bool Convert(CContentOperand const*& p, CContentOperand const* pEnd, CObjectPtr& out, int nDepth)
{
    if (p >= pEnd) {
        out = CObjectPtr();
        return false;
    }
    // Limits how deeply nested content can drive the recursion.
    if (nDepth > CParser::c_nMaxDepth)
        return false;
    CContentOperand const& o = *p++;
    switch (o.m_iKind) {
    case CScanner::eTokenNull:
        out = CObjectPtr();
        return true;
    case CScanner::eTokenFalse:
    case CScanner::eTokenTrue:
        out = CObjectPtr(new CBooleanObject(o.m_iKind == CScanner::eTokenTrue));
        return true;
    case CScanner::eTokenInteger:
        out = CObjectPtr(new CIntegerObject(static_cast<long long>(o.m_iValue)));
        return true;
    case CScanner::eTokenReal:
        out = CObjectPtr(new CRealObject(o.m_dValue));
        return true;
    case CScanner::eTokenString:
        out = CObjectPtr(new CStringObject(o.m_String.GetData(), o.m_String.GetLength()));
        return true;
    case CScanner::eTokenName:
        out = CObjectPtr(new CNameObject(o.m_Name.c_str()));
        return true;
    case CScanner::eTokenArrayBegin: {
        CObjectPtr pArray(new CArrayObject());
        for (;;) {
            if (p >= pEnd)
                return false;
            if (p->m_iKind == CScanner::eTokenArrayEnd) {
                ++p;
                out = pArray;
                return true;
            }
            CObjectPtr pValue;
            if (!Convert(p, pEnd, pValue, nDepth + 1))
                return false;
            // A null element is added like any other, so the elements after it keep their index.
            pArray->Add(pValue);
        }
    }
    case CScanner::eTokenDictBegin: {
        CObjectPtr pDict(new CDictionaryObject());
        for (;;) {
            if (p >= pEnd)
                return false;
            if (p->m_iKind == CScanner::eTokenDictEnd) {
                ++p;
                out = pDict;
                return true;
            }
            // Keys have to be names. A closing bracket of the wrong kind also ends up as a
            // failure, either here or in the default case below.
            if (p->m_iKind != CScanner::eTokenName)
                return false;
            char const* szKey = p->m_Name.c_str();
            ++p;
            CObjectPtr pValue;
            if (!Convert(p, pEnd, pValue, nDepth + 1))
                return false;
            // A null value is left out, since in PDF an entry with a null value is the same as no
            // entry.
            if (RUV::IsObjectAddress(pValue.get()))
                pDict->AddEntry(szKey, pValue);
        }
    }
    default:
        return false;
    }
}

} // namespace

// Works on a copy of the cursor and hands it back only on success, so a failed read leaves the
// caller's position as it was. That also tells a null value, which moves the cursor, from a
// failure, which does not.
CObjectPtr DoGetMCProperties(CContentOperand const*& pCursor, CContentOperand const* pEnd)
{
    CContentOperand const* p = pCursor;
    CObjectPtr out;
    if (!Convert(p, pEnd, out, 0))
        return CObjectPtr();
    pCursor = p;
    return out;
}

// Expects the slots to form exactly one value; "<</MCID 0>>" takes four. Slots left over are
// reported, but the value read before them is still returned.
CObjectPtr CContentParser::GetMCProperties(CContentOperand const* pOperands, int nCount)
{
    CContentOperand const* p = pOperands;
    CContentOperand const* pEnd = pOperands + nCount;
    CObjectPtr out;
    if (!pOperands || !Convert(p, pEnd, out, 0)) {
        ReportCode(kErrInvalidOperator);
        return CObjectPtr();
    }
    if (p != pEnd)
        ReportCode(kErrOperandCount);
    return out;
}

} // namespace PDF
