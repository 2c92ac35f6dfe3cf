// The converter of the content-rewriter and stream-data tests: the whole-document copy,
// with each page's content written through the rewriter (the page conversion's own
// content step), object flags and findings given by the test.
#pragma once

#include <rudadu/pdfa/pdfconvcontentcopier.h>
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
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

// A converter whose page hook writes each page's content through the rewriter; the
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

    // The page's content and resources are the rewriter's to write.
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override
    {
        if (m_pCurrentNode == g_aPage && (!std::strcmp(szKey, "Resources") || !std::strcmp(szKey, "Contents")))
            return CObjectPtr();
        return CConverter::OnDictionaryElement(szKey, pValue);
    }

    bool OnCopyPage(int nPage) override
    {
        if (!CConverter::OnCopyPage(nPage))
            return false;
        CPage input = GetInputDocument()->GetPage(nPage);
        CPage output = GetOutputDocument()->GetPage(nPage);
        CRect box;
        input.GetMediaBox(box);
        CObjectPtr const pOut = output;
        pOut->DeleteEntry("Contents");
        return CopyPageContent(input, pOut, box, 0);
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


} // namespace pdfconvtest
