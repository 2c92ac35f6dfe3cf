// Decodes arbitrary data through the filter chain of a stream dictionary built from the
// input: filter names (full, abbreviated, unknown, image codecs), decode parameters with
// sensible and extreme values, single names and arrays, then re-reads after a reset.
//
// Input: one byte for the chain length and form, then per filter one byte choosing the
// name and four choosing Predictor, Colors, BitsPerComponent and Columns, then the data.
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Enough to cover every filter path; decompression bombs stop here instead of running
// for minutes.
constexpr uint64_t kMaxOutput = 1 << 22;

uint64_t ReadCapped(PDF::TByteStream* pStream, std::vector<unsigned char>& out)
{
    out.clear();
    unsigned char buffer[4096];
    while (out.size() < kMaxOutput) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out.size();
}

long long Extreme(unsigned nByte)
{
    static long long const values[] = {0, -1, -2147483648LL, 2147483647, 1LL << 26, (1LL << 32) + 12, 1LL << 40, 3};
    return values[nByte % 8];
}

PDF::CObjectPtr Integer(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    static char const* const names[] = {"ASCIIHexDecode", "AHx", "ASCII85Decode", "A85",        "RunLengthDecode",
                                        "RL",             "LZWDecode", "LZW",     "FlateDecode", "Fl",
                                        "Crypt",          "DCTDecode", "JPXDecode", "CCF",       "Foo"};
    static int const predictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 12, 15};
    static int const depths[] = {1, 2, 4, 8, 16, 8};
    int const nFilters = data[0] % 5;
    bool const bArray = (data[0] & 0x80) || nFilters != 1;
    bool const bParmsArray = data[0] & 0x40;
    ++data;
    --size;

    PDF::CObjectPtr pDictionary(new PDF::CDictionaryObject());
    PDF::CObjectPtr pFilters(new PDF::CArrayObject());
    PDF::CObjectPtr pParmsArray(new PDF::CArrayObject());
    PDF::CObjectPtr pFirstParms;
    bool bExpanding = false;
    for (int i = 0; i < nFilters && size >= 5; ++i, data += 5, size -= 5) {
        char const* szName = names[data[0] % 15];
        // One expanding filter per chain: stacked ones turn a few bytes into gigabytes
        // (a decompression bomb costs time in proportion, which says nothing new).
        bool const bExpands = (data[0] % 15) >= 4 && (data[0] % 15) <= 9;
        if (bExpands && bExpanding)
            szName = "ASCIIHexDecode";
        bExpanding = bExpanding || bExpands;
        pFilters->Add(PDF::CObjectPtr(new PDF::CNameObject(szName)));
        if (data[1] == 0) {
            pParmsArray->Add(PDF::CObjectPtr());
            continue;
        }
        PDF::CObjectPtr pParms(new PDF::CDictionaryObject());
        pParms->AddEntry("Predictor", Integer(data[1] < 250 ? predictors[data[1] % 10] : Extreme(data[1])));
        pParms->AddEntry("Colors", Integer(data[2] < 240 ? 1 + data[2] % 4 : Extreme(data[2])));
        pParms->AddEntry("BitsPerComponent", Integer(data[3] < 240 ? depths[data[3] % 6] : Extreme(data[3])));
        pParms->AddEntry("Columns", Integer(data[4] < 240 ? 1 + data[4] * 5 : Extreme(data[4])));
        pParms->AddEntry("EarlyChange", Integer(data[4] & 1));
        pParmsArray->Add(pParms);
        if (i == 0)
            pFirstParms = pParms;
    }
    if (bArray)
        pDictionary->AddEntry("Filter", pFilters);
    else if (pFilters->GetSize() == 1)
        pDictionary->AddEntry("Filter", pFilters->GetAt(0));
    pDictionary->AddEntry("DecodeParms", bParmsArray || bArray ? pParmsArray : pFirstParms);

    auto* pObject = new PDF::CIndirectObject(1, 0, nullptr, -1, PDF::eObjStmCategoryNone);
    PDF::CObjectPtr pStream(pObject);
    PDF::CByteStreamPtr pData(new RUV::CMemoryStream(data, size));
    pObject->SetLoadedValue(pDictionary);
    pObject->SetLoadedStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(pData.get())));

    PDF::CByteStreamPtr pDecoded = pStream->GetDecodedStream();
    if (!pDecoded.IsValid())
        return 0;
    std::vector<unsigned char> first;
    std::vector<unsigned char> second;
    ReadCapped(pDecoded.get(), first);
    // A second chain over the same data gives the same bytes.
    PDF::CByteStreamPtr pAgain = pStream->GetDecodedStream();
    if (!pAgain.IsValid())
        std::abort();
    ReadCapped(pAgain.get(), second);
    if (first != second)
        std::abort();
    return 0;
}
