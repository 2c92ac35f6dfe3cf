// Markup annotations and their pop-ups: the markup entries, the reply relation, the
// pop-up link and its placement, and the recolouring of the normal appearance.
//
// Replies are wrappers of other annotations, and loading one loads its target. So that a
// long reply chain never nests one Load per link, the first Load that meets a link opens
// a session; Loads that run inside it only queue their links, which the session resolves
// one after the other. Storing works the same way: the first Store writes its own
// entries and those of every annotation it reaches through the links, each once.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PDF {

char const* const g_aszPDFAnnotReplyType[3] = {nullptr, "R", "Group"};

namespace {

// Without a document nothing is registered, so each link makes a new wrapper and a ring
// would never end: such chains are followed this far.
constexpr int c_nMaxUnregisteredLinks = 64;

} // namespace

// The sessions of linked loading and storing, one of each per thread at a time.
struct SAnnotationLinks {
    struct SLoad {
        std::vector<RUV::CObjectPtr<CAnnotation>> pending;
        // Every wrapper made for a link in the session.
        std::vector<RUV::CObjectPtr<CAnnotation>> made;
        int nUnregistered = 0;
    };
    // The annotations a store session has written. Most sessions write one or two, so
    // the first few are looked up in place; a long chain of links gets a hash set.
    class CStoredSet {
    public:
        size_t count(CAnnotation const* p) const
        {
            if (!m_large.empty())
                return m_large.count(p);
            for (size_t i = 0; i < m_nSmall; ++i)
                if (m_aSmall[i] == p)
                    return 1;
            return 0;
        }
        void insert(CAnnotation const* p)
        {
            if (count(p))
                return;
            if (m_large.empty() && m_nSmall < std::size(m_aSmall)) {
                m_aSmall[m_nSmall++] = p;
                return;
            }
            if (m_large.empty())
                m_large.insert(m_aSmall, m_aSmall + m_nSmall);
            m_large.insert(p);
        }

    private:
        CAnnotation const* m_aSmall[8] = {};
        size_t m_nSmall = 0;
        std::unordered_set<CAnnotation const*> m_large;
    };
    struct SStore {
        std::vector<RUV::CObjectPtr<CMarkupAnnotation>> pending;
        CStoredSet stored;
    };
    static thread_local SLoad* t_pLoad;
    static thread_local SStore* t_pStore;

    // A wrapper and, when it was made here and nobody holds it yet, its first reference.
    struct SResolved {
        CAnnotation* p = nullptr;
        RUV::CObjectPtr<CAnnotation> pOwned;
    };

    // Whether the object would be wrapped as an annotation.
    static bool IsAnnotationObject(PDF::CObject* pObject, CDocument* pDocument)
    {
        if (!RUV::IsObjectAddress(pObject) || !pObject->IsDictionary())
            return false;
        if (!pObject->GetEntry("Subtype")->IsName())
            return false;
        if (pDocument && pObject->GetObjNumber() > 0)
            if (CSemanticObject* pKnown = pDocument->GetSemanticObject(pObject->GetObjNumber()))
                return dynamic_cast<CAnnotation*>(pKnown) != nullptr;
        return true;
    }

    // The wrapper of a linked object for an annotation: a registered one as it is (it
    // may live on another page, so it is not attached to this one), else a new one.
    // Null when the link budget of the session is spent.
    static SResolved Resolve(PDF::CObject* pObject, CAnnotation const& from, CPage_new* pPage, CDocument* pDocument)
    {
        SResolved resolved;
        if (!RUV::IsObjectAddress(pObject))
            return resolved;
        if (pDocument && pObject->GetObjNumber() > 0)
            if (CSemanticObject* pKnown = pDocument->GetSemanticObject(pObject->GetObjNumber())) {
                resolved.p = dynamic_cast<CAnnotation*>(pKnown);
                return resolved;
            }
        if (!pDocument && t_pLoad && ++t_pLoad->nUnregistered > c_nMaxUnregisteredLinks) {
            RUV_LOG_ERROR("Annotation {:d}: linked annotations beyond {:d} left unresolved.",
                          from.GetObject() ? from.GetObject()->GetObjNumber() : 0, c_nMaxUnregisteredLinks);
            return resolved;
        }
        CAnnotation* const pMade = RUV::IsObjectAddress(pPage) && pPage->GetDocument()
                                       ? CAnnotation::Create(pObject, pPage)
                                       : CAnnotation::Create(pObject, pDocument);
        resolved.p = pMade;
        resolved.pOwned = pMade;
        if (t_pLoad && pMade)
            t_pLoad->made.emplace_back(pMade);
        return resolved;
    }

    // Runs the link of one annotation now when no session is open (then everything it
    // queues), else queues it. The wrappers the session makes are handed to the first
    // annotation, which keeps them until the document detaches them or it goes: it is
    // still uncounted inside its Load, so none of them may let go of it before.
    template <class F>
    static void Link(CAnnotation* pAnnotation, std::vector<RUV::CObjectPtr<CAnnotation>>& kept, F&& resolve)
    {
        if (t_pLoad) {
            t_pLoad->pending.emplace_back(pAnnotation);
            return;
        }
        SLoad session;
        t_pLoad = &session;
        resolve();
        while (!session.pending.empty()) {
            RUV::CObjectPtr<CAnnotation> const p = std::move(session.pending.back());
            session.pending.pop_back();
            if (auto* pMarkup = dynamic_cast<CMarkupAnnotation*>(p.get()))
                pMarkup->ResolveIrt();
            else if (auto* pPopup = dynamic_cast<CPopupAnnotation*>(p.get()))
                pPopup->ResolveParent();
        }
        t_pLoad = nullptr;
        for (auto& pMade : session.made)
            if (pMade.get() != pAnnotation)
                kept.push_back(std::move(pMade));
    }
};

thread_local SAnnotationLinks::SLoad* SAnnotationLinks::t_pLoad = nullptr;
thread_local SAnnotationLinks::SStore* SAnnotationLinks::t_pStore = nullptr;

namespace {

bool SameText(CString const& a, CString const& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty();
    return CTextString(a) == CTextString(b);
}

bool SameObject(PDF::CObject* a, PDF::CObject* b)
{
    if (!RUV::IsObjectAddress(a) || !RUV::IsObjectAddress(b))
        return false;
    if (a == b)
        return true;
    return a->GetObjNumber() > 0 && a->GetObjNumber() == b->GetObjNumber() && a->GetFile() == b->GetFile();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Markup annotations

CMarkupAnnotation::~CMarkupAnnotation()
{
    // A reply chain held only link by link goes one link at a time, not one nested
    // destructor per link. A pop-up that still points here lets go of it itself.
    RUV::CObjectPtr<CAnnotation> pNext = m_pIrt;
    m_pIrt = nullptr;
    while (pNext && pNext->GetRefCount() == 1) {
        auto* const pMarkup = dynamic_cast<CMarkupAnnotation*>(pNext.get());
        if (!pMarkup)
            break;
        RUV::CObjectPtr<CAnnotation> const pAfter = pMarkup->m_pIrt;
        pMarkup->m_pIrt = nullptr;
        pNext = pAfter;
    }
}

void CMarkupAnnotation::ReleaseLinks() noexcept
{
    m_bIrtSelf = false;
    m_pIrt = nullptr;
    m_pOwnedPopup = nullptr;
    m_aLinked.clear();
}

bool CMarkupAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CAnnotation::Load(pObject, pPage))
        return false;
    CAutoDatePause const autoDatePause(*this);
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);

    m_pIrt = nullptr;
    m_bIrtSelf = false;
    CObjectPtr pSource = pDictionary;
    bool bLink = false;
    CObjectPtr const pIrt = pDictionary->GetEntry("IRT");
    if (pIrt->IsString()) {
        RUV_LOG_ERROR("Cannot find IRT annotation by name.");
    } else if (pIrt->GetObjNumber() > 0 && SAnnotationLinks::IsAnnotationObject(pIrt.get(), m_pDocument)) {
        // The wrapper is linked below (maybe later in the session); the reply type and
        // the source of the shared entries follow from the dictionary alone.
        CObjectPtr const pType = pDictionary->GetEntry("RT");
        if (pType->NameIs("Group"))
            m_replyType = eReplyTypeGroup;
        else if (!pType->IsName() || pType->NameIs("R") || m_replyType == eReplyTypeNone)
            m_replyType = eReplyTypeReply;
        if (m_replyType == eReplyTypeGroup)
            pSource = pIrt;
        bLink = true;
    }

    CTextString const label(pSource->GetEntry("T")->GetStringValue());
    if (!SameText(label, m_textLabel))
        m_textLabel = label;
    CObjectPtr const pPopup = pDictionary->GetEntry("Popup");
    m_pPendingPopup = RUV::IsObjectAddress(pPopup.get()) ? pPopup : pSource->GetEntry("Popup");
    if (!RUV::IsObjectAddress(m_pPendingPopup.get()))
        m_pPendingPopup = CObjectPtr();
    CString richText;
    if (ReadRichText(pSource->GetEntry("RC"), richText) && !SameText(richText, m_richText))
        m_richText = richText;
    m_creationDate = CDate(pSource->GetEntry("CreationDate"));
    CTextString const subject(pSource->GetEntry("Subj")->GetStringValue());
    if (!SameText(subject, m_subject))
        m_subject = subject;
    CObjectPtr const pOpacity = pDictionary->GetEntry("CA");
    m_dOpacity = pOpacity->IsNumber() ? pOpacity->GetRealValue() : 1.0;
    CObjectPtr const pIntent = pDictionary->GetEntry("IT");
    m_intent = pIntent->IsName() ? pIntent->GetName() : "";
    m_pPopup = nullptr;
    m_pOwnedPopup = nullptr;

    if (bLink)
        SAnnotationLinks::Link(this, m_aLinked, [this] { ResolveIrt(); });
    return true;
}

void CMarkupAnnotation::ResolveIrt()
{
    if (!RUV::IsObjectAddress(m_pObject))
        return;
    CObjectPtr const pIrt = CObjectPtr(m_pObject)->GetEntry("IRT");
    SAnnotationLinks::SResolved const resolved = SAnnotationLinks::Resolve(pIrt.get(), *this, m_pPage, m_pDocument);
    if (!resolved.p)
        return;
    if (resolved.p == this) {
        m_bIrtSelf = true;
        m_pIrt = nullptr;
    } else {
        m_bIrtSelf = false;
        m_pIrt = resolved.p;
    }
}

PDF::CObject* CMarkupAnnotation::Store(CDocument* pDocument)
{
    SAnnotationLinks::SStore* const pSession = SAnnotationLinks::t_pStore;
    // Met again through a link of this session: written already.
    if (pSession && RUV::IsObjectAddress(m_pObject) && pSession->stored.count(this))
        return m_pObject;
    PDF::CObject* const pDictionary = CAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    m_bModified = false;
    // The links are written again by StoreLinks.
    for (char const* szKey : {"IRT", "RT", "Popup"}) {
        if (pDictionary->GetIndex(szKey) >= 0)
            pDictionary->DeleteEntry(szKey);
    }
    // A value written replaces the old one in place; an entry without a value goes.
    auto const put = [pDictionary](char const* szKey, CObjectPtr const& pValue) {
        if (RUV::IsObjectAddress(pValue.get()))
            pDictionary->AddEntry(szKey, pValue);
        else if (pDictionary->GetIndex(szKey) >= 0)
            pDictionary->DeleteEntry(szKey);
    };
    // A group member shares these with its primary annotation.
    bool const bOwn = m_replyType != eReplyTypeGroup;
    put("T", bOwn && !m_textLabel.IsEmpty() ? CObjectPtr(new CStringObject(m_textLabel)) : CObjectPtr());
    put("RC", bOwn && !m_richText.IsEmpty() ? CObjectPtr(new CStringObject(m_richText)) : CObjectPtr());
    put("CreationDate", bOwn && m_creationDate.IsValid() ? static_cast<CObjectPtr>(m_creationDate) : CObjectPtr());
    put("Subj", bOwn && !m_subject.IsEmpty() ? CObjectPtr(new CStringObject(m_subject)) : CObjectPtr());
    put("CA", m_dOpacity != 1.0 ? CObjectPtr(new CRealObject(m_dOpacity)) : CObjectPtr());
    put("IT", !m_intent.empty() ? CObjectPtr(new CNameObject(m_intent.c_str())) : CObjectPtr());

    if (pSession) {
        pSession->stored.insert(this);
        pSession->pending.emplace_back(this);
        return pDictionary;
    }
    SAnnotationLinks::SStore session;
    SAnnotationLinks::t_pStore = &session;
    session.stored.insert(this);
    StoreLinks(pDocument);
    while (!session.pending.empty()) {
        RUV::CObjectPtr<CMarkupAnnotation> const p = std::move(session.pending.back());
        session.pending.pop_back();
        p->StoreLinks(pDocument);
    }
    SAnnotationLinks::t_pStore = nullptr;
    return pDictionary;
}

void CMarkupAnnotation::StoreLinks(CDocument* pDocument)
{
    if (!RUV::IsObjectAddress(m_pObject))
        return;
    PDF::CObject* const pDictionary = m_pObject;
    PDF::CObject* pIrt = nullptr;
    if (m_bIrtSelf)
        pIrt = pDictionary;
    else if (m_pIrt)
        pIrt = m_pIrt->Store(pDocument);
    // Only an indirect target is referenced: direct dictionaries could hold each other.
    if (RUV::IsObjectAddress(pIrt) && pIrt->GetObjNumber() > 0) {
        pDictionary->AddEntry("IRT", CObjectPtr(pIrt));
        if (m_replyType == eReplyTypeGroup)
            pDictionary->AddEntry("RT", CObjectPtr(new CNameObject("Group")));
    }
    if (m_replyType == eReplyTypeGroup)
        return;
    if (m_pPopup) {
        PDF::CObject* const pPopup = m_pPopup->Store(pDocument);
        m_pPendingPopup = RUV::IsObjectAddress(pPopup) ? CObjectPtr(pPopup) : CObjectPtr();
    }
    if (RUV::IsObjectAddress(m_pPendingPopup.get()))
        pDictionary->AddEntry("Popup", m_pPendingPopup);
}

void CMarkupAnnotation::SetTextLabel(CString const& label)
{
    if (SameText(label, m_textLabel))
        return;
    m_textLabel = label;
    MarkChanged();
}

void CMarkupAnnotation::SetSubject(CString const& subject)
{
    if (SameText(subject, m_subject))
        return;
    m_subject = subject;
    MarkChanged();
}

void CMarkupAnnotation::SetRtString(CString const& richText)
{
    if (SameText(richText, m_richText))
        return;
    m_richText = richText;
    MarkChanged();
}

void CMarkupAnnotation::SetOpacity(double dOpacity)
{
    // A NaN never compares equal, so it always counts as a change.
    if (dOpacity == m_dOpacity)
        return;
    m_dOpacity = dOpacity;
    MarkChanged();
}

void CMarkupAnnotation::SetCreationDate(CDate const& date)
{
    m_creationDate = date;
    m_bModified = true;
    m_bAutoDate = true;
    m_bDateDue = true;
}

void CMarkupAnnotation::SetCreationDate(CObjectPtr const& pDate)
{
    m_creationDate = CDate(pDate);
    m_bModified = true;
}

CAnnotation* CMarkupAnnotation::GetIrtAnnot() const noexcept
{
    return m_bIrtSelf ? const_cast<CMarkupAnnotation*>(this) : m_pIrt.get();
}

void CMarkupAnnotation::SetIrtAnnot(CAnnotation* pAnnotation)
{
    // Taken before the previous one goes, which may be the same.
    RUV::CObjectPtr<CAnnotation> const pKept(pAnnotation != this ? pAnnotation : nullptr);
    m_bIrtSelf = pAnnotation == this;
    m_pIrt = pKept;
    if (pAnnotation && m_replyType == eReplyTypeNone)
        m_replyType = eReplyTypeReply;
    else if (!pAnnotation)
        m_replyType = eReplyTypeNone;
    MarkChanged();
}

void CMarkupAnnotation::SetReplyType(TPDFAnnotReplyType type)
{
    if (type == m_replyType)
        return;
    m_replyType = type;
    MarkChanged();
}

void CMarkupAnnotation::SetReplyType(char const* szType)
{
    if (!szType)
        SetReplyType(eReplyTypeNone);
    else if (std::strcmp(szType, "R") == 0)
        SetReplyType(eReplyTypeReply);
    else if (std::strcmp(szType, "Group") == 0)
        SetReplyType(eReplyTypeGroup);
}

char const* CMarkupAnnotation::GetReplyTypeStr() const noexcept
{
    return m_replyType >= eReplyTypeNone && m_replyType <= eReplyTypeGroup ? g_aszPDFAnnotReplyType[m_replyType]
                                                                             : nullptr;
}

void CMarkupAnnotation::SetIntent(char const* szIntent)
{
    std::string const intent = szIntent ? szIntent : "";
    if (intent == m_intent)
        return;
    m_intent = intent;
    MarkChanged();
}

bool CMarkupAnnotation::IsOwnPopup(CPopupAnnotation const* pPopup) const
{
    if (RUV::IsObjectAddress(m_pPendingPopup.get()))
        return pPopup && SameObject(m_pPendingPopup.get(), pPopup->GetObject());
    return m_pPopup == pPopup;
}

CPopupAnnotation* CMarkupAnnotation::GetPopupAnnot()
{
    if (!RUV::IsObjectAddress(m_pPendingPopup.get()))
        return m_pPopup;
    SAnnotationLinks::SResolved const resolved =
        SAnnotationLinks::Resolve(m_pPendingPopup.get(), *this, m_pPage, m_pDocument);
    auto* const pPopup = dynamic_cast<CPopupAnnotation*>(resolved.p);
    if (!pPopup) {
        m_pPopup = nullptr;
        return nullptr;
    }
    // A wrapper no page holds is kept here; one of the page is the page's.
    if (resolved.pOwned)
        m_pOwnedPopup = resolved.pOwned;
    m_pPopup = pPopup;
    if (!pPopup->GetParent())
        pPopup->SetParent(this);
    m_pPendingPopup = CObjectPtr();
    return pPopup;
}

CPopupAnnotation* CMarkupAnnotation::CreatePopupAnnot(bool bOpen)
{
    if (CPopupAnnotation* pExisting = GetPopupAnnot())
        return pExisting;
    if (!RUV::IsObjectAddress(m_pPage))
        return nullptr;
    CRect crop;
    m_pPage->GetCropBox(crop);
    RUV::CObjectPtr<CPopupAnnotation> const pPopup(new CPopupAnnotation());
    m_pPopup = pPopup.get();
    pPopup->m_bAutoDate = false;
    pPopup->SetParent(this);
    pPopup->m_nFlags = eFlagPrint | eFlagNoZoom | eFlagNoRotate;
    pPopup->m_bOpen = bOpen;
    pPopup->m_bModified = true;
    // 180 by 120, 10 in from the right of the crop box, its top 20 above the parent's,
    // kept inside the crop box (the bottom wins).
    double const x1 = crop.right - 190;
    double const x2 = crop.right - 10;
    double y = m_rect.top - 100;
    if (y + 120 > crop.top - 10)
        y = crop.top - 130;
    if (crop.bottom > y - 10)
        y = crop.bottom + 10;
    pPopup->SetRect(CRect(x1, y, x2, y + 120));
    m_bModified = true;
    m_pPage->AddAnnot(pPopup.get());
    return pPopup.get();
}

void CMarkupAnnotation::SetPopupAnnot(CPopupAnnotation* pPopup)
{
    if (!IsOwnPopup(pPopup))
        MarkChanged();
    m_pPopup = pPopup;
    m_pPendingPopup = CObjectPtr();
}

void CMarkupAnnotation::DeletePopupAnnot()
{
    m_pPendingPopup = CObjectPtr();
    if (m_pPopup) {
        // Held while it leaves the page, which may drop the last other reference.
        RUV::CObjectPtr<CPopupAnnotation> const pPopup(m_pPopup);
        if (CPage_new* pPage = pPopup->GetPage())
            pPage->DeleteAnnot(pPopup.get());
        RUV::CObjectPtr<CMarkupAnnotation> const pParent = std::move(pPopup->m_pParent);
        if (pParent) {
            if (RUV::IsObjectAddress(pParent->m_pPendingPopup.get()) || pParent->m_pPopup)
                pParent->MarkChanged();
            pParent->m_pPopup = nullptr;
            pParent->m_pPendingPopup = CObjectPtr();
        }
        pPopup->m_pParent = nullptr;
        pPopup->m_bModified = true;
        m_pPopup = nullptr;
        if (m_pOwnedPopup.get() == pPopup.get())
            m_pOwnedPopup = nullptr;
    }
    m_bModified = true;
}

namespace {

bool IsDelimiter(unsigned char c)
{
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '(' || c == ')' ||
           c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

// The first place where the key stands as whole tokens: at the start or after a
// delimiter, and followed by a delimiter or the end. "1 g" inside "/GS1 gs" or "0.1 g"
// is no match. The text may run one byte past the searched part so that a key at its
// very end can be told from the front of a longer token.
size_t FindOperator(std::string_view text, size_t nSearched, std::string_view key)
{
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        size_t const end = at + key.size();
        if (end > nSearched)
            break;
        bool const bBefore = at == 0 || IsDelimiter(static_cast<unsigned char>(text[at - 1]));
        bool const bAfter = end == text.size() || IsDelimiter(static_cast<unsigned char>(text[end]));
        if (bBefore && bAfter)
            return at;
    }
    return std::string_view::npos;
}

} // namespace

void CMarkupAnnotation::SetColor(CColor const& color)
{
    CColor const old = m_color;
    if (!(color == m_color)) {
        m_color = color;
        MarkChanged();
    }
    if (!old)
        return;
    char const* const szState = GetAppearanceState();
    CObjectPtr const pAppearance = GetAppearance(eAnnotAPNormal, szState);
    if (!RUV::IsObjectAddress(pAppearance.get()))
        return;
    RUV::CStringMap<char*> table;
    AddReplacements(table, old, color);
    CByteStreamPtr const pData = pAppearance->GetDecodedStream();
    if (!pData.IsValid()) {
        RUV_LOG_ERROR("Failed to decode appearance stream.");
        return;
    }
    // The first 255 bytes are searched; one more tells a key at their end from the
    // front of a longer token.
    constexpr size_t c_nHead = 255;
    char head[c_nHead + 1];
    size_t nHead = 0;
    while (nHead < sizeof head) {
        uint64_t const n = pData->Read(reinterpret_cast<unsigned char*>(head) + nHead, sizeof head - nHead);
        if (n == 0)
            break;
        nHead += static_cast<size_t>(n);
    }
    std::string_view const text(head, nHead);
    size_t const nSearched = nHead < c_nHead ? nHead : c_nHead;
    size_t at = std::string_view::npos;
    std::string_view key;
    std::string_view replacement;
    for (int i = table.GetBegin(); i != table.GetEnd(); i = table.GetNext(i)) {
        std::string_view const candidate(table.GetKey(i) ? table.GetKey(i) : "");
        if (candidate.empty())
            continue;
        at = FindOperator(text, nSearched, candidate);
        if (at != std::string_view::npos) {
            key = candidate;
            replacement = table.GetValue(i) ? table.GetValue(i) : "";
            break;
        }
    }
    int const nNumber = RUV::IsObjectAddress(m_pObject) ? m_pObject->GetObjNumber() : 0;
    if (at == std::string_view::npos) {
        RUV_LOG_ERROR("Failed to adjust appearance stream of annotation: {:d}.", nNumber);
        return;
    }
    RUV_LOG_INFO("Color operator replacement: {} -> {}.", key, replacement);
    CFile* const pFile = RUV::IsObjectAddress(m_pObject) ? m_pObject->GetFile() : nullptr;
    CObjectPtr const pNew = pFile ? pFile->CreateObject(0, 0, eObjStmCategoryNone) : CObjectPtr();
    if (!RUV::IsObjectAddress(pNew.get())) {
        RUV_LOG_ERROR("Failed to create PDF object.");
        return;
    }
    {
        CByteStreamPtr const pWriter = pNew->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pWriter.IsValid()) {
            RUV_LOG_ERROR("Failed to create 'FlateDecode' encode filter.");
            return;
        }
        auto const write = [&pWriter](char const* p, size_t n) {
            if (n)
                pWriter->Write(reinterpret_cast<unsigned char const*>(p), n);
        };
        write(head, at);
        write(replacement.data(), replacement.size());
        write(head + at + key.size(), nHead - at - key.size());
        unsigned char chunk[256];
        for (;;) {
            uint64_t const n = pData->Read(chunk, sizeof chunk);
            if (n == 0)
                break;
            pWriter->Write(chunk, n);
        }
        // Releasing the writer completes the compressed data.
    }
    for (int i = pAppearance->GetBegin(); i != pAppearance->GetEnd(); i = pAppearance->GetNext(i)) {
        char const* const szKey = pAppearance->GetKey(i);
        // The new stream's own length and filter stand.
        if (!szKey || !std::strcmp(szKey, "AS") || !std::strcmp(szKey, "Filter") || !std::strcmp(szKey, "DecodeParms") ||
            !std::strcmp(szKey, "Length"))
            continue;
        pNew->AddEntry(szKey, pAppearance->GetValue(i));
    }
    // A direct appearance stays direct; a state's is replaced for that state.
    bool const bDirect = m_direct.m_apStreams[eAnnotAPNormal].get() == pAppearance.get();
    SetAppearance(eAnnotAPNormal, bDirect ? nullptr : szState, pNew);
}

void CMarkupAnnotation::SetMinimumBoundingRectangle(RUV::CRect const& rect, RUV::CTransformMatrix const& m1,
                                                    RUV::CTransformMatrix const& m2)
{
    RUV::CQuadPoints quad(rect, m1);
    quad.SetHull();
    RUV::CRect const b1 = quad.hull;
    double const w = m_rect.right - m_rect.left;
    double const h = m_rect.top - m_rect.bottom;
    double const b1w = b1.right - b1.left;
    double const b1h = b1.top - b1.bottom;
    double const sx = b1w != 0 ? w / b1w : 0;
    double const sy = b1h != 0 ? h / b1h : 0;
    quad.Transform(m2);
    quad.SetHull();
    RUV::CRect const b2 = quad.hull;
    double const nw = (b2.right - b2.left) * sx;
    double const nh = (b2.top - b2.bottom) * sy;
    double const x1 = m_rect.left + w / 2 - nw / 2;
    double const y1 = m_rect.bottom + h / 2 - nh / 2;
    m_rect = CRect(x1, y1, x1 + nw, y1 + nh);
}

// ---------------------------------------------------------------------------------------
// Generic markup annotations

CGenericMarkupAnnotation::CGenericMarkupAnnotation(char const* szSubtype, TPDFAnnotation type)
    : CMarkupAnnotation(szSubtype), m_type(type)
{
}

CGenericMarkupAnnotation::~CGenericMarkupAnnotation() = default;

bool CGenericMarkupAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    m_bModified = false;
    return true;
}

PDF::CObject* CGenericMarkupAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    return CMarkupAnnotation::Store(pDocument);
}

// ---------------------------------------------------------------------------------------
// Pop-ups

CPopupAnnotation::CPopupAnnotation() : CAnnotation("Popup") {}

CPopupAnnotation::~CPopupAnnotation()
{
    CMarkupAnnotation* const pParent = m_pParent.get();
    if (!pParent)
        return;
    if (pParent->m_pPopup == this)
        pParent->m_pPopup = nullptr;
    if (CDocument* pDocument = pParent->GetDocument()) {
        PDF::CObject* const pStored = Store(pDocument);
        if (RUV::IsObjectAddress(pStored))
            pParent->m_pPendingPopup = CObjectPtr(pStored);
    }
    m_pParent = nullptr;
}

void CPopupAnnotation::ReleaseLinks() noexcept
{
    if (CMarkupAnnotation* pParent = m_pParent.get())
        if (pParent->m_pPopup == this)
            pParent->m_pPopup = nullptr;
    m_pParent = nullptr;
    m_aLinked.clear();
}

bool CPopupAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CAnnotation::Load(pObject, pPage))
        return false;
    CAutoDatePause const autoDatePause(*this);
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    if (RUV::IsObjectAddress(pDictionary->GetEntry("Parent").get()))
        SAnnotationLinks::Link(this, m_aLinked, [this] { ResolveParent(); });
    else
        SetParent(nullptr);
    m_bOpen = pDictionary->GetEntry("Open")->GetBooleanValue();
    m_bModified = false;
    return true;
}

void CPopupAnnotation::ResolveParent()
{
    if (!RUV::IsObjectAddress(m_pObject))
        return;
    CObjectPtr const pParent = CObjectPtr(m_pObject)->GetEntry("Parent");
    SAnnotationLinks::SResolved const resolved = SAnnotationLinks::Resolve(pParent.get(), *this, m_pPage, m_pDocument);
    bool const bModified = m_bModified;
    bool const bDateDue = m_bDateDue;
    SetParent(dynamic_cast<CMarkupAnnotation*>(resolved.p));
    m_bModified = bModified;
    m_bDateDue = bDateDue;
}

PDF::CObject* CPopupAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    pDictionary->DeleteEntry("Parent");
    pDictionary->DeleteEntry("Open");
    if (m_pParent) {
        PDF::CObject* const pParent = m_pParent->Store(pDocument);
        if (RUV::IsObjectAddress(pParent) && pParent->GetObjNumber() > 0)
            pDictionary->AddEntry("Parent", CObjectPtr(pParent));
    }
    if (m_bOpen)
        pDictionary->AddEntry("Open", CObjectPtr(new CBooleanObject(true)));
    m_bModified = false;
    return pDictionary;
}

void CPopupAnnotation::SetParent(CMarkupAnnotation* pParent)
{
    if (CMarkupAnnotation* pOld = m_pParent.get()) {
        if (RUV::IsObjectAddress(pOld->m_pPendingPopup.get()) || pOld->m_pPopup)
            pOld->MarkChanged();
        pOld->m_pPopup = nullptr;
        pOld->m_pPendingPopup = CObjectPtr();
    }
    if (pParent) {
        if (!pParent->IsOwnPopup(this))
            pParent->MarkChanged();
        pParent->m_pPopup = this;
        pParent->m_pPendingPopup = CObjectPtr();
    }
    // The old parent goes last: it may hold the last reference to this pop-up.
    RUV::CObjectPtr<CMarkupAnnotation> const pOld = std::move(m_pParent);
    m_pParent = pParent;
    m_bModified = true;
}

void CPopupAnnotation::SetOpen(bool bOpen)
{
    m_bOpen = bOpen;
    m_bModified = true;
}

namespace {

// Code that links these classes gets the factory with them, as with the other subtypes.
struct SMarkupInstaller {
    SMarkupInstaller() noexcept { InstallAnnotationClasses(); }
} const g_markupInstaller;

} // namespace

} // namespace PDF
