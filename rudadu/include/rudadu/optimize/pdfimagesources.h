// PDF pages and JPEG files seen as TIFF documents, so that whatever consumes TIFF pages
// (page import, image-to-TIFF conversion) consumes them too.
//
// A PDF page becomes the image painted on it (the last one, when several are painted),
// with its compressed data passed on as stored when TIFF can hold it (DCT, 8-bit LZW,
// CCITT), its orientation and resolutions from the matrix that paints it. A JPEG file is
// one page decoded by the DCT filter, its height the rows that actually decode, its XMP
// packet and ICC profile read from the APP1 and APP2 markers (a profile split over
// several APP2 segments is joined in sequence order, and dropped when a piece is missing).
// Invalid input gives a document or page that reports itself invalid; nothing is thrown.
// One thread at a time.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfstring.h>

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/filters/ruvfilterdct.h>

#include <cstdint>
#include <memory>

namespace RUV {
class IErrorContext;
} // namespace RUV

namespace PDF_TIFF {

class CPage;

// A PDF file as a TIFF document of one page per PDF page (from 1). Read only.
class CDocument : public TIFF::CDocument {
public:
    CDocument(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext, bool bUnused);
    ~CDocument() override;

    int32_t GetPageCount() override;
    // A new page over PDF page n, owned by the caller's first reference.
    TIFF::CPage* GetPage(int32_t nPage) override;
    TIFF::CPage* CreatePage() override;

    PDF::CDocument* GetPdfDocument() const noexcept { return m_pDocument.get(); }

protected:
    bool OnIsValid() const override;

private:
    PDF::CTextString m_password;
    std::unique_ptr<PDF::CDocument> m_pDocument;
};

// The image painted on one PDF page; its fields are the TIFF image fields.
class CPage : public TIFF::CPage {
public:
    CPage(CDocument* pDocument, int32_t nPage);
    ~CPage() override;

    // Decoded samples for uncompressed pages, else none.
    TIFF::TStreamPtr GetSamples() override;
    // The stored image data for compressed pages, else none.
    TIFF::TStreamPtr GetCompressedStream() override;
    TIFF::TStreamPtr GetXMPPacket() override;
    TIFF::TStreamPtr GetICCProfile() override;

    int32_t GetPageNumber() const noexcept { return m_nPage; }

protected:
    bool OnIsValid() const override;

private:
    friend class CContentParser;
    // Describes the page by the image XObject painted under the matrix.
    void SetImage(PDF::CObjectPtr const& pXObject, PDF::CTransformMatrix const& ctm);

    int32_t m_nPage = 0;
    RUV::CObjectPtr<CDocument> m_pOwner;
    TIFF::TStreamPtr m_pICC;
    TIFF::TStreamPtr m_pXMP;
    TIFF::TStreamPtr m_pPageData;
    bool m_bCompressed = false;
};

// Walks a page's content and hands each painted image XObject to the page.
class CContentParser : public PDF::CContentParser {
public:
    CContentParser(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, PDF::CRect const& rcCrop,
                   int nRotation, CPage* pPage);
    ~CContentParser() override;

    void OnInvokeImageXObject(char const* szName) override;
    // Puts the page rotation in front of the current matrix.
    void ApplyRotation(PDF::CTransformMatrix const& rotation);

private:
    CPage* m_pPage;
};

} // namespace PDF_TIFF

namespace JPEG {

// A JPEG file as a TIFF document of one page. Read only.
class CDocument : public TIFF::CDocument {
public:
    CDocument(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext, bool bUnused);
    ~CDocument() override;

    int32_t GetPageCount() override;
    TIFF::CPage* GetPage(int32_t nPage) override;
    TIFF::CPage* CreatePage() override;

    // The JPEG data (null when the file does not start with FF D8).
    RUV::IBasicStream<unsigned char>* GetStream() const noexcept { return m_pStream.get(); }
    RUV::IErrorContext* GetJpegErrorContext() const noexcept { return m_pJpegErrorContext; }

protected:
    bool OnIsValid() const override;

private:
    TIFF::TStreamPtr m_pStream;
    RUV::IErrorContext* m_pJpegErrorContext = nullptr;
};

class CPage : public TIFF::CPage {
public:
    // The limit of ICC chunks one profile may have (the chunk count is one byte).
    static constexpr int c_nMaxICCChunks = 255;

    CPage(CDocument* pDocument, RUV::IErrorContext* pErrorContext);
    ~CPage() override;

    int32_t const* GetColorMap() const override;
    double GetXResolution() const override;
    double GetYResolution() const override;
    int32_t GetWidth() const override;
    // The number of rows that decode.
    int32_t GetHeight() const override;
    int32_t GetSamplesPerPixel() const override;
    int32_t GetBitsPerSample() const override;
    int32_t GetExtraSampleCount() const override;
    int32_t GetPhotometric() const override;
    int32_t GetCompression() const override;
    TIFF::TExtraSamples const* GetExtraSamples() const override;
    // The decoder from the first row; YCCK data (which the decoder delivers inverted)
    // comes inverted back to CMYK.
    TIFF::TStreamPtr GetSamples() override;
    // The whole JPEG file, except for YCCK data.
    TIFF::TStreamPtr GetCompressedStream() override;
    TIFF::TStreamPtr GetXMPPacket() override;
    TIFF::TStreamPtr GetICCProfile() override;

    RUV::CDCTParameters const& GetParameters() const noexcept { return m_parameters; }

protected:
    bool OnIsValid() const override;

private:
    RUV::CDCTParameters m_parameters;
    TIFF::TStreamPtr m_pDecoder;
    RUV::CObjectPtr<CDocument> m_pOwner;
    int32_t m_nRows = 0;
    bool m_bValid = false;
};

} // namespace JPEG

namespace TIFF {

class CImgImporterParameters {
public:
    // Dots per inch written for a page whose source resolution is below 10.
    double m_dDefaultResolution = 96.0;
    // Not read by the conversion.
    bool m_bOption = false;
    // JPEG data arriving as compression 6 is written as compression 7.
    bool m_bNewJpeg = false;
};

// Writes a TIFF file from the pages of JPEG, TIFF and PDF inputs: one output page per
// input page, its compressed data taken over when the source delivers it, LZW (or CCITT
// T.6 for bitonal pages) otherwise. PageNumber counts from 0 across all inputs.
class CImgImporter : public CDocument {
public:
    // Pages whose decoded rows are longer are refused, as are pages above 4 GiB.
    static constexpr int64_t c_nMaxRowBytes = int64_t{1} << 28;

    CImgImporter(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pOutput, RUV::IErrorContext* pErrorContext);
    ~CImgImporter() override;

    // The first of JPEG, TIFF and PDF that accepts the input, owned by the caller's first
    // reference; null when none does.
    static CDocument* GetDocument(RUV::IBasicStream<unsigned char>* pInput, RUV::IErrorContext* pErrorContext);

    bool AddImage(RUV::IBasicStream<unsigned char>* pInput, CImgImporterParameters const& parameters,
                  RUV::IErrorContext* pErrorContext);
    bool AddImage(CDocument* pDocument, CImgImporterParameters const& parameters);
    bool CreatePage(CPage* pSource, CImgImporterParameters const& parameters);
    using CDocument::CreatePage;

    int32_t GetPageCounter() const noexcept { return m_nPageCounter; }

private:
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pOutputStream;
    int32_t m_nPageCounter = 0;
};

} // namespace TIFF
