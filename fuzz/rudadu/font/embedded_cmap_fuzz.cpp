// Embedded CMaps on arbitrary data: the CMap parsed from a stream of a document (with
// usecmap names and UseCMap entries that chain to a predefined CMap, to a second stream of
// the same data, or back to itself), then every lookup by code and by CID, and the
// Identity ToUnicode map built from the CMap's code ranges with its lookups.
//
// The first byte chooses the UseCMap entry and the collection; the rest is the CMap.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

PDF::CObjectPtr NewStream(PDF::CDocument& document, uint8_t const* data, size_t size)
{
    PDF::CObjectPtr const p = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    p->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(new RUV::CMemoryStream(data, size))));
    return p;
}

void Exercise(PDF::CEncoding& e)
{
    e.GetName();
    e.IsVertical();
    e.IsIdentity();
    int const nLength = e.GetCodeLength();
    Check(nLength >= 0 && nLength <= 2);
    int const nCount = e.GetCIDCount();
    Check(nCount >= 0 && nCount <= 65536);
    for (int c = 0; c < 256; ++c) {
        int const n = e.GetCID1(static_cast<unsigned short>(c));
        Check(n >= -1 && n <= 0xFFFF);
    }
    for (int c = 0; c < 65536; c += 37) {
        int const n = e.GetCID2(static_cast<unsigned short>(c));
        Check(n >= -1 && n <= 0xFFFF);
    }
    unsigned char code[2];
    unsigned short units[8];
    for (int cid = 0; cid < 65536; cid += 401) {
        int const n = e.GetCharCode(static_cast<unsigned short>(cid), code);
        Check(n >= 0 && n <= 2);
        Check(e.GetUnicodes(static_cast<unsigned short>(cid), units, 8) <= 8);
    }
    for (int u = 0x20; u < 0x10000; u += 997)
        e.EncodeEx(static_cast<unsigned short>(u));
}

// The Identity ToUnicode map gives each CID the code that selects it.
void ExerciseIdentity(PDF::CEncoding& e)
{
    PDF::CObjectPtr const pName(new PDF::CNameObject("Identity-H"));
    std::unique_ptr<PDF::CToUnicode> const pMap(PDF::CToUnicode::Create(pName, &e, false));
    Check(pMap != nullptr);
    PDF::CCodeRanges ranges;
    if (pMap->GetRanges(ranges))
        for (std::size_t i = 1; i < ranges.GetCount(); ++i)
            Check(ranges[i].m_nFirst > ranges[i - 1].m_nLast);
    unsigned short units[8];
    for (int cid = 0; cid < 65536; cid += 211)
        Check(pMap->GetUnicodes(static_cast<unsigned short>(cid), units, 8) <= 8);
    for (int u = 0; u < 0x10000; u += 499)
        pMap->EncodeEx(static_cast<unsigned short>(u));
    static wchar_t cids[300];
    pMap->GetCIDToUnicodeMap(cids, 300);
    unsigned int bits[4];
    pMap->GetUnicodeSubsets(bits);
    pMap->HasUnicodes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    uint8_t const options = data[0];
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    if (!document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1, 0,
                         nullptr, nullptr, PDF::CString(), false))
        return 0;
    PDF::CObjectPtr const pStream = NewStream(document, data + 1, size - 1);
    PDF::CObjectPtr pOther;
    switch (options & 3) {
    case 1:
        pStream->AddEntry("UseCMap", PDF::CObjectPtr(new PDF::CNameObject("UniJIS-UCS2-H")));
        break;
    case 2:
        pStream->AddEntry("UseCMap", pStream);
        break;
    case 3:
        pOther = NewStream(document, data + 1, size - 1);
        pStream->AddEntry("UseCMap", pOther);
        pOther->AddEntry("UseCMap", pStream);
        break;
    default:
        break;
    }
    {
        PDF::CEmbeddedCMapEncoding encoding(pStream);
        static char const* const kOrderings[] = {nullptr, "Japan1", "GB1", "Identity"};
        if (options & 4)
            encoding.SetOrdering(kOrderings[(options >> 3) & 3]);
        Exercise(encoding);
        ExerciseIdentity(encoding);
    }
    pStream->DeleteEntry("UseCMap");
    if (pOther)
        pOther->DeleteEntry("UseCMap");
    document.Close();
    return 0;
}
