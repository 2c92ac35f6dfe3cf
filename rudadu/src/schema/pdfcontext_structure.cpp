// The node instances of the structure family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_STRUCTURE_NODES(VORLEX_CTX_BUILD_INSTANCE)
