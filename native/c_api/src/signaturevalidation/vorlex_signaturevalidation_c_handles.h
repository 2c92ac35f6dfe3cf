// The handle classes of the signature-validation families: the validator with its two
// constraint-handler lists, the results of one validation, signature contents,
// certificates and chains, constraint results, custom trust lists, and the profile with
// its options and trust constraints. Every handle except the validator and the results
// shares the engine object it stands for, so two handles over one engine object are
// equal and hash alike.
#pragma once

#include "frame/capi.h"
#include <libsign/validation/signaturevalidation.h>
#include "vorlex_signaturevalidation_c.h"

#include <libsig/session/sigcertstore.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>

#include <memory>
#include <vector>

// A declaration is enough because the class below that holds a field handle only names the type as
// a pointer and template argument. Its constructor and destructor are only declared here, so the
// code that handles the field object can be compiled where the type is complete.
struct TVorlexPdf_SignedSignatureField;

namespace SIGVAL {

// One entry of a validator's 8-bit or UTF-16 handler list.
struct TValidator_ConstraintHandlerA {
    // A plain pointer with no ownership: destroying or copying an entry neither frees nor
    // duplicates what it points to, so the context has to outlive the entry.
    void* pContext;
    TVorlexSignatureValidation_Validator_ConstraintHandlerA pFunction;
};

// Kept as a separate type because the callback type differs; an entry of one list cannot be stored
// in the other.
struct TValidator_ConstraintHandlerW {
    void* pContext;
    TVorlexSignatureValidation_Validator_ConstraintHandlerW pFunction;
};

} // namespace SIGVAL

// ---------------------------------------------------------------------------
// Validator and results

struct TVorlexSignatureValidation_Validator : public CApiObject {
    TVorlexSignatureValidation_Validator() = default;
    ~TVorlexSignatureValidation_Validator() override;

    using CApiObject::OnEquals;
    // Empties both lists; the validator stays valid.
    bool DoClose() override;
    // Identity hash, matching the identity comparison in OnEquals: two validators with the same
    // handlers still count as different.
    int32_t GetHashCode() override { return HashAddress(this); }
    // Double dispatch: the static type of this selects the OnEquals overload, which then runs on
    // the other object. The body has to be repeated in each handle class, since in the base this
    // would be a plain CApiObject pointer. IsValidHandle comes first, so the virtual call is made
    // only on a handle it accepted.
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    // Declaring this one overload would hide the other OnEquals overloads of the base by name; the
    // using declaration above keeps them visible.
    bool OnEquals(TVorlexSignatureValidation_Validator* pOther) override { return pOther == this; }

protected:
    // Validity does not depend on the lists, so an empty or closed validator still passes this
    // check.
    bool OnIsValid() const override { return true; }

public:
    // The order of registration is kept within each vector only. If an 8-bit handler is added
    // between two UTF-16 ones, nothing here records that it came second.
    std::vector<SIGVAL::TValidator_ConstraintHandlerA> m_handlersA;
    std::vector<SIGVAL::TValidator_ConstraintHandlerW> m_handlersW;
};

// A child of the validated document. Closing it releases the engine results (the count
// becomes 0) and keeps the field handles until it goes.
struct TVorlexSignatureValidation_ValidationResults : public CApiObject {
    // The document is passed to the base as the parent object; the handle keeps no document
    // pointer of its own.
    explicit TVorlexSignatureValidation_ValidationResults(RUV::CAPIObject* pDocument) : CApiObject(pDocument) {}
    ~TVorlexSignatureValidation_ValidationResults() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSignatureValidation_ValidationResults* pOther) override { return pOther == this; }

protected:
    // Stays true after closing, so callers cannot use validity to tell whether results are still
    // held; the size of m_results tells that.
    bool OnIsValid() const override { return true; }

public:
    // The validated TVorlexPdf_SignedSignatureField handles, in the order handed to the
    // engine, one reference each.
    RUV::CIObjectArray m_fields;
    // The engine's order: the last field of the array first.
    std::vector<SIGVAL::TValidationResultPtr> m_results;
};

// A child of the validated document.
struct TVorlexSignatureValidation_ValidationResult : public CApiObject {
    // The result is taken by value as a shared object. A null result gives a handle that is
    // invalid from the start, because OnIsValid looks at m_pResult alone.
    TVorlexSignatureValidation_ValidationResult(RUV::CAPIObject* pDocument, TVorlexPdf_SignedSignatureField* pField,
                                                SIGVAL::TValidationResultPtr pResult);
    ~TVorlexSignatureValidation_ValidationResult() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    // Hashes the address of the engine result and not of the handle, to agree with OnEquals. The
    // value follows m_pResult, so a handle used as a hash key must not have that pointer changed
    // meanwhile.
    int32_t GetHashCode() override { return HashAddress(m_pResult.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSignatureValidation_ValidationResult* pOther) override
    {
        // Only the engine result is compared; m_pField and the parent document take no part.
        return pOther->m_pResult == m_pResult;
    }

protected:
    // Resetting m_pResult is what makes the handle invalid. Methods that dereference the pointer
    // therefore need this check first.
    bool OnIsValid() const override { return m_pResult != nullptr; }

public:
    // Holds the field handle next to its result, so the field can be reached from the result
    // without searching the results object.
    RUV::CObjectPtr<TVorlexPdf_SignedSignatureField> m_pField;
    SIGVAL::TValidationResultPtr m_pResult;
};

struct TVorlexSignatureValidation_ConstraintResult : public CApiObject {
    // No parent is passed to the base here, unlike the handle of a whole validation result.
    explicit TVorlexSignatureValidation_ConstraintResult(SIGVAL::TConstraintResultPtr pResult)
        : m_pResult(std::move(pResult))
    {
    }
    ~TVorlexSignatureValidation_ConstraintResult() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(m_pResult.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSignatureValidation_ConstraintResult* pOther) override
    {
        // Compares engine objects by address: two separate results with the same indication and
        // text are unequal.
        return pOther->m_pResult == m_pResult;
    }

protected:
    bool OnIsValid() const override { return m_pResult != nullptr; }

public:
    SIGVAL::TConstraintResultPtr m_pResult;
};

// ---------------------------------------------------------------------------
// Signature contents

struct TVorlexSignatureValidation_SignatureContent : public CApiObject {
    // Accepts the base content type, so the choice of the matching derived handle class rests with
    // the code that creates the handle.
    explicit TVorlexSignatureValidation_SignatureContent(std::shared_ptr<SIGVAL::CSignatureContent> pContent)
        : m_pContent(std::move(pContent))
    {
    }
    ~TVorlexSignatureValidation_SignatureContent() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(m_pContent.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    // Serves the derived content handles too: Equals runs in this class, so its this pointer
    // selects this overload whatever the concrete kind. GetType is not consulted; a CMS handle and
    // a time-stamp handle differ simply because they hold different objects.
    bool OnEquals(TVorlexSignatureValidation_SignatureContent* pOther) override
    {
        return pOther->m_pContent == m_pContent;
    }
    // Answered by the handle class and not by the engine object, so it needs no content and works
    // on a closed handle as well.
    virtual TVorlexSignatureValidation_SignatureContentType GetType() = 0;

protected:
    bool OnIsValid() const override { return m_pContent != nullptr; }

public:
    std::shared_ptr<SIGVAL::CSignatureContent> m_pContent;
};

// Inherits the base constructor and so takes any content; it offers no typed accessor because
// nothing is known about the concrete class.
struct TVorlexSignatureValidation_UnsupportedSignatureContent : public TVorlexSignatureValidation_SignatureContent {
    using TVorlexSignatureValidation_SignatureContent::TVorlexSignatureValidation_SignatureContent;
    TVorlexSignatureValidation_SignatureContentType GetType() override
    {
        return eVorlexSignatureValidation_SignatureContentType_Unsupported;
    }
};

struct TVorlexSignatureValidation_CmsSignatureContent : public TVorlexSignatureValidation_SignatureContent {
    // The narrower parameter type is what makes the cast in GetCms correct. Converting to the base
    // pointer keeps shared ownership of the same object. As m_pContent is public, later code must
    // not replace it with content of another kind.
    explicit TVorlexSignatureValidation_CmsSignatureContent(std::shared_ptr<SIGVAL::CmsSignatureContent> pContent)
        : TVorlexSignatureValidation_SignatureContent(std::move(pContent))
    {
    }
    TVorlexSignatureValidation_SignatureContentType GetType() override
    {
        return eVorlexSignatureValidation_SignatureContentType_Cms;
    }
    // Valid handles only: the constructor took a CMS content.
    SIGVAL::CmsSignatureContent& GetCms() const noexcept
    {
        return static_cast<SIGVAL::CmsSignatureContent&>(*m_pContent);
    }
};

struct TVorlexSignatureValidation_TimeStampContent : public TVorlexSignatureValidation_SignatureContent {
    // Plays the same part for GetTimeStamp: only time-stamp content can enter here, so the
    // unchecked downcast there holds.
    explicit TVorlexSignatureValidation_TimeStampContent(std::shared_ptr<SIGVAL::CTimeStampContent> pContent)
        : TVorlexSignatureValidation_SignatureContent(std::move(pContent))
    {
    }
    TVorlexSignatureValidation_SignatureContentType GetType() override
    {
        return eVorlexSignatureValidation_SignatureContentType_TimeStamp;
    }
    // Dereferences m_pContent without a test, so the handle must be valid. The reference does not
    // extend the lifetime of the content; it must not be used after the last owner has gone.
    SIGVAL::CTimeStampContent& GetTimeStamp() const noexcept
    {
        return static_cast<SIGVAL::CTimeStampContent&>(*m_pContent);
    }
};

// ---------------------------------------------------------------------------
// Certificates and chains

struct TVorlexSignatureValidation_Certificate : public CApiObject {
    // A null pointer is accepted and yields an invalid handle; creators that need a usable handle
    // have to check before wrapping.
    explicit TVorlexSignatureValidation_Certificate(std::shared_ptr<SIGVAL::CCertificate> pCertificate)
        : m_pCertificate(std::move(pCertificate))
    {
    }
    ~TVorlexSignatureValidation_Certificate() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(m_pCertificate.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSignatureValidation_Certificate* pOther) override
    {
        // Identity of the engine object, not of the certificate data: the same certificate loaded
        // into two CCertificate objects gives two unequal handles.
        return pOther->m_pCertificate == m_pCertificate;
    }

protected:
    bool OnIsValid() const override { return m_pCertificate != nullptr; }

public:
    std::shared_ptr<SIGVAL::CCertificate> m_pCertificate;
};

struct TVorlexSignatureValidation_CertificateChain : public CApiObject {
    explicit TVorlexSignatureValidation_CertificateChain(std::shared_ptr<SIGVAL::CCertificateChain> pChain)
        : m_pChain(std::move(pChain))
    {
    }
    ~TVorlexSignatureValidation_CertificateChain() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(m_pChain.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    // Compares the chain objects, not their members, so two chains built from the same
    // certificates are unequal.
    bool OnEquals(TVorlexSignatureValidation_CertificateChain* pOther) override { return pOther->m_pChain == m_pChain; }

protected:
    bool OnIsValid() const override { return m_pChain != nullptr; }

public:
    std::shared_ptr<SIGVAL::CCertificateChain> m_pChain;
};

// ---------------------------------------------------------------------------
// Custom trust lists and profiles

struct TVorlexSignatureValidation_CustomTrustList : public CApiObject {
    // Takes a raw pointer and keeps it in a CObjectPtr, since the list is an object of the
    // signature library and not held by shared_ptr like the other engine objects here.
    explicit TVorlexSignatureValidation_CustomTrustList(SIG::CCertificateList* pList) : m_pList(pList) {}
    ~TVorlexSignatureValidation_CustomTrustList() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(m_pList.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSignatureValidation_CustomTrustList* pOther) override
    {
        return pOther->m_pList.get() == m_pList.get();
    }

protected:
    // Asks RUV::IsObjectAddress about the stored pointer, where the other handles test for null.
    bool OnIsValid() const override { return RUV::IsObjectAddress(m_pList.get()); }

public:
    RUV::CObjectPtr<SIG::CCertificateList> m_pList;
};

struct TVorlexSignatureValidationProfiles_ValidationOptions : public CApiObject {
    explicit TVorlexSignatureValidationProfiles_ValidationOptions(std::shared_ptr<SIGVAL::CValidationOptions> pOptions)
        : m_pOptions(std::move(pOptions))
    {
    }
    ~TVorlexSignatureValidationProfiles_ValidationOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    // CRC-32 of time source, certificate sources and revocation information sources.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    // Compares by option values, in line with the hash over values: two handles can be equal
    // although they hold different CValidationOptions objects.
    bool OnEquals(TVorlexSignatureValidationProfiles_ValidationOptions* pOther) override;

    // Static and working on the engine object, so a hash can be computed without creating a
    // handle. A value that enters this hash must also be compared by Same; otherwise two equal
    // option sets could hash differently.
    static int32_t HashOf(SIGVAL::CValidationOptions const& options);
    // Decides equality; matching hashes alone are not enough, since different options can share a
    // 32-bit CRC.
    static bool Same(SIGVAL::CValidationOptions const& a, SIGVAL::CValidationOptions const& b) noexcept;

protected:
    bool OnIsValid() const override { return m_pOptions != nullptr; }

public:
    // Shared with other owners of the same options. A change made through one of them shows in
    // all, and with it the value-based hash changes, so avoid modifying options while a handle
    // serves as a hash key.
    std::shared_ptr<SIGVAL::CValidationOptions> m_pOptions;
};

struct TVorlexSignatureValidationProfiles_TrustConstraints : public CApiObject {
    explicit TVorlexSignatureValidationProfiles_TrustConstraints(
        std::shared_ptr<SIGVAL::CTrustConstraints> pConstraints)
        : m_pConstraints(std::move(pConstraints))
    {
    }
    ~TVorlexSignatureValidationProfiles_TrustConstraints() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    // CRC-32 of trust sources and revocation check policy.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    // Value comparison as for the options, and not the address comparison used by the certificate
    // handles.
    bool OnEquals(TVorlexSignatureValidationProfiles_TrustConstraints* pOther) override;

    // Bound to Same by the same rule: constraints that compare equal must produce equal hashes, so
    // extend both together.
    static int32_t HashOf(SIGVAL::CTrustConstraints const& constraints);
    static bool Same(SIGVAL::CTrustConstraints const& a, SIGVAL::CTrustConstraints const& b) noexcept;

protected:
    bool OnIsValid() const override { return m_pConstraints != nullptr; }

public:
    std::shared_ptr<SIGVAL::CTrustConstraints> m_pConstraints;
};

// Equal to another profile when the options and both trust constraints are equal; the
// custom trust list and the profile type take no part.
struct TVorlexSignatureValidationProfiles_Profile : public CApiObject {
    explicit TVorlexSignatureValidationProfiles_Profile(std::shared_ptr<SIGVAL::CProfile> pProfile)
        : m_pProfile(std::move(pProfile))
    {
    }
    ~TVorlexSignatureValidationProfiles_Profile() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    // CRC-32 of the hash codes of the options, the signing-certificate and the
    // time-stamp constraints.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    // Has to cover at least what GetHashCode covers. A CRC depends on the order of its input, so
    // the signing-certificate and time-stamp constraints are distinct positions: swapping two
    // different ones gives a different profile.
    bool OnEquals(TVorlexSignatureValidationProfiles_Profile* pOther) override;
    // Pure virtual, so only a concrete profile class can be created; a new kind of profile needs
    // its own subclass and its own enum value.
    virtual TVorlexSignatureValidationProfiles_ProfileType GetType() = 0;

protected:
    bool OnIsValid() const override { return m_pProfile != nullptr; }

public:
    std::shared_ptr<SIGVAL::CProfile> m_pProfile;
};

struct TVorlexSignatureValidationProfiles_Default : public TVorlexSignatureValidationProfiles_Profile {
    // Takes no argument, yet the base has no default constructor, so the definition must supply
    // the CProfile itself. Without a non-null one the handle would be invalid.
    TVorlexSignatureValidationProfiles_Default();
    TVorlexSignatureValidationProfiles_ProfileType GetType() override
    {
        return eVorlexSignatureValidationProfiles_ProfileType_Default;
    }
};
