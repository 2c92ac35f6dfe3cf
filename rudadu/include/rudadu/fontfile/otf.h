// OpenType fonts with CFF outlines ('OTTO'): the sfnt table model with members for the
// 'CFF ' and 'VORG' tables. Both stay raw data: the font layer reads the CFF bytes with
// the CFF reader and puts newly written CFF data into the member before writing.
#pragma once

#include <rudadu/fontfile/ttf.h>

namespace OTF {

// The 'CFF ' table: its raw bytes are the CFF font set.
class COTF_CFF : public TTF::CTable {};

class COTF_VORG : public TTF::CTable {};

class COTF : public TTF::CTTF {
public:
    // Version and default version 'OTTO'; 'CFF ' is registered, 'VORG' is not.
    COTF();
    ~COTF() override;

    TTF::CTable m_table1;
    COTF_CFF m_cff;
    TTF::CTable m_table2;
    TTF::CTable m_table3;
    COTF_VORG m_vorg;
};

} // namespace OTF
