// The image-as-TIFF view over arbitrary image objects. The input is an image dictionary,
// "stream", its data bytes and, after "endstream", an optional second object (a profile
// or function the dictionary refers to as 5 0 R); the target wraps them in a PDF file
// in memory (the cross-reference table always right), opens it, makes the view over
// object 4, asks the page every question and copies it into a TIFF document in memory,
// once from its samples and once through the plain page copier. Sizes are held small so
// that one input stays quick.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagetiff.h>
#include <rudadu/syntax/pdfstring.h>

#include <libtiff/tifcopy.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Turns loose bytes into a PDF around one image object, then uses the TIFF view of that image both
// as something to query and as a source to copy from. WrapInPdf supplies the frame, so the work
// goes into the image dictionary and its data instead of into file repair. Queries and compressed
// bytes are read for an image of any size, while decoding and copying wait for the size test.
// CopyOnce makes a fresh target for each call, so the two copies share just the view.
constexpr int64_t kMaxImage = 1 << 18;

class CSampleCopier : public TIFF::CDocumentCopier {
public:
    using TIFF::CDocumentCopier::CDocumentCopier;

protected:
    bool OnCopyPage(TIFF::CPage* pTarget, TIFF::CPage* pSource) override
    {
        // The parity of the width picks the flag, so both of its values are reached without
        // spending an input byte on them.
        if (!pTarget->Copy(pSource, (pSource->GetWidth() & 1) == 0))
            return false;
        // A page may arrive with no usable compression, 0 or less; it is then stored uncompressed,
        // and this has to be settled before Write.
        if (pTarget->GetCompression() <= 0)
            pTarget->SetCompression(TIFF::eCompressionNone);
        return pTarget->Write();
    }
};

void Drain(TIFF::TStreamPtr const& pStream)
{
    if (!RUV::IsValidObject(pStream.get()))
        return;
    unsigned char buffer[4096];
    int64_t nTotal = 0;
    while (nTotal < 2 * kMaxImage) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0 || n > sizeof buffer)
            break;
        nTotal += static_cast<int64_t>(n);
    }
}

std::string WrapInPdf(std::string_view input)
{
    std::string_view dictionary = input;
    std::string_view data;
    std::string_view extra;
    // The first marker ends the dictionary, and 7 and 11 are the lengths of the two markers. "<<
    // /Width 1 >>stream", a line feed, "AB" and an endstream line followed by "7" give data AB and
    // extra 7. Without the first marker the whole input is the dictionary; without the second, the
    // rest is all data.
    if (std::size_t const at = input.find("stream\n"); at != std::string_view::npos) {
        dictionary = input.substr(0, at);
        data = input.substr(at + 7);
        if (std::size_t const end = data.find("\nendstream\n"); end != std::string_view::npos) {
            extra = data.substr(end + 11);
            data = data.substr(0, end);
        }
    }
    // Entry i becomes object i + 1, so the image has to stay fourth. No Length is added, so the
    // stream has only what the input's dictionary says about it. The null keeps object 5 present
    // when there is no extra part.
    std::string const objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /I 4 0 R >> >> >>",
        std::string(dictionary) + "\nstream\n" + std::string(data) + "\nendstream",
        extra.empty() ? std::string("null") : std::string(extra),
    };
    std::string pdf = "%PDF-1.7\n";
    std::size_t offsets[5];
    for (int i = 0; i < 5; ++i) {
        // Taken before the header is appended, so it points at the object number; the first offset
        // is 9, the length of the version line.
        offsets[i] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t const xref = pdf.size();
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        // A table entry must be exactly 20 bytes, which is why a space stands before the line
        // feed. With the closing zero it fills 21 of the 24 characters.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void CopyOnce(TIFF::CDocument* pView, bool bFromSamples)
{
    // Declared first and so released last, after the target document that writes into it.
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
    RUV::CObjectPtr<TIFF::CDocumentCopier> pCopier(bFromSamples ? new CSampleCopier(pTarget.get())
                                                                : new TIFF::CDocumentCopier(pTarget.get()));
    pCopier->CopyPages(pView, 1, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    std::string const pdf = WrapInPdf(std::string_view(reinterpret_cast<char const*>(data), size));
    pdffuzz::CQuietHandler handler;
    PDF::CByteStreamPtr const pInput(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(pdf.data()), static_cast<unsigned long>(pdf.size())));
    PDF::CDocument document(&handler);
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;
    {
        // The inner block ends the lives of the image, view and page before Close runs on the
        // document they come from.
        PDF::CImage image(document.GetFile()->GetObject(4, 0));
        int64_t const w = image.GetWidth();
        int64_t const h = image.GetHeight();
        bool const bSmall = w > 0 && h > 0 && w <= 4096 && h <= 4096 && w * h <= kMaxImage &&
                            image.GetBitsPerComponent() <= 16 && image.GetImageSize() <= kMaxImage;
        RUV::CObjectPtr<PDF::CTiffDocument> pView(new PDF::CTiffDocument(image, &handler));
        pView->GetPageCount();
        pView->CreatePage();
        RUV::CObjectPtr<TIFF::CPage> pPage(pView->GetPage(1));
        if (pPage) {
            pPage->IsValid();
            pPage->GetWidth();
            pPage->GetHeight();
            pPage->GetSamplesPerPixel();
            pPage->GetBitsPerSample();
            pPage->GetPhotometric();
            pPage->GetCompression();
            pPage->GetXResolution();
            pPage->GetXMPPacket();
            pPage->GetICCProfile();
            // Needs no size test, since Drain stops by itself soon after 524288 bytes.
            Drain(pPage->GetCompressedStream());
            if (bSmall) {
                Drain(pPage->GetSamples());
                CopyOnce(pView.get(), true);
                CopyOnce(pView.get(), false);
            }
        }
    }
    document.Close();
    return 0;
}
