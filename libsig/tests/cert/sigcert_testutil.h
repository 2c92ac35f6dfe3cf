// The certificate set of sigcert_fixtures.py, made once per build tree and version of the
// script (a hundred openssl runs take seconds, and every test runs in a process of its
// own) and copied into the test's scratch folder, which tests may write into; and what
// the peers said about it.
#pragma once

#include <libsig/cert/sigcertificate.h>

#include <duzuru/core/ruvobject.h>

#include "vorlex_test_fixturecache.h"
#include "vorlex_test_tools.h"

#include <map>
#include <string>
#include <vector>

namespace sigcert_test {

// Loads a certificate set and what other tools said about it, so that tests can compare their own
// readings with text looked up by name. The first call of Fixtures() has the set made or fetched
// from the cache, copies it to a scratch folder and parses peer.txt into the map; later calls
// return the same object. When skip is set, folder and peer are empty, so a test has to look at
// skip before it uses a certificate or a peer value.
struct SFixtures {
    std::string folder;
    std::string skip; // why the set could not be made, else empty
    // "<name> <field>" to the values in order.
    std::multimap<std::string, std::string> peer;

    // For keys with one value; among several equal keys find may return whichever it meets.
    // "(none)" marks a key that is absent, while a line without a value is stored as the empty
    // text.
    std::string One(std::string const& key) const
    {
        auto const it = peer.find(key);
        return it == peer.end() ? "(none)" : it->second;
    }
    std::vector<std::string> All(std::string const& key) const
    {
        std::vector<std::string> values;
        // Equal keys keep their insertion order in a multimap, so the values come back in the
        // order of their lines in peer.txt.
        for (auto [it, end] = peer.equal_range(key); it != end; ++it)
            values.push_back(it->second);
        return values;
    }
    std::string Der(std::string const& name) const { return vorlex_test::ReadFile(folder + "/" + name + ".der"); }
    RUV::CObjectPtr<SIG::CEmbeddedCertificate> Certificate(std::string const& name) const
    {
        std::string const der = Der(name);
        return new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(der.data(), der.size()));
    }
};

inline SFixtures const& Fixtures()
{
    static SFixtures const s_fixtures = [] {
        SFixtures f;
        if (!vorlex_test::HaveTool("openssl")) {
            f.skip = "openssl is missing";
            return f;
        }
        std::string const script = vorlex_test::SourceRoot() + "/libsig/tests/cert/sigcert_fixtures.py";
        vorlex_test::SFixtureSet const set =
            vorlex_test::CachedFixtureSet("sigcert", {script}, [&script](std::string const& folder) {
                int status = 0;
                // Error output is merged in, so a failed run's messages become the skip reason.
                std::string const out = vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                                                    vorlex_test::ShellQuote(script) + " " +
                                                                    vorlex_test::ShellQuote(folder) + " 2>&1",
                                                                &status);
                // An empty text means success here. Output starting with SKIP counts as a failure
                // even with status 0, and a failure that printed nothing gets a fixed text so that
                // it is not taken for success.
                return out.rfind("SKIP", 0) == 0 || status != 0 ? (out.empty() ? "the script failed" : out)
                                                                 : std::string();
            });
        if (!set.why.empty()) {
            f.skip = set.why;
            return f;
        }
        f.folder = vorlex_test::NewScratchFolder("sigcert");
        // The "/." copies what the folder holds, not the folder itself, into the scratch folder.
        vorlex_test::RunCommand("cp -R " + vorlex_test::ShellQuote(set.folder) + "/. " + vorlex_test::ShellQuote(f.folder));
        std::string const text = vorlex_test::ReadFile(f.folder + "/peer.txt");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string const line = text.substr(start, end - start);
            // The key ends at the second space: "leaf notafter Dec 20 05:24:07 2026 GMT" gives
            // "leaf notafter" and the whole date. A line with one space gets an empty value, and
            // one without a space is dropped.
            size_t const a = line.find(' ');
            size_t const b = a == std::string::npos ? a : line.find(' ', a + 1);
            if (b != std::string::npos)
                f.peer.emplace(line.substr(0, b), line.substr(b + 1));
            else if (a != std::string::npos)
                f.peer.emplace(line, "");
            start = end + 1;
        }
        return f;
    }();
    return s_fixtures;
}

inline std::string Hex(SIG::CDataValue const* p, char const* szSeparator = "")
{
    if (!p || !p->GetData())
        return "(null)";
    static char const kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint64_t i = 0; i < p->GetSize(); ++i) {
        if (i)
            out += szSeparator;
        out.push_back(kDigits[p->GetData()[i] >> 4]);
        out.push_back(kDigits[p->GetData()[i] & 15]);
    }
    return out;
}

} // namespace sigcert_test
