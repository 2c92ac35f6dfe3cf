// The digest interface and its buffer and stream forms.
#include <duzuru/core/ruvhash.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>

namespace RUV {

namespace {

// A stream's preferred size decides the chunk, within sane bounds for one temporary
// buffer: a stream that prefers 0 is still read, and an absurd preference cannot make
// the digest ask for a huge block.
constexpr uint64_t kMaxChunk = uint64_t(1) << 20;

} // namespace

CHashFunction::~CHashFunction() = default;

bool CHashFunction::Hash(void const* pData, unsigned long nLength, unsigned char* pOutput)
{
    if (!pData)
        return false;
    BeginHash();
    ContinueHash(pData, nLength);
    EndHash(pOutput);
    return true;
}

bool CHashFunction::ContinueHash(IBasicStream<unsigned char>* pStream, unsigned long nMaxBytes)
{
    if (!IsObjectAddress(pStream) || !pStream->IsValid())
        return false;
    uint64_t const nChunk = std::clamp<uint64_t>(pStream->GetPreferredBufferSize(), 1, kMaxChunk);
    CBuffer<unsigned char> buffer;
    buffer.resize(nChunk);
    uint64_t nLeft = nMaxBytes;
    while (nLeft > 0) {
        uint64_t const nRead = std::min(pStream->Read(buffer.data(), std::min(nChunk, nLeft)), std::min(nChunk, nLeft));
        if (nRead == 0)
            break;
        ContinueHash(buffer.data(), nRead);
        nLeft -= nRead;
    }
    return true;
}

bool CHashFunction::Hash(IBasicStream<unsigned char>* pStream, unsigned char* pOutput)
{
    if (!IsObjectAddress(pStream) || !pStream->Reset())
        return false;
    BeginHash();
    if (!ContinueHash(pStream, static_cast<unsigned long>(-1)))
        return false;
    EndHash(pOutput);
    return true;
}

} // namespace RUV
