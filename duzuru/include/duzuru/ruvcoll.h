// The containers of the base library: arrays, maps, sets and queues.
#pragma once

#include <duzuru/ruvarray.h>
#include <duzuru/ruvmap.h>
#include <duzuru/ruvobjectmap.h>
#include <duzuru/ruvqueue.h>
#include <duzuru/ruvsparsearray.h>
