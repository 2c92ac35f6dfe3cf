/*
 * Writes Type 1 charstrings. The generator appends numbers and operators to a growing buffer,
 * operands before their operator, and turns absolute path coordinates into steps from the point it
 * keeps. The copier runs the parser over an existing program and writes what the hooks report
 * through a generator of its own. Subroutine calls are carried out by the parser and have no hook,
 * so their contents land inline in the copy.
 */
#include <rudadu/fontfile/pfbcharstring.h>

#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace PFB {

CType1CharStringGenerator::~CType1CharStringGenerator()
{
    std::free(m_pData);
}

void CType1CharStringGenerator::Alloc(int nSize)
{
    if (m_nCapacity >= nSize)
        return;
    // The result is tested before m_pData is replaced, so on failure the old block is still owned
    // and the destructor frees it.
    auto* p = static_cast<unsigned char*>(std::realloc(m_pData, static_cast<std::size_t>(nSize)));
    if (!p)
        RUV::ThrowMemoryAllocateError();
    m_pData = p;
    m_nCapacity = nSize;
}

// Writes one raw byte, part of a number as well as an operator, and grows the buffer by 256 when
// full. The test against INT32_MAX keeps the new capacity from overflowing.
void CType1CharStringGenerator::PutOp(int b)
{
    if (m_nLength >= m_nCapacity) {
        if (m_nCapacity > INT32_MAX - 256)
            RUV::ThrowMemoryAllocateError();
        Alloc(m_nCapacity + 256);
    }
    m_pData[m_nLength++] = static_cast<unsigned char>(b);
}

void CType1CharStringGenerator::PutOpnd(int v)
{
    // Picks the shortest form that CType1CharStringParser::Parse reads back: 1000 becomes 250 124,
    // as 892 is 3 * 256 + 124, -1000 becomes 254 124, and 100000 becomes 255 0 1 134 160.
    if (v >= -107 && v <= 107) {
        PutOp(v + 139);
    } else if (v >= 108 && v <= 1131) {
        PutOp(247 + ((v - 108) >> 8));
        PutOp((v - 108) & 0xff);
    } else if (v >= -1131 && v <= -108) {
        PutOp(251 + ((-v - 108) >> 8));
        PutOp((-v - 108) & 0xff);
    } else {
        auto const u = static_cast<uint32_t>(v);
        PutOp(255);
        PutOp(static_cast<int>(u >> 24));
        PutOp(static_cast<int>(u >> 16 & 0xff));
        PutOp(static_cast<int>(u >> 8 & 0xff));
        PutOp(static_cast<int>(u & 0xff));
    }
}

void CType1CharStringGenerator::PutOpnd(double x)
{
    if (!std::isfinite(x)) {
        PutOpnd(std::isnan(x) ? 0 : (x > 0 ? INT32_MAX : INT32_MIN));
        return;
    }
    double const r = std::floor(x + 0.5);
    auto const integer = [](double d) {
        return static_cast<int>(std::clamp(d, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    };
    // A value this close to an integer is written as one, which also keeps x = 0 away from the
    // division below.
    if (std::fabs(x - r) < 1.0 / 256) {
        PutOpnd(integer(r));
        return;
    }
    // Written as a quotient with the operator 12 12, using the largest divisor that keeps both
    // numbers within 32000: 12.5 gives 32000 2560, and 0.5 gives 16000 32000. For a magnitude
    // beyond 16000 the divisor falls to 1 and the rounded integer is written.
    int const f = static_cast<int>(std::min(32000.0 / std::fabs(x), 32000.0));
    if (f > 1) {
        PutOpnd(static_cast<int>(f * x));
        PutOpnd(f);
        PutOp(12);
        PutOp(12);
    } else {
        PutOpnd(integer(r));
    }
}

void CType1CharStringGenerator::SBW(double sbx, double sby, double wx, double wy)
{
    if (sby != 0 || wy != 0) {
        PutOpnd(sbx);
        PutOpnd(sby);
        PutOpnd(wx);
        PutOpnd(wy);
        PutOp(12);
        PutOp(7);
    } else {
        PutOpnd(sbx);
        PutOpnd(wx);
        PutOp(13);
    }
}

namespace {

// The shortest of the relative forms of a move or line.
void Relative(CType1CharStringGenerator& g, double dx, double dy, int rOp, int hOp, int vOp)
{
    // A step of zero in both directions still writes an operator, as 0 with vOp.
    if (dx == 0) {
        g.PutOpnd(dy);
        g.PutOp(vOp);
    } else if (dy != 0) {
        g.PutOpnd(dx);
        g.PutOpnd(dy);
        g.PutOp(rOp);
    } else {
        g.PutOpnd(dx);
        g.PutOp(hOp);
    }
}

} // namespace

void CType1CharStringGenerator::MoveTo(double x, double y)
{
    Relative(*this, x - m_px, y - m_py, 21, 22, 4);
    m_px = x;
    m_py = y;
}

void CType1CharStringGenerator::LineTo(double x, double y)
{
    Relative(*this, x - m_px, y - m_py, 5, 6, 7);
    m_px = x;
    m_py = y;
}

// Uses a four-operand form when the curve's end tangents follow the axes. From (0, 0) through (0,
// 10) and (5, 20) to (15, 20) the first x step and the last y step are 0, so 10 5 10 10 and
// operator 30 are written.
void CType1CharStringGenerator::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    double const d1x = x1 - m_px, d1y = y1 - m_py;
    double const d2x = x2 - x1, d2y = y2 - y1;
    double const d3x = x3 - x2, d3y = y3 - y2;
    if (d1x == 0 && d3y == 0) {
        PutOpnd(d1y);
        PutOpnd(d2x);
        PutOpnd(d2y);
        PutOpnd(d3x);
        PutOp(30);
    } else if (d1y != 0 || d3x != 0) {
        for (double d : {d1x, d1y, d2x, d2y, d3x, d3y})
            PutOpnd(d);
        PutOp(8);
    } else {
        PutOpnd(d1x);
        PutOpnd(d2x);
        PutOpnd(d2y);
        PutOpnd(d3y);
        PutOp(31);
    }
    m_px = x3;
    m_py = y3;
}

void CType1CharStringGenerator::Seac(double asb, double adx, double ady, int bchar, int achar)
{
    PutOpnd(asb);
    PutOpnd(adx);
    PutOpnd(ady);
    PutOpnd(bchar);
    PutOpnd(achar);
    PutOp(12);
    PutOp(6);
}

// Hands the buffer to the caller, who must release it with std::free.
unsigned char* CType1CharStringGenerator::DetachData() noexcept
{
    unsigned char* p = m_pData;
    m_pData = nullptr;
    m_nCapacity = 0;
    return p;
}

// ---------------------------------------------------------------------------------------

int CType1CharStringCopier::Parse(unsigned char const* p, unsigned long nLength, unsigned char*& out,
                                  unsigned long& nOutLength)
{
    // Lives for this run alone. The hooks write through m_pGenerator, so they may be called only
    // while this run is under way.
    CType1CharStringGenerator generator;
    m_pGenerator = &generator;
    m_cpx = m_cpy = 0;
    m_nCount = 0;
    int const nResult = CType1CharStringParser::Parse(p, nLength);
    m_pGenerator = nullptr;
    // The output is handed over even when the run failed, holding what was written up to then, and
    // the caller owns it.
    nOutLength = static_cast<unsigned long>(generator.GetLength());
    out = generator.DetachData();
    return nResult;
}

void CType1CharStringCopier::OnSBW(double sbx, double sby, double wx, double wy)
{
    if (sby == 0 && wy == 0) {
        m_pGenerator->PutOpnd(sbx);
        m_pGenerator->PutOpnd(wx);
        m_pGenerator->PutOp(13);
    } else {
        for (double d : {sbx, sby, wx, wy})
            m_pGenerator->PutOpnd(d);
        m_pGenerator->PutOp(12);
        m_pGenerator->PutOp(7);
    }
}

void CType1CharStringCopier::OnSetCP(double x, double y)
{
    m_pGenerator->PutOpnd(x);
    m_pGenerator->PutOpnd(y);
    m_pGenerator->PutOp(12);
    m_pGenerator->PutOp(33);
}

void CType1CharStringCopier::OnHStem(double y, double dy)
{
    m_pGenerator->PutOpnd(y);
    m_pGenerator->PutOpnd(dy);
    m_pGenerator->PutOp(1);
}

void CType1CharStringCopier::OnVStem(double x, double dx)
{
    m_pGenerator->PutOpnd(x);
    m_pGenerator->PutOpnd(dx);
    m_pGenerator->PutOp(3);
}

// Kept as one operator, where the base class would split it into three stems.
void CType1CharStringCopier::OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2)
{
    for (double d : {y0, dy0, y1, dy1, y2, dy2})
        m_pGenerator->PutOpnd(d);
    m_pGenerator->PutOp(12);
    m_pGenerator->PutOp(2);
}

void CType1CharStringCopier::OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2)
{
    for (double d : {x0, dx0, x1, dx1, x2, dx2})
        m_pGenerator->PutOpnd(d);
    m_pGenerator->PutOp(12);
    m_pGenerator->PutOp(1);
}

void CType1CharStringCopier::Relative(double dx, double dy, int rOp, int hOp, int vOp)
{
    if (dx != 0) {
        m_pGenerator->PutOpnd(dx);
        if (dy != 0) {
            m_pGenerator->PutOpnd(dy);
            m_pGenerator->PutOp(rOp);
        } else {
            m_pGenerator->PutOp(hOp);
        }
    } else {
        m_pGenerator->PutOpnd(dy);
        m_pGenerator->PutOp(vOp);
    }
}

void CType1CharStringCopier::OnMoveTo(double dx, double dy)
{
    Relative(dx, dy, 21, 22, 4);
}

void CType1CharStringCopier::OnLineTo(double dx, double dy)
{
    Relative(dx, dy, 5, 6, 7);
}

void CType1CharStringCopier::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    CType1CharStringGenerator& g = *m_pGenerator;
    if (dx1 == 0 && dy3 == 0) {
        for (double d : {dy1, dx2, dy2, dx3})
            g.PutOpnd(d);
        g.PutOp(30);
    } else if (dy1 == 0 && dx3 == 0) {
        for (double d : {dx1, dx2, dy2, dy3})
            g.PutOpnd(d);
        g.PutOp(31);
    } else {
        for (double d : {dx1, dy1, dx2, dy2, dx3, dy3})
            g.PutOpnd(d);
        g.PutOp(8);
    }
}

void CType1CharStringCopier::OnClosePath()
{
    m_pGenerator->PutOp(9);
}

void CType1CharStringCopier::OnDotsection()
{
    m_pGenerator->PutOp(12);
    m_pGenerator->PutOp(0);
}

// Does not call the base version, so m_bFlex is not set here, and the moves of a flex reach
// OnMoveTo and are copied as moves. Arguments, count and number go out in the order in which
// CallOtherSubr expects them.
void CType1CharStringCopier::OnCallOtherSubr(int nNumber, int nCount)
{
    for (int i = 0; i < nCount && i < m_nOtherSubrs; ++i)
        m_pGenerator->PutOpnd(static_cast<int>(m_otherSubrStack[i].m_nValue));
    m_pGenerator->PutOpnd(nCount);
    m_pGenerator->PutOpnd(nNumber);
    m_pGenerator->PutOp(12);
    m_pGenerator->PutOp(16);
}

void CType1CharStringCopier::OnPop()
{
    m_pGenerator->PutOp(12);
    m_pGenerator->PutOp(17);
}

void CType1CharStringCopier::OnEndChar()
{
    m_pGenerator->PutOp(14);
}

// Copied as one operator; the base version would run the two component glyphs instead.
void CType1CharStringCopier::OnSeac(double asb, double adx, double ady, int bchar, int achar)
{
    m_pGenerator->Seac(asb, adx, ady, bchar, achar);
}

} // namespace PFB
