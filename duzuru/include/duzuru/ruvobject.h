// Counted objects, smart pointers and scope guards.
#pragma once

namespace RUV {

class CError;

// Throws the shared, preallocated out-of-memory error (as RUV::CError*). Logs nothing.
[[noreturn]] void ThrowMemoryAllocateError();

} // namespace RUV
