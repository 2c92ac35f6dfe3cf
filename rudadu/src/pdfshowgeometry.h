// What the walks over shown text share: the characters of a string in a composite font
// and the box around a rectangle mapped by a matrix.
#pragma once

#include <rudadu/pdfencoding.h>
#include <rudadu/pdfvaluetypes.h>

#include <algorithm>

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

// The bounds (l, b, r, t) of the four corners of (x1, y1, x2, y2) mapped by m. NaN
// corners after the first leave the bounds as they are.
inline void MappedBounds(CTransformMatrix const& m, double x1, double y1, double x2, double y2, double& l, double& b,
                         double& r, double& t)
{
    double const xs[4] = {x1, x2, x1, x2};
    double const ys[4] = {y1, y1, y2, y2};
    l = b = r = t = 0;
    for (int i = 0; i < 4; ++i) {
        double const u = m.a * xs[i] + m.c * ys[i] + m.e;
        double const v = m.b * xs[i] + m.d * ys[i] + m.f;
        if (i == 0) {
            l = r = u;
            b = t = v;
        } else {
            l = std::min(l, u);
            r = std::max(r, u);
            b = std::min(b, v);
            t = std::max(t, v);
        }
    }
}

} // namespace PDF
