// One page of a PDF document seen through DOC::IPage: its boxes and rotation, its content
// to read (extractor) or write (generator), its resources and (no) metadata; and, as
// IContent, the owner of its content for the content extractor and generator.
//
// Made by the document's GetPage and page extractor for a page of the page tree, and by
// AppendNewPage for a new page, which joins the tree when it is finalised. The page keeps
// a plain pointer to its document, which must outlive it. The names it shares with
// PDF::CPage (boxes, rotation, resources) answer as DOC::IPage and IContent do here;
// the PDF page is reached through AsPdfPage.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/doccontent.h>

namespace PDFDOC {

class CDocument;

class CPage : public RUV::CObject, public PDF::CPage, public DOC::IPage, public IContent {
public:
    // Copies the page's references; pDocument may be null.
    CPage(CDocument* pDocument, PDF::CPage const& page);
    ~CPage() override;
    CPage(CPage const&) = delete;
    CPage& operator=(CPage const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;
    using DOC::IPage::GetArtBox;
    using DOC::IPage::GetBleedBox;
    using DOC::IPage::GetCropBox;
    using DOC::IPage::GetMediaBox;
    using DOC::IPage::GetRotate;
    using DOC::IPage::GetTrimBox;
    using DOC::IPage::SetArtBox;
    using DOC::IPage::SetBleedBox;
    using DOC::IPage::SetCropBox;
    using DOC::IPage::SetMediaBox;
    using DOC::IPage::SetRotate;
    using DOC::IPage::Finalize;

    PDF::CPage& AsPdfPage() noexcept { return *this; }
    PDF::CPage const& AsPdfPage() const noexcept { return *this; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // Whether the page has a dictionary at all.
    bool HasDictionary() const noexcept { return RUV::IsObjectAddress(PDF::CPage::get()); }

    // IContent.
    // With bCreate the page's own dictionary (a new empty one when it has none; inherited
    // resources are not used then); without, its own or else the inherited one. Once
    // resolved, later calls answer the same dictionary.
    PDF::CResources& GetResources(bool bCreate) override;
    // Appends to the content while the file is being written, else replaces Contents by
    // one new Flate stream.
    bool SetContent(RUV::IBasicStream<unsigned char>* pStream) override;
    bool IsColored() const override { return true; }
    // The page group's K entry.
    bool IsKnockout() const override;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() override;
    RUV::CTransformMatrix GetMatrix() const override { return RUV::CTransformMatrix(); }
    void SetContextDependency(TParams) override {}

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    // DOC::IPage and DOC::IContentStream.
    // Throws RUV::CError 0x8030FFFF for a page without a dictionary.
    bool OnGetMediaBox(RUV::CRect& rect) const override;
    bool OnGetCropBox(RUV::CRect& rect) const override;
    bool OnGetTrimBox(RUV::CRect& rect) const override;
    bool OnGetBleedBox(RUV::CRect& rect) const override;
    bool OnGetArtBox(RUV::CRect& rect) const override;
    int OnGetRotate() const override { return PDF::CPage::GetRotate(); }
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> OnGetContentExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> OnGetResourceExtractor(
        RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> OnGetMetadataExtractor(
        RUV::IErrorContext* pContext) override;
    void OnSetMediaBox(RUV::CRect const& rect) override;
    void OnSetCropBox(RUV::CRect const& rect) override;
    void OnSetTrimBox(RUV::CRect const& rect) override;
    void OnSetBleedBox(RUV::CRect const& rect) override;
    void OnSetArtBox(RUV::CRect const& rect) override;
    // Writes only a change: an inherited rotation stays inherited.
    void OnSetRotate(int iDegrees) override;
    RUV::CObjectPtr<DOC::IResourceContainer> OnGetResourceContainer() override;
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> OnGetContentGenerator(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> OnGetMetadataGenerator(
        RUV::IErrorContext* pContext) override;
    // Appends the page to the page tree; a page already in the tree stays where it is.
    // Throws RUV::CError 0x8030FFFF when the page cannot be added.
    void OnFinalize() override;

    // Fields in this order.
    CDocument* m_pDocument;
    PDF::CResources m_Resources;
};

} // namespace PDFDOC
