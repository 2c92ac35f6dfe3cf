// Language tags by RFC 3066 (the XMP Locale type, PDF/A-1's Lang) or BCP 47 (RFC 5646,
// PDF/A-2's and -3's Lang). The PDF/A validator checks every Lang and Locale value with
// it, and the converter and the XMP repair keep what parses of a tag that does not.
#pragma once

#include <string>
#include <string_view>

namespace XMP {

enum class TLanguageTagRules {
    eRFC3066, // primary of 2-3 letters, "i" or "x"; a second subtag of 2 letters or 3-8 characters
    eBCP47,   // language, extlang, script, region, variants, extensions, private use
};

// Whether the text is a tag under the rules. The empty text is one (the language is
// unknown); text with a byte outside ASCII letters, digits and "-" is none. Case does
// not matter.
bool IsLanguageTag(std::string_view tag, TLanguageTagRules rules);

// UTF-16 text as a tag: any code unit above 0x7F makes it none.
bool IsLanguageTag(unsigned short const* szTag, TLanguageTagRules rules);

// The longest run of the tag's first subtags that is a tag under the rules ("en-12" gives
// "en", "de-419-419" gives "de-419"); empty when not even the primary subtag is one.
std::string LanguageTagPrefix(std::string_view tag, TLanguageTagRules rules);

} // namespace XMP
