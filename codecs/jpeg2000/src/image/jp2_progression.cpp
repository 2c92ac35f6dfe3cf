/*
 * Visits the packets of one tile in a chosen JPEG 2000 progression order and hands each packet's
 * layer, component, resolution and precinct index to a callback. LRCP and RLCP are nested loops
 * over indices, while RPCL, PCRL and CPRL share one walk over reference grid positions that keeps
 * a precinct cursor in each resolution. A nonzero callback result ends the walk at once: a
 * negative one is returned as the error, a positive one is reported as an unfinished walk with
 * return value 0.
 */
#include "jpeg2000/core/jp2_progression.h"

#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"

namespace {

// Borrowed pointers handed down through the helpers. The tile is not const because the position
// walks advance the precinct cursors stored in its resolutions.
struct _JP2_Walk {
    JP2_Image const* image;
    JP2_Tile* tile;
    JP2_Prog_Bounds const* bounds;
    JP2_Prog_Visit visit;
    void* context;
};

uint64_t _JP2_Precincts(JP2_Resolution const* pRes)
{
    return pRes->precincts_across * pRes->precincts_down;
}

// The spacing of the precinct corners of (c, r) on the reference grid.
uint64_t _JP2_Spacing_X(JP2_Image const* pImage, JP2_Component const* comp, uint64_t c, uint64_t r)
{
    // A precinct spans 2^PPx samples of resolution r, each of those 2^(NL - r) component samples,
    // and each of these XRsiz grid units. With XRsiz 2, PPx 7, NL 5 and r 3 the spacing is 2 << 9
    // = 1024. Callers keep r within NL.
    return uint64_t(pImage->XRsiz[c]) << (comp->resolutions[r].PPx + comp->NL - r);
}

uint64_t _JP2_Spacing_Y(JP2_Image const* pImage, JP2_Component const* comp, uint64_t c, uint64_t r)
{
    return uint64_t(pImage->YRsiz[c]) << (comp->resolutions[r].PPy + comp->NL - r);
}

// Whether (x, y) is the corner of a precinct of (c, r): on the precinct grid, or the
// tile's own edge where the resolution does not start on the grid (B.12.1.3).
bool _JP2_Precinct_Starts(_JP2_Walk const& w, uint64_t c, uint64_t r, uint64_t x, uint64_t y)
{
    JP2_Component const* comp = &w.tile->components[c];
    JP2_Resolution const* res = &comp->resolutions[r];
    // The second case is a first precinct cut by the tile edge. With PPy 3 and try0 13, 13 & 7 is
    // 5, so the resolution begins inside a precinct whose grid corner lies before the tile; it is
    // taken at ty0 instead, or it would be missed.
    bool const y_ok = y % _JP2_Spacing_Y(w.image, comp, c, r) == 0 ||
                      (y == w.tile->ty0 && (res->try0 & ((uint64_t(1) << res->PPy) - 1)) != 0);
    if (!y_ok)
        return false;
    return x % _JP2_Spacing_X(w.image, comp, c, r) == 0 ||
           (x == w.tile->tx0 && (res->trx0 & ((uint64_t(1) << res->PPx) - 1)) != 0);
}

// The next position after v at which some (c, r) of the scope has a precinct corner: the
// walk visits only positions where packets can start, so it never runs over empty rows.
struct _JP2_Scope {
    // Half-open ranges. r_end may lie beyond the NL of a component, so users of the scope also
    // check r against NL.
    uint64_t c_start, c_end, r_start, r_end;
};

uint64_t _JP2_Next(_JP2_Walk const& w, _JP2_Scope const& s, uint64_t v, bool horizontal, uint64_t end)
{
    uint64_t next = end;
    for (uint64_t c = s.c_start; c < s.c_end; ++c) {
        JP2_Component const* comp = &w.tile->components[c];
        for (uint64_t r = s.r_start; r < s.r_end && r <= comp->NL; ++r) {
            uint64_t const spacing = horizontal ? _JP2_Spacing_X(w.image, comp, c, r) : _JP2_Spacing_Y(w.image, comp, c, r);
            // The next multiple strictly above v, so the walk advances even from a multiple: with
            // spacing 64, both 64 and 100 lead to 128. The smallest candidate wins, and end is
            // returned when none comes before it.
            uint64_t const candidate = (v / spacing + 1) * spacing;
            if (candidate < next)
                next = candidate;
        }
    }
    return next;
}

// Counts the precincts of the scope that their cursors have not passed yet, which lets the walk
// stop once the last one is delivered instead of scanning the rest of the tile.
uint64_t _JP2_Due(_JP2_Walk const& w, _JP2_Scope const& s)
{
    uint64_t due = 0;
    for (uint64_t c = s.c_start; c < s.c_end; ++c) {
        JP2_Component const* comp = &w.tile->components[c];
        for (uint64_t r = s.r_start; r < s.r_end && r <= comp->NL; ++r) {
            JP2_Resolution const* res = &comp->resolutions[r];
            uint64_t const n = _JP2_Precincts(res);
            // The comparison keeps the unsigned difference from wrapping when a cursor is already
            // at or past the end.
            due += n > res->precinct_cursor ? n - res->precinct_cursor : 0;
        }
    }
    return due;
}

// The packets of all layers of the precinct at the cursor of (c, r), when (x, y) is its corner.
int64_t _JP2_Position_Packets(_JP2_Walk const& w, uint64_t c, uint64_t r, uint64_t x, uint64_t y, uint64_t* pDue)
{
    JP2_Component const* comp = &w.tile->components[c];
    // The NL test has to come first, because the corner test reads resolutions[r].
    if (r > comp->NL || !_JP2_Precinct_Starts(w, c, r, x, y))
        return 0;
    JP2_Resolution* res = &comp->resolutions[r];
    // Also covers a resolution with no precincts, whose cursor is at the end from the start.
    if (res->precinct_cursor >= _JP2_Precincts(res))
        return 0;
    for (uint64_t l = 0; l < w.bounds->layer_end; ++l) {
        int64_t const result = w.visit(w.context, l, c, r, res->precinct_cursor);
        if (result != 0)
            return result;
    }
    // The cursor can stand in for a precinct index because corners are reached row by row, left to
    // right, as precincts are numbered. It moves only after every layer was visited, so a stop
    // between layers leaves it on the same precinct.
    ++res->precinct_cursor;
    if (*pDue > 0)
        --*pDue;
    return 0;
}

// The positions of the scope row by row; at each, the components and, within each, the
// resolutions of the scope whose precinct starts there (RPCL, PCRL and CPRL differ only
// in the scope of each walk).
int64_t _JP2_Walk_Scope(_JP2_Walk const& w, _JP2_Scope const& s)
{
    JP2_Tile const* t = w.tile;
    uint64_t due = _JP2_Due(w, s);
    // Both loops begin at the tile edge even if it is off the precinct grid, since precincts cut
    // by that edge start there. x begins again at tx0 for each row.
    for (uint64_t y = t->ty0; y < t->ty1 && due > 0; y = _JP2_Next(w, s, y, false, t->ty1)) {
        for (uint64_t x = t->tx0; x < t->tx1 && due > 0; x = _JP2_Next(w, s, x, true, t->tx1)) {
            for (uint64_t c = s.c_start; c < s.c_end; ++c) {
                for (uint64_t r = s.r_start; r < s.r_end; ++r) {
                    int64_t const result = _JP2_Position_Packets(w, c, r, x, y, &due);
                    if (result != 0)
                        return result;
                }
            }
        }
    }
    return 0;
}

int64_t _JP2_Walk_Layer_Resolution(_JP2_Walk const& w, bool layer_first)
{
    JP2_Prog_Bounds const* b = w.bounds;
    // One loop nest serves both orders: o is the layer and i the resolution when layer_first is
    // set, and the reverse otherwise. Layers count from 0, resolutions from resolution_start. The
    // cursors are neither read nor moved here.
    uint64_t const outer_end = layer_first ? b->layer_end : b->resolution_end;
    uint64_t const inner_end = layer_first ? b->resolution_end : b->layer_end;
    for (uint64_t o = layer_first ? 0 : b->resolution_start; o < outer_end; ++o) {
        for (uint64_t i = layer_first ? b->resolution_start : 0; i < inner_end; ++i) {
            uint64_t const l = layer_first ? o : i;
            uint64_t const r = layer_first ? i : o;
            for (uint64_t c = b->component_start; c < b->component_end; ++c) {
                JP2_Component const* comp = &w.tile->components[c];
                // Components may have different numbers of levels; one without this resolution
                // contributes no packets.
                if (r > comp->NL)
                    continue;
                uint64_t const n = _JP2_Precincts(&comp->resolutions[r]);
                for (uint64_t p = 0; p < n; ++p) {
                    int64_t const result = w.visit(w.context, l, c, r, p);
                    if (result != 0)
                        return result;
                }
            }
        }
    }
    return 0;
}

int64_t _JP2_Walk_RPCL(_JP2_Walk const& w)
{
    JP2_Prog_Bounds const* b = w.bounds;
    for (uint64_t r = b->resolution_start; r < b->resolution_end; ++r) {
        // A scope of a single resolution makes the resolution the outermost loop, with position
        // and then component inside it.
        int64_t const result = _JP2_Walk_Scope(w, {b->component_start, b->component_end, r, r + 1});
        if (result != 0)
            return result;
    }
    return 0;
}

int64_t _JP2_Walk_PCRL(_JP2_Walk const& w)
{
    JP2_Prog_Bounds const* b = w.bounds;
    // One scope over all components and resolutions in bounds makes the position the outermost
    // loop.
    return _JP2_Walk_Scope(w, {b->component_start, b->component_end, b->resolution_start, b->resolution_end});
}

int64_t _JP2_Walk_CPRL(_JP2_Walk const& w)
{
    JP2_Prog_Bounds const* b = w.bounds;
    for (uint64_t c = b->component_start; c < b->component_end; ++c) {
        JP2_Component const* comp = &w.tile->components[c];
        for (uint64_t r = 0; r <= comp->NL; ++r)
            comp->resolutions[r].precinct_cursor = 0;
        // A scope of a single component finishes all its positions before the next component
        // begins.
        int64_t const result = _JP2_Walk_Scope(w, {c, c + 1, b->resolution_start, b->resolution_end});
        if (result != 0)
            return result;
    }
    return 0;
}

} // namespace

void JP2_Prog_Clear_Cursors(JP2_Image const* pImage, JP2_Tile* pTile)
{
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component* comp = &pTile->components[c];
        // A component whose resolution array is not allocated has no cursors to clear.
        if (!comp->resolutions)
            continue;
        for (uint64_t r = 0; r <= comp->NL; ++r)
            comp->resolutions[r].precinct_cursor = 0;
    }
}

// Sets *pFinished to 1 only when the walk ran to its end. An unknown order returns JP2_Error_Fatal
// and leaves it 0.
int64_t JP2_Prog_Walk(JP2_Image const* pImage, JP2_Tile* pTile, uint64_t order, JP2_Prog_Bounds const* pBounds,
                      JP2_Prog_Visit visit, void* context, uint64_t* pFinished)
{
    *pFinished = 0;
    _JP2_Walk const w{pImage, pTile, pBounds, visit, context};
    int64_t result = 0;
    switch (order) {
    case JP2_Progression_LRCP: result = _JP2_Walk_Layer_Resolution(w, true); break;
    case JP2_Progression_RLCP: result = _JP2_Walk_Layer_Resolution(w, false); break;
    case JP2_Progression_RPCL: result = _JP2_Walk_RPCL(w); break;
    case JP2_Progression_PCRL: result = _JP2_Walk_PCRL(w); break;
    case JP2_Progression_CPRL: result = _JP2_Walk_CPRL(w); break;
    default: return JP2_Error_Fatal;
    }
    if (result < 0)
        return result;
    *pFinished = result == 0;
    return 0;
}
