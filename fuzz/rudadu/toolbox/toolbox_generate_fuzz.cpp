// The toolbox content generator driven by a byte program. Each step is an opcode byte and
// its operands: text fragments (UTF-16 text, any doubles for the sizes and spacings, NaN
// included, fills and strokes of 0 to 4 components with a blend mode, the default-fill
// flag, positions), text painted filled or as clip, rectangles, transformations, groups
// painted open or finished with extra XObjects under any matrix, nested group generators
// and the end of the stream. The output is written to memory and must open again.
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>
#include <rudadu/toolbox/pdftoolbox_text.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdffuzz_quiet.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Together these bound the time and size of one run. Input left after the last step is ignored.
constexpr int c_nMaxSteps = 256;
constexpr int c_nMaxFragments = 64;
constexpr int c_nMaxText = 512;
constexpr int c_nMaxGroups = 8;

// Both fonts of a run are made from this one file, so the fuzzer needs it installed.
char const* const c_szFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Hands out the program byte by byte without owning it. Reads past the end give zeros, so a step
// cut off in the middle still gets all its operands, and More() is needed just between steps.
class CReader {
public:
    CReader(uint8_t const* p, size_t n) : m_p(p), m_n(n) {}
    bool More() const { return m_i < m_n; }
    uint8_t Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    // Small numbers mostly, any double with a marker byte (NaN and infinities included).
    double Number()
    {
        // Short numbers are half steps from -64 to 63.5: 0x14 gives 10 and 0x80 gives -64. The
        // marker 0xFF takes the place of -0.5.
        uint8_t const b = Byte();
        if (b != 0xFF)
            return static_cast<int8_t>(b) * 0.5;
        // Any bit pattern, the first byte lowest, as the bytes of a double on this machine.
        uint64_t bits = 0;
        // A marker at the very end of the input is followed by zeros and so gives 0.0.
        for (int n = 0; n < 8; ++n)
            bits |= static_cast<uint64_t>(Byte()) << (8 * n);
        double d = 0;
        // Copying the bytes keeps the bit pattern as it is; a cast would convert the integer's
        // value instead.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    uint8_t const* m_p;
    size_t m_n;
    size_t m_i = 0;
};

// Makes a fill or stroke paint. A count of 5 returns a default paint and reads no further bytes; 0
// still sets a colour, one without components.
DOC::CPaint Paint(CReader& in, PDF::CDocument* pDocument)
{
    PDF::TBX::CPaint paint;
    int const nCount = in.Byte() % 6;
    if (nCount == 5)
        return paint;
    DOC::CColor color;
    color.m_nCount = nCount;
    // A byte becomes a value from 0 to 1: 255 gives 1.0 and 51 gives 0.2.
    for (int i = 0; i < nCount; ++i)
        color.m_aComponents[i] = in.Byte() / 255.0;
    paint.SetDeviceColor(pDocument, color, in.Byte() / 255.0);
    paint.m_Transparency.m_iBlendMode = static_cast<DOC::TBlendMode>(in.Byte() % 16);
    return paint;
}

// The offsets are ten times larger than the other entries, so short numbers shift by -640 to 635,
// about the size of the page.
PDF::CTransformMatrix Matrix(CReader& in)
{
    return PDF::CTransformMatrix(in.Number(), in.Number(), in.Number(), in.Number(), in.Number() * 10,
                                 in.Number() * 10);
}

// Appends one fragment to the text. The flag byte decides which parts of the state are read from
// the program; the others keep what the new fragment came with.
void Fragment(CReader& in, PDF::TBX::CText& text, PDF::CDocument* pDocument, PDF::CFont* const* apFonts)
{
    // Returns before any operand is read, so the bytes meant for this fragment are taken as the
    // next steps.
    if (text.GetCount() >= c_nMaxFragments)
        return;
    PDF::TBX::CTextFragment* const pFragment = text.Add();
    auto& s = pFragment->m_state;
    uint8_t const flags = in.Byte();
    s.m_pFont = apFonts[flags & 1];
    s.m_bDefaultFill = (flags & 2) != 0;
    s.m_bPositioned = (flags & 4) != 0;
    if (flags & 8)
        s.m_fill = Paint(in, pDocument);
    if (flags & 16) {
        // The cast assigns the paint part of the stroke alone; the line width is a member of its
        // own and is read next.
        static_cast<DOC::CPaint&>(s.m_stroke) = Paint(in, pDocument);
        s.m_stroke.m_dLineWidth = in.Number();
    }
    if (flags & 32) {
        s.m_dCharSpacing = in.Number();
        s.m_dWordSpacing = in.Number();
        s.m_dHorizontalScaling = in.Number();
        s.m_dFontSize = in.Number();
        s.m_dRise = in.Number();
    }
    // Read even if the fragment is not marked as positioned, so the bytes used do not depend on
    // that flag.
    s.m_position = RUV::CPoint(in.Number() * 10, in.Number() * 10);
    int const n = in.Byte() % 32;
    std::vector<unsigned short> units;
    for (int i = 0; i < n && static_cast<int>(units.size()) < c_nMaxText; ++i) {
        // Below 0xF0 an odd byte is a space and an even one a letter: 30 gives 30 % 26 = 4, an
        // "e". The 16 values from 0xF0 up take two more bytes as a raw unit.
        uint8_t const b = in.Byte();
        // Mostly letters and spaces, sometimes any unit (zeros and surrogates included).
        units.push_back(b < 0xF0 ? static_cast<unsigned short>(b % 2 ? 0x20 : 'a' + b % 26) : in.Word());
    }
    // Pointer and length are passed, so a zero unit does not end the text.
    pFragment->m_text = RUV::CBasicString<unsigned short>(units.data(), units.size());
}

// Builds one page from the program. Text gathers in pText until a step paints it, and groups stay
// in the list for later steps to fill, nest or paint. The closing calls after the loop run however
// the program ends, since the document can be closed only when the page and its groups are
// complete.
void Run(CReader& in, PDF::TBX::COutputDocument& output, PDF::CFont* const* apFonts)
{
    using TGen = RUV::CObjectPtr<PDF::TBX::CContentGenerator>;
    // Keeps each group alive until the end, where those still open are closed.
    std::vector<RUV::CObjectPtr<PDF::TBX::CGroup>> groups;
    RUV::CObjectPtr<PDF::TBX::CPage> const pPage(output.CreatePage(PDF::CRect(0, 0, 612, 792)));
    if (!pPage)
        return;
    pPage->Rotate(90 * (in.Byte() % 4));
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    // Page content goes to a memory stream of its own, not directly to the document's output.
    TGen pGen(new PDF::TBX::CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pStream.get(),
                                              (in.Byte() & 1) != 0));
    RUV::CObjectPtr<PDF::TBX::CText> pText(new PDF::TBX::CText());
    // A step uses at least its opcode byte, so the loop also ends with the input.
    for (int nStep = 0; nStep < c_nMaxSteps && in.More(); ++nStep) {
        // Two of the ten opcodes add fragments, so a text often holds several before it is
        // painted.
        switch (in.Byte() % 10) {
        case 0:
        case 1:
            Fragment(in, *pText, &output, apFonts);
            break;
        case 2:
            pGen->PaintText(*pText, (in.Byte() & 1) != 0);
            // A fresh text, so that painted fragments do not appear again with the next paint.
            pText = new PDF::TBX::CText();
            break;
        case 3: {
            DOC::CFillParams fill;
            static_cast<DOC::CPaint&>(fill) = Paint(in, &output);
            // The fill is set before the path is begun: PDF allows no colour change between
            // building a path and painting it.
            pGen->SetFillParams(fill);
            pGen->Rectangle(in.Number(), in.Number(), in.Number(), in.Number());
            pGen->FillPath();
            break;
        }
        case 4:
            // There is no step that saves or restores the graphics state, so later steps draw
            // under the changed matrix.
            pGen->CTM(Matrix(in));
            break;
        case 5:
            // When the list is full the flag byte stays unread and becomes the next opcode.
            if (static_cast<int>(groups.size()) < c_nMaxGroups) {
                RUV::CObjectPtr<PDF::TBX::CGroup> const pGroup(
                    output.CreateGroup(PDF::CRect(0, 0, 100, 100), (in.Byte() & 1) != 0, true));
                if (pGroup)
                    groups.push_back(pGroup);
            }
            break;
        case 6:
            // A group finished by its own generator, with whatever text is collected.
            if (!groups.empty()) {
                // The group may be one that an earlier step finished already. The collected text
                // is not replaced here, so the page or another group can paint it again.
                auto const& pGroup = groups[in.Byte() % groups.size()];
                RUV::CObjectPtr<RUV::CMemoryStream> const pGroupStream(new RUV::CMemoryStream());
                TGen const pInner(new PDF::TBX::CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pGroup.get()),
                                                                  pGroupStream.get(), false));
                pInner->PaintText(*pText, false);
                // The group to paint is picked separately and can be the very one being finished.
                if (groups.size() > 1 && (in.Byte() & 1))
                    pInner->PaintGroup(*groups[in.Byte() % groups.size()]);
                pInner->EndStream();
            }
            break;
        case 7:
            if (groups.size() > 1) {
                auto const& pGroup = groups[in.Byte() % groups.size()];
                auto const& pExtra = groups[in.Byte() % groups.size()];
                // A group is not added to itself, and four XObjects are the limit for this step.
                // The matrix is read just when one is added.
                if (pGroup != pExtra && pGroup->GetXObjects().size() < 4)
                    pGroup->AddXObject(pExtra->GetGroupObject(), Matrix(in));
            }
            break;
        case 8:
            if (!groups.empty()) {
                auto const& pGroup = groups[in.Byte() % groups.size()];
                // The page is asked first; if it refuses, the step paints nothing.
                if (pPage->CanPaintGroup(*pGroup))
                    pGen->PaintGroup(*pGroup);
            }
            break;
        case 9: {
            RUV::CObjectPtr<PDF::TBX::CTextFragment> const pFragment(new PDF::TBX::CTextFragment());
            // A text of its own, so the fragment is shown at once and what is collected in pText
            // stays as it is.
            RUV::CObjectPtr<PDF::TBX::CText> const pOne(new PDF::TBX::CText());
            Fragment(in, *pOne, &output, apFonts);
            if (pOne->GetCount() > 0)
                pGen->PositionAndShowTextFragment(*pOne->GetAt(pOne->GetCount() - 1));
            break;
        }
        }
    }
    // Text still waiting when the program ends is painted too.
    pGen->PaintText(*pText, false);
    // The stream is ended and the generator released before the groups are closed and the page is
    // finalized.
    pGen->EndStream();
    pGen = nullptr;
    // Groups left open are closed empty, so that the output can be written.
    for (auto const& pGroup : groups)
        if (pGroup->IsOpen())
            pGroup->AddContentStream(nullptr, false);
    pPage->GetPage()->Finalize();
}

} // namespace

// There is no minimum size: an empty input still makes a page, with each operand read as zero.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 14))
        return 0;
    // Outside the try block so that it outlives the documents whose error plugs refer to it.
    pdffuzz::CQuietHandler handler;
    try {
        RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
        RUV::CObjectPtr<PDF::TBX::COutputDocument> const pOutput(new PDF::TBX::COutputDocument(pPlug.get(), false));
        PDF::CByteStreamPtr const pWritten(new RUV::CMemoryStream());
        if (!pOutput->PDF::CDocument::Create(pWritten, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr,
                                             nullptr, PDF::CString::Null, false))
            return 0;
        PDF::CFont* apFonts[2] = {nullptr, nullptr};
        // The same file is loaded twice with a different last argument, and bit 0 of a fragment's
        // flags picks between the results.
        for (int i = 0; i < 2; ++i) {
            PDF::CByteStreamPtr const pFont(new RUV::CFileStream(c_szFont, RUV::CFileStream::eRead));
            apFonts[i] = pOutput->CreateFont(pFont.get(), nullptr, i == 1);
        }
        CReader in(data, size);
        Run(in, *pOutput, apFonts);
        // A document that refuses to close is no finding; one that closes must pass the checks
        // below.
        if (!pOutput->Close())
            return 0;
        pWritten->Seek(0);
        RUV::CObjectPtr<RUV::CErrorContextPlug> const pInputPlug(new RUV::CErrorContextPlug(&handler));
        RUV::CObjectPtr<PDF::TBX::CInputDocument> const pInput(new PDF::TBX::CInputDocument(pInputPlug.get()));
        // A trap, unlike an exception, cannot end up in the catch block below.
        if (!pInput->Open(pWritten.get(), nullptr, PDF::CTextString(), false, true))
            __builtin_trap();
        // Run makes a single page, so anything else means a page was lost or added in writing.
        if (pInput->GetPageCount() != 1)
            __builtin_trap();
        pInput->Close();
    } catch (RUV::CError const&) {
        // Refused input is reported, not crashed on.
    }
    return 0;
}
