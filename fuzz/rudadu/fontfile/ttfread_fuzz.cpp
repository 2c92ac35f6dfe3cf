// The sfnt reader on arbitrary bytes: it ends and never crashes. A font it reads (with
// repair) is written, read again into the same model and written again; the Windows
// update runs on the result.
#include <rudadu/fontfile/otf.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

bool Read(TTF::CTTF& font, void const* p, size_t n, unsigned short const* szName)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(p, static_cast<unsigned long>(n)));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get(), true));
    return font.Read(pInput.get(), szName, true);
}

std::vector<unsigned char> Write(TTF::CTTF& font)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        Check(font.Write(pOutput.get()));
    }
    pMemory->Reset();
    std::vector<unsigned char> out(static_cast<size_t>(pMemory->GetLength()));
    if (!out.empty())
        Check(pMemory->ReadAll(out.data(), out.size()) == out.size());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    // Collections are searched by a name; the first byte picks whether one is asked for.
    static unsigned short const kName[] = {'T', 'e', 's', 't', ' ', 'S', 'a', 'n', 's', 0};
    bool const bOTTO = size >= 4 && data[0] == 'O' && data[1] == 'T' && data[2] == 'T' && data[3] == 'O';
    OTF::COTF otf;
    TTF::CTTF ttf;
    TTF::CTTF& font = bOTTO ? static_cast<TTF::CTTF&>(otf) : ttf;
    if (!Read(font, data, size, size > 12 && (data[size - 1] & 1) ? kName : nullptr))
        return 0;
    std::vector<unsigned char> const first = Write(font);
    if (Read(font, first.data(), first.size(), nullptr))
        Write(font);
    font.UpdateForWindows((size & 1) != 0, (size & 2) != 0);
    Write(font);
    return 0;
}
