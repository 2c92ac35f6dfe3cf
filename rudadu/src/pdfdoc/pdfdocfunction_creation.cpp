// Creation of new functions: each factory writes one new indirect object into the
// document's file (kept out of object streams), entries in a fixed order with the PDF
// defaults left out, parses it again and wraps the parsed function. New functions do not
// enter the function cache: asking the caches for the same object later makes a second
// wrapper.
//
// Exponential and stitching functions without Range values are written without "Range"
// (an empty array would make them functions of no outputs); sampled and calculator
// functions, which need the entry, always have it.
//
// Calls that cannot be served safely are refused with an empty result before anything is
// written: a maximum slice shorter than its minimum slice, Encode or Decode pairs beyond
// the Size or Range entries they are compared with, more pairs than a parsed function
// holds, no data stream, and sub-functions that are null, another implementation's or
// another file's.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include "pdfdoc/pdfdoccreation.h"
#include "pdfdocinterp/pdfdoclog.h"
#include "pdfdoc/pdfdocowned.h"

#include <memory>

namespace PDFDOC {

namespace {

using PDF::CObjectPtr;
using namespace Creation;

// A pair list the parser reads back whole: it takes at most 63 numbers of one.
constexpr uint64_t c_nMaxPairs = PDF::CFunction::c_nMaxPairs - 1;

// The domain and range every kind but the array starts with; false (logged) when they
// cannot be written safely.
bool CheckDomainAndRange(RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper,
                         RUV::CSlice<double> rangeLower, RUV::CSlice<double> rangeUpper)
{
    if (!CheckPairs(domainLower, domainUpper, "Domain") || !CheckPairs(rangeLower, rangeUpper, "Range"))
        return false;
    if (domainLower.size() > c_nMaxPairs || rangeLower.size() > c_nMaxPairs) {
        PDFDOC_LOG_ERROR("A function of {} inputs and {} outputs; at most {} of each", domainLower.size(),
                         rangeLower.size(), c_nMaxPairs);
        return false;
    }
    return true;
}

// The function wrappers of the list, in order; false (logged) when one is null or cannot
// be written into the document's file.
bool OwnFunctions(PDF::CDocument& document, DOC::IResourceContainer::TFunctions const& functions,
                  RUV::CObjectArray<CFunction*>& wrappers)
{
    int const n = functions.size();
    if (n < 1 || n > PDF::CFunction::c_nMaxPairs) {
        PDFDOC_LOG_ERROR("{} functions; 1 to {} are needed", n, PDF::CFunction::c_nMaxPairs);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        CFunction* const pWrapper = OwnFunction(document, functions.GetAt(i));
        if (!pWrapper) {
            PDFDOC_LOG_ERROR("Function {} is none of this document's functions", i);
            return false;
        }
        wrappers.Add(pWrapper);
    }
    return true;
}

CObjectPtr References(RUV::CObjectArray<CFunction*> const& wrappers)
{
    CObjectPtr const pArray(new PDF::CArrayObject());
    for (int i = 0; i < wrappers.size(); ++i)
        pArray->Add(wrappers.GetAt(i)->GetObject());
    return pArray;
}

// The Range of the kinds that may go without one (exponential, stitching). An empty Range
// array would declare a function of no outputs, which readers (ours and mutool) then
// evaluate to nothing: without Range values the entry stays out, and the outputs are
// those of C0 and C1 or of the sub-functions.
void AddOptionalRange(CObjectPtr const& pObject, RUV::CSlice<double> rangeLower, RUV::CSlice<double> rangeUpper)
{
    if (!rangeLower.empty())
        pObject->AddEntry("Range", Pairs(rangeLower, rangeUpper));
}

// Parses the new object as the given kind; null when the parser refuses its pair lists.
template <class T>
std::unique_ptr<T> Parse(CObjectPtr const& pObject)
{
    try {
        return std::unique_ptr<T>(new T(pObject));
    } catch (int) {
        PDFDOC_LOG_ERROR("The new function cannot be parsed");
        return nullptr;
    }
}

} // namespace

RUV::CObjectPtr<DOC::ISampledFunction> CDocument::OnCreateSampledFunction(
    RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
    RUV::CSlice<double> rangeUpper, RUV::CSlice<int> size, int iBitsPerSample,
    DOC::ISampledFunction::TInterpolationOrder iOrder, RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper,
    RUV::CSlice<double> decodeLower, RUV::CSlice<double> decodeUpper, TStream* pSamples)
{
    if (!CheckDomainAndRange(domainLower, domainUpper, rangeLower, rangeUpper) ||
        !CheckPairs(encodeLower, encodeUpper, "Encode") || !CheckPairs(decodeLower, decodeUpper, "Decode") ||
        !Readable(size))
        return {};
    if (size.size() > c_nMaxPairs) {
        PDFDOC_LOG_ERROR("A Size of {} values; at most {}", size.size(), c_nMaxPairs);
        return {};
    }
    // Encode pair i is compared with Size entry i, Decode pair i with Range pair i.
    if (encodeLower.size() > size.size() || decodeLower.size() > rangeLower.size()) {
        PDFDOC_LOG_ERROR("{} Encode pairs for {} Size values, {} Decode pairs for {} Range pairs", encodeLower.size(),
                         size.size(), decodeLower.size(), rangeLower.size());
        return {};
    }
    if (iOrder != DOC::ISampledFunction::eLinear && iOrder != DOC::ISampledFunction::eCubic) {
        PDFDOC_LOG_ERROR("Invalid interpolation order {:d}", static_cast<int>(iOrder));
        return {};
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pData = Snapshot(pSamples, "sample");
    if (!pData)
        return {};
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};

    pObject->AddEntry("FunctionType", Integer(0));
    pObject->AddEntry("Domain", Pairs(domainLower, domainUpper));
    pObject->AddEntry("Range", Pairs(rangeLower, rangeUpper));
    CObjectPtr const pSize(new PDF::CArrayObject());
    for (int n : size)
        pSize->Add(Integer(n));
    pObject->AddEntry("Size", pSize);
    pObject->AddEntry("BitsPerSample", Integer(iBitsPerSample));
    if (iOrder != DOC::ISampledFunction::eLinear)
        pObject->AddEntry("Order", Integer(iOrder));
    // Exact comparisons: any difference, or a value that is not a number, writes the list.
    bool bEncode = false;
    for (uint64_t i = 0; i < encodeLower.size() && !bEncode; ++i)
        bEncode = !(encodeLower[i] == 0.0 && encodeUpper[i] == static_cast<double>(size[i]) - 1.0);
    if (bEncode)
        pObject->AddEntry("Encode", Pairs(encodeLower, encodeUpper));
    bool bDecode = false;
    for (uint64_t i = 0; i < decodeLower.size() && !bDecode; ++i)
        bDecode = !(decodeLower[i] == rangeLower[i] && decodeUpper[i] == rangeUpper[i]);
    if (bDecode)
        pObject->AddEntry("Decode", Pairs(decodeLower, decodeUpper));
    pObject->Encode(pData.get(), "FlateDecode", CObjectPtr::Null);

    std::unique_ptr<PDF::CType0Function> pParsed = Parse<PDF::CType0Function>(pObject);
    if (!pParsed)
        return {};
    RUV::CObjectPtr<DOC::ISampledFunction> pNew(new CSampledFunction(pParsed.get()));
    pParsed.release();
    return pNew;
}

RUV::CObjectPtr<DOC::IExponentialFunction> CDocument::OnCreateExponentialFunction(
    RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
    RUV::CSlice<double> rangeUpper, RUV::CSlice<double> c0, RUV::CSlice<double> c1, double dExponent)
{
    if (!CheckDomainAndRange(domainLower, domainUpper, rangeLower, rangeUpper) || !Readable(c0) || !Readable(c1))
        return {};
    // The parsed function holds the first 32 of each: more would not read back.
    if (c0.size() > uint64_t(PDF::CFunction::c_nMaxPairs) || c1.size() > uint64_t(PDF::CFunction::c_nMaxPairs)) {
        PDFDOC_LOG_ERROR("C0 of {} and C1 of {} values; at most {} of each", c0.size(), c1.size(),
                         PDF::CFunction::c_nMaxPairs);
        return {};
    }
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};

    pObject->AddEntry("FunctionType", Integer(2));
    pObject->AddEntry("Domain", Pairs(domainLower, domainUpper));
    AddOptionalRange(pObject, rangeLower, rangeUpper);
    if (!(c0.size() == 1 && c0[0] == 0.0))
        pObject->AddEntry("C0", Reals(c0));
    if (!(c1.size() == 1 && c1[0] == 1.0))
        pObject->AddEntry("C1", Reals(c1));
    pObject->AddEntry("N", Real(dExponent));

    std::unique_ptr<PDF::CType2Function> pParsed = Parse<PDF::CType2Function>(pObject);
    if (!pParsed)
        return {};
    RUV::CObjectPtr<DOC::IExponentialFunction> pNew(new CExponentialFunction(pParsed.get()));
    pParsed.release();
    return pNew;
}

RUV::CObjectPtr<DOC::IStitchingFunction> CDocument::OnCreateStitchingFunction(
    RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
    RUV::CSlice<double> rangeUpper, TFunctions const& functions, RUV::CSlice<double> bounds,
    RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper)
{
    RUV::CObjectArray<CFunction*> wrappers;
    if (!CheckDomainAndRange(domainLower, domainUpper, rangeLower, rangeUpper) || !Readable(bounds) ||
        !CheckPairs(encodeLower, encodeUpper, "Encode") || !OwnFunctions(*this, functions, wrappers))
        return {};
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};

    pObject->AddEntry("FunctionType", Integer(3));
    pObject->AddEntry("Domain", Pairs(domainLower, domainUpper));
    AddOptionalRange(pObject, rangeLower, rangeUpper);
    pObject->AddEntry("Bounds", Reals(bounds));
    pObject->AddEntry("Functions", References(wrappers));
    pObject->AddEntry("Encode", Pairs(encodeLower, encodeUpper));

    std::unique_ptr<PDF::CType3Function> pParsed = Parse<PDF::CType3Function>(pObject);
    if (!pParsed)
        return {};
    RUV::CObjectPtr<DOC::IStitchingFunction> pNew(new CStitchingFunction(pParsed.get(), wrappers));
    pParsed.release();
    return pNew;
}

RUV::CObjectPtr<DOC::IPostScriptFunction> CDocument::OnCreatePostScriptFunction(RUV::CSlice<double> domainLower,
                                                                                RUV::CSlice<double> domainUpper,
                                                                                RUV::CSlice<double> rangeLower,
                                                                                RUV::CSlice<double> rangeUpper,
                                                                                TStream* pProgram)
{
    if (!CheckDomainAndRange(domainLower, domainUpper, rangeLower, rangeUpper))
        return {};
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pData = Snapshot(pProgram, "program");
    if (!pData)
        return {};
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};

    pObject->AddEntry("FunctionType", Integer(4));
    pObject->AddEntry("Domain", Pairs(domainLower, domainUpper));
    pObject->AddEntry("Range", Pairs(rangeLower, rangeUpper));
    pObject->Encode(pData.get(), "FlateDecode", CObjectPtr::Null);

    std::unique_ptr<PDF::CType4Function> pParsed = Parse<PDF::CType4Function>(pObject);
    if (!pParsed)
        return {};
    RUV::CObjectPtr<DOC::IPostScriptFunction> pNew(new CPostScriptFunction(pParsed.get()));
    pParsed.release();
    return pNew;
}

RUV::CObjectPtr<DOC::IArrayFunction> CDocument::OnCreateArrayFunction(TFunctions const& functions)
{
    RUV::CObjectArray<CFunction*> wrappers;
    if (!OwnFunctions(*this, functions, wrappers))
        return {};
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    for (int i = 0; i < wrappers.size(); ++i)
        pObject->Add(wrappers.GetAt(i)->GetObject());

    // The parser checks the members (dictionaries of one common input count).
    std::unique_ptr<PDF::CFunction> pParsed(PDF::CFunction::Create(pObject));
    auto* const pArray = dynamic_cast<PDF::CFunctionArray*>(pParsed.get());
    if (!pArray) {
        PDFDOC_LOG_ERROR("The functions do not make an array of functions");
        return {};
    }
    RUV::CObjectPtr<DOC::IArrayFunction> pNew(new CArrayFunction(pArray, wrappers));
    pParsed.release();
    return pNew;
}

} // namespace PDFDOC
