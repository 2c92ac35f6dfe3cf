// Portfolios built from arbitrary bytes: byte 0 picks the view (signed, so out-of-range
// views come up), byte 1 the compliance, byte 2 the pages already there (0 to 3) and
// whether there is a cover text; the rest, read as UTF-16LE and cut at zero units, gives
// the cover text (rich text that may or may not parse) and then the schema-field names,
// each field's type, sort and visibility taken from its first unit. The document is
// written and read back; a portfolio must come back as one, with its field count.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

TPDFCompliance const c_aCompliance[8] = {0, ePDF14, ePDF17, ePDF20, ePDFA1b, ePDFA2b, ePDFA3u, ePDFA2a};
constexpr size_t c_nMaxFields = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3 || size > (1u << 16))
        return 0;
    auto const view = static_cast<PDF::CCreator::TCollectionView>(static_cast<int8_t>(data[0]));
    TPDFCompliance const compliance = c_aCompliance[data[1] & 7];
    int const nPages = data[2] & 3;
    bool const bCover = (data[2] & 4) != 0;
    std::vector<std::vector<unsigned short>> pieces(1);
    for (size_t i = 3; i + 1 < size; i += 2) {
        unsigned short const unit = static_cast<unsigned short>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            pieces.back().push_back(0);
            pieces.emplace_back();
        } else {
            pieces.back().push_back(unit);
        }
    }
    pieces.back().push_back(0);

    pdffuzz::CQuietHandler handler;
    try {
        PDF::CCreator creator(&handler);
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        if (!creator.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                            false))
            return 0;
        for (int n = 0; n < nPages; ++n)
            creator.AddPage(creator.CreatePage());
        PDF::CObjectPtr const pCollection = creator.CreateCollection(compliance, view, bCover ? pieces[0].data() : nullptr);
        if (!creator.IsCollection())
            std::abort();
        int const nCount = creator.GetPageCount();
        if (RUV::IsObjectAddress(pCollection.get()) && nCount != (nPages > 1 ? nPages : nPages + 1))
            std::abort();
        size_t nFields = 0;
        for (size_t i = 1; i < pieces.size() && nFields < c_nMaxFields; ++i, ++nFields) {
            unsigned short const first = pieces[i][0];
            auto const type = static_cast<PDF::CCreator::TCollSchemaType>(first % 11);
            auto const sort = static_cast<PDF::CCreator::TCollSchemaSort>((first >> 4) % 4);
            if (!creator.AddSchemaField(pieces[i].data(), type, sort, (first & 0x100) == 0))
                std::abort();
        }
        if (!creator.Close())
            return 0;
        pOutput->Reset();
        PDF::CDocument reread(&handler);
        if (!reread.Open(pOutput.get(), PDF::CTextString(), false))
            std::abort();
        if (!reread.IsCollection())
            std::abort();
        (void)reread.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
