// Short content digests of indirect objects, so that objects with equal content can be
// found and merged. A walk feeds tagged bytes of every value into an MD5 digest per
// indirect object and keeps its first 32 bits in an entry that the deriving class owns
// (GetEntry); the digest of an object covers the digests of the objects it refers to.
// Dictionaries are digested in key order and without their "Name" entry, streams by
// their raw (still encoded) bytes.
//
// Entries are claimed once, so reference cycles end; an object met deeper than
// c_nDeferDepth is not digested there (a later walk from it does that): the digest of
// what refers to it takes its object number instead, so that objects whose deep parts
// are unknown are never taken as equal.
#pragma once

#include <rudadu/syntax/pdftraverser.h>

namespace RUV {
class CHashFunction;
}

namespace PDF {

class CObjectDigestComputer : public CObjectTraverser {
public:
    // One object's record in the deriving class's table.
    struct CEntry {
        // The deriving class's own value (compare_object orders by it).
        int nKey;
        // -1 until the digest is claimed, then the object number.
        int nObjNumber;
        // The deriving class's own value.
        int nUser;
        // The first four bytes of the MD5 digest, in the machine's byte order.
        unsigned int nDigest;
    };

    // One entry of a dictionary being digested: its position and its key.
    struct CKeyRecord {
        int nPosition;
        char const* szKey;
    };

    CObjectDigestComputer() = default;
    ~CObjectDigestComputer() override;

    // The entry of an object number, or null (such objects are not digested).
    virtual CEntry* GetEntry(int nObjNumber) = 0;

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

    // Orderings for qsort. compare_digest (entries) and compare_digestp (pointers to
    // entries) put equal digests next to each other and entries never computed last;
    // compare_object orders pointers to entries by key; compare_key orders key records.
    static int compare_digest(void const* pA, void const* pB);
    static int compare_digestp(void const* pA, void const* pB);
    static int compare_object(void const* pA, void const* pB);
    static int compare_key(void const* pA, void const* pB);

protected:
    void Feed(void const* pData, unsigned long nLength);
    void FeedText(char const* szText);
    void FeedInt32(int nValue);

    // The digest being computed; null outside an indirect object.
    RUV::CHashFunction* m_pHash = nullptr;
};

} // namespace PDF
