// JP2 fixtures made at test time: planar samples compressed by opj_compress, and box
// surgery on the result (a channel definition or colour box put into the JP2 header, a
// hand-made codestream of any size). Standard library only.
#pragma once

#include "vorlex_test_tools.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlex_test {

inline std::string Jp2Be(uint64_t v, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

inline std::string Jp2Box(std::string const& type, std::string const& payload)
{
    return Jp2Be(8 + payload.size(), 4) + type + payload;
}

// A channel definition box of (Cn, Typ, Asoc) entries.
inline std::string Jp2ChannelDefinitions(std::vector<std::array<int, 3>> const& entries)
{
    std::string d = Jp2Be(entries.size(), 2);
    for (auto const& e : entries)
        d += Jp2Be(uint64_t(e[0]), 2) + Jp2Be(uint64_t(e[1]), 2) + Jp2Be(uint64_t(e[2]), 2);
    return Jp2Box("cdef", d);
}

// The file with the boxes of the given types dropped from its JP2 header and the extra
// boxes appended there; the file unchanged when it has no header box.
inline std::string Jp2WithHeaderBoxes(std::string const& file, std::string const& extra,
                                      std::vector<std::string> const& drop = {})
{
    std::string out;
    for (uint64_t at = 0; at + 8 <= file.size();) {
        uint64_t length = uint64_t(uint8_t(file[at])) << 24 | uint64_t(uint8_t(file[at + 1])) << 16 |
                          uint64_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
        if (length == 0 || at + length > file.size())
            length = file.size() - at;
        if (length < 8)
            return file;
        std::string const type = file.substr(at + 4, 4);
        if (type != "jp2h") {
            out += file.substr(at, length);
        } else {
            std::string body;
            for (uint64_t p = at + 8; p + 8 <= at + length;) {
                uint64_t const l = uint64_t(uint8_t(file[p])) << 24 | uint64_t(uint8_t(file[p + 1])) << 16 |
                                   uint64_t(uint8_t(file[p + 2])) << 8 | uint8_t(file[p + 3]);
                if (l < 8 || p + l > at + length)
                    break;
                bool dropped = false;
                for (auto const& d : drop)
                    dropped = dropped || file.compare(p + 4, 4, d) == 0;
                if (!dropped)
                    body += file.substr(p, l);
                p += l;
            }
            out += Jp2Box("jp2h", body + extra);
        }
        at += length;
    }
    return out;
}

// A JP2 file of planar 8-bit samples (all of component 0, then component 1, ...) from
// opj_compress; empty when the tool is missing or fails.
inline std::string OpjCompressPlanes(std::string const& name, int width, int height, int components,
                                     std::vector<unsigned char> const& planes, std::string const& options = "")
{
    if (!HaveTool("opj_compress"))
        return {};
    std::string const base = ScratchPath(name);
    WriteFile(base + ".raw", std::string(planes.begin(), planes.end()));
    std::string const command = "opj_compress -i " + ShellQuote(base + ".raw") + " -o " + ShellQuote(base + ".jp2") +
                                " -F " + std::to_string(width) + "," + std::to_string(height) + "," +
                                std::to_string(components) + ",8,u -n 2 " + options + " >/dev/null 2>&1";
    int status = 0;
    RunCommand(command, &status);
    return status == 0 ? ReadFile(base + ".jp2") : std::string();
}

// opj_decompress's samples of a JP2 file as planes of 8-bit samples (all of output channel
// 0, then 1, ...), in the channel order it gives them after the channel definitions.
inline std::vector<unsigned char> OpjDecompressPlanes(std::string const& name, std::string const& file)
{
    if (!HaveTool("opj_decompress"))
        return {};
    std::string const base = ScratchPath(name);
    WriteFile(base + ".jp2", file);
    int status = 0;
    RunCommand("opj_decompress -i " + ShellQuote(base + ".jp2") + " -o " + ShellQuote(base + ".out.raw") +
                   " >/dev/null 2>&1",
               &status);
    std::string const raw = status == 0 ? ReadFile(base + ".out.raw") : std::string();
    return std::vector<unsigned char>(raw.begin(), raw.end());
}

// A bare codestream of one tile, no decomposition and one empty packet per component: a
// few dozen bytes for an image of any size.
inline std::string TinyCodestream(uint64_t width, uint64_t height, uint64_t components, uint64_t tile_width = 0,
                                  uint64_t tile_height = 0, bool transform = false)
{
    uint64_t const tw = tile_width ? tile_width : width, th = tile_height ? tile_height : height;
    std::string siz = Jp2Be(0, 2) + Jp2Be(width, 4) + Jp2Be(height, 4) + Jp2Be(0, 4) + Jp2Be(0, 4) + Jp2Be(tw, 4) +
                      Jp2Be(th, 4) + Jp2Be(0, 4) + Jp2Be(0, 4) + Jp2Be(components, 2);
    for (uint64_t c = 0; c < components; ++c)
        siz += std::string("\x07\x01\x01", 3);
    std::string s = "\xFF\x4F";
    s += "\xFF\x51" + Jp2Be(siz.size() + 2, 2) + siz;
    // COD: no precincts, LRCP, one layer, the transform as asked, no decomposition, 64x64
    // code-blocks, the 5-3 filter.
    std::string const cod = std::string(1, '\0') + std::string(1, '\0') + Jp2Be(1, 2) +
                            std::string(1, transform ? '\1' : '\0') + std::string(1, '\0') + "\x04\x04" +
                            std::string(1, '\0') + std::string(1, '\1');
    s += "\xFF\x52" + Jp2Be(cod.size() + 2, 2) + cod;
    std::string const qcd = std::string(1, '\x40') + std::string(1, '\x40');
    s += "\xFF\x5C" + Jp2Be(qcd.size() + 2, 2) + qcd;
    std::string const packets(components, '\0');
    uint64_t const psot = 12 + 2 + packets.size();
    s += "\xFF\x90" + Jp2Be(10, 2) + Jp2Be(0, 2) + Jp2Be(psot, 4) + std::string(1, '\0') + std::string(1, '\1');
    s += "\xFF\x93" + packets;
    s += "\xFF\xD9";
    return s;
}

} // namespace vorlex_test
