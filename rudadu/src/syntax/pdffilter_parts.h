// What the two halves of the filter factory share. The byte filters and the dispatch by
// name are syntax; the image filters (CCITT fax, DCT, JBIG2, JPEG 2000) read the image's
// dimensions and colour space, so the image layer defines them (image/pdffilter_image.cpp).
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/filters/ruvfilterccitt.h>

namespace PDF::filters {

// The dictionary as the error context of a filter: null when it is none.
RUV::IErrorContext* ContextOf(CObjectPtr const& pDictionary);

// A numeric parameter as a signed 64-bit value; bPresent tells whether the key holds a
// value at all, bNumber whether it is a number.
struct SParameter {
    long long nValue = 0;
    bool bPresent = false;
    bool bNumber = false;
};

SParameter ReadParameter(CObjectPtr const& pDecodeParms, char const* szKey);

// The stream as a counted pointer, empty unless it is valid.
CByteStreamPtr Valid(TByteStream* pStream);

// The image filters, defined by the image layer.
RUV::CCCITTParameters ReadFaxParameters(CObjectPtr const& pDecodeParms, CObjectPtr const& pDictionary, bool bEncode);
CByteStreamPtr CreateDCTDecoder(TByteStream* pInput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms);
CByteStreamPtr CreateDCTEncoder(TByteStream* pOutput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms);
CByteStreamPtr CreateJPXDecoder(TByteStream* pInput, CObjectPtr const& pDictionary);
CByteStreamPtr CreateJPXEncoder(TByteStream* pOutput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms);
CByteStreamPtr CreateJBIG2Decoder(TByteStream* pInput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms);
CByteStreamPtr CreateJBIG2Encoder(TByteStream* pOutput, CObjectPtr const& pDictionary);

} // namespace PDF::filters
