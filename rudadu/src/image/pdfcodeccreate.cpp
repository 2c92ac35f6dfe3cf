// The codec factory: reading codecs by content in a fixed probe order, writing codecs by
// the extension in the file name.
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodecformats.h>
#include <rudadu/image/pdfcodectiff.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <cstring>

namespace PDF {

namespace {

using TMaker = CCodec* (*)(RUV::IErrorContext*);

// Gives a codec whose constructor takes only the error context the plain signature that TMaker
// needs, so one table can hold every format. BMP and JPEG 2000 take a second constructor argument
// and have their own functions below.
template <class T>
CCodec* Make(RUV::IErrorContext* pErrorContext)
{
    // Created with new and handed out by CreateCodec as a raw pointer, so the caller has to delete
    // it.
    return new T(pErrorContext);
}

CCodec* MakeBMPFile(RUV::IErrorContext* pErrorContext)
{
    return new CCodecBMP(pErrorContext, true);
}

CCodec* MakeJPX(RUV::IErrorContext* pErrorContext)
{
    return new CCodecJPEG2000(pErrorContext, true);
}

CCodec* MakeJP2(RUV::IErrorContext* pErrorContext)
{
    return new CCodecJPEG2000(pErrorContext, false);
}

CCodec* MakeDIB(RUV::IErrorContext* pErrorContext)
{
    return new CCodecBMP(pErrorContext, false);
}

// The formats tried for reading, in order.
TMaker const kProbeOrder[] = {
    &Make<CCodecJPEG>,  &MakeJPX,         &Make<CCodecTIFF>, &MakeBMPFile,      &Make<CCodecPNG>, &Make<CCodecGIF>,
    &Make<CCodecJBIG2>, &Make<CCodecPBM>, &Make<CCodecHEIF>,
};

struct TExtension {
    char const* szExtension;
    TMaker pMake;
};

// The first row whose extension occurs anywhere in the lower-case name decides.
TExtension const kExtensions[] = {
    {".bmp", &MakeBMPFile},       {".dib", &MakeDIB},           {".jpg", &Make<CCodecJPEG>},
    {".jpe", &Make<CCodecJPEG>},  {".jb2", &Make<CCodecJBIG2>}, {".jpx", &MakeJPX},
    {".jp2", &MakeJP2},           {".tif", &Make<CCodecTIFF>},  {".png", &Make<CCodecPNG>},   {".gif", &Make<CCodecGIF>},
    {".jif", &Make<CCodecGIF>},   {".eps", &Make<CCodecEPS>},   {".pbm", &Make<CCodecPBM>},
    {".pgm", &Make<CCodecPBM>},   {".pnm", &Make<CCodecPBM>},   {".ppm", &Make<CCodecPBM>},
};

} // namespace

// Null comes back for an unusable stream and when no probe accepts the content.
CCodec* CCodec::CreateCodec(RUV::IErrorContext* pErrorContext, RUV::CBufferedInputStream* pStream)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return nullptr;
    for (TMaker pMake : kProbeOrder) {
        CCodec* pCodec = pMake(pErrorContext);
        // A rejected probe has already consumed bytes, and the JBIG2 probe, for one, reads from
        // the current position, so each probe has to start at the beginning.
        pStream->Reset();
        if (pCodec->OnCanOpen(pStream))
            return pCodec;
        // A codec that declines is deleted before the next one is made, so at most one exists at a
        // time.
        delete pCodec;
    }
    return nullptr;
}

CCodec* CCodec::CreateCodec(RUV::IErrorContext* pErrorContext, char const* szFileName)
{
    if (!szFileName)
        return nullptr;
    char szName[1024];
    size_t n = 0;
    for (; n < sizeof(szName) - 1 && szFileName[n]; ++n) {
        char const c = szFileName[n];
        // Only the ASCII capitals are folded; other bytes pass unchanged, whatever the locale.
        szName[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    szName[n] = 0;
    // "Scan.TIFF" has become "scan.tiff" and matches ".tif"; "photo.JPEG" matches ".jpe", which is
    // why the longer spellings need no row.
    for (TExtension const& row : kExtensions)
        if (std::strstr(szName, row.szExtension))
            return row.pMake ? row.pMake(pErrorContext) : nullptr;
    return nullptr;
}

} // namespace PDF
