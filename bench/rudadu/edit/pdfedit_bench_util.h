// What pdfedit_bench and pdfeditcheck share: every page of a file loaded into editable
// elements and stored back unchanged through PDF::Edit::CEditor, on a copy of the file
// opened for an incremental update (the new contents are appended to the copy).
#pragma once

#include <rudadu/edit/pdfedit.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <fstream>
#include <string>

namespace pdfeditbench {

// Pages stored, or -1 when the copy cannot be made, opened or written. pElements, when
// given, receives the number of elements loaded.
inline long long StoreEveryPage(RUV::IErrorContext* pContext, std::string const& in, std::string const& out,
                                PDF::Edit::CContentExtractor::TUngrouping iMode, long long* pElements = nullptr)
{
    {
        std::ifstream src(in, std::ios::binary);
        std::ofstream dst(out, std::ios::binary | std::ios::trunc);
        if (!src || !dst)
            return -1;
        dst << src.rdbuf();
        if (!dst)
            return -1;
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(out.c_str(), RUV::CFileStream::eReadWrite));
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument(new PDFDOC::CDocument(pPlug.get()));
    RUV::CErrorContextPlugGuard const guard(pPlug.get(), pContext);
    pDocument->SetOpenCollectionDocument(false);
    if (!pDocument->PDF::CDocument::Open(pStream.get(), PDF::CTextString(), true))
        return -1;
    pDocument->CResources::SetCompliance(pDocument->PDF::CDocument::GetCompliance().GetCompliance());
    long long nElements = 0;
    int const nPages = pDocument->GetPageCount();
    {
        PDF::Edit::CEditor editor(pDocument.get(), iMode, pContext);
        for (int n = 1; n <= nPages; ++n) {
            // One page's elements at a time: the editor page goes before the next is read.
            RUV::CObjectPtr<PDF::Edit::CEditorPage> const pPage = editor.GetPage(n);
            if (!pPage)
                return -1;
            nElements += pPage->GetSize();
            if (!pPage->Store())
                return -1;
        }
    }
    if (!pDocument->Close())
        return -1;
    if (pElements)
        *pElements = nElements;
    return nPages;
}

} // namespace pdfeditbench
