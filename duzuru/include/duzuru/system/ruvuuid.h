// Random UUIDs in their text form.
#pragma once

#include <duzuru/core/ruvstring.h>

namespace RUV {

// The canonical text of a UUID, 8-4-4-4-12 upper-case hexadecimal digits (36
// characters), or the empty text. Not thread-safe.
class CUuid : public CBasicString<char> {
public:
    // A new random (version 4, RFC 4122 variant) UUID from the library object's
    // per-thread pseudo-random state: unique enough for names, never a secret.
    CUuid();
    // The canonical form of the UUID the text writes as exactly 32 hexadecimal digits
    // (either case; braces, dashes and other separators anywhere are ignored); empty
    // for any other text.
    explicit CUuid(char const* szText);
};

} // namespace RUV
