// Choice fields: the options of "Opt" as items, the list box's chosen items ("V", "I")
// and top index ("TI"), the combo box's chosen item or typed text ("V").
//
// An option given as a pair [export display] is matched against and written to "V" by its
// export name, a one-text option by its display name (the item's primary name). Matching
// goes through hash maps, since "Opt", "V" and "I" may each hold many thousands of
// entries.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace PDF {

namespace {

using TKey = std::u16string;

// The key is a unit-for-unit copy, so two names match only when their code units are identical:
// "Red" and "red" are different keys. The iterator pair converts each unsigned short to char16_t,
// which is a distinct type in C++.
TKey KeyOf(TFieldString const& text)
{
    return TKey(text.data(), text.data() + text.size());
}

// The object read as a PDF text string; empty when it is no string.
TFieldString TextOf(CObjectPtr const& pObject)
{
    if (!pObject->IsString())
        return TFieldString();
    CTextString const text(pObject->GetStringValue());
    return TFieldString(text.GetUnicode());
}

// The counterpart of TextOf: both go through CTextString, so a name is encoded on commit by the
// class that decodes it on load.
CObjectPtr TextObject(TFieldString const& text)
{
    return CObjectPtr(new CStringObject(CTextString(text.data())));
}

// The field's own entry (entries are never inherited here).
CObjectPtr OwnEntry(CSemanticObject const& field, char const* szKey)
{
    return CObjectPtr(field.GetObject())->GetEntry(szKey);
}

} // namespace

// --- Items ------------------------------------------------------------------------------

CChoiceItem::CChoiceItem(CChoiceField* pField, int nIndex, unsigned short const* szDisplayName,
                         unsigned short const* szExportName)
    : m_pChoiceField(pField), m_nIndex(nIndex), m_displayName(szDisplayName), m_exportName(szExportName)
{
}

// The copy keeps the names and the index but belongs to the field passed in, so later changes to
// it mark that field and not the source's.
CChoiceItem::CChoiceItem(CChoiceField* pField, CChoiceItem const& source)
    : m_pChoiceField(pField), m_nIndex(source.m_nIndex), m_displayName(source.m_displayName),
      m_exportName(source.m_exportName)
{
}

CChoiceItem::~CChoiceItem() = default;

// An empty export name counts as none. The nullptr tells Commit to write a plain text instead of a
// pair, and ChooseByIndexes to match by display name alone.
unsigned short const* CChoiceItem::GetExportName() const noexcept
{
    return m_exportName.empty() ? nullptr : m_exportName.data();
}

// Shared by both setters. A null name clears the text, and a name equal to the present one changes
// nothing and returns false, so setting "A" over "A" does not mark the field as modified.
bool CChoiceItem::ReplaceName(TFieldString& name, unsigned short const* szName)
{
    if (!szName) {
        if (name.empty())
            return false;
        name.Clear();
    } else {
        if (name == szName)
            return false;
        name = szName;
    }
    // An item that belongs to no field has nobody to notify; its text still changes.
    if (m_pChoiceField)
        m_pChoiceField->ChoiceItemIsModified();
    return true;
}

void CChoiceItem::SetDisplayName(unsigned short const* szName)
{
    ReplaceName(m_displayName, szName);
}

void CChoiceItem::SetExportName(unsigned short const* szName)
{
    ReplaceName(m_exportName, szName);
}

// Equality means the same place in the same field; the names are not compared. An item without a
// field equals nothing, not even itself.
bool CChoiceItem::operator==(CChoiceItem const& other) const
{
    return m_pChoiceField && m_pChoiceField == other.m_pChoiceField && m_nIndex == other.m_nIndex;
}

// Sets only the item's side of the link and refuses an item that already has a field. Neither the
// field's list nor its modified state is touched here.
bool CChoiceItem::AddToChoiceField(CChoiceField* pField, int nIndex)
{
    if (m_pChoiceField)
        return false;
    m_pChoiceField = pField;
    m_nIndex = nIndex;
    return true;
}

// Clears only the item's side of the link; an index of -1 stands for no position.
void CChoiceItem::RemoveFromChoiceField()
{
    m_pChoiceField = nullptr;
    m_nIndex = -1;
}

void CChoiceItem::ShiftIndex(int nDelta)
{
    // The sum is formed in 64 bits so that it cannot overflow before it is clamped to
    // 0..INT32_MAX: index 5 shifted by -1 gives 4, index 0 shifted by -1 stays 0.
    int64_t const n = static_cast<int64_t>(m_nIndex) + nDelta;
    m_nIndex = n < 0 ? 0 : (n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

// The first item of each primary name, built once per load.
class CChoiceField::CPrimaryIndex {
public:
    explicit CPrimaryIndex(RUV::CObjectArray<CChoiceItem*> const& items)
    {
        // Empty entries are skipped but still counted, so a stored position can index the item
        // array directly. try_emplace keeps the earliest entry: for the names A, B, A a search for
        // A gives 0.
        for (int i = 0; i < items.size(); ++i)
            if (CChoiceItem const* pItem = items[i])
                m_first.try_emplace(KeyOf(pItem->GetPrimaryName()), i);
    }
    // The position of the first item with the name, -1 when none has it.
    int Find(TFieldString const& name) const
    {
        auto const it = m_first.find(KeyOf(name));
        return it == m_first.end() ? -1 : it->second;
    }

private:
    // Maps a name to a position, not to an item, so an index is good only as long as the array it
    // was built from keeps its order.
    std::unordered_map<TKey, int> m_first;
};

// --- Choice fields ----------------------------------------------------------------------

CChoiceField::CChoiceField(CSubForm* pParent, CObjectPtr const& pDict) : CTerminalFormField(pParent, pDict) {}

// The options are duplicated, not shared: each copy is owned by the new field. Derived copy
// constructors rely on this list being filled before their own bodies run.
CChoiceField::CChoiceField(CDocument* pOutput, CChoiceField const& source) : CTerminalFormField(pOutput, source)
{
    for (int i = 0; i < source.m_choiceItems.size(); ++i)
        if (CChoiceItem const* pSource = source.m_choiceItems[i])
            m_choiceItems.Add(RUV::CObjectPtr<CChoiceItem>(new CChoiceItem(this, *pSource)).get());
}

CChoiceField::CChoiceField(CDocument* pDocument) : CTerminalFormField(pDocument) {}

// Only items that still name this field are detached; one that has since been given to another
// field keeps that link.
CChoiceField::~CChoiceField()
{
    // Callers may keep items beyond the field: they must not reach it any more.
    for (int i = 0; i < m_choiceItems.size(); ++i)
        if (CChoiceItem* pItem = m_choiceItems[i]; pItem && pItem->GetChoiceField() == this)
            pItem->RemoveFromChoiceField();
}

// A field without an "Opt" array is valid and loads with no items. Items are appended without
// clearing the list, so this expects a field that holds none yet.
bool CChoiceField::Load()
{
    if (!CTerminalFormField::Load())
        return false;
    CObjectPtr const pOptions = OwnEntry(*this, "Opt");
    if (!pOptions->IsArray())
        return true;
    int const nOptions = pOptions->GetSize();
    for (int i = 0; i < nOptions; ++i) {
        CObjectPtr const pOption = pOptions->GetAt(i);
        TFieldString display;
        TFieldString exportName;
        // Only an array of exactly two elements is a pair, with the export name first: [(r) (Red)]
        // gives export "r" and display "Red". An array of another length is no string, so it
        // yields an empty display name.
        if (pOption->IsArray() && pOption->GetSize() == 2) {
            exportName = TextOf(pOption->GetAt(0));
            display = TextOf(pOption->GetAt(1));
        } else {
            display = TextOf(pOption);
        }
        // An unreadable option is still added, with empty names. Dropping it would move the later
        // items away from their positions in "Opt", which the numbers in "I" refer to.
        m_choiceItems.Add(RUV::CObjectPtr<CChoiceItem>(new CChoiceItem(this, i, display, exportName)).get());
    }
    return true;
}

// Rebuilds "Opt" as a whole from the items. The list and combo box commits write their own entries
// first and end here, so the modified flag must still be set at that point or the options would
// not be written.
PDF::CObject* CChoiceField::Commit()
{
    if (!IsModified() || !RUV::IsObjectAddress(GetObject()))
        return GetObject();
    CObjectPtr const pDict(GetObject());
    pDict->AddEntry("FT", CObjectPtr(new CNameObject("Ch")));
    if (m_choiceItems.size() > 0) {
        CObjectPtr const pOptions(new CArrayObject());
        for (int i = 0; i < m_choiceItems.size(); ++i) {
            CChoiceItem const* pItem = m_choiceItems[i];
            if (!pItem)
                continue;
            // An item with display "Red" and export "r" becomes [(r) (Red)]; without an export
            // name it becomes just (Red). Load reads both shapes back.
            if (pItem->GetExportName()) {
                CObjectPtr const pPair(new CArrayObject());
                pPair->Add(TextObject(pItem->GetExportNameString()));
                pPair->Add(TextObject(pItem->GetDisplayNameString()));
                pOptions->Add(pPair);
            } else {
                pOptions->Add(TextObject(pItem->GetDisplayNameString()));
            }
        }
        pDict->AddEntry("Opt", pOptions);
    } else {
        // With no items left the old array has to go, or the next load would bring the removed
        // options back.
        pDict->DeleteEntry("Opt");
    }
    return CTerminalFormField::Commit();
}

// The new item goes to the end, so its index is the list size before the addition.
CChoiceItem* CChoiceField::AddNewChoiceItem(unsigned short const* szDisplayName, unsigned short const* szExportName)
{
    RUV::CObjectPtr<CChoiceItem> const pItem(
        new CChoiceItem(this, m_choiceItems.size(), szDisplayName, szExportName));
    m_choiceItems.Add(pItem.get());
    ChoiceItemIsModified();
    return pItem.get();
}

// The common path for changes to options, choices and typed text: the dictionary needs a new
// commit and the drawn appearance no longer fits.
void CChoiceField::ChoiceItemIsModified()
{
    SetModified();
    SetNeedsAppearanceCreation();
}

// Without a default appearance the size is 0, the same value SetOwnFontSize accepts without
// creating one.
double CChoiceField::GetOwnFontSize()
{
    CDefaultAppearance* const pDA = GetDefaultAppearance();
    if (!pDA)
        return 0;
    pDA->DAtoGS();
    return pDA->GetFontSize();
}

bool CChoiceField::SetOwnFontSize(double dSize)
{
    // Turns away NaN, the infinities and negative sizes before anything is changed; 0 is allowed.
    if (!std::isfinite(dSize) || dSize < 0)
        return false;
    if (!GetDefaultAppearance()) {
        // The size already reads as 0 here, so the request is met without creating an appearance
        // or marking the field.
        if (dSize == 0)
            return true;
        SetDefaultAppearance(std::make_unique<CDefaultAppearance>(CString(), GetDocument()));
    }
    // Fetched again because the default appearance may have been created just above.
    CDefaultAppearance* const pDA = GetDefaultAppearance();
    pDA->DAtoGS();
    pDA->SetFontSize(dSize);
    SetModified();
    SetNeedsAppearanceCreation();
    return true;
}


// --- List boxes -------------------------------------------------------------------------

CListBoxField::CListBoxField(CSubForm* pParent, CObjectPtr const& pDict) : CChoiceField(pParent, pDict) {}

// The source's chosen items point into the source's own list, so they are carried over by
// position: if its items 1 and 3 are chosen, the copy chooses its own items 1 and 3. The map
// avoids a linear search for each chosen item.
CListBoxField::CListBoxField(CDocument* pOutput, CListBoxField const& source) : CChoiceField(pOutput, source)
{
    std::unordered_map<CChoiceItem const*, int> positions;
    for (int i = 0; i < source.m_choiceItems.size(); ++i)
        positions.try_emplace(source.m_choiceItems[i], i);
    for (int i = 0; i < source.m_chosenItems.size(); ++i) {
        auto const it = positions.find(source.m_chosenItems[i]);
        // An item the source does not list stays an empty entry; the commit reports it.
        m_chosenItems.Add(it == positions.end() ? nullptr : m_choiceItems[it->second]);
    }
    // Commit returns at once for an unmodified field, so the mark has to come first.
    SetModified();
    CListBoxField::Commit();
}

CListBoxField::CListBoxField(CDocument* pDocument) : CChoiceField(pDocument)
{
    // Marked first so that the commit takes effect. With no items yet, it leaves the field without
    // "Opt", "TI" and "I".
    SetModified();
    CListBoxField::Commit();
}

CListBoxField::~CListBoxField() = default;

bool CListBoxField::Load()
{
    if (!CChoiceField::Load())
        return false;
    CObjectPtr const pValue = OwnEntry(*this, "V");
    if (pValue->IsString()) {
        int const nItem = CPrimaryIndex(m_choiceItems).Find(TextOf(pValue));
        if (nItem < 0)
            RUV_LOG_ERROR("Selected item in choice field not found in Opt array.");
        else
            m_chosenItems.Add(m_choiceItems[nItem]);
    } else if (pValue->IsArray()) {
        CObjectPtr const pIndexes = OwnEntry(*this, "I");
        if (pIndexes->IsArray()) {
            // Indices are tried first because they can tell apart options that share a name.
            // ChooseByIndexes adds nothing when it fails, so the search by name starts with the
            // choice as it was.
            if (pIndexes->GetSize() != pValue->GetSize() || !ChooseByIndexes(pValue, pIndexes))
                ChooseByValues(pValue);
        }
    }
    CObjectPtr const pTop = OwnEntry(*this, "TI");
    // An absent or null "TI" leaves the top index as it was.
    if (RUV::IsObjectAddress(pTop.get()) && pTop->GetType() != PDF::CObject::eNull)
        m_nTopIndex = pTop->GetIntegerValue();
    GetDA();
    // Several choices are kept and the flag is repaired to allow them. The field then stays
    // modified so that the next commit is not skipped; in the other case loading does not count as
    // a change.
    if (m_chosenItems.size() > 1 && FlagIsClear(eFlagMultiSelect)) {
        RUV_LOG_ERROR("More than one selected item in choice field but MultiSelect field flag is not set.");
        SetFlag(eFlagMultiSelect);
        SetModified();
    } else {
        SetModified(false);
    }
    return true;
}

// Resolves each text by primary name alone, in the order of "V". Options with the same name all
// resolve to the first of them, and a text that matches none is logged and skipped.
void CListBoxField::ChooseByValues(CObjectPtr const& pValue)
{
    CPrimaryIndex const index(m_choiceItems);
    int const nValues = pValue->GetSize();
    for (int i = 0; i < nValues; ++i) {
        int const nItem = index.Find(TextOf(pValue->GetAt(i)));
        if (nItem < 0)
            RUV_LOG_ERROR("Selected item in choice field not found in Opt array.");
        else
            m_chosenItems.Add(m_choiceItems[nItem]);
    }
}

// Accepts the indices only if the texts of "V" bear them out. Take the options [(r) (Red)] and
// (Blue), with V [(Blue) (r)] and I [0 1]: item 0 takes "r", item 1 takes "Blue", nothing is left
// over, and both are chosen in option order. On false, m_chosenItems is untouched.
bool CListBoxField::ChooseByIndexes(CObjectPtr const& pValue, CObjectPtr const& pIndexes)
{
    int const nItems = m_choiceItems.size();
    std::vector<int> kept;
    int const nIndexes = pIndexes->GetSize();
    for (int i = 0; i < nIndexes; ++i) {
        CObjectPtr const pIndex = pIndexes->GetAt(i);
        // An entry that is no number becomes -1 and is dropped by the same test as an index out of
        // range.
        int const n = pIndex->IsNumber() ? pIndex->GetIntegerValue() : -1;
        if (n < 0 || n >= nItems)
            RUV_LOG_ERROR("Index in I exceeds length of Opt array.");
        else
            kept.push_back(n);
    }
    // Sorting gives the chosen items the order of the options. A repeated index is kept and needs
    // a matching text of its own.
    std::sort(kept.begin(), kept.end());

    // The texts of "V", each as often as it occurs.
    std::unordered_map<TKey, int> pool;
    int const nValues = pValue->GetSize();
    for (int i = 0; i < nValues; ++i)
        ++pool[KeyOf(TextOf(pValue->GetAt(i)))];
    // Uses up one occurrence of a text, so two chosen options both named "A" need "A" twice in
    // "V".
    auto const take = [&pool](TFieldString const& name) {
        auto const it = pool.find(KeyOf(name));
        if (it == pool.end())
            return false;
        if (--it->second == 0)
            pool.erase(it);
        return true;
    };
    for (int n : kept) {
        CChoiceItem const* pItem = m_choiceItems[n];
        if (!pItem)
            return false;
        // The export name is tried first, but "V" may also hold the display name of an item that
        // has both; only when neither is available do the indices fail.
        if (pItem->GetExportName() && take(pItem->GetExportNameString()))
            continue;
        if (!take(pItem->GetDisplayNameString()))
            return false;
    }
    // Texts left over (only when indices were dropped) keep the indices when each equals
    // the export or the display name of every kept item that has an export name.
    for (auto const& [text, nCount] : pool) {
        (void)nCount;
        // Example: one option [(r) (Red)], V [(r) (Red)], I [0 9]. Index 9 is dropped, item 0
        // takes "r", and the leftover "Red" equals its display name, so index 0 stands. A leftover
        // "Blue" would reject it. No null test is needed, as the loop above has returned on an
        // empty item.
        for (int n : kept) {
            CChoiceItem const* pItem = m_choiceItems[n];
            if (pItem->GetExportName() && text != KeyOf(pItem->GetExportNameString()) &&
                text != KeyOf(pItem->GetDisplayNameString()))
                return false;
        }
    }
    // The choice is changed only here, after the last check that can fail.
    for (int n : kept)
        m_chosenItems.Add(m_choiceItems[n]);
    return true;
}

// Writes the top index and the choice, then leaves "Opt" and "FT" to the base class. Each path out
// of the modified case ends in CChoiceField::Commit.
PDF::CObject* CListBoxField::Commit()
{
    if (!GetObject() || !IsModified())
        return GetObject();
    CObjectPtr const pDict(GetObject());
    if (m_choiceItems.size() == 0) {
        pDict->DeleteEntry("TI");
        pDict->DeleteEntry("I");
        return CChoiceField::Commit();
    }
    // A top index moved back to 0 must not leave the old one in the file.
    if (m_nTopIndex != 0)
        pDict->AddEntry("TI", CObjectPtr(new CIntegerObject(m_nTopIndex)));
    else
        pDict->DeleteEntry("TI");
    // The positions come from the list as it stands now, which is also the order in which "Opt" is
    // written, and not from the index stored in each item.
    std::unordered_map<CChoiceItem const*, int> positions;
    for (int i = 0; i < m_choiceItems.size(); ++i)
        positions.try_emplace(m_choiceItems[i], i);
    std::vector<std::pair<int, CChoiceItem const*>> written;
    for (int i = 0; i < m_chosenItems.size(); ++i) {
        CChoiceItem const* pItem = m_chosenItems[i];
        auto const it = pItem ? positions.find(pItem) : positions.end();
        if (it == positions.end()) {
            RUV_LOG_ERROR("Choice item not found while storing list box field.");
            continue;
        }
        written.emplace_back(it->second, pItem);
    }
    // With nothing left to write, both entries are removed together, so an earlier choice does not
    // survive in the dictionary.
    if (written.empty()) {
        pDict->DeleteEntry("V");
        pDict->DeleteEntry("I");
        return CChoiceField::Commit();
    }
    // "I" must be in ascending order; "V" is kept in the same order, pair by pair, which
    // is also the order a load of I gives the chosen items.
    std::stable_sort(written.begin(), written.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });
    // If items 3 and 1 were chosen in that order, "I" becomes [1 3] and "V" holds the names of
    // items 1 and 3. "V" is an array even for a single choice.
    CObjectPtr const pValue(new CArrayObject());
    CObjectPtr const pIndexes(new CArrayObject());
    for (auto const& [nPosition, pItem] : written) {
        pValue->Add(TextObject(pItem->GetPrimaryName()));
        pIndexes->Add(CObjectPtr(new CIntegerObject(nPosition)));
    }
    pDict->AddEntry("V", pValue);
    pDict->AddEntry("I", pIndexes);
    return CChoiceField::Commit();
}

bool CListBoxField::AppendChosenItem(CChoiceItem* pItem)
{
    // Find returns the list size when nothing is found, so a smaller result means the item is
    // already chosen. Membership in the options is not tested here; Commit logs and leaves out an
    // item it cannot find there.
    if (!pItem || m_chosenItems.Find(pItem) < m_chosenItems.size())
        return false;
    m_chosenItems.Add(pItem);
    ChoiceItemIsModified();
    return true;
}

// The position counts within the chosen items, not within the options.
bool CListBoxField::RemoveChosenItem(int nPosition)
{
    if (nPosition < 0 || nPosition >= m_chosenItems.size())
        return false;
    m_chosenItems.Delete(nPosition);
    // The bookkeeping of an option leaving the list: the items behind the position and
    // the top index move up by one.
    for (int i = nPosition; i < m_chosenItems.size(); ++i)
        if (CChoiceItem* pItem = m_chosenItems[i])
            pItem->ShiftIndex(-1);
    if (m_nTopIndex >= nPosition && m_nTopIndex > 0)
        --m_nTopIndex;
    ChoiceItemIsModified();
    return true;
}

void CListBoxField::ClearChosenItems()
{
    if (m_chosenItems.size() == 0)
        return;
    m_chosenItems.Clear();
    ChoiceItemIsModified();
}

// A negative or unchanged index is ignored and does not mark the field.
void CListBoxField::SetTopIndex(int nTopIndex)
{
    if (nTopIndex < 0 || nTopIndex == m_nTopIndex)
        return;
    m_nTopIndex = nTopIndex;
    ChoiceItemIsModified();
}

double CListBoxField::GetFontSize()
{
    return GetOwnFontSize();
}

bool CListBoxField::SetFontSize(double dSize)
{
    return SetOwnFontSize(dSize);
}

// --- Combo boxes ------------------------------------------------------------------------

CComboBoxField::CComboBoxField(CSubForm* pParent, CObjectPtr const& pDict) : CChoiceField(pParent, pDict) {}

CComboBoxField::CComboBoxField(CDocument* pOutput, CComboBoxField const& source)
    : CChoiceField(pOutput, source), m_editableItemName(source.m_editableItemName)
{
    // The source's pointer refers to an item of the source's list, so the copy takes the item at
    // the same position in its own list, which the base constructor has already filled.
    if (source.m_pChosenItem) {
        int const n = source.m_choiceItems.Find(source.m_pChosenItem);
        m_pChosenItem = m_choiceItems[n];
    }
    SetModified();
    CComboBoxField::Commit();
}

CComboBoxField::CComboBoxField(CDocument* pDocument) : CChoiceField(pDocument)
{
    if (FlagIsClear(eFlagCombo))
        m_nFlags |= eFlagCombo;
    SetModified();
    CComboBoxField::Commit();
}

CComboBoxField::~CComboBoxField() = default;

bool CComboBoxField::Load()
{
    if (!CChoiceField::Load())
        return false;
    CObjectPtr pValue = OwnEntry(*this, "V");
    // A one-element array is read like its element, so [(Red)] and (Red) load alike. A longer
    // array reaches the error branch below.
    if (RUV::IsObjectAddress(pValue.get()) && pValue->IsArray() && pValue->GetSize() == 1)
        pValue = pValue->GetAt(0);
    if (!RUV::IsObjectAddress(pValue.get()) || pValue->GetType() == PDF::CObject::eNull) {
        SetModified(false);
        return true;
    }
    if (!pValue->IsString()) {
        RUV_LOG_ERROR("Choice field's ComboBox flag is set but V does not contain a text string");
        // The field is left modified with neither a chosen item nor a text set by this load, so a
        // commit in that state removes the unusable "V".
        SetModified();
        return true;
    }
    TFieldString const text = TextOf(pValue);
    int const nItem = CPrimaryIndex(m_choiceItems).Find(text);
    // A text that matches no option is no error here, unlike in a list box: it is kept as typed
    // text.
    if (nItem < 0)
        m_editableItemName = text;
    else
        m_pChosenItem = m_choiceItems[nItem];
    GetDA();
    SetModified(false);
    return true;
}

// A chosen item takes precedence over typed text; with neither, "V" is removed. As in the list
// box, the options follow through the base class.
PDF::CObject* CComboBoxField::Commit()
{
    if (!GetObject() || !IsModified())
        return GetObject();
    CObjectPtr const pDict(GetObject());
    if (m_pChosenItem)
        pDict->AddEntry("V", TextObject(m_pChosenItem->GetPrimaryName()));
    else if (!m_editableItemName.empty())
        pDict->AddEntry("V", TextObject(m_editableItemName));
    else
        pDict->DeleteEntry("V");
    return CChoiceField::Commit();
}

// Null clears the choice, while an item that is not in this field's list is refused without any
// change. Typed text is dropped in both accepted cases, so a choice and a typed text do not stand
// side by side.
bool CComboBoxField::SetChosenItem(CChoiceItem* pItem)
{
    if (pItem && m_choiceItems.Find(pItem) >= m_choiceItems.size())
        return false;
    m_editableItemName.Clear();
    m_pChosenItem = pItem;
    ChoiceItemIsModified();
    return true;
}

// nullptr means that an option is chosen; otherwise this is the typed text, which may be empty.
unsigned short const* CComboBoxField::GetEditableItemName() const noexcept
{
    return m_pChosenItem ? nullptr : m_editableItemName.data();
}

// Works only while the Edit flag is set. The typed text replaces any chosen item, and null or an
// empty text leaves the field without a value. Setting the text it already has, with no item
// chosen, marks nothing.
void CComboBoxField::SetEditableItemName(unsigned short const* szName)
{
    if (FlagIsClear(eFlagEdit))
        return;
    bool bChanged = false;
    if (m_pChosenItem) {
        // Dropping the choice alone is a change too: the next commit must take "V" out.
        m_pChosenItem = nullptr;
        bChanged = true;
    }
    if (!szName) {
        if (!m_editableItemName.empty()) {
            m_editableItemName.Clear();
            bChanged = true;
        }
    } else if (m_editableItemName != szName) {
        m_editableItemName = szName;
        bChanged = true;
    }
    if (bChanged)
        ChoiceItemIsModified();
}

// Turning editing off discards typed text, and only then does the appearance need rebuilding,
// since the value shown has gone. A chosen item stays in either direction.
void CComboBoxField::SetEditableItem(bool bEditable)
{
    if (FlagIsSet(eFlagEdit) == bEditable)
        return;
    if (bEditable) {
        SetFlag(eFlagEdit);
    } else {
        ClearFlag(eFlagEdit);
        if (!m_editableItemName.empty()) {
            m_editableItemName.Clear();
            SetNeedsAppearanceCreation();
        }
    }
    SetModified();
}

double CComboBoxField::GetFontSize()
{
    return GetOwnFontSize();
}

bool CComboBoxField::SetFontSize(double dSize)
{
    return SetOwnFontSize(dSize);
}

} // namespace PDF
