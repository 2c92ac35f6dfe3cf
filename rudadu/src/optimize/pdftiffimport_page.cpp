// TIFF page import: a TIFF page, plain or mixed raster content (TIFF-FX), as a finished
// page of the importer's document, with its layers optionally under optional content and
// its recognised text laid over the images as invisible text; and the optional-content
// properties written when the importer closes.
#include <rudadu/optimize/pdftiffimport.h>
#include <rudadu/optimize/pdfocr.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>

#include <libtiff/tifdictionary.h>
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace PDF {

namespace {

constexpr uint16_t c_nTagSoftware = 305;
constexpr uint16_t c_nTagOcrResult = 41202;
// NewSubfileType bit of a mixed raster content page (its mask layer).
constexpr int32_t c_nMixedRaster = 16;
constexpr int32_t c_nLayerBackground = 1;
constexpr int32_t c_nLayerForeground = 3;
// Page sides in points.
constexpr double c_dMaxSide = 14399;
constexpr double c_dMinSide = 3;
// Sub-images looked at per page: a directory chain that loops ends here.
constexpr int c_nMaxSubImages = 64;
// The Software text read at most.
constexpr int32_t c_nMaxSoftware = 4096;

using TImagePtr = RUV::CObjectPtr<TIFF::CImage>;

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr Text(char const* szText)
{
    return CObjectPtr(new CStringObject(CTextString(szText)));
}

double Resolution(double dResolution, double dDefault)
{
    return dResolution < 1 || !std::isfinite(dResolution) ? dDefault : dResolution;
}

// The page's layers in the TIFF-FX model: the last background and foreground, the
// cut-out pictures in order. Sub-images are the chain from the first one, then any
// listed one the chain did not reach.
struct CLayers {
    TImagePtr pBackground;
    TImagePtr pForeground;
    std::vector<TImagePtr> cutouts;

    void Take(TImagePtr const& pImage)
    {
        int32_t const* const pLayer = pImage->GetImageLayer();
        if (pLayer[0] == c_nLayerBackground)
            pBackground = pImage;
        else if (pLayer[0] == c_nLayerForeground && pLayer[1] == 1)
            pForeground = pImage;
        else if (pLayer[0] == c_nLayerForeground)
            cutouts.push_back(pImage);
    }

    explicit CLayers(TIFF::CPage* pPage)
    {
        std::set<int64_t> seen;
        int nVisited = 0;
        auto const visit = [&](TImagePtr const& pImage) {
            if (!pImage || !seen.insert(pImage->GetDirectory().GetOffset()).second)
                return false;
            ++nVisited;
            Take(pImage);
            return true;
        };
        for (TImagePtr p = pPage->GetSubImage(0); p && nVisited < c_nMaxSubImages; p = p->GetNextImage())
            if (!visit(p))
                break;
        for (int32_t k = 1; k < pPage->GetSubImageCount() && nVisited < c_nMaxSubImages; ++k)
            visit(pPage->GetSubImage(k));
    }
};

} // namespace

// --- Optional content ------------------------------------------------------------------------

CObjectPtr CTIFFImporter::ReserveGroup(CObjectPtr& pGroup)
{
    if (RUV::IsObjectAddress(pGroup.get()) || !GetFile())
        return pGroup;
    CObjectPtr const pObject = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pObject.get()))
        return CObjectPtr();
    // Kept loaded, and so unwritten, until Close fills it.
    pObject->Lock();
    pGroup = pObject;
    return pGroup;
}

CObjectPtr CTIFFImporter::GetTextOCG()
{
    return ReserveGroup(m_pTextOCG);
}

CObjectPtr CTIFFImporter::GetForegroundOCG()
{
    return ReserveGroup(m_pForegroundOCG);
}

CObjectPtr CTIFFImporter::GetBackgroundOCG()
{
    return ReserveGroup(m_pBackgroundOCG);
}

CObjectPtr CTIFFImporter::GetNoTextOCMD()
{
    if (RUV::IsObjectAddress(m_pNoTextOCMD.get()) || !GetFile())
        return m_pNoTextOCMD;
    CObjectPtr const pText = GetTextOCG();
    CObjectPtr const pObject = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pObject.get()) || !RUV::IsObjectAddress(pText.get()))
        return CObjectPtr();
    pObject->AddEntry("Type", Name("OCMD"));
    pObject->AddEntry("OCGs", pText);
    pObject->AddEntry("P", Name("AllOff"));
    m_pNoTextOCMD = pObject;
    return m_pNoTextOCMD;
}

void CTIFFImporter::WriteOCProperties()
{
    bool const bAny = RUV::IsObjectAddress(m_pForegroundOCG.get()) || RUV::IsObjectAddress(m_pTextOCG.get()) ||
                      RUV::IsObjectAddress(m_pBackgroundOCG.get());
    if (!bAny || !GetFile() || !RUV::IsObjectAddress(GetCatalog().get()))
        return;
    CObjectPtr const pGroups(new CArrayObject());
    struct {
        CObjectPtr* pGroup;
        char const* szName;
    } const groups[] = {{&m_pForegroundOCG, "Foreground"}, {&m_pTextOCG, "Text Color"}, {&m_pBackgroundOCG, "Background"}};
    for (auto const& g : groups) {
        CObjectPtr const& pGroup = *g.pGroup;
        if (!RUV::IsObjectAddress(pGroup.get()))
            continue;
        pGroup->AddEntry("Type", Name("OCG"));
        pGroup->AddEntry("Name", Text(g.szName));
        pGroup->Unlock();
        pGroups->Add(pGroup);
    }
    CObjectPtr const pDefault(new CDictionaryObject());
    pDefault->AddEntry("Name", Text("Default"));
    pDefault->AddEntry("BaseState", Name("ON"));
    pDefault->AddEntry("Intent", Name("View"));
    pDefault->AddEntry("Order", pGroups);
    CObjectPtr const pProperties = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pProperties.get()))
        return;
    pProperties->AddEntry("OCGs", pGroups);
    pProperties->AddEntry("D", pDefault);
    GetCatalog()->AddEntry("OCProperties", pProperties);
}

bool CTIFFImporter::SetOCGnInvokeImage(CObjectPtr const& pImage, CContentGeneratorEx* pGenerator,
                                       CResources& resources, bool bBackground)
{
    if (!pGenerator)
        return true;
    if (!m_bLayers) {
        pGenerator->InvokeXObject(pImage);
        return true;
    }
    auto const marked = [&](CObjectPtr const& pGroup, CObjectPtr const& pPainted) {
        char const* const szName = resources.AddProperties(this, pGroup);
        if (szName)
            pGenerator->BeginMarkedContent("OC", Name(szName));
        pGenerator->InvokeXObject(pPainted);
        if (szName)
            pGenerator->EndMarkedContent();
    };
    CObjectPtr const pMask = pImage->GetEntry("Mask");
    if (pMask->IsStream() && pMask->GetEntry("Subtype")->NameIs("Image")) {
        // The colours through the mask with the text group on, the mask in black with it
        // off.
        marked(GetTextOCG(), pImage);
        CColor black;
        black.SetGray(0);
        pGenerator->SetFillColor(black);
        pGenerator->SetFillColorSpace(CColorSpace::Create(this, CreateColorSpace(DOC::CColorSpace::eDeviceGray)));
        marked(GetNoTextOCMD(), pMask);
    } else {
        marked(bBackground ? GetBackgroundOCG() : GetForegroundOCG(), pImage);
    }
    return true;
}

// --- Pages ---------------------------------------------------------------------------------

bool CTIFFImporter::CreatePage(TIFF::CPage* pPage, CTIFFImporterParameters parameters)
{
    if (!pPage || !GetFile())
        return false;
    double const dDefault = Resolution(parameters.m_dDefaultResolution, 96.0);
    // A unit that is not a positive number scales nothing: the page is sized as with 1
    // and gets no "UserUnit".
    double const dUserUnit = parameters.m_dUserUnit;
    double const dDivisor = dUserUnit > 0 && std::isfinite(dUserUnit) ? dUserUnit : 1.0;

    // 1. The creator from the Software tag, when the document has none.
    if (CMetadata* const pMetadata = GetMetadata(); pMetadata && pMetadata->GetCreator(nullptr, 0) == 0) {
        if (TIFF::CEntry const* const pEntry = pPage->GetDirectory().GetEntry(c_nTagSoftware)) {
            RUV::CBufferedInputStream* const pInput = pPage->GetInput();
            int32_t const nSize = pEntry->GetAsciiString(pInput, nullptr, 0);
            if (nSize > 1 && nSize <= c_nMaxSoftware) {
                std::vector<char> ascii(static_cast<size_t>(nSize) + 1, '\0');
                if (pEntry->GetAsciiString(pInput, ascii.data(), nSize) > 0) {
                    size_t const nWide = ruv_a2w(nullptr, 0, ascii.data());
                    if (nWide > 0) {
                        std::vector<unsigned short> wide(nWide + 1, 0);
                        ruv_a2w(wide.data(), nWide, ascii.data());
                        pMetadata->SetCreator(wide.data(), CMetadata::eSetDefault);
                    }
                }
            }
        }
    }

    // 2. The images.
    TIFF::CImage* pMain = pPage;
    TIFF::CImage* pMaskImage = nullptr;
    std::vector<TImagePtr> cutouts;
    TImagePtr pBackgroundImage;
    TImagePtr pForegroundImage;
    if (pPage->GetNewSubfileType() & c_nMixedRaster) {
        CLayers layers(pPage);
        pBackgroundImage = layers.pBackground;
        pForegroundImage = layers.pForeground;
        cutouts = std::move(layers.cutouts);
        if (pForegroundImage) {
            pMain = pForegroundImage.get();
            pMaskImage = pPage;
        }
    }

    // 3 and 4. The size in points, bounded.
    double const dXRes = Resolution(pMain->GetXResolution(), dDefault);
    double const dYRes = Resolution(pMain->GetYResolution(), dDefault);
    double Wp = 72.0 * pMain->GetWidth() / (dXRes * dDivisor);
    double Hp = 72.0 * pMain->GetHeight() / (dYRes * dDivisor);
    if (!(Wp > 0) || !(Hp > 0) || !std::isfinite(Wp) || !std::isfinite(Hp))
        return false;
    if (Wp > c_dMaxSide) {
        Hp *= c_dMaxSide / Wp;
        Wp = c_dMaxSide;
    } else if (Wp < c_dMinSide) {
        Hp *= c_dMinSide / Wp;
        Wp = c_dMinSide;
    }
    if (Hp > c_dMaxSide) {
        Wp *= c_dMaxSide / Hp;
        Hp = c_dMaxSide;
    } else if (Hp < c_dMinSide) {
        Wp *= c_dMinSide / Hp;
        Hp = c_dMinSide;
    }
    TIFF::CImage* const pPixels = pMaskImage ? pMaskImage : pMain;
    int const nPixelWidth = pPixels->GetWidth();
    int const nPixelHeight = pPixels->GetHeight();

    // 5. The orientation. Images fill the unit square with their first row at the top,
    // so the transposed orientations take both mirrors for 5 (first row on the left,
    // first column at the top) and none for 7 (first row on the right, first column at
    // the bottom), as the Orientation tag means them.
    bool bMirrorH = false;
    bool bMirrorV = false;
    bool bSwap = false;
    switch (pMain->GetOrientation()) {
    case 2: bMirrorH = true; break;
    case 3: bMirrorH = bMirrorV = true; break;
    case 4: bMirrorV = true; break;
    case 5: bMirrorH = bMirrorV = bSwap = true; break;
    case 6: bMirrorH = bSwap = true; break;
    case 7: bSwap = true; break;
    case 8: bMirrorV = bSwap = true; break;
    default: break;
    }

    // 6. The recognition result.
    TIFF::TStreamPtr const pOcr = pPage->GetStream(c_nTagOcrResult);

    // 7. The main image; and the background before the page exists, so that a failure
    // leaves no page behind.
    CObjectPtr const pImage = CreateImage(pMain, pMaskImage);
    if (!RUV::IsObjectAddress(pImage.get()))
        return false;
    CObjectPtr pBackground;
    if (pBackgroundImage) {
        pBackground = CreateImage(pBackgroundImage.get(), nullptr);
        if (!RUV::IsObjectAddress(pBackground.get()))
            return false;
    }

    // 8. The page, its resources and content.
    PDF::CPage page = CDocument::CreatePage();
    if (!RUV::IsObjectAddress(page.get()))
        return false;
    if (dDivisor != 1.0)
        page->AddEntry("UserUnit", CObjectPtr(new CRealObject(dDivisor)));
    double const dBoxWidth = bSwap ? Hp : Wp;
    double const dBoxHeight = bSwap ? Wp : Hp;
    page.SetMediaBox(CRect(0, 0, dBoxWidth, dBoxHeight));
    CResources resources(page.CreateResources());
    RUV::CObjectPtr<RUV::CMemoryStream> const pContent(new RUV::CMemoryStream(0, 8192));
    bool bEnded = false;
    {
        CContentGeneratorEx generator(this, resources, pContent.get());

        // 9. The image matrix.
        double a = Wp, b = 0, c = 0, d = Hp, e = 0, f = 0;
        if (bMirrorH) {
            a = -Wp;
            e += Wp;
        }
        if (bMirrorV) {
            d = -Hp;
            f += Hp;
        }
        if (bSwap) {
            double const a0 = a, d0 = d, e0 = e, f0 = f;
            a = 0;
            b = a0;
            c = d0;
            d = 0;
            e = f0;
            f = e0;
        }
        CTransformMatrix const matrix(a, b, c, d, e, f);

        // 10 and 11. Background, then the main image.
        if (RUV::IsObjectAddress(pBackground.get())) {
            generator.Save();
            generator.CTM(matrix);
            SetOCGnInvokeImage(pBackground, &generator, resources, true);
            generator.Restore();
        }
        generator.Save();
        generator.CTM(matrix);
        SetOCGnInvokeImage(pImage, &generator, resources, false);
        generator.Restore();

        // 12. The cut-out pictures, placed from the top of the page at their own
        // resolution. One whose image cannot be made is left out.
        for (TImagePtr const& pCutout : cutouts) {
            CObjectPtr const pPicture = CreateImage(pCutout.get(), nullptr);
            if (!RUV::IsObjectAddress(pPicture.get())) {
                RUV_LOG_ERROR("Cut-out picture at {} {} could not be imported; it is left out.",
                              pCutout->GetXPosition(), pCutout->GetYPosition());
                continue;
            }
            resources.AddXObject(this, pPicture);
            double const w = 72.0 * pCutout->GetWidth() / Resolution(pCutout->GetXResolution(), dDefault);
            double const h = 72.0 * pCutout->GetHeight() / Resolution(pCutout->GetYResolution(), dDefault);
            double const x = 72.0 * pCutout->GetXPosition();
            double const y = dBoxHeight - 72.0 * pCutout->GetYPosition() - h;
            generator.Save();
            generator.CTM(CTransformMatrix(w, 0, 0, h, x, y));
            SetOCGnInvokeImage(pPicture, &generator, resources, false);
            generator.Restore();
        }
        cutouts.clear();

        // 13. The recognised text, invisible, over the unit square of the image.
        if (!parameters.m_bNoText && pOcr && pOcr->IsValid()) {
            generator.Save();
            generator.CTM(matrix);
            generator.TextRenderingMode(3);
            generator.TextMatrix(CTransformMatrix(1.0 / Wp, 0, 0, 1.0 / Hp, 0, 0));
            TIFF::COCRResult result;
            TIFF::COCRImageDescr page0;
            TIFF::COCRImageDescr content0;
            if (pOcr->Reset())
                (void)result.LoadFromXML(pOcr.get(), &page0, &content0, nullptr);
            RUV::CTransformMatrix ctm;
            generator.GetCTM(ctm);
            COcrTextGenerator text(this, false);
            text.GenerateText(generator, result, nPixelWidth, nPixelHeight, Wp, Hp, nullptr, &ctm, 0, 0);
            generator.Restore();
        }
        bEnded = generator.EndStream();
    }
    if (!bEnded)
        return false;

    // 14. The content, and the page appended.
    pContent->Reset();
    if (!page.AddContent(pContent.get()))
        return false;
    return CDocument::AddPage(page);
}

} // namespace PDF
