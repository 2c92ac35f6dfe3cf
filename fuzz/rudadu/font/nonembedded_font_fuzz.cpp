// Installed fonts referenced without embedding, over arbitrary font data: the first byte
// picks the encoding, the rest is the bytes of an installed font held in memory. The
// document takes the font's metrics, widths and maps and is written out; nothing may
// crash, run away or leak.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvthread.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

char16_t const kName[] = u"VorlexFuzzFont";

// The one installed font whose bytes each input replaces; added once, after the
// collection has loaded, under its write lock as every addition is.
PDF::CInstalledFont* FuzzFont()
{
    static PDF::CInstalledFont* pFont = [] {
        PDF::CInstalledFontCollection* pCollection = PDF::CLibrary::GetInstance()->GetInstalledFontCollection();
        pCollection->Initialize();
        auto pNew = std::make_unique<PDF::CInstalledFont>();
        pNew->FontName = kName;
        pNew->Data.assign(1, 0);
        PDF::CInstalledFont* p = pNew.get();
        PDF::g_section.EnterWrite();
        pCollection->AddFont(std::move(pNew));
        PDF::g_section.LeaveWrite();
        return p;
    }();
    return pFont;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 2 || nSize > (1u << 20))
        return 0;
    static char const* const kEncodings[] = {"WinAnsiEncoding", "Identity-H", "StandardEncoding", "MacRomanEncoding"};
    char const* const szEncoding = kEncodings[pData[0] & 3];
    PDF::CInstalledFont* pFont = FuzzFont();
    pFont->Data.assign(pData + 1, pData + nSize);

    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    if (!document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1, 0,
                         nullptr, nullptr, PDF::CString(), false))
        return 0;
    unsigned short name[sizeof kName / sizeof kName[0]];
    for (size_t i = 0; i < sizeof kName / sizeof kName[0]; ++i)
        name[i] = kName[i];
    PDF::CFont* p = document.CreateNonEmbeddedFont(name, szEncoding);
    // A second request is answered from the cache, or tries again.
    if (p && document.CreateNonEmbeddedFont(name, szEncoding) != p)
        std::abort();
    if (p) {
        p->GetWidths();
        p->GetToUnicode();
    }
    document.Close();
    return 0;
}
