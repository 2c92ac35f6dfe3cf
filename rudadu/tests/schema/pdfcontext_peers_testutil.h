// The fixtures of the schema's peer tests over forms, signatures and structure (made once
// per program by pdfcontext_forms_fixtures.py) and what the peers list of them
// (pdfcontext_forms_peers.py), with the typed walk of a fixture.
#pragma once

#include "schema/pdfcontext_walk_testutil.h"

#include <gtest/gtest.h>

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace schematest {

inline std::string ScriptPath(char const* szName)
{
    return vorlex_test::SourceRoot() + "/rudadu/tests/schema/" + szName;
}

// The folder of the fixtures, or "" with the reason in *pWhy when they cannot be made.
inline std::string const& PeerFixtures(std::string* pWhy)
{
    static std::string s_why;
    static std::string const s_dir = [] {
        std::string const dir = vorlex_test::NewScratchFolder("schema-forms");
        int nStatus = 0;
        std::string const out = vorlex_test::RunCommand(
            vorlex_test::Python() + " " + vorlex_test::ShellQuote(ScriptPath("pdfcontext_forms_fixtures.py")) + " " +
                vorlex_test::ShellQuote(dir) + " 2>&1",
            &nStatus);
        if (nStatus != 0) {
            s_why = "the fixtures need pikepdf, reportlab and PyMuPDF under " + vorlex_test::Python() + ": " +
                    out.substr(0, 400);
            return std::string();
        }
        return dir;
    }();
    if (pWhy)
        *pWhy = s_why;
    return s_dir;
}

// A larger tagged file of the fixture script, made on first use.
inline std::string BigTagged(std::string const& dir, int nPages)
{
    std::string const sub = dir + "/big-" + std::to_string(nPages);
    std::string const path = sub + "/big-tagged.pdf";
    if (vorlex_test::ReadFile(path).empty())
        vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                vorlex_test::ShellQuote(ScriptPath("pdfcontext_forms_fixtures.py")) + " " +
                                vorlex_test::ShellQuote(sub) + " " + std::to_string(nPages) + " 2>&1");
    return path;
}

// One line of a peer's listing: the kind and the rest.
using TPeerItems = std::vector<std::pair<std::string, std::string>>;

// What the peer lists of the file (acroform: qpdf; pdfsig; struct: pdfinfo -struct).
inline TPeerItems PeerList(char const* szWhat, std::string const& path)
{
    std::string const out = vorlex_test::RunCommand(
        vorlex_test::Python() + " " + vorlex_test::ShellQuote(ScriptPath("pdfcontext_forms_peers.py")) + " " + szWhat +
        " " + vorlex_test::ShellQuote(path));
    TPeerItems items;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto const space = line.find(' ');
        if (space != std::string::npos)
            items.emplace_back(line.substr(0, space), line.substr(space + 1));
    }
    return items;
}

// The text of a string entry of an object of the file ("" when there is none).
inline std::string EntryText(schemawalk::CWalkFile& file, int nObj, char const* szKey)
{
    PDF::CObjectPtr const pObject = file.File().GetObject(nObj, 0);
    PDF::CObjectPtr const pValue = pObject->GetEntry(szKey);
    if (pValue->IsName())
        return pValue->GetName();
    return std::string(pValue->GetStringValue().ToStringView());
}

} // namespace schematest
