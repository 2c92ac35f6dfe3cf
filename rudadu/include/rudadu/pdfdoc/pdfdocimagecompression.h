// The compressions of image data: the last filter of an image's filter chain seen as one
// of the five format-neutral kinds (JPEG, Flate or LZW, CCITT fax, JBIG2, JPEG 2000),
// with the parameters a consumer needs to copy the compressed data unchanged or to decode
// them. Each kind reads the filter's decode-parameters object on every call, with the
// defaults of the PDF format for what the object lacks.
//
// The resource container makes them while reading (CResources::CreateImageCompression:
// every filter but the last is decoded, the last is described here); the document makes
// new ones whose parameters a created image carries as its DecodeParms, this very object.
// JBIG2 compressions are shared, one per globals stream; the others are made per image.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/docgraphics.h>

namespace PDFDOC {

class CImageCompression : public RUV::CObject, public virtual DOC::IImageCompression {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // A counted reference to the parameters is kept; null means none.
    explicit CImageCompression(PDF::CObject* pDecodeParms);
    ~CImageCompression() override;

    // The filter's name; abbreviated as in inline images.
    virtual char const* GetFilter(bool bAbbreviated) const = 0;

    // The decode-parameters object (a direct dictionary of a new compression, or what the
    // file names, maybe indirect); empty without parameters.
    PDF::CObjectPtr const& GetDecodeParms() const noexcept { return m_pDecodeParms; }

protected:
    // An indirect parameters object is written back; a direct one belongs to its image.
    void OnFinalize() override;

    // The integer entry, or the default when the parameters or the entry are missing.
    int ReadInteger(char const* szKey, int nDefault) const;

    PDF::CObjectPtr m_pDecodeParms;
};

class CJpegCompression : public CImageCompression, public DOC::IJpegCompression {
public:
    explicit CJpegCompression(PDF::CObject* pDecodeParms);
    ~CJpegCompression() override;

    char const* GetFilter(bool bAbbreviated) const override;

protected:
    // ColorTransform: 0 or 1, anything else logged and read as 1.
    TTransform OnGetTransform() const override;
};

class CGenericDataCompression : public CImageCompression, public DOC::IGenericDataCompression {
public:
    CGenericDataCompression(TType iType, PDF::CObject* pDecodeParms);
    ~CGenericDataCompression() override;

    // The empty text for a type other than Flate and LZW.
    char const* GetFilter(bool bAbbreviated) const override;

protected:
    TType OnGetType() const override { return m_iType; }
    // Predictor: 1, 2 and 10 to 15; anything else logged and read as 1.
    TPredictor OnGetPredictor() const override;
    int OnGetColors() const override;
    int OnGetBitsPerComponent() const override;
    int OnGetColumns() const override;
    // True unless EarlyChange is present and other than 1.
    bool OnIsEarlyChange() const override;

private:
    TType m_iType;
};

class CCcittFaxCompression : public CImageCompression, public DOC::ICcittFaxCompression {
public:
    explicit CCcittFaxCompression(PDF::CObject* pDecodeParms);
    ~CCcittFaxCompression() override;

    char const* GetFilter(bool bAbbreviated) const override;

protected:
    int OnGetK() const override;
    TFlag OnGetFlags() const override;
    int OnGetColumns() const override;
};

class CJbig2Compression : public CImageCompression, public DOC::IJbig2Compression {
public:
    explicit CJbig2Compression(PDF::CObject* pDecodeParms);
    ~CJbig2Compression() override;

    char const* GetFilter(bool bAbbreviated) const override;

    // The object the parameters' JBIG2Globals names (the key of the shared compression),
    // or null.
    static PDF::CObject* GetGlobalsObject(PDF::CObject* pDecodeParms);

protected:
    // The globals stream with its own filters decoded, a new stream on each call; empty
    // without globals.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetGlobals() override;
};

class CJpeg2000Compression : public CImageCompression, public DOC::IJpeg2000Compression {
public:
    CJpeg2000Compression();
    ~CJpeg2000Compression() override;

    char const* GetFilter(bool bAbbreviated) const override;
};

} // namespace PDFDOC
