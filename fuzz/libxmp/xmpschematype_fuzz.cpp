// Reads arbitrary text as a value-type text ("seq Text", "closed choice of Integer"):
// reading is deterministic (equal texts give one interned object), and a description
// written as an extension schema reads back with the type its printed form denotes.
#include <libxmp/xmpschema.h>
#include <libxmp/xmpschemaext.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvobject.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 4096)
        return 0;
    // The bytes as UTF-16 units (pairs), so that every unit value is reachable.
    std::vector<unsigned short> text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned short const unit = static_cast<unsigned short>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    text.push_back(0);

    RUV::CObjectPtr<XML::CUriPool> pUris(new XML::CUriPool());
    static unsigned short const szNamespace[] = {'u', 'r', 'n', ':', 'f', '#', 0};
    static unsigned short const szName[] = {'p', 0};
    auto* pSchema = new XMP::CSchemaDescription(szName, pUris->UriFromString(szNamespace), szName, false);
    RUV::CObjectPtr<XMP::CSchemaDescription> pHold(pSchema);
    XMP::CAdHocType* pType = pSchema->CreateAdHocType(text.data());
    if (!pType)
        std::abort();
    if (pSchema->CreateAdHocType(text.data()) != pType)
        std::abort();
    XMP::TSchemaString full;
    pType->GetFullName(full);
    XMP::TSchemaString expected;
    pSchema->CreateAdHocType(full)->GetFullName(expected);
    pSchema->CreateProperty(szName, pType, XMP::IPropertyDescription::eExternal, text.data(), XMP::eFalse, nullptr,
                            nullptr, true);

    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pPool(new XMP::CSchemaDescriptionPool(pUris, false));
    pPool->AddDescription(pSchema->GetNamespaceUri(), pSchema);
    RUV::CObjectPtr<XMP::CMeta> pMeta(new XMP::CMeta(nullptr, pUris, nullptr));
    {
        XMP::CSchemaXMPGenerator generator;
        generator.GenerateXMP(pPool->GetCurrentSchemaMap(), pMeta);
    }
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pBack(new XMP::CSchemaDescriptionPool(pUris, false));
    XMP::CSchemaParser parser;
    parser.ExtractSchemas(*pMeta, pBack);
    XMP::CSchemaDescription* pRead = pBack->GetCurrentSchemaMap().GetEntry(pSchema->GetNamespaceUri());
    if (!pRead || !pRead->FindProperty(szName))
        std::abort();
    XMP::TSchemaString again;
    pRead->FindProperty(szName)->GetValueType()->GetFullName(again);
    if (!(again == expected))
        std::abort();
    return 0;
}
