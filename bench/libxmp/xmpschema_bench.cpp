// A 1 MB packet with 10,000 rdf:li items: parsing (XML, RDF and the mapping to the value
// tree), validation and repair against the PDF/A-2 sets, and serialisation.
// Compare with exiftool and exempi on the same packet: bench/libxmp/xmpschema_bench_peers.py
// (it writes the packet with XMPSCHEMA_BENCH_PACKET=<path> and times all three, and the
// whole-process check bench/xmpcheck against exempi -x).
#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmpschemavalidator.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kItems = 10000;

// The packet: a bag of 10,000 keywords of about 100 bytes each, a seq of creators and
// the usual document properties.
std::string const& Packet()
{
    static std::string const s_packet = [] {
        std::string p = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
                        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Benchmark</rdf:li></rdf:Alt></dc:title>\n"
                        "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>\n"
                        "<xmp:CreateDate>2024-03-01T10:20:30+01:00</xmp:CreateDate>\n"
                        "<pdf:Producer>bench</pdf:Producer>\n"
                        "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>\n"
                        "<dc:subject><rdf:Bag>\n";
        char item[160];
        for (int i = 0; i < kItems; ++i) {
            std::snprintf(item, sizeof(item),
                          "<rdf:li>keyword %05d: lorem ipsum dolor sit amet, consectetur adipiscing elit, "
                          "sed do eiusmod</rdf:li>\n",
                          i);
            p += item;
        }
        p += "</rdf:Bag></dc:subject>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
        return p;
    }();
    return s_packet;
}

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

struct SFixture {
    CQuietHandler handler;
    RUV::CObjectPtr<XML::CUriPool> pUris = new XML::CUriPool();
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> p2005{XMP::CreateSchemas_XMP_2005_06(pUris, nullptr, false)};
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pPdfa2{XMP::CreateSchemas_PDFA_2(pUris, p2005, true)};

    RUV::CObjectPtr<XMP::CPacket> Parse()
    {
        std::string const& bytes = Packet();
        RUV::CObjectPtr<RUV::CMemoryStream> pStream(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        XMP::CXmlParser parser;
        return parser.ParseXml(pStream, RUV::CByteEncoding(), XMP::eConformancePDFA2, false, nullptr, pUris, &handler);
    }
    bool Validate(XMP::CMeta& meta)
    {
        XMP::CValidator validator;
        return validator.ValidateMetadata(meta, pPdfa2, XMP::CValidator::s_pdfa2Options, true, false);
    }
    std::size_t Serialize(XMP::CPacket& packet)
    {
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 1 << 20));
        packet.Serialize(pOut);
        return static_cast<std::size_t>(pOut->GetLength());
    }
};

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Packet().size()));
    state.counters["items"] = kItems;
}

void ParseAndMap(benchmark::State& state)
{
    SFixture f;
    for (auto _ : state) {
        RUV::CObjectPtr<XMP::CPacket> pPacket = f.Parse();
        benchmark::DoNotOptimize(pPacket.get());
    }
    SetBytes(state);
}

void Validate(benchmark::State& state)
{
    SFixture f;
    RUV::CObjectPtr<XMP::CPacket> pPacket = f.Parse();
    bool bValid = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(bValid = f.Validate(*pPacket->GetMetadata()));
    if (!bValid)
        state.SkipWithError("the packet did not validate");
    SetBytes(state);
}

void Repair(benchmark::State& state)
{
    SFixture f;
    RUV::CObjectPtr<XMP::CPacket> pPacket = f.Parse();
    for (auto _ : state) {
        XMP::CRepair repair;
        RUV::CObjectPtr<XMP::CMeta> pRepaired =
            repair.RepairMetadata(*pPacket->GetMetadata(), f.pPdfa2, XMP::CRepair::iPdfaOptions, true);
        benchmark::DoNotOptimize(pRepaired.get());
    }
    SetBytes(state);
}

void Serialize(benchmark::State& state)
{
    SFixture f;
    RUV::CObjectPtr<XMP::CPacket> pPacket = f.Parse();
    std::size_t nBytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(nBytes = f.Serialize(*pPacket));
    state.counters["written"] = static_cast<double>(nBytes);
    SetBytes(state);
}

// What one tool run does: read, check and write the packet.
void ParseValidateSerialize(benchmark::State& state)
{
    SFixture f;
    for (auto _ : state) {
        RUV::CObjectPtr<XMP::CPacket> pPacket = f.Parse();
        bool const bValid = f.Validate(*pPacket->GetMetadata());
        benchmark::DoNotOptimize(bValid);
        benchmark::DoNotOptimize(f.Serialize(*pPacket));
    }
    SetBytes(state);
}

// What one check process does after start-up: a fresh URI pool and schema sets, the
// packet read and validated (the pool of the fixture above already holds the names of
// the 10,000 items after the first iteration; this one starts empty every time).
void ParseAndValidateFresh(benchmark::State& state)
{
    bool bValid = false;
    for (auto _ : state) {
        SFixture f;
        RUV::CObjectPtr<XMP::CPacket> pPacket = f.Parse();
        benchmark::DoNotOptimize(bValid = f.Validate(*pPacket->GetMetadata()));
    }
    if (!bValid)
        state.SkipWithError("the packet did not validate");
    SetBytes(state);
}

BENCHMARK(ParseAndMap)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseAndValidateFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(Validate)->Unit(benchmark::kMillisecond);
BENCHMARK(Repair)->Unit(benchmark::kMillisecond);
BENCHMARK(Serialize)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseValidateSerialize)->Unit(benchmark::kMillisecond);

// With XMPSCHEMA_BENCH_PACKET set, the packet is written there first (for the peers).
struct SPacketWriter {
    SPacketWriter()
    {
        if (char const* szPath = std::getenv("XMPSCHEMA_BENCH_PACKET")) {
            std::ofstream out(szPath, std::ios::binary);
            out << Packet();
        }
    }
} const s_writer;

} // namespace
