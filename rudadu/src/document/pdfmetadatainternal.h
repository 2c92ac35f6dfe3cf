// Small helpers shared by the files of the document metadata.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

namespace PDF::MetadataInternal {

using TText = RUV::CBasicString<unsigned short>;

inline unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// The UTF-16 text of an ASCII text (empty for null).
TText Widen(char const* szText);
// The UTF-8 text of a UTF-16 text (empty for null or an unpaired surrogate).
RUV::CBasicString<char> Utf8(unsigned short const* szText);

// "Removed metadata value %XmpPath% %cause%.", to be reported on the node removed.
RUV::CError* RemovedError(char const* szCause);

} // namespace PDF::MetadataInternal
