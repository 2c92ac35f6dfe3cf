// What the annotation fuzz targets that read object texts share: a matrix of raw doubles,
// the texts cut from the input and the one-page file made of them, whose first objects
// are the page's annotations.
#pragma once

#include <duzuru/core/ruvgraphics.h>

#include "pdffuzz_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace annotfuzz {

// Six raw little-endian doubles from the input's byte at (NaN and infinities as they
// come), the identity's values where the input runs out; at moves past those read.
inline RUV::CTransformMatrix Matrix(uint8_t const* data, size_t size, size_t& at)
{
    double aMatrix[6] = {1, 0, 0, 1, 0, 0};
    for (double& d : aMatrix) {
        if (at + sizeof(double) > size)
            break;
        std::memcpy(&d, data + at, sizeof(double));
        at += sizeof(double);
    }
    return RUV::CTransformMatrix(aMatrix[0], aMatrix[1], aMatrix[2], aMatrix[3], aMatrix[4], aMatrix[5]);
}

// The object texts from the input's byte at, separated by zero bytes; at most nMax.
inline std::vector<std::string> Objects(uint8_t const* data, size_t size, size_t at, int nMax)
{
    std::vector<std::string> objects;
    while (at < size && static_cast<int>(objects.size()) < nMax) {
        uint8_t const* const pEnd = static_cast<uint8_t const*>(std::memchr(data + at, 0, size - at));
        size_t const end = pEnd ? static_cast<size_t>(pEnd - data) : size;
        objects.emplace_back(reinterpret_cast<char const*>(data + at), end - at);
        at = end + 1;
    }
    return objects;
}

// How many of the first objects are annotations (those naming "/Annot"); at most nMax.
inline int LeadingAnnots(std::vector<std::string> const& objects, int nMax)
{
    int nAnnots = 0;
    for (std::string const& object : objects)
        if (nAnnots < nMax && object.find("/Annot") != std::string::npos)
            ++nAnnots;
        else
            break;
    return nAnnots;
}

// A one-page file: catalog 1 (with the AcroForm nForm when there is one), pages 2, page 3
// whose Annots are the first nAnnots of the objects, which are numbered from 4.
inline std::string OnePageFile(std::vector<std::string> const& objects, int nAnnots, int nForm = 0)
{
    std::string annots;
    for (int i = 0; i < nAnnots; ++i)
        annots += std::to_string(4 + i) + " 0 R ";
    std::string const form = nForm > 0 ? " /AcroForm " + std::to_string(nForm) + " 0 R" : "";
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R" + form + " >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    return pdffuzz::MakeFile(all, "1.7");
}

} // namespace annotfuzz
