// The optimizer's content rewriting: a content copier that writes page content anew for
// COptimizer (pdfoptimizer.h) and changes on the way what the optimizer's settings ask
// for. Colours are converted to one device colour space (m_iColorConversion); images are
// copied through the optimizer's image stage and drawn cut to their visible part under a
// clip matrix, or as their mixed raster content layers (background, image, pictures);
// form XObjects are rewritten once by a nested copier of this class and found again in
// the output file on every later use; default colour spaces are kept only for PDF/A
// output; with the structure removed (bit 0x008 of m_iRemoveFlags) structure marked
// content is left out, sequences with ActualText kept as "Span". Every resource is copied
// once per name through the optimizer's traversal, so the object hooks apply to it.
// Numbers are written with at most six decimals. Problems are reported to the copier's
// error context and the copy goes on. One thread per copier.
#pragma once

#include <rudadu/content/pdfcontentcopier.h>

#include <duzuru/core/ruvbuffer.h>

#include <cstdint>

namespace PDF {

class COptimizer;

class COptContentCopier : public CContentCopier {
public:
    // The optimizer is the base's object copier too; it is not owned.
    COptContentCopier(CDocument* pInputDocument, RUV::IBasicStream<unsigned char>* pContent, CRect const& rcClip,
                      int nRotation, CDocument* pOutputDocument, COptimizer* pOptimizer);
    ~COptContentCopier() override;
    COptContentCopier(COptContentCopier const&) = delete;
    COptContentCopier& operator=(COptContentCopier const&) = delete;

    // The page copy's entry: the content of an input page rewritten for its output page.
    // The output page gets a new, empty Resources dictionary that the copy fills, and as
    // Contents a new Flate-encoded stream object of the output file (category 6, or the
    // output's category for page objects) holding the rewritten content; the copy runs
    // with the optimizer's current category set to 6 and restores it after. The content
    // is the page's Contents (one stream or an array), under the inherited MediaBox
    // (0 0 612 792 without one), Rotate and Resources. A page without content gets the
    // empty Resources and no Contents. False when the output page is not a dictionary or
    // the new stream could not be made.
    static bool CopyPageContent(COptimizer* pOptimizer, CObjectPtr const& pInputPage, CObjectPtr const& pOutputPage);

    // CopyContent, and when the parse stopped early (past its work bound) what was
    // written so far is closed: open saves restored, the stream ended, so the content
    // stays well formed. CopyContent's result.
    bool Copy(CParserContext* pSource, CGeneratorContext* pTarget, RUV::IBasicStream<unsigned char>* pOutput);

    void OnSave() override;
    void OnRestore() override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnShowText(CString const& s) override;
    void OnShowTextWithAdjustment(CContentOperand* pElements, int nCount) override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnInvokeXObject(char const* szName) override;
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnEndMarkedContent() override;
    void OnBegin(CParserContext* pSource) override;
    CObjectPtr CopyDefaultColorSpace(char const* szName, CObjectPtr const& pObject) override;

    COptimizer* GetOptimizer() const noexcept { return m_pOptimizer; }

private:
    void ColorSpace(char const* szName, bool bStroke);
    void Color(CColor const& color, char const* szPattern, bool bStroke);
    // The device colour a converted colour becomes; false when it has none.
    bool Convert(CColorSpace* pSpace, CColor const& color, DOC::CColorSpace::TType& type, double (&values)[4]) const;
    // A converted space set without a colour paints in its initial colour: written, as a
    // device colour, before the next operator that paints.
    void FlushConvertedInitialColors();
    // The rewritten copy of a form XObject, made and stored in the output file; empty
    // when the form painted nothing (reported).
    CObjectPtr RewriteForm(char const* szName, CObjectPtr const& pForm);
    bool RemovesStructure() const noexcept;

    COptimizer* m_pOptimizer;
    // One byte per open marked-content sequence while the structure is removed: 0 when
    // its begin operator was written, 1 when it was left out.
    RUV::CBuffer<unsigned char, false, 8> m_aMarkedContent;
    // A space was set under colour conversion and no colour has followed yet.
    bool m_bStrokeConverted = false;
    bool m_bFillConverted = false;
};

} // namespace PDF
