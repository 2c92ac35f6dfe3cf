// The standard structure types of tagged PDF, with the PDF version that introduced each
// and, for the types PDF 1.5 added, the older type the PDF/A converter maps them to when
// it writes a file for an older version. One process-wide list, sorted on first use and
// shared by every validator.
#pragma once

#include <duzuru/core/ruvthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace PDF {

// One row: the type name, the minimum PDF version (0xMm00, as the compliance values
// count) and the type to use below that version (null for the PDF 1.4 types).
struct TStdStructType {
    char const* szName;
    std::uint32_t nMinVersion;
    char const* szFallback;
};

// The rows; modifiable because the first lookup sorts them in place.
extern TStdStructType g_StdStructTypes[];
extern std::size_t const g_nStdStructTypes;

// qsort and bsearch order of two rows: strcmp of their names.
int comp_std_struct_type(void const* pLeft, void const* pRight);

class CStdStructTypeList {
public:
    CStdStructTypeList();
    ~CStdStructTypeList();
    CStdStructTypeList(CStdStructTypeList const&) = delete;
    CStdStructTypeList& operator=(CStdStructTypeList const&) = delete;

    // The row of the exact (case-sensitive) name, null for any other name. The first call
    // sorts the table under the list's lock; later calls take no lock.
    TStdStructType const* GetStdType(char const* szName);

    // Made when the library loads, destroyed when it unloads.
    static CStdStructTypeList m_instance;

private:
    std::atomic<bool> m_bSorted{false};
    RUV::CCriticalSection m_section;
};

} // namespace PDF
