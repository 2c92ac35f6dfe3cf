// libtiff's side of tiff_bench.cpp, in a file of its own: libtiff's type TIFF and our
// namespace TIFF cannot meet in one translation unit.
#include "tiff_bench_peer.h"

#include <tiffio.h>

#include <algorithm>

namespace tiffbench {

// Writes TIFF files through libtiff and reads them back decoded, as raw compressed pieces or as a
// page count. PeerWrite lays one image out in strips or in 64 x 64 tiles, while PeerWritePages
// chains small one-row pages. Each function works on its own handle and closes it on every return
// after a successful open, so they share nothing but the file at the path. A path that cannot be
// opened gives false, 0, an empty vector or -1.
bool PeerWrite(std::string const& path, int nCompression, uint32_t nWidth, uint32_t nHeight, uint32_t nSamples,
               bool bTiled, std::vector<unsigned char> const& rows)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    bool const bBilevel = nCompression == COMPRESSION_CCITTFAX4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, nWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, nHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bBilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, nSamples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 bBilevel ? PHOTOMETRIC_MINISWHITE : nSamples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, nCompression);
    // The predictor tag belongs to the codec, so libtiff accepts it only after the compression tag
    // above has selected LZW.
    if (nCompression == COMPRESSION_LZW)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Bilevel rows pack eight pixels to a byte, rounded up: a width of 10 takes 2 bytes.
    uint32_t const nRowBytes = bBilevel ? (nWidth + 7) / 8 : nWidth * nSamples;
    bool bOk = true;
    if (bTiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 64);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 64);
        std::vector<unsigned char> tile(64 * 64 * nSamples);
        for (uint32_t ty = 0; ty < nHeight; ty += 64)
            for (uint32_t tx = 0; tx < nWidth; tx += 64) {
                // Tiles on the right and bottom edges are stored at full size. With a width of 100
                // the second tile gets 36 image columns, and this fill keeps the other 28 at zero
                // instead of leftovers from the previous tile.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = ty; y < std::min(ty + 64, nHeight); ++y)
                    for (uint32_t x = tx; x < std::min(tx + 64, nWidth); ++x)
                        for (uint32_t s = 0; s < nSamples; ++s)
                            tile[((y - ty) * 64 + (x - tx)) * nSamples + s] =
                                rows[(static_cast<size_t>(y) * nWidth + x) * nSamples + s];
                // The write stands before && bOk so that it still runs after an earlier failure,
                // while that failure stays recorded.
                bOk = TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(),
                                           static_cast<tmsize_t>(tile.size())) >= 0 && bOk;
            }
    } else {
        // Group 4 puts the whole image in one strip. Otherwise a strip holds about 8 KB of whole
        // rows: 3000-byte rows give 2 per strip. Rows above 8192 bytes divide to 0, and without
        // the minimum of 1 the loop below would never advance.
        uint32_t const nRowsPerStrip = bBilevel ? nHeight : std::max<uint32_t>(1, 8192 / nRowBytes);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, nRowsPerStrip);
        for (uint32_t y = 0, s = 0; y < nHeight; y += nRowsPerStrip, ++s) {
            uint32_t const n = std::min(nRowsPerStrip, nHeight - y);
            bOk = TIFFWriteEncodedStrip(tif, s, const_cast<unsigned char*>(rows.data()) + static_cast<size_t>(y) * nRowBytes,
                                        static_cast<tmsize_t>(n) * nRowBytes) >= 0 && bOk;
        }
    }
    TIFFClose(tif);
    return bOk;
}

uint64_t PeerDecode(std::string const& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return 0;
    uint64_t nTotal = 0;
    if (TIFFIsTiled(tif)) {
        // Tiles decode to their full size, padding included, so a 100 x 100 grey image in 64 x 64
        // tiles counts 4 x 4096 = 16384 bytes, not 10000.
        std::vector<unsigned char> tile(static_cast<size_t>(TIFFTileSize(tif)));
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
            tmsize_t const n = TIFFReadEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
            nTotal += n > 0 ? static_cast<uint64_t>(n) : 0;
        }
    } else {
        // One buffer of the full strip size serves every strip; a shorter last strip just returns
        // fewer bytes.
        std::vector<unsigned char> strip(static_cast<size_t>(TIFFStripSize(tif)));
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            tmsize_t const n = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
            nTotal += n > 0 ? static_cast<uint64_t>(n) : 0;
        }
    }
    TIFFClose(tif);
    return nTotal;
}

std::vector<std::vector<unsigned char>> PeerRawPieces(std::string const& path)
{
    std::vector<std::vector<unsigned char>> pieces;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pieces;
    bool const bTiled = TIFFIsTiled(tif);
    uint32_t const n = bTiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // The array that libtiff hands back belongs to the handle, so it must not be used after
    // TIFFClose.
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, bTiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) {
        TIFFClose(tif);
        return pieces;
    }
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<unsigned char> piece(static_cast<size_t>(counts[i]));
        tmsize_t const got = bTiled ? TIFFReadRawTile(tif, i, piece.data(), static_cast<tmsize_t>(piece.size()))
                                    : TIFFReadRawStrip(tif, i, piece.data(), static_cast<tmsize_t>(piece.size()));
        // A failed read leaves an empty piece rather than none, so that index i still means strip
        // or tile i.
        piece.resize(got > 0 ? static_cast<size_t>(got) : 0);
        pieces.push_back(std::move(piece));
    }
    TIFFClose(tif);
    return pieces;
}

bool PeerWritePages(std::string const& path, int nPages)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    unsigned char row[16];
    std::fill(row, row + 16, 0x55);
    for (int i = 0; i < nPages; ++i) {
        // TIFFWriteDirectory ends the page and starts an empty directory, so every tag has to be
        // set again for each page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        // Resolutions travel through variadic arguments as double; an integer literal here would
        // be misread.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_SOFTWARE, "tiff_bench");
        TIFFWriteEncodedStrip(tif, 0, row, 16);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

int PeerPageCount(std::string const& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return -1;
    int const n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

} // namespace tiffbench
