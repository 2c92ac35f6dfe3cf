// The TIFF codec, and the conversion of IBM print-format images (IOCA image data and
// AFP / MO:DCA documents) into TIFF files.
//
// Reading, the codec maps TIFF pages to the codec's page description and hands out
// decoded rows, or a page's JPEG data unchanged for pass-through; input that starts like
// AFP or IOCA data is converted into a TIFF file in memory first. Writing, it produces a
// multi-page TIFF file one page at a time. All TIFF structure is the TIFF library's.
#pragma once

#include <rudadu/image/pdfcodec.h>

#include <cstdint>
#include <memory>

namespace PDF {

class CCodecTIFF : public CCodec {
public:
    explicit CCodecTIFF(RUV::IErrorContext* pErrorContext);
    ~CCodecTIFF() override;

    // Whether the selected page has the tag as an ASCII entry whose text (up to its
    // first NUL) contains the pattern.
    bool ContainsTagValue(uint16_t nTag, char const* szPattern);

    struct TState;

protected:
    bool OnCanOpen(RUV::CBufferedInputStream* pStream) override;
    bool OnOpen(RUV::CBufferedInputStream* pStream) override;
    bool OnCreate(RUV::CBufferedOutputStream* pStream) override;
    bool OnClose() override;
    char const* OnGetName() const override;
    bool OnSetPage(int nPage) override;
    bool OnBeginPage() override;
    bool OnEndPage() override;
    bool OnEncode(int nRow, unsigned char const* pRow) override;
    bool OnDecode(int nRow, unsigned char* pRow) override;
    TStream* OnGetCompressedStream() override;
    TStream* OnGetReproducibleGroup4() override;
    bool OnIsXRay() override;

private:
    // The AFP/IOCA conversion of the whole input into a new memory stream; null when the
    // input does not convert.
    static RUV::CObjectPtr<CCodec::TStream> ConvertPrintImage(RUV::CBufferedInputStream* pStream,
                                                              RUV::IErrorContext* pErrorContext);

    std::unique_ptr<TState> m_pState;
};

} // namespace PDF

// Converts an AFP (MO:DCA) document, or IOCA image data when the input's first byte is
// 0x70, into a TIFF file written to the output stream: one page per image content, its
// compressed data (none or CCITT T.6) stored unchanged. Non-zero when a TIFF file with at
// least one page was written. Problems go to standard error as lines; with bTrace every
// field is traced to standard output.
int convert_afp_modca_ioca_to_tiff(RUV::IBasicStream<unsigned char>* pInput, RUV::IBasicStream<unsigned char>* pOutput,
                                   RUV::IErrorContext* pErrorContext, bool bTrace);
// Converts IOCA image data (self-defining fields) into a TIFF file; non-zero when at least
// one page was written.
int convert_ioca_to_tiff(RUV::IBasicStream<unsigned char>* pInput, RUV::IBasicStream<unsigned char>* pOutput,
                         RUV::IErrorContext* pErrorContext, bool bTrace);
