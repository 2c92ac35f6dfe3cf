// A font from arbitrary bytes, validated under PDF/A-1b, 2b, 2u and 3a (strict mode in
// the last): the input is cut at the first two lines "%%" into the entries of a font
// dictionary, the entries of its descriptor and its font file. The descriptor part ends
// with the key of the font file ("/FontFile", "/FontFile2" or "/FontFile3"; without one
// "/FontFile2" is added); a font file starting with "<<" takes the entries up to the
// first line end for its stream dictionary. The font shows one line of text on a page
// and is named by the page's resources.
#include "pdfa_fontfuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    std::string parts[3];
    std::size_t nStart = 0;
    for (int i = 0; i < 2; ++i) {
        std::size_t const n = bytes.find("\n%%\n", nStart);
        if (n == std::string::npos) {
            parts[i] = bytes.substr(nStart);
            nStart = bytes.size();
            break;
        }
        parts[i] = bytes.substr(nStart, n - nStart);
        nStart = n + 4;
    }
    if (nStart < bytes.size())
        parts[2] = bytes.substr(nStart);
    auto endsWith = [](std::string const& s, std::string const& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    if (!endsWith(parts[1], "/FontFile") && !endsWith(parts[1], "/FontFile2") && !endsWith(parts[1], "/FontFile3"))
        parts[1] += " /FontFile2";
    std::string streamDict;
    if (parts[2].compare(0, 2, "<<") == 0) {
        std::size_t const n = parts[2].find('\n');
        streamDict = parts[2].substr(2, n == std::string::npos ? std::string::npos : n - 2);
        if (std::size_t const e = streamDict.rfind(">>"); e != std::string::npos)
            streamDict.resize(e);
        parts[2] = n == std::string::npos ? std::string() : parts[2].substr(n + 1);
    }
    std::string const content = "BT /F1 12 Tf 10 10 Td (Hello, world) Tj ET";
    std::string const file = pdfafuzz::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /TestFonts [4 0 R] /TestResources << /F1 4 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 7 0 R >>",
        "<< /Type /Font " + parts[0] + " /FontDescriptor 5 0 R >>",
        "<< /Type /FontDescriptor " + parts[1] + " 6 0 R >>",
        pdfafuzz::Stream(streamDict + " /Length1 " + std::to_string(parts[2].size()), parts[2]),
        pdfafuzz::Stream("", content),
    });
    pdfafuzz::Validate(file, 0x1401, false, false);
    pdfafuzz::Validate(file, 0x1701, false, true);
    pdfafuzz::Validate(file, 0x1702, false, false);
    pdfafuzz::Validate(file, 0x1713, true, false);
    return 0;
}
