// PDF functions: a function maps m input numbers to n output numbers. Sampled (type 0),
// exponential (type 2), stitching (type 3) and calculator (type 4) functions, and arrays
// of one-output functions, are built from a function dictionary, stream or array by
// CFunction::Create and evaluated on one point of doubles or over a row of 8-bit samples.
//
// Functions report nothing through error codes: what cannot be built is logged on
// "rudadu" and Create answers null. A function keeps its PDF object referenced and is
// owned by whoever created it (deleted through the virtual destructor). Evaluating writes
// scratch state kept in the function, so one function is evaluated by one thread at a
// time.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace PDF {

class CFunction : public CTypedObject {
public:
    // Inputs, outputs, members of an array and stitched sub-functions are each at most
    // this many.
    static constexpr int c_nMaxPairs = 32;

    // The function that the dictionary, stream or array describes, or null (logged).
    // The caller owns it.
    static CFunction* Create(CObjectPtr const& pObject);

    // Reads "Domain" and "Range" unless the object is empty or an array; throws int 1 for
    // an array of more than 63 elements (Create catches it).
    explicit CFunction(CObjectPtr const& pObject);
    ~CFunction() override;
    CFunction(CFunction const&) = delete;
    CFunction& operator=(CFunction const&) = delete;

    // One point: pIn holds the m inputs (at least one value for the one-input kinds),
    // pOut has room for the n outputs.
    virtual void DoFunction(double const* pIn, double* pOut) const = 0;
    // A row of nCount pixels: input byte b of input i is srcDecode pair i's low + b x
    // (high - low) / 255, output y of output k is written as the byte (y - low') /
    // (high' - low') x 255 of dstDecode pair k, truncated and saturated to 0..255 (NaN
    // gives 0). Decode slices too short for the inputs or outputs log "Invalid decode or
    // encode range." and nothing is written.
    virtual void DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, unsigned char* pDest,
                            RUV::CSlice<double const> dstDecode, int nCount) const = 0;

    int GetInputCount() const noexcept { return m_nInputs; }
    int GetOutputCount() const noexcept { return m_nOutputs; }
    // Pairs (minimum, maximum) per input and per output.
    double const* GetDomain() const noexcept { return m_aDomain; }
    double const* GetRange() const noexcept { return m_aRange; }
    // Whether construction found what evaluation needs; Create refuses a function that
    // is not (a direct construction evaluates it to its range-clipped zeros).
    bool IsUsable() const noexcept { return m_bUsable; }

    // The byte of a value over a decode pair: truncated, saturated to 0..255, NaN 0.
    static unsigned char ToByte(double dValue, double dLow, double dHigh) noexcept;

protected:
    // Clips v to the pair (a, b): a when a > v, b when b < v, else v (NaN stays NaN).
    static double Clip(double v, double a, double b) noexcept { return a > v ? a : b < v ? b : v; }
    // The decode slices hold what nInputs inputs and nOutputs outputs need; logs when not.
    static bool CheckDecode(RUV::CSlice<double const> srcDecode, int nInputs, RUV::CSlice<double const> dstDecode,
                            int nOutputs);
    // Writes the outputs of pValues as bytes of dstDecode, n per pixel.
    static void WriteBytes(double const* pValues, int nOutputs, RUV::CSlice<double const> dstDecode,
                           unsigned char* pDest) noexcept;
    // The usual row form: nBytes inputs per pixel converted over srcDecode and evaluated
    // with the double form.
    void EvaluateRow(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, int nBytes,
                     unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const;
    // The outputs of an unusable function: zeros clipped to the range.
    void WriteUnusable(double* pOut) const noexcept;

    int32_t m_nInputs = 1;
    int32_t m_nOutputs = 1;
    double m_aDomain[2 * c_nMaxPairs];
    double m_aRange[2 * c_nMaxPairs];
    bool m_bUsable = true;
};

// A sampled function: a table of Size[0] x ... x Size[m-1] samples of n values each,
// interpolated multilinearly from the 2^m samples around the point.
class CType0Function : public CFunction {
public:
    // Tables of more samples (n x the product of the sizes) are refused.
    static constexpr int64_t c_nMaxSamples = int64_t(1) << 24;

    explicit CType0Function(CObjectPtr const& pObject);
    ~CType0Function() override;

    void DoFunction(double const* pIn, double* pOut) const override;
    void DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, unsigned char* pDest,
                    RUV::CSlice<double const> dstDecode, int nCount) const override;

    int GetBitsPerSample() const noexcept { return m_nBitsPerSample; }
    int GetSize(int nInput) const noexcept { return nInput >= 0 && nInput < c_nMaxPairs ? m_aSize[nInput] : 0; }
    int GetSampleCount() const noexcept { return m_nSampleCount; }
    // The raw value of entry i of the table (output fastest, then input 0, 1, ...).
    double GetSample(int i) const noexcept;
    // Pairs (minimum, maximum): Encode per input, Decode per output, defaults filled in.
    double const* GetEncode() const noexcept { return m_aEncode; }
    double const* GetDecode() const noexcept { return m_aDecode; }

private:
    // The position of one input along its table axis.
    struct CCell {
        int32_t nLower;  // offset of the lower sample (index x stride)
        int32_t nStep;   // offset from the lower to the upper sample; 0 when f is 0
        double dFraction;
    };

    void ReadSamples(CObjectPtr const& pObject);
    CCell Locate(int i, double x) const noexcept;
    // Interpolates the n raw values at the cells (on the stack for up to four
    // interpolating axes, else in m_aWork) and scales them into pOut with the decode
    // pairs, clipped to the range.
    template <class T>
    void Interpolate(T const* pTable, CCell const* pCells, double* pOut) const;
    void Evaluate(CCell const* pCells, double* pOut) const;
    // The cells of the 256 byte values of each input under one source decode, kept for
    // the rows after the first.
    struct CByteCells;
    CByteCells const* ByteCells(RUV::CSlice<double const> srcDecode, CByteCells& local) const;
    // Rows of up to four inputs and outputs through the byte cells, every axis reduced.
    template <class T, int M, int N>
    void RowBody(T const* pTable, CByteCells const& cells, unsigned char const* pSource, unsigned char* pDest,
                 RUV::CSlice<double const> dstDecode, int nCount) const;
    template <class T, int M, int N>
    void InterpolateRow(T const* pTable, CByteCells const& cells, unsigned char const* pSource,
                        unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const;
    template <class T, int M, int N>
    void InterpolateRowWide(T const* pTable, CByteCells const& cells, unsigned char const* pSource,
                            unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const;

    int32_t m_nBitsPerSample = 8;
    int32_t m_aSize[c_nMaxPairs] = {};
    int32_t m_nSampleCount = 0;
    double m_aEncode[2 * c_nMaxPairs];
    double m_aDecode[2 * c_nMaxPairs];
    // The raw samples as read; 8- and 16-bit samples (and 1, 2, 4, 12) in the 16-bit
    // table, 24- and 32-bit samples in the 32-bit one.
    std::vector<uint16_t> m_aSamples16;
    std::vector<uint32_t> m_aSamples32;
    double m_dMaxValue = 255.0;
    // Scratch for the 2^k corner values of more than four axes that interpolate (k at
    // most the number of inputs with two or more samples).
    mutable std::vector<double> m_aWork;
    // Built by the first long row and kept: rows of another source decode work out
    // their own. Shared by the threads that convert rows with the same function.
    mutable std::atomic<CByteCells*> m_pByteCells{nullptr};
};

// Exponential interpolation: C0 + x^N x (C1 - C0) per output.
class CType2Function : public CFunction {
public:
    explicit CType2Function(CObjectPtr const& pObject);
    ~CType2Function() override;

    void DoFunction(double const* pIn, double* pOut) const override;
    void DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, unsigned char* pDest,
                    RUV::CSlice<double const> dstDecode, int nCount) const override;

    double GetExponent() const noexcept { return m_dN; }
    double const* GetC0() const noexcept { return m_aC0; }
    double const* GetC1() const noexcept { return m_aC1; }

private:
    double m_dN = 0.0;
    double m_aC0[c_nMaxPairs];
    double m_aC1[c_nMaxPairs];
};

// Stitching: k one-input sub-functions over consecutive parts of the domain.
class CType3Function : public CFunction {
public:
    explicit CType3Function(CObjectPtr const& pObject);
    ~CType3Function() override;

    void DoFunction(double const* pIn, double* pOut) const override;
    void DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, unsigned char* pDest,
                    RUV::CSlice<double const> dstDecode, int nCount) const override;

    int GetFunctionCount() const noexcept { return m_nFunctions; }
    CFunction* GetFunction(int i) const noexcept { return i >= 0 && i < m_nFunctions ? m_apFunctions[i] : nullptr; }
    // k + 1 values: the domain's ends around the k - 1 bounds.
    double const* GetBounds() const noexcept { return m_pBounds; }
    double const* GetEncodeLow() const noexcept { return m_pEncodeLow; }
    double const* GetEncodeHigh() const noexcept { return m_pEncodeHigh; }

private:
    int32_t m_nFunctions = 0;
    double* m_pBounds = nullptr;
    double* m_pEncodeLow = nullptr;
    double* m_pEncodeHigh = nullptr;
    CFunction** m_apFunctions = nullptr;
};

// Functions of one output each, evaluated on the same inputs: output k is member k's.
class CFunctionArray : public CFunction {
public:
    // Takes over the functions of the list (the list keeps the pointers, no longer owning
    // them); inputs is the common input count.
    CFunctionArray(CObjectPtr const& pObject, RUV::CPtrArray<CFunction*> const& functions, int nInputs);
    ~CFunctionArray() override;

    void DoFunction(double const* pIn, double* pOut) const override;
    void DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, unsigned char* pDest,
                    RUV::CSlice<double const> dstDecode, int nCount) const override;

    int GetFunctionCount() const noexcept { return m_apFunctions.size(); }
    CFunction* GetFunction(int i) const noexcept { return m_apFunctions[i]; }

private:
    RUV::CPtrArray<CFunction*> m_apFunctions;
};

// A program in the PostScript calculator language, parsed once into operands and run on
// a fixed stack of 200 operands without allocating.
class CCalculator {
public:
    enum TKind : int32_t {
        eBoolean = 0,
        eInteger = 1,
        eReal = 2,
        eOperator = 3,
        eProcedure = 4,
    };

    struct COperand {
        int32_t m_iKind;
        union {
            bool m_bValue;
            int32_t m_iValue;
            double m_dValue;
            int32_t m_iCode;
            struct {
                int32_t m_nStart;
                int32_t m_nLength;
            } m_proc;
        };
    };

    static constexpr int c_nStack = 200;
    // Braces nested deeper end the program as an unknown word would; procedures run
    // nested deeper (a procedure can be made to run itself through "if") stop the run,
    // as does a run of more operands than the budget.
    static constexpr int c_nMaxNesting = 100;
    static constexpr int32_t c_nBudget = 1 << 20;

    // Parses the program of the stream (none for a missing or invalid stream).
    explicit CCalculator(RUV::IBasicStream<unsigned char>* pStream);
    virtual ~CCalculator();
    CCalculator(CCalculator const&) = delete;
    CCalculator& operator=(CCalculator const&) = delete;

    // Runs the program on the m inputs and takes up to n results from the stack into
    // out[n-1], out[n-2], ...; false on a stack overflow or underflow or without program.
    bool Calculate(double const* pIn, int nInputs, double* pOut, int nOutputs);

    // Runs a program of real arithmetic alone (compiled for nInputs inputs) on nLanes
    // sets of inputs at once, pIn holding input i of lane l at i * nStride + l, and
    // writes its results likewise to pOut (outputs it leaves none for are not written):
    // the same operations as Calculate, one step over all lanes at a time. False, with
    // nothing written, when the program is not of that kind.
    bool CalculateLanes(double const* pIn, int nInputs, int nLanes, int nStride, double* pOut, int nOutputs);

    int GetProgramCount() const noexcept { return m_nProgram; }
    COperand const* GetProgram() const noexcept { return m_pProgram; }

private:
    class CTokenizer;

    void ParseProcedure(CTokenizer& tokenizer, int nDepth);
    COperand& AddCode(int32_t iKind);
    bool ExecuteProcedure(COperand const& procedure, int nDepth);
    bool Apply(int iCode, int nDepth);
    // Whether the program is one procedure of literals and operators whose stack depth
    // (from nInputs) is known before each operator and always suffices, with the operands
    // of "copy", "index" and "roll" integer literals: such a program runs without the
    // checks every operator makes otherwise, which it is known to pass.
    bool IsStraight(int nInputs);
    bool RunStraight();
    // A straight program as steps over registers (the inputs, the literals and one per
    // result): the stack operators only rename registers, so that a run does the
    // arithmetic alone, with the same operations on the same values. False when the
    // program has an operator whose result kind depends on the values.
    bool Compile(int nInputs);
    bool RunCompiled(double const* pIn, int nInputs, double* pOut, int nOutputs);

    struct CStep {
        int32_t iOperation;
        int32_t iCode;
        int32_t nTaken;
        int32_t aArguments[2];
        int32_t nResult;
    };

    COperand m_aStack[c_nStack];
    // The inputs IsStraight last answered for, its answer, and the procedure it runs.
    int32_t m_nStraightInputs = -1;
    int32_t m_nStraightBody = 0;
    bool m_bStraight = false;
    COperand* m_pProgram = nullptr;
    int32_t m_nProgram = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nDepth = 0;
    int32_t m_nBudget = 0;
    // The compiled form for m_nCompiledInputs inputs (-1: none tried yet).
    int32_t m_nCompiledInputs = -1;
    bool m_bCompiled = false;
    std::vector<CStep> m_aSteps;
    std::vector<COperand> m_aRegisters;
    // The registers left on the stack, bottom first.
    std::vector<int32_t> m_aLeft;
    // When every step is real arithmetic and every result left is real: the values of
    // the registers as plain doubles.
    bool m_bAllReal = false;
    std::vector<double> m_aValues;
    // The lanes of CalculateLanes, register by register.
    std::vector<double> m_aLanes;
};

// A calculator function: the stream's program run on the inputs clipped to the domain,
// its results clipped to the range.
class CType4Function : public CFunction {
public:
    explicit CType4Function(CObjectPtr const& pObject);
    ~CType4Function() override;

    void DoFunction(double const* pIn, double* pOut) const override;
    void DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, unsigned char* pDest,
                    RUV::CSlice<double const> dstDecode, int nCount) const override;

    CCalculator* GetCalculator() const noexcept { return m_pCalculator; }

private:
    // The row through CalculateLanes, with inputs of the byte values from the table:
    // the number of pixels done (0 when the program does not run in lanes).
    int RowInLanes(double const (*pInputs)[256], unsigned char const* pSource, unsigned char* pDest,
                   RUV::CSlice<double const> dstDecode, int nCount) const;

    CCalculator* m_pCalculator = nullptr;
};

} // namespace PDF
