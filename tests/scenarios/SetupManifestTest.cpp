// The manifest that Windows reads from the built setup.exe, in both flavours (the 32-bit
// product and the 64-bit build the tests run): administrator rights, common controls 6,
// the supported Windows versions, per-monitor DPI awareness with its older fallback, and
// long-path awareness. Read back from the executable's resources, as the loader does.
#include <windows.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <set>
#include <string>

#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::HelperPath;

constexpr char kWindowsSettings2005[] = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr char kWindowsSettings2016[] = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// Resource 1 of type RT_MANIFEST, or "" with *error set.
std::string ManifestOf(const std::wstring& exe, std::string* error) {
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    *error = "cannot open " + testing::ToUtf8(exe) + ": " + std::to_string(GetLastError());
    return "";
  }
  std::string text;
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes) {
    text.assign(static_cast<const char*>(bytes), SizeofResource(module, resource));
  } else {
    *error = "no manifest resource in " + testing::ToUtf8(exe);
  }
  FreeLibrary(module);
  return text;
}

// The local part of an element name ("asmv3:application" -> "application").
std::string LocalName(const tinyxml2::XMLElement* element) {
  const std::string name = element->Name();
  const size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The first element below parent, at any depth, with this local name.
const tinyxml2::XMLElement* Find(const tinyxml2::XMLElement* parent, const std::string& local) {
  for (const tinyxml2::XMLElement* child = parent->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (LocalName(child) == local) return child;
    if (const tinyxml2::XMLElement* deeper = Find(child, local)) return deeper;
  }
  return nullptr;
}

std::string Attribute(const tinyxml2::XMLElement* element, const char* name) {
  const char* value = element ? element->Attribute(name) : nullptr;
  return value ? value : "";
}

std::string Text(const tinyxml2::XMLElement* element) {
  const char* text = element ? element->GetText() : nullptr;
  return text ? text : "";
}

class SetupManifest : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(SetupManifest, DeclaresRightsControlsVersionsDpiAndLongPaths) {
  const std::wstring exe = HelperPath(GetParam());
  std::string error;
  const std::string text = ManifestOf(exe, &error);
  ASSERT_FALSE(text.empty()) << error;
  tinyxml2::XMLDocument document;
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.data(), text.size())) << text;
  const tinyxml2::XMLElement* assembly = document.RootElement();
  ASSERT_NE(nullptr, assembly);
  EXPECT_EQ("assembly", LocalName(assembly));

  const tinyxml2::XMLElement* level = Find(assembly, "requestedExecutionLevel");
  EXPECT_EQ("requireAdministrator", Attribute(level, "level"));
  EXPECT_EQ("false", Attribute(level, "uiAccess"));

  const tinyxml2::XMLElement* dependency = Find(assembly, "dependentAssembly");
  const tinyxml2::XMLElement* controls = dependency ? Find(dependency, "assemblyIdentity") : nullptr;
  EXPECT_EQ("Microsoft.Windows.Common-Controls", Attribute(controls, "name"));
  EXPECT_EQ("6.0.0.0", Attribute(controls, "version"));
  EXPECT_EQ("6595b64144ccf1df", Attribute(controls, "publicKeyToken"));

  const tinyxml2::XMLElement* compatibility = Find(assembly, "compatibility");
  ASSERT_NE(nullptr, compatibility);
  EXPECT_EQ("urn:schemas-microsoft-com:compatibility.v1", Attribute(compatibility, "xmlns"));
  std::set<std::string> supported;
  const tinyxml2::XMLElement* application = Find(compatibility, "application");
  ASSERT_NE(nullptr, application);
  for (const tinyxml2::XMLElement* os = application->FirstChildElement(); os;
       os = os->NextSiblingElement()) {
    if (LocalName(os) == "supportedOS") supported.insert(Attribute(os, "Id"));
  }
  const std::set<std::string> expected = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  EXPECT_EQ(expected, supported);

  const tinyxml2::XMLElement* dpiAware = Find(assembly, "dpiAware");
  EXPECT_EQ(kWindowsSettings2005, Attribute(dpiAware, "xmlns"));
  EXPECT_EQ("true/pm", Text(dpiAware));
  const tinyxml2::XMLElement* dpiAwareness = Find(assembly, "dpiAwareness");
  EXPECT_EQ(kWindowsSettings2016, Attribute(dpiAwareness, "xmlns"));
  EXPECT_EQ("PerMonitorV2, PerMonitor", Text(dpiAwareness));
  const tinyxml2::XMLElement* longPaths = Find(assembly, "longPathAware");
  EXPECT_EQ(kWindowsSettings2016, Attribute(longPaths, "xmlns"));
  EXPECT_EQ("true", Text(longPaths));
  // The settings belong to the asm.v3 application element, where Windows looks for them.
  const tinyxml2::XMLElement* settings = dpiAware ? dpiAware->Parent()->ToElement() : nullptr;
  ASSERT_NE(nullptr, settings);
  EXPECT_EQ("windowsSettings", LocalName(settings));
  EXPECT_EQ(settings, longPaths ? longPaths->Parent()->ToElement() : nullptr);
  EXPECT_EQ(settings, dpiAwareness ? dpiAwareness->Parent()->ToElement() : nullptr);
  const tinyxml2::XMLElement* owner = settings->Parent()->ToElement();
  ASSERT_NE(nullptr, owner);
  EXPECT_EQ("application", LocalName(owner));
  EXPECT_EQ("urn:schemas-microsoft-com:asm.v3", Attribute(owner, "xmlns"));
}

// The tests run from build/x86_64/tests; the product flavour is built beside it.
INSTANTIATE_TEST_SUITE_P(BothFlavours, SetupManifest,
                         ::testing::Values(L"..\\src\\app\\setup.exe",
                                           L"..\\..\\i686\\src\\app\\setup.exe"));

}  // namespace
}  // namespace zelvane
