// A TIFF file opened for reading or writing over a byte stream. Reading, it checks the
// classic header, follows the chain of directories page by page (counting pages from the
// entry counts and next offsets alone) and ends the chain quietly at damage or a loop.
// Writing, it emits the header and links each page's directory into the chain.
#pragma once

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstddef>
#include <cstdint>

namespace RUV {
class CBufferedInputStream;
class CBufferedOutputStream;
class IErrorContext;
} // namespace RUV

namespace TIFF {

class CPage;

class CDocument : public RUV::CObject {
public:
    // The most pages a file may hold (libtiff's limit of directories): a longer chain is
    // refused whole, with the error 0x8A0D0001, so that work stays bounded by a page
    // count that a small file of tiny pages cannot push into the millions.
    static constexpr int32_t kMaxPages = 65535;

    CDocument(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext, bool bWrite);
    CDocument(CDocument const&) = delete;
    CDocument& operator=(CDocument const&) = delete;
    ~CDocument() override;

    // 0 as well for a chain longer than kMaxPages.
    virtual int32_t GetPageCount();
    bool HasTooManyPages() const noexcept { return m_bTooManyPages; }
    // The page (from 1) as the document's current page, or null.
    virtual CPage* GetPage(int32_t nPage);
    // A new empty page of this document, owned by the caller's first reference.
    virtual CPage* CreatePage();

    bool SetPage(int32_t nPage);
    bool UpdateIFDOffset(int64_t nOffset);
    // The offset when it lies inside the input (0 to its length), else 0.
    int64_t ValidateOffset(int64_t nOffset) const;
    // The next directory's offset without reading the entries; 0 at the end, -1 when
    // the directory is damaged.
    int64_t SkipDictionary(int64_t nOffset);

    RUV::CBufferedInputStream* GetInputStream() const noexcept { return m_pInput.get(); }
    RUV::CBufferedOutputStream* GetOutputStream() const noexcept { return m_pOutput.get(); }
    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pErrorContext; }
    bool IsWriteMode() const noexcept { return m_bWrite; }
    int64_t GetFirstOffset() const noexcept { return m_nFirstOffset; }

protected:
    bool OnIsValid() const override;

private:
    // Records the offset as holding the page; false when it already holds another one.
    bool RecordOffset(int64_t nOffset, int32_t nPage);
    // Ends the chain: the cursor leaves it and the count is fixed at nPages.
    void EndChain(int32_t nPages);

    RUV::CBasicMap m_pageMap;
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pInput;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pOutput;
    RUV::CObjectPtr<CPage> m_pCurrentPage;
    int64_t m_nFirstOffset = 0;
    int64_t m_nLinkPosition = 0;
    int64_t m_nCursor = 0;
    int32_t m_nPageCount = 0;
    int32_t m_nCursorPage = 0;
    bool m_bWrite = false;
    bool m_bTooManyPages = false;
    RUV::IErrorContext* m_pErrorContext = nullptr;
};

// Orientation and resolution of an Exif block (the TIFF structure after "Exif\0\0"),
// read through a document over the bytes: true when its first directory could be read.
bool ReadExifProperties(unsigned char const* pData, std::size_t nSize, RUV::IErrorContext* pErrorContext,
                        int32_t& nOrientation, double& dXResolution, double& dYResolution);

} // namespace TIFF
