// The built-in encoding of a Type 1 program read from the clear-text part of its font
// file: the part before "eexec" holds the font dictionary's Encoding, so the encrypted
// part (the glyphs) need not be decrypted and interpreted to learn the names of the
// codes. Only the forms font writers use are read: "/Encoding StandardEncoding def", and
// "/Encoding 256 array", optionally filled with .notdef by the usual for loop, then
// "dup code /name put" entries up to "readonly def" or "def". Anything else leaves the
// answer to the program.
#include <rudadu/font/pdffont.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

// The clear text is a few kilobytes; a file whose part before "eexec" is longer than
// this is read through the program.
constexpr size_t c_nMaxClearText = 1 << 18;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// The tokens of PostScript text without strings or procedures' meaning: names keep their
// slash, braces are tokens of their own, comments are skipped.
class CTokens {
public:
    CTokens(char const* p, size_t n) : m_p(p), m_pEnd(p + n) {}

    // The next token, empty at the end.
    std::string Next()
    {
        for (;;) {
            while (m_p < m_pEnd && IsSpace(*m_p))
                ++m_p;
            if (m_p < m_pEnd && *m_p == '%') {
                while (m_p < m_pEnd && *m_p != '\n' && *m_p != '\r')
                    ++m_p;
                continue;
            }
            break;
        }
        if (m_p >= m_pEnd)
            return std::string();
        char const* const pStart = m_p;
        if (*m_p == '{' || *m_p == '}' || *m_p == '[' || *m_p == ']') {
            ++m_p;
            return std::string(pStart, 1);
        }
        if (*m_p == '/')
            ++m_p;
        while (m_p < m_pEnd && !IsSpace(*m_p) && !IsDelimiter(*m_p))
            ++m_p;
        if (m_p == pStart)
            ++m_p; // a delimiter this reader does not take apart
        return std::string(pStart, static_cast<size_t>(m_p - pStart));
    }

private:
    char const* m_p;
    char const* m_pEnd;
};

// A decimal code 0 to 255, else -1.
int TokenCode(std::string const& token)
{
    if (token.empty() || token.size() > 3)
        return -1;
    int n = 0;
    for (char const c : token) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n <= 255 ? n : -1;
}

// The names of the encoding of the clear text, false for a form not read here.
bool ReadEncoding(char const* p, size_t n, std::vector<std::string>& names)
{
    CTokens tokens(p, n);
    std::string token;
    do {
        token = tokens.Next();
        if (token.empty() || token == "eexec")
            return false;
    } while (token != "/Encoding");
    names.assign(256, std::string());
    token = tokens.Next();
    if (token == "StandardEncoding") {
        if (tokens.Next() != "def")
            return false;
        for (int code = 0; code < 256; ++code)
            names[static_cast<size_t>(code)] = g_szGlyph[g_iStandardEncoding[code]];
        return true;
    }
    if (token != "256" || tokens.Next() != "array")
        return false;
    token = tokens.Next();
    if (token == "0") {
        // 0 1 255 {1 index exch /.notdef put} for
        for (char const* sz : {"1", "255", "{", "1", "index", "exch", "/.notdef", "put", "}", "for"})
            if (tokens.Next() != sz)
                return false;
        // The codes it fills stay unnamed, as the program reader leaves them.
        token = tokens.Next();
    }
    for (;;) {
        if (token == "def")
            return true;
        if (token == "readonly")
            return tokens.Next() == "def";
        if (token != "dup")
            return false;
        int const code = TokenCode(tokens.Next());
        std::string const name = tokens.Next();
        if (code < 0 || name.size() < 2 || name[0] != '/' || tokens.Next() != "put")
            return false;
        names[static_cast<size_t>(code)] = name.substr(1);
        token = tokens.Next();
    }
}

} // namespace

char const* const* CFontFile::GetClearTextEncoding()
{
    if (m_bClearTextRead)
        return m_clearTextEncoding.empty() ? nullptr : m_clearTextEncoding.data();
    m_bClearTextRead = true;
    // A Type 1 font file: Length2 (the encrypted part) and no Subtype (that of a
    // FontFile3 stream); the clear text starts with "%!".
    if (!(*this)->GetEntry("Length2")->IsInteger() || (*this)->GetEntry("Subtype")->GetName())
        return nullptr;
    CByteStreamPtr pData = (*this)->GetDecodedStream();
    if (!RUV::IsObjectAddress(pData.get())) {
        // A bare stream (made in memory, without filters): its bytes from the start.
        pData = CByteStreamPtr((*this)->GetStream());
        if (!RUV::IsObjectAddress(pData.get()) || !pData->Reset())
            return nullptr;
    }
    std::string text;
    char buffer[4096];
    while (text.size() < c_nMaxClearText) {
        uint64_t const nRead = pData->Read(reinterpret_cast<unsigned char*>(buffer), sizeof buffer);
        if (nRead == 0)
            break;
        size_t const nFrom = text.size() > 5 ? text.size() - 5 : 0;
        text.append(buffer, static_cast<size_t>(nRead));
        if (text.find("eexec", nFrom) != std::string::npos)
            break;
    }
    if (text.size() < 2 || text[0] != '%' || text[1] != '!')
        return nullptr;
    size_t const nEexec = text.find("eexec");
    if (nEexec == std::string::npos)
        return nullptr;
    if (!ReadEncoding(text.data(), nEexec + 5, m_clearTextNames))
        return nullptr;
    m_clearTextEncoding.resize(256);
    for (size_t code = 0; code < 256; ++code)
        m_clearTextEncoding[code] = m_clearTextNames[code].c_str();
    return m_clearTextEncoding.data();
}

} // namespace PDF
