// The split-and-merge document opened over an input file. Only what the creator needs
// of it lives here: its type, by which FinalizeDocument leaves its fonts alone (an input
// document finishes no fonts of its own). The split-and-merge layer adds the rest.
#pragma once

#include <rudadu/creator/pdfcreator.h>

namespace PDF {

class CSplMrgInputDocument : public CCreator {
public:
    explicit CSplMrgInputDocument(RUV::IErrorContext* pErrorContext);
    ~CSplMrgInputDocument() override;
};

} // namespace PDF
