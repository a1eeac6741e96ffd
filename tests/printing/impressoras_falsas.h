// A capturing stand-in for the system's printers (CUPS): fixed printer and port lists, queues without
// custom paper sizes, and every PDF job kept with its queue, title, media and bytes.
#pragma once

#include <QFile>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "printing/impressao_pdf.h"

namespace kv::printing::test {

class ImpressorasFalsas : public IImpressorasSistema {
 public:
  struct Trabalho {
    std::string fila, titulo, media, dados;
  };
  std::vector<std::string> impressoras, portas;
  std::set<std::string> semTamanhoPersonalizado;
  std::vector<Trabalho> trabalhos;
  int demoraMs = 0;
  std::string recusaCups;  // set: every job is refused with this CUPS text, as CUPS refuses it
  std::mutex mu;

  std::vector<std::string> Impressoras() override { return impressoras; }
  std::vector<std::string> PortasESCPOS(TKrvDevice&) override { return portas; }
  bool AceitaTamanhoPersonalizado(const std::string& fila) override { return !semTamanhoPersonalizado.count(fila); }
  void ImprimirArquivo(const std::string& fila, const std::string& arquivo, const std::string& titulo,
                       const std::string& media) override {
    if (demoraMs) std::this_thread::sleep_for(std::chrono::milliseconds(demoraMs));
    if (!recusaCups.empty()) throw FalhaImpressaoCups(fila, recusaCups);
    QFile f(QString::fromStdString(arquivo));
    f.open(QIODevice::ReadOnly);
    std::lock_guard<std::mutex> g(mu);
    trabalhos.push_back({fila, titulo, media, f.readAll().toStdString()});
  }
};

}  // namespace kv::printing::test
