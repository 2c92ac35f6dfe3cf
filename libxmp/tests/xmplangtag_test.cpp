// Language tags under RFC 3066 (PDF/A-1) and BCP 47 (PDF/A-2 and -3), and the prefix the
// converter keeps of a tag that does not parse.
#include <libxmp/xmplangtag.h>

#include <vorlex_test_env.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace XMP;

namespace {

constexpr TLanguageTagRules c_rfc = TLanguageTagRules::eRFC3066;
constexpr TLanguageTagRules c_bcp = TLanguageTagRules::eBCP47;

} // namespace

TEST(XmpLangTag, TagsByRules)
{
    struct SCase {
        char const* szTag;
        bool bRFC3066;
        bool bBCP47;
    } const cases[] = {
        {"", true, true}, // the language is unknown
        {"en", true, true},
        {"EN-us", true, true},
        {"en-US", true, true},
        {"deu", true, true},
        {"de-CH-1901", true, true},
        {"de-1901", true, true}, // a registered second subtag of RFC 3066; a variant of BCP 47
        {"en-scouse", true, true},
        {"zh-Hant-TW", true, true},
        {"sr-Latn-RS", true, true},
        {"zh-min-nan", true, true}, // extended language subtags
        {"de-419", false, true},    // a UN M.49 region is BCP 47's
        {"es-419", false, true},
        {"x-private", true, true},
        {"x-a-b", true, true},
        {"en-x-a", false, true}, // a private-use subtag may be one character; RFC 3066 has no "x" there
        {"i-cherokee", true, false}, // "i-" is any IANA tag of RFC 3066; BCP 47 keeps a list
        {"i-klingon", true, true},
        {"en-GB-oed", true, true},
        {"sgn-BE-FR", true, true},
        {"en-a-bbb-x-a", false, true}, // an extension and private use
        {"en-a-bbb-b-ccc", false, true},
        {"english", false, true}, // 5 to 8 letters: a registered language of BCP 47
        {"abcd", false, true},
        // The tags that do not parse under either.
        {"en-12", false, false},
        {"en-1", false, false},
        {"en-x", false, false},
        {"e", false, false},
        {"en-GB-x", false, false},
        {"de-419-419", false, false},
        {"15-HR", false, false},
        {"12-BE", false, false},
        {"-BG", false, false},
        {"en-", false, false},
        {"en--US", false, false},
        {"en_US", false, false},
        {"en US", false, false},
        {" en", false, false},
        {"de/AT", false, false},
        {"languages", false, false},
        {"en-abcdefghi", false, false},
        {"e1", false, false},
        {"x", false, false},
        {"i", false, false},
        {"en-a", false, false},         // a singleton with nothing after it
        {"en-a-b", false, false},       // an extension subtag has 2 to 8 characters
        {"en-a-bb-a-cc", false, false}, // the same singleton twice
        {"de-1901-1901", true, false},  // the same variant twice is BCP 47's finding only
        {"en-US-GB", true, false}, // a second region (RFC 3066 leaves the third subtag free)
        {"en-Latn-Latn", true, false},
        {"http://example.com/en", false, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(IsLanguageTag(c.szTag, c_rfc), c.bRFC3066) << '"' << c.szTag << "\" under RFC 3066";
        EXPECT_EQ(IsLanguageTag(c.szTag, c_bcp), c.bBCP47) << '"' << c.szTag << "\" under BCP 47";
    }
}

TEST(XmpLangTag, Utf16TextOutsideAsciiIsNoTag)
{
    unsigned short const szGood[] = {'e', 'n', '-', 'G', 'B', 0};
    unsigned short const szWide[] = {'e', 0x144, 0};
    unsigned short const szHighLetter[] = {'e', 'n', 0x100 + 'a', 0}; // no truncation to 'a'
    for (TLanguageTagRules const rules : {c_rfc, c_bcp}) {
        EXPECT_TRUE(IsLanguageTag(szGood, rules));
        EXPECT_FALSE(IsLanguageTag(szWide, rules));
        EXPECT_FALSE(IsLanguageTag(szHighLetter, rules));
        EXPECT_TRUE(IsLanguageTag(static_cast<unsigned short const*>(nullptr), rules));
    }
}

TEST(XmpLangTag, PrefixThatParses)
{
    struct SCase {
        char const* szTag;
        TLanguageTagRules rules;
        char const* szPrefix;
    } const cases[] = {
        {"en-12", c_bcp, "en"},
        {"en-12", c_rfc, "en"},
        {"de-419-419", c_bcp, "de-419"},
        {"de-419-419", c_rfc, "de"},
        {"en-GB-x", c_bcp, "en-GB"},
        {"en-GB-x", c_rfc, "en-GB"},
        {"en-x", c_bcp, "en"},
        {"e", c_bcp, ""},
        {"15-HR", c_rfc, ""},
        {"", c_bcp, ""},
        {"zh-Hant-TW", c_bcp, "zh-Hant-TW"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(LanguageTagPrefix(c.szTag, c.rules), c.szPrefix) << c.szTag;
}

TEST(XmpLangTag, LongTextIsOnePass)
{
    // 16,000 subtags: a tag check reads each once, the prefix tries the first 64 only.
    std::string tag = "en";
    for (int i = 0; i < 16000; ++i)
        tag += "-abcde" + std::to_string(i % 10);
    tag += "-1";
    auto const start = std::chrono::steady_clock::now();
    for (TLanguageTagRules const rules : {c_rfc, c_bcp}) {
        EXPECT_FALSE(IsLanguageTag(tag, rules));
        std::string const prefix = LanguageTagPrefix(tag, rules);
        EXPECT_TRUE(IsLanguageTag(prefix, rules)) << prefix;
        EXPECT_LT(prefix.size(), 64u * 9u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
}
