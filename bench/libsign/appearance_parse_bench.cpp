// Reading appearance descriptions: 10,000 XML and 10,000 JSON files (texts with spans,
// images and pages, sizes in every unit), each file read and parsed by our readers, against
// one run of xmllint --noout and of jq -c . over the same files.
#include "pdfbench_launch.h"

#include "sign/vorlex_sign_c_appparse.h"

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Files of each format, not in total; Peer also scales its item rate by this, so the number
// written and the number counted stay equal.
constexpr int kFiles = 10000;
char const* const kUnits[] = {"pt", "mm", "cm", "in"};

// Owns the generated files on disk: the paths are kept so that the destructor can delete exactly
// what was written.
struct SFiles {
    std::string dir;
    std::vector<std::string> xml;
    std::vector<std::string> json;

    // The files and their folder go with the run.
    ~SFiles()
    {
        // Files go before the folder, because std::remove deletes a directory only when it is
        // empty.
        for (auto const& path : xml)
            std::remove(path.c_str());
        for (auto const& path : json)
            std::remove(path.c_str());
        // The fallback folder is shared with the rest of the system and is not ours to delete.
        if (dir != "/tmp")
            std::remove(dir.c_str());
    }
};

// Writes the inputs on the first call and hands the same set to every later one, so all four
// benchmarks read identical data.
SFiles const& Files()
{
    static SFiles const files = [] {
        SFiles f;
        // A writable array, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/appearance-bench-XXXXXX";
        char const* dir = mkdtemp(tmpl);
        f.dir = dir ? dir : "/tmp";
        for (int i = 0; i < kFiles; ++i) {
            // The unit and the width cycle independently: i = 153 gives kUnits[1] and 50 + 3, so
            // the size reads "53mm 3mm".
            std::string const unit = kUnits[i % 4];
            std::string const w = std::to_string(50 + i % 150);
            std::string const x =
                "<content size=\"" + w + unit + " 3" + unit + "\">\n"
                "  <image src=\"logo" + std::to_string(i) + ".png\" width=\"1" + unit + "\" margin-left=\"0pt\"/>\n"
                "  <pdf src=\"https://example.org/p" + std::to_string(i) + ".pdf\" margin-top=\"auto\"/>\n"
                "  <text font=\"Arial\" font-size=\"9\" color=\"0 0 0.5\" text-align=\"center\" margin-left=\"5pt\">"
                "Signed by [signature:reason] on [signature:date,utc,%Y-%m-%d]\n"
                "<span font-size=\"7\" text-mode=\"stroke\">[signature:location]\n[custom:id]</span></text>\n"
                "</content>\n";
            // The same description as the XML one. The line breaks are escaped twice here, because
            // a JSON string may not hold a raw newline: the file gets a backslash and an n, which
            // the parser decodes.
            std::string const j =
                "{\"size\": \"" + w + unit + " 3" + unit + "\", \"content\": ["
                "{\"image\": \"logo" + std::to_string(i) + ".png\", \"width\": \"1" + unit + "\", \"margin-left\": \"0pt\"},"
                "{\"pdf\": \"https://example.org/p" + std::to_string(i) + ".pdf\", \"margin-top\": \"auto\"},"
                "{\"font\": \"Arial\", \"font-size\": \"9\", \"color\": \"0 0 0.5\", \"text-align\": \"center\","
                " \"margin-left\": \"5pt\", \"text\": [\"Signed by [signature:reason] on [signature:date,utc,%Y-%m-%d]\\n\","
                " {\"font-size\": \"7\", \"text-mode\": \"stroke\", \"text\": \"[signature:location]\\n[custom:id]\"}]}]}\n";
            char name[32];
            // The leading slash joins the name to the folder: i = 153 gives /a00153, before the
            // extension.
            std::snprintf(name, sizeof(name), "/a%05d", i);
            f.xml.push_back(f.dir + name + ".xml");
            f.json.push_back(f.dir + name + ".json");
            // The temporary stream is flushed and closed at the end of the statement, so no file
            // is left half written when the timing starts.
            std::ofstream(f.xml.back(), std::ios::binary) << x;
            std::ofstream(f.json.back(), std::ios::binary) << j;
        }
        return f;
    }();
    return files;
}

// TParser is built from a stream and has a Parse() that tells success. Opening the file and
// constructing the parser are inside the timed loop, as the peer tools also have to open each
// file.
template <class TParser>
void ParseAll(benchmark::State& state, std::vector<std::string> const& paths)
{
    for (auto _ : state) {
        int nOk = 0;
        for (auto const& path : paths) {
            RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
            TParser parser(pStream.get());
            nOk += parser.Parse() ? 1 : 0;
        }
        // A single refused description invalidates the result, since failing early could look
        // fast.
        if (nOk != static_cast<int>(paths.size()))
            state.SkipWithError("a description failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

// One iteration is one process over the whole folder. The shell is needed to expand the wildcard,
// and cd keeps the expanded names short.
void Peer(benchmark::State& state, std::string const& command)
{
    for (auto _ : state) {
        double dSeconds = 0;
        long nRss = 0;
        if (!pdfbench::Spawn({"/bin/sh", "-c", "cd " + Files().dir + " && " + command}, &dSeconds, &nRss)) {
            state.SkipWithError(("peer failed: " + command).c_str());
            break;
        }
        // Only the time reported by Spawn counts, so creating the files on a first Files() call
        // inside this loop is not measured.
        state.SetIterationTime(dSeconds);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// Files() is evaluated as an argument, before the timed loop begins.
void BM_OursXml(benchmark::State& state) { ParseAll<APPPARSE::CXmlAppearanceParser>(state, Files().xml); }
void BM_XmllintNoout(benchmark::State& state) { Peer(state, "xmllint --noout *.xml"); }
void BM_OursJson(benchmark::State& state) { ParseAll<APPPARSE::CJsonAppearanceParser>(state, Files().json); }
void BM_JqCompact(benchmark::State& state) { Peer(state, "jq -c . *.json"); }

} // namespace

BENCHMARK(BM_OursXml)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseManualTime goes with SetIterationTime in Peer; the parser benchmarks use wall time instead.
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_OursJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JqCompact)->Unit(benchmark::kMillisecond)->UseManualTime();
