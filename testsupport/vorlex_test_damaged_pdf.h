// Small one-page files whose cross-reference data is damaged in a way the reader repairs,
// for the tests of updates written to such files (the file store's and the signer's).
#pragma once

#include <string>
#include <vector>

namespace vorlex_test {

enum class TDamage {
    // The trailer dictionary runs into a string that never closes: no section can be read
    // and the whole file is scanned.
    eOpenTrailer,
    // The section is not where startxref says: the whole file is scanned.
    eLostSection,
    // The table is read, but one entry points into another object and the trailer's Prev
    // leads past the end: the table is kept and the misplaced object found by the scan.
    eMisplacedEntry,
    // A sound section without "%%EOF" after it.
    eNoRevisionEnd,
};

// The page's content, object 4.
inline char const* DamagedPdfContent()
{
    return "0 0 1 rg 10 10 50 50 re f";
}

// bSigned: the form says the file is signed (SigFlags 3, so it is updated incrementally)
// and a binary comment follows the header.
inline std::string DamagedPdf(TDamage damage, bool bSigned = false)
{
    std::string const content = DamagedPdfContent();
    std::vector<std::string> const objects = {
        bSigned ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /SigFlags 3 >> >>"
                : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        bSigned ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>"
                : "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = bSigned ? "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    if (damage == TDamage::eMisplacedEntry)
        offsets[3] = offsets[2] + 3;
    size_t const xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f\r\n";
    for (size_t const offset : offsets) {
        std::string const digits = std::to_string(offset);
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n\r\n";
    }
    if (damage == TDamage::eOpenTrailer)
        pdf += "trailer\n<< /Size 5 /Root 1 0 R /ID [(open";
    else if (damage == TDamage::eMisplacedEntry)
        pdf += "trailer\n<< /Size 5 /Root 1 0 R /Prev 999999 >>";
    else
        pdf += "trailer\n<< /Size 5 /Root 1 0 R >>";
    pdf += "\nstartxref\n" + std::to_string(damage == TDamage::eLostSection ? xref + 7 : xref) + "\n";
    if (damage != TDamage::eNoRevisionEnd)
        pdf += "%%EOF\n";
    return pdf;
}

} // namespace vorlex_test
