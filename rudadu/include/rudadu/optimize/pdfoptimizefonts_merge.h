// The fingerprint records of the optimizer's program merging: which font's program, and
// the SHA-1 digest of the program's identifying data together with the way the fonts use
// it. Records of equal digest are merged into the first of them.
#pragma once

#include <cstdint>

namespace PDF {

struct CFontFingerprint {
    // Position of the font in the input document's font list.
    int32_t iFont;
    unsigned char abHash[20];
};

// qsort order of two records: the digest bytes as unsigned bytes, then the font positions.
int compare_fp_hash(void const* pLeft, void const* pRight);

} // namespace PDF
