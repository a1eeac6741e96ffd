// The "Balança" tab's actions: the checkout scale opened with the settings on screen for a test
// weighing, and the label-scale load files generated from the company's weighed products.
//
// Invariants:
// - The test never stores anything: it opens the scale with the values given, and the stored
//   settings open it again when the screen is left or saved.
// - A generation writes the whole set of files of its format or nothing (the load component's
//   rule); no weighed product is a refusal of its own (ESemProdutosBalanca).
#pragma once

#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::backoffice {

class ESemProdutosBalanca : public std::runtime_error {
 public:
  ESemProdutosBalanca() : std::runtime_error("Nenhum produto foi econtrado para gerar o arquivo!") {}
};

// The serial ports the scale combo offers: "COM1" to "COM20" (the first serial ports of this
// machine), the USB serial devices found and the demonstration scale's link when it is there.
std::vector<std::string> PortasSeriaisBalanca();

struct TBalancaTeste {
  int Modelo = 0, Handshake = 0, Parity = 0, Stop = 0;
  std::string Porta, DataBits, Baud;
};

// Closes the checkout scale and, for a model, opens it with these values; false for no model.
// Raises the device's failure.
bool AtivarBalancaTeste(const TBalancaTeste& b);
void DesativarBalancaTeste();
// Whether the checkout scale is open (by the test, once "Ativar teste" ran).
bool BalancaTesteAberta();
// One weighing with the open scale: the weight and the scale's answer (both reset afterwards).
std::pair<double, QString> LerPesoTeste();

struct TGeracaoCargaBalanca {
  int Modelo = 0;
  bool PorCategoria = false;
  std::string SetorGeral;  // the general sector code's text
  std::string Pasta;
};

// Writes the load files of the company's weighed products; answers the files written.
std::vector<std::string> GerarArquivoBalanca(const std::string& empresaIdpk, const TGeracaoCargaBalanca& g);

}  // namespace kv::backoffice
