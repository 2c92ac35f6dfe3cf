// URIs, the URI pool and the resolution of references.
#include <libxml/xmluri.h>

#include <duzuru/core/ruvcrtl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace XML {

// Splits URI text into components, joins components into text, resolves references against a base
// and pools URIs by their text. A CUri holds its string and components as pointers into one block
// or, when it extends another URI, partly into that URI's storage, which it keeps alive with a
// reference. CUriPool hashes a text, probes a table of entry numbers and adds a URI only on a
// miss, so equal texts share one object. It owns a reference on each entry until its destructor
// and hands out pointers without adding one. Resolve chooses and merges components, then sends the
// joined text through the pool.
unsigned short* wcsndup(unsigned short const* szText, unsigned long n)
{
    // Refuses a length whose byte count, terminator included, would not fit in unsigned long.
    if (n >= (static_cast<unsigned long>(-1) / sizeof(unsigned short)) - 1)
        return nullptr;
    // The zeroed block supplies the terminator, and a null text yields n + 1 zero units. Exactly n
    // units are copied without looking for an end, so szText must have that many.
    auto* p = static_cast<unsigned short*>(std::calloc(n + 1, sizeof(unsigned short)));
    if (p && szText && n)
        std::memcpy(p, szText, n * sizeof(unsigned short));
    return p;
}

// Works in place with a read index r and a write index w that never passes r. For "/a/b/../c" the
// segments "/a" and "/b" are copied, "/.." moves w from 4 back to 2, and "/c" follows, giving
// "/a/c".
void RemoveDotSegments(unsigned short* szPath)
{
    if (!szPath)
        return;
    unsigned short* const s = szPath;
    size_t r = 0;
    size_t w = 0;
    bool bEndedOnDot = false;

    auto const isEnd = [&](size_t i) { return s[i] == 0 || s[i] == '/'; };

    // A leading "." or ".." is dropped without its slash; the slash then starts the next
    // segment.
    if (s[0] == '.' && isEnd(1)) {
        r = 1;
        bEndedOnDot = s[r] == 0;
    } else if (s[0] == '.' && s[1] == '.' && isEnd(2)) {
        r = 2;
        bEndedOnDot = s[r] == 0;
    }

    while (s[r]) {
        bEndedOnDot = false;
        // Each further unit is looked at only after the one before it proved not to be the
        // terminator, so the tests stay within the string.
        if (s[r] == '/' && s[r + 1] == '.') {
            if (isEnd(r + 2)) {
                r += 2;
                bEndedOnDot = s[r] == 0;
                continue;
            }
            if (s[r + 2] == '.' && isEnd(r + 3)) {
                r += 3;
                // Every copied segment but the first begins with its slash, so the last
                // one starts at the last slash of the output.
                size_t back = w;
                while (back > 0 && s[back - 1] != '/')
                    --back;
                // At the start there is nothing left to remove and w stays 0, so "/../a" becomes
                // "/a".
                w = back > 0 ? back - 1 : 0;
                bEndedOnDot = s[r] == 0;
                continue;
            }
        }
        // The first unit is copied untested because it is usually the segment's slash, at which
        // the inner loop would stop. Empty segments survive: "//a" is copied as "/" and then "/a".
        s[w++] = s[r++];
        while (s[r] && s[r] != '/')
            s[w++] = s[r++];
    }
    // A path that ends in a dot segment keeps a closing slash: "/a/b/.." gives "/a/". The dropped
    // dots leave room for it.
    if (bEndedOnDot)
        s[w++] = '/';
    s[w] = 0;
}

// ---------------------------------------------------------------------------
// CUri

CUri::SPart CUri::Whole(unsigned short const* sz)
{
    // A null pointer means the component is absent; a pointer with length 0 means present but
    // empty. Concatenate and Resolve rely on the difference.
    return sz ? SPart{sz, ruv_wcslen(sz)} : SPart{};
}

// All six texts share one heap block: a pooled URI costs one allocation, not six. A
// component that ends the string (a fragment, say) is the string's own tail.
void CUri::Store(SPart const (&parts)[6])
{
    SPart const& whole = parts[0];
    // Compared as addresses: the parts given to the other constructors lie elsewhere.
    auto const isTail = [&whole](SPart const& part) {
        auto const at = reinterpret_cast<std::uintptr_t>(part.p);
        auto const begin = reinterpret_cast<std::uintptr_t>(whole.p);
        auto const end = reinterpret_cast<std::uintptr_t>(whole.p + whole.n);
        return whole.p && at >= begin && at + part.n * sizeof(unsigned short) == end;
    };
    size_t nTotal = 0;
    for (int i = 0; i < 6; ++i)
        if (parts[i].p && (i == 0 || !isTail(parts[i])))
            nTotal += parts[i].n + 1;
    auto* pBlock = static_cast<unsigned short*>(std::malloc(nTotal * sizeof(unsigned short)));
    // Without a block no field is set, and the missing path makes OnIsValid fail.
    if (!pBlock)
        return;
    m_pBlock = pBlock;
    unsigned short** const fields[6] = {&m_szString, &m_szScheme, &m_szAuthority, &m_szPath, &m_szQuery, &m_szFragment};
    for (int i = 0; i < 6; ++i) {
        if (!parts[i].p)
            continue;
        // The offset in the source text is carried over to the copy. This needs m_szString, so the
        // whole text has to be stored first, as index 0.
        if (i > 0 && isTail(parts[i])) {
            *fields[i] = m_szString + (parts[i].p - whole.p);
            continue;
        }
        std::memcpy(pBlock, parts[i].p, parts[i].n * sizeof(unsigned short));
        pBlock[parts[i].n] = 0;
        *fields[i] = pBlock;
        pBlock += parts[i].n + 1;
    }
}

CUri::CUri(unsigned short const* szText)
{
    if (!szText)
        return;
    SPart parts[6];
    parts[0] = Whole(szText);

    unsigned short const* p = szText;
    unsigned short const* q = p;
    while (*q && *q != '/' && *q != ':' && *q != '?' && *q != '#')
        ++q;
    // If the scan stopped at anything else there is no scheme, and p still stands at the start of
    // the text.
    if (*q == ':') {
        parts[1] = {p, static_cast<size_t>(q - p)};
        p = q + 1;
    }
    if (p[0] == '/' && p[1] == '/') {
        p += 2;
        q = p;
        while (*q && *q != '/' && *q != '?' && *q != '#')
            ++q;
        parts[2] = {p, static_cast<size_t>(q - p)};
        p = q;
    }
    q = p;
    while (*q && *q != '?' && *q != '#')
        ++q;
    // The path is set even when empty, which is what makes any parsed text valid.
    parts[3] = {p, static_cast<size_t>(q - p)};
    p = q;
    if (*p == '?') {
        ++p;
        q = p;
        while (*q && *q != '#')
            ++q;
        parts[4] = {p, static_cast<size_t>(q - p)};
        p = q;
    }
    if (*p == '#')
        parts[5] = Whole(p + 1);
    Store(parts);
}

CUri::CUri(unsigned short const* szScheme, unsigned short const* szAuthority, unsigned short const* szPath,
           unsigned short const* szQuery, unsigned short const* szFragment)
{
    if (!szPath)
        return;
    unsigned short* szString = Concatenate(szScheme, szAuthority, szPath, szQuery, szFragment);
    // The components are the caller's own strings, not slices of szString, so each is copied into
    // the block. The joined text is only a source for Store and is freed afterwards.
    SPart const parts[6] = {Whole(szString),     Whole(szScheme), Whole(szAuthority),
                            Whole(szPath),       Whole(szQuery),  Whole(szFragment)};
    Store(parts);
    std::free(szString);
}

CUri::CUri(unsigned short const* szString, unsigned short const* szScheme, unsigned short const* szAuthority,
           unsigned short const* szPath, unsigned short const* szQuery, unsigned short const* szFragment)
{
    if (!szPath)
        return;
    // The string is taken as given; nothing compares it with the components.
    SPart const parts[6] = {Whole(szString), Whole(szScheme), Whole(szAuthority),
                            Whole(szPath),   Whole(szQuery),  Whole(szFragment)};
    Store(parts);
}

CUri::~CUri()
{
    // Null for a URI made by Extending, whose string lies in the object's own allocation. The
    // prefix is let go only here because components may point into its storage.
    std::free(m_pBlock);
    if (m_pPrefix)
        m_pPrefix->Release();
}

CUri* CUri::Extending(CUri* pPrefix, size_t nPrefix, unsigned short const* szText, size_t nText)
{
    unsigned short const* const szRest = szText + nPrefix;
    auto const restHas = [szRest, nRest = nText - nPrefix](unsigned short c) {
        for (size_t i = 0; i < nRest; ++i)
            if (szRest[i] == c)
                return true;
        return false;
    };
    // The splitting stops inside the prefix before its last component, whatever follows,
    // unless noted: a fragment takes the rest of the text; a query takes what has no '#'; a
    // path what has no '?' or '#', when the scheme, the "//" test and the authority are
    // decided within the prefix.
    unsigned short* const* pLast = nullptr;
    if (pPrefix->m_szFragment) {
        pLast = &pPrefix->m_szFragment;
    } else if (pPrefix->m_szQuery) {
        if (restHas('#'))
            return nullptr;
        pLast = &pPrefix->m_szQuery;
    } else {
        if (restHas('?') || restHas('#'))
            return nullptr;
        size_t const nPath = ruv_wcslen(pPrefix->m_szPath);
        bool const bDecided = pPrefix->m_szAuthority
                                  ? nPath >= 1
                                  : nPath >= 2 && (pPrefix->m_szScheme || ruv_wcschr(pPrefix->m_szPath, '/'));
        if (!bDecided)
            return nullptr;
        pLast = &pPrefix->m_szPath;
    }
    // The last component ends the prefix's string, so it starts as far from the end.
    size_t const nLastStart = nPrefix - ruv_wcslen(*pLast);

    // The string follows the object in its allocation (released by CObject's delete).
    static_assert(sizeof(CUri) % alignof(unsigned short) == 0);
    void* const pMemory = CObject::operator new(sizeof(CUri) + (nText + 1) * sizeof(unsigned short));
    CUri* const pUri = new (pMemory) CUri;
    auto* const pBlock = reinterpret_cast<unsigned short*>(static_cast<char*>(pMemory) + sizeof(CUri));
    std::memcpy(pBlock, szText, nText * sizeof(unsigned short));
    pBlock[nText] = 0;
    pUri->m_szString = pBlock;
    unsigned short* CUri::*const fields[5] = {&CUri::m_szScheme, &CUri::m_szAuthority, &CUri::m_szPath,
                                              &CUri::m_szQuery, &CUri::m_szFragment};
    // The address of the field is compared, not the pointer in it, to pick out the one component
    // that grows. The others keep the prefix's pointers, nulls included, which may in turn lead
    // into a prefix of its own.
    for (auto const field : fields)
        pUri->*field = &(pPrefix->*field) == pLast ? pBlock + nLastStart : pPrefix->*field;
    pPrefix->AddRef();
    pUri->m_pPrefix = pPrefix;
    return pUri;
}

bool CUri::OnIsValid() const
{
    // An empty path is valid. A valid URI can still lack its string, if joining it failed or a
    // null one was passed, so the pool tests _GetString as well.
    return m_szPath != nullptr;
}

// An absent component is left out with its delimiter, while an empty one keeps it: path "p" with
// query "" gives "p?". The caller releases the result with std::free.
unsigned short* CUri::Concatenate(unsigned short const* szScheme, unsigned short const* szAuthority,
                                  unsigned short const* szPath, unsigned short const* szQuery,
                                  unsigned short const* szFragment)
{
    if (!szPath)
        return nullptr;
    // The lengths include the delimiters, one unit for ':', '?' or '#' and two for "//", which the
    // copies below subtract again.
    size_t const nScheme = szScheme ? ruv_wcslen(szScheme) + 1 : 0;
    size_t const nAuthority = szAuthority ? ruv_wcslen(szAuthority) + 2 : 0;
    size_t const nPath = ruv_wcslen(szPath);
    size_t const nQuery = szQuery ? ruv_wcslen(szQuery) + 1 : 0;
    size_t const nFragment = szFragment ? ruv_wcslen(szFragment) + 1 : 0;
    size_t const nTotal = nScheme + nAuthority + nPath + nQuery + nFragment + 1;
    auto* szResult = static_cast<unsigned short*>(std::malloc(nTotal * sizeof(unsigned short)));
    if (!szResult)
        return nullptr;
    unsigned short* p = szResult;
    auto const put = [&p](unsigned short const* sz, size_t n) {
        std::memcpy(p, sz, n * sizeof(unsigned short));
        p += n;
    };
    if (szScheme) {
        put(szScheme, nScheme - 1);
        *p++ = ':';
    }
    if (szAuthority) {
        *p++ = '/';
        *p++ = '/';
        put(szAuthority, nAuthority - 2);
    }
    put(szPath, nPath);
    if (szQuery) {
        *p++ = '?';
        put(szQuery, nQuery - 1);
    }
    if (szFragment) {
        *p++ = '#';
        put(szFragment, nFragment - 1);
    }
    *p = 0;
    return szResult;
}

// ---------------------------------------------------------------------------
// CUriPool

struct CUriPool::SEntry {
    CUri* pUri;
    // Kept so that growing the table need not read the texts again, and so that most mismatches
    // end without comparing text.
    uint32_t nHash;
    // Length in 16-bit units, without the terminator.
    uint32_t nUnits;
};

namespace {

// Eight bytes a round, mixed by multiplication; equal texts hash alike, which is all the
// table needs (texts are compared in full).
uint32_t HashText(unsigned short const* p, size_t nUnits) noexcept
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ nUnits;
    size_t i = 0;
    for (; i + 4 <= nUnits; i += 4) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    // The last 0 to 3 units are padded with zeros. The length mixed into the start value tells
    // such a text from one that really ends in zero units.
    uint64_t w = 0;
    std::memcpy(&w, p + i, (nUnits - i) * sizeof(unsigned short));
    h = (h ^ w) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    // Folds the upper half in, because the table uses only the low bits of the result.
    return static_cast<uint32_t>(h ^ (h >> 32));
}

} // namespace

// The table is emptied before the URIs are released, as the object maps do.
CUriPool::~CUriPool()
{
    // Local copies let the members describe an empty pool while Release runs. A URI referenced
    // elsewhere outlives the pool.
    SEntry* const pEntries = m_pEntries;
    int const nCount = m_nCount;
    std::free(m_pSlots);
    m_pEntries = nullptr;
    m_pSlots = nullptr;
    m_nCount = m_nCapacity = 0;
    m_nSlotMask = 0;
    for (int i = 0; i < nCount; ++i)
        pEntries[i].pUri->Release();
    std::free(pEntries);
}

bool CUriPool::OnIsValid() const
{
    return true;
}

// Returns the entry's index, or -1 with the free slot where Add can put the text; on a hit *pSlot
// is not written. Probing goes slot by slot and ends because Add keeps at least half the slots
// free.
int CUriPool::Locate(unsigned short const* szText, size_t nUnits, uint32_t nHash, uint32_t* pSlot) const noexcept
{
    if (!m_pSlots) {
        *pSlot = 0;
        return -1;
    }
    for (uint32_t nSlot = nHash & m_nSlotMask;; nSlot = (nSlot + 1) & m_nSlotMask) {
        // A slot holds the entry's index plus one, so that 0 can mean free.
        uint32_t const nMark = m_pSlots[nSlot];
        if (nMark == 0) {
            *pSlot = nSlot;
            return -1;
        }
        SEntry const& entry = m_pEntries[nMark - 1];
        if (entry.nHash == nHash && entry.nUnits == nUnits &&
            std::memcmp(entry.pUri->_GetString(), szText, nUnits * sizeof(unsigned short)) == 0)
            return static_cast<int>(nMark - 1);
    }
}

// The text must not be in the pool yet, and nSlot must come from a Locate with no insertion since.
// Whatever can throw comes before AddRef, so a failure leaves the entries as they were and takes
// no reference.
CUri* CUriPool::Add(CUri* pUri, size_t nUnits, uint32_t nHash, uint32_t nSlot)
{
    // The count limit of 2^30 - 1 also keeps the doubling of the capacity within int.
    if (nUnits > UINT32_MAX || m_nCount == INT32_MAX / 2)
        RUV::ThrowMemoryAllocateError();
    if (m_nCount == m_nCapacity) {
        int const nCapacity = m_nCapacity ? m_nCapacity * 2 : 16;
        auto* pEntries = static_cast<SEntry*>(std::realloc(m_pEntries, static_cast<size_t>(nCapacity) * sizeof(SEntry)));
        if (!pEntries)
            RUV::ThrowMemoryAllocateError();
        m_pEntries = pEntries;
        m_nCapacity = nCapacity;
    }
    // More than half the slots in use, the table doubles and the slot is found again.
    uint32_t const nSlots = m_pSlots ? m_nSlotMask + 1 : 0;
    // The first URI creates 32 slots. Sixteen entries fill half of them, and the seventeenth, with
    // 34 > 32, doubles them to 64. The size stays a power of two, as the mask requires.
    if (static_cast<uint32_t>(m_nCount + 1) * 2 > nSlots) {
        uint32_t const nNewSlots = nSlots ? nSlots * 2 : 32;
        // Cleared by writing, not by calloc: fresh pages are then faulted in once, not
        // first as shared zero pages for the reads and again for the writes.
        auto* pSlots = static_cast<uint32_t*>(std::malloc(nNewSlots * sizeof(uint32_t)));
        if (!pSlots)
            RUV::ThrowMemoryAllocateError();
        std::memset(pSlots, 0, nNewSlots * sizeof(uint32_t));
        uint32_t const nMask = nNewSlots - 1;
        for (int i = 0; i < m_nCount; ++i) {
            uint32_t n = m_pEntries[i].nHash & nMask;
            while (pSlots[n])
                n = (n + 1) & nMask;
            pSlots[n] = static_cast<uint32_t>(i + 1);
        }
        std::free(m_pSlots);
        m_pSlots = pSlots;
        m_nSlotMask = nMask;
        // The slot passed in belonged to the old table.
        nSlot = nHash & nMask;
        while (m_pSlots[nSlot])
            nSlot = (nSlot + 1) & nMask;
    }
    pUri->AddRef();
    m_pEntries[m_nCount] = SEntry{pUri, nHash, static_cast<uint32_t>(nUnits)};
    // The count after the increment is the new entry's index plus one, just the mark a slot needs.
    m_pSlots[nSlot] = static_cast<uint32_t>(++m_nCount);
    return pUri;
}

CUri* CUriPool::Find(unsigned short const* szText) const
{
    size_t const nUnits = ruv_wcslen(szText);
    uint32_t nSlot = 0;
    int const nEntry = Locate(szText, nUnits, HashText(szText, nUnits), &nSlot);
    return nEntry < 0 ? nullptr : m_pEntries[nEntry].pUri;
}

CUri* CUriPool::Store(CUri* pUri)
{
    // Covers a newly made URI: if it is invalid or its text is already pooled, it is dropped on
    // return and the caller gets null or the pooled one.
    RUV::CObjectPtr<CUri> hold(pUri);
    if (!pUri->IsValid() || !pUri->_GetString())
        return nullptr;
    return Import(pUri);
}

CUri* CUriPool::UriFromString(unsigned short const* szText)
{
    if (!szText)
        return nullptr;
    return UriFromString(szText, ruv_wcslen(szText), nullptr);
}

// nUnits must be the full length up to the terminator, because the fallback constructor reads to
// the end of the text. The lookup comes first, so a text already pooled builds no URI.
CUri* CUriPool::UriFromString(unsigned short const* szText, size_t nUnits, CUri* pPrefix)
{
    if (!szText)
        return nullptr;
    uint32_t const nHash = HashText(szText, nUnits);
    uint32_t nSlot = 0;
    int const nEntry = Locate(szText, nUnits, nHash, &nSlot);
    if (nEntry >= 0)
        return m_pEntries[nEntry].pUri;
    RUV::CObjectPtr<CUri> pUri;
    if (RUV::IsValidObject(pPrefix) && pPrefix->_GetString()) {
        size_t const nPrefix = ruv_wcslen(pPrefix->_GetString());
        if (nPrefix <= nUnits && std::memcmp(pPrefix->_GetString(), szText, nPrefix * sizeof(unsigned short)) == 0)
            pUri = CUri::Extending(pPrefix, nPrefix, szText, nUnits);
    }
    if (!pUri)
        pUri = new CUri(szText);
    if (!pUri->IsValid() || !pUri->_GetString())
        return nullptr;
    // Nothing has been inserted since Locate, so nSlot still holds.
    return Add(pUri.get(), nUnits, nHash, nSlot);
}

CUri* CUriPool::UriFromComponents(unsigned short const* szScheme, unsigned short const* szAuthority,
                                  unsigned short const* szPath, unsigned short const* szQuery,
                                  unsigned short const* szFragment)
{
    if (!szPath)
        return nullptr;
    // The joined text is the key, so the result may be split differently from the arguments: path
    // "a:b" without a scheme finds a pooled URI parsed as scheme "a" and path "b".
    return Store(new CUri(szScheme, szAuthority, szPath, szQuery, szFragment));
}

CUri* CUriPool::Get(CUri const* pUri) const
{
    if (!RUV::IsValidObject(pUri) || !pUri->_GetString())
        return nullptr;
    // Looks up by text, so the result may be another object than pUri.
    return Find(pUri->_GetString());
}

CUri* CUriPool::Import(CUri* pUri)
{
    if (!RUV::IsValidObject(pUri) || !pUri->_GetString())
        return nullptr;
    unsigned short const* szText = pUri->_GetString();
    size_t const nUnits = ruv_wcslen(szText);
    uint32_t const nHash = HashText(szText, nUnits);
    uint32_t nSlot = 0;
    int const nEntry = Locate(szText, nUnits, nHash, &nSlot);
    if (nEntry >= 0)
        return m_pEntries[nEntry].pUri;
    // On a miss pUri itself becomes the entry; on a hit it stays outside, so callers should go on
    // with the returned pointer.
    return Add(pUri, nUnits, nHash, nSlot);
}

CUri* CUriPool::Resolve(CUri const* pBase, CUri* pReference)
{
    if (!RUV::IsObjectAddress(pReference))
        return nullptr;
    // The reference comes back as it is, neither pooled nor cleared of dot segments.
    if (pBase == nullptr || !pReference->IsValid() || pReference->_GetScheme())
        return pReference;

    // A base that is no object or is invalid contributes no component.
    bool const bBase = RUV::IsValidObject(pBase);
    unsigned short const* szBaseScheme = bBase ? pBase->_GetScheme() : nullptr;
    unsigned short const* szBaseAuthority = bBase ? pBase->_GetAuthority() : nullptr;
    unsigned short const* szBasePath = bBase ? pBase->_GetPath() : nullptr;
    unsigned short const* szBaseQuery = bBase ? pBase->_GetQuery() : nullptr;

    unsigned short const* szRefPath = pReference->_GetPath();
    unsigned short const* szAuthority = nullptr;
    unsigned short const* szQuery = nullptr;
    unsigned short const* szPath = nullptr;
    unsigned short* szMerged = nullptr;

    if (pReference->_GetAuthority()) {
        szAuthority = pReference->_GetAuthority();
        szPath = szRefPath;
        szQuery = pReference->_GetQuery();
    } else {
        szAuthority = szBaseAuthority;
        if (!szRefPath || !*szRefPath) {
            // A reference such as "#f" keeps the base's path and query, while "?" replaces the
            // query with an empty one.
            szPath = szBasePath;
            szQuery = pReference->_GetQuery() ? pReference->_GetQuery() : szBaseQuery;
        } else {
            szQuery = pReference->_GetQuery();
            size_t const nRef = ruv_wcslen(szRefPath);
            size_t nPrefix = 0;
            bool bSlash = false;
            if (szRefPath[0] == '/') {
                nPrefix = 0;
            } else if (szBaseAuthority && szBasePath && !*szBasePath) {
                bSlash = true;
            } else if (szBasePath) {
                if (unsigned short const* pLast = ruv_wcsrchr(szBasePath, '/'))
                    nPrefix = static_cast<size_t>(pLast - szBasePath) + 1;
            }
            szMerged = static_cast<unsigned short*>(
                std::malloc((nPrefix + (bSlash ? 1 : 0) + nRef + 1) * sizeof(unsigned short)));
            if (!szMerged)
                return nullptr;
            unsigned short* p = szMerged;
            if (bSlash)
                *p++ = '/';
            if (nPrefix) {
                std::memcpy(p, szBasePath, nPrefix * sizeof(unsigned short));
                p += nPrefix;
            }
            std::memcpy(p, szRefPath, (nRef + 1) * sizeof(unsigned short));
            RemoveDotSegments(szMerged);
            szPath = szMerged;
        }
    }

    CUri* pResult = nullptr;
    // The path is null when the reference has an empty one and the base contributes none; the
    // result is then null.
    if (szPath) {
        unsigned short* szText =
            CUri::Concatenate(szBaseScheme, szAuthority, szPath, szQuery, pReference->_GetFragment());
        if (szText) {
            pResult = UriFromString(szText);
            std::free(szText);
        }
    }
    std::free(szMerged);
    return pResult;
}

} // namespace XML
