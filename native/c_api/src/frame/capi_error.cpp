// The API error, the mapping of internal codes, the last-error functions and the text
// conventions of the C API.
#include "capi.h"

#include <duzuru/core/ruvcrtl.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// UTF-16 copies of the default texts, made once when the library loads.
struct TDefaultText {
    // Search key of GetDefaultText, which returns the first row that carries the code.
    TVorlex_ErrorCode code;
    char const* szText;
    // Room for 79 characters and the closing zero. A longer default text would be cut when the
    // library loads.
    unsigned short wszText[80];
};

// The rows hold only the narrow text, and the empty braces leave the wide column zeroed.
// g_defaultTextInit fills it, so a new row needs nothing but its code and its plain ASCII text.
TDefaultText g_aDefaultTexts[] = {
    {eVorlex_Error_UnsupportedOperation, "The operation is not supported on this object", {}},
    {eVorlex_Error_IllegalState, "The object is in an illegal state", {}},
    {eVorlex_Error_IllegalArgument, "An illegal argument was passed", {}},
    {eVorlex_Error_IO, "An error occurred while reading or writing", {}},
    {eVorlex_Error_NotFound, "The item could not be found", {}},
    {eVorlex_Error_Unknown, "Unknown error", {}},
    {eVorlex_Error_Generic, "A generic error occurred.", {}},
    {eVorlex_Error_UnknownFormat, "The format is not known.", {}},
    {eVorlex_Error_Corrupt, "The file is corrupt and cannot be opened.", {}},
    {eVorlex_Error_Password, "Invalid password specified.", {}},
    {eVorlex_Error_Conformance, "The document has an invalid conformance level.", {}},
    {eVorlex_Error_UnsupportedFeature, "The document contains an unsupported feature.", {}},
    {eVorlex_Error_Processing, "The file cannot be processed.", {}},
    {eVorlex_Error_Exists, "The specified item already exists.", {}},
    {eVorlex_Error_Permission, "The operation is not allowed.", {}},
    {eVorlex_Error_Http, "An error occurred during the processing of a HTTP request.", {}},
    {eVorlex_Error_Retry, "A resource or service is temporarily unavailable.", {}},
};
// What GetDefaultText returns for a code with no row of its own. It is spelled out as units, so it
// does not depend on the load-time copy.
unsigned short g_wszUnknown[] = {'U', 'n', 'k', 'n', 'o', 'w', 'n', ' ', 'e', 'r', 'r', 'o', 'r', 0};

// Fills the wide column of g_aDefaultTexts. The object stands after the table in the same source
// file and runs its constructor at load, so GetDefaultText can hand out pointers into the table
// without converting or allocating anything.
struct CDefaultTextInit {
    CDefaultTextInit()
    {
        for (auto& row : g_aDefaultTexts) {
            size_t i = 0;
            // The bound keeps one unit free for the zero written after the loop: i stops at 79 at
            // the latest, the last index of the 80 units.
            for (; row.szText[i] && i + 1 < sizeof(row.wszText) / sizeof(row.wszText[0]); ++i)
                row.wszText[i] = static_cast<unsigned char>(row.szText[i]);
            row.wszText[i] = 0;
        }
    }
} g_defaultTextInit;

// One internal code and the API code that callers see for it.
struct TCodeMapping {
    TPDFErrorCode internal;
    TVorlex_ErrorCode api;
};

// Searched from the top by MapGenericCode. Several internal codes may share one API code, for
// example 0x80300060, 0x80300061 and 0x80300062 all become eVorlex_Error_IO. A code that is not
// listed gets the default its caller passed in.
TCodeMapping const g_aCodeMap[] = {
    {0x8030001F, eVorlex_Error_Http},          {0x80300020, eVorlex_Error_Http},
    {0x80300022, eVorlex_Error_Http},          {0x80301018, eVorlex_Error_Http},
    {0x80300052, eVorlex_Error_IllegalArgument}, {0x80300060, eVorlex_Error_IO},
    {0x80300061, eVorlex_Error_IO},            {0x80300062, eVorlex_Error_IO},
    {0x80300101, eVorlex_Error_UnsupportedOperation}, {0x80300103, eVorlex_Error_IllegalArgument},
    {0x80300104, eVorlex_Error_IO},            {0x80300105, eVorlex_Error_NotFound},
    {0x8030010F, eVorlex_Error_UnknownFormat}, {0x80300110, eVorlex_Error_Corrupt},
    {0x80300111, eVorlex_Error_Password},      {0x80300113, eVorlex_Error_UnsupportedFeature},
    {0x80300116, eVorlex_Error_Exists},        {0x80300117, eVorlex_Error_Permission},
    {0x8030FFFE, eVorlex_Error_Unknown},       {0x80301019, eVorlex_Error_Retry},
    {0x8041011D, eVorlex_Error_UnknownFormat}, {0x83410612, eVorlex_Error_Conformance},
    {0x85410004, eVorlex_Error_Retry},
};

// The calling thread's error, an empty one stored first when there is none.
RUV::IError* CurrentError()
{
    RUV::IError* pError = RUV::IError::s_lastError;
    if (!pError) {
        // The empty error goes into the slot instead of being returned loose, so the exported
        // getters can use the pointer without freeing it and the next call finds the same object.
        RUV::IError::s_lastError.Replace(new RUV::CError(0));
        pError = RUV::IError::s_lastError;
    }
    return pError;
}

} // namespace

// ---------------------------------------------------------------------------
// Texts

unsigned short* DupText(unsigned short const* szText)
{
    // Null stays null and does not become an empty text, so a missing message remains missing in
    // the copy. The caller owns the result and frees it with delete[].
    if (!szText)
        return nullptr;
    size_t n = ruv_wcslen(szText) + 1;
    // The plain new would throw std::bad_alloc. Failure is turned into the library's own error
    // instead, because callers such as Vorlex_SetLastErrorW catch only RUV::CError.
    unsigned short* p = new (std::nothrow) unsigned short[n];
    if (!p)
        RUV::ThrowMemoryAllocateError();
    // The length n already counts the closing zero, so the copy is terminated without a further
    // step.
    std::memcpy(p, szText, n * sizeof(unsigned short));
    return p;
}

// Widens 8-bit text in two passes, one that asks for the size and one that converts. The result
// belongs to the caller, who frees it with delete[]. Null comes back for a null text and also when
// either pass reports 0.
unsigned short* A2WDup(char const* szText)
{
    if (!szText)
        return nullptr;
    size_t n = ruv_a2w(nullptr, 0, szText);
    if (n == 0)
        return nullptr;
    unsigned short* p = new (std::nothrow) unsigned short[n];
    if (!p)
        RUV::ThrowMemoryAllocateError();
    if (ruv_a2w(p, n, szText) == 0) {
        delete[] p;
        return nullptr;
    }
    return p;
}

// All or nothing: a null buffer asks for the size, and a buffer that is too small gets nothing
// written and 0 returned. Sizes count units with the closing zero, so "abc" needs 4, and a buffer
// of 3 gives 0.
size_t GetTextExact(unsigned short const* szText, unsigned short* pBuffer, size_t nSize)
{
    if (!szText)
        return 0;
    size_t n = ruv_wcslen(szText) + 1;
    if (!pBuffer)
        return n;
    if (nSize < n)
        return 0;
    // The size counts 16-bit units while memcpy counts bytes, hence the factor.
    std::memcpy(pBuffer, szText, n * sizeof(unsigned short));
    return n;
}

// The 8-bit twin with the same contract, where a unit is one byte.
size_t GetTextExact(char const* szText, char* pBuffer, size_t nSize)
{
    if (!szText)
        return 0;
    size_t n = std::strlen(szText) + 1;
    if (!pBuffer)
        return n;
    if (nSize < n)
        return 0;
    std::memcpy(pBuffer, szText, n);
    return n;
}

std::string LocaleText(unsigned short const* szText)
{
    std::string out;
    if (!szText)
        return out;
    // A character that the locale cannot represent is written as its compatibility
    // form or '?' (a whole conversion would give nothing at all for such a text).
    size_t const n = ruv_w2a_subst(nullptr, 0, szText, nullptr);
    out.resize(n);
    size_t const nWritten = ruv_w2a_subst(out.data(), n, szText, nullptr);
    // The converter's count includes the closing zero, which a std::string must not carry as a
    // character. A count of 0 is kept apart, since subtracting 1 from it would wrap.
    out.resize(nWritten > 0 ? nWritten - 1 : 0);
    return out;
}

// Converts the whole text first and measures afterwards, so the size reported for a null buffer is
// that of the 8-bit form, which can differ from the UTF-16 length.
size_t GetLocaleTextExact(unsigned short const* szText, char* pBuffer, size_t nSize)
{
    if (!szText)
        return 0;
    std::string const text = LocaleText(szText);
    return GetTextExact(text.c_str(), pBuffer, nSize);
}

// Unlike GetTextExact, there is no comparison of the needed size with nSize here: the converter
// gets the buffer and its size as they are. A size of 0 is answered before that call.
size_t GetTextCut(unsigned short const* szText, char* pBuffer, size_t nSize)
{
    if (!szText)
        return 0;
    if (!pBuffer)
        return ruv_w2a_subst(nullptr, 0, szText, nullptr);
    if (nSize == 0)
        return 0;
    return ruv_w2a_subst(pBuffer, nSize, szText, nullptr);
}

size_t GetTextCut(char const* szText, unsigned short* pBuffer, size_t nSize)
{
    if (!szText)
        return 0;
    if (!pBuffer)
        return ruv_a2w(nullptr, 0, szText);
    if (nSize == 0)
        return 0;
    return ruv_a2w(pBuffer, nSize, szText);
}

// ---------------------------------------------------------------------------
// CAPIError

CAPIError::CAPIError(TVorlex_ErrorCode code, unsigned short const* szMessage)
    : RUV::IError(static_cast<TPDFErrorCode>(code)), m_szMessage(nullptr)
{
    SetMessage(szMessage);
}

// When A2WDup returns null, the error has no message of its own and FormatMessage falls back to
// the default text of the code.
CAPIError::CAPIError(TVorlex_ErrorCode code, char const* szMessage)
    : RUV::IError(static_cast<TPDFErrorCode>(code)), m_szMessage(A2WDup(szMessage))
{
}

// Only the text of the inner error is taken, as a copy; the pointer is not kept. GuardedCall
// relies on this when it deletes the caught error right after building this one. If no text can be
// had, the default text of the code is used.
CAPIError::CAPIError(TVorlex_ErrorCode code, RUV::IError* pInner)
    : RUV::IError(static_cast<TPDFErrorCode>(code)), m_szMessage(nullptr)
{
    // An inner error of code 0 is success: its text never tells a failure.
    if (!RUV::IsObjectAddress(pInner) || pInner->GetCode() == 0)
        return;
    unsigned short szText[513];
    szText[0] = 0;
    unsigned long n = pInner->FormatMessage(szText, 512);
    if (n == 0)
        return;
    szText[512] = 0;
    // At most 511 characters survive, whatever the inner formatter wrote.
    szText[511] = 0;
    SetMessage(szText);
}

CAPIError::~CAPIError()
{
    delete[] m_szMessage;
}

void CAPIError::SetMessage(unsigned short const* szMessage)
{
    // The copy is made before the old text is freed. If memory runs out, the object keeps its old
    // message, and passing the object's own text is harmless.
    unsigned short* p = DupText(szMessage);
    delete[] m_szMessage;
    m_szMessage = p;
}

unsigned short const* CAPIError::GetDefaultText(TVorlex_ErrorCode code)
{
    for (auto const& row : g_aDefaultTexts) {
        if (row.code == code)
            return row.wszText;
    }
    return g_wszUnknown;
}

// An empty message counts as none, so the default text steps in. The result follows GetTextExact:
// "Unknown error" has 13 characters, so a null buffer yields 14 and a buffer of 10 yields 0.
unsigned long CAPIError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    unsigned short const* szText =
        m_szMessage && m_szMessage[0] ? m_szMessage : GetDefaultText(GetApiCode());
    return static_cast<unsigned long>(GetTextExact(szText, pBuffer, nSize));
}

int CAPIError::GetLevel() const
{
    return 2;
}

CAPIError* CAPIError::Clone() const
{
    // The new error copies the text, so the two objects can be destroyed independently. A null
    // message stays null, and the clone uses the default text as well.
    return new CAPIError(GetApiCode(), m_szMessage);
}

// Code 0, which SetLowerLayerError passes when the thread has no error, is not in the table and
// therefore gives defaultCode.
TVorlex_ErrorCode MapGenericCode(TPDFErrorCode code, TVorlex_ErrorCode defaultCode)
{
    for (auto const& row : g_aCodeMap) {
        if (row.internal == code)
            return row.api;
    }
    return defaultCode;
}

std::string FormatErrorToString(RUV::IError& error)
{
    unsigned short szText[256];
    szText[0] = 0;
    // For a CAPIError the text must fit into 255 characters and the zero. A longer one yields 0
    // here and so an empty string.
    if (error.FormatMessage(szText, 256) == 0)
        return std::string();
    szText[255] = 0;
    return LocaleText(szText);
}

void SetApiError(RUV::CLastErrorSetter& setter, TVorlex_ErrorCode code, char const* szMessage)
{
    setter.Set(new CAPIError(code, szMessage));
}

// ---------------------------------------------------------------------------
// Exported

extern "C" {

VORLEX_API TVorlex_ErrorCode Vorlex_GetLastError(void)
{
    return static_cast<TVorlex_ErrorCode>(CurrentError()->GetCode());
}

VORLEX_API size_t Vorlex_GetLastErrorMessageW(TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    // Clamps before narrowing. Where unsigned long has 32 bits, a plain cast would turn a size of
    // 0x100000001 into 1 and refuse a buffer that is large enough.
    unsigned long nSize = nBufferSize > 0xFFFFFFFFUL ? 0xFFFFFFFFUL : static_cast<unsigned long>(nBufferSize);
    return CurrentError()->FormatMessage(pBuffer, nSize);
}

// Fetches the UTF-16 message in two calls, size first and text second, then converts it. Running
// out of memory ends in 0 and leaves the stored error as it is, since reporting a new one would
// replace the message being asked for.
VORLEX_API size_t Vorlex_GetLastErrorMessageA(char* pBuffer, size_t nBufferSize)
{
    try {
        size_t n = Vorlex_GetLastErrorMessageW(nullptr, 0);
        if (n == 0)
            return 0;
        unsigned short* szText = new (std::nothrow) unsigned short[n];
        if (!szText)
            return 0;
        CTextHolder holder(szText);
        if (Vorlex_GetLastErrorMessageW(szText, n) == 0)
            return 0;
        szText[n - 1] = 0;
        return GetTextCut(szText, pBuffer, nBufferSize);
    } catch (RUV::CError*) {
        return 0;
    }
}

VORLEX_API void Vorlex_SetLastErrorW(TVorlex_ErrorCode iErrorCode, const TVorlex_Char16* szErrorMessage)
{
    try {
        // The error is fully built before Replace runs. If copying the message fails, the
        // constructor throws and the thread keeps the error it had.
        RUV::IError::s_lastError.Replace(new CAPIError(iErrorCode, szErrorMessage));
    } catch (RUV::CError*) {
    }
}

VORLEX_API void Vorlex_SetLastErrorA(TVorlex_ErrorCode iErrorCode, const char* szErrorMessage)
{
    try {
        // A text that cannot be widened does not stop the call: the code is still stored, with its
        // default text as the message.
        RUV::IError::s_lastError.Replace(new CAPIError(iErrorCode, szErrorMessage));
    } catch (RUV::CError*) {
    }
}

} // extern "C"
