// The content stream writer driven by bytes: each byte picks an operation, the bytes
// after it give its operands. The driver keeps to what a correct caller does (balanced
// q/Q and marked content, colours matching the space set, resource names that exist,
// operand ranges the operators accept) and leaves everything else to the writer: the
// order of path closing, clipping, painting and text objects is arbitrary. The written
// stream must then parse in our content parser without a single report.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfstreamobject.h>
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
#include <cstring>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

// List position is object number: a reference such as 5 0 R means the fifth entry, so inserting or
// reordering entries breaks the references. The resource names must also match those CDriver::Step
// passes to the writer, since a name that does not resolve here would be reported when the written
// stream is parsed. The key /G#20S#231 decodes to the name "G S#1": #20 is a space, #23 is the
// number sign, and the 1 follows.
std::string MakePdf()
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>",
        "<< /Font << /F1 5 0 R /F2 5 0 R >> /XObject << /X1 6 0 R /Im 7 0 R >> "
        "/ExtGState << /GS1 << /LW 2 >> /G#20S#231 << /CA 0.5 >> >> /Pattern << /P1 8 0 R >> "
        "/Shading << /Sh1 9 0 R >> /ColorSpace << /CS1 /DeviceRGB /CS2 [/Pattern /DeviceGray] >> "
        "/Properties << /MC0 << /Type /OCG /Name (layer) >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 10 10 re f"),
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "abcd"),
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
               "0 0 5 5 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

// Counts what the parser reports; the document's own opening may report nothing either.
class CCountingHandler : public RUV::CErrorHandler {
public:
    // Everything is asked for, since a level that held reports back would let the tests for zero
    // reports pass on bad output.
    CCountingHandler() { SetReportingLevel(eReportAll); }
    // Not reset between inputs. The page and this handler live as long as the process, and any
    // nonzero count aborts, so each input starts from zero. Reports raised while writing through
    // the same document count too.
    int m_nReports = 0;
    // Stays 0 when parsing fails without a report, so a failure message showing 0x00000000 means
    // that ParseContent returned false on its own.
    TPDFErrorCode m_nLast = 0;

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    // Prints the details at once, before the caller aborts, because the caller later shows no more
    // than the last code.
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        ++m_nReports;
        m_nLast = pError->GetCode();
        RUV::CErrorProperties const& properties = pError->GetProperties();
        for (int i = properties.GetBegin(); i != properties.GetEnd(); i = properties.GetNext(i)) {
            std::fprintf(stderr, "  %s=", properties.GetName(i));
            // The null test covers a property without a string. Units from 128 up are printed as a
            // question mark to keep the output plain ASCII.
            for (unsigned short const* p = properties.GetProperty(i)->GetString(); p && *p; ++p)
                std::fputc(*p < 128 ? *p : '?', stderr);
            std::fputc('\n', stderr);
        }
        bKeep = false;
    }
};

using CPage = pdffuzz::COpenedPage<CCountingHandler>;

// The operand bytes, with zeros once they run out.
class CInput : public pdffuzz::CByteInput {
public:
    using CByteInput::CByteInput;
    // A coordinate: mostly small values, sometimes fractions, large or tiny magnitudes.
    double Number()
    {
        unsigned const sel = Byte();
        int const v = static_cast<int16_t>(Byte() | Byte() << 8);
        switch (sel % 8) {
        case 0:
            return v;
        case 1:
            return v / 100.0;
        case 2:
            return v / 7.0;
        case 3:
            return v * 1e-30;
        case 4:
            return v * 1000.0;
        case 5:
            return v * 1e-7;
        default:
            // Selector remainders 6 and 7 land here and use the selector itself: 70 gives 70 - 64
            // = 6. The results lie between -58 and 63.
            return static_cast<int>(sel & 0x7F) - 64;
        }
    }
    // Both ends can occur: byte 0 gives 0 and byte 255 gives exactly 1.
    double Unit() { return Byte() / 255.0; }
    // Runs from 0 to 31.875 in steps of an eighth. Zero is possible, so callers whose operator
    // refuses it add an offset.
    double Positive() { return Byte() / 8.0; }
};

// The entry without a name stands for the pattern space, which is set by passing a null name and
// coloured with a pattern name instead of components.
char const* const kSpaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CS1", nullptr};
// Runs parallel to kSpaces: entry i is the number of components a colour in kSpaces[i] needs. CS1
// has 3 because MakePdf defines it as DeviceRGB. Step 23 stores its type number 0, 1 or 2 as an
// index into these tables, so the first three entries must stay gray, RGB, CMYK.
int const kComponents[] = {1, 3, 4, 3, 0};

// Keeps beside the generator the little state a correct caller would know: nesting depths, the
// current colour spaces and whether a font is set. It is created as driver{g, in}, so the two
// references must remain the first members.
struct CDriver {
    PDF::CContentGenerator& g;
    CInput& in;
    // Counts the open saves and is also the next free row of aSaved.
    int nSaves = 0;
    int nMarked = 0;
    // An index into kSpaces and kComponents. Zero is DeviceGray, the space a PDF page starts with
    // for both filling and stroking.
    int iFillSpace = 0;
    int iStrokeSpace = 0;
    // Set by a font chosen inside a text object and cleared by the next BeginText. EndText leaves
    // it set, so the showing steps test IsInText as well.
    bool bFont = false;
    // The colour spaces saved by each "q", restored by its "Q".
    int aSaved[20][2] = {};

    // Takes n from kComponents, so 0, 1, 3 or 4. For the pattern space n is 0 and the colour stays
    // empty.
    PDF::CColor Color(int n)
    {
        PDF::CColor c;
        c.m_nCount = n;
        for (int i = 0; i < n; ++i)
            c.m_aComponents[i] = in.Unit();
        return c;
    }
    PDF::CString Text()
    {
        // One to twelve bytes of any value, so parentheses, backslashes, line ends and zeros all
        // reach the writer, which must escape them.
        unsigned const n = in.Byte() % 12 + 1;
        std::string s;
        for (unsigned i = 0; i < n; ++i)
            s += static_cast<char>(in.Byte());
        PDF::CString text;
        // The length is passed along with the bytes, so a zero byte does not cut the string short.
        text.Copy(reinterpret_cast<unsigned char const*>(s.data()), static_cast<unsigned long>(s.size()));
        return text;
    }
    PDF::CTransformMatrix Matrix()
    {
        double a = in.Number(), b = in.Number(), c = in.Number(), d = in.Number();
        // A matrix that cannot be inverted is replaced by the identity while the offsets stay
        // arbitrary. Number can produce tiny values: a = d = 0.0005 with b = c = 0 gives a
        // determinant of 2.5e-7, below the limit.
        if (std::fabs(a * d - b * c) < 1e-6) {
            a = 1;
            b = 0;
            c = 0;
            d = 1;
        }
        return PDF::CTransformMatrix(a, b, c, d, in.Number(), in.Number());
    }

    void Step(unsigned op)
    {
        // Every value below 39 has its own case, so the default branch is reached by 39 alone.
        // Adding an operation means raising this modulus too.
        op %= 40;
        // The setters write at once: a correct caller sets state only outside a path.
        bool const bSetter = (op >= 16 && op <= 23) || (op >= 29 && op <= 33) || (op >= 36 && op <= 38);
        // Leaves before any operand is read, so the bytes that would have been operands become the
        // next operations.
        if (bSetter && g.IsPathOpen())
            return;
        switch (op) {
        case 0:
            g.Move(in.Number(), in.Number());
            break;
        case 1:
        case 2:
            g.Line(in.Number(), in.Number());
            break;
        case 3: {
            // Repeating the current point or the end point gives the short forms.
            double x1 = in.Number(), y1 = in.Number(), x2 = in.Number(), y2 = in.Number();
            double const x3 = in.Number(), y3 = in.Number();
            // Form 1 makes the first control point equal the current point, which PDF can write as
            // "v"; form 2 makes the second equal the end point, which it can write as "y". Forms 0
            // and 3 keep all six numbers as read.
            unsigned const form = in.Byte() % 4;
            if (form == 1) {
                x1 = g.GetCurrentX();
                y1 = g.GetCurrentY();
            } else if (form == 2) {
                x2 = x3;
                y2 = y3;
            }
            g.Curve(x1, y1, x2, y2, x3, y3);
            break;
        }
        case 4:
            g.Rectangle(in.Number(), in.Number(), in.Number(), in.Number());
            break;
        case 5:
            g.CloseSubpath();
            break;
        case 6:
            g.SetClipPath();
            break;
        case 7:
            g.SetClipPathFillMode(in.Byte() & 1);
            break;
        case 8:
            g.SetFillMode(in.Byte() & 1);
            break;
        case 9:
            g.StrokePath();
            break;
        case 10:
            g.FillPath();
            break;
        case 11:
            g.StrokeAndFillPath();
            break;
        case 12:
            g.EndNoPaintPath();
            break;
        case 13:
            // At 20 open saves a further one is skipped altogether, so the writer's nesting and
            // aSaved stay in step.
            if (nSaves < 20) {
                g.Save();
                aSaved[nSaves][0] = iFillSpace;
                aSaved[nSaves][1] = iStrokeSpace;
                ++nSaves;
            }
            break;
        case 14:
            // A restore without a save is skipped. The count drops first, so the row read is the
            // one the matching save filled: with one save open, row 0.
            if (nSaves > 0) {
                g.Restore();
                --nSaves;
                iFillSpace = aSaved[nSaves][0];
                iStrokeSpace = aSaved[nSaves][1];
            }
            break;
        case 15:
            g.CTM(in.Byte() & 1 ? PDF::CTransformMatrix() : Matrix());
            break;
        case 16:
            g.LineWidth(in.Positive());
            break;
        case 17:
            // The operands are kept in the ranges PDF allows: cap and join 0 to 2, miter limit at
            // least 1, flatness 0 to 100.
            g.LineCap(static_cast<int>(in.Byte() % 3));
            g.LineJoin(static_cast<int>(in.Byte() % 3));
            g.MiterLimit(in.Positive() + 1);
            g.FlatnessTolerance(in.Byte() % 101);
            break;
        case 18: {
            double dash[16];
            // Zero to sixteen entries; none means a solid line. The added 0.5 keeps each entry
            // above zero, as a dash array of nothing but zeros is not valid.
            int const n = static_cast<int>(in.Byte() % 17);
            for (int i = 0; i < n; ++i)
                dash[i] = in.Positive() + 0.5;
            g.DashPattern(dash, n, in.Positive());
            break;
        }
        case 19: {
            static char const* const kIntents[] = {"Perceptual", "Saturation", "RelativeColorimetric",
                                                   "AbsoluteColorimetric"};
            g.RenderingIntent(kIntents[in.Byte() % 4]);
            break;
        }
        case 20:
            // The second name holds a space and a number sign. The writer must escape both, or the
            // parser will not find the entry MakePdf defines for it.
            g.SetGraphicsStateParameters(in.Byte() & 1 ? "GS1" : "G S#1");
            break;
        case 21: {
            // The chosen index is remembered for the side it was set on, so that step 22 can
            // supply a colour with the right number of components.
            int const i = static_cast<int>(in.Byte() % 5);
            bool const bStroke = in.Byte() & 1;
            if (kSpaces[i])
                bStroke ? g.StrokeColorSpace(kSpaces[i]) : g.FillColorSpace(kSpaces[i]);
            else
                g.SetColorSpace(nullptr, bStroke);
            (bStroke ? iStrokeSpace : iFillSpace) = i;
            break;
        }
        case 22: {
            bool const bStroke = in.Byte() & 1;
            int const i = bStroke ? iStrokeSpace : iFillSpace;
            // In the pattern space (index 4) this passes an empty colour and the pattern P1; in
            // the others, the components and no name.
            g.SetColor(Color(kComponents[i]), kSpaces[i] ? nullptr : "P1", bStroke);
            break;
        }
        case 23: {
            int const t = static_cast<int>(in.Byte() % 3);
            bool const bStroke = in.Byte() & 1;
            // Four values are enough for the largest of the three device spaces, CMYK. All four
            // are read whatever the space, so the bytes taken do not depend on it.
            double v[4] = {in.Unit(), in.Unit(), in.Unit(), in.Unit()};
            g.SetColorSpaceAndColor(static_cast<DOC::CColorSpace::TType>(t), v, bStroke);
            (bStroke ? iStrokeSpace : iFillSpace) = t;
            break;
        }
        case 24:
            g.FillWithShading("Sh1");
            break;
        case 25:
            g.InvokeXObject(in.Byte() & 1 ? "X1" : "Im");
            break;
        case 26: {
            PDF::CObjectPtr dict(new PDF::CDictionaryObject());
            // One row of 8-bit gray needs exactly w bytes, 1 to 4, which is what the loop below
            // appends. Changing the height, depth or colour space here means changing that loop.
            int const w = static_cast<int>(in.Byte() % 4) + 1;
            dict->AddEntry("W", PDF::CObjectPtr(new PDF::CIntegerObject(w)));
            dict->AddEntry("H", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
            dict->AddEntry("CS", PDF::CObjectPtr(new PDF::CNameObject("G")));
            dict->AddEntry("BPC", PDF::CObjectPtr(new PDF::CIntegerObject(8)));
            // Sample bytes below 0x40 never spell "EI".
            std::string data;
            for (int i = 0; i < w; ++i)
                data += static_cast<char>(in.Byte() & 0x3F);
            PDF::CByteStreamPtr const s(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
            g.InlineImage(dict, s.get());
            break;
        }
        case 27:
            g.BeginText();
            // Each text object has to choose its own font before it shows a string.
            bFont = false;
            break;
        case 28:
            g.EndText();
            break;
        case 29:
            g.CharacterSpacing(in.Number());
            g.WordSpacing(in.Number());
            break;
        case 30:
            // The added 0.01 keeps the scale away from zero; it runs from 0.01 to about 3.99.
            g.HorizontalScaling(in.Positive() / 8 + 0.01);
            g.TextLeading(in.Number());
            g.TextRise(in.Number());
            break;
        case 31:
            g.TextRenderingMode(static_cast<int>(in.Byte() % 8));
            break;
        case 32:
            g.Font(in.Byte() & 1 ? "F1" : "F2", in.Positive() + 1);
            // A font chosen outside a text object does not count: the steps 32, 27, 34 show
            // nothing, while 27, 32, 34 show a string.
            bFont = g.IsInText() || bFont;
            break;
        case 33:
            // Text positioning belongs inside a text object.
            if (g.IsInText()) {
                g.MoveToNextLine(in.Number(), in.Number());
                g.TextMatrix(Matrix());
            }
            break;
        case 34:
            // Strings are shown only after a font in this text object.
            if (bFont && g.IsInText()) {
                switch (in.Byte() % 3) {
                case 0:
                    g.ShowText(Text());
                    break;
                case 1:
                    g.ShowTextQuote(Text());
                    break;
                default:
                    g.ShowTextDblQuote(in.Number(), in.Number(), Text());
                    break;
                }
            }
            break;
        case 35:
            if (bFont && g.IsInText()) {
                // One to six elements, each a string or a number that shifts the text after it.
                std::vector<PDF::CContentOperand> a(in.Byte() % 6 + 1);
                for (auto& e : a) {
                    if (in.Byte() & 1) {
                        e.m_iKind = PDF::CScanner::eTokenString;
                        e.m_String = Text();
                    } else {
                        e = PDF::CContentOperand(in.Number());
                    }
                }
                g.ShowTextWithAdjustment(a.data(), static_cast<int>(a.size()));
            }
            break;
        case 36:
            // Marked content is opened and closed only outside text here and in step 37, so a text
            // object begun inside it must end before it can be closed. The limit of 10 bounds the
            // nesting.
            if (nMarked < 10 && !g.IsInText()) {
                PDF::CContentOperand o;
                o.m_iKind = PDF::CScanner::eTokenName;
                // Names the entry in the page's /Properties resource, which must exist for the
                // parser to resolve it.
                o.m_Name = "MC0";
                g.BeginMarkedContent(in.Byte() & 1 ? "OC" : "Span", &o, in.Byte() & 1);
                ++nMarked;
            }
            break;
        case 37:
            if (nMarked > 0 && !g.IsInText()) {
                g.EndMarkedContent();
                --nMarked;
            }
            break;
        case 38: {
            // The property list is handed over as single tokens, which together spell << /MCID n
            // >> with n from 0 to 255.
            std::vector<PDF::CContentOperand> p(4);
            p[0].m_iKind = PDF::CScanner::eTokenDictBegin;
            p[1].m_iKind = PDF::CScanner::eTokenName;
            p[1].m_Name = "MCID";
            p[2].m_iKind = PDF::CScanner::eTokenInteger;
            p[2].m_iValue = in.Byte();
            p[3].m_iKind = PDF::CScanner::eTokenDictEnd;
            g.DesignateMarkedContentPoint("Pt", p.data(), 4);
            break;
        }
        default:
            // Changes how later numbers are written in mid-stream, with values from -1 to 12. An
            // even byte leaves the precision alone and takes no second byte.
            if (in.Byte() & 1)
                g.m_iPrecision = static_cast<int32_t>(in.Byte() % 14) - 1;
            break;
        }
    }
};

// --- Text through the resource-managing generator ------------------------------------------
// A second run over the same bytes: UTF-16 text (Latin, Cyrillic, CJK and any 16-bit
// value) shown through a simple font, a Type 0 font and a compound font standing in for
// the document creator's, with wanted advances, state changes, saves and images between.

PDF::CObjectPtr Obj(PDF::CObject* p)
{
    return PDF::CObjectPtr(p);
}

PDF::CObjectPtr NameObj(char const* sz)
{
    return Obj(new PDF::CNameObject(sz));
}

PDF::CObjectPtr IntObj(int n)
{
    return Obj(new PDF::CIntegerObject(n));
}

class CStandInCompound : public PDF::CCompoundFont {
public:
    PDF::CFont* GetFont(int nCodePage) override
    {
        // The first entry with the code page wins, and an unknown code page gives null.
        for (auto const& e : m_fonts)
            if (e.first == nCodePage)
                return e.second;
        return nullptr;
    }
    // Plain pointers: the table does not own the fonts, so they must outlive it.
    std::vector<std::pair<int, PDF::CFont*>> m_fonts;
};

struct CTextFixture {
    PDF::CFont* aFonts[3] = {};
    PDF::CObjectPtr pImage;
    RUV::CObjectPtr<CStandInCompound> pCompound{new CStandInCompound()};

    // Builds the three fonts first, then the table that refers to them, then links each font back
    // to the compound. The order matters, since the table copies the pointers out of aFonts.
    explicit CTextFixture(CPage& page)
    {
        PDF::CDocument* const pDoc = &page.document;
        PDF::CResources resources(page.page.GetResources());
        aFonts[0] = resources.GetFont(pDoc, "F1");
        PDF::CObjectPtr const pCyrillic(new PDF::CDictionaryObject());
        pCyrillic->AddEntry("Type", NameObj("Font"));
        pCyrillic->AddEntry("Subtype", NameObj("Type1"));
        pCyrillic->AddEntry("BaseFont", NameObj("Helvetica"));
        PDF::CObjectPtr const pEncoding(new PDF::CDictionaryObject());
        PDF::CObjectPtr const pDifferences(new PDF::CArrayObject());
        // The names that follow take the codes from 192 on, so 192 is afii10017 (U+0410) and 197
        // is afii10022 (U+0415). These are the places the letters have in code page 1251, the key
        // this font gets below.
        pDifferences->Add(IntObj(192));
        for (char const* sz : {"afii10017", "afii10018", "afii10019", "afii10020", "afii10021", "afii10022"})
            pDifferences->Add(NameObj(sz));
        pEncoding->AddEntry("BaseEncoding", NameObj("WinAnsiEncoding"));
        pEncoding->AddEntry("Differences", pDifferences);
        pCyrillic->AddEntry("Encoding", pEncoding);
        aFonts[1] = PDF::CFont::Create(pDoc, pCyrillic);

        // Maps codes 0x0001 to 0x00FF onto U+4E00 to U+4EFE, so U+4E2D is code 0x002E; 0x0100 is a
        // space and 0x0101 the letter A. The string is static so that it outlives the stream made
        // over it, whether or not that stream copies the bytes.
        static std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                        "/CMapName /F-UCS def /CMapType 2 def\n"
                                        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                        "1 beginbfrange <0001> <00FF> <4E00> endbfrange\n"
                                        "2 beginbfchar <0100> <0020> <0101> <0041> endbfchar\n"
                                        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
        // A PDF stream has to be an indirect object, so this one is created through the file,
        // unlike the dictionaries around it.
        PDF::CObjectPtr const pToUnicode = pDoc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pToUnicode->SetStreamObject(Obj(new PDF::CStreamObject(
            new RUV::CMemoryStream(cmap.data(), static_cast<unsigned long>(cmap.size())))));
        PDF::CObjectPtr const pDescendant(new PDF::CDictionaryObject());
        pDescendant->AddEntry("Type", NameObj("Font"));
        pDescendant->AddEntry("Subtype", NameObj("CIDFontType2"));
        pDescendant->AddEntry("BaseFont", NameObj("StandIn"));
        // With no width array, every glyph gets this default width of 1000, one em.
        pDescendant->AddEntry("DW", IntObj(1000));
        PDF::CObjectPtr const pType0(new PDF::CDictionaryObject());
        pType0->AddEntry("Type", NameObj("Font"));
        pType0->AddEntry("Subtype", NameObj("Type0"));
        pType0->AddEntry("BaseFont", NameObj("StandIn"));
        // Each two-byte code is used directly as the glyph's CID, which fits the two-byte code
        // space of the map above.
        pType0->AddEntry("Encoding", NameObj("Identity-H"));
        PDF::CObjectPtr const pDescendants(new PDF::CArrayObject());
        pDescendants->Add(pDescendant);
        pType0->AddEntry("DescendantFonts", pDescendants);
        pType0->AddEntry("ToUnicode", pToUnicode);
        aFonts[2] = PDF::CFont::Create(pDoc, pType0);
        for (PDF::CFont* p : aFonts)
            if (!p)
                std::abort();
        // The Type 0 font stands under both 0 and 932, so asking for either gives the same font.
        pCompound->m_fonts = {{1252, aFonts[0]}, {1251, aFonts[1]}, {0, aFonts[2]}, {932, aFonts[2]}};
        aFonts[0]->SetCompoundKey(1252);
        aFonts[1]->SetCompoundKey(1251);
        for (PDF::CFont* p : aFonts)
            p->SetCompoundFont(pCompound.get());
        // The same image object that the first run draws as "Im", taken from the page's own
        // resources.
        pImage = page.page.GetResources()->GetEntry("XObject")->GetEntry("Im");
    }
};

// Writes with a resource dictionary of its own, empty at first, and parses the result against that
// dictionary. A resource the generator uses but fails to enter there shows up as a report.
void RunText(CPage& page, uint8_t const* data, size_t size)
{
    // Built on the first call and kept, with fonts that belong to that page's document. Every
    // later call must therefore pass the same page, as the entry point does.
    static CTextFixture* pFixture = new CTextFixture(page);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
    {
        PDF::CContentGeneratorEx g(&page.document, pResources, pOut.get());
        // A fresh reader, so this run starts again at the first byte, which here selects from a
        // different set of operations.
        CInput in(data, size);
        // Sixteen entries, matching the modulus used below. Beside ordinary letters there are
        // awkward values: zero, a lone surrogate (0xD800), a private-use value (0xF020) and
        // 0xFFFF.
        static unsigned short const kPalette[] = {'A', ' ', 'z', '!', 0x0410, 0x0415, 0x00E9, 0x20AC,
                                                  0x4E00, 0x4E2D, 0x3042, 0x2022, 0xFFFF, 0xF020, 0x0000, 0xD800};
        for (int nSteps = 0; in.More() && nSteps < 2048; ++nSteps) {
            switch (in.Byte() % 14) {
            case 0:
                g.SetFont(pFixture->aFonts[in.Byte() % 3]);
                g.SetFontSize(in.Number());
                break;
            case 1:
                g.CharacterSpacing(in.Number());
                g.WordSpacing(in.Number());
                break;
            case 2:
                // Unlike in CDriver, a scale of exactly zero can occur here, and the font size in
                // case 0 may be zero or negative; the generator has to cope.
                g.HorizontalScaling(in.Positive() / 8);
                g.TextRise(in.Number());
                g.TextLeading(in.Number());
                break;
            case 3:
                g.SetTextPosition(in.Number(), in.Number());
                break;
            case 4:
                g.MoveToNextLine(in.Number(), in.Number());
                break;
            case 5: {
                double a = in.Number(), b = in.Number(), c = in.Number(), d = in.Number();
                // Same fallback as CDriver::Matrix: a matrix that cannot be inverted becomes the
                // identity with arbitrary offsets.
                if (std::fabs(a * d - b * c) < 1e-6) {
                    a = d = 1;
                    b = c = 0;
                }
                g.TextMatrix(PDF::CTransformMatrix(a, b, c, d, in.Number(), in.Number()));
                break;
            }
            case 6:
            case 7:
            case 8: {
                // Until a font is set there is nothing to show. The operands stay unread and are
                // taken as the next operations.
                if (!g.GetState().m_pFont)
                    break;
                std::vector<unsigned short> text(in.Byte() % 16);
                for (auto& u : text) {
                    unsigned const b = in.Byte();
                    // A byte with its high bit set joins the next one: 0x81 and 0x40 give 0x8140.
                    // Any other byte picks from the palette: 0x14 is 20, entry 4, U+0410. Values
                    // below 0x8000 thus come from the palette alone.
                    u = b & 0x80 ? static_cast<unsigned short>(b << 8 | in.Byte()) : kPalette[b % 16];
                }
                std::vector<double> advances(text.size());
                bool const bAdvances = in.Byte() & 1;
                // Read even when they will not be used, so the flag does not shift the meaning of
                // the bytes after them.
                for (auto& a : advances)
                    a = in.Number();
                bool const bUnicode = in.Byte() % 4 != 0;
                // Empty text is passed as a null pointer with length 0, and then without advances.
                unsigned short const* p = text.empty() ? nullptr : text.data();
                int const n = static_cast<int>(text.size());
                double const* pAdv = bAdvances && p ? advances.data() : nullptr;
                // The same text is shown in one of two ways or just measured; a measured width
                // must be finite whatever the font size, spacing and scale.
                unsigned const which = in.Byte() % 3;
                if (which == 0)
                    g.ShowText(p, pAdv, n, bUnicode);
                else if (which == 1)
                    g.ShowTextEx(p, pAdv, n, bUnicode);
                else if (!std::isfinite(g.GetWidthEx(p, n, bUnicode)))
                    std::abort();
                break;
            }
            case 9:
                if (g.GetState().m_pFont) {
                    // May be empty, in which case the call gets a count of 0.
                    std::vector<PDF::CContentOperand> a(in.Byte() % 5);
                    for (auto& e : a) {
                        if (in.Byte() & 1) {
                            e.m_iKind = PDF::CScanner::eTokenString;
                            unsigned char bytes[4] = {static_cast<unsigned char>(in.Byte()),
                                                      static_cast<unsigned char>(in.Byte()), 0, 0};
                            // Two bytes make one code in the Type 0 font but two codes in the
                            // simple fonts.
                            e.m_String.Copy(bytes, 2);
                        } else {
                            e = PDF::CContentOperand(in.Number());
                        }
                    }
                    g.ShowTextWithAdjustment(a.data(), static_cast<int>(a.size()));
                }
                break;
            case 10:
                g.Save();
                break;
            case 11:
                // Not balanced by the caller here: a restore may come with no save open, and the
                // generator must deal with that itself.
                g.Restore();
                break;
            case 12:
                g.ShowImage(pFixture->pImage, in.Number(), in.Number(), in.Number(), in.Number());
                break;
            default:
                g.Circle(in.Number(), in.Number(), in.Number());
                g.FillPath();
                break;
            }
        }
        // Closes what the input left open, from the inside out: the path, the text object, then
        // the saves. The depth comes from the generator because this run keeps no count of its
        // own.
        g.EndNoPaintPath();
        g.EndText();
        while (g.GetSaveDepth() > 0)
            g.Restore();
        if (!g.EndStream())
            std::abort();
    }
    pOut->Seek(0);
    PDF::CContentParser parser(&page.document, pOut.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CParserContext context(&page.document, pResources);
    // Both tests are needed: parsing can fail without a report, and a report can be made while
    // parsing still succeeds.
    if (!parser.ParseContent(&context, false) || page.handler.m_nReports != 0) {
        std::fprintf(stderr, "written text content reported 0x%08X\n", page.handler.m_nLast);
        pOut->Seek(0);
        unsigned char b[4096];
        // Dumps the whole written stream in blocks until a read returns nothing, so the failing
        // content can be studied.
        for (uint64_t n; (n = pOut->Read(b, sizeof b)) > 0;)
            std::fwrite(b, 1, n, stderr);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Opened once and reused for all inputs, as neither run is meant to change the page. It is not
    // deleted.
    static CPage* pPage = new CPage(MakePdf());
    // A report this early means that the fixed file itself is at fault, not the writer; it must be
    // clean for later counts to mean anything.
    if (pPage->handler.m_nReports != 0)
        std::abort();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        PDF::CContentGenerator g(pOut.get());
        CInput in(data, size);
        CDriver driver{g, in};
        // Bounds the work for one input. The last step may run out of bytes half-way and then gets
        // zeros for the rest of its operands.
        for (int nSteps = 0; in.More() && nSteps < 4096; ++nSteps)
            driver.Step(in.Byte());
        // Marked content may not cross a text object: end text before closing it.
        g.EndNoPaintPath();
        g.EndText();
        // The driver's counters say how much is still open, so exactly the missing ends are
        // written and the stream is balanced before EndStream.
        for (; driver.nMarked > 0; --driver.nMarked)
            g.EndMarkedContent();
        for (; driver.nSaves > 0; --driver.nSaves)
            g.Restore();
        if (!g.EndStream())
            std::abort();
    }
    pOut->Seek(0);
    PDF::CObjectPtr const pResources = pPage->page.GetResources();
    // The rectangle equals the MediaBox of the page in MakePdf.
    PDF::CContentParser parser(&pPage->document, pOut.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CParserContext context(&pPage->document, pResources);
    bool const bParsed = parser.ParseContent(&context, false);
    if (!bParsed || pPage->handler.m_nReports != 0) {
        std::fprintf(stderr, "written content reported 0x%08X\n", pPage->handler.m_nLast);
        pOut->Seek(0);
        unsigned char b[4096];
        for (uint64_t n; (n = pOut->Read(b, sizeof b)) > 0;)
            std::fwrite(b, 1, n, stderr);
        std::abort();
    }
    // Reached only with the report count still zero, so a report seen by the second run comes from
    // that run.
    RunText(*pPage, data, size);
    return 0;
}
