// The node instances of the forms family.
#define VORLEX_CTX_BUILDS_FORMS
#include "schema/pdfcontext_impl.h"

VORLEX_CTX_FORMS_NODES(VORLEX_CTX_BUILD_INSTANCE)
