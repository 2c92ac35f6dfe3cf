/*
 * Stores a nonzero object number as a property of the error; a zero number adds no property.
 */
#include <rudadu/syntax/pdferror.h>

namespace PDF {

char const CError::g_szObjNo[] = "Object No.";

CError::CError(TPDFErrorCode code, int nObjNo) : RUV::CError(code)
{
    AddObjNo(nObjNo);
}

void CError::AddObjNo(int nObjNo)
{
    if (nObjNo != 0)
        m_properties.Add(g_szObjNo, nObjNo);
}

CError* CError::Clone() const
{
    return new CError(*this);
}

} // namespace PDF
