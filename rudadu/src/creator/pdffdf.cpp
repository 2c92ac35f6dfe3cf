// Recognising FDF and XFDF files, and the merger over the document copier.
#include <rudadu/creator/pdffdf.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace FDF {

namespace {

constexpr char c_szFdfHeader[] = "%FDF-";
// sizeof also counts the closing zero of the literal, so six bytes less one leaves the five that
// are compared.
constexpr uint64_t c_nFdfHeader = sizeof c_szFdfHeader - 1;

// Leaves the stream just after the bytes it read, so OpenFdf has to rewind before the next reader
// starts. A stream shorter than five bytes is simply no match.
bool StartsAsFdf(TByteStream* pStream)
{
    unsigned char header[c_nFdfHeader] = {};
    uint64_t nRead = 0;
    // A single Read may bring fewer bytes than asked for, so the loop goes on until the header is
    // full or a read brings nothing.
    while (nRead < c_nFdfHeader) {
        uint64_t const n = pStream->Read(header + nRead, c_nFdfHeader - nRead);
        if (n == 0)
            break;
        nRead += n;
    }
    return nRead == c_nFdfHeader && std::memcmp(header, c_szFdfHeader, c_nFdfHeader) == 0;
}

bool IsXfdf(TByteStream* pStream, RUV::IErrorContext* pErrorContext)
{
    RUV::CObjectPtr<XML::CDocument> const pDocument(
        new XML::CDocument(pStream, nullptr, false, nullptr, pErrorContext, true));
    XML::CElement* const pRoot = pDocument->IsValid() ? pDocument->_GetDocumentElement() : nullptr;
    // The local name leaves out any namespace prefix, so a prefixed root element matches too.
    char const* const szName = pRoot ? pRoot->_GetLocalNameUtf8() : nullptr;
    return szName && std::strcmp(szName, "xfdf") == 0;
}

} // namespace

CFile::CFile(TByteStream* pStream, TKind eKind) : m_pStream(pStream), m_eKind(eKind) {}

CFile::~CFile() = default;

// Tries the short header test first and parses the stream as XML only when that fails. Both tests
// move the stream, hence the rewind after each one. A null stream, a failed rewind ahead of the
// tests, or content of neither kind gives an empty pointer.
RUV::CObjectPtr<CFile> CFile::OpenFdf(TByteStream* pStream, RUV::IErrorContext* pErrorContext, bool)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return RUV::CObjectPtr<CFile>();
    bool const bFdf = StartsAsFdf(pStream);
    if (!pStream->Reset())
        return RUV::CObjectPtr<CFile>();
    TKind eKind = eKindFDF;
    if (!bFdf) {
        bool const bXfdf = IsXfdf(pStream, pErrorContext);
        pStream->Reset();
        if (!bXfdf)
            return RUV::CObjectPtr<CFile>();
        eKind = eKindXFDF;
    }
    return RUV::CObjectPtr<CFile>(new CFile(pStream, eKind));
}

CMerger::CMerger(PDF::CDocument* pSource, PDF::CDocument* pTarget, RUV::CObjectArray<CFile*> const& files)
    : CDocumentCopierT(pSource, pTarget), m_files(files)
{
}

CMerger::~CMerger() = default;

bool CMerger::SaveAs(TByteStream* pOutput, void const*)
{
    if (!RUV::IsObjectAddress(pOutput))
        return false;
    RUV_LOG_AT(::RUV::Logging::trace, "copying without the annotations of {} FDF/XFDF files", m_files.size());
    return CDocumentCopierT::SaveAs(PDF::CByteStreamPtr(pOutput), PDF::CTextString(), PDF::CTextString(), -1, 128,
                                    PDF::CString(), PDF::CString());
}

} // namespace FDF
