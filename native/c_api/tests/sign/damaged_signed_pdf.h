// Small inputs whose form says they are signed (SigFlags 3, so they are updated
// incrementally) and whose cross-reference data is damaged in a way the reader repairs:
// the signing tests of the engine and of the C API sign them.
#pragma once

#include <string>
#include <vector>

namespace damaged_signed_pdf {

enum class TDamage {
    // The trailer dictionary runs into a string that never closes: no section can be
    // read and the whole file is scanned.
    eOpenTrailer,
    // The table is read, but one entry points into another object and the trailer's Prev
    // leads past the end: the table is kept and the misplaced object found by the scan.
    eMisplacedEntry,
};

inline char const* Content()
{
    return "0 0 1 rg 10 10 50 50 re f";
}

inline std::string Make(TDamage damage)
{
    std::string const content = Content();
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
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
    else
        pdf += "trailer\n<< /Size 5 /Root 1 0 R /Prev 999999 >>";
    pdf += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace damaged_signed_pdf
