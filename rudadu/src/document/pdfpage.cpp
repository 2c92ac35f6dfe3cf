/*
 * Reads and edits one page dictionary of a PDF file through a handle to it: inherited attributes,
 * boxes, rotation, content, private application data, annotations, and conversion between page
 * space and the rotated view. Boxes are searched up the Parent chain or on the page itself, and
 * the crop, bleed, trim and art boxes are clipped to the media box. The joined content is cached
 * in m_pContent, which assignment, AddHeader, AddContent and Unload drop so that the next
 * GetContent builds it anew. Annotation and page number calls go to the CPage_new that the
 * document has mapped to the page's object number.
 */
#include <rudadu/document/pdfpage.h>

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdftransparency.h>

#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>

#include <algorithm>
#include <vector>

namespace PDF {

namespace {

// Nested "Contents" arrays deeper than this are not read.
constexpr int c_nMaxContentDepth = 32;

// Flattens a Contents value into one byte stream: a stream gives its decoded data, an array a
// compound of its parts, each found by recursion. Other values give null. For [A [B C]] the outer
// compound takes A and then the compound of B and C, so the order A, B, C is kept.
CByteStreamPtr ContentOf(CObjectPtr const& pContents, int nDepth)
{
    if (pContents->IsArray()) {
        // The depth grows by one for each array entered, so this also ends a loop that runs
        // through several arrays, which the check for an array holding itself can't see.
        if (nDepth >= c_nMaxContentDepth)
            return CByteStreamPtr();
        RUV::CObjectPtr<RUV::CCompoundStream> const pCompound(new RUV::CCompoundStream(" "));
        int const nParts = pContents->GetSize();
        for (int i = 0; i < nParts; ++i) {
            CObjectPtr const pElement = pContents->GetAt(i);
            // An array holding itself is read once.
            if (pElement.get() == pContents.get())
                continue;
            // A part that gives null is left out, and the parts around it are still joined.
            CByteStreamPtr const pPart = ContentOf(pElement, nDepth + 1);
            if (RUV::IsObjectAddress(pPart.get()))
                pCompound->AddStream(pPart.get());
        }
        return CByteStreamPtr(pCompound.get());
    }
    if (pContents->IsStream())
        return pContents->GetDecodedStream();
    return CByteStreamPtr();
}

// Makes a new object in the page's own file and encodes the content into it; a page without a file
// gives null.
CObjectPtr NewContentStream(CObjectPtr const& pPage, TByteStream* pContent, char const* szFilter)
{
    CFile* pFile = pPage->GetFile();
    if (!pFile)
        return CObjectPtr();
    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    pStream->Encode(pContent, szFilter, CObjectPtr::Null);
    return pStream;
}

} // namespace

CPage::~CPage() = default;

// The cached content belongs to the former page. It goes before the handle is switched, or
// GetContent would return the old page's stream.
CPage& CPage::operator=(CObjectPtr const& pPage)
{
    m_pContent = nullptr;
    CObjectPtr::operator=(pPage);
    return *this;
}

// 612 by 792 points is 8.5 by 11 inches at 72 points per inch. The reference is to one static box,
// so it stays valid for callers.
CRect const& CPage::GetDefaultMediaBox()
{
    static CRect const s_box(0, 0, 612, 792);
    return s_box;
}

// Looks for the key on the node and then on its ancestors; the nearest node that has the key wins.
// Presence is tested with GetIndex, so an entry that is there but malformed still ends the search,
// unlike in InheritedBox.
CObjectPtr CPage::GetAttribute(CObjectPtr const& pNode, char const* szKey)
{
    // The nodes passed are remembered, so a Parent chain that loops ends with null at the first
    // repeat; a chain longer than c_nMaxInheritDepth nodes is cut off there.
    CObject* apSeen[c_nMaxInheritDepth];
    int nSeen = 0;
    CObjectPtr pCurrent = pNode;
    while (RUV::IsObjectAddress(pCurrent.get()) && nSeen < c_nMaxInheritDepth) {
        for (int i = 0; i < nSeen; ++i)
            if (apSeen[i] == pCurrent.get())
                return CObjectPtr();
        apSeen[nSeen++] = pCurrent.get();
        if (pCurrent->GetIndex(szKey) >= 0)
            return pCurrent->GetEntry(szKey);
        pCurrent = pCurrent->GetEntry("Parent");
    }
    return CObjectPtr();
}

// ---------------------------------------------------------------------------------------
// Rotation and boxes

int CPage::GetRotate() const
{
    // The value comes as stored or inherited and may be negative or above 360; ConvertRect and
    // ConvertPoint reduce it when they use it.
    return GetAttribute("Rotate")->GetIntegerValue();
}

void CPage::SetRotate(int nRotate)
{
    (*this)->AddEntry("Rotate", CObjectPtr(new CIntegerObject(nRotate)));
}

namespace {

// Just an array of exactly four numbers counts as a box; a single element of another type rejects
// the whole array.
bool IsBox(CObjectPtr const& pBox)
{
    if (!pBox->IsArray() || pBox->GetSize() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!pBox->GetAt(i)->IsNumber())
            return false;
    return true;
}

// The nearest usable box up the Parent chain: a broken entry on the page leaves what the
// page inherits in force, as viewers read it.
bool InheritedBox(CObjectPtr const& pPage, char const* szKey, CRect& box)
{
    CObject* apSeen[CPage::c_nMaxInheritDepth];
    int nSeen = 0;
    CObjectPtr pCurrent = pPage;
    while (RUV::IsObjectAddress(pCurrent.get()) && nSeen < CPage::c_nMaxInheritDepth) {
        for (int i = 0; i < nSeen; ++i)
            if (apSeen[i] == pCurrent.get())
                return false;
        apSeen[nSeen++] = pCurrent.get();
        CObjectPtr const pBox = pCurrent->GetEntry(szKey);
        // A page with MediaBox [0 0 612] under a node with [0 0 595 842] gets 595 by 842, where
        // GetAttribute would have stopped at the page's three numbers.
        if (IsBox(pBox)) {
            box = pBox;
            return true;
        }
        pCurrent = pCurrent->GetEntry("Parent");
    }
    return false;
}

} // namespace

// Always gives a box: when no node up the chain has a usable one, the default box is used.
bool CPage::GetMediaBox(CRect& box) const
{
    if (!InheritedBox(*this, "MediaBox", box))
        box = GetDefaultMediaBox();
    return true;
}

bool CPage::GetCropBox(CRect& box) const
{
    CRect media;
    GetMediaBox(media);
    CRect crop;
    // Without a usable crop box the whole media box is the answer. Otherwise, with media [0 0 612
    // 792], a crop box [-10 20 700 800] comes out as [0 20 612 792].
    if (!InheritedBox(*this, "CropBox", crop)) {
        box = media;
        return true;
    }
    // Each edge is kept inside the media box, so a crop box beyond it gives an empty box
    // on the media box's edge rather than an inverted one.
    RUV::CRect clipped(std::clamp(crop.left, media.left, media.right), std::clamp(crop.bottom, media.bottom, media.top),
                       std::clamp(crop.right, media.left, media.right), std::clamp(crop.top, media.bottom, media.top));
    box = clipped;
    return true;
}

namespace {

// A page's own box, else its crop box; kept inside the media box like the crop box, as
// viewers and printers read it.
bool OwnBoxOr(CPage const& page, char const* szKey, CRect& box)
{
    // These boxes are not inherited: the entry is read from the page itself, not through the
    // Parent chain as MediaBox and CropBox are.
    CObjectPtr const pBox = page->GetEntry(szKey);
    if (!RUV::IsObjectAddress(pBox.get())) {
        // Already clipped to the media box by GetCropBox, so nothing more is done to it.
        page.GetCropBox(box);
        return true;
    }
    CRect own;
    own = pBox;
    CRect media;
    page.GetMediaBox(media);
    RUV::CRect const clipped(std::clamp(own.left, media.left, media.right), std::clamp(own.bottom, media.bottom, media.top),
                             std::clamp(own.right, media.left, media.right), std::clamp(own.top, media.bottom, media.top));
    box = clipped;
    return true;
}

} // namespace

bool CPage::GetBleedBox(CRect& box) const
{
    return OwnBoxOr(*this, "BleedBox", box);
}

bool CPage::GetTrimBox(CRect& box) const
{
    return OwnBoxOr(*this, "TrimBox", box);
}

bool CPage::GetArtBox(CRect& box) const
{
    return OwnBoxOr(*this, "ArtBox", box);
}

void CPage::SetMediaBox(CRect const& box)
{
    (*this)->AddEntry("MediaBox", static_cast<CObjectPtr>(box));
}

// Sets the crop box and widens the media box to hold it, because GetCropBox clips to the media box
// and would cut off what lies outside. With media [0 0 612 792], a crop box [-10 0 612 800] makes
// the media box [-10 0 612 800].
void CPage::SetCropBox(CRect const& box)
{
    if (!RUV::IsObjectAddress(get()))
        return;
    (*this)->AddEntry("CropBox", static_cast<CObjectPtr>(box));
    // The box in force is the base, even if inherited. The widened box is written on this page, so
    // other pages that inherit the same box keep theirs.
    CRect media;
    GetMediaBox(media);
    RUV::CRect const united(std::min(media.left, box.left), std::min(media.bottom, box.bottom),
                            std::max(media.right, box.right), std::max(media.top, box.top));
    CRect widened;
    widened = united;
    (*this)->AddEntry("MediaBox", static_cast<CObjectPtr>(widened));
}

void CPage::SetBleedBox(CRect const& box)
{
    (*this)->AddEntry("BleedBox", static_cast<CObjectPtr>(box));
}

void CPage::SetTrimBox(CRect const& box)
{
    (*this)->AddEntry("TrimBox", static_cast<CObjectPtr>(box));
}

void CPage::SetArtBox(CRect const& box)
{
    (*this)->AddEntry("ArtBox", static_cast<CObjectPtr>(box));
}

CObjectPtr CPage::GetGroup() const
{
    return (*this)->GetEntry("Group");
}

void CPage::SetGroup(CObjectPtr const& pGroup)
{
    (*this)->AddEntry("Group", pGroup);
}

void CPage::SetThumb(CObjectPtr const& pThumb)
{
    (*this)->AddEntry("Thumb", pThumb);
}

// ---------------------------------------------------------------------------------------
// Resources and content

CObjectPtr CPage::GetResources() const
{
    return GetAttribute("Resources");
}

// Returns the resources in force, which may be inherited: an entry added to them then shows on the
// other pages that inherit them too. An empty dictionary is put on the page just when the chain
// has none.
CObjectPtr CPage::CreateResources()
{
    if (!RUV::IsObjectAddress(get()))
        return CObjectPtr();
    CObjectPtr pResources = GetAttribute("Resources");
    if (RUV::IsObjectAddress(pResources.get()))
        return pResources;
    pResources = new CDictionaryObject();
    (*this)->AddEntry("Resources", pResources);
    return pResources;
}

bool CPage::SetResources(CObjectPtr const& pResources)
{
    if (!RUV::IsObjectAddress(get()))
        return false;
    (*this)->AddEntry("Resources", pResources);
    return true;
}

CObjectPtr CPage::GetContents() const
{
    return (*this)->GetEntry("Contents");
}

CByteStreamPtr CPage::GetContent(CObjectPtr const& pContents)
{
    return ContentOf(pContents, 0);
}

// Joins the content on first use and keeps the result. If there was nothing to join the cache
// stays null, and the next call tries again.
CByteStreamPtr CPage::GetContent()
{
    if (!RUV::IsObjectAddress(m_pContent.get()))
        m_pContent = GetContent(GetContents());
    return m_pContent;
}

bool CPage::AddHeader(TByteStream* pContent)
{
    if (!RUV::IsObjectAddress(get()))
        return false;
    m_pContent = nullptr;
    CObjectPtr const pOld = GetContents();
    if (!RUV::IsObjectAddress(pOld.get()))
        return true;
    // The new stream goes first into a new array and the old parts follow. The old array is not
    // changed, so another page that refers to it keeps its content.
    CObjectPtr const pNew = NewContentStream(*this, pContent, nullptr);
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(pNew);
    // An old array is taken apart so that its parts stand directly in the new one instead of being
    // nested.
    if (pOld->IsArray()) {
        int const nParts = pOld->GetSize();
        for (int i = 0; i < nParts; ++i)
            pArray->Add(pOld->GetAt(i));
    } else {
        pArray->Add(pOld);
    }
    (*this)->AddEntry("Contents", pArray);
    return true;
}

// Puts the content after what the page has. Without contents the new stream becomes the entry
// itself, an array grows in place, and a single stream is wrapped with the new one in an array,
// old part first.
bool CPage::AddContent(TByteStream* pContent, int iLevel)
{
    if (!RUV::IsObjectAddress(get()))
        return false;
    m_pContent = nullptr;
    CObjectPtr const pNew = NewContentStream(*this, pContent, "FlateDecode");
    SetEncodeLevel(pNew, iLevel);
    pNew->Store(true);
    CObjectPtr const pOld = GetContents();
    if (!RUV::IsObjectAddress(pOld.get())) {
        (*this)->AddEntry("Contents", pNew);
    } else if (pOld->IsArray()) {
        pOld->Add(pNew);
    } else {
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(pOld);
        pArray->Add(pNew);
        (*this)->AddEntry("Contents", pArray);
    }
    (*this)->SetDirty(true);
    return true;
}

// ---------------------------------------------------------------------------------------
// Page-piece data

CObjectPtr CPage::GetPieceInfo(char const* szName) const
{
    if (!szName)
        return CObjectPtr();
    // The steps are chained without tests in between, so this relies on a handle that found no
    // entry still accepting GetEntry.
    return (*this)->GetEntry("PieceInfo")->GetEntry(szName)->GetEntry("Private");
}

// Files data as PieceInfo, then szName, then Private, with the time of the change beside it.
// Missing dictionaries on the way are created, and a value there that is not a dictionary is
// replaced.
bool CPage::SetPieceInfo(char const* szName, CObjectPtr const& pData)
{
    if (!RUV::IsObjectAddress(get()) || !szName)
        return false;
    CObjectPtr pPieceInfo = (*this)->GetEntry("PieceInfo");
    if (!pPieceInfo->IsDictionary()) {
        pPieceInfo = new CDictionaryObject();
        (*this)->AddEntry("PieceInfo", pPieceInfo);
    }
    CObjectPtr pEntry = pPieceInfo->GetEntry(szName);
    if (!pEntry->IsDictionary()) {
        CFile* pFile = (*this)->GetFile();
        // The document is needed just for the object category of a new entry; a page without a
        // page object gets eObjStmCategoryNone.
        CPage_new const* pObject = GetPageObject();
        CDocument* pDocument = pObject ? pObject->GetDocument() : nullptr;
        TObjStmCategory const category =
            pDocument ? pDocument->GetObjStmCategory(CDocument::eKindEmbeddedFile) : eObjStmCategoryNone;
        // With a file the entry becomes an object of its own, without one a dictionary held
        // directly in PieceInfo.
        pEntry = pFile ? pFile->CreateObject(0, 0, category) : CObjectPtr(new CDictionaryObject());
        pPieceInfo->AddEntry(szName, pEntry);
    }
    RUV::CDate now;
    now.SetLocalTime();
    pEntry->AddEntry("LastModified", static_cast<CObjectPtr>(CDate(now)));
    pEntry->AddEntry("Private", pData);
    // A PieceInfo held directly in the page is written as part of it, so the page itself has to be
    // marked as changed.
    if (!pPieceInfo->IsReference())
        (*this)->SetDirty(true);
    return true;
}

// ---------------------------------------------------------------------------------------
// Through the page object

CPage_new* CPage::GetPageObject() const
{
    if (!RUV::IsObjectAddress(get()))
        return nullptr;
    // The user data is the document only when it is the document of the page's file.
    void* pData = (*this)->GetUserData();
    CFile* pFile = (*this)->GetFile();
    if (!pData || !pFile || static_cast<void*>(pFile->GetDocument()) != pData)
        return nullptr;
    // The cast holds just because of the comparison before it: the user data has no type, and
    // CBTree writes its page mark into the same slot.
    auto* pDocument = static_cast<CDocument*>(pData);
    // Null when the number is not mapped or is mapped to an object of another type.
    return dynamic_cast<CPage_new*>(pDocument->GetSemanticObject((*this)->GetObjNumber()));
}

int CPage::GetAnnotCount() const
{
    CPage_new* pObject = GetPageObject();
    return pObject ? pObject->GetAnnotCount() : 0;
}

CAnnotation* CPage::GetAnnot(int nIndex) const
{
    CPage_new* pObject = GetPageObject();
    return pObject ? pObject->GetAnnot(nIndex) : nullptr;
}

bool CPage::AddAnnot(CAnnotation* pAnnotation)
{
    CPage_new* pObject = GetPageObject();
    return pObject && pObject->AddAnnot(pAnnotation);
}

bool CPage::DeleteAnnot(CAnnotation* pAnnotation)
{
    CPage_new* pObject = GetPageObject();
    return pObject && pObject->DeleteAnnot(pAnnotation);
}

int CPage::GetPageNo() const
{
    CPage_new const* pObject = GetPageObject();
    return pObject ? pObject->GetPageNo() : 0;
}

// Lets go of the page's memory: cached content, page object, then the dictionary. A locked page,
// or one with changes not yet written, is left whole.
void CPage::Unload()
{
    if (!RUV::IsObjectAddress(get()) || (*this)->IsLocked() || (*this)->IsDirty())
        return;
    m_pContent = nullptr;
    // The page object refers to the dictionary, so it is released before the dictionary is
    // unloaded.
    if (CPage_new* pObject = GetPageObject())
        if (CDocument* pDocument = pObject->GetDocument())
            pDocument->ReleasePageObject(pObject);
    (*this)->Unload();
}

// ---------------------------------------------------------------------------------------
// Coordinates

int ReduceAngle(int nAngle) noexcept
{
    // In C++ the remainder takes the sign of the dividend: -90 % 360 is -90 and needs 360 added to
    // give 270, while 450 gives 90 directly.
    int n = nAngle % 360;
    return n < 0 ? n + 360 : n;
}

// Turns a rectangle clockwise together with its box. The box must start at 0, 0, as its right and
// top are taken for width and height. An angle that is no multiple of 90 leaves the rectangle
// unturned, yet its reduced value is still returned.
int _RotateRectangle(CRect const& box, CRect const& in, CRect& out, int nAngle)
{
    int const nReduced = ReduceAngle(nAngle);
    double const w = box.right;
    double const h = box.top;
    RUV::CRect r = in;
    switch (nReduced) {
    case 90:
        // In a box 612 wide, [10 20 110 220] becomes [20 502 220 602]: 100 by 200 turns into 200
        // by 100.
        r = RUV::CRect(in.bottom, w - in.right, in.top, w - in.left);
        break;
    case 180:
        r = RUV::CRect(w - in.right, h - in.top, w - in.left, h - in.bottom);
        break;
    case 270:
        r = RUV::CRect(h - in.top, in.left, h - in.bottom, in.right);
        break;
    default:
        break;
    }
    r.Normalize();
    out = r;
    return nReduced;
}

void _RotatePoint(CRect const& box, CVector const& in, CVector& out, int nAngle)
{
    double const w = box.right;
    double const h = box.top;
    // Working from a copy lets a caller pass the same vector as input and output.
    CVector const p = in;
    switch (ReduceAngle(nAngle)) {
    case 90:
        // The same turn as for rectangles: in a box 612 wide, the point 10, 20 goes to 20, 602.
        out = CVector(p.y, w - p.x);
        break;
    case 180:
        out = CVector(w - p.x, h - p.y);
        break;
    case 270:
        out = CVector(h - p.y, p.x);
        break;
    default:
        out = p;
        break;
    }
}

// Converts from page coordinates to those of the box as seen, with its corner at 0, 0 and the page
// rotation plus nAngle applied; bReverse goes back. The box is the crop box unless one is given.
// The result is the angle actually turned by, so undoing a turn of 90 returns 270.
int CPage::ConvertRect(CRect const& in, CRect& out, bool bReverse, CRect const* pBox, int nAngle) const
{
    CRect box;
    if (pBox)
        box = static_cast<RUV::CRect const&>(*pBox);
    else
        GetCropBox(box);
    double w = box.right - box.left;
    double h = box.top - box.bottom;
    int nTurn = nAngle + GetRotate();
    if (!bReverse) {
        // The shift comes before the turn, since the turn expects a box that starts at 0, 0.
        CRect shifted;
        shifted = RUV::CRect(in.left - box.left, in.bottom - box.bottom, in.right - box.left, in.top - box.bottom);
        CRect inner;
        inner = RUV::CRect(0, 0, w, h);
        return _RotateRectangle(inner, shifted, out, nTurn);
    }
    // Going back means turning by the rest of the full circle. The outer reduction brings 360 back
    // to 0 for a page that is not rotated.
    nTurn = ReduceAngle(360 - ReduceAngle(nTurn));
    // The input lies in the turned box, whose sides are swapped. Undoing 90 for a 612 by 792 box
    // turns by 270 in a box of 792 by 612, and [20 502 220 602] becomes [10 20 110 220] again.
    if (nTurn == 90 || nTurn == 270)
        std::swap(w, h);
    CRect inner;
    inner = RUV::CRect(0, 0, w, h);
    CRect turned;
    int const nResult = _RotateRectangle(inner, in, turned, nTurn);
    // The shift back to the box's corner comes last, the forward steps in reverse order.
    out = RUV::CRect(turned.left + box.left, turned.bottom + box.bottom, turned.right + box.left,
                     turned.top + box.bottom);
    return nResult;
}

// Takes the same steps as ConvertRect and must be changed together with it, or a point and a
// rectangle at the same spot would land in different places.
void CPage::ConvertPoint(CVector const& in, CVector& out, bool bReverse, CRect const* pBox, int nAngle) const
{
    CRect box;
    if (pBox)
        box = static_cast<RUV::CRect const&>(*pBox);
    else
        GetCropBox(box);
    double w = box.right - box.left;
    double h = box.top - box.bottom;
    int nTurn = nAngle + GetRotate();
    if (!bReverse) {
        CRect inner;
        inner = RUV::CRect(0, 0, w, h);
        _RotatePoint(inner, CVector(in.x - box.left, in.y - box.bottom), out, nTurn);
        return;
    }
    nTurn = ReduceAngle(360 - ReduceAngle(nTurn));
    if (nTurn == 90 || nTurn == 270)
        std::swap(w, h);
    CRect inner;
    inner = RUV::CRect(0, 0, w, h);
    CVector turned;
    _RotatePoint(inner, in, turned, nTurn);
    out = CVector(turned.x + box.left, turned.y + box.bottom);
}

// ---------------------------------------------------------------------------------------
// Other

bool CPage::HasTransparency() const
{
    CTransparencyTest test;
    return test.CheckPage(*this);
}

bool CPage::GetDeviceColorant(unsigned short* pBuffer, int nSize) const
{
    if (!pBuffer || nSize <= 0 || !RUV::IsObjectAddress(get()))
        return false;
    CObjectPtr const pInfo = (*this)->GetEntry("SeparationInfo");
    if (!pInfo->IsDictionary())
        return false;
    CObjectPtr const pColorant = pInfo->GetEntry("DeviceColorant");
    std::vector<unsigned short> text;
    // The colorant may be given as a name or as a text string; both are brought to 16-bit units
    // that end with a zero.
    if (pColorant->IsName()) {
        char const* szName = pColorant->GetName();
        size_t const nNeeded = ruv_a2w(nullptr, 0, szName);
        text.assign(nNeeded + 1, 0);
        if (ruv_a2w(text.data(), text.size(), szName) == 0)
            return false;
    } else if (pColorant->IsString()) {
        CTextString const decoded(pColorant->GetStringValue());
        unsigned short const* sz = decoded.GetUnicode();
        for (; sz && *sz; ++sz)
            text.push_back(*sz);
        text.push_back(0);
    } else {
        return false;
    }
    int n = 0;
    while (n < nSize && n < static_cast<int>(text.size()) && text[static_cast<size_t>(n)] != 0) {
        pBuffer[n] = text[static_cast<size_t>(n)];
        ++n;
    }
    for (int i = n; i < nSize; ++i)
        pBuffer[i] = 0;
    pBuffer[nSize] = 0;
    return true;
}

} // namespace PDF
