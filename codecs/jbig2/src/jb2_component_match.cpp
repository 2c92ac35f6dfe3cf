// Match scores between connected components: differing pixels within a budget, a weighted
// sum that counts clustered differences more, and in lossy coding tests of pixel counts,
// spread and topology that keep different letters apart.
#include "jb2_encoder.h"

#include <cstring>

namespace {
constexpr unsigned char _JB2_Component_Match_Bits_To_Count[8] = {0, 1, 1, 2, 1, 2, 2, 3};
} // namespace

const unsigned char pucNumberOfSetBits[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

JB2_ULong _JB2_Component_Match_Budget(JB2_ULong p)
{
    JB2_ULong const k = p < 50 ? 15 : p <= 74 ? 20 : 40;
    return (p * k + 99) / 100;
}

JB2_Error JB2_Component_Match_Initialize(JB2_Component_Match* m, JB2_Memory* pMemory, JB2_Component* pA,
                                         JB2_Message* pMessage)
{
    if (!m || !pA || !pA->pucBitmap || !pA->ulWidth || !pA->ulHeight)
        return cJB2_Error_Internal;
    m->pComponent = pA;
    m->ulWidth = pA->ulWidth;
    m->ulHeight = pA->ulHeight;
    m->ulNumberPixels = pA->ulNumberPixels;
    m->ulMaxDifferentPixels = _JB2_Component_Match_Budget(pA->ulNumberPixels);
    m->ulMaxWeightedScore = pA->ulNumberPixels > 40 ? pA->ulNumberPixels : 40;
    m->ulXORColumns = pA->ulWidth + 1;
    m->ulXORRows = pA->ulHeight + 2;
    m->ulXORByteWidth = ((pA->ulWidth + 8) >> 3) + 2;
    m->ulXORStart = m->ulXORByteWidth + 1;
    // one byte more than the rows, for the last row's trailing zero byte
    JB2_ULong size;
    if (!_JB2_Mul(m->ulXORRows, m->ulXORByteWidth, &size) || !_JB2_Add(size, 1, &size))
        return cJB2_Error_Out_Of_Memory;
    if (size > m->ulXORBufferSize) {
        if (m->pucXORBuffer)
            JB2_Memory_Free(pMemory, &m->pucXORBuffer);
        m->ulXORBufferSize = 0;
        m->pucXORBuffer = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, size));
        if (!m->pucXORBuffer) {
            JB2_ERR(pMessage, "Unable to allocate component match object (pucXORBuffer)!");
            return cJB2_Error_Out_Of_Memory;
        }
        m->ulXORBufferSize = size;
    }
    std::memset(m->pucXORBuffer, 0, size);
    return cJB2_Error_OK;
}

JB2_Error JB2_Component_Match_New(JB2_Component_Match** ppMatch, JB2_Memory* pMemory, JB2_Component* pA,
                                  JB2_Message* pMessage)
{
    if (!ppMatch)
        return cJB2_Error_Internal;
    *ppMatch = nullptr;
    if (!pA || !pA->pucBitmap || !pA->ulWidth || !pA->ulHeight)
        return cJB2_Error_Internal;
    auto* m = static_cast<JB2_Component_Match*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Component_Match)));
    if (!m) {
        JB2_ERR(pMessage, "Unable to allocate component match object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Error const r = JB2_Component_Match_Initialize(m, pMemory, pA, pMessage);
    if (r) {
        JB2_Memory_Free(pMemory, &m);
        return r;
    }
    *ppMatch = m;
    return cJB2_Error_OK;
}

JB2_Error JB2_Component_Match_Delete(JB2_Component_Match** ppMatch, JB2_Memory* pMemory)
{
    if (!ppMatch || !*ppMatch)
        return cJB2_Error_Internal;
    if ((*ppMatch)->pucXORBuffer)
        JB2_Memory_Free(pMemory, &(*ppMatch)->pucXORBuffer);
    return JB2_Memory_Free(pMemory, ppMatch);
}

// Differing pixels of B against A, stored in the difference image; false when they exceed
// the budget.
static bool _JB2_Component_Match_Count(JB2_Component_Match* m, const JB2_Component* b, JB2_ULong ulBudget, bool bShift,
                                       JB2_ULong* pulCount)
{
    const JB2_Component* a = m->pComponent;
    JB2_ULong const pa = a->ulNumberPixels, pb = b->ulNumberPixels;
    if ((pa > pb ? pa - pb : pb - pa) > ulBudget)
        return false;
    JB2_ULong const bytes = (a->ulWidth + 8) >> 3;
    JB2_ULong count = 0;
    for (JB2_ULong y = 0; y < a->ulHeight; ++y) {
        const unsigned char* ra = a->pucBitmap + y * a->ulByteWidth;
        unsigned char* d = m->pucXORBuffer + m->ulXORStart + y * m->ulXORByteWidth;
        JB2_Long const by = bShift ? static_cast<JB2_Long>(y) - 1 : static_cast<JB2_Long>(y);
        if (by < 0 || static_cast<JB2_ULong>(by) >= b->ulHeight) {
            for (JB2_ULong i = 0; i < bytes; ++i) {
                d[i] = ra[i];
                count += pucNumberOfSetBits[ra[i]];
            }
        } else {
            const unsigned char* rb = b->pucBitmap + static_cast<JB2_ULong>(by) * b->ulByteWidth;
            for (JB2_ULong i = 0; i < bytes; ++i) {
                unsigned char const x = ra[i] ^ rb[i];
                d[i] = x;
                count += pucNumberOfSetBits[x];
            }
        }
        if (count > ulBudget)
            return false;
    }
    *pulCount = count;
    return true;
}

static inline unsigned _JB2_Diff_Bit(const unsigned char* row, JB2_Long x)
{
    // column -1 reads the zero byte before the row
    JB2_Long const p = x + 8;
    return (row[(p >> 3) - 1] >> (7 - (p & 7))) & 1;
}

// The 3 bits of columns x - 1, x, x + 1 of a difference row.
static inline unsigned _JB2_Diff_Bits3(const unsigned char* row, JB2_Long x)
{
    return (_JB2_Diff_Bit(row, x - 1) << 2) | (_JB2_Diff_Bit(row, x) << 1) | _JB2_Diff_Bit(row, x + 1);
}

// The weighted sum; false as soon as it passes the limit.
static bool _JB2_Component_Match_Weighted(const JB2_Component_Match* m, JB2_ULong ulLimit, JB2_ULong* pulSum)
{
    JB2_ULong sum = 0;
    JB2_ULong const bytes = (m->ulWidth + 8) >> 3;
    for (JB2_ULong y = 0; y < m->ulHeight; ++y) {
        const unsigned char* row = m->pucXORBuffer + m->ulXORStart + y * m->ulXORByteWidth;
        const unsigned char* above = row - m->ulXORByteWidth;
        const unsigned char* below = row + m->ulXORByteWidth;
        for (JB2_ULong i = 0; i < bytes; ++i) {
            unsigned v = row[i];
            while (v) {
                unsigned const k = static_cast<unsigned>(__builtin_clz(v) - 24);
                v &= ~(0x80u >> k);
                JB2_Long const x = static_cast<JB2_Long>(i * 8 + k);
                if (x > static_cast<JB2_Long>(m->ulWidth))
                    continue;
                sum += _JB2_Component_Match_Bits_To_Count[_JB2_Diff_Bits3(above, x)] +
                       _JB2_Component_Match_Bits_To_Count[_JB2_Diff_Bits3(row, x)] +
                       _JB2_Component_Match_Bits_To_Count[_JB2_Diff_Bits3(below, x)];
                if (sum > ulLimit)
                    return false;
            }
        }
    }
    *pulSum = sum;
    return true;
}

JB2_Error JB2_Component_Match_Calculate_Score(JB2_Component_Match* m, JB2_Memory* pMemory, JB2_Component* b,
                                              JB2_ULong ulShift, JB2_ULong* pulScore, JB2_ULong ulFull)
{
    if (!m || !b || !pulScore || !m->pComponent || !b->pucBitmap)
        return cJB2_Error_Internal;
    JB2_Component* a = m->pComponent;
    if (a->ulHeight < b->ulHeight || (a->ulWidth > b->ulWidth ? a->ulWidth - b->ulWidth : b->ulWidth - a->ulWidth) > 1)
        return cJB2_Error_Internal;
    *pulScore = JB2_SCORE_NO_MATCH;
    JB2_ULong const pa = a->ulNumberPixels, pb = b->ulNumberPixels;
    JB2_ULong const c = pa < pb ? pa : pb, f = pa > pb ? pa - pb : pb - pa;
    if (ulFull) {
        double const dc = static_cast<double>(c), df = static_cast<double>(f);
        if (c > 75) {
            if (df > dc / 6) {
                if (df > dc / 3 && df < dc / 2)
                    *pulScore = JB2_SCORE_PIXEL_COUNT_MISMATCH;
                return cJB2_Error_OK;
            }
        } else if (c > 20 && df > dc / 4 && df < dc / 2) {
            *pulScore = JB2_SCORE_PIXEL_COUNT_MISMATCH;
            return cJB2_Error_OK;
        }
    }
    JB2_ULong budget = m->ulMaxDifferentPixels, limit = m->ulMaxWeightedScore;
    if (pb < pa) {
        budget = _JB2_Component_Match_Budget(pb);
        limit = pb > 40 ? pb : 40;
    }
    JB2_ULong d;
    if (!_JB2_Component_Match_Count(m, b, budget, ulShift != 0, &d))
        return cJB2_Error_OK;
    if (d == 0) {
        *pulScore = 0;
        return cJB2_Error_OK;
    }
    if (JB2_Component_Get_Number_Holes(a, pMemory) != JB2_Component_Get_Number_Holes(b, pMemory))
        return cJB2_Error_OK;
    JB2_ULong w;
    if (!_JB2_Component_Match_Weighted(m, limit, &w))
        return cJB2_Error_OK;
    if (ulFull && w != d) {
        double const r = static_cast<double>(w) / static_cast<double>(d);
        double s = static_cast<double>(w) * static_cast<double>(w) / (static_cast<double>(c) * static_cast<double>(d));
        if (c >= 100) {
            s *= 60.0 / static_cast<double>(c) + 0.4;
            if (r > 2.6 && s > 0.55)
                return cJB2_Error_OK;
        } else if (r > 2.3 && s > 0.4) {
            return cJB2_Error_OK;
        }
    }
    if (ulFull && c > 30 && c / 16 >= w) {
        JB2_ULong same = 0;
        JB2_Error const r = _JB2_Component_Check_Topology(a, pMemory, b, &same);
        if (r)
            return r;
        if (!same) {
            *pulScore = JB2_SCORE_TOPOLOGY_MISMATCH;
            return cJB2_Error_OK;
        }
    }
    *pulScore = w;
    return cJB2_Error_OK;
}

JB2_Error JB2_Component_Match_Calculate_Score_Fast(JB2_Component_Match* m, JB2_Component* b, JB2_ULong ulBudget,
                                                   JB2_ULong* pulScore)
{
    if (!m || !b || !pulScore || !m->pComponent || !b->pucBitmap)
        return cJB2_Error_Internal;
    if (m->pComponent->ulHeight != b->ulHeight)
        return cJB2_Error_Internal;
    *pulScore = JB2_SCORE_NO_MATCH;
    JB2_ULong d;
    if (m->pComponent->ulWidth == b->ulWidth && _JB2_Component_Match_Count(m, b, ulBudget, false, &d))
        *pulScore = d;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Component_Match_Check_Widths(const JB2_Component_Match* m, const JB2_Component* b)
{
    if (!m || !b)
        return 1;
    return (m->ulWidth > b->ulWidth ? m->ulWidth - b->ulWidth : b->ulWidth - m->ulWidth) > 1;
}
