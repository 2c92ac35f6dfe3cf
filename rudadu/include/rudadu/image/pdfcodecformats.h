// The image-file codecs of the individual formats. Each is a CCodec (pdfcodec.h) with the
// hooks of its format; they are normally made by CCodec::CreateCodec. Format libraries
// (libjpeg, libpng, libheif, the GIF library) stay behind opaque state records.
#pragma once

#include <rudadu/image/pdfcodec.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace RUV {
class CJPXParameters;
} // namespace RUV

namespace PDF {

#define VORLEX_CODEC_HOOKS                                                                \
protected:                                                                                \
    bool OnCanOpen(RUV::CBufferedInputStream* pStream) override;                          \
    bool OnOpen(RUV::CBufferedInputStream* pStream) override;                             \
    bool OnCreate(RUV::CBufferedOutputStream* pStream) override;                          \
    bool OnClose() override;                                                              \
    char const* OnGetName() const override;                                               \
    bool OnSetPage(int nPage) override;                                                   \
    bool OnBeginPage() override;                                                          \
    bool OnEndPage() override;                                                            \
    bool OnEncode(int nRow, unsigned char const* pRow) override;                          \
    bool OnDecode(int nRow, unsigned char* pRow) override;                                \
    TStream* OnGetCompressedStream() override;                                            \
    bool OnIsXRay() override;

// PBM, PGM and PPM (Netpbm P1 to P6, plain and raw), one page per file, the raster held
// in memory when read; written rows go out as they come while they come in order, and
// only a page whose rows come out of order is held until its end. The bits of bitmaps (1 = black in the file) are inverted both ways, since the
// page is 1-bit gray (0 = black); maximum values other than 2^k - 1 take the next depth of
// 1, 2, 4, 8 or 16 bits with the samples rescaled. Writes P4, P5 and P6.
class CCodecPBM : public CCodec {
public:
    explicit CCodecPBM(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}
    ~CCodecPBM() override;

    VORLEX_CODEC_HOOKS

private:
    // The next header or sample token into m_szToken (at most 19 characters); false when
    // the data ends before one starts.
    bool GetToken();
    // The next plain-bitmap digit (0 or 1), or -1.
    int GetBitDigit();
    bool ReadRaster(int nMagic, uint32_t nMaxValue);
    // Writing: the header once, and one row of the page's bytes as the file holds it.
    bool WriteHeader();
    bool WriteRow(unsigned char const* pRow);

    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pStream;
    char m_szToken[24] = {};
    // Reading: the complete packed rows present; writing: the page's rows from the first
    // row that came out of order (empty while they come in order).
    std::vector<unsigned char> m_page;
    size_t m_nRows = 0;
    bool m_bPage = false;
    // Writing: the rows written so far, whether the header is out, and whether every
    // write succeeded.
    int32_t m_nWritten = 0;
    bool m_bHeader = false;
    bool m_bWriteOk = true;
};

// Windows bitmaps, one page per file: info headers of 40, 56, 108 and 124 bytes, 1 to 32
// bits per pixel, bit fields, RLE8 and RLE4; written with or without the 14-byte file
// header (".bmp" and ".dib").
class CCodecBMP : public CCodec {
public:
    CCodecBMP(RUV::IErrorContext* pErrorContext, bool bFileHeader);
    ~CCodecBMP() override;

    VORLEX_CODEC_HOOKS

private:
    bool ReadPage();
    bool WriteRow(unsigned char const* pRow, std::vector<unsigned char>& out);

    // Reading: the rows from m_nFirstRow on (those the file's data can fill; the rows
    // before decode as zeros); writing: every row.
    std::vector<unsigned char> m_page;
    size_t m_nFirstRow = 0;
    bool m_bPage = false;
    DOC::CCMS* m_pCMS = nullptr;
    bool m_bFileHeader;
    bool m_bBottomUp = true;
    uint32_t m_nDataOffset = 0;
    // Writing: bits per pixel written and the layout the rows are kept in.
    int32_t m_nWriteBits = 0;
    int32_t m_nKeptBits = 0;
};

// GIF files through the system's GIF library: the first image of a file as an 8-bit
// indexed page with its colour table and transparent index; one 8-bit gray or indexed page
// written as GIF89a with a comment. "JIF99a" files are read too.
class CCodecGIF : public CCodec {
public:
    explicit CCodecGIF(RUV::IErrorContext* pErrorContext);
    ~CCodecGIF() override;

    struct TState;

    VORLEX_CODEC_HOOKS

    // The images after the first of the file read, which are not pages (a warning is
    // logged when there are any).
    int GetLeftOutFrames() const noexcept { return m_nLeftOutFrames; }

private:
    bool Finish();
    void DescribeImage();

    std::unique_ptr<TState> m_pState;
    int m_nLeftOutFrames = 0;
};

// JBIG2 files through the system's JBIG2 codec: every page of a file read into memory when
// selected, as 1-bit gray (0 = black, the codec's bits inverted); pages written one
// compressor each into one document, which is written as a JBIG2 file at close.
class CCodecJBIG2 : public CCodec {
public:
    explicit CCodecJBIG2(RUV::IErrorContext* pErrorContext);
    ~CCodecJBIG2() override;

    struct TState;

    VORLEX_CODEC_HOOKS

private:
    // Writes the document (when writing) and ends it; false when writing it failed.
    bool Finish();

    std::unique_ptr<TState> m_pState;
};

// Encapsulated PostScript, written only: one gray, RGB or CMYK page as an image with
// hexadecimal samples.
class CCodecEPS : public CCodec {
public:
    explicit CCodecEPS(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}
    ~CCodecEPS() override = default;

    VORLEX_CODEC_HOOKS

private:
    std::vector<unsigned char> m_page;
    bool m_bPage = false;
};

// JPEG files over the DCT filters: decoded 8-bit rows, or a cleaned copy of the file for
// pass-through as DCT data; one page written.
class CCodecJPEG : public CCodec {
public:
    explicit CCodecJPEG(RUV::IErrorContext* pErrorContext);
    ~CCodecJPEG() override;

    struct TState;

    VORLEX_CODEC_HOOKS

private:
    TStream* BuildPassThrough();

    std::unique_ptr<TState> m_pState;
};

// JPEG 2000 files (JP2, JPX and raw codestreams) over the system's JPEG 2000 codec: the
// image decoded whole at page selection into rows packed as the base lays them (palettes
// of other than three columns expanded into samples), or the file itself for
// pass-through as JPX data after a trial decode; one page written, as JPX when the
// file-format flag is set, else as JP2.
class CCodecJPEG2000 : public CCodec {
public:
    CCodecJPEG2000(RUV::IErrorContext* pErrorContext, bool bFileFormat);
    ~CCodecJPEG2000() override;

    struct TState;

    // Codec callbacks; the parameter is the stream or the state record.
    static int64_t My_JP2_Read(unsigned char* pBuffer, uint64_t nOffset, uint64_t nSize, uint64_t nStream);
    static int64_t My_JP2_Write(unsigned char const* pData, uint64_t nOffset, uint64_t nSize, uint64_t nStream);
    static int64_t My_JP2_Input(unsigned char* pBuffer, uint16_t nComponent, uint64_t nRow, uint64_t nColumn,
                                uint64_t nCount, uint64_t nState);

    bool GetFileFormat() const { return m_bFileFormat; }

    VORLEX_CODEC_HOOKS

private:
    bool DecodeImage();
    // Reading rows: the filter started again from the file's start; the row read up to
    // (the last one read is kept); a budget refusal of the filter passed on.
    bool StartRows(RUV::CJPXParameters& parameters);
    bool ReadRow(uint64_t nRow);
    void ReportRowFailure();

    std::unique_ptr<TState> m_pState;
    bool m_bFileFormat;
    bool m_bYCC = false;
};

// PNG files over libpng: the image read whole at page selection; one page written with
// its text chunks and resolution.
class CCodecPNG : public CCodec {
public:
    explicit CCodecPNG(RUV::IErrorContext* pErrorContext);
    ~CCodecPNG() override;

    struct TState;

    VORLEX_CODEC_HOOKS

private:
    bool StartReading();
    void FreeState();

    std::unique_ptr<TState> m_pState;
};

// HEIF files (and other ISO base media files libheif reads), read only: the primary image
// decoded at opening into interleaved RGB.
class CCodecHEIF : public CCodec {
public:
    explicit CCodecHEIF(RUV::IErrorContext* pErrorContext);
    ~CCodecHEIF() override;

    struct Handle;

    VORLEX_CODEC_HOOKS

private:
    unsigned char const* m_pPlane = nullptr;
    std::unique_ptr<Handle> m_pHandle;
};

#undef VORLEX_CODEC_HOOKS

} // namespace PDF
