// The ASN.1 value tree: the node kinds, their accessors and visitor calls.
#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>

#include "asn1/sigasn1lazy.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SIG {

namespace {

// A malloc'd copy of the octets (null for none); the shared out-of-memory error when the
// heap is exhausted.
unsigned char* CopyOctets(void const* pData, uint64_t nSize, uint64_t nPrefix = 0)
{
    // A prefix alone still gets a block: CopyOctets(null, 0, 1) gives the single octet in which an
    // empty BIT STRING keeps its count of unused bits.
    if (nSize + nPrefix == 0)
        return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(nSize + nPrefix));
    if (!p)
        RUV::ThrowMemoryAllocateError();
    // An empty value may come with a null pointer, which memcpy must not be given. The prefix
    // octets are left unset here; the caller fills them.
    if (nSize)
        std::memcpy(p + nPrefix, pData, nSize);
    return p;
}

// Fills a UTF-16 string through a node's buffer form: size, fill, terminate.
bool FillString(CDataValue& value, RUV::CBasicString<unsigned short>& text)
{
    // The null buffer asks for the size alone. A value without text answers 0, which ends here as
    // an empty string and still as success.
    int const nNeeded = value.GetStringValue(nullptr, 0);
    if (nNeeded <= 0) {
        text = reinterpret_cast<unsigned short const*>(u"");
        return true;
    }
    text.EnsureCapacity(static_cast<uint64_t>(nNeeded));
    unsigned short* p = text.data();
    int const nWritten = value.GetStringValue(p, nNeeded + 1);
    // The count may or may not include a terminating zero: the text ends at the first one.
    int nLength = 0;
    // For the content "Ab" the node asks for 3 units and writes 3, the last being its terminator,
    // so the length becomes 2.
    while (nLength < nWritten && p[nLength] != 0)
        ++nLength;
    text.AdjustLength(static_cast<uint64_t>(nLength));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// CDataValue

CDataValue::~CDataValue() = default;

void* CDataValue::operator new(std::size_t nSize, TExtra, std::size_t nExtra)
{
    // Compared by subtraction because nSize + nExtra could wrap to a small number; the in-place
    // constructors would then write past the block. They find the extra bytes directly behind the
    // object, at this + 1.
    if (nExtra > SIZE_MAX - nSize)
        RUV::ThrowMemoryAllocateError();
    return RUV::CObject::operator new(nSize + nExtra);
}

// The base class answers for kinds that lack a property: 0, false, null or -1. A node kind
// overrides what it has, so a caller may ask a node without knowing its kind first.
int CDataValue::OnGetIntegerValue() const
{
    return 0;
}

int CDataValue::OnGetStringValue(unsigned short*, int)
{
    return 0;
}

bool CDataValue::OnGetStringValue(RUV::CBasicString<unsigned short>&)
{
    return false;
}

bool CDataValue::OnGetDate(RUV::CDate&)
{
    return false;
}

bool CDataValue::OnEqualsOID(std::string_view)
{
    return false;
}

uint64_t CDataValue::OnGetSize() const
{
    return 0;
}

unsigned char const* CDataValue::OnGetData() const
{
    return nullptr;
}

// A leaf ignores children. It takes no reference to the one passed in, so the caller's count stays
// as it was.
void CDataValue::OnAdd(CDataValue*) {}

CDataValue* CDataValue::OnGetAt(int) const
{
    return nullptr;
}

void CDataValue::OnSetAt(int, CDataValue*) {}

int CDataValue::OnGetCount() const
{
    return 0;
}

// The same answer a structure gives when it has no child of that tag, so callers need not tell a
// leaf from a structure.
int CDataValue::OnFind(int) const
{
    return -1;
}

// ---------------------------------------------------------------------------
// CDataValueVisitor

CDataValueVisitor::~CDataValueVisitor() = default;

// The visitor defaults decline. The false travels back through the node's OnVisit to whoever
// started the visit, so a visitor has to override the call for each kind it wants to accept.
bool CDataValueVisitor::OnNullValue()
{
    return false;
}

bool CDataValueVisitor::OnBooleanValue(bool)
{
    return false;
}

bool CDataValueVisitor::OnIntegerValue(int, int)
{
    return false;
}

bool CDataValueVisitor::OnStringValue(int, int, void const*, unsigned long)
{
    return false;
}

bool CDataValueVisitor::OnBitStringValue(void const*, unsigned long)
{
    return false;
}

bool CDataValueVisitor::OnOctetStringValue(void const*, unsigned long)
{
    return false;
}

bool CDataValueVisitor::OnObjectIdentifier(int const*, int)
{
    return false;
}

bool CDataValueVisitor::OnStructValue(int, int, TDataValueArray&)
{
    return false;
}

bool CDataValueVisitor::OnSequence(TDataValueArray&)
{
    return false;
}

bool CDataValueVisitor::OnSet(int, int, TDataValueArray&)
{
    return false;
}

bool CDataValueVisitor::OnEncodedValue(void const*, unsigned long)
{
    return false;
}

// ---------------------------------------------------------------------------
// CEncodedValue

CEncodedValue::CEncodedValue(void const* pData, unsigned long nSize)
    : CDataValue(eTagEncoded), m_nSize(nSize)
{
    if (nSize)
        m_buffer.append(static_cast<unsigned char const*>(pData), nSize);
}

// The comma expression runs Unlend before the buffer is moved out of the message; in the
// constructor's body it would come too late. The message's other fields can still be read after
// the move, since std::move here concerns its buffer alone.
CEncodedValue::CEncodedValue(CMessage&& message)
    : CDataValue(eTagEncoded), m_buffer((message.Unlend(), std::move(message.m_buffer))), m_nSize(message.m_nSize)
{
    // The count and the buffer may differ in both directions. A count of 12 over 10 octets is cut
    // to 10; a count of 4 over 10 octets trims the buffer to 4.
    if (m_nSize > m_buffer.size())
        m_nSize = m_buffer.size();
    m_buffer.resize(m_nSize);
    // The octets now belong to this node, so the message is left empty and at its start instead of
    // describing a buffer it no longer has.
    message.m_nSize = 0;
    message.m_nReadPosition = 0;
}

// The size is read from m_buffer after the move, so m_buffer must stay declared ahead of m_nSize:
// members are initialised in the order of their declaration, whatever this list says.
CEncodedValue::CEncodedValue(RUV::CBuffer<unsigned char, false, 8ul>&& buffer)
    : CDataValue(eTagEncoded), m_buffer(std::move(buffer)), m_nSize(m_buffer.size())
{
}

bool CEncodedValue::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnEncodedValue(m_buffer.data(), m_nSize);
}

uint64_t CEncodedValue::OnGetSize() const
{
    return m_nSize;
}

unsigned char const* CEncodedValue::OnGetData() const
{
    return m_nSize ? m_buffer.data() : nullptr;
}

// ---------------------------------------------------------------------------
// NULL and BOOLEAN

bool CNullValue::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnNullValue();
}

bool CBooleanValue::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnBooleanValue(m_bValue);
}

int CBooleanValue::OnGetIntegerValue() const
{
    return m_bValue ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CIntegerValue

CIntegerValue::CIntegerValue(int nValue) noexcept : CIntegerValue(eTagInteger, nValue) {}

// No octets are kept here: OnGetSize gives 0 and OnGetData null, and the number is had through
// OnGetIntegerValue.
CIntegerValue::CIntegerValue(int nTag, int nValue) noexcept
    : CDataValue(nTag), m_nValue(nValue), m_nSize(0), m_octets{}
{
}

CIntegerValue::CIntegerValue(int nTag, int nValue, void const* pData, unsigned long nSize) noexcept
    : CDataValue(nTag), m_nValue(nValue), m_nSize(0), m_octets{}
{
    // Octets that do not fit are dropped as a whole, not cut short. Readers then see size 0 and
    // null, and nValue is all that remains of the number.
    if (pData && nSize <= kMaxStored) {
        std::memcpy(m_octets, pData, nSize);
        m_nSize = nSize;
    }
}

bool CIntegerValue::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnIntegerValue(m_nTag, m_nValue);
}

int CIntegerValue::OnGetIntegerValue() const
{
    return m_nValue;
}

uint64_t CIntegerValue::OnGetSize() const
{
    return m_nSize;
}

unsigned char const* CIntegerValue::OnGetData() const
{
    return m_nSize ? m_octets : nullptr;
}

// ---------------------------------------------------------------------------
// CStringValue

CStringValue::CStringValue(int nTag, void const* pData, unsigned long nSize)
    : CStringValue(eClassUniversal, nTag, pData, nSize)
{
}

// A null pointer makes the size 0 whatever count comes with it, so size and data cannot disagree.
CStringValue::CStringValue(int nClass, int nTag, void const* pData, unsigned long nSize)
    : CDataValue(nTag), m_nClass(nClass), m_nSize(pData ? nSize : 0),
      m_pData(CopyOctets(pData, pData ? nSize : 0))
{
}

// Takes over the block without copying. It must come from malloc, since the destructor hands it to
// free.
CStringValue::CStringValue(TAdopt, int nClass, int nTag, unsigned char* pData, uint64_t nSize) noexcept
    : CDataValue(nTag), m_nClass(nClass), m_nSize(pData ? nSize : 0), m_pData(pData)
{
}

// The text lies in the object's own allocation, so the object must be created through the operator
// new that takes extra bytes, with at least nSize of them. A derived class with fields of its own
// could not use this form: they would lie where this + 1 points.
CStringValue::CStringValue(TInline, int nClass, int nTag, void const* pData, uint64_t nSize) noexcept
    : CDataValue(nTag), m_nClass(nClass), m_bInline(true), m_nSize(pData ? nSize : 0),
      m_pData(reinterpret_cast<unsigned char*>(this + 1))
{
    if (m_nSize)
        std::memcpy(m_pData, pData, m_nSize);
}

CStringValue::CStringValue(RUV::CDate const& date) : CDataValue(eTagUTCTime), m_nClass(eClassUniversal), m_nSize(0),
                                                     m_pData(nullptr)
{
    char szText[64];
    int n;
    // Two year digits are unambiguous within this span alone, which is also the one OnGetDate maps
    // them back to. 5 March 2024, 07:08:09 with offset 0 becomes "240305070809Z".
    if (date.offset == 0 && date.year >= 1950 && date.year <= 2049) {
        n = std::snprintf(szText, sizeof szText, "%02d%02d%02d%02d%02d%02dZ",
                          date.year < 2000 ? date.year - 1900 : date.year - 2000, date.month, date.day, date.hour,
                          date.minute, date.second);
    } else {
        // Dates outside the span, or with an offset, take four year digits and a numeric offset in
        // minutes split into hours and minutes: 330 gives "+0530". The year 2050 at offset 0 ends
        // in "+0000", not in "Z".
        m_nTag = eTagGeneralizedTime;
        // The sign is printed apart from the magnitude. Dividing -90 directly would give -1 and
        // -30, and so a second minus sign within the digits.
        int const nOffset = date.offset < 0 ? -date.offset : date.offset;
        n = std::snprintf(szText, sizeof szText, "%04d%02d%02d%02d%02d%02d%c%02d%02d", date.year, date.month,
                          date.day, date.hour, date.minute, date.second, date.offset < 0 ? '-' : '+',
                          nOffset / 60, nOffset % 60);
    }
    if (n < 0)
        n = 0;
    // snprintf returns the length it wanted, which can exceed what it wrote. The copy must not
    // read past szText.
    if (n >= static_cast<int>(sizeof szText))
        n = sizeof szText - 1;
    m_pData = CopyOctets(szText, static_cast<uint64_t>(n));
    m_nSize = static_cast<uint64_t>(n);
}

CStringValue::~CStringValue()
{
    // In-place octets are part of the object's own block and go with it; free may be given none
    // but the separate block.
    if (!m_bInline)
        std::free(m_pData);
}

bool CStringValue::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnStringValue(m_nClass, m_nTag, m_pData, m_nSize);
}

int CStringValue::OnGetStringValue(unsigned short* pBuffer, int nSize)
{
    // The result is an int that counts units, so content beyond that range is treated as having no
    // text.
    if (!m_nSize || m_nSize > 0x7FFFFFFF)
        return 0;
    if (pBuffer && nSize <= 0)
        return 0;
    // The content octets carry no terminator, and the converter adds none unless it meets a
    // zero octet: the count, and the buffer, get one of their own, as every other node's
    // text has (callers read up to it).
    char const* const pText = reinterpret_cast<char const*>(m_pData);
    size_t const nUnits = ::UTF8_to_UTF16(pText, m_nSize, nullptr, 0);
    if (nUnits == 0 || nUnits >= 0x7FFFFFFF)
        return 0;
    // Decides whether the converter's count already covers a terminator. "Ab" converts to 2 units
    // and needs 3; with a zero octet behind it the count already has room for the zero.
    bool const bTerminated = std::memchr(pText, 0, m_nSize) != nullptr;
    size_t const nNeeded = bTerminated ? nUnits : nUnits + 1;
    if (!pBuffer)
        return static_cast<int>(nNeeded);
    // A buffer that is too small gets 0 as the answer, not a shortened text. The second conversion
    // must also give the measured count, as the terminator's place depends on it.
    if (nNeeded > static_cast<size_t>(nSize) ||
        ::UTF8_to_UTF16(pText, m_nSize, pBuffer, static_cast<size_t>(nSize)) != nUnits)
        return 0;
    pBuffer[nNeeded - 1] = 0;
    return static_cast<int>(nNeeded);
}

bool CStringValue::OnGetStringValue(RUV::CBasicString<unsigned short>& text)
{
    return FillString(*this, text);
}

bool CStringValue::OnGetDate(RUV::CDate& date)
{
    // Twelve octets are the shortest form read, two digits each for year, month, day, hour, minute
    // and second.
    if (!m_pData || m_nSize < 12)
        return false;
    char szText[32];
    // The content has no terminator, so it is copied before the C text functions see it. Up to 31
    // octets are looked at, and a zero octet among them ends the text earlier.
    size_t const n = m_nSize < 31 ? m_nSize : 31;
    std::memcpy(szText, m_pData, n);
    szText[n] = 0;
    size_t const nLength = std::strlen(szText);

    // Stays at nLength when there is no designator; the tests below take that as "none found".
    size_t nDesignator = nLength;
    for (size_t i = 0; i < nLength; ++i) {
        if (szText[i] == '+' || szText[i] == '-' || szText[i] == 'Z') {
            nDesignator = i;
            break;
        }
    }
    int nOffset = 0;
    // "+0530" gives 330 and "-0130" gives -90 minutes. When the two pairs of digits cannot be read
    // the offset stays 0, as for "Z".
    if (nDesignator < nLength && szText[nDesignator] != 'Z') {
        int nHours = 0, nMinutes = 0;
        if (std::sscanf(szText + nDesignator + 1, "%02d%02d", &nHours, &nMinutes) == 2) {
            nOffset = nHours * 60 + nMinutes;
            if (szText[nDesignator] == '-')
                nOffset = -nOffset;
        }
    }
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    // The usual forms are plain digits, read here without the scanner (which certificates
    // checked on every signing would otherwise spend their time in); anything else is
    // scanned as before.
    bool const bLong = nDesignator < nLength && nDesignator >= 14;
    size_t const nDigits = bLong ? 14 : 12;
    bool bPlain = nLength >= nDigits;
    for (size_t i = 0; bPlain && i < nDigits; ++i)
        bPlain = szText[i] >= '0' && szText[i] <= '9';
    if (bPlain) {
        auto const digits = [&szText](size_t nAt, size_t nCount) {
            int n = 0;
            for (size_t i = nAt; i < nAt + nCount; ++i)
                n = n * 10 + (szText[i] - '0');
            return n;
        };
        // The width of the year, from which the other five fields follow in steps of two.
        size_t const nAt = bLong ? 4 : 2;
        nYear = digits(0, nAt);
        nMonth = digits(nAt, 2);
        nDay = digits(nAt + 2, 2);
        nHour = digits(nAt + 4, 2);
        nMinute = digits(nAt + 6, 2);
        nSecond = digits(nAt + 8, 2);
        // The pivot matches the range the date constructor writes as UTCTime: 49 becomes 2049 and
        // 50 becomes 1950.
        if (!bLong)
            nYear += nYear < 50 ? 2000 : 1900;
    } else if (bLong) {
        if (std::sscanf(szText, "%04d%02d%02d%02d%02d%02d", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond) < 6)
            return false;
    } else {
        if (std::sscanf(szText, "%02d%02d%02d%02d%02d%02d", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond) < 6)
            return false;
        nYear += nYear < 50 ? 2000 : 1900;
    }
    // Digits are all that was checked so far; a month of 13 gets this far. Whether the fields form
    // a date is left to Set, whose result is the answer.
    return date.Set(static_cast<int16_t>(nYear), static_cast<int16_t>(nMonth), static_cast<int16_t>(nDay),
                    static_cast<int16_t>(nHour), static_cast<int16_t>(nMinute), static_cast<int16_t>(nSecond), -1,
                    static_cast<int16_t>(nOffset));
}

uint64_t CStringValue::OnGetSize() const
{
    return m_nSize;
}

unsigned char const* CStringValue::OnGetData() const
{
    return m_pData;
}

// ---------------------------------------------------------------------------
// CBitStringValue

CBitStringValue::CBitStringValue(void const* pBits, unsigned long nSize, int nUnusedBits)
    : CDataValue(eTagBitString), m_nSize((pBits ? nSize : 0) + 1), m_pData(CopyOctets(pBits, m_nSize - 1, 1))
{
    // Octet 0 holds the count of unused bits. The one-octet prefix asked of CopyOctets makes this
    // write valid even when there are no bits.
    m_pData[0] = static_cast<unsigned char>(nUnusedBits);
}

// Needs nSize + 1 extra bytes behind the object, one more than the bits take, for the leading
// count.
CBitStringValue::CBitStringValue(TInline, void const* pBits, uint64_t nSize, int nUnusedBits) noexcept
    : CDataValue(eTagBitString), m_bInline(true), m_nSize((pBits ? nSize : 0) + 1),
      m_pData(reinterpret_cast<unsigned char*>(this + 1))
{
    m_pData[0] = static_cast<unsigned char>(nUnusedBits);
    if (m_nSize > 1)
        std::memcpy(m_pData + 1, pBits, m_nSize - 1);
}

CBitStringValue::~CBitStringValue()
{
    if (!m_bInline)
        std::free(m_pData);
}

bool CBitStringValue::OnVisit(CDataValueVisitor* pVisitor)
{
    // The visitor gets the count octet as well, while OnGetSize and OnGetData leave it out. One
    // octet of bits with 5 unused is passed here as 2 octets starting with 5, but has size 1.
    return pVisitor->OnBitStringValue(m_pData, m_nSize);
}

uint64_t CBitStringValue::OnGetSize() const
{
    return m_nSize - 1;
}

unsigned char const* CBitStringValue::OnGetData() const
{
    return m_pData + 1;
}

// ---------------------------------------------------------------------------
// COctetStringValue

COctetStringValue::COctetStringValue(void const* pData, unsigned long nSize)
    : CDataValue(eTagOctetString), m_nSize(pData ? nSize : 0), m_pData(CopyOctets(pData, m_nSize))
{
}

COctetStringValue::COctetStringValue(TAdopt, unsigned char* pData, uint64_t nSize) noexcept
    : CDataValue(eTagOctetString), m_nSize(pData ? nSize : 0), m_pData(pData)
{
}

COctetStringValue::COctetStringValue(RUV::IBasicStream<unsigned char>* pStream)
    : CDataValue(eTagOctetString), m_nSize(0), m_pData(nullptr)
{
    // Without a usable stream the value stays empty, with size 0 and null data.
    if (!RUV::IsObjectAddress(pStream))
        return;
    int64_t const nLength = pStream->GetLength();
    // A negative length means the stream cannot tell it. It is then read from where it stands
    // until Read gives 0, into a block that grows by one chunk at a time.
    if (nLength < 0) {
        uint64_t nChunk = pStream->GetPreferredBufferSize();
        if (nChunk == 0)
            nChunk = 8192;
        uint64_t nCapacity = nChunk;
        m_pData = static_cast<unsigned char*>(std::malloc(nCapacity));
        if (!m_pData)
            RUV::ThrowMemoryAllocateError();
        for (;;) {
            // Growing before the read keeps the room asked for above 0; a request for 0 octets
            // would return 0 and pass for the end. With chunks of 8192, a stream of 10000 octets
            // ends in a block of 16384 and a size of 10000.
            if (m_nSize == nCapacity) {
                auto* p = static_cast<unsigned char*>(std::realloc(m_pData, nCapacity + nChunk));
                if (!p)
                    RUV::ThrowMemoryAllocateError(); // the destructor frees the block
                m_pData = p;
                nCapacity += nChunk;
            }
            uint64_t const nRead = pStream->Read(m_pData + m_nSize, nCapacity - m_nSize);
            if (nRead == 0)
                break;
            m_nSize += nRead;
        }
        return;
    }
    if (nLength == 0)
        return;
    m_pData = static_cast<unsigned char*>(std::malloc(static_cast<uint64_t>(nLength)));
    if (!m_pData)
        RUV::ThrowMemoryAllocateError();
    pStream->Reset();
    while (m_nSize < static_cast<uint64_t>(nLength)) {
        uint64_t const nRead = pStream->Read(m_pData + m_nSize, static_cast<uint64_t>(nLength) - m_nSize);
        // Read may deliver less than asked, hence the loop. If the stream ends before its stated
        // length, m_nSize keeps the count really read.
        if (nRead == 0)
            break;
        m_nSize += nRead;
    }
}

// An empty value gets a null pointer here, unlike the in-place CStringValue, which points behind
// itself even when empty.
COctetStringValue::COctetStringValue(TInline, void const* pData, uint64_t nSize) noexcept
    : CDataValue(eTagOctetString), m_bInline(true), m_nSize(pData ? nSize : 0),
      m_pData(m_nSize ? reinterpret_cast<unsigned char*>(this + 1) : nullptr)
{
    if (m_nSize)
        std::memcpy(m_pData, pData, m_nSize);
}

COctetStringValue::~COctetStringValue()
{
    if (!m_bInline)
        std::free(m_pData);
}

bool COctetStringValue::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnOctetStringValue(m_pData, m_nSize);
}

uint64_t COctetStringValue::OnGetSize() const
{
    return m_nSize;
}

unsigned char const* COctetStringValue::OnGetData() const
{
    return m_pData;
}

// ---------------------------------------------------------------------------
// CObjectIdentifier

CObjectIdentifier::CObjectIdentifier(int const* pArcs, int nCount)
    : CDataValue(eTagObjectIdentifier), m_nCount(0), m_pArcs(m_inline), m_inline{}
{
    // m_pArcs already points at m_inline, so when Assign turns the input down the identifier is
    // empty but usable, and the destructor frees nothing.
    Assign(pArcs, nCount);
}

CObjectIdentifier::CObjectIdentifier(char const* szText)
    : CDataValue(eTagObjectIdentifier), m_nCount(0), m_pArcs(m_inline), m_inline{}
{
    if (!szText)
        return;
    int arcs[kMaxArcs];
    int nCount = 0;
    // Arcs wrap as 32-bit values would; the text is the caller's, not input data.
    uint32_t nArc = 0;
    for (char const* p = szText; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            nArc = nArc * 10u + static_cast<uint32_t>(*p - '0');
        } else if (*p == '.') {
            // "1.2.840" stores 1 and 2 at its dots and 840 after the loop. Arcs beyond kMaxArcs
            // are dropped, and characters other than digits and dots are skipped.
            if (nCount < kMaxArcs)
                arcs[nCount++] = static_cast<int>(nArc);
            nArc = 0;
        }
    }
    // The last arc has no dot behind it. An empty text therefore gives one arc of 0; a null text
    // gives none.
    if (nCount < kMaxArcs)
        arcs[nCount++] = static_cast<int>(nArc);
    Assign(arcs, nCount);
}

CObjectIdentifier::~CObjectIdentifier()
{
    if (m_pArcs != m_inline)
        std::free(m_pArcs);
}

// Meant for a new object, as the constructors use it: an earlier heap block would be lost, since
// it is not freed here.
void CObjectIdentifier::Assign(int const* pArcs, int nCount)
{
    if (!pArcs || nCount <= 0)
        return;
    if (nCount > kMaxArcs)
        nCount = kMaxArcs;
    if (nCount > kInlineArcs) {
        m_pArcs = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(nCount)));
        if (!m_pArcs) {
            m_pArcs = m_inline;
            RUV::ThrowMemoryAllocateError();
        }
    }
    std::memcpy(m_pArcs, pArcs, sizeof(int) * static_cast<size_t>(nCount));
    m_nCount = nCount;
}

// Returns the length with its terminator, or 0 when the buffer is too small, in which case part of
// the text may already be written. Arcs 1, 2 and 840 take 1 + 2 + 4 characters, so the result is
// 8; no arcs give 1.
int CObjectIdentifier::GetText(char* pBuffer, int nSize) const noexcept
{
    int nCount = 0; // characters so far, without the terminator
    for (int i = 0; i < m_nCount; ++i) {
        char szArc[16];
        int const n = std::snprintf(szArc, sizeof szArc, i ? ".%d" : "%d", m_pArcs[i]);
        if (pBuffer) {
            // The extra 1 keeps room for the terminator after each arc.
            if (nCount + n + 1 > nSize)
                return 0;
            std::memcpy(pBuffer + nCount, szArc, static_cast<size_t>(n));
        }
        nCount += n;
    }
    if (pBuffer) {
        if (nCount + 1 > nSize)
            return 0;
        pBuffer[nCount] = 0;
    }
    return nCount + 1;
}

bool CObjectIdentifier::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnObjectIdentifier(m_pArcs, m_nCount);
}

int CObjectIdentifier::OnGetStringValue(unsigned short* pBuffer, int nSize)
{
    // 64 arcs of at most 11 characters and their dots.
    char szText[kMaxArcs * 12 + 1];
    int const n = GetText(szText, sizeof szText);
    if (!pBuffer)
        return n;
    if (n == 0 || n > nSize)
        return 0;
    // The text is plain ASCII, so widening each character gives UTF-16. n counts the terminator,
    // which is copied along.
    for (int i = 0; i < n; ++i)
        pBuffer[i] = static_cast<unsigned char>(szText[i]);
    return n;
}

bool CObjectIdentifier::OnGetStringValue(RUV::CBasicString<unsigned short>& text)
{
    return FillString(*this, text);
}

bool CObjectIdentifier::OnEqualsOID(std::string_view oid)
{
    if (oid.empty())
        return false;
    char szText[kMaxArcs * 12 + 1];
    int const n = GetText(szText, sizeof szText) - 1;
    if (n < 0)
        return false;
    size_t const nText = static_cast<size_t>(n);
    // A shorter argument cannot match, and without this test memcmp would read beyond it.
    if (oid.size() < nText)
        return false;
    if (std::memcmp(szText, oid.data(), nText) != 0)
        return false;
    // The argument may end here or carry a terminator within its view. Arcs 1.2.84 do not match
    // "1.2.840", whose next character is the digit 0 and not a zero octet.
    return oid.size() == nText || oid[nText] == '\0';
}

// ---------------------------------------------------------------------------
// Structures

CStructValue::CStructValue(int nClass, int nTag) : CDataValue(nTag), m_nClass(nClass | eConstructed) {}

CStructValue::CStructValue(int nClass, int nTag, CDecodedInput* pInput, uint32_t nOffset, uint32_t nHeader,
                           uint32_t nContent, bool bCanonical)
    : CDataValue(nTag), m_nClass(nClass | eConstructed), m_pInput(pInput), m_nOffset(nOffset), m_nHeader(nHeader),
      m_nContent(nContent), m_bCanonical(bCanonical)
{
    // The reference keeps the input's octets alive for as long as this node points into them.
    // Relaxed order is enough, since no other thread can know the object while it is being built.
    if (m_pInput) {
        m_pInput->AddRef();
        m_bPending.store(true, std::memory_order_relaxed);
    }
}

CStructValue::~CStructValue()
{
    // Goes to m_children directly: opening a structure just to release its children would be
    // wasted work. Slots may be null, so each is tested.
    int const n = m_children.size();
    for (int i = 0; i < n; ++i) {
        CDataValue* p = m_children[i];
        if (RUV::IsObjectAddress(p))
            p->Release();
    }
    if (m_pInput)
        m_pInput->Release();
}

bool CStructValue::OnVisit(CDataValueVisitor* pVisitor)
{
    // Children nobody has seen cannot have changed: the encoder takes the octets as they
    // are. The size pass notes that in the structure's slot and the writing pass follows
    // the note, so both agree even when another reader opens the structure in between.
    if (m_bCanonical && m_pInput) {
        // Header and content lie next to each other in the input, so one span covers the whole
        // encoded value.
        unsigned char const* const pTLV = m_pInput->Data() + m_nOffset;
        unsigned long const nTLV = static_cast<unsigned long>(m_nHeader) + m_nContent;
        if (auto* pSizer = dynamic_cast<CDERSizeComputer*>(pVisitor)) {
            if (m_bPending.load(std::memory_order_acquire)) {
                if (pSizer->m_pStructSizes)
                    pSizer->m_pStructSizes->push_back(Asn1Detail::kCopiedSlot);
                return pSizer->OnEncodedValue(pTLV, nTLV);
            }
        } else if (auto* pEncoder = dynamic_cast<CDEREncoder*>(pVisitor)) {
            bool bCopy;
            // After a size pass the slot decides and not the pending flag, because the lengths
            // already written for the enclosing structures rest on that choice.
            if (auto const* pSizes = pEncoder->m_pStructSizes) {
                bCopy = pEncoder->m_nNextStruct < pSizes->size() &&
                        (*pSizes)[pEncoder->m_nNextStruct] == Asn1Detail::kCopiedSlot;
                // The slot is used up here only when copying. Otherwise it is left in place for
                // the ordinary path below.
                if (bCopy)
                    ++pEncoder->m_nNextStruct;
            } else {
                // Without recorded sizes there is no earlier choice to agree with, so the present
                // state decides.
                bCopy = m_bPending.load(std::memory_order_acquire);
            }
            if (bCopy)
                return pEncoder->OnEncodedValue(pTLV, nTLV);
        }
    }
    Expand();
    return pVisitor->OnStructValue(m_nClass, m_nTag, m_children);
}

void CStructValue::OnAdd(CDataValue* pChild)
{
    // The decoded children have to be in place first, so that the new one comes after them.
    Expand();
    if (RUV::IsObjectAddress(pChild))
        pChild->AddRef();
    // The reference was taken ahead of the insertion; if the array cannot grow, it has to be given
    // back or the child would never be freed. A pointer that is no object is stored as a null
    // slot.
    try {
        m_children.Add(RUV::IsObjectAddress(pChild) ? pChild : nullptr);
    } catch (...) {
        if (RUV::IsObjectAddress(pChild))
            pChild->Release();
        throw;
    }
}

CDataValue* CStructValue::OnGetAt(int nIndex) const
{
    Expand();
    // The pointer is lent: no reference is added for the caller, and replacing the child may
    // destroy it.
    return m_children[nIndex];
}

void CStructValue::OnSetAt(int nIndex, CDataValue* pChild)
{
    Expand();
    // An index out of range changes nothing; in particular, the index just past the end does not
    // append.
    if (nIndex < 0 || nIndex >= m_children.size())
        return;
    if (RUV::IsObjectAddress(pChild))
        pChild->AddRef();
    CDataValue* pOld = m_children[nIndex];
    m_children.SetAt(nIndex, RUV::IsObjectAddress(pChild) ? pChild : nullptr);
    // The old child goes last. When the same child is set again and this is its sole reference,
    // the count runs 1, 2, 1; releasing first would destroy it.
    if (RUV::IsObjectAddress(pOld))
        pOld->Release();
}

int CStructValue::OnGetCount() const
{
    Expand();
    return m_children.size();
}

int CStructValue::OnFind(int nTag) const
{
    Expand();
    int const n = m_children.size();
    for (int i = 0; i < n; ++i) {
        CDataValue* p = m_children[i];
        // A null slot counts as tag -1, so it matches no real tag and the search goes on past it.
        if ((p ? p->GetTag() : -1) == nTag)
            return i;
    }
    return -1;
}

bool CSequence::OnVisit(CDataValueVisitor* pVisitor)
{
    return pVisitor->OnSequence(m_children);
}

bool CSet::OnVisit(CDataValueVisitor* pVisitor)
{
    // Unlike a sequence, a set passes its class and tag along, so the visitor can tell one that
    // carries a tag other than the usual.
    return pVisitor->OnSet(m_nClass, m_nTag, m_children);
}

} // namespace SIG
