// Type 1 glyph programs (charstrings): the interpreter, which reports a program as one
// callback per drawing or hint operation and evaluates what a printer's PostScript does
// for it (the flex and hint-replacement othersubrs, pop, setcurrentpoint, div and the
// multiple-master blend othersubrs); the width parser, which stops at the width; the
// generator, which writes charstrings from absolute outlines; and the copier, which
// writes every callback back as Type 1 code with the subroutine calls expanded.
//
// Programs are plain: the font model keeps them decrypted and without lead bytes.
#pragma once

#include <cstdint>

namespace PFB {

class CPFB;

class CType1CharStringParser {
public:
    // Parse results besides the operand count.
    enum TResult : int {
        eReturn = -1,      // the return operator: ends one level normally
        eFailed = -2,      // stack overflow or underflow, unknown operator
        eInvalidSubr = -3, // callsubr of a subroutine the font lacks
        eTooDeep = -4,     // nesting deeper than the format allows, or a runaway program
        eStopped = -5,     // a callback asked to stop (the width parser)
    };
    // Subroutines and accent components nest at most this deep below the glyph.
    static constexpr int kMaxNesting = 10;
    // The most bytes one glyph may interpret, subroutines and components included.
    static constexpr int64_t kMaxWork = 1 << 20;
    static constexpr int kMaxOperands = 120;
    static constexpr int kMaxOtherSubrOperands = 48;

    struct COperand {
        int32_t m_nValue;
        double m_dValue;
    };

    explicit CType1CharStringParser(CPFB& font);
    CType1CharStringParser(CType1CharStringParser const&) = delete;
    CType1CharStringParser& operator=(CType1CharStringParser const&) = delete;
    virtual ~CType1CharStringParser();

    // Interprets the program; nests (subroutines, seac) by keeping the reading position
    // of the level that called. Returns the operand count left, or a negative TResult.
    // The stack, the current point and the side bearing are not reset: callers set
    // m_nCount and the current point before a glyph.
    int Parse(unsigned char const* p, unsigned long nLength);

    // The next byte; past the end "Parser error" is logged and 0 returned.
    int Get();

    // Returns how many operands it took from the top of the stack, or a negative result.
    virtual int OnOperation(unsigned char op, unsigned char op2);
    virtual void OnSBW(double sbx, double sby, double wx, double wy);
    virtual void OnSetCP(double x, double y);
    virtual void OnHStem(double y, double dy);
    virtual void OnVStem(double x, double dx);
    virtual void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2);
    virtual void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2);
    virtual void OnLineTo(double dx, double dy);
    virtual void OnMoveTo(double dx, double dy);
    virtual void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
    virtual void OnClosePath();
    virtual void OnDotsection();
    // Flex (0, 1, 2) and hint replacement (3); the arguments are on the othersubr stack.
    virtual void OnCallOtherSubr(int nNumber, int nCount);
    virtual void OnPop();
    virtual void OnEndChar();
    // Draws the base glyph and the accent (codes in StandardEncoding).
    virtual void OnSeac(double asb, double adx, double ady, int bchar, int achar);
    // The seven deltas of a flex, reference point first; draws two curves.
    virtual void OnFlex(double dx0, double dy0, double dx1, double dy1, double dx2, double dy2, double dx3,
                        double dy3, double dx4, double dy4, double dx5, double dy5, double dx6, double dy6);

    double m_sbx = 0, m_sby = 0;
    double m_wx = 0, m_wy = 0;
    CPFB* m_pFont;
    unsigned char const* m_pData = nullptr;
    uint64_t m_nSize = 0;
    uint64_t m_nPos = 0;
    COperand m_stack[kMaxOperands] = {};
    int32_t m_nCount = 0;
    COperand m_otherSubrStack[kMaxOtherSubrOperands] = {};
    int32_t m_nOtherSubrs = 0;
    double m_cpx = 0, m_cpy = 0;
    double m_flexX[8] = {}, m_flexY[8] = {};
    int32_t m_nFlexIndex = 0;
    bool m_bFlex = false;

protected:
    // Makes every level of the running parse end with eStopped.
    void Stop() noexcept { m_bStop = true; }
    // Whether another level may be entered (logged when not).
    bool CanNest();
    // Parses the first glyph with that name; false when there is none.
    bool ParseGlyph(char const* szName);

private:
    bool Push(int32_t nValue);
    int CallOtherSubr();
    // Replaces the othersubr stack by the blended results of a blend othersubr.
    int Blend(int nResults);

    int32_t m_nDepth = 0;
    int64_t m_nWork = 0;
    bool m_bStop = false;
};

// Runs a glyph only until hsbw or sbw: the width and side bearing fields then hold them.
class CType1CharWidthParser : public CType1CharStringParser {
public:
    using CType1CharStringParser::CType1CharStringParser;
    int Parse(unsigned char const* p, unsigned long nLength);
    void OnSBW(double sbx, double sby, double wx, double wy) override;
};

// Writes Type 1 charstrings from absolute coordinates.
class CType1CharStringGenerator {
public:
    CType1CharStringGenerator() = default;
    CType1CharStringGenerator(CType1CharStringGenerator const&) = delete;
    CType1CharStringGenerator& operator=(CType1CharStringGenerator const&) = delete;
    virtual ~CType1CharStringGenerator();

    // Makes the buffer hold at least nSize bytes.
    void Alloc(int nSize);
    void PutOp(int b);
    void PutOpnd(int v);
    // An integer when within 1/256 of one, else a quotient "a b div".
    void PutOpnd(double x);
    void SBW(double sbx, double sby, double wx, double wy);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void ClosePath() { PutOp(9); }
    void EndChar() { PutOp(14); }
    void Seac(double asb, double adx, double ady, int bchar, int achar);
    // Hands the buffer (std::malloc) to the caller; the length stays readable.
    unsigned char* DetachData() noexcept;
    int GetLength() const noexcept { return m_nLength; }
    unsigned char const* GetData() const noexcept { return m_pData; }

    double m_px = 0, m_py = 0;
    unsigned char* m_pData = nullptr;
    int32_t m_nLength = 0;
    int32_t m_nCapacity = 0;
};

// Copies a charstring: every callback is written back, subroutine calls expanded.
class CType1CharStringCopier : public CType1CharStringParser {
public:
    explicit CType1CharStringCopier(CPFB& font) : CType1CharStringParser(font) {}

    // Interprets p from the point (0, 0) with an empty stack; out receives the new
    // program (std::malloc, owned by the caller; its earlier value is not freed).
    int Parse(unsigned char const* p, unsigned long nLength, unsigned char*& out, unsigned long& nOutLength);

    void OnSBW(double sbx, double sby, double wx, double wy) override;
    void OnSetCP(double x, double y) override;
    void OnHStem(double y, double dy) override;
    void OnVStem(double x, double dx) override;
    void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) override;
    void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    void OnDotsection() override;
    void OnCallOtherSubr(int nNumber, int nCount) override;
    void OnPop() override;
    void OnEndChar() override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    CType1CharStringGenerator* m_pGenerator = nullptr;

private:
    void Relative(double dx, double dy, int rOp, int hOp, int vOp);
};

} // namespace PFB
