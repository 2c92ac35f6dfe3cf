// Image-to-PDF conversion at the C API: the Auto, ShrinkToPage, ShrinkToFit and
// ShrinkToPortrait mappings that decide each page's geometry; the image options that
// choose the importer's compressions from the image data; the Default and Archive
// profiles; and the converter's two actions, which turn every page of one image document
// or of a list of them into a page of a new PDF document in the caller's stream and
// return it opened. Logger "c_api".
#include "vorlex_image2pdf_c.h"

#include "frame/capi_containers.h"
#include "frame/capi_export_helpers.h"
#include "frame/capi_guard.h"
#include "frame/capi_usage.h"
#include "action/vorlex_actions_c.h"
#include "document/vorlex_c_impl.h"
#include "optimization/vorlex_optimizer_c.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/image/pdfcodec.h>
#include <rudadu/import/pdfimageimport.h>
#include <rudadu/syntax/pdfcompliance.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

// ---------------------------------------------------------------------------
// The equality slots of the family: objects of other classes are never equal.

bool CApiObject::OnEquals(TVorlexImage2Pdf_Auto*)
{
    return false;
}

// The type of the argument picks the overload. A class becomes comparable with its own kind by
// overriding the slot for its own pointer type, as the image options do further down; for the
// other kinds the answer stays false.
bool CApiObject::OnEquals(TVorlexImage2Pdf_ShrinkToPage*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage2Pdf_ShrinkToFit*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage2Pdf_ShrinkToPortrait*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage2Pdf_ImageOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage2Pdf_Converter*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage2PdfProfiles_Default*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage2PdfProfiles_Archive*)
{
    return false;
}

namespace {

// Millimetres as the C API converts them.
double Mm(double d)
{
    return VorlexGeomUnits_Length_CreateFrom_mm(d);
}

// CRC-32 over values fed in order: 32-bit values and bools as 4 bytes, doubles as 8.
class CHashFeed {
public:
    // BeginHash has to come before the first value, so it sits in the constructor. The feeding
    // methods return the object itself, which lets a hash be written as one chain ending in Value.
    CHashFeed() { m_crc.BeginHash(); }
    CHashFeed& Int(int32_t v)
    {
        m_crc.ContinueHash(&v, sizeof v);
        return *this;
    }
    CHashFeed& Bool(bool b) { return Int(b ? 1 : 0); }
    // Hashes the bytes of the number, not its value. Two doubles that compare equal but differ in
    // their bits would hash apart; 0.0 and -0.0 are such a pair, which is why SetMargin normalises
    // zeros before it stores them.
    CHashFeed& Double(double d)
    {
        m_crc.ContinueHash(&d, sizeof d);
        return *this;
    }
    // The count is in 16-bit units, so a text of five units feeds 10 bytes. An empty text feeds
    // nothing and its pointer is not read.
    CHashFeed& Units(unsigned short const* p, uint64_t n)
    {
        if (n != 0)
            m_crc.ContinueHash(p, n * sizeof *p);
        return *this;
    }
    int32_t Value() { return static_cast<int32_t>(m_crc.GetValue()); }

private:
    RUV::CHashCRC32 m_crc;
};

// -0.0 is kept as 0.0: it compares equal to 0.0, so it must hash as 0.0 too.
double Positive0(double d)
{
    // The comparison is true for both zeros and the literal replaces either of them. Other values
    // pass through unchanged.
    return d == 0.0 ? 0.0 : d;
}

double RoundPoints(double d)
{
    // std::round rounds half away from zero.
    return std::round(d);
}

// The layout the mappings always write, with the page, border and fit decided. Fixed
// pages and their borders are whole points; a page sized to its image keeps the exact
// lengths, since the image is drawn at its exact size and a rounded page would crop it
// or leave a sliver beside it (and a render at the image's resolution would no longer
// meet its pixels).
void WriteLayout(PDF::CImageImport& importer, double dWidth, double dHeight, TVorlexGeomUnits_Margin const& m,
                 bool bFit, bool bExact = false)
{
    // One rule serves all six lengths, so page and margins are either all rounded or all exact.
    // Callers decide bFit from the unrounded lengths before they come here.
    auto const length = [bExact](double d) { return bExact ? d : RoundPoints(d); };
    importer.m_dPageWidth = length(dWidth);
    importer.m_dPageHeight = length(dHeight);
    importer.m_dLeftMargin = length(m.dLeft);
    importer.m_dBottomMargin = length(m.dBottom);
    importer.m_dRightMargin = length(m.dRight);
    importer.m_dTopMargin = length(m.dTop);
    // One importer serves all pages of a conversion. Each layout field is therefore written for
    // each page, so that nothing decided for one image carries over to the next.
    importer.m_bScaleImageToPage = bFit;
    importer.m_bFitPageToImage = false;
    importer.m_bCenterImage = true;
    importer.m_bOrientPageToImage = false;
}

// Whether the margins leave room on a page of that size.
bool LeavesRoom(double dWidth, double dHeight, TVorlexGeomUnits_Margin const& m)
{
    // The comparison is strict: margins that use up a side completely leave no room. On a page 300
    // points high, top and bottom margins of 150 each give 0 and the answer is false.
    return dWidth - m.dLeft - m.dRight > 0 && dHeight - m.dBottom - m.dTop > 0;
}

// The routine of ShrinkToPage (turning allowed, never forced) and ShrinkToFit (never
// turned, forced by forceFit).
void ImageMappingApplyPage(PDF::CImageImport& importer, TVorlexGeomUnits_Size const& size,
                           TVorlexGeomUnits_Margin const& m, TVorlexGeomUnits_Size const& page, bool bTurn, bool bForce)
{
    // The size a page would need to show the image at its exact size with its margins. All
    // decisions below compare this size with the page, not the bare image.
    double const cw = size.dWidth + m.dLeft + m.dRight;
    double const ch = size.dHeight + m.dBottom + m.dTop;
    double W = page.dWidth;
    double H = page.dHeight;
    if (bTurn) {
        // A square page counts as portrait. The page is turned only when the content is too long
        // for the page's short side and is itself longer in that direction. An image of 700 by 400
        // points on A4 with 20 mm margins needs 813.4 by 513.4; the page turns to 841.89 by 595.28
        // and the image fits without shrinking.
        bool const bPortrait = W / H <= 1;
        bool const bTurnIt = bPortrait ? (cw > W && cw > ch) : (ch > H && ch > cw);
        // A turned page the margins leave no room on is not used.
        if (bTurnIt && LeavesRoom(H, W, m))
            std::swap(W, H);
    }
    // W and H are the sides after a possible turn, so the test has to follow the swap. With the
    // sides as they were before, a turned page would still ask for shrinking where the image
    // already fits.
    WriteLayout(importer, W, H, m, cw > W || ch > H || bForce);
}

} // namespace

// Each row holds the short side first and then the long one, in points. The constructor of the
// mappings takes row 1 as its default page, and Auto compares images with all five, so the order
// of the rows matters.
TStandardPageSize const g_aPageSizes[5] = {
    {Mm(297), Mm(420)}, // A3
    {Mm(210), Mm(297)}, // A4
    {Mm(148), Mm(210)}, // A5
    {612, 792},         // Letter
    {612, 1008},        // Legal
};

// ---------------------------------------------------------------------------
// Image mappings

TVorlexImage2Pdf_ImageMapping::TVorlexImage2Pdf_ImageMapping()
{
    // The defaults, A4 upright with 20 mm on each side, satisfy ValuesAreValid, so a new mapping
    // can be set into image options as it is.
    m_pageSize.dWidth = g_aPageSizes[1].dShort;
    m_pageSize.dHeight = g_aPageSizes[1].dLong;
    double const dMargin = Mm(20);
    m_pageMargin.dLeft = dMargin;
    m_pageMargin.dBottom = dMargin;
    m_pageMargin.dRight = dMargin;
    m_pageMargin.dTop = dMargin;
}

TVorlexImage2Pdf_ImageMapping::~TVorlexImage2Pdf_ImageMapping()
{
    Close();
}

// Feeds the same seven values that MappingEquals compares, so equal mappings get equal hashes. A
// value added to one of the two methods has to be added to the other.
int32_t TVorlexImage2Pdf_ImageMapping::GetHashCode()
{
    return CHashFeed()
        .Double(m_pageSize.dWidth)
        .Double(m_pageSize.dHeight)
        .Double(m_pageMargin.dBottom)
        .Double(m_pageMargin.dLeft)
        .Double(m_pageMargin.dRight)
        .Double(m_pageMargin.dTop)
        .Bool(m_bForceFit)
        .Value();
}

// Compares exactly, without a tolerance. The kind of mapping is not looked at here, so a caller
// must already know that both objects are of the same class.
bool TVorlexImage2Pdf_ImageMapping::MappingEquals(TVorlexImage2Pdf_ImageMapping const& o) const
{
    return m_pageSize.dWidth == o.m_pageSize.dWidth && m_pageSize.dHeight == o.m_pageSize.dHeight &&
           m_pageMargin.dLeft == o.m_pageMargin.dLeft && m_pageMargin.dBottom == o.m_pageMargin.dBottom &&
           m_pageMargin.dRight == o.m_pageMargin.dRight && m_pageMargin.dTop == o.m_pageMargin.dTop &&
           m_bForceFit == o.m_bForceFit;
}

bool TVorlexImage2Pdf_ImageMapping::ValuesAreValid(RUV::CLastErrorSetter& setter) const
{
    // Written so that a NaN fails too.
    if (!(m_pageMargin.dTop + m_pageMargin.dBottom < m_pageSize.dHeight)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument,
                    "The page margins top and bottom must not exceed the page's height.");
        return false;
    }
    if (!(m_pageMargin.dLeft + m_pageMargin.dRight < m_pageSize.dWidth)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument,
                    "The page margins left and right must not exceed the page's width.");
        return false;
    }
    return true;
}

// Sizes the page to the image plus margins and uses m_pageSize as an upper limit only. An image of
// 300 by 200 points with the default margins gets a page of about 413.4 by 313.4 points.
void TVorlexImage2Pdf_Auto::ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const&,
                                      TVorlexGeomUnits_Resolution const* pResolution,
                                      TVorlexGeomUnits_Size const& size) const
{
    double const w = size.dWidth;
    double const h = size.dHeight;
    bool bStandard = false;
    // Only an image with a known resolution of at least 120 DPI on both axes can count as a
    // scanned standard page. The pointer is null when the file gave no usable resolution, so it is
    // tested first.
    if (pResolution && pResolution->dXDpi >= 120 && pResolution->dYDpi >= 120) {
        // Short and long side are compared separately from the orientation, so a scan lying on its
        // side matches as well. At 200 DPI, 1654 by 2339 pixels are 595.4 by 842.0 points, well
        // within the 5 percent allowed around A4.
        double const s = std::min(w, h);
        double const l = std::max(w, h);
        for (TStandardPageSize const& entry : g_aPageSizes) {
            if (std::fabs(entry.dShort - s) < 0.05 * entry.dShort && std::fabs(entry.dLong - l) < 0.05 * entry.dLong) {
                bStandard = true;
                break;
            }
        }
    }
    TVorlexGeomUnits_Margin m = m_pageMargin;
    // A scan of a whole page gets no margins; otherwise its page would grow beyond the paper size
    // that was scanned.
    if (bStandard)
        m = TVorlexGeomUnits_Margin{0, 0, 0, 0};
    double cw = w + m.dLeft + m.dRight;
    double ch = h + m.dBottom + m.dTop;
    double W = m_pageSize.dWidth;
    double H = m_pageSize.dHeight;
    // Landscape content gets a landscape maximum, unless the margins leave no room on it.
    if (cw > ch && LeavesRoom(H, W, m))
        std::swap(W, H);
    bool bFit = false;
    if (cw > W || ch > H) {
        // The smaller factor makes both sides fit. For 1200 by 600 points and the defaults, the
        // limit is turned to 841.89 by 595.28; the factors are 0.803 for the height and 0.607 for
        // the width, and the page becomes about 841.89 by 477.64. A side of length 0 takes the
        // factor 1 to avoid dividing by it.
        double const kHeight = h > 0 ? (H - m.dBottom - m.dTop) / h : 1;
        double const kWidth = w > 0 ? (W - m.dLeft - m.dRight) / w : 1;
        double const k = std::min(kHeight, kWidth);
        cw = w * k + m.dLeft + m.dRight;
        ch = h * k + m.dBottom + m.dTop;
        bFit = true;
    }
    // Passes the exact lengths on, because this page is made to measure for its image.
    WriteLayout(importer, cw, ch, m, bFit, true);
}

void TVorlexImage2Pdf_ShrinkToPage::ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const&,
                                              TVorlexGeomUnits_Resolution const*,
                                              TVorlexGeomUnits_Size const& size) const
{
    ImageMappingApplyPage(importer, size, m_pageMargin, m_pageSize, true, false);
}

void TVorlexImage2Pdf_ShrinkToFit::ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const&,
                                             TVorlexGeomUnits_Resolution const*,
                                             TVorlexGeomUnits_Size const& size) const
{
    ImageMappingApplyPage(importer, size, m_pageMargin, m_pageSize, false, m_bForceFit);
}

// Turns the page only for content that is wider than high; tall content never causes a turn. On an
// upright page this gives the same result as ShrinkToPage.
void TVorlexImage2Pdf_ShrinkToPortrait::ApplyPage(PDF::CImageImport& importer, TVorlexGeomInt_Size const&,
                                                  TVorlexGeomUnits_Resolution const*,
                                                  TVorlexGeomUnits_Size const& size) const
{
    TVorlexGeomUnits_Margin const& m = m_pageMargin;
    double const cw = size.dWidth + m.dLeft + m.dRight;
    double const ch = size.dHeight + m.dBottom + m.dTop;
    double W = m_pageSize.dWidth;
    double H = m_pageSize.dHeight;
    // For this image only; a turned page the margins leave no room on is not used.
    if (cw > W && cw > ch && LeavesRoom(H, W, m))
        std::swap(W, H);
    WriteLayout(importer, W, H, m, cw > W || ch > H);
}

// ---------------------------------------------------------------------------
// Image options

TVorlexImage2Pdf_ImageOptions::TVorlexImage2Pdf_ImageOptions() : m_pMapping(new TVorlexImage2Pdf_ShrinkToFit()) {}

// Close is called here because a virtual call from a base destructor no longer reaches this class.
// DoClose has to run while the members of this class still exist.
TVorlexImage2Pdf_ImageOptions::~TVorlexImage2Pdf_ImageOptions()
{
    Close();
}

bool TVorlexImage2Pdf_ImageOptions::DoClose()
{
    m_pMapping = nullptr;
    return true;
}

// After DoClose the mapping is null, and the hash is then taken over 0 instead.
int32_t TVorlexImage2Pdf_ImageOptions::GetHashCode()
{
    return CHashFeed().Int(m_pMapping ? m_pMapping->GetHashCode() : 0).Value();
}

// The same mapping object, or none on both sides, is equal at once. Otherwise both must be present
// and equal by value, so two options with separate but identical mappings compare equal.
bool TVorlexImage2Pdf_ImageOptions::OnEquals(TVorlexImage2Pdf_ImageOptions* pOther)
{
    TVorlexImage2Pdf_ImageMapping* const pA = m_pMapping.get();
    TVorlexImage2Pdf_ImageMapping* const pB = pOther->m_pMapping.get();
    return pA == pB || (pA && pB && pA->Equals(pB));
}

namespace {

// A resolution the file does not give, or one that cannot size the image (0, negative,
// not finite), counts as unknown: 96 DPI, and the resolution is missing.
bool KnownDpi(double d)
{
    return std::isfinite(d) && d > 0;
}

} // namespace

// Sets the importer up for the codec's current page: first the compressions, then the resolution,
// then the geometry through the mapping. It reads the compliance from the importer, so
// InitializeConverter must have run before, and the codec must already stand on the right page.
void TVorlexImage2Pdf_ImageOptions::ApplyPage(PDF::CImageImport& importer, PDF::CCodec& codec) const
{
    int32_t const iCompliance = importer.GetCompliance().GetCompliance();
    // Written anew for each page, so that a choice made for an earlier page, such as JPX, does not
    // stay in force for an image stored differently.
    importer.SetIndexedCompression(eCompressionFlate);
    importer.SetBitonalCompression(eCompressionG4);
    importer.SetContinousCompression(eCompressionDCT);
    switch (codec.GetCompression()) {
    case eCompressionNone:
    case eCompressionLZW:
        // A source stored without loss keeps that property: its continuous-tone images go to Flate
        // instead of the lossy DCT set above.
        importer.SetContinousCompression(eCompressionFlate);
        break;
    case eCompressionJBIG2:
        // Below this compliance the importer keeps G4, and the codec is told to hand out
        // decompressed data instead of its JBIG2 data. The JPX case works the same way with its
        // own limit and falls back to DCT.
        if (iCompliance >= 0x1400)
            importer.SetBitonalCompression(eCompressionJBIG2);
        else
            codec.SetDecompress(true);
        break;
    case eCompressionJPX:
        if (iCompliance >= 0x1500)
            importer.SetContinousCompression(eCompressionJPX);
        else
            codec.SetDecompress(true);
        break;
    default:
        break;
    }

    // One unusable axis is enough to mark the resolution as missing, even if the other is good.
    // The replacement is written into the codec, so the divisions below read a positive number:
    // 960 pixels without a resolution become 960 * 72 / 96 = 720 points.
    bool bMissing = false;
    if (!KnownDpi(codec.GetXDPI())) {
        codec.SetXDPI(96);
        bMissing = true;
    }
    if (!KnownDpi(codec.GetYDPI())) {
        codec.SetYDPI(96);
        bMissing = true;
    }
    TVorlexGeomInt_Size pixels{codec.GetWidth(), codec.GetHeight()};
    TVorlexGeomUnits_Resolution resolution{codec.GetXDPI(), codec.GetYDPI()};
    // In these orientations the image is shown turned by a quarter, so its sides change places and
    // each resolution must go with its side. An image of 3000 by 2000 pixels at 300 by 150 DPI is
    // handled as 2000 by 3000 at 150 by 300, which is 960 by 720 points.
    if (codec.m_eOrientation >= 5 && codec.m_eOrientation <= 8) {
        std::swap(pixels.iWidth, pixels.iHeight);
        std::swap(resolution.dXDpi, resolution.dYDpi);
    }
    TVorlexGeomUnits_Size const size{pixels.iWidth * 72.0 / resolution.dXDpi, pixels.iHeight * 72.0 / resolution.dYDpi};
    // The size is computed with the 96 DPI replacement, but the mapping gets a null resolution in
    // that case. Auto then does not take the image for a scanned standard page on the strength of
    // an assumed value.
    m_pMapping->ApplyPage(importer, pixels, bMissing ? nullptr : &resolution, size);
}

// ---------------------------------------------------------------------------
// Profiles

TVorlexImage2PdfProfiles_Profile::TVorlexImage2PdfProfiles_Profile(int32_t iConformance)
    : m_pImageOptions(new TVorlexImage2Pdf_ImageOptions()), m_iConformance(iConformance)
{
}

TVorlexImage2PdfProfiles_Profile::~TVorlexImage2PdfProfiles_Profile()
{
    Close();
}

bool TVorlexImage2PdfProfiles_Profile::DoClose()
{
    m_pImageOptions = nullptr;
    return true;
}

// Covers the image options only. The derived profiles add the conformance and their own values on
// top, while BaseEquals already compares the conformance itself.
int32_t TVorlexImage2PdfProfiles_Profile::GetHashCode()
{
    return CHashFeed().Int(m_pImageOptions ? m_pImageOptions->GetHashCode() : 0).Value();
}

bool TVorlexImage2PdfProfiles_Profile::BaseEquals(TVorlexImage2PdfProfiles_Profile const& other) const
{
    TVorlexImage2Pdf_ImageOptions* const pA = m_pImageOptions.get();
    TVorlexImage2Pdf_ImageOptions* const pB = other.m_pImageOptions.get();
    return (pA == pB || (pA && pB && pA->Equals(pB))) && m_iConformance == other.m_iConformance;
}

// Runs before the output is created, so a refused mapping leaves the caller's stream without a
// document. It also puts the compliance on the importer, which the choice of compressions and the
// checks of each page read later.
bool TVorlexImage2PdfProfiles_Profile::InitializeConverter(RUV::CLastErrorSetter& setter,
                                                           PDF::CImageImport& importer) const
{
    // The mapping may have been changed since it was set into the options: margins that
    // leave no room on the page never reach the importer.
    if (!m_pImageOptions->m_pMapping->ValuesAreValid(setter))
        return false;
    importer.SetCompliance(static_cast<TPDFCompliance>(m_iConformance));
    importer.m_iQuality = GetQuality();
    return true;
}

// Called for each new codec before it is opened. A default resolution of -1 is one that KnownDpi
// rejects, so an image for which the codec falls back on it is treated as having no resolution.
void TVorlexImage2PdfProfiles_Profile::SetCodecDefault(PDF::CCodec& codec) const
{
    codec.SetDecompress(false);
    codec.m_dDefaultResolution = -1;
}

bool TVorlexImage2PdfProfiles_Profile::ApplyPage(RUV::CLastErrorSetter&, PDF::CImageImport& importer,
                                                 PDF::CCodec& codec, int) const
{
    m_pImageOptions->ApplyPage(importer, codec);
    return true;
}

int32_t TVorlexImage2PdfProfiles_Default::GetHashCode()
{
    return CHashFeed().Int(TVorlexImage2PdfProfiles_Profile::GetHashCode()).Int(m_iConformance).Value();
}

// The alternate text list exists from the start and is empty. A caller can therefore fetch it and
// add entries without setting a list first, and OnIsValid finds a handle to check.
TVorlexImage2PdfProfiles_Archive::TVorlexImage2PdfProfiles_Archive()
    : TVorlexImage2PdfProfiles_Profile(0x1701), m_pAlternateText(new TVorlex_StringList())
{
}

TVorlexImage2PdfProfiles_Archive::~TVorlexImage2PdfProfiles_Archive()
{
    Close();
}

// Releases the members of this class first and then those of the base. The base destructor closes
// once more and only sets a null pointer to null again.
bool TVorlexImage2PdfProfiles_Archive::DoClose()
{
    m_pAlternateText = nullptr;
    m_language = TCApiText();
    return TVorlexImage2PdfProfiles_Profile::DoClose();
}

// A profile whose alternate text list is no longer a valid handle is itself not valid. The
// conversion can then rely on m_pAlternateText without testing it again.
bool TVorlexImage2PdfProfiles_Archive::OnIsValid() const
{
    return TVorlexImage2PdfProfiles_Profile::OnIsValid() && IsValidHandle(m_pAlternateText.get());
}

// Includes the alternate text and the language because OnEquals compares them too; both methods
// have to cover the same values.
int32_t TVorlexImage2PdfProfiles_Archive::GetHashCode()
{
    return CHashFeed()
        .Int(TVorlexImage2PdfProfiles_Profile::GetHashCode())
        .Int(m_iConformance)
        .Int(m_pAlternateText ? m_pAlternateText->GetHashCode() : 0)
        .Units(m_language.data(), m_language.size())
        .Value();
}

bool TVorlexImage2PdfProfiles_Archive::OnEquals(TVorlexImage2PdfProfiles_Archive* pOther)
{
    TVorlex_StringList* const pA = m_pAlternateText.get();
    TVorlex_StringList* const pB = pOther->m_pAlternateText.get();
    return BaseEquals(*pOther) && (pA == pB || (pA && pB && pA->Equals(pB))) && m_language == pOther->m_language;
}

// The level is looked at only once the conformance is known to be PDF/A. Both places that demand
// alternate texts ask this method, so they cannot disagree.
bool TVorlexImage2PdfProfiles_Archive::IsLevelA() const
{
    PDF::CCompliance const compliance(static_cast<TPDFCompliance>(m_iConformance));
    return compliance.IsPDFA() && compliance.GetConformanceLevel() == PDF::CCompliance::eLevelA;
}

bool TVorlexImage2PdfProfiles_Archive::InitializeConverter(RUV::CLastErrorSetter& setter,
                                                           PDF::CImageImport& importer) const
{
    if (!TVorlexImage2PdfProfiles_Profile::InitializeConverter(setter, importer))
        return false;
    if (!IsLevelA())
        return true;
    // The number of pages is not known yet, so this only catches a list with no entries at all,
    // before any output is created. ApplyPage checks that there is an entry for each page.
    if (m_pAlternateText->m_entries.size() == 0) {
        SetApiError(setter, eVorlex_Error_IllegalArgument,
                    "Alternate text is missing but required for PDF/A level A conformance.");
        return false;
    }
    // The language reaches the importer for level A only, as the other levels have returned above.
    importer.SetLang(m_language.data());
    return true;
}

bool TVorlexImage2PdfProfiles_Archive::ApplyPage(RUV::CLastErrorSetter& setter, PDF::CImageImport& importer,
                                                 PDF::CCodec& codec, int nPage) const
{
    m_pImageOptions->ApplyPage(importer, codec);
    if (!IsLevelA())
        return true;
    // nPage counts the pages of the output across all images, starting at 1. With a first image of
    // two pages, the first page of the second image is page 3 and takes entry 2 of the list. A
    // list that is too short is noticed at the first page without an entry, after the earlier
    // pages were made.
    if (nPage < 1 || m_pAlternateText->m_entries.size() < nPage) {
        char szMessage[128];
        std::snprintf(szMessage, sizeof szMessage,
                      "Alternate text for page %d is missing but required for PDF/A level A conformance.", nPage);
        SetApiError(setter, eVorlex_Error_IllegalArgument, szMessage);
        return false;
    }
    static unsigned short const c_szEmpty[] = {0};
    unsigned short const* const szAlt = m_pAlternateText->m_entries[nPage - 1];
    // A null entry counts as present and is passed on as an empty text; the importer is never
    // given a null pointer here.
    importer.SetAlt(szAlt ? szAlt : c_szEmpty);
    return true;
}

TVorlexImage2Pdf_Converter::~TVorlexImage2Pdf_Converter()
{
    Close();
}

// ---------------------------------------------------------------------------
// Exports

namespace {

char const g_szMappingInvalid[] = "The image mapping object must be valid.";
char const g_szAutoInvalid[] = "The auto object must be valid.";
char const g_szShrinkToPageInvalid[] = "The shrink to page object must be valid.";
char const g_szShrinkToFitInvalid[] = "The shrink to fit object must be valid.";
char const g_szShrinkToPortraitInvalid[] = "The shrink to portrait object must be valid.";
char const g_szImageOptionsInvalid[] = "The image options object must be valid.";
char const g_szProfileInvalid[] = "The profile object must be valid.";
char const g_szNotPdfA[] = "The conformance must be PDF/A.";
char const g_szNoPdfA[] = "This profile does not support PDF/A conformances.";
char const g_szAlternateTextInvalid[] = "The alternate text object must be valid.";
char const g_szConverterInvalid[] = "The converter object must be valid.";
char const g_szImageInvalid[] = "The input image document object must be valid.";
char const g_szImageListInvalid[] = "The input image document list object must be valid.";
// A format string: ConvertPages fills in the page number. The text must keep its final full stop,
// because ConvertPages cuts off the last character before it appends a cause.
char const g_szPageUnreadable[] = "Unable to read page %d of image.";
char const g_szSixteenBits[] = "PDF/A-1 conformance does not support images with 16 bits per component.";

// Checks the handle as a T (iCode with the text), then runs body(setter, T&) guarded.
template <class T, class H, class R, class F>
R WithHandle(H* pHandle, TVorlex_ErrorCode iCode, char const* szInvalid, R failure, F&& body)
{
    // T is named by the caller and H is deduced from the handle. The object is not used until
    // TypedHandle has accepted it, so the body can work with a plain reference. The failure value
    // is what the export returns for a bad handle and for a call that the guard had to stop.
    RUV::CLastErrorSetter setter;
    T* const pTyped = TypedHandle<T>(pHandle);
    if (!pTyped) {
        SetApiError(setter, iCode, szInvalid);
        return failure;
    }
    return GuardedAnyCall(setter, failure, [&] { return body(setter, *pTyped); });
}

template <class T, class H>
int GetPageSize(H* pHandle, char const* szInvalid, TVorlexGeomUnits_Size* pSize)
{
    return WithHandle<T>(pHandle, eVorlex_Error_IllegalArgument, szInvalid, 0,
                         [&](RUV::CLastErrorSetter& setter, T& o) {
                             // The handle is judged before the output pointer, so with both wrong
                             // the caller gets the error about the handle. On failure the caller's
                             // structure is not written.
                             if (!RUV::IsObjectAddress(pSize)) {
                                 SetApiError(setter, eVorlex_Error_IllegalArgument);
                                 return 0;
                             }
                             *pSize = o.m_pageSize;
                             return 1;
                         });
}

// The size check of the setters; the first failing test wins, and a NaN fails the first
// test of its side.
char const* SizeRefusal(TVorlexGeomUnits_Size const* pSize)
{
    if (!RUV::IsObjectAddress(pSize))
        return "Argument pageSize must not be null.";
    // The lower limits of both sides come before the upper ones: a page 20000 wide and 1 high is
    // refused for its height. Both limits are allowed values, so 3 and 14400 pass, while an
    // infinite side fails the upper test.
    if (!(pSize->dWidth >= 3))
        return "The page width must be 3pt or larger.";
    if (!(pSize->dHeight >= 3))
        return "The page height must bt 3pt or larger.";
    if (pSize->dWidth > 14400)
        return "The page width must be 14400pt or smaller.";
    if (pSize->dHeight > 14400)
        return "The page height must bt 14400pt or smaller.";
    return nullptr;
}

template <class T, class H>
int SetPageSize(H* pHandle, char const* szInvalid, TVorlexGeomUnits_Size const* pSize)
{
    return WithHandle<T>(pHandle, eVorlex_Error_IllegalArgument, szInvalid, 0,
                         [&](RUV::CLastErrorSetter& setter, T& o) {
                             if (char const* const szRefusal = SizeRefusal(pSize)) {
                                 SetApiError(setter, eVorlex_Error_IllegalArgument, szRefusal);
                                 return 0;
                             }
                             // The new size is not compared with the margins. A page of 3 by 3
                             // points is stored even with margins of 20 mm; ValuesAreValid refuses
                             // the combination when the mapping is used.
                             o.m_pageSize = *pSize;
                             return 1;
                         });
}

// The text for a null argument is a parameter because the exports name that argument differently:
// defaultPageMargin for Auto and pageMargin for the fixed pages.
template <class T, class H>
int GetMargin(H* pHandle, char const* szInvalid, char const* szNull, TVorlexGeomUnits_Margin* pMargin)
{
    return WithHandle<T>(pHandle, eVorlex_Error_IllegalArgument, szInvalid, 0,
                         [&](RUV::CLastErrorSetter& setter, T& o) {
                             if (!RUV::IsObjectAddress(pMargin)) {
                                 SetApiError(setter, eVorlex_Error_IllegalArgument, szNull);
                                 return 0;
                             }
                             *pMargin = o.m_pageMargin;
                             return 1;
                         });
}

// Negative or NaN sides are refused with the side's text; -0.0 is stored as 0.0.
char const* MarginRefusal(TVorlexGeomUnits_Margin const* pMargin)
{
    if (!RUV::IsObjectAddress(pMargin))
        return "Argument pageMargin must not be null.";
    // The sides are tested in the order left, bottom, right, top, and the first failing one gives
    // the message. There is no upper limit here: an infinite margin passes and is then refused by
    // ValuesAreValid, since no page is larger.
    if (!(pMargin->dLeft >= 0))
        return "The Left margin must not be negative.";
    if (!(pMargin->dBottom >= 0))
        return "The Bottom margin must not be negative.";
    if (!(pMargin->dRight >= 0))
        return "The Right margin must not be negative.";
    if (!(pMargin->dTop >= 0))
        return "The Top margin must not be negative.";
    return nullptr;
}

template <class T, class H>
int SetMargin(H* pHandle, char const* szInvalid, TVorlexGeomUnits_Margin const* pMargin)
{
    return WithHandle<T>(pHandle, eVorlex_Error_IllegalArgument, szInvalid, 0,
                         [&](RUV::CLastErrorSetter& setter, T& o) {
                             if (char const* const szRefusal = MarginRefusal(pMargin)) {
                                 SetApiError(setter, eVorlex_Error_IllegalArgument, szRefusal);
                                 return 0;
                             }
                             // All four sides were accepted before the first is stored, so a
                             // refused call leaves the old margins complete.
                             o.m_pageMargin.dLeft = Positive0(pMargin->dLeft);
                             o.m_pageMargin.dBottom = Positive0(pMargin->dBottom);
                             o.m_pageMargin.dRight = Positive0(pMargin->dRight);
                             o.m_pageMargin.dTop = Positive0(pMargin->dTop);
                             return 1;
                         });
}

// Gives the caller a reference of its own, which keeps the part alive after the owner is closed or
// gets another part. The object is shared, not copied: a change made through the returned handle
// is seen by the owner. A null part is returned as it is.
template <class R>
R* GetPart(R* pPart)
{
    if (pPart)
        pPart->AddRef();
    return pPart;
}

bool IsPdfA(int32_t iConformance)
{
    return PDF::CCompliance(static_cast<TPDFCompliance>(iConformance)).IsPDFA();
}

// What the usage event keeps of a valid profile.
Analytics::TImage2PdfProfileValues ProfileValues(TVorlexImage2PdfProfiles_Profile const& profile)
{
    Analytics::TImage2PdfProfileValues values;
    values.iType = profile.GetType();
    // The mapping type is left unset when there are no options or no mapping, so the event does
    // not claim one.
    if (TVorlexImage2Pdf_ImageOptions const* const pOptions = profile.GetImageOptions())
        if (pOptions->m_pMapping)
            values.imageMappingType = pOptions->m_pMapping->GetType();
    return values;
}

// The usage events of one conversion: each carries the values known when the call
// started, and ConvertMultiple sends one per document.
class CConversionEvents {
public:
    explicit CConversionEvents(char const* szSubfeature) : m_szSubfeature(szSubfeature) {}

    void SetProfile(Analytics::TImage2PdfProfileValues const& values) { m_profile = values; }
    void SetOutputOptions(Analytics::TOutputOptionsValues const& values) { m_outputOptions = values; }

    // Both kinds of event go through Start, so a success and a failure carry the same profile and
    // option values. A list whose third image cannot be read sends two successes and then one
    // failure.
    void Send(int64_t nFileSize, int32_t nPages) { Submit(Start().WithFileSize(nFileSize).WithNumOfPages(nPages)); }
    void SendFailure(CAPIError const& error)
    {
        Submit(Start().WithErrorCode(error.GetApiCode()).WithErrorMessage(error.GetMessage()));
    }

private:
    Analytics::CUsageEventBuilder& Start()
    {
        // Sets the common values and the current time again for each event, since one builder
        // serves the whole call and a list can send many events.
        m_builder.WithEventType(Analytics::eEventImageToPdf).WithSubfeature(m_szSubfeature).WithCurrentTime();
        if (m_profile)
            m_builder.WithImage2PdfProfile(*m_profile);
        if (m_outputOptions)
            m_builder.WithOutputOptions(*m_outputOptions);
        return m_builder;
    }
    static void Submit(Analytics::CUsageEventBuilder& builder)
    {
        // Submit on the tracker drops the event when tracking is off and otherwise only queues it,
        // so a conversion does not wait for the event service.
        Analytics::CUsageTracker::Instance().Submit(builder.Build());
    }

    // Holds the pointer and not a copy of the text, so the text must outlive the object. The two
    // actions pass string literals.
    char const* m_szSubfeature;
    Analytics::CUsageEventBuilder m_builder;
    std::optional<Analytics::TImage2PdfProfileValues> m_profile;
    std::optional<Analytics::TOutputOptionsValues> m_outputOptions;
};

// One image document as the conversion reads it: a buffered duplicate of its stream and
// the codec over it.
struct TImageSource {
    RUV::CObjectPtr<RUV::CBufferedInputStream> pStream;
    std::unique_ptr<PDF::CCodec> pCodec;

    ~TImageSource()
    {
        // The codec reads from the stream, so it is closed and destroyed before the stream is let
        // go.
        if (pCodec)
            pCodec->Close();
        pCodec.reset();
        pStream = nullptr;
    }
};

// Everything a conversion holds for the call, in the order it is made; destroyed in
// reverse, so the handler outlives everything that reports to it.
class CConversion {
public:
    // The importer gets the address of the handler, which therefore has to be declared before it:
    // members are built in the order of their declaration, whatever the order written here.
    CConversion(CActionFrame& frame, char const* szSubfeature)
        : m_frame(frame), m_events(szSubfeature), m_importer(&m_handler)
    {
    }
    ~CConversion()
    {
        // Still open only when the conversion failed: the pages made so far, the page tree
        // and the trailer are not written, so no document without its pages is left behind.
        if (m_importer.IsOpen())
            m_importer.Abandon();
        // Abandon comes first, so whatever it reports or writes still finds the handler plugged
        // into the output. Only then are the two guards removed.
        m_pOutputGuard.reset();
        m_pImageGuard.reset();
    }

    CActionFrame& Frame() noexcept { return m_frame; }
    CConversionEvents& Events() noexcept { return m_events; }
    PDF::CImageImport& Importer() noexcept { return m_importer; }
    RUV::CAPIErrorHandler& Handler() noexcept { return m_handler; }
    PDF::CTextString const& UserPassword() const noexcept { return m_userPassword; }

    void PlugImage(TVorlexImage_Document& image)
    {
        // The old guard is dropped before the new one is made. With the assignment alone, the new
        // guard would be built while the old one was still in place, and the old one would be
        // removed after it.
        m_pImageGuard.reset();
        m_pImageGuard = std::make_unique<RUV::CErrorContextPlugGuard>(image.m_pErrorContext.get(), &m_handler);
    }
    void UnplugImage() { m_pImageGuard.reset(); }

    // The codec for a document (no codec: code 10 without a message, no event).
    bool MakeSource(TVorlexImage_Document& image, TImageSource& source)
    {
        // Works on a duplicate of the stream, so reading does not depend on the position of the
        // document's own stream. A missing duplicate leads to no buffered stream and so to no
        // codec, and all three cases end in the one check below.
        TCApiByteStreamPtr const pDuplicate = image.GetInStrDuplicate();
        if (pDuplicate)
            source.pStream = new RUV::CBufferedInputStream(pDuplicate.get(), false, 8192);
        if (source.pStream)
            source.pCodec.reset(PDF::CCodec::CreateCodec(&m_handler, source.pStream.get()));
        if (!source.pCodec) {
            m_frame.FailCheck(eVorlex_Error_Generic);
            return false;
        }
        return true;
    }

    // The protection values and the encryption (PDF/A refused); false with the error
    // that the encryption left.
    bool ApplyEncryption(TVorlexPdf_OutputOptions* pOptions)
    {
        TVorlexPdf_Encryption* const pEncryption = pOptions ? pOptions->GetEncryption() : nullptr;
        if (!pEncryption)
            return true;
        // Apply fills in the passwords, permissions, key length and filter that CreateOutput
        // passes on, so it must run before the document is created. Without encryption the initial
        // values of the members stay in force.
        if (pEncryption->Apply(&m_importer, false, m_userPassword, m_ownerPassword, m_nPermissions, m_nKeyLength,
                               m_szCryptFilter))
            return true;
        m_frame.TakeOver();
        return false;
    }

    // Plugs the handler into the output and creates the document on it.
    bool CreateOutput(CCAPIStreamAdapter* pOutput)
    {
        m_pOutputGuard = std::make_unique<RUV::CErrorContextPlugGuard>(pOutput->GetErrorContext(), &m_handler);
        if (m_importer.Create(PDF::CByteStreamPtr(pOutput), m_userPassword, m_ownerPassword, m_nPermissions,
                              m_nKeyLength, m_szCryptFilter, m_szCryptFilter, PDF::CString(), true))
            return true;
        // The code is read before Close, which could report something of its own. One code becomes
        // an I/O error, two an illegal argument and the rest a generic error; FailFromHandler may
        // still turn the result into "not found".
        TPDFErrorCode const code = m_handler.GetLastCode();
        TVorlex_ErrorCode const iCode = code == 0x80410102u                       ? eVorlex_Error_IO
                                        : code == 0x8041011Cu || code == 0x0341860Du ? eVorlex_Error_IllegalArgument
                                                                                    : eVorlex_Error_Generic;
        m_importer.Close();
        FailFromHandler(iCode);
        return false;
    }

    void ApplyMetadata(TVorlexPdf_OutputOptions* pOptions)
    {
        TVorlexPdf_MetadataSettings* const pSettings = pOptions ? pOptions->GetMetadataSettings() : nullptr;
        if (!pSettings)
            return;
        RUV::CObjectPtr<PDF::CMetadata> const pMetadata(m_importer.GetMetadata());
        // Needs the importer's metadata and is therefore called after CreateOutput. If the
        // importer has none, the settings are skipped without an error.
        if (pMetadata)
            pSettings->Apply(pMetadata);
    }

    // The pages of one open codec; nFirstOutputPage is the output page of its page 1.
    bool ConvertPages(TVorlexImage2PdfProfiles_Profile const& profile, PDF::CCodec& codec, int nFirstOutputPage)
    {
        int const nPages = codec.GetPageCount();
        for (int p = 1; p <= nPages; ++p) {
            if (!codec.SetPage(p)) {
                char szMessage[64];
                std::snprintf(szMessage, sizeof szMessage, g_szPageUnreadable, p);
                // The codec's report, when it made one, says why (a decompression bomb).
                unsigned short const* const szCause = m_handler.GetLastErrorMessage();
                // With a cause, the final full stop gives way to a colon: "Unable to read page 3
                // of image." becomes "Unable to read page 3 of image: " followed by the cause.
                // Without one, the message stays as it was formatted.
                std::string message = szMessage;
                if (szCause && szCause[0] && message.size() > 1)
                    message = message.substr(0, message.size() - 1) + ": " + LocaleText(szCause);
                Fail(m_handler.GetLastCode() == CActionFrame::c_nLibraryMissing ? eVorlex_Error_NotFound
                                                                               : eVorlex_Error_Corrupt,
                     message.c_str());
                return false;
            }
            // The codec counts pages within its image and the profile counts them in the output.
            // For an image that starts at output page 3, its page 2 is passed as 4. The profile
            // has recorded the error itself when this fails, and no event is sent for it.
            if (!profile.ApplyPage(m_frame.GetSetter(), m_importer, codec, nFirstOutputPage + p - 1))
                return false;
            PDF::CCompliance const& compliance = m_importer.GetCompliance();
            // Tested for each page after SetPage, because the depth belongs to the current page
            // and may differ within one file. It comes before the page is made, so a refused image
            // does not reach the importer.
            if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1 && codec.GetBitsPerComponent() == 16) {
                Fail(eVorlex_Error_Conformance, g_szSixteenBits);
                return false;
            }
            if (!m_importer.CreatePageFromImage(&codec)) {
                FailFromHandler(eVorlex_Error_Corrupt);
                return false;
            }
        }
        return true;
    }

    bool CloseImporter()
    {
        // The last step that writes the document. Its failure has to fail the whole call, since
        // the stream would hold a document without its end.
        if (m_importer.Close())
            return true;
        FailFromHandler(eVorlex_Error_Generic);
        return false;
    }

    // A failure after the checks: recorded and sent with an event.
    void Fail(TVorlex_ErrorCode iCode, char const* szMessage)
    {
        CAPIError* const pError = new CAPIError(iCode, szMessage);
        // The setter takes the error over and keeps it, so the pointer stays usable for the event
        // that follows. Nothing may set another error between these two lines.
        m_frame.GetSetter().Set(pError);
        m_events.SendFailure(*pError);
        RUV_LOG_INFO("Image conversion failed with code {:d}.", iCode);
    }
    void FailFromHandler(TVorlex_ErrorCode iCode)
    {
        // A library that cannot be loaded is "not found", whatever the step was.
        if (m_handler.GetLastCode() == CActionFrame::c_nLibraryMissing)
            iCode = eVorlex_Error_NotFound;
        CAPIError* const pError = new CAPIError(iCode, m_handler.GetLastErrorMessage());
        m_frame.GetSetter().Set(pError);
        m_events.SendFailure(*pError);
        RUV_LOG_INFO("Image conversion failed with code {:d}.", iCode);
    }

    // Reopens the output with the user password; its outcome becomes the call's.
    TVorlexPdf_Document* Reopen(CCAPIStreamAdapter* pOutput)
    {
        // Writing left the stream at its end, so it is rewound before the document is read back.
        // The user password is the one the file was just encrypted with; without it an encrypted
        // result could not be opened.
        pOutput->Seek(0);
        TVorlexPdf_Document* const pResult =
            __VorlexPdf_Document_Open<TVorlexPdf_Document>(TCApiByteStreamPtr(pOutput), m_userPassword);
        m_frame.TakeOver();
        return pResult;
    }

private:
    CActionFrame& m_frame;
    CConversionEvents m_events;
    RUV::CAPIErrorHandler m_handler;
    PDF::CImageImport m_importer;
    std::unique_ptr<RUV::CErrorContextPlugGuard> m_pImageGuard;
    std::unique_ptr<RUV::CErrorContextPlugGuard> m_pOutputGuard;
    PDF::CTextString m_userPassword;
    PDF::CTextString m_ownerPassword;
    // These values apply when the output options bring no encryption. Otherwise Apply overwrites
    // them through references before CreateOutput reads them.
    int32_t m_nPermissions = -1;
    int32_t m_nKeyLength = 128;
    char const* m_szCryptFilter = nullptr;
};

// The checks both actions share after their input's: the profile, the adapter and, as
// the optimizer does, given output options that are not valid (a value below 4096 is
// none). Fills the event values on success.
bool CheckRest(CActionFrame& frame, TVorlexImage2PdfProfiles_Profile*& pProfile, CCAPIStreamAdapter& output,
               TVorlexPdf_OutputOptions*& pOptions)
{
    // Replaces the given pointer with the checked one, which is null on failure. The callers
    // compute the event values from the profile and the options after this has returned true, when
    // both can be used without further tests.
    pProfile = TypedHandle<TVorlexImage2PdfProfiles_Profile>(pProfile);
    if (!pProfile) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionProfileInvalid);
        return false;
    }
    if (!output.IsValid()) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionOutputStreamInvalid);
        return false;
    }
    // A pointer that is no object address counts as "no options" and becomes null, so later code
    // needs only a null test. An address that holds something else, or options already closed, is
    // an error.
    if (!RUV::IsObjectAddress(pOptions)) {
        pOptions = nullptr;
    } else if (!TypedHandle<TVorlexPdf_OutputOptions>(pOptions)) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szActionOutputOptionsInvalid);
        return false;
    }
    return true;
}

TVorlexPdf_Document* ConvertOne(CActionFrame& frame, TVorlexImage2Pdf_Converter* pConverter,
                                TVorlexImage_Document* pImage, TVorlexSys_StreamDescriptor const* pStreamDesc,
                                TVorlexImage2PdfProfiles_Profile* pProfile, TVorlexPdf_OutputOptions* pOptions)
{
    // The descriptor is checked first because the adapter is built over it. All the handles are
    // then tested before the conversion starts, and a failure in these checks sends no event from
    // here.
    if (!frame.CheckOutputDescriptor(pStreamDesc))
        return nullptr;
    RUV::CObjectPtr<CCAPIStreamAdapter> const pOutput(new CCAPIStreamAdapter(pStreamDesc));
    if (!TypedHandle<TVorlexImage2Pdf_Converter>(pConverter)) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szConverterInvalid);
        return nullptr;
    }
    TVorlexImage_Document* const pDocument = TypedHandle<TVorlexImage_Document>(pImage);
    if (!pDocument) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szImageInvalid);
        return nullptr;
    }
    if (!CheckRest(frame, pProfile, *pOutput, pOptions))
        return nullptr;

    CConversion conversion(frame, "Convert");
    conversion.Events().SetProfile(ProfileValues(*pProfile));
    if (pOptions)
        conversion.Events().SetOutputOptions(OutputOptionsUsageValues(*pOptions));
    conversion.PlugImage(*pDocument);
    // Declared after the conversion and so destroyed before it: the codec reports to the
    // conversion's handler, which must still exist when the codec closes.
    TImageSource source;
    if (!conversion.MakeSource(*pDocument, source))
        return nullptr;
    if (!pProfile->InitializeConverter(frame.GetSetter(), conversion.Importer()))
        return nullptr;
    pProfile->SetCodecDefault(*source.pCodec);
    // The order of these steps is fixed. The compliance is set by InitializeConverter, the
    // encryption values must be known when the output is created, and the metadata exists only
    // afterwards.
    if (!conversion.ApplyEncryption(pOptions))
        return nullptr;
    if (!conversion.CreateOutput(pOutput.get()))
        return nullptr;
    conversion.ApplyMetadata(pOptions);
    // The output already exists at this point. If the image cannot be opened, the return destroys
    // the conversion, which abandons the unfinished document.
    if (!source.pCodec->Open(source.pStream.get())) {
        frame.FailCheck(eVorlex_Error_Generic);
        return nullptr;
    }
    if (!conversion.ConvertPages(*pProfile, *source.pCodec, 1))
        return nullptr;
    // The page count is asked for while the codec is still open, so the event comes before the
    // Close below.
    conversion.Events().Send(source.pStream->GetLength(), source.pCodec->GetPageCount());
    source.pCodec->Close();
    if (!conversion.CloseImporter())
        return nullptr;
    return conversion.Reopen(pOutput.get());
}

TVorlexPdf_Document* ConvertList(CActionFrame& frame, TVorlexImage2Pdf_Converter* pConverter,
                                 TVorlexImage_DocumentList* pImages, TVorlexSys_StreamDescriptor const* pStreamDesc,
                                 TVorlexImage2PdfProfiles_Profile* pProfile, TVorlexPdf_OutputOptions* pOptions)
{
    if (!frame.CheckOutputDescriptor(pStreamDesc))
        return nullptr;
    RUV::CObjectPtr<CCAPIStreamAdapter> const pOutput(new CCAPIStreamAdapter(pStreamDesc));
    if (!TypedHandle<TVorlexImage2Pdf_Converter>(pConverter)) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szConverterInvalid);
        return nullptr;
    }
    TVorlexImage_DocumentList* const pList = TypedHandle<TVorlexImage_DocumentList>(pImages);
    if (!pList) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szImageListInvalid);
        return nullptr;
    }
    if (!CheckRest(frame, pProfile, *pOutput, pOptions))
        return nullptr;
    // Every element before anything is written: the list accepts empty elements and
    // handles of other kinds.
    std::vector<TVorlexImage_Document*> documents;
    int const nCount = pList->m_documents.size();
    for (int i = 0; i < nCount; ++i) {
        RUV::IObject* const pElement = pList->m_documents[i];
        // The address is tested before dynamic_cast, which has to read the object to find its
        // type. An element of another kind becomes null there and is refused like an empty one.
        // One bad element stops the call before the first image is converted.
        auto* const pDocument = RUV::IsObjectAddress(pElement) ? dynamic_cast<TVorlexImage_Document*>(pElement) : nullptr;
        if (!IsValidHandle(pDocument)) {
            frame.FailCheck(eVorlex_Error_IllegalArgument, g_szImageInvalid);
            return nullptr;
        }
        documents.push_back(pDocument);
    }

    CConversion conversion(frame, "ConvertMultiple");
    conversion.Events().SetProfile(ProfileValues(*pProfile));
    if (pOptions)
        conversion.Events().SetOutputOptions(OutputOptionsUsageValues(*pOptions));
    if (!pProfile->InitializeConverter(frame.GetSetter(), conversion.Importer()))
        return nullptr;
    if (!conversion.ApplyEncryption(pOptions))
        return nullptr;
    if (!conversion.CreateOutput(pOutput.get()))
        return nullptr;
    conversion.ApplyMetadata(pOptions);

    // Counts the pages already in the output; nInput only numbers the images for the log. With
    // images of 2 and 3 pages, the second is converted starting at output page 3 and the count
    // ends at 5.
    int nOutputPages = 0;
    int nInput = 0;
    for (TVorlexImage_Document* const pDocument : documents) {
        ++nInput;
        conversion.PlugImage(*pDocument);
        // Made anew for each image, so the codec and stream of one are released before the next is
        // opened and a long list does not keep all its files in use.
        TImageSource source;
        // The message names the page within its image; the log names the image too.
        if (!conversion.MakeSource(*pDocument, source)) {
            RUV_LOG_INFO("Image {:d} of the list has no codec.", nInput);
            return nullptr;
        }
        pProfile->SetCodecDefault(*source.pCodec);
        if (!source.pCodec->Open(source.pStream.get())) {
            RUV_LOG_INFO("Image {:d} of the list cannot be opened.", nInput);
            frame.FailCheck(eVorlex_Error_Generic);
            return nullptr;
        }
        if (!conversion.ConvertPages(*pProfile, *source.pCodec, nOutputPages + 1)) {
            RUV_LOG_INFO("Image {:d} of the list failed.", nInput);
            return nullptr;
        }
        int const nPages = source.pCodec->GetPageCount();
        nOutputPages += nPages;
        // Sent as soon as the image is done, so the images before a later failure are still
        // counted. The guard is removed afterwards, before the codec and its stream go at the end
        // of the round.
        conversion.Events().Send(source.pStream->GetLength(), nPages);
        conversion.UnplugImage();
    }
    // An empty list passes all the checks and arrives here without a page having been made.
    if (!conversion.CloseImporter())
        return nullptr;
    return conversion.Reopen(pOutput.get());
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Image mappings

VORLEX_API TVorlexImage2Pdf_ImageMappingType VorlexImage2Pdf_ImageMapping_GetType(TVorlexImage2Pdf_ImageMapping* p)
{
    // Accepts any kind of mapping, as the handle is checked against the common base; the object
    // itself then tells its type.
    return WithHandle<TVorlexImage2Pdf_ImageMapping>(p, eVorlex_Error_IllegalArgument, g_szMappingInvalid, 0,
                                                     [](RUV::CLastErrorSetter&, auto& o) { return o.GetType(); });
}

VORLEX_API TVorlexImage2Pdf_Auto* VorlexImage2Pdf_Auto_New(void)
{
    return NewTypedHandle<TVorlexImage2Pdf_Auto>();
}

// For Auto the stored page size is a maximum, hence the name of this export. The field is the same
// one that the fixed-page mappings use as their actual page.
VORLEX_API int VorlexImage2Pdf_Auto_GetMaxPageSize(TVorlexImage2Pdf_Auto* p, TVorlexGeomUnits_Size* pSize)
{
    return GetPageSize<TVorlexImage2Pdf_Auto>(p, g_szAutoInvalid, pSize);
}

VORLEX_API int VorlexImage2Pdf_Auto_SetMaxPageSize(TVorlexImage2Pdf_Auto* p, const TVorlexGeomUnits_Size* pSize)
{
    return SetPageSize<TVorlexImage2Pdf_Auto>(p, g_szAutoInvalid, pSize);
}

VORLEX_API int VorlexImage2Pdf_Auto_GetDefaultPageMargin(TVorlexImage2Pdf_Auto* p, TVorlexGeomUnits_Margin* pMargin)
{
    return GetMargin<TVorlexImage2Pdf_Auto>(p, g_szAutoInvalid, "Argument defaultPageMargin must not be null.",
                                            pMargin);
}

VORLEX_API int VorlexImage2Pdf_Auto_SetDefaultPageMargin(TVorlexImage2Pdf_Auto* p,
                                                         const TVorlexGeomUnits_Margin* pMargin)
{
    return SetMargin<TVorlexImage2Pdf_Auto>(p, g_szAutoInvalid, pMargin);
}

// Writes five exports for each fixed-page mapping: New and the get and set functions for page size
// and page margin. Their names are pasted together from CLASS, so a search for a full name such as
// VorlexImage2Pdf_ShrinkToPage_SetPageSize finds no definition here.
#define VORLEX_FIXED_PAGE_MAPPING(CLASS, INVALID)                                                                     \
    VORLEX_API TVorlexImage2Pdf_##CLASS* VorlexImage2Pdf_##CLASS##_New(void)                                          \
    {                                                                                                                 \
        return NewTypedHandle<TVorlexImage2Pdf_##CLASS>();                                                                    \
    }                                                                                                                 \
    VORLEX_API int VorlexImage2Pdf_##CLASS##_GetPageSize(TVorlexImage2Pdf_##CLASS* p, TVorlexGeomUnits_Size* pSize)   \
    {                                                                                                                 \
        return GetPageSize<TVorlexImage2Pdf_##CLASS>(p, INVALID, pSize);                                              \
    }                                                                                                                 \
    VORLEX_API int VorlexImage2Pdf_##CLASS##_SetPageSize(TVorlexImage2Pdf_##CLASS* p,                                 \
                                                         const TVorlexGeomUnits_Size* pSize)                          \
    {                                                                                                                 \
        return SetPageSize<TVorlexImage2Pdf_##CLASS>(p, INVALID, pSize);                                              \
    }                                                                                                                 \
    VORLEX_API int VorlexImage2Pdf_##CLASS##_GetPageMargin(TVorlexImage2Pdf_##CLASS* p,                               \
                                                           TVorlexGeomUnits_Margin* pMargin)                          \
    {                                                                                                                 \
        return GetMargin<TVorlexImage2Pdf_##CLASS>(p, INVALID, "Argument pageMargin must not be null.", pMargin);     \
    }                                                                                                                 \
    VORLEX_API int VorlexImage2Pdf_##CLASS##_SetPageMargin(TVorlexImage2Pdf_##CLASS* p,                               \
                                                           const TVorlexGeomUnits_Margin* pMargin)                    \
    {                                                                                                                 \
        return SetMargin<TVorlexImage2Pdf_##CLASS>(p, INVALID, pMargin);                                              \
    }

// Used inside the extern "C" block, so the generated functions get C linkage like those written
// out by hand.
VORLEX_FIXED_PAGE_MAPPING(ShrinkToPage, g_szShrinkToPageInvalid)
VORLEX_FIXED_PAGE_MAPPING(ShrinkToFit, g_szShrinkToFitInvalid)
VORLEX_FIXED_PAGE_MAPPING(ShrinkToPortrait, g_szShrinkToPortraitInvalid)

#undef VORLEX_FIXED_PAGE_MAPPING

VORLEX_API int VorlexImage2Pdf_ShrinkToFit_GetForceFit(TVorlexImage2Pdf_ShrinkToFit* p)
{
    return WithHandle<TVorlexImage2Pdf_ShrinkToFit>(p, eVorlex_Error_IllegalState, g_szShrinkToFitInvalid, 0,
                                                    [](RUV::CLastErrorSetter&, auto& o) { return o.m_bForceFit ? 1 : 0; });
}

VORLEX_API int VorlexImage2Pdf_ShrinkToFit_SetForceFit(TVorlexImage2Pdf_ShrinkToFit* p, int bForceFit)
{
    return WithHandle<TVorlexImage2Pdf_ShrinkToFit>(p, eVorlex_Error_IllegalState, g_szShrinkToFitInvalid, 0,
                                                    [&](RUV::CLastErrorSetter&, auto& o) {
                                                        // Any value other than 0 switches the fit on, and
                                                        // the getter gives it back as 1. When set, the image
                                                        // is fitted to the page even if it has room at its
                                                        // exact size.
                                                        o.m_bForceFit = bForceFit != 0;
                                                        return 1;
                                                    });
}

// ---------------------------------------------------------------------------
// Image options

VORLEX_API TVorlexImage2Pdf_ImageMapping* VorlexImage2Pdf_ImageOptions_GetMapping(TVorlexImage2Pdf_ImageOptions* p)
{
    return WithHandle<TVorlexImage2Pdf_ImageOptions>(p, eVorlex_Error_IllegalState, g_szImageOptionsInvalid,
                                                     static_cast<TVorlexImage2Pdf_ImageMapping*>(nullptr),
                                                     [](RUV::CLastErrorSetter&, auto& o) {
                                                         // The caller receives a reference to the mapping in
                                                         // use and can change its size or margins through it.
                                                         // That is why InitializeConverter checks the values
                                                         // again.
                                                         return GetPart(o.m_pMapping.get());
                                                     });
}

VORLEX_API int VorlexImage2Pdf_ImageOptions_SetMapping(TVorlexImage2Pdf_ImageOptions* p,
                                                       TVorlexImage2Pdf_ImageMapping* pMapping)
{
    return WithHandle<TVorlexImage2Pdf_ImageOptions>(
        p, eVorlex_Error_IllegalArgument, g_szImageOptionsInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& o) {
            TVorlexImage2Pdf_ImageMapping* const pValid = TypedHandle<TVorlexImage2Pdf_ImageMapping>(pMapping);
            if (!pValid) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szMappingInvalid);
                return 0;
            }
            // Checked before the assignment, so a refused mapping leaves the previous one in
            // place. ValuesAreValid has recorded the reason.
            if (!pValid->ValuesAreValid(setter))
                return 0;
            o.m_pMapping = pValid;
            return 1;
        });
}

// ---------------------------------------------------------------------------
// Profiles

VORLEX_API TVorlexImage2Pdf_ImageOptions* VorlexImage2PdfProfiles_Profile_GetImageOptions(
    TVorlexImage2PdfProfiles_Profile* p)
{
    return WithHandle<TVorlexImage2PdfProfiles_Profile>(p, eVorlex_Error_IllegalState, g_szProfileInvalid,
                                                        static_cast<TVorlexImage2Pdf_ImageOptions*>(nullptr),
                                                        [](RUV::CLastErrorSetter&, auto& o) {
                                                            return GetPart(o.m_pImageOptions.get());
                                                        });
}

VORLEX_API TVorlexImage2PdfProfiles_ProfileType VorlexImage2PdfProfiles_Profile_GetType(
    TVorlexImage2PdfProfiles_Profile* p)
{
    return WithHandle<TVorlexImage2PdfProfiles_Profile>(p, eVorlex_Error_IllegalArgument, g_szProfileInvalid, 0,
                                                        [](RUV::CLastErrorSetter&, auto& o) { return o.GetType(); });
}

VORLEX_API TVorlexImage2PdfProfiles_Default* VorlexImage2PdfProfiles_Default_New(void)
{
    return NewTypedHandle<TVorlexImage2PdfProfiles_Default>();
}

VORLEX_API TVorlexPdf_Conformance VorlexImage2PdfProfiles_Default_GetConformance(TVorlexImage2PdfProfiles_Default* p)
{
    return WithHandle<TVorlexImage2PdfProfiles_Default>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, 0,
                                                        [](RUV::CLastErrorSetter&, auto& o) { return o.m_iConformance; });
}

VORLEX_API int VorlexImage2PdfProfiles_Default_SetConformance(TVorlexImage2PdfProfiles_Default* p,
                                                              TVorlexPdf_Conformance iConformance)
{
    return WithHandle<TVorlexImage2PdfProfiles_Default>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, 0,
                                                        [&](RUV::CLastErrorSetter& setter, auto& o) {
                                                            // The two profiles divide the conformances between
                                                            // them: this one refuses each PDF/A value and
                                                            // Archive refuses all others. The old conformance
                                                            // stays when a value is refused.
                                                            if (IsPdfA(iConformance)) {
                                                                SetApiError(setter, eVorlex_Error_IllegalArgument,
                                                                            g_szNoPdfA);
                                                                return 0;
                                                            }
                                                            o.m_iConformance = iConformance;
                                                            return 1;
                                                        });
}

VORLEX_API TVorlexImage2PdfProfiles_Archive* VorlexImage2PdfProfiles_Archive_New(void)
{
    return NewTypedHandle<TVorlexImage2PdfProfiles_Archive>();
}

VORLEX_API TVorlexPdf_Conformance VorlexImage2PdfProfiles_Archive_GetConformance(TVorlexImage2PdfProfiles_Archive* p)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, 0,
                                                        [](RUV::CLastErrorSetter&, auto& o) { return o.m_iConformance; });
}

VORLEX_API int VorlexImage2PdfProfiles_Archive_SetConformance(TVorlexImage2PdfProfiles_Archive* p,
                                                              TVorlexPdf_Conformance iConformance)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, 0,
                                                        [&](RUV::CLastErrorSetter& setter, auto& o) {
                                                            if (!IsPdfA(iConformance)) {
                                                                SetApiError(setter, eVorlex_Error_IllegalArgument,
                                                                            g_szNotPdfA);
                                                                return 0;
                                                            }
                                                            // Choosing a level A conformance does not ask for
                                                            // alternate texts yet. They may be supplied later
                                                            // and are looked at when a conversion starts.
                                                            o.m_iConformance = iConformance;
                                                            return 1;
                                                        });
}

VORLEX_API TVorlex_StringList* VorlexImage2PdfProfiles_Archive_GetAlternateText(TVorlexImage2PdfProfiles_Archive* p)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid,
                                                        static_cast<TVorlex_StringList*>(nullptr),
                                                        [](RUV::CLastErrorSetter&, auto& o) {
                                                            return GetPart(o.m_pAlternateText.get());
                                                        });
}

VORLEX_API int VorlexImage2PdfProfiles_Archive_SetAlternateText(TVorlexImage2PdfProfiles_Archive* p,
                                                                TVorlex_StringList* pList)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, 0,
                                                        [&](RUV::CLastErrorSetter& setter, auto& o) {
                                                            TVorlex_StringList* const pValid =
                                                                TypedHandle<TVorlex_StringList>(pList);
                                                            if (!pValid) {
                                                                SetApiError(setter, eVorlex_Error_IllegalArgument,
                                                                            g_szAlternateTextInvalid);
                                                                return 0;
                                                            }
                                                            // The list is shared with the caller, who may go on
                                                            // adding entries. Its length is not compared with
                                                            // anything here, since the number of pages is known
                                                            // only during a conversion.
                                                            o.m_pAlternateText = pValid;
                                                            return 1;
                                                        });
}

VORLEX_API size_t VorlexImage2PdfProfiles_Archive_GetLanguageA(TVorlexImage2PdfProfiles_Archive* p, char* pBuffer,
                                                               size_t nBufferSize)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, size_t{0},
                                                        [&](RUV::CLastErrorSetter&, auto& o) -> size_t {
                                                            // An unset language returns 0 without recording an
                                                            // error and without writing to the buffer.
                                                            if (o.m_language.empty())
                                                                return 0;
                                                            return GetTextCut(o.m_language.data(), pBuffer,
                                                                              nBufferSize);
                                                        });
}

VORLEX_API size_t VorlexImage2PdfProfiles_Archive_GetLanguageW(TVorlexImage2PdfProfiles_Archive* p,
                                                               TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, size_t{0},
                                                        [&](RUV::CLastErrorSetter&, auto& o) -> size_t {
                                                            if (o.m_language.empty())
                                                                return 0;
                                                            return GetTextExact(o.m_language.data(), pBuffer,
                                                                                nBufferSize);
                                                        });
}

VORLEX_API int VorlexImage2PdfProfiles_Archive_SetLanguageA(TVorlexImage2PdfProfiles_Archive* p,
                                                            const char* szLanguage)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, 0,
                                                        [&](RUV::CLastErrorSetter&, auto& o) {
                                                            CTextHolder const text(A2WDup(szLanguage));
                                                            // A null result of the conversion clears the
                                                            // language, so passing no text is the way to unset
                                                            // it. The holder keeps the converted text alive
                                                            // while it is being copied into the profile's own.
                                                            o.m_language = text.Get() ? TCApiText(text.Get())
                                                                                      : TCApiText();
                                                            return 1;
                                                        });
}

VORLEX_API int VorlexImage2PdfProfiles_Archive_SetLanguageW(TVorlexImage2PdfProfiles_Archive* p,
                                                            const TVorlex_Char16* szLanguage)
{
    return WithHandle<TVorlexImage2PdfProfiles_Archive>(p, eVorlex_Error_IllegalState, g_szProfileInvalid, 0,
                                                        [&](RUV::CLastErrorSetter&, auto& o) {
                                                            // The address test comes first, because the
                                                            // constructor would read the text behind the
                                                            // pointer. Anything that is no object address clears
                                                            // the language.
                                                            o.m_language = RUV::IsObjectAddress(szLanguage)
                                                                               ? TCApiText(szLanguage)
                                                                               : TCApiText();
                                                            return 1;
                                                        });
}

// ---------------------------------------------------------------------------
// The converter

VORLEX_API TVorlexImage2Pdf_Converter* VorlexImage2Pdf_Converter_New(void)
{
    return NewTypedHandle<TVorlexImage2Pdf_Converter>();
}

VORLEX_API TVorlexPdf_Document* VorlexImage2Pdf_Converter_Convert(TVorlexImage2Pdf_Converter* pConverter,
                                                                  TVorlexImage_Document* pImage,
                                                                  const TVorlexSys_StreamDescriptor* pOutStreamDesc,
                                                                  TVorlexImage2PdfProfiles_Profile* pProfile,
                                                                  TVorlexPdf_OutputOptions* pOutOptions)
{
    CActionFrame frame(Analytics::eEventImageToPdf, "Convert");
    CCAPIOutputGuard output(pOutStreamDesc);
    // The guarded call is an argument of Keep, so the whole conversion has ended, and its
    // importer, codec and guards are gone, before Keep sees the result. The frame is declared
    // first and so outlives the output guard, which is given the frame's setter.
    return output.Keep(frame.GetSetter(), GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexPdf_Document*>(nullptr), [&] {
        return ConvertOne(frame, pConverter, pImage, pOutStreamDesc, pProfile, pOutOptions);
    }));
}

VORLEX_API TVorlexPdf_Document* VorlexImage2Pdf_Converter_ConvertMultiple(
    TVorlexImage2Pdf_Converter* pConverter, TVorlexImage_DocumentList* pImages,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexImage2PdfProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutOptions)
{
    CActionFrame frame(Analytics::eEventImageToPdf, "ConvertMultiple");
    CCAPIOutputGuard output(pOutStreamDesc);
    // Built like the single conversion. The name given to the frame matches the one ConvertList
    // gives its events, so both report the same action.
    return output.Keep(frame.GetSetter(), GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexPdf_Document*>(nullptr), [&] {
        return ConvertList(frame, pConverter, pImages, pOutStreamDesc, pProfile, pOutOptions);
    }));
}

} // extern "C"
