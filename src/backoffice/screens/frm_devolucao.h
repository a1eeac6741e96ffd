// The returns screens: the returns list ("ROUTE/DEVOLUCAO", "Devoluções e trocas de mercadorias")
// with its options (cancel, print, edit, view) and the return wizard ("ROUTE/DEVOLUCAOCADASTRO": the
// finished sale chosen, then the form with the items, the totals, the refund and the fiscal
// document). The rules are `TServicoDevolucao`'s; these screens only show them.
//
// Invariants:
// - A cancel goes through the service's checks first; a refused one changes nothing; after the server
//   removed a return a failed cash reversal is shown, never silent.
// - Back from a finished return the list is listed first, then the synchronisation starts.
// - The wizard saves only through the service, so what it shows and what it writes cannot differ.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "backoffice/devolucao.h"
#include "backoffice/screens/frm_lista_base.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace kv::backoffice {

struct TAmbienteDevolucao {
  sale::ContextoVenda* Contexto = nullptr;
  sale::TCaixa* Caixa = nullptr;
  std::function<bool()> SomenteDoUsuario;
  // Asks the server to remove an uploaded return, on a worker: online (false: no connection) and
  // whether the server removed it.
  std::function<bool(const QString& idpk, bool& removida)> CancelarNoServidor;
  // Refreshes the chosen sale's returns from the server (on a worker; offline does nothing).
  std::function<void(const QString& vendaIdpk)> AtualizarDevolucoesVenda;
  // The manual synchronisation of the main window.
  std::function<void()> Sincronizar;
  // The customer picker: calls back with id, name and document (nothing when closed without one).
  std::function<void(std::function<void(const QString&, const QString&, const QString&)>)> SelecionarCliente;
  // The company's cash account (the default of a cash refund without its own account).
  std::function<QString()> ContaCaixa;
};

class TFrmDevolucao : public TFrmListaBase {
  Q_OBJECT
 public:
  explicit TFrmDevolucao(TAmbienteDevolucao amb, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void btnNovaDevolucaoTap();
  void Selecionar(const QString& idpk);
  void btnCancelarTap();
  void btnImprimirTap();
  void btnEditarTap();
  void btnVisualizarTap();
  QWidget* Opcoes() const { return rcOpcoes; }
  QStringList IdsListados() const;

 protected:
  int ListarPagina(int pular, int quantidade) override;
  void AoEntrar() override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TAmbienteDevolucao amb_;
  TServicoDevolucao FServico;
  QString FSelecionada;
  bool FSincronizarAoEntrar = false;
  QFrame* rcOpcoes;
  QLabel* txtNumeroVendaDevolvida;
};

class TFrmDevolucaoCadastro : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmDevolucaoCadastro(TAmbienteDevolucao amb, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;

  void ListarVendas(bool limpar);
  void EscolherVenda(int linha);
  void CarregarVendaDevolucao();
  void CarregarDevolucao();
  void AplicarDevolucaoParcial(bool parcial);
  void RecalcularTotais();
  void SelecionarTipoFinanceiro();
  void btnSalvarDevolucaoTap();

  QLineEdit* Busca() const { return edtBuscar; }
  QTableWidget* Vendas() const { return tbVendas; }
  QTableWidget* Itens() const { return tbItens; }
  QStackedWidget* Paginas() const { return tcPrincipal; }
  QCheckBox* Parcial() const { return swDevolucaoParcial; }
  QComboBox* TipoFinanceiro() const { return cbFormaPagamento; }
  QLineEdit* Desconto() const { return edtDesconto; }
  QLineEdit* Acrescimo() const { return edtAcrescimo; }
  QLabel* TotalDevolver() const { return txtTotalDevolver; }
  QLabel* TotalProdutos() const { return txtTotalProdutos; }
  QLineEdit* Observacao() const { return edtObservacoes; }
  // The quantity field of an item row.
  QLineEdit* CampoQuantidade(int linha) const;

 private:
  void ValidarQtde(int linha);
  TNovaDevolucao Dados() const;

  TAmbienteDevolucao amb_;
  TServicoDevolucao FServico;
  QString FAcao, FDevolucaoIdpk, FVendaIdpk, FNfceIdpk, FClienteIdpk;
  std::vector<TVendaDevolucao> FVendas;
  std::vector<TItemDevolucao> FItens;
  std::vector<TTipoFinanceiroDevolucao> FTipos;
  bool FFimVendas = false;

  QStackedWidget* tcPrincipal;
  QLineEdit* edtBuscar;
  QTableWidget* tbVendas;
  QLabel* txtTitulo;
  QLabel* txtDescricaoVenda;
  QDateEdit* dtDataDevolucao;
  QLineEdit* edtCliente;
  QPushButton* btnBuscarCliente;
  QLineEdit* edtObservacoes;
  QCheckBox* swDevolucaoParcial;
  QTableWidget* tbItens;
  QLabel* txtTotalProdutos;
  QLineEdit* edtDesconto;
  QPushButton* txtTipoDesconto;
  QLineEdit* edtAcrescimo;
  QLabel* txtTotalDevolver;
  QComboBox* cbFormaPagamento;
  QComboBox* cbContaFinanceira;
  QComboBox* cbCategoriaFinanceira;
  QLabel* txtAvisoTipo;
  QCheckBox* swGerarNfeDevolucao;
  QComboBox* cbAcaoNfe;
  QLabel* rcAviso;
  QPushButton* btnSalvar;
  QWidget* FFormulario;
};

}  // namespace kv::backoffice
