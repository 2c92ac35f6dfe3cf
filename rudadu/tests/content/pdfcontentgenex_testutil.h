// Helpers of the resource-managing content generator tests: a document to write for, a
// generator run over a memory stream, fonts made from dictionaries, and a one-page file
// around generated content for the peers.
#pragma once

#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace genextest {

using namespace pdfdoctest;

inline PDF::CObjectPtr MemoryStreamObject(std::string const& data)
{
    return PDF::CObjectPtr(new PDF::CStreamObject(new RUV::CMemoryStream(data.data(), data.size())));
}

// A new document on a memory stream, of the given compliance (0: as created).
struct CNewDocument {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    explicit CNewDocument(TPDFCompliance compliance = 0)
    {
        EXPECT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(),
                                    PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
        if (compliance)
            document.SetCompliance(compliance);
    }
    PDF::CObjectPtr IndirectStream(std::string const& data)
    {
        PDF::CObjectPtr const p = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        p->SetStreamObject(MemoryStreamObject(data));
        return p;
    }
    PDF::CObjectPtr Indirect(PDF::CObjectPtr const& pValue)
    {
        PDF::CObjectPtr const p = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        p->SetValueObject(pValue);
        return p;
    }
};

// The generator over a memory stream; Text() ends the stream and gives its bytes.
struct CRun {
    RUV::CObjectPtr<RUV::CMemoryStream> pStream{new RUV::CMemoryStream()};
    PDF::CObjectPtr pResources{new PDF::CDictionaryObject()};
    PDF::CContentGeneratorEx gen;
    explicit CRun(PDF::CDocument* pDocument, bool bResources = true)
        : gen(pDocument, bResources ? pResources : PDF::CObjectPtr(), pStream.get())
    {
    }
    std::string Text()
    {
        gen.EndStream();
        pStream->Seek(0);
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
        return std::string(bytes.begin(), bytes.end());
    }
    // The name a resource object got in a category, "" when it is not there.
    std::string NameOf(char const* szCategory, PDF::CObject* pObject)
    {
        PDF::CObjectPtr const pCategory = pResources->GetEntry(szCategory);
        for (int i = pCategory->GetBegin(); i != pCategory->GetEnd(); i = pCategory->GetNext(i))
            if (pCategory->GetValue(i).get() == pObject)
                return pCategory->GetKey(i);
        return "";
    }
};

// Parses the content over the resources of page 1 of the file in our content parser;
// the reports made, "" when there were none.
inline std::string ReparseReports(std::string const& path, std::string const& content)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    if (!document.Open(ReadStream(path), PDF::CTextString(), false))
        return "cannot open " + path;
    PDF::CPage const page = document.GetPage(1);
    size_t const nBefore = handler.m_records.size();
    RUV::CObjectPtr<RUV::CMemoryStream> pData(new RUV::CMemoryStream(content.data(), content.size()));
    PDF::CContentParser parser(&document, pData.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CParserContext context(&document, page.GetResources());
    bool const bParsed = parser.ParseContent(&context, false);
    if (!bParsed)
        return "not parsed\n" + handler.Dump();
    return handler.m_records.size() == nBefore ? std::string() : handler.Dump();
}

inline std::u16string U(char16_t const* sz)
{
    return std::u16string(sz);
}

inline unsigned short const* P(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

// A compound font standing in for the document creator's: sub-fonts by code page, set up
// by the test; each sub-font gets the compound font and its key.
class CStandInCompoundFont : public PDF::CCompoundFont {
public:
    void Add(int nCodePage, PDF::CFont* pFont)
    {
        m_fonts[nCodePage] = pFont;
        pFont->SetCompoundKey(nCodePage);
        pFont->SetCompoundFont(this);
    }
    PDF::CFont* GetFont(int nCodePage) override
    {
        m_asked.push_back(nCodePage);
        auto const it = m_fonts.find(nCodePage);
        return it == m_fonts.end() ? nullptr : it->second;
    }
    std::map<int, PDF::CFont*> m_fonts;
    std::vector<int> m_asked;
};

} // namespace genextest
