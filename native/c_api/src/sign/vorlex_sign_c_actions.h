// The code tables of the signer actions and of appearance creation, shared by the exports
// and their tests.
#pragma once

#include "vorlex_c.h"

#include <duzuru/core/ruverror.h>

#include <cstdint>

namespace CAPISIGN {

// The API code of a signer action whose engine failed to write the output, from the last
// code the engine reported: 0x80410102 (the file could not be created) gives 4, 0x80410117
// (unrendered XFA fields) gives 19, any other goes through the generic table with 21 for
// codes it does not list.
TVorlex_ErrorCode MapSaveFailure(TPDFErrorCode nCode);

// The API code of a failed appearance description: the parser's own code when it is 10,
// 16 or 21, otherwise 10.
TVorlex_ErrorCode MapAppearanceParseFailure(int32_t nParserCode);

} // namespace CAPISIGN
