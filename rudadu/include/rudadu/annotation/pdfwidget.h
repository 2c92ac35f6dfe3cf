// Widgets: the annotation side of an interactive form field. CAppearanceCharacts is the
// "MK" dictionary of a widget (rotation, caption, icon, background and border colours);
// CWidgetAnnotation wraps the widget dictionary, answers the field's type, flags and
// inherited attributes through the "Parent" chain and makes its own appearance streams
// for text, choice and button fields. JSNumberFormat formats a field value the way one
// "AFNumber_Format" call would, without running any script.
//
// Where the bodies live: pdfannotation_mk.cpp has CAppearanceCharacts,
// pdfannotation_widget.cpp the widget's entries and field lookups,
// pdfannotation_widgetappearance.cpp the appearance frame and text and choice fields,
// pdfannotation_buttonappearance.cpp push buttons, check boxes and radio buttons,
// pdfannotation_numberformat.cpp JSNumberFormat.
#pragma once

#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>

namespace RUV {
class CMemoryStream;
} // namespace RUV

namespace PDF {

class CAPGenerator;
class CDocument;
class CPage_new;

// --- Appearance characteristics ("MK") ---------------------------------------------------

// The rollover and down captions and icons and the icon fit are neither read nor written.
class CAppearanceCharacts : public CSemanticObject {
public:
    CAppearanceCharacts();
    ~CAppearanceCharacts() override;

    // False when nothing is bound or the object is no dictionary. Leaves the modified
    // flag set.
    bool Load(PDF::CObject* pObject) override;
    // Adds or replaces the held entries in the bound dictionary (a new one of the
    // document's file when none is bound); never removes one. Null without a dictionary
    // and a document. The modified flag stays.
    PDF::CObject* Store(CDocument* pDocument) override;

    // Degrees: 0, 90, 180 or 270.
    int32_t GetRotation() const noexcept { return m_nRotation; }
    int32_t GetTextPosition() const noexcept { return m_nTextPosition; }
    CTextString const& GetCaption() const noexcept { return m_caption; }
    // A new reference; empty without an icon.
    CObjectPtr GetIcon() const { return m_pIcon; }
    // Null when the colour has no components.
    CColor const* GetBackgroundColor() const noexcept { return m_backgroundColor ? &m_backgroundColor : nullptr; }
    CColor const* GetBorderColor() const noexcept { return m_borderColor ? &m_borderColor : nullptr; }
    // Copied and marked modified only when it differs from the held colour.
    void SetBackgroundColor(CColor const& color);
    void SetBorderColor(CColor const& color);
    // The document closes: its map is gone, so the destructor must not reach it.
    void ForgetDocument() noexcept { m_pMappedDocument = nullptr; }

protected:
    int32_t m_nRotation = 0;
    CTextString m_caption;
    CObjectPtr m_pIcon;
    int32_t m_nTextPosition = 0;
    CColor m_backgroundColor;
    CColor m_borderColor;

private:
    // The document that maps the dictionary Store made to this object; the mapping and
    // the user data go with it.
    CDocument* m_pMappedDocument = nullptr;
};

// --- Form fields as widgets see them ------------------------------------------------------

// The field type of a widget by its inheritable "FT"; the numbers appear in messages.
enum TPDFWidgetFieldType : int {
    eWidgetFieldButton = 0,    // "Btn"
    eWidgetFieldText = 1,      // "Tx"
    eWidgetFieldChoice = 2,    // "Ch"
    eWidgetFieldSignature = 3, // "Sig"
    eWidgetFieldNone = 4,      // absent or anything else
};

// The field flags ("Ff") widgets look at.
enum TPDFWidgetFieldFlags : int {
    eFieldFlagReadOnly = 0x1,
    eFieldFlagMultiline = 0x1000,
    eFieldFlagPassword = 0x2000,
    eFieldFlagRadio = 0x8000,
    eFieldFlagPushbutton = 0x10000,
    eFieldFlagCombo = 0x20000,
    eFieldFlagMultiSelect = 0x200000,
    eFieldFlagComb = 0x1000000,
    eFieldFlagRichText = 0x2000000,
};

// --- The widget annotation -----------------------------------------------------------------

class CWidgetAnnotation : public CAnnotation {
public:
    // The field keys that a merged field and widget dictionary carries, in copy order.
    static constexpr int c_nFieldDictKeys = 19;
    static char const* const aszFieldDictKeys[c_nFieldDictKeys];

    // The factory passes an empty field object, the form-field tree the field's dictionary.
    // A new widget has an empty field dictionary and a border style bound to it.
    explicit CWidgetAnnotation(CObjectPtr const& pField = CObjectPtr());
    ~CWidgetAnnotation() override;

    bool IsWidget() const override { return true; }
    TPDFAnnotation GetType() const override { return eAnnotWidget; }
    using CAnnotation::Load;
    // The base entries, "H", "A", "AA", "Parent", the field entries, the state of check
    // boxes and radio buttons from the field value, and "MK". Fails only when the base
    // Load fails; leaves the widget unmodified and the date-due mark as it was.
    bool Load(PDF::CObject* pObject, CPage_new* pPage) override;
    // An unmodified widget with a dictionary is returned as it is. Null when the base
    // Store fails.
    PDF::CObject* Store(CDocument* pDocument) override;
    char const* GetAppearanceState() const override;
    void SetAppearanceState(char const* szState) override;

    // One appearance (N, R or D) for the state (or none), from the field's value, "DA",
    // flags and "MK", set as the widget's appearance. False when nothing was made or what
    // was made may be faulty.
    bool CreateAppearance(int nKey, char const* szState, bool bForce) override;
    // The N or D appearance of a state of a new check box or radio button; false, nothing
    // done, for other fields, push buttons and a null state.
    bool CreateAppearanceForNewWidget(TAnnotAPKey nKey, char const* szState);
    // Forgets the document, for the appearance characteristics too.
    void Detach() noexcept override;

    // Keyed by the trigger name's bytes with their terminating zero; the map owns each
    // CAction.
    RUV::CBasicMap const& GetAdditionalActions() const noexcept { return m_additionalActions; }
    // The action held for the trigger, null when none.
    CAction const* GetAdditionalAction(char const* szTrigger) const;
    // A new action over the given one's dictionary replaces any held for the trigger.
    void AddAdditionalAction(char const* szTrigger, CAction& action);

    CAppearanceCharacts* GetAppearanceCharacts() const noexcept { return m_pAppearanceCharacts.get(); }
    void SetAppearanceCharacts(RUV::CObjectPtr<CAppearanceCharacts> const& pCharacts);

    // The field entries of the merged dictionary as copied, and the field ("Parent").
    CObjectPtr const& GetFieldDict() const noexcept { return m_pFieldDict; }
    CObjectPtr const& GetFieldObject() const noexcept { return m_pField; }
    CTextString const& GetExportName() const noexcept { return m_exportName; }
    void SetExportName(CTextString const& name) { m_exportName = name; }

    // Copies the field keys present in the widget dictionary into the field dictionary
    // (the same objects); nothing is removed.
    void UpdateFieldDictFromObject();
    // The key from the field dictionary, else from the field object when it has "Kids";
    // not counted, null when absent.
    PDF::CObject* GetFieldAttr(char const* szKey) const;
    // The key from the start object or the first "Parent" holding it, each node visited
    // once (a loop is logged and cut); else the fallback's entry. Not counted, null when
    // absent.
    static PDF::CObject* GetInheritedAttr(PDF::CObject* pStart, char const* szKey, PDF::CObject* pFallback);
    // The same from the widget's own dictionary.
    PDF::CObject* GetInheritedAttr(char const* szKey, PDF::CObject* pFallback) const;
    // The document's "AcroForm" dictionary, null when there is none.
    PDF::CObject* GetAcroForm() const;
    TPDFWidgetFieldType GetFieldType() const;
    // 0 when "Ff" is absent.
    int GetFieldFlags() const;
    // Text and choice fields.
    bool IsVariableText() const;

protected:
    // The state of one CreateAppearance call, shared by its steps.
    struct SAppearanceContext {
        int nKey = eAnnotAPNormal;
        char const* szState = nullptr;
        bool bForce = false;
        TPDFWidgetFieldType fieldType = eWidgetFieldNone;
        int nFieldFlags = 0;
        PDF::CObject* pForm = nullptr;       // "AcroForm", not counted; may be null
        PDF::CObject* pValue = nullptr;      // inherited "V", not counted; may be null
        CString da;                          // the "DA" text (after the fallback)
        int nQuadding = 0;                   // inherited "Q"
        double dWidth = 0;                   // w and h of the rectangle
        double dHeight = 0;
        double dBoxWidth = 0;                // w' and h' after the swap for "R" 90 and 270
        double dBoxHeight = 0;
        int nRotation = 0;                   // "R" of "MK", 0 without one
        bool bResult = true;                 // the provisional result
        CAPGenerator* pGenerator = nullptr;  // while the stream is being written
        RUV::CMemoryStream* pStream = nullptr; // the content the generator writes
        CObjectPtr pResources;
    };
    // What a drawing step leaves the frame to do.
    enum TDrawOutcome : int {
        eDrawFinish = 0,  // finish the stream and install it; the result is ctx.bResult
        eDrawAbort = 1,   // install nothing; the result is ctx.bResult
    };

    // The appearance frame (pdfannotation_widgetappearance.cpp).
    // Field type, flags, value, the hidden and signature cases and the messages of the
    // cases that are refused or may be faulty. eDrawFinish to go on.
    TDrawOutcome CheckAppearancePreconditions(SAppearanceContext& ctx);
    // The box (swapped for "R" 90 and 270) and its clip.
    void DrawAppearanceClip(SAppearanceContext& ctx);
    // "MK" background and border (never for radio buttons).
    void DrawAppearanceCharacts(SAppearanceContext& ctx);
    // The inherited "DA", else "/Helv 0 Tf 0 g" written into the form with "DR" /Font /Helv.
    void ResolveDefaultAppearance(SAppearanceContext& ctx);
    TDrawOutcome DrawTextFieldAppearance(SAppearanceContext& ctx);
    TDrawOutcome DrawComboBoxAppearance(SAppearanceContext& ctx);
    TDrawOutcome DrawListBoxAppearance(SAppearanceContext& ctx);
    // The Flate-encoded form (a new object of its own), its "Matrix" for the rotation,
    // installed for the key and state; false when it could not be made.
    bool FinishAppearance(SAppearanceContext& ctx);

    // Buttons (pdfannotation_buttonappearance.cpp).
    TDrawOutcome DrawButtonAppearance(SAppearanceContext& ctx);
    TDrawOutcome DrawPushButtonAppearance(SAppearanceContext& ctx);
    TDrawOutcome DrawCheckBoxAppearance(SAppearanceContext& ctx);
    TDrawOutcome DrawRadioButtonAppearance(SAppearanceContext& ctx);

    // The object number of the widget dictionary for messages, 0 without one.
    int GetObjNumberForLog() const noexcept;

    RUV::CObjectPtr<CAppearanceCharacts> m_pAppearanceCharacts;
    RUV::CBasicMap m_additionalActions;
    CObjectPtr m_pFieldDict;
    CObjectPtr m_pField;
    CTextString m_exportName;

private:
    void ClearAdditionalActions() noexcept;
};

// --- Number formatting ------------------------------------------------------------------

// Formats the value (zero-terminated UTF-16) by the "AFNumber_Format" call that begins the
// script line (zero-terminated UTF-16) and appends the text to the output. 0: formatted;
// 1: negative with a red style (show in red); 2: not negative with a red style (show in
// black); -1: the script or the value cannot be used, nothing appended.
int JSNumberFormat(RUV::CBasicString<unsigned short>& output, unsigned short const* szValue,
                   unsigned short const* szScript);

} // namespace PDF
