// The management screen ("ROUTE/GERENCIAL", "Gerencial"): the statistics of a period and seller —
// gross sales, cancellations, their counts, the average ticket and the totals per payment form of
// the finished and of the cancelled sales — with the "Filtros" panel holding the seller and period.
//
// Its second tab, "Relatório de vendas", builds the reports "Gerencial resumido" and "Gerencial
// completo" for the same filter, shows one at a time and prints the ones the operator ticks.
//
// Invariants: every entry and every refresh starts on the statistics tab, with today as both ends of
// the period on the first entry (the saved seller kept); a
// user with a partial management right sees his own figures and cannot choose a seller. The reports
// are built on the first visit of their tab after an entry or a filter apply (applying returns to the
// statistics and discards them); "Imprimir" is enabled only once they are built and no print runs.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "backoffice/gerencial.h"
#include "backoffice/screens/frm_lista_base.h"
#include "printing/documentos_impressao.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kv::printing {
class TPaginaWidget;
class TSelecaoDocumentos;
}  // namespace kv::printing

namespace kv::backoffice {

// One payment form's line of the statistics: the finished sales' total, or the cancelled ones' in red.
// The caller fills one value and calls AjustaCard, which shows that line alone.
class TFrmCardEstatisticaFormaPgto : public QFrame {
  Q_OBJECT
 public:
  explicit TFrmCardEstatisticaFormaPgto(QWidget* parent);
  void AjustaCard();

  QWidget *LyFormaPgto, *LyFormaPgtoCanc;
  QLabel *TxtFormaPgto, *TxtValorFormaPgto;
  QLabel *TxtFormaPgtoCanc, *TxtValorFormaPgtoCanc;
};

class TFrmFiltroGerencial : public TFrmFiltroValores {
  Q_OBJECT
 public:
  TFrmFiltroGerencial(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje);
  TFiltroGerencialValores Filtro() const { return TFiltroGerencialValores::DeJson(Valores(), FHoje()); }
  void CarregarVendedores();
  void AssembleSQL() override;
  // Remembers the seller combo as it stands (none after "Limpar" as well as "Todos") and takes the
  // parameters' "tipo"; a cancel puts the combo back.
  void Open(const QByteArray& paramsJson = QByteArray()) override;
  QComboBox* cbbVendedor;
  QDateEdit *DeData, *AteData;
  // The "tipo" of the parameters the panel was opened with (the screen does not read it).
  QString Tipo;

 protected:
  JsonValores LerControles() const override;
  void Mostrar(const JsonValores& v) override;
  JsonValores Padrao() const override;
  JsonValores Limpos() const override;
  JsonValores Salvaveis(const JsonValores& v) const override;
  std::string WhereSalvo(const JsonValores& v) const override;

 private:
  sale::ContextoVenda& ctx_;
  // Today's date when asked ("Limpar" after midnight clears to the new day).
  std::function<QDate()> FHoje;
  // The saved seller that the combo no longer lists (id, name); in force from loading the saved file
  // until the next "Aplicar", while the combo shows nothing.
  QString FVendedorAusenteIdpk, FVendedorAusenteNome;
};

struct TAmbienteGerencial {
  sale::ContextoVenda* Contexto = nullptr;
  std::function<bool()> SomenteDoVendedor;  // Gerencial at partial
  // What the report layouts read besides the database (company print fields, printer model, folder).
  std::function<printing::TContextoImpressao()> ContextoImpressao = printing::ContextoImpressaoAtual;
};

class TFrmGerencial : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmGerencial(TAmbienteGerencial amb, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  void AtualizarTela() override { FrameEnter(); }
  // Reads the statistics on a worker and shows them back on the main thread; `concluido` runs there
  // when this run ends (shown, failed or dropped for a newer run or a left screen).
  void ListarEstatisticas(std::function<void()> concluido = {});
  // A statistics run is under way.
  bool Calculando() const { return FCalculando > 0; }

  TFrmFiltroGerencial* Filtro() const { return FFiltro; }
  QPushButton* BotaoFiltro() const { return btnFiltro; }
  // Gross, cancelled, sales, cancelled sales, average ticket, period.
  QStringList Valores() const;
  // "name|value" per card, the cancelled ones after "Canceladas".
  QStringList CardsFormas() const;

  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;

  // The report tab.
  void tcPrincipalChange(int aba);  // 0 statistics, 1 reports
  // Selects the tab of the given tab button (its highlight, then its page).
  void SelecionarAba(QPushButton* aba);
  void rcBtnEstatisticaTap() { SelecionarAba(rcBtnEstatistica); }
  void rcBtnRelVendasTap() { SelecionarAba(rcBtnRelVendas); }
  int AbaAtiva() const;
  void MontarDocumento();
  void ExibirDocumentos(int indice = -1);  // -1: the first
  void btnResumidoClick() { ExibirDocumentos(0); }
  void btnCompletoClick();
  void imgFatAntClick();
  void imgFatProxClick();
  void btnImprimirTap();
  // One report prints at once; more open the selection of the ones to print.
  void ExibirSelecaoDocumentos();
  void layTemplateClick(int indice);
  void btnConfirmarImpressaoClick();
  void btnVoltarImpressaoClick();
  const printing::TListaDocumentos& Documentos() const { return Documentos_; }
  int DocIndex() const { return DocIndex_; }
  // What the print button asked for ("Impressão").
  QString Tipo;
  QPushButton *rcBtnEstatistica, *rcBtnRelVendas, *btnResumido, *btnCompleto, *btnImprimir;
  QLabel *txtBtnEstatistica, *txtBtnRelVendas;
  QLabel *txtDocumentoNome, *txtCarregando;
  QWidget *lyDocList, *rcShare, *rcRelatorioVendas;
  printing::TSelecaoDocumentos* lySelecao;
  // Waits before building and before printing (tests shorten them), and the print loop's options.
  int EsperaMontagemMs = 50, EsperaConfirmarMs = 300;
  printing::TOpcoesImpressao OpcoesImpressao;
  // The wait overlay while the statistics are read ("Carregando gerencial..." on entry and refresh),
  // the main window's by default; tests replace them.
  std::function<void(const QString& texto)> ExibirCarregando;
  std::function<void()> FecharCarregando;
  // The list-loading overlay over a part of the screen (the body on a filter apply, the reports'
  // area while they are built), the main window's by default; tests replace them.
  std::function<void(const QString& texto, QWidget* sobre)> ExibirCarregandoLista;
  std::function<void()> FecharCarregandoLista;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TConsultaGerencial Consulta() const;
  // The figures of the five boxes.
  void MostrarEstatisticas(const TEstatisticasGerencial& e);
  // The payment-form cards (finished, then cancelled under their title); LimparCards frees them all.
  void MontarCards(const TEstatisticasGerencial& e);
  void LimparCards();
  void DescartarDocumentos();
  void imprimirWindows();
  bool Guarda(QWidget* controle);

  TAmbienteGerencial amb_;
  sale::ContextoVenda& ctx_;
  QPointer<TFrmFiltroGerencial> FFiltro;
  QPushButton* btnFiltro;
  QStackedWidget* tcPrincipal;
  QScrollArea* vertScroll;
  QWidget* lyFrame;
  QVBoxLayout* lyFrameLayout;
  QPointer<printing::TPaginaWidget> pagina_;
  printing::TListaDocumentos Documentos_;
  int DocIndex_ = -1;
  bool montando_ = false, imprimindo_ = false;
  QLabel *txtDataEstatistica, *txtValorVendaBruta, *txtValorCancelamentos, *txtQtdeVendas, *txtQtdeVendasCanc, *txtValorTicketMedio;
  QVBoxLayout* FFormas;
  int FVersaoEstatisticas = 0;  // a run of an older version (or of a left screen) is dropped
  int FCalculando = 0;
};

}  // namespace kv::backoffice
