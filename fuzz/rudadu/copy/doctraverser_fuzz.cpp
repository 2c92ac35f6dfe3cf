// The document traverser over a document opened from arbitrary bytes: the whole walk with
// every hook overridden (each reads a little of its object and goes on below), twice over
// the same traverser, so that the second walk starts from the state the first left. Loops
// in the page tree, outlines, actions, forms, patterns, images and "Contents" arrays, deep
// chains and shared graphs must all end; nothing may crash or leak.
#include <rudadu/copy/pdfdoctraverser.h>
#include <rudadu/copy/pdftransparency.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

using PDF::CObjectPtr;

class CEveryHook : public PDF::CDocTraverser {
public:
    using PDF::CDocTraverser::CDocTraverser;

    long m_nCalls = 0;

#define HOOK(Hook)                                                                                                   \
    bool On##Hook(CObjectPtr const& p) override                                                                      \
    {                                                                                                                \
        Touch(p);                                                                                                    \
        return PDF::CDocTraverser::On##Hook(p);                                                                      \
    }
    HOOK(Catalog)
    HOOK(BoxColorInfo)
    HOOK(Image)
    HOOK(AlternateImage)
    HOOK(Beads)
    HOOK(AdditionalActions)
    HOOK(SeparationInfo)
    HOOK(Resources)
    HOOK(Annot)
    HOOK(PageLabels)
    HOOK(Names)
    HOOK(Dests)
    HOOK(ViewerPreferences)
    HOOK(Outlines)
    HOOK(Threads)
    HOOK(OpenAction)
    HOOK(Action)
    HOOK(AcroForm)
    HOOK(StructTreeRoot)
    HOOK(MarkInfo)
    HOOK(SpiderInfo)
    HOOK(OutputIntents)
    HOOK(OutputIntent)
    HOOK(FontType1)
    HOOK(FontTrueType)
    HOOK(FontType3)
    HOOK(FontType0)
    HOOK(CIDFontType0)
    HOOK(CIDFontType2)
    HOOK(FontFile)
    HOOK(FontFile2)
    HOOK(FontFile3)
    HOOK(ColorSpace)
    HOOK(Pattern)
    HOOK(Shading)
    HOOK(Function)
    HOOK(ExtGState)
    HOOK(XObject)
    HOOK(Form)
    HOOK(Group)
    HOOK(Mask)
    HOOK(Info)
    HOOK(Encrypt)
    HOOK(Destination)
    HOOK(DocumentMetadata)
    HOOK(Metadata)
#undef HOOK
    bool OnPages(CObjectPtr const& p, CObjectPtr const& pParent, int& nCount) override
    {
        Touch(p);
        return PDF::CDocTraverser::OnPages(p, pParent, nCount);
    }
    bool OnPage(CObjectPtr const& p, CObjectPtr const& pParent) override
    {
        Touch(p);
        // Entries a validator would look at while the page context is there.
        if (GetPageContext())
            GetPageContext()->m_Resources.GetResource("Font", "F1");
        GetInheritedAttribute(p, "CropBox");
        OnResources(GetInheritedAttribute(p, "Resources"));
        // The transparency question a PDF/A converter asks of every page it walks.
        PDF::CPDFATransparencyTest::OnPage(p);
        return PDF::CDocTraverser::OnPage(p, pParent);
    }
    bool OnContents(CObjectPtr const& p, PDF::CByteStreamPtr& pStream) override
    {
        Touch(p);
        return PDF::CDocTraverser::OnContents(p, pStream);
    }
    bool OnContent(CObjectPtr const& p, PDF::CByteStreamPtr& pStream) override
    {
        Touch(p);
        return PDF::CDocTraverser::OnContent(p, pStream);
    }
    bool OnFont(CObjectPtr const& p, bool bFlag) override
    {
        Touch(p);
        return PDF::CDocTraverser::OnFont(p, bFlag);
    }
    bool OnEncoding(CObjectPtr const& p, int nKind, bool& bFlag) override
    {
        Touch(p);
        return PDF::CDocTraverser::OnEncoding(p, nKind, bFlag);
    }
    bool OnFontDescriptor(CObjectPtr const& p, bool bCID, int nKind) override
    {
        Touch(p);
        return PDF::CDocTraverser::OnFontDescriptor(p, bCID, nKind);
    }
    bool OnOutlineItem(CObjectPtr const& p, CObjectPtr const& pParent) override
    {
        Touch(p);
        return PDF::CDocTraverser::OnOutlineItem(p, pParent);
    }
    bool OnRenderingIntent(char const* szName) override
    {
        ++m_nCalls;
        return PDF::CDocTraverser::OnRenderingIntent(szName);
    }

private:
    void Touch(CObjectPtr const& p)
    {
        ++m_nCalls;
        p->GetType();
        p->GetEntry("Type")->NameIs("Page");
        p->GetAt(0)->GetObjNumber();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (!document.Open(pInput.get(), PDF::CTextString(""), false))
        return 0;
    CEveryHook walk(&document);
    walk.TraverseDocument();
    int const nPages = walk.GetPageNo();
    walk.TraverseDocument();
    // The second walk numbers its pages on from the first.
    pdffuzz::Check(walk.GetPageNo() >= nPages && walk.GetPageContext() == nullptr);
    walk.OnRenderingIntent(nullptr);
    walk.OnDocumentMetadata(document.GetCatalog()->GetEntry("Metadata"));
    return 0;
}
