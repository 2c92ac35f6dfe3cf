// The node instances of the colour family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_COLOUR_NODES(VORLEX_CTX_BUILD_INSTANCE)
