// The function wrappers: counts and pairs answered from the parsed function.
#include <rudadu/pdfdoc/pdfdocfunction.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <algorithm>

namespace PDFDOC {

namespace {

// The number of values a slice receives of a count.
uint64_t Copied(int64_t nCount, RUV::CSlice<double> slice) noexcept
{
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // one. A count of 3 with a slice of 2 gives 2; a count of -1 or an empty slice gives 0.
    return nCount <= 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(nCount), slice.size());
}

} // namespace

// ---------------------------------------------------------------------------------------
// The base

CFunction::CFunction(PDF::CFunction* pFunction) noexcept : m_pFunction(pFunction) {}

// The wrapper owns the parsed function. Pointers from the typed accessors of the derived classes,
// and references from GetObject into the function, end with it.
CFunction::~CFunction()
{
    delete m_pFunction;
}

// Returns a reference, not a new pointer, so the case without a function refers to the shared Null
// object.
PDF::CObjectPtr const& CFunction::GetObject() const noexcept
{
    return m_pFunction ? static_cast<PDF::CObjectPtr const&>(*m_pFunction) : PDF::CObjectPtr::Null;
}

// Splits interleaved pairs into two slices. With nCount 2, the pairs 0, 1, -1, 5 give lower 0, -1
// and upper 1, 5. Each slice is limited by its own size, so one may be shorter than the other or
// empty.
void CFunction::CopyPairs(double const* pPairs, int64_t nCount, RUV::CSlice<double> lower,
                          RUV::CSlice<double> upper) noexcept
{
    for (uint64_t i = 0, n = Copied(nCount, lower); i < n; ++i)
        lower[i] = pPairs[2 * i];
    for (uint64_t i = 0, n = Copied(nCount, upper); i < n; ++i)
        upper[i] = pPairs[2 * i + 1];
}

void CFunction::CopyValues(double const* pValues, int64_t nCount, RUV::CSlice<double> values) noexcept
{
    for (uint64_t i = 0, n = Copied(nCount, values); i < n; ++i)
        values[i] = pValues[i];
}

// Returns the full number of inputs, however few pairs fit. A caller can pass empty slices to
// learn the count, then call again with slices of that size. Without a function the count is 0 and
// the slices stay untouched.
int64_t CFunction::GetDomain(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const
{
    if (!m_pFunction)
        return 0;
    int64_t const m = m_pFunction->GetInputCount();
    CopyPairs(m_pFunction->GetDomain(), m, lower, upper);
    return m;
}

// Works like GetDomain, but with one pair for each output.
int64_t CFunction::GetRange(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const
{
    if (!m_pFunction)
        return 0;
    int64_t const n = m_pFunction->GetOutputCount();
    CopyPairs(m_pFunction->GetRange(), n, lower, upper);
    return n;
}

int CFunction::OnGetDomain(RUV::CSlice<double> lower, RUV::CSlice<double> upper)
{
    return static_cast<int>(GetDomain(lower, upper));
}

int CFunction::OnGetRange(RUV::CSlice<double> lower, RUV::CSlice<double> upper)
{
    return static_cast<int>(GetRange(lower, upper));
}

void CFunction::OnFinalize()
{
    GetObject()->Store(true);
}

// Shared by the sampled and calculator functions, whose data is the stream of the function object
// itself. Null when there is no object.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CFunction::DecodedStream() const
{
    PDF::CObjectPtr const& pObject = GetObject();
    if (!pObject)
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return pObject->GetDecodedStream();
}

// ---------------------------------------------------------------------------------------
// Sampled functions

CSampledFunction::CSampledFunction(PDF::CType0Function* pFunction) noexcept : CFunction(pFunction) {}

CSampledFunction::~CSampledFunction() = default;

// The constructor accepts only a Type 0 function, so the cast needs no runtime check. A null
// function stays null, and the callers test for it.
PDF::CType0Function* CSampledFunction::Sampled() const noexcept
{
    return static_cast<PDF::CType0Function*>(m_pFunction);
}

// Gives the number of samples along each input dimension. The return value is the number of
// dimensions, even when the slice is shorter: with two inputs and a slice of one, only the first
// size is copied and 2 is returned.
int64_t CSampledFunction::GetSize(RUV::CSlice<int> sizes) const
{
    PDF::CType0Function const* p = Sampled();
    if (!p)
        return 0;
    int64_t const m = p->GetInputCount();
    uint64_t const n = std::min<uint64_t>(static_cast<uint64_t>(m), sizes.size());
    for (uint64_t i = 0; i < n; ++i)
        sizes[i] = p->GetSize(static_cast<int>(i));
    return m;
}

int CSampledFunction::GetBitsPerSample() const
{
    return Sampled() ? Sampled()->GetBitsPerSample() : 0;
}

// Linear is the answer whenever the order is not usable: no object, no Order entry, or a value
// other than 1 and 3. Only the last case is logged, since Order is optional and defaults to 1.
DOC::ISampledFunction::TInterpolationOrder CSampledFunction::GetOrder() const
{
    PDF::CObjectPtr const& pObject = GetObject();
    if (!pObject)
        return eLinear;
    PDF::CObjectPtr const pOrder = pObject->GetEntry("Order");
    if (!pOrder)
        return eLinear;
    int const iOrder = pOrder->GetIntegerValue();
    if (iOrder == 1)
        return eLinear;
    if (iOrder == 3)
        return eCubic;
    PDFDOC_LOG_ERROR("Invalid interpolation order {:d}", iOrder);
    return eLinear;
}

// Encode has one pair per input, so its count matches GetDomain.
int64_t CSampledFunction::GetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const
{
    PDF::CType0Function const* p = Sampled();
    if (!p)
        return 0;
    int64_t const m = p->GetInputCount();
    CopyPairs(p->GetEncode(), m, lower, upper);
    return m;
}

// Decode has one pair per output, so its count matches GetRange.
int64_t CSampledFunction::GetDecode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const
{
    PDF::CType0Function const* p = Sampled();
    if (!p)
        return 0;
    int64_t const n = p->GetOutputCount();
    CopyPairs(p->GetDecode(), n, lower, upper);
    return n;
}

// The interface method drops the count. A caller sizes its slice from OnGetDomain, which returns
// the same number of inputs.
void CSampledFunction::OnGetSize(RUV::CSlice<int> size)
{
    GetSize(size);
}

int CSampledFunction::OnGetBitsPerSample()
{
    return GetBitsPerSample();
}

DOC::ISampledFunction::TInterpolationOrder CSampledFunction::OnGetOrder()
{
    return GetOrder();
}

void CSampledFunction::OnGetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper)
{
    GetEncode(lower, upper);
}

// As with the sizes, the count is dropped; here it is the one OnGetRange returns.
void CSampledFunction::OnGetDecode(RUV::CSlice<double> lower, RUV::CSlice<double> upper)
{
    GetDecode(lower, upper);
}

// The stream's filters are undone, but the samples stay packed at the width that GetBitsPerSample
// gives.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CSampledFunction::OnGetSamples()
{
    return DecodedStream();
}

// ---------------------------------------------------------------------------------------
// Exponential functions

CExponentialFunction::CExponentialFunction(PDF::CType2Function* pFunction) noexcept : CFunction(pFunction) {}

CExponentialFunction::~CExponentialFunction() = default;

PDF::CType2Function* CExponentialFunction::Exponential() const noexcept
{
    return static_cast<PDF::CType2Function*>(m_pFunction);
}

// C0 holds the outputs at input 0 and C1 those at input 1, with one value per output in each. The
// slices are filled independently, so an empty c0 still lets c1 be filled.
int64_t CExponentialFunction::GetCoefficients(RUV::CSlice<double> c0, RUV::CSlice<double> c1) const
{
    PDF::CType2Function const* p = Exponential();
    if (!p)
        return 0;
    int64_t const n = p->GetOutputCount();
    CopyValues(p->GetC0(), n, c0);
    CopyValues(p->GetC1(), n, c1);
    return n;
}

double CExponentialFunction::GetExponent() const
{
    return Exponential() ? Exponential()->GetExponent() : 0.0;
}

void CExponentialFunction::OnGetCoefficients(RUV::CSlice<double> c0, RUV::CSlice<double> c1)
{
    GetCoefficients(c0, c1);
}

double CExponentialFunction::OnGetExponent()
{
    return GetExponent();
}

// ---------------------------------------------------------------------------------------
// Stitching functions

CStitchingFunction::CStitchingFunction(PDF::CType3Function* pFunction, RUV::CObjectArray<CFunction*> const& functions)
    : CFunction(nullptr), m_Functions(functions)
{
    // Owned only once nothing can fail: a failed copy leaves the function to the caller.
    m_pFunction = pFunction;
}

CStitchingFunction::~CStitchingFunction() = default;

// The cast rests on the constructor, which takes only a Type 3 function.
PDF::CType3Function* CStitchingFunction::Stitching() const noexcept
{
    return static_cast<PDF::CType3Function*>(m_pFunction);
}

// Gives the inner limits between neighbouring sub-functions, one fewer than there are
// sub-functions.
int64_t CStitchingFunction::GetBounds(RUV::CSlice<double> bounds) const
{
    PDF::CType3Function const* p = Stitching();
    int const k = p ? p->GetFunctionCount() : 0;
    // Without sub-functions there are no bounds (rather than k - 1 = -1 of them).
    if (k < 1)
        return 0;
    // The model's first bound is skipped. With k = 3, elements 1 and 2 are copied and 2 is
    // returned; with k = 1, nothing is copied and the result is 0.
    CopyValues(p->GetBounds() + 1, k - 1, bounds);
    return k - 1;
}

int64_t CStitchingFunction::GetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const
{
    PDF::CType3Function const* p = Stitching();
    int const k = p ? p->GetFunctionCount() : 0;
    if (k < 1)
        return 0;
    // The model keeps the low and high ends in separate arrays, unlike the interleaved pairs of a
    // sampled function, so they are copied as plain values, one per sub-function.
    CopyValues(p->GetEncodeLow(), k, lower);
    CopyValues(p->GetEncodeHigh(), k, upper);
    return k;
}

// Hands out the wrappers given at construction, in the same order, so element i belongs to the
// i-th encode pair.
void CStitchingFunction::OnGetFunctions(RUV::CObjectArray<DOC::IFunction*>& functions)
{
    GetFunctionInterfaces(m_Functions, functions);
}

void CStitchingFunction::OnGetBounds(RUV::CSlice<double> bounds)
{
    GetBounds(bounds);
}

void CStitchingFunction::OnGetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper)
{
    GetEncode(lower, upper);
}

// ---------------------------------------------------------------------------------------
// Calculator functions

CPostScriptFunction::CPostScriptFunction(PDF::CType4Function* pFunction) noexcept : CFunction(pFunction) {}

CPostScriptFunction::~CPostScriptFunction() = default;

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CPostScriptFunction::OnGetStream()
{
    return DecodedStream();
}

// ---------------------------------------------------------------------------------------
// Arrays of functions

CArrayFunction::CArrayFunction(PDF::CFunctionArray* pFunction, RUV::CObjectArray<CFunction*> const& functions)
    : CFunction(nullptr), m_Functions(functions)
{
    // Owned only once nothing can fail: a failed copy leaves the function to the caller.
    m_pFunction = pFunction;
}

CArrayFunction::~CArrayFunction() = default;

void CArrayFunction::OnGetFunctions(RUV::CObjectArray<DOC::IFunction*>& functions)
{
    GetFunctionInterfaces(m_Functions, functions);
}

// Fills the caller's array with the wrappers seen through their interface. Index i stands for the
// same function in both arrays.
void GetFunctionInterfaces(RUV::CIObjectArray const& wrappers, RUV::CObjectArray<DOC::IFunction*>& functions)
{
    int const n = wrappers.size();
    // Clearing before sizing keeps the caller's earlier elements out of slots that the loop may
    // skip.
    functions.Clear();
    functions.SetSize(n);
    for (int i = 0; i < n; ++i) {
        // The wrapper's interface is the same object: the element reads as it.
        if (auto* p = RUV::ObjectCast<CFunction*>(wrappers[i]))
            functions.SetAt(i, static_cast<DOC::IFunction*>(p));
    }
}

} // namespace PDFDOC
