// Reads a path, a transformation, a stroke shape and a dash pattern from bytes and runs the
// path through the fill processor (with and without fitting) and the stroke processor, then
// scan-converts each polygon set with both converters under both fill rules. Checks that
// every polygon is closed and every region stays inside its clip.
#include <libren/renpolygons.h>
#include <libren/renregion.h>
#include <libren/renscanlineconverter.h>
#include <libren/renvertexprocessor.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Takes fields off the front of the input in call order. It holds only a pointer, so the buffer
// must outlive the reader.
class CReader {
public:
    CReader(uint8_t const* data, size_t size) : m_p(data), m_n(size) {}
    bool Empty() const { return m_n == 0; }
    // Past the end it yields 0 rather than failing, so a short input still fills every later
    // field; only Empty() tells the two cases apart.
    uint8_t Byte()
    {
        if (!m_n)
            return 0;
        --m_n;
        return *m_p++;
    }
    // The cast to int16_t makes the value signed: bytes FF FF give -1, which Value turns into
    // -0.0625.
    int32_t Int16() { return int16_t(Byte() | Byte() << 8); }
    double Double()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(Byte()) << (8 * i);
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    // Sixteenths from 16 bits, or a raw double (NaN and infinities too).
    double Value(bool bRaw) { return bRaw ? Double() : Int16() / 16.0; }

private:
    uint8_t const* m_p;
    size_t m_n;
};

// Calls abort directly, so the checks also hold in builds where NDEBUG removes assert.
void Check(bool b)
{
    if (!b)
        std::abort();
}

// The counts cut one flat point array into consecutive polygons: counts 4 and 5 mean points 0 to 3
// and 4 to 8, and the total must then be 9.
void CheckPolygons(RENDOC::CPolygons const& polygons)
{
    size_t nTotal = 0;
    for (int32_t n : polygons.GetCounts()) {
        // Must come before the indexing below: a zero or negative count would put the last index
        // outside the polygon.
        Check(n >= 2);
        RENDOC::CPointI const& first = polygons.GetPoints()[nTotal];
        RENDOC::CPointI const& last = polygons.GetPoints()[nTotal + static_cast<size_t>(n) - 1];
        Check(first == last);
        nTotal += static_cast<size_t>(n);
    }
    Check(nTotal == polygons.GetPoints().size());
}

void Convert(RENDOC::CPolygons const& polygons, RENDOC::CRectI const& clip)
{
    // Both converters live across the two fill rules, so state left over from the first conversion
    // would show in the second.
    RENDOC::CScanlineConverter whole;
    RENDOC::CAntialiasScanlineConverter smooth;
    for (TPDFFillRule rule : {ePDFFillNonZero, ePDFFillEvenOdd}) {
        for (RENDOC::IScanlineConverter* p : {static_cast<RENDOC::IScanlineConverter*>(&whole),
                                              static_cast<RENDOC::IScanlineConverter*>(&smooth)}) {
            RENDOC::CRegion region;
            p->SetParameters(rule);
            p->Convert(polygons, clip, region);
            if (region.GetType() == RENDOC::eRegionEmpty)
                continue;
            RENDOC::CRectI const& r = region.GetRect();
            Check(r.x0 >= clip.x0 && r.y0 >= clip.y0 && r.x1 <= clip.x1 && r.y1 <= clip.y1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small buffers keep hostile dash patterns and curves quick to reject.
    static size_t const s_nLimit = RENDOC::CPathVertexSource::SetBufferLimit(size_t(1) << 14);
    // Static initialisation runs once, on the first call, so the limit is in place before any path
    // is processed.
    static int64_t const s_nSteps = RENDOC::CBezierConverter::SetStepLimit(int64_t(1) << 16);
    (void)s_nLimit;
    (void)s_nSteps;
    CReader in(data, size);
    uint8_t const nFlags = in.Byte();
    bool const bRaw = (nFlags & 1) != 0;
    RUV::CTransformMatrix m;
    m.a = in.Value(bRaw);
    m.b = in.Value(bRaw);
    m.c = in.Value(bRaw);
    m.d = in.Value(bRaw);
    m.e = in.Value(bRaw);
    m.f = in.Value(bRaw);
    double const dPixelRadius = in.Value(bRaw);
    DOC::CStrokeShape shape;
    shape.m_dLineWidth = in.Value(bRaw);
    // Cap and join are not reduced to valid styles, so the stroke processor also meets values from
    // -128 to 127.
    shape.m_iLineCap = static_cast<int8_t>(in.Byte());
    shape.m_iLineJoin = static_cast<int8_t>(in.Byte());
    shape.m_dMiterLimit = in.Value(bRaw);
    // Gives 0 to 8 dashes; a byte of 9 wraps to none.
    int const nDashes = in.Byte() % 9;
    for (int i = 0; i < nDashes; ++i)
        shape.m_DashArray.push_back(in.Value(bRaw));
    shape.m_dDashPhase = in.Value(bRaw);
    // The origin falls within -512 to 511, and the sides below are 1 to 96, so the clip is never
    // empty.
    int32_t const x0 = in.Int16() / 64;
    int32_t const y0 = in.Int16() / 64;
    int32_t const w = 1 + in.Byte() % 96;
    int32_t const h = 1 + in.Byte() % 96;
    RENDOC::CRectI const area(x0, y0, x0 + w, y0 + h);

    RUV::CPath path;
    // A vertex cut off by the end of input is completed with zeros.
    for (int nSteps = 0; !in.Empty() && nSteps < 256; ++nSteps) {
        uint8_t const nKind = in.Byte();
        bool const bValueRaw = (nKind & 0x20) != 0;
        double const x = in.Value(bValueRaw);
        double const y = in.Value(bValueRaw);
        // Bit 0x20 only selects the number format and is dropped: 0xE3 reads raw doubles and
        // stores kind 0xC3.
        unsigned char const k = static_cast<unsigned char>((nKind & 3) | (nKind & 0xC0));
        path.Add(RUV::CVertex(x, y, k));
    }

    for (bool bFit : {false, true}) {
        RENDOC::CFillPathProcessor fill;
        fill.SetParameters(m, dPixelRadius, 1.0, bFit);
        RENDOC::CPolygons polygons;
        fill.Process(path, polygons);
        CheckPolygons(polygons);
        Convert(polygons, area);
    }
    RENDOC::CStrokePathProcessor stroke;
    stroke.SetParameters(m, dPixelRadius, shape, 1.0);
    RENDOC::CPolygons outline;
    stroke.Process(path, outline);
    CheckPolygons(outline);
    Convert(outline, area);
    return 0;
}
