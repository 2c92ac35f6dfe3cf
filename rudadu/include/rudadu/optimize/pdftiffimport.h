// The TIFF importer: a document under construction that turns images of the TIFF image
// model into PDF image XObjects of its own file.
//
// The optimizer embeds one importer as its output document and writes the optimized
// document into it, so the importer's compliance is the output's. When an image is
// recompressed as mixed raster content, its layers and cut-out pictures come back as TIFF
// images and CreateImage makes them image XObjects: the foreground with the bitonal mask
// as its stencil Mask, the background and the pictures alone.
//
// CreateImage chooses the colour space by the photometric interpretation (an embedded
// ICC profile first), the filter by the compression (JPEG, JPEG 2000, JBIG2 and Deflate
// data pass through unchanged when the TIFF library can deliver them whole; the rest is
// encoded anew), splits one alpha sample off into a soft mask and widens or unpacks depths
// PDF cannot hold. Colour spaces are made once per importer: device spaces, or under
// PDF/A calibrated ones when the output intent does not cover the colour model; ICC-based
// spaces once per distinct profile. Every failure is an empty result; the caller decides.
// New objects are indirect, kept out of object streams. One thread at a time.
#pragma once

#include <rudadu/creator/pdfcreator.h>
#include <rudadu/image/pdfcodec.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvmap.h>

#include <vector>

namespace DOC {
class CCMS;
} // namespace DOC

namespace TIFF {
class CImage;
class CPage;
} // namespace TIFF

namespace PDF {

class CContentGeneratorEx;
class CResources;

// --- Page import (pdftiffimport_page.cpp) ------------------------------------------------
// How a TIFF page becomes a PDF page.
struct CTIFFImporterParameters {
    // Not read by page import.
    bool m_bOption1 = false;
    bool m_bOption2 = false;
    // Dots per inch of an image whose resolution is below 1.
    double m_dDefaultResolution = 96.0;
    // Page sizes are divided by it; the page gets "UserUnit" when it is not 1.
    double m_dUserUnit = 1.0;
    // No recognised-text layer.
    bool m_bNoText = false;
    // Not read by page import.
    TPDFCompliance m_eCompliance = 0x1701;
};

class CTIFFImporter : public CCreator {
public:
    // One slot per DOC::CColorSpace::TType value 0 to 12.
    static constexpr int c_nColorSpaceSlots = 13;

    explicit CTIFFImporter(RUV::IErrorContext* pErrorContext);
    ~CTIFFImporter() override;
    CTIFFImporter(CTIFFImporter const&) = delete;
    CTIFFImporter& operator=(CTIFFImporter const&) = delete;

    // Writes the catalog's "OCProperties" when page import reserved optional-content
    // groups ("Foreground", "Text Color", "Background", those reserved), forgets the
    // colour spaces and optional-content objects made for the file being closed (they
    // belong to it), then closes the creator.
    bool Close() override;

    // The image XObject of the TIFF image, or empty. A mask, when given and the image
    // carries no alpha, becomes the result's stencil "Mask".
    CObjectPtr CreateImage(TIFF::CImage* pImage, TIFF::CImage* pMask);

    // The importer's colour space of a colour model (0 gray, 1 RGB, 2 CMYK, 5 Lab), or
    // empty. Made once and cached, except a CMYK request that PDF/A cannot satisfy, which
    // is reported each time.
    CObjectPtr CreateColorSpace(DOC::CColorSpace::TType eType);
    // [/CalGray dict] for one component, else [/CalRGB dict]: WhitePoint, Matrix (when
    // given, 3 x components values), Gamma (one value, or one per component).
    CObjectPtr CreateCalibratedColorSpace(int nComponents, double const* pMatrix, double const* pWhitePoint,
                                          double dGamma);
    // [/Lab << WhitePoint Range >>].
    CObjectPtr CreateLabColorSpace(double const* pWhitePoint, double const* pRange);
    // [/ICCBased stream], one per distinct profile (by SHA-1 of its bytes). An empty
    // alternate becomes the device space of the profile's component count (1, 3, 4);
    // empty for any other count or a profile the colour module cannot open.
    CObjectPtr CreateICCBasedColorSpace(RUV::IBasicStream<unsigned char>* pProfile, CObjectPtr const& pAlternate);
    // Installs an RGB or CMYK profile as the default space of its colour model and returns
    // it; empty (nothing installed) for other profiles and invalid streams. A space
    // already cached for that model is kept.
    CObjectPtr SetDefaultProfile(RUV::IBasicStream<unsigned char>* pProfile);
    CObjectPtr SetDefaultProfile(char const* szPath);

    // --- Page import (pdftiffimport_page.cpp) --------------------------------------------
    // Appends the TIFF page as a page: its images (for a mixed raster content page the
    // background, the foreground through the page as its mask, the cut-out pictures)
    // sized by the main image's resolution and turned by its orientation, and the
    // recognition result of tag 41202 as invisible text. False when nothing was added.
    bool CreatePage(TIFF::CPage* pPage, CTIFFImporterParameters parameters);
    // The optional-content objects of the layers, made on first call and shared by
    // every page: the text group, the membership "all off" of it, the foreground and
    // the background group.
    CObjectPtr GetTextOCG();
    CObjectPtr GetNoTextOCMD();
    CObjectPtr GetForegroundOCG();
    CObjectPtr GetBackgroundOCG();
    // Paints one image, with m_bLayers under its optional content: a foreground with a
    // stencil mask twice (through the mask under the text group, the mask in black
    // under the membership). Always true.
    bool SetOCGnInvokeImage(CObjectPtr const& pImage, CContentGeneratorEx* pGenerator, CResources& resources,
                            bool bBackground);

    // Settings of the class (never changed in the system): optional content for layers,
    // and the compression wrapped around JPEG data passed through (10 none).
    bool m_bLayers = false;
    TPDFCompression m_eJpegCompression = eCompressionFlate;

protected:
    // The colour spaces by DOC::CColorSpace::TType.
    CObjectPtr m_aColorSpaces[c_nColorSpaceSlots];
    DOC::CCMS* m_pCMS = nullptr;
    // Optional content of page layers, reserved on first use by page import.
    CObjectPtr m_pTextOCG;
    CObjectPtr m_pNoTextOCMD;
    CObjectPtr m_pForegroundOCG;
    CObjectPtr m_pBackgroundOCG;
    CObjectPtr m_pDefaultRGB;
    CObjectPtr m_pDefaultCMYK;
    // ICC-based spaces by the hexadecimal SHA-1 text of the profile (with its zero); the
    // values index m_iccSpaces, which holds the references.
    RUV::CBasicMap m_mapICC;
    std::vector<CObjectPtr> m_iccSpaces;

private:
    // Close: the catalog's "OCProperties" for the groups reserved (pdftiffimport_page.cpp).
    void WriteOCProperties();
    CObjectPtr ReserveGroup(CObjectPtr& pGroup);
    void ForgetObjects();
    RUV::IErrorContext* Context() const;
};

} // namespace PDF
