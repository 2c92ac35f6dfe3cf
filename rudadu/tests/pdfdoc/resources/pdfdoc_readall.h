// Every getter of every format-neutral resource the document layer hands out, for the
// tests that read damaged files and for the fuzz targets: functions with their
// sub-functions, shadings, colour spaces with their bases, alternates, tint transforms and
// colorants, images and image masks with their mask chain and compression, with slices of
// every length up to the count and one beyond and streams read to the end. Depths and
// bytes read are bounded so that any input ends quickly; the sanitizers watch.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/doccolorspace.h>
#include <libdoc/docgraphics.h>
#include <libdoc/docresource.h>
#include <libdoc/doctext.h>

#include <cstdint>

namespace pdfdoc_readall {

// Bytes read from one stream at most.
constexpr uint64_t c_nMaxBytes = 1 << 20;
// Nested resources followed at most (sub-functions, bases, alternates, masks).
constexpr int c_nMaxDepth = 16;
// Whether colour spaces convert a colour: the conversions build the colour management
// module's transforms, which a fuzz target making a document per input leaves out.
inline bool g_bConvertColours = true;

// Reads the stream from its start to its end (or to the bound); the number of bytes read.
inline uint64_t Drain(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return 0;
    // A stream held by its wrapper (an image's samples) may have been read before.
    pStream->Reset();
    unsigned char buffer[4096];
    uint64_t nTotal = 0;
    while (nTotal < c_nMaxBytes) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0 || n > sizeof buffer)
            break;
        nTotal += n;
    }
    return nTotal;
}

inline void ReadAll(DOC::IColorSpace* p, int nDepth = 0);

// Every getter of a function wrapper and of its sub-functions.
inline void ReadAll(DOC::IFunction* p, int nDepth = 0)
{
    if (!RUV::IsObjectAddress(p) || nDepth > c_nMaxDepth)
        return;
    double lo[40], hi[40];
    int sizes[40];
    int const m = p->GetDomain({}, {});
    int const n = p->GetRange({}, {});
    p->GetDomain(RUV::CSlice<double>(lo, m >= 0 && m < 40 ? m + 1 : 40), RUV::CSlice<double>(hi, 40));
    p->GetRange(RUV::CSlice<double>(lo, 40), RUV::CSlice<double>(hi, n >= 0 && n < 40 ? n : 40));
    if (auto* s = dynamic_cast<DOC::ISampledFunction*>(p)) {
        s->GetSize(RUV::CSlice<int>(sizes, 40));
        s->GetEncode(RUV::CSlice<double>(lo, 40), RUV::CSlice<double>(hi, 40));
        s->GetDecode(RUV::CSlice<double>(lo, 40), RUV::CSlice<double>(hi, 40));
        (void)s->GetBitsPerSample();
        (void)s->GetOrder();
        Drain(s->GetSamples().get());
    }
    if (auto* e = dynamic_cast<DOC::IExponentialFunction*>(p)) {
        e->GetCoefficients(RUV::CSlice<double>(lo, 40), RUV::CSlice<double>(hi, 40));
        (void)e->GetExponent();
    }
    if (auto* q = dynamic_cast<DOC::IPostScriptFunction*>(p))
        Drain(q->GetStream().get());
    RUV::CObjectArray<DOC::IFunction*> functions;
    if (auto* t = dynamic_cast<DOC::IStitchingFunction*>(p)) {
        t->GetBounds(RUV::CSlice<double>(lo, 40));
        t->GetEncode(RUV::CSlice<double>(lo, 40), RUV::CSlice<double>(hi, 40));
        t->GetFunctions(functions);
    }
    if (auto* a = dynamic_cast<DOC::IArrayFunction*>(p))
        a->GetFunctions(functions);
    for (int i = 0; i < functions.size() && i < 64; ++i)
        ReadAll(functions[i], nDepth + 1);
}

// Every getter of a shading wrapper, its colour space and its function.
inline void ReadAll(DOC::IShading* p, int nDepth = 0)
{
    if (!RUV::IsObjectAddress(p) || nDepth > c_nMaxDepth)
        return;
    DOC::CColor color;
    RUV::CRect box;
    RUV::CPoint a, b;
    double d0 = 0, d1 = 0;
    bool e0 = false, e1 = false;
    p->GetBackground(color);
    p->GetBoundingBox(box);
    (void)p->GetAntiAlias();
    ReadAll(p->GetColorSpace().get(), nDepth + 1);
    if (auto* m = dynamic_cast<DOC::IMeshShading*>(p)) {
        DOC::CColor lo, hi;
        (void)m->GetMeshType();
        (void)m->GetBitsPerCoordinate();
        (void)m->GetBitsPerComponent();
        (void)m->GetBitsPerFlag();
        m->GetDecode(a, b, lo, hi);
        Drain(m->GetStream().get());
    }
    if (auto* f = dynamic_cast<DOC::IFunctionBasedShading*>(p)) {
        f->GetDomain(box);
        (void)f->GetMatrix();
        ReadAll(f->GetFunction().get(), nDepth + 1);
    }
    if (auto* g = dynamic_cast<DOC::IGradientShading*>(p)) {
        (void)g->GetType();
        g->GetCoordinates(a, b);
        g->GetDomain(d0, d1);
        g->GetExtend(e0, e1);
        g->GetRadii(d0, d1);
        ReadAll(g->GetFunction().get(), nDepth + 1);
    }
}

// Every getter of a colour space and of the spaces and functions it holds, and one colour
// converted through it.
inline void ReadAll(DOC::IColorSpace* p, int nDepth)
{
    if (!RUV::IsObjectAddress(p) || nDepth > c_nMaxDepth)
        return;
    int const n = p->GetComponentsPerPixel();
    DOC::CColor color;
    color.m_nCount = n > 0 && n <= DOC::CColor::c_nMaxComponents ? n : 0;
    for (int i = 0; i < color.m_nCount; ++i)
        color.m_aComponents[i] = 0.5;
    if (auto* c = dynamic_cast<DOC::CColorSpace*>(p)) {
        (void)c->GetType();
        (void)c->GetName();
        for (int i = 0; i <= color.m_nCount; ++i)
            (void)c->GetColorantName(i);
        (void)c->IsMonochrome();
        (void)c->IsColor();
        if (color.m_nCount > 0 && g_bConvertColours) {
            double rgb[3], cmyk[4], gray = 0;
            c->ColorToRGB(color, rgb);
            c->ColorToCMYK(color, cmyk);
            c->ColorToGray(color, gray);
        }
    }
    if (auto* d = dynamic_cast<DOC::IDeviceColorSpace*>(p))
        (void)d->GetDeviceType();
    if (auto* k = dynamic_cast<DOC::ICalibratedColorSpace*>(p)) {
        DOC::CColor white, black;
        k->GetWhitePoint(white);
        k->GetBlackPoint(black);
    }
    if (auto* g = dynamic_cast<DOC::ICalGrayColorSpace*>(p)) {
        DOC::CColor gamma;
        g->GetGamma(gamma);
    }
    if (auto* r = dynamic_cast<DOC::ICalRGBColorSpace*>(p)) {
        DOC::CColor gamma;
        r->GetGamma(gamma);
        double matrix[10] = {};
        for (unsigned long nLength : {0ul, 4ul, 9ul, 10ul}) {
            RUV::CSlice<double> slice(matrix, nLength);
            r->GetMatrix(slice);
        }
    }
    if (auto* l = dynamic_cast<DOC::ILabColorSpace*>(p)) {
        RUV::CSlice<double const> const range = l->GetRange();
        double dSum = 0;
        for (unsigned long i = 0; i < range.size(); ++i)
            dSum += range.data()[i];
        (void)dSum;
    }
    if (auto* i = dynamic_cast<DOC::IICCBasedColorSpace*>(p)) {
        Drain(i->GetProfile().get());
        ReadAll(i->GetAlternate().get(), nDepth + 1);
    }
    if (auto* x = dynamic_cast<DOC::IIndexedColorSpace*>(p)) {
        ReadAll(x->GetBase().get(), nDepth + 1);
        RUV::CSlice<unsigned char const> const lookup = x->GetLookup();
        unsigned nSum = 0;
        for (unsigned long j = 0; j < lookup.size(); ++j)
            nSum += lookup.data()[j];
        (void)nSum;
    }
    if (auto* t = dynamic_cast<DOC::ITintColorSpace*>(p)) {
        ReadAll(t->GetAlternate().get(), nDepth + 1);
        ReadAll(t->GetTintTransform().get(), nDepth + 1);
    }
    if (auto* s = dynamic_cast<DOC::ISeparationColorSpace*>(p)) {
        RUV::CBasicString<char> name;
        s->GetName(name);
    }
    if (auto* c = dynamic_cast<DOC::INChannelColorSpace*>(p)) {
        for (int j = 0; j <= color.m_nCount; ++j)
            (void)c->GetColorantName(j);
        RUV::CObjectPtr<DOC::IColorSpace> const pProcess = c->GetProcessColorSpace();
        if (RUV::IsObjectAddress(pProcess.get())) {
            for (int j = 0; j <= pProcess->GetComponentsPerPixel() && j <= DOC::CColor::c_nMaxComponents; ++j)
                (void)c->GetProcessColorantName(j);
            ReadAll(pProcess.get(), nDepth + 1);
        }
        if (RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ISeparationColorSpace>>> const pSpots =
                c->GetSpotColorantExtractor()) {
            for (int k = 0; k < 64; ++k) {
                RUV::CObjectPtr<DOC::ISeparationColorSpace> const pSpot = pSpots->GetNext();
                if (!pSpot)
                    break;
                ReadAll(pSpot.get(), nDepth + 1);
            }
        }
    }
}

// Every getter of an image compression.
inline void ReadAll(DOC::IImageCompression* p)
{
    if (!RUV::IsObjectAddress(p))
        return;
    (void)p->IsInline();
    if (auto* q = dynamic_cast<DOC::IJpegCompression*>(p))
        (void)q->GetTransform();
    if (auto* q = dynamic_cast<DOC::IGenericDataCompression*>(p)) {
        (void)q->GetType();
        (void)q->GetPredictor();
        (void)q->GetColors();
        (void)q->GetBitsPerComponent();
        (void)q->GetColumns();
        (void)q->IsEarlyChange();
    }
    if (auto* q = dynamic_cast<DOC::ICcittFaxCompression*>(p)) {
        (void)q->GetK();
        (void)q->GetFlags();
        (void)q->GetColumns();
    }
    if (auto* q = dynamic_cast<DOC::IJbig2Compression*>(p))
        Drain(q->GetGlobals().get());
}

// Every getter of an image or image mask, its colour space, mask chain and compression;
// the samples only of images up to nMaxPixels.
inline void ReadAll(DOC::IImageBase* p, int64_t nMaxPixels = 1 << 20, int nDepth = 0)
{
    if (!RUV::IsObjectAddress(p) || nDepth > c_nMaxDepth)
        return;
    int64_t const w = p->GetWidth();
    int64_t const h = p->GetHeight();
    (void)p->GetInterpolate();
    (void)p->IsInline();
    p->GetResolution(RUV::CTransformMatrix(72, 0, 0, 72, 0, 0));
    ReadAll(p->GetCompression().get());
    if (auto* pMask = dynamic_cast<DOC::IImageMask*>(p))
        (void)pMask->IsInverted();
    if (auto* pImage = dynamic_cast<DOC::IImage*>(p)) {
        (void)pImage->GetBitsPerComponent();
        ReadAll(pImage->GetColorSpace().get(), nDepth + 1);
        DOC::CColor a, b;
        pImage->GetMatte(a);
        pImage->GetDecode(a, b);
        DOC::TRenderingIntent iIntent = DOC::eIntentPerceptual;
        pImage->GetIntent(iIntent);
        if (DOC::CMask* pMask = pImage->GetMask()) {
            ReadAll(pMask->m_pImage, nMaxPixels, nDepth + 1);
            (void)pMask->m_Lower.size();
        }
    }
    Drain(p->GetStream().get());
    if (w > 0 && h > 0 && w <= nMaxPixels && h <= nMaxPixels && w * h <= nMaxPixels)
        Drain(p->GetSamples().get());
}

// Any resource the layer hands out, by the kind interface its wrapper implements.
inline void ReadAll(DOC::IResource* p, int64_t nMaxPixels = 1 << 20)
{
    if (!RUV::IsObjectAddress(p))
        return;
    (void)p->IsInline();
    if (auto* q = dynamic_cast<DOC::IColorSpace*>(p))
        ReadAll(q);
    if (auto* q = dynamic_cast<DOC::IShading*>(p))
        ReadAll(q);
    if (auto* q = dynamic_cast<DOC::IFunction*>(p))
        ReadAll(q);
    if (auto* q = dynamic_cast<DOC::IImageBase*>(p))
        ReadAll(q, nMaxPixels);
    if (auto* q = dynamic_cast<DOC::IImageCompression*>(p))
        ReadAll(q);
}

} // namespace pdfdoc_readall
