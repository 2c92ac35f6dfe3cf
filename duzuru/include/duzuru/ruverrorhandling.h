// The error model of the base library in one include: result codes and the message
// table, error objects with their properties, error contexts, error handlers and the
// per-thread last error.
#pragma once

#include <duzuru/ruverror.h>
#include <duzuru/ruverrorhandlers.h>
#include <duzuru/ruvmessages.h>
