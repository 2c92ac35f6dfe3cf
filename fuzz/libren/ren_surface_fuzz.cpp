// Builds a surface of any layout (no colour space, gray, RGB or CMYK; 0 to 2 extra bytes and
// 0 or 1 second bytes; up to 48 x 48 pixels at any position) from bytes and runs it through
// every reduction: the three region conversions with and without transfer, gray, one bit
// per pixel in every dithering mode (and an unknown one), the median-cut palette, and the
// colour transforms between the device spaces. Checks the sizes of what comes out.
#include <libren/rencolortransform.h>
#include <libren/renregion.h>
#include <libren/renresources.h>
#include <libren/rensurface.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Aborting makes a failed check a crash the fuzzer reports, and unlike assert it stays in force
// under NDEBUG.
void Check(bool b)
{
    if (!b)
        std::abort();
}

// Takes every report and keeps none.
class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

// A document whose device spaces the surfaces use, opened once.
PDF::CDocument* Document()
{
    // Static, and declared ahead of the document, because the document is given its address and
    // lives until the process ends.
    static CQuietHandler s_handler;
    // The initialiser runs on the first call only, so later inputs share this document and the
    // colour spaces created from it.
    static PDF::CDocument* s_pDocument = [] {
        static std::string const file = [] {
            std::string out = "%PDF-1.7\n";
            // The cross-reference table needs byte offsets, so they are taken while the text
            // grows: the header is 9 bytes, so object 1 starts at 9, and its 36 bytes put the
            // table at 45.
            size_t const n1 = out.size();
            out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
            size_t const xref = out.size();
            char line[64];
            out += "xref\n0 2\n0000000000 65535 f \n";
            // A table entry must be exactly 20 bytes, hence the ten padded digits and the space
            // before the newline: 9 becomes "0000000009 00000 n ".
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", n1);
            out += line;
            out += "trailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
            return out;
        }();
        auto* pDocument = new PDF::CDocument(&s_handler);
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(
            reinterpret_cast<unsigned char const*>(file.data()), static_cast<unsigned long>(file.size())));
        pDocument->Open(pInput.get(), PDF::CTextString(), false);
        return pDocument;
    }();
    return s_pDocument;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Ten bytes of settings come first; whatever follows them is pixel data and may be empty.
    if (size < 10)
        return 0;
    PDF::CDocument* pDocument = Document();
    PDF::CColorSpace const* aSpaces[4] = {nullptr, pDocument->CreateColorSpace(0), pDocument->CreateColorSpace(1),
                                          pDocument->CreateColorSpace(2)};
    PDF::CColorSpace const* pSpace = aSpaces[data[0] % 4];
    unsigned long const nExtras = data[1] % 3;
    unsigned long const nSecond = data[2] % 2;
    // The remainder runs from 0 to 48, so surfaces with no width or no height occur as well.
    int32_t const w = data[3] % 49;
    int32_t const h = data[4] % 49;
    // The byte is read as signed: 255 is -1 and gives -1000, and the whole range is -128000 to
    // 127000.
    int32_t const x0 = static_cast<int8_t>(data[5]) * 1000;
    int32_t const y0 = static_cast<int8_t>(data[6]) * 1000;
    int const nThreshold = data[7];
    int const nMode = data[8] % 5;
    // Bit 1 inverts the transfer, bit 2 goes to the colour transform, bit 4 adds one to the
    // palette size and bit 8 goes to GetPalette.
    uint8_t const nOptions = data[9];
    data += 10;
    size -= 10;

    RENDOC::CSurface surface;
    surface.Allocate(RENDOC::CRectI(x0, y0, x0 + w, y0 + h), pSpace, nExtras, nSecond);
    Check(surface.m_data.size() == surface.m_nStride * static_cast<uint64_t>(h));
    // The remaining bytes repeat until the surface is full; with none left the fill is a ramp that
    // wraps after 255.
    for (size_t i = 0; i < surface.m_data.size(); ++i)
        surface.m_data[i] = size ? data[i % size] : static_cast<unsigned char>(i);

    // Stays empty without the option bit, which stands for no transfer; otherwise it has 256
    // entries, with 0 mapped to 255.
    std::vector<unsigned char> transfer;
    if (nOptions & 1)
        for (int i = 0; i < 256; ++i)
            transfer.push_back(static_cast<unsigned char>(255 - i));
    RENDOC::CColorI backdrop;
    // Set has to come before the loop, which takes its bound from m_nCount.
    backdrop.Set(pSpace);
    for (uint64_t i = 0; i < backdrop.m_nCount; ++i)
        backdrop.m_aComponents[i] = size ? data[i % size] : 0;

    RENDOC::CRegion region;
    surface.ConvertToRegion(region);
    // A zero width or height must give the empty region, any other size a mask.
    Check(region.GetType() == (w && h ? RENDOC::eRegionMask : RENDOC::eRegionEmpty));
    // The same region goes through the next two conversions, so each has to replace what the one
    // before left in it.
    surface.ConvertToAlpha(region, transfer);
    surface.ConvertToLumonosity(region, transfer, backdrop);
    // Unlike after ConvertToRegion, the region may not be empty here even for a surface without
    // pixels.
    Check(region.GetType() != RENDOC::eRegionEmpty);
    if (region.GetType() == RENDOC::eRegionMask)
        Check(region.GetMaskSize() == static_cast<size_t>(w) * static_cast<size_t>(h));

    // Colour transforms of the surface's rows into every device space.
    if (pSpace) {
        RENDOC::CResources cache;
        // The first target is null, so a transform without a target space is requested too; a null
        // result is skipped.
        for (PDF::CColorSpace const* pTarget : aSpaces) {
            RENDOC::CColorTransform const* pTransform = RENDOC::CColorTransform::Create(
                cache, pSpace, pTarget, RENDOC::eRenderingIntentRelativeColorimetric, (nOptions & 2) != 0);
            if (!pTransform || w == 0 || h == 0)
                continue;
            RENDOC::CSurface target;
            target.Allocate(surface.m_rect, pTarget, nExtras, 0);
            // Rows count from 0 whatever y0 is.
            for (int32_t y = 0; y < h; ++y)
                pTransform->Transform(target.GetRow(static_cast<uint64_t>(y)), surface.GetRow(static_cast<uint64_t>(y)),
                                      target.m_nComponents, surface.m_nComponents, w);
        }
    }

    // The lookup below reads three bytes of each pixel, so narrower pixels are left out.
    if (surface.m_nComponents >= 3) {
        RENDOC::CHeckbert quantizer;
        quantizer.Scan(surface);
        // data[0] is now the first pixel byte, so the requested size runs from 0 to 256, the
        // latter from 255 plus the option bit.
        uint32_t const* pPalette = quantizer.GetPalette(size ? data[0] + (nOptions & 4 ? 1 : 0) : 2, nOptions & 8);
        Check(pPalette != nullptr);
        for (int32_t y = 0; y < h; ++y) {
            unsigned char const* p = surface.GetRow(static_cast<uint64_t>(y));
            for (int32_t x = 0; x < w; ++x, p += surface.m_nComponents) {
                int const i = quantizer.GetPaletteIndex(p[0], p[1], p[2]);
                Check(i >= 0 && i < 257);
            }
        }
    }

    // Works on a copy because ConvertToBitonal below still needs the unreduced surface.
    RENDOC::CSurface gray = surface;
    gray.ConvertToGray();
    if (pSpace && pSpace->GetType() != 0)
        Check(gray.m_nComponents == 1 && gray.m_data.size() == static_cast<size_t>(w) * static_cast<size_t>(h));
    surface.ConvertToBitonal(nThreshold, static_cast<RENDOC::TDitheringMode>(nMode));
    // Rows are padded to whole bytes: 9 pixels take 2 bytes, 48 take 6 and 0 take none.
    Check(surface.m_nStride == static_cast<uint64_t>((w + 7) / 8));
    Check(surface.m_data.size() == surface.m_nStride * static_cast<uint64_t>(h));
    return 0;
}
