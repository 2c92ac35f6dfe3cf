// The node instances of the document family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_DOCUMENT_NODES(VORLEX_CTX_BUILD_INSTANCE)
