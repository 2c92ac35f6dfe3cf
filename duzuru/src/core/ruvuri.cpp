/*
 * Splits a URI into scheme, authority, path, query and fragment, and joins such parts into text
 * again. Assigning text runs Parse, while building from parts runs Generate; code that changes
 * parts directly has to call Generate to bring m_text up to date. CUri joins its authority from
 * that object's m_text, so the authority must be regenerated first. Optional parts keep "absent"
 * apart from "present but empty".
 */
#include <duzuru/core/ruvuri.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace RUV {

namespace {

using TString = CBasicString<char>;
constexpr uint64_t npos = TString::npos;

bool HasLineBreak(char const* p, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        if (p[i] == '\r' || p[i] == '\n')
            return true;
    return false;
}

bool HasLineBreak(TString const& text) noexcept
{
    return HasLineBreak(text.data(), text.size());
}

bool HasLineBreak(CUri::TOptionalText const& text) noexcept
{
    return text && HasLineBreak(*text);
}

// Index of the first byte of the text at or after nStart that is one of the set, or the
// length.
uint64_t FindFirstOf(TString const& text, uint64_t nStart, char const* szSet) noexcept
{
    char const* p = text.data();
    uint64_t const n = text.size();
    // A zero byte is ruled out first, because strchr would find it as the terminator of the set
    // and report a match.
    for (uint64_t i = nStart; i < n; ++i)
        if (p[i] && std::strchr(szSet, p[i]))
            return i;
    return n;
}

// Accepts exactly four decimal parts of one to three digits, each at most 255, with nothing after
// them. Thus "1.2.3" fails for want of a fourth part, "1.2.3.4." fails the final length test, and
// leading zeros pass.
bool IsIPv4Address(TString const& host) noexcept
{
    char const* p = host.data();
    uint64_t const n = host.size();
    uint64_t i = 0;
    for (int nPart = 0; nPart < 4; ++nPart) {
        if (nPart > 0) {
            if (i >= n || p[i] != '.')
                return false;
            ++i;
        }
        int nDigits = 0;
        int nValue = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            // The limit of three digits also keeps nValue at 999 or less, so it cannot overflow.
            if (++nDigits > 3)
                return false;
            nValue = nValue * 10 + (p[i] - '0');
            ++i;
        }
        if (nDigits == 0 || nValue > 255)
            return false;
    }
    return i == n;
}

void AppendPort(TString& text, int32_t nPort)
{
    char buffer[16];
    int const nLength = std::snprintf(buffer, sizeof buffer, ":%d", static_cast<int>(nPort));
    text.Append(buffer, static_cast<uint64_t>(nLength));
}

} // namespace

// ---------------------------------------------------------------------------
// CUriAuthority

CUriAuthority::CUriAuthority(char const* szText) : m_text(szText)
{
    Parse();
}

CUriAuthority::CUriAuthority(char const* szHost, int nPort, char const* szUserInfo)
    : m_host(szHost), m_port(nPort), m_userInfo(szUserInfo)
{
    Generate();
}

CUriAuthority& CUriAuthority::operator=(char const* szText)
{
    m_text = szText;
    Parse();
    return *this;
}

// Takes a length because CUri::Parse hands over a slice from the middle of its text. A null
// pointer gives an empty authority.
void CUriAuthority::Set(char const* szText, uint64_t nLength)
{
    if (szText)
        m_text.Set(szText, nLength);
    else
        m_text.Clear();
    Parse();
}

void CUriAuthority::Parse()
{
    char const* p = m_text.data();
    uint64_t const n = m_text.size();

    uint64_t nRest = 0;
    uint64_t const nAt = m_text.Find('@');
    if (nAt != npos && nAt < n) {
        m_userInfo.Set(p, nAt);
        nRest = nAt + 1;
    } else {
        m_userInfo.Clear();
    }

    uint64_t nHostEnd = nRest;
    if (nRest < n && p[nRest] == '[') {
        // An IPv6 literal: its colons belong to the host. Without a closing bracket the
        // whole rest is the host and there is no port.
        uint64_t nClose = nRest;
        // For "[::1]:80" this stops at the bracket at 4, and the search for a colon goes on from
        // there to 5. The host keeps its brackets, which GetHostType relies on.
        while (nClose < n && p[nClose] != ']')
            ++nClose;
        nHostEnd = nClose;
    }
    while (nHostEnd < n && p[nHostEnd] != ':')
        ++nHostEnd;
    m_host.Set(p + nRest, nHostEnd - nRest);

    // Zero stands for no port. An empty port, as in "host:", also reads as zero, so Generate
    // leaves out the colon.
    m_port = 0;
    if (nHostEnd < n) {
        // The text is terminated, so strtol stops at its end at the latest.
        m_port = static_cast<int32_t>(std::strtol(p + nHostEnd + 1, nullptr, 10));
    }
}

// The result can differ from the text that was parsed: "@host" becomes "host", and a port of
// "0080" becomes "80".
void CUriAuthority::Generate()
{
    TString text;
    if (!m_userInfo.empty()) {
        text += m_userInfo;
        text += '@';
    }
    text += m_host;
    if (m_port != 0)
        AppendPort(text, m_port);
    m_text = std::move(text);
}

void CUriAuthority::Clear()
{
    m_host.Clear();
    m_userInfo.Clear();
    m_port = 0;
}

void CUriAuthority::Normalize(int nDefaultPort)
{
    // With a default of 80, "Example.COM:80" becomes "example.com". The case of the user info is
    // left alone, as it may matter there.
    if (m_port == nDefaultPort)
        m_port = 0;
    m_host.ToLower();
    Generate();
}

CUriAuthority::THostType CUriAuthority::GetHostType() const noexcept
{
    // The opening bracket alone decides; what is inside is not checked. An empty host counts as a
    // registered name.
    if (!m_host.empty() && m_host[0] == '[')
        return eIPLiteral;
    if (IsIPv4Address(m_host))
        return eIPv4Address;
    return eRegisteredName;
}

bool CUriAuthority::ContainsLineBreak() const noexcept
{
    // The parts are checked besides the text, because they can differ from it until Generate has
    // run.
    return HasLineBreak(m_text) || HasLineBreak(m_host) || HasLineBreak(m_userInfo);
}

CBasicString<char> CUriAuthority::GetTextWithoutUserInfo() const
{
    TString text(m_host);
    if (m_port != 0)
        AppendPort(text, m_port);
    return text;
}

// ---------------------------------------------------------------------------
// CUri

CUri::CUri(char const* szText) : m_text(szText)
{
    Parse();
}

CUri::CUri(char const* szScheme, char const* szAuthority, char const* szPath, char const* szQuery,
           char const* szFragment)
    : m_path(szPath)
{
    // A null pointer leaves the part out, while an empty string makes it present: an empty szQuery
    // still puts a '?' into the text.
    if (szScheme)
        m_scheme.emplace(szScheme);
    if (szAuthority)
        m_authority.emplace(szAuthority);
    if (szQuery)
        m_query.emplace(szQuery);
    if (szFragment)
        m_fragment.emplace(szFragment);
    Generate();
}

CUri& CUri::operator=(char const* szText)
{
    m_text = szText;
    Parse();
    return *this;
}

void CUri::Parse()
{
    char const* p = m_text.data();
    uint64_t const n = m_text.size();

    m_scheme.reset();
    m_authority.reset();
    m_query.reset();
    m_fragment.reset();

    uint64_t i = 0;
    // A colon ends a scheme only if no '/', '?' or '#' comes before it, so "a/b:c" is all path,
    // while "host:80" has the scheme "host".
    uint64_t const nFirst = FindFirstOf(m_text, 0, ":/?#");
    if (nFirst < n && p[nFirst] == ':') {
        m_scheme.emplace(p, nFirst);
        i = nFirst + 1;
    }

    if (i + 1 < n && p[i] == '/' && p[i + 1] == '/') {
        uint64_t const nEnd = FindFirstOf(m_text, i + 2, "/?#");
        m_authority.emplace();
        m_authority->Set(p + i + 2, nEnd - (i + 2));
        i = nEnd;
    }

    uint64_t const nPathEnd = FindFirstOf(m_text, i, "?#");
    // The slice is not terminated where the path ends, so a temporary string supplies a terminated
    // copy for the assignment.
    m_path = TString(p + i, nPathEnd - i).data();
    i = nPathEnd;

    if (i < n && p[i] == '?') {
        // Only '#' ends the query; a further '?' belongs to it. The fragment then takes all that
        // remains.
        uint64_t const nEnd = FindFirstOf(m_text, i + 1, "#");
        m_query.emplace(p + i + 1, nEnd - (i + 1));
        i = nEnd;
    }

    if (i < n && p[i] == '#')
        m_fragment.emplace(p + i + 1, n - (i + 1));
}

void CUri::Generate()
{
    TString text;
    if (m_scheme) {
        text += *m_scheme;
        text += ':';
    }
    if (m_authority) {
        text.Append("//", 2);
        text += m_authority->m_text;
    }
    text += m_path.GetString();
    if (m_query) {
        text += '?';
        text += *m_query;
    }
    if (m_fragment) {
        text += '#';
        text += *m_fragment;
    }
    m_text = std::move(text);
}

void CUri::Normalize(int nDefaultPort, bool bRootForEmptyPath)
{
    if (m_scheme)
        m_scheme->ToLower();
    // The authority rebuilds its own text here, which the Generate call at the end copies.
    if (m_authority)
        m_authority->Normalize(nDefaultPort);
    if (bRootForEmptyPath && m_path.GetLength() == 0)
        m_path = "/";
    m_path.Normalize();
    Generate();
}

bool CUri::ResolveAgainstBase(CUri const& base)
{
    if (m_scheme) {
        Generate();
        return true;
    }
    // From here on the reference is relative and takes over missing parts from the left until it
    // has one of its own. The fragment is not inherited.
    if (base.m_scheme)
        m_scheme = base.m_scheme;
    if (m_authority) {
        Generate();
        return true;
    }
    if (base.m_authority)
        m_authority = base.m_authority;

    if (m_path.GetLength() != 0) {
        // Below an authority an empty base path stands for the root.
        if (m_authority && !m_authority->m_text.empty() && base.m_path.GetLength() == 0)
            m_path.ResolveAgainst(TPath("/"));
        else
            m_path.ResolveAgainst(base.m_path);
    } else {
        m_path = base.m_path;
        if (!m_query)
            m_query = base.m_query;
    }
    Generate();
    return true;
}

bool CUri::ContainsLineBreak() const noexcept
{
    return HasLineBreak(m_text) || HasLineBreak(m_scheme) || (m_authority && m_authority->ContainsLineBreak()) ||
           HasLineBreak(m_path.GetString()) || HasLineBreak(m_query) || HasLineBreak(m_fragment);
}

CBasicString<char> CUri::GetTextWithoutUserInfo() const
{
    // Works on a copy, so this object keeps its user info. The authority's text is rebuilt before
    // the whole, which is joined from it.
    CUri copy(*this);
    if (copy.m_authority) {
        copy.m_authority->m_userInfo.Clear();
        copy.m_authority->Generate();
    }
    copy.Generate();
    // A member of a local object is not moved on return by itself, hence the explicit move.
    return std::move(copy.m_text);
}

} // namespace RUV
