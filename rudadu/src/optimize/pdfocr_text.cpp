// The recognition text layer: font choice by code pages and the writing of text
// fragments and barcodes as stretched text runs.
#include <rudadu/optimize/pdfocr.h>

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvtextstream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace PDF {

// Zero-terminated 16-bit units, the form the font lookups take. The names carry no spaces, and a
// style is appended after a comma, as in "Arial,Bold".
unsigned short const szCourier[] = {'C', 'o', 'u', 'r', 'i', 'e', 'r', 'N', 'e', 'w', 0};
unsigned short const szTimesRoman[] = {'T', 'i', 'm', 'e', 's', 'N', 'e', 'w', 'R', 'o', 'm', 'a', 'n', 0};
unsigned short const szArial[] = {'A', 'r', 'i', 'a', 'l', 0};
unsigned short const szComma[] = {',', 0};
unsigned short const szBold[] = {'B', 'o', 'l', 'd', 0};
unsigned short const szItalic[] = {'I', 't', 'a', 'l', 'i', 'c', 0};

namespace {

unsigned short const szSymbol[] = {'S', 'y', 'm', 'b', 'o', 'l', 0};
unsigned short const szZapfDingbats[] = {'Z', 'a', 'p', 'f', 'D', 'i', 'n', 'g', 'b', 'a', 't', 's', 0};
unsigned short const szBarcode[] = {'B', 'a', 'r', 'c', 'o', 'd', 'e', 0};
unsigned short const szBarcodeHex[] = {'B', 'a', 'r', 'c', 'o', 'd', 'e', 'H', 'e', 'x', 0};

// The system's own code-page bits: a character of the standard font Symbol, of
// ZapfDingbats, and one of the symbols the core installed fonts carry.
constexpr uint32_t c_nSymbolBit = 0x400000;
constexpr uint32_t c_nDingbatsBit = 0x800000;
constexpr uint32_t c_nCoreSymbolsBit = 0x1000000;
// The three bits above together. They are taken out of the mask before installed fonts are
// searched by code page.
constexpr uint32_t c_nOwnBits = 0x1C00000;
constexpr uint32_t c_nLatin1Bit = 1;
// Standard font Helvetica, the row taken for names the synonym table lacks.
constexpr int c_nHelveticaRow = 4;

using TName = std::u16string;

// Copies up to the terminator; null gives an empty string.
TName Units(unsigned short const* sz)
{
    TName s;
    for (; sz && *sz; ++sz)
        s.push_back(static_cast<char16_t>(*sz));
    return s;
}

// The pointer refers to the string's own memory and is valid only while that string lives
// unchanged.
unsigned short const* NameOCRText(TName const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

// Font names as log text: ASCII as it is, anything else as "?".
std::string NarrowName(TName const& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    return out;
}

// Binary search over ranges with inclusive ends, which relies on the table being sorted and free
// of overlaps. A character in a gap between ranges gives null.
COs2CprMap const* FindCodePageRow(unsigned short c)
{
    int lo = 0;
    int hi = g_nOs2CprMaps - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        COs2CprMap const& row = g_Os2CprMap[mid];
        if (c < row.m_nFirst)
            hi = mid - 1;
        else if (c > row.m_nLast)
            lo = mid + 1;
        else
            return &row;
    }
    return nullptr;
}

// ",Bold", ",BoldItalic", ",Italic" or nothing, by the style bits.
TName StyleSuffix(int32_t nStyles)
{
    // Bold and italic share one comma, giving ",BoldItalic". Other style bits, such as the barcode
    // one, add nothing unless they overlap these two.
    bool const bBold = (nStyles & TIFF::ePDFOCRFontStyleBold) != 0;
    bool const bItalic = (nStyles & TIFF::ePDFOCRFontStyleItalic) != 0;
    TName s;
    if (bBold) {
        s = Units(szComma) + Units(szBold);
        if (bItalic)
            s += Units(szItalic);
    } else if (bItalic) {
        s = Units(szComma) + Units(szItalic);
    }
    return s;
}

// A missing font or a font without a Unicode map counts as unable to show the character.
bool Encodable(CFont* pFont, unsigned short c)
{
    IToUnicode* const pMap = pFont ? pFont->GetToUnicode() : nullptr;
    return pMap && pMap->Encode(c) >= 1;
}

} // namespace

// Length of the leading run the font can show, counted up to the first character it lacks: 2 for
// four characters of which the third is missing. The text must be zero-terminated, as no length is
// passed; a null text or font gives 0.
int TestFont(unsigned short const* pText, CFont* pFont)
{
    if (!pText || !pFont)
        return 0;
    CCompoundFont* const pCompound = pFont->GetCompoundFont();
    RUV::CObjectPtr<CCompoundFont> const pHold(pCompound);
    bool const bPDFA1 =
        pCompound && pCompound->m_compliance.IsPDFA() && pCompound->m_compliance.GetPDFAPart() == 1;
    int n = 0;
    for (; pText[n]; ++n) {
        unsigned short const c = pText[n];
        if (pCompound) {
            // The sub-font of the character's code page shows it, as ShowTextEx does.
            CFont* const pSub = pCompound->GetFont(GetCodePageOfChar(c, pCompound->m_nCodePageBits, bPDFA1));
            // When the compound font has no sub-font for the code page, the font itself is tested
            // instead.
            if (!Encodable(pSub ? pSub : pFont, c))
                break;
        } else if (!Encodable(pFont, c)) {
            break;
        }
    }
    return n;
}

// --- Font choice --------------------------------------------------------------------------

COcrTextGeneratorHelper::COcrTextGeneratorHelper(CCreator* pCreator, bool /*bUnicode*/) : m_pCreator(pCreator)
{
    if (CLibrary* const pLibrary = CLibrary::GetInstance())
        m_pCollection = pLibrary->GetInstalledFontCollection();
    // Stays off whatever the caller passes, so CreateFont asks for WinAnsiEncoding and the
    // standard symbol fonts remain open to the font choice.
    m_bUnicode = false;
    ComputeCoreFontCpr();
}

// A second chance for an object constructed while the library or its font collection was not
// available. The core masks depend on the collection and are therefore computed again; once a
// collection is set, nothing happens.
void COcrTextGeneratorHelper::Init()
{
    if (m_pCollection)
        return;
    if (CLibrary* const pLibrary = CLibrary::GetInstance())
        m_pCollection = pLibrary->GetInstalledFontCollection();
    ComputeCoreFontCpr();
}

// Finds the code pages that the core fonts have in common, so that any of the three families can
// be picked for them without a further test.
void COcrTextGeneratorHelper::ComputeCoreFontCpr()
{
    // All ones is the neutral start for the AND below and doubles as the mark for "no font found".
    // Masks 0x0F, 0x07 and 0x03 would leave 0x03; a font that is not installed is passed over and
    // does not narrow the result.
    m_aCoreCpr[0] = 0xFFFFFFFFu;
    m_aCoreCpr[1] = 0xFFFFFFFFu;
    if (m_pCollection) {
        for (unsigned short const* szName : {szCourier, szTimesRoman, szArial}) {
            if (CInstalledFont* const pFont = m_pCollection->GetFont(szName)) {
                uint64_t const nPages = pFont->Characteristics().CodePages;
                m_aCoreCpr[0] &= static_cast<uint32_t>(nPages & 0xFFFFFFFFu);
                m_aCoreCpr[1] &= static_cast<uint32_t>(nPages >> 32);
            }
        }
    }
    // Without any core font the masks become zero, so the core font step of the font choice never
    // applies.
    if (m_aCoreCpr[0] == 0xFFFFFFFFu) {
        m_aCoreCpr[0] = 0;
        m_aCoreCpr[1] = 0;
    } else {
        m_aCoreCpr[0] |= c_nCoreSymbolsBit;
    }
}

// Returns how many leading characters share at least one code page, with the shared pages in
// pCpr[0]; pCpr must have room for two values, the second being 0. Rows with the bits 0x5, 0x1 and
// 0x2 narrow the set to 0x5, then 0x1, then nothing, so the result is 2 with 0x1.
int COcrTextGeneratorHelper::GetCpr(unsigned short const* pText, unsigned int* pCpr)
{
    if (!pText || !pCpr)
        return 0;
    uint32_t const nFontMask = m_aCoreCpr[0] | c_nOwnBits;
    uint32_t nRunning = 0xFFFFFFFFu;
    pCpr[0] = 0xFFFFFFFFu;
    pCpr[1] = 0;
    int n = 0;
    for (; pText[n]; ++n) {
        COs2CprMap const* const pRow = FindCodePageRow(pText[n]);
        if (!pRow) {
            RUV_LOG_ERROR("No code page found for Unicode U+{:04X}.", static_cast<unsigned>(pText[n]));
            break;
        }
        uint32_t const nBits = nRunning & pRow->m_nBits;
        if (nBits == 0) {
            RUV_LOG_INFO("Abort, text cannot be represented using single code page.");
            break;
        }
        // The set only shrinks, so this fires when a character would take away the last page
        // within the font mask. With 0x1 in the mask and 0x2 outside it, a set of 0x3 meeting a
        // row of 0x2 stops here, and the next run starts at that character. The first character is
        // exempt because the initial all-ones set always overlaps the mask.
        if (n > 0 && ((nBits & nFontMask) != 0) != ((nRunning & nFontMask) != 0)) {
            RUV_LOG_INFO("Abort, text cannot be represented using simple code page.");
            break;
        }
        nRunning = nBits;
        pCpr[0] = nBits;
    }
    // Without this, an empty result would keep all ones and seem to match every font.
    if (n == 0)
        pCpr[0] = 0;
    return n;
}

// The encoding follows the Unicode mode. Null comes back when there is no installed font or no
// creator.
CFont* COcrTextGeneratorHelper::CreateFont(CInstalledFont* pFont)
{
    if (!pFont || !m_pCreator)
        return nullptr;
    return m_pCreator->CreateEmbeddedFont(pFont, m_bUnicode ? "Identity-H" : "WinAnsiEncoding", true, m_bUnicode);
}

CFont* COcrTextGeneratorHelper::CreateFont(unsigned short const* szName, CFont* pCurrent)
{
    if (!m_pCollection || !szName)
        return nullptr;
    CInstalledFont* const pInstalled = m_pCollection->GetFont(szName);
    if (!pInstalled)
        return nullptr;
    // The font in use is handed back when its base name equals the installed font's name, which
    // saves creating the same font again for each run. Passing null for pCurrent always leads to a
    // new one.
    if (pCurrent && !pInstalled->FontName.empty()) {
        unsigned short const* const szBase = pCurrent->GetBaseFont();
        if (szBase && Units(szBase) == pInstalled->FontName)
            return pCurrent;
    }
    return CreateFont(pInstalled);
}

// Tries ever weaker choices in turn and returns the first font obtained. nCount tells how many
// characters from nStart that font shows; it can be 0 even with a font, so the caller must check
// both.
CFont* COcrTextGeneratorHelper::CreateFont(TIFF::COcrTextFragment const& fragment, CFont* pCurrent, int nStart,
                                           int& nCount)
{
    nCount = 0;
    if (!fragment.m_pText || nStart < 0 || nStart >= fragment.m_nCharCount)
        return nullptr;
    unsigned short const* const pText = fragment.m_pText + nStart;
    // Replaces the count from GetCpr by what the chosen font really shows. When null is returned
    // in the end, nCount may still hold the GetCpr value and means nothing.
    auto const found = [&](CFont* pFont) {
        nCount = TestFont(pText, pFont);
        return pFont;
    };

    // 1. The compact name: the font name without spaces, with the style suffix.
    TName compact;
    // Bounded by the array size as well as the terminator, so a name filling the whole array is
    // not overrun. "Times New Roman" becomes "TimesNewRoman".
    for (unsigned short const* p = fragment.m_szFontName;
         p < fragment.m_szFontName + TIFF::COcrTextFragment::kFontNameSize && *p; ++p)
        if (*p != ' ')
            compact.push_back(static_cast<char16_t>(*p));
    compact += StyleSuffix(fragment.m_eFontStyles);

    // 2. The code pages of the run.
    unsigned int cpr[2] = {0, 0};
    nCount = GetCpr(pText, cpr);

    // 3. The core font of the family, when the core fonts cover the code pages.
    if ((cpr[0] & m_aCoreCpr[0]) != 0 || (cpr[1] & m_aCoreCpr[1]) != 0) {
        // Only the family and style of the fragment count here, not its font name: bold sans gives
        // "Arial,Bold", and any family other than sans or mono gives Times. If creation fails, the
        // later steps still get their turn.
        TName family;
        switch (fragment.m_eFontFamily) {
        case TIFF::ePDFOCRFontFamilySans: family = Units(szArial); break;
        case TIFF::ePDFOCRFontFamilyMono: family = Units(szCourier); break;
        default: family = Units(szTimesRoman); break;
        }
        family += StyleSuffix(fragment.m_eFontStyles);
        if (CFont* const pFont = CreateFont(NameOCRText(family), pCurrent))
            return found(pFont);
        RUV_LOG_ERROR("Unable to create font {}", NarrowName(family));
    }

    // 4. The current font, when it shows the first character.
    if (pCurrent && !pCurrent->IsSymbolic() && TestFont(pText, pCurrent) >= 1)
        return found(pCurrent);

    // 5. The standard symbol fonts.
    if (!m_bUnicode && m_pCreator) {
        CFont* pFont = nullptr;
        if (cpr[0] & c_nSymbolBit)
            pFont = m_pCreator->CreateStandardFont(szSymbol, nullptr);
        if (cpr[0] & c_nDingbatsBit)
            pFont = m_pCreator->CreateStandardFont(szZapfDingbats, nullptr);
        if (pFont)
            return found(pFont);
    }

    // 6. Any installed font covering the code pages.
    if (m_pCollection) {
        // The system's own bits are removed because they mark special characters, not code pages
        // to search installed fonts by.
        unsigned int const need[2] = {cpr[0] & ~c_nOwnBits, cpr[1]};
        if (CInstalledFont* const pInstalled = m_pCollection->GetFont(need))
            if (CFont* const pFont = CreateFont(pInstalled))
                return found(pFont);
        RUV_LOG_ERROR("Unable to find font with necessary code page ranges {:#08X} {:#08X}.", need[0], need[1]);
    }

    // 7. The current font whatever it can show.
    if (pCurrent)
        return found(pCurrent);

    // 8 and 9. Latin 1 text: the installed equivalent of the standard font of the name.
    if ((cpr[0] & c_nLatin1Bit) == 0)
        return nullptr;
    // The only use of the compact name. An unknown name falls back to the Helvetica row, whose
    // alternative name is tried before the standard one.
    int nRow = FindStandardFont(NameOCRText(compact));
    if (nRow < 0 || nRow >= g_nStandardFonts)
        nRow = c_nHelveticaRow;
    CStandardFont const& row = g_StandardFont[nRow];
    CFont* pFont = CreateFont(row.m_szAlternative, nullptr);
    if (!pFont)
        pFont = CreateFont(row.m_szName, nullptr);
    if (pFont)
        return found(pFont);
    return nullptr;
}

// --- Writing ------------------------------------------------------------------------------

COcrTextGenerator::COcrTextGenerator(CCreator* pCreator, bool bUnicode) : COcrTextGeneratorHelper(pCreator, bUnicode)
{
}

// Stores everything the Visit methods need, since they receive nothing but the element, and then
// lets the root call them. The generator is kept by pointer and must live until the call ends. The
// result is always true; fragments that cannot be written are passed over.
bool COcrTextGenerator::GenerateText(CContentGeneratorEx& generator, TIFF::IOcrElement& root, int nImageWidth,
                                     int nImageHeight, double dPageWidth, double dPageHeight,
                                     RUV::CTextOutputStream* pOutput, RUV::CTransformMatrix* pOutputTransform,
                                     int nColumn1, int nColumn2)
{
    m_pGenerator = &generator;
    m_nImageWidth = nImageWidth;
    m_nImageHeight = nImageHeight;
    m_dPageWidth = dPageWidth;
    m_dPageHeight = dPageHeight;
    m_pOutput = pOutput;
    m_pOutputTransform = pOutputTransform;
    m_nColumn1 = nColumn1;
    m_nColumn2 = nColumn2;
    root.Accept(*this);
    return true;
}

// Turns the barcode into an upright text fragment and writes it through the same path. The mono
// family makes the font choice begin with CourierNew, and the baseline is the bottom edge of the
// box.
void COcrTextGenerator::Visit(TIFF::COcrBarcode& element)
{
    TIFF::COcrTextFragment fragment;
    fragment.SetText(element.m_pValue);
    fragment.m_dFontSize = 11;
    fragment.SetFontName(element.m_bHex ? szBarcodeHex : szBarcode);
    fragment.m_nLeft = element.m_nLeft;
    fragment.m_nTop = element.m_nTop;
    fragment.m_nRight = element.m_nRight;
    fragment.m_nBottom = element.m_nBottom;
    fragment.m_eFontFamily = TIFF::ePDFOCRFontFamilyMono;
    fragment.m_eFontStyles = TIFF::ePDFOCRFontStyleBarcode;
    fragment.m_nBaseline = element.m_nBottom;
    fragment.m_nOrientation = 0;
    Visit(fragment);
}

// Splits the text into runs of one font each and stretches every run to its share of the
// recognised box, so that the text lies over its image.
void COcrTextGenerator::Visit(TIFF::COcrTextFragment& element)
{
    CContentGeneratorEx* const pGenerator = m_pGenerator;
    if (!pGenerator || !element.m_pText)
        return;
    // The characters the fragment really holds: a count beyond the text's terminator
    // would read past it.
    int n = 0;
    while (n < element.m_nCharCount && element.m_pText[n])
        ++n;
    if (n == 0)
        return;
    // Doubles, so the divisions below keep their fractions.
    double const W = m_nImageWidth;
    double const H = m_nImageHeight;
    // Without a size no box maps onto the page; a font size that is no number would
    // write content no reader takes.
    if (!(W > 0) || !(H > 0) || !std::isfinite(m_dPageWidth) || !std::isfinite(m_dPageHeight) ||
        !std::isfinite(element.m_dFontSize))
        return;

    // Kept for restoring at the end, as a turned fragment replaces the text matrix.
    CTransformMatrix const saved = pGenerator->GetState().m_textMatrix;
    // Pixels become fractions of the page with y pointing up: top 100 in an image 1000 high gives
    // 0.9.
    double const x0 = element.m_nLeft / W;
    double const y0 = (H - element.m_nTop) / H;
    double const x1 = element.m_nRight / W;
    double const y1 = (H - element.m_nBottom) / H;
    int const nAngle = element.m_nOrientation;
    // Any other angle is written as upright text.
    bool const bTurned = nAngle == 90 || nAngle == 180 || nAngle == 270;

    RUV::CRect box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    RUV::CTransformMatrix const rotation(bTurned ? nAngle : 0, RUV::CRect(0, 0, 1, 1));
    RUV::CTransformMatrix inverse = rotation;
    // Length against which the baseline is measured. In the upright frame of a word turned by 90
    // or 270 degrees the vertical axis is the image's width, hence the change below.
    double dReference = H;
    if (bTurned) {
        // The box is turned into the word's upright frame, where its width is the length of the
        // text. The inverse goes into the text matrix, so glyphs laid out upright appear turned on
        // the page.
        rotation.Transform(box);
        inverse.Invert();
        RUV::CTransformMatrix m = saved;
        m.LeftMultiply(inverse);
        pGenerator->TextMatrix(CTransformMatrix(m));
        dReference = nAngle == 180 ? H : W;
    }
    bool const bHorizontal = !bTurned || nAngle == 180;
    // The start point in the word's upright frame; every later run is advanced there,
    // along the word's own direction, and mapped onto the page.
    double dStartX = std::min(box.left, box.right);
    double const dStartY = (dReference - element.m_nBaseline) / dReference;
    // Turning can exchange left and right, so the sign is dropped.
    double const dWidth = std::fabs(box.right - box.left);
    // The text runs along the page height when the word is turned by a quarter, so its width is
    // compared with that.
    double const dReferenceSize = bHorizontal ? m_dPageWidth : m_dPageHeight;

    // Carried from run to run, which lets CreateFont return the same font while it still fits.
    CFont* pCurrent = pGenerator->GetState().m_pFont;
    int i = 0;
    while (i < n) {
        int nCount = 0;
        CFont* const pFont = CreateFont(element, pCurrent, i, nCount);
        pCurrent = pFont;
        // Skipping one character guarantees that the loop moves on when no font can show it.
        if (!pFont || nCount < 1) {
            ++i;
            continue;
        }
        // TestFont counts up to the terminator and may go beyond the fragment's own character
        // count.
        nCount = std::min(nCount, n - i);
        pGenerator->SetFont(pFont);
        pGenerator->SetFontSize(element.m_dFontSize);
        // Reset before measuring, so the scale of the previous run does not enter the width.
        pGenerator->HorizontalScaling(1);
        double const w = pGenerator->GetWidthEx(element.m_pText + i, nCount, true);
        // Each run gets a part of the box by its number of characters: 3 of 10 in a box of width
        // 0.2 get 0.06. If the run measures 30 on a page 600 wide, that is 0.05, and the scale
        // becomes 0.06 / 0.05 = 1.2.
        double const dTarget = dWidth * nCount / n;
        double const dRelative = dReferenceSize != 0 ? w / dReferenceSize : 0;
        // A zero width or a quotient that is not finite leaves the scale at 1.
        if (dRelative != 0 && dTarget != 0 && std::isfinite(dTarget / dRelative))
            pGenerator->HorizontalScaling(dTarget / dRelative);
        RUV::CPoint point;
        point.x = dStartX;
        point.y = dStartY;
        if (bTurned)
            inverse.Transform(point);
        pGenerator->SetTextPosition(point.x, point.y);
        pGenerator->ShowTextEx(element.m_pText + i, nullptr, nCount, true);
        i += nCount;
        // Advances by the share of the box, not by the measured width, so the next run starts
        // where this one was meant to end.
        dStartX += dTarget;
    }
    if (bTurned)
        pGenerator->TextMatrix(saved);

    // The optional text listing uses the box as recognised, not the turned one.
    if (m_pOutput) {
        RUV::CRect out(element.m_nLeft / W, (H - element.m_nBottom) / H, element.m_nRight / W,
                       (H - element.m_nTop) / H);
        // Identity values for the case without a transform. The baseline is a single height, so
        // only the vertical scale and shift are applied to it.
        double d = 1;
        double f = 0;
        if (m_pOutputTransform) {
            m_pOutputTransform->Transform(out);
            d = m_pOutputTransform->d;
            f = m_pOutputTransform->f;
        }
        double const dBaseline = ((H - element.m_nBaseline) / H) * d + f;
        // One tab-separated line per fragment: the two caller columns, font size, name, family,
        // style, baseline, box and the whole text, including characters no font could show.
        m_pOutput->Print("%d\t%d\t%f\t%S\t%d\t%d\t%f\t%f\t%f\t%f\t%f\t%S\n", m_nColumn1, m_nColumn2, element.m_dFontSize,
                         element.m_szFontName, static_cast<int>(element.m_eFontFamily),
                         static_cast<int>(element.m_eFontStyles), dBaseline, out.left, out.top, out.right, out.bottom,
                         element.m_pText);
    }
}

} // namespace PDF
