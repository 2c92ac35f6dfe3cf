// The predefined CMaps and CJK character collections: the records over the generated data
// (pdftables_cjk_*.cpp) and the lookups by name and by CID.
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <mutex>

namespace PDF {

namespace {

// One range over all 16-bit codes with first value 0, so code 0x1234 maps to 0 + (0x1234 - 0) =
// 0x1234. Both identity CMaps below point at it.
CCodeRange const kIdentityRange[1] = {{0x0000, 0xFFFF, 0}};

} // namespace

#define PDFTABLES_CJK_RECORDS
#include "pdftables_cjk.inc"
#undef PDFTABLES_CJK_RECORDS

// The upper bound of the binary search in GetCMap. It has to equal the number of rows in
// g_StandardCMap, or names at the end are missed or memory past the table is read.
int32_t const g_nStandardCMaps = 75;
int32_t const g_nOrderings = 4;
// Has neither ranges nor exceptions, so GetUnicodes finds no value for any CID of this ordering
// and returns 0.
COrdering const g_identity = {"Identity", nullptr, 0, nullptr, 0, nullptr};
CCJKTables g_cjk;

namespace {

CStandardCMap const kIdentityH = {"Identity-H", "Identity", nullptr, nullptr, 0, kIdentityRange, 1,
                                  nullptr,      0,          nullptr, 0,       false};
CStandardCMap const kIdentityV = {"Identity-V", "Identity", nullptr, nullptr, 0, kIdentityRange, 1,
                                  nullptr,      0,          nullptr, 0,       true};

// The range containing the key, or null.
CCodeRange const* FindRange(CCodeRange const* pRanges, int nRanges, unsigned nKey) noexcept
{
    // The ranges have to be ascending and disjoint; both ends are inclusive. With nRanges 0, hi
    // starts at -1 and the pointer is not read, so a null table is allowed.
    int lo = 0;
    int hi = nRanges - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        if (nKey < pRanges[mid].m_nFirst)
            hi = mid - 1;
        else if (nKey > pRanges[mid].m_nLast)
            lo = mid + 1;
        else
            return pRanges + mid;
    }
    return nullptr;
}

// The holder is filled once, whichever lookup comes first.
void LoadTables()
{
    // When several threads make the first lookup at once, one runs Load and the others wait here
    // until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { g_cjk.Load(); });
}

} // namespace

CCJKTables::~CCJKTables() = default;

void CCJKTables::Load() noexcept
{
    // Takes over pointers and counts only; the generated rows are not copied, so there is nothing
    // to free.
    m_nCMaps = g_nStandardCMaps;
    m_pCMaps = g_StandardCMap;
    m_nOrderings = g_nOrderings;
    m_pOrderings = g_Ordering;
}

CStandardCMap const* GetCMap(char const* szName)
{
    if (!szName)
        return nullptr;
    if (std::strcmp(szName, "Identity-H") == 0)
        return &kIdentityH;
    if (std::strcmp(szName, "Identity-V") == 0)
        return &kIdentityV;
    LoadTables();
    int lo = 0;
    int hi = g_nStandardCMaps - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        // The rows have to stand in strcmp order, bytewise and case-sensitive, for the halving to
        // find a name.
        int const c = std::strcmp(g_StandardCMap[mid].m_szName, szName);
        if (c == 0)
            return g_StandardCMap + mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

COrdering const* GetOrdering(char const* szOrdering)
{
    if (!szOrdering)
        return nullptr;
    if (std::strcmp(szOrdering, "Identity") == 0)
        return &g_identity;
    LoadTables();
    for (int i = 0; i < g_nOrderings; ++i) {
        if (std::strcmp(g_Ordering[i].m_szName, szOrdering) == 0)
            return g_Ordering + i;
    }
    return nullptr;
}

unsigned long GetUnicodes(COrdering const* pOrdering, unsigned short nCID, unsigned short* pBuffer,
                          unsigned long nCapacity)
{
    if (!pOrdering || !pBuffer)
        return 0;
    if (CCodeRange const* p = FindRange(pOrdering->m_pRanges, pOrdering->m_nRanges, nCID)) {
        // With a range starting at CID 100 and value 0x4E00, CID 105 gives 0x4E00 + 5 = 0x4E05.
        // The sum is not cut to 16 bits, so the test below sees one that runs past 0xFFFF.
        unsigned const u = p->m_nValue + (nCID - p->m_nFirst);
        // A result of 0, or of 0xFFFF and above, is not accepted; such a CID goes on to the
        // exceptions, like one outside the ranges.
        if (u >= 1 && u <= 0xFFFE && nCapacity > 0) {
            pBuffer[0] = static_cast<unsigned short>(u);
            return 1;
        }
    }
    unsigned long const n =
        GetException(pOrdering->m_pExceptions, pOrdering->m_nExceptions, pOrdering->m_pPool, nCID, pBuffer, nCapacity);
    if (n == 0)
        RUV_LOG_ERROR("Unicode for CID {:d} not found.", nCID);
    return n;
}

unsigned long GetException(CCodeRange const* pRanges, int nRanges, unsigned short const* pPool, unsigned short nKey,
                           unsigned short* pBuffer, unsigned long nCapacity)
{
    if (!pRanges || !pPool || nRanges <= 0)
        return 0;
    // In an exception range m_nValue is not a Unicode value but the offset of a zero-terminated
    // string in the pool.
    CCodeRange const* p = FindRange(pRanges, nRanges, nKey);
    if (!p)
        return 0;
    unsigned short const* pUnits = pPool + p->m_nValue;
    if (pUnits[0] == 0)
        return 0;
    unsigned long n = 0;
    for (; pUnits[n] != 0; ++n) {
        if (n == nCapacity || !pBuffer) {
            // Cut at the capacity; with no room at all nothing is written.
            RUV_LOG_ERROR("ToUnicode string overflow for CID {:d}.", nKey);
            return n;
        }
        pBuffer[n] = pUnits[n];
    }
    // Consecutive keys of a range count up the last unit, carrying into the unit before.
    unsigned const d = static_cast<unsigned>(nKey - p->m_nFirst);
    // The first key takes the pooled string as stored. For the key two further on, 0x0041 0x0301
    // becomes 0x0041 0x0303.
    if (d != 0) {
        for (unsigned long i = n; i-- > 0;) {
            unsigned const sum = pBuffer[i] + d;
            pBuffer[i] = static_cast<unsigned short>(sum);
            if (sum <= 0xFFFF)
                break;
        }
    }
    return n;
}

} // namespace PDF
