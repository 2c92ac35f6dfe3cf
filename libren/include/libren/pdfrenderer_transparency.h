// Whether a page, form or pattern uses transparency anywhere in its resources: graphics
// states that make painting transparent, images with masks, and, recursively, forms and
// coloured tiling patterns. Only resource dictionaries are read, never content.
#pragma once

#include <duzuru/core/ruvmap.h>

namespace PDF {
class CObjectPtr;
} // namespace PDF

namespace RENDOC {

// Made fresh for each check by its caller; one thread. XObject results are kept by object
// number, so forms and images shared by several pages are examined once.
class CTransparencyChecker {
public:
    // Forms and patterns nested deeper than this are not examined (they count as opaque).
    static constexpr int c_nMaxDepth = 64;

    // The object carries /Resources (a page, a form, a pattern). It stays locked while its
    // resources are examined: a form or pattern reached again while locked is skipped,
    // which ends the recursion through resources that lead back to themselves.
    bool IsTransparent(PDF::CObjectPtr const& pObject);

    // The number of XObjects whose results are cached.
    int GetCachedCount() const noexcept { return m_cache.GetCount(); }

private:
    bool Check(PDF::CObjectPtr const& pObject, int nDepth);
    bool CheckPatterns(PDF::CObjectPtr const& pPatterns, int nDepth);
    bool CheckXObjects(PDF::CObjectPtr const& pXObjects, int nDepth);

    // 4-byte object numbers of XObjects to 1 (opaque) or 2 (transparent).
    RUV::CBasicMap m_cache;
    // The same for coloured patterns, so that patterns shared along many paths are examined
    // once too.
    RUV::CBasicMap m_patterns;
};

} // namespace RENDOC
