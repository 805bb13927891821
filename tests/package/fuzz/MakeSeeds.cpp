// Writes the fuzzer's starting packages: plain and solid, nested, with empty, incompressible
// and block-crossing files, so that mutations start from every part of the format.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "package/FileListPackage.h"
#include "package/PackageWriter.h"

// Not called: the writer reads nothing back. Natively there is no ANSI code page to ask.
std::wstring zelvane::DecodeAnsiName(const char*) { return std::wstring(); }

int main(int argc, char** argv) {
  using zelvane::PackageNode;
  using zelvane::PackageOptions;
  using zelvane::PackageWriter;
  if (argc != 2) return 2;
  std::string text;
  for (int i = 0; text.size() < 9000; ++i) text += "line " + std::to_string(i % 23) + "\n";
  std::string noise(70000, '\0');
  std::mt19937 rng(5);
  for (char& c : noise) c = static_cast<char>(rng());
  const PackageNode tree = PackageNode::Directory(
      "", {PackageNode::Directory(
              "PackageFiles",
              {PackageNode::File("SetupScript.xml", "<?xml version=\"1.0\"?><Config/>"),
               PackageNode::File("e", ""),
               PackageNode::Directory("d", {PackageNode::File("a.txt", text),
                                            PackageNode::File("m.bin", noise),
                                            PackageNode::Directory("empty")}),
               PackageNode::File("b.txt", text.substr(11, 3000))})});
  int written = 0;
  for (int variant = 0; variant < 4; ++variant) {
    PackageOptions options;
    options.compress = variant > 0;
    options.level = variant == 3 ? 19 : 3;
    options.blockBytes = variant == 1 ? 512 : 4096;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!PackageWriter::Build(tree, options, &bytes, &error)) return 1;
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(variant);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 1;
    written += std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
  }
  return written == 4 ? 0 : 1;
}
