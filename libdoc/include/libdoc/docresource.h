// Resources of the format-neutral document model: what content refers to by name in a
// resource dictionary. A resource's family is found by a dynamic type test against these
// interfaces, its kind within the family by a test against the derived interfaces.
// Interfaces derive virtually from RUV::IObject; returned objects are counted.
#pragma once

#include <duzuru/ruvobject.h>

#include <cstdint>

namespace DOC {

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

} // namespace DOC
