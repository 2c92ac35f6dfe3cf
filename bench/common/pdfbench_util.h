// What the PDF benchmarks share: a quiet error handler, running commands, the fixture
// script of the reading tests, and runs in a child process that report its peak memory
// and processor time.
#pragma once

#include <duzuru/core/ruverror.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pdfbench {

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

inline std::string Run(std::string const& command, int* pStatus = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int const status = pclose(pipe);
    if (pStatus)
        *pStatus = status;
    return out;
}

inline bool Exists(std::string const& path)
{
    return access(path.c_str(), R_OK) == 0;
}

// The folder named by the environment variable, or a fresh one under /tmp whose name starts
// with szPrefix (/tmp itself when none can be made).
inline std::string BenchFolder(char const* szVariable, char const* szPrefix)
{
    char const* szDir = std::getenv(szVariable);
    if (szDir && *szDir) {
        // The folder named may not exist yet; every run writes its outputs into it.
        std::error_code ec;
        std::filesystem::create_directories(szDir, ec);
        return szDir;
    }
    std::string templ = std::string("/tmp/") + szPrefix + "-XXXXXX";
    return mkdtemp(templ.data()) ? templ : "/tmp";
}

// Replaces a child process by a peer program with its output silenced; returns only when
// the program could not be started.
inline long long Exec(std::vector<std::string> const& args)
{
    int const nNull = open("/dev/null", O_WRONLY);
    dup2(nNull, 1);
    dup2(nNull, 2);
    std::vector<char*> argv;
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    return -1;
}

// The processor time of a run in milliseconds: in the kernel (system) and in the program.
inline double SystemMs(struct rusage const& usage)
{
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

inline double UserMs(struct rusage const& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec) * 1e3 + static_cast<double>(usage.ru_utime.tv_usec) / 1e3;
}

// Runs the work in a child; the child's peak resident memory in KiB, or -1. With pUsage,
// the child's resource usage too.
template <class F>
inline long ChildPeak(F&& work, long long* pResult, struct rusage* pUsage = nullptr)
{
    // PDFBENCH_IN_PROCESS runs the work in this process, for a heap profiler that does
    // not follow a fork; the peak and the times are then not the run's.
    if (std::getenv("PDFBENCH_IN_PROCESS")) {
        long long const nResult = work();
        if (pResult)
            *pResult = nResult;
        if (pUsage)
            getrusage(RUSAGE_SELF, pUsage);
        return pUsage ? pUsage->ru_maxrss : 0;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t const pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long long const nResult = work();
        ssize_t const nWritten = write(fds[1], &nResult, sizeof nResult);
        _exit(nWritten == sizeof nResult ? 0 : 1);
    }
    close(fds[1]);
    long long nResult = -1;
    if (read(fds[0], &nResult, sizeof nResult) != sizeof nResult)
        nResult = -1;
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0)
        return -1;
    if (pResult)
        *pResult = nResult;
    if (pUsage)
        *pUsage = usage;
    return usage.ru_maxrss;
}

// Runs the work in a child at every iteration of a benchmark state; the work's result
// and the child's peak memory become counters.
template <class State, class F>
inline void InChild(State& state, F&& work, char const* szResult = "result")
{
    long peak = 0;
    long long nResult = 0;
    for ([[maybe_unused]] auto _ : state)
        peak = ChildPeak(work, &nResult);
    state.counters[szResult] = static_cast<double>(nResult);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// The processor times (user, system, both) and the peak memory of a child run as counters.
template <class State>
inline void CountChild(State& state, struct rusage const& usage, long peak)
{
    state.counters["user_ms"] = UserMs(usage);
    state.counters["sys_ms"] = SystemMs(usage);
    state.counters["cpu_ms"] = UserMs(usage) + SystemMs(usage);
    state.counters["minflt"] = static_cast<double>(usage.ru_minflt);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// Runs the work in a child at every iteration, after setUp in the parent; the child's
// processor times and peak memory become counters. The work's result, or -1 with the
// state skipped when the run failed. A peer (bPeer) replaces the child by its program,
// which reports no result, so its result is not checked.
template <class State, class F, class S>
inline long long TimedInChild(State& state, F&& work, bool bPeer, S&& setUp)
{
    long peak = 0;
    long long nResult = 0;
    struct rusage usage {};
    for ([[maybe_unused]] auto _ : state) {
        setUp();
        peak = ChildPeak(work, &nResult, &usage);
    }
    if (!bPeer && nResult < 0) {
        state.SkipWithError("the run failed");
        return -1;
    }
    CountChild(state, usage, peak);
    return nResult;
}

template <class State, class F>
inline long long TimedInChild(State& state, F&& work, bool bPeer = false)
{
    return TimedInChild(state, work, bPeer, [] {});
}

// The source tree the benchmark was built from.
inline std::string SourceRoot()
{
    return VORLEX_BENCH_SOURCE_ROOT;
}

// <folder>/<stem>-<pages>.pdf, made on first use by bench/<szScript> (a path below bench/, run as
// "<script> bench <path> <pages>" under Debian's python3).
inline std::string GeneratedFile(std::string const& folder, char const* szStem, char const* szScript, int nPages)
{
    std::string const path = folder + "/" + szStem + "-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/" + szScript + "' bench '" + path + "' " +
            std::to_string(nPages));
    return path;
}

// Runs the python3 peer script bench/<szScript> (a path below bench/) with the argument, once for its answer and
// then in a child at every iteration; the number after the first space of its output.
// False, and the state skipped, when Debian's python3 lacks the module.
template <class State>
inline bool PythonPeer(State& state, char const* szScript, char const* szModule, std::string const& arg,
                       double& dAnswer)
{
    std::string const script = SourceRoot() + "/bench/" + szScript;
    if (Run(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>/dev/null && echo ok").rfind("ok", 0) != 0) {
        state.SkipWithError((std::string("python3-") + szModule + " is not installed").c_str());
        return false;
    }
    std::string const out = Run("/usr/bin/python3 '" + script + "' " + arg);
    InChild(state, [&] { return Exec({"/usr/bin/python3", script, arg}); });
    dAnswer = std::atof(out.substr(out.find(' ') + 1).c_str());
    return true;
}

inline std::string FixtureScript()
{
    for (std::string const& candidate : {SourceRoot() + "/rudadu/tests/syntax/read/pdfread_fixtures.py",
                                         std::string("../rudadu/tests/syntax/read/pdfread_fixtures.py"),
                                         std::string("rudadu/tests/syntax/read/pdfread_fixtures.py")}) {
        if (Exists(candidate))
            return candidate;
    }
    return "";
}

// The folder of the reading fixtures: PDFREAD_BENCH_DIR, else a new folder below /tmp;
// its big.pdf (200,000 objects) is made there on first use.
inline std::string ReadFixtureFolder()
{
    char const* szDir = std::getenv("PDFREAD_BENCH_DIR");
    std::string dir;
    if (szDir && *szDir) {
        dir = szDir;
    } else {
        char templ[] = "/tmp/pdfread-bench-XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
    }
    if (!Exists(dir + "/big.pdf"))
        Run("python3 '" + FixtureScript() + "' big '" + dir + "/big.pdf' 2000 97");
    return dir;
}

} // namespace pdfbench
