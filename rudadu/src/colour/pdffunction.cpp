// PDF functions of types 0, 2 and 3 and arrays of functions, and the factory that builds
// every type from its object.
#include <rudadu/colour/pdffunction.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace PDF {

namespace {

constexpr double c_dDefaultLow = -100000.0;
constexpr double c_dDefaultHigh = 100000.0;
// Functions nested deeper than this (stitching sub-functions, array members), or more
// functions than the budget below built for one outermost Create, are refused: a function
// object may refer back to itself, or fan out into an exponential tree.
constexpr int c_nMaxNesting = 16;
constexpr int c_nMaxBuilt = 4096;

thread_local int t_nNesting = 0;
thread_local int t_nBuilt = 0;

// Counts one Create while it runs; the outermost one resets the budget.
class CNesting {
public:
    CNesting() noexcept
    {
        if (t_nNesting++ == 0)
            t_nBuilt = 0;
    }
    ~CNesting() { --t_nNesting; }
    CNesting(CNesting const&) = delete;
    CNesting& operator=(CNesting const&) = delete;

    static bool Allowed() noexcept { return t_nNesting <= c_nMaxNesting && ++t_nBuilt <= c_nMaxBuilt; }
};

// Reads up to 63 elements of a number array as pairs; the count is s / 2. Throws int 1
// for a longer array.
void ReadPairs(CObjectPtr const& pObject, char const* szKey, int32_t& nCount, double* pPairs)
{
    CObjectPtr const pArray = pObject->GetEntry(szKey);
    if (!pArray->IsArray())
        return;
    int const nSize = pArray->GetSize();
    if (nSize > 2 * CFunction::c_nMaxPairs - 1)
        throw 1;
    nCount = nSize / 2;
    for (int i = 0; i < 2 * nCount; ++i)
        pPairs[i] = pArray->GetAt(i)->GetRealValue();
}

// An integer element of at most 32 bits: larger values are cut to the int range.
int32_t Integer(CObjectPtr const& pObject)
{
    long long const n = pObject->Tell();
    return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The function that one object describes, by its type; null when it has none.
CFunction* Build(CObjectPtr const& pObject);

} // namespace

// ---------------------------------------------------------------------------------------
// The base

CFunction::CFunction(CObjectPtr const& pObject) : CTypedObject(pObject)
{
    for (int i = 0; i < c_nMaxPairs; ++i) {
        m_aDomain[2 * i] = m_aRange[2 * i] = c_dDefaultLow;
        m_aDomain[2 * i + 1] = m_aRange[2 * i + 1] = c_dDefaultHigh;
    }
    if (!RUV::IsObjectAddress(pObject.get()) || pObject->IsArray())
        return;
    ReadPairs(pObject, "Domain", m_nInputs, m_aDomain);
    ReadPairs(pObject, "Range", m_nOutputs, m_aRange);
}

CFunction::~CFunction() = default;

unsigned char CFunction::ToByte(double dValue, double dLow, double dHigh) noexcept
{
    double const d = (dValue - dLow) / (dHigh - dLow) * 255.0;
    if (!(d > 0.0))
        return 0;
    return d >= 255.0 ? 255 : static_cast<unsigned char>(d);
}

bool CFunction::CheckDecode(RUV::CSlice<double const> srcDecode, int nInputs, RUV::CSlice<double const> dstDecode,
                            int nOutputs)
{
    if (srcDecode.size() < 2 * static_cast<uint64_t>(nInputs) ||
        dstDecode.size() < 2 * static_cast<uint64_t>(nOutputs)) {
        RUV_LOG_ERROR("Invalid decode or encode range.");
        return false;
    }
    return true;
}

void CFunction::WriteBytes(double const* pValues, int nOutputs, RUV::CSlice<double const> dstDecode,
                           unsigned char* pDest) noexcept
{
    for (int k = 0; k < nOutputs; ++k)
        pDest[k] = ToByte(pValues[k], dstDecode[2 * k], dstDecode[2 * k + 1]);
}

void CFunction::WriteUnusable(double* pOut) const noexcept
{
    for (int k = 0; k < m_nOutputs; ++k)
        pOut[k] = Clip(0.0, m_aRange[2 * k], m_aRange[2 * k + 1]);
}

void CFunction::EvaluateRow(unsigned char const* pSource, RUV::CSlice<double const> srcDecode, int nBytes,
                            unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const
{
    int const n = m_nOutputs;
    // A function without outputs writes nothing, and its destination may be null.
    if (!CheckDecode(srcDecode, nBytes, dstDecode, n) || nCount <= 0 || n <= 0)
        return;
    double in[c_nMaxPairs] = {};
    double out[c_nMaxPairs];
    // The inputs of the byte values, worked out once for a long row of few inputs.
    bool const bInputs = nCount >= 64 && nBytes <= 4;
    double inputs[4][256];
    if (bInputs) {
        for (int i = 0; i < nBytes; ++i) {
            double const lo = srcDecode[2 * i];
            for (int v = 0; v < 256; ++v)
                inputs[i][v] = lo + v * (srcDecode[2 * i + 1] - lo) / 255.0;
        }
    }
    auto evaluate = [&](unsigned char const* pPixel, unsigned char* pBytes) {
        for (int i = 0; i < nBytes; ++i) {
            double const lo = srcDecode[2 * i];
            in[i] = bInputs ? inputs[i][pPixel[i]] : lo + pPixel[i] * (srcDecode[2 * i + 1] - lo) / 255.0;
        }
        std::fill(out, out + n, 0.0);
        DoFunction(in, out);
        WriteBytes(out, n, dstDecode, pBytes);
    };
    if (nBytes == 1 && nCount > 256) {
        // One input byte has 256 values: a row longer than that is converted through a
        // table of them.
        unsigned char table[256 * c_nMaxPairs];
        for (int b = 0; b < 256; ++b) {
            unsigned char const byte = static_cast<unsigned char>(b);
            evaluate(&byte, table + b * n);
        }
        for (int p = 0; p < nCount; ++p, pDest += n)
            std::memcpy(pDest, table + pSource[p] * n, static_cast<size_t>(n));
        return;
    }
    // Images repeat colours: a pixel equal to the one before it copies its result.
    unsigned char const* pPrevious = nullptr;
    for (int p = 0; p < nCount; ++p, pSource += nBytes, pDest += n) {
        if (pPrevious && (nBytes == 0 || std::memcmp(pPrevious, pSource, static_cast<size_t>(nBytes)) == 0))
            std::memmove(pDest, pDest - n, static_cast<size_t>(n));
        else
            evaluate(pSource, pDest);
        pPrevious = pSource;
    }
}

CFunction* CFunction::Create(CObjectPtr const& pObject)
{
    // Null, also as the value of an indirect object, describes no function.
    if (!RUV::IsObjectAddress(pObject.get()) || pObject->GetType() == CObject::eNull ||
        (pObject->IsReference() && pObject->GetValueObject()->GetType() == CObject::eNull))
        return nullptr;
    CNesting nesting;
    if (!CNesting::Allowed()) {
        RUV_LOG_ERROR("Functions nested too deeply.");
        return nullptr;
    }
    try {
        return Build(pObject);
    } catch (int) {
        RUV_LOG_ERROR("Error creating function.");
        return nullptr;
    }
}

namespace {

CFunction* BuildArray(CObjectPtr const& pArray)
{
    int const nElements = pArray->GetSize();
    if (nElements == 0) {
        RUV_LOG_ERROR("Invalid function array element {:d}.", 0);
        return nullptr;
    }
    RUV::CPtrArray<CFunction*> members;
    auto drop = [&members]() {
        for (int i = 0; i < members.size(); ++i)
            delete members[i];
        members.Clear();
    };
    for (int j = 0; j < nElements; ++j) {
        // One output per member fills the colour of at most 32 components.
        if (j >= CFunction::c_nMaxPairs) {
            RUV_LOG_ERROR("Invalid function array element {:d}.", j);
            drop();
            return nullptr;
        }
        CObjectPtr const pElement = pArray->GetAt(j);
        // Streams are dictionaries too: sampled and calculator members are allowed.
        std::unique_ptr<CFunction> pMember(pElement->IsDictionary() ? CFunction::Create(pElement) : nullptr);
        if (!pMember) {
            RUV_LOG_ERROR("Invalid function array element {:d}.", j);
            drop();
            return nullptr;
        }
        if (j > 0 && pMember->GetInputCount() != members[j - 1]->GetInputCount()) {
            RUV_LOG_ERROR("Functions in array not consistent: {:d} vs. {:d} inputs.", members[j - 1]->GetInputCount(),
                          pMember->GetInputCount());
            drop();
            return nullptr;
        }
        members.Add(pMember.release());
    }
    int const nInputs = members[members.size() - 1]->GetInputCount();
    return new CFunctionArray(pArray, members, nInputs);
}

CFunction* Build(CObjectPtr const& pObject)
{
    if (pObject->IsArray())
        return BuildArray(pObject);
    CObjectPtr const pType = pObject->GetEntry("FunctionType");
    int nType = RUV::IsObjectAddress(pType.get()) ? pType->GetIntegerValue() : -1;
    if (nType == -1) {
        if (pObject->IsStream())
            nType = pObject->GetEntry("Size")->IsArray() ? 0 : 4;
        else if (pObject->GetEntry("N")->IsInteger())
            nType = 2;
        else if (pObject->GetEntry("Functions")->IsArray())
            nType = 3;
    }
    std::unique_ptr<CFunction> pFunction;
    switch (nType) {
    case 0:
        pFunction.reset(new CType0Function(pObject));
        break;
    case 2:
        pFunction.reset(new CType2Function(pObject));
        break;
    case 3:
        pFunction.reset(new CType3Function(pObject));
        break;
    case 4:
        pFunction.reset(new CType4Function(pObject));
        break;
    default:
        RUV_LOG_ERROR("Unknown function type {:d}", nType);
        return nullptr;
    }
    if (!pFunction->IsUsable())
        return nullptr;
    return pFunction.release();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Sampled functions

CType0Function::CType0Function(CObjectPtr const& pObject) : CFunction(pObject)
{
    for (int i = 0; i < c_nMaxPairs; ++i) {
        m_aEncode[2 * i] = 0.0;
        m_aEncode[2 * i + 1] = 1.0;
        m_aDecode[2 * i] = m_aRange[2 * i];
        m_aDecode[2 * i + 1] = m_aRange[2 * i + 1];
    }
    CObjectPtr const pSize = pObject->GetEntry("Size");
    if (pSize->IsArray()) {
        int const nSizes = pSize->GetSize() < c_nMaxPairs ? pSize->GetSize() : c_nMaxPairs;
        for (int i = 0; i < nSizes; ++i) {
            m_aSize[i] = Integer(pSize->GetAt(i));
            m_aEncode[2 * i + 1] = static_cast<double>(m_aSize[i]) - 1.0;
        }
    }
    for (auto const& [szKey, pPairs] : {std::pair<char const*, double*>{"Encode", m_aEncode}, {"Decode", m_aDecode}}) {
        CObjectPtr const pArray = pObject->GetEntry(szKey);
        if (!pArray->IsArray())
            continue;
        int nPairs = pArray->GetSize() / 2;
        if (nPairs > c_nMaxPairs)
            nPairs = c_nMaxPairs;
        for (int i = 0; i < 2 * nPairs; ++i)
            pPairs[i] = pArray->GetAt(i)->GetRealValue();
    }
    CObjectPtr const pBits = pObject->GetEntry("BitsPerSample");
    if (RUV::IsObjectAddress(pBits.get()))
        m_nBitsPerSample = Integer(pBits);

    switch (m_nBitsPerSample) {
    case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32:
        break;
    default:
        RUV_LOG_ERROR("Invalid BitsPerSample {:d} of a sampled function.", m_nBitsPerSample);
        m_bUsable = false;
        return;
    }
    // The table's size in 64 bits: every axis needs a sample, and no table may ask for
    // more memory than a real function does.
    int64_t nSamples = m_nOutputs;
    for (int i = 0; i < m_nInputs && nSamples > 0 && nSamples <= c_nMaxSamples; ++i)
        nSamples = m_aSize[i] < 1 ? 0 : nSamples * m_aSize[i];
    if (nSamples < 1 || nSamples > c_nMaxSamples) {
        RUV_LOG_ERROR("Invalid Size of a sampled function.");
        m_bUsable = false;
        return;
    }
    m_nSampleCount = static_cast<int32_t>(nSamples);
    m_dMaxValue = m_nBitsPerSample > 31 ? 4294967296.0 : static_cast<double>((uint64_t(1) << m_nBitsPerSample) - 1);
    ReadSamples(pObject);
    // Room for the corners of every axis that can interpolate.
    size_t nCorners = 1;
    for (int i = 0; i < m_nInputs; ++i)
        if (m_aSize[i] > 1)
            nCorners *= 2;
    m_aWork.resize(nCorners * static_cast<size_t>(m_nOutputs));
}

void CType0Function::ReadSamples(CObjectPtr const& pObject)
{
    int const b = m_nBitsPerSample;
    size_t const nCount = static_cast<size_t>(m_nSampleCount);
    if (b > 16)
        m_aSamples32.resize(nCount);
    else
        // Four samples more, read (and not used) by the four-lane row kernels.
        m_aSamples16.resize(nCount + 4);
    CByteStreamPtr const pData = pObject->GetDecodedStream();
    // Without data every byte reads as past the end.
    RUV::CBufferedInputStream input(pData.get(), true, 8192);
    bool const bData = RUV::IsValidObject(pData.get()) && input.IsValid();
    auto next = [&]() -> uint32_t {
        int const c = bData ? input.GetByte() : -1;
        return c < 0 ? 0xFFu : static_cast<uint32_t>(c);
    };
    if (b == 32) {
        for (size_t i = 0; i < nCount; ++i) {
            uint32_t v = 0;
            bool bComplete = true;
            for (int k = 0; k < 4; ++k) {
                int const c = bData ? input.GetByte() : -1;
                bComplete = bComplete && c >= 0;
                v = (v << 8) | static_cast<uint32_t>(c < 0 ? 0xFF : c);
            }
            m_aSamples32[i] = bComplete ? v : 0xFFFFFFFFu;
        }
        return;
    }
    if (b == 8) {
        for (size_t i = 0; i < nCount; ++i)
            m_aSamples16[i] = static_cast<uint16_t>(next());
        return;
    }
    // Samples follow each other bit by bit, most significant first, rows unpadded.
    uint32_t nAccumulator = 0;
    int nHeld = 0;
    for (size_t i = 0; i < nCount; ++i) {
        while (nHeld < b) {
            nAccumulator |= next() << (24 - nHeld);
            nHeld += 8;
        }
        uint32_t const v = nAccumulator >> (32 - b);
        nAccumulator <<= b;
        nHeld -= b;
        if (b > 16)
            m_aSamples32[i] = v;
        else
            m_aSamples16[i] = static_cast<uint16_t>(v);
    }
}

double CType0Function::GetSample(int i) const noexcept
{
    if (i < 0 || i >= m_nSampleCount)
        return 0.0;
    return m_nBitsPerSample > 16 ? m_aSamples32[static_cast<size_t>(i)] : m_aSamples16[static_cast<size_t>(i)];
}

CType0Function::CCell CType0Function::Locate(int i, double x) const noexcept
{
    double const dMin = m_aDomain[2 * i];
    double const dMax = m_aDomain[2 * i + 1];
    double const dEncLo = m_aEncode[2 * i];
    double const dEncHi = m_aEncode[2 * i + 1];
    x = Clip(x, dMin, dMax);
    // A domain of no width maps every input to the start of the encode pair.
    double const e = dMax != dMin ? dEncLo + (x - dMin) * (dEncHi - dEncLo) / (dMax - dMin) : dEncLo;
    int const nSize = m_aSize[i];
    int32_t nLower = 0;
    int32_t nUpper = 0;
    double f = 0.0;
    // NaN positions take the first sample, as positions before the table do.
    if (!(e >= 0.0)) {
        nLower = 0;
    } else if (e > nSize - 1.0) {
        nLower = nSize - 1;
    } else {
        nLower = static_cast<int32_t>(e);
        f = e - nLower;
        nUpper = nLower < nSize - 1 ? nLower + 1 : nLower;
    }
    int64_t nStride = m_nOutputs;
    for (int l = 0; l < i; ++l)
        nStride *= m_aSize[l];
    CCell cell;
    cell.nLower = static_cast<int32_t>(nLower * nStride);
    cell.nStep = f != 0.0 && nUpper != nLower ? static_cast<int32_t>((nUpper - nLower) * nStride) : 0;
    cell.dFraction = f;
    return cell;
}

namespace {

// The multilinear interpolation of at most four axes into pResult[0 .. n-1], on the stack:
// the 2^k corners, bit t of a corner's number choosing the upper sample of the t-th
// interpolating axis, reduced one axis at a time, the lowest first, as successive linear
// interpolation of the whole table would. N and K are the numbers of outputs and axes
// when known at compile time (0: n and k).
template <int N, int K, class T>
void InterpolateFew(T const* pTable, int32_t nBase, int nAxes, int32_t const* aSteps, double const* aFractions, int n,
                    double* pResult)
{
    int const nOut = N ? N : n;
    int const k = K ? K : nAxes;
    double work[16 * CFunction::c_nMaxPairs];
    int32_t offsets[16] = {};
    offsets[0] = nBase;
    for (int t = 0; t < k; ++t)
        for (int c = 0; c < (1 << t); ++c)
            offsets[c + (1 << t)] = offsets[c] + aSteps[t];
    int const nCorners = 1 << k;
    for (int c = 0; c < nCorners; ++c) {
        T const* pSample = pTable + offsets[c];
        double* pCorner = work + c * nOut;
        for (int o = 0; o < nOut; ++o)
            pCorner[o] = pSample[o];
    }
    for (int t = 0, nHalf = nCorners >> 1; t < k; ++t, nHalf >>= 1) {
        double const f = aFractions[t];
        double const g = 1.0 - f;
        for (int c = 0; c < nHalf; ++c) {
            double const* pLow = work + 2 * c * nOut;
            double* pTo = work + c * nOut;
            for (int o = 0; o < nOut; ++o)
                pTo[o] = pLow[o] * g + pLow[nOut + o] * f;
        }
    }
    for (int o = 0; o < nOut; ++o)
        pResult[o] = work[o];
}

} // namespace

template <class T>
void CType0Function::Interpolate(T const* pTable, CCell const* pCells, double* pOut) const
{
    int const n = m_nOutputs;
    int32_t nBase = 0;
    int32_t aSteps[c_nMaxPairs];
    double aFractions[c_nMaxPairs];
    int k = 0;
    for (int i = 0; i < m_nInputs; ++i) {
        nBase += pCells[i].nLower;
        if (pCells[i].nStep) {
            aSteps[k] = pCells[i].nStep;
            aFractions[k++] = pCells[i].dFraction;
        }
    }
    double aResult[c_nMaxPairs];
    double const* pValues = aResult;
    if (k == 0) {
        for (int o = 0; o < n; ++o)
            aResult[o] = pTable[nBase + o];
    } else if (k <= 4) {
        // The common tables (up to four inputs, CMYK, RGB or gray outputs) on the stack,
        // with the same arithmetic as below; all four axes of CMYK tables and three of
        // RGB tables unrolled.
        if (k == 4 && n == 4)
            InterpolateFew<4, 4>(pTable, nBase, k, aSteps, aFractions, n, aResult);
        else if (k == 4 && n == 3)
            InterpolateFew<3, 4>(pTable, nBase, k, aSteps, aFractions, n, aResult);
        else if (k == 3 && n == 4)
            InterpolateFew<4, 3>(pTable, nBase, k, aSteps, aFractions, n, aResult);
        else if (k == 3 && n == 3)
            InterpolateFew<3, 3>(pTable, nBase, k, aSteps, aFractions, n, aResult);
        else if (n == 1)
            InterpolateFew<1, 0>(pTable, nBase, k, aSteps, aFractions, n, aResult);
        else
            InterpolateFew<0, 0>(pTable, nBase, k, aSteps, aFractions, n, aResult);
    } else {
        // The 2^k corners, bit t of a corner's number choosing the upper sample of the
        // t-th interpolating axis; then reduced one axis at a time, the lowest first, as
        // successive linear interpolation of the whole table would.
        double* pWork = m_aWork.data();
        int const nCorners = 1 << k;
        for (int c = 0; c < nCorners; ++c) {
            int32_t nOffset = nBase;
            for (int t = 0; t < k; ++t)
                if (c & (1 << t))
                    nOffset += aSteps[t];
            T const* pSample = pTable + nOffset;
            double* pCorner = pWork + static_cast<size_t>(c) * n;
            for (int o = 0; o < n; ++o)
                pCorner[o] = pSample[o];
        }
        for (int t = 0, nHalf = nCorners >> 1; t < k; ++t, nHalf >>= 1) {
            double const f = aFractions[t];
            double const g = 1.0 - f;
            for (int c = 0; c < nHalf; ++c) {
                double const* pLow = pWork + static_cast<size_t>(2 * c) * n;
                double* pTo = pWork + static_cast<size_t>(c) * n;
                for (int o = 0; o < n; ++o)
                    pTo[o] = pLow[o] * g + pLow[n + o] * f;
            }
        }
        pValues = pWork;
    }
    for (int o = 0; o < n; ++o) {
        double const dLo = m_aDecode[2 * o];
        double const v = dLo + (m_aDecode[2 * o + 1] - dLo) * pValues[o] / m_dMaxValue;
        pOut[o] = Clip(v, m_aRange[2 * o], m_aRange[2 * o + 1]);
    }
}

void CType0Function::Evaluate(CCell const* pCells, double* pOut) const
{
    if (m_nBitsPerSample > 16)
        Interpolate(m_aSamples32.data(), pCells, pOut);
    else
        Interpolate(m_aSamples16.data(), pCells, pOut);
}

void CType0Function::DoFunction(double const* pIn, double* pOut) const
{
    if (!m_bUsable) {
        WriteUnusable(pOut);
        return;
    }
    CCell cells[c_nMaxPairs];
    for (int i = 0; i < m_nInputs; ++i)
        cells[i] = Locate(i, pIn[i]);
    Evaluate(cells, pOut);
}

// The cells of every byte value of every input, and for the row kernel the weights of
// the lower and upper samples: an axis whose upper sample is the lower one weighs it 1
// and 0, which reduces it exactly to itself.
struct CType0Function::CByteCells {
    double aDecode[8];
    int nInputs = 0;
    CCell aCells[4][256];
    double aLowWeights[4][256];
    double aHighWeights[4][256];
};

CType0Function::~CType0Function()
{
    delete m_pByteCells.load();
}

CType0Function::CByteCells const* CType0Function::ByteCells(RUV::CSlice<double const> srcDecode,
                                                            CByteCells& local) const
{
    int const m = m_nInputs;
    auto same = [&](CByteCells const& cells) {
        for (int j = 0; j < 2 * m; ++j)
            if (std::memcmp(&cells.aDecode[j], &srcDecode[j], sizeof(double)) != 0)
                return false;
        return true;
    };
    CByteCells const* const pKept = m_pByteCells.load(std::memory_order_acquire);
    if (pKept && same(*pKept))
        return pKept;
    // Only the first decode is kept, so that rows of others allocate nothing.
    std::unique_ptr<CByteCells> pNew(pKept ? nullptr : new (std::nothrow) CByteCells);
    CByteCells& cells = pNew ? *pNew : local;
    cells.nInputs = m;
    for (int i = 0; i < m; ++i) {
        cells.aDecode[2 * i] = srcDecode[2 * i];
        cells.aDecode[2 * i + 1] = srcDecode[2 * i + 1];
        // The same arithmetic as a pixel's own input, so that the row gives the bytes
        // of the double form.
        double const lo = srcDecode[2 * i];
        double const dWidth = srcDecode[2 * i + 1] - lo;
        for (int v = 0; v < 256; ++v) {
            CCell const cell = Locate(i, lo + v * dWidth / 255.0);
            cells.aCells[i][v] = cell;
            double const f = cell.nStep ? cell.dFraction : 0.0;
            cells.aLowWeights[i][v] = 1.0 - f;
            cells.aHighWeights[i][v] = f;
        }
    }
    if (!pNew)
        return &local;
    CByteCells* pExpected = nullptr;
    if (m_pByteCells.compare_exchange_strong(pExpected, pNew.get(), std::memory_order_acq_rel))
        return pNew.release();
    // Another decode (or another thread's cells) is kept: this row's cells are its own.
    local = *pNew;
    return &local;
}

template <class T, int M, int N>
[[gnu::always_inline]] inline void CType0Function::RowBody(T const* pTable, CByteCells const& cells,
                                                           unsigned char const* pSource, unsigned char* pDest,
                                                           RUV::CSlice<double const> dstDecode, int nCount) const
{
    constexpr int c_nCorners = 1 << M;
    // Samples of pixels this far ahead are fetched early: neighbouring pixels of an
    // image seldom share cells of a large table.
    constexpr int c_nAhead = 8;
    double aDecodeLow[N], aDecodeWidth[N], aRangeLow[N], aRangeHigh[N], aDestLow[N], aDestHigh[N];
    for (int o = 0; o < N; ++o) {
        aDecodeLow[o] = m_aDecode[2 * o];
        aDecodeWidth[o] = m_aDecode[2 * o + 1] - m_aDecode[2 * o];
        aRangeLow[o] = m_aRange[2 * o];
        aRangeHigh[o] = m_aRange[2 * o + 1];
        aDestLow[o] = dstDecode[2 * o];
        aDestHigh[o] = dstDecode[2 * o + 1];
    }
    double const dMax = m_dMaxValue;
    typedef double v4d __attribute__((vector_size(32)));
    v4d vDecodeLow = {}, vDecodeWidth = {}, vRangeLow = {}, vRangeHigh = {}, vDestLow = {}, vDestHigh = {};
    for (int o = 0; o < N; ++o) {
        vDecodeLow[o] = aDecodeLow[o];
        vDecodeWidth[o] = aDecodeWidth[o];
        vRangeLow[o] = aRangeLow[o];
        vRangeHigh[o] = aRangeHigh[o];
        vDestLow[o] = aDestLow[o];
        vDestHigh[o] = aDestHigh[o];
    }
    unsigned char const* pPrevious = nullptr;
    for (int p = 0; p < nCount; ++p, pSource += M, pDest += N) {
        if (p + c_nAhead < nCount) {
            unsigned char const* pLater = pSource + c_nAhead * M;
            int32_t nBase = 0;
            int32_t aSteps[M];
            for (int i = 0; i < M; ++i) {
                CCell const& cell = cells.aCells[i][pLater[i]];
                nBase += cell.nLower;
                aSteps[i] = cell.nStep;
            }
            // The lower and upper samples of the first axis are near each other.
            for (int c = 0; c < c_nCorners / 2; ++c) {
                int32_t nOffset = nBase;
                for (int t = 1; t < M; ++t)
                    if (c & (1 << (t - 1)))
                        nOffset += aSteps[t];
                __builtin_prefetch(pTable + nOffset);
                __builtin_prefetch(pTable + nOffset + aSteps[0] + N - 1);
            }
        }
        if (pPrevious && std::memcmp(pPrevious, pSource, M) == 0) {
            std::memcpy(pDest, pDest - N, N);
            continue;
        }
        pPrevious = pSource;
        int32_t offsets[c_nCorners];
        double aLow[M], aHigh[M];
        offsets[0] = 0;
        for (int i = 0; i < M; ++i) {
            CCell const& cell = cells.aCells[i][pSource[i]];
            offsets[0] += cell.nLower;
            aLow[i] = cells.aLowWeights[i][pSource[i]];
            aHigh[i] = cells.aHighWeights[i][pSource[i]];
        }
        for (int t = 0; t < M; ++t) {
            int32_t const nStep = cells.aCells[t][pSource[t]].nStep;
            for (int c = 0; c < (1 << t); ++c)
                offsets[c + (1 << t)] = offsets[c] + nStep;
        }
        // Corner c holds the upper sample of axis t when bit t of c is set; the axes
        // are reduced the lowest first, as the interpolation of single colours does.
        if constexpr (std::is_same_v<T, uint16_t> && N >= 3) {
            // The outputs of a corner in the lanes of one vector: the same operations on
            // each, in the same order.
            typedef double v4d __attribute__((vector_size(32)));
            typedef int32_t v4i __attribute__((vector_size(16)));
            v4d vwork[c_nCorners];
            for (int c = 0; c < c_nCorners; ++c) {
                T const* pSample = pTable + offsets[c];
                v4i const iv = {pSample[0], pSample[1], pSample[2], pSample[3]};
                vwork[c] = __builtin_convertvector(iv, v4d);
            }
            for (int t = 0, nHalf = c_nCorners >> 1; t < M; ++t, nHalf >>= 1) {
                v4d const g = {aLow[t], aLow[t], aLow[t], aLow[t]};
                v4d const f = {aHigh[t], aHigh[t], aHigh[t], aHigh[t]};
                for (int c = 0; c < nHalf; ++c)
                    vwork[c] = vwork[2 * c] * g + vwork[2 * c + 1] * f;
            }
            v4d v = vDecodeLow + vDecodeWidth * vwork[0] / dMax;
            v = vRangeLow > v ? vRangeLow : vRangeHigh < v ? vRangeHigh : v;
            v4d const d = (v - vDestLow) / (vDestHigh - vDestLow) * 255.0;
            for (int o = 0; o < N; ++o)
                pDest[o] = !(d[o] > 0.0) ? 0 : d[o] >= 255.0 ? 255 : static_cast<unsigned char>(d[o]);
            continue;
        }
        double work[c_nCorners * N];
        for (int c = 0; c < c_nCorners; ++c)
            for (int o = 0; o < N; ++o)
                work[c * N + o] = pTable[offsets[c] + o];
        for (int t = 0, nHalf = c_nCorners >> 1; t < M; ++t, nHalf >>= 1) {
            double const g = aLow[t];
            double const f = aHigh[t];
            for (int c = 0; c < nHalf; ++c)
                for (int o = 0; o < N; ++o)
                    work[c * N + o] = work[2 * c * N + o] * g + work[(2 * c + 1) * N + o] * f;
        }
        for (int o = 0; o < N; ++o) {
            double const v = aDecodeLow[o] + aDecodeWidth[o] * work[o] / dMax;
            pDest[o] = ToByte(Clip(v, aRangeLow[o], aRangeHigh[o]), aDestLow[o], aDestHigh[o]);
        }
    }
}

template <class T, int M, int N>
void CType0Function::InterpolateRow(T const* pTable, CByteCells const& cells, unsigned char const* pSource,
                                    unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const
{
    RowBody<T, M, N>(pTable, cells, pSource, pDest, dstDecode, nCount);
}

// The same kernel with four-lane vectors where the processor has them: no fused
// multiply-add, so that every result stays the same.
template <class T, int M, int N>
[[gnu::target("avx")]] void CType0Function::InterpolateRowWide(T const* pTable, CByteCells const& cells,
                                                               unsigned char const* pSource, unsigned char* pDest,
                                                               RUV::CSlice<double const> dstDecode, int nCount) const
{
    if constexpr (!std::is_same_v<T, uint16_t> || N < 3) {
        RowBody<T, M, N>(pTable, cells, pSource, pDest, dstDecode, nCount);
    } else {
        // RowBody's vector path in the processor's own instructions: a corner's four
        // samples in one load, widened and converted at once; then the same
        // multiplications and additions in the same order, and the same clipping and
        // truncation of every lane.
        constexpr int c_nCorners = 1 << M;
        constexpr int c_nAhead = 8;
        __m256d vDecodeLow = _mm256_setzero_pd(), vDecodeWidth = _mm256_setzero_pd();
        __m256d vRangeLow = _mm256_setzero_pd(), vRangeHigh = _mm256_setzero_pd();
        __m256d vDestLow = _mm256_setzero_pd(), vDestHigh = _mm256_setzero_pd();
        {
            alignas(32) double a[6][4] = {};
            for (int o = 0; o < N; ++o) {
                a[0][o] = m_aDecode[2 * o];
                a[1][o] = m_aDecode[2 * o + 1] - m_aDecode[2 * o];
                a[2][o] = m_aRange[2 * o];
                a[3][o] = m_aRange[2 * o + 1];
                a[4][o] = dstDecode[2 * o];
                a[5][o] = dstDecode[2 * o + 1];
            }
            vDecodeLow = _mm256_load_pd(a[0]);
            vDecodeWidth = _mm256_load_pd(a[1]);
            vRangeLow = _mm256_load_pd(a[2]);
            vRangeHigh = _mm256_load_pd(a[3]);
            vDestLow = _mm256_load_pd(a[4]);
            vDestHigh = _mm256_load_pd(a[5]);
        }
        __m256d const vDestWidth = _mm256_sub_pd(vDestHigh, vDestLow);
        __m256d const vMax = _mm256_set1_pd(m_dMaxValue);
        __m256d const v255 = _mm256_set1_pd(255.0);
        unsigned char const* pPrevious = nullptr;
        for (int p = 0; p < nCount; ++p, pSource += M, pDest += N) {
            if (p + c_nAhead < nCount) {
                unsigned char const* pLater = pSource + c_nAhead * M;
                int32_t nBase = 0;
                int32_t aSteps[M];
                for (int i = 0; i < M; ++i) {
                    CCell const& cell = cells.aCells[i][pLater[i]];
                    nBase += cell.nLower;
                    aSteps[i] = cell.nStep;
                }
                for (int c = 0; c < c_nCorners / 2; ++c) {
                    int32_t nOffset = nBase;
                    for (int t = 1; t < M; ++t)
                        if (c & (1 << (t - 1)))
                            nOffset += aSteps[t];
                    __builtin_prefetch(pTable + nOffset);
                    __builtin_prefetch(pTable + nOffset + aSteps[0] + N - 1);
                }
            }
            if (pPrevious && std::memcmp(pPrevious, pSource, M) == 0) {
                std::memcpy(pDest, pDest - N, N);
                continue;
            }
            pPrevious = pSource;
            int32_t offsets[c_nCorners];
            offsets[0] = 0;
            for (int i = 0; i < M; ++i)
                offsets[0] += cells.aCells[i][pSource[i]].nLower;
            for (int t = 0; t < M; ++t) {
                int32_t const nStep = cells.aCells[t][pSource[t]].nStep;
                for (int c = 0; c < (1 << t); ++c)
                    offsets[c + (1 << t)] = offsets[c] + nStep;
            }
            __m256d vwork[c_nCorners];
            for (int c = 0; c < c_nCorners; ++c)
                vwork[c] = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(
                    _mm_loadl_epi64(reinterpret_cast<__m128i const*>(pTable + offsets[c]))));
            for (int t = 0, nHalf = c_nCorners >> 1; t < M; ++t, nHalf >>= 1) {
                __m256d const g = _mm256_set1_pd(cells.aLowWeights[t][pSource[t]]);
                __m256d const f = _mm256_set1_pd(cells.aHighWeights[t][pSource[t]]);
                for (int c = 0; c < nHalf; ++c)
                    vwork[c] = _mm256_add_pd(_mm256_mul_pd(vwork[2 * c], g), _mm256_mul_pd(vwork[2 * c + 1], f));
            }
            __m256d v = _mm256_add_pd(vDecodeLow, _mm256_div_pd(_mm256_mul_pd(vDecodeWidth, vwork[0]), vMax));
            // low > v ? low : high < v ? high : v, NaN staying NaN.
            __m256d const vAbove = _mm256_cmp_pd(vRangeHigh, v, _CMP_LT_OQ);
            __m256d const vBelow = _mm256_cmp_pd(vRangeLow, v, _CMP_GT_OQ);
            v = _mm256_blendv_pd(_mm256_blendv_pd(v, vRangeHigh, vAbove), vRangeLow, vBelow);
            __m256d d = _mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(v, vDestLow), vDestWidth), v255);
            // Not above 0 (NaN too) gives 0, 255 and above 255, else the truncation.
            d = _mm256_and_pd(d, _mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_GT_OQ));
            d = _mm256_min_pd(d, v255);
            __m128i const bytes = _mm256_cvttpd_epi32(d);
            int32_t const nBytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes));
            std::memcpy(pDest, &nBytes, N);
        }
    }
}

void CType0Function::DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode,
                                unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const
{
    int const m = m_nInputs;
    int const n = m_nOutputs;
    if (!m_bUsable) {
        EvaluateRow(pSource, srcDecode, m, pDest, dstDecode, nCount);
        return;
    }
    if (!CheckDecode(srcDecode, m, dstDecode, n) || nCount <= 0)
        return;
    if (m == 1 && nCount > 256) {
        EvaluateRow(pSource, srcDecode, m, pDest, dstDecode, nCount);
        return;
    }
    // A table without inputs (a Domain of fewer than two numbers) has no kernel (found by
    // fuzzing: the kernel of -1 inputs was looked up).
    if (nCount >= 64 && m >= 1 && m <= 4 && n >= 1 && n <= 4) {
        // The common tables: the cells of the byte values kept across rows, and a
        // kernel for each number of inputs and outputs.
        CByteCells local;
        CByteCells const& cells = *ByteCells(srcDecode, local);
        auto run = [&](auto const* pTable) {
            using T = std::remove_cv_t<std::remove_pointer_t<decltype(pTable)>>;
            using TRow = void (CType0Function::*)(T const*, CByteCells const&, unsigned char const*,
                                                  unsigned char*, RUV::CSlice<double const>, int) const;
            static constexpr TRow s_kernels[4][4] = {
                {&CType0Function::InterpolateRow<T, 1, 1>, &CType0Function::InterpolateRow<T, 1, 2>,
                 &CType0Function::InterpolateRow<T, 1, 3>, &CType0Function::InterpolateRow<T, 1, 4>},
                {&CType0Function::InterpolateRow<T, 2, 1>, &CType0Function::InterpolateRow<T, 2, 2>,
                 &CType0Function::InterpolateRow<T, 2, 3>, &CType0Function::InterpolateRow<T, 2, 4>},
                {&CType0Function::InterpolateRow<T, 3, 1>, &CType0Function::InterpolateRow<T, 3, 2>,
                 &CType0Function::InterpolateRow<T, 3, 3>, &CType0Function::InterpolateRow<T, 3, 4>},
                {&CType0Function::InterpolateRow<T, 4, 1>, &CType0Function::InterpolateRow<T, 4, 2>,
                 &CType0Function::InterpolateRow<T, 4, 3>, &CType0Function::InterpolateRow<T, 4, 4>},
            };
            static constexpr TRow s_wide[4][4] = {
                {&CType0Function::InterpolateRowWide<T, 1, 1>, &CType0Function::InterpolateRowWide<T, 1, 2>,
                 &CType0Function::InterpolateRowWide<T, 1, 3>, &CType0Function::InterpolateRowWide<T, 1, 4>},
                {&CType0Function::InterpolateRowWide<T, 2, 1>, &CType0Function::InterpolateRowWide<T, 2, 2>,
                 &CType0Function::InterpolateRowWide<T, 2, 3>, &CType0Function::InterpolateRowWide<T, 2, 4>},
                {&CType0Function::InterpolateRowWide<T, 3, 1>, &CType0Function::InterpolateRowWide<T, 3, 2>,
                 &CType0Function::InterpolateRowWide<T, 3, 3>, &CType0Function::InterpolateRowWide<T, 3, 4>},
                {&CType0Function::InterpolateRowWide<T, 4, 1>, &CType0Function::InterpolateRowWide<T, 4, 2>,
                 &CType0Function::InterpolateRowWide<T, 4, 3>, &CType0Function::InterpolateRowWide<T, 4, 4>},
            };
            static bool const s_bWide = __builtin_cpu_supports("avx");
            TRow const pKernel = s_bWide ? s_wide[m - 1][n - 1] : s_kernels[m - 1][n - 1];
            (this->*pKernel)(pTable, cells, pSource, pDest, dstDecode, nCount);
        };
        if (m_nBitsPerSample > 16)
            run(m_aSamples32.data());
        else
            run(m_aSamples16.data());
        return;
    }
    // The cell of every byte value of every input, worked out once for the row when the
    // row is long enough to gain from it.
    bool const bTable = nCount >= 64 && m <= 8;
    CCell table[8][256];
    if (bTable) {
        for (int i = 0; i < m; ++i) {
            double const lo = srcDecode[2 * i];
            double const dWidth = srcDecode[2 * i + 1] - lo;
            for (int v = 0; v < 256; ++v)
                table[i][v] = Locate(i, lo + v * dWidth / 255.0);
        }
    }
    CCell cells[c_nMaxPairs];
    double out[c_nMaxPairs];
    unsigned char const* pPrevious = nullptr;
    for (int p = 0; p < nCount; ++p, pSource += m, pDest += n) {
        if (pPrevious && std::memcmp(pPrevious, pSource, static_cast<size_t>(m)) == 0) {
            std::memmove(pDest, pDest - n, static_cast<size_t>(n));
            continue;
        }
        pPrevious = pSource;
        for (int i = 0; i < m; ++i) {
            if (bTable) {
                cells[i] = table[i][pSource[i]];
            } else {
                double const lo = srcDecode[2 * i];
                cells[i] = Locate(i, lo + pSource[i] * (srcDecode[2 * i + 1] - lo) / 255.0);
            }
        }
        Evaluate(cells, out);
        WriteBytes(out, n, dstDecode, pDest);
    }
}

// ---------------------------------------------------------------------------------------
// Exponential functions

CType2Function::CType2Function(CObjectPtr const& pObject) : CFunction(pObject)
{
    for (int k = 0; k < c_nMaxPairs; ++k) {
        m_aC0[k] = 0.0;
        m_aC1[k] = 1.0;
    }
    CObjectPtr const pN = pObject->GetEntry("N");
    m_dN = RUV::IsObjectAddress(pN.get()) ? pN->GetRealValue() : 0.0;
    CObjectPtr const pC0 = pObject->GetEntry("C0");
    CObjectPtr const pC1 = pObject->GetEntry("C1");
    int const nC0 = pC0->GetSize();
    for (int k = 0; k < c_nMaxPairs && k < nC0; ++k)
        m_aC0[k] = pC0->GetAt(k)->GetRealValue();
    for (int k = 0, nC1 = pC1->GetSize(); k < c_nMaxPairs && k < nC1; ++k)
        m_aC1[k] = pC1->GetAt(k)->GetRealValue();
    if (m_nOutputs == 1 && nC0 > 1)
        m_nOutputs = nC0 < c_nMaxPairs ? nC0 : c_nMaxPairs;
}

CType2Function::~CType2Function() = default;

void CType2Function::DoFunction(double const* pIn, double* pOut) const
{
    double const x = Clip(pIn[0], m_aDomain[0], m_aDomain[1]);
    double const p = std::pow(x, m_dN);
    for (int k = 0; k < m_nOutputs; ++k)
        pOut[k] = Clip(m_aC0[k] + p * (m_aC1[k] - m_aC0[k]), m_aRange[2 * k], m_aRange[2 * k + 1]);
}

void CType2Function::DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode,
                                unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const
{
    EvaluateRow(pSource, srcDecode, 1, pDest, dstDecode, nCount);
}

// ---------------------------------------------------------------------------------------
// Stitching functions

CType3Function::CType3Function(CObjectPtr const& pObject) : CFunction(pObject)
{
    CObjectPtr const pFunctions = pObject->GetEntry("Functions");
    // Any number of pieces the array holds: 32 bounds inputs and outputs, not pieces. The
    // build budget of Create bounds the work a long or fanned-out array can cost.
    int const k = pFunctions->IsArray() ? pFunctions->GetSize() : 0;
    if (k < 1) {
        RUV_LOG_ERROR("Invalid number of functions {:d} of a stitching function.", k);
        m_bUsable = false;
        return;
    }
    std::vector<std::unique_ptr<CFunction>> functions;
    for (int i = 0; i < k; ++i) {
        functions.emplace_back(CFunction::Create(pFunctions->GetAt(i)));
        if (!functions.back()) {
            // A missing piece would be evaluated as nothing: the function is refused.
            RUV_LOG_ERROR("Invalid function {:d} of a stitching function.", i);
            m_bUsable = false;
            return;
        }
    }
    m_nOutputs = functions[0]->GetOutputCount();

    std::unique_ptr<double[]> pBounds(new double[static_cast<size_t>(k) + 1]);
    std::unique_ptr<double[]> pLow(new double[static_cast<size_t>(k)]);
    std::unique_ptr<double[]> pHigh(new double[static_cast<size_t>(k)]);
    CObjectPtr const pBoundsArray = pObject->GetEntry("Bounds");
    int c = pBoundsArray->IsArray() ? pBoundsArray->GetSize() : 0;
    if (pBoundsArray->IsArray() && c + 1 != k) {
        RUV_LOG_INFO("Inconsistent Bounds size with respect to Functions.");
        if (c > k - 1)
            c = k - 1;
    }
    pBounds[0] = m_aDomain[0];
    for (int i = 1; i <= c; ++i)
        pBounds[i] = pBoundsArray->GetAt(i - 1)->GetRealValue();
    for (int i = c + 1; i <= k; ++i)
        pBounds[i] = m_aDomain[1];
    for (int i = 0; i < k; ++i) {
        pLow[i] = 0.0;
        pHigh[i] = 1.0;
    }
    CObjectPtr const pEncode = pObject->GetEntry("Encode");
    if (pEncode->IsArray()) {
        int e = pEncode->GetSize();
        if (e / 2 != k) {
            RUV_LOG_INFO("Inconsistent Encode size with respect to Functions.");
            if (e > 2 * k)
                e = 2 * k;
        }
        int const nPairs = (e + 1) / 2 < k ? (e + 1) / 2 : k;
        for (int i = 0; i < nPairs; ++i) {
            pLow[i] = pEncode->GetAt(2 * i)->GetRealValue();
            pHigh[i] = pEncode->GetAt(2 * i + 1)->GetRealValue();
        }
    }
    m_apFunctions = new CFunction*[static_cast<size_t>(k)];
    for (int i = 0; i < k; ++i)
        m_apFunctions[i] = functions[static_cast<size_t>(i)].release();
    m_nFunctions = k;
    m_pBounds = pBounds.release();
    m_pEncodeLow = pLow.release();
    m_pEncodeHigh = pHigh.release();
}

CType3Function::~CType3Function()
{
    for (int i = 0; i < m_nFunctions; ++i)
        delete m_apFunctions[i];
    delete[] m_apFunctions;
    delete[] m_pBounds;
    delete[] m_pEncodeLow;
    delete[] m_pEncodeHigh;
}

void CType3Function::DoFunction(double const* pIn, double* pOut) const
{
    if (!m_bUsable) {
        WriteUnusable(pOut);
        return;
    }
    double const x = Clip(pIn[0], m_aDomain[0], m_aDomain[1]);
    int const k = m_nFunctions;
    int nPiece = -1;
    for (int i = 0; i < k; ++i) {
        if (m_pBounds[i] <= x && x < m_pBounds[i + 1]) {
            nPiece = i;
            break;
        }
    }
    if (nPiece < 0 && x == m_pBounds[k])
        nPiece = k - 1;
    if (nPiece < 0)
        return;
    double const dWidth = m_pBounds[nPiece + 1] - m_pBounds[nPiece];
    double const dLow = m_pEncodeLow[nPiece];
    // A piece of no width (the closed right end) starts its encode pair.
    double const t =
        dWidth != 0.0 ? dLow + (m_pEncodeHigh[nPiece] - dLow) * (x - m_pBounds[nPiece]) / dWidth : dLow;
    // The piece reads one input and may have more outputs than the first piece.
    double in[c_nMaxPairs] = {t};
    double out[c_nMaxPairs] = {};
    m_apFunctions[nPiece]->DoFunction(in, out);
    std::memcpy(pOut, out, sizeof(double) * static_cast<size_t>(m_nOutputs));
}

void CType3Function::DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode,
                                unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const
{
    EvaluateRow(pSource, srcDecode, 1, pDest, dstDecode, nCount);
}

// ---------------------------------------------------------------------------------------
// Arrays of functions

CFunctionArray::CFunctionArray(CObjectPtr const& pObject, RUV::CPtrArray<CFunction*> const& functions, int nInputs)
    : CFunction(pObject), m_apFunctions(functions)
{
    m_nInputs = nInputs;
    m_nOutputs = functions.size();
    if (m_nOutputs > c_nMaxPairs) {
        m_nOutputs = c_nMaxPairs;
        m_bUsable = false;
    }
}

CFunctionArray::~CFunctionArray()
{
    for (int i = 0; i < m_apFunctions.size(); ++i)
        delete m_apFunctions[i];
}

void CFunctionArray::DoFunction(double const* pIn, double* pOut) const
{
    // Each member gives its first output only: a member of several outputs must not
    // write over the outputs of the members after it, nor past the last.
    for (int k = 0; k < m_nOutputs; ++k) {
        double out[c_nMaxPairs] = {};
        if (CFunction* pMember = m_apFunctions[k])
            pMember->DoFunction(pIn, out);
        pOut[k] = out[0];
    }
}

void CFunctionArray::DoFunction(unsigned char const* pSource, RUV::CSlice<double const> srcDecode,
                                unsigned char* pDest, RUV::CSlice<double const> dstDecode, int nCount) const
{
    // The members share the inputs: a pixel holds as many bytes as they take.
    EvaluateRow(pSource, srcDecode, m_nInputs < 1 ? 1 : m_nInputs, pDest, dstDecode, nCount);
}

} // namespace PDF
