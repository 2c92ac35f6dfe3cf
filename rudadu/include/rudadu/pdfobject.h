// The object model: forwards to the syntax area, where callers have always found it.
#pragma once

#include <rudadu/syntax/pdfobject.h>
