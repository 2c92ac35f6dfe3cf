// Duplicate-object removal of the optimizer: a table with one row per object number of
// the input file. The rows of objects reached from page resources, annotation
// appearances and the form's default resources get a 32-bit content digest; rows of
// equal digest are compared in full, and every row records the object number of the
// representative of its group, so that each group of equal objects is written once.
//
// Rows are those of the digest computer (CObjectDigestComputer::CEntry):
//   nKey        the row's own object number (its index),
//   nObjNumber  the representative (-1 while the object was never reached),
//   nUser       the next member of the same group (-1 ends the chain),
//   nDigest     the digest (all bits set in a new row).
// Object numbers at or above the row count and number 0 have no row and stand for
// themselves. One thread at a time; no errors are reported.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfobjectdigest.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PDF {

class CDocument;
class CFile;
class COptimizer;
class CRedundantObjectOptimizer;

// Digests into the rows of a duplicate table.
class COptObjectDigestComputer : public CObjectDigestComputer {
public:
    explicit COptObjectDigestComputer(CRedundantObjectOptimizer* pOwner) noexcept : m_pOwner(pOwner) {}
    ~COptObjectDigestComputer() override;

    // The owner's row of the number; null for 0 and numbers not below the row count.
    CEntry* GetEntry(int nObjNumber) override;

    CRedundantObjectOptimizer* m_pOwner;
};

class CRedundantObjectOptimizer {
public:
    using TObjectEntry = CObjectDigestComputer::CEntry;

    // Resource categories of the mask of Analyze.
    static constexpr int32_t c_iColorSpace = 1;
    static constexpr int32_t c_iPattern = 2;
    static constexpr int32_t c_iShading = 4;
    static constexpr int32_t c_iImage = 8;
    static constexpr int32_t c_iForm = 16;
    static constexpr int32_t c_iFont = 32;
    static constexpr int32_t c_iExtGState = 64;
    static constexpr int32_t c_iAll = 0x7F;

    // Rows beyond this are never made: a damaged or hostile cross-reference table may
    // claim two billion objects. Objects numbered above it stand for themselves.
    static constexpr uint64_t c_nMaxEntries = uint64_t(1) << 22;
    // Resource dictionaries nested deeper (forms in forms) are not digested.
    static constexpr int c_nMaxResourceDepth = 64;
    // Nesting and work of one comparison; beyond them the objects count as unequal.
    static constexpr int c_nMaxCompareDepth = 512;
    static constexpr long c_nMaxCompareSteps = 1L << 22;

    explicit CRedundantObjectOptimizer(COptimizer* pOptimizer) noexcept : m_pOptimizer(pOptimizer) {}
    CRedundantObjectOptimizer(CRedundantObjectOptimizer const&) = delete;
    CRedundantObjectOptimizer& operator=(CRedundantObjectOptimizer const&) = delete;
    virtual ~CRedundantObjectOptimizer();

    // Grows the table to at least that many rows (new rows all ones, then their own
    // number in nKey); never shrinks it.
    void Alloc(uint64_t nEntries);
    // Digests the objects of the categories in the mask, reached from the optimizer's
    // input document, and groups the equal ones.
    void Analyze(int32_t iMask);

    // The digest walk; each answers true.
    virtual bool TraverseDocument(CDocument* pDocument);
    virtual bool OnAnnot(CObjectPtr const& pAnnot);
    virtual bool OnResources(CObjectPtr const& pResources);

    // Whether the two are equal in content (reals within a relative 0.0001, streams by
    // dictionary and stored data, "Name" ignored outside optional-content groups).
    bool Compare(CObjectPtr const& a, CObjectPtr const& b);
    // The object that stands for o in the output: the representative of a duplicate,
    // else o. One step only.
    CObjectPtr GetObject(CObjectPtr const& o);
    // Makes the group of d part of the group of o (both references, neither a member of
    // another group).
    void SetDuplicateOf(CObjectPtr const& d, CObjectPtr const& o);
    // Takes the object out of its group.
    void RemoveEntry(int nObjNumber);
    // Row count 0, storage released.
    void Clear() noexcept;

    // The row of a number, or null (0, negative, not below the row count).
    TObjectEntry* GetEntry(int nObjNumber) noexcept;
    uint64_t GetCount() const noexcept { return m_nEntries; }
    int32_t GetMask() const noexcept { return m_iMask; }
    // The representative of the number (-1 when never reached or without a row).
    int GetRepresentative(int nObjNumber) const noexcept;
    // Whether the object is a reference to a member of another object's group.
    bool IsDuplicate(CObjectPtr const& o) noexcept;

private:
    CFile* GetInputFile() const;
    bool IsInProgress(CObjectPtr const& p);
    void WalkValue(CObjectPtr const& pValue, int iCategory, int nDepth);
    bool WalkResources(CObjectPtr const& pResources, int nDepth);
    bool CompareImpl(CObjectPtr const& a, CObjectPtr const& b, int nDepth);

    std::vector<TObjectEntry> m_aEntries;
    uint64_t m_nEntries = 0;
    COptimizer* m_pOptimizer;
    int32_t m_iMask = 0;
    // Direct dictionaries cannot be locked: the walk marks them here while it works on
    // them, as it locks indirect ones.
    std::unordered_set<CObject const*> m_inProgress;
    long m_nCompareSteps = 0;
};

// Points every reference inside the object (recursively) to its representative; a
// reference is first replaced by its representative's object. Changes the loaded
// objects of the input file in place; answers the normalised object.
CObjectPtr PrepareObject(CRedundantObjectOptimizer& table, CObjectPtr const& o);
// The worker: the memo maps the identity of an object already prepared to its result.
CObjectPtr PrepareObjectImpl(CRedundantObjectOptimizer& table, CObjectPtr const& o,
                             std::unordered_map<CObject const*, CObjectPtr>& memo, int nDepth = 0);

} // namespace PDF
