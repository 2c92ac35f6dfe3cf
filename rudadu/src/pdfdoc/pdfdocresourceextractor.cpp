// The resource extractor: a walk of three nested dictionary positions (category, entry,
// ExtGState key) that stops at each entry yielding a wrapper.
#include <rudadu/pdfdoc/pdfdocresourceextractor.h>

#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/image/pdfimage.h>

#include <duzuru/core/ruverror.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <cstring>
#include <string>

namespace PDFDOC {

namespace {

// The generic report whose message is its "error" property.
constexpr TPDFErrorCode c_errMessage = 0x80300101;

// A null key matches no name, so callers can pass on what GetKey returns without testing it.
bool Is(char const* szKey, char const* szName)
{
    return szKey && std::strcmp(szKey, szName) == 0;
}

// The first position of a dictionary walk.
int32_t Begin(PDF::CObjectPtr const& pDictionary)
{
    // The result is never negative, because the extractor uses -1 for a level it is not walking.
    // With an end of 3, a first position of 0 is kept, while -1 or 5 becomes 3. An end of 0 or
    // below gives 0, which AtEnd accepts as the end.
    int const nEnd = pDictionary->GetEnd();
    int const n = pDictionary->GetBegin();
    return n >= 0 && n < nEnd ? n : (nEnd > 0 ? nEnd : 0);
}

// The position after nPosition; the end stays the end, and a position that does not grow
// counts as the end, so that every walk ends.
int32_t Next(PDF::CObjectPtr const& pDictionary, int32_t nPosition)
{
    // With an end of 3, position 1 moves to 2, and from 2 the walk reaches 3 and stays there. If
    // GetNext answered 1 for position 1, the result would be 3 as well.
    int const nEnd = pDictionary->GetEnd();
    if (nPosition >= nEnd)
        return nEnd > 0 ? nEnd : 0;
    int const n = pDictionary->GetNext(nPosition);
    return n > nPosition && n < nEnd ? n : nEnd;
}

bool AtEnd(PDF::CObjectPtr const& pDictionary, int32_t nPosition)
{
    // The end is read anew each time and compared with >=, so a dictionary that has become shorter
    // between two calls still ends the walk.
    return nPosition >= pDictionary->GetEnd();
}

} // namespace

CResourceExtractor::CResourceExtractor(CDocument* pDocument, CResources* pCache, PDF::CObject* pResources,
                                       RUV::IErrorContext* pContext)
    : m_pDocument(pDocument), m_pCache(pCache), m_Resources(PDF::CObjectPtr(pResources)), m_pContext(pContext)
{
}

CResourceExtractor::~CResourceExtractor() = default;

// Takes all three levels back to "not walking" and lets go of the dictionaries held for them. The
// next OnGetNext then starts at the first category; the caches are not touched.
void CResourceExtractor::OnReset()
{
    m_nCategory = -1;
    m_nEntry = -1;
    m_nGraphicsState = -1;
    m_pCategory = nullptr;
    m_pGraphicsState = nullptr;
}

// Each turn of the loop works on the innermost level being walked; a level at its end clears its
// position, and the next turn moves the level around it. Take ColorSpace with entries at 0 and 1,
// then Font with one entry, all usable: the first call stops at category 0, entry 0, and the
// second at entry 1. The third finds the end, moves to category 1 and delivers the font. An empty
// result means that nothing is left.
RUV::CObjectPtr<DOC::IResource> CResourceExtractor::OnGetNext()
{
    if (!RUV::IsObjectAddress(m_pDocument) || !RUV::IsObjectAddress(m_pCache))
        return RUV::CObjectPtr<DOC::IResource>();
    PDF::CObjectPtr const& pResources = m_Resources;
    // Each call first moves past what the previous one stopped at.
    bool bAdvance = true;
    if (m_nCategory < 0) {
        m_nCategory = Begin(pResources);
        m_nEntry = -1;
        m_nGraphicsState = -1;
        // Begin already stands on an entry nobody has looked at; advancing now would skip it.
        bAdvance = false;
    }
    for (;;) {
        if (m_nGraphicsState >= 0) {
            if (bAdvance)
                m_nGraphicsState = Next(m_pGraphicsState, m_nGraphicsState);
            // Holds back a single step only: from the next turn on, the position has been visited
            // and must move.
            bAdvance = true;
            if (AtEnd(m_pGraphicsState, m_nGraphicsState)) {
                m_pGraphicsState = nullptr;
                // bAdvance is still true here, so the entry level moves on to the next graphics
                // state and does not enter the same one again.
                m_nGraphicsState = -1;
                continue;
            }
            // Yields no resource, so the walk goes on to the next key without returning.
            GraphicsStateKey(m_pGraphicsState->GetKey(m_nGraphicsState));
            continue;
        }
        if (m_nEntry >= 0) {
            if (bAdvance)
                m_nEntry = Next(m_pCategory, m_nEntry);
            bAdvance = true;
            if (AtEnd(m_pCategory, m_nEntry)) {
                m_pCategory = nullptr;
                m_nEntry = -1;
                continue;
            }
            char const* const szCategory = pResources->GetKey(m_nCategory);
            // A graphics state dictionary is not a resource itself, so the walk goes one level
            // down into its keys. Begin gives 0 or more even for an empty dictionary, so the level
            // is entered and then left again by the end test.
            if (Is(szCategory, "ExtGState")) {
                m_pGraphicsState = m_pCategory->GetValue(m_nEntry);
                m_nGraphicsState = Begin(m_pGraphicsState);
                bAdvance = false;
                continue;
            }
            RUV::CObjectPtr<DOC::IResource> pResource =
                Entry(szCategory, m_pCategory->GetKey(m_nEntry), m_pCategory->GetValue(m_nEntry));
            // m_nEntry stays on the delivered entry, and the next call moves past it. An empty
            // wrapper must not be returned, as the consumer would take it for the end.
            if (RUV::IsObjectAddress(pResource.get()))
                return pResource;
            continue;
        }
        if (bAdvance)
            m_nCategory = Next(pResources, m_nCategory);
        bAdvance = true;
        // The category position remains at the end, so further calls keep answering empty until
        // OnReset.
        if (AtEnd(pResources, m_nCategory))
            return RUV::CObjectPtr<DOC::IResource>();
        // ProcSet holds an array of names and not a dictionary of resources, so there are no
        // entries to walk.
        if (Is(pResources->GetKey(m_nCategory), "ProcSet"))
            continue;
        PDF::CObjectPtr pCategory = pResources->GetValue(m_nCategory);
        if (!RUV::IsObjectAddress(pCategory.get()))
            continue;
        // The dictionary is held across calls, because m_nEntry has a meaning only together with
        // it.
        m_pCategory = static_cast<PDF::CObjectPtr&&>(pCategory);
        m_nEntry = Begin(m_pCategory);
        bAdvance = false;
    }
}

// Chooses by category and passes on just the name; the helpers look the resource up again through
// m_Resources. An empty result makes OnGetNext go on with the next entry.
RUV::CObjectPtr<DOC::IResource> CResourceExtractor::Entry(char const* szCategory, char const* szName,
                                                          PDF::CObjectPtr const&)
{
    if (Is(szCategory, "ColorSpace"))
        return ColorSpace(szName);
    if (Is(szCategory, "Pattern")) {
        PDFDOC_LOG_ERROR("TODO: Resource extractor: Pattern");
        return RUV::CObjectPtr<DOC::IResource>();
    }
    if (Is(szCategory, "Shading"))
        return Shading(szName);
    if (Is(szCategory, "XObject"))
        return XObject(szName);
    if (Is(szCategory, "Font"))
        return Font(szName);
    if (Is(szCategory, "Properties")) {
        PDFDOC_LOG_ERROR("TODO: Resource extractor: Properties");
        return RUV::CObjectPtr<DOC::IResource>();
    }
    PDFDOC_LOG_ERROR("Resource extractor: Skipped {}", szCategory ? szCategory : "");
    return RUV::CObjectPtr<DOC::IResource>();
}

RUV::CObjectPtr<DOC::IResource> CResourceExtractor::ColorSpace(char const* szName)
{
    // A space that cannot be read, a Pattern space without base and one the caches cannot
    // complete are passed over: a colour space is not worth a report here, the content
    // that uses it reports it.
    PDF::CColorSpace* pSpace = m_Resources.GetColorSpace(m_pDocument, szName);
    // A Pattern space is represented by its base, the space in which uncoloured patterns get their
    // colour. Without a base the pointer becomes null and the test below passes the entry over.
    if (pSpace && pSpace->GetType() == DOC::CColorSpace::ePattern)
        pSpace = pSpace->GetBase();
    if (!pSpace)
        return RUV::CObjectPtr<DOC::IResource>();
    // What is delivered is the space the cache answers with, not the one read from the dictionary.
    RUV::CObjectPtr<PDF::CColorSpace> const pWrapped = m_pCache->CreateColorSpace(pSpace, m_pContext);
    if (!RUV::IsObjectAddress(pWrapped.get()))
        return RUV::CObjectPtr<DOC::IResource>();
    return RUV::CObjectPtr<DOC::IResource>(static_cast<DOC::CColorSpace*>(pWrapped.get()));
}

RUV::CObjectPtr<DOC::IResource> CResourceExtractor::Shading(char const* szName)
{
    PDF::CObjectPtr const pShading = m_Resources.GetShading(m_pDocument, szName);
    // Stays empty both when the name leads to nothing and when no wrapper can be made, so one
    // report below serves both cases.
    RUV::CObjectPtr<CShading> pWrapper;
    if (RUV::IsObjectAddress(pShading.get()))
        pWrapper = m_pCache->CreateShading(pShading, m_pDocument, m_pContext);
    if (!RUV::IsObjectAddress(pWrapper.get())) {
        ReportPassedOver("shading", szName);
        return RUV::CObjectPtr<DOC::IResource>();
    }
    return RUV::CObjectPtr<DOC::IResource>(pWrapper.get());
}

RUV::CObjectPtr<DOC::IResource> CResourceExtractor::XObject(char const* szName)
{
    PDF::CObjectPtr const pXObject = m_Resources.GetXObject(m_pDocument, szName);
    PDF::CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
    if (pSubtype->NameIs("PS")) {
        PDFDOC_LOG_ERROR("TODO: Resource extractor: PostScript XObjects");
        return RUV::CObjectPtr<DOC::IResource>();
    }
    // Forms, unknown subtypes and entries without one are not delivered.
    if (!pSubtype->NameIs("Image"))
        return RUV::CObjectPtr<DOC::IResource>();
    PDF::CImage image(pXObject);
    RUV::CObjectPtr<DOC::IResource> pResource;
    // An image mask is a stencil painted in the current colour and has no colour space, so it gets
    // a different kind of wrapper from an image.
    if (image.IsImageMask())
        pResource = m_pCache->CreateImageMask(image, false, m_pContext).get();
    else
        pResource = m_pCache->CreateImage(image, false, m_pContext).get();
    if (!RUV::IsObjectAddress(pResource.get()))
        ReportPassedOver("image", szName);
    return pResource;
}

RUV::CObjectPtr<DOC::IResource> CResourceExtractor::Font(char const* szName)
{
    PDF::CFont* const pFont = m_Resources.GetFont(m_pDocument, szName);
    // The glyphs of a Type 3 font are content streams, not a font program. Such a font is passed
    // over without a report, so this test has to come before the one for failures.
    if (pFont && dynamic_cast<PDF::CType3Font*>(pFont))
        return RUV::CObjectPtr<DOC::IResource>();
    RUV::CObjectPtr<DOC::IResource> pResource;
    if (pFont)
        pResource = CreateFontResource(pFont);
    // Covers a name without a font as well as a font for which no resource could be made.
    if (!RUV::IsObjectAddress(pResource.get()))
        ReportPassedOver("font", szName);
    return pResource;
}

void CResourceExtractor::GraphicsStateKey(char const* szKey)
{
    if (Is(szKey, "Font"))
        PDFDOC_LOG_ERROR("TODO: Resource extractor: Font");
    else if (Is(szKey, "BG") || Is(szKey, "BG2"))
        PDFDOC_LOG_ERROR("TODO: Resource extractor: Black generation");
    else if (Is(szKey, "UCR") || Is(szKey, "UCR2"))
        PDFDOC_LOG_ERROR("TODO: Resource extractor: Undercolor removal");
    else if (Is(szKey, "TR") || Is(szKey, "TR2"))
        PDFDOC_LOG_ERROR("TODO: Resource extractor: Transfer function");
    else if (Is(szKey, "HT"))
        PDFDOC_LOG_ERROR("TODO: Resource extractor: Halftone");
}

// For the category "font" and the name F1 the message reads: The font resource 'F1' cannot be
// used; it is passed over. A null name leaves the quotes empty.
void CResourceExtractor::ReportPassedOver(char const* szCategory, char const* szName)
{
    // An empty answer here would look like the end to the consumer, and every later
    // resource would be lost: the entry is reported and the walk goes on.
    std::string const text = std::string("The ") + szCategory + " resource '" + (szName ? szName : "") +
                             "' cannot be used; it is passed over.";
    RUV::IErrorContext::ReportError(m_pContext, new RUV::CError(c_errMessage, "error", text.c_str()));
}

// The content owners hand out an extractor over the resources their content uses, with
// the document as document and caches.
RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CPage::OnGetResourceExtractor(
    RUV::IErrorContext* pContext)
{
    // Asking with false means that listing resources does not add a Resources entry to the page;
    // inherited ones are then walked too. The extractor wraps the raw pointer in an object pointer
    // of its own.
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(m_pDocument, m_pDocument, GetResources(false).get(), pContext));
}

RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CCharProc::OnGetResourceExtractor(
    RUV::IErrorContext* pContext)
{
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(m_pDocument, m_pDocument, GetResources(false).get(), pContext));
}

RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CForm::OnGetResourceExtractor(
    RUV::IErrorContext* pContext)
{
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(m_pDocument, m_pDocument, GetResources(false).get(), pContext));
}

RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> CTilingPattern::OnGetResourceExtractor(
    RUV::IErrorContext* pContext)
{
    // Only the pattern's own resources are walked: GetResources does not fall back on those of the
    // page that uses the pattern.
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(GetDocument(), GetDocument(), GetResources(false).get(), pContext));
}

} // namespace PDFDOC
