// Reading an installed font file from arbitrary bytes: the sfnt table directory, the
// name, head, OS/2 and post tables, a TrueType collection chosen by name, or any other
// font program. The first byte chooses whether a collection font is asked for by name,
// and whether the bytes are added to a collection instead (every member of a TrueType
// collection, each indexed by its names).
#include <rudadu/font/pdfinstalledfonts.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    static unsigned short const szName[] = {'N', 'a', 'm', 'e', '-', 'B', 'o', 'l', 'd', 0};
    bool const bNamed = (pData[0] & 1) != 0;
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(pData + 1, nSize - 1));
    if ((pData[0] & 2) != 0) {
        PDF::CInstalledFontCollection collection;
        int const nAdded = collection.AddFontFile(pMemory.get(), nullptr);
        if (nAdded != static_cast<int>(collection.GetFontCount()))
            std::abort();
        for (size_t i = 0; i < collection.GetFontCount(); ++i) {
            PDF::CInstalledFont const* p = collection.GetFontAt(i);
            if (p->Data.empty() || p->FontName.empty() || !collection.FindFont(p->FontName.c_str()))
                std::abort();
        }
        PDF::CFontCharacteristics const wanted;
        (void)collection.FindNearestFont(&wanted);
        return 0;
    }
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pIn(new RUV::CBufferedInputStream(pMemory.get(), true, 8192));
    PDF::CInstalledFont const font(pIn.get(), bNamed ? szName : nullptr);
    // A font held in memory keeps its bytes only when it has a name.
    if (!font.Data.empty() && font.FontName.empty())
        std::abort();
    PDF::CFontCharacteristics const wanted;
    (void)font.GetPenalty(&wanted);
    return 0;
}
