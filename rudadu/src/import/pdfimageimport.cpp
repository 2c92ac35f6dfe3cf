// The image importer's settings, its three entry points and the construction of one page:
// compression by kind, masks and soft masks, the page geometry, the content that paints
// the image and the append to the page tree.
#include <rudadu/import/pdfimageimport.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/system/ruvlibrary.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_warnSoftMaskRemoved = 0x0A178002u;
constexpr TPDFErrorCode c_warnJPXToJPEG = 0x0A178003u;
constexpr TPDFErrorCode c_warnImageUnreadable = 0x0A178006u;
constexpr TPDFErrorCode c_warnEncryptedPDFA = 0x0341860Du;
constexpr TPDFErrorCode c_warnDecodeErrors = 0x00418219u;
constexpr TPDFErrorCode c_errFatal = 0x8030FFFFu;
constexpr TPDFErrorCode c_errOpen = 0x80410101u;
constexpr TPDFErrorCode c_errNoPage = 0x80410401u;

// Samples are read and written in pieces of this size.
constexpr uint64_t c_nBufferSize = 8192;

void Report(RUV::IErrorContext* pContext, TPDFErrorCode code)
{
    RUV::IErrorContext::ReportError(pContext, new RUV::CError(code));
}

CObjectPtr Integer(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr Box(double a, double b, double c, double d)
{
    CObjectPtr const pBox(new CArrayObject());
    for (double const v : {a, b, c, d})
        pBox->Add(Real(v));
    return pBox;
}

// A length of the page or of the painted image as it goes to the file: whole millionths
// of a point, rounded down. Written to the writer's full precision, a length like
// 333.075867281 points may come back from the file a hair longer than its pixels at
// the image's resolution, and a renderer that sizes the page and the image by rounding
// up would add a row or column the image has not, and stretch the image over it.
double MicroPoints(double d)
{
    double const dMicro = std::floor(d * 1e6) / 1e6;
    return std::isfinite(dMicro) ? dMicro : d;
}

bool IsPositiveFinite(double d)
{
    return std::isfinite(d) && d > 0;
}

// Runs the body, turning what it throws into a report: a context error is reported as it
// is, anything else as the unknown fatal error. False when something was thrown.
template <class F>
bool Guarded(RUV::IErrorContext* pContext, F&& body)
{
    try {
        body();
        return true;
    } catch (RUV::CContextError* pError) {
        RUV_LOG_ERROR("CreatePageFromImage() has thrown an exception.");
        RUV::IErrorContext::ReportError(pContext, pError);
    } catch (...) {
        RUV_LOG_ERROR("CreatePageFromImage() has thrown a fatal exception.");
        Report(pContext, c_errFatal);
    }
    return false;
}

// The filter and its parameters chosen for one kind of data.
struct SFilter {
    std::string strName;
    CObjectPtr pParms;
    // Null for no filter.
    char const* Get() const { return strName.empty() ? nullptr : strName.c_str(); }
};

SFilter BitonalFilter(TPDFCompression e, int32_t nColumns)
{
    SFilter filter;
    if (e >= 0 && e <= 9 && CImage::m_szFilterName[e])
        filter.strName = CImage::m_szFilterName[e];
    if (e == eCompressionG31D || e == eCompressionG32D || e == eCompressionG4) {
        filter.pParms = new CDictionaryObject();
        filter.pParms->AddEntry("K", Integer(e == eCompressionG31D ? 0 : e == eCompressionG32D ? 2 : -1));
        filter.pParms->AddEntry("Columns", Integer(nColumns));
        if (e != eCompressionG4)
            filter.pParms->AddEntry("EndOfLine", CObjectPtr(new CBooleanObject(true)));
    }
    return filter;
}

// Continuous-tone data: JPEG and JPEG 2000 take 8-bit samples only, deeper or shallower
// ones go to Flate.
SFilter ContinuousFilter(TPDFCompression e, int32_t nQuality, int32_t nBits)
{
    SFilter filter;
    if ((e == eCompressionDCT || e == eCompressionJPX) && nBits != 8) {
        filter.strName = "FlateDecode";
        return filter;
    }
    if (e >= 0 && e <= 9 && CImage::m_szFilterName[e])
        filter.strName = CImage::m_szFilterName[e];
    if (e == eCompressionDCT || e == eCompressionJPX) {
        filter.pParms = new CDictionaryObject();
        filter.pParms->AddEntry("Quality", Integer(nQuality));
    }
    return filter;
}

// The colour space a transparency group of the page takes for the image's space: device
// and calibrated spaces as they are, Indexed through its base, Separation and DeviceN
// through their alternate, at most three looks; else calibrated sRGB.
CObjectPtr GroupColorSpace(CCreator& creator, CObjectPtr const& pColorSpace)
{
    PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(&creator, pColorSpace);
    for (int i = 0; i < 3 && pSpace; ++i) {
        int const iType = pSpace->GetType();
        if ((iType >= DOC::CColorSpace::eDeviceGray && iType <= DOC::CColorSpace::eCalRGB) ||
            iType == DOC::CColorSpace::eICCBased)
            return pSpace->GetObject();
        if (iType == DOC::CColorSpace::eIndexed)
            pSpace = pSpace->GetBase();
        else if (iType == DOC::CColorSpace::eSeparation || iType == DOC::CColorSpace::eDeviceN || iType == 12)
            pSpace = pSpace->GetAlternate();
        else
            break;
    }
    PDF::CColorSpace* const psRGB = creator.CreateCalsRGBSpace();
    return psRGB ? psRGB->GetObject() : CObjectPtr();
}

// A PDF/A-1 image loses its soft mask: an 8-bit gray or RGB image of the mask's size is
// composed onto white, (a c + 255 (255 - a)) / 255, and written with the filter; without
// one the filter the image already names is written again. False when the image was left
// as it is.
bool FlattenOntoWhite(CImage& image, CImage& soft, SFilter filter)
{
    if (image.GetWidth() != soft.GetWidth() || image.GetHeight() != soft.GetHeight() ||
        image.GetBitsPerComponent() != 8 || soft.GetBitsPerComponent() != 8)
        return false;
    PDF::CColorSpace* const pSpace = image.GetColorSpace();
    if (!pSpace || (pSpace->GetType() != DOC::CColorSpace::eDeviceGray &&
                    pSpace->GetType() != DOC::CColorSpace::eDeviceRGB))
        return false;
    int const nComponents = pSpace->GetType() == DOC::CColorSpace::eDeviceGray ? 1 : 3;
    int32_t const nWidth = image.GetWidth();
    int32_t const nHeight = image.GetHeight();
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    CByteStreamPtr const pColour(image.GetSamples());
    CByteStreamPtr const pAlpha(soft.GetSamples());
    if (!pColour.IsValid() || !pAlpha.IsValid())
        return false;
    pColour->Reset();
    pAlpha->Reset();
    if (filter.strName.empty()) {
        filter.strName = image.GetFilterName();
        if (!filter.strName.empty())
            filter.pParms = image->GetEntry("DecodeParms");
    }
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pColourIn(
        new RUV::CBufferedInputStream(pColour.get(), false, c_nBufferSize));
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pAlphaIn(
        new RUV::CBufferedInputStream(pAlpha.get(), false, c_nBufferSize));
    image->DeleteEntry("Decode");
    CByteStreamPtr pEncoder = image->GetEncodeFilter(filter.Get(), filter.pParms);
    if (!pEncoder.IsValid())
        return false;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pOut(new RUV::CBufferedOutputStream(pEncoder.get()));
        size_t const nRow = static_cast<size_t>(nWidth) * static_cast<size_t>(nComponents);
        std::vector<unsigned char> row(nRow);
        std::vector<unsigned char> alpha(static_cast<size_t>(nWidth));
        for (int32_t y = 0; y < nHeight; ++y) {
            uint64_t const nGot = pColourIn->Read(row.data(), nRow);
            uint64_t const nGotAlpha = pAlphaIn->Read(alpha.data(), alpha.size());
            // Rows the data lacks are painted white, as a transparent image would show.
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(nGot, nRow)), row.end(), 255);
            std::fill(alpha.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(nGotAlpha, alpha.size())),
                      alpha.end(), 255);
            for (int32_t x = 0; x < nWidth; ++x) {
                unsigned const a = alpha[static_cast<size_t>(x)];
                for (int c = 0; c < nComponents; ++c) {
                    unsigned char& v = row[static_cast<size_t>(x) * static_cast<size_t>(nComponents) + c];
                    if (a == 0)
                        v = 255;
                    else if (a != 255)
                        v = static_cast<unsigned char>((a * v + 65025u - 255u * a) / 255u);
                }
            }
            pOut->Write(row.data(), nRow);
        }
        pOut->Flush();
    }
    pEncoder = nullptr;
    return true;
}

// Restores the four margins when page construction returns.
class CMarginGuard {
public:
    explicit CMarginGuard(CImageImport& import)
        : m_import(import),
          m_aSaved{import.m_dLeftMargin, import.m_dBottomMargin, import.m_dRightMargin, import.m_dTopMargin}
    {
    }
    ~CMarginGuard()
    {
        m_import.m_dLeftMargin = m_aSaved[0];
        m_import.m_dBottomMargin = m_aSaved[1];
        m_import.m_dRightMargin = m_aSaved[2];
        m_import.m_dTopMargin = m_aSaved[3];
    }
    CMarginGuard(CMarginGuard const&) = delete;
    CMarginGuard& operator=(CMarginGuard const&) = delete;

private:
    CImageImport& m_import;
    double m_aSaved[4];
};

} // namespace

CImageImport::CImageImport(RUV::IErrorContext* pErrorContext)
    : CCreator(pErrorContext), m_strAlt("Imported image"), m_strLang("EN-US")
{
}

CImageImport::~CImageImport() = default;

RUV::IErrorContext* CImageImport::Context() const
{
    if (CFile* const pFile = GetFile())
        return pFile;
    return GetErrorContext();
}

void CImageImport::SetAlt(unsigned short const* szAlt)
{
    m_strAlt = CTextString(szAlt);
}

void CImageImport::SetLang(unsigned short const* szLang)
{
    m_strLang = CTextString(szLang);
}

void CImageImport::SetBitonalCompression(TPDFCompression e)
{
    bool const bPDFA = IsOpen() && GetCompliance().IsPDFA();
    if (e == eCompressionLZW)
        m_eBitonalCompression = bPDFA ? eCompressionFlate : e;
    else if (e == eCompressionNone || e == eCompressionFlate || e == eCompressionG31D || e == eCompressionG32D ||
             e == eCompressionG4 || e == eCompressionJBIG2)
        m_eBitonalCompression = e;
    else
        m_eBitonalCompression = eCompressionG4;
}

void CImageImport::SetIndexedCompression(TPDFCompression e)
{
    bool const bPDFA = IsOpen() && GetCompliance().IsPDFA();
    if (e == eCompressionLZW)
        m_eIndexedCompression = bPDFA ? eCompressionFlate : e;
    else if (e == eCompressionNone || e == eCompressionFlate)
        m_eIndexedCompression = e;
    else
        m_eIndexedCompression = eCompressionFlate;
}

void CImageImport::SetContinousCompression(TPDFCompression e)
{
    bool const bOpen = IsOpen();
    bool const bPDFA = bOpen && GetCompliance().IsPDFA();
    if (e == eCompressionLZW)
        m_eContinousCompression = bPDFA ? eCompressionFlate : e;
    else if (e == eCompressionJPX)
        m_eContinousCompression = bPDFA && GetCompliance().GetPDFAPart() == 1 ? eCompressionDCT : e;
    else if (e == eCompressionNone || e == eCompressionDCT || e == eCompressionFlate)
        m_eContinousCompression = e;
    else
        m_eContinousCompression = eCompressionDCT;
}

void CImageImport::GetPageSize(double* pWidth, double* pHeight) const
{
    if (pWidth)
        *pWidth = m_dPageWidth;
    if (pHeight)
        *pHeight = m_dPageHeight;
}

CObjectPtr CImageImport::CreatePageFromImage(CImage& image, TPDFOrientation eOrientation)
{
    if (!IsOpen() || !GetFile() || !GetPageTree() || !RUV::IsObjectAddress(image.get()))
        return CObjectPtr();
    CMarginGuard const margins(*this);
    return BuildPage(image, eOrientation);
}

CObjectPtr CImageImport::BuildPage(CImage& image, TPDFOrientation eOrientation)
{
    CFile* const pFile = GetFile();
    CCompliance const compliance = GetCompliance();
    bool const bPDFA = compliance.IsPDFA();
    bool const bPDFA1 = bPDFA && compliance.GetPDFAPart() == 1;
    bool const bLevelA = bPDFA && compliance.GetConformanceLevel() == CCompliance::eLevelA;

    // 1. Palette images spread to their base when asked.
    if (m_bExpandToBytes) {
        PDF::CColorSpace* const pSpace = image.GetColorSpace();
        if (pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed)
            image.ConvertToBaseColorSpace();
    }

    // 2. What PDF/A forbids.
    if (bPDFA) {
        if (m_eBitonalCompression == eCompressionLZW)
            m_eBitonalCompression = eCompressionFlate;
        if (m_eIndexedCompression == eCompressionLZW)
            m_eIndexedCompression = eCompressionFlate;
        if (m_eContinousCompression == eCompressionLZW)
            m_eContinousCompression = eCompressionFlate;
        if (bPDFA1 && m_eContinousCompression == eCompressionJPX) {
            m_eContinousCompression = eCompressionDCT;
            Report(Context(), c_warnJPXToJPEG);
        }
        if (pFile->GetHandler())
            Report(Context(), c_warnEncryptedPDFA);
    }

    // 3. Colour.
    ApplyColorSpace(image);

    // 4. The page, appended only when complete.
    CObjectPtr pPage = GetPageTree()->CreatePage();
    if (!RUV::IsObjectAddress(pPage.get()))
        return CObjectPtr();

    // 5 and 6. The image's filter.
    int32_t const nWidth = image.GetWidth();
    PDF::CColorSpace* const pSpace = image.GetColorSpace();
    bool const bIndexed = pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed;
    SFilter chosen;
    if (image.IsBitonal() && !(bIndexed && m_bExpandToBytes))
        chosen = BitonalFilter(m_eBitonalCompression, nWidth);
    else if (bIndexed && !m_bExpandToBytes)
        chosen.strName = m_eIndexedCompression >= 0 && m_eIndexedCompression <= 9 &&
                                 CImage::m_szFilterName[m_eIndexedCompression]
                             ? CImage::m_szFilterName[m_eIndexedCompression]
                             : "";
    else
        chosen = ContinuousFilter(m_eContinousCompression, m_iQuality, image.GetBitsPerComponent());

    // 7. A stencil mask takes the bitonal filter.
    CObjectPtr const pMask = image.GetMask();
    if (pMask->IsStream()) {
        CImage mask(pMask);
        SFilter const filter = BitonalFilter(m_eBitonalCompression, nWidth);
        mask.SetSamples(mask.GetSamples(), filter.Get(), filter.pParms);
    }

    // 8. The soft mask.
    bool bFlattened = false;
    CImage soft = image.GetSMask();
    if (RUV::IsObjectAddress(soft.get()) && soft->IsStream()) {
        if (bPDFA1) {
            Report(Context(), c_warnSoftMaskRemoved);
            image.SetSMask(CObjectPtr());
            bFlattened = FlattenOntoWhite(image, soft, chosen);
        } else {
            SFilter const filter = ContinuousFilter(m_eContinousCompression, m_iQuality, soft.GetBitsPerComponent());
            if (filter.strName == "FlateDecode")
                soft.SetFlateSamples(soft.GetSamples());
            else
                soft.SetSamples(soft.GetSamples(), filter.Get(), filter.pParms);
            if (bPDFA) {
                if (!IsOutputIntentDetermined())
                    DetermineOutputIntent();
                if (GetOutputIntentKind() == eOutputIntentNone) {
                    CObjectPtr const pGroup(new CDictionaryObject());
                    pGroup->AddEntry("S", Name("Transparency"));
                    CObjectPtr const pCS = GroupColorSpace(*this, image->GetEntry("ColorSpace"));
                    if (RUV::IsObjectAddress(pCS.get()))
                        pGroup->AddEntry("CS", pCS);
                    pPage->AddEntry("Group", pGroup);
                }
            }
        }
    }

    // 9. The image data: kept when its filter already is the chosen one (or Flate data
    // meets a JPEG choice, which would only lose quality), else encoded anew.
    if (!bFlattened) {
        std::string const present = image.GetFilterName();
        bool const bKeep = !chosen.strName.empty() && !present.empty() &&
                           (present == chosen.strName || (chosen.strName == "DCTDecode" && present == "FlateDecode"));
        if (!bKeep && chosen.strName == "FlateDecode")
            image.SetFlateSamples(image.GetSamples());
        else if (!bKeep)
            image.SetSamples(image.GetSamples(), chosen.Get(), chosen.pParms);
    }

    // 10. Geometry.
    double dXDPI = image.GetXDPI();
    double dYDPI = image.GetYDPI();
    // A resolution of 0 (JFIF density 0), below 0 or not finite would give an endless page.
    double const dDefault = IsPositiveFinite(m_dDefaultResolution) ? m_dDefaultResolution : 96.0;
    if (!IsPositiveFinite(dXDPI))
        dXDPI = dDefault;
    if (!IsPositiveFinite(dYDPI))
        dYDPI = dDefault;
    double w = image.GetWidth() * 72.0 / dXDPI;
    double h = image.GetHeight() * 72.0 / dYDPI;
    bool bMirrorH = false;
    bool bMirrorV = false;
    bool bTranspose = false;
    switch (eOrientation) {
    case 2: bMirrorH = true; break;
    case 3: bMirrorH = bMirrorV = true; break;
    case 4: bMirrorV = true; break;
    case 5: bMirrorH = bMirrorV = bTranspose = true; break;
    case 6: bMirrorH = bTranspose = true; break;
    case 7: bTranspose = true; break;
    case 8: bMirrorV = bTranspose = true; break;
    default: break;
    }
    if (!m_bFitPageToImage && bTranspose)
        std::swap(m_dPageWidth, m_dPageHeight);
    if (m_bOrientPageToImage &&
        ((w > h && m_dPageHeight > m_dPageWidth) || (w <= h && m_dPageWidth > m_dPageHeight)))
        std::swap(m_dPageWidth, m_dPageHeight);
    if (m_bScaleImageToPage) {
        double const s = std::min((m_dPageWidth - m_dLeftMargin - m_dRightMargin) / w,
                                  (m_dPageHeight - m_dBottomMargin - m_dTopMargin) / h);
        w *= s;
        h *= s;
    }
    if (w + m_dLeftMargin + m_dRightMargin > c_dMaxPageSide || h + m_dBottomMargin + m_dTopMargin > c_dMaxPageSide) {
        double const s = std::min((c_dMaxPageSide - m_dLeftMargin - m_dRightMargin) / w,
                                  (c_dMaxPageSide - m_dBottomMargin - m_dTopMargin) / h);
        w *= s;
        h *= s;
    }
    w = MicroPoints(w);
    h = MicroPoints(h);
    if (m_bFitPageToImage) {
        m_dPageWidth = w + m_dLeftMargin + m_dRightMargin;
        m_dPageHeight = h + m_dBottomMargin + m_dTopMargin;
    }
    if (m_dPageWidth < c_dMinPageSide) {
        m_dPageWidth = c_dMinPageSide;
        m_dLeftMargin = m_dRightMargin = (c_dMinPageSide - w) / 2;
    }
    if (m_dPageHeight < c_dMinPageSide) {
        m_dPageHeight = c_dMinPageSide;
        m_dBottomMargin = m_dTopMargin = (c_dMinPageSide - h) / 2;
    }
    // The box and the centring see the page at the precision it is written with, so
    // that an image filling the page is placed at the page's corner exactly.
    m_dPageWidth = MicroPoints(m_dPageWidth);
    m_dPageHeight = MicroPoints(m_dPageHeight);
    double a = w, b = 0, c = 0, d = h, e = m_dLeftMargin, f = m_dBottomMargin;
    if (m_bCenterImage) {
        e += (m_dPageWidth - m_dLeftMargin - m_dRightMargin - w) / 2;
        f += (m_dPageHeight - m_dBottomMargin - m_dTopMargin - h) / 2;
    }
    if (bMirrorH) {
        a = -w;
        e += w;
    }
    if (bMirrorV) {
        d = -h;
        f += h;
    }
    if (bTranspose) {
        std::swap(a, b);
        std::swap(c, d);
        std::swap(e, f);
    }
    CTransformMatrix const matrix(a, b, c, d, e, f);
    if (bTranspose)
        pPage->AddEntry("MediaBox", Box(0, 0, m_dPageHeight, m_dPageWidth));
    else
        pPage->AddEntry("MediaBox", Box(0, 0, m_dPageWidth, m_dPageHeight));
    if (m_aCropBox[0] != 0 || m_aCropBox[1] != 0 || m_aCropBox[2] != 0 || m_aCropBox[3] != 0) {
        if (bTranspose)
            pPage->AddEntry("CropBox", Box(m_aCropBox[1], m_aCropBox[0], m_aCropBox[3], m_aCropBox[2]));
        else
            pPage->AddEntry("CropBox", Box(m_aCropBox[0], m_aCropBox[1], m_aCropBox[2], m_aCropBox[3]));
    }

    // 11. The image goes to the file and leaves memory before the content is written.
    bool bStored = false;
    if (!Guarded(Context(), [&] { bStored = image->Store(true); }) || !bStored)
        return CObjectPtr();
    image->Unload();

    // 12 and 13. The content.
    CObjectPtr const pResources(new CDictionaryObject());
    pPage->AddEntry("Resources", pResources);
    CObjectPtr const pContents = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    pPage->AddEntry("Contents", pContents);
    bool bEnded = false;
    {
        // A few operators: the compressor is told the content is short, so that it does
        // not clear a state sized for large data at every page.
        CByteStreamPtr const pData = pContents->GetEncodeFilter(nullptr, CObjectPtr());
        CObjectPtr pParms;
        CByteStreamPtr pEncoder =
            CFilter::CreateEncodeFilter(pData.get(), "FlateDecode", pContents, pParms, -1, RUV::CFlateEncodeFilter::kShortData);
        if (pEncoder.IsValid())
            pContents->AddEntry("Filter", CObjectPtr(new CNameObject("FlateDecode")));
        else
            pEncoder = pData;
        CContentGeneratorEx generator(this, pResources, pEncoder.get());
        if (bLevelA) {
            CObjectPtr const pProperties(new CDictionaryObject());
            pProperties->AddEntry("MCID", Integer(0));
            generator.BeginMarkedContent("Figure", pProperties);
        }
        generator.Save();
        generator.CTM(matrix);
        generator.InvokeXObject(image);
        generator.Restore();
        if (bLevelA)
            generator.EndMarkedContent();
        bEnded = generator.EndStream();
    }
    if (!bEnded)
        return CObjectPtr();

    // 14. Structure, then the append.
    if (bLevelA)
        TagPage(pPage, matrix);
    if (GetPageTree()->AddPage(pPage, -1) == 0)
        return CObjectPtr();
    return pPage;
}

bool CImageImport::CreatePageFromImage(CCodec* pCodec)
{
    if (!RUV::IsObjectAddress(pCodec)) {
        Report(Context(), c_warnImageUnreadable);
        return false;
    }
    if (!IsOpen() || !GetFile() || !GetPageTree())
        return false;
    m_bDecompress = pCodec->GetDecompress();
    CImage image(GetFile()->CreateObject(0, 0, eObjStmCategoryNone));
    bool bRead = false;
    // Group 4 data that encoding its rows again would write unchanged is kept as it is:
    // the same image data without decoding and encoding the page.
    bool const bKeepGroup4 = m_eBitonalCompression == eCompressionG4;
    if (RUV::IsObjectAddress(image.get()) && !Guarded(Context(), [&] {
            bRead = bKeepGroup4 ? image.ReadKeepingGroup4(pCodec) : image.Read(pCodec);
        }))
        return false;
    if (!bRead) {
        CObjectPtr pPage = GetPageTree()->CreatePage();
        if (RUV::IsObjectAddress(pPage.get())) {
            pPage->AddEntry("MediaBox", Box(0, 0, 600, 800));
            pPage->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
            GetPageTree()->AddPage(pPage, -1);
        }
        Report(Context(), c_warnImageUnreadable);
        return false;
    }
    ApplyEmbeddedProfile(image, *pCodec);
    bool bResult = RUV::IsObjectAddress(CreatePageFromImage(image, pCodec->m_eOrientation).get());
    if (pCodec->m_bDecodeErrors && m_bStrictDecoding) {
        Report(Context(), c_warnDecodeErrors);
        bResult = false;
    }
    return bResult;
}

bool CImageImport::CreatePageFromImage(RUV::IBasicStream<unsigned char>* pStream, int nFirstPage, int nLastPage)
{
    if (!RUV::IsObjectAddress(pStream)) {
        Report(Context(), c_errOpen);
        return false;
    }
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(new RUV::CBufferedInputStream(pStream, false, c_nBufferSize));
    std::unique_ptr<CCodec> const pCodec(CCodec::CreateCodec(Context(), pInput.get()));
    if (!pCodec) {
        Report(Context(), c_errOpen);
        return false;
    }
    pCodec->m_dDefaultResolution = m_dDefaultResolution;
    pCodec->SetDecompress(m_bDecompress);
    pCodec->m_bExpandToBytes = m_bExpandToBytes;
    if (!pCodec->Open(pInput.get())) {
        Report(Context(), c_errOpen);
        return false;
    }
    int const n = pCodec->GetPageCount();
    if (nFirstPage < 1 || nFirstPage > n)
        nFirstPage = 1;
    if (nLastPage < 1 || nLastPage > n)
        nLastPage = n;
    bool bResult = true;
    for (int p = nFirstPage; p <= nLastPage; ++p) {
        if (pCodec->SetPage(p)) {
            bResult = CreatePageFromImage(pCodec.get()) && bResult;
        } else {
            Report(Context(), c_errNoPage);
            bResult = false;
        }
    }
    pCodec->Close();
    return bResult;
}

bool CImageImport::Close()
{
    m_pRGBColorSpace = nullptr;
    m_pCMYKColorSpace = nullptr;
    m_pGrayColorSpace = nullptr;
    if (!IsOpen())
        return true;
    if (CMetadata* const pMetadata = GetMetadata()) {
        if (pMetadata->GetCreator(nullptr, 0) == 0) {
            RUV::CLibrary* const pLibrary = RUV::CLibrary::GetInstance();
            if (pLibrary)
                pMetadata->SetCreator(pLibrary->GetProducer(), CMetadata::eSetDefault);
        }
        pMetadata->m_bCompleteCreationDate = true;
    }
    return CCreator::Close();
}

} // namespace PDF
