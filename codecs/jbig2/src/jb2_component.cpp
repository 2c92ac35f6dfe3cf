// Connected components of a page: runs of black pixels joined into 8-connected components
// by a union-find, each with its box, pixel count and bitmap; components sorted by size; the
// pixel stack with its 4-connected fills, which count holes, cells and pieces.
#include "jb2_encoder.h"

#include <cstdlib>
#include <cstring>

// ---- Runs ------------------------------------------------------------------------------------

JB2_Error JB2_Run_Array_New(JB2_Run_Array** ppArray, JB2_Memory* pMemory, JB2_ULong ulBlockSize, JB2_Message* pMessage)
{
    if (!ppArray)
        return cJB2_Error_Internal;
    *ppArray = static_cast<JB2_Run_Array*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Run_Array)));
    if (!*ppArray) {
        JB2_ERR(pMessage, "Unable to allocate run array object!");
        return cJB2_Error_Out_Of_Memory;
    }
    (*ppArray)->ulBlockSize = ulBlockSize ? ulBlockSize : 1024;
    return cJB2_Error_OK;
}

JB2_Error JB2_Run_Array_Delete(JB2_Run_Array** ppArray, JB2_Memory* pMemory)
{
    if (!ppArray || !*ppArray)
        return cJB2_Error_Internal;
    JB2_Run_Array* a = *ppArray;
    for (JB2_ULong i = 0; i < a->ulNumberOfBlocks; ++i)
        JB2_Memory_Free(pMemory, &a->ppBlocks[i]);
    if (a->ppBlocks)
        JB2_Memory_Free(pMemory, &a->ppBlocks);
    return JB2_Memory_Free(pMemory, ppArray);
}

static inline JB2_Run* _JB2_Run_At(const JB2_Run_Array* a, JB2_ULong i)
{
    // A run number splits into block and offset: with 1024 runs per block, run 2500 is entry 452
    // of block 2. There is no range check, so callers must pass an index of a run already stored.
    return a->ppBlocks[i / a->ulBlockSize] + i % a->ulBlockSize;
}

// Adds one run as a set of its own and links it behind the previous one. The array doesn't sort,
// so the list order is the order of the calls.
static JB2_Error _JB2_Run_Array_Append(JB2_Run_Array* a, JB2_Memory* pMemory, JB2_ULong ulLeft, JB2_ULong ulRight,
                                       JB2_ULong ulRow)
{
    // True for an empty array too (0 == 0), so the first append allocates the first block.
    if (a->ulNumberOfRuns == a->ulNumberOfBlocks * a->ulBlockSize) {
        // blocks never move, so run pointers stay valid; the table grows by one entry
        if (!_JB2_Memory_Grow(pMemory, &a->ppBlocks, a->ulNumberOfBlocks * sizeof(JB2_Run*),
                              (a->ulNumberOfBlocks + 1) * sizeof(JB2_Run*)))
            return cJB2_Error_Out_Of_Memory;
        a->ppBlocks[a->ulNumberOfBlocks] =
            static_cast<JB2_Run*>(_JB2_Memory_Alloc_Array(pMemory, a->ulBlockSize, sizeof(JB2_Run)));
        if (!a->ppBlocks[a->ulNumberOfBlocks])
            return cJB2_Error_Out_Of_Memory;
        // Counted only once the block exists, so JB2_Run_Array_Delete never reaches a table entry
        // that has no block behind it.
        ++a->ulNumberOfBlocks;
    }
    JB2_Run* r = _JB2_Run_At(a, a->ulNumberOfRuns);
    r->ulLeft = ulLeft;
    r->ulRight = ulRight;
    r->ulRow = ulRow;
    // A run that is its own parent is a root. Each real run starts as a component of its own and
    // adds one to the count below; JB2_Run_Array_Connect_Runs takes one off for every two sets it
    // joins.
    r->pParent = r;
    r->pNext = nullptr;
    r->ulIndex = a->ulNumberOfRuns;
    r->ulComponentIndex = a->ulNumberOfRuns;
    // The link crosses block borders, so walkers can follow pNext without knowing the block size.
    if (a->ulNumberOfRuns > 0)
        _JB2_Run_At(a, a->ulNumberOfRuns - 1)->pNext = r;
    ++a->ulNumberOfRuns;
    if (ulRow != JB2_RUN_SENTINEL_ROW)
        ++a->ulNumberOfComponents;
    return cJB2_Error_OK;
}

// Turns one packed row into runs with inclusive ends. The leftmost pixel is the top bit of a byte
// and a set bit is black. Rows must be added from top to bottom, one call per row, because
// JB2_Run_Array_Connect_Runs finds neighbouring rows by walking the list. A white row adds
// nothing.
JB2_Error JB2_Run_Array_Add_Packed_Line(JB2_Run_Array* a, JB2_Memory* pMemory, const unsigned char* pucRow,
                                        JB2_ULong ulWidth, JB2_ULong ulRow)
{
    if (!a || !pMemory || !pucRow || !ulWidth)
        return cJB2_Error_Internal;
    JB2_ULong x = 0;
    JB2_ULong const bytes = _JB2_Row_Bytes(ulWidth);
    while (x < ulWidth) {
        // skip white bytes whole
        unsigned char b = pucRow[x >> 3] & static_cast<unsigned char>(0xFF >> (x & 7));
        while (!b) {
            x = (x | 7) + 1;
            if (x >= ulWidth)
                return cJB2_Error_OK;
            b = pucRow[x >> 3];
        }
        // The byte is widened to 32 bits, so 24 of the leading zeros are not part of it: 0x10 has
        // 27, which gives pixel 3 of the byte.
        x = (x & ~7ull) + static_cast<JB2_ULong>(__builtin_clz(static_cast<unsigned>(b)) - 24);
        // The set bit can lie in the padding after the last pixel; that isn't a run.
        if (x >= ulWidth)
            return cJB2_Error_OK;
        JB2_ULong const left = x;
        // the black run: whole bytes of 0xFF, then the first white bit
        for (;;) {
            // Inverted, the first white pixel becomes the first set bit. The mask drops the pixels
            // before x, which would otherwise end the run too early.
            unsigned char const inv = static_cast<unsigned char>(~pucRow[x >> 3] & (0xFF >> (x & 7)));
            if (inv) {
                x = (x & ~7ull) + static_cast<JB2_ULong>(__builtin_clz(static_cast<unsigned>(inv)) - 24);
                break;
            }
            x = (x | 7) + 1;
            // Stops before reading past the row when the run reaches its last byte.
            if ((x >> 3) >= bytes)
                break;
        }
        // x is one past the run and may lie in the padding. With a width of 10 and two bytes of
        // 0xFF, x ends at 16, end is 10 and the stored run is 0 to 9.
        JB2_ULong const end = x < ulWidth ? x : ulWidth;
        JB2_Error const r = _JB2_Run_Array_Append(a, pMemory, left, end - 1, ulRow);
        if (r)
            return r;
        x = end;
    }
    return cJB2_Error_OK;
}

// The root of a run's set. Halving the path on the way keeps long chains short; the roots,
// and so the numbering, stay the same.
static inline JB2_Run* _JB2_Run_Root(JB2_Run* r)
{
    while (r->pParent != r) {
        r->pParent = r->pParent->pParent;
        r = r->pParent;
    }
    return r;
}

// Joins the runs of each pair of adjacent rows into sets, then numbers the sets from 0 in the
// order of their first runs. Call it after the last row has been added and before building
// components.
JB2_Error JB2_Run_Array_Connect_Runs(JB2_Run_Array* a, JB2_Memory* pMemory)
{
    if (!a)
        return cJB2_Error_Internal;
    if (a->ulNumberOfRuns == 0)
        return cJB2_Error_OK;
    JB2_ULong const real = a->ulNumberOfRuns;
    // The sentinel ends the list with a row number that differs from the real rows, so the loops
    // below can compare rows without testing for a null pNext.
    JB2_Error r = _JB2_Run_Array_Append(a, pMemory, 0, 0, JB2_RUN_SENTINEL_ROW);
    if (r)
        return r;
    // Rows above and below, walked together like a merge.
    JB2_Run* upper = _JB2_Run_At(a, 0);
    JB2_Run* lower = upper;
    while (lower->ulRow == upper->ulRow)
        lower = lower->pNext;
    while (lower->ulRow != JB2_RUN_SENTINEL_ROW) {
        JB2_ULong const row = lower->ulRow;
        JB2_Run* const lowerStart = lower;
        // Fails when an empty row lies between the two, since an empty row has no runs; nothing
        // can touch across it.
        if (upper->ulRow + 1 == row) {
            JB2_Run* a1 = upper;
            JB2_Run* b = lower;
            while (a1->ulRow + 1 == row && b->ulRow == row) {
                // The extra 1 on each side lets runs touch diagonally. Upper 5 to 7 and lower 2 to
                // 4 join, since 4 + 1 reaches 5; lower 2 to 3 stays apart.
                if (b->ulRight + 1 >= a1->ulLeft && a1->ulRight + 1 >= b->ulLeft) {
                    JB2_Run* ra = _JB2_Run_Root(a1);
                    JB2_Run* rb = _JB2_Run_Root(b);
                    if (ra != rb) {
                        // The lower index wins, so a root is the earliest run of its set. The
                        // numbering pass at the end depends on this.
                        JB2_Run* root = ra->ulIndex < rb->ulIndex ? ra : rb;
                        JB2_Run* other = root == ra ? rb : ra;
                        other->pParent = root;
                        b->pParent = root;
                        --a->ulNumberOfComponents;
                    } else {
                        b->pParent = ra;
                    }
                }
                // The run that ends first can't touch anything further right in the other row, so
                // it is the one to step. The other run stays, as it may touch several: an upper
                // run 0 to 9 meets both 1 to 2 and 5 to 6 below.
                if (a1->ulRight < b->ulRight)
                    a1 = a1->pNext;
                else
                    b = b->pNext;
            }
        }
        // the next pair: this row above, the row after it below
        upper = lowerStart;
        while (lower->ulRow == row)
            lower = lower->pNext;
    }
    // drop the sentinel
    --a->ulNumberOfRuns;
    _JB2_Run_At(a, real - 1)->pNext = nullptr;
    JB2_ULong next = 0;
    for (JB2_Run* run = _JB2_Run_At(a, 0); run; run = run->pNext) {
        run->pParent = _JB2_Run_Root(run);
        // The root comes before the other runs of its set in the list, so its number is already
        // final when they copy it.
        run->ulComponentIndex = run->pParent == run ? next++ : run->pParent->ulComponentIndex;
    }
    return cJB2_Error_OK;
}

JB2_ULong JB2_Run_Array_Get_Number_Of_Components(const JB2_Run_Array* a) { return a ? a->ulNumberOfComponents : 0; }

JB2_Error JB2_Run_Array_Get_Entry(const JB2_Run_Array* a, JB2_ULong ulIndex, JB2_Run** ppRun)
{
    if (!a || !ppRun)
        return cJB2_Error_Internal;
    if (ulIndex >= a->ulNumberOfRuns)
        return cJB2_Error_Invalid_Page_Index;
    *ppRun = _JB2_Run_At(a, ulIndex);
    return cJB2_Error_OK;
}

JB2_ULong JB2_Run_Get_Left(const JB2_Run* r) { return r ? r->ulLeft : 0; }
JB2_ULong JB2_Run_Get_Right(const JB2_Run* r) { return r ? r->ulRight : 0; }
JB2_ULong JB2_Run_Get_Row(const JB2_Run* r) { return r ? r->ulRow : 0; }
JB2_Run* JB2_Run_Get_Next(const JB2_Run* r) { return r ? r->pNext : nullptr; }
// Before JB2_Run_Array_Connect_Runs this is just the run's own index; afterwards it is the number
// of its component.
JB2_ULong JB2_Run_Get_Component_Index(const JB2_Run* r) { return r ? r->ulComponentIndex : 0; }

// ---- Components ------------------------------------------------------------------------------------

static void _JB2_Component_Free(JB2_Component* c, JB2_Memory* pMemory)
{
    // Frees what the component owns but not the struct, which sits in the array or on the caller's
    // stack. The symbol pointer is left alone.
    if (c->pucBitmap)
        JB2_Memory_Free(pMemory, &c->pucBitmap);
    if (c->pucGroupMap)
        JB2_Memory_Free(pMemory, &c->pucGroupMap);
    if (c->pStack)
        JB2_Stack_Delete(&c->pStack, pMemory);
}

JB2_Error JB2_Component_Array_Delete(JB2_Component_Array** ppArray, JB2_Memory* pMemory)
{
    if (!ppArray || !*ppArray)
        return cJB2_Error_Internal;
    JB2_Component_Array* a = *ppArray;
    for (JB2_ULong i = 0; i < a->ulSize; ++i)
        _JB2_Component_Free(&a->pComponents[i], pMemory);
    if (a->pComponents)
        JB2_Memory_Free(pMemory, &a->pComponents);
    return JB2_Memory_Free(pMemory, ppArray);
}

// Works in three passes: boxes and pixel counts, bitmap allocation, then drawing, because a bitmap
// can't be sized or drawn into before its box is final. If the runs were never connected, each run
// becomes a component, since it still carries its own index. No runs give a valid, empty array.
JB2_Error JB2_Component_Array_New(JB2_Component_Array** ppArray, JB2_Memory* pMemory, JB2_Run_Array* pRuns,
                                  JB2_ULong ulSizeFilter, JB2_Message* pMessage)
{
    if (!ppArray || !pRuns)
        return cJB2_Error_Internal;
    *ppArray = nullptr;
    auto* a = static_cast<JB2_Component_Array*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Component_Array)));
    JB2_ULong const n = pRuns->ulNumberOfComponents;
    if (a && n) {
        a->pComponents = static_cast<JB2_Component*>(_JB2_Memory_Alloc_Array(pMemory, n, sizeof(JB2_Component)));
        // The test below relies on this call clearing the pointer, so that both failed allocations
        // end in the same message.
        if (!a->pComponents)
            JB2_Memory_Free(pMemory, &a);
    }
    if (!a) {
        JB2_ERR(pMessage, "Unable to allocate component array object!");
        return cJB2_Error_Out_Of_Memory;
    }
    a->ulSize = n;
    for (JB2_ULong i = 0; i < n; ++i) {
        // Left and top start at a high value so that the first run lowers them; right and bottom
        // grow from 0.
        a->pComponents[i].ulLeft = a->pComponents[i].ulTop = 4294967295ull;
        // The number from the run pass, kept because sorting moves the component to another
        // position.
        a->pComponents[i].ulRasterIndex = i;
    }
    // Every failure from here on frees the half-built array with all its bitmaps; the caller's
    // pointer has been null since the start.
    auto fail = [&](const char* text, JB2_Error code) {
        JB2_ERR(pMessage, "%s", text);
        JB2_Component_Array_Delete(&a, pMemory);
        return code;
    };
    JB2_Run* first = pRuns->ulNumberOfRuns ? _JB2_Run_At(pRuns, 0) : nullptr;
    for (JB2_Run* run = first; run; run = run->pNext) {
        if (run->ulRight < run->ulLeft || run->ulComponentIndex >= n)
            return fail("Failure calculating bounding boxes for component array object!", cJB2_Error_Internal);
        JB2_Component& c = a->pComponents[run->ulComponentIndex];
        if (run->ulLeft < c.ulLeft)
            c.ulLeft = run->ulLeft;
        if (run->ulRight > c.ulRight)
            c.ulRight = run->ulRight;
        if (run->ulRow < c.ulTop)
            c.ulTop = run->ulRow;
        if (run->ulRow > c.ulBottom)
            c.ulBottom = run->ulRow;
        c.ulNumberPixels += run->ulRight - run->ulLeft + 1;
        c.ulWidth = c.ulRight - c.ulLeft + 1;
        c.ulHeight = c.ulBottom - c.ulTop + 1;
    }
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_Component& c = a->pComponents[i];
        // Still zero only if no run carried this component number, which means that the count and
        // the numbering of the runs disagree.
        if (!c.ulWidth || !c.ulHeight)
            return fail("Failure allocating bitmaps for component array object!", cJB2_Error_Internal);
        // Two bytes more than the pixels need: a width of 9 gives 2 + 2 = 4. Step from row to row
        // by ulByteWidth, never by a value worked out from the width.
        c.ulByteWidth = ((c.ulWidth + 7) >> 3) + 2;
        // With the filter on, components over 500 pixels in either direction, or with fewer than 4
        // or more than 1000 black pixels, get no bitmap. They stay in the array until
        // JB2_Component_Array_Sort_Components drops them.
        if (ulSizeFilter && (c.ulWidth > 500 || c.ulHeight > 500 || c.ulNumberPixels < 4 || c.ulNumberPixels > 1000))
            continue;
        c.pucBitmap = static_cast<unsigned char*>(_JB2_Memory_Alloc_Array(pMemory, c.ulHeight, c.ulByteWidth));
        if (!c.pucBitmap)
            return fail("Failure allocating bitmaps for component array object!", cJB2_Error_Out_Of_Memory);
    }
    for (JB2_Run* run = first; run; run = run->pNext) {
        JB2_Component& c = a->pComponents[run->ulComponentIndex];
        if (!c.pucBitmap)
            continue;
        // Run positions are page coordinates; taking off the box's corner makes them bitmap
        // coordinates. The range tests come first because an unsigned difference would wrap to a
        // huge offset.
        if (run->ulLeft < c.ulLeft || run->ulRight > c.ulRight || run->ulRow < c.ulTop || run->ulRow > c.ulBottom ||
            JB2_Render_Common_Single_Black_Run(c.pucBitmap + (run->ulRow - c.ulTop) * c.ulByteWidth,
                                               run->ulLeft - c.ulLeft, run->ulRight - run->ulLeft + 1))
            return fail("Failure rendering runs for component array object!", cJB2_Error_Internal);
    }
    *ppArray = a;
    return cJB2_Error_OK;
}

// std::qsort promises no order for elements that compare equal, so the raster index makes every
// pair distinct. Components of the same size end up next to each other.
static int _JB2_Component_Compare(const void* p, const void* q)
{
    auto const* a = static_cast<const JB2_Component*>(p);
    auto const* b = static_cast<const JB2_Component*>(q);
    if (a->ulHeight != b->ulHeight)
        return a->ulHeight < b->ulHeight ? -1 : 1;
    if (a->ulWidth != b->ulWidth)
        return a->ulWidth < b->ulWidth ? -1 : 1;
    // equal sizes keep raster order, so that the output is reproducible
    return a->ulRasterIndex < b->ulRasterIndex ? -1 : a->ulRasterIndex > b->ulRasterIndex;
}

// Drops components without a bitmap, then sorts by height and width. Afterwards a run's component
// index no longer matches a position here, and pointers obtained earlier from
// JB2_Component_Array_Get_Component may show another component.
JB2_Error JB2_Component_Array_Sort_Components(JB2_Component_Array* a, JB2_ULong* pulRemoved)
{
    if (!a || !pulRemoved)
        return cJB2_Error_Internal;
    *pulRemoved = 0;
    JB2_ULong kept = 0;
    for (JB2_ULong i = 0; i < a->ulSize; ++i) {
        if (!a->pComponents[i].pucBitmap) {
            ++*pulRemoved;
            continue;
        }
        // A plain struct copy hands over the bitmap pointer. The old slot is either overwritten
        // later or falls behind the reduced ulSize, so the bitmap is freed once.
        if (kept != i)
            a->pComponents[kept] = a->pComponents[i];
        ++kept;
    }
    a->ulSize = kept;
    if (kept > 1)
        std::qsort(a->pComponents, kept, sizeof(JB2_Component), _JB2_Component_Compare);
    return cJB2_Error_OK;
}

JB2_ULong JB2_Component_Array_Get_Size(const JB2_Component_Array* a) { return a ? a->ulSize : 0; }

JB2_Error JB2_Component_Array_Get_Component(const JB2_Component_Array* a, JB2_ULong ulIndex, JB2_Component** pp)
{
    if (!a || !pp || ulIndex >= a->ulSize)
        return cJB2_Error_Internal;
    *pp = &a->pComponents[ulIndex];
    return cJB2_Error_OK;
}

JB2_ULong JB2_Component_Get_Left(const JB2_Component* c) { return c ? c->ulLeft : 0; }
JB2_ULong JB2_Component_Get_Top(const JB2_Component* c) { return c ? c->ulTop : 0; }
JB2_ULong JB2_Component_Get_Width(const JB2_Component* c)
{
    // Returns 0 when the stored width no longer agrees with the box, so code that changes one must
    // change the other. The height below follows the same rule.
    return c && c->ulWidth == c->ulRight - c->ulLeft + 1 ? c->ulWidth : 0;
}
JB2_ULong JB2_Component_Get_Height(const JB2_Component* c)
{
    return c && c->ulHeight == c->ulBottom - c->ulTop + 1 ? c->ulHeight : 0;
}
JB2_ULong JB2_Component_Get_Number_Pixels(const JB2_Component* c) { return c ? c->ulNumberPixels : 0; }
JB2_ULong JB2_Component_Get_Byte_Width(const JB2_Component* c) { return c ? c->ulByteWidth : 0; }
// Rows count from the top of the component's box, not of the page. The result points into the
// component's own bitmap.
unsigned char* JB2_Component_Get_Line(const JB2_Component* c, JB2_ULong ulRow)
{
    if (!c || !c->pucBitmap || ulRow >= c->ulHeight)
        return nullptr;
    return c->pucBitmap + ulRow * c->ulByteWidth;
}
JB2_Symbol* JB2_Component_Get_Symbol(const JB2_Component* c) { return c ? c->pSymbol : nullptr; }
JB2_Error JB2_Component_Set_Symbol(JB2_Component* c, JB2_Symbol* pSymbol)
{
    if (!c)
        return cJB2_Error_Internal;
    c->pSymbol = pSymbol;
    return cJB2_Error_OK;
}
signed char JB2_Component_Get_Y_Shift(const JB2_Component* c) { return c ? c->cYShift : 0; }
JB2_Error JB2_Component_Set_Y_Shift(JB2_Component* c, signed char v)
{
    if (!c)
        return cJB2_Error_Internal;
    c->cYShift = v;
    return cJB2_Error_OK;
}
signed char JB2_Component_Get_X_Shift(const JB2_Component* c) { return c ? c->cXShift : 0; }
JB2_Error JB2_Component_Set_X_Shift(JB2_Component* c, signed char v)
{
    if (!c)
        return cJB2_Error_Internal;
    c->cXShift = v;
    return cJB2_Error_OK;
}
// The test is for a pixel count of exactly 0; a single black pixel already makes it false.
int JB2_Component_Is_Tiny(const JB2_Component* c) { return c && c->ulNumberPixels == 0; }

// ---- Counting groups -----------------------------------------------------------------------------

// Fills the work map (border value around the bitmap's pixels, 0xFF black, 0x00 white) and
// counts the 4-connected regions of the target value. The map and its stack live for one count
// only: cached for every component of a page they would hold several times the page's memory.
static JB2_ULong _JB2_Component_Count_Groups(JB2_Component* c, JB2_Memory* pMemory, unsigned char ucBorder,
                                             unsigned char ucTarget)
{
    if (!c || !c->pucBitmap || !c->ulWidth || !c->ulHeight)
        return 0;
    // One extra cell on every side gives the border a full ring around the pixels.
    JB2_ULong const mw = c->ulWidth + 2, mh = c->ulHeight + 2;
    JB2_ULong cells;
    if (!_JB2_Mul(mw, mh, &cells))
        return 0;
    // Every exit from here on goes through this, so map and stack are gone when the count returns.
    // A failure comes back as 0, which callers can't tell from finding no region.
    auto release = [&](JB2_ULong result) {
        if (c->pucGroupMap)
            JB2_Memory_Free(pMemory, &c->pucGroupMap);
        if (c->pStack)
            JB2_Stack_Delete(&c->pStack, pMemory);
        return result;
    };
    if (!c->pucGroupMap) {
        c->pucGroupMap = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, cells));
        if (!c->pucGroupMap)
            return release(0);
    }
    // One entry per cell is enough, because the fill repaints a cell as it pushes it and so never
    // pushes it twice.
    if (!c->pStack && JB2_Stack_New(&c->pStack, pMemory, cells, 0))
        return release(0);
    unsigned char* map = c->pucGroupMap;
    std::memset(map, ucBorder, cells);
    for (JB2_ULong y = 0; y < c->ulHeight; ++y) {
        const unsigned char* row = c->pucBitmap + y * c->ulByteWidth;
        // Skips the border row above and the border cell on the left.
        unsigned char* m = map + (y + 1) * mw + 1;
        for (JB2_ULong x = 0; x < c->ulWidth; ++x)
            m[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFF : 0x00;
    }
    JB2_ULong groups = 0;
    for (JB2_ULong i = 0; i < cells; ++i) {
        if (map[i] != ucTarget)
            continue;
        // The fill turns the whole region into the opposite value, so the scan doesn't count it
        // again. The scan index gives column and row by remainder and quotient.
        if (JB2_Stack_Flood_Fill_4(c->pStack, map, ucTarget, static_cast<unsigned char>(~ucTarget), i % mw, i / mw, mw,
                                   mh))
            return release(0);
        ++groups;
    }
    return release(groups);
}

JB2_ULong JB2_Component_Get_Number_Holes(JB2_Component* c, JB2_Memory* pMemory)
{
    if (!c)
        return 0;
    // The white border joins the background outside the shape into one region, which is counted as
    // well: a 3 by 3 ring with a white centre gives 2, a solid block 1. A finished count is
    // therefore at least 1, and 0 can stand for "not counted yet".
    if (!c->ulNumberHoles)
        c->ulNumberHoles = _JB2_Component_Count_Groups(c, pMemory, 0x00, 0x00);
    return c->ulNumberHoles;
}

// Needed after the bitmap has changed, as JB2_Component_Get_Number_Holes would return the stored
// count.
JB2_ULong JB2_Component_Recount_Number_Holes(JB2_Component* c, JB2_Memory* pMemory)
{
    if (!c)
        return 0;
    c->ulNumberHoles = 0;
    return JB2_Component_Get_Number_Holes(c, pMemory);
}

JB2_Error JB2_Component_Set_Number_Holes(JB2_Component* c, JB2_ULong ulHoles)
{
    if (!c)
        return cJB2_Error_Internal;
    // Storing 0 makes the next JB2_Component_Get_Number_Holes count afresh.
    c->ulNumberHoles = ulHoles;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Component_Recount_Number_Cells(JB2_Component* c, JB2_Memory* pMemory)
{
    // The black border cuts the outside background off at the box edges, so each white pocket
    // counts separately. A 3 by 3 plus sign gives 4, one per corner, where the hole count gives 1.
    return _JB2_Component_Count_Groups(c, pMemory, 0xFF, 0x00);
}

JB2_ULong JB2_Component_Recount_Number_Connected(JB2_Component* c, JB2_Memory* pMemory)
{
    // Counts black pieces joined by their sides only. Two pixels that touch at a corner are one
    // component for the run pass but give 2 here.
    return _JB2_Component_Count_Groups(c, pMemory, 0x00, 0xFF);
}

// Reports 1 only if A, B and their union have equal hole counts. The counts of A and B are stored
// in them on the way, so both may be changed.
JB2_Error _JB2_Component_Check_Topology(JB2_Component* pA, JB2_Memory* pMemory, JB2_Component* pB, JB2_ULong* pulSame)
{
    if (!pA || !pB || !pulSame || !pA->pucBitmap)
        return cJB2_Error_Internal;
    *pulSame = 0;
    // the union of A and B with their top-left corners together, in a copy of A
    JB2_Component u = *pA;
    // The struct copy shares A's pointers. Without clearing them, the count and the cleanup on the
    // copy would free A's buffers; the hole count is cleared because it belongs to A alone.
    u.pucGroupMap = nullptr;
    u.pStack = nullptr;
    u.ulNumberHoles = 0;
    u.pucBitmap = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, pA->ulHeight * pA->ulByteWidth));
    if (!u.pucBitmap)
        return cJB2_Error_Out_Of_Memory;
    // The union has A's size, so the shorter row limits the merge, and rows of B below A's height
    // are left out.
    JB2_ULong const bytes = pA->ulByteWidth < pB->ulByteWidth ? pA->ulByteWidth : pB->ulByteWidth;
    for (JB2_ULong y = 0; y < pA->ulHeight; ++y) {
        unsigned char* d = u.pucBitmap + y * u.ulByteWidth;
        std::memcpy(d, pA->pucBitmap + y * pA->ulByteWidth, pA->ulByteWidth);
        if (y < pB->ulHeight && pB->pucBitmap) {
            const unsigned char* s = pB->pucBitmap + y * pB->ulByteWidth;
            for (JB2_ULong i = 0; i < bytes; ++i)
                d[i] |= s[i];
        }
    }
    JB2_ULong const hu = JB2_Component_Get_Number_Holes(&u, pMemory);
    JB2_ULong const ha = JB2_Component_Get_Number_Holes(pA, pMemory);
    JB2_ULong const hb = JB2_Component_Get_Number_Holes(pB, pMemory);
    *pulSame = hu == ha && hu == hb;
    _JB2_Component_Free(&u, pMemory);
    return cJB2_Error_OK;
}

// ---- Stack and fills ---------------------------------------------------------------------------------

JB2_Error JB2_Stack_New(JB2_Stack** ppStack, JB2_Memory* pMemory, JB2_ULong ulCapacity, JB2_ULong ulKeepVisited)
{
    if (!ppStack || !ulCapacity)
        return cJB2_Error_Internal;
    *ppStack = nullptr;
    auto* s = static_cast<JB2_Stack*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Stack)));
    if (!s)
        return cJB2_Error_Out_Of_Memory;
    s->ulCapacity = ulCapacity;
    s->pulStack = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulCapacity, sizeof(JB2_ULong)));
    if (s->pulStack && ulKeepVisited)
        s->pulVisited = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulCapacity, sizeof(JB2_ULong)));
    if (!s->pulStack || (ulKeepVisited && !s->pulVisited)) {
        JB2_Stack_Delete(&s, pMemory);
        return cJB2_Error_Out_Of_Memory;
    }
    *ppStack = s;
    return cJB2_Error_OK;
}

JB2_Error JB2_Stack_Delete(JB2_Stack** ppStack, JB2_Memory* pMemory)
{
    if (!ppStack || !*ppStack)
        return cJB2_Error_Internal;
    if ((*ppStack)->pulStack)
        JB2_Memory_Free(pMemory, &(*ppStack)->pulStack);
    if ((*ppStack)->pulVisited)
        JB2_Memory_Free(pMemory, &(*ppStack)->pulVisited);
    return JB2_Memory_Free(pMemory, ppStack);
}

// The 4-connected fill; with bCompact it also adds up the compactness of the region.
template <bool bCompact>
static JB2_Error _JB2_Stack_Fill(JB2_Stack* s, unsigned char* map, unsigned char target, unsigned char repl, JB2_ULong x,
                                 JB2_ULong y, JB2_ULong mw, JB2_ULong mh)
{
    // The start cell must hold the target value. Equal target and replacement are refused because
    // a repainted cell would still look unfilled and be pushed again and again.
    if (!s || !map || x >= mw || y >= mh || map[y * mw + x] != target || target == repl)
        return cJB2_Error_Internal;
    // Each fill starts afresh, so one stack can serve many fills, but the visited list and
    // compactness describe only the latest.
    s->ulDepth = s->ulNumberVisited = s->ulCompactness = 0;
    auto push = [&](JB2_ULong p) {
        if (s->ulDepth >= s->ulCapacity || (s->pulVisited && s->ulNumberVisited >= s->ulCapacity))
            return false;
        // Repainting at the push, not at the pop, keeps a cell with several filled neighbours from
        // going on the stack twice.
        map[p] = repl;
        s->pulStack[s->ulDepth++] = p;
        if (s->pulVisited)
            s->pulVisited[s->ulNumberVisited++] = p;
        return true;
    };
    if (!push(y * mw + x))
        return cJB2_Error_Internal;
    while (s->ulDepth > 0) {
        JB2_ULong const p = s->pulStack[--s->ulDepth];
        if (map[p] != repl)
            return cJB2_Error_Internal;
        JB2_ULong const px = p % mw, py = p / mw;
        // right, left, below, above
        JB2_ULong nb[4];
        bool in[4] = {px + 1 < mw, px > 0, py + 1 < mh, py > 0};
        // These may wrap at the edges of the map; the matching flag in the array above is tested
        // before any of them is used.
        nb[0] = p + 1;
        nb[1] = p - 1;
        nb[2] = p + mw;
        nb[3] = p - mw;
        unsigned before = 0, now = 0;
        bool horiz = false, vert = false;
        for (int k = 0; k < 4; ++k) {
            if (!in[k])
                continue;
            // A cell that held the replacement value before the fill counts as part of the region
            // too, so that value should not occur elsewhere next to it.
            if (bCompact && map[nb[k]] == repl) {
                ++before;
                (k < 2 ? horiz : vert) = true;
            } else if (map[nb[k]] == target) {
                if (!push(nb[k]))
                    return cJB2_Error_Internal;
                if (bCompact) {
                    ++now;
                    (k < 2 ? horiz : vert) = true;
                }
            }
        }
        // Four neighbours score 3, three score 2 or 1, and two score 1 only at a corner. A 2 by 2
        // block sums to 4, a straight line to 0. With three neighbours the score depends on how
        // many were new, so the start matters: a block 3 wide and 2 high gives 8 from the middle
        // of its top row but 6 from its top left cell.
        if (bCompact) {
            unsigned const t = before + now;
            if (t == 4)
                s->ulCompactness += 3;
            else if (t == 3)
                s->ulCompactness += now >= 2 ? 2 : 1;
            else if (t == 2 && horiz && vert)
                s->ulCompactness += 1;
        }
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Stack_Flood_Fill_4(JB2_Stack* s, unsigned char* map, unsigned char target, unsigned char repl, JB2_ULong x,
                                 JB2_ULong y, JB2_ULong mw, JB2_ULong mh)
{
    return _JB2_Stack_Fill<false>(s, map, target, repl, x, y, mw, mh);
}

JB2_Error JB2_Stack_Flood_Fill_Compact(JB2_Stack* s, unsigned char* map, unsigned char target, unsigned char repl,
                                       JB2_ULong x, JB2_ULong y, JB2_ULong mw, JB2_ULong mh)
{
    return _JB2_Stack_Fill<true>(s, map, target, repl, x, y, mw, mh);
}

// Stays 0 if the stack was made without a visited list. The compactness below is 0 after
// JB2_Stack_Flood_Fill_4, which doesn't add it up.
JB2_ULong JB2_Stack_Number_Visited_Pixels(const JB2_Stack* s) { return s ? s->ulNumberVisited : 0; }
JB2_ULong JB2_Stack_Compactness(const JB2_Stack* s) { return s ? s->ulCompactness : 0; }

// Flips the pixels of the last fill, so a second call restores them. The map width must be the one
// used for that fill, and map and bitmap must share their origin, without a border. The bitmap
// must cover every visited cell, as its size isn't checked.
JB2_Error JB2_Stack_XOR_Visited_Pixels(JB2_Stack* s, unsigned char* pucBitmap, JB2_ULong ulMapWidth,
                                       JB2_ULong ulByteWidth)
{
    if (!s || !s->pulVisited || !ulMapWidth || !ulByteWidth || !pucBitmap)
        return cJB2_Error_Internal;
    for (JB2_ULong i = 0; i < s->ulNumberVisited; ++i) {
        JB2_ULong const p = s->pulVisited[i], x = p % ulMapWidth, y = p / ulMapWidth;
        // With a map width of 10, position 13 is column 3 of row 1, so the mask is 0x10 in the
        // first byte of that row.
        pucBitmap[y * ulByteWidth + (x >> 3)] ^= static_cast<unsigned char>(0x80 >> (x & 7));
    }
    return cJB2_Error_OK;
}
