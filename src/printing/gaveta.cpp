/*
 * Prepares the receipt printer from settings read through a callback and opens the cash drawer
 * with it. The drawer routine configures the printer only while it has no port, so one already set
 * up keeps its port and model.
 */
#include "printing/gaveta.h"

#include <stdexcept>

#include "core/formato_br.h"

namespace kv::printing {

void ConfigurarImpressoraRecibo(TKrvPosPrinter& p, const ParametroImpressao& parametro) {
  const auto valor = [&](const char* k) { return parametro ? parametro(k) : std::string(); };
  const std::string porta = valor("impressora_desktop_padrao");
  if (p.Ativo()) p.Desativar();
  p.SetPorta(porta);
  if (valor("tipo_espacamento_entre_linhas") == "0") {
    p.EspacoEntreLinhas = 0;
    p.LinhasEntreCupons = 4;
  } else {
    p.EspacoEntreLinhas = 1;
    p.LinhasEntreCupons = 10;
  }
  // Text that is not a number, a negative index and one at or past kNumModelos all end as
  // ppCustomPos, so the casts below stay inside the model list.
  int modelo = -1;
  if (!kv::core::TryStrToInt(valor("modelo_impressora"), modelo) || modelo < 0 || modelo >= kNumModelos)
    modelo = static_cast<int>(TKrvPosPrinterModelo::ppCustomPos);
  if (p.Modelo() != static_cast<TKrvPosPrinterModelo>(modelo)) p.SetModelo(static_cast<TKrvPosPrinterModelo>(modelo));
}

void AbrirGavetaImpressora(TKrvPosPrinter& p, const ParametroImpressao& parametro) {
  if (p.Porta().empty()) ConfigurarImpressoraRecibo(p, parametro);
  if (p.Porta().empty()) throw std::runtime_error("Nenhuma impressora configurada para abrir a gaveta.");
  if (!p.Ativo()) p.Ativar();
  if (!p.Ativo()) throw std::runtime_error("Não foi possível ativar a impressora!");
  p.AbrirGaveta(1);
}

}  // namespace kv::printing
