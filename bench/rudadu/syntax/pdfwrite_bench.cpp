// Writing PDF files, each case beside its peer so that one run measures both:
//   - FullRewrite: a 200,000-object file with object streams opened and written anew,
//     with object streams, into another file; against qpdf --object-streams=generate,
//     in time and in the size of the output (size_vs_qpdf, ours over qpdf's). The
//     processor time of the run is given apart: in the kernel (sys_ms) and in the
//     program (user_ms).
//   - PagesRewriteSize: files of 5,000 and 50,000 pages (no annotations, or two a page)
//     rewritten the same way; the size
//     of the output beside qpdf --object-streams=generate's (size_vs_qpdf).
//   - IncrementalUpdate: one object of a file of 64 MB and of a big one (1024 MB, or
//     VORLEX_BENCH_BIG_MB) changed and appended as an update; its time must not depend on
//     the size of the file.
//   - DecryptStreams: every stream of a ~200 MB AES-256 file decrypted (and decoded);
//     against qpdf --decrypt, which copies the Flate data as it is (and with
//     --stream-data=uncompress, which decodes every stream). qpdf --check is no peer
//     here: it decrypts, but leaves Flate data undecoded.
// Every run happens in a child process, so that the peak resident memory (ru_maxrss) of
// that run alone is reported next to its time and output size. Each file written is
// checked with qpdf --check once, after the timed runs (counter check_ok).
//
// The files are made on first use in a new folder below PDFTMPDIR (or /tmp) that is
// removed when the program ends: the 200,000-object file with
// rudadu/tests/syntax/read/pdfread_fixtures.py and qpdf, the others here.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string Quote(std::string const& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

long long SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

double MiB(long long n)
{
    return static_cast<double>(n) / (1024.0 * 1024.0);
}

// The folder of all files, removed at exit (children leave through _exit and keep it).
class CScratch {
public:
    CScratch()
    {
        char const* szBase = std::getenv("PDFTMPDIR");
        std::string templ = std::string(szBase && *szBase ? szBase : "/tmp") + "/pdfwrite-bench-XXXXXX";
        if (mkdtemp(templ.data()))
            m_dir = templ;
    }
    ~CScratch()
    {
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    CScratch(CScratch const&) = delete;
    CScratch& operator=(CScratch const&) = delete;

    std::string Path(std::string const& name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

CScratch const& Scratch()
{
    static CScratch const s_scratch;
    return s_scratch;
}

// qpdf --check (with a password when given); 1 when it passes without warnings. The
// output is shown when it does not.
double CheckedByQpdf(std::string const& path, std::string const& password = "")
{
    int status = -1;
    std::string const options = password.empty() ? "" : "--password=" + Quote(password) + " ";
    std::string const out = Run("qpdf --check " + options + Quote(path) + " 2>&1", &status);
    if (status == 0)
        return 1;
    std::fprintf(stderr, "qpdf --check %s:\n%s\n", path.c_str(), out.substr(0, 2000).c_str());
    return 0;
}

// Runs a program in a child with its output dropped; its peak resident memory in KiB.
long ToolPeak(std::vector<std::string> const& args, struct rusage* pUsage = nullptr)
{
    return ChildPeak(
        [&args] {
            int const nNull = open("/dev/null", O_WRONLY);
            dup2(nNull, 1);
            dup2(nNull, 2);
            std::vector<char*> argv;
            for (std::string const& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            return -1LL;
        },
        nullptr, pUsage);
}

// --- Making files -----------------------------------------------------------------------

// A PDF file written object by object, with a classic cross-reference table at the end.
class CPdfWriter {
public:
    explicit CPdfWriter(std::string const& path) : m_pFile(std::fopen(path.c_str(), "wb"))
    {
        Put("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    }
    ~CPdfWriter()
    {
        if (m_pFile)
            std::fclose(m_pFile);
    }
    CPdfWriter(CPdfWriter const&) = delete;
    CPdfWriter& operator=(CPdfWriter const&) = delete;

    void Put(std::string const& s) { Put(s.data(), s.size()); }
    void Put(void const* p, size_t n)
    {
        if (m_pFile && std::fwrite(p, 1, n, m_pFile) != n)
            m_bFailed = true;
        m_nLength += static_cast<long long>(n);
    }

    // Starts object n (numbers must be given in increasing order, gaps are free).
    void Begin(int n)
    {
        if (static_cast<int>(m_offsets.size()) <= n)
            m_offsets.resize(static_cast<size_t>(n) + 1, -1);
        m_offsets[static_cast<size_t>(n)] = m_nLength;
        Put(std::to_string(n) + " 0 obj\n");
    }
    void Object(int n, std::string const& value)
    {
        Begin(n);
        Put(value + "\nendobj\n");
    }
    // A stream whose data is written by the caller between BeginData and EndData.
    void BeginData(int n, long long nLength, std::string const& extra)
    {
        Begin(n);
        Put("<< /Length " + std::to_string(nLength) + " " + extra + ">>\nstream\n");
    }
    void EndData() { Put("\nendstream\nendobj\n"); }
    void Stream(int n, std::string const& data, std::string const& extra)
    {
        BeginData(n, static_cast<long long>(data.size()), extra);
        Put(data);
        EndData();
    }

    // Table and trailer; false when anything could not be written.
    bool Finish(int nRoot, int nInfo)
    {
        long long const nXref = m_nLength;
        std::string table = "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f\r\n";
        char entry[32];
        for (size_t n = 1; n < m_offsets.size(); ++n) {
            if (m_offsets[n] < 0)
                std::snprintf(entry, sizeof entry, "0000000000 65535 f\r\n");
            else
                std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", m_offsets[n]);
            table += entry;
        }
        Put(table);
        Put("trailer\n<< /Size " + std::to_string(m_offsets.size()) + " /Root " + std::to_string(nRoot) +
            " 0 R /Info " + std::to_string(nInfo) +
            " 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] >>\nstartxref\n" +
            std::to_string(nXref) + "\n%%EOF\n");
        bool const bClosed = m_pFile && std::fclose(m_pFile) == 0;
        m_pFile = nullptr;
        return bClosed && !m_bFailed;
    }

private:
    std::FILE* m_pFile;
    long long m_nLength = 0;
    std::vector<long long> m_offsets;
    bool m_bFailed = false;
};

// Deterministic noise.
struct CNoise {
    uint64_t m_nState;
    uint64_t Next()
    {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 7;
        m_nState ^= m_nState << 17;
        return m_nState;
    }
};

// Pages of ordinary objects: per page a page dictionary, a content stream and nAnnots
// annotations, below intermediate page-tree nodes. Objects 1 catalog, 2 info, 3 font,
// 4 page-tree root; the catalog's extra entries come from the caller. Gives the next
// free object number.
int WritePages(CPdfWriter& writer, int nPages, int nAnnots, std::string const& catalogExtra)
{
    int const nPerNode = 50;
    int const nNodes = (nPages + nPerNode - 1) / nPerNode;
    int const nFirstPage = 5 + nNodes;
    int const nPerPage = 2 + nAnnots;
    writer.Object(1, "<< /Type /Catalog /Pages 4 0 R " + catalogExtra + ">>");
    writer.Object(2, "<< /Producer (pdfwrite bench) /Title (A generated file) >>");
    writer.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (int node = 0; node < nNodes; ++node)
        kids += std::to_string(5 + node) + " 0 R ";
    writer.Object(4, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>");
    for (int node = 0; node < nNodes; ++node) {
        std::string nodeKids;
        int nCount = 0;
        for (int p = node * nPerNode; p < std::min(nPages, (node + 1) * nPerNode); ++p, ++nCount)
            nodeKids += std::to_string(nFirstPage + p * nPerPage) + " 0 R ";
        writer.Object(5 + node, "<< /Type /Pages /Parent 4 0 R /Kids [" + nodeKids + "] /Count " +
                                    std::to_string(nCount) + " >>");
    }
    for (int p = 0; p < nPages; ++p) {
        int const nPage = nFirstPage + p * nPerPage;
        std::string annots;
        for (int a = 0; a < nAnnots; ++a)
            annots += std::to_string(nPage + 2 + a) + " 0 R ";
        writer.Object(nPage, "<< /Type /Page /Parent " + std::to_string(5 + p / nPerNode) +
                                 " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(nPage + 1) +
                                 " 0 R /Resources << /Font << /F1 3 0 R >> >> /Annots [" + annots + "] >>");
        writer.Stream(nPage + 1, "BT /F1 12 Tf 72 712 Td (Page " + std::to_string(p + 1) + ") Tj ET\n", "");
        for (int a = 0; a < nAnnots; ++a)
            writer.Object(nPage + 2 + a, "<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(a) + " " +
                                             std::to_string(a) + " " + std::to_string(a + 10) + " " +
                                             std::to_string(a + 10) + "] /C [1 0 0] /T (Note " + std::to_string(a) +
                                             ") /P " + std::to_string(nPage) + " 0 R >>");
    }
    return nFirstPage + nPages * nPerPage;
}

// The sizes of the incremental case: 64 MB and the big one.
int BigMegabytes()
{
    char const* sz = std::getenv("VORLEX_BENCH_BIG_MB");
    int const n = sz && *sz ? std::atoi(sz) : 1024;
    return n > 0 ? n : 1024;
}

// A file of about nMegabytes: 200 pages of 100 ordinary objects (the same in every size)
// and the rest in image streams of at most 64 MB of noise, named by the catalog.
std::string const& UpdateSource(int nMegabytes)
{
    static std::string s_paths[2];
    std::string& path = s_paths[nMegabytes == 64 ? 0 : 1];
    if (!path.empty())
        return path;
    path = Scratch().Path("update-" + std::to_string(nMegabytes) + "mb.pdf");
    long long const nPayload = static_cast<long long>(nMegabytes) << 20;
    long long const nChunk = 64LL << 20;
    int const nStreams = static_cast<int>((nPayload + nChunk - 1) / nChunk);
    CPdfWriter writer(path);
    // The streams follow the pages: their numbers are known before the catalog is.
    int const nFirstStream = 5 + 4 + 200 * 100;
    std::string payload = "/Payload [";
    for (int i = 0; i < nStreams; ++i)
        payload += std::to_string(nFirstStream + i) + " 0 R ";
    payload += "] ";
    int const nNext = WritePages(writer, 200, 98, payload);
    if (nNext != nFirstStream)
        std::fprintf(stderr, "unexpected object numbers: %d, not %d\n", nNext, nFirstStream);
    CNoise noise{0x9E3779B97F4A7C15ULL};
    std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
    for (int i = 0; i < nStreams; ++i) {
        long long const nLength = std::min(nChunk, nPayload - i * nChunk);
        long long const nWidth = 1024;
        long long const nHeight = nLength / nWidth;
        writer.BeginData(nFirstStream + i, nWidth * nHeight,
                         "/Type /XObject /Subtype /Image /Width " + std::to_string(nWidth) + " /Height " +
                             std::to_string(nHeight) + " /ColorSpace /DeviceGray /BitsPerComponent 8 ");
        for (long long nDone = 0; nDone < nWidth * nHeight;) {
            for (uint64_t& word : block)
                word = noise.Next();
            size_t const n = static_cast<size_t>(std::min<long long>(1 << 20, nWidth * nHeight - nDone));
            writer.Put(block.data(), n);
            nDone += static_cast<long long>(n);
        }
        writer.EndData();
    }
    if (!writer.Finish(1, 2))
        std::fprintf(stderr, "%s could not be written\n", path.c_str());
    return path;
}

// Flate data of the bytes.
std::string Deflate(std::string const& data)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pFilter(
            new RUV::CFlateEncodeFilter(pMemory.get(), nullptr, false, false));
        pFilter->Write(reinterpret_cast<unsigned char const*>(data.data()), data.size());
    }
    std::string out(static_cast<size_t>(pMemory->GetLength()), '\0');
    pMemory->Seek(0);
    pMemory->Read(reinterpret_cast<unsigned char*>(out.data()), out.size());
    return out;
}

// The AES-256 file of the decryption case: pages with content streams as in the big
// file, and about 200 MB of Flate streams (form XObjects: content-like text, about a
// third of its size compressed; images: noise with a little structure, hardly
// compressible) named by the catalog; encrypted by qpdf. Also gives the streams'
// decoded bytes in all.
struct CEncryptedSource {
    std::string path;
    long long nDecodedBytes = 0;
    int nStreams = 0;
};

CEncryptedSource const& EncryptedSource()
{
    static CEncryptedSource const s_source = [] {
        CEncryptedSource source;
        // Eight different streams, repeated.
        CNoise noise{0x2545F4914F6CDD1DULL};
        std::vector<std::string> raw;
        std::vector<std::string> encoded;
        for (int i = 0; i < 8; ++i) {
            std::string data;
            if (i % 2 == 0) {
                while (data.size() < 240000) {
                    uint64_t const r = noise.Next();
                    data += std::to_string(r % 612) + " " + std::to_string((r >> 10) % 792) +
                            ((r >> 20) % 3 == 0 ? " m\n" : (r >> 20) % 3 == 1 ? " l\n" : " l S\n");
                }
            } else {
                data.resize(100000);
                for (size_t b = 0; b < data.size(); ++b)
                    data[b] = static_cast<char>((noise.Next() & 0x3F) + (b & 0x80));
            }
            raw.push_back(data);
            encoded.push_back(Deflate(data));
        }
        size_t nEncoded = 0;
        for (std::string const& e : encoded)
            nEncoded += e.size();
        source.nStreams = static_cast<int>((200LL << 20) / static_cast<long long>(nEncoded / encoded.size()));
        std::string const plain = Scratch().Path("decrypt-source.pdf");
        {
            CPdfWriter writer(plain);
            int const nFirstStream = 5 + 4 + 200 * 10;
            std::string payload = "/Payload [";
            for (int i = 0; i < source.nStreams; ++i)
                payload += std::to_string(nFirstStream + i) + " 0 R ";
            payload += "] ";
            int const nNext = WritePages(writer, 200, 8, payload);
            if (nNext != nFirstStream)
                std::fprintf(stderr, "unexpected object numbers: %d, not %d\n", nNext, nFirstStream);
            for (int i = 0; i < source.nStreams; ++i) {
                size_t const k = static_cast<size_t>(i % 8);
                std::string const extra = k % 2 == 0 ? "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                                     : "/Type /XObject /Subtype /Image /Width 1000 /Height 100 "
                                                       "/ColorSpace /DeviceGray /BitsPerComponent 8 ";
                writer.Stream(nFirstStream + i, encoded[k], extra + "/Filter /FlateDecode ");
                source.nDecodedBytes += static_cast<long long>(raw[k].size());
            }
            // The page content streams are read too.
            for (int p = 0; p < 200; ++p)
                source.nDecodedBytes +=
                    static_cast<long long>(("BT /F1 12 Tf 72 712 Td (Page " + std::to_string(p + 1) + ") Tj ET\n").size());
            if (!writer.Finish(1, 2))
                std::fprintf(stderr, "%s could not be written\n", plain.c_str());
        }
        source.path = Scratch().Path("decrypt-aes256.pdf");
        int status = 0;
        std::string const out =
            Run("qpdf --encrypt user owner 256 -- " + Quote(plain) + " " + Quote(source.path) + " 2>&1", &status);
        if (status != 0)
            std::fprintf(stderr, "qpdf --encrypt: %s\n", out.c_str());
        std::remove(plain.c_str());
        return source;
    }();
    return s_source;
}

// The 200,000-object file (2,000 pages of 100 objects) with object streams, by qpdf.
std::string const& RewriteSource()
{
    static std::string const s_path = [] {
        std::string const plain = Scratch().Path("big.pdf");
        std::string const path = Scratch().Path("big-objstm.pdf");
        Run("python3 " + Quote(FixtureScript()) + " big " + Quote(plain) + " 2000 97");
        Run("qpdf --object-streams=generate " + Quote(plain) + " " + Quote(path));
        std::remove(plain.c_str());
        return path;
    }();
    return s_path;
}

// --- The work of one run ----------------------------------------------------------------

// Opens the file and writes everything reachable from its catalog and Info dictionary
// into a new file with object streams; the output's size, or -1.
long long RewriteFile(std::string const& input, std::string const& output)
{
    CQuietHandler handler;
    PDF::CFile in(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    if (!in.Open(pInput.get(), false))
        return -1;
    PDF::CFile out(&handler);
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    if (!out.Create(pOutput, PDF::CString(), true))
        return -1;
    out.SetVersion(std::max(in.GetVersion(), RUV::CMajorMinorVersion(1, 5)));
    {
        // Category 0: every object that may goes into an object stream.
        PDF::CObjectCopier copier(&in, &out, 0);
        out.SetRootObject(copier.Traverse(in.GetRootObject()));
        out.SetInfoObject(copier.Traverse(in.GetInfoObject()));
    }
    bool const bClosed = out.Close();
    in.Close();
    return bClosed ? SizeOf(output) : -1;
}

// Opens the file for an update, changes its Info dictionary and appends the revision;
// the bytes appended, or -1.
long long UpdateFile(std::string const& path, int nRun)
{
    long long const nBefore = SizeOf(path);
    {
        CQuietHandler handler;
        PDF::CFile file(&handler);
        PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
        if (!file.Open(pStream.get(), true))
            return -1;
        std::string const text = "Update " + std::to_string(nRun);
        file.GetInfoObject()->AddEntry(
            "Subject", PDF::CObjectPtr(new PDF::CStringObject(reinterpret_cast<unsigned char const*>(text.data()),
                                                              static_cast<int>(text.size()))));
        if (!file.Close())
            return -1;
    }
    return SizeOf(path) - nBefore;
}

// Opens the file with the password and reads every stream's data, decrypted, and with
// bDecode also decoded; the bytes read, or -1.
long long DecryptEverything(std::string const& path, char const* szPassword, bool bDecode)
{
    CQuietHandler handler;
    PDF::CFile file(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!file.Open(pInput.get(), false) || !file.Authenticate(PDF::CTextString(szPassword)))
        return -1;
    PDF::CXRefTable& table = file.GetXRefTable();
    long long nBytes = 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (int n = table.GetNextEntryNumber(1); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1)) {
        PDF::CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type == PDF::CXRefTable::eFree)
            continue;
        PDF::CObjectPtr const pObject =
            file.GetObject(n, entry.m_type == PDF::CXRefTable::eInUse ? entry.m_nGeneration : 0);
        if (!RUV::IsObjectAddress(pObject->GetValueObject().get()))
            continue;
        // Cross-reference and object streams are the file's structure, not its content.
        if (pObject->IsStream() && !pObject->GetEntry("Type")->NameIs("XRef") &&
            !pObject->GetEntry("Type")->NameIs("ObjStm")) {
            PDF::CByteStreamPtr const pData =
                bDecode ? pObject->GetDecodedStream() : PDF::CByteStreamPtr(pObject->GetStream());
            for (uint64_t nRead; pData.IsValid() && (nRead = pData->Read(buffer.data(), buffer.size())) > 0;)
                nBytes += static_cast<long long>(nRead);
        }
        pObject->Unload();
    }
    file.Close();
    return nBytes;
}

// --- Benchmarks -------------------------------------------------------------------------

void FullRewrite(benchmark::State& state)
{
    std::string const& input = RewriteSource();
    std::string const output = Scratch().Path("rewrite-ours.pdf");
    long peak = 0;
    long long nSize = -1;
    double dSystem = 0, dUser = 0;
    for (auto _ : state) {
        struct rusage usage {};
        peak = ChildPeak([&] { return RewriteFile(input, output); }, &nSize, &usage);
        dSystem += SystemMs(usage);
        dUser += UserMs(usage);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["sys_ms"] = dSystem / static_cast<double>(state.iterations());
    state.counters["user_ms"] = dUser / static_cast<double>(state.iterations());
    state.counters["out_MiB"] = MiB(nSize);
    state.counters["out_B"] = static_cast<double>(nSize);
    state.counters["in_MiB"] = MiB(SizeOf(input));
    state.counters["check_ok"] = nSize > 0 ? CheckedByQpdf(output) : 0;
    // The size beside qpdf's output of the same file (made once, untimed): below 1 is
    // smaller than qpdf.
    std::string const peer = Scratch().Path("rewrite-qpdf-size.pdf");
    if (SizeOf(peer) < 0)
        Run("qpdf --object-streams=generate " + Quote(input) + " " + Quote(peer));
    long long const nPeer = SizeOf(peer);
    state.counters["qpdf_out_B"] = static_cast<double>(nPeer);
    state.counters["size_vs_qpdf"] = nPeer > 0 && nSize > 0 ? static_cast<double>(nSize) / static_cast<double>(nPeer) : 0;
}

// The sizes of full rewrites with object streams of files of many pages (the arguments:
// pages, each with a content stream, and annotations per page; classic files), ours and
// qpdf --object-streams=generate's of the same file (made once, untimed).
void PagesRewriteSize(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    int const nAnnots = static_cast<int>(state.range(1));
    std::string const input =
        Scratch().Path("pages-" + std::to_string(nPages) + "-" + std::to_string(nAnnots) + ".pdf");
    if (SizeOf(input) < 0)
        Run("python3 " + Quote(FixtureScript()) + " big " + Quote(input) + " " + std::to_string(nPages) + " " +
            std::to_string(nAnnots));
    std::string const output = Scratch().Path("pages-ours.pdf");
    std::string const peer = Scratch().Path("pages-qpdf.pdf");
    long long nSize = -1;
    for (auto _ : state)
        nSize = RewriteFile(input, output);
    Run("qpdf --object-streams=generate " + Quote(input) + " " + Quote(peer));
    long long const nPeer = SizeOf(peer);
    state.counters["out_B"] = static_cast<double>(nSize);
    state.counters["qpdf_out_B"] = static_cast<double>(nPeer);
    state.counters["size_vs_qpdf"] = nPeer > 0 && nSize > 0 ? static_cast<double>(nSize) / static_cast<double>(nPeer) : 0;
    state.counters["check_ok"] = nSize > 0 ? CheckedByQpdf(output) : 0;
}

void QpdfFullRewrite(benchmark::State& state)
{
    std::string const& input = RewriteSource();
    std::string const output = Scratch().Path("rewrite-qpdf.pdf");
    long peak = 0;
    double dSystem = 0, dUser = 0;
    for (auto _ : state) {
        struct rusage usage {};
        peak = ToolPeak({"qpdf", "--object-streams=generate", input, output}, &usage);
        dSystem += SystemMs(usage);
        dUser += UserMs(usage);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["sys_ms"] = dSystem / static_cast<double>(state.iterations());
    state.counters["user_ms"] = dUser / static_cast<double>(state.iterations());
    state.counters["out_MiB"] = MiB(SizeOf(output));
    state.counters["out_B"] = static_cast<double>(SizeOf(output));
    state.counters["in_MiB"] = MiB(SizeOf(input));
}

void IncrementalUpdate(benchmark::State& state)
{
    std::string const& path = UpdateSource(static_cast<int>(state.range(0)));
    long long const nOriginal = SizeOf(path);
    long peak = 0;
    long long nAppended = -1;
    int nRun = 0;
    for (auto _ : state) {
        // Every run starts from the original file.
        state.PauseTiming();
        if (truncate(path.c_str(), nOriginal) != 0)
            state.SkipWithError("truncate failed");
        state.ResumeTiming();
        ++nRun;
        peak = ChildPeak([&] { return UpdateFile(path, nRun); }, &nAppended);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["file_MiB"] = MiB(nOriginal);
    state.counters["appended_B"] = static_cast<double>(nAppended);
    state.counters["check_ok"] = nAppended > 0 ? CheckedByQpdf(path) : 0;
    if (truncate(path.c_str(), nOriginal) != 0)
        std::fprintf(stderr, "%s could not be truncated\n", path.c_str());
}

// 0: decrypted only (what qpdf --decrypt does to Flate data), 1: decrypted and decoded.
void DecryptStreams(benchmark::State& state)
{
    CEncryptedSource const& source = EncryptedSource();
    bool const bDecode = state.range(0) != 0;
    long peak = 0;
    long long nBytes = -1;
    for (auto _ : state)
        peak = ChildPeak([&] { return DecryptEverything(source.path, "user", bDecode); }, &nBytes);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["in_MiB"] = MiB(SizeOf(source.path));
    state.counters["read_MiB"] = MiB(nBytes);
    // Every stream was read in full.
    if (bDecode)
        state.counters["check_ok"] = nBytes == source.nDecodedBytes ? 1 : 0;
}

// 0: qpdf --decrypt (Flate data copied as it is), 1: with --stream-data=uncompress
// (every stream decoded, as DecryptStreams/1 does).
void QpdfDecrypt(benchmark::State& state)
{
    CEncryptedSource const& source = EncryptedSource();
    std::string const output = Scratch().Path("decrypt-qpdf.pdf");
    std::vector<std::string> command{"qpdf", "--password=user", "--decrypt", source.path, output};
    if (state.range(0) != 0)
        command.insert(command.begin() + 1, "--stream-data=uncompress");
    long peak = 0;
    for (auto _ : state)
        peak = ToolPeak(command);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["in_MiB"] = MiB(SizeOf(source.path));
    state.counters["out_MiB"] = MiB(SizeOf(output));
    std::remove(output.c_str());
}

void UpdateSizes(benchmark::internal::Benchmark* pBenchmark)
{
    pBenchmark->Arg(64)->Arg(BigMegabytes());
}

BENCHMARK(FullRewrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfFullRewrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PagesRewriteSize)->Args({5000, 0})->Args({50000, 0})->Args({5000, 2})->Args({50000, 2})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(IncrementalUpdate)->Apply(UpdateSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(DecryptStreams)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfDecrypt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
