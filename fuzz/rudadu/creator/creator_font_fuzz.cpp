// The creator's fonts from font programs of arbitrary bytes: the first byte picks the
// flags (bit 0 subset, bit 1 embed) and the encoding (bits 2 to 4: identity CMaps,
// WinAnsiEncoding, CJK CMaps, code-page names that are refused or missing), the second
// the codes marked used (every n-th), the rest is the font file. The font is made twice
// (the second time from the cache), codes are marked used, a wrapped TrueType font's
// sub-fonts are asked for by the high bits of the second byte, and the document is
// closed, which finalizes the registered fonts. Refused code-page names write a line to the
// standard error stream (-close_fd_mask=2 keeps it quiet).
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

char const* const c_aEncodings[8] = {"Identity-H",    "Identity-V", "WinAnsiEncoding", "UniJIS-UCS2-H",
                                     "UniGB-UCS2-H", "../codepage", "missing-codepage", "UniKS-UCS2-H"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3 || size > (1u << 18))
        return 0;
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CCreator creator(&handler);
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        if (!creator.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                            false))
            return 0;
        bool const bSubset = (data[0] & 1) != 0;
        bool const bEmbed = (data[0] & 2) != 0;
        char const* const szEncoding = c_aEncodings[(data[0] >> 2) & 7];
        int const nStep = 1 + data[1] % 7;
        PDF::CByteStreamPtr const pFontData(new RUV::CMemoryStream(data + 2, static_cast<unsigned long>(size - 2)));
        PDF::CFont* const pFont = creator.CreateEmbeddedFont(pFontData.get(), nullptr, szEncoding, bSubset, bEmbed);
        if (pFont) {
            if (creator.CreateEmbeddedFont(pFontData.get(), nullptr, szEncoding, bSubset, bEmbed) != pFont)
                std::abort();
            int const nCount = pFont->GetCIDCount();
            if (unsigned char* pUsed = pFont->GetCIDSet())
                for (int i = 0; i < nCount; i += nStep)
                    pUsed[i] = 1;
            // A wrapped TrueType font: sub-fonts over the same program, some with codes
            // in use, some without (those are stored as they stand).
            if (PDF::CCompoundFont* const pCompound = pFont->GetCompoundFont()) {
                static int const s_aKeys[4] = {1251, -1, 0, 932};
                for (int k = 0; k < 4; ++k) {
                    if (!(data[1] & (0x10 << k)))
                        continue;
                    PDF::CFont* const pSub = pCompound->GetFont(s_aKeys[k]);
                    int const nSubCount = pSub && (k & 1) == 0 ? pSub->GetCIDCount() : 0;
                    if (unsigned char* pUsed = nSubCount > 0 ? pSub->GetCIDSet() : nullptr)
                        for (int i = 0; i < nSubCount; i += nStep)
                            pUsed[i] = 1;
                }
            }
        }
        (void)creator.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
