// Reads arbitrary bytes as an ICC profile, queries it, writes it out, and, when it is a
// grey, RGB or CMYK profile, converts a few colours through it into the built-in sRGB
// profile, which makes Little CMS read the profile's tables.
#include <libdoc/lcmsprofile.h>

#include <duzuru/ruvstream.h>

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    DOC::ClcmsProfile profile(pIn.get());
    (void)profile.GetColorModel();
    (void)profile.GetDescription();
    (void)profile.GetVersion();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    (void)profile.Save(pOut.get());
    if (!profile.IsValid())
        return 0;

    cmsUInt32Number format = 0;
    switch (profile.GetColorModel()) {
    case DOC::eColorModelGray:
        format = TYPE_GRAY_FLT;
        break;
    case DOC::eColorModelRGB:
        format = TYPE_RGB_FLT;
        break;
    case DOC::eColorModelCMYK:
        format = TYPE_CMYK_FLT;
        break;
    default:
        return 0;
    }
    std::unique_ptr<DOC::ClcmsProfile> psRGB(DOC::ClcmsProfile::CreatesRGBProfile());
    cmsHTRANSFORM hTransform = cmsCreateTransformTHR(cmsGetProfileContextID(profile.GetHandle()), profile.GetHandle(),
                                                     format, psRGB->GetHandle(), TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
    if (hTransform) {
        float in[3 * 4] = {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 50, 1, 1, 1, 100};
        float out[3 * 3];
        cmsDoTransform(hTransform, in, out, 3);
        cmsDeleteTransform(hTransform);
    }
    return 0;
}
