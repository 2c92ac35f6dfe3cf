// Sampled and PostScript calculator functions, written at once so that the caller's
// data stream is read while the call lasts, and function-based shadings as direct
// dictionaries for the caller to place.
#include <rudadu/creator/pdfcreator.h>

namespace PDF {

namespace {

// The caller's values, or [0 1 0 1 ...] when there are none.
CObjectPtr IntervalArray(double const* pValues, int nCount)
{
    CObjectPtr const pArray(new CArrayObject());
    // nCount counts single numbers, not pairs, so callers pass twice the inputs or outputs. With
    // null pValues and nCount 4 the array becomes 0 1 0 1, which is two unit intervals.
    for (int i = 0; i < nCount; ++i)
        pArray->Add(CObjectPtr(new CRealObject(pValues ? pValues[i] : (i % 2 == 0 ? 0.0 : 1.0))));
    return pArray;
}

} // namespace

// pSize must hold nInputs values, pDomain 2 * nInputs and pRange 2 * nOutputs where they are
// given. The checks run before any object is made, so a refused call adds nothing to the file.
CObjectPtr CCreator::CreateSampledFunction(int nInputs, int nOutputs, double const* pDomain, double const* pRange,
                                           int const* pSize, int nBitsPerSample,
                                           RUV::IBasicStream<unsigned char>* pSamples)
{
    // A function of more inputs could not be sampled in any memory.
    if (nInputs < 1 || nInputs > 32 || nOutputs < 1 || nOutputs > 32 || !pSize || !GetFile())
        return CObjectPtr();
    CObjectPtr const pDomainArray = IntervalArray(pDomain, 2 * nInputs);
    CObjectPtr const pRangeArray = IntervalArray(pRange, 2 * nOutputs);
    CObjectPtr const pSizeArray(new CArrayObject());
    for (int i = 0; i < nInputs; ++i)
        pSizeArray->Add(CObjectPtr(new CIntegerObject(pSize[i])));

    // A PDF stream has to be an indirect object and may not lie inside an object stream, hence the
    // file object with no category.
    CObjectPtr const pFunction = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pFunction.get()))
        return CObjectPtr();
    pFunction->AddEntry("Type", CObjectPtr(new CNameObject("Function")));
    pFunction->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(0)));
    pFunction->AddEntry("Domain", pDomainArray);
    // PDF requires Range for sampled and calculator functions, so a null pRange still yields an
    // entry.
    pFunction->AddEntry("Range", pRangeArray);
    pFunction->AddEntry("Size", pSizeArray);
    // Written as given: PDF accepts 1, 2, 4, 8, 12, 16, 24 or 32 here, and the samples must be
    // packed to match.
    pFunction->AddEntry("BitsPerSample", CObjectPtr(new CIntegerObject(nBitsPerSample)));
    // The dictionary is filled before Encode and Store, because Store may write the object out; an
    // entry added later could miss the file.
    pFunction->Encode(pSamples, "FlateDecode", CObjectPtr());
    // Without an output yet the stream keeps its source and is written at the flush.
    pFunction->Store(true);
    return pFunction;
}

// Takes the same route as CreateSampledFunction, without Size and BitsPerSample. The program is
// passed on unparsed, so pProgram must deliver the complete calculator text with its enclosing
// braces.
CObjectPtr CCreator::CreatePostScriptFunction(int nInputs, int nOutputs, double const* pDomain,
                                              double const* pRange, RUV::IBasicStream<unsigned char>* pProgram)
{
    if (nInputs < 1 || nInputs > 32 || nOutputs < 1 || nOutputs > 32 || !GetFile())
        return CObjectPtr();
    CObjectPtr const pDomainArray = IntervalArray(pDomain, 2 * nInputs);
    CObjectPtr const pRangeArray = IntervalArray(pRange, 2 * nOutputs);
    CObjectPtr const pFunction = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pFunction.get()))
        return CObjectPtr();
    pFunction->AddEntry("Type", CObjectPtr(new CNameObject("Function")));
    pFunction->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(4)));
    pFunction->AddEntry("Domain", pDomainArray);
    pFunction->AddEntry("Range", pRangeArray);
    pFunction->Encode(pProgram, "FlateDecode", CObjectPtr());
    pFunction->Store(true);
    return pFunction;
}

// No Domain is written, so readers use the default unit square; pMatrix has to stretch it over the
// area to paint, for example by scaling 200 and 100 for an area 200 by 100. pFunction is stored
// unchecked and must take two inputs, x and y.
CObjectPtr CCreator::CreateFunctionBasedShading(CRect const& box, CColorSpace* pColorSpace,
                                                CColor const& background, CTransformMatrix const* pMatrix,
                                                CObjectPtr const& pFunction)
{
    if (!pColorSpace)
        return CObjectPtr();
    CObjectPtr const pShading(new CDictionaryObject());
    pShading->AddEntry("Type", CObjectPtr(new CNameObject("Shading")));
    pShading->AddEntry("ShadingType", CObjectPtr(new CIntegerObject(1)));
    // A space with an object of its own is referenced through it; otherwise its name stands in.
    // The qualified GetName call bypasses any override in a derived class.
    CObjectPtr const& pSpaceObject = pColorSpace->GetObject();
    pShading->AddEntry("ColorSpace", RUV::IsObjectAddress(pSpaceObject.get())
                                         ? pSpaceObject
                                         : CObjectPtr(new CNameObject(pColorSpace->DOC::CColorSpace::GetName())));
    // A colour with no components means no background, and the entry is left out.
    if (background.m_nCount > 0)
        pShading->AddEntry("Background", static_cast<CObjectPtr>(background));
    pShading->AddEntry("BBox", static_cast<CObjectPtr>(box));
    pShading->AddEntry("Function", pFunction);
    // Without the entry readers apply the identity matrix.
    if (pMatrix)
        pShading->AddEntry("Matrix", static_cast<CObjectPtr>(*pMatrix));
    return pShading;
}

} // namespace PDF
