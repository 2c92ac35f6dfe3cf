// JNI natives of the pdf and image classes: each calls one C function of VorlexPdf or
// VorlexImage (the list insertions none).
#include "vorlex_java.h"

#include "com_vorlex_image_Document.h"
#include "com_vorlex_image_DocumentList.h"
#include "com_vorlex_image_MultiPageDocument.h"
#include "com_vorlex_image_Page.h"
#include "com_vorlex_image_PageList.h"
#include "com_vorlex_image_SinglePageDocument.h"
#include "com_vorlex_pdf_CertificationSignature.h"
#include "com_vorlex_pdf_Document.h"
#include "com_vorlex_pdf_Encryption.h"
#include "com_vorlex_pdf_Metadata.h"
#include "com_vorlex_pdf_MetadataSettings.h"
#include "com_vorlex_pdf_OutputOptions.h"
#include "com_vorlex_pdf_Revision.h"
#include "com_vorlex_pdf_Signature.h"
#include "com_vorlex_pdf_SignatureField.h"
#include "com_vorlex_pdf_SignatureFieldList.h"
#include "com_vorlex_pdf_SignedSignatureField.h"

using namespace VorlexJava;

extern "C" {

// MetadataSettings

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_MetadataSettings_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdf_MetadataSettings_New());
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_MetadataSettings_getTitleNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_MetadataSettings_GetTitleW(Handle<TVorlexPdf_MetadataSettings>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setTitleNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexPdf_MetadataSettings_SetTitleW(Handle<TVorlexPdf_MetadataSettings>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_MetadataSettings_getAuthorNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_MetadataSettings_GetAuthorW(Handle<TVorlexPdf_MetadataSettings>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setAuthorNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexPdf_MetadataSettings_SetAuthorW(Handle<TVorlexPdf_MetadataSettings>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_MetadataSettings_getSubjectNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_MetadataSettings_GetSubjectW(Handle<TVorlexPdf_MetadataSettings>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setSubjectNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexPdf_MetadataSettings_SetSubjectW(Handle<TVorlexPdf_MetadataSettings>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_MetadataSettings_getKeywordsNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_MetadataSettings_GetKeywordsW(Handle<TVorlexPdf_MetadataSettings>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setKeywordsNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexPdf_MetadataSettings_SetKeywordsW(Handle<TVorlexPdf_MetadataSettings>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_MetadataSettings_getCreatorNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_MetadataSettings_GetCreatorW(Handle<TVorlexPdf_MetadataSettings>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setCreatorNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexPdf_MetadataSettings_SetCreatorW(Handle<TVorlexPdf_MetadataSettings>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_MetadataSettings_getProducerNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_MetadataSettings_GetProducerW(Handle<TVorlexPdf_MetadataSettings>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setProducerNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexPdf_MetadataSettings_SetProducerW(Handle<TVorlexPdf_MetadataSettings>(h), text));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_MetadataSettings_getCreationDateNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexPdf_MetadataSettings_GetCreationDate(Handle<TVorlexPdf_MetadataSettings>(h), pDate); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setCreationDateNative(JNIEnv*, jclass, jlong h,
    jboolean bClear, jint iYear, jint iMonth, jint iDay, jint iHour, jint iMinute, jint iSecond, jint iOffset)
{
    TVorlexSys_Date date{};
    if (!bClear)
        RUV::Java::FillCDate(date, iYear, iMonth, iDay, iHour, iMinute, iSecond, iOffset);
    return ToJ(VorlexPdf_MetadataSettings_SetCreationDate(Handle<TVorlexPdf_MetadataSettings>(h), bClear ? nullptr : &date));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_MetadataSettings_getModificationDateNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexPdf_MetadataSettings_GetModificationDate(Handle<TVorlexPdf_MetadataSettings>(h), pDate); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_MetadataSettings_setModificationDateNative(JNIEnv*, jclass, jlong h,
    jboolean bClear, jint iYear, jint iMonth, jint iDay, jint iHour, jint iMinute, jint iSecond, jint iOffset)
{
    TVorlexSys_Date date{};
    if (!bClear)
        RUV::Java::FillCDate(date, iYear, iMonth, iDay, iHour, iMinute, iSecond, iOffset);
    return ToJ(VorlexPdf_MetadataSettings_SetModificationDate(Handle<TVorlexPdf_MetadataSettings>(h), bClear ? nullptr : &date));
}

// Encryption

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_Encryption_newNative(JNIEnv* pEnv, jclass, jstring jUser, jstring jOwner,
                                                            jint iPermissions)
{
    CJStringParamGuard user(pEnv, jUser);
    CJStringParamGuard owner(pEnv, jOwner);
    return ToJ(VorlexPdf_Encryption_NewW(user, owner, iPermissions));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Encryption_setPermissionsNative(JNIEnv* pEnv, jclass, jlong h,
                                                                             jstring jOwner, jint iPermissions)
{
    CJStringParamGuard owner(pEnv, jOwner);
    return ToJ(VorlexPdf_Encryption_SetPermissionsW(Handle<TVorlexPdf_Encryption>(h), owner, iPermissions));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Encryption_getUserPasswordNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Encryption_GetUserPasswordW(Handle<TVorlexPdf_Encryption>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Encryption_setUserPasswordNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexPdf_Encryption_SetUserPasswordW(Handle<TVorlexPdf_Encryption>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Encryption_getOwnerPasswordNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Encryption_GetOwnerPasswordW(Handle<TVorlexPdf_Encryption>(h), b, n); });
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_Encryption_getPermissionsNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_Encryption_GetPermissions(Handle<TVorlexPdf_Encryption>(h));
}

// OutputOptions

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_OutputOptions_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_OutputOptions_GetType(Handle<TVorlexPdf_OutputOptions>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_OutputOptions_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdf_OutputOptions_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_OutputOptions_getEncryptionNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_OutputOptions_GetEncryption(Handle<TVorlexPdf_OutputOptions>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_OutputOptions_getMetadataSettingsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_OutputOptions_GetMetadataSettings(Handle<TVorlexPdf_OutputOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_OutputOptions_setEncryptionNative(JNIEnv*, jclass, jlong h, jlong hOther)
{
    return ToJ(VorlexPdf_OutputOptions_SetEncryption(Handle<TVorlexPdf_OutputOptions>(h), Handle<TVorlexPdf_Encryption>(hOther)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_OutputOptions_setMetadataSettingsNative(JNIEnv*, jclass, jlong h, jlong hOther)
{
    return ToJ(VorlexPdf_OutputOptions_SetMetadataSettings(Handle<TVorlexPdf_OutputOptions>(h), Handle<TVorlexPdf_MetadataSettings>(hOther)));
}

// Document

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_Document_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_Document_GetType(Handle<TVorlexPdf_Document>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_Document_openNative(JNIEnv* pEnv, jclass, jobject jStream, jstring jPassword)
{
    CJStream stream(pEnv, jStream);
    CJStringParamGuard password(pEnv, jPassword);
    TVorlexPdf_Document* pDocument = VorlexPdf_Document_OpenW(stream.Get(), password);
    stream.Done(pDocument != nullptr);
    return ToJ(pDocument);
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_Document_getConformanceNative(JNIEnv* pEnv, jclass, jlong h)
{
    return OptionalIntOut<TVorlexPdf_Conformance>(pEnv, [&](TVorlexPdf_Conformance* p) {
        return VorlexPdf_Document_GetConformance(Handle<TVorlexPdf_Document>(h), p);
    });
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_Document_getPermissionsNative(JNIEnv* pEnv, jclass, jlong h)
{
    return OptionalIntOut<TVorlexPdf_Permission>(pEnv, [&](TVorlexPdf_Permission* p) {
        return VorlexPdf_Document_GetPermissions(Handle<TVorlexPdf_Document>(h), p);
    });
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_Document_getPageCountNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_Document_GetPageCount(Handle<TVorlexPdf_Document>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Document_getIsLinearizedNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_Document_IsLinearized(Handle<TVorlexPdf_Document>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Document_getIsSignedNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_Document_IsSigned(Handle<TVorlexPdf_Document>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_Document_getSignatureFieldsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_Document_GetSignatureFields(Handle<TVorlexPdf_Document>(h)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_Document_getXfaNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_Document_GetXfa(Handle<TVorlexPdf_Document>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_Document_getMetadataNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_Document_GetMetadata(Handle<TVorlexPdf_Document>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Document_close(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_Document_Close(Handle<TVorlexPdf_Document>(h)));
}

// Metadata

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Metadata_getTitleNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetTitleW(Handle<TVorlexPdf_Metadata>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Metadata_getAuthorNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetAuthorW(Handle<TVorlexPdf_Metadata>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Metadata_getSubjectNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetSubjectW(Handle<TVorlexPdf_Metadata>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Metadata_getKeywordsNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetKeywordsW(Handle<TVorlexPdf_Metadata>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Metadata_getCreatorNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetCreatorW(Handle<TVorlexPdf_Metadata>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Metadata_getProducerNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetProducerW(Handle<TVorlexPdf_Metadata>(h), b, n); });
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_Metadata_getCreationDateNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexPdf_Metadata_GetCreationDate(Handle<TVorlexPdf_Metadata>(h), pDate); });
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_Metadata_getModificationDateNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexPdf_Metadata_GetModificationDate(Handle<TVorlexPdf_Metadata>(h), pDate); });
}

// SignatureField

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_SignatureField_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_SignatureField_GetType(Handle<TVorlexPdf_SignatureField>(h));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_SignatureField_getFieldNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_SignatureField_GetFieldNameW(Handle<TVorlexPdf_SignatureField>(h), b, n); });
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_SignatureField_getPageNumberNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_SignatureField_GetPageNumber(Handle<TVorlexPdf_SignatureField>(h));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_SignatureField_getBoundingBoxNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomUnits_Rectangle box{};
    if (!VorlexPdf_SignatureField_GetBoundingBox(Handle<TVorlexPdf_SignatureField>(h), &box))
        return nullptr;
    return RUV::Java::MakeJGeometry4(pEnv, "Lcom/vorlex/geometry/units/Rectangle;", box.dX, box.dY, box.dWidth,
                                     box.dHeight);
}

// SignedSignatureField

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_SignedSignatureField_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_SignedSignatureField_GetType(Handle<TVorlexPdf_SignedSignatureField>(h));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_SignedSignatureField_getNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_SignedSignatureField_GetNameW(Handle<TVorlexPdf_SignedSignatureField>(h), b, n); });
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf_SignedSignatureField_getDateNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexPdf_SignedSignatureField_GetDate(Handle<TVorlexPdf_SignedSignatureField>(h), pDate); });
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_SignedSignatureField_getRevisionNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_SignedSignatureField_GetRevision(Handle<TVorlexPdf_SignedSignatureField>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_SignedSignatureField_getIsFullRevisionCoveredNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_SignedSignatureField_IsFullRevisionCovered(Handle<TVorlexPdf_SignedSignatureField>(h)));
}

// Signature

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_Signature_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_Signature_GetType(Handle<TVorlexPdf_Signature>(h));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Signature_getLocationNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Signature_GetLocationW(Handle<TVorlexPdf_Signature>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Signature_getReasonNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Signature_GetReasonW(Handle<TVorlexPdf_Signature>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_pdf_Signature_getContactInfoNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Signature_GetContactInfoW(Handle<TVorlexPdf_Signature>(h), b, n); });
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_CertificationSignature_getPermissionsNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_CertificationSignature_GetPermissions(Handle<TVorlexPdf_CertificationSignature>(h));
}

// SignatureFieldList

JNIEXPORT jint JNICALL Java_com_vorlex_pdf_SignatureFieldList_sizeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf_SignatureFieldList_GetCount(Handle<TVorlexPdf_SignatureFieldList>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_SignatureFieldList_getNative(JNIEnv*, jclass, jlong h, jint iIndex)
{
    return ToJ(VorlexPdf_SignatureFieldList_Get(Handle<TVorlexPdf_SignatureFieldList>(h), iIndex));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf_SignatureFieldList_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jlong)
{
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    return 0;
}

// Revision

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Revision_writeNative(JNIEnv* pEnv, jclass, jlong h, jobject jStream)
{
    CJStream stream(pEnv, jStream);
    int ok = VorlexPdf_Revision_Write(Handle<TVorlexPdf_Revision>(h), stream.Get());
    stream.Done(ok != 0);
    return ToJ(ok);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Revision_getIsLatestNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_Revision_IsLatest(Handle<TVorlexPdf_Revision>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf_Revision_getHasNonSigningUpdatesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf_Revision_GetHasNonSigningUpdates(Handle<TVorlexPdf_Revision>(h)));
}

// image

JNIEXPORT jobject JNICALL Java_com_vorlex_image_Page_getSizeNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomInt_Size size{};
    if (!VorlexImage_Page_GetSize(Handle<TVorlexImage_Page>(h), &size))
        return nullptr;
    return RUV::Java::MakeJGeometryInt2(pEnv, "Lcom/vorlex/geometry/integer/Size;", size.iWidth, size.iHeight);
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image_Page_getResolutionNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomUnits_Resolution resolution{};
    if (!VorlexImage_Page_GetResolution(Handle<TVorlexImage_Page>(h), &resolution))
        return nullptr;
    return RUV::Java::MakeJGeometry2(pEnv, "Lcom/vorlex/geometry/units/Resolution;", resolution.dXDpi,
                                     resolution.dYDpi);
}

JNIEXPORT jint JNICALL Java_com_vorlex_image_PageList_sizeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexImage_PageList_GetCount(Handle<TVorlexImage_PageList>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_PageList_getNative(JNIEnv*, jclass, jlong h, jint iIndex)
{
    return ToJ(VorlexImage_PageList_Get(Handle<TVorlexImage_PageList>(h), iIndex));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_PageList_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jlong)
{
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    return 0;
}

JNIEXPORT jint JNICALL Java_com_vorlex_image_Document_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexImage_Document_GetType(Handle<TVorlexImage_Document>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_Document_openNative(JNIEnv* pEnv, jclass, jobject jStream)
{
    CJStream stream(pEnv, jStream);
    TVorlexImage_Document* pDocument = VorlexImage_Document_Open(stream.Get());
    stream.Done(pDocument != nullptr);
    return ToJ(pDocument);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image_Document_close(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexImage_Document_Close(Handle<TVorlexImage_Document>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_SinglePageDocument_getPageNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexImage_SinglePageDocument_GetPage(Handle<TVorlexImage_SinglePageDocument>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_MultiPageDocument_getPagesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexImage_MultiPageDocument_GetPages(Handle<TVorlexImage_MultiPageDocument>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_DocumentList_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexImage_DocumentList_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_image_DocumentList_sizeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexImage_DocumentList_GetCount(Handle<TVorlexImage_DocumentList>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image_DocumentList_addNative(JNIEnv*, jclass, jlong h, jlong hDocument)
{
    return ToJ(VorlexImage_DocumentList_Add(Handle<TVorlexImage_DocumentList>(h), Handle<TVorlexImage_Document>(hDocument)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_DocumentList_getNative(JNIEnv*, jclass, jlong h, jint iIndex)
{
    return ToJ(VorlexImage_DocumentList_Get(Handle<TVorlexImage_DocumentList>(h), iIndex));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image_DocumentList_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jlong)
{
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    return 0;
}

} // extern "C"
