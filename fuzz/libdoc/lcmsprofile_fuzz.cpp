// Reads arbitrary bytes as an ICC profile, queries and writes it, and converts a fuzzed
// row through it: the input's last bytes choose the source and destination formats, the
// intent, the flags and the destination profile (a built-in one or the profile itself),
// the bytes before them are the pixels.
#include <libdoc/doccms.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The module, made once: its built-in profiles are the peers of the fuzzed one.
DOC::CCMS& Module()
{
    static DOC::CCMS* s_pModule = DOC::CCMS::Create("lcms", nullptr, nullptr);
    return *s_pModule;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        DOC::ClcmsProfile profile(pIn.get());
        (void)profile.GetColorSpace();
        (void)profile.GetDefaultFormat();
        (void)profile.GetComponents();
        (void)profile.TakeProductDesc();
        (void)profile.GetProfileICCversion();
        (void)profile.GetDeviceClass();
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        (void)profile.Save(pOut.get());
        if (!profile.IsValid() || size < 4)
            return 0;

        DOC::CCMS& cms = Module();
        unsigned char const* pTail = data + size - 4;
        auto const iFrom = static_cast<DOC::CCMS::TColorFormat>(pTail[0] % 9);
        auto const iTo = static_cast<DOC::CCMS::TColorFormat>(pTail[1] % 9);
        auto const iIntent = static_cast<DOC::CCMS::TRenderingIntent>(pTail[2] % 5);
        DOC::CColorProfile* const targets[5] = {cms.GetGrayProfile(), cms.GetRGBProfile(), cms.GetCMYKProfile(),
                                                cms.GetXYZProfile(), &profile};
        DOC::CColorProfile* pTarget = targets[(pTail[3] >> 2) % 5];
        bool const bForward = pTail[3] & 1;
        std::unique_ptr<DOC::CColorTransform> pTransform(
            bForward ? cms.CreateTransform(&profile, pTarget, iFrom, iTo, iIntent, pTail[3] & 2, true)
                     : cms.CreateTransform(pTarget, &profile, iFrom, iTo, iIntent, pTail[3] & 2, false));
        if (!pTransform)
            return 0;
        // The pixels: as many whole pixels of the largest format as the first bytes give,
        // at most 64.
        size_t const nPixels = std::min<size_t>((size - 4) / 6, 64);
        std::vector<unsigned char> source(nPixels * 6 + 6, 0);
        std::memcpy(source.data(), data, nPixels * 6);
        std::vector<unsigned char> destination(nPixels * 6 + 6, 0);
        pTransform->TransformColor(source.data(), destination.data(), static_cast<int>(nPixels));
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
