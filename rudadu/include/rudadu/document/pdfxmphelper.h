// The checks that a PDF/A validator applies to a document's XMP metadata: the PDF/A
// identification properties (pdfaid:part, conformance, amd, corr) and the agreement of
// each document information (Info) entry with its XMP counterpart. Each check reports
// its finding to the helper's error context and answers whether the value passed; none
// of them changes the metadata. Also the splitting of keyword texts into XMP bags.
#pragma once

namespace RUV {
class IErrorContext;
} // namespace RUV

namespace XML {
class CUri;
} // namespace XML

namespace XMP {
class CBag;
class CMeta;
} // namespace XMP

namespace PDF {

class CObject;

class CXMPHelper {
public:
    // How an Info entry maps onto its XMP property.
    enum TType : int {
        // A text literal.
        eTypeText = 0,
        // A language alternative; its "x-default" item stands for the entry.
        eTypeLangAlt = 1,
        // An XMP date literal; the Info entry is a PDF date string.
        eTypeDate = 2,
        // An ordered array; its first item stands for the entry.
        eTypeSeq = 3,
    };

    // Reports go to the context (not owned; may be null).
    explicit CXMPHelper(RUV::IErrorContext* pContext) noexcept : m_pContext(pContext) {}

    // pdfaid:part must be exactly the required text.
    bool CheckPart(unsigned short const* szValue, unsigned short const* szRequired);
    // pdfaid:conformance must be one of the allowed texts (a list ended by null; the
    // list may be null), compared exactly.
    bool CheckConformance(unsigned short const* szValue, unsigned short const* const* ppAllowed);
    // pdfaid:amd and pdfaid:corr must be absent.
    bool CheckAmendment(unsigned short const* szValue);
    bool CheckCorrigendum(unsigned short const* szValue);
    // Whether the string Info entry of the key agrees with the property of the metadata
    // root (which must be given: it supplies the prefix of every report). Entries that
    // are missing or no strings are not compared. With bSingle an array must hold
    // exactly one item; bAsError reports errors instead of information; with bExactDate
    // dates must also give the same fields.
    bool CompareToInfo(CObject* pInfo, char const* szKey, XMP::CMeta* pMeta, XML::CUri* pNamespace,
                       unsigned short const* szName, TType eType, bool bSingle, bool bAsError, bool bExactDate);

    // Appends the keywords of the text to the bag: quoted keywords as they stand, the
    // others ended by a tab, line break, comma, semicolon or two spaces. True.
    static bool ParseKeywords(unsigned short const* szText, XMP::CBag* pBag);

private:
    RUV::IErrorContext* m_pContext;
};

} // namespace PDF
