// The fixed tables of CFF font sets: the standard strings (SIDs 0 to 390), those SIDs in
// the byte order of their strings for binary search, the predefined encodings (code to
// SID) and the predefined charsets (glyph index to SID, glyph 0 included).
#pragma once

#include <cstdint>

namespace CFF {

inline constexpr int nStandardStrings = 391;
inline constexpr int nStandardCharset = 229;
inline constexpr int nExpertCharset = 166;
inline constexpr int nExpertSubset = 87;

extern char const* const StandardStrings[nStandardStrings];
extern uint16_t const StandardSIDs[nStandardStrings];
extern uint16_t const StandardEncoding[256];
extern uint16_t const ExpertEncoding[256];
extern uint16_t const StandardCharset[nStandardCharset];
extern uint16_t const ExpertCharset[nExpertCharset];
extern uint16_t const ExpertSubset[nExpertSubset];

} // namespace CFF
