// The main-header description that opj_dump -i prints, parsed for comparison.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace jp2_test {

// Turns the text opj_dump prints into plain numbers that a test can compare field by field. The
// text is read once, line by line, and two pieces of state decide where a value goes: the section
// being read and the component block opened last. The image section and the default-tile section
// each have their own component blocks, and both fill the same entry, matched by index. Anything
// the text does not mention keeps its zero, so an absent value and a printed 0 look alike.
struct OpjComponent {
    int64_t dx = 0, dy = 0, prec = 0, sgnd = 0;
    // The code-block sizes hold the exponent when the text gives a power: cblkw=2^6 is kept as 6,
    // not 64.
    int64_t csty = 0, numresolutions = 0, cblkw = 0, cblkh = 0, cblksty = 0, qmfbid = 0;
    int64_t qntsty = 0, numgbits = 0, roishift = 0;
    std::vector<std::pair<int64_t, int64_t>> precincts;  // (w, h) exponents
    std::vector<std::pair<int64_t, int64_t>> steps;      // (mantissa, exponent)
};

struct OpjMarker {
    uint64_t type = 0, pos = 0, len = 0;
};

struct OpjDump {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, numcomps = 0;
    int64_t tx0 = 0, ty0 = 0, tdx = 0, tdy = 0, tw = 0, th = 0;
    // tile_csty is the csty printed before the first component block of the default tile; each
    // component keeps its own csty.
    int64_t tile_csty = 0, prg = 0, numlayers = 0, mct = 0;
    int64_t main_start = 0, main_end = 0;
    std::vector<OpjComponent> components;
    std::vector<OpjMarker> markers;
};

inline int64_t OpjNumber(std::string const& text)
{
    // Base 0 lets the prefix choose the radix, so 0xff4f gives 65359 and 15 gives 15. Leading
    // blanks are skipped, reading stops at the first character that does not fit, and text without
    // a number gives 0.
    return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 0));
}

inline std::vector<std::pair<int64_t, int64_t>> OpjPairs(std::string const& line)
{
    std::vector<std::pair<int64_t, int64_t>> out;
    // Only digits with an optional minus match, without blanks inside the parentheses, so a label
    // such as (m,e) yields no pair.
    std::regex const pair(R"(\((-?\d+),(-?\d+)\))");
    for (std::sregex_iterator i(line.begin(), line.end(), pair), end; i != end; ++i)
        out.emplace_back(OpjNumber((*i)[1]), OpjNumber((*i)[2]));
    return out;
}

inline OpjDump ParseOpjDump(std::string const& text)
{
    OpjDump d;
    std::istringstream in(text);
    std::string line;
    enum { None, Image, Tile } section = None;
    OpjComponent* comp = nullptr;
    // The order of the alternatives matters: with the plain decimal first, 2^6 would match as 2
    // and 0x1f as 0. The key takes the whole word, so tx0 is never mistaken for x0.
    std::regex const kv(R"((\w+)=(2\^\d+|0x[0-9a-fA-F]+|-?\d+))");
    std::regex const image_comp(R"(^\s*component (\d+) \{)");
    // The blank after comp keeps this from matching the image section's "component" lines.
    std::regex const tile_comp(R"(^\s*comp (\d+) \{)");
    std::regex const marker(R"(type=(0x[0-9a-f]+), pos=(\d+), len=(\d+))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.find("Image info") != std::string::npos) {
            section = Image;
            continue;
        }
        if (line.find("default tile") != std::string::npos) {
            section = Tile;
            comp = nullptr;
            continue;
        }
        if (std::regex_search(line, m, image_comp)) {
            std::size_t const c = static_cast<std::size_t>(OpjNumber(m[1]));
            if (d.components.size() <= c)
                d.components.resize(c + 1);
            // Taken only after the resize, which may move the elements and leave an earlier
            // pointer dangling. Index 2 on an empty list makes three entries, the first two all
            // zero.
            comp = &d.components[c];
            continue;
        }
        if (std::regex_search(line, m, tile_comp)) {
            std::size_t const c = static_cast<std::size_t>(OpjNumber(m[1]));
            if (d.components.size() <= c)
                d.components.resize(c + 1);
            comp = &d.components[c];
            continue;
        }
        if (std::regex_search(line, m, marker)) {
            d.markers.push_back({static_cast<uint64_t>(OpjNumber(m[1])), static_cast<uint64_t>(OpjNumber(m[2])),
                                 static_cast<uint64_t>(OpjNumber(m[3]))});
            continue;
        }
        if (line.find("preccintsize") != std::string::npos && comp) {
            // Cutting at the equals sign leaves just the list: "=(15,15)(14,14)" gives two pairs,
            // in printed order.
            comp->precincts = OpjPairs(line.substr(line.find('=') + 1));
            continue;
        }
        if (line.find("stepsizes") != std::string::npos && comp) {
            comp->steps = OpjPairs(line.substr(line.find('=') + 1));
            continue;
        }
        if (line.find("Main header start position") != std::string::npos) {
            d.main_start = OpjNumber(line.substr(line.find('=') + 1));
            continue;
        }
        if (line.find("Main header end position") != std::string::npos) {
            d.main_end = OpjNumber(line.substr(line.find('=') + 1));
            continue;
        }
        for (std::sregex_iterator i(line.begin(), line.end(), kv), end; i != end; ++i) {
            std::string const key = (*i)[1];
            std::string value = (*i)[2];
            // For a power of two only the exponent is converted: "2^10" loses its first two
            // characters and gives 10.
            int64_t const v = value.rfind("2^", 0) == 0 ? OpjNumber(value.substr(2)) : OpjNumber(value);
            // A closing brace does not clear comp, so the image's own values are picked up only
            // ahead of its first component block.
            if (section == Image && !comp) {
                if (key == "x0") d.x0 = v;
                else if (key == "y0") d.y0 = v;
                else if (key == "x1") d.x1 = v;
                else if (key == "y1") d.y1 = v;
                else if (key == "numcomps") d.numcomps = v;
            } else if (section == Image && comp) {
                if (key == "dx") comp->dx = v;
                else if (key == "dy") comp->dy = v;
                else if (key == "prec") comp->prec = v;
                else if (key == "sgnd") comp->sgnd = v;
            } else if (section == Tile && comp) {
                if (key == "csty") comp->csty = v;
                else if (key == "numresolutions") comp->numresolutions = v;
                else if (key == "cblkw") comp->cblkw = v;
                else if (key == "cblkh") comp->cblkh = v;
                else if (key == "cblksty") comp->cblksty = v;
                else if (key == "qmfbid") comp->qmfbid = v;
                else if (key == "qntsty") comp->qntsty = v;
                else if (key == "numgbits") comp->numgbits = v;
                else if (key == "roishift") comp->roishift = v;
            } else if (section == Tile) {
                // Reached only while no component block has been opened since "default tile",
                // which is what tells this csty from a component's.
                if (key == "csty") d.tile_csty = v;
                else if (key == "prg") d.prg = v;
                else if (key == "numlayers") d.numlayers = v;
                else if (key == "mct") d.mct = v;
            } else {
                // Outside both sections come the tile grid values, printed between the codestream
                // heading and the default tile.
                if (key == "tx0") d.tx0 = v;
                else if (key == "ty0") d.ty0 = v;
                else if (key == "tdx") d.tdx = v;
                else if (key == "tdy") d.tdy = v;
                else if (key == "tw") d.tw = v;
                else if (key == "th") d.th = v;
            }
        }
        if (line.find("Codestream info from main header") != std::string::npos) {
            section = None;
            comp = nullptr;
        }
        // Only a brace at the very start of the line, with nothing after it, ends the image
        // section; the indented braces that close components do not.
        if (section == Image && line == "}")
            section = None;
    }
    return d;
}

} // namespace jp2_test
