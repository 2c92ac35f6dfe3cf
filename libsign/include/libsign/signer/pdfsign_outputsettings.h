// What the caller decides about a signed output besides its signature: the encryption of a
// full copy and the metadata values written into it. The C API's encryption and metadata
// settings handles are these; the signer sees nothing else of the API.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace PDF {
class CDocument;
class CMetadata;
class CTextString;
} // namespace PDF

namespace PDFSIGN {

class IOutputEncryption : public virtual RUV::IObject {
public:
    // The settings for writing pDocument: checks them, may raise the document's version,
    // and fills the passwords, the permissions and the crypt filter name; PDF/A output is
    // refused unless bAllowPdfA. False with the thread's last error set.
    virtual bool Apply(PDF::CDocument* pDocument, bool bAllowPdfA, PDF::CTextString& userPassword,
                       PDF::CTextString& ownerPassword, int32_t& nPermissions, int32_t& nKeyLength,
                       char const*& szCryptFilter) = 0;
    // The passwords asked for, the empty text when none (never null), and the permissions.
    virtual unsigned short const* GetUserPassword() const = 0;
    virtual unsigned short const* GetOwnerPassword() const = 0;
    virtual int32_t GetPermissions() const = 0;

protected:
    ~IOutputEncryption() = default;
};

class IOutputMetadata : public virtual RUV::IObject {
public:
    // Writes the values set into the metadata; unset ones leave its entries as they are.
    virtual void Apply(RUV::CObjectPtr<PDF::CMetadata> const& pMetadata) const = 0;
    // The values of the appearance texts' document variables, null when unset.
    virtual unsigned short const* GetAuthor() const = 0;
    virtual unsigned short const* GetTitle() const = 0;
    virtual unsigned short const* GetSubject() const = 0;

protected:
    ~IOutputMetadata() = default;
};

} // namespace PDFSIGN
