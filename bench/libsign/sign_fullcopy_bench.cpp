// The full copy that signing an unsigned document makes, through the C API, against the
// SHA-256 of the file (in process, and `openssl dgst -sha256` as a process) and against
// poppler's `pdfsig -add-signature`, all in one run. Pin it to one core:
//
//   bench/sign_capi_bench_fixtures.py DIR 0      (the key, DIR/signer.p12, and DIR/nss)
//   D=/usr/share/doc/texlive-doc/latex
//   F="$D/base/source2e.pdf $D/hyperref/hyperref.pdf $D/l3kernel/source3.pdf"
//   taskset -c 2 build-bench/bench/libsign/sign_fullcopy_bench DIR 5 $F
//
// (the manuals of texlive-latex-base-doc with more than 500 pages: 1221, 516 and 1611; a
// file that is missing is skipped with a message).
//
// For each file, the median CPU seconds of N runs (N the second argument) of:
//   sha256       the file's bytes, in memory, through OpenSSL's SHA-256
//   dgst         `openssl dgst -sha256 FILE` as a process (what the goal is measured against)
//   open         VorlexPdf_Document_OpenA over the file
//   copy         VorlexSign_Signer_Process of the opened document into memory: the full
//                copy alone (an unsigned, sound input keeps its objects' bytes)
//   sign         VorlexSign_Signer_Sign of it into memory: the copy and the signature
//   pdfsig       `pdfsig -add-signature -nssdir sql:DIR/nss -nick signer FILE OUT` as a process
// and the ratio (open + copy) / dgst. Exit status 0 when every output was written. After
// the timed runs, the copy and the signed output of each file are written once more to
// DIR/copied-NAME and DIR/signed-NAME, for checking them (qpdf --check, pdfsig).
#include "vorlex_sdk.h"

#include <openssl/evp.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// CPU seconds used so far by this process and by its waited-for children: on a shared
// machine, wall time measures the neighbours as much as the work.
double CpuNow()
{
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    auto const seconds = [](timeval const& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return static_cast<double>(own.tv_sec) + own.tv_nsec / 1e9 + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

double Seconds(double since)
{
    return CpuNow() - since;
}

std::string Quote(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The CPU time of a shell command (the shell and what it runs), or a negative time when it failed.
double RunTimed(std::string const& command)
{
    double const start = CpuNow();
    int const status = std::system((command + " >/dev/null 2>&1").c_str());
    double const t = Seconds(start);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1.0;
}

bool ReadAll(std::string const& path, std::vector<unsigned char>& data)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    long const n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    bool const bRead = std::fread(data.data(), 1, data.size(), f) == data.size();
    std::fclose(f);
    return bRead;
}

void Report(char const* szWhat)
{
    char sz[512] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    std::fprintf(stderr, "%s: %d %s\n", szWhat, static_cast<int>(Vorlex_GetLastError()), sz);
}

struct SMemory {
    TVorlexSys_StreamDescriptor desc{};
    SMemory() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    ~SMemory() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
    SMemory(SMemory const&) = delete;
    SMemory& operator=(SMemory const&) = delete;
};

struct STimes {
    std::vector<double> sha256, dgst, open, copy, sign, pdfsig;
};

// A run's time; a failed command's negative time is left out.
void Keep(std::vector<double>& times, double t)
{
    if (t >= 0)
        times.push_back(t);
}

double Median(std::vector<double> times)
{
    if (times.empty())
        return -1.0;
    std::sort(times.begin(), times.end());
    size_t const n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR RUNS FILE...\n", argv[0]);
        return 2;
    }
    std::string const dir = argv[1];
    int const nRuns = std::max(1, std::atoi(argv[2]));
    Vorlex_Initialize();
    TVorlexCryptoProvidersBuiltIn_Provider* const pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexSys_StreamDescriptor key{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&key, (dir + "/signer.p12").c_str(), 1)) {
        Report("key");
        return 1;
    }
    auto* const pKey = reinterpret_cast<TVorlexSign_SignatureConfiguration*>(
        VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &key, "secret"));
    VorlexSys_PathStreamDescriptor_Close(&key);
    if (!pKey) {
        Report("configuration");
        return 1;
    }
    TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
    int nExit = 0;
    std::printf("%-24s %6s %9s %9s %9s %9s %9s %9s %7s\n", "file", "MB", "sha256", "dgst", "open", "copy", "sign",
                "pdfsig", "ratio");
    for (int i = 3; i < argc && nExit == 0; ++i) {
        std::string const path = argv[i];
        std::vector<unsigned char> bytes;
        if (!ReadAll(path, bytes)) {
            std::fprintf(stderr, "%s: cannot be read, skipped\n", path.c_str());
            continue;
        }
        STimes runs;
        for (int r = 0; r < nRuns && nExit == 0; ++r) {
            double start = CpuNow();
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int nDigest = 0;
            EVP_Digest(bytes.data(), bytes.size(), digest, &nDigest, EVP_sha256(), nullptr);
            Keep(runs.sha256, Seconds(start));
            Keep(runs.dgst, RunTimed("openssl dgst -sha256 " + Quote(path)));

            TVorlexSys_StreamDescriptor in{};
            if (!VorlexSys_PathStreamDescriptor_CreateA(&in, path.c_str(), 1)) {
                Report("input");
                nExit = 1;
                break;
            }
            start = CpuNow();
            TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
            Keep(runs.open, Seconds(start));
            if (!pDocument) {
                Report("open");
                nExit = 1;
            } else {
                SMemory copied;
                start = CpuNow();
                TVorlexPdf_Document* const pCopy =
                    VorlexSign_Signer_Process(pSigner, pDocument, &copied.desc, nullptr, nullptr);
                Keep(runs.copy, Seconds(start));
                if (!pCopy) {
                    Report("copy");
                    nExit = 1;
                }
                VorlexPdf_Document_Close(pCopy);
                SMemory signedOut;
                start = CpuNow();
                TVorlexPdf_Document* const pSigned =
                    VorlexSign_Signer_Sign(pSigner, pDocument, pKey, &signedOut.desc, nullptr);
                Keep(runs.sign, Seconds(start));
                if (!pSigned) {
                    Report("sign");
                    nExit = 1;
                }
                VorlexPdf_Document_Close(pSigned);
                VorlexPdf_Document_Close(pDocument);
            }
            VorlexSys_PathStreamDescriptor_Close(&in);
            Keep(runs.pdfsig, RunTimed("pdfsig -add-signature -nssdir " + Quote("sql:" + dir + "/nss") +
                                       " -nick signer " + Quote(path) + " " + Quote(dir + "/pdfsig-out.pdf")));
        }
        std::string const name = path.substr(path.find_last_of('/') + 1);
        if (nExit == 0) {
            TVorlexSys_StreamDescriptor in{};
            TVorlexSys_StreamDescriptor copied{};
            TVorlexSys_StreamDescriptor signedOut{};
            TVorlexPdf_Document* const pDocument = VorlexSys_PathStreamDescriptor_CreateA(&in, path.c_str(), 1)
                                                       ? VorlexPdf_Document_OpenA(&in, nullptr)
                                                       : nullptr;
            bool bWritten = pDocument && VorlexSys_PathStreamDescriptor_CreateA(&copied, (dir + "/copied-" + name).c_str(), 0) &&
                            VorlexSys_PathStreamDescriptor_CreateA(&signedOut, (dir + "/signed-" + name).c_str(), 0);
            if (bWritten) {
                TVorlexPdf_Document* const pCopy = VorlexSign_Signer_Process(pSigner, pDocument, &copied, nullptr, nullptr);
                TVorlexPdf_Document* const pSigned = VorlexSign_Signer_Sign(pSigner, pDocument, pKey, &signedOut, nullptr);
                bWritten = pCopy && pSigned;
                VorlexPdf_Document_Close(pCopy);
                VorlexPdf_Document_Close(pSigned);
                VorlexSys_PathStreamDescriptor_Close(&copied);
                VorlexSys_PathStreamDescriptor_Close(&signedOut);
            }
            if (!bWritten) {
                Report("outputs kept");
                nExit = 1;
            }
            VorlexPdf_Document_Close(pDocument);
            VorlexSys_PathStreamDescriptor_Close(&in);
        }
        double const dgst = Median(runs.dgst);
        double const ours = Median(runs.open) + Median(runs.copy);
        std::printf("%-24s %6.2f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %7.2f\n", name.c_str(),
                    static_cast<double>(bytes.size()) / 1e6, Median(runs.sha256), dgst, Median(runs.open),
                    Median(runs.copy), Median(runs.sign), Median(runs.pdfsig), ours / dgst);
    }
    Vorlex_Release(pSigner);
    Vorlex_Release(pKey);
    Vorlex_Release(pProvider);
    Vorlex_Uninitialize();
    return nExit;
}
