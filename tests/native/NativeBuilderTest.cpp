// zelvane-build built for the build machine (Linux) against the Windows builder under Wine,
// both run as programs on the same inputs: the same installer bytes for the example product
// and for a small product of mixed files, and the same faults, exit code and stderr for
// faulty scripts. The comparisons need the x86_64 Windows build (scripts/build.sh) and Wine;
// without them they are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ZELVANE_SOURCE_DIR;
const fs::path kExample = kSource / "examples" / "notes";
const fs::path kExampleIcon =
    kExample / "PackageFiles" / "ProgramFiles(x86)" / "Holbrenn" / "Marvick" / "Res" / "Marvick.ico";

fs::path WindowsBuilds() {
  const char* folder = std::getenv("ZELVANE_WINDOWS_BUILDS");
  return folder ? fs::path(folder) : kSource / "build";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct ProgramRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the program with its output in files; extra environment entries are NAME=value.
ProgramRun RunProgram(const std::vector<std::string>& argv, const fs::path& scratch,
               const std::vector<std::string>& environment = {}) {
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  const pid_t child = fork();
  if (child == 0) {
    const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(outFile, 1);
    dup2(errFile, 2);
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  ProgramRun run;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.code = WEXITSTATUS(status);
  }
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

// The two builders, each given the same arguments; paths are marked so that each builder
// receives them in its own system's form.
class NativeBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("zelvane-native-builder-" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    windowsBuilder_ = WindowsBuilds() / "x86_64" / "tools" / "zelvane-build.exe";
    if (!fs::exists(windowsBuilder_)) {
      GTEST_SKIP() << "no Windows builder at " << windowsBuilder_ << " (scripts/build.sh)";
    }
    if (!fs::exists("/usr/lib/wine/wine64") && std::system("command -v wine64 >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "no 64-bit Wine to run the Windows builder";
    }
  }
  void TearDown() override { fs::remove_all(scratch_); }

  struct Arg {
    std::string text;
    bool path = false;
  };
  static Arg Path(const fs::path& path) { return {path.string(), true}; }

  ProgramRun Native(const std::vector<Arg>& args) {
    std::vector<std::string> argv{ZELVANE_NATIVE_BUILDER};
    for (const Arg& arg : args) argv.push_back(arg.text);
    return RunProgram(argv, scratch_, {"LC_ALL=" + locale_});
  }

  ProgramRun Windows(const std::vector<Arg>& args) {
    std::vector<std::string> argv{(kSource / "tests" / "wine-run.sh").string(), windowsBuilder_.string()};
    for (const Arg& arg : args) argv.push_back(arg.path ? "Z:" + arg.text : arg.text);
    const std::string prefix = "ZELVANE_WINEPREFIX=" + (WindowsBuilds() / "x86_64" / "wineprefix").string();
    ProgramRun run = RunProgram(argv, scratch_, {prefix, "ZELVANE_LOCALE=" + locale_});
    // The console gives Windows line ends.
    for (std::string* text : {&run.out, &run.err}) {
      std::string kept;
      for (char c : *text) {
        if (c != '\r') kept += c;
      }
      *text = kept;
    }
    return run;
  }

  // Builds with both into native.exe and windows.exe and expects the same bytes.
  void ExpectSameInstaller(const std::vector<Arg>& options, const fs::path& product,
                           const fs::path& setup) {
    const fs::path native = scratch_ / "native.exe", windows = scratch_ / "windows.exe";
    std::vector<Arg> args = options;
    args.insert(args.end(), {Path(product), Path(setup)});
    std::vector<Arg> nativeArgs = args, windowsArgs = args;
    nativeArgs.push_back(Path(native));
    windowsArgs.push_back(Path(windows));
    const ProgramRun n = Native(nativeArgs);
    const ProgramRun w = Windows(windowsArgs);
    ASSERT_EQ(n.code, 0) << n.err;
    ASSERT_EQ(w.code, 0) << w.err;
    EXPECT_EQ(n.err, w.err);
    const std::string nativeBytes = ReadAll(native), windowsBytes = ReadAll(windows);
    ASSERT_GT(nativeBytes.size(), ReadAll(setup).size());
    EXPECT_EQ(nativeBytes.size(), windowsBytes.size());
    EXPECT_TRUE(nativeBytes == windowsBytes) << "the installers differ";
  }

  fs::path scratch_;
  fs::path windowsBuilder_;
  std::string locale_ = "en_US.UTF-8";  // of both builders: the ANSI code page of names
};

std::string BaseScriptWith(const std::string& install, const std::string& descriptions) {
  std::string script = ReadAll(kSource / "tests" / "tools" / "fixtures" / "BaseScript.xml");
  auto replace = [&](const std::string& what, const std::string& with) {
    const size_t at = script.find(what);
    if (at != std::string::npos) script.replace(at, what.size(), with);
  };
  replace("<!-- install -->", install);
  replace("  </ActionDescString>", descriptions + "  </ActionDescString>");
  return script;
}

// The example with its icon, from both flavours' setup.exe; the second example, whose script
// names a PNG banner of its own.
TEST_F(NativeBuilderTest, TheExamplesGiveTheWindowsBuildersBytes) {
  int built = 0;
  for (const char* flavour : {"x86_64", "i686"}) {
    const fs::path setup = WindowsBuilds() / flavour / "src" / "app" / "setup.exe";
    if (!fs::exists(setup)) continue;
    SCOPED_TRACE(flavour);
    ExpectSameInstaller({{"--icon"}, Path(kExampleIcon)}, kExample, setup);
    ++built;
  }
  EXPECT_GT(built, 0);
  ExpectSameInstaller({}, kSource / "examples" / "sketchpad",
                      WindowsBuilds() / "x86_64" / "src" / "app" / "setup.exe");
}

TEST_F(NativeBuilderTest, AMixedProductGivesTheSameBytesAtEachCompression) {
  // Text that compresses, bytes that do not (stored plain in the package), an empty file,
  // an empty folder, nesting, and a Src whose letter case differs from the folder's (Windows
  // and Wine open it; so must the native builder).
  const fs::path product = scratch_ / "product";
  const fs::path files = product / "PackageFiles";
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of the manual\n";
  std::mt19937 random(15);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteAll(files / "App" / "Manual.txt", text);
  WriteAll(files / "App" / "Data" / "noise.bin", noise);
  WriteAll(files / "App" / "Data" / "empty.dat", "");
  WriteAll(files / "App" / "Data" / "Deeper" / "note.ini", "[x]\ny=1\n");
  fs::create_directories(files / "App" / "Logs");
  WriteAll(files / "SetupScript.xml",
           BaseScriptWith("<File Src=\"$(srcroot)packagefiles\\app\\MANUAL.TXT\" "
                          "Dest=\"$(InstallDir)\\Manual.txt\"/>\n"
                          "    <File Src=\"$(srcroot)PackageFiles\\App\\Data\\*\" "
                          "Dest=\"$(InstallDir)\\Data\\*\"/>",
                          "    <File><zh_cn>$[src]</zh_cn><zh_tw>$[src]</zh_tw>"
                          "<en_us>$[src]</en_us></File>\n"));
  const fs::path setup = WindowsBuilds() / "x86_64" / "src" / "app" / "setup.exe";
  ASSERT_TRUE(fs::exists(setup));
  // 19: a release level, compressed by the library's workers on either system.
  const std::vector<std::vector<Arg>> options = {
      {}, {{"--level"}, {"3"}}, {{"--level"}, {"19"}}, {{"--store"}}};
  for (const std::vector<Arg>& option : options) {
    SCOPED_TRACE(option.empty() ? std::string("default") : option[0].text + " " + option.back().text);
    ExpectSameInstaller(option, product, setup);
  }
}

TEST_F(NativeBuilderTest, NamesBeyondAsciiAreStoredInTheLocalesCodePageAlike) {
  const fs::path product = scratch_ / "chinese";
  WriteAll(product / "PackageFiles" / "SetupScript.xml", BaseScriptWith("", ""));
  WriteAll(product / "PackageFiles" / "\u6587\u4ef6" / "\u8aaa\u660e.txt", "notes");
  const fs::path setup = WindowsBuilds() / "x86_64" / "src" / "app" / "setup.exe";
  ASSERT_TRUE(fs::exists(setup));
  for (const char* locale : {"zh_CN.UTF-8", "zh_TW.UTF-8"}) {
    SCOPED_TRACE(locale);
    locale_ = locale;
    ExpectSameInstaller({{"--store"}}, product, setup);
  }
  // No code page of the locale holds them: both refuse alike.
  locale_ = "en_US.UTF-8";
  const ProgramRun n = Native({{"--check"}, Path(product)});
  const ProgramRun w = Windows({{"--check"}, Path(product)});
  EXPECT_EQ(n.code, 4) << n.err;
  EXPECT_EQ(n.code, w.code);
  EXPECT_EQ(n.err, w.err);
}

// UTF-8 text in GBK (code page 936), through glibc.
std::string Gbk(const std::string& utf8) {
  iconv_t converter = iconv_open("GBK", "UTF-8");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = &out[0];
  size_t outLeft = out.size();
  const size_t done = iconv(converter, &in, &inLeft, &at, &outLeft);
  iconv_close(converter);
  EXPECT_NE(done, static_cast<size_t>(-1));
  out.resize(out.size() - outLeft);
  return out;
}

TEST_F(NativeBuilderTest, AGbkScriptGivesTheSameVersionResourceAndFaults) {
  std::string script = BaseScriptWith("", "");
  auto replace = [&](const std::string& what, const std::string& with) {
    const size_t at = script.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    script.replace(at, what.size(), with);
  };
  replace("encoding=\"utf-8\"", "encoding=\"gbk\"");
  replace("<ProductName>Builder Probe</ProductName>",
          "<ProductName>\u7b14\u8bb0 Probe</ProductName>");
  replace("<Publisher>Zelvane Tests</Publisher>", "<Publisher>\u6d4b\u8bd5 Zelvane</Publisher>");
  const fs::path product = scratch_ / "gbk";
  WriteAll(product / "PackageFiles" / "SetupScript.xml", Gbk(script));
  const fs::path setup = WindowsBuilds() / "x86_64" / "src" / "app" / "setup.exe";
  ASSERT_TRUE(fs::exists(setup));
  ExpectSameInstaller({{"--store"}}, product, setup);

  // Lines with bytes that are no GBK text (0xFF; a lead byte without a trail byte) and with
  // pairs GBK leaves unassigned, which Windows reads as private-use characters: only the
  // first are faults.
  std::string bytes = Gbk(script);
  std::string lines;
  for (const char* pair : {"\xff", "\x80", "\xaa\xa1", "\x81\x7f", "\xa1\x40", "\xd7\xfa",
                           "\x81\x30", "\xfe\xfe", "\x81"}) {
    lines += std::string("<!-- ") + pair + " -->\n";
  }
  bytes.insert(bytes.find("<Config>\n") + 9, lines);
  WriteAll(product / "PackageFiles" / "SetupScript.xml", bytes);
  const ProgramRun n = Native({{"--check"}, Path(product)});
  const ProgramRun w = Windows({{"--check"}, Path(product)});
  EXPECT_EQ(n.code, 1) << n.err;
  for (int line : {3, 6, 9, 11}) {
    EXPECT_NE(n.err.find("SetupScript.xml:" + std::to_string(line) + ": this line is not gbk text"),
              std::string::npos)
        << line << "\n"
        << n.err;
  }
  EXPECT_EQ(n.code, w.code);
  EXPECT_EQ(n.err, w.err);
}

// The fixed banner's name is written in another letter case: found all the same.
TEST_F(NativeBuilderTest, FaultyScriptsGiveTheSameFaultsAndExitCode) {
  struct Case {
    const char* name;
    std::string install;
    std::string expected;  // a fault or warning both must report
    int code = 1;
    std::string banner;    // bytes at the fixed banner path, when not empty
  };
  const std::vector<Case> cases = {
      {"attributes and names",
       "<File Dest=\"$(InstallDir)\\a.txt\"/>\n    <DelRegister Root=\"\" SubKey=\"x\"/>\n"
       "    <Copy Src=\"$(nowhere)\"/>",
       "lacks a required attribute", 1, ""},
      {"paths below the product folder",
       "<File Src=\"$(srcroot)PackageFiles\\missing.txt\" Dest=\"$(InstallDir)\\m.txt\"/>\n"
       "    <File Src=\"$(srcroot)Elsewhere\\a.txt\" Dest=\"$(InstallDir)\\a.txt\"/>\n"
       "    <File Src=\"$(srcroot)PACKAGEFILES\\APP\\*\" Dest=\"$(InstallDir)\\*\"/>\n"
       "    <File Src=\"$(srcroot)PACKAGEFILES\\APP\\A.TXT\\*\" Dest=\"$(InstallDir)\\*\"/>",
       "APP\\A.TXT\\* names a folder, but the product folder holds a file there", 1, ""},
      {"a banner the dialog cannot load (a warning)", "", "not a Windows bitmap the setup can load",
       0, "BM not a bitmap"},
      {"a PNG banner at the bitmap's name (a warning)", "", "the banner is a PNG", 0,
       ReadAll(kSource / "docs" / "screenshots" / "sketchpad-en.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path product = scratch_ / "faulty";
    fs::remove_all(product);
    WriteAll(product / "PackageFiles" / "App" / "a.txt", "a");
    WriteAll(product / "PackageFiles" / "SetupScript.xml", BaseScriptWith(c.install, ""));
    if (!c.banner.empty()) {
      WriteAll(product / "PackageFiles" / "ProgramFiles(x86)" / "Holbrenn" / "Marvick" / "Res" /
                   "logo_long.BMP",
               c.banner);
    }
    const ProgramRun n = Native({{"--check"}, Path(product)});
    const ProgramRun w = Windows({{"--check"}, Path(product)});
    EXPECT_EQ(n.code, c.code) << n.err;
    EXPECT_EQ(n.code, w.code);
    EXPECT_NE(n.err.find(c.expected), std::string::npos) << n.err;
    EXPECT_EQ(n.err, w.err);
  }
}

}  // namespace
