// The installed-font cache reader on arbitrary files: the header, the counts and the
// records, each length bounded by the bytes left. The cache is read for a directory
// without font files, whose digest the seeds carry; the records are also read straight
// from memory, so that inputs without a valid header still reach them.
#include <rudadu/font/pdfinstalledfonts.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string const& CachePath()
{
    static std::string const path = [] {
        char const* szTemp = std::getenv("TMPDIR");
        std::string temp = (szTemp && *szTemp ? szTemp : "/tmp") + std::string("/fontcache_fuzz.XXXXXX");
        int const nDescriptor = mkstemp(temp.data());
        if (nDescriptor >= 0)
            close(nDescriptor);
        std::atexit([] { unlink(CachePath().c_str()); });
        return temp;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (FILE* pFile = std::fopen(CachePath().c_str(), "wb")) {
        std::fwrite(pData, 1, nSize, pFile);
        std::fclose(pFile);
        PDF::CInstalledFontCollection collection;
        int const n = collection.LoadCacheFile({}, CachePath().c_str());
        if (n >= 0 && collection.GetFontCount() != static_cast<size_t>(n))
            std::abort();
        if (n < 0 && collection.GetFontCount() != 0)
            std::abort();
    }
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(pData, nSize));
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pIn(new RUV::CBufferedInputStream(pMemory.get(), false, 8192));
    for (int i = 0; i < 64; ++i) {
        PDF::CInstalledFont font;
        if (!font.LoadFromCache(pIn.get()))
            break;
        double const d = font.GetPenalty(&font.Characteristics());
        (void)d;
    }
    return 0;
}
