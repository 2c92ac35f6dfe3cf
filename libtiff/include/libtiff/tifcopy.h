// Writes pages of one TIFF document into another being written, page by page: each
// directory is copied with the data it points to, old-style JPEG images are rebuilt and
// described anew, and sub-images (SubIFDs) are copied recursively.
#pragma once

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <cstdint>
#include <vector>

namespace TIFF {

class CDocumentCopier : public RUV::CObject {
public:
    // Sub-image chains nest at most this deep; deeper ones are refused.
    static constexpr int32_t kMaxDepth = 16;

    explicit CDocumentCopier(CDocument* pTarget);
    ~CDocumentCopier() override;

    bool CopyPages(CDocument* pSource, int32_t nFirst, int32_t nLast);

    void SetNewStyleJPEG(bool b) noexcept { m_bNewStyleJPEG = b; }

protected:
    // The target's validity.
    bool OnIsValid() const override;
    virtual bool OnCopyImage(CImage* pTarget, CImage* pSource);
    virtual bool OnCopyPage(CPage* pTarget, CPage* pSource);

    bool CopyOldStyleJPEG(CImage* pTarget, CImage* pSource);

    RUV::CObjectPtr<CDocument> m_pTarget;
    int32_t m_nPageCounter = 0;
    bool m_bNewStyleJPEG = false;

private:
    // Directory offsets of the source images on the path of the copy in progress.
    std::vector<int64_t> m_path;
};

} // namespace TIFF
