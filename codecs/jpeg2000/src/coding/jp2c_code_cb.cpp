#include "jpeg2000/coding/jp2c_code_cb.h"

#include "jpeg2000/image/jp2_adt_image.h"

namespace {

// Table D.1 for LL and LH sub-bands, where the horizontal neighbours count first; the HL
// table is the same rule with h and v exchanged. The result is the label plus one.
uint8_t _JP2_Zero_Context_Horizontal_First(int h, int v, int d)
{
    int label;
    if (h == 2)
        label = 8;
    else if (h == 1)
        label = v >= 1 ? 7 : (d >= 1 ? 6 : 5);
    else if (v == 2)
        label = 4;
    else if (v == 1)
        label = 3;
    else
        label = d >= 2 ? 2 : d;
    return static_cast<uint8_t>(label + 1);
}

uint8_t _JP2_Zero_Context_Diagonal(int h, int v, int d)
{
    int const hv = h + v;
    int label;
    if (d >= 3)
        label = 8;
    else if (d == 2)
        label = hv >= 1 ? 7 : 6;
    else if (d == 1)
        label = hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    else
        label = hv >= 2 ? 2 : hv;
    return static_cast<uint8_t>(label + 1);
}

} // namespace

int64_t _JP2_Image_Generate_Band_Context_Tables(JP2_Image* pImage)
{
    for (unsigned n = 0; n < 512; ++n) {
        // Bit 8 is not a neighbour: the upper half repeats the lower one.
        unsigned const k = n & 0xFF;
        int const h = !!(k & JP2_State_W) + !!(k & JP2_State_E);
        int const v = !!(k & JP2_State_N) + !!(k & JP2_State_S);
        int const d = !!(k & JP2_State_NW) + !!(k & JP2_State_NE) + !!(k & JP2_State_SW) + !!(k & JP2_State_SE);
        pImage->context_ll_lh[n] = _JP2_Zero_Context_Horizontal_First(h, v, d);
        pImage->context_hl[n] = _JP2_Zero_Context_Horizontal_First(v, h, d);
        pImage->context_hh[n] = _JP2_Zero_Context_Diagonal(h, v, d);
    }
    return 0;
}

int64_t _JP2_Image_Generate_Sign_Context_Tables(JP2_Image* pImage)
{
    // A direction's code: bit 0 a positive significant neighbour, bit 1 a negative one.
    auto contribution = [](unsigned code) { return code == 1 ? 1 : (code == 2 ? -1 : 0); };
    for (unsigned index = 0; index < 16; ++index) {
        int const v = contribution(index & 3);
        int const h = contribution((index >> 2) & 3);
        int label;
        unsigned xor_bit = 0;
        // Table D.3.
        if (h == 1) {
            label = v == 1 ? 13 : (v == 0 ? 12 : 11);
        } else if (h == 0) {
            label = v == 0 ? 9 : 10;
            xor_bit = v == -1;
        } else {
            label = v == 1 ? 11 : (v == 0 ? 12 : 13);
            xor_bit = 1;
        }
        pImage->sign_context[index] = static_cast<int32_t>(uint32_t(label + 1) | (xor_bit << 31));
    }
    return 0;
}
