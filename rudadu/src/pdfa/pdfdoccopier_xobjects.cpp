// XObject and image dictionary rules, soft masks as stencil masks, and the
// transparency tiling pattern.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace PDF {

namespace {

bool Present(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// One number of a pattern key: four decimals, as the key promises. Values that would
// print long (or are not finite) take a short exponent form instead, so four of them
// always fit the key; a value that rounds to zero has no sign.
int FormatKeyNumber(char* pBuffer, std::size_t nSize, double d)
{
    if (std::isfinite(d) && std::fabs(d) < 1e12) {
        if (std::fabs(d) < 0.00005)
            d = 0.0;
        return std::snprintf(pBuffer, nSize, "%4.4f", d);
    }
    return std::snprintf(pBuffer, nSize, "%.6e", d);
}

} // namespace

bool CConverter::FilterXObjectEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CConverter::TEntryRule CConverter::OnImageEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostXObject(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

// ---------------------------------------------------------------------------
// The hatch that stands for a semi-transparent fill

CObjectPtr CConverter::GetTranspTilingPattern(CTransformMatrix const& matrix)
{
    // 1. The key: the linear part to four decimals (the translation plays no part).
    char szKey[c_nPatternKeySize] = {};
    std::size_t nUsed = 0;
    double const aLinear[4] = {matrix.a, matrix.b, matrix.c, matrix.d};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && nUsed + 1 < sizeof szKey)
            szKey[nUsed++] = ' ';
        int const n = FormatKeyNumber(szKey + nUsed, sizeof szKey - nUsed, aLinear[i]);
        if (n > 0)
            nUsed = std::min(nUsed + static_cast<std::size_t>(n), sizeof szKey - 1);
    }
    unsigned short szWideKey[c_nPatternKeySize] = {};
    for (std::size_t i = 0; i < nUsed; ++i)
        szWideKey[i] = static_cast<unsigned char>(szKey[i]);

    // 2. Made before for this key.
    CObject* const pKnown = RUV::ObjectCast<CObject*>(m_mapPatterns.GetEntry(szWideKey));
    if (RUV::IsObjectAddress(pKnown))
        return CObjectPtr(pKnown);
    if (!m_pOutputFile)
        return CObjectPtr();

    // 3. The uncoloured tiling pattern.
    CObjectPtr const pPattern = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pPattern))
        return CObjectPtr();
    pPattern->AddEntry("PatternType", CObjectPtr(new CIntegerObject(1)));
    pPattern->AddEntry("PaintType", CObjectPtr(new CIntegerObject(2)));
    pPattern->AddEntry("TilingType", CObjectPtr(new CIntegerObject(1)));
    CObjectPtr const pBox(new CArrayObject());
    int const aBox[4] = {0, 0, 10, 10};
    for (int n : aBox)
        pBox->Add(CObjectPtr(new CIntegerObject(n)));
    pPattern->AddEntry("BBox", pBox);
    pPattern->AddEntry("XStep", CObjectPtr(new CRealObject(10.0)));
    pPattern->AddEntry("YStep", CObjectPtr(new CRealObject(10.0)));
    pPattern->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));

    // 4. The pattern space follows the inverse of the linear part, so the hatch keeps
    // its spacing on the device. A singular or non-finite matrix, or an inverse the
    // target cannot write, gets no Matrix: the hatch is then drawn in default space.
    CTransformMatrix inverse(matrix.a, matrix.b, matrix.c, matrix.d, 0.0, 0.0);
    double const dLimit = m_compliance.GetCompliance() <= 0x1402 ? 32767.0 : 2147483647.0;
    if (inverse.Invert() && !inverse.IsIdentity()) {
        // (+ 0.0 writes a negative zero as 0.)
        double const aInverse[4] = {inverse.a + 0.0, inverse.b + 0.0, inverse.c + 0.0, inverse.d + 0.0};
        bool bWritable = true;
        for (double d : aInverse)
            bWritable = bWritable && std::isfinite(d) && std::fabs(d) <= dLimit;
        if (bWritable) {
            CObjectPtr const pMatrix(new CArrayObject());
            for (double d : aInverse)
                pMatrix->Add(CObjectPtr(new CRealObject(d)));
            pMatrix->Add(CObjectPtr(new CIntegerObject(0)));
            pMatrix->Add(CObjectPtr(new CIntegerObject(0)));
            pPattern->AddEntry("Matrix", pMatrix);
        }
    }

    // 5. Thin 45 degree lines 2.5 units apart that run over the cell's edges, so that
    // neighbouring tiles join.
    std::string content = "0 w ";
    for (int i = 0; i < 7; ++i) {
        char szSegment[128];
        std::size_t const n = CGenerator::sprintf(szSegment, "%f %f m %f %f l ", -10.0 + 2.5 * i, -2.5,
                                                  5.0 + 2.5 * i, 12.5);
        content.append(szSegment, n);
    }
    content += "s";
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
    pData->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
    pData->Seek(0);
    if (!pPattern->Encode(pData.get(), nullptr, CObjectPtr()))
        return CObjectPtr();

    // 6. Shared from now on.
    m_mapPatterns.AddEntry(szWideKey, pPattern.get());
    return pPattern;
}

} // namespace PDF
