// Helpers of the document tests: small PDF files written from object texts, documents
// opened over files and created on memory or file streams, a stream whose writes can be
// made to fail, and the peers (qpdf, pdfinfo, mutool) run on written files.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdfdoctest {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// Direct objects, written the way PDF writes them.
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

inline PDF::CObjectPtr Dict(std::vector<std::pair<char const*, PDF::CObjectPtr>> const& entries)
{
    PDF::CObjectPtr p(new PDF::CDictionaryObject());
    for (auto const& e : entries)
        p->AddEntry(e.first, e.second);
    return p;
}

// A classic file of the objects (numbered from 1) with a trailer naming object 1 as
// the catalog and the extra trailer entries.
inline std::string MakePdf(std::vector<std::string> const& objects, std::string const& version = "1.4",
                           std::string const& trailerExtra = "")
{
    std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A one-page file whose catalog has the extra entries; object 4 is free for the caller's
// use through extra objects (numbered from 4).
inline std::string OnePagePdf(std::string const& catalogExtra = "", std::vector<std::string> const& extra = {},
                              std::string const& version = "1.4", std::string const& trailerExtra = "")
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return MakePdf(objects, version, trailerExtra);
}

inline PDF::CByteStreamPtr ReadStream(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

inline PDF::CByteStreamPtr ReadWriteStream(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
}

inline PDF::CByteStreamPtr NewFileStream(std::string const& path)
{
    std::remove(path.c_str());
    vorlex_test::WriteFile(path, "");
    return ReadWriteStream(path);
}

// A memory stream whose writes fail while m_bFail is set.
class CFailingStream : public RUV::CMemoryStream {
public:
    bool m_bFail = false;

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        return m_bFail ? 0 : RUV::CMemoryStream::OnWrite(pBuffer, nCount);
    }
};

inline std::string Bytes(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->Seek(0);
    if (!s.empty())
        pStream->ReadAll(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// Adds one page below the root of a created document (the page layer does this for
// callers; the tests only need a file that viewers accept).
inline void AddPage(PDF::CDocument& document)
{
    PDF::CFile* pFile = document.GetFile();
    PDF::CObjectPtr const pRoot = document.GetCatalog()->GetEntry("Pages");
    PDF::CObjectPtr const pPage = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pPage->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Page")));
    pPage->AddEntry("Parent", pRoot);
    PDF::CObjectPtr const pBox(new PDF::CArrayObject());
    for (int n : {0, 0, 612, 792})
        pBox->Add(PDF::CObjectPtr(new PDF::CIntegerObject(n)));
    pPage->AddEntry("MediaBox", pBox);
    pRoot->GetEntry("Kids")->Add(pPage);
    pRoot->AddEntry("Count", PDF::CObjectPtr(new PDF::CIntegerObject(pRoot->GetEntry("Count")->GetIntegerValue() + 1)));
}

// The exit status of a peer command (0 on success).
inline int Status(std::string const& command, std::string* pOutput = nullptr)
{
    int status = 0;
    std::string const out = RunCommand(command + " 2>&1", &status);
    if (pOutput)
        *pOutput = out;
    return status;
}

// Makes a one-page PDF/A file of the part with Ghostscript (from a PostScript page
// written beside it); the exit status, Ghostscript's output in *pOutput.
inline int GhostscriptPDFA(std::string const& path, int nPart, std::string* pOutput)
{
    std::string const ps = path + ".ps";
    vorlex_test::WriteFile(ps, "%!PS\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (PDF/A) show showpage\n");
    return Status("gs -q -dNOPAUSE -dBATCH -dPDFA=" + std::to_string(nPart) +
                      " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB -sDEVICE=pdfwrite -o " +
                      ShellQuote(path) + " " + ShellQuote(ps),
                  pOutput);
}

// The value after "Key = " or "Key: " on the first line starting with the key.
inline std::string Field(std::string const& text, std::string const& key)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t const end = text.find('\n', at);
        std::string const line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, key.size(), key) == 0) {
            std::string rest = line.substr(key.size());
            size_t const start = rest.find_first_not_of(" =:\t");
            return start == std::string::npos ? std::string() : rest.substr(start);
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return std::string();
}

} // namespace pdfdoctest
