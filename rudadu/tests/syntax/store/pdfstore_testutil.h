// Helpers of the storing, copying and traversing tests, besides the shared tools and
// recording handler: files over memory, a small document built in a file, and the peers
// run on written files.
#pragma once

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdfstoretest {

using vorlex_test::CRecordingHandler;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// A path below PDFTMPDIR (the test main gives every program its own).
inline std::string TempPath(std::string const& name)
{
    return vorlex_test::ScratchPath(name);
}

// Also keeps a copy in the folder VORLEX_KEEP_OUTPUT names, to look at what a failing
// test wrote.
inline void WriteFile(std::string const& path, std::string const& bytes)
{
    vorlex_test::WriteFile(path, bytes);
    if (char const* szKeep = std::getenv("VORLEX_KEEP_OUTPUT"))
        vorlex_test::WriteFile(std::string(szKeep) + "/" + path.substr(path.rfind('/') + 1), bytes);
}

// Everything a stream holds from its start (read through a duplicate where there is one,
// so the stream's own position stays).
inline std::string StreamBytes(RUV::IBasicStream<unsigned char>* pStream)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pDuplicate(pStream->Duplicate());
    RUV::IBasicStream<unsigned char>* pReader = pDuplicate.get() ? pDuplicate.get() : pStream;
    pReader->Reset();
    std::string s;
    unsigned char buffer[8192];
    for (;;) {
        uint64_t const n = pReader->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        s.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return s;
}

// Writes everything a stream holds to a file below PDFTMPDIR and returns its path.
inline std::string SaveBytes(RUV::IBasicStream<unsigned char>* pStream, std::string const& name)
{
    std::string const path = TempPath(name);
    WriteFile(path, StreamBytes(pStream));
    return path;
}

inline RUV::CObjectPtr<RUV::CMemoryStream> Memory(std::string const& bytes = std::string())
{
    if (bytes.empty())
        return RUV::CObjectPtr<RUV::CMemoryStream>(new RUV::CMemoryStream());
    return RUV::CObjectPtr<RUV::CMemoryStream>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// qpdf --check on a file: its exit status (0 only without warnings) and its output.
inline int QpdfCheck(std::string const& path, std::string* pOutput = nullptr, std::string const& password = "")
{
    int status = 0;
    std::string const options = password.empty() ? "" : "--password=" + ShellQuote(password) + " ";
    std::string const out = RunCommand("qpdf --check " + options + ShellQuote(path) + " 2>&1", &status);
    if (pOutput)
        *pOutput = out;
    return status;
}

// The peer script beside the tests.
inline std::string Peer(std::string const& arguments, int* pStatus = nullptr)
{
    std::string const script = ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/syntax/store/pdffilestore_peer.py");
    return RunCommand("python3 " + script + " " + arguments + " 2>&1", pStatus);
}

// Runs a command and gives its exit status (output dropped).
inline int Status(std::string const& command)
{
    int status = 0;
    RunCommand(command + " >/dev/null 2>&1", &status);
    return status;
}

inline PDF::CObjectPtr Int(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

inline PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

inline PDF::CObjectPtr Str(std::string const& bytes)
{
    return PDF::CObjectPtr(
        new PDF::CStringObject(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<int>(bytes.size())));
}

inline PDF::CObjectPtr Array(std::vector<PDF::CObjectPtr> const& elements)
{
    PDF::CObjectPtr p(new PDF::CArrayObject());
    for (auto const& e : elements)
        p->Add(e);
    return p;
}

// Stream data held in memory.
inline PDF::CObjectPtr MemoryStreamData(std::string const& bytes)
{
    return PDF::CObjectPtr(
        new PDF::CStreamObject(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()))));
}

// A document of nPages pages in the file: catalog, page tree, pages sharing one font,
// each with a Flate-encoded content stream, and an Info dictionary. The catalog and the
// Info dictionary become the file's.
struct CDocument {
    PDF::CObjectPtr catalog;
    PDF::CObjectPtr pages;
    PDF::CObjectPtr font;
    PDF::CObjectPtr info;
    std::vector<PDF::CObjectPtr> pageObjects;
    std::vector<PDF::CObjectPtr> contents;
};

inline CDocument MakeDocument(PDF::CFile& file, int nPages, PDF::TObjStmCategory category = 0)
{
    CDocument d;
    d.catalog = file.CreateObject(0, 0, category);
    d.pages = file.CreateObject(0, 0, category);
    d.font = file.CreateObject(0, 0, category);
    d.info = file.CreateObject(0, 0, category);
    d.catalog->AddEntry("Type", Name("Catalog"));
    d.catalog->AddEntry("Pages", d.pages);
    d.font->AddEntry("Type", Name("Font"));
    d.font->AddEntry("Subtype", Name("Type1"));
    d.font->AddEntry("BaseFont", Name("Helvetica"));
    d.info->AddEntry("Title", Str("A test (document)"));
    d.info->AddEntry("Producer", Str("storing tests"));
    PDF::CObjectPtr kids(new PDF::CArrayObject());
    for (int i = 0; i < nPages; ++i) {
        PDF::CObjectPtr page = file.CreateObject(0, 0, category);
        PDF::CObjectPtr content = file.CreateObject(0, 0, category);
        std::string text = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
        content->Encode(new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())), "FlateDecode",
                        PDF::CObjectPtr());
        page->AddEntry("Type", Name("Page"));
        page->AddEntry("Parent", d.pages);
        page->AddEntry("MediaBox", Array({Int(0), Int(0), Int(612), Int(792)}));
        PDF::CObjectPtr fonts(new PDF::CDictionaryObject());
        fonts->AddEntry("F1", d.font);
        PDF::CObjectPtr resources(new PDF::CDictionaryObject());
        resources->AddEntry("Font", fonts);
        page->AddEntry("Resources", resources);
        page->AddEntry("Contents", content);
        kids->Add(page);
        d.pageObjects.push_back(page);
        d.contents.push_back(content);
    }
    d.pages->AddEntry("Type", Name("Pages"));
    d.pages->AddEntry("Kids", kids);
    d.pages->AddEntry("Count", Int(nPages));
    file.SetRootObject(d.catalog);
    file.SetInfoObject(d.info);
    return d;
}

// The text qpdf reads from page i (1-based) of a file, through pdftotext.
inline std::string PageText(std::string const& path, int nPage, std::string const& password = "")
{
    std::string const pw = password.empty() ? "" : "-upw " + ShellQuote(password) + " ";
    return RunCommand("pdftotext -q " + pw + "-f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " " +
                      ShellQuote(path) + " - 2>/dev/null");
}

} // namespace pdfstoretest
