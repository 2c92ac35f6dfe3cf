// The names of Cryptoki return values, CK_DATE and big-integer values, the RSA-PSS
// parameter table, and the module object with its registry.
#include "cryptoki/sigcryptoki_internal.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SIG::CrypTokI {

namespace {

// Spelt as char16_t literals; the tables below reinterpret them as the library's UTF-16 units.
struct SRVLiteral {
    CK_RV rv;
    char16_t const* szName;
};

SRVLiteral const kNames[] = {
    {0x000, u"OK"}, {0x001, u"CANCEL"}, {0x002, u"HOST_MEMORY"}, {0x003, u"SLOT_ID_INVALID"},
    {0x005, u"GENERAL_ERROR"}, {0x006, u"FUNCTION_FAILED"}, {0x007, u"ARGUMENTS_BAD"}, {0x008, u"NO_EVENT"},
    {0x009, u"NEED_TO_CREATE_THREADS"}, {0x00A, u"CANT_LOCK"}, {0x010, u"ATTRIBUTE_READ_ONLY"},
    {0x011, u"ATTRIBUTE_SENSITIVE"}, {0x012, u"ATTRIBUTE_TYPE_INVALID"}, {0x013, u"ATTRIBUTE_VALUE_INVALID"},
    {0x020, u"DATA_INVALID"}, {0x021, u"DATA_LEN_RANGE"}, {0x030, u"DEVICE_ERROR"}, {0x031, u"DEVICE_MEMORY"},
    {0x032, u"DEVICE_REMOVED"}, {0x040, u"ENCRYPTED_DATA_INVALID"}, {0x041, u"ENCRYPTED_DATA_LEN_RANGE"},
    {0x050, u"FUNCTION_CANCELED"}, {0x051, u"FUNCTION_NOT_PARALLEL"}, {0x054, u"FUNCTION_NOT_SUPPORTED"},
    {0x060, u"KEY_HANDLE_INVALID"}, {0x062, u"KEY_SIZE_RANGE"}, {0x063, u"KEY_TYPE_INCONSISTENT"},
    {0x064, u"KEY_NOT_NEEDED"}, {0x065, u"KEY_CHANGED"}, {0x066, u"KEY_NEEDED"}, {0x067, u"KEY_INDIGESTIBLE"},
    {0x068, u"KEY_FUNCTION_NOT_PERMITTED"}, {0x069, u"KEY_NOT_WRAPPABLE"}, {0x06A, u"KEY_UNEXTRACTABLE"},
    {0x070, u"MECHANISM_INVALID"}, {0x071, u"MECHANISM_PARAM_INVALID"}, {0x082, u"OBJECT_HANDLE_INVALID"},
    {0x090, u"OPERATION_ACTIVE"}, {0x091, u"OPERATION_NOT_INITIALIZED"}, {0x0A0, u"PIN_INCORRECT"},
    {0x0A1, u"PIN_INVALID"}, {0x0A2, u"PIN_LEN_RANGE"}, {0x0A3, u"PIN_EXPIRED"}, {0x0A4, u"PIN_LOCKED"},
    {0x0B0, u"SESSION_CLOSED"}, {0x0B1, u"SESSION_COUNT"}, {0x0B3, u"SESSION_HANDLE_INVALID"},
    {0x0B4, u"SESSION_PARALLEL_NOT_SUPPORTED"}, {0x0B5, u"SESSION_READ_ONLY"}, {0x0B6, u"SESSION_EXISTS"},
    {0x0B7, u"SESSION_READ_ONLY_EXISTS"}, {0x0B8, u"SESSION_READ_WRITE_SO_EXISTS"}, {0x0C0, u"SIGNATURE_INVALID"},
    {0x0C1, u"SIGNATURE_LEN_RANGE"}, {0x0D0, u"TEMPLATE_INCOMPLETE"}, {0x0D1, u"TEMPLATE_INCONSISTENT"},
    {0x0E0, u"TOKEN_NOT_PRESENT"}, {0x0E1, u"TOKEN_NOT_RECOGNIZED"}, {0x0E2, u"TOKEN_WRITE_PROTECTED"},
    {0x0F0, u"UNWRAPPING_KEY_HANDLE_INVALID"}, {0x0F1, u"UNWRAPPING_KEY_SIZE_RANGE"},
    {0x0F2, u"UNWRAPPING_KEY_TYPE_INCONSISTENT"}, {0x100, u"USER_ALREADY_LOGGED_IN"},
    {0x101, u"USER_NOT_LOGGED_IN"}, {0x102, u"USER_PIN_NOT_INITIALIZED"}, {0x103, u"USER_TYPE_INVALID"},
    {0x104, u"USER_ANOTHER_ALREADY_LOGGED_IN"}, {0x105, u"USER_TOO_MANY_TYPES"}, {0x110, u"WRAPPED_KEY_INVALID"},
    {0x112, u"WRAPPED_KEY_LEN_RANGE"}, {0x113, u"WRAPPING_KEY_HANDLE_INVALID"}, {0x114, u"WRAPPING_KEY_SIZE_RANGE"},
    {0x115, u"WRAPPING_KEY_TYPE_INCONSISTENT"}, {0x120, u"RANDOM_SEED_NOT_SUPPORTED"}, {0x121, u"RANDOM_NO_RNG"},
    {0x130, u"DOMAIN_PARAMS_INVALID"}, {0x150, u"BUFFER_TOO_SMALL"}, {0x160, u"SAVED_STATE_INVALID"},
    {0x170, u"INFORMATION_SENSITIVE"}, {0x180, u"STATE_UNSAVEABLE"}, {0x190, u"CRYPTOKI_NOT_INITIALIZED"},
    {0x191, u"CRYPTOKI_ALREADY_INITIALIZED"}, {0x1A0, u"MUTEX_BAD"}, {0x1A1, u"MUTEX_NOT_LOCKED"},
    {0x1B0, u"NEW_PIN_MODE"}, {0x1B1, u"NEXT_OTP"}, {0x200, u"FUNCTION_REJECTED"},
};

// The calling thread's text of its latest unknown value: 12 units, made on first need.
RUV::CTLSPtr<unsigned short>& UnknownBuffer()
{
    static RUV::CTLSPtr<unsigned short> buffer;
    return buffer;
}

// Frees the thread's block when the thread ends, which the slot itself does not do.
struct SUnknownBufferOwner {
    unsigned short* p = nullptr;
    ~SUnknownBufferOwner()
    {
        if (p) {
            UnknownBuffer().Set(nullptr);
            std::free(p);
        }
    }
};
thread_local SUnknownBufferOwner t_unknownOwner;

} // namespace

unsigned short const* RVtoString(unsigned long rv)
{
    for (SRVLiteral const& entry : kNames)
        if (entry.rv == rv)
            return reinterpret_cast<unsigned short const*>(entry.szName);
    RUV::CTLSPtr<unsigned short>& slot = UnknownBuffer();
    unsigned short* pBuffer = slot.Get();
    if (!pBuffer) {
        pBuffer = static_cast<unsigned short*>(std::calloc(12, sizeof(unsigned short)));
        if (!pBuffer)
            return reinterpret_cast<unsigned short const*>(u"");
        slot.Set(pBuffer);
        t_unknownOwner.p = pBuffer;
    }
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08x", static_cast<unsigned int>(rv & 0xFFFFFFFFu));
    for (int i = 0; i < 11; ++i)
        pBuffer[i] = static_cast<unsigned char>(sz[i]);
    pBuffer[11] = 0;
    return pBuffer;
}

std::string RVName(CK_RV rv)
{
    std::string s;
    for (unsigned short const* p = RVtoString(rv); *p; ++p)
        s += static_cast<char>(*p);
    return s;
}

RUV::IError* Error(TPDFErrorCode code, std::initializer_list<char const*> parts)
{
    return new RUV::CError(code, "error", parts);
}

RUV::IError* ErrorW(TPDFErrorCode code, std::initializer_list<unsigned short const*> parts)
{
    return new RUV::CError(code, "error", parts);
}

RUV::CBasicString<unsigned short> Utf16(char const* sz, size_t n)
{
    RUV::CBasicString<unsigned short> text;
    if (!sz)
        return text;
    if (n == std::string::npos)
        n = std::strlen(sz);
    std::string const source(sz, n);
    size_t const nUnits = ::UTF8_to_UTF16(source.c_str(), source.size() + 1, nullptr, 0);
    if (nUnits == 0) {
        // Not UTF-8: byte by byte, as Latin-1.
        for (unsigned char c : source)
            text += static_cast<unsigned short>(c);
        return text;
    }
    text.EnsureCapacity(nUnits);
    ::UTF8_to_UTF16(source.c_str(), source.size() + 1, static_cast<unsigned short*>(text), nUnits);
    text.AdjustLength(nUnits - 1);
    return text;
}

std::string Utf8(unsigned short const* sz)
{
    std::string s;
    if (!sz)
        return s;
    size_t const nBytes = ::UTF16_to_UTF8(sz, static_cast<size_t>(-1), nullptr, 0);
    if (nBytes == 0)
        return s;
    s.resize(nBytes);
    ::UTF16_to_UTF8(sz, static_cast<size_t>(-1), s.data(), nBytes);
    s.resize(nBytes - 1);
    return s;
}

// Dates

CKDate::CKDate(RUV::CDate& date)
{
    Set(date);
}

CKDate::CKDate(CK_DATE& date)
{
    std::memcpy(m_chars, date.year, 4);
    std::memcpy(m_chars + 4, date.month, 2);
    std::memcpy(m_chars + 6, date.day, 2);
}

bool CKDate::Set(RUV::CDate& date)
{
    int const nYear = date.year;
    int const nMonth = date.month;
    int const nDay = date.day;
    auto digit = [](int n) { return static_cast<unsigned char>('0' + ((n % 10) + 10) % 10); };
    m_chars[0] = digit(nYear / 1000);
    m_chars[1] = digit(nYear / 100);
    m_chars[2] = digit(nYear / 10);
    m_chars[3] = digit(nYear);
    m_chars[4] = digit(nMonth / 10);
    m_chars[5] = digit(nMonth);
    m_chars[6] = digit(nDay / 10);
    m_chars[7] = digit(nDay);
    return true;
}

bool CKDate::GetDate(RUV::CDate& date)
{
    date.SetInvalid();
    auto d = [this](int i) { return static_cast<int>(m_chars[i]) - '0'; };
    date.year = static_cast<int16_t>(d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3));
    date.month = static_cast<int16_t>(d(4) * 10 + d(5));
    date.day = static_cast<int16_t>(d(6) * 10 + d(7));
    date.fieldMask |= RUV::CDate::eFieldYear | RUV::CDate::eFieldMonth | RUV::CDate::eFieldDay;
    return true;
}

// Big integers

CKBigInteger::CKBigInteger(unsigned int nValue) : m_bytes{}, m_nSize(0)
{
    unsigned long nBytes = 0;
    for (unsigned int v = nValue; v; v >>= 8)
        ++nBytes;
    for (unsigned long i = 0; i < nBytes; ++i)
        m_bytes[i] = static_cast<unsigned char>(nValue >> (8 * (nBytes - 1 - i)));
    m_nSize = nBytes;
}

unsigned long CBigIntPtr::GetSize() const
{
    if (!RUV::IsObjectAddress(m_pValue))
        return 0;
    unsigned char const* const p = m_pValue->GetData();
    unsigned long const n = p ? static_cast<unsigned long>(m_pValue->GetSize()) : 0;
    return n && p[0] == 0 ? n - 1 : n;
}

unsigned char const* CBigIntPtr::GetData() const
{
    if (!RUV::IsObjectAddress(m_pValue))
        return nullptr;
    unsigned char const* const p = m_pValue->GetData();
    unsigned long const n = p ? static_cast<unsigned long>(m_pValue->GetSize()) : 0;
    return n && p[0] == 0 ? p + 1 : p;
}

// RSA-PSS parameters

bool Fill(CK_RSA_PKCS_PSS_PARAMS& params, char const* szHashOID, unsigned long nSaltLength)
{
    struct SRow {
        char const* szOID;
        CK_MECHANISM_TYPE hashAlg;
        CK_RSA_PKCS_MGF_TYPE mgf;
    };
    static SRow const kRows[] = {
        {"1.3.14.3.2.26", CKM_SHA_1, CKG_MGF1_SHA1},
        {"2.16.840.1.101.3.4.2.1", CKM_SHA256, CKG_MGF1_SHA256},
        {"2.16.840.1.101.3.4.2.2", CKM_SHA384, CKG_MGF1_SHA384},
        {"2.16.840.1.101.3.4.2.3", CKM_SHA512, CKG_MGF1_SHA512},
        {"2.16.840.1.101.3.4.2.8", 0x2B0, 7},
        {"2.16.840.1.101.3.4.2.9", 0x2C0, 8},
        {"2.16.840.1.101.3.4.2.10", 0x2D0, 9},
    };
    if (!szHashOID)
        return false;
    for (SRow const& row : kRows) {
        if (std::strcmp(row.szOID, szHashOID) == 0) {
            params.hashAlg = row.hashAlg;
            params.mgf = row.mgf;
            params.sLen = nSaltLength;
            return true;
        }
    }
    return false;
}

// The module object and its registry

CModule::CLibraryHandle CModule::m_handle;
RUV::CPtrMap<char*, CModule*> CModule::CLibraryHandle::m_module;
RUV::CCriticalSection CModule::CLibraryHandle::m_section;

CModule::CModule(char const* szPath)
    : RUV::CDynamicLibrary(szPath), m_functionList(nullptr), m_fullParallelization(false)
{
}

CModule::~CModule()
{
    for (int i = m_slotSections.GetBegin(); i != m_slotSections.GetEnd(); i = m_slotSections.GetNext(i))
        delete static_cast<RUV::CReadWriteSection*>(m_slotSections.GetValue(i));
    m_slotSections.Clear();
    m_sessions.Clear();
}

CModule::CLibraryHandle::CLibraryHandle() noexcept : RUV::CLibraryHandle(&CLibraryHandle::OnInitialize, &CLibraryHandle::OnDestroy)
{
}

CModule::CLibraryHandle::~CLibraryHandle() = default;

bool CModule::CLibraryHandle::OnInitialize()
{
    return true;
}

} // namespace SIG::CrypTokI
