// Helpers of the extractor and editable-content tests: one-page PDFs written from content
// text, the elements read from them, their state chains as text, a generator that writes
// each operator it receives as one line, and the peers that read written pages back.
#pragma once

#include <rudadu/edit/pdfedit.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pdfedittest {

using ElementPtr = RUV::CObjectPtr<PDF::Edit::CElement>;
using Extractor = PDF::Edit::CContentExtractor;

inline std::string Num(double d)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

inline std::string Matrix(RUV::CTransformMatrix const& m)
{
    return Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) + " " + Num(m.f);
}

inline std::string Stream(std::string const& data, std::string const& entries = "")
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page of 200 by 200 with the content and resources; the extra objects are numbered
// from 5 (object 4 is the content).
inline std::string OnePage(std::string const& content, std::string const& resources = "",
                           std::vector<std::string> const& extra = {}, std::string const& catalogExtra = "")
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " + resources + " >> >>",
        Stream(content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfdoctest::MakePdf(objects, "1.7");
}

// A form XObject over the content.
inline std::string Form(std::string const& content, std::string const& entries = "/BBox [0 0 100 100]")
{
    return Stream(content, "/Type /XObject /Subtype /Form " + entries);
}

inline std::string const c_helvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

inline RUV::CObjectPtr<PDFDOC::CDocument> OpenBytes(std::string const& bytes, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    return PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), pContext, false);
}

// The state kinds from the root down to the element's terminal, each with its values:
// "ctm(a b c d e f)", "clip(rule vertices)", "text(fragments)", the terminal last as
// "T(...)"; an identity root is left out.
inline std::string Chain(PDF::Edit::CElement const& element)
{
    RUV::CPtrArray<PDF::Edit::CElementState const*> trace;
    static_cast<PDF::Edit::CElementState const*>(element.GetTerminalState())->GetTrace(trace);
    std::string out;
    for (int i = trace.size() - 1; i >= 0; --i) {
        PDF::Edit::CElementState const* p = trace[i];
        std::string item;
        if (p->IsTerminal()) {
            item = "T(" + Matrix(static_cast<PDF::Edit::CElementStateCtm const*>(p)->GetMatrix()) + ")";
        } else if (p->GetType() == PDF::Edit::CElementState::eCtm) {
            RUV::CTransformMatrix const& m = static_cast<PDF::Edit::CElementStateCtm const*>(p)->GetMatrix();
            if (i == trace.size() - 1 && m == RUV::CTransformMatrix::Identity)
                continue;
            item = "ctm(" + Matrix(m) + ")";
        } else if (p->GetType() == PDF::Edit::CElementState::eClipPath) {
            auto const* pClip = static_cast<PDF::Edit::CElementStateClipPath const*>(p);
            std::string vertices;
            if (pClip->GetParams().m_pPath) {
                RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> const pVertices =
                    pClip->GetParams().m_pPath->GetVertexExtractor(nullptr);
                for (int n = 0; pVertices && n < 64; ++n) {
                    RUV::CVertex const v = pVertices->GetNext();
                    if (v.kind == 4)
                        break;
                    vertices += " " + Num(v.x) + "," + Num(v.y);
                }
            }
            item = "clip(" + std::to_string(pClip->GetParams().m_iFillRule) + vertices + ")";
        } else {
            item = "text(" +
                   std::to_string(static_cast<PDF::Edit::CElementStateClipText const*>(p)->GetParams().GetCount()) +
                   ")";
        }
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

inline char const* Kind(PDF::Edit::CElement const& element)
{
    static char const* const s_names[] = {"path", "image", "mask", "text", "group", "shading"};
    int const i = element.GetType();
    return i >= 0 && i < 6 ? s_names[i] : "?";
}

// Every element of the content, in order.
inline std::vector<ElementPtr> ReadAll(Extractor& extractor, int nMax = 100000)
{
    std::vector<ElementPtr> out;
    extractor.Reset();
    for (int i = 0; i < nMax; ++i) {
        ElementPtr p = extractor.GetNext();
        if (!p)
            break;
        out.push_back(p);
    }
    return out;
}

// "kind: chain" per element.
inline std::vector<std::string> Describe(std::vector<ElementPtr> const& elements)
{
    std::vector<std::string> out;
    for (auto const& p : elements)
        out.push_back(std::string(Kind(*p)) + ": " + Chain(*p));
    return out;
}

// The elements of page 1 of the file (or of a page over the content text) read in the mode.
struct CPageRead {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    RUV::CObjectPtr<PDFDOC::CPage> pPage;
    PDF::Edit::CTextHelperCache cache{&handler};
    RUV::CObjectPtr<Extractor> pExtractor;
    std::vector<ElementPtr> elements;

    explicit CPageRead(std::string const& bytes, Extractor::TUngrouping iMode = Extractor::eUngroupNone,
                       PDF::Edit::CElementState* pRoot = nullptr)
    {
        // Plain content text stands for a page of its own.
        pDocument = OpenBytes(bytes.rfind("%PDF", 0) == 0 ? bytes : OnePage(bytes), &handler);
        if (!pDocument)
            return;
        pPage = pDocument->GetPage(1);
        pExtractor = new Extractor(pPage.get(), iMode, &cache, &handler, pRoot);
        elements = ReadAll(*pExtractor);
    }
    ~CPageRead()
    {
        // The fragments use the cache.
        elements.clear();
        pExtractor = nullptr;
    }
    std::vector<std::string> Described() const { return Describe(elements); }
};

// Writes one line per operator it receives: "q", "Q", "cm a b c d e f", "path" with " W"
// or " W*" for a clip and " fill" / " stroke" for its paints, "text" with the fragment
// count (and " W" when it only clips), "image", "mask", "group", "shading".
class CRecorder : public RUV::CObject, public DOC::IGenerator<DOC::COperator> {
public:
    std::vector<std::string> m_lines;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    std::string Joined() const
    {
        std::string out;
        for (auto const& s : m_lines)
            out += (out.empty() ? "" : " | ") + s;
        return out;
    }

protected:
    bool OnIsValid() const override { return true; }
    void OnAppend(DOC::CTempOperator op) override
    {
        switch (op.m_iType) {
        case DOC::COperator::eSave:
            m_lines.push_back("q");
            break;
        case DOC::COperator::eRestore:
            m_lines.push_back("Q");
            break;
        case DOC::COperator::eModifyTransform:
            m_lines.push_back("cm " + (op.GetMatrix() ? Matrix(*op.GetMatrix()) : std::string("?")));
            break;
        case DOC::COperator::ePaintPath: {
            DOC::CPaintPathParams const* p = op.GetPathParams();
            std::string s = "path";
            if (p && p->m_bClip)
                s += p->m_iClipRule == ePDFFillEvenOdd ? " W*" : " W";
            if (p && p->m_Fill.Paints())
                s += " fill";
            if (p && p->m_Stroke.Paints())
                s += " stroke";
            m_lines.push_back(s);
            break;
        }
        case DOC::COperator::ePaintText: {
            DOC::CPaintTextParams const* p = op.GetTextParams();
            std::string s = "text " + std::to_string(p ? p->m_Fragments.size() : 0);
            if (p && p->m_Fragments.size() > 0 && p->m_Fragments[0]->m_bClip)
                s += " W";
            m_lines.push_back(s);
            break;
        }
        case DOC::COperator::ePaintImage:
            m_lines.push_back("image");
            break;
        case DOC::COperator::ePaintImageMask:
            m_lines.push_back("mask");
            break;
        case DOC::COperator::ePaintGroup:
            m_lines.push_back("group");
            break;
        case DOC::COperator::ePaintShading:
            m_lines.push_back("shading");
            break;
        default:
            m_lines.push_back("kind " + std::to_string(op.m_iType));
            break;
        }
    }
};

// The operators of a content stream as pikepdf's parser reads them, one per line: the
// operator, after the operands for cm and for the text and path operators that carry
// numbers. Empty when pikepdf is missing (status set non-zero).
inline std::vector<std::string> PeerOperators(std::string const& content, int* pStatus)
{
    std::string const dir = vorlex_test::NewScratchFolder("pdfedit-ops");
    std::string const in = dir + "/content.txt";
    vorlex_test::WriteFile(in, content);
    std::string const script =
        "import sys, pikepdf\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "pdf = pikepdf.new()\n"
        "for operands, op in pikepdf.parse_content_stream(pdf.make_stream(data)):\n"
        "    op = str(op)\n"
        "    if op == 'cm':\n"
        "        print(op, ' '.join('%g' % float(x) for x in operands))\n"
        "    else:\n"
        "        print(op)\n";
    std::string const scriptPath = dir + "/ops.py";
    vorlex_test::WriteFile(scriptPath, script);
    std::string const out = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(scriptPath) + " " + vorlex_test::ShellQuote(in) + " 2>/dev/null",
        pStatus);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t const end = out.find('\n', start);
        std::string const line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::remove(in.c_str());
    std::remove(scriptPath.c_str());
    std::remove(dir.c_str());
    return lines;
}

inline std::string Join(std::vector<std::string> const& lines, char const* szSeparator = " | ")
{
    std::string out;
    for (auto const& s : lines)
        out += (out.empty() ? "" : szSeparator) + s;
    return out;
}

} // namespace pdfedittest
