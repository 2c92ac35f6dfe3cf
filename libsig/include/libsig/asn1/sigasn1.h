// The ASN.1 value tree: every structure the signature library reads or writes (CMS, X.509,
// OCSP, CRL, time-stamp messages) is held as a tree of counted CDataValue nodes. The BER
// decoder and the DER encoder (sigasn1message.h) and the XML dump (sigasn1xml.h) work on it.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace RUV {
template <class T>
class CBasicString;
template <class T>
class IBasicStream;
class CDate;
} // namespace RUV

namespace SIG {

class CDataValue;
class CDataValueVisitor;
class CMessage;
class CDecodedInput;

// The children of a structure: one reference held per non-null element.
using TDataValueArray = RUV::CPtrArray<CDataValue*>;

// The identifier octet's class bits and its constructed bit.
enum : int {
    eClassUniversal = 0x00,
    eClassApplication = 0x40,
    eClassContextSpecific = 0x80,
    eClassPrivate = 0xC0,
    eClassMask = 0xC0,
    eConstructed = 0x20,
};

// Universal tag numbers the library names.
enum : int {
    eTagEndOfContents = 0,
    eTagBoolean = 1,
    eTagInteger = 2,
    eTagBitString = 3,
    eTagOctetString = 4,
    eTagNull = 5,
    eTagObjectIdentifier = 6,
    eTagEnumerated = 10,
    eTagUTF8String = 12,
    eTagSequence = 16,
    eTagSet = 17,
    eTagNumericString = 18,
    eTagPrintableString = 19,
    eTagIA5String = 22,
    eTagUTCTime = 23,
    eTagGeneralizedTime = 24,
    eTagVisibleString = 26,
    eTagBMPString = 30,
    eTagEncoded = -1, // a pre-encoded value
};

// One node: its tag number and, per kind, its content. Callers use the public forms; the
// kinds override the On hooks, whose base forms answer with a neutral value.
class CDataValue : public RUV::CObject {
public:
    explicit CDataValue(int nTag) noexcept : m_nTag(nTag) {}
    ~CDataValue() override;

    // Nodes come from the heap as every counted object does. The decoder keeps the content
    // octets of a leaf in the node's own block: new (SIG::CDataValue::TExtra{}, n) makes
    // room for n octets after the object, for the kinds' TInline constructors.
    struct TExtra {};
    static void* operator new(std::size_t nSize) { return RUV::CObject::operator new(nSize); }
    static void* operator new(std::size_t nSize, TExtra, std::size_t nExtra);
    static void operator delete(void* p) noexcept { RUV::CObject::operator delete(p); }
    static void operator delete(void* p, TExtra, std::size_t) noexcept { RUV::CObject::operator delete(p); }
    struct TInline {};

    int GetTag() const noexcept { return m_nTag; }

    // Calls the visitor operation of the node's kind; the visitor does not descend by itself.
    bool Visit(CDataValueVisitor* pVisitor) { return OnVisit(pVisitor); }
    int GetIntegerValue() const { return OnGetIntegerValue(); }
    // UTF-16 text with its terminating zero; the count of units written, with a null
    // buffer the count needed, 0 when it does not fit or does not convert.
    int GetStringValue(unsigned short* pBuffer, int nSize) { return OnGetStringValue(pBuffer, nSize); }
    bool GetStringValue(RUV::CBasicString<unsigned short>& text) { return OnGetStringValue(text); }
    bool GetDate(RUV::CDate& date) { return OnGetDate(date); }
    bool EqualsOID(std::string_view oid) { return OnEqualsOID(oid); }
    // The content octets (integers stored as octets, strings, bit strings without the
    // unused-bits octet, the whole TLV of a pre-encoded value).
    uint64_t GetSize() const { return OnGetSize(); }
    unsigned char const* GetData() const { return OnGetData(); }
    // Structures only: children by index, tag search.
    void Add(CDataValue* pChild) { OnAdd(pChild); }
    CDataValue* GetAt(int nIndex) const { return OnGetAt(nIndex); }
    void SetAt(int nIndex, CDataValue* pChild) { OnSetAt(nIndex, pChild); }
    int GetCount() const { return OnGetCount(); }
    int Find(int nTag) const { return OnFind(nTag); }

protected:
    virtual bool OnVisit(CDataValueVisitor* pVisitor) = 0;
    virtual int OnGetIntegerValue() const;
    virtual int OnGetStringValue(unsigned short* pBuffer, int nSize);
    virtual bool OnGetStringValue(RUV::CBasicString<unsigned short>& text);
    virtual bool OnGetDate(RUV::CDate& date);
    virtual bool OnEqualsOID(std::string_view oid);
    virtual uint64_t OnGetSize() const;
    virtual unsigned char const* OnGetData() const;
    virtual void OnAdd(CDataValue* pChild);
    virtual CDataValue* OnGetAt(int nIndex) const;
    virtual void OnSetAt(int nIndex, CDataValue* pChild);
    virtual int OnGetCount() const;
    virtual int OnFind(int nTag) const;

    int m_nTag;
};

// Walks nodes of a tree; implementations live on the caller's stack. Each operation
// answers whether the value was handled (the base forms: false).
class CDataValueVisitor {
public:
    virtual ~CDataValueVisitor();

    virtual bool OnNullValue();
    virtual bool OnBooleanValue(bool bValue);
    virtual bool OnIntegerValue(int nTag, int nValue);
    virtual bool OnStringValue(int nClass, int nTag, void const* pData, unsigned long nSize);
    // All octets, the unused-bits octet first.
    virtual bool OnBitStringValue(void const* pData, unsigned long nSize);
    virtual bool OnOctetStringValue(void const* pData, unsigned long nSize);
    virtual bool OnObjectIdentifier(int const* pArcs, int nCount);
    // The class includes the constructed bit 0x20.
    virtual bool OnStructValue(int nClass, int nTag, TDataValueArray& children);
    virtual bool OnSequence(TDataValueArray& children);
    virtual bool OnSet(int nClass, int nTag, TDataValueArray& children);
    // One complete encoded TLV.
    virtual bool OnEncodedValue(void const* pData, unsigned long nSize);
};

// An already encoded TLV, copied as it is by the encoder.
class CEncodedValue : public CDataValue {
public:
    CEncodedValue(void const* pData, unsigned long nSize);
    // Takes the message's buffer cut to the octets written; the message is left empty.
    explicit CEncodedValue(CMessage&& message);
    explicit CEncodedValue(RUV::CBuffer<unsigned char, false, 8ul>&& buffer);

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    uint64_t OnGetSize() const override;
    unsigned char const* OnGetData() const override;

    RUV::CBuffer<unsigned char, false, 8ul> m_buffer;
    uint64_t m_nSize;
};

class CNullValue : public CDataValue {
public:
    CNullValue() noexcept : CDataValue(eTagNull) {}

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
};

class CBooleanValue : public CDataValue {
public:
    explicit CBooleanValue(bool bValue) noexcept : CDataValue(eTagBoolean), m_bValue(bValue) {}
    bool GetValue() const noexcept { return m_bValue; }

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    int OnGetIntegerValue() const override;

    bool m_bValue;
};

// An INTEGER or ENUMERATED that fits 32 bits. Up to 6 content octets are kept inline (as
// decoded); with more, none are kept.
class CIntegerValue : public CDataValue {
public:
    static constexpr uint64_t kMaxStored = 6;

    explicit CIntegerValue(int nValue) noexcept;
    CIntegerValue(int nTag, int nValue) noexcept;
    CIntegerValue(int nTag, int nValue, void const* pData, unsigned long nSize) noexcept;
    int GetValue() const noexcept { return m_nValue; }

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    int OnGetIntegerValue() const override;
    uint64_t OnGetSize() const override;
    unsigned char const* OnGetData() const override;

    int m_nValue;
    uint64_t m_nSize;
    unsigned char m_octets[kMaxStored];
};

// Any primitive value held as its content octets: text and time types, integers of more
// than four octets or built from raw bytes (class 0, tag 2), values of non-universal
// classes.
class CStringValue : public CDataValue {
public:
    CStringValue(int nTag, void const* pData, unsigned long nSize);
    // The class bits without 0x20.
    CStringValue(int nClass, int nTag, void const* pData, unsigned long nSize);
    // A UTCTime for offset 0 and the years 1950 to 2049, else a GeneralizedTime with the
    // offset; the local time is written unchanged.
    explicit CStringValue(RUV::CDate const& date);
    ~CStringValue() override;
    CStringValue(CStringValue const&) = delete;
    CStringValue& operator=(CStringValue const&) = delete;

    int GetClass() const noexcept { return m_nClass; }

    // Takes over a block from malloc() (may be null for no content).
    struct TAdopt {};
    CStringValue(TAdopt, int nClass, int nTag, unsigned char* pData, uint64_t nSize) noexcept;
    // Copies the octets into the room after the object (see TExtra).
    CStringValue(TInline, int nClass, int nTag, void const* pData, uint64_t nSize) noexcept;

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    int OnGetStringValue(unsigned short* pBuffer, int nSize) override;
    bool OnGetStringValue(RUV::CBasicString<unsigned short>& text) override;
    bool OnGetDate(RUV::CDate& date) override;
    uint64_t OnGetSize() const override;
    unsigned char const* OnGetData() const override;

    int m_nClass;
    bool m_bInline = false;
    uint64_t m_nSize;
    unsigned char* m_pData;
};

// A BIT STRING: the unused-bits octet followed by the bit octets.
class CBitStringValue : public CDataValue {
public:
    CBitStringValue(void const* pBits, unsigned long nSize, int nUnusedBits);
    // Copies the unused-bits octet and the bits into the room after the object (see TExtra).
    CBitStringValue(TInline, void const* pBits, uint64_t nSize, int nUnusedBits) noexcept;
    ~CBitStringValue() override;
    CBitStringValue(CBitStringValue const&) = delete;
    CBitStringValue& operator=(CBitStringValue const&) = delete;

    int GetUnusedBits() const noexcept { return m_nSize ? m_pData[0] : 0; }

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    uint64_t OnGetSize() const override;
    unsigned char const* OnGetData() const override;

    bool m_bInline = false;
    uint64_t m_nSize; // with the unused-bits octet
    unsigned char* m_pData;
};

class COctetStringValue : public CDataValue {
public:
    COctetStringValue(void const* pData, unsigned long nSize);
    // Reads the whole stream; a null stream gives an empty value.
    explicit COctetStringValue(RUV::IBasicStream<unsigned char>* pStream);
    ~COctetStringValue() override;
    COctetStringValue(COctetStringValue const&) = delete;
    COctetStringValue& operator=(COctetStringValue const&) = delete;

    // Takes over a block from malloc() (may be null for no content).
    struct TAdopt {};
    COctetStringValue(TAdopt, unsigned char* pData, uint64_t nSize) noexcept;
    // Copies the octets into the room after the object (see TExtra).
    COctetStringValue(TInline, void const* pData, uint64_t nSize) noexcept;

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    uint64_t OnGetSize() const override;
    unsigned char const* OnGetData() const override;

    bool m_bInline = false;
    uint64_t m_nSize;
    unsigned char* m_pData;
};

// An OBJECT IDENTIFIER of at most 64 arcs. The arcs of common identifiers are held inside
// the node (one allocation); longer ones take a block of their own.
class CObjectIdentifier : public CDataValue {
public:
    static constexpr int kMaxArcs = 64;
    static constexpr int kInlineArcs = 12;

    CObjectIdentifier(int const* pArcs, int nCount);
    // Dotted decimal; other characters are skipped, the empty text is the one arc 0, a
    // null text gives no arcs.
    explicit CObjectIdentifier(char const* szText);
    ~CObjectIdentifier() override;
    CObjectIdentifier(CObjectIdentifier const&) = delete;
    CObjectIdentifier& operator=(CObjectIdentifier const&) = delete;

    int const* GetArcs() const noexcept { return m_pArcs; }
    int GetArcCount() const noexcept { return m_nCount; }
    // The dotted text in 8-bit characters with its terminating zero: the count of units
    // (with a null buffer only the count), 0 when it does not fit.
    int GetText(char* pBuffer, int nSize) const noexcept;

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    int OnGetStringValue(unsigned short* pBuffer, int nSize) override;
    bool OnGetStringValue(RUV::CBasicString<unsigned short>& text) override;
    bool OnEqualsOID(std::string_view oid) override;

    void Assign(int const* pArcs, int nCount);

    int m_nCount;
    int* m_pArcs;
    int m_inline[kInlineArcs];
};

// A constructed value of any class; the base of SEQUENCE and SET.
class CStructValue : public CDataValue {
public:
    // The class bits; 0x20 is added.
    CStructValue(int nClass, int nTag);
    ~CStructValue() override;
    CStructValue(CStructValue const&) = delete;
    CStructValue& operator=(CStructValue const&) = delete;

    // With the constructed bit.
    int GetClass() const noexcept { return m_nClass; }
    TDataValueArray& GetChildren()
    {
        Expand();
        return m_children;
    }
    TDataValueArray const& GetChildren() const
    {
        Expand();
        return m_children;
    }

    // A decoded structure whose children stay in the decoded octets until first asked for:
    // the octets were checked whole when decoding, and the TLV at nOffset (its content
    // nContent octets after nHeader) is read into children on first use. Until then the DER
    // encoder copies the TLV as it is when bCanonical (it is written as DER would write it).
    CStructValue(int nClass, int nTag, CDecodedInput* pInput, uint32_t nOffset, uint32_t nHeader,
                 uint32_t nContent, bool bCanonical);

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
    void OnAdd(CDataValue* pChild) override;
    CDataValue* OnGetAt(int nIndex) const override;
    void OnSetAt(int nIndex, CDataValue* pChild) override;
    int OnGetCount() const override;
    int OnFind(int nTag) const override;

    void Expand() const
    {
        if (m_bPending.load(std::memory_order_acquire))
            ExpandChildren();
    }

    int m_nClass;
    TDataValueArray m_children;

private:
    void ExpandChildren() const;

    CDecodedInput* m_pInput = nullptr; // one reference, for the node's life
    uint32_t m_nOffset = 0;
    uint32_t m_nHeader = 0;
    uint32_t m_nContent = 0;
    bool m_bCanonical = false;
    mutable std::atomic<bool> m_bPending{false};
};

class CSequence : public CStructValue {
public:
    CSequence() : CStructValue(eClassUniversal, eTagSequence) {}

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
};

// A SET, encoded with its elements in DER order; the class-and-tag form serves implicitly
// tagged sets such as the signed attributes [0].
class CSet : public CStructValue {
public:
    CSet() : CStructValue(eClassUniversal, eTagSet) {}
    CSet(int nClass, int nTag) : CStructValue(nClass, nTag) {}

protected:
    bool OnVisit(CDataValueVisitor* pVisitor) override;
};

} // namespace SIG
