// The converter's font preparation over arbitrary bytes: the input is opened through the
// converter's validator and validated, then every font is prepared (repairs, flag
// merging, invisible-text fonts, the main decision against the installed fonts), once
// with subsetting and once without (full embedding). Only the missing-font and the
// corrupt-font errors may stop it; whatever it made is released by Close.
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdffuzz_input.h"

#include <cstdint>
#include <memory>

namespace {

using namespace PDF;

class CFuzzConverter : public CConverter {
public:
    explicit CFuzzConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override { text.Clear(); }
};

void Prepare(CFuzzConverter& converter, uint8_t const* data, size_t size, bool bSubset)
{
    converter.SetSubsetFonts(bSubset);
    CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                     : new RUV::CMemoryStream());
    std::unique_ptr<CValidator> pValidator(converter.DoOpen(pInput.get(), CTextString()));
    if (pValidator && converter.DoValidate(pValidator.get())) {
        try {
            converter.PrepareFonts();
        } catch (RUV::CError* pError) {
            TPDFErrorCode const code = pError->GetCode();
            pdffuzz::Forget(pError);
            pdffuzz::Check(code == 0x83410543u || code == 0x80410625u);
        }
        for (int i = 0; i < converter.m_aFontRefs.size(); ++i) {
            CFontRef const* const pRef = converter.m_aFontRefs[i];
            pdffuzz::Check(pRef->m_nCount >= 0);
        }
    }
    pValidator.reset();
    pdffuzz::Check(converter.Close());
    pdffuzz::Check(converter.m_aFontRefs.size() == 0 && converter.m_aFontDescRefs.size() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    RUV::CAPIErrorHandler handler;
    CFuzzConverter converter(&handler);
    Prepare(converter, data, size, true);
    Prepare(converter, data, size, false);
    return 0;
}
