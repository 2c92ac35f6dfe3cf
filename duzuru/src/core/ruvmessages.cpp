#include <duzuru/core/ruvmessages.h>

#include <cstddef>
#include <iterator>

namespace RUV {
namespace {

// A UTF-16 text held as unsigned short units, built from a u"" literal while compiling so
// the table needs no start-up code.
template <std::size_t N>
struct CMessageText {
    unsigned short m_sz[N];

    consteval CMessageText(char16_t const (&sz)[N]) : m_sz{}
    {
        for (std::size_t i = 0; i < N; ++i)
            m_sz[i] = static_cast<unsigned short>(sz[i]);
    }
};

} // namespace
} // namespace RUV

#include "ruvmessages.inc"

namespace RUV {
namespace {

consteval bool IsStrictlyAscending()
{
    for (std::size_t i = 1; i < std::size(g_MessageMap); ++i)
        if (!(g_MessageMap[i - 1].m_code < g_MessageMap[i].m_code))
            return false;
    return true;
}

static_assert(std::size(g_MessageMap) == static_cast<std::size_t>(g_nMessageMap));
// The binary search relies on this; a bad data file fails the build, not a lookup.
static_assert(IsStrictlyAscending(), "message table must be sorted with unique codes");

} // namespace

unsigned short const* FindMessageTemplate(TPDFErrorCode code)
{
    std::int32_t low = 0;
    std::int32_t high = g_nMessageMap - 1;
    while (low <= high) {
        std::int32_t const middle = (low + high) >> 1;
        TPDFErrorCode const rowCode = g_MessageMap[middle].m_code;
        if (code < rowCode)
            high = middle - 1;
        else if (code > rowCode)
            low = middle + 1;
        else
            return g_MessageMap[middle].m_szText;
    }
    return nullptr;
}

} // namespace RUV
