// A C API memory stream descriptor holding the fuzz input, read from its start.
#pragma once

#include "vorlex_sdk.h"

#include <cstddef>
#include <string>

struct TMemory {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    TMemory() { ok = VorlexSys_MemoryStreamDescriptor_Create(&desc) != 0; }
    ~TMemory()
    {
        if (ok)
            VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
    TMemory(TMemory const&) = delete;
    TMemory& operator=(TMemory const&) = delete;
    bool Put(std::string const& bytes)
    {
        if (!bytes.empty() &&
            desc.pfWrite(desc.pHandle, bytes.data(), bytes.size()) != static_cast<ptrdiff_t>(bytes.size()))
            return false;
        return desc.pfSeek(desc.pHandle, 0) != 0;
    }
};
