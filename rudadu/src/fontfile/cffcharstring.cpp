// The CFF byte-code reader (DICT operands and Type 2 charstrings), the Type 2
// interpreter, its width parser and the dumper.
#include <rudadu/fontfile/cff.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>

namespace CFF {

namespace {

// The integer form of a computed real: rounded as the decoder does, saturated, NaN as 0.
int32_t Saturate(double d) noexcept
{
    // Only NaN differs from itself. The clamp must come before the cast, since converting a double
    // outside the int32_t range is undefined behaviour.
    if (!(d == d))
        return 0;
    return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// Errors travel as plain int codes; CType2Parser::Run catches them and stores them in m_nError.
[[noreturn]] void Fail(int code)
{
    throw code;
}

} // namespace

// --- the decoder

int CCharStringParser::Get()
{
    // Each byte after a token's first comes through here, so an operand or mask cut off by the end
    // of the data ends in eParser instead of a read past the buffer.
    if (m_nPosition < m_nSize)
        return m_pData[m_nPosition++];
    RUV_LOG_ERROR("Parser error");
    Fail(CType2Parser::eParser);
}

// Each operand is kept in two forms: value serves subroutine numbers and accent character codes,
// real serves coordinates and widths.
void CCharStringParser::Push(int32_t value, double real)
{
    if (m_nCount >= kMaxOperands) {
        // The data stays as it is: every later reader sees the same bytes.
        RUV_LOG_ERROR("Stack overflow");
        m_nCount = 0;
        Fail(CType2Parser::eOverflow);
    }
    m_stack[m_nCount++] = Operand{value, real};
}

// Reads a packed decimal, two nibbles per byte, high one first. m gathers the digits, a counts the
// decimal shift and e the written exponent. Bytes 2a 25 ff give m = 225 and a = -2, so real is
// 2.25 and value is 2.
void CCharStringParser::ReadReal()
{
    int64_t m = 0;
    int32_t a = 0;
    int64_t e = 0;
    bool bNegative = false, bPoint = false, bExponent = false, bNegativeExponent = false;
    bool bEnd = false;
    while (!bEnd) {
        int const b = Get();
        for (int k = 0; k < 2 && !bEnd; ++k) {
            int const nibble = k == 0 ? b >> 4 : b & 15;
            if (nibble <= 9) {
                if (bExponent) {
                    // Saturated: a longer exponent only says "infinite" or "zero".
                    e = std::min<int64_t>(e * 10 + nibble, 100000);
                } else if (m > 0x0CCCCCCCCCCCCCCCLL) {
                    // Further digits are dropped once the mantissa is this large. One before the
                    // point still counts as a factor of ten; one after it changes nothing.
                    if (!bPoint)
                        a = std::min(a + 1, 100000);
                } else {
                    m = m * 10 + nibble;
                    if (bPoint)
                        a = std::max(a - 1, -100000);
                }
            } else if (nibble == 0xa) {
                bPoint = true;
            } else if (nibble == 0xb || nibble == 0xc) {
                bExponent = true;
                bNegativeExponent = nibble == 0xc;
            } else if (nibble == 0xe) {
                bNegative = true;
            } else if (nibble == 0xf) {
                // Ends both loops, so a low nibble after a terminating high nibble is ignored.
                bEnd = true;
            }
        }
    }
    if (bNegative)
        m = -m;
    int64_t const ex = a + (bNegativeExponent ? -e : e);
    // With no scaling left the mantissa is the number itself, so pow and its rounding are avoided.
    // The integer form keeps the low 32 bits.
    if (ex == 0) {
        Push(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m))), static_cast<double>(m));
        return;
    }
    // A huge exponent makes pow return infinity or zero, and zero times infinity is NaN; Saturate
    // turns each of these into a defined integer.
    double const real = static_cast<double>(m) * std::pow(10.0, static_cast<double>(ex));
    Push(Saturate(std::trunc(real + 0.5)), real);
}

// Pushes operands until an operator arrives, then hands the whole stack to OnOperation. The stack
// is not cleared on entry, so a subroutine sees its caller's operands and leaves its own behind.
// Returns the number of operands still on the stack.
int CCharStringParser::Parse(CData& data, bool bDict)
{
    // Puts the reader back on the caller's data on return and on a throw alike. Without it, a
    // charstring could not go on after the call to a subroutine.
    struct CRestore {
        CCharStringParser* p;
        unsigned char* pData;
        uint64_t nSize, nPosition;
        ~CRestore()
        {
            p->m_pData = pData;
            p->m_nSize = nSize;
            p->m_nPosition = nPosition;
        }
    } restore{this, m_pData, m_nSize, m_nPosition};
    m_pData = data.m_pData;
    // A null buffer counts as empty, whatever length it states.
    m_nSize = data.m_pData ? data.m_nLength : 0;
    m_nPosition = 0;
    while (m_nPosition < m_nSize) {
        // Counts one step per operand or operator, for charstrings only. The count runs on across
        // subroutines, which stops short programs that call each other many times over. Only the
        // step that first crosses the limit is logged; later ones fail silently.
        if (!bDict && ++m_nWork > CType2Parser::kMaxWork) {
            if (m_nWork == CType2Parser::kMaxWork + 1)
                RUV_LOG_ERROR("The glyph program runs longer than {:d} bytes", CType2Parser::kMaxWork);
            Fail(CType2Parser::eNesting);
        }
        uint64_t const nStart = m_nPosition;
        int const b0 = m_pData[m_nPosition++];
        // op stays -1 when the token was an operand; the test after the decoding relies on that.
        int op = -1, op2 = 0;
        if (b0 <= 21) {
            op = b0;
            if (b0 == 12)
                op2 = Get();
        } else if (b0 <= 27 || b0 == 31) {
            if (bDict) {
                RUV_LOG_INFO("Operand not supported: {:8d}", b0);
                Fail(CType2Parser::eOperand);
            }
            op = b0;
        } else if (b0 == 28) {
            int const hi = Get();
            int const lo = Get();
            // Big-endian two's complement: bytes ff 38 form 0xff38, which is -200.
            int16_t const v = static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
            Push(v, v);
        } else if (b0 == 29 || b0 == 255) {
            // Byte 29 depends on the mode: a 32-bit integer in a DICT, the global subroutine call
            // in a charstring.
            if (b0 == 29 && !bDict) {
                op = b0;
            } else {
                uint32_t u = 0;
                for (int i = 0; i < 4; ++i)
                    u = u << 8 | static_cast<uint32_t>(Get());
                // After 255 the four bytes are 16.16 fixed point: 00 01 80 00 gives value 1 and
                // real 1.5. The shift rounds down, so -0.5 has value -1.
                auto const v = static_cast<int32_t>(u);
                if (b0 == 29)
                    Push(v, v);
                else
                    Push(v >> 16, v / 65536.0);
            }
        } else if (b0 == 30) {
            if (bDict)
                ReadReal();
            else
                op = b0;
        } else if (b0 <= 246) {
            // One byte covers -107 to 107.
            Push(b0 - 139, b0 - 139);
        } else if (b0 <= 250) {
            // Two bytes cover 108 to 1131, starting where the one-byte form ends: 247 0 is 108 and
            // 250 255 is 768 + 255 + 108 = 1131. The next branch mirrors this for -108 to -1131.
            int const v = (b0 - 247) * 256 + Get() + 108;
            Push(v, v);
        } else {
            int const v = -(b0 - 251) * 256 - Get() - 108;
            Push(v, v);
        }
        if (op < 0) {
            // Remembers where the latest operand's bytes lie, as a half-open range within the
            // current data. Operators leave it unchanged.
            m_pNumberData = m_pData;
            m_nNumberStart = nStart;
            m_nNumberEnd = m_nPosition;
        } else {
            // The handler returns how many operands to drop. Those that change the stack
            // themselves, such as subroutine calls, return 0 so that whatever the nested code left
            // stays in place.
            int const k = OnOperation(op, op2, m_nCount, m_stack);
            m_nCount -= k;
            if (m_nCount < 0) {
                RUV_LOG_ERROR("Stack underflow");
                m_nCount = 0;
                Fail(CType2Parser::eUnderflow);
            }
        }
    }
    return m_nCount;
}

// --- the Type 2 interpreter

int CType2Parser::Run(CData& data, int glyph, bool bResetWidth)
{
    m_nGlyph = glyph;
    m_nError = 0;
    // The default width is set first and holds unless a width operand reaches OnWidth. A global
    // subroutine run by itself keeps the previous width.
    if (bResetWidth && m_pDictionary)
        m_dWidth = m_pDictionary->GetFontDict(glyph)->m_dDefaultWidthX;
    m_nStems = 0;
    m_bPathOpen = false;
    m_nCount = 0;
    m_x = m_y = 0;
    // Only the outermost run resets the step count, so accent components interpreted from within a
    // glyph share its budget.
    if (m_nDepth == 0)
        m_nWork = 0;
    // The destructor lowers the depth even when an error is thrown, so the parser can be used
    // again after a failed glyph.
    struct CLevel {
        int32_t& n;
        explicit CLevel(int32_t& r) : n(r) { ++n; }
        ~CLevel() { --n; }
    } level(m_nDepth);
    try {
        // This run has already been counted, hence the + 1. It allows the same greatest depth as
        // the check in CallSubr, which comes before its increment.
        if (m_nDepth > kMaxNesting + 1) {
            RUV_LOG_ERROR("Subroutines or accents nested deeper than {:d} levels", kMaxNesting);
            Fail(eNesting);
        }
        return CCharStringParser::Parse(data, false);
    } catch (int code) {
        // Code 0 also arrives here: the width parser throws it to stop early, and m_nError then
        // reads as success.
        m_nError = code;
        return 0;
    }
}

int CType2Parser::Parse(int glyph)
{
    // A rejected index sets only the error; m_dWidth and the other state still belong to the
    // previous glyph.
    if (!m_pDictionary || glyph < 0 || glyph >= m_pDictionary->m_CharStrings.m_nCount) {
        m_nError = eParser;
        return 0;
    }
    return Run(m_pDictionary->m_CharStrings[glyph], glyph, true);
}

int CType2Parser::ParseGSubr(int index)
{
    CCFF* pOwner = m_pDictionary ? m_pDictionary->m_pOwner : nullptr;
    if (!pOwner || index < 0 || index >= pOwner->m_GlobalSubrs.m_nCount) {
        m_nError = eSubr;
        return 0;
    }
    return Run(pOwner->m_GlobalSubrs[index], index, false);
}

void CType2Parser::Close()
{
    // Only drawing operators set the flag, so consecutive moves produce no empty closepath.
    if (m_bPathOpen) {
        OnClosePath();
        m_bPathOpen = false;
    }
}

void CType2Parser::CallSubr(CIndex const& subrs, bool bGlobal)
{
    if (m_nCount <= 0) {
        RUV_LOG_ERROR("Stack underflow");
        m_nCount = 0;
        Fail(eUnderflow);
    }
    int const n = subrs.m_nCount;
    // Subroutine numbers are stored with a bias that depends on the size of the index, so that
    // short operands reach more entries. With 500 entries, operand -107 selects entry 0; with
    // 2000, operand -1131 does.
    int const bias = n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
    // The sum is 64 bits wide because a large operand plus the bias could overflow an int. The
    // number is popped here, so the subroutine sees only the operands below it.
    int64_t const index = static_cast<int64_t>(bias) + m_stack[--m_nCount].value;
    if (index < 0 || index >= n) {
        RUV_LOG_ERROR("Invalid subr no. {:8d}", index);
        Fail(eSubr);
    }
    if (m_nDepth > kMaxNesting) {
        RUV_LOG_ERROR("Subroutines or accents nested deeper than {:d} levels", kMaxNesting);
        Fail(eNesting);
    }
    if (bGlobal)
        OnCallGSubr(static_cast<int>(index));
    else
        OnCallSubr(static_cast<int>(index));
    ++m_nDepth;
    struct CLevel {
        int32_t& n;
        ~CLevel() { --n; }
    } level{m_nDepth};
    // Goes straight to the decoder and not through Run, which would clear the operands, stem count
    // and pen position that the subroutine must share. Errors pass up to the enclosing Run.
    CCharStringParser::Parse(subrs[static_cast<int32_t>(index)], false);
}

// Each edge is relative to the end of the stem before it: operands 10 20 30 40 give stems at 10
// with width 20 and at 60 with width 40. The first edge counts from 0 in every operator.
void CType2Parser::Stems(bool bHorizontal, int nFirst, int nCount, Operand const* s)
{
    double pos = 0;
    for (int i = nFirst; i + 1 < nCount; i += 2) {
        if (m_nStems >= kMaxStems) {
            RUV_LOG_ERROR("More than {:d} stem hints", kMaxStems);
            Fail(eStems);
        }
        double const edge = pos + s[i].real;
        double const width = s[i + 1].real;
        if (bHorizontal)
            OnHStem(edge, width);
        else
            OnVStem(edge, width);
        // Both directions share one counter, because a mask holds one bit for each stem of either
        // kind.
        ++m_nStems;
        pos = edge + width;
    }
}

void CType2Parser::Mask(bool bHint, int nCount, Operand const* s)
{
    int nFirst = 0;
    if (nCount & 1) {
        OnWidth(s[0].real);
        nFirst = 1;
    }
    // Operands still waiting at a mask operator are vertical stems without an operator of their
    // own. They must be counted before the mask length is worked out.
    Stems(false, nFirst, nCount, s);
    // The mask follows the operator inline, rounded up to whole bytes: 10 stems take 2. It must be
    // consumed here, or Parse would decode it as operators.
    int const nBytes = (m_nStems + 7) / 8;
    unsigned char* mask = bHint ? m_hintMask : m_cntrMask;
    for (int i = 0; i < nBytes; ++i)
        mask[i] = static_cast<unsigned char>(Get());
    if (bHint)
        OnHintMask(mask, nBytes);
    else
        OnCntrMask(mask, nBytes);
}

// Brings the four flex operators to one form: six dx, dy pairs and a last value, which operator 35
// reads from its operands and the others set to 50.
void CType2Parser::Flex(int op2, int n, Operand const* s)
{
    m_bPathOpen = true;
    auto d = [s](int i) { return s[i].real; };
    double v[13];
    switch (op2) {
    case 34:
        if (n < 7)
            return;
        {
            // The fifth dy is -d(2), which undoes the only vertical step and brings the curve back
            // to its starting height.
            double const t[13] = {d(0), 0, d(1), d(2), d(3), 0, d(4), 0, d(5), -d(2), d(6), 0, 50};
            std::copy(t, t + 13, v);
        }
        break;
    case 35:
        if (n < 13)
            return;
        for (int i = 0; i < 13; ++i)
            v[i] = d(i);
        break;
    case 36:
        if (n < 9)
            return;
        {
            // The last dy cancels the sum of the other vertical steps, so the end is level with
            // the start.
            double const t[13] = {d(0), d(1), d(2), d(3), d(4), 0, d(5), 0, d(6), d(7), d(8),
                                  -(d(1) + d(3) + d(7)), 50};
            std::copy(t, t + 13, v);
        }
        break;
    default: {
        if (n < 11)
            return;
        double dx = 0, dy = 0;
        for (int i = 0; i < 10; i += 2) {
            dx += d(i);
            dy += d(i + 1);
        }
        for (int i = 0; i < 10; ++i)
            v[i] = d(i);
        // The final operand runs along the longer direction of the first five steps, and the other
        // coordinate returns to its start. With sums dx = 100 and dy = 5, the last step is d(10),
        // -5.
        if (std::fabs(dx) > std::fabs(dy)) {
            v[10] = d(10);
            v[11] = -dy;
        } else {
            v[10] = -dx;
            v[11] = d(10);
        }
        v[12] = 50;
        break;
    }
    }
    OnFlex(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
    // The pen moves only after the hook returns, as for lines and curves, so OnFlex sees the
    // starting point.
    m_x += v[0] + v[2] + v[4] + v[6] + v[8] + v[10];
    m_y += v[1] + v[3] + v[5] + v[7] + v[9] + v[11];
}

// Operands are read from the bottom of the stack, s[0] being the oldest. Hooks receive relative
// steps and run before m_x and m_y advance; the dumper depends on this order to print absolute
// positions.
int CType2Parser::OnOperation(int op, int op2, int n, Operand* s)
{
    auto d = [s](int i) { return s[i].real; };
    auto line = [this](double dx, double dy) {
        m_bPathOpen = true;
        OnLineTo(dx, dy);
        m_x += dx;
        m_y += dy;
    };
    auto curve = [this](double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
        m_bPathOpen = true;
        OnCurveTo(dx1, dy1, dx2, dy2, dx3, dy3);
        m_x += dx1 + dx2 + dx3;
        m_y += dy1 + dy2 + dy3;
    };
    auto move = [this](double dx, double dy) {
        Close();
        OnMoveTo(dx, dy);
        m_x += dx;
        m_y += dy;
    };
    auto need = [this](int nHave, int nNeed) {
        if (nHave < nNeed) {
            RUV_LOG_ERROR("Stack underflow");
            m_nCount = 0;
            Fail(eUnderflow);
        }
    };
    switch (op) {
    case 1: case 18: case 3: case 23: {
        int nFirst = 0;
        // Stem operands come in pairs, so an odd count means that a width stands in front. The
        // moves and endchar likewise detect a width by one operand too many.
        if (n & 1) {
            OnWidth(d(0));
            nFirst = 1;
        }
        Stems(op == 1 || op == 18, nFirst, n, s);
        return n;
    }
    case 4: case 22: {
        int i = 0;
        if (n > 1) {
            OnWidth(d(0));
            i = 1;
        }
        need(n - i, 1);
        if (op == 4)
            move(0, d(i));
        else
            move(d(i), 0);
        return n;
    }
    case 21: {
        int i = 0;
        if (n > 2) {
            OnWidth(d(0));
            i = 1;
        }
        need(n - i, 2);
        move(d(i), d(i + 1));
        return n;
    }
    case 5:
        for (int i = 0; i + 1 < n; i += 2)
            line(d(i), d(i + 1));
        return n;
    case 6: case 7: {
        bool bHorizontal = op == 6;
        // Directions alternate with each operand: operator 6 starts horizontally, operator 7
        // vertically.
        for (int i = 0; i < n; ++i, bHorizontal = !bHorizontal) {
            if (bHorizontal)
                line(d(i), 0);
            else
                line(0, d(i));
        }
        return n;
    }
    case 8:
        for (int i = 0; i + 6 <= n; i += 6)
            curve(d(i), d(i + 1), d(i + 2), d(i + 3), d(i + 4), d(i + 5));
        return n;
    case 10:
    case 29: {
        // Local subroutines belong to the font dictionary of the current glyph. If there is none,
        // the empty index makes CallSubr fail with eSubr.
        CDictionary* pDict = m_pDictionary ? m_pDictionary->GetFontDict(m_nGlyph) : nullptr;
        CCFF* pOwner = m_pDictionary ? m_pDictionary->m_pOwner : nullptr;
        static CIndex const empty;
        CIndex const& subrs = op == 10 ? (pDict ? pDict->m_Subrs : empty) : (pOwner ? pOwner->m_GlobalSubrs : empty);
        CallSubr(subrs, op == 29);
        return 0;
    }
    case 11:
        return 0;
    case 14: {
        if (n <= 3) {
            if (n >= 1)
                OnWidth(d(0));
            Close();
            OnEndChar();
            return n;
        }
        int i = 0;
        if (n >= 5) {
            OnWidth(d(0));
            i = 1;
        }
        // Four operands, or five with a width, ask for an accented character built from two
        // others. They are copied first because s points into the stack that the components may
        // overwrite.
        Operand const a[4] = {s[i], s[i + 1], s[i + 2], s[i + 3]};
        // The components may be interpreted on this same stack.
        m_nCount = 0;
        OnSeac(0, a[0].real, a[1].real, a[2].value, a[3].value);
        return 0;
    }
    case 19: case 20:
        Mask(op == 19, n, s);
        return n;
    case 24: {
        int i = 0;
        if (n >= 8) {
            // Eight must remain, six for the curve and two for the closing line: 14 operands make
            // two curves and a line from d(12), d(13).
            for (; i + 8 <= n; i += 6)
                curve(d(i), d(i + 1), d(i + 2), d(i + 3), d(i + 4), d(i + 5));
        }
        if (i + 2 <= n)
            line(d(i), d(i + 1));
        return n;
    }
    case 25: {
        int i = 0;
        // The reverse arrangement: lines are taken while a full curve still remains after them, so
        // 10 operands make two lines and a curve.
        for (; i + 8 <= n; i += 2)
            line(d(i), d(i + 1));
        if (i + 6 <= n)
            curve(d(i), d(i + 1), d(i + 2), d(i + 3), d(i + 4), d(i + 5));
        return n;
    }
    case 26: case 27: {
        int i = 0;
        double first = 0;
        // An odd operand in front is the cross-direction start step of the first curve only, so
        // first is cleared after one round.
        if (n & 1) {
            first = d(0);
            i = 1;
        }
        for (; i + 4 <= n; i += 4) {
            if (op == 26)
                curve(first, d(i), d(i + 1), d(i + 2), 0, d(i + 3));
            else
                curve(d(i), first, d(i + 1), d(i + 2), d(i + 3), 0);
            first = 0;
        }
        return n;
    }
    case 30: case 31: {
        bool bVertical = op == 30;
        for (int i = 0; i + 4 <= n; i += 4, bVertical = !bVertical) {
            // A fifth operand left at the last curve gives its end step in the other direction.
            // With 9 operands the first curve has last = 0 and the second takes d(8).
            double const last = n - i == 5 ? d(i + 4) : 0;
            if (bVertical)
                curve(0, d(i), d(i + 1), d(i + 2), d(i + 3), last);
            else
                curve(d(i), 0, d(i + 1), d(i + 2), last, d(i + 3));
        }
        return n;
    }
    case 12:
        switch (op2) {
        case 0:
            return n;
        case 3: case 4: case 5: case 9: case 10: case 11: case 12: case 14: case 15: case 18: case 20: case 21:
        // These are logged and their operands discarded; no result is pushed.
        case 22: case 23: case 24: case 26: case 27: case 28: case 29: case 30:
            RUV_LOG_INFO("Operator not supported: 12 {:8d}", op2);
            return n;
        case 34: case 35: case 36: case 37:
            Flex(op2, n, s);
            return n;
        default:
            RUV_LOG_INFO("Unknown operator: 12 {:8d}", op2);
            return n;
        }
    default:
        RUV_LOG_INFO("Operator not supported: {:8d}", op);
        return n;
    }
}

void CType2Parser::OnWidth(double w)
{
    CDictionary* p = m_pDictionary ? m_pDictionary->GetFontDict(m_nGlyph) : nullptr;
    // The operand is a difference from the nominal width of the glyph's font dictionary, or from 0
    // if there is none.
    m_dWidth = (p ? p->m_dNominalWidthX : 0) + w;
}

// The empty hooks let a derived class override just the events it needs, while the base keeps the
// pen position, stems and width up to date.
void CType2Parser::OnVStem(double, double) {}
void CType2Parser::OnHStem(double, double) {}
void CType2Parser::OnHintMask(unsigned char const*, int) {}
void CType2Parser::OnCntrMask(unsigned char const*, int) {}
void CType2Parser::OnLineTo(double, double) {}
void CType2Parser::OnMoveTo(double, double) {}
void CType2Parser::OnCurveTo(double, double, double, double, double, double) {}
void CType2Parser::OnClosePath() {}
void CType2Parser::OnCallGSubr(int) {}
void CType2Parser::OnCallSubr(int) {}
void CType2Parser::OnReturn() {}
void CType2Parser::OnEndChar() {}
void CType2Parser::OnSeac(double, double, double, int, int) {}

void CType2Parser::OnFlex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4,
                          double dy4, double dx5, double dy5, double dx6, double dy6, double)
{
    // The second curve must start from the joint, so the pen advances between the two calls. It is
    // then put back, because Flex adds the whole displacement itself.
    double const x = m_x, y = m_y;
    OnCurveTo(dx1, dy1, dx2, dy2, dx3, dy3);
    m_x += dx1 + dx2 + dx3;
    m_y += dy1 + dy2 + dy3;
    OnCurveTo(dx4, dy4, dx5, dy5, dx6, dy6);
    m_x = x;
    m_y = y;
}

// --- the width parser

int CType2WidthParser::Parse(int glyph)
{
    // The result is left in m_dWidth. A glyph without a width operand is interpreted to its end
    // and keeps the default.
    CType2Parser::Parse(glyph);
    return 0;
}

void CType2WidthParser::OnWidth(double w)
{
    CType2Parser::OnWidth(w);
    // Skips the rest of the glyph once the width is known; the catch in Run takes it as error code
    // 0.
    throw 0;
}

// --- the dumper

void CType2Dumper::OnWidth(double w)
{
    // The base call comes first because it computes the m_dWidth printed below.
    CType2Parser::OnWidth(w);
    std::fprintf(m_pFile, "width     %8.3lf\n", m_dWidth);
}

void CType2Dumper::OnHStem(double y, double dy)
{
    std::fprintf(m_pFile, "hstem     %8.3lf %8.3lf\n", y, dy);
}

void CType2Dumper::OnVStem(double x, double dx)
{
    std::fprintf(m_pFile, "vstem     %8.3lf %8.3lf\n", x, dx);
}

void CType2Dumper::OnMoveTo(double dx, double dy)
{
    double const x = m_x + dx, y = m_y + dy;
    // The printed name follows the deltas and not the operator read: a general move with dy = 0
    // appears as hmoveto, as does a move of zero length.
    if (dy == 0)
        std::fprintf(m_pFile, "hmoveto   %8.3lf\n", x);
    else if (dx != 0)
        std::fprintf(m_pFile, "rmoveto   %8.3lf %8.3lf\n", x, y);
    else
        std::fprintf(m_pFile, "vmoveto   %8.3lf\n", y);
}

void CType2Dumper::OnLineTo(double dx, double dy)
{
    double const x = m_x + dx, y = m_y + dy;
    if (dy == 0)
        std::fprintf(m_pFile, "hlineto   %8.3lf\n", x);
    else if (dx != 0)
        std::fprintf(m_pFile, "rlineto   %8.3lf %8.3lf\n", x, y);
    else
        std::fprintf(m_pFile, "vlineto   %8.3lf\n", y);
}

void CType2Dumper::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    // Each point builds on the one before it, so the output shows absolute positions although the
    // arguments are steps.
    double const x1 = m_x + dx1, y1 = m_y + dy1;
    double const x2 = x1 + dx2, y2 = y1 + dy2;
    double const x3 = x2 + dx3, y3 = y2 + dy3;
    // Named by its end tangents: a vertical start with a horizontal end, or the reverse. A curve
    // that fits both is printed as vhcurveto, which is tested first.
    char const* szName = dx1 == 0 && dy3 == 0 ? "vhcurveto" : dy1 == 0 && dx3 == 0 ? "hvcurveto" : "rrcurveto";
    std::fprintf(m_pFile, "%s %8.3lf %8.3lf %8.3lf %8.3lf %8.3lf %8.3lf\n", szName, x1, y1, x2, y2, x3, y3);
}

void CType2Dumper::OnClosePath()
{
    std::fprintf(m_pFile, "closepath\n");
}

void CType2Dumper::OnEndChar()
{
    std::fprintf(m_pFile, "endchar\n");
}

// Prints the two character codes without interpreting the components, so their outlines do not
// appear in the dump.
void CType2Dumper::OnSeac(double asb, double adx, double ady, int bchar, int achar)
{
    std::fprintf(m_pFile, "seac      %8.3lf %8.3lf %8.3lf %d %d\n", asb, adx, ady, bchar, achar);
}

} // namespace CFF
