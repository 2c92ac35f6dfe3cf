// Drawing new page or form content through objects: the caller creates paths, strokes,
// paints, transparency settings and forms through a CGraphics, then issues drawing calls
// (stroke, fill, clip, images, forms, shadings, text). The graphics writes the content
// into a memory stream and names the resources it needs in the resources of its page or
// form (or of a fresh dictionary). Each save level remembers the stroke and the two
// paints last written, so that parameters and colours are written only when they
// change.
//
// The content reaches its page or form when it is handed over: AddToPage, SetToForm, or
// the destructor (a graphics over a page appends its content to the page, one over a
// form replaces the form's content). Paints, strokes and transparency objects must come
// from the same graphics or outlive it: the stack keeps plain pointers to them.
//
// The operator classes record the same drawing calls as objects that replay into a
// graphics later. One thread.
#pragma once

#include <rudadu/content/pdfgraphics_paths.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <vector>

namespace RUV {
class CBufferedOutputStream;
class CMemoryStream;
} // namespace RUV

namespace PDF {

class CColor;
class CColorSpace;
class CDocument;
class CFont;
class CForm;
class CGraphicsResource;
class CPage;
class CPaint;
class CPath;
class CStroke;
class CText;
class CTilingPatternPaint;
class CTransparency;

// One save level: what was last written for stroking and filling (null: nothing yet).
class CGraphicsStateEx {
public:
    CStroke* m_pStroke = nullptr;
    CPaint* m_pStrokePaint = nullptr;
    CPaint* m_pFillPaint = nullptr;
};

class CGraphics {
public:
    static constexpr int c_nMaxLevels = 50;

    // Over a new, empty resource dictionary of no page or form (hand the content over
    // with AddToPage or SetToForm).
    explicit CGraphics(CDocument* pDocument);
    // Over the page's resources; a page without them is given an empty dictionary.
    CGraphics(CPage* pPage, CDocument* pDocument);
    // Over the form's "Resources", added to the form when missing.
    CGraphics(CForm* pForm, CDocument* pDocument);
    CGraphics(CGraphics const&) = delete;
    CGraphics& operator=(CGraphics const&) = delete;
    // Hands the content over (unless that was done already and nothing was written
    // since) and deletes what was created through this object.
    virtual ~CGraphics();

    // --- Creating resources (owned by the graphics) -----------------------------------

    CForm* CreateForm(CObjectPtr const& pStream);
    // At most 16 dash entries are kept.
    CStroke* CreateStroke(double dWidth, TPDFLineCap iLineCap, TPDFLineJoin iLineJoin, double dMiterLimit, int nDashCount,
                          double const* pDash, double dDashPhase);
    CTransparency* CreateTransparency(double dAlpha, bool bAlphaIsShape, TPDFBlendMode iBlendMode);
    CPaint* CreatePaint(CColorSpace* pColorSpace, CColor const& color, CTransparency* pTransparency);
    CPaint* CreatePaint(double dGray, CTransparency* pTransparency);
    CPaint* CreatePaint(double r, double g, double b, CTransparency* pTransparency);
    CPaint* CreatePaint(double c, double m, double y, double k, CTransparency* pTransparency);
    CTilingPatternPaint* CreatePaint(CColor const& color, double dXStep, double dYStep, CForm* pForm);
    CPath* CreatePath(int nCapacity);
    // Fonts are made elsewhere and passed to the text operations: always null.
    CFont* CreateFont(unsigned short const* szName);

    // --- Graphics state -------------------------------------------------------------------

    // False, writing nothing, when the 50 levels are in use.
    bool Save();
    // False, writing nothing, at the first level.
    bool Restore();
    bool Transform(CTransformMatrix const& m);
    // A null name writes nothing.
    bool SetRenderingIntent(char const* szIntent);
    // Each writes a new graphics-state dictionary and "gs".
    bool SetSMask(CObjectPtr const& pSMask);
    bool SetTransferFunction(CObjectPtr const& pFunction);
    bool SetTransferFunction2(CObjectPtr const& pFunction);
    bool SetConversionFunctions(CObjectPtr const& pUndercolorRemoval, CObjectPtr const& pBlackGeneration);
    bool SetOverprint(bool bStroke, bool bFill, bool bMode);

    // --- Painting: false and nothing written for a null path, form, image or shading;
    //     null strokes and paints stand for the defaults ---------------------------------

    bool StrokePath(CPath* pPath, CStroke* pStroke, CPaint* pPaint, bool bClip);
    bool FillPath(CPath* pPath, CPaint* pPaint, bool bClip);
    bool StrokeAndFillPath(CPath* pPath, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint, bool bClip);
    bool ClipPath(CPath* pPath);
    bool PaintImage(CObjectPtr const& pImage, CPaint* pPaint);
    // The image inline: its dictionary abbreviated (colour space, filters, decode
    // arrays and parameters included), then its encoded data unchanged.
    bool PaintInlineImage(CObjectPtr const& pImage, CPaint* pPaint);
    bool PaintForm(CForm* pForm, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint);
    bool FillWithShading(CObjectPtr const& pShading);
    // The text at size 1, one byte per UTF-16 unit; the widths are not used.
    bool ShowText(unsigned short const* szText, double const* pWidths, CFont* pFont, CPaint* pPaint);
    // Positioned text encoded with the font; fill and stroke paints choose the mode.
    bool ShowText(double x, double y, unsigned short const* szText, double const* pWidths, CFont* pFont,
                  double dSize, CPaint* pFillPaint, CStroke* pStroke, CPaint* pStrokePaint);
    // A text run with its text state in the given rendering mode.
    bool ShowText(CText const* pText, CFont* pFont, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint,
                  unsigned iRenderingMode);

    // --- Handing over ---------------------------------------------------------------------

    // Makes the content the form's content (FlateDecode) with the resources.
    bool SetToForm(CForm* pForm);
    // Appends the content to the page and merges the resources into the page's; an
    // entry of the page naming another object is never replaced: the new one is renamed
    // and the content follows the new name.
    void AddToPage(CPage* pPage);

    // --- For the resources writing themselves ---------------------------------------------

    // The output, null when there is none (the bookkeeping goes on without writing).
    RUV::CBufferedOutputStream* GetOutput() const noexcept { return m_pOutput.get(); }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    CResources& GetResources() noexcept { return m_resources; }
    CGraphicsStateEx* GetState() const noexcept { return m_pTop; }
    int GetLevel() const noexcept { return static_cast<int>(m_pTop - m_stack); }
    CStroke* GetDefaultStroke() const noexcept { return m_pDefaultStroke; }
    CPaint* GetDefaultPaint() const noexcept { return m_pDefaultPaint; }
    CPage* GetPage() const noexcept { return m_pPage; }
    CForm* GetForm() const noexcept { return m_pForm; }

    // Writes the text as it is; the formatter of CGenerator (reals as "%f": 12
    // significant digits, no exponent).
    void Write(char const* sz);
    void Printf(char const* szFormat, ...);
    // "/", the name and the operator (" Do\n", " gs\n"...).
    void WriteName(char const* szName, char const* szOperator);

    // The content written so far (flushed first); empty without an output.
    std::vector<unsigned char> GetContent();

private:
    void Init();
    bool Flush();
    // Adds a graphics-state dictionary with one or two entries and writes "gs".
    bool WriteGraphicsState(CObjectPtr const& pState);
    bool WriteEncodedText(CFont* pFont, unsigned short const* szText, int nLength);
    template <class T>
    T* Own(T* pResource);

    std::vector<CGraphicsResource*> m_created;
    CGraphicsStateEx m_stack[c_nMaxLevels];
    CGraphicsStateEx* m_pTop = m_stack;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pOutput;
    CPage* m_pPage = nullptr;
    CForm* m_pForm = nullptr;
    CDocument* m_pDocument = nullptr;
    CResources m_resources;
    CStroke* m_pDefaultStroke = nullptr;
    CPaint* m_pDefaultPaint = nullptr;
    // Bytes of content already handed over (-1: none yet).
    int64_t m_nHandedOver = -1;
    // The data length of each inline image written, in order (to find them again when
    // names in the content are rewritten).
    std::vector<uint64_t> m_inlineLengths;
};

} // namespace PDF
