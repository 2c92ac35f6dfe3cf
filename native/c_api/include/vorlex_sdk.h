/* Vorlex SDK: the whole C interface. */
#ifndef VORLEX_SDK_H
#define VORLEX_SDK_H

#include "vorlex_c.h"
#include "vorlex_signaturevalidation_c.h"
#include "vorlex_sign_c.h"

#endif
