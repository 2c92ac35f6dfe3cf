// The page pipeline of the encoder: the page is buffered row by row, its connected components
// are matched or classified into symbol dictionaries and one text region, and whatever is left
// is coded as one immediate generic region.
#include "jb2_encoder.h"

#include <cmath>
#include <cstring>

// Because it returns from the calling function without releasing anything, whatever the caller
// holds must be freed first. The do/while wrapper makes it one statement, so it can stand under an
// unbraced if.
#define JB2_STRIPE_FAIL(msg, text, code)                                                                             \
    do {                                                                                                             \
        JB2_ERR((msg), text);                                                                                        \
        return (code);                                                                                               \
    } while (0)

// Builds an encoder for a page of fixed size. The out pointer is cleared before the other
// arguments are checked, so every failure after that leaves it null. ulLossless must be 0 or 1 and
// ulQuality 0 to 10.
JB2_Error JB2_Stripe_Encoder_New(JB2_Stripe_Encoder** pp, JB2_Memory* pMemory, JB2_ULong ulWidth, JB2_ULong ulHeight,
                                 JB2_ULong ulLossless, JB2_ULong ulQuality, JB2_Message* pMessage)
{
    if (!pp)
        return cJB2_Error_Internal;
    *pp = nullptr;
    if (!ulWidth || !ulHeight || ulLossless > 1 || ulQuality > 10)
        return cJB2_Error_Internal;
    // Rows are packed one bit per pixel and rounded up to whole bytes: a width of 10 gives (10 +
    // 7) >> 3 = 2 bytes.
    JB2_ULong const lineBytes = (ulWidth + 7) >> 3;
    JB2_ULong size;
    // The page size is multiplied with an overflow check, since a wrapped product would give a
    // buffer smaller than the rows later copied into it.
    if (!_JB2_Mul(lineBytes, ulHeight, &size))
        JB2_STRIPE_FAIL(pMessage, "Unable to allocate stripe encoder object!", cJB2_Error_Out_Of_Memory);
    auto* e = static_cast<JB2_Stripe_Encoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Stripe_Encoder)));
    if (!e)
        JB2_STRIPE_FAIL(pMessage, "Unable to allocate stripe encoder object!", cJB2_Error_Out_Of_Memory);
    // Zeroing sets the row count and the flags to 0 and both buffer pointers to null, which lets
    // Delete take apart an encoder whose buffers were not both allocated.
    std::memset(e, 0, sizeof(*e));
    e->ulWidth = ulWidth;
    e->ulHeight = ulHeight;
    // A yardstick that grows with the page's side length; _JB2_Stripe_Text_Classify uses it to
    // judge how many tiny components are too many. A 2480 by 3508 page gives floor(0.6 * 2949.5) =
    // 1769. The product is taken in double so that it cannot wrap as an integer.
    e->ulScalingFactor =
        static_cast<JB2_ULong>(std::floor(0.6 * std::sqrt(static_cast<double>(ulWidth) * static_cast<double>(ulHeight))));
    e->ulLineBytes = lineBytes;
    e->ulLossless = ulLossless;
    e->ulMatchQuality = ulQuality;
    e->pucBuffer = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, size));
    // Scratch space for one shifted row, two bytes longer than a page row. The XOR routine clears
    // its full length, so the two sizes must change together.
    e->pucLineBuffer = static_cast<unsigned char*>(JB2_Memory_Alloc(pMemory, lineBytes + 2));
    if (!e->pucBuffer || !e->pucLineBuffer) {
        JB2_Stripe_Encoder_Delete(&e, pMemory);
        JB2_STRIPE_FAIL(pMessage, "Unable to allocate stripe encoder object!", cJB2_Error_Out_Of_Memory);
    }
    *pp = e;
    return cJB2_Error_OK;
}

// The buffers go before the structure that holds their pointers. The result is that of freeing the
// structure; those of the two buffer frees are not looked at.
JB2_Error JB2_Stripe_Encoder_Delete(JB2_Stripe_Encoder** pp, JB2_Memory* pMemory)
{
    if (!pp || !*pp)
        return cJB2_Error_Internal;
    JB2_Stripe_Encoder* e = *pp;
    if (e->pucBuffer)
        JB2_Memory_Free(pMemory, &e->pucBuffer);
    if (e->pucLineBuffer)
        JB2_Memory_Free(pMemory, &e->pucLineBuffer);
    return JB2_Memory_Free(pMemory, pp);
}

JB2_Error JB2_Stripe_Encoder_Add_Line(JB2_Stripe_Encoder* e, const unsigned char* pucRow)
{
    // Rows arrive from top to bottom, and once ulHeight rows are stored a further one is refused
    // instead of being written past the buffer.
    if (!e || !pucRow || e->ulNumberOfLines >= e->ulHeight)
        return cJB2_Error_Internal;
    // Reads ulLineBytes bytes from the caller's row, so it must be at least that long. The mask
    // below then trims the last byte: with a width of 10, 10 & 7 = 2 and 0xFF << 6 keeps just the
    // top two bits.
    std::memcpy(e->pucBuffer + e->ulNumberOfLines * e->ulLineBytes, pucRow, e->ulLineBytes);
    // pixels past the page width are white, so that no coder sees them
    if (e->ulWidth & 7)
        e->pucBuffer[e->ulNumberOfLines * e->ulLineBytes + e->ulLineBytes - 1] &=
            static_cast<unsigned char>(0xFF << (8 - (e->ulWidth & 7)));
    ++e->ulNumberOfLines;
    return cJB2_Error_OK;
}

// Returns a pointer into the page buffer, not a copy, so a row fetched after the text stage shows
// what that stage left behind. Rows not yet added give null.
unsigned char* JB2_Stripe_Encoder_Get_Line(const JB2_Stripe_Encoder* e, JB2_ULong ulRow)
{
    return e && ulRow < e->ulNumberOfLines ? e->pucBuffer + ulRow * e->ulLineBytes : nullptr;
}

// The stripe is the whole page, so having enough lines and having reached the last line are the
// same test.
int JB2_Stripe_Encoder_Has_Enough_Lines(const JB2_Stripe_Encoder* e) { return e && e->ulNumberOfLines == e->ulHeight; }
int JB2_Stripe_Encoder_Last_Line(const JB2_Stripe_Encoder* e) { return e && e->ulNumberOfLines == e->ulHeight; }
// This is the number of rows added so far, which equals the page height only once the page is
// complete.
JB2_ULong JB2_Stripe_Encoder_Get_Stripe_Height(const JB2_Stripe_Encoder* e) { return e ? e->ulNumberOfLines : 0; }
JB2_ULong JB2_Stripe_Encoder_Get_Stripe_Width(const JB2_Stripe_Encoder* e) { return e ? e->ulWidth : 0; }
JB2_ULong JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(const JB2_Stripe_Encoder* e) { return e ? e->ulFullyEncoded : 0; }

// While this flag is 1, both JB2_Stripe_Text and JB2_Stripe_Clean_Up refuse to run.
JB2_Error JB2_Stripe_Encoder_Set_Stripe_Fully_Encoded(JB2_Stripe_Encoder* e, JB2_ULong v)
{
    if (!e || v > 1)
        return cJB2_Error_Internal;
    e->ulFullyEncoded = v;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Stripe_Encoder_Get_Lossless_Encoding_Flag(const JB2_Stripe_Encoder* e) { return e ? e->ulLossless : 0; }
JB2_ULong JB2_Stripe_Encoder_Get_Match_Quality(const JB2_Stripe_Encoder* e) { return e ? e->ulMatchQuality : 0; }
JB2_ULong JB2_Stripe_Encoder_Get_Generic_Region_Flag(const JB2_Stripe_Encoder* e) { return e ? e->ulGenericRegion : 0; }

// When set, _JB2_Stripe_Text_Classify leaves small components in the page buffer for the generic
// region. Classify can also set the flag by itself, but nothing there clears it.
JB2_Error JB2_Stripe_Encoder_Set_Generic_Region_Flag(JB2_Stripe_Encoder* e, JB2_ULong v)
{
    if (!e || v > 1)
        return cJB2_Error_Internal;
    e->ulGenericRegion = v;
    return cJB2_Error_OK;
}

// Reports a null encoder as an error, unlike the getters above, which return 0 for it.
JB2_Error JB2_Stripe_Encoder_Get_Scaling_Factor(const JB2_Stripe_Encoder* e, JB2_ULong* pulValue)
{
    if (!e || !pulValue)
        return cJB2_Error_Internal;
    *pulValue = e->ulScalingFactor;
    return cJB2_Error_OK;
}

// Toggles the component's black pixels in the page. A component still present is thereby erased,
// and a second call with the same bitmap puts it back.
JB2_Error JB2_Stripe_Encoder_XOR_Component_With_Buffer(JB2_Stripe_Encoder* e, const JB2_Component* c)
{
    // A component must lie wholly inside the page; it is rejected here, whereas the symbol version
    // below clips.
    if (!e || !c || !c->pucBitmap || !c->ulWidth || !c->ulHeight || c->ulLeft + c->ulWidth > e->ulWidth ||
        c->ulTop + c->ulHeight > e->ulHeight || c->ulTop >= e->ulNumberOfLines)
        return cJB2_Error_Internal;
    JB2_ULong const bytes = (c->ulWidth + 7) >> 3;
    for (JB2_ULong i = 0; i < c->ulHeight; ++i) {
        // Clearing before each copy leaves zeros beyond the bitmap's own bytes, and XOR with zero
        // leaves the page as it is.
        std::memset(e->pucLineBuffer, 0, e->ulLineBytes + 2);
        std::memcpy(e->pucLineBuffer, c->pucBitmap + i * c->ulByteWidth, bytes);
        JB2_Error const r = JB2_Render_Common_Combine_Lines(e->pucBuffer + (c->ulTop + i) * e->ulLineBytes,
                                                            e->pucLineBuffer, c->ulWidth,
                                                            static_cast<JB2_Long>(c->ulLeft), JB2_OP_XOR);
        // A failure partway leaves the rows above already toggled; they are not restored.
        if (r)
            return r;
    }
    return cJB2_Error_OK;
}

// XORs a symbol's bitmap into the page with its top left corner at lS, lT. Pixels black in both
// become white, while a pixel black in just one ends up black, so the differences between symbol
// and page stay in the buffer.
JB2_Error JB2_Stripe_Encoder_Remove_Symbol_From_Buffer(JB2_Stripe_Encoder* e, const JB2_Symbol* s, JB2_Long lS,
                                                       JB2_Long lT)
{
    if (!e || !s || !s->pucBitmap)
        return cJB2_Error_Internal;
    // clipped to the page's columns and rows, pixel by pixel: symbols may be wider than the page
    for (JB2_ULong r = 0; r < s->ulHeight; ++r) {
        // Positions are computed as signed values because a symbol may start above or left of the
        // page.
        JB2_Long const y = lT + static_cast<JB2_Long>(r);
        if (y < 0 || y >= static_cast<JB2_Long>(e->ulHeight))
            continue;
        const unsigned char* src = s->pucBitmap + r * s->ulByteWidth;
        unsigned char* dst = e->pucBuffer + static_cast<JB2_ULong>(y) * e->ulLineBytes;
        for (JB2_ULong x = 0; x < s->ulWidth; ++x) {
            JB2_Long const px = lS + static_cast<JB2_Long>(x);
            // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1,
            // shifted right by 7 - 2 = 5.
            if (px < 0 || px >= static_cast<JB2_Long>(e->ulWidth) || !((src[x >> 3] >> (7 - (x & 7))) & 1))
                continue;
            dst[static_cast<JB2_ULong>(px) >> 3] ^= static_cast<unsigned char>(0x80 >> (px & 7));
        }
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Stripe_Preprocessing(JB2_Stripe_Encoder* e)
{
    return e && JB2_Stripe_Encoder_Has_Enough_Lines(e) ? cJB2_Error_OK : cJB2_Error_Internal;
}

JB2_Error JB2_Stripe_Half_Tone(JB2_Stripe_Encoder* e)
{
    return e && JB2_Stripe_Encoder_Has_Enough_Lines(e) ? cJB2_Error_OK : cJB2_Error_Internal;
}

// ---- Text stripe ---------------------------------------------------------------------------------

JB2_Error _JB2_Stripe_Text_Create_Instance_SPM(JB2_Stripe_Encoder* e, JB2_Symbol_Instance_Array* pInstances,
                                               JB2_Memory* pMemory, JB2_Component* c, JB2_Symbol_Dict* pDict,
                                               JB2_Symbol* pSymbol, JB2_ULong ulExact, JB2_ULong ulLeaf,
                                               JB2_Message* pMessage)
{
    // Gives component c a symbol and appends an instance of it. Without pSymbol, c becomes a new
    // direct symbol. With pSymbol, c either takes that symbol (exact or leaf) or becomes a new
    // symbol refined from it. A null pSymbol is therefore a normal input.
    if (!e || !pInstances || !c || !pDict)
        return cJB2_Error_Internal;
    // At quality 4 or less a single pixel is dropped, at 2 or less also a pair. No instance is
    // made and c gets no symbol here, so a component that was to derive from it is passed a null
    // pSymbol and starts a direct symbol of its own.
    if (!e->ulLossless &&
        ((e->ulMatchQuality <= 4 && c->ulNumberPixels == 1) || (e->ulMatchQuality <= 2 && c->ulNumberPixels <= 2)))
        return cJB2_Error_OK; // the speck vanishes
    JB2_Error r;
    JB2_ULong refine = 0;
    if (!pSymbol) {
        JB2_Symbol* s = nullptr;
        if ((r = JB2_Symbol_Dict_Add_Direct_Component(pDict, pMemory, c, &s, pMessage)) != 0)
            return r;
    } else {
        if (!e->ulLossless && !ulExact) {
            JB2_ULong notUnified = 1;
            // The component is taken out of the page before unification and put back after it. If
            // unification changes the bitmap, the page then holds the new shape, and the later XOR
            // in _JB2_Stripe_Text_Update_Buffer still cancels it. If nothing changes, the two
            // calls cancel each other.
            if ((r = JB2_Stripe_Encoder_XOR_Component_With_Buffer(e, c)) != 0)
                return r;
            r = JB2_Symbol_Shape_Unify_Component(pSymbol, pMemory, c, e->ulMatchQuality, &notUnified, pMessage);
            if (r) {
                JB2_ERR(pMessage, "Failure unifying symbols for text region!");
                return r;
            }
            if ((r = JB2_Stripe_Encoder_XOR_Component_With_Buffer(e, c)) != 0)
                return r;
            // notUnified starts at 1, so the symbol counts as exact only when the call has
            // explicitly cleared it.
            if (!notUnified)
                ulExact = 1;
        }
        // An exact match reuses the symbol as it is. A leaf has no further component derived from
        // it, so its difference is coded with the instance and needs no dictionary entry.
        if (ulExact || ulLeaf) {
            if ((r = JB2_Component_Set_Symbol(c, pSymbol)) != 0)
                return r;
            refine = !ulExact && ulLeaf;
        } else {
            // Other components will derive from this one, so its refined shape has to become a
            // symbol they can refer to.
            JB2_Symbol* s = nullptr;
            if ((r = JB2_Symbol_Dict_Add_Refine_Component(pDict, pMemory, c, pSymbol, &s, pMessage)) != 0)
                return r;
        }
    }
    // The symbol is read back from the component, so the Add calls above must have stored it
    // there. With a parent and no instance refinement, it has to be the parent itself or a symbol
    // made from c.
    JB2_Symbol* s = JB2_Component_Get_Symbol(c);
    if (!s || (pSymbol && !refine && s != pSymbol && JB2_Symbol_Get_Component(s) != c))
        return cJB2_Error_Internal;
    if ((r = JB2_Symbol_Instance_Array_Append_Instance(pInstances, pMemory, s, c, refine, 1, pMessage)) != 0) {
        JB2_ERR(pMessage, "Failure creating symbol instance for text region!");
        return r;
    }
    return cJB2_Error_OK;
}

// Takes everything the instances cover out of the page, so that the generic region codes just the
// rest. It must run once per instance list, since a second XOR would bring the pixels back.
JB2_Error _JB2_Stripe_Text_Update_Buffer(JB2_Stripe_Encoder* e, JB2_Symbol_Instance_Array* a)
{
    if (!e || !a)
        return cJB2_Error_Internal;
    for (JB2_ULong i = 0; i < a->ulNumberOfInstances; ++i) {
        // Mode 1 XORs the component's own pixels and so removes exactly that shape. Mode 0 XORs
        // the symbol at the instance's position and leaves the pixels in which the two differ.
        JB2_Symbol_Instance const& in = a->pInstances[i];
        JB2_Error r;
        if (in.ulUpdateMode == 1)
            r = JB2_Stripe_Encoder_XOR_Component_With_Buffer(e, static_cast<const JB2_Component*>(in.pComponent));
        else if (in.ulUpdateMode == 0)
            r = JB2_Stripe_Encoder_Remove_Symbol_From_Buffer(e, in.pSymbol, in.lS, in.lT);
        else
            r = cJB2_Error_Internal;
        if (r)
            return r;
    }
    return cJB2_Error_OK;
}

// Handles the components in one pass for mode 2: each is compared with the symbols collected so
// far and either reuses the best one or becomes a new symbol that later components can match.
static JB2_Error _JB2_Stripe_Text_Greedy(JB2_Stripe_Encoder* e, JB2_Memory* pMemory, JB2_Component_Array* comps,
                                         JB2_Symbol_Dict* W, JB2_Symbol_Instance_Array* inst, JB2_Message* pMessage)
{
    JB2_ULong fully = e->ulFullyEncoded;
    JB2_Error r = cJB2_Error_OK;
    JB2_Component_Match* match = nullptr;
    JB2_ULong const n = JB2_Component_Array_Get_Size(comps);
    for (JB2_ULong k = 0; k < n && !r; ++k) {
        JB2_Component* c;
        if ((r = JB2_Component_Array_Get_Component(comps, k, &c)) != 0)
            break;
        // Read afresh for each component, because the dictionary grows during the loop.
        JB2_ULong const cand = JB2_Symbol_Dict_Get_Number_Of_Candidate_Symbols(W);
        JB2_Symbol* chosen = nullptr;
        JB2_ULong refine = 0;
        if (cand) {
            // The starting limit is a fifth of the component's black pixels, but at least 2: 100
            // pixels give 20, and 7 pixels give 2 instead of 1.
            JB2_ULong const b0 = c->ulNumberPixels / 5 > 2 ? c->ulNumberPixels / 5 : 2;
            JB2_ULong best = b0;
            JB2_Symbol* bestSymbol = nullptr;
            // One match object serves the whole loop; it is created at the first comparison and
            // reinitialized for later components.
            r = match ? JB2_Component_Match_Initialize(match, pMemory, c, pMessage)
                      : JB2_Component_Match_New(&match, pMemory, c, pMessage);
            // Candidates are searched from the newest back. The components come in order of rising
            // height, so those of the current height sit at the end of the list.
            for (JB2_ULong j = cand; !r && j-- > 0;) {
                JB2_Symbol* s;
                if ((r = JB2_Symbol_Dict_Get_Candidate_Symbol(W, j, &s)) != 0)
                    break;
                JB2_ULong const h = JB2_Symbol_Get_Height(s);
                // Every earlier candidate is at most this tall, so the search can stop. A taller
                // one, tested next, means the height order was broken and is an error.
                if (h < c->ulHeight)
                    break;
                if (h > c->ulHeight) {
                    JB2_ERR(pMessage, "Failure matching symbols for text region!");
                    r = cJB2_Error_Internal;
                    break;
                }
                JB2_Component* sc = JB2_Symbol_Get_Component(s);
                if (!sc)
                    continue;
                JB2_ULong score;
                if ((r = JB2_Component_Match_Calculate_Score_Fast(match, sc, best, &score)) != 0) {
                    JB2_ERR(pMessage, "Failure matching symbols for text region!");
                    break;
                }
                // Each hit tightens the limit passed to the next comparison. On equal scores the
                // later visited, and so older, symbol wins.
                if (score != JB2_SCORE_NO_MATCH && score <= best) {
                    best = score;
                    bestSymbol = s;
                }
            }
            if (r)
                break;
            // A score equal to the starting limit does not count as a match: with a limit of 20,
            // 19 is accepted and 20 is not.
            if (best != b0 && bestSymbol) {
                // The limit for a close match is 7 percent of the box area, rounded, and at least
                // 2. A 20 by 30 box gives (4200 + 50) / 100 = 42. Below it and with equal hole
                // counts, the symbol is reused unrefined in lossy mode; otherwise the instance is
                // refined. The hole count catches a closed or broken loop that changes few pixels.
                JB2_ULong const t = (c->ulWidth * c->ulHeight * 7 + 50) / 100;
                JB2_ULong const lim = t > 2 ? t : 2;
                JB2_Component* sc = JB2_Symbol_Get_Component(bestSymbol);
                if (best < lim && JB2_Component_Get_Number_Holes(c, pMemory) == JB2_Component_Get_Number_Holes(sc, pMemory))
                    refine = e->ulLossless;
                else
                    refine = 1;
                chosen = bestSymbol;
            }
        }
        if (!chosen) {
            if ((r = JB2_Symbol_Dict_Add_Direct_Component(W, pMemory, c, &chosen, pMessage)) != 0)
                break;
        } else {
            // Any reuse, refined or not, clears the flag, so JB2_Stripe_Clean_Up will still accept
            // the page.
            c->pSymbol = chosen;
            fully = 0;
        }
        if ((r = JB2_Symbol_Instance_Array_Append_Instance(inst, pMemory, chosen, c, refine, 1, pMessage)) != 0)
            JB2_ERR(pMessage, "Failure creating symbol instance for text region!");
    }
    // Reached on success and on every break out of the loop, so the match object is released
    // either way.
    if (match)
        JB2_Component_Match_Delete(&match, pMemory);
    if (r)
        return r;
    // Rare instances are dropped before the buffer is updated. Their pixels are thus not XORed out
    // and stay for the generic region, which is why the flag is cleared.
    JB2_ULong removed = 0;
    if ((r = JB2_Symbol_Instance_Array_Remove_Infrequent(inst, 2, &removed)) != 0)
        return r;
    if (removed)
        fully = 0;
    if ((r = JB2_Symbol_Instance_Array_Sort(inst)) != 0 || (r = _JB2_Stripe_Text_Update_Buffer(e, inst)) != 0)
        return r;
    e->ulFullyEncoded = fully;
    // Symbols that lost their instances go before indices are assigned, so that the numbering
    // covers the remaining ones.
    if ((r = JB2_Symbol_Dict_Remove_Unused_Symbols(W, pMemory)) != 0)
        return r;
    return JB2_Symbol_Dict_Export_Symbols_And_Assign_Indices(W, pMemory, pMessage);
}

// Codes the members of one class: its root, its match and the other members in tree order.
static JB2_Error _JB2_Stripe_Text_Emit_Class(JB2_Stripe_Encoder* e, JB2_Memory* pMemory, JB2_Component_Array* comps,
                                             JB2_Component_Class* cls, JB2_Symbol_Dict* W,
                                             JB2_Symbol_Instance_Array* inst, JB2_ULong* pulFully,
                                             JB2_Message* pMessage)
{
    JB2_ULong const n = JB2_Component_Class_Get_Number_Components(cls);
    if (!n)
        return cJB2_Error_Internal;
    JB2_ULong ri, d;
    JB2_Component* R;
    // ri is the root's index in the whole component array and d its degree, the number of links it
    // has.
    JB2_Error r = JB2_Component_Class_Get_Root(cls, &ri, &d);
    if (r || JB2_Component_Array_Get_Component(comps, ri, &R) || !R)
        return cJB2_Error_Internal;
    JB2_Component* M = nullptr;
    signed char shift = 0;
    if ((r = JB2_Component_Class_Get_Match(cls, &M, &shift)) != 0)
        return r;
    // In lossy mode all members share their parent's symbol outright. In lossless mode sharing
    // needs a score of 0.
    JB2_ULong const exact = !e->ulLossless;
    JB2_Symbol* Y = nullptr;
    if (M && M->pSymbol) {
        // The match is already coded, so the root derives from its symbol and records the vertical
        // shift between the two.
        R->cYShift = shift;
        Y = M->pSymbol;
    } else if (!M) {
        // A root with no links and no match would gain nothing from a dictionary here; it stays in
        // the page buffer, and the cleared flag keeps the generic region open for it. In lossy
        // mode without the generic flag it goes on to become a direct symbol.
        if ((e->ulLossless || e->ulGenericRegion) && d == 0) {
            *pulFully = 0;
            return cJB2_Error_OK;
        }
        if (n == 1 && d == 1)
            return cJB2_Error_OK;
    }
    if ((r = _JB2_Stripe_Text_Create_Instance_SPM(e, inst, pMemory, R, W, Y, exact, e->ulLossless && d == 1,
                                                  pMessage)) != 0)
        return r;
    // A match without a symbol is coded right after the root and derives from it. The shift is now
    // seen from the other side, so its sign flips: 2 becomes -2.
    if (M && !M->pSymbol) {
        if (shift != 0)
            M->cYShift = static_cast<signed char>(-shift);
        if ((r = _JB2_Stripe_Text_Create_Instance_SPM(e, inst, pMemory, M, W, R->pSymbol, exact, 1, pMessage)) != 0)
            return r;
    }
    // Node 0 is the root, coded above. The other nodes must come parent before child, because each
    // reads its parent's symbol and shift.
    for (JB2_ULong k = 1; k < n; ++k) {
        JB2_ULong idx, parent, degree, score;
        if ((r = JB2_Component_Class_Get_Spanning_Tree_Node(cls, k, &idx, &parent, &degree, &score)) != 0)
            return r;
        JB2_Component* C;
        JB2_Component* P;
        if (JB2_Component_Array_Get_Component(comps, idx, &C) || JB2_Component_Array_Get_Component(comps, parent, &P))
            return cJB2_Error_Internal;
        C->cYShift = P->cYShift;
        // In lossless mode, take a root with child A (score 5, degree 2) and A's child B (score 0,
        // degree 1). A becomes a refined symbol, since B depends on it, and B then shares A's
        // symbol unchanged.
        if ((r = _JB2_Stripe_Text_Create_Instance_SPM(e, inst, pMemory, C, W, P->pSymbol, exact || score == 0,
                                                      degree == 1, pMessage)) != 0)
            return r;
    }
    return cJB2_Error_OK;
}

// Takes over the group: it is deleted whether or not its classes could be coded, so the caller
// must not use it afterwards.
static JB2_Error _JB2_Stripe_Text_Emit_Group(JB2_Stripe_Encoder* e, JB2_Memory* pMemory, JB2_Component_Array* comps,
                                             JB2_Component_Group** ppGroup, JB2_Symbol_Dict* W,
                                             JB2_Symbol_Instance_Array* inst, JB2_ULong* pulFully,
                                             JB2_Message* pMessage)
{
    JB2_Component_Group* g = *ppGroup;
    JB2_Error r = cJB2_Error_OK;
    JB2_ULong const nc = JB2_Component_Group_Get_Number_Of_Classes(g);
    for (JB2_ULong k = 0; k < nc && !r; ++k) {
        JB2_Component_Class* cls;
        if ((r = JB2_Component_Group_Get_Class(g, k, &cls)) == 0)
            r = _JB2_Stripe_Text_Emit_Class(e, pMemory, comps, cls, W, inst, pulFully, pMessage);
    }
    JB2_Component_Group_Delete(ppGroup, pMemory);
    return r;
}

// Handles mode 1: components of equal height are grouped, split into classes and coded class by
// class. Each group is coded one step late, so that the next one can still be matched against it.
// The components must already be sorted by height.
static JB2_Error _JB2_Stripe_Text_Classify(JB2_Stripe_Encoder* e, JB2_Memory* pMemory, JB2_Component_Array* comps,
                                           JB2_Symbol_Dict* W, JB2_Symbol_Instance_Array* inst, JB2_Message* pMessage)
{
    JB2_ULong const n = JB2_Component_Array_Get_Size(comps);
    JB2_ULong fully = e->ulFullyEncoded;
    JB2_ULong const S = e->ulScalingFactor;
    if (n >= 32768)
        e->ulGenericRegion = 1;
    JB2_Component* c0 = n ? &comps->pComponents[0] : nullptr;
    // Detects pages full of specks. As heights rise, the height at index i bounds all before it.
    // With S = 1769, a height of 1 at index 3538 or of at most 3 at index 5307 turns the generic
    // flag on.
    if (c0 && c0->ulHeight <= 8 && n > 1) {
        for (JB2_ULong i = 1; i < n && comps->pComponents[i].ulHeight <= 8; ++i) {
            JB2_ULong const h = comps->pComponents[i].ulHeight;
            if ((i == 2 * S && h == 1) || (i == 3 * S && h <= 3)) {
                e->ulGenericRegion = 1;
                break;
            }
        }
    }
    // Limits the size of one group: 4000 components of equal height in lossy mode are split into
    // 1500, 1500 and 1000.
    JB2_ULong const cap = e->ulLossless ? 2000 : 1500;
    JB2_Component_Group* prev = nullptr;
    JB2_Error r = cJB2_Error_OK;
    JB2_ULong i = 0;
    while (i < n && !r) {
        JB2_ULong const h = comps->pComponents[i].ulHeight;
        JB2_ULong j = i;
        while (j < n && comps->pComponents[j].ulHeight == h)
            ++j;
        JB2_ULong const count = j - i;
        // With the generic flag set, heights up to 3 are left out, and heights up to 8 when there
        // are at least S / 4 of them, which is 442 for S = 1769. Their pixels stay in the page, so
        // it is no longer fully encoded.
        if (e->ulGenericRegion && (h <= 3 || (h <= 8 && count >= S / 4))) {
            fully = 0;
            i = j;
            continue;
        }
        for (JB2_ULong start = i; start < j && !r; start += cap) {
            JB2_ULong const m = j - start < cap ? j - start : cap;
            JB2_Component_Group* g = nullptr;
            if ((r = JB2_Component_Group_New(&g, pMemory, h, m, pMessage)) != 0)
                break;
            r = JB2_Component_Group_Set_Lossless(g, e->ulLossless);
            if (!r)
                r = JB2_Component_Group_Set_Match_Quality(g, e->ulMatchQuality);
            for (JB2_ULong k = start; !r && k < start + m; ++k)
                r = JB2_Component_Group_Add(g, &comps->pComponents[k]);
            // start places the group within the whole array, where _JB2_Stripe_Text_Emit_Class
            // looks components up by index.
            JB2_ULong classes = 0;
            if (!r)
                r = JB2_Component_Group_Create_Classes(g, pMemory, &classes, start, pMessage);
            // Must come before prev is emitted, since emitting deletes it and reads the matches of
            // its classes. Only lossy groups taller than 18 rows are matched this way.
            if (!r && prev && !e->ulLossless && h > 18)
                r = JB2_Component_Group_Match_Previous(g, prev, comps, pMemory, pMessage);
            if (!r && prev)
                r = _JB2_Stripe_Text_Emit_Group(e, pMemory, comps, &prev, W, inst, &fully, pMessage);
            // The new group has not become prev yet, so the release after the loop would miss it.
            if (r) {
                JB2_Component_Group_Delete(&g, pMemory);
                break;
            }
            prev = g;
        }
        i = j;
    }
    // The last group has no successor to trigger its coding, so it is emitted here.
    if (!r && prev)
        r = _JB2_Stripe_Text_Emit_Group(e, pMemory, comps, &prev, W, inst, &fully, pMessage);
    if (prev)
        JB2_Component_Group_Delete(&prev, pMemory);
    if (r)
        return r;
    if ((r = JB2_Symbol_Instance_Array_Sort(inst)) != 0 ||
        (r = JB2_Symbol_Dict_Export_Symbols_And_Assign_Indices(W, pMemory, pMessage)) != 0)
        return r;
    // Aggregation works on exported symbols and may change the dictionary, so the indices are
    // assigned again after it. The buffer is updated last, from the final instances.
    if (!e->ulLossless) {
        if ((r = JB2_Symbol_Instance_Array_Aggregate(inst, pMemory, W, pMessage)) != 0) {
            JB2_ERR(pMessage, "Failure aggregating symbols for text region!");
            return r;
        }
        if ((r = JB2_Symbol_Dict_Export_Symbols_And_Assign_Indices(W, pMemory, pMessage)) != 0)
            return r;
    }
    if ((r = _JB2_Stripe_Text_Update_Buffer(e, inst)) != 0)
        return r;
    e->ulFullyEncoded = fully;
    return cJB2_Error_OK;
}

JB2_Error JB2_Stripe_Text(JB2_Stripe_Encoder* e, JB2_Memory* pMemory, JB2_File* pFile, JB2_ULong ulMode,
                          JB2_ULong ulTextTemplate, JB2_Message* pMessage)
{
    // Mode 1 classifies components and uses two dictionaries, mode 2 matches greedily with one.
    // The page must be complete and not yet marked as fully encoded.
    if (!e || !pFile || (ulMode != 1 && ulMode != 2) || ulTextTemplate > 3 || !JB2_Stripe_Encoder_Has_Enough_Lines(e) ||
        e->ulFullyEncoded)
        return cJB2_Error_Internal;
    // 1. the dictionaries
    JB2_Segment* s1 = nullptr;
    JB2_Segment* s2 = nullptr;
    JB2_Error r = JB2_File_Add_Symbol_Dictionary_Segment(pFile, pMemory, &s1, pMessage);
    JB2_Symbol_Dict* d1 = r ? nullptr : JB2_Segment_Symbol_Dict_Get_Dictionary(s1);
    if (!d1)
        JB2_STRIPE_FAIL(pMessage, "Failure getting new symbol dictionary!", r ? r : cJB2_Error_Internal);
    if (JB2_Symbol_Dict_Set_Template(d1, ulTextTemplate))
        JB2_STRIPE_FAIL(pMessage, "Failure setting template for new symbol dictionary!", cJB2_Error_Internal);
    if (JB2_Symbol_Dict_Set_Nominal_AT_Positions(d1, ulTextTemplate))
        JB2_STRIPE_FAIL(pMessage, "Failure setting template AT pixel positions for new symbol dictionary!",
                        cJB2_Error_Internal);
    JB2_Symbol_Dict* d2 = nullptr;
    // The second dictionary allows refinement and refers to the first. The number of references is
    // set before slot 0 is filled.
    if (ulMode == 1) {
        r = JB2_File_Add_Symbol_Dictionary_Segment(pFile, pMemory, &s2, pMessage);
        d2 = r ? nullptr : JB2_Segment_Symbol_Dict_Get_Dictionary(s2);
        if (!d2)
            JB2_STRIPE_FAIL(pMessage, "Failure getting new symbol dictionary!", r ? r : cJB2_Error_Internal);
        if (JB2_Symbol_Dict_Set_Ref_Agg_Flag(d2, 1))
            JB2_STRIPE_FAIL(pMessage, "Failure setting refinement flag for new symbol dictionary!", cJB2_Error_Internal);
        if (JB2_Segment_Set_Number_Of_Referred_To_Segments(s2, 1, pMessage))
            JB2_STRIPE_FAIL(pMessage, "Failure setting number of referred to segments for new symbol dictionary!",
                            cJB2_Error_Internal);
        if (JB2_Segment_Set_Referred_To_Segment(s2, 0, s1))
            JB2_STRIPE_FAIL(pMessage, "Failure linking direct and referred to segments for new symbol dictionary!",
                            cJB2_Error_Internal);
        if (JB2_Symbol_Dict_Set_Template(d2, ulTextTemplate))
            JB2_STRIPE_FAIL(pMessage, "Failure setting template for new symbol dictionary!", cJB2_Error_Internal);
        if (JB2_Symbol_Dict_Set_Nominal_AT_Positions(d2, ulTextTemplate))
            JB2_STRIPE_FAIL(pMessage, "Failure setting template AT pixel positions for new symbol dictionary!",
                            cJB2_Error_Internal);
        if (JB2_Symbol_Dict_Set_RTemplate(d2, 0))
            JB2_STRIPE_FAIL(pMessage, "Failure setting refinement template for new symbol dictionary!",
                            cJB2_Error_Internal);
        if (JB2_Symbol_Dict_Set_Nominal_Ref_AT_Positions(d2, 0))
            JB2_STRIPE_FAIL(pMessage, "Failure setting refinement template AT pixel positions for new symbol dictionary!",
                            cJB2_Error_Internal);
    }
    // W collects the symbols of either mode, and its segment sW is the one the text region refers
    // to.
    JB2_Symbol_Dict* W = ulMode == 1 ? d2 : d1;
    JB2_Segment* sW = ulMode == 1 ? s2 : s1;

    // 2. the components
    JB2_Run_Array* runs = nullptr;
    if ((r = JB2_Run_Array_New(&runs, pMemory, 0, pMessage)) != 0)
        return r;
    for (JB2_ULong y = 0; y < e->ulNumberOfLines && !r; ++y)
        if ((r = JB2_Run_Array_Add_Packed_Line(runs, pMemory, JB2_Stripe_Encoder_Get_Line(e, y), e->ulWidth, y)) != 0)
            JB2_ERR(pMessage, "Error adding line to run array!");
    if (!r && (r = JB2_Run_Array_Connect_Runs(runs, pMemory)) != 0)
        JB2_ERR(pMessage, "Error connecting runs in run array!");
    JB2_Component_Array* comps = nullptr;
    if (!r)
        r = JB2_Component_Array_New(&comps, pMemory, runs, e->ulLossless, pMessage);
    // The deletion stands first in the condition so that it runs even after an error, while its
    // own failure is reported only if nothing failed before.
    if (JB2_Run_Array_Delete(&runs, pMemory) && !r) {
        JB2_ERR(pMessage, "Failure deleting run array!");
        r = cJB2_Error_Internal;
    }
    JB2_ULong removed = 0;
    if (!r)
        r = JB2_Component_Array_Sort_Components(comps, &removed);
    if (r) {
        if (comps)
            JB2_Component_Array_Delete(&comps, pMemory);
        return r;
    }
    // Components removed by the sort get no instance and stay in the page buffer, so the page
    // counts as fully encoded only if there were none.
    e->ulFullyEncoded = removed == 0;

    // 3. the instances
    JB2_Symbol_Instance_Array* inst = nullptr;
    r = JB2_Symbol_Instance_Array_New(&inst, pMemory, 0, pMessage);
    if (!r)
        r = ulMode == 2 ? _JB2_Stripe_Text_Greedy(e, pMemory, comps, W, inst, pMessage)
                        : _JB2_Stripe_Text_Classify(e, pMemory, comps, W, inst, pMessage);

    // 4. the segments
    if (!r)
        r = JB2_Symbol_Dict_Encode(d1, pMemory, pMessage);
    // Follows the first dictionary because it refers to it.
    if (!r && d2)
        r = JB2_Symbol_Dict_Encode(d2, pMemory, pMessage);
    // Without instances no text region is written, though the dictionaries above have been encoded
    // all the same. Segment type 0 is a symbol dictionary in JBIG2.
    if (!r && JB2_Symbol_Instance_Array_Get_Number_Of_Instances(inst)) {
        if (JB2_Segment_Get_Type(sW) != 0)
            r = cJB2_Error_Internal;
        JB2_Segment* t = nullptr;
        if (!r)
            r = JB2_File_Add_Immediate_Text_Region_Segment(pFile, pMemory, e->ulWidth, e->ulNumberOfLines, &t, pMessage);
        if (!r)
            r = JB2_Segment_Set_Number_Of_Referred_To_Segments(t, 1, pMessage);
        if (!r)
            r = JB2_Segment_Set_Referred_To_Segment(t, 0, sW);
        if (!r)
            r = JB2_Segment_Text_Region_Encode(t, pMemory, inst, pMessage);
    }
    // Shared by success and failure. The instances point to components, so they are released
    // before the component array.
    if (inst)
        JB2_Symbol_Instance_Array_Delete(&inst, pMemory);
    JB2_Component_Array_Delete(&comps, pMemory);
    return r;
}

// Codes the page buffer as it now stands, so it belongs after the text stage, which has taken its
// own pixels out. It refuses a fully encoded page, so callers have to check that flag first.
JB2_Error JB2_Stripe_Clean_Up(JB2_Stripe_Encoder* e, JB2_Memory* pMemory, JB2_File* pFile, JB2_ULong ulCoder,
                              JB2_ULong ulGenericTemplate, JB2_Message* pMessage)
{
    if (!e || !pFile || !JB2_Stripe_Encoder_Has_Enough_Lines(e) || e->ulFullyEncoded)
        return cJB2_Error_Internal;
    JB2_Segment* s = nullptr;
    JB2_Error r = JB2_File_Add_Immediate_Generic_Region_Segment(pFile, pMemory, e->ulWidth, e->ulNumberOfLines, ulCoder,
                                                                ulGenericTemplate, &s, pMessage);
    if (r)
        return r;
    JB2_Encoder_Generic_Region* g = nullptr;
    if ((r = JB2_Encoder_Generic_Region_New(&g, pMemory, s, pMessage)) != 0)
        return r;
    for (JB2_ULong y = 0; y < e->ulNumberOfLines; ++y) {
        // A rejected row ends the coding, and the region encoder is released here because the
        // normal deletion below is skipped.
        if ((r = JB2_Encoder_Generic_Region_Add_Line(g, JB2_Stripe_Encoder_Get_Line(e, y))) != 0) {
            JB2_ERR(pMessage, "Error adding line to generic region encoder!");
            JB2_Encoder_Generic_Region_Delete(&g, pMemory);
            return r;
        }
    }
    // A failed deletion counts as a failed encoding, and the page is marked fully encoded only
    // after it has succeeded.
    if ((r = JB2_Encoder_Generic_Region_Delete(&g, pMemory)) != 0) {
        JB2_ERR(pMessage, "Error freeing generic region encoder!");
        return r;
    }
    e->ulFullyEncoded = 1;
    return cJB2_Error_OK;
}
