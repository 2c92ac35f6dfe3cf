// The colours the toolbox hands to annotations.
#pragma once

#include <rudadu/document/pdfcolorvalue.h>

#include <libdoc/doccolorspace.h>

namespace PDF {
namespace TBX {

// The annotation colour of a paint or stroke: its components with the count kept within
// what a colour can hold (a count outside that would read past the components).
PDF::CColor AnnotationColor(DOC::CColor const& color);

} // namespace TBX
} // namespace PDF
