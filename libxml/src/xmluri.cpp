// URIs, the URI pool and the resolution of references.
#include <libxml/xmluri.h>

#include <duzuru/ruvcrtl.h>

#include <cstdlib>
#include <cstring>

namespace XML {

namespace {

bool IsOneOf(unsigned short c, char const* szSet)
{
    for (; *szSet; ++szSet)
        if (c == static_cast<unsigned char>(*szSet))
            return true;
    return false;
}

} // namespace

unsigned short* wcsndup(unsigned short const* szText, unsigned long n)
{
    if (n >= (static_cast<unsigned long>(-1) / sizeof(unsigned short)) - 1)
        return nullptr;
    auto* p = static_cast<unsigned short*>(std::calloc(n + 1, sizeof(unsigned short)));
    if (p && szText && n)
        std::memcpy(p, szText, n * sizeof(unsigned short));
    return p;
}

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
                w = back > 0 ? back - 1 : 0;
                bEndedOnDot = s[r] == 0;
                continue;
            }
        }
        s[w++] = s[r++];
        while (s[r] && s[r] != '/')
            s[w++] = s[r++];
    }
    if (bEndedOnDot)
        s[w++] = '/';
    s[w] = 0;
}

// ---------------------------------------------------------------------------
// CUri

CUri::SPart CUri::Whole(unsigned short const* sz)
{
    return sz ? SPart{sz, ruv_wcslen(sz)} : SPart{};
}

// All six texts share one heap block: a pooled URI costs one allocation, not six.
void CUri::Store(SPart const (&parts)[6])
{
    size_t nTotal = 0;
    for (SPart const& part : parts)
        if (part.p)
            nTotal += part.n + 1;
    auto* pBlock = static_cast<unsigned short*>(std::malloc(nTotal * sizeof(unsigned short)));
    if (!pBlock)
        return;
    m_pBlock = pBlock;
    unsigned short** const fields[6] = {&m_szString, &m_szScheme, &m_szAuthority, &m_szPath, &m_szQuery, &m_szFragment};
    for (int i = 0; i < 6; ++i) {
        if (!parts[i].p)
            continue;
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
    while (*q && !IsOneOf(*q, "/:?#"))
        ++q;
    if (*q == ':') {
        parts[1] = {p, static_cast<size_t>(q - p)};
        p = q + 1;
    }
    if (p[0] == '/' && p[1] == '/') {
        p += 2;
        q = p;
        while (*q && !IsOneOf(*q, "/?#"))
            ++q;
        parts[2] = {p, static_cast<size_t>(q - p)};
        p = q;
    }
    q = p;
    while (*q && *q != '?' && *q != '#')
        ++q;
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
    SPart const parts[6] = {Whole(szString), Whole(szScheme), Whole(szAuthority),
                            Whole(szPath),   Whole(szQuery),  Whole(szFragment)};
    Store(parts);
}

CUri::~CUri()
{
    std::free(m_pBlock);
}

bool CUri::OnIsValid() const
{
    return m_szPath != nullptr;
}

unsigned short* CUri::Concatenate(unsigned short const* szScheme, unsigned short const* szAuthority,
                                  unsigned short const* szPath, unsigned short const* szQuery,
                                  unsigned short const* szFragment)
{
    if (!szPath)
        return nullptr;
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

CUriPool::~CUriPool() = default;

bool CUriPool::OnIsValid() const
{
    return true;
}

CUri* CUriPool::Store(CUri* pUri)
{
    RUV::CObjectPtr<CUri> hold(pUri);
    if (!pUri->IsValid() || !pUri->_GetString())
        return nullptr;
    if (CUri* pExisting = m_map.GetEntry(pUri->_GetString()))
        return pExisting;
    m_map.AddEntry(pUri->_GetString(), pUri);
    return pUri;
}

CUri* CUriPool::UriFromString(unsigned short const* szText)
{
    if (!szText)
        return nullptr;
    if (CUri* pExisting = m_map.GetEntry(szText))
        return pExisting;
    // Known to be new: stored without a second lookup.
    RUV::CObjectPtr<CUri> pUri(new CUri(szText));
    if (!pUri->IsValid() || !pUri->_GetString())
        return nullptr;
    m_map.AddEntry(pUri->_GetString(), pUri);
    return pUri;
}

CUri* CUriPool::UriFromComponents(unsigned short const* szScheme, unsigned short const* szAuthority,
                                  unsigned short const* szPath, unsigned short const* szQuery,
                                  unsigned short const* szFragment)
{
    if (!szPath)
        return nullptr;
    return Store(new CUri(szScheme, szAuthority, szPath, szQuery, szFragment));
}

CUri* CUriPool::Get(CUri const* pUri) const
{
    if (!RUV::IsValidObject(pUri) || !pUri->_GetString())
        return nullptr;
    return m_map.GetEntry(pUri->_GetString());
}

CUri* CUriPool::Import(CUri* pUri)
{
    if (!RUV::IsValidObject(pUri) || !pUri->_GetString())
        return nullptr;
    if (CUri* pExisting = m_map.GetEntry(pUri->_GetString()))
        return pExisting;
    m_map.AddEntry(pUri->_GetString(), pUri);
    return pUri;
}

CUri* CUriPool::Resolve(CUri const* pBase, CUri* pReference)
{
    if (!RUV::IsObjectAddress(pReference))
        return nullptr;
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
