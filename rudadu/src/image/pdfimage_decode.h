// The sample filter that applies an image's Decode array component by component.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>
#include <vector>

namespace PDF {

class CDecodeArrayFilter : public RUV::CDecodeFilter {
public:
    static constexpr int c_nMaxComponents = 32;

    struct SLayout {
        int32_t nWidth = 0;
        int32_t nComponents = 1;
        int32_t nBits = 8;
        // (low, high) per component as given, and the component's default range.
        double aPairs[2 * c_nMaxComponents] = {};
        double aDefaults[2 * c_nMaxComponents] = {};
    };

    // Not valid for depths other than 1, 2, 4, 8 and 16, for negative widths and for
    // rows beyond c_nMaxRow bytes.
    CDecodeArrayFilter(RUV::IBasicStream<unsigned char>* pSource, SLayout const& layout);
    ~CDecodeArrayFilter() override;

    static constexpr uint64_t c_nMaxRow = uint64_t(1) << 28;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    void Transform(uint64_t nBytes);
    uint16_t Map(int nComponent, uint32_t nValue) const;

    SLayout m_layout;
    bool m_bValid = false;
    uint64_t m_nRowSize = 0;
    uint64_t m_nSamplesPerRow = 0;
    std::vector<unsigned char> m_row;
    uint64_t m_nRowFilled = 0;
    uint64_t m_nRowPos = 0;
    // One table per component for depths up to 8.
    std::vector<uint8_t> m_table;
};

} // namespace PDF
