// The optimizer's font stages (preset 0 with subsetting, program and font merging) over 20
// real font-heavy documents (the pgf manual and 19 texlive-latex-base-doc files), images
// untouched, against gs -sDEVICE=pdfwrite -dPDFSETTINGS=/printer and mutool clean -gggz
// over the same files in the same run. Each run happens in a child that reports its peak
// memory; "bytes" is the total size of the 20 outputs.
#include <rudadu/optimize/pdfoptimizer.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("OPTIMIZER_BENCH_DIR", "optimizer-fonts-bench");
    return s_dir;
}

std::vector<std::string> const& Inputs()
{
    static std::vector<std::string> const s_files = [] {
        std::vector<std::string> files;
        if (Exists("/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf"))
            files.push_back("/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf");
        std::string const list = Run("dpkg -L texlive-latex-base-doc 2>/dev/null | grep '\\.pdf$' | sort | head -19");
        size_t nStart = 0;
        while (nStart < list.size()) {
            size_t const nEnd = list.find('\n', nStart);
            std::string const line = list.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
            if (!line.empty() && Exists(line))
                files.push_back(line);
            if (nEnd == std::string::npos)
                break;
            nStart = nEnd + 1;
        }
        return files;
    }();
    return s_files;
}

long long SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::string OutputOf(char const* szTool, size_t i)
{
    return Folder() + "/" + szTool + "-" + std::to_string(i) + ".pdf";
}

void Optimizer(benchmark::State& state)
{
    // Made here, not in the measured children, so all runs share one folder.
    Folder();
    Inputs();
    InChild(
        state,
        [] {
            long long nBytes = 0;
            for (size_t i = 0; i < Inputs().size(); ++i) {
                CQuietHandler handler;
                PDF::COptimizer optimizer(&handler);
                RUV::CObjectPtr<RUV::CFileStream> const pInput(
                    new RUV::CFileStream(Inputs()[i].c_str(), RUV::CFileStream::eRead));
                if (!optimizer.Open(pInput.get(), PDF::CTextString()))
                    return -1LL;
                optimizer.SetProfile(eOptimizationProfileDefault);
                optimizer.m_bSubsetFonts = true;
                optimizer.m_bMergeFontPrograms = true;
                optimizer.m_bMergeFonts = true;
                std::string const out = OutputOf("ours", i);
                {
                    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
                    if (!optimizer.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(),
                                          PDF::CString()))
                        return -1LL;
                }
                optimizer.Close();
                nBytes += SizeOf(out);
            }
            return nBytes;
        },
        "bytes");
}

// Each peer runs once per input, one process after the other, inside the measured child.
long long RunPeer(std::vector<std::string> const& prefix, char const* szTool)
{
    long long nBytes = 0;
    for (size_t i = 0; i < Inputs().size(); ++i) {
        std::string const out = OutputOf(szTool, i);
        std::vector<std::string> args = prefix;
        args.push_back(Inputs()[i]);
        args.push_back(out);
        pid_t const pid = fork();
        if (pid == 0) {
            Exec(args);
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 3)
            return -1;
        nBytes += SizeOf(out);
    }
    return nBytes;
}

// Ghostscript takes the output first: a wrapper puts it back in the common order.
void GhostscriptPrinter(benchmark::State& state)
{
    Folder();
    Inputs();
    InChild(state,
            [] {
                return RunPeer({"/bin/sh", "-c",
                                "exec gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/printer "
                                "-sOutputFile=\"$2\" \"$1\"",
                                "gs"},
                               "gs");
            },
            "bytes");
}

void MutoolClean(benchmark::State& state)
{
    Folder();
    Inputs();
    InChild(state, [] { return RunPeer({"mutool", "clean", "-gggz"}, "mutool"); }, "bytes");
}

BENCHMARK(Optimizer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPrinter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(MutoolClean)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
