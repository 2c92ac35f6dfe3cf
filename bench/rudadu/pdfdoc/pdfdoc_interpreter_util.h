// What the interpreter benchmark and its whole-process check share: a consumer that
// counts the callbacks, and the interpretation of every page of a file.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsoperators.h>

#include <duzuru/system/ruvfilestream.h>

#include <cstdint>

namespace pdfdocbench {

// One count per callback; painting callbacks add the path's element count, or the
// number of text operands, so nothing the interpreter computes can be left out.
class CCountingConsumer : public PDFDOC::IGraphicsOperators {
public:
    void Save() override { ++m_nCalls; }
    void Restore() override { ++m_nCalls; }
    void ModifyTransform(PDF::CTransformMatrix const&) override { ++m_nCalls; }
    void SetSoftMask(PDF::CResources&, PDF::CObjectPtr const&, PDFDOC::CGraphicsState const&) override { ++m_nCalls; }
    void PaintPath(PDF::CResources&, RUV::CPath const& path, PDFDOC::CPaint const&, TPDFFillRule,
                   PDFDOC::CPaint const&, DOC::CStrokeShape const&, bool, TPDFFillRule, double,
                   PDFDOC::CColorParams const&, double) override
    {
        m_nCalls += 1 + static_cast<uint64_t>(path.GetCount());
    }
    void PaintImage(PDF::CResources&, PDF::CImage&, bool, PDFDOC::CColorParams const&, double, bool) override
    {
        ++m_nCalls;
    }
    void PaintImageMask(PDF::CResources&, PDF::CImage&, PDFDOC::CPaint const&, PDFDOC::CColorParams const&, double,
                        bool) override
    {
        ++m_nCalls;
    }
    void PaintForm(PDF::CResources&, PDF::CObjectPtr const&, PDFDOC::CGraphicsState const&) override { ++m_nCalls; }
    void PaintGroup(PDF::CResources&, PDF::CObjectPtr const&, PDFDOC::CGraphicsState const&, bool,
                    PDFDOC::CColorParams const&, double) override
    {
        ++m_nCalls;
    }
    void PaintShading(PDF::CResources&, PDF::CObjectPtr const&, bool, PDFDOC::CColorParams const&, double,
                      double) override
    {
        ++m_nCalls;
    }
    void BeginText(bool) override { ++m_nCalls; }
    void EndText() override { ++m_nCalls; }
    void PaintText(PDF::CResources&, PDFDOC::CGraphicsState const&, PDF::CContentOperand const*, int nOperands,
                   PDF::CTransformMatrix const&, PDFDOC::CTextParams const&, PDFDOC::CPaint const&,
                   PDFDOC::CPaint const&, DOC::CStrokeShape const&, bool, double, PDFDOC::CColorParams const&,
                   double) override
    {
        m_nCalls += 1 + static_cast<uint64_t>(nOperands);
    }
    void End(PDFDOC::CGraphicsStateStack&) override { ++m_nCalls; }

    uint64_t m_nCalls = 0;
};

// Interprets every page of the file (each page unloaded after it, then afterPage called
// with its number); the callback count, or -1 when the file does not open or a page's
// content aborts.
template <class F>
inline long long InterpretFile(RUV::CErrorHandler* pHandler, char const* szPath, F&& afterPage)
{
    PDF::CDocument document(pHandler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    CCountingConsumer consumer;
    int const nPages = document.GetPageCount();
    for (int i = 1; i <= nPages; ++i) {
        PDF::CPage page = document.GetPage(i);
        {
            PDF::CByteStreamPtr const pContent = page.GetContent();
            PDF::CResources resources(page.GetResources());
            PDFDOC::CContentStreamParser parser(&document, pContent.get(), resources, nullptr, true,
                                                RUV::CTransformMatrix());
            if (!parser.ParseContent(&consumer, 0))
                return -1;
        }
        page.Unload();
        afterPage(i);
    }
    document.Close();
    return static_cast<long long>(consumer.m_nCalls);
}

inline long long InterpretFile(RUV::CErrorHandler* pHandler, char const* szPath)
{
    return InterpretFile(pHandler, szPath, [](int) {});
}

// The same walk over the pages reading each content stream to its end without
// interpreting it: the byte count, or -1 when the file does not open.
inline long long ReadContents(RUV::CErrorHandler* pHandler, char const* szPath)
{
    PDF::CDocument document(pHandler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    long long nBytes = 0;
    int const nPages = document.GetPageCount();
    for (int i = 1; i <= nPages; ++i) {
        PDF::CPage page = document.GetPage(i);
        {
            PDF::CByteStreamPtr const pContent = page.GetContent();
            unsigned char buffer[4096];
            uint64_t n = 0;
            while (pContent && (n = pContent->Read(buffer, sizeof buffer)) > 0)
                nBytes += static_cast<long long>(n);
        }
        page.Unload();
    }
    document.Close();
    return nBytes;
}

} // namespace pdfdocbench
