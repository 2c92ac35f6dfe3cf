// A copy of a whole document into a new one: every page (with the attributes it
// inherits) and the catalog's other entries go through an object copier, so objects
// shared in the source stay shared and the copy streams out page by page. The forms
// layer's merger builds on it; the copying framework replaces it with its own.
#pragma once

#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

namespace PDF {

class CDocument;

template <class TCopier> class CDocumentCopierT : public TCopier {
public:
    // Neither document is owned; both must outlive the copier.
    CDocumentCopierT(CDocument* pSource, CDocument* pTarget);
    ~CDocumentCopierT() override;
    CDocumentCopierT(CDocumentCopierT const&) = delete;
    CDocumentCopierT& operator=(CDocumentCopierT const&) = delete;

    // Opens the source on the stream and authenticates the password; false when it does
    // not open (the source is closed again).
    bool Open(TByteStream* pStream, CTextString const& password);
    // Starts the target on the output with the source's compliance, copies the pages,
    // the catalog and the Info dictionary, and closes the target, which writes it. False
    // when nothing was opened or a step failed.
    bool CopyTo(CByteStreamPtr const& pOutput);
    // Ends copying: closes the target when it is still open, then the source. True when
    // both closed cleanly.
    bool Close();

    CDocument* GetSource() const noexcept { return m_pSource; }
    CDocument* GetTarget() const noexcept { return m_pTarget; }

protected:
    // Hook after the pages and catalog are copied and before the target is written.
    virtual bool OnCopied() { return true; }

private:
    bool CopyPages();
    bool CopyCatalog();

    CDocument* m_pSource;
    CDocument* m_pTarget;
    bool m_bOpened = false;
};

extern template class CDocumentCopierT<CObjectCopier>;

} // namespace PDF
