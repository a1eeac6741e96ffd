// The cash-register screen ("ROUTE/CAIXA"): one register of the operator with its number, status,
// dates, upload state and synchronisation error, four running totals, the paged list of its
// entries with a search, and a details panel for one entry. From it the operator opens, closes,
// reopens a register, adds a withdrawal or top-up, edits or reverses an entry and goes to the
// register search. The rules live in caixa_tela, lancamentos_caixa and the cash domain.
//
// Invariants:
// - Pages are read on a worker and turned into cards on the main thread; a page that arrives
//   after the screen was left or after a newer listing started is dropped.
// - The list, the totals and the header always show the same register (FCaixaIdpk).
#pragma once

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "cash/caixa_tela.h"
#include "cash/funcoes_caixa.h"
#include "cash/lancamentos_caixa.h"
#include "shell/screens/frm_pai.h"
#include "shell/screens/util_telas.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kv::cash {

class TFrmCardLancamentoCaixa : public QFrame {
  Q_OBJECT
 public:
  TFrmCardLancamentoCaixa(const TDadosLancamentos& d, QWidget* parent);
  QString FLancamentoIdpk;
  QLabel *TxtData, *TxtHora, *TxtValor, *TxtValorEntrada, *TxtValorSaida;
  kv::shell::TRotuloElidido* TxtDescricao;
  QLabel* LyPendente;
  QPushButton* SvgErroSincronizacao;
  std::function<void()> AoClicar;
  std::function<void()> AoPintar;  // once, then forgotten

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

class TFrmCaixa : public shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, TServicosCaixa servicos, QWidget* parent = nullptr);

  void SetParams(const shell::Json& params) override;
  void AtualizarTela() override;
  void FrameEnter() override;
  void FrameExit() override;

  void AtualizarDadosCaixa(const QString& ACaixaIdpk);
  void AtualizarTotalizadores();
  void AtualizarAposFuncoesCaixa();
  void IniciarListagem(bool ALimpar);
  void btnAbrirCaixaTap();
  void btnFecharCaixaTap();
  void btnAdicionarLancamentoTap();
  void btnVerCaixasTap();
  void btnReabrirCaixaClick();
  void btnLimparErroTap();
  void ExibirDetalhesLancamento(const QString& lancamentoIdpk);
  void btnEditarLancTap();
  void btnEstornarLancTap();
  void btnAbrirOrigemLancTap();

  QString CaixaIdpk() const { return FCaixaIdpk; }
  QList<TFrmCardLancamentoCaixa*> Cards() const;
  int VersaoListagem() const { return FVersaoListagem; }
  bool Listando() const { return FListando; }

  // Controls.
  QLabel *txtNumero, *txtData, *tagStatus, *imgPendente;
  QPushButton *svgErroSincronizacao, *btnVerCaixas;
  QLabel *txtSaldoInicial, *txtEntrada, *txtSaida, *txtSaldoAtual;
  QLineEdit* edtBuscar;
  QPushButton *btnBuscar, *btnApagar;
  QPushButton *btnReabrirCaixa, *btnFecharCaixa, *btnAbrirCaixa, *btnAdicionarLancamento;
  QLabel* rcAvisoSincronizacao;
  QFrame* rcErroSincronizacao;
  QLabel* txtErroSincronizacao;
  QPushButton *btnLimparErro, *btnFecharErro;
  QScrollArea* vsLancamentos;
  QWidget* lyVazio;
  QTimer* tmBuscar;
  // entry details
  QWidget* rcFundoDetalhes;
  QLabel *txtDescricaoLanc, *txtDataLanc, *txtValorLanc, *txtUsuarioLanc;
  QPushButton *btnEditarLanc, *btnEstornarLanc, *btnAbrirOrigemLanc;
  QWidget* lyOrigemLanc;
  QWidget* lyLinhaOrigemLanc;
  QLabel *tagOrigemLanc, *txtAvisoOrigemLanc;
  TDetalheLancamento Detalhe;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Where "Abrir Origem" leads for the entry shown (route and parameters), or no route.
  std::pair<std::string, shell::Json> DestinoOrigem() const;
  void CriarTela();
  void CriarDetalhes();
  void AdicionarCards(const std::vector<TDadosLancamentos>& pagina);
  void EsquecerUltimoCard();
  void LimparLista();

  sale::ContextoVenda& ctx_;
  sale::TCaixa& caixa_;
  TServicosCaixa servicos_;
  QString FCaixaIdpk;
  QString FAcao;
  int FVersaoListagem = 0;
  bool FFrameAtivo = false;
  bool FListando = false;
  QPointer<TFrmCardLancamentoCaixa> FUltimoCardLancamento;
  QHBoxLayout* cabecalho_ = nullptr;  // the column headings
  QVBoxLayout* listaLayout_ = nullptr;
};

}  // namespace kv::cash
