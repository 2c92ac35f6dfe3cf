// Reads polygon sets, clip rectangles and fill rules from bytes and scan-converts them with
// both converters under both rules; the polygons come either straight through the writer in
// 1/256-pixel units (any 32-bit value) or as device vertices (doubles, NaN and infinities
// too) through a vertex source, optionally fitted to the grid. Checks that every region
// stays inside its clip, that masks have their size, and that the anti-aliased region of a
// small set is byte for byte the one a clip wide enough for every cell gives.
#include <libren/renpolygons.h>
#include <libren/renregion.h>
#include <libren/renscanlineconverter.h>
#include <libren/renvertexprocessor.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class CReader {
public:
    CReader(uint8_t const* data, size_t size) : m_p(data), m_n(size) {}
    bool Empty() const { return m_n == 0; }
    uint8_t Byte()
    {
        if (!m_n)
            return 0;
        --m_n;
        return *m_p++;
    }
    int32_t Int16() { return int16_t(Byte() | Byte() << 8); }
    int32_t Int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    double Double()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(Byte()) << (8 * i);
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }

private:
    uint8_t const* m_p;
    size_t m_n;
};

class CVertices : public RENDOC::IVertexSource {
public:
    std::vector<RUV::CVertex> m_vertices;
    void ResetVertexStream() override { m_i = 0; }
    bool GetNextVertex(RUV::CVertex& out) override
    {
        if (m_i >= m_vertices.size())
            return false;
        out = m_vertices[m_i++];
        return true;
    }

private:
    size_t m_i = 0;
};

void Check(bool b)
{
    if (!b)
        std::abort();
}

void CheckRegion(RENDOC::CRegion const& g, RENDOC::CRectI const& clip)
{
    if (g.GetType() == RENDOC::eRegionEmpty)
        return;
    RENDOC::CRectI const& r = g.GetRect();
    Check(!r.IsEmpty());
    Check(r.x0 >= clip.x0 && r.y0 >= clip.y0 && r.x1 <= clip.x1 && r.y1 <= clip.y1);
    if (g.GetType() == RENDOC::eRegionMask)
        Check(g.GetMaskSize() == size_t(r.Width() * r.Height()));
    else
        Check(g.GetMaskSize() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    uint8_t const flags = in.Byte();
    // Clip sides in pixels, kept to a mask of at most 512 × 512.
    int32_t const cx = in.Int16(), cy = in.Int16();
    RENDOC::CRectI const clip(cx, cy, cx + (in.Byte() * 2), cy + (in.Byte() * 2));

    RENDOC::CPolygons polygons((flags & 1) != 0);
    bool bSmall = true; // every point within ±1024 pixels
    if (flags & 2) {
        CVertices source;
        while (!in.Empty() && source.m_vertices.size() < 4096) {
            uint8_t const kind = in.Byte();
            double x, y;
            if (kind & 0x20) {
                x = in.Double();
                y = in.Double();
            } else {
                x = in.Int16() / 16.0;
                y = in.Int16() / 16.0;
            }
            source.m_vertices.push_back(RUV::CVertex(x, y, uint8_t(kind & 0xC3)));
        }
        polygons = source;
        if (flags & 4)
            polygons.Fit((flags & 8) != 0);
    } else {
        RENDOC::CPolygonWriter writer(polygons);
        while (!in.Empty() && polygons.GetPoints().size() < 4096) {
            uint8_t const op = in.Byte();
            RENDOC::CPointI p;
            if (op & 0x20) {
                p.x = in.Int32();
                p.y = in.Int32();
            } else {
                p.x = in.Int16() * 4;
                p.y = in.Int16() * 4;
            }
            switch (op & 3) {
            case 0:
                writer.MoveTo(p);
                break;
            case 3:
                writer.Close();
                break;
            default:
                writer.LineTo(p);
                break;
            }
        }
        writer.Close();
        if (flags & 4)
            polygons.Fit((flags & 8) != 0);
    }
    for (auto const& p : polygons.GetPoints())
        bSmall = bSmall && std::abs(p.x) <= 1024 * 256 && std::abs(p.y) <= 1024 * 256;

    RENDOC::CRectI r;
    if (polygons.GetRectangle(r))
        Check(r.x0 <= r.x1 && r.y0 <= r.y1);

    for (TPDFFillRule rule : {ePDFFillNonZero, ePDFFillEvenOdd}) {
        RENDOC::CAntialiasScanlineConverter aa;
        aa.SetParameters(rule);
        RENDOC::CRegion g;
        aa.Convert(polygons, clip, g);
        CheckRegion(g, clip);
        for (bool bSearchLines : {true, false}) {
            // Layers counted once (found on sample lines, or from the sums): a sound region
            // of the same rectangle.
            RENDOC::CAntialiasScanlineConverter once;
            once.SetParameters(rule);
            once.SetOverlapsOnce(true, bSearchLines);
            RENDOC::CRegion o;
            once.Convert(polygons, clip, o);
            CheckRegion(o, clip);
            Check(o.GetRect() == g.GetRect());
            // The same converter afterwards without: the sums again.
            once.SetOverlapsOnce(false);
            once.Convert(polygons, clip, o);
            Check(o.GetRect() == g.GetRect());
        }
        if (bSmall && !clip.IsEmpty()) {
            RENDOC::CRectI const wide(-1100, clip.y0, 1100, clip.y1);
            if (clip.x0 >= wide.x0 && clip.x1 <= wide.x1) {
                RENDOC::CRegion all, cut, box;
                aa.Convert(polygons, wide, all);
                box.Allocate(clip, RENDOC::eRegionRectangle, 0);
                cut.Intersect(all, box);
                for (int32_t y = clip.y0; y < clip.y1; ++y)
                    for (int32_t x = clip.x0; x < clip.x1; ++x)
                        Check(g.GetCoverage(x, y) == cut.GetCoverage(x, y));
            }
        }
        RENDOC::CScanlineConverter whole;
        whole.SetParameters(rule);
        RENDOC::CRegion h;
        whole.Convert(polygons, clip, h);
        CheckRegion(h, clip);
        // Intersections stay inside both operands.
        RENDOC::CRegion both;
        both.Intersect(g, h);
        CheckRegion(both, clip);
        g.Intersect(h);
        CheckRegion(g, clip);
    }
    return 0;
}
