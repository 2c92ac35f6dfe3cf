// The resource cache.
#include <libren/renresources.h>

#include <memory>

namespace RENDOC {

// Maps string keys to resources the cache owns: each is deleted when AddResource puts another
// under its key, or by Clear, which the destructor also runs. Lookups lend the pointer, or give
// null for an unknown key.
CResources::CResources() = default;

CResources::~CResources()
{
    Clear();
}

IResource const* CResources::GetResource(std::string_view key) const noexcept
{
    auto const it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
}

IResource* CResources::GetResource(std::string_view key) noexcept
{
    auto const it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
}

void CResources::AddResource(std::string_view key, IResource* pResource)
{
    // Owned from the start, so the new resource is deleted if emplace throws.
    std::unique_ptr<IResource> owned(pResource);
    auto it = m_map.find(key);
    if (it == m_map.end())
        it = m_map.emplace(std::string(key), nullptr).first;
    // The old resource goes only once the new one has its place.
    std::unique_ptr<IResource> old(it->second);
    it->second = owned.release();
}

void CResources::Clear() noexcept
{
    for (auto& entry : m_map) {
        delete entry.second;
        entry.second = nullptr;
    }
    m_map.clear();
}

} // namespace RENDOC
