// The built-in XMP schema sets.
//
// Each factory builds a new pool (reference count 0; the caller takes the first
// reference) and fills it with the schema descriptions of one standard or edition.
// Namespaces are interned in the URI pool given first, also when a parent pool is
// given; with a parent, pass the parent's own URI pool so that the namespaces of all
// layers compare by identity. The XMP sets register every type they use; the other
// sets refer to Text, Integer and the like, which resolve only through a pool chain
// that reaches an XMP set.
#pragma once

#include <libxmp/xmpschema.h>

namespace XMP {

// Adobe XMP, January 2004 edition: dc, xmp, xmpRights, xmpMM, xmpBJ, xmpTPg, pdf,
// photoshop, exif, tiff (182 properties).
CSchemaDescriptionPool* CreateSchemas_XMP_2004_01(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent);
// Adobe XMP, June 2005 edition: the 2004 schemas with xmpDM, crs and aux (287 properties).
CSchemaDescriptionPool* CreateSchemas_XMP_2005_06(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent);
// PDF/A identification and extension schemas (PDF/A-1 also adds xmpMM:InstanceID).
CSchemaDescriptionPool* CreateSchemas_PDFA_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                             bool bOverrideParent);
CSchemaDescriptionPool* CreateSchemas_PDFA_2(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                             bool bOverrideParent);
CSchemaDescriptionPool* CreateSchemas_PDFA_3(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                             bool bOverrideParent);
// Invoice extension schemas.
CSchemaDescriptionPool* CreateSchemas_ZUGFeRD_RC(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                 bool bOverrideParent);
CSchemaDescriptionPool* CreateSchemas_ZUGFeRD_1p0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent);
CSchemaDescriptionPool* CreateSchemas_ZUGFeRD_2p0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent);
CSchemaDescriptionPool* CreateSchemas_FacturX_1p0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent);
// Barcodes recognised on scanned pages.
CSchemaDescriptionPool* CreateSchemas_OCR_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                            bool bOverrideParent);
// PDF/UA identification.
CSchemaDescriptionPool* CreateSchemas_PDFUA_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                              bool bOverrideParent);
// Key-value control data of the document producer.
CSchemaDescriptionPool* CreateSchemas_PRN_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                            bool bOverrideParent);

// The system's own namespaces, the same wherever these schemas are written or read.
extern char const szSchemaOCR[];           // ocr: OCR results
extern char const szFSchemaBarcode[];      // bc: fields of the Barcode structure
extern char const szFSchemaPosition[];     // stPos: fields of the Position structure
extern char const szSchemaProducer[];      // prn: producer control data
extern char const szFSchemaControlData[];  // cd: fields of the Control structure

} // namespace XMP
