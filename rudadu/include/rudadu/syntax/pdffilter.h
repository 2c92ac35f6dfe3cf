// The stream-filter factory: maps a PDF filter name with its decode parameters onto a
// stream filter. A decode filter wraps encoded input and yields the decoded bytes; an
// encode filter wraps an output stream and encodes what is written into it.
//
// Names are taken in full ("FlateDecode") or abbreviated as in inline images ("Fl").
// The byte filters (ASCIIHex, ASCII85, run-length, LZW, Flate and the predictors) and
// the CCITT fax, DCT and JBIG2 filters are the base library's. JPEG 2000 is not part of
// this library: its name takes the unknown-filter path, so data in that format is never
// handed out as if it were decoded. "Crypt" is resolved with the security handler of the
// stream's file.
//
// Every parameter comes from the document and is checked before a filter is built: a
// predictor whose rows could not be handled, or would claim an absurd amount of memory,
// is refused (reported to the stream's dictionary) instead of yielding empty data.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <cstdint>

namespace RUV {
class CPredictionParameters;
} // namespace RUV

namespace PDF {

class CFilter {
public:
    // Deflate makes at most about 1032 bytes of one: the byte filters of one stream, one
    // or chained, make at most this many times its raw data, plus the allowance, before
    // the data is taken for a decompression bomb and ends.
    static constexpr uint64_t kMaxExpansion = 1100;
    static constexpr uint64_t kExpansionAllowance = uint64_t{1} << 20;

    CFilter() = delete;

    // The longest predictor row accepted, in bytes: far beyond any real image, and what
    // the base library's predictor accepts. A chain of filters shares this budget.
    static constexpr std::int64_t kMaxPredictorRow = std::int64_t{1} << 26;

    // A stream that decodes pInput with the named filter, or empty when the name is
    // unknown or null, the input is missing or not valid, or the parameters cannot be
    // used. The dictionary (the stream's, or an image's) receives the reports and tells
    // the file; the decode parameters may be empty.
    // pbExplained, when given, is set when the refusal was reported with its cause (a
    // parameter out of range), so that the caller adds no vaguer report of its own.
    static CByteStreamPtr CreateDecodeFilter(TByteStream* pInput, char const* szName, CObjectPtr const& pDictionary,
                                             CObjectPtr const& pDecodeParms, bool* pbExplained = nullptr);
    // A stream that encodes what is written into it into pOutput, or empty as above. The
    // decode parameters are input and output: for the byte filters they are emptied,
    // since their encoded data needs none. iLevel is the Flate level (1 fastest to 9
    // smallest, anything else zlib's default) and nSizeHint the length of the data to be
    // encoded when known (-1 otherwise; see RUV::CFlateEncodeFilter); the other filters
    // have neither.
    static CByteStreamPtr CreateEncodeFilter(TByteStream* pOutput, char const* szName, CObjectPtr const& pDictionary,
                                             CObjectPtr& pDecodeParms, int iLevel = -1, int64_t nSizeHint = -1);

    // True exactly for the seven abbreviations of inline images: "AHx", "A85", "RL",
    // "LZW", "Fl", "CCF" and "DCT".
    static bool IsAbbreviation(char const* szName);
    // The full name of a known filter name or abbreviation ("Fl" gives "FlateDecode");
    // null for names this factory does not know.
    static char const* GetFullName(char const* szName);

    // The row length in bytes of the predictor that these decode parameters ask of the
    // named filter (Flate and LZW only); 0 when there is none or when the parameters
    // cannot be used (CreateDecodeFilter refuses those itself).
    static std::int64_t GetPredictorRowLength(char const* szName, CObjectPtr const& pDecodeParms);
    // The predictor these decode parameters ask of the named filter (Flate and LZW
    // only): true with the parameters filled in when there is one other than 1 that can
    // be used, false otherwise.
    static bool GetPrediction(char const* szName, CObjectPtr const& pDecodeParms, RUV::CPredictionParameters& parameters);
};

} // namespace PDF
