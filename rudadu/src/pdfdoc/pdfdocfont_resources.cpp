// The font lookups of the wrapper caches: one wrapper per PDF font, Type 3 fonts once per
// calling context, and the encoding wrappers a font wrapper holds (made anew each time;
// they borrow the font's encoding models).
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocfont.h>
#include <rudadu/pdfdoc/pdfdocresourceextractor.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

#include "pdfdoc/pdfdocfontwrapper.h"
#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

RUV::CObjectPtr<CFont> CResources::CreateFont(PDF::CFont* pFont, CDocument* pDocument, CGraphicsState const& state,
                                              bool bParentKnockout, RUV::IErrorContext* pContext)
{
    if (!pFont)
        return RUV::CObjectPtr<CFont>();
    if (auto* pType3 = dynamic_cast<PDF::CType3Font*>(pFont))
        return RUV::CObjectPtr<CFont>(CreateType3Font(pType3, pDocument, state, bParentKnockout, pContext).get());
    return FindOrCreate(m_Fonts, pFont, [&]() -> RUV::CObjectPtr<CFont> {
        if (auto* pType0 = dynamic_cast<PDF::CType0Font*>(pFont)) {
            PDF::CObjectPtr const& pDictionary = *pType0;
            PDF::CObjectPtr const pEntry =
                RUV::IsObjectAddress(pDictionary.get()) ? pDictionary->GetEntry("Encoding") : PDF::CObjectPtr();
            RUV::CObjectPtr<DOC::ICmapEncoding> const pEncoding =
                CreateCmapEncoding(RUV::IsObjectAddress(pEntry.get()) ? pEntry.get() : nullptr,
                                   pType0->GetEncoding(), pContext);
            return RUV::CObjectPtr<CFont>(new CCidKeyedFont(pType0, pDocument, pEncoding.get()));
        }
        if (auto* pSimple = dynamic_cast<PDF::CSimpleFont*>(pFont)) {
            RUV::CObjectPtr<DOC::ISimpleEncoding> const pEncoding =
                CreateSimpleEncoding(pSimple->GetEncoding(), pContext);
            return RUV::CObjectPtr<CFont>(new CSimpleFont(pSimple, pDocument, pEncoding.get()));
        }
        // A CID font given on its own is no font of content.
        return RUV::CObjectPtr<CFont>();
    });
}

RUV::CObjectPtr<CType3Font> CResources::CreateType3Font(PDF::CType3Font* pFont, CDocument* pDocument,
                                                        CGraphicsState const& state, bool bParentKnockout,
                                                        RUV::IErrorContext* pContext)
{
    if (!pFont)
        return RUV::CObjectPtr<CType3Font>();
    return FindOrCreateInContext<CType3Font>(
        m_Type3Fonts, &pFont, sizeof pFont, state, true, bParentKnockout, [](CType3Font const&) { return true; },
        [&]() -> RUV::CObjectPtr<CType3Font> {
            RUV::CObjectPtr<DOC::ISimpleEncoding> const pEncoding =
                CreateSimpleEncoding(pFont->GetEncoding(), pContext);
            if (auto* pDifferences = dynamic_cast<CDifferenceEncoding*>(pEncoding.get()))
                pDifferences->SetType3();
            return RUV::CObjectPtr<CType3Font>(
                new CType3Font(pFont, pDocument, pEncoding.get(), state, bParentKnockout));
        });
}

RUV::CObjectPtr<DOC::ISimpleEncoding> CResources::CreateSimpleEncoding(PDF::CEncoding* pEncoding,
                                                                       RUV::IErrorContext* pContext)
{
    if (!pEncoding)
        return RUV::CObjectPtr<DOC::ISimpleEncoding>();
    if (auto* pDifferences = dynamic_cast<PDF::CDifferenceEncoding*>(pEncoding)) {
        RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> pBase;
        // The base model belongs to the difference model (or is shared and constant); the
        // wrapper only borrows it.
        if (auto* pBaseModel = const_cast<PDF::CEncoding*>(pDifferences->GetBaseEncoding())) {
            RUV::CObjectPtr<DOC::ISimpleEncoding> const pWrapped = CreateSimpleEncoding(pBaseModel, pContext);
            pBase = RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding>(
                dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pWrapped.get()));
        }
        return RUV::CObjectPtr<DOC::ISimpleEncoding>(
            new CDifferenceEncoding(pBase.get(), pEncoding, PDF::CObjectPtr(), false));
    }
    if (dynamic_cast<PDF::CWinAnsiEncoding*>(pEncoding) || dynamic_cast<PDF::CMacRomanEncoding*>(pEncoding) ||
        dynamic_cast<PDF::CMacExpertEncoding*>(pEncoding))
        return RUV::CObjectPtr<DOC::ISimpleEncoding>(
            new CPredefinedSimpleEncoding(pEncoding, PDF::CObjectPtr(), false));
    // The standard encoding and a font's built-in one have no wrapper: the font's own.
    return RUV::CObjectPtr<DOC::ISimpleEncoding>();
}

RUV::CObjectPtr<DOC::ICmapEncoding> CResources::CreateCmapEncoding(PDF::CObject* pEntry, PDF::CEncoding* pEncoding,
                                                                   RUV::IErrorContext* pContext)
{
    if (!pEncoding || dynamic_cast<PDF::CIntrinsicEncoding*>(pEncoding))
        return RUV::CObjectPtr<DOC::ICmapEncoding>();
    if (dynamic_cast<PDF::CStandardCMapEncoding*>(pEncoding))
        return RUV::CObjectPtr<DOC::ICmapEncoding>(
            new CStandardCmapEncoding(pEncoding, PDF::CObjectPtr(), m_Compliance, false));
    if (auto* pEmbedded = dynamic_cast<PDF::CEmbeddedCMapEncoding*>(pEncoding)) {
        RUV::CObjectPtr<DOC::ICmapEncoding> pUsed;
        // The model's base chain is bounded by the model (UseCMap depth and cycles), so the
        // recursion ends with it.
        if (PDF::CEncoding* const pBase = pEmbedded->GetBase()) {
            PDF::CObjectPtr const pUse =
                RUV::IsObjectAddress(pEntry) ? pEntry->GetEntry("UseCMap") : PDF::CObjectPtr();
            pUsed = CreateCmapEncoding(RUV::IsObjectAddress(pUse.get()) ? pUse.get() : nullptr, pBase, pContext);
        }
        return RUV::CObjectPtr<DOC::ICmapEncoding>(
            new CCustomCmapEncoding(pUsed.get(), pEncoding, PDF::CObjectPtr(pEntry), false));
    }
    PDFDOC_LOG_ERROR("Invalid CMap encoding");
    return RUV::CObjectPtr<DOC::ICmapEncoding>();
}

// The font of a text fragment: the cache's wrapper for the calling context.
RUV::CObjectPtr<DOC::IFont> CreateFontResource(CResources& cache, PDF::CFont* pFont, CDocument* pDocument,
                                               CGraphicsState const& state, bool bParentKnockout,
                                               RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<CFont> const pWrapper = cache.CreateFont(pFont, pDocument, state, bParentKnockout, pContext);
    return RUV::CObjectPtr<DOC::IFont>(pWrapper.get());
}

// The resource extractor's font category: the cache's wrapper seen as a resource.
RUV::CObjectPtr<DOC::IResource> CResourceExtractor::CreateFontResource(PDF::CFont* pFont)
{
    RUV::CObjectPtr<CFont> const pWrapper =
        m_pCache->CreateFont(pFont, m_pDocument, CGraphicsState(m_pDocument), false, m_pContext);
    return RUV::CObjectPtr<DOC::IResource>(pWrapper.get());
}

} // namespace PDFDOC
