// The node instances of the font family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_FONT_NODES(VORLEX_CTX_BUILD_INSTANCE)
