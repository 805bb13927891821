// Languages of the setup script: the system's default language as a language code, and the
// element names ("zh_cn", "zh_tw", "en_us") under which script entries hold their texts
// (Language.h).
#include "script/Language.h"

#include "platform/HostSystem.h"

namespace zelvane {

int32_t LanguageCodeFromLangId(uint16_t langId) {
  const unsigned primary = langId & 0x3FF;
  const unsigned sub = langId >> 10;
  switch (primary) {
    case 0x04:  // Chinese: PRC is simplified; Taiwan, Hong Kong, Singapore, Macau traditional
      if (sub == 2) return kLanguageChineseSimplified;
      if (sub == 1 || sub == 3 || sub == 4 || sub == 5) return kLanguageChineseTraditional;
      return kLanguageEnglish;
    case 0x01: return kLanguageArabic;
    case 0x07: return kLanguageGerman;
    case 0x0C: return kLanguageFrench;
    case 0x11: return kLanguageJapanese;
    case 0x12: return kLanguageKorean;
    case 0x19: return kLanguageRussian;
    case 0x21: return kLanguageIndonesian;
    case 0x3F: return kLanguageKazakh;
    default: return kLanguageEnglish;
  }
}

int32_t SystemLanguageCode() { return LanguageCodeFromLangId(HostLanguageId()); }

const char* LanguageKey(int32_t languageCode) {
  struct Pair {
    int32_t code;
    const char* key;
  };
  static const Pair kKeys[] = {{kLanguageEnglish, "en_us"},
                               {kLanguageChineseSimplified, "zh_cn"},
                               {kLanguageChineseTraditional, "zh_tw"}};
  for (const Pair& pair : kKeys) {
    if (pair.code == languageCode) return pair.key;
  }
  return "en_us";
}

const char* LocalizedTextKey(int32_t languageCode) {
  if (languageCode == kLanguageEnglish) return "en_us";
  if (languageCode == kLanguageChineseTraditional) return "zh_tw";
  if (languageCode == kLanguageChineseSimplified || languageCode == kLanguageFrench ||
      languageCode > 11) {
    return "zh_cn";
  }
  // Languages 4 to 11 read English descriptions, as they read English custom strings.
  return "en_us";
}

}  // namespace zelvane
