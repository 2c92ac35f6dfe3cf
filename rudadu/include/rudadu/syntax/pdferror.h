// The error record of the PDF layer: a result code with the number of the object it
// concerns, reported to an error context (the file, or an indirect object, which adds
// its number on the way).
#pragma once

#include <duzuru/core/ruverror.h>

namespace PDF {

class CError : public RUV::CError {
public:
    // The property "Object No." holds the object number when it is not 0.
    CError(TPDFErrorCode code, int nObjNo);
    // The code and name/value pairs of properties, as RUV::CError takes them.
    template <class V, class... R>
    CError(TPDFErrorCode code, int nObjNo, char const* szName, V const& value, R const&... rest)
        : RUV::CError(code, szName, value, rest...)
    {
        AddObjNo(nObjNo);
    }
    CError(CError const& other) : RUV::CError(other) {}

    CError* Clone() const override;

    // "Object No.": the number of the object an error concerns.
    static char const g_szObjNo[];

private:
    void AddObjNo(int nObjNo);
};

} // namespace PDF
