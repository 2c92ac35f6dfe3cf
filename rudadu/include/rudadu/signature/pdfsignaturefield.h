// Signature fields of an opened document: the class that fits each signature form field
// (unsigned, approval signature, certification signature, document time-stamp), the list
// of a document's signature fields in signing order, and what can be read without
// checking a signature: names, widget and page, the signed bytes and the signature value
// read from the file, its CMS, signer name and date, and the file revision a signature
// covers.
//
// Failures of the signed-field readers go to the thread's last error (code 0x80300110,
// or 0x8030010F for an unknown SubFilter, the text as message); everything else only
// logs on "rudadu".
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <libsig/asn1/sigasn1.h>
#include <libsig/cms/sigcms.h>
#include <libsig/signed/sigsigneddata.h>
#include <libsig/tsp/sigtsp.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace PDF {

class CDocument;

namespace PDFSIG {

class CSignatureField;

using TSignatureFieldArray = RUV::CObjectArray<CSignatureField*>;
using TText = RUV::CBasicString<unsigned short>;
using TByteStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
using TTSTInfoPtr = RUV::CObjectPtr<SIG::CTSTInfo>;

// Sort order of two list elements (each argument points at a CSignatureField*): signed
// fields first by the start of their signature value in the file, then unsigned fields by
// full name. Negative, zero or positive.
int signaturefields_comp(void const* pFirst, void const* pSecond);
// Appends the signature fields at and below a node of the field tree, in tree order.
void LoadSignatures(TSignatureFieldArray& list, CObjectPtr const& pNode, CDocument* pDocument);
// Appends the partial names of the node's ancestors and of the node, joined with ".".
void DoGetFieldName(CObjectPtr const& pNode, TText& name);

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
    // The partial names from the root joined with ".", down to the widget kid when that
    // has a partial name of its own; empty when none has a "T".
    TText GetFieldName() const;
    // The widget annotation (the field itself when merged), empty when there is none.
    CObjectPtr GetWidget() const;
    // The widget's rectangle has a width and a height.
    bool IsVisible() const;
    // The 1-based number of the page that shows the widget, 0 when not found; worked out
    // on the first call, later calls give that result.
    int GetPageNo(CDocument* pDocument);
    // The raw bytes of the signature dictionary's "Contents" string; empty (with a
    // message logged) when there is none.
    std::vector<unsigned char> const& GetContents();

protected:
    explicit CSignatureField(CObjectPtr const& pField);

private:
    CObjectPtr m_pField;
    mutable CObjectPtr m_pWidget;
    bool m_bPageKnown = false;
    int m_nPageNo = 0;
    std::vector<unsigned char> m_contents;
};

// Descriptions of signature fields for messages.
class CSignatureExtensions {
public:
    // "document signature of 'name'", "document certification (MDP) signature",
    // "document time-stamp" or "signature form field 'full name'", the name framed by
    // cQuote. Always true; pField must not be empty.
    static bool GetSignatureDescription(RUV::CObjectPtr<CSignatureField> const& pField, TText& description,
                                        char cQuote);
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

    // The digest algorithm of the signature; empty with the last error set.
    virtual RUV::CObjectPtr<SIG::CAlgorithmIdentifier> GetMessageDigest() const = 0;
    virtual TSigType GetSignatureType() const = 0;

    CObjectPtr const& GetSignatureDictionary() const noexcept { return m_pSignature; }
    // The bytes of the "SubFilter" name, empty when it is no name.
    RUV::CBasicString<char> const& GetSubFilter() const noexcept { return m_subFilter; }
    // The four "ByteRange" numbers once they pass the checks; null with the last error set.
    long long const* GetByteRange() const;
    // The signed bytes: the two byte ranges of the file, read in place; empty with the
    // last error set.
    TByteStreamPtr GetByteRangeStream() const;
    // The signature value decoded from the file bytes between the two ranges, which must
    // be "<", hexadecimal digits and ">"; *pbAllZero (when given) tells whether every byte
    // is zero. Empty with the last error set.
    TByteStreamPtr GetContentsStream(bool* pbAllZero = nullptr) const;
    // The CMS of the signature value; empty for a value of zero bytes (last error
    // cleared) and on failure (last error set).
    RUV::CObjectPtr<SIG::CCMS> GetCMS() const;
    // The signature value is a placeholder of zero bytes.
    bool IsPreparedSignature() const;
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
    // The time for which validation information of this signature is fetched: the
    // nearest later time-stamp of the document's list, or the time the list was made.
    RUV::CDate const& GetValidationInformationTime() const noexcept { return m_validationTime; }
    void SetValidationInformationTime(RUV::CDate const& time) noexcept { m_validationTime = time; }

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
    RUV::CDate m_validationTime;
    CDocument* m_pDocument;
    mutable bool m_bByteRangeKnown = false;
    mutable long long m_aByteRange[4] = {0, 0, 0, 0};
    mutable RUV::CObjectPtr<SIG::CCMS> m_pCMS;
    mutable bool m_bAllZero = false;
    std::optional<bool> m_fullRevisionCovered;
};

// A field signed with a CMS signature.
class CSignature : public CSignedSignatureField {
public:
    ~CSignature() override;

    // The type of "SubFilter".
    TSigType GetSignatureType() const override;
    // By SubFilter: the CMS signer's digest algorithm, or SHA-1 for adbe.pkcs7.sha1.
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> GetMessageDigest() const override;
    // The signature time-stamp token of the CMS, and its TSTInfo; empty when none.
    RUV::CObjectPtr<SIG::CCMS> GetTimestampCms() const;
    TTSTInfoPtr GetTimestampInfo() const;
    TText GetLocation() const { return GetTextEntry("Location"); }
    TText GetReason() const { return GetTextEntry("Reason"); }
    TText GetContactInfo() const { return GetTextEntry("ContactInfo"); }

protected:
    CSignature(CObjectPtr const& pField, CDocument* pDocument);
    // The genTime of the signature time-stamp, else the signing-time attribute, else "M".
    bool OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const override;

private:
    mutable RUV::CObjectPtr<SIG::CAlgorithmIdentifier> m_pDigest;
    mutable RUV::CObjectPtr<SIG::CCMS> m_pTimestamp;
    mutable TTSTInfoPtr m_pTimestampInfo;
    mutable bool m_bTypeKnown = false;
    mutable TSigType m_type = eSigTypeUnknown;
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
    // The hash algorithm of the token's message imprint.
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> GetMessageDigest() const override;
    // The TSTInfo of the token in "Contents"; empty with the last error set.
    TTSTInfoPtr GetTSTInfo() const;

protected:
    // The genTime of the token.
    bool OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const override;

private:
    mutable RUV::CObjectPtr<SIG::CAlgorithmIdentifier> m_pDigest;
    mutable TTSTInfoPtr m_pTSTInfo;
};

} // namespace PDFSIG
} // namespace PDF
