// A document opened once from a fuzz target's own small file, with its first page; the
// handler sees every report the opening and the target's parses make.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace pdffuzz {

template <class THandler>
struct COpenedPage {
    // The file's bytes stay with the document, which reads them as it needs them.
    std::string bytes;
    THandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;

    explicit COpenedPage(std::string file) : bytes(std::move(file))
    {
        PDF::CByteStreamPtr const p(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        if (!document.Open(p.get(), PDF::CTextString(), false))
            std::abort();
        page = document.GetPage(1);
    }
};

} // namespace pdffuzz
