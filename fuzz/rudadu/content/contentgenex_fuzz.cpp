// The content generator with a lazily written graphics state, driven by bytes: each byte
// picks a setter or an operator, the bytes after it give its operands. The driver keeps
// to what a correct caller does (colours matching the space set, operand ranges the
// operators accept, a font before text) and leaves the rest to the generator: the order
// of settings, saves and restores (unbalanced ones too), transformations, soft masks and
// text positions is arbitrary. The written stream must parse in our content parser,
// over the resources the generator added, without a single report.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"
#include "pdffuzz_page.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The four strings become objects 1 to 4, in the order the references inside them assume: the
// catalog points at 2, the page tree at 3, the page at font 4. A string added in the middle shifts
// every number after it, so the references must change with it.
std::string MakePdf()
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

// The opened page and everything taken from it that does not depend on the input. It is built once
// and shared by all runs, so a run may read it but should leave nothing behind in it.
struct CFixture : pdffuzz::COpenedPage<pdffuzz::CCountingHandler> {
    PDF::CObjectPtr fontDict;
    PDF::CFont* pFont = nullptr;
    PDF::CColorSpace* aSpaces[5] = {};
    // Runs parallel to aSpaces: entry i is the number of components a colour in space i must
    // carry. Index 2 is DeviceCMYK, hence 4; a space added to one array needs its count at the
    // same index in the other.
    int aComponents[5] = {1, 3, 4, 3, 1};

    CFixture() : COpenedPage(MakePdf())
    {
        // The font is taken in two forms: pFont is what the generator is given, and fontDict is
        // the object that each run lists as F1 in its own resources, where the parser can look it
        // up.
        PDF::CResources resources(page.GetResources());
        pFont = resources.GetFont(&document, "F1");
        fontDict = page.GetResources()->GetEntry("Font")->GetEntry("F1");
        if (!pFont)
            std::abort();
        aSpaces[0] = PDF::CColorSpace::Create(&document, "DeviceGray");
        aSpaces[1] = PDF::CColorSpace::Create(&document, "DeviceRGB");
        aSpaces[2] = PDF::CColorSpace::Create(&document, "DeviceCMYK");
        // White point [1 1 1], held in one dictionary that the CalRGB and CalGray arrays below
        // both refer to.
        PDF::CObjectPtr const white(new PDF::CArrayObject());
        for (int i = 0; i < 3; ++i)
            white->Add(PDF::CObjectPtr(new PDF::CIntegerObject(1LL)));
        PDF::CObjectPtr const dict(new PDF::CDictionaryObject());
        dict->AddEntry("WhitePoint", white);
        // A calibrated space is written as an array of family name and dictionary, here [/CalRGB
        // << /WhitePoint [1 1 1] >>], while the device spaces above need the name alone.
        PDF::CObjectPtr const cal(new PDF::CArrayObject());
        cal->Add(PDF::CObjectPtr(new PDF::CNameObject("CalRGB")));
        cal->Add(dict);
        aSpaces[3] = PDF::CColorSpace::Create(&document, cal);
        PDF::CObjectPtr const calGray(new PDF::CArrayObject());
        calGray->Add(PDF::CObjectPtr(new PDF::CNameObject("CalGray")));
        calGray->Add(dict);
        aSpaces[4] = PDF::CColorSpace::Create(&document, calGray);
        // A missing space ends the process here, so Colour() can pass any of the five pointers on
        // without a null check.
        for (PDF::CColorSpace* pSpace : aSpaces)
            if (!pSpace)
                std::abort();
    }
};

class CInput : public pdffuzz::CMixedInput {
public:
    using CMixedInput::CMixedInput;
    // Maps one byte onto 0 to 1 with both ends reachable: 0 gives 0, 51 gives 0.2, 255 gives
    // exactly 1. Callers scale and shift the result into the range an operand needs.
    double Unit() { return Byte() / 255.0; }
};

PDF::CObjectPtr Real(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

// Turns bytes into calls on one generator. It holds references only, so the fixture, the generator
// and the input must all outlive it.
struct CDriver {
    CFixture& fx;
    PDF::CContentGeneratorEx& g;
    CInput& in;

    PDF::CTransformMatrix Matrix()
    {
        double a = in.Number(), b = in.Number(), c = in.Number(), d = in.Number();
        // A matrix that is singular or nearly so cannot be inverted, so its linear part is
        // replaced by the identity. For 2 4 1 2 the determinant is 2*2 - 4*1 = 0, and 1 0 0 1 is
        // used; the translation is still read from the input.
        if (std::fabs(a * d - b * c) < 1e-6) {
            a = 1;
            b = 0;
            c = 0;
            d = 1;
        }
        return PDF::CTransformMatrix(a, b, c, d, in.Number(), in.Number());
    }
    PDF::CObjectPtr SoftMask()
    {
        PDF::CObjectPtr const mask(new PDF::CDictionaryObject());
        mask->AddEntry("Type", Name("Mask"));
        mask->AddEntry("S", Name(in.Byte() % 2 ? "Alpha" : "Luminosity"));
        return mask;
    }
    // One byte picks the space and one more is read for each component. Byte 7 gives 7 % 5 = 2,
    // DeviceCMYK, so four bytes follow. The space is set before the colour because the components
    // only have meaning within it.
    void Colour(bool bStroke)
    {
        unsigned const i = in.Byte() % 5;
        PDF::CColor color;
        color.m_nCount = fx.aComponents[i];
        for (int k = 0; k < color.m_nCount; ++k)
            color.m_aComponents[k] = in.Unit();
        if (bStroke) {
            g.SetStrokeColorSpace(fx.aSpaces[i]);
            g.SetStrokeColor(color);
        } else {
            g.SetFillColorSpace(fx.aSpaces[i]);
            g.SetFillColor(color);
        }
    }
    // Sets state by its graphics state dictionary key, with the value as an object. Several keys
    // cover the same settings as the direct setters in Step(), such as LW and LineWidth(), so an
    // input can mix both routes to one value.
    void Parameter()
    {
        // The last name in this list and in the next is not a standard one, so unknown names reach
        // the generator too.
        static char const* const kBlend[] = {"Normal", "Multiply", "Screen", "Difference", "Luminosity", "Bogus"};
        static char const* const kIntent[] = {"Perceptual", "Saturation", "AbsoluteColorimetric", "Odd"};
        switch (in.Byte() % 12) {
        case 0:
            g.SetGraphicsStateParameter("LW", Real(in.Unit() * 10));
            break;
        case 1:
            g.SetGraphicsStateParameter("LC", PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<long long>(in.Byte() % 3))));
            break;
        case 2:
            // The added 1 keeps the limit between 1 and 21.
            g.SetGraphicsStateParameter("ML", Real(1 + in.Unit() * 20));
            break;
        case 3:
            g.SetGraphicsStateParameter("RI", Name(kIntent[in.Byte() % 4]));
            break;
        case 4:
            g.SetGraphicsStateParameter(in.Byte() % 2 ? "OP" : "op",
                                        PDF::CObjectPtr(new PDF::CBooleanObject(in.Byte() % 2 != 0)));
            break;
        case 5:
            g.SetGraphicsStateParameter("OPM", PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<long long>(in.Byte() % 2))));
            break;
        case 6:
            g.SetGraphicsStateParameter("BM", Name(kBlend[in.Byte() % 6]));
            break;
        case 7:
            g.SetGraphicsStateParameter(in.Byte() % 2 ? "CA" : "ca", Real(in.Unit()));
            break;
        case 8:
            g.SetGraphicsStateParameter("AIS", PDF::CObjectPtr(new PDF::CBooleanObject(in.Byte() % 2 != 0)));
            break;
        case 9:
            g.SetGraphicsStateParameter("TK", PDF::CObjectPtr(new PDF::CBooleanObject(in.Byte() % 2 != 0)));
            break;
        case 10:
            g.SetGraphicsStateParameter("SMask", in.Byte() % 2 ? SoftMask() : Name("None"));
            break;
        default: {
            // The value of D is a pair, the dash array and then the phase. The array has 0 to 19
            // entries, each from 1 to 6, so no dash has zero length; with n = 0 it is empty, which
            // in PDF means a solid line.
            PDF::CObjectPtr const dash(new PDF::CArrayObject());
            unsigned const n = in.Byte() % 20;
            for (unsigned k = 0; k < n; ++k)
                dash->Add(Real(1 + in.Unit() * 5));
            PDF::CObjectPtr const d(new PDF::CArrayObject());
            d->Add(dash);
            d->Add(Real(in.Unit()));
            g.SetGraphicsStateParameter("D", d);
            break;
        }
        }
    }

    // The remainder picks the operation, so byte 40 is case 10, a stroke colour. As 256 is 8 * 30
    // + 16, cases 0 to 15 have nine byte values each and the rest eight. Renumbering the cases or
    // changing the 30 gives stored inputs a different meaning.
    void Step(unsigned op)
    {
        switch (op % 30) {
        case 0:
            g.LineWidth(in.Unit() * 10);
            break;
        case 1:
            g.LineCap(static_cast<int>(in.Byte() % 3));
            break;
        case 2:
            g.LineJoin(static_cast<int>(in.Byte() % 3));
            break;
        case 3:
            g.MiterLimit(in.Unit() * 20);
            break;
        case 4: {
            double dash[24];
            // At most 23 entries, so the loop stays inside the 24 element buffer; zero entries is
            // possible as well.
            int const n = static_cast<int>(in.Byte() % 24);
            for (int k = 0; k < n; ++k)
                dash[k] = 1 + in.Unit() * 4;
            g.DashPattern(dash, n, in.Unit());
            break;
        }
        case 5:
            g.RenderingIntent(static_cast<PDF::TPDFRenderingIntent>(in.Byte() % 4));
            break;
        case 6:
            g.FlatnessTolerance(in.Unit() * 100);
            break;
        case 7:
            g.FillAlpha(in.Unit());
            break;
        case 8:
            g.StrokeAlpha(in.Unit());
            break;
        case 9:
            Colour(false);
            break;
        case 10:
            Colour(true);
            break;
        case 11:
            g.CTM(Matrix());
            break;
        case 12:
            g.SetSMask(in.Byte() % 2 ? SoftMask() : PDF::CObjectPtr());
            break;
        case 13:
            g.SetSMask(SoftMask(), Matrix());
            break;
        case 14:
            g.Save();
            break;
        case 15:
            // May come with no matching Save(), as nothing here tracks the depth.
            g.Restore();
            break;
        case 16:
            // The path calls are not ordered here: a line or curve may arrive with no Move()
            // before it.
            g.Move(in.Number(), in.Number());
            break;
        case 17:
            g.Line(in.Number(), in.Number());
            break;
        case 18:
            g.Curve(in.Number(), in.Number(), in.Number(), in.Number(), in.Number(), in.Number());
            break;
        case 19:
            g.Rectangle(in.Number(), in.Number(), in.Number(), in.Number());
            break;
        case 20:
            g.CloseSubpath();
            break;
        case 21:
            g.SetClipPath();
            g.SetClipPathFillMode(in.Byte() % 2 != 0);
            break;
        case 22:
            switch (in.Byte() % 4) {
            case 0:
                g.StrokePath();
                break;
            case 1:
                g.FillPath();
                break;
            case 2:
                g.StrokeAndFillPath();
                break;
            default:
                g.EndNoPaintPath();
                break;
            }
            break;
        case 23:
            switch (in.Byte() % 7) {
            case 0:
                g.SetFontSize(1 + in.Unit() * 40);
                break;
            case 1:
                g.CharacterSpacing(in.Number() / 100);
                break;
            case 2:
                g.WordSpacing(in.Number() / 100);
                break;
            case 3:
                // Between 0.1 and 2.1, so the text is never scaled to zero width.
                g.HorizontalScaling(0.1 + in.Unit() * 2);
                break;
            case 4:
                g.TextLeading(in.Number());
                break;
            case 5:
                // PDF defines text rendering modes 0 to 7, and the remainder covers them all.
                g.TextRenderingMode(static_cast<int>(in.Byte() % 8));
                break;
            default:
                g.TextRise(in.Number() / 10);
                break;
            }
            break;
        case 24:
            switch (in.Byte() % 4) {
            case 0:
                g.TextMatrix(Matrix());
                break;
            case 1:
                g.SetTextPosition(in.Number(), in.Number());
                break;
            case 2:
                g.AdvanceTextPosition(in.Number(), in.Number());
                break;
            default:
                g.MoveToNextLine(in.Number(), in.Number());
                break;
            }
            break;
        case 25:
            // The qualified name calls the base class's ShowText() directly, past any override in
            // the derived generator, so UpdateGS() is called by hand first.
            g.UpdateGS(true, false);
            g.CContentGenerator::ShowText(PDF::CString("Ab"));
            break;
        case 26:
            Parameter();
            break;
        case 27:
            g.BeginText();
            break;
        case 28:
            g.UpdateGS(in.Byte() % 2 != 0, in.Byte() % 2 != 0);
            break;
        default:
            // Gives -1 to 12: byte 0 yields -1 and byte 13 yields 12. The precision can change
            // between any two operators of one stream.
            g.m_iPrecision = static_cast<int32_t>(in.Byte() % 14) - 1;
            break;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Created on the first call and kept for the life of the process, so the document is opened
    // once and not for every input.
    static CFixture* pFixture = new CFixture();
    // The count is not reset between runs. It is zero on each entry because a run that ends with a
    // report aborts below; on the first call this also proves that building the fixture raised
    // none.
    if (pFixture->handler.m_nReports != 0)
        std::abort();
    // Fresh for each run, so entries added for one input do not pile up into the next. The same
    // dictionary goes to the generator and later to the parser, which is how names written in the
    // stream resolve.
    PDF::CObjectPtr const resources(new PDF::CDictionaryObject());
    PDF::CObjectPtr const fonts(new PDF::CDictionaryObject());
    fonts->AddEntry("F1", pFixture->fontDict);
    resources->AddEntry("Font", fonts);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        // The enclosing block ends the generator's life before the stream is rewound and read.
        PDF::CContentGeneratorEx g(&pFixture->document, resources, pOut.get());
        CInput in(data, size);
        // The inherited state, if any, comes first; then a font, so that text always has one.
        unsigned const start = in.Byte();
        // Three starts from one byte: remainder 0 makes no call, 1 passes false and 2 passes true.
        // Byte 5 leaves 2, so true.
        if (start % 3)
            g.SetGSInherited(start % 3 == 2);
        g.SetFont(pFixture->pFont);
        g.SetFontSize(12);
        CDriver driver{*pFixture, g, in};
        // The cap of 4096 steps bounds the time and output of a long input. An empty input takes
        // no step, and the stream is still finished and parsed.
        for (int nSteps = 0; in.More() && nSteps < 4096; ++nSteps)
            driver.Step(in.Byte());
        // Closes the saves the input left open, so that the stream ends with each one matched.
        while (g.GetSaveDepth() > 0)
            g.Restore();
        if (!g.EndStream())
            std::abort();
    }
    // Writing left the position at the end of the data, so without this the parser would start
    // there and find nothing to read.
    pOut->Seek(0);
    PDF::CContentParser parser(&pFixture->document, pOut.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CParserContext context(&pFixture->document, resources);
    bool const bParsed = parser.ParseContent(&context, false);
    // Both are tested because the parser can get to the end of the content and still have reported
    // something on the way.
    if (!bParsed || pFixture->handler.m_nReports != 0) {
        std::fprintf(stderr, "written content reported 0x%08X\n", pFixture->handler.m_nLast);
        // The parser has moved the position, so the stream is rewound again to print all of it, in
        // blocks of up to 4096 bytes until a read returns 0. This has to come before abort(),
        // which ends the process.
        pOut->Seek(0);
        unsigned char b[4096];
        for (uint64_t n; (n = pOut->Read(b, sizeof b)) > 0;)
            std::fwrite(b, 1, n, stderr);
        std::abort();
    }
    return 0;
}
