// The font of a text fragment as a format-neutral font: the cache's wrapper of the PDF
// font for the calling context.
#pragma once

#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruvobject.h>

#include <libdoc/doctext.h>

namespace PDF {
class CFont;
}

namespace RUV {
class IErrorContext;
}

namespace PDFDOC {

class CDocument;
class CResources;

RUV::CObjectPtr<DOC::IFont> CreateFontResource(CResources& cache, PDF::CFont* pFont, CDocument* pDocument,
                                               CGraphicsState const& state, bool bParentKnockout,
                                               RUV::IErrorContext* pContext);

} // namespace PDFDOC
