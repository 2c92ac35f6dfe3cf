// The PDF/A validator over arbitrary bytes: the input is opened as a document and
// validated against PDF 1.7, PDF/A-1b, PDF/A-2u and PDF/A-3a, each time with the detail
// and summary reports written and a small validation profile loaded (file size, version
// and linearization rules, filter, font and page lists). PDF/A-1b runs with stop on error,
// PDF/A-2u prepares for conversion, PDF/A-3a in strict mode. Whatever the input, Open,
// Validate and Close end, and the validator's verdict agrees with what it recorded.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdfa_fuzzshell.h"
#include "pdffuzz_input.h"

#include <cstdint>
#include <cstring>

namespace {

using namespace PDF;

char const c_szProfile[] =
    "[File]\nFileSize1=1\nFileSize2=2\nMinPdfVersion=1.4\nMaxPdfVersion=1.7.3\nEncryption=false\n"
    "Linearization=true\nNonFilters=2\nNonFilter1=LZWDecode\nNonFilter2=JBIG2*\n"
    "[Pages]\nPageSizes=2\nPageSize1=A4\nPageSize2=210 x 297 mm\nSizeTolerance=1%\n"
    "[Fonts]\nNonFonts=1\nNonFont1=Arial*\n";

struct SRun {
    TPDFCompliance compliance;
    bool bStopOnError;
    bool bPrepareToConvert;
    bool bStrict;
};

void Validate(uint8_t const* data, size_t size, SRun const& run)
{
    // The reports go to memory, as a caller's log would.
    CByteStreamPtr const pLog(new RUV::CMemoryStream());
    RUV::CStreamErrorHandler handler(pLog.get(), RUV::CTextStream::eEncodingUTF8);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
    CDocument document(&handler);
    CValidator validator(&document);
    validator.SetReportDetails(true);
    validator.SetReportSummary(true);
    validator.SetPrepareToConvert(run.bPrepareToConvert);
    validator.m_bStrictMode = run.bStrict;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pProfile(
        new RUV::CMemoryStream(c_szProfile, static_cast<unsigned long>(std::strlen(c_szProfile))));
    pdffuzz::Check(validator.SetProfile(pProfile));
    CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                     : new RUV::CMemoryStream());
    try {
        if (validator.Open(pInput.get(), CTextString(""), run.compliance)) {
            validator.SetStopOnError(run.bStopOnError);
            bool const bCompleted = validator.Validate();
            pdffuzz::Check(!validator.IsValidating());
            // The verdict agrees with the records: an error outside group 0x0342 makes the
            // document non-conforming, and a completed validation then says so last.
            bool const bVerdict = pdfafuzz::CheckRecords(validator);
            pdffuzz::Check(!bCompleted || validator.IsConforming() || bVerdict);
            pdffuzz::Check(!bCompleted || !validator.GetObserver().IsStarted());
            RUV::CBasicArray<int> flags;
            validator.GetObjFlags(flags);
            pdffuzz::Check(validator.GetObjFlagCount() == 0);
        }
    } catch (RUV::CError* pError) {
        // Nothing may escape the validator.
        pdffuzz::Forget(pError);
        pdffuzz::Check(false);
    }
    pdffuzz::Check(validator.Close());
    pdffuzz::Check(!validator.GetObserver().IsStarted());
    pdffuzz::Check(validator.GetObserver().GetCount() == 0);
    document.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    static SRun const runs[] = {
        {ePDF17, false, false, false},
        {ePDFA1b, true, false, false},
        {ePDFA2u, false, true, false},
        {ePDFA3a, false, false, true},
    };
    for (SRun const& run : runs)
        Validate(data, size, run);
    return 0;
}
