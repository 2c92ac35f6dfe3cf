// The strip LZW decoder over arbitrary bytes, in reads of a size taken from the input: it
// must deliver the bytes the general decoder delivers and report the same errors, and a
// reset must decode the same bytes again.
//
// Input: the read size (1 to 65536, two bytes), then the LZW data.
#include "tif_fuzz_common.h"

#include <libtiff/tiflzw.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/filters/ruvfilterlzw.h>

#include <cstdarg>

namespace {

using namespace tiffuzz;

// LZW output grows up to 4095 bytes a code: stop well before the fuzzer's memory limit.
constexpr uint64_t kMaxOutput = uint64_t{1} << 24;

class CCodes : public RUV::IErrorContext {
public:
    std::vector<TPDFErrorCode> m_codes;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        m_codes.push_back(pError->GetCode());
        delete pError;
    }
    void OnReport(TPDFErrorCode code, va_list) override { m_codes.push_back(code); }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    uint64_t const nChunk = 1 + (static_cast<uint64_t>(data[0]) << 8 | data[1]);
    data += 2;
    size -= 2;

    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    CCodes strip;
    TStreamPtr pDecoder(new TIFF::CLZWStripDecodeFilter(pSource.get(), &strip));
    TBytes const decoded = ReadSome(pDecoder.get(), kMaxOutput, nChunk);

    RUV::CObjectPtr<RUV::CMemoryStream> pSource2(new RUV::CMemoryStream(data, size));
    CCodes general;
    RUV::CLZWParameters p;
    TStreamPtr pGeneral(new RUV::CLZWDecodeFilter(pSource2.get(), &p, &general));
    TBytes const expected = ReadSome(pGeneral.get(), kMaxOutput, nChunk);
    if (decoded != expected)
        __builtin_trap();
    // Within the output bound both have met the same faults.
    if (decoded.size() < kMaxOutput && strip.m_codes != general.m_codes)
        __builtin_trap();

    if (pDecoder->Reset()) {
        TBytes const again = ReadSome(pDecoder.get(), kMaxOutput, 4096);
        if (again != decoded)
            __builtin_trap();
    }
    return 0;
}
