// Helpers of the renderer's colour tests: documents opened over small files of object
// texts (object 1 the catalog, the caller's objects from number 2), whose colour spaces the
// tests convert between.
#pragma once

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <cstdio>
#include <string>
#include <vector>

namespace rentest {

inline std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The objects as a file after the header, object 1 the root.
inline std::string MakePdf(std::vector<std::string> const& objects,
                           std::string const& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
{
    std::string out = header;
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
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A document over the objects; pCMS (taken over, may be null) replaces its module before
// any colour space is made.
class CObjects {
public:
    explicit CObjects(std::vector<std::string> const& objects, DOC::CCMS* pCMS = nullptr)
    {
        m_path = vorlex_test::ScratchPath("ren-objects-" + std::to_string(++s_nFiles) + ".pdf");
        std::vector<std::string> all = objects;
        all.insert(all.begin(), "<< /Type /Catalog >>");
        vorlex_test::WriteFile(m_path, MakePdf(all));
        if (pCMS)
            m_document.SetCMS(pCMS);
        PDF::CByteStreamPtr pStream(new RUV::CFileStream(m_path.c_str(), RUV::CFileStream::eRead));
        m_bOpen = m_document.Open(pStream.get(), PDF::CTextString(), false);
    }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    PDF::CObjectPtr Object(int n) { return m_document.GetFile()->GetObject(n, 0); }
    PDF::CColorSpace* Space(int n) { return PDF::CColorSpace::Create(&m_document, Object(n)); }
    PDF::CColorSpace* Device(int iType) { return m_document.CreateColorSpace(iType); }

    vorlex_test::CRecordingHandler m_handler;

private:
    static inline int s_nFiles = 0;
    PDF::CDocument m_document{&m_handler};
    std::string m_path;
    bool m_bOpen = false;
};

} // namespace rentest
