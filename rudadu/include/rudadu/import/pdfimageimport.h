// The image importer: a new PDF document whose pages are images.
//
// Each call places one image on a new page appended to the document: the image's data is
// compressed by its kind (bitonal, palette, continuous tone) or kept as it is when its
// filter already matches, masks and soft masks are handled as the document's PDF/A claim
// allows, the page is sized from the image's pixels, resolution and orientation and the
// page settings, and its content paints the image. PDF/A documents get apt colour spaces
// and, at level A, a structure tree with one Figure per page.
//
// Typical use: create the output document (CDocument::Create), set its compliance,
// adjust the settings, then per page set the page settings and call CreatePageFromImage;
// Close writes the document. The public settings may be written directly between calls.
// Problems are reported through the document file's error context; nothing throws out
// of the entry points that read images. One thread at a time.
#pragma once

#include <rudadu/creator/pdfcreator.h>
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstring.h>

namespace PDF {

class CImageImport : public CCreator {
public:
    explicit CImageImport(RUV::IErrorContext* pErrorContext);
    ~CImageImport() override;
    CImageImport(CImageImport const&) = delete;
    CImageImport& operator=(CImageImport const&) = delete;

    // Forgets the colour spaces, then (when a document is open) sets the Creator when
    // none is set, asks for a creation date and finishes and writes the document. True
    // without document.
    bool Close() override;

    void SetAlt(unsigned short const* szAlt);
    void SetLang(unsigned short const* szLang);
    // Stored after normalising against the document's compliance at the time of the call.
    void SetBitonalCompression(TPDFCompression eCompression);
    void SetIndexedCompression(TPDFCompression eCompression);
    void SetContinousCompression(TPDFCompression eCompression);
    void GetPageSize(double* pWidth, double* pHeight) const;
    // Names an ICC profile file (version 2, RGB, CMYK or gray) for its colour family;
    // false, nothing changed, for anything else.
    bool SetColorSpaceProfile(char const* szPath);

    // Builds and appends one page; the page dictionary, or empty when none was appended.
    CObjectPtr CreatePageFromImage(CImage& image, TPDFOrientation eOrientation);
    // The codec's current page.
    bool CreatePageFromImage(CCodec* pCodec);
    // Pages first to last of the image file (out-of-range bounds are brought in).
    bool CreatePageFromImage(RUV::IBasicStream<unsigned char>* pStream, int nFirstPage, int nLastPage);

    // Written as the page's CropBox (left, bottom, right, top) when any is non-zero.
    double m_aCropBox[4] = {0, 0, 0, 0};
    CTextString m_strAlt;
    CTextString m_strLang;
    double m_dLeftMargin = 0;
    double m_dBottomMargin = 0;
    double m_dRightMargin = 0;
    double m_dTopMargin = 0;
    // Given to codecs the stream entry point opens; also used for images whose own
    // resolution is not a positive finite number.
    double m_dDefaultResolution = 96;
    double m_dPageWidth = 595;
    double m_dPageHeight = 842;
    TPDFCompression m_eBitonalCompression = eCompressionG4;
    TPDFCompression m_eIndexedCompression = eCompressionFlate;
    TPDFCompression m_eContinousCompression = eCompressionDCT;
    int32_t m_iQuality = 80;
    bool m_bFitPageToImage = true;
    bool m_bScaleImageToPage = false;
    bool m_bCenterImage = false;
    bool m_bOrientPageToImage = false;
    bool m_bDecompress = false;
    bool m_bExpandToBytes = false;
    bool m_bStrictDecoding = false;
    RUV::CBasicString<char> m_strRGBProfile;
    RUV::CBasicString<char> m_strCMYKProfile;
    RUV::CBasicString<char> m_strGrayProfile;
    // Made on first use for the document and reused; not owned.
    CColorSpace* m_pRGBColorSpace = nullptr;
    CColorSpace* m_pCMYKColorSpace = nullptr;
    CColorSpace* m_pGrayColorSpace = nullptr;

    // No page side grows beyond this (points).
    static constexpr double c_dMaxPageSide = 14400;
    // Nor falls below this.
    static constexpr double c_dMinPageSide = 3;

protected:
    // Where problems go: the document file's context, else the importer's own.
    RUV::IErrorContext* Context() const;
    // Gives the image an apt colour space (pdfimageimport_color.cpp).
    void ApplyColorSpace(CImage& image);
    // The ICC profile embedded in the image's file becomes its colour space (an
    // ICC-based space over the device space of its family), where the output allows it.
    void ApplyEmbeddedProfile(CImage& image, CCodec const& codec);
    // Tags the page for PDF/A level A (pdfimageimport_struct.cpp).
    void TagPage(CObjectPtr const& pPage, RUV::CTransformMatrix const& matrix);

private:
    CColorSpace* MakeICCSpace(RUV::CBasicString<char>& strPath, int iFamily);
    CColorSpace* MakeCalibratedSpace(bool bRGB);
    CColorSpace* MakeDefaultCMYKSpace();
    CObjectPtr BuildPage(CImage& image, TPDFOrientation eOrientation);
};

} // namespace PDF
