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
    // The object carries /Resources (a page, a form, a pattern). It stays locked while its
    // resources are examined, which ends the recursion through a form or pattern that
    // reaches itself again.
    bool IsTransparent(PDF::CObjectPtr const& pObject);

    // The number of XObjects whose results are cached.
    int GetCachedCount() const noexcept { return m_cache.GetCount(); }

private:
    bool IsXObjectTransparent(PDF::CObjectPtr const& pXObject);

    // 4-byte object numbers to 1 (opaque) or 2 (transparent).
    RUV::CBasicMap m_cache;
};

} // namespace RENDOC
