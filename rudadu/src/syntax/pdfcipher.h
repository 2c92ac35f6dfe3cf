// Raw AES and random bytes for the password algorithms of the standard security handler.
#pragma once

#include <cstdint>

namespace PDF::Cipher {

// AES-128 or AES-256 (by key length 16 or 32) over n bytes, a whole number of blocks,
// without padding: CBC with the 16-byte vector (zero when null), or ECB. Input and output
// may be the same buffer. False for other key lengths, partial blocks or an OpenSSL
// failure.
bool AES(bool bEncrypt, bool bCBC, unsigned char const* pKey, int nKeyLength, unsigned char const* pIV,
         unsigned char const* pIn, unsigned char* pOut, uint64_t n);

// n bytes from the cryptographically secure random source; false when it fails (the
// output must then not be used).
bool RandomBytes(unsigned char* pOut, int n);

} // namespace PDF::Cipher
