// The PDF/A converter over arbitrary bytes: the input is opened through the converter's
// validator, validated and converted in memory to PDF/A-1b and to PDF/A-2u (the latter
// through the output size limiter), and every output the converter reports as written
// is opened again. Whatever the input, the run ends with one of its result codes,
// nothing escapes it, and the converter can run again after its own Close.
#include "pdfa_fuzzshell.h"

#include <cstdint>

namespace {

using namespace PDF;

class CFuzzConverter : public CConverter {
public:
    explicit CFuzzConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override
    {
        static unsigned short const szConverted[] = {'C', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', ' ', 't', 'o', ' ', 0};
        text = szConverted;
        m_compliance.GetDisplayName(text, true);
    }
    using CConverter::OnConversionEvent;
    void OnConversionEvent(CConversionEvents::CEvent const& event) override
    {
        // Every new event is printed as the file converter prints it.
        PrintConversionEvent(event);
    }
};

void Convert(CFuzzConverter& converter, uint8_t const* data, size_t size, TPDFCompliance compliance,
             std::int64_t nLimit)
{
    converter.SetCompliance(compliance);
    converter.m_nMaxOutputSize = nLimit;
    CByteStreamPtr const pOutput = pdfafuzz::ConvertToMemory(converter, pdfafuzz::InputOf(data, size));
    pdffuzz::Check(converter.GetEvents().GetCount() == 0);
    if (RUV::IsObjectAddress(pOutput.get()))
        pdfafuzz::ReopenWithPages(pOutput);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    RUV::CAPIErrorHandler handler;
    CFuzzConverter converter(&handler);
    pdfafuzz::NothingEscapes([&] {
        Convert(converter, data, size, ePDFA1b, 0);
        Convert(converter, data, size, ePDFA2u, 1 << 22);
    });
    return 0;
}
