// The optimizer's font stages over a document opened from arbitrary bytes: the first two
// bytes select the stages by bits (little-endian; the table below), the rest is the PDF,
// saved to memory with SaveAs. Embedding asks for every font name the analysis finds,
// from one fixed font file. Shared descriptors and font files, hostile glyph maps, CID
// counts and font programs must all end; nothing may crash or leak.
//
//   bit 0 subsetting          bit 1 program merging     bit 2 font merging
//   bit 3 unembedding ("*")   bit 4 standard fonts      bit 5 embedding
//   bit 6 to Type 1           bit 7 to CFF              bit 8 duplicate removal
//   bit 9 keep compliance     bit 10 renaming (every font name found, to a name of 255
//                                    bytes when bit 11 is set too)
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The file embedding reads (fonts-liberation2).
char const* const c_szFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::vector<unsigned short> UTF16(std::string const& s)
{
    std::vector<unsigned short> text(s.size() + 1, 0);
    size_t const n = UTF8_to_UTF16(s.c_str(), static_cast<size_t>(-1), text.data(), text.size());
    if (n == 0)
        text.assign(1, 0);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    unsigned const nStages = data[0] | (data[1] << 8);
    pdffuzz::CQuietHandler handler;
    PDF::COptimizer optimizer(&handler);
    PDF::CByteStreamPtr const pInput(size > 2 ? new RUV::CMemoryStream(data + 2, static_cast<unsigned long>(size - 2))
                                              : new RUV::CMemoryStream());
    if (!optimizer.Open(pInput.get(), PDF::CTextString("")))
        return 0;
    optimizer.m_bSubsetFonts = (nStages & 0x001) != 0;
    optimizer.m_bMergeFontPrograms = (nStages & 0x002) != 0;
    optimizer.m_bMergeFonts = (nStages & 0x004) != 0;
    if (nStages & 0x008)
        optimizer.UnembedFont(UTF16("*").data());
    optimizer.m_bRemoveStandardFonts = (nStages & 0x010) != 0;
    optimizer.m_bConvertToType1 = (nStages & 0x040) != 0;
    optimizer.m_bCompactFonts = (nStages & 0x080) != 0;
    optimizer.m_bRemoveDuplicates = (nStages & 0x100) != 0;
    optimizer.m_bKeepCompliance = (nStages & 0x200) != 0;
    if (nStages & 0x420) {
        // The analysis runs once: the names it finds are asked for before the stages.
        if (optimizer.Analyze()) {
            std::string const newName = (nStages & 0x800) != 0 ? std::string(255, 'N') : std::string("Renamed");
            for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument())) {
                char szName[256] = {};
                pFont->GetFontNameUTF8(szName, sizeof szName);
                szName[sizeof szName - 1] = 0;
                if (nStages & 0x020)
                    optimizer.EmbedFont(UTF16(szName).data(), c_szFontFile);
                if (nStages & 0x400)
                    optimizer.RenameFont(UTF16(szName).data(), UTF16(newName).data());
            }
        }
    }
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    optimizer.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(), PDF::CString());
    optimizer.Close();
    return 0;
}
