// The whole-process check that farm-bench times, the work of fdfmerge_bench as one
// program:
//   fdfmergecheck copy IN OUT          a plain SaveAs of IN by the document copier
//   fdfmergecheck merge IN XFDF OUT    IN with the annotations of XFDF merged in
// Prints the pages copied or the annotations imported. Bad arguments exit 2, a file that
// does not open or write 1.
#include <rudadu/copy/pdfcopy.h>
#include <rudadu/fdf/fdffile.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <cstring>

namespace {

PDF::CByteStreamPtr Input(char const* szPath)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
}

PDF::CByteStreamPtr Output(char const* szPath)
{
    std::remove(szPath);
    return PDF::CByteStreamPtr(new RUV::CFileStream(szPath, RUV::CFileStream::eWrite));
}

long long Copy(RUV::IErrorContext* pHandler, char const* szIn, char const* szOut)
{
    PDF::CDocumentCopierT<PDF::CObjectCopier> copier(pHandler);
    if (!copier.Open(Input(szIn).get(), PDF::CTextString()))
        return -1;
    long long const nPages = copier.GetInputDocument()->GetPageCount();
    bool const bSaved = copier.SaveAs(Output(szOut), PDF::CTextString(), PDF::CTextString(), -1, 128, PDF::CString(),
                                      PDF::CString());
    return copier.Close() && bSaved ? nPages : -1;
}

long long Merge(RUV::IErrorContext* pHandler, char const* szIn, char const* szXfdf, char const* szOut)
{
    RUV::CObjectPtr<FDF::CFile> const pXfdf = FDF::CFile::OpenFdf(Input(szXfdf), pHandler, false);
    if (!RUV::IsObjectAddress(pXfdf.get()))
        return -1;
    RUV::CObjectArray<FDF::CFile*> files;
    files.Add(pXfdf.get());
    FDF::CMerger merger(pHandler, files);
    if (!merger.Open(Input(szIn).get(), PDF::CTextString()))
        return -1;
    FDF::TOriginMap origins;
    bool const bSaved = merger.SaveAs(Output(szOut), &origins);
    merger.Close();
    if (!bSaved)
        return -1;
    long long nImported = 0;
    for (int i = origins.GetBegin(); i != origins.GetEnd(); i = origins.GetNext(i))
        nImported += origins.GetValue(i) == 2 ? 1 : 0;
    return nImported;
}

} // namespace

int main(int argc, char** argv)
{
    pdfbench::CQuietHandler handler;
    if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
        long long const nPages = Copy(&handler, argv[2], argv[3]);
        if (nPages < 0) {
            std::fprintf(stderr, "cannot copy %s to %s\n", argv[2], argv[3]);
            return 1;
        }
        std::printf("%lld pages\n", nPages);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "merge") == 0) {
        long long const nImported = Merge(&handler, argv[2], argv[3], argv[4]);
        if (nImported < 0) {
            std::fprintf(stderr, "cannot merge %s into %s as %s\n", argv[3], argv[2], argv[4]);
            return 1;
        }
        std::printf("%lld imported\n", nImported);
        return 0;
    }
    std::fprintf(stderr, "usage: %s copy IN OUT | merge IN XFDF OUT\n", argv[0]);
    return 2;
}
