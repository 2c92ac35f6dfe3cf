// The document: forwards to the document area, where callers have always found it.
#pragma once

#include <rudadu/document/pdfdoc.h>
