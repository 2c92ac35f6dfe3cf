// The sign API objects from arbitrary bytes. The first byte gives the number (modulo 64)
// of two-byte custom text variable operations that follow it, played on the map of a
// new appearance; the rest is a PDF file, written into a memory stream descriptor and
// opened, whose prepared-signature hash is asked for with every algorithm number from -1
// to 10 and with buffers of no, too little and enough room. The map's positions and
// counts and the hash sizes are checked as they are made.
#include "vorlex_sdk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TMemory {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    TMemory() { ok = VorlexSys_MemoryStreamDescriptor_Create(&desc) != 0; }
    ~TMemory()
    {
        if (ok)
            VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
};

void Require(bool b)
{
    if (!b)
        std::abort();
}

void PlayMap(uint8_t const* pOps, size_t nOps)
{
    TVorlexGeomUnits_Size const size = {100, 50};
    TVorlexSign_Appearance* const pAppearance = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    Require(pAppearance != nullptr);
    TVorlexSign_CustomTextVariableMap* const pMap = VorlexSign_Appearance_GetCustomTextVariables(pAppearance);
    Require(pMap != nullptr);
    char name[8] = "v0";
    char value[32];
    TVorlex_Char16 w[32];
    for (size_t i = 0; i + 1 < 2 * nOps + 1; i += 2) {
        uint8_t const op = pOps[i];
        uint8_t const arg = pOps[i + 1];
        name[1] = static_cast<char>('0' + arg % 8);
        int const end = VorlexSign_CustomTextVariableMap_GetEnd(pMap);
        int const position = static_cast<int>(arg % 16) - 2;
        switch (op % 9) {
        case 0:
            snprintf(value, sizeof value, "value %u", static_cast<unsigned>(arg));
            Require(VorlexSign_CustomTextVariableMap_SetA(pMap, name, value) == 1);
            break;
        case 1:
            VorlexSign_CustomTextVariableMap_Remove(pMap, position);
            break;
        case 2:
            VorlexSign_CustomTextVariableMap_SetValueA(pMap, position, "x");
            break;
        case 3: {
            size_t const n = VorlexSign_CustomTextVariableMap_GetKeyW(pMap, position, nullptr, 0);
            size_t const k = VorlexSign_CustomTextVariableMap_GetKeyW(pMap, position, w, 32);
            Require(k == 0 || (k == n && w[k - 1] == 0));
            break;
        }
        case 4: {
            size_t const k = VorlexSign_CustomTextVariableMap_GetValueA(pMap, position, value, arg % 12);
            Require(k <= arg % 12u);
            break;
        }
        case 5: {
            int const at = VorlexSign_CustomTextVariableMap_GetA(pMap, name);
            Require(at == -1 || (at >= 0 && at < end));
            break;
        }
        case 6:
            if (arg % 8 == 0)
                Require(VorlexSign_CustomTextVariableMap_Clear(pMap) == 1);
            break;
        case 7: {
            int n = 0;
            for (int it = VorlexSign_CustomTextVariableMap_GetBegin(pMap); it != VorlexSign_CustomTextVariableMap_GetEnd(pMap);
                 it = VorlexSign_CustomTextVariableMap_GetNext(pMap, it)) {
                Require(it >= 0 && it < VorlexSign_CustomTextVariableMap_GetEnd(pMap));
                ++n;
            }
            Require(n == VorlexSign_CustomTextVariableMap_GetCount(pMap));
            break;
        }
        default:
            VorlexSign_CustomTextVariableMap_GetNext(pMap, position);
            break;
        }
        Require(VorlexSign_CustomTextVariableMap_GetCount(pMap) <= VorlexSign_CustomTextVariableMap_GetEnd(pMap));
    }
    // The map outlives its appearance and then only reports code 2.
    Vorlex_Release(pAppearance);
    Require(VorlexSign_CustomTextVariableMap_GetCount(pMap) == 0 && Vorlex_GetLastError() == eVorlex_Error_IllegalState);
    Vorlex_Release(pMap);
}

void Hashes(TVorlexPdf_Document* pDocument)
{
    auto* const pPrepared = reinterpret_cast<TVorlexSign_PreparedDocument*>(pDocument);
    unsigned char digest[80];
    for (int iAlgorithm = -1; iAlgorithm <= 10; ++iAlgorithm) {
        size_t const n = VorlexSign_PreparedDocument_GetHash(pPrepared, iAlgorithm, nullptr, 0);
        bool const bSupported = iAlgorithm >= 4 && iAlgorithm <= 9;
        Require(bSupported ? (n == 32 || n == 48 || n == 64) : n == static_cast<size_t>(-1));
        if (!bSupported)
            continue;
        Require(VorlexSign_PreparedDocument_GetHash(pPrepared, iAlgorithm, digest, n - 1) == static_cast<size_t>(-1));
        size_t const k = VorlexSign_PreparedDocument_GetHash(pPrepared, iAlgorithm, digest, sizeof digest);
        Require(k == n || (k == static_cast<size_t>(-1) && Vorlex_GetLastError() != eVorlex_Error_Success));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    size_t const nOps = std::min<size_t>(pData[0] % 64, (nSize - 1) / 2);
    PlayMap(pData + 1, nOps);
    std::string const file(reinterpret_cast<char const*>(pData + 1 + 2 * nOps), nSize - 1 - 2 * nOps);

    TMemory input;
    if (!input.ok)
        return 0;
    if (!file.empty() &&
        input.desc.pfWrite(input.desc.pHandle, file.data(), file.size()) != static_cast<ptrdiff_t>(file.size()))
        return 0;
    input.desc.pfSeek(input.desc.pHandle, 0);
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    if (!pDocument)
        return 0;
    Hashes(pDocument);
    Vorlex_AddRef(pDocument);
    VorlexPdf_Document_Close(pDocument);
    // A closed document fails the handle check.
    Require(VorlexSign_PreparedDocument_GetHash(reinterpret_cast<TVorlexSign_PreparedDocument*>(pDocument), 4, nullptr,
                                                0) == static_cast<size_t>(-1));
    Vorlex_Release(pDocument);
    return 0;
}
