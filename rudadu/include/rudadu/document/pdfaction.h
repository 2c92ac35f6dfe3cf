// Actions: small value classes over an action dictionary, chosen by its "S" entry. A
// copy shares the dictionary; the subclasses add operations, never fields. CAction keeps
// its pointer base (a CPtrSemanticObject), as outlines and links hold it that way.
#pragma once

#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvtextstream.h>
#include <duzuru/filters/ruvfiltercharset.h>

namespace PDF {

class CDocument;

class CAction : public CPtrSemanticObject {
public:
    CAction() noexcept = default;
    // Over an action dictionary (an empty pointer is allowed); reads nothing.
    CAction(CObjectPtr const& pAction) : CPtrSemanticObject(pAction) {}
    CAction(CAction const& other) = default;
    CAction& operator=(CAction const& other) = default;
    ~CAction() override;

    // A new object of the class of the dictionary's "S" name, owned by the caller; null
    // for a missing, non-name or unknown "S".
    static CAction* Create(CObjectPtr const& pAction);

    // The "S" name; null without a dictionary or a name there.
    char const* GetType() const;
    // The "Next" chain is not followed: always empty.
    CObjectPtr GetNext() const { return CObjectPtr(); }
    // The action's "D" entry, or empty when there is no action or no "D".
    CObjectPtr GetDestination() const;
    // The explicit destination "D" stands for in the document (named ones looked up);
    // empty when it is not found.
    CObjectPtr GetDestination(CDocument const* pDocument) const;
    // The "URI" string, else the first argument of "app.launchURL(" on the first line
    // of the script of a JavaScript action; empty otherwise.
    CTextString GetURI() const;
};

class CActionGoTo : public CAction {
public:
    using CAction::CAction;
    static CObjectPtr CreateNew(CObjectPtr const& pDestination);
};

class CActionGoToR : public CAction {
public:
    using CAction::CAction;
    CObjectPtr GetFileSpecification() const;
};

class CActionGoToE : public CAction {
public:
    using CAction::CAction;
    // To the file attached by the annotation of the page (both indexes from 0).
    static CObjectPtr CreateNew(int nPage, int nAnnotation);
    // To the embedded file of the name.
    static CObjectPtr CreateNew(unsigned short const* szName);
    // True, with the value, when "NewWindow" is a boolean.
    bool GetNewWindow(bool& bNewWindow) const;
    void SetNewWindow(bool bNewWindow);
    void ClearNewWindow();
};

class CActionLaunch : public CAction {
public:
    using CAction::CAction;
    CObjectPtr GetFileSpecification() const;
};

class CActionThread : public CAction {
public:
    using CAction::CAction;
};

class CActionURI : public CAction {
public:
    using CAction::CAction;
    static CObjectPtr CreateNew(unsigned short const* szURI);
};

class CActionSound : public CAction {
public:
    using CAction::CAction;
};

class CActionMovie : public CAction {
public:
    using CAction::CAction;
};

class CActionHide : public CAction {
public:
    using CAction::CAction;
};

class CActionNamed : public CAction {
public:
    using CAction::CAction;
};

class CActionSubmitForm : public CAction {
public:
    using CAction::CAction;
};

class CActionResetForm : public CAction {
public:
    using CAction::CAction;
};

class CActionImportData : public CAction {
public:
    using CAction::CAction;
};

class CActionJavaScript : public CAction {
public:
    using CAction::CAction;
    // A text reader over the script ("JS" string or stream): UTF-16 after a byte-order
    // mark FE FF or FF FE, else PDFDocEncoding; empty without a script.
    RUV::CObjectPtr<RUV::CTextInputStream> GetJavaScript() const;
};

// PDFDocEncoding bytes to characters; a byte without a character gives U+0000.
class CPdfDocDecodeReader : public RUV::CCharsetDecodeReader<unsigned char> {
public:
    CPdfDocDecodeReader(RUV::IBasicStream<unsigned char>* pSource, RUV::IErrorContext* pErrorContext = nullptr)
        : RUV::CCharsetDecodeReader<unsigned char>(pSource, pErrorContext)
    {
    }

protected:
    ~CPdfDocDecodeReader() override;
    uint64_t OnRead(wchar_t* pBuffer, uint64_t nCount) override;
};

} // namespace PDF
