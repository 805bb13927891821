#include "package/PackageWriter.h"

#include <new>

#include "package/FileListPackage.h"

namespace zelvane {
namespace {

constexpr uint64_t kMaxPackageBytes = 0xFFFFFFFFull;

class Layout {
 public:
  Layout(std::vector<uint8_t>* out, std::string* error) : out_(out), error_(error) {}

  bool Directory(const PackageNode& directory, uint32_t depth) {
    if (depth > kMaxPackageDepth) {
      if (error_) *error_ = "directories are nested more than 128 deep";
      return false;
    }
    const uint64_t start = out_->size();
    std::vector<uint64_t> starts;
    std::vector<uint64_t> sizes;
    for (const PackageNode& child : directory.children) {
      if (!PackageWriter::IsValidName(child, error_)) return false;
      starts.push_back(out_->size());
      if (child.directory) {
        if (!Directory(child, depth + 1)) return false;
      } else if (!Append(child.data.data(), child.data.size())) {
        return false;
      }
      sizes.push_back(out_->size() - starts.back());
    }
    for (size_t i = 0; i < directory.children.size(); ++i) {
      const PackageNode& child = directory.children[i];
      if (!Uint32(starts[i] - start) || !Uint32(sizes[i])) return false;
      const uint8_t flags = child.directory ? kPackageDirectoryFlag : 0;
      if (!Append(&flags, 1) || !Append(child.name.data(), child.name.size()) ||
          !Uint32(child.name.size())) {
        return false;
      }
    }
    return Uint32(start) && Uint32(directory.children.size());
  }

  bool Append(const void* bytes, uint64_t count) {
    if (out_->size() + count > kMaxPackageBytes) {
      if (error_) *error_ = "the package would outgrow 32-bit positions";
      return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out_->insert(out_->end(), p, p + count);
    return true;
  }

  bool Uint32(uint64_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 24)};
    return Append(bytes, 4);
  }

 private:
  std::vector<uint8_t>* out_;
  std::string* error_;
};

}  // namespace

bool PackageWriter::IsValidName(const PackageNode& node, std::string* error) {
  const std::string& name = node.name;
  const char* problem = nullptr;
  if (name.size() > kPackageMaxNameLength) {
    problem = "is longer than 259 bytes";
  } else if (!node.directory && name.empty()) {
    problem = "is empty (a file needs a name)";
  } else if (name.find_first_of(std::string("\\/\0", 3)) != std::string::npos) {
    problem = "holds a slash, backslash or zero byte";
  } else if (name == "." || name == "..") {
    problem = "is not a name";
  }
  if (!problem) return true;
  if (error) *error = "the name \"" + name + "\" " + problem;
  return false;
}

bool PackageWriter::Build(const PackageNode& root, std::vector<uint8_t>* package,
                          std::string* error) {
  if (!package) return false;
  package->clear();
  Layout layout(package, error);
  try {
    if (layout.Directory(root, 0) && layout.Append(kPackageMarker, kPackageMarkerLength) &&
        layout.Uint32(kPackageMarkerLength)) {
      return true;
    }
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
  }
  package->clear();
  return false;
}

}  // namespace zelvane
