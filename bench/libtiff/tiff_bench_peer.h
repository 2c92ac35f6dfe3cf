// libtiff's side of tiff_bench.cpp: writing the files, decoding and counting pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiffbench {

// Compression numbers as TIFF has them: 4 Group 4, 5 LZW (with predictor 2), 8 Deflate,
// 32773 PackBits. Rows are bilevel (1 = black) for Group 4, else 8-bit samples.
bool PeerWrite(std::string const& path, int nCompression, uint32_t nWidth, uint32_t nHeight, uint32_t nSamples,
               bool bTiled, std::vector<unsigned char> const& rows);
// Opens the file, decodes every strip (TIFFReadEncodedStrip) or tile (TIFFReadEncodedTile)
// into one buffer, closes it; the bytes decoded.
uint64_t PeerDecode(std::string const& path);
// The compressed strips or tiles of the file as stored (TIFFReadRawStrip/TIFFReadRawTile).
std::vector<std::vector<unsigned char>> PeerRawPieces(std::string const& path);
bool PeerWritePages(std::string const& path, int nPages);
// TIFFOpen and TIFFNumberOfDirectories.
int PeerPageCount(std::string const& path);

} // namespace tiffbench
