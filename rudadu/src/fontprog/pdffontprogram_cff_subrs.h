// For the time of a write of a CFF subset: the subroutines the kept glyphs call, and
// only those, renumbered.
#pragma once

#include <memory>

namespace CFF {
class CCFF;
class CDictionary;
} // namespace CFF

namespace PDF {

// Only the called subroutines stay, renumbered in their order, with every call's index
// rewritten under the bias of the new count. Where a call takes a computed index the
// unused subroutines become bare returns instead; where a glyph does not interpret to its
// end, all stay. The font set is as it was again when this goes.
class CSubrPruning {
public:
    CSubrPruning(CFF::CCFF& cff, CFF::CDictionary& top);
    ~CSubrPruning();
    CSubrPruning(CSubrPruning const&) = delete;
    CSubrPruning& operator=(CSubrPruning const&) = delete;

private:
    struct SState;
    std::unique_ptr<SState> m_pState;
};

} // namespace PDF
