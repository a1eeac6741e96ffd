/*
 * Words the question asked before the program closes and runs the release steps of the shutdown.
 * PerguntaFechamento only builds text and button labels from the sale it is given.
 * TShutdownSequence keeps callbacks by slot name: Set stores them in whatever order they arrive,
 * and Run later calls them in the order of Ordem, emptying each slot as it goes.
 */
#include "shell/fechamento.h"

#include <exception>

namespace kv::shell {

// The first match wins, so a finished sale is reported as such even without items, and a partial
// sale with a charge already received shows only the partial text.
TPerguntaFechamento PerguntaFechamento(const std::optional<TVendaFechamento>& venda) {
  const QString confirmar = QStringLiteral("Confirmar o encerramento do Korvessa?");
  if (!venda) return {confirmar, QStringLiteral("Sim"), QStringLiteral("Não")};
  if (venda->status == QLatin1String("Finalizada"))
    return {QStringLiteral("A venda ja esta finalizada!\r\n\r\n") + confirmar, QStringLiteral("Sim"), QStringLiteral("Não")};
  if (!venda->temItens) return {confirmar, QStringLiteral("Sim"), QStringLiteral("Não")};
  QString texto;
  if (venda->parcial)
    texto = QStringLiteral("Existe uma venda parcial em andamento!");
  else if (venda->transformandoPedido)
    texto = QStringLiteral("Existe um pedido em transformação para venda em andamento!");
  else if (venda->cobrancaRecebida)
    texto = QStringLiteral("Existe uma venda em andamento com recebimento antecipado!");
  else
    texto = QStringLiteral("Existe uma venda em andamento!");
  return {texto + QStringLiteral("\r\n\r\nA venda ficará salva como pedido."), QStringLiteral("Ok"), QStringLiteral("Voltar")};
}

// Set and Run compare these names exactly, and their order here is the order of release.
const std::vector<std::string>& TShutdownSequence::Ordem() {
  static const std::vector<std::string> order = {
      "SalvarEstadoAbaMenu", "SalvarEstadoBannerVenda", "ThreadSincronizacaoAutomatica",
      "SincronizacaoService", "MensagemAviso", "CarregandoLista", "FuncoesCaixa", "ImpressaoPDF", "Venda",
      "Banner", "Caixa", "Empresa", "Usuario", "Route", "Keyboard", "DmImpressao", "DmFiscal", "DmTef", "DM",
      "Aguardando",
  };
  return order;
}

bool TShutdownSequence::Set(const std::string& slot, std::function<void()> work) {
  const auto& order = Ordem();
  // Run looks up only the names in Ordem, so work stored under another name would never be called.
  if (std::find(order.begin(), order.end(), slot) == order.end()) return false;
  for (auto& [name, fn] : FSlots)
    if (name == slot) {
      // The previous work is dropped without being run, which keeps one entry per name.
      fn = std::move(work);
      return true;
    }
  FSlots.emplace_back(slot, std::move(work));
  return true;
}

// False as well for a slot set with an empty function, or one that Run has already emptied.
bool TShutdownSequence::Has(const std::string& slot) const {
  for (const auto& [name, fn] : FSlots)
    if (name == slot && fn) return true;
  return false;
}

std::vector<std::string> TShutdownSequence::Run(
    const std::function<void(const std::string&, const std::string&)>& onError) {
  std::vector<std::string> ran;
  for (const auto& slot : Ordem()) {
    for (auto& [name, fn] : FSlots) {
      if (name != slot || !fn) continue;
      // Noted before the call, so a step that throws is also in the result.
      ran.push_back(slot);
      auto work = std::move(fn);
      // Cleared before the work is called, so a second Run can't release the same object twice,
      // even if the step failed.
      fn = nullptr;
      try {
        work();
      } catch (const std::exception& e) {
        if (onError) onError(slot, e.what());
      } catch (...) {
        if (onError) onError(slot, "erro desconhecido");
      }
    }
  }
  return ran;
}

}  // namespace kv::shell
