// The page of the format-neutral layer: content owner and DOC::IPage over a PDF page.
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocmetadata.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>

#include "pdfdoc/pdfdoccreation.h"
#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

// Puts the format-neutral page interface over a PDF page dictionary. Content, resources and boxes
// are read from that dictionary and written back to it, with rectangles converted between the two
// layers' types on the way. The resource dictionary is looked up once and then kept in
// m_Resources. A page can be filled before it belongs to the page tree; OnFinalize hangs it there,
// and m_bInTree records that this is done. A page without a dictionary gives false for content and
// optional boxes, while a media box that cannot be read and a failed insertion throw.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

PDF::CRect ToPdf(RUV::CRect const& rect)
{
    PDF::CRect box;
    box = rect;
    return box;
}

} // namespace

CPage::CPage(CDocument* pDocument, PDF::CPage const& page, bool bInTree)
    : PDF::CPage(page), m_pDocument(pDocument), m_bInTree(bInTree)
{
}

CPage::~CPage() = default;

// The page's own dictionary comes first. Without one, bCreate decides between adding a new
// dictionary to the page and borrowing the inherited one. If nothing is found, the returned
// wrapper is empty, so callers have to test it.
PDF::CResources& CPage::GetResources(bool bCreate)
{
    if (RUV::IsObjectAddress(m_Resources.get()))
        return m_Resources;
    PDF::CObjectPtr pOwn;
    if (HasDictionary()) {
        pOwn = (*this)->GetEntry("Resources");
        // An entry of another type counts as missing, so the code below goes on to create or to
        // inherit.
        if (!pOwn->IsDictionary())
            pOwn = nullptr;
    }
    if (RUV::IsObjectAddress(pOwn.get())) {
        m_Resources = pOwn;
    } else if (bCreate) {
        // A dictionary of its own that new resources go into; what the page tree lends is
        // left where it is.
        if (HasDictionary()) {
            PDF::CObjectPtr const pNew(new PDF::CDictionaryObject);
            (*this)->AddEntry("Resources", pNew);
            (*this)->SetDirty(true);
            m_Resources = pNew;
        }
    } else {
        // The inherited dictionary is only referred to; no Resources entry is written into the
        // page for it.
        PDF::CObjectPtr const pInherited = PDF::CPage::GetResources();
        if (pInherited->IsDictionary())
            m_Resources = pInherited;
    }
    return m_Resources;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CPage::GetStream()
{
    // A stream of its own for every caller, read from its start.
    return PDF::CPage::GetContent(GetContents());
}

// False means that the page has not taken the content over. There are two ways in: a file with a
// valid output stream leaves the work to AddContent, any other file gets a new stream object under
// Contents.
bool CPage::SetContent(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!HasDictionary())
        return false;
    PDF::CFile* pFile = (*this)->GetFile();
    if (!pFile)
        return false;
    if (RUV::IsValidObject(pFile->GetOutputStream().get()))
        return AddContent(pStream, Creation::c_iContentLevel);
    PDF::CObjectPtr const pContent = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // The stream is encoded before the page refers to it, so a failure here leaves the old
    // Contents entry in place.
    if (!RUV::IsObjectAddress(pContent.get()) || !pContent->Encode(pStream, "FlateDecode", PDF::CObjectPtr::Null))
        return false;
    PDF::SetEncodeLevel(pContent, Creation::c_iContentLevel);
    (*this)->AddEntry("Contents", pContent);
    (*this)->SetDirty(true);
    // The kept decoded content is stale now.
    PDF::CPage::operator=(static_cast<PDF::CObjectPtr const&>(*this));
    return true;
}

// A missing group, a missing K entry and one that is not a boolean all mean false, which is also
// the default PDF gives this key.
bool CPage::IsKnockout() const
{
    if (!HasDictionary())
        return false;
    PDF::CObjectPtr const pGroup = GetGroup();
    if (!pGroup->IsDictionary())
        return false;
    PDF::CObjectPtr const pKnockout = pGroup->GetEntry("K");
    return pKnockout->IsBoolean() && pKnockout->GetBooleanValue();
}

// Never returns false: PDF requires a media box for every page, so its absence throws, whereas the
// other box getters answer false.
bool CPage::OnGetMediaBox(RUV::CRect& rect) const
{
    PDF::CRect box;
    if (!HasDictionary() || !PDF::CPage::GetMediaBox(box)) {
        PDFDOC_LOG_ERROR("Unknown error while getting the page media box.");
        throw RUV::CError(c_unexpected);
    }
    rect = box;
    return true;
}

// The box is read into a local first, so on false the caller's rectangle keeps its value. The
// trim, bleed and art box getters work the same way.
bool CPage::OnGetCropBox(RUV::CRect& rect) const
{
    PDF::CRect box;
    if (!HasDictionary() || !PDF::CPage::GetCropBox(box))
        return false;
    rect = box;
    return true;
}

bool CPage::OnGetTrimBox(RUV::CRect& rect) const
{
    PDF::CRect box;
    if (!HasDictionary() || !PDF::CPage::GetTrimBox(box))
        return false;
    rect = box;
    return true;
}

bool CPage::OnGetBleedBox(RUV::CRect& rect) const
{
    PDF::CRect box;
    if (!HasDictionary() || !PDF::CPage::GetBleedBox(box))
        return false;
    rect = box;
    return true;
}

bool CPage::OnGetArtBox(RUV::CRect& rect) const
{
    PDF::CRect box;
    if (!HasDictionary() || !PDF::CPage::GetArtBox(box))
        return false;
    rect = box;
    return true;
}

RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> CPage::OnGetMetadataExtractor(RUV::IErrorContext* pContext)
{
    // Without a metadata object the extractor delivers an empty entry at once, so a page reports
    // no metadata of its own.
    return RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>>(new CMetadataExtractor(nullptr, pContext));
}

void CPage::OnSetMediaBox(RUV::CRect const& rect)
{
    PDF::CPage::SetMediaBox(ToPdf(rect));
}

void CPage::OnSetCropBox(RUV::CRect const& rect)
{
    PDF::CPage::SetCropBox(ToPdf(rect));
}

void CPage::OnSetTrimBox(RUV::CRect const& rect)
{
    PDF::CPage::SetTrimBox(ToPdf(rect));
}

void CPage::OnSetBleedBox(RUV::CRect const& rect)
{
    PDF::CPage::SetBleedBox(ToPdf(rect));
}

void CPage::OnSetArtBox(RUV::CRect const& rect)
{
    PDF::CPage::SetArtBox(ToPdf(rect));
}

void CPage::OnSetRotate(int iDegrees)
{
    // Setting the angle that already applies leaves the page dictionary untouched.
    if (iDegrees != PDF::CPage::GetRotate())
        PDF::CPage::SetRotate(iDegrees);
}

RUV::CObjectPtr<DOC::IResourceContainer> CPage::OnGetResourceContainer()
{
    if (!m_pDocument)
        return RUV::CObjectPtr<DOC::IResourceContainer>();
    // The document itself is the resource container; the cast selects that base class before the
    // counted pointer is made.
    return RUV::CObjectPtr<DOC::IResourceContainer>(static_cast<DOC::IResourceContainer*>(m_pDocument));
}

RUV::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> CPage::OnGetMetadataGenerator(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>>(new CMetadataGenerator(nullptr));
}

// May be called more than once: from the second call on it only logs. A page without document or
// dictionary, or one that AddPage refuses, throws.
void CPage::OnFinalize()
{
    // Appending a page that is in the tree already would hang one dictionary under two
    // places of the tree.
    if (m_bInTree || (m_pDocument && HasDictionary() && m_pDocument->PDF::CDocument::GetPage(AsPdfPage()) != 0)) {
        PDFDOC_LOG_INFO("The page ({:d} 0 obj) is in the page tree already; it is not added again.",
                        HasDictionary() ? (*this)->GetObjNumber() : 0);
        // Also reached when only the search in the document found the page; with the flag set,
        // later calls need no search.
        m_bInTree = true;
        return;
    }
    if (!m_pDocument || !HasDictionary() || !m_pDocument->AddPage(AsPdfPage())) {
        PDFDOC_LOG_ERROR("Unknown error while adding page to document (should not happen!)");
        throw RUV::CError(c_unexpected);
    }
    // Set after AddPage has succeeded, so a failed call does not leave the page marked as
    // inserted.
    m_bInTree = true;
}

} // namespace PDFDOC
