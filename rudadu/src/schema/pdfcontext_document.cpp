// The node instances of the document family.
#define VORLEX_CTX_BUILDS_DOCUMENT
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_DOCUMENT_NODES(VORLEX_CTX_BUILD_INSTANCE)
