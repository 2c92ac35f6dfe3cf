// A PDF file made of numbered objects with a correct classic cross-reference table, the
// form most tests build their inputs in.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vorlex_test {

// Object i + 1 is objects[i] and object 1 the catalog; the trailer's other entries follow
// /Size and /Root.
inline std::string PdfOfObjects(std::vector<std::string> const& objects, std::string const& trailer = std::string(),
                                std::string const& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
{
    std::string pdf = header;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer + ">>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace vorlex_test
