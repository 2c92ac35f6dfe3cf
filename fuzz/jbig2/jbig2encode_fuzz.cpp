// Encodes a bitmap made from the bytes with settings taken from them: every symbol matching
// mode, lossless and lossy, both bitmap coders and the templates the bytes choose. Lossless
// files must decode to the bitmap exactly, lossy ones to a page of the bitmap's size.
#include "jb2_encode_driver.h"
#include "jbig2_fuzz_common.h"

#include <cstdlib>
#include <string>

namespace {

struct Decoded {
    uint64_t width = 0, height = 0;
    std::string rows;
};

JB2_Error Collect(const unsigned char* row, uint64_t, uint64_t w, uint64_t, void* p)
{
    static_cast<Decoded*>(p)->rows.append(reinterpret_cast<const char*>(row), (w + 7) / 8);
    return 0;
}

bool Decode(std::string const& file, Decoded* out)
{
    jb2fuzz::Budget budget;
    uint64_t msg = 0;
    jb2fuzz::Input in{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
    JB2_Document_Handle* h = nullptr;
    if (JB2_Document_Start(&h, jb2fuzz::Alloc, &budget, jb2fuzz::Free, &budget, jb2fuzz::Read, &in, jb2fuzz::Message,
                           &msg) != 0)
        return false;
    bool ok = JB2_Document_Set_Page(h, 0) == 0 && JB2_Document_Get_Property(h, cJB2_Prop_Width, &out->width) == 0 &&
              JB2_Document_Get_Property(h, cJB2_Prop_Height, &out->height) == 0 &&
              JB2_Document_Decompress_Page(h, 1, 1, Collect, out, 0, 0, 0, 0) == 0;
    JB2_Document_End(&h);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    // settings: width, height, quality, coder and templates; the rest is the bitmap, repeated
    uint64_t const width = 1 + data[0] % 160 + (data[5] & 0x80 ? data[5] & 0x7F : 0) * 2;
    uint64_t const height = 1 + data[1] % 160;
    uint64_t const quality = data[2] % 11;
    uint64_t const coder = data[3] & 1 ? 10 : 20;
    uint64_t const gt = (data[3] >> 1) & 3, tt = (data[3] >> 3) & 3;
    uint64_t const style = data[4];
    uint64_t const rowBytes = (width + 7) / 8;
    std::string rows(rowBytes * height, '\0');
    size_t const n = size - 6;
    if (n) {
        for (size_t i = 0; i < rows.size(); ++i) {
            unsigned char b = data[6 + i % n];
            // sparse pages look more like text: thin the bits out when asked
            if (style & 1)
                b &= data[6 + (i * 7 + 3) % n];
            if (style & 2)
                b &= static_cast<unsigned char>(i / rowBytes % 3 ? 0xFF : 0x00);
            rows[i] = static_cast<char>(b);
        }
    }
    if (width % 8)
        for (uint64_t y = 0; y < height; ++y)
            rows[y * rowBytes + rowBytes - 1] =
                static_cast<char>(rows[y * rowBytes + rowBytes - 1] & (0xFF << (8 - width % 8)));
    for (uint64_t mode = 0; mode < 3; ++mode)
        for (uint64_t lossless = 0; lossless < 2; ++lossless) {
            if (mode == 0 && !lossless)
                continue;
            jb2enc::Settings s;
            s.mode = mode;
            s.lossless = lossless;
            s.quality = quality;
            s.coder = coder;
            s.genericTemplate = gt;
            s.textTemplate = tt;
            jb2fuzz::Budget budget;
            uint64_t msg = 0;
            std::string file;
            JB2_Error const r = jb2enc::EncodePage(jb2fuzz::Alloc, &budget, jb2fuzz::Free, &budget, jb2fuzz::Message,
                                                   &msg, width, height,
                                                   reinterpret_cast<const unsigned char*>(rows.data()), s, &file);
            if (r == cJB2_Error_Out_Of_Memory)
                continue;
            if (r != 0)
                std::abort();
            Decoded d;
            if (!Decode(file, &d) || d.width != width || d.height != height)
                std::abort();
            if (lossless && d.rows != rows)
                std::abort();
        }
    return 0;
}
