// Aggregation of symbol pairs that occur together, and shape unification of a component
// towards a symbol.
#include "jb2_encoder.h"

#include <cstdlib>
#include <cstring>

namespace {

// One pair of symbols at a fixed offset, with every place it was found. pulFirst and pulSecond are
// parallel arrays of instance indices; entry 0 is the pair that started the search, so a filled
// object holds at least one pair. lDx and lDy run from the first part to the second, and ulWidth
// and ulHeight stay 0 until the dimension step runs.
struct Aggregation {
    JB2_Symbol* pFirst;
    JB2_Symbol* pSecond;
    JB2_Long lDx;
    JB2_Long lDy;
    JB2_ULong ulHeight;
    JB2_ULong ulWidth;
    JB2_ULong ulNumberOfPairs;
    JB2_ULong ulCapacity;
    JB2_ULong* pulFirst;
    JB2_ULong* pulSecond;
};

} // namespace

// Also handles a half-built object: the struct is zeroed on allocation, so an array that was never
// grown is null and skipped. The arrays go before the struct that holds their pointers.
static JB2_Error _JB2_Symbol_Instance_Aggregation_Delete(Aggregation** pp, JB2_Memory* pMemory)
{
    if (!pp || !*pp)
        return cJB2_Error_Internal;
    Aggregation* a = *pp;
    if (a->pulFirst)
        JB2_Memory_Free(pMemory, &a->pulFirst);
    if (a->pulSecond)
        JB2_Memory_Free(pMemory, &a->pulSecond);
    return JB2_Memory_Free(pMemory, pp);
}

// Appends one occurrence, growing both arrays by 8 entries when they are full. Starting from
// capacity 0, the first call allocates.
static JB2_Error _JB2_Aggregation_Add_Pair(Aggregation* a, JB2_Memory* pMemory, JB2_ULong ulFirst, JB2_ULong ulSecond)
{
    if (a->ulNumberOfPairs == a->ulCapacity) {
        JB2_ULong const size = a->ulCapacity * sizeof(JB2_ULong), grown = (a->ulCapacity + 8) * sizeof(JB2_ULong);
        if (!_JB2_Memory_Grow(pMemory, &a->pulFirst, size, grown) ||
            !_JB2_Memory_Grow(pMemory, &a->pulSecond, size, grown))
            return cJB2_Error_Out_Of_Memory;
        // Raised only after both arrays have grown, so the capacity never exceeds the length of
        // either one.
        a->ulCapacity += 8;
    }
    a->pulFirst[a->ulNumberOfPairs] = ulFirst;
    a->pulSecond[a->ulNumberOfPairs] = ulSecond;
    ++a->ulNumberOfPairs;
    return cJB2_Error_OK;
}

// Positions are compared with the instance's own offset added, so two occurrences match only if
// their corrected positions differ by exactly the same amount.
static inline JB2_Long _X(const JB2_Symbol_Instance& in) { return in.lS + in.cXOffset; }
static inline JB2_Long _Y(const JB2_Symbol_Instance& in) { return in.lT + in.cYOffset; }

// Reads the component without a null test; callers must have checked pComponent first.
static JB2_ULong _Pixels(const JB2_Symbol_Instance& in)
{
    return JB2_Component_Get_Number_Pixels(static_cast<const JB2_Component*>(in.pComponent));
}

// Collects every occurrence of the pair (i, c) at the offset between them.
static JB2_Error _JB2_Symbol_Instance_Array_Search_Aggregations(const JB2_Symbol_Instance_Array* arr,
                                                                 JB2_Memory* pMemory, JB2_ULong i, JB2_ULong c,
                                                                 Aggregation** ppAggregation)
{
    const JB2_Symbol_Instance* in = arr->pInstances;
    const JB2_ULong* marks = arr->pulAggregated;
    auto* a = static_cast<Aggregation*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(Aggregation)));
    if (!a)
        return cJB2_Error_Out_Of_Memory;
    std::memset(a, 0, sizeof(*a));
    a->pFirst = in[i].pSymbol;
    a->pSecond = in[c].pSymbol;
    // The pair (i, c) defines the offset that the other occurrences must repeat exactly. With i at
    // (100, 50) and c at (122, 53), lDx is 22 and lDy is 3, so a first symbol at (300, 90) needs
    // its partner at (322, 93).
    a->lDx = _X(in[c]) - _X(in[i]);
    a->lDy = _Y(in[c]) - _Y(in[i]);
    JB2_Error r = _JB2_Aggregation_Add_Pair(a, pMemory, i, c);
    for (JB2_ULong k = i + 1; !r && k < arr->ulNumberOfInstances; ++k) {
        // Marked instances already belong to an earlier aggregate. c is left out as a first part
        // because it already serves as the second part of the opening pair.
        if (marks[k] || in[k].pSymbol != a->pFirst || k == c)
            continue;
        JB2_Long const tx = _X(in[k]) + a->lDx, ty = _Y(in[k]) + a->lDy;
        // Starting at k + 1 keeps the second index above the first, so it is at least 1. The marks
        // depend on this, since 0 means unmarked.
        for (JB2_ULong b = k + 1; b < arr->ulNumberOfInstances; ++b) {
            // Ends the scan early, which relies on the instances being ordered by lT.
            if (in[b].lT > ty)
                break;
            if (marks[b] || b == c || in[b].pSymbol != a->pSecond || _X(in[b]) != tx || _Y(in[b]) != ty)
                continue;
            r = _JB2_Aggregation_Add_Pair(a, pMemory, k, b);
            break;
        }
    }
    if (r) {
        _JB2_Symbol_Instance_Aggregation_Delete(&a, pMemory);
        return r;
    }
    *ppAggregation = a;
    return cJB2_Error_OK;
}

// Computes the box that encloses both parts. With w1 = 20, w2 = 15 and lDx = 22 the width is 37;
// with w1 = 20, w2 = 30 and lDx = -5 the second part spans -5 to 25 and the width is 30. The
// height formula has no branch for a negative lDy, because the caller drops pairs whose second
// part lies above the first.
static void _JB2_Symbol_Instance_Aggregation_Calculate_Dimension(Aggregation* a)
{
    JB2_Long const w1 = static_cast<JB2_Long>(a->pFirst->ulWidth), h1 = static_cast<JB2_Long>(a->pFirst->ulHeight);
    JB2_Long const w2 = static_cast<JB2_Long>(a->pSecond->ulWidth), h2 = static_cast<JB2_Long>(a->pSecond->ulHeight);
    JB2_Long w, h;
    if (a->lDx < 0)
        w = w1 - a->lDx > w2 ? w1 - a->lDx : w2;
    else
        w = w2 + a->lDx > w1 ? w2 + a->lDx : w1;
    h = a->lDy + h2 > h1 ? a->lDy + h2 : h1;
    a->ulWidth = static_cast<JB2_ULong>(w);
    a->ulHeight = static_cast<JB2_ULong>(h);
}

// Orders taller aggregates first, then wider ones. qsort is not stable, so the index of the first
// occurrence settles ties; each aggregate starts from a different instance, which makes the order
// fully determined.
static int _JB2_Symbol_Instance_Aggregation_Compare(const void* p, const void* q)
{
    auto const* a = *static_cast<Aggregation* const*>(p);
    auto const* b = *static_cast<Aggregation* const*>(q);
    if (a->ulHeight != b->ulHeight)
        return a->ulHeight > b->ulHeight ? -1 : 1;
    if (a->ulWidth != b->ulWidth)
        return a->ulWidth > b->ulWidth ? -1 : 1;
    // equal sizes keep the order in which they were found
    return a->pulFirst[0] < b->pulFirst[0] ? -1 : a->pulFirst[0] > b->pulFirst[0];
}

// Turns the kept aggregations into dictionary symbols and repoints the instances. Sizes must have
// been calculated already, as both the sort and the new symbols use them.
static JB2_Error _JB2_Symbol_Instance_Aggregation_Create_Symbols(JB2_Symbol_Instance_Array* arr, JB2_Memory* pMemory,
                                                                  JB2_Symbol_Dict* pDict, Aggregation** ppKept,
                                                                  JB2_ULong ulKept, JB2_Message* pMessage)
{
    std::qsort(ppKept, ulKept, sizeof(Aggregation*), _JB2_Symbol_Instance_Aggregation_Compare);
    for (JB2_ULong k = 0; k < ulKept; ++k) {
        Aggregation* a = ppKept[k];
        JB2_Symbol* s = nullptr;
        JB2_Error r = JB2_Symbol_Dict_Add_Aggregation(pDict, pMemory, a->pFirst, a->pSecond, a->lDx, a->lDy, &s,
                                                      pMessage);
        if (r) {
            JB2_ERR(pMessage, " failure adding aggregation to symbol dictionary");
            return r;
        }
        if ((r = JB2_Symbol_Set_Height(s, a->ulHeight)) != 0 || (r = JB2_Symbol_Set_Width(s, a->ulWidth)) != 0)
            return r;
        for (JB2_ULong p = 0; p < a->ulNumberOfPairs; ++p) {
            // The mark of a first part holds the index of its second part. A pair that lost one of
            // its instances to an overlapping pair fails this test and keeps its separate symbols.
            JB2_ULong const f = a->pulFirst[p];
            // only pairs that were marked together move to the aggregate
            if (arr->pulAggregated[f] != a->pulSecond[p])
                continue;
            JB2_Symbol_Instance& in = arr->pInstances[f];
            // One use moves from the old symbol to the aggregate for every repointed instance.
            // Only the first part is repointed here; the second keeps its symbol pointer and can
            // be recognised by a mark equal to its own index.
            if ((r = JB2_Symbol_Dec_Used_Count(in.pSymbol)) != 0 || (r = JB2_Symbol_Inc_Used_Count(s)) != 0)
                return r;
            in.pSymbol = s;
        }
    }
    return cJB2_Error_OK;
}

// For each unmarked instance, picks one neighbour, collects all repeats of that pair, and keeps
// the pair if it is frequent enough. Symbols are created only after the whole scan, so the search
// compares the original symbols throughout. On success with at least one aggregate, pulAggregated
// stays allocated as the record of which instances belong together.
JB2_Error JB2_Symbol_Instance_Array_Aggregate(JB2_Symbol_Instance_Array* arr, JB2_Memory* pMemory,
                                              JB2_Symbol_Dict* pDict, JB2_Message* pMessage)
{
    if (!arr || !pDict)
        return cJB2_Error_Internal;
    JB2_ULong const n = arr->ulNumberOfInstances;
    if (n == 0)
        return cJB2_Error_OK;
    // Drops the marks of an earlier run, which may have been sized for a different number of
    // instances.
    if (arr->pulAggregated)
        JB2_Memory_Free(pMemory, &arr->pulAggregated);
    arr->pulAggregated = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, n, sizeof(JB2_ULong)));
    if (!arr->pulAggregated) {
        JB2_ERR(pMessage, "Unable to allocate aggregation marks!");
        return cJB2_Error_Out_Of_Memory;
    }
    std::memset(arr->pulAggregated, 0, n * sizeof(JB2_ULong));
    JB2_ULong* marks = arr->pulAggregated;
    const JB2_Symbol_Instance* in = arr->pInstances;

    Aggregation** kept = nullptr;
    JB2_ULong ulKept = 0, ulKeptCapacity = 0;
    JB2_Error r = cJB2_Error_OK;
    for (JB2_ULong i = 0; !r && i < n; ++i) {
        if (marks[i] || !in[i].pSymbol || !in[i].pComponent)
            continue;
        JB2_Long const x = _X(in[i]), y = _Y(in[i]);
        JB2_Long const w = static_cast<JB2_Long>(in[i].pSymbol->ulWidth);
        JB2_Long const h = static_cast<JB2_Long>(in[i].pSymbol->ulHeight);
        // The search window reaches 8 pixels beyond the symbol on the left, right and bottom. For
        // a 20 x 30 symbol at (100, 50), L is 92, R is 128 and B is 88.
        JB2_Long const L = x - 8;
        JB2_Long R = x + w + 8, B = y + h + 8;
        JB2_ULong candidate = n;
        JB2_ULong const pi = _Pixels(in[i]);
        for (JB2_ULong j = i + 1; j < n; ++j) {
            // Pairs need at least 30 pixels together, so two marks of 10 and 15 pixels are passed
            // over.
            if (marks[j] || !in[j].pSymbol || !in[j].pComponent || pi + _Pixels(in[j]) <= 29)
                continue;
            JB2_Long const xj = _X(in[j]), yj = _Y(in[j]);
            // Stopping here instead of skipping assumes instances sorted from top to bottom.
            if (yj >= B)
                break;
            if (L <= xj && xj < R) {
                candidate = j;
                // Each hit shrinks the window, and the last hit wins. With R = 128 and B = 88, a
                // neighbour at xj = 123 lowers B to 83 and R to 123, so a later one must lie
                // further left and start above row 83. B has to be reduced before R is
                // overwritten.
                B -= R - xj;
                R = xj;
            } else if (L <= xj && xj < x + w) {
                // Reached once R has moved left of the symbol's right edge: the neighbour still
                // starts under the symbol, and B = yj ends the scan at the next eligible instance
                // that is not higher.
                candidate = j;
                B = yj;
            }
        }
        if (candidate == n)
            continue;
        // An aggregate whose second part lies above the first cannot be laid out from its top-left corner.
        if (_Y(in[candidate]) < y)
            continue;
        Aggregation* a = nullptr;
        if ((r = _JB2_Symbol_Instance_Array_Search_Aggregations(arr, pMemory, i, candidate, &a)) != 0)
            break;
        bool keep = false;
        // Five occurrences are required, counted before overlaps are removed. The offset limits of
        // -127 to 126 apply to both axes.
        if (a->ulNumberOfPairs >= 5) {
            _JB2_Symbol_Instance_Aggregation_Calculate_Dimension(a);
            keep = a->lDx >= -127 && a->lDx <= 126 && a->lDy >= -127 && a->lDy <= 126;
        }
        if (!keep) {
            _JB2_Symbol_Instance_Aggregation_Delete(&a, pMemory);
            continue;
        }
        for (JB2_ULong p = 0; p < a->ulNumberOfPairs; ++p) {
            JB2_ULong const f = a->pulFirst[p], s = a->pulSecond[p];
            // Pairs of the same aggregation can share an instance, and the earlier pair takes it.
            // In an evenly spaced run of seven equal symbols starting with pair (0, 1), the list
            // is (0,1), (2,3), (3,4), (4,5), (5,6), and only (0,1), (2,3) and (4,5) get marked.
            if (marks[f] || marks[s])
                continue;
            // The first part stores its partner's index and the second stores its own, so the two
            // roles stay distinguishable.
            marks[f] = s;
            marks[s] = s;
        }
        if (ulKept == ulKeptCapacity) {
            if (!_JB2_Memory_Grow(pMemory, &kept, ulKeptCapacity * sizeof(Aggregation*),
                                  (ulKeptCapacity + 8) * sizeof(Aggregation*))) {
                // The aggregation is not in the kept list yet, so the cleanup after the loop would
                // miss it.
                _JB2_Symbol_Instance_Aggregation_Delete(&a, pMemory);
                r = cJB2_Error_Out_Of_Memory;
                break;
            }
            ulKeptCapacity += 8;
        }
        kept[ulKept++] = a;
    }
    if (!r && ulKept)
        r = _JB2_Symbol_Instance_Aggregation_Create_Symbols(arr, pMemory, pDict, kept, ulKept, pMessage);
    for (JB2_ULong k = 0; k < ulKept; ++k)
        _JB2_Symbol_Instance_Aggregation_Delete(&kept[k], pMemory);
    if (kept)
        JB2_Memory_Free(pMemory, &kept);
    // Without any aggregate, or after an error, no marks remain, so a non-null pulAggregated means
    // that aggregation took place.
    if (r || ulKept == 0)
        JB2_Memory_Free(pMemory, &arr->pulAggregated);
    return r;
}

// ---- Shape unification ---------------------------------------------------------------------------

namespace {

// Working state for one component and symbol. The component and symbol are borrowed; only the
// difference map and the stack are owned and freed with it. The map has one byte per component
// pixel: 0 equal, 1 black only in the component, 2 black only in the symbol, and 3 or 4 for
// regions of 1 or 2 already visited.
struct JB2_Symbol_Unify {
    JB2_Component* pComponent;
    JB2_Symbol* pSymbol;
    signed char cYShift;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulByteWidth;
    JB2_ULong ulRows;
    uint8_t ucKeepAllRows;
    JB2_ULong ulMaxCompactness;
    JB2_ULong ulTolerance;
    unsigned char* pucDifferenceMap;
    JB2_Stack* pStack;
};

} // namespace

static JB2_Error JB2_Symbol_Unify_Delete(JB2_Symbol_Unify** pp, JB2_Memory* pMemory)
{
    if (!pp || !*pp)
        return cJB2_Error_Internal;
    JB2_Symbol_Unify* u = *pp;
    if (u->pucDifferenceMap)
        JB2_Memory_Free(pMemory, &u->pucDifferenceMap);
    if (u->pStack)
        JB2_Stack_Delete(&u->pStack, pMemory);
    return JB2_Memory_Free(pMemory, pp);
}

// Derives the limits for flipping from the quality q and the component's pixel count. Refusing q
// above 10 also keeps the unsigned 12 - q from wrapping.
static JB2_Error JB2_Symbol_Unify_New(JB2_Symbol_Unify** pp, JB2_Memory* pMemory, JB2_Component* c, JB2_Symbol* s,
                                      signed char cShift, JB2_ULong q, JB2_Message* pMessage)
{
    if (!pp || !c || !s || !c->pucBitmap || !c->ulWidth || !c->ulHeight || !s->pucBitmap || q > 10)
        return cJB2_Error_Internal;
    auto* u = static_cast<JB2_Symbol_Unify*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Symbol_Unify)));
    if (!u) {
        JB2_ERR(pMessage, "Unable to allocate symbol unify object!");
        return cJB2_Error_Out_Of_Memory;
    }
    std::memset(u, 0, sizeof(*u));
    u->pComponent = c;
    u->pSymbol = s;
    u->cYShift = cShift;
    u->ulWidth = c->ulWidth;
    u->ulHeight = c->ulHeight;
    u->ulByteWidth = c->ulByteWidth;
    // Component row y is compared with symbol row y - cShift, so this counts the symbol rows that
    // can be compared. A height of 30, shift of 2 and symbol height of 25 give min(28, 25) = 25; a
    // negative result becomes 0.
    JB2_Long const rows = static_cast<JB2_Long>(c->ulHeight) - cShift;
    JB2_Long const sh = static_cast<JB2_Long>(s->ulHeight);
    JB2_Long const limited = rows < sh ? rows : sh;
    u->ulRows = limited > 0 ? static_cast<JB2_ULong>(limited) : 0;
    JB2_ULong const p = c->ulNumberPixels;
    // Largest region, in pixels, that may be flipped; it shrinks as q rises. With q = 5, 40 pixels
    // give o = 280 and a tolerance of 2, while 100 pixels give o = 700 and 7. A tolerance of 0
    // rules out every flip, so small components stay as they are.
    JB2_ULong const o = (12 - q) * p;
    if (o < 30)
        u->ulTolerance = 0;
    else if (o < 100 || q == 10)
        u->ulTolerance = 1;
    else if (o >= 300)
        u->ulTolerance = o / 100;
    else
        u->ulTolerance = 2;
    // The divisor rises by 1 per quality step up to 5 and by 3 after that, meeting at 5 without a
    // jump: q = 5 gives 20, q = 10 gives 35. Above 200 pixels only half of the excess counts, so
    // at q = 5 a component of 200 pixels gets a limit of 10 and one of 600 gets 20.
    JB2_ULong const qq = q <= 5 ? q : 3 * q - 10;
    JB2_ULong const d = qq + 15;
    u->ulMaxCompactness = p <= 200 ? p / d : ((p + 200) / 2) / d;
    u->ucKeepAllRows = q < 4;
    JB2_ULong cells;
    // The product is checked for overflow before it sizes the map and the stack. If any step
    // fails, the delete call releases whatever was already obtained, and all three failures are
    // reported as out of memory.
    if (!_JB2_Mul(u->ulWidth, u->ulHeight, &cells) ||
        !(u->pucDifferenceMap = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, cells))) ||
        JB2_Stack_New(&u->pStack, pMemory, cells, 1)) {
        JB2_Symbol_Unify_Delete(&u, pMemory);
        JB2_ERR(pMessage, "Unable to allocate symbol unify object!");
        return cJB2_Error_Out_Of_Memory;
    }
    *pp = u;
    return cJB2_Error_OK;
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, bit 5.
static inline int _Bit(const unsigned char* row, JB2_ULong x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Builds the difference map, then tries to flip each small differing region in the component's
// bitmap so that it matches the symbol there. The symbol is never changed. The result is 0 only if
// no difference was left standing and the component is at least as large as the symbol.
static JB2_Error JB2_Symbol_Unify_Monitored(JB2_Symbol_Unify* u, JB2_Memory* pMemory, JB2_ULong* pulNotUnified)
{
    JB2_Component* c = u->pComponent;
    const JB2_Symbol* s = u->pSymbol;
    unsigned char* map = u->pucDifferenceMap;
    JB2_Long const shift = u->cYShift;
    for (JB2_ULong y = 0; y < u->ulHeight; ++y) {
        const unsigned char* crow = c->pucBitmap + y * u->ulByteWidth;
        JB2_Long const sy = static_cast<JB2_Long>(y) - shift;
        // Rows with no counterpart in the symbol get a null pointer; their black pixels, like
        // those right of the symbol, count as present only in the component.
        const unsigned char* srow = sy >= 0 && static_cast<JB2_ULong>(sy) < s->ulHeight && sy < static_cast<JB2_Long>(u->ulRows)
                                        ? s->pucBitmap + static_cast<JB2_ULong>(sy) * s->ulByteWidth
                                        : nullptr;
        for (JB2_ULong x = 0; x < u->ulWidth; ++x) {
            int const cb = _Bit(crow, x);
            if (!srow || x >= s->ulWidth)
                map[y * u->ulWidth + x] = static_cast<unsigned char>(cb);
            else {
                int const sb = _Bit(srow, x);
                map[y * u->ulWidth + x] = static_cast<unsigned char>(cb == sb ? 0 : cb ? 1 : 2);
            }
        }
    }
    JB2_ULong notUnified = 0;
    JB2_ULong rows = u->ulHeight;
    if (!u->ucKeepAllRows) {
        // From quality 4 on, regions are not looked for below the last comparable row, and such
        // leftover rows alone make the result not unified. With 25 comparable rows, a shift of 2
        // and a height of 30, the scan stops before row 27.
        JB2_Long const limit = static_cast<JB2_Long>(u->ulRows) + shift;
        rows = limit < 0 ? 0 : static_cast<JB2_ULong>(limit);
        if (rows < u->ulHeight)
            notUnified = 1;
        else
            rows = u->ulHeight;
    }
    // Reference counts, which must be taken before the first flip.
    JB2_ULong const holes = JB2_Component_Recount_Number_Holes(c, pMemory);
    JB2_ULong const parts = JB2_Component_Recount_Number_Connected(c, pMemory);
    for (JB2_ULong i = 0; i < rows * u->ulWidth; ++i) {
        unsigned char const v = map[i];
        if (v != 1 && v != 2)
            continue;
        // Relabelling the region as v + 2 lets the scan pass over its remaining pixels, so each
        // region is judged once.
        JB2_Error r = JB2_Stack_Flood_Fill_Compact(u->pStack, map, v, static_cast<unsigned char>(v + 2), i % u->ulWidth,
                                                   i / u->ulWidth, u->ulWidth, u->ulHeight);
        if (r)
            return r;
        JB2_ULong const N = JB2_Stack_Number_Visited_Pixels(u->pStack);
        JB2_ULong const K = JB2_Stack_Compactness(u->pStack);
        // Integer arithmetic: N = 3 and K = 2 give 32 / 3 = 10, which still passes a limit of 10.
        // The test for N = 0 comes first and protects the division.
        if (!N || N > u->ulTolerance || 16 * K / N > u->ulMaxCompactness) {
            notUnified = 1;
            continue;
        }
        // Flipping the region must keep the component's strokes and holes: the counts are compared
        // after the flip and the flip is undone when they changed.
        if ((r = JB2_Stack_XOR_Visited_Pixels(u->pStack, c->pucBitmap, u->ulWidth, u->ulByteWidth)) != 0)
            return r;
        // Each recount works on the edited bitmap. XOR with the same pixels is its own inverse, so
        // a second call restores the region exactly.
        if (JB2_Component_Recount_Number_Holes(c, pMemory) != holes ||
            JB2_Component_Recount_Number_Connected(c, pMemory) != parts) {
            if ((r = JB2_Stack_XOR_Visited_Pixels(u->pStack, c->pucBitmap, u->ulWidth, u->ulByteWidth)) != 0)
                return r;
            notUnified = 1;
        }
    }
    // the pixel count follows the edits
    JB2_ULong pixels = 0;
    for (JB2_ULong y = 0; y < u->ulHeight; ++y)
        for (JB2_ULong x = 0; x < u->ulWidth; ++x)
            pixels += static_cast<JB2_ULong>(_Bit(c->pucBitmap + y * u->ulByteWidth, x));
    c->ulNumberPixels = pixels;
    // The last recount may have seen a flip that was then undone, so the holes are counted again
    // on the final bitmap.
    JB2_Component_Recount_Number_Holes(c, pMemory);
    // The component's bitmap is not enlarged, so parts of a larger symbol can have no place in it.
    if (u->ulWidth < s->ulWidth || u->ulHeight < s->ulHeight)
        notUnified = 1;
    *pulNotUnified = notUnified;
    return cJB2_Error_OK;
}

// Edits pComponent in place, and flips already made remain even when the answer is not unified.
// The output is set to 1 before the other arguments are checked, so a caller that ignores the
// error code still sees "not unified".
JB2_Error JB2_Symbol_Shape_Unify_Component(JB2_Symbol* pSymbol, JB2_Memory* pMemory, JB2_Component* pComponent,
                                           JB2_ULong ulQuality, JB2_ULong* pulNotUnified, JB2_Message* pMessage)
{
    if (!pulNotUnified)
        return cJB2_Error_Internal;
    *pulNotUnified = 1;
    if (ulQuality > 10 || !pSymbol || !pComponent)
        return cJB2_Error_Internal;
    JB2_Symbol_Unify* u = nullptr;
    JB2_Error r = JB2_Symbol_Unify_New(&u, pMemory, pComponent, pSymbol, pComponent->cYShift, ulQuality, pMessage);
    if (!r) {
        r = JB2_Symbol_Unify_Monitored(u, pMemory, pulNotUnified);
        JB2_Symbol_Unify_Delete(&u, pMemory);
    }
    // The output is set again because a failed run must not leave a value that reads as unified.
    if (r) {
        *pulNotUnified = 1;
        JB2_ERR(pMessage, "Failure during symbol shape unification!");
    }
    return r;
}
