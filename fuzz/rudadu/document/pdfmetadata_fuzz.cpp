// A document's metadata over arbitrary XMP bytes: the first byte picks the document's
// compliance (plain versions, PDF 2.0, each PDF/A part and level) and whether Info holds
// entries of every kind; the rest is the packet. The getters, harmonising, the setters
// (with texts from the input), the identification checks, the repair, the PDF
// properties, the finalisation and storing all run, then the document is ended and
// flushed into memory. Whatever the input, everything ends and closing releases
// everything.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/document/pdfxmphelper.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <string>

namespace {

TPDFCompliance const c_aCompliances[] = {ePDF14, ePDF17, ePDF20, ePDFA1b, ePDFA1a, ePDFA2b,
                                         ePDFA2u, ePDFA2a, ePDFA3b, ePDFA3u, ePDFA3a, ePDFUnk};

PDF::CObjectPtr Text(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString(sz)));
}

// Info entries of every kind a file may hold: strings, a name, numbers, bad dates.
void FillInfo(PDF::CObjectPtr const& pInfo)
{
    pInfo->AddEntry("Title", Text("Title \x01\x1F"));
    pInfo->AddEntry("Author", PDF::CObjectPtr(new PDF::CNameObject("Author")));
    pInfo->AddEntry("Subject", PDF::CObjectPtr(new PDF::CIntegerObject(7)));
    pInfo->AddEntry("Keywords", Text("\"a, b\"  c;d,,"));
    pInfo->AddEntry("CreationDate", Text("D:2024"));
    pInfo->AddEntry("ModDate", Text("D:not a date"));
    pInfo->AddEntry("Trapped", PDF::CObjectPtr(new PDF::CNameObject("True")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    unsigned const nSelector = data[0];
    ++data;
    --size;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    document.SetCompliance(c_aCompliances[(nSelector & 0x0F) % (sizeof c_aCompliances / sizeof c_aCompliances[0])]);
    if (!document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1, 0,
                         nullptr, nullptr, PDF::CString(), false))
        return 0;

    PDF::CObjectPtr pInfo;
    if (nSelector & 0x10) {
        pInfo = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pInfo->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject()));
        FillInfo(pInfo);
    }
    PDF::CByteStreamPtr const pXmp(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                        : new RUV::CMemoryStream());
    RUV::CObjectPtr<PDF::CMetadata> const pMetadata(new PDF::CMetadata(&document, pInfo.get(), pXmp.get()));
    document.SetMetadata(pMetadata);
    PDF::CMetadata& metadata = *pMetadata;

    unsigned short szBuffer[64];
    metadata.GetTitle(szBuffer, 64);
    metadata.GetAuthor(nullptr, 0);
    metadata.GetSubject(szBuffer, 3);
    metadata.GetCreator(szBuffer, 64);
    metadata.GetProducer(szBuffer, 64);
    metadata.GetKeywords(szBuffer, 64);
    PDF::CDate date;
    metadata.GetCreationDate(date);
    metadata.GetModDate(date);
    bool bTrapped = false;
    metadata.GetTrapped(bTrapped);
    metadata.GetAccessible();

    // The identification checks and the keyword splitter over what the packet holds.
    if (XMP::CPacket* pPacket = metadata.GetXmp(false)) {
        XMP::CMeta* pMeta = pPacket->GetMetadata();
        XML::CUri* pId = pMeta->GetPredefinedSchema(XMP::eSchemaPDFAid);
        auto text = [&](char16_t const* szName) {
            XMP::CNode* pNode = pMeta->_GetProperty(pId, reinterpret_cast<unsigned short const*>(szName));
            return pNode ? pNode->_GetTextContent() : nullptr;
        };
        PDF::CXMPHelper helper(&handler);
        unsigned short const szOne[] = {'1', 0};
        helper.CheckPart(text(u"part"), szOne);
        unsigned short const szA[] = {'A', 0};
        unsigned short const* const apAllowed[] = {szA, nullptr};
        helper.CheckConformance(text(u"conformance"), apAllowed);
        helper.CheckAmendment(text(u"amd"));
        helper.CheckCorrigendum(text(u"corr"));
        XML::CUri* pPdf = pMeta->GetPredefinedSchema(XMP::eSchemaPDF);
        XMP::CNode* pKeywords = pMeta->_GetProperty(pPdf, reinterpret_cast<unsigned short const*>(u"Keywords"));
        if (pKeywords && pKeywords->_GetTextContent()) {
            RUV::CObjectPtr<XMP::CBag> const pBag(pMeta->CreateBag());
            PDF::CXMPHelper::ParseKeywords(pKeywords->_GetTextContent(), pBag);
        }
        helper.CompareToInfo(pInfo.get(), "CreationDate", pMeta, pMeta->GetPredefinedSchema(XMP::eSchemaXMPBasic),
                             reinterpret_cast<unsigned short const*>(u"CreateDate"), PDF::CXMPHelper::eTypeDate,
                             true, true, true);
    }

    metadata.Harmonize();
    // Texts from the input's own bytes, as UTF-16 units.
    std::basic_string<unsigned short> text;
    for (size_t i = 0; i + 1 < size && text.size() < 200; i += 2)
        text.push_back(static_cast<unsigned short>(data[i] << 8 | data[i + 1]));
    for (auto& c : text)
        if (c == 0)
            c = ' ';
    auto const eOption = static_cast<PDF::CMetadata::TSetOption>((nSelector >> 5) & 3);
    if (nSelector & 0x80) {
        metadata.SetTitle(text.c_str(), eOption);
        metadata.SetKeywords(text.c_str(), eOption);
        metadata.SetInfoEntry(reinterpret_cast<unsigned short const*>(u"ModDate"), text.c_str());
        metadata.SetInfoEntry(text.c_str(), text.c_str());
    } else {
        metadata.SetAuthor(nullptr, eOption);
        metadata.SetCreationDate(nullptr, eOption);
        metadata.SetTrapped(&bTrapped, eOption);
    }
    metadata.AddHistoryEvent(text.c_str(), nullptr);
    metadata.Repair();
    metadata.UpdatePdfProperties();
    metadata.Finalize();
    metadata.StoreXmp(true);
    document.EndDocument();
    document.Flush();
    document.Close();
    return 0;
}
