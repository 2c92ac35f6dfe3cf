// The PDF/A validator over a tagged 1,000-page file with 200,000 structure elements, a
// complete parent tree and 10,000 outline items (pdfa_struct_bench_fixtures.py), in strict
// mode under PDF/A-2a so that every MCID is looked up in the tree, against qpdf --check
// and pdfinfo -struct of the same file in the same run (their sum is the peer). The file
// is made on first use in PDFA_BENCH_DIR or a new folder below /tmp. Each run happens in
// a child process that reports its processor times and peak memory; the validator's
// result counts the structure elements it checked.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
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
    return GeneratedFile(s_dir, "tagged-struct", "rudadu/pdfa/pdfa_struct_bench_fixtures.py", nPages);
}

// The structure elements checked, or -1 when the walk failed or the content was not
// referenced. Without the structure (bStructure false) the tree is not walked: the
// same validation's baseline.
long long Validate(std::string const& path, bool bStructure)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    struct CSkipping : PDF::CValidator {
        using PDF::CValidator::CValidator;
        bool m_bStructure = true;
        bool OnStructTreeRoot(PDF::CObjectPtr const& pRoot) override
        {
            return !m_bStructure || PDF::CValidator::OnStructTreeRoot(pRoot);
        }
    } validator(&document);
    validator.m_bStructure = bStructure;
    validator.m_bStrictMode = true;
    if (!validator.Open(pInput.get(), PDF::CTextString(), ePDFA2a) || !validator.Validate())
        return -1;
    if (bStructure && (validator.GetTaggingFlags() & 4) == 0)
        return -1;
    RUV::CBasicArray<int> flags;
    validator.GetObjFlags(flags);
    long long nElements = 0;
    for (int i = 0; i < flags.size(); ++i)
        nElements += (flags[i] & PDF::CValidator::eObjFlagStructElem) != 0;
    validator.Close();
    return nElements;
}

void ValidateStructure(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    state.counters["elements"] = static_cast<double>(TimedInChild(state, [&path] { return Validate(path, true); }));
}

void ValidateWithoutStructure(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&path] { return Validate(path, false); });
}

void QpdfCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&path] { return Exec({"qpdf", "--check", path}); }, true);
}

void PdfinfoStruct(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&path] { return Exec({"pdfinfo", "-struct", path}); }, true);
}

BENCHMARK(ValidateStructure)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ValidateWithoutStructure)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCheck)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PdfinfoStruct)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
