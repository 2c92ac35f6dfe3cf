// A deep copy of an object graph from one PDF file into another. Arrays and dictionaries
// are copied (a dictionary keeps its key order); Booleans, numbers, strings, names and
// stream data objects are shared by input and output (the output writes stream data
// straight from the input's window on it); every indirect object of the input is copied
// once into a new indirect object of the output, whose file remembers the pair
// (CFile::CreateOutputObject, pdffile.h), so shared objects stay shared and cycles are
// copied as cycles. With the store flag set, each copied indirect object is written into
// the output as soon as it is complete, so a large document passes through without being
// held in memory.
//
// The walk is bounded as the traverser's (pdftraverser.h); the copy of an object met
// deeper than c_nDeferDepth is made once the walk is back at its start, so no part of a
// long chain of objects is lost short of c_nMaxChainDepth, where the chain is cut.
#pragma once

#include <rudadu/syntax/pdftraverser.h>

namespace PDF {

class CFile;

class CObjectCopier : public CObjectTraverser {
public:
    // Input file, output file (not owned) and the object-stream category of new output
    // objects (eObjStmCategoryNone: each copy takes its source's category). When both
    // files are given they are associated: the output registers the input and the input
    // the output.
    CObjectCopier(CFile* pInput, CFile* pOutput, TObjStmCategory category);
    ~CObjectCopier() override;

    // Sets both files and associates them when both are given; false when a file is
    // missing.
    bool Init(CFile* pInput, CFile* pOutput);

    CFile* GetInputFile() const noexcept { return m_pInputFile; }
    CFile* GetOutputFile() const noexcept { return m_pOutputFile; }
    TObjStmCategory GetCategory() const noexcept { return m_category; }
    void SetCategory(TObjStmCategory category) noexcept { m_category = category; }
    // Whether each new copy is written into the output at once (true at first).
    bool GetStore() const noexcept { return m_bStore; }
    void SetStore(bool bStore) noexcept { m_bStore = bStore; }

    // A new array of the copies of the elements (through OnArrayElement).
    CObjectPtr OnArrayObject(CObjectPtr const& pObject) override;
    // A new dictionary of the copies of the values (through OnDictionaryElement), with
    // the source's keys in the source's order; a copy that comes back empty is added
    // empty.
    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    // The output object of the source: made and filled on the first meeting, the same
    // object on every later one (also while its copy is still being made).
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;

protected:
    // Fills a new output object with the copies of the source's value and stream data
    // object, and stores it when the store flag is set.
    void CopyInto(CObjectPtr const& pSource, CObjectPtr const& pOutput);
    // A copy postponed because the walk was too deep: made now.
    void OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput) override;

    bool m_bStore = true;
    CFile* m_pInputFile = nullptr;
    CFile* m_pOutputFile = nullptr;
    TObjStmCategory m_category;
};

} // namespace PDF
