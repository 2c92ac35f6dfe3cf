// The shading factory of the wrapper caches: one wrapper per shading object, of the kind
// its ShadingType names, over its colour space and (types 1 to 3) its function.
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/colour/pdfcolor.h>

#include <duzuru/core/ruverror.h>

namespace PDFDOC {

namespace {

constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

} // namespace

RUV::CObjectPtr<CShading> CResources::CreateShading(PDF::CObjectPtr const& pShading, CDocument* pDocument,
                                                    RUV::IErrorContext* pContext)
{
    return FindOrCreate(m_Shadings, pShading.get(), [&]() -> RUV::CObjectPtr<CShading> {
        int const iType = pShading->GetEntry("ShadingType")->GetIntegerValue();
        // Without a colour space there is no shading, and nothing to report here.
        PDF::CColorSpace* const pPdfSpace =
            pDocument ? PDF::CColorSpace::Create(pDocument, pShading->GetEntry("ColorSpace")) : nullptr;
        if (!pPdfSpace)
            return RUV::CObjectPtr<CShading>();
        RUV::CObjectPtr<PDF::CColorSpace> const pSpace = CreateColorSpace(pPdfSpace, pContext);
        if (!RUV::IsObjectAddress(pSpace.get()))
            return RUV::CObjectPtr<CShading>();
        DOC::IColorSpace* const pColorSpace = static_cast<DOC::CColorSpace*>(pSpace.get());
        switch (iType) {
        case DOC::IMeshShading::eFreeFormTriangles:
        case DOC::IMeshShading::eLatticeFormTriangles:
        case DOC::IMeshShading::eCoonsPatches:
        case DOC::IMeshShading::eTensorProductPatches:
            // A mesh's Function entry is not read.
            return RUV::CObjectPtr<CShading>(new CMeshShading(pShading.get(), pColorSpace));
        case 1:
        case DOC::IGradientShading::eAxial:
        case DOC::IGradientShading::eRadial: {
            // The function factory reports a function it cannot make.
            RUV::CObjectPtr<CFunction> const pFunction = CreateFunction(pShading->GetEntry("Function"), pContext);
            if (!RUV::IsObjectAddress(pFunction.get()))
                return RUV::CObjectPtr<CShading>();
            if (iType == 1)
                return RUV::CObjectPtr<CShading>(new CFunctionBasedShading(pShading.get(), pColorSpace, pFunction));
            return RUV::CObjectPtr<CShading>(new CGradientShading(pShading.get(), pColorSpace, pFunction));
        }
        default:
            RUV::IErrorContext::ReportError(pContext,
                                            new RUV::CError(c_errNotImplemented, "feature", "unknown shading type"));
            return RUV::CObjectPtr<CShading>();
        }
    });
}

} // namespace PDFDOC
