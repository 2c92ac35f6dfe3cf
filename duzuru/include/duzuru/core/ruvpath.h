// Paths of segments separated by one separator unit under one root, as in URIs and in
// the file names of PDF file specifications: dot-segment removal, resolution of a
// relative path against a base and the reverse. Pure text work; the file system is
// never touched (file-system paths are CFile's).
#pragma once

#include <duzuru/core/ruvstring.h>

namespace RUV {

template <class T, T cSeparator>
class CSingleRootPath {
public:
    using TString = CBasicString<T>;

    CSingleRootPath() noexcept = default;
    // Null gives the empty path (relative, no segments).
    CSingleRootPath(T const* szText) : m_text(szText) {}
    CSingleRootPath(CSingleRootPath const& other) = default;
    CSingleRootPath(CSingleRootPath&& other) noexcept = default;
    CSingleRootPath& operator=(T const* szText)
    {
        m_text = szText;
        return *this;
    }
    CSingleRootPath& operator=(CSingleRootPath const& other) = default;
    CSingleRootPath& operator=(CSingleRootPath&& other) noexcept = default;

    T const* GetText() const noexcept { return m_text.data(); }
    operator T const*() const noexcept { return m_text.data(); }
    TString const& GetString() const noexcept { return m_text; }
    uint64_t GetLength() const noexcept { return m_text.size(); }

    // Empty, or the first unit is not the separator.
    bool IsRelative() const noexcept { return m_text.empty() || m_text[0] != cSeparator; }
    // Not empty and not ending with the separator.
    bool IsFile() const noexcept { return !m_text.empty() && m_text[m_text.size() - 1] != cSeparator; }
    // The text after the last separator (all of it without one; empty after a final one).
    T const* GetLastSegment() const noexcept;

    // Removes the last segment. With bRemoveSeparator the separator before it goes too,
    // unless it is the root; without, the path keeps a final separator. On a path that
    // ends with the separator, bRemoveSeparator removes just that one (never the root).
    bool RemoveSegment(bool bRemoveSeparator);
    // Appends a separator when the path names a file, then the segment, then with
    // bTrailingSeparator a separator. Separators inside the segment are replaced by
    // cReplacement; with cReplacement 0 such a segment is refused (false, no change).
    bool AppendSegment(T const* szSegment, bool bTrailingSeparator, T cReplacement);
    // Resolves a relative path against this one taken as a directory; false (and no
    // change) for an absolute one.
    bool AppendSubpath(CSingleRootPath const& other);

    // Removes "." and ".." segments in place. ".." at the root stays at the root; in a
    // relative path the ".." that have nothing to remove are kept. A path that becomes
    // empty is "./"; the empty path stays empty.
    bool Normalize();
    // RFC 3986 resolution of this path against the base, whose last segment is a file
    // name: empty takes the base, relative goes behind the base's directory, absolute
    // stays; then normalised.
    bool ResolveAgainst(CSingleRootPath const& base);
    // The reverse: this path relative to the base (both absolute or both relative,
    // otherwise nothing changes), such that resolving the result against the base gives
    // this path back.
    bool UnresolveAgainst(CSingleRootPath const& base);

private:
    TString m_text;
};

extern template class CSingleRootPath<char, (char)47>;
extern template class CSingleRootPath<unsigned short, (unsigned short)47>;

} // namespace RUV
