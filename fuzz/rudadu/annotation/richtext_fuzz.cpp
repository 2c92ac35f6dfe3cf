// Rich text and text layout from arbitrary strings: the input's RC and DS texts go
// through the rich-text parser and are laid out into a rectangle from the input; its DA
// text goes through the default-appearance parser and sets the font of a text generator
// that lays the RC text out as plain text (single-line and multi-line, by the quadding
// asked) and as comb text with a maximum length from the input (zero and negative ones
// included). Everything runs in a small file opened anew for each input, whose form has
// fonts in its DR for the DA string to name.
//
// Input: a selector byte (bits 0 and 1: quadding; bit 2: multi-line; bit 3: a second
// parse after SetDS), five little-endian 16-bit signed values (left, bottom, width,
// height of the rectangle, the comb's maximum length), a scale byte (the rectangle's
// values times 2 to the power of (byte mod 16) - 6), then RC, DS and DA texts separated by
// zero bytes, each read as UTF-8 where it is valid and byte by byte elsewhere.
#include <rudadu/annotation/pdfapgenerator.h>
#include <rudadu/annotation/pdfrichtext.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"
#include "pdffuzz_page.h"
#include "pdffuzz_quiet.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t c_nMaxInput = 1u << 16;
constexpr size_t c_nHeader = 1 + 5 * 2 + 1;

std::string MakePdf()
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Fields [] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R /TiRo 6 0 R /F0 7 0 R /ZaDb 8 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT,Bold /FirstChar 32 /LastChar 33 /Widths [278 278] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    };
    return pdffuzz::MakeFile(objects, "1.7");
}

// UTF-8 sequences where they are complete and valid, other bytes as they are; zero-ended.
std::vector<unsigned short> Text(uint8_t const* p, size_t n)
{
    std::vector<unsigned short> out;
    out.reserve(n + 1);
    size_t i = 0;
    while (i < n) {
        unsigned const c = p[i];
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        unsigned cp = c;
        if (len > 1 && i + len <= n) {
            cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80) {
                    len = 1;
                    cp = c;
                    break;
                }
                cp = cp << 6 | (p[i + k] & 0x3F);
            }
        } else {
            len = 1;
        }
        if (cp >= 0x110000)
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            out.push_back(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(cp ? cp : ' '));
        }
        i += len;
    }
    out.push_back(0);
    return out;
}

int16_t Int16(uint8_t const* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > c_nMaxInput)
        return 0;
    unsigned const nSelector = data[0];
    double const dScale = std::ldexp(1.0, static_cast<int>(data[11] % 16) - 6);
    double const x = Int16(data + 1) * dScale;
    double const y = Int16(data + 3) * dScale;
    double const w = Int16(data + 5) * dScale;
    double const h = Int16(data + 7) * dScale;
    int const nMaxLength = Int16(data + 9);
    PDF::CRect const rect(x, y, x + w, y + h);

    // RC, DS and DA, each up to the next zero byte.
    std::vector<unsigned short> texts[3];
    size_t at = c_nHeader;
    for (auto& text : texts) {
        uint8_t const* const pEnd = at < size ? static_cast<uint8_t const*>(std::memchr(data + at, 0, size - at)) : nullptr;
        size_t const end = pEnd ? static_cast<size_t>(pEnd - data) : size;
        text = Text(data + at, end > at ? end - at : 0);
        at = end < size ? end + 1 : size;
    }
    PDF::CString da;
    for (unsigned short c : texts[2])
        if (c)
            da += static_cast<char>(c & 0xFF);

    try {
        pdffuzz::COpenedPage<pdffuzz::CQuietHandler> fixture(MakePdf());
        PDF::CDocument& document = fixture.document;

        PDF::CDAParser daParser(&document, da);
        daParser.Parse();

        PDF::CRichTextParser parser;
        parser.SetRC(texts[0].data());
        parser.SetDS(texts[1].data());
        bool bParsed = parser.Parse(&fixture.handler);
        if (nSelector & 8) {
            parser.SetDS(texts[1].data());
            bParsed = parser.Parse(&fixture.handler);
        }
        if (bParsed) {
            PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
            RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
            PDF::CRichTextAPGenerator generator(&document, pResources, pOut.get(), &parser, false);
            generator.GenerateRichTextAP(rect);
        }

        auto const eQuadding = static_cast<PDF::CAnnotation::TQuadding>(nSelector & 3);
        bool const bMultiLine = (nSelector & 4) != 0;
        {
            PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
            RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
            PDF::CAPGenerator generator(&document, pResources, pOut.get(), false);
            if (generator.DefaultAppearance(da, texts[0].data()))
                generator.LayoutText(rect, texts[0].data(), bMultiLine, eQuadding);
            generator.EndStream();
        }
        {
            PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
            RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
            PDF::CAPGenerator generator(&document, pResources, pOut.get(), false);
            if (generator.DefaultAppearance(da, texts[0].data()))
                generator.LayoutCombText(rect, texts[0].data(), nMaxLength);
            generator.EndStream();
        }
    } catch (RUV::CError* pError) {
        // Only running out of memory may throw.
        pdffuzz::Forget(pError);
    }
    return 0;
}
