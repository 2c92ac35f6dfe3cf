// The recognition engine interface and what travels through it: the page image handed
// to an engine (with its TIFF load and save), the description of an image that a result
// refers to, a read-only stream over an image's samples, the job that drives one
// post/poll cycle and leaves its outcome as the thread's last error, the guard that
// owns an engine, and the zero-filled byte matrix of the image algorithms.
// Engines, images and results are shared with plug-in libraries built separately: the
// order of the virtual operations and of the image fields is part of their contract.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace TIFF {

class COCRImage;
class COCRResult;

// A recognition engine: takes one page image and produces a result, optionally a
// processed image and a one-bit mask.
class COCREngine {
public:
    // Names one posted image; 0: no job.
    using TToken = int32_t;

    virtual ~COCREngine() = default;
    virtual bool IsValid() = 0;
    // The text of the last failure, or null.
    virtual unsigned short const* GetLastErrorDescription() = 0;
    virtual int32_t GetLastErrorType() { return 0; }
    virtual bool SetLanguages(char const* szLanguages) = 0;
    virtual bool SetParams(char const* szParams) = 0;
    // 0 on failure.
    virtual TToken Post(COCRImage* pImage, bool bFlag) = 0;
    // 0 finished, 2 failed, anything else not finished.
    virtual int32_t Poll(TToken token, bool bFlag) = 0;
    // Owned by the engine until Clear of the token.
    virtual COCRResult* GetResult(TToken token) = 0;
    // Null when the engine keeps the posted image.
    virtual COCRImage* GetImage(TToken token) = 0;
    // Null when there is no mask.
    virtual COCRImage* GetMask(TToken token) = 0;
    virtual void Clear(TToken token) = 0;
};

// The plug-in that made an engine; engines made by a plug-in go back to it.
class IOCRPlugin : public virtual RUV::IObject {
public:
    virtual char const* GetEngineName() const = 0;
    virtual COCREngine* CreateEngine(unsigned short const* szParams) = 0;
    virtual void DestroyEngine(COCREngine* pEngine) = 0;
    virtual unsigned short const* GetErrorMessage() const = 0;
    virtual ~IOCRPlugin() = default;
};

// A page image in memory: rows top first, packed without padding beyond whole bytes;
// 1 bit (most significant bit leftmost), 8 bits gray or 24 bits RGB.
class COCRImage {
public:
    // Larger sample arrays are refused, so that a small file cannot ask for any amount
    // of memory.
    static constexpr uint64_t kMaxSampleBytes = uint64_t{1} << 30;

    COCRImage() = default;
    COCRImage(COCRImage const&) = delete;
    COCRImage& operator=(COCRImage const&) = delete;
    virtual ~COCRImage();

    // Writes a one-page TIFF file (Deflate with bCompress); false when the stream is
    // missing or the page cannot be made or written.
    bool SaveToTiff(RUV::IBasicStream<unsigned char>* pStream, bool bCompress);
    // Reads the one page of a TIFF file: 1-bit or 8-bit BlackIsZero, or 8-bit RGB,
    // without extra samples and upright. True only when every sample was read.
    bool LoadFromTiff(RUV::IBasicStream<unsigned char>* pStream);

    // Replaces the samples by nWidth × nHeight pixels of nBitsPerPixel, zero-filled,
    // and sets the geometry; false (image unchanged) for sizes out of range.
    bool Allocate(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel);
    // Bytes of the sample array (bytes per row × height).
    uint64_t GetSampleSize() const noexcept;

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // 1, 8 or 24.
    int32_t m_nBitsPerPixel = 0;
    // (bits per pixel × width + 7) / 8.
    int32_t m_nBytesPerRow = 0;
    double m_dXResolution = 0;
    double m_dYResolution = 0;
    // Set whenever the image receives samples.
    bool m_bModified = true;
    bool m_bFlag = true;
    // Degrees: 0, 90, 180 or 270.
    int32_t m_nOrientation = 0;
    // Radians.
    double m_dSkew = 0;
    // Owned, bytes per row × height bytes, or null.
    unsigned char* m_pSamples = nullptr;

private:
    void FreeSamples() noexcept;
};

// An image that belongs to a result: the page image, the content image (whose pixels
// the result's coordinates use) or the mask.
class COCRImageDescr {
public:
    static constexpr int32_t kNameSize = 400;

    COCRImageDescr() = default;
    // Copies the geometry of the image; a name longer than 399 units is cut.
    explicit COCRImageDescr(COCRImage const& image, unsigned short const* szName = nullptr);

    // Stores at most 399 units of the zero-terminated name (nCount units when not -1);
    // null empties it.
    void SetName(unsigned short const* szName, int64_t nCount = -1);

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    double m_dXResolution = 0;
    double m_dYResolution = 0;
    int32_t m_nOrientation = 0;
    double m_dSkew = 0;
    unsigned short m_szName[kNameSize] = {};
};

// Reads the samples of an image without owning them.
class COcrImageSamplesStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    explicit COcrImageSamplesStream(COCRImage const& image);
    COcrImageSamplesStream(unsigned char const* pStart, uint64_t nSize);
    ~COcrImageSamplesStream() override;

    using RUV::CObject::IsValid;

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    RUV::IBasicStream<unsigned char>* OnDuplicate() override;

private:
    unsigned char const* m_pStart = nullptr;
    unsigned char const* m_pPosition = nullptr;
    unsigned char const* m_pEnd = nullptr;
};

// One post/poll cycle of an engine. A failed post or a poll that reports 2 leaves the
// error "OCR error: '%msg%'." with the engine's description as the thread's last error;
// success leaves an empty one.
class COcrJob {
public:
    COcrJob() = default;
    COcrJob(COcrJob const&) = delete;
    COcrJob& operator=(COcrJob const&) = delete;
    ~COcrJob();

    bool Post(COCREngine* pEngine, COCRImage* pImage, bool bFlag);
    int32_t Poll(bool bFlag);
    COCRResult* GetResult();
    COCRImage* GetImage();
    COCRImage* GetMask();
    // Releases the job in the engine and makes the job idle.
    void Clear();

    COCREngine* GetEngine() const noexcept { return m_pEngine; }
    COCREngine::TToken GetToken() const noexcept { return m_token; }

private:
    COCREngine* m_pEngine = nullptr;
    COCREngine::TToken m_token = 0;
};

// Owns an engine and hands it back to the plug-in that made it (or deletes it when
// there is none).
class COCREngineGuard {
public:
    // With a plug-in, the engine is the plug-in's engine for the parameters.
    COCREngineGuard(IOCRPlugin* pPlugin, unsigned short const* szParams);
    COCREngineGuard(COCREngineGuard const&) = delete;
    COCREngineGuard& operator=(COCREngineGuard const&) = delete;
    virtual ~COCREngineGuard();

    COCREngine* GetEngine() const noexcept { return m_pEngine; }
    // Releases the held engine (when it differs) and takes pEngine.
    COCREngineGuard& operator=(COCREngine* pEngine);

private:
    void ReleaseEngine() noexcept;

    IOCRPlugin* m_pPlugin = nullptr;
    COCREngine* m_pEngine = nullptr;
};

template <class T>
class CMatrix;

// Zero-filled byte matrix, row-major: the element at (x, y) is at y × width + x.
template <>
class CMatrix<unsigned char> {
public:
    CMatrix(int32_t nWidth = 0, int32_t nHeight = 0) { Resize(nWidth, nHeight); }

    // Sets the size; every element reads 0 afterwards. Negative sizes give 0.
    void Resize(int32_t nWidth, int32_t nHeight)
    {
        m_nWidth = nWidth > 0 ? nWidth : 0;
        m_nHeight = nHeight > 0 ? nHeight : 0;
        m_data.clear();
        m_data.resize(RUV::BufferDetail::BytesFor(static_cast<uint64_t>(m_nWidth), static_cast<uint64_t>(m_nHeight)));
    }
    int32_t GetWidth() const noexcept { return m_nWidth; }
    int32_t GetHeight() const noexcept { return m_nHeight; }
    bool IsEmpty() const noexcept { return m_data.empty(); }
    unsigned char* GetData() noexcept { return m_data.data(); }
    unsigned char const* GetData() const noexcept { return m_data.data(); }
    uint64_t GetSize() const noexcept { return m_data.size(); }
    unsigned char& At(int32_t x, int32_t y) noexcept
    {
        return m_data[static_cast<uint64_t>(y) * static_cast<uint64_t>(m_nWidth) + static_cast<uint64_t>(x)];
    }
    unsigned char At(int32_t x, int32_t y) const noexcept
    {
        return m_data[static_cast<uint64_t>(y) * static_cast<uint64_t>(m_nWidth) + static_cast<uint64_t>(x)];
    }

private:
    RUV::CBuffer<unsigned char, true> m_data;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

} // namespace TIFF
