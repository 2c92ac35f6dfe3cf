// Helpers of the tree, outline, destination, optional-content and document-part tests:
// the fixtures of pdftrees_fixtures.py and the Ghostscript pdfmark file, made once per
// program, documents opened over them, and small object builders.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdftreetest {

using pdfdoctest::ReadStream;
using pdfdoctest::Status;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("trees");
    return dir + "/" + name;
}

// The folder of the script's fixtures, made once.
inline std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("treefixtures");
        std::string out;
        int const status = Status("/usr/bin/python3 " +
                                      ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/document/pdftrees_fixtures.py") + " " +
                                      ShellQuote(d),
                                  &out);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

inline std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The PDF Ghostscript makes from the pdfmark PostScript of the fixture script (outlines,
// named destinations, a page label); empty when Ghostscript is missing or fails.
inline std::string const& PdfmarkFile()
{
    static std::string const path = []() -> std::string {
        if (!vorlex_test::HaveTool("gs"))
            return std::string();
        std::string const dir = vorlex_test::NewScratchFolder("pdfmark");
        std::string out;
        if (Status("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/document/pdftrees_fixtures.py") +
                       " --pdfmark " + ShellQuote(dir),
                   &out) != 0)
            return std::string();
        std::string const pdf = dir + "/marks.pdf";
        if (Status("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o " + ShellQuote(pdf) + " " +
                       ShellQuote(dir + "/marks.ps"),
                   &out) != 0)
            return std::string();
        return pdf;
    }();
    return path;
}

inline bool Open(PDF::CDocument& document, std::string const& path)
{
    return document.Open(ReadStream(path).get(), PDF::CTextString(), false);
}

inline bool OpenBytes(PDF::CDocument& document, std::string const& name, std::string const& bytes)
{
    std::string const path = Scratch(name);
    vorlex_test::WriteFile(path, bytes);
    return Open(document, path);
}

using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;

inline PDF::CString Key(std::string const& bytes)
{
    PDF::CString s;
    s.Copy(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    return s;
}

inline std::string Text(PDF::CObjectPtr const& p)
{
    return std::string(p->GetStringValue().ToStringView());
}

// The indirect object n of the document's file.
inline PDF::CObjectPtr Object(PDF::CDocument& document, int n)
{
    return document.GetFile()->GetObject(n, 0);
}

} // namespace pdftreetest
