// Whole-process measurements for benches that compare a run of their own program with a
// peer program: each runs under a small launcher (this bench started again with
// --measure), so that the peak memory is the run's own and not the benchmark process's.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pdfbench {

// Runs a program with its output silenced and waits for it; its wall seconds, peak memory
// in kilobytes and, when asked, its CPU seconds (user + system, from its resource usage).
inline bool Spawn(std::vector<std::string> const& args, double* pSeconds, long* pMaxRss, double* pCpu = nullptr)
{
    auto const start = std::chrono::steady_clock::now();
    pid_t const pid = fork();
    if (pid == 0) {
        int const devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> argv;
        for (auto const& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *pSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *pMaxRss = usage.ru_maxrss;
    if (pCpu)
        *pCpu = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return true;
}

// This bench's own path, set by HandleLaunch.
inline std::string& SelfPath()
{
    static std::string s_self;
    return s_self;
}

// The program run through the launcher: its wall seconds and peak memory in kilobytes.
inline bool RunChild(std::vector<std::string> const& args, double* pSeconds, long* pMaxRss)
{
    std::string command = "'" + SelfPath() + "' --measure";
    for (auto const& a : args)
        command += " '" + a + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    double seconds = 0;
    long nMaxRss = 0;
    int const n = std::fscanf(pipe, "%lf %ld", &seconds, &nMaxRss);
    if (pclose(pipe) != 0 || n != 2)
        return false;
    *pSeconds = seconds;
    *pMaxRss = nMaxRss;
    return true;
}

// Call first in main: as `--measure PROGRAM ARGS...` the bench is the launcher, runs the
// program and prints its wall seconds and peak kilobytes, and the exit code (0 or 1) is
// stored in nExit and true returned; otherwise it notes its own path and returns false.
inline bool HandleLaunch(int argc, char** argv, int& nExit)
{
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0) {
        double seconds = 0;
        long nMaxRss = 0;
        nExit = 1;
        if (Spawn(std::vector<std::string>(argv + 2, argv + argc), &seconds, &nMaxRss)) {
            std::printf("%.6f %ld\n", seconds, nMaxRss);
            nExit = 0;
        }
        return true;
    }
    char self[4096];
    ssize_t const n = readlink("/proc/self/exe", self, sizeof self - 1);
    SelfPath() = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    return false;
}

} // namespace pdfbench
