// Document information between a PDF document and the format-neutral model, as a flat
// list of key and text pairs: the extractor reads every entry of the Info dictionary (as
// text; a value that is no string gives an empty text), the generator writes entries into
// it. Over no metadata (a page's) the extractor is empty and the generator refuses every
// entry. XMP is not read or written here.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <libdoc/doccontent.h>

#include <cstdint>

namespace RUV {
class IErrorContext;
}

namespace PDF {
class CMetadata;
}

namespace PDFDOC {

class CMetadataExtractor : public RUV::CObject, public DOC::IExtractor<DOC::CMetadataEntry> {
public:
    // pMetadata may be null; the context is not kept.
    CMetadataExtractor(PDF::CMetadata* pMetadata, RUV::IErrorContext* pContext);
    ~CMetadataExtractor() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    void OnReset() override;
    // The next Info entry as text (type 1), or type 0 at the end.
    DOC::CTempMetadataEntry OnGetNext() override;

    RUV::CObjectPtr<PDF::CMetadata> m_pMetadata;
    int32_t m_nPosition = 0;
};

class CMetadataGenerator : public RUV::CObject, public DOC::IGenerator<DOC::CMetadataEntry> {
public:
    explicit CMetadataGenerator(PDF::CMetadata* pMetadata);
    ~CMetadataGenerator() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    // Sets the Info entry (replacing one of the same key). Throws RUV::CError 0x8030FFFF
    // after logging without metadata or for an entry of another type than text.
    void OnAppend(DOC::CTempMetadataEntry entry) override;

    RUV::CObjectPtr<PDF::CMetadata> m_pMetadata;
};

} // namespace PDFDOC
