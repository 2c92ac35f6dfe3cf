// Page-to-image rendering at the C API: the content options, image options and image
// section mappings with their accessors, equality, hash codes and the settings each writes
// into the renderer's parameters; the Fax, Archive and Viewing profiles; and the
// converter's two actions, which render a whole document into one multi-page image or one
// page into an image file in the caller's stream and return the file as an image
// document. Logger "c_api".
#include "vorlex_pdf2image_c.h"

#include "frame/capi_export_helpers.h"
#include "frame/capi_guard.h"
#include "frame/capi_usage.h"
#include "action/vorlex_actions_c.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// The equality slots of the family: objects of other classes are never equal.

bool CApiObject::OnEquals(TVorlexPdf2Image_ContentOptions*)
{
    // An object ends up here when its class does not override this overload, so comparing objects
    // of two different classes gives false without any type test. The matching class overrides the
    // slot and compares fields, as TVorlexPdf2Image_ContentOptions::OnEquals does below.
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_FaxImageOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_TiffJpegImageOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_TiffLzwImageOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_TiffFlateImageOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_PngImageOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_JpegImageOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_RenderPageAsFax*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_RenderPageAtResolution*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_RenderPageToMaxImageSize*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2Image_Converter*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2ImageProfiles_Fax*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf2ImageProfiles_Archive*)
{
    return false;
}

// A derived class can override just the overloads its base declares, so a further comparable class
// needs its own slot in CApiObject and a false-returning definition like these.
bool CApiObject::OnEquals(TVorlexPdf2ImageProfiles_Viewing*)
{
    return false;
}

namespace {

// CRC-32 over 32-bit values in machine order.
int32_t HashValues(std::initializer_list<int32_t> values)
{
    // The values are fed in the order given, four bytes each, so swapping two different values
    // changes the input of the checksum. Since the bytes are taken as they lie in memory, a code
    // is comparable only between machines of the same byte order.
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    // An empty list would run no iteration and yield the value of a freshly begun CRC; the callers
    // here pass at least one value.
    for (int32_t const v : values)
        crc.ContinueHash(&v, sizeof v);
    return static_cast<int32_t>(crc.GetValue());
}

// The output colour space of a colour-space setting, opaque or with alpha; other values
// leave the renderer's.
void ApplyColorSpace(RENDOC::CPdf2ImgParameters& parameters, TOptionalColorSpace const& colorSpace, bool bAlpha)
{
    // An unset colour space is written as eColorSpaceUnknown, which is different from an
    // unrecognized value: that one falls to the default branch below and keeps whatever the
    // parameters already held.
    if (!colorSpace.IsSet()) {
        parameters.m_iColorSpace = eColorSpaceUnknown;
        return;
    }
    // The setting picks the family and bAlpha picks the variant. For example, value 2 with bAlpha
    // true gives eColorSpaceGrayAlpha, and with false eColorSpaceGray.
    switch (colorSpace.iValue) {
    case 1:
        parameters.m_iColorSpace = bAlpha ? eColorSpaceRGBAlpha : eColorSpaceRGB;
        break;
    case 2:
        parameters.m_iColorSpace = bAlpha ? eColorSpaceGrayAlpha : eColorSpaceGray;
        break;
    case 3:
        parameters.m_iColorSpace = bAlpha ? eColorSpaceCMYKAlpha : eColorSpaceCMYK;
        break;
    default:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Content options

TVorlexPdf2Image_ContentOptions::~TVorlexPdf2Image_ContentOptions()
{
    // Virtual calls made in a destructor resolve to the class being destroyed, so Close is called
    // here while this class's overrides can still be reached.
    Close();
}

// Covers the same two fields that OnEquals compares, so equal options have equal codes. A field
// added to one must be added to the other.
int32_t TVorlexPdf2Image_ContentOptions::GetHashCode()
{
    return HashValues({m_iAnnotations, m_bRenderText ? 1 : 0});
}

bool TVorlexPdf2Image_ContentOptions::OnEquals(TVorlexPdf2Image_ContentOptions* pOther)
{
    // The static type of pOther is already this class because of the overload that was chosen, so
    // the fields can be compared without a cast.
    return pOther->m_iAnnotations == m_iAnnotations && pOther->m_bRenderText == m_bRenderText;
}

void TVorlexPdf2Image_ContentOptions::Apply(RENDOC::CPdf2ImgParameters& parameters) const
{
    // Annotations are switched on whatever m_iAnnotations holds; the value 2 additionally opens
    // the popups. Other values add nothing further.
    parameters.m_bRenderAnnotations = true;
    if (m_iAnnotations == 2)
        parameters.m_bRenderOpenPopups = true;
    // The skip flag is ORed in, so skip flags already present survive. When text is to be rendered
    // the flag is not cleared, which works because Convert starts from a fresh parameter object.
    if (!m_bRenderText)
        parameters.m_nSkippedContent |= RENDOC::eSkipText;
}

// ---------------------------------------------------------------------------
// Image options

TVorlexPdf2Image_ImageOptions::~TVorlexPdf2Image_ImageOptions()
{
    // Serves the option classes derived from this base, which in this code hold plain values
    // rather than references to other objects.
    Close();
}

int32_t TVorlexPdf2Image_FaxImageOptions::GetHashCode()
{
    // These are the two fields that OnEquals compares and Apply reads, so the code changes with
    // the settings that shape the fax output.
    return HashValues({m_iVerticalResolution, m_iCompression});
}

bool TVorlexPdf2Image_FaxImageOptions::OnEquals(TVorlexPdf2Image_FaxImageOptions* pOther)
{
    return pOther->m_iVerticalResolution == m_iVerticalResolution && pOther->m_iCompression == m_iCompression;
}

void TVorlexPdf2Image_FaxImageOptions::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    parameters.m_dXResolution = 204.0;
    parameters.m_dYResolution = m_iVerticalResolution == 2 ? 196.0 : 98.0;
    parameters.m_nImageWidth = 1728;
    parameters.m_nImageHeight = 0;
    // The values 1 and 2 are mapped; with another value the compression already in the parameters
    // stays.
    if (m_iCompression == 1)
        parameters.m_iCompression = eCompressionG31D;
    else if (m_iCompression == 2)
        parameters.m_iCompression = eCompressionG4;
}

int32_t TJpegOptionValues::Hash() const
{
    // The optional colour space is reduced to one number by HashValue, so the checksum always runs
    // over two values, whether or not a colour space is set.
    return HashValues({colorSpace.HashValue(), nQuality});
}

int32_t TTiffOptionValues::Hash() const
{
    // The background takes part because it decides between the opaque and the alpha variant in the
    // LZW and Flate Apply methods.
    return HashValues({colorSpace.HashValue(), iBackground});
}

void TVorlexPdf2Image_TiffJpegImageOptions::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // JPEG data has no alpha channel, so the opaque variant is requested here. A colour space of 3
    // therefore becomes eColorSpaceCMYK and not eColorSpaceCMYKAlpha.
    ApplyColorSpace(parameters, m_values.colorSpace, false);
    parameters.m_iCompression = eCompressionOJPEG;
    parameters.m_nQuality = m_values.nQuality;
}

void TVorlexPdf2Image_TiffLzwImageOptions::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // Background 1 gives an opaque image and every other value one with alpha. This differs from
    // PNG, where a value other than 1 and 2 leaves the colour space alone.
    ApplyColorSpace(parameters, m_values.colorSpace, m_values.iBackground != 1);
    parameters.m_iCompression = eCompressionLZW;
}

void TVorlexPdf2Image_TiffFlateImageOptions::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // Follows the same background rule as the LZW options; the two classes differ in the
    // compression they write. A change to the rule belongs in both places.
    ApplyColorSpace(parameters, m_values.colorSpace, m_values.iBackground != 1);
    parameters.m_iCompression = eCompressionFlate;
}

int32_t TVorlexPdf2Image_PngImageOptions::GetHashCode()
{
    // The order of the values is part of the code: background 1 with colour space 2 feeds other
    // bytes than background 2 with colour space 1.
    return HashValues({m_iBackground, m_iColorSpace});
}

bool TVorlexPdf2Image_PngImageOptions::OnEquals(TVorlexPdf2Image_PngImageOptions* pOther)
{
    return pOther->m_iBackground == m_iBackground && pOther->m_iColorSpace == m_iColorSpace;
}

void TVorlexPdf2Image_PngImageOptions::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // PNG has no CMYK; a background of neither kind leaves the renderer's choice.
    if (m_iBackground != 1 && m_iBackground != 2)
        return;
    // From here on the background is either 1 (opaque) or 2 (alpha), so one comparison is enough.
    // With background 2 and colour space 1 the result is eColorSpaceRGBAlpha; a colour space other
    // than 1 and 2 changes nothing.
    bool const bAlpha = m_iBackground == 2;
    if (m_iColorSpace == 1)
        parameters.m_iColorSpace = bAlpha ? eColorSpaceRGBAlpha : eColorSpaceRGB;
    else if (m_iColorSpace == 2)
        parameters.m_iColorSpace = bAlpha ? eColorSpaceGrayAlpha : eColorSpaceGray;
}

void TVorlexPdf2Image_JpegImageOptions::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // Unlike the TIFF variant this sets no compression. The file format of the output comes from
    // the extension that Convert passes to CreateImage.
    parameters.m_nQuality = m_values.nQuality;
    ApplyColorSpace(parameters, m_values.colorSpace, false);
}

// ---------------------------------------------------------------------------
// Image section mappings

TVorlexPdf2Image_ImageSectionMapping::~TVorlexPdf2Image_ImageSectionMapping()
{
    // The mapping classes here hold at most one plain value, so this destructor has no part
    // objects of its own to release.
    Close();
}

int32_t TVorlexPdf2Image_RenderPageAsFax::GetHashCode()
{
    // The class contributes no settings to the code, so all instances share this constant. That
    // fits Apply, which writes the same two flags for each of them.
    return HashValues({1});
}

void TVorlexPdf2Image_RenderPageAsFax::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // Adds just the placement flags. The resolution and the line width of a fax come from
    // TVorlexPdf2Image_FaxImageOptions::Apply, which runs before the mapping and is not
    // overwritten here.
    parameters.m_bFitOnlyWhenLarger = true;
    parameters.m_bCenter = true;
}

int32_t TVorlexPdf2Image_RenderPageAtResolution::GetHashCode()
{
    // HashValues takes 32-bit integers and would lose the fractions, so the two doubles are fed
    // directly, eight bytes each and horizontal first. 150 by 300 dpi thus feeds other bytes than
    // 300 by 150.
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash(&m_resolution.dXDpi, sizeof m_resolution.dXDpi);
    crc.ContinueHash(&m_resolution.dYDpi, sizeof m_resolution.dYDpi);
    return static_cast<int32_t>(crc.GetValue());
}

bool TVorlexPdf2Image_RenderPageAtResolution::OnEquals(TVorlexPdf2Image_RenderPageAtResolution* pOther)
{
    // The comparison is exact, without a tolerance: 150.0 and 150.0001 dpi make two different
    // mappings.
    return pOther->m_resolution.dXDpi == m_resolution.dXDpi && pOther->m_resolution.dYDpi == m_resolution.dYDpi;
}

void TVorlexPdf2Image_RenderPageAtResolution::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // The values were checked to lie in 0.0 to 10000.0 by the creating and setting export
    // functions, and are not checked again here. The image size that follows from them is tested
    // for each page by CheckPdf2ImagePageSize.
    parameters.m_dXResolution = m_resolution.dXDpi;
    parameters.m_dYResolution = m_resolution.dYDpi;
}

int32_t TVorlexPdf2Image_RenderPageToMaxImageSize::GetHashCode()
{
    // Width comes before height, so 800 by 600 and 600 by 800 feed different bytes to the
    // checksum.
    return HashValues({m_size.iWidth, m_size.iHeight});
}

bool TVorlexPdf2Image_RenderPageToMaxImageSize::OnEquals(TVorlexPdf2Image_RenderPageToMaxImageSize* pOther)
{
    return pOther->m_size.iWidth == m_size.iWidth && pOther->m_size.iHeight == m_size.iHeight;
}

void TVorlexPdf2Image_RenderPageToMaxImageSize::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // Gives the target size in pixels together with the flags for fitting and for keeping the
    // aspect ratio. The resolution fields are not touched, so they stay as the parameters had
    // them.
    parameters.m_nImageWidth = m_size.iWidth;
    parameters.m_nImageHeight = m_size.iHeight;
    parameters.m_bFit = true;
    parameters.m_bKeepAspectRatio = true;
}

// ---------------------------------------------------------------------------
// Profiles

TVorlexPdf2ImageProfiles_Profile::TVorlexPdf2ImageProfiles_Profile()
    : m_pContentOptions(new TVorlexPdf2Image_ContentOptions())
{
}

TVorlexPdf2ImageProfiles_Profile::~TVorlexPdf2ImageProfiles_Profile()
{
    // The derived destructors have already run at this point, so this Close can reach no override
    // below this class. That is why TVorlexPdf2ImageProfiles_ProfileParts closes itself in its own
    // destructor.
    Close();
}

bool TVorlexPdf2ImageProfiles_Profile::DoClose()
{
    // Drops the profile's reference; a caller that obtained the content options through the getter
    // still holds its own. Afterwards the pointer is null, which is why hashing, comparing and
    // applying test it.
    m_pContentOptions = nullptr;
    return true;
}

int32_t TVorlexPdf2ImageProfiles_Profile::GetHashCode()
{
    // Hashes the hash of the content options, with 0 standing for missing ones. A closed profile
    // can therefore still be hashed.
    return HashValues({m_pContentOptions ? m_pContentOptions->GetHashCode() : 0});
}

void TVorlexPdf2ImageProfiles_Profile::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // Without content options the renderer's own defaults for annotations and text remain in
    // force.
    if (m_pContentOptions)
        m_pContentOptions->Apply(parameters);
}

bool TVorlexPdf2ImageProfiles_Profile::ContentEquals(TVorlexPdf2ImageProfiles_Profile const& other) const
{
    TVorlexPdf2Image_ContentOptions* const pA = m_pContentOptions.get();
    TVorlexPdf2Image_ContentOptions* const pB = other.m_pContentOptions.get();
    // The pointer comparison handles both the shared object and two missing ones. If just one side
    // is missing the result is false, and Equals is not called on null.
    return pA == pB || (pA && pB && pA->Equals(pB));
}

namespace {

// Two parts are equal when both are missing or they are equal by their own rules.
bool PartEqual(CApiObject* pA, CApiObject* pB)
{
    // The address test comes first so that two null parts are equal, and so that a part shared by
    // two profiles needs no field comparison.
    return pA == pB || (pA && pB && pA->Equals(pB));
}

int32_t PartHash(CApiObject* p)
{
    // A missing part counts as 0, which keeps its position in the list: the code for a profile
    // without a mapping still has three values.
    return p ? p->GetHashCode() : 0;
}

} // namespace

// Takes over freshly created parts: the CObjectPtr members hold them from here on, so the derived
// constructors can pass the result of new directly. The content options come from the base
// constructor.
TVorlexPdf2ImageProfiles_ProfileParts::TVorlexPdf2ImageProfiles_ProfileParts(
    TVorlexPdf2Image_ImageSectionMapping* pMapping, TVorlexPdf2Image_ImageOptions* pImageOptions)
    : m_pMapping(pMapping), m_pImageOptions(pImageOptions)
{
}

TVorlexPdf2ImageProfiles_ProfileParts::~TVorlexPdf2ImageProfiles_ProfileParts()
{
    // Must happen in this destructor: once the base destructor runs, virtual dispatch no longer
    // reaches this class's DoClose.
    Close();
}

bool TVorlexPdf2ImageProfiles_ProfileParts::DoClose()
{
    // The parts of this class go first and the base then releases the content options. The base
    // call has to stay, otherwise those would remain referenced after an explicit close.
    m_pImageOptions = nullptr;
    m_pMapping = nullptr;
    return TVorlexPdf2ImageProfiles_Profile::DoClose();
}

int32_t TVorlexPdf2ImageProfiles_ProfileParts::GetHashCode()
{
    // The positions are fixed as base, mapping, image options. PartsEqual covers the same three
    // parts by their own equality, so equal profiles of one class get the same code.
    return HashValues(
        {TVorlexPdf2ImageProfiles_Profile::GetHashCode(), PartHash(m_pMapping.get()), PartHash(m_pImageOptions.get())});
}

void TVorlexPdf2ImageProfiles_ProfileParts::Apply(RENDOC::CPdf2ImgParameters& parameters)
{
    // The order decides which setting wins, since each step may overwrite what an earlier one
    // wrote: content, the profile's fixed values, image options, and the mapping last. For a
    // default archive profile that means threshold dithering, then LZW and the colour space, then
    // 300 by 300 dpi.
    TVorlexPdf2ImageProfiles_Profile::Apply(parameters);
    ApplyOwn(parameters);
    if (m_pImageOptions)
        m_pImageOptions->Apply(parameters);
    // Running last lets the mapping have the final word on resolution and size. The fax mapping
    // relies on the step before it for both.
    if (m_pMapping)
        m_pMapping->Apply(parameters);
}

void TVorlexPdf2ImageProfiles_ProfileParts::SetImageOptions(TVorlexPdf2Image_ImageOptions* pImageOptions)
{
    // CObjectPtr assignment references the new object before it releases the old one.
    m_pImageOptions = pImageOptions;
}

void TVorlexPdf2ImageProfiles_ProfileParts::SetImageSectionMapping(TVorlexPdf2Image_ImageSectionMapping* pMapping)
{
    // The assignment has the same reference order as in SetImageOptions, so setting the mapping
    // that is already there is harmless. The type is not checked here; the export function does
    // that before it calls.
    m_pMapping = pMapping;
}

bool TVorlexPdf2ImageProfiles_ProfileParts::PartsEqual(TVorlexPdf2ImageProfiles_ProfileParts const& other) const
{
    // Compares the contents of the parts and not the class of the profile, so it is meant for two
    // profiles of the same class. The comparison stops at the first part that differs.
    return ContentEquals(other) && PartEqual(m_pMapping.get(), other.m_pMapping.get()) &&
           PartEqual(m_pImageOptions.get(), other.m_pImageOptions.get());
}

namespace {

TVorlexGeomUnits_Resolution Resolution(double d)
{
    // Uses one value for both axes, which gives square pixels: Resolution(300.0) yields 300 dpi
    // horizontally and vertically.
    TVorlexGeomUnits_Resolution resolution;
    resolution.dXDpi = d;
    resolution.dYDpi = d;
    return resolution;
}

} // namespace

// Pairs the fax mapping with the fax image options. The fax getters cast the stored parts back to
// exactly these classes, so replacing either with another class would break them.
TVorlexPdf2ImageProfiles_Fax::TVorlexPdf2ImageProfiles_Fax()
    : TVorlexPdf2ImageProfiles_ProfileParts(new TVorlexPdf2Image_RenderPageAsFax(),
                                            new TVorlexPdf2Image_FaxImageOptions())
{
}

void TVorlexPdf2ImageProfiles_Fax::ApplyOwn(RENDOC::CPdf2ImgParameters& parameters)
{
    // One component of one bit makes the image bitonal, where the gray edge pixels of smoothed
    // text could not be represented. The fax image options run afterwards but write none of these
    // three fields.
    parameters.m_bTextAntialiasing = false;
    parameters.m_nBitsPerComponent = 1;
    parameters.m_nComponents = 1;
}

// Starts with 300 dpi and LZW. The cast in the body is valid because the base constructor has just
// stored that LZW object; giving another class here requires changing the cast too. Clearing
// bHasValue makes ApplyColorSpace write eColorSpaceUnknown.
TVorlexPdf2ImageProfiles_Archive::TVorlexPdf2ImageProfiles_Archive()
    : TVorlexPdf2ImageProfiles_ProfileParts(new TVorlexPdf2Image_RenderPageAtResolution(Resolution(300.0)),
                                            new TVorlexPdf2Image_TiffLzwImageOptions())
{
    // The archive keeps the page's own colours.
    static_cast<TVorlexPdf2Image_TiffLzwImageOptions*>(m_pImageOptions.get())->m_values.colorSpace.bHasValue = false;
}

void TVorlexPdf2ImageProfiles_Archive::ApplyOwn(RENDOC::CPdf2ImgParameters& parameters)
{
    // The dithering mode belongs to the profile and not to the image options, so it stays the same
    // when the caller replaces the latter.
    parameters.m_iDitheringMode = RENDOC::eDitheringThreshold;
}

// Starts with 150 dpi, half the archive's resolution, and PNG. Both parts can be replaced later
// through the export functions, whereas the archive lets its image options be replaced but not its
// mapping.
TVorlexPdf2ImageProfiles_Viewing::TVorlexPdf2ImageProfiles_Viewing()
    : TVorlexPdf2ImageProfiles_ProfileParts(new TVorlexPdf2Image_RenderPageAtResolution(Resolution(150.0)),
                                            new TVorlexPdf2Image_PngImageOptions())
{
}

void TVorlexPdf2ImageProfiles_Viewing::ApplyOwn(RENDOC::CPdf2ImgParameters& parameters)
{
    parameters.m_iDitheringMode = RENDOC::eDitheringThreshold;
}

// ---------------------------------------------------------------------------
// The converter

TVorlexPdf2Image_Converter::~TVorlexPdf2Image_Converter()
{
    // The converter is passed to Convert as a handle to validate; Convert reads no conversion
    // settings from it.
    Close();
}

bool CheckPdf2ImagePageSize(RENDOC::CPdf2ImgConverter& engine, int nPage)
{
    // True means that the caller goes on to render. A missing document or a page outside 1 to the
    // page count also gives true, so that RenderPage is the one to report it.
    PDF::CDocument* const pDocument = engine.GetDocument();
    if (!pDocument || nPage < 1 || nPage > pDocument->GetPageCount())
        return true;
    // The page number is known to be in range here, so the page and its crop box can be fetched.
    PDF::CPage const page = pDocument->GetPage(nPage);
    PDF::CRect crop;
    page.GetCropBox(crop);
    int nExtraRotation = 0;
    PDF::CRect rect;
    // The same sizing the renderer does; what it refuses it reports when it renders.
    if (!engine.ComputeParameters(page.GetRotate(), crop, nExtraRotation, rect))
        return true;
    // The sizes have to be read after ComputeParameters, which works them out for this page. The
    // parameters the caller supplied may hold just a resolution and no pixel size.
    RENDOC::CPdf2ImgParameters const& P = engine.GetPageParameters();
    // Negative sizes become 0 before the cast; cast directly they would turn into huge unsigned
    // numbers. In 64 bits the product of two 32-bit sizes cannot overflow.
    uint64_t const nWidth = static_cast<uint64_t>(std::max<int32_t>(P.m_nImageWidth, 0));
    uint64_t const nHeight = static_cast<uint64_t>(std::max<int32_t>(P.m_nImageHeight, 0));
    // Up to five bytes a pixel (CMYK with alpha).
    uint64_t const nRowBytes = nWidth * 5;
    // Both limits are needed: a very wide but flat page can stay under the pixel limit and still
    // have too long a row. A page of 2550 by 3300 pixels counts as 8,415,000 pixels and 12,750
    // bytes a row. A page exactly at a limit passes.
    if (nWidth * nHeight <= c_nPdf2ImageMaxPixels && nRowBytes <= c_nPdf2ImageMaxRowBytes)
        return true;
    RUV_LOG_WARN("Page {:d} would be {:d} by {:d} pixels; refused.", nPage, nWidth, nHeight);
    // Leaves the error in the engine's handler, where Convert finds c_nPageTooLarge as the last
    // code and answers with eVorlex_Error_Processing.
    engine.ReportPageTooLarge(nWidth, nHeight, c_nPdf2ImageMaxPixels);
    return false;
}

namespace {

// These texts go with eVorlex_Error_IllegalState or eVorlex_Error_IllegalArgument when a handle or
// a value is refused. Convert also uses shared action texts for the document, the profile and the
// output stream.
char const g_szContentOptionsInvalid[] = "The content options object must be valid.";
char const g_szImageOptionsInvalid[] = "The image options object must be valid.";
char const g_szFaxOptionsInvalid[] = "The fax image options object must be valid.";
char const g_szTiffJpegOptionsInvalid[] = "The TIFF JPEG image options object must be valid.";
char const g_szTiffLzwOptionsInvalid[] = "The TIFF LZW image options object must be valid.";
char const g_szTiffFlateOptionsInvalid[] = "The TIFF Flate image options object must be valid.";
char const g_szPngOptionsInvalid[] = "The PNG image options object must be valid.";
char const g_szJpegOptionsInvalid[] = "The JPEG image options object must be valid.";
char const g_szQualityRange[] = "The JPEG compression quality value is out of range (1..100).";
char const g_szMappingInvalid[] = "The image section mapping object must be valid.";
char const g_szDpiRange[] = "DPI values must be 0.0, 10000.0, or in between.";
char const g_szSizeRange[] = "Image width and height values must be 1 or greater.";
char const g_szProfileInvalid[] = "The profile object must be valid.";
char const g_szFaxProfileInvalid[] = "The fax profile object must be valid.";
char const g_szArchiveProfileInvalid[] = "The archive profile object must be valid.";
char const g_szViewingProfileInvalid[] = "The viewing profile object must be valid.";
char const g_szOptionsTypeRefused[] = "This type of image options cannot be set.";
char const g_szMappingTypeRefused[] = "This type of image section mapping cannot be set.";
char const g_szConverterInvalid[] = "The converter object must be valid.";
char const g_szPageOutOfBounds[] = "Page number out of bounds.";
char const g_szCoverPlaceholder[] = "The input PDF is a collection that has no cover pages.";
char const g_szUnrenderedXfa[] = "The input PDF contains unrendered XFA form fields.";
// Used at two points of Convert: before rendering, when the image options cannot hold several
// pages, and after reopening, when the finished file turns out not to be a multi-page image.
char const g_szNotMultiPage[] = "The image options of the profile must specify a multipage output format.";

// Convert compares these with the handler's last code to choose the API error. The unknown format
// matters when a page run opens the document, the failed allocation when a document run renders,
// and "not found" when either renders.
constexpr TPDFErrorCode c_nUnknownFormat = 0x8041011Du;
constexpr TPDFErrorCode c_nMemoryAllocation = 0x80308001u;
constexpr TPDFErrorCode c_nNotFound = 0x80300105u;

// Works for each options class whose m_values has an nQuality. A refused handle gives 0, a value
// that SetQuality does not accept, so it cannot be confused with a quality set through the API.
template <class T, class H>
int GetQuality(H* pHandle, char const* szInvalid)
{
    return GetTyped<T>(pHandle, szInvalid, 0, [](T& o) { return o.m_values.nQuality; });
}

// Both ends of the range are accepted: 1 and 100 are stored, 0 and 101 are refused. A refused
// value leaves the earlier quality in place.
template <class T, class H>
int SetQuality(H* pHandle, char const* szInvalid, int iQuality)
{
    return WithTypedHandle<T>(pHandle, szInvalid, 0, [&](RUV::CLastErrorSetter& setter, T& object) {
        if (iQuality < 1 || iQuality > 100) {
            SetApiError(setter, eVorlex_Error_IllegalArgument, g_szQualityRange);
            return 0;
        }
        object.m_values.nQuality = iQuality;
        return 1;
    });
}

// The optional getter: the out pointer is checked before the handle.
template <class T, class H>
int GetColorSpace(H* pHandle, char const* szInvalid, TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    // The setter lives just in this branch, since GetTyped does its own error reporting for the
    // handle. With a bad pointer and a bad handle together, the caller gets the illegal-argument
    // error without a message.
    if (!RUV::IsObjectAddress(pColorSpace)) {
        RUV::CLastErrorSetter setter;
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    return GetTyped<T>(pHandle, szInvalid, 0, [&](T& o) {
        // An unset colour space is answered with 0 and the caller's variable stays untouched; no
        // error is set at this point. The return value 0 alone therefore does not tell "unset"
        // from a failure.
        if (!o.m_values.colorSpace.IsSet())
            return 0;
        *pColorSpace = o.m_values.colorSpace.iValue;
        return 1;
    });
}

// A pointer that is no object address clears the setting and is not an error; this is how a caller
// returns to an unset colour space. The number itself is stored as given, and ApplyColorSpace
// sorts out the ones it knows.
template <class T, class H>
int SetColorSpace(H* pHandle, char const* szInvalid, TVorlexPdf2Image_ColorSpace const* pColorSpace)
{
    return SetTyped<T>(pHandle, szInvalid, [&](T& o) {
        if (RUV::IsObjectAddress(pColorSpace)) {
            o.m_values.colorSpace.iValue = *pColorSpace;
            o.m_values.colorSpace.bHasValue = true;
        } else {
            // Just the flag is cleared and the old number stays in iValue, so readers have to ask
            // IsSet before they use it.
            o.m_values.colorSpace.bHasValue = false;
        }
    });
}

// Both ends belong to the range: 0.0 and 10000.0 pass, while -0.5 and 10000.5 do not.
bool DpiInRange(double d)
{
    // NaN is refused with the range.
    return d >= 0.0 && d <= 10000.0;
}

bool ResolutionInRange(TVorlexGeomUnits_Resolution const& r)
{
    // Both axes have to pass, so 300 by 20000 dpi is refused as a whole.
    return DpiInRange(r.dXDpi) && DpiInRange(r.dYDpi);
}

// Sets no upper bound: 1 by 1 is the smallest size accepted, and very large sizes are caught for
// each page by CheckPdf2ImagePageSize.
bool SizeInRange(TVorlexGeomInt_Size const& s)
{
    return s.iWidth >= 1 && s.iHeight >= 1;
}

// The image section mappings hold one value checked against a range: a missing value is an
// illegal argument, one out of range too, with the range's text.
template <class V>
bool MappingValueRefused(RUV::CLastErrorSetter& setter, V const* pValue, bool (*inRange)(V const&),
                         char const* szRange)
{
    // The address is tested before inRange dereferences the value. True means refused with the
    // error already set, so callers just return their failure value.
    if (!RUV::IsObjectAddress(pValue)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return true;
    }
    if (!inRange(*pValue)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, szRange);
        return true;
    }
    return false;
}

// Creates a mapping from a checked value, so an object made this way never starts out of range.
// Callers name T, while V follows from the value pointer and the range function.
template <class T, class V>
T* NewMapping(V const* pValue, bool (*inRange)(V const&), char const* szRange)
{
    RUV::CLastErrorSetter setter;
    if (MappingValueRefused(setter, pValue, inRange, szRange))
        return nullptr;
    // The value is copied after the check, and the constructor works on that copy and not on the
    // caller's memory.
    V const value = *pValue;
    return GuardedAnyCall(setter, static_cast<T*>(nullptr), [&] {
        T* const p = new T(value);
        // This is the reference the caller receives and has to release.
        p->AddRef();
        return p;
    });
}

// Here the handle is checked before the out pointer, the reverse of GetColorSpace, so a call with
// both wrong reports the invalid mapping. The member pointer lets one body serve the resolution
// and the size.
template <class T, class V>
int GetMappingValue(T* pMapping, V* pValue, V T::*pMember)
{
    return WithTypedHandle<T>(pMapping, g_szMappingInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& o) {
        if (!RUV::IsObjectAddress(pValue)) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        *pValue = o.*pMember;
        return 1;
    });
}

// The handle is checked first, then the value's address, then its range. The member is written
// after all three, so a refused call keeps the old value.
template <class T, class V>
int SetMappingValue(T* pMapping, V const* pValue, V T::*pMember, bool (*inRange)(V const&), char const* szRange)
{
    return WithTypedHandle<T>(pMapping, g_szMappingInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& o) {
        if (MappingValueRefused(setter, pValue, inRange, szRange))
            return 0;
        // The whole struct is assigned at once, so both components change together.
        o.*pMember = *pValue;
        return 1;
    });
}

// A profile's part as a new reference for the caller; null without an error when none.
template <class R, class P>
R* GetPart(P* pPart)
{
    // A part can be missing, for example after the profile was closed; that is a plain null result
    // and not an error.
    if (!pPart)
        return nullptr;
    // The caller gets the profile's own object and not a copy. The added reference keeps the part
    // alive even if the profile is closed or given another part. The cast is unchecked, so R must
    // be a class the profile is known to store.
    pPart->AddRef();
    return static_cast<R*>(pPart);
}

// The part argument of a profile setter, checked before the profile: not a valid handle
// of the part's class (null included) fails with code 3 without a message.
template <class T, class H>
T* CheckPartArgument(RUV::CLastErrorSetter& setter, H* pArgument)
{
    // TypedHandle is tested before the part is used, so a handle of another class is refused
    // rather than cast.
    T* const pPart = TypedHandle<T>(pArgument);
    if (!pPart)
        SetApiError(setter, eVorlex_Error_IllegalArgument);
    return pPart;
}

// The usage-event values of a valid profile.
Analytics::TPdf2ImageProfileValues ProfileValues(TVorlexPdf2ImageProfiles_Profile& profile)
{
    // The profile must have been validated, as it is called directly. Missing image options are
    // recorded as type 0; missing content options leave the annotations value as the structure
    // initialized it.
    Analytics::TPdf2ImageProfileValues values;
    values.iType = profile.GetType();
    TVorlexPdf2Image_ImageOptions* const pOptions = profile.GetImageOptions();
    values.iImageOptionsType = pOptions ? pOptions->GetType() : 0;
    if (TVorlexPdf2Image_ContentOptions* const pContent = profile.GetContentOptions())
        values.contentOptionsAnnotations = pContent->m_iAnnotations;
    return values;
}

// Selects between the two runs of Convert. They differ in the page range, the multi-page
// requirement, the choice of error codes and the point at which success is declared.
enum class TConvert { eDocument, ePage };

// Both actions. The frame's checks, the document tests, the engine run and the reopened
// output; see the export functions for what each returns.
TVorlexImage_Document* Convert(CActionFrame& frame, TConvert eKind, TVorlexPdf2Image_Converter* pConverter,
                               TVorlexPdf_Document* pDocument, TVorlexSys_StreamDescriptor const* pStreamDesc,
                               TVorlexPdf2ImageProfiles_Profile* pProfile, int iPageNumber)
{
    // The checks follow a fixed order that decides which error a caller sees when several
    // arguments are wrong: descriptor, converter, document, profile, stream, page number, then the
    // document's content.
    bool const bDocument = eKind == TConvert::eDocument;
    Analytics::CUsageEventBuilder& event = frame.GetEvent();

    // The descriptor before any handle.
    if (!frame.CheckOutputDescriptor(pStreamDesc))
        return nullptr;
    // Held for the whole function, because the adapter serves twice: the engine writes the image
    // into it, and the same adapter is then opened for reading.
    RUV::CObjectPtr<CCAPIStreamAdapter> const pOutput(new CCAPIStreamAdapter(pStreamDesc));

    // An invalid converter is an illegal state, whereas the other invalid handles below count as
    // illegal arguments.
    if (!TypedHandle<TVorlexPdf2Image_Converter>(pConverter)) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szConverterInvalid);
        return nullptr;
    }
    // The handle is tested before GetInputDocument is called on it. An invalid handle and a
    // document without an input document both end in null and share one error.
    PDF::TBX::CInputDocument* const pInput =
        TypedHandle<TVorlexPdf_Document>(pDocument) ? pDocument->GetInputDocument() : nullptr;
    if (!pInput) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionInputDocumentInvalid);
        return nullptr;
    }
    TVorlexPdf2ImageProfiles_Profile* const pValidProfile = TypedHandle<TVorlexPdf2ImageProfiles_Profile>(pProfile);
    if (!pValidProfile) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionProfileInvalid);
        return nullptr;
    }
    // The adapter was created above, but its validity is reported after the handles, so a bad
    // handle takes precedence over a bad stream.
    if (!pOutput->IsValid()) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionOutputStreamInvalid);
        return nullptr;
    }

    int const nPageCount = pInput->GetPageCount();
    // A page run records one page, even if the number turns out to be out of bounds below. The
    // event is filled before the remaining tests, so it has these values when one of them fails.
    event.WithNumOfPages(bDocument ? nPageCount : 1);
    // The length is -1 when the document has no input stream, which keeps it apart from an empty
    // file of 0 bytes.
    event.WithFileSize(pDocument->m_pInputStream ? pDocument->m_pInputStream->GetLength() : -1);
    event.WithPdf2ImageProfile(ProfileValues(*pValidProfile));

    // Pages count from 1: with five pages, 0 and 6 are refused and 5 is accepted. A document run
    // passes 0 as the page number and must skip this test.
    if (!bDocument && (iPageNumber < 1 || iPageNumber > nPageCount)) {
        frame.Fail(eVorlex_Error_IllegalArgument, g_szPageOutOfBounds);
        return nullptr;
    }
    // This test and the next refuse input whose pages would not show the real content. Both come
    // before the engine is created, so nothing has been rendered by then.
    if (pInput->IsDummyCollectionCover()) {
        frame.Fail(eVorlex_Error_UnsupportedFeature, g_szCoverPlaceholder);
        return nullptr;
    }
    if (pInput->GetXFANeedsRendering()) {
        frame.Fail(eVorlex_Error_UnsupportedFeature, g_szUnrenderedXfa);
        return nullptr;
    }
    // Without image options bMultiPage is false, so a document run is refused further down; a page
    // run goes on to CreateImage.
    TVorlexPdf2Image_ImageOptions* const pImageOptions = pValidProfile->GetImageOptions();
    char const* const szExtension = pImageOptions ? pImageOptions->GetFileExtensionT() : "";
    bool const bMultiPage = pImageOptions && pImageOptions->IsMultiPage();

    {
        // The block ends the lifetime of the engine and of the error guard before the output is
        // reopened below. The parameters are filled first because the engine is constructed from
        // them.
        RENDOC::CPdf2ImgParameters parameters;
        pValidProfile->Apply(parameters);
        RENDOC::CPdf2ImgConverter engine(parameters);
        // The handler belongs to the engine. The guard that refers to it is declared later and so
        // destroyed earlier, which means the stream never points to a handler that is gone.
        RUV::CAPIErrorHandler& handler = engine.GetErrorHandler();
        // Failing writes and seeks of the caller's stream reach the engine's handler.
        RUV::CErrorContextPlugGuard const guard(pOutput->GetErrorContext(), &handler);

        // The two runs map a failed open differently. A document run translates the handler's code
        // with a generic fallback; a page run singles out the unknown format and reports
        // everything else, including a wrong password, as generic.
        if (!engine.Open(pDocument->GetInputStreamDuplicate(), pDocument->GetPassword())) {
            TVorlex_ErrorCode const iCode =
                bDocument                                ? CActionFrame::MapHandlerCode(handler, eVorlex_Error_Generic)
                : handler.GetLastCode() == c_nUnknownFormat ? eVorlex_Error_UnknownFormat
                                                            : eVorlex_Error_Generic;
            frame.FailFromHandler(iCode, handler);
            return nullptr;
        }
        // Tested after the open, so a document that cannot be opened reports that first, and
        // before CreateImage, so the engine has not yet been given the output stream.
        if (bDocument && !bMultiPage) {
            frame.Fail(eVorlex_Error_IllegalArgument, g_szNotMultiPage);
            return nullptr;
        }
        // From here on the output may contain data even if a later page fails.
        if (!engine.CreateImage(pOutput.get(), szExtension)) {
            frame.FailFromHandler(eVorlex_Error_IO, handler);
            return nullptr;
        }
        int const nFirst = bDocument ? 1 : iPageNumber;
        // A document run goes from 1 to the engine's page count. A page run executes the body
        // once: for page 3 the counter starts at 3, becomes 4 and no longer matches.
        for (int nPage = nFirst; bDocument ? nPage <= engine.GetPageCount() : nPage == iPageNumber; ++nPage) {
            // The size test has to come first; the short circuit keeps RenderPage from being
            // called for a page that is too large. Any failure ends the whole run, so no later
            // pages are tried.
            if (CheckPdf2ImagePageSize(engine, nPage) && engine.RenderPage(nPage))
                continue;
            // A library that cannot be loaded is "not found", as in every engine.
            TVorlex_ErrorCode const iCode = handler.GetLastCode() == c_nNotFound ? eVorlex_Error_NotFound
                                            : !bDocument || handler.GetLastCode() == c_nMemoryAllocation ||
                                                    handler.GetLastCode() == RENDOC::CPdf2ImgConverter::c_nPageTooLarge
                                                ? eVorlex_Error_Processing
                                                : CActionFrame::MapHandlerCode(handler, eVorlex_Error_Generic);
            // The code was chosen in this order: "not found" in both runs, then Processing for
            // every other failure of a page run. In a document run Processing is limited to a
            // failed allocation or an oversized page, and the rest is mapped from the handler.
            frame.FailFromHandler(iCode, handler);
            return nullptr;
        }
        // The image is closed before the engine and both before the stream is read again, so that
        // the file is complete when it is reopened.
        engine.CloseImage();
        engine.Close();
    }

    // A page run counts as successful once the page is rendered. A document run waits, because the
    // type test below can still fail it.
    if (!bDocument)
        frame.Succeed();
    // After writing, the position is wherever the engine left it, so the stream is rewound to let
    // the reader start at the beginning of the file.
    pOutput->Seek(0);
    TVorlexImage_Document* const pImage = __VorlexImage_Document_Open(TCApiByteStreamPtr(pOutput.get()));
    // Page runs leave here with whatever the open returned, null included. A document run leaves
    // here when the open failed, and so without having declared success.
    if (!pImage || !bDocument) {
        frame.TakeOver();
        return pImage;
    }
    // Type 2 is the multi-page image that ConvertDocument casts the result to, so any other type
    // has to stop here. The image is released first because the caller will not receive it.
    if (pImage->GetType() != 2) {
        pImage->Release();
        frame.Fail(eVorlex_Error_IllegalArgument, g_szNotMultiPage);
        return nullptr;
    }
    frame.Succeed();
    return pImage;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Content options

VORLEX_API TVorlexPdf2Image_AnnotationOptions VorlexPdf2Image_ContentOptions_GetAnnotations(
    TVorlexPdf2Image_ContentOptions* pContentOptions)
{
    // The 0 is the answer for a refused handle.
    return GetTyped<TVorlexPdf2Image_ContentOptions>(pContentOptions, g_szContentOptionsInvalid, 0,
                                                [](auto& o) { return o.m_iAnnotations; });
}

VORLEX_API int VorlexPdf2Image_ContentOptions_SetAnnotations(TVorlexPdf2Image_ContentOptions* pContentOptions,
                                                             TVorlexPdf2Image_AnnotationOptions iAnnotations)
{
    // The value is stored without a range check. Apply gives a special meaning to 2 alone, so
    // other numbers render annotations without opening popups.
    return SetTyped<TVorlexPdf2Image_ContentOptions>(pContentOptions, g_szContentOptionsInvalid,
                                                [&](auto& o) { o.m_iAnnotations = iAnnotations; });
}

VORLEX_API int VorlexPdf2Image_ContentOptions_GetRenderText(TVorlexPdf2Image_ContentOptions* pContentOptions)
{
    // A failure answers true, the default.
    return GetTyped<TVorlexPdf2Image_ContentOptions>(pContentOptions, g_szContentOptionsInvalid, 1,
                                                [](auto& o) { return o.m_bRenderText ? 1 : 0; });
}

VORLEX_API int VorlexPdf2Image_ContentOptions_SetRenderText(TVorlexPdf2Image_ContentOptions* pContentOptions,
                                                            int bRenderText)
{
    // Any nonzero number counts as true, so 2 and 1 store the same flag and hash alike.
    return SetTyped<TVorlexPdf2Image_ContentOptions>(pContentOptions, g_szContentOptionsInvalid,
                                                [&](auto& o) { o.m_bRenderText = bRenderText != 0; });
}

// ---------------------------------------------------------------------------
// Image options

VORLEX_API TVorlexPdf2Image_ImageOptionsType VorlexPdf2Image_ImageOptions_GetType(
    TVorlexPdf2Image_ImageOptions* pImageOptions)
{
    // Accepts a handle of any image options class, as the check is made against the common base,
    // and the virtual GetType gives the concrete kind. Archive and viewing setters use the same
    // number to decide what they accept.
    return GetTyped<TVorlexPdf2Image_ImageOptions>(pImageOptions, g_szImageOptionsInvalid, 0,
                                              [](auto& o) { return o.GetType(); });
}

VORLEX_API TVorlexPdf2Image_FaxVerticalResolution VorlexPdf2Image_FaxImageOptions_GetVerticalResolution(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions)
{
    return GetTyped<TVorlexPdf2Image_FaxImageOptions>(pImageOptions, g_szFaxOptionsInvalid, 0,
                                                 [](auto& o) { return o.m_iVerticalResolution; });
}

VORLEX_API int VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions, TVorlexPdf2Image_FaxVerticalResolution iVerticalResolution)
{
    // Stored as given. At conversion 2 selects 196 dpi and any other number 98.
    return SetTyped<TVorlexPdf2Image_FaxImageOptions>(pImageOptions, g_szFaxOptionsInvalid,
                                                 [&](auto& o) { o.m_iVerticalResolution = iVerticalResolution; });
}

VORLEX_API TVorlexPdf2Image_TiffBitonalCompressionType VorlexPdf2Image_FaxImageOptions_GetCompression(
    TVorlexPdf2Image_FaxImageOptions* pImageOptions)
{
    return GetTyped<TVorlexPdf2Image_FaxImageOptions>(pImageOptions, g_szFaxOptionsInvalid, 0,
                                                 [](auto& o) { return o.m_iCompression; });
}

VORLEX_API int VorlexPdf2Image_FaxImageOptions_SetCompression(TVorlexPdf2Image_FaxImageOptions* pImageOptions,
                                                              TVorlexPdf2Image_TiffBitonalCompressionType iCompression)
{
    // Stored as given. Apply acts on 1 and 2 and leaves the renderer's compression for other
    // numbers.
    return SetTyped<TVorlexPdf2Image_FaxImageOptions>(pImageOptions, g_szFaxOptionsInvalid,
                                                 [&](auto& o) { o.m_iCompression = iCompression; });
}

VORLEX_API TVorlexPdf2Image_TiffJpegImageOptions* VorlexPdf2Image_TiffJpegImageOptions_New(void)
{
    return NewTypedHandle<TVorlexPdf2Image_TiffJpegImageOptions>();
}

VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_GetJpegQuality(
    TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions)
{
    return GetQuality<TVorlexPdf2Image_TiffJpegImageOptions>(pImageOptions, g_szTiffJpegOptionsInvalid);
}

VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_SetJpegQuality(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                   int iJpegQuality)
{
    return SetQuality<TVorlexPdf2Image_TiffJpegImageOptions>(pImageOptions, g_szTiffJpegOptionsInvalid, iJpegQuality);
}

VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_GetColorSpace(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                  TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return GetColorSpace<TVorlexPdf2Image_TiffJpegImageOptions>(pImageOptions, g_szTiffJpegOptionsInvalid,
                                                                pColorSpace);
}

VORLEX_API int VorlexPdf2Image_TiffJpegImageOptions_SetColorSpace(TVorlexPdf2Image_TiffJpegImageOptions* pImageOptions,
                                                                  const TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return SetColorSpace<TVorlexPdf2Image_TiffJpegImageOptions>(pImageOptions, g_szTiffJpegOptionsInvalid,
                                                                pColorSpace);
}

VORLEX_API TVorlexPdf2Image_TiffLzwImageOptions* VorlexPdf2Image_TiffLzwImageOptions_New(void)
{
    return NewTypedHandle<TVorlexPdf2Image_TiffLzwImageOptions>();
}

VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_TiffLzwImageOptions_GetBackground(
    TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions)
{
    return GetTyped<TVorlexPdf2Image_TiffLzwImageOptions>(pImageOptions, g_szTiffLzwOptionsInvalid, 0,
                                                     [](auto& o) { return o.m_values.iBackground; });
}

VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_SetBackground(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 TVorlexPdf2Image_BackgroundType iBackground)
{
    // The value is not checked. When it is applied, 1 means opaque and everything else asks for an
    // alpha channel.
    return SetTyped<TVorlexPdf2Image_TiffLzwImageOptions>(pImageOptions, g_szTiffLzwOptionsInvalid,
                                                     [&](auto& o) { o.m_values.iBackground = iBackground; });
}

VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_GetColorSpace(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return GetColorSpace<TVorlexPdf2Image_TiffLzwImageOptions>(pImageOptions, g_szTiffLzwOptionsInvalid, pColorSpace);
}

VORLEX_API int VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(TVorlexPdf2Image_TiffLzwImageOptions* pImageOptions,
                                                                 const TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return SetColorSpace<TVorlexPdf2Image_TiffLzwImageOptions>(pImageOptions, g_szTiffLzwOptionsInvalid, pColorSpace);
}

VORLEX_API TVorlexPdf2Image_TiffFlateImageOptions* VorlexPdf2Image_TiffFlateImageOptions_New(void)
{
    return NewTypedHandle<TVorlexPdf2Image_TiffFlateImageOptions>();
}

VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_TiffFlateImageOptions_GetBackground(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions)
{
    return GetTyped<TVorlexPdf2Image_TiffFlateImageOptions>(pImageOptions, g_szTiffFlateOptionsInvalid, 0,
                                                       [](auto& o) { return o.m_values.iBackground; });
}

VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_SetBackground(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, TVorlexPdf2Image_BackgroundType iBackground)
{
    return SetTyped<TVorlexPdf2Image_TiffFlateImageOptions>(pImageOptions, g_szTiffFlateOptionsInvalid,
                                                       [&](auto& o) { o.m_values.iBackground = iBackground; });
}

VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_GetColorSpace(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return GetColorSpace<TVorlexPdf2Image_TiffFlateImageOptions>(pImageOptions, g_szTiffFlateOptionsInvalid,
                                                                 pColorSpace);
}

VORLEX_API int VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(
    TVorlexPdf2Image_TiffFlateImageOptions* pImageOptions, const TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return SetColorSpace<TVorlexPdf2Image_TiffFlateImageOptions>(pImageOptions, g_szTiffFlateOptionsInvalid,
                                                                 pColorSpace);
}

VORLEX_API TVorlexPdf2Image_PngImageOptions* VorlexPdf2Image_PngImageOptions_New(void)
{
    return NewTypedHandle<TVorlexPdf2Image_PngImageOptions>();
}

VORLEX_API TVorlexPdf2Image_BackgroundType VorlexPdf2Image_PngImageOptions_GetBackground(
    TVorlexPdf2Image_PngImageOptions* pImageOptions)
{
    return GetTyped<TVorlexPdf2Image_PngImageOptions>(pImageOptions, g_szPngOptionsInvalid, 0,
                                                 [](auto& o) { return o.m_iBackground; });
}

VORLEX_API int VorlexPdf2Image_PngImageOptions_SetBackground(TVorlexPdf2Image_PngImageOptions* pImageOptions,
                                                             TVorlexPdf2Image_BackgroundType iBackground)
{
    // The value is not checked. With a number other than 1 and 2, Apply returns early and the PNG
    // colour space setting has no effect either.
    return SetTyped<TVorlexPdf2Image_PngImageOptions>(pImageOptions, g_szPngOptionsInvalid,
                                                 [&](auto& o) { o.m_iBackground = iBackground; });
}

VORLEX_API TVorlexPdf2Image_PngColorSpace VorlexPdf2Image_PngImageOptions_GetColorSpace(
    TVorlexPdf2Image_PngImageOptions* pImageOptions)
{
    // Returns the value directly and not through an out pointer, because the PNG colour space is a
    // plain number that cannot be unset, unlike the optional one of the TIFF and JPEG options.
    return GetTyped<TVorlexPdf2Image_PngImageOptions>(pImageOptions, g_szPngOptionsInvalid, 0,
                                                 [](auto& o) { return o.m_iColorSpace; });
}

VORLEX_API int VorlexPdf2Image_PngImageOptions_SetColorSpace(TVorlexPdf2Image_PngImageOptions* pImageOptions,
                                                             TVorlexPdf2Image_PngColorSpace iColorSpace)
{
    return SetTyped<TVorlexPdf2Image_PngImageOptions>(pImageOptions, g_szPngOptionsInvalid,
                                                 [&](auto& o) { o.m_iColorSpace = iColorSpace; });
}

VORLEX_API TVorlexPdf2Image_JpegImageOptions* VorlexPdf2Image_JpegImageOptions_New(void)
{
    return NewTypedHandle<TVorlexPdf2Image_JpegImageOptions>();
}

VORLEX_API int VorlexPdf2Image_JpegImageOptions_GetJpegQuality(TVorlexPdf2Image_JpegImageOptions* pImageOptions)
{
    return GetQuality<TVorlexPdf2Image_JpegImageOptions>(pImageOptions, g_szJpegOptionsInvalid);
}

VORLEX_API int VorlexPdf2Image_JpegImageOptions_SetJpegQuality(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                               int iJpegQuality)
{
    return SetQuality<TVorlexPdf2Image_JpegImageOptions>(pImageOptions, g_szJpegOptionsInvalid, iJpegQuality);
}

VORLEX_API int VorlexPdf2Image_JpegImageOptions_GetColorSpace(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                              TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return GetColorSpace<TVorlexPdf2Image_JpegImageOptions>(pImageOptions, g_szJpegOptionsInvalid, pColorSpace);
}

VORLEX_API int VorlexPdf2Image_JpegImageOptions_SetColorSpace(TVorlexPdf2Image_JpegImageOptions* pImageOptions,
                                                              const TVorlexPdf2Image_ColorSpace* pColorSpace)
{
    return SetColorSpace<TVorlexPdf2Image_JpegImageOptions>(pImageOptions, g_szJpegOptionsInvalid, pColorSpace);
}

// ---------------------------------------------------------------------------
// Image section mappings

VORLEX_API TVorlexPdf2Image_ImageSectionMappingType VorlexPdf2Image_ImageSectionMapping_GetType(
    TVorlexPdf2Image_ImageSectionMapping* pImageSectionMapping)
{
    return GetTyped<TVorlexPdf2Image_ImageSectionMapping>(pImageSectionMapping, g_szMappingInvalid, 0,
                                                     [](auto& o) { return o.GetType(); });
}

VORLEX_API TVorlexPdf2Image_RenderPageAtResolution* VorlexPdf2Image_RenderPageAtResolution_New(
    const TVorlexGeomUnits_Resolution* pResolution)
{
    // V is deduced from the value pointer and the range function together, so both have to name
    // the same struct type.
    return NewMapping<TVorlexPdf2Image_RenderPageAtResolution>(pResolution, ResolutionInRange, g_szDpiRange);
}

VORLEX_API int VorlexPdf2Image_RenderPageAtResolution_GetResolution(
    TVorlexPdf2Image_RenderPageAtResolution* pImageSectionMapping, TVorlexGeomUnits_Resolution* pResolution)
{
    return GetMappingValue(pImageSectionMapping, pResolution, &TVorlexPdf2Image_RenderPageAtResolution::m_resolution);
}

VORLEX_API int VorlexPdf2Image_RenderPageAtResolution_SetResolution(
    TVorlexPdf2Image_RenderPageAtResolution* pImageSectionMapping, const TVorlexGeomUnits_Resolution* pResolution)
{
    return SetMappingValue(pImageSectionMapping, pResolution, &TVorlexPdf2Image_RenderPageAtResolution::m_resolution,
                           ResolutionInRange, g_szDpiRange);
}

VORLEX_API TVorlexPdf2Image_RenderPageToMaxImageSize* VorlexPdf2Image_RenderPageToMaxImageSize_New(
    const TVorlexGeomInt_Size* pSize)
{
    // A null size and one such as 0 by 600 both give null with an illegal-argument error; just the
    // second has a message.
    return NewMapping<TVorlexPdf2Image_RenderPageToMaxImageSize>(pSize, SizeInRange, g_szSizeRange);
}

VORLEX_API int VorlexPdf2Image_RenderPageToMaxImageSize_GetSize(
    TVorlexPdf2Image_RenderPageToMaxImageSize* pImageSectionMapping, TVorlexGeomInt_Size* pSize)
{
    return GetMappingValue(pImageSectionMapping, pSize, &TVorlexPdf2Image_RenderPageToMaxImageSize::m_size);
}

VORLEX_API int VorlexPdf2Image_RenderPageToMaxImageSize_SetSize(
    TVorlexPdf2Image_RenderPageToMaxImageSize* pImageSectionMapping, const TVorlexGeomInt_Size* pSize)
{
    return SetMappingValue(pImageSectionMapping, pSize, &TVorlexPdf2Image_RenderPageToMaxImageSize::m_size,
                           SizeInRange, g_szSizeRange);
}

// ---------------------------------------------------------------------------
// The converter

VORLEX_API TVorlexPdf2Image_Converter* VorlexPdf2Image_Converter_New(void)
{
    return NewTypedHandle<TVorlexPdf2Image_Converter>();
}

VORLEX_API TVorlexImage_MultiPageDocument* VorlexPdf2Image_Converter_ConvertDocument(
    TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf2ImageProfiles_Profile* pProfile)
{
    // Declared first and so destroyed last: the document stays locked until the output guard and
    // the frame have finished. Moving it below them would release the lock too early.
    CDocumentLock const lock(pInDoc);
    CActionFrame frame(Analytics::eEventPdfToImage, "ConvertDocument");
    CCAPIOutputGuard output(pOutStreamDesc);
    TVorlexImage_Document* const pImage =
        output.Keep(frame.GetSetter(), GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexImage_Document*>(nullptr), [&] {
            return Convert(frame, TConvert::eDocument, pConverter, pInDoc, pOutStreamDesc, pProfile, 0);
        }));
    // The cast is valid because Convert returns a non-null image for a document run only after its
    // type was found to be 2; a null result stays null.
    return static_cast<TVorlexImage_MultiPageDocument*>(pImage);
}

VORLEX_API TVorlexImage_Document* VorlexPdf2Image_Converter_ConvertPage(
    TVorlexPdf2Image_Converter* pConverter, TVorlexPdf_Document* pInDoc,
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf2ImageProfiles_Profile* pProfile, int iPageNumber)
{
    // The lock, the frame and the guard are declared in the same order as in ConvertDocument, for
    // the same reason. Here the image is returned without a cast, since a page may come back as
    // either kind of image document.
    CDocumentLock const lock(pInDoc);
    CActionFrame frame(Analytics::eEventPdfToImage, "ConvertPage");
    CCAPIOutputGuard output(pOutStreamDesc);
    return output.Keep(frame.GetSetter(), GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexImage_Document*>(nullptr), [&] {
        return Convert(frame, TConvert::ePage, pConverter, pInDoc, pOutStreamDesc, pProfile, iPageNumber);
    }));
}

// ---------------------------------------------------------------------------
// Profiles

VORLEX_API TVorlexPdf2Image_ContentOptions* VorlexPdf2ImageProfiles_Profile_GetContentOptions(
    TVorlexPdf2ImageProfiles_Profile* pProfile)
{
    return WithTypedHandle<TVorlexPdf2ImageProfiles_Profile>(
        pProfile, g_szProfileInvalid, static_cast<TVorlexPdf2Image_ContentOptions*>(nullptr),
        [](RUV::CLastErrorSetter&, auto& o) {
            // Changes made through the returned handle act on the profile itself, because it is
            // the same object, and so affect the conversions that follow.
            return GetPart<TVorlexPdf2Image_ContentOptions>(o.GetContentOptions());
        });
}

VORLEX_API TVorlexPdf2ImageProfiles_ProfileType VorlexPdf2ImageProfiles_Profile_GetType(
    TVorlexPdf2ImageProfiles_Profile* pProfile)
{
    return GetTyped<TVorlexPdf2ImageProfiles_Profile>(pProfile, g_szProfileInvalid, 0, [](auto& o) { return o.GetType(); });
}

VORLEX_API TVorlexPdf2ImageProfiles_Fax* VorlexPdf2ImageProfiles_Fax_New(void)
{
    return NewTypedHandle<TVorlexPdf2ImageProfiles_Fax>();
}

VORLEX_API TVorlexPdf2Image_FaxImageOptions* VorlexPdf2ImageProfiles_Fax_GetImageOptions(
    TVorlexPdf2ImageProfiles_Fax* pProfile)
{
    return WithTypedHandle<TVorlexPdf2ImageProfiles_Fax>(
        pProfile, g_szFaxProfileInvalid, static_cast<TVorlexPdf2Image_FaxImageOptions*>(nullptr),
        [](RUV::CLastErrorSetter&, auto& o) {
            // The cast to the fax class holds because the constructor stores this class and no
            // export function here replaces the image options of a fax profile.
            return GetPart<TVorlexPdf2Image_FaxImageOptions>(o.m_pImageOptions.get());
        });
}

VORLEX_API TVorlexPdf2Image_RenderPageAsFax* VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Fax* pProfile)
{
    return WithTypedHandle<TVorlexPdf2ImageProfiles_Fax>(
        pProfile, g_szFaxProfileInvalid, static_cast<TVorlexPdf2Image_RenderPageAsFax*>(nullptr),
        [](RUV::CLastErrorSetter&, auto& o) { return GetPart<TVorlexPdf2Image_RenderPageAsFax>(o.m_pMapping.get()); });
}

VORLEX_API TVorlexPdf2ImageProfiles_Archive* VorlexPdf2ImageProfiles_Archive_New(void)
{
    return NewTypedHandle<TVorlexPdf2ImageProfiles_Archive>();
}

VORLEX_API TVorlexPdf2Image_ImageOptions* VorlexPdf2ImageProfiles_Archive_GetImageOptions(
    TVorlexPdf2ImageProfiles_Archive* pProfile)
{
    return WithTypedHandle<TVorlexPdf2ImageProfiles_Archive>(
        pProfile, g_szArchiveProfileInvalid, static_cast<TVorlexPdf2Image_ImageOptions*>(nullptr),
        [](RUV::CLastErrorSetter&, auto& o) {
            // Returned as the base class, since the archive's image options can be replaced by
            // another kind; the caller learns which one through the type getter.
            return GetPart<TVorlexPdf2Image_ImageOptions>(o.m_pImageOptions.get());
        });
}

VORLEX_API int VorlexPdf2ImageProfiles_Archive_SetImageOptions(TVorlexPdf2ImageProfiles_Archive* pProfile,
                                                               TVorlexPdf2Image_ImageOptions* pImageOptions)
{
    RUV::CLastErrorSetter setter;
    // The part is checked before the profile, so a call with both invalid reports the illegal
    // argument and not the illegal state of the profile.
    TVorlexPdf2Image_ImageOptions* const pOptions =
        CheckPartArgument<TVorlexPdf2Image_ImageOptions>(setter, pImageOptions);
    if (!pOptions)
        return 0;
    int32_t const iType = pOptions->GetType();
    // The archive takes types 2 to 4. Type 5, which the viewing profile accepts, is refused here,
    // and the options set before stay in place.
    if (iType < 2 || iType > 4) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szOptionsTypeRefused);
        return 0;
    }
    auto* const pArchive = TypedHandle<TVorlexPdf2ImageProfiles_Archive>(pProfile);
    if (!pArchive) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szArchiveProfileInvalid);
        return 0;
    }
    // The profile takes its own reference, so the caller still has to release the one it holds.
    // The object is shared: later changes through the caller's handle also reach the profile.
    pArchive->SetImageOptions(pOptions);
    return 1;
}

VORLEX_API TVorlexPdf2Image_RenderPageAtResolution* VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Archive* pProfile)
{
    return WithTypedHandle<TVorlexPdf2ImageProfiles_Archive>(
        pProfile, g_szArchiveProfileInvalid, static_cast<TVorlexPdf2Image_RenderPageAtResolution*>(nullptr),
        [](RUV::CLastErrorSetter&, auto& o) {
            // The archive has no setter for its mapping, so the stored object is still the one
            // from the constructor and the cast to the resolution class holds.
            return GetPart<TVorlexPdf2Image_RenderPageAtResolution>(o.m_pMapping.get());
        });
}

VORLEX_API TVorlexPdf2ImageProfiles_Viewing* VorlexPdf2ImageProfiles_Viewing_New(void)
{
    return NewTypedHandle<TVorlexPdf2ImageProfiles_Viewing>();
}

VORLEX_API TVorlexPdf2Image_ImageOptions* VorlexPdf2ImageProfiles_Viewing_GetImageOptions(
    TVorlexPdf2ImageProfiles_Viewing* pProfile)
{
    return WithTypedHandle<TVorlexPdf2ImageProfiles_Viewing>(
        pProfile, g_szViewingProfileInvalid, static_cast<TVorlexPdf2Image_ImageOptions*>(nullptr),
        [](RUV::CLastErrorSetter&, auto& o) {
            return GetPart<TVorlexPdf2Image_ImageOptions>(o.m_pImageOptions.get());
        });
}

VORLEX_API int VorlexPdf2ImageProfiles_Viewing_SetImageOptions(TVorlexPdf2ImageProfiles_Viewing* pProfile,
                                                               TVorlexPdf2Image_ImageOptions* pImageOptions)
{
    RUV::CLastErrorSetter setter;
    TVorlexPdf2Image_ImageOptions* const pOptions =
        CheckPartArgument<TVorlexPdf2Image_ImageOptions>(setter, pImageOptions);
    if (!pOptions)
        return 0;
    int32_t const iType = pOptions->GetType();
    // The viewing profile takes types 5 and 6, which do not overlap with the archive's 2 to 4, so
    // no options object fits both profiles.
    if (iType != 5 && iType != 6) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szOptionsTypeRefused);
        return 0;
    }
    auto* const pViewing = TypedHandle<TVorlexPdf2ImageProfiles_Viewing>(pProfile);
    if (!pViewing) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szViewingProfileInvalid);
        return 0;
    }
    pViewing->SetImageOptions(pOptions);
    return 1;
}

VORLEX_API TVorlexPdf2Image_ImageSectionMapping* VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Viewing* pProfile)
{
    return WithTypedHandle<TVorlexPdf2ImageProfiles_Viewing>(
        pProfile, g_szViewingProfileInvalid, static_cast<TVorlexPdf2Image_ImageSectionMapping*>(nullptr),
        [](RUV::CLastErrorSetter&, auto& o) {
            // Returned as the base class because the setter below allows two kinds of mapping; a
            // cast to the resolution class would be wrong after the other kind was set.
            return GetPart<TVorlexPdf2Image_ImageSectionMapping>(o.m_pMapping.get());
        });
}

VORLEX_API int VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
    TVorlexPdf2ImageProfiles_Viewing* pProfile, TVorlexPdf2Image_ImageSectionMapping* pImageSectionMapping)
{
    RUV::CLastErrorSetter setter;
    TVorlexPdf2Image_ImageSectionMapping* const pMapping =
        CheckPartArgument<TVorlexPdf2Image_ImageSectionMapping>(setter, pImageSectionMapping);
    if (!pMapping)
        return 0;
    int32_t const iType = pMapping->GetType();
    // Types 2 and 3 are accepted, which excludes type 1. The test runs on a validated handle,
    // because GetType is a call on the object itself.
    if (iType != 2 && iType != 3) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szMappingTypeRefused);
        return 0;
    }
    auto* const pViewing = TypedHandle<TVorlexPdf2ImageProfiles_Viewing>(pProfile);
    if (!pViewing) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szViewingProfileInvalid);
        return 0;
    }
    // Replaces the 150 dpi mapping from the constructor. The old mapping is released by the
    // assignment and lives on just while someone else holds a reference to it.
    pViewing->SetImageSectionMapping(pMapping);
    return 1;
}

} // extern "C"
