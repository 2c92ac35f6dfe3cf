// URIs as the network client holds them: 8-bit text split into scheme, authority, path,
// query and fragment (the split of RFC 3986 appendix B, an empty scheme accepted), and
// reference resolution against a base.
//
// The classes split and join text and resolve references; they never percent-encode or
// percent-decode and validate nothing: every part keeps the bytes it has in the text.
// Parsing never fails. The parts are public: who changes one calls Generate() when the
// text must follow.
#pragma once

#include <duzuru/core/ruvpath.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <optional>

namespace RUV {

// The authority of a URI: [userinfo@]host[:port]. Also used alone as the origin of a
// connection.
class CUriAuthority {
public:
    enum THostType : int {
        eIPLiteral = 0,   // begins with "["
        eIPv4Address = 1, // four dotted decimal parts of at most 255
        eRegisteredName = 2,
    };

    CUriAuthority() = default;
    // Stores the text (null counts as empty) and parses it.
    CUriAuthority(char const* szText);
    // Stores the parts (null counts as empty) and generates the text.
    CUriAuthority(char const* szHost, int nPort, char const* szUserInfo);

    // Replaces the text and parses it.
    CUriAuthority& operator=(char const* szText);
    // Replaces the text by nLength bytes of szText (npos: up to its terminator) and parses it.
    void Set(char const* szText, uint64_t nLength);

    // Derives host, port and user information from the text. The user information is
    // what precedes the first "@"; the host runs to the first ":" (a host that begins
    // with "[" runs past its "]" first, so an IPv6 literal keeps its colons); the port is
    // read after that ":" as strtol reads base 10 (0 when there are no digits).
    void Parse();
    // Derives the text from the parts: [userinfo@]host[:port], the port only when not 0.
    void Generate();
    // Empties host and user information and sets the port to 0; the text stays until
    // the next Generate().
    void Clear();
    // A port equal to nDefaultPort becomes 0, the host is lowercased (8-bit rule), and
    // the text is generated again. The user information is kept.
    void Normalize(int nDefaultPort);
    THostType GetHostType() const noexcept;

    // Whether the text or a part holds a carriage return or a line feed. Such an
    // authority must never reach a request or a log line: it would split the line.
    bool ContainsLineBreak() const noexcept;
    // The authority text without the user information: host and port only. This is
    // what error properties and log lines may carry.
    CBasicString<char> GetTextWithoutUserInfo() const;

    CBasicString<char> m_text;
    CBasicString<char> m_host;
    int32_t m_port = 0;
    // Empty means none.
    CBasicString<char> m_userInfo;
};

class CUri {
public:
    // Dot segments are removed with the rules of slash-separated paths: "." goes, ".."
    // takes the segment before it, in a relative path a ".." with nothing before it
    // stays, and a relative path that ends up empty becomes "./".
    using TPath = CSingleRootPath<char, (char)47>;
    using TOptionalText = std::optional<CBasicString<char>>;

    CUri() { Parse(); }
    // Stores the text exactly as passed in (null counts as empty) and parses it.
    CUri(char const* szText);
    // A null scheme, authority, query or fragment leaves that part absent, a null path
    // makes it empty; the authority text is parsed; then the text is generated.
    CUri(char const* szScheme, char const* szAuthority, char const* szPath, char const* szQuery,
         char const* szFragment);
    CUri(CUri const&) = default;
    CUri(CUri&&) noexcept = default;
    ~CUri() = default;

    // Replaces every part by a copy of the source's; a part absent there becomes absent.
    CUri& operator=(CUri const&) = default;
    CUri& operator=(CUri&&) noexcept = default;
    // Replaces the text and parses it.
    CUri& operator=(char const* szText);

    // Derives the parts from the text; a part the text does not hold becomes absent.
    void Parse();
    // Derives the text from the parts: scheme ":", "//" authority text, path, "?" query,
    // "#" fragment, each optional part only when present.
    void Generate();
    // Lowercases the scheme, normalises the authority (port nDefaultPort dropped, host
    // lowercased), makes an empty path "/" when bRootForEmptyPath, removes dot segments
    // from the path and generates the text.
    void Normalize(int nDefaultPort, bool bRootForEmptyPath);
    // Turns this reference into the URI it names relative to the base (RFC 3986 section
    // 5.2.2, except that a reference with a scheme or an authority keeps its path as
    // written). Always true.
    bool ResolveAgainstBase(CUri const& base);

    // Whether the text or any part holds a carriage return or a line feed. A request
    // for such a URI must be refused before anything is sent.
    bool ContainsLineBreak() const noexcept;
    // The text generated from the parts with the user information left out: the form
    // for error properties and log lines, which must not carry credentials.
    CBasicString<char> GetTextWithoutUserInfo() const;

    bool HasScheme() const noexcept { return m_scheme.has_value(); }
    bool HasAuthority() const noexcept { return m_authority.has_value(); }
    bool HasQuery() const noexcept { return m_query.has_value(); }
    bool HasFragment() const noexcept { return m_fragment.has_value(); }
    char const* GetText() const noexcept { return m_text.data(); }

    CBasicString<char> m_text;
    TOptionalText m_scheme;
    std::optional<CUriAuthority> m_authority;
    TPath m_path;
    TOptionalText m_query;
    TOptionalText m_fragment;
};

} // namespace RUV
