// Toolbox content and pages: pages seen in their displayed (L) coordinates, converted to
// the page's own (R) coordinates for everything written.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

namespace PDF {
namespace TBX {

namespace {

// The object-stream category of what the toolbox makes (9: kept out of object streams).
constexpr TObjStmCategory c_nCategory = eObjStmCategoryNone;

// Looks at the address alone and not at the kind of object behind it; code that needs an array or
// a dictionary asks for that separately.
bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The format-neutral page behind an element model, or null.
PDFDOC::CPage* PageOf(PDF::Edit::CContent* pEditContent)
{
    if (!RUV::IsObjectAddress(pEditContent))
        return nullptr;
    // The cast gives null when the model's content stream is something other than a page. A CPage
    // built on such a model has a null m_pPage, which is why its methods test that pointer before
    // use.
    return dynamic_cast<PDFDOC::CPage*>(pEditContent->GetContentStream());
}

// The crop box (zeros when there is none to read) and the rotation in 0..359 of a page.
void PageGeometry(PDF::CPage const& page, PDF::CRect& cropBox, int& nRotate)
{
    cropBox = PDF::CRect::Null;
    nRotate = 0;
    if (!RUV::IsObjectAddress(page.get()))
        return;
    // Read into a local, so that a failed read leaves the zeros set above in the caller's box.
    PDF::CRect box;
    if (page.GetCropBox(box))
        cropBox = box;
    // 64-bit arithmetic: any stored value, however large, reduces in one step.
    nRotate = NormalizedPageRotation(page.GetRotate(), 0);
}

// The bounding rectangle of the mapped rectangle.
void MapRect(RUV::CTransformMatrix const& matrix, RUV::CRect& rect)
{
    matrix.Transform(rect);
}

double Value(CObjectPtr const& p)
{
    return p->GetRealValue();
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// The stream's bytes after "Q\n", rewound for reading.
CByteStreamPtr WithRestore(RUV::IBasicStream<unsigned char>* pStream)
{
    CByteStreamPtr const pData(new RUV::CMemoryStream(0, 8192));
    // "Q" pops the graphics state saved in front of the older content. The newline keeps the
    // operator apart from the first token of the stream that follows; the length 2 leaves out the
    // terminating zero.
    pData->Write(reinterpret_cast<unsigned char const*>("Q\n"), 2);
    unsigned char buffer[8192];
    // A null stream skips the loop, so the result is then just the restore operator.
    while (RUV::IsObjectAddress(pStream)) {
        uint64_t const nRead = pStream->Read(buffer, sizeof(buffer));
        if (nRead == 0)
            break;
        pData->Write(buffer, nRead);
    }
    // Writing has left the position at the end; without the rewind the encoder would find nothing
    // to read.
    pData->Reset();
    return pData;
}

} // namespace

// --- Content -----------------------------------------------------------------------------

CContent::CContent(PDF::Edit::CContent* pEditContent, int nContentState, PDFDOC::IContent* pContent)
    : m_nContentState(nContentState), m_pEditContent(pEditContent), m_pContent(pContent)
{
}

CContent::~CContent() = default;

// Second half of a double dispatch: Equals(CContent const*) of a page or group calls back with its
// own concrete type. These two defaults answer false, so a page and a group compare unequal unless
// a class overrides the overload for its own kind.
bool CContent::Equals(CPage const*) const
{
    return false;
}

bool CContent::Equals(CGroup const*) const
{
    return false;
}

bool CContent::CanPaintGroup(CGroup& group)
{
    if (group.GetDocument() != GetDocument())
        return false;
    // An open group has no content yet.
    PDF::CObjectPtr const& pForm = group.GetGroupObject();
    if (IsSet(pForm) && pForm->IsLocked())
        return false;
    // The first painting is allowed whatever the group holds. Repeated painting is allowed only
    // while neither the group nor a group painted into it carries structure elements or
    // annotations.
    if (!group.IsPainted())
        return true;
    // Interactive content can be placed once only.
    return !group.HasInteractiveContent();
}

// The base only marks the group as used. CPage overrides this to place the group, CGroup to record
// it for a later placement.
void CContent::PaintedGroup(CGroup& group, PDF::CTransformMatrix const&)
{
    group.SetPainted();
}

bool CContent::CanAddContentStream(bool)
{
    return m_nContentState != eContentClosed;
}

// --- Pages -------------------------------------------------------------------------------

CPage::CPage(PDF::Edit::CContent* pEditContent, PDFDOC::CDocument* pDocument, int nContentState)
    : CContent(pEditContent, nContentState, PageOf(pEditContent)),
      m_pPage(PageOf(pEditContent)),
      m_pDocument(pDocument),
      m_bModified(false)
{
    CObjectPtr const pDictionary = GetPageObject();
    if (!pDocument || !IsSet(pDictionary)) {
        RUV_LOG_ERROR("Failed to load page.");
        return;
    }
    // Reusing the semantic page the document already knows under this object number lets several
    // wrappers of one page share it, and Equals compares exactly that pointer. A page without a
    // positive number cannot be looked up and gets a new one.
    int const nObject = pDictionary->GetObjNumber();
    if (nObject > 0)
        if (auto* pKnown = dynamic_cast<PDF::CPage_new*>(pDocument->GetSemanticObject(nObject))) {
            m_pSemanticPage = pKnown;
            return;
        }
    RUV::CObjectPtr<PDF::CPage_new> const pSemantic(new PDF::CPage_new());
    // A failed load does not fail the construction: m_pSemanticPage stays null, and Equals falls
    // back to comparing dictionaries.
    if (!pSemantic->Load(pDictionary.get(), pDocument)) {
        RUV_LOG_ERROR("Failed to load page.");
        return;
    }
    m_pSemanticPage = pSemantic;
}

CPage::~CPage()
{
    // This body runs before the members of the CContent base are destroyed, so the edit content
    // the page was obtained from has not been released by this object yet.
    if (m_pPage)
        m_pPage->AsPdfPage().Unload();
}

int CPage::PageNo() const
{
    return m_pPage ? m_pPage->AsPdfPage().GetPageNo() : 0;
}

PDF::CObjectPtr CPage::GetPageObject() const
{
    if (!m_pPage || !m_pPage->HasDictionary())
        return PDF::CObjectPtr();
    return static_cast<PDF::CObjectPtr const&>(m_pPage->AsPdfPage());
}

bool CPage::Equals(CContent const* pOther) const
{
    return RUV::IsObjectAddress(pOther) && pOther->Equals(this);
}

bool CPage::Equals(CPage const* pOther) const
{
    if (!RUV::IsObjectAddress(pOther))
        return false;
    // If only one side has a semantic page, a null is compared with a non-null pointer and the
    // pages count as different.
    if (m_pSemanticPage || pOther->m_pSemanticPage)
        return m_pSemanticPage.get() == pOther->m_pSemanticPage.get();
    // Neither could load its semantic page: the same dictionary is the same page.
    CObjectPtr const pMine = GetPageObject();
    return IsSet(pMine) && pMine.get() == pOther->GetPageObject().get();
}

void CPage::PaintedGroup(CGroup& group, PDF::CTransformMatrix const& matrix)
{
    // Placed first, marked second: when PlaceOnPage starts, the painted flag still tells only of
    // earlier uses.
    group.PlaceOnPage(*this, matrix);
    group.SetPainted();
}

void CPage::GetGeometry(PDF::CRect& cropBox, int& nRotate) const
{
    if (!m_pPage || !m_pPage->HasDictionary()) {
        cropBox = PDF::CRect::Null;
        nRotate = 0;
        return;
    }
    PageGeometry(m_pPage->AsPdfPage(), cropBox, nRotate);
}

// Maps a displayed point to page space, with x' = a*x + c*y + e and y' = b*x + d*y + f. For a box
// of 0 0 600 800 rotated by 90, the displayed origin goes to (600, 0), the lower right corner of
// the unrotated page, and the displayed point (10, 20) goes to (580, 10).
PDF::CTransformMatrix CPage::LtoR(PDF::CRect const& box, int nRotate)
{
    switch (nRotate) {
    case 0:
        return PDF::CTransformMatrix(1, 0, 0, 1, box.left, box.bottom);
    case 90:
        return PDF::CTransformMatrix(0, 1, -1, 0, box.right, box.bottom);
    case 180:
        return PDF::CTransformMatrix(-1, 0, 0, -1, box.right, box.top);
    case 270:
        return PDF::CTransformMatrix(0, -1, 1, 0, box.left, box.top);
    // An angle that is no multiple of 90 gets no mapping at all, not even the shift to the box
    // corner. The two null-preserving transforms likewise leave their values alone in that case.
    default:
        return PDF::CTransformMatrix::Identity;
    }
}

void CPage::GetLtoRTransform(PDF::CTransformMatrix& matrix)
{
    PDF::CRect box;
    int nRotate = 0;
    GetGeometry(box, nRotate);
    matrix = LtoR(box, nRotate);
}

void CPage::ToL(PDF::CRect const& inR, PDF::CRect& outL) const
{
    PDF::CRect box;
    int nRotate = 0;
    GetGeometry(box, nRotate);
    // With a box of 0 0 600 800 rotated by 90, the page rectangle 0 0 100 50 becomes 0 500 50 600
    // in displayed coordinates.
    PDF::CTransformMatrix matrix = LtoR(box, nRotate);
    RUV::CRect rect = inR;
    // The L-to-R matrices are rotations by multiples of 90 degrees: always invertible.
    if (matrix.Invert())
        MapRect(matrix, rect);
    outL = rect;
}

void CPage::TransformLtoRPreservingNull(PDF::CObjectPtr& pX, PDF::CObjectPtr& pY) const
{
    PDF::CRect box;
    int nRotate = 0;
    GetGeometry(box, nRotate);
    // Flags and values are taken before the switch because pX and pY are both input and output; at
    // 90 and 270 degrees each result comes from the other coordinate.
    bool const bX = IsSet(pX);
    bool const bY = IsSet(pY);
    double const x = bX ? Value(pX) : 0.0;
    double const y = bY ? Value(pY) : 0.0;
    switch (nRotate) {
    case 0:
        pX = bX ? Real(box.left + x) : CObjectPtr();
        pY = bY ? Real(box.bottom + y) : CObjectPtr();
        break;
    case 90:
        // The axes swap, so a missing coordinate changes sides. With a box of 0 0 600 800, a null
        // x and y = 20 give x = 580 and a null y.
        pX = bY ? Real(box.right - y) : CObjectPtr();
        pY = bX ? Real(box.bottom + x) : CObjectPtr();
        break;
    case 180:
        pX = bX ? Real(box.right - x) : CObjectPtr();
        pY = bY ? Real(box.top - y) : CObjectPtr();
        break;
    case 270:
        pX = bY ? Real(box.left + y) : CObjectPtr();
        pY = bX ? Real(box.top - x) : CObjectPtr();
        break;
    default:
        break;
    }
}

// The inverse of TransformLtoRPreservingNull, using the geometry of the page passed in and not of
// this object. With a box of 0 0 600 800 rotated by 90, x = 580 and a null y give back a null x
// and y = 20.
void CPage::TransformRtoLPreservingNull(PDF::CPage const& page, PDF::CObjectPtr& pX, PDF::CObjectPtr& pY)
{
    PDF::CRect box;
    int nRotate = 0;
    PageGeometry(page, box, nRotate);
    bool const bX = IsSet(pX);
    bool const bY = IsSet(pY);
    double const x = bX ? Value(pX) : 0.0;
    double const y = bY ? Value(pY) : 0.0;
    switch (nRotate) {
    case 0:
        pX = bX ? Real(x - box.left) : CObjectPtr();
        pY = bY ? Real(y - box.bottom) : CObjectPtr();
        break;
    case 90:
        pX = bY ? Real(y - box.bottom) : CObjectPtr();
        pY = bX ? Real(box.right - x) : CObjectPtr();
        break;
    case 180:
        pX = bX ? Real(box.right - x) : CObjectPtr();
        pY = bY ? Real(box.top - y) : CObjectPtr();
        break;
    case 270:
        pX = bY ? Real(box.top - y) : CObjectPtr();
        pY = bX ? Real(x - box.left) : CObjectPtr();
        break;
    default:
        break;
    }
}

void CPage::GetMediaBox(PDF::CRect& box) const
{
    // Throws (logged) when the page has no media box to read.
    RUV::CRect rect;
    if (!m_pPage) {
        RUV_LOG_ERROR("Unknown error while getting the page media box.");
        throw RUV::CError(0x8030FFFFu);
    }
    // The qualified name calls the DOC::IPage version directly, without virtual dispatch.
    m_pPage->DOC::IPage::GetMediaBox(rect);
    PDF::CRect media;
    media = rect;
    // Displayed coordinates start at the crop box corner, so a larger media box gets negative
    // ones: media 0 0 600 800 with crop 10 10 590 790, unrotated, yields -10 -10 590 790.
    ToL(media, box);
}

void CPage::GetCropBox(PDF::CRect& box) const
{
    PDF::CRect crop;
    int nRotate = 0;
    GetGeometry(crop, nRotate);
    double const w = crop.right - crop.left;
    double const h = crop.top - crop.bottom;
    // In displayed coordinates the crop box starts at the origin by definition, so only its size
    // matters. A 600 by 800 box rotated by 90 yields 0 0 800 600.
    RUV::CRect rect(0, 0, w, h);
    if (nRotate == 90 || nRotate == 270)
        rect = RUV::CRect(0, 0, h, w);
    box = rect;
}

namespace {

// The page dictionary's own box under the key, when it has one.
bool OwnBox(CObjectPtr const& pPage, char const* szKey, PDF::CRect& box)
{
    CObjectPtr const pBox = pPage->GetEntry(szKey);
    if (!pBox->IsArray())
        return false;
    box = pBox;
    return true;
}

} // namespace

// Returns false and leaves the box untouched when the page dictionary has no array under the key;
// no other box is substituted.
bool CPage::GetOwnBoxInL(char const* szKey, PDF::CRect& box) const
{
    PDF::CRect own;
    if (!OwnBox(GetPageObject(), szKey, own))
        return false;
    ToL(own, box);
    return true;
}

bool CPage::GetBleedBox(PDF::CRect& box) const
{
    return GetOwnBoxInL("BleedBox", box);
}

bool CPage::GetTrimBox(PDF::CRect& box) const
{
    return GetOwnBoxInL("TrimBox", box);
}

bool CPage::GetArtBox(PDF::CRect& box) const
{
    return GetOwnBoxInL("ArtBox", box);
}

bool CPage::SetMediaBox(PDF::CRect const& box)
{
    CObjectPtr const pPage = GetPageObject();
    // Only a page under construction is changed.
    if (!IsSet(pPage) || !pPage->IsLocked())
        return false;
    // The box is read relative to the present crop box and rotation, so changing either of them
    // beforehand changes what the same argument means.
    PDF::CTransformMatrix matrix;
    GetLtoRTransform(matrix);
    RUV::CRect rect = box;
    MapRect(matrix, rect);
    PDF::CRect media;
    media = rect;
    m_pPage->AsPdfPage().SetMediaBox(media);
    return true;
}

bool CPage::SetCropBox(PDF::CRect const& box)
{
    if (!m_pPage || !m_pPage->HasDictionary())
        return false;
    PDF::CRect old;
    int nRotate = 0;
    // The old geometry is needed twice, to convert the argument and to detect growth, so it is
    // read before the new box is set. Setting 50 50 550 750 on an unrotated 0 0 600 800 page makes
    // GetCropBox report 0 0 500 700 afterwards, as the displayed origin moves along.
    GetGeometry(old, nRotate);
    RUV::CRect rect = box;
    MapRect(LtoR(old, nRotate), rect);
    PDF::CRect crop;
    crop = rect;
    m_pPage->AsPdfPage().SetCropBox(crop);
    // A box that stays within the old one on all four sides reveals nothing new and needs no clip.
    if (crop.left >= old.left && crop.bottom >= old.bottom && crop.right <= old.right && crop.top <= old.top)
        return true;
    RUV_LOG_ERROR("Page: CropBox increased, clipping content.");
    char szClip[256];
    // Written in page coordinates, as the content stream uses them: an old box of 0 0 600 800
    // gives that rectangle as the clip path, and "n" ends the path without painting it. Prepending
    // makes it apply to the content already there.
    size_t const nLength = PDF::CGenerator::sprintf(szClip, "%f %f %f %f re\nW\nn", old.left, old.bottom,
                                                    old.right - old.left, old.top - old.bottom);
    CByteStreamPtr const pClip(new RUV::CMemoryStream(szClip, static_cast<unsigned long>(nLength)));
    AddContentStream(pClip.get(), true);
    // Content appended later must stay outside the clip.
    m_nContentState |= eContentNeedsSave;
    return true;
}

int CPage::GetRotate() const
{
    PDF::CRect box;
    int nRotate = 0;
    GetGeometry(box, nRotate);
    return nRotate;
}

bool CPage::Rotate(int nDegrees)
{
    if (!m_pPage || !m_pPage->HasDictionary())
        return false;
    // Reduced in 64 bits: a sum past the int range neither overflows nor loops.
    int const nRotate = NormalizedPageRotation(GetRotate(), nDegrees);
    m_pPage->AsPdfPage().SetRotate(nRotate);
    return true;
}

bool CPage::AddContentStream(RUV::IBasicStream<unsigned char>* pStream, bool bPrepend)
{
    CObjectPtr const pPage = GetPageObject();
    if (!IsSet(pPage) || !pPage->IsDictionary())
        return false;
    PDF::CFile* const pFile = pPage->GetFile();
    if (!pFile)
        return false;
    CObjectPtr pContents = pPage->GetEntry("Contents");
    // Any other kind of entry counts as no content and is replaced below.
    bool const bPresent = pContents->IsStream() || pContents->IsArray();
    auto* const pOutput = dynamic_cast<COutputDocument*>(m_pDocument);
    // The check and the shared save stream belong to an output document: an input
    // document is never changed on their behalf.
    if (bPresent && !bPrepend && !pOutput && (m_nContentState & (eContentUnchecked | eContentNeedsSave))) {
        RUV_LOG_ERROR("Content cannot be appended to a page of a document that is not being written.");
        return false;
    }
    CObjectPtr const pObject = pFile->CreateObject(0, 0, c_nCategory);
    if (!IsSet(pObject))
        return false;
    // The caller's stream is used as it is unless "Q" has to go in front of it.
    CByteStreamPtr pOwnData;
    RUV::IBasicStream<unsigned char>* pData = pStream;
    if (!RUV::IsObjectAddress(pData)) {
        pOwnData = CByteStreamPtr(new RUV::CMemoryStream());
        pData = pOwnData.get();
    }
    if (!bPresent) {
        // The new stream becomes the sole content. Nothing older can leave an unbalanced graphics
        // state behind, so the pending flags are dropped.
        pPage->AddEntry("Contents", pObject);
        m_nContentState = 0;
    } else {
        // A single stream has to become an element of an array before a second one can stand
        // beside it.
        if (!pContents->IsArray()) {
            CObjectPtr const pArray(new CArrayObject());
            pArray->Add(pContents);
            pPage->AddEntry("Contents", pArray);
            pContents = pArray;
        }
        if (bPrepend) {
            pContents->Insert(0);
            pContents->SetAt(0, pObject);
        } else {
            // Checking is put off until something is first appended; clearing the flag keeps later
            // appends from repeating it.
            if ((m_nContentState & eContentUnchecked) && pOutput) {
                bool bChanged = false;
                pOutput->SanitizeContent(m_pPage->AsPdfPage(), bChanged);
                m_nContentState &= ~int32_t(eContentUnchecked);
                if (bChanged)
                    m_nContentState |= eContentNeedsSave;
                else
                    m_nContentState &= ~int32_t(eContentNeedsSave);
                // Balancing may have put a new array in place.
                pContents = pPage->GetEntry("Contents");
                if (!pContents->IsArray()) {
                    CObjectPtr const pArray(new CArrayObject());
                    if (IsSet(pContents))
                        pArray->Add(pContents);
                    pPage->AddEntry("Contents", pArray);
                    pContents = pArray;
                }
            }
            // Brackets the older content: the array goes from [old] to [save, old, "Q" + new], so
            // the new stream starts with the state from before the old content, free of its clips
            // and transforms.
            if ((m_nContentState & eContentNeedsSave) && pOutput) {
                CObjectPtr const pSave = pOutput->CreateSaveOp();
                if (IsSet(pSave)) {
                    pContents->Insert(0);
                    pContents->SetAt(0, pSave);
                }
                pOwnData = WithRestore(pStream);
                pData = pOwnData.get();
                m_nContentState &= ~int32_t(eContentNeedsSave);
            }
            pContents->Add(pObject);
        }
        // An array that is an indirect object of its own needs its own dirty mark; marking the
        // page would not cover it.
        if (pContents->GetObjNumber() > 0)
            pContents->SetDirty(true);
    }
    pPage->SetDirty(true);
    // The object needs its dictionary before encoding, and is stored only once the encoded data is
    // in place.
    pObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
    if (!pObject->Encode(pData, "FlateDecode", CObjectPtr::Null))
        return false;
    pObject->Store(true);
    // The decoded content the page keeps is stale now.
    m_pPage->AsPdfPage() = pPage;
    m_bModified = true;
    return true;
}

PDF::CObjectPtr CPage::CreateResources()
{
    CObjectPtr const pPage = GetPageObject();
    if (!IsSet(pPage))
        return CObjectPtr();
    CObjectPtr const pResources = pPage->GetEntry("Resources");
    if (IsSet(pResources))
        return pResources;
    // Attached to the page before it is returned, so that entries the caller adds belong to the
    // page.
    CObjectPtr const pNew(new CDictionaryObject());
    pPage->AddEntry("Resources", pNew);
    return pNew;
}

} // namespace TBX
} // namespace PDF
