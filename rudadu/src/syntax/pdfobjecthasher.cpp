// Content keys of direct objects.
#include <rudadu/syntax/pdfobjecthasher.h>

#include <cstdint>
#include <cstring>

namespace PDF {

// The digest is open from the start, so Add can be called right away and several times before
// GetHash.
CObjectHasher::CObjectHasher()
{
    m_digest.BeginHash();
}

CObjectHasher::~CObjectHasher() = default;

void CObjectHasher::Add(CObjectPtr const& pObject)
{
    // An empty pointer at the top feeds nothing; inside containers it is a null element.
    if (RUV::IsObjectAddress(pObject.get()))
        Traverse(pObject);
}

void CObjectHasher::Add(void const* pData, unsigned long nLength)
{
    if (pData && nLength > 0)
        m_digest.ContinueHash(pData, nLength);
}

// Closes the digest, so it comes after the last Add. Each byte becomes two digits, the high half
// first: 175 is written as "AF". The text lies in this hasher and lives no longer than it does.
char const* CObjectHasher::GetHash()
{
    unsigned char digest[16];
    m_digest.EndHash(digest);
    static char const c_aDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        m_szResult[2 * i] = c_aDigits[digest[i] >> 4];
        m_szResult[2 * i + 1] = c_aDigits[digest[i] & 15];
    }
    m_szResult[32] = '\0';
    return m_szResult;
}

// Anything added before is part of the result as well.
char const* CObjectHasher::Hash(CObjectPtr const& pObject)
{
    Add(pObject);
    return GetHash();
}

// The length stands between tag and data, so the end of one part cannot be taken for the start of
// the next: "ab" followed by "c" differs from "a" followed by "bc".
void CObjectHasher::FeedPart(char const* szTag, void const* pData, unsigned long nLength)
{
    Add(szTag, static_cast<unsigned long>(std::strlen(szTag)));
    // Widened to 64 bits, as the size of unsigned long depends on the platform.
    uint64_t const n = nLength;
    Add(&n, sizeof n);
    Add(pData, nLength);
}

// Feeds the address in place of the content. Two separate objects too deep to walk therefore get
// different keys even if they are alike, and such a key means something only while the object
// exists.
void CObjectHasher::FeedUnwalked(CObjectPtr const& pObject)
{
    void const* p = pObject.get();
    FeedPart("deep", &p, sizeof p);
}

CObjectPtr CObjectHasher::OnNullObject(CObjectPtr const& pObject)
{
    Add("null", 4);
    return pObject;
}

CObjectPtr CObjectHasher::OnBooleanObject(CObjectPtr const& pObject)
{
    Add("bool", 4);
    Add(pObject->GetBooleanValue() ? "t" : "f", 1);
    return pObject;
}

CObjectPtr CObjectHasher::OnIntegerObject(CObjectPtr const& pObject)
{
    int64_t const n = pObject->Tell();
    // The tag differs from that of reals, so 1 and 1.0 have different keys.
    Add("int", 3);
    Add(&n, sizeof n);
    return pObject;
}

CObjectPtr CObjectHasher::OnRealObject(CObjectPtr const& pObject)
{
    double const d = pObject->GetRealValue();
    Add("real", 4);
    // The bits are fed, not a text: values that differ in the last place stay apart, and so do 0.0
    // and -0.0.
    Add(&d, sizeof d);
    return pObject;
}

CObjectPtr CObjectHasher::OnStringObject(CObjectPtr const& pObject)
{
    CString const& value = pObject->GetStringValue();
    FeedPart("str", value.GetData(), static_cast<unsigned long>(value.GetLength()));
    return pObject;
}

CObjectPtr CObjectHasher::OnNameObject(CObjectPtr const& pObject)
{
    char const* szName = pObject->GetName();
    FeedPart("name", szName, szName ? static_cast<unsigned long>(std::strlen(szName)) : 0);
    return pObject;
}

CObjectPtr CObjectHasher::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (GetDepth() > c_nMaxDepth) {
        FeedUnwalked(pObject);
        return pObject;
    }
    // The count goes in before the entries and marks where this dictionary ends inside a larger
    // one.
    uint64_t const n = static_cast<uint64_t>(pObject->GetSize());
    Add("dict", 4);
    Add(&n, sizeof n);
    return CObjectTraverser::OnDictionaryObject(pObject);
}

CObjectPtr CObjectHasher::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    // The key has to be fed before the base class goes on to the value, so that each value is tied
    // to its key.
    FeedPart("key", szKey, szKey ? static_cast<unsigned long>(std::strlen(szKey)) : 0);
    return CObjectTraverser::OnDictionaryElement(szKey, pValue);
}

CObjectPtr CObjectHasher::OnArrayObject(CObjectPtr const& pObject)
{
    if (GetDepth() > c_nMaxDepth) {
        FeedUnwalked(pObject);
        return pObject;
    }
    uint64_t const n = static_cast<uint64_t>(pObject->GetSize());
    Add("arr", 3);
    Add(&n, sizeof n);
    return CObjectTraverser::OnArrayObject(pObject);
}

CObjectPtr CObjectHasher::OnStreamObject(CObjectPtr const& pObject)
{
    // Stream data stands for nothing but its dictionary, which is fed on its own.
    Add("strm", 4);
    return pObject;
}

// Feeds the number and does not follow the reference, which also ends cycles. The key therefore
// compares objects of one file only.
CObjectPtr CObjectHasher::OnIndirectObject(CObjectPtr const& pObject)
{
    int32_t const n = pObject->GetObjNumber();
    Add("ind", 3);
    Add(&n, sizeof n);
    return pObject;
}

} // namespace PDF
