// TIFF page import over arbitrary bytes: a TIFF page with its recognition result (tag
// 41202) taken from the input, through CreatePage with layers and the text layer on.
//
//   byte 0:    bit 0 layers off (on by default), bits 1-2 the user unit (1, 2, 0.5,
//              NaN), bit 3 a default resolution of 0, bit 4 the file's own tag 41202 kept
//              (else the XML below stands in for it), bit 5 the page imported twice
//   bytes 1-2: the length n of the XML (little-endian), at most the rest of the input
//   n bytes:   the XML of the recognition result
//   the rest:  the TIFF file
// The document is closed (and written into memory) at the end. The core fonts the text
// layer asks for by name (Arial, TimesNewRoman, CourierNew) are named in a "fonts.ini" of
// the fuzzer's own as fonts-liberation2, so that each input embeds no large font anew.
#include <rudadu/optimize/pdftiffimport.h>

#include "pdffuzz_quiet.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <duzuru/core/ruvlogger.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <unistd.h>

namespace {

// Decoded images above this are left out: the fuzzer looks for faults, not for how long
// a large image takes.
constexpr int64_t kImageBudget = int64_t{16} << 20;
constexpr int kMaxSubImages = 64;

bool WithinBudget(TIFF::CImage* pImage)
{
    if (!pImage)
        return false;
    int64_t const w = pImage->GetWidth();
    int64_t const h = pImage->GetHeight();
    int64_t const s = pImage->GetSamplesPerPixel();
    return w > 0 && h > 0 && s > 0 && s <= 64 && w <= kImageBudget && h <= kImageBudget &&
           w * h <= kImageBudget / (2 * s);
}

// The page whose recognition result comes from the input.
class CFuzzPage : public TIFF::CPage {
public:
    CFuzzPage(TIFF::CDocument* pDocument, uint8_t const* pXml, size_t nXml, bool bOwnTag)
        : TIFF::CPage(pDocument), m_pXml(pXml), m_nXml(nXml), m_bOwnTag(bOwnTag)
    {
    }

    TIFF::TStreamPtr GetStream(uint16_t nTag) override
    {
        if (nTag != 41202 || m_bOwnTag)
            return TIFF::CPage::GetStream(nTag);
        return TIFF::TStreamPtr(new RUV::CMemoryStream(m_pXml, static_cast<unsigned long>(m_nXml)));
    }

private:
    uint8_t const* m_pXml;
    size_t m_nXml;
    bool m_bOwnTag;
};

// The page and every sub-image page import may reach stay within the budget.
bool LayersWithinBudget(TIFF::CPage* pPage)
{
    if (!WithinBudget(pPage))
        return false;
    std::set<int64_t> seen;
    int n = 0;
    for (RUV::CObjectPtr<TIFF::CImage> p = pPage->GetSubImage(0); p && n < kMaxSubImages; p = p->GetNextImage(), ++n) {
        if (!seen.insert(p->GetDirectory().GetOffset()).second)
            break;
        if (!WithinBudget(p.get()))
            return false;
    }
    for (int32_t k = 1; k < pPage->GetSubImageCount(); ++k) {
        RUV::CObjectPtr<TIFF::CImage> const p = pPage->GetSubImage(k);
        if (p && !WithinBudget(p.get()))
            return false;
    }
    return true;
}

} // namespace

namespace {

// The folder of the fonts.ini, removed when the process ends.
std::string& FontsFolder()
{
    static std::string s_folder;
    return s_folder;
}

void RemoveFontsFolder()
{
    if (FontsFolder().empty())
        return;
    std::remove((FontsFolder() + "/fonts.ini").c_str());
    rmdir(FontsFolder().c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Log lines are what hostile input causes: kept quiet.
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    char dir[] = "/tmp/tiffpage_fuzz-XXXXXX";
    if (mkdtemp(dir)) {
        if (FILE* pIni = std::fopen((std::string(dir) + "/fonts.ini").c_str(), "w")) {
            std::fputs("[replace]\n", pIni);
            for (char const* szPair : {"Arial=LiberationSans", "TimesNewRoman=LiberationSerif", "CourierNew=LiberationMono"})
                std::fprintf(pIni, "%s\n", szPair);
            for (char const* szStyle : {",Bold=", ",Italic=", ",BoldItalic="}) {
                std::string const style(szStyle);
                std::string const suffix = "-" + style.substr(1, style.size() - 2) + "\n";
                std::fputs(("Arial" + style + "LiberationSans" + suffix).c_str(), pIni);
                std::fputs(("TimesNewRoman" + style + "LiberationSerif" + suffix).c_str(), pIni);
                std::fputs(("CourierNew" + style + "LiberationMono" + suffix).c_str(), pIni);
            }
            std::fclose(pIni);
            setenv("PDFFONTDIR", dir, 0);
            FontsFolder() = dir;
            std::atexit(RemoveFontsFolder);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 12 || size > (1u << 20))
        return 0;
    size_t const nXml = std::min<size_t>(data[1] | (size_t{data[2]} << 8), size - 3);
    uint8_t const* const pXml = data + 3;
    uint8_t const* const pTiff = pXml + nXml;
    size_t const nTiff = size - 3 - nXml;
    if (nTiff < 8)
        return 0;
    static double const kUserUnit[4] = {1.0, 2.0, 0.5, NAN};
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CTIFFImporter importer(&handler);
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        if (!importer.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                             false))
            return 0;
        importer.m_bLayers = (data[0] & 1) == 0;
        PDF::CTIFFImporterParameters params;
        params.m_dUserUnit = kUserUnit[(data[0] >> 1) & 3];
        if (data[0] & 8)
            params.m_dDefaultResolution = 0;
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
            new RUV::CMemoryStream(pTiff, static_cast<unsigned long>(nTiff)));
        TIFF::CDocument document(pInput.get(), &handler, false);
        if (!document.IsValid() || document.GetPageCount() < 1)
            return 0;
        // The first directory, read into a page of our own.
        bool const bLittle = pTiff[0] == 'I';
        uint32_t const nOffset = bLittle ? (pTiff[4] | pTiff[5] << 8 | pTiff[6] << 16 | uint32_t{pTiff[7]} << 24)
                                         : (uint32_t{pTiff[4]} << 24 | pTiff[5] << 16 | pTiff[6] << 8 | pTiff[7]);
        RUV::CObjectPtr<CFuzzPage> const pPage(new CFuzzPage(&document, pXml, nXml, (data[0] & 16) != 0));
        int64_t const nValid = document.ValidateOffset(nOffset);
        if (nValid == 0 || !pPage->Read(nValid) || !LayersWithinBudget(pPage.get()))
            return 0;
        (void)importer.CreatePage(pPage.get(), params);
        if (data[0] & 32)
            (void)importer.CreatePage(pPage.get(), params);
        (void)importer.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
