// Changes after a signature that its signer locked: the DocMDP permissions of a
// certification signature and the FieldMDP locks of any signature. The revision the
// signature covers is opened on its own and compared with the document as it is now,
// object by object: every object whose cross-reference entry differs must be explained
// by a change that the permissions allow (form filling, signing, document time-stamps,
// validation data, annotations), else the signature's validity becomes invalid with a
// text saying what was changed. Work is bounded by the objects that changed and the
// page tree.
#include <libsign/validation/signaturevalidation.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace SIGVAL {

namespace {

using PDF::CObjectPtr;

// Bounds of the walks over objects that did not change.
constexpr std::size_t c_nMaxPages = 1u << 20;
constexpr std::size_t c_nMaxTreeNodes = 1u << 20;
constexpr int c_nMaxDepth = 64;
// Changes named in one finding.
constexpr std::size_t c_nMaxNamed = 16;

unsigned short const* U(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->GetType() != PDF::CObject::eNull;
}

// The number of an indirect object, 0 for a direct one.
int NumberOf(CObjectPtr const& p)
{
    return IsSet(p) && p->IsReference() ? p->GetObjNumber() : 0;
}

TText Utf16(char const* sz)
{
    TText text;
    for (; sz && *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

TText TextOf(CObjectPtr const& p)
{
    if (!IsSet(p) || !p->IsString())
        return TText();
    PDF::CTextString const text(p->GetStringValue());
    unsigned short const* const sz = text;
    return TText(sz ? sz : Utf16("").data());
}

TText FullName(CObjectPtr const& pField)
{
    TText name;
    PDF::PDFSIG::DoGetFieldName(pField, name);
    return name;
}

bool SameBytes(PDF::CString const& a, PDF::CString const& b)
{
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetLength())) == 0);
}

bool SameName(CObjectPtr const& a, CObjectPtr const& b)
{
    char const* const szA = a->GetName();
    char const* const szB = b->GetName();
    return szA && szB && std::strcmp(szA, szB) == 0;
}

// Direct values compared in full; indirect ones by their numbers (what they hold is judged
// where they changed).
bool SameValue(CObjectPtr const& a, CObjectPtr const& b, int nDepth = 0)
{
    bool const bSetA = IsSet(a);
    bool const bSetB = IsSet(b);
    if (!bSetA || !bSetB)
        return bSetA == bSetB;
    if (a->IsReference() || b->IsReference())
        return a->IsReference() && b->IsReference() && a->GetObjNumber() == b->GetObjNumber() &&
               a->GetGenNumber() == b->GetGenNumber();
    if (nDepth > c_nMaxDepth || a->GetType() != b->GetType())
        return false;
    switch (a->GetType()) {
    case PDF::CObject::eBoolean:
        return a->GetBooleanValue() == b->GetBooleanValue();
    case PDF::CObject::eInteger:
        return a->Tell() == b->Tell();
    case PDF::CObject::eReal:
        return a->GetRealValue() == b->GetRealValue();
    case PDF::CObject::eString:
        return SameBytes(a->GetStringValue(), b->GetStringValue());
    case PDF::CObject::eName:
        return SameName(a, b);
    case PDF::CObject::eArray: {
        int const n = a->GetSize();
        if (n != b->GetSize())
            return false;
        for (int i = 0; i < n; ++i)
            if (!SameValue(a->GetAt(i), b->GetAt(i), nDepth + 1))
                return false;
        return true;
    }
    case PDF::CObject::eDictionary:
    case PDF::CObject::eStream: {
        int nCount = 0;
        for (int i = a->GetBegin(); i != a->GetEnd(); i = a->GetNext(i)) {
            char const* const szKey = a->GetKey(i);
            if (!szKey)
                continue;
            CObjectPtr const pValue = a->GetValue(i);
            if (!IsSet(pValue))
                continue;
            ++nCount;
            if (!SameValue(pValue, b->GetEntry(szKey), nDepth + 1))
                return false;
        }
        int nOther = 0;
        for (int i = b->GetBegin(); i != b->GetEnd(); i = b->GetNext(i))
            if (b->GetKey(i) && IsSet(b->GetValue(i)))
                ++nOther;
        return nCount == nOther;
    }
    default:
        return true;
    }
}

// The keys whose values differ between two dictionaries, in byte order (a dictionary's own
// order of keys is no order the findings could keep from run to run).
std::vector<std::string> ChangedKeys(CObjectPtr const& a, CObjectPtr const& b)
{
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (CObjectPtr const& p : {a, b}) {
        if (!IsSet(p))
            continue;
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
            char const* const szKey = p->GetKey(i);
            if (!szKey || !seen.insert(szKey).second)
                continue;
            if (!SameValue(IsSet(a) ? a->GetEntry(szKey) : CObjectPtr(), IsSet(b) ? b->GetEntry(szKey) : CObjectPtr()))
                keys.emplace_back(szKey);
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The decoded data of two streams, read side by side.
bool SameData(CObjectPtr const& a, CObjectPtr const& b)
{
    PDF::CByteStreamPtr const pA = a->GetDecodedStream();
    PDF::CByteStreamPtr const pB = b->GetDecodedStream();
    if (!pA || !pB)
        return !pA && !pB;
    if (!pA->Reset() || !pB->Reset())
        return false;
    std::vector<unsigned char> bufferA(8192), bufferB(8192);
    for (;;) {
        uint64_t const nA = pA->Read(bufferA.data(), bufferA.size());
        uint64_t nB = 0;
        while (nB < nA) {
            uint64_t const n = pB->Read(bufferB.data() + nB, nA - nB);
            if (n == 0)
                break;
            nB += n;
        }
        if (nA != nB || std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(nA)) != 0)
            return false;
        if (nA == 0)
            return pB->Read(bufferB.data(), 1) == 0;
    }
}

// Two indirect objects hold the same thing: the same value, for streams the same
// dictionary (up to the encoding) and the same decoded data.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    if (!IsSet(a) || !IsSet(b))
        return IsSet(a) == IsSet(b);
    if (a->IsStream() != b->IsStream())
        return false;
    if (!a->IsStream())
        return SameValue(a->GetValueObject(), b->GetValueObject());
    for (std::string const& key : ChangedKeys(a, b))
        if (key != "Length" && key != "Filter" && key != "DecodeParms")
            return false;
    return SameData(a, b);
}

// The flags of a field, 0 when absent.
long long FlagsOf(CObjectPtr const& p)
{
    return IsSet(p) && p->GetType() == PDF::CObject::eInteger ? p->Tell() : 0;
}

// Keys of a field or widget that only change how it is shown: its appearances, their state,
// the characteristics and border they are drawn with, the text style and the tooltip. A
// flags entry written again with the same value (form fillers add /Ff 0) changes nothing.
bool IsPresentationKey(std::string const& key, CObjectPtr const& a, CObjectPtr const& b)
{
    if (key == "Ff")
        return FlagsOf(a) == FlagsOf(b);
    return key == "AP" || key == "AS" || key == "MK" || key == "DA" || key == "BS" || key == "TU";
}

bool IsType(CObjectPtr const& p, char const* szKey, char const* szName)
{
    return IsSet(p) && p->GetEntry(szKey)->NameIs(szName);
}

// A field's type, inherited through its parents.
bool IsSignatureField(CObjectPtr const& pField)
{
    CObjectPtr p = pField;
    for (int i = 0; i < c_nMaxDepth && IsSet(p); ++i, p = p->GetEntry("Parent")) {
        CObjectPtr const pType = p->GetEntry("FT");
        if (IsSet(pType))
            return pType->NameIs("Sig");
    }
    return false;
}

bool IsTimeStampValue(CObjectPtr const& pValue)
{
    return IsType(pValue, "Type", "DocTimeStamp") || IsType(pValue, "SubFilter", "ETSI.RFC3161");
}

bool IsNumber(CObjectPtr const& p)
{
    return IsSet(p) && (p->GetType() == PDF::CObject::eInteger || p->GetType() == PDF::CObject::eReal);
}

double NumberValue(CObjectPtr const& p)
{
    return p->GetType() == PDF::CObject::eInteger ? static_cast<double>(p->Tell()) : p->GetRealValue();
}

// An appearance that paints something: a stream with data, or states of which one is.
bool PaintsSomething(CObjectPtr const& pAppearance, int nDepth = 0)
{
    if (!IsSet(pAppearance) || nDepth > 2)
        return false;
    if (pAppearance->IsStream()) {
        PDF::CByteStreamPtr const pData = pAppearance->GetDecodedStream();
        unsigned char c = 0;
        return pData && pData->Reset() && pData->Read(&c, 1) == 1;
    }
    if (!pAppearance->IsDictionary())
        return false;
    for (int i = pAppearance->GetBegin(); i != pAppearance->GetEnd(); i = pAppearance->GetNext(i))
        if (PaintsSomething(pAppearance->GetValue(i), nDepth + 1))
            return true;
    return false;
}

// A widget that a viewer draws on its page: an area, not hidden, an appearance with content.
bool IsVisibleWidget(CObjectPtr const& pWidget)
{
    if (!IsSet(pWidget) || !pWidget->IsDictionary())
        return false;
    CObjectPtr const pRect = pWidget->GetEntry("Rect");
    if (!IsSet(pRect) || !pRect->IsArray() || pRect->GetSize() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!IsNumber(pRect->GetAt(i)))
            return false;
    double const w = NumberValue(pRect->GetAt(2)) - NumberValue(pRect->GetAt(0));
    double const h = NumberValue(pRect->GetAt(3)) - NumberValue(pRect->GetAt(1));
    // Hidden (2) and NoView (32).
    if (w == 0 || h == 0 || (FlagsOf(pWidget->GetEntry("F")) & (2 | 32)) != 0)
        return false;
    CObjectPtr const pAppearance = pWidget->GetEntry("AP");
    return IsSet(pAppearance) && pAppearance->IsDictionary() && PaintsSomething(pAppearance->GetEntry("N"));
}

// Keys of a widget that belong to its field (a widget may be its field too): what the
// field is and does, which annotation rights do not change.
bool IsFieldKey(std::string const& key)
{
    static char const* const kKeys[] = {"FT", "T", "Ff", "V", "DV", "Kids", "Parent", "Opt", "TI", "MaxLen",
                                        "Lock", "SV", "A", "AA", "Subtype", "Type", "RV", "DS"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](char const* sz) { return key == sz; });
}

// Which form fields a FieldMDP transform or a field lock freezes.
struct SLock {
    enum TAction { eAll, eInclude, eExclude } action = eAll;
    std::vector<TText> fields;

    bool Covers(TText const& name) const
    {
        bool bListed = false;
        for (TText const& field : fields)
            if (field == name)
                bListed = true;
        return action == eAll || (action == eInclude) == bListed;
    }
};

bool ReadLock(CObjectPtr const& pParams, SLock& lock)
{
    if (!IsSet(pParams) || !pParams->IsDictionary())
        return false;
    CObjectPtr const pAction = pParams->GetEntry("Action");
    if (pAction->NameIs("All"))
        lock.action = SLock::eAll;
    else if (pAction->NameIs("Include"))
        lock.action = SLock::eInclude;
    else if (pAction->NameIs("Exclude"))
        lock.action = SLock::eExclude;
    else
        return false;
    CObjectPtr const pFields = pParams->GetEntry("Fields");
    for (int i = 0; IsSet(pFields) && i < pFields->GetSize(); ++i)
        lock.fields.push_back(TextOf(pFields->GetAt(i)));
    return true;
}

// The comparison of the certified revision with the document as it is now.
class CChanges {
public:
    CChanges(PDF::CFile& before, PDF::CFile& now, int nPermissions, std::vector<SLock> locks)
        : m_before(before), m_now(now), m_nPermissions(nPermissions), m_locks(std::move(locks))
    {
    }

    // False when nothing changed at all (objects rewritten unchanged included).
    bool Run()
    {
        CollectChanged();
        // An update may consist of nothing but a trailer that names other objects (a catalog
        // kept hidden in the signed revision): no object changed, yet the document did.
        bool const bTrailer = TrailerChanged();
        if (m_changed.empty() && !bTrailer)
            return false;
        bool bAny = bTrailer;
        for (int n : m_changed) {
            if (Existed(n) && SameObject(Before(n), Now(n)))
                m_explained.insert(n);
            else
                bAny = true;
        }
        if (!bAny)
            return false;
        CheckTrailer();
        CheckPages();
        CheckRemaining();
        return true;
    }

    // The changes that the permissions forbid, joined by "; "; empty when there is none.
    TText const& GetViolation() const noexcept { return m_violation; }
    std::size_t GetViolationCount() const noexcept { return m_seen.size(); }
    // Validation data (a security store) or a document time-stamp was added.
    bool AddedValidationData() const noexcept { return m_bValidationData; }
    // The document information, the XMP metadata or the catalog's version was changed.
    bool ChangedMetadata() const noexcept { return m_bMetadata; }

private:
    bool MayFillIn() const noexcept { return m_nPermissions >= 2; }
    bool MayAnnotate() const noexcept { return m_nPermissions >= 3; }

    // Every distinct change is named once, in the order found (bounded: a document with
    // thousands of changed objects gets the first ones and a count of the rest).
    void Forbid(TText const& text)
    {
        if (!m_seen.insert(text).second)
            return;
        if (m_seen.size() > c_nMaxNamed) {
            if (m_seen.size() == c_nMaxNamed + 1)
                m_violation += Utf16("; and more").data();
            return;
        }
        if (!m_violation.empty())
            m_violation += Utf16("; ").data();
        m_violation += text.data();
    }
    void Forbid(char const* sz) { Forbid(Utf16(sz)); }

    bool IsLocked(TText const& name) const
    {
        return !name.empty() &&
               std::any_of(m_locks.begin(), m_locks.end(), [&](SLock const& lock) { return lock.Covers(name); });
    }

    bool Changed(int n) const { return n > 0 && m_changed.count(n) != 0 && m_explained.count(n) == 0; }
    bool Existed(int n) { return n > 0 && m_before.GetXRefTable().GetEntry(n).m_type != PDF::CXRefTable::eFree; }
    CObjectPtr Before(int n) { return m_before.GetObject(n, m_before.GetXRefTable().GetEntry(n).m_nGeneration); }
    CObjectPtr Now(int n) { return m_now.GetObject(n, m_now.GetXRefTable().GetEntry(n).m_nGeneration); }
    void Explain(CObjectPtr const& p)
    {
        if (int const n = NumberOf(p))
            m_explained.insert(n);
    }

    void CollectChanged()
    {
        PDF::CXRefTable& before = m_before.GetXRefTable();
        PDF::CXRefTable& now = m_now.GetXRefTable();
        for (PDF::CXRefTable* pTable : {&now, &before}) {
            for (int n = pTable->GetNextEntryNumber(1); n < pTable->GetCount(); n = pTable->GetNextEntryNumber(n + 1)) {
                PDF::CXRefTable::CEntry const& a = before.GetEntry(n);
                PDF::CXRefTable::CEntry const& b = now.GetEntry(n);
                if (a.m_type == PDF::CXRefTable::eFree && b.m_type == PDF::CXRefTable::eFree)
                    continue;
                if (a.m_type != b.m_type || a.m_nOffset != b.m_nOffset || a.m_nGeneration != b.m_nGeneration)
                    m_changed.insert(n);
            }
        }
    }

    // Objects of a part that may change as a whole (validation data, metadata, a new
    // signature, an appearance): the objects below the new part that are new, or that
    // belonged to the part before, are explained. Objects the part shares with anything
    // else stay to be judged where they belong, and nothing below them is explained.
    void ExplainPart(CObjectPtr const& pNow, CObjectPtr const& pBefore)
    {
        if (!IsSet(pNow))
            return;
        std::unordered_set<int> before;
        Walk(pBefore, [&](int n) { return before.insert(n).second; });
        std::unordered_set<int> seen;
        Walk(pNow, [&](int n) {
            if (m_walked.count(n) != 0 || !seen.insert(n).second)
                return false;
            if (m_changed.count(n) != 0 && m_explained.count(n) == 0) {
                if (Existed(n) && (before.count(n) == 0 || m_shared.count(n) != 0))
                    return false;
                m_explained.insert(n);
            }
            // Unchanged or explained: no other part needs to walk it again.
            m_walked.insert(n);
            return true;
        });
    }

    // Whether an object below the root (itself included) changed and is not explained yet.
    bool ChangedBelow(CObjectPtr const& pRoot)
    {
        // Most comparisons have a few changes, all explained before the form's
        // appearances are looked at: no walk then.
        if (std::none_of(m_changed.begin(), m_changed.end(), [&](int n) { return Changed(n); }))
            return false;
        bool bChanged = false;
        std::unordered_set<int> seen;
        Walk(pRoot, [&](int n) {
            if (bChanged || !seen.insert(n).second)
                return false;
            bChanged = Changed(n);
            return !bChanged;
        });
        return bChanged;
    }

    // An appearance rewritten as part of a fill or an annotation edit. Its streams changed
    // in place are part of it only when nothing but appearances reaches them: a form
    // XObject that a page draws too, or a font of the page, stays to be judged as what it
    // is.
    void ExplainAppearance(CObjectPtr const& pNow, CObjectPtr const& pBefore)
    {
        std::vector<int> inPlace;
        std::unordered_set<int> seen;
        Walk(pNow, [&](int n) {
            if (!seen.insert(n).second)
                return false;
            if (Changed(n) && Existed(n))
                inPlace.push_back(n);
            return true;
        });
        if (!inPlace.empty()) {
            std::unordered_set<int> const& outside = ReachedOutsideAppearances();
            for (int n : inPlace)
                if (outside.count(n) != 0)
                    m_shared.insert(n);
        }
        ExplainPart(pNow, pBefore);
    }

    // The objects that the document reaches, now and in the signed revision, from its
    // trailer other than through the appearances of annotations; found once.
    std::unordered_set<int> const& ReachedOutsideAppearances()
    {
        if (m_bOutsideKnown)
            return m_outside;
        m_bOutsideKnown = true;
        for (PDF::CFile* pFile : {&m_now, &m_before}) {
            std::unordered_set<int> seen;
            WalkFrom({pFile->GetRootObject(), pFile->GetTrailer()->GetEntry("Info")}, false, [&](int n) {
                if (!seen.insert(n).second)
                    return false;
                m_outside.insert(n);
                return true;
            });
        }
        return m_outside;
    }

    // Every object below the root (not up the trees); onObject(n) says whether to go on
    // below the indirect object n.
    template <class F>
    static void Walk(CObjectPtr const& pRoot, F const& onObject)
    {
        WalkFrom({pRoot}, true, onObject);
    }

    // The same from several roots within one budget of nodes, and without the annotations'
    // appearances unless bAppearances.
    template <class F>
    static void WalkFrom(std::vector<CObjectPtr> stack, bool bAppearances, F const& onObject)
    {
        std::size_t nNodes = 0;
        while (!stack.empty() && nNodes < c_nMaxTreeNodes) {
            CObjectPtr const p = stack.back();
            stack.pop_back();
            if (!IsSet(p))
                continue;
            if (int const n = NumberOf(p); n != 0 && !onObject(n))
                continue;
            ++nNodes;
            if (p->IsArray()) {
                for (int i = 0; i < p->GetSize(); ++i)
                    stack.push_back(p->GetAt(i));
            } else if (p->IsDictionary() || p->IsStream()) {
                for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
                    char const* const szKey = p->GetKey(i);
                    if (szKey && std::strcmp(szKey, "Parent") != 0 && std::strcmp(szKey, "P") != 0 &&
                        (bAppearances || std::strcmp(szKey, "AP") != 0))
                        stack.push_back(p->GetValue(i));
                }
            }
        }
    }

    // --- Catalog, metadata, form -----------------------------------------------------------

    // The references of the trailer that decide what the document is.
    bool TrailerChanged()
    {
        for (char const* szKey : {"Root", "Encrypt", "Info"})
            if (!SameValue(m_before.GetTrailer()->GetEntry(szKey), m_now.GetTrailer()->GetEntry(szKey)))
                return true;
        return false;
    }

    void CheckTrailer()
    {
        CObjectPtr const pBefore = m_before.GetRootObject();
        CObjectPtr const pNow = m_now.GetRootObject();
        // Another catalog shows other pages, another form and other actions, whether or not
        // its objects were in the signed revision already.
        if (!SameValue(m_before.GetTrailer()->GetEntry("Root"), m_now.GetTrailer()->GetEntry("Root")) ||
            NumberOf(pBefore) != NumberOf(pNow))
            Forbid("the document catalog was replaced");
        if (!SameValue(m_before.GetTrailer()->GetEntry("Encrypt"), m_now.GetTrailer()->GetEntry("Encrypt")) &&
            Changed(NumberOf(m_now.GetTrailer()->GetEntry("Encrypt"))))
            Forbid("the encryption was changed");
        // The document information is metadata, as the XMP packet is.
        if (NumberOf(m_now.GetInfoObject()) != NumberOf(m_before.GetInfoObject()) ||
            Changed(NumberOf(m_now.GetInfoObject())))
            m_bMetadata = true;
        ExplainPart(m_now.GetInfoObject(), m_before.GetInfoObject());
        // The form is walked also under an unchanged catalog: filling in a field changes
        // the field alone.
        CheckCatalog(pBefore, pNow);
        if (NumberOf(pBefore) != NumberOf(pNow) || Changed(NumberOf(pNow)))
            Explain(pNow);
    }

    void CheckCatalog(CObjectPtr const& pBefore, CObjectPtr const& pNow)
    {
        for (std::string const& key : ChangedKeys(pBefore, pNow)) {
            CObjectPtr const a = pBefore->GetEntry(key.c_str());
            CObjectPtr const b = pNow->GetEntry(key.c_str());
            if (key == "AcroForm") {
                // Below.
            } else if (key == "DSS") {
                // Validation data may always be added.
                m_bValidationData = true;
                ExplainPart(b, a);
            } else if (key == "Metadata" || key == "Extensions" || key == "Version") {
                m_bMetadata = true;
                ExplainPart(b, a);
            } else if (key == "Pages") {
                Forbid("the page tree was replaced");
            } else {
                Forbid(Utf16(("the document catalog entry /" + key + " was changed").c_str()));
            }
        }
        CObjectPtr const pForm = pNow->GetEntry("AcroForm");
        if (IsSet(pForm))
            CheckForm(pBefore->GetEntry("AcroForm"), pForm);
        else if (IsSet(pBefore->GetEntry("AcroForm")))
            Forbid("the interactive form was removed");
        // Changed in place under an unchanged reference.
        for (char const* szKey : {"DSS", "Metadata", "Extensions"}) {
            CObjectPtr const b = pNow->GetEntry(szKey);
            if (SameValue(pBefore->GetEntry(szKey), b) && Changed(NumberOf(b))) {
                if (std::strcmp(szKey, "DSS") == 0)
                    m_bValidationData = true;
                else
                    m_bMetadata = true;
                ExplainPart(b, pBefore->GetEntry(szKey));
            }
        }
    }

    void CheckForm(CObjectPtr const& pBefore, CObjectPtr const& pNow)
    {
        if (SameValue(pBefore, pNow) && !Changed(NumberOf(pNow))) {
            CheckFields(pBefore->GetEntry("Fields"), pNow->GetEntry("Fields"), 0);
            return;
        }
        Explain(pNow);
        for (std::string const& key : ChangedKeys(pBefore, pNow)) {
            CObjectPtr const a = IsSet(pBefore) ? pBefore->GetEntry(key.c_str()) : CObjectPtr();
            CObjectPtr const b = pNow->GetEntry(key.c_str());
            if (key == "Fields") {
                // A new array: judged element by element below.
            } else if (key == "SigFlags" && (FlagsOf(a) & ~FlagsOf(b)) == 0) {
                // Signing sets SignaturesExist and AppendOnly; clearing them tells viewers
                // that the signatures need no care.
            } else if ((key == "DR" || key == "DA" || key == "NeedAppearances") && MayFillIn()) {
                ExplainPart(b, a);
            } else {
                Forbid(Utf16(("the interactive form entry /" + key + " was changed").c_str()));
            }
        }
        CObjectPtr const pFieldsBefore = IsSet(pBefore) ? pBefore->GetEntry("Fields") : CObjectPtr();
        CheckFields(pFieldsBefore, pNow->GetEntry("Fields"), 0);
    }

    // The kids of a node of the field tree (or the form's Fields).
    void CheckFields(CObjectPtr const& pBefore, CObjectPtr const& pNow, int nDepth)
    {
        if (nDepth > c_nMaxDepth)
            return;
        Explain(pNow);
        std::unordered_map<int, CObjectPtr> before;
        for (int i = 0; IsSet(pBefore) && i < pBefore->GetSize(); ++i)
            if (int const n = NumberOf(pBefore->GetAt(i)))
                before.emplace(n, pBefore->GetAt(i));
        std::unordered_set<int> kept;
        for (int i = 0; IsSet(pNow) && i < pNow->GetSize(); ++i) {
            CObjectPtr const pField = pNow->GetAt(i);
            int const n = NumberOf(pField);
            auto const it = before.find(n);
            if (n == 0 || it == before.end()) {
                AddedField(pField);
                continue;
            }
            kept.insert(n);
            CheckField(it->second, pField, nDepth);
        }
        for (auto const& [n, pField] : before)
            if (kept.count(n) == 0)
                Forbid(Join("the form field '", FullName(pField), "' was removed"));
    }

    void AddedField(CObjectPtr const& pField)
    {
        // Its widgets come with it to the pages: judged here, with the field.
        m_newWidgets.insert(NumberOf(pField));
        CObjectPtr const pKids = pField->GetEntry("Kids");
        for (int i = 0; IsSet(pKids) && i < pKids->GetSize(); ++i)
            m_newWidgets.insert(NumberOf(pKids->GetAt(i)));
        // A signature or time-stamp that shows on a page is no validation data: named with
        // its page, where its widget is found.
        if (IsSignatureField(pField)) {
            if (IsVisibleWidget(pField))
                m_visibleWidgets.insert(NumberOf(pField));
            for (int i = 0; IsSet(pKids) && i < pKids->GetSize(); ++i)
                if (IsVisibleWidget(pKids->GetAt(i)))
                    m_visibleWidgets.insert(NumberOf(pKids->GetAt(i)));
        }
        if (!IsSignatureField(pField)) {
            Forbid(Join("the form field '", FullName(pField), "' was added"));
            return;
        }
        // Signing; at every level a document time-stamp.
        if (!MayFillIn() && !IsTimeStampValue(pField->GetEntry("V"))) {
            Forbid(Join("the signature field '", FullName(pField), "' was added"));
            return;
        }
        if (IsTimeStampValue(pField->GetEntry("V")))
            m_bValidationData = true;
        ExplainPart(pField, CObjectPtr());
    }

    void CheckField(CObjectPtr const& pBefore, CObjectPtr const& pNow, int nDepth)
    {
        int const n = NumberOf(pNow);
        // A field that is its widget: its appearance is judged here, not again on its page.
        m_fields.insert(n);
        bool const bChanged = Changed(n);
        Explain(pNow);
        TText const name = FullName(pNow);
        bool const bSignature = IsSignatureField(pNow);
        bool bValueChanged = false;
        std::string forbidden;
        if (bChanged) {
            for (std::string const& key : ChangedKeys(pBefore, pNow)) {
                CObjectPtr const a = pBefore->GetEntry(key.c_str());
                CObjectPtr const b = pNow->GetEntry(key.c_str());
                if (key == "Kids")
                    continue;
                // The value and how it is shown; not what the field is (type, name, kids,
                // flags, actions).
                bool const bFill = key == "V" || IsPresentationKey(key, a, b);
                // An empty signature field being signed (or time-stamped).
                bool const bSign = bSignature && !IsSet(pBefore->GetEntry("V")) &&
                                   (key == "V" || key == "F" || key == "Lock" || key == "SV");
                bool const bTimeStamp = bSign && IsTimeStampValue(pNow->GetEntry("V"));
                // A field that is its widget too: its annotation entries (flags, rectangle,
                // border, page) are the widget's, which annotation rights let change.
                bool const bAnnotation =
                    MayAnnotate() && IsType(pNow, "Subtype", "Widget") && !IsFieldKey(key) && !IsLocked(name);
                if ((bFill && MayFillIn()) || (bSign && (MayFillIn() || bTimeStamp)) || bAnnotation) {
                    ExplainPart(b, a);
                    if (key == "V" || key == "AP" || key == "AS")
                        bValueChanged = true;
                } else {
                    forbidden += (forbidden.empty() ? "/" : ", /") + key;
                }
            }
        }
        if (!forbidden.empty())
            Forbid(Join("the form field '", name, "' was changed (" + forbidden + ")"));
        // An appearance or value changed in place under an unchanged reference.
        for (char const* szKey : {"AP", "V"}) {
            CObjectPtr const b = pNow->GetEntry(szKey);
            bool const bAppearance = std::strcmp(szKey, "AP") == 0;
            if (SameValue(pBefore->GetEntry(szKey), b) &&
                (bAppearance ? ChangedBelow(b) : Changed(NumberOf(b)))) {
                if (!MayFillIn())
                    Forbid(Join(bAppearance ? "the appearance of the form field '" : "the value of the form field '",
                                name, "' was changed"));
                if (bAppearance)
                    ExplainAppearance(b, pBefore->GetEntry(szKey));
                else
                    ExplainPart(b, pBefore->GetEntry(szKey));
                bValueChanged = true;
            }
        }
        if (bValueChanged) {
            // A signed field holds its signature: filling it in again is no filling in.
            if (bSignature && IsSet(pBefore->GetEntry("V")))
                Forbid(Join("the signed signature field '", name, "' was changed"));
            for (SLock const& lock : m_locks)
                if (lock.Covers(name))
                    Forbid(Join("the locked form field '", name, "' was changed"));
        }
        CObjectPtr const pKidsNow = pNow->GetEntry("Kids");
        CObjectPtr const pKidsBefore = pBefore->GetEntry("Kids");
        if (IsSet(pKidsNow) || IsSet(pKidsBefore)) {
            // Widgets of the field are judged with their pages; fields below it here.
            if (IsSet(pKidsNow) && pKidsNow->GetSize() > 0 && IsSet(pKidsNow->GetAt(0)->GetEntry("T")))
                CheckFields(pKidsBefore, pKidsNow, nDepth + 1);
            else if (!SameValue(pKidsBefore, pKidsNow) || Changed(NumberOf(pKidsNow)))
                Forbid(Join("the widgets of the form field '", name, "' were changed"));
            Explain(pKidsNow);
        }
    }

    // --- Pages -------------------------------------------------------------------------------

    // The pages in order and the nodes of the tree, walked from the catalog's Pages.
    static void PagesOf(CObjectPtr const& pRoot, std::vector<CObjectPtr>& pages, std::vector<CObjectPtr>& nodes)
    {
        std::vector<std::pair<CObjectPtr, int>> stack{{pRoot, 0}};
        std::unordered_set<int> seen;
        while (!stack.empty() && pages.size() < c_nMaxPages && nodes.size() < c_nMaxTreeNodes) {
            auto const [p, nDepth] = stack.back();
            stack.pop_back();
            if (!IsSet(p) || nDepth > c_nMaxDepth || (NumberOf(p) && !seen.insert(NumberOf(p)).second))
                continue;
            CObjectPtr const pKids = p->GetEntry("Kids");
            if (IsSet(pKids) && pKids->IsArray() && !IsType(p, "Type", "Page")) {
                nodes.push_back(p);
                for (int i = pKids->GetSize() - 1; i >= 0; --i)
                    stack.emplace_back(pKids->GetAt(i), nDepth + 1);
            } else {
                pages.push_back(p);
            }
        }
    }

    void CheckPages()
    {
        std::vector<CObjectPtr> pagesBefore, nodesBefore, pagesNow, nodesNow;
        PagesOf(m_before.GetRootObject()->GetEntry("Pages"), pagesBefore, nodesBefore);
        PagesOf(m_now.GetRootObject()->GetEntry("Pages"), pagesNow, nodesNow);
        if (pagesBefore.size() != pagesNow.size()) {
            Forbid("pages were added or removed");
            return;
        }
        // Nodes of the tree may be written again, never changed.
        std::unordered_map<int, CObjectPtr> nodes;
        for (CObjectPtr const& p : nodesBefore)
            nodes.emplace(NumberOf(p), p);
        for (CObjectPtr const& p : nodesNow) {
            int const n = NumberOf(p);
            if (!Changed(n))
                continue;
            auto const it = nodes.find(n);
            if (it == nodes.end() || !ChangedKeys(it->second, p).empty())
                Forbid("the page tree was changed");
            Explain(p);
        }
        for (std::size_t i = 0; i < pagesNow.size(); ++i)
            CheckPage(pagesBefore[i], pagesNow[i], static_cast<int>(i) + 1);
    }

    void CheckPage(CObjectPtr const& pBefore, CObjectPtr const& pNow, int nPage)
    {
        std::string const page = std::to_string(nPage);
        if (NumberOf(pBefore) != NumberOf(pNow)) {
            Forbid(Utf16(("page " + page + " was replaced").c_str()));
            return;
        }
        if (Changed(NumberOf(pNow))) {
            for (std::string const& key : ChangedKeys(pBefore, pNow)) {
                if (key == "Annots")
                    continue;
                // Set with a signature field's widget.
                if (key == "Tabs" && (MayFillIn() || !m_newWidgets.empty()))
                    continue;
                if (key == "Contents")
                    Forbid(Utf16(("the content of page " + page + " was changed").c_str()));
                else if (key == "Resources")
                    Forbid(Utf16(("the resources of page " + page + " were changed").c_str()));
                else
                    Forbid(Utf16(("the page entry /" + key + " of page " + page + " was changed").c_str()));
            }
            Explain(pNow);
        }
        // In place, under unchanged references.
        // Named once as what they are, not again as changed objects.
        CObjectPtr const pContents = pNow->GetEntry("Contents");
        if (Changed(NumberOf(pContents)))
            Forbid(Utf16(("the content of page " + page + " was changed").c_str()));
        Explain(pContents);
        for (int i = 0; IsSet(pContents) && pContents->IsArray() && i < pContents->GetSize(); ++i) {
            if (Changed(NumberOf(pContents->GetAt(i))))
                Forbid(Utf16(("the content of page " + page + " was changed").c_str()));
            Explain(pContents->GetAt(i));
        }
        if (Changed(NumberOf(pNow->GetEntry("Resources"))))
            Forbid(Utf16(("the resources of page " + page + " were changed").c_str()));
        Explain(pNow->GetEntry("Resources"));
        CheckAnnotations(pBefore->GetEntry("Annots"), pNow->GetEntry("Annots"), page);
    }

    void CheckAnnotations(CObjectPtr const& pBefore, CObjectPtr const& pNow, std::string const& page)
    {
        Explain(pNow);
        std::unordered_map<int, CObjectPtr> before;
        for (int i = 0; IsSet(pBefore) && i < pBefore->GetSize(); ++i)
            if (int const n = NumberOf(pBefore->GetAt(i)))
                before.emplace(n, pBefore->GetAt(i));
        std::unordered_set<int> kept;
        for (int i = 0; IsSet(pNow) && i < pNow->GetSize(); ++i) {
            CObjectPtr const pAnnot = pNow->GetAt(i);
            int const n = NumberOf(pAnnot);
            auto const it = before.find(n);
            if (n != 0 && it != before.end()) {
                kept.insert(n);
                CheckAnnotation(it->second, pAnnot, page);
                continue;
            }
            bool const bWidget = IsType(pAnnot, "Subtype", "Widget");
            if (bWidget && m_newWidgets.count(n) != 0) {
                // Signing permits a visible signature; nothing less permits a drawing.
                if (m_visibleWidgets.count(n) != 0 && !MayFillIn())
                    Forbid(Utf16(("a visible signature field was added on page " + page).c_str()));
                continue;
            }
            // Creating annotations (widgets included) is what annotation rights allow; a
            // widget of no field of the form is an annotation.
            if (!MayAnnotate())
                Forbid(Utf16(((bWidget ? "a form field widget was added to page " : "an annotation was added to page ") +
                              page)
                                 .c_str()));
            else
                ExplainPart(pAnnot, CObjectPtr());
        }
        for (auto const& [n, pAnnot] : before) {
            bool const bWidget = IsType(pAnnot, "Subtype", "Widget");
            if (kept.count(n) != 0 || (MayAnnotate() && !(bWidget && IsLocked(FullName(pAnnot)))))
                continue;
            if (bWidget)
                Forbid(Join("the widget of the form field '", FullName(pAnnot), "' was removed from page " + page));
            else
                Forbid(Utf16(("an annotation was removed from page " + page).c_str()));
        }
    }

    // What a finding calls an annotation: a widget by its field's name.
    static TText AnnotationName(CObjectPtr const& pAnnot, bool bWidget, std::string const& page)
    {
        TText const name = bWidget ? FullName(pAnnot) : TText();
        if (!name.empty())
            return Join("the widget of the form field '", name, "' on page " + page);
        return Utf16(((bWidget ? "a widget on page " : "an annotation on page ") + page).c_str());
    }

    void CheckAnnotation(CObjectPtr const& pBefore, CObjectPtr const& pNow, std::string const& page)
    {
        bool const bWidget = IsType(pNow, "Subtype", "Widget");
        if (Changed(NumberOf(pNow))) {
            std::string forbidden;
            for (std::string const& key : ChangedKeys(pBefore, pNow)) {
                CObjectPtr const a = pBefore->GetEntry(key.c_str());
                CObjectPtr const b = pNow->GetEntry(key.c_str());
                // A widget that is its field too carries the field's value and text style;
                // what the field is stays with the form, whatever annotation rights allow.
                bool const bAppearance = IsPresentationKey(key, a, b) || key == "V";
                // A locked field's widget stays as it was signed.
                if ((bWidget && bAppearance && MayFillIn()) ||
                    (MayAnnotate() && (!bWidget || (!IsFieldKey(key) && !IsLocked(FullName(pNow))))))
                    ExplainPart(b, a);
                else
                    forbidden += (forbidden.empty() ? "/" : ", /") + key;
            }
            if (!forbidden.empty()) {
                TText text = AnnotationName(pNow, bWidget, page);
                text += Utf16((" was changed (" + forbidden + ")").c_str()).data();
                Forbid(text);
            }
            Explain(pNow);
        }
        CObjectPtr const pAppearance = pNow->GetEntry("AP");
        if (m_fields.count(NumberOf(pNow)) == 0 && SameValue(pBefore->GetEntry("AP"), pAppearance) &&
            ChangedBelow(pAppearance)) {
            if (!(bWidget ? MayFillIn() : MayAnnotate())) {
                TText text = Utf16("the appearance of ");
                text += AnnotationName(pNow, bWidget, page).data();
                text += Utf16(" was changed").data();
                Forbid(text);
            }
            ExplainAppearance(pAppearance, pBefore->GetEntry("AP"));
        }
    }

    // Objects changed in place that no part explained: a change of the document, named by
    // where the document uses them (a page or a catalog entry, and the keys on the way).
    void CheckRemaining()
    {
        std::vector<int> left;
        for (int n : m_changed)
            if (m_explained.count(n) == 0 && Existed(n))
                left.push_back(n);
        if (left.empty())
            return;
        std::sort(left.begin(), left.end());
        std::unordered_map<int, std::string> const where = Locate(std::unordered_set<int>(left.begin(), left.end()));
        for (int n : left) {
            auto const it = where.find(n);
            if (it != where.end())
                Forbid(Utf16(("the object " + it->second + " was changed").c_str()));
            else
                Forbid("an object that no page or catalog entry uses was changed");
        }
    }

    // The shortest way from a page or a catalog entry of the document now to each of the
    // objects: "/Resources/Font/F1 of page 1", "/Names/Dests of the document catalog".
    std::unordered_map<int, std::string> Locate(std::unordered_set<int> const& targets)
    {
        struct SStep {
            CObjectPtr p;
            std::string path;
            std::string const* label;
        };
        std::vector<std::string> labels;
        std::vector<CObjectPtr> pages, nodes;
        PagesOf(m_now.GetRootObject()->GetEntry("Pages"), pages, nodes);
        labels.reserve(pages.size() + 1);
        for (std::size_t i = 0; i < pages.size(); ++i)
            labels.push_back("of page " + std::to_string(i + 1));
        labels.push_back("of the document catalog");
        std::vector<SStep> queue;
        for (std::size_t i = 0; i < pages.size(); ++i)
            queue.push_back({pages[i], std::string(), &labels[i]});
        queue.push_back({m_now.GetRootObject(), std::string(), &labels.back()});
        std::unordered_map<int, std::string> found;
        std::unordered_set<int> seen;
        constexpr std::size_t c_nMaxPath = 160;
        for (std::size_t k = 0; k < queue.size() && k < c_nMaxTreeNodes && found.size() < targets.size(); ++k) {
            SStep const step = queue[k];
            if (!IsSet(step.p))
                continue;
            if (int const n = NumberOf(step.p)) {
                if (!seen.insert(n).second)
                    continue;
                if (targets.count(n) != 0)
                    found.emplace(n, (step.path.empty() ? std::string() : step.path + " ") + *step.label);
            }
            if (step.path.size() > c_nMaxPath)
                continue;
            if (step.p->IsArray()) {
                for (int i = 0; i < step.p->GetSize(); ++i)
                    queue.push_back({step.p->GetAt(i), step.path + "[" + std::to_string(i) + "]", step.label});
            } else if (step.p->IsDictionary() || step.p->IsStream()) {
                // In byte order of the keys, so that the way found is the same from run to run.
                std::vector<std::string> keys;
                for (int i = step.p->GetBegin(); i != step.p->GetEnd(); i = step.p->GetNext(i)) {
                    char const* const szKey = step.p->GetKey(i);
                    if (szKey && std::strcmp(szKey, "Parent") != 0 && std::strcmp(szKey, "P") != 0)
                        keys.emplace_back(szKey);
                }
                std::sort(keys.begin(), keys.end());
                for (std::string const& key : keys)
                    queue.push_back({step.p->GetEntry(key.c_str()), step.path + "/" + key, step.label});
            }
        }
        return found;
    }

    static TText Join(char const* szBefore, TText const& name, std::string const& after)
    {
        TText text = Utf16(szBefore);
        text += name.data();
        text += Utf16(after.c_str()).data();
        return text;
    }

    PDF::CFile& m_before;
    PDF::CFile& m_now;
    int m_nPermissions;
    std::vector<SLock> m_locks;
    std::unordered_set<int> m_changed;
    std::unordered_set<int> m_explained;
    std::unordered_set<int> m_walked;
    std::unordered_set<int> m_newWidgets;
    std::unordered_set<int> m_visibleWidgets;
    std::unordered_set<int> m_fields;
    // Objects changed in place that appearances share with other parts of the document.
    std::unordered_set<int> m_shared;
    std::unordered_set<int> m_outside;
    bool m_bOutsideKnown = false;
    std::set<TText> m_seen;
    TText m_violation;
    bool m_bValidationData = false;
    bool m_bMetadata = false;
};

// The signature dictionary as the latest revision has it is what a viewer shows (its
// Contents, its signer's name, its reason); the value checked is read from the signed
// revision's bytes. A dictionary written again otherwise than it was signed gives the text
// of the finding; empty when it is as signed.
std::string ChangedSignatureDictionary(PDF::CFile& before, CObjectPtr const& pField)
{
    CObjectPtr const pNow = pField->GetEntry("V");
    int const n = NumberOf(pNow);
    if (n == 0) {
        // A dictionary inside its field: the field's value as signed.
        int const nField = NumberOf(pField);
        if (nField == 0 || !IsSet(pNow))
            return std::string();
        PDF::CXRefTable::CEntry const& entry = before.GetXRefTable().GetEntry(nField);
        CObjectPtr const pBefore =
            entry.m_type == PDF::CXRefTable::eFree ? CObjectPtr() : before.GetObject(nField, entry.m_nGeneration);
        return IsSet(pBefore) && SameValue(pBefore->GetEntry("V"), pNow)
                   ? std::string()
                   : "The signature dictionary was changed after signing.";
    }
    PDF::CXRefTable::CEntry const& entry = before.GetXRefTable().GetEntry(n);
    CObjectPtr const pBefore =
        entry.m_type == PDF::CXRefTable::eFree ? CObjectPtr() : before.GetObject(n, entry.m_nGeneration);
    if (IsSet(pBefore) && SameObject(pBefore, pNow))
        return std::string();
    std::string keys;
    if (IsSet(pBefore)) {
        for (std::string const& key : ChangedKeys(pBefore, pNow))
            keys += (keys.empty() ? " (/" : ", /") + key;
        if (!keys.empty())
            keys += ")";
    }
    return "The signature dictionary was changed after signing" + keys + ".";
}

// Whether the file's bytes from nFrom to nTo are all white space (or cannot be read).
bool OnlyBlanks(PDF::CFile& file, long long nFrom, long long nTo)
{
    PDF::CByteStreamPtr const pInput = file.GetInputStream();
    if (!pInput || !pInput->Seek(nFrom))
        return true;
    unsigned char buffer[4096];
    for (long long n = nFrom; n < nTo;) {
        int64_t const nRead = pInput->Read2(buffer, static_cast<uint64_t>(std::min<long long>(sizeof buffer, nTo - n)));
        if (nRead <= 0)
            return true;
        for (int64_t i = 0; i < nRead; ++i)
            if (!(buffer[i] == 0 || buffer[i] == 9 || buffer[i] == 10 || buffer[i] == 12 || buffer[i] == 13 ||
                  buffer[i] == 32))
                return false;
        n += nRead;
    }
    return true;
}

// The bytes of a signature's revision that its byte ranges leave unsigned: before the first
// range, after the second (up to the end of the revision that holds the signature), and a
// gap that is not the signature dictionary's /Contents value. Empty when the ranges cover
// the whole revision but the value. pSignature is the dictionary as the revision has it
// (null when it cannot be read), compared with the bytes of the gap.
std::string UnsignedBytes(PDF::PDFSIG::CSignedSignatureField& field, PDF::CFile& file, int nRevision,
                          CObjectPtr const& pSignature)
{
    long long const* const pRange = field.GetByteRange();
    long long const* const pEnd = file.GetRevision(nRevision);
    if (!pRange || !pEnd)
        return std::string();
    // Read directly: what a writer of the file still holds first, and the stream's place
    // given back after.
    file.SyncInput();
    PDF::CByteStreamPtr const pInput = file.GetInputStream();
    int64_t const nSaved = pInput ? pInput->Tell() : 0;
    struct SRestore {
        PDF::CByteStreamPtr const& p;
        int64_t n;
        ~SRestore()
        {
            if (p)
                p->Seek(n);
        }
    } const restore{pInput, nSaved};
    std::vector<std::string> parts;
    auto const bytes = [](long long nFrom, long long nTo) {
        return nFrom + 1 == nTo ? "byte " + std::to_string(nFrom) : "bytes " + std::to_string(nFrom) + " to " +
                                                                         std::to_string(nTo - 1);
    };
    if (pRange[0] > 0)
        parts.push_back(bytes(0, pRange[0]) + " (the start of the file)");
    // The gap must be the value of the dictionary's /Contents: the name right before it, and
    // the same bytes as the value the dictionary holds.
    long long const nGap = pRange[0] + pRange[1];
    bool bContents = false;
    if (pInput) {
        long long const nFrom = std::max<long long>(pRange[0], nGap - 64);
        std::vector<unsigned char> before(static_cast<size_t>(nGap - nFrom));
        if (pInput->Seek(nFrom) &&
            pInput->Read2(before.data(), before.size()) == static_cast<int64_t>(before.size())) {
            std::size_t n = before.size();
            while (n > 0 && std::strchr(" \t\r\n\f", before[n - 1]) && before[n - 1] != 0)
                --n;
            static char const kName[] = "/Contents";
            std::size_t const nName = sizeof kName - 1;
            bContents = n >= nName && std::memcmp(before.data() + n - nName, kName, nName) == 0;
        }
    }
    if (bContents && IsSet(pSignature)) {
        CObjectPtr const pValue = pSignature->GetEntry("Contents");
        PDF::PDFSIG::TByteStreamPtr const pGap = field.GetContentsStream(nullptr);
        bContents = false;
        if (IsSet(pValue) && pValue->IsString() && pGap && pGap->Reset()) {
            PDF::CString const& value = pValue->GetStringValue();
            std::vector<unsigned char> gap(static_cast<size_t>(value.GetLength()) + 1);
            int64_t const nRead = pGap->Read2(gap.data(), gap.size());
            bContents = nRead == static_cast<int64_t>(value.GetLength()) &&
                        (nRead == 0 || std::memcmp(gap.data(), value.GetData(), static_cast<size_t>(nRead)) == 0);
        }
    }
    if (!bContents)
        parts.push_back(bytes(nGap, pRange[2]) + " (a gap that is not the signature's /Contents value)");
    // Line ends after the revision's %%EOF that a signer left out change nothing.
    if (pRange[2] + pRange[3] < *pEnd && !OnlyBlanks(file, pRange[2] + pRange[3], *pEnd))
        parts.push_back(bytes(pRange[2] + pRange[3], *pEnd) + " (the end of the revision)");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

} // namespace

void CValidator::CheckChangesAfter(PDF::PDFSIG::CSignedSignatureField* pField, CSignatureContent& content)
{
    auto* const pCertification = dynamic_cast<PDF::PDFSIG::CCertificationSignature*>(pField);
    PDF::CFile* const pFile = document ? document->GetFile() : nullptr;
    int const nRevision = pField->GetRevision();
    if (!pFile || nRevision < 0 || nRevision >= pFile->GetRevisionCount())
        return;
    int const nRevisions = pFile->GetRevisionCount();
    std::string const covers =
        "The signature covers revision " + std::to_string(nRevision + 1) + " of " + std::to_string(nRevisions);

    TConstraintResultPtr* const pSaved = currentValidity;
    currentValidity = &content.validity;
    // Bytes after the last revision: no trailer makes them part of the document, but a
    // reader that repairs the file may take their objects; nothing signed them.
    bool const bTrailing = pFile->HasDataAfterLastRevision();
    if (bTrailing && pCertification)
        OnConstraints({Utf16("The document was changed after its certification in a way that the certification does "
                             "not permit: data was appended after the end of the file's last revision.")
                           .data()},
                      nullptr, eIndicationInvalid, eSubSigConstraintsFailure);
    // The byte ranges must sign all of the revision but the signature's value: bytes they
    // leave out may hold a trailer, a header or keys that decide what the revision shows.
    // The revision as the file has it now is the signed one when it is the latest.
    std::string const unsignedBytes = UnsignedBytes(
        *pField, *pFile, nRevision, nRevision + 1 == nRevisions ? pField->GetSignatureDictionary() : CObjectPtr());
    std::string const uncovered =
        unsignedBytes.empty()
            ? std::string()
            : "; " + unsignedBytes +
                  (unsignedBytes.find(" and ") == std::string::npos && unsignedBytes.rfind("byte ", 0) == 0 ? " is"
                                                                                                          : " are") +
                  " not signed";
    if (!unsignedBytes.empty()) {
        std::string const text = "The signature does not cover all of its revision" + uncovered + ".";
        if (pCertification) {
            OnConstraints({Utf16(text.c_str()).data()}, nullptr, eIndicationInvalid, eSubSigConstraintsFailure);
        } else {
            // The signed bytes are what they were, but the verdict no longer speaks for the
            // revision: its message names what is unsigned.
            TConstraintResultPtr const pResult =
                OnConstraints({Utf16(text.c_str()).data()}, nullptr, eIndicationValid, eSubNone);
            if (*currentValidity && (*currentValidity)->indication == eIndicationValid)
                *currentValidity = pResult;
        }
    }
    if (nRevision + 1 == nRevisions) {
        // Ranges short of the revision's end by white space alone: said, so that a
        // signature that does not reach its last byte is not left without a reason.
        std::string const blanks = unsignedBytes.empty() && pField->IsFullRevisionCovered() == false
                                       ? "; only white space after its end is not signed"
                                       : "";
        if (bTrailing || !uncovered.empty() || !blanks.empty())
            OnConstraints({Utf16((covers + uncovered + blanks +
                                  (bTrailing ? "; the file has data after it that no revision holds." : "."))
                                     .c_str())
                               .data()},
                          nullptr, eIndicationValid, eSubNone);
        currentValidity = pSaved;
        return;
    }

    // The locks the signature declares: its FieldMDP transforms and its field's lock.
    std::vector<SLock> locks;
    CObjectPtr const pReferences = pField->GetSignatureDictionary()->GetEntry("Reference");
    for (int i = 0; IsSet(pReferences) && i < pReferences->GetSize(); ++i) {
        CObjectPtr const pReference = pReferences->GetAt(i);
        SLock lock;
        if (pReference->GetEntry("TransformMethod")->NameIs("FieldMDP") &&
            ReadLock(pReference->GetEntry("TransformParams"), lock))
            locks.push_back(std::move(lock));
    }
    {
        SLock lock;
        if (ReadLock(pField->GetFieldDictionary()->GetEntry("Lock"), lock))
            locks.push_back(std::move(lock));
    }

    // No DocMDP permissions given: form filling and signing (the default of the format).
    int nPermissions = pCertification ? pCertification->GetPermissions() : 3;
    if (nPermissions < 1 || nPermissions > 3)
        nPermissions = 2;

    {
        RUV::CStreamErrorHandler handler(nullptr, RUV::CTextStream::eEncodingUTF8);
        handler.SetReportingLevel(RUV::CErrorHandler::eReportNothing);
        PDF::CFile before(&handler);
        PDF::CByteStreamPtr const pData = pFile->GetRevisionData(nRevision);
        if (!pData || !before.Open(pData.get(), false) || !before.Authenticate(password)) {
            OnConstraints({U(u"Unable to read the revision of the signature to check the changes after it.")},
                          nullptr, eIndicationIndeterminate, eSubFormatFailure);
        } else {
            std::string const dictionary =
                ChangedSignatureDictionary(before, pField->GetFieldDictionary());
            if (!dictionary.empty())
                OnConstraints({Utf16(dictionary.c_str()).data()}, nullptr, eIndicationInvalid,
                              eSubSigConstraintsFailure);
            // What was changed, whatever the signer permitted: what a viewer of the latest
            // revision shows beyond what was signed.
            TText changesNamed;
            {
                CChanges changes(before, *pFile, 0, {});
                bool const bChanged = changes.Run();
                bool const bNamed = bChanged && !changes.GetViolation().empty();
                // Validation data, document time-stamps and metadata change nothing that a
                // page or the form shows.
                char const* szWhat = "; the document was written again after it unchanged";
                if (bNamed)
                    szWhat = "; the document was changed after it: ";
                else if (changes.ChangedMetadata() && changes.AddedValidationData())
                    szWhat = "; only validation data and metadata were changed after it";
                else if (changes.ChangedMetadata())
                    szWhat = "; only metadata was changed after it";
                else if (changes.AddedValidationData())
                    szWhat = "; only validation data was added after it";
                TText message = Utf16((covers + uncovered + szWhat).c_str());
                if (bNamed)
                    message += changes.GetViolation().data();
                changesNamed = bNamed ? changes.GetViolation() : TText();
                if (bTrailing)
                    message += Utf16("; the file has data after its last revision that no revision holds").data();
                message += static_cast<unsigned short>('.');
                OnConstraints({message.data()}, nullptr, eIndicationValid, eSubNone);
            }
            if (pCertification || !locks.empty()) {
                CChanges changes(before, *pFile, nPermissions, std::move(locks));
                bool const bChanged = changes.Run();
                TText const& violation = changes.GetViolation();
                if (!violation.empty()) {
                    TText message = Utf16(pCertification ? "The document was changed after its certification in a "
                                                           "way that the certification does not permit: "
                                                         : "A form field that the signature locks was changed: ");
                    message += violation.data();
                    message += static_cast<unsigned short>('.');
                    OnConstraints({message.data()}, nullptr, eIndicationInvalid, eSubSigConstraintsFailure);
                } else if (bChanged && pCertification) {
                    // Named as the comparison without permissions found them.
                    TText message = Utf16("The changes after the certification are permitted by it");
                    if (!changesNamed.empty()) {
                        message += Utf16(": ").data();
                        message += changesNamed.data();
                    }
                    message += static_cast<unsigned short>('.');
                    OnConstraints({message.data()}, nullptr, eIndicationValid, eSubNone);
                }
            }
        }
        before.Close();
    }
    currentValidity = pSaved;
}

} // namespace SIGVAL
