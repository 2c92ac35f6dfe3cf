// The visible appearance of a signature: where its widget goes on the page (page, size,
// distances from the edges of the displayed page) and the ordered blocks (text, image,
// first page of a PDF) that its normal appearance shows.
//
// The appearance answers the signer's questions: the widget rectangle on a page
// (GetBoundingBox, with GetTransform placing the appearance XObject), how to shrink into an
// existing field (FitIntoPredefinedField), and per block the box inside the appearance
// (CAppearanceBlock::Accommodate, GetTransformation). Placement errors are left in the
// thread's last error with the message in the property "error".
//
// Blocks keep the values a description declared apart from the laid-out ones, so laying a
// block out again for another signature starts from what was declared, never from what an
// earlier layout wrote: one appearance can sign several documents in a row.
#pragma once

#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvmath.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace SIG {
class CSignatureConfiguration;
} // namespace SIG

namespace PDF {
class CColorSpace;
class CDate;
class CFont;
namespace TBX {
class CContentGenerator;
class COutputDocument;
} // namespace TBX
} // namespace PDF

namespace PDFSIGN {

using TText = RUV::CBasicString<unsigned short>;

class CAppearance;
class CSigner;

// The six box values of a block in points; unset ones are computed by Accommodate.
struct SBlockBox {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> marginTop;
    std::optional<double> marginRight;
    std::optional<double> marginBottom;
    std::optional<double> marginLeft;
};

// One content block of an appearance, in the coordinates of the appearance XObject
// (origin lower left, y up, points).
class CAppearanceBlock : public RUV::CObject {
public:
    explicit CAppearanceBlock(CAppearance* pAppearance) noexcept : m_pAppearance(pAppearance) {}
    ~CAppearanceBlock() override;

    // Fixes the block's box inside an appearance of that size: a frame inset 2 points from
    // the edges, margins counted from the frame, unset margins centring, a block crossing
    // the frame's right or bottom edge moved back. Works from the declared values.
    void Accommodate(RUV::CSize const& size);
    // Extends the matrix so that content of the natural size fits the laid-out box,
    // aspect kept and centred along the direction with room to spare. Always true.
    bool GetTransformation(double dContentWidth, double dContentHeight, RUV::CTransformMatrix& matrix) const;

    // The scaling step of GetTransformation.
    virtual void OnGetScale(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                            RUV::CTransformMatrix& matrix) const = 0;
    // Writes the block's content into the appearance XObject; false stops the signer.
    virtual bool OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace,
                                  PDF::CPage page, CSigner const* pSigner) = 0;

    // What a description declared (unset: computed).
    void SetWidth(std::optional<double> v) noexcept { m_declared.width = m_box.width = v; }
    void SetHeight(std::optional<double> v) noexcept { m_declared.height = m_box.height = v; }
    void SetMarginTop(std::optional<double> v) noexcept { m_declared.marginTop = m_box.marginTop = v; }
    void SetMarginRight(std::optional<double> v) noexcept { m_declared.marginRight = m_box.marginRight = v; }
    void SetMarginBottom(std::optional<double> v) noexcept { m_declared.marginBottom = m_box.marginBottom = v; }
    void SetMarginLeft(std::optional<double> v) noexcept { m_declared.marginLeft = m_box.marginLeft = v; }
    SBlockBox const& GetDeclared() const noexcept { return m_declared; }
    // The values after the last Accommodate (before it: the declared ones).
    SBlockBox const& GetBox() const noexcept { return m_box; }

    CAppearance* GetAppearance() const noexcept { return m_pAppearance; }

protected:
    // Scales the unit square onto the content scaled by min(sx, sy): what images and texts use.
    void ScaleUnitSquare(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                         RUV::CTransformMatrix& matrix) const;

private:
    SBlockBox m_declared;
    SBlockBox m_box;
    CAppearance* m_pAppearance; // owner, not counted
};

// Text modes and alignments of text blocks.
enum TTextMode : int32_t { eTextModeFill = 0, eTextModeStroke = 1 };
enum TTextAlign : int32_t { eTextAlignLeft = 0, eTextAlignCenter = 1, eTextAlignRight = 2 };

// The text parameters of a text block or span.
struct TAppearanceTextParam {
    TTextMode eTextMode = eTextModeFill;
    double dFontSize = 12.0;
    // Installed font name, font file path or http(s) URL.
    TText font = TText(reinterpret_cast<unsigned short const*>(u"Arial"));
    PDF::CColor color = PDF::CColor::CreateRgbColor(0.0, 0.0, 0.0);
};

class CAppearanceText;

// A piece of a text block's text in the block's parameters; ends its line when a line
// feed followed it. The text is kept as declared; each drawing replaces the variables in
// a copy (the drawn text), so one appearance can serve several signatures in a row.
class CAppearanceTextFragment : public RUV::CObject {
public:
    CAppearanceTextFragment(unsigned short const* szText, bool bEndsLine, CAppearanceText* pOwner);
    ~CAppearanceTextFragment() override;

    // Shows the drawn text at (x, y) in the generator's current font, size, colour and mode.
    virtual bool OnGenerateText(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace, double x,
                                double y);
    // Measures the drawn text in the block's font and size and keeps it as the width;
    // returns the measure (-1 when a span's font cannot be made).
    virtual double CalculateWidth(CSigner const* pSigner, PDF::TBX::CContentGenerator* pGenerator, PDF::CFont* pFont,
                                  double dFontSize);
    // The font size that applies, given the block's.
    virtual double GetFontSize(double dBlockFontSize) const { return dBlockFontSize; }
    bool GenerateText(PDF::TBX::CContentGenerator* pGenerator, double x, double y);

    virtual bool IsSpan() const noexcept { return false; }

    TText const& GetText() const noexcept { return m_text; }
    void SetText(unsigned short const* szText) { m_text = szText ? szText : &TText::m_null; }
    // The text with its variables replaced by the last ReplaceTextVariables.
    TText const& GetDrawnText() const noexcept { return m_drawnText; }
    TText& GetDrawnText() noexcept { return m_drawnText; }
    bool EndsLine() const noexcept { return m_bEndsLine; }
    void SetEndsLine(bool b) noexcept { m_bEndsLine = b; }
    double GetWidth() const noexcept { return m_dWidth; }
    CAppearanceText* GetOwner() const noexcept { return m_pOwner; }

protected:
    // Measures the drawn text in the font and size selected on the generator.
    double Measure(PDF::TBX::CContentGenerator* pGenerator, PDF::CFont* pFont, double dFontSize);
    void SetWidth(double dWidth) noexcept { m_dWidth = dWidth; }

private:
    TText m_text;
    TText m_drawnText;
    bool m_bEndsLine;
    double m_dWidth = 0.0;
    CAppearanceText* m_pOwner; // not counted
};

// A fragment with parameters of its own.
class CAppearanceTextSpan : public CAppearanceTextFragment {
public:
    CAppearanceTextSpan(unsigned short const* szText, bool bEndsLine, CAppearanceText* pOwner,
                        TAppearanceTextParam const& param);
    ~CAppearanceTextSpan() override;

    // In the span's own font (made again for each call), size, colour and mode; false,
    // nothing drawn, when the font cannot be made.
    bool OnGenerateText(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace, double x,
                        double y) override;
    double CalculateWidth(CSigner const* pSigner, PDF::TBX::CContentGenerator* pGenerator, PDF::CFont* pFont,
                          double dFontSize) override;
    double GetFontSize(double) const override { return m_param.dFontSize; }

    bool IsSpan() const noexcept override { return true; }
    TAppearanceTextParam& GetParam() noexcept { return m_param; }
    TAppearanceTextParam const& GetParam() const noexcept { return m_param; }

private:
    TAppearanceTextParam m_param;
};

// Lines of text with spans: the variables replaced, the lines measured and laid out from
// the top of the block's box, broken only at line feeds.
class CAppearanceText : public CAppearanceBlock {
public:
    explicit CAppearanceText(CAppearance* pAppearance) noexcept : CAppearanceBlock(pAppearance) {}
    ~CAppearanceText() override;

    void OnGetScale(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                    RUV::CTransformMatrix& matrix) const override;
    // Replaces the variables, makes the font, measures and draws; false on the first
    // failure (reported to the output document's error context).
    bool OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace, PDF::CPage page,
                          CSigner const* pSigner) override;

    // Fills every fragment's drawn text from its declared text with the custom, document,
    // signature and date variables replaced (each only at its first occurrence).
    bool ReplaceTextVariables(CSigner const* pSigner);
    // Replaces the first date variable of the text by the formatted signing time.
    bool ReplaceDate(TText& text);
    // Replaces the first occurrence of the variable by the value (null: empty).
    static void ReplacePredefVar(TText& text, unsigned short const* szVariable, unsigned short const* szValue);
    // One width and one font size (the largest) per line, measured anew.
    void CalculateWidths(CSigner const* pSigner, PDF::TBX::CContentGenerator* pGenerator, PDF::CFont* pFont);
    // Stroke (mode 1) or fill (every other mode): rendering mode, colour space and colour.
    static bool SetTextOptions(PDF::TBX::CContentGenerator* pGenerator, PDF::CColor& color,
                               PDF::CColorSpace* pColorSpace, TTextMode eMode);

    std::vector<RUV::CObjectPtr<CAppearanceTextFragment>>& GetFragments() noexcept { return m_fragments; }
    std::vector<RUV::CObjectPtr<CAppearanceTextFragment>> const& GetFragments() const noexcept { return m_fragments; }
    TTextAlign GetAlign() const noexcept { return m_eAlign; }
    void SetAlign(TTextAlign e) noexcept { m_eAlign = e; }
    TAppearanceTextParam& GetParam() noexcept { return m_param; }
    TAppearanceTextParam const& GetParam() const noexcept { return m_param; }
    std::vector<double> const& GetLineWidths() const noexcept { return m_lineWidths; }
    std::vector<double> const& GetLineFontSizes() const noexcept { return m_lineFontSizes; }

private:
    std::vector<RUV::CObjectPtr<CAppearanceTextFragment>> m_fragments;
    TTextAlign m_eAlign = eTextAlignLeft;
    TAppearanceTextParam m_param;
    std::vector<double> m_lineWidths;
    std::vector<double> m_lineFontSizes;
};

// A block drawn from a file or an http(s) URL named by its source.
class CAppearanceSourceBlock : public CAppearanceBlock {
public:
    explicit CAppearanceSourceBlock(CAppearance* pAppearance) noexcept : CAppearanceBlock(pAppearance) {}

    TText const& GetSource() const noexcept { return m_source; }
    void SetSource(unsigned short const* sz) { m_source = sz ? sz : &TText::m_null; }

private:
    TText m_source;
};

// A picture from an image file or an http(s) URL.
class CAppearanceImage : public CAppearanceSourceBlock {
public:
    explicit CAppearanceImage(CAppearance* pAppearance) noexcept : CAppearanceSourceBlock(pAppearance) {}
    ~CAppearanceImage() override;

    void OnGetScale(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                    RUV::CTransformMatrix& matrix) const override;
    bool OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace, PDF::CPage page,
                          CSigner const* pSigner) override;
};

// The first page of a PDF document from a file or an http(s) URL.
class CAppearancePdf : public CAppearanceSourceBlock {
public:
    explicit CAppearancePdf(CAppearance* pAppearance) noexcept : CAppearanceSourceBlock(pAppearance) {}
    ~CAppearancePdf() override;

    void OnGetScale(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                    RUV::CTransformMatrix& matrix) const override;
    bool OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace, PDF::CPage page,
                          CSigner const* pSigner) override;
};

class CAppearance : public RUV::CObject {
public:
    CAppearance();
    ~CAppearance() override;

    // The 1-based page for a new field, 0 for the last page.
    int GetPageNo() const noexcept { return m_nPageNo.value_or(0); }
    void SetPageNo(int nPageNo) noexcept
    {
        if (nPageNo > 0)
            m_nPageNo = nPageNo;
        else
            m_nPageNo.reset();
    }

    RUV::CSize const& GetSize() const noexcept { return m_size; }
    void SetSize(RUV::CSize const& size) noexcept { m_size = size; }

    // Distances of the widget's edges from the edges of the displayed page box.
    std::optional<double> const& GetTop() const noexcept { return m_top; }
    std::optional<double> const& GetRight() const noexcept { return m_right; }
    std::optional<double> const& GetBottom() const noexcept { return m_bottom; }
    std::optional<double> const& GetLeft() const noexcept { return m_left; }
    void SetTop(std::optional<double> v) noexcept { m_top = v; }
    void SetRight(std::optional<double> v) noexcept { m_right = v; }
    void SetBottom(std::optional<double> v) noexcept { m_bottom = v; }
    void SetLeft(std::optional<double> v) noexcept { m_left = v; }

    std::vector<RUV::CObjectPtr<CAppearanceBlock>>& GetBlocks() noexcept { return m_blocks; }
    std::vector<RUV::CObjectPtr<CAppearanceBlock>> const& GetBlocks() const noexcept { return m_blocks; }

    // Set by the description parsers: only such an appearance draws content.
    bool HasContent() const noexcept { return m_bContent; }
    void SetContent(bool b) noexcept { m_bContent = b; }
    bool IsFromDescription() const noexcept { return m_bContent; }

    RUV::CStringMap<unsigned short*>& GetCustomVariables() noexcept { return m_customVariables; }
    RUV::CStringMap<unsigned short*> const& GetCustomVariables() const noexcept { return m_customVariables; }

    // (0, 0, width, height) normalised; fails for a zero width or height.
    bool GetRect(PDF::CRect& rect) const;
    // The matrix that places the appearance XObject upright on the displayed page.
    bool GetTransform(PDF::CObjectPtr const& pPage, PDF::CTransformMatrix& matrix) const;
    // The widget rectangle on the page in page space.
    bool GetBoundingBox(PDF::CObjectPtr const& pPage, PDF::CRect& rect) const;
    bool HasRect() const noexcept { return m_size.width > 0 && m_size.height > 0; }
    // Shrinks the size into an existing widget rectangle on a page of that rotation.
    bool FitIntoPredefinedField(PDF::CRect const& field, int nRotation);
    // The font of a text or span: fetched when the name begins with "http", else read from
    // the file of that path, else the installed font of that name; embedded as Identity-H
    // into the output document. Null, with 0x8041050b reported there, when it cannot be made.
    PDF::CFont* CreateEmbeddedFont(unsigned short const* szName);

    // The signer's pointers for one signing; neither owned nor released.
    void SetSignerPointers(SIG::CSignatureConfiguration* pConfiguration, PDF::CDate const* pSigningTime,
                           PDF::TBX::COutputDocument* pOutput) noexcept
    {
        m_pConfiguration = pConfiguration;
        m_pSigningTime = pSigningTime;
        m_pOutput = pOutput;
    }
    SIG::CSignatureConfiguration* GetConfiguration() const noexcept { return m_pConfiguration; }
    PDF::CDate const* GetSigningTime() const noexcept { return m_pSigningTime; }
    PDF::TBX::COutputDocument* GetOutputDocument() const noexcept { return m_pOutput; }

private:
    std::optional<int> m_nPageNo;
    RUV::CSize m_size;
    std::optional<double> m_top;
    std::optional<double> m_right;
    std::optional<double> m_bottom;
    std::optional<double> m_left;
    std::vector<RUV::CObjectPtr<CAppearanceBlock>> m_blocks;
    bool m_bContent = false;
    RUV::CStringMap<unsigned short*> m_customVariables;
    SIG::CSignatureConfiguration* m_pConfiguration = nullptr;
    PDF::CDate const* m_pSigningTime = nullptr;
    PDF::TBX::COutputDocument* m_pOutput = nullptr;
};

// The page box of a page: the crop box clipped to the media box (either alone when the
// other is missing); false when the page has neither.
bool GetPageBox(PDF::CObjectPtr const& pPage, PDF::CRect& box);
// The same for boxes read elsewhere: all-zero boxes count as missing.
bool CombinePageBoxes(PDF::CRect const& crop, PDF::CRect const& media, PDF::CRect& box);
// The page's /Rotate brought into 0..359.
int GetPageRotation(PDF::CObjectPtr const& pPage);

} // namespace PDFSIGN
