// Object maps and the copying associations between files.
#include <rudadu/syntax/pdffileassociation.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace PDF {

// ---------------------------------------------------------------------------------------
// CObjectMap

namespace {

// Directory slots for every object number a table can hold.
constexpr int c_nMaxSlots = (CXRefTable::c_nMaxObjNumber >> CObjectMap::c_nBlockBits) + 1;

} // namespace

CObjectMap::~CObjectMap()
{
    Clear();
}

// Each block is freed before the directory that points to it. Resetting the pointer and the slot
// count leaves an empty map that AddEntry can fill again.
void CObjectMap::Clear() noexcept
{
    for (int i = 0; i < m_nSlots; ++i)
        delete[] m_ppBlocks[i];
    delete[] m_ppBlocks;
    m_ppBlocks = nullptr;
    m_nSlots = 0;
}

// Grows only the directory. Blocks stay unallocated until AddEntry writes to them, so a large file
// with few copied objects costs little more than one pointer per block. Returns false past
// c_nMaxSlots or when memory runs out, and the existing map is then unchanged.
bool CObjectMap::GrowDirectory(int nSlots) noexcept
{
    if (nSlots <= m_nSlots)
        return true;
    if (nSlots > c_nMaxSlots)
        return false;
    // Geometric growth, so that numbers met in ascending order do not copy the
    // directory once per block.
    int nNew = std::max(nSlots, std::min(c_nMaxSlots, m_nSlots * 2));
    // The trailing parentheses zero the array. A null slot means that no number in that block has
    // an entry, and the lookups rely on this.
    int** ppNew = new (std::nothrow) int*[static_cast<size_t>(nNew)]();
    if (!ppNew)
        return false;
    // Only the block pointers move to the new directory, so the blocks keep their addresses. The
    // test also avoids a memcpy from a null pointer on the first growth.
    if (m_nSlots > 0)
        std::memcpy(ppNew, m_ppBlocks, sizeof(int*) * static_cast<size_t>(m_nSlots));
    delete[] m_ppBlocks;
    m_ppBlocks = ppNew;
    m_nSlots = nNew;
    return true;
}

// Reserves directory space as a hint; it neither limits the numbers accepted later nor shrinks the
// map.
bool CObjectMap::SetSize(int n)
{
    if (n <= 0)
        return true;
    // Rounds up to whole blocks: c_nBlockSize + 1 objects need two slots. The sum is done in long
    // long because n near the top of int would overflow.
    long long const nSlots = (static_cast<long long>(n) + c_nBlockSize - 1) >> c_nBlockBits;
    // The count is clamped to c_nMaxSlots, so an oversized table still gets the largest directory
    // instead of a refusal.
    if (!GrowDirectory(static_cast<int>(std::min<long long>(nSlots, c_nMaxSlots)))) {
        RUV_LOG_ERROR("Failed to allocate object map of size {:d}.", n);
        RUV::ThrowMemoryAllocateError();
    }
    return true;
}

// Stores nValue for n and overwrites any earlier value. Negative numbers are ignored, while a
// number beyond the last permitted slot ends in the same exception as a failed allocation.
void CObjectMap::AddEntry(int n, int nValue)
{
    if (n < 0)
        return;
    int const nSlot = n >> c_nBlockBits;
    if (nSlot >= m_nSlots && !GrowDirectory(nSlot + 1)) {
        RUV_LOG_ERROR("Failed to allocate object map of size {:d}.", n);
        RUV::ThrowMemoryAllocateError();
    }
    // A reference to the slot, so that the block allocated below is stored in the directory
    // itself.
    int*& pBlock = m_ppBlocks[nSlot];
    if (!pBlock) {
        // A new block is zeroed, because 0 is what GetEntry returns for a number without an entry.
        pBlock = new (std::nothrow) int[c_nBlockSize]();
        if (!pBlock)
            RUV::ThrowMemoryAllocateError();
    }
    // The upper bits of n chose the block and the lower bits choose the place in it: n =
    // c_nBlockSize + 3 lands in slot 1 at index 3.
    pBlock[n & (c_nBlockSize - 1)] = nValue;
}

int CObjectMap::GetEntry(int n) const noexcept
{
    if (n < 0)
        return 0;
    int const nSlot = n >> c_nBlockBits;
    if (nSlot >= m_nSlots || !m_ppBlocks[nSlot])
        return 0;
    return m_ppBlocks[nSlot][n & (c_nBlockSize - 1)];
}

// Writes 0 and keeps the block, so GetBlockCount does not drop even when a block's last entry
// goes.
void CObjectMap::Delete(int n) noexcept
{
    if (n < 0)
        return;
    int const nSlot = n >> c_nBlockBits;
    if (nSlot < m_nSlots && m_ppBlocks[nSlot])
        m_ppBlocks[nSlot][n & (c_nBlockSize - 1)] = 0;
}

int CObjectMap::GetBlockCount() const noexcept
{
    int nCount = 0;
    for (int i = 0; i < m_nSlots; ++i)
        if (m_ppBlocks[i])
            ++nCount;
    return nCount;
}

// ---------------------------------------------------------------------------------------
// CFileAssociations

CFileAssociations::~CFileAssociations()
{
    // The maps belong to this object, but the files in the slots do not and are left alone.
    for (SInput& slot : m_inputs)
        delete slot.pMap;
}

// Returns the position in m_inputs, which is not the number that GetInputFileNo reports.
int CFileAssociations::FindInput(CFile const* pFile) const noexcept
{
    if (!pFile)
        return -1;
    for (int i = 0; i < m_inputs.size(); ++i)
        if (m_inputs[i].pFile == pFile)
            return i;
    return -1;
}

int CFileAssociations::FindOutput(CFile const* pFile) const noexcept
{
    if (!pFile)
        return -1;
    for (int i = 0; i < m_outputs.size(); ++i)
        if (m_outputs[i] == pFile)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------
// The associations of a file
//
// "A is an input of B" is kept on both sides (A among B's inputs, B among A's outputs),
// whichever side registers it, so that a file that closes or goes can always reach every
// file that points to it.

namespace {

// Takes the pointer by reference so that the file's own member is set. A file without associations
// keeps a null pointer, which is why the other functions test for it.
CFileAssociations& Made(CFileAssociations*& pAssociations)
{
    if (!pAssociations)
        pAssociations = new CFileAssociations();
    return *pAssociations;
}

// An input slot with its map, unless the file has one.
void AddInputSlot(CFileAssociations& associations, CFile* pInput)
{
    if (associations.FindInput(pInput) >= 0)
        return;
    auto* pMap = new CObjectMap();
    try {
        // The input's object count sizes the directory up front. If this throws, the map is not
        // yet in any slot and has to be deleted here.
        pMap->SetSize(pInput->GetXRefTable().GetCount());
    } catch (...) {
        delete pMap;
        throw;
    }
    // The counter only goes up, so an input that is removed and added again gets a new number and
    // an old one never comes to mean another file.
    CFileAssociations::SInput const slot{pInput, pMap, associations.m_nInputCounter++};
    int const i = associations.FindInput(nullptr);
    if (i < 0)
        associations.m_inputs.push_back(slot);
    else
        associations.m_inputs[i] = slot;
}

void RemoveInputSlots(CFileAssociations* pAssociations, CFile const* pInput)
{
    if (!pAssociations || !pInput)
        return;
    // Slots are emptied in place, not erased, so the positions of the other inputs stay the same.
    // The map goes with the slot, and with it every recorded number pair for that input.
    for (CFileAssociations::SInput& slot : pAssociations->m_inputs) {
        if (slot.pFile == pInput) {
            delete slot.pMap;
            slot = CFileAssociations::SInput{nullptr, nullptr, -1};
        }
    }
}

void AddOutputEntry(CFileAssociations& associations, CFile* pOutput)
{
    if (associations.FindOutput(pOutput) >= 0)
        return;
    int const i = associations.FindOutput(nullptr);
    if (i < 0)
        associations.m_outputs.Add(pOutput);
    else
        associations.m_outputs.SetAt(i, pOutput);
}

void RemoveOutputEntries(CFileAssociations* pAssociations, CFile const* pOutput)
{
    if (!pAssociations || !pOutput)
        return;
    for (int i = 0; i < pAssociations->m_outputs.size(); ++i)
        if (pAssociations->m_outputs[i] == pOutput)
            pAssociations->m_outputs.SetAt(i, nullptr);
}

} // namespace

// Registering the same pair again changes nothing and still returns true; the existing map and its
// entries are kept.
bool CFile::AddInputFile(CFile* pInput)
{
    if (!RUV::IsObjectAddress(pInput))
        return false;
    AddInputSlot(Made(m_pAssociations), pInput);
    AddOutputEntry(Made(pInput->m_pAssociations), this);
    return true;
}

// Objects already copied into this file stay; only the record of where they came from is lost.
// pInput is dereferenced, so it must still be alive.
void CFile::RemoveInputFile(CFile* pInput)
{
    if (!pInput)
        return;
    RemoveInputSlots(m_pAssociations, pInput);
    RemoveOutputEntries(pInput->m_pAssociations, this);
}

// Clears this file's side only and merely compares the pointer, without reading from pOutput.
void CFile::ForgetOutputFile(CFile const* pOutput) noexcept
{
    RemoveOutputEntries(m_pAssociations, pOutput);
}

void CFile::ForgetInputFile(CFile const* pInput) noexcept
{
    RemoveInputSlots(m_pAssociations, pInput);
}

// The input counter is not reset, so inputs added afterwards continue the numbering.
void CFile::ForgetInputFiles() noexcept
{
    if (!m_pAssociations)
        return;
    for (CFileAssociations::SInput& slot : m_pAssociations->m_inputs) {
        if (slot.pFile) {
            delete slot.pMap;
            slot = CFileAssociations::SInput{nullptr, nullptr, -1};
        }
    }
}

int CFile::GetInputFileNo(CFile const* pInput) const
{
    if (!m_pAssociations)
        return -1;
    int const i = m_pAssociations->FindInput(pInput);
    return i < 0 ? -1 : m_pAssociations->m_inputs[i].nNumber;
}

bool CFile::AddOutputFile(CFile* pOutput)
{
    if (!RUV::IsObjectAddress(pOutput))
        return false;
    AddOutputEntry(Made(m_pAssociations), pOutput);
    AddInputSlot(Made(pOutput->m_pAssociations), this);
    return true;
}

void CFile::RemoveOutputFile(CFile* pOutput)
{
    if (!pOutput)
        return;
    RemoveOutputEntries(m_pAssociations, pOutput);
    RemoveInputSlots(pOutput->m_pAssociations, this);
}

// Does nothing if pInput is not registered. Storing an output number of 0 has the same effect as
// removing the entry.
void CFile::SetAssociation(CFile const* pInput, int nInputNumber, int nOutputNumber)
{
    if (!pInput || nInputNumber == 0 || !m_pAssociations)
        return;
    int const i = m_pAssociations->FindInput(pInput);
    if (i >= 0)
        m_pAssociations->m_inputs[i].pMap->AddEntry(nInputNumber, nOutputNumber);
}

// pInputObject is dereferenced unchecked and must not be empty.
void CFile::RemoveAssociation(CFile const* pInput, CObjectPtr const& pInputObject)
{
    RemoveAssociation(pInput, pInputObject->GetObjNumber());
}

void CFile::RemoveAssociation(CFile const* pInput, int nInputNumber)
{
    if (!pInput || nInputNumber == 0 || !m_pAssociations)
        return;
    int const i = m_pAssociations->FindInput(pInput);
    if (i >= 0)
        m_pAssociations->m_inputs[i].pMap->Delete(nInputNumber);
}

// An object that has not been copied yet gives an empty pointer without a log entry; an invalid
// argument or an unregistered input is logged as an error.
CObjectPtr CFile::GetOutputObject(CFile const* pInput, int nInputNumber)
{
    if (!pInput) {
        RUV_LOG_ERROR("Invalid file.");
        return CObjectPtr();
    }
    if (nInputNumber < 1) {
        RUV_LOG_ERROR("Invalid object number {:d}.", nInputNumber);
        return CObjectPtr();
    }
    int const i = m_pAssociations ? m_pAssociations->FindInput(pInput) : -1;
    if (i < 0) {
        RUV_LOG_ERROR("Input file not found.");
        return CObjectPtr();
    }
    int const nOutput = m_pAssociations->m_inputs[i].pMap->GetEntry(nInputNumber);
    if (nOutput <= 0)
        return CObjectPtr();
    return m_xref.GetEntry(nOutput, 0);
}

// Gives one output object per input object. If input object 12 first yields object 57 with
// bCreated true, a second call for 12 returns 57 with bCreated false, so the caller knows whether
// the content still has to be filled in.
CObjectPtr CFile::CreateOutputObject(CFile const* pInput, int nInputNumber, bool& bCreated, TObjStmCategory category)
{
    bCreated = false;
    if (!pInput) {
        RUV_LOG_ERROR("Invalid file.");
        return CObjectPtr();
    }
    int const i = m_pAssociations ? m_pAssociations->FindInput(pInput) : -1;
    if (i < 0) {
        RUV_LOG_ERROR("Input file not found.");
        return CObjectPtr();
    }
    CObjectMap* pMap = m_pAssociations->m_inputs[i].pMap;
    if (nInputNumber >= 1) {
        int const nOutput = pMap->GetEntry(nInputNumber);
        // An entry whose object can no longer be found does not count. The code below then creates
        // a new object and overwrites the stale number.
        CObjectPtr pExisting = nOutput > 0 ? m_xref.GetEntry(nOutput, 0) : CObjectPtr();
        if (RUV::IsObjectAddress(pExisting.get()))
            return pExisting;
    }
    CObjectPtr pObject = CreateObject(0, 0, category);
    if (!RUV::IsObjectAddress(pObject.get()))
        return CObjectPtr();
    // The pair is recorded before the caller copies any content, so a reference leading back to
    // the same input object finds this one instead of creating another. Number 0 is not recorded,
    // and each such call creates a new object.
    if (nInputNumber != 0)
        pMap->AddEntry(nInputNumber, pObject->GetObjNumber());
    bCreated = true;
    return pObject;
}

// Removes this file from every file it is linked to, then frees its own lists. Files that copied
// from this one lose their maps for it, so later lookups there report the input as not found.
void CFile::DissolveAssociations() noexcept
{
    CFileAssociations* pAssociations = m_pAssociations;
    if (!pAssociations)
        return;
    // Detached before the links are undone, so this file already counts as having no associations
    // and a second call returns at once.
    m_pAssociations = nullptr;
    // Neither side may keep a pointer to this file once it is closed.
    for (CFileAssociations::SInput const& slot : pAssociations->m_inputs)
        if (slot.pFile && slot.pFile != this)
            RemoveOutputEntries(slot.pFile->m_pAssociations, this);
    for (int i = 0; i < pAssociations->m_outputs.size(); ++i) {
        CFile* pOutput = pAssociations->m_outputs[i];
        if (pOutput && pOutput != this)
            RemoveInputSlots(pOutput->m_pAssociations, this);
    }
    delete pAssociations;
}

} // namespace PDF
