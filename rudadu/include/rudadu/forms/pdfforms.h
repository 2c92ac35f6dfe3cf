// The interactive form of a document: a tree of counted field objects over the field
// dictionaries. CFormFieldRoot stands for the catalog's "AcroForm", CSubForm for a
// non-terminal field, CTerminalFormField and its subclasses for the fields that own
// widgets and values: general and comb text fields, push buttons, check boxes, radio
// button groups with their buttons, list boxes and combo boxes.
//
// Fields follow a load, change, commit and store cycle: Load reads the dictionary;
// setters change only the cached values and mark the field modified (and, for what the
// widgets show, that appearances are needed); Commit writes the cached values into the
// field's own dictionary and clears the mark; Store commits, builds "Kids" and "Fields"
// and has the dictionaries written. Copy constructors (output document, source field)
// and the constructors of new fields (document) commit at once.
//
// Loading repairs what it can: every inconsistency between a field's value, its
// widgets' appearance states and its options is logged at level error on "rudadu" and,
// where it decides the field's state, the value in the dictionary is rewritten. Loading a
// terminal field fails only when it has no widget.
//
// Where the bodies live (rudadu/src/forms/): pdfforms_tree.cpp has the field, sub-form,
// root and analyzer, pdfforms_da.cpp default appearances, pdfforms_terminal.cpp terminal
// fields, pdfforms_text.cpp text fields, pdfforms_button.cpp push buttons and check
// boxes, pdfforms_radio.cpp radio groups, pdfforms_choice.cpp list and combo boxes, and
// pdfdoc_formfields.cpp the document's GetFormFields, HasFormFields and
// GetXFANeedsRendering.
#pragma once

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <memory>

namespace PDF {

class CDocument;
class CGraphicsState;
class CPage_new;
class CSubForm;
class CFormFieldRoot;
class CTerminalFormField;
class CDefaultAppearance;
class CRadioButtonField;
class CChoiceField;

// UTF-16 text as the fields keep it.
using TFieldString = RUV::CBasicString<unsigned short>;

// =========================================================================================
// Field, sub-form, root, analyzer (pdfforms_tree.cpp)
// =========================================================================================

// A field of the tree. Counted; the parent's children array holds one reference, the
// root's object map another (so a mapped field is never gone while the root lives).
class CFormField : public CSemanticObject {
public:
    // The field flags of "Ff" (bits counted from 1).
    enum TFieldFlag : int {
        eFlagReadOnly = 1,
        eFlagRequired = 2,
        eFlagMultiline = 4096,
        eFlagNoToggleToOff = 16384,
        eFlagRadio = 32768,
        eFlagPushbutton = 65536,
        eFlagCombo = 131072,
        eFlagEdit = 262144,
        eFlagMultiSelect = 2097152,
        eFlagComb = 16777216,
        eFlagRadiosInUnison = 33554432,
    };
    // The type codes of GetFieldType and CFormFieldAnalyzer::GetType.
    enum TFieldType : int {
        eTypeNotAField = 0,
        eTypeNonTerminal = 1,
        eTypeText = 2,
        eTypeCombText = 3,
        eTypePushButton = 4,
        eTypeCheckBox = 5,
        eTypeRadioButton = 6,
        eTypeListBox = 7,
        eTypeComboBox = 8,
        eTypeUnknown = 9,
    };
    // At most this many levels of sub-forms: the deepest skips its kids ("Skipping kid {:d}
    // of sub form.") and leaves its "Kids" as they are; commit and store stop at the same
    // depth. Far beyond any real form, well within the stack.
    static constexpr int c_nMaxDepth = 256;

    ~CFormField() override;

    // A new, loaded field of the class the analyzer gives the dictionary, under the
    // parent; null (logged) when it is no field, of an unknown kind, or does not load.
    static RUV::CObjectPtr<CFormField> Create(CSubForm* pParent, CObjectPtr const& pDict);

    // Binds the dictionary and loads the field: false when it does not load.
    bool Load(PDF::CObject* pObject) override;
    // Stores the field (Store()); the document argument is not used.
    PDF::CObject* Store(CDocument* pDocument) override;

    virtual int GetFieldType() const = 0;
    virtual bool IsTerminal() const { return false; }
    virtual void SetFlag(int nMask);
    virtual void ClearFlag(int nMask);
    virtual void SetFlags(int nFlags);
    // The effective "DA": the field's own, else the parent's, up to the root (pdfforms_da.cpp).
    virtual CString GetDA();
    // Reads the field's entries from its dictionary.
    virtual bool Load();
    // Writes the cached values into the dictionary; the dictionary (not counted), or null.
    virtual PDF::CObject* Commit();
    // Commits and writes the dictionary to the file; the dictionary (not counted), or null.
    virtual PDF::CObject* Store();

    CSubForm* GetParent() const noexcept { return m_pParent; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // The document's root (created when the document has no form); null without a document.
    CFormFieldRoot* GetRoot() const;

    unsigned short const* GetIdentifier() const noexcept { return m_partialName.data(); }
    // Null when empty.
    unsigned short const* GetDisplayName() const noexcept;
    unsigned short const* GetExportName() const noexcept;
    // Null empties the name; a change marks the field modified.
    void SetDisplayName(unsigned short const* szName);
    void SetExportName(unsigned short const* szName);

    // Sets or clears the field's mark. A change made outside loading marks the document
    // too, so that flushing or closing it writes the form.
    void SetModified(bool bModified = true) noexcept;

    int GetFlags() const noexcept { return m_nFlags; }
    bool FlagIsSet(int nMask) const noexcept { return (m_nFlags & nMask) != 0; }
    bool FlagIsClear(int nMask) const noexcept { return (m_nFlags & nMask) == 0; }

    // False when the field has another parent or the name is null, empty or holds a period.
    bool SetIdentifierAndParent(unsigned short const* szName, CSubForm* pParent);
    // Appends the period-joined partial names from the outermost ancestor down.
    void GetFullyQualifiedFieldIdentifier(TFieldString& name) const;
    // The key's entry in the field's dictionary or the nearest ancestor's (the root's is
    // the "AcroForm"); empty when none has it.
    CObjectPtr GetInheritedAttr(char const* szKey) const;
    // Takes the field out of its parent's children; the file is not touched.
    void Unload();
    // The field of the other document's root that was copied from this one, or null.
    CFormField* GetOutputFormField(CFormFieldRoot* pOutputRoot) const;

    // Gives the field its own "DA" unless it has none and the parent's effective one is
    // the same text (pdfforms_da.cpp).
    void SetDA(CString const& da);
    // The field's own default appearance, null when it has none.
    CDefaultAppearance* GetDefaultAppearance() const noexcept { return m_pDA.get(); }

protected:
    // Over a dictionary under a parent (Create): the parent is recorded at once, the
    // dictionary gets no lock.
    CFormField(CSubForm* pParent, CObjectPtr const& pDict);
    // A copy into the output document over the counterpart of the source's dictionary;
    // names empty, no parent, no own "DA"; mapped and locked.
    CFormField(CDocument* pOutput, CFormField const& source);
    // A new field over a new dictionary of the document; mapped and locked.
    explicit CFormField(CDocument* pDocument);

    // Storing a dictionary writes the changed objects it refers to first, "Parent" among
    // them: whoever stores kids or widgets of this field holds a CObjectLockGuard over
    // the field's dictionary meanwhile, so that the store stops there instead of writing
    // it before its "Kids" are complete.

    // Registers the field in its document root's object map under the dictionary's
    // object number.
    void MapField();
    // Gives the field's own default appearance (replacing any).
    void SetDefaultAppearance(std::unique_ptr<CDefaultAppearance> pDA);

    TFieldString m_partialName;
    TFieldString m_displayName;
    TFieldString m_exportName;
    int32_t m_nFlags = 0;
    std::unique_ptr<CDefaultAppearance> m_pDA;
    CSubForm* m_pParent = nullptr;
    CDocument* m_pDocument = nullptr;
    // Whether this object holds a lock on its dictionary (new and copied fields, the
    // root); Store keeps the lock count where it was.
    bool m_bLocked = false;

    friend class CSubForm;
    friend class CFormFieldRoot;
};

// A non-terminal field: its children, in the order of "Kids" as loaded.
class CSubForm : public CFormField {
public:
    CSubForm(CSubForm* pParent, CObjectPtr const& pDict);
    CSubForm(CDocument* pOutput, CSubForm const& source);
    explicit CSubForm(CDocument* pDocument);
    ~CSubForm() override;

    int GetFieldType() const override { return eTypeNonTerminal; }
    using CFormField::Load;
    using CFormField::Store;
    bool Load() override;
    PDF::CObject* Commit() override;
    PDF::CObject* Store() override;

    RUV::CObjectArray<CFormField*> const& GetChildren() const noexcept { return m_children; }
    // 0 added, 1 duplicate name, 2 field with another parent or a bad name, 3 null argument.
    int AddChild(unsigned short const* szName, CFormField* pField);
    void RemoveChild(CFormField* pField);
    // The field of a period-separated name relative to this sub-form, or null.
    CFormField* Lookup(unsigned short const* szName);

protected:
    // Re-keys the child's entry of the name index for its new partial name.
    void RenameChild(CFormField* pField, unsigned short const* szName);

    RUV::CObjectArray<CFormField*> m_children;
    // The children by partial name (UTF-16 bytes), for AddChild and Lookup.
    RUV::CBasicMap m_childNames;
    // The kids lay beyond the depth bound and were not loaded: "Kids" is left as it is.
    bool m_bKidsKept = false;

    friend class CFormField;
};

// The root over the catalog's "AcroForm", owned by the document.
class CFormFieldRoot : public CSubForm {
public:
    explicit CFormFieldRoot(CDocument* pDocument);
    ~CFormFieldRoot() override;

    using CSubForm::Load;
    using CSubForm::Store;
    bool Load() override;
    PDF::CObject* Commit() override;
    PDF::CObject* Store() override;
    // The root's "DA", making sure the "AcroForm" has "DA", "DR" and DR's "Font" with
    // "Helv" (pdfforms_da.cpp).
    CString GetDA() override;
    // "DR" after GetDA; empty without an "AcroForm".
    CObjectPtr GetDR();

    bool GetNeedAppearances() const;
    // Sets every page's annotations' "P" to that page; once per root.
    void RepairPEntryInAnnotations();

    // The mapped object, null for 0 or when none (not counted).
    CSemanticObject* GetSemanticObject(int nObjNumber) const;
    // Maps the object (one counted reference held); 0 changes nothing; true.
    bool SetObjectMapping(int nObjNumber, CSemanticObject* pObject);
    // True for 0, else whether an entry was removed.
    bool RemoveObjectMapping(int nObjNumber);
    // The terminal field of the widget, or null.
    CTerminalFormField* GetFormFieldFromWidget(CWidgetAnnotation* pWidget) const;

protected:
    // Object number (4 bytes) to a counted CSemanticObject.
    RUV::CBasicMap m_objectMap;
    bool m_bPRepaired = false;
    // Made on the first GetDA, never replaced.
    std::unique_ptr<CDefaultAppearance> m_pRootDA;
};

// Decides the type of a field dictionary before any field object exists.
class CFormFieldAnalyzer {
public:
    explicit CFormFieldAnalyzer(CObjectPtr const& pDict);

    // The dictionary's own entry, else that of the "Parent" chain (each dictionary once);
    // empty when none has it.
    CObjectPtr GetInheritedAttr(char const* szKey) const;
    bool FlagIsSet(int nMask) const;
    bool FlagIsClear(int nMask) const;
    // A CFormField::TFieldType code.
    int GetType() const;

private:
    CObjectPtr m_pDict;
};

// =========================================================================================
// Default appearance (pdfforms_da.cpp)
// =========================================================================================

// One "DA" held as text or as a parsed graphics state, converted only when asked.
class CDefaultAppearance {
public:
    CDefaultAppearance(CString const& da, CDocument* pDocument);
    ~CDefaultAppearance();
    CDefaultAppearance(CDefaultAppearance const&) = delete;
    CDefaultAppearance& operator=(CDefaultAppearance const&) = delete;

    // Make the graphics state, or the text, the current form.
    void DAtoGS();
    void GStoDA();
    double GetFontSize();
    void SetFontSize(double dSize);
    // The text after GStoDA.
    CString const& GetDA();
    // Whether the graphics state is the current form.
    bool IsParsed() const noexcept { return m_pGS != nullptr; }

private:
    std::unique_ptr<CGraphicsState> m_pGS;
    std::unique_ptr<CString> m_pText;
    CDocument* m_pDocument = nullptr;
    // The root's own default: regenerating it must not ask the root again.
    bool m_bOfRoot = false;

    friend class CFormFieldRoot;
};

// =========================================================================================
// Terminal fields (pdfforms_terminal.cpp) and text fields (pdfforms_text.cpp)
// =========================================================================================

// A leaf of the tree: its widgets (the "Kids", or the one merged widget) and their pages.
class CTerminalFormField : public CFormField {
public:
    ~CTerminalFormField() override;

    bool IsTerminal() const override { return true; }
    using CFormField::Load;
    using CFormField::Store;
    bool Load() override;
    PDF::CObject* Commit() override;
    PDF::CObject* Store() override;

    // A new widget under the field's dictionary over the rectangle (held by the field),
    // or null. No page is recorded.
    virtual CWidgetAnnotation* CreateNewWidget(CRect const& rect);
    virtual void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage);
    virtual void RegisterPageForWidget(CWidgetAnnotation* pWidget, CPage_new* pPage);
    virtual void RecreateOptArray();

    bool IsMergedWithWidget() const noexcept { return m_bMergedWithWidget; }
    bool NeedsAppearanceCreation() const noexcept { return m_bNeedsAppearance; }
    int GetWidgetCount() const noexcept { return m_widgets.size(); }
    // Null for an index out of range.
    CWidgetAnnotation* GetWidget(int nIndex) const;
    // The page registered for widget i, null when none was.
    CPage_new* GetPage(int nIndex) const;

protected:
    CTerminalFormField(CSubForm* pParent, CObjectPtr const& pDict);
    CTerminalFormField(CDocument* pOutput, CTerminalFormField const& source);
    explicit CTerminalFormField(CDocument* pDocument);

    void SetNeedsAppearanceCreation(bool bNeeds = true) noexcept { m_bNeedsAppearance = bNeeds; }

    RUV::CObjectArray<CWidgetAnnotation*> m_widgets;
    RUV::CObjectArray<CPage_new*> m_pages;
    bool m_bMergedWithWidget = false;
    bool m_bNeedsAppearance = false;
};

// A text field: "V", "MaxLen" (-1 for none) and "Q".
class CTextField : public CTerminalFormField {
public:
    ~CTextField() override;

    using CTerminalFormField::Load;
    bool Load() override;
    PDF::CObject* Commit() override;

    unsigned short const* GetText() const noexcept { return m_value.data(); }
    // False when the text is longer than a maximum length of 0 or more.
    bool SetText(unsigned short const* szText);
    CAnnotation::TQuadding GetQuadding() const noexcept { return m_eQuadding; }
    void SetQuadding(CAnnotation::TQuadding eQuadding);
    int GetMaxLen() const noexcept { return m_nMaxLen; }
    void SetMaxLen(int nMaxLen);
    // 0 without an own "DA" (pdfforms_da.cpp).
    double GetFontSize();
    // False for a negative size.
    bool SetFontSize(double dSize);

protected:
    CTextField(CSubForm* pParent, CObjectPtr const& pDict);
    CTextField(CDocument* pOutput, CTextField const& source);
    explicit CTextField(CDocument* pDocument);

    TFieldString m_value;
    int32_t m_nMaxLen = -1;
    CAnnotation::TQuadding m_eQuadding = CAnnotation::eQuaddingLeft;
};

// Type 2; watches the Multiline flag for the appearances.
class CGeneralTextField : public CTextField {
public:
    CGeneralTextField(CSubForm* pParent, CObjectPtr const& pDict);
    CGeneralTextField(CDocument* pOutput, CGeneralTextField const& source);
    explicit CGeneralTextField(CDocument* pDocument);
    ~CGeneralTextField() override;

    int GetFieldType() const override { return eTypeText; }
    void SetFlag(int nMask) override;
    void ClearFlag(int nMask) override;
    void SetFlags(int nFlags) override;
};

// Type 3: the Comb flag set.
class CCombTextField : public CTextField {
public:
    CCombTextField(CSubForm* pParent, CObjectPtr const& pDict);
    CCombTextField(CDocument* pOutput, CCombTextField const& source);
    // A new comb field; the maximum length is kept when it is 0 or more.
    CCombTextField(CDocument* pDocument, int nMaxLen);
    ~CCombTextField() override;

    int GetFieldType() const override { return eTypeCombText; }
};

// =========================================================================================
// Push buttons and check boxes (pdfforms_button.cpp)
// =========================================================================================

class CButtonField : public CTerminalFormField {
public:
    ~CButtonField() override;

    // "FT" Btn, then the terminal commit.
    PDF::CObject* Commit() override;

protected:
    CButtonField(CSubForm* pParent, CObjectPtr const& pDict);
    CButtonField(CDocument* pOutput, CButtonField const& source);
    explicit CButtonField(CDocument* pDocument);
};

class CPushButtonField : public CButtonField {
public:
    CPushButtonField(CSubForm* pParent, CObjectPtr const& pDict);
    CPushButtonField(CDocument* pOutput, CPushButtonField const& source);
    explicit CPushButtonField(CDocument* pDocument);
    ~CPushButtonField() override;

    int GetFieldType() const override { return eTypePushButton; }
    using CButtonField::Load;
    bool Load() override;
};

class CCheckBoxField : public CButtonField {
public:
    CCheckBoxField(CSubForm* pParent, CObjectPtr const& pDict);
    CCheckBoxField(CDocument* pOutput, CCheckBoxField const& source);
    explicit CCheckBoxField(CDocument* pDocument);
    ~CCheckBoxField() override;

    int GetFieldType() const override { return eTypeCheckBox; }
    using CButtonField::Load;
    bool Load() override;
    PDF::CObject* Commit() override;
    CWidgetAnnotation* CreateNewWidget(CRect const& rect) override;
    void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) override;

    bool IsChecked() const noexcept { return m_bChecked; }
    void SetChecked(bool bChecked);
    bool IsRegular() const noexcept { return m_bRegular; }
    // The on state's name without slash; empty until known.
    char const* GetOnStateName() const noexcept { return m_onStateName.data(); }
    // Never null.
    unsigned short const* GetCheckedExportName() const noexcept { return m_checkedExportName.data(); }

protected:
    bool m_bChecked = false;
    bool m_bRegular = false;
    RUV::CBasicString<char> m_onStateName;
    TFieldString m_checkedExportName;

private:
    // Takes the name as the on state and finds its export text ("Opt", else the name).
    void TakeOnStateName(char const* szName);
    // The state the widgets and V show: the on-state name ("Yes" when none is known yet)
    // when checked, else "Off".
    char const* StateName();
};

// =========================================================================================
// Radio button groups (pdfforms_radio.cpp)
// =========================================================================================

// One choice of a group: an on-state name and the widgets that show it.
class CRadioButton : public RUV::CObject {
public:
    // Null names give empty names.
    CRadioButton(CRadioButtonField* pField, char const* szAppearanceName, unsigned short const* szExportName);
    CRadioButton(CRadioButtonField* pField, CRadioButton const& source);
    ~CRadioButton() override;

    CRadioButtonField* GetField() const noexcept { return m_pField; }
    char const* GetAppearanceName() const noexcept { return m_appearanceName.data(); }
    // Null when empty.
    unsigned short const* GetExportName() const noexcept;
    RUV::CObjectArray<CWidgetAnnotation*> const& GetWidgets() const noexcept { return m_widgets; }
    bool IsChosen() const;
    // Same field object and same appearance name bytes.
    bool operator==(CRadioButton const& other) const;

    void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage);
    // Every widget to the appearance name when chosen, else "Off", and stored.
    void SetAppearanceState();
    void RegisterPageForWidget(CWidgetAnnotation* pWidget, CPage_new* pPage);
    CWidgetAnnotation* CreateNewWidget(CRect const& rect);

protected:
    CRadioButtonField* m_pField = nullptr;
    RUV::CBasicString<char> m_appearanceName;
    TFieldString m_exportName;
    RUV::CObjectArray<CWidgetAnnotation*> m_widgets;
    RUV::CObjectArray<CPage_new*> m_pages;

    friend class CRadioButtonField;
};

class CRadioButtonField : public CButtonField {
public:
    CRadioButtonField(CSubForm* pParent, CObjectPtr const& pDict);
    CRadioButtonField(CDocument* pOutput, CRadioButtonField const& source);
    explicit CRadioButtonField(CDocument* pDocument);
    ~CRadioButtonField() override;

    int GetFieldType() const override { return eTypeRadioButton; }
    using CButtonField::Load;
    bool Load() override;
    PDF::CObject* Commit() override;
    void AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) override;
    void RegisterPageForWidget(CWidgetAnnotation* pWidget, CPage_new* pPage) override;
    void RecreateOptArray() override;

    RUV::CObjectArray<CRadioButton*> const& GetButtons() const noexcept { return m_buttons; }
    CRadioButton* GetChosenButton() const noexcept { return m_pChosenButton.get(); }
    bool SetChosenButton(CRadioButton* pButton);
    // A new button held by the field.
    CRadioButton* CreateRadioButton(unsigned short const* szExportName);
    void InitializeOptArray();

protected:
    RUV::CObjectArray<CRadioButton*> m_buttons;
    RUV::CObjectPtr<CRadioButton> m_pChosenButton;

private:
    // Set while the terminal load collects the widgets: they are the field's own, not
    // copies to be matched with a button.
    bool m_bLoadingWidgets = false;

    friend class CRadioButton;
};

// =========================================================================================
// Choice fields (pdfforms_choice.cpp)
// =========================================================================================

// One option: a display name and an export name (empty for a one-text option).
class CChoiceItem : public RUV::CObject {
public:
    // Null names give empty names.
    CChoiceItem(CChoiceField* pField, int nIndex, unsigned short const* szDisplayName,
                unsigned short const* szExportName);
    CChoiceItem(CChoiceField* pField, CChoiceItem const& source);
    ~CChoiceItem() override;

    CChoiceField* GetChoiceField() const noexcept { return m_pChoiceField; }
    int GetIndex() const noexcept { return m_nIndex; }
    // Never null.
    unsigned short const* GetDisplayName() const noexcept { return m_displayName.data(); }
    // Null when empty.
    unsigned short const* GetExportName() const noexcept;
    void SetDisplayName(unsigned short const* szName);
    void SetExportName(unsigned short const* szName);
    // Same field (not null) and same index.
    bool operator==(CChoiceItem const& other) const;
    // False when the item already belongs to a field; the field's list is not changed.
    bool AddToChoiceField(CChoiceField* pField, int nIndex);
    void RemoveFromChoiceField();
    // Never below 0.
    void ShiftIndex(int nDelta);

    // The names as the field keeps them (empty when absent).
    TFieldString const& GetDisplayNameString() const noexcept { return m_displayName; }
    TFieldString const& GetExportNameString() const noexcept { return m_exportName; }
    // The name matched against and written to "V": the export name, else the display name.
    TFieldString const& GetPrimaryName() const noexcept { return m_exportName.empty() ? m_displayName : m_exportName; }

protected:
    // Replaces the name (null empties it); a change marks the item's field. Whether it changed.
    bool ReplaceName(TFieldString& name, unsigned short const* szName);

    CChoiceField* m_pChoiceField = nullptr;
    int32_t m_nIndex = -1;
    TFieldString m_displayName;
    TFieldString m_exportName;
};

class CChoiceField : public CTerminalFormField {
public:
    // Items the field's list holds lose their link to it (callers may keep them longer).
    ~CChoiceField() override;

    using CTerminalFormField::Load;
    bool Load() override;
    // "FT" Ch and "Opt", then the terminal commit.
    PDF::CObject* Commit() override;

    RUV::CObjectArray<CChoiceItem*> const& GetChoiceItems() const noexcept { return m_choiceItems; }
    CChoiceItem* AddNewChoiceItem(unsigned short const* szDisplayName, unsigned short const* szExportName);
    void ChoiceItemIsModified();

protected:
    CChoiceField(CSubForm* pParent, CObjectPtr const& pDict);
    CChoiceField(CDocument* pOutput, CChoiceField const& source);
    explicit CChoiceField(CDocument* pDocument);

    // The text-field font size rules, for list and combo boxes; sizes that are negative
    // or not finite are refused.
    double GetOwnFontSize();
    bool SetOwnFontSize(double dSize);

    // The position of the first item of each primary name (pdfforms_choice.cpp).
    class CPrimaryIndex;

    RUV::CObjectArray<CChoiceItem*> m_choiceItems;
};

class CListBoxField : public CChoiceField {
public:
    CListBoxField(CSubForm* pParent, CObjectPtr const& pDict);
    CListBoxField(CDocument* pOutput, CListBoxField const& source);
    explicit CListBoxField(CDocument* pDocument);
    ~CListBoxField() override;

    int GetFieldType() const override { return eTypeListBox; }
    using CChoiceField::Load;
    bool Load() override;
    PDF::CObject* Commit() override;

    RUV::CObjectArray<CChoiceItem*> const& GetChosenItems() const noexcept { return m_chosenItems; }
    bool AppendChosenItem(CChoiceItem* pItem);
    bool RemoveChosenItem(int nPosition);
    void ClearChosenItems();
    int GetTopIndex() const noexcept { return m_nTopIndex; }
    // Negative values change nothing.
    void SetTopIndex(int nTopIndex);
    double GetFontSize();
    bool SetFontSize(double dSize);

protected:
    // The chosen items from "V" matched by primary name, each value once in order.
    void ChooseByValues(CObjectPtr const& pValue);
    // The chosen items from "I" checked against "V"; false when they disagree.
    bool ChooseByIndexes(CObjectPtr const& pValue, CObjectPtr const& pIndexes);

    int32_t m_nTopIndex = 0;
    RUV::CObjectArray<CChoiceItem*> m_chosenItems;
};

class CComboBoxField : public CChoiceField {
public:
    CComboBoxField(CSubForm* pParent, CObjectPtr const& pDict);
    CComboBoxField(CDocument* pOutput, CComboBoxField const& source);
    explicit CComboBoxField(CDocument* pDocument);
    ~CComboBoxField() override;

    int GetFieldType() const override { return eTypeComboBox; }
    using CChoiceField::Load;
    bool Load() override;
    PDF::CObject* Commit() override;

    CChoiceItem* GetChosenItem() const noexcept { return m_pChosenItem; }
    // False for an item that is not one of the field's.
    bool SetChosenItem(CChoiceItem* pItem);
    // Null while an item is chosen.
    unsigned short const* GetEditableItemName() const noexcept;
    void SetEditableItemName(unsigned short const* szName);
    void SetEditableItem(bool bEditable);
    double GetFontSize();
    bool SetFontSize(double dSize);

protected:
    CChoiceItem* m_pChosenItem = nullptr;
    TFieldString m_editableItemName;
};

} // namespace PDF
