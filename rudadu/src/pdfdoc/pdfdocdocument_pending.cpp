// The factory slots of the document and the lookups of the wrapper caches whose families
// are not here yet: each answers empty, so a consumer carries on without the resource.
// A family's own file takes its group over, and the group leaves this file with it.
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>

#include <rudadu/colour/pdfcolor.h>

namespace PDFDOC {

// functions
// (CResources::CreateFunction is defined with PDFDOC::CFunction in the functions' own file.)

// shadings
// (CResources::CreateShading is defined with PDFDOC::CShading in the shadings' own file.)

// fonts, encodings
// (CResources::CreateCharProc and CreateCharProc are defined with PDFDOC::CCharProc.)
RUV::CObjectPtr<DOC::IToUnicode> CDocument::OnCreateToUnicode(TStream*, DOC::IToUnicode*)
{
    return {};
}
RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> CDocument::OnCreatePredefinedSimpleEncoding(
    DOC::IPredefinedSimpleEncoding::TType)
{
    return {};
}
RUV::CObjectPtr<DOC::IDifferenceEncoding> CDocument::OnCreateDifferenceEncoding(char const* const*,
                                                                                DOC::IPredefinedSimpleEncoding*)
{
    return {};
}
RUV::CObjectPtr<DOC::IStandardCmapEncoding> CDocument::OnCreateStandardCmapEncoding(char const*,
                                                                                    DOC::CCidSystemInfo&)
{
    return {};
}
RUV::CObjectPtr<DOC::ICustomCmapEncoding> CDocument::OnCreateEmbeddedCMapEncoding(char const*, TStream*,
                                                                                  DOC::ICmapEncoding*,
                                                                                  DOC::TWritingMode,
                                                                                  DOC::CCidSystemInfo&)
{
    return {};
}
RUV::CObjectPtr<DOC::ISimpleStreamFont> CDocument::OnCreateSimpleFont(unsigned short const*, DOC::CFontMetrics const&,
                                                                      DOC::ISimpleEncoding*, DOC::IToUnicode*,
                                                                      DOC::IStreamFont::TFormat, TStream*,
                                                                      DOC::CGlyphMetrics<double> const&, bool)
{
    return {};
}
RUV::CObjectPtr<DOC::ICidKeyedStreamFont> CDocument::OnCreateCidFont(
    unsigned short const*, DOC::CFontMetrics const&, DOC::ICmapEncoding*, DOC::IToUnicode*, DOC::IStreamFont::TFormat,
    TStream*, DOC::CGlyphMetrics<double> const&, DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> const&,
    DOC::CCidSystemInfo&, RUV::CSlice<unsigned short const>, bool)
{
    return {};
}
RUV::CObjectPtr<DOC::IType3Font> CDocument::OnCreateType3Font(unsigned short const*, DOC::CFontMetrics const&,
                                                              DOC::ISimpleEncoding*, DOC::IToUnicode*,
                                                              DOC::CGlyphMetrics<double> const&, RUV::CRect const&,
                                                              RUV::CTransformMatrix const&)
{
    return {};
}

} // namespace PDFDOC

namespace PDFDOC {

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
RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CForm::OnGetResourceExtractor(RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CTilingPattern::OnGetResourceExtractor(
    RUV::IErrorContext*)
{
    return {};
}

} // namespace PDFDOC
