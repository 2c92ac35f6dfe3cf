// Signature fields: the class of a field, the walk over the form's field tree, the sort
// order, names, widgets and pages.
#include <rudadu/signature/pdfsignaturefield.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace PDF::PDFSIG {

namespace {

// Field trees and parent chains deeper than this are taken as broken: the walk stops
// there rather than running the stack down.
constexpr int kMaxTreeDepth = 256;

using TFieldPtr = RUV::CObjectPtr<CSignatureField>;

// The same PDF object: one indirect object, or one direct object.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    // A null handle matches nothing, not even another null, so an empty array slot is never taken
    // for a missing widget.
    if (!a || !b)
        return false;
    if (a.get() == b.get())
        return true;
    // Two handles to one indirect object need not share a pointer, so number, generation and file
    // are compared as well. Objects without a positive number can match only by pointer.
    int const nNumber = a->GetObjNumber();
    return nNumber > 0 && nNumber == b->GetObjNumber() && a->GetGenNumber() == b->GetGenNumber() &&
           a->GetFile() == b->GetFile();
}

// Declared ahead because the two walkers call each other.
void WalkFields(TSignatureFieldArray& list, CObjectPtr const& pNode, CDocument* pDocument, int nDepth);

// Expects an array; both callers test that first. Elements are visited in array order, which fixes
// the order in which fields enter the list.
void WalkArray(TSignatureFieldArray& list, CObjectPtr const& pArray, CDocument* pDocument, int nDepth)
{
    int const nSize = pArray->GetSize();
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pElement = pArray->GetAt(i);
        if (!pElement)
            continue;
        // WalkFields locks a dictionary while its kids are walked, so a locked element here is one
        // of its own ancestors. Following it would recurse without end; skipping it still lets the
        // remaining siblings be read.
        if (pElement->IsLocked()) {
            RUV_LOG_INFO("Cyclic reference detected in form field hierarchy.");
            continue;
        }
        WalkFields(list, pElement, pDocument, nDepth);
    }
}

// Takes a field dictionary or an array of them and ignores other kinds of object. One step from a
// field to its kids costs two levels, one for the Kids array and one for its elements: fields at
// depth 0 have kids at depth 2, so the limit of 256 admits 128 nested generations below the roots.
void WalkFields(TSignatureFieldArray& list, CObjectPtr const& pNode, CDocument* pDocument, int nDepth)
{
    if (!pNode)
        return;
    if (nDepth > kMaxTreeDepth) {
        RUV_LOG_ERROR("Form field hierarchy is deeper than {:d} levels.", kMaxTreeDepth);
        return;
    }
    if (pNode->IsArray()) {
        WalkArray(list, pNode, pDocument, nDepth + 1);
        return;
    }
    if (!pNode->IsDictionary())
        return;
    // Only an FT entry on the node itself counts; one inherited from a parent is not looked up.
    // The kids are walked even after a match, so a parent is listed ahead of any kid with its own
    // FT.
    if (pNode->GetEntry("FT")->NameIs("Sig"))
        list.Add(CSignatureField::Create(pDocument, pNode));
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (pKids) {
        CObjectLockGuard const hold(pNode, false);
        WalkFields(list, pKids, pDocument, nDepth + 1);
    }
}

// Appends the partial names of the node's ancestors and of the node.
void AppendFieldName(CObjectPtr const& pNode, TText& name, int nDepth)
{
    // The recursion climbs to the root before anything is appended, so names come out from the top
    // down: a root "form" with a kid "sig1" yields "form.sig1".
    CObjectPtr const pParent = pNode->GetEntry("Parent");
    if (pParent) {
        if (pParent->IsLocked() || nDepth > kMaxTreeDepth)
            return;
        CObjectLockGuard const hold(pParent, false);
        AppendFieldName(pParent, name, nDepth + 1);
    }
    CObjectPtr const pT = pNode->GetEntry("T");
    // A node without a usable partial name adds neither text nor period, so unnamed levels leave
    // no gap such as "form..sig1".
    if (!pT->IsString())
        return;
    CTextString const text(pT->GetStringValue());
    unsigned short const* szText = text.GetUnicode();
    if (!szText || !*szText)
        return;
    if (!name.empty())
        name += static_cast<unsigned short>(u'.');
    name.Append(szText);
}

bool AnnotsHold(CObjectPtr const& pPage, CObjectPtr const& pWidget)
{
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    int const nSize = pAnnots->GetSize();
    for (int i = 0; i < nSize; ++i)
        if (SameObject(pAnnots->GetAt(i), pWidget))
            return true;
    return false;
}

// Puts signed fields before unsigned ones. Signed fields follow the position of their signature
// value in the file, which LoadSignatures depends on when it hands out validation times; unsigned
// fields follow their names.
int Compare(CSignatureField* pA, CSignatureField* pB)
{
    auto* const pSignedA = dynamic_cast<CSignedSignatureField*>(pA);
    auto* const pSignedB = dynamic_cast<CSignedSignatureField*>(pB);
    if (pSignedA && pSignedB) {
        // The key is the offset just after the first signed range: a range starting at 0 with
        // length 840 gives 840. A field whose byte range is unusable gets 0.
        auto gapStart = [](CSignedSignatureField* p) -> long long {
            long long const* pRange = p->GetByteRange();
            return pRange ? pRange[0] + pRange[1] : 0;
        };
        long long const a = gapStart(pSignedA);
        long long const b = gapStart(pSignedB);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (pSignedA)
        return -1;
    if (pSignedB)
        return 1;
    TText const nameA = pA->GetFieldName();
    TText const nameB = pB->GetFieldName();
    // Names compare by 16-bit unit, not by numeric value: "Sig10" sorts before "Sig2" because "1"
    // is less than "2". When one name begins the other, the shorter comes first.
    uint64_t const nCommon = std::min(nameA.size(), nameB.size());
    for (uint64_t i = 0; i < nCommon; ++i)
        if (nameA[i] != nameB[i])
            return nameA[i] < nameB[i] ? -1 : 1;
    return nameA.size() < nameB.size() ? -1 : (nameA.size() > nameB.size() ? 1 : 0);
}

} // namespace

// Has the form that qsort expects: each argument points to an array element that is itself a field
// pointer, hence the double indirection.
int signaturefields_comp(void const* pFirst, void const* pSecond)
{
    return Compare(*static_cast<CSignatureField* const*>(pFirst), *static_cast<CSignatureField* const*>(pSecond));
}

// Collects fields from any node of the tree, in tree order. Unlike CSignatureField::LoadSignatures
// it neither sorts them nor sets validation times.
void LoadSignatures(TSignatureFieldArray& list, CObjectPtr const& pNode, CDocument* pDocument)
{
    WalkFields(list, pNode, pDocument, 0);
}

// Appends to the name passed in without clearing it; text already there is joined to the first
// partial name with a period.
void DoGetFieldName(CObjectPtr const& pNode, TText& name)
{
    if (pNode)
        AppendFieldName(pNode, name, 0);
}

bool CSignatureExtensions::GetSignatureDescription(RUV::CObjectPtr<CSignatureField> const& pField, TText& description,
                                                   char cQuote)
{
    // The quote is one byte, widened with its sign as the messages always had it.
    auto const quote = static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(cQuote)));
    auto append = [&description](char const* szText) {
        for (; *szText; ++szText)
            description += static_cast<unsigned short>(static_cast<unsigned char>(*szText));
    };
    auto appendName = [&](TText const& name) {
        description += quote;
        description.Append(name.data(), name.size());
        description += quote;
    };
    // Any earlier text is discarded. With an apostrophe as the quote the result reads like
    // "document signature of 'Ann'", or "signature form field 'form.sig1'" for an unsigned field.
    description = TText();
    auto* const pSigned = dynamic_cast<CSignedSignatureField*>(pField.get());
    char const* szKind = nullptr;
    if (dynamic_cast<CDocumentSignature*>(pField.get()))
        szKind = "document signature";
    else if (dynamic_cast<CCertificationSignature*>(pField.get()))
        szKind = "document certification (MDP) signature";
    else if (dynamic_cast<CDocumentTimeStamp*>(pField.get()))
        szKind = "document time-stamp";
    if (szKind && pSigned) {
        append(szKind);
        // The first call may read and decode the signature value from the file to find the signer.
        // Without a name the description is just the kind.
        TText const& name = pSigned->GetName();
        if (!name.empty()) {
            append(" of ");
            appendName(name);
        }
        return true;
    }
    append("signature form field ");
    appendName(pField->GetFieldName());
    return true;
}

CSignatureField::CSignatureField(CObjectPtr const& pField) : m_pField(pField) {}

CSignatureField::~CSignatureField() = default;

// The order of the tests decides the class: no V dictionary means unsigned, then time-stamp, then
// certification, and everything else is a document signature. A time-stamp that also has a DocMDP
// reference therefore stays a time-stamp.
CSignatureField* CSignatureField::Create(CDocument* pDocument, CObjectPtr const& pField)
{
    CObjectPtr const pV = pField->GetEntry("V");
    if (!pV->IsDictionary())
        return new CSignatureField(pField);
    if (pV->GetEntry("SubFilter")->NameIs("ETSI.RFC3161") && !pV->GetEntry("Type")->NameIs("DocTimeStamp")) {
        if (pV->GetEntry("Type"))
            RUV_LOG_ERROR("Invalid /Type field for ETSI.RFC3161 signature. Repairing.");
        // This changes the loaded signature dictionary, so later readers of V see the new Type
        // too. A missing Type is filled in without a log entry.
        pV->AddEntry("Type", CObjectPtr(new CNameObject("DocTimeStamp")));
        return new CDocumentTimeStamp(pField, pDocument);
    }
    if (pV->GetEntry("Type")->NameIs("DocTimeStamp"))
        return new CDocumentTimeStamp(pField, pDocument);
    CObjectPtr const pReference = pV->GetEntry("Reference");
    if (pReference->IsArray()) {
        int const nSize = pReference->GetSize();
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pElement = pReference->GetAt(i);
            // The first DocMDP reference decides; later ones are not examined. A missing P is
            // passed on as 0.
            if (pElement->GetEntry("TransformMethod")->NameIs("DocMDP")) {
                CObjectPtr const pP = pElement->GetEntry("TransformParams")->GetEntry("P");
                return new CCertificationSignature(pField, pDocument, pP ? pP->GetIntegerValue() : 0);
            }
        }
    }
    return new CDocumentSignature(pField, pDocument);
}

TSignatureFieldArray CSignatureField::LoadSignatures(CDocument* pDocument)
{
    TSignatureFieldArray list;
    if (!pDocument)
        return list;
    CObjectPtr const pFields = pDocument->GetCatalog()->GetEntry("AcroForm")->GetEntry("Fields");
    if (!pFields->IsArray())
        return list;
    TSignatureFieldArray found;
    WalkArray(found, pFields, pDocument, 0);

    std::vector<CSignatureField*> order;
    order.reserve(static_cast<size_t>(found.size()));
    for (int i = 0; i < found.size(); ++i)
        order.push_back(found[i]);
    // Stability keeps fields that compare equal in the order of the tree walk.
    std::stable_sort(order.begin(), order.end(),
                     [](CSignatureField* a, CSignatureField* b) { return signaturefields_comp(&a, &b) < 0; });
    for (CSignatureField* pField : order)
        list.Add(pField);

    // Each signed field is checked at the time of the nearest later time-stamp, or now.
    RUV::CDate limit;
    limit.SetUTC();
    limit.millisecond = 0;
    // Walks from the last signature in the file to the first. For signature A, time-stamp T and
    // signature B in file order, B and T get the current time and A gets the time of T.
    for (int i = list.size() - 1; i >= 0; --i) {
        auto* const pSigned = dynamic_cast<CSignedSignatureField*>(list[i]);
        if (!pSigned)
            continue;
        // The limit is set before the field's own date is read, so a time-stamp is not checked at
        // its own time. An ordinary signature with an embedded time-stamp also lowers the limit
        // for those before it.
        pSigned->SetValidationInformationTime(limit);
        RUV::CDate date;
        bool bFromTimeStamp = false;
        if (pSigned->GetDate(date, &bFromTimeStamp) && bFromTimeStamp)
            limit = date;
    }
    return list;
}

TText CSignatureField::GetFieldName() const
{
    TText name;
    AppendFieldName(m_pField, name, 0);
    // A field whose widget kid carries a partial name of its own is not terminal: the
    // widget is the terminal field, and readers name the signature by it.
    CObjectPtr const pKids = m_pField->GetEntry("Kids");
    int const nKids = pKids->IsArray() ? pKids->GetSize() : 0;
    for (int i = 0; i < nKids; ++i) {
        CObjectPtr const pKid = pKids->GetAt(i);
        if (!pKid->GetEntry("Subtype")->NameIs("Widget") || !pKid->GetEntry("P"))
            continue;
        CObjectPtr const pT = pKid->GetEntry("T");
        // A kid with its own FT is a field in its own right, so its name is not added here.
        if (pT->IsString() && !pKid->GetEntry("FT")) {
            CTextString const text(pT->GetStringValue());
            unsigned short const* szText = text.GetUnicode();
            if (szText && *szText) {
                if (!name.empty())
                    name += static_cast<unsigned short>(u'.');
                name.Append(szText);
            }
        }
        // Only the first widget kid that has a page entry is considered, named or not.
        break;
    }
    return name;
}

// The widget is either the field itself or the first widget kid with a page entry. A failed search
// is not remembered and runs again on the next call.
CObjectPtr CSignatureField::GetWidget() const
{
    if (m_pWidget)
        return m_pWidget;
    if (m_pField->GetEntry("Subtype")->NameIs("Widget")) {
        m_pWidget = m_pField;
        return m_pWidget;
    }
    CObjectPtr const pKids = m_pField->GetEntry("Kids");
    if (pKids->IsArray()) {
        int const nKids = pKids->GetSize();
        if (nKids != 1)
            RUV_LOG_ERROR("Signature form field with {:d} kids.", nKids);
        for (int i = 0; i < nKids; ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            if (pKid->GetEntry("Subtype")->NameIs("Widget") && pKid->GetEntry("P")) {
                m_pWidget = pKid;
                return m_pWidget;
            }
        }
    }
    return CObjectPtr();
}

bool CSignatureField::IsVisible() const
{
    CRect const rect(GetWidget()->GetEntry("Rect"));
    // A difference that is not a number counts as a size.
    double const dWidth = rect.right - rect.left;
    double const dHeight = rect.top - rect.bottom;
    return !(dWidth == 0.0) && !(dHeight == 0.0);
}

// Pages count from 1, and 0 means unknown. The first answer is kept, failures included, so a later
// call with another document returns the same number.
int CSignatureField::GetPageNo(CDocument* pDocument)
{
    if (m_bPageKnown)
        return m_nPageNo;
    m_bPageKnown = true;
    m_nPageNo = 0;
    CObjectPtr const pWidget = GetWidget();
    CBTree* const pTree = pDocument ? pDocument->GetPageTree() : nullptr;
    CObjectPtr const pPage = pWidget->GetEntry("P");
    if (pPage) {
        // The page named by the widget counts only if its Annots list the widget; otherwise the
        // result is 0 and no other page is tried.
        if (AnnotsHold(pPage, pWidget)) {
            m_nPageNo = pTree ? pTree->GetPage(pPage) : 0;
            if (m_nPageNo == 0)
                RUV_LOG_ERROR("Page object of signature field not found in page tree.");
        } else {
            RUV_LOG_ERROR("Annotation of signature field not found.");
        }
        return m_nPageNo;
    }
    if (pWidget && pTree) {
        // Without a page entry the pages are scanned from last to first, so the highest page
        // number wins.
        for (int nPage = pTree->GetPageCount(); nPage >= 1; --nPage) {
            if (AnnotsHold(pTree->GetPage(nPage), pWidget)) {
                m_nPageNo = nPage;
                return m_nPageNo;
            }
        }
    }
    RUV_LOG_ERROR("Page object of signature field not found.");
    return m_nPageNo;
}

// Returns the bytes of the parsed string, whereas GetContentsStream reads the file. On failure the
// result is empty, and the next call tries again.
std::vector<unsigned char> const& CSignatureField::GetContents()
{
    if (!m_contents.empty())
        return m_contents;
    CObjectPtr const pV = m_pField->GetEntry("V");
    if (!pV) {
        RUV_LOG_ERROR("V dictionary key is not present.");
        return m_contents;
    }
    CObjectPtr const pContents = pV->GetEntry("Contents");
    if (!pContents) {
        RUV_LOG_ERROR("Contents dictionary key is not present.");
        return m_contents;
    }
    if (!pContents->IsString()) {
        RUV_LOG_ERROR("Signature dictionary key contents is not a string.");
        return m_contents;
    }
    CString const& value = pContents->GetStringValue();
    unsigned char const* const pBytes = value.GetData();
    if (pBytes && value.GetLength() > 0)
        m_contents.assign(pBytes, pBytes + value.GetLength());
    return m_contents;
}

} // namespace PDF::PDFSIG
