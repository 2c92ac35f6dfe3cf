// What the converter tests that run peers share: the fixture scripts of the converter's tests
// (beside the tests that run them, or in the area's folder when several topics share them)
// run once per build tree, scratch files by folder, qpdf --check, pikepdf scripts on a
// file, the "key=value" facts a peer script prints, pdffonts' table, pdftotext's word boxes, and the PSNR
// of two renders' samples. Standard library and the test tools only.
#pragma once

#include <vorlex_test_fixturecache.h>
#include <vorlex_test_tools.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pdfapeer {

// The fixture or peer script of that name among the converter's tests: in the area's folder
// or in one of its topic folders (names are unique across them). Found by name rather than
// through the calling test's folder: these helpers are inline, one copy for the whole
// program, while the tests that call them lie in several folders.
inline std::string FixtureScriptPath(std::string const& script)
{
    std::filesystem::path const area = vorlex_test::SourceRoot() + "/rudadu/tests/pdfaconv";
    std::error_code ec;
    if (std::filesystem::is_regular_file(area / script, ec))
        return (area / script).string();
    for (auto const& entry : std::filesystem::directory_iterator(area, ec)) {
        if (entry.is_directory(ec) && std::filesystem::is_regular_file(entry.path() / script, ec))
            return (entry.path() / script).string();
    }
    return (area / script).string();
}

// Runs the converter tests' fixture script (/usr/bin/python3, its arguments before the
// folder) into a folder; the folder, empty when the script failed (the Python modules it
// needs are missing). The set is made once per build tree, keyed by the converter's and the
// validator's test scripts (some import the validator's) and the arguments: every test runs
// in a process of its own, and some sets take seconds. Tests only read the set.
inline std::string RunFixtureScript(std::string const& script, std::string const& prefix,
                                    std::string const& args = std::string())
{
    std::vector<std::string> inputs;
    for (std::string const& folder :
         {vorlex_test::SourceRoot() + "/rudadu/tests/pdfaconv", vorlex_test::SourceRoot() + "/rudadu/tests/pdfa"}) {
        std::error_code error;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, error))
            if (entry.path().extension() == ".py")
                inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    std::string const key = prefix + "-" + std::to_string(std::hash<std::string>()(script + " " + args) % 100000);
    vorlex_test::SFixtureSet const set =
        vorlex_test::CachedFixtureSet(key, inputs, [&](std::string const& folder) {
            int status = 0;
            std::string const out = vorlex_test::RunCommand(
                "/usr/bin/python3 " + vorlex_test::ShellQuote(FixtureScriptPath(script)) + " " +
                    (args.empty() ? std::string() : args + " ") + vorlex_test::ShellQuote(folder) + " 2>&1",
                &status);
            return status == 0 ? std::string() : "failed: " + out;
        });
    return set.why.empty() ? set.folder : std::string();
}

// A path in the scratch folder of the prefix, made on first use once per test program.
inline std::string ScratchFile(std::string const& prefix, std::string const& name)
{
    static std::map<std::string, std::string> folders;
    auto it = folders.find(prefix);
    if (it == folders.end())
        it = folders.emplace(prefix, vorlex_test::NewScratchFolder(prefix)).first;
    return it->second + "/" + name;
}

// qpdf --check of the file: empty when clean, else its report.
inline std::string QpdfCheck(std::string const& path)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    return status == 0 ? std::string() : out;
}

// A pikepdf script run on the file (sys.argv[1], opened as p, Name imported); its output.
inline std::string Pike(std::string const& script, std::string const& path)
{
    return vorlex_test::RunCommand(
        "/usr/bin/python3 -c " +
        vorlex_test::ShellQuote("import pikepdf, sys\nfrom pikepdf import Name\np = pikepdf.open(sys.argv[1])\n" +
                                script) +
        " " + vorlex_test::ShellQuote(path) + " 2>&1");
}

// The facts of a peer's output: each "key=value" line, and any other line as "!line" with
// an empty value. A key met twice keeps its last value, or with bFirstWins its first
// (and what the map held already).
inline void AddFacts(std::map<std::string, std::string>& facts, std::string const& text, bool bFirstWins = false)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t const eq = line.find('=');
        std::string const key = eq != std::string::npos ? line.substr(0, eq) : "!" + line;
        std::string const value = eq != std::string::npos ? line.substr(eq + 1) : std::string();
        if (bFirstWins)
            facts.emplace(key, value);
        else
            facts[key] = value;
    }
}

// What the converter tests' peer script prints for the file (its arguments before the
// path), with its errors.
inline std::string PeerOutput(std::string const& script, std::string const& args, std::string const& path)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(FixtureScriptPath(script)) +
                                   " " + (args.empty() ? std::string() : args + " ") + vorlex_test::ShellQuote(path) +
                                   " 2>&1");
}

// The facts the peer script prints for the file.
inline std::map<std::string, std::string> PeerFacts(std::string const& script, std::string const& args,
                                                    std::string const& path)
{
    std::map<std::string, std::string> facts;
    AddFacts(facts, PeerOutput(script, args, path));
    return facts;
}

// pdffonts' rows of the file below its two header lines, each split at white space.
inline std::vector<std::vector<std::string>> PdffontsRows(std::string const& path)
{
    std::istringstream lines(vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>&1"));
    std::string line;
    std::vector<std::vector<std::string>> rows;
    int n = 0;
    while (std::getline(lines, line)) {
        if (++n <= 2)
            continue;
        std::istringstream words(line);
        std::vector<std::string> tokens;
        std::string word;
        while (words >> word)
            tokens.push_back(word);
        rows.push_back(tokens);
    }
    return rows;
}

// pdffonts' rows as the name and the embedded column ("yes" or "no").
inline std::vector<std::string> PdffontsEmbedded(std::string const& path)
{
    std::vector<std::string> rows;
    for (std::vector<std::string> const& tokens : PdffontsRows(path)) {
        // ... emb sub uni object-number generation
        if (tokens.size() >= 7)
            rows.push_back(tokens[0] + " " + tokens[tokens.size() - 5]);
    }
    return rows;
}

// pdftotext -bbox word boxes without their vertical extent: "xMin xMax>word".
inline std::vector<std::string> WordBoxes(std::string const& path)
{
    std::string const xml = vorlex_test::RunCommand("pdftotext -bbox " + vorlex_test::ShellQuote(path) + " - 2>&1");
    std::vector<std::string> words;
    std::size_t nAt = 0;
    while ((nAt = xml.find("<word xMin=\"", nAt)) != std::string::npos) {
        std::size_t const nEnd = xml.find("</word>", nAt);
        std::string const w = xml.substr(nAt, nEnd - nAt);
        std::size_t const nY = w.find(" yMin");
        std::size_t const nX2 = w.find(" xMax=");
        std::size_t const nY2 = w.find(" yMax");
        words.push_back(w.substr(0, nY) + w.substr(nX2, nY2 - nX2) + w.substr(w.find('>')));
        nAt = nEnd;
    }
    return words;
}

// PSNR in dB of two runs of 8-bit samples of one size, not empty (99 when equal).
template <class TBytes>
inline double SamplePsnr(TBytes const& a, TBytes const& b)
{
    double dSum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double const d = static_cast<double>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]);
        dSum += d * d;
    }
    double const dMse = dSum / static_cast<double>(a.size());
    return dMse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / dMse);
}

// PSNR in dB of two binary PPM or PGM images of one size (99 when equal), -1 otherwise.
inline double PnmPsnr(std::string const& a, std::string const& b)
{
    auto pixels = [](std::string const& s) {
        // The header: magic, width, height, maximum, each followed by white space.
        std::size_t nAt = 0;
        for (int nField = 0; nField < 4 && nAt < s.size(); ++nField) {
            while (nAt < s.size() && !std::isspace(static_cast<unsigned char>(s[nAt])))
                ++nAt;
            ++nAt;
        }
        return nAt <= s.size() ? s.substr(nAt) : std::string();
    };
    std::string const x = pixels(a);
    std::string const y = pixels(b);
    if (x.empty() || x.size() != y.size() || a.substr(0, 2) != b.substr(0, 2))
        return -1;
    return SamplePsnr(x, y);
}

} // namespace pdfapeer
