// Electronic invoices: the hybrid invoice kinds (ZUGFeRD 1.0, 2.0 and 2.1, Factur-X 1.0
// and XRechnung, all Cross Industry Invoice files) with what depends on the kind (file
// name, relationship, XMP schema, conformance level, version, description), and the
// detection of the kinds an invoice XML allows from its guideline identifier.
//
// A TInvoice (pdfdoc.h) is a set: one bit names one kind, several a choice. The
// document attaches an invoice with CDocument::SetInvoiceXml.
#pragma once

#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvstring.h>

namespace RUV {
class IErrorContext;
}

namespace XMP {
class CSchemaDescriptionPool;
}

namespace PDF {

class CEmbeddedFile;
class CXMPEnvironment;

// The kinds, one bit each.
enum : TInvoice {
    eInvoiceZf1Basic = 0x1,
    eInvoiceZf1Comfort = 0x2,
    eInvoiceZf1Extended = 0x4,
    eInvoiceZf20Minimum = 0x8,
    eInvoiceZf20BasicWL = 0x10,
    eInvoiceZf20Basic = 0x20,
    eInvoiceZf20EN16931 = 0x40,
    eInvoiceZf20Extended = 0x80,
    eInvoiceFx1Minimum = 0x100,
    eInvoiceFx1BasicWL = 0x200,
    eInvoiceFx1Basic = 0x400,
    eInvoiceFx1EN16931 = 0x800,
    eInvoiceFx1Extended = 0x1000,
    eInvoiceZf21Minimum = 0x2000,
    eInvoiceZf21BasicWL = 0x4000,
    eInvoiceZf21Basic = 0x8000,
    eInvoiceZf21EN16931 = 0x10000,
    eInvoiceZf21Extended = 0x20000,
    eInvoiceXRechnung = 0x40000,
};
// The groups by standard.
constexpr TInvoice c_invoiceZf1 = 0x7;
constexpr TInvoice c_invoiceZf20 = 0xf8;
constexpr TInvoice c_invoiceFx1 = 0x1f00;
constexpr TInvoice c_invoiceZf21 = 0x3e000;
// Factur-X 1.0, ZUGFeRD 2.1 and XRechnung share one XMP schema.
constexpr TInvoice c_invoiceFxSchema = 0x7ff00;
constexpr TInvoice c_invoiceAll = 0x7ffff;

// XMP schema namespaces of the invoice description.
extern char const szZf1p0XmpSchema[];
extern char const szZf2p0XmpSchema[];
extern char const szFx1p0XmpSchema[];
// XML namespaces of the invoice files.
extern char const szZf1p0RsmNs[];
extern char const szFx1p0RsmNs[];
extern char const szFx1p0RamNs[];

// The short code ("zf1bas", "fx1en", "zf2en", "zf", "fx", ...) as a set; 0 for any
// other text (the comparison is exact).
TInvoice ParseInvoiceType(char const* szCode);
// One kind out of a set (Factur-X wins over ZUGFeRD, ZUGFeRD 2.1 over 1.0 and 2.0), or 0.
TInvoice disambiguateInvoiceType(TInvoice eInvoice);
// Values of the first group present in the set; null when none is.
char const* getInvoiceFilename(TInvoice eInvoice);
char const* getInvoiceXmpSchemaString(TInvoice eInvoice);
char const* getInvoiceXmpPrefix(TInvoice eInvoice);
char const* getInvoiceDescription(TInvoice eInvoice);
XMP::CSchemaDescriptionPool* getInvoiceXmpSchemaDescription(TInvoice eInvoice, CXMPEnvironment* pEnvironment);
// Values of exactly one kind; null for anything else.
char const* getInvoiceAFRelationship(TInvoice eInvoice);
char const* getInvoiceLevelString(TInvoice eInvoice);
// The XMP Version text of a kind; for XRechnung "major.minor" of the guideline
// identifier (empty when it has none).
RUV::CBasicString<unsigned short> getInvoiceVersion(TInvoice eInvoice, unsigned short const* szGuideline);
// The kinds the invoice XML in the file's stream allows, 0 when it is none; the
// guideline identifier goes into the string. Parse reports go to the context.
TInvoice getInvoiceType(CEmbeddedFile* pFile, CXMPEnvironment* pEnvironment, RUV::IErrorContext* pErrorContext,
                        RUV::CBasicString<unsigned short>& guideline);

} // namespace PDF
