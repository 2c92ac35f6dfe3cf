// JNI natives of the sign classes: each calls one C function of VorlexSign. The signer's
// actions throw what a Java handler threw during the action, after giving back its result.
#include "vorlex_java.h"

#include "com_vorlex_sign_Appearance.h"
#include "com_vorlex_sign_CustomTextVariableMap.h"
#include "com_vorlex_sign_MdpPermissionOptions.h"
#include "com_vorlex_sign_OutputOptions.h"
#include "com_vorlex_sign_PreparedDocument.h"
#include "com_vorlex_sign_SignatureConfiguration.h"
#include "com_vorlex_sign_SignatureFieldOptions.h"
#include "com_vorlex_sign_Signer.h"
#include "com_vorlex_sign_TimestampConfiguration.h"

using namespace VorlexJava;

namespace {

// The result of a signer action, or 0 when a handler threw during the action: the caller
// sees that exception, and the output document is closed so nothing of it stays.
template <class TDocument>
jlong ActionResult(JNIEnv* pEnv, CJStream& stream, TDocument* pDocument)
{
    stream.Done(pDocument != nullptr);
    if (RUV::Java::RethrowHandlerException(pEnv)) {
        if (pDocument)
            VorlexPdf_Document_Close(reinterpret_cast<TVorlexPdf_Document*>(pDocument));
        return 0;
    }
    return ToJ(pDocument);
}

} // namespace

extern "C" {

// sign.CustomTextVariableMap

JNIEXPORT jint JNICALL Java_com_vorlex_sign_CustomTextVariableMap_size(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_CustomTextVariableMap_GetCount(Handle<TVorlexSign_CustomTextVariableMap>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_CustomTextVariableMap_clear(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSign_CustomTextVariableMap_Clear(Handle<TVorlexSign_CustomTextVariableMap>(h)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_sign_CustomTextVariableMap_getIt(JNIEnv* pEnv, jclass, jlong h, jstring jName)
{
    CJStringParamGuard name(pEnv, jName);
    return VorlexSign_CustomTextVariableMap_GetW(Handle<TVorlexSign_CustomTextVariableMap>(h), name);
}

JNIEXPORT jint JNICALL Java_com_vorlex_sign_CustomTextVariableMap_getBegin(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_CustomTextVariableMap_GetBegin(Handle<TVorlexSign_CustomTextVariableMap>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_sign_CustomTextVariableMap_getEnd(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_CustomTextVariableMap_GetEnd(Handle<TVorlexSign_CustomTextVariableMap>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_sign_CustomTextVariableMap_getNext(JNIEnv*, jclass, jlong h, jint iIt)
{
    return VorlexSign_CustomTextVariableMap_GetNext(Handle<TVorlexSign_CustomTextVariableMap>(h), iIt);
}

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_CustomTextVariableMap_getKey(JNIEnv* pEnv, jclass, jlong h, jint iIt)
{
    return EntryTextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_CustomTextVariableMap_GetKeyW(Handle<TVorlexSign_CustomTextVariableMap>(h), iIt, b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_CustomTextVariableMap_remove(JNIEnv*, jclass, jlong h, jint iIt)
{
    return ToJ(VorlexSign_CustomTextVariableMap_Remove(Handle<TVorlexSign_CustomTextVariableMap>(h), iIt));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_CustomTextVariableMap_put(JNIEnv* pEnv, jclass, jlong h, jstring jName, jstring jValue)
{
    CJStringParamGuard name(pEnv, jName);
    CJStringParamGuard value(pEnv, jValue);
    return ToJ(VorlexSign_CustomTextVariableMap_SetW(Handle<TVorlexSign_CustomTextVariableMap>(h), name, value));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_CustomTextVariableMap_getValue(JNIEnv* pEnv, jclass, jlong h, jint iIt)
{
    return EntryTextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_CustomTextVariableMap_GetValueW(Handle<TVorlexSign_CustomTextVariableMap>(h), iIt, b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_CustomTextVariableMap_setValue(JNIEnv* pEnv, jclass, jlong h, jint iIt, jstring jValue)
{
    CJStringParamGuard value(pEnv, jValue);
    return ToJ(VorlexSign_CustomTextVariableMap_SetValueW(Handle<TVorlexSign_CustomTextVariableMap>(h), iIt, value));
}

// sign.Appearance

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Appearance_getCustomTextVariablesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSign_Appearance_GetCustomTextVariables(Handle<TVorlexSign_Appearance>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Appearance_createFromJsonNative(JNIEnv* pEnv, jclass, jobject jStream)
{
    CJStream stream(pEnv, jStream);
    TVorlexSign_Appearance* pAppearance = VorlexSign_Appearance_CreateFromJson(stream.Get());
    stream.Done(pAppearance != nullptr);
    return ToJ(pAppearance);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Appearance_createFromXmlNative(JNIEnv* pEnv, jclass, jobject jStream)
{
    CJStream stream(pEnv, jStream);
    TVorlexSign_Appearance* pAppearance = VorlexSign_Appearance_CreateFromXml(stream.Get());
    stream.Done(pAppearance != nullptr);
    return ToJ(pAppearance);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Appearance_createFieldBoundingBoxNative(JNIEnv*, jclass, jdouble dWidth, jdouble dHeight)
{
    TVorlexGeomUnits_Size size{};
    size.dWidth = dWidth;
    size.dHeight = dHeight;
    return ToJ(VorlexSign_Appearance_CreateFieldBoundingBox(&size));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_sign_Appearance_getPageNumberNative(JNIEnv* pEnv, jclass, jlong h)
{
    int value{};
    if (!VorlexSign_Appearance_GetPageNumber(Handle<TVorlexSign_Appearance>(h), &value))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeInteger(pEnv, &value);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_Appearance_setPageNumberNative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    int value{};
    const int* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeInteger(pEnv, jValue, value, pValue);
    if (jValue && !pValue)
        return JNI_FALSE;  // the object's value could not be read: nothing is cleared
    return ToJ(VorlexSign_Appearance_SetPageNumber(Handle<TVorlexSign_Appearance>(h), pValue));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_sign_Appearance_getTopNative(JNIEnv* pEnv, jclass, jlong h)
{
    double value{};
    if (!VorlexSign_Appearance_GetTop(Handle<TVorlexSign_Appearance>(h), &value))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &value);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_Appearance_setTopNative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double value{};
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, value, pValue);
    if (jValue && !pValue)
        return JNI_FALSE;  // the object's value could not be read: nothing is cleared
    return ToJ(VorlexSign_Appearance_SetTop(Handle<TVorlexSign_Appearance>(h), pValue));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_sign_Appearance_getRightNative(JNIEnv* pEnv, jclass, jlong h)
{
    double value{};
    if (!VorlexSign_Appearance_GetRight(Handle<TVorlexSign_Appearance>(h), &value))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &value);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_Appearance_setRightNative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double value{};
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, value, pValue);
    if (jValue && !pValue)
        return JNI_FALSE;  // the object's value could not be read: nothing is cleared
    return ToJ(VorlexSign_Appearance_SetRight(Handle<TVorlexSign_Appearance>(h), pValue));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_sign_Appearance_getBottomNative(JNIEnv* pEnv, jclass, jlong h)
{
    double value{};
    if (!VorlexSign_Appearance_GetBottom(Handle<TVorlexSign_Appearance>(h), &value))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &value);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_Appearance_setBottomNative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double value{};
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, value, pValue);
    if (jValue && !pValue)
        return JNI_FALSE;  // the object's value could not be read: nothing is cleared
    return ToJ(VorlexSign_Appearance_SetBottom(Handle<TVorlexSign_Appearance>(h), pValue));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_sign_Appearance_getLeftNative(JNIEnv* pEnv, jclass, jlong h)
{
    double value{};
    if (!VorlexSign_Appearance_GetLeft(Handle<TVorlexSign_Appearance>(h), &value))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &value);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_Appearance_setLeftNative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double value{};
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, value, pValue);
    if (jValue && !pValue)
        return JNI_FALSE;  // the object's value could not be read: nothing is cleared
    return ToJ(VorlexSign_Appearance_SetLeft(Handle<TVorlexSign_Appearance>(h), pValue));
}

// sign.SignatureConfiguration

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_SignatureConfiguration_getFieldNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_SignatureConfiguration_GetFieldNameW(Handle<TVorlexSign_SignatureConfiguration>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_SignatureConfiguration_setFieldNameNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexSign_SignatureConfiguration_SetFieldNameW(Handle<TVorlexSign_SignatureConfiguration>(h), text));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_SignatureConfiguration_getAppearanceNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSign_SignatureConfiguration_GetAppearance(Handle<TVorlexSign_SignatureConfiguration>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_SignatureConfiguration_setAppearanceNative(JNIEnv*, jclass, jlong h, jlong hOther)
{
    return ToJ(VorlexSign_SignatureConfiguration_SetAppearance(Handle<TVorlexSign_SignatureConfiguration>(h), Handle<TVorlexSign_Appearance>(hOther)));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_SignatureConfiguration_getNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_SignatureConfiguration_GetNameW(Handle<TVorlexSign_SignatureConfiguration>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_SignatureConfiguration_getLocationNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_SignatureConfiguration_GetLocationW(Handle<TVorlexSign_SignatureConfiguration>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_SignatureConfiguration_setLocationNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexSign_SignatureConfiguration_SetLocationW(Handle<TVorlexSign_SignatureConfiguration>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_SignatureConfiguration_getReasonNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_SignatureConfiguration_GetReasonW(Handle<TVorlexSign_SignatureConfiguration>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_SignatureConfiguration_setReasonNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexSign_SignatureConfiguration_SetReasonW(Handle<TVorlexSign_SignatureConfiguration>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_SignatureConfiguration_getContactInfoNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_SignatureConfiguration_GetContactInfoW(Handle<TVorlexSign_SignatureConfiguration>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_SignatureConfiguration_setContactInfoNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexSign_SignatureConfiguration_SetContactInfoW(Handle<TVorlexSign_SignatureConfiguration>(h), text));
}

JNIEXPORT jint JNICALL Java_com_vorlex_sign_SignatureConfiguration_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_SignatureConfiguration_GetType(Handle<TVorlexSign_SignatureConfiguration>(h));
}

// sign.TimestampConfiguration

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_TimestampConfiguration_getFieldNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_TimestampConfiguration_GetFieldNameW(Handle<TVorlexSign_TimestampConfiguration>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_TimestampConfiguration_setFieldNameNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexSign_TimestampConfiguration_SetFieldNameW(Handle<TVorlexSign_TimestampConfiguration>(h), text));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_TimestampConfiguration_getAppearanceNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSign_TimestampConfiguration_GetAppearance(Handle<TVorlexSign_TimestampConfiguration>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_TimestampConfiguration_setAppearanceNative(JNIEnv*, jclass, jlong h, jlong hOther)
{
    return ToJ(VorlexSign_TimestampConfiguration_SetAppearance(Handle<TVorlexSign_TimestampConfiguration>(h), Handle<TVorlexSign_Appearance>(hOther)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_sign_TimestampConfiguration_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_TimestampConfiguration_GetType(Handle<TVorlexSign_TimestampConfiguration>(h));
}

// sign.OutputOptions

JNIEXPORT jint JNICALL Java_com_vorlex_sign_OutputOptions_getRemoveSignaturesNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_OutputOptions_GetRemoveSignatures(Handle<TVorlexSign_OutputOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_OutputOptions_setRemoveSignaturesNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSign_OutputOptions_SetRemoveSignatures(Handle<TVorlexSign_OutputOptions>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_sign_OutputOptions_getAddValidationInformationNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_OutputOptions_GetAddValidationInformation(Handle<TVorlexSign_OutputOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_OutputOptions_setAddValidationInformationNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSign_OutputOptions_SetAddValidationInformation(Handle<TVorlexSign_OutputOptions>(h), iValue));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_OutputOptions_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexSign_OutputOptions_New());
}

// sign.MdpPermissionOptions

JNIEXPORT jint JNICALL Java_com_vorlex_sign_MdpPermissionOptions_getPermissionsNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSign_MdpPermissionOptions_GetPermissions(Handle<TVorlexSign_MdpPermissionOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_MdpPermissionOptions_setPermissionsNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSign_MdpPermissionOptions_SetPermissions(Handle<TVorlexSign_MdpPermissionOptions>(h), iValue));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_MdpPermissionOptions_newNative(JNIEnv*, jclass, jint iPermissions)
{
    return ToJ(VorlexSign_MdpPermissionOptions_New(iPermissions));
}

// sign.SignatureFieldOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_SignatureFieldOptions_getBoundingBoxNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSign_SignatureFieldOptions_GetBoundingBox(Handle<TVorlexSign_SignatureFieldOptions>(h)));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_sign_SignatureFieldOptions_getFieldNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSign_SignatureFieldOptions_GetFieldNameW(Handle<TVorlexSign_SignatureFieldOptions>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_SignatureFieldOptions_setFieldNameNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexSign_SignatureFieldOptions_SetFieldNameW(Handle<TVorlexSign_SignatureFieldOptions>(h), text));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_SignatureFieldOptions_newNative(JNIEnv*, jclass, jlong hBoundingBox)
{
    return ToJ(VorlexSign_SignatureFieldOptions_New(Handle<TVorlexSign_Appearance>(hBoundingBox)));
}

// sign.PreparedDocument

JNIEXPORT jbyteArray JNICALL Java_com_vorlex_sign_PreparedDocument_getHashNative(JNIEnv* pEnv, jclass, jlong h, jint iAlgorithm)
{
    return ByteArrayOut(pEnv, [&](unsigned char* b, size_t n) {
        return VorlexSign_PreparedDocument_GetHash(Handle<TVorlexSign_PreparedDocument>(h), iAlgorithm, b, n);
    });
}

// sign.Signer

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexSign_Signer_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_signNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jlong hConfiguration, jobject, jobject jStream, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    // Only what a handler throws during this action reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdf_Document* pResult = VorlexSign_Signer_Sign(Handle<TVorlexSign_Signer>(h), Handle<TVorlexPdf_Document>(hDocument), Handle<TVorlexSign_SignatureConfiguration>(hConfiguration), stream.Get(), Handle<TVorlexSign_OutputOptions>(hOutputOptions));
    return ActionResult(pEnv, stream, pResult);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_certifyNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jlong hConfiguration, jobject, jobject jStream, jlong hPermissions, jobject, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    // Only what a handler throws during this action reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdf_Document* pResult = VorlexSign_Signer_Certify(Handle<TVorlexSign_Signer>(h), Handle<TVorlexPdf_Document>(hDocument), Handle<TVorlexSign_SignatureConfiguration>(hConfiguration), stream.Get(), Handle<TVorlexSign_MdpPermissionOptions>(hPermissions), Handle<TVorlexSign_OutputOptions>(hOutputOptions));
    return ActionResult(pEnv, stream, pResult);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_addTimestampNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jlong hConfiguration, jobject, jobject jStream, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    // Only what a handler throws during this action reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdf_Document* pResult = VorlexSign_Signer_AddTimestamp(Handle<TVorlexSign_Signer>(h), Handle<TVorlexPdf_Document>(hDocument), Handle<TVorlexSign_TimestampConfiguration>(hConfiguration), stream.Get(), Handle<TVorlexSign_OutputOptions>(hOutputOptions));
    return ActionResult(pEnv, stream, pResult);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_addSignatureFieldNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jlong hFieldOptions, jobject, jobject jStream, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    // Only what a handler throws during this action reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdf_Document* pResult = VorlexSign_Signer_AddSignatureField(Handle<TVorlexSign_Signer>(h), Handle<TVorlexPdf_Document>(hDocument), Handle<TVorlexSign_SignatureFieldOptions>(hFieldOptions), stream.Get(), Handle<TVorlexSign_OutputOptions>(hOutputOptions));
    return ActionResult(pEnv, stream, pResult);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_addPreparedSignatureNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jlong hConfiguration, jobject, jobject jStream, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    // Only what a handler throws during this action reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexSign_PreparedDocument* pResult = VorlexSign_Signer_AddPreparedSignature(Handle<TVorlexSign_Signer>(h), Handle<TVorlexPdf_Document>(hDocument), Handle<TVorlexSign_SignatureConfiguration>(hConfiguration), stream.Get(), Handle<TVorlexSign_OutputOptions>(hOutputOptions));
    return ActionResult(pEnv, stream, pResult);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_signPreparedSignatureNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jlong hConfiguration, jobject, jobject jStream)
{
    CJStream stream(pEnv, jStream);
    // Only what a handler throws during this action reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdf_Document* pResult = VorlexSign_Signer_SignPreparedSignature(Handle<TVorlexSign_Signer>(h), Handle<TVorlexPdf_Document>(hDocument), Handle<TVorlexSign_SignatureConfiguration>(hConfiguration), stream.Get());
    return ActionResult(pEnv, stream, pResult);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_processNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jobject jStream, jlong hOutputOptions, jobject, jlong hProvider)
{
    CJStream stream(pEnv, jStream);
    // Only what a handler throws during this action reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdf_Document* pResult = VorlexSign_Signer_Process(Handle<TVorlexSign_Signer>(h), Handle<TVorlexPdf_Document>(hDocument), stream.Get(), Handle<TVorlexSign_OutputOptions>(hOutputOptions), Handle<TVorlexCryptoProviders_Provider>(hProvider));
    return ActionResult(pEnv, stream, pResult);
}

} // extern "C"
