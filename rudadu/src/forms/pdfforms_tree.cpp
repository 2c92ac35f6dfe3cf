// The form field tree: fields, sub-forms, the root over "AcroForm" with its object map,
// and the analyzer that decides the kind of a field dictionary.
//
// Files may nest fields far deeper than any form needs, and may list a field's ancestor
// among its kids: load, commit and store count how deep they are (one stack level per
// level of "Kids") and stop at CFormField::c_nMaxDepth, and a dictionary that is already
// a field of the tree is not made a field a second time.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

// How many sub-form loads, commits and stores are under way on this thread, each one a
// level of "Kids" deeper than the one before.
thread_local int s_nLoadDepth = 0;
// Commit and store have counters of their own because each store level runs a commit that walks
// down the same kids again; one shared count would add the two walks together and reach the limit
// too early.
thread_local int s_nCommitDepth = 0;
thread_local int s_nStoreDepth = 0;
// How many field loads are under way on this thread: what they mark is read, not changed.
thread_local int s_nReading = 0;

// Raises a counter for as long as a scope lasts. The destructor lowers it on early returns too, so
// a refused or failed field leaves the count where it was. The counters are thread local, so a
// guard must end on the thread that made it.
class CDepthGuard {
public:
    explicit CDepthGuard(int& nDepth) noexcept : m_nDepth(nDepth) { ++m_nDepth; }
    ~CDepthGuard() { --m_nDepth; }
    CDepthGuard(CDepthGuard const&) = delete;
    CDepthGuard& operator=(CDepthGuard const&) = delete;
    // The guard counts itself: the outermost one sees 1, and the level whose count reaches
    // c_nMaxDepth is the first one refused.
    bool TooDeep() const noexcept { return m_nDepth >= CFormField::c_nMaxDepth; }

private:
    int& m_nDepth;
};

bool HasPeriod(unsigned short const* szName) noexcept
{
    for (; szName && *szName; ++szName)
        if (*szName == u'.')
            return true;
    return false;
}

// The length is in 16-bit units, 0 for a null name. The name tables take their keys in bytes,
// which is why callers pass twice this value.
size_t Length(unsigned short const* szName) noexcept
{
    size_t n = 0;
    while (szName && szName[n])
        ++n;
    return n;
}

// Compares code unit by code unit, with no case folding. The test for length 0 comes before
// memcmp, so a null szText equals an empty name and is not read.
bool SameName(TFieldString const& name, unsigned short const* szText, size_t nLength) noexcept
{
    return name.size() == nLength && (nLength == 0 || std::memcmp(name.data(), szText, nLength * 2) == 0);
}

// A text-string object of UTF-16 text.
CObjectPtr TextObject(TFieldString const& text)
{
    CTextString encoded;
    encoded = text.empty() ? nullptr : text.data();
    return CObjectPtr(new CStringObject(encoded));
}

// The UTF-16 form of a text-string entry; empty for anything else.
TFieldString EntryText(CObjectPtr const& pDict, char const* szKey)
{
    CObjectPtr const pValue = pDict->GetEntry(szKey);
    if (!pValue->IsString())
        return TFieldString();
    CTextString const text(pValue->GetStringValue());
    return TFieldString(text.GetUnicode());
}

// Whether the field is the sub-form or one of its ancestors: making it a child there
// would close a loop of parents.
bool IsSelfOrAncestor(CFormField const* pField, CSubForm const* pForm) noexcept
{
    // The walk starts at the form itself, so a field offered as its own parent is caught as well.
    // A null form has no ancestors and gives false.
    for (CFormField const* p = pForm; p; p = p->GetParent())
        if (p == pField)
            return true;
    return false;
}

// The root stands for the "AcroForm" dictionary, which is no field. Top-level fields therefore get
// no "Parent" entry, and both Load and Commit ask here before writing one.
bool IsRootField(CSubForm const* pForm) noexcept
{
    return dynamic_cast<CFormFieldRoot const*>(pForm) != nullptr;
}

} // namespace

// --- CFormField --------------------------------------------------------------------------

CFormField::CFormField(CSubForm* pParent, CObjectPtr const& pDict)
    : m_pParent(pParent), m_pDocument(pParent ? pParent->m_pDocument : nullptr)
{
    // The raw pointer needs a reference of its own, as the caller's smart pointer may go away
    // first. No lock is taken here, unlike in the constructors that create a dictionary.
    m_pObject = pDict.get();
    if (RUV::IsObjectAddress(m_pObject))
        m_pObject->AddRef();
    else
        m_pObject = nullptr;
}

// Makes a field in the output document that starts with the source's names for display and export
// and its flags. The partial name and the parent are not taken over: they come with AddChild or
// SetIdentifierAndParent.
CFormField::CFormField(CDocument* pOutput, CFormField const& source)
    : m_displayName(source.m_displayName), m_exportName(source.m_exportName), m_nFlags(source.m_nFlags),
      m_pDocument(pOutput)
{
    CFile* const pFile = pOutput ? pOutput->GetFile() : nullptr;
    if (!pFile)
        return;
    CObjectPtr pDict;
    PDF::CObject* const pSourceDict = source.m_pObject;
    int const nSourceNumber = pSourceDict ? pSourceDict->GetObjNumber() : 0;
    TObjStmCategory const category = pOutput->GetObjStmCategory(CDocument::eKindAcroForm);
    if (nSourceNumber > 0 && pSourceDict->GetFile()) {
        bool bCreated = false;
        // The copy is made under the source's file and object number, the same pair
        // GetOutputFormField later hands to GetOutputObject to find it again.
        if (pFile->GetInputFileNo(pSourceDict->GetFile()) >= 0)
            pDict = pFile->CreateOutputObject(pSourceDict->GetFile(), nSourceNumber, bCreated, category);
        else
            // Without the files' association there is no counterpart to find later.
            pDict = pFile->CreateObject(0, 0, category);
    } else {
        // A source without a number of its own has no counterpart to find later.
        pDict = pFile->CreateObject(0, 0, category);
    }
    if (!RUV::IsObjectAddress(pDict.get()))
        return;
    m_pObject = pDict.get();
    m_pObject->AddRef();
    // The result of Lock is kept so that the destructor and WriteDictionary let go only of a lock
    // this field really holds.
    m_bLocked = m_pObject->Lock();
    MapField();
}

// A new field always gets a dictionary with an object number of its own, so it can be mapped at
// once. Without a document or file the field stays without a dictionary, and Commit and Store then
// return null.
CFormField::CFormField(CDocument* pDocument) : m_pDocument(pDocument)
{
    CFile* const pFile = pDocument ? pDocument->GetFile() : nullptr;
    if (!pFile)
        return;
    CObjectPtr const pDict = pFile->CreateObject(0, 0, 1);
    if (!RUV::IsObjectAddress(pDict.get()))
        return;
    m_pObject = pDict.get();
    m_pObject->AddRef();
    m_bLocked = m_pObject->Lock();
    MapField();
}

CFormField::~CFormField()
{
    // The semantic object releases the dictionary.
    if (m_pObject && m_bLocked)
        m_pObject->Unlock();
}

// The field's own mark is always set, but the document is told only while no load is under way.
// Loading adds children through AddChild, which marks them modified; without the count, merely
// opening a form would make the document look changed.
void CFormField::SetModified(bool bModified) noexcept
{
    CSemanticObject::SetModified(bModified);
    if (bModified && s_nReading == 0 && m_pDocument)
        m_pDocument->SetModified();
}

// Turns a dictionary into a field of the right class and hooks it into the tree. Load does the
// hooking, through AddChild and MapField, so callers need only test the result for null. An empty
// result means the dictionary was skipped, and a parent can go on with its next kid.
RUV::CObjectPtr<CFormField> CFormField::Create(CSubForm* pParent, CObjectPtr const& pDict)
{
    CDepthGuard const reading(s_nReading);
    if (!pDict->GetEntry("T")->IsString()) {
        RUV_LOG_ERROR("Skipping corrupt form field that lacks \"T\".");
        return RUV::CObjectPtr<CFormField>();
    }
    // A dictionary that is already a field of this tree (a kid naming an ancestor, or a
    // field listed twice) would make the tree endless.
    CDocument* const pDocument = pParent ? pParent->GetDocument() : nullptr;
    CFormFieldRoot* const pRoot = pDocument ? pDocument->GetFormFields(false) : nullptr;
    int const nObjNumber = pDict->GetObjNumber();
    // This works because Load maps a field before its kids are visited. If field 7 has kid 9 and 9
    // lists 7 among its kids, 7 is already in the map when it turns up again and is refused.
    // Dictionaries without a positive object number cannot be checked this way.
    if (pRoot && nObjNumber > 0 && pRoot->GetSemanticObject(nObjNumber)) {
        RUV_LOG_ERROR("Loop in form field hierarchy detected.");
        return RUV::CObjectPtr<CFormField>();
    }

    RUV::CObjectPtr<CFormField> pField;
    // The analyzer looks only at dictionaries, so the class is settled before any field object
    // exists. A dictionary that is not a field ends quietly; an unknown kind is logged. Both give
    // an empty pointer.
    switch (CFormFieldAnalyzer(pDict).GetType()) {
    case eTypeNotAField:
        return pField;
    case eTypeNonTerminal:
        pField = new CSubForm(pParent, pDict);
        break;
    case eTypeText:
        pField = new CGeneralTextField(pParent, pDict);
        break;
    case eTypeCombText:
        pField = new CCombTextField(pParent, pDict);
        break;
    case eTypePushButton:
        pField = new CPushButtonField(pParent, pDict);
        break;
    case eTypeCheckBox:
        pField = new CCheckBoxField(pParent, pDict);
        break;
    case eTypeRadioButton:
        pField = new CRadioButtonField(pParent, pDict);
        break;
    case eTypeListBox:
        pField = new CListBoxField(pParent, pDict);
        break;
    case eTypeComboBox:
        pField = new CComboBoxField(pParent, pDict);
        break;
    default:
        RUV_LOG_INFO("Skipping form field of unknown type or signature field");
        return pField;
    }

    // Load may fail before or after the field was added to its parent, so the undoing tests each
    // link first. When AddChild refused a duplicate name, for instance, the field is not in the
    // child list and the sibling that owns the name must stay.
    if (!pField->Load()) {
        if (pParent && pParent->m_children.Find(pField.get()) < pParent->m_children.size()) {
            pParent->RemoveChild(pField.get());
            pParent->SetModified();
        }
        // The constructor has set the parent already, even when AddChild never accepted the field,
        // so the pointer is cleared in both cases.
        pField->m_pParent = nullptr;
        // The map must not keep a field that is no part of the tree.
        if (pRoot && nObjNumber > 0 && pRoot->GetSemanticObject(nObjNumber) == pField.get())
            pRoot->RemoveObjectMapping(nObjNumber);
        RUV_LOG_ERROR("Failed to load form field");
        return RUV::CObjectPtr<CFormField>();
    }
    return pField;
}

// Moves the field to another dictionary and reads it. The old one is unlocked while m_pObject
// still points to it, and the lock mark is cleared because the new dictionary has not been locked
// by this field.
bool CFormField::Load(PDF::CObject* pObject)
{
    if (pObject != m_pObject) {
        if (m_pObject && m_bLocked)
            m_pObject->Unlock();
        m_bLocked = false;
        CSemanticObject::Load(pObject);
    }
    return Load();
}

// The document is not used: the dictionary is written to the file it belongs to, by the override
// of Store() that fits the class.
PDF::CObject* CFormField::Store(CDocument*)
{
    return Store();
}

void CFormField::SetFlag(int nMask)
{
    // A flag that is already set does not mark the field, so a repeated call causes no new commit
    // and no change to the document.
    if (FlagIsClear(nMask)) {
        m_nFlags |= nMask;
        SetModified();
    }
}

void CFormField::ClearFlag(int nMask)
{
    if (FlagIsSet(nMask)) {
        m_nFlags &= ~nMask;
        SetModified();
    }
}

void CFormField::SetFlags(int nFlags)
{
    if (nFlags != m_nFlags) {
        m_nFlags = nFlags;
        SetModified();
    }
}

// The order matters. AddChild sets the partial name and confirms the parent, the parent supplies
// the document, and MapField needs that document. Inherited entries are read afterwards, since
// they are looked up along the parent chain.
bool CFormField::Load()
{
    if (!m_pObject)
        return false;
    CObjectPtr const pDict(m_pObject);
    TFieldString const name = EntryText(pDict, "T");
    if (m_pParent) {
        // A name that is empty, contains a period or is already used by a sibling fails the whole
        // load, and Create then drops the field.
        if (m_pParent->AddChild(name.data(), this) != 0)
            return false;
        m_pDocument = m_pParent->GetDocument();
    }
    MapField();

    if (m_pParent && !IsRootField(m_pParent)) {
        CObjectPtr const pParentEntry = pDict->GetEntry("Parent");
        PDF::CObject* const pParentDict = m_pParent->GetObject();
        // "Parent" counts as right when it is the very same object or has the same number in the
        // same file. Only a differing or absent entry is replaced, so a sound dictionary is left
        // untouched by loading.
        bool const bSame = pParentEntry.get() == pParentDict ||
                           (pParentDict && pParentDict->GetObjNumber() > 0 &&
                            pParentEntry->GetObjNumber() == pParentDict->GetObjNumber() &&
                            pParentEntry->GetFile() == pParentDict->GetFile());
        // A direct parent dictionary already holds this one: naming it back would make a
        // cycle of direct objects.
        if (!bSame && pParentDict && pParentDict->GetType() == PDF::CObject::eIndirect)
            pDict->AddEntry("Parent", CObjectPtr(pParentDict));
    }

    if (pDict->GetIndex("TU") >= 0)
        m_displayName = EntryText(pDict, "TU");
    if (pDict->GetIndex("TM") >= 0)
        m_exportName = EntryText(pDict, "TM");
    // The effective flags are kept, not just the field's own entry. Commit compares against the
    // same inherited value to decide whether "Ff" has to be written.
    m_nFlags = GetInheritedAttr("Ff")->GetIntegerValue();

    CObjectPtr const pDA = pDict->GetEntry("DA");
    if (pDA->IsString())
        m_pDA = std::make_unique<CDefaultAppearance>(pDA->GetStringValue(), m_pDocument);
    return true;
}

// Brings the dictionary up to date with the members without writing it to the file. The dictionary
// is returned even when nothing was modified; null means only that the field has none.
PDF::CObject* CFormField::Commit()
{
    if (!m_pObject)
        return nullptr;
    if (!IsModified())
        return m_pObject;
    CObjectPtr const pDict(m_pObject);
    pDict->AddEntry("T", TextObject(m_partialName));
    if (!m_displayName.empty())
        pDict->AddEntry("TU", TextObject(m_displayName));
    if (!m_exportName.empty())
        pDict->AddEntry("TM", TextObject(m_exportName));

    // The lookup starts at the field itself, so an own "Ff" is compared too. With 2 inherited and
    // 2 here nothing is written; after a change to 0 an explicit 0 is, because leaving it out
    // would bring the 2 back. With no "Ff" up the chain, only a nonzero value is written.
    CObjectPtr const pInherited = GetInheritedAttr("Ff");
    bool const bWriteFlags =
        RUV::IsObjectAddress(pInherited.get()) && pInherited->GetType() != PDF::CObject::eNull
            ? pInherited->GetIntegerValue() != m_nFlags
            : m_nFlags != 0;
    if (bWriteFlags)
        pDict->AddEntry("Ff", CObjectPtr(new CIntegerObject(m_nFlags)));

    if (m_pDA)
        pDict->AddEntry("DA", CObjectPtr(new CStringObject(m_pDA->GetDA())));
    if (m_pParent && !IsRootField(m_pParent) && m_pParent->GetObject() &&
        m_pParent->GetObject()->GetType() == PDF::CObject::eIndirect)
        pDict->AddEntry("Parent", CObjectPtr(m_pParent->GetObject()));
    // Clearing the mark comes last. Overrides such as those of text fields and sub-forms test it
    // before doing their own part, so they must call this method at the end.
    SetModified(false);
    return m_pObject;
}

// Writes the field's own dictionary: the lock this object holds is let go for the write
// and taken again, so the count ends where it was. A direct dictionary goes out with the
// array that holds it.
static PDF::CObject* WriteDictionary(PDF::CObject* pDict, bool bLocked)
{
    if (pDict->GetType() != PDF::CObject::eIndirect)
        return pDict;
    if (bLocked)
        pDict->Unlock();
    // A failed write is passed on as null, but only after the lock has been taken again, so the
    // field can still be used and stored later.
    bool const bStored = pDict->Store(true);
    if (bLocked)
        pDict->Lock();
    return bStored ? pDict : nullptr;
}

// Commits first, so pending changes are part of what is written. The result is the dictionary to
// list in the parent's array, or null when there is none or the write failed.
PDF::CObject* CFormField::Store()
{
    if (!m_pObject)
        return nullptr;
    Commit();
    return WriteDictionary(m_pObject, m_bLocked);
}

CFormFieldRoot* CFormField::GetRoot() const
{
    return m_pDocument ? m_pDocument->GetFormFields(true) : nullptr;
}

unsigned short const* CFormField::GetDisplayName() const noexcept
{
    return m_displayName.empty() ? nullptr : m_displayName.data();
}

unsigned short const* CFormField::GetExportName() const noexcept
{
    return m_exportName.empty() ? nullptr : m_exportName.data();
}

void CFormField::SetDisplayName(unsigned short const* szName)
{
    size_t const nLength = Length(szName);
    // Null and the empty string mean the same here: both have length 0 and equal an empty name.
    // Setting the present name again leaves the field unmodified.
    if (SameName(m_displayName, szName, nLength))
        return;
    m_displayName = nLength ? szName : nullptr;
    SetModified();
}

void CFormField::SetExportName(unsigned short const* szName)
{
    size_t const nLength = Length(szName);
    if (SameName(m_exportName, szName, nLength))
        return;
    m_exportName = nLength ? szName : nullptr;
    SetModified();
}

// Names a field and points it at a parent, but does not add it to the parent's children. AddChild
// does that, and accepts a field whose parent is already the form itself. A field under another
// parent is refused; it has to be unloaded first.
bool CFormField::SetIdentifierAndParent(unsigned short const* szName, CSubForm* pParent)
{
    // A period would split the name: Lookup would take "a.b" as field "b" inside "a" and never
    // find a single field of that name.
    if ((m_pParent && m_pParent != pParent) || !szName || !*szName || HasPeriod(szName) ||
        IsSelfOrAncestor(this, pParent))
        return false;
    // This must run before m_partialName is overwritten, because RenameChild reads the old name
    // from the field to find its entry in the table.
    if (m_pParent && m_pParent == pParent)
        m_pParent->RenameChild(this, szName);
    m_partialName = szName;
    m_pParent = pParent;
    SetModified();
    return true;
}

// Appends to the string passed in and does not clear it, so the caller should start with an empty
// one.
void CFormField::GetFullyQualifiedFieldIdentifier(TFieldString& name) const
{
    // Outermost first; the chain is walked without recursion.
    std::vector<CFormField const*> chain;
    for (CFormField const* pField = this; pField; pField = pField->m_pParent)
        chain.push_back(pField);
    bool bText = false;
    // Nameless levels, such as the root, add neither text nor a period. A chain of root, "a", a
    // nameless field and "b" gives "a.b".
    for (size_t i = chain.size(); i-- > 0;) {
        TFieldString const& partial = chain[i]->m_partialName;
        if (partial.empty())
            continue;
        if (bText)
            name += u'.';
        name += partial;
        bText = true;
    }
}

// The nearest dictionary with the key wins, starting with the field's own. The walk follows the
// parent pointers of the tree and reads dictionaries, not members, so a value that was set but not
// yet committed is not seen. An empty pointer means no level has the key.
CObjectPtr CFormField::GetInheritedAttr(char const* szKey) const
{
    for (CFormField const* pField = this; pField; pField = pField->m_pParent) {
        PDF::CObject* const pDict = pField->m_pObject;
        if (pDict && pDict->GetIndex(szKey) >= 0)
            return pDict->GetEntry(szKey);
    }
    return CObjectPtr();
}

void CFormField::Unload()
{
    if (m_pParent) {
        // The parent's list may hold the last reference; without this one the field could be
        // destroyed inside RemoveChild and m_pParent be written afterwards.
        RUV::CObjectPtr<CFormField> const pKeep(this);
        // A parent can be set without the field being in its list, as SetIdentifierAndParent does,
        // so membership is checked first.
        if (m_pParent->m_children.Find(this) < m_pParent->m_children.size())
            m_pParent->RemoveChild(this);
        m_pParent = nullptr;
    }
}

// Finds the field made from this one in the output document, in two steps: input file and object
// number lead to the copied dictionary, and the number of that copy leads to the field in the
// output root's map. Null means there is no numbered dictionary, no copy, or no form field mapped
// for it.
CFormField* CFormField::GetOutputFormField(CFormFieldRoot* pOutputRoot) const
{
    if (!pOutputRoot || !m_pObject || !pOutputRoot->GetDocument())
        return nullptr;
    CFile* const pOutputFile = pOutputRoot->GetDocument()->GetFile();
    CFile* const pInputFile = m_pObject->GetFile();
    int const nObjNumber = m_pObject->GetObjNumber();
    if (!pOutputFile || !pInputFile || nObjNumber <= 0)
        return nullptr;
    CObjectPtr const pCopy = pOutputFile->GetOutputObject(pInputFile, nObjNumber);
    int const nCopyNumber = pCopy->GetObjNumber();
    if (nCopyNumber <= 0)
        return nullptr;
    return dynamic_cast<CFormField*>(pOutputRoot->GetSemanticObject(nCopyNumber));
}

// Registers the field under its object number, which loop detection, widget lookup and
// GetOutputFormField rely on. The map takes a reference of its own. Direct dictionaries have no
// number to map, and the root does not enter itself.
void CFormField::MapField()
{
    if (!m_pObject || !m_pDocument)
        return;
    int const nObjNumber = m_pObject->GetObjNumber();
    if (nObjNumber <= 0)
        return;
    CFormFieldRoot* const pRoot = GetRoot();
    if (pRoot && pRoot != this)
        pRoot->SetObjectMapping(nObjNumber, this);
}

// --- CSubForm ----------------------------------------------------------------------------

CSubForm::CSubForm(CSubForm* pParent, CObjectPtr const& pDict) : CFormField(pParent, pDict) {}

// The source's children are not copied; they have to be added to the new form one by one. The mark
// is set first because Commit does nothing to an unmodified form.
CSubForm::CSubForm(CDocument* pOutput, CSubForm const& source) : CFormField(pOutput, source)
{
    SetModified();
    Commit();
}

CSubForm::CSubForm(CDocument* pDocument) : CFormField(pDocument)
{
    SetModified();
    Commit();
}

CSubForm::~CSubForm() = default;

bool CSubForm::Load()
{
    // The form must be in its parent and in the map before its kids are read: they inherit through
    // it, and a kid that names it again is recognised by the mapping.
    if (!CFormField::Load())
        return false;
    CDepthGuard const depth(s_nLoadDepth);
    CObjectPtr const pKids = CObjectPtr(m_pObject)->GetEntry("Kids");
    int const nKids = pKids->IsArray() ? pKids->GetSize() : 0;
    if (depth.TooDeep()) {
        // The kids stay in the file as they are; the tree ends here.
        for (int i = 0; i < nKids; ++i)
            RUV_LOG_INFO("Skipping kid {:d} of sub form.", i);
        // Without this mark a later Store would build "Kids" from the empty child list and so lose
        // the kids that were not loaded.
        m_bKidsKept = nKids > 0;
    } else {
        for (int i = 0; i < nKids; ++i)
            if (!Create(this, pKids->GetAt(i)))
                RUV_LOG_INFO("Skipping kid {:d} of sub form.", i);
    }
    // Each AddChild for a kid has marked this form modified, though it only reflects what the file
    // says. The mark set on the form's own parent is cleared when that parent finishes loading.
    SetModified(false);
    return true;
}

// Commits the children first and the form's own entries last, since CFormField::Commit clears the
// mark tested here. The walk goes down only from a form that is itself modified. "Kids" is left to
// Store.
PDF::CObject* CSubForm::Commit()
{
    if (!m_pObject || !IsModified())
        return m_pObject;
    CDepthGuard const depth(s_nCommitDepth);
    if (depth.TooDeep()) {
        for (int i = 0; i < m_children.size(); ++i)
            RUV_LOG_INFO("Skipping kid {:d} of sub form.", i);
    } else {
        for (int i = 0; i < m_children.size(); ++i)
            if (CFormField* const pChild = m_children[i])
                pChild->Commit();
    }
    return CFormField::Commit();
}

// Unlike Commit, this rebuilds "Kids" from the child list, in its order, and writes every level
// below before the form's own dictionary.
PDF::CObject* CSubForm::Store()
{
    if (!m_pObject)
        return nullptr;
    CDepthGuard const depth(s_nStoreDepth);
    Commit();
    CObjectPtr const pDict(m_pObject);
    if (depth.TooDeep()) {
        // "Kids" keeps what the file has: nothing below this level is written.
        for (int i = 0; i < m_children.size(); ++i)
            RUV_LOG_INFO("Skipping kid {:d} of sub form.", i);
    } else if (!m_bKidsKept) {
        // A kid's store writes what it refers to first; the lock stops it at this
        // dictionary, whose "Kids" is not complete yet.
        CObjectLockGuard const hold(pDict, false);
        // The array is put into the dictionary first and filled there as the kids are stored. A
        // kid whose store fails is left out and the others still go in; the root is stricter and
        // gives up instead.
        CObjectPtr const pKids(new CArrayObject());
        pDict->AddEntry("Kids", pKids);
        for (int i = 0; i < m_children.size(); ++i) {
            CFormField* const pChild = m_children[i];
            if (PDF::CObject* const pStored = pChild ? pChild->Store() : nullptr)
                pKids->Add(CObjectPtr(pStored));
        }
    }
    // The guard's lock has ended with its block by now. WriteDictionary lets go only of the
    // field's own lock, so a write inside that block would still find the dictionary locked.
    return WriteDictionary(m_pObject, m_bLocked);
}

// Takes a field in under a name and returns 0, or changes nothing and returns 1 for a name already
// in use, 2 for a name or parent that does not fit, 3 for a null argument.
int CSubForm::AddChild(unsigned short const* szName, CFormField* pField)
{
    if (!szName || !pField)
        return 3;
    size_t const nLength = Length(szName);
    // Keys are the raw bytes of the UTF-16 name without its terminator, so "ab" is a key of 4
    // bytes and names differing only in case are different.
    if (nLength > 0 && m_childNames.GetEntry(szName, nLength * 2)) {
        RUV_LOG_ERROR("Duplicate form field identifier.");
        return 1;
    }
    // A parent equal to this form is allowed, because the constructors used by Create set it
    // before Load calls here.
    if ((pField->m_pParent && pField->m_pParent != this) || nLength == 0 || HasPeriod(szName) ||
        IsSelfOrAncestor(pField, this)) {
        RUV_LOG_ERROR("Form field already has a parent.");
        return 2;
    }
    pField->m_partialName = szName;
    pField->SetModified();
    pField->m_pParent = this;
    m_children.Add(pField);
    // The list keeps the order and the table serves Lookup. Both must change together, and the
    // table key must match m_partialName, from which RemoveChild and RenameChild build the key
    // they delete.
    m_childNames.AddEntry(szName, nLength * 2, pField);
    SetModified();
    return 0;
}

// Takes the field out of the list and the name table but leaves its parent pointer set; Create and
// Unload clear that themselves. A field that is not in the list changes nothing.
void CSubForm::RemoveChild(CFormField* pField)
{
    if (!pField)
        return;
    // The child being removed is most often the one added last.
    for (int i = m_children.size() - 1; i >= 0; --i) {
        if (m_children.CIObjectArray::GetAt(i) != static_cast<RUV::IObject*>(pField))
            continue;
        TFieldString const& name = pField->m_partialName;
        // The entry is deleted only if it leads to this very field, so a sibling that holds the
        // name keeps it. The name lives in the field, so it has to be used before the list lets
        // the field go.
        if (!name.empty() && m_childNames.GetEntry(name.data(), name.size() * 2) == pField)
            m_childNames.Delete(name.data(), name.size() * 2);
        m_children.Delete(i);
        SetModified();
        return;
    }
}

// Moves the table entry from the old name to the new one; the caller changes m_partialName
// afterwards. If a sibling already has the new name, the table goes on leading to that sibling.
void CSubForm::RenameChild(CFormField* pField, unsigned short const* szName)
{
    TFieldString const& old = pField->m_partialName;
    if (!old.empty() && m_childNames.GetEntry(old.data(), old.size() * 2) == pField)
        m_childNames.Delete(old.data(), old.size() * 2);
    size_t const nLength = Length(szName);
    if (nLength > 0 && !m_childNames.GetEntry(szName, nLength * 2))
        m_childNames.AddEntry(szName, nLength * 2, pField);
}

// Finds a field by its dotted name, relative to this form. For "a.b" the first pass finds "a" and
// goes on inside it with "b". If "b" is a terminal field it is returned at once; if it is a
// sub-form, one more pass starts in it.
CFormField* CSubForm::Lookup(unsigned short const* szName)
{
    if (!szName)
        return nullptr;
    // One level per period, walked without recursion.
    CSubForm* pForm = this;
    for (;;) {
        size_t const nLength = Length(szName);
        size_t nPeriod = 0;
        while (nPeriod < nLength && szName[nPeriod] != u'.')
            ++nPeriod;
        size_t nHead = nLength;
        unsigned short const* szRest = szName;
        // Only a head followed by a period shortens the name. The last part is kept whole, so
        // after stepping into sub-form "b" the name is still "b", equals that form's own name and
        // returns it. A leading period, or nothing after the last one, finds no field in a named
        // form.
        if (nPeriod < nLength) {
            if (nPeriod == 0)
                return nullptr;
            nHead = nPeriod;
            szRest = szName + nPeriod + 1;
        } else if (SameName(pForm->m_partialName, szName, nLength)) {
            return pForm;
        }
        CFormField* const pChild =
            nHead > 0 ? static_cast<CFormField*>(pForm->m_childNames.GetEntry(szName, nHead * 2)) : nullptr;
        if (!pChild)
            return nullptr;
        // A terminal field ends the search, even when part of the name is left over.
        if (pChild->GetFieldType() != eTypeNonTerminal)
            return pChild;
        CSubForm* const pSub = dynamic_cast<CSubForm*>(pChild);
        if (!pSub)
            return pChild;
        pForm = pSub;
        szName = szRest;
    }
}

// --- CFormFieldRoot ----------------------------------------------------------------------

CFormFieldRoot::CFormFieldRoot(CDocument* pDocument) : CSubForm(nullptr, CObjectPtr())
{
    // The base was built without a parent, so the document has to be set here. A document without
    // "AcroForm" leaves the root without a dictionary, and Load looks for one again.
    m_pDocument = pDocument;
    if (!pDocument || !RUV::IsObjectAddress(pDocument->GetCatalog().get()))
        return;
    CObjectPtr const pForm = pDocument->GetCatalog()->GetEntry("AcroForm");
    if (RUV::IsObjectAddress(pForm.get()) && pForm->GetType() != PDF::CObject::eNull) {
        m_pObject = pForm.get();
        m_pObject->AddRef();
        m_bLocked = m_pObject->Lock();
    }
}

CFormFieldRoot::~CFormFieldRoot()
{
    // The children go first; then the map's references, which may be the last.
    m_children.Clear();
    // Every mapping owns the reference taken in SetObjectMapping; this gives them back.
    for (int i = m_objectMap.GetBegin(); i != m_objectMap.GetEnd(); i = m_objectMap.GetNext(i))
        if (auto* const pObject = static_cast<CSemanticObject*>(m_objectMap.GetValue(i)))
            pObject->Release();
}

// Replaces the loading of an ordinary sub-form: "AcroForm" has no "T" and lists its top-level
// fields under "Fields" instead of "Kids". A document without a form is no failure, it just has an
// empty tree.
bool CFormFieldRoot::Load()
{
    CDepthGuard const reading(s_nReading);
    if (!m_pDocument)
        return false;
    if (!m_pObject) {
        CObjectPtr const pCatalog = m_pDocument->GetCatalog();
        CObjectPtr const pForm =
            RUV::IsObjectAddress(pCatalog.get()) ? pCatalog->GetEntry("AcroForm") : CObjectPtr();
        if (!RUV::IsObjectAddress(pForm.get()) || pForm->GetType() == PDF::CObject::eNull)
            return true;
        m_pObject = pForm.get();
        m_pObject->AddRef();
        m_bLocked = m_pObject->Lock();
    }
    CObjectPtr const pFields = CObjectPtr(m_pObject)->GetEntry("Fields");
    int const nFields = pFields->IsArray() ? pFields->GetSize() : 0;
    if (nFields > 0) {
        for (int i = 0; i < nFields; ++i)
            if (!Create(this, pFields->GetAt(i)))
                RUV_LOG_INFO("Skipping top-level form field {:d}.", i);
        SetModified(false);
    } else {
        RUV_LOG_INFO("Document has AcroForm but no Fields.");
        // The reading guard is still held, so this marks the root but not the document.
        SetModified();
    }
    return true;
}

// Only the children are committed. The field entries that CFormField::Commit writes, such as "T"
// and "Ff", have no place in the form dictionary.
PDF::CObject* CFormFieldRoot::Commit()
{
    if (!m_pObject || !IsModified())
        return m_pObject;
    for (int i = 0; i < m_children.size(); ++i)
        if (CFormField* const pChild = m_children[i])
            pChild->Commit();
    SetModified(false);
    return m_pObject;
}

// Writes all fields or none: one child that cannot be stored puts the old "Fields" array back and
// returns null. A tree without children also returns null and leaves the dictionary as it is.
PDF::CObject* CFormFieldRoot::Store()
{
    if (!m_pObject || m_children.size() == 0)
        return nullptr;
    Commit();
    CObjectPtr const pDict(m_pObject);
    CObjectPtr const pOldFields = pDict->GetEntry("Fields");
    {
        // While the kids are stored, their references could lead back to the form dictionary; the
        // lock keeps it from being written with a half-filled "Fields". The early return below
        // releases it too.
        CObjectLockGuard const hold(pDict, false);
        CObjectPtr const pFields(new CArrayObject());
        pDict->AddEntry("Fields", pFields);
        for (int i = 0; i < m_children.size(); ++i) {
            CFormField* const pChild = m_children[i];
            PDF::CObject* const pStored = pChild ? pChild->Store() : nullptr;
            if (!pStored) {
                // The form keeps the fields it had rather than the ones stored so far.
                if (RUV::IsObjectAddress(pOldFields.get()) && pOldFields->GetType() != PDF::CObject::eNull)
                    pDict->AddEntry("Fields", pOldFields);
                return nullptr;
            }
            pFields->Add(CObjectPtr(pStored));
        }
    }
    return WriteDictionary(m_pObject, m_bLocked);
}

bool CFormFieldRoot::GetNeedAppearances() const
{
    if (!m_pObject)
        return false;
    CObjectPtr const pValue = m_pObject->GetEntry("NeedAppearances");
    return pValue->IsBoolean() && pValue->GetBooleanValue();
}

void CFormFieldRoot::RepairPEntryInAnnotations()
{
    if (m_bPRepaired || !m_pDocument)
        return;
    // Set before the walk, so the pages are gone through at most once in the life of this root. An
    // existing "P" is replaced as well, and page numbers start at 1.
    m_bPRepaired = true;
    int const nPages = m_pDocument->GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        CPage const page = m_pDocument->GetPage(n);
        if (!RUV::IsObjectAddress(page.get()))
            continue;
        CObjectPtr const pAnnots = page->GetEntry("Annots");
        int const nAnnots = pAnnots->IsArray() ? pAnnots->GetSize() : 0;
        for (int i = 0; i < nAnnots; ++i) {
            CObjectPtr const pAnnot = pAnnots->GetAt(i);
            if (pAnnot->IsDictionary())
                pAnnot->AddEntry("P", page);
        }
    }
}

// The pointer returned belongs to the map; a caller that keeps it needs a reference of its own.
// Number 0 stands for an object without a number and is never mapped.
CSemanticObject* CFormFieldRoot::GetSemanticObject(int nObjNumber) const
{
    if (nObjNumber == 0)
        return nullptr;
    return static_cast<CSemanticObject*>(m_objectMap.GetEntry(&nObjNumber, sizeof nObjNumber));
}

bool CFormFieldRoot::SetObjectMapping(int nObjNumber, CSemanticObject* pObject)
{
    if (nObjNumber == 0)
        return true;
    // The new reference is taken before the old one is released. If the same object is mapped
    // again with a count of 1, it goes to 2 and back to 1 instead of reaching 0 in between. A null
    // object removes the mapping.
    if (pObject)
        pObject->AddRef();
    auto* const pOld = static_cast<CSemanticObject*>(m_objectMap.GetEntry(&nObjNumber, sizeof nObjNumber));
    if (pObject)
        m_objectMap.AddEntry(&nObjNumber, sizeof nObjNumber, pObject);
    else
        m_objectMap.Delete(&nObjNumber, sizeof nObjNumber);
    if (pOld)
        pOld->Release();
    return true;
}

bool CFormFieldRoot::RemoveObjectMapping(int nObjNumber)
{
    if (nObjNumber == 0)
        return true;
    // The entry leaves the map before the release, so an object destroyed by it can no longer be
    // found under its number. False means that nothing was mapped.
    auto* const pOld = static_cast<CSemanticObject*>(m_objectMap.Delete(&nObjNumber, sizeof nObjNumber));
    if (!pOld)
        return false;
    pOld->Release();
    return true;
}

// A widget merged with its field has "T" in its own dictionary and is looked up by its own number.
// Otherwise the number of its field object is used: widget 15 without "T", belonging to field 9,
// is looked up under 9. A sub-form found there gives null, as only terminal fields are wanted.
CTerminalFormField* CFormFieldRoot::GetFormFieldFromWidget(CWidgetAnnotation* pWidget) const
{
    if (!pWidget)
        return nullptr;
    PDF::CObject* pDict = pWidget->Store(nullptr);
    if (!RUV::IsObjectAddress(pDict))
        pDict = pWidget->GetObject();
    int nKey = 0;
    if (!RUV::IsObjectAddress(pDict))
        return nullptr;
    if (pDict->GetIndex("T") >= 0)
        nKey = pDict->GetObjNumber();
    else
        nKey = pWidget->GetFieldObject()->GetObjNumber();
    if (nKey == 0)
        return nullptr;
    return dynamic_cast<CTerminalFormField*>(GetSemanticObject(nKey));
}

// --- CFormFieldAnalyzer ------------------------------------------------------------------

CFormFieldAnalyzer::CFormFieldAnalyzer(CObjectPtr const& pDict) : m_pDict(pDict) {}

// The dictionary is not yet a field of the tree, so there are no parent pointers to follow and the
// lookup uses the "Parent" entries in the file.
CObjectPtr CFormFieldAnalyzer::GetInheritedAttr(char const* szKey) const
{
    // Each dictionary of the "Parent" chain once: a chain that loops is cut (and logged).
    return CObjectPtr(CWidgetAnnotation::GetInheritedAttr(m_pDict.get(), szKey, nullptr));
}

// With several bits in the mask one set bit is enough. An absent or non-numeric "Ff" counts as no
// flags, so FlagIsClear is the exact opposite.
bool CFormFieldAnalyzer::FlagIsSet(int nMask) const
{
    CObjectPtr const pFlags = GetInheritedAttr("Ff");
    return pFlags->IsNumber() && (pFlags->GetIntegerValue() & nMask) != 0;
}

bool CFormFieldAnalyzer::FlagIsClear(int nMask) const
{
    CObjectPtr const pFlags = GetInheritedAttr("Ff");
    return !pFlags->IsNumber() || (pFlags->GetIntegerValue() & nMask) == 0;
}

// The order of the tests decides. A form dictionary is ruled out first, then kids with a "T" make
// a sub-form whatever its "FT" says, and only after that does the field type count. Sub-forms
// therefore need no "FT" at all.
int CFormFieldAnalyzer::GetType() const
{
    if (!RUV::IsObjectAddress(m_pDict.get()))
        return CFormField::eTypeNotAField;
    if (m_pDict->GetIndex("Fields") >= 0)
        return CFormField::eTypeNotAField;
    CObjectPtr const pKids = m_pDict->GetEntry("Kids");
    int const nKids = pKids->IsArray() ? pKids->GetSize() : 0;
    // One kid with a "T" is enough, since kids without one are just the widgets of a single field.
    // A dictionary that is itself a widget is not taken for a sub-form, even with kids.
    if (!m_pDict->GetEntry("Subtype")->NameIs("Widget"))
        for (int i = 0; i < nKids; ++i)
            if (pKids->GetAt(i)->GetEntry("T")->IsString())
                return CFormField::eTypeNonTerminal;

    CObjectPtr const pType = GetInheritedAttr("FT");
    if (!pType->IsName())
        return CFormField::eTypeUnknown;
    if (pType->NameIs("Tx"))
        return FlagIsSet(CFormField::eFlagComb) ? CFormField::eTypeCombText : CFormField::eTypeText;
    if (pType->NameIs("Ch"))
        return FlagIsSet(CFormField::eFlagCombo) ? CFormField::eTypeComboBox : CFormField::eTypeListBox;
    if (!pType->NameIs("Btn"))
        return CFormField::eTypeUnknown;
    // Tested before Radio, so a button with both flags is a push button.
    if (FlagIsSet(CFormField::eFlagPushbutton))
        return CFormField::eTypePushButton;
    if (FlagIsSet(CFormField::eFlagRadio))
        return CFormField::eTypeRadioButton;
    if (nKids > 1) {
        // Check boxes show one on state in every widget; kids whose normal appearances
        // start with different states are the buttons of a radio group.
        std::string first;
        // Kids whose first states are "1" and "2" make a radio group; "On" and "On" stay a check
        // box. A kid without a usable normal appearance ends the comparison, and what was seen up
        // to there decides.
        for (int i = 0; i < nKids; ++i) {
            CObjectPtr const pNormal = pKids->GetAt(i)->GetEntry("AP")->GetEntry("N");
            if (!pNormal->IsDictionary())
                break;
            int const nBegin = pNormal->GetBegin();
            char const* const szKey = nBegin != pNormal->GetEnd() ? pNormal->GetKey(nBegin) : nullptr;
            if (!szKey)
                break;
            if (i == 0) {
                first = szKey;
            } else if (first != szKey) {
                RUV_LOG_ERROR("Radio button field has missing Radio flag.");
                return CFormField::eTypeRadioButton;
            }
        }
    }
    return CFormField::eTypeCheckBox;
}

} // namespace PDF
