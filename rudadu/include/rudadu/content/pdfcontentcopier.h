// Copying content streams.
//
// CContentCopier reads a content stream of one document and writes it again through a
// resource-managing generator (CContentGeneratorEx) into a content stream of another
// document (or the same). Every resource the copied operators name (colour spaces,
// patterns, fonts, shadings, graphics-state dictionaries, property lists, inline-image
// colour spaces) is entered in the target resources under the source's name through a
// copy hook; an entry the target already has under that name is kept and used. Path
// operators are collected and written when the path is painted, clipped or ended; the
// graphics state is written lazily. XObjects are not copied: "Do" keeps its name and
// the caller (or a subclass's OnInvokeXObject) provides the target's XObject.
//
// CSimpleContentCopier echoes a content stream operator by operator through a plain
// CContentGenerator, without resource handling; painting in hidden optional content is
// dropped (the dispatch ends such paths with "n" and skips text, shadings and XObjects).
//
// CCachingReader passes what it reads on and keeps a copy in a second stream.
//
// Where the bodies live: pdfcontentcopier.cpp has CContentCopier and CCachingReader,
// pdfcontentcopier_simple.cpp CSimpleContentCopier. One thread per copier.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/content/pdfgraphics_paths.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

namespace PDF {

class CContentGeneratorEx;
class CObjectCopier;

class CContentCopier : public CContentParser {
public:
    // Unfiltered inline images claiming more bytes than this are not copied (a reader
    // could not tell where their data ends).
    static constexpr int64_t c_nMaxInlineImageBytes = 1 << 24;

    CContentCopier(CDocument* pSourceDocument, RUV::IBasicStream<unsigned char>* pSourceContent, CRect const& rcPage,
                   int nRotation, CDocument* pTargetDocument, CObjectCopier* pCopier);
    ~CContentCopier() override;
    CContentCopier(CContentCopier const&) = delete;
    CContentCopier& operator=(CContentCopier const&) = delete;

    // Copies the whole source content into pOutput with the resources of pTarget: a new
    // generator per call; unclosed saves are restored; the stream is ended. False, and
    // the stream not ended, without a source context or when the parse fails.
    bool CopyContent(CParserContext* pSource, CGeneratorContext* pTarget, RUV::IBasicStream<unsigned char>* pOutput,
                     bool bCompatibility);
    // The written content starts in an unknown graphics state (forms, patterns, glyph
    // procedures): every parameter is written before its first use. Takes effect at the
    // next CopyContent.
    void SetGSInherited() noexcept { m_bGSInherited = true; }

    CContentGeneratorEx* GetGenerator() const noexcept { return m_pGenerator; }
    CDocument* GetTargetDocument() const noexcept { return m_pTargetDocument; }
    CGeneratorContext* GetTargetContext() const noexcept { return m_pTargetContext; }

    // --- Parser callbacks -------------------------------------------------------------------

    void OnSave() override;
    void OnRestore() override;
    void OnCTM(CTransformMatrix const& m) override;
    void OnLineWidth(double d) override;
    void OnLineCap(int n) override;
    void OnLineJoin(int n) override;
    void OnMiterLimit(double d) override;
    void OnDashPattern(double* pValues, int nCount, double dPhase) override;
    void OnRenderingIntent(char const* szName) override;
    void OnFlatnessTolerance(double d) override;
    void OnGraphicsStateParameters(char const* szName) override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnFillWithShading(char const* szName) override;
    void OnMove(double x, double y) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnIntersectClipping() override;
    void OnClosePath() override;
    void OnFillMode(bool bEvenOdd) override;
    void OnClipPathFillMode(bool bEvenOdd) override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnEndPath() override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnInvokeXObject(char const* szName) override;
    void OnBeginText() override;
    void OnEndText() override;
    void OnMoveToNextLine(double tx, double ty) override;
    void OnTextMatrix(CTransformMatrix& m) override;
    void OnCharacterSpacing(double d) override;
    void OnWordSpacing(double d) override;
    void OnHorizontalScaling(double d) override;
    void OnTextLeading(double d) override;
    void OnFont(char const* szName, double dSize) override;
    void OnTextRenderingMode(int n) override;
    void OnTextRise(double d) override;
    void OnShowText(CString const& s) override;
    void OnShowTextWithAdjustment(CContentOperand* pElements, int nCount) override;
    void OnGlyphWidth(double wx, double wy) override;
    void OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury) override;
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnEndMarkedContent() override;

    // --- Hooks of the copier ------------------------------------------------------------------

    // Before and after the parse of each CopyContent; the defaults do nothing.
    virtual void OnBegin(CParserContext* pSource);
    virtual void OnEnd();
    // Each answers the target's object for a source object (empty: nothing is entered).
    // CopyDefaultColorSpace answers CopyColorSpace; the others the object copier's copy.
    virtual CObjectPtr CopyDefaultColorSpace(char const* szName, CObjectPtr const& pObject);
    virtual CObjectPtr CopyExtGState(CObjectPtr const& pObject);
    virtual CObjectPtr CopyColorSpace(CObjectPtr const& pObject);
    virtual CObjectPtr CopyPattern(CObjectPtr const& pObject);
    virtual CObjectPtr CopyFont(CObjectPtr const& pObject);
    virtual CObjectPtr CopyShading(CObjectPtr const& pObject);
    virtual CObjectPtr CopyProperties(CObjectPtr const& pObject);

protected:
    using THook = CObjectPtr (CContentCopier::*)(CObjectPtr const&);
    // The target entry of a resource: the existing one under the name, else the hook's
    // copy of the source object entered under it. Empty when neither is there.
    CObjectPtr EnsureResource(char const* szCategory, char const* szName, CObjectPtr const& pSource, THook hook);
    // Writes the collected path into the generator (with a pending clip).
    void FlushPath();
    // A device space set without a colour: its initial colour, written before the next
    // operator that paints.
    void FlushInitialColors();
    void WriteColor(CColor const& color, char const* szPattern, bool bStroke);
    void WriteColorSpace(char const* szName, bool bStroke);
    // A marked-content operand naming a property list: its resource entered in the target.
    void EnsurePropertyList(CContentOperand* pProperties, int nCount);

    CDocument* m_pTargetDocument;
    CGeneratorContext* m_pTargetContext = nullptr;
    CObjectCopier* m_pCopier;
    bool m_bGSInherited = false;
    CContentGeneratorEx* m_pGenerator = nullptr;
    CPath m_path{64};
    bool m_bClip = false;
    // A device colour space was set and no colour has followed yet.
    bool m_bStrokeInitial = false;
    bool m_bFillInitial = false;
};

class CSimpleContentCopier : public CContentParser {
public:
    // The writer goes over a new buffered stream on pOutput.
    CSimpleContentCopier(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pInput, CRect const& rcPage,
                         int nRotation, RUV::IBasicStream<unsigned char>* pOutput);
    // Flushes the output; writes no closing operators.
    ~CSimpleContentCopier() override;
    CSimpleContentCopier(CSimpleContentCopier const&) = delete;
    CSimpleContentCopier& operator=(CSimpleContentCopier const&) = delete;

    CContentGenerator& GetGenerator() noexcept { return m_generator; }

    void OnSave() override;
    void OnRestore() override;
    void OnCTM(CTransformMatrix const& m) override;
    void OnLineWidth(double d) override;
    void OnLineCap(int n) override;
    void OnLineJoin(int n) override;
    void OnMiterLimit(double d) override;
    void OnDashPattern(double* pValues, int nCount, double dPhase) override;
    void OnRenderingIntent(char const* szName) override;
    void OnFlatnessTolerance(double d) override;
    void OnGraphicsStateParameters(char const* szName) override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnFillWithShading(char const* szName) override;
    void OnMove(double x, double y) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnIntersectClipping() override;
    void OnClosePath() override;
    void OnFillMode(bool bEvenOdd) override;
    void OnClipPathFillMode(bool bEvenOdd) override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnEndPath() override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnInvokeXObject(char const* szName) override;
    void OnBeginText() override;
    void OnEndText() override;
    void OnMoveToNextLine(double tx, double ty) override;
    void OnTextMatrix(CTransformMatrix& m) override;
    void OnCharacterSpacing(double d) override;
    void OnWordSpacing(double d) override;
    void OnHorizontalScaling(double d) override;
    void OnTextLeading(double d) override;
    void OnFont(char const* szName, double dSize) override;
    void OnTextRenderingMode(int n) override;
    void OnTextRise(double d) override;
    void OnShowText(CString const& s) override;
    void OnShowTextWithAdjustment(CContentOperand* pElements, int nCount) override;
    void OnGlyphWidth(double wx, double wy) override;
    void OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury) override;
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnEndMarkedContent() override;

protected:
    // Forms are echoed as "Do", never descended into.
    void OnInvokeFormXObject(char const* szName) override;
    void OnInvokeImageXObject(char const* szName) override;
    // A line or curve after "h" starts a new subpath at the closed one's start: the
    // writer holds the "h" back, so the move is written for it.
    void ReopenClosedSubpath();

    CContentGenerator m_generator;
    // The start of the current subpath.
    double m_dStartX = 0;
    double m_dStartY = 0;
};

// An input stream that passes on what it reads from the source and writes a copy of it
// to the cache.
class CCachingReader : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CCachingReader(RUV::IBasicStream<unsigned char>* pSource, RUV::IBasicStream<unsigned char>* pCache);
    ~CCachingReader() override;
    // The stream's validity (the object's own test is hidden).
    using RUV::IBasicStream<unsigned char>::IsValid;

    RUV::IBasicStream<unsigned char>* GetCache() const noexcept { return m_pCache.get(); }

protected:
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pSource;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pCache;
};

} // namespace PDF
