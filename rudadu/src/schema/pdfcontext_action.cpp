// The node instances of the action family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_ACTION_NODES(VORLEX_CTX_BUILD_INSTANCE)
