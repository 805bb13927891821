// PackageNode: one file or directory of a tree that PackageWriter lays out as a package.
// The tree lives in memory; names are the bytes to store (ASCII reads the same on every
// system, other bytes are decoded by the reading system's ANSI code page).
#pragma once

#include <string>
#include <vector>

namespace zelvane {

struct PackageNode {
  std::string name;                   // stored name bytes; a file's is never empty
  bool directory = false;
  std::string data;                   // a file's bytes
  std::vector<PackageNode> children;  // a directory's children, in storage order
  // A file the setup reads as it starts (its script, its banner): kept out of the compressed
  // blocks, so that reading it never waits for the decompression of what lies before it.
  bool plain = false;

  static PackageNode File(std::string name, std::string data) {
    PackageNode node;
    node.name = std::move(name);
    node.data = std::move(data);
    return node;
  }
  static PackageNode Directory(std::string name, std::vector<PackageNode> children = {}) {
    PackageNode node;
    node.name = std::move(name);
    node.directory = true;
    node.children = std::move(children);
    return node;
  }
};

}  // namespace zelvane
