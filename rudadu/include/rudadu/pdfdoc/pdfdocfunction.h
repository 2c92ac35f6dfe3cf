// PDF functions seen through the format-neutral function interfaces: one wrapper per
// function object, of the kind its parsed function is (sampled, exponential, stitching,
// calculator, or an array of functions). A wrapper owns one parsed PDF::CFunction and
// answers every question from it; nothing is evaluated here. Stitching and array wrappers
// also hold the wrappers of their sub-functions, made through the same cache
// (CResources::CreateFunction), so a shared sub-function has one wrapper.
//
// The array getters copy into each non-empty slice the first min(count, slice length)
// values and return the count, so empty slices ask for the count only. Through the
// format-neutral interfaces some of them return nothing; these classes give the count.
#pragma once

#include <rudadu/colour/pdffunction.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/docresource.h>

#include <cstdint>

namespace PDFDOC {

class CFunction : public RUV::CObject, public virtual DOC::IFunction {
public:
    // Takes over the parsed function (deleted with the wrapper); null gives a wrapper
    // without object whose counts are 0.
    explicit CFunction(PDF::CFunction* pFunction) noexcept;
    ~CFunction() override;
    CFunction(CFunction const&) = delete;
    CFunction& operator=(CFunction const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Domain pairs, m of them; Range pairs, n of them.
    int64_t GetDomain(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const;
    int64_t GetRange(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const;

    // The parsed function (owned by the wrapper), or null.
    PDF::CFunction* GetPdfFunction() const noexcept { return m_pFunction; }
    // The function's PDF object (empty without one).
    PDF::CObjectPtr const& GetObject() const noexcept;

protected:
    int OnGetDomain(RUV::CSlice<double> lower, RUV::CSlice<double> upper) override;
    int OnGetRange(RUV::CSlice<double> lower, RUV::CSlice<double> upper) override;
    // Writes the function's object to the output if it is not written yet.
    void OnFinalize() override;

    // Copies min(count, length) pairs into each non-empty slice.
    static void CopyPairs(double const* pPairs, int64_t nCount, RUV::CSlice<double> lower,
                          RUV::CSlice<double> upper) noexcept;
    static void CopyValues(double const* pValues, int64_t nCount, RUV::CSlice<double> values) noexcept;
    // The decoded data of the function's stream, or null without object.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> DecodedStream() const;

    PDF::CFunction* m_pFunction;
};

// FunctionType 0.
class CSampledFunction : public CFunction, public DOC::ISampledFunction {
public:
    explicit CSampledFunction(PDF::CType0Function* pFunction) noexcept;
    ~CSampledFunction() override;

    using CFunction::GetDomain;
    using CFunction::GetRange;

    // Size values, m of them.
    int64_t GetSize(RUV::CSlice<int> sizes) const;
    int GetBitsPerSample() const;
    // The "Order" entry: 1 or 3; any other value is logged and read as 1.
    TInterpolationOrder GetOrder() const;
    // Encode pairs (m) and Decode pairs (n).
    int64_t GetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const;
    int64_t GetDecode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const;

protected:
    void OnGetSize(RUV::CSlice<int> size) override;
    int OnGetBitsPerSample() override;
    TInterpolationOrder OnGetOrder() override;
    void OnGetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) override;
    void OnGetDecode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) override;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetSamples() override;

private:
    PDF::CType0Function* Sampled() const noexcept;
};

// FunctionType 2.
class CExponentialFunction : public CFunction, public DOC::IExponentialFunction {
public:
    explicit CExponentialFunction(PDF::CType2Function* pFunction) noexcept;
    ~CExponentialFunction() override;

    using CFunction::GetDomain;
    using CFunction::GetRange;

    // C0 and C1 values, n of each.
    int64_t GetCoefficients(RUV::CSlice<double> c0, RUV::CSlice<double> c1) const;
    double GetExponent() const;

protected:
    void OnGetCoefficients(RUV::CSlice<double> c0, RUV::CSlice<double> c1) override;
    double OnGetExponent() override;

private:
    PDF::CType2Function* Exponential() const noexcept;
};

// FunctionType 3.
class CStitchingFunction : public CFunction, public DOC::IStitchingFunction {
public:
    // Takes over the parsed function; copies the sub-function wrappers (one per
    // sub-function, in order; an element may be empty).
    CStitchingFunction(PDF::CType3Function* pFunction, RUV::CObjectArray<CFunction*> const& functions);
    ~CStitchingFunction() override;

    using CFunction::GetDomain;
    using CFunction::GetRange;

    // The k - 1 bounds between the Domain ends (0 and nothing copied without
    // sub-functions).
    int64_t GetBounds(RUV::CSlice<double> bounds) const;
    // Encode pairs, k of them.
    int64_t GetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) const;

protected:
    void OnGetFunctions(RUV::CObjectArray<DOC::IFunction*>& functions) override;
    void OnGetBounds(RUV::CSlice<double> bounds) override;
    void OnGetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) override;

private:
    PDF::CType3Function* Stitching() const noexcept;

    RUV::CIObjectArray m_Functions;
};

// FunctionType 4.
class CPostScriptFunction : public CFunction, public DOC::IPostScriptFunction {
public:
    explicit CPostScriptFunction(PDF::CType4Function* pFunction) noexcept;
    ~CPostScriptFunction() override;

protected:
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetStream() override;
};

// An array of functions of the same inputs, one output each.
class CArrayFunction : public CFunction, public DOC::IArrayFunction {
public:
    // As CStitchingFunction: one wrapper per function of the array.
    CArrayFunction(PDF::CFunctionArray* pFunction, RUV::CObjectArray<CFunction*> const& functions);
    ~CArrayFunction() override;

protected:
    void OnGetFunctions(RUV::CObjectArray<DOC::IFunction*>& functions) override;

private:
    RUV::CIObjectArray m_Functions;
};

// Puts into element i of the output the function interface of wrapper i (counted), or
// nothing where wrapper i is empty; the output ends up with one element per wrapper.
void GetFunctionInterfaces(RUV::CIObjectArray const& wrappers, RUV::CObjectArray<DOC::IFunction*>& functions);

} // namespace PDFDOC
