// Drawing calls of a CGraphics recorded as objects, to be replayed into a graphics later
// (Generate). The objects keep plain pointers to the paths, strokes, paints and fonts
// they were made with: those must outlive them. Form and sequence records keep nothing
// and replay as nothing.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <vector>

namespace PDF {

class CFont;
class CForm;
class CGraphics;
class CPaint;
class CPath;
class CStroke;

// Copying is deleted, so records are handled through pointers and a sequence's owned children
// can't end up with two owners. The virtual destructor lets a record be deleted through a
// COperator pointer.
class COperator {
public:
    COperator() = default;
    COperator(COperator const&) = delete;
    COperator& operator=(COperator const&) = delete;
    virtual ~COperator();
    // No record stores the graphics, so the target is chosen at each call.
    virtual bool Generate(CGraphics* pGraphics) = 0;
};

// Holds no level itself: levels live in the graphics replayed into, where Save returns false once
// 50 are in use. An unpaired save or restore shifts the level for every record replayed after it.
class CSaveOperator : public COperator {
public:
    bool Generate(CGraphics* pGraphics) override;
};

class CRestoreOperator : public COperator {
public:
    bool Generate(CGraphics* pGraphics) override;
};

class CTransformOperator : public COperator {
public:
    explicit CTransformOperator(CTransformMatrix const& m) : m_matrix(m) {}
    bool Generate(CGraphics* pGraphics) override;

    // Held by value, so the caller may change or drop its matrix after recording.
    CTransformMatrix m_matrix;
};

class CFillOperator : public COperator {
public:
    CFillOperator(CPath* pPath, CPaint* pPaint) : m_pPath(pPath), m_pPaint(pPaint) {}
    bool Generate(CGraphics* pGraphics) override;

    // Only the pointer is recorded: points or a fill rule changed before the replay show up in it.
    CPath* m_pPath;
    CPaint* m_pPaint;
};

// The clip flag is kept but not replayed.
class CStrokeOperator : public COperator {
public:
    CStrokeOperator(CPath* pPath, CStroke* pStroke, CPaint* pPaint, bool bClip)
        : m_pPath(pPath), m_pStroke(pStroke), m_pPaint(pPaint), m_bClip(bClip)
    {
    }
    bool Generate(CGraphics* pGraphics) override;

    CPath* m_pPath;
    CStroke* m_pStroke;
    CPaint* m_pPaint;
    bool m_bClip;
};

class CStrokeAndFillOperator : public COperator {
public:
    // The stroke paint comes before the fill paint. Both have the same type, so swapped arguments
    // compile without a warning.
    CStrokeAndFillOperator(CPath* pPath, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint, bool bClip)
        : m_pPath(pPath), m_pStroke(pStroke), m_pStrokePaint(pStrokePaint), m_pFillPaint(pFillPaint), m_bClip(bClip)
    {
    }
    bool Generate(CGraphics* pGraphics) override;

    CPath* m_pPath;
    CStroke* m_pStroke;
    CPaint* m_pStrokePaint;
    CPaint* m_pFillPaint;
    bool m_bClip;
};

class CClipOperator : public COperator {
public:
    explicit CClipOperator(CPath* pPath) : m_pPath(pPath) {}
    bool Generate(CGraphics* pGraphics) override;

    CPath* m_pPath;
};

class CImageOperator : public COperator {
public:
    explicit CImageOperator(CObjectPtr const& pImage) : m_pImage(pImage) {}
    bool Generate(CGraphics* pGraphics) override;

    // A counted handle, so unlike a path or paint the image stays alive as long as the record.
    CObjectPtr m_pImage;
};

class CImageMaskOperator : public COperator {
public:
    CImageMaskOperator(CObjectPtr const& pImage, CPaint* pPaint) : m_pImage(pImage), m_pPaint(pPaint) {}
    bool Generate(CGraphics* pGraphics) override;

    CObjectPtr m_pImage;
    // Not counted, unlike the image beside it: the paint must outlive the record.
    CPaint* m_pPaint;
};

class CTextOperator : public COperator {
public:
    // Keeps a copy of the zero-terminated UTF-16 text.
    CTextOperator(CFont* pFont, double dSize, double x, double y, unsigned short const* szText, CPaint* pFillPaint,
                  CStroke* pStroke, CPaint* pStrokePaint);
    bool Generate(CGraphics* pGraphics) override;

    CFont* m_pFont;
    double m_dSize;
    double m_dX;
    double m_dY;
    // The caller's buffer may go after construction. CGraphics::ShowText takes no length, so text
    // handed to it must end in a zero unit.
    std::vector<unsigned short> m_text;
    // Here the fill paint comes first, the reverse of CStrokeAndFillOperator.
    CPaint* m_pFillPaint;
    CStroke* m_pStroke;
    CPaint* m_pStrokePaint;
};

class CFormOperator : public COperator {
public:
    // The argument is unnamed and dropped, so the form's lifetime doesn't matter to the record.
    explicit CFormOperator(CForm*) {}
    bool Generate(CGraphics* pGraphics) override;
};

class CSequenceOperator : public COperator {
public:
    // Either flag value gives the same record.
    explicit CSequenceOperator(bool) {}
    // Because the children are owned, an operator belongs in at most one sequence and must not be
    // deleted elsewhere.
    ~CSequenceOperator() override;
    bool Generate(CGraphics* pGraphics) override;

    // Owned; not replayed.
    std::vector<COperator*> m_operators;
};

} // namespace PDF
