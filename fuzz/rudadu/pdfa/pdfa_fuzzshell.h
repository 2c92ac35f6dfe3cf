// What the validator fuzz targets share: the header and trailer of their small sound
// documents, the bytes as an input stream, and the check that the verdict agrees with
// what the validator recorded.
#pragma once

#include <rudadu/pdfa/pdfvalidator.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"

#include <string>
#include <vector>

namespace pdfafuzz {

// A PDF/A file: the binary comment after the version line, and a file identifier.
inline std::string MakeShell(std::vector<std::string> const& objects, char const* szHeader,
                             std::string const& trailerExtra = "")
{
    return pdffuzz::MakeFile(
        objects, std::string(szHeader) + "%\xE2\xE3\xCF\xD3\n",
        trailerExtra + " /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

inline PDF::CByteStreamPtr InputOf(std::string const& bytes)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                      static_cast<unsigned long>(bytes.size())));
}

// An error outside group 0x0342 makes the document non-conforming; true when the
// validator's closing verdict was recorded.
inline bool CheckRecords(PDF::CValidator& validator)
{
    bool bVerdict = false;
    bool bError = false;
    for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
        TPDFErrorCode const code = validator.GetObserver().GetError(i)->m_code;
        bVerdict |= code == 0x83410612u;
        bError |= (code & 0x80000000u) != 0 && ((code >> 16) & 0x7FFFu) != 0x0342u;
    }
    pdffuzz::Check(!bError || !validator.IsConforming());
    return bVerdict;
}

} // namespace pdfafuzz
