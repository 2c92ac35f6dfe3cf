// The image and PDF-page blocks of a signature appearance: their content comes from a
// local file or an http(s) URL, is fitted into the block's box with its aspect kept and
// centred, and is drawn as an image XObject or as the first page copied into a form.
// Reports go to the output document's error context; the source is read anew on every
// drawing.
#include <libsign/appearance/pdfsign_appearance.h>

#include "pdfsign_groups.h"
#include <libsign/signer/pdfsign_signer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/edit/pdfedit.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/net/ruvhttpclient.h>
#include <duzuru/net/ruvhttpconnection.h>

#include <cstring>
#include <string>

namespace PDFSIGN {

namespace {

using TByteStream = RUV::IBasicStream<unsigned char>;

constexpr TPDFErrorCode c_errNotFound = 0x80300105u;
constexpr TPDFErrorCode c_errCorrupt = 0x80300110u;
constexpr TPDFErrorCode c_errCollection = 0x8041011Au;
constexpr TPDFErrorCode c_errInvalidCompliance = 0x83410546u;
constexpr TPDFErrorCode c_errBackgroundImage = 0x85410007u;
// Downloads: the time-out in seconds, the memory stream's first size, and the size above
// which the body may be served by byte-range requests.
constexpr int c_nDownloadTimeout = 300;
constexpr int c_nDownloadCapacity = 8192;
constexpr long long c_nRangeBlockSize = 2097152;
// The toolbox page of the copied first page takes no content.
constexpr int c_nClosedPage = 4096;

TText Utf16(char const* sz)
{
    TText text;
    for (; sz && *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

void Report(RUV::IErrorContext* pContext, TPDFErrorCode nCode, char const* szProperty, TText const& text)
{
    RUV::IErrorContext::ReportError(pContext, new RUV::CError(nCode, szProperty, text));
}

// The source's bytes: fetched when it begins with "http" (so "https" too), else the local
// file; null or invalid when it cannot be had.
RUV::CObjectPtr<TByteStream> OpenSource(TText const& source, RUV::IErrorContext* pContext)
{
    std::string const name = Narrow(source.data());
    if (name.compare(0, 4, "http") == 0) {
        RUV::CHttpPersistentConnection connection(nullptr, c_nDownloadTimeout);
        RUV::CObjectPtr<TByteStream> const pBuffer(new RUV::CMemoryStream(c_nDownloadCapacity, 0));
        return connection.GET(RUV::CUri(name.c_str()), nullptr, pBuffer, c_nRangeBlockSize);
    }
    return RUV::CObjectPtr<TByteStream>(RUV::CURLStream::Create(name.c_str(), pContext));
}

bool IsOpen(RUV::CObjectPtr<TByteStream> const& pStream)
{
    return pStream && pStream->IsValid();
}

// "The image <source> couldn't be opened." and the like.
void ReportNotOpened(RUV::IErrorContext* pContext, char const* szKind, TText const& source)
{
    TText text = Utf16(szKind);
    text += source.data();
    text += Utf16(" couldn't be opened.").data();
    Report(pContext, c_errNotFound, "error", text);
}

// Ends the input document however the block ends.
struct SInputCloser {
    PDF::TBX::CInputDocument* pInput;
    ~SInputCloser()
    {
        if (pInput->IsOpen())
            pInput->Close();
    }
};

} // namespace

bool CAppearanceImage::OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace,
                                        PDF::CPage page, CSigner const*)
{
    PDF::TBX::COutputDocument* const pOutput = GetAppearance()->GetOutputDocument();
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pContext = pOutput->GetErrorContextPlug();
    RUV::CObjectPtr<TByteStream> const pStream = OpenSource(GetSource(), pContext.get());
    if (!IsOpen(pStream)) {
        ReportNotOpened(pContext.get(), "The image ", GetSource());
        return false;
    }
    PDF::CImage image = pOutput->CreateImage(pStream.get());
    if (!RUV::IsObjectAddress(image.get())) {
        Report(pContext.get(), c_errBackgroundImage, "path", GetSource());
        return false;
    }

    // A soft mask in PDF/A needs a blending space: without an output intent the page
    // becomes a transparency group in the appearance's colour space.
    PDF::CDocument& document = *pOutput;
    PDF::CObjectPtr const pSMask = image->GetEntry("SMask");
    if (document.GetCompliance().IsPDFA() && RUV::IsObjectAddress(pSMask.get()) &&
        pSMask->GetType() != PDF::CObject::eNull) {
        if (!document.IsOutputIntentDetermined())
            document.DetermineOutputIntent();
        PDF::CObjectPtr const& pPage = page;
        if (document.GetOutputIntentKind() == PDF::CDocument::eOutputIntentNone &&
            RUV::IsObjectAddress(pPage.get()) && !IsTransparencyGroup(pPage->GetEntry("Group"))) {
            PDF::CObjectPtr const pGroup(new PDF::CDictionaryObject());
            pGroup->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Transparency")));
            if (pColorSpace)
                pGroup->AddEntry("CS", static_cast<PDF::CObjectPtr const&>(*pColorSpace));
            pPage->AddEntry("Group", pGroup);
            pPage->SetDirty(true);
        }
    }

    image.Compress();
    // One sample counts as one point before the block's scaling.
    PDF::CTransformMatrix matrix = PDF::CTransformMatrix::Identity;
    GetTransformation(image.GetWidth(), image.GetHeight(), matrix);
    pGenerator->Save();
    pGenerator->CTM(matrix);
    pGenerator->InvokeXObject(image);
    pGenerator->Restore();
    return true;
}

bool CAppearancePdf::OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace*, PDF::CPage,
                                      CSigner const*)
{
    PDF::TBX::COutputDocument* const pOutput = GetAppearance()->GetOutputDocument();
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pContext = pOutput->GetErrorContextPlug();
    RUV::CObjectPtr<TByteStream> const pStream = OpenSource(GetSource(), pContext.get());
    if (!IsOpen(pStream)) {
        ReportNotOpened(pContext.get(), "The pdf ", GetSource());
        return false;
    }

    // The input reports through a plug of its own into the output's context.
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pContext.get()));
    RUV::CObjectPtr<PDF::TBX::CInputDocument> const pInput(new PDF::TBX::CInputDocument(pPlug.get()));
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return false;
    SInputCloser const closer{pInput.get()};
    PDF::CDocument& input = *pInput;
    // Neither stops the drawing.
    if (input.IsCollection())
        RUV::IErrorContext::ReportError(pContext.get(), new RUV::CError(c_errCollection));
    if (input.GetCompliance().IsEmpty())
        RUV::IErrorContext::ReportError(pContext.get(), new RUV::CError(c_errInvalidCompliance));

    RUV::CObjectPtr<PDFDOC::CPage> const pFirst = pInput->GetPage(1);
    if (!pFirst)
        return false;
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pFirst.get()));
    RUV::CObjectPtr<PDF::TBX::CPage> const pPage(new PDF::TBX::CPage(pContent.get(), pInput.get(), c_nClosedPage));
    RUV::CObjectPtr<PDF::TBX::CGroup> const pGroup(pOutput->CopyGroup(*pPage, 0));
    if (!pGroup)
        return false;

    PDF::CRect media;
    PDF::CRect crop;
    try {
        pPage->GetMediaBox(media);
        pPage->GetCropBox(crop);
    } catch (RUV::CError const&) {
        media = PDF::CRect();
        crop = PDF::CRect();
    }
    PDF::CRect box;
    if (!CombinePageBoxes(crop, media, box)) {
        TText text = Utf16("Unable to get bounding box of first page of ");
        text += GetSource().data();
        Report(pContext.get(), c_errCorrupt, "error", text);
        return false;
    }

    PDF::CTransformMatrix matrix = PDF::CTransformMatrix::Identity;
    GetTransformation(box.right - box.left, box.top - box.bottom, matrix);
    pGenerator->Save();
    pGenerator->CTM(matrix);
    pGenerator->PaintGroup(*pGroup);
    pGenerator->Restore();
    return true;
}

} // namespace PDFSIGN
