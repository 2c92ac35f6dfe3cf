// The converter of the content-rewriter and stream-data tests: the whole-document copy,
// with each page's content written through the rewriter (the page conversion's own
// content step), object flags and findings given by the test; the one-page inputs those
// tests write, and our validator's findings on an output by code.
#pragma once

#include <rudadu/pdfacontent/pdfconvcontentcopier.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pdfconvtest {

using namespace PDF;

// Records the codes of every error and warning it is given.
class CCodeHandler : public RUV::CAPIErrorHandler {
public:
    CCodeHandler() { SetReportingLevel(eReportAll); }
    std::vector<TPDFErrorCode> codes;
    int Count(TPDFErrorCode code) const
    {
        int n = 0;
        for (TPDFErrorCode c : codes)
            n += c == code;
        return n;
    }

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        codes.push_back(pError->GetCode());
        RUV::CAPIErrorHandler::DoReportError(pError, bKeep);
    }
};

// A converter whose pages are written through the rewriter (the page conversion); the
// rewriter of the last page is inspected through the hook.
class CContentConverter : public CConverter {
public:
    explicit CContentConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>&) override {}
    using CConverter::OnConversionEvent;
    void OnConversionEvent(CConversionEvents::CEvent const& event) override
    {
        events.push_back(vorlex_test::Utf8(event.GetMessage()));
    }

    // Copies the input (one Open, then the whole-document copy) into new output bytes.
    std::string Convert(std::string const& input, TPDFCompliance compliance)
    {
        m_compliance = compliance;
        RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(input.data(), input.size()));
        if (!Open(pIn.get(), CTextString()))
            return std::string();
        m_bNestingExceeded = bNesting;
        for (auto const& [path, flags] : flagsByPath) {
            CObjectPtr p = GetInputDocument()->GetPage(1);
            std::stringstream parts(path);
            std::string part;
            while (std::getline(parts, part, '/'))
                p = p->GetEntry(part.c_str());
            objFlags[p->GetObjNumber()] |= flags;
        }
        for (auto const& [n, flags] : objFlags) {
            if (m_aObjFlags.size() <= n)
                m_aObjFlags.SetSize(n + 1);
            m_aObjFlags[n] = flags;
        }
        m_bRemoveStructure = bRemoveStructure;
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        if (!SaveAs(CByteStreamPtr(pOut.get()), CTextString(), CTextString(), -1, 0, CString(), CString()))
            return std::string();
        pOut->Seek(0);
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pOut.get());
        return std::string(bytes.begin(), bytes.end());
    }

    // With bInfiniteCm, every fill is preceded by a cm with the given component.
    std::unique_ptr<CConverterContentCopier> CreateContentCopier(RUV::IBasicStream<unsigned char>* pContent,
                                                                 CRect const& rect, int nRotation) override
    {
        if (factory)
            return factory(this, pContent, rect, nRotation);
        if (!bInfiniteCm)
            return CConverter::CreateContentCopier(pContent, rect, nRotation);
        return std::make_unique<CInfiniteCm>(GetInputDocument(), pContent, rect, nRotation, GetOutputDocument(), this,
                                             dCmValue);
    }
    class CInfiniteCm : public CConverterContentCopier {
    public:
        CInfiniteCm(CDocument* pIn, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect, int nRotation,
                    CDocument* pOut, CConverter* pConverter, double d)
            : CConverterContentCopier(pIn, pContent, rect, nRotation, pOut, pConverter), m_d(d)
        {
        }
        void OnFill() override
        {
            OnCTM(CTransformMatrix(1, 0, 0, 1, m_d, 0));
            CConverterContentCopier::OnFill();
        }
        double m_d;
    };
    // Makes the rewriters instead, when set.
    std::function<std::unique_ptr<CConverterContentCopier>(CConverter*, RUV::IBasicStream<unsigned char>*, CRect const&,
                                                           int)>
        factory;
    bool bInfiniteCm = false;
    double dCmValue = 0;
    bool bNesting = false;
    bool bRemoveStructure = false;
    std::map<int, int> objFlags;
    // Flags by a path of keys from page 1 ("Resources/XObject/Im1").
    std::map<std::string, int> flagsByPath;
    std::vector<std::string> events;
};

// A stream object of the data, its /Length first and then the entries.
inline std::string Stream(std::string const& data, std::string const& extra = "")
{
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

inline std::string ReadAll(RUV::IBasicStream<unsigned char>* p)
{
    std::string out;
    unsigned char b[4096];
    uint64_t n;
    while ((n = p->Read(b, sizeof b)) > 0)
        out.append(reinterpret_cast<char*>(b), n);
    return out;
}

// Objects 1 to 4: catalog, pages, page, content; extra objects from 5. The extra texts
// go at the ends of the catalog and the page.
inline std::string OnePage(std::string const& content, std::string const& resources = "<< >>",
                           std::vector<std::string> const& extra = {}, std::string const& catalogExtra = "",
                           std::string const& pageExtra = "")
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + (catalogExtra.empty() ? std::string() : catalogExtra + " ") + ">>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + resources +
            (pageExtra.empty() ? std::string() : " " + pageExtra) + " >>",
        Stream(content)};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfdoctest::MakePdf(objects);
}

// The lines of the text but the empty ones (a content's operator lines, numbers kept as
// written).
inline std::vector<std::string> Lines(std::string const& s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

inline bool Contains(std::string const& s, std::string const& part)
{
    return s.find(part) != std::string::npos;
}

// The findings of our validator on the bytes, by code.
class CCodesValidator : public CValidator {
public:
    using CValidator::CValidator;
    std::set<TPDFErrorCode> Codes() const
    {
        std::set<TPDFErrorCode> out;
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            out.insert(GetObserver().GetError(i)->m_code);
        return out;
    }
    // The messages of the findings, one per line.
    std::string Messages() const
    {
        std::string out;
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            out += vorlex_test::Utf8(GetObserver().GetError(i)->m_szMessage) + "\n";
        return out;
    }
};

// The codes of our validator's findings on the bytes; none when they do not open.
inline std::set<TPDFErrorCode> Findings(std::string const& bytes, TPDFCompliance compliance)
{
    CCodeHandler handler;
    CDocument document(&handler);
    CCodesValidator validator(&document);
    CByteStreamPtr const pStream(new RUV::CMemoryStream(bytes.data(), bytes.size()));
    if (!validator.Open(pStream.get(), CTextString(""), compliance))
        return {};
    validator.Validate();
    return validator.Codes();
}

} // namespace pdfconvtest
