// Type 3 fonts: the font matrix and glyph procedures by name (the box of all glyph
// procedures is measured by the content layer, in content/pdfcharprocbbox.cpp).
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

namespace PDF {

// ---------------------------------------------------------------------------------------
// CType3Font

CType3Font::~CType3Font()
{
    m_charProcs.Clear();
}

// The horizontal scale is the matrix's first element, so [0.001 0 0 0.001 0 0] gives 0.001. A font
// without a usable matrix gives 1, from the identity that GetFontMatrix falls back to.
double CType3Font::GetScale() const
{
    CTransformMatrix matrix;
    GetFontMatrix(matrix);
    return matrix.a;
}

void CType3Font::GetFontMatrix(CTransformMatrix& matrix) const
{
    if (!RUV::IsObjectAddress(get())) {
        matrix = CTransformMatrix::Identity;
        return;
    }
    CObjectPtr const pMatrix = (*const_cast<CType3Font*>(this))->GetEntry("FontMatrix");
    // The identity is set before any check, so an early return never leaves the caller's matrix
    // unset. All six entries must be numbers before the array is taken over.
    matrix = CTransformMatrix::Identity;
    if (!pMatrix->IsArray() || pMatrix->GetSize() != 6)
        return;
    for (int i = 0; i < 6; ++i)
        if (!pMatrix->GetAt(i)->IsNumber())
            return;
    matrix = pMatrix;
}

RUV::IBasicStream<unsigned char>* CType3Font::GetCharProc(char const* szGlyph)
{
    if (!szGlyph || !RUV::IsObjectAddress(get()))
        return nullptr;
    // Decoded procedures are kept by glyph name, so a repeated glyph skips the dictionary lookup
    // and the decoding. A null entry does not count as a hit and leads to a new lookup.
    if (RUV::IBasicStream<unsigned char>* pCached = m_charProcs.GetEntry(szGlyph))
        return pCached;
    CObjectPtr const pProcs = (*this)->GetEntry("CharProcs");
    if (!pProcs->IsDictionary())
        return nullptr;
    CObjectPtr const pProc = pProcs->GetEntry(szGlyph);
    CByteStreamPtr pStream;
    if (RUV::IsObjectAddress(pProc.get()))
        pStream = pProc->GetDecodedStream();
    TByteStream* p = pStream.IsValid() ? pStream.get() : nullptr;
    m_charProcs.AddEntry(szGlyph, p);
    return p;
}

} // namespace PDF
