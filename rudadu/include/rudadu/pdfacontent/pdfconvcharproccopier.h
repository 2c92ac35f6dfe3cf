// The rewriter of Type 3 glyph procedures.
//
// CConverterCharProcCopier is the content rewriter (pdfconvcontentcopier.h) for one glyph
// procedure of a Type 3 font. It writes the glyph metrics operator (d0 or d1) exactly
// once: a second d0 or d1 is dropped. After d1 the glyph is uncoloured (it takes its
// colour from the text that shows it): every colour operator is ignored from then on,
// and no default colour space is written before painting. After d0 colours are
// converted as in any content stream. The metrics operands are written as they are read
// (no operand limit applies to them).
//
// The font conversion makes one per glyph procedure and calls CopyContent with the
// procedure's parser and generator contexts.
//
// Where the bodies live: pdfconvcharproccopier.cpp. One thread.
#pragma once

#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

namespace PDF {

class CConverterCharProcCopier : public CConverterContentCopier {
public:
    // The rewriter over the null rectangle with rotation 0.
    CConverterCharProcCopier(CDocument* pSourceDocument, RUV::IBasicStream<unsigned char>* pSourceContent,
                             CDocument* pTargetDocument, CConverter* pConverter);
    ~CConverterCharProcCopier() override;
    CConverterCharProcCopier(CConverterCharProcCopier const&) = delete;
    CConverterCharProcCopier& operator=(CConverterCharProcCopier const&) = delete;

    // d0: written the first time, dropped after.
    void OnGlyphWidth(double wx, double wy) override;
    // d1: written the first time (colour operators are ignored from then on), dropped
    // after.
    void OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury) override;

    bool IsGlyphMetricsWritten() const noexcept { return m_bGlyphMetricsWritten; }

protected:
    // Notes whether the procedure starts uncoloured, then the base's.
    void OnBegin(CParserContext* pSource) override;

    bool m_bGlyphMetricsWritten = false;
    // Colour operators are ignored (the procedure started so, or its d1 was written): a
    // dropped d1 leaves the flag as it was.
    bool m_bUncoloredKept = false;
};

} // namespace PDF
