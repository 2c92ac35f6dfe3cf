// The merged open: a PDF opened together with FDF or XFDF files, or an FDF or XFDF file
// opened in place of the PDF it names, becomes a copy of the PDF with the files'
// annotations imported, written to a temporary file that the document (or the creator)
// then opens. These members live with the FDF code, which sits above the document and
// the creator; the linker brings them in with the document's virtual table.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/fdf/fdffile.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvthrownerror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvhttpclient.h>
#include <duzuru/system/ruvfilestream.h>

#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errFdfFile = 0x80410813u;
constexpr TPDFErrorCode c_errOpen = 0x80410101u;
constexpr TPDFErrorCode c_errCreate = 0x80410102u;
constexpr TPDFErrorCode c_errUnknown = 0x8030FFFFu;

void Report(RUV::IErrorContext* pContext, TPDFErrorCode nCode)
{
    RUV::IErrorContext::ReportError(pContext, new CError(nCode, 0));
}

// Opens every stream as an FDF or XFDF file, in order; false (logged and reported) at
// the first that does not open.
bool OpenFdfFiles(RUV::CObjectArray<TByteStream*> const& fdf, RUV::IErrorContext* pContext,
                  RUV::CObjectArray<FDF::CFile*>& files)
{
    for (int i = 0; i < fdf.size(); ++i) {
        RUV::CObjectPtr<FDF::CFile> const pFdf = FDF::CFile::OpenFdf(fdf[i], pContext, false);
        if (!RUV::IsObjectAddress(pFdf.get())) {
            RUV_LOG_ERROR("Unable to open FDF/XFDF file provided by the stream.");
            Report(pContext, c_errFdfFile);
            return false;
        }
        files.Add(pFdf.get());
    }
    return true;
}

// The merged copy in a new temporary file, at its start; empty (logged and reported)
// when it cannot be written. The merger's input is closed either way.
CByteStreamPtr SaveMerged(FDF::CMerger& merger, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CTempFileStream> const pTemp(new RUV::CTempFileStream());
    bool const bMade = pTemp->GetTempName()[0] != 0;
    bool const bSaved = bMade && merger.SaveAs(pTemp.get(), nullptr);
    merger.Close();
    if (!bSaved || !pTemp->Reset()) {
        RUV_LOG_ERROR("Unable to merge source and FDF/XFDF file.");
        Report(pContext, c_errCreate);
        return CByteStreamPtr();
    }
    return CByteStreamPtr(pTemp.get());
}

// Runs the merge; an error record thrown on the way is logged and reported as it is,
// anything else as an unknown fatal error.
template <class TBody> CByteStreamPtr Guarded(RUV::IErrorContext* pContext, TBody const& body)
{
    try {
        return body();
    } catch (RUV::CContextError const& error) {
        RUV_LOG_ERROR("Unable to merge source and FDF/XFDF file.");
        RUV::IError* const pClone = error.Clone();
        auto* const pContextClone = dynamic_cast<RUV::CContextError*>(pClone);
        if (pContextClone) {
            RUV::IErrorContext::ReportError(pContext, pContextClone);
        } else {
            delete pClone;
            Report(pContext, c_errUnknown);
        }
    } catch (RUV::CContextError* pError) {
        // Errors thrown as pointers (a library that cannot be loaded): reported as they are.
        RUV_LOG_ERROR("Unable to merge source and FDF/XFDF file.");
        RUV::ReportThrownContextError(pContext, pError, c_errUnknown);
    } catch (...) {
        Report(pContext, c_errUnknown);
    }
    return CByteStreamPtr();
}

std::string Utf8(RUV::CBasicString<unsigned short> const& text)
{
    if (text.empty())
        return std::string();
    size_t const nNeeded = ::UTF16_to_UTF8(text.data(), text.size(), nullptr, 0);
    if (nNeeded == 0)
        return std::string();
    std::string out(nNeeded, '\0');
    size_t const nMade = ::UTF16_to_UTF8(text.data(), text.size(), out.data(), out.size());
    out.resize(nMade);
    return out;
}

RUV::CBasicString<unsigned short> Utf16(char const* szText)
{
    RUV::CBasicString<unsigned short> out;
    if (!szText || !szText[0])
        return out;
    size_t const nNeeded = ::UTF8_to_UTF16(szText, static_cast<size_t>(-1), nullptr, 0);
    if (nNeeded == 0)
        return out;
    std::vector<unsigned short> units(nNeeded, 0);
    if (::UTF8_to_UTF16(szText, static_cast<size_t>(-1), units.data(), units.size()) == 0)
        return out;
    out = units.data();
    return out;
}

bool IsValidStream(TByteStream* pStream)
{
    return RUV::IsObjectAddress(pStream) && pStream->IsValid();
}

// The FDF file's own name cut after its last separator (searched from the end back to
// the second character), then the name appended; empty when the FDF file's name has no
// separator after its first character. The path is held whole, however long: cutting
// it would open some other file.
std::string BesideFdfFile(char const* szFdfName, std::string const& name)
{
    std::string const fdfName(szFdfName);
    for (size_t i = fdfName.size(); i-- > 1;) {
        if (fdfName[i] == '/' || fdfName[i] == '\\')
            return fdfName.substr(0, i + 1) + name;
    }
    return std::string();
}

} // namespace

CByteStreamPtr CDocument::GetMergedPdf(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf,
                                       CTextString const& password)
{
    RUV::IErrorContext* const pContext = m_pFile;
    RUV::CObjectArray<FDF::CFile*> files;
    if (!OpenFdfFiles(fdf, pContext, files))
        return CByteStreamPtr();
    return Guarded(pContext, [&]() -> CByteStreamPtr {
        FDF::CMerger merger(pContext, files);
        if (!merger.Open(pStream, password)) {
            RUV_LOG_ERROR("Unable to open source file provided by the stream.");
            Report(pContext, c_errOpen);
            return CByteStreamPtr();
        }
        return SaveMerged(merger, pContext);
    });
}

CByteStreamPtr CDocument::GetMergedPdf(TByteStream* pStream, CTextString const& password)
{
    RUV::IErrorContext* const pContext = m_pErrorContext;
    RUV::CObjectPtr<FDF::CFile> const pFdf = FDF::CFile::OpenFdf(CByteStreamPtr(pStream), pContext, false);
    if (!RUV::IsObjectAddress(pFdf.get()))
        return CByteStreamPtr();
    if (m_pFile) {
        char const* const szName = m_pFile->GetFileName();
        if (szName && szName[0])
            pFdf->SetFileName(szName);
    }
    return Guarded(pContext, [&]() -> CByteStreamPtr {
        RUV::CObjectArray<FDF::CFile*> files;
        files.Add(pFdf.get());
        FDF::CMerger merger(m_pFile, files);

        CFileSpec spec;
        pFdf->GetFileSpec(&spec);
        CFile* const pInputFile = merger.GetInputFile();
        char const* const szInputName = pInputFile ? pInputFile->GetFileName() : nullptr;
        if (szInputName && szInputName[0] && RUV::IsObjectAddress(spec.GetObject().get())) {
            RUV::CBasicString<unsigned short> const baseName = Utf16(szInputName);
            CFileSpec base(baseName.data(), nullptr);
            spec.ResolveAgainstBase(base);
        }

        RUV::CBasicString<unsigned short> name;
        if (RUV::IsObjectAddress(spec.GetObject().get()))
            spec.GetFileName(name, nullptr);
        std::string const name8 = Utf8(name);
        CByteStreamPtr pSource;
        if (!name8.empty()) {
            bool const bURL = RUV::CURL::IsURL(name.data());
            if (bURL && !m_bAllowRemoteMergeSource) {
                // Left unopened: the open below fails and says which source it was.
                RUV_LOG_ERROR("Source \"{}\" referenced from FDF/XFDF file is on the network, which the document does "
                              "not allow.",
                              name8);
            } else {
                pSource = RUV::CURLStream::Create(name8.c_str(), pContext);
            }
            char const* const szFdfName = pFdf->GetFdfFileName();
            if (!IsValidStream(pSource.get()) && !bURL && szFdfName) {
                std::string const beside = BesideFdfFile(szFdfName, name8);
                if (!beside.empty()) {
                    CByteStreamPtr const pBeside = RUV::CURLStream::Create(beside.c_str(), pContext);
                    if (IsValidStream(pBeside.get()))
                        pSource = pBeside;
                }
            }
        }
        pFdf->SetFileName(name8.c_str());

        if (!IsValidStream(pSource.get()) || !merger.Open(pSource.get(), password)) {
            RUV_LOG_ERROR("Unable to open source file \"{}\" referenced from FDF/XFDF file.", name8);
            Report(pContext, c_errOpen);
            return CByteStreamPtr();
        }
        CByteStreamPtr pMerged = SaveMerged(merger, pContext);
        if (RUV::IsObjectAddress(pMerged.get()) && m_pFile)
            m_pFile->SetFileName(pFdf->GetFileName());
        return pMerged;
    });
}

CByteStreamPtr CCreator::GetMergedPdf(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf,
                                      CTextString const& password)
{
    // The file only as an error context: a document made over a CFile would take it over.
    RUV::IErrorContext* const pContext = GetFile();
    RUV::CObjectArray<FDF::CFile*> files;
    if (!OpenFdfFiles(fdf, pContext, files))
        return CByteStreamPtr();
    return Guarded(pContext, [&]() -> CByteStreamPtr {
        // Declared in this order so that the merger goes first, then the documents.
        CDocument source(pContext);
        CCreator target(pContext);
        FDF::CMerger merger(&source, &target, files);
        if (!merger.Open(pStream, password)) {
            RUV_LOG_ERROR("Unable to open source file provided by the stream.");
            Report(pContext, c_errOpen);
            return CByteStreamPtr();
        }
        return SaveMerged(merger, pContext);
    });
}

} // namespace PDF
