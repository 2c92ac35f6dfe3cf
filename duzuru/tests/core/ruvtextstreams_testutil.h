// Helpers of the stream reader tests: the shared piece source and reader, an error
// context that keeps codes, hexadecimal fixtures and running the peers.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ruvtest {

using TBytes = std::vector<unsigned char>;

inline TBytes Bytes(std::string const& s)
{
    return TBytes(s.begin(), s.end());
}

using vorlex_test::CPieceStream;
using vorlex_test::ReadAllBytes;

inline TBytes MemoryBytes(RUV::CMemoryStream* p)
{
    p->Reset();
    return ReadAllBytes(p);
}

// The calling thread's last error code (0 when there is none).
inline uint32_t LastErrorCode()
{
    RUV::IError* p = RUV::IError::s_lastError;
    return p ? p->GetCode() : 0;
}

} // namespace ruvtest

namespace ruvtest {

using vorlex_test::CCodeContext;

inline TBytes FromHex(std::string const& s)
{
    TBytes out;
    if (s == "-")
        return out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Output of a shell command, and its exit status.
inline std::string RunCommand(std::string const& command, int* pStatus)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *pStatus = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *pStatus = pclose(p);
    return out;
}

// Everything a stream of units T delivers, read nPiece units at a time.
template <class T>
std::vector<T> ReadAllUnits(RUV::IBasicStream<T>* p, uint64_t nPiece = 4096)
{
    std::vector<T> out;
    std::vector<T> buf(nPiece);
    for (int guard = 0; guard < 10000000; ++guard) {
        uint64_t n = p->Read(buf.data(), nPiece);
        if (n == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

} // namespace ruvtest
