// Completing, signing and encoding the prepared CMS of a signature, with its optional
// signature time-stamp, and reserving and fetching document time-stamps.
#include <libsig/provider/sigprovider.h>
#include <libsig/tsp/sigtsp.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvdate.h>

#include <utility>

namespace SIG::BuiltIn {

namespace {

// kErrArgument reports unusable parameters or settings of the caller, kErrData a CMS tree without
// the parts that Sign has to fill.
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrData = 0x80300110u;

// The error is created with new and handed to the setter's Set by the functions below.
RUV::IError* Error(TPDFErrorCode code, char const* szText)
{
    return new RUV::CError(code, "error", {szText});
}

// Whether element 0 of a node (an algorithm or attribute type) is the OID of these arcs,
// compared arc by arc: a node writes its dotted text out anew for every text comparison.
template <size_t N>
bool HasOID(CDataValue const* pIdentifier, int const (&arcs)[N])
{
    // The identifier is the first element of the node, so an empty node or a value without
    // elements matches nothing.
    if (!RUV::IsObjectAddress(pIdentifier) || pIdentifier->GetCount() < 1)
        return false;
    CObjectIdentifier const* const pOID = dynamic_cast<CObjectIdentifier const*>(pIdentifier->GetAt(0));
    // The arc counts are compared before the arcs. This keeps the loop within both arrays and
    // stops a shorter OID from matching as a prefix: 1.2.840.113549.1.9 has six arcs and fails
    // against the seven of signing-time.
    if (!pOID || pOID->GetArcCount() != static_cast<int>(N))
        return false;
    for (size_t i = 0; i < N; ++i) {
        if (pOID->GetArcs()[i] != arcs[i])
            return false;
    }
    return true;
}

// 1.2.840.113549.1.9.5, the PKCS #9 signing-time attribute.
constexpr int kArcsSigningTime[] = {1, 2, 840, 113549, 1, 9, 5};

// Element n of a structure, borrowed; null for anything missing.
CDataValue* At(CDataValue const* pNode, int nIndex)
{
    // Because null goes in and comes out, a lookup can start from a node that was itself looked up
    // and may be missing. Callers check only the final result.
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0 || nIndex >= pNode->GetCount())
        return nullptr;
    CDataValue* const p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

// The token of a TimeStampResp { status, timeStampToken }.
CDataValue* TokenOf(CDataValue const* pResponse)
{
    // The token is optional in the structure. A response that carries only a status gives null,
    // which both time-stamp functions report as an invalid response.
    return At(pResponse, 1);
}

// The encoded octets become the signature's data; the buffer moves when it holds exactly
// them, as it does when the encoder sized it.
void TakeEncoding(CSignature& signature, CMessage& encoded)
{
    // After the move the message no longer owns its octets, so the callers use it no further. A
    // buffer larger than the message must not be moved, since its surplus would become part of the
    // signature.
    if (encoded.GetBuffer().size() == encoded.GetSize())
        signature.GetBuffer() = std::move(encoded.GetBuffer());
    else
        signature.SetData(encoded.GetData(), encoded.GetSize());
}

} // namespace

// Fills the placeholders of the CMS tree in place. The order is fixed: digest algorithm, message
// digest and signing time first, then the attributes are encoded and hashed, then that hash is
// signed, and last the signature algorithm and value are entered. Any change to the attributes
// after the encoding would invalidate the signature. On false the error is set and the tree may be
// partly filled.
bool CSessionBase::Sign(RUV::CObjectPtr<CCMS> const& pCMS, RUV::CObjectPtr<CHash> const& pHash,
                        RUV::CObjectPtr<CKey> const& pKey, TSignaturePaddingType padding, RUV::CDate* pSigningTime)
{
    RUV::CLastErrorSetter setter;
    if (!pCMS || !pHash) {
        setter.Set(Error(kErrArgument, "CMS and hash parameter must not be null."));
        return false;
    }
    RUV::CObjectPtr<CDataValue> const pSignedData = CCMS::GetSignedData(pCMS.get());
    if (!pSignedData) {
        setter.Set(Error(kErrData, "CMS is missing signed data."));
        return false;
    }
    RUV::CObjectPtr<CDataValue> const pSignerInfo = CSignedData::GetSignerInfo(pSignedData.get());
    // The placeholders up to the signature must be there to be filled.
    if (!pSignerInfo || pSignerInfo->GetCount() < 6) {
        setter.Set(Error(kErrData, "CMS is missing signed info."));
        return false;
    }
    // Elements of SignerInfo are addressed by position: 2 is the digest algorithm, 3 the signed
    // attributes, 4 the signature algorithm and 5 the signature value.
    CDataValue* const pSignedAttributes = At(pSignerInfo.get(), 3);
    CStructValue const* const pAttributesNode = dynamic_cast<CStructValue const*>(pSignedAttributes);
    // Signed attributes are optional in CMS and marked by the context-specific tag 0. Without this
    // test another element at position 3 could be overwritten. Two attributes are the minimum
    // because index 1 is written below.
    if (!pAttributesNode || (pAttributesNode->GetClass() & eClassMask) != eClassContextSpecific ||
        pAttributesNode->GetTag() != 0 || pAttributesNode->GetCount() < 2) {
        setter.Set(Error(kErrData, "CMS is missing signed attributes."));
        return false;
    }

    char const* const szDigestOID = pHash->GetOID();
    RUV::CObjectPtr<CDataValue> const pDigestAlgorithm = new CAlgorithmIdentifier(szDigestOID);
    // The algorithm is entered twice, as CMS requires: in the set of digest algorithms of
    // SignedData and in the signer's own element.
    if (CDataValue* const pDigestAlgorithms = At(pSignedData.get(), 1))
        pDigestAlgorithms->Add(pDigestAlgorithm);
    pSignerInfo->SetAt(2, pDigestAlgorithm);

    RUV::CObjectPtr<CDataValue> pDigest;
    {
        RUV::CLastErrorSetter keep;
        keep.Propagate();
        pDigest = pHash->GetValue();
    }
    // The document's digest enters the signature only through this attribute. What the key signs
    // further down is the hash of the attributes, not this digest.
    RUV::CObjectPtr<CDataValue> const pMessageDigest = new CAttribute(g_szOID_RSA_messageDigest, pDigest.get());
    pSignedAttributes->SetAt(1, pMessageDigest);

    // The clock is read once, so the signing-time attribute and the time given back to the caller
    // are the same.
    RUV::CDate now;
    now.SetUTC(nullptr, 959);
    // The attribute is replaced only where the template has one at index 2. With two attributes At
    // returns null, HasOID is false, and no signing time is added, while the caller still gets the
    // time.
    if (CDataValue* const pTimeAttribute = At(pSignedAttributes, 2);
        HasOID(pTimeAttribute, kArcsSigningTime)) {
        RUV::CObjectPtr<CDataValue> const pTime = new CStringValue(now);
        RUV::CObjectPtr<CDataValue> const pSigningTimeAttribute = new CAttribute(g_szOID_RSA_signingTime, pTime.get());
        pSignedAttributes->SetAt(2, pSigningTimeAttribute);
    }
    if (pSigningTime)
        *pSigningTime = now;

    // RFC 5652 signs the DER of the attributes as a SET OF, in DER order.
    RUV::CObjectPtr<CDataValue> const pSet = new CSet();
    // In the message the attributes sit under the context tag 0, but the octets to sign carry the
    // tag of a SET. That is why the same attribute nodes are gathered in a separate set that is
    // used only for this encoding.
    int const nAttributes = pSignedAttributes->GetCount();
    for (int i = 0; i < nAttributes; ++i)
        pSet->Add(pSignedAttributes->GetAt(i));
    CMessage encoded;
    if (!encoded.Encode(pSet)) {
        setter.Propagate();
        return false;
    }

    // A second hash object is needed, since pHash already holds the document's digest. It uses the
    // same algorithm, because a verifier takes the one named in SignerInfo for both digests.
    RUV::CObjectPtr<CHash> const pAttributesHash = CreateHash(szDigestOID);
    if (!pAttributesHash) {
        setter.Propagate();
        return false;
    }
    pAttributesHash->AddData(encoded.GetData(), static_cast<unsigned long>(encoded.GetSize()));

    RUV::CObjectPtr<CDataValue> pSignatureValue;
    RUV::CObjectPtr<CDataValue> pSignatureAlgorithm;
    // The algorithm identifier comes back together with the value, because it depends on the key
    // and the padding. Only after success are both entered, so a failed signing leaves their
    // placeholders as they were.
    if (!SignHash(pAttributesHash, pKey, padding, pSignatureValue, pSignatureAlgorithm)) {
        setter.Propagate();
        return false;
    }
    pSignerInfo->SetAt(4, pSignatureAlgorithm);
    pSignerInfo->SetAt(5, pSignatureValue);
    return true;
}

// Completes what PrepareSignature made: checks the arguments, finds the key, lets Sign fill the
// prepared CMS, optionally adds a time-stamp over the signature value, and encodes the tree last.
// The CMS of the prepared signature is changed in place, not copied. An empty result comes with an
// error set.
RUV::CObjectPtr<SIG::CSignature> CSessionBase::CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                               RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                               RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter setter;
    CSignatureConfiguration* const pConfiguration = RUV::ObjectCast<CSignatureConfiguration*>(pConfig.get());
    if (!pConfiguration) {
        setter.Set(Error(kErrArgument, "Invalid signature configuration object."));
        return {};
    }
    CPreparedSignature* const pPreparedSignature = RUV::ObjectCast<CPreparedSignature*>(pPrepared.get());
    // Prepared signatures that only reserve a size carry no CMS and are refused here.
    if (!pPreparedSignature || !pPreparedSignature->GetCMS()) {
        setter.Set(Error(kErrArgument, "Invalid prepared signature object."));
        return {};
    }
    if (!pHash) {
        setter.Set(Error(kErrArgument, "Hash object must not be null."));
        return {};
    }
    {
        RUV::CLastErrorSetter keep;
        keep.Propagate();
        // The digest is asked for before anything is changed, so an unusable hash is reported
        // while the prepared CMS is still untouched.
        if (!pHash->GetValue()) {
            setter.Set(Error(kErrArgument, "Invalid hash object value."));
            return {};
        }
    }

    RUV::CObjectPtr<CSignature> const pSignature = new CSignature;
    RUV::CObjectPtr<CCMS> const& pCMS = pPreparedSignature->GetCMS();

    // The key belongs to the certificate remembered at preparation, the same one the template was
    // sized and built for.
    RUV::CObjectPtr<CKey> const pKey = GetPrivateKey(pPreparedSignature->GetCertificate());
    if (!pKey) {
        RUV_LOG_ERROR("Private key not available.");
        setter.Propagate();
        return {};
    }
    RUV::CDate signingTime;
    if (!Sign(pCMS, pHash, pKey, pConfiguration->GetPaddingType(), &signingTime)) {
        RUV_LOG_ERROR("Sign failed.");
        setter.Propagate();
        return {};
    }
    // The local time is the date of the signature unless a time-stamp replaces it further down.
    pSignature->SetDate(signingTime);

    // This has to follow Sign, since the value to be time-stamped does not exist earlier. Both
    // time-stamp objects come from PrepareSignature, which makes them only when the option was
    // already set then. Switching it on between the two calls ends in this error, because no room
    // was reserved for a token.
    if (pConfiguration->GetAddTimeStamp()) {
        if (!pPreparedSignature->GetTimestampConfiguration() || !pPreparedSignature->GetPreparedTimestamp()) {
            setter.Set(Error(kErrArgument, "Prepared signature object is missing prepared time-stamp."));
            return {};
        }
        // The time-stamp uses the same digest algorithm as the document.
        RUV::CObjectPtr<CHash> const pTimestampHash = CreateHash(pHash->GetOID());
        if (!pTimestampHash) {
            RUV_LOG_INFO("Unable to create hash for time-stamp.");
            setter.Propagate();
            return {};
        }
        // The time-stamp covers the content octets of the signature value.
        RUV::CObjectPtr<CDataValue> const pSignatureValue = CSignedData::GetSignature(CCMS::GetSignedData(pCMS.get()).get());
        if (pSignatureValue && pSignatureValue->GetData())
            pTimestampHash->AddData(pSignatureValue->GetData(), static_cast<unsigned long>(pSignatureValue->GetSize()));
        RUV::CObjectPtr<SIG::CSignature> const pToken = CreateTimestamp(
            pPreparedSignature->GetTimestampConfiguration(), pPreparedSignature->GetPreparedTimestamp(), pTimestampHash);
        // A failed request gives an empty pointer and the cast then gives null, so this one test
        // covers the failure. The error that CreateTimestamp left is passed on.
        CSignature* const pTokenSignature = RUV::ObjectCast<CSignature*>(pToken.get());
        if (!pTokenSignature) {
            setter.Propagate();
            return {};
        }
        // CreateTimestamp returns encoded octets, as a document time-stamp needs them. Here the
        // token becomes part of a larger tree, so it is decoded again before it is entered.
        CMessage message(pTokenSignature->GetData(), static_cast<unsigned long>(pTokenSignature->GetSize()));
        RUV::CObjectPtr<CDataValue> const pTokenValue = message.Decode();
        if (!pTokenValue) {
            setter.Propagate();
            return {};
        }
        // The same call put a placeholder of zeros into the template during preparation, which is
        // how the reserved size came to include the token.
        if (!CCMS::SetTimeStamp(pCMS.get(), pTokenValue)) {
            setter.Propagate();
            return {};
        }
        // From here on the signature reports the date taken over from the time-stamp instead of
        // the local clock's.
        pSignature->SetDate(pTokenSignature->GetDate());
    }

    // Encoding is the last step, because the octets must contain the filled placeholders and the
    // token.
    CMessage encoded;
    if (!encoded.Encode(pCMS.get())) {
        setter.Propagate();
        return {};
    }
    TakeEncoding(*pSignature, encoded);
    return pSignature.get();
}

// Sorts out the two configurations that need no signing here and passes everything else to
// CSessionBase. The counterpart is CSession::PrepareSignature, which makes the same distinction
// when reserving the size.
RUV::CObjectPtr<SIG::CSignature> CSession::CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                           RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                           RUV::CObjectPtr<CHash> const& pHash)
{
    // Such a configuration supplies only a size, so there is neither a certificate nor a CMS from
    // which a signature could be made.
    if (RUV::ObjectCast<CPreparedSignatureConfiguration*>(pConfig.get())) {
        RUV::CLastErrorSetter setter;
        setter.Set(Error(kErrArgument, "The prepared signature configuration cannot be used for the method Sign() but "
                                       "only for AddPreparedSignature()."));
        return {};
    }
    if (CExternalSignatureConfiguration* const pExternal = RUV::ObjectCast<CExternalSignatureConfiguration*>(pConfig.get())) {
        RUV::CLastErrorSetter setter;
        RUV::CObjectPtr<CSignature> const pSignature = new CSignature;
        // The signature was made elsewhere, so its octets are taken over unchanged. Neither the
        // hash nor the prepared signature is looked at, and the date is the local time of this
        // call.
        RUV::CBuffer<unsigned char, false, 8ul> const& data = pExternal->GetSignatureData();
        pSignature->SetData(data.data(), data.size());
        RUV::CDate now;
        now.SetUTC(nullptr, 959);
        pSignature->SetDate(now);
        return pSignature.get();
    }
    return CSessionBase::CreateSignature(pConfig, pPrepared, pHash);
}

// The size of a token is not known before the authority has answered, so it is measured on a
// sample. The result holds only the number of bytes to reserve, with no CMS.
RUV::CObjectPtr<SIG::CPreparedSignature> CSessionBase::PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                                        RUV::CObjectPtr<CDSS> const&)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::ObjectCast<CTimestampConfiguration*>(pConfig.get())) {
        setter.Set(Error(kErrArgument, "Invalid time-stamp configuration."));
        return {};
    }
    if (!HasTimestampUrl()) {
        setter.Set(Error(kErrArgument, "Time-stamp authority URL not set."));
        return {};
    }
    // A sample answer of this authority, from the cache when it has a fresh one.
    CTSPCache cache;
    RUV::CObjectPtr<CDataValue> const pResponse = cache.GetResponse(nullptr, GetTimestampUri());
    if (!pResponse) {
        setter.Propagate();
        return {};
    }
    // Walking the tree adds up the DER length without producing the octets, which are not needed
    // here.
    CDERSizeComputer computer;
    CDataValue* const pToken = TokenOf(pResponse.get());
    if (!pToken || !pToken->Visit(&computer)) {
        // Not left without a reason: an unusable sample is the authority's fault.
        setter.Set(Error(0x80301018u, "Invalid response returned by time-stamp server."));
        return {};
    }
    // A fortieth, 2.5 %, is added because the real token may be longer than the sample. With 6000
    // bytes this gives 6000 + 150 = 6150. The division is integral, so a size below 40 gets
    // nothing extra.
    uint64_t const nSize = computer.GetSize();
    return new CPreparedSignature(nSize + nSize / 40);
}

// Used for document time-stamps and, through CreateSignature, for the time-stamp inside a
// signature. The prepared signature is not used, as the token itself is the whole result.
RUV::CObjectPtr<SIG::CSignature> CSessionBase::CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                               RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                               RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::ObjectCast<CTimestampConfiguration*>(pConfig.get())) {
        setter.Set(Error(kErrArgument, "Invalid time-stamp configuration."));
        return {};
    }
    if (!pHash) {
        setter.Set(Error(kErrArgument, "Hash object must not be null."));
        return {};
    }
    if (!HasTimestampUrl()) {
        setter.Set(Error(kErrArgument, "Time-stamp authority URL not set."));
        return {};
    }
    CTSPCache cache;
    // Unlike in PrepareTimestamp, the hash is passed along, so the answer concerns this digest.
    RUV::CObjectPtr<CDataValue> const pResponse = cache.GetResponse(pHash.get(), GetTimestampUri());
    if (!pResponse) {
        setter.Propagate();
        return {};
    }
    // Only the token goes into the document. The status element around it belongs to the protocol
    // and is left behind.
    RUV::CObjectPtr<CDataValue> const pToken = TokenOf(pResponse.get());
    CMessage encoded;
    if (!pToken || !encoded.Encode(pToken)) {
        setter.Set(Error(0x80301018u, "Invalid response returned by time-stamp server."));
        return {};
    }
    RUV::CObjectPtr<CSignature> const pSignature = new CSignature;
    TakeEncoding(*pSignature, encoded);
    {
        // The token is complete at this point. If its time cannot be read, only the date stays
        // unset and the function still succeeds, so the reading has a setter of its own.
        RUV::CLastErrorSetter inner;
        RUV::CObjectPtr<CTSTInfo> const pInfo = CTSTInfo::Create(CCMS::FromValue(pToken.get()));
        RUV::CDate genTime;
        if (pInfo && pInfo->GetGenTime(genTime))
            pSignature->SetDate(genTime);
    }
    return pSignature.get();
}

} // namespace SIG::BuiltIn
