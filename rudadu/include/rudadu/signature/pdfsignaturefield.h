// Signature fields of an opened document: the class that fits each signature form field
// (unsigned, approval signature, certification signature, document time-stamp), the list
// of a document's signature fields in signing order, and what can be read without
// checking a signature: names, widget and page, signer name and date as the signature
// dictionary gives them, and the file revision a signature covers.
//
// Failures of the signed-field readers go to the thread's last error (code 0x80300110,
// the text as message); everything else only logs on "rudadu".
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <optional>

namespace PDF {

class CDocument;

namespace PDFSIG {

class CSignatureField;

using TSignatureFieldArray = RUV::CObjectArray<CSignatureField*>;
using TText = RUV::CBasicString<unsigned short>;

// Sort order of two list elements (each argument points at a CSignatureField*): signed
// fields first by the start of their signature value in the file, then unsigned fields by
// full name. Negative, zero or positive.
int signaturefields_comp(void const* pFirst, void const* pSecond);

// A signature form field; made for a field without signature dictionary.
class CSignatureField : public RUV::CObject {
public:
    ~CSignatureField() override;

    // A new field object of the class that fits the field dictionary (never null). A
    // time-stamp dictionary without "Type" /DocTimeStamp gets it in memory.
    static CSignatureField* Create(CDocument* pDocument, CObjectPtr const& pField);
    // Every signature field of the document's form (each occurrence in the field tree),
    // sorted by signaturefields_comp; empty without "AcroForm" or "Fields".
    static TSignatureFieldArray LoadSignatures(CDocument* pDocument);

    CObjectPtr const& GetFieldDictionary() const noexcept { return m_pField; }
    // The partial names from the root joined with "."; empty when none has a "T".
    TText GetFieldName() const;
    // The widget annotation (the field itself when merged), empty when there is none.
    CObjectPtr GetWidget() const;
    // The widget's rectangle has a width and a height.
    bool IsVisible() const;
    // The 1-based number of the page that shows the widget, 0 when not found; worked out
    // on the first call, later calls give that result.
    int GetPageNo(CDocument* pDocument);

protected:
    explicit CSignatureField(CObjectPtr const& pField);

private:
    CObjectPtr m_pField;
    mutable CObjectPtr m_pWidget;
    bool m_bPageKnown = false;
    int m_nPageNo = 0;
};

// A field with a signature dictionary ("V").
class CSignedSignatureField : public CSignatureField {
public:
    enum TSigType : int32_t {
        eSigTypeUnknown = 0,
        eSigTypeAdbePkcs7Detached = 1,
        eSigTypeAdbePkcs7Sha1 = 2,
        eSigTypeDocTimeStamp = 4,
        eSigTypeEtsiCadesDetached = 5,
    };

    ~CSignedSignatureField() override;

    virtual TSigType GetSignatureType() const = 0;

    CObjectPtr const& GetSignatureDictionary() const noexcept { return m_pSignature; }
    // The bytes of the "SubFilter" name, empty when it is no name.
    RUV::CBasicString<char> const& GetSubFilter() const noexcept { return m_subFilter; }
    // The four "ByteRange" numbers once they pass the checks; null with the last error set.
    long long const* GetByteRange() const;
    // The index of the file revision that holds the signature (0 the first), -1 with the
    // last error set. A byte range reaching beyond the revision's recorded end moves that
    // end in the opened file, so that the revision's data holds every signed byte.
    int GetRevision();
    // Whether the byte range starts at 0 and ends at the end of its revision; no value,
    // with the last error set, when the revision is not found.
    std::optional<bool> IsFullRevisionCovered();
    // The signing date and whether it comes from a time-stamp; false when there is none.
    bool GetDate(RUV::CDate& date, bool* pbFromTimeStamp = nullptr);
    // The signer's name (the empty text when none is found).
    TText const& GetName();

protected:
    CSignedSignatureField(CObjectPtr const& pField, CDocument* pDocument);
    // Finds the signing date: here the "M" entry of the signature dictionary.
    virtual bool OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const;
    // The text string entry of the signature dictionary, empty when absent or no string.
    TText GetTextEntry(char const* szKey) const;

private:
    CObjectPtr m_pSignature;
    RUV::CBasicString<char> m_subFilter;
    TText m_name;
    bool m_bDateKnown = false;
    RUV::CDate m_date;
    bool m_bDateFromTimeStamp = false;
    CDocument* m_pDocument;
    mutable bool m_bByteRangeKnown = false;
    mutable long long m_aByteRange[4] = {0, 0, 0, 0};
    std::optional<bool> m_fullRevisionCovered;
};

// A field signed with a CMS signature.
class CSignature : public CSignedSignatureField {
public:
    ~CSignature() override;

    // The type of "SubFilter".
    TSigType GetSignatureType() const override;
    TText GetLocation() const { return GetTextEntry("Location"); }
    TText GetReason() const { return GetTextEntry("Reason"); }
    TText GetContactInfo() const { return GetTextEntry("ContactInfo"); }

protected:
    CSignature(CObjectPtr const& pField, CDocument* pDocument);
};

// An approval signature.
class CDocumentSignature : public CSignature {
public:
    CDocumentSignature(CObjectPtr const& pField, CDocument* pDocument);
    ~CDocumentSignature() override;
};

// A signature with a DocMDP reference: carries its permission "P" (0 when absent).
class CCertificationSignature : public CSignature {
public:
    CCertificationSignature(CObjectPtr const& pField, CDocument* pDocument, int32_t nPermissions);
    ~CCertificationSignature() override;

    int32_t GetPermissions() const noexcept { return m_nPermissions; }

private:
    int32_t m_nPermissions;
};

// A document time-stamp.
class CDocumentTimeStamp : public CSignedSignatureField {
public:
    CDocumentTimeStamp(CObjectPtr const& pField, CDocument* pDocument);
    ~CDocumentTimeStamp() override;

    TSigType GetSignatureType() const override { return eSigTypeDocTimeStamp; }

protected:
    // The genTime of the token waits for the time-stamp reader; none until then.
    bool OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const override;
};

} // namespace PDFSIG
} // namespace PDF
