// Languages of the setup script: the system's default language as a language code, and the
// element names ("zh_cn", "zh_tw", "en_us") under which script entries hold their texts.
// Reads the system language only; changes nothing.
#pragma once

#include <cstdint>

namespace zelvane {

constexpr int32_t kLanguageChineseSimplified = 0;
constexpr int32_t kLanguageEnglish = 1;  // also every language without a code of its own
constexpr int32_t kLanguageChineseTraditional = 2;
constexpr int32_t kLanguageFrench = 3;
constexpr int32_t kLanguageRussian = 4;
constexpr int32_t kLanguageJapanese = 5;
constexpr int32_t kLanguageIndonesian = 6;
constexpr int32_t kLanguageGerman = 7;
constexpr int32_t kLanguageArabic = 8;
constexpr int32_t kLanguageKorean = 9;
constexpr int32_t kLanguageKazakh = 10;

// Language code of a Windows language identifier (primary language in the low 10 bits,
// sub-language in the upper 6).
int32_t LanguageCodeFromLangId(uint16_t langId);

// Language code of the system's default language (GetSystemDefaultLangID).
int32_t SystemLanguageCode();

// Key used when values are collected: 0 "zh_cn", 2 "zh_tw", every other code "en_us".
const char* LanguageKey(int32_t languageCode);

// Key GetLocalizedText looks for: 1 "en_us", 2 "zh_tw", 0, 3 and codes above 11 "zh_cn",
// codes 4 to 11 and negative codes "en_us".
const char* LocalizedTextKey(int32_t languageCode);

}  // namespace zelvane
