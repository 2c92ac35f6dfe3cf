// Typed values read from XML text content.
#include <libxml/xmltypedcontent.h>

#include "xmlinternal.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>

namespace XML {

using namespace Internal;

// Reads numbers, booleans, enumeration names, dates and number lists from 16-bit text, first as
// free functions and then as node methods that pass a node's text content to them. A null text
// makes a parser return false, or 0 for the lists, so a node without text needs no separate check.
// The node methods form two layers: the underscore ones read at once, and the plain ones ask
// IsUsable first and otherwise give false, 0 or the caller's default. The integer, decimal, hex,
// boolean and enumeration parsers write their output only on success, so a caller can preload it.
bool ParseInteger(unsigned short const* szText, int& nValue)
{
    int n = 0;
    if (!szText || ruv_swscanf(szText, W(u"%d"), &n) != 1)
        return false;
    nValue = n;
    return true;
}

bool ParseDecimal(unsigned short const* szText, double& dValue)
{
    double d = 0;
    if (!szText || ruv_swscanf(szText, W(u"%lf"), &d) != 1)
        return false;
    dValue = d;
    return true;
}

bool ParseHex(unsigned short const* szText, unsigned int& nValue)
{
    unsigned int n = 0;
    if (!szText || ruv_swscanf(szText, W(u"%x"), &n) != 1)
        return false;
    nValue = n;
    return true;
}

bool ParseBoolean(unsigned short const* szText, bool& bValue)
{
    // Unlike the scanned numbers, leading blanks are not skipped. Only the start of the text
    // counts: the first unit for 1 and 0, and the word's own length, ignoring case, for the words,
    // so "Yes" and "true;" both give true.
    if (!szText)
        return false;
    struct SWord {
        char16_t const* sz;
        size_t n;
        bool b;
    };
    static constexpr SWord kWords[] = {{u"true", 4, true}, {u"yes", 3, true}};
    static constexpr SWord kFalseWords[] = {{u"false", 5, false}, {u"no", 2, false}};
    if (szText[0] == '1') {
        bValue = true;
        return true;
    }
    for (auto const& w : kWords) {
        if (ruv_wcsnicmp(szText, W(w.sz), w.n) == 0) {
            bValue = w.b;
            return true;
        }
    }
    if (szText[0] == '0') {
        bValue = false;
        return true;
    }
    for (auto const& w : kFalseWords) {
        if (ruv_wcsnicmp(szText, W(w.sz), w.n) == 0) {
            bValue = w.b;
            return true;
        }
    }
    return false;
}

bool ParseEnum(unsigned short const* szText, int& nValue, unsigned short const* const* pNames, int nCount,
               int const* pValues)
{
    if (!szText || !pNames)
        return false;
    for (int i = 0; i < nCount; ++i) {
        // The match is exact and case matters. A null name is skipped but keeps its index: with
        // names "a", null, "b" the text "b" gives 2, or pValues[2] when values are supplied. Of
        // two equal names the first wins.
        if (pNames[i] && ruv_wcscmp(szText, pNames[i]) == 0) {
            nValue = pValues ? pValues[i] : i;
            return true;
        }
    }
    return false;
}

bool ParseDate(unsigned short const* szText, RUV::CDate& date)
{
    return szText && date.Set(szText, RUV::CDate::eDateISO8601);
}

namespace {

// The result counts the positions passed, not the values converted. With nCount 3, "1 x 3" writes
// slots 0 and 2, leaves slot 1 as the caller set it and returns 3. The format must convert to
// exactly a T, as nothing here checks it.
template <class T>
int ParseArray(unsigned short const* szText, T* pValues, int nCount, unsigned short const* szFormat)
{
    if (!szText || !pValues || nCount <= 0)
        return 0;
    unsigned short const* p = szText;
    // Without this skip, " 5" would be scanned as 5 for slot 0, and the search for the next space
    // would then find the leading one and read the same 5 into slot 1.
    while (*p == ' ')
        ++p;
    int i = 0;
    for (;;) {
        T value{};
        if (ruv_swscanf(p, szFormat, &value) == 1)
            pValues[i] = value;
        ++i;
        unsigned short const* pSpace = ruv_wcschr(p, ' ');
        if (!pSpace)
            break;
        p = pSpace;
        while (*p == ' ')
            ++p;
        // Tested before the next round writes, so i stays below nCount at each store; text beyond
        // the last slot is ignored.
        if (i >= nCount)
            break;
    }
    return i;
}

} // namespace

int ParseIntegerArray(unsigned short const* szText, int* pValues, int nCount)
{
    return ParseArray(szText, pValues, nCount, W(u"%d"));
}

int ParseDecimalArray(unsigned short const* szText, double* pValues, int nCount)
{
    return ParseArray(szText, pValues, nCount, W(u"%lf"));
}

// ---------------------------------------------------------------------------
// Typed reads of the node model

namespace {

// The text content in the owner document's scratch buffer; null for the kinds without
// text content and for a node without text.
unsigned short const* TypedText(CNode const& node)
{
    switch (node._GetType()) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_NOTATION_NODE:
        return nullptr;
    default:
        return node._GetTextContent();
    }
}

} // namespace

bool CNode::_GetIntContent(int& nValue)
{
    return ParseInteger(TypedText(*this), nValue);
}

bool CNode::_GetDoubleContent(double& dValue)
{
    return ParseDecimal(TypedText(*this), dValue);
}

bool CNode::_GetBoolContent(bool& bValue)
{
    return ParseBoolean(TypedText(*this), bValue);
}

bool CNode::_GetHexContent(unsigned int& nValue)
{
    return ParseHex(TypedText(*this), nValue);
}

bool CNode::_GetDateContent(RUV::CDate& date)
{
    return ParseDate(TypedText(*this), date);
}

int CNode::_GetIntArrayContent(int* pValues, int nCount)
{
    return ParseIntegerArray(TypedText(*this), pValues, nCount);
}

int CNode::_GetDoubleArrayContent(double* pValues, int nCount)
{
    return ParseDecimalArray(TypedText(*this), pValues, nCount);
}

bool CNode::_GetBoolContent(bool bDefault) const
{
    bool bValue = bDefault;
    // The parser leaves bValue alone on failure, so missing or unrecognised text gives the
    // default.
    return ParseBoolean(TypedText(*this), bValue) ? bValue : bDefault;
}

bool CNode::GetIntContent(int& nValue)
{
    return IsUsable() && _GetIntContent(nValue);
}

bool CNode::GetDoubleContent(double& dValue)
{
    return IsUsable() && _GetDoubleContent(dValue);
}

bool CNode::GetBoolContent(bool& bValue)
{
    return IsUsable() && _GetBoolContent(bValue);
}

bool CNode::GetHexContent(unsigned int& nValue)
{
    return IsUsable() && _GetHexContent(nValue);
}

bool CNode::GetDateContent(RUV::CDate& date)
{
    return IsUsable() && _GetDateContent(date);
}

int CNode::GetIntArrayContent(int* pValues, int nCount)
{
    return IsUsable() ? _GetIntArrayContent(pValues, nCount) : 0;
}

int CNode::GetDoubleArrayContent(double* pValues, int nCount)
{
    return IsUsable() ? _GetDoubleArrayContent(pValues, nCount) : 0;
}

bool CNode::GetBoolContent(bool bDefault) const
{
    return IsUsable() ? _GetBoolContent(bDefault) : bDefault;
}

} // namespace XML
