// Program entry of Korvessa Local.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "core/check_db.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvessa-local %s\n", KV_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--check-db") == 0) return kv::core::CheckDb(std::cout, std::cerr);
  }
  QApplication app(argc, argv);
  return 0;
}
