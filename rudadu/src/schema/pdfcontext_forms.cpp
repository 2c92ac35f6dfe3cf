// The node instances of the forms family.
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_FORMS_NODES(VORLEX_CTX_BUILD_INSTANCE)
