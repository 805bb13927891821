// zelvane-build built for the build machine (Linux), run as a program on inputs that a build
// machine may be handed: output folders whose names the shell would take as commands,
// product folders with links, names Windows cannot create, and products larger than a
// package can hold. Needs neither Wine nor the Windows builds: the template is a small PE
// image made byte by byte (MinimalPe.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MinimalPe.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ZELVANE_SOURCE_DIR;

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

ProgramRun RunBuilder(const std::vector<std::string>& arguments, const fs::path& scratch) {
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  const pid_t child = fork();
  if (child == 0) {
    const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(outFile, 1);
    dup2(errFile, 2);
    // Commands that a bad quoting lets through run here, where the test looks for them.
    if (chdir(scratch.c_str()) != 0) _exit(126);
    std::vector<char*> args{const_cast<char*>(ZELVANE_NATIVE_BUILDER)};
    for (const std::string& arg : arguments) args.push_back(const_cast<char*>(arg.c_str()));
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

class NativeBuilderInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("zelvane-builder-inputs-" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    product_ = scratch_ / "product";
    files_ = product_ / "PackageFiles";
    WriteAll(files_ / "SetupScript.xml", ReadAll(kSource / "tests" / "tools" / "fixtures" / "BaseScript.xml"));
    setup_ = scratch_ / "setup.exe";
    const std::vector<uint8_t> image =
        zelvane::build::testing::MinimalPe(zelvane::build::testing::TemplateResources());
    WriteAll(setup_, std::string(image.begin(), image.end()));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(scratch_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(scratch_, ignored);
  }

  ProgramRun Build(std::vector<std::string> options, const fs::path& output) {
    options.insert(options.end(), {product_.string(), setup_.string(), output.string()});
    return RunBuilder(options, scratch_);
  }

  fs::path scratch_, product_, files_, setup_;
};

TEST_F(NativeBuilderInputsTest, TheSigningCommandGetsTheOutputPathAsOneWordWhateverItHolds) {
  // Each folder name would run a command, split into words or end the quotes if {file} were
  // put in double quotes, or left bare.
  const std::vector<std::string> folders = {
      "out $(touch made-by-dollar)", "out `touch made-by-backquote`", "it's \"quoted\" $HOME",
      "a;touch made-by-semicolon", "new\nline & |pipe| *"};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path outputFolder = scratch_ / folder;
    fs::create_directories(outputFolder);
    const fs::path output = outputFolder / "Setup.exe";
    // The command records the exact argument it was given, then leaves the file signed as is.
    const ProgramRun run =
        Build({"--sign", "printf '%s' {file} > '" + (scratch_ / "seen.txt").string() + "'"}, output);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadAll(scratch_ / "seen.txt"), output.string() + ".part");
    EXPECT_TRUE(fs::exists(output));
    for (const char* made : {"made-by-dollar", "made-by-backquote", "made-by-semicolon"}) {
      EXPECT_FALSE(fs::exists(scratch_ / made)) << made;
      EXPECT_FALSE(fs::exists(outputFolder / made)) << made;
    }
  }
}

// --check lists the package it would build: "package of <n> entries".
std::string EntriesLine(const std::string& out) {
  const size_t at = out.find("package of ");
  return at == std::string::npos ? out : out.substr(at, out.find(',', at) - at);
}

TEST_F(NativeBuilderInputsTest, LinksThatLeaveTheFolderOrLoopAreRefusedWithTheirPath) {
  const fs::path outside = scratch_ / "secret.txt";
  WriteAll(outside, "not part of the product");
  WriteAll(files_ / "App" / "real.txt", "in the product");
  struct Case {
    const char* name;
    fs::path link;
    fs::path target;
    bool folder;
    const char* fragment;
  };
  const std::vector<Case> cases = {
      {"file outside", files_ / "App" / "secret.txt", outside, false, "outside the folder that is packed"},
      {"folder outside", files_ / "App" / "up", scratch_, true, "outside the folder that is packed"},
      {"loop to a parent", files_ / "App" / "again", files_ / "App", true, "a folder that holds it"},
      {"loop to the root", files_ / "App" / "root", files_, true, "a folder that holds it"},
      {"dangling", files_ / "App" / "gone", scratch_ / "missing", false, "leads nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder) {
      fs::create_directory_symlink(c.target, c.link);
    } else {
      fs::create_symlink(c.target, c.link);
    }
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunBuilder({"--check", product_.string()}, scratch_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(run.code, 4) << run.err;
    const std::string shown = "PackageFiles\\App\\" + c.link.filename().string();
    EXPECT_NE(run.err.find(shown + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
    fs::remove(c.link);
  }

  // Links that stay inside are followed: what they name is stored in their place too.
  fs::create_symlink(files_ / "App" / "real.txt", files_ / "alias.txt");
  fs::create_directory_symlink(files_ / "App", files_ / "AppAgain");
  const ProgramRun run = RunBuilder({"--check", product_.string()}, scratch_);
  ASSERT_EQ(run.code, 0) << run.err;
  // SetupScript.xml, App\real.txt, alias.txt, AppAgain\real.txt
  EXPECT_EQ(EntriesLine(run.out), "package of 4 entries") << run.out;
}

TEST_F(NativeBuilderInputsTest, NamesWindowsCannotCreateAreRefusedWithTheirPath) {
  const std::vector<std::string> refused = {
      "CON", "con.txt", "aux.h", "Nul", "PRN.log.txt", "COM1", "com9.dat", "LPT1", "lpt5.x",
      "CONIN$", "conout$.txt", "AUX .h", "COM\u00b9.txt", "data:stream", "a<b", "a>b", "say\"hi\"",
      "pipe|", "what?", "star*", "tab\tname", "line\x01", "dot.", "space ", "back\\slash"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    const fs::path path = files_ / "Sub" / name;
    WriteAll(path, "x");
    const ProgramRun run = RunBuilder({"--check", product_.string()}, scratch_);
    EXPECT_EQ(run.code, 4) << run.err;
    EXPECT_NE(run.err.find("PackageFiles\\Sub\\" + name + ": Windows cannot create this name"),
              std::string::npos)
        << run.err;
    fs::remove(path);
  }
  // Near misses are ordinary names.
  for (const std::string name : {"CONSOLE.txt", "COM10", "LPT0", "auxiliary.h", "nul_device", "a.b.c", ".hidden"}) {
    WriteAll(files_ / "Sub" / name, "x");
  }
  const ProgramRun run = RunBuilder({"--check", product_.string()}, scratch_);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(EntriesLine(run.out), "package of 8 entries") << run.out;
}

TEST_F(NativeBuilderInputsTest, AProductLargerThanAPackageIsRefusedBeforeItIsRead) {
  // Sparse files: nothing is written to disk, and reading them would take a minute.
  auto sparse = [](const fs::path& path, uintmax_t size) {
    WriteAll(path, "");
    fs::resize_file(path, size);
  };
  sparse(files_ / "Media" / "huge.bin", 5ull << 30);
  const fs::path output = scratch_ / "Setup.exe";
  auto start = std::chrono::steady_clock::now();
  ProgramRun run = Build({}, output);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.code, 4) << run.err;
  EXPECT_NE(run.err.find("PackageFiles\\Media\\huge.bin is 5368709120 bytes"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(output));
  fs::remove(files_ / "Media" / "huge.bin");

  // Two files that fit alone but not together in a stored package.
  sparse(files_ / "Media" / "a.bin", 3ull << 30);
  sparse(files_ / "Media" / "b.bin", 2ull << 30);
  start = std::chrono::steady_clock::now();
  run = Build({"--store"}, output);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.code, 4) << run.err;
  EXPECT_NE(run.err.find("a stored package holds at most 4294967295 bytes"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
