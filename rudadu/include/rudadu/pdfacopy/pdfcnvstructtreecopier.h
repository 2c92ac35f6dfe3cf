// The PDF/A converter's copy of the logical structure hierarchy, and the standard types
// it gives custom structure types.
//
// CCNVStructTreeCopier copies the "K" value of one structure tree root or element:
// every element below the first level takes its "P" from the element it was copied
// under and is written out at once, an element met again under a second parent stays
// under the first, object and marked-content references are kept only when what they
// point to is in the output, and every other entry of an element passes the
// converter's own rules (strings, metadata, keys). One copier serves one "K" value; the
// output file's association of input and output objects makes later copiers find what
// earlier ones made.
#pragma once

#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdfobject.h>

namespace PDF {

class CConverter;
class CFile;

// One custom structure type that common producers write, and the standard type it is
// mapped to.
struct SCustomStructType {
    char const* szCustom;
    char const* szStandard;
};
extern SCustomStructType const g_customStructTypeMap[15];
// The standard type of the custom type (names compared exactly), or null.
char const* MapCustomStructType(char const* szType);

class CCNVStructTreeCopier : public CObjectCopier {
public:
    // Copies from the converter's input file into its output file; new objects take the
    // category given (the structure rules pass 9), elements category 7.
    CCNVStructTreeCopier(CConverter* pConverter, CFile* pInput, CFile* pOutput, TObjStmCategory category);
    ~CCNVStructTreeCopier() override;

    // The dispatch, with the depth shared with the converter's own: elements nested
    // deeper than CConverter::c_nMaxTraverseDepth are left out (logged once, one event).
    CObjectPtr OnTraverse(CObjectPtr const& pObject) override;
    // A structure element: its kids first, then its other entries through the
    // converter's rules, Type last; a direct element with kids becomes indirect.
    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    // The one output counterpart of an input element, filled on the first meeting and
    // written when the store flag is set; the input is unloaded.
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;

protected:
    CConverter* m_pConverter;
    // The output object whose value the next dictionary becomes.
    CObjectPtr m_pOutputObject;

private:
    // The copy of one kid of an element (E is the element's output object, made when a
    // kid needs it); empty drops the kid.
    CObjectPtr CopyKid(CObjectPtr const& pKid, CObjectPtr& pOutput, CObjectPtr const& pResult);
    CObjectPtr CopyReference(CObjectPtr const& pKid, char const* szType);
    CObjectPtr MakeIndirect(CObjectPtr const& pResult);
};

} // namespace PDF
