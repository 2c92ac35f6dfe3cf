// The optimizer's image stage over one image XObject made from arbitrary bytes. The first
// six bytes are the settings:
//   0, 1  the continuous-tone attempt set (low byte, then bits 8 to 10: JPEG 2000, MRC,
//         existing), cut by its setter;
//   2     the bitonal attempt set (bits 0 to 7; bit 7 of byte 3 adds "existing");
//   3     bits 0 to 3 the indexed attempt set, bits 4 and 5 the colour conversion, bit 6
//         the forced recompression;
//   4     bits 0 to 2 the painted resolution (of 20, 36, 72, 96, 150, 300, 600, 1200 dpi),
//         bits 3 and 4 the colour and gray threshold (-1, 50, 100, 225), bit 5 colour
//         reduction, bit 6 clipping (the page shows the left half), bit 7 keep-only-if-
//         allowed;
//   5     bit 0 skip-unchanged, bit 1 the quality 0.1 (else 0.75), bit 2 removed images.
// The rest is the image: the dictionary entries up to the first zero byte, then its
// stream data. Object 5 is a soft mask and object 6 a stencil mask (8 x 8 each) that the
// entries may name as "5 0 R" and "6 0 R". The page paints the image once; SaveAs runs the
// whole stage (the analysis, every attempt, the winner's association). Nothing may crash,
// leak or run away.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A small PDF with a correct cross-reference table: page, content, image and two masks.
std::string MakePdf(std::string const& entries, std::string const& data, double dSize, bool bClip)
{
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 7 0 R >> "
                      ">> /Contents 4 0 R >>");
    char szContent[160];
    if (bClip)
        std::snprintf(szContent, sizeof szContent, "q 10 10 %.4f %.4f re W n q %.4f 0 0 %.4f 10 10 cm /Im0 Do Q Q\n",
                      dSize / 2, dSize, dSize, dSize);
    else
        std::snprintf(szContent, sizeof szContent, "q %.4f 0 0 %.4f 10 10 cm /Im0 Do Q\n", dSize, dSize);
    std::string const content(szContent);
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    std::string soft;
    for (int i = 0; i < 64; ++i)
        soft.push_back(static_cast<char>(i < 32 ? 0 : 255));
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Length 64 >>\nstream\n" +
                      soft + "\nendstream");
    std::string const stencil("\x0F\x0F\x0F\x0F\xF0\xF0\xF0\xF0", 8);
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /Length 8 >>\nstream\n" +
                      stencil + "\nendstream");
    objects.push_back("<< /Type /XObject /Subtype /Image " + entries + " /Length " + std::to_string(data.size()) +
                      " >>\nstream\n" + data + "\nendstream");
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const nXref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char szLine[24];
        std::snprintf(szLine, sizeof szLine, "%010zu 00000 n \n", offset);
        pdf += szLine;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(nXref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 6 || size > (1u << 16))
        return 0;
    uint8_t const* const s = data;
    char const* const pRest = reinterpret_cast<char const*>(data + 6);
    size_t const nRest = size - 6;
    void const* const pZero = std::memchr(pRest, 0, nRest);
    size_t const nEntries = pZero ? static_cast<size_t>(static_cast<char const*>(pZero) - pRest) : nRest;
    std::string const entries(pRest, nEntries);
    std::string const stream = pZero ? std::string(pRest + nEntries + 1, nRest - nEntries - 1) : std::string();

    static double const kResolutions[8] = {20, 36, 72, 96, 150, 300, 600, 1200};
    static double const kThresholds[4] = {-1, 50, 100, 225};
    // The image is painted 64 samples wide at the chosen resolution, whatever its width.
    double const dSize = 64 * 72.0 / kResolutions[s[4] & 7];
    std::string const pdf = MakePdf(entries, stream, dSize, (s[4] & 0x40) != 0);

    pdffuzz::CQuietHandler handler;
    PDF::COptimizer optimizer(&handler);
    PDF::CByteStreamPtr const pInput(
        new RUV::CMemoryStream(reinterpret_cast<uint8_t const*>(pdf.data()), static_cast<unsigned long>(pdf.size())));
    if (!optimizer.Open(pInput.get(), PDF::CTextString("")))
        return 0;
    optimizer.SetProfile(eOptimizationProfileDefault);
    optimizer.SetContinuousCompression(s[0] | ((s[1] & 7) << 8));
    optimizer.SetBitonalCompression(s[2] | ((s[3] & 0x80) != 0 ? eComprAttemptExisting : 0));
    optimizer.SetIndexedCompression(s[3] & 0x0F);
    optimizer.m_iColorConversion = (s[3] >> 4) & 3;
    optimizer.m_bForceRecompression = (s[3] & 0x40) != 0;
    optimizer.m_dColorThreshold = kThresholds[(s[4] >> 3) & 3];
    optimizer.m_dGrayThreshold = kThresholds[(s[4] >> 3) & 3];
    optimizer.m_dBitonalThreshold = kThresholds[(s[4] >> 3) & 3];
    optimizer.m_bReduceColorComplexity = (s[4] & 0x20) != 0;
    optimizer.m_bClipImages = (s[4] & 0x40) != 0;
    optimizer.m_bKeepOnlyIfAllowed = (s[4] & 0x80) != 0;
    optimizer.m_bSkipUnchanged = (s[5] & 1) != 0;
    optimizer.m_dQuality = (s[5] & 2) != 0 ? 0.1 : 0.75;
    optimizer.m_bRemoveImages = (s[5] & 4) != 0;
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    optimizer.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(), PDF::CString());
    optimizer.Close();
    return 0;
}
