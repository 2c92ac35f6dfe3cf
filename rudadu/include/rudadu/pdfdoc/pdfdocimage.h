// Images and stencil masks of a PDF document seen through the format-neutral image
// interfaces. A wrapper answers the image's properties from its dictionary (through
// PDF::CImage), hands out the decoded samples, the compression of the stored data with
// the stream still compressed by it, the colour space and the mask, writes the image as
// an image file, and reads and writes the decode array and the rendering intent.
//
// The resource container makes one wrapper per image XObject and keeps it; an inline
// image gets a new wrapper on every request and is never cached. The setters change the
// image's dictionary and data in place; they are meant for images of a document being
// created.
#pragma once

#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/doccolorspace.h>
#include <libdoc/docgraphics.h>

#include <cstdint>
#include <vector>

namespace PDFDOC {

class CImageBase : public RUV::CObject, public virtual DOC::IImageBase {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;
    using TStream = RUV::IBasicStream<unsigned char>;

    // The image's PDF object; the stream still compressed by the compression (or the
    // decoded samples without one), and the compression, both counted.
    CImageBase(PDF::CObject* pObject, TStream* pStream, DOC::IImageCompression* pCompression, bool bInline);
    ~CImageBase() override;

    // The PDF image (the wrapper's own view of the object).
    PDF::CImage& GetImage() noexcept { return m_image; }
    PDF::CObjectPtr GetObject() const { return m_image; }

    // Classifies a filter as PDF::CImage::GetCompressionType does (TPDFCompression values).
    static int GetCompressionType(char const* szFilter, PDF::CObject* pDecodeParms);

protected:
    int OnGetWidth() const override;
    int OnGetHeight() const override;
    bool OnGetInterpolate() const override;
    RUV::CObjectPtr<DOC::IImageCompression> OnGetCompression() override;
    // The smaller of the two resolutions at which the matrix paints the image.
    double OnGetResolution(RUV::CTransformMatrix const& matrix) const override;
    // The fully decoded samples with the Decode array applied, held by the image.
    RUV::CObjectPtr<TStream> OnGetSamples() override;
    RUV::CObjectPtr<TStream> OnGetStream() override;
    // An image XObject is written to the file; the object of an inline image is not.
    void OnFinalize() override;
    // False for an unknown type and when writing fails.
    bool OnExtractImage(TStream* pOutput, TImageType iType) override;
    bool OnIsInline() const override { return m_bInline; }

    // Written by the lazy sample and resolution reads of the const getters.
    mutable PDF::CImage m_image;
    bool m_bInline;
    RUV::CObjectPtr<DOC::IImageCompression> m_pCompression;
    RUV::CObjectPtr<TStream> m_pStream;
};

class CImage : public CImageBase, public DOC::IImage {
public:
    // The colour space and the mask are counted; either may be null.
    CImage(PDF::CObject* pObject, TStream* pStream, DOC::IColorSpace* pColorSpace, DOC::CMask* pMask,
           DOC::IImageCompression* pCompression, bool bInline);
    ~CImage() override;

    // The interface's form: (left, bottom, right, top, decoded samples).
    using DOC::IImage::Redact;
    // Blacks out the rows from bottom up to top (counted from the lower edge) and the
    // columns from left up to right of the given decoded samples; false when they are not
    // the image's decoded size or the colour space is not one that can be blacked out.
    bool Redact(int nTop, int nBottom, int nLeft, int nRight, std::vector<unsigned char>& samples);

    // Makes this image the soft mask of another image of a created document, with the
    // given matte colour (null for none), and answers the object to enter as that image's
    // SMask. One image serves with one matte only: another matte logs and answers null.
    PDF::CObject* AsSMask(DOC::CColor const* pMatte);

protected:
    RUV::CObjectPtr<DOC::IColorSpace> OnGetColorSpace() override;
    int OnGetBitsPerComponent() const override;
    DOC::CMask* OnGetMask() const override;
    // Only with a soft mask: that image's Matte.
    bool OnGetMatte(DOC::CColor& color) const override;
    bool OnGetDecode(DOC::CColor& lower, DOC::CColor& upper) const override;
    void OnSetDecode(DOC::CColor const& lower, DOC::CColor const& upper) override;
    bool OnGetIntent(DOC::TRenderingIntent& iIntent) override;
    void OnSetIntent(DOC::TRenderingIntent iIntent) override;
    // New samples, encoded with the image's single filter (none for a chain). The stored
    // data are no longer what the compression describes: the wrapper then hands out the
    // new samples as its stream, without compression.
    bool OnSetSamples(unsigned char const* pBytes, unsigned long nCount) override;
    // The rectangle blacked out of a copy of the given decoded samples, which then become
    // the image's samples.
    bool OnRedact(int iLeft, int iBottom, int iRight, int iTop, RUV::CBasicArray<unsigned char> const& fill) override;

private:
    RUV::CObjectPtr<DOC::IColorSpace> m_pColorSpace;
    RUV::CObjectPtr<DOC::CMask> m_pMask;
    // Matte key text to the object handed out by AsSMask.
    RUV::CIObjectMap<char*> m_SMaskForms;
};

class CImageMask : public CImageBase, public DOC::IImageMask {
public:
    CImageMask(PDF::CObject* pObject, TStream* pStream, DOC::IImageCompression* pCompression, bool bInline);
    ~CImageMask() override;

protected:
    // Decode [1 0]: the first element greater than the second.
    bool OnIsInverted() const override;
};

} // namespace PDFDOC
