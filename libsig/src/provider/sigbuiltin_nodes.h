// Small readers of decoded ASN.1 nodes shared by the software-key provider's sources.
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvobject.h>

#include <cstddef>

namespace SIG::BuiltIn {

// Whether element 0 of a node (an algorithm or attribute type) is the OID of these arcs,
// compared arc by arc: a node writes its dotted text out anew for every text comparison.
template <size_t N>
bool HasOID(CDataValue const* pIdentifier, int const (&arcs)[N])
{
    if (!RUV::IsObjectAddress(pIdentifier) || pIdentifier->GetCount() < 1)
        return false;
    CObjectIdentifier const* const pOID = dynamic_cast<CObjectIdentifier const*>(pIdentifier->GetAt(0));
    if (!pOID || pOID->GetArcCount() != static_cast<int>(N))
        return false;
    for (size_t i = 0; i < N; ++i) {
        if (pOID->GetArcs()[i] != arcs[i])
            return false;
    }
    return true;
}

// Element n of a structure, borrowed; null for anything missing.
inline CDataValue* At(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0 || nIndex >= pNode->GetCount())
        return nullptr;
    CDataValue* const p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

// The element under the context tag [n] of an RSASSA-PSS parameter SEQUENCE, unwrapped.
// Found by tag, not position: fields with their default value may be left out.
inline CDataValue* PssField(CDataValue const* pParams, int nTag)
{
    if (!RUV::IsObjectAddress(pParams))
        return nullptr;
    int const nCount = pParams->GetCount();
    for (int i = 0; i < nCount; ++i) {
        CDataValue* const pField = At(pParams, i);
        CStructValue const* const pStruct = dynamic_cast<CStructValue const*>(pField);
        if (pStruct && (pStruct->GetClass() & eClassMask) == eClassContextSpecific && pStruct->GetTag() == nTag)
            return At(pField, 0);
    }
    return nullptr;
}

} // namespace SIG::BuiltIn
