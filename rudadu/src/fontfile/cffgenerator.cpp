// The CFF byte-code writer (DICT, Type 2 and Type 1 dialects) and the glyph program
// converters between Type 1 and Type 2.
#include <rudadu/fontfile/cff.h>

#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace CFF {

// --- the generator

CCharStringGenerator::CCharStringGenerator(CData& data, bool bDict, bool bType2)
    : m_pData(&data), m_bDict(bDict), m_bType2(bType2)
{
    // The buffer starts at 8192 bytes. Until Finish() runs, m_nLength is its capacity, while
    // m_nPosition counts the bytes written.
    data.Alloc(8192);
}

// Appends one byte, whether an operator or part of an operand. A full buffer doubles, say from
// 8192 to 16384, and the floor of 16 lets a buffer of length zero grow too. Writing goes on at
// m_nPosition after Alloc(), so the earlier bytes must survive the resize.
void CCharStringGenerator::PutOp(int b)
{
    if (m_nPosition >= m_pData->m_nLength) {
        uint64_t const nOld = m_pData->m_nLength;
        m_pData->Alloc(std::max<uint64_t>(nOld * 2, 16));
    }
    m_pData->m_pData[m_nPosition++] = static_cast<unsigned char>(b);
}

// Cuts the buffer down to the bytes written. It has to run after the last PutOp(), because the
// converters take m_nLength as the length of the finished program.
void CCharStringGenerator::Finish()
{
    m_pData->Alloc(m_nPosition);
}

// Picks the shortest form the dialect has. One byte covers -107 to 107 as 32 to 246. Two bytes
// cover magnitudes 108 to 1131: 1000 leaves 892 after the bias, which is 3 * 256 + 124, so it
// becomes 250 124, and -1000 becomes 254 124. Wider values depend on the dialect, since the same
// prefix byte means different things in a DICT, a Type 1 and a Type 2 program.
void CCharStringGenerator::PutOpnd(int v)
{
    // The DICT flag takes precedence: with it set the output does not count as Type 1, whatever
    // m_bType2 says.
    bool const bType1 = !m_bDict && !m_bType2;
    if (v >= -107 && v <= 107) {
        PutOp(v + 139);
    } else if (v >= 108 && v <= 1131) {
        PutOp(247 + ((v - 108) >> 8));
        PutOp((v - 108) & 0xff);
    } else if (v >= -1131 && v <= -108) {
        PutOp(251 + ((-v - 108) >> 8));
        PutOp((-v - 108) & 0xff);
    } else if (!bType1 && (m_bDict || (v >= -32768 && v <= 32767))) {
        if (v >= -32768 && v <= 32767) {
            PutOp(28);
            PutOp(v >> 8 & 0xff);
            PutOp(v & 0xff);
        } else {
            // Prefix 29 with four bytes is a DICT form. In a Type 2 charstring 29 is the callgsubr
            // operator, so the enclosing test admits nothing wider than 16 bits there.
            auto const u = static_cast<uint32_t>(v);
            PutOp(29);
            PutOp(static_cast<int>(u >> 24));
            PutOp(static_cast<int>(u >> 16 & 0xff));
            PutOp(static_cast<int>(u >> 8 & 0xff));
            PutOp(static_cast<int>(u & 0xff));
        }
    } else if (bType1) {
        // In Type 1, 255 introduces a 32-bit integer, whereas a Type 2 charstring reads the four
        // bytes after it as 16.16 fixed point. Type 1 has no 28 form, so 1132 already takes five
        // bytes: 255 0 0 4 108.
        auto const u = static_cast<uint32_t>(v);
        PutOp(255);
        PutOp(static_cast<int>(u >> 24));
        PutOp(static_cast<int>(u >> 16 & 0xff));
        PutOp(static_cast<int>(u >> 8 & 0xff));
        PutOp(static_cast<int>(u & 0xff));
    } else {
        // A Type 2 charstring has no wider integer: the operand is kept, clamped, so that
        // the operators after it still find their operands.
        RUV_LOG_ERROR("PutOpnd() failed.");
        int const c = v < 0 ? -32768 : 32767;
        PutOp(28);
        PutOp(c >> 8 & 0xff);
        PutOp(c & 0xff);
    }
}

// Writes a DICT real: prefix 30, then two nibbles to a byte, with digits as themselves, a for the
// point, e for the minus sign and f as the end mark. The text ".5" gives a5 ff. Leading zeros are
// dropped when no sign precedes them, so "-0.5" keeps its zero and gives e0 a5 ff.
void CCharStringGenerator::PutReal(double x)
{
    char text[512];
    PDF::CGenerator::sprintf(text, "%f", x);
    char const* p = text;
    while (*p == '0')
        ++p;
    // The high nibble waiting for its partner, or -1 when the next character starts a new byte.
    int nHigh = -1;
    PutOp(30);
    for (;; ++p) {
        char const c = *p;
        int const nibble = c >= '0' && c <= '9' ? c - '0' : c == '.' ? 0xa : c == '-' ? 0xe : 0xf;
        if (nHigh < 0) {
            nHigh = nibble;
        } else {
            PutOp(nHigh << 4 | nibble);
            nHigh = -1;
        }
        // The test comes after the nibble step so that the terminating null is written too, as the
        // end mark f.
        if (!c)
            break;
    }
    // After an even count of characters the end mark falls in the high half, and a second f fills
    // up the byte.
    if (nHigh >= 0)
        PutOp(nHigh << 4 | 0xf);
}

void CCharStringGenerator::PutOpnd(double x)
{
    // NaN becomes 0 and the infinities become the int limits, so the arithmetic below works on
    // finite numbers.
    if (!std::isfinite(x))
        x = std::isnan(x) ? 0 : (x > 0 ? 2147483647.0 : -2147483648.0);
    double const r = std::floor(x + 0.5);
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined.
    auto integer = [](double d) { return static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0)); };
    if (std::fabs(x - r) < 1e-7) {
        PutOpnd(integer(r));
        return;
    }
    bool const bFixedRange = x >= -32768 && x <= 32767;
    if (m_bDict) {
        if (m_bType2 && bFixedRange) {
            auto const u = static_cast<uint32_t>(static_cast<int32_t>(x * 65536));
            PutOp(255);
            PutOp(static_cast<int>(u >> 24));
            PutOp(static_cast<int>(u >> 16 & 0xff));
            PutOp(static_cast<int>(u >> 8 & 0xff));
            PutOp(static_cast<int>(u & 0xff));
        } else {
            PutReal(x);
        }
    } else if (m_bType2) {
        if (bFixedRange) {
            // 16.16 fixed point: 0.5 becomes 32768, written as 255 0 0 128 0. The cast goes
            // through int32_t first, as a negative double has no defined conversion to uint32_t;
            // -0.25 becomes -16384 and then ff ff c0 00. The range check keeps the product within
            // 32 bits.
            auto const u = static_cast<uint32_t>(static_cast<int32_t>(x * 65536));
            PutOp(255);
            PutOp(static_cast<int>(u >> 24));
            PutOp(static_cast<int>(u >> 16 & 0xff));
            PutOp(static_cast<int>(u >> 8 & 0xff));
            PutOp(static_cast<int>(u & 0xff));
        } else {
            // Type 2 charstrings have no real-number form: the integer, clamped.
            PutOpnd(integer(r));
        }
    } else {
        // Type 1 has no fractional operand, so the value is written as a quotient with the div
        // operator, 12 12. The divisor is chosen to keep the numerator within 32000: 2.5 gives
        // 32000 12800 div, and 0.5 meets the cap on the divisor and gives 16000 32000 div. From a
        // magnitude of 16000 or so the divisor falls to 1, and the rounded integer is written
        // instead. Zero cannot reach the division, as it leaves through the integer branch above.
        int f = static_cast<int>(std::min(32000.0 / std::fabs(x), 2147483647.0));
        if (f > 1) {
            f = std::min(f, 32000);
            PutOpnd(static_cast<int>(f * x));
            PutOpnd(f);
            PutOp(12);
            PutOp(12);
        } else {
            PutOpnd(integer(r));
        }
    }
}

// Uses rmoveto (21), or vmoveto (4) or hmoveto (22) when one delta is zero. The codes are the same
// in Type 1 and Type 2. A move by (0, 0) still writes "0 hmoveto", so the subpath gets its
// starting operator.
void CCharStringGenerator::Move(double dx, double dy)
{
    if (dy != 0 && dx != 0) {
        PutOpnd(dx);
        PutOpnd(dy);
        PutOp(21);
    } else if (dy != 0) {
        PutOpnd(dy);
        PutOp(4);
    } else {
        PutOpnd(dx);
        PutOp(22);
    }
}

// The same choice for lines: rlineto (5), vlineto (7) or hlineto (6). A zero-length line is
// written as hlineto with operand 0.
void CCharStringGenerator::Line(double dx, double dy)
{
    if (dy != 0 && dx != 0) {
        PutOpnd(dx);
        PutOpnd(dy);
        PutOp(5);
    } else if (dy != 0) {
        PutOpnd(dy);
        PutOp(7);
    } else {
        PutOpnd(dx);
        PutOp(6);
    }
}

// A curve that starts vertical and ends horizontal fits vhcurveto (30), and the reverse fits
// hvcurveto (31). Both save the two operands that are known to be zero. Any other curve takes the
// six operands of rrcurveto (8).
void CCharStringGenerator::Curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    if (dx1 == 0 && dy3 == 0) {
        PutOpnd(dy1);
        PutOpnd(dx2);
        PutOpnd(dy2);
        PutOpnd(dx3);
        PutOp(30);
    } else if (dy1 == 0 && dx3 == 0) {
        PutOpnd(dx1);
        PutOpnd(dx2);
        PutOpnd(dy2);
        PutOpnd(dy3);
        PutOp(31);
    } else {
        for (double d : {dx1, dy1, dx2, dy2, dx3, dy3})
            PutOpnd(d);
        PutOp(8);
    }
}

// hstem is 1 and vstem is 3. The edge goes out as given, so callers must already have it in the
// coordinates of the target dialect.
void CCharStringGenerator::Stem(bool bHorizontal, double edge, double width)
{
    PutOpnd(edge);
    PutOpnd(width);
    PutOp(bHorizontal ? 1 : 3);
}

// --- Type 2 to Type 1

int CType2ToType1Converter::Parse(int glyph, unsigned char*& out, unsigned long& nLength)
{
    // Any earlier buffer in out is released first, so the caller must pass null or a pointer from
    // malloc.
    std::free(out);
    out = nullptr;
    nLength = 0;
    // The glyph's own advance goes into hsbw: its width operand, else defaultWidthX.
    CType2WidthParser widths(m_pDictionary);
    // The width is read in a pass of its own because hsbw must stand first in a Type 1 program,
    // before the outline callbacks write anything. It is written with a sidebearing of 0, and the
    // cast drops any fraction of the width.
    widths.Parse(glyph);
    CData buffer;
    CCharStringGenerator generator(buffer, false, false);
    m_pGenerator = &generator;
    generator.PutOpnd(0);
    generator.PutOpnd(static_cast<int>(std::clamp(widths.m_dWidth, -2147483648.0, 2147483647.0)));
    generator.PutOp(13);
    // The interpreter now calls the On... methods below, which write through m_pGenerator. That
    // pointer refers to a local object, so it is cleared once the program is complete.
    int const nResult = CType2Parser::Parse(glyph);
    generator.Finish();
    m_pGenerator = nullptr;
    // The extra byte holds a terminating zero that nLength does not count, and it keeps the
    // request above zero bytes for an empty program. The caller frees the result with free().
    out = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(buffer.m_nLength) + 1));
    if (!out)
        RUV::ThrowMemoryAllocateError();
    if (buffer.m_nLength)
        std::memcpy(out, buffer.m_pData, static_cast<std::size_t>(buffer.m_nLength));
    out[buffer.m_nLength] = 0;
    nLength = static_cast<unsigned long>(buffer.m_nLength);
    return nResult;
}

void CType2ToType1Converter::OnVStem(double x, double dx)
{
    m_pGenerator->Stem(false, x, dx);
}

void CType2ToType1Converter::OnHStem(double y, double dy)
{
    m_pGenerator->Stem(true, y, dy);
}

void CType2ToType1Converter::OnLineTo(double dx, double dy)
{
    m_pGenerator->Line(dx, dy);
}

void CType2ToType1Converter::OnMoveTo(double dx, double dy)
{
    m_pGenerator->Move(dx, dy);
}

void CType2ToType1Converter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    m_pGenerator->Curve(dx1, dy1, dx2, dy2, dx3, dy3);
}

// Type 1 has an explicit closepath operator, 9. Type 2 closes subpaths implicitly and has no
// operator to pass on here.
void CType2ToType1Converter::OnClosePath()
{
    m_pGenerator->PutOp(9);
}

void CType2ToType1Converter::OnEndChar()
{
    m_pGenerator->PutOp(14);
}

// Writes the five-operand Type 1 seac, 12 6. bchar and achar are StandardEncoding codes, not glyph
// indices.
void CType2ToType1Converter::OnSeac(double asb, double adx, double ady, int bchar, int achar)
{
    CCharStringGenerator& g = *m_pGenerator;
    g.PutOpnd(asb);
    g.PutOpnd(adx);
    g.PutOpnd(ady);
    g.PutOpnd(bchar);
    g.PutOpnd(achar);
    g.PutOp(12);
    g.PutOp(6);
}

// Spells a flex as the Type 1 sequence: subroutine 1 opens it, seven moves each followed by
// subroutine 2 record the points, and subroutine 0 closes it with a flex height of 50 and the
// absolute end point. The font that receives the program needs the standard subroutines 0 to 2.
// The depth passed in last is not used.
void CType2ToType1Converter::OnFlex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3,
                                    double dx4, double dy4, double dx5, double dy5, double dx6, double dy6, double)
{
    CCharStringGenerator& g = *m_pGenerator;
    double const dx[6] = {dx1, dx2, dx3, dx4, dx5, dx6};
    double const dy[6] = {dy1, dy2, dy3, dy4, dy5, dy6};
    double sx = 0, sy = 0;
    for (int i = 0; i < 6; ++i) {
        sx += dx[i];
        sy += dy[i];
    }
    auto point = [&g](double x, double y) {
        g.PutOpnd(x);
        g.PutOpnd(y);
        g.PutOp(21);
        g.PutOpnd(2);
        g.PutOp(10);
    };
    g.PutOpnd(1);
    g.PutOp(10);
    // The first of the seven points is a reference point, set here at half the total displacement.
    // The next move subtracts it again, so the sum is unchanged: with a total of (100, 0) and dx1
    // of 10, the moves start with 50 and -40.
    double const rx = sx / 2, ry = sy / 2;
    point(rx, ry);
    point(dx1 - rx, dy1 - ry);
    for (int i = 1; i < 6; ++i)
        point(dx[i], dy[i]);
    g.PutOpnd(50);
    // Subroutine 0 takes an absolute position, so the sums are added to m_x and m_y, taken as the
    // point where the flex starts.
    g.PutOpnd(m_x + sx);
    g.PutOpnd(m_y + sy);
    g.PutOpnd(0);
    g.PutOp(10);
}

// --- Type 2 to Type 2

int CType2ToType2Converter::Parse(int glyph)
{
    // A bad index sets m_nError and returns 0 without touching m_output, so callers have to look
    // at m_nError.
    if (!m_pDictionary || glyph < 0 || glyph >= m_pDictionary->m_CharStrings.m_nCount) {
        m_nError = eParser;
        return 0;
    }
    // A generator that is already set means a nested call, as CType2SeacReplacer makes for
    // components. The glyph is then appended to the program in progress, and the outer call does
    // the finishing.
    if (m_pGenerator)
        return Run(m_pDictionary->m_CharStrings[glyph], glyph, true);
    CCharStringGenerator generator(m_output, false, true);
    m_pGenerator = &generator;
    int nResult = 0;
    try {
        nResult = Run(m_pDictionary->m_CharStrings[glyph], glyph, true);
    } catch (...) {
        // The generator dies with this frame. Were the pointer left set, the next Parse() would
        // take the nested branch and write through it.
        m_pGenerator = nullptr;
        throw;
    }
    generator.Finish();
    m_pGenerator = nullptr;
    return nResult;
}

// A Type 2 width stands in front of the operands of the first operator, so this has to be called
// before any other callback writes.
void CType2ToType2Converter::OnWidth(double w)
{
    m_pGenerator->PutOpnd(w);
}

void CType2ToType2Converter::OnVStem(double x, double dx)
{
    m_pGenerator->Stem(false, x, dx);
}

void CType2ToType2Converter::OnHStem(double y, double dy)
{
    m_pGenerator->Stem(true, y, dy);
}

void CType2ToType2Converter::OnLineTo(double dx, double dy)
{
    m_pGenerator->Line(dx, dy);
}

void CType2ToType2Converter::OnMoveTo(double dx, double dy)
{
    m_pGenerator->Move(dx, dy);
}

void CType2ToType2Converter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    m_pGenerator->Curve(dx1, dy1, dx2, dy2, dx3, dy3);
}

void CType2ToType2Converter::OnEndChar()
{
    m_pGenerator->PutOp(14);
}

// Type 2 expresses seac as endchar with four operands. It has no place for asb, which is dropped.
void CType2ToType2Converter::OnSeac(double, double adx, double ady, int bchar, int achar)
{
    CCharStringGenerator& g = *m_pGenerator;
    g.PutOpnd(adx);
    g.PutOpnd(ady);
    g.PutOpnd(bchar);
    g.PutOpnd(achar);
    g.PutOp(14);
}

void CType2ToType2Converter::OnFlex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3,
                                    double dx4, double dy4, double dx5, double dy5, double dx6, double dy6, double fd)
{
    CCharStringGenerator& g = *m_pGenerator;
    auto small = [](double d) { return std::fabs(d) < 1e-7; };
    // hflex and hflex1 carry no depth operand and imply 50, so another depth needs the full flex
    // form.
    if (small(fd - 50)) {
        // hflex (12 34) fits when the joint and both ends are horizontal and dy5 undoes dy2. Seven
        // operands then stand for thirteen. It is tested first because such a flex also fits the
        // wider hflex1 pattern below.
        if (small(dy1) && small(dy3) && small(dy4) && small(dy6) && small(dy2 + dy5)) {
            for (double d : {dx1, dx2, dy2, dx3, dx4, dx5, dx6})
                g.PutOpnd(d);
            g.PutOp(12);
            g.PutOp(34);
            return;
        }
        // hflex1 (12 36) lets the ends slope but has no dy6. The reader derives it from a return
        // to the starting y, which is why the four vertical deltas must cancel out.
        if (small(dy3) && small(dy4) && small(dy1 + dy2 + dy5 + dy6)) {
            for (double d : {dx1, dy1, dx2, dy2, dx3, dx4, dx5, dy5, dx6})
                g.PutOpnd(d);
            g.PutOp(12);
            g.PutOp(36);
            return;
        }
    }
    for (double d : {dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4, dx5, dy5, dx6, dy6, fd})
        g.PutOpnd(d);
    g.PutOp(12);
    g.PutOp(35);
}

// --- seac replacement

int CType2SeacReplacer::Parse(int glyph)
{
    // Cleared for each glyph, so afterwards m_bReplaced says whether this glyph was a seac that
    // got expanded.
    m_bReplaced = false;
    return CType2ToType2Converter::Parse(glyph);
}

// The width of the composite has been written by the time its components run. A second width would
// be read as a stray operand, so theirs are dropped.
void CType2SeacReplacer::OnWidth(double w)
{
    if (!m_bInSeac)
        CType2ToType2Converter::OnWidth(w);
}

// The hints of the base are kept and those of the accent are dropped. The accent's stems would
// follow the base's outline, where Type 2 allows no stem operators, and would ignore the accent's
// offset.
void CType2SeacReplacer::OnVStem(double x, double dx)
{
    if (!m_bInSeac || m_bKeepHints)
        CType2ToType2Converter::OnVStem(x, dx);
}

void CType2SeacReplacer::OnHStem(double y, double dy)
{
    if (!m_bInSeac || m_bKeepHints)
        CType2ToType2Converter::OnHStem(y, dy);
}

// An endchar from the base would end the program before the accent is drawn. OnSeac() writes a
// single one after both.
void CType2SeacReplacer::OnEndChar()
{
    if (!m_bInSeac)
        CType2ToType2Converter::OnEndChar();
}

void CType2SeacReplacer::OnSeac(double asb, double adx, double ady, int bchar, int achar)
{
    CDictionary* d = m_pDictionary;
    // Turns a StandardEncoding code into a glyph index by way of its SID: code 65, the letter A,
    // is SID 34 in the standard table, and the charset is searched for that SID. The result is -1
    // for a code out of range or not encoded, a font without a charset, or a glyph that is absent.
    auto component = [d](int code) -> int {
        if (code < 0 || code > 255 || !d->m_pCharset)
            return -1;
        uint16_t const sid = StandardEncoding[code];
        if (sid == 0)
            return -1;
        for (int32_t g = 0; g < d->m_CharStrings.m_nCount; ++g) {
            if (d->m_pCharset[g] == sid)
                return g;
        }
        return -1;
    };
    int const base = component(bchar);
    int const accent = component(achar);
    // Without both components there is nothing to draw instead: the glyph keeps its form.
    if (m_bInSeac || base < 0 || accent < 0) {
        // A seac met inside a component writes nothing, which also stops a glyph that refers to
        // itself from recursing.
        if (!m_bInSeac)
            CType2ToType2Converter::OnSeac(asb, adx, ady, bchar, achar);
        return;
    }
    // Parsing the components can change m_nGlyph, so the index of the composite is saved and put
    // back at the end.
    int const glyph = m_nGlyph;
    m_bInSeac = true;
    m_bKeepHints = true;
    CType2ToType2Converter::Parse(base);
    // The pen is where the base left it, and the accent starts from its own origin at (adx, ady).
    // With the base ending at (300, 0) and an accent origin of (120, 200), the move is (-180,
    // 200).
    m_pGenerator->PutOpnd(adx - m_x);
    m_pGenerator->PutOpnd(ady - m_y);
    m_pGenerator->PutOp(21);
    m_bKeepHints = false;
    CType2ToType2Converter::Parse(accent);
    m_pGenerator->PutOp(14);
    m_bInSeac = false;
    m_bReplaced = true;
    m_nGlyph = glyph;
    m_nError = 0;
}

// --- Type 1 to Type 2

int CType1ToType2Converter::Parse(int glyph, CData* pOutput)
{
    if (!pOutput)
        return 0;
    CCharStringGenerator generator(*pOutput, false, true);
    m_pGenerator = &generator;
    // m_lastX and m_lastY hold the pen of the program being written, while m_cpx and m_cpy hold
    // the interpreter's current point. The path callbacks write the difference between the two.
    m_lastX = m_lastY = 0;
    m_nCount = 0;
    m_cpx = m_cpy = 0;
    m_sbx = m_sby = 0;
    int nResult = 0;
    if (glyph >= 0 && glyph < m_pFont->m_nGlyphs && m_pFont->m_pGlyphs)
        nResult = PFB::CType1CharStringParser::Parse(m_pFont->m_pGlyphs[glyph],
                                                     static_cast<unsigned long>(m_pFont->m_pGlyphLengths[glyph]));
    // Reached for a missing glyph as well, whose output is then trimmed to an empty program with
    // result 0.
    generator.Finish();
    m_pGenerator = nullptr;
    // The interpreter's failure codes are negative; operand counts left over are no failure.
    return nResult < 0 ? nResult : 0;
}

// Type 2 stores the width as a difference from nominalWidthX and leaves it out when it equals
// defaultWidthX. With a nominal width of 500, a width of 620 is written as 120. No operator may
// come before it.
void CType1ToType2Converter::OnSBW(double, double, double wx, double)
{
    if (m_pDictionary && wx != m_pDictionary->m_dDefaultWidthX)
        m_pGenerator->PutOpnd(wx - m_pDictionary->m_dNominalWidthX);
}

// Type 1 measures stems from the sidebearing point and Type 2 from the origin, so the sidebearing
// is added.
void CType1ToType2Converter::OnHStem(double y, double dy)
{
    m_pGenerator->Stem(true, y + m_sby, dy);
}

void CType1ToType2Converter::OnVStem(double x, double dx)
{
    m_pGenerator->Stem(false, x + m_sbx, dx);
}

// Type 1 gives three edges from one reference, whereas Type 2 counts each later edge from the end
// of the stem before it. Edges 100, 200 and 300 with widths of 20 and no sidebearing become 100 20
// 80 20 80 20.
void CType1ToType2Converter::Stem3(bool bHorizontal, double sb, double e0, double d0, double e1, double d1,
                                   double e2, double d2)
{
    CCharStringGenerator& g = *m_pGenerator;
    g.PutOpnd(e0 + sb);
    g.PutOpnd(d0);
    g.PutOpnd((e1 + sb) - (e0 + sb + d0));
    g.PutOpnd(d1);
    g.PutOpnd((e2 + sb) - (e1 + sb + d1));
    g.PutOpnd(d2);
    g.PutOp(bHorizontal ? 1 : 3);
}

void CType1ToType2Converter::OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2)
{
    Stem3(true, m_sby, y0, dy0, y1, dy1, y2, dy2);
}

void CType1ToType2Converter::OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2)
{
    Stem3(false, m_sbx, x0, dx0, x1, dx1, x2, dx2);
}

// The pen can lag behind the interpreter, for instance after the sidebearing, which moves the
// current point without drawing. The gap goes into the next path operator: with m_cpx at 50, the
// pen at 0 and dx of 10, the move written is 60 and the pen is then at 60.
void CType1ToType2Converter::OnMoveTo(double dx, double dy)
{
    double const ddx = (m_cpx - m_lastX) + dx, ddy = (m_cpy - m_lastY) + dy;
    m_lastX = m_cpx + dx;
    m_lastY = m_cpy + dy;
    m_pGenerator->Move(ddx, ddy);
}

void CType1ToType2Converter::OnLineTo(double dx, double dy)
{
    double const ddx = (m_cpx - m_lastX) + dx, ddy = (m_cpy - m_lastY) + dy;
    m_lastX = m_cpx + dx;
    m_lastY = m_cpy + dy;
    m_pGenerator->Line(ddx, ddy);
}

// The gap is added to the first control point alone, as the later deltas are relative to the point
// before them.
void CType1ToType2Converter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    double const ddx = (m_cpx - m_lastX) + dx1, ddy = (m_cpy - m_lastY) + dy1;
    m_lastX = m_cpx + dx1 + dx2 + dx3;
    m_lastY = m_cpy + dy1 + dy2 + dy3;
    m_pGenerator->Curve(ddx, ddy, dx2, dy2, dx3, dy3);
}

void CType1ToType2Converter::OnFlex(double dx0, double dy0, double dx1, double dy1, double dx2, double dy2,
                                    double dx3, double dy3, double dx4, double dy4, double dx5, double dy5,
                                    double dx6, double dy6)
{
    CCharStringGenerator& g = *m_pGenerator;
    double const fx = dx1 + dx2 + dx3, fy = dy1 + dy2 + dy3;
    // The move to the reference point, dx0 and dy0, is folded into the first control point because
    // a Type 2 flex has no reference point. Moves of 50 and -40 come out as a single delta of 10.
    double const d[12] = {(m_cpx - m_lastX) + dx0 + dx1, (m_cpy - m_lastY) + dy0 + dy1, dx2, dy2, dx3, dy3,
                          dx4, dy4, dx5, dy5, dx6, dy6};
    for (double v : d)
        g.PutOpnd(v);
    g.PutOpnd(std::sqrt(fx * fx + fy * fy));
    g.PutOp(12);
    g.PutOp(35);
    m_lastX = m_cpx + dx0 + dx1 + dx2 + dx3 + dx4 + dx5 + dx6;
    m_lastY = m_cpy + dy0 + dy1 + dy2 + dy3 + dy4 + dy5 + dy6;
}

// The Type 2 form places the accent's origin, while adx counts from the sidebearing point of the
// composite to that of the accent. A sidebearing of 40, asb of 30 and adx of 150 give 160.
void CType1ToType2Converter::OnSeac(double asb, double adx, double ady, int bchar, int achar)
{
    CCharStringGenerator& g = *m_pGenerator;
    g.PutOpnd(adx - asb + m_sbx);
    g.PutOpnd(ady + m_sby);
    g.PutOpnd(bchar);
    g.PutOpnd(achar);
    g.PutOp(14);
}

void CType1ToType2Converter::OnEndChar()
{
    m_pGenerator->PutOp(14);
}

// --- the Type 1 cipher

uint16_t r = 0;

// Encrypts one byte with the running key r, which the caller must set before the first byte. r is
// shared with Decrypt(), so two runs must not be interleaved. With r at 55665 its high byte is
// 217, so a plain 0 becomes 217.
unsigned char Encrypt(unsigned char p)
{
    auto const c = static_cast<unsigned char>(p ^ (r >> 8));
    // The key advances from the cipher byte, here and in Decrypt(), so both sides step through the
    // same keys. The cast keeps it modulo 65536.
    r = static_cast<uint16_t>((c + r) * c1 + c2);
    return c;
}

unsigned char Decrypt(unsigned char c)
{
    auto const p = static_cast<unsigned char>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * c1 + c2);
    return p;
}

} // namespace CFF
