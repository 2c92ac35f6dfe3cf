// The node instances of the font family.
#define VORLEX_CTX_BUILDS_FONT
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_FONT_NODES(VORLEX_CTX_BUILD_INSTANCE)
