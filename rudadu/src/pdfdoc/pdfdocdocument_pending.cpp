// The factory slots of the document and the lookups of the wrapper caches whose families
// are not here yet: each answers empty, so a consumer carries on without the resource.
// A family's own file takes its group over, and the group leaves this file with it.
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>
#include <rudadu/pdfdoc/pdfdocresourceextractor.h>

#include <rudadu/colour/pdfcolor.h>

#include "pdfdoc/pdfdocfontwrapper.h"

namespace PDFDOC {

// Classes of later families, complete here only so that the empty answers compile: no
// other file defines them yet, and each leaves this file with its group.
class CFont : public RUV::CObject {};
class CType3Font : public RUV::CObject {};

// functions
// (CResources::CreateFunction is defined with PDFDOC::CFunction in the functions' own file.)

// shadings
// (CResources::CreateShading is defined with PDFDOC::CShading in the shadings' own file.)

// fonts, encodings, glyph procedures
// Asks the cache as the text extraction will; the stand-in wrapper is no DOC::IFont, so
// text fragments carry no font until the fonts are here.
RUV::CObjectPtr<DOC::IFont> CreateFontResource(CResources& cache, PDF::CFont* pFont, CDocument* pDocument,
                                               CGraphicsState const& state, bool bParentKnockout,
                                               RUV::IErrorContext* pContext)
{
    (void)cache.CreateFont(pFont, pDocument, state, bParentKnockout, pContext);
    return {};
}
RUV::CObjectPtr<CFont> CResources::CreateFont(PDF::CFont*, CDocument*, CGraphicsState const&, bool,
                                              RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<CType3Font> CResources::CreateType3Font(PDF::CType3Font*, CDocument*, CGraphicsState const&, bool,
                                                        RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::ISimpleEncoding> CResources::CreateSimpleEncoding(PDF::CEncoding*, RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<DOC::ICmapEncoding> CResources::CreateCmapEncoding(PDF::CObject*, PDF::CEncoding*,
                                                                   RUV::IErrorContext*)
{
    return {};
}
RUV::CObjectPtr<CCharProc> CResources::CreateCharProc(char const*, PDF::CObjectPtr const&, PDF::CResources&,
                                                      CDocument*, CGraphicsState const&, bool, RUV::CRect const&,
                                                      RUV::IErrorContext*)
{
    return {};
}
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
RUV::CObjectPtr<DOC::ICharProc> CDocument::OnCreateCharProc(char const*, bool, double, RUV::CRect const&)
{
    return {};
}

// The resource extractor's font category: the cache's wrapper seen as a resource (none
// while the font wrappers are not here).
RUV::CObjectPtr<DOC::IResource> CResourceExtractor::CreateFontResource(PDF::CFont* pFont)
{
    RUV::CObjectPtr<CFont> const pWrapper =
        m_pCache->CreateFont(pFont, m_pDocument, CGraphicsState(m_pDocument), false, m_pContext);
    return RUV::CObjectPtr<DOC::IResource>(dynamic_cast<DOC::IResource*>(pWrapper.get()));
}

} // namespace PDFDOC
