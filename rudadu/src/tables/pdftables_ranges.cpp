/*
 * Keeps a map from 16-bit keys to 16-bit values as a list of inclusive ranges, in which the value
 * rises by one with the key. Add appends in order of arrival and, when asked to resolve, trims,
 * splits or removes earlier ranges so that the new one wins. Find is a binary search, so it needs
 * the list put in order by Sort or Simplify first. Two aids spare Add its linear scan: m_nMaxLast,
 * the highest last key, and m_held, a bitmap with one bit per key that is empty until a resolving
 * Add needs it. Touch brings both back in line after the list has been rewritten.
 */
#include <rudadu/tables/pdftables.h>

#include <algorithm>

namespace PDF {

namespace {

// The value of a key of a range, in 16-bit arithmetic.
inline uint16_t ValueAt(CCodeRange const& r, int nKey) noexcept
{
    // The cast wraps: with value 0xFFFF at the first key, the next key has value 0. A key below
    // m_nFirst works too, as the difference is a signed int.
    return static_cast<uint16_t>(r.m_nValue + (nKey - r.m_nFirst));
}

inline bool Overlap(CCodeRange const& a, CCodeRange const& b) noexcept
{
    // The ends are inclusive, so 5 to 9 and 9 to 12 overlap in key 9.
    return a.m_nFirst <= b.m_nLast && b.m_nFirst <= a.m_nLast;
}

// The later range maps its first key as the earlier one does.
inline bool Consistent(CCodeRange const& earlier, CCodeRange const& later) noexcept
{
    // Both ranges rise by one per key, so agreeing at one key means agreeing at every shared key.
    return later.m_nValue == ValueAt(earlier, later.m_nFirst);
}

inline bool Less(CCodeRange const& a, CCodeRange const& b) noexcept
{
    return a.m_nFirst != b.m_nFirst ? a.m_nFirst < b.m_nFirst : a.m_nLast < b.m_nLast;
}

} // namespace

// Returns false when the new range contradicted an earlier one; it has been entered all the same
// and the earlier one has given way. Without bResolve the result is true and overlaps may stay in
// the list.
bool CCodeRanges::Add(unsigned short nFirst, unsigned short nLast, unsigned short nValue, bool bResolve)
{
    std::size_t nIndex;
    bool bPushed = false;
    // Read before the maximum is raised below; afterwards it would include nLast, and the quick
    // exit could not be taken.
    int const nPreviousMax = m_nMaxLast;
    if (!m_entries.empty()) {
        CCodeRange& last = m_entries.back();
        int const nLength = last.m_nLast - last.m_nFirst + 1;
        // A range that continues the last entry extends it: after 10 to 12 with value 100, adding
        // 13 to 15 with value 103 leaves 10 to 15 with value 100.
        if (nFirst == last.m_nLast + 1 && nValue == static_cast<uint16_t>(last.m_nValue + nLength)) {
            last.m_nLast = nLast;
            nIndex = m_entries.size() - 1;
            m_nMaxLast = std::max<int>(m_nMaxLast, nLast);
            goto added;
        }
    }
    m_entries.push_back(CCodeRange{nFirst, nLast, nValue});
    nIndex = m_entries.size() - 1;
    m_nMaxLast = std::max<int>(m_nMaxLast, nLast);
    // Only an entry pushed here may be dropped again at the end; an extended one also carries
    // older keys.
    bPushed = true;
added:
    // Nothing before ends at or after the new keys, or no entry holds any of them: no
    // entry can conflict, and the scan (linear in the list) is not needed.
    if (!bResolve || nFirst > nPreviousMax) {
        if (!m_held.empty())
            Hold(nFirst, nLast);
        return true;
    }
    // The new entry is left out of the bitmap, or its own keys would look like a conflict. For the
    // same reason MayBeHeld is asked before Hold marks them.
    if (m_held.empty())
        HoldAll(nIndex);
    bool const bScan = MayBeHeld(nFirst, nLast);
    Hold(m_entries[nIndex].m_nFirst, m_entries[nIndex].m_nLast);
    if (!bScan)
        return true;
    bool bResult = true;
    bool bRepeated = false;
    for (std::size_t i = 0; i < nIndex;) {
        // A copy, read anew on each turn, because erasing and appending move the elements of the
        // vector.
        CCodeRange const p = m_entries[nIndex];
        CCodeRange& q = m_entries[i];
        if (!Overlap(q, p)) {
            ++i;
            continue;
        }
        if (Consistent(q, p)) {
            // A range that says again what one holds already adds nothing, and one that
            // holds another alike replaces it: ranges repeated without end keep the list
            // (and this scan) as short as the keys they map.
            if (q.m_nFirst <= p.m_nFirst && q.m_nLast >= p.m_nLast) {
                bRepeated = true;
            } else if (p.m_nFirst <= q.m_nFirst && p.m_nLast >= q.m_nLast) {
                // Erasing ahead of the new entry shifts it down by one, so nIndex follows, and i
                // stays to look at the element that moved up.
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
                --nIndex;
                continue;
            }
            ++i;
            continue;
        }
        bResult = false;
        if (q.m_nFirst >= p.m_nFirst && q.m_nLast <= p.m_nLast) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            --nIndex;
            continue;
        }
        if (q.m_nFirst < p.m_nFirst && q.m_nLast > p.m_nLast) {
            // With q 10 to 30 at value 100 and p 15 to 20, rest becomes 21 to 30 at value 111 and
            // q shrinks to 10 to 14. The rest goes behind nIndex, where this loop does not visit
            // it; it cannot overlap p.
            CCodeRange const rest{static_cast<uint16_t>(p.m_nLast + 1), q.m_nLast, ValueAt(q, p.m_nLast + 1)};
            q.m_nLast = static_cast<uint16_t>(p.m_nFirst - 1);
            m_entries.push_back(rest);
        } else if (q.m_nFirst < p.m_nFirst) {
            q.m_nLast = static_cast<uint16_t>(p.m_nFirst - 1);
        } else {
            // The value has to move before m_nFirst, from which ValueAt counts. With q 15 to 25 at
            // value 200 and p ending at 18, q becomes 19 to 25 at value 204.
            q.m_nValue = ValueAt(q, p.m_nLast + 1);
            q.m_nFirst = static_cast<uint16_t>(p.m_nLast + 1);
        }
        ++i;
    }
    // Nothing disagreed and an earlier range holds every key alike: the new one goes.
    if (bResult && bRepeated && bPushed)
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(nIndex));
    return bResult;
}

void CCodeRanges::Sort()
{
    // Stable, so ranges with the same bounds keep their order of arrival.
    std::stable_sort(m_entries.begin(), m_entries.end(), Less);
}

bool CCodeRanges::Simplify()
{
    Sort();
    bool bResult = true;
    std::size_t nKept = 0;
    // Compacts in place: each turn keeps at most one more entry, so writing does not overtake
    // reading.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        CCodeRange p = m_entries[i];
        if (nKept == 0) {
            m_entries[nKept++] = p;
            continue;
        }
        CCodeRange& k = m_entries[nKept - 1];
        if (p.m_nFirst <= k.m_nLast) {
            if (Consistent(k, p)) {
                // The maximum is needed because p may end inside k.
                k.m_nLast = std::max(k.m_nLast, p.m_nLast);
                continue;
            }
            bResult = false;
            // Unlike in Add, length decides here and not arrival: the shared keys go to the longer
            // range, and at equal length to the one already kept.
            if (k.m_nLast - k.m_nFirst < p.m_nLast - p.m_nFirst) {
                if (k.m_nFirst == p.m_nFirst) {
                    k = p;
                } else {
                    k.m_nLast = static_cast<uint16_t>(p.m_nFirst - 1);
                    m_entries[nKept++] = p;
                }
            } else if (p.m_nLast > k.m_nLast) {
                p.m_nValue = ValueAt(p, k.m_nLast + 1);
                p.m_nFirst = static_cast<uint16_t>(k.m_nLast + 1);
                m_entries[nKept++] = p;
            }
            continue;
        }
        // Neighbours whose values run on are joined, as Add does with its last entry.
        if (p.m_nFirst == k.m_nLast + 1 && p.m_nValue == ValueAt(k, k.m_nLast + 1)) {
            k.m_nLast = p.m_nLast;
            continue;
        }
        m_entries[nKept++] = p;
    }
    m_entries.resize(nKept);
    m_entries.shrink_to_fit();
    Touch();
    return bResult;
}

void CCodeRanges::Clear() noexcept
{
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<CCodeRange>().swap(m_entries);
    std::vector<uint64_t>().swap(m_held);
    // With -1, even a first range starting at key 0 lies above the maximum and is added without a
    // scan.
    m_nMaxLast = -1;
}

// Tests whole 64-bit words, masking the first and the last. Keys 70 to 130 touch bits 6 to 63 of
// word 1 and bits 0 to 2 of word 2. The bitmap has to be built already, as m_held is indexed
// without a check.
bool CCodeRanges::MayBeHeld(unsigned first, unsigned last) const noexcept
{
    for (unsigned w = first >> 6; w <= last >> 6; ++w) {
        uint64_t mask = ~uint64_t{0};
        if (w == first >> 6)
            mask &= ~uint64_t{0} << (first & 63);
        if (w == last >> 6)
            mask &= ~uint64_t{0} >> (63 - (last & 63));
        if (m_held[w] & mask)
            return true;
    }
    return false;
}

// Bits are set and not cleared again: keys that Add takes from an earlier range belong to the new
// one, so they stay held.
void CCodeRanges::Hold(unsigned first, unsigned last)
{
    for (unsigned w = first >> 6; w <= last >> 6; ++w) {
        uint64_t mask = ~uint64_t{0};
        if (w == first >> 6)
            mask &= ~uint64_t{0} << (first & 63);
        if (w == last >> 6)
            mask &= ~uint64_t{0} >> (63 - (last & 63));
        m_held[w] |= mask;
    }
}

void CCodeRanges::HoldAll(std::size_t nExcept)
{
    m_held.assign(65536 / 64, 0);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (i != nExcept)
            Hold(m_entries[i].m_nFirst, m_entries[i].m_nLast);
    }
}

CCodeRange const* CCodeRanges::Find(unsigned short nKey) const noexcept
{
    // Searches the half-open interval from nLow to nHigh. The pointer returned leads into the
    // vector and holds only until the list changes.
    std::size_t nLow = 0;
    std::size_t nHigh = m_entries.size();
    while (nLow < nHigh) {
        std::size_t const nMid = (nLow + nHigh) / 2;
        CCodeRange const& r = m_entries[nMid];
        if (nKey < r.m_nFirst)
            nHigh = nMid;
        else if (nKey > r.m_nLast)
            nLow = nMid + 1;
        else
            return &r;
    }
    return nullptr;
}

void CCodeRanges::Touch() noexcept
{
    // An empty bitmap counts as not built, so the next resolving Add that needs it fills it from
    // the current entries.
    std::vector<uint64_t>().swap(m_held);
    m_nMaxLast = -1;
    for (CCodeRange const& r : m_entries)
        m_nMaxLast = std::max<int>(m_nMaxLast, r.m_nLast);
}

} // namespace PDF
