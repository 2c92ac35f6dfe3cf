// Image and image-mask wrappers of a file's images: the colour space, the mask and the
// compression of each, one wrapper per image XObject.
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocimagecompression.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/colour/pdfcolor.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <algorithm>
#include <vector>

namespace PDFDOC {

namespace {

// The images whose wrappers are being made on this thread, outermost first: a soft mask
// that names an image of the chain (itself, or one that leads back to it) would recurse
// for ever, and a long chain of soft masks would exhaust the stack.
constexpr size_t c_nMaxSMaskDepth = 8;
thread_local std::vector<PDF::CObject*> t_Building;

class CBuildingGuard {
public:
    explicit CBuildingGuard(PDF::CObject* pObject) { t_Building.push_back(pObject); }
    ~CBuildingGuard() { t_Building.pop_back(); }
    CBuildingGuard(CBuildingGuard const&) = delete;
    CBuildingGuard& operator=(CBuildingGuard const&) = delete;
};

bool IsBuilding(PDF::CObject* pObject)
{
    return t_Building.size() >= c_nMaxSMaskDepth ||
           std::find(t_Building.begin(), t_Building.end(), pObject) != t_Building.end();
}

} // namespace

RUV::CObjectPtr<CImageMask> CResources::CreateImageMask(PDF::CImage& image, bool bInline,
                                                        RUV::IErrorContext* pContext)
{
    auto const create = [&] {
        TStreamPtr pStream;
        RUV::CObjectPtr<CImageCompression> const pCompression = CreateImageCompression(image, pStream, pContext);
        return RUV::CObjectPtr<CImageMask>(new CImageMask(image.get(), pStream.get(), pCompression.get(), bInline));
    };
    if (bInline || !RUV::IsObjectAddress(image.get()))
        return create();
    return FindOrCreate(m_ImageMasks, image.get(), create);
}

RUV::CObjectPtr<CImage> CResources::CreateImage(PDF::CImage& image, bool bInline, RUV::IErrorContext* pContext)
{
    auto const create = [&] {
        CBuildingGuard const building(image.get());
        RUV::CObjectPtr<PDF::CColorSpace> const pColorSpace = CreateColorSpace(image.GetColorSpace(), pContext);
        RUV::CObjectPtr<DOC::CMask> pMask;
        PDF::CImage softMask = image.GetSMask();
        if (RUV::IsObjectAddress(softMask.get())) {
            if (IsBuilding(softMask.get())) {
                PDFDOC_LOG_ERROR("Invalid Mask or SMask value");
            } else {
                RUV::CObjectPtr<CImage> const pSoft = CreateImage(softMask, false, pContext);
                if (RUV::IsObjectAddress(pSoft.get()))
                    pMask = new DOC::CMask(DOC::CMask::eSoftMask, pSoft.get());
            }
        } else if (PDF::CObjectPtr const pEntry = image.GetMask(); RUV::IsObjectAddress(pEntry.get())) {
            if (pEntry->IsStream()) {
                PDF::CImage stencil(pEntry);
                RUV::CObjectPtr<CImageMask> const pStencil = CreateImageMask(stencil, false, pContext);
                if (RUV::IsObjectAddress(pStencil.get()))
                    pMask = new DOC::CMask(DOC::CMask::eStencil, pStencil.get());
            } else if (pEntry->IsArray()) {
                int const n = RUV::IsObjectAddress(pColorSpace.get()) ? pColorSpace->GetComponentsPerPixel() : 0;
                if (n > 0 && pEntry->GetSize() >= 2 * n) {
                    pMask = new DOC::CMask(DOC::CMask::eColorKey);
                    for (int i = 0; i < n; ++i) {
                        pMask->m_Lower.push_back(pEntry->GetAt(2 * i)->GetIntegerValue());
                        pMask->m_Upper.push_back(pEntry->GetAt(2 * i + 1)->GetIntegerValue());
                    }
                } else {
                    PDFDOC_LOG_ERROR("Invalid color key mask.");
                }
            } else {
                PDFDOC_LOG_ERROR("Invalid Mask or SMask value");
            }
        }
        TStreamPtr pStream;
        RUV::CObjectPtr<CImageCompression> const pCompression = CreateImageCompression(image, pStream, pContext);
        return RUV::CObjectPtr<CImage>(
            new CImage(image.get(), pStream.get(), pColorSpace.get(), pMask.get(), pCompression.get(), bInline));
    };
    if (bInline || !RUV::IsObjectAddress(image.get()))
        return create();
    return FindOrCreate(m_Images, image.get(), create);
}

} // namespace PDFDOC
