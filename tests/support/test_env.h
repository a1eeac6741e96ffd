// Test environment shared by every test binary: a private scratch folder per process, in which the
// embedded database engine keeps its lock and temporary files, so that parallel test processes never
// share engine state.
#pragma once
#include <string>

namespace kv::test {

// The process's scratch folder (created on first use, removed at exit).
const std::string& ScratchDir();

// A fresh, empty sub-folder of the scratch folder.
std::string NewTempDir(const std::string& hint = "t");

// Absolute path of a file under the source tree / build tree.
std::string SourcePath(const std::string& rel);
std::string BinaryPath(const std::string& rel);

// Called by the test mains before any test runs.
void PrepareProcessEnvironment();

}  // namespace kv::test
