// Language tags by the grammar of RFC 3066 and of BCP 47 (RFC 5646, section 2.1, with the
// checks of section 2.2.9 that need no registry: no variant and no extension singleton
// twice). No subtag is looked up in a registry: "qq-QQ" is a tag, "en-12" is none.
#include <libxmp/xmplangtag.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace XMP {

namespace {

bool IsAlpha(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c) noexcept
{
    return IsAlpha(c) || IsDigit(c);
}

bool All(std::string_view s, bool (*pTest)(char) noexcept)
{
    return std::all_of(s.begin(), s.end(), pTest);
}

bool Alpha(std::string_view s, std::size_t nMin, std::size_t nMax)
{
    return s.size() >= nMin && s.size() <= nMax && All(s, IsAlpha);
}

bool Alnum(std::string_view s, std::size_t nMin, std::size_t nMax)
{
    return s.size() >= nMin && s.size() <= nMax && All(s, IsAlnum);
}

char Lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

// The subtags between the hyphens; false when one is empty or no run of 1 to 8 letters and
// digits (a leading, trailing or doubled hyphen, a space, any other byte).
bool Split(std::string_view tag, std::vector<std::string_view>& subtags)
{
    std::size_t nStart = 0;
    for (;;) {
        std::size_t const nEnd = tag.find('-', nStart);
        std::string_view const sub = tag.substr(nStart, nEnd == std::string_view::npos ? nEnd : nEnd - nStart);
        if (!Alnum(sub, 1, 8))
            return false;
        subtags.push_back(sub);
        if (nEnd == std::string_view::npos)
            return true;
        nStart = nEnd + 1;
    }
}

// The tags BCP 47 keeps from older registrations that its grammar does not produce.
bool IsIrregularGrandfathered(std::string_view tag)
{
    static char const* const s_aszTags[] = {"en-gb-oed", "i-ami",     "i-bnn",     "i-default", "i-enochian", "i-hak",
                                            "i-klingon", "i-lux",     "i-mingo",   "i-navajo",  "i-pwn",      "i-tao",
                                            "i-tay",     "i-tsu",     "sgn-be-fr", "sgn-be-nl", "sgn-ch-de"};
    std::string const lowered = Lowered(tag);
    for (char const* sz : s_aszTags)
        if (lowered == sz)
            return true;
    return false;
}

bool IsBCP47(std::vector<std::string_view> const& s)
{
    std::size_t i = 0;
    std::size_t const n = s.size();
    auto privateUse = [&]() {
        // "x" and one or more subtags of 1 to 8 (Split has checked their shape).
        return i + 1 < n;
    };
    if (Lower(s[0][0]) == 'x' && s[0].size() == 1)
        return privateUse();
    if (Alpha(s[0], 2, 3)) {
        ++i;
        for (int nExt = 0; nExt < 3 && i < n && Alpha(s[i], 3, 3); ++nExt)
            ++i;
    } else if (Alpha(s[0], 4, 8)) {
        ++i;
    } else {
        return false;
    }
    if (i < n && Alpha(s[i], 4, 4))
        ++i;
    if (i < n && (Alpha(s[i], 2, 2) || (s[i].size() == 3 && All(s[i], IsDigit))))
        ++i;
    std::set<std::string> variants;
    while (i < n && (s[i].size() >= 5 || (s[i].size() == 4 && IsDigit(s[i][0])))) {
        if (!variants.insert(Lowered(s[i])).second)
            return false;
        ++i;
    }
    std::set<char> singletons;
    while (i < n && s[i].size() == 1 && Lower(s[i][0]) != 'x') {
        if (!singletons.insert(Lower(s[i][0])).second)
            return false;
        std::size_t const nSingleton = i++;
        while (i < n && s[i].size() >= 2)
            ++i;
        if (i == nSingleton + 1)
            return false;
    }
    if (i < n && s[i].size() == 1 && Lower(s[i][0]) == 'x')
        return privateUse();
    return i == n;
}

bool IsRFC3066(std::vector<std::string_view> const& s)
{
    std::size_t const n = s.size();
    // A subtag of one character at the end opens nothing ("en-GB-x"), unless it is one of
    // the private-use subtags after an "x".
    std::size_t nPrivate = n;
    for (std::size_t i = 0; i < n && nPrivate == n; ++i)
        if (s[i].size() == 1 && Lower(s[i][0]) == 'x')
            nPrivate = i;
    if (n > 1 && s[n - 1].size() == 1 && nPrivate + 1 >= n)
        return false;
    char const cPrimary = Lower(s[0][0]);
    if (s[0].size() == 1)
        return (cPrimary == 'i' || cPrimary == 'x') && n > 1;
    if (!Alpha(s[0], 2, 3))
        return false;
    if (n == 1)
        return true;
    // The second subtag: a country code of 2 letters, else a registered one of 3 to 8
    // letters ("scouse") or of 4 to 8 letters and digits ("1901").
    std::string_view const second = s[1];
    return Alpha(second, 2, 8) || Alnum(second, 4, 8);
}

} // namespace

bool IsLanguageTag(std::string_view tag, TLanguageTagRules rules)
{
    if (tag.empty())
        return true;
    std::vector<std::string_view> subtags;
    if (!Split(tag, subtags))
        return false;
    if (rules == TLanguageTagRules::eRFC3066)
        return IsRFC3066(subtags);
    return IsBCP47(subtags) || IsIrregularGrandfathered(tag);
}

bool IsLanguageTag(unsigned short const* szTag, TLanguageTagRules rules)
{
    if (!szTag)
        return true;
    std::string tag;
    for (unsigned short const* p = szTag; *p; ++p) {
        if (*p > 0x7F)
            return false;
        tag += static_cast<char>(*p);
    }
    return IsLanguageTag(tag, rules);
}

std::string LanguageTagPrefix(std::string_view tag, TLanguageTagRules rules)
{
    // No tag has more than a few dozen subtags: only the first 64 are tried, so a long
    // hostile text costs one pass.
    constexpr std::size_t c_nMaxSubtags = 64;
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < tag.size() && ends.size() < c_nMaxSubtags; ++i)
        if (tag[i] == '-')
            ends.push_back(i);
    if (ends.size() < c_nMaxSubtags)
        ends.push_back(tag.size());
    for (std::size_t k = ends.size(); k-- > 0;) {
        std::string_view const prefix = tag.substr(0, ends[k]);
        if (!prefix.empty() && IsLanguageTag(prefix, rules))
            return std::string(prefix);
    }
    return std::string();
}

} // namespace XMP
