// Readers of typed values in XML text: numbers, Booleans, enumerations, dates and
// space-separated number lists. They take UTF-16 text, allocate nothing and report
// nothing; the typed reads of the node model (CNode::_GetIntContent and its sisters)
// hand them a node's text content.
#pragma once

namespace RUV {
class CDate;
}

namespace XML {

// Blanks (units 1 to 32), an optional sign and decimal digits; a prefix that parses
// counts. True when a value was stored.
bool ParseInteger(unsigned short const* szText, int& nValue);
// As ParseInteger with at most one decimal point; no exponent.
bool ParseDecimal(unsigned short const* szText, double& dValue);
// Hexadecimal digits of either case without a "0x" prefix.
bool ParseHex(unsigned short const* szText, unsigned int& nValue);
// "1", "true", "yes" (true) and "0", "false", "no" (false), tested in that order on the
// beginning of the text, letters in any case. The output keeps its value otherwise.
bool ParseBoolean(unsigned short const* szText, bool& bValue);
// The index of the first of nCount names equal to the text (case-sensitive), or its
// value from the table when one is given.
bool ParseEnum(unsigned short const* szText, int& nValue, unsigned short const* const* pNames, int nCount,
               int const* pValues);
// An ISO 8601 date.
bool ParseDate(unsigned short const* szText, RUV::CDate& date);
// Up to nCount items separated by spaces (U+0020 only); returns the items visited.
// An item that does not parse leaves its element unchanged.
int ParseIntegerArray(unsigned short const* szText, int* pValues, int nCount);
int ParseDecimalArray(unsigned short const* szText, double* pValues, int nCount);

} // namespace XML
