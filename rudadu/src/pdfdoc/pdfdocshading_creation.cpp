// Creation of new shadings: each factory writes one new indirect object into the
// document's file (kept out of object streams), entries in a fixed order with the PDF
// defaults left out, and wraps it. What is not written here (a mesh's decode ranges, the
// background, the bounding box, anti-aliasing) the caller sets through the wrapper's
// setters. New shadings do not enter the shading cache.
//
// Calls that cannot be served safely are refused with an empty result before anything is
// written: a colour space or function that is null, another implementation's or another
// file's, a Pattern space, no vertex data, and a type outside its kind's (a mesh type
// given as a gradient would be written as a shading of the other kind).
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "pdfdoc/pdfdoccreation.h"
#include "pdfdocinterp/pdfdoclog.h"
#include "pdfdoc/pdfdocowned.h"

namespace PDFDOC {

namespace {

using PDF::CObjectPtr;
using namespace Creation;

// The document's colour space for a shading; null (logged) when there is none.
PDF::CColorSpace* ShadingColorSpace(PDF::CDocument& document, DOC::IColorSpace* pColorSpace)
{
    PDF::CColorSpace* const pSpace = OwnColorSpace(document, pColorSpace);
    if (!pSpace) {
        PDFDOC_LOG_ERROR("The colour space is none of this document's colour spaces");
        return nullptr;
    }
    if (pSpace->GetType() == DOC::CColorSpace::ePattern) {
        PDFDOC_LOG_ERROR("A shading cannot paint in a Pattern colour space");
        return nullptr;
    }
    return pSpace;
}

CFunction* ShadingFunction(PDF::CDocument& document, DOC::IFunction* pFunction)
{
    CFunction* const pWrapper = OwnFunction(document, pFunction);
    if (!pWrapper)
        PDFDOC_LOG_ERROR("The function is none of this document's functions");
    return pWrapper;
}

DOC::IColorSpace* Interface(PDF::CColorSpace* pSpace)
{
    return static_cast<DOC::CColorSpace*>(pSpace);
}

} // namespace

RUV::CObjectPtr<DOC::IMeshShading> CDocument::OnCreateMeshShading(DOC::IMeshShading::TMeshType iType,
                                                                  DOC::IColorSpace* pColorSpace,
                                                                  int iBitsPerCoordinate, int iBitsPerComponent,
                                                                  int iBitsPerFlag, TStream* pData)
{
    if (iType < DOC::IMeshShading::eFreeFormTriangles || iType > DOC::IMeshShading::eTensorProductPatches) {
        PDFDOC_LOG_ERROR("Invalid mesh type {:d}", static_cast<int>(iType));
        return {};
    }
    PDF::CColorSpace* const pSpace = ShadingColorSpace(*this, pColorSpace);
    if (!pSpace)
        return {};
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pVertices = Snapshot(pData, "vertex data");
    if (!pVertices)
        return {};
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};

    pObject->AddEntry("ShadingType", Integer(iType));
    pObject->AddEntry("ColorSpace", pSpace->GetObject());
    pObject->AddEntry("BitsPerCoordinate", Integer(iBitsPerCoordinate));
    pObject->AddEntry("BitsPerComponent", Integer(iBitsPerComponent));
    // A lattice carries no flags.
    if (iType != DOC::IMeshShading::eLatticeFormTriangles)
        pObject->AddEntry("BitsPerFlag", Integer(iBitsPerFlag));
    pObject->Encode(pVertices.get(), "FlateDecode", CObjectPtr::Null);
    return RUV::CObjectPtr<DOC::IMeshShading>(new CMeshShading(pObject.get(), Interface(pSpace)));
}

RUV::CObjectPtr<DOC::IFunctionBasedShading> CDocument::OnCreateFunctionBasedShading(DOC::IColorSpace* pColorSpace,
                                                                                    RUV::CRect const& domain,
                                                                                    RUV::CTransformMatrix const& matrix,
                                                                                    DOC::IFunction* pFunction)
{
    PDF::CColorSpace* const pSpace = ShadingColorSpace(*this, pColorSpace);
    CFunction* const pWrapper = pSpace ? ShadingFunction(*this, pFunction) : nullptr;
    if (!pWrapper)
        return {};
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};

    pObject->AddEntry("ShadingType", Integer(1));
    pObject->AddEntry("ColorSpace", pSpace->GetObject());
    if (!(domain.left == 0.0 && domain.bottom == 0.0 && domain.right == 1.0 && domain.top == 1.0)) {
        CObjectPtr const pDomain(new PDF::CArrayObject());
        for (double d : {domain.left, domain.right, domain.bottom, domain.top})
            pDomain->Add(Real(d));
        pObject->AddEntry("Domain", pDomain);
    }
    if (!matrix.IsIdentity())
        pObject->AddEntry("Matrix", static_cast<CObjectPtr>(PDF::CTransformMatrix(matrix)));
    pObject->AddEntry("Function", pWrapper->GetObject());
    return RUV::CObjectPtr<DOC::IFunctionBasedShading>(
        new CFunctionBasedShading(pObject.get(), Interface(pSpace), pWrapper));
}

RUV::CObjectPtr<DOC::IGradientShading> CDocument::OnCreateGradientShading(
    DOC::IGradientShading::TType iType, DOC::IColorSpace* pColorSpace, DOC::IFunction* pFunction,
    RUV::CPoint const& start, RUV::CPoint const& end, double dStartRadius, double dEndRadius, double dDomainStart,
    double dDomainEnd, bool bExtendStart, bool bExtendEnd)
{
    if (iType != DOC::IGradientShading::eAxial && iType != DOC::IGradientShading::eRadial) {
        PDFDOC_LOG_ERROR("Invalid gradient type {:d}", static_cast<int>(iType));
        return {};
    }
    PDF::CColorSpace* const pSpace = ShadingColorSpace(*this, pColorSpace);
    CFunction* const pWrapper = pSpace ? ShadingFunction(*this, pFunction) : nullptr;
    if (!pWrapper)
        return {};
    CObjectPtr const pObject = NewObject(*this);
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};

    pObject->AddEntry("ShadingType", Integer(iType));
    pObject->AddEntry("ColorSpace", pSpace->GetObject());
    pObject->AddEntry("Function", pWrapper->GetObject());
    CObjectPtr const pCoords(new PDF::CArrayObject());
    if (iType == DOC::IGradientShading::eRadial) {
        for (double d : {start.x, start.y, dStartRadius, end.x, end.y, dEndRadius})
            pCoords->Add(Real(d));
    } else {
        for (double d : {start.x, start.y, end.x, end.y})
            pCoords->Add(Real(d));
    }
    pObject->AddEntry("Coords", pCoords);
    if (!(dDomainStart == 0.0 && dDomainEnd == 1.0)) {
        CObjectPtr const pDomain(new PDF::CArrayObject());
        pDomain->Add(Real(dDomainStart));
        pDomain->Add(Real(dDomainEnd));
        pObject->AddEntry("Domain", pDomain);
    }
    if (bExtendStart || bExtendEnd) {
        CObjectPtr const pExtend(new PDF::CArrayObject());
        pExtend->Add(Boolean(bExtendStart));
        pExtend->Add(Boolean(bExtendEnd));
        pObject->AddEntry("Extend", pExtend);
    }
    return RUV::CObjectPtr<DOC::IGradientShading>(new CGradientShading(pObject.get(), Interface(pSpace), pWrapper));
}

} // namespace PDFDOC
