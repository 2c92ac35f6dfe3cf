// What the walks over shown text share: the characters of a string in a composite font.
#pragma once

#include <rudadu/font/pdfencoding.h>

namespace PDF {

// Calls f(cid, word spacing) for each character of a string shown in a composite font:
// a code the encoding maps as one byte, else two bytes (a lone last byte as the high
// one); an unmapped two-byte code gives CID 0. Only the one-byte code 32 takes the word
// spacing.
template <class F>
void ForEachCompositeChar(CEncoding& encoding, unsigned char const* p, int n, double dWordSpacing, F&& f)
{
    for (int i = 0; i < n; ++i) {
        unsigned const k = p[i];
        int cid = encoding.GetCID1(static_cast<unsigned short>(k));
        double ws = 0;
        // Encodings answer 0xFFFF or -1 for a code they do not map as one byte.
        if (cid != 0xFFFF && cid >= 0) {
            if (k == 32)
                ws = dWordSpacing;
        } else {
            unsigned code = k * 256;
            if (i + 1 < n)
                code += p[++i];
            cid = encoding.GetCID2(static_cast<unsigned short>(code));
            if (cid == 0xFFFF || cid < 0)
                cid = 0;
        }
        f(cid, ws);
    }
}

} // namespace PDF
