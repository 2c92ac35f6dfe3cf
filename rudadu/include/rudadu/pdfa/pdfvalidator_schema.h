// Dictionary schemas of the PDF/A validator: constant tables, one per dictionary kind,
// saying which keys a dictionary may hold, of which kinds their values must be, which are
// required, inherited, direct or indirect, which values are fixed and which keys need a
// newer PDF version. CValidator::ValidateDictionary applies a table to a dictionary and
// reports every violation; AreEqual compares two object graphs structurally.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <cstdint>

namespace PDF {

// The flag bits of a table entry.
constexpr std::uint32_t eValBool = 0x00000001;         // a Boolean is allowed
constexpr std::uint32_t eValInt = 0x00000002;          // an integer (with a value text: the required one)
constexpr std::uint32_t eValNum = 0x00000004;          // a number, limits checked strictly
constexpr std::uint32_t eValLNum = 0x00000008;         // a number, limits checked leniently
constexpr std::uint32_t eValString = 0x00000010;       // a string
constexpr std::uint32_t eValName = 0x00000020;         // a name (with a value text: the required one)
constexpr std::uint32_t eValDict = 0x00000040;         // a dictionary
constexpr std::uint32_t eValArray = 0x00000080;        // an array, elements unchecked
constexpr std::uint32_t eValBoolArray = 0x00000100;    // an array of Booleans
constexpr std::uint32_t eValIntArray = 0x00000200;     // an array of integers
constexpr std::uint32_t eValNumArray = 0x00000400;     // an array of numbers, strict
constexpr std::uint32_t eValLNumArray = 0x00000800;    // an array of numbers, lenient
constexpr std::uint32_t eValStringArray = 0x00001000;  // an array of strings
constexpr std::uint32_t eValNameArray = 0x00002000;    // an array of names
constexpr std::uint32_t eValStream = 0x00004000;       // a stream
constexpr std::uint32_t eValDirect = 0x00008000;       // the value must be direct
constexpr std::uint32_t eValIndirect = 0x00010000;     // the value must be indirect
constexpr std::uint32_t eValNotRecommended = 0x00040000; // present but not recommended
constexpr std::uint32_t eValInheritable = 0x00080000;  // looked up along "Parent" when missing
constexpr std::uint32_t eValRequired = 0x00100000;     // required

constexpr std::uint32_t eValAnyArray = 0x00003F80;
constexpr std::uint32_t eValTypedArray = 0x00003F00;

// One key rule. The minimum version is 0xMm00 for PDF M.m, 0 for none, compared as a
// signed 16-bit value. The value text is the required name (name keys), the required
// integer (integer keys that allow no name) or the least element count (array keys).
struct TPDFValidationEntry {
    char const* m_szKey;
    std::uint32_t m_nFlags;
    std::uint32_t m_nMinVersion;
    char const* m_szValue;
};

struct TPDFValidationDictionary {
    TPDFValidationEntry const* m_pEntries;
    std::int32_t m_nCount;
};

// Structural equality of two objects. Indirect objects of equal numbers are equal; other
// pairs are compared by value, streams also by their decoded data, dictionaries without
// "Filter", "Length" and "DecodeParms". A pair of indirect objects found equal is not
// compared again within one call, a cycle compares unequal, and beyond c_nMaxEqualDepth
// nested levels objects compare unequal.
bool AreEqual(CObjectPtr const& a, CObjectPtr const& b);
constexpr int c_nMaxEqualDepth = 256;

// Whether any byte of the string is zero.
bool ContainsNullByte(CString const& s);

// The tables (tools/gen_pdfvalidator_schema.py writes this block).
// BEGIN GENERATED TABLES
extern TPDFValidationDictionary const g_ptdata;
extern TPDFValidationDictionary const g_measure_geo;
extern TPDFValidationDictionary const g_numfmt;
extern TPDFValidationDictionary const g_measure_rl;
extern TPDFValidationDictionary const g_viewport;
extern TPDFValidationDictionary const g_outputintent;
extern TPDFValidationDictionary const g_acroform;
extern TPDFValidationDictionary const g_formfield;
extern TPDFValidationDictionary const g_numbertree;
extern TPDFValidationDictionary const g_nametree;
extern TPDFValidationDictionary const g_objref;
extern TPDFValidationDictionary const g_mcr;
extern TPDFValidationDictionary const g_markinfo;
extern TPDFValidationDictionary const g_structelem;
extern TPDFValidationDictionary const g_structelem_attrs;
extern TPDFValidationDictionary const g_structtreeroot;
extern TPDFValidationDictionary const g_collection_sort;
extern TPDFValidationDictionary const g_collection_field;
extern TPDFValidationDictionary const g_collection_schema;
extern TPDFValidationDictionary const g_collection;
extern TPDFValidationDictionary const g_occonfig;
extern TPDFValidationDictionary const g_ocg;
extern TPDFValidationDictionary const g_ocproperties;
extern TPDFValidationDictionary const g_info;
extern TPDFValidationDictionary const g_catalog;
extern TPDFValidationDictionary const g_action;
extern TPDFValidationDictionary const g_annotation;
extern TPDFValidationDictionary const g_outlineitem;
extern TPDFValidationDictionary const g_outlines;
extern TPDFValidationDictionary const g_embeddedfile;
extern TPDFValidationDictionary const g_filespec;
extern TPDFValidationDictionary const g_pages_root;
extern TPDFValidationDictionary const g_pages;
extern TPDFValidationDictionary const g_page;
extern TPDFValidationDictionary const g_cidsysteminfo;
extern TPDFValidationDictionary const g_cmap;
extern TPDFValidationDictionary const g_fontfile3;
extern TPDFValidationDictionary const g_fontfile2_cid;
extern TPDFValidationDictionary const g_fontfile2;
extern TPDFValidationDictionary const g_fontfile;
extern TPDFValidationDictionary const g_difference_encoding;
extern TPDFValidationDictionary const g_font_type1;
extern TPDFValidationDictionary const g_font_standard;
extern TPDFValidationDictionary const g_font_TrueType;
extern TPDFValidationDictionary const g_font_type3;
extern TPDFValidationDictionary const g_font_type0;
extern TPDFValidationDictionary const g_font_cidtype0;
extern TPDFValidationDictionary const g_font_cidtype2;
extern TPDFValidationDictionary const g_fontdescriptor;
extern TPDFValidationDictionary const g_fontdescriptor_symbolic;
extern TPDFValidationDictionary const g_fontdescriptor_type3;
extern TPDFValidationDictionary const g_fontdescriptor_cid;
extern TPDFValidationDictionary const g_function_type4;
extern TPDFValidationDictionary const g_function_type3;
extern TPDFValidationDictionary const g_function_type2;
extern TPDFValidationDictionary const g_function_type0;
extern TPDFValidationDictionary const g_function_common;
extern TPDFValidationDictionary const g_shading_type6n7;
extern TPDFValidationDictionary const g_shading_type5;
extern TPDFValidationDictionary const g_shading_type4;
extern TPDFValidationDictionary const g_shading_type3;
extern TPDFValidationDictionary const g_shading_type2;
extern TPDFValidationDictionary const g_shading_type1;
extern TPDFValidationDictionary const g_shading_common;
extern TPDFValidationDictionary const g_pattern_shading;
extern TPDFValidationDictionary const g_pattern_tiling;
extern TPDFValidationDictionary const g_group_attr;
extern TPDFValidationDictionary const g_xobject_form;
extern TPDFValidationDictionary const g_xobject_thumbnail;
extern TPDFValidationDictionary const g_xobject_image;
extern TPDFValidationDictionary const g_smask_dict;
extern TPDFValidationDictionary const g_image_mask;
extern TPDFValidationDictionary const g_extgstate;
extern TPDFValidationDictionary const g_metadata;
extern TPDFValidationDictionary const g_stream;
// END GENERATED TABLES

} // namespace PDF
