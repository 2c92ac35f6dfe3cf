// The ASN.1 message: the byte buffer that decodes BER into a value tree and is filled by the
// DER encoder; and the allocation-free header scanner.
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace SIG {

// A message for one direction: decoding (read position moving forward over the input) or
// encoding (write position moving forward within a fixed capacity).
class CMessage {
public:
    // Nesting deeper than this is refused as corrupt data: real messages stay far below it,
    // and the decoder and the scanner must not run out of stack on hostile input.
    static constexpr int kMaxDepth = 256;

    // For encoding: capacity 0 lets Encode size the buffer.
    explicit CMessage(unsigned long nCapacity = 0);
    // For decoding: copies the octets.
    CMessage(void const* pData, unsigned long nSize);
    // Takes over the buffer; its used size is the input's size.
    explicit CMessage(RUV::CBuffer<unsigned char, false, 8ul>&& buffer);
    CMessage(CMessage const&) = delete;
    CMessage& operator=(CMessage const&) = delete;
    ~CMessage();

    // The whole stream as input. False (the stream's error left as the thread's last
    // error) for a null, invalid or unresettable stream or a failed read.
    bool Read(RUV::IBasicStream<unsigned char>* pStream);
    // Appends octets decoded from hexadecimal text, two characters each, at the write
    // position of a message whose capacity was set beforehand.
    bool ReadHex(RUV::IBasicStream<unsigned char>* pStream);
    // The first size octets as upper-case hexadecimal digits.
    bool WriteHex(RUV::IBasicStream<unsigned char>* pStream);

    // One value from the start; octets after it are ignored.
    RUV::CObjectPtr<CDataValue> Decode();
    // The value at the read position; null for no data, an end-of-contents marker or an
    // error (the thread's last error tells which).
    RUV::CObjectPtr<CDataValue> DecodeValue();

    // Writes at the write position; at the capacity they throw the integer 0 (AddByte) or
    // 1 (AddData, which then writes nothing).
    void AddByte(unsigned char c);
    void AddData(void const* pData, unsigned long nSize);

    // Appends the DER encoding of the value (sizing the buffer first when the capacity is
    // 0). False for a null value, a null child or at the capacity.
    bool Encode(RUV::CObjectPtr<CDataValue> const& pValue);
    // One TLV of the class (with 0x20 for a constructed value), tag number and content.
    bool AddEncoding(int nClass, int nTag, void const* pData, unsigned long nSize);
    // The size of a whole TLV with that tag number and content length.
    static uint64_t ComputeSize(int nClass, int nTag, unsigned long nSize);

    int GetReadPosition() const noexcept { return m_nReadPosition; }
    void SetReadPosition(int nPosition) noexcept { m_nReadPosition = nPosition; }
    // Decoding: the input's size; encoding: the octets written so far.
    uint64_t GetSize() const noexcept { return m_nSize; }
    unsigned char const* GetData() const noexcept { return m_buffer.data(); }
    unsigned char* GetData()
    {
        Unlend();
        return m_buffer.data();
    }
    // Decoding: the input's size; encoding: the capacity.
    uint64_t GetCapacity() const noexcept { return m_buffer.size(); }
    RUV::CBuffer<unsigned char, false, 8ul>& GetBuffer()
    {
        Unlend();
        return m_buffer;
    }
    // After decoding: whether the input used only definite lengths and primitive strings.
    bool IsDefiniteForm() const noexcept { return m_bDefiniteForm; }

private:
    friend class CEncodedValue;
    friend class CDecoder;
    friend class CDEREncoder;

    // Structures decoded from a large message read its octets in place: before the octets
    // may change they get a copy, and when the message goes, its buffer.
    void Unlend()
    {
        if (m_pLent)
            EndLending(false);
    }
    void EndLending(bool bHandOver);

    int m_nReadPosition;
    uint64_t m_nSize;
    RUV::CBuffer<unsigned char, false, 8ul> m_buffer;
    bool m_bDefiniteForm;
    CDecodedInput* m_pLent = nullptr; // one reference
};

// Reads one identifier and length header without allocating.
class CScanner {
public:
    CScanner() noexcept = default;
    virtual ~CScanner();

    // False only for an empty input.
    bool Scan(void const* pData, unsigned long nSize);
    // Just past the complete value at pData (end-of-contents octets included), or null
    // for an empty input or nesting deeper than CMessage::kMaxDepth.
    unsigned char const* SkipValue(void const* pData, unsigned long nSize);

    int m_nClass = 0;
    int m_nConstructed = 0;
    uint32_t m_nTag = 0;
    unsigned char const* m_pContent = nullptr;
    int64_t m_nLength = 0; // -1: indefinite
};

// The first pass of the encoder: the exact number of octets of a tree.
class CDERSizeComputer : public CDataValueVisitor {
public:
    CDERSizeComputer() noexcept = default;
    uint64_t GetSize() const noexcept { return m_nSize; }

    bool OnNullValue() override;
    bool OnBooleanValue(bool bValue) override;
    bool OnIntegerValue(int nTag, int nValue) override;
    bool OnStringValue(int nClass, int nTag, void const* pData, unsigned long nSize) override;
    bool OnBitStringValue(void const* pData, unsigned long nSize) override;
    bool OnOctetStringValue(void const* pData, unsigned long nSize) override;
    bool OnObjectIdentifier(int const* pArcs, int nCount) override;
    bool OnStructValue(int nClass, int nTag, TDataValueArray& children) override;
    bool OnSequence(TDataValueArray& children) override;
    bool OnSet(int nClass, int nTag, TDataValueArray& children) override;
    bool OnEncodedValue(void const* pData, unsigned long nSize) override;

    uint64_t m_nSize = 0;
    // When set, the content length of every structure visited, in visiting order: the
    // encoder writes each header from it without sizing subtrees again.
    RUV::CBuffer<uint64_t, false, 1>* m_pStructSizes = nullptr;
};

// The second pass: writes the DER octets into the message.
class CDEREncoder : public CDataValueVisitor {
public:
    explicit CDEREncoder(CMessage& message) noexcept : m_message(message) {}

    bool OnNullValue() override;
    bool OnBooleanValue(bool bValue) override;
    bool OnIntegerValue(int nTag, int nValue) override;
    bool OnStringValue(int nClass, int nTag, void const* pData, unsigned long nSize) override;
    bool OnBitStringValue(void const* pData, unsigned long nSize) override;
    bool OnOctetStringValue(void const* pData, unsigned long nSize) override;
    bool OnObjectIdentifier(int const* pArcs, int nCount) override;
    bool OnStructValue(int nClass, int nTag, TDataValueArray& children) override;
    bool OnSequence(TDataValueArray& children) override;
    bool OnSet(int nClass, int nTag, TDataValueArray& children) override;
    bool OnEncodedValue(void const* pData, unsigned long nSize) override;

    CMessage& m_message;
    // The structure sizes of the tree being written (see CDERSizeComputer) and the next one;
    // without them each structure sizes its own subtree.
    RUV::CBuffer<uint64_t, false, 1> const* m_pStructSizes = nullptr;
    uint64_t m_nNextStruct = 0;

private:
    bool EncodeChildren(int nClass, int nTag, TDataValueArray& children, bool bSort);
    bool EncodeSorted(uint64_t nStart, TDataValueArray& children);
};

// DER order of SET elements: encodings compared as octet strings, the shorter padded with
// zero octets. The first form is for qsort over an array of CEncodedValue pointers.
int compare_set_of_items(void const* pA, void const* pB);
int compare_set_of_items(CEncodedValue* pA, CEncodedValue* pB);

} // namespace SIG
