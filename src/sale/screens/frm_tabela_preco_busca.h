// The price-table picker of the sale: every price table of the open company as a card with its name
// and general variation ("Acréscimo"/"Desconto" and the percentage), under the notice that the sale's
// items will be re-priced. It returns one table id; applying it is the caller's work.
//
// Invariants: `OnClose` runs once per opening; a cancel returns the table the sale had.
#pragma once

#include <QString>
#include <functional>

#include "sale/contexto_venda.h"
#include "sale/screens/sobreposicao_venda.h"

class QVBoxLayout;

namespace kv::sale {

struct TTabelaPrecoCard {
  QString Idpk, Descricao, Tipo, Percentual;  // texts as the card shows them
};

// The company's tables as the picker lists them.
std::vector<TTabelaPrecoCard> ListarTabelasPreco(ContextoVenda& ctx);

class TFrmTabelaPrecoBusca : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmTabelaPrecoBusca(QWidget* anchor, ContextoVenda& ctx);

  void SelecionarTabelaPreco(const QString& tabelaAtual);
  void Escolher(const QString& tabelaIdpk);
  void Cancelar();

  std::function<void()> OnClose;
  QString FTabelaPrecoIdpk;
  bool Cancelado = false;  // closed by "Cancelar" (Esc), not by a choice
  QWidget* vertScroll;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  static QString EstiloCartaoTabelaPreco(const QString& borda);

 private:
  void ListarTabelaPreco();
  void Fechar();
  ContextoVenda& ctx_;
  QVBoxLayout* cartoes_;
  bool fechado_ = false;
};

}  // namespace kv::sale
