// A bound on the size of a converted file: the output stream of a conversion is
// wrapped in a CFileSizeLimiter, which passes everything on to the target and stops the
// conversion with an error as soon as a write would take the file beyond the bound.
#pragma once

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace PDF {

class CFileSizeLimiter : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // The error that ends a conversion at the bound.
    static constexpr std::uint32_t c_errSizeLimit = 0x80410625;

    // Writes go to the target (one reference held) until they would reach beyond nLimit
    // bytes, counted from the start of the target.
    CFileSizeLimiter(RUV::IBasicStream<unsigned char>* pTarget, std::int64_t nLimit);
    ~CFileSizeLimiter() override;
    CFileSizeLimiter(CFileSizeLimiter const&) = delete;
    CFileSizeLimiter& operator=(CFileSizeLimiter const&) = delete;

    // The stream's validity (the object's own test is hidden).
    using RUV::IBasicStream<unsigned char>::IsValid;

    std::int64_t GetLimit() const noexcept { return m_nLimit; }

protected:
    std::int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    std::int64_t OnTell() const override;
    std::uint64_t OnGetPreferredBufferSize() const override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    RUV::IBasicStream<unsigned char>* OnDuplicate() override;
    bool OnReset() override;
    bool OnSkip(std::uint64_t nCount) override;
    bool OnSeek(std::int64_t nPosition) override;
    std::uint64_t OnRead(unsigned char* pBuffer, std::uint64_t nCount) override;
    // Passes the bytes on, or throws (as a pointer) the RUV::CError c_errSizeLimit when
    // they would end beyond the bound; while an exception is already propagating it
    // writes nothing and returns 0 instead, so flushing during the unwinding raises no
    // second error.
    std::uint64_t OnWrite(unsigned char const* pBuffer, std::uint64_t nCount) override;
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pTarget;
    // m_nPosition holds the write position of the target; otherwise the next write asks
    // the target for it.
    bool m_bPositionKnown = false;
    std::int64_t m_nPosition = 0;
    std::int64_t m_nLimit;
};

} // namespace PDF
