// The base of every object the renderer caches, and the string-keyed cache that owns them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace RENDOC {

// Surfaces, regions, colour transforms, fonts, glyphs and rasterizers derive from it, so a
// cache can own and destroy any of them.
class IResource {
public:
    virtual ~IResource() = default;

protected:
    IResource() noexcept = default;
    IResource(IResource const&) noexcept = default;
    IResource& operator=(IResource const&) noexcept = default;
};

// Owns every resource stored in it until it is replaced or the cache is cleared; no
// eviction and no size limit.
class CResources {
public:
    CResources();
    ~CResources();
    CResources(CResources const&) = delete;
    CResources& operator=(CResources const&) = delete;

    // Lookup only: null for an absent key, and no entry is made.
    IResource const* GetResource(std::string_view key) const noexcept;
    IResource* GetResource(std::string_view key) noexcept;
    // Takes ownership of pResource (null is stored as null). A resource stored earlier under
    // the key is destroyed once the new one has its place; when the entry cannot be made,
    // pResource is destroyed before the out-of-memory exception goes on.
    void AddResource(std::string_view key, IResource* pResource);
    // Destroys every stored resource and empties the map.
    void Clear() noexcept;

    size_t GetCount() const noexcept { return m_map.size(); }

private:
    struct CHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, IResource*, CHash, std::equal_to<>> m_map;
};

} // namespace RENDOC
