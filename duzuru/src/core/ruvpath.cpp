// Slash-separated paths: segment editing, dot-segment removal and (un)resolution.
#include <duzuru/core/ruvpath.h>

#include <duzuru/core/ruvbuffer.h>

namespace RUV {

namespace {

template <class T>
bool IsDot(T const* p, uint64_t n) noexcept
{
    return n == 1 && p[0] == '.';
}

template <class T>
bool IsDotDot(T const* p, uint64_t n) noexcept
{
    return n == 2 && p[0] == '.' && p[1] == '.';
}

} // namespace

// Points into m_text, so the result holds only until the path changes. "a/b" gives "b"; "a/b/"
// gives the empty text after the last separator.
template <class T, T cSeparator>
T const* CSingleRootPath<T, cSeparator>::GetLastSegment() const noexcept
{
    T const* p = m_text.data();
    uint64_t n = m_text.size();
    while (n > 0 && p[n - 1] != cSeparator)
        --n;
    return p + n;
}

// A trailing separator counts as ending an empty last segment: "a/b/" becomes "a/b" with
// bRemoveSeparator and stays as it is without. "/a/b" becomes "/a" or "/a/". The root separator is
// kept, so "/a" becomes "/" either way.
template <class T, T cSeparator>
bool CSingleRootPath<T, cSeparator>::RemoveSegment(bool bRemoveSeparator)
{
    uint64_t const nLength = m_text.size();
    if (nLength == 0)
        return true;
    if (m_text[nLength - 1] == cSeparator) {
        if (bRemoveSeparator && nLength > 1)
            m_text.Trim(0, nLength - 1);
        return true;
    }
    uint64_t nSlash = nLength;
    while (nSlash > 0 && m_text[nSlash - 1] != cSeparator)
        --nSlash;
    if (nSlash == 0) {
        m_text.Clear();
        return true;
    }
    // nSlash is the position after the separator before the last segment.
    if (bRemoveSeparator && nSlash > 1)
        --nSlash;
    m_text.Trim(0, nSlash);
    return true;
}

template <class T, T cSeparator>
bool CSingleRootPath<T, cSeparator>::AppendSegment(T const* szSegment, bool bTrailingSeparator, T cReplacement)
{
    TString segment(szSegment);
    for (uint64_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == cSeparator) {
            // A zero replacement means refuse. This happens on the copy, before m_text is touched,
            // so a refused segment leaves the path unchanged.
            if (cReplacement == 0)
                return false;
            segment[i] = cReplacement;
        }
    }
    if (IsFile())
        m_text += cSeparator;
    m_text += segment;
    if (bTrailingSeparator)
        m_text += cSeparator;
    return true;
}

template <class T, T cSeparator>
bool CSingleRootPath<T, cSeparator>::AppendSubpath(CSingleRootPath const& other)
{
    if (!other.IsRelative())
        return false;
    TString const text = other.m_text; // other may be this path
    if (IsFile())
        m_text += cSeparator;
    m_text += text;
    return Normalize();
}

// Copies segment by segment into out. For "a/./b/../c", "a/" starts at 0, "." is skipped, "b/"
// starts at 2, ".." cuts back to 2 and "c" follows, giving "a/c". Empty segments count as
// segments, so "a//../b" loses only the empty one and gives "a/b".
template <class T, T cSeparator>
bool CSingleRootPath<T, cSeparator>::Normalize()
{
    uint64_t const nLength = m_text.size();
    if (nLength == 0)
        return true;
    T const* const p = m_text.data();
    TString out(nLength + 2);
    // Where each output segment starts; the stack's bottom is the root or the ".."
    // segments kept in front of a relative path.
    CBuffer<uint64_t, false, 64> starts;
    bool const bAbsolute = p[0] == cSeparator;
    uint64_t i = 0;
    if (bAbsolute) {
        out += cSeparator;
        i = 1;
    }
    while (i < nLength) {
        uint64_t j = i;
        while (j < nLength && p[j] != cSeparator)
            ++j;
        bool const bSeparator = j < nLength;
        T const* const pSegment = p + i;
        uint64_t const nSegment = j - i;
        i = bSeparator ? j + 1 : j;
        if (IsDot(pSegment, nSegment))
            continue;
        if (IsDotDot(pSegment, nSegment)) {
            if (!starts.empty()) {
                out.Trim(0, starts.back());
                starts.pop_back();
            } else if (!bAbsolute) {
                // Nothing is left to remove in a relative path, so the ".." is kept. It is not
                // entered in starts, so a later ".." cannot cancel it: "../../a" stays whole. In
                // an absolute path it is dropped, and "/../a" becomes "/a".
                T const up[3] = {'.', '.', cSeparator};
                out.Append(up, 3);
            }
            continue;
        }
        starts.push_back(out.size());
        out.Append(pSegment, nSegment);
        if (bSeparator)
            out += cSeparator;
    }
    // A path that cancels itself out, such as "a/..", becomes "./", because an empty text would
    // mean no path at all.
    if (out.empty()) {
        T const here[3] = {'.', cSeparator, 0};
        out = here;
    }
    // Replaced only now, since p and pSegment point into the old text.
    m_text = std::move(out);
    return true;
}

// An empty path becomes the base itself. A relative one is put behind the base's directory, up to
// its last separator: "c" against "/a/b" gives "/a/c". An absolute one is only normalized.
template <class T, T cSeparator>
bool CSingleRootPath<T, cSeparator>::ResolveAgainst(CSingleRootPath const& base)
{
    if (m_text.empty()) {
        m_text = base.m_text;
    } else if (IsRelative()) {
        T const* const pBase = base.m_text.data();
        uint64_t nDirectory = base.m_text.size();
        while (nDirectory > 0 && pBase[nDirectory - 1] != cSeparator)
            --nDirectory;
        m_text.Insert(0, pBase, nDirectory);
    }
    return Normalize();
}

// Finds the relative text that leads from the base's directory to this path. "/a/c/d" against
// "/a/b/e" shares "/a/", one separator is left in "b/e", and the result is "../c/d". Both texts
// are compared as they stand, without resolving dots. If only one path is relative, this one stays
// unchanged and the result is still true.
template <class T, T cSeparator>
bool CSingleRootPath<T, cSeparator>::UnresolveAgainst(CSingleRootPath const& base)
{
    if (IsRelative() != base.IsRelative())
        return true;
    T const* const p = m_text.data();
    T const* const pBase = base.m_text.data();
    uint64_t const nLength = m_text.size();
    uint64_t const nBaseLength = base.m_text.size();
    uint64_t nAgree = 0;
    uint64_t nCommon = 0;
    while (nAgree < nLength && nAgree < nBaseLength && p[nAgree] == pBase[nAgree]) {
        // Only whole segments count as common: "/ab" and "/ac" share "/", not "/a".
        if (p[nAgree] == cSeparator)
            nCommon = nAgree + 1;
        ++nAgree;
    }
    // Equal paths leave an empty text, which ResolveAgainst turns back into the base.
    if (nAgree == nLength && nAgree == nBaseLength)
        nCommon = nLength;

    uint64_t nUp = 0;
    for (uint64_t k = nCommon; k < nBaseLength; ++k)
        if (pBase[k] == cSeparator)
            ++nUp;
    bool const bBaseRest = nCommon < nBaseLength;

    TString result(nLength - nCommon + 3 * nUp + 2);
    T const up[3] = {'.', '.', cSeparator};
    for (uint64_t k = 0; k < nUp; ++k)
        result.Append(up, 3);
    result.Append(p + nCommon, nLength - nCommon);
    if (result.empty() && bBaseRest) {
        result += T('.');
    } else if (result[0] == cSeparator) {
        // "./" rather than ".", so that the empty first segment survives resolution.
        T const here[2] = {'.', cSeparator};
        result.Insert(0, here, 2);
    }
    m_text = std::move(result);
    return true;
}

// The member definitions are in this source file, so another character type or separator needs its
// own instantiation here.
template class CSingleRootPath<char, (char)47>;
template class CSingleRootPath<unsigned short, (unsigned short)47>;

} // namespace RUV
