/*
 * Converts rectangles, matrices and dates from PDF objects to plain values and back into newly
 * made objects. A matrix array of the wrong shape gives the identity, and a date that cannot be
 * read becomes the invalid date, so callers get no error from an assignment. The page set works
 * apart from these: it parses a text such as "1-3,7,odd" into ranges and word flags, which are
 * then consulted for single pages.
 */
#include <rudadu/document/pdfvaluetypes.h>

#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvstringutils.h>

#include <climits>
#include <cstring>

namespace PDF {

CRect const CRect::Null;
CTransformMatrix const CTransformMatrix::Identity;

// ---------------------------------------------------------------------------------------
// Rectangles and matrices

CRect::CRect(double dX1, double dY1, double dX2, double dY2) noexcept : RUV::CRect(dX1, dY1, dX2, dY2)
{
    Normalize();
}

// The array order is left, bottom, right, top. PDF lets a rectangle name any two opposite corners,
// so Normalize has to run after all four sides are set.
CRect& CRect::operator=(CObjectPtr const& pArray) noexcept
{
    left = pArray->GetAt(0)->GetRealValue();
    bottom = pArray->GetAt(1)->GetRealValue();
    right = pArray->GetAt(2)->GetRealValue();
    top = pArray->GetAt(3)->GetRealValue();
    Normalize();
    return *this;
}

// Takes the sides as they are; Normalize is not called on this path.
CRect& CRect::operator=(RUV::CRect const& rect) noexcept
{
    RUV::CRect::operator=(rect);
    return *this;
}

namespace {

CObjectPtr RealArray(double const* pValues, int nCount)
{
    CObjectPtr const pArray(new CArrayObject());
    for (int i = 0; i < nCount; ++i)
        pArray->Add(CObjectPtr(new CRealObject(pValues[i])));
    return pArray;
}

} // namespace

CRect::operator CObjectPtr() const
{
    double const values[4] = {left, bottom, right, top};
    return RealArray(values, 4);
}

CTransformMatrix& CTransformMatrix::operator=(CObjectPtr const& pArray) noexcept
{
    // Starting from the identity gives every rejected array a usable result, and an element that
    // fails the address check below keeps its identity value, such as 1 for a and d.
    RUV::CTransformMatrix::operator=(RUV::CTransformMatrix::Identity);
    if (!pArray->IsArray() || pArray->GetSize() != 6)
        return *this;
    double* const apFields[6] = {&a, &b, &c, &d, &e, &f};
    for (int i = 0; i < 6; ++i) {
        CObjectPtr const pElement = pArray->GetAt(i);
        if (RUV::IsObjectAddress(pElement.get()))
            *apFields[i] = pElement->GetRealValue();
    }
    return *this;
}

CTransformMatrix::operator CObjectPtr() const
{
    double const values[6] = {a, b, c, d, e, f};
    return RealArray(values, 6);
}

// ---------------------------------------------------------------------------------------
// Dates

namespace {

// What is read of a date string: the bytes up to a zero byte, at most this many.
constexpr int c_nMaxDateText = 39;
// Room for the longest date written, with its terminator.
constexpr int c_nDateBuffer = 40;

} // namespace

CDate& CDate::operator=(CString const& text) noexcept
{
    SetInvalid();
    // One zeroed byte more than can be copied, so the text stays terminated even when 39 bytes or
    // more arrive.
    char szText[c_nMaxDateText + 1] = {};
    int const nLength = text.GetLength() < c_nMaxDateText ? text.GetLength() : c_nMaxDateText;
    if (nLength > 0)
        std::memcpy(szText, text.GetData(), static_cast<size_t>(nLength));
    if (!Set<char>(szText, eDatePDF))
        SetInvalid();
    return *this;
}

CDate& CDate::operator=(CObjectPtr const& pObject) noexcept
{
    if (pObject->IsString())
        return *this = pObject->GetStringValue();
    SetInvalid();
    return *this;
}

CDate::operator CString() const
{
    char szText[c_nDateBuffer] = {};
    ToString<char>(szText, sizeof szText, eDatePDF);
    return CString(szText);
}

CDate::operator CObjectPtr() const
{
    return CObjectPtr(new CStringObject(static_cast<CString>(*this)));
}

// ---------------------------------------------------------------------------------------
// Page sets

namespace {

// Looks for the word anywhere in the text, not just as a whole token. The comparison cannot run
// past the end, because the terminating zero never equals a letter of the word.
template <class C>
bool Contains(C const* szText, char const* szWord)
{
    size_t const nWord = std::strlen(szWord);
    for (C const* p = szText; *p; ++p) {
        size_t i = 0;
        while (i < nWord && p[i] == static_cast<C>(static_cast<unsigned char>(szWord[i])))
            ++i;
        if (i == nWord)
            return true;
    }
    return false;
}

} // namespace

// Each comma-separated token is a page, a range or words. Results are added to what the set
// already holds, and a false return keeps what earlier tokens added: "3,5-2" fails but leaves page
// 3 in the set.
template <class C>
bool CPageSet::Parse(C const* szText)
{
    if (!szText)
        return false;
    C const comma = static_cast<C>(',');
    for (RUV::CTokenizer<C> tokens(szText, comma); tokens.WasFound(); tokens.FindNextToken()) {
        C const* const szToken = tokens.GetToken();
        long long nFirst = 0;
        long long nSecond = 0;
        bool bDash = false;
        bool bSecond = false;
        C const* p = szToken;
        for (;;) {
            // A negative char turns into a very large unsigned value here, so it is neither blank
            // nor digit and ends the number scan.
            unsigned const c = static_cast<unsigned>(*p);
            if (c >= 1 && c <= 32) {
                ++p;
                continue;
            }
            if (c >= '0' && c <= '9') {
                long long n = 0;
                while (static_cast<unsigned>(*p) >= '0' && static_cast<unsigned>(*p) <= '9') {
                    n = n * 10 + (static_cast<unsigned>(*p) - '0');
                    // Tested after each digit, so n never exceeds INT_MAX before the next
                    // multiplication and long long cannot overflow.
                    if (n > INT_MAX)
                        return false;
                    ++p;
                }
                // 0 counts as no number.
                if (n == 0)
                    continue;
                // A second number needs a dash before it and a third is refused: "3-5" passes, "3
                // 5" and "3-5 7" fail.
                if (nFirst == 0 && !bDash) {
                    nFirst = n;
                } else if (bDash && !bSecond) {
                    nSecond = n;
                    bSecond = true;
                } else {
                    return false;
                }
                continue;
            }
            if (c == '-') {
                // A dash must follow a number other than 0, so "-5" and "0-5" fail, as does a
                // second dash.
                if (nFirst == 0 || bDash)
                    return false;
                bDash = true;
                ++p;
                continue;
            }
            break;
        }
        // A token with a page number is settled here, and text after the number is ignored: "4x"
        // adds page 4. An open range such as "3-" and a falling one such as "5-2" fail.
        if (nFirst != 0) {
            if (!bDash) {
                AddRange(static_cast<int>(nFirst), static_cast<int>(nFirst));
            } else {
                if (!bSecond || nSecond < nFirst)
                    return false;
                AddRange(static_cast<int>(nFirst), static_cast<int>(nSecond));
            }
            continue;
        }
        C const* szWords = szToken;
        while (static_cast<unsigned>(*szWords) >= 1 && static_cast<unsigned>(*szWords) <= 32)
            ++szWords;
        // The longer word is tested first because "not_first" also contains "first"; the same
        // holds for "not_last". A token with no known word changes nothing and is no error.
        if (Contains(szWords, "not_first"))
            m_nWords |= eNotFirst;
        else if (Contains(szWords, "first"))
            m_nWords |= eFirst;
        if (Contains(szWords, "not_last"))
            m_nWords |= eNotLast;
        else if (Contains(szWords, "last"))
            m_nWords |= eLast;
        if (Contains(szWords, "even"))
            m_nWords |= eEven;
        if (Contains(szWords, "odd"))
            m_nWords |= eOdd;
        if (Contains(szWords, "all"))
            m_nWords |= eEven | eOdd;
    }
    return true;
}

bool CPageSet::ParseSet(char const* szText)
{
    return Parse(szText);
}

bool CPageSet::ParseSet(unsigned short const* szText)
{
    return Parse(szText);
}

// The count is kept in step with the vector because IsInSet loops by it.
void CPageSet::AddRange(int nFirst, int nLast)
{
    m_ranges.push_back(SRange{nFirst, nLast});
    m_nRanges = static_cast<int>(m_ranges.size());
}

bool CPageSet::IsInSet(int nPage, CDocument* pDocument) const
{
    // The words for the first page go before everything else: with "not_first,odd" page 1 is out
    // although it is odd, and page 3 is in.
    if (nPage == 1) {
        if (m_nWords & eFirst)
            return true;
        if (m_nWords & eNotFirst)
            return false;
    }
    // The page count is fetched only when a word for the last page needs it. Without a document it
    // is 0, so no page from 1 up is taken as the last.
    if (m_nWords & (eLast | eNotLast)) {
        int const nCount = pDocument ? pDocument->GetPageCount() : 0;
        if (nPage == nCount)
            return (m_nWords & eLast) != 0;
    }
    if ((nPage % 2 == 0 && (m_nWords & eEven)) || (nPage % 2 != 0 && (m_nWords & eOdd)))
        return true;
    for (int i = 0; i < m_nRanges; ++i)
        if (m_ranges[static_cast<uint64_t>(i)].nFirst <= nPage && nPage <= m_ranges[static_cast<uint64_t>(i)].nLast)
            return true;
    return false;
}

} // namespace PDF
