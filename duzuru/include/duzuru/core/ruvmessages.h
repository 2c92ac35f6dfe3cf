// Result codes: bit layout, levels and the message table.
//
// A code is 32 bits: bit 31 error flag, bits 16-30 the area that defines it, bit 15
// warning flag, bits 0-14 the number within the area. 0 is success; 1 to 0x7FFF carry a
// system error number (errno) and have no row in the table.
#pragma once

#include <cstdint>

typedef std::uint32_t TPDFErrorCode;

namespace RUV {

constexpr TPDFErrorCode kErrorCodeSuccess = 0x00000000u;
constexpr TPDFErrorCode kErrorCodeErrorFlag = 0x80000000u;
constexpr TPDFErrorCode kErrorCodeWarningFlag = 0x00008000u;
// The bits the handlers compare against their reporting threshold.
constexpr TPDFErrorCode kErrorCodeLevelMask = kErrorCodeErrorFlag | kErrorCodeWarningFlag;
constexpr TPDFErrorCode kErrorCodeAreaMask = 0x7FFF0000u;
constexpr TPDFErrorCode kErrorCodeNumberMask = 0x00007FFFu;
constexpr TPDFErrorCode kErrorCodeFirstErrno = 0x00000001u;
constexpr TPDFErrorCode kErrorCodeLastErrno = 0x00007FFFu;

enum TErrorLevel : int {
    eErrorLevelInformation = 0,
    eErrorLevelWarning = 1,
    eErrorLevelError = 2,
};

// One row of the message table. The text is a zero-terminated UTF-16 template, either
// with "%name%" property placeholders or a printf format; the reporting code knows which.
struct TMessageMapEntry {
    TPDFErrorCode m_code;
    unsigned short const* m_szText;
};

// Sorted ascending by code as unsigned numbers, at most one row per code. Constant data,
// complete before any code runs.
extern TMessageMapEntry const g_MessageMap[];
extern std::int32_t const g_nMessageMap;

// The template of the code, or null when the table has no row for it (errno codes
// included). The text belongs to the table.
unsigned short const* FindMessageTemplate(TPDFErrorCode code);

// The level from the code's bits alone; an errno code reads as information here, the
// error kind that carries it answers error for itself.
constexpr TErrorLevel GetCodeLevel(TPDFErrorCode code)
{
    if (static_cast<std::int32_t>(code) < 0)
        return eErrorLevelError;
    return (code & kErrorCodeWarningFlag) != 0 ? eErrorLevelWarning : eErrorLevelInformation;
}

constexpr bool IsErrorCode(TPDFErrorCode code) { return (code & kErrorCodeErrorFlag) != 0; }

constexpr bool IsWarningCode(TPDFErrorCode code)
{
    return (code & kErrorCodeLevelMask) == kErrorCodeWarningFlag;
}

// A system error number rather than a code of the table.
constexpr bool IsErrnoCode(TPDFErrorCode code)
{
    return code >= kErrorCodeFirstErrno && code <= kErrorCodeLastErrno;
}

// The level a code counts as: errno codes always as error, all others by their bits.
constexpr TErrorLevel GetEffectiveCodeLevel(TPDFErrorCode code)
{
    return IsErrnoCode(code) ? eErrorLevelError : GetCodeLevel(code);
}

// The area (bits 16-30) and the number within the area (bits 0-14).
constexpr std::uint32_t GetCodeArea(TPDFErrorCode code) { return (code & kErrorCodeAreaMask) >> 16; }
constexpr std::uint32_t GetCodeNumber(TPDFErrorCode code) { return code & kErrorCodeNumberMask; }

} // namespace RUV
