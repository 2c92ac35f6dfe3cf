// An object of a written file as pikepdf reads it, with the kinds of its values
// (pdfcreator_pike.py): the second reader beside qpdf for the creator's dictionaries.
#pragma once

#include <vorlex_test_tools.h>

#include <string>

namespace pdfcreatortest {

// Object n, or the value at the keys below it ("/A /B"), as pdfcreator_pike.py prints it.
inline std::string Pike(std::string const& path, int n, std::string const& keys = std::string())
{
    std::string out = vorlex_test::RunCommand("/usr/bin/python3 " +
                                              vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_pike.py") +
                                              " " + vorlex_test::ShellQuote(path) + " " + std::to_string(n) + " " + keys +
                                              " 2>&1");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace pdfcreatortest
