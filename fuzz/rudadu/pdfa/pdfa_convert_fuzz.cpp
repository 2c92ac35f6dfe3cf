// The PDF/A converter over arbitrary bytes: the input is opened through the converter's
// validator, validated and converted in memory to PDF/A-1b and to PDF/A-2u (the latter
// through the output size limiter), and every output the converter reports as written
// is opened again. Whatever the input, the run ends with one of its result codes,
// nothing escapes it, and the converter can run again after its own Close.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfdoccopier.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdfa_fuzzshell.h"
#include "pdffuzz_input.h"

#include <cstdint>
#include <memory>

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
    CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                     : new RUV::CMemoryStream());
    std::unique_ptr<CValidator> pValidator(converter.DoOpen(pInput.get(), CTextString()));
    if (!pValidator) {
        pdffuzz::Check(converter.Close());
        return;
    }
    converter.DoValidate(pValidator.get());
    CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    int const nResult = converter.DoConvert(pValidator.get(), pOutput);
    pdffuzz::Check(nResult == CConverter::eResultOk || nResult == CConverter::eResultCannotCreate ||
                   nResult == CConverter::eResultAborted);
    pValidator.reset();
    pdffuzz::Check(converter.Close());
    pdffuzz::Check(converter.GetEvents().GetCount() == 0);
    if (nResult != CConverter::eResultOk)
        return;
    // What was written opens again as a document with pages.
    pOutput->Reset();
    RUV::CAPIErrorHandler handler;
    CDocument output(&handler);
    pdffuzz::Check(output.Open(pOutput.get(), CTextString(), false));
    pdffuzz::Check(output.GetPageCount() > 0);
    output.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    RUV::CAPIErrorHandler handler;
    CFuzzConverter converter(&handler);
    try {
        Convert(converter, data, size, ePDFA1b, 0);
        Convert(converter, data, size, ePDFA2u, 1 << 22);
    } catch (RUV::CError* pError) {
        // Nothing may escape the converter.
        pdffuzz::Forget(pError);
        pdffuzz::Check(false);
    }
    return 0;
}
