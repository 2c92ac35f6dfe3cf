// Helpers of the JBIG2 tests that drive the codec's internal objects: a memory object over
// the tests' allocator and a message object that collects what is reported.
#pragma once

#include "jb2_internal.h"
#include "jb2_test_util.h"

namespace jb2test {

struct Mem {
    JB2_Memory* m = nullptr;
    Mem() { JB2_Memory_New(&m, Alloc, nullptr, Free, nullptr); }
    ~Mem() { JB2_Memory_Delete(&m); }
};

struct Msg {
    Mem mem;
    Messages lines;
    JB2_Message* m = nullptr;
    Msg() { JB2_Message_New(&m, mem.m, Collect, &lines); }
    ~Msg() { JB2_Message_Delete(&m, mem.m); }
};

} // namespace jb2test
