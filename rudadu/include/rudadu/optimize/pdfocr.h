// The recognition text layer: the words and barcodes of a recognition result written
// into a page's content as positioned text lying over the word images.
//
// Each text fragment becomes one or more runs; each run gets a font that can encode its
// characters (the installed core font of the word's family when the core fonts cover the
// characters' code pages, the font already current, the standard fonts Symbol and
// ZapfDingbats, any installed font covering the code pages, the installed equivalent of
// a standard font) and is stretched horizontally over its share of the word's box.
// Barcodes are written the same way, their value as mono text of size 11. Optionally one
// tab-separated line per word goes to a text output.
//
// The caller sets the transformation, the rendering mode and a text matrix that maps one
// unit of text space to one point; boxes are mapped to the unit square of the page. One
// generator per thread.
#pragma once

#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>

namespace RUV {
class CTextOutputStream;
} // namespace RUV

namespace PDF {

class CContentGeneratorEx;
class CCreator;
class CFont;
class CInstalledFont;
class CInstalledFontCollection;

// Names of the core installed fonts and the style suffixes.
extern unsigned short const szCourier[];
extern unsigned short const szTimesRoman[];
extern unsigned short const szArial[];
extern unsigned short const szComma[];
extern unsigned short const szBold[];
extern unsigned short const szItalic[];

// The number of leading characters of the zero-terminated text that the font can
// encode; 0 for a null text or font.
int TestFont(unsigned short const* pText, CFont* pFont);

// Font choice for the text layer.
class COcrTextGeneratorHelper {
public:
    // The Unicode request is not kept: text is written with simple fonts.
    COcrTextGeneratorHelper(CCreator* pCreator, bool bUnicode);
    virtual ~COcrTextGeneratorHelper() = default;
    COcrTextGeneratorHelper(COcrTextGeneratorHelper const&) = delete;
    COcrTextGeneratorHelper& operator=(COcrTextGeneratorHelper const&) = delete;

    // Takes the installed font collection when none is held yet.
    void Init();

    // The font for the run of the fragment's text that begins at nStart; nCount receives
    // how many characters it can encode from there. Null when no font is found.
    CFont* CreateFont(TIFF::COcrTextFragment const& fragment, CFont* pCurrent, int nStart, int& nCount);
    // The document font of the installed font of that name (the current font when it is
    // that font already); null when the font is not installed.
    CFont* CreateFont(unsigned short const* szName, CFont* pCurrent);
    CFont* CreateFont(CInstalledFont* pFont);

    // The length of the longest leading run of the text that shares one code-page set
    // (two words: OS/2 ulCodePageRange1 with the bits 22 Symbol, 23 ZapfDingbats and 24
    // the core fonts' symbols, and ulCodePageRange2), and that set in pCpr.
    int GetCpr(unsigned short const* pText, unsigned int* pCpr);

    unsigned int const* GetCoreFontCpr() const noexcept { return m_aCoreCpr; }

protected:
    void ComputeCoreFontCpr();

    CCreator* m_pCreator;
    CInstalledFontCollection* m_pCollection = nullptr;
    unsigned int m_aCoreCpr[2] = {0, 0};
    bool m_bUnicode = false;
};

// Writes a recognition result as text into a content generator.
class COcrTextGenerator : public TIFF::COcrTraverser, private COcrTextGeneratorHelper {
public:
    COcrTextGenerator(CCreator* pCreator, bool bUnicode);
    ~COcrTextGenerator() override = default;

    // Writes every fragment and barcode of the result; the image size in pixels, the
    // page size in points. The text output (may be null) gets one line per fragment, its
    // box and baseline mapped by the output transformation, with the two columns first.
    // Always true.
    bool GenerateText(CContentGeneratorEx& generator, TIFF::IOcrElement& root, int nImageWidth, int nImageHeight,
                      double dPageWidth, double dPageHeight, RUV::CTextOutputStream* pOutput,
                      RUV::CTransformMatrix* pOutputTransform, int nColumn1, int nColumn2);

    void Visit(TIFF::COcrBarcode& element) override;
    void Visit(TIFF::COcrTextFragment& element) override;
    using TIFF::COcrTraverser::Visit;

    using COcrTextGeneratorHelper::GetCoreFontCpr;
    using COcrTextGeneratorHelper::GetCpr;

protected:
    CContentGeneratorEx* m_pGenerator = nullptr;
    int32_t m_nImageWidth = 0;
    int32_t m_nImageHeight = 0;
    double m_dPageWidth = 0;
    double m_dPageHeight = 0;
    RUV::CTextOutputStream* m_pOutput = nullptr;
    RUV::CTransformMatrix* m_pOutputTransform = nullptr;
    int32_t m_nColumn1 = 0;
    int32_t m_nColumn2 = 0;
};

} // namespace PDF
