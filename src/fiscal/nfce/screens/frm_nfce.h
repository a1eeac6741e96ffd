// The NFC-e list ("ROUTE/CUPOMFISCALLISTAGEM", "Cupons Fiscais (NFC-e)"): the NFC-e of the open company,
// newest first and 30 at a time, with a strip of totals per status, a quick search by number or
// recipient name, a slide-in filter panel whose choice can be saved, and one card per NFC-e. A card's
// tap offers the NFC-e's operations through GanchosListaNfce().
//
// Invariants:
// - A load is numbered; leaving the screen and every new load make older loads stale, and a stale
//   load's results (page, totals, overlay) are dropped.
// - A clearing load (entry, search, filter, status box) starts at the first page; paging appends when
//   the last card is first painted; a page without rows ends paging.
// - The screen writes nothing; the filter file is written only by "Salvar" and deleted by "Limpar".
#pragma once

#include <QFrame>
#include <QPointer>
#include <array>
#include <functional>

#include "fiscal/nfce/listagem_nfce.h"
#include "shell/screens/filtro_pai.h"
#include "shell/screens/frm_pai.h"

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kv::nfce {

// What a card's tap hands to the NFC-e's operations: the sale options panel (view, query, issue again,
// print, cancel), installed by the program. `fechado(atualizar)` runs when it closes; true reloads the
// list. Until it is installed a tap says the options are not there.
struct TGanchosListaNfce {
  std::function<void(const TDadosNfce& nfce, std::function<void(bool atualizar)> fechado)> AbrirOpcoesNfce;
};
TGanchosListaNfce& GanchosListaNfce();

struct TAmbienteListaNfce {
  sale::ContextoVenda* Contexto = nullptr;
  std::function<TSessaoListagemNfce()> Sessao;
  std::function<bool()> PerfilOperador;  // the totals strip is hidden for an operator
  std::function<QDate()> Hoje;
  std::function<void()> VerificarPendenciasEnvio;  // on entry, on the load's worker
};

class TFrmCardNfce : public QFrame {
  Q_OBJECT
 public:
  TFrmCardNfce(const TDadosNfce& d, QWidget* parent);
  TDadosNfce Dados;
  QString FStatus;
  QLabel *TxtData, *TxtHora, *TxtDestinatario, *TxtValor, *TxtNumeroNfce, *TxtSerieNfce, *TxtStatus, *txtTipo,
      *ImgPendente, *SvgErroSincronizacao;
  void Selecionar(bool s);
  std::function<void()> AoClicar, AoPintar;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // By keys: Enter or Space opens the card as a tap does; the arrows go to the card above or below.
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Pintar(const char* cor);
  bool selecionado_ = false;
};

class TFrmFiltroNfce : public shell::TFrmFiltroPai {
  Q_OBJECT
 public:
  TFrmFiltroNfce(std::function<std::vector<TVendedorFiltro>()> vendedores, QDate hoje, QWidget* owner);

  TFiltroNfce Filtro;  // the choice applied last
  QDateEdit *DeData, *AteData;
  QComboBox *cbbStatus, *cbbVendedor, *CbbSincronizacao;

  void AssembleSQL() override;
  void LoadFilterFilePath() override;
  void Open(const QByteArray& params = QByteArray()) override;
  void Close() override;
  void btnSalvarFiltroTap() override;
  void btnLimparFiltroTap() override;
  // Puts a choice on the controls.
  void Mostrar(const TFiltroNfce& f);

 private:
  void CarregarVendedores();
  std::function<std::vector<TVendedorFiltro>()> lerVendedores_;
  QDate hoje_;
  std::vector<TVendedorFiltro> vendedores_;
  TFiltroNfce instantaneo_;
};

class TFrmNfce : public shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmNfce(TAmbienteListaNfce ambiente, QWidget* parent = nullptr);

  void SetParams(const shell::Json& params) override;
  void AtualizarTela() override;
  void FrameEnter() override;
  void FrameExit() override;

  void IniciarListagem(bool limpar, bool verificarPendencias = false);
  void FiltrarPorStatus(int status);  // 0 Total
  void btnFiltroTap();
  void VendaTap(TFrmCardNfce* card);
  QList<TFrmCardNfce*> Cards() const;
  bool Listando() const { return listando_; }
  TFrmFiltroNfce* Filtro() const { return FFiltro; }

  QLineEdit* edtBuscar;
  QPushButton *btnBuscar, *rcApagar, *btnFiltro;
  QWidget* rcTotalizadores;
  std::array<QFrame*, 7> rcTotalizador{};  // index = status code, 0 Total
  std::array<QLabel*, 7> txtTituloTotalizador{}, txtValorTotalizador{};
  QLabel *rrFiltroData, *rrFiltroStatus, *rrFiltroVendedor, *rrFiltroSincronizacao;
  QWidget* lyVazio;
  QScrollArea* vsCupons;
  QTimer* tmBuscar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void AdicionarCards(const std::vector<TDadosNfce>& pagina);
  void MostrarTotalizadores(const TTotalizadoresNfce& t);
  void AjustarValorTotalizador(int status);
  void AtualizarFiltrosAplicados();
  void DestacarTotalizador(int status);
  void LimparLista();

  TAmbienteListaNfce amb_;
  sale::ContextoVenda& ctx_;
  QPointer<TFrmFiltroNfce> FFiltro;
  QPointer<TFrmCardNfce> FUltimoCardNfce, FCardNfceSelecionada;
  QVBoxLayout* listaLayout_ = nullptr;
  QLabel* colunaStatus_ = nullptr;
  QHBoxLayout* cabecalho_ = nullptr;
  int FVersaoListagem = 0;
  bool FFrameAtivo = false;
  bool listando_ = false;
  QString FAcao;
  QDate FPeriodoDe, FPeriodoAte;  // the days a caller asked for, applied on entry
};

}  // namespace kv::nfce
