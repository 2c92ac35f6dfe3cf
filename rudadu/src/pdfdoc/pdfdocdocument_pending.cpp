// The factory slots of the document and the lookups of the wrapper caches whose families
// are not here yet: each answers empty, so a consumer carries on without the resource.
// A family's own file takes its group over, and the group leaves this file with it.
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/colour/pdfcolor.h>

namespace PDFDOC {

// Classes of later families, complete here only so that the empty answers compile: no
// other file defines them yet, and each leaves this file with its group.
class CForm : public RUV::CObject {};

// functions
// (CResources::CreateFunction is defined with PDFDOC::CFunction in the functions' own file.)

// function creation
RUV::CObjectPtr<DOC::ISampledFunction> CDocument::OnCreateSampledFunction(
    RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<int>, int,
    DOC::ISampledFunction::TInterpolationOrder, RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>,
    RUV::CSlice<double>, TStream*)
{
    return {};
}
RUV::CObjectPtr<DOC::IExponentialFunction> CDocument::OnCreateExponentialFunction(
    RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>,
    RUV::CSlice<double>, double)
{
    return {};
}
RUV::CObjectPtr<DOC::IStitchingFunction> CDocument::OnCreateStitchingFunction(
    RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>, TFunctions const&,
    RUV::CSlice<double>, RUV::CSlice<double>, RUV::CSlice<double>)
{
    return {};
}
RUV::CObjectPtr<DOC::IPostScriptFunction> CDocument::OnCreatePostScriptFunction(RUV::CSlice<double>,
                                                                                RUV::CSlice<double>,
                                                                                RUV::CSlice<double>,
                                                                                RUV::CSlice<double>, TStream*)
{
    return {};
}
RUV::CObjectPtr<DOC::IArrayFunction> CDocument::OnCreateArrayFunction(TFunctions const&)
{
    return {};
}

// shadings
// (CResources::CreateShading is defined with PDFDOC::CShading in the shadings' own file.)

// shading creation
RUV::CObjectPtr<DOC::IMeshShading> CDocument::OnCreateMeshShading(DOC::IMeshShading::TMeshType, DOC::IColorSpace*,
                                                                  int, int, int, TStream*)
{
    return {};
}
RUV::CObjectPtr<DOC::IFunctionBasedShading> CDocument::OnCreateFunctionBasedShading(DOC::IColorSpace*,
                                                                                    RUV::CRect const&,
                                                                                    RUV::CTransformMatrix const&,
                                                                                    DOC::IFunction*)
{
    return {};
}
RUV::CObjectPtr<DOC::IGradientShading> CDocument::OnCreateGradientShading(DOC::IGradientShading::TType,
                                                                          DOC::IColorSpace*, DOC::IFunction*,
                                                                          RUV::CPoint const&, RUV::CPoint const&,
                                                                          double, double, double, double, bool, bool)
{
    return {};
}

// image creation
RUV::CObjectPtr<DOC::IImage> CDocument::OnCreateImage(int, int, int, DOC::IColorSpace*, DOC::IImageCompression*,
                                                      TStream*, TStream*, DOC::CMask*, DOC::CColor const*, bool)
{
    return {};
}
RUV::CObjectPtr<DOC::IImageMask> CDocument::OnCreateImageMask(int, int, DOC::IImageCompression*, TStream*, TStream*,
                                                              bool, bool, bool)
{
    return {};
}

// forms, patterns, soft masks
RUV::CObjectPtr<CForm> CResources::CreateForm(PDF::CObjectPtr const&, CDocument*, PDF::CObjectPtr const&,
                                              CGraphicsState const&, bool, RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::IPattern> CResources::CreatePattern(PDF::CObjectPtr const&, CDocument*, CGraphicsState const&,
                                                         RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::ISoftMask> CResources::CreateSoftMask(PDF::CObjectPtr const&, RUV::CTransformMatrix const&,
                                                           CDocument*, PDF::CObjectPtr const&, CGraphicsState const&,
                                                           RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::ISoftMask> CDocument::OnCreateSoftMask(RUV::CTransformMatrix const&, DOC::ITransparencyGroup*,
                                                            DOC::ISoftMask::TSubtype, DOC::IFunction*)
{
    return {};
}
RUV::CObjectPtr<DOC::ITransparencyGroup> CDocument::OnCreateTransparencyGroup(RUV::CRect const&,
                                                                              RUV::CTransformMatrix const&,
                                                                              DOC::IColorSpace*,
                                                                              DOC::ITransparencyGroup::TOption)
{
    return {};
}
RUV::CObjectPtr<DOC::ITilingPattern> CDocument::OnCreateTilingPattern(bool, DOC::ITilingPattern::TType,
                                                                      RUV::CRect const&, RUV::CTransformMatrix const&,
                                                                      RUV::CSize const&)
{
    return {};
}
RUV::CObjectPtr<DOC::IShadingPattern> CDocument::OnCreateShadingPattern(DOC::IShading*, RUV::CTransformMatrix const&)
{
    return {};
}

// fonts, encodings, glyph procedures
RUV::CObjectPtr<CCharProc> CResources::CreateCharProc(char const*, PDF::CObjectPtr const&, PDF::CResources&,
                                                      CDocument*, CGraphicsState const&, bool, RUV::CRect const&,
                                                      RUV::IErrorContext*)
{
    return {};
}
// (The font slots are defined with the font creation in its own file.)
RUV::CObjectPtr<DOC::ICharProc> CDocument::OnCreateCharProc(char const*, bool, double, RUV::CRect const&)
{
    return {};
}

} // namespace PDFDOC

namespace PDFDOC {

// content extractor and generator of pages and glyph procedures
RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CPage::OnGetContentExtractor(RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CPage::OnGetContentGenerator(RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CCharProc::OnGetContentExtractor(RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CCharProc::OnGetContentGenerator(RUV::IErrorContext*)
{
    return {};
}

// resource extractor
RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CPage::OnGetResourceExtractor(RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CCharProc::OnGetResourceExtractor(
    RUV::IErrorContext*)
{
    return {};
}

} // namespace PDFDOC
