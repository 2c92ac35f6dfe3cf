// The cross-reference stream reader and the table on arbitrary input: whatever the widths,
// sizes and indexes say, loading ends, the table stays within its bounds, every entry it
// made can be asked for its object, and clearing releases everything.
//
// Layout of an input: three width bytes (taken as they are, so invalid widths occur),
// four bytes of Size (big-endian, signed), one byte with the number of Index pairs (0: no
// Index), eight bytes per pair (start and count, big-endian, signed), one flag byte
// (bit 0: the data is zlib data; bit 1: PNG predictor 12 with as many columns as the
// widths add up to), then the stream data.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace PDF;

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

class CBytesData : public CObject {
public:
    CBytesData(uint8_t const* p, size_t n) : m_pStream(new RUV::CMemoryStream(p, static_cast<unsigned long>(n))) {}

protected:
    int OnGetType() const override { return eStream; }
    bool OnIsStream() override { return true; }
    TByteStream* OnGetStream() override { return m_pStream; }

private:
    CByteStreamPtr m_pStream;
};

int32_t Read32(uint8_t const* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

CObjectPtr Int(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 9 || size > (1u << 16))
        return 0;
    size_t pos = 0;
    int const widths[3] = {static_cast<int8_t>(data[0]), static_cast<int8_t>(data[1]), static_cast<int8_t>(data[2])};
    pos = 3;
    int32_t const nSize = Read32(data + pos);
    pos += 4;
    int const nPairs = data[pos++];
    CObjectPtr pDictionary(new CDictionaryObject);
    pDictionary->AddEntry("Size", Int(nSize));
    CObjectPtr pW(new CArrayObject);
    for (int w : widths)
        pW->Add(Int(w));
    pDictionary->AddEntry("W", pW);
    if (nPairs > 0) {
        CObjectPtr pIndex(new CArrayObject);
        for (int i = 0; i < nPairs && pos + 8 <= size; ++i, pos += 8) {
            pIndex->Add(Int(Read32(data + pos)));
            pIndex->Add(Int(Read32(data + pos + 4)));
        }
        pDictionary->AddEntry("Index", pIndex);
    }
    if (pos >= size)
        return 0;
    int const nFlags = data[pos++];
    if (nFlags & 1)
        pDictionary->AddEntry("Filter", CObjectPtr(new CNameObject("FlateDecode")));
    if (nFlags & 2) {
        CObjectPtr pParms(new CDictionaryObject);
        pParms->AddEntry("Predictor", Int(12));
        pParms->AddEntry("Columns", Int(widths[0] + widths[1] + widths[2]));
        pDictionary->AddEntry("DecodeParms", pParms);
    }

    CFile file(nullptr);
    auto* pStream = new CIndirectObject(CIndirectObject::eSpecialTrailer, &file, 0);
    CObjectPtr pObject(pStream);
    pStream->SetLoadedValue(pDictionary);
    pStream->SetLoadedStreamObject(CObjectPtr(new CBytesData(data + pos, size - pos)));

    CXRefTable& table = file.GetXRefTable();
    CXRefStream(pObject).LoadXRefTable(table);
    Check(table.GetCount() >= 0 && table.GetCount() <= CXRefTable::c_nMaxObjNumber + 1);
    // Each entry made holds a known kind; asking for its object never fails badly.
    int nVisited = 0;
    for (int n = table.GetNextEntryNumber(0); n < table.GetCount() && nVisited < 4096;
         n = table.GetNextEntryNumber(n + 1), ++nVisited) {
        CXRefTable::CEntry const& entry = table.GetEntry(n);
        Check(entry.m_type <= CXRefTable::eCompressed);
        CObjectPtr p = table.GetEntry(n, 0);
        if (entry.m_type == CXRefTable::eFree)
            Check(!p);
        else
            Check(p && p->GetObjNumber() == n);
    }
    table.Clear();
    Check(table.GetCount() == 0 && table.GetBlockCount() == 0);
    return 0;
}
