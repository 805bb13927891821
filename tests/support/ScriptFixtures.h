// Setup-script fixtures shared by the script, engine and action tests, and helpers to load
// scripts the way the controller does (LoadFile through the ANSI path, folder macros,
// expansion).
#pragma once

#include <windows.h>

#include <string>

#include "support/TestSupport.h"

namespace zelvane::testing {

// tests\script\fixtures\ProductScript.xml: the UTF-8 script of a realistic product
// ("Zelvane Notes") with texts in zh_cn, zh_tw and en_us and the four action lists.
inline std::wstring ProductScriptPath() {
  return TestDataDir() + L"\\script\\fixtures\\ProductScript.xml";
}

// The same script encoded in GBK, declared encoding="GBK".
inline std::wstring ProductScriptGbkPath() {
  return TestDataDir() + L"\\script\\fixtures\\ProductScript.gbk.xml";
}

// The path as the ANSI code page spells it (unrepresentable characters become '?').
inline std::string AnsiPath(const std::wstring& path) {
  if (path.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n) - 1);
  return out;
}

}  // namespace zelvane::testing
