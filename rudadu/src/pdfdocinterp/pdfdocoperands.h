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

// A numeric operand's value; 0 for an operand of any other kind, whose number field
// holds whatever an earlier operand in the same stack slot left there.
inline double NumberOf(PDF::CContentOperand const& operand) noexcept
{
    bool const bNumber =
        operand.m_iKind == PDF::CScanner::eTokenInteger || operand.m_iKind == PDF::CScanner::eTokenReal;
    return bNumber ? operand.m_dValue : 0.0;
}

} // namespace PDFDOC
