/*
 * Turns numeric error codes plus named property values into readable text, and moves the resulting
 * error objects through a chain of contexts to a handler. A context adds its information and
 * passes the error to its parent until a handler filters it by severity, then gives it to an
 * observer or its own reporting method. Message templates carry %Name% placeholders that are
 * filled from the error's property set. Errors travel as owned heap pointers, so whoever receives
 * one must store, forward or delete it. Separately, a per-thread slot owns the last error, and a
 * scoped setter publishes its result there on destruction.
 */
#include <duzuru/core/ruverror.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace RUV {

unsigned short const sz_true[] = {'t', 'r', 'u', 'e', 0};
unsigned short const sz_false[] = {'f', 'a', 'l', 's', 'e', 0};
unsigned short const CErrorProperty::g_szNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
char const CError::g_szFile[] = "File";
char const CError::g_szPageNo[] = "Page No.";

namespace {

unsigned short const c_szPointerFormat[] = {'%', 'p', 0};

constexpr unsigned long c_nNullLength = 6;        // "(null)"
constexpr std::size_t c_nMaxNameUnits = 19;        // longest placeholder name
constexpr std::size_t c_nNameBytes = 20 * 16;      // 19 units in the longest multibyte form
// Both the space reserved for a nested error's text and the size passed to its FormatMessage, so
// the two must stay equal.
constexpr unsigned long c_nInnerMessageUnits = 512;

// A request for zero bytes becomes one byte, because malloc(0) may return null and null is treated
// here as exhaustion. Memory obtained this way has to be released with free.
void* AllocateOrThrow(std::size_t nSize)
{
    void* p = std::malloc(nSize ? nSize : 1);
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

// a + b, or the out-of-memory error when the sum wraps.
std::size_t CheckedAdd(std::size_t a, std::size_t b)
{
    std::size_t n;
    if (__builtin_add_overflow(a, b, &n))
        ThrowMemoryAllocateError();
    return n;
}

// Widens an ASCII text (digits, signs, points) into a UTF-16 buffer of nUnits.
void WidenAscii(unsigned short* pDest, std::size_t nUnits, char const* sz)
{
    std::size_t i = 0;
    // The bound i + 1 < nUnits keeps one unit back for the terminator, so nUnits must be at least
    // 1. A null source, such as a failed number conversion, gives an empty text.
    if (sz)
        for (; sz[i] && i + 1 < nUnits; ++i)
            pDest[i] = static_cast<unsigned char>(sz[i]);
    pDest[i] = 0;
}

// The 8-bit form (process locale) of a UTF-16 text in a buffer that grows as needed; an
// empty text when the locale cannot represent it.
class CLocalText {
public:
    explicit CLocalText(unsigned short const* szText)
    {
        // The first call measures and the second converts. Null input and text that cannot be
        // measured share the one-element empty buffer, so c_str() has a terminated string to
        // return in those cases too.
        std::size_t const nNeeded = szText ? ruv_w2a(nullptr, 0, szText) : 0;
        if (nNeeded == 0) {
            m_buffer.resize(1);
            m_buffer[0] = 0;
            return;
        }
        m_buffer.resize(nNeeded);
        std::size_t const nWritten = ruv_w2a(m_buffer.data(), nNeeded, szText);
        if (nWritten == 0)
            m_buffer[0] = 0;
        else
            m_buffer[nWritten < nNeeded ? nWritten : nNeeded - 1] = 0;
    }
    char const* c_str() const noexcept { return m_buffer.data(); }

private:
    CBuffer<char, false, 256> m_buffer;
};

// Ends a converted text inside its buffer: ruv_a2w leaves the terminator out when the
// text fills the whole buffer. Returns the units written including the terminator.
unsigned long TerminateConverted(unsigned short* pBuffer, unsigned long nSize, std::size_t nWritten)
{
    // Example with nSize 8: five units written without a final zero get one at index 5, and 6 is
    // returned. Eight units without a final zero lose the last one to the terminator, and 8 is
    // returned. A failed conversion returns 0 and leaves the buffer untouched, so the caller must
    // terminate it.
    if (nWritten == 0 || nSize == 0)
        return 0;
    if (nWritten > nSize)
        nWritten = nSize;
    if (pBuffer[nWritten - 1] == 0)
        return static_cast<unsigned long>(nWritten);
    if (nWritten < nSize) {
        pBuffer[nWritten] = 0;
        return static_cast<unsigned long>(nWritten + 1);
    }
    pBuffer[nSize - 1] = 0;
    return nSize;
}

} // namespace

// ---------------------------------------------------------------------------
// Allocation

void* IError::operator new(std::size_t nSize)
{
    // The storage comes from malloc, which is why the matching operator delete hands it to free;
    // the two must be changed together.
    return AllocateOrThrow(nSize);
}

void IError::operator delete(void* p) noexcept
{
    std::free(p);
}

void* CErrorProperty::operator new(std::size_t nSize)
{
    return AllocateOrThrow(nSize);
}

void CErrorProperty::operator delete(void* p) noexcept
{
    std::free(p);
}

IError::~IError() = default;

// ---------------------------------------------------------------------------
// Properties

CErrorProperty::~CErrorProperty() = default;

// Fallback for property types that have no integer reading of their own.
int CErrorProperty::OnGetInteger() const
{
    return 0;
}

unsigned short const* CErrorProperty::OnGetString() const
{
    return g_szNull;
}

// Keeps a private duplicate, so the caller's string may go away afterwards. A null value is kept
// as null and reads as "(null)", which stays distinct from an empty string.
CStrErrorProperty::CStrErrorProperty(unsigned short const* szValue) : m_szValue(nullptr)
{
    if (szValue) {
        m_szValue = ruv_wcsdup(szValue);
        if (!m_szValue)
            ThrowMemoryAllocateError();
    }
}

CStrErrorProperty::CStrErrorProperty(CStrErrorProperty const& other) : CErrorProperty(), m_szValue(nullptr)
{
    if (other.m_szValue) {
        m_szValue = ruv_wcsdup(other.m_szValue);
        if (!m_szValue)
            ThrowMemoryAllocateError();
    }
}

CStrErrorProperty::~CStrErrorProperty()
{
    std::free(m_szValue);
}

CErrorProperty* CStrErrorProperty::Clone() const
{
    return new CStrErrorProperty(*this);
}

unsigned short const* CStrErrorProperty::OnGetString() const
{
    return m_szValue ? m_szValue : g_szNull;
}

// The text is built once here, so OnGetString can return a pointer into the object that lives as
// long as the property. The longest value, -9223372036854775808, takes 20 characters and a
// terminator, which fits the 24 units.
CIntErrorProperty::CIntErrorProperty(long long nValue) noexcept : m_nValue(nValue)
{
    char szDigits[24];
    WidenAscii(m_szText, 24, ruv_lltoa(nValue, szDigits, sizeof(szDigits), false));
}

CErrorProperty* CIntErrorProperty::Clone() const
{
    return new CIntErrorProperty(*this);
}

int CIntErrorProperty::OnGetInteger() const
{
    // Keeps the low 32 bits instead of clamping: 4294967297 reads as 1 and 4294967295 as -1. The
    // text form still shows the full number.
    return static_cast<int>(static_cast<unsigned long long>(m_nValue) & 0xFFFFFFFFu);
}

unsigned short const* CIntErrorProperty::OnGetString() const
{
    return m_szText;
}

CRealErrorProperty::CRealErrorProperty(double dValue) noexcept : m_dValue(dValue)
{
    char szNumber[20];
    WidenAscii(m_szText, 24, ruv_ftoa(szNumber, sizeof(szNumber), -1, -1, dValue));
}

CErrorProperty* CRealErrorProperty::Clone() const
{
    return new CRealErrorProperty(*this);
}

int CRealErrorProperty::OnGetInteger() const
{
    // The conversion is undefined outside the range; answer as the processor does.
    if (std::isnan(m_dValue) || m_dValue >= 2147483648.0 || m_dValue <= -2147483649.0)
        return INT_MIN;
    // Truncates toward zero. The lower bound above is -2147483649 rather than -2147483648 because
    // a value such as -2147483648.5 still truncates to a representable int.
    return static_cast<int>(m_dValue);
}

unsigned short const* CRealErrorProperty::OnGetString() const
{
    return m_szText;
}

CErrorProperty* CBoolErrorProperty::Clone() const
{
    return new CBoolErrorProperty(*this);
}

int CBoolErrorProperty::OnGetInteger() const
{
    return m_bValue ? 1 : 0;
}

unsigned short const* CBoolErrorProperty::OnGetString() const
{
    return m_bValue ? sz_true : sz_false;
}

CPtrErrorProperty::CPtrErrorProperty(void* pValue) noexcept : m_pValue(pValue)
{
    // The first unit is cleared before formatting and the last one after it, so the text is
    // terminated even if the formatter writes nothing or fills all 20 units.
    m_szText[0] = 0;
    ruv_swprintf(m_szText, 20, c_szPointerFormat, pValue);
    m_szText[19] = 0;
}

CErrorProperty* CPtrErrorProperty::Clone() const
{
    return new CPtrErrorProperty(*this);
}

int CPtrErrorProperty::OnGetInteger() const
{
    // On a 64-bit platform this is the low half of the address, so two different pointers can give
    // the same integer.
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(m_pValue) & 0xFFFFFFFFu);
}

unsigned short const* CPtrErrorProperty::OnGetString() const
{
    return m_szText;
}

// ---------------------------------------------------------------------------
// Property sets

CErrorProperties::CErrorProperties(CErrorProperties const& other)
{
    // Makes a deep copy, with a null entry copied as null. The destructor does not run for an
    // object whose constructor throws, so the outer handler has to delete the clones already in
    // the map, while the inner one deletes the clone that AddEntry did not accept.
    try {
        for (int i = other.GetBegin(); i != other.GetEnd(); i = other.GetNext(i)) {
            CErrorProperty* pSource = other.GetProperty(i);
            CErrorProperty* pCopy = pSource ? pSource->Clone() : nullptr;
            try {
                m_map.AddEntry(other.m_map.GetKey(i), other.m_map.GetKeyLength(i), pCopy);
            } catch (...) {
                delete pCopy;
                throw;
            }
        }
    } catch (...) {
        for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
            delete GetProperty(i);
        throw;
    }
}

CErrorProperties::~CErrorProperties()
{
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
        delete GetProperty(i);
}

CErrorProperty* CErrorProperties::Get(char const* szName) const
{
    if (!szName)
        return nullptr;
    // Keys include their terminating zero, so "File" is looked up with 5 bytes. The other methods
    // that search or add by name use the same length; a mismatch would make existing entries
    // impossible to find.
    return static_cast<CErrorProperty*>(m_map.GetEntry(szName, std::strlen(szName) + 1));
}

// Takes ownership of pProperty on all paths: it is deleted when the name is null, when the name is
// taken, and when the map throws. After a false result the caller must not touch the pointer. The
// first value added under a name wins.
bool CErrorProperties::AddProperty(char const* szName, CErrorProperty* pProperty)
{
    if (!szName) {
        delete pProperty;
        return false;
    }
    unsigned long const nLength = std::strlen(szName) + 1;
    // Tests the index rather than the stored pointer, so a name whose entry holds a null property
    // still counts as taken.
    if (m_map.GetIndex(szName, nLength) >= 0) {
        delete pProperty;
        return false;
    }
    try {
        m_map.AddEntry(szName, nLength, pProperty);
    } catch (...) {
        delete pProperty;
        throw;
    }
    return true;
}

// Takes ownership as AddProperty does, but a taken name gets the new value and the old property is
// deleted.
void CErrorProperties::SetProperty(char const* szName, CErrorProperty* pProperty)
{
    if (!szName) {
        delete pProperty;
        return;
    }
    unsigned long const nLength = std::strlen(szName) + 1;
    int const nIndex = m_map.GetIndex(szName, nLength);
    if (nIndex >= 0) {
        CErrorProperty* pOld = GetProperty(nIndex);
        m_map.SetValue(nIndex, pProperty);
        delete pOld;
        return;
    }
    try {
        m_map.AddEntry(szName, nLength, pProperty);
    } catch (...) {
        delete pProperty;
        throw;
    }
}

bool CErrorProperties::Remove(char const* szName)
{
    if (!szName)
        return false;
    unsigned long const nLength = std::strlen(szName) + 1;
    if (m_map.GetIndex(szName, nLength) < 0)
        return false;
    // The map hands back the stored pointer and does not free it, so the property is deleted here.
    delete static_cast<CErrorProperty*>(m_map.Delete(szName, nLength));
    return true;
}

// Each Add tests the name first so that a taken name creates no property at all.
void CErrorProperties::Add(char const* szName, char const* szValue)
{
    if (!szName || Contains(szName))
        return;
    // A null value is recorded as a property that reads "(null)", so the name still shows up in
    // the report and its placeholder is still filled.
    if (!szValue) {
        AddProperty(szName, new CStrErrorProperty(nullptr));
        return;
    }
    std::size_t const nUnits = ruv_a2w(nullptr, 0, szValue);
    CBuffer<unsigned short, false, 64> text;
    text.resize(nUnits ? nUnits : 1);
    std::size_t const nWritten = ruv_a2w(text.data(), text.size(), szValue);
    if (TerminateConverted(text.data(), static_cast<unsigned long>(text.size()), nWritten) == 0)
        text[0] = 0;
    // An empty result from a non-empty value means the conversion failed, whereas an empty input
    // is accepted as it is.
    if (text[0] == 0 && *szValue) {
        // A value the locale cannot read (a PDF name's bytes under the C locale) is never
        // dropped: read as UTF-8 when it is that, else byte by byte as Latin-1.
        std::size_t const nLength = std::strlen(szValue);
        std::size_t const nUtf8 = UTF8_to_UTF16(szValue, static_cast<std::size_t>(-1), nullptr, 0);
        // Sized for the larger of the two fallbacks, so the byte-by-byte copy fits even after a
        // UTF-8 attempt fails. For the bytes 0x41 0xE9, if the UTF-8 measure gives 0, three units
        // are reserved and become 0x0041, 0x00E9 and 0.
        text.resize(nUtf8 > nLength ? nUtf8 : nLength + 1);
        if (nUtf8 == 0 || UTF8_to_UTF16(szValue, static_cast<std::size_t>(-1), text.data(), text.size()) == 0) {
            // The bound includes nLength so that the terminator is copied too. Going through
            // unsigned char keeps 0xE9 as 0x00E9; a signed char would be extended to 0xFFE9.
            for (std::size_t i = 0; i <= nLength; ++i)
                text[i] = static_cast<unsigned char>(szValue[i]);
        }
    }
    AddProperty(szName, new CStrErrorProperty(text.data()));
}

void CErrorProperties::Add(char const* szName, unsigned short const* szValue)
{
    if (szName && !Contains(szName))
        AddProperty(szName, new CStrErrorProperty(szValue));
}

void CErrorProperties::Add(char const* szName, int nValue)
{
    Add(szName, static_cast<long long>(nValue));
}

void CErrorProperties::Add(char const* szName, long nValue)
{
    Add(szName, static_cast<long long>(nValue));
}

void CErrorProperties::Add(char const* szName, long long nValue)
{
    if (szName && !Contains(szName))
        AddProperty(szName, new CIntErrorProperty(nValue));
}

void CErrorProperties::Add(char const* szName, double dValue)
{
    if (szName && !Contains(szName))
        AddProperty(szName, new CRealErrorProperty(dValue));
}

void CErrorProperties::Add(char const* szName, bool bValue)
{
    if (szName && !Contains(szName))
        AddProperty(szName, new CBoolErrorProperty(bValue));
}

void CErrorProperties::Add(char const* szName, void* pValue)
{
    if (szName && !Contains(szName))
        AddProperty(szName, new CPtrErrorProperty(pValue));
}

CContextError::~CContextError() = default;

// ---------------------------------------------------------------------------
// Template-based errors

CError const* CError::GetMemoryAllocateError()
{
    // Made on first use and never freed, so that allocations failing in static
    // constructors or destructors of other units still find it.
    static CError const* const s_pError = new CError(0x80308001u);
    // One object is shared by all callers, so nobody who receives it may delete it.
    return s_pError;
}

namespace {
// Makes the shared error while the library is loaded rather than at the first failure.
[[maybe_unused]] CError const* const s_pMemoryErrorAtLoad = CError::GetMemoryAllocateError();
} // namespace

unsigned short const* CError::GetTemplate(TPDFErrorCode code)
{
    return FindMessageTemplate(code);
}

int CError::GetLevel() const
{
    return GetCodeLevel(m_code);
}

CError* CError::Clone() const
{
    return new CError(*this);
}

namespace {

// The property a placeholder name (nUnits UTF-16 units, no terminator) stands for.
CErrorProperty* FindPlaceholder(CErrorProperties const& properties, unsigned short const* pName,
                                std::size_t nUnits)
{
    // The caller must pass at most c_nMaxNameUnits units, which PlaceholderLength guarantees. The
    // name is copied to gain a terminator and then converted, because the property map is keyed by
    // 8-bit names.
    unsigned short szName[c_nMaxNameUnits + 1];
    for (std::size_t i = 0; i < nUnits; ++i)
        szName[i] = pName[i];
    szName[nUnits] = 0;
    char szKey[c_nNameBytes];
    std::size_t const nBytes = ruv_w2a(szKey, sizeof(szKey), szName);
    if (nBytes == 0)
        return nullptr;
    szKey[nBytes < sizeof(szKey) ? nBytes : sizeof(szKey) - 1] = 0;
    CErrorProperty* pProperty = properties.Get(szKey);
    // A stored pointer that fails the address check counts as not found, so the placeholder stays
    // in the message as plain text.
    return IsObjectAddress(pProperty) ? pProperty : nullptr;
}

// Length of the name after a "%" at pPercent when a closing "%" follows within the
// longest name; -1 otherwise.
long PlaceholderLength(unsigned short const* pPercent)
{
    unsigned short const* pName = pPercent + 1;
    // The bound is inclusive because the closing "%" of a 19-unit name sits at index 19. For
    // "%File%" the result is 4, and for "%%" it is 0. Testing for the terminator first keeps the
    // scan from running past the end of the template.
    for (std::size_t k = 0; k <= c_nMaxNameUnits; ++k) {
        if (pName[k] == 0)
            return -1;
        if (pName[k] == '%')
            return static_cast<long>(k);
    }
    return -1;
}

} // namespace

// With a null buffer it returns a sufficient size in units, terminator included, and marks no
// property as used. With a buffer it writes as much as fits, terminates it and returns the units
// written including the terminator. A return of 0 means there is no template or no room, and the
// buffer is then left unwritten.
unsigned long CError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    unsigned short const* const szTemplate = GetTemplate(m_code);
    if (!szTemplate) {
        RUV_LOG_INFO("Message {:#08X} not found.", m_code);
        return 0;
    }

    if (!pBuffer) {
        // The template and every property text once; a placeholder used twice can need
        // more, so the exact walk below is counted too and the larger value returned.
        unsigned long nSum = static_cast<unsigned long>(ruv_wcslen(szTemplate)) + 1;
        for (int i = m_properties.GetBegin(); i != m_properties.GetEnd(); i = m_properties.GetNext(i)) {
            CErrorProperty* pProperty = m_properties.GetProperty(i);
            if (!IsObjectAddress(pProperty))
                nSum += c_nNullLength;
            else if (unsigned short const* szText = pProperty->GetString())
                nSum += static_cast<unsigned long>(ruv_wcslen(szText));
        }
        // Walks the template by the same rules as the writing loop below, so the two must be kept
        // in step. With the template "%File% is %File%" and one property of 20 units, nSum is 16 +
        // 1 + 20 = 37 while nExact is 1 + 20 + 4 + 20 = 45, so 45 is returned.
        unsigned long nExact = 1;
        for (unsigned short const* p = szTemplate; *p;) {
            long const nName = *p == '%' ? PlaceholderLength(p) : -1;
            CErrorProperty* pProperty =
                nName >= 0 ? FindPlaceholder(m_properties, p + 1, static_cast<std::size_t>(nName)) : nullptr;
            unsigned short const* szText = pProperty ? pProperty->GetString() : nullptr;
            if (szText) {
                nExact += static_cast<unsigned long>(ruv_wcslen(szText));
                // Skips the name and both percent signs, 6 units for "%File%".
                p += nName + 2;
            } else {
                ++nExact;
                ++p;
            }
        }
        return nSum > nExact ? nSum : nExact;
    }
    if (nSize == 0)
        return 0;

    unsigned short* pOut = pBuffer;
    // The last unit is set aside for the terminator; nSize is at least 1 here, so pLimit is not
    // before the buffer.
    unsigned short* const pLimit = pBuffer + nSize - 1;
    unsigned short const* p = szTemplate;
    while (pOut < pLimit && *p) {
        if (*p != '%') {
            *pOut++ = *p++;
            continue;
        }
        long const nName = PlaceholderLength(p);
        CErrorProperty* pProperty =
            nName >= 0 ? FindPlaceholder(m_properties, p + 1, static_cast<std::size_t>(nName)) : nullptr;
        unsigned short const* szText = pProperty ? pProperty->GetString() : nullptr;
        if (!szText) {
            // Not a placeholder: the "%" is text, and what follows is read again.
            *pOut++ = *p++;
            continue;
        }
        // The value is copied as it is and not scanned again, so a "%" inside it does not start
        // another placeholder. A value too long for the remaining room is cut.
        while (*szText && pOut < pLimit)
            *pOut++ = *szText++;
        // Lets the console handler leave this property out of its list, since the message already
        // shows it. A cut value is marked as well.
        pProperty->SetUsed(true);
        p += nName + 2;
    }
    *pOut = 0;
    return static_cast<unsigned long>(pOut - pBuffer) + 1;
}

void CError::AddValue(char const* szName, CBasicString<unsigned short> const& value)
{
    m_properties.Add(szName, value.data());
}

void CError::AddJoined(char const* szName, char const* const* ppParts, std::size_t nParts)
{
    // Starts at 1 for the terminator. Null parts are skipped both here and in the copying loop;
    // the two passes must agree or the copy would overrun the buffer.
    std::size_t nBytes = 1;
    for (std::size_t i = 0; i < nParts; ++i)
        if (ppParts[i])
            nBytes = CheckedAdd(nBytes, std::strlen(ppParts[i]));
    CBuffer<char, false, 256> joined;
    joined.resize(nBytes);
    char* pOut = joined.data();
    for (std::size_t i = 0; i < nParts; ++i) {
        if (!ppParts[i])
            continue;
        std::size_t const n = std::strlen(ppParts[i]);
        std::memcpy(pOut, ppParts[i], n);
        pOut += n;
    }
    *pOut = 0;
    m_properties.Add(szName, static_cast<char const*>(joined.data()));
}

void CError::AddJoined(char const* szName, unsigned short const* const* ppParts, std::size_t nParts)
{
    // A null ppParts8 selects the UTF-16 parts, and a null inner error leaves the joined text
    // without a suffix.
    AddJoinedWithInner(szName, ppParts, nullptr, nParts, nullptr);
}

// Joins either the 8-bit or the UTF-16 parts into one property: a non-null ppParts8 decides for
// the 8-bit list, and ppParts is then not read. The text of pInner follows after a space. The
// inner error is read but not deleted, so it stays with the caller.
void CError::AddJoinedWithInner(char const* szName, unsigned short const* const* ppParts,
                                char const* const* ppParts8, std::size_t nParts, IError* pInner)
{
    // Code 0 stands for success, so such an inner error adds no text.
    bool const bInner = IsObjectAddress(pInner) && pInner->GetCode() != 0;
    std::size_t nUnits = 1;
    for (std::size_t i = 0; i < nParts; ++i) {
        if (ppParts8) {
            if (ppParts8[i])
                nUnits = CheckedAdd(nUnits, ruv_a2w(nullptr, 0, ppParts8[i]) - 1);
        } else if (ppParts[i]) {
            nUnits = CheckedAdd(nUnits, ruv_wcslen(ppParts[i]));
        }
    }
    // The extra unit is for the separating space. With 10 units of parts the total is 1 + 10 + 513
    // = 524; the space goes to index 10 and the message gets 512 units from index 11, ending
    // within the buffer.
    if (bInner)
        nUnits = CheckedAdd(nUnits, c_nInnerMessageUnits + 1);

    CBuffer<unsigned short, false, 128> joined;
    joined.resize(nUnits);
    unsigned short* const pStart = joined.data();
    std::size_t nUsed = 0;
    for (std::size_t i = 0; i < nParts; ++i) {
        if (ppParts8) {
            if (!ppParts8[i])
                continue;
            // The written count includes the terminator, so nUsed advances by one less and the
            // next part overwrites that zero.
            std::size_t const nWritten = ruv_a2w(pStart + nUsed, nUnits - nUsed, ppParts8[i]);
            // A part that does not convert (or comes out unterminated) contributes nothing.
            if (nWritten > 0 && pStart[nUsed + nWritten - 1] == 0)
                nUsed += nWritten - 1;
        } else if (ppParts[i]) {
            std::size_t const n = ruv_wcslen(ppParts[i]);
            std::memcpy(pStart + nUsed, ppParts[i], n * sizeof(unsigned short));
            nUsed += n;
        }
        // Restores the terminator after each iteration that was not skipped, which also discards
        // whatever a failed conversion left at this position.
        pStart[nUsed] = 0;
    }
    pStart[nUsed] = 0;
    if (bInner) {
        pStart[nUsed++] = ' ';
        pStart[nUsed] = 0;
        // A longer inner message is cut by its own FormatMessage. If there is none, the joined
        // text ends with the separating space.
        unsigned long const nWritten = pInner->FormatMessage(pStart + nUsed, c_nInnerMessageUnits);
        if (nWritten == 0)
            pStart[nUsed] = 0;
    }
    m_properties.Add(szName, static_cast<unsigned short const*>(pStart));
}

CError::CError(TPDFErrorCode code, char const* szName, std::initializer_list<char const*> parts, IError* pInner)
    : CContextError(code)
{
    // An empty list may give a null begin(), which would select the other list, but with a count
    // of 0 neither is read.
    AddJoinedWithInner(szName, nullptr, parts.begin(), parts.size(), pInner);
}

CError::CError(TPDFErrorCode code, char const* szName, std::initializer_list<unsigned short const*> parts,
               IError* pInner)
    : CContextError(code)
{
    AddJoinedWithInner(szName, parts.begin(), nullptr, parts.size(), pInner);
}

// ---------------------------------------------------------------------------
// System errors

unsigned long CErrnoError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    char szText[256];
    szText[0] = 0;
    // This form of strerror_r returns the text to use and may point to a static string without
    // filling szText, so the returned pointer is read instead of the buffer.
    char const* const szMessage = strerror_r(static_cast<int>(m_code), szText, sizeof(szText));
    if (!szMessage || !*szMessage)
        return 0;
    if (!pBuffer)
        return static_cast<unsigned long>(ruv_a2w(nullptr, 0, szMessage));
    if (nSize == 0)
        return 0;
    return TerminateConverted(pBuffer, nSize, ruv_a2w(pBuffer, nSize, szMessage));
}

// The code here is a system error number without severity bits, so the level is fixed instead of
// being derived from it.
int CErrnoError::GetLevel() const
{
    return eErrorLevelError;
}

CErrnoError* CErrnoError::Clone() const
{
    return new CErrnoError(*this);
}

// ---------------------------------------------------------------------------
// Contexts

IErrorContext::~IErrorContext() = default;

// Ownership of pError passes in with the call: a usable context receives it, and otherwise it is
// deleted here. The caller must not use it afterwards.
void IErrorContext::ReportError(IErrorContext* pContext, CContextError* pError)
{
    if (IsObjectAddress(pContext)) {
        pContext->OnReportError(pError);
        return;
    }
    if (!pError)
        return;
    TPDFErrorCode const code = pError->GetCode();
    RUV_LOG_INFO("Error {:#08X} not reported.", code);
    delete pError;
}

void IErrorContext::Report(IErrorContext* pContext, TPDFErrorCode code, ...)
{
    va_list args;
    va_start(args, code);
    ReportV(pContext, code, args);
    va_end(args);
}

void IErrorContext::Report(TPDFErrorCode code, ...)
{
    va_list args;
    va_start(args, code);
    ReportV(this, code, args);
    va_end(args);
}

// Carries a code and its arguments without an error object, so a message that finds no context
// leaves nothing to free.
void IErrorContext::ReportV(IErrorContext* pContext, TPDFErrorCode code, va_list args)
{
    if (IsObjectAddress(pContext)) {
        pContext->OnReport(code, args);
        return;
    }
    RUV_LOG_INFO("Message {:d} not reported.", code);
}

CErrorHandler* IErrorContext::GetErrorHandler(IErrorContext* pContext)
{
    if (IsObjectAddress(pContext))
        return pContext->OnGetErrorHandler();
    RUV_LOG_INFO("No error context.");
    return nullptr;
}

// Climbs one parent at a time. The search ends at a handler, which returns itself, or with null
// where the chain stops.
CErrorHandler* CBasicErrorContext::OnGetErrorHandler()
{
    return GetErrorHandler(m_pParent);
}

void CBasicErrorContext::OnReportError(CContextError* pError)
{
    // Information is added before the error moves on, because the parent may delete it. Inner
    // contexts therefore contribute before outer ones.
    if (pError)
        OnAddContextInfo(pError);
    ReportError(m_pParent, pError);
}

void CBasicErrorContext::OnReport(TPDFErrorCode code, va_list args)
{
    ReportV(m_pParent, code, args);
}

// Returns the former parent so that the guard can put it back later.
IErrorContext* CErrorContextPlug::Plug(IErrorContext* pParent) noexcept
{
    IErrorContext* pPrevious = m_pParent;
    m_pParent = pParent;
    return pPrevious;
}

void CErrorContextPlug::OnAddContextInfo(CContextError*) {}

bool CErrorContextPlug::OnIsValid() const
{
    return true;
}

CErrorContextPlugGuard::CErrorContextPlugGuard(CErrorContextPlug* pPlug, IErrorContext* pContext)
    : m_pPlug(pPlug), m_pPrevious(nullptr)
{
    if (IsObjectAddress(pPlug))
        m_pPrevious = pPlug->Plug(pContext);
}

// Restores what the constructor found, so guards on the same plug must end in the reverse order of
// their creation. Otherwise a later restore reinstates a stale parent.
CErrorContextPlugGuard::~CErrorContextPlugGuard()
{
    if (IsObjectAddress(m_pPlug.get()))
        m_pPlug->Plug(m_pPrevious);
}

CDynamicContextGuard::CDynamicContextGuard(IErrorContext* pContext)
    : m_pHandler(IErrorContext::GetErrorHandler(pContext)), m_pContext(pContext)
{
    // Registers the context with the handler itself, so its information reaches errors whose own
    // chain does not include it. An unusable handler becomes null, which the destructor takes as
    // nothing to undo. The context must outlive the guard.
    if (IsObjectAddress(m_pHandler))
        m_pHandler->AddContext(pContext);
    else
        m_pHandler = nullptr;
}

CDynamicContextGuard::~CDynamicContextGuard()
{
    if (m_pHandler)
        m_pHandler->RemoveContext(m_pContext);
}

CErrorSuppressor::CErrorSuppressor(IErrorContext* pContext)
    : m_pHandler(IErrorContext::GetErrorHandler(pContext)), m_pPrevious(nullptr)
{
    if (!IsObjectAddress(m_pHandler)) {
        m_pHandler = nullptr;
        return;
    }
    // Remembers the observer in place, so suppressors can be nested as long as they end in reverse
    // order.
    m_pPrevious = m_pHandler->GetObserver();
    m_pHandler->SetObserver(this);
}

CErrorSuppressor::~CErrorSuppressor()
{
    if (m_pHandler)
        m_pHandler->SetObserver(m_pPrevious);
}

// An observer owns the error it is given, so dropping it here means deleting it. The handler has
// already recorded the last code and the flags by then, so suppressed errors still show there.
void CErrorSuppressor::ErrorCallback(CContextError* pError)
{
    delete pError;
}

// ---------------------------------------------------------------------------
// Handlers

CErrorHandler::CErrorHandler() noexcept
    : m_lastCode(0),
      m_nThreshold(0x80000000u),
      m_nFlags(0),
      m_pObserver(nullptr),
      m_szMessage{},
      m_nIndent(0),
      m_bLineStart(true)
{
}

CErrorHandler::~CErrorHandler() = default;

void CErrorHandler::SetReportingLevel(TReportingLevel level)
{
    // The threshold is compared with the level bits of a code, and a smaller value lets more
    // through. An unknown level falls back to reporting errors, which is also the setting a new
    // handler starts with.
    switch (level) {
    case eReportNothing:
        m_nThreshold = 0xF0000000u;
        break;
    case eReportErrors:
        m_nThreshold = 0x80000000u;
        break;
    case eReportWarnings:
        m_nThreshold = 0x00008000u;
        break;
    case eReportAll:
        m_nThreshold = 0;
        break;
    default:
        RUV_LOG_INFO("ERROR.");
        m_nThreshold = 0x80000000u;
        break;
    }
}

void CErrorHandler::AddContext(IErrorContext* pContext)
{
    m_contexts.push_back(pContext);
}

void CErrorHandler::RemoveContext(IErrorContext* pContext)
{
    // A result equal to or above the size means the context is not registered, and the call does
    // nothing. The list holds plain pointers and does not own them, so removal deletes no context.
    int const nIndex = m_contexts.Find(pContext);
    if (nIndex < m_contexts.size())
        m_contexts.Delete(nIndex);
}

// Builds a temporary error from the code alone. A placeholder for which it has no property stays
// in the text as written, for example "%File%".
bool CErrorHandler::GetMessage(TPDFErrorCode code, unsigned short* pBuffer, unsigned long nSize)
{
    if (IsErrnoCode(code))
        return CErrnoError(code).FormatMessage(pBuffer, nSize) != 0;
    return CError(code).FormatMessage(pBuffer, nSize) != 0;
}

unsigned short const* CErrorHandler::GetMessage(TPDFErrorCode code)
{
    // The result points into the handler's own buffer, so the next call on the same handler
    // overwrites it. Copy it if it is needed for longer.
    std::memset(m_szMessage, 0, sizeof(m_szMessage));
    if (!GetMessage(code, m_szMessage, 512))
        return nullptr;
    return m_szMessage;
}

CErrorHandler* CErrorHandler::OnGetErrorHandler()
{
    return this;
}

// Takes ownership of pError. The code is recorded first, then the error is filtered, completed
// with context information and handed on, so the last code and the flags also reflect errors that
// the threshold rejects.
void CErrorHandler::OnReportError(CContextError* pError)
{
    if (!pError)
        return;
    TPDFErrorCode const code = pError->GetCode();
    m_lastCode = code;
    bool bPass;
    // System error numbers carry no level bits, so they count as errors: the top bit is set in the
    // flags for them, and they pass at all reporting levels except eReportNothing, whose threshold
    // is 0xF0000000.
    if (IsErrnoCode(code)) {
        m_nFlags |= 0x80000000u;
        bPass = m_nThreshold <= 0xEFFFFFFFu;
    } else {
        m_nFlags |= code;
        bPass = (code & kErrorCodeLevelMask) >= m_nThreshold;
    }
    if (!bPass) {
        delete pError;
        return;
    }
    OnAddContextInfo(pError);
    // An observer replaces the handler's own reporting and becomes responsible for deleting the
    // error.
    if (m_pObserver) {
        m_pObserver->ErrorCallback(pError);
        return;
    }
    // Keeping is the default: an implementation that stores the error leaves bKeep alone, and one
    // that is finished with it must set it to false.
    bool bKeep = true;
    DoReportError(pError, bKeep);
    if (!bKeep)
        delete pError;
}

void CErrorHandler::OnAddContextInfo(CContextError* pError)
{
    // Goes from the newest context to the oldest. Since Add ignores a taken name, a value added
    // that way by an inner context is not replaced by an outer one.
    for (int i = m_contexts.size() - 1; i >= 0; --i) {
        auto* pContext = static_cast<IErrorContext*>(m_contexts[i]);
        if (IsObjectAddress(pContext))
            pContext->OnAddContextInfo(pError);
    }
}

char CErrorHandler::GetLevelLetter(int nLevel) noexcept
{
    switch (nLevel) {
    case eErrorLevelError:
        return 'E';
    case eErrorLevelWarning:
        return 'W';
    default:
        return 'I';
    }
}

CConsoleErrorHandler::CConsoleErrorHandler(TOutput output) noexcept
    : m_pFile(output == eStdOut ? stdout : stderr), m_bPrintProperties(true), m_szIndent{}
{
}

char const* CConsoleErrorHandler::GetIndent()
{
    int nLevel = m_nIndent < 0 ? 0 : m_nIndent;
    // Two spaces per level, so level 3 gives 6. The cap of 10 levels limits the text to 20 spaces
    // and a terminator, and m_szIndent must hold those 21 characters.
    if (nLevel > 10)
        nLevel = 10;
    std::memset(m_szIndent, ' ', static_cast<std::size_t>(nLevel) * 2);
    m_szIndent[nLevel * 2] = 0;
    return m_szIndent;
}

void CConsoleErrorHandler::DoReportError(CContextError* pError, bool& bKeep)
{
    unsigned short szMessage[512] = {};
    // Must run before the properties are listed, because formatting is what marks those already
    // shown in the message. The buffer starts zeroed, so a code without a template prints an empty
    // message.
    pError->FormatMessage(szMessage, 512);
    int const nLevel = pError->GetLevel();
    // Indents only at the start of a line, as an earlier OnReport may have left its line open.
    char const* szIndent = m_bLineStart ? GetIndent() : "";
    CLocalText const message(szMessage);
    std::fprintf(m_pFile, "%s0x%08X - %c - %s\n", szIndent, static_cast<unsigned>(pError->GetCode()),
                 GetLevelLetter(nLevel), message.c_str());
    if (m_bPrintProperties) {
        CErrorProperties const& properties = pError->GetProperties();
        for (int i = properties.GetBegin(); i != properties.GetEnd(); i = properties.GetNext(i)) {
            CErrorProperty* pProperty = properties.GetProperty(i);
            bool const bUsable = IsObjectAddress(pProperty);
            if (bUsable && pProperty->IsUsed())
                continue;
            CLocalText const value(bUsable ? pProperty->GetString() : CErrorProperty::g_szNull);
            std::fprintf(m_pFile, "%s    - %s: %s\n", GetIndent(), properties.GetName(i), value.c_str());
        }
    }
    // Nothing refers to the error after printing, so the calling handler is told to delete it.
    bKeep = false;
    m_bLineStart = true;
}

void CConsoleErrorHandler::OnReport(TPDFErrorCode code, va_list args)
{
    unsigned short const* const szTemplate = CError::GetTemplate(code);
    if (!szTemplate)
        return;
    unsigned short szText[1024];
    szText[0] = 0;
    va_list copy;
    // Formatting consumes a va_list, so a copy is used and the caller's list remains valid.
    va_copy(copy, args);
    std::size_t const nWritten = ruv_vswprintf(szText, 1024, szTemplate, copy);
    va_end(copy);
    // A result at or above the capacity means the text did not fit, so the last unit is forced to
    // zero before the text is measured and converted.
    if (nWritten >= 1024)
        szText[1023] = 0;
    char const* szIndent = m_bLineStart ? GetIndent() : "";
    CLocalText const text(szText);
    std::fprintf(m_pFile, "%s%s", szIndent, text.c_str());
    // Whether the next output begins a line is decided by the end of the template, not of the
    // expanded text. An empty template counts as not ending a line.
    std::size_t const nLength = ruv_wcslen(szTemplate);
    m_bLineStart = nLength > 0 && szTemplate[nLength - 1] == '\n';
}

CIndentOutput::CIndentOutput(CErrorHandler* pHandler) noexcept
    : m_pHandler(IsObjectAddress(pHandler) ? pHandler : nullptr)
{
    // The level goes up for the lifetime of this object and comes down in the destructor, so
    // nested scopes add up. The handler must outlive it.
    if (m_pHandler)
        ++m_pHandler->m_nIndent;
}

CIndentOutput::~CIndentOutput()
{
    if (m_pHandler)
        --m_pHandler->m_nIndent;
}

// ---------------------------------------------------------------------------
// The per-thread last error

namespace {

// Frees a thread's last error when the thread ends; the slot itself has no clean-up of
// its own. Armed by the first store on a thread.
thread_local bool t_bThreadEnded = false;

struct CThreadErrorCleanup {
    bool m_bArmed = false;
    ~CThreadErrorCleanup()
    {
        // Set first, so that an error stored while the thread shuts down does not reach for the
        // clean-up object again. Taking the error empties the slot before the deletion, so no
        // dangling pointer stays behind.
        t_bThreadEnded = true;
        IError* pError = IError::s_lastError.Take();
        delete pError;
    }
};

thread_local CThreadErrorCleanup t_cleanup;

void ArmThreadCleanup() noexcept
{
    // The value written is not read; touching the object is what constructs it on this thread and
    // registers its destructor. Without this write a thread that stored an error would end without
    // freeing it.
    if (!t_bThreadEnded)
        t_cleanup.m_bArmed = true;
}

} // namespace

// Made before the other load-time objects of the library so that their users find it.
__attribute__((init_priority(200))) CTLSError IError::s_lastError;

CTLSError::~CTLSError()
{
    IError* pError = Get();
    // The slot is emptied before the deletion so that it does not point at a destroyed error in
    // the meantime.
    Set(nullptr);
    delete pError;
}

// Yields a non-null error even when nothing was stored, by creating one with code 0 for success.
// The slot keeps ownership, so callers must not delete the result. If the allocation throws, the
// slot stays empty.
CTLSError::operator IError*()
{
    IError* pError = Get();
    if (!pError) {
        pError = new CError(0);
        ArmThreadCleanup();
        Set(pError);
    }
    return pError;
}

IError* CTLSError::operator->()
{
    return static_cast<IError*>(*this);
}

// Takes ownership of the new error and frees the old one, after the slot has been switched over.
// Storing the pointer already held leaves it alive, and null clears the slot.
void CTLSError::Replace(IError* pError)
{
    IError* pOld = Get();
    if (pError)
        ArmThreadCleanup();
    Set(pError);
    if (pOld != pError)
        delete pOld;
}

// Ownership moves to the caller, and the slot reads as success until something new is stored.
IError* CTLSError::Take() noexcept
{
    IError* pError = Get();
    if (pError)
        Set(nullptr);
    return pError;
}

char const* IError::GetLastErrorMessage()
{
    // Both buffers belong to the thread, so the returned text stays valid until the next call on
    // the same thread, and other threads do not disturb it.
    thread_local CBuffer<unsigned short, false, 512> t_message;
    thread_local CBuffer<char, false, 512> t_gMessage;
    if (t_message.size() < 512)
        t_message.resize(512);
    if (t_gMessage.size() < 512)
        t_gMessage.resize(512);

    IError* pError = s_lastError;
    // Clearing the buffer makes the text empty when FormatMessage has no template and writes
    // nothing, instead of repeating the previous message.
    std::memset(t_message.data(), 0, 512 * sizeof(unsigned short));
    pError->FormatMessage(t_message.data(), 512);
    t_message[511] = 0;

    std::size_t const nNeeded = ruv_w2a(nullptr, 0, t_message.data());
    // One UTF-16 unit can need several bytes in the process locale, so 512 bytes may be too few
    // for 512 units. The buffer is enlarged when needed and keeps its size for later calls.
    if (nNeeded > t_gMessage.size())
        t_gMessage.resize(nNeeded);
    std::size_t const nWritten = nNeeded ? ruv_w2a(t_gMessage.data(), t_gMessage.size(), t_message.data()) : 0;
    if (nWritten == 0)
        t_gMessage[0] = 0;
    else
        t_gMessage[nWritten < t_gMessage.size() ? nWritten : t_gMessage.size() - 1] = 0;
    return t_gMessage.data();
}

CLastErrorSetter::~CLastErrorSetter()
{
    // Publishes the outcome at the end of the scope. If nothing was set, the thread's last error
    // becomes success, so an earlier failure does not linger after a call that worked.
    IError* pError = m_pError;
    m_pError = nullptr;
    if (!pError) {
        try {
            pError = new CError(0);
        } catch (CError*) {
            // Out of memory: the slot stays empty and reads as success later.
        }
    }
    IError::s_lastError.Replace(pError);
}

CLastErrorSetter& CLastErrorSetter::operator=(TPDFErrorCode code)
{
    // System error numbers get the class that asks the system for their text, and other codes the
    // one that uses message templates.
    IError* pNew = IsErrnoCode(code) ? static_cast<IError*>(new CErrnoError(code)) : new CError(code);
    Set(pNew);
    return *this;
}

// Takes ownership and drops the error set before; passing the pointer already held changes
// nothing.
void CLastErrorSetter::Set(IError* pError) noexcept
{
    IError* pOld = m_pError;
    m_pError = pError;
    if (pOld != pError)
        delete pOld;
}

// Moves the error left by a nested call from the thread's slot into this setter, whose destructor
// stores it again. Without this step the destructor would replace the nested failure with success.
// The returned pointer still belongs to the setter, so the caller may read it but not delete it.
IError* CLastErrorSetter::Propagate()
{
    IError* pTaken = IError::s_lastError.Take();
    if (!pTaken)
        pTaken = new CError(0);
    Set(pTaken);
    return pTaken;
}

} // namespace RUV
