// Operand helpers shared by the interpreter's parsers.
#pragma once

#include <rudadu/content/pdfcontent.h>

#include <algorithm>
#include <cstdint>

namespace PDFDOC {

// The number of operands on the stack as the base parser pops them: an array or a
// dictionary counts as one.
inline int CountOperandGroups(PDF::CContentOperand const* pOperands, int nOperands) noexcept
{
    int nGroups = 0;
    for (int i = nOperands - 1; i >= 0; ++nGroups) {
        PDF::CContentOperand const& operand = pOperands[i];
        bool const bGroup =
            operand.m_iKind == PDF::CScanner::eTokenArrayEnd || operand.m_iKind == PDF::CScanner::eTokenDictEnd;
        i -= bGroup ? static_cast<int>(std::clamp<int64_t>(operand.m_iValue, 1, nOperands)) : 1;
    }
    return nGroups;
}

} // namespace PDFDOC
