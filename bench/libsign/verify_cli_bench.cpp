// Verifying one signature per process: `vorlex_pdftool verify FILE --trust ca.crt` against
// poppler's `pdfsig -nssdir sql:nss FILE`, the two started in turn on every file so that both
// see the same machine. verify_cli_bench_fixtures.py DIR makes the inputs: 20 small signed
// documents (about 18 KB), where process set-up decides, and signed documents of 20 and
// 100 MB, where hashing the byte ranges does. Prints per group the median CPU seconds (user
// + system, from the child's resource usage) of each program and the median of the
// pairwise ratios ours / pdfsig. Pin it to one core:
//
//   taskset -c 3 build-bench/bench/libsign/verify_cli_bench DIR [RUNS [PDFTOOL]]
//
// RUNS (default 3) rounds over every file; PDFTOOL defaults to the sample program of the
// build tree. Exit 1 when a run fails (both programs must exit 0: valid and trusted).
#include "pdfbench_launch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t const n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TGroup {
    char const* szName;
    std::vector<std::string> files;
    std::vector<double> ours, peer, ratio;
};

bool Cpu(std::vector<std::string> const& args, double& cpu)
{
    double wall = 0;
    long nMaxRss = 0;
    return pdfbench::Spawn(args, &wall, &nMaxRss, &cpu);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: verify_cli_bench DIR [RUNS [PDFTOOL]]\n");
        return 2;
    }
    std::string const dir = argv[1];
    int const nRuns = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string tool;
    if (argc > 3) {
        tool = argv[3];
    } else {
        std::string const self = argv[0];
        size_t const slash = self.rfind('/');
        std::string const folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
        tool = folder + "/../../samples/vorlex_pdftool";
    }
    if (nRuns < 1) {
        std::fprintf(stderr, "usage: verify_cli_bench DIR [RUNS [PDFTOOL]]\n");
        return 2;
    }
    TGroup groups[] = {{"small", {}, {}, {}, {}}, {"large 20 MB", {dir + "/large-20.pdf"}, {}, {}, {}},
                       {"large 100 MB", {dir + "/large-100.pdf"}, {}, {}, {}}};
    for (int i = 0; i < 20; ++i)
        groups[0].files.push_back(dir + "/small-" + std::to_string(i) + ".pdf");

    auto ours = [&](std::string const& file) {
        return std::vector<std::string>{tool, "verify", file, "--trust", dir + "/ca.crt"};
    };
    auto peer = [&](std::string const& file) {
        return std::vector<std::string>{"pdfsig", "-nssdir", "sql:" + dir + "/nss", file};
    };
    double cpu = 0;
    // One unmeasured run of each per group: a warm page cache for both.
    for (TGroup const& g : groups) {
        if (!Cpu(ours(g.files[0]), cpu) || !Cpu(peer(g.files[0]), cpu)) {
            std::fprintf(stderr, "verify_cli_bench: %s or pdfsig failed on %s\n", tool.c_str(), g.files[0].c_str());
            return 1;
        }
    }
    for (int r = 0; r < nRuns; ++r) {
        for (TGroup& g : groups) {
            for (std::string const& file : g.files) {
                double a = 0, b = 0;
                if (!Cpu(ours(file), a) || !Cpu(peer(file), b)) {
                    std::fprintf(stderr, "verify_cli_bench: a run failed on %s\n", file.c_str());
                    return 1;
                }
                g.ours.push_back(a);
                g.peer.push_back(b);
                g.ratio.push_back(b > 0 ? a / b : 0);
            }
        }
    }
    std::printf("%d rounds, ours and pdfsig in turn on every file\n", nRuns);
    for (TGroup const& g : groups)
        std::printf("%-13s %3zu runs  verify cpu median %7.2f ms  pdfsig %7.2f ms  ratio median %.2fx\n", g.szName,
                    g.ours.size(), Median(g.ours) * 1e3, Median(g.peer) * 1e3, Median(g.ratio));
    return 0;
}
