// Whether a page uses transparency: a read-only walk over the page's resources, its form
// and image XObjects and its annotations' appearances (content streams are not read).
// Resource dictionaries and forms are locked while checked; one met while locked (a form
// that lists itself, or an object the caller holds locked) counts as not transparent,
// which ends every cycle.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvmap.h>

namespace PDF {

class CTransparencyTest {
public:
    CTransparencyTest() = default;
    CTransparencyTest(CTransparencyTest const&) = delete;
    CTransparencyTest& operator=(CTransparencyTest const&) = delete;

    // The page's inherited resources, then its annotations' appearances or kinds.
    bool CheckPage(CObjectPtr const& pPage);
    // Graphics states with alpha below 1, a blend mode other than Normal or Compatible,
    // or a soft mask; forms and images among the XObjects.
    bool CheckResources(CObjectPtr const& pResources);
    // A form's own resources, each form checked once.
    bool CheckFormXObject(CObjectPtr const& pForm);
    // A soft mask with samples between 0 and 255, or JPEG 2000 data with its own alpha.
    bool CheckImageXObject(CObjectPtr const& pImage);
    // Fonts are not examined.
    bool CheckFont(CObjectPtr const& pFont);

private:
    // Form object number to 1 (transparent) or 2 (not).
    RUV::CBasicMap m_mapForms;
};

} // namespace PDF
