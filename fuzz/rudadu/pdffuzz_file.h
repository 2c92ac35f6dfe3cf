// The small files the PDF fuzz targets open around their fuzzed input: stream objects
// and a classic file with a cross-reference table.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pdffuzz {

// A stream object of the dictionary entries and the data, its length filled in.
inline std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The objects numbered from 1, object 1 the catalog, after the header (the version line
// and any comment lines); the trailer entries after /Root, if any, start with a space.
inline std::string MakeFile(std::vector<std::string> const& objects, std::string const& header,
                            std::string const& trailerExtra)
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
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The objects numbered from 1, object 1 the catalog.
inline std::string MakeFile(std::vector<std::string> const& objects, char const* szVersion)
{
    return MakeFile(objects, std::string("%PDF-") + szVersion + "\n", "");
}

} // namespace pdffuzz
