// The node instances of the annotation family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_ANNOTATION_NODES(VORLEX_CTX_BUILD_INSTANCE)
