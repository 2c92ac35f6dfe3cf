// The bookkeeping that copying objects between PDF files needs: for every input file
// registered with an output file, which object number of the input became which object
// number of the output, so that an object reached twice is copied once and every
// reference to it is rewritten to the one copy.
//
// CObjectMap is the number-to-number map kept per input file: a directory of blocks of
// 2048 numbers, each block made on its first write, so a map costs what it holds. The
// associations themselves (CFile::AddInputFile, CreateOutputObject, ...) are members of
// the output file (pdffile.h); neither side owns the other file.
#pragma once

#include <duzuru/core/ruvarray.h>

namespace PDF {

class CFile;

class CObjectMap {
public:
    static constexpr int c_nBlockBits = 11;
    static constexpr int c_nBlockSize = 1 << c_nBlockBits;

    CObjectMap() noexcept = default;
    ~CObjectMap();
    CObjectMap(CObjectMap const&) = delete;
    CObjectMap& operator=(CObjectMap const&) = delete;

    // Frees every block and the directory; the map stays usable.
    void Clear() noexcept;
    // Makes room in the directory for numbers below n (no blocks yet). Throws the shared
    // out-of-memory error when the directory cannot grow. True.
    bool SetSize(int n);
    // Stores the value for n (a negative n stores nothing).
    void AddEntry(int n, int nValue);
    // The value for n; 0 when there is none.
    int GetEntry(int n) const noexcept;
    // Sets the value of n to 0 (nothing when its block was never made).
    void Delete(int n) noexcept;

    // Blocks allocated (for tests and diagnostics).
    int GetBlockCount() const noexcept;

private:
    // Grows the directory to at least nSlots slots; false when the allocation failed.
    bool GrowDirectory(int nSlots) noexcept;

    int** m_ppBlocks = nullptr;
    int m_nSlots = 0;
};

// The associations of one file, as input side and as output side. Kept by the file
// (pdffile.h) and made on first use.
class CFileAssociations {
public:
    struct SInput {
        CFile* pFile;
        CObjectMap* pMap;
        int nNumber;
    };

    CFileAssociations() noexcept = default;
    ~CFileAssociations();
    CFileAssociations(CFileAssociations const&) = delete;
    CFileAssociations& operator=(CFileAssociations const&) = delete;

    // The slot index of the input file, or -1.
    int FindInput(CFile const* pFile) const noexcept;
    // The slot index of the output file, or -1.
    int FindOutput(CFile const* pFile) const noexcept;

    // Input files: one slot each (a null file marks a free slot); the maps are owned.
    RUV::CBasicArray<SInput> m_inputs;
    // The next input number to hand out.
    int m_nInputCounter = 0;
    // Output files this file is registered with as an input (null for a free slot).
    RUV::CPtrArray<CFile*> m_outputs;
};

} // namespace PDF
