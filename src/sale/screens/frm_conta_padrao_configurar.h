// The default cash account or default POS card machine chooser over the payment screen: the
// company's cash accounts ("caixa") or card machines ("pos"), each with a switch that stores it as
// the device's default (a card machine is then signed in to the card-machine service) or clears
// the default, and "Voltar".
//
// Invariants: a switch shows "Habilitado" only after its default was stored; a failed write is
// shown and leaves the stored default as it was. The close callback runs once.
#pragma once

#include <functional>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/conta_padrao.h"
#include "sale/screens/sobreposicao_venda.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace kv::sale {

class TFrmContaPadraoConfigurar : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmContaPadraoConfigurar(ContextoVenda& ctx, const kv::core::TAtalhosGerais& gerais, QWidget* anchor);

  void SelecionarContaPadrao(const QString& tipo);
  // Switches the default on or off for row `i` of the list.
  void Alternar(int i, bool ativar);
  void btnVoltarClick();

  // Main thread: the machine becomes the configuration's card machine.
  std::function<void(const TMaquininhaOpcao&)> PreencherMaquininha;
  // On a worker: signs the configured machine in to the card-machine service; true when it answered.
  std::function<bool()> AutenticarMaquininha;
  std::function<void()> LimparMaquininha;
  std::function<void()> RecarregarConfiguracoes;
  std::function<void()> AoFechar;

  std::vector<QCheckBox*> Chaves() const { return FChaves; }
  QString Titulo() const;
  QString Quantidade() const;

 private:
  void Listar();
  void MontarDadosPos(QWidget* cartao, QVBoxLayout* textos, const TMaquininhaOpcao& m);

  ContextoVenda& ctx_;
  TContaPadrao contas_;
  QString FTipo;
  std::vector<TContaCaixaOpcao> FContas;
  std::vector<TMaquininhaOpcao> FMaquininhas;
  std::vector<QCheckBox*> FChaves;
  QLabel* txtTitulo;
  QLabel* txtInstrucao;
  QLabel* txtQtdeContas;
  QVBoxLayout* FLista;
};

}  // namespace kv::sale
