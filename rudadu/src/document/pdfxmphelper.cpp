// The PDF/A identification checks, the comparison of Info entries with their XMP
// counterparts and the keyword splitter.
#include <rudadu/document/pdfxmphelper.h>

#include "pdfmetadatainternal.h"

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <libxmp/xmptree.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/core/ruvstring.h>

namespace PDF {

namespace {

using MetadataInternal::TText;
using MetadataInternal::W;

constexpr TPDFErrorCode c_errMissing = 0x8341052Bu;
constexpr TPDFErrorCode c_errInvalid = 0x8341052Eu;
constexpr TPDFErrorCode c_errAmendment = 0x8342052Eu;
// The info and error codes of a pair differ only in the top bit, as 0x0341053D and 0x8341053D do.
// In CompareToInfo, bAsError chooses between them.
constexpr TPDFErrorCode c_infoInfoMissing = 0x0341053Du;
constexpr TPDFErrorCode c_errInfoMissing = 0x8341053Du;
constexpr TPDFErrorCode c_infoNotInStep = 0x0341053Eu;
constexpr TPDFErrorCode c_errNotInStep = 0x8341053Eu;
constexpr TPDFErrorCode c_errDatePrecision = 0x8342053Eu;

// The date fields: year to second, milliseconds and the time zone.
constexpr uint16_t c_nDateFields = 0x1FF;

bool Equal(unsigned short const* a, unsigned short const* b)
{
    return ruv_wcscmp(a, b) == 0;
}

void ReportIdentification(RUV::IErrorContext* pContext, TPDFErrorCode code, char16_t const* szName,
                          unsigned short const* szValue, unsigned short const* szRequired)
{
    RUV::IErrorContext::ReportError(pContext, new RUV::CError(code, "prefix", W(u"pdfaid"), "propname", W(szName),
                                                              "invval", szValue, "reqval", szRequired));
}

// A date text, the invalid date when it does not parse.
RUV::CDate ParseDate(unsigned short const* szText, RUV::CDate::TStringFormat eFormat)
{
    RUV::CDate date;
    if (!szText || !date.Set(szText, eFormat))
        date.SetInvalid();
    return date;
}

// Tab, line feed, carriage return, comma and semicolon. The space is left out on purpose, since a
// single one may stand inside a keyword; ParseKeywords deals with spaces itself.
bool IsKeywordSeparator(unsigned short c)
{
    return c == 9 || c == 10 || c == 13 || c == ',' || c == ';';
}

} // namespace

// A missing value and a wrong one both give false but are reported under different codes; only the
// second report carries the found and the required value.
bool CXMPHelper::CheckPart(unsigned short const* szValue, unsigned short const* szRequired)
{
    if (!szValue) {
        RUV::IErrorContext::ReportError(m_pContext,
                                        new RUV::CError(c_errMissing, "prefix", W(u"pdfaid"), "propname", W(u"part")));
        return false;
    }
    if (Equal(szValue, szRequired))
        return true;
    ReportIdentification(m_pContext, c_errInvalid, u"part", szValue, szRequired);
    return false;
}

// The allowed values come as an array of pointers ended by a null pointer. A null array allows
// nothing, so any value present is then reported.
bool CXMPHelper::CheckConformance(unsigned short const* szValue, unsigned short const* const* ppAllowed)
{
    if (!szValue) {
        RUV::IErrorContext::ReportError(
            m_pContext, new RUV::CError(c_errMissing, "prefix", W(u"pdfaid"), "propname", W(u"conformance")));
        return false;
    }
    // Collects the values already passed over, for the report alone. With A, B and U allowed and
    // none matching it becomes "A or B or U", which is 1 + 4 + 1 + 4 + 1 = 11 units.
    TText required;
    if (ppAllowed) {
        for (unsigned short const* const* pp = ppAllowed; *pp; ++pp) {
            if (Equal(szValue, *pp))
                return true;
            if (!required.empty())
                required += W(u" or ");
            required += *pp;
        }
    }
    // The joined list is cut at 31 units; the lists in use need 11.
    if (required.size() > 31)
        required = TText(required.data(), 31);
    ReportIdentification(m_pContext, c_errInvalid, u"conformance", szValue, required.data());
    return false;
}

// Works the other way round from CheckPart: absence passes, and a value that is present is
// reported whatever its text.
bool CXMPHelper::CheckAmendment(unsigned short const* szValue)
{
    if (!szValue)
        return true;
    ReportIdentification(m_pContext, c_errAmendment, u"amd", szValue, W(u""));
    return false;
}

// Shares its code with CheckAmendment, so only the property name "corr" tells the two reports
// apart.
bool CXMPHelper::CheckCorrigendum(unsigned short const* szValue)
{
    if (!szValue)
        return true;
    // A corrigendum names the edition of the standard the file follows; like an
    // amendment it is an observation, not a defect.
    ReportIdentification(m_pContext, c_errAmendment, u"corr", szValue, W(u""));
    return false;
}

// Checks in one direction, from the Info entry to the XMP property. True means that they agree or
// that there is nothing to compare; each false comes with exactly one report.
bool CXMPHelper::CompareToInfo(CObject* pInfo, char const* szKey, XMP::CMeta* pMeta, XML::CUri* pNamespace,
                               unsigned short const* szName, TType eType, bool bSingle, bool bAsError,
                               bool bExactDate)
{
    XMP::CNode* pProperty = RUV::IsObjectAddress(pMeta) ? pMeta->_GetProperty(pNamespace, szName) : nullptr;
    CObjectPtr const pEntry = RUV::IsObjectAddress(pInfo) ? pInfo->GetEntry(szKey) : CObjectPtr();
    // Without a string in Info there is nothing to hold the XMP against, so a property found only
    // in XMP is not reported.
    if (!pEntry->IsString())
        return true;

    unsigned short const* szPrefix = RUV::IsObjectAddress(pMeta) ? pMeta->GetPrefix(pNamespace) : nullptr;
    auto report = [&](TPDFErrorCode code) {
        RUV::IErrorContext::ReportError(
            m_pContext, new RUV::CError(code, "prefix", szPrefix, "propname", szName, "infoentry", szKey));
    };
    if (!RUV::IsObjectAddress(pProperty)) {
        report(bAsError ? c_errInfoMissing : c_infoInfoMissing);
        return false;
    }

    // The XMP text standing for the entry; null when the forms do not match.
    unsigned short const* szXmp = nullptr;
    switch (eType) {
    case eTypeText:
    case eTypeDate:
        szXmp = pProperty->_GetTextContent();
        break;
    case eTypeLangAlt:
        // A plain property is accepted in place of the language alternative, and its text is then
        // compared directly.
        if (auto* pAlt = dynamic_cast<XMP::CAlt*>(pProperty))
            szXmp = pAlt->_GetTextForLang(W(u"x-default"));
        else
            szXmp = pProperty->_GetTextContent();
        break;
    case eTypeSeq:
        if (auto* pArray = dynamic_cast<XMP::CArray*>(pProperty)) {
            // With bSingle a list of two items gives no text and so ends as a disagreement.
            // Without it only the first item is compared: "A" agrees with the list A, B.
            bool const bUsable = bSingle ? pArray->size() == 1 : pArray->size() > 0;
            XMP::CNode* pItem = bUsable ? pArray->GetAt(0) : nullptr;
            szXmp = RUV::IsObjectAddress(pItem) ? pItem->_GetTextContent() : nullptr;
        } else {
            szXmp = pProperty->_GetTextContent();
        }
        break;
    }

    bool bAgrees = false;
    if (szXmp) {
        CTextString const info(pEntry->GetStringValue());
        unsigned short const* szInfo = info.GetUnicode() ? info.GetUnicode() : W(u"");
        // The two sides write dates differently, so their texts cannot be compared; each is parsed
        // in its own format first.
        if (eType == eTypeDate) {
            RUV::CDate const infoDate = ParseDate(szInfo, RUV::CDate::eDatePDF);
            RUV::CDate const xmpDate = ParseDate(szXmp, RUV::CDate::eDateXMP);
            // The same moment is not enough: the offset bits must match too, so a time zone given
            // on one side only is a disagreement.
            bAgrees = infoDate.GetTime() == xmpDate.GetTime() &&
                      (infoDate.fieldMask & RUV::CDate::eFieldsOffset) == (xmpDate.fieldMask & RUV::CDate::eFieldsOffset);
            // Reached only when the times agree. It catches dates given to a different precision,
            // such as seconds stated on one side only. The error case has its own code, the info
            // case shares the one for a plain mismatch.
            if (bAgrees && bExactDate && (infoDate.fieldMask & c_nDateFields) != (xmpDate.fieldMask & c_nDateFields)) {
                report(bAsError ? c_errDatePrecision : c_infoNotInStep);
                return false;
            }
        } else {
            bAgrees = Equal(szInfo, szXmp);
        }
    }
    if (bAgrees)
        return true;
    report(bAsError ? c_errNotInStep : c_infoNotInStep);
    return false;
}

// Appends one literal per keyword to the bag, without clearing it or dropping duplicates. The
// result is true on every path, also when there is no text or no bag. For example, red car, "a,b"
// blue gives three keywords: red car, then a,b and then blue.
bool CXMPHelper::ParseKeywords(unsigned short const* szText, XMP::CBag* pBag)
{
    if (!szText || !RUV::IsObjectAddress(pBag))
        return true;
    XMP::CMeta* pMeta = pBag->GetMetaObject();
    if (!RUV::IsObjectAddress(pMeta))
        return true;
    unsigned short const* p = szText;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        TText keyword;
        // Quotes count only at the start of a keyword; further in, they are ordinary characters.
        // Between them separators and double spaces lose their meaning.
        if (*p == '"') {
            unsigned short const* const pStart = ++p;
            // If the closing quote is missing, the rest of the text becomes one keyword.
            while (*p && *p != '"')
                ++p;
            keyword.Set(pStart, static_cast<uint64_t>(p - pStart));
            if (*p == '"')
                ++p;
        } else {
            while (*p) {
                unsigned short const c = *p;
                // The separator is consumed with the keyword before it, so the outer loop always
                // moves on, even when the keyword is empty.
                if (IsKeywordSeparator(c)) {
                    ++p;
                    break;
                }
                // Two spaces in a row end a keyword while one belongs to it. Reading p[1] stays
                // within the text because p[0] is not the terminator; any further spaces are
                // skipped by the outer loop.
                if (c == ' ' && p[1] == ' ') {
                    p += 2;
                    break;
                }
                keyword += c;
                ++p;
            }
            // A space before the separator does not belong to the keyword.
            uint64_t nLength = keyword.size();
            while (nLength > 0 && keyword[nLength - 1] == ' ')
                --nLength;
            keyword = TText(keyword.data(), nLength);
        }
        // Empty keywords arise from neighbouring separators, from "" and from the comma after a
        // closing quote, and are dropped here.
        if (!keyword.empty())
            pBag->Add(RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(keyword.data(), nullptr)));
    }
    return true;
}

} // namespace PDF
