// The optimizer's content rewriting over arbitrary content: the first byte picks the
// colour conversion (its low two bits) and turns on structure removal (bit 2), image
// clipping (bit 3), image removal (bit 4) and the mixed raster content attempt (bit 5);
// then comes a part (16-bit little-endian length) with the page's resource dictionary,
// which may name the fixed objects 5 to 13 (forms that invoke themselves or each other,
// an empty form, an image, a pattern, colour spaces, property lists), and the rest is the
// page's content. The document is optimized to memory through a page hook that rewrites
// the content with PDF::COptContentCopier. Nothing may crash, leak or run away: forms
// that draw themselves, deep nesting, unbalanced marked content and saves all end.
#include <rudadu/optimize/pdfoptimizecontent.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

std::string const kDefaultResources =
    "<< /XObject << /Fx 5 0 R /Fe 6 0 R /Im 7 0 R /Fa 11 0 R >> /Pattern << /P0 8 0 R >> "
    "/ColorSpace << /CS0 [/ICCBased 9 0 R] /CS1 [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
    "/C0 [1 1 1] /C1 [1 0 0] /N 1 >>] /CS2 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS3 [/Pattern /DeviceGray] "
    "/DefaultRGB [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> "
    "/Properties << /MC0 10 0 R /oc 13 0 R >> >>";

std::string MakePdf(std::string const& resources, std::string const& content)
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << /Type /StructTreeRoot >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + resources + " >>",
        Stream("", content),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Fx 5 0 R /Fa 11 0 R "
               ">> >>",
               "1 0 0 rg 0 0 10 10 re f /Fx Do /Fa Do"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "q Q"),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/SMask 12 0 R",
               "abcdefghijklmnopqrstuvwx"),
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << "
               "/XObject << /Im 7 0 R >> >>",
               "0 0 1 rg 0 0 5 5 re f 10 0 0 10 0 0 cm /Im Do"),
        Stream("/N 3 /Alternate /DeviceRGB", ""),
        "<< /MCID 2 /ActualText (text) >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Fx 5 0 R >> >>",
               "/P << /MCID 1 >> BDC /Fx Do EMC"),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
               "01234567"),
        "<< /Type /OCG /Name (layer) >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

// The page hook rewrites every page's content.
class CFuzzOptimizer : public PDF::COptimizer {
public:
    using PDF::COptimizer::COptimizer;

    bool OnCopyPage(int nPage) override
    {
        if (!Bind())
            return false;
        PDF::CPage const input = m_pInput->GetPage(nPage);
        PDF::CObjectPtr const& pInput = input;
        if (!RUV::IsObjectAddress(pInput.get()))
            return false;
        PDF::CPage output = m_pOutput->CreatePage(input);
        PDF::CObjectPtr const& pOutput = output;
        if (!RUV::IsObjectAddress(pOutput.get()))
            return false;
        pOutput->AddEntry("MediaBox", OnDictionaryElement("MediaBox", input.GetAttribute("MediaBox")));
        PDF::COptContentCopier::CopyPageContent(this, pInput, pOutput);
        return m_pOutput->AddPage(output);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    uint8_t const iChoice = data[0];
    pdffuzz::SPartInput input{data + 1, size - 1};
    std::string resources = input.Part();
    std::string const content = input.Rest();
    if (resources.empty())
        resources = kDefaultResources;
    std::string const bytes = MakePdf(resources, content);

    pdffuzz::CQuietHandler handler;
    CFuzzOptimizer optimizer(&handler);
    PDF::CByteStreamPtr const pInput(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                               static_cast<unsigned long>(bytes.size())));
    if (!optimizer.Open(pInput.get(), PDF::CTextString("")))
        return 0;
    optimizer.m_bRewriteContent = true;
    optimizer.m_iColorConversion = iChoice & 3;
    if (iChoice & 4)
        optimizer.m_iRemoveFlags |= PDF::COptimizerSettings::c_iRemoveStructure;
    optimizer.m_bClipImages = (iChoice & 8) != 0;
    optimizer.m_bRemoveImages = (iChoice & 16) != 0;
    if (iChoice & 32)
        optimizer.m_iCntCompr |= eComprAttemptMRC;
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    optimizer.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(), PDF::CString());
    optimizer.Close();
    return 0;
}
