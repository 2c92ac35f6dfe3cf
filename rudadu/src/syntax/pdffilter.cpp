/*
 * Turns the name and decode parameters of a PDF stream filter into a decoder or encoder stacked on
 * another byte stream. The name, full or abbreviated, is looked up in one static table, and the
 * kind found there selects the filter class. Flate and LZW parameters go through a single
 * predictor check, which the decoder factory and the two predictor queries share, so they agree on
 * what is usable. Crypt filters instead work on the data beneath the file's default decryption. An
 * unknown name or an unusable parameter gives an empty pointer, and the decoder factory also tells
 * its caller whether the reason was already reported.
 */
#include <rudadu/syntax/pdffilter.h>

#include "pdffilter_parts.h"

#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfsecurityhandler.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/filters/ruvfilterascii85.h>
#include <duzuru/filters/ruvfilterasciihex.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/filters/ruvfilterlzw.h>
#include <duzuru/filters/ruvfilterprediction.h>
#include <duzuru/filters/ruvfilterrun.h>
#include <duzuru/core/ruvbufferedstream.h>


#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace filters {

// The upcast is made only for a real object, so a missing dictionary gives the filters a null
// error context.
RUV::IErrorContext* ContextOf(CObjectPtr const& pDictionary)
{
    CObject* p = pDictionary.get();
    return RUV::IsObjectAddress(p) ? static_cast<RUV::IErrorContext*>(p) : nullptr;
}

// Keeps three cases apart: absent (both flags false), present but no number (only bPresent), and a
// number (both flags and the value). Callers take a default for the first and may reject the
// second.
SParameter ReadParameter(CObjectPtr const& pDecodeParms, char const* szKey)
{
    SParameter parameter;
    CObjectPtr const pValue = pDecodeParms->GetEntry(szKey);
    if (!RUV::IsObjectAddress(pValue.get()))
        return parameter;
    parameter.bPresent = true;
    if (pValue->IsNumber()) {
        parameter.bNumber = true;
        // The 64-bit value: the low 32 bits of a huge number could look harmless.
        parameter.nValue = pValue->Tell();
    }
    return parameter;
}

// The smart pointer takes the new filter before the validity test, so one that failed to set
// itself up is released on return and callers need to test for an empty pointer only.
CByteStreamPtr Valid(TByteStream* pStream)
{
    CByteStreamPtr p(pStream);
    if (!p.IsValid())
        return CByteStreamPtr();
    return p;
}

} // namespace filters

using namespace filters;

namespace {

// "The value of the key %key% is %v1% but must be %v2%."
constexpr TPDFErrorCode kErrValueNotAllowed = 0x80410607;
// "The value of the key %key% must be of type %type%."
constexpr TPDFErrorCode kErrValueType = 0x80410603;

// The kinds are internal switch labels; both spellings of a filter name lead to the same one.
enum TKind : int {
    eUnknown,
    eASCIIHex,
    eASCII85,
    eRunLength,
    eLZW,
    eFlate,
    eCCITTFax,
    eDCT,
    eJBIG2,
    eJPX,
    eCrypt,
};

// A null szAbbreviation marks a filter that has only its full name, so it must be tested before
// any string comparison.
struct SName {
    char const* szFull;
    char const* szAbbreviation;
    TKind kind;
};

// A filter added here is recognised by all the name lookups at once, but it also needs a case in
// both factories, or it ends as an empty pointer there.
constexpr SName kNames[] = {
    {"ASCIIHexDecode", "AHx", eASCIIHex}, {"ASCII85Decode", "A85", eASCII85}, {"RunLengthDecode", "RL", eRunLength},
    {"LZWDecode", "LZW", eLZW},           {"FlateDecode", "Fl", eFlate},      {"CCITTFaxDecode", "CCF", eCCITTFax},
    {"DCTDecode", "DCT", eDCT},           {"JBIG2Decode", nullptr, eJBIG2},   {"JPXDecode", nullptr, eJPX},
    {"Crypt", nullptr, eCrypt},
};

// Matches exactly and with case: "Fl" and "FlateDecode" give the same row, "flatedecode" gives
// null. The result points into the static table, so it stays valid and must not be freed.
SName const* FindName(char const* szName)
{
    if (!szName)
        return nullptr;
    for (SName const& name : kNames) {
        if (std::strcmp(name.szFull, szName) == 0 || (name.szAbbreviation && std::strcmp(name.szAbbreviation, szName) == 0))
            return &name;
    }
    return nullptr;
}

// A null name and a name not in the table both become eUnknown, so callers need no null test of
// their own.
TKind KindOf(char const* szName)
{
    SName const* pName = FindName(szName);
    return pName ? pName->kind : eUnknown;
}

// Why the predictor parameters cannot be used; the key is null when they can.
struct SPredictorProblem {
    // Set from string literals only, so the pointer outlives the check that filled it in.
    char const* szKey = nullptr;
    // True when the value has the wrong type; nValue and allowed are then left unset and the
    // report does not use them.
    bool bType = false;
    long long nValue = 0;
    std::string allowed;
};

// Reads "Predictor", "Colors", "BitsPerComponent" and "Columns". False with the
// problem filled in when they cannot be used; the parameters then keep the defaults.
bool ReadPredictor(CObjectPtr const& pDecodeParms, RUV::CPredictionParameters& parameters, SPredictorProblem& problem)
{
    // Reset first and filled in only after the last check, so that a failure on the way never
    // leaves half of the values behind.
    parameters = RUV::CPredictionParameters();
    SParameter const predictor = ReadParameter(pDecodeParms, "Predictor");
    // Without a predictor the other keys have no effect and are not looked at: a bad Colors value
    // alone does not make the stream unreadable. The same holds for predictor 1 below.
    if (!predictor.bPresent)
        return true;
    if (!predictor.bNumber) {
        problem.szKey = "Predictor";
        problem.bType = true;
        return false;
    }
    if (predictor.nValue == 1)
        return true;
    bool const bTIFF = predictor.nValue == 2;
    // 2 is the TIFF predictor and 10 to 15 are the PNG ones; values such as 3 or 9 are refused
    // rather than treated as no predictor.
    if (!bTIFF && !(predictor.nValue >= 10 && predictor.nValue <= 15)) {
        problem.szKey = "Predictor";
        problem.nValue = predictor.nValue;
        problem.allowed = "1, 2 or 10 to 15";
        return false;
    }
    // The order of the rows matters: the values are taken out by index after the loop.
    struct SEntry {
        char const* szKey;
        long long nDefault;
        long long nValue;
    } entries[] = {{"BitsPerComponent", 8, 8}, {"Colors", 1, 1}, {"Columns", 1, 1}};
    for (SEntry& entry : entries) {
        SParameter const value = ReadParameter(pDecodeParms, entry.szKey);
        // Only a wrong type is refused here; an absent key takes its default, and ranges are
        // checked once all three values are known.
        if (value.bPresent && !value.bNumber) {
            problem.szKey = entry.szKey;
            problem.bType = true;
            return false;
        }
        entry.nValue = value.bPresent ? value.nValue : entry.nDefault;
    }
    long long const nBits = entries[0].nValue;
    long long const nColors = entries[1].nValue;
    long long const nColumns = entries[2].nValue;
    // The base library's TIFF predictor handles 1, 8 and 16 bits; PNG rows any of the
    // depths PDF allows.
    bool const bBitsOK = bTIFF ? (nBits == 1 || nBits == 8 || nBits == 16)
                               : (nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8 || nBits == 16);
    if (!bBitsOK) {
        problem.szKey = "BitsPerComponent";
        problem.nValue = nBits;
        problem.allowed = bTIFF ? "1, 8 or 16" : "1, 2, 4, 8 or 16";
        return false;
    }
    if (nColors < 1) {
        problem.szKey = "Colors";
        problem.nValue = nColors;
        problem.allowed = "at least 1";
        return false;
    }
    if (nColumns < 1) {
        problem.szKey = "Columns";
        problem.nValue = nColumns;
        problem.allowed = "at least 1";
        return false;
    }
    // Row bytes = ceil(colors * bits * columns / 8), checked without overflow.
    long long const nMaxBits = CFilter::kMaxPredictorRow * 8;
    // Dividing the limit avoids multiplying unchecked values. The order counts: the second test
    // forms nColors * nBits only after the first has shown that it stays within nMaxBits, and
    // nBits is at least 1 by now. With 3 colors of 8 bits, Columns may be at most nMaxBits / 24.
    if (nColors > nMaxBits / nBits || nColumns > nMaxBits / (nColors * nBits)) {
        // Repeats the first test to find the key to blame. Colors is named when it is too large
        // even for a single column; otherwise the limit given for Columns depends on the colors
        // and bits in use.
        bool const bColors = nColors > nMaxBits / nBits;
        problem.szKey = bColors ? "Colors" : "Columns";
        problem.nValue = bColors ? nColors : nColumns;
        long long const nLimit = bColors ? nMaxBits / nBits : nMaxBits / (nColors * nBits);
        problem.allowed = "at most " + std::to_string(nLimit);
        return false;
    }
    parameters.m_nPredictor = static_cast<int32_t>(predictor.nValue);
    parameters.m_nBitsPerComponent = static_cast<int32_t>(nBits);
    parameters.m_nColors = static_cast<int32_t>(nColors);
    parameters.m_nColumns = static_cast<int32_t>(nColumns);
    return true;
}

// Also serves the fax width check, which fills in the same structure. The type message names just
// the key; the value message adds the value found and the allowed range as text.
void ReportPredictorProblem(CObjectPtr const& pDictionary, SPredictorProblem const& problem)
{
    RUV::CContextError* pError;
    if (problem.bType) {
        pError = new RUV::CError(kErrValueType, "key", problem.szKey, "type", "number");
    } else {
        std::string const value = std::to_string(problem.nValue);
        pError = new RUV::CError(kErrValueNotAllowed, "key", problem.szKey, "v1", value.c_str(), "v2",
                                 problem.allowed.c_str());
    }
    CObjectPtr::CProxy(pDictionary).ReportError(pError);
}

// Flate or LZW output, undone by the predictor when the parameters ask for one.
CByteStreamPtr WithPredictor(CByteStreamPtr pDecoder, RUV::CPredictionParameters& parameters)
{
    // A decoder that could not be made is passed on as it is, so the caller sees the failure
    // instead of a predictor on top of nothing.
    if (!pDecoder.IsValid() || parameters.m_nPredictor == 1)
        return pDecoder;
    return Valid(new RUV::CPredictionDecodeFilter(pDecoder.get(), &parameters));
}

// The stream data without the file's default decryption: the Identity crypt filter
// says the data was stored in the clear.
TByteStream* WithoutDecryption(TByteStream* pInput)
{
    // Only the outermost filter is looked at. If decryption lies deeper, under another decoder, or
    // was never applied, the input comes back unchanged.
    if (auto* pDecrypt = dynamic_cast<CDecryptFilter*>(pInput))
        return pDecrypt->GetSource();
    return pInput;
}

// A named crypt filter of the file's /Encrypt dictionary. The default stream filter
// (/StmF) has been applied already when the data was read; any other filter of /CF
// decrypts the raw data with its own method and the object's key.
CByteStreamPtr CreateCryptFilter(TByteStream* pInput, char const* szFilter, CObjectPtr const& pDictionary)
{
    CFile* const pFile = pDictionary->GetFile();
    CSecurityHandler* const pHandler = RUV::IsObjectAddress(pFile) ? pFile->GetHandler() : nullptr;
    // Without a handler that has accepted a password there is no key to decrypt with, so no filter
    // is made.
    if (!pHandler || !pHandler->IsAuthenticated())
        return CByteStreamPtr();
    CObjectPtr const pEncrypt = pFile->GetEncryptDictionary();
    // The input has been through this very filter already; decrypting it a second time would
    // garble it.
    if (pEncrypt->GetEntry("StmF")->NameIs(szFilter))
        return CByteStreamPtr(pInput);
    CObjectPtr const pCryptFilter = pEncrypt["CF"][szFilter];
    if (!pCryptFilter->IsDictionary())
        return CByteStreamPtr();
    // A filter without a method name would otherwise be taken for RC4.
    CObjectPtr const pMethod = pCryptFilter->GetEntry("CFM");
    if (!pMethod->IsName())
        return CByteStreamPtr();
    std::unique_ptr<CCryptAlgorithm> pAlgorithm(CCryptAlgorithm::Create(pMethod->GetName()));
    if (!pAlgorithm)
        return CByteStreamPtr();
    // The default decryption is taken off first, since this filter needs the bytes as they are
    // stored in the file.
    auto* pDecrypt = new CDecryptFilter(WithoutDecryption(pInput), pAlgorithm.get());
    CByteStreamPtr const pFilter(pDecrypt);
    // The key is the object's; the handler's current object is left as it was.
    int const nObjNumber = pHandler->GetObjNumber();
    int const nGenNumber = pHandler->GetGenNumber();
    // The key depends on the object number and generation, so the handler must point at this
    // stream's object before the key is set.
    pHandler->SetObject(pDictionary->GetObjNumber(), pDictionary->GetGenNumber());
    bool const bKeyed = pDecrypt->SetDecryptKey(pHandler);
    // Restored before the result is examined, so a failure to set the key also leaves the handler
    // on its former object.
    pHandler->SetObject(nObjNumber, nGenNumber);
    if (!bKeyed || !pFilter.IsValid())
        return CByteStreamPtr();
    return pFilter;
}

} // namespace

// True only for the short form: "Fl" gives true, while "FlateDecode", an unknown name and null
// give false.
bool CFilter::IsAbbreviation(char const* szName)
{
    if (!szName)
        return false;
    for (SName const& name : kNames) {
        if (name.szAbbreviation && std::strcmp(name.szAbbreviation, szName) == 0)
            return true;
    }
    return false;
}

// Maps "AHx" to "ASCIIHexDecode" and a full name to itself; null means the filter is unknown.
char const* CFilter::GetFullName(char const* szName)
{
    SName const* pName = FindName(szName);
    return pName ? pName->szFull : nullptr;
}

// Bytes in one row of decoded samples, or 0 when no predictor applies: another filter, no
// Predictor, the value 1, or parameters that cannot be used. Such a problem is dropped here
// without a report.
std::int64_t CFilter::GetPredictorRowLength(char const* szName, CObjectPtr const& pDecodeParms)
{
    TKind const kind = KindOf(szName);
    if (kind != eFlate && kind != eLZW)
        return 0;
    RUV::CPredictionParameters parameters;
    SPredictorProblem problem;
    if (!ReadPredictor(pDecodeParms, parameters, problem) || parameters.m_nPredictor == 1)
        return 0;
    // Widened before the first multiplication, so the product is not formed in 32 bits. Rounding
    // up to whole bytes: 3 colors of 8 bits in 100 columns give 2400 bits and 300 bytes; 1 color
    // of 1 bit in 10 columns gives (10 + 7) / 8 = 2.
    std::int64_t const nBits = std::int64_t{parameters.m_nColors} * parameters.m_nBitsPerComponent * parameters.m_nColumns;
    return (nBits + 7) / 8;
}

// True only when a predictor is really in effect. For filters other than Flate and LZW the
// parameters are not touched; for those two they are reset, and hold defaults when the result is
// false.
bool CFilter::GetPrediction(char const* szName, CObjectPtr const& pDecodeParms, RUV::CPredictionParameters& parameters)
{
    TKind const kind = KindOf(szName);
    SPredictorProblem problem;
    return (kind == eFlate || kind == eLZW) && ReadPredictor(pDecodeParms, parameters, problem) &&
           parameters.m_nPredictor != 1;
}

// An empty result means that no decoder could be made. pbExplained, which may be null, is set when
// the error was already reported against the dictionary, so the caller can avoid a second, vaguer
// message; the other failures leave it false.
CByteStreamPtr CFilter::CreateDecodeFilter(TByteStream* pInput, char const* szName, CObjectPtr const& pDictionary,
                                           CObjectPtr const& pDecodeParms, bool* pbExplained)
{
    if (pbExplained)
        *pbExplained = false;
    if (!RUV::IsValidObject(pInput) || !szName)
        return CByteStreamPtr();
    RUV::IErrorContext* const pContext = ContextOf(pDictionary);
    TKind const kind = KindOf(szName);
    switch (kind) {
    case eASCIIHex:
        return Valid(new RUV::CASCIIHexDecodeFilter(pInput, pContext));
    case eASCII85:
        return Valid(new RUV::CASCII85DecodeFilter(pInput, pContext));
    case eRunLength:
        return Valid(new RUV::CRunLengthDecodeFilter(pInput, pContext));
    case eLZW:
    case eFlate: {
        RUV::CPredictionParameters prediction;
        SPredictorProblem problem;
        // Checked before a decoder is made: without the right predictor the decompressed bytes
        // would still be differences, not data.
        if (!ReadPredictor(pDecodeParms, prediction, problem)) {
            ReportPredictorProblem(pDictionary, problem);
            if (pbExplained)
                *pbExplained = true;
            return CByteStreamPtr();
        }
        CByteStreamPtr pDecoder;
        if (kind == eLZW) {
            RUV::CLZWParameters lzw;
            SParameter const early = ReadParameter(pDecodeParms, "EarlyChange");
            // Any number other than 0 counts as 1. An absent or non-numeric value keeps the
            // default of the LZW parameters and is not reported.
            if (early.bNumber)
                lzw.m_nEarlyChange = early.nValue == 0 ? 0 : 1;
            pDecoder = Valid(new RUV::CLZWDecodeFilter(pInput, &lzw, pContext));
        } else {
            pDecoder = Valid(new RUV::CFlateDecodeFilter(pInput, pContext, false));
        }
        return WithPredictor(pDecoder, prediction);
    }
    case eCrypt: {
        CObjectPtr const pName = pDecodeParms->GetEntry("Name");
        // A missing Name means Identity, the default of the PDF standard, so the data is handed on
        // without decryption.
        if (!RUV::IsObjectAddress(pName.get()) || pName->NameIs("Identity"))
            return CByteStreamPtr(WithoutDecryption(pInput));
        // A Name of another type fails instead of falling back to Identity, which would pass
        // encrypted bytes on as data.
        if (!pName->IsName())
            return CByteStreamPtr();
        return CreateCryptFilter(pInput, pName->GetName(), pDictionary);
    }
    case eCCITTFax: {
        RUV::CCCITTParameters fax = ReadFaxParameters(pDecodeParms, pDictionary, false);
        // Rows and run arrays are sized by the width: a width beyond the decoder's bound
        // is named (0 asks the decoder to find the width).
        if (fax.m_nColumns < 0 || fax.m_nColumns > RUV::CCCITTFaxDecodeFilter::kMaxColumns) {
            // bType stays false, so the report uses the message with the value and its limit.
            SPredictorProblem problem;
            problem.szKey = "Columns";
            problem.nValue = fax.m_nColumns;
            problem.allowed = "at most " + std::to_string(RUV::CCCITTFaxDecodeFilter::kMaxColumns);
            ReportPredictorProblem(pDictionary, problem);
            if (pbExplained)
                *pbExplained = true;
            return CByteStreamPtr();
        }
        return Valid(new RUV::CCCITTFaxDecodeFilter(pInput, &fax, pContext));
    }
    case eDCT:
        // The image decoders are not given pbExplained, so it stays false even when they return
        // nothing.
        return CreateDCTDecoder(pInput, pDictionary, pDecodeParms);
    case eJBIG2:
        return CreateJBIG2Decoder(pInput, pDictionary, pDecodeParms);
    case eJPX:
        return CreateJPXDecoder(pInput, pDictionary);
    case eUnknown:
        break;
    }
    return CByteStreamPtr();
}

// pDecodeParms goes in and out: after the call it must describe the data as newly encoded.
// Encoders that use the parameters return directly and leave them to their helpers; the others
// share the end of the function, where they are cleared. iLevel and nSizeHint matter to Flate
// only.
CByteStreamPtr CFilter::CreateEncodeFilter(TByteStream* pOutput, char const* szName, CObjectPtr const& pDictionary,
                                           CObjectPtr& pDecodeParms, int iLevel, int64_t nSizeHint)
{
    if (!RUV::IsValidObject(pOutput) || !szName)
        return CByteStreamPtr();
    CByteStreamPtr pFilter;
    switch (KindOf(szName)) {
    case eASCIIHex:
        pFilter = Valid(new RUV::CASCIIHexEncodeFilter(pOutput));
        break;
    case eASCII85:
        pFilter = Valid(new RUV::CASCII85EncodeFilter(pOutput));
        break;
    case eRunLength:
        pFilter = Valid(new RUV::CRunLengthEncodeFilter(pOutput));
        break;
    case eLZW:
        pFilter = Valid(new RUV::CLZWEncodeFilter(pOutput, nullptr));
        break;
    case eFlate:
        pFilter = Valid(new RUV::CFlateEncodeFilter(pOutput, ContextOf(pDictionary), false, iLevel, nSizeHint));
        break;
    case eCCITTFax: {
        // The decode parameters describe the encoded data: they stay.
        RUV::CCCITTParameters fax = ReadFaxParameters(pDecodeParms, pDictionary, true);
        return Valid(new RUV::CCCITTFaxEncodeFilter(pOutput, &fax, ContextOf(pDictionary)));
    }
    case eDCT:
        // The data needs its decode parameters no less than before.
        return CreateDCTEncoder(pOutput, pDictionary, pDecodeParms);
    case eJBIG2:
        // Unlike the other image encoders this one takes no decode parameters, so the old ones are
        // cleared below.
        pFilter = CreateJBIG2Encoder(pOutput, pDictionary);
        break;
    case eJPX:
        // The decode parameters stay with the data.
        return CreateJPXEncoder(pOutput, pDictionary, pDecodeParms);
    // Encryption is not applied through this factory, so Crypt ends like an unknown name, with an
    // empty pointer.
    case eCrypt:
    case eUnknown:
        break;
    }
    // Old parameters, such as a Predictor, would make a reader undo a step that was never applied
    // to the new data. They are dropped only on success, so after a failure the caller still has
    // them for the data it keeps.
    if (pFilter.IsValid())
        pDecodeParms = nullptr;
    return pFilter;
}

} // namespace PDF
