// Stand-in for the host's plug-in SDK library: the C functions through which a
// plug-in reaches host texts, data values, fixed-point numbers, parameter
// vectors, locales, date-time values, four-character ids and expression
// environments. Every function takes the two-word error record as its last
// argument and writes its code there: 0 success, 1 out of memory, 2 a generic
// failure. The objects are opaque; only the stand-in knows their insides.
#pragma once

#include <cstdint>

namespace fmx {

struct Text;
struct Data;
struct DataVect;
struct RowVect;
struct FixPt;
struct ExprEnv;
struct QuadChar;
struct DateTime;
struct Locale;
struct BinaryData;

// The error record: the caller sets version 1 and code 0 before each call.
struct SdkError {
    uint32_t version;
    uint32_t code;
};

using unichar16 = uint16_t;

// Native types of a data value.
enum DataType : int32_t {
    invalidType = 0,
    textType = 1,
    numberType = 2,
    dateType = 3,
    timeType = 4,
    timeStampType = 5,
    binaryType = 6,
    booleanType = 7,
};

// Host text encoding selectors for byte strings.
enum TextEncoding : int32_t {
    kEncoding_Native = 0,
    kEncoding_UTF8 = 1,
};

// Locale input types.
enum LocaleType : int32_t {
    kLocale_None = 0,
    kLocale_System = 1,
};

// Every calculation function a plug-in registers has this form.
using ExtPluginFunction = int16_t (*)(int16_t functionId, const ExprEnv& env, const DataVect& parameters,
                                      Data& result);

constexpr uint32_t kTextAll = 0xFFFFFFFFu;   // count meaning "to the end"
constexpr uint32_t kTextNotFound = 0xFFFFFFFFu;  // what Find answers when there is no match

}  // namespace fmx

#define FMX_API extern "C" __attribute__((visibility("default")))

// ---- Text: UTF-16, counted in units ------------------------------------------------------------
FMX_API fmx::Text* FM_Text_Constructor1(fmx::SdkError* err);
FMX_API void FM_Text_Delete(fmx::Text* text, fmx::SdkError* err);
// Replaces the text with the NUL-ended bytes `s` read in `encoding`.
FMX_API void FM_Text_Assign(fmx::Text* text, const char* s, int32_t encoding, fmx::SdkError* err);
// Replaces the text with the units of `s` up to its first zero unit.
FMX_API void FM_Text_AssignUnicode(fmx::Text* text, const fmx::unichar16* s, fmx::SdkError* err);
// Replaces the text with `length` units of `s` (zero units included).
FMX_API void FM_Text_AssignUnicodeWithLength(fmx::Text* text, const fmx::unichar16* s, uint32_t length,
                                             fmx::SdkError* err);
// Replaces the text with `count` units of `source` from `position` (clipped to the source).
FMX_API void FM_Text_SetText(fmx::Text* text, const fmx::Text* source, uint32_t position, uint32_t count,
                             fmx::SdkError* err);
// Appends `count` units of `source` from `position` (clipped to the source).
FMX_API void FM_Text_AppendText(fmx::Text* text, const fmx::Text* source, uint32_t position, uint32_t count,
                                fmx::SdkError* err);
// Inserts the whole of `source` before unit `position` (at the end when past it).
FMX_API void FM_Text_InsertText(fmx::Text* text, const fmx::Text* source, uint32_t position, fmx::SdkError* err);
// The 0-based position of the first occurrence of `search` at or after `position`; kTextNotFound if none.
FMX_API uint32_t FM_Text_Find(const fmx::Text* text, const fmx::Text* search, uint32_t position,
                              fmx::SdkError* err);
// Removes up to `count` units from `position`; nothing when `position` is at or past the end.
FMX_API void FM_Text_DeleteText(fmx::Text* text, uint32_t position, uint32_t count, fmx::SdkError* err);
FMX_API uint32_t FM_Text_GetSize(const fmx::Text* text, fmx::SdkError* err);
// Writes the bytes of `count` units from `position` in `encoding` into `buffer`, cut at a character
// boundary so that they and a closing NUL fit in `bufferSize` bytes (nothing when bufferSize is 0).
FMX_API void FM_Text_GetBytes(const fmx::Text* text, char* buffer, uint32_t bufferSize, uint32_t position,
                              uint32_t count, int32_t encoding, fmx::SdkError* err);
// Copies `count` units from `position` into `buffer`; the caller adds any zero unit.
FMX_API void FM_Text_GetUnicode(const fmx::Text* text, fmx::unichar16* buffer, uint32_t position, uint32_t count,
                                fmx::SdkError* err);
// Unicode lower-casing in place.
FMX_API void FM_Text_Lowercase(fmx::Text* text, fmx::SdkError* err);
// Exact comparisons by UTF-16 units.
FMX_API bool FM_Text_operatorEQ(const fmx::Text* a, const fmx::Text* b, fmx::SdkError* err);
FMX_API bool FM_Text_operatorNE(const fmx::Text* a, const fmx::Text* b, fmx::SdkError* err);
FMX_API bool FM_Text_operatorLT(const fmx::Text* a, const fmx::Text* b, fmx::SdkError* err);
FMX_API bool FM_Text_operatorLE(const fmx::Text* a, const fmx::Text* b, fmx::SdkError* err);
FMX_API bool FM_Text_operatorGT(const fmx::Text* a, const fmx::Text* b, fmx::SdkError* err);
FMX_API bool FM_Text_operatorGE(const fmx::Text* a, const fmx::Text* b, fmx::SdkError* err);

// ---- FixPt: exact decimal numbers with a precision in decimal digits -------------------------------
FMX_API fmx::FixPt* FM_FixPt_Constructor1(int32_t value, int32_t precision, fmx::SdkError* err);
FMX_API void FM_FixPt_Delete(fmx::FixPt* number, fmx::SdkError* err);
FMX_API void FM_FixPt_AssignInt(fmx::FixPt* number, int32_t value, fmx::SdkError* err);
FMX_API void FM_FixPt_AssignInt64(fmx::FixPt* number, int64_t value, fmx::SdkError* err);
FMX_API void FM_FixPt_AssignFixPt(fmx::FixPt* number, const fmx::FixPt* source, fmx::SdkError* err);
// Truncates toward zero, saturating at the 32-bit limits.
FMX_API int32_t FM_FixPt_AsLong(const fmx::FixPt* number, fmx::SdkError* err);
FMX_API int64_t FM_FixPt_AsLong64(const fmx::FixPt* number, fmx::SdkError* err);
// result := number × factor, at result's precision.
FMX_API void FM_FixPt_Multiply(const fmx::FixPt* number, const fmx::FixPt* factor, fmx::FixPt* result,
                               fmx::SdkError* err);
// result := number ÷ divisor rounded half away from zero at result's precision; answers a
// non-zero code (and leaves result) when the divisor is zero.
FMX_API int16_t FM_FixPt_Divide(const fmx::FixPt* number, const fmx::FixPt* divisor, fmx::FixPt* result,
                                fmx::SdkError* err);
FMX_API void FM_FixPt_Increment(fmx::FixPt* number, int32_t by, fmx::SdkError* err);
FMX_API void FM_FixPt_SetPrecision(fmx::FixPt* number, int32_t precision, fmx::SdkError* err);
FMX_API int32_t FM_FixPt_GetPrecision(const fmx::FixPt* number, fmx::SdkError* err);
FMX_API bool FM_FixPt_operatorEQ(const fmx::FixPt* a, const fmx::FixPt* b, fmx::SdkError* err);
FMX_API bool FM_FixPt_operatorNE(const fmx::FixPt* a, const fmx::FixPt* b, fmx::SdkError* err);
FMX_API bool FM_FixPt_operatorLT(const fmx::FixPt* a, const fmx::FixPt* b, fmx::SdkError* err);
FMX_API bool FM_FixPt_operatorLE(const fmx::FixPt* a, const fmx::FixPt* b, fmx::SdkError* err);
FMX_API bool FM_FixPt_operatorGT(const fmx::FixPt* a, const fmx::FixPt* b, fmx::SdkError* err);
FMX_API bool FM_FixPt_operatorGE(const fmx::FixPt* a, const fmx::FixPt* b, fmx::SdkError* err);

// ---- Locale ----------------------------------------------------------------------------------------
FMX_API fmx::Locale* FM_Locale_Constructor1(int32_t inputType, fmx::SdkError* err);
FMX_API void FM_Locale_Delete(fmx::Locale* locale, fmx::SdkError* err);

// ---- DateTime: seconds since 0001-01-01 00:00:00 ----------------------------------------------------
FMX_API fmx::DateTime* FM_DateTime_Constructor1(fmx::SdkError* err);
FMX_API void FM_DateTime_Delete(fmx::DateTime* dateTime, fmx::SdkError* err);
FMX_API void FM_DateTime_GetSecondsSinceEpoch(const fmx::DateTime* dateTime, fmx::FixPt* result,
                                              fmx::SdkError* err);
FMX_API void FM_DateTime_SetSecondsSinceEpoch(fmx::DateTime* dateTime, const fmx::FixPt* seconds,
                                              fmx::SdkError* err);

// ---- BinaryData ---------------------------------------------------------------------------------
FMX_API fmx::BinaryData* FM_BinaryData_Constructor1(fmx::SdkError* err);
FMX_API void FM_BinaryData_Delete(fmx::BinaryData* binary, fmx::SdkError* err);

// ---- Data: a typed value with a locale ---------------------------------------------------------
FMX_API fmx::Data* FM_Data_Constructor1(fmx::SdkError* err);
FMX_API void FM_Data_Delete(fmx::Data* data, fmx::SdkError* err);
FMX_API int32_t FM_Data_GetNativeType(const fmx::Data* data, fmx::SdkError* err);
// The getters answer objects that the data value owns, valid until it next changes.
FMX_API const fmx::Locale* FM_Data_GetLocale(const fmx::Data* data, fmx::SdkError* err);
FMX_API const fmx::Text* FM_Data_GetAsText(const fmx::Data* data, fmx::SdkError* err);
FMX_API const fmx::FixPt* FM_Data_GetAsNumber(const fmx::Data* data, fmx::SdkError* err);
FMX_API const fmx::DateTime* FM_Data_GetAsDate(const fmx::Data* data, fmx::SdkError* err);
FMX_API const fmx::DateTime* FM_Data_GetAsTime(const fmx::Data* data, fmx::SdkError* err);
FMX_API const fmx::DateTime* FM_Data_GetAsTimeStamp(const fmx::Data* data, fmx::SdkError* err);
FMX_API bool FM_Data_GetAsBoolean(const fmx::Data* data, fmx::SdkError* err);
FMX_API const fmx::BinaryData* FM_Data_GetBinaryData(const fmx::Data* data, fmx::SdkError* err);
// The setters copy the value in and make `nativeType` the value's type; they answer a host code.
FMX_API int16_t FM_Data_SetAsText(fmx::Data* data, const fmx::Text* text, const fmx::Locale* locale,
                                  int32_t nativeType, fmx::SdkError* err);
FMX_API int16_t FM_Data_SetAsNumber(fmx::Data* data, const fmx::FixPt* number, int32_t nativeType,
                                    fmx::SdkError* err);
FMX_API int16_t FM_Data_SetAsDate(fmx::Data* data, const fmx::DateTime* date, int32_t nativeType,
                                  fmx::SdkError* err);
FMX_API int16_t FM_Data_SetAsTime(fmx::Data* data, const fmx::DateTime* time, int32_t nativeType,
                                  fmx::SdkError* err);
FMX_API int16_t FM_Data_SetAsTimeStamp(fmx::Data* data, const fmx::DateTime* timeStamp, int32_t nativeType,
                                       fmx::SdkError* err);
// A boolean as the number 1 or 0 (of type `nativeType`: boolean, number or text).
FMX_API int16_t FM_Data_SetAsBoolean(fmx::Data* data, bool value, int32_t nativeType, fmx::SdkError* err);
FMX_API int16_t FM_Data_SetBinaryData(fmx::Data* data, const fmx::BinaryData* binary, bool forceByRef,
                                      fmx::SdkError* err);

// ---- DataVect: parameters, from position 0 -------------------------------------------------------
FMX_API fmx::DataVect* FM_DataVect_Constructor1(fmx::SdkError* err);
FMX_API void FM_DataVect_Delete(fmx::DataVect* vect, fmx::SdkError* err);
FMX_API uint32_t FM_DataVect_Size(const fmx::DataVect* vect, fmx::SdkError* err);
// A position past the end answers an empty value and code 0.
FMX_API const fmx::Data* FM_DataVect_At(const fmx::DataVect* vect, uint32_t position, fmx::SdkError* err);
FMX_API const fmx::Text* FM_DataVect_AtAsText(const fmx::DataVect* vect, uint32_t position, fmx::SdkError* err);
FMX_API const fmx::FixPt* FM_DataVect_AtAsNumber(const fmx::DataVect* vect, uint32_t position,
                                                 fmx::SdkError* err);
FMX_API const fmx::DateTime* FM_DataVect_AtAsTimeStamp(const fmx::DataVect* vect, uint32_t position,
                                                       fmx::SdkError* err);
FMX_API bool FM_DataVect_AtAsBoolean(const fmx::DataVect* vect, uint32_t position, fmx::SdkError* err);
// Appends a copy of `data`.
FMX_API void FM_DataVect_PushBack(fmx::DataVect* vect, const fmx::Data* data, fmx::SdkError* err);

// ---- RowVect: rows of data vectors ------------------------------------------------------------------
FMX_API fmx::RowVect* FM_RowVect_Constructor1(fmx::SdkError* err);
FMX_API void FM_RowVect_Delete(fmx::RowVect* rows, fmx::SdkError* err);
FMX_API uint32_t FM_RowVect_Size(const fmx::RowVect* rows, fmx::SdkError* err);
FMX_API const fmx::DataVect* FM_RowVect_At(const fmx::RowVect* rows, uint32_t row, fmx::SdkError* err);

// ---- QuadChar: four-character ids ---------------------------------------------------------------
FMX_API fmx::QuadChar* FM_QuadChar_Constructor2(char c0, char c1, char c2, char c3, fmx::SdkError* err);
FMX_API void FM_QuadChar_Delete(fmx::QuadChar* id, fmx::SdkError* err);

// ---- ExprEnv: expression environments, evaluation and function registration --------------------
FMX_API fmx::ExprEnv* FM_ExprEnv_Constructor1(fmx::SdkError* err);
FMX_API void FM_ExprEnv_Delete(fmx::ExprEnv* env, fmx::SdkError* err);
// Evaluates `expression` in `env` into `result`; answers the evaluation's code (0 when it succeeded).
FMX_API int16_t FM_ExprEnv_Evaluate(const fmx::ExprEnv* env, const fmx::Text* expression, fmx::Data* result,
                                    fmx::SdkError* err);
// Offers a calculation function to every database; answers 0 when the host took it.
FMX_API int16_t FM_ExprEnv_RegisterExternalFunction(const fmx::QuadChar* pluginId, int16_t functionId,
                                                    const fmx::Text* name, const fmx::Text* prototype,
                                                    int16_t minParameters, int16_t maxParameters, uint32_t flags,
                                                    fmx::ExtPluginFunction handler, fmx::SdkError* err);
FMX_API int16_t FM_ExprEnv_UnRegisterExternalFunction(const fmx::QuadChar* pluginId, int16_t functionId,
                                                      fmx::SdkError* err);
