// Start-up of the library in a fresh process: sdkinit (Vorlex_Initialize and
// Vorlex_Uninitialize, nothing else) against poppler's `pdfsig -v` (loads poppler, prints
// its version), the two started in turn so that both see the same machine. Prints per
// program the median, lowest and highest CPU seconds (user + system, from the child's
// resource usage) and wall seconds over the runs. Pin it to one core:
//
//   taskset -c 3 build-bench/bench/c_api/sdkinit_bench [RUNS [SDKINIT]]
//
// RUNS defaults to 50, SDKINIT to the sdkinit beside this program. Exit 1 when a run
// fails.
#include "pdfbench_launch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TRun {
    double cpu = 0;
    double wall = 0;
};

bool Run(std::vector<std::string> const& args, TRun& run)
{
    long nMaxRss = 0;
    return pdfbench::Spawn(args, &run.wall, &nMaxRss, &run.cpu);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t const n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Print(char const* szName, std::vector<TRun> const& runs)
{
    std::vector<double> cpu;
    std::vector<double> wall;
    for (TRun const& r : runs) {
        cpu.push_back(r.cpu);
        wall.push_back(r.wall);
    }
    std::printf("%-10s cpu median %.2f ms (%.2f-%.2f)  wall median %.2f ms (%.2f-%.2f)\n", szName,
                Median(cpu) * 1e3, *std::min_element(cpu.begin(), cpu.end()) * 1e3,
                *std::max_element(cpu.begin(), cpu.end()) * 1e3, Median(wall) * 1e3,
                *std::min_element(wall.begin(), wall.end()) * 1e3, *std::max_element(wall.begin(), wall.end()) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    int const nRuns = argc > 1 ? std::atoi(argv[1]) : 50;
    std::string sdkinit;
    if (argc > 2) {
        sdkinit = argv[2];
    } else {
        std::string const self = argv[0];
        size_t const slash = self.rfind('/');
        sdkinit = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/sdkinit";
    }
    if (nRuns < 1) {
        std::fprintf(stderr, "usage: sdkinit_bench [RUNS [SDKINIT]]\n");
        return 2;
    }
    std::vector<TRun> ours;
    std::vector<TRun> peer;
    // One unmeasured run each, so that both start from a warm page cache.
    TRun warm;
    if (!Run({sdkinit}, warm) || !Run({"pdfsig", "-v"}, warm)) {
        std::fprintf(stderr, "sdkinit_bench: %s or pdfsig -v failed\n", sdkinit.c_str());
        return 1;
    }
    for (int i = 0; i < nRuns; ++i) {
        TRun a;
        TRun b;
        if (!Run({sdkinit}, a) || !Run({"pdfsig", "-v"}, b)) {
            std::fprintf(stderr, "sdkinit_bench: a run failed\n");
            return 1;
        }
        ours.push_back(a);
        peer.push_back(b);
    }
    std::printf("%d runs each, alternating\n", nRuns);
    Print("sdkinit", ours);
    Print("pdfsig -v", peer);
    return 0;
}
