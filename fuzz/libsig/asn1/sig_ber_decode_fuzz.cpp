// The BER decoder on arbitrary bytes: decoding ends inside the input, the tree encodes to
// exactly the size its size pass computed, the dump runs, the tree with deferred
// structures is the tree decoded at once (position, outcome, encoding, dump), and the
// header scanner stays inside the input without allocating.
#include "asn1/sigasn1lazy.h"

#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>
#include <libsig/asn1/sigasn1xml.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

TPDFErrorCode LastCode()
{
    RUV::IError* pError = static_cast<RUV::IError*>(RUV::IError::s_lastError);
    return pError ? pError->GetCode() : 0;
}

// The encoding of a value (empty when it fails) followed by its dump.
std::string Outcome(RUV::CObjectPtr<SIG::CDataValue> const& pValue)
{
    if (!pValue)
        return "null";
    std::string out;
    SIG::CMessage encoded;
    if (encoded.Encode(pValue))
        out.assign(reinterpret_cast<char const*>(encoded.GetData()), encoded.GetSize());
    out += "|";
    RUV::CObjectPtr<RUV::CMemoryStream> pOut = new RUV::CMemoryStream();
    {
        SIG::CToXMLConverter converter(pOut.get());
        pValue->Visit(&converter);
    }
    out += std::to_string(pOut->GetLength());
    return out;
}

void CheckSameAsAtOnce(uint8_t const* data, size_t size)
{
    SIG::CMessage deferred(data, size);
    SIG::CMessage atOnce(data, size);
    for (int i = 0; i < 3; ++i) {
        RUV::CObjectPtr<SIG::CDataValue> pDeferred = i ? deferred.DecodeValue() : deferred.Decode();
        TPDFErrorCode const nDeferred = LastCode();
        RUV::CObjectPtr<SIG::CDataValue> pAtOnce = SIG::Asn1Detail::DecodeValueAtOnce(atOnce);
        Check(nDeferred == LastCode());
        Check(deferred.GetReadPosition() == atOnce.GetReadPosition());
        Check(deferred.IsDefiniteForm() == atOnce.IsDefiniteForm());
        Check(Outcome(pDeferred) == Outcome(pAtOnce));
        if (!pAtOnce)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CheckSameAsAtOnce(data, size);
    SIG::CMessage message(data, size);
    RUV::CObjectPtr<SIG::CDataValue> pValue = message.Decode();
    Check(message.GetReadPosition() >= 0 && static_cast<size_t>(message.GetReadPosition()) <= size);
    // Values after the first, as a caller walking a sequence of values would.
    for (int i = 0; i < 8 && message.DecodeValue(); ++i)
        Check(static_cast<size_t>(message.GetReadPosition()) <= size);

    if (pValue) {
        SIG::CDERSizeComputer computer;
        bool const bSized = pValue->Visit(&computer);
        SIG::CMessage encoded;
        bool const bEncoded = encoded.Encode(pValue);
        Check(bSized == bEncoded);
        if (bEncoded) {
            Check(encoded.GetSize() == computer.GetSize());
            // DER of our own making decodes to the end.
            SIG::CMessage again(encoded.GetData(), encoded.GetSize());
            again.Decode();
            Check(static_cast<size_t>(again.GetReadPosition()) <= encoded.GetSize());
        }
        RUV::CObjectPtr<RUV::CMemoryStream> pOut = new RUV::CMemoryStream();
        {
            SIG::CToXMLConverter converter(pOut.get());
            pValue->Visit(&converter);
        }
    }

    SIG::CScanner scanner;
    bool const bScanned = scanner.Scan(data, size);
    Check(bScanned == (size > 0));
    if (bScanned) {
        Check(scanner.m_pContent >= data && scanner.m_pContent <= data + size);
        Check(scanner.m_nLength == -1 || (scanner.m_nLength >= 0 && scanner.m_pContent + scanner.m_nLength <= data + size));
    }
    unsigned char const* pEnd = scanner.SkipValue(data, size);
    Check(pEnd == nullptr || (pEnd > data && pEnd <= data + size));
    return 0;
}
