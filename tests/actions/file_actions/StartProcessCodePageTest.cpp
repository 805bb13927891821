// The CmdLine of StartProcess is taken as the attribute's bytes in the system's ANSI code
// page, not in the script's declared encoding: a UTF-8 script's non-ASCII parameters reach
// the program as the ANSI code page reads those bytes. Run under each system language.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileActionSupport.h"
#include "platform/file_services/FileServicesTestSupport.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

std::wstring Decode(const std::string& bytes, UINT codePage) {
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
  return text;
}

TEST(StartProcessCodePageTest, CmdLineIsDecodedFromTheAnsiCodePage) {
  TempDir dir;
  const std::wstring program = dir / L"zl-fa-start.exe";
  ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", program));
  // "é" and "中" in UTF-8, as the script file holds them.
  const std::string tag = "\xC3\xA9\xE4\xB8\xAD";
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
      "<StartProcess><en_us>s $[src]</en_us><zh_cn>s $[src]</zh_cn><zh_tw>s $[src]</zh_tw>"
      "</StartProcess></ActionDescString><Action name=\"Insall\">"
      "<StartProcess Src=\"$(srcroot)zl-fa-start.exe\" CmdLine=\"--report $(srcroot)r.txt --tag " +
      tag + "\"/></Action></Config>";
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(script, dir.path() + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());

  const std::wstring decoded = Decode(tag, GetACP());
  ASSERT_NE(FromUtf8(tag), decoded) << "code page " << GetACP() << " reads the bytes as UTF-8";
  const std::wstring args = L"--report " + dir.path() + L"\\r.txt --tag " + decoded;
  EXPECT_EQ(0u, Bytes(dir / L"r.txt").find("show=0\nargs=" + ToUtf8(args) + "\n"))
      << "code page " << GetACP() << ": " << Bytes(dir / L"r.txt");
  EXPECT_EQ(L"s " + program + L" CmdLine=\"" + args + L"\" Silent=\"true\" Wait=\"true\"",
            run.Descriptions()[0]);
}

}  // namespace
}  // namespace zelvane
