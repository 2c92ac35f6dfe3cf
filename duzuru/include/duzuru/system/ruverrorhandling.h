// The error model of the base library in one include: result codes and the message
// table, error objects with their properties, error contexts, error handlers and the
// per-thread last error.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/core/ruvmessages.h>
