// Helpers of the C API tests: UTF-16 arguments, the last error's 8-bit text, and a
// caller's stream that counts what the library does with it.
#pragma once

#include "frame/capi.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace capitest {

// UTF-16 of an ASCII text.
inline std::u16string U(char const* sz)
{
    std::u16string s;
    for (; *sz; ++sz)
        s.push_back(static_cast<unsigned char>(*sz));
    return s;
}

// The text as the API's unit type.
inline unsigned short const* W(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

inline std::string LastMessage()
{
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// A caller's stream over bytes that counts reads and releases. A descriptor can leave
// functions out to model streams that cannot read, seek or tell their length, and the
// reads can be made to fail.
struct TCallerStream {
    enum : unsigned { eNoRead = 1, eNoSeek = 2, eNoLength = 4 };

    std::string data;
    int64_t position = 0;
    int reads = 0;
    int releases = 0;
    bool failRead = false;

    TCallerStream() = default;
    explicit TCallerStream(std::string bytes) : data(std::move(bytes)) {}

    static TCallerStream& Self(void* h) { return *static_cast<TCallerStream*>(h); }
    static int64_t GetLength(void* h) { return static_cast<int64_t>(Self(h).data.size()); }
    static int Seek(void* h, int64_t pos)
    {
        if (pos < 0 || pos > static_cast<int64_t>(Self(h).data.size()))
            return 0;
        Self(h).position = pos;
        return 1;
    }
    static int64_t Tell(void* h) { return Self(h).position; }
    static ptrdiff_t Read(void* h, void* p, size_t n)
    {
        TCallerStream& s = Self(h);
        ++s.reads;
        if (s.failRead)
            return -1;
        size_t const left = s.data.size() - static_cast<size_t>(s.position);
        size_t const k = n < left ? n : left;
        std::memcpy(p, s.data.data() + s.position, k);
        s.position += static_cast<int64_t>(k);
        return static_cast<ptrdiff_t>(k);
    }
    static void Release(void* h) { ++Self(h).releases; }

    // A descriptor over this stream without the functions named by the bits.
    TVorlexSys_StreamDescriptor Descriptor(unsigned nMissing = 0)
    {
        TVorlexSys_StreamDescriptor d{};
        d.pfGetLength = (nMissing & eNoLength) ? nullptr : GetLength;
        d.pfSeek = (nMissing & eNoSeek) ? nullptr : Seek;
        d.pfTell = Tell;
        d.pfRead = (nMissing & eNoRead) ? nullptr : Read;
        d.pfRelease = Release;
        d.pHandle = this;
        return d;
    }
};

// A handle released when it goes.
template <class T>
struct THandle {
    explicit THandle(T* p) : m_p(p) {}
    ~THandle()
    {
        if (m_p)
            Vorlex_Release(m_p);
    }
    THandle(THandle const&) = delete;
    THandle& operator=(THandle const&) = delete;
    T* get() const { return m_p; }
    T* m_p;
};

} // namespace capitest
