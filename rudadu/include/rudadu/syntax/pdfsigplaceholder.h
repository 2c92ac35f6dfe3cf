// Signature placeholders. A signature covers the whole file except its own value, so the
// signature dictionary's "Contents" and "ByteRange" can only be known after the file is
// written. The signer puts a CContentsObject and a CByteRangeObject into the dictionary;
// the serializer writes them at a fixed width and records where they lie, and once the
// file is complete CGenerator::UpdateByteRange and CGenerator::UpdateSignature overwrite
// them in place.
//
// The dictionary that holds them must be written as an ordinary indirect object (object
// streams are compressed, so a place inside one cannot be patched): the object-stream
// writer asks CGenerator::ContainsPlaceholder, and the placeholders refuse to be patched
// when they were not written straight into the file's output.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <cstdint>

namespace PDF {

class CGenerator;

// The "Contents" placeholder: a string of capacity zero bytes, written in hexadecimal.
class CContentsObject : public CStringObject {
public:
    // nPosition: where its "<" lies in the output (-1 until written); nCapacity: the
    // number of signature bytes the placeholder can hold.
    CContentsObject(long long nPosition, unsigned int nCapacity);
    ~CContentsObject() override;

    long long GetPosition() const noexcept { return m_nPosition; }
    // The width of the written placeholder: 2 x capacity + 2 ("<", the digits, ">").
    unsigned long long GetReservedSize() const noexcept { return m_nReservedSize; }
    unsigned int GetCapacity() const noexcept { return m_nCapacity; }
    // The signature bytes, filled by the signer before CGenerator::UpdateSignature.
    CString& GetValue() noexcept { return m_value; }
    // The serial number of the generator that wrote the placeholder into a file's
    // output; 0 while it was not written there (for example only into an object stream).
    uint64_t GetWriterId() const noexcept { return m_nWriterId; }

protected:
    bool OnIsSpecial() override;

private:
    friend class CGenerator;

    long long m_nPosition;
    unsigned long long m_nReservedSize;
    unsigned int m_nCapacity;
    uint64_t m_nWriterId = 0;
};

// The "ByteRange" placeholder: four integers, first written as
// "[0 2147483647 2147483647 2147483647]" (room for four numbers of ten digits).
class CByteRangeObject : public CArrayObject {
public:
    explicit CByteRangeObject(CObjectPtr const& contents);
    ~CByteRangeObject() override;

    // The contents placeholder the ranges are computed from.
    CObjectPtr const& GetContents() const noexcept { return m_pContents; }
    long long GetPosition() const noexcept { return m_nPosition; }
    long long GetTextLength() const noexcept { return m_nTextLength; }
    uint64_t GetWriterId() const noexcept { return m_nWriterId; }

protected:
    bool OnIsSpecial() override;

private:
    friend class CGenerator;

    CObjectPtr m_pContents;
    long long m_nPosition = -1;
    long long m_nTextLength = 0;
    uint64_t m_nWriterId = 0;
};

} // namespace PDF
