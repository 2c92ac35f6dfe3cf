// The content extractor over a page content stream and resources from bytes. The first
// byte chooses the joining options (its low five bits), ligature expansion, symbol
// mapping and Unicode guessing, the second the page rotation and the pull (text, images,
// paths or items of any kind). When the rest holds a zero byte, the bytes before it are
// the page's resource dictionary (as PDF text, which may name the fixed objects 5 to 19:
// fonts, forms that draw themselves or each other, patterns, an image, optional
// content); the bytes after it are the content. Without a zero byte the whole rest is
// the content under the fixed resources.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/extract/pdftextextract.h>
#include <rudadu/image/pdfimage.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

// The limit counts the two option bytes as well, so at most 65534 bytes are left for resources and
// content.
constexpr size_t c_nMaxInput = 1 << 16;
// Each pull runs at most this many operators (forms and patterns included).
constexpr int64_t c_nWorkBound = 200000;
// Bounds the number of pulls in the first pass, apart from the operator limit. The second pass has
// its own limit of 4096 runs.
constexpr int c_nMaxItems = 200000;

// The numbers here must match the positions of the objects in MakePdf: /Fm is 7 0 R because that
// form is the seventh entry of the list there.
std::string const c_szFixedResources =
    "<< /Font << /F1 5 0 R /T3 6 0 R /C0 15 0 R >> /XObject << /Fm 7 0 R /Self 8 0 R /Im 11 0 R /Loop 12 0 R >> "
    "/Properties << /Off 9 0 R /On 10 0 R /Md 13 0 R >> /Pattern << /P1 14 0 R >> "
    "/ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] >> >>";

// The resources text becomes object 4 exactly as given, so it may be malformed PDF or refer to
// objects that do not exist.
std::string MakePdf(std::string const& resources)
{
    std::string widths;
    // Gives 224 widths, one for each code from 32 to 255, to agree with /FirstChar and /LastChar
    // of object 5. The space is 250 wide, the rest 500.
    for (int i = 32; i <= 255; ++i)
        widths += i == 32 ? "250 " : "500 ";
    // An object's number is its place in this list, counted from 1, so inserting or removing an
    // entry breaks the references after it. Forms 7 and 8 draw each other, form 12 draws itself
    // and pattern 14 paints with itself, so only a guard in the extractor ends the recursion. Form
    // 7 also leaves two q open and form 12 has three Q too many, which tests that the graphics
    // state stack stays balanced across a form. Group 9 is off and group 10 on.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [9 0 R 10 0 R] /D << /OFF [9 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [10 20 600 780] /Resources 4 0 R >>",
        resources,
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /FirstChar 32 /LastChar 255 /Widths [" + widths +
            "] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /fi /ffl /uniF041] >> >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 16 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [600] /Resources << >> >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [2 0 0 2 5 5] "
               "/Resources << /XObject << /Self 8 0 R >> /Font << /F1 5 0 R >> >>",
               "q 1 0 0 rg 0 0 10 10 re f BT /F1 9 Tf (x) Tj ET /Self Do Q q q"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Fm 7 0 R >> >>",
               "/Fm Do 0 0 m 5 5 l S"),
        "<< /Type /OCG /Name (off) >>",
        "<< /Type /OCG /Name (on) >>",
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "abcd"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Loop 12 0 R >> "
               "/Pattern << /P1 14 0 R >> >>",
               "/Pattern cs /P1 scn /Loop Do Q Q Q"),
        "<< /Type /OCMD /OCGs [9 0 R 10 0 R] /P /AnyOff >>",
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
               "/Resources << /Font << /F1 5 0 R >> /Pattern << /P1 14 0 R >> >>",
               "/Pattern cs /P1 scn BT /F1 5 Tf (cell) Tj ET"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-V /DescendantFonts [17 0 R] >>",
        Stream("", "600 0 d0 0 0 m 500 0 l 500 500 l f"),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /W [1 [500 600] 100 200 700] /DW 1000 /FontDescriptor 18 0 R >>",
        "<< /Type /FontDescriptor /FontName /Mincho /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
        "/Descent -100 /CapHeight 700 /StemV 80 >>",
        "<< >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Exactly two bytes are accepted: the rest is then empty, no zero byte is found, and empty
    // content runs under the fixed resources.
    if (size < 2 || size > c_nMaxInput)
        return 0;
    uint8_t const options = data[0];
    uint8_t const mode = data[1];
    char const* pRest = reinterpret_cast<char const*>(data + 2);
    size_t const nRest = size - 2;
    // Only the first zero byte separates; later ones belong to the content. For a rest of "<<>>",
    // a zero byte and "q Q", nRest is 8, the content starts at offset 5 and nContent is 3. A zero
    // byte in front gives an empty object 4.
    char const* pZero = static_cast<char const*>(std::memchr(pRest, 0, nRest));
    std::string const resources = pZero ? std::string(pRest, pZero) : c_szFixedResources;
    char const* pContent = pZero ? pZero + 1 : pRest;
    size_t const nContent = nRest - static_cast<size_t>(pContent - pRest);

    // Declared before the document and the stream, so the bytes outlive both.
    std::string const file = MakePdf(resources);
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pFile(new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    if (!document.Open(pFile.get(), PDF::CTextString(), false))
        return 0;
    // Pages are numbered from 1, and this is the only one.
    PDF::CPage page = document.GetPage(1);
    PDF::CRect crop;
    page.GetCropBox(crop);
    // The page object has no /Contents; the content reaches the extractor through this separate
    // stream.
    PDF::CByteStreamPtr const pStream(new RUV::CMemoryStream(pContent, static_cast<unsigned long>(nContent)));
    {
        // The low two bits of the mode give 0, 90, 180 or 270 degrees. The enclosing block
        // destroys the extractor and its context before the document is closed.
        PDF::CContentExtractor extractor(&document, pStream.get(), crop, (mode & 3) * 90);
        PDF::CExtractorContext context(&document, page.GetResources(), page);
        extractor.SetContext(&context);
        extractor.SetOperatorLimit(c_nWorkBound);
        extractor.Reset(true);
        // An options byte of 0xA5 gives join options 5, expands ligatures, leaves symbols unmapped
        // and turns guessing off. The guessing bit is inverted, so a zero byte leaves guessing on.
        extractor.SetJoinOptions(options & 31);
        extractor.SetExpandLigatures((options & 32) != 0);
        extractor.SetMapSymbols((options & 64) != 0);
        extractor.SetGuessUnicode((options & 128) == 0);
        // The high four bits give a factor from 0 to 1.5. A mode of 0x59 means 90 degrees, the
        // path pull and a factor of 0.5.
        extractor.SetSpaceFactor((mode >> 4) * 0.1);
        int nItems = 0;
        switch ((mode >> 2) & 3) {
        case 0:
            while (nItems++ < c_nMaxItems) {
                // The caller owns each returned run and must delete it; null ends the text.
                PDF::CText* pText = extractor.GetNextText(true);
                if (!pText)
                    break;
                // Every query of a run.
                double dx, dy;
                pText->GetWidth(dx, dy);
                (void)pText->GetWidth();
                (void)pText->GetRotation();
                (void)pText->GetSpaceAdvance();
                (void)pText->GetFontSize();
                (void)pText->GetFontName();
                PDF::CRect box;
                RUV::CQuadPoints quad;
                pText->GetBoundingBox(box, -1, -1);
                // For short runs these numbers go beyond the text: a length of 2 gives 1 and 3, an
                // empty run 0 and 3.
                pText->GetBoundingBox(quad, pText->m_nLength / 2, 3);
                PDF::CTransformMatrix m;
                pText->GetMatrix(m);
                // Comes last, so the queries above see the run before its case is changed.
                pText->ToLower();
                delete pText;
            }
            break;
        case 1:
            // The pull itself is the test, so the body is empty. Unlike text runs, the results are
            // not deleted here.
            while (nItems++ < c_nMaxItems && extractor.GetNextImage()) {
            }
            break;
        case 2:
            while (nItems++ < c_nMaxItems && extractor.GetNextPath()) {
            }
            break;
        default:
            while (nItems++ < c_nMaxItems && extractor.GetNextObject() != 0) {
            }
            break;
        }
        // Pulled again from the start, the text in document order with tolerance sorting.
        extractor.Reset(true);
        // Holds owning raw pointers, because the runs must all be alive together for the sort.
        std::vector<PDF::CText*> runs;
        while (runs.size() < 4096) {
            PDF::CText* p = extractor.GetNextText(true);
            if (!p)
                break;
            runs.push_back(p);
        }
        // The tolerance is a global because qsort passes no context to its comparison. It is set
        // for every input, from 0 to 10.5, so no value carries over from the input before.
        PDF::g_dTolerance = (options & 7) * 1.5;
        // The elements are pointers, so compare_text receives the addresses of pointers to runs.
        // An empty vector may have null data, which qsort must not be given.
        if (!runs.empty())
            std::qsort(runs.data(), runs.size(), sizeof(PDF::CText*), PDF::compare_text);
        for (PDF::CText* p : runs)
            delete p;
    }
    (void)document.Close();
    return 0;
}
