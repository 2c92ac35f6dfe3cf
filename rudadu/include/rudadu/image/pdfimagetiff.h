// One PDF image seen as a read-only TIFF document of a single page, so that the TIFF
// page copiers can work on an image of a PDF document without a TIFF file being
// written. The page answers the TIFF image questions from the image: sizes, bits,
// components and photometric interpretation from its colour space, its decoded samples
// (chunky rows, the layout TIFF pages deliver) and its stored data.
//
// The view holds a copy of the image (sharing its object, colour space and sample
// stream); each page holds a counted reference to its view. One thread at a time.
#pragma once

#include <rudadu/image/pdfimage.h>

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <cstdint>

namespace RUV {
class IErrorContext;
} // namespace RUV

namespace PDF {

class CTiffDocument : public TIFF::CDocument {
public:
    // Copies the image and rewinds its sample stream; the error context (not counted)
    // is handed to each page.
    CTiffDocument(CImage const& image, RUV::IErrorContext* pErrorContext);
    ~CTiffDocument() override;

    int32_t GetPageCount() override;
    // A new page over the image, whatever the number; the caller takes the first
    // reference. Null when the view is invalid.
    TIFF::CPage* GetPage(int32_t nPage) override;
    // Read only: null.
    TIFF::CPage* CreatePage() override;

    CImage& GetImage() noexcept { return m_image; }
    RUV::IErrorContext* GetImageErrorContext() const noexcept { return m_pImageErrorContext; }

protected:
    // The image has a PDF object and that object is valid.
    bool OnIsValid() const override;

private:
    CImage m_image;
    RUV::IErrorContext* m_pImageErrorContext = nullptr;
};

class CTiffPage : public TIFF::CPage {
public:
    CTiffPage(CTiffDocument* pDocument, RUV::IErrorContext* pErrorContext);
    ~CTiffPage() override;

    double GetXResolution() const override;
    double GetYResolution() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    int32_t GetSamplesPerPixel() const override;
    int32_t GetBitsPerSample() const override;
    int32_t GetExtraSampleCount() const override;
    int32_t GetPhotometric() const override;
    // The image's decoded samples from the first row (the image's own shared stream).
    TIFF::TStreamPtr GetSamples() override;
    // The image data as stored, still encoded with its PDF filters.
    TIFF::TStreamPtr GetCompressedStream() override;
    TIFF::TStreamPtr GetXMPPacket() override;
    TIFF::TStreamPtr GetICCProfile() override;

    // The view's error context, for whoever decodes the page's data.
    RUV::IErrorContext* GetPageErrorContext() const noexcept { return m_pErrorContext; }

protected:
    // Fixed when the page is made: the image's object is valid and its colour space
    // could be resolved.
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<CTiffDocument> m_pView;
    RUV::IErrorContext* m_pErrorContext = nullptr;
    int32_t m_nKind = -1;
    int32_t m_nComponents = 0;
    bool m_bValid = false;
};

} // namespace PDF
