// Helpers of the function and colour-space tests: documents opened over files of object
// texts (streams with their lengths), the pixels of renderings by mutool and Ghostscript
// read back from PNM files.
#pragma once

#include "pdfdoc_testutil.h"

#include <rudadu/document/pdfdoc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pdfcolortest {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The text of a stream object: the dictionary's entries, its Length and the data.
inline std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document opened over a file whose object 1 is a catalog with the entries and the
// caller's objects follow from number 2; Object(n) gives object n.
class CObjects {
public:
    explicit CObjects(std::vector<std::string> const& objects, std::string const& catalog = "",
                      std::string const& version = "1.7")
    {
        m_path = vorlex_test::ScratchPath("objects-" + std::to_string(++s_nFiles) + ".pdf");
        std::vector<std::string> all = objects;
        all.insert(all.begin(), "<< /Type /Catalog " + catalog + " >>");
        vorlex_test::WriteFile(m_path, pdfdoctest::MakePdf(all, version));
        m_bOpen = m_document.Open(pdfdoctest::ReadStream(m_path).get(), PDF::CTextString(), false);
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    PDF::CObjectPtr Object(int n) { return m_document.GetFile()->GetObject(n, 0); }
    std::string const& Path() const { return m_path; }
    vorlex_test::CRecordingHandler m_handler;

private:
    static inline int s_nFiles = 0;
    PDF::CDocument m_document{&m_handler};
    std::string m_path;
    bool m_bOpen = false;
};

// An 8-bit image read from a binary PNM (P5 gray, P6 RGB) or PAM file.
struct CImage {
    int nWidth = 0;
    int nHeight = 0;
    int nChannels = 0;
    std::vector<unsigned char> pixels;

    unsigned char const* At(int x, int y) const
    {
        return pixels.data() + (static_cast<size_t>(y) * nWidth + x) * nChannels;
    }
    bool Empty() const { return pixels.empty(); }
};

inline CImage ReadPnm(std::string const& path)
{
    CImage image;
    std::string const bytes = vorlex_test::ReadFile(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else {
                break;
            }
        }
        size_t const start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    std::string const magic = token();
    if (magic == "P5" || magic == "P6") {
        image.nChannels = magic == "P5" ? 1 : 3;
        image.nWidth = std::stoi(token());
        image.nHeight = std::stoi(token());
        if (std::stoi(token()) != 255)
            return CImage();
        ++at;
    } else if (magic == "P7") {
        for (std::string t = token(); !t.empty() && t != "ENDHDR"; t = token()) {
            if (t == "WIDTH")
                image.nWidth = std::stoi(token());
            else if (t == "HEIGHT")
                image.nHeight = std::stoi(token());
            else if (t == "DEPTH")
                image.nChannels = std::stoi(token());
            else if (t == "MAXVAL" && std::stoi(token()) != 255)
                return CImage();
        }
        ++at;
    } else {
        return CImage();
    }
    size_t const n = static_cast<size_t>(image.nWidth) * image.nHeight * image.nChannels;
    if (bytes.size() < at + n)
        return CImage();
    image.pixels.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
    return image;
}

// Page 1 rendered by mutool in RGB at the resolution; empty when mutool failed.
inline CImage RenderMutool(std::string const& pdf, int nDpi = 72, std::string const& extra = "")
{
    std::string const out = pdf + ".mu.pnm";
    std::remove(out.c_str());
    RunCommand("mutool draw -q -c rgb -r " + std::to_string(nDpi) + " " + extra + " -o " + ShellQuote(out) + " " +
               ShellQuote(pdf) + " 1 2>&1");
    return ReadPnm(out);
}

// Page 1 rendered by Ghostscript (ppmraw) with relative colorimetric rendering and
// black-point compensation, and the extra options (profiles); empty when it failed.
inline CImage RenderGhostscript(std::string const& pdf, int nDpi = 72, std::string const& extra = "")
{
    std::string const out = pdf + ".gs.ppm";
    std::remove(out.c_str());
    RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -dRenderIntent=1 -dBlackPtComp=1 -r" +
               std::to_string(nDpi) + " " + extra + " -o " + ShellQuote(out) + " " + ShellQuote(pdf) + " 2>&1");
    return ReadPnm(out);
}

} // namespace pdfcolortest
