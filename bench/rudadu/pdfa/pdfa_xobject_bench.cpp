// The PDF/A validator over a generated PDF/A-2b file whose pages each paint one shared
// form 200 times and one shared image 200 times (pdfa_xobject_bench_fixtures.py), at 250
// and 1,000 pages to show the cost linear in pages (the form validated once per page, the
// image data decoded once), against qpdf --check of the same file in the same run. The
// file is made on first use in PDFA_BENCH_DIR or a new folder below /tmp. Each run happens
// in a child process that reports its processor times and peak memory.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-bench");
    return GeneratedFile(s_dir, "pdfa2b-xobject", "rudadu/pdfa/pdfa_xobject_bench_fixtures.py", nPages);
}

// The content streams parsed (pages and forms), or -1 when the validation failed.
long long Validate(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    struct CCounting : PDF::CValidator {
        using PDF::CValidator::CValidator;
        long long m_nParsers = 0;
        PDF::CContentParser* OnCreateContentTraverser(PDF::TByteStream* pStream, PDF::CRect const& rcBox,
                                                      int nRotation) override
        {
            ++m_nParsers;
            return PDF::CValidator::OnCreateContentTraverser(pStream, rcBox, nRotation);
        }
    } validator(&document);
    if (!validator.Open(pInput.get(), PDF::CTextString(), ePDFA2b) || !validator.Validate())
        return -1;
    validator.Close();
    return validator.m_nParsers;
}

void ValidateXObjects(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    state.counters["parsers"] = static_cast<double>(TimedInChild(state, [&path] { return Validate(path); }));
}

void QpdfCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&path] { return Exec({"qpdf", "--check", path}); }, true);
}

BENCHMARK(ValidateXObjects)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCheck)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
