// Resources of the format-neutral document model: what content refers to by name in a
// resource dictionary. A resource's family is found by a dynamic type test against these
// interfaces, its kind within the family by a test against the derived interfaces.
// Interfaces derive virtually from RUV::IObject; returned objects are counted.
#pragma once

#include <libdoc/doccontent.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>


namespace DOC {

class CColor;
class IFunction;
class ISeparationColorSpace;

class IResource : public virtual RUV::IObject {
public:
    // The resource is complete: the implementation writes what is pending.
    void Finalize() { OnFinalize(); }
    // The resource lives inside the content (an inline image) rather than in a resource
    // dictionary.
    bool IsInline() const { return OnIsInline(); }

protected:
    ~IResource() = default;

    virtual void OnFinalize() = 0;
    virtual bool OnIsInline() const { return false; }
};

class IColorSpace : public virtual IResource {
public:
    // The number of colour components of one pixel.
    int GetComponentsPerPixel() const { return OnGetComponentsPerPixel(); }

protected:
    ~IColorSpace() = default;

    virtual int OnGetComponentsPerPixel() const = 0;
};

class IDeviceColorSpace : public virtual IColorSpace {
public:
    // The numbers of the colour-space kinds of DOC::CColorSpace::TType.
    enum TDeviceType : int32_t {
        eDeviceGray = 0,
        eDeviceRGB = 1,
        eDeviceCMYK = 2,
        eDeviceYCbCr = 8,
    };

    TDeviceType GetDeviceType() const { return OnGetDeviceType(); }

protected:
    ~IDeviceColorSpace() = default;

    virtual TDeviceType OnGetDeviceType() const = 0;
};

// Calibrated spaces fill the three values of their white and black points.
class ICalibratedColorSpace : public virtual IColorSpace {
public:
    void GetWhitePoint(CColor& color) const { OnGetWhitePoint(color); }
    void GetBlackPoint(CColor& color) const { OnGetBlackPoint(color); }

protected:
    ~ICalibratedColorSpace() = default;
    virtual void OnGetWhitePoint(CColor& color) const = 0;
    virtual void OnGetBlackPoint(CColor& color) const = 0;
};

class ICalGrayColorSpace : public virtual ICalibratedColorSpace {
public:
    // The one gamma value.
    void GetGamma(CColor& color) const { OnGetGamma(color); }

protected:
    ~ICalGrayColorSpace() = default;
    virtual void OnGetGamma(CColor& color) const = 0;
};

class ICalRGBColorSpace : public virtual ICalibratedColorSpace {
public:
    // The three gamma values.
    void GetGamma(CColor& color) const { OnGetGamma(color); }
    // Copies the nine matrix values to where the slice points.
    void GetMatrix(RUV::CSlice<double>& matrix) const { OnGetMatrix(matrix); }

protected:
    ~ICalRGBColorSpace() = default;
    virtual void OnGetGamma(CColor& color) const = 0;
    virtual void OnGetMatrix(RUV::CSlice<double>& matrix) const = 0;
};

class ILabColorSpace : public virtual ICalibratedColorSpace {
public:
    // Minimum and maximum of L, a and b.
    RUV::CSlice<double const> GetRange() const { return OnGetRange(); }

protected:
    ~ILabColorSpace() = default;
    virtual RUV::CSlice<double const> OnGetRange() const = 0;
};

class IICCBasedColorSpace : public virtual IColorSpace {
public:
    // A new stream over the profile's bytes, or null.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetProfile() const { return OnGetProfile(); }
    RUV::CObjectPtr<IColorSpace> GetAlternate() const { return OnGetAlternateSpace(); }

protected:
    ~IICCBasedColorSpace() = default;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetProfile() const = 0;
    virtual RUV::CObjectPtr<IColorSpace> OnGetAlternateSpace() const = 0;
};

class IIndexedColorSpace : public virtual IColorSpace {
public:
    RUV::CObjectPtr<IColorSpace> GetBase() const { return OnGetBaseSpace(); }
    // (highest index + 1) x base components bytes.
    RUV::CSlice<unsigned char const> GetLookup() { return OnGetLookup(); }

protected:
    ~IIndexedColorSpace() = default;
    virtual RUV::CObjectPtr<IColorSpace> OnGetBaseSpace() const = 0;
    virtual RUV::CSlice<unsigned char const> OnGetLookup() = 0;
};

class ITintColorSpace : public virtual IColorSpace {
public:
    RUV::CObjectPtr<IColorSpace> GetAlternate() const { return OnGetAlternateSpace(); }
    RUV::CObjectPtr<IFunction> GetTintTransform() { return OnGetTintTransform(); }

protected:
    ~ITintColorSpace() = default;
    virtual RUV::CObjectPtr<IColorSpace> OnGetAlternateSpace() const = 0;
    virtual RUV::CObjectPtr<IFunction> OnGetTintTransform() = 0;
};

class ISeparationColorSpace : public ITintColorSpace {
public:
    // The colorant name.
    void GetName(RUV::CBasicString<char>& name) const { OnGetSeparationName(name); }

protected:
    ~ISeparationColorSpace() = default;
    virtual void OnGetSeparationName(RUV::CBasicString<char>& name) const = 0;
};

class INChannelColorSpace : public ITintColorSpace {
public:
    // Null past the last colorant.
    char const* GetColorantName(int nIndex) const { return OnGetColorantName(nIndex); }
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ISeparationColorSpace>>> GetSpotColorantExtractor()
    {
        return OnGetSpotColorantExtractor();
    }
    RUV::CObjectPtr<IColorSpace> GetProcessColorSpace() { return OnGetProcessColorSpace(); }
    char const* GetProcessColorantName(int nIndex) { return OnGetProcessColorantName(nIndex); }
    void AddSpotColorant(ISeparationColorSpace* pColorant) { OnAddSpotColorant(pColorant); }

protected:
    ~INChannelColorSpace() = default;
    virtual char const* OnGetColorantName(int nIndex) const = 0;
    virtual RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ISeparationColorSpace>>> OnGetSpotColorantExtractor() = 0;
    virtual RUV::CObjectPtr<IColorSpace> OnGetProcessColorSpace() = 0;
    virtual char const* OnGetProcessColorantName(int nIndex) = 0;
    virtual void OnAddSpotColorant(ISeparationColorSpace* pColorant) = 0;
};

// Functions copy their bounds into the slices as far as these reach and answer the number
// of input (output) pairs; empty slices only ask for the count.
class IFunction : public IResource {
public:
    int GetDomain(RUV::CSlice<double> lower, RUV::CSlice<double> upper) { return OnGetDomain(lower, upper); }
    // 0 when the function has no range.
    int GetRange(RUV::CSlice<double> lower, RUV::CSlice<double> upper) { return OnGetRange(lower, upper); }

protected:
    ~IFunction() = default;
    virtual int OnGetDomain(RUV::CSlice<double> lower, RUV::CSlice<double> upper) = 0;
    virtual int OnGetRange(RUV::CSlice<double> lower, RUV::CSlice<double> upper) = 0;
};

class ISampledFunction : public virtual IFunction {
public:
    enum TInterpolationOrder : int32_t {
        eLinear = 1,
        eCubic = 3,
    };

    void GetSize(RUV::CSlice<int> size) { OnGetSize(size); }
    int GetBitsPerSample() { return OnGetBitsPerSample(); }
    TInterpolationOrder GetOrder() { return OnGetOrder(); }
    void GetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) { OnGetEncode(lower, upper); }
    void GetDecode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) { OnGetDecode(lower, upper); }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetSamples() { return OnGetSamples(); }

protected:
    ~ISampledFunction() = default;
    virtual void OnGetSize(RUV::CSlice<int> size) = 0;
    virtual int OnGetBitsPerSample() = 0;
    virtual TInterpolationOrder OnGetOrder() = 0;
    virtual void OnGetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) = 0;
    virtual void OnGetDecode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) = 0;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetSamples() = 0;
};

class IExponentialFunction : public virtual IFunction {
public:
    // C0 and C1 per output.
    void GetCoefficients(RUV::CSlice<double> c0, RUV::CSlice<double> c1) { OnGetCoefficients(c0, c1); }
    double GetExponent() { return OnGetExponent(); }

protected:
    ~IExponentialFunction() = default;
    virtual void OnGetCoefficients(RUV::CSlice<double> c0, RUV::CSlice<double> c1) = 0;
    virtual double OnGetExponent() = 0;
};

class IStitchingFunction : public virtual IFunction {
public:
    void GetFunctions(RUV::CObjectArray<IFunction*>& functions) { OnGetFunctions(functions); }
    // The k - 1 bounds.
    void GetBounds(RUV::CSlice<double> bounds) { OnGetBounds(bounds); }
    void GetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) { OnGetEncode(lower, upper); }

protected:
    ~IStitchingFunction() = default;
    virtual void OnGetFunctions(RUV::CObjectArray<IFunction*>& functions) = 0;
    virtual void OnGetBounds(RUV::CSlice<double> bounds) = 0;
    virtual void OnGetEncode(RUV::CSlice<double> lower, RUV::CSlice<double> upper) = 0;
};

class IPostScriptFunction : public virtual IFunction {
public:
    // The calculator program text.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() { return OnGetStream(); }

protected:
    ~IPostScriptFunction() = default;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetStream() = 0;
};

// One single-output function per output component.
class IArrayFunction : public virtual IFunction {
public:
    void GetFunctions(RUV::CObjectArray<IFunction*>& functions) { OnGetFunctions(functions); }

protected:
    ~IArrayFunction() = default;
    virtual void OnGetFunctions(RUV::CObjectArray<IFunction*>& functions) = 0;
};

} // namespace DOC
