// The small modal windows through which a card transaction talks to the operator: the pending
// question (TFrmPergunta), the timed message (TFrmExibeMensagem), the typed field (TFrmObtemCampo),
// the library's menu (TFrmMenuTef) and, for a menu of card acquirers, the account picker that links
// the chosen acquirer to an account of the shop (TFrmSelecaoContaAdquirente).
//
// Invariants:
// - The message window closes by itself at its deadline (never when the wait is below 1 ms); a click
//   on its text or a key stops the countdown.
// - The field window never closes with OK on an answer outside its length limits.
// - In an acquirer menu, a chosen acquirer always leaves with an account: the linked one, or one
//   picked (and stored in the settings, also when it changed); otherwise the menu stays open.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QRect>
#include <functional>
#include <QStringList>

#include "payment/modulo_tef.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QComboBox;
class QTimer;

namespace kv::payment {

class TFrmPergunta : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmPergunta(QWidget* owner);
  int ShowMessageDialog(const QString& mensagem);
  QLabel* TxtMensagem;
  QPushButton *BtnSim, *BtnNao;
  int FResult = 0;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TFrmExibeMensagem : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmExibeMensagem(QWidget* owner);
  QString Mensagem() const;
  void SetMensagem(const QString& m);
  int TempoEspera = 0;
  void AbortarTempoEspera();
  // One countdown step (the timer's tick), public for the checks.
  void Tick();
  QLabel* TxtMensagem;
  QPushButton* BtnOk;
  QTimer* TmEspera;
  QDateTime Limite;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
};

class TFrmObtemCampo : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmObtemCampo(QWidget* owner);
  void Preencher(const TCampoTef& c);
  QString Resposta() const;
  QLabel* TxtTitulo;
  QLineEdit* EdtResposta;
  QPushButton *BtnOk, *BtnCancelar;
  TTipoCampo TipoCampo = TTipoCampo::tcoString;
  int TamanhoMinimo = 0, TamanhoMaximo = 0;
  QString Mascara;
  // The refusal of the last OK (empty when it closed).
  QString UltimaRecusa;
  // Shows a length refusal (a message box).
  std::function<void(const QString&)> AvisarRecusa;
  void Confirmar();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void AoEditar(const QString& t);
  bool editando_ = false;
};

class TFrmSelecaoContaAdquirente : public QDialog {
  Q_OBJECT
 public:
  TFrmSelecaoContaAdquirente(sale::ContextoVenda& ctx, QWidget* owner);
  QString NomeAdquirente;
  QString IdpkContaFinanceira;
  QLabel* TxtTitulo;
  QComboBox* CbContasFinanceiras;
  QPushButton *BtnOk, *BtnCancelar;
  void Confirmar();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  sale::ContextoVenda& ctx_;
};

class TFrmMenuTef : public QDialog {
  Q_OBJECT
 public:
  TFrmMenuTef(sale::ContextoVenda& ctx, QWidget* owner);
  QString Titulo() const;
  void SetTitulo(const QString& t);
  void SetOpcoes(const QStringList& opcoes);
  int ItemSelecionado();
  void SetItemSelecionado(int i);
  bool UsaTeclasDeAtalho = false;
  QString NomeItemSelecionado;
  bool SelecaoDeAdquirente = false;
  QString ContaFinanceiraAdquirente;
  QLabel* TxtTitulo;
  QListWidget* LbOpcoes;
  QPushButton *BtnVoltar, *BtnOk, *BtnCancelar;
  void Confirmar();
  // The picker of an account for the acquirer (a test replaces it).
  std::function<QString(const QString& adquirente)> SelecionarConta;
  // The name of an option: the text between the first " - " and the next one.
  static QString NomeOpcao(const QString& opcao);

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  sale::ContextoVenda& ctx_;
  QStringList originais_;
};

// Installs the dialogs into the module's hooks (parent: the main window, found at each call).
void InstalarDialogosTef(TDmTef& dm, std::function<QWidget*()> janela, sale::ContextoVenda& ctx);

}  // namespace kv::payment
