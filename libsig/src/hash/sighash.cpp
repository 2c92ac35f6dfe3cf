// The hash base: the value is computed once and kept.
#include <libsig/hash/sighash.h>

namespace SIG {

CHash::CHash() noexcept = default;

CHash::~CHash() = default;

RUV::CObjectPtr<CDataValue> CHash::GetValue()
{
    if (!m_pValue)
        m_pValue = OnGetValue();
    return m_pValue;
}

} // namespace SIG
