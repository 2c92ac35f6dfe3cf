// What the annotation benchmarks and the whole-process check share: every annotation of a
// file wrapped and read page by page, every page copied into a new document with its
// annotations wrapped and stored there, and every annotation's normal appearance made, with
// the runs of the appearance benchmarks (ours and mupdf's) around it.
#pragma once

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace annotbench {

// The sums both readers print; equal sums say both read the same fields.
struct SSums {
    long long nCount = 0;
    long long nTypes = 0;
    long long nFlags = 0;
    double dRect = 0;
    long long nColourCount = 0;
    double dColour = 0;
    long long nScreen = 0;
    long long nPrinted = 0;
    long long nNormal = 0;

    std::string Line() const
    {
        char sz[512];
        std::snprintf(sz, sizeof sz,
                      "%lld annotations, types %lld, flags %lld, rect %lld, colour %lld/%lld, screen %lld, printed "
                      "%lld, normal %lld",
                      nCount, nTypes, nFlags, std::llround(dRect), nColourCount, std::llround(dColour * 1000),
                      nScreen, nPrinted, nNormal);
        return sz;
    }
};

inline void Read(PDF::CAnnotation const& annotation, SSums& sums)
{
    ++sums.nCount;
    sums.nTypes += annotation.GetType();
    sums.nFlags += annotation.GetFlags();
    PDF::CRect const& rect = annotation.GetRect();
    sums.dRect += rect.left + rect.bottom + rect.right + rect.top;
    PDF::CColor const& colour = annotation.GetColor();
    sums.nColourCount += colour.m_nCount;
    for (int i = 0; i < colour.m_nCount; ++i)
        sums.dColour += colour.m_aComponents[i];
    sums.nScreen += annotation.IsVisible(false) ? 1 : 0;
    sums.nPrinted += annotation.IsVisible(true) ? 1 : 0;
    if (annotation.GetAppearance(PDF::eAnnotAPNormal, annotation.GetAppearanceState()))
        ++sums.nNormal;
}

// Wraps and reads every annotation of the file, each page unloaded after it and then
// afterPage called with its number; false when the file does not open.
template <class F>
inline bool ReadFile(RUV::CErrorHandler* pHandler, char const* szPath, SSums& sums, F&& afterPage)
{
    PDF::InstallAnnotationClasses();
    PDF::CDocument document(pHandler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return false;
    int const nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        int const nAnnots = page.GetAnnotCount();
        for (int i = 0; i < nAnnots; ++i)
            if (PDF::CAnnotation const* pAnnotation = page.GetAnnot(i))
                Read(*pAnnotation, sums);
        page.Unload();
        afterPage(n);
    }
    document.Close();
    return true;
}

inline bool ReadFile(RUV::CErrorHandler* pHandler, char const* szPath, SSums& sums)
{
    return ReadFile(pHandler, szPath, sums, [](int) {});
}

// Copies every page into a new document written to szOut: the page's entries through an
// object copier, then its annotations wrapped in the new document and stored there. The
// count of annotations stored, or -1 when a file does not open or a step fails.
inline long long StoreFile(RUV::CErrorHandler* pHandler, char const* szIn, char const* szOut)
{
    PDF::InstallAnnotationClasses();
    PDF::CDocument source(pHandler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(szIn, RUV::CFileStream::eRead));
    if (!source.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    PDF::CDocument target(pHandler);
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(szOut, RUV::CFileStream::eWrite));
    if (!target.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                       false))
        return -1;
    PDF::CObjectCopier copier(source.GetFile(), target.GetFile(), PDF::eObjStmCategoryNone);
    if (!copier.Init(source.GetFile(), target.GetFile()))
        return -1;
    long long nStored = 0;
    int const nPages = source.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = source.GetPage(n);
        PDF::CPage copy = target.CreatePage(page);
        if (!RUV::IsObjectAddress(copy.get()))
            return -1;
        PDF::CObjectPtr const& pPage = page;
        std::vector<std::pair<std::string, PDF::CObjectPtr>> entries;
        for (int i = pPage->GetBegin(); i != pPage->GetEnd(); i = pPage->GetNext(i)) {
            char const* const szKey = pPage->GetKey(i);
            if (szKey && std::strcmp(szKey, "Type") != 0 && std::strcmp(szKey, "Parent") != 0)
                entries.emplace_back(szKey, pPage->GetValue(i));
        }
        for (auto const& entry : entries)
            copy->AddEntry(entry.first.c_str(), copier.Traverse(entry.second));
        // The page object reads the copied Annots again, wraps them and stores each.
        PDF::CPage_new* pObject = copy.GetPageObject();
        if (!pObject || !pObject->Load(copy.get(), &target))
            return -1;
        int const nAnnots = pObject->GetAnnotCount();
        for (int i = 0; i < nAnnots; ++i) {
            PDF::CAnnotation* pAnnotation = pObject->GetAnnot(i);
            if (!pAnnotation || !pAnnotation->Store(&target))
                return -1;
            ++nStored;
        }
        if (!target.AddPage(copy))
            return -1;
        copy.Unload();
        page.Unload();
    }
    target.SetModified();
    bool const bClosed = target.Close();
    source.Close();
    return bClosed ? nStored : -1;
}

// Every annotation's normal appearance made; the count made times 1000 plus the forms of
// the appearance cache, or -1 when the file does not open.
inline long long MakeAppearances(RUV::CErrorHandler* pHandler, char const* szPath)
{
    PDF::InstallAnnotationClasses();
    PDF::CDocument document(pHandler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    long long nMade = 0;
    int const nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        int const nAnnots = page.GetAnnotCount();
        for (int i = 0; i < nAnnots; ++i) {
            PDF::CAnnotation* const p = page.GetAnnot(i);
            if (p && p->CreateAppearance(PDF::eAnnotAPNormal, nullptr, false) &&
                p->GetAppearance(PDF::eAnnotAPNormal, nullptr))
                ++nMade;
        }
    }
    long long const nCached = document.GetAppearanceCache().GetCount();
    document.Close();
    return nMade * 1000 + nCached;
}

// Every normal appearance of the file made in a child at every iteration; the counters
// are the appearances made and the forms of the appearance cache.
template <class State>
inline void OursAppearances(State& state, std::string const& path)
{
    long long const nResult = pdfbench::TimedInChild(state, [&path] {
        pdfbench::CQuietHandler handler;
        return MakeAppearances(&handler, path.c_str());
    });
    if (nResult < 0)
        return;
    state.counters["appearances"] = static_cast<double>(nResult / 1000);
    state.counters["cached_forms"] = static_cast<double>(nResult % 1000);
}

// The peer: mupdf's update() of every annotation, annotation_appearance_bench_peer.js under
// mutool run in a child at every iteration.
template <class State>
inline void MupdfAppearances(State& state, std::string const& path)
{
    std::string const script = pdfbench::SourceRoot() + "/bench/rudadu/annotation/annotation_appearance_bench_peer.js";
    pdfbench::TimedInChild(state, [&] { return pdfbench::Exec({"mutool", "run", script, path}); }, true);
}

} // namespace annotbench
