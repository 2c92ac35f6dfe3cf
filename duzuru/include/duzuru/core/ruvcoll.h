// The containers of the base library: arrays, maps, sets and queues.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobjectmap.h>
#include <duzuru/core/ruvqueue.h>
#include <duzuru/core/ruvsparsearray.h>
