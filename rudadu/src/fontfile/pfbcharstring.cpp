/*
 * Interprets Type 1 charstrings. Parse decodes the bytes into operands on a fixed stack and hands
 * operators to OnOperation, which checks the operand count, moves the current point and reports
 * through hooks such as OnLineTo that derived classes fill in. Subroutines and accent components
 * run through Parse again, sharing the operand stack, current point, nesting depth and step count
 * with their caller. Path hooks are called before the current point moves, so they still see the
 * start of their segment.
 */
#include <rudadu/fontfile/pfbcharstring.h>

#include <rudadu/tables/pdftables.h>
#include <rudadu/fontfile/pfb.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>

namespace PFB {

namespace {

// The integer form of a computed operand: truncated toward zero, saturated, NaN as 0.
int32_t IntegerForm(double d) noexcept
{
    // Catches NaN, the one value unequal to itself: std::clamp would pass it through, and casting
    // it to an integer is undefined.
    if (!(d == d))
        return 0;
    return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

CType1CharStringParser::CType1CharStringParser(CPFB& font) : m_pFont(&font) {}

CType1CharStringParser::~CType1CharStringParser() = default;

// Past the end of the data this yields 0 instead of reading on, so a number cut short is completed
// with zero bytes.
int CType1CharStringParser::Get()
{
    if (m_nPos < m_nSize)
        return m_pData[m_nPos++];
    RUV_LOG_ERROR("Parser error");
    return 0;
}

bool CType1CharStringParser::Push(int32_t nValue)
{
    if (m_nCount >= kMaxOperands) {
        RUV_LOG_ERROR("Stack overflow");
        return false;
    }
    m_stack[m_nCount++] = COperand{nValue, static_cast<double>(nValue)};
    return true;
}

// m_nDepth counts the Parse calls under way, the outermost included, so kMaxNesting levels fit
// below that one. Ask before nesting, since Parse does not test the depth.
bool CType1CharStringParser::CanNest()
{
    if (m_nDepth <= kMaxNesting)
        return true;
    RUV_LOG_ERROR("Subroutines or accents nested deeper than {:d} levels", kMaxNesting);
    return false;
}

// Returns the number of operands left on the stack, or a status code when the run stopped, failed
// or ran too long. m_nCount is not reset here, because a subroutine works on its caller's
// operands.
int CType1CharStringParser::Parse(unsigned char const* p, unsigned long nLength)
{
    unsigned char const* const pSavedData = m_pData;
    uint64_t const nSavedSize = m_nSize;
    uint64_t const nSavedPos = m_nPos;
    // Reset by the outermost call alone: nested programs draw on the same step budget, and a stop
    // inside a subroutine must also end its callers.
    if (m_nDepth++ == 0) {
        m_nWork = 0;
        m_bStop = false;
    }
    m_pData = p;
    m_nSize = p ? nLength : 0;
    m_nPos = 0;
    int nResult = 0;
    while (m_nPos < m_nSize) {
        if (m_bStop) {
            nResult = eStopped;
            break;
        }
        // The nesting limit does not bound the running time: ten calls on each of five levels make
        // 100000 runs. Callers exceed the budget too as they unwind, hence the message at the
        // first excess step alone.
        if (++m_nWork > kMaxWork) {
            if (m_nWork == kMaxWork + 1)
                RUV_LOG_ERROR("The glyph program runs longer than {:d} steps", kMaxWork);
            nResult = eTooDeep;
            break;
        }
        int const v = m_pData[m_nPos++];
        if (v < 32) {
            int const v2 = v == 12 ? Get() : 0;
            int const n = OnOperation(static_cast<unsigned char>(v), static_cast<unsigned char>(v2));
            if (n == eReturn)
                break;
            if (n < 0) {
                nResult = n;
                break;
            }
            m_nCount -= std::min(n, m_nCount);
            continue;
        }
        int32_t nValue;
        if (v <= 246) {
            nValue = v - 139;
        } else if (v <= 250) {
            // Two bytes cover 108 to 1131: 247 0 is 108, and 250 255 is 3 * 256 + 255 + 108 =
            // 1131.
            nValue = (v - 247) * 256 + Get() + 108;
        } else if (v <= 254) {
            nValue = -(v - 251) * 256 - Get() - 108;
        } else {
            uint32_t u = 0;
            for (int i = 0; i < 4; ++i)
                u = u << 8 | static_cast<uint32_t>(Get());
            nValue = static_cast<int32_t>(u);
        }
        if (!Push(nValue)) {
            nResult = eFailed;
            break;
        }
    }
    // OnOperation drops the result of a called subroutine, so a stop or a spent budget inside a
    // call that was the last step is picked up here.
    if (nResult == 0)
        nResult = m_bStop ? eStopped : (m_nWork > kMaxWork ? eTooDeep : m_nCount);
    m_pData = pSavedData;
    m_nSize = nSavedSize;
    m_nPos = nSavedPos;
    --m_nDepth;
    return nResult;
}

// Returns how many operands Parse should remove, eReturn, or an error code. Operators that take
// their operands off themselves, such as callsubr and seac, return 0.
int CType1CharStringParser::OnOperation(unsigned char op, unsigned char op2)
{
    // Operands needed by each operator, checked before it is carried out.
    int nNeed = 0;
    switch (op) {
    case 1: case 3: case 5: case 13: case 15: case 21: nNeed = 2; break;
    case 4: case 6: case 7: case 10: case 22: nNeed = 1; break;
    case 8: nNeed = 6; break;
    case 30: case 31: nNeed = 4; break;
    case 9: case 11: case 14: nNeed = 0; break;
    case 12:
        switch (op2) {
        case 0: case 17: nNeed = 0; break;
        case 1: case 2: nNeed = 6; break;
        case 6: nNeed = 5; break;
        case 7: nNeed = 4; break;
        case 12: case 16: case 33: nNeed = 2; break;
        default:
            RUV_LOG_INFO("Unknown operator ({:d}, {:d})", 12, op2);
            return eFailed;
        }
        break;
    default:
        RUV_LOG_INFO("Unknown operator {:d}.", op);
        return eFailed;
    }
    if (m_nCount < nNeed) {
        RUV_LOG_ERROR("Stack underflow");
        m_nCount = 0;
        return eFailed;
    }
    // Points at the lowest operand needed, so d(0) is the one pushed first. With 9 10 20 on the
    // stack, operator 5 reads 10 and 20 and leaves 9.
    COperand const* a = m_stack + m_nCount - nNeed;
    auto d = [a](int i) { return a[i].m_dValue; };
    switch (op) {
    case 1:
        OnHStem(d(0), d(1));
        return 2;
    case 3:
        OnVStem(d(0), d(1));
        return 2;
    case 4:
        // While a flex is being collected, its moves just shift the current point; OnCallOtherSubr
        // records the points and OnFlex draws them.
        if (!m_bFlex)
            OnMoveTo(0, d(0));
        m_cpy += d(0);
        return 1;
    case 5:
        OnLineTo(d(0), d(1));
        m_cpx += d(0);
        m_cpy += d(1);
        return 2;
    case 6:
        OnLineTo(d(0), 0);
        m_cpx += d(0);
        return 1;
    case 7:
        OnLineTo(0, d(0));
        m_cpy += d(0);
        return 1;
    case 8:
        OnCurveTo(d(0), d(1), d(2), d(3), d(4), d(5));
        m_cpx += d(0) + d(2) + d(4);
        m_cpy += d(1) + d(3) + d(5);
        return 6;
    case 9:
        OnClosePath();
        return 0;
    case 10: {
        int const nIndex = a[0].m_nValue;
        // The index goes before the nested run, so that the subroutine finds the caller's
        // remaining operands on top.
        --m_nCount;
        if (nIndex < 0 || nIndex >= m_pFont->m_nSubrs) {
            RUV_LOG_ERROR("Invalid subr no. {:d}", nIndex);
            return eInvalidSubr;
        }
        if (!CanNest())
            return eTooDeep;
        // Whatever the subroutine's own result, the caller goes on after the call.
        Parse(m_pFont->m_pSubrs[nIndex], static_cast<unsigned long>(m_pFont->m_pSubrLengths[nIndex]));
        return 0;
    }
    case 11:
        return eReturn;
    case 13:
        m_sbx = d(0);
        m_sby = 0;
        m_wx = d(1);
        m_wy = 0;
        m_cpx = d(0);
        m_cpy = 0;
        OnSBW(d(0), 0, d(1), 0);
        return 2;
    case 14:
        OnEndChar();
        return 0;
    case 15:
    case 21: {
        double dx = d(0), dy = d(1);
        if (op == 15) {
            RUV_LOG_INFO("Deprecated absolute moveto operator.");
            // Turned into a relative move for the hook: from (100, 50), operands 130 70 become 30
            // 20.
            dx -= m_cpx;
            dy -= m_cpy;
        }
        if (!m_bFlex)
            OnMoveTo(dx, dy);
        m_cpx += dx;
        m_cpy += dy;
        return 2;
    }
    case 22:
        if (!m_bFlex)
            OnMoveTo(d(0), 0);
        m_cpx += d(0);
        return 1;
    case 30:
        OnCurveTo(0, d(0), d(1), d(2), d(3), 0);
        m_cpx += d(1) + d(3);
        m_cpy += d(0) + d(2);
        return 4;
    case 31:
        OnCurveTo(d(0), 0, d(1), d(2), 0, d(3));
        m_cpx += d(0) + d(1);
        m_cpy += d(2) + d(3);
        return 4;
    default:
        break;
    }
    switch (op2) {
    case 0:
        OnDotsection();
        return 0;
    case 1:
        OnVStem3(d(0), d(1), d(2), d(3), d(4), d(5));
        return 6;
    case 2:
        OnHStem3(d(0), d(1), d(2), d(3), d(4), d(5));
        return 6;
    case 6: {
        // Copied out first, because the component programs run by OnSeac push onto this same stack
        // and would overwrite the operands.
        COperand const seac[5] = {a[0], a[1], a[2], a[3], a[4]};
        m_nCount = 0;
        OnSeac(seac[0].m_dValue, seac[1].m_dValue, seac[2].m_dValue, seac[3].m_nValue, seac[4].m_nValue);
        return 0;
    }
    case 7:
        m_sbx = d(0);
        m_sby = d(1);
        m_wx = d(2);
        m_wy = d(3);
        m_cpx = d(0);
        m_cpy = d(1);
        OnSBW(d(0), d(1), d(2), d(3));
        return 4;
    case 12: {
        // The quotient replaces the dividend and one operand is dropped. 7 2 gives 3.5, with 3 as
        // its integer form; a zero divisor gives 0.
        COperand& q = m_stack[m_nCount - 2];
        double const b = d(1);
        q.m_dValue = b == 0 ? 0 : q.m_dValue / b;
        q.m_nValue = IntegerForm(q.m_dValue);
        return 1;
    }
    case 16:
        return CallOtherSubr();
    case 17:
        if (m_nOtherSubrs > 0 && m_nCount < kMaxOperands)
            m_stack[m_nCount++] = m_otherSubrStack[--m_nOtherSubrs];
        OnPop();
        return 0;
    case 33:
        m_cpx = d(0);
        m_cpy = d(1);
        OnSetCP(d(0), d(1));
        return 2;
    default:
        return eFailed;
    }
}

// The othersubr number is on top, its argument count below it, then the arguments. They are taken
// off here, so success returns 0.
int CType1CharStringParser::CallOtherSubr()
{
    int const nNumber = m_stack[m_nCount - 1].m_nValue;
    int const nArgs = m_stack[m_nCount - 2].m_nValue;
    m_nCount -= 2;
    m_nOtherSubrs = 0;
    int const nMasters = m_pFont->m_pMasters ? m_pFont->m_nMasters : 0;
    // Numbers 14 to 18 blend master values into 1, 2, 3, 4 or 6 results. Number 15 with 3 masters
    // needs 2 * 3 = 6 arguments.
    static constexpr int kResults[5] = {1, 2, 3, 4, 6};
    int const nResults = nNumber >= 14 && nNumber <= 18 ? kResults[nNumber - 14] : 0;
    // A negative count, more arguments than the stack holds or than the othersubr stack
    // takes, and a blend short of its values would read past the data: underflows.
    if (nArgs < 0 || nArgs > m_nCount || nArgs > kMaxOtherSubrOperands || nArgs < nResults * nMasters) {
        RUV_LOG_ERROR("Stack underflow");
        m_nCount = 0;
        return eFailed;
    }
    m_nCount -= nArgs;
    std::copy(m_stack + m_nCount, m_stack + m_nCount + nArgs, m_otherSubrStack);
    m_nOtherSubrs = nArgs;
    OnCallOtherSubr(nNumber, nArgs);
    if (nNumber == 0) {
        // pop pop setcurrentpoint yields (x, y): y below x.
        m_otherSubrStack[0] = COperand{IntegerForm(m_cpy), m_cpy};
        m_otherSubrStack[1] = COperand{IntegerForm(m_cpx), m_cpx};
        m_nOtherSubrs = 2;
    } else if (nResults > 0) {
        return Blend(nResults);
    }
    return 0;
}

// Expects the first master's values, then for each result the differences of the other masters
// from it. One result, weights 0.25 and 0.75 and arguments 100 20 give 0.25 * 100 + 0.75 * 120 =
// 115. CallOtherSubr has checked that enough arguments are there.
int CType1CharStringParser::Blend(int nResults)
{
    int const k = m_pFont->m_pMasters ? m_pFont->m_nMasters : 0;
    double const* w = m_pFont->m_pWeightVector;
    COperand const* v = m_otherSubrStack;
    double results[6];
    for (int i = 0; i < nResults; ++i) {
        double sum = 0;
        for (int j = 0; j < k; ++j) {
            double const delta = j == 0 ? 0 : v[nResults + i * (k - 1) + j - 1].m_dValue;
            sum += w[j] * (v[i].m_dValue + delta);
        }
        results[i] = sum;
    }
    // The first result on top, so that the pops leave the results in their order.
    for (int i = 0; i < nResults; ++i) {
        double const r = results[nResults - 1 - i];
        m_otherSubrStack[i] = COperand{IntegerForm(r), r};
    }
    m_nOtherSubrs = nResults;
    return 0;
}

void CType1CharStringParser::OnCallOtherSubr(int nNumber, int)
{
    switch (nNumber) {
    case 1:
        m_bFlex = true;
        m_flexX[0] = m_cpx;
        m_flexY[0] = m_cpy;
        m_nFlexIndex = 1;
        break;
    case 2:
        // Drops a point that comes when the index is 0, outside a flex, and one that would fall
        // past slot 7.
        if (m_nFlexIndex >= 1 && m_nFlexIndex <= 7) {
            m_flexX[m_nFlexIndex] = m_cpx;
            m_flexY[m_nFlexIndex] = m_cpy;
            ++m_nFlexIndex;
        }
        break;
    case 0: {
        // Points a short flex did not record repeat the last one recorded.
        for (int i = std::max(m_nFlexIndex, 1); i < 8; ++i) {
            m_flexX[i] = m_flexX[i - 1];
            m_flexY[i] = m_flexY[i - 1];
        }
        double const* x = m_flexX;
        double const* y = m_flexY;
        // Back to the start of the flex: its moves have already advanced the point, and OnFlex
        // takes steps from where it began.
        m_cpx = x[0];
        m_cpy = y[0];
        OnFlex(x[1] - x[0], y[1] - y[0], x[2] - x[1], y[2] - y[1], x[3] - x[2], y[3] - y[2], x[4] - x[3],
               y[4] - y[3], x[5] - x[4], y[5] - y[4], x[6] - x[5], y[6] - y[5], x[7] - x[6], y[7] - y[6]);
        m_bFlex = false;
        m_nFlexIndex = 0;
        m_cpx = x[7];
        m_cpy = y[7];
        break;
    }
    case 3:
        // Hint replacement is not carried out: the pop and callsubr that follow call
        // subroutine 3, which only returns.
        if (m_nOtherSubrs > 0)
            m_otherSubrStack[0] = COperand{3, 3.0};
        break;
    default:
        break;
    }
}

// Draws the flex as two curves. The first step leads to a reference point off the curve, so it is
// added to the second to reach the first control point.
void CType1CharStringParser::OnFlex(double dx0, double dy0, double dx1, double dy1, double dx2, double dy2,
                                    double dx3, double dy3, double dx4, double dy4, double dx5, double dy5,
                                    double dx6, double dy6)
{
    OnCurveTo(dx0 + dx1, dy0 + dy1, dx2, dy2, dx3, dy3);
    // Slot 4 is where the two curves join. The hook does not advance the point, so it is set
    // before the second curve.
    m_cpx = m_flexX[4];
    m_cpy = m_flexY[4];
    OnCurveTo(dx4, dy4, dx5, dy5, dx6, dy6);
}

bool CType1CharStringParser::ParseGlyph(char const* szName)
{
    int32_t const g = m_pFont->FindGlyph(szName);
    if (g < 0)
        return false;
    Parse(m_pFont->m_pGlyphs[g], static_cast<unsigned long>(m_pFont->m_pGlyphLengths[g]));
    return true;
}

void CType1CharStringParser::OnSeac(double asb, double adx, double ady, int bchar, int achar)
{
    if (!CanNest())
        return;
    // Codes outside the encoding name no component.
    auto component = [](int code) { return code >= 0 && code < 256 ? PDF::g_szGlyph[PDF::g_iStandardEncoding[code]] : nullptr; };
    // Components are found by name through the standard encoding, whatever encoding the font has:
    // code 65 looks for A. One without a name is skipped and the other still runs.
    char const* szBase = component(bchar);
    char const* szAccent = component(achar);
    m_cpx = 0;
    m_cpy = 0;
    if (szBase && *szBase)
        ParseGlyph(szBase);
    m_cpx = adx;
    m_cpy = ady;
    m_sbx += asb;
    if (szAccent && *szAccent)
        ParseGlyph(szAccent);
}

void CType1CharStringParser::OnSBW(double, double, double, double) {}
void CType1CharStringParser::OnSetCP(double, double) {}
void CType1CharStringParser::OnHStem(double, double) {}
void CType1CharStringParser::OnVStem(double, double) {}
void CType1CharStringParser::OnLineTo(double, double) {}
void CType1CharStringParser::OnMoveTo(double, double) {}
void CType1CharStringParser::OnCurveTo(double, double, double, double, double, double) {}
void CType1CharStringParser::OnClosePath() {}
void CType1CharStringParser::OnDotsection() {}
void CType1CharStringParser::OnPop() {}
void CType1CharStringParser::OnEndChar() {}

// Split into single stems, so a class that handles OnHStem gets these too; one that must keep the
// triple together overrides this.
void CType1CharStringParser::OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2)
{
    OnHStem(y0, dy0);
    OnHStem(y1, dy1);
    OnHStem(y2, dy2);
}

void CType1CharStringParser::OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2)
{
    OnVStem(x0, dx0);
    OnVStem(x1, dx1);
    OnVStem(x2, dx2);
}

int CType1CharWidthParser::Parse(unsigned char const* p, unsigned long nLength)
{
    m_nCount = 0;
    m_cpx = m_cpy = 0;
    CType1CharStringParser::Parse(p, nLength);
    return 0;
}

// Side bearing and width are already stored when this is called, so the rest of the program need
// not run.
void CType1CharWidthParser::OnSBW(double, double, double, double)
{
    Stop();
}

} // namespace PFB
