// The file converter over arbitrary bytes, typically a file with embedded files: the
// whole run to PDF/A-2b and to PDF/A-3b (embedded PDF files converted in nested runs)
// into memory, and every output the run reports as written opened again. Whatever the
// input, the run ends with one of its result codes and nothing escapes it.
#include <rudadu/pdfaconv/pdffileconverter.h>

#include "pdfa_fuzzshell.h"

#include <cstdint>

namespace {

using namespace PDF;

void FileConvert(uint8_t const* data, size_t size, TPDFCompliance compliance, bool bConvertEmbedded)
{
    RUV::CAPIErrorHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(compliance);
    converter.m_bConvertEmbeddedForPdfA3 = bConvertEmbedded;
    converter.m_bAutoDowngrade = true;
    converter.m_bPostAnalysis = false;
    converter.m_nMaxOutputSize = 1 << 22;
    converter.m_nMaxEmbeddedFileSize = 1 << 20;
    CByteStreamPtr const pInput = pdfafuzz::InputOf(data, size);
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    int const nResult = converter.Convert(pInput.get(), CTextString(), pOutput);
    pdffuzz::Check(nResult == 0 || nResult == 1 || nResult == 2 || nResult == 4 || nResult == 5);
    pdffuzz::Check(converter.Close());
    if (nResult != 0 && nResult != 5)
        return;
    // What was written (or copied) opens again as a document with pages.
    pdffuzz::Check(RUV::IsObjectAddress(pOutput.get()) && pOutput->Reset());
    pdfafuzz::ReopenWithPages(pOutput);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    pdfafuzz::NothingEscapes([&] {
        FileConvert(data, size, ePDFA2b, false);
        FileConvert(data, size, ePDFA3b, true);
    });
    return 0;
}
