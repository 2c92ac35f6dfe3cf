// The content walker of the PDF/A validator: every content stream the validator meets
// (page content, forms, tiling patterns, glyph procedures) is parsed by one
// CContentValidator, which hands the resources it meets to the validator's hooks and adds
// the checks only content can show: resources taken without an explicitly associated
// Resources dictionary, device colour and overprint, the graphics-state nesting limit,
// rendering intents, inline-image entries, forms that draw themselves, and the profile's
// image resolution and scan rules.
#pragma once

#include <rudadu/copy/pdfdoctraverser.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfobject.h>

#include <string>

namespace PDF {

class CColorSpace;
class CFont;
class CValidator;

// The resource context of one parse, with what the check that made it knows of the
// content's holder.
class CContentValidatorContext : public CParserContext {
public:
    CContentValidatorContext(CDocument* pDocument, CObjectPtr const& pResources);
    ~CContentValidatorContext() override;

    // The holder's own dictionary has a Resources entry (set by the page, form, pattern
    // and glyph checks; a context made for nested content keeps it false).
    bool m_bOwnResources = false;
    // The content belongs to the appearance of a variable-text field's widget.
    bool m_bVariableText = false;
    // The content is a Type 3 glyph procedure: its images get no resolution checks.
    bool m_bGlyph = false;
};

class CContentValidator : public CContentTraverser {
public:
    // q nesting the validator accepts: one more saved state is reported.
    static constexpr int c_nMaxSaveDepth = 28;

    CContentValidator(CValidator* pValidator, TByteStream* pStream, CRect const& rcBox, int nRotation);
    ~CContentValidator() override;

    // Parses the stream; in strict mode an unbalanced q or marked content at the end of
    // the stream is reported. The parser's result.
    bool ParseContent(CParserContext* pContext, bool bCompatibility) override;
    // A CContentValidatorContext over the resources (the parent is not used).
    CParserContext* OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                    CParserContext const* pParent) override;

    void OnSave() override;
    void OnRenderingIntent(char const* szName) override;
    void OnGraphicsStateParameters(char const* szName) override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnFillWithShading(char const* szName) override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnInvokeXObject(char const* szName) override;
    void OnFont(char const* szName, double dSize) override;
    void OnText(CString const& s) override;

    // The profile's resolution and scan-colour checks of one image.
    void OnImage(CObjectPtr const& pImage, bool bScan);

    // Marked content: BMC and BDC (OC, AF, Span ActualText, MCIDs, Metadata), EMC and
    // MP/DP. Levels beyond the parser's deepest are reported and not pushed.
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnEndMarkedContent() override;
    void OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount) override;
    // One MCID of the content against the parents array and the structure tree.
    void OnMCID(int nMCID);

    using CContentTraverser::SetStructParent;
    using CContentTraverser::SetStructParents;
    // The structure element a form XObject's StructParent names: its ActualText covers the
    // whole content, and MCIDs inside are defects.
    void SetStructParent(CObjectPtr const& pElement);
    // The ParentTree array of the content's holder and what its MCRs must name: the page,
    // the form XObject (empty for page content) and the annotation whose appearance it is.
    void SetStructParents(CObjectPtr const& pParents, CObjectPtr const& pPage, CObjectPtr const& pStream,
                          CObjectPtr const& pOwner);
    // An MCID of the parents array has not been matched in the structure tree yet.
    bool HasUnmatchedMCIDs() const noexcept { return m_bUnmatchedMCIDs; }
    // The current marked-content level lies in an ActualText span: its codes do not count
    // as shown for the Unicode checks.
    bool IsInsideActualText() const noexcept { return m_abActualText[m_iVisibility]; }

    // Set by the page check: enables the scanned-image detection.
    void SetPageContent(bool b) noexcept { m_bPageContent = b; }
    bool IsPageContent() const noexcept { return m_bPageContent; }

    // The page flags this content found (copied in at construction, merged back by the
    // page check). Without a validation profile they start true: nothing asks for them.
    bool m_bTextFound = false;
    bool m_bScannedImageFound = false;
    bool m_bColorFound = false;
    // The content took a named resource (a glyph procedure using none is checked once).
    bool GetResourceUsed() const noexcept { return m_bResourceUsed; }
    CValidator* GetValidator() const noexcept { return m_pValidator; }

protected:
    // The context's own-resources flag; a context that is not a validator context
    // (made by a walk that knows nothing of the holder) counts as owning its resources.
    bool HasOwnResources() const;
    bool IsGlyphContext() const;
    // The current context as a validator context, none for another kind.
    CContentValidatorContext const* ValidatorContext() const;
    // cs/CS and the colour operators' implicit spaces: the explicit-resources check, the
    // parser's space of the name and the colour-space check.
    void SetColorSpace(char const* szName, bool bStroke);
    // Empties the record of the spaces set last (a parse starts or ends).
    void ForgetColorSpaces() noexcept;
    // 0x00418622 under PDF/A-2 and -3 when the resource was found and the context does
    // not own its resources.
    void CheckExplicitResources(CObjectPtr const& pResource);
    void CheckExplicitResources(bool bFound);
    // The painting rules of one side: the colour-space check (unless the glyph is
    // uncoloured), the overprint rule and the colour-found rule.
    void CheckColorSpace(CColorSpace* pSpace);
    bool CheckOverprint(CColorSpace* pSpace, bool bStroke);
    void CheckColorFound(CColorSpace* pSpace);
    void ReportOverprint();
    // The explicit-resources lookup of SC/SCN/sc/scn with a pattern name.
    void OnPatternColor(char const* szPattern, bool bStroke);
    bool IsPartTwoOrThree() const noexcept;
    // The codes of a string shown with a composite font: a code cut short at the end,
    // codes without CID and CIDs without glyph.
    void CheckCompositeCodes(CFont* pFont, CString const& s, int nMode);
    // The bytes of a string shown with a simple font: glyphs missing from the program,
    // codes without glyph name in a font without program.
    void CheckSimpleCodes(CFont* pFont, CString const& s, int nMode);
    // The glyph procedures a string shown with a Type 3 font runs: each parsed by a
    // content validator of its own, once per document when it depends on no resources
    // of the content showing it.
    void CheckType3Glyphs(CFont* pFont, CString const& s);
    // Marks the page transparent when the glyph procedure was found to use transparency.
    void GlyphTransparency(int nObjNo);
    // The codes of a string shown with a simple font, on the font's set of shown codes.
    void MarkShownCodes(CFont* pFont, CString const& s);

    CValidator* m_pValidator;
    CCompliance m_compliance;
    // What IsPartTwoOrThree answers, told once from the compliance: it is asked at every
    // colour space the content sets.
    bool m_bPartTwoOrThree = false;
    bool m_bPageContent = false;
    bool m_bResourceUsed = false;
    // A crossing of the q limit is reported once until the stack falls below it again.
    bool m_bSaveLimitReported = false;

    // The property list of BDC, BMC or DP: a named Properties resource or the inline
    // dictionary (empty for none).
    CObjectPtr MarkedContentProperties(CContentOperand* pProperties, int nCount);
    // The font's record of shown codes, covering the font's codes.
    CValidator::CFontProps* ShownCodesOf(CFont* pFont);

    // The structure state of one parse.
    CObjectPtr m_pStructParent;
    bool m_bStructParentActualText = false;
    CObjectPtr m_pParents;
    CObjectPtr m_pParentsPage;
    CObjectPtr m_pParentsStream;
    CObjectPtr m_pParentsOwner;
    bool m_bUnmatchedMCIDs = false;
    bool m_abActualText[c_nVisibilityLevels] = {};
    // The validator context of the parse under way (none between parses).
    CContentValidatorContext const* m_pParseContext = nullptr;
    // The name each side (fill, stroke) set last in the parse under way and what it gave:
    // the space, whether the resources hold a colour space of that name (looked up under
    // PDF/A-2 and -3 only) and whether it is a device family name. None for pContext null.
    struct SColorSpaceName {
        std::string name;
        CParserContext const* pContext = nullptr;
        CColorSpace* pSpace = nullptr;
        bool bResource = false;
        bool bDevice = false;
    };
    SColorSpaceName m_aLastColorSpace[2];
};

// Whether the colour space paints through an ICC-based CMYK space, following DefaultCMYK
// of the resources and the bases of Indexed and Pattern spaces. A DefaultCMYK that leads
// back to DeviceCMYK (a space met before) answers false.
bool IsICCBasedCmykUsed(CColorSpace* pColorSpace, CDocument* pDocument, CResources& resources);

} // namespace PDF
