// Decrypts arbitrary bytes as an RC4, AES-128 or AES-256 stream in two read sizes and
// requires the same plain bytes (never more than the input), then encrypts those bytes
// again in uneven writes and requires them back.
//
// Input: one mode byte (bits 0-1 the method, bits 2-4 the read size, bits 5-7 the window
// of the source), the key (5, 16 or 32 bytes), then the encrypted data.
#include <rudadu/syntax/pdfcrypt.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;

// Runs the cipher filters over in-memory streams and aborts on a mismatch. CSource serves as both
// the source that Decrypt reads from and the sink that the encrypt filter writes to: reads advance
// a position, while writes append to the end and leave that position alone. The entry point takes
// the method, key and sizes from the input, decrypts twice, encrypts the result, and decrypts that
// once more.
class CSource : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CSource(TBytes data, uint64_t nWindow) : m_data(std::move(data)), m_nWindow(nWindow) { }
    using RUV::CObject::IsValid;
    TBytes m_data;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_data.size()); }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        // Compares with what is left instead of adding first, so a huge count cannot wrap. With 10
        // bytes at position 4, skipping 8 exceeds the 6 left and lands on 10.
        m_nPosition = nCount > m_data.size() - m_nPosition ? m_data.size() : m_nPosition + nCount;
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t nPosition) override
    {
        if (nPosition < 0)
            return false;
        // Clamping keeps the position within the data, which the subtractions in OnSkip and OnRead
        // rely on.
        m_nPosition = std::min<uint64_t>(static_cast<uint64_t>(nPosition), m_data.size());
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return m_nWindow; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || m_nPosition >= m_data.size())
            return 0;
        // The window forces short reads even when more was asked for. It must not be 0, as a read
        // of 0 means the end.
        uint64_t const n = std::min<uint64_t>({nCount, m_data.size() - m_nPosition, m_nWindow});
        std::memcpy(pBuffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
        return n;
    }
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        m_data.insert(m_data.end(), pBuffer, pBuffer + nCount);
        return nCount;
    }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    uint64_t m_nPosition = 0;
    uint64_t m_nWindow;
};

// Each call builds its own source and filter, so no cipher state or position carries over between
// runs.
TBytes Decrypt(PDF::CCryptAlgorithm const* pAlgorithm, TBytes const& key, TBytes const& data, uint64_t nRead,
               uint64_t nWindow)
{
    RUV::CObjectPtr<CSource> source = new CSource(data, nWindow);
    RUV::CObjectPtr<PDF::CDecryptFilter> filter = new PDF::CDecryptFilter(source.get(), pAlgorithm);
    if (!filter->SetDecryptKey(key.data(), static_cast<int>(key.size())))
        std::abort();
    TBytes out, buffer(nRead);
    for (;;) {
        uint64_t const n = filter->Read(buffer.data(), nRead);
        if (n == 0)
            break;
        if (n > nRead)
            std::abort();
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        // Checked after each read, so a filter that keeps producing bytes is stopped here too.
        if (out.size() > data.size())
            std::abort();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    static char const* const methods[] = {"V2", "AESV2", "AESV3", "RC4"};
    // Runs parallel to methods: RC4 gets a 5-byte key as "V2" and a 16-byte key as "RC4".
    static int const keyLengths[] = {5, 16, 32, 16};
    static uint64_t const reads[] = {1, 7, 15, 16, 17, 64, 4096, 100000};
    static uint64_t const windows[] = {1, 3, 16, 31, 512, 8192, 65536, 1 << 20};
    // For example, mode 0x2D selects AESV2 with a 16-byte key, reads of 16 and a window of 3.
    unsigned const mode = data[0];
    char const* szMethod = methods[mode & 3];
    size_t const nKey = static_cast<size_t>(keyLengths[mode & 3]);
    if (size < 1 + nKey)
        return 0;
    TBytes const key(data + 1, data + 1 + nKey);
    TBytes const encrypted(data + 1 + nKey, data + size);
    std::unique_ptr<PDF::CCryptAlgorithm> algorithm(PDF::CCryptAlgorithm::Create(szMethod));
    uint64_t const nWindow = windows[(mode >> 5) & 7];
    TBytes const plain = Decrypt(algorithm.get(), key, encrypted, reads[(mode >> 2) & 7], nWindow);
    // The second read size stays within 1 to 1000 and is never 0: 16 becomes 49, and 100000
    // becomes 1.
    if (Decrypt(algorithm.get(), key, encrypted, 1 + (reads[(mode >> 2) & 7] * 3) % 1000, 8192) != plain)
        std::abort();

    // The sink outlives the filter's block below, so its bytes are examined only after the filter
    // is released.
    RUV::CObjectPtr<CSource> sink = new CSource({}, nWindow);
    {
        RUV::CObjectPtr<PDF::CEncryptFilter> filter = new PDF::CEncryptFilter(sink.get(), algorithm.get());
        if (!filter->SetEncryptKey(key.data(), static_cast<int>(key.size())))
            std::abort();
        size_t nDone = 0;
        // Pieces grow as 1, 4, 13, 40; 20 plain bytes go out as 1, 4, 13 and 2. Empty plain data
        // makes no write.
        for (size_t nPiece = 1; nDone < plain.size(); nPiece = nPiece * 3 + 1) {
            size_t const n = std::min(nPiece, plain.size() - nDone);
            if (filter->Write(plain.data() + nDone, n) != n)
                std::abort();
            nDone += n;
        }
    }
    // GetLength must predict the encrypted size exactly, for empty plain data too.
    if (static_cast<int>(sink->m_data.size()) != algorithm->GetLength(static_cast<int>(plain.size())))
        std::abort();
    if (Decrypt(algorithm.get(), key, sink->m_data, 4096, 8192) != plain)
        std::abort();
    return 0;
}
