// Content keys of direct objects, under which caches find the object made earlier from
// an equal dictionary (fonts, font descriptors and font files, soft masks).
//
// The key is the MD5 digest, as 32 upper-case hexadecimal digits, of a walk that feeds
// every value with a tag of its kind: dictionaries with their keys, in the order the
// dictionary gives its entries, and arrays in element order. Every part is counted or
// length-prefixed, so that no two different objects feed the same bytes (<</A 1>> and
// <</B 1>>, or [(a) (b)] and [(ab)], differ). Indirect objects are identified by their
// object number and not followed; stream data is not fed.
#pragma once

#include <rudadu/syntax/pdftraverser.h>

#include <duzuru/core/ruvhash.h>

namespace PDF {

class CObjectHasher : private CObjectTraverser {
public:
    // Begins the digest.
    CObjectHasher();
    ~CObjectHasher() override;

    // Feeds the object.
    void Add(CObjectPtr const& pObject);
    // Feeds the bytes as they are.
    void Add(void const* pData, unsigned long nLength);
    // Ends the digest and returns its 32 digits (owned by the hasher). Called once.
    char const* GetHash();
    // Add, then GetHash.
    char const* Hash(CObjectPtr const& pObject);

private:
    CObjectPtr OnNullObject(CObjectPtr const& pObject) override;
    CObjectPtr OnBooleanObject(CObjectPtr const& pObject) override;
    CObjectPtr OnIntegerObject(CObjectPtr const& pObject) override;
    CObjectPtr OnRealObject(CObjectPtr const& pObject) override;
    CObjectPtr OnStringObject(CObjectPtr const& pObject) override;
    CObjectPtr OnNameObject(CObjectPtr const& pObject) override;
    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnArrayObject(CObjectPtr const& pObject) override;
    CObjectPtr OnStreamObject(CObjectPtr const& pObject) override;
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;

    // A tag, then the length of the bytes and the bytes.
    void FeedPart(char const* szTag, void const* pData, unsigned long nLength);
    // A container too deep to walk: its address, so that it equals nothing else.
    void FeedUnwalked(CObjectPtr const& pObject);

    RUV::CHashMD5 m_digest;
    char m_szResult[33] = {};
};

} // namespace PDF
