// scale-dev: the scales' non-visual cores for reviewers and scripts.
//   scale-dev loadfile FORMAT (--db FILE | --fixture FILE.json) --out DIR [--empresa ID]
//                      [--setor-geral N | --setor-categoria]
#include <iostream>
#include <string>

#include "comando_loadfile.h"

int main(int argc, char** argv) {
  const std::string comando = argc > 1 ? argv[1] : "";
  if (comando == "loadfile") return kv::scaledev::ComandoLoadfile(argc, argv);
  std::cerr << "uso: scale-dev loadfile FORMATO (--db ARQ | --fixture ARQ.json) --out PASTA [--empresa ID]\n"
               "                        [--setor-geral N | --setor-categoria]\n";
  return 2;
}
