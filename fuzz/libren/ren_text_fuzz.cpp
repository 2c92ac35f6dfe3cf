// Runs text through the renderer's fonts and glyphs: a page whose fonts are a simple font
// embedding the input's font program (as FontFile, FontFile2 or FontFile3 by the kind
// byte), a Type 0 font over the same program (Identity-H or Identity-V), a Type 3 font with
// d0 and d1 glyphs (one showing itself again) and a substituted standard font; the input's
// text is shown in each of them in every rendering mode 0 to 7, with TJ spacing, clipping
// and a huge size, at a small resolution with the hinting and anti-aliasing switches from
// the flag byte. Checks that the page group's surface keeps its layout.
#include "ren_fuzz_page.h"

#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using renfuzz::Check;
using renfuzz::CQuietHandler;

std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Repeat(char const* sz, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += sz;
    return out;
}

std::string Hex(std::string const& bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

std::string File(uint8_t nKind, std::string const& program, std::string const& text)
{
    static char const* const c_aFileKeys[] = {"FontFile", "FontFile2", "FontFile3", "FontFile3"};
    static char const* const c_aSubtypes[] = {"Type1", "TrueType", "Type1", "Type1"};
    static char const* const c_aFileSubtypes[] = {"", "", "/Subtype /Type1C", "/Subtype /OpenType"};
    int const k = nKind & 3;
    std::string const hex = Hex(text);
    std::string content;
    for (int mode = 0; mode < 8; ++mode) {
        for (int f = 1; f <= 4; ++f)
            content += "q BT /F" + std::to_string(f) + " " + std::to_string(6 + mode * 2) + " Tf " +
                       std::to_string(mode) + " Tr 2 " + std::to_string(2 + mode * 3) + " Td 1 Tc 2 Tw 120 Tz " +
                       hex + " Tj [" + hex + " 500 " + hex + "] TJ ET 0.5 g 0 0 40 30 re f Q\n";
    }
    content += "BT /F1 5000 Tf -100 -100 Td " + hex + " Tj ET BT /F2 3000 Tf 0 -50 Td " + hex + " Tj ET\n";
    content += "BT /F3 0.01 Tf 7 Tr " + hex + " Tj ET\n";
    std::string const encoding = (nKind & 4) ? "/Identity-V" : "/Identity-H";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R "
        "/F4 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >> "
        "/Contents 4 0 R >>",
        Stream("", content),
        // 5: the simple font over the program; 6, 7: the Type 0 font and its descendant; 8:
        // the descriptor; 9: the Type 3 font; 10: the program.
        std::string("<< /Type /Font /Subtype /") + c_aSubtypes[k] +
            " /BaseFont /Fuzzed /FirstChar 0 /LastChar 255 /Widths [" + Repeat("500 ", 256) +
            "] /Encoding << /Differences [65 /A /B /C /space /a] >> /FontDescriptor 8 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Fuzzed /Encoding " + encoding + " /DescendantFonts [7 0 R] >>",
        std::string("<< /Type /Font /Subtype /") + (k == 1 ? "CIDFontType2" : "CIDFontType0") +
            " /BaseFont /Fuzzed /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 0 >> "
            "/FontDescriptor 8 0 R /W [0 [500 600] 10 20 700] /W2 [0 [-1000 250 880]] /DW 1000 >>",
        std::string("<< /Type /FontDescriptor /FontName /Fuzzed /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                    "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /") +
            c_aFileKeys[k] + " 10 0 R >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 11 0 R /b 12 0 R /c 13 0 R >> /Encoding << /Differences [0 /a /b /c 97 /a /b /c] >> "
        "/FirstChar 0 /LastChar 255 /Widths [" +
            Repeat("1000 ", 256) + "] /Resources << /Font << /F3 9 0 R >> >> >>",
        Stream(c_aFileSubtypes[k] + std::string(" /Length1 ") + std::to_string(program.size() / 2) +
                   " /Length2 " + std::to_string(program.size() - program.size() / 2) + " /Length3 0",
               program),
        Stream("", "1000 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l f"),
        Stream("", "1000 0 d0 1 0 0 rg 0 0 500 500 re f BT /F3 1 Tf (b) Tj ET"),
        Stream("", "1000 0 0 0 100000 100000 d1 0 0 100000 100000 re f"),
    };
    return renfuzz::FileOf(objects);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The flag byte, the kind byte, two bytes of program length, the program, the text.
    if (size < 4 || size > 65536)
        return 0;
    uint8_t const nFlags = data[0];
    uint8_t const nKind = data[1];
    size_t const nProgram = std::min<size_t>((size_t(data[2]) << 8 | data[3]), size - 4);
    std::string const program(reinterpret_cast<char const*>(data + 4), nProgram);
    std::string text(reinterpret_cast<char const*>(data + 4 + nProgram), size - 4 - nProgram);
    if (text.size() > 64)
        text.resize(64);

    static CQuietHandler s_handler;
    std::string const file = File(nKind, program, text);
    PDF::CDocument document(&s_handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(file.data()),
                                                            static_cast<unsigned long>(file.size())));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;

    RENDOC::CRendererParams params;
    params.m_bNoHinting = (nFlags & 1) == 0;
    params.m_bTextAntialiasing = (nFlags & 2) == 0;
    {
        RENDOC::CPDFRenderer renderer(params, &document);
        PDF::CPage page = document.GetPage(1);
        RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
        PDF::CColorSpace const* pSpace = document.CreateColorSpace((nFlags >> 2) % 3);
        int const W = 40 + (nFlags >> 4) * 4;
        int const H = (W * 3 + 3) / 4;
        PDF::CByteStreamPtr const pContent = page.GetContent();
        renfuzz::RenderPageGroup(document, page, pageRenderer, pSpace, false,
                                 RUV::CTransformMatrix(W / 40.0, 0, 0, H / 30.0, 0, 0), W, H, pContent.get());
    }
    document.Close();
    return 0;
}
