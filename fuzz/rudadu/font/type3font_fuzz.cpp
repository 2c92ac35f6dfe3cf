// A Type 3 font over fuzzed data: the first byte chooses the order of the requests, the
// rest is cut at zero bytes into entries for the font dictionary and up to 16 glyph
// procedures. The file holds the font, a second Type 3 font whose procedure shows text
// in the first (and the first's resources name both, and itself), Helvetica, a form
// and an image XObject. Asked: the matrix and scale, every procedure by name, the box
// of all procedures (twice: the second answer equals the first) and a text run's
// rectangle in the font.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdftext.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

constexpr int c_nMaxProcs = 16;

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

std::string MakePdf(std::string const& entries, std::vector<std::string> const& procs)
{
    std::string const resources = "<< /Font << /T3 4 0 R /U 5 0 R /H 6 0 R >> /XObject << /Fm 7 0 R /Im 8 0 R >> >>";
    std::string charProcs, names;
    for (size_t i = 0; i < procs.size(); ++i) {
        charProcs += "/g" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
        names += "/g" + std::to_string(i) + " ";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " >>",
        "<< /Type /Font /Subtype /Type3 " + entries + " /CharProcs << " + charProcs +
            ">> /Encoding << /Type /Encoding /Differences [97 " + names + "] >> /FirstChar 97 /LastChar 112 "
            "/Widths [500 600 700 800 900 1000 100 200 300 400 500 600 700 800 900 1000] /Resources " +
            resources + " >>",
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 500 700] "
        "/CharProcs << /u 9 0 R >> /Encoding << /Differences [97 /u] >> /FirstChar 97 /LastChar 97 "
        "/Widths [500] /Resources " +
            resources + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Matrix [1 0 0 1 20 10]", "0 0 100 50 re f /Fm Do"),
        Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               std::string(1, '\0')),
        Stream("", "500 0 d0 0 0 10 10 re f BT /T3 100 Tf (abc) Tj ET"),
    };
    for (std::string const& p : procs)
        objects.push_back(Stream("", p));
    return pdffuzz::MakeFile(objects, "1.4");
}

void Exercise(PDF::CFont* pFont, int nProcs)
{
    if (!pFont)
        return;
    PDF::CTransformMatrix matrix;
    pFont->GetFontMatrix(matrix);
    Check(pFont->GetScale() == matrix.a || (matrix.a != matrix.a));
    PDF::CRect box, again;
    bool const b1 = pFont->GetCharProcsBBox(box);
    bool const b2 = pFont->GetCharProcsBBox(again);
    Check(b1 == b2);
    Check(box == again || box.left != box.left || box.bottom != box.bottom || box.right != box.right ||
          box.top != box.top);
    for (int i = 0; i < nProcs; ++i) {
        std::string const name = "g" + std::to_string(i);
        RUV::IBasicStream<unsigned char>* p = pFont->GetCharProc(name.c_str());
        Check(pFont->GetCharProc(name.c_str()) == p);
    }
    Check(pFont->GetCharProc("missing") == nullptr);
    PDF::CText text(pFont);
    unsigned short const sz[] = {'a', 'b', ' ', 'c', 0};
    text.SetText(sz);
    text.m_dFontSize = 12;
    text.m_dWordSpacing = 3;
    PDF::CRect rect;
    Check(text.GetBoundingBox(rect, 0, -1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    uint8_t const options = data[0];
    std::string entries;
    std::vector<std::string> procs;
    std::string* pCurrent = &entries;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && static_cast<int>(procs.size()) < c_nMaxProcs) {
            procs.emplace_back();
            pCurrent = &procs.back();
            continue;
        }
        *pCurrent += static_cast<char>(data[i]);
    }
    std::string const pdf = MakePdf(entries, procs);
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(pdf.data(), static_cast<unsigned long>(pdf.size())));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;
    PDF::CPage page = document.GetPage(1);
    PDF::CObjectPtr const pFonts = page.GetResources()->GetEntry("Font");
    PDF::CFont* pFont = PDF::CFont::Create(&document, pFonts->GetEntry("T3"));
    PDF::CFont* pOther = PDF::CFont::Create(&document, pFonts->GetEntry("U"));
    int const nProcs = static_cast<int>(procs.size());
    if (options & 1) {
        Exercise(pOther, 0);
        Exercise(pFont, nProcs);
    } else {
        Exercise(pFont, nProcs);
        Exercise(pOther, 0);
    }
    document.Close();
    return 0;
}
