// Splitting texts into tokens and joining tokens into texts, with one quote unit whose
// doubling escapes it, and in-place helpers for std::string.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <string>

namespace RUV {

// Splits a text at delimiter units, forwards or from the end. Quotes are removed from the
// tokens, a doubled quote inside quotes stands for one, delimiters inside quotes belong to
// the token; n delimiters give n + 1 tokens (empty ones too unless bSkipEmpty). A quote
// left open ends the walk: WasFound() turns false with the partial token in GetToken().
//
//   for (CTokenizer<char> t(text, ','); t.WasFound(); t.FindNextToken()) use(t.GetToken());
template <class T>
class CTokenizer {
public:
    // A null text counts as empty; cQuote 0 means the text has no quoting. The first
    // token is searched at once.
    CTokenizer(T const* pText, CSlice<T const> delimiters, T cQuote = 0, bool bReverse = false,
               bool bSkipEmpty = false);
    CTokenizer(T const* pText, T cDelimiter, T cQuote = 0, bool bReverse = false, bool bSkipEmpty = false);
    // Every unit of the terminated text pDelimiters is a delimiter.
    CTokenizer(T const* pText, T const* pDelimiters, T cQuote = 0, bool bReverse = false,
               bool bSkipEmpty = false);
    ~CTokenizer() = default;

    CTokenizer(CTokenizer const&) = delete;
    CTokenizer& operator=(CTokenizer const&) = delete;

    // Searches the next token; answers (and remembers) whether there was one.
    bool FindNextToken();
    bool WasFound() const noexcept { return m_bFound; }
    // Valid until the next search or the tokenizer's end.
    T const* GetToken() const noexcept { return m_token.data(); }

    bool IsDelimiter(T unit) const noexcept;
    // Adds the unit to the token: behind it, or in front of it when reading backwards.
    void WriteChar(T unit);

private:
    void Start();

    CBasicString<T> m_text;
    CBuffer<T> m_delimiters;
    T m_cQuote;
    bool m_bReverse;
    bool m_bSkipEmpty;
    CBasicString<T> m_token;
    int64_t m_nPosition = 0;
    bool m_bFound = false;
    // The last unit examined was a delimiter outside quotes: one (empty) token follows.
    bool m_bPending = true;
};

// Joins tokens with a delimiter, quoting those that hold the delimiter or the quote unit
// (the quote then doubled); the inverse of CTokenizer.
template <class T>
class CConcatenator {
public:
    // cQuote 0 disables quoting. bReverse puts each new token in front; bSkipEmpty drops
    // null and empty tokens; bQuoteEmpty writes an empty token as two quote units.
    explicit CConcatenator(T cDelimiter, T cQuote = 0, bool bReverse = false, bool bSkipEmpty = false,
                           bool bQuoteEmpty = false) noexcept;

    // A null token counts as empty. Always true.
    bool AddToken(T const* pToken);
    CBasicString<T> const& GetString() const noexcept { return m_result; }

private:
    CBasicString<T> m_result;
    T m_cDelimiter;
    T m_cQuote;
    bool m_bReverse;
    bool m_bSkipEmpty;
    bool m_bQuoteEmpty;
    bool m_bFirst = true;
};

// In-place operations on std::string. White space here is what isspace() of the current
// locale says (space, tab, LF, VT, FF, CR by default), unlike CStringTraits.
namespace StringUtils {

void Trim(std::string& text);
void RemoveWhitespace(std::string& text);
// Lower-cases up to the first zero byte by the Windows-1252 rule of the runtime.
void ToLowercase(std::string& text);

} // namespace StringUtils

extern template class CTokenizer<char>;
extern template class CTokenizer<unsigned short>;
extern template class CConcatenator<char>;
extern template class CConcatenator<unsigned short>;

} // namespace RUV
