// The packed vertex data of the mesh shadings (types 4 to 7): flags, points in shading space
// and colours in the shading colour space (with a Function: its outputs for the vertex's
// parameter, or the parameter itself for the meshes that interpolate it), read most
// significant bit first from the decoded shading stream.
#pragma once

#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <memory>

namespace PDF {
class CColorSpace;
class CFunction;
} // namespace PDF

namespace RENDOC {

class CShadingStream : public RUV::CBufferedInputStream {
public:
    // Decoded from the end of data: seen as -1 by callers taking it as signed.
    static constexpr uint32_t c_nEnd = 0xFFFFFFFFu;
    // Components with a decode range of their own; further ones take their colour space's.
    static constexpr int c_nDecodeRanges = 8;

    // bFlags: each piece starts with a flag (types 4, 6 and 7; not type 5).
    CShadingStream(RUV::IBasicStream<unsigned char>* pData, PDF::CObjectPtr const& pShading,
                   PDF::CColorSpace const* pSpace, bool bFlags);
    ~CShadingStream() override;

    // The next value of nBits bits (1 to 32), or c_nEnd when the data ends first. Widths of
    // 8, 16, 24 and 32 start at the next byte boundary; others continue the pending bits.
    uint32_t ReadInteger(int nBits);
    // The next flag, or -1 at the end.
    int32_t ReadFlag();
    // 0, or -1 when the data ended inside it (the point is written in both cases).
    int32_t ReadPoint(RUV::CPoint& point);
    // 0, or -1 when a read ended. With a Function the colour is the function's outputs for
    // the vertex's parameter, or, once SetParametric is on, the parameter t itself as the
    // one component.
    int32_t ReadColor(PDF::CColor& color);
    // Whether ReadColor hands out the parameter rather than the function's colour: meshes
    // interpolate t across their pieces and colour each point by the function of its t.
    void SetParametric(bool bParametric) noexcept { m_bParametric = bParametric; }
    bool IsParametric() const noexcept { return m_bParametric && m_pFunction; }
    // The parameter's range, the first Decode pair of the colours.
    double GetParameterLow() const noexcept { return m_adComponentMin[0]; }
    double GetParameterHigh() const noexcept { return m_adComponentMax[0]; }

    int GetBitsPerFlag() const noexcept { return m_nBitsPerFlag; }
    int GetBitsPerCoordinate() const noexcept { return m_nBitsPerCoordinate; }
    int GetBitsPerComponent() const noexcept { return m_nBitsPerComponent; }
    int GetComponentCount() const noexcept { return m_nComponents; }
    double GetCoordinateMaximum() const noexcept { return m_dCoordinateMaximum; }
    double GetComponentMaximum() const noexcept { return m_dComponentMaximum; }
    PDF::CFunction const* GetFunction() const noexcept { return m_pFunction.get(); }

protected:
    // Flags of 8 bits, coordinates of 8 to 32, components of 1 to 32, a colour space with
    // components, and data.
    bool OnIsValid() const override;

private:
    std::unique_ptr<PDF::CFunction> m_pFunction;
    uint32_t m_nBitBuffer = 0;
    int32_t m_nPending = 0;
    int32_t m_nBitsPerFlag = 0;
    int32_t m_nBitsPerCoordinate = 0;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nComponents = 0;
    double m_dXMin = 0, m_dXMax = 0, m_dYMin = 0, m_dYMax = 0;
    double m_adComponentMin[PDF::CColor::c_nMaxComponents] = {};
    double m_adComponentMax[PDF::CColor::c_nMaxComponents] = {};
    double m_dCoordinateMaximum = 0;
    double m_dComponentMaximum = 0;
    bool m_bHasData = false;
    bool m_bParametric = false;
    // The data ran out (or a width was refused): what ReadPoint and ReadColor report, since
    // c_nEnd is also a 32-bit value of all ones.
    bool m_bEnded = false;
};

} // namespace RENDOC
