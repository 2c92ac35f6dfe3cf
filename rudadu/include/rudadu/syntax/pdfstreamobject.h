// The stream data objects: where the bytes of a PDF stream come from. An indirect object
// (pdfindirectobject.h) holds the stream dictionary as its value and one of these as its
// stream object; on top of it the indirect object builds the chain of decoding filters
// that the dictionary names (GetDecodedStream), and prepares dictionary and data when a
// caller sets new data with a filter (Encode, GetEncodeFilter).
//
//   CStreamObject          any byte stream in memory
//   CFileStreamObject      a named file on disk
//   CEmbeddedStreamObject  a byte range of the PDF file itself, decrypted when the file is
//   CEncodedStreamObject   data to be encoded when it is written
//
// Every kind answers GetType with eStream and IsStream with true. GetStream and
// GetSourceStream return a plain pointer that may be a new object with count 0: the
// caller takes the first reference. A CStreamObject hands out its one stream to every
// reader, so its position moves with each of them; readers reset it first.
#pragma once

#include <rudadu/syntax/pdfobject.h>

namespace PDF {

class CFile;

class CStreamObject : public CObject {
public:
    // Keeps the stream with a reference; a null stream is allowed (no data).
    explicit CStreamObject(TByteStream* pStream);
    ~CStreamObject() override;

protected:
    int OnGetType() const override;
    bool OnIsStream() override;
    // The stream itself, on every call.
    TByteStream* OnGetStream() override;

private:
    CByteStreamPtr m_pStream;
};

class CFileStreamObject : public CObject {
public:
    // A private copy of the file name; the error context (not counted) receives the
    // report when the file cannot be opened.
    CFileStreamObject(char const* szFileName, RUV::IErrorContext* pErrorContext);
    ~CFileStreamObject() override;

    char const* GetFileName() const noexcept { return m_szFileName; }

protected:
    int OnGetType() const override;
    bool OnIsStream() override;
    // A new stream reading the file (not valid when it cannot be opened).
    TByteStream* OnGetStream() override;

private:
    char* m_szFileName = nullptr;
    RUV::IErrorContext* m_pErrorContext;
};

class CEmbeddedStreamObject : public CObject {
public:
    // The data of the indirect object pObject at nOffset, nLength bytes long, in the
    // input of the object's file. File, object number and generation are taken from the
    // object now (none and 0 for an empty pointer); the file is not kept alive.
    CEmbeddedStreamObject(CObjectPtr const& pObject, long long nOffset, long long nLength);
    ~CEmbeddedStreamObject() override;

    CFile* GetSourceFile() const noexcept { return m_pFile; }
    int GetSourceObjNumber() const noexcept { return m_nObjNumber; }
    int GetSourceGenNumber() const noexcept { return m_nGenNumber; }
    long long GetOffset() const noexcept { return m_nOffset; }
    long long GetDataLength() const noexcept { return m_nLength; }

protected:
    int OnGetType() const override;
    bool OnIsStream() override;
    // A new window on the file's input with a position of its own, decrypted when the
    // file's security handler is authenticated (metadata streams stay as they are when
    // the handler leaves metadata unencrypted). Null without a file or input, and when the decryption cannot be set up: the
    // raw bytes of an encrypted stream are never handed out as its data. The window never
    // reaches beyond the end of the file, whatever length was declared.
    TByteStream* OnGetStream() override;

private:
    // The stream is a metadata stream (its dictionary's Type is Metadata).
    bool IsClearMetadata() const;

    CFile* m_pFile = nullptr;
    int m_nObjNumber = 0;
    int m_nGenNumber = 0;
    long long m_nOffset = 0;
    long long m_nLength = 0;
};

// Sets the Flate level (see CFilter::CreateEncodeFilter) of data that Encode gave the
// object and that is not written yet; anything else stays as it is.
void SetEncodeLevel(CObjectPtr const& pObject, int iLevel);
// Makes data that Encode gave the object, and that is not written yet, go through the
// predictor that its Flate or LZW decode parameters name (CFilter::GetPrediction), which
// then stay with the data; anything else stays as it is.
void SetEncodePrediction(CObjectPtr const& pObject);

class CEncodedStreamObject : public CObject {
public:
    // Source (the data before encoding), filter name, owner (the indirect object whose
    // dictionary names the filter) and decode parameters. Adds to the owner "Filter" (or
    // "F" for an abbreviated name) and, when given, "DecodeParms" (or "DP"); adding
    // through an indirect object marks it dirty.
    //
    // The owner's dictionary is kept, not the owner itself: the owner holds this object,
    // and a reference back would be a cycle that keeps both alive for ever.
    CEncodedStreamObject(TByteStream* pSource, char const* szFilter, CObjectPtr const& pOwner,
                         CObjectPtr const& pDecodeParms);
    ~CEncodedStreamObject() override;

    bool IsAbbreviated() const noexcept { return m_bAbbreviation; }
    // The Flate level the data is written with (see CFilter::CreateEncodeFilter); zlib's
    // default until set. Data with a level of its own is compressed knowing its length.
    int GetLevel() const noexcept { return m_iLevel; }
    void SetLevel(int iLevel) noexcept { m_iLevel = iLevel; }
    // Whether a predictor named by the decode parameters is applied on writing; without
    // it the parameters are dropped, since the plain encoded data needs none.
    bool GetPredicted() const noexcept { return m_bPredicted; }
    void SetPredicted(bool bPredicted) noexcept { m_bPredicted = bPredicted; }

protected:
    int OnGetType() const override;
    bool OnIsStream() override;
    // Null: there are no encoded bytes until the data is written.
    TByteStream* OnGetStream() override;
    // The data before encoding.
    TByteStream* OnGetSourceStream() override;
    // An encode filter of the dictionary's filter that writes into the output; empty
    // without a filter name, and for a filter that cannot be made (reported to the file;
    // the dictionary then names no filter, so the data is written as it is).
    CByteStreamPtr OnGetSinkFilter(TByteStream* pOutput) override;
    // The data before encoding, from its start.
    CByteStreamPtr OnGetDecodedStream() override;

private:
    CByteStreamPtr m_pSource;
    CObjectPtr m_pDictionary;
    CFile* m_pFile = nullptr;
    int m_iLevel = -1;
    bool m_bAbbreviation = false;
    bool m_bPredicted = false;
};

} // namespace PDF
