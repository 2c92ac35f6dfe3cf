// FDF and XFDF files as the creator's merged PDF needs them: a file is recognised by its
// "%FDF-" header or by an XFDF root element, and the merger copies the source PDF into
// the target. Reading the files' annotations and importing them into the copy belong to
// the forms layer, which replaces these classes; until then the copy is a plain copy.
#pragma once

#include <rudadu/copy/pdfcopy.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>

namespace RUV {
class IErrorContext;
}

namespace FDF {

using TByteStream = RUV::IBasicStream<unsigned char>;

class CFile : public RUV::CObject {
public:
    enum TKind : int { eKindFDF = 0, eKindXFDF = 1 };

    ~CFile() override;
    CFile(CFile const&) = delete;
    CFile& operator=(CFile const&) = delete;

    // The stream as an FDF file (it starts with "%FDF-") or else as an XFDF file (an
    // XML document whose root element is "xfdf"); null for anything else. The stream is
    // kept and left at its start. The flag is the forms layer's and is not used.
    static RUV::CObjectPtr<CFile> OpenFdf(TByteStream* pStream, RUV::IErrorContext* pErrorContext, bool bUnused);

    TKind GetKind() const noexcept { return m_eKind; }
    TByteStream* GetStream() const noexcept { return m_pStream.get(); }

private:
    CFile(TByteStream* pStream, TKind eKind);

    RUV::CObjectPtr<TByteStream> m_pStream;
    TKind m_eKind;
};

class CMerger : public PDF::CDocumentCopierT<PDF::CObjectCopier> {
public:
    // The files are kept with a reference each, in the order their annotations go in.
    CMerger(PDF::CDocument* pSource, PDF::CDocument* pTarget, RUV::CObjectArray<CFile*> const& files);
    ~CMerger() override;

    // Writes the copy into the stream; the save options are the forms layer's (none are
    // taken). False when it could not be written.
    bool SaveAs(TByteStream* pOutput, void const* pSaveOptions);

    int GetFileCount() const noexcept { return m_files.size(); }

private:
    RUV::CObjectArray<CFile*> m_files;
};

} // namespace FDF
