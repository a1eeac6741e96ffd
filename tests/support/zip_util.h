// Writing small ZIP files for tests (minizip), including entries a safe unpacker must refuse:
// absolute names, ".." segments and symbolic links.
#pragma once

#include <minizip/zip.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kv::test {

struct ZipEntry {
  std::string name;
  std::string content;
  unsigned mode = 0644;   // unix permission bits
  bool symlink = false;   // stored as a symbolic link whose target is `content`
};

inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) throw std::runtime_error("zipOpen " + path);
  for (const auto& e : entries) {
    zip_fileinfo info{};
    const unsigned type = e.symlink ? S_IFLNK : (!e.name.empty() && e.name.back() == '/' ? S_IFDIR : S_IFREG);
    info.external_fa = static_cast<uLong>(type | e.mode) << 16;
    // "version made by" 3 = unix, so the mode bits are read back.
    if (zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0) != ZIP_OK)
      throw std::runtime_error("zip entry " + e.name);
    if (!e.content.empty()) zipWriteInFileInZip(zf, e.content.data(), static_cast<unsigned>(e.content.size()));
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
}

inline std::string ReadAll(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace kv::test
