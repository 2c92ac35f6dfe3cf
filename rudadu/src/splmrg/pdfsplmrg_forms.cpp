// Form field merging: the fields whose widgets lie on the copied pages join one field
// tree of the output. A field whose fully qualified name is taken either takes the new
// widgets as further widgets (same type, merging allowed) or is given the first free
// numbered name ("Name[0]", "Name[1]", ...). The tree lives in memory, its dictionaries
// locked, until the output closes and writes it as the AcroForm's "Fields".
//
// The input field tree is walked without recursion and each node once, so deep or
// cyclic "Kids" and "Parent" chains of a hostile input end; the output tree is built no
// deeper than c_nMaxFormFieldDepth.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

// These are reports, not aborts. In the order below they stand for XFA data left behind, a signed
// field skipped, a value dropped when widgets join an existing field, and a field that got another
// name.
constexpr TPDFErrorCode c_errXFANotCopied = 0x0A148002u;
constexpr TPDFErrorCode c_errSignatureNotCopied = 0x0A148005u;
constexpr TPDFErrorCode c_errValueDiscarded = 0x0A148006u;
constexpr TPDFErrorCode c_errFieldRenamed = 0x8A140007u;

// The object-stream kind of forms and fields.
constexpr TObjStmCategory c_nFormKind = 4;

// Text fields with rich text keep their own appearance defaults.
constexpr long long c_nRichTextFlag = 0x4000000;

// InList does a binary search, so the order must stay byte-wise, with capitals before small
// letters: "FT" stands before "Ff". A new key has to go in its sorted place and the count below
// must grow with it.
char const* const c_szInheritableKeys[] = {"DA", "DV", "FT", "Ff", "MaxLen", "OH", "Opt", "Q", "V"};
constexpr int c_nInheritableKeys = 9;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

bool IsSet(CObject const* p)
{
    return RUV::IsObjectAddress(p);
}

bool NameIs(CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

// Code that must rule out streams tests IsStream in addition to this, so do not take a true result
// as proof of a plain dictionary.
bool IsDictionary(CObjectPtr const& p)
{
    return IsSet(p) && p->IsDictionary();
}

bool IsWidgetDictionary(CObjectPtr const& p)
{
    return IsDictionary(p) && NameIs(p->GetEntry("Subtype"), "Widget");
}

// The lists are sorted byte-wise: a binary search finds a key.
bool InList(char const* const* pList, int nCount, char const* szKey)
{
    return std::binary_search(pList, pList + nCount, szKey,
                              [](char const* a, char const* b) { return std::strcmp(a, b) < 0; });
}

bool IsFieldKey(char const* szKey)
{
    return InList(g_szNecessarilyFieldKeys, c_nNecessarilyFieldKeys, szKey);
}

bool IsWidgetKey(char const* szKey)
{
    return InList(g_szNecessarilyWidgetKeys, c_nNecessarilyWidgetKeys, szKey);
}

// Turns a name into a standard string that can be compared and hashed as a map key. The text ends
// at the first zero unit; a null pointer gives an empty string.
std::u16string U16(CTextString const& text)
{
    std::u16string result;
    unsigned short const* const sz = text;
    for (unsigned short const* p = sz; p && *p; ++p)
        result.push_back(char16_t(*p));
    return result;
}

CTextString FromU16(std::u16string const& text)
{
    if (text.empty())
        return CTextString();
    std::vector<unsigned short> units(text.begin(), text.end());
    // The constructor is given a bare pointer without a length, so the units need a closing zero.
    units.push_back(0);
    return CTextString(units.data());
}

// The partial name "T" as text; empty when missing or not a string.
CTextString PartialName(CObjectPtr const& pDictionary)
{
    if (!IsDictionary(pDictionary))
        return CTextString();
    CObjectPtr const pT = pDictionary->GetEntry("T");
    if (!IsSet(pT) || !pT->IsString())
        return CTextString();
    return CTextString(pT->GetStringValue());
}

// Identity of a node of the input tree: its object number, or for a direct object its
// address (tagged so the two never meet).
uint64_t NodeKey(CObjectPtr const& p)
{
    // Object 12 has key 12, and that key stays the same when the object is loaded again. The key
    // of a direct object holds just as long as the object lives, because it is made from its
    // address.
    if (p->IsReference() && p->GetObjNumber() > 0)
        return uint64_t(unsigned(p->GetObjNumber()));
    return uint64_t(reinterpret_cast<uintptr_t>(p.get())) | (uint64_t(1) << 63);
}

// A new indirect dictionary of the file.
CObjectPtr NewDictionary(CFile* pFile, TObjStmCategory category)
{
    if (!pFile)
        return CObjectPtr();
    CObjectPtr const pObject = pFile->CreateObject(0, 0, category);
    // The new object has no value yet; it is given an empty dictionary so that callers can add
    // entries at once. Callers must still test the result, as creation can fail.
    if (IsSet(pObject))
        pObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
    return pObject;
}

// PDF/A-1 allows widget colours only with an RGB output intent.
bool DropsWidgetColour(CDocument* pDocument)
{
    if (!pDocument)
        return false;
    CCompliance const& compliance = pDocument->GetCompliance();
    if (!compliance.IsPDFA() || compliance.GetPDFAPart() != 1)
        return false;
    // The output intent is worked out on first need, since its kind is read right below.
    if (!pDocument->IsOutputIntentDetermined())
        pDocument->DetermineOutputIntent();
    return pDocument->GetOutputIntentKind() != CDocument::eOutputIntentRGB;
}

// Writes a widget from a field's "Kids" and ends the lock that AddWidget put on it. The colour has
// to go before Store, as Store writes the dictionary. A direct widget is not stored by itself; it
// goes out inside the object that holds it.
void StoreWidget(CObjectPtr const& pWidget, bool bDropColour)
{
    if (!IsDictionary(pWidget))
        return;
    if (bDropColour)
        pWidget->DeleteEntry("C");
    if (pWidget->IsReference()) {
        pWidget->Unlock();
        pWidget->Store(true);
    }
}

// Sets the page number of a copy operation for the reports made inside, and restores it.
class CPageNumberScope {
public:
    // The old number is saved in the initializer list, before the body sets the new one.
    CPageNumberScope(CSplMrgCopier& copier, int nPage) : m_copier(copier), m_nSaved(copier.GetPageNumber())
    {
        copier.SetPageNumber(nPage);
    }
    ~CPageNumberScope() { m_copier.SetPageNumber(m_nSaved); }
    // A copy of the scope would restore the number a second time, possibly after someone else had
    // changed it.
    CPageNumberScope(CPageNumberScope const&) = delete;
    CPageNumberScope& operator=(CPageNumberScope const&) = delete;

private:
    CSplMrgCopier& m_copier;
    int m_nSaved;
};

// The object-stream kind of the copies made while fields are copied, restored after.
class CCategoryScope {
public:
    // Works like the page number scope: the old kind is read before the new one is set, and comes
    // back on each way out of the enclosing block.
    CCategoryScope(CObjectCopier& copier, TObjStmCategory category) : m_copier(copier), m_saved(copier.GetCategory())
    {
        copier.SetCategory(category);
    }
    ~CCategoryScope() { m_copier.SetCategory(m_saved); }
    CCategoryScope(CCategoryScope const&) = delete;
    CCategoryScope& operator=(CCategoryScope const&) = delete;

private:
    CObjectCopier& m_copier;
    TObjStmCategory m_saved;
};

} // namespace

// Entries that belong to the field rather than to one of its widgets. AddWidget moves them when it
// splits a merged dictionary, and IsFieldKey searches them, so the byte-wise order and the
// separate count c_nNecessarilyFieldKeys must both stay right.
char const* const g_szNecessarilyFieldKeys[] = {"AA",     "DV", "FT", "Ff", "I",  "Kids", "Opt",
                                                "Parent", "RV", "T",  "TI", "TU", "V"};

// ---------------------------------------------------------------------------------------
// The field model

CFormFieldSplMrg::CFormFieldSplMrg(PDF::CObject* pField, CString const* pName)
{
    // Without a usable object the field starts with no dictionary and no array of kids. Store
    // makes the dictionary later, and IsTerminal treats the missing array as no kids.
    if (IsSet(pField))
        Load(pField, pName);
}

CFormFieldSplMrg::~CFormFieldSplMrg()
{
    if (m_pKids)
        m_pKids->Release();
    m_pKids = nullptr;
}

// Binds the field to its output dictionary, gives it an empty array of child fields and locks the
// dictionary so that it stays in memory until Store.
bool CFormFieldSplMrg::Load(PDF::CObject* pField, CString const* pName)
{
    CSemanticObject::Load(pField);
    // A name passed in takes precedence over the dictionary's own "T". This is how a renamed field
    // gets its new name: Store writes m_name as "T".
    if (pName) {
        m_name = CTextString(*pName);
        m_bModified = true;
    } else {
        m_name = PartialName(CObjectPtr(m_pObject));
        m_bModified = false;
    }
    // The new array gets its reference before the old one is released; the field holds one
    // reference, which the destructor gives back.
    CFormFieldArray* const pKids = new CFormFieldArray();
    pKids->AddRef();
    if (m_pKids)
        m_pKids->Release();
    m_pKids = pKids;
    if (IsSet(m_pObject))
        m_pObject->Lock();
    return true;
}

// Counts child fields, not widgets. A field whose "Kids" entry lists three widgets is still
// terminal, and can take a fourth through AddWidget.
bool CFormFieldSplMrg::IsTerminal() const
{
    return !m_pKids || m_pKids->GetCount() == 0;
}

// True when field and widget are merged in one dictionary, which is the usual shape of a field
// with a single widget.
bool CFormFieldSplMrg::IsWidget() const
{
    return IsSet(m_pObject) && IsWidgetDictionary(CObjectPtr(m_pObject));
}

// Looks at the field's own "FT" without climbing to a parent. That is enough for copied fields,
// because OnDoCopyFormFieldWidget puts inherited attributes on the new field itself.
char const* CFormFieldSplMrg::GetFieldType() const
{
    if (!IsSet(m_pObject))
        return nullptr;
    CObjectPtr const pFT = m_pObject->GetEntry("FT");
    return IsSet(pFT) && pFT->IsName() ? pFT->GetName() : nullptr;
}

PDF::CObject* CFormFieldSplMrg::GetValue() const
{
    return IsSet(m_pObject) ? m_pObject->GetEntry("V").get() : nullptr;
}

PDF::CObject* CFormFieldSplMrg::GetDefaultValue() const
{
    return IsSet(m_pObject) ? m_pObject->GetEntry("DV").get() : nullptr;
}

// Attaches one more widget to a terminal field. There are three cases: a merged field is split in
// two first, a field with no widget yet hands its widget entries to the new one, and a field that
// already lists widgets just gets a longer "Kids". A field with child fields refuses.
bool CFormFieldSplMrg::AddWidget(PDF::CObject* pWidget)
{
    if (!IsSet(pWidget) || !IsSet(m_pObject) || !IsTerminal())
        return false;
    CObjectPtr const pWidgetPtr(pWidget);
    CObjectPtr pKids = m_pObject->GetEntry("Kids");
    if (!IsSet(pKids) || !pKids->IsArray()) {
        pKids = CObjectPtr(new CArrayObject());
        m_pObject->AddEntry("Kids", pKids);
    }
    if (IsWidget()) {
        // The field was one with its first widget: the field entries move to a new
        // dictionary, which becomes the field; the old one stays a widget (and locked).
        CObjectPtr const pOld(m_pObject);
        CFile* const pFile = pOld->GetFile();
        CObjectPtr const pNew = NewDictionary(pFile, pOld->GetObjStmCategory());
        if (!IsSet(pNew))
            return false;
        // Say object 20 holds "T", "V" and "Rect". Afterwards the new dictionary has "T" and "V",
        // while 20 keeps "Rect" and becomes the first kid. Entries are moved, not copied, so that
        // none stays on both.
        for (int i = 0; i < c_nNecessarilyFieldKeys; ++i) {
            char const* const szKey = g_szNecessarilyFieldKeys[i];
            CObjectPtr const pValue = pOld->GetEntry(szKey);
            if (!IsSet(pValue))
                continue;
            pNew->AddEntry(szKey, pValue);
            pOld->DeleteEntry(szKey);
        }
        // The loop moves "Kids" along with the other field entries; this array, which begins with
        // the old dictionary, takes its place.
        pKids = CObjectPtr(new CArrayObject());
        pKids->Add(pOld);
        pOld->AddEntry("Parent", pNew);
        pNew->AddEntry("Kids", pKids);
        pNew->Lock();
        // The old dictionary's reference passes from the field to its "Kids".
        pNew->AddRef();
        // Releasing here does not destroy the old dictionary: pOld and the new "Kids" still refer
        // to it. From now on m_pObject is another object, so a pointer taken earlier with
        // GetObject no longer names the field.
        m_pObject->Release();
        m_pObject = pNew.get();
    } else if (pKids->GetSize() == 0) {
        // First widget of a field that is not a widget itself: widget entries found on the field's
        // dictionary belong to this widget and move over to it.
        for (int i = 0; i < c_nNecessarilyWidgetKeys; ++i) {
            char const* const szKey = g_szNecessarilyWidgetKeys[i];
            CObjectPtr const pValue = m_pObject->GetEntry(szKey);
            if (!IsSet(pValue))
                continue;
            pWidget->AddEntry(szKey, pValue);
            m_pObject->DeleteEntry(szKey);
        }
    }
    pKids->Add(pWidgetPtr);
    pWidget->AddEntry("Parent", CObjectPtr(m_pObject));
    // The lock keeps the widget in memory while the tree grows; StoreWidget takes it off.
    // OnFinalizeWidget also uses it to recognise a widget that has joined the tree.
    pWidget->Lock();
    return true;
}

// Completes the field's dictionary and those below it, then unlocks it. The dictionary itself is
// not written here: CFormFieldArray::Store does that after it has set "Parent".
PDF::CObject* CFormFieldSplMrg::Store(CDocument* pDocument, PDF::CObject* pParent)
{
    if (!IsSet(m_pObject)) {
        CFile* const pFile = pDocument ? pDocument->GetFile() : nullptr;
        CObjectPtr const pNew = NewDictionary(pFile, pDocument ? pDocument->GetObjStmCategory(c_nFormKind) : 9);
        if (!IsSet(pNew))
            return nullptr;
        pNew->Lock();
        pNew->AddRef();
        m_pObject = pNew.get();
    }
    CObjectPtr const pField(m_pObject);
    if (IsSet(pParent))
        pField->AddEntry("Parent", CObjectPtr(pParent));
    // The name is written here, so a field renamed while copying goes out under m_name whatever
    // "T" was copied from the input.
    pField->AddEntry("T", CObjectPtr(new CStringObject(m_name)));
    if (!IsTerminal()) {
        // Child fields are stored first, with this field as their parent; the returned array then
        // becomes "Kids".
        PDF::CObject* const pKids = m_pKids->Store(pDocument, pField.get());
        if (IsSet(pKids))
            pField->AddEntry("Kids", CObjectPtr(pKids));
    } else {
        bool const bDropColour = DropsWidgetColour(pDocument);
        CObjectPtr const pWidgets = pField->GetEntry("Kids");
        int const nWidgets = IsSet(pWidgets) && pWidgets->IsArray() ? pWidgets->GetSize() : 0;
        for (int i = 0; i < nWidgets; ++i)
            StoreWidget(pWidgets->GetAt(i), bDropColour);
        // No listed widgets means that the field may be its own widget, so the colour rule is
        // applied to its dictionary directly.
        if (nWidgets == 0 && bDropColour)
            pField->DeleteEntry("C");
    }
    if (pField->IsReference())
        pField->Unlock();
    m_bModified = false;
    return m_pObject;
}

CFormFieldArray::~CFormFieldArray() = default;

// The array is filled through Add, not read from a PDF object.
bool CFormFieldArray::Load(PDF::CObject*)
{
    return false;
}

// Takes a field into this level of the tree. Names are unique within one array: a second field
// with a taken name is refused, and the caller has to merge or rename.
bool CFormFieldArray::Add(CFormFieldSplMrg* pField)
{
    if (!pField)
        return false;
    std::u16string const name = U16(pField->GetName());
    if (m_byName.count(name))
        return false;
    m_bModified = true;
    // The list holds the references; the two maps store bare pointers into it and must be cleared
    // together with it.
    m_fields.emplace_back(pField);
    m_byName.emplace(name, pField);
    PDF::CObject* const pObject = pField->GetObject();
    int const nNumber = IsSet(pObject) ? pObject->GetObjNumber() : 0;
    // The number is the one the dictionary has at this moment. If AddWidget splits the field
    // later, the old number still leads to it, which lets further widgets of the same input field
    // find their way.
    m_byNumber.emplace(nNumber, pField);
    return true;
}

// Names must match unit by unit, so "Name" and "name" are two fields. The lookup covers this level
// alone, not the kids below.
CFormFieldSplMrg* CFormFieldArray::FindFormField(CTextString const& name) const
{
    auto const it = m_byName.find(U16(name));
    return it == m_byName.end() ? nullptr : it->second;
}

CFormFieldSplMrg* CFormFieldArray::FindFormField(CObjectPtr const& pObject) const
{
    // Direct objects have number 0. Add may have entered such fields under 0, and they could not
    // be told apart, so that number finds nothing.
    if (!IsSet(pObject) || pObject->GetObjNumber() == 0)
        return nullptr;
    auto const it = m_byNumber.find(pObject->GetObjNumber());
    return it == m_byNumber.end() ? nullptr : it->second;
}

CFormFieldSplMrg* CFormFieldArray::FindFormFieldByNumber(int nObjNumber) const
{
    if (nObjNumber == 0)
        return nullptr;
    auto const it = m_byNumber.find(nObjNumber);
    return it == m_byNumber.end() ? nullptr : it->second;
}

CFormFieldSplMrg* CFormFieldArray::GetAt(int i) const noexcept
{
    return i >= 0 && i < int(m_fields.size()) ? m_fields[size_t(i)].get() : nullptr;
}

// Drops the array object, the fields, both lookup maps and the suffix hints. The hints must go
// too, because they rest on names staying taken.
void CFormFieldArray::Clear()
{
    if (IsSet(m_pObject))
        m_pObject->Release();
    m_pObject = nullptr;
    m_fields.clear();
    m_byName.clear();
    m_byNumber.clear();
    m_freeSuffixes.clear();
}

PDF::CObject* CFormFieldArray::Store(CDocument* pDocument, PDF::CObject* pParent)
{
    m_bModified = false;
    // A fresh array is built on each call and replaces the last one. The reference taken here
    // belongs to m_pObject; the caller gets the pointer without one of its own.
    PDF::CObject* const pArray = new CArrayObject();
    pArray->AddRef();
    if (IsSet(m_pObject))
        m_pObject->Release();
    m_pObject = pArray;
    for (auto const& pField : m_fields) {
        // The null parent is on purpose: "Parent" is set below in one place, for a nested array
        // alone. Top-level fields get none.
        PDF::CObject* const pChild = pField->Store(pDocument, nullptr);
        if (!IsSet(pChild))
            continue;
        CObjectPtr const pChildPtr(pChild);
        if (IsSet(pParent))
            pChildPtr->AddEntry("Parent", CObjectPtr(pParent));
        pArray->Add(pChildPtr);
        // Comes last because the child must have its "Parent" before it is written, and because
        // pField->Store has already removed the lock.
        pChildPtr->Store(true);
    }
    return pArray;
}

// The first suffix worth trying for this name; 0 when no search was recorded.
int CFormFieldArray::GetFreeSuffixHint(std::u16string const& name) const
{
    auto const it = m_freeSuffixes.find(name);
    return it == m_freeSuffixes.end() ? 0 : it->second;
}

void CFormFieldArray::SetFreeSuffixHint(std::u16string const& name, int n)
{
    m_freeSuffixes[name] = n;
}

// ---------------------------------------------------------------------------------------
// Names and inherited attributes

bool GetNewFieldName(CTextString& name, CFormFieldArray* pParent, CObject* pType)
{
    // Finds a numbered name for a field that clashes. With a type, a name held by a terminal field
    // of that type will do as well, so the widget can be merged there. If Name[0] is a Tx field, a
    // Tx field gets "Name[0]" and a Btn field goes on to "Name[1]".
    std::u16string const base = U16(name);
    if (!pParent) {
        name = FromU16(base + u"[0]");
        return true;
    }
    char const* const szType = IsSet(pType) && pType->IsName() ? pType->GetName() : nullptr;
    // Without a type only a free name will do, and names stay taken: the search goes on
    // where the last one for this name ended.
    int const nStart = szType ? 0 : pParent->GetFreeSuffixHint(base);
    std::u16string candidate;
    for (int i = nStart; i <= c_nMaxFieldNameSuffix; ++i) {
        char szSuffix[20];
        std::snprintf(szSuffix, sizeof(szSuffix), "[%d]", i);
        candidate = base;
        for (char const* p = szSuffix; *p; ++p)
            candidate.push_back(char16_t(static_cast<unsigned char>(*p)));
        // The caller's name is overwritten with each candidate. When the search fails it holds the
        // last one tried, or is unchanged if the hint was already past the limit.
        name = FromU16(candidate);
        CFormFieldSplMrg* const pExisting = pParent->FindFormField(name);
        if (!pExisting) {
            if (!szType)
                pParent->SetFreeSuffixHint(base, i + 1);
            return true;
        }
        char const* const szExistingType = pExisting->GetFieldType();
        if (szType && pExisting->IsTerminal() && szExistingType && std::strcmp(szType, szExistingType) == 0)
            return true;
    }
    // Pushing the hint past the limit makes the next search for this name fail at once instead of
    // trying all numbers again.
    if (!szType)
        pParent->SetFreeSuffixHint(base, c_nMaxFieldNameSuffix + 1);
    return false;
}

// Joins the partial names from the root down to this node with dots: a field "city" below
// "address" gives "address.city". Nodes without "T" add nothing. False means that no name was
// found, and the result is then null.
bool GetQualifiedFieldName(RUV::CBasicString<unsigned short>& result, CObject* pDictionary)
{
    result = static_cast<unsigned short const*>(nullptr);
    std::vector<CObjectPtr> chain;
    std::unordered_set<uint64_t> seen;
    for (CObjectPtr pNode(pDictionary); IsDictionary(pNode); pNode = pNode->GetEntry("Parent")) {
        // A "Parent" chain that comes back to a node already seen ends here; the names collected
        // so far are still used.
        if (!seen.insert(NodeKey(pNode)).second)
            break;
        chain.push_back(pNode);
    }
    std::u16string joined;
    // The chain was gathered from the node upwards, so it is read backwards.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CObjectPtr const pT = (*it)->GetEntry("T");
        if (!IsSet(pT) || !pT->IsString())
            continue;
        if (!joined.empty())
            joined.push_back(u'.');
        joined += U16(CTextString(pT->GetStringValue()));
    }
    if (joined.empty())
        return false;
    std::vector<unsigned short> units(joined.begin(), joined.end());
    units.push_back(0);
    result = units.data();
    return true;
}

CTextString CSplMrgCopier::GetQualifiedFieldName(CObjectPtr const& pField)
{
    RUV::CBasicString<unsigned short> name;
    // The prefix is needed: inside the class the plain name would mean this member function.
    if (!PDF::GetQualifiedFieldName(name, pField.get()))
        return CTextString();
    return CTextString(static_cast<unsigned short const*>(name));
}

// Collects what a field gets from its ancestors on the stack, the nearest first, so a closer value
// hides one further up. With A {FT Tx, Q 1} above B {Q 2} above the field, the result is {Q 2, FT
// Tx}. The field's own entries are not included, so callers check those first.
CObjectPtr GetInheritableAttributes(std::vector<CObjectPtr> const& stack, int nField)
{
    CObjectPtr const pResult(new CDictionaryObject());
    // Starts just above the field and ends at index 1. Index 0 is the AcroForm, whose defaults
    // FixUpWidget deals with separately.
    int const nTop = std::min<int>(nField - 1, int(stack.size()) - 1);
    std::string key;
    for (int i = nTop; i >= 1; --i) {
        CObjectPtr const& pAncestor = stack[size_t(i)];
        if (!IsDictionary(pAncestor))
            continue;
        CObject* const p = pAncestor.operator->();
        for (int n = p->GetBegin(); n != p->GetEnd(); n = p->GetNext(n)) {
            char const* const szKey = p->GetKey(n);
            if (!szKey || !InList(c_szInheritableKeys, c_nInheritableKeys, szKey))
                continue;
            key.assign(szKey);
            if (IsSet(pResult->GetEntry(key.c_str())))
                continue;
            CObjectPtr const pValue = p->GetValue(n);
            if (IsSet(pValue))
                pResult->AddEntry(key.c_str(), pValue);
        }
    }
    return pResult;
}

// ---------------------------------------------------------------------------------------
// The copier's part

int CSplMrgCopier::GetWidgetPage(CObjectPtr const& pWidget) const
{
    // Page 0 means unknown: the widget is direct or was not registered by OnSetupWidgetAnnot. That
    // function must therefore have seen the page's widgets before OnCopyFormFields tests pages.
    if (!IsSet(pWidget) || !pWidget->IsReference())
        return 0;
    auto const it = m_widgetPages.find(pWidget->GetObjNumber());
    return it == m_widgetPages.end() ? 0 : it->second;
}

// Notes the widget's page and makes sure that its root field is listed in the input's AcroForm,
// since OnCopyFormFields walks down from "Fields" and would miss a widget that cannot be reached
// from there. The input's form is changed for this where needed. Each path returns true.
bool CSplMrgCopier::OnSetupWidgetAnnot(CObject* pWidget, int nPage)
{
    CObjectPtr const pStart(pWidget);
    if (!IsDictionary(pStart))
        return true;
    if (pStart->IsReference() && pStart->GetObjNumber() > 0)
        m_widgetPages[pStart->GetObjNumber()] = nPage;
    CFile* const pInputFile = m_pInputFile;
    CObjectPtr const pCatalog = pInputFile ? pInputFile->GetRootObject() : CObjectPtr();
    if (!IsDictionary(pCatalog))
        return true;

    // Up the "Parent" chain to the top-level field, each node once. Where the chain of
    // an earlier widget went on, the rest was seen to: many widgets below one deep chain
    // cost the chain once.
    std::unordered_set<uint64_t> visited;
    CObjectPtr pNode = pStart;
    visited.insert(NodeKey(pNode));
    struct SRemember {
        std::unordered_set<int>& setUp;
        std::unordered_set<uint64_t> const& visited;
        ~SRemember()
        {
            // Runs at each return after this point, so the nodes climbed are remembered however
            // the climb ends. Keys with the top bit set are addresses of direct objects and are
            // left out, as the set holds object numbers.
            for (uint64_t const key : visited)
                if (!(key >> 63))
                    setUp.insert(int(key));
        }
    } const remember{m_setUpFields, visited};
    for (;;) {
        CObjectPtr const pParent = pNode->GetEntry("Parent");
        if (!IsDictionary(pParent))
            break;
        // An earlier widget already climbed from this parent to the root, so there is nothing left
        // to add.
        if (pParent->IsReference() && m_setUpFields.count(pParent->GetObjNumber()))
            return true;
        if (!visited.insert(NodeKey(pParent)).second) {
            // A loop: the node that closes it leaves "Fields".
            CObjectPtr const pForm = pCatalog->GetEntry("AcroForm");
            CObjectPtr const pFields = IsDictionary(pForm) ? pForm->GetEntry("Fields") : CObjectPtr();
            if (IsSet(pFields) && pFields->IsArray()) {
                int const nCount = pFields->GetSize();
                for (int i = 0; i < nCount; ++i) {
                    CObjectPtr const pElement = pFields->GetAt(i);
                    // With widget W, parents A and B, and B's "Parent" pointing back to A, the
                    // loop shows when pNode is B, and B is taken out of "Fields".
                    if (IsSet(pElement) && NodeKey(pElement) == NodeKey(pNode)) {
                        pFields->Delete(i);
                        // The array has changed, so the set of listed fields no longer matches it;
                        // resetting the pointer has it gathered again for the next widget.
                        m_pTopFieldsArray = nullptr;
                        break;
                    }
                }
            }
            return true;
        }
        pNode = pParent;
    }

    // pNode is now the root of the chain, or the widget itself if it has no parent. A document
    // without an AcroForm gets one here, so that its widgets can still be copied as fields.
    CObjectPtr pForm = pCatalog->GetEntry("AcroForm");
    if (!IsDictionary(pForm)) {
        pForm = NewDictionary(pInputFile, 9);
        if (!IsSet(pForm))
            pForm = CObjectPtr(new CDictionaryObject());
        pCatalog->AddEntry("AcroForm", pForm);
    }
    CObjectPtr pFields = pForm->GetEntry("Fields");
    if (!IsSet(pFields) || !pFields->IsArray()) {
        pFields = CObjectPtr(new CArrayObject());
        pForm->AddEntry("Fields", pFields);
    }
    // The numbers listed in "Fields", gathered once per array rather than per widget.
    if (m_pTopFieldsArray.get() != pFields.get()) {
        m_topFields.clear();
        int const nCount = pFields->GetSize();
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pElement = pFields->GetAt(i);
            if (IsSet(pElement))
                m_topFields.insert(NodeKey(pElement));
        }
        m_pTopFieldsArray = pFields;
    }
    uint64_t const nTop = NodeKey(pNode);
    bool const bListed = m_topFields.count(nTop) > 0;
    if (!bListed) {
        RUV_LOG_INFO("Add missing root form field to AcroForm.");
        pFields->Add(pNode);
        // Keeps the set in step with the array, so that the same root is not added a second time.
        m_topFields.insert(nTop);
    }
    return true;
}

// Copies the fields whose widgets lie on input pages nFirst to nLast, then merges the AcroForm's
// own entries. Fields go first: FixUpWidget compares against the output's defaults as they stood
// before this input adds to them.
bool CSplMrgCopier::OnCopyFormFields(int nFirst, int nLast)
{
    CFile* const pInputFile = m_pInputFile;
    CObjectPtr const pCatalog = pInputFile ? pInputFile->GetRootObject() : CObjectPtr();
    CObjectPtr const pInputForm = IsDictionary(pCatalog) ? pCatalog->GetEntry("AcroForm") : CObjectPtr();
    // The climb's caches belong to the set-up that came before this call; they are dropped so that
    // later set-ups start fresh.
    m_pTopFieldsArray = nullptr;
    m_topFields.clear();
    m_setUpFields.clear();
    if (!IsDictionary(pInputForm) || !m_pSplMrgOutput)
        return true;
    CObjectPtr const pOutputForm = m_pSplMrgOutput->GetFormDictionary();
    if (!IsSet(pOutputForm))
        return true;
    CCategoryScope const category(*this, c_nFormKind);

    std::vector<CObjectPtr> stack;
    stack.reserve(50);
    // Index 0 holds the AcroForm and index 1 a top-level field. The functions below count on this
    // layout.
    stack.push_back(pInputForm);
    bool bCopied = false;
    CObjectPtr const pFields = pInputForm->GetEntry("Fields");
    if (IsSet(pFields) && pFields->IsArray()) {
        // A field listed twice is walked once.
        std::unordered_set<uint64_t> tops;
        int const nCount = pFields->GetSize();
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pElement = pFields->GetAt(i);
            if (IsSet(pElement) && !tops.insert(NodeKey(pElement)).second)
                continue;
            // Cuts the stack back to the AcroForm, whatever the previous tree left on it.
            stack.resize(1);
            stack.push_back(pElement);
            // The call stands on the left of the "or" so that it runs even when an earlier field
            // has already been copied.
            bCopied = OnTraverseFormFieldTree(nFirst, nLast, stack, pOutputForm.get(), 1) || bCopied;
        }
    }
    // An input that gave no field leaves the output's form entries alone.
    if (!bCopied)
        return true;

    // The AcroForm's own entries.
    CObjectPtr const pNeed = pInputForm->GetEntry("NeedAppearances");
    // Just a true value is carried over, so one input that asks for new appearances decides for
    // the whole output, and a later false does not undo it.
    if (IsSet(pNeed) && pNeed->IsBoolean() && pNeed->GetBooleanValue())
        pOutputForm->AddEntry("NeedAppearances", CObjectPtr(new CBooleanObject(true)));

    CObjectPtr const pCO = pInputForm->GetEntry("CO");
    if (IsSet(pCO) && pCO->IsArray()) {
        CObjectPtr pOutputCO;
        int const nCount = pCO->GetSize();
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pField = pCO->GetAt(i);
            if (!IsSet(pField) || !pField->IsReference())
                continue;
            // A field that was not copied has no place in the output's calculation order.
            CObjectPtr const pCopy = m_pOutputFile->GetOutputObject(pInputFile, pField->GetObjNumber());
            if (!IsSet(pCopy))
                continue;
            int nPage = GetWidgetPage(pField);
            CObjectPtr const pKids = nPage == 0 && IsDictionary(pField) ? pField->GetEntry("Kids") : CObjectPtr();
            int const nKids = IsSet(pKids) && pKids->IsArray() ? pKids->GetSize() : 0;
            // The page comes from the field when it is a widget itself, otherwise from the first
            // of its direct kids with a known page. A field outside nFirst to nLast is not listed,
            // even if it has an output copy.
            for (int k = 0; k < nKids && nPage == 0; ++k)
                nPage = GetWidgetPage(pKids->GetAt(k));
            if (nPage < nFirst || nPage > nLast)
                continue;
            // The output's "CO" is made when the first entry needs it; if an earlier input made
            // one, the new fields follow its entries.
            if (!IsSet(pOutputCO)) {
                pOutputCO = pOutputForm->GetEntry("CO");
                if (!IsSet(pOutputCO) || !pOutputCO->IsArray()) {
                    pOutputCO = CObjectPtr(new CArrayObject());
                    pOutputForm->AddEntry("CO", pOutputCO);
                }
            }
            pOutputCO->Add(pCopy);
        }
    }

    CObjectPtr const pInputDR = pInputForm->GetEntry("DR");
    if (IsDictionary(pInputDR) && !pInputDR->IsStream()) {
        // The first input with default resources provides the dictionary, and those of later
        // inputs are merged into it.
        CObjectPtr const& pOutputDR = m_pSplMrgOutput->GetDefaultResources();
        if (!IsSet(pOutputDR)) {
            CObjectPtr const pCopy = Traverse(pInputDR, g_aResources, true);
            if (IsSet(pCopy)) {
                // Later inputs merge into it: it stays loaded until the output closes.
                if (pCopy->IsReference())
                    pCopy->Lock();
                m_pSplMrgOutput->SetDefaultResources(pCopy);
                pOutputForm->AddEntry("DR", pCopy);
            }
        } else {
            MergeResources(pInputDR, pOutputDR);
        }
    }

    // The first input that has the value sets the output's default. Widgets of later inputs that
    // relied on a different default were given their own value by FixUpWidget. The order matters:
    // set earlier, this input's own default would already be there for that comparison.
    for (char const* szKey : {"DA", "Q"}) {
        CObjectPtr const pValue = pInputForm->GetEntry(szKey);
        if (IsSet(pValue) && !IsSet(pOutputForm->GetEntry(szKey)))
            pOutputForm->AddEntry(szKey, Traverse(pValue, nullptr, true));
    }

    if (IsSet(pInputForm->GetEntry("XFA")))
        RUV::IErrorContext::ReportError(this, new CError(c_errXFANotCopied, 0));
    return true;
}

// Walks the field at stack[nDepth] and what lies below it, depth first, and hands the leaves on
// the wanted pages to OnCopyFormFieldWidget. Entries 0 to nDepth must be filled on entry. The
// result tells whether at least one of those calls returned true.
bool CSplMrgCopier::OnTraverseFormFieldTree(int nFirst, int nLast, std::vector<CObjectPtr>& stack,
                                            CObject* pOutputAcroForm, int nDepth)
{
    if (nDepth < 1 || nDepth >= int(stack.size()))
        return false;
    bool bCopied = false;
    bool bTooDeep = false;
    // The nodes met (each is walked once) and those on the current path (a kid among
    // them closes a loop).
    std::unordered_set<uint64_t> visited;
    std::unordered_set<uint64_t> path;
    // The AcroForm and the fields above count as part of the path, so a kid that points back to
    // one of them is also seen as a loop.
    for (int i = 0; i < nDepth; ++i)
        if (IsSet(stack[size_t(i)]))
            path.insert(NodeKey(stack[size_t(i)]));

    // A node: a field with kids to walk (true), or a leaf handed on when its page is in
    // the range (false).
    auto enter = [&](int d) -> bool {
        CObjectPtr const& pNode = stack[size_t(d)];
        if (!IsDictionary(pNode)) {
            // An entry that is no dictionary has no page and is treated as page 0. It is passed on
            // just when the range includes 0, and is then logged there as invalid.
            if (nFirst <= 0 && 0 <= nLast)
                bCopied = OnCopyFormFieldWidget(stack, pOutputAcroForm, d) || bCopied;
            return false;
        }
        CObjectPtr const pKids = pNode->GetEntry("Kids");
        // A widget is a leaf even if it has "Kids"; this keeps a merged dictionary from being
        // walked as a parent.
        if (IsSet(pKids) && pKids->IsArray() && !IsWidgetDictionary(pNode))
            return true;
        int const nPage = GetWidgetPage(pNode);
        // Widgets with an unknown page count as page 0, so a range that starts at 1 leaves them
        // out.
        if (nFirst <= nPage && nPage <= nLast) {
            CPageNumberScope const page(*this, nPage);
            bCopied = OnCopyFormFieldWidget(stack, pOutputAcroForm, d) || bCopied;
        }
        return false;
    };

    stack.resize(size_t(nDepth) + 1);
    if (IsSet(stack[size_t(nDepth)]))
        visited.insert(NodeKey(stack[size_t(nDepth)]));
    if (!enter(nDepth))
        return bCopied;

    // One frame per field on the path below nDepth: its kids and the next one to visit.
    struct SFrame {
        CObjectPtr pKids;
        int nNext;
    };
    std::vector<SFrame> frames;
    frames.push_back({stack[size_t(nDepth)]->GetEntry("Kids"), 0});
    path.insert(NodeKey(stack[size_t(nDepth)]));
    while (!frames.empty()) {
        // The frames and the stack grow together: with nDepth 1, the first frame belongs to
        // stack[1] and the second to stack[2].
        int const d = nDepth + int(frames.size()) - 1;
        SFrame& frame = frames.back();
        if (frame.nNext >= frame.pKids->GetSize()) {
            // The field is finished, so it leaves the path, while the visited set keeps it.
            // Meeting it again elsewhere is then a repeat, not a loop.
            path.erase(NodeKey(stack[size_t(d)]));
            frames.pop_back();
            stack.resize(size_t(d));
            continue;
        }
        // The index moves on before anything is pushed. The push_back below may relocate the
        // frames, after which the reference to this frame must not be used.
        CObjectPtr const pKid = frame.pKids->GetAt(frame.nNext++);
        if (IsSet(pKid)) {
            uint64_t const key = NodeKey(pKid);
            if (path.count(key)) {
                RUV_LOG_INFO("Cyclic reference detected in form field hierarchy.");
                continue;
            }
            // A node that hangs below two parents is copied at the first place it is met.
            if (!visited.insert(key).second)
                continue;
        }
        // A kid at exactly the limit is still walked; one level deeper is skipped. The message
        // comes once for each top-level field, not for each kid left out.
        if (d + 1 > c_nMaxFormFieldDepth) {
            if (!bTooDeep)
                RUV_LOG_ERROR("Form field hierarchy deeper than {:d} levels: the fields below are not copied.",
                              c_nMaxFormFieldDepth);
            bTooDeep = true;
            continue;
        }
        // Whatever was below depth d is cut off, so the stack holds just the path from the
        // AcroForm to this kid, which the name and attribute lookups rely on.
        stack.resize(size_t(d) + 2);
        stack[size_t(d) + 1] = pKid;
        if (enter(d + 1)) {
            frames.push_back({pKid->GetEntry("Kids"), 0});
            path.insert(NodeKey(pKid));
        } else {
            stack.resize(size_t(d) + 1);
        }
    }
    return bCopied;
}

// Places one widget in the output's tree: it checks the widget, finds or makes the output fields
// for its ancestors, then tries under its own name and, if that fails, once more under a new one.
bool CSplMrgCopier::OnCopyFormFieldWidget(std::vector<CObjectPtr>& stack, CObject* pOutputAcroForm, int nDepth)
{
    if (nDepth < 1 || nDepth >= int(stack.size()))
        return false;
    CObjectPtr const pWidget = stack[size_t(nDepth)];
    // A stream is no widget: kept in the tree until the output closes, its data would be
    // read from an input that may be gone by then.
    int const nField = IsWidgetDictionary(pWidget) && IsSet(pWidget->GetEntry("T")) ? nDepth : nDepth - 1;
    // A widget with its own "T" is its own field; otherwise the entry above it is the field. For a
    // nameless widget directly in "Fields" that is the AcroForm, which passes this test and,
    // having no "T" as a rule, ends at the check for an empty name.
    if (!IsWidgetDictionary(pWidget) || pWidget->IsStream() || !IsDictionary(stack[size_t(nField)]) ||
        stack[size_t(nField)]->IsStream()) {
        CObjectPtr const pSubtype = IsDictionary(pWidget) ? pWidget->GetEntry("Subtype") : CObjectPtr();
        char const* const szSubtype = IsSet(pSubtype) && pSubtype->IsName() ? pSubtype->GetName() : "";
        RUV_LOG_ERROR("Invalid element of type {} in AcroForm.", szSubtype ? szSubtype : "");
        return false;
    }
    // Read again and again below (and by the page copy): the copies leave them loaded.
    CObjectLockGuard const widgetLoaded(pWidget, false);
    CObjectLockGuard const fieldLoaded(stack[size_t(nField)], false);
    CTextString name = PartialName(stack[size_t(nField)]);
    if (name.IsEmpty()) {
        RUV_LOG_ERROR("Discard form field with no name (obj {:d}).", pWidget->GetObjNumber());
        // True although nothing was copied: the caller takes the widget as handled, and the
        // AcroForm's own entries are still merged.
        return true;
    }
    bool const bSignature = NameIs(GetInheritedAttr("FT", pWidget.operator->()), "Sig");
    if (bSignature) {
        CObjectPtr const pV = GetInheritedAttr("V", pWidget.operator->());
        // A "V" dictionary means that the field is signed. It is reported and skipped whatever the
        // options say; unsigned signature fields go on to the options test.
        if (IsDictionary(pV)) {
            RUV::IErrorContext::ReportError(this, new CError(c_errSignatureNotCopied, 0));
            return false;
        }
    }
    // Only a field whose widgets the pages keep enters the tree: a flattened widget, or
    // one the options leave out, would leave its field with no widget, or with a widget
    // that is on no page.
    if (!(m_nOptions & (bSignature ? ePdfCopyUnsignedSignatures : ePdfCopyFormFields)))
        return false;

    // The ancestors' output fields, from the top down.
    CFormFieldArray* pArray = m_pSplMrgOutput->GetFormFieldArray().get();
    if (!pArray)
        return false;
    // Index 0 is the AcroForm and nField the field itself, so just the levels between them are
    // looked up. Each round goes one level down in the output tree. An ancestor without a name
    // adds no level, and its kids join the level above.
    for (int i = 1; i < nField; ++i) {
        CObjectPtr const& pAncestor = stack[size_t(i)];
        CTextString ancestorName = PartialName(pAncestor);
        if (ancestorName.IsEmpty())
            continue;
        CFormFieldSplMrg* pFound = nullptr;
        int const nAncestor = pAncestor->IsReference() ? pAncestor->GetObjNumber() : 0;
        auto const renamed = nAncestor > 0 ? m_renamedAncestors.find(nAncestor) : m_renamedAncestors.end();
        // An ancestor that was renamed for an earlier widget is found by the number of its output
        // dictionary. Looking for its original name would meet the terminal field again and make
        // yet another branch for each widget.
        if (renamed != m_renamedAncestors.end())
            pFound = pArray->FindFormFieldByNumber(renamed->second);
        if (!pFound) {
            pFound = pArray->FindFormField(ancestorName);
            if (pFound && pFound->IsTerminal()) {
                // A terminal field has the ancestor's name: it keeps its widgets, and the
                // incoming branch goes under a new name.
                RUV::CBasicString<unsigned short> qualified;
                PDF::GetQualifiedFieldName(qualified, pAncestor.get());
                GetNewFieldName(ancestorName, pArray, nullptr);
                RUV::IErrorContext::ReportError(
                    this, new CError(c_errFieldRenamed, 0, "field", static_cast<unsigned short const*>(qualified),
                                     "newname", static_cast<unsigned short const*>(ancestorName)));
                // A free name finds nothing here, and a new field is made below. A hit means that
                // the numbers ran out; a terminal field cannot take the branch, so the widget is
                // given up.
                pFound = pArray->FindFormField(ancestorName);
                if (pFound && pFound->IsTerminal())
                    return false;
            }
        }
        if (!pFound) {
            // The ancestor's dictionary starts empty. Its inheritable attributes are not put here
            // but on the copied field at the end of the branch, so inputs that share an ancestor
            // name can still differ.
            CObjectPtr const pDictionary =
                NewDictionary(m_pOutputFile, m_pSplMrgOutput->GetObjStmCategory(c_nFormKind));
            if (!IsSet(pDictionary))
                return false;
            RUV::CObjectPtr<CFormFieldSplMrg> const pNew(new CFormFieldSplMrg(pDictionary.get(), &ancestorName));
            if (!pArray->Add(pNew.get()))
                return false;
            // The bare pointer stays good after pNew goes out of scope, because the array has
            // taken its own reference.
            pFound = pNew.get();
            if (nAncestor > 0 && pFound->GetName() != PartialName(pAncestor))
                m_renamedAncestors[nAncestor] = pDictionary->GetObjNumber();
        }
        pArray = pFound->GetKids();
        if (!pArray)
            return false;
    }

    // The first try uses the field's own name. False covers several cases, among them a different
    // type, a field that has child fields, and a name that the options forbid sharing.
    if (OnDoCopyFormFieldWidget(stack, nDepth, nField, name, pArray, pOutputAcroForm))
        return true;

    // An empty type makes GetNewFieldName look for a name nobody has. With the type given, it may
    // return a numbered field that the widget can join, so repeated conflicts end in one "Name[0]"
    // instead of a new field each time.
    CObjectPtr const pType = (m_nOptions & ePdfRenameConflictingFields)
                                 ? CObjectPtr()
                                 : GetInheritedAttr("FT", stack[size_t(nField)].operator->());
    GetNewFieldName(name, pArray, pType.get());
    RUV::CBasicString<unsigned short> qualified;
    // The report gives the input's full name next to the new partial name.
    PDF::GetQualifiedFieldName(qualified, pWidget.get());
    RUV::IErrorContext::ReportError(this,
                                    new CError(c_errFieldRenamed, 0, "field", static_cast<unsigned short const*>(qualified),
                                               "newname", static_cast<unsigned short const*>(name)));
    bool const bResult = OnDoCopyFormFieldWidget(stack, nDepth, nField, name, pArray, pOutputAcroForm);
    if (!bResult) {
        CTextString const text(static_cast<unsigned short const*>(qualified));
        char const* const szText = text;
        RUV_LOG_INFO("Failed to copy form field {}.", szText ? szText : "");
    }
    return bResult;
}

namespace {

// Two values equal, two missing ones too.
bool SameValue(CObjectComparer& comparer, CObjectPtr const& pA, CObjectPtr const& pB)
{
    // One missing value and one present count as different.
    if (!IsSet(pA) || !IsSet(pB))
        return IsSet(pA) == IsSet(pB);
    return comparer.AreEqual(pA, pB);
}

} // namespace

// Copies one widget under the given name, either as a new field or as a further widget of an
// existing one. False lets the caller try another name.
bool CSplMrgCopier::OnDoCopyFormFieldWidget(std::vector<CObjectPtr>& stack, int nWidget, int nField,
                                            CTextString const& name, CFormFieldArray* pParent,
                                            CObject* pOutputAcroForm)
{
    if (!pParent || nWidget < 1 || nField < 1 || nWidget >= int(stack.size()) || nField >= int(stack.size()))
        return false;
    CObjectPtr const pInField = stack[size_t(nField)];
    CObjectPtr const pInWidget = stack[size_t(nWidget)];
    if (!IsDictionary(pInField) || !IsDictionary(pInWidget))
        return false;
    CFile* const pInputFile = m_pInputFile;
    CFile* const pOutputFile = m_pOutputFile;
    // A direct object has no number to look up, so it counts as not copied yet.
    auto outputCopy = [&](CObjectPtr const& p) -> CObjectPtr {
        if (!p->IsReference() || p->GetObjNumber() < 1)
            return CObjectPtr();
        return pOutputFile->GetOutputObject(pInputFile, p->GetObjNumber());
    };
    // A copy under the field context is an object of its own: fields are kept locked.
    auto copyDictionary = [&](CObjectPtr const& p) -> CObjectPtr {
        CObjectPtr pCopy = Traverse(p, g_aSingleFormField, true);
        // A direct result is wrapped in an object of its own, so that the field or widget can be
        // referenced from "Kids" and found by number.
        if (IsSet(pCopy) && !pCopy->IsReference()) {
            CObjectPtr const pHolder = pOutputFile->CreateObject(0, 0, m_pSplMrgOutput->GetObjStmCategory(c_nFormKind));
            if (!IsSet(pHolder))
                return CObjectPtr();
            pHolder->SetValueObject(pCopy);
            pCopy = pHolder;
        }
        if (IsSet(pCopy) && p->IsReference())
            AddRunObject(p->GetObjNumber());
        return pCopy;
    };
    // True when the field and its widget are one dictionary. The numbers are compared too, since
    // two pointers may refer to the same indirect object.
    bool const bShared = pInField.get() == pInWidget.get() ||
                         (pInField->IsReference() && pInWidget->IsReference() &&
                          pInField->GetObjNumber() == pInWidget->GetObjNumber());

    // The widget has an output copy already, so a second one would put it twice in the tree.
    if (IsSet(outputCopy(pInWidget)))
        return true;
    CObjectPtr const pFieldCopy = outputCopy(pInField);
    // If the input field already has a copy, it is looked up by number, because it may have been
    // renamed. This brings the second and third widget of one field to the same output field, not
    // to another that happens to have the name.
    CFormFieldSplMrg* const pExisting =
        IsSet(pFieldCopy) ? pParent->FindFormField(pFieldCopy) : pParent->FindFormField(name);
    CObjectPtr const pInputAcroForm = stack[0];

    if (!pExisting) {
        // The field was copied, but into another place: it is not copied twice.
        if (IsSet(pFieldCopy))
            return false;
        CObjectPtr const pOutField = copyDictionary(pInField);
        if (!IsSet(pOutField))
            return false;
        // The output's ancestors carry none of the input's attributes, so the inherited ones are
        // written on the field itself. An entry the field already has is kept.
        CObjectPtr const pInherited = GetInheritableAttributes(stack, nField);
        CObject* const pAttributes = pInherited.operator->();
        std::string key;
        for (int i = pAttributes->GetBegin(); i != pAttributes->GetEnd(); i = pAttributes->GetNext(i)) {
            char const* const szKey = pAttributes->GetKey(i);
            if (!szKey)
                continue;
            key.assign(szKey);
            if (!IsSet(pOutField->GetEntry(key.c_str())))
                pOutField->AddEntry(key.c_str(), Traverse(pAttributes->GetValue(i), nullptr, true));
        }
        RUV::CObjectPtr<CFormFieldSplMrg> const pNew(new CFormFieldSplMrg(pOutField.get(), &name));
        CObjectPtr pOutWidget = pOutField;
        // In a merged dictionary the field's copy is the widget as well. Otherwise the widget is
        // copied by itself and attached before the field joins its parent array.
        if (!bShared) {
            pOutWidget = copyDictionary(pInWidget);
            if (!IsSet(pOutWidget) || !pNew->AddWidget(pOutWidget.get()))
                return false;
        }
        if (!pParent->Add(pNew.get()))
            return false;
        FixUpWidget(pOutWidget, pInWidget, pInputAcroForm, CObjectPtr(pOutputAcroForm));
        return true;
    }

    // With the rename option, two fields that share a name are kept apart. A further widget of a
    // field that is already copied is exempt, as it belongs to that very field.
    if (((m_nOptions & ePdfRenameConflictingFields) && !IsSet(pFieldCopy)) || !pExisting->IsTerminal())
        return false;
    CObjectPtr const pType = GetInheritedAttr("FT", pInField.operator->());
    char const* const szType = pExisting->GetFieldType();
    // A type must be known on both sides and be the same; a Tx and a Btn field cannot share
    // widgets.
    if (!IsSet(pType) || !pType->IsName() || !szType || std::strcmp(pType->GetName(), szType) != 0)
        return false;
    // A differing value does not stop the merge: the output field keeps its "V" and "DV", and the
    // incoming ones are dropped with a report.
    if (!SameValue(m_comparer, GetInheritedAttr("V", pInField.operator->()), CObjectPtr(pExisting->GetValue())) ||
        !SameValue(m_comparer, GetInheritedAttr("DV", pInField.operator->()),
                   CObjectPtr(pExisting->GetDefaultValue()))) {
        RUV::CBasicString<unsigned short> qualified;
        PDF::GetQualifiedFieldName(qualified, pInField.get());
        RUV::IErrorContext::ReportError(
            this, new CError(c_errValueDiscarded, 0, "field", static_cast<unsigned short const*>(qualified)));
    }

    CObjectPtr pOutWidget;
    if (bShared) {
        bool bCreated = false;
        TObjStmCategory const category =
            pInWidget->GetObjStmCategory() != eObjStmCategoryNone ? pInWidget->GetObjStmCategory() : 9;
        // For a merged dictionary just the widget half is wanted, so it is not copied as a whole.
        // An empty output object tied to the input's number is made and filled below;
        // OnFinalizeWidget adds the widget entries later.
        pOutWidget = pOutputFile->CreateOutputObject(pInputFile, pInWidget->GetObjNumber(), bCreated, category);
        if (!IsSet(pOutWidget))
            return false;
        if (!IsDictionary(pOutWidget))
            pOutWidget->SetValueObject(CObjectPtr(new CDictionaryObject()));
    } else {
        pOutWidget = copyDictionary(pInWidget);
        if (!IsSet(pOutWidget))
            return false;
    }
    // What the field carried besides field and widget entries goes with the widget.
    CObject* const pIn = pInField.operator->();
    std::string key;
    for (int i = pIn->GetBegin(); i != pIn->GetEnd(); i = pIn->GetNext(i)) {
        char const* const szKey = pIn->GetKey(i);
        if (!szKey)
            continue;
        key.assign(szKey);
        // Field entries are left out because the existing field has its own, and widget entries
        // because they are the work of OnFinalizeWidget. An entry the widget already has is kept.
        if (key == "T" || key == "Kids" || key == "Parent" || IsFieldKey(key.c_str()) || IsWidgetKey(key.c_str()) ||
            IsSet(pOutWidget->GetEntry(key.c_str())))
            continue;
        CObjectPtr const pCopy = Traverse(pIn->GetValue(i), GetNextContext(g_aWidgetAnnot, key.c_str()), true);
        if (IsSet(pCopy))
            pOutWidget->AddEntry(key.c_str(), pCopy);
    }
    CObjectPtr const pInherited = GetInheritableAttributes(stack, nField);
    CObject* const pAttributes = pInherited.operator->();
    for (int i = pAttributes->GetBegin(); i != pAttributes->GetEnd(); i = pAttributes->GetNext(i)) {
        char const* const szKey = pAttributes->GetKey(i);
        if (!szKey)
            continue;
        key.assign(szKey);
        // The same rule for what the ancestors pass down: "FT", "Ff" or "V" stay with the existing
        // field. Running after the field's own entries, this pass fills just the gaps.
        if (IsFieldKey(key.c_str()) || IsSet(pOutWidget->GetEntry(key.c_str())))
            continue;
        CObjectPtr const pCopy =
            Traverse(pAttributes->GetValue(i), GetNextContext(g_aWidgetAnnot, key.c_str()), true);
        if (IsSet(pCopy))
            pOutWidget->AddEntry(key.c_str(), pCopy);
    }
    // This may split the existing field's dictionary if it was merged with its first widget so
    // far.
    if (!pExisting->AddWidget(pOutWidget.get()))
        return false;
    FixUpWidget(pOutWidget, pInWidget, pInputAcroForm, CObjectPtr(pOutputAcroForm));
    return true;
}

// Last step for a placed widget: it marks the dictionary as a widget and keeps the look it had
// from its own document's form defaults, now that it lives under another AcroForm.
void CSplMrgCopier::FixUpWidget(CObjectPtr const& pOutWidget, CObjectPtr const& pInWidget,
                                CObjectPtr const& pInputAcroForm, CObjectPtr const& pOutputAcroForm)
{
    if (!IsSet(pOutWidget))
        return;
    pOutWidget->AddEntry("Subtype", CObjectPtr(new CNameObject("Widget")));
    CObject* const pIn = pInWidget.operator->();
    // Text fields with the rich text flag stop here, after "Subtype" has been set. The flag may
    // come from a parent field.
    if (NameIs(GetInheritedAttr("FT", pIn), "Tx")) {
        CObjectPtr const pFf = GetInheritedAttr("Ff", pIn);
        if (IsSet(pFf) && pFf->IsInteger() && (pFf->GetIntegerValue() & c_nRichTextFlag))
            return;
    }
    if (!IsDictionary(pInputAcroForm) || !IsDictionary(pOutputAcroForm))
        return;
    for (char const* szKey : {"DA", "Q"}) {
        // Only a widget that relied on its document's default: one whose field gives
        // the value keeps the field's.
        if (IsSet(pOutWidget->GetEntry(szKey)) || IsSet(GetInheritedAttr(szKey, pIn)))
            continue;
        CObjectPtr const pInput = pInputAcroForm->GetEntry(szKey);
        CObjectPtr const pOutput = pOutputAcroForm->GetEntry(szKey);
        // With "Q" 1 in the input's form and 0 in the output's, the widget gets its own "Q" 1. If
        // the output has no default yet, nothing is added, since OnCopyFormFields sets this
        // input's value there afterwards.
        if (IsSet(pInput) && IsSet(pOutput) && !m_comparer.AreEqual(pInput, pOutput))
            pOutWidget->AddEntry(szKey, Traverse(pInput, nullptr, true));
    }
}

// Completes the output copy of a widget that OnCopyFormFields has placed, adding the widget
// entries still missing. It must run after the fields were copied and before the tree is stored,
// as it relies on the lock.
CObjectPtr CSplMrgCopier::OnFinalizeWidget(CObjectPtr const& pWidget)
{
    CObjectPtr const pOut = IsSet(pWidget) && pWidget->IsReference() && m_pOutputFile
                                ? m_pOutputFile->GetOutputObject(m_pInputFile, pWidget->GetObjNumber())
                                : CObjectPtr();
    // An output object that is not locked did not join the field tree. The empty result tells the
    // caller that there is no widget to use.
    if (!IsSet(pOut) || !pOut->IsLocked()) {
        RUV_LOG_ERROR("Skip invalid form field widget.");
        return CObjectPtr();
    }
    // The context is put back before the return, so the copying below leaves the caller's context
    // as it was.
    CContext const* const pSaved = m_pContext;
    CObject* const p = pWidget.operator->();
    std::string key;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        char const* const szKey = p->GetKey(i);
        if (!szKey || !IsWidgetKey(szKey))
            continue;
        key.assign(szKey);
        // The page is set by the caller: the widget's own "P" may name a page that is
        // not copied.
        if (key == "P" || IsSet(pOut->GetEntry(key.c_str())))
            continue;
        CObjectPtr const pValue = p->GetValue(i);
        CObjectPtr pCopy;
        if (key == "StructParent") {
            // This number is a key into the document's structure parent tree, so it cannot be
            // copied as it is. OnCopyStructParent supplies the output's key, and without the
            // structure option the entry is left out.
            if (IsSet(pValue) && pValue->IsInteger() && (m_nOptions & ePdfCopyLogicalStructure))
                pCopy = OnCopyStructParent(int(pValue->GetIntegerValue()), pWidget);
        } else {
            // Values are copied under the context that belongs to their key in a widget
            // annotation, not under the one the copier was in.
            pCopy = Traverse(pValue, GetNextContext(g_aWidgetAnnot, key.c_str()), true);
        }
        if (IsSet(pCopy))
            pOut->AddEntry(key.c_str(), pCopy);
    }
    m_pContext = pSaved;
    return pOut;
}

} // namespace PDF
