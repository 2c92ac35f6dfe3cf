// Tokenizer, concatenator and the std::string helpers.
#include <duzuru/core/ruvstringutils.h>

#include <duzuru/core/ruvcrtl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace RUV {

namespace {

template <class T>
inline uint64_t TextLength(T const* p) noexcept
{
    if constexpr (std::is_same_v<T, char>)
        return p ? std::strlen(p) : 0;
    else
        return ruv_wcslen(p);
}

} // namespace

// ---------------------------------------------------------------------------
// CTokenizer

template <class T>
CTokenizer<T>::CTokenizer(T const* pText, CSlice<T const> delimiters, T cQuote, bool bReverse, bool bSkipEmpty)
    : m_text(pText), m_delimiters(delimiters), m_cQuote(cQuote), m_bReverse(bReverse), m_bSkipEmpty(bSkipEmpty)
{
    Start();
}

template <class T>
CTokenizer<T>::CTokenizer(T const* pText, T cDelimiter, T cQuote, bool bReverse, bool bSkipEmpty)
    : m_text(pText), m_delimiters(CSlice<T const>(&cDelimiter, 1)), m_cQuote(cQuote), m_bReverse(bReverse),
      m_bSkipEmpty(bSkipEmpty)
{
    Start();
}

template <class T>
CTokenizer<T>::CTokenizer(T const* pText, T const* pDelimiters, T cQuote, bool bReverse, bool bSkipEmpty)
    : m_text(pText), m_delimiters(CSlice<T const>(pDelimiters, TextLength(pDelimiters))), m_cQuote(cQuote),
      m_bReverse(bReverse), m_bSkipEmpty(bSkipEmpty)
{
    Start();
}

template <class T>
void CTokenizer<T>::Start()
{
    m_nPosition = m_bReverse ? static_cast<int64_t>(m_text.size()) - 1 : 0;
    m_bFound = false;
    m_bPending = true;
    FindNextToken();
}

template <class T>
bool CTokenizer<T>::IsDelimiter(T unit) const noexcept
{
    for (T d : m_delimiters) {
        if (d == unit)
            return true;
    }
    return false;
}

template <class T>
void CTokenizer<T>::WriteChar(T unit)
{
    if (m_bReverse)
        m_token.Prepend(unit);
    else
        m_token += unit;
}

template <class T>
bool CTokenizer<T>::FindNextToken()
{
    enum TMode { eStart, eUnquoted, eQuoted, eAfterQuote };

    m_token.AdjustLength(0);
    int64_t const nEnd = m_bReverse ? -1 : static_cast<int64_t>(m_text.size());
    int64_t const nStep = m_bReverse ? -1 : 1;
    if (m_bPending && m_nPosition == nEnd) {
        m_bPending = false;
        m_bFound = !m_bSkipEmpty;
        return m_bFound;
    }

    // Units are collected in scan order; a backward scan turns the token round at the end.
    auto finish = [this](bool bFound) {
        if (m_bReverse) {
            T* p = m_token.data();
            std::reverse(p, p + m_token.size());
        }
        m_bFound = bFound;
        return bFound;
    };

    T const* pText = m_text.data();
    bool const bHaveDelimiters = !m_delimiters.empty();
    bool const bQuoting = m_cQuote != 0;
    TMode eMode = eStart;
    while (m_nPosition != nEnd) {
        T const c = pText[m_nPosition];
        m_nPosition += nStep;
        bool const bDelimiter = bHaveDelimiters && IsDelimiter(c);
        m_bPending = bDelimiter && eMode != eQuoted;
        bool const bQuote = bQuoting && c == m_cQuote;
        switch (eMode) {
        case eStart:
            if (bDelimiter) {
                if (!m_bSkipEmpty)
                    return finish(true);
                // An empty token is dropped; the scan goes on from here.
            } else if (bQuote) {
                eMode = eQuoted;
            } else {
                m_token += c;
                eMode = eUnquoted;
            }
            break;
        case eUnquoted:
            if (bDelimiter)
                return finish(true);
            if (bQuote)
                eMode = eQuoted;
            else
                m_token += c;
            break;
        case eQuoted:
            if (bQuote)
                eMode = eAfterQuote;
            else
                m_token += c;
            break;
        case eAfterQuote:
            if (bDelimiter)
                return finish(true);
            m_token += c;
            eMode = bQuote ? eQuoted : eUnquoted;
            break;
        }
    }
    // The end came before a delimiter: an open quote or nothing taken gives no token.
    return finish(eMode == eUnquoted || eMode == eAfterQuote);
}

// ---------------------------------------------------------------------------
// CConcatenator

template <class T>
CConcatenator<T>::CConcatenator(T cDelimiter, T cQuote, bool bReverse, bool bSkipEmpty, bool bQuoteEmpty) noexcept
    : m_cDelimiter(cDelimiter), m_cQuote(cQuote), m_bReverse(bReverse), m_bSkipEmpty(bSkipEmpty),
      m_bQuoteEmpty(bQuoteEmpty)
{
}

template <class T>
bool CConcatenator<T>::AddToken(T const* pToken)
{
    static T const kEmpty = 0;
    uint64_t const nLength = TextLength(pToken);
    if (nLength == 0) {
        if (m_bSkipEmpty)
            return true;
        pToken = &kEmpty;
    }
    bool bEscaped = false;
    bool bEnclosed = false;
    uint64_t nQuotes = 0;
    if (m_cQuote != 0) {
        bool bHasDelimiter = false;
        for (uint64_t i = 0; i < nLength; ++i) {
            if (pToken[i] == m_cQuote)
                ++nQuotes;
            else if (pToken[i] == m_cDelimiter)
                bHasDelimiter = true;
        }
        bEscaped = nQuotes != 0;
        bEnclosed = bEscaped || bHasDelimiter || (nLength == 0 && m_bQuoteEmpty);
    }

    // The token as it stands in the result: opening quote, token, closing quote.
    CBasicString<T> field(nLength + nQuotes + 2);
    if (bEnclosed)
        field += m_cQuote;
    if (bEscaped) {
        for (uint64_t i = 0; i < nLength; ++i) {
            field += pToken[i];
            if (pToken[i] == m_cQuote)
                field += m_cQuote;
        }
    } else {
        field.Append(pToken, nLength);
    }
    if (bEnclosed)
        field += m_cQuote;

    if (m_bReverse) {
        // The result's length decides, so a first token that left it empty gets no
        // delimiter after it.
        if (!m_result.empty())
            m_result.Prepend(m_cDelimiter);
        m_result.Prepend(field.data(), field.size());
    } else {
        if (!m_bFirst)
            m_result += m_cDelimiter;
        m_result += field;
    }
    m_bFirst = false;
    return true;
}

// ---------------------------------------------------------------------------
// StringUtils

namespace StringUtils {

namespace {

inline bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

void Trim(std::string& text)
{
    std::size_t nEnd = text.size();
    while (nEnd > 0 && IsSpace(text[nEnd - 1]))
        --nEnd;
    std::size_t nStart = 0;
    while (nStart < nEnd && IsSpace(text[nStart]))
        ++nStart;
    text.erase(nEnd);
    text.erase(0, nStart);
}

void RemoveWhitespace(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), IsSpace), text.end());
}

void ToLowercase(std::string& text)
{
    for (char& c : text) {
        if (c == 0)
            break;
        c = static_cast<char>(ruv_tolower1252(static_cast<unsigned char>(c)));
    }
}

} // namespace StringUtils

template class CTokenizer<char>;
template class CTokenizer<unsigned short>;
template class CConcatenator<char>;
template class CConcatenator<unsigned short>;

} // namespace RUV
