// Whether a page, or a form XObject, uses transparency, as the copiers that write PDF/A
// output or assemble pages ask before they give a page or group a transparency group.
//
// Only resources and appearances are looked at, never content streams, and the test
// stops at the first sign of transparency: a graphics state with a soft mask, an alpha
// below 1 or a blend mode other than Normal and Compatible, an image with a soft mask,
// a form (tiling patterns and Type 3 glyph procedures alike) that is a transparency
// group, or any of these reached through a form's, a pattern's or a Type 3 font's
// resources. A missing or malformed entry counts as none.
//
// The test keeps nothing between calls. During one call each form and Type 3 font under
// examination is locked (OnLock), and one met again while the same call examines it - a
// form or font that reaches itself - counts as opaque there, which ends every cycle
// (logged at info as a skipped cycle). An object the caller holds locked is examined as
// any other (the caller's lock count is restored). Within one call an object examined
// once is not examined again, and the walk keeps its own stack, so neither shared
// resources nor deep nesting make it run away. Two tests must not walk one document on
// different threads at once, since they set and clear the objects' lock flags.
#pragma once

#include <rudadu/syntax/pdfobject.h>

namespace PDF {

class CPDFATransparencyTest {
public:
    CPDFATransparencyTest() = delete;

    // The page's resources (its own or inherited), then the appearance streams of its
    // annotations (every state of every appearance). The page's own "Group" is not
    // looked at.
    static bool OnPage(CObjectPtr const& pPage);
    // A form XObject, tiling pattern or glyph procedure (a stream): its resources, then
    // whether its "Group" is a transparency group.
    static bool OnFormXObject(CObjectPtr const& pForm);

    // The steps of the two above, also usable on their own.
    // A resource dictionary (may be absent): its graphics states, tiling patterns,
    // XObjects and Type 3 fonts, in that order.
    static bool OnResources(CObjectPtr const& pResources);
    // An image XObject: a soft-mask stream, or "SMaskInData" above 0.
    static bool OnImageXObject(CObjectPtr const& pImage);
    // A Type 3 font (one with "CharProcs"): its resources, then its glyph procedures.
    // Other fonts give false.
    static bool OnFont(CObjectPtr const& pFont);
};

} // namespace PDF
