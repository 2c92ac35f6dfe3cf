// Decoding and re-encoding large ASN.1 messages: a CRL of 200,000 entries (about 7 MB) and
// a CMS signature carrying 500 certificates (about 2 MB), made once by
// sig_asn1_bench_fixtures.py into $PDFTMPDIR/sig_asn1_bench (or /tmp).
//
// In-process: decode, decode and read every node, and decode plus DER encode. Whole process, in the same run: this
// program decoding and encoding the file (`sig_asn1_bench --decode FILE`) against
// `openssl asn1parse -noout -inform DER -in FILE`, with the child's wall time and peak
// memory (max_rss_kb) beside the input size (input_kb), the program's peak on an empty
// value (base_rss_kb), and what the input costs: (max_rss_kb - base_rss_kb) / input_kb.
// With -noout openssl reads the file and stops: it walks no value (a cut file passes).
#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>

#include <benchmark/benchmark.h>

#include "pdfbench_launch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Folder()
{
    char const* tmp = std::getenv("PDFTMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sig_asn1_bench";
}

std::string Fixture(char const* name)
{
    static bool const made = [] {
        std::string const command = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT "/bench/libsig/sig_asn1_bench_fixtures.py " +
                                    Folder();
        return std::system(command.c_str()) == 0;
    }();
    return made ? Folder() + "/" + name : std::string();
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decode, encode, and compare with the input; false when anything differs.
bool RoundTrip(std::string const& data)
{
    SIG::CMessage message(data.data(), data.size());
    RUV::CObjectPtr<SIG::CDataValue> pValue = message.Decode();
    if (!pValue)
        return false;
    SIG::CMessage encoded;
    return encoded.Encode(pValue) && encoded.GetSize() == data.size() &&
           std::memcmp(encoded.GetData(), data.data(), data.size()) == 0;
}

void Decode(benchmark::State& state, char const* name)
{
    std::string const data = ReadFile(Fixture(name));
    if (data.empty()) {
        state.SkipWithError("the fixtures cannot be made (openssl, python3-cryptography)");
        return;
    }
    for (auto _ : state) {
        SIG::CMessage message(data.data(), data.size());
        RUV::CObjectPtr<SIG::CDataValue> pValue = message.Decode();
        benchmark::DoNotOptimize(pValue.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// Every node of a tree, read as a caller walking all of it would.
int64_t Walk(SIG::CDataValue* p)
{
    int64_t n = 1;
    int const nCount = p ? p->GetCount() : 0;
    for (int i = 0; i < nCount; ++i)
        n += Walk(p->GetAt(i));
    return n;
}

// Decoding and then reading every node: what a tree costs once all of it is asked for.
void DecodeWalk(benchmark::State& state, char const* name)
{
    std::string const data = ReadFile(Fixture(name));
    if (data.empty()) {
        state.SkipWithError("the fixtures cannot be made (openssl, python3-cryptography)");
        return;
    }
    int64_t nNodes = 0;
    for (auto _ : state) {
        SIG::CMessage message(data.data(), data.size());
        RUV::CObjectPtr<SIG::CDataValue> pValue = message.Decode();
        nNodes = Walk(pValue.get());
        benchmark::DoNotOptimize(nNodes);
    }
    state.counters["nodes"] = static_cast<double>(nNodes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void DecodeEncode(benchmark::State& state, char const* name)
{
    std::string const data = ReadFile(Fixture(name));
    if (data.empty()) {
        state.SkipWithError("the fixtures cannot be made (openssl, python3-cryptography)");
        return;
    }
    if (!RoundTrip(data)) {
        state.SkipWithError("the round trip differs from the input");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RoundTrip(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

std::vector<std::string> Command(bool bOurs, std::string const& path)
{
    return bOurs ? std::vector<std::string>{pdfbench::SelfPath(), "--decode", path}
                 : std::vector<std::string>{"openssl", "asn1parse", "-noout", "-inform", "DER", "-in", path};
}

// The program's own peak memory: the same command on an empty SEQUENCE.
long BaselineRss(bool bOurs)
{
    std::string const path = Folder() + "/empty.der";
    {
        std::ofstream out(path, std::ios::binary);
        out.write("\x30\x00", 2);
    }
    double seconds = 0;
    long nMaxRss = 0;
    return pdfbench::RunChild(Command(bOurs, path), &seconds, &nMaxRss) ? nMaxRss : 0;
}

void WholeProcess(benchmark::State& state, char const* name, bool bOurs)
{
    std::string const path = Fixture(name);
    if (path.empty()) {
        state.SkipWithError("the fixtures cannot be made (openssl, python3-cryptography)");
        return;
    }
    std::vector<std::string> const args = Command(bOurs, path);
    long nMaxRss = 0;
    double verifySeconds = 0;
    if (bOurs && !pdfbench::RunChild({pdfbench::SelfPath(), "--verify", path}, &verifySeconds, &nMaxRss)) {
        state.SkipWithError("the DER differs from the input");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        if (!pdfbench::RunChild(args, &seconds, &nMaxRss)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    // Memory for the input itself: peak less the program's own, against the input's size.
    double const nInputKb = static_cast<double>(ReadFile(path).size()) / 1024.0;
    long const nBaseline = BaselineRss(bOurs);
    state.counters["max_rss_kb"] = static_cast<double>(nMaxRss);
    state.counters["base_rss_kb"] = static_cast<double>(nBaseline);
    state.counters["input_kb"] = nInputKb;
    state.counters["mem_per_input"] = static_cast<double>(nMaxRss - nBaseline) / nInputKb;
}

// The file's octets straight into a buffer of their size.
bool ReadInto(char const* szPath, RUV::CBuffer<unsigned char, false, 8ul>& buffer)
{
    int const fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool bRead = fstat(fd, &st) == 0 && st.st_size > 0;
    if (bRead) {
        buffer.resize(static_cast<uint64_t>(st.st_size));
        uint64_t nDone = 0;
        while (bRead && nDone < buffer.size()) {
            ssize_t const n = read(fd, buffer.data() + nDone, buffer.size() - nDone);
            bRead = n > 0;
            nDone += bRead ? static_cast<uint64_t>(n) : 0;
        }
    }
    close(fd);
    return bRead;
}

// The whole-process form: the file read once into the message, which is dropped once
// decoded (the tree keeps the octets it still needs), and the tree encoded. With bVerify the
// DER is compared with the file a block at a time (done once, untimed, before the timed
// runs); without, only its size. 0 when they are equal.
int DecodeFile(char const* szPath, bool bVerify)
{
    RUV::CObjectPtr<SIG::CDataValue> pValue;
    uint64_t nFileSize = 0;
    {
        RUV::CBuffer<unsigned char, false, 8ul> buffer;
        if (!ReadInto(szPath, buffer))
            return 1;
        nFileSize = buffer.size();
        SIG::CMessage message(std::move(buffer));
        pValue = message.Decode();
    }
    SIG::CMessage encoded;
    if (!pValue || !encoded.Encode(pValue) || encoded.GetSize() != nFileSize)
        return 1;
    if (!bVerify)
        return 0;
    pValue = nullptr;
    std::FILE* pFile = std::fopen(szPath, "rb");
    if (!pFile)
        return 1;
    unsigned char block[65536];
    uint64_t nDone = 0;
    bool bEqual = true;
    for (;;) {
        size_t const n = std::fread(block, 1, sizeof block, pFile);
        if (n == 0)
            break;
        bEqual = bEqual && nDone + n <= encoded.GetSize() && std::memcmp(encoded.GetData() + nDone, block, n) == 0;
        nDone += n;
    }
    std::fclose(pFile);
    return bEqual && nDone == encoded.GetSize() ? 0 : 1;
}

// This program decoding the file and reading every node, as a whole process.
void WholeProcessWalk(benchmark::State& state, char const* name)
{
    std::string const path = Fixture(name);
    if (path.empty()) {
        state.SkipWithError("the fixtures cannot be made (openssl, python3-cryptography)");
        return;
    }
    long nMaxRss = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!pdfbench::RunChild({pdfbench::SelfPath(), "--walk", path}, &seconds, &nMaxRss)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["max_rss_kb"] = static_cast<double>(nMaxRss);
}

} // namespace

BENCHMARK_CAPTURE(Decode, crl_200000, "crl.crl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, cms_500_certificates, "cms.p7s")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWalk, crl_200000, "crl.crl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeWalk, cms_500_certificates, "cms.p7s")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeEncode, crl_200000, "crl.crl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeEncode, cms_500_certificates, "cms.p7s")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeProcess, crl_200000_ours, "crl.crl", true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeProcess, crl_200000_openssl, "crl.crl", false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeProcessWalk, crl_200000_ours, "crl.crl")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeProcess, cms_500_certificates_ours, "cms.p7s", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeProcess, cms_500_certificates_openssl, "cms.p7s", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `--decode FILE`: one decode and encode of the file, the whole-process form (DecodeFile);
// exit status 0 when the DER has the input's size. `--verify FILE`: the same, and 0 only when
// the DER equals the input. `--walk FILE`: decodes the file and reads every node. `--measure PROGRAM ARGS...`: runs the program and prints
// its wall seconds and peak memory in kilobytes.
int main(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--decode") == 0 || std::strcmp(argv[1], "--verify") == 0))
        return DecodeFile(argv[2], argv[1][2] == 'v');
    if (argc == 3 && std::strcmp(argv[1], "--walk") == 0) {
        std::string const data = ReadFile(argv[2]);
        SIG::CMessage message(data.data(), data.size());
        RUV::CObjectPtr<SIG::CDataValue> pValue = message.Decode();
        return pValue && Walk(pValue.get()) > 1 ? 0 : 1;
    }
    int nExit = 0;
    if (pdfbench::HandleLaunch(argc, argv, nExit))
        return nExit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
