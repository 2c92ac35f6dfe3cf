// Reads arbitrary bytes as the XML form of a recognition result, with or without a content
// and a mask image description; a page that loads is written in format version 4 and must
// read back, and without a content description it must then write the same text again.
//
// Input: the first byte chooses the descriptions (bit 0: content, bit 1: mask) and the
// version of a second write (bits 2 and 3, 1 to 4); the rest is the XML text.
#include "tif_fuzz_common.h"

#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvstream.h>

#include <string>

namespace {

using namespace tiffuzz;

TBytes Save(TIFF::COCRResult& result, int nVersion, TIFF::COCRImageDescr const& page,
            TIFF::COCRImageDescr const* pContent, TIFF::COCRImageDescr const* pMask)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    if (!result.SaveToXML(nVersion, pOut.get(), &page, pContent, pMask))
        __builtin_trap();
    return BytesOf(pOut.get());
}

bool Load(TIFF::COCRResult& result, TBytes const& bytes, TIFF::COCRImageDescr& page, TIFF::COCRImageDescr* pContent,
          TIFF::COCRImageDescr* pMask)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(bytes.empty() ? new RUV::CMemoryStream()
                                                          : new RUV::CMemoryStream(bytes.data(), bytes.size()));
    return result.LoadFromXML(pIn.get(), &page, pContent, pMask);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    bool const bContent = data[0] & 1;
    bool const bMask = data[0] & 2;
    int const nVersion = 1 + ((data[0] >> 2) & 3);
    TBytes const xml(data + 1, data + size);

    TIFF::COCRResult result;
    TIFF::COCRImageDescr page, content, mask;
    TIFF::COCRImageDescr* pContent = bContent ? &content : nullptr;
    TIFF::COCRImageDescr* pMask = bMask ? &mask : nullptr;
    if (!Load(result, xml, page, pContent, pMask)) {
        // What a failed load keeps is a whole tree all the same.
        (void)Save(result, 4, page, pContent, pMask);
        return 0;
    }
    TBytes const first = Save(result, 4, page, pContent, pMask);
    TIFF::COCRResult back;
    TIFF::COCRImageDescr page2 = page, content2 = content, mask2 = mask;
    if (!Load(back, first, page2, bContent ? &content2 : nullptr, bMask ? &mask2 : nullptr))
        __builtin_trap();
    if (!bContent && Save(back, 4, page2, nullptr, bMask ? &mask2 : nullptr) != first)
        __builtin_trap();
    // Any other version writes, and what it writes reads.
    TBytes const other = Save(back, nVersion, page2, nullptr, nullptr);
    TIFF::COCRResult third;
    TIFF::COCRImageDescr page3;
    if (!Load(third, other, page3, nullptr, nullptr))
        __builtin_trap();
    return 0;
}
