// Program entry of Korvessa Local.
#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvessa-local %s\n", KV_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  return 0;
}
