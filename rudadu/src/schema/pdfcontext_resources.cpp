// The node instances of the resources family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_RESOURCE_NODES(VORLEX_CTX_BUILD_INSTANCE)
