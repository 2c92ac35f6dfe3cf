// Calculator functions: the PostScript calculator language tokenised and parsed once into
// an array of operands, and run on a fixed operand stack for every evaluation.
//
// Integer arithmetic wraps in 32 bits as two's complement, conversions of reals and
// literals beyond 32 bits saturate, and no operator reaches outside the stack whatever
// its operands: stack errors stop the run, other oddities leave defined values.
#include <rudadu/colour/pdffunction.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace PDF {

namespace {

// The codes double as indices: c_aParams lists its entries in this order, c_aTokens is sized by
// eOperatorCount, and the parsed program stores the code in m_iCode. An operator inserted or moved
// here needs the same change in c_aParams, or its depth checks would use another operator's
// counts.
enum TOperator : int {
    eAbs = 0, eCvi, eFloor, eMod, eSin, eAdd, eCvr, eIdiv, eMul, eSqrt,
    eAtan, eDiv, eLn, eNeg, eSub, eCeiling, eExp, eLog, eRound, eTruncate,
    eCos, eAnd, eFalse, eLe, eNot, eTrue, eBitshift, eGe, eLt, eOr,
    eXor, eEq, eGt, eNe, eIf, eIfelse, eCopy, eExch, ePop, eDup,
    eIndex, eRoll,
    eOperatorCount,
};

// Tokens beyond the operator codes.
enum TToken : int {
    // These values follow straight on from the operator codes, with eTokenOpen equal to
    // eOperatorCount at 42, so ParseProcedure can tell an operator by the range 0 to
    // eOperatorCount - 1. If an operator is added, these values have to move up with the count.
    eTokenOpen = 42,
    eTokenClose = 43,
    eTokenError = 44,
    eTokenInteger = 45,
    eTokenReal = 46,
    eTokenSkipped = 47,
    eTokenNone = 48,
    eTokenEnd = 49,
};

// One entry of the table that Name searches with strcmp by halving. An entry out of byte order
// could become unfindable, and its word would then read as eTokenError and end the program. A
// shorter word sorts before a longer one that starts with it, as "if" before "ifelse".
struct CTokenName {
    char const* szName;
    int iCode;
};

// Sorted by name in byte order, for the bisection.
constexpr CTokenName c_aTokens[eOperatorCount] = {
    {"abs", eAbs},       {"add", eAdd},         {"and", eAnd},           {"atan", eAtan},   {"bitshift", eBitshift},
    {"ceiling", eCeiling}, {"copy", eCopy},     {"cos", eCos},           {"cvi", eCvi},     {"cvr", eCvr},
    {"div", eDiv},       {"dup", eDup},         {"eq", eEq},             {"exch", eExch},   {"exp", eExp},
    {"false", eFalse},   {"floor", eFloor},     {"ge", eGe},             {"gt", eGt},       {"idiv", eIdiv},
    {"if", eIf},         {"ifelse", eIfelse},   {"index", eIndex},       {"le", eLe},       {"ln", eLn},
    {"log", eLog},       {"lt", eLt},           {"mod", eMod},           {"mul", eMul},     {"ne", eNe},
    {"neg", eNeg},       {"not", eNot},         {"or", eOr},             {"pop", ePop},     {"roll", eRoll},
    {"round", eRound},   {"sin", eSin},         {"sqrt", eSqrt},         {"sub", eSub},     {"true", eTrue},
    {"truncate", eTruncate}, {"xor", eXor},
};

// The difference nLeft - nTaken is the change of depth: "dup" with {1, 2} grows the stack by one,
// "add" with {2, 1} shrinks it by one. ExecuteProcedure tests both numbers before it calls Apply,
// which does not repeat the test, and IsStraight makes the same test ahead of the run.
struct CParams {
    int8_t nTaken;
    int8_t nLeft;
};

// Operands taken and results left, by code; "copy", "index" and "roll" give their least.
constexpr CParams c_aParams[eOperatorCount] = {
    {1, 1}, {1, 1}, {1, 1}, {2, 1}, {1, 1}, {2, 1}, {1, 1}, {2, 1}, {2, 1}, {1, 1},
    {2, 1}, {2, 1}, {1, 1}, {1, 1}, {2, 1}, {1, 1}, {2, 1}, {1, 1}, {1, 1}, {1, 1},
    {1, 1}, {2, 1}, {0, 1}, {2, 1}, {1, 1}, {0, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1},
    {2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 0}, {3, 0}, {1, 0}, {2, 2}, {1, 0}, {1, 2},
    {1, 1}, {2, 0},
};

// 0 whitespace, 1 delimiter, 2 regular.
constexpr int CharType(int c) noexcept
{
    // A word ends in front of the first byte that is not regular, so "mul}" gives "mul" and leaves
    // the brace for the next token. The zero byte counts as whitespace, which keeps it out of the
    // words that are compared with strcmp.
    switch (c) {
    case 0: case '\t': case '\n': case '\f': case '\r': case ' ':
        return 0;
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return 1;
    default:
        return 2;
    }
}

constexpr double c_dRadians = 0.017453292519943295;

using COperand = CCalculator::COperand;

// A real converted to 32 bits toward zero, saturated, NaN 0.
int32_t SaturateToInt(double d) noexcept
{
    // NaN is the one value that differs from itself.
    if (!(d == d))
        return 0;
    // Both limits are tested before the cast, because casting a double outside the range of
    // int32_t is undefined in C++. 3.9 gives 3, -3.9 gives -3 and 3e9 gives INT32_MAX.
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Reads an operand as a number and leaves its kind alone. A procedure counts as 0, so a program
// that leaves one among its outputs still gives a defined number.
double AsReal(COperand const& o) noexcept
{
    switch (o.m_iKind) {
    case CCalculator::eBoolean:
        return o.m_bValue ? 1.0 : 0.0;
    case CCalculator::eInteger:
        return o.m_iValue;
    case CCalculator::eReal:
        return o.m_dValue;
    default:
        return 0.0;
    }
}

// The 32-bit value of an operand: a real saturated, a boolean 0 or 1.
int32_t AsInt(COperand const& o) noexcept
{
    switch (o.m_iKind) {
    case CCalculator::eBoolean:
        return o.m_bValue ? 1 : 0;
    case CCalculator::eInteger:
        return o.m_iValue;
    case CCalculator::eReal:
        return SaturateToInt(o.m_dValue);
    default:
        return 0;
    }
}

// Callers often compute d from the same operand through AsReal. That works because the argument is
// evaluated before the kind changes here; with the kind set first, an integer would be read as a
// real.
void SetReal(COperand& o, double d) noexcept
{
    o.m_iKind = CCalculator::eReal;
    o.m_dValue = d;
}

void SetInt(COperand& o, int32_t n) noexcept
{
    o.m_iKind = CCalculator::eInteger;
    o.m_iValue = n;
}

void SetBool(COperand& o, bool b) noexcept
{
    o.m_iKind = CCalculator::eBoolean;
    o.m_iValue = 0;
    o.m_bValue = b;
}

// Two's complement wrapping without signed overflow.
int32_t Wrap(int64_t n) noexcept
{
    // Keeps the low 32 bits: 2147483647 + 1 arrives as 2147483648 and leaves as -2147483648.
    // Callers compute in 64 bits, where the sum, difference or product of two 32-bit values cannot
    // overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
}

// add, sub or mul of b and a into b: integers wrap, anything else is real.
void AddSubMul(int iCode, COperand& b, COperand const& a) noexcept
{
    // b was pushed first and stands on the left: "7 2 sub" has b = 7 and a = 2 and leaves 5. A
    // single real or boolean operand makes the result real. Compile derives its result kinds from
    // the same rule, so the two must change together.
    if (a.m_iKind == CCalculator::eInteger && b.m_iKind == CCalculator::eInteger) {
        int64_t const x = b.m_iValue;
        int64_t const y = a.m_iValue;
        b.m_iValue = Wrap(iCode == eAdd ? x + y : iCode == eSub ? x - y : x * y);
    } else {
        double const x = AsReal(b);
        double const y = AsReal(a);
        SetReal(b, iCode == eAdd ? x + y : iCode == eSub ? x - y : x * y);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tokens

class CCalculator::CTokenizer {
public:
    // The tokenizer owns the buffered stream but not pStream. If either fails its validity check,
    // m_pInput is null, Next reports eTokenEnd and the program parses as empty.
    explicit CTokenizer(RUV::IBasicStream<unsigned char>* pStream)
    {
        if (RUV::IsValidObject(pStream)) {
            m_pInput = new RUV::CBufferedInputStream(pStream, false, 8192);
            if (!m_pInput->IsValid()) {
                delete m_pInput;
                m_pInput = nullptr;
            }
        }
    }
    ~CTokenizer() { delete m_pInput; }
    CTokenizer(CTokenizer const&) = delete;
    CTokenizer& operator=(CTokenizer const&) = delete;

    // The one token of lookahead that ParseProcedure works from. m_nInteger belongs to
    // eTokenInteger and m_dReal to eTokenReal; after other tokens they say nothing about the
    // current word.
    int m_iToken = eTokenNone;
    int32_t m_nInteger = 0;
    double m_dReal = 0.0;

    // Peeks at the next byte, decides by it what sort of token follows and lets Number or Name
    // consume the word. Whitespace and comments produce no token and send the loop round again.
    void Next()
    {
        for (;;) {
            m_iToken = eTokenNone;
            int const c = m_pInput ? m_pInput->PeekByte() : -1;
            if (c < 0) {
                m_iToken = eTokenEnd;
                return;
            }
            if (c == '{' || c == '}') {
                m_pInput->GetByte();
                m_iToken = c == '{' ? eTokenOpen : eTokenClose;
                return;
            }
            if (CharType(c) == 0) {
                while (m_pInput->PeekByte() >= 0 && CharType(m_pInput->PeekByte()) == 0)
                    m_pInput->GetByte();
                continue;
            }
            if (c == '%') {
                // Stops in front of the line end, which the whitespace branch takes on the next
                // round. A comment that runs to the end of the input ends there.
                for (int d = m_pInput->PeekByte(); d >= 0 && d != '\n' && d != '\r'; d = m_pInput->PeekByte())
                    m_pInput->GetByte();
                continue;
            }
            // The first byte alone decides. Delimiters without a branch of their own, such as "("
            // or "/", go to Name as well, where no table entry matches them and the word becomes
            // eTokenError.
            if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))
                Number();
            else
                Name();
            return;
        }
    }

private:
    // The byte just consumed and every regular byte after it.
    template <class F>
    void ReadWord(F&& onByte)
    {
        // The first byte is taken whatever its type. This moves the input past a delimiter that
        // Next has handed on, which the loop below would refuse to consume.
        onByte(m_pInput->GetByte());
        for (int c = m_pInput->PeekByte(); c >= 0 && CharType(c) == 2; c = m_pInput->PeekByte())
            onByte(m_pInput->GetByte());
    }

    void Name()
    {
        // Nine characters are kept, one more than the longest names "bitshift" and "truncate"
        // have. A longer word such as "truncated" therefore still differs from the table entry
        // after it is cut; the rest of the word is consumed and dropped.
        char szName[12];
        int nLength = 0;
        ReadWord([&](int c) {
            if (nLength < 9)
                szName[nLength++] = static_cast<char>(c);
        });
        szName[nLength] = 0;
        int nLow = 0;
        int nHigh = eOperatorCount - 1;
        // This value stands unless the search finds the word, and ParseProcedure then ends the
        // program at that point.
        m_iToken = eTokenError;
        while (nLow <= nHigh) {
            int const nMiddle = (nLow + nHigh) / 2;
            int const nCompare = std::strcmp(szName, c_aTokens[nMiddle].szName);
            if (nCompare == 0) {
                m_iToken = c_aTokens[nMiddle].iCode;
                return;
            }
            if (nCompare < 0)
                nHigh = nMiddle - 1;
            else
                nLow = nMiddle + 1;
        }
    }

    // Builds the value in one pass over the word. For "-1.5e2" the sign sets bNegative, the 1 goes
    // to nInteger, the point moves it to dReal as 1.0, the 5 adds 0.5, and after the loop the
    // exponent multiplies by 100 and the sign gives -150.0. A point or an "e" is what turns the
    // token from integer to real.
    void Number()
    {
        // Integer digits and the exponent are gathered wider and saturated, so that an
        // overlong literal stays defined.
        int64_t nInteger = 0;
        double dReal = 0.0;
        double dScale = 1.0;
        int64_t nExponent = 0;
        bool bFraction = false;
        bool bExponent = false;
        bool bExponentNegative = false;
        bool bNegative = false;
        m_iToken = eTokenInteger;
        ReadWord([&](int c) {
            if (c == '.') {
                if (m_iToken == eTokenInteger)
                    dReal = static_cast<double>(nInteger);
                m_iToken = eTokenReal;
                bFraction = true;
                dScale = 1.0;
            } else if (c == 'E' || c == 'e') {
                // "1e3" has no point, so its integer digits move to dReal here. After "1.5e3"
                // dReal already holds 1.5 and must not be overwritten.
                if (m_iToken == eTokenInteger) {
                    dReal = static_cast<double>(nInteger);
                    m_iToken = eTokenReal;
                }
                bExponent = true;
                nExponent = 0;
                bExponentNegative = false;
            } else if (c == '-' || c == '+') {
                // A sign after the "e" belongs to the exponent, one before it to the number
                // itself.
                if (bExponent)
                    bExponentNegative = c == '-';
                else
                    bNegative = c == '-';
            } else if (c >= '0' && c <= '9') {
                int const d = c - '0';
                if (bExponent) {
                    // The exponent stops growing at six digits. That is far outside the range of a
                    // double, and the count cannot overflow however long the literal is.
                    if (nExponent < 100000)
                        nExponent = nExponent * 10 + d;
                } else if (bFraction) {
                    dScale /= 10.0;
                    dReal += d * dScale;
                } else if (nInteger <= INT32_MAX) {
                    // One digit beyond the 32-bit limit can still be added, which int64_t holds;
                    // the digits after it are dropped.
                    nInteger = nInteger * 10 + d;
                }
            } else {
                m_iToken = eTokenError;
                bExponent = false;
                bNegative = false;
            }
        });
        // Applied after the loop, because the sign and the digits of the exponent are complete
        // only then.
        if (bExponent)
            dReal *= std::pow(10.0, static_cast<double>(bExponentNegative ? -nExponent : nExponent));
        // Clamped before the sign is applied, so the negation below cannot leave the 32-bit range.
        if (nInteger > INT32_MAX)
            nInteger = INT32_MAX;
        m_nInteger = static_cast<int32_t>(bNegative ? -nInteger : nInteger);
        m_dReal = bNegative ? -dReal : dReal;
    }

    RUV::CBufferedInputStream* m_pInput = nullptr;
};

// ---------------------------------------------------------------------------------------
// Parsing

CCalculator::CCalculator(RUV::IBasicStream<unsigned char>* pStream)
{
    std::memset(static_cast<void*>(m_aStack), 0, sizeof m_aStack);
    CTokenizer tokenizer(pStream);
    // ParseProcedure expects its first token to be loaded. Level 0 is the whole program, stored in
    // slot 0 as a procedure of its own; for empty input that slot has length 0, and a run hands
    // the inputs back as results. The tokenizer ends with this constructor, so the stream is not
    // read during evaluation.
    tokenizer.Next();
    ParseProcedure(tokenizer, 0);
}

CCalculator::~CCalculator()
{
    // The array comes from realloc, so it has to go back through free and not through delete.
    std::free(m_pProgram);
}

// Appends a zeroed slot of the given kind. The reference holds until the next call, which may move
// the array, so callers fill the slot at once and remember an index if they need it later.
CCalculator::COperand& CCalculator::AddCode(int32_t iKind)
{
    if (m_nProgram >= m_nCapacity) {
        if (m_nCapacity > INT32_MAX - 2048)
            throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError());
        // Rounds up to the next multiple of 1024: a full array of 1024 slots gets (1024 + 1024) /
        // 1024 * 1024 = 2048. The limit tested just before keeps the sum within int32_t.
        int32_t const nCapacity = (m_nProgram + 1024) / 1024 * 1024;
        // realloc moves the slots as plain bytes, so COperand has to remain trivially copyable.
        // The result goes to a separate pointer first, so that a null result does not overwrite
        // m_pProgram.
        void* p = std::realloc(m_pProgram, static_cast<size_t>(nCapacity) * sizeof(COperand));
        if (!p)
            throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError());
        m_pProgram = static_cast<COperand*>(p);
        m_nCapacity = nCapacity;
    }
    COperand& operand = m_pProgram[m_nProgram++];
    std::memset(static_cast<void*>(&operand), 0, sizeof operand);
    operand.m_iKind = iKind;
    return operand;
}

// Writes a procedure as one slot with start and length, followed by its body, nested procedures
// included. "{ 2 mul }" becomes slot 0 with start 1 and length 3, slot 1 with start 2 and length
// 2, then the integer 2 and the operator. The method is entered with the first token of the body
// loaded and leaves the closing token for the caller to step over.
void CCalculator::ParseProcedure(CTokenizer& tokenizer, int nDepth)
{
    int32_t const nIndex = m_nProgram;
    AddCode(eProcedure).m_proc.m_nStart = nIndex + 1;
    for (;;) {
        int const iToken = tokenizer.m_iToken;
        if (iToken == eTokenOpen) {
            // Bounds the recursion of this method. Turning the token into an error makes the next
            // round break, and as the token stays in place the outer levels break on it too. What
            // was parsed before keeps its proper lengths and can still run.
            if (nDepth + 1 >= c_nMaxNesting) {
                // Deeper nesting ends the program like an unknown word.
                tokenizer.m_iToken = eTokenError;
                continue;
            }
            tokenizer.Next();
            ParseProcedure(tokenizer, nDepth + 1);
            // An unknown word that ended the nested level ends this one too.
            if (tokenizer.m_iToken == eTokenClose)
                tokenizer.Next();
            continue;
        }
        if (iToken == eTokenInteger) {
            AddCode(eInteger).m_iValue = tokenizer.m_nInteger;
        } else if (iToken == eTokenReal) {
            AddCode(eReal).m_dValue = tokenizer.m_dReal;
        } else if (iToken >= 0 && iToken < eOperatorCount) {
            AddCode(eOperator).m_iCode = iToken;
        } else if (iToken == eTokenClose || iToken == eTokenEnd) {
            // The end of the input closes open procedures just as a brace would, and a "}" at
            // level 0 ends the whole program.
            break;
        } else {
            RUV_LOG_INFO("Error token");
            break;
        }
        tokenizer.Next();
    }
    // The length is known only now, and the slot is reached by index because AddCode may have
    // moved the array since. Nested slots are counted in, which lets ExecuteProcedure jump over a
    // nested body with one addition.
    m_pProgram[nIndex].m_proc.m_nLength = m_nProgram - nIndex - 1;
}

// ---------------------------------------------------------------------------------------
// Execution

bool CCalculator::Calculate(double const* pIn, int nInputs, double* pOut, int nOutputs)
{
    // Three ways lead to the same results: the steps compiled for this number of inputs,
    // RunStraight on the operand stack without checks, and ExecuteProcedure with a check at each
    // operand. The last serves programs that IsStraight refuses, such as those with "if". On a
    // stack error or a spent budget the method returns false and leaves pOut as it was.
    if (!RUV::IsObjectAddress(this) || m_nProgram < 1)
        return false;
    if (nInputs > c_nStack - 1)
        nInputs = c_nStack - 1;
    if (nInputs == m_nCompiledInputs && m_bCompiled) {
        if (RunCompiled(pIn, nInputs, pOut, nOutputs))
            return true;
        // Not expected: a kind that differs from the compiled one; the stack run from
        // the same inputs gives the answer, and later runs keep to it.
        m_bCompiled = false;
    }
    m_nDepth = 0;
    // One budget covers the whole call, nested procedures included.
    m_nBudget = c_nBudget;
    for (int i = 0; i < nInputs; ++i)
        SetReal(m_aStack[m_nDepth++], pIn[i]);
    if (IsStraight(nInputs)) {
        if (nInputs != m_nCompiledInputs) {
            // Recorded before Compile runs, so a program that does not compile is tried once for
            // this number of inputs and not again at the next call with the same number.
            m_nCompiledInputs = nInputs;
            m_bCompiled = Compile(nInputs);
            if (m_bCompiled && RunCompiled(pIn, nInputs, pOut, nOutputs))
                return true;
            m_bCompiled = false;
        }
        if (!RunStraight())
            return false;
    } else if (!ExecuteProcedure(m_pProgram[0], 0)) {
        return false;
    }
    // A program written in braces has so far merely pushed its body, which runs here. The copy is
    // needed because the popped slot is overwritten as soon as the body pushes something. A
    // straight run leaves no procedure on the stack, so this step then does nothing.
    if (m_nDepth > 0 && m_aStack[m_nDepth - 1].m_iKind == eProcedure) {
        COperand const procedure = m_aStack[--m_nDepth];
        if (!ExecuteProcedure(procedure, 0))
            return false;
    }
    // The top of the stack is the last output. With two values left and three outputs, pOut[2] and
    // pOut[1] are written and pOut[0] keeps the caller's value; values below those needed are
    // ignored.
    for (int k = nOutputs - 1; k >= 0 && m_nDepth > 0; --k) {
        COperand const& o = m_aStack[--m_nDepth];
        pOut[k] = AsReal(o);
    }
    return true;
}

// Follows the depth through the program without running it, to prove that no stack check can fail
// for this number of inputs, and remembers the answer for that number. RunStraight and Compile
// omit their own checks on the strength of it, so the limits here must match those in
// ExecuteProcedure and Apply.
bool CCalculator::IsStraight(int nInputs)
{
    if (nInputs == m_nStraightInputs)
        return m_bStraight;
    // Stored ahead of the checks together with a negative answer, so an early return is remembered
    // as well.
    m_nStraightInputs = nInputs;
    m_bStraight = false;
    m_nStraightBody = 0;
    if (m_pProgram[0].m_iKind != eProcedure)
        return false;
    // A program in braces is a procedure that the whole program pushes and Calculate
    // then runs: its body runs on the inputs once the push has found room.
    if (m_nProgram > 1 && m_pProgram[1].m_iKind == eProcedure &&
        m_pProgram[0].m_proc.m_nLength == m_pProgram[1].m_proc.m_nLength + 1) {
        if (nInputs > c_nStack - 2)
            return false;
        m_nStraightBody = 1;
    }
    COperand const& procedure = m_pProgram[m_nStraightBody];
    int32_t const nStart = procedure.m_proc.m_nStart;
    int32_t const nEnd = nStart + procedure.m_proc.m_nLength;
    // RunStraight takes its budget in one subtraction and does not test it, so a body long enough
    // to use it up is left to ExecuteProcedure.
    if (nEnd > m_nProgram || procedure.m_proc.m_nLength >= c_nBudget)
        return false;
    // The depth before each operand, as ExecuteProcedure and Apply would find it.
    int64_t d = nInputs;
    // Fetches a count from the program itself. "2 copy" qualifies; "1 1 add copy" does not,
    // because the depth after it is unknown without running the program. n is written on success
    // alone.
    auto literal = [&](int32_t j, int32_t& n) {
        if (j < nStart || m_pProgram[j].m_iKind != eInteger)
            return false;
        n = m_pProgram[j].m_iValue;
        return true;
    };
    for (int32_t i = nStart; i < nEnd; ++i) {
        COperand const& operand = m_pProgram[i];
        if (operand.m_iKind == eProcedure)
            return false;
        if (operand.m_iKind != eOperator) {
            // The same limit as for a push in ExecuteProcedure.
            if (d > c_nStack - 2)
                return false;
            ++d;
            continue;
        }
        int const iCode = operand.m_iCode;
        if (iCode < 0 || iCode >= eOperatorCount || iCode == eIf || iCode == eIfelse)
            return false;
        CParams const params = c_aParams[iCode];
        if (d < params.nTaken || params.nLeft - params.nTaken > c_nStack - d)
            return false;
        int32_t n = 0;
        int32_t j = 0;
        switch (iCode) {
        case eCopy:
            // d includes the count. With three values and the count d is 4; "2 copy" takes the
            // count off and adds two entries, so the depth becomes 4 + 2 - 1 = 5.
            if (!literal(i - 1, n) || n < 0 || n > d - 1 || n + d > c_nStack - 1)
                return false;
            d += n - 1;
            break;
        case eIndex:
            // The entry sought lies below the count, hence d - 2 as the largest n. The count is
            // replaced by the copied entry, so the depth stays the same.
            if (!literal(i - 1, n) || n < 0 || n > d - 2)
                return false;
            break;
        case eRoll:
            // The count below the shift, both pushed just before.
            if (!literal(i - 1, j) || !literal(i - 2, n) || n > d - 2)
                return false;
            // Both counts go, while the entries beneath change places but not number. A count n of
            // 0 or less has passed the test above, since Apply and Compile take it as a roll of
            // nothing.
            d -= 2;
            break;
        default:
            d += params.nLeft - params.nTaken;
        }
    }
    m_bStraight = true;
    return true;
}

// Runs the body on m_aStack without testing depth, counts or budget. It may be called only after
// IsStraight has returned true for the number of inputs now on the stack.
bool CCalculator::RunStraight()
{
    COperand const& procedure = m_pProgram[m_nStraightBody];
    COperand const* p = m_pProgram + procedure.m_proc.m_nStart;
    COperand const* const pEnd = p + procedure.m_proc.m_nLength;
    COperand* const pStack = m_aStack;
    m_nBudget -= procedure.m_proc.m_nLength;
    for (; p != pEnd; ++p) {
        if (p->m_iKind != eOperator) {
            pStack[m_nDepth++] = *p;
            continue;
        }
        // The commonest operators here, as Apply does them.
        COperand& a = pStack[m_nDepth - 1];
        switch (p->m_iCode) {
        case ePop:
            --m_nDepth;
            break;
        case eDup:
            pStack[m_nDepth] = a;
            ++m_nDepth;
            break;
        case eExch: {
            COperand& b = pStack[m_nDepth - 2];
            COperand const t = a;
            a = b;
            b = t;
            break;
        }
        case eIndex:
            // m_iValue is read directly, without AsInt, because IsStraight accepts the count of
            // "index" only as an integer literal.
            a = pStack[m_nDepth - 2 - a.m_iValue];
            break;
        case eAdd:
        case eSub:
        case eMul:
            AddSubMul(p->m_iCode, pStack[m_nDepth - 2], a);
            --m_nDepth;
            break;
        default:
            if (!Apply(p->m_iCode, 0))
                return false;
        }
    }
    return true;
}

namespace {

// How a compiled step runs: real arithmetic in place, anything else through Apply.
enum TStepOperation : int32_t {
    // A step starts zeroed in Compile, so one for which no real operation is chosen runs through
    // Apply.
    eStepApply = 0,
    eStepAddReal,
    eStepSubReal,
    eStepMulReal,
    eStepDivReal,
};

} // namespace

// Runs the program once on register numbers instead of values. Inputs, literals and results get
// registers of their own, and stack operators merely move the numbers about, so they leave no step
// behind. "dup mul" on one input turns the stack {0} into {0, 0} and yields a single step that
// multiplies register 0 by itself into register 1.
bool CCalculator::Compile(int nInputs)
{
    m_aSteps.clear();
    m_aRegisters.clear();
    m_aLeft.clear();
    COperand const& procedure = m_pProgram[m_nStraightBody];
    int32_t const nStart = procedure.m_proc.m_nStart;
    int32_t const nEnd = nStart + procedure.m_proc.m_nLength;
    std::vector<int32_t> stack;
    auto add = [&](COperand const& o) {
        m_aRegisters.push_back(o);
        return static_cast<int32_t>(m_aRegisters.size() - 1);
    };
    // The inputs come first, so input i is register i; RunCompiled and CalculateLanes store their
    // inputs by that rule. The 0.0 is replaced at each run.
    for (int i = 0; i < nInputs; ++i) {
        COperand o{};
        SetReal(o, 0.0);
        stack.push_back(add(o));
    }
    auto kind = [&](int32_t nRegister) { return m_aRegisters[static_cast<size_t>(nRegister)].m_iKind; };
    // IsStraight has checked every depth and that the counts of copy, index and roll
    // are the integer literals pushed just before them.
    auto literal = [&](int32_t nRegister) { return m_aRegisters[static_cast<size_t>(nRegister)].m_iValue; };
    for (int32_t i = nStart; i < nEnd; ++i) {
        COperand const& operand = m_pProgram[i];
        if (operand.m_iKind != eOperator) {
            stack.push_back(add(operand));
            continue;
        }
        int const iCode = operand.m_iCode;
        switch (iCode) {
        case ePop:
            stack.pop_back();
            continue;
        case eDup:
            // Two entries may name the same register, because a step writes to a new register and
            // leaves its arguments unchanged.
            stack.push_back(stack.back());
            continue;
        case eExch:
            std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
            continue;
        case eCopy: {
            int32_t const n = literal(stack.back());
            stack.pop_back();
            // Kept as a position and not as an iterator, because push_back may move the storage of
            // the vector.
            size_t const nFrom = stack.size() - static_cast<size_t>(n);
            for (int32_t k = 0; k < n; ++k)
                stack.push_back(stack[nFrom + static_cast<size_t>(k)]);
            continue;
        }
        case eIndex: {
            int32_t const n = literal(stack.back());
            // The count is on top, so with n = 0 this takes the entry just below it.
            stack.back() = stack[stack.size() - 2 - static_cast<size_t>(n)];
            continue;
        }
        case eRoll: {
            int64_t const j = literal(stack.back());
            int32_t const n = literal(stack[stack.size() - 2]);
            stack.resize(stack.size() - 2);
            if (n <= 0)
                continue;
            // Brings the shift into 0 to n - 1: for n = 3 and j = -1 the remainder is -1, which
            // becomes 2.
            int64_t r = j % n;
            if (r < 0)
                r += n;
            if (r == 0)
                continue;
            // With the entries a b c, n = 3 and r = 1, the rotation begins at c and gives c a b,
            // the same order as in Apply.
            auto const base = stack.end() - n;
            std::rotate(base, base + (n - r), stack.end());
            continue;
        }
        case eTrue:
        case eFalse: {
            // The value is known now, so it takes a register like a literal and needs no step.
            COperand o{};
            SetBool(o, iCode == eTrue);
            stack.push_back(add(o));
            continue;
        }
        default:
            break;
        }
        CStep step{};
        step.iCode = iCode;
        step.nTaken = c_aParams[iCode].nTaken;
        if (step.nTaken < 1 || step.nTaken > 2 || c_aParams[iCode].nLeft != 1)
            return false;
        // Argument 0 is the deeper operand, which Apply calls b, and the last argument is the top
        // one, a. For "7 2 sub" they are the registers of 7 and 2 in that order. With a single
        // operand, a and b below are the same.
        for (int k = 0; k < step.nTaken; ++k)
            step.aArguments[k] = stack[stack.size() - static_cast<size_t>(step.nTaken - k)];
        int32_t const b = kind(step.aArguments[0]);
        int32_t const a = kind(step.aArguments[step.nTaken - 1]);
        // The kind of the result, which every run of the step gives.
        int32_t iKind;
        // These kinds mirror what Apply leaves for the same operators. A change there has to be
        // made here too, or RunCompiled meets a different kind and the compiled form is given up.
        switch (iCode) {
        case eAbs:
        case eNeg:
        case eFloor:
        case eCeiling:
        case eTruncate:
        case eNot:
            iKind = a;
            break;
        case eAdd:
        case eSub:
        case eMul:
            iKind = a == eInteger && b == eInteger ? eInteger : eReal;
            // Mixed kinds stay with Apply: an integer argument has its value in m_iValue, while
            // the arithmetic in place reads m_dValue alone.
            if (a == eReal && b == eReal)
                step.iOperation = iCode == eAdd ? eStepAddReal : iCode == eSub ? eStepSubReal : eStepMulReal;
            break;
        case eDiv:
            iKind = eReal;
            if (a == eReal && b == eReal)
                step.iOperation = eStepDivReal;
            break;
        // With a real b the kind of the result would depend on the divisor met in the run: an
        // integer normally, but still a real after a division by zero. Such a program is therefore
        // not compiled.
        case eIdiv:
        case eMod:
            // A zero divisor leaves b as it is.
            if (b != eInteger)
                return false;
            iKind = eInteger;
            break;
        case eSqrt:
        case eSin:
        case eCos:
        case eAtan:
        case eExp:
        case eLn:
        case eLog:
        case eCvr:
            iKind = eReal;
            break;
        case eCvi:
        case eBitshift:
            iKind = eInteger;
            break;
        case eRound:
            iKind = a == eReal ? eInteger : a;
            break;
        case eAnd:
        case eOr:
        case eXor:
            // Apply writes a mixed result back in the kind of b, so an integer b with a boolean a
            // gives an integer.
            iKind = a == eBoolean && b == eBoolean ? eBoolean : b;
            break;
        case eEq:
        case eNe:
        case eGt:
        case eGe:
        case eLt:
        case eLe:
            iKind = eBoolean;
            break;
        default:
            return false;
        }
        COperand result{};
        result.m_iKind = iKind;
        step.nResult = add(result);
        stack.resize(stack.size() - static_cast<size_t>(step.nTaken));
        stack.push_back(step.nResult);
        m_aSteps.push_back(step);
    }
    // The registers left on the stack, from bottom to top, so the last one feeds the last output.
    m_aLeft = stack;
    // True when neither a step nor a remaining value needs a kind other than real. An integer that
    // served purely as a count does not spoil this: in "1 index" the 1 has a register, but no step
    // reads it.
    m_bAllReal = true;
    for (CStep const& step : m_aSteps)
        m_bAllReal = m_bAllReal && step.iOperation != eStepApply;
    for (int32_t nRegister : m_aLeft)
        m_bAllReal = m_bAllReal && kind(nRegister) == eReal;
    // Real literals are put in once and persist from call to call, since a run writes to the
    // registers of inputs and results alone.
    m_aValues.assign(m_aRegisters.size(), 0.0);
    for (size_t i = 0; i < m_aRegisters.size(); ++i)
        if (m_aRegisters[i].m_iKind == eReal)
            m_aValues[i] = m_aRegisters[i].m_dValue;
    return true;
}

// Evaluates nLanes sets of inputs together, taking one step through the lanes before the next step
// begins. Input i of lane l is pIn[i * nStride + l], and the outputs are laid out the same way. It
// serves programs whose compiled form is real throughout; for others it returns false before pOut
// is touched, and the caller can fall back on Calculate.
bool CCalculator::CalculateLanes(double const* pIn, int nInputs, int nLanes, int nStride, double* pOut,
                                 int nOutputs)
{
    if (!RUV::IsObjectAddress(this) || m_nProgram < 1 || nLanes < 1 || nStride < nLanes || nInputs < 0 ||
        nInputs > c_nStack - 1)
        return false;
    if (nInputs != m_nCompiledInputs) {
        m_nDepth = 0;
        m_nBudget = c_nBudget;
        if (!IsStraight(nInputs))
            return false;
        m_nCompiledInputs = nInputs;
        m_bCompiled = Compile(nInputs);
    }
    if (!m_bCompiled || !m_bAllReal)
        return false;
    size_t const n = static_cast<size_t>(nLanes);
    // Register r occupies n consecutive values from r * n on. The buffer grows when needed and is
    // kept for later calls.
    if (m_aLanes.size() < m_aValues.size() * n)
        m_aLanes.resize(m_aValues.size() * n);
    double* const v = m_aLanes.data();
    // Repeated at each call, because the place of a register depends on n: register 3 begins at
    // 192 for 64 lanes and at 30 for 10. Result registers are filled along with the literals and
    // then overwritten by their steps.
    for (size_t r = static_cast<size_t>(nInputs); r < m_aValues.size(); ++r)
        std::fill(v + r * n, v + (r + 1) * n, m_aValues[r]);
    size_t const nStep = static_cast<size_t>(nStride);
    for (size_t i = 0; i < static_cast<size_t>(nInputs); ++i)
        std::copy(pIn + i * nStep, pIn + i * nStep + n, v + i * n);
    for (CStep const& step : m_aSteps) {
        double const* const x = v + static_cast<size_t>(step.aArguments[0]) * n;
        double const* const y = v + static_cast<size_t>(step.aArguments[1]) * n;
        // The result has a higher register number than both arguments, so its values do not
        // overlap theirs.
        double* const result = v + static_cast<size_t>(step.nResult) * n;
        switch (step.iOperation) {
        case eStepAddReal:
            for (size_t l = 0; l < n; ++l)
                result[l] = x[l] + y[l];
            break;
        case eStepSubReal:
            for (size_t l = 0; l < n; ++l)
                result[l] = x[l] - y[l];
            break;
        case eStepMulReal:
            for (size_t l = 0; l < n; ++l)
                result[l] = x[l] * y[l];
            break;
        // This is the real division; m_bAllReal has ruled out steps that need Apply.
        default:
            for (size_t l = 0; l < n; ++l) {
                // A zero divisor leaves the dividend, as in Apply, so a lane gives the same value
                // as a single run.
                if (y[l] == 0.0) {
                    RUV_LOG_ERROR("PostScript: Argument of 'div' is zero");
                    result[l] = x[l];
                } else {
                    result[l] = x[l] / y[l];
                }
            }
            break;
        }
    }
    int32_t const nLeft = static_cast<int32_t>(m_aLeft.size());
    // Outputs are matched with the remaining registers from the top down. If fewer registers
    // remain than outputs are asked for, the first outputs keep what the caller put there.
    for (int k = nOutputs - 1, j = nLeft - 1; k >= 0 && j >= 0; --k, --j)
        std::copy(v + static_cast<size_t>(m_aLeft[static_cast<size_t>(j)]) * n,
                  v + static_cast<size_t>(m_aLeft[static_cast<size_t>(j)] + 1) * n,
                  pOut + static_cast<size_t>(k) * nStep);
    return true;
}

// Runs the steps that Compile made for this same number of inputs. If a step gives an unexpected
// kind it returns false before anything is written to pOut, so Calculate can still answer by
// another way.
bool CCalculator::RunCompiled(double const* pIn, int nInputs, double* pOut, int nOutputs)
{
    if (m_bAllReal) {
        // The same arithmetic on the values alone.
        double* const v = m_aValues.data();
        for (int i = 0; i < nInputs; ++i)
            v[i] = pIn[i];
        for (CStep const& step : m_aSteps) {
            double const x = v[step.aArguments[0]];
            double const y = v[step.aArguments[1]];
            double& result = v[step.nResult];
            switch (step.iOperation) {
            case eStepAddReal:
                result = x + y;
                break;
            case eStepSubReal:
                result = x - y;
                break;
            case eStepMulReal:
                result = x * y;
                break;
            default:
                if (y == 0.0) {
                    RUV_LOG_ERROR("PostScript: Argument of 'div' is zero");
                    result = x;
                } else {
                    result = x / y;
                }
                break;
            }
        }
        m_nDepth = static_cast<int32_t>(m_aLeft.size());
        for (int k = nOutputs - 1, j = m_nDepth - 1; k >= 0 && j >= 0; --k, --j)
            pOut[k] = v[m_aLeft[static_cast<size_t>(j)]];
        return true;
    }
    COperand* const r = m_aRegisters.data();
    // Compile has already marked these registers as real, so storing the value is enough.
    for (int i = 0; i < nInputs; ++i)
        r[i].m_dValue = pIn[i];
    for (CStep const& step : m_aSteps) {
        COperand& result = r[step.nResult];
        if (step.iOperation != eStepApply) {
            double const x = r[step.aArguments[0]].m_dValue;
            double const y = r[step.aArguments[1]].m_dValue;
            switch (step.iOperation) {
            case eStepAddReal:
                result.m_dValue = x + y;
                break;
            case eStepSubReal:
                result.m_dValue = x - y;
                break;
            case eStepMulReal:
                result.m_dValue = x * y;
                break;
            default:
                if (y == 0.0) {
                    RUV_LOG_ERROR("PostScript: Argument of 'div' is zero");
                    result.m_dValue = x;
                } else {
                    result.m_dValue = x / y;
                }
                break;
            }
            continue;
        }
        // The operands are copied to the bottom of the operand stack, where Apply treats them as
        // in an ordinary run and leaves its result in entry 0. The copy matters because Apply
        // changes operands in place, while later steps may read the same registers again.
        for (int k = 0; k < step.nTaken; ++k)
            m_aStack[k] = r[step.aArguments[k]];
        m_nDepth = step.nTaken;
        Apply(step.iCode, 0);
        // The steps after this one rely on the kind found when compiling.
        if (m_aStack[0].m_iKind != result.m_iKind)
            return false;
        result = m_aStack[0];
    }
    m_nDepth = static_cast<int32_t>(m_aLeft.size());
    for (int k = nOutputs - 1, j = m_nDepth - 1; k >= 0 && j >= 0; --k, --j)
        pOut[k] = AsReal(r[m_aLeft[static_cast<size_t>(j)]]);
    return true;
}

// Runs a body out of the program array with the checks made before each operand. An operand that
// is no procedure does nothing, so "true 5 if" takes both values off and the run goes on.
bool CCalculator::ExecuteProcedure(COperand const& procedure, int nDepth)
{
    if (procedure.m_iKind != eProcedure)
        return true;
    // A procedure can run itself through a copy on the stack: "{ dup true exch if }", started with
    // itself on top, does so without end. The nesting limit of the parser does not bound that, so
    // the depth is counted here. The budget of -1 makes Apply return false at the outer levels
    // too, which ends the whole run.
    if (nDepth > c_nMaxNesting) {
        RUV_LOG_ERROR("PostScript: Procedures nested too deeply");
        m_nBudget = -1;
        return false;
    }
    int32_t const nEnd = procedure.m_proc.m_nStart + procedure.m_proc.m_nLength;
    for (int32_t i = procedure.m_proc.m_nStart; i < nEnd && i < m_nProgram; ++i) {
        if (--m_nBudget < 0) {
            if (m_nBudget == -1)
                RUV_LOG_ERROR("PostScript: Execution limit exceeded");
            return false;
        }
        COperand const& operand = m_pProgram[i];
        if (operand.m_iKind != eOperator) {
            // Pushes stop with one entry still free, while an operator that adds an entry may use
            // that last one by the test further down. IsStraight repeats both limits.
            if (m_nDepth > c_nStack - 2) {
                RUV_LOG_ERROR("PostScript: Stack overflow");
                return false;
            }
            m_aStack[m_nDepth++] = operand;
            // The body of a nested procedure follows its slot and must not run now; "if" or
            // "ifelse" runs it later from the pushed slot.
            if (operand.m_iKind == eProcedure)
                i += operand.m_proc.m_nLength;
            continue;
        }
        int const iCode = operand.m_iCode;
        if (iCode < 0 || iCode >= eOperatorCount) {
            RUV_LOG_INFO("Unknown operator.");
            continue;
        }
        CParams const params = c_aParams[iCode];
        if (m_nDepth < params.nTaken) {
            RUV_LOG_ERROR("PostScript: Stack underflow");
            return false;
        }
        if (params.nLeft - params.nTaken > c_nStack - m_nDepth) {
            RUV_LOG_ERROR("PostScript: Stack overflow");
            return false;
        }
        if (!Apply(iCode, nDepth))
            return false;
    }
    return true;
}

// Carries out one operator in place at the top of m_aStack and adjusts m_nDepth. The caller
// guarantees the operand counts of c_aParams; the counts that "copy", "index" and "roll" find on
// the stack are checked here. False stops the calling procedure, whereas a zero divisor or an
// unfit argument of sqrt or atan is logged and the run goes on.
bool CCalculator::Apply(int iCode, int nDepth)
{
    COperand* const pStack = m_aStack;
    COperand& a = pStack[m_nDepth - 1];
    // b exists for the operators that take two operands or more.
    COperand& b = pStack[m_nDepth > 1 ? m_nDepth - 2 : 0];
    switch (iCode) {
    case eAbs:
        // INT32_MIN has no positive counterpart in 32 bits and std::abs is undefined for it, so it
        // stays as it is.
        if (a.m_iKind == eInteger)
            a.m_iValue = a.m_iValue == INT32_MIN ? INT32_MIN : std::abs(a.m_iValue);
        else if (a.m_iKind == eReal)
            a.m_dValue = std::fabs(a.m_dValue);
        break;
    case eNeg:
        if (a.m_iKind == eInteger)
            a.m_iValue = Wrap(-static_cast<int64_t>(a.m_iValue));
        else if (a.m_iKind == eReal)
            a.m_dValue = -a.m_dValue;
        break;
    case eAdd:
    case eSub:
    case eMul:
        AddSubMul(iCode, b, a);
        --m_nDepth;
        break;
    case eDiv: {
        double const y = AsReal(a);
        double const x = AsReal(b);
        // "8 0 div" leaves 8.0: the dividend stays, turned into a real.
        if (y == 0.0) {
            RUV_LOG_ERROR("PostScript: Argument of 'div' is zero");
            SetReal(b, x);
        } else {
            SetReal(b, x / y);
        }
        --m_nDepth;
        break;
    }
    case eIdiv:
    case eMod: {
        // Reals are cut to integers first. "-7 2" gives the quotient -3 and the remainder -7 - (-3
        // * 2) = -1, so the remainder takes the sign of the dividend. After a zero divisor b keeps
        // its kind as well as its value, which Compile has to allow for.
        int32_t const y = AsInt(a);
        int32_t const x = AsInt(b);
        if (y == 0) {
            RUV_LOG_ERROR(iCode == eIdiv ? "PostScript: Argument of 'idiv' is zero"
                                         : "PostScript: Argument of 'mod' is zero");
        } else {
            // INT32_MIN / -1 would trap: its quotient wraps, its remainder is 0.
            int64_t const q = static_cast<int64_t>(x) / y;
            SetInt(b, iCode == eIdiv ? Wrap(q) : static_cast<int32_t>(static_cast<int64_t>(x) - q * y));
        }
        --m_nDepth;
        break;
    }
    case eSqrt: {
        double const d = AsReal(a);
        // Written so that NaN takes this branch too. The argument itself stays as the result, as a
        // real.
        if (!(d >= 0.0)) {
            RUV_LOG_ERROR("PostScript: argument of sqrt is negative");
            SetReal(a, d);
        } else {
            SetReal(a, std::sqrt(d));
        }
        break;
    }
    case eSin:
        SetReal(a, std::sin(AsReal(a) * c_dRadians));
        break;
    case eCos:
        SetReal(a, std::cos(AsReal(a) * c_dRadians));
        break;
    case eAtan: {
        double const dDen = AsReal(a);
        double const dNum = AsReal(b);
        double dAngle;
        // b is the numerator and a the denominator, and the angle in degrees is brought into the
        // range from 0 up to but not including 360: "-1 1 atan" gives -45 first and then 315.
        if (dDen != 0.0 && dNum == dNum) {
            dAngle = std::atan2(dNum, dDen) / c_dRadians;
            if (dAngle < 0.0)
                dAngle += 360.0;
            // A tiny negative angle plus 360.0 can round to exactly 360.0, which has to read as 0.
            if (dAngle >= 360.0)
                dAngle = 0.0;
        } else if (dNum > 0.0) {
            dAngle = 90.0;
        } else if (dNum < 0.0) {
            dAngle = 270.0;
        } else {
            RUV_LOG_ERROR("PostScript: atan(0/0)");
            // Reached with 0 over 0 and with a NaN numerator; the numerator stays as the result.
            SetReal(b, dNum);
            --m_nDepth;
            break;
        }
        SetReal(b, dAngle);
        --m_nDepth;
        break;
    }
    case eExp: {
        // The exponent is on top and the base below it: "9 0.5 exp" gives 3.0.
        double const e = AsReal(a);
        SetReal(b, std::pow(AsReal(b), e));
        --m_nDepth;
        break;
    }
    case eLn:
        // An argument of 0 gives minus infinity and a negative one NaN, and the run goes on with
        // that value; the same holds for "log".
        SetReal(a, std::log(AsReal(a)));
        break;
    case eLog:
        SetReal(a, std::log(AsReal(a)) / 2.302585092994046);
        break;
    case eCvi:
        if (a.m_iKind == eBoolean)
            SetInt(a, a.m_bValue ? 1 : 0);
        else if (a.m_iKind == eReal)
            SetInt(a, SaturateToInt(a.m_dValue));
        else if (a.m_iKind != eInteger)
            SetInt(a, 0);
        break;
    case eCvr:
        SetReal(a, AsReal(a));
        break;
    case eFloor:
    case eCeiling:
        // From this magnitude on a double has no fractional part, so there is nothing left to
        // round. Integers and booleans pass unchanged.
        if (a.m_iKind == eReal && std::fabs(a.m_dValue) < 4503599627370496.0)
            a.m_dValue = iCode == eFloor ? std::floor(a.m_dValue) : std::ceil(a.m_dValue);
        break;
    // Gives an integer where floor, ceiling and truncate leave a real, so a following add or mul
    // may work in wrapping 32-bit arithmetic. 2.5 becomes 3 and -2.5 becomes -3.
    case eRound:
        // Halves round away from zero.
        if (a.m_iKind == eReal)
            SetInt(a, SaturateToInt(a.m_dValue >= 0.0 ? a.m_dValue + 0.5 : a.m_dValue - 0.5));
        break;
    case eTruncate:
        if (a.m_iKind == eReal)
            a.m_dValue = SaturateToInt(a.m_dValue);
        // The value passes through 32 bits and becomes a real again: -3.7 gives -3.0, and 3e9
        // gives 2147483647.0.
        break;
    case eAnd:
    case eOr:
    case eXor:
        if (a.m_iKind == eBoolean && b.m_iKind == eBoolean) {
            bool const x = b.m_bValue;
            bool const y = a.m_bValue;
            SetBool(b, iCode == eAnd ? x && y : iCode == eOr ? x || y : x != y);
        } else {
            // Anything but two booleans is combined bit by bit as 32-bit values: "12 10 and" gives
            // 8.
            uint32_t const x = static_cast<uint32_t>(AsInt(b));
            uint32_t const y = static_cast<uint32_t>(AsInt(a));
            uint32_t const r = iCode == eAnd ? x & y : iCode == eOr ? x | y : x ^ y;
            // b keeps its kind.
            if (b.m_iKind == eBoolean)
                b.m_bValue = r != 0;
            else if (b.m_iKind == eReal)
                b.m_dValue = static_cast<int32_t>(r);
            else
                SetInt(b, static_cast<int32_t>(r));
        }
        --m_nDepth;
        break;
    case eNot:
        if (a.m_iKind == eBoolean)
            a.m_bValue = !a.m_bValue;
        else if (a.m_iKind == eInteger)
            a.m_iValue = ~a.m_iValue;
        break;
    case eBitshift: {
        // A positive shift goes left, a negative one right with the sign kept: "1 3 bitshift"
        // gives 8 and "-8 -1 bitshift" gives -4.
        int64_t const nShift = AsInt(a);
        uint32_t const v = static_cast<uint32_t>(AsInt(b));
        int32_t r;
        // Shifts of 32 places or more shift everything out.
        if (nShift >= 32)
            r = 0;
        else if (nShift > 0)
            r = static_cast<int32_t>(v << nShift);
        else if (nShift <= -32)
            r = static_cast<int32_t>(v) < 0 ? -1 : 0;
        else
            r = static_cast<int32_t>(v) >> -nShift;
        SetInt(b, r);
        --m_nDepth;
        break;
    }
    case eEq:
    case eNe:
    case eGt:
    case eGe:
    case eLt:
    case eLe: {
        bool r;
        // One real operand makes the comparison real. Otherwise 32-bit values are compared, with a
        // boolean as 0 or 1, so "true 1 eq" is true. Against NaN "ne" alone holds.
        if (a.m_iKind == eReal || b.m_iKind == eReal) {
            double const x = AsReal(b);
            double const y = AsReal(a);
            r = iCode == eEq ? x == y : iCode == eNe ? x != y : iCode == eGt ? x > y : iCode == eGe ? x >= y
                                                                : iCode == eLt ? x < y : x <= y;
        } else {
            int32_t const x = AsInt(b);
            int32_t const y = AsInt(a);
            r = iCode == eEq ? x == y : iCode == eNe ? x != y : iCode == eGt ? x > y : iCode == eGe ? x >= y
                                                                : iCode == eLt ? x < y : x <= y;
        }
        SetBool(b, r);
        --m_nDepth;
        break;
    }
    case eTrue:
    case eFalse:
        SetBool(pStack[m_nDepth++], iCode == eTrue);
        break;
    case eIf:
    case eIfelse: {
        int const nTaken = iCode == eIf ? 2 : 3;
        // Copied before the depth drops, because the nested run writes over these entries. For
        // "if", procFalse is the same entry as procTrue and is not used.
        COperand const condition = pStack[m_nDepth - nTaken];
        COperand const procTrue = pStack[m_nDepth - nTaken + 1];
        COperand const procFalse = pStack[m_nDepth - 1];
        m_nDepth -= nTaken;
        // A number counts as true when it is not zero.
        bool const bTrue = condition.m_iKind == eBoolean ? condition.m_bValue : AsReal(condition) != 0.0;
        // A nested run that stops on a stack error leaves the stack as it is; the
        // calling procedure goes on.
        if (iCode == eIf) {
            if (bTrue)
                ExecuteProcedure(procTrue, nDepth + 1);
        } else {
            ExecuteProcedure(bTrue ? procTrue : procFalse, nDepth + 1);
        }
        // Running out of budget stops every level.
        if (m_nBudget < 0)
            return false;
        break;
    }
    case ePop:
        --m_nDepth;
        break;
    case eDup:
        pStack[m_nDepth] = a;
        ++m_nDepth;
        break;
    case eExch: {
        COperand const t = a;
        a = b;
        b = t;
        break;
    }
    case eCopy: {
        int32_t const n = AsInt(a);
        if (n < 0 || n > m_nDepth - 1) {
            RUV_LOG_ERROR("PostScript: Stack underflow");
            return false;
        }
        if (static_cast<int64_t>(n) + m_nDepth > c_nStack - 1) {
            RUV_LOG_ERROR("PostScript: Stack overflow");
            return false;
        }
        // With the count off, the n entries beneath are copied upward: "a b 2 copy" leaves a b a
        // b.
        --m_nDepth;
        for (int32_t k = 0; k < n; ++k)
            pStack[m_nDepth + k] = pStack[m_nDepth - n + k];
        m_nDepth += n;
        break;
    }
    case eIndex: {
        int32_t const n = AsInt(a);
        if (n < 0 || n > m_nDepth - 2) {
            RUV_LOG_ERROR("PostScript: Stack underflow");
            return false;
        }
        // With n = 0 this repeats the entry just below the count; "a b 1 index" has depth 3 and
        // takes entry 3 - 2 - 1 = 0, which is a.
        a = pStack[m_nDepth - 2 - n];
        break;
    }
    case eRoll: {
        int64_t const j = AsInt(a);
        int32_t const n = AsInt(b);
        // Both counts come off first, so n is measured against the entries that are really there
        // to be rolled.
        m_nDepth -= 2;
        if (n > m_nDepth) {
            RUV_LOG_ERROR("PostScript: Stack underflow");
            return false;
        }
        if (n <= 0)
            break;
        int64_t r = j % n;
        if (r < 0)
            r += n;
        if (r == 0)
            break;
        // Rotate the top n entries toward the top by r places: entry k goes to k + r
        // (mod n).
        COperand* const pBase = pStack + m_nDepth - n;
        std::rotate(pBase, pBase + (n - r), pBase + n);
        break;
    }
    default:
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The function

namespace {

// The number of pixels RowInLanes takes at a time, which sizes its local buffers and is also the
// stride between inputs and between outputs.
constexpr int c_nLanes = 64;

} // namespace

// Takes the row in batches, gives a lane to a pixel that differs from the one before it, evaluates
// the lanes together and spreads the bytes over the batch. It returns the number of pixels done,
// which is less than nCount when CalculateLanes refuses. The function must have at most four
// inputs, since a pixel is compared as one uint32_t and the input buffer holds four per lane.
int CType4Function::RowInLanes(double const (*pInputs)[256], unsigned char const* pSource, unsigned char* pDest,
                               RUV::CSlice<double const> dstDecode, int nCount) const
{
    int const m = m_nInputs;
    int const n = m_nOutputs;
    size_t const nIn = static_cast<size_t>(m);
    size_t const nOut = static_cast<size_t>(n);
    double in[4 * c_nLanes];
    double out[c_nMaxPairs * c_nLanes];
    // The lane of each pixel of the batch; a pixel equal to the one before it shares
    // that one's result, as the pixel rows copy it (-1: the pixel before the batch).
    int32_t aLane[c_nLanes];
    int p = 0;
    uint32_t nPrevious = 0;
    while (p < nCount) {
        int nLanes = 0;
        int const nFirst = p;
        for (; p < nCount && p - nFirst < c_nLanes; ++p) {
            unsigned char const* pPixel = pSource + static_cast<size_t>(p) * nIn;
            // Cleared first, because memcpy fills nIn bytes only; with three inputs the fourth
            // byte must not make equal pixels differ.
            uint32_t nPixel = 0;
            std::memcpy(&nPixel, pPixel, nIn);
            if (p > 0 && nPixel == nPrevious) {
                // The pixels A A B B get the lanes 0 0 1 1. If a batch begins with a repeat, no
                // lane exists yet and the result is -1.
                aLane[p - nFirst] = nLanes - 1;
                continue;
            }
            nPrevious = nPixel;
            for (size_t i = 0; i < nIn; ++i)
                in[i * c_nLanes + static_cast<size_t>(nLanes)] = pInputs[i][pPixel[i]];
            aLane[p - nFirst] = nLanes++;
        }
        // Outputs the program leaves unwritten are 0, as each pixel's run starts.
        std::fill(out, out + nOut * c_nLanes, 0.0);
        // A batch that just repeats the pixel before it has no lanes and needs no run. On a
        // refusal nothing of this batch has been written, so the caller continues at nFirst.
        if (nLanes > 0 && !m_pCalculator->CalculateLanes(in, m, nLanes, c_nLanes, out, n))
            return nFirst;
        for (size_t k = 0; k < nOut; ++k) {
            double const* const pValues = out + k * c_nLanes;
            double const dLow = m_aRange[2 * k], dHigh = m_aRange[2 * k + 1];
            double const dDestLow = dstDecode[2 * k], dDestHigh = dstDecode[2 * k + 1];
            unsigned char aBytes[c_nLanes];
            for (int l = 0; l < nLanes; ++l)
                aBytes[l] = ToByte(Clip(pValues[l], dLow, dHigh), dDestLow, dDestHigh);
            unsigned char* pTo = pDest + static_cast<size_t>(nFirst) * nOut + k;
            // Pixels are written in order, so lane -1 finds the bytes of the pixel before it
            // already in place, even when several such pixels follow each other.
            for (int q = 0; q < p - nFirst; ++q, pTo += nOut)
                *pTo = aLane[q] < 0 ? pTo[-static_cast<std::ptrdiff_t>(nOut)] : aBytes[aLane[q]];
        }
    }
    return nCount;
}

CType4Function::CType4Function(CObjectPtr const& pObject) : CFunction(pObject)
{
    CByteStreamPtr const pData = pObject->GetDecodedStream();
    // The program is parsed completely in this call, so the decoded stream is not needed after the
    // constructor.
    m_pCalculator = new CCalculator(pData.get());
}

CType4Function::~CType4Function()
{
    delete m_pCalculator;
}

// Clips the inputs to the domain, runs the program and clips the outputs to the range. The result
// of Calculate is not looked at: after a failed run pOut holds its earlier values, clipped, so it
// needs defined values on entry. Although this method is const, the calculator works in its own
// members, so one object serves one evaluation at a time.
void CType4Function::DoFunction(double const* pIn, double* pOut) const
{
    double in[c_nMaxPairs];
    int const m = m_nInputs < c_nMaxPairs ? m_nInputs : c_nMaxPairs;
    for (int i = 0; i < m; ++i)
        in[i] = Clip(pIn[i], m_aDomain[2 * i], m_aDomain[2 * i + 1]);
    // Outputs the program leaves unwritten keep what they held.
    m_pCalculator->Calculate(in, m, pOut, m_nOutputs);
    for (int k = 0; k < m_nOutputs; ++k)
        pOut[k] = Clip(pOut[k], m_aRange[2 * k], m_aRange[2 * k + 1]);
}

void CType4Function::DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode,
                                unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const
{
    int const m = m_nInputs;
    int const n = m_nOutputs;
    // More than four inputs would not fit the table and buffers below or the 32-bit pixel
    // comparison in RowInLanes, and n is bounded by the size of the output buffers.
    if (nCount < 64 || m < 2 || m > 4 || n < 1 || n > c_nMaxPairs) {
        // Each pixel starts from zero outputs, so a failed run writes the bytes of 0.
        EvaluateRow(pSource, srcDecode, m, pDest, dstDecode, nCount);
        return;
    }
    if (!CheckDecode(srcDecode, m, dstDecode, n))
        return;
    // The row form of EvaluateRow and DoFunction without their calls per pixel: the
    // inputs of the byte values clipped to the domain once, the same operations after.
    double inputs[4][256];
    // Maps the byte range to the decode range: with a decode of 0 to 1 the byte 51 gives 51 / 255
    // = 0.2, which is then clipped to the domain.
    for (int i = 0; i < m; ++i) {
        double const lo = srcDecode[2 * i];
        for (int v = 0; v < 256; ++v)
            inputs[i][v] = Clip(lo + v * (srcDecode[2 * i + 1] - lo) / 255.0, m_aDomain[2 * i], m_aDomain[2 * i + 1]);
    }
    int const nDone = RowInLanes(inputs, pSource, pDest, dstDecode, nCount);
    if (nDone == nCount)
        return;
    // The pixels not yet done go through Calculate one at a time, which also handles programs that
    // the lanes refuse. pPrevious starts as null, so the first of them is computed and not copied.
    pSource += static_cast<size_t>(nDone) * static_cast<size_t>(m);
    pDest += static_cast<size_t>(nDone) * static_cast<size_t>(n);
    nCount -= nDone;
    double in[4];
    double out[c_nMaxPairs];
    unsigned char const* pPrevious = nullptr;
    for (int p = 0; p < nCount; ++p, pSource += m, pDest += n) {
        // A pixel equal to the one before it copies that one's output bytes and saves a run of the
        // program.
        if (pPrevious && std::memcmp(pPrevious, pSource, static_cast<size_t>(m)) == 0) {
            std::memcpy(pDest, pDest - n, static_cast<size_t>(n));
            pPrevious = pSource;
            continue;
        }
        pPrevious = pSource;
        for (int i = 0; i < m; ++i)
            in[i] = inputs[i][pSource[i]];
        // Reset for each run, so a program that fails or leaves too few values gives 0 clipped to
        // the range, and not the result of an earlier pixel.
        for (int k = 0; k < n; ++k)
            out[k] = 0.0;
        m_pCalculator->Calculate(in, m, out, n);
        for (int k = 0; k < n; ++k)
            out[k] = Clip(out[k], m_aRange[2 * k], m_aRange[2 * k + 1]);
        WriteBytes(out, n, dstDecode, pDest);
    }
}

} // namespace PDF
