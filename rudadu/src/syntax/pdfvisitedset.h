// The set of objects a walk over a linked structure (tree kids, order arrays) has met,
// so that shared and looping links are followed once. Small walks stay in a short
// array; large ones move to a hash set.
#pragma once

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace PDF {

class CObject;

class CVisitedSet {
public:
    // False when the object was met before.
    bool Insert(CObject const* p)
    {
        if (m_set.empty()) {
            if (std::find(m_small.begin(), m_small.end(), p) != m_small.end())
                return false;
            if (m_small.size() < c_nSmall) {
                m_small.push_back(p);
                return true;
            }
            m_set.insert(m_small.begin(), m_small.end());
        }
        return m_set.insert(p).second;
    }
    bool Contains(CObject const* p) const
    {
        return m_set.empty() ? std::find(m_small.begin(), m_small.end(), p) != m_small.end() : m_set.count(p) > 0;
    }

private:
    static constexpr size_t c_nSmall = 32;
    std::vector<CObject const*> m_small;
    std::unordered_set<CObject const*> m_set;
};

} // namespace PDF
