// What the tests of the catalog, metadata and page checks share: documents made from
// object texts, a validator that records its hooks, and the findings of a run.
#pragma once

#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pdfawalk {

using namespace PDF;

inline std::string const c_id = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

inline std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An XMP packet with pdfaid part and conformance and, when given, more properties in
// the description (their namespaces declared on it: pdf, xmp, dc).
inline std::string Xmp(int nPart, std::string const& conformance, std::string const& more = "")
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
           "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<pdfaid:part>" +
           std::to_string(nPart) + "</pdfaid:part><pdfaid:conformance>" + conformance + "</pdfaid:conformance>" +
           more + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Objects numbered from 1: 1 the catalog (with the extra entries), 2 the page tree, 3 the
// page (with its extra entries); the caller's objects from 4.
inline std::string Doc(std::string const& catalogExtra, std::vector<std::string> const& extra = {},
                       std::string const& pageExtra = "", std::string const& trailerExtra = "")
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + pageExtra + " >>"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfdoctest::MakePdf(objects, "1.7", c_id + " " + trailerExtra);
}

inline CByteStreamPtr MemoryOf(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                 static_cast<unsigned long>(bytes.size())));
}

inline std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

inline std::string Hex(TPDFErrorCode code)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", code);
    return sz;
}

// The validator with its state in reach and its hooks recorded in order.
class CWalkValidator : public CValidator {
public:
    using CValidator::CValidator;
    using CValidator::m_nPageNo;
    using CValidator::m_nPartUpgradeHint;
    using CValidator::m_nTaggingFlags;
    using CValidator::m_pExtensionSchemas;
    using CValidator::m_pOutputIntentProfile;
    using CValidator::m_pProfile;

    std::vector<std::string> m_calls;
    std::vector<int> m_rotations;
    // The hook (by name) that answers false.
    std::string m_falseAt;
    // Run when a page's content parser is made, and by the group hook (as the content and
    // group checks would set the page flags).
    std::function<void(CWalkValidator&)> m_atContent;
    std::function<void(CWalkValidator&)> m_atGroup;
    // Set as the output intent's profile when the output intents are reached.
    bool m_bOutputIntent = false;
    int m_nPages = 0;

    // The codes of new records in the order they were made (the records themselves are
    // kept by code).
    mutable std::vector<TPDFErrorCode> m_order;
    void OnNewValidationError(CErrorRecorder::CError const& record) const override { m_order.push_back(record.m_code); }

    bool Call(char const* szName)
    {
        m_calls.push_back(szName);
        return m_falseAt != szName;
    }
    bool OnAdditionalAction(CObjectPtr const& p) override
    {
        if (Present(p))
            m_calls.push_back("AA@" + std::to_string(m_order.size()));
        return Call("OnAdditionalAction");
    }
    // Run by the page's associated-files hook (before its content), as the resource
    // checks would set the page flags.
    std::function<void(CWalkValidator&)> m_atPage;
    bool OnAssociatedFiles(CObjectPtr const&) override
    {
        if (m_atPage && Present(m_pCurrentPage))
            m_atPage(*this);
        return Call("OnAssociatedFiles");
    }
    bool OnCollection(CObjectPtr const&) override { return Call("OnCollection"); }
    bool OnEmbeddedFiles(CObjectPtr const&) override { return Call("OnEmbeddedFiles"); }
    bool OnOCProperties(CObjectPtr const&) override { return Call("OnOCProperties"); }
    bool OnStructTreeRoot(CObjectPtr const&) override { return Call("OnStructTreeRoot"); }
    bool OnOutputIntents(CObjectPtr const& p) override
    {
        if (m_bOutputIntent)
            m_pOutputIntentProfile = pdfdoctest::Int(1);
        return Call("OnOutputIntents") && (Present(p) ? CValidator::OnOutputIntents(p) : true);
    }
    bool OnPagesRoot(CObjectPtr const& p) override
    {
        return Call("OnPagesRoot") && CValidator::OnPagesRoot(p);
    }
    bool OnAcroForm(CObjectPtr const&) override { return Call("OnAcroForm"); }
    bool OnOutlines(CObjectPtr const&) override { return Call("OnOutlines"); }
    bool OnNumberFormats(CObjectPtr const& p) override
    {
        m_calls.push_back("OnNumberFormats");
        return CValidator::OnNumberFormats(p);
    }
    bool OnPage(CObjectPtr const& pPage, CObjectPtr const& pParent) override
    {
        ++m_nPages;
        return CValidator::OnPage(pPage, pParent);
    }
    bool OnGroup(CObjectPtr const& p) override
    {
        if (m_atGroup)
            m_atGroup(*this);
        return CValidator::OnGroup(p);
    }
    CContentParser* OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation) override
    {
        m_rotations.push_back(nRotation);
        if (m_atContent)
            m_atContent(*this);
        return CValidator::OnCreateContentTraverser(pStream, rcBox, nRotation);
    }

    static bool Present(CObjectPtr const& p) { return p.get() && p->GetType() != CObject::eNull; }

    std::vector<CErrorRecorder::CError const*> Records() const
    {
        std::vector<CErrorRecorder::CError const*> out;
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            out.push_back(GetObserver().GetError(i));
        return out;
    }
    // The records of the codes, as "0x........ message", sorted.
    std::vector<std::string> Findings(std::vector<TPDFErrorCode> const& codes) const
    {
        std::vector<std::string> out;
        for (auto const* p : Records())
            for (TPDFErrorCode code : codes)
                if (p->m_code == code)
                    out.push_back(Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage));
        std::sort(out.begin(), out.end());
        return out;
    }
    CErrorRecorder::CError const* Record(TPDFErrorCode code) const
    {
        for (auto const* p : Records())
            if (p->m_code == code)
                return p;
        return nullptr;
    }
    // Findings of the code, records of equal findings counted by their repeats.
    int Count(TPDFErrorCode code) const
    {
        int n = 0;
        for (auto const* p : Records())
            n += p->m_code == code ? (p->m_nCount > 0 ? p->m_nCount : 1) : 0;
        return n;
    }
    // The record with the message.
    CErrorRecorder::CError const* RecordOf(std::string const& message) const
    {
        for (auto const* p : Records())
            if (vorlex_test::A(p->m_szMessage) == message)
                return p;
        return nullptr;
    }
    std::string Dump() const
    {
        std::string out;
        for (auto const* p : Records()) {
            char line[64];
            std::snprintf(line, sizeof line, "0x%08X cat 0x%X obj %d page %d ", p->m_code, p->m_nCategory,
                          p->m_nObjNo, p->m_nPage);
            out += line + vorlex_test::A(p->m_szMessage) + "\n";
        }
        return out;
    }
    // The codes among the new records, in the order made.
    std::vector<TPDFErrorCode> Order(std::vector<TPDFErrorCode> const& codes) const
    {
        std::vector<TPDFErrorCode> out;
        for (TPDFErrorCode code : m_order)
            if (std::find(codes.begin(), codes.end(), code) != codes.end())
                out.push_back(code);
        return out;
    }
    bool Called(std::string const& name) const
    {
        for (auto const& c : m_calls)
            if (c == name)
                return true;
        return false;
    }
};

// A document over bytes, its handler and a validator over it.
struct CWalkSetup {
    explicit CWalkSetup(std::string const& bytes) : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler)
    {
    }
    bool Open(TPDFCompliance compliance) { return m_validator.Open(m_pStream.get(), CTextString(""), compliance); }
    bool Run(TPDFCompliance compliance)
    {
        m_bOpened = Open(compliance);
        return m_validator.Validate();
    }

    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    CWalkValidator m_validator{&m_document};
    bool m_bOpened = false;
};

} // namespace pdfawalk
