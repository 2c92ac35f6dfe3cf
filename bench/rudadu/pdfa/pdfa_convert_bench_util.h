// What the PDF/A conversion benches share: our conversion of a file to PDF/A-2b through
// the validator, ghostscript's PDF/A-2 conversion of the same file, and file sizes.
#pragma once

#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace pdfaconvbench {

inline long long SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

class CBenchConverter : public PDF::CConverter {
public:
    using PDF::CConverter::CConverter;
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override
    {
        static unsigned short const szConverted[] = {'C', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', ' ', 't', 'o', ' ', 0};
        text = szConverted;
        m_compliance.GetDisplayName(text, true);
    }
};

// Open through the validator, validate, convert with the converter (its compliance set)
// and write: the conversion result (0 written), or -1 when the input did not open.
inline long long ConvertWith(PDF::CConverter& converter, std::string const& input, std::string const& output)
{
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString()));
    if (!pValidator)
        return -1;
    converter.DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    return converter.DoConvert(pValidator.get(), PDF::CByteStreamPtr(pOut.get()));
}

// The same with a plain bench converter to PDF/A-2b.
inline long long ConvertToPdfA2b(std::string const& input, std::string const& output)
{
    RUV::CAPIErrorHandler handler;
    CBenchConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    return ConvertWith(converter, input, output);
}

// Ghostscript's PDF/A-2 conversion of the input, timed in a child, its output's size a counter.
inline void GhostscriptPdfA2(benchmark::State& state, std::string const& input, std::string const& output)
{
    pdfbench::TimedInChild(
        state,
        [&] {
            return pdfbench::Exec({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=2",
                                   "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite",
                                   "-sOutputFile=" + output, input});
        },
        true);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

} // namespace pdfaconvbench
