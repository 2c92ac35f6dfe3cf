// Stamp appearances: the rounded box with a two-colour gradient and the stamp text, or an
// image or form scaled into the rectangle; every generated stream is shared through the
// document's appearance cache under a "STAMP_" key of what decides its look.
#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include "annotation/pdfannotation_frame.h"

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvhash.h>

#include <libdoc/doccolorspace.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

// The box of a text stamp: 50 high, the text 9 from the left and 13 above the bottom,
// 22 added to the text's width for the margins.
constexpr double c_dBoxHeight = 50;
constexpr double c_dMargins = 22;
constexpr double c_dFontSize = 30;

bool IsPdfA1(CCompliance const& compliance) noexcept
{
    return compliance.IsPDFA() && compliance.GetPDFAPart() == 1;
}

// The number of UTF-16 units up to the terminator; 0 for null.
int Length(unsigned short const* szText) noexcept
{
    int n = 0;
    if (szText)
        while (szText[n] != 0 && n < INT32_MAX)
            ++n;
    return n;
}

// Numbers go into the digest little-endian whatever the machine's order.
void HashInt(RUV::CHashFunction& hash, int32_t n)
{
    auto const u = static_cast<uint32_t>(n);
    unsigned char const bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    hash.ContinueHash(bytes, sizeof bytes);
}

void HashDouble(RUV::CHashFunction& hash, double d)
{
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(u >> (8 * i));
    hash.ContinueHash(bytes, sizeof bytes);
}

// "STAMP_", the digest in lower-case hexadecimal, then "_%f_%d" of the opacity and the
// rotation. The key is as long as it needs to be: a cut one would drop the rotation
// after a huge opacity and let differently turned stamps share one stream.
std::string StampKey(unsigned char const (&digest)[16], double dOpacity, int nRotate)
{
    static char const c_hex[] = "0123456789abcdef";
    std::string key = "STAMP_";
    for (unsigned char const c : digest) {
        key += c_hex[c >> 4];
        key += c_hex[c & 15];
    }
    int const n = std::snprintf(nullptr, 0, "_%f_%d", dOpacity, nRotate);
    if (n > 0) {
        std::string tail(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(tail.data(), tail.size(), "_%f_%d", dOpacity, nRotate);
        tail.resize(static_cast<size_t>(n));
        key += tail;
    }
    return key;
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr IntegerArray(std::initializer_list<int> values)
{
    CObjectPtr const pArray(new CArrayObject());
    for (int n : values)
        pArray->Add(Integer(n));
    return pArray;
}

CObjectPtr RealArray(std::initializer_list<double> values)
{
    CObjectPtr const pArray(new CArrayObject());
    for (double d : values)
        pArray->Add(Real(d));
    return pArray;
}

// A new indirect object of the document's resource kind.
CObjectPtr NewResourceObject(CDocument* pDocument)
{
    return pDocument->GetFile()->CreateObject(0, 0, pDocument->GetObjStmCategory(CDocument::eKindResource));
}

// The matrix that turns the box of a rectangle w by h by the rotation and moves it back
// into the positive quadrant; the identity for any rotation but a quarter turn.
CTransformMatrix RotationMatrix(int nRotate, double w, double h) noexcept
{
    switch (nRotate) {
    case 90:
        return CTransformMatrix(0, 1, -1, 0, h, 0);
    case 180:
        return CTransformMatrix(-1, 0, 0, -1, w, h);
    case 270:
        return CTransformMatrix(0, -1, 1, 0, 0, w);
    default:
        return CTransformMatrix(1, 0, 0, 1, 0, 0);
    }
}

// The font of the stamp text: in a PDF/A document being created, the installed font
// nearest to Helvetica-BoldOblique embedded (a standard font is not embedded, which
// PDF/A forbids); else, and when that fails, the standard font.
CFont* StampFont(CDocument* pDocument)
{
    auto* const pCreator = dynamic_cast<CCreator*>(pDocument);
    if (pCreator && pDocument->GetCompliance().IsPDFA()) {
        CInstalledFontCollection* const pFonts = CLibrary::GetInstance()->GetInstalledFontCollection();
        if (CInstalledFont* const pInstalled = pFonts ? pFonts->GetNearestStandardFont(g_nHelveticaBoldOblique) : nullptr)
            if (CFont* const pFont = pCreator->CreateEmbeddedFont(pInstalled, "Identity-H", true, true))
                return pFont;
    }
    return pDocument->CreateStandardFont(CStampAnnotation::m_szFontName, "WinAnsiEncoding");
}

// Whether the object may be drawn as a stamp: a stream of subtype Image or Form.
bool IsStampObject(CObjectPtr const& pObject)
{
    if (!pObject->IsStream())
        return false;
    CObjectPtr const pSubtype = pObject->GetEntry("Subtype");
    return pSubtype->NameIs("Image") || pSubtype->NameIs("Form");
}

// Whether the stream is one of the document's shared appearances.
bool IsCached(CDocument* pDocument, CObjectPtr const& pStream)
{
    RUV::CIObjectMap<char*> const& cache = pDocument->GetAppearanceCache();
    for (int i = cache.GetBegin(); i != cache.GetEnd(); i = cache.GetNext(i))
        if (dynamic_cast<PDF::CObject*>(cache.GetValue(i)) == pStream.get())
            return true;
    return false;
}

} // namespace

bool CStampAnnotation::CreateAppearance(int, char const* szState, bool)
{
    if (m_predefinedName < 0 || m_predefinedName >= c_nPredefinedStamps)
        return false;
    return CreateStampAppearanceCustom(eAnnotAPNormal, m_aPredefinedStampTextsEn[m_predefinedName],
                                       m_aPredefinedStampColors[m_predefinedName], szState, 0);
}

bool CStampAnnotation::CreateStampAppearancePredefined(TAnnotAPKey nKey, TPredefinedName name, char const* szState)
{
    if (name == eSBCustom)
        return false;
    if (name < 0 || name >= c_nPredefinedStamps) {
        RUV_LOG_ERROR("A predefined stamp must be one of rows 0 to 17, not {:d}.", static_cast<int>(name));
        return false;
    }
    return CreateStampAppearanceCustom(nKey, m_aPredefinedStampTextsEn[name], m_aPredefinedStampColors[name], szState,
                                       0);
}

bool CStampAnnotation::CreateStampAppearanceCustom(TAnnotAPKey, unsigned short const* szText, TStampColor color,
                                                   char const* szState, int nObject)
{
    if (color < 0 || color >= c_nStampColors) {
        RUV_LOG_ERROR("A stamp colour scheme must be 0, 1 or 2, not {:d}.", static_cast<int>(color));
        return false;
    }
    if (!m_pDocument || !m_pDocument->GetFile()) {
        RUV_LOG_ERROR("The appearance of a stamp needs its document.");
        return false;
    }
    CFile* const pFile = m_pDocument->GetFile();
    double const dOpacity = GetOpacity();

    // 1. A stamp keeps the appearance it has; only its opacity is brought up to date.
    CObjectPtr pExisting = GetAppearance(eAnnotAPNormal, nullptr);
    if (RUV::IsObjectAddress(pExisting.get())) {
        CObjectPtr const pState = pExisting->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0");
        bool const bSameOpacity = pState->GetEntry("CA")->GetRealValue() == dOpacity &&
                                  pState->GetEntry("ca")->GetRealValue() == dOpacity;
        CObjectPtr pInner = pExisting->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm");
        if (pState->IsDictionary() && !bSameOpacity && pInner->IsStream() && IsCached(m_pDocument, pExisting)) {
            // A wrapper of the cache is drawn by every stamp of its look: this stamp gets a
            // wrapper of its own instead of changing theirs.
            // The shared inner form stays untouched, its Matrix included.
            CObjectPtr pWrapped = MakeAS(pFile, pInner, dOpacity < 1 ? dOpacity : 1.0);
            if (!RUV::IsObjectAddress(pWrapped.get())) {
                RUV_LOG_ERROR("The appearance of a stamp could not be wrapped for its opacity.");
                return false;
            }
            pWrapped->DeleteEntry("Matrix");
            CObjectPtr const pMatrix = pExisting->GetEntry("Matrix");
            if (RUV::IsObjectAddress(pMatrix.get()))
                pWrapped->AddEntry("Matrix", pMatrix);
            pExisting = pWrapped;
        } else if (pState->IsDictionary()) {
            pState->AddEntry("CA", Real(dOpacity));
            pState->AddEntry("ca", Real(dOpacity));
        } else if (dOpacity < 1) {
            CObjectPtr pWrapped = MakeAS(pFile, pExisting, dOpacity);
            if (!RUV::IsObjectAddress(pWrapped.get())) {
                RUV_LOG_ERROR("The appearance of a stamp could not be wrapped for its opacity.");
                return false;
            }
            pExisting = pWrapped;
        }
        SetAppearance(eAnnotAPNormal, szState, pExisting);
        return true;
    }

    // 2. The key of the look; a stream of the same look is shared.
    double const w = m_rect.right - m_rect.left;
    double const h = m_rect.top - m_rect.bottom;
    int const nLength = nObject > 0 ? 0 : Length(szText);
    unsigned char digest[16] = {};
    {
        RUV::CHashMD5 md5;
        md5.BeginHash();
        if (nObject > 0) {
            md5.ContinueHash("Image", 5);
            HashInt(md5, nObject);
            HashDouble(md5, w);
            HashDouble(md5, h);
        } else {
            // The scheme goes in also for an empty text: empty stamps of different
            // schemes differ in their box.
            md5.ContinueHash("Text", 4);
            for (int i = 0; i < nLength; ++i) {
                unsigned char const unit[2] = {static_cast<unsigned char>(szText[i]),
                                               static_cast<unsigned char>(szText[i] >> 8)};
                md5.ContinueHash(unit, 2);
            }
            HashInt(md5, color);
        }
        md5.EndHash(digest);
    }
    std::string const key = StampKey(digest, dOpacity, m_nRotate);
    RUV::CIObjectMap<char*>& cache = m_pDocument->GetAppearanceCache();
    if (auto* const pCached = dynamic_cast<PDF::CObject*>(cache.GetEntry(key.c_str()))) {
        SetAppearance(eAnnotAPNormal, szState, CObjectPtr(pCached));
        return true;
    }

    // The object of an object stamp is checked before anything is made, so that a
    // refused one leaves no unused objects behind and cannot be the new stream itself.
    CObjectPtr pSource;
    if (nObject > 0) {
        pSource = pFile->GetObject(nObject, 0);
        if (!IsStampObject(pSource)) {
            RUV_LOG_ERROR("Object {:d} is neither an image nor a form; no stamp appearance made.", nObject);
            return false;
        }
    }

    // 3. The new stream.
    CObjectPtr pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pStream.get())) {
        RUV_LOG_ERROR("The appearance of a stamp could not be made.");
        return false;
    }
    pStream->AddEntry("FormType", Integer(1));
    pStream->AddEntry("Name", Name("FRM"));
    pStream->AddEntry("Subtype", Name("Form"));

    // 4. Transparency, unless the document is or is validated as PDF/A-1.
    bool const bTransparency =
        !IsPdfA1(m_pDocument->GetCompliance()) && !IsPdfA1(pFile->GetValidateCompliance());
    CColorSpace* const pRgb = AnnotDeviceColorSpace(m_pDocument, 3);
    if (bTransparency) {
        auto* const pCreator = dynamic_cast<CCreator*>(m_pDocument);
        if (pCreator && m_pPage) {
            CObjectPtr const pPage(m_pPage->GetObject());
            if (pPage->IsDictionary() && !RUV::IsObjectAddress(pPage->GetEntry("Group").get())) {
                CObjectPtr const pPageGroup(new CDictionaryObject());
                pPageGroup->AddEntry("S", Name("Transparency"));
                pPageGroup->AddEntry("Type", Name("Group"));
                if (CColorSpace* const pSpace = pCreator->CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceRGB))
                    pPageGroup->AddEntry("CS", pSpace->GetObject());
                pPage->AddEntry("Group", pPageGroup);
            }
        }
        CObjectPtr const pGroup = NewResourceObject(m_pDocument);
        if (RUV::IsObjectAddress(pGroup.get())) {
            if (pRgb)
                pGroup->AddEntry("CS", pRgb->GetObject());
            pGroup->AddEntry("S", Name("Transparency"));
            pGroup->AddEntry("Type", Name("Group"));
            pStream->AddEntry("Group", pGroup);
        }
    }

    // 5. The resources.
    CObjectPtr const pResources(new CDictionaryObject());
    pStream->AddEntry("Resources", pResources);

    bool bEnded = false;
    {
        CByteStreamPtr const pWriter = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pWriter.IsValid()) {
            RUV_LOG_ERROR("The appearance of a stamp could not be written.");
            return false;
        }
        CContentGeneratorEx g(m_pDocument, pResources, pWriter.get());
        g.SetGSInherited(bTransparency);
        if (nObject > 0) {
            // 6. The image or form scaled into the rectangle.
            pStream->AddEntry("BBox", static_cast<CObjectPtr>(CRect(0, 0, w, h)));
            if (pSource->GetEntry("Subtype")->NameIs("Image")) {
                g.ShowImage(pSource, 0, 0, w, h);
            } else {
                CRect box(pSource->GetEntry("BBox"));
                CTransformMatrix const matrix(pSource->GetEntry("Matrix"));
                matrix.RUV::CTransformMatrix::Transform(box);
                double const fw = box.right - box.left;
                double const fh = box.top - box.bottom;
                g.Save();
                // A form without extent is drawn unscaled rather than by an infinite factor.
                g.CTM(CTransformMatrix(fw > 0 ? w / fw : 1, 0, 0, fh > 0 ? h / fh : 1, 0, 0));
                g.InvokeXObject(pSource);
                g.Restore();
            }
        } else {
            // 7. The text stamp.
            CColor const* const colors = g_aStampColors[color];
            CFont* const pFont = StampFont(m_pDocument);
            g.SetFont(pFont);
            g.SetFontSize(c_dFontSize);
            std::vector<double> widths;
            double W = c_dMargins;
            if (nLength > 0 && pFont) {
                g.GetWidths(szText, nLength, true, widths);
                for (double const d : widths)
                    W += d;
            }
            widths.resize(static_cast<size_t>(nLength), 0.0);
            pStream->AddEntry("BBox", static_cast<CObjectPtr>(CRect(0, 0, W, c_dBoxHeight)));
            AddPattern(m_pDocument, pResources, CRect(0, 0, W, c_dBoxHeight), colors[0], colors[1], g);
            if (bTransparency) {
                AddExtGState(m_pDocument, pResources);
                g.SetGraphicsStateParameters("GS0");
            }
            g.SetStrokeColorSpace(pRgb);
            g.SetStrokeColor(colors[2]);
            // The box inset by 3, its corners rounded over 7.
            g.Move(10, 3);
            g.Line(W - 10, 3);
            g.Curve(W - 10, 3, W - 3, 3, W - 3, 10);
            g.Line(W - 3, 40);
            g.Curve(W - 3, 40, W - 3, 47, W - 10, 47);
            g.Line(10, 47);
            g.Curve(10, 47, 3, 47, 3, 40);
            g.Line(3, 10);
            g.Curve(3, 10, 3, 3, 10, 3);
            g.StrokeAndFillPath();
            if (bTransparency)
                g.SetGraphicsStateParameters("GS1");
            g.SetFillColorSpace(pRgb);
            g.SetFillColor(colors[3]);
            g.BeginText();
            g.SetTextPosition(9, 13);
            if (nLength > 0 && pFont)
                g.ShowTextEx(szText, widths.data(), nLength, true);
            g.EndText();
        }
        bEnded = g.EndStream();
        // Releasing the encoder completes the compressed data.
    }
    if (!bEnded) {
        RUV_LOG_ERROR("The appearance of a stamp could not be written.");
        return false;
    }

    // 8. Opacity and rotation.
    if (dOpacity < 1) {
        CObjectPtr pWrapped = MakeAS(pFile, pStream, dOpacity);
        if (!RUV::IsObjectAddress(pWrapped.get())) {
            RUV_LOG_ERROR("The appearance of a stamp could not be wrapped for its opacity.");
            return false;
        }
        pStream = pWrapped;
    }
    pStream->DeleteEntry("Matrix");
    if (m_nRotate != 0)
        pStream->AddEntry("Matrix", static_cast<CObjectPtr>(RotationMatrix(m_nRotate, w, h)));

    // 9. and 10. Shared from now on, and this stamp's appearance.
    cache.AddEntry(key.c_str(), pStream.get());
    SetAppearance(eAnnotAPNormal, szState, pStream);
    return true;
}

double CStampAnnotation::GetAspectRatio(CDocument* pDocument, unsigned short const* szText)
{
    int const nLength = Length(szText);
    if (nLength == 0 || !pDocument)
        return (c_dMargins) / c_dBoxHeight;
    CContentGeneratorEx g(pDocument, CObjectPtr(new CDictionaryObject()), nullptr);
    CFont* const pFont = pDocument->CreateStandardFont(m_szFontName, "WinAnsiEncoding");
    if (!pFont)
        return c_dMargins / c_dBoxHeight;
    g.SetFont(pFont);
    g.SetFontSize(c_dFontSize);
    std::vector<double> widths;
    g.GetWidths(szText, nLength, true, widths);
    double W = c_dMargins;
    for (double const d : widths)
        W += d;
    return W / c_dBoxHeight;
}

void CStampAnnotation::AddPattern(CDocument* pDocument, CObjectPtr const& pResources, CRect const& rect, CColor c0,
                                  CColor c1, CContentGeneratorEx& generator)
{
    if (!pDocument || !pDocument->GetFile())
        return;
    CObjectPtr const pPattern = NewResourceObject(pDocument);
    CObjectPtr const pShading = NewResourceObject(pDocument);
    CObjectPtr const pStitching = NewResourceObject(pDocument);
    CObjectPtr const pInterpolation = NewResourceObject(pDocument);
    if (!RUV::IsObjectAddress(pPattern.get()) || !RUV::IsObjectAddress(pShading.get()) ||
        !RUV::IsObjectAddress(pStitching.get()) || !RUV::IsObjectAddress(pInterpolation.get()))
        return;
    pPattern->AddEntry("Type", Name("Pattern"));
    pPattern->AddEntry("Matrix", IntegerArray({1, 0, 0, 1, 0, 0}));
    pPattern->AddEntry("PatternType", Integer(2));
    pPattern->AddEntry("Shading", pShading);

    pShading->AddEntry("Coords", RealArray({rect.left, rect.bottom, rect.right, rect.top}));
    if (CColorSpace* const pRgb = AnnotDeviceColorSpace(pDocument, 3))
        pShading->AddEntry("ColorSpace", pRgb->GetObject());
    pShading->AddEntry("Function", pStitching);
    CObjectPtr const pExtend(new CArrayObject());
    pExtend->Add(CObjectPtr(new CBooleanObject(true)));
    pExtend->Add(CObjectPtr(new CBooleanObject(true)));
    pShading->AddEntry("Extend", pExtend);
    pShading->AddEntry("ShadingType", Integer(2));

    // Encode [1 0] runs the gradient backwards: c1 at the first corner, c0 at the second.
    pStitching->AddEntry("Bounds", CObjectPtr(new CArrayObject()));
    pStitching->AddEntry("Domain", IntegerArray({0, 1}));
    pStitching->AddEntry("Encode", IntegerArray({1, 0}));
    pStitching->AddEntry("FunctionType", Integer(3));
    CObjectPtr const pFunctions(new CArrayObject());
    pFunctions->Add(pInterpolation);
    pStitching->AddEntry("Functions", pFunctions);

    CObjectPtr const pC0(new CArrayObject());
    CObjectPtr const pC1(new CArrayObject());
    for (int i = 0; i < 3; ++i) {
        pC0->Add(Real(i < c0.m_nCount ? c0.m_aComponents[i] : 0.0));
        pC1->Add(Real(i < c1.m_nCount ? c1.m_aComponents[i] : 0.0));
    }
    pInterpolation->AddEntry("C0", pC0);
    pInterpolation->AddEntry("C1", pC1);
    pInterpolation->AddEntry("Domain", IntegerArray({0, 1}));
    pInterpolation->AddEntry("FunctionType", Integer(2));
    pInterpolation->AddEntry("N", Integer(1));

    CObjectPtr const pPatterns(new CDictionaryObject());
    pPatterns->AddEntry("P0", pPattern);
    pResources->AddEntry("Pattern", pPatterns);

    generator.SetFillColorSpace(pDocument->CreateColorSpace(DOC::CColorSpace::ePattern));
    generator.SetFillColor(CColor(), pPattern);
}

void CStampAnnotation::AddExtGState(CDocument* pDocument, CObjectPtr const& pResources)
{
    if (!pDocument || !pDocument->GetFile())
        return;
    CObjectPtr const pStates(new CDictionaryObject());
    for (auto const& [szName, dAlpha] : {std::pair<char const*, double>{"GS0", 0.85}, {"GS1", 1.0}}) {
        CObjectPtr const pState = NewResourceObject(pDocument);
        if (!RUV::IsObjectAddress(pState.get()))
            return;
        pState->AddEntry("AIS", CObjectPtr(new CBooleanObject(false)));
        pState->AddEntry("BM", Name("Normal"));
        pState->AddEntry("CA", Real(dAlpha));
        pState->AddEntry("Type", Name("ExtGState"));
        pState->AddEntry("ca", Real(dAlpha));
        pStates->AddEntry(szName, pState);
    }
    pResources->AddEntry("ExtGState", pStates);
}

} // namespace PDF
